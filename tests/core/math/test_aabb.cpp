/*
 * Runs an axis-aligned box type through tables of inputs and expected answers, most of them
 * against a shared unit box. The rows favour boundaries, such as touching faces, zero sizes, ties
 * between axes and lengths that overflow a float, because the methods differ in whether a boundary
 * counts as a hit. Expected values are compared exactly, apart from clip points, which go through
 * vec3_near. Failure messages mostly carry the case name or the input, so a failing row can be
 * found without a debugger.
 */
#include <gtest/gtest.h>

#include "core/math/aabb.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/core_test_support.h"

namespace {

// The second argument is a size, not the opposite corner. The two coincide here only because the
// box starts at the origin. Several tests share this box, so changing it changes their expected
// values.
const AABB unit(Vector3(0, 0, 0), Vector3(1, 1, 1));

// Sharing a face is not an intersection, yet intersection() still returns the shared face as a box
// of zero width. Boxes that are truly apart give the default box instead, so the two outcomes can
// be told apart.
TEST(AABB, PairRelations) {
	const struct {
		const char *name;
		AABB other;
		bool intersects;
		// Enclosing is lopsided: the inner box may share the minimum corner but must end before
		// the outer maximum. A box from 0.5 with size 0.5 ends exactly at 1 and is refused, and
		// for the same reason a box does not enclose itself.
		bool encloses;
		AABB intersection;
		// The merged box spans the lowest minimum to the highest maximum on each axis. For the
		// overlapping row, y runs from min(0, -1) = -1 to max(1, 0.5) = 1, which gives size 2.
		AABB merge;
	} cases[] = {
		{ "touching on x", AABB(Vector3(1, 0, 0), Vector3(1, 1, 1)), false, false,
		  AABB(Vector3(1, 0, 0), Vector3(0, 1, 1)), AABB(Vector3(0, 0, 0), Vector3(2, 1, 1)) },
		{ "apart on x", AABB(Vector3(2, 0, 0), Vector3(1, 1, 1)), false, false,
		  AABB(), AABB(Vector3(0, 0, 0), Vector3(3, 1, 1)) },
		{ "itself", unit, true, false, unit, unit },
		{ "inside sharing the min corner", AABB(Vector3(0, 0, 0), Vector3(0.5, 0.5, 0.5)), true, true,
		  AABB(Vector3(0, 0, 0), Vector3(0.5, 0.5, 0.5)), unit },
		{ "inside sharing the max face", AABB(Vector3(0.5, 0.5, 0.5), Vector3(0.5, 0.25, 0.25)), true, false,
		  AABB(Vector3(0.5, 0.5, 0.5), Vector3(0.5, 0.25, 0.25)), unit },
		{ "overlapping", AABB(Vector3(0.5, -1, 0.25), Vector3(1, 1.5, 0.5)), true, false,
		  AABB(Vector3(0.5, 0, 0.25), Vector3(0.5, 0.5, 0.5)), AABB(Vector3(0, -1, 0), Vector3(1.5, 2, 1)) },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(unit.intersects(c.other), c.intersects) << c.name;
		EXPECT_EQ(unit.encloses(c.other), c.encloses) << c.name;
		EXPECT_EQ(unit.intersection(c.other), c.intersection) << c.name;
		EXPECT_EQ(unit.merge(c.other), c.merge) << c.name;
	}
	// Merging with the default box always pulls in the origin.
	EXPECT_EQ(AABB(Vector3(5, 5, 5), Vector3(1, 1, 1)).merge(AABB()), AABB(Vector3(0, 0, 0), Vector3(6, 6, 6)));
}

// Points on a face, edge or corner count as inside, unlike the box-against-box test, where contact
// alone is no hit.
TEST(AABB, HasPointIsInclusive) {
	const AABB box(Vector3(0, 0, 0), Vector3(1, 2, 3));
	for (int i = 0; i < 8; i++) {
		EXPECT_TRUE(box.has_point(box.get_endpoint(i))) << i;
	}
	EXPECT_TRUE(box.has_point(Vector3(0.5, 2, 1)));
	// Each point lies 0.001 beyond exactly one of the six faces and within range on the other two
	// axes, so a failure singles out one comparison.
	const Vector3 outside[] = {
		Vector3(-0.001, 1, 1), Vector3(1.001, 1, 1), Vector3(0.5, -0.001, 1), Vector3(0.5, 2.001, 1), Vector3(0.5, 1, -0.001), Vector3(0.5, 1, 3.001)
	};
	for (const Vector3 &p : outside) {
		EXPECT_FALSE(box.has_point(p)) << u8(p);
	}
}

TEST(AABB, GrowExpandAndMeasures) {
	// Only the axes on which the point lies outside change: x stretches down to -1, y up to 2, and
	// z keeps 0 to 1 because 0.5 is already within it.
	EXPECT_EQ(unit.expand(Vector3(-1, 2, 0.5)), AABB(Vector3(-1, 0, 0), Vector3(2, 2, 1)));
	// Every face moves outward by the amount, so the size grows by twice as much: 1 + 2 * 0.5 = 2.
	EXPECT_EQ(unit.grow(0.5), AABB(Vector3(-0.5, -0.5, -0.5), Vector3(2, 2, 2)));
	// The result is the volume, 2 * 3 * 4 = 24, not a surface area, and the position plays no part
	// in it.
	EXPECT_EQ(AABB(Vector3(1, 2, 3), Vector3(2, 3, 4)).get_area(), 24);

	// One negligible size is enough for "no area", while "no surface" needs all three to be
	// negligible. The rows place the cutoff between the two: 0.00001 still counts as zero and
	// 0.0001 does not.
	const struct {
		Vector3 size;
		bool no_area;
		bool no_surface;
	} flat[] = {
		{ Vector3(1, 1, 0), true, false },
		{ Vector3(0, 0, 0), true, true },
		{ Vector3(0.000001, 0.00001, 0), true, true },
		{ Vector3(0.0001, 0, 0), true, false },
		{ Vector3(1, 1, 1), false, false },
	};
	for (const auto &c : flat) {
		const AABB box(Vector3(), c.size);
		EXPECT_EQ(box.has_no_area(), c.no_area) << u8(c.size);
		EXPECT_EQ(box.has_no_surface(), c.no_surface) << u8(c.size);
	}
}

// Ties go to the lowest axis index: sizes (1, 3, 3) give 1 as the longest, and a cube gives 0 for
// both questions.
TEST(AABB, LongestAndShortestAxes) {
	const struct {
		Vector3 size;
		int longest;
		int shortest;
	} cases[] = {
		{ Vector3(2, 2, 1), 0, 2 },
		{ Vector3(1, 1, 1), 0, 0 },
		{ Vector3(1, 3, 3), 1, 0 },
		{ Vector3(3, 1, 2), 0, 1 },
		{ Vector3(1, 2, 5), 2, 0 },
	};
	for (const auto &c : cases) {
		// The box sits away from the origin to show that its position has no influence on the axis
		// chosen.
		const AABB box(Vector3(7, 7, 7), c.size);
		EXPECT_EQ(box.get_longest_axis_index(), c.longest) << u8(c.size);
		EXPECT_EQ(box.get_shortest_axis_index(), c.shortest) << u8(c.size);
		// A default vector is all zeros, so setting one component gives the unit vector of the
		// expected axis.
		Vector3 longest, shortest;
		longest[c.longest] = 1;
		shortest[c.shortest] = 1;
		EXPECT_EQ(box.get_longest_axis(), longest) << u8(c.size);
		EXPECT_EQ(box.get_shortest_axis(), shortest) << u8(c.size);
		EXPECT_EQ(box.get_longest_axis_size(), c.size[c.longest]);
		EXPECT_EQ(box.get_shortest_axis_size(), c.size[c.shortest]);
	}
}

TEST(AABB, EndpointsAndEdges) {
	const AABB box(Vector3(0, 0, 0), Vector3(1, 2, 3));
	// The index works as three bits that pick the far side: 4 for x, 2 for y and 1 for z. Index 5
	// is 4 + 1, hence far x, near y and far z: (1, 0, 3).
	const Vector3 corners[8] = {
		Vector3(0, 0, 0), Vector3(0, 0, 3), Vector3(0, 2, 0), Vector3(0, 2, 3),
		Vector3(1, 0, 0), Vector3(1, 0, 3), Vector3(1, 2, 0), Vector3(1, 2, 3)
	};
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(box.get_endpoint(i), corners[i]) << i;
	}

