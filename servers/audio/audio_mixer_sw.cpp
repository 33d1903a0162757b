#include "servers/audio/audio_mixer_sw.h"

#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/print_string.h"

// ---------------------------------------------------------------------------
// Kernels
//
// One kernel per combination of sample depth, stereo source, IMA-ADPCM,
// filter, reverb send, interpolation and output width. Cubic
// resampling is the raw kernel (it takes the sample at the integer part of
// the position), and the ADPCM kernels ignore the interpolation, so those
// instantiations are shared rather than duplicated.
// ---------------------------------------------------------------------------

// The published IMA ADPCM tables.
static const int16_t _ima_adpcm_step_table[89] = {
	7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
	107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
	876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871,
	5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623,
	27086, 29794, 32767
};

static const int8_t _ima_adpcm_index_table[16] = {
	-1, -1, -1, -1, 2, 4, 6, 8,
	-1, -1, -1, -1, 2, 4, 6, 8
};

typedef AudioMixerSW::ResamplerState MixerResamplerState;
typedef AudioMixerSW::FilterHistory MixerFilterHistory;
typedef AudioMixerSW::ImaAdpcmState MixerImaState;

// Filtered values are held within +-2^17 so that a product with the largest
// gain stays within 32 bits; a history that stops being finite restarts.
static constexpr float FILTER_SATURATION = 131072.0f;

static inline int32_t _mixer_biquad(int32_t p_x, const AudioFilterSW::Coeffs &c, MixerFilterHistory &h) {
	float x = (float)p_x;
	float y = c.b0 * x + c.b1 * h.hb1 + c.b2 * h.hb2 + c.a1 * h.ha1 + c.a2 * h.ha2;
	if (!(y > -1e30f && y < 1e30f)) {
		h.ha1 = h.ha2 = h.hb1 = h.hb2 = 0;
		return 0;
	}
	if (y > FILTER_SATURATION)
		y = FILTER_SATURATION;
	else if (y < -FILTER_SATURATION)
		y = -FILTER_SATURATION;
	h.hb2 = h.hb1;
	h.hb1 = x;
	h.ha2 = h.ha1;
	h.ha1 = y;
	return y > 0 ? (int32_t)(y + 0.5f) : (int32_t)(y - 0.5f);
}

static inline void _mixer_ima_decode_to(MixerImaState *p_ima, int32_t p_target) {
	while (p_ima->last_nibble < p_target) {
		p_ima->last_nibble++;
		uint8_t byte = p_ima->ptr[p_ima->last_nibble >> 1];
		int n = (p_ima->last_nibble & 1) ? (byte >> 4) : (byte & 0xF);
		int step = _ima_adpcm_step_table[p_ima->step_index];
		int idx = p_ima->step_index + _ima_adpcm_index_table[n];
		p_ima->step_index = (int16_t)(idx < 0 ? 0 : (idx > 88 ? 88 : idx));
		int diff = step >> 3;
		if (n & 1)
			diff += step >> 2;
		if (n & 2)
			diff += step >> 1;
		if (n & 4)
			diff += step;
		if (n & 8)
			diff = -diff;
		int32_t p = p_ima->predictor + diff;
		p_ima->predictor = p < -32768 ? -32768 : (p > 32767 ? 32767 : p);
		if (p_ima->last_nibble == p_ima->loop_pos) {
			p_ima->loop_predictor = p_ima->predictor;
			p_ima->loop_step_index = p_ima->step_index;
		}
	}
}

// Wrapping addition: 64 loud voices may exceed 32 bits, which the server's
// clamp cannot undo, but must never be undefined.
static inline int32_t _mixer_wadd(int32_t p_a, int32_t p_b) {
	return (int32_t)((uint32_t)p_a + (uint32_t)p_b);
}

// Frames per pass. A kernel works in passes over at most this many frames:
// first the source values (resampled, then filtered, into two small local
// buffers), then the gains over whole buffers: all outputs of a frame at
// once with SSE2 where the values fit 16 bits (no filter), else one loop
// per output channel, which the compiler vectorises. The result is the
// same, value for value, as one loop doing everything per frame.
static constexpr int MIXER_PASS_FRAMES = 256;

// Adds (v * (vol >> 16)) >> 4 to every p_stride-th value of p_dst, the
// 16.16 volume ramping by p_vol_inc per frame; leaves *p_vol at its value
// after p_frames frames. The ramp is computed in unsigned arithmetic
// (vol + i * inc), which equals adding inc once per frame.
template <int p_stride>
static inline void _mixer_apply_gain(int32_t *__restrict p_dst, const int32_t *__restrict p_values, int32_t *p_vol, int32_t p_vol_inc, int p_frames) {
	const uint32_t vol = (uint32_t)*p_vol;
	const uint32_t inc = (uint32_t)p_vol_inc;
	if (inc == 0) {
		const int32_t g = (int32_t)vol >> 16;
		for (int i = 0; i < p_frames; i++)
			p_dst[i * p_stride] = _mixer_wadd(p_dst[i * p_stride], (p_values[i] * g) >> 4);
	} else {
		for (int i = 0; i < p_frames; i++) {
			const int32_t g = (int32_t)(vol + (uint32_t)i * inc) >> 16;
			p_dst[i * p_stride] = _mixer_wadd(p_dst[i * p_stride], (p_values[i] * g) >> 4);
		}
	}
	*p_vol = (int32_t)(vol + (uint32_t)p_frames * inc);
}

#ifdef __SSE2__
// Linear interpolation at n positions p, p + step, ...: four frames at a
// time. Each frame's two neighbours a and b sit side by side as a pair of
// 16-bit values (8-bit samples shifted up by 8, as everywhere), and
// a * (8192 - frac) + b * frac, shifted right by 13, is one multiply-add of
// 16-bit pairs; it equals a + (((b - a) * frac) >> 13) exactly (a * 8192
// shifts out whole). The pairs are gathered into registers, never through
// memory, and read exactly the bytes the scalar loop reads. Returns the
// frames done (a multiple of 4); the caller finishes the rest.

// The weights (8192 - frac, frac) of four positions, as 16-bit pairs.
static inline __m128i _mixer_linear_weights(__m128i p_pos) {
	const __m128i frac = _mm_and_si128(p_pos, _mm_set1_epi32(AudioMixerSW::MIX_FRAC_MASK));
	return _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(AudioMixerSW::MIX_FRAC_LEN), frac), _mm_slli_epi32(frac, 16));
}

// The pairs (a, b) of four mono frames: one 32-bit lane each, a low.
static inline __m128i _mixer_mono_pairs(const int16_t *p_src, const int32_t *p_idx) {
	int32_t w[4];
	for (int j = 0; j < 4; j++)
		memcpy(&w[j], p_src + p_idx[j], 4);
	const __m128i lo = _mm_unpacklo_epi32(_mm_cvtsi32_si128(w[0]), _mm_cvtsi32_si128(w[1]));
	const __m128i hi = _mm_unpacklo_epi32(_mm_cvtsi32_si128(w[2]), _mm_cvtsi32_si128(w[3]));
	return _mm_unpacklo_epi64(lo, hi);
}

