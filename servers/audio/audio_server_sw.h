#pragma once

// The software audio path: drivers that own a sound device and a thread, and
// the server that mixes for them.
//
// A driver's thread asks for one period at a time through
// `audio_server_process`, which mixes `frames` interleaved frames of 32-bit
// samples (two values per frame for the stereo format) into the caller's
// buffer. The server mixes under the driver's lock; the main thread takes the
// same lock whenever it changes what is playing, so the two never overlap.
//
// Null implementation: until the full mixer replaces it, `AudioServerSW`
// mixes silence, a frame of zeros per requested frame. Its `init` starts the
// driver singleton and its `finish` finishes it, as the real server does.

#include <cstdint>

#include "core/error_list.h"
#include "core/typedefs.h"
#include "servers/audio/sample_manager_sw.h"
#include "servers/audio_server.h"

class AudioServerSW : public AudioServer {
	OV_CLASS(AudioServerSW, AudioServer);

	static AudioServerSW *singleton;

	SampleManagerSW *sample_manager;

public:
	static AudioServerSW *get_singleton() { return singleton; }

	// Starts the driver singleton (when there is one).
	void init() override;
	// Finishes the driver singleton.
	void finish() override;
	void update() override {}

	SampleManagerSW *get_sample_manager() const { return sample_manager; }

	// Mixes p_frames frames into p_buffer (channel count of the driver's
	// output format per frame). The base writes silence.
	virtual void driver_process(int p_frames, int32_t *p_buffer);

	explicit AudioServerSW(SampleManagerSW *p_sample_manager = nullptr);
	virtual ~AudioServerSW();
};

class AudioDriverSW {
	static AudioDriverSW *singleton;

	// Mix-time bookkeeping: frames mixed so far and the OS tick time of the
	// last mix, in microseconds. Both start at zero.
	uint64_t _last_mix_time;
	uint64_t _mix_amount;

protected:
	// Mixes p_frames frames into p_buffer through the server singleton
	// (silence when there is none); with p_update_mix_time, first counts
	// the frames and records the time.
	void audio_server_process(int p_frames, int32_t *p_buffer, bool p_update_mix_time = true);

public:
	// Channel layouts a driver can ask for. The server mixes four channels for
	// the quad formats and two for any other value.
	enum OutputFormat {
		OUTPUT_MONO,
		OUTPUT_STEREO,
		OUTPUT_QUAD,
		OUTPUT_5_1
	};

	static AudioDriverSW *get_singleton() { return singleton; }
	void set_singleton() { singleton = this; }

	uint64_t get_mix_amount() const { return _mix_amount; }
	uint64_t get_last_mix_time() const { return _last_mix_time; }

	virtual const char *get_name() const = 0;
	virtual Error init() = 0;
	virtual void start() = 0;
	virtual int get_mix_rate() const = 0;
	virtual OutputFormat get_output_format() const = 0;
	virtual void lock() = 0;
	virtual void unlock() = 0;
	virtual void finish() = 0;

	AudioDriverSW();
	virtual ~AudioDriverSW();
};

class AudioDriverManagerSW {
	enum {
		MAX_DRIVERS = 10
	};

	static AudioDriverSW *drivers[MAX_DRIVERS];
	static int driver_count;

public:
	static void add_driver(AudioDriverSW *p_driver);
	static int get_driver_count();
	static AudioDriverSW *get_driver(int p_driver);
};