	// Each edge joins two corners differing on one axis; the bottom ring,
	// the top ring, then the verticals.
	const struct {
		Vector3 from, to;
	} edges[12] = {
		{ Vector3(1, 0, 0), Vector3(0, 0, 0) },
		{ Vector3(1, 0, 3), Vector3(1, 0, 0) },
		{ Vector3(0, 0, 3), Vector3(1, 0, 3) },
		{ Vector3(0, 0, 0), Vector3(0, 0, 3) },
		{ Vector3(0, 2, 0), Vector3(1, 2, 0) },
		{ Vector3(1, 2, 0), Vector3(1, 2, 3) },
		{ Vector3(1, 2, 3), Vector3(0, 2, 3) },
		{ Vector3(0, 2, 3), Vector3(0, 2, 0) },
		{ Vector3(0, 0, 3), Vector3(0, 2, 3) },
		{ Vector3(0, 0, 0), Vector3(0, 2, 0) },
		{ Vector3(1, 0, 0), Vector3(1, 2, 0) },
		{ Vector3(1, 0, 3), Vector3(1, 2, 3) },
	};
	// Both ends are compared separately, so the direction of an edge is part of the contract and
	// not just the pair of corners.
	for (int i = 0; i < 12; i++) {
		Vector3 from, to;
		box.get_edge(i, from, to);
		EXPECT_EQ(from, edges[i].from) << i;
		EXPECT_EQ(to, edges[i].to) << i;
	}
}