static inline __m128i _mixer_mono_pairs(const int8_t *p_src, const int32_t *p_idx) {
	uint16_t w[4];
	for (int j = 0; j < 4; j++)
		memcpy(&w[j], p_src + p_idx[j], 2);
	__m128i bytes = _mm_cvtsi32_si128(w[0]);
	bytes = _mm_insert_epi16(bytes, w[1], 1);
	bytes = _mm_insert_epi16(bytes, w[2], 2);
	bytes = _mm_insert_epi16(bytes, w[3], 3);
	// Each byte into the high half of a 16-bit value: times 256.
	return _mm_unpacklo_epi8(_mm_setzero_si128(), bytes);
}

// One stereo frame and the next as (left a, left b, right a, right b) in
// 16-bit values.
static inline __m128i _mixer_stereo_quad(const int16_t *p_at) {
	return _mm_shufflelo_epi16(_mm_loadl_epi64((const __m128i *)p_at), _MM_SHUFFLE(3, 1, 2, 0));
}

static inline __m128i _mixer_stereo_quad(const int8_t *p_at) {
	int32_t w;
	memcpy(&w, p_at, 4);
	const __m128i values = _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_cvtsi32_si128(w));
	return _mm_shufflelo_epi16(values, _MM_SHUFFLE(3, 1, 2, 0));
}

// The values of four frames from p0 on, left in r_left and right in
// r_right (stereo only).
template <class Depth, bool is_stereo>
static inline void _mixer_linear4(const Depth *p_src, int32_t p0, int32_t p_step, __m128i p_lanes, __m128i &r_left, __m128i &r_right) {
	int32_t idx[4];
	for (int j = 0; j < 4; j++)
		idx[j] = (p0 + j * p_step) >> AudioMixerSW::MIX_FRAC_BITS;
	const __m128i weights = _mixer_linear_weights(_mm_add_epi32(_mm_set1_epi32(p0), p_lanes));
	if constexpr (is_stereo) {
		const __m128i f01 = _mm_unpacklo_epi32(_mixer_stereo_quad(p_src + idx[0] * 2), _mixer_stereo_quad(p_src + idx[1] * 2));
		const __m128i f23 = _mm_unpacklo_epi32(_mixer_stereo_quad(p_src + idx[2] * 2), _mixer_stereo_quad(p_src + idx[3] * 2));
		r_left = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi64(f01, f23), weights), AudioMixerSW::MIX_FRAC_BITS);
		r_right = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi64(f01, f23), weights), AudioMixerSW::MIX_FRAC_BITS);
	} else {
		r_left = _mm_srai_epi32(_mm_madd_epi16(_mixer_mono_pairs(p_src, idx), weights), AudioMixerSW::MIX_FRAC_BITS);
	}
}

template <class Depth, bool is_stereo>
static int _mixer_linear_sse2(const Depth *p_src, int32_t *p_left, int32_t *p_right, int32_t p_pos, int32_t p_step, int p_frames) {
	const __m128i lanes = _mm_set_epi32(3 * p_step, 2 * p_step, p_step, 0);
	int i = 0;
	for (; i + 4 <= p_frames; i += 4) {
		__m128i l, r;
		_mixer_linear4<Depth, is_stereo>(p_src, p_pos + i * p_step, p_step, lanes, l, r);
		_mm_storeu_si128((__m128i *)(p_left + i), l);
		if constexpr (is_stereo)
			_mm_storeu_si128((__m128i *)(p_right + i), r);
	}
	return i;
}

// The same at one source frame per output frame, where the fraction is
// fixed and the pairs of four frames are two overlapping loads.
static inline __m128i _mixer_unit_pairs(const int16_t *p_at) {
	return _mm_unpacklo_epi16(_mm_loadl_epi64((const __m128i *)p_at), _mm_loadl_epi64((const __m128i *)(p_at + 1)));
}

static inline __m128i _mixer_unit_pairs(const int8_t *p_at) {
	int32_t a, b;
	memcpy(&a, p_at, 4);
	memcpy(&b, p_at + 1, 4);
	return _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_unpacklo_epi8(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)));
}

// Four stereo frames from p_at on, left and right interleaved, 16-bit.
static inline __m128i _mixer_unit_frames(const int16_t *p_at) {
	return _mm_loadu_si128((const __m128i *)p_at);
}

static inline __m128i _mixer_unit_frames(const int8_t *p_at) {
	return _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_loadl_epi64((const __m128i *)p_at));
}

template <class Depth, bool is_stereo>
static int _mixer_linear_unit_sse2(const Depth *p_src, int32_t *p_left, int32_t *p_right, int32_t p_frac, int p_frames) {
	const __m128i weights = _mm_set1_epi32((AudioMixerSW::MIX_FRAC_LEN - p_frac) | (p_frac << 16));
	int i = 0;
	for (; i + 4 <= p_frames; i += 4) {
		if constexpr (is_stereo) {
			const __m128i x = _mixer_unit_frames(p_src + i * 2);
			const __m128i y = _mixer_unit_frames(p_src + i * 2 + 2);
			// (l0 r0 l1 r1) and (l2 r2 l3 r3), then split by side.
			const __m128i v01 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, y), weights), AudioMixerSW::MIX_FRAC_BITS);
			const __m128i v23 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, y), weights), AudioMixerSW::MIX_FRAC_BITS);
			const __m128i a = _mm_shuffle_epi32(v01, _MM_SHUFFLE(3, 1, 2, 0));
			const __m128i b = _mm_shuffle_epi32(v23, _MM_SHUFFLE(3, 1, 2, 0));
			_mm_storeu_si128((__m128i *)(p_left + i), _mm_unpacklo_epi64(a, b));
			_mm_storeu_si128((__m128i *)(p_right + i), _mm_unpackhi_epi64(a, b));
		} else {
			_mm_storeu_si128((__m128i *)(p_left + i), _mm_srai_epi32(_mm_madd_epi16(_mixer_unit_pairs(p_src + i), weights), AudioMixerSW::MIX_FRAC_BITS));
		}
	}
	return i;
}

// Two outputs, four frames: g holds the 16.16 gains of frames 0 and 1 (left,
// right, left, right) and moves on by p_step (two frames' increments) twice.
static inline void _mixer_stereo_gains4(int32_t *p_dst, __m128i p_left, __m128i p_right, __m128i &r_g, __m128i p_step) {
	const __m128i g01 = _mm_srli_epi32(r_g, 16);
	r_g = _mm_add_epi32(r_g, p_step);
	const __m128i g23 = _mm_srli_epi32(r_g, 16);
	r_g = _mm_add_epi32(r_g, p_step);
	__m128i *d = (__m128i *)p_dst;
	const __m128i out01 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi32(p_left, p_right), g01), 4);
	const __m128i out23 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi32(p_left, p_right), g23), 4);
	_mm_storeu_si128(d, _mm_add_epi32(_mm_loadu_si128(d), out01));
	_mm_storeu_si128(d + 1, _mm_add_epi32(_mm_loadu_si128(d + 1), out23));
}

