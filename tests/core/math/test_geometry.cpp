/*
 * Pins the results of the Geometry helpers, from single closest-point and intersection queries up
 * to convex meshes, face wrapping, object separation and atlas packing. The query tests run tables
 * of hand-computed cases, many of them on a boundary, such as a segment that ends exactly on a
 * surface. The mesh tests feed the plane builders' output into build_convex_mesh, so a wrong plane
 * there shows up as wrong faces or vertices. Tests of bad input hold an ErrorCapture during the
 * call, and the wrapping tests collect the printed progress between begin_capture and end_capture.
 */
#include "core/math/geometry.h"

#include "core/math/face3.h"
#include "tests/core/math/geometry_test_shapes.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares by component with EXPECT, so one failure shows which axes are off and the calling test
// goes on.
void expect_vec3(const Vector3 &a, const Vector3 &b, double tol = 1e-5) {
	EXPECT_NEAR(a.x, b.x, tol);
	EXPECT_NEAR(a.y, b.y, tol);
	EXPECT_NEAR(a.z, b.z, tol);
}

void expect_plane(const Plane &p, const Vector3 &n, real_t d, double tol = 1e-5) {
	expect_vec3(p.normal, n, tol);
	EXPECT_NEAR(p.d, d, tol);
}

// segment_intersects_convex takes a raw plane pointer and a count, which the copy supplies through
// ptr() and size().
Vector<Plane> to_vector(const DVector<Plane> &p) {
	Vector<Plane> v;
	for (int i = 0; i < p.size(); i++) {
		v.push_back(p[i]);
	}
	return v;
}

} // namespace

/* Closest points */

TEST(GeometryQueries, ClosestPointToSegment) {
	// All points have z = 0, so the same rows also serve the 2D version once z is dropped.
	struct Case {
		Vector3 point, a, b, expected;
	};
	const Case cases[] = {
		{ Vector3(5, 5, 0), Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0) }, // zero length
		{ Vector3(-3, 1, 0), Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(0, 0, 0) }, // before the start
		{ Vector3(12, 1, 0), Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 0, 0) }, // beyond the end
		{ Vector3(4, 3, 0), Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(4, 0, 0) },
	};
	for (const Case &c : cases) {
		Vector3 seg[2] = { c.a, c.b };
		EXPECT_EQ(Geometry::get_closest_point_to_segment(c.point, seg), c.expected);
		Vector2 seg2[2] = { Vector2(c.a.x, c.a.y), Vector2(c.b.x, c.b.y) };
		Vector2 r2 = Geometry::get_closest_point_to_segment_2d(Vector2(c.point.x, c.point.y), seg2);
		EXPECT_EQ(r2, Vector2(c.expected.x, c.expected.y));
	}
}

TEST(GeometryQueries, ClosestPointsBetweenParallelSegments) {
	Vector3 c1, c2;
	Geometry::get_closest_points_between_segments(Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(5, 1, 0), Vector3(15, 1, 0), c1, c2);
	EXPECT_EQ(c1, Vector3(0, 0, 0)); // 0/0 clamps to 0
	EXPECT_EQ(c2, Vector3(5, 1, 0));

	Vector2 d1, d2;
	real_t dist = Geometry::get_closest_points_between_segments_2d(Vector2(0, 0), Vector2(10, 0), Vector2(5, 1), Vector2(15, 1), d1, d2);
	// The segments overlap from x = 5 to x = 10, where they run one unit apart. The pair reported
	// is the start of the second segment and the point across from it on the first.
	EXPECT_EQ(d1, Vector2(5, 0));
	EXPECT_EQ(d2, Vector2(5, 1));
	EXPECT_FLOAT_EQ(dist, 1);
}

TEST(GeometryQueries, ClosestPointsBetweenCrossingSegments) {
	Vector3 c1, c2;
	// One segment runs along x at z = 0, the other along y at z = 1, so they pass each other at
	// their midpoints without touching.
	Geometry::get_closest_points_between_segments(Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, -1, 1), Vector3(0, 1, 1), c1, c2);
	expect_vec3(c1, Vector3(0, 0, 0));
	expect_vec3(c2, Vector3(0, 0, 1));

	Vector2 d1, d2;
	// Both segments degenerate: their first points.
	real_t dist = Geometry::get_closest_points_between_segments_2d(Vector2(1, 1), Vector2(1, 1), Vector2(4, 5), Vector2(4, 5), d1, d2);
	EXPECT_EQ(d1, Vector2(1, 1));
	EXPECT_EQ(d2, Vector2(4, 5));
	// The points are 3 apart in x and 4 in y.
	EXPECT_FLOAT_EQ(dist, 5);
}

/* Intersections in 2D */

