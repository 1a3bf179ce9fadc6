-- Ardour 7, headless (ardour7-lua, the Dummy backend), in two runs of their own:
--   VD_ARDOUR_RUN=create  a 48 kHz session with one mono track whose first processor plays a
--                         fixed bass clip (the Lua generator vd-bass-clip.lua, installed in
--                         Ardour's user script folder, keyed to the transport position) into
--                         VARNO DURNEL as a VST 3 insert with Drive at 7.5; exported as bass.wav,
--                         then saved;
--   VD_ARDOUR_RUN=load    the saved session loaded (the plug-in gets its state back while
--                         active) and exported again as reloaded.wav.
-- Exports are 32-bit float WAV files in VD_EXPORT_DIR; beside each, NAME.offset holds the frame
-- at which the clip's first sample lands.
local dir = os.getenv ("VD_EXPORT_DIR")
local run = os.getenv ("VD_ARDOUR_RUN")
local frames = 96000
assert (dir, "VD_EXPORT_DIR is not set")
assert (run == "create" or run == "load", "VD_ARDOUR_RUN must be create or load")

local s, track

-- Trap: a track's outputs are connected to the master bus in the background.
local function outputs_connected ()
  local out = track:output ()
  return out:audio (0):connected () and out:audio (1):connected ()
end
local function wait_for_outputs ()
  for _ = 1, 200 do
    if outputs_connected () then return end
    ARDOUR.LuaAPI.usleep (20000)
  end
  error ("the track's outputs never reached the master bus")
end

-- Trap: latencies settle in the background; wait until they stop changing. The generator reads
-- the transport position, which runs ahead of what the export captures by the track's playback
-- latency: the clip's sample n lands at frame n + that latency.
local function settled_latency ()
  local last, steady = -1, 0
  for _ = 1, 300 do
    local now = track:signal_latency () + 1000000 * track:playback_latency (false)
    if now == last then steady = steady + 1 else steady = 0 end
    last = now
    if steady >= 10 then break end
    ARDOUR.LuaAPI.usleep (20000)
  end
  return track:playback_latency (false)
end

local function export (name)
  local offset = settled_latency ()
  local f = assert (io.open (dir .. "/" .. name .. ".offset", "w"))
  f:write (tostring (offset) .. "\n")
  f:close ()
  local e = s:simple_export ()
  e:set_folder (dir)
  e:set_name (name)
  assert (e:set_preset ("5644524e-4153-4f33-8e58-504f52540001"),
          "the float WAV preset (vd-float.preset) is missing")
  e:set_range (0, frames)
  assert (e:check_outputs (), "nothing to export")
  assert (e:run_export (), "the export of " .. name .. " failed")
  print ("exported " .. name .. ": " .. frames .. " frames at " .. s:nominal_sample_rate ()
         .. " Hz, clip at frame " .. offset)
end

if run == "create" then
  s = create_session (dir .. "/session", "vd", 48000)
  assert (s, "cannot create the session")
  local tl = s:new_audio_track (1, 2, nil, 1, "Bass", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true, false)
  track = tl:front ()
  wait_for_outputs ()
  local gen = ARDOUR.LuaAPI.new_luaproc (s, "VD bass clip")
  assert (not gen:isnil (), "the generator (vd-bass-clip.lua) did not load")
  assert (track:add_processor_by_index (gen, 0, nil, true) == 0, "cannot add the generator")
  local plugin = ARDOUR.LuaAPI.new_plugin (s, "VARNO DURNEL", ARDOUR.PluginType.VST3, "")
  assert (not plugin:isnil (), "VARNO DURNEL (VST 3) is not in Ardour's plug-in index")
  assert (track:add_processor_by_index (plugin, 1, nil, true) == 0, "cannot insert VARNO DURNEL")
  -- Ardour's value of a VST 3 parameter is the plug-in's plain value.
  assert (ARDOUR.LuaAPI.set_processor_param (plugin, 2, 7.5), "cannot set Drive")
  export ("bass")
  s:save_state ("")
else
  s = load_session (dir .. "/session", "vd")
  assert (s, "cannot load the saved session")
  track = s:route_by_name ("Bass"):to_track ()
  assert (not track:isnil (), "the loaded session lacks its track")
  wait_for_outputs ()
  local drive = ARDOUR.LuaAPI.get_processor_param (track:nth_plugin (1), 2)
  assert (math.abs (drive - 7.5) < 1e-9, "Drive came back as " .. tostring (drive))
  export ("reloaded")
end
close_session ()
print ("done: " .. run)