// The first two frames' gains of two outputs, and their step.
static inline __m128i _mixer_stereo_gain_start(const int32_t *p_vol, const int32_t *p_vol_inc, __m128i &r_step) {
	const uint32_t v0 = (uint32_t)p_vol[0], v1 = (uint32_t)p_vol[1];
	const uint32_t i0 = (uint32_t)p_vol_inc[0], i1 = (uint32_t)p_vol_inc[1];
	r_step = _mm_set_epi32((int32_t)(2 * i1), (int32_t)(2 * i0), (int32_t)(2 * i1), (int32_t)(2 * i0));
	return _mm_set_epi32((int32_t)(v1 + i1), (int32_t)(v0 + i0), (int32_t)v1, (int32_t)v0);
}

// The dry or send gains of a pass for values that fit 16 bits (every
// source without a filter: samples, their interpolations and the ADPCM
// predictor): adds (v * g) >> 4 to each output, g = (vol + i * inc) >> 16
// for frame i as in _mixer_apply_gain, all outputs of a frame in one pass.
// The gain's low 16 bits alone (the unsigned shift) in each 32-bit lane
// make a 16-bit multiply-add give v * g exactly: g, a 16.16 value shifted
// down, always fits 16 signed bits, and the value's high half meets a
// zero. Returns the frames done (a multiple of 4) and leaves the volumes
// at that frame.
template <int mix_channels, bool is_stereo>
static int _mixer_apply_gains_sse2(int32_t *__restrict p_dst, const int32_t *p_left, const int32_t *p_right, int32_t *p_vol, const int32_t *p_vol_inc, int p_frames) {
	int i = 0;
	if constexpr (mix_channels == 2) {
		__m128i step;
		__m128i g = _mixer_stereo_gain_start(p_vol, p_vol_inc, step);
		for (; i + 4 <= p_frames; i += 4) {
			const __m128i l = _mm_loadu_si128((const __m128i *)(p_left + i));
			const __m128i r = is_stereo ? _mm_loadu_si128((const __m128i *)(p_right + i)) : l;
			_mixer_stereo_gains4(p_dst + i * 2, l, r, g, step);
		}
	} else {
		__m128i g = _mm_loadu_si128((const __m128i *)p_vol);
		const __m128i step = _mm_loadu_si128((const __m128i *)p_vol_inc);
		for (; i + 4 <= p_frames; i += 4) {
			const __m128i l = _mm_loadu_si128((const __m128i *)(p_left + i));
			const __m128i r = is_stereo ? _mm_loadu_si128((const __m128i *)(p_right + i)) : l;
			const __m128i lr01 = _mm_unpacklo_epi32(l, r);
			const __m128i lr23 = _mm_unpackhi_epi32(l, r);
			// Outputs 0 and 2 take the left value, 1 and 3 the right.
			__m128i frames[4];
			frames[0] = _mm_unpacklo_epi64(lr01, lr01);
			frames[1] = _mm_unpackhi_epi64(lr01, lr01);
			frames[2] = _mm_unpacklo_epi64(lr23, lr23);
			frames[3] = _mm_unpackhi_epi64(lr23, lr23);
			for (int j = 0; j < 4; j++) {
				__m128i *d = (__m128i *)(p_dst + (i + j) * 4);
				const __m128i out = _mm_srai_epi32(_mm_madd_epi16(frames[j], _mm_srli_epi32(g, 16)), 4);
				_mm_storeu_si128(d, _mm_add_epi32(_mm_loadu_si128(d), out));
				g = _mm_add_epi32(g, step);
			}
		}
	}
	for (int k = 0; k < mix_channels; k++)
		p_vol[k] = (int32_t)((uint32_t)p_vol[k] + (uint32_t)i * (uint32_t)p_vol_inc[k]);
	return i;
}

// Linear interpolation and the gains of two outputs in one loop, for a
// voice with nothing else to feed (no filter, no send): the values stay in
// registers. Returns the frames done (a multiple of 4) and leaves the
// volumes at that frame.
template <class Depth, bool is_stereo>
static int _mixer_linear_stereo_out_sse2(const Depth *p_src, int32_t *p_dst, int32_t p_pos, int32_t p_step, int32_t *p_vol, const int32_t *p_vol_inc, int p_frames) {
	const __m128i lanes = _mm_set_epi32(3 * p_step, 2 * p_step, p_step, 0);
	__m128i gain_step;
	__m128i g = _mixer_stereo_gain_start(p_vol, p_vol_inc, gain_step);
	int i = 0;
	for (; i + 4 <= p_frames; i += 4) {
		__m128i l, r;
		_mixer_linear4<Depth, is_stereo>(p_src, p_pos + i * p_step, p_step, lanes, l, r);
		_mixer_stereo_gains4(p_dst + i * 2, l, is_stereo ? r : l, g, gain_step);
	}
	for (int k = 0; k < 2; k++)
		p_vol[k] = (int32_t)((uint32_t)p_vol[k] + (uint32_t)i * (uint32_t)p_vol_inc[k]);
	return i;
}
#endif

// Every output's gain over a pass: the values at [p_from, p_frames), the
// volumes at frame p_from.
template <int mix_channels>
static inline void _mixer_apply_gains(int32_t *p_dst, const int32_t *p_left, const int32_t *p_right, int32_t *p_vol, const int32_t *p_vol_inc, int p_from, int p_frames) {
	for (int k = 0; k < mix_channels; k++)
		_mixer_apply_gain<mix_channels>(p_dst + p_from * mix_channels + k, ((k & 1) ? p_right : p_left) + p_from, &p_vol[k], p_vol_inc[k], p_frames - p_from);
}

