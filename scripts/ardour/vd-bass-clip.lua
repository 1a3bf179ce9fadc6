-- The fixed bass clip of the Ardour export check, as an Ardour Lua DSP processor: written over
-- every channel while the transport rolls, silence otherwise. tests/vst3/ArdourCompare.cpp
-- makes the same samples.
ardour { ["type"] = "dsp", name = "VD bass clip", category = "Utility", license = "MIT",
         author = "VARNO AUDIO", description = "The fixed bass clip of the export check" }
function dsp_ioconfig () return { { audio_in = -1, audio_out = -1 } } end
-- Sample n of the clip: a 55 Hz square and saw, a note every 12000 samples decaying linearly.
local function bass (n)
  local env = 1.0 - (n % 12000) / 12000.0
  local square = ((n // 436) % 2 == 0) and 1.0 or -1.0
  local saw = (n % 873) / 873.0 * 2.0 - 1.0
  return 0.5 * env * (0.7 * square + 0.3 * saw)
end
function dsp_run (ins, outs, n_samples)
  local rolling = Session:transport_rolling ()
  local pos = Session:transport_sample ()
  for c = 1, #outs do
    local a = outs[c]:array ()
    for i = 1, n_samples do
      a[i] = rolling and bass (pos + i - 1) or 0.0
    end
  end
end
