#pragma once

// Point clouds whose hulls once went wrong, shared by the hull builder's
// tests and the collision tests that met them.

#include "core/math/vector3.h"
#include "core/vector.h"

// A fuzzed cloud whose hull's underside folds by under a degree: a flat face
// through the origin beside a long face rising to (1025, 15, 1), which lies
// 256 * 15 / 1025 = 3.746 above (256, 0, 16).
inline Vector<Vector3> folded_hull_points() {
	static const real_t FOLD[][3] = { { 690.6875f, 690.6875f, 15.9375f }, { 0, 15.9375f, 0 }, { 0, 15.9375f, 15.9375f }, { 15.9375f, 690.6875f, 0 }, { 0, 0, 688 }, { 690.6875f, 690.6875f, 690.6875f }, { 690.6875f, 690.6875f, -113 }, { 1025, 15, 1 }, { -1, 0, 0 }, { 0, 0, 0 }, { 0, 1, 1 }, { 1, 929, 256 } };
	Vector<Vector3> p;
	for (const auto &f : FOLD) {
		p.push_back(Vector3(f[0], f[1], f[2]));
	}
	return p;
}