TEST(GeometryQueries, SegmentIntersectsSegment2D) {
	// Both ends of the first segment belong to it, so a crossing at position 0 or 1 is a hit.
	// Segments on one line are reported as no hit even where they overlap, since they have no
	// single crossing point.
	struct Case {
		Vector2 a0, a1, b0, b1;
		bool hit;
		Vector2 at;
	};
	const Case cases[] = {
		{ Vector2(0, 0), Vector2(0, 0), Vector2(-1, -1), Vector2(1, 1), false, Vector2() }, // zero-length first segment
		{ Vector2(0, 0), Vector2(2, 0), Vector2(1, -1), Vector2(1, 1), true, Vector2(1, 0) },
		{ Vector2(0, 0), Vector2(2, 0), Vector2(2, -1), Vector2(2, 1), true, Vector2(2, 0) }, // at the end (pos 1)
		{ Vector2(0, 0), Vector2(2, 0), Vector2(0, -1), Vector2(0, 1), true, Vector2(0, 0) }, // at the start (pos 0)
		{ Vector2(0, 0), Vector2(2, 0), Vector2(1, 0), Vector2(3, 0), false, Vector2() }, // collinear overlap
		{ Vector2(0, 0), Vector2(2, 0), Vector2(3, -1), Vector2(3, 1), false, Vector2() }, // beyond the end
		{ Vector2(0, 0), Vector2(2, 0), Vector2(1, 1), Vector2(1, 2), false, Vector2() }, // same side
	};
	for (const Case &c : cases) {
		// A value that no row expects, so a write on a miss is noticed.
		Vector2 r(99, 99);
		EXPECT_EQ(Geometry::segment_intersects_segment_2d(c.a0, c.a1, c.b0, c.b1, &r), c.hit);
		if (c.hit) {
			EXPECT_EQ(r, c.at);
		} else {
			EXPECT_EQ(r, Vector2(99, 99)); // untouched
		}
	}
	EXPECT_TRUE(Geometry::segment_intersects_segment_2d(Vector2(0, 0), Vector2(2, 0), Vector2(1, -1), Vector2(1, 1), nullptr));
}

TEST(GeometryQueries, SegmentIntersectsCircle) {
	// The result is the fraction of the segment at which it enters the circle, or -1. From (-3, 0)
	// to (1, 0) the length is 4 and the circle begins 2 units along, giving 0.5. Only an entry
	// counts: a segment that starts inside and leaves returns -1.
	struct Case {
		Vector2 from, to;
		real_t expected;
	};
	const Case cases[] = {
		{ Vector2(0, 0), Vector2(5, 0), -1 }, // starts inside
		{ Vector2(-3, 0), Vector2(-1, 0), 1 }, // enters exactly at its end
		{ Vector2(-3, 0), Vector2(1, 0), 0.5 },
		{ Vector2(-3, 2), Vector2(3, 2), -1 }, // misses
		{ Vector2(-3, 0), Vector2(-2, 0), -1 }, // stops short
	};
	for (const Case &c : cases) {
		EXPECT_FLOAT_EQ(Geometry::segment_intersects_circle(c.from, c.to, Vector2(0, 0), 1), c.expected);
	}
}

TEST(GeometryQueries, PointIsInsideTriangleBothWindings) {
	const Vector2 a(0, 0), b(1, 0), c(0, 1);
	// Each outside point lies beyond a different side: (1, 1) beyond the slanted one, (-0.1, 0.5)
	// left of the y axis and (0.5, -0.1) below the x axis. Swapping b and c reverses the winding
	// and must not change the answer.
	struct Case {
		Vector2 p;
		bool inside;
	};
	const Case cases[] = {
		{ Vector2(0.25, 0.25), true },
		{ Vector2(1, 1), false },
		{ Vector2(-0.1, 0.5), false },
		{ Vector2(0.5, -0.1), false },
	};
	for (const Case &k : cases) {
		EXPECT_EQ(Geometry::point_is_inside_triangle(k.p, a, b, c), k.inside);
		EXPECT_EQ(Geometry::point_is_inside_triangle(k.p, a, c, b), k.inside);
	}
}

/* Intersections in 3D */

TEST(GeometryQueries, RayAndSegmentAgainstTriangle) {
	const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
	// The ray needs t > 0, so a start on the triangle itself is not a hit, while the triangle's
	// corners and edges are part of it. (0.5, 0.5) gives u + v = 1 and still hits; (0.6, 0.6)
	// gives 1.2 and misses.
	struct Case {
		Vector3 from, dir;
		bool hit;
		Vector3 at;
	};
	const Case rays[] = {
		{ Vector3(0.25, 0.25, 1), Vector3(0, 0, -1), true, Vector3(0.25, 0.25, 0) },
		{ Vector3(0.25, 0.25, 1), Vector3(1, 0, 0), false, Vector3() }, // parallel
		{ Vector3(0.25, 0.25, -1), Vector3(0, 0, -1), false, Vector3() }, // behind the origin
		{ Vector3(0.25, 0.25, 0), Vector3(0, 0, -1), false, Vector3() }, // t = 0
		{ Vector3(0, 0, 1), Vector3(0, 0, -1), true, Vector3(0, 0, 0) }, // through a corner
		{ Vector3(0.5, 0.5, 1), Vector3(0, 0, -1), true, Vector3(0.5, 0.5, 0) }, // on the edge u + v = 1
		{ Vector3(0.6, 0.6, 1), Vector3(0, 0, -1), false, Vector3() },
	};
	for (const Case &k : rays) {
		Vector3 r;
		EXPECT_EQ(Geometry::ray_intersects_triangle(k.from, k.dir, a, b, c, &r), k.hit);
		if (k.hit) {
			expect_vec3(r, k.at);
		}
	}

	Vector3 r;
	// The triangle lies beyond the segment's end (t = 2).
	EXPECT_FALSE(Geometry::segment_intersects_triangle(Vector3(0.25, 0.25, 2), Vector3(0.25, 0.25, 1), a, b, c, &r));
	// Touching exactly at the end (t = 1) counts.
	EXPECT_TRUE(Geometry::segment_intersects_triangle(Vector3(0.25, 0.25, 1), Vector3(0.25, 0.25, 0), a, b, c, &r));
	expect_vec3(r, Vector3(0.25, 0.25, 0));
	EXPECT_TRUE(Geometry::segment_intersects_triangle(Vector3(0.25, 0.25, 1), Vector3(0.25, 0.25, -1), a, b, c, nullptr));
}

