#!/usr/bin/env python3
"""WAV helpers for the Ardour and LV2 stages.

  wavtool.py raw IN.wav OUT.raw OUT.wav SECONDS
      the first SECONDS of the first channel as raw 32-bit float samples and as a mono 32-bit
      float WAV of the same samples; prints the frame count
  wavtool.py rate IN.wav OUT.wav RATE
      the same file with its sample rate field set to RATE (the samples untouched)
  wavtool.py compare REF.wav TEST.wav SKIP TOL [MAXLAG]
      every channel of TEST against REF's first two channels (as many as TEST has) from SKIP
      seconds on; fails when the largest difference exceeds TOL times REF's peak, or when
      TEST is silent or shorter. With MAXLAG, TEST may run late by up to MAXLAG frames: the
      lag is where its first sound starts against REF's (a live source in a host is delayed
      by the host's own output latency), and is printed.
"""
import struct
import sys


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        chunk = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = chunk
        elif cid == b"data":
            body = chunk
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        sys.exit(f"{path}: no fmt or data chunk")
    tag, channels, rate = struct.unpack_from("<HHI", fmt, 0)
    bits = struct.unpack_from("<H", fmt, 14)[0]
    if tag == 0xFFFE:
        tag = struct.unpack_from("<H", fmt, 24)[0]
    width = bits // 8
    n = len(body) // (width * channels)
    if tag == 3 and bits == 32:
        values = struct.unpack_from(f"<{n * channels}f", body)
    elif tag == 3 and bits == 64:
        values = struct.unpack_from(f"<{n * channels}d", body)
    elif tag == 1 and bits in (16, 32):
        values = [v / float(1 << (bits - 1)) for v in
                  struct.unpack_from(f"<{n * channels}{'h' if bits == 16 else 'i'}", body)]
    elif tag == 1 and bits == 24:
        values = []
        for i in range(n * channels):
            b = body[3 * i:3 * i + 3]
            values.append(int.from_bytes(b, "little", signed=True) / float(1 << 23))
    else:
        sys.exit(f"{path}: unsupported sample format (tag {tag}, {bits} bits)")
    return rate, [list(values[c::channels]) for c in range(channels)]


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "raw":
        rate, chans = read_wav(sys.argv[2])
        x = chans[0][:int(float(sys.argv[5]) * rate)]
        data = struct.pack(f"<{len(x)}f", *x)
        with open(sys.argv[3], "wb") as f:
            f.write(data)
        header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16,
                             3, 1, rate, rate * 4, 4, 32, b"data", len(data))
        with open(sys.argv[4], "wb") as f:
            f.write(header + data)
        print(len(x))
    elif len(sys.argv) == 5 and sys.argv[1] == "rate":
        with open(sys.argv[2], "rb") as f:
            data = bytearray(f.read())
        # The canonical header of a file "raw" wrote: rate at byte 24, bytes per second at 28.
        if data[12:16] != b"fmt " or struct.unpack_from("<H", data, 20)[0] != 3:
            sys.exit(f"{sys.argv[2]}: not a float WAV written by 'raw'")
        rate = int(sys.argv[4])
        block = struct.unpack_from("<H", data, 32)[0]
        struct.pack_into("<II", data, 24, rate, rate * block)
        with open(sys.argv[3], "wb") as f:
            f.write(data)
    elif len(sys.argv) in (6, 7) and sys.argv[1] == "compare":
        rate, ref = read_wav(sys.argv[2])
        trate, test = read_wav(sys.argv[3])
        skip, tol = float(sys.argv[4]), float(sys.argv[5])
        if rate != trate:
            sys.exit(f"rates differ: {rate} and {trate}")
        start = int(skip * rate)
        peak = max(abs(v) for c in ref for v in c[start:])
        lag = 0
        if len(sys.argv) == 7:
            def onset(x):
                return next((i for i, v in enumerate(x) if abs(v) > 1e-3 * peak), len(x))
            lag = onset(test[0]) - onset(ref[0])
            if not 0 <= lag <= int(sys.argv[6]):
                sys.exit(f"{sys.argv[3]} is {lag} frames late, at most {sys.argv[6]} allowed")
            test = [t[lag:] for t in test]
        n = len(ref[0]) - lag
        worst, test_peak = 0.0, 0.0
        for c, t in enumerate(test):
            r = ref[min(c, len(ref) - 1)]
            if len(t) < n:
                sys.exit(f"{sys.argv[3]}: {len(t)} frames, {n} expected")
            for i in range(start, n):
                worst = max(worst, abs(t[i] - r[i]))
                test_peak = max(test_peak, abs(t[i]))
        print(f"peak {peak:.6f}, largest difference {worst:.3e} ({worst / peak:.3e} of peak)"
              f" over {len(test)} channels after {skip} s, {lag} frames late")
        if test_peak < 0.1 * peak:
            sys.exit("the export is (nearly) silent")
        if worst > tol * peak:
            sys.exit(f"difference above {tol} of peak")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
