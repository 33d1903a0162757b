#pragma once

// A test driver for the real audio server: 44100 Hz stereo, a recursive
// lock and no thread. A test asks for blocks itself with `process`, so the
// server, the mixer, the kernels, the reverb and the filters run exactly as
// under a sound device, one request at a time.

#include <cstring>
#include <mutex>
#include <vector>

#include "servers/audio/audio_server_sw.h"

// A 16-bit sample of p_values (interleaved when p_stereo) at p_rate Hz on
// p_server; with p_loop, looping forward over all of it.
inline RID make_pcm16_sample(AudioServer *p_server, const std::vector<int16_t> &p_values, int p_rate = 44100, bool p_stereo = false, bool p_loop = false) {
	const int frames = (int)p_values.size() / (p_stereo ? 2 : 1);
	RID s = p_server->sample_create(AS::SAMPLE_FORMAT_PCM16, p_stereo, frames);
	DVector<uint8_t> bytes;
	bytes.resize((int)p_values.size() * 2);
	{
		DVector<uint8_t>::Write w = bytes.write();
		memcpy(w.ptr(), p_values.data(), p_values.size() * 2);
	}
	p_server->sample_set_data(s, bytes);
	p_server->sample_set_mix_rate(s, p_rate);
	if (p_loop) {
		p_server->sample_set_loop_format(s, AS::SAMPLE_LOOP_FORWARD);
		p_server->sample_set_loop_begin(s, 0);
		p_server->sample_set_loop_end(s, frames);
	}
	return s;
}

class CaptureAudioDriver : public AudioDriverSW {
	std::recursive_mutex mutex;
	int rate;

public:
	bool started = false;
	int finished = 0;

	const char *get_name() const override { return "Capture"; }
	Error init() override { return OK; }
	void start() override { started = true; }
	int get_mix_rate() const override { return rate; }
	OutputFormat get_output_format() const override { return OUTPUT_STEREO; }
	void lock() override { mutex.lock(); }
	void unlock() override { mutex.unlock(); }
	void finish() override { finished++; }

	// Mixes p_frames stereo frames into p_out under the lock, as a driver
	// thread does; allocates nothing, for benchmarks.
	void process_into(int32_t *p_out, int p_frames, bool p_update_mix_time = true) {
		lock();
		audio_server_process(p_frames, p_out, p_update_mix_time);
		unlock();
	}

	// The same into a new buffer, filled beforehand with a pattern the
	// server never leaves behind unless it skips frames.
	std::vector<int32_t> process(int p_frames, bool p_update_mix_time = true) {
		std::vector<int32_t> out((size_t)p_frames * 2 + 2, 0x5A5A5A5A);
		process_into(out.data(), p_frames, p_update_mix_time);
		out.resize((size_t)p_frames * 2);
		return out;
	}

	explicit CaptureAudioDriver(int p_rate = 44100)
	    : rate(p_rate) {}
};

// The real server over a capture driver and a fresh sample store; latency
// 10 ms (chunks of 512 frames at 44100 Hz).
struct CaptureAudio {
	CaptureAudioDriver driver;
	SampleManagerMallocSW *samples;
	AudioServerSW *server;

	explicit CaptureAudio(AudioMixerSW::InterpolationType p_interp = AudioMixerSW::INTERPOLATION_LINEAR, bool p_fx = true) {
		driver.set_singleton();
		samples = memnew(SampleManagerMallocSW);
		server = memnew(AudioServerSW(samples));
		server->set_mixer_params(p_interp, p_fx);
		server->init();
	}

	~CaptureAudio() {
		server->finish();
		memdelete(server);
		memdelete(samples);
	}

	// A 16-bit mono sample of the given values at p_rate Hz.
	RID pcm16(const std::vector<int16_t> &p_values, int p_rate = 44100, bool p_stereo = false) {
		return make_pcm16_sample(server, p_values, p_rate, p_stereo);
	}
};
