/*
 * Compares vectors and quaternions component by component within an absolute tolerance. Each
 * helper returns a gtest assertion result, so it belongs inside EXPECT_TRUE or ASSERT_TRUE, where
 * a failure prints both operands.
 */
#pragma once

// Helpers shared by the math value type tests: text forms as std::string and
// near-equality checks that print both values on failure.

#include <gtest/gtest.h>

#include <string>

#include "core/math/math_2d.h"
#include "core/math/quat.h"
#include "core/math/vector3.h"
#include "core/ustring.h"
#include "tests/support/string_test_util.h"

// Tolerance for results the engine computes in single precision.
constexpr double MATH_TEST_EPS = 1e-5;

inline ::testing::AssertionResult vec2_near(const Vector2 &p_a, const Vector2 &p_b, double p_eps = MATH_TEST_EPS) {
	// The limit is inclusive, so a tolerance of 0 asks for equal components. A NaN fails the
	// comparison, and so do two equal infinities, whose difference is NaN.
	if (std::fabs(p_a.x - p_b.x) <= p_eps && std::fabs(p_a.y - p_b.y) <= p_eps) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << "(" << p_a.x << ", " << p_a.y << ") vs (" << p_b.x << ", " << p_b.y << ")";
}

inline ::testing::AssertionResult vec3_near(const Vector3 &p_a, const Vector3 &p_b, double p_eps = MATH_TEST_EPS) {
	if (std::fabs(p_a.x - p_b.x) <= p_eps && std::fabs(p_a.y - p_b.y) <= p_eps && std::fabs(p_a.z - p_b.z) <= p_eps) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << "(" << p_a.x << ", " << p_a.y << ", " << p_a.z << ") vs (" << p_b.x << ", " << p_b.y << ", " << p_b.z << ")";
}

// Signs count: a quaternion and its negation describe the same rotation but are not near here.
inline ::testing::AssertionResult quat_near(const Quat &p_a, const Quat &p_b, double p_eps = MATH_TEST_EPS) {
	if (std::fabs(p_a.x - p_b.x) <= p_eps && std::fabs(p_a.y - p_b.y) <= p_eps && std::fabs(p_a.z - p_b.z) <= p_eps && std::fabs(p_a.w - p_b.w) <= p_eps) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << "(" << p_a.x << ", " << p_a.y << ", " << p_a.z << ", " << p_a.w << ") vs (" << p_b.x << ", " << p_b.y << ", " << p_b.z << ", " << p_b.w << ")";
}
