#!/usr/bin/python3
"""Artwork of the VARNO DURNEL editor: draws the bitmaps of the panel at every scale.

Writes, next to this script:
  back_420x300.png            420x300  RGB   the panel with its labels and logo
  knob.png                    80x6480  RGBA  81 frames of 80x80, pointer 7 o'clock .. 5 o'clock
  headerslider_101frames.png  184x808  RGBA  101 frames of 184x8, handle at value k/100
  switch.png                  32x64    RGBA  frame 0 lever down (LO), frame 1 lever up (HI)
  redled_16x16x2.png          16x32    RGBA  frame 0 dark, frame 1 lit red
  footswitch.png              80x160   RGBA  frame 0 up, frame 1 pressed
  readout.png                 150x20   RGBA  the plate of the value readout
  glyphs.png                  492x14   RGBA  the readout's letters, GLYPHS, one 12x14 cell each
  scalemenu.png               64x162   RGBA  the scale menu, frame k marking entry k
and each of them again at 150 % and 200 % (the same layout drawn larger, name_150.png and
name_200.png: 630x450 and 840x600 for the panel).

How to run (Debian 12; the build does not run this, the PNGs are committed):
  apt-get install -y python3-cairo fonts-dejavu-core fonts-bebas-neue
  /usr/bin/python3 resources/img/generate_art.py [--preview /tmp/panel_preview.png]

--preview also composes the panel with every control at some value, as the editor draws it,
into the given file (keep it out of the repository).

Fonts: "DejaVu Sans Condensed" Bold (fonts-dejavu-core) for the labels, "Bebas Neue" Bold
(fonts-bebas-neue) for the logo. The output is deterministic: the panel texture uses a fixed
seed.
"""

import argparse
import math
import os
import random
import subprocess

import cairo

OUT_DIR = os.path.dirname(os.path.abspath(__file__))

PANEL_W, PANEL_H = 420, 300

# Positions of the controls on the panel (top-left corners), as the editor lays them out.
KNOB_SIZE = 80
TOP_KNOBS = [("LEVEL", 8), ("DRIVE", 88), ("LOW", 168), ("HIGH", 248), ("BLEND", 328)]
TOP_KNOB_Y = 28
PRESENCE_XY = (208, 100)
SWITCH_XY, SWITCH_SIZE = (368, 134), 32
FOOTSWITCH_XY, FOOTSWITCH_SIZE = (8, 180), 80
LAMP_XY, LAMP_SIZE = (107, 198), 16
FADER_XY, FADER_W, FADER_H = (118, 280), 184, 8

# The value readout: a plate in the free field over the drive trace (it covers no control), the
# letters it spells values with, and the scale menu that a right-click on the panel opens.
READOUT_XY, READOUT_W, READOUT_H = (190, 214), 150, 20
GLYPHS = " %+-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
GLYPH_W, GLYPH_H, GLYPH_BASE = 12, 14, 11
MENU_ITEMS = ("100 %", "150 %", "200 %")
MENU_W, MENU_ROW = 64, 18

# The scales the editor can be drawn at, and the suffix of their file names (none for 1x).
SCALES = ((1, ""), (1.5, "_150"), (2, "_200"))

KNOB_FRAMES = 81
FADER_FRAMES = 101
KNOB_SWEEP_DEG = 300.0          # frame 0 at 7 o'clock, last frame at 5 o'clock

LABEL_FONT = "DejaVu Sans Condensed"
LOGO_FONT = "Bebas Neue"

# Palette: a black-brown enclosure, cream silkscreen, one amber accent.
INK = (0.93, 0.89, 0.80)         # cream label print
INK_DIM = (0.62, 0.59, 0.53)
AMBER = (0.96, 0.58, 0.16)
AMBER_DEEP = (0.78, 0.36, 0.07)


# ---------------------------------------------------------------------------------------------
# Small drawing helpers


def rounded_rect(ctx, x, y, w, h, r):
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()


def disc(ctx, cx, cy, r, paint):
    """Fill a circle with a pattern or an (r, g, b[, a]) colour."""
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    if isinstance(paint, cairo.Pattern):
        ctx.set_source(paint)
    else:
        ctx.set_source_rgba(*paint)
    ctx.fill()


def polygon(ctx, cx, cy, r, sides, rot):
    for i in range(sides):
        a = rot + 2 * math.pi * i / sides
        (ctx.move_to if i == 0 else ctx.line_to)(cx + r * math.cos(a), cy + r * math.sin(a))
    ctx.close_path()


def soft_shadow(ctx, cx, cy, r_solid, r_fade, alpha):
    """A round drop shadow: full alpha inside r_solid, fading to nothing at r_fade."""
    g = cairo.RadialGradient(cx, cy, r_solid, cx, cy, r_fade)
    g.add_color_stop_rgba(0, 0, 0, 0, alpha)
    g.add_color_stop_rgba(0.5, 0, 0, 0, alpha * 0.35)
    g.add_color_stop_rgba(1, 0, 0, 0, 0)
    ctx.set_source(g)
    ctx.arc(cx, cy, r_fade, 0, 2 * math.pi)
    ctx.fill()


