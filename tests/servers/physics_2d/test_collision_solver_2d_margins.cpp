// Convex polygons with margins collide exactly when the gap between them is
// within the sum of their margins, whatever their vertex counts. Where a
// corner faces a corner the separating axis runs through the closest pair of
// vertices: among all pairs for small polygons, by a search of the hulls for
// large ones. The gap is measured here by brute force over every vertex and
// edge.

#include "tests/servers/physics_2d/shape_2d_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

typedef Physics2DServer PS;

// A regular polygon, counter-clockwise.
std::vector<Vector2> margin_test_polygon(int p_sides, double p_radius, double p_phase) {
	std::vector<Vector2> pts;
	for (int i = 0; i < p_sides; i++) {
		const double a = p_phase + 2 * Math_PI * i / p_sides;
		pts.push_back(Vector2(p_radius * std::cos(a), p_radius * std::sin(a)));
	}
	return pts;
}

double margin_test_point_segment(const Vector2 &p, const Vector2 &a, const Vector2 &b) {
	const double ex = b.x - a.x, ey = b.y - a.y;
	double t = ((p.x - a.x) * ex + (p.y - a.y) * ey) / (ex * ex + ey * ey);
	t = t < 0 ? 0 : (t > 1 ? 1 : t);
	const double dx = a.x + t * ex - p.x, dy = a.y + t * ey - p.y;
	return std::sqrt(dx * dx + dy * dy);
}

// Whether an edge normal of p_a separates the two point sets.
bool margin_test_edge_separates(const std::vector<Vector2> &p_a, const std::vector<Vector2> &p_b) {
	for (size_t i = 0; i < p_a.size(); i++) {
		const Vector2 &u = p_a[i], &v = p_a[(i + 1) % p_a.size()];
		const double nx = v.y - u.y, ny = u.x - v.x; // outward for counter-clockwise
		bool all_out = true;
		for (const Vector2 &q : p_b) {
			all_out = all_out && (q.x - u.x) * nx + (q.y - u.y) * ny > 0;
		}
		if (all_out) {
			return true;
		}
	}
	return false;
}

// The distance between two convex polygons; 0 when they overlap.
double margin_test_gap(const std::vector<Vector2> &p_a, const std::vector<Vector2> &p_b) {
	if (!margin_test_edge_separates(p_a, p_b) && !margin_test_edge_separates(p_b, p_a)) {
		return 0;
	}
	double best = 1e30;
	for (int side = 0; side < 2; side++) {
		const std::vector<Vector2> &pts = side ? p_b : p_a;
		const std::vector<Vector2> &poly = side ? p_a : p_b;
		for (const Vector2 &p : pts) {
			for (size_t i = 0; i < poly.size(); i++) {
				best = std::min(best, margin_test_point_segment(p, poly[i], poly[(i + 1) % poly.size()]));
			}
		}
	}
	return best;
}

} // namespace

