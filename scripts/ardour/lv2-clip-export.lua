-- Run by ardour7-lua: a session at 48 kHz with one mono track that plays the clip (raw 32-bit
-- float samples) through the VARNO DURNEL LV2 plug-in inserted by its URI, then a plain export
-- of the master bus. Arguments come in the environment: VD_SESSION_DIR, VD_CLIP_RAW,
-- VD_CLIP_FRAMES, VD_EXPORT_DIR, VD_PARAMS ("index=value,..." in Ardour's count of control
-- ports).
local function env (name)
	local v = os.getenv (name)
	if not v or v == "" then error ("missing " .. name) end
	return v
end

local dir = env ("VD_SESSION_DIR")
local frames = tonumber (env ("VD_CLIP_FRAMES"))
local s = create_session (dir, "vd", 48000)
assert (s, "no session")
assert (Session:nominal_sample_rate () == 48000, "session rate " .. Session:nominal_sample_rate ())

local tracks = Session:new_audio_track (1, 2, nil, 1, "bass", -1, ARDOUR.TrackMode.Normal, false)
local track = tracks:front ()
assert (not track:isnil (), "no track")

local player = ARDOUR.LuaAPI.new_luaproc (Session, "VD Clip Player")
assert (not player:isnil (), "no clip player")

-- The clip into the player's shared memory, before the player runs.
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
track:add_processor_by_index (player, 0, nil, true)

local plug = ARDOUR.LuaAPI.new_plugin (Session, "http://www.varnoaudio.com/plugins/varno-durnel",
	ARDOUR.PluginType.LV2, "")
assert (not plug:isnil (), "LV2 plug-in not found")
track:add_processor_by_index (plug, 1, nil, true)
for pair in string.gmatch (os.getenv ("VD_PARAMS") or "", "[^,]+") do
	local idx, val = string.match (pair, "(%d+)=([%d%.%-]+)")
	assert (ARDOUR.LuaAPI.set_processor_param (plug, tonumber (idx), tonumber (val)), "param " .. pair)
end

-- The track's outputs reach the master bus (connected in the background after a new track).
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
-- Latencies settle in the background as well: wait until they stop changing.
local last, same = -1, 0
for _ = 1, 500 do
	local l = track:signal_latency ()
	if l == last then same = same + 1 else same = 0 end
	last = l
	if same >= 20 then break end
	ARDOUR.LuaAPI.usleep (10000)
end

local e = Session:simple_export ()
e:set_folder (env ("VD_EXPORT_DIR"))
e:set_name ("export")
-- The private preset beside the clip player (vd-float.preset): the 32-bit float WAV format at
-- the session's rate.
assert (e:set_preset ("5644524e-4153-4f33-8e58-504f52540001"), "no float export preset (vd-float.preset)")
e:set_range (0, frames)
assert (e:run_export (), "export failed")
print ("exported " .. frames .. " frames")
close_session ()