template <class Depth, bool is_stereo, bool is_ima_adpcm, bool use_filter, bool use_fx, int interp, int mix_channels>
static void _do_resample(const void *p_src, int32_t *p_dst, MixerResamplerState *p_state) {
	const Depth *src = (const Depth *)p_src;
	constexpr int stride = is_stereo ? 2 : 1;
	constexpr int32_t scale = sizeof(Depth) == 1 ? 256 : 1;
	constexpr bool linear = interp == AudioMixerSW::INTERPOLATION_LINEAR;

	int32_t amount = p_state->amount;
	int32_t pos = p_state->pos;
	const int32_t increment = p_state->increment;
	int32_t vol[4], vol_inc[4], rvol[4], rvol_inc[4];
	for (int k = 0; k < mix_channels; k++) {
		vol[k] = p_state->vol[k];
		vol_inc[k] = p_state->vol_inc[k];
		rvol[k] = p_state->reverb_vol[k];
		rvol_inc[k] = p_state->reverb_vol_inc[k];
	}
	AudioFilterSW::Coeffs coefs = p_state->coefs;
	const AudioFilterSW::Coeffs coefs_inc = p_state->coefs_inc;
	MixerFilterHistory hl, hr;
	if (use_filter) {
		hl = *p_state->filter_l;
		if (is_stereo)
			hr = *p_state->filter_r;
	}
	int32_t *reverb = p_state->reverb_buffer;
	MixerImaState *ima = p_state->ima_adpcm;

	int32_t left[MIXER_PASS_FRAMES];
	int32_t right_values[is_stereo ? MIXER_PASS_FRAMES : 1];
	int32_t *right = is_stereo ? right_values : left;

	while (amount > 0) {
		const int n = amount < MIXER_PASS_FRAMES ? amount : MIXER_PASS_FRAMES;

		// Frames whose dry gains are applied already.
		int gained = 0;

		// Source values. Frame i of the pass is at pos + i * increment, which
		// the caller keeps within 31 bits.
		if constexpr (is_ima_adpcm) {
			for (int i = 0; i < n; i++) {
				_mixer_ima_decode_to(ima, ((pos + i * increment) >> AudioMixerSW::MIX_FRAC_BITS) + ima->window_ofs);
				left[i] = ima->predictor;
			}
		} else if (increment == AudioMixerSW::MIX_FRAC_LEN) {
			// One source frame per output frame: a fixed fraction.
			const Depth *s = src + (pos >> AudioMixerSW::MIX_FRAC_BITS) * stride;
			const int32_t frac = pos & AudioMixerSW::MIX_FRAC_MASK;
			int i = 0;
#ifdef __SSE2__
			if constexpr (linear)
				i = _mixer_linear_unit_sse2<Depth, is_stereo>(s, left, right, frac, n);
#endif
			for (; i < n; i++) {
				int32_t a = (int32_t)s[i * stride] * scale;
				if constexpr (linear) {
					int32_t b = (int32_t)s[(i + 1) * stride] * scale;
					a = a + (((b - a) * frac) >> AudioMixerSW::MIX_FRAC_BITS);
				}
				left[i] = a;
				if constexpr (is_stereo) {
					int32_t ar = (int32_t)s[i * stride + 1] * scale;
					if constexpr (linear) {
						int32_t br = (int32_t)s[(i + 1) * stride + 1] * scale;
						ar = ar + (((br - ar) * frac) >> AudioMixerSW::MIX_FRAC_BITS);
					}
					right[i] = ar;
				}
			}
		} else {
			int i = 0;
#ifdef __SSE2__
			if constexpr (linear && !use_filter && !use_fx && mix_channels == 2) {
				i = _mixer_linear_stereo_out_sse2<Depth, is_stereo>(src, p_dst, pos, increment, vol, vol_inc, n);
				gained = i;
			} else if constexpr (linear) {
				i = _mixer_linear_sse2<Depth, is_stereo>(src, left, right, pos, increment, n);
			}
#endif
			for (; i < n; i++) {
				const int32_t p = pos + i * increment;
				const int32_t idx = p >> AudioMixerSW::MIX_FRAC_BITS;
				const int32_t frac = p & AudioMixerSW::MIX_FRAC_MASK;
				int32_t a = (int32_t)src[idx * stride] * scale;
				if constexpr (linear) {
					int32_t b = (int32_t)src[(idx + 1) * stride] * scale;
					a = a + (((b - a) * frac) >> AudioMixerSW::MIX_FRAC_BITS);
				}
				left[i] = a;
				if constexpr (is_stereo) {
					int32_t ar = (int32_t)src[idx * stride + 1] * scale;
					if constexpr (linear) {
						int32_t br = (int32_t)src[(idx + 1) * stride + 1] * scale;
						ar = ar + (((br - ar) * frac) >> AudioMixerSW::MIX_FRAC_BITS);
					}
					right[i] = ar;
				}
			}
		}

		if constexpr (use_filter) {
			for (int i = 0; i < n; i++) {
				left[i] = _mixer_biquad(left[i], coefs, hl);
				if (is_stereo)
					right[i] = _mixer_biquad(right[i], coefs, hr);
				coefs.a1 += coefs_inc.a1;
				coefs.a2 += coefs_inc.a2;
				coefs.b0 += coefs_inc.b0;
				coefs.b1 += coefs_inc.b1;
				coefs.b2 += coefs_inc.b2;
			}
		}

		// Even output channels take the left values, odd ones the right (a
		// mono source's right is its left).
		// Filtered values reach 2^17, past the 16-bit multiply.
		int done = gained, reverb_done = 0;
#ifdef __SSE2__
		if constexpr (!use_filter) {
			if (done == 0)
				done = _mixer_apply_gains_sse2<mix_channels, is_stereo>(p_dst, left, right, vol, vol_inc, n);
			if constexpr (use_fx)
				reverb_done = _mixer_apply_gains_sse2<mix_channels, is_stereo>(reverb, left, right, rvol, rvol_inc, n);
		}
#endif
		_mixer_apply_gains<mix_channels>(p_dst, left, right, vol, vol_inc, done, n);
		if constexpr (use_fx) {
			_mixer_apply_gains<mix_channels>(reverb, left, right, rvol, rvol_inc, reverb_done, n);
			reverb += n * mix_channels;
		}
		p_dst += n * mix_channels;
		pos += n * increment;
		amount -= n;
	}

	p_state->amount = -1;
	p_state->pos = pos;
	for (int k = 0; k < mix_channels; k++) {
		p_state->vol[k] = vol[k];
		p_state->reverb_vol[k] = rvol[k];
	}
	if (use_filter) {
		p_state->coefs = coefs;
		*p_state->filter_l = hl;
		if (is_stereo)
			*p_state->filter_r = hr;
	}
}

typedef AudioMixerSW::KernelFunc MixerKernelFunc;

template <class D, bool S, bool A, bool F, bool X, int M>
static MixerKernelFunc _mixer_pick_interp(AudioMixerSW::InterpolationType p_interp) {
	if (!A && p_interp == AudioMixerSW::INTERPOLATION_LINEAR)
		return &_do_resample<D, S, A, F, X, AudioMixerSW::INTERPOLATION_LINEAR, M>;
	return &_do_resample<D, S, A, F, X, AudioMixerSW::INTERPOLATION_RAW, M>;
}

template <class D, bool S, bool A, bool F, int M>
static MixerKernelFunc _mixer_pick_fx(bool p_fx, AudioMixerSW::InterpolationType p_interp) {
	return p_fx ? _mixer_pick_interp<D, S, A, F, true, M>(p_interp) : _mixer_pick_interp<D, S, A, F, false, M>(p_interp);
}

template <class D, bool S, bool A, int M>
static MixerKernelFunc _mixer_pick_filter(bool p_filter, bool p_fx, AudioMixerSW::InterpolationType p_interp) {
	return p_filter ? _mixer_pick_fx<D, S, A, true, M>(p_fx, p_interp) : _mixer_pick_fx<D, S, A, false, M>(p_fx, p_interp);
}

