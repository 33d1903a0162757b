/*
 * Checks Transform, a Matrix3 basis with an origin, by pushing points, planes and boxes through it
 * and comparing them with values worked out by hand or by a second route. quarter_z is the turn
 * that most hand-worked cases share. Results that pass through rounding are compared within a
 * tolerance by vec3_near and basis_near, while EXPECT_EQ marks values that must come out exact.
 * Boxes get the strictest check: box_grown_by_corners builds a reference box by plain expansion,
 * and same_floats demands that Transform's own xform give the same bits, over chosen edge cases
 * and then a long pseudo-random sweep.
 */
#include <gtest/gtest.h>

#include "core/math/transform.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/core_test_support.h"

#include <cmath>
#include <cstring>

namespace {

::testing::AssertionResult basis_near(const Matrix3 &p_a, const Matrix3 &p_b, double p_eps = MATH_TEST_EPS) {
	// Rows are compared one at a time and the first that differs ends the check, but the message
	// prints both whole matrices.
	for (int r = 0; r < 3; r++) {
		if (!vec3_near(p_a[r], p_b[r], p_eps)) {
			return ::testing::AssertionFailure() << u8(p_a) << " vs " << u8(p_b);
		}
	}
	return ::testing::AssertionSuccess();
}

// Each output component is a row dotted with the input, so x goes to -y and y goes to +x. The
// expected values below rely on this direction.
const Matrix3 quarter_z(Vector3(0, 0, 1), Math_PI / 2); // rows (0, 1, 0), (-1, 0, 0), (0, 0, 1)

TEST(Transform, PointsAndOffsets) {
	const Transform t(quarter_z, Vector3(1, 2, 3));
	// The basis acts first and the origin is added after: (1, 0, 0) turns to (0, -1, 0), and
	// adding (1, 2, 3) gives (1, 1, 3).
	EXPECT_TRUE(vec3_near(t.xform(Vector3(1, 0, 0)), Vector3(1, 1, 3)));
	EXPECT_TRUE(vec3_near(t.xform_inv(Vector3(1, 1, 3)), Vector3(1, 0, 0)));
	EXPECT_TRUE(vec3_near(t.translated(Vector3(1, 0, 0)).origin, Vector3(1, 1, 3))) << "the offset follows the basis";
	Transform moved = t;
	// The in-place form also takes its offset in local axes: (0, 1, 0) turns to (1, 0, 0), which
	// moves the origin from (1, 2, 3) to (2, 2, 3).
	moved.translate(0, 1, 0);
	EXPECT_TRUE(vec3_near(moved.origin, Vector3(2, 2, 3)));

	// The first three vectors are the basis axes, that is its columns, and the fourth is the
	// origin. So (0, 2, 0) is twice the second axis, (0, 0, 2), plus (5, 0, 0).
	const Transform axes(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0), Vector3(5, 0, 0));
	EXPECT_EQ(axes.basis.get_axis(1), Vector3(0, 0, 1));
	EXPECT_TRUE(vec3_near(axes.xform(Vector3(0, 2, 0)), Vector3(5, 0, 2)));
}

TEST(Transform, RigidAndAffineInverses) {
	const Transform rigid(Matrix3(Vector3(1, 2, -1).normalized(), 0.8), Vector3(3, -1, 2));
	const Vector3 p(0.5, -2, 4);
	EXPECT_TRUE(vec3_near(rigid.inverse().xform(rigid.xform(p)), p));
	EXPECT_TRUE(vec3_near(rigid.affine_inverse().xform(rigid.xform(p)), p));
	EXPECT_TRUE(basis_near(rigid.inverse().basis, rigid.affine_inverse().basis));
	EXPECT_TRUE(vec3_near(rigid.inverse().origin, rigid.affine_inverse().origin));

	// With scale the two inverses part ways. The affine one gives (4 - 2) / 2 = 1, while inverse()
	// holds for rigid transforms and must miss that point here.
	const Transform scaled(Matrix3().scaled(Vector3(2, 2, 2)), Vector3(2, 0, 0));
	EXPECT_TRUE(vec3_near(scaled.affine_inverse().xform(Vector3(4, 0, 0)), Vector3(1, 0, 0)));
	EXPECT_FALSE(vec3_near(scaled.inverse().xform(Vector3(4, 0, 0)), Vector3(1, 0, 0)));
}

