ardour {
	["type"]    = "dsp",
	name        = "VD Clip Player",
	category    = "Utility",
	license     = "MIT",
	author      = "VARNO AUDIO",
	description = [[Plays the clip held in its shared memory (count at int 0, samples from float 1) at the transport position while the transport rolls; silence otherwise.]]
}

function dsp_ioconfig ()
	return { { audio_in = 1, audio_out = 1 } }
end

function dsp_run (ins, outs, n_samples)
	local out = outs[1]:array ()
	local shm = self:shmem ()
	local count = shm:atomic_get_int (0)
	local clip = count > 0 and shm:to_float (1):array () or nil
	local at = Session:transport_rolling () and Session:transport_sample () or -1
	for i = 1, n_samples do
		local k = at >= 0 and at + i - 1 or -1
		if clip and k >= 0 and k < count then
			out[i] = clip[k + 1]
		else
			out[i] = 0
		end
	end
end
