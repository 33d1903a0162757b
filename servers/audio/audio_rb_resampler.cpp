#include "servers/audio/audio_rb_resampler.h"

#include <cstring>

#include "core/error_macros.h"
#include "core/os/memory.h"

void AudioRBResampler::write(uint32_t p_frames) {
	if (p_frames >= rb_len) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_frames >= rb_len ' is true.");
		return;
	}
	int32_t w = rb_write_pos.load(std::memory_order_relaxed);
	for (uint32_t i = 0; i < p_frames; i++) {
		memcpy(rb + (size_t)w * channels, write_buf + (size_t)i * channels, sizeof(int16_t) * channels);
		w = (w + 1) & rb_mask;
	}
	rb_write_pos.store(w, std::memory_order_release);
}

Error AudioRBResampler::setup(int p_channels, int p_src_mix_rate, int p_target_mix_rate, int p_buffer_msec, int p_minimum_frames) {
	if (p_channels != 1 && p_channels != 2 && p_channels != 4 && p_channels != 6) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_channels!=1 && p_channels!=2 && p_channels!=4 && p_channels!=6 ' is true. returned: ERR_INVALID_PARAMETER");
		return ERR_INVALID_PARAMETER;
	}
	double desired_d = p_src_mix_rate * 0.001 * p_buffer_msec;
	if (desired_d < p_minimum_frames)
		desired_d = p_minimum_frames;
	const int desired = desired_d > 0x3fffffff ? 0x3fffffff : (int)desired_d;
	uint32_t bits = 0;
	for (int i = 30; i >= 0; i--) {
		if (desired & (1 << i)) {
			bits = i + 1;
			break;
		}
	}
	if (!rb || bits != rb_bits || (uint32_t)p_channels != channels) {
		clear();
		channels = p_channels;
		rb_bits = bits;
		rb_len = 1u << bits;
		rb_mask = rb_len - 1;
		rb = memnew_arr(int16_t, rb_len * channels);
		write_buf = memnew_arr(int16_t, rb_len * channels);
		if (!rb || !write_buf) {
			clear();
			return ERR_OUT_OF_MEMORY;
		}
	}
	rb_read_pos = 0;
	rb_write_pos = 0;
	offset = 0;
	src_mix_rate = p_src_mix_rate;
	target_mix_rate = p_target_mix_rate;
	memset(rb, 0, sizeof(int16_t) * rb_len * channels);
	memset(write_buf, 0, sizeof(int16_t) * rb_len * channels);
	return OK;
}

bool AudioRBResampler::mix(int32_t *p_dest, int p_frames) {
	if (!rb || target_mix_rate == 0)
		return false;
	const int32_t read = rb_read_pos.load(std::memory_order_relaxed);
	const int32_t write = rb_write_pos.load(std::memory_order_acquire);
	if (read == write)
		return false;
	const uint32_t increment = (uint32_t)(((uint64_t)src_mix_rate * 8192) / target_mix_rate);
	if (increment == 0)
		return false;
	const int64_t available = write > read ? write - read : write - read + (int64_t)rb_len;
	int64_t produce = (available * 8192) / increment + 1;
	if (produce > p_frames)
		produce = p_frames;

	const uint32_t start_frac = (uint32_t)offset & 8191;
	const uint32_t offset_mask = (uint32_t)(((uint64_t)1 << (rb_bits + 13)) - 1);
	uint32_t pos = (uint32_t)offset;
	for (int64_t i = 0; i < produce; i++) {
		pos = (pos + increment) & offset_mask;
		const uint32_t idx = pos >> 13;
		const int32_t frac = pos & 8191;
		const uint32_t next = (idx + 1) & rb_mask;
		for (uint32_t c = 0; c < channels; c++) {
			const int32_t a = rb[idx * channels + c];
			const int32_t b = rb[next * channels + c];
			p_dest[i * channels + c] = (int32_t)((uint32_t)(a + (((b - a) * frac) >> 13)) << 16);
		}
	}
	offset = (int32_t)pos;
	int64_t consumed = ((uint64_t)start_frac + (uint64_t)increment * produce) >> 13;
	if (consumed > available)
		consumed = available;

	if (produce >= 1 && produce != p_frames) {
		// The writer fell behind: fade what was produced out, then silence.
		for (int64_t j = 0; j < produce; j++) {
			const int32_t scale = (int32_t)(((produce - j) * 256) / produce);
			for (uint32_t c = 0; c < channels; c++) {
				int32_t &s = p_dest[j * channels + c];
				s = scale * (s >> 8);
			}
		}
	}
	for (int64_t i = produce * channels; i < (int64_t)p_frames * channels; i++)
		p_dest[i] = 0;
	rb_read_pos.store((int32_t)((read + consumed) & rb_mask), std::memory_order_release);
	return true;
}

void AudioRBResampler::clear() {
	if (rb) {
		memdelete_arr(rb);
		memdelete_arr(write_buf);
	}
	rb = nullptr;
	write_buf = nullptr;
	rb_read_pos = 0;
	rb_write_pos = 0;
	offset = 0;
}
