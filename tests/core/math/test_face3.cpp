/*
 * Checks Face3's plane, split, side, distance, intersection and support queries against small
 * triangles whose answers can be worked out by hand. Several tests walk a table and attach the
 * row's name or coordinates to a failure, so the broken row can be told apart. Where a query fills
 * caller arrays, its count is checked with ASSERT first, because the entries past that count still
 * hold what an earlier call left there. The random point test also depends on the order of its
 * calls, since it reseeds a global generator.
 */
#include <gtest/gtest.h>

#include "core/math/face3.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/core_test_support.h"

namespace {

// Lies in y = 0; its clockwise normal is (0, -1, 0).
const Face3 floor_tri(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0));
// Lies in z = 0, right angle at the origin.
const Face3 xy_tri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));

TEST(Face3, PlaneAreaMedianAndText) {
	const Plane cw = floor_tri.get_plane();
	EXPECT_EQ(cw.normal, Vector3(0, -1, 0));
	EXPECT_EQ(cw.d, 0);
	EXPECT_EQ(floor_tri.get_plane(COUNTERCLOCKWISE).normal, Vector3(0, 1, 0));
	// Both legs have length 1, so their cross product has length 1, while the triangle covers 0.5.
	EXPECT_EQ(floor_tri.get_area(), 1) << "twice the triangle's area";
	EXPECT_TRUE(vec3_near(floor_tri.get_median_point(), Vector3(1.0 / 3.0, 0, 1.0 / 3.0), 1e-7));
	EXPECT_EQ(u8(floor_tri), "0, 0, 0, 0, 0, 1, 1, 0, 0");

	const Face3 raised(Vector3(0, 2, 0), Vector3(0, 2, 1), Vector3(1, 2, 0));
	// A plane holds the points where normal.dot(p) equals d, so with the normal pointing down the
	// height y = 2 gives d = -2.
	EXPECT_EQ(raised.get_plane(), Plane(Vector3(0, -1, 0), -2));
	// Two equal corners span no plane; the normal must come back as zero, not as NaN from
	// normalizing a zero vector.
	EXPECT_EQ(Face3(Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(2, 0, 0)).get_plane().normal, Vector3(0, 0, 0));
}

TEST(Face3, ClockDirectionIsRelativeToTheOrigin) {
	// f lies at y = 1, so its clockwise normal (0, -1, 0) points back towards the origin. g is f
	// moved down to y = -1: the normal stays the same but now points away from the origin.
	const Face3 f(Vector3(0, 1, 0), Vector3(0, 1, 1), Vector3(1, 1, 0));
	EXPECT_EQ(f.get_clock_dir(), CLOCKWISE);
	EXPECT_EQ(Face3(f.vertices[0], f.vertices[2], f.vertices[1]).get_clock_dir(), COUNTERCLOCKWISE);
	// The same winding seen from the other side of the origin flips.
	const Face3 g(Vector3(0, -1, 0), Vector3(0, -1, 1), Vector3(1, -1, 0));
	EXPECT_EQ(g.get_clock_dir(), COUNTERCLOCKWISE);
}

TEST(Face3, Degenerate) {
	// Besides repeated and collinear corners, the rows bracket a tolerance: legs of 1e-5 count as
	// collapsed, legs of 0.01 do not.
	const struct {
		Face3 f;
		bool degenerate;
	} cases[] = {
		{ Face3(Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3(4, 5, 6)), true },
		{ Face3(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2)), true },
		{ Face3(Vector3(0, 0, 0), Vector3(0.00001, 0, 0), Vector3(0, 0.00001, 0)), true },
		{ Face3(Vector3(0, 0, 0), Vector3(0.01, 0, 0), Vector3(0, 0.01, 0)), false },
		{ floor_tri, false },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.f.is_degenerate(), c.degenerate) << u8(c.f);
	}
}

