/*
 * Checks a plane stored as a normal and a distance d, where a point lies on the plane when
 * normal.dot(point) equals d. Distances, normalizing and building from three points come first,
 * then intersections with planes, rays and segments, and last tolerant comparison and text. In the
 * intersection tests the return value tells whether there is a hit, and the point written through
 * the pointer is compared only after one. Each test builds its own planes, so none depends on
 * another having run.
 */
#include <gtest/gtest.h>

#include "core/math/plane.h"
#include "tests/core/math/math_test_utils.h"

namespace {

TEST(Plane, DistancesAndProjection) {
	const Plane p(Vector3(0, 1, 0), 2);
	// The distance is signed, normal.dot(point) - d: here 5 - 2 = 3, and on the next line -1 - 2 =
	// -3, behind the plane.
	EXPECT_EQ(p.distance_to(Vector3(5, 5, 5)), 3);
	EXPECT_EQ(p.distance_to(Vector3(5, -1, 5)), -3);
	// The comparison is strict: a point at distance 0 is not over the plane.
	EXPECT_FALSE(p.is_point_over(Vector3(0, 2, 0)));
	EXPECT_TRUE(p.is_point_over(Vector3(0, 2.01, 0)));
	EXPECT_TRUE(p.has_point(Vector3(0, 2.000001, 0)));
	// The default tolerance lies between 0.000001 and 0.001, so this point passes only with the
	// wider one given below.
	EXPECT_FALSE(p.has_point(Vector3(0, 2.001, 0)));
	EXPECT_TRUE(p.has_point(Vector3(0, 2.001, 0), 0.01));
	EXPECT_EQ(p.project(Vector3(1, 7, 1)), Vector3(1, 2, 1));
	EXPECT_EQ(p.get_any_point(), Vector3(0, 2, 0));
	EXPECT_EQ(p.center(), Vector3(0, 2, 0));
}

TEST(Plane, Normalize) {
	EXPECT_EQ(Plane(Vector3(0, 2, 0), 4).normalized(), Plane(Vector3(0, 1, 0), 2));
	// A zero normal has no length to divide by; the result is all zeros, with the 4 in d dropped
	// too.
	EXPECT_EQ(Plane(Vector3(0, 0, 0), 4).normalized(), Plane(0, 0, 0, 0));
	// The plane's points do not move.
	const Plane p = Plane(3, 0, 4, 10).normalized();
	// The point satisfied 3 * 10/3 = 10 before. Dividing by the length 5 gives normal (0.6, 0,
	// 0.8) and d 2, and 0.6 * 10/3 is still 2; scaling the normal alone would shift the plane.
	EXPECT_TRUE(p.has_point(Vector3(10.0 / 3.0, 7, 0)));
	EXPECT_NEAR(p.normal.length(), 1, 1e-6);
}

TEST(Plane, FromThreePointsByWinding) {
	const Vector3 a(0, 0, 0), b(0, 0, 1), c(1, 0, 0);
	const Plane cw(a, b, c);
	EXPECT_EQ(cw.normal, Vector3(0, -1, 0));
	EXPECT_EQ(cw.d, 0);
	// Leaving out the direction means CLOCKWISE; the opposite winding of the same corners negates
	// the normal.
	EXPECT_EQ(Plane(a, b, c, CLOCKWISE), cw);
	EXPECT_EQ(Plane(a, b, c, COUNTERCLOCKWISE).normal, Vector3(0, 1, 0));

	const Plane shifted(Vector3(0, 3, 0), Vector3(0, 3, 1), Vector3(2, 3, 0), COUNTERCLOCKWISE);
	EXPECT_EQ(shifted, Plane(Vector3(0, 1, 0), 3));

	// A repeated corner spans no area, so there is no direction to normalize and the plane comes
	// out all zero.
	const Plane degenerate(a, a, c);
	EXPECT_EQ(degenerate.normal, Vector3(0, 0, 0));
	EXPECT_EQ(degenerate.d, 0);
}

// Corners some 4e9 apart square their cross product past the float range,
// and those 2e19 apart overflow the product itself: the normal came out
// zero. A triangle standing on the z axis, at each size, and one far from
// the origin.
TEST(Plane, FromThreePointsFarApart) {
	struct {
		const char *name;
		real_t size;
		Vector3 at;
	} cases[] = {
		{ "1e10 apart", 1e10f, Vector3() },
		{ "1e20 apart", 1e20f, Vector3() },
		{ "1e38 apart", 1e38f, Vector3() },
		{ "1e30 apart, 1e30 out", 1e30f, Vector3(1e30f, 0, 0) },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const Vector3 a = c.at, b = c.at + Vector3(0, 0, c.size), cc = c.at + Vector3(c.size, c.size, 0);
		for (ClockDirection dir : { CLOCKWISE, COUNTERCLOCKWISE }) {
			const Plane p(a, b, cc, dir);
			const real_t s = dir == CLOCKWISE ? 1 : -1;
			// The edges run along z and along (1, 1, 0), so the clockwise normal points along (1,
			// -1, 0), whose unit form has components of sqrt(1/2). The other winding flips both
			// signs.
			EXPECT_NEAR(p.normal.x, s * Math_SQRT12, 1e-6);
			EXPECT_NEAR(p.normal.y, s * -Math_SQRT12, 1e-6);
			EXPECT_EQ(p.normal.z, 0);
			// Compared exactly, since d near 7e29 in the last case leaves no meaning to a small
			// fixed tolerance.
			EXPECT_EQ(p.d, p.normal.dot(a));
		}
	}
}

TEST(Plane, AnyPerpendicularNormal) {
	// The last normal is under six degrees from x: taking its share out of the x axis leaves a
	// vector only about 0.1 long, a poor base for a perpendicular.
	const Vector3 normals[] = {
		Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 1, 1).normalized(), Vector3(0.995, 0.0998, 0).normalized()
	};
	for (const Vector3 &n : normals) {
		const Vector3 perp = Plane(n, 1).get_any_perpendicular_normal();
		EXPECT_NEAR(perp.length(), 1, 1e-5) << u8(n);
		EXPECT_NEAR(perp.dot(n), 0, 1e-5) << u8(n);
	}
	// Close to x: built from y.
	EXPECT_TRUE(vec3_near(Plane(Vector3(1, 0, 0), 0).get_any_perpendicular_normal(), Vector3(0, 1, 0)));
	EXPECT_TRUE(vec3_near(Plane(Vector3(0, 1, 0), 0).get_any_perpendicular_normal(), Vector3(1, 0, 0)));
	EXPECT_EQ(Plane().get_any_perpendicular_normal(), Vector3(1, 0, 0));
}

