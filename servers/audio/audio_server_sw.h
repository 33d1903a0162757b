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

	// Do-nothing bodies until the real mixer takes them over.
	AudioMixer *get_mixer() override { return {}; }
	void audio_mixer_chunk_callback(int p_frames) override {}
	RID sample_create(SampleFormat p_format, bool p_stereo, int p_length) override { return {}; }
	void sample_set_description(RID p_sample, const String &p_description) override {}
	String sample_get_description(RID p_sample, const String &p_ignored) const override { return {}; }
	SampleFormat sample_get_format(RID p_sample) const override { return {}; }
	bool sample_is_stereo(RID p_sample) const override { return {}; }
	int sample_get_length(RID p_sample) const override { return {}; }
	const void *sample_get_data_ptr(RID p_sample) const override { return {}; }
	void sample_set_data(RID p_sample, const DVector<uint8_t> &p_bytes) override {}
	const DVector<uint8_t> sample_get_data(RID p_sample) const override { return {}; }
	void sample_set_mix_rate(RID p_sample, int p_rate) override {}
	int sample_get_mix_rate(RID p_sample) const override { return {}; }
	void sample_set_loop_format(RID p_sample, SampleLoopFormat p_format) override {}
	SampleLoopFormat sample_get_loop_format(RID p_sample) const override { return {}; }
	void sample_set_loop_begin(RID p_sample, int p_pos) override {}
	int sample_get_loop_begin(RID p_sample) const override { return {}; }
	void sample_set_loop_end(RID p_sample, int p_pos) override {}
	int sample_get_loop_end(RID p_sample) const override { return {}; }
	RID voice_create() override { return {}; }
	void voice_play(RID p_voice, RID p_sample) override {}
	void voice_set_volume(RID p_voice, float p_volume) override {}
	void voice_set_pan(RID p_voice, float p_pan, float p_depth, float p_height) override {}
	void voice_set_filter(RID p_voice, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) override {}
	void voice_set_chorus(RID p_voice, float p_chorus) override {}
	void voice_set_reverb(RID p_voice, ReverbRoomType p_room, float p_reverb) override {}
	void voice_set_mix_rate(RID p_voice, int p_rate) override {}
	void voice_set_positional(RID p_voice, bool p_positional) override {}
	float voice_get_volume(RID p_voice) const override { return {}; }
	float voice_get_pan(RID p_voice) const override { return {}; }
	float voice_get_pan_depth(RID p_voice) const override { return {}; }
	float voice_get_pan_height(RID p_voice) const override { return {}; }
	FilterType voice_get_filter_type(RID p_voice) const override { return {}; }
	float voice_get_filter_cutoff(RID p_voice) const override { return {}; }
	float voice_get_filter_resonance(RID p_voice) const override { return {}; }
	float voice_get_chorus(RID p_voice) const override { return {}; }
	ReverbRoomType voice_get_reverb_type(RID p_voice) const override { return {}; }
	float voice_get_reverb(RID p_voice) const override { return {}; }
	int voice_get_mix_rate(RID p_voice) const override { return {}; }
	bool voice_is_positional(RID p_voice) const override { return {}; }
	void voice_stop(RID p_voice) override {}
	bool voice_is_active(RID p_voice) const override { return {}; }
	RID audio_stream_create(AudioStream *p_stream) override { return {}; }
	RID event_stream_create(EventStream *p_stream) override { return {}; }
	void stream_set_active(RID p_stream, bool p_active) override {}
	bool stream_is_active(RID p_stream) const override { return {}; }
	void stream_set_volume_scale(RID p_stream, float p_scale) override {}
	float stream_set_volume_scale(RID p_stream) const override { return {}; }
	void free(RID p_id) override {}
	void lock() override {}
	void unlock() override {}
	int get_default_channel_count() const override { return {}; }
	int get_default_mix_rate() const override { return {}; }
	void set_stream_global_volume_scale(float p_scale) override {}
	void set_fx_global_volume_scale(float p_scale) override {}
	void set_event_voice_global_volume_scale(float p_scale) override {}
	float get_stream_global_volume_scale() const override { return {}; }
	float get_fx_global_volume_scale() const override { return {}; }
	float get_event_voice_global_volume_scale() const override { return {}; }
	uint32_t read_output_peak() const override { return {}; }
	double get_mix_time() const override { return {}; }
	double get_output_delay() const override { return {}; }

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
