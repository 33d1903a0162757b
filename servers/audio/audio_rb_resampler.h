#pragma once

// A ring of 16-bit frames between a stream decoder and the mixing thread,
// with a linear rate converter on the way out.
//
// The writer (a stream player's update, on the stream thread or the main
// thread) decodes into `write_buf` and `write`s frames at `rb_write_pos`;
// the reader (`mix`, on the mixing thread) consumes them at `rb_read_pos`
// and resamples from the source rate to the target rate with a position of
// 13 fractional bits (`offset`, kept modulo the ring length). One frame is
// always left unwritten, so the ring is empty exactly when both positions
// are equal and holds at most `rb_len` - 1 frames.
//
// The two sides share no lock: each moves only its own position, published
// with a release store after the frames it covers and read with an acquire
// load. When the writer falls behind, the reader fades out what it could
// still produce and pads the rest with silence.
//
// Frames have 1, 2, 4 or 6 interleaved channels; the ring length is a power
// of two of at most 2^17 frames, so that `offset` (frames << 13) fits 31
// bits.

#include <atomic>
#include <cstdint>

#include "core/error_list.h"
#include "core/error_macros.h"

class AudioRBResampler {
	uint32_t rb_bits = 0;
	uint32_t rb_len = 0;
	uint32_t rb_mask = 0;
	uint32_t channels = 0;
	uint32_t src_mix_rate = 0;
	uint32_t target_mix_rate = 0;
	std::atomic<int32_t> rb_read_pos{ 0 };
	std::atomic<int32_t> rb_write_pos{ 0 };
	int32_t offset = 0;
	int16_t *write_buf = nullptr;
	int16_t *rb = nullptr;

	template <int C>
	uint32_t _resample(int32_t *p_dest, int p_todo, int32_t p_increment);
	void _free_buffers();

public:
	enum {
		MAX_RB_BITS = 17
	};

	bool is_ready() const { return rb != nullptr; }

	int get_writable_frames() const {
		int32_t r = rb_read_pos.load(std::memory_order_acquire);
		int32_t w = rb_write_pos.load(std::memory_order_relaxed);
		if (r == w)
			return (int)rb_len - 1;
		if (r > w)
			return r - w - 1;
		return r + (int)rb_len - w - 1;
	}

	int16_t *get_write_buffer() { return write_buf; }

	void write(uint32_t p_frames) {
		CHECK_COND(p_frames >= rb_len);
		int32_t w = rb_write_pos.load(std::memory_order_relaxed);
		for (uint32_t i = 0; i < p_frames; i++) {
			for (uint32_t c = 0; c < channels; c++)
				rb[w * channels + c] = write_buf[i * channels + c];
			w = (w + 1) & (int32_t)rb_mask;
		}
		rb_write_pos.store(w, std::memory_order_release);
	}

	int get_channel_count() const { return rb ? (int)channels : 0; }

	// Sizes the ring for p_buffer_msec of source frames (at least
	// p_minbuff_needed) and empties it.
	Error setup(int p_channels, int p_src_mix_rate, int p_target_mix_rate, int p_buffer_msec, int p_minbuff_needed = -1);
	void clear();
	// Produces exactly p_frames frames (16-bit samples in the upper half of
	// each value); false, leaving p_dest alone, when there is nothing to read.
	bool mix(int32_t *p_dest, int p_frames);

	AudioRBResampler() {}
	~AudioRBResampler();
	AudioRBResampler(const AudioRBResampler &) = delete;
	AudioRBResampler &operator=(const AudioRBResampler &) = delete;
};