template <class D, bool A, int M>
static MixerKernelFunc _mixer_pick_stereo(bool p_stereo, bool p_filter, bool p_fx, AudioMixerSW::InterpolationType p_interp) {
	if (!A && p_stereo)
		return _mixer_pick_filter<D, true, false, M>(p_filter, p_fx, p_interp);
	return _mixer_pick_filter<D, false, A, M>(p_filter, p_fx, p_interp);
}

template <class D, bool A>
static MixerKernelFunc _mixer_pick_channels(AudioMixerSW::MixChannels p_mc, bool p_stereo, bool p_filter, bool p_fx,
		AudioMixerSW::InterpolationType p_interp) {
	if (p_mc == AudioMixerSW::MIX_QUAD)
		return _mixer_pick_stereo<D, A, 4>(p_stereo, p_filter, p_fx, p_interp);
	return _mixer_pick_stereo<D, A, 2>(p_stereo, p_filter, p_fx, p_interp);
}

AudioMixerSW::KernelFunc AudioMixerSW::get_kernel(AS::SampleFormat p_format, MixChannels p_mix_channels, bool p_stereo,
		bool p_use_filter, bool p_use_fx, InterpolationType p_interpolation) {
	switch (p_format) {
		case AS::SAMPLE_FORMAT_PCM16:
			return _mixer_pick_channels<int16_t, false>(p_mix_channels, p_stereo, p_use_filter, p_use_fx, p_interpolation);
		case AS::SAMPLE_FORMAT_IMA_ADPCM:
			return _mixer_pick_channels<int8_t, true>(p_mix_channels, false, p_use_filter, p_use_fx, p_interpolation);
		default:
			return _mixer_pick_channels<int8_t, false>(p_mix_channels, p_stereo, p_use_filter, p_use_fx, p_interpolation);
	}
}

// ---------------------------------------------------------------------------
// Channels
// ---------------------------------------------------------------------------

AudioMixerSW::Channel *AudioMixerSW::_get_channel(ChannelID p_id) {
	Channel &c = channels[p_id & (MAX_CHANNELS - 1)];
	if (!c.active || c.check != (p_id >> 6))
		return nullptr;
	return &c;
}

const AudioMixerSW::Channel *AudioMixerSW::_get_channel(ChannelID p_id) const {
	const Channel &c = channels[p_id & (MAX_CHANNELS - 1)];
	if (!c.active || c.check != (p_id >> 6))
		return nullptr;
	return &c;
}

void AudioMixerSW::set_next_check_value(uint32_t p_check) {
	channel_id_count = p_check < 1 ? 1 : (p_check > (1u << 26) - 2 ? (1u << 26) - 2 : p_check);
}

AudioMixer::ChannelID AudioMixerSW::channel_alloc(RID p_sample) {
	CHECK_COND_V(!sample_manager->is_sample(p_sample), INVALID_CHANNEL);

	int index = -1;
	for (int i = 0; i < MAX_CHANNELS; i++) {
		if (!channels[i].active) {
			index = i;
			break;
		}
	}
	if (index < 0)
		return INVALID_CHANNEL;

	Channel &c = channels[index];
	c.sample = p_sample;
	c.position = 0;
	c.increment = 1;
	for (int i = 0; i < 4; i++) {
		c.old_gain[i] = 0;
		c.old_reverb_gain[i] = 0;
		c.old_chorus_gain[i] = 0;
	}
	c.volume = 1.0f;
	c.pan = 0;
	c.pan_depth = 0;
	c.pan_height = 0;
	c.chorus_send = 0;
	c.reverb_room = REVERB_HALL;
	c.reverb_send = 0;
	c.mix_rate = sample_manager->sample_get_mix_rate(p_sample);
	c.check = channel_id_count;
	// The check value has 26 bits; it wraps back to 1 rather than running out,
	// and stops short of 2^26 - 1, whose slot 63 would spell INVALID_CHANNEL.
	channel_id_count = channel_id_count >= (1u << 26) - 2 ? 1 : channel_id_count + 1;
	c.positional = false;
	c.had_reverb = false;
	c.filter_type = FILTER_NONE;
	c.first_mix = true;
	c.active = true;
	if (sample_manager->sample_get_format(p_sample) == AS::SAMPLE_FORMAT_IMA_ADPCM)
		c.adpcm = ImaAdpcmState();

	return (ChannelID)index + (c.check << 6);
}

// NaN becomes p_low: every comparison with it fails.
static inline float _mixer_clampf(float p_v, float p_low, float p_high) {
	if (!(p_v >= p_low))
		return p_low;
	return p_v > p_high ? p_high : p_v;
}

void AudioMixerSW::channel_set_volume(ChannelID p_channel, float p_volume) {
	Channel *c = _get_channel(p_channel);
	if (!c)
		return;
	c->volume = _mixer_clampf(p_volume, 0, 3);
}

void AudioMixerSW::channel_set_pan(ChannelID p_channel, float p_pan, float p_depth, float p_height) {
	Channel *c = _get_channel(p_channel);
	if (!c)
		return;
	// Outside -1..1 the linear pan law gives negative gains and overflows the
	// kernels' 16-bit gain; NaN would reach the integer conversion.
	c->pan = p_pan == p_pan ? _mixer_clampf(p_pan, -1, 1) : 0;
	c->pan_depth = p_depth == p_depth ? _mixer_clampf(p_depth, -1, 1) : 0;
	c->pan_height = p_height == p_height ? _mixer_clampf(p_height, -1, 1) : 0;
}

static const AudioFilterSW::Mode _mixer_filter_modes[9] = {
	AudioFilterSW::LOWPASS, // FILTER_NONE designs nothing
	AudioFilterSW::LOWPASS,
	AudioFilterSW::BANDPASS,
	AudioFilterSW::HIGHPASS,
	AudioFilterSW::NOTCH,
	AudioFilterSW::PEAK,
	AudioFilterSW::BANDLIMIT,
	AudioFilterSW::LOWSHELF,
	AudioFilterSW::HIGHSHELF,
};

void AudioMixerSW::channel_set_filter(ChannelID p_channel, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) {
	Channel *c = _get_channel(p_channel);
	if (!c)
		return;
	if (c->filter_type == p_type && c->filter_cutoff == p_cutoff && c->filter_resonance == p_resonance && c->filter_gain == p_gain)
		return;

	FilterType old_type = c->filter_type;
	c->filter_type = p_type;
	c->filter_cutoff = p_cutoff;
	c->filter_resonance = p_resonance;
	c->filter_gain = p_gain;
	if (p_type == FILTER_NONE)
		return;

	AudioFilterSW filter;
	filter.set_mode((unsigned)p_type < 9 ? _mixer_filter_modes[p_type] : AudioFilterSW::LOWPASS);
	filter.set_cutoff(p_cutoff);
	filter.set_resonance(p_resonance);
	filter.set_gain(p_gain);
	filter.set_sampling_rate((float)mix_rate);
	filter.set_stages(1);
	AudioFilterSW::Coeffs coefs;
	filter.prepare_coefficients(&coefs);

	if (old_type == p_type) {
		c->old_filter_coefs = c->filter_coefs;
		c->filter_coefs = coefs;
	} else {
		c->filter_coefs = coefs;
		c->old_filter_coefs = coefs;
		c->history_l = FilterHistory();
		c->history_r = FilterHistory();
	}
}

