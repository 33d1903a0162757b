#pragma once

// What a PCM mixer kernel must produce, as a plain loop over frames: frame
// i reads the source at pos + i * step (13 fractional bits), raw or
// linearly interpolated as a + (((b - a) * frac) >> 13), 8-bit values
// counting 256 times, and adds (v * g) >> 4 to each output (wrapping), g
// being (vol + i * inc) >> 16 in 32 bits; even outputs take the left value,
// odd ones the right (a mono source's right is its left). The send buffer
// gets the same with the send volumes. No filter: a filtered kernel run with
// the identity section (b0 = 1) must match it too, as the section passes
// these values unchanged. Shared by the kernel test and the kernel fuzz
// target.

#include <cstdint>

#include "servers/audio/audio_mixer_sw.h"

struct MixerKernelShape {
	int depth = 16; // 8 or 16 bits
	bool stereo = false;
	int outputs = 2; // 2 or 4
	bool linear = false;
	bool send = false;
};

// A kernel's kind as six bits, as the kernel test and the kernel fuzz
// target walk them: 8 or 16 bits, stereo, four outputs, filter, send,
// linear interpolation.
inline MixerKernelShape mixer_kernel_shape(int p_kind) {
	MixerKernelShape shape;
	shape.depth = p_kind & 1 ? 16 : 8;
	shape.stereo = p_kind & 2;
	shape.outputs = p_kind & 4 ? 4 : 2;
	shape.send = p_kind & 16;
	shape.linear = p_kind & 32;
	return shape;
}

inline bool mixer_kernel_filtered(int p_kind) {
	return p_kind & 8;
}

inline AudioMixerSW::KernelFunc mixer_kernel_of(const MixerKernelShape &p_shape, bool p_filter) {
	return AudioMixerSW::get_kernel(p_shape.depth == 8 ? AS::SAMPLE_FORMAT_PCM8 : AS::SAMPLE_FORMAT_PCM16, AudioMixerSW::MixChannels(p_shape.outputs),
			p_shape.stereo, p_filter, p_shape.send, p_shape.linear ? AudioMixerSW::INTERPOLATION_LINEAR : AudioMixerSW::INTERPOLATION_RAW);
}

inline int32_t mixer_reference_ramp(int32_t p_vol, int32_t p_inc, int p_frames) {
	return (int32_t)((uint32_t)p_vol + (uint32_t)p_frames * (uint32_t)p_inc);
}

// Adds the run described by p_state to p_dry and p_send (amount frames of
// p_shape.outputs values each) and returns the state the kernel must leave:
// amount -1, the position and the volumes after the run.
inline AudioMixerSW::ResamplerState mixer_kernel_reference(const MixerKernelShape &p_shape, const void *p_src,
		const AudioMixerSW::ResamplerState &p_state, int32_t *p_dry, int32_t *p_send) {
	const int stride = p_shape.stereo ? 2 : 1;
	auto value = [&](int p_frame, int p_side) {
		const int at = p_frame * stride + p_side;
		return p_shape.depth == 8 ? (int32_t)((const int8_t *)p_src)[at] * 256 : (int32_t)((const int16_t *)p_src)[at];
	};
	for (int i = 0; i < p_state.amount; i++) {
		const int32_t p = p_state.pos + i * p_state.increment;
		const int idx = p >> 13, frac = p & 8191;
		int32_t v[2];
		for (int side = 0; side < 2; side++) {
			const int from = p_shape.stereo ? side : 0;
			v[side] = value(idx, from);
			if (p_shape.linear)
				v[side] += ((value(idx + 1, from) - v[side]) * frac) >> 13;
		}
		for (int k = 0; k < p_shape.outputs; k++) {
			const int32_t g = mixer_reference_ramp(p_state.vol[k], p_state.vol_inc[k], i) >> 16;
			int32_t &d = p_dry[i * p_shape.outputs + k];
			d = (int32_t)((uint32_t)d + (uint32_t)((v[k & 1] * g) >> 4));
			if (p_shape.send) {
				const int32_t rg = mixer_reference_ramp(p_state.reverb_vol[k], p_state.reverb_vol_inc[k], i) >> 16;
				int32_t &r = p_send[i * p_shape.outputs + k];
				r = (int32_t)((uint32_t)r + (uint32_t)((v[k & 1] * rg) >> 4));
			}
		}
	}
	AudioMixerSW::ResamplerState after = p_state;
	after.amount = -1;
	after.pos = p_state.pos + p_state.amount * p_state.increment;
	for (int k = 0; k < p_shape.outputs; k++) {
		after.vol[k] = mixer_reference_ramp(p_state.vol[k], p_state.vol_inc[k], p_state.amount);
		if (p_shape.send)
			after.reverb_vol[k] = mixer_reference_ramp(p_state.reverb_vol[k], p_state.reverb_vol_inc[k], p_state.amount);
	}
	return after;
}
