#pragma once
// Lane-by-lane helpers over four floats (_sw3d_lane), shared by the box
// pairs' separating-axis tests and the batched contact solve. Each gives,
// lane by lane, exactly what the scalar expression in its comment gives.

#include "servers/physics/shape_sw.h"

#include <cstdint>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// A lane mask: all bits set or all clear in each lane.
typedef int32_t _sw3d_ilane __attribute__((vector_size(16)));

// |v|, by clearing the sign bit.
static _FORCE_INLINE_ _sw3d_lane _sw3d_lane_abs(_sw3d_lane p_v) {
	return reinterpret_cast<_sw3d_lane>(reinterpret_cast<_sw3d_ilane>(p_v) & _sw3d_ilane{ 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF });
}

// m ? a : b
static _FORCE_INLINE_ _sw3d_lane _sw3d_lane_select(_sw3d_ilane p_m, _sw3d_lane p_a, _sw3d_lane p_b) {
	return reinterpret_cast<_sw3d_lane>((reinterpret_cast<_sw3d_ilane>(p_a) & p_m) | (reinterpret_cast<_sw3d_ilane>(p_b) & ~p_m));
}

// a < b ? a : b
static _FORCE_INLINE_ _sw3d_lane _sw3d_lane_min(_sw3d_lane p_a, _sw3d_lane p_b) {
#if defined(__SSE__)
	return reinterpret_cast<_sw3d_lane>(_mm_min_ps(reinterpret_cast<__m128>(p_a), reinterpret_cast<__m128>(p_b)));
#else
	return _sw3d_lane_select(p_a < p_b, p_a, p_b);
#endif
}

// a > b ? a : b
static _FORCE_INLINE_ _sw3d_lane _sw3d_lane_max(_sw3d_lane p_a, _sw3d_lane p_b) {
#if defined(__SSE__)
	return reinterpret_cast<_sw3d_lane>(_mm_max_ps(reinterpret_cast<__m128>(p_a), reinterpret_cast<__m128>(p_b)));
#else
	return _sw3d_lane_select(p_a > p_b, p_a, p_b);
#endif
}

// sqrt(v), correctly rounded as the scalar root is.
static _FORCE_INLINE_ _sw3d_lane _sw3d_lane_sqrt(_sw3d_lane p_v) {
#if defined(__SSE__)
	return reinterpret_cast<_sw3d_lane>(_mm_sqrt_ps(reinterpret_cast<__m128>(p_v)));
#else
	return _sw3d_lane{ _sw3d_sqrt(p_v[0]), _sw3d_sqrt(p_v[1]), _sw3d_sqrt(p_v[2]), _sw3d_sqrt(p_v[3]) };
#endif
}
