/*
 * Checks the 2D math types against values worked out by hand: Vector2, Point2i, Rect2 and
 * Matrix32. The tests share no state; they build their inputs from literals, mostly run them as
 * tables, and compare exactly where the arithmetic allows and with vec2_near or EXPECT_NEAR where
 * rounding enters. One angle convention, atan2 of x then y, runs through the vector, rectangle and
 * matrix tests, so a change of its sign breaks many of them together. The u8 calls turn values
 * into text, both to test that text and to label failing rows. The singular matrix test also
 * captures the engine's error reports.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "core/math/math_2d.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/core_test_support.h"

namespace {

// The zero vector has no direction, so normalized() must give zero back rather than divide by a
// zero length. The remaining lines use the 3-4-5 triangle, whose lengths and squares are exact.
TEST(Vector2, NormalizeAndLength) {
	EXPECT_EQ(Vector2(0, 0).normalized(), Vector2(0, 0));
	EXPECT_TRUE(vec2_near(Vector2(3, 4).normalized(), Vector2(0.6, 0.8)));
	EXPECT_EQ(Vector2(3, 4).length(), 5);
	EXPECT_EQ(Vector2(3, 4).length_squared(), 25);
	EXPECT_EQ(Vector2(1, 1).distance_to(Vector2(4, 5)), 5);
	EXPECT_EQ(Vector2(1, 1).distance_squared_to(Vector2(4, 5)), 25);
}

// Squaring components this small as floats falls below the normal range, where few significant
// bits remain. For 5e-22 the square is about 2.7e-43, only some 190 times the least float, so a
// length taken directly from such squares would be visibly wrong.
TEST(Vector2, ShortVectorsNormalizeToUnitLength) {
	const Vector2 cases[] = {
		Vector2(5.16524e-22f, 5.16524e-22f),
		Vector2(1e-20f, -3e-20f),
		Vector2(0, -4e-22f),
		Vector2(3e-23f, 3e-23f), // its squares round to the least float
		Vector2(8e-20f, 6e-20f), // just under the normal squares
	};
	for (const Vector2 &v : cases) {
		SCOPED_TRACE(testing::Message() << v.x << " " << v.y);
		const Vector2 n = v.normalized();
		// The reference length is computed in double, where these squares are still normal numbers
		// and keep their precision.
		const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y);
		EXPECT_NEAR(double(n.x) * n.x + double(n.y) * n.y, 1, 1e-6);
		// The same direction: the vector along the unit one.
		EXPECT_NEAR(double(n.x) * v.x + double(n.y) * v.y, length, 1e-6 * length);
	}
}

// The angle is measured from +y towards +x: (0, 1) is at 0 and (1, 0) at pi/2. This is atan2(x,
// y), not the usual atan2(y, x).
TEST(Vector2, AngleConventionIsAtan2OfXThenY) {
	const struct {
		Vector2 v;
		double angle;
	} cases[] = {
		{ Vector2(0, 1), 0 },
		{ Vector2(1, 0), Math_PI / 2 },
		{ Vector2(0, -1), Math_PI },
		{ Vector2(-1, 0), -Math_PI / 2 },
	};
	for (const auto &c : cases) {
		EXPECT_NEAR(c.v.atan2(), c.angle, 1e-6) << u8(c.v);
	}
	// Rotation adds to that angle. (1, 0) sits at pi/2, so another pi/2 brings it to pi, which is
	// (0, -1).
	EXPECT_TRUE(vec2_near(Vector2(1, 0).rotated(Math_PI / 2), Vector2(0, -1)));
	EXPECT_TRUE(vec2_near(Vector2(0, 2).rotated(Math_PI / 2), Vector2(2, 0)));
	// angle_to is the target's angle minus this vector's own: 0 - pi/2 here, and the reverse on
	// the next line.
	EXPECT_NEAR(Vector2(1, 0).angle_to(Vector2(0, 1)), -Math_PI / 2, 1e-6);
	EXPECT_NEAR(Vector2(0, 1).angle_to(Vector2(1, 0)), Math_PI / 2, 1e-6);
	// angle_to_point is the angle of v - b.
	EXPECT_NEAR(Vector2(1, 1).angle_to_point(Vector2(0, 1)), Math_PI / 2, 1e-6);
}

// The receiver is the axis or plane normal and the argument is the vector worked on; swapping them
// changes the results. With normal (0, 1) and v = (3, 5) the dot product is 5, so slide removes 5
// along y, reflect removes 10, and plane_project with distance 2 removes 5 - 2 = 3.
TEST(Vector2, ProjectionsTakeThisAsTheAxis) {
	EXPECT_TRUE(vec2_near(Vector2(0, 1).slide(Vector2(3, 5)), Vector2(3, 0)));
	EXPECT_TRUE(vec2_near(Vector2(0, 1).reflect(Vector2(3, 5)), Vector2(3, -5)));
	// project does not need a unit axis: (2, 0) scaled by 6 / 4, the dot product over the squared
	// length, gives (3, 0).
	EXPECT_TRUE(vec2_near(Vector2(2, 0).project(Vector2(3, 5)), Vector2(3, 0)));
	EXPECT_TRUE(vec2_near(Vector2(0, 1).plane_project(2, Vector2(3, 5)), Vector2(3, 2)));
}

TEST(Vector2, SmallOperations) {
	EXPECT_EQ(Vector2(1.4, -1.6).snapped(Vector2(0, 1)), Vector2(1.4, -2)) << "a zero step leaves that component";
	// Snapping goes to the nearest multiple, not down: 1.2 is closest to 1.0 and 3.7 to 3.5.
	EXPECT_EQ(Vector2(1.2, 3.7).snapped(Vector2(0.5, 0.5)), Vector2(1.0, 3.5));
	EXPECT_EQ(Vector2(1, 2).cross(Vector2(3, 4)), -2);
	// The cross product with a scalar s gives (s * y, -s * x), so tangent() below equals the cross
	// product with 1.
	EXPECT_EQ(Vector2(1, 2).cross(real_t(3)), Vector2(6, -3));
	EXPECT_EQ(Vector2(1, 2).tangent(), Vector2(2, -1));
	EXPECT_EQ(Vector2(4, 2).get_aspect(), 2);
	EXPECT_EQ(Vector2(1.5, -1.5).floor(), Vector2(1, -2));
	EXPECT_EQ(Vector2(0, 0).linear_interpolate(Vector2(4, 8), 0.25), Vector2(1, 2));
	// A vector longer than the limit is scaled down along its direction: length 5 to 2.5 halves
	// both components. Shorter vectors, the zero vector included, come back unchanged.
	EXPECT_TRUE(vec2_near(Vector2(3, 4).clamped(2.5), Vector2(1.5, 2)));
	EXPECT_EQ(Vector2(3, 4).clamped(10), Vector2(3, 4));
	EXPECT_EQ(Vector2(0, 0).clamped(1), Vector2(0, 0));

	// width and height are other names for x and y.
	Size2 s(3, 4);
	EXPECT_EQ(s.width, 3);
	EXPECT_EQ(s.height, 4);
}

TEST(Vector2, CubicInterpolateHitsBothEnds) {
	Vector2 a(1, 2), b(4, -1), pre(-3, 0), post(9, 9);
	// At the two ends the outer points must have no influence, which is why pre and post are
	// placed off any line through a and b.
	EXPECT_TRUE(vec2_near(a.cubic_interpolate(b, pre, post, 0), a));
	EXPECT_TRUE(vec2_near(a.cubic_interpolate(b, pre, post, 1), b));
	// Evenly spaced collinear points give the linear midpoint.
	EXPECT_TRUE(vec2_near(Vector2(1, 0).cubic_interpolate(Vector2(2, 0), Vector2(0, 0), Vector2(3, 0), 0.5), Vector2(1.5, 0)));
}

// x decides first and y breaks ties. Equal values compare false both ways, which a strict order
// needs if it is to serve as a key order in sorted containers.
TEST(Vector2, OrderIsLexicographic) {
	EXPECT_TRUE(Vector2(1, 5) < Vector2(2, 0));
	EXPECT_TRUE(Vector2(1, 1) < Vector2(1, 2));
	EXPECT_FALSE(Vector2(1, 2) < Vector2(1, 2));
	EXPECT_FALSE(Vector2(2, 0) < Vector2(1, 5));
	EXPECT_TRUE(Point2i(1, 5) < Point2i(2, 0));
	EXPECT_TRUE(Point2i(1, 1) < Point2i(1, 2));
	EXPECT_FALSE(Point2i(1, 2) < Point2i(1, 2));
}

TEST(Vector2, TextForm) {
	const struct {
		Vector2 v;
		const char *text;
	} cases[] = {
		{ Vector2(1.5, -2), "1.5,-2" },
		{ Vector2(0, 0), "0,0" },
		{ Vector2(0.25, 100), "0.25,100" },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(u8(c.v), c.text);
	}
}

// Integer division truncates towards zero and does not floor: -7 / 2 is -3.
TEST(Point2i, IntegerArithmetic) {
	EXPECT_EQ(Point2i(7, -7) / 2, Point2i(3, -3));
	EXPECT_EQ(Point2i(-7, 9) / Point2i(2, 4), Point2i(-3, 2));
	EXPECT_EQ(Point2i(2, 3) * Point2i(4, 5), Point2i(8, 15));
	EXPECT_EQ(Point2i(2, 3) * 3, Point2i(6, 9));
	EXPECT_EQ(-Point2i(2, -3), Point2i(-2, 3));
	Point2i p(10, 20);
	// The steps run (11, 22), (8, 19), (16, 38), and the last division turns 38 / 4 = 9.5 into 9.
	p += Point2i(1, 2);
	p -= Point2i(3, 3);
	p *= 2;
	p /= 4;
	EXPECT_EQ(p, Point2i(4, 9));
}

// Points on the near edges are inside and those on the far edges are outside, so rectangles laid
// side by side never both contain a shared border point. encloses is strict at the far corner,
// hence a rectangle does not enclose itself.
TEST(Rect2, BoundaryRules) {
	const Rect2 r(0, 0, 10, 10);
	const struct {
		Vector2 p;
		bool inside;
	} points[] = {
		{ Vector2(0, 0), true },
		{ Vector2(9.99, 9.99), true },
		{ Vector2(10, 5), false },
		{ Vector2(5, 10), false },
		{ Vector2(-0.01, 5), false },
	};
	for (const auto &c : points) {
		EXPECT_EQ(r.has_point(c.p), c.inside) << u8(c.p);
	}

	const struct {
		Rect2 other;
		bool intersects;
		bool encloses;
	} rects[] = {
		{ Rect2(10, 0, 5, 5), false, false }, // touching edge
		{ Rect2(9, 9, 5, 5), true, false },
		{ Rect2(0, 0, 10, 10), true, false }, // itself
		{ Rect2(0, 0, 5, 5), true, true },    // shares the near corner
		{ Rect2(5, 5, 5, 5), true, false },   // shares the far corner
		{ Rect2(-5, -5, 2, 2), false, false },
	};
	for (const auto &c : rects) {
		EXPECT_EQ(r.intersects(c.other), c.intersects) << u8(c.other);
		EXPECT_EQ(r.encloses(c.other), c.encloses) << u8(c.other);
	}
	// One side that is zero or negative is enough to have no area.
	EXPECT_TRUE(Rect2(0, 0, 0, 5).has_no_area());
	EXPECT_TRUE(Rect2(0, 0, 5, -1).has_no_area());
	EXPECT_FALSE(Rect2(0, 0, 5, 1).has_no_area());
	EXPECT_EQ(Rect2(0, 0, 5, 3).get_area(), 15);
}

TEST(Rect2, ClipMergeGrowExpand) {
	const Rect2 r(0, 0, 10, 10);
	// Rectangles that only touch have no overlap, and the result is the zero rectangle at the
	// origin rather than an empty one at the contact edge.
	EXPECT_EQ(r.clip(Rect2(10, 0, 5, 5)), Rect2(0, 0, 0, 0));
	EXPECT_EQ(r.clip(Rect2(5, -5, 10, 10)), Rect2(5, 0, 5, 5));
	EXPECT_EQ(r.merge(Rect2(20, 20, 1, 1)), Rect2(0, 0, 21, 21));
	// The union runs from x = -2 to 10 and y = 0 to 10, so its size is 12 by 10.
	EXPECT_EQ(r.merge(Rect2(-2, 3, 1, 1)), Rect2(-2, 0, 12, 10));
	EXPECT_EQ(Rect2(1, 1, 2, 2).grow(1), Rect2(0, 0, 4, 4));
	// A negative amount shrinks from both sides: the position moves by 0.5 and the size drops by
	// 1.
	EXPECT_EQ(Rect2(1, 1, 2, 2).grow(-0.5), Rect2(1.5, 1.5, 1, 1));
	// Even an empty rectangle contributes its position, so the result still reaches the origin.
	EXPECT_EQ(Rect2(0, 0, 0, 0).expand(Vector2(-2, 3)), Rect2(-2, 0, 2, 3));
	Rect2 e(1, 1, 1, 1);
	e.expand_to(Vector2(1.5, 1.5));
	EXPECT_EQ(e, Rect2(1, 1, 1, 1));
}

// On a hit the outputs are the entry point and the outward normal of the edge crossed. A start
// inside crosses no edge on the way in, so the position is the start itself and the normal is
// zero.
TEST(Rect2, IntersectsSegment) {
	const Rect2 r(0, 0, 10, 10);
	const struct {
		Vector2 from, to;
		bool hit;
		Vector2 pos, normal;
	} cases[] = {
		{ Vector2(-5, 5), Vector2(5, 5), true, Vector2(0, 5), Vector2(-1, 0) },
		{ Vector2(15, 5), Vector2(5, 5), true, Vector2(10, 5), Vector2(1, 0) },
		{ Vector2(5, -10), Vector2(5, 20), true, Vector2(5, 0), Vector2(0, -1) },
		{ Vector2(5, 5), Vector2(20, 5), true, Vector2(5, 5), Vector2(0, 0) }, // starts inside
		{ Vector2(-5, 20), Vector2(5, 20), false, Vector2(), Vector2() },
		{ Vector2(-5, 5), Vector2(-1, 5), false, Vector2(), Vector2() },           // ends before
		{ Vector2(-5, 12), Vector2(12, -5), true, Vector2(0, 7), Vector2(-1, 0) }, // diagonal, enters the left edge
	};
	for (const auto &c : cases) {
		// The filler of 99 makes a hit that leaves an output unwritten fail the comparison.
		Vector2 pos(99, 99), normal(99, 99);
		EXPECT_EQ(r.intersects_segment(c.from, c.to, &pos, &normal), c.hit) << u8(c.from) << " " << u8(c.to);
		if (c.hit) {
			EXPECT_TRUE(vec2_near(pos, c.pos)) << u8(c.from) << " " << u8(c.to);
			EXPECT_TRUE(vec2_near(normal, c.normal)) << u8(c.from) << " " << u8(c.to);
		}
	}
	// Either output may be null.
	EXPECT_TRUE(r.intersects_segment(Vector2(-5, 5), Vector2(5, 5)));
}

TEST(Rect2, IntersectsTransformed) {
	const Rect2 r(0, 0, 10, 10);
	// A square of half-diagonal 2, turned 45 degrees: a diamond.
	const real_t h = Math::sqrt(2.0);
	// The half side is sqrt(2), about 1.41. Centred on (11.5, 11.5) the diamond spans 9.5 to 13.5
	// in x and y, which overlaps r on both axes; only along the diagonal does a gap show, as the
	// centre lies 1.5 * sqrt(2), about 2.12, from the corner. At 10.5 that distance is about 0.71,
	// so they overlap.
	const Rect2 square(-h, -h, 2 * h, 2 * h);
	const struct {
		const char *name;
		Matrix32 xform;
		Rect2 other;
		bool hit;
	} cases[] = {
		{ "identity, same rect", Matrix32(), r, true },
		{ "touching far edge separates", Matrix32(), Rect2(10, 0, 5, 5), false },
		{ "touching near edge separates", Matrix32(), Rect2(-5, 0, 5, 5), false },
		{ "translated inside", Matrix32(0, Vector2(3, 3)), Rect2(0, 0, 1, 1), true },
		{ "diamond off the corner, separated only on the diagonal", Matrix32(Math_PI / 4, Vector2(11.5, 11.5)), square, false },
		{ "diamond overlapping the corner", Matrix32(Math_PI / 4, Vector2(10.5, 10.5)), square, true },
		{ "far away", Matrix32(Math_PI / 4, Vector2(30, 30)), square, false },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(r.intersects_transformed(c.xform, c.other), c.hit) << c.name;
	}
}

TEST(Rect2, TextForm) {
	EXPECT_EQ(u8(Rect2(0, 0, 10, 10)), "0,0,10,10");
	EXPECT_EQ(u8(Rect2(0, 0, 64, 32)), "0,0,64,32");
	EXPECT_EQ(u8(Rect2(-1.5, 2, 0.25, 3)), "-1.5,2,0.25,3");
}

TEST(Matrix32, RotationFollowsTheAngleConvention) {
	Matrix32 m(Math_PI / 2, Vector2());
	// Must agree with Vector2::rotated for the same angle and vector.
	EXPECT_TRUE(vec2_near(m.xform(Vector2(1, 0)), Vector2(0, -1)));
	EXPECT_NEAR(m.get_rotation(), Math_PI / 2, 1e-6);
	EXPECT_EQ(Matrix32().get_rotation(), 0);
	EXPECT_EQ(Matrix32().get_scale(), Size2(1, 1));

	Matrix32 scaled = Matrix32(0, Vector2(1, 2)).basis_scaled(Vector2(2, 3));
	EXPECT_NEAR(scaled.get_scale().x, 2, 1e-6);
	EXPECT_NEAR(scaled.get_scale().y, 3, 1e-6);
	scaled.set_rotation(0.25);
	EXPECT_NEAR(scaled.get_scale().x, 1, 1e-6) << "set_rotation drops the scale";
	// set_rotation rewrites the basis only; the origin stays.
	EXPECT_EQ(scaled.get_origin(), Vector2(1, 2));
}

TEST(Matrix32, Inverses) {
	const Matrix32 m(Vector2(2, 0), Vector2(0, 4), Vector2(6, 8));
	Matrix32 affine = m.affine_inverse();
	EXPECT_EQ(affine, Matrix32(Vector2(0.5, 0), Vector2(0, 0.25), Vector2(-3, -2)));
	// inverse() transposes the basis instead of inverting it, then sends the negated origin
	// through it: (2 * -6, 4 * -8) = (-12, -32). It therefore undoes xform only for an orthonormal
	// basis, while affine_inverse divides by the determinant and handles scale too.
	EXPECT_EQ(m.inverse(), Matrix32(Vector2(2, 0), Vector2(0, 4), Vector2(-12, -32)));

	// A rigid transform: both inverses agree and undo xform.
	const Matrix32 rigid(0.7, Vector2(3, -2));
	const Vector2 p(1.5, 4);
	EXPECT_TRUE(vec2_near(rigid.inverse().xform(rigid.xform(p)), p));
	EXPECT_TRUE(vec2_near(rigid.affine_inverse().xform(rigid.xform(p)), p));
	EXPECT_TRUE(vec2_near(rigid.xform_inv(rigid.xform(p)), p));

	// Skewed basis: only the affine inverse undoes it.
	const Matrix32 skew(Vector2(1, 0.5), Vector2(2, 3), Vector2(1, 1));
	EXPECT_TRUE(vec2_near(skew.affine_inverse().xform(skew.xform(p)), p));
	EXPECT_NEAR(skew.basis_determinant(), 2, 1e-6);
}

// With a zero determinant the matrix keeps its value and an error is reported. Two reports are
// expected, one from affine_invert and one from affine_inverse.
TEST(Matrix32, AffineInvertOfSingularBasisReports) {
	const Matrix32 zero(Vector2(0, 0), Vector2(0, 0), Vector2(3, 4));
	Matrix32 m = zero;
	ErrorCapture errors;
	m.affine_invert();
	EXPECT_EQ(m, zero);
	EXPECT_EQ(zero.affine_inverse(), zero);
	// ASSERT rather than EXPECT, since get()[0] below must not be read from an empty list.
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' det==0 ' is true.");
	EXPECT_EQ(errors.get()[0].function, "affine_invert");
	EXPECT_EQ(errors.get()[0].file, "core/math/math_2d.cpp");
}

TEST(Matrix32, OffsetsAndScalesFollowTheirAxes) {
	// The offset is in local space: the basis turns (1, 0) into (0, -1) before it is added to (5,
	// 5).
	EXPECT_TRUE(vec2_near(Matrix32(Math_PI / 2, Vector2(5, 5)).translated(Vector2(1, 0)).get_origin(), Vector2(5, 4)));
	Matrix32 t(0, Vector2(1, 1));
	t.translate(2, 3);
	EXPECT_EQ(t.get_origin(), Vector2(3, 4));

	const Matrix32 m(0, Vector2(1, 1));
	// scaled() multiplies the origin as well as the basis, while basis_scaled() leaves the origin
	// where it is.
	EXPECT_EQ(m.scaled(Vector2(2, 3)), Matrix32(Vector2(2, 0), Vector2(0, 3), Vector2(2, 3)));
	EXPECT_EQ(m.basis_scaled(Vector2(2, 3)), Matrix32(Vector2(2, 0), Vector2(0, 3), Vector2(1, 1)));
	EXPECT_EQ(Matrix32(0.3, Vector2(4, 5)).untranslated().get_origin(), Vector2(0, 0));
}

TEST(Matrix32, CompositionAppliesRightOperandFirst) {
	const Matrix32 a(0.5, Vector2(5, 0));
	const Matrix32 b(-1.2, Vector2(1, 2));
	const Vector2 p(3, -1);
	EXPECT_TRUE(vec2_near((a * b).xform(p), a.xform(b.xform(p))));
	Matrix32 c = a;
	// The in-place product must match the plain one, which would fail if a column were overwritten
	// while still needed.
	c *= b;
	EXPECT_EQ(c, a * b);
	// rotate() composes a rotation on the right: it acts in local space.
	EXPECT_TRUE(vec2_near(a.rotated(0.3).xform(p), (a * Matrix32(0.3, Vector2())).xform(p)));
	EXPECT_EQ(a.rotated(0.3).get_origin(), a.get_origin());
}

TEST(Matrix32, BoundingRectangles) {
	const Matrix32 rot(Math_PI / 2, Vector2());
	// This rotation maps (x, y) to (y, -x), so the corners span x from 0 to 20 and y from -10 to
	// 0. The way back gives the original rectangle only because a quarter turn keeps edges
	// parallel to the axes; at other angles the bounding box would grow.
	Rect2 r = rot.xform(Rect2(0, 0, 10, 20));
	EXPECT_TRUE(vec2_near(r.pos, Vector2(0, -10)));
	EXPECT_TRUE(vec2_near(r.size, Vector2(20, 10)));
	Rect2 back = rot.xform_inv(r);
	EXPECT_TRUE(vec2_near(back.pos, Vector2(0, 0)));
	EXPECT_TRUE(vec2_near(back.size, Vector2(10, 20)));
}

TEST(Matrix32, Orthonormalize) {
	Matrix32 m(Vector2(2, 0), Vector2(1, 3), Vector2(7, 7));
	// The first axis keeps its direction. The second loses its part along the first, (1, 3) to (0,
	// 3), and is then scaled to unit length; the origin is not touched.
	m.orthonormalize();
	EXPECT_TRUE(vec2_near(m.cols[0], Vector2(1, 0)));
	EXPECT_TRUE(vec2_near(m.cols[1], Vector2(0, 1)));
	EXPECT_EQ(m.cols[2], Vector2(7, 7));
	Matrix32 z = Matrix32(Vector2(0, 0), Vector2(0, 2), Vector2()).orthonormalized();
	EXPECT_EQ(z.cols[0], Vector2(0, 0)) << "a zero axis stays zero";
	EXPECT_EQ(z.cols[1], Vector2(0, 1));
}

TEST(Matrix32, InterpolateWith) {
	const Matrix32 a(0.4, Vector2(1, 2));
	for (real_t c : { 0.0f, 0.3f, 1.0f }) {
		// Equal ends have a zero angle between them, where a blend that divides by that angle or
		// its sine would give NaN.
		Matrix32 r = a.interpolate_with(a, c);
		for (int i = 0; i < 3; i++) {
			EXPECT_TRUE(vec2_near(r.cols[i], a.cols[i])) << c;
		}
	}
	const Matrix32 from(0, Vector2(0, 0));
	const Matrix32 to(Math_PI / 2, Vector2(4, 2));
	Matrix32 half = from.interpolate_with(to, 0.5);
	EXPECT_NEAR(half.get_rotation(), Math_PI / 4, 1e-5);
	EXPECT_TRUE(vec2_near(half.get_origin(), Vector2(2, 1)));

	// Scale is blended linearly, apart from rotation: halfway from (1, 1) to (3, 5) is (2, 3).
	Matrix32 grown = from.interpolate_with(Matrix32(0, Vector2()).scaled(Vector2(3, 5)), 0.5);
	EXPECT_TRUE(vec2_near(grown.get_scale(), Vector2(2, 3)));
}

TEST(Matrix32, TextForm) {
	// The columns are written in order with the origin last, split by a comma and a space, with a
	// bare comma inside a column.
	EXPECT_EQ(u8(Matrix32()), "1,0, 0,1, 0,0");
	EXPECT_EQ(u8(Matrix32(Vector2(2, 0.5), Vector2(-1, 3), Vector2(10, -20))), "2,0.5, -1,3, 10,-20");
}

} // namespace