TEST(AABB, BadCornerAndEdgeIndicesReport) {
	const AABB box(Vector3(0, 0, 0), Vector3(1, 2, 3));
	ErrorCapture errors;
	// The fallback value equals corner 0 of this box, so the return value alone cannot reveal a
	// bad index; only the captured error does.
	EXPECT_EQ(box.get_endpoint(8), Vector3(0, 0, 0));
	EXPECT_EQ(box.get_endpoint(-1), Vector3(0, 0, 0));
	// These values match no corner of the box, so finding them unchanged proves that a refused
	// index writes neither output.
	Vector3 from(5, 5, 5), to(6, 6, 6);
	box.get_edge(12, from, to);
	box.get_edge(-1, from, to);
	EXPECT_EQ(from, Vector3(5, 5, 5));
	EXPECT_EQ(to, Vector3(6, 6, 6));

	// This has to be an assertion because the lines below index into the list. Entries 0 and 1
	// come from the two corner calls, 2 and 3 from the two edge calls. Message, function and file
	// are compared as text, so rewording a check or moving a method to another file means updating
	// this test.
	ASSERT_EQ(errors.count(), 4u);
	EXPECT_EQ(errors.get()[0].error, "Method/Function Failed, returning: Vector3()");
	EXPECT_EQ(errors.get()[0].function, "get_endpoint");
	EXPECT_EQ(errors.get()[0].file, "core/math/aabb.h");
	EXPECT_EQ(errors.get()[2].error, "Index p_edge out of size (12).");
	EXPECT_EQ(errors.get()[2].function, "get_edge");
	EXPECT_EQ(errors.get()[2].file, "core/math/aabb.cpp");
}

// Each axis is decided on its own: a positive component picks the minimum side, a zero or negative
// one the maximum side. Thus (1, -1, 0) gives (0, 2, 2), and a zero direction gives the far
// corner.
TEST(AABB, SupportIsTheCornerAgainstTheDirection) {
	const AABB box(Vector3(0, 0, 0), Vector3(2, 2, 2));
	const struct {
		Vector3 n;
		Vector3 support;
	} cases[] = {
		{ Vector3(1, 1, 1), Vector3(0, 0, 0) },
		{ Vector3(0, 0, 0), Vector3(2, 2, 2) },
		{ Vector3(-1, -1, -1), Vector3(2, 2, 2) },
		{ Vector3(1, -1, 0), Vector3(0, 2, 2) },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(box.get_support(c.n), c.support) << u8(c.n);
	}
}

