#pragma once

// The audio interface the rest of the engine plays sound through.
//
// Samples, voices, audio streams and event streams live inside the server
// behind RIDs returned by the `*_create` operations and released by `free`.
// The software server implements it and is driven by the sound driver's
// mixing thread: code that changes what the mixer reads (a stream's buffers,
// a sample's data) brackets the change with `lock` and `unlock`.
//
// The constructor makes the newest server the singleton.

#include <cstdint>

#include "core/dvector.h"
#include "core/object.h"
#include "core/rid.h"
#include "core/ustring.h"

class AudioMixer;

class AudioServer : public Object {
	OV_CLASS(AudioServer, Object);

	static AudioServer *singleton;

protected:
	static void _bind_methods();

public:
	enum SampleFormat : int {
		SAMPLE_FORMAT_PCM8, // signed 8-bit
		SAMPLE_FORMAT_PCM16, // signed 16-bit, little-endian
		SAMPLE_FORMAT_IMA_ADPCM, // mono only
	};

	enum SampleLoopFormat : int {
		SAMPLE_LOOP_NONE,
		SAMPLE_LOOP_FORWARD,
		SAMPLE_LOOP_PING_PONG,
	};

	// 5, 7 and 8 reach the mixer but have no script name.
	enum FilterType : int {
		FILTER_NONE,
		FILTER_LOWPASS,
		FILTER_BANDPASS,
		FILTER_HIPASS,
		FILTER_NOTCH,
		FILTER_PEAK,
		FILTER_BANDLIMIT,
		FILTER_LOW_SHELF,
		FILTER_HIGH_SHELF,
	};

	enum ReverbRoomType : int {
		REVERB_SMALL,
		REVERB_MEDIUM,
		REVERB_LARGE,
		REVERB_HALL,
	};

	// A source of audio the server mixes after its voices; owned by whoever
	// registered it with audio_stream_create.
	class AudioStream {
	public:
		// 1, 2 or 4; 0 means nothing to mix.
		virtual int get_channel_count() const = 0;
		// Frames per second of the output; called once, at registration.
		virtual void set_mix_rate(int p_rate) = 0;
		// Writes p_frames interleaved frames of get_channel_count() values,
		// each a 16-bit sample shifted left by 16 (full scale is the signed
		// 32-bit range). False when nothing was written.
		virtual bool mix(int32_t *p_buffer, int p_frames) = 0;
		// Refills or advances the stream outside the mixing thread.
		virtual void update() = 0;
		// True when update may run on the server's stream thread rather than
		// the main thread.
		virtual bool can_update_mt() const { return true; }
		virtual ~AudioStream() {}
	};

	// A player that drives mixer channels itself (tracker music).
	class EventStream {
	public:
		// Once per mixer step; p_usec is the step's length in microseconds.
		virtual void update(uint64_t p_usec) = 0;
		// The mixer of the current audio server.
		AudioMixer *get_mixer() const;
		virtual ~EventStream() {}
	};

	// Float samples are scaled by this before being stored as 16 bits, so
	// 0.5 already reaches full scale.
	static constexpr double SIGNED_DATA_SCALE = 65536.0;

	static AudioServer *get_singleton() { return singleton; }

	virtual AudioMixer *get_mixer() = 0;
	// Called after each mixed chunk.
	virtual void audio_mixer_chunk_callback(int p_frames) = 0;

