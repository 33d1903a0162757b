/*
 * Checks an ear-clipping triangulator that turns a contour into a flat list of vertex indices,
 * three to a triangle, together with its area, containment and ear-test helpers. Inputs pass
 * through contour_of into the engine's container and results come back through to_std, so whole
 * index sequences compare at once. Small contours have their exact index order pinned, while
 * larger or self-crossing ones are held to triangle count and total area, measured here in double
 * by cross and shoelace.
 */
#include "core/math/triangulate.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

Vector<Vector2> contour_of(const std::vector<Vector2> &p_points) {
	Vector<Vector2> contour;
	for (const Vector2 &p : p_points) {
		contour.push_back(p);
	}
	return contour;
}

std::vector<int> to_std(const Vector<int> &p_v) {
	std::vector<int> out;
	for (int i = 0; i < p_v.size(); i++) {
		out.push_back(p_v[i]);
	}
	return out;
}

// Twice the signed area of triangle a, b, c, positive for a counter-clockwise turn: (0, 1), (0,
// 0), (1, 0) gives 0 * -1 - (-1 * 1) = 1. The casts widen before subtracting, so the differences
// are not rounded to float.
double cross(const Vector2 &a, const Vector2 &b, const Vector2 &c) {
	return ((double)b.x - a.x) * ((double)c.y - a.y) - ((double)b.y - a.y) * ((double)c.x - a.x);
}

// Positive for counter-clockwise order. The modulo joins the last point to the first, and an empty
// contour gives 0 because the loop is never entered.
double shoelace(const Vector<Vector2> &p_contour) {
	double area = 0;
	const int n = p_contour.size();
	for (int i = 0; i < n; i++) {
		const Vector2 &a = p_contour[i];
		const Vector2 &b = p_contour[(i + 1) % n];
		area += (double)a.x * b.y - (double)a.y * b.x;
	}
	return area * 0.5;
}

// Star-shaped polygon: n points at angles 2*pi*i/n and radii from a fixed
// sequence, counter-clockwise, or clockwise when p_reverse is set.
Vector<Vector2> star(int n, bool p_reverse) {
	std::vector<Vector2> points;
	// Restarting from a fixed state gives the same radii for a given n in both orientations. The
	// multiplication wraps modulo 2^32, which unsigned arithmetic defines, and the radii run from
	// 5.00 to 14.99.
	uint32_t state = 12345;
	for (int i = 0; i < n; i++) {
		state = state * 1103515245u + 12345u;
		const double r = 5.0 + (double)((state >> 16) % 1000) / 100.0;
		const double a = 2.0 * M_PI * i / n;
		points.push_back(Vector2((real_t)(r * std::cos(a)), (real_t)(r * std::sin(a))));
	}
	if (p_reverse) {
		std::vector<Vector2> reversed(points.rbegin(), points.rend());
		points = reversed;
	}
	return contour_of(points);
}

} // namespace

struct TriangulateCase {
	const char *name;
	std::vector<Vector2> contour;
	bool ok;
	std::vector<int> indices;
};

TEST(Triangulate, CasesGiveExactIndices) {
	// Both windings must yield positively wound triangles. The positive square starts with 3, 0, 1
	// and the negative one with 0, 3, 2, and both name (0, 1), (0, 0), (1, 0), whose doubled area
	// is +1.
	const TriangulateCase cases[] = {
		{ "positive triangle", { { 0, 0 }, { 1, 0 }, { 0, 1 } }, true, { 2, 0, 1 } },
		{ "negative triangle", { { 0, 0 }, { 0, 1 }, { 1, 0 } }, true, { 0, 2, 1 } },
		{ "positive square", { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }, true, { 3, 0, 1, 1, 2, 3 } },
		{ "negative square", { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } }, true, { 0, 3, 2, 2, 1, 0 } },
		// A reflex corner at index 4 is skipped until its neighbours are cut.
		{ "concave pentagon", { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 2, 1 }, { 0, 4 } }, true, { 1, 2, 3, 3, 4, 0, 0, 1, 3 } },
		{ "no points", {}, false, {} },
		{ "two points", { { 0, 0 }, { 1, 1 } }, false, {} },
		{ "collinear", { { 0, 0 }, { 1, 1 }, { 2, 2 } }, false, {} },
		// Doubled area 1e-6: positive but under the 0.00001 ear limit.
		{ "sliver", { { 0, 0 }, { 1, 0 }, { 0.5f, 0.000001f } }, false, {} },
		{ "all points equal", { { 3, 3 }, { 3, 3 }, { 3, 3 }, { 3, 3 } }, false, {} },
	};
	for (const TriangulateCase &c : cases) {
		SCOPED_TRACE(c.name);
		Vector<int> result;
		EXPECT_EQ(Triangulate::triangulate(contour_of(c.contour), result), c.ok);
		EXPECT_EQ(to_std(result), c.indices);
	}
}

TEST(Triangulate, AppendsToTheResult) {
	const Vector<Vector2> square = contour_of({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } });
	Vector<int> result;
	result.push_back(99);
	ASSERT_TRUE(Triangulate::triangulate(square, result));
	ASSERT_TRUE(Triangulate::triangulate(square, result));
	// The 99 must survive in front, followed by six indices per call, so a caller who wants a
	// single result has to start with an empty vector.
	EXPECT_EQ(to_std(result), (std::vector<int>{ 99, 3, 0, 1, 1, 2, 3, 3, 0, 1, 1, 2, 3 }));
}

