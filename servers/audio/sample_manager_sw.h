#pragma once

// The store of the sound data that the software mixer plays.
//
// A sample is one heap block: `length_bytes` bytes of sound data in the
// sample's format followed by a 16-byte guard area. The guard lets the mixing
// kernels read one frame past the end (and interpolate into the next) without
// a bounds test: it is zeroed at creation, and whenever PCM data is set its
// first frame becomes a copy of the sample's last frame.
//
//   PCM8        n bytes            (one signed byte per sample, channels interleaved)
//   PCM16       2 * n bytes        (signed 16-bit native-endian samples, interleaved)
//   IMA-ADPCM   (n + n % 2) / 2 + 4 (mono only; two 4-bit codes per byte, low nibble first)
//
// where n is the frame count, doubled for stereo. Format, stereo flag and
// length never change after creation; data, rate, loop and description may.
//
// Creation and `free` change the handle table under the audio server's lock
// (the driver's lock, which the mixing thread holds while it reads samples),
// so the mixer never sees a half-changed table; `free` releases the data
// after the lock is gone.

#include <cstdint>

#include "core/dvector.h"
#include "core/rid.h"
#include "core/ustring.h"
#include "servers/audio_server.h"

class SampleManagerSW {
public:
	virtual RID sample_create(AS::SampleFormat p_format, bool p_stereo, int p_length) = 0;
	virtual void sample_set_description(RID p_sample, const String &p_description) = 0;
	virtual String sample_get_description(RID p_sample) const = 0;
	virtual AS::SampleFormat sample_get_format(RID p_sample) const = 0;
	virtual bool sample_is_stereo(RID p_sample) const = 0;
	virtual int sample_get_length(RID p_sample) const = 0; // frames
	virtual void sample_set_data(RID p_sample, const DVector<uint8_t> &p_buffer) = 0;
	virtual const DVector<uint8_t> sample_get_data(RID p_sample) const = 0;
	virtual void *sample_get_data_ptr(RID p_sample) const = 0;
	virtual void sample_set_mix_rate(RID p_sample, int p_rate) = 0; // Hz
	virtual int sample_get_mix_rate(RID p_sample) const = 0;
	virtual void sample_set_loop_format(RID p_sample, AS::SampleLoopFormat p_format) = 0;
	virtual AS::SampleLoopFormat sample_get_loop_format(RID p_sample) const = 0;
	virtual void sample_set_loop_begin(RID p_sample, int p_pos) = 0; // frame
	virtual int sample_get_loop_begin(RID p_sample) const = 0;
	virtual void sample_set_loop_end(RID p_sample, int p_pos) = 0; // frame
	virtual int sample_get_loop_end(RID p_sample) const = 0;
	virtual bool is_sample(RID p_sample) const = 0;
	virtual void free(RID p_sample) = 0;

	virtual ~SampleManagerSW() {}
};

class SampleManagerMallocSW : public SampleManagerSW {
	struct Sample {
		void *data = nullptr;
		int length = 0; // frames
		int length_bytes = 0; // sound data, without the guard area
		AS::SampleFormat format = AS::SAMPLE_FORMAT_PCM8;
		bool stereo = false;
		AS::SampleLoopFormat loop_format = AS::SAMPLE_LOOP_NONE;
		int loop_begin = 0;
		int loop_end = 0;
		int mix_rate = 44100;
		String description;
	};

	mutable RID_Owner<Sample> sample_owner;

	void _free_sample(Sample *p_sample);

public:
	// Bytes of guard area after every sample's data.
	static constexpr int GUARD_BYTES = 16;

	// Sound-data bytes of a sample; -1 when the length is negative or the
	// block (data plus guard) would not fit a signed 32-bit size.
	static int64_t compute_length_bytes(AS::SampleFormat p_format, bool p_stereo, int p_length);

	RID sample_create(AS::SampleFormat p_format, bool p_stereo, int p_length) override;
	void sample_set_description(RID p_sample, const String &p_description) override;
	String sample_get_description(RID p_sample) const override;
	AS::SampleFormat sample_get_format(RID p_sample) const override;
	bool sample_is_stereo(RID p_sample) const override;
	int sample_get_length(RID p_sample) const override;
	void sample_set_data(RID p_sample, const DVector<uint8_t> &p_buffer) override;
	const DVector<uint8_t> sample_get_data(RID p_sample) const override;
	void *sample_get_data_ptr(RID p_sample) const override;
	void sample_set_mix_rate(RID p_sample, int p_rate) override;
	int sample_get_mix_rate(RID p_sample) const override;
	void sample_set_loop_format(RID p_sample, AS::SampleLoopFormat p_format) override;
	AS::SampleLoopFormat sample_get_loop_format(RID p_sample) const override;
	void sample_set_loop_begin(RID p_sample, int p_pos) override;
	int sample_get_loop_begin(RID p_sample) const override;
	void sample_set_loop_end(RID p_sample, int p_pos) override;
	int sample_get_loop_end(RID p_sample) const override;
	bool is_sample(RID p_sample) const override;
	void free(RID p_sample) override;

	SampleManagerMallocSW() {}
	// Reports and frees every sample still registered.
	~SampleManagerMallocSW();
};
