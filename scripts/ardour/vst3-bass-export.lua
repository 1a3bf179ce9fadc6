-- Ardour 7, headless (ardour7-lua, the Dummy backend): a 48 kHz session with one mono track
-- whose first processor plays a fixed bass clip (the Lua generator vd-bass-clip.lua, installed
-- in Ardour's user script folder, keyed to the transport position) into VARNO DURNEL as a VST 3 insert with Drive at 7.5; the session is exported
-- (32-bit float WAV) to the folder named by VD_EXPORT_DIR.
local dir = os.getenv("VD_EXPORT_DIR")
local frames = tonumber(os.getenv("VD_EXPORT_FRAMES") or "96000")
assert(dir, "VD_EXPORT_DIR is not set")


local s = create_session (dir .. "/session", "vd", 48000)
assert (s, "cannot create the session")
local rate = s:nominal_sample_rate ()
local tl = s:new_audio_track (1, 2, nil, 1, "Bass", ARDOUR.PresentationInfo.max_order,
                              ARDOUR.TrackMode.Normal, true, false)
local track = tl:front ()

-- Trap: the track's outputs are connected to the master bus in the background.
local function outputs_connected ()
  local out = track:output ()
  return out:audio (0):connected () and out:audio (1):connected ()
end
for _ = 1, 200 do
  if outputs_connected () then break end
  ARDOUR.LuaAPI.usleep (20000)
end
assert (outputs_connected (), "the track's outputs never reached the master bus")

local gen = ARDOUR.LuaAPI.new_luaproc (s, "VD bass clip")
assert (not gen:isnil (), "the generator (vd-bass-clip.lua in Ardour's script folder) did not load")
assert (track:add_processor_by_index (gen, 0, nil, true) == 0, "cannot add the generator")

local plugin = ARDOUR.LuaAPI.new_plugin (s, "VARNO DURNEL", ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "VARNO DURNEL (VST 3) is not in Ardour's plug-in index")
assert (track:add_processor_by_index (plugin, 1, nil, true) == 0, "cannot insert VARNO DURNEL")
assert (ARDOUR.LuaAPI.set_processor_param (plugin, 2, 7.5), "cannot set Drive")

-- Trap: latencies settle in the background; wait until they stop changing.
local last, steady = -1, 0
for _ = 1, 200 do
  local now = track:signal_latency ()
  if now == last then steady = steady + 1 else steady = 0 end
  last = now
  if steady >= 10 then break end
  ARDOUR.LuaAPI.usleep (20000)
end

-- The generator reads the transport position, which runs ahead of what the export captures by
-- the track's playback latency: the clip's sample n lands at frame n + that latency.
local offset = track:playback_latency (false)
local f = io.open (dir .. "/offset", "w")
f:write (tostring (offset) .. "\n")
f:close ()

local e = s:simple_export ()
e:set_folder (dir)
e:set_name ("bass")
assert (e:set_preset ("5644524e-4153-4f33-8e58-504f52540001"), "the float WAV preset (vd-float.preset) is missing")
e:set_range (0, frames)
assert (e:check_outputs (), "nothing to export")
assert (e:run_export (), "the export failed")
s:save_state ("")
close_session ()
print ("exported " .. frames .. " frames at " .. rate .. " Hz to " .. dir .. ", clip offset " .. offset)