TEST(Triangulate, NonFiniteContourFailsWithNothingAppended) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const std::vector<Vector2> contours[] = {
		{ { 0, 0 }, { 1, 0 }, { nan, 1 } },
		{ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, nan } },
		{ { 0, 0 }, { inf, 0 }, { 0, 1 } },
		{ { -inf, -inf }, { inf, 0 }, { 0, inf }, { 1, 1 } },
	};
	for (const std::vector<Vector2> &c : contours) {
		Vector<int> result;
		EXPECT_FALSE(Triangulate::triangulate(contour_of(c), result));
		EXPECT_EQ(result.size(), 0);
	}
}

// A point listed twice sits on a corner of every candidate that uses its
// twin, and counts as inside it: no ear can be cut there.
TEST(Triangulate, RepeatedPointBlocksItsEars) {
	Vector<int> result;
	// Indices 2 and 4 are both (4, 4). The last check shows the rule directly, with the tested
	// point equal to the triangle's third corner.
	const Vector<Vector2> contour = contour_of({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 4, 4 } });
	EXPECT_FALSE(Triangulate::triangulate(contour, result));
	EXPECT_TRUE(Triangulate::is_inside_triangle(0, 0, 4, 0, 4, 4, 4, 4));
}

TEST(Triangulate, SelfIntersectingContourEndsAndKeepsArea) {
	// Bow tie and a pentagram: either refused, or the ears cut cover the
	// signed area exactly (cutting an ear removes exactly its own area).
	const Vector<Vector2> contours[] = {
		contour_of({ { 0, 0 }, { 2, 2 }, { 2, 0 }, { 0, 2 } }),
		contour_of({ { 0, 3 }, { 2, -3 }, { -3, 1 }, { 3, 1 }, { -2, -3 } }),
	};
	for (const Vector<Vector2> &contour : contours) {
		Vector<int> result;
		if (Triangulate::triangulate(contour, result)) {
			ASSERT_EQ(result.size(), 3 * (contour.size() - 2));
			double sum = 0;
			for (int t = 0; t < result.size(); t += 3) {
				sum += 0.5 * cross(contour[result[t]], contour[result[t + 1]], contour[result[t + 2]]);
			}
			// The absolute value is needed because the emitted triangles are positive whatever the
			// winding: the shoelace area is 0 for the bow tie and -16 for the pentagram.
			EXPECT_NEAR(sum, std::fabs(shoelace(contour)), 1e-4);
		}
	}
}

// The triangle is (0, 0), (4, 0), (0, 4), so inside means x >= 0, y >= 0 and x + y <= 4, limits
// included.
TEST(Triangulate, IsInsideTriangleCountsTheBorder) {
	struct Case {
		real_t px, py;
		bool inside;
	} cases[] = {
		{ 1, 1, true }, // interior
		{ 2, 0, true }, // on an edge
		{ 0, 0, true }, // on a corner
		{ 4, 4, false },
		{ -1, 1, false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Triangulate::is_inside_triangle(0, 0, 4, 0, 0, 4, c.px, c.py), c.inside) << c.px << "," << c.py;
	}
}

TEST(Triangulate, GetAreaIsSignedHalfShoelace) {
	EXPECT_FLOAT_EQ(Triangulate::get_area(contour_of({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } })), 16.0f);
	EXPECT_FLOAT_EQ(Triangulate::get_area(contour_of({ { 0, 4 }, { 4, 4 }, { 4, 0 }, { 0, 0 } })), -16.0f);

	ErrorCapture errors;
	EXPECT_FLOAT_EQ(Triangulate::get_area(Vector<Vector2>()), 0.0f);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' n == 0 ' is true. returned: 0" });
}

TEST(Triangulate, SnipRefusesPositionsOutsideTheWorkingList) {
	const Vector<Vector2> contour = contour_of({ { 0, 0 }, { 1, 0 }, { 0, 1 } });
	const int V[3] = { 0, 1, 2 };
	EXPECT_TRUE(Triangulate::snip(contour, 0, 1, 2, 3, V));
	ErrorCapture errors;
	// Position 3 equals the count and is one past the end of V. The next two calls pass a count
	// larger than the contour's three points and a null list, and one report is expected per call.
	EXPECT_FALSE(Triangulate::snip(contour, 0, 1, 3, 3, V));
	EXPECT_FALSE(Triangulate::snip(contour, 0, 1, 2, 4, V));
	EXPECT_FALSE(Triangulate::snip(contour, 0, 1, 2, 3, nullptr));
	EXPECT_EQ(errors.count(), 3u);
}

// Star-shaped polygons in both orientations: n - 2 triangles, each with a
// positive area, together covering the polygon.
TEST(Triangulate, StarPolygonsInBothOrientations) {
	for (int n : { 5, 17, 64, 301 }) {
		for (bool reverse : { false, true }) {
			SCOPED_TRACE(n);
			const Vector<Vector2> contour = star(n, reverse);
			Vector<int> result;
			ASSERT_TRUE(Triangulate::triangulate(contour, result));
			// Cutting an ear removes one vertex, so 5 points give 3 triangles and 9 indices.
			ASSERT_EQ(result.size(), 3 * (n - 2));
			double sum = 0;
			for (int t = 0; t < result.size(); t += 3) {
				const double a = 0.5 * cross(contour[result[t]], contour[result[t + 1]], contour[result[t + 2]]);
				EXPECT_GT(a, 0.0);
				sum += a;
			}
			EXPECT_NEAR(sum, std::fabs(shoelace(contour)), 1e-3 * std::fabs(shoelace(contour)));
		}
	}
}
