#pragma once

// The software channel mixer: 64 channels, each playing one sample of the
// sample manager at its own rate, with a volume, a two-dimensional pan, a
// biquad filter, a chorus send and a send into one of four reverb rooms.
//
// Fixed point throughout:
// - positions and rate steps carry 13 fractional bits (8192 = one source
//   frame); a channel's position is 64-bit, each kernel run works on a
//   32-bit position relative to the run's first frame;
// - gains are integers with 4096 as unity, ramped per frame in 16.16 from
//   the previous chunk's value to this chunk's, so every parameter change is
//   heard as a linear ramp over one chunk;
// - the mix is signed 32-bit at 256 times 16-bit scale: a kernel adds
//   (sample * gain) >> 4 per output.
//
// The mixer works in chunks of a power-of-two number of frames (the
// smallest strictly above the latency's frames) and hands them out through
// `mix`, two values per frame, carrying leftovers over to the next call.
//
// A channel id is the slot (bits 0-5) plus the allocation's check value
// (bits 6-31). The check value counts allocations and wraps back to 1 after
// 2^26 - 1, so ids stay valid however long the engine runs.
//
// The mixer takes no lock: every call comes from the mixing thread or from
// a thread holding the audio driver's lock, which the mixing thread holds
// while it mixes.

#include <cstdint>

#include "servers/audio/audio_filter_sw.h"
#include "servers/audio/reverb_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "servers/audio_server.h"

class AudioMixerSW : public AudioMixer {
public:
	enum InterpolationType {
		INTERPOLATION_RAW,
		INTERPOLATION_LINEAR,
		INTERPOLATION_CUBIC // resamples exactly like RAW
	};

	enum MixChannels {
		MIX_STEREO = 2,
		MIX_QUAD = 4
	};

	typedef void (*MixStepCallback)(void *);

	enum {
		MAX_CHANNELS = 64,
		MAX_REVERBS = 4,
		// Positions and steps: 13 fractional bits.
		MIX_FRAC_BITS = 13,
		MIX_FRAC_LEN = 1 << MIX_FRAC_BITS,
		MIX_FRAC_MASK = MIX_FRAC_LEN - 1,
		// Largest dry or send gain: the kernels multiply samples of up to
		// 2^17 (a filtered peak) by it within 32 bits.
		MAX_GAIN = 16383,
		// Latency bounds in milliseconds.
		MIN_LATENCY_MS = 1,
		MAX_LATENCY_MS = 100,
	};

	// The two last outputs and inputs of one biquad path.
	struct FilterHistory {
		float ha1 = 0, ha2 = 0, hb1 = 0, hb2 = 0;
	};

	struct ImaAdpcmState {
		int16_t step_index = 0; // 0..88
		int32_t predictor = 0; // the last decoded sample
		int16_t loop_step_index = 0; // copies taken when decoding passes loop_pos
		int32_t loop_predictor = 0;
		int32_t last_nibble = -1; // index of the last decoded sample
		int32_t loop_pos = 0x7FFFFFFF; // sample index of the loop begin
		int32_t window_ofs = 0; // absolute index of the run's relative 0
		const uint8_t *ptr = nullptr; // the whole ADPCM data
	};

	// One kernel call's parameters, filled by mix_channel.
	struct ResamplerState {
		int32_t amount; // frames to produce; left at -1
		int32_t increment;
		int32_t pos; // relative to the run's source pointer
		int32_t vol[4]; // 16.16
		int32_t reverb_vol[4];
		int32_t chorus_vol[4];
		int32_t vol_inc[4];
		int32_t reverb_vol_inc[4];
		int32_t chorus_vol_inc[4];
		FilterHistory *filter_l;
		FilterHistory *filter_r;
		AudioFilterSW::Coeffs coefs;
		AudioFilterSW::Coeffs coefs_inc;
		ImaAdpcmState *ima_adpcm;
		int32_t *reverb_buffer;
	};

	struct Channel {
		RID sample;
		int64_t position = 0;
		int32_t increment = 0;
		int32_t gain[4] = {};
		int32_t reverb_gain[4] = {};
		int32_t chorus_gain[4] = {};
		int32_t old_gain[4] = {};
		int32_t old_reverb_gain[4] = {};
		int32_t old_chorus_gain[4] = {};
		FilterHistory history_l;
		FilterHistory history_r;
		ImaAdpcmState adpcm;
		float volume = 0; // 0..3
		float pan = 0; // -1..1
		float pan_depth = 0; // -1..1, four outputs only
		float pan_height = 0; // kept, not mixed
		float chorus_send = 0; // 0..1
		ReverbRoomType reverb_room = REVERB_SMALL;
		float reverb_send = 0; // 0..1
		int mix_rate = 0; // Hz
		uint32_t check = 0xFFFFFFFF;
		bool positional = false;
		bool had_reverb = false;
		FilterType filter_type = FILTER_NONE;
		float filter_cutoff = 8000;
		float filter_resonance = 0;
		float filter_gain = 0;
		AudioFilterSW::Coeffs filter_coefs;
		AudioFilterSW::Coeffs old_filter_coefs;
		bool first_mix = false;
		bool active = false;
	};