void AudioMixerSW::channel_set_chorus(ChannelID p_channel, float p_chorus) {
	Channel *c = _get_channel(p_channel);
	if (!c)
		return;
	c->chorus_send = _mixer_clampf(p_chorus, 0, 1);
}

void AudioMixerSW::channel_set_reverb(ChannelID p_channel, ReverbRoomType p_room_type, float p_reverb) {
	CHECK_INDEX(p_room_type, MAX_REVERBS);
	Channel *c = _get_channel(p_channel);
	if (!c)
		return;
	c->reverb_room = p_room_type;
	c->reverb_send = _mixer_clampf(p_reverb, 0, 1);
}

void AudioMixerSW::channel_set_mix_rate(ChannelID p_channel, int p_mix_rate) {
	Channel *c = _get_channel(p_channel);
	if (!c)
		return;
	// A rate of 0 or below would give a step of 0 (a division by zero in the
	// run length) or play backwards from the start.
	if (p_mix_rate < 1)
		return;
	c->mix_rate = p_mix_rate;
}

void AudioMixerSW::channel_set_start(ChannelID p_channel, int64_t p_frame) {
	Channel *c = _get_channel(p_channel);
	if (!c || !c->first_mix || p_frame <= 0)
		return;
	if (sample_manager->sample_get_format(c->sample) == AS::SAMPLE_FORMAT_IMA_ADPCM)
		return;
	if (p_frame >= sample_manager->sample_get_length(c->sample)) {
		c->active = false;
		return;
	}
	c->position = p_frame << MIX_FRAC_BITS;
}

void AudioMixerSW::channel_set_positional(ChannelID p_channel, bool p_positional) {
	Channel *c = _get_channel(p_channel);
	if (!c)
		return;
	c->positional = p_positional;
}

#define MIXER_GETTER(m_type, m_name, m_field, m_neutral)           \
	m_type AudioMixerSW::m_name(ChannelID p_channel) const {       \
		const Channel *c = _get_channel(p_channel);                \
		return c ? c->m_field : m_neutral;                         \
	}

MIXER_GETTER(float, channel_get_volume, volume, 0)
MIXER_GETTER(float, channel_get_pan, pan, 0)
MIXER_GETTER(float, channel_get_pan_depth, pan_depth, 0)
MIXER_GETTER(float, channel_get_pan_height, pan_height, 0)
MIXER_GETTER(AudioMixer::FilterType, channel_get_filter_type, filter_type, FILTER_NONE)
MIXER_GETTER(float, channel_get_filter_cutoff, filter_cutoff, 0)
MIXER_GETTER(float, channel_get_filter_resonance, filter_resonance, 0)
MIXER_GETTER(float, channel_get_filter_gain, filter_gain, 0)
MIXER_GETTER(float, channel_get_chorus, chorus_send, 0)
MIXER_GETTER(AudioMixer::ReverbRoomType, channel_get_reverb_type, reverb_room, REVERB_HALL)
MIXER_GETTER(float, channel_get_reverb, reverb_send, 0)
MIXER_GETTER(int, channel_get_mix_rate, mix_rate, 0)
MIXER_GETTER(bool, channel_is_positional, positional, false)

#undef MIXER_GETTER

bool AudioMixerSW::channel_is_valid(ChannelID p_channel) const {
	return _get_channel(p_channel) != nullptr;
}

void AudioMixerSW::channel_free(ChannelID p_channel) {
	Channel *c = _get_channel(p_channel);
	if (!c)
		return;
	if (inside_mix) {
		bool audible = false;
		for (int i = 0; i < mix_channels; i++) {
			if (c->gain[i] || c->reverb_gain[i] || c->chorus_gain[i])
				audible = true;
		}
		if (audible) {
			// Fades out across the chunk being mixed instead of clicking.
			c->volume = 0;
			c->reverb_send = 0;
			c->chorus_send = 0;
			mix_channel(*c);
		}
	}
	c->active = false;
}

void AudioMixerSW::set_mixer_volume(float p_volume) {
	mixer_volume = p_volume;
}

bool AudioMixerSW::is_reverb_room_enabled(int p_room) const {
	CHECK_INDEX_V(p_room, MAX_REVERBS, false);
	return reverb_state[p_room].enabled;
}

// ---------------------------------------------------------------------------
// Mixing
// ---------------------------------------------------------------------------

// Rounds half away from zero into 0..MAX_GAIN; NaN gives 0.
static inline int32_t _mixer_gain(float p_z) {
	if (!(p_z > 0))
		return 0;
	if (p_z >= (float)AudioMixerSW::MAX_GAIN)
		return AudioMixerSW::MAX_GAIN;
	return (int32_t)(p_z + 0.5f);
}

