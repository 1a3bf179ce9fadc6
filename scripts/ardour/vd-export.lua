-- Run by ardour7-lua (the stage scripts/test.d/50-ardour.sh), for any plug-in format: a 48 kHz
-- session with one mono track whose first processor plays a clip (the Lua processor
-- vd-clip-player.lua, from raw 32-bit float samples put into its shared memory) into VARNO
-- DURNEL, then a plain export of the master bus as 32-bit float (vd-float.preset). The
-- environment says what to do:
--   VD_PLUGIN_TYPE   LV2 or VST3; VD_PLUGIN_ID the plug-in as Ardour finds it (URI, class name)
--   VD_PARAMS        "index=value,..." in Ardour's numbering and values for the format
--   VD_SESSION_DIR, VD_CLIP_RAW, VD_CLIP_FRAMES, VD_EXPORT_DIR, VD_EXPORT_NAME (the export is
--                    NAME.wav; NAME.offset beside it holds the frame where the clip starts)
--   VD_ARDOUR_RUN    create (the default): a new session, exported; save: the same, then saved
--                    (without the clip player);
--                    load: the saved session loaded (the plug-in gets its state back while
--                    active), VD_PARAMS checked to have come back, exported again.
local function env (name)
	local v = os.getenv (name)
	if not v or v == "" then error ("missing " .. name) end
	return v
end

local dir = env ("VD_SESSION_DIR")
local frames = tonumber (env ("VD_CLIP_FRAMES"))
local run = os.getenv ("VD_ARDOUR_RUN") or "create"
assert (run == "create" or run == "save" or run == "load", "VD_ARDOUR_RUN: create, save or load")
local kinds = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }
local kind = kinds[env ("VD_PLUGIN_TYPE")]
assert (kind, "VD_PLUGIN_TYPE must be LV2 or VST3")
local params = {}
for pair in string.gmatch (os.getenv ("VD_PARAMS") or "", "[^,]+") do
	local idx, val = string.match (pair, "(%d+)=([%d%.%-]+)")
	assert (idx, "VD_PARAMS: " .. pair)
	params[#params + 1] = { tonumber (idx), tonumber (val) }
end

-- A clip player holding the clip in its shared memory (filled before it runs), put in front of
-- everything on the track.
local function add_player (track)
	local player = ARDOUR.LuaAPI.new_luaproc (Session, "VD Clip Player")
	assert (not player:isnil (), "no clip player (vd-clip-player.lua)")
	local f = assert (io.open (env ("VD_CLIP_RAW"), "rb"))
	local data = f:read ("a")
	f:close ()
	assert (#data == 4 * frames, "clip size")
	local samples = {}
	for i = 1, frames do samples[i] = string.unpack ("<f", data, 4 * (i - 1) + 1) end
	local shm = player:to_insert ():plugin (0):to_luaproc ():shmem ()
	shm:allocate (frames + 1)
	shm:to_float (1):set_table (samples, frames)
	shm:atomic_set_int (0, frames)
	assert (track:add_processor_by_index (player, 0, nil, true) == 0, "cannot add the player")
end

local track, plug
if run == "load" then
	assert (load_session (dir, "vd"), "cannot load the saved session")
	track = Session:route_by_name ("bass"):to_track ()
	assert (not track:isnil (), "the loaded session lacks its track")
	-- The session was saved without its clip player (loading one saved with it, its memory
	-- holding the clip, crashed ardour7-lua): a new one goes in front of the plug-in.
	add_player (track)
	plug = track:nth_plugin (1)
	assert (not plug:isnil (), "the loaded session lacks the plug-in")
	for _, p in ipairs (params) do
		local v = ARDOUR.LuaAPI.get_processor_param (plug, p[1])
		assert (math.abs (v - p[2]) < 1e-6, "parameter " .. p[1] .. " came back as " .. tostring (v))
	end
else
	assert (create_session (dir, "vd", 48000), "no session")
	local tracks = Session:new_audio_track (1, 2, nil, 1, "bass", -1, ARDOUR.TrackMode.Normal, false)
	track = tracks:front ()
	assert (not track:isnil (), "no track")
	add_player (track)
	plug = ARDOUR.LuaAPI.new_plugin (Session, env ("VD_PLUGIN_ID"), kind, "")
	assert (not plug:isnil (), "the plug-in is not in Ardour's index")
	track:add_processor_by_index (plug, 1, nil, true)
	for _, p in ipairs (params) do
		assert (ARDOUR.LuaAPI.set_processor_param (plug, p[1], p[2]), "parameter " .. p[1])
	end
end
assert (Session:nominal_sample_rate () == 48000, "session rate " .. Session:nominal_sample_rate ())

-- Trap: the track's outputs reach the master bus in the background, after a new track and
-- after a load.
local master = Session:master_out ()
local function connected ()
	for c = 0, 1 do
		local out = track:output ():audio (c)
		if out:isnil () or not out:connected_to (master:input ():audio (c):name ()) then return false end
	end
	return true
end
for _ = 1, 500 do
	if connected () then break end
	ARDOUR.LuaAPI.usleep (10000)
end
assert (connected (), "track not connected to the master bus")
-- Trap: latencies settle in the background as well: wait until they stop changing.
local last, same = -1, 0
for _ = 1, 500 do
	local l = track:signal_latency () + 1000000 * track:playback_latency (false)
	if l == last then same = same + 1 else same = 0 end
	last = l
	if same >= 20 then break end
	ARDOUR.LuaAPI.usleep (10000)
end

-- The clip player reads the transport position, which runs ahead of what the export captures
-- by the track's playback latency: sample n of the clip lands at frame n + that latency.
local name = env ("VD_EXPORT_NAME")
local f = assert (io.open (env ("VD_EXPORT_DIR") .. "/" .. name .. ".offset", "w"))
f:write (tostring (track:playback_latency (false)) .. "\n")
f:close ()

local e = Session:simple_export ()
e:set_folder (env ("VD_EXPORT_DIR"))
e:set_name (name)
assert (e:set_preset ("5644524e-4153-4f33-8e58-504f52540001"), "no float export preset (vd-float.preset)")
e:set_range (0, frames)
assert (e:run_export (), "export failed")
print ("exported " .. name .. ": " .. frames .. " frames, the clip at frame " .. track:playback_latency (false))
if run == "save" then
	assert (track:remove_processor (track:nth_plugin (0), nil, true) == 0, "cannot remove the player")
	Session:save_state ("")
end
close_session ()
print ("done: " .. run)