TEST(Physics2DMargins, PolygonPairsCollideExactlyWithinTheirMargins) {
	const real_t margin = 0.05f; // each; 0.1 together
	struct Sizes {
		int a, b;
	} sizes[] = { { 3, 3 }, { 4, 5 }, { 7, 12 }, { 70, 80 }, { 100, 100 } };
	std::mt19937 rng(2026);
	std::uniform_real_distribution<double> unit(0, 1);
	for (const Sizes &s : sizes) {
		int near = 0, far = 0;
		for (int trial = 0; trial < 80; trial++) {
			const std::vector<Vector2> a = margin_test_polygon(s.a, 1, unit(rng) * 2 * Math_PI);
			const std::vector<Vector2> local_b = margin_test_polygon(s.b, 0.7, unit(rng) * 2 * Math_PI);
			const double dir = unit(rng) * 2 * Math_PI;
			const double dist = 1.2 + unit(rng) * 0.8;
			const Vector2 at(dist * std::cos(dir), dist * std::sin(dir));
			std::vector<Vector2> b;
			for (const Vector2 &p : local_b) {
				b.push_back(p + at);
			}
			const double gap = margin_test_gap(a, b);
			if (std::fabs(gap - 2 * margin) < 1e-3) {
				continue; // too close to the boundary for single precision
			}
			const bool expected = gap <= 2 * margin;
			(expected ? near : far)++;
			DVector<Vector2> pa, pb;
			for (const Vector2 &p : a) {
				pa.push_back(p);
			}
			for (const Vector2 &p : local_b) {
				pb.push_back(p);
			}
			std::unique_ptr<Shape2DSW> sa = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, pa);
			std::unique_ptr<Shape2DSW> sb = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, pb);
			Matrix32 xb;
			xb.set_origin(at);
			const bool got = CollisionSolver2DSW::solve(sa.get(), Matrix32(), Vector2(), sb.get(), xb, Vector2(), nullptr, nullptr, nullptr, margin, margin);
			EXPECT_EQ(got, expected) << s.a << "/" << s.b << " trial " << trial << " gap " << gap;
		}
		// Both verdicts occur for every size.
		EXPECT_GT(near, 5) << s.a << "/" << s.b;
		EXPECT_GT(far, 5) << s.a << "/" << s.b;
	}
}

// Right-angled corners facing each other across a diagonal gap of d * sqrt 2:
// along either edge normal the gap is only d, so past d = 0.0707 (a true gap
// above the 0.1 of both margins) two squares are told apart only by the axis
// through their corners. A quarter disc of 100 arc points has too many pairs
// for every pair to be tried, so its closest corners come from the hull
// search (its arc's middle edge faces that way too).
TEST(Physics2DMargins, FacingCornersAreSeparatedByTheAxisThroughThem) {
	const real_t margin = 0.05f;
	std::vector<Vector2> square = { Vector2(-1, -1), Vector2(0, -1), Vector2(0, 0), Vector2(-1, 0) };
	std::vector<Vector2> quarter = { Vector2(0, 0) };
	for (int i = 0; i < 100; i++) {
		const double a = Math_PI + 0.5 * Math_PI * i / 99; // from (-2, 0) round to (0, -2)
		quarter.push_back(Vector2(2 * std::cos(a), 2 * std::sin(a)));
	}
	// Counter-clockwise: the apex, then the arc from (0, -2) back to (-2, 0).
	std::vector<Vector2> quarter_ccw = { quarter[0] };
	for (int i = 100; i >= 1; i--) {
		quarter_ccw.push_back(quarter[i]);
	}
	struct Case {
		const char *name;
		const std::vector<Vector2> *shape;
		double d;
		bool expected;
	} cases[] = {
		{ "squares, gap 0.085", &square, 0.06, true },
		{ "squares, gap 0.120", &square, 0.085, false },
		{ "quarter discs, gap 0.085", &quarter_ccw, 0.06, true },
		{ "quarter discs, gap 0.120", &quarter_ccw, 0.085, false },
	};
	for (const Case &c : cases) {
		DVector<Vector2> pa, pb;
		for (const Vector2 &p : *c.shape) {
			pa.push_back(p);
			pb.push_back(-p); // the same shape turned half round: its corner faces A's
		}
		std::unique_ptr<Shape2DSW> sa = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, pa);
		std::unique_ptr<Shape2DSW> sb = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, pb);
		Matrix32 xb;
		xb.set_origin(Vector2(c.d, c.d));
		EXPECT_EQ(CollisionSolver2DSW::solve(sa.get(), Matrix32(), Vector2(), sb.get(), xb, Vector2(), nullptr, nullptr, nullptr, margin, margin), c.expected) << c.name;
		EXPECT_EQ(CollisionSolver2DSW::solve(sb.get(), xb, Vector2(), sa.get(), Matrix32(), Vector2(), nullptr, nullptr, nullptr, margin, margin), c.expected) << c.name << ", reversed";
	}
}
