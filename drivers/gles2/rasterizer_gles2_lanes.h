#ifndef RASTERIZER_GLES2_LANES_H
#define RASTERIZER_GLES2_LANES_H

// Products of a matrix row with four points at once, a point a lane, for the
// renderer's box projections. Every sum is made in the order of the scalar
// products (Transform::xform, CameraMatrix::xform), so each lane is the float
// the point gives on its own.

#include <xmmintrin.h>

#include "core/math/matrix3.h"
#include "core/math/vector3.h"

// p_a * x + p_b * y + p_c * z + p_d, lane by lane.
static inline __m128 lanes_row(float p_a, __m128 p_x, float p_b, __m128 p_y, float p_c, __m128 p_z, float p_d) {
	const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p_a), p_x), _mm_mul_ps(_mm_set1_ps(p_b), p_y)), _mm_mul_ps(_mm_set1_ps(p_c), p_z));
	return _mm_add_ps(s, _mm_set1_ps(p_d));
}

// The four points (p_x, p_y, p_z) through a basis and an origin.
static inline void lanes_xform(const Matrix3 &p_basis, const Vector3 &p_origin, __m128 p_x, __m128 p_y, __m128 p_z, __m128 &r_x, __m128 &r_y, __m128 &r_z) {
	r_x = lanes_row(p_basis[0][0], p_x, p_basis[0][1], p_y, p_basis[0][2], p_z, p_origin.x);
	r_y = lanes_row(p_basis[1][0], p_x, p_basis[1][1], p_y, p_basis[1][2], p_z, p_origin.y);
	r_z = lanes_row(p_basis[2][0], p_x, p_basis[2][1], p_y, p_basis[2][2], p_z, p_origin.z);
}

#endif
