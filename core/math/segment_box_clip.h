#pragma once

// The slab clip behind AABB::intersects_segment and Rect2::intersects_segment,
// written once for N axes of a vector type V with operator[], worked in the
// scalar T (real_t; double for a segment longer than a float reaches).
//
// The segment runs from p_from (t = 0) to p_to (t = 1). Each axis narrows
// [t_min, t_max] to the part of the segment inside the box's slab
// pos[i] .. pos[i] + size[i]; the segment misses once the interval is empty
// or it lies wholly outside one slab. On a hit r_min is the t where it
// enters, r_axis the axis whose slab it entered last and r_sign the sign of
// that face's normal (-1 for the low face, +1 for the high one); a segment
// starting inside leaves r_min 0, r_axis 0 and r_sign 0.

#include "core/math/math_defs.h"

template <class V, int N, class T = real_t>
inline bool segment_box_clip(const V &p_from, const V &p_to, const V &p_pos, const V &p_size, T &r_min, int &r_axis, T &r_sign) {
	T min = 0, max = 1;
	int axis = 0;
	T sign = 0;

	for (int i = 0; i < N; i++) {
		T seg_from = p_from[i];
		T seg_to = p_to[i];
		T box_begin = p_pos[i];
		T box_end = box_begin + T(p_size[i]);
		T cmin, cmax;
		T csign;

		// Equal ends on an axis never divide: the slab test decides it.
		if (seg_from < seg_to) {
			if (seg_from > box_end || seg_to < box_begin) {
				return false;
			}
			T length = seg_to - seg_from;
			cmin = (seg_from < box_begin) ? ((box_begin - seg_from) / length) : 0;
			cmax = (seg_to > box_end) ? ((box_end - seg_from) / length) : 1;
			csign = -1.0;
		} else {
			if (seg_to > box_end || seg_from < box_begin) {
				return false;
			}
			T length = seg_to - seg_from;
			cmin = (seg_from > box_end) ? (box_end - seg_from) / length : 0;
			cmax = (seg_to < box_begin) ? (box_begin - seg_from) / length : 1;
			csign = 1.0;
		}

		if (cmin > min) {
			min = cmin;
			axis = i;
			sign = csign;
		}
		if (cmax < max) {
			max = cmax;
		}
		if (max < min) {
			return false;
		}
	}

	r_min = min;
	r_axis = axis;
	r_sign = sign;
	return true;
}