def metal_radial(cx, cy, r, light, dark):
    """Radial shading of a domed metal part lit from the upper left."""
    g = cairo.RadialGradient(cx - 0.35 * r, cy - 0.45 * r, 0.05 * r, cx, cy, r)
    g.add_color_stop_rgb(0, *light)
    g.add_color_stop_rgb(1, *dark)
    return g


def metal_linear(cx, cy, r, top, bottom):
    g = cairo.LinearGradient(cx - 0.5 * r, cy - r, cx + 0.5 * r, cy + r)
    g.add_color_stop_rgb(0, *top)
    g.add_color_stop_rgb(1, *bottom)
    return g


def set_font(ctx, family, size, bold=True):
    ctx.select_font_face(family, cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    opts = cairo.FontOptions()
    opts.set_antialias(cairo.ANTIALIAS_GRAY)
    opts.set_hint_style(cairo.HINT_STYLE_SLIGHT)
    opts.set_hint_metrics(cairo.HINT_METRICS_OFF)
    ctx.set_font_options(opts)


def tracked_width(ctx, text, tracking):
    return sum(ctx.text_extents(ch).x_advance for ch in text) + tracking * (len(text) - 1)


def tracked_text(ctx, text, x, baseline, tracking):
    """Lay out text from x with extra space between letters (the toy API has no tracking)."""
    for ch in text:
        ctx.move_to(x, baseline)
        ctx.text_path(ch)
        x += ctx.text_extents(ch).x_advance + tracking


def label(ctx, text, x, baseline, size, tracking=0.8, align="centre", colour=INK):
    """Silkscreen print: cream letters with a faint dark lip below, as on a printed enclosure."""
    set_font(ctx, LABEL_FONT, size)
    w = tracked_width(ctx, text, tracking)
    if align == "centre":
        x0 = x - w / 2
    elif align == "right":
        x0 = x - w
    else:
        x0 = x
    ctx.new_path()
    tracked_text(ctx, text, x0, baseline + 0.8, tracking)
    ctx.set_source_rgba(0, 0, 0, 0.55)
    ctx.fill()
    tracked_text(ctx, text, x0, baseline, tracking)
    ctx.set_source_rgb(*colour)
    ctx.fill()
    return x0, w


def knob_angle(frame):
    """Pointer angle for a knob frame, radians clockwise from 12 o'clock."""
    return math.radians(-KNOB_SWEEP_DEG / 2 + KNOB_SWEEP_DEG * frame / (KNOB_FRAMES - 1))


def scaled_context(fmt, w, h, scale):
    """A surface of w x h panel pixels drawn at the scale (device pixels = panel pixels x scale)
    and a context whose user units are panel pixels."""
    s = cairo.ImageSurface(fmt, round(w * scale), round(h * scale))
    ctx = cairo.Context(s)
    if scale != 1:
        ctx.scale(scale, scale)
    return s, ctx


def render_strip(frame_w, frame_h, frames, draw, scale=1):
    """A strip of frames stacked from the top, each drawn by draw(ctx, frame, top, centre_x,
    centre_y) and clipped to its own cell, on a transparent ground."""
    s, ctx = scaled_context(cairo.FORMAT_ARGB32, frame_w, frame_h * frames, scale)
    for k in range(frames):
        top = k * frame_h
        ctx.save()
        ctx.rectangle(0, top, frame_w, frame_h)
        ctx.clip()
        ctx.new_path()
        draw(ctx, k, top, frame_w / 2, top + frame_h / 2)
        ctx.restore()
    return s


# ---------------------------------------------------------------------------------------------
# Panel


def panel_texture(surface, seed):
    """Fine grain over the painted enclosure: a few per cent of random brightness per pixel,
    stretched horizontally like a lightly brushed powder coat."""
    surface.flush()
    data = surface.get_data()
    stride = surface.get_stride()
    w, h = surface.get_width(), surface.get_height()
    rng = random.Random(seed)
    for y in range(h):
        row = y * stride
        streak = rng.uniform(-2.0, 2.0)
        n = 0.0
        for x in range(w):
            n = 0.7 * n + 0.3 * rng.uniform(-5.0, 5.0)      # horizontally correlated grain
            d = n + streak
            i = row + 4 * x
            for c in range(3):
                v = data[i + c] + d
                data[i + c] = 0 if v < 0 else 255 if v > 255 else int(v)
    surface.mark_dirty()


def draw_screw(ctx, cx, cy, slot_angle):
    soft_shadow(ctx, cx + 0.6, cy + 1.0, 3.0, 5.2, 0.6)
    disc(ctx, cx, cy, 3.6, metal_radial(cx, cy, 3.6, (0.85, 0.85, 0.86), (0.30, 0.30, 0.32)))
    ctx.arc(cx, cy, 3.6, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.6)
    ctx.set_line_width(0.6)
    ctx.stroke()
    # Phillips cross
    ctx.set_line_width(1.0)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for a in (slot_angle, slot_angle + math.pi / 2):
        dx, dy = 2.2 * math.cos(a), 2.2 * math.sin(a)
        ctx.move_to(cx - dx, cy - dy)
        ctx.line_to(cx + dx, cy + dy)
    ctx.set_source_rgba(0.08, 0.08, 0.09, 0.9)
    ctx.stroke()


def draw_knob_scale(ctx, cx, cy):
    """Eleven marks around a knob's travel, longer at the ends and the centre."""
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for i in range(11):
        a = math.radians(-150 + 30 * i)
        major = i in (0, 5, 10)
        r0, r1 = (33.0, 37.5) if major else (34.0, 36.5)
        sx, sy = math.sin(a), -math.cos(a)
        ctx.move_to(cx + r0 * sx, cy + r0 * sy)
        ctx.line_to(cx + r1 * sx, cy + r1 * sy)
        ctx.set_line_width(1.5 if major else 1.1)
        ctx.set_source_rgba(*INK, 0.85 if major else 0.55)
        ctx.stroke()


def draw_logo(ctx):
    """The product mark in the free field left of the centre: DURNEL in amber display type under a
    spaced-out VARNO, with a double rule."""
    cx = 150.0
    set_font(ctx, LABEL_FONT, 10)
    w = tracked_width(ctx, "VARNO", 5.0)
    ctx.new_path()
    tracked_text(ctx, "VARNO", cx - w / 2, 131, 5.0)
    ctx.set_source_rgb(*INK)
    ctx.fill()

    set_font(ctx, LOGO_FONT, 44)
    w = tracked_width(ctx, "DURNEL", 1.5)
    x0 = cx - w / 2
    base = 172
    # dark lip, then an amber face with a vertical sheen
    ctx.new_path()
    tracked_text(ctx, "DURNEL", x0 + 0.8, base + 1.4, 1.5)
    ctx.set_source_rgba(0, 0, 0, 0.7)
    ctx.fill()
    tracked_text(ctx, "DURNEL", x0, base, 1.5)
    g = cairo.LinearGradient(0, base - 32, 0, base)
    g.add_color_stop_rgb(0, 1.0, 0.76, 0.34)
    g.add_color_stop_rgb(0.55, *AMBER)
    g.add_color_stop_rgb(1, *AMBER_DEEP)
    ctx.set_source(g)
    ctx.fill()

    # rules above and below the name
    for y, a in ((137.5, 0.9), (178.5, 0.9)):
        ctx.move_to(cx - w / 2, y)
        ctx.line_to(cx + w / 2, y)
        ctx.set_line_width(1.0)
        ctx.set_source_rgba(*AMBER, a)
        ctx.stroke()


def draw_drive_trace(ctx):
    """The overdrive motif in the open field at the lower right: a sine that clips harder and
    harder from left to right, drawn as a faint amber trace."""
    x0, x1, yc, amp = 150.0, 404.0, 226.0, 12.0
    pts = []
    steps = 600
    for i in range(steps + 1):
        t = i / steps
        drive = 0.4 + 7.0 * t * t
        v = math.tanh(drive * math.sin(2 * math.pi * 4.5 * t)) / math.tanh(drive)
        pts.append((x0 + (x1 - x0) * t, yc - amp * v))
    # fading in at the left and out at the right, so it reads as a motif rather than a meter
    g = cairo.LinearGradient(x0, 0, x1, 0)
    for off, a in ((0.0, 0.0), (0.3, 1.0), (0.85, 1.0), (1.0, 0.0)):
        g.add_color_stop_rgba(off, *AMBER, a)
    for width, alpha in ((4.0, 0.08), (1.2, 0.42)):
        ctx.new_path()
        for i, (x, y) in enumerate(pts):
            (ctx.move_to if i == 0 else ctx.line_to)(x, y)
        ctx.set_line_width(width)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.push_group()
        ctx.set_source(g)
        ctx.stroke()
        ctx.pop_group_to_source()
        ctx.paint_with_alpha(alpha)


def draw_plate(ctx, x, y, w, h, fill, rim_alpha):
    """A recessed plate with an amber rim: the maker's badge, the readout, the menu."""
    rounded_rect(ctx, x, y, w, h, 3)
    ctx.set_source_rgba(*fill)
    ctx.fill()
    rounded_rect(ctx, x + 0.5, y + 0.5, w - 1, h - 1, 2.5)
    ctx.set_source_rgba(*AMBER, rim_alpha)
    ctx.set_line_width(1.0)
    ctx.stroke()


def draw_vendor_badge(ctx):
    """The maker's name as a small engraved plate at the lower right."""
    x, y, w, h = 330, 248, 78, 18
    rounded_rect(ctx, x, y + 1, w, h, 3)
    ctx.set_source_rgba(1, 1, 1, 0.06)
    ctx.fill()
    draw_plate(ctx, x, y, w, h, (0, 0, 0, 0.35), 0.55)
    label(ctx, "VARNO AUDIO", x + w / 2, y + 12.5, 8.5, tracking=1.4, colour=INK_DIM)


def render_panel(scale=1):
    s, ctx = scaled_context(cairo.FORMAT_RGB24, PANEL_W, PANEL_H, scale)

    # Enclosure paint: near-black with a warm cast, lighter at the top where the light falls.
    g = cairo.LinearGradient(0, 0, 0, PANEL_H)
    g.add_color_stop_rgb(0, 0.165, 0.155, 0.150)
    g.add_color_stop_rgb(1, 0.090, 0.085, 0.082)
    ctx.set_source(g)
    ctx.paint()
    panel_texture(s, seed=4271)

    # Rolled edge of the enclosure: bright lip on the top and left, dark on the bottom and right.
    ctx.set_line_width(1.0)
    ctx.rectangle(0.5, 0.5, PANEL_W - 1, PANEL_H - 1)
    ctx.set_source_rgb(0.02, 0.02, 0.02)
    ctx.stroke()
    ctx.move_to(1.5, PANEL_H - 2)
    ctx.line_to(1.5, 1.5)
    ctx.line_to(PANEL_W - 2, 1.5)
    ctx.set_source_rgba(1, 1, 1, 0.16)
    ctx.stroke()
    ctx.move_to(PANEL_W - 1.5, 2)
    ctx.line_to(PANEL_W - 1.5, PANEL_H - 1.5)
    ctx.line_to(2, PANEL_H - 1.5)
    ctx.set_source_rgba(0, 0, 0, 0.5)
    ctx.stroke()

    for (cx, cy), a in (((6.5, 6.5), 0.3), ((PANEL_W - 6.5, 6.5), 1.1),
                        ((6.5, PANEL_H - 6.5), 0.7), ((PANEL_W - 6.5, PANEL_H - 6.5), 0.1)):
        draw_screw(ctx, cx, cy, a)

    # Top row: labels and scales.
    for name, x in TOP_KNOBS:
        cx, cy = x + KNOB_SIZE / 2, TOP_KNOB_Y + KNOB_SIZE / 2
        label(ctx, name, cx, 20.5, 11.5, tracking=1.2)
        draw_knob_scale(ctx, cx, cy)

    # Presence: scale, label to its right.
    pcx, pcy = PRESENCE_XY[0] + KNOB_SIZE / 2, PRESENCE_XY[1] + KNOB_SIZE / 2
    draw_knob_scale(ctx, pcx, pcy)
    label(ctx, "PRESENCE", 292, pcy + 4, 10.5, tracking=0.9, align="left")

    # Quality switch: name above, positions on the right beside the lever's two stops.
    scx = SWITCH_XY[0] + SWITCH_SIZE / 2
    label(ctx, "QUALITY", scx, SWITCH_XY[1] - 4, 9.5, tracking=0.9)
    label(ctx, "HI", SWITCH_XY[0] + SWITCH_SIZE + 2, SWITCH_XY[1] + 10, 8.5, tracking=0.6,
          align="left")
    label(ctx, "LO", SWITCH_XY[0] + SWITCH_SIZE + 2, SWITCH_XY[1] + 29, 8.5, tracking=0.6,
          align="left")

    # Lamp: its name to the right.
    lcy = LAMP_XY[1] + LAMP_SIZE / 2
    label(ctx, "ACTIVE", LAMP_XY[0] + LAMP_SIZE + 5, lcy + 4, 10.5, tracking=1.0, align="left")

    # Fader: a scale above its slot (five marks, unity in the middle), its name below.
    fx, fy = FADER_XY
    ctx.set_line_cap(cairo.LINE_CAP_BUTT)
    for i in range(11):
        x = fx + 0.5 + (FADER_W - 1) * i / 10
        major = i in (0, 5, 10)
        ctx.move_to(x, fy - (6 if major else 4))
        ctx.line_to(x, fy - 2)
        ctx.set_line_width(1.0)
        ctx.set_source_rgba(*INK, 0.8 if major else 0.45)
        ctx.stroke()
    label(ctx, "INPUT ADJUSTMENT", fx + FADER_W / 2, 297.5, 8.5, tracking=1.6)

    draw_logo(ctx)
    draw_drive_trace(ctx)
    draw_vendor_badge(ctx)
    return s


# ---------------------------------------------------------------------------------------------
# Knob: black knurled skirt, brushed aluminium cap, cream pointer line.


def draw_knob(ctx, cx, cy, angle):
    soft_shadow(ctx, cx + 1.5, cy + 3.0, 24.0, 35.0, 0.75)

    # Skirt: a flat black flange with a satin bevel.
    r_skirt = 30.0
    disc(ctx, cx, cy, r_skirt,
         metal_linear(cx, cy, r_skirt, (0.30, 0.30, 0.31), (0.05, 0.05, 0.06)))
    disc(ctx, cx, cy, r_skirt - 1.5,
         metal_radial(cx, cy, r_skirt, (0.20, 0.20, 0.21), (0.07, 0.07, 0.075)))

    # Skirt pointer notch, turning with the knob.
    sx, sy = math.sin(angle), -math.cos(angle)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_width(2.2)
    ctx.move_to(cx + 25.0 * sx, cy + 25.0 * sy)
    ctx.line_to(cx + 28.5 * sx, cy + 28.5 * sy)
    ctx.set_source_rgb(*INK)
    ctx.stroke()

    # Knurled grip ring: ribs turn with the knob while the light stays put.
    r_body = 24.0
    soft_shadow(ctx, cx + 0.5, cy + 1.5, r_body - 1, r_body + 2.5, 0.6)
    disc(ctx, cx, cy, r_body, metal_linear(cx, cy, r_body, (0.26, 0.26, 0.27), (0.03, 0.03, 0.035)))
    ribs = 36
    ctx.set_line_width(1.1)
    ctx.set_line_cap(cairo.LINE_CAP_BUTT)
    for i in range(ribs):
        a = angle + 2 * math.pi * i / ribs
        rx, ry = math.sin(a), -math.cos(a)
        # brightness of the rib by how much it faces the light (upper left)
        lit = 0.5 + 0.5 * (-0.6 * rx - 0.8 * ry)
        ctx.move_to(cx + 19.5 * rx, cy + 19.5 * ry)
        ctx.line_to(cx + (r_body - 0.6) * rx, cy + (r_body - 0.6) * ry)
        ctx.set_source_rgba(0.55, 0.55, 0.57, 0.12 + 0.5 * lit)
        ctx.stroke()
    ctx.arc(cx, cy, r_body - 0.5, 0, 2 * math.pi)
    ctx.set_line_width(1.0)
    ctx.set_source_rgba(0, 0, 0, 0.7)
    ctx.stroke()

    # Aluminium cap with concentric brushing.
    r_cap = 18.5
    disc(ctx, cx, cy, r_cap + 0.8, (0, 0, 0, 0.8))
    disc(ctx, cx, cy, r_cap, metal_linear(cx, cy, r_cap, (0.80, 0.80, 0.80), (0.30, 0.30, 0.32)))
    disc(ctx, cx, cy, r_cap - 1.4,
         metal_radial(cx, cy, r_cap, (0.78, 0.78, 0.79), (0.42, 0.42, 0.44)))
    ctx.set_line_width(0.5)
    for k in range(3, 17, 2):
        ctx.arc(cx, cy, k, 0, 2 * math.pi)
        ctx.set_source_rgba(1, 1, 1, 0.05 if k % 4 == 1 else 0.0)
        ctx.stroke()
        ctx.arc(cx, cy, k + 1, 0, 2 * math.pi)
        ctx.set_source_rgba(0, 0, 0, 0.05)
        ctx.stroke()
    # Glint of the light on the cap.
    g = cairo.RadialGradient(cx - 6, cy - 8, 0, cx - 6, cy - 8, 10)
    g.add_color_stop_rgba(0, 1, 1, 1, 0.35)
    g.add_color_stop_rgba(1, 1, 1, 1, 0)
    ctx.set_source(g)
    ctx.arc(cx, cy, r_cap - 1.4, 0, 2 * math.pi)
    ctx.fill()

    # Pointer line engraved into the cap.
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_width(3.2)
    ctx.move_to(cx + 4.0 * sx, cy + 4.0 * sy)
    ctx.line_to(cx + 15.5 * sx, cy + 15.5 * sy)
    ctx.set_source_rgba(0, 0, 0, 0.85)
    ctx.stroke()
    ctx.set_line_width(2.0)
    ctx.move_to(cx + 4.5 * sx, cy + 4.5 * sy)
    ctx.line_to(cx + 15.0 * sx, cy + 15.0 * sy)
    ctx.set_source_rgb(0.10, 0.10, 0.10)
    ctx.stroke()


# ---------------------------------------------------------------------------------------------
# Fader strip: a dark slot, amber fill up to the handle, a small chrome handle.


def fader_handle_x(frame):
    """Handle centre for a fader frame: value k/100 over the 184 px from x 0 to x 183."""
    return 0.5 + (FADER_W - 1) * frame / (FADER_FRAMES - 1)


def draw_fader(ctx, y0, frame):
    h = FADER_H
    hx = fader_handle_x(frame)
    # slot
    rounded_rect(ctx, 0, y0 + 1, FADER_W, h - 2, 3)
    ctx.set_source_rgb(0.02, 0.02, 0.02)
    ctx.fill()
    rounded_rect(ctx, 0.5, y0 + 1.5, FADER_W - 1, h - 3, 2.5)
    ctx.set_source_rgba(1, 1, 1, 0.10)
    ctx.set_line_width(1.0)
    ctx.stroke()
    # amber fill from the left end up to the handle
    if hx > 1.5:
        ctx.save()
        rounded_rect(ctx, 1.5, y0 + 2.5, FADER_W - 3, h - 5, 1.5)
        ctx.clip()
        ctx.rectangle(1.5, y0 + 2.5, hx - 1.5, h - 5)
        g = cairo.LinearGradient(0, y0 + 2.5, 0, y0 + h - 2.5)
        g.add_color_stop_rgb(0, 1.0, 0.72, 0.30)
        g.add_color_stop_rgb(1, *AMBER_DEEP)
        ctx.set_source(g)
        ctx.fill()
        ctx.restore()
    # handle: 7 px chrome block, kept inside the strip at the two ends
    bw = 7.0
    bx = min(max(hx - bw / 2, 0.0), FADER_W - bw)
    rounded_rect(ctx, bx, y0, bw, h, 1.5)
    ctx.set_source_rgba(0, 0, 0, 0.9)
    ctx.fill()
    rounded_rect(ctx, bx + 0.5, y0 + 0.5, bw - 1, h - 1, 1.2)
    g = cairo.LinearGradient(0, y0, 0, y0 + h)
    g.add_color_stop_rgb(0, 0.95, 0.95, 0.94)
    g.add_color_stop_rgb(1, 0.45, 0.45, 0.47)
    ctx.set_source(g)
    ctx.fill()
    # centre line at the exact value position
    ctx.move_to(math.floor(hx) + 0.5, y0 + 1.5)
    ctx.line_to(math.floor(hx) + 0.5, y0 + h - 1.5)
    ctx.set_line_width(1.0)
    ctx.set_source_rgba(0.1, 0.1, 0.1, 0.85)
    ctx.stroke()


# ---------------------------------------------------------------------------------------------
# Quality switch: chrome bat-lever toggle in a hex nut; frame 0 lever down (LO), 1 up (HI).


def draw_toggle(ctx, cx, cy, up):
    soft_shadow(ctx, cx + 0.6, cy + 1.5, 9.0, 14.0, 0.7)
    polygon(ctx, cx, cy, 11.5, 6, math.pi / 6)
    ctx.set_source(metal_linear(cx, cy, 11.5, (0.86, 0.86, 0.87), (0.25, 0.25, 0.27)))
    ctx.fill()
    polygon(ctx, cx, cy, 11.5, 6, math.pi / 6)
    ctx.set_source_rgba(0, 0, 0, 0.7)
    ctx.set_line_width(0.7)
    ctx.stroke()
    disc(ctx, cx, cy, 6.5, metal_linear(cx, cy, 6.5, (0.35, 0.35, 0.37), (0.85, 0.85, 0.86)))
    disc(ctx, cx, cy, 4.3, (0.06, 0.06, 0.06))

    # bat lever, seen slanting towards its stop: long and tapered, ball tip
    d = -1 if up else 1
    tip = (cx, cy + d * 11.5)
    # shadow of the lever on the panel, thrown down and right
    ctx.new_path()
    ctx.move_to(cx + 1.5, cy + 1.5)
    ctx.line_to(tip[0] + 1.5, tip[1] + 1.2)
    ctx.set_line_width(3.0)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_source_rgba(0, 0, 0, 0.45)
    ctx.stroke()
    ctx.move_to(cx - 2.3, cy)
    ctx.line_to(cx - 1.5, tip[1])
    ctx.line_to(cx + 1.5, tip[1])
    ctx.line_to(cx + 2.3, cy)
    ctx.close_path()
    g = cairo.LinearGradient(cx - 2.3, 0, cx + 2.3, 0)
    g.add_color_stop_rgb(0, 0.55, 0.55, 0.57)
    g.add_color_stop_rgb(0.35, 1.0, 1.0, 1.0)
    g.add_color_stop_rgb(1, 0.35, 0.35, 0.37)
    ctx.set_source(g)
    ctx.fill()
    disc(ctx, tip[0], tip[1], 2.6, metal_radial(tip[0], tip[1], 2.6, (1, 1, 1), (0.40, 0.40, 0.42)))
    disc(ctx, cx, cy, 2.4, metal_radial(cx, cy, 2.4, (0.95, 0.95, 0.95), (0.45, 0.45, 0.47)))


# ---------------------------------------------------------------------------------------------
# Lamp: red LED in a chrome bezel; frame 0 dark, frame 1 lit.


def draw_lamp(ctx, cx, cy, lit):
    soft_shadow(ctx, cx + 0.3, cy + 0.6, 5.5, 7.2, 0.7)
    disc(ctx, cx, cy, 7.0, metal_linear(cx, cy, 7.0, (0.90, 0.90, 0.90), (0.28, 0.28, 0.30)))
    disc(ctx, cx, cy, 5.2, (0.05, 0.02, 0.02))
    if lit:
        g = cairo.RadialGradient(cx - 0.8, cy - 0.8, 0.3, cx, cy, 4.8)
        g.add_color_stop_rgb(0, 1.0, 0.92, 0.85)
        g.add_color_stop_rgb(0.3, 1.0, 0.25, 0.12)
        g.add_color_stop_rgb(1, 0.70, 0.02, 0.02)
    else:
        g = cairo.RadialGradient(cx - 0.8, cy - 0.8, 0.3, cx, cy, 4.8)
        g.add_color_stop_rgb(0, 0.42, 0.10, 0.09)
        g.add_color_stop_rgb(1, 0.16, 0.02, 0.02)
    disc(ctx, cx, cy, 4.6, g)
    if lit:
        # glow spilling over the bezel
        g = cairo.RadialGradient(cx, cy, 3.0, cx, cy, 7.5)
        g.add_color_stop_rgba(0, 1.0, 0.2, 0.1, 0.55)
        g.add_color_stop_rgba(1, 1.0, 0.1, 0.05, 0.0)
        ctx.set_source(g)
        ctx.arc(cx, cy, 7.5, 0, 2 * math.pi)
        ctx.fill()
    # lens reflection
    disc(ctx, cx - 1.6, cy - 1.8, 1.3, (1, 1, 1, 0.7 if lit else 0.45))


# ---------------------------------------------------------------------------------------------
# Footswitch: heavy chrome stomp switch, hex nut over a washer; frame 1 with the cap pushed in.


def draw_footswitch(ctx, cx, cy, pressed):
    soft_shadow(ctx, cx + 1.5, cy + 2.5, 26.0, 36.5, 0.75)
    # washer: dark steel, a bright rim where the light catches its edge
    disc(ctx, cx, cy, 32.0, metal_linear(cx, cy, 32.0, (0.70, 0.70, 0.71), (0.12, 0.12, 0.13)))
    disc(ctx, cx, cy, 30.8, metal_linear(cx, cy, 30.8, (0.16, 0.16, 0.17), (0.36, 0.36, 0.38)))
    # hex nut
    polygon(ctx, cx, cy + 1.0, 28.0, 6, 0)
    ctx.set_source_rgba(0, 0, 0, 0.5)
    ctx.fill()
    polygon(ctx, cx, cy, 28.0, 6, 0)
    ctx.set_source(metal_linear(cx, cy, 28.0, (0.92, 0.92, 0.93), (0.30, 0.30, 0.32)))
    ctx.fill()
    # facets of the nut: each face shaded by its direction to the light
    for i in range(6):
        a0 = 2 * math.pi * i / 6
        a1 = 2 * math.pi * (i + 1) / 6
        am = (a0 + a1) / 2
        lit = 0.5 + 0.5 * (-0.6 * math.cos(am) - 0.8 * math.sin(am))
        ctx.move_to(cx + 28.0 * math.cos(a0), cy + 28.0 * math.sin(a0))
        ctx.line_to(cx + 28.0 * math.cos(a1), cy + 28.0 * math.sin(a1))
        ctx.line_to(cx + 22.5 * math.cos(a1), cy + 22.5 * math.sin(a1))
        ctx.line_to(cx + 22.5 * math.cos(a0), cy + 22.5 * math.sin(a0))
        ctx.close_path()
        v = 0.25 + 0.7 * lit
        ctx.set_source_rgba(v, v, v + 0.01, 0.55)
        ctx.fill()
    polygon(ctx, cx, cy, 28.0, 6, 0)
    ctx.set_source_rgba(0, 0, 0, 0.6)
    ctx.set_line_width(0.8)
    ctx.stroke()
    # threaded bushing
    disc(ctx, cx, cy, 20.5, metal_linear(cx, cy, 20.5, (0.30, 0.30, 0.32), (0.80, 0.80, 0.82)))
    ctx.set_line_width(0.6)
    for r in (19.0, 17.8, 16.6):
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.set_source_rgba(0, 0, 0, 0.35)
        ctx.stroke()
    disc(ctx, cx, cy, 15.8, (0.04, 0.04, 0.04))

    # the plunger cap: raised and bright when up, pushed in (smaller, darker, no cast shadow)
    if pressed:
        r, oy, light, dark, glint = 13.2, 1.0, (0.78, 0.78, 0.79), (0.28, 0.28, 0.30), 0.25
    else:
        r, oy, light, dark, glint = 14.6, -0.5, (1.0, 1.0, 1.0), (0.38, 0.38, 0.40), 0.6
        soft_shadow(ctx, cx + 1.0, cy + 2.5, r - 1, r + 3, 0.8)
    ccx, ccy = cx, cy + oy
    disc(ctx, ccx, ccy, r, metal_linear(ccx, ccy, r, light, dark))
    disc(ctx, ccx, ccy, r - 2.2, metal_radial(ccx, ccy, r, light, dark))
    g = cairo.RadialGradient(ccx - 4, ccy - 5, 0, ccx - 4, ccy - 5, 8)
    g.add_color_stop_rgba(0, 1, 1, 1, glint)
    g.add_color_stop_rgba(1, 1, 1, 1, 0)
    ctx.set_source(g)
    ctx.arc(ccx, ccy, r - 2.2, 0, 2 * math.pi)
    ctx.fill()
    ctx.arc(ccx, ccy, r, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.55)
    ctx.set_line_width(0.8)
    ctx.stroke()


# ---------------------------------------------------------------------------------------------
# Value readout and scale menu: dark plates with an amber rim like the maker's badge, cream
# letters like the silkscreen.


PLATE_FILL = (0.05, 0.045, 0.04, 0.92)


def render_readout_plate(scale):
    s, ctx = scaled_context(cairo.FORMAT_ARGB32, READOUT_W, READOUT_H, scale)
    draw_plate(ctx, 0, 0, READOUT_W, READOUT_H, PLATE_FILL, 0.7)
    return s


def render_glyphs(scale):
    """The readout's letters side by side, one cell each, in the order of GLYPHS; the editor
    finds each letter's width from its ink."""
    s, ctx = scaled_context(cairo.FORMAT_ARGB32, GLYPH_W * len(GLYPHS), GLYPH_H, scale)
    set_font(ctx, LABEL_FONT, 10.5)
    for i, ch in enumerate(GLYPHS):
        ctx.save()
        ctx.rectangle(i * GLYPH_W, 0, GLYPH_W, GLYPH_H)
        ctx.clip()
        ctx.new_path()
        ctx.move_to(i * GLYPH_W + 1, GLYPH_BASE)
        ctx.text_path(ch)
        ctx.set_source_rgb(*INK)
        ctx.fill()
        ctx.restore()
    return s


def draw_menu(ctx, top, marked):
    h = MENU_ROW * len(MENU_ITEMS)
    draw_plate(ctx, 0, top, MENU_W, h, PLATE_FILL, 0.7)
    for i, item in enumerate(MENU_ITEMS):
        cy = top + MENU_ROW * i + MENU_ROW / 2
        if i == marked:
            disc(ctx, 10, cy, 2.5, AMBER)
        label(ctx, item, 18, cy + 3.8, 9.5, tracking=0.6, align="left",
              colour=INK if i == marked else INK_DIM)


# ---------------------------------------------------------------------------------------------
# Preview: the panel composed as the editor draws it (background opaque, the rest with alpha).


def frame_of(value, frames):
    return min(max(int(math.floor(0.5 + value * (frames - 1))), 0), frames - 1)


def blit_frame(ctx, strip, frame_h, frame, x, y):
    ctx.save()
    ctx.rectangle(x, y, strip.get_width(), frame_h)
    ctx.clip()
    ctx.set_source_surface(strip, x, y - frame * frame_h)
    ctx.paint()
    ctx.restore()


def render_preview(path, back, knob, fader, switch, lamp, foot):
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, PANEL_W, PANEL_H)
    ctx = cairo.Context(s)
    ctx.set_source_surface(back, 0, 0)
    ctx.paint()
    values = [0.5, 0.5, 0.0, 1.0, 0.0]          # Level, Drive, Low, High, Blend
    for (_, x), v in zip(TOP_KNOBS, values):
        blit_frame(ctx, knob, KNOB_SIZE, frame_of(v, KNOB_FRAMES), x, TOP_KNOB_Y)
    blit_frame(ctx, knob, KNOB_SIZE, frame_of(0.7, KNOB_FRAMES), *PRESENCE_XY)
    blit_frame(ctx, switch, SWITCH_SIZE, 1, *SWITCH_XY)
    blit_frame(ctx, foot, FOOTSWITCH_SIZE, 0, *FOOTSWITCH_XY)
    blit_frame(ctx, lamp, LAMP_SIZE, 1, *LAMP_XY)
    blit_frame(ctx, fader, FADER_H, frame_of(0.5, FADER_FRAMES), *FADER_XY)
    s.write_to_png(path)


