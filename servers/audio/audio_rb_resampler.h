#pragma once

// AudioRBResampler: the ring between a stream player's decoder and the
// mixing thread, read at another rate by linear interpolation.
//
// FIXME: the least the stream players need, until the audio server's own
// ring-buffer resampler replaces this file.
//
// The ring holds rb_len frames of `channels` interleaved 16-bit samples;
// it is empty when the read and write positions are equal and holds at most
// rb_len - 1 frames. One writer (the player's update) moves only the write
// position, one reader (mix) only the read position and `offset`, the exact
// read position with 13 fraction bits; each publishes with a release store
// after its frames, and reads the other's with an acquire load.

#include <atomic>
#include <cstdint>

#include "core/error_list.h"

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

public:
	enum {
		MAX_RB_BITS = 17
	};

	bool is_ready() const { return rb != nullptr; }
	int get_writable_frames() const {
		const int32_t r = rb_read_pos.load(std::memory_order_acquire);
		const int32_t w = rb_write_pos.load(std::memory_order_relaxed);
		if (r == w)
			return rb_len - 1;
		if (r > w)
			return r - w - 1;
		return r + rb_len - w - 1;
	}
	int16_t *get_write_buffer() { return write_buf; }
	// Commits p_frames frames from the start of the staging buffer.
	void write(uint32_t p_frames);

	Error setup(int p_channels, int p_src_mix_rate, int p_target_mix_rate, int p_buffer_msec, int p_minimum_frames);
	bool mix(int32_t *p_dest, int p_frames);
	void clear();
	int get_channel_count() const { return rb ? (int)channels : 0; }

	AudioRBResampler() {}
	~AudioRBResampler() { clear(); }
	AudioRBResampler(const AudioRBResampler &) = delete;
	AudioRBResampler &operator=(const AudioRBResampler &) = delete;
};