// A hit needs at least one corner strictly over the plane and at least one that is not. This makes
// contact asymmetric, as the rows with distances 2 and 0 show.
TEST(AABB, IntersectsPlane) {
	const AABB box(Vector3(0, 0, 0), Vector3(2, 2, 2));
	const struct {
		// For the diagonal planes the farthest corner (2, 2, 2) lies at 6 / sqrt(3), about 3.464,
		// along the normal. Distance 3.4 therefore still cuts the corner off and 3.5 misses it.
		Plane plane;
		bool hit;
	} cases[] = {
		{ Plane(Vector3(0, 1, 0), 1), true },
		{ Plane(Vector3(0, 1, 0), 2), false }, // touching from below: no corner is over
		{ Plane(Vector3(0, 1, 0), 0), true },  // touching from above: the bottom counts as under
		{ Plane(Vector3(0, 1, 0), 3), false },
		{ Plane(Vector3(0, 1, 0), -1), false },
		{ Plane(Vector3(1, 1, 1).normalized(), 3.4), true },
		{ Plane(Vector3(1, 1, 1).normalized(), 3.5), false },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(box.intersects_plane(c.plane), c.hit) << u8(c.plane);
	}
}

TEST(AABB, IntersectsConvexShape) {
	// The cube -1..1 as six outward planes.
	const Plane cube[6] = {
		Plane(Vector3(1, 0, 0), 1), Plane(Vector3(-1, 0, 0), 1),
		Plane(Vector3(0, 1, 0), 1), Plane(Vector3(0, -1, 0), 1),
		Plane(Vector3(0, 0, 1), 1), Plane(Vector3(0, 0, -1), 1)
	};
	// A box is rejected when it lies wholly over one of the planes. A box starting at x = 1 has
	// corners on the plane, which are not over it, so contact counts here although it does not
	// between two boxes.
	const struct {
		AABB box;
		bool inside;
	} cases[] = {
		{ AABB(Vector3(-0.5, -0.5, -0.5), Vector3(1, 1, 1)), true },
		{ AABB(Vector3(0.5, 0.5, 0.5), Vector3(5, 5, 5)), true },
		{ AABB(Vector3(1, 0, 0), Vector3(1, 1, 1)), true }, // touching a face
		{ AABB(Vector3(1.01, 0, 0), Vector3(1, 1, 1)), false },
		{ AABB(Vector3(-5, -5, -5), Vector3(1, 1, 1)), false },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.box.intersects_convex_shape(cube, 6), c.inside) << u8(c.box);
	}
	// With a count of zero there is no plane that could reject the box, so even a distant one is
	// accepted.
	EXPECT_TRUE(AABB(Vector3(9, 9, 9), Vector3(1, 1, 1)).intersects_convex_shape(cube, 0));
}