def check_fonts():
    """Cairo falls back to any font silently; stop instead, so the art never changes by accident."""
    for family in (LABEL_FONT, LOGO_FONT):
        found = subprocess.run(["fc-match", "-f", "%{family}", family + ":bold"],
                               capture_output=True, text=True, check=False).stdout
        if family not in found.split(","):
            raise SystemExit(f"font '{family}' not installed (found '{found}'); see the header")


def render_all(scale):
    """Every bitmap of the editor at one scale: the same layout, drawn scale times larger."""
    return {
        "back_420x300.png": render_panel(scale),
        "knob.png": render_strip(
            KNOB_SIZE, KNOB_SIZE, KNOB_FRAMES,
            lambda ctx, k, top, cx, cy: draw_knob(ctx, cx, cy, knob_angle(k)), scale),
        "headerslider_101frames.png": render_strip(
            FADER_W, FADER_H, FADER_FRAMES,
            lambda ctx, k, top, cx, cy: draw_fader(ctx, top, k), scale),
        "switch.png": render_strip(                        # frame 1 = Quality 1 = lever up (HI)
            SWITCH_SIZE, SWITCH_SIZE, 2,
            lambda ctx, k, top, cx, cy: draw_toggle(ctx, cx, cy, up=(k == 1)), scale),
        "redled_16x16x2.png": render_strip(
            LAMP_SIZE, LAMP_SIZE, 2,
            lambda ctx, k, top, cx, cy: draw_lamp(ctx, cx, cy, lit=(k == 1)), scale),
        "footswitch.png": render_strip(
            FOOTSWITCH_SIZE, FOOTSWITCH_SIZE, 2,
            lambda ctx, k, top, cx, cy: draw_footswitch(ctx, cx, cy, pressed=(k == 1)), scale),
        "readout.png": render_readout_plate(scale),
        "glyphs.png": render_glyphs(scale),
        "scalemenu.png": render_strip(
            MENU_W, MENU_ROW * len(MENU_ITEMS), len(MENU_ITEMS),
            lambda ctx, k, top, cx, cy: draw_menu(ctx, top, k), scale),
    }


def main():
    ap = argparse.ArgumentParser(description="Draw the editor bitmaps of VARNO DURNEL.")
    ap.add_argument("--out", default=OUT_DIR, help="output folder (default: beside this script)")
    ap.add_argument("--preview", help="also write a composed panel preview to this PNG")
    args = ap.parse_args()
    check_fonts()

    for scale, suffix in SCALES:
        images = render_all(scale)
        for name, surface in images.items():
            stem, ext = os.path.splitext(name)
            surface.write_to_png(os.path.join(args.out, stem + suffix + ext))
        if scale == 1:
            first = images
    images = first
    if args.preview:
        render_preview(args.preview, images["back_420x300.png"], images["knob.png"],
                       images["headerslider_101frames.png"], images["switch.png"],
                       images["redled_16x16x2.png"], images["footswitch.png"])


if __name__ == "__main__":
    main()
