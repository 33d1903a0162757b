#pragma once

// The software audio path: drivers that own a sound device and a thread, and
// the server that mixes for them.
//
// Three threads meet in the server. The main thread changes what plays; the
// driver's thread asks for each block of output through
// `audio_server_process`, which runs `driver_process` under the driver's
// (recursive) lock; the server's stream thread refills audio streams under
// `stream_mutex`. Lock order: the driver's lock, then the stream mutex.
//
// The stream thread sleeps until there is work: it is woken when an audio
// stream becomes active and, while one is, after every block the driver's
// thread mixes (the mix has just taken from the streams' buffers). With no
// audio stream playing (silence, samples, tracker music) it never runs.
//
// Voice changes never take the driver's lock: they go through `voice_rb`, a
// ring of 1024 fixed-size commands that the mixing thread drains at the
// start of every chunk. Its positions are published with release stores and
// read with acquire loads; a producer mutex lets scripts on several threads
// push safely. Samples, voice creation and queries, streams and `free` take
// the driver's lock.
//
// Output scale: voices and streams are summed on a 24-bit scale (full scale
// -8388608..8388607), clamped, and handed to the driver shifted left by 8.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/error_list.h"
#include "core/list.h"
#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/os/thread_safe.h"
#include "core/self_list.h"
#include "core/typedefs.h"
#include "servers/audio/audio_mixer_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "servers/audio_server.h"

// The single-producer, single-consumer command ring between the callers of
// the voice setters and the mixing thread. It holds at most 1023 commands:
// full when the slot after write_pos is read_pos, empty when they are equal.
class VoiceRBSW {
public:
	enum {
		VOICE_RB_SIZE = 1024
	};

	enum CommandType {
		CMD_NONE,
		CMD_PLAY,
		CMD_STOP,
		CMD_SET_VOLUME,
		CMD_SET_PAN,
		CMD_SET_FILTER,
		CMD_SET_CHORUS,
		CMD_SET_REVERB,
		CMD_SET_MIX_RATE,
		CMD_SET_POSITIONAL,
		CMD_CHANGE_ALL_FX_VOLUMES,
	};

	struct Command {
		CommandType type = CMD_NONE;
		RID voice;
		RID sample; // CMD_PLAY only
		union Param {
			float f;
			int32_t i;
			bool b;
		};
		Param param[4] = {};
	};

private:
	Command commands[VOICE_RB_SIZE];
	std::atomic<uint32_t> read_pos{ 0 };
	std::atomic<uint32_t> write_pos{ 0 };
	Mutex *producer_mutex = nullptr;

public:
	// False (and, in verbose runs, a report) when the ring is full.
	bool push_command(const Command &p_command);
	// Copies the oldest command out; false when the ring is empty.
	bool pop_command(Command *r_command);
	bool commands_left() const { return read_pos.load(std::memory_order_acquire) != write_pos.load(std::memory_order_acquire); }

	VoiceRBSW();
	~VoiceRBSW();
};

class AudioServerSW : public AudioServer {
	OV_CLASS(AudioServerSW, AudioServer);

	static AudioServerSW *singleton;

	struct Voice {
		float volume = 1.0f; // the voice's own volume, before the fx scale
		std::atomic<bool> active{ false };
		SelfList<Voice> active_item;
		int32_t channel = -1; // mixer channel id, -1 before the first play
		Voice()
		    : active_item(this) {}
	};

	struct Stream {
		std::atomic<bool> active{ false };
		List<Stream *>::Element *active_item = nullptr;
		AudioStream *audio_stream = nullptr;
		EventStream *event_stream = nullptr;
		std::atomic<float> volume_scale{ 1.0f };
	};

	enum {
		INTERNAL_BUFFER_MAX_FRAMES = 4096,
		STREAM_BUFFER_CHANNELS = 4,
		STREAM_GAIN_UNIT = 4096,
	};

	ThreadSafe stream_mutex;
	SampleManagerSW *sample_manager;
	AudioMixerSW *mixer = nullptr;
	mutable RID_Owner<Voice> voice_owner;
	SelfList<Voice>::List active_list;
	List<Stream *> active_audio_streams;
	int32_t *internal_buffer = nullptr;
	int internal_buffer_channels = 0;
	int32_t *stream_buffer = nullptr;
	mutable RID_Owner<Stream> stream_owner;
	float stream_volume = 0.3f;
	std::atomic<float> stream_volume_scale;
	std::atomic<float> fx_volume_scale;
	std::atomic<float> event_voice_volume_scale;
	mutable std::atomic<uint32_t> max_peak;
	std::atomic<double> output_delay{ 0 };
	VoiceRBSW voice_rb;
	std::atomic<bool> exit_update_thread{ false };
	Thread *thread = nullptr;
	// The stream thread's wake-up: a pending flag under its own mutex, so
	// that wakes coming while it works are folded into one more pass.
	std::mutex wake_mutex;
	std::condition_variable wake_cond;
	bool wake_pending = false; // under wake_mutex
	std::atomic<int> active_audio_stream_count{ 0 };
	AudioMixerSW::InterpolationType mixer_interp;
	bool mixer_use_fx;
	uint64_t mixer_step_usecs = 0;

	void _push(VoiceRBSW::CommandType p_type, RID p_voice, float p0 = 0, float p1 = 0, float p2 = 0, float p3 = 0);
	void _apply_command(const VoiceRBSW::Command &p_command);
	void _driver_lock() const;
	void _driver_unlock() const;

	static void _mixer_callback(void *p_udata);
	static void _thread_func(void *p_udata);
	void _update_streams(bool p_thread);
	void _wake_stream_thread();