TEST(Plane, IntersectThree) {
	const Plane x1(Vector3(1, 0, 0), 1), y2(Vector3(0, 1, 0), 2), z3(Vector3(0, 0, 1), 3);
	Vector3 r;
	ASSERT_TRUE(x1.intersect_3(y2, z3, &r));
	EXPECT_TRUE(vec3_near(r, Vector3(1, 2, 3)));
	EXPECT_TRUE(x1.intersect_3(y2, z3)) << "a null result still answers";
	// Parallel normals leave no single common point: x = 1 and x = 5 never meet, and on the next
	// line an opposite normal counts as parallel too.
	EXPECT_FALSE(x1.intersect_3(Plane(Vector3(1, 0, 0), 5), z3, &r));
	EXPECT_FALSE(x1.intersect_3(y2, Plane(Vector3(0, -1, 0), 0), &r));

	const Plane slanted = Plane(1, 1, 0, 4).normalized();
	ASSERT_TRUE(slanted.intersect_3(y2, z3, &r));
	// The slanted plane is x + y = 4, so y = 2 forces x = 2.
	EXPECT_TRUE(vec3_near(r, Vector3(2, 2, 3)));
}

TEST(Plane, IntersectsRay) {
	const Plane p(Vector3(0, 1, 0), 0);
	const struct {
		// The direction need not be of unit length: from (1, -2, 3) along (1, 1, 0) the height
		// reaches 0 after two steps, at (3, 0, 3).
		Vector3 from, dir;
		bool hit;
		Vector3 at;
	} cases[] = {
		{ Vector3(0, 5, 0), Vector3(0, -1, 0), true, Vector3(0, 0, 0) },
		{ Vector3(0, 5, 0), Vector3(0, 1, 0), false, Vector3() },        // pointing away
		{ Vector3(0, 5, 0), Vector3(1, 0, 0), false, Vector3() },        // parallel
		{ Vector3(1, -2, 3), Vector3(1, 1, 0), true, Vector3(3, 0, 3) }, // from below
		{ Vector3(0, 0, 0), Vector3(0, 1, 0), true, Vector3(0, 0, 0) },  // starts on the plane
	};
	for (const auto &c : cases) {
		// Starts away from every expected point, so a hit that writes no result fails the
		// comparison.
		Vector3 at(99, 99, 99);
		EXPECT_EQ(p.intersects_ray(c.from, c.dir, &at), c.hit) << u8(c.from) << " dir " << u8(c.dir);
		if (c.hit) {
			EXPECT_TRUE(vec3_near(at, c.at));
		}
	}
}