// The physics shapes' segment test takes a hit within rounding of the start
// for the start itself: the zone is 1e-5 of the segment's length, but no
// more than 1e-5 of the largest coordinate of the start and the triangle
// (at least 1), so a long segment still hits a triangle just below its
// start.
TEST(GeometryQueries, ACastSegmentsStartZoneFollowsTheCoordinatesNotTheLength) {
	// The zone is the smaller of two limits. For the 1e6 long segments near the origin, 1e-5 of
	// the length would be 10 units and would swallow the triangle 1 below, so the coordinate limit
	// of 1e-5 applies: 2e-5 above hits, 5e-6 does not. With the offset of 1000 the largest
	// coordinate is 1001 and the limit grows to about 0.01, which is why 0.02 hits and 0.005
	// misses.
	struct Case {
		const char *name;
		Vector3 offset; // of the triangle and the segment
		float height; // of the start above the triangle
		float length; // down from there
		bool hit;
	};
	const Case cases[] = {
		{ "1 above, 1e6 long", Vector3(), 1, 1e6f, true },
		{ "2e-5 above, 1e6 long", Vector3(), 2e-5f, 1e6f, true },
		{ "5e-6 above, 1e6 long: within the start zone", Vector3(), 5e-6f, 1e6f, false },
		{ "on the triangle, 1e6 long", Vector3(), 0, 1e6f, false },
		{ "1e-4 above, 1 long", Vector3(), 1e-4f, 1, true },
		{ "5e-6 above, 1 long", Vector3(), 5e-6f, 1, false },
		{ "at 1000: 0.02 above, 1e6 long", Vector3(1000, 1000, 0), 0.02f, 1e6f, true },
		{ "at 1000: 0.005 above, 1e6 long", Vector3(1000, 1000, 0), 0.005f, 1e6f, false },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		const Vector3 a = k.offset, b = k.offset + Vector3(1, 0, 0), c = k.offset + Vector3(0, 1, 0);
		const Vector3 from = k.offset + Vector3(0.25, 0.25, k.height);
		Vector3 r;
		EXPECT_EQ(Geometry::segment_cast_hits_triangle(from, from - Vector3(0, 0, k.length), a, b, c, &r), k.hit);
		if (k.hit) {
			expect_vec3(r, k.offset + Vector3(0.25, 0.25, 0));
		}
	}
}

TEST(GeometryQueries, SegmentIntersectsSphere) {
	Vector3 r, n;
	// Of the two crossings at x = -1 and x = 1 the first is reported, with the unit normal
	// pointing out of the sphere.
	ASSERT_TRUE(Geometry::segment_intersects_sphere(Vector3(-3, 0, 0), Vector3(3, 0, 0), Vector3(0, 0, 0), 1, &r, &n));
	expect_vec3(r, Vector3(-1, 0, 0));
	expect_vec3(n, Vector3(-1, 0, 0));
	EXPECT_NEAR(n.length(), 1, 1e-6);

	// Tangent, starting inside, zero length, stopping short.
	EXPECT_FALSE(Geometry::segment_intersects_sphere(Vector3(-3, 1, 0), Vector3(3, 1, 0), Vector3(0, 0, 0), 1, &r, &n));
	EXPECT_FALSE(Geometry::segment_intersects_sphere(Vector3(0, 0, 0), Vector3(3, 0, 0), Vector3(0, 0, 0), 1, &r, &n));
	// The point lies about 3.46 from the centre, well within radius 5, so it is the zero length
	// that makes this a miss.
	EXPECT_FALSE(Geometry::segment_intersects_sphere(Vector3(2, 2, 2), Vector3(2, 2, 2), Vector3(0, 0, 0), 5));
	EXPECT_FALSE(Geometry::segment_intersects_sphere(Vector3(-3, 0, 0), Vector3(-2, 0, 0), Vector3(0, 0, 0), 1));
}

TEST(GeometryQueries, SegmentIntersectsCylinder) {
	// The cylinder has height 2 and radius 1 around the z axis, so its caps lie at z = 1 and z =
	// -1. Unlike the sphere and convex tests, a start inside counts as a hit at the start point
	// itself. Its normal then follows the sign of the start's z, and at z = 0 it is the zero
	// vector, so a caller cannot rely on a unit normal.
	struct Case {
		Vector3 from, to;
		bool hit;
		Vector3 at, normal;
	};
	const Case cases[] = {
		{ Vector3(0, 0, 5), Vector3(0, 0, -5), true, Vector3(0, 0, 1), Vector3(0, 0, 1) }, // down the axis onto the top cap
		{ Vector3(5, 0, 0), Vector3(-5, 0, 0), true, Vector3(1, 0, 0), Vector3(1, 0, 0) }, // side wall
		{ Vector3(0.5, 0, 0.5), Vector3(0.5, 0, 3), true, Vector3(0.5, 0, 0.5), Vector3(0, 0, 1) }, // starts inside, z > 0
		{ Vector3(0.5, 0, -0.5), Vector3(0.5, 0, 3), true, Vector3(0.5, 0, -0.5), Vector3(0, 0, -1) }, // starts inside, z < 0
		{ Vector3(0.5, 0, 0), Vector3(0.5, 0, 3), true, Vector3(0.5, 0, 0), Vector3(0, 0, 0) }, // starts inside at z = 0
		{ Vector3(5, 2, 0), Vector3(-5, 2, 0), false, Vector3(), Vector3() }, // passes beside
		{ Vector3(0, 0, 5), Vector3(0, 0, 3), false, Vector3(), Vector3() }, // stops above
	};
	for (const Case &c : cases) {
		Vector3 r, n;
		EXPECT_EQ(Geometry::segment_intersects_cylinder(c.from, c.to, 2, 1, &r, &n), c.hit);
		if (c.hit) {
			expect_vec3(r, c.at);
			expect_vec3(n, c.normal);
		}
	}
}