void AudioMixerSW::mix_channel(Channel &c) {
	if (!sample_manager->is_sample(c.sample)) {
		c.active = false;
		return;
	}

	const int loop_begin = sample_manager->sample_get_loop_begin(c.sample);
	const int loop_end = sample_manager->sample_get_loop_end(c.sample);
	const int length = sample_manager->sample_get_length(c.sample);
	const AS::SampleLoopFormat loop_format = sample_manager->sample_get_loop_format(c.sample);
	const AS::SampleFormat format = sample_manager->sample_get_format(c.sample);
	const bool stereo = sample_manager->sample_is_stereo(c.sample);
	const bool is_adpcm = format == AS::SAMPLE_FORMAT_IMA_ADPCM;
	const int64_t loop_begin_fp = (int64_t)loop_begin * MIX_FRAC_LEN;
	const int64_t loop_end_fp = (int64_t)loop_end * MIX_FRAC_LEN;
	const int64_t length_fp = (int64_t)length * MIX_FRAC_LEN;
	// An empty or inverted loop plays as no loop.
	const bool loops = loop_format != AS::SAMPLE_LOOP_NONE && loop_end > loop_begin && loop_begin >= 0;
	const int64_t begin = loops ? loop_begin_fp : 0;
	const int64_t end = loops ? loop_end_fp : length_fp;

	for (int i = 0; i < mix_channels; i++) {
		c.old_gain[i] = c.gain[i];
		c.old_reverb_gain[i] = c.reverb_gain[i];
		c.old_chorus_gain[i] = c.chorus_gain[i];
	}

	const float v = c.volume * mixer_volume;
	const float rv = c.reverb_send * mixer_volume;
	const float cv = c.chorus_send * mixer_volume;
	float g[4];
	if (mix_channels == MIX_STEREO) {
		float x = (1.0f + c.pan) * 0.5f;
		g[0] = 4096.0f * (1.0f - x);
		g[1] = 4096.0f * x;
	} else {
		float x = (1.0f + c.pan) * 0.5f;
		float y = (1.0f + c.pan_depth) * 0.5f;
		g[0] = 4096.0f * (1.0f - x) * (1.0f - y);
		g[1] = 4096.0f * x * (1.0f - y);
		g[2] = 4096.0f * (1.0f - x) * y;
		g[3] = 4096.0f * x * y;
	}
	for (int i = 0; i < mix_channels; i++) {
		c.gain[i] = _mixer_gain(g[i] * v);
		c.reverb_gain[i] = _mixer_gain(g[i] * rv);
		c.chorus_gain[i] = _mixer_gain(g[i] * cv);
	}

	if (c.first_mix) {
		for (int i = 0; i < mix_channels; i++) {
			c.old_gain[i] = c.gain[i];
			c.old_reverb_gain[i] = c.reverb_gain[i];
			c.old_chorus_gain[i] = c.chorus_gain[i];
		}
		c.first_mix = false;
	}

	ResamplerState rstate = {};

	const bool use_filter = c.filter_type != FILTER_NONE;
	if (use_filter) {
		const float inv = 1.0f / (float)mix_chunk_size;
		rstate.coefs = c.old_filter_coefs;
		rstate.coefs_inc.a1 = (c.filter_coefs.a1 - c.old_filter_coefs.a1) * inv;
		rstate.coefs_inc.a2 = (c.filter_coefs.a2 - c.old_filter_coefs.a2) * inv;
		rstate.coefs_inc.b0 = (c.filter_coefs.b0 - c.old_filter_coefs.b0) * inv;
		rstate.coefs_inc.b1 = (c.filter_coefs.b1 - c.old_filter_coefs.b1) * inv;
		rstate.coefs_inc.b2 = (c.filter_coefs.b2 - c.old_filter_coefs.b2) * inv;
	}

	// The step is at least 1 (a slow rate would give 0 and never advance)
	// and at most what keeps a chunk's relative position within 31 bits.
	int64_t increment = ((int64_t)c.mix_rate * MIX_FRAC_LEN) / mix_rate;
	if (increment < 1)
		increment = 1;
	if (increment > max_increment)
		increment = max_increment;
	if (c.increment <= 0)
		increment = -increment;
	c.increment = (int32_t)increment;

	for (int i = 0; i < mix_channels; i++) {
		rstate.vol[i] = c.old_gain[i] * 65536;
		rstate.vol_inc[i] = ((c.gain[i] - c.old_gain[i]) * 65536) >> mix_chunk_bits;
		rstate.reverb_vol[i] = c.old_reverb_gain[i] * 65536;
		rstate.reverb_vol_inc[i] = ((c.reverb_gain[i] - c.old_reverb_gain[i]) * 65536) >> mix_chunk_bits;
		rstate.chorus_vol[i] = c.old_chorus_gain[i] * 65536;
		rstate.chorus_vol_inc[i] = ((c.chorus_gain[i] - c.old_chorus_gain[i]) * 65536) >> mix_chunk_bits;
	}

	bool use_fx = false;
	if (fx_enabled) {
		for (int i = 0; i < mix_channels; i++) {
			if (c.old_reverb_gain[i] || c.reverb_gain[i] || c.old_chorus_gain[i] || c.chorus_gain[i])
				use_fx = true;
		}
	}

	const uint8_t *data = (const uint8_t *)sample_manager->sample_get_data_ptr(c.sample);
	int32_t *out = mix_buffer;
	int32_t *reverb_out = reverb_state[c.reverb_room].buffer;
	rstate.filter_l = &c.history_l;
	rstate.filter_r = &c.history_r;

	if (is_adpcm) {
		rstate.ima_adpcm = &c.adpcm;
		if (loops)
			c.adpcm.loop_pos = loop_begin;
	}

	const KernelFunc kernel = get_kernel(format, mix_channels, stereo, use_filter, use_fx, interpolation);
	const int frame_bytes = (format == AS::SAMPLE_FORMAT_PCM16 ? 2 : 1) * (stereo ? 2 : 1);

	int todo = mix_chunk_size;
	while (todo > 0) {
		int64_t target;
		if (c.increment >= 0) {
			if (loops && c.position >= loop_end_fp) {
				const int64_t span = loop_end_fp - loop_begin_fp;
				if (is_adpcm) {
					c.adpcm.step_index = c.adpcm.loop_step_index;
					c.adpcm.predictor = c.adpcm.loop_predictor;
					c.position = loop_begin_fp;
					c.adpcm.last_nibble = loop_begin;
					target = end;
				} else if (loop_format == AS::SAMPLE_LOOP_PING_PONG) {
					c.position = 2 * loop_end_fp - c.position;
					// A step longer than the loop would reflect past its
					// other end.
					if (c.position < loop_begin_fp)
						c.position = loop_begin_fp;
					c.increment = -c.increment;
					target = begin;
				} else {
					// Folded rather than shifted once, so a step longer than
					// the loop cannot leave the position past its end.
					c.position = loop_begin_fp + (c.position - loop_end_fp) % span;
					target = end;
				}
			} else {
				if (c.position >= length_fp) {
					c.active = false;
					break;
				}
				target = end;
			}
		} else {
			if (loops && c.position < loop_begin_fp) {
				const int64_t span = loop_end_fp - loop_begin_fp;
				if (loop_format == AS::SAMPLE_LOOP_PING_PONG) {
					c.position = 2 * loop_begin_fp - c.position;
					if (c.position > loop_end_fp)
						c.position = loop_end_fp;
					c.increment = -c.increment;
					target = end;
				} else {
					c.position = loop_end_fp - (loop_begin_fp - c.position) % span;
					target = begin;
				}
			} else {
				if (c.position < 0 || c.position > length_fp) {
					c.active = false;
					break;
				}
				target = begin;
			}
		}

		int64_t frames = (target - c.position) / c.increment + 1;
		if (frames <= 0) {
			c.active = false;
			break;
		}
		if (frames > todo)
			frames = todo;

		const int64_t base = c.position >> MIX_FRAC_BITS;
		rstate.amount = (int32_t)frames;
		rstate.increment = c.increment;
		rstate.pos = (int32_t)(c.position & MIX_FRAC_MASK);
		rstate.reverb_buffer = reverb_out;
		const void *src;
		if (is_adpcm) {
			c.adpcm.window_ofs = (int32_t)base;
			c.adpcm.ptr = data;
			src = data;
		} else {
			src = data + base * frame_bytes;
		}

		kernel(src, out, &rstate);

		c.position = base * MIX_FRAC_LEN + rstate.pos;
		out += frames * mix_channels;
		reverb_out += frames * mix_channels;
		todo -= (int)frames;
	}

	c.old_filter_coefs = c.filter_coefs;
}