TEST(Plane, IntersectsSegment) {
	const Plane p(Vector3(0, 1, 0), 0);
	const struct {
		// Both ends count as part of the segment. The one that stops at height 0.5 misses, though
		// a ray the same way would hit.
		Vector3 begin, end;
		bool hit;
		Vector3 at;
	} cases[] = {
		{ Vector3(0, 1, 0), Vector3(0, -1, 0), true, Vector3(0, 0, 0) },
		{ Vector3(0, -1, 0), Vector3(2, 1, 0), true, Vector3(1, 0, 0) },
		{ Vector3(0, 1, 0), Vector3(0, 0.5, 0), false, Vector3() },
		{ Vector3(0, 1, 0), Vector3(0, 0, 0), true, Vector3(0, 0, 0) }, // end on the plane
		{ Vector3(0, 0, 0), Vector3(0, 1, 0), true, Vector3(0, 0, 0) }, // begin on the plane
		{ Vector3(0, 1, 0), Vector3(5, 1, 0), false, Vector3() },       // parallel
	};
	for (const auto &c : cases) {
		Vector3 at(99, 99, 99);
		EXPECT_EQ(p.intersects_segment(c.begin, c.end, &at), c.hit) << u8(c.begin) << " to " << u8(c.end);
		if (c.hit) {
			EXPECT_TRUE(vec3_near(at, c.at));
		}
	}
}

// Products past the float range make the share along the segment or ray
// inf / inf, a NaN that passed every comparison: a hit at (NaN, NaN, NaN)
// (a fuzzed plane shape's data, every number 1e30).
TEST(Plane, ProductsPastTheFloatRangeGiveNoHit) {
	// Every input is finite, but one product of components is already 1e60, far past the float
	// limit of about 3.4e38.
	const Plane huge(Vector3(1e30f, 1e30f, 1e30f), 1e30f);
	Vector3 at;
	EXPECT_FALSE(huge.intersects_segment(Vector3(1e30f, 1e30f, 1e30f), Vector3(1e30f, 1e30f, 0), &at));
	EXPECT_FALSE(huge.intersects_ray(Vector3(1e30f, 1e30f, 1e30f), Vector3(0, 0, -1e30f), &at));
}

TEST(Plane, AlmostLikeAndText) {
	const Plane p(Vector3(0, 1, 0), 2);
	EXPECT_TRUE(p.is_almost_like(p));
	EXPECT_FALSE(p.is_almost_like(Plane(Vector3(0, 1, 0), 2.001)));
	EXPECT_TRUE(p.is_almost_like(Plane(Vector3(0, 1, 0), 2.00005)));
	// The same d with the opposite normal is another plane, y = -2 instead of y = 2.
	EXPECT_FALSE(p.is_almost_like(Plane(Vector3(0, -1, 0), 2)));
	EXPECT_EQ(u8(p), "0, 1, 0, 2");
	EXPECT_EQ(u8(Plane(0.5, -1, 0, -2.25)), "0.5, -1, 0, -2.25");
}

} // namespace