TEST(GeometryQueries, SegmentIntersectsConvex) {
	// The vector holds half extents: the box runs from -1 to 1 on each axis.
	DVector<Plane> box = Geometry::build_box_planes(Vector3(1, 1, 1));
	Vector<Plane> planes = to_vector(box);
	Vector3 r, n;
	ASSERT_TRUE(Geometry::segment_intersects_convex(Vector3(-3, 0, 0), Vector3(3, 0, 0), planes.ptr(), planes.size(), &r, &n));
	expect_vec3(r, Vector3(-1, 0, 0));
	expect_vec3(n, Vector3(-1, 0, 0));

	EXPECT_FALSE(Geometry::segment_intersects_convex(Vector3(-3, 0, 0), Vector3(3, 0, 0), nullptr, 0, &r, &n)); // no planes
	EXPECT_FALSE(Geometry::segment_intersects_convex(Vector3(0, 0, 0), Vector3(3, 0, 0), planes.ptr(), planes.size(), &r, &n)); // starts inside
	// Passes beside, parallel to the y planes: those planes cut nothing from
	// the segment, yet it runs outside one of them.
	EXPECT_FALSE(Geometry::segment_intersects_convex(Vector3(-3, 2, 0), Vector3(3, 2, 0), planes.ptr(), planes.size(), &r, &n));
	EXPECT_FALSE(Geometry::segment_intersects_convex(Vector3(-3, 0, -1.5), Vector3(3, 0, -1.5), planes.ptr(), planes.size(), &r, &n));
	// Sliding along a face still hits.
	ASSERT_TRUE(Geometry::segment_intersects_convex(Vector3(-3, 1, 0), Vector3(3, 1, 0), planes.ptr(), planes.size(), &r, &n));
	expect_vec3(r, Vector3(-1, 1, 0));
	EXPECT_FALSE(Geometry::segment_intersects_convex(Vector3(-3, 0, 0), Vector3(-2, 0, 0), planes.ptr(), planes.size(), &r, &n)); // stops short
}

TEST(GeometryQueries, Uv84NormalBit) {
	// Straight up and down have bits of their own. The four horizontal axes are two bits apart for
	// each quarter turn: -z is 8, -x is 10, +z is 12 and +x is 14. The last two rows guard the
	// conversion to int, which is undefined for NaN in C++; both must give the bit for straight
	// up.
	struct Case {
		Vector3 n;
		int bit;
	};
	const Case cases[] = {
		{ Vector3(0, 1, 0), 24 },
		{ Vector3(0, -1, 0), 25 },
		{ Vector3(1, 0, 0), 14 },
		{ Vector3(0, 0, 1), 12 },
		{ Vector3(0, 0, -1), 8 },
		{ Vector3(-1, 0, 0), 10 },
		{ Vector3(0, 1.0000001f, 0), 24 }, // rounding past 1 stays in the domain
		{ Vector3(NAN, 0, 0), 24 }, // no NaN reaches an int
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Geometry::get_uv84_normal_bit(c.n), c.bit) << c.n.x << " " << c.n.y << " " << c.n.z;
	}
}

TEST(GeometryQueries, TriangulatePolygon) {
	Vector<Vector2> square;
	square.push_back(Vector2(0, 0));
	square.push_back(Vector2(1, 0));
	square.push_back(Vector2(1, 1));
	square.push_back(Vector2(0, 1));
	Vector<int> tris = Geometry::triangulate_polygon(square);
	// Four corners make two triangles of three indices each. Which diagonal is used is left open;
	// the indices only have to refer to the input points.
	ASSERT_EQ(tris.size(), 6);
	for (int i = 0; i < tris.size(); i++) {
		EXPECT_GE(tris[i], 0);
		EXPECT_LT(tris[i], 4);
	}

	// Too few points to triangulate: the empty list.
	Vector<Vector2> line;
	line.push_back(Vector2(0, 0));
	line.push_back(Vector2(1, 0));
	EXPECT_EQ(Geometry::triangulate_polygon(line).size(), 0);
}

/* Plane sets */

TEST(GeometryPlaneSets, Box) {
	// The planes come in pairs, plus before minus, in the order x, y, z. Normals face outward, so
	// d is the half extent and positive on both sides: for -x, (-1, 0, 0) dot (-1, 0, 0) is 1.
	DVector<Plane> p = Geometry::build_box_planes(Vector3(1, 2, 3));
	ASSERT_EQ(p.size(), 6);
	const Vector3 normals[6] = { Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0), Vector3(0, 0, 1), Vector3(0, 0, -1) };
	const real_t ds[6] = { 1, 1, 2, 2, 3, 3 };
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(p[i].normal, normals[i]);
		EXPECT_EQ(p[i].d, ds[i]);
	}
}