TEST(Transform, AffineInverseOfZeroBasisReports) {
	const Transform t(Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0), Vector3(1, 2, 3));
	// Declared before the call so that the report raised inside it is captured. The zero basis
	// comes back unchanged, and it flattens the inverse's origin to zero.
	ErrorCapture errors;
	const Transform inv = t.affine_inverse();
	EXPECT_EQ(inv.basis, t.basis);
	EXPECT_EQ(inv.origin, Vector3(0, 0, 0));
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' det == 0 ' is true.");
	EXPECT_EQ(errors.get()[0].function, "invert");
}

TEST(Transform, CompositionRotationAndScale) {
	const Transform a(Matrix3(Vector3(0.2, 0.5, -0.3)), Vector3(1, 2, 3));
	const Transform b(Matrix3(Vector3(0, 1, 0), 1.1).scaled(Vector3(2, 1, 0.5)), Vector3(-4, 0, 1));
	const Vector3 p(1, -1, 2);
	// In a product the right-hand transform reaches the point first. The uneven scale in b makes a
	// swapped order show up.
	EXPECT_TRUE(vec3_near((a * b).xform(p), a.xform(b.xform(p))));
	Transform c = a;
	c *= b;
	EXPECT_EQ(c, a * b);

	// rotate() acts in local space and keeps the origin.
	const Transform r = a.rotated(Vector3(1, 0, 0), 0.4);
	EXPECT_EQ(r.origin, a.origin);
	EXPECT_TRUE(vec3_near(r.xform(p), a.xform(Matrix3(Vector3(1, 0, 0), 0.4).xform(p))));
	Transform rb = a;
	rb.rotate_basis(Vector3(1, 0, 0), 0.4);
	EXPECT_EQ(rb.basis, a.basis.rotated(Vector3(1, 0, 0), 0.4));
	EXPECT_EQ(rb.origin, a.origin);

	// scaled() multiplies the origin along with the basis, whereas scale_basis() below leaves the
	// origin at (1, 1, 1).
	const Transform s = Transform(Matrix3(), Vector3(1, 1, 1)).scaled(Vector3(2, 3, 4));
	EXPECT_EQ(s.origin, Vector3(2, 3, 4));
	EXPECT_EQ(s.basis, Matrix3(2, 0, 0, 0, 3, 0, 0, 0, 4));
	Transform sb(Matrix3(), Vector3(1, 1, 1));
	sb.scale_basis(Vector3(2, 3, 4));
	EXPECT_EQ(sb.origin, Vector3(1, 1, 1));

	const Transform o = Transform(Matrix3(2, 0, 0, 0, 3, 0, 0, 0, 4), Vector3(5, 6, 7)).orthonormalized();
	EXPECT_EQ(o, Transform(Matrix3(), Vector3(5, 6, 7)));
}

TEST(Transform, LookAt) {
	EXPECT_TRUE(basis_near(Transform().looking_at(Vector3(0, 0, -10), Vector3(0, 1, 0)).basis, Matrix3()));
	// The view direction is the negative z axis, so looking along +x puts the z axis at (-1, 0,
	// 0). With y up, the x axis is y cross z = (0, 0, 1).
	const Transform side = Transform().looking_at(Vector3(10, 0, 0), Vector3(0, 1, 0));
	EXPECT_TRUE(vec3_near(side.basis.get_axis(0), Vector3(0, 0, 1)));
	EXPECT_TRUE(vec3_near(side.basis.get_axis(1), Vector3(0, 1, 0)));
	EXPECT_TRUE(vec3_near(side.basis.get_axis(2), Vector3(-1, 0, 0)));
	EXPECT_EQ(side.origin, Vector3(0, 0, 0));

	// y is the part of up perpendicular to the view direction.
	Transform tilted;
	// The view runs along -z, so the z part of up (0, 1, 1) drops out and leaves (0, 1, 0), which
	// gives the identity basis.
	tilted.set_look_at(Vector3(1, 1, 1), Vector3(1, 1, -5), Vector3(0, 1, 1));
	EXPECT_EQ(tilted.origin, Vector3(1, 1, 1));
	EXPECT_TRUE(basis_near(tilted.basis, Matrix3()));

	// With eye and target at the same point there is no view direction, and the axes must collapse
	// to exact zeros, not NaN.
	Transform same;
	same.set_look_at(Vector3(2, 2, 2), Vector3(2, 2, 2), Vector3(0, 1, 0));
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(same.basis.get_axis(i), Vector3(0, 0, 0)) << i;
	}
}