	// A sample of p_length frames.
	virtual RID sample_create(SampleFormat p_format, bool p_stereo, int p_length) = 0;
	virtual void sample_set_description(RID p_sample, const String &p_description) = 0;
	// The second argument is not used.
	virtual String sample_get_description(RID p_sample, const String &p_ignored) const = 0;
	virtual SampleFormat sample_get_format(RID p_sample) const = 0;
	virtual bool sample_is_stereo(RID p_sample) const = 0;
	virtual int sample_get_length(RID p_sample) const = 0; // frames
	virtual const void *sample_get_data_ptr(RID p_sample) const = 0;
	// One float per channel per frame, interleaved; stored as PCM16 through
	// sample_set_data.
	virtual void sample_set_signed_data(RID p_sample, const DVector<float> &p_data);
	// Raw data in the sample's format; its size must be the sample's size.
	virtual void sample_set_data(RID p_sample, const DVector<uint8_t> &p_bytes) = 0;
	virtual const DVector<uint8_t> sample_get_data(RID p_sample) const = 0;
	virtual void sample_set_mix_rate(RID p_sample, int p_rate) = 0; // native frames per second
	virtual int sample_get_mix_rate(RID p_sample) const = 0;
	virtual void sample_set_loop_format(RID p_sample, SampleLoopFormat p_format) = 0;
	virtual SampleLoopFormat sample_get_loop_format(RID p_sample) const = 0;
	virtual void sample_set_loop_begin(RID p_sample, int p_pos) = 0; // frame
	virtual int sample_get_loop_begin(RID p_sample) const = 0;
	virtual void sample_set_loop_end(RID p_sample, int p_pos) = 0; // frame
	virtual int sample_get_loop_end(RID p_sample) const = 0;

	// A silent voice.
	virtual RID voice_create() = 0;
	virtual void voice_play(RID p_voice, RID p_sample) = 0;
	virtual void voice_set_volume(RID p_voice, float p_volume) = 0; // linear
	virtual void voice_set_pan(RID p_voice, float p_pan, float p_depth = 0, float p_height = 0) = 0;
	virtual void voice_set_filter(RID p_voice, FilterType p_type, float p_cutoff, float p_resonance, float p_gain = 0) = 0;
	virtual void voice_set_chorus(RID p_voice, float p_chorus) = 0; // send
	virtual void voice_set_reverb(RID p_voice, ReverbRoomType p_room, float p_reverb) = 0; // send
	virtual void voice_set_mix_rate(RID p_voice, int p_rate) = 0; // playback frames per second (pitch)
	virtual void voice_set_positional(RID p_voice, bool p_positional) = 0;
	virtual float voice_get_volume(RID p_voice) const = 0;
	virtual float voice_get_pan(RID p_voice) const = 0;
	virtual float voice_get_pan_depth(RID p_voice) const = 0;
	virtual float voice_get_pan_height(RID p_voice) const = 0;
	virtual FilterType voice_get_filter_type(RID p_voice) const = 0;
	virtual float voice_get_filter_cutoff(RID p_voice) const = 0;
	virtual float voice_get_filter_resonance(RID p_voice) const = 0;
	virtual float voice_get_chorus(RID p_voice) const = 0;
	virtual ReverbRoomType voice_get_reverb_type(RID p_voice) const = 0;
	virtual float voice_get_reverb(RID p_voice) const = 0;
	virtual int voice_get_mix_rate(RID p_voice) const = 0;
	virtual bool voice_is_positional(RID p_voice) const = 0;
	virtual void voice_stop(RID p_voice) = 0;
	virtual bool voice_is_active(RID p_voice) const = 0;

	// Registers a caller-owned stream, inactive with volume scale 1.0, and
	// hands it the output rate.
	virtual RID audio_stream_create(AudioStream *p_stream) = 0;
	virtual RID event_stream_create(EventStream *p_stream) = 0;
	// Only active streams are mixed and updated.
	virtual void stream_set_active(RID p_stream, bool p_active) = 0;
	virtual bool stream_is_active(RID p_stream) const = 0;
	virtual void stream_set_volume_scale(RID p_stream, float p_scale) = 0;
	// The getter of the volume scale; it shares the setter's name.
	virtual float stream_set_volume_scale(RID p_stream) const = 0;

	// Releases a sample, voice or stream; stream objects stay the caller's.
	virtual void free(RID p_id) = 0;

	virtual void init() = 0;
	virtual void finish() = 0;
	// Once per main-loop iteration: updates the active streams that may not
	// be updated on the stream thread.
	virtual void update() = 0;

	// Exclude the mixing thread.
	virtual void lock() = 0;
	virtual void unlock() = 0;
	virtual int get_default_channel_count() const = 0;
	virtual int get_default_mix_rate() const = 0; // frames per second