TEST(Face3, SplitByPlane) {
	const Plane y0(Vector3(0, 1, 0), 0);
	Face3 res[3];
	bool over[3];

	// The first edge is cut at (0, 0, 0) and the last at (0.5, 0, 0). That leaves a quad over the
	// plane, returned as its corners 0, 1, 2 and 2, 3, 0, and then one triangle under it, which is
	// why res needs three entries.
	const Face3 crossing(Vector3(0, -1, 0), Vector3(0, 1, 0), Vector3(1, 1, 0));
	ASSERT_EQ(crossing.split_by_plane(y0, res, over), 3);
	EXPECT_EQ(res[0], Face3(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)));
	EXPECT_EQ(res[1], Face3(Vector3(1, 1, 0), Vector3(0.5, 0, 0), Vector3(0, 0, 0)));
	EXPECT_EQ(res[2], Face3(Vector3(0, -1, 0), Vector3(0, 0, 0), Vector3(0.5, 0, 0)));
	EXPECT_TRUE(over[0]);
	EXPECT_TRUE(over[1]);
	EXPECT_FALSE(over[2]);

	const Face3 above(Vector3(0, 1, 0), Vector3(0, 2, 1), Vector3(1, 3, 0));
	ASSERT_EQ(above.split_by_plane(y0, res, over), 1);
	EXPECT_EQ(res[0], above);
	EXPECT_TRUE(over[0]);

	const Face3 below(Vector3(0, -1, 0), Vector3(0, -2, 1), Vector3(1, -3, 0));
	ASSERT_EQ(below.split_by_plane(y0, res, over), 1);
	EXPECT_EQ(res[0], below);
	EXPECT_FALSE(over[0]);

	// Lying in the plane: once as over, once as under.
	ASSERT_EQ(floor_tri.split_by_plane(y0, res, over), 2);
	EXPECT_EQ(res[0], floor_tri);
	EXPECT_EQ(res[1], floor_tri);
	EXPECT_TRUE(over[0]);
	EXPECT_FALSE(over[1]);

	// One vertex on the plane, the other two over it: the last edge ends on
	// the plane and reports a crossing there, so the over list holds four
	// points and a second, degenerate triangle comes back.
	const Face3 touching(Vector3(0, 0, 0), Vector3(0, 1, 1), Vector3(1, 1, 0));
	ASSERT_EQ(touching.split_by_plane(y0, res, over), 2);
	EXPECT_EQ(res[0], touching);
	EXPECT_EQ(res[1], Face3(Vector3(1, 1, 0), Vector3(0, 0, 0), Vector3(0, 0, 0)));
	EXPECT_TRUE(over[0]);
	EXPECT_TRUE(over[1]);
}

TEST(Face3, SplitByPlaneFailures) {
	const Plane y0(Vector3(0, 1, 0), 0);
	Face3 res[3];
	bool over[3];
	// Has to exist before the calls. The reports are read back by position, so the order of the
	// two splits matters.
	ErrorCapture errors;

	EXPECT_EQ(Face3(Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(2, -1, 0)).split_by_plane(y0, res, over), 0);
	// A vertex on the plane with the others on opposite sides fills both
	// lists: the crossing at the far end of the last edge is that vertex.
	EXPECT_EQ(Face3(Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(1, -1, 1)).split_by_plane(y0, res, over), 0);

	ASSERT_EQ(errors.count(), 2u);
	// The message quotes the failed condition character for character, so rewording or respacing
	// that condition changes this string.
	EXPECT_EQ(errors.get()[0].error, "Condition ' is_degenerate() ' is true. returned: 0");
	EXPECT_EQ(errors.get()[0].function, "split_by_plane");
	EXPECT_EQ(errors.get()[0].file, "core/math/face3.cpp");
	EXPECT_EQ(errors.get()[1].error, "Condition ' above_count>=4 && below_count>=4 ' is true. returned: 0");
}

TEST(Face3, SideOf) {
	// Over is the side the normal points to. The clockwise normal of floor_tri points down, so a
	// triangle at y = -1 is over and one at y = 1 is under. A corner on the plane counts for
	// neither side, and offsets of 5e-6 still count as on it.
	const struct {
		const char *name;
		Face3 other;
		Face3::Side side;
	} cases[] = {
		{ "same", floor_tri, Face3::SIDE_COPLANAR },
		{ "shifted along the normal", Face3(Vector3(0, -1, 0), Vector3(0, -1, 1), Vector3(1, -1, 0)), Face3::SIDE_OVER },
		{ "shifted against the normal", Face3(Vector3(0, 1, 0), Vector3(0, 1, 1), Vector3(1, 1, 0)), Face3::SIDE_UNDER },
		{ "crossing", Face3(Vector3(0, -1, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)), Face3::SIDE_SPANNING },
		{ "touching from over", Face3(Vector3(0, 0, 0), Vector3(0, -1, 1), Vector3(1, -1, 0)), Face3::SIDE_OVER },
		{ "within the tolerance", Face3(Vector3(0, 0.000005, 0), Vector3(0, -0.000005, 1), Vector3(1, 0, 0)), Face3::SIDE_COPLANAR },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(floor_tri.get_side_of(c.other), c.side) << c.name;
	}
	// The winding flips the plane, and with it over and under.
	EXPECT_EQ(floor_tri.get_side_of(cases[1].other, COUNTERCLOCKWISE), Face3::SIDE_UNDER);
}