TEST(Transform, InterpolateWith) {
	const Transform scaled(Matrix3(Vector3(0.3, 0.1, -0.2)).scaled(Vector3(2, 3, 4)), Vector3(1, 2, 3));
	const Transform at0 = scaled.interpolate_with(Transform(), 0);
	EXPECT_TRUE(basis_near(at0.basis, scaled.basis, 1e-4));
	EXPECT_TRUE(vec3_near(at0.origin, scaled.origin));

	const Transform to(quarter_z, Vector3(2, 0, 0));
	// The turn itself is halved, to 45 degrees. Averaging the matrix entries would give 0.5 where
	// the expected basis has about 0.707, and so would shrink the axes.
	const Transform half = Transform().interpolate_with(to, 0.5);
	EXPECT_TRUE(vec3_near(half.origin, Vector3(1, 0, 0)));
	EXPECT_TRUE(basis_near(half.basis, Matrix3(Vector3(0, 0, 1), Math_PI / 4)));

	// Scale blends linearly per axis: (1 + 3) / 2 = 2, (1 + 5) / 2 = 3, and 1 stays 1.
	const Transform grow = Transform().interpolate_with(Transform(Matrix3().scaled(Vector3(3, 5, 1))), 0.5);
	EXPECT_TRUE(vec3_near(grow.basis.get_scale(), Vector3(2, 3, 1)));
}

TEST(Transform, Planes) {
	const Plane y2(Vector3(0, 1, 0), 2);
	const Transform up(Matrix3(), Vector3(0, 3, 0));
	const Plane moved = up.xform(y2);
	EXPECT_TRUE(vec3_near(moved.normal, Vector3(0, 1, 0)));
	// The plane's point (0, 2, 0) moves up by 3, so d becomes 2 + 3 = 5. xform_inv must take the 3
	// off again.
	EXPECT_NEAR(moved.d, 5, 1e-5);
	const Plane back = up.xform_inv(moved);
	EXPECT_TRUE(vec3_near(back.normal, Vector3(0, 1, 0)));
	EXPECT_NEAR(back.d, 2, 1e-5);

	// Rotated: y maps to x.
	const Plane turned = Transform(quarter_z).xform(y2);
	EXPECT_TRUE(vec3_near(turned.normal, Vector3(1, 0, 0)));
	EXPECT_NEAR(turned.d, 2, 1e-5);

	// A zero normal stays zero with d 0.
	const Plane none = Transform(quarter_z, Vector3(1, 1, 1)).xform(Plane(Vector3(0, 0, 0), 3));
	EXPECT_EQ(none.normal, Vector3(0, 0, 0));
	EXPECT_EQ(none.d, 0);
}