	struct ReverbState {
		bool used = false;
		bool enabled = false;
		ReverbSW *reverbs = nullptr; // mix_channels / 2
		int32_t *buffer = nullptr; // mix_chunk_size * mix_channels
	};

private:
	SampleManagerSW *sample_manager;
	Channel channels[MAX_CHANNELS];
	int mix_rate;
	bool fx_enabled;
	InterpolationType interpolation;
	int mix_chunk_bits;
	int mix_chunk_size;
	int32_t *mix_buffer;
	int32_t *zero_buffer;
	MixChannels mix_channels;
	int mix_chunk_left;
	float mixer_volume;
	uint32_t channel_id_count;
	bool inside_mix;
	MixStepCallback mix_chunk_process;
	void *mix_chunk_process_userdata;
	ReverbState *reverb_state;
	int32_t max_increment; // keeps a chunk's relative position within 31 bits

	Channel *_get_channel(ChannelID p_id);
	const Channel *_get_channel(ChannelID p_id) const;
	void mix_channel(Channel &p_channel);
	void mix_chunk();

public:
	typedef void (*KernelFunc)(const void *, int32_t *, ResamplerState *);

	// A chunk's frames for a latency and rate: the smallest power of two
	// strictly above latency * rate / 1000 (as a bit count).
	static int chunk_bits_for(int p_latency_ms, int p_mix_rate);

	// The check value that the next allocation takes, limited to
	// 1 .. 2^26 - 2: lets a test reach the wrap without 67 million
	// allocations.
	void set_next_check_value(uint32_t p_check);
	ChannelID channel_alloc(RID p_sample) override;
	void channel_set_volume(ChannelID p_channel, float p_volume) override;
	void channel_set_pan(ChannelID p_channel, float p_pan, float p_depth = 0, float p_height = 0) override;
	void channel_set_filter(ChannelID p_channel, FilterType p_type, float p_cutoff, float p_resonance, float p_gain = 1.0) override;
	void channel_set_chorus(ChannelID p_channel, float p_chorus) override;
	void channel_set_reverb(ChannelID p_channel, ReverbRoomType p_room_type, float p_reverb) override;
	void channel_set_mix_rate(ChannelID p_channel, int p_mix_rate) override;
	void channel_set_positional(ChannelID p_channel, bool p_positional) override;
	// PCM samples only: an IMA ADPCM sample decodes from its first frame.
	void channel_set_start(ChannelID p_channel, int64_t p_frame) override;

	float channel_get_volume(ChannelID p_channel) const override;
	float channel_get_pan(ChannelID p_channel) const override;
	float channel_get_pan_depth(ChannelID p_channel) const override;
	float channel_get_pan_height(ChannelID p_channel) const override;
	FilterType channel_get_filter_type(ChannelID p_channel) const override;
	float channel_get_filter_cutoff(ChannelID p_channel) const override;
	float channel_get_filter_resonance(ChannelID p_channel) const override;
	float channel_get_filter_gain(ChannelID p_channel) const override;
	float channel_get_chorus(ChannelID p_channel) const override;
	ReverbRoomType channel_get_reverb_type(ChannelID p_channel) const override;
	float channel_get_reverb(ChannelID p_channel) const override;
	int channel_get_mix_rate(ChannelID p_channel) const override;
	bool channel_is_positional(ChannelID p_channel) const override;
	bool channel_is_valid(ChannelID p_channel) const override;

	void channel_free(ChannelID p_channel) override;

	void set_mixer_volume(float p_volume) override;

	// Writes p_frames frames of two values into p_buffer; returns the number
	// of chunks mixed to do so.
	int mix(int32_t *p_buffer, int p_frames);
	// Microseconds of one chunk.
	uint64_t get_step_usecs() const;

	int get_chunk_size() const { return mix_chunk_size; }
	int get_mix_rate() const { return mix_rate; }
	// For tests: the channel record behind a valid id, else null.
	const Channel *get_channel(ChannelID p_id) const { return _get_channel(p_id); }
	bool is_reverb_room_enabled(int p_room) const;

	// The kernel for one combination; exposed for the kernel tests.
	static KernelFunc get_kernel(AS::SampleFormat p_format, MixChannels p_mix_channels, bool p_stereo,
			bool p_use_filter, bool p_use_fx, InterpolationType p_interpolation);

	AudioMixerSW(SampleManagerSW *p_sample_manager, int p_latency_ms, int p_mix_rate, MixChannels p_mix_channels,
			bool p_use_fx = true, InterpolationType p_interp = INTERPOLATION_LINEAR, MixStepCallback p_mix_step_callback = nullptr,
			void *p_mix_step_userdata = nullptr);
	~AudioMixerSW();
};