void AudioMixerSW::mix_chunk() {
	CHECK_COND(mix_chunk_left);

	inside_mix = true;
	memset(mix_buffer, 0, sizeof(int32_t) * mix_chunk_size * mix_channels);
	for (int i = 0; i < MAX_REVERBS; i++)
		reverb_state[i].used = false;

	AudioMixer::audio_mixer_chunk_call(mix_chunk_size);

	for (int i = 0; i < MAX_CHANNELS; i++) {
		Channel &c = channels[i];
		if (!c.active)
			continue;
		bool has_reverb = fx_enabled && c.reverb_send > 0.00001f;
		if (has_reverb || c.had_reverb) {
			ReverbState &room = reverb_state[c.reverb_room];
			if (!room.used) {
				memset(room.buffer, 0, sizeof(int32_t) * mix_chunk_size * mix_channels);
				room.used = true;
			}
		}
		mix_channel(c);
		c.had_reverb = has_reverb;
	}

	if (fx_enabled) {
		for (int i = 0; i < MAX_REVERBS; i++) {
			ReverbState &room = reverb_state[i];
			if (!room.enabled && !room.used)
				continue;
			const int32_t *in = room.used ? room.buffer : zero_buffer;
			bool audible = false;
			for (int p = 0; p < mix_channels / 2; p++) {
				if (room.reverbs[p].process(in + p * 2, mix_buffer + p * 2, mix_chunk_size, mix_channels / 2))
					audible = true;
			}
			if (audible)
				room.enabled = true;
		}
	}

	mix_chunk_left = mix_chunk_size;
	inside_mix = false;
}

int AudioMixerSW::mix(int32_t *p_buffer, int p_frames) {
	if (p_frames <= 0)
		return 0;
	int chunks = 0;
	int todo = p_frames;
	while (todo > 0) {
		if (mix_chunk_left == 0) {
			if (mix_chunk_process)
				mix_chunk_process(mix_chunk_process_userdata);
			mix_chunk();
			chunks++;
		}
		int n = todo < mix_chunk_left ? todo : mix_chunk_left;
		const int32_t *from = mix_buffer + (int64_t)(mix_chunk_size - mix_chunk_left) * mix_channels;
		for (int i = 0; i < n; i++) {
			p_buffer[0] = from[0];
			p_buffer[1] = from[1];
			p_buffer += 2;
			from += mix_channels;
		}
		mix_chunk_left -= n;
		todo -= n;
	}
	return chunks;
}

uint64_t AudioMixerSW::get_step_usecs() const {
	return (uint64_t)((double)(1 << mix_chunk_bits) / mix_rate * 1000000.0);
}

int AudioMixerSW::chunk_bits_for(int p_latency_ms, int p_mix_rate) {
	int64_t frames = (int64_t)p_latency_ms * p_mix_rate / 1000;
	if (frames > 0x7FFFFFFF)
		frames = 0x7FFFFFFF;
	for (int i = 30; i >= 0; i--) {
		if (frames & ((int64_t)1 << i))
			return i + 1;
	}
	return 0;
}

AudioMixerSW::AudioMixerSW(SampleManagerSW *p_sample_manager, int p_latency_ms, int p_mix_rate, MixChannels p_mix_channels,
		bool p_use_fx, InterpolationType p_interp, MixStepCallback p_mix_step_callback, void *p_mix_step_userdata) {
	if (OS::get_singleton() && OS::get_singleton()->is_stdout_verbose()) {
		print_line("AudioServerSW Params: ");
		print_line(" -mix chans: " + itos(p_mix_channels));
		print_line(" -mix rate: " + itos(p_mix_rate));
		print_line(" -latency: " + itos(p_latency_ms));
		print_line(" -fx: " + itos(p_use_fx ? 1 : 0));
		print_line(" -interp: " + itos(p_interp));
	}

	sample_manager = p_sample_manager;
	// The driver's rate divides the steps: a rate below 1 is taken as 1.
	mix_rate = p_mix_rate < 1 ? 1 : p_mix_rate;
	mix_channels = p_mix_channels == MIX_QUAD ? MIX_QUAD : MIX_STEREO;
	mix_chunk_process = p_mix_step_callback;
	mix_chunk_process_userdata = p_mix_step_userdata;

	// Bounded so that the frame count cannot overflow and a chunk stays small
	// enough for the kernels' 32-bit relative positions.
	int latency = p_latency_ms < MIN_LATENCY_MS ? MIN_LATENCY_MS : (p_latency_ms > MAX_LATENCY_MS ? MAX_LATENCY_MS : p_latency_ms);
	mix_chunk_bits = chunk_bits_for(latency, mix_rate);
	if (mix_chunk_bits > 16)
		mix_chunk_bits = 16;
	mix_chunk_size = 1 << mix_chunk_bits;
	max_increment = (int32_t)((0x7FFFFFFF - 2 * MIX_FRAC_LEN) / (mix_chunk_size + 1));

	const int buffer_len = mix_chunk_size * mix_channels;
	mix_buffer = memnew_arr(int32_t, buffer_len);
	zero_buffer = memnew_arr(int32_t, buffer_len);
	memset(mix_buffer, 0, sizeof(int32_t) * buffer_len);
	memset(zero_buffer, 0, sizeof(int32_t) * buffer_len);

	static const ReverbSW::ReverbMode room_modes[MAX_REVERBS] = {
		ReverbSW::REVERB_MODE_STUDIO_SMALL,
		ReverbSW::REVERB_MODE_STUDIO_MEDIUM,
		ReverbSW::REVERB_MODE_STUDIO_LARGE,
		ReverbSW::REVERB_MODE_HALL,
	};
	reverb_state = memnew_arr(ReverbState, MAX_REVERBS);
	for (int i = 0; i < MAX_REVERBS; i++) {
		ReverbState &room = reverb_state[i];
		room.used = false;
		room.enabled = false;
		room.reverbs = memnew_arr(ReverbSW, mix_channels / 2);
		for (int p = 0; p < mix_channels / 2; p++) {
			room.reverbs[p].set_mix_rate(mix_rate);
			room.reverbs[p].set_mode(room_modes[i]);
		}
		room.buffer = memnew_arr(int32_t, buffer_len);
		memset(room.buffer, 0, sizeof(int32_t) * buffer_len);
	}

	mix_chunk_left = 0;
	channel_id_count = 1;
	fx_enabled = p_use_fx;
	inside_mix = false;
	mixer_volume = 1.0f;
	interpolation = p_interp;
}

AudioMixerSW::~AudioMixerSW() {
	memdelete_arr(mix_buffer);
	memdelete_arr(zero_buffer);
	for (int i = 0; i < MAX_REVERBS; i++) {
		memdelete_arr(reverb_state[i].reverbs);
		memdelete_arr(reverb_state[i].buffer);
	}
	memdelete_arr(reverb_state);
}