TEST(GeometryPlaneSets, Cylinder) {
	// Radius 2, height 6, four sides. The side planes come first with the radius as d, then the
	// two caps at half the height, so the caps start at the index equal to the number of sides.
	// Side 1 sits a quarter turn round, where the cosine of pi / 2 is only nearly 0.
	DVector<Plane> z = Geometry::build_cylinder_planes(2, 6, 4, Vector3::AXIS_Z);
	ASSERT_EQ(z.size(), 6);
	expect_plane(z[0], Vector3(1, 0, 0), 2);
	expect_plane(z[1], Vector3(std::cos(M_PI / 2), 1, 0), 2);
	expect_plane(z[4], Vector3(0, 0, 1), 3);
	expect_plane(z[5], Vector3(0, 0, -1), 3);

	DVector<Plane> y = Geometry::build_cylinder_planes(2, 6, 4, Vector3::AXIS_Y);
	// Around the y axis the first side plane faces +z, not +x.
	expect_plane(y[0], Vector3(0, 0, 1), 2);
	expect_plane(y[4], Vector3(0, 1, 0), 3);

	// With no sides only the two caps are left.
	DVector<Plane> caps = Geometry::build_cylinder_planes(2, 6, 0, Vector3::AXIS_X);
	ASSERT_EQ(caps.size(), 2);
	expect_plane(caps[0], Vector3(1, 0, 0), 3);
	expect_plane(caps[1], Vector3(-1, 0, 0), 3);
}

TEST(GeometryPlaneSets, SphereAndCapsule) {
	// A sphere has one equator plane per meridian plus one above and one below for each latitude
	// step: 8 meridians with 3 steps give 8 * (2 * 3 + 1) = 56. The capsule follows the same count
	// but takes its sides before its steps. Without meridians or sides there are no planes at all.
	EXPECT_EQ(Geometry::build_sphere_planes(1, 0, 4).size(), 4);
	EXPECT_EQ(Geometry::build_sphere_planes(1, 3, 0).size(), 0);
	EXPECT_EQ(Geometry::build_sphere_planes(1, 3, 8).size(), 8 * 7);
	EXPECT_EQ(Geometry::build_capsule_planes(1, 2, 6, 2).size(), 6 * 5);
	EXPECT_EQ(Geometry::build_capsule_planes(1, 2, 0, 2).size(), 0);

	// One meridian, one latitude step: equator, then the two pole planes.
	DVector<Plane> s = Geometry::build_sphere_planes(2, 1, 1, Vector3::AXIS_Z);
	ASSERT_EQ(s.size(), 3);
	expect_plane(s[0], Vector3(1, 0, 0), 2);
	expect_plane(s[1], Vector3(0, 0, 1), 2);
	expect_plane(s[2], Vector3(0, 0, -1), 2);

	// The capsule's caps sit half its height further out.
	DVector<Plane> c = Geometry::build_capsule_planes(2, 2, 1, 1, Vector3::AXIS_Z);
	ASSERT_EQ(c.size(), 3);
	expect_plane(c[0], Vector3(1, 0, 0), 2);
	// Radius 2 plus half the height of 2 gives 3, while the equator plane stays at the radius.
	expect_plane(c[1], Vector3(0, 0, 1), 3);
	expect_plane(c[2], Vector3(0, 0, -1), 3);

	// Every sphere plane touches the sphere: its d is the radius.
	DVector<Plane> many = Geometry::build_sphere_planes(3, 4, 6, Vector3::AXIS_Y);
	for (int i = 0; i < many.size(); i++) {
		EXPECT_NEAR(many[i].normal.length(), 1, 1e-5);
		EXPECT_NEAR(many[i].d, 3, 1e-5);
	}
}

/* Convex meshes from planes */

TEST(GeometryConvexMesh, EmptyAndSinglePlane) {
	Geometry::MeshData empty = Geometry::build_convex_mesh(DVector<Plane>());
	EXPECT_EQ(empty.faces.size(), 0);
	EXPECT_EQ(empty.edges.size(), 0);
	EXPECT_EQ(empty.vertices.size(), 0);

	DVector<Plane> one;
	one.push_back(Plane(Vector3(0, 1, 0), 2));
	Geometry::MeshData m = Geometry::build_convex_mesh(one);
	// No other plane clips this face, so it keeps the full square the builder starts from,
	// reaching 1024 to each side.
	ASSERT_EQ(m.faces.size(), 1);
	EXPECT_EQ(m.faces[0].indices.size(), 4);
	EXPECT_EQ(m.edges.size(), 4);
	ASSERT_EQ(m.vertices.size(), 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_FLOAT_EQ(m.vertices[i].y, 2);
		EXPECT_FLOAT_EQ(std::fabs(m.vertices[i].x), 1024);
		EXPECT_FLOAT_EQ(std::fabs(m.vertices[i].z), 1024);
	}
}