	void driver_process_chunk(int p_frames, int32_t *p_buffer);

public:
	static AudioServerSW *get_singleton() { return singleton; }

	AudioMixer *get_mixer() override;
	void audio_mixer_chunk_callback(int p_frames) override;

	RID sample_create(SampleFormat p_format, bool p_stereo, int p_length) override;
	void sample_set_description(RID p_sample, const String &p_description) override;
	String sample_get_description(RID p_sample, const String &p_ignored) const override;
	SampleFormat sample_get_format(RID p_sample) const override;
	bool sample_is_stereo(RID p_sample) const override;
	int sample_get_length(RID p_sample) const override;
	const void *sample_get_data_ptr(RID p_sample) const override;
	void sample_set_data(RID p_sample, const DVector<uint8_t> &p_bytes) override;
	const DVector<uint8_t> sample_get_data(RID p_sample) const override;
	void sample_set_mix_rate(RID p_sample, int p_rate) override;
	int sample_get_mix_rate(RID p_sample) const override;
	void sample_set_loop_format(RID p_sample, SampleLoopFormat p_format) override;
	SampleLoopFormat sample_get_loop_format(RID p_sample) const override;
	void sample_set_loop_begin(RID p_sample, int p_pos) override;
	int sample_get_loop_begin(RID p_sample) const override;
	void sample_set_loop_end(RID p_sample, int p_pos) override;
	int sample_get_loop_end(RID p_sample) const override;

	RID voice_create() override;
	void voice_play(RID p_voice, RID p_sample) override;
	void voice_set_volume(RID p_voice, float p_volume) override;
	void voice_set_pan(RID p_voice, float p_pan, float p_depth = 0, float p_height = 0) override;
	void voice_set_filter(RID p_voice, FilterType p_type, float p_cutoff, float p_resonance, float p_gain = 0) override;
	void voice_set_chorus(RID p_voice, float p_chorus) override;
	void voice_set_reverb(RID p_voice, ReverbRoomType p_room, float p_reverb) override;
	void voice_set_mix_rate(RID p_voice, int p_rate) override;
	void voice_set_positional(RID p_voice, bool p_positional) override;
	float voice_get_volume(RID p_voice) const override;
	float voice_get_pan(RID p_voice) const override;
	float voice_get_pan_depth(RID p_voice) const override;
	float voice_get_pan_height(RID p_voice) const override;
	FilterType voice_get_filter_type(RID p_voice) const override;
	float voice_get_filter_cutoff(RID p_voice) const override;
	float voice_get_filter_resonance(RID p_voice) const override;
	float voice_get_chorus(RID p_voice) const override;
	ReverbRoomType voice_get_reverb_type(RID p_voice) const override;
	float voice_get_reverb(RID p_voice) const override;
	int voice_get_mix_rate(RID p_voice) const override;
	bool voice_is_positional(RID p_voice) const override;
	void voice_stop(RID p_voice) override;
	bool voice_is_active(RID p_voice) const override;

	RID audio_stream_create(AudioStream *p_stream) override;
	RID event_stream_create(EventStream *p_stream) override;
	void stream_set_active(RID p_stream, bool p_active) override;
	bool stream_is_active(RID p_stream) const override;
	void stream_set_volume_scale(RID p_stream, float p_scale) override;
	float stream_set_volume_scale(RID p_stream) const override;

	void free(RID p_id) override;

	// Needs a current driver: builds the buffers, the mixer and the stream
	// thread and starts the driver.
	void init() override;
	// Stops the stream thread and the driver, then releases what they used.
	void finish() override;
	void update() override;

	void lock() override;
	void unlock() override;
	int get_default_channel_count() const override;
	int get_default_mix_rate() const override;

	void set_stream_global_volume_scale(float p_scale) override;
	void set_fx_global_volume_scale(float p_scale) override;
	void set_event_voice_global_volume_scale(float p_scale) override;
	float get_stream_global_volume_scale() const override;
	float get_fx_global_volume_scale() const override;
	float get_event_voice_global_volume_scale() const override;

	uint32_t read_output_peak() const override;
	double get_mix_time() const override;
	double get_output_delay() const override;

	// Only before init, which hands both to the mixer.
	void set_mixer_params(AudioMixerSW::InterpolationType p_interp, bool p_use_fx);

	SampleManagerSW *get_sample_manager() const { return sample_manager; }

	// Mixes p_frames stereo frames into p_buffer (two 32-bit values per
	// frame, the mix in the upper 24 bits), in chunks of at most 4096 frames.
	// Called by the driver's thread under the driver's lock.
	virtual void driver_process(int p_frames, int32_t *p_buffer);

	explicit AudioServerSW(SampleManagerSW *p_sample_manager = nullptr);
	virtual ~AudioServerSW();
};

class AudioDriverSW {
	static AudioDriverSW *singleton;

	// The mix clock: frames requested so far and the OS tick, in
	// microseconds, of the last request. Written by the driver's thread only.
	std::atomic<uint64_t> _last_mix_time;
	std::atomic<uint64_t> _mix_amount;

protected:
	// Mixes p_frames frames into p_buffer through the server singleton
	// (silence when there is none); with p_update_mix_time, first advances
	// the mix clock.
	void audio_server_process(int p_frames, int32_t *p_buffer, bool p_update_mix_time = true);
	void update_mix_time(int p_frames);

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

	uint64_t get_mix_amount() const { return _mix_amount.load(); }
	uint64_t get_last_mix_time() const { return _last_mix_time.load(); }
	// Seconds of sound mixed so far, advanced with the wall clock between
	// blocks.
	double get_mix_time() const;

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