TEST(AABB, IntersectsSegment) {
	const struct {
		Vector3 from, to;
		bool hit;
		// The clip point is where the segment enters, and the normal is the outward normal of the
		// face it enters through. A segment starting inside enters no face, so it gets its own
		// start and a zero normal. When two faces are reached at the same moment, as at the edge,
		// the earlier axis supplies the normal, here x.
		Vector3 clip, normal;
	} cases[] = {
		{ Vector3(-1, 0.5, 0.5), Vector3(2, 0.5, 0.5), true, Vector3(0, 0.5, 0.5), Vector3(-1, 0, 0) },
		{ Vector3(2, 0.5, 0.5), Vector3(-1, 0.5, 0.5), true, Vector3(1, 0.5, 0.5), Vector3(1, 0, 0) },
		{ Vector3(0.5, 3, 0.5), Vector3(0.5, -3, 0.5), true, Vector3(0.5, 1, 0.5), Vector3(0, 1, 0) },
		{ Vector3(-2, 0.5, 0.5), Vector3(-1, 0.5, 0.5), false, Vector3(), Vector3() },                    // ends before
		{ Vector3(0.5, 0.5, 0.5), Vector3(5, 0.5, 0.5), true, Vector3(0.5, 0.5, 0.5), Vector3(0, 0, 0) }, // starts inside
		{ Vector3(-1, 2, 0.5), Vector3(2, 2, 0.5), false, Vector3(), Vector3() },                         // passes above
		{ Vector3(-1, -1, 0.5), Vector3(2, 2, 0.5), true, Vector3(0, 0, 0.5), Vector3(-1, 0, 0) },        // through the edge
		// Ends further apart than a float reaches: the length is infinite.
		{ Vector3(0.5, -2e38f, 0.5), Vector3(0.5, 2e38f, 0.5), true, Vector3(0.5, 0, 0.5), Vector3(0, -1, 0) },
		{ Vector3(3e38f, 0.5, 0.5), Vector3(-3e38f, 0.5, 0.5), true, Vector3(1, 0.5, 0.5), Vector3(1, 0, 0) },
		{ Vector3(-2e38f, -2e38f, 0.5), Vector3(2e38f, 2e38f, 0.5), true, Vector3(0, 0, 0.5), Vector3(-1, 0, 0) },
		{ Vector3(2, -2e38f, 0.5), Vector3(2, 2e38f, 0.5), false, Vector3(), Vector3() },
		{ Vector3(0.5, 2e38f, 0.5), Vector3(0.5, -2e38f, 5), false, Vector3(), Vector3() }, // passes beside
	};
	// In the last row the segment reaches the height of the box halfway along, where z is 0.5 +
	// 4.5 / 2 = 2.75, well outside 0 to 1. An infinite length must not turn that into a hit.
	for (const auto &c : cases) {
		Vector3 clip(99, 99, 99), normal(99, 99, 99);
		EXPECT_EQ(unit.intersects_segment(c.from, c.to, &clip, &normal), c.hit) << u8(c.from) << " to " << u8(c.to);
		// The outputs are compared only after a hit; nothing is promised here about their contents
		// after a miss.
		if (c.hit) {
			EXPECT_TRUE(vec3_near(clip, c.clip)) << u8(c.from) << " to " << u8(c.to);
			EXPECT_EQ(normal, c.normal) << u8(c.from) << " to " << u8(c.to);
		}
	}
	// Both output pointers may be left out when only the yes or no answer is wanted.
	EXPECT_TRUE(unit.intersects_segment(Vector3(-1, 0.5, 0.5), Vector3(2, 0.5, 0.5)));
}

TEST(AABB, IntersectsRay) {
	const struct {
		// The direction need not have unit length: (0, -2, 0) still finds the top face at y = 1.
		// Unlike a segment, a ray starting inside reports the face behind it, with that face's
		// normal, so the clip point can lie before the start.
		Vector3 from, dir;
		bool hit;
		Vector3 clip, normal;
	} cases[] = {
		{ Vector3(-1, 0.5, 0.5), Vector3(1, 0, 0), true, Vector3(0, 0.5, 0.5), Vector3(-1, 0, 0) },
		{ Vector3(-1, 0.5, 0.5), Vector3(-1, 0, 0), false, Vector3(), Vector3() },
		{ Vector3(-1, 0.5, 0.5), Vector3(0, 1, 0), false, Vector3(), Vector3() }, // outside the x range
		{ Vector3(0.5, 5, 0.5), Vector3(0, -2, 0), true, Vector3(0.5, 1, 0.5), Vector3(0, 1, 0) },
		{ Vector3(0.5, 0.5, 0.5), Vector3(0, 0, 1), true, Vector3(0.5, 0.5, 0), Vector3(0, 0, -1) }, // starts inside: behind from
		{ Vector3(-1, 2, 0.5), Vector3(1, 0, 0), false, Vector3(), Vector3() },
	};
	for (const auto &c : cases) {
		Vector3 clip(99, 99, 99), normal(99, 99, 99);
		EXPECT_EQ(unit.intersects_ray(c.from, c.dir, &clip, &normal), c.hit) << u8(c.from) << " dir " << u8(c.dir);
		if (c.hit) {
			EXPECT_TRUE(vec3_near(clip, c.clip)) << u8(c.from) << " dir " << u8(c.dir);
			EXPECT_EQ(normal, c.normal) << u8(c.from) << " dir " << u8(c.dir);
		}
	}
	EXPECT_TRUE(unit.intersects_ray(Vector3(-1, 0.5, 0.5), Vector3(1, 0, 0)));
}

TEST(AABB, TextForm) {
	EXPECT_EQ(u8(unit), "0, 0, 0 - 1, 1, 1");
	// The second triple is the size, not the far corner, which would read -1.25, 5, 10 for this
	// box.
	EXPECT_EQ(u8(AABB(Vector3(-1.5, 2, 0), Vector3(0.25, 3, 10))), "-1.5, 2, 0 - 0.25, 3, 10");
}

} // namespace