TEST(GeometryConvexMesh, BoxHasSharedVerticesAndClockwiseLoops) {
	Geometry::MeshData m = Geometry::build_convex_mesh(Geometry::build_box_planes(Vector3(1, 1, 1)));
	ASSERT_EQ(m.faces.size(), 6);
	// The six loops name 6 * 4 = 24 corners. Equal corners are merged to 8 vertices, and each edge
	// is stored once for its two faces, 24 / 2 = 12.
	EXPECT_EQ(m.vertices.size(), 8);
	EXPECT_EQ(m.edges.size(), 12);
	for (int i = 0; i < m.vertices.size(); i++) {
		EXPECT_FLOAT_EQ(std::fabs(m.vertices[i].x), 1);
		EXPECT_FLOAT_EQ(std::fabs(m.vertices[i].y), 1);
		EXPECT_FLOAT_EQ(std::fabs(m.vertices[i].z), 1);
	}
	for (int i = 0; i < m.faces.size(); i++) {
		const Geometry::MeshData::Face &f = m.faces[i];
		ASSERT_EQ(f.indices.size(), 4);
		// Clockwise seen from outside: the clockwise plane of three
		// consecutive corners agrees with the face's own plane.
		Plane cw(m.vertices[f.indices[0]], m.vertices[f.indices[1]], m.vertices[f.indices[2]]);
		// Both normals have unit length, so a dot product near 1 means the same direction; a loop
		// wound the other way would give about -1.
		EXPECT_GT(cw.normal.dot(f.plane.normal), 0.99) << "face " << i;
	}
}

TEST(GeometryConvexMesh, DuplicateAndRedundantPlanes) {
	DVector<Plane> twice;
	twice.push_back(Plane(Vector3(0, 1, 0), 0));
	twice.push_back(Plane(Vector3(0, 1, 0), 0));
	Geometry::MeshData m = Geometry::build_convex_mesh(twice);
	ASSERT_EQ(m.faces.size(), 2); // neither clips the other
	EXPECT_EQ(m.vertices.size(), 4);
	EXPECT_EQ(m.edges.size(), 4);
	for (int j = 0; j < 4; j++) {
		EXPECT_EQ(m.faces[1].indices[j], m.faces[0].indices[j]);
	}

	// A plane far outside the box is clipped away completely.
	DVector<Plane> planes = Geometry::build_box_planes(Vector3(1, 1, 1));
	// The box reaches only about 1.41 along this diagonal, far short of 10, so the plane must add
	// neither a face nor vertices.
	planes.push_back(Plane(Vector3(1, 1, 0).normalized(), 10));
	Geometry::MeshData r = Geometry::build_convex_mesh(planes);
	EXPECT_EQ(r.faces.size(), 6);
	EXPECT_EQ(r.vertices.size(), 8);
}

TEST(GeometryConvexMesh, OptimizeVerticesRenumbersByFirstUse) {
	Geometry::MeshData m;
	m.vertices.resize(10);
	for (int i = 0; i < 10; i++) {
		// Each x holds the vertex's old index, which lets the checks below see where a vertex came
		// from.
		m.vertices[i] = Vector3(i, 0, 0);
	}
	Geometry::MeshData::Face f;
	f.indices.push_back(5);
	f.indices.push_back(2);
	f.indices.push_back(7);
	m.faces.push_back(f);
	// Faces are numbered before edges: the loop 5, 2, 7 becomes 0, 1, 2. The edge 7 to 9 then
	// brings in the only new vertex, so it becomes 2 to 3, and the six vertices that nothing
	// refers to are dropped.
	Geometry::MeshData::Edge e1 = { 5, 2 }, e2 = { 7, 9 };
	m.edges.push_back(e1);
	m.edges.push_back(e2);

	m.optimize_vertices();
	ASSERT_EQ(m.vertices.size(), 4);
	EXPECT_EQ(m.vertices[0], Vector3(5, 0, 0));
	EXPECT_EQ(m.vertices[1], Vector3(2, 0, 0));
	EXPECT_EQ(m.vertices[2], Vector3(7, 0, 0));
	EXPECT_EQ(m.vertices[3], Vector3(9, 0, 0));
	EXPECT_EQ(m.faces[0].indices[0], 0);
	EXPECT_EQ(m.faces[0].indices[1], 1);
	EXPECT_EQ(m.faces[0].indices[2], 2);
	EXPECT_EQ(m.edges[1].a, 2);
	EXPECT_EQ(m.edges[1].b, 3);

	// Already in order of first use: unchanged.
	m.optimize_vertices();
	EXPECT_EQ(m.vertices.size(), 4);
	EXPECT_EQ(m.vertices[3], Vector3(9, 0, 0));
	EXPECT_EQ(m.edges[1].b, 3);
}

/* Face wrapping */

TEST(GeometryWrap, EmptyInputPrintsEveryStage) {
	// The wrapper prints its progress, and the capture has to end before the checks so that their
	// own output is not collected.
	TestOS::get()->begin_capture();
	real_t err = 0;
	DVector<Face3> r = Geometry::wrap_geometry(DVector<Face3>(), &err);
	std::string out = TestOS::get()->end_capture();
	EXPECT_EQ(r.size(), 0);
	// The error is the diagonal of one grid cell. Empty bounds are still grown to 0.02 on each
	// axis, so the single cell has the diagonal 0.02 * sqrt(3).
	EXPECT_NEAR(err, std::sqrt(3 * 0.02 * 0.02), 1e-5);
	// The text is compared exactly, including stage 2, which has no colon after its number.
	EXPECT_EQ(out,
			"Wrapper: Initializing Cells\n"
			"Wrapper (1/6): Plotting Faces\n"
			"Wrapper (2/6) Flood Filling\n"
			"Wrapper (3/6): Building Faces\n"
			"Wrapper (4/6): Transforming Back Vertices\n"
			"Wrapper (5/6): Grid Cleanup\n"
			"Wrapper (6/6): Finished.\n");
}