TEST(Transform, Boxes) {
	const AABB unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
	const Transform turn(Matrix3(Vector3(0, 0, 1), Math_PI / 4));
	const AABB r = turn.xform(unit);
	// At 45 degrees the unit square's corners span 0 to √2 in x and -√2/2 to √2/2 in y, as x turns
	// towards -y.
	EXPECT_TRUE(vec3_near(r.size, Vector3(Math::sqrt(2.0), Math::sqrt(2.0), 1)));
	EXPECT_TRUE(vec3_near(r.pos, Vector3(0, -Math::sqrt(2.0) / 2, 0)));

	const Transform t(quarter_z.scaled(Vector3(2, 1, 1)), Vector3(1, 2, 3));
	const AABB box(Vector3(-1, 0, 2), Vector3(2, 3, 1));
	const AABB mapped = t.xform(box);
	for (int i = 0; i < 8; i++) {
		const Vector3 corner = t.xform(box.get_endpoint(i));
		// The box is grown a little because a corner lies on its boundary, where rounding could
		// put it just outside.
		EXPECT_TRUE(mapped.grow(1e-5).has_point(corner)) << i;
	}
	// Containment alone would accept a box that is too large, so the size is pinned too. The scale
	// acts before the turn: (2, 3, 1) becomes (4, 3, 1), and the quarter turn swaps x and y.
	EXPECT_TRUE(vec3_near(mapped.size, Vector3(3, 4, 1)));

	// xform_inv of a rigid transform undoes xform for axis-aligned turns.
	const Transform rigid(quarter_z, Vector3(1, 2, 3));
	// This needs quarter turns because each call boxes its result anew: a unit square turned by 45
	// degrees and back would come out with sides of 2, not 1.
	const AABB round_trip = rigid.xform_inv(rigid.xform(box));
	EXPECT_TRUE(vec3_near(round_trip.pos, box.pos));
	EXPECT_TRUE(vec3_near(round_trip.size, box.size));
}

// The box of a placed box as expand_to() grows it corner by corner: its far
// side is taken again as pos + size at each corner, so the size rounds at
// every step. (The least and greatest of the eight corners is not always the
// same float.)
AABB box_grown_by_corners(const Transform &p_t, const AABB &p_box) {
	const Vector3 x = p_t.basis.get_axis(0) * p_box.size.x;
	const Vector3 y = p_t.basis.get_axis(1) * p_box.size.y;
	const Vector3 z = p_t.basis.get_axis(2) * p_box.size.z;
	const Vector3 pos = p_t.xform(p_box.pos);
	AABB r;
	r.pos = pos;
	// The list's order and the grouping of its sums are part of the reference, since another order
	// can round to different floats. The eighth corner, pos, is the starting point.
	for (const Vector3 &corner : { pos + x, pos + y, pos + z, pos + x + y, pos + x + z, pos + y + z, pos + x + y + z })
		r.expand_to(corner);
	return r;
}

// Bit for bit, any NaN matching any NaN.
::testing::AssertionResult same_floats(const AABB &p_a, const AABB &p_b) {
	const float a[6] = { p_a.pos.x, p_a.pos.y, p_a.pos.z, p_a.size.x, p_a.size.y, p_a.size.z };
	const float b[6] = { p_b.pos.x, p_b.pos.y, p_b.pos.z, p_b.size.x, p_b.size.y, p_b.size.z };
	for (int i = 0; i < 6; i++) {
		// NaNs can carry different bits, so a pair of them is accepted before the byte comparison.
		// memcmp then tells -0.0 from 0.0, which == would call equal.
		if (std::isnan(a[i]) && std::isnan(b[i]))
			continue;
		if (memcmp(&a[i], &b[i], sizeof(float)) != 0)
			return ::testing::AssertionFailure() << "component " << i << ": " << a[i] << " vs " << b[i];
	}
	return ::testing::AssertionSuccess();
}

