/*
 * Checks Vector3 arithmetic, normalising, snapping, rotation, interpolation, axis access, ordering
 * and text against results worked out by hand. Comparison is exact where a float holds the result
 * exactly, and goes through vec3_near or EXPECT_NEAR where rounding comes in. Calls meant to be
 * refused run under an ErrorCapture, which gathers the reported errors for checking.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/vector3.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/core_test_support.h"

namespace {

TEST(Vector3, BasicOperations) {
	EXPECT_EQ(Vector3(0, 0, 0).normalized(), Vector3(0, 0, 0));
	EXPECT_TRUE(vec3_near(Vector3(0, 3, 4).normalized(), Vector3(0, 0.6, 0.8)));
	EXPECT_EQ(Vector3(1, 0, 0).cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
	EXPECT_EQ(Vector3(0, 1, 0).cross(Vector3(1, 0, 0)), Vector3(0, 0, -1));
	EXPECT_EQ(Vector3(1, 2, 3).dot(Vector3(4, -5, 6)), 12);
	EXPECT_EQ(Vector3(2, 3, 6).length(), 7);
	EXPECT_EQ(Vector3(2, 3, 6).length_squared(), 49);
	EXPECT_EQ(Vector3(1, 1, 1).distance_to(Vector3(3, 4, 7)), 7);
	EXPECT_EQ(Vector3(1, 1, 1).distance_squared_to(Vector3(3, 4, 7)), 49);
	EXPECT_EQ(Vector3(-1, 2, -3).abs(), Vector3(1, 2, 3));
	// inverse is the reciprocal of each component, not the negated vector.
	EXPECT_EQ(Vector3(2, -4, 0.5).inverse(), Vector3(0.5, -0.25, 2));
	EXPECT_EQ(Vector3(0, 0, 0).linear_interpolate(Vector3(4, 8, -4), 0.25), Vector3(1, 2, -1));
	EXPECT_EQ(Vector3(1, 2, 3) * Vector3(2, 3, 4), Vector3(2, 6, 12));
	EXPECT_EQ(Vector3(2, 6, 12) / Vector3(2, 3, 4), Vector3(1, 2, 3));
	EXPECT_EQ(real_t(2) * Vector3(1, 2, 3), Vector3(2, 4, 6));
}

// Directions too short for their squares to be normal floats still come
// out of unit length, pointing the same way; one whose squares all round
// to zero stays zero.
TEST(Vector3, ShortVectorsNormalizeToUnitLength) {
	// In float, 5.16524e-22 squared is about 2.7e-43, below the least normal value of about
	// 1.2e-38, where few bits of precision are left. Dividing by the root of such a sum would miss
	// unit length.
	const Vector3 cases[] = {
		Vector3(0, 5.16524e-22f, 5.16524e-22f),
		Vector3(1e-20f, 2e-20f, -3e-20f),
		Vector3(-4e-22f, 0, 0),
		Vector3(3e-23f, 0, 3e-23f), // its squares round to the least float
		Vector3(8e-20f, 6e-20f, 0), // just under the normal squares
	};
	for (const Vector3 &v : cases) {
		SCOPED_TRACE(testing::Message() << v.x << " " << v.y << " " << v.z);
		const Vector3 n = v.normalized();
		// The sums are taken in double, where 1e-40 is an ordinary number, so the check keeps the
		// precision it tests for. The second tolerance scales with the length of v, because a
		// fixed 1e-6 would accept anything for lengths near 1e-20.
		EXPECT_NEAR(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z, 1, 1e-6);
		// The same direction: the vector along the unit one.
		EXPECT_NEAR(double(n.x) * v.x + double(n.y) * v.y + double(n.z) * v.z, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z), 1e-6 * std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
	}
	EXPECT_EQ(Vector3(1e-30f, 0, -1e-30f).normalized(), Vector3());
}

TEST(Vector3, MinAndMaxAxisTies) {
	// On a tie min_axis takes the highest index and max_axis the lowest, so (1, 1, 1) gives 2 and
	// 0.
	const struct {
		Vector3 v;
		int min_axis;
		int max_axis;
	} cases[] = {
		{ Vector3(2, 1, 1), 2, 0 },
		{ Vector3(1, 1, 1), 2, 0 },
		{ Vector3(3, 3, 1), 2, 0 },
		{ Vector3(1, 3, 3), 0, 1 },
		{ Vector3(1, 2, 3), 0, 2 },
		{ Vector3(3, 2, 1), 2, 0 },
		{ Vector3(2, 1, 3), 1, 2 },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.v.min_axis(), c.min_axis) << u8(c.v);
		EXPECT_EQ(c.v.max_axis(), c.max_axis) << u8(c.v);
	}
}

TEST(Vector3, SnapTruncatesThroughFmod) {
	// The results match adding half a step and then cutting toward zero: 1.7 + 0.5 = 2.2 gives 2,
	// but -1.7 + 0.5 = -1.2 gives -1, where rounding to nearest would give -2.
	const struct {
		real_t in;
		real_t out;
	} cases[] = {
		{ 1.7, 2 }, { -0.3, 0 }, { -0.7, 0 }, { -1.7, -1 }, { 1.2, 1 }, { 0.5, 1 }, { 3, 3 }
	};
	for (const auto &c : cases) {
		EXPECT_NEAR(Vector3(c.in, 0, 0).snapped(1).x, c.out, 1e-6) << c.in;
	}
	EXPECT_TRUE(vec3_near(Vector3(1.2, 1.6, -0.7).snapped(1), Vector3(1, 2, 0)));
	EXPECT_TRUE(vec3_near(Vector3(0.3, 0.8, 1.1).snapped(0.5), Vector3(0.5, 1, 1)));
	// A zero step leaves the vector as it is instead of making it NaN.
	EXPECT_EQ(Vector3(1.2, -3.4, 5.6).snapped(0), Vector3(1.2, -3.4, 5.6));
}

TEST(Vector3, SlideAndReflectTakeThisAsTheNormal) {
	// The dot product with the normal is -3. slide takes that part out once, leaving y at 0;
	// reflect takes it out twice, turning y from -3 to 3.
	EXPECT_TRUE(vec3_near(Vector3(0, 1, 0).slide(Vector3(2, -3, 1)), Vector3(2, 0, 1)));
	EXPECT_TRUE(vec3_near(Vector3(0, 1, 0).reflect(Vector3(2, -3, 1)), Vector3(2, 3, 1)));
}

TEST(Vector3, RotatedUsesTheAxisAngleBasis) {
	// Matrix3(axis, phi) turns by -phi for column vectors.
	EXPECT_TRUE(vec3_near(Vector3(1, 0, 0).rotated(Vector3(0, 0, 1), Math_PI / 2), Vector3(0, -1, 0)));
	EXPECT_TRUE(vec3_near(Vector3(0, 1, 0).rotated(Vector3(1, 0, 0), Math_PI / 2), Vector3(0, 0, -1)));
	Vector3 v(1, 2, 3);
	// rotate changes v in place. A half turn ends at the same point either way round, so this
	// result does not depend on the sign of the angle.
	v.rotate(Vector3(0, 1, 0), Math_PI);
	EXPECT_TRUE(vec3_near(v, Vector3(-1, 2, -3)));
}

TEST(Vector3, CubicInterpolations) {
	const Vector3 a(1, 2, 3), b(4, -1, 0), pre(-3, 0, 1), post(9, 9, 9);
	for (real_t t : { 0.0f, 1.0f }) {
		const Vector3 expected = t == 0 ? a : b;
		EXPECT_TRUE(vec3_near(a.cubic_interpolate(b, pre, post, t), expected)) << t;
		EXPECT_TRUE(vec3_near(a.cubic_interpolaten(b, pre, post, t), expected)) << t;
	}
	// Collinear control points far from the segment: the normalized form
	// brings them to the segment's spacing, so the midpoint is linear.
	const Vector3 from(0, 0, 0), to(1, 0, 0), far_pre(-10, 0, 0), far_post(11, 0, 0);
	EXPECT_TRUE(vec3_near(from.cubic_interpolaten(to, far_pre, far_post, 0.5), Vector3(0.5, 0, 0)));
	EXPECT_TRUE(vec3_near(from.cubic_interpolate(to, Vector3(-1, 0, 0), Vector3(2, 0, 0), 0.5), Vector3(0.5, 0, 0)));
	// The plain form uses the control points where they are. Since -10 and 11 mirror each other
	// about 0.5, symmetry alone would put the midpoint at 0.5; their pull shows at 0.25.
	EXPECT_FALSE(vec3_near(from.cubic_interpolate(to, far_pre, far_post, 0.25), Vector3(0.25, 0, 0)));
	// Control points on the segment's ends are left as they are.
	EXPECT_TRUE(vec3_near(from.cubic_interpolaten(to, from, to, 0.5), from.cubic_interpolate(to, from, to, 0.5)));
}

TEST(Vector3, CheckedAxisAccess) {
	Vector3 v(1, 2, 3);
	EXPECT_EQ(v.get_axis(Vector3::AXIS_Z), 3);
	v.set_axis(Vector3::AXIS_Y, 7);
	EXPECT_EQ(v, Vector3(1, 7, 3));

	ErrorCapture errors;
	// A read out of range gives 0 and a write out of range changes nothing; each reports one
	// error.
	EXPECT_EQ(v.get_axis(3), 0);
	v.set_axis(-1, 9);
	v.set_axis(3, 9);
	EXPECT_EQ(v, Vector3(1, 7, 3));
	ASSERT_EQ(errors.count(), 3u);
	EXPECT_EQ(errors.get()[0].error, "Index p_axis out of size (3).");
	EXPECT_EQ(errors.get()[0].function, "get_axis");
	EXPECT_EQ(errors.get()[0].file, "core/math/vector3.h");
	EXPECT_EQ(errors.get()[1].function, "set_axis");
}

TEST(Vector3, OrderIsLexicographic) {
	EXPECT_TRUE(Vector3(1, 9, 9) < Vector3(2, 0, 0));
	EXPECT_TRUE(Vector3(1, 1, 9) < Vector3(1, 2, 0));
	EXPECT_TRUE(Vector3(1, 1, 1) < Vector3(1, 1, 2));
	// A vector is not less than itself, as std::sort and ordered containers require.
	EXPECT_FALSE(Vector3(1, 1, 1) < Vector3(1, 1, 1));
	EXPECT_FALSE(Vector3(1, 2, 0) < Vector3(1, 1, 9));
}

TEST(Vector3, TextForm) {
	const struct {
		Vector3 v;
		const char *text;
	} cases[] = {
		{ Vector3(1, 2.5, -3), "1, 2.5, -3" },
		{ Vector3(0, 0, 0), "0, 0, 0" },
		{ Vector3(0.125, -100, 1e6), "0.125, -100, 1000000" },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(u8(c.v), c.text);
	}
}

} // namespace