TEST(Face3, ClosestPoint) {
	// In the clamped rows the nearest point of the line BC lies off the edge: measured from B, (3,
	// 0.5, 0) falls at -0.75 and goes to B, (0.5, 3, -2) falls at 1.75 and goes to C.
	const struct {
		Vector3 p;
		Vector3 closest;
	} cases[] = {
		{ Vector3(0.25, 0.25, 5), Vector3(0.25, 0.25, 0) }, // inside
		{ Vector3(-1, -1, 0), Vector3(0, 0, 0) },           // corner A
		{ Vector3(2, -1, 0), Vector3(1, 0, 0) },            // corner B
		{ Vector3(-1, 2, 0), Vector3(0, 1, 0) },            // corner C
		{ Vector3(0.5, -1, 0), Vector3(0.5, 0, 0) },        // edge AB
		{ Vector3(-1, 0.5, 0), Vector3(0, 0.5, 0) },        // edge AC
		{ Vector3(1, 1, 0), Vector3(0.5, 0.5, 0) },         // edge BC
		{ Vector3(3, 0.5, 0), Vector3(1, 0, 0) },           // beyond B, clamped
		{ Vector3(0.5, 3, -2), Vector3(0, 1, 0) },          // beyond C, clamped
	};
	for (const auto &c : cases) {
		EXPECT_TRUE(vec3_near(xy_tri.get_closest_point_to(c.p), c.closest)) << u8(c.p);
	}
}

TEST(Face3, IntersectsAABB) {
	const AABB box(Vector3(0, 0, 0), Vector3(1, 1, 1));
	// The two rows at the vertical edge differ only along the axis (1, 1, 0), where the box
	// reaches 2. The triangle with 1.7 starts at 1.7 + 0.5 = 2.2 and misses, although its x and y
	// extents overlap the box; with 1.3 it starts at 1.8 and hits.
	const struct {
		const char *name;
		Face3 f;
		bool hit;
	} cases[] = {
		{ "large triangle through the box", Face3(Vector3(-1, 0.5, -1), Vector3(3, 0.5, -1), Vector3(-1, 0.5, 3)), true },
		{ "the same above the box: plane test", Face3(Vector3(-1, 2, -1), Vector3(3, 2, -1), Vector3(-1, 2, 3)), false },
		{ "plane cuts the box, x extent ends before it: axis test", Face3(Vector3(-3, 0.5, 0), Vector3(-2, 0.5, 0), Vector3(-2, 0.5, 1)), false },
		{ "beside a vertical edge: cross axis", Face3(Vector3(1.7, 0.5, 0.5), Vector3(0.5, 1.7, 0.5), Vector3(1.7, 1.7, 0.5)), false },
		{ "over that edge", Face3(Vector3(1.3, 0.5, 0.5), Vector3(0.5, 1.3, 0.5), Vector3(1.7, 1.7, 0.5)), true },
		{ "small triangle inside", Face3(Vector3(0.2, 0.2, 0.2), Vector3(0.4, 0.2, 0.3), Vector3(0.3, 0.5, 0.4)), true },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.f.intersects_aabb(box), c.hit) << c.name;
	}
}

TEST(Face3, RayAndSegment) {
	Vector3 at;
	EXPECT_TRUE(xy_tri.intersects_ray(Vector3(0.25, 0.25, 5), Vector3(0, 0, -1), &at));
	EXPECT_TRUE(vec3_near(at, Vector3(0.25, 0.25, 0)));
	EXPECT_FALSE(xy_tri.intersects_ray(Vector3(0.25, 0.25, 5), Vector3(0, 0, 1)));
	EXPECT_FALSE(xy_tri.intersects_ray(Vector3(2, 2, 5), Vector3(0, 0, -1)));

	EXPECT_TRUE(xy_tri.intersects_segment(Vector3(0.25, 0.25, 1), Vector3(0.25, 0.25, -1), &at));
	EXPECT_TRUE(vec3_near(at, Vector3(0.25, 0.25, 0)));
	EXPECT_FALSE(xy_tri.intersects_segment(Vector3(0.25, 0.25, 2), Vector3(0.25, 0.25, 1)));
}