TEST(Transform, BoxesAreTheFloatsOfExpandingCornerByCorner) {
	const float nz = -0.0f, inf = INFINITY, nan = NAN;
	const AABB unit(Vector3(-0.5f, -0.5f, -0.5f), Vector3(1, 1, 1));
	struct Case {
		Transform t;
		AABB box;
	};
	const Case cases[] = {
		// The greatest corner's z is one unit in the last place below the
		// far side the expansions round to.
		{ Transform(Matrix3(0x1.8a9078p-1f, 0x1.af6a24p-1f, 0x1.7449ep-1f, 0x1.3cec8p-1f, 0x1.a852ccp-1f, -0x1.e2c01p-4f, -0x1.fd202ap-1f, -0x1.759e2p-4f, 0x1.1c0b2p-4f),
		            Vector3(-0x1.05e44ap+6f, -0x1.a6d382p+4f, -0x1.2f714p-2f)),
		    unit },
		// Zeros of either sign in the basis, the origin and the box.
		{ Transform(Matrix3(1, nz, 0, nz, -1, 0, 0, 0, nz), Vector3(nz, nz, 0)), AABB(Vector3(nz, 0, nz), Vector3(0, nz, 1)) },
		{ Transform(Matrix3(nz, nz, nz, nz, nz, nz, nz, nz, nz), Vector3(nz, nz, nz)), unit },
		// Far from the origin, where a small side rounds away.
		{ Transform(Matrix3(), Vector3(1e7f, -1e7f, 3)), AABB(Vector3(0.1f, 0.2f, 0.3f), Vector3(1e-3f, 5, 7)) },
		// NaN and infinity in a turn, a box and an origin.
		{ Transform(Matrix3(1, nan, 0, 0, 1, 0, 0, 0, 1), Vector3(1, 2, 3)), unit },
		{ Transform(Matrix3(inf, 0, 0, 0, 1, 0, 0, 0, -inf), Vector3()), unit },
		{ Transform(Matrix3(), Vector3(inf, nan, -inf)), unit },
		{ Transform(quarter_z), AABB(Vector3(nan, 0, 0), Vector3(1, inf, 1)) },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
		EXPECT_TRUE(same_floats(cases[i].t.xform(cases[i].box), box_grown_by_corners(cases[i].t, cases[i].box))) << i;

	// Placements of every kind: turned, scaled, sheared, mirrored, near and
	// far, boxes flat and not.
	uint32_t seed = 12345;
	const auto next = [&seed]() {
		// Unsigned arithmetic wraps, and the fixed seed repeats the same sequence of numbers.
		// Dropping 8 bits leaves 24, which a float holds exactly, so the largest result is 1 -
		// 2^-23 and not 1.
		seed = seed * 1664525u + 1013904223u;
		return float(seed >> 8) / float(1 << 23) - 1.0f; // [-1, 1)
	};
	for (int i = 0; i < 20000; i++) {
		// The cycles of 4, 3 and 5 used in this loop share no factor, so every mix of distance,
		// kind of basis and flat or full box comes up within 60 rounds.
		const float reach = (i % 4 == 0) ? 1 : (i % 4 == 1) ? 100 : (i % 4 == 2) ? 1e4f : 1e6f;
		Matrix3 m(next(), next(), next(), next(), next(), next(), next(), next(), next());
		if (i % 3 == 0)
			m = Matrix3(Vector3(next(), next(), next()), next() * 3).scaled(Vector3(1, 1, 1) + Vector3(next(), next(), next()));
		const Transform t(m, Vector3(next(), next(), next()) * reach);
		// Sizes are not negative: x lies in [0, 2), z in [0, 8), and y is exactly 0 in every fifth
		// round to make a flat box.
		const Vector3 size(next() + 1, (i % 5 == 0) ? 0 : next() + 1, next() * 4 + 4);
		const AABB box(Vector3(next(), next(), next()) * reach * 0.01f, size);
		// ASSERT stops at the first mismatch, so one fault does not print thousands of failures,
		// and i identifies the round.
		ASSERT_TRUE(same_floats(t.xform(box), box_grown_by_corners(t, box))) << i;
	}
}

TEST(Transform, TextForm) {
	EXPECT_EQ(u8(Transform()), "1, 0, 0, 0, 1, 0, 0, 0, 1 - 0, 0, 0");
	// The nine basis entries come first, then " - " and the origin. Whole values print without a
	// decimal point, while 1.5 keeps its fraction.
	EXPECT_EQ(u8(Transform(Matrix3(), Vector3(1.5, -2, 0))), "1, 0, 0, 0, 1, 0, 0, 0, 1 - 1.5, -2, 0");
}

} // namespace