	virtual void set_stream_global_volume_scale(float p_scale) = 0; // audio streams
	virtual void set_fx_global_volume_scale(float p_scale) = 0; // voices
	virtual void set_event_voice_global_volume_scale(float p_scale) = 0; // event stream channels
	virtual float get_stream_global_volume_scale() const = 0;
	virtual float get_fx_global_volume_scale() const = 0;
	virtual float get_event_voice_global_volume_scale() const = 0;

	// The largest output magnitude since the last read; reading resets it.
	virtual uint32_t read_output_peak() const = 0;
	// Seconds of audio mixed so far plus the time since the last mix.
	virtual double get_mix_time() const = 0;
	// Seconds: the length of the last block the driver asked for.
	virtual double get_output_delay() const = 0;

	AudioServer();
	virtual ~AudioServer();
};

typedef AudioServer AS;

// The channel mixer the server owns; event streams drive its channels.
class AudioMixer {
public:
	typedef uint32_t ChannelID;
	enum {
		INVALID_CHANNEL = 0xFFFFFFFF
	};

	// The same values as the server's.
	enum FilterType : int {
		FILTER_NONE,
		FILTER_LOWPASS,
		FILTER_BANDPASS,
		FILTER_HIPASS,
		FILTER_NOTCH,
		FILTER_PEAK,
		FILTER_BANDLIMIT,
		FILTER_LOW_SHELF,
		FILTER_HIGH_SHELF,
	};

	enum ReverbRoomType : int {
		REVERB_SMALL,
		REVERB_MEDIUM,
		REVERB_LARGE,
		REVERB_HALL,
	};

	virtual ChannelID channel_alloc(RID p_sample) = 0;
	virtual void channel_set_volume(ChannelID p_channel, float p_volume) = 0;
	virtual void channel_set_pan(ChannelID p_channel, float p_pan, float p_depth, float p_height) = 0;
	virtual void channel_set_filter(ChannelID p_channel, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) = 0;
	virtual void channel_set_chorus(ChannelID p_channel, float p_chorus) = 0;
	virtual void channel_set_reverb(ChannelID p_channel, ReverbRoomType p_room_type, float p_reverb) = 0;
	virtual void channel_set_mix_rate(ChannelID p_channel, int p_mix_rate) = 0;
	virtual void channel_set_positional(ChannelID p_channel, bool p_positional) = 0;
	// Moves a channel that has not mixed yet p_frame frames into its sample
	// (a tracker's sample offset); a frame at or past the sample's end ends
	// the channel. Mixers that cannot seek leave the start as it is.
	virtual void channel_set_start(ChannelID /* p_channel */, int64_t /* p_frame */) {}

	virtual float channel_get_volume(ChannelID p_channel) const = 0;
	virtual float channel_get_pan(ChannelID p_channel) const = 0;
	virtual float channel_get_pan_depth(ChannelID p_channel) const = 0;
	virtual float channel_get_pan_height(ChannelID p_channel) const = 0;
	virtual FilterType channel_get_filter_type(ChannelID p_channel) const = 0;
	virtual float channel_get_filter_cutoff(ChannelID p_channel) const = 0;
	virtual float channel_get_filter_resonance(ChannelID p_channel) const = 0;
	virtual float channel_get_filter_gain(ChannelID p_channel) const = 0;
	virtual float channel_get_chorus(ChannelID p_channel) const = 0;
	virtual ReverbRoomType channel_get_reverb_type(ChannelID p_channel) const = 0;
	virtual float channel_get_reverb(ChannelID p_channel) const = 0;
	virtual int channel_get_mix_rate(ChannelID p_channel) const = 0;
	virtual bool channel_is_positional(ChannelID p_channel) const = 0;
	virtual bool channel_is_valid(ChannelID p_channel) const = 0;

	virtual void channel_free(ChannelID p_channel) = 0;

	virtual void set_mixer_volume(float p_volume) = 0;

	// Forwards a mixed chunk's frame count to the current audio server.
	static void audio_mixer_chunk_call(int p_frames);

	virtual ~AudioMixer() {}
};
