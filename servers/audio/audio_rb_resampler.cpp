/*
 * Converts frames from a ring's source rate to the target rate by linear interpolation, and
 * allocates, empties and releases the ring's memory. `setup` must succeed before `mix` can deliver
 * anything. `mix` takes one snapshot of both positions, works out how many output frames the
 * waiting input covers, runs the kernel for the channel count and then publishes the new read
 * position. The fraction between two source frames is carried from call to call in `offset`.
 */
#include "servers/audio/audio_rb_resampler.h"

#include <cstring>

#include "core/os/memory.h"

template <int C>
uint32_t AudioRBResampler::_resample(int32_t *p_dest, int p_todo, int32_t p_increment) {
	if (p_todo <= 0)
		return 0;
	const uint32_t start_frac = (uint32_t)offset & 8191u;
	const uint32_t pos_mask = (1u << (rb_bits + 13)) - 1u;
	uint32_t pos = (uint32_t)offset;
	for (int i = 0; i < p_todo; i++) {
		// The step comes before the read, so the first output lies one step past the stored
		// offset.
		pos = (pos + (uint32_t)p_increment) & pos_mask;
		const uint32_t idx = pos >> 13;
		const int32_t frac = (int32_t)(pos & 8191u);
		const uint32_t next = (idx + 1) & rb_mask;
		for (int c = 0; c < C; c++) {
			int32_t a = rb[idx * C + c];
			int32_t b = rb[next * C + c];
			// (b - a) * frac is at most 65535 * 8191 and stays within 32 bits. The shift to the
			// upper half goes through unsigned because the value may be negative.
			p_dest[i * C + c] = (int32_t)((uint32_t)(a + (((b - a) * frac) >> 13)) << 16);
		}
	}
	offset = (int32_t)pos;
	// Counted from the starting fraction, since `pos` wraps at the ring's end. A fraction of 4096,
	// a step of 12288 (1.5 frames) and 3 outputs give (4096 + 36864) >> 13 = 5 source frames.
	return (uint32_t)(((uint64_t)start_frac + (uint64_t)(uint32_t)p_increment * (uint64_t)p_todo) >> 13);
}

bool AudioRBResampler::mix(int32_t *p_dest, int p_frames) {
	if (!rb || p_frames <= 0)
		return false;
	const int32_t read = rb_read_pos.load(std::memory_order_relaxed);
	const int32_t write = rb_write_pos.load(std::memory_order_acquire);
	if (read == write)
		return false;

	// 64-bit: a source rate above 524287 Hz would wrap the 32-bit product.
	int64_t inc64 = ((int64_t)src_mix_rate * 8192) / target_mix_rate;
	if (inc64 < 1)
		inc64 = 1;
	// At most one lap of the ring per frame, so the 32-bit position cannot
	// overflow.
	if (inc64 > ((int64_t)1 << (rb_bits + 13)) - 1)
		inc64 = ((int64_t)1 << (rb_bits + 13)) - 1;
	const int32_t increment = (int32_t)inc64;

	int32_t available = write - read;
	if (write <= read)
		available += (int32_t)rb_len;

	// For 100 waiting frames and a step of 16384 (two source frames per output) this gives 100 *
	// 8192 / 16384 + 1 = 51 frames.
	int64_t can = ((int64_t)available * 8192) / increment + 1;
	int produce = can < p_frames ? (int)can : p_frames;

	uint32_t consumed = 0;
	switch (channels) {
		case 1:
			consumed = _resample<1>(p_dest, produce, increment);
			break;
		case 2:
			consumed = _resample<2>(p_dest, produce, increment);
			break;
		case 4:
			consumed = _resample<4>(p_dest, produce, increment);
			break;
		case 6:
			consumed = _resample<6>(p_dest, produce, increment);
			break;
	}
	if (consumed > (uint32_t)available)
		consumed = (uint32_t)available;

	if (produce >= 1 && produce != p_frames) {
		// The writer fell behind: fade out what was produced, then silence.
		for (int j = 0; j < produce; j++) {
			// With 4 produced frames the factors are 256, 192, 128 and 64. The value is shifted
			// down by 8 first so that the product fits 32 bits.
			int32_t mul = (produce - j) * 256 / produce;
			for (uint32_t c = 0; c < channels; c++) {
				int32_t &v = p_dest[j * channels + c];
				v = mul * (v >> 8);
			}
		}
	}
	for (int j = produce; j < p_frames; j++)
		for (uint32_t c = 0; c < channels; c++)
			p_dest[j * channels + c] = 0;

	rb_read_pos.store((int32_t)((read + consumed) & rb_mask), std::memory_order_release);
	return true;
}

void AudioRBResampler::_free_buffers() {
	if (rb)
		memdelete_arr(rb);
	if (write_buf)
		memdelete_arr(write_buf);
	rb = nullptr;
	write_buf = nullptr;
}

Error AudioRBResampler::setup(int p_channels, int p_src_mix_rate, int p_target_mix_rate, int p_buffer_msec, int p_minbuff_needed) {
	// clang-format off
	CHECK_COND_V(p_channels!=1 && p_channels!=2 && p_channels!=4 && p_channels!=6, ERR_INVALID_PARAMETER);
	// clang-format on
	// Rates come from stream files: 0 would divide the step by zero.
	CHECK_COND_V(p_src_mix_rate < 1 || p_target_mix_rate < 1, ERR_INVALID_PARAMETER);

	double desired = (double)p_src_mix_rate * 0.001 * (double)p_buffer_msec;
	if ((double)p_minbuff_needed > desired)
		desired = p_minbuff_needed;
	if (!(desired < 2147483647.0))
		desired = 2147483647.0;
	int32_t desired_len = desired > 0 ? (int32_t)desired : 0;

	uint32_t new_bits = 0;
	// One bit above the highest set bit makes the ring longer than requested: 4410 frames give
	// 2^13 = 8192, and so do exactly 4096.
	for (int i = 30; i >= 0; i--) {
		if (desired_len & (1 << i)) {
			new_bits = (uint32_t)i + 1;
			break;
		}
	}
	// Capped so that the read position (frames << 13) stays within 31 bits.
	if (new_bits > MAX_RB_BITS)
		new_bits = MAX_RB_BITS;

	// A ring of the same length and channel count is reused, so a restart allocates nothing.
	if (!rb || new_bits != rb_bits || (uint32_t)p_channels != channels) {
		_free_buffers();
		channels = (uint32_t)p_channels;
		rb_bits = new_bits;
		rb_len = 1u << rb_bits;
		rb_mask = rb_len - 1;
		rb = memnew_arr(int16_t, (size_t)rb_len * channels);
		write_buf = memnew_arr(int16_t, (size_t)rb_len * channels);
		if (!rb || !write_buf) {
			// Releasing both after a partial failure keeps `is_ready` false.
			_free_buffers();
			FAIL_NOW_V(ERR_OUT_OF_MEMORY);
		}
	}

	rb_read_pos = 0;
	rb_write_pos = 0;
	offset = 0;
	src_mix_rate = (uint32_t)p_src_mix_rate;
	target_mix_rate = (uint32_t)p_target_mix_rate;
	memset(rb, 0, sizeof(int16_t) * rb_len * channels);
	memset(write_buf, 0, sizeof(int16_t) * rb_len * channels);
	return OK;
}

void AudioRBResampler::clear() {
	_free_buffers();
	rb_read_pos = 0;
	rb_write_pos = 0;
	offset = 0;
}

AudioRBResampler::~AudioRBResampler() {
	_free_buffers();
}