TEST(Face3, ProjectRange) {
	// -99 lies below every projected value, so min would keep it if the call widened the range
	// instead of replacing it.
	real_t min = -99, max = -99;
	xy_tri.project_range(Vector3(1, 0, 0), Transform(), min, max);
	EXPECT_EQ(min, 0);
	EXPECT_EQ(max, 1);
	// The corners move to x = 5, 6 and 5, which gives 10, 12 and 11 along this axis.
	xy_tri.project_range(Vector3(2, 1, 0), Transform(Matrix3(), Vector3(5, 0, 0)), min, max);
	EXPECT_EQ(min, 10) << "the axis is not normalized";
	EXPECT_EQ(max, 12);
}

TEST(Face3, Support) {
	Vector3 out[3];
	int count = -1;

	// Along the face's own normal: the whole face, up to max.
	const Vector3 n = xy_tri.get_plane().normal;
	xy_tri.get_support(n, Transform(), out, &count, 3);
	ASSERT_EQ(count, 3);
	EXPECT_EQ(out[2], xy_tri.vertices[2]);
	xy_tri.get_support(n, Transform(), out, &count, 2);
	ASSERT_EQ(count, 2);
	EXPECT_EQ(out[0], xy_tri.vertices[0]);
	EXPECT_EQ(out[1], xy_tri.vertices[1]);

	// A direction that faces an edge squarely ties its two corners and returns both. For (-1, 0,
	// 0) the dot products are 0, -1 and 0, so corners 2 and 0 tie, in the order of the edge 2 to
	// 0.
	const struct {
		Vector3 dir;
		int count;
		Vector3 points[2];
	} cases[] = {
		{ Vector3(0, -1, 0), 2, { Vector3(0, 0, 0), Vector3(1, 0, 0) } }, // edge 0 to 1
		{ Vector3(-1, -1, 0), 1, { Vector3(0, 0, 0), Vector3() } },       // vertex 0
		{ Vector3(-1, 0, 0), 2, { Vector3(0, 1, 0), Vector3(0, 0, 0) } }, // edge 2 to 0
		{ Vector3(1, 0.3, 0), 1, { Vector3(1, 0, 0), Vector3() } },       // vertex 1
	};
	for (const auto &c : cases) {
		count = -1;
		xy_tri.get_support(c.dir, Transform(), out, &count, 3);
		ASSERT_EQ(count, c.count) << u8(c.dir);
		for (int i = 0; i < count; i++) {
			EXPECT_EQ(out[i], c.points[i]) << u8(c.dir) << " " << i;
		}
	}

	// The direction is given in the parent space; the points come back there.
	const Transform t(Matrix3(Vector3(0, 0, 1), Math_PI / 2), Vector3(10, 0, 0));
	// Only the basis is applied, as a direction must not pick up the translation. In the
	// triangle's own space this is (0, -1, 0) again, the edge 0 to 1.
	xy_tri.get_support(t.basis.xform(Vector3(0, -1, 0)), t, out, &count, 3);
	ASSERT_EQ(count, 2);
	EXPECT_TRUE(vec3_near(out[0], t.xform(Vector3(0, 0, 0))));
	EXPECT_TRUE(vec3_near(out[1], t.xform(Vector3(1, 0, 0))));

	count = -1;
	xy_tri.get_support(n, Transform(), out, &count, 0);
	EXPECT_EQ(count, -1) << "max 0 writes nothing";
}

TEST(Face3, RandomPointInside) {
	Math::seed(42);
	for (int i = 0; i < 100; i++) {
		const Vector3 p = xy_tri.get_random_point_inside();
		EXPECT_GE(p.x, -1e-6);
		EXPECT_GE(p.y, -1e-6);
		EXPECT_LE(p.x + p.y, 1 + 1e-6);
		EXPECT_EQ(p.z, 0);
	}
	// Two draws of the global generator per point.
	Math::seed(42);
	xy_tri.get_random_point_inside();
	// This is the third value after the seed if a point costs two draws. The sequence below
	// discards two values by hand and compares the next one.
	uint32_t after_one_point = Math::rand();
	Math::seed(42);
	Math::rand();
	Math::rand();
	EXPECT_EQ(after_one_point, Math::rand());
	// The generator is global, so a fixed seed keeps later tests from depending on where this one
	// stopped.
	Math::seed(1234567);
}

} // namespace