TEST(GeometryWrap, ClosedBoxBecomesOneSolidBlock) {
	TestOS::get()->begin_capture();
	real_t err = 0;
	// A 4-unit cube: grown size 4.02 gives 5 cells per axis, all border
	// cells solid, the 3×3×3 inside enclosed.
	DVector<Face3> r = Geometry::wrap_geometry(make_cube_faces(Vector3(2, 2, 2), 2), &err);
	TestOS::get()->end_capture();

	// Each of the 6 sides shows 5 * 5 cell faces of two triangles, 300 in all. Any surface around
	// the enclosed cells would raise the count.
	EXPECT_EQ(r.size(), 6 * 25 * 2); // only the outer sides, no inner surface
	// The cube spans 0 to 4 and its bounds grow by 0.01 on each side.
	const real_t lo = -0.01, hi = 4.01;
	for (int i = 0; i < r.size(); i++) {
		Face3 f = r[i];
		for (int j = 0; j < 3; j++) {
			for (int a = 0; a < 3; a++) {
				EXPECT_GE(f.vertices[j][a], lo - 1e-4);
				EXPECT_LE(f.vertices[j][a], hi + 1e-4);
			}
		}
		// Every triangle lies on the outer boundary and faces out.
		Vector3 mid = f.get_median_point();
		Vector3 n = f.get_plane().normal;
		Vector3 toward = mid - Vector3(2, 2, 2);
		// The vector from the cube's centre to the triangle points outward, so a positive dot
		// product shows that the clockwise normal does too.
		EXPECT_GT(n.dot(toward), 0) << "triangle " << i;
	}
	EXPECT_NEAR(err, Vector3(4.02 / 5, 4.02 / 5, 4.02 / 5).length(), 1e-4);
}

TEST(GeometryWrap, OpenSurfaceIsWrappedFromBothSides) {
	TestOS::get()->begin_capture();
	// One triangle spanning 2 units per axis: a 3×3×3 grid.
	DVector<Face3> in;
	in.push_back(Face3(Vector3(0, 0, 0), Vector3(2, 0, 2), Vector3(0, 2, 2)));
	real_t err = 0;
	DVector<Face3> r = Geometry::wrap_geometry(in, &err);
	TestOS::get()->end_capture();
	EXPECT_GT(r.size(), 0);
	EXPECT_EQ(r.size() % 2, 0); // two triangles per exposed side
	// The bounds grow to 2.02 and are cut into 3 cells per axis. The exact triangle count is left
	// open.
	EXPECT_NEAR(err, Vector3(2.02 / 3, 2.02 / 3, 2.02 / 3).length(), 1e-4);
}

/* Object separation */

TEST(GeometrySeparate, TwoCubesGiveTwoObjectsInInputOrder) {
	// The first cube spans x from 9 to 11 and the second from -1 to 1, so x = 5 tells them apart.
	// Each has 6 sides of two triangles, hence 12 faces.
	DVector<Face3> faces = make_cube_faces(Vector3(10, 0, 0), 1);
	faces.append_array(make_cube_faces(Vector3(0, 0, 0), 1));
	DVector<DVector<Face3>> objects = Geometry::separate_objects(faces);
	ASSERT_EQ(objects.size(), 2);
	ASSERT_EQ(objects[0].size(), 12);
	ASSERT_EQ(objects[1].size(), 12);
	EXPECT_GT(objects[0][0].vertices[0].x, 5); // the first cube in the input
	EXPECT_LT(objects[1][0].vertices[0].x, 5);
}

TEST(GeometrySeparate, OpenOrEmptyInputGivesNothing) {
	ErrorCapture errors;
	EXPECT_EQ(Geometry::separate_objects(DVector<Face3>()).size(), 0);
	// A lone triangle has three edges without a neighbour. Such an open surface yields no object,
	// but it is not treated as an error.
	DVector<Face3> one;
	one.push_back(Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)));
	EXPECT_EQ(Geometry::separate_objects(one).size(), 0);
	EXPECT_EQ(errors.count(), 0u);
}

TEST(GeometrySeparate, EdgeSharedByThreeFacesReports) {
	ErrorCapture errors;
	const Vector3 A(0, 0, 0), B(1, 0, 0);
	DVector<Face3> faces;
	// The first two faces pair up along the edge between A and B. The third wants the same edge,
	// which already has its two faces, so the whole call fails and returns an empty list rather
	// than a partial one.
	faces.push_back(Face3(A, B, Vector3(0, 1, 0)));
	faces.push_back(Face3(B, A, Vector3(0, -1, 0)));
	faces.push_back(Face3(B, A, Vector3(0, 0, 1)));
	EXPECT_EQ(Geometry::separate_objects(faces).size(), 0);
	std::vector<std::string> t = errors.texts();
	ASSERT_EQ(t.size(), 2u);
	// The link failure is reported first as a plain message with its own newline, then the failed
	// condition that ends the call.
	EXPECT_EQ(t[0], "already linked\n");
	EXPECT_EQ(t[1], "Condition ' error ' is true. returned: DVector< DVector< Face3 > >()");
}

TEST(GeometrySeparate, LongStripDoesNotRecursePerFace) {
	// A closed tube of many quads: every face reaches every other through
	// links, so the grouping walks thousands of faces in one object.
	DVector<Face3> faces;
	const int rings = 100;
	const Vector3 c[4] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0) };
	// Every corner comes from this one expression, so neighbouring quads get exactly equal
	// coordinates for the corners they share.
	auto at = [&](int corner, int ring) { return c[corner] + Vector3(0, 0, (real_t)ring); };
	for (int r = 0; r < rings; r++) {
		for (int k = 0; k < 4; k++) {
			// The modulo joins the fourth side back to corner 0, which closes the tube around its
			// axis.
			Vector3 a = at(k, r), b = at((k + 1) % 4, r), a1 = at(k, r + 1), b1 = at((k + 1) % 4, r + 1);
			faces.push_back(Face3(a, b, b1));
			faces.push_back(Face3(b1, a1, a));
		}
	}
	// Close both ends.
	faces.push_back(Face3(at(0, 0), at(2, 0), at(1, 0)));
	faces.push_back(Face3(at(0, 0), at(3, 0), at(2, 0)));
	faces.push_back(Face3(at(0, rings), at(1, rings), at(2, rings)));
	faces.push_back(Face3(at(0, rings), at(2, rings), at(3, rings)));
	DVector<DVector<Face3>> objects = Geometry::separate_objects(faces);
	// The tube has 100 * 4 * 2 side triangles plus 4 at the ends, 804 faces, and all must land in
	// the same object.
	ASSERT_EQ(objects.size(), 1);
	EXPECT_EQ(objects[0].size(), faces.size());
}

/* Atlas packing */

namespace {

// positions[i] belongs to rects[i]. std::vector is used so that a row can be written with nested
// braces; run_atlas copies it into the engine's Vector.
struct AtlasCase {
	const char *name;
	std::vector<Point2i> rects;
	std::vector<Point2i> positions;
	Point2i size;
};

void run_atlas(const AtlasCase &c) {
	Vector<Point2i> rects;
	for (const Point2i &r : c.rects) {
		rects.push_back(r);
	}
	Vector<Point2i> result;
	Point2i size;
	Geometry::make_atlas(rects, result, size);
	// A failed ASSERT leaves only this helper, so the loop in Layouts still runs the remaining
	// rows.
	ASSERT_EQ(result.size(), (int)c.positions.size()) << c.name;
	for (int i = 0; i < result.size(); i++) {
		EXPECT_EQ(result[i], c.positions[i]) << c.name << " rect " << i;
	}
	EXPECT_EQ(size, c.size) << c.name;
}

} // namespace

TEST(GeometryAtlas, Layouts) {
	// The reported size is the extent in use: a single 5x3 rectangle gives 5 by 3. Positions keep
	// the input order even when packing does not: in the third row the 2x2 is listed first but
	// sits below the 8x8 at (0, 8). In the last row the 4x2 and 3x2 share the band below the 8x8,
	// at x = 0 and x = 4, so the total height is 8 + 2 = 10.
	const AtlasCase cases[] = {
		{ "two 4x4 stack in the narrowest trial", { Point2i(4, 4), Point2i(4, 4) }, { Point2i(0, 0), Point2i(0, 4) }, Point2i(4, 8) },
		{ "single 5x3", { Point2i(5, 3) }, { Point2i(0, 0) }, Point2i(5, 3) },
		{ "positions in input order", { Point2i(2, 2), Point2i(8, 8) }, { Point2i(0, 8), Point2i(0, 0) }, Point2i(8, 10) },
		{ "4096 wide", { Point2i(4096, 1) }, { Point2i(0, 0) }, Point2i(4096, 1) },
		{ "next band stacks", { Point2i(8, 8), Point2i(4, 2), Point2i(3, 2) }, { Point2i(0, 0), Point2i(0, 8), Point2i(4, 8) }, Point2i(8, 10) },
	};
	for (const AtlasCase &c : cases) {
		run_atlas(c);
	}
}

TEST(GeometryAtlas, UnpackableInputReportsAndLeavesOutputs) {
	// 4096 is the widest trial, so a width of 4097 fits none. In the last row the heights add up
	// to 2147483647 + 2, which no longer fits a 32-bit int, so the sum has to be checked before it
	// is used.
	struct Case {
		std::vector<Point2i> rects;
		const char *report;
	};
	const Case cases[] = {
		{ {}, "Condition ' p_rects.size()==0 ' is true." },
		{ { Point2i(4097, 1) }, "Condition ' best==-1 ' is true." }, // no trial wide enough
		{ { Point2i(4, 0), Point2i(2, 0) }, "Condition ' best==-1 ' is true." }, // every trial 0 high
		{ { Point2i(4, 4), Point2i(-2, 3) }, "Condition ' p_rects[i].x < 0 || p_rects[i].y < 0 ' is true." },
		{ { Point2i(1, 0x7fffffff), Point2i(1, 2) }, "Condition ' total_height > INT32_MAX ' is true." },
	};
	for (const Case &c : cases) {
		// Created anew for each row, so the count of one report covers this call alone.
		ErrorCapture errors;
		Vector<Point2i> rects;
		for (const Point2i &r : c.rects) {
			rects.push_back(r);
		}
		Vector<Point2i> result;
		// Recognizable values in both outputs show that a failed call leaves them as the caller
		// set them, without clearing or resizing them.
		result.push_back(Point2i(7, 7));
		Point2i size(9, 9);
		Geometry::make_atlas(rects, result, size);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], c.report);
		ASSERT_EQ(result.size(), 1);
		EXPECT_EQ(result[0], Point2i(7, 7));
		EXPECT_EQ(size, Point2i(9, 9));
	}
}
