/*
 * Checks the polygon path finder against worked shapes, against a second shortest-path
 * calculation, and against broken input. Rings of points become flat point and index lists for
 * setup, and returned paths are copied into standard vectors so that they can be compared whole.
 * The random test asks only that a path be no shorter than the reference length, while the fixed
 * shapes pin exact corners, error texts and tie-breaking order. Saved data is also loaded back,
 * directly as a dictionary and through files, and a refused load has to leave the finder's earlier
 * data in place.
 */
#include "scene/resources/polygon_path_finder.h"

#include <cmath>
#include <limits>
#include <random>

#include "core/array.h"
#include "core/dictionary.h"
#include "tests/scene/resources/scene_resource_test_util.h"

namespace {

using PathFinderTest = SceneResourceTest<PolygonPathFinder>;

const float NaN = std::numeric_limits<float>::quiet_NaN();

typedef std::vector<Vector2> Poly;

// Rings of points, each closed back to its first point, as setup takes them.
Ref<PolygonPathFinder> make_finder(const std::vector<Poly> &p_rings) {
	// The connection list is flat, two point indices per edge. A triangle added after a four-point
	// ring has base 4 and gives 4,5, 5,6, 6,4; the modulo makes the closing edge.
	Vector2Array pts;
	IntArray con;
	for (const Poly &ring : p_rings) {
		// Taken before the ring's points are added, so that it is the index of the ring's first
		// point.
		int base = pts.size();
		for (size_t i = 0; i < ring.size(); i++) {
			pts.push_back(ring[i]);
			con.push_back(base + (int)i);
			con.push_back(base + (int)((i + 1) % ring.size()));
		}
	}
	Ref<PolygonPathFinder> f = memnew(PolygonPathFinder);
	f->setup(pts, con);
	return f;
}

// A standard vector can be compared whole with EXPECT_EQ and printed by the test library when it
// differs.
std::vector<Vector2> to_std(const Vector2Array &p_a) {
	std::vector<Vector2> v;
	for (int i = 0; i < p_a.size(); i++)
		v.push_back(p_a[i]);
	return v;
}

float path_length(const std::vector<Vector2> &p_path) {
	// Starting at the second point gives 0 for an empty path or a single point.
	float len = 0;
	for (size_t i = 1; i < p_path.size(); i++)
		len += p_path[i - 1].distance_to(p_path[i]);
	return len;
}

// -- An independent reference: even-odd inside test, proper crossings by
// orientation, and Dijkstra over the visibility graph of the polygon's
// vertices and the two ends. Gives the shortest path length.

double orient(Vector2 a, Vector2 b, Vector2 c) {
	// Twice the signed area of the triangle a, b, c: its sign tells on which side of the line a-b
	// the point c lies, and 0 means on the line. For (0,0), (1,0), (0,1) it is 1. The products are
	// taken in double to limit rounding near 0.
	return (double)(b.x - a.x) * (c.y - a.y) - (double)(b.y - a.y) * (c.x - a.x);
}

bool proper_cross(Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
	double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
	// Each segment must have its ends strictly on opposite sides of the other. A zero orientation
	// is a touch or an overlap and doesn't count, so a path may graze a corner.
	return ((o1 > 0) != (o2 > 0)) && ((o3 > 0) != (o4 > 0)) && o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0;
}

bool ref_inside(const Poly &p_poly, Vector2 p) {
	bool in = false;
	// j trails i by one and starts at the last vertex, so the closing edge is tested too.
	for (size_t i = 0, j = p_poly.size() - 1; i < p_poly.size(); j = i++) {
		Vector2 a = p_poly[i], b = p_poly[j];
		// Comparing with > on both ends counts a vertex lying exactly at the ray's height for only
		// one of the two edges that pass through it. It also guarantees a.y != b.y before the
		// division.
		if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
			in = !in;
	}
	return in;
}

double ref_shortest(const Poly &p_poly, Vector2 p_from, Vector2 p_to) {
	std::vector<Vector2> nodes = p_poly;
	nodes.push_back(p_from);
	nodes.push_back(p_to);
	size_t n = nodes.size();
	// Two nodes see each other if no edge properly crosses the line between them and its midpoint
	// is inside. The midpoint test rejects a line between two corners that runs wholly outside, as
	// across the mouth of a notch. Neighbouring corners are accepted by index, because the
	// midpoint of an edge lies on the boundary, where the inside test may go either way.
	auto visible = [&](size_t i, size_t j) {
		Vector2 a = nodes[i], b = nodes[j];
		for (size_t k = 0; k < p_poly.size(); k++) {
			size_t k2 = (k + 1) % p_poly.size();
			// An edge that ends at one of the two nodes meets the line there anyway, so it can't
			// block it.
			if (k == i || k == j || k2 == i || k2 == j)
				continue;
			if (proper_cross(a, b, p_poly[k], p_poly[k2]))
				return false;
		}
		return ref_inside(p_poly, a * 0.5 + b * 0.5) || (i < p_poly.size() && j < p_poly.size() && (j == (i + 1) % p_poly.size() || i == (j + 1) % p_poly.size()));
	};
	std::vector<double> dist(n, 1e300);
	std::vector<bool> done(n, false);
	// The start is the node before last and the target the last, as they were pushed after the
	// corners.
	dist[n - 2] = 0;
	for (size_t it = 0; it < n; it++) {
		// n stands for "no node picked yet"; it is one past the last valid index.
		size_t u = n;
		for (size_t i = 0; i < n; i++)
			if (!done[i] && (u == n || dist[i] < dist[u]))
				u = i;
		// What is left can't be reached. If the target is among it, the result stays 1e300.
		if (u == n || dist[u] >= 1e300)
			break;
		done[u] = true;
		for (size_t v = 0; v < n; v++)
			if (!done[v] && visible(u, v))
				dist[v] = std::min(dist[v], dist[u] + nodes[u].distance_to(nodes[v]));
	}
	return dist[n - 1];
}

// A notch from x = 10 to 20 is open at y = 30, so the two arms join only below y = 10. Edge (3, 4)
// is the notch's wall at x = 20 and edge (5, 6) the one at x = 10.
const Poly U_SHAPE = { Vector2(0, 0), Vector2(30, 0), Vector2(30, 30), Vector2(20, 30), Vector2(20, 10), Vector2(10, 10), Vector2(10, 30), Vector2(0, 30) };

TEST_F(PathFinderTest, PathsGoRoundAConcaveCorner) {
	Ref<PolygonPathFinder> f = make_finder({ U_SHAPE });
	EXPECT_TRUE(f->is_point_inside(Vector2(5, 25)));
	EXPECT_FALSE(f->is_point_inside(Vector2(15, 25)));
	EXPECT_FALSE(f->is_point_inside(Vector2(-1, 5)));

	// The straight line at y = 25 would cross the notch, so the path has to bend at the notch's
	// two lower corners.
	std::vector<Vector2> p = to_std(f->find_path(Vector2(5, 25), Vector2(25, 25)));
	EXPECT_EQ(p, (std::vector<Vector2>{ Vector2(5, 25), Vector2(10, 10), Vector2(20, 10), Vector2(25, 25) }));

	// Both ends see each other: the direct line.
	EXPECT_EQ(to_std(f->find_path(Vector2(2, 2), Vector2(28, 5))), (std::vector<Vector2>{ Vector2(2, 2), Vector2(28, 5) }));

	// An end outside is moved to its nearest boundary position first.
	p = to_std(f->find_path(Vector2(-10, 25), Vector2(25, 25)));
	ASSERT_GE(p.size(), 2u);
	EXPECT_EQ(p.front(), Vector2(0, 25));
	EXPECT_EQ(p.back(), Vector2(25, 25));

	// Both walls of the notch are 5 away from (15, 20) and its bottom is 10 away. The tie goes to
	// the edge that was set up first.
	EXPECT_EQ(f->get_closest_point(Vector2(15, 20)), Vector2(20, 20)); // edge (3, 4) comes before (5, 6)
	EXPECT_EQ(f->get_bounds(), Rect2(0, 0, 30, 30));
	// Crossings come in edge order, not by distance from the start: x = 20 is listed before the
	// nearer x = 10.
	std::vector<Vector2> inter = to_std(f->get_intersections(Vector2(5, 25), Vector2(25, 25)));
	EXPECT_EQ(inter, (std::vector<Vector2>{ Vector2(20, 25), Vector2(10, 25) })); // edges (3,4) then (5,6)
}

TEST_F(PathFinderTest, NeverShorterThanTheShortestPath) {
	std::mt19937 rng(1234);
	std::uniform_real_distribution<float> radius(20, 100);
	std::uniform_real_distribution<float> coord(-100, 100);
	int compared = 0;
	for (int poly_i = 0; poly_i < 30; poly_i++) {
		// A star-shaped polygon: simple by construction.
		Poly poly;
		// From 6 to 15 corners.
		int n = 6 + poly_i % 10;
		for (int i = 0; i < n; i++) {
			// The shift is at most 0.495 of a step, so the angles keep rising with i and the
			// outline can't fold over itself.
			float a = (i + 0.5f * (rng() % 100) / 100.0f) * 2 * Math_PI / n;
			float r = radius(rng);
			poly.push_back(Vector2(std::cos(a) * r, std::sin(a) * r));
		}
		Ref<PolygonPathFinder> f = make_finder({ poly });
		for (int q = 0; q < 40; q++) {
			Vector2 from(coord(rng), coord(rng)), to(coord(rng), coord(rng));
			// An end outside would be moved to the boundary, and the checks that the path starts
			// and ends exactly at the given points would fail.
			if (!ref_inside(poly, from) || !ref_inside(poly, to))
				continue;
			std::vector<Vector2> path = to_std(f->find_path(from, to));
			ASSERT_GE(path.size(), 2u) << poly_i << "/" << q;
			EXPECT_EQ(path.front(), from);
			EXPECT_EQ(path.back(), to);
			double ref = ref_shortest(poly, from, to);
			// Only the lower bound is checked, so a longer route passes. The slack covers
			// rounding, as the path's length is summed in float.
			EXPECT_GE(path_length(path), ref - 1e-3) << poly_i << "/" << q;
			compared++;
		}
	}
	// Fails if the inside filter rejected so many pairs that the loop compared next to nothing.
	EXPECT_GT(compared, 40);
}

TEST_F(PathFinderTest, PenaltySteersTheSearchRoundAnIsland) {
	Poly outer = { Vector2(0, 0), Vector2(20, 0), Vector2(20, 12), Vector2(0, 12) };
	Poly hole = { Vector2(5, 3), Vector2(15, 3), Vector2(15, 8), Vector2(5, 8) };
	Ref<PolygonPathFinder> f = make_finder({ outer, hole });
	ASSERT_FALSE(f->is_point_inside(Vector2(10, 5)));
	// Hole points are 4..7: bottom (5,3) (15,3), top (15,8) (5,8).
	f->set_point_penalty(6, 1000);
	f->set_point_penalty(7, 1000);
	std::vector<Vector2> p = to_std(f->find_path(Vector2(1, 5.5), Vector2(19, 5.5)));
	ASSERT_EQ(p.size(), 4u);
	EXPECT_EQ(p[1], Vector2(5, 3));
	EXPECT_EQ(p[2], Vector2(15, 3));

	// The old penalties have to go first; with all four corners charged alike the two ways would
	// tie again.
	f->set_point_penalty(6, 0);
	f->set_point_penalty(7, 0);
	f->set_point_penalty(4, 1000);
	f->set_point_penalty(5, 1000);
	p = to_std(f->find_path(Vector2(1, 5.5), Vector2(19, 5.5)));
	ASSERT_EQ(p.size(), 4u);
	EXPECT_EQ(p[1], Vector2(5, 8));
	EXPECT_EQ(p[2], Vector2(15, 8));
	EXPECT_EQ(f->get_point_penalty(5), 1000);
}

TEST_F(PathFinderTest, NoRouteGivesAnEmptyPathAndRestoresTheGraph) {
	Poly a = { Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10) };
	Poly b = { Vector2(20, 0), Vector2(30, 0), Vector2(30, 10), Vector2(20, 10) };
	Ref<PolygonPathFinder> f = make_finder({ a, b });
	// Taken before the search, so that connections left behind by a failed search would show in
	// the comparison below.
	Dictionary before = f->_get_data();
	EXPECT_EQ(f->find_path(Vector2(5, 5), Vector2(25, 5)).size(), 0);
	Dictionary after = f->_get_data();
	EXPECT_EQ(Variant(after["connections"]), Variant(before["connections"]));
	// The finder still works afterwards.
	EXPECT_EQ(f->find_path(Vector2(1, 1), Vector2(9, 9)).size(), 2);
}

TEST_F(PathFinderTest, WithoutEdgesNothingIsInside) {
	Ref<PolygonPathFinder> f = memnew(PolygonPathFinder);
	EXPECT_FALSE(f->is_point_inside(Vector2(1, 1)));
	EXPECT_EQ(f->get_intersections(Vector2(0, 0), Vector2(5, 5)).size(), 0);
	// With no edges the answer is two zero vectors, not an empty path, whatever the ends were.
	EXPECT_EQ(to_std(f->find_path(Vector2(3, 4), Vector2(5, 6))), (std::vector<Vector2>{ Vector2(), Vector2() }));
	// Starts here so that just the next two calls are counted.
	ErrorCapture errors;
	EXPECT_EQ(f->get_closest_point(Vector2(3, 3)), Vector2());
	EXPECT_EQ(f->get_point_penalty(0), 0);
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' closest_dist==1e20 ' is true. returned: Vector2()");
	EXPECT_EQ(errors.get()[1].error, "Index p_point out of size (points.size()-2).");

	Vector2Array pts;
	// One point without edges gives bounds of zero size, and index 0 becomes valid for penalties.
	pts.push_back(Vector2(3, 4));
	f->setup(pts, IntArray());
	EXPECT_EQ(f->get_bounds(), Rect2(3, 4, 0, 0));
	EXPECT_EQ(f->get_point_penalty(0), 0);
	EXPECT_EQ(to_std(f->find_path(Vector2(3, 4), Vector2(5, 6))), (std::vector<Vector2>{ Vector2(), Vector2() }));
}

TEST_F(PathFinderTest, SetupRefusesBadConnections) {
	Vector2Array pts;
	pts.push_back(Vector2(0, 0));
	pts.push_back(Vector2(1, 0));
	pts.push_back(Vector2(0, 1));
	// With three points the valid indices are 0 to 2, so in { 2, 5 } only the second is at fault.
	// One error per row also shows that setup stops at the first bad value.
	struct {
		std::vector<int> con;
		const char *error;
	} cases[] = {
		{ { 0, 1, 1 }, "Condition ' p_connections.size()&1 ' is true." },
		{ { 2, 5 }, "Index e.points[1] out of size (point_count)." },
		{ { -1, 1 }, "Index e.points[0] out of size (point_count)." },
	};
	for (const auto &c : cases) {
		Ref<PolygonPathFinder> f = memnew(PolygonPathFinder);
		IntArray con;
		for (int v : c.con)
			con.push_back(v);
		ErrorCapture errors;
		f->setup(pts, con);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, c.error);
	}
	Ref<PolygonPathFinder> f = memnew(PolygonPathFinder);
	IntArray twice;
	// The same edge in both directions is kept once: one segment, stored as two indices.
	for (int v : { 0, 1, 1, 0 })
		twice.push_back(v);
	f->setup(pts, twice);
	IntArray segs = f->_get_data()["segments"];
	EXPECT_EQ(segs.size(), 2);
}

TEST_F(PathFinderTest, DataRoundTripsAndBadDataIsRefusedWhole) {
	Ref<PolygonPathFinder> f = make_finder({ U_SHAPE });
	f->set_point_penalty(2, 7.5);
	Dictionary d = f->_get_data();
	Ref<PolygonPathFinder> g = memnew(PolygonPathFinder);
	g->_set_data(d);
	EXPECT_EQ(g->get_bounds(), Rect2(0, 0, 30, 30));
	EXPECT_EQ(g->get_point_penalty(2), 7.5);
	// The inside test works after a load: its reference point is placed.
	EXPECT_TRUE(g->is_point_inside(Vector2(5, 25)));
	EXPECT_EQ(to_std(g->find_path(Vector2(5, 25), Vector2(25, 25))), to_std(f->find_path(Vector2(5, 25), Vector2(25, 25))));
	Dictionary again = g->_get_data();
	for (const char *key : { "points", "penalties", "connections", "segments", "bounds" })
		EXPECT_EQ(Variant(again[key]), Variant(d[key])) << key;

	// Each call changes one entry of its own copy, so a refusal can be put down to that entry
	// alone.
	auto with = [&](const char *p_key, const Variant &p_value) {
		Dictionary copy = d; // not shared: copied on this write
		copy[p_key] = p_value;
		return copy;
	};
	Array saved_con = d["connections"];
	// Rebuilt element by element, so that replacing entry 0 can't touch the array held by d.
	Array bad_con;
	for (int i = 0; i < saved_con.size(); i++)
		bad_con.push_back(saved_con[i]);
	IntArray bad_list;
	// One past the end: the shape has eight points, 0 to 7.
	bad_list.push_back(8);
	bad_con[0] = bad_list;
	IntArray bad_seg;
	bad_seg.push_back(-1);
	bad_seg.push_back(0);
	IntArray odd_seg;
	odd_seg.push_back(0);
	Dictionary missing = d;
	missing.erase("segments");
	Array short_con;
	short_con.push_back(IntArray());
	// A null error means the text isn't compared, only that exactly one error is reported.
	struct {
		Dictionary data;
		const char *error;
	} cases[] = {
		{ missing, "Condition ' !p_data.has(\"segments\") ' is true." },
		{ with("connections", short_con), "Condition ' c.size()!=p.size() ' is true." },
		{ with("segments", odd_seg), "Condition ' sc&1 ' is true." },
		{ with("connections", bad_con), nullptr },
		{ with("segments", bad_seg), nullptr },
	};
	for (const auto &c : cases) {
		// Starts with a valid triangle, so that data taken over in part from a refused dictionary
		// would show.
		Ref<PolygonPathFinder> h = make_finder({ { Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) } });
		Dictionary old = h->_get_data();
		ErrorCapture errors;
		h->_set_data(c.data);
		ASSERT_EQ(errors.count(), 1u);
		if (c.error) {
			EXPECT_EQ(errors.get()[0].error, c.error);
		}
		for (const char *key : { "points", "connections", "segments" })
			EXPECT_EQ(Variant(h->_get_data()[key]), Variant(old[key])) << key;
	}
}

TEST_F(PathFinderTest, NonFiniteAndHugeCoordinatesEndSafely) {
	Ref<PolygonPathFinder> f = make_finder({ U_SHAPE });
	ErrorCapture errors;
	EXPECT_EQ(f->find_path(Vector2(NaN, 1), Vector2(2, 2)).size(), 0);
	EXPECT_EQ(errors.count(), 1u);

	Poly huge = U_SHAPE;
	// Coordinates up to 3e37 still fit in a float, but their squares don't. An empty path would
	// pass too, as the check covers only the points returned.
	for (Vector2 &v : huge)
		v *= 1e36f;
	Ref<PolygonPathFinder> h = make_finder({ huge });
	Vector2Array p = h->find_path(Vector2(5, 25) * 1e36f, Vector2(25, 25) * 1e36f);
	for (int i = 0; i < p.size(); i++)
		EXPECT_TRUE(std::isfinite(p[i].x) && std::isfinite(p[i].y));

	Poly with_nan = U_SHAPE;
	with_nan[4] = Vector2(NaN, NaN);
	Ref<PolygonPathFinder> n = make_finder({ with_nan });
	n->find_path(Vector2(5, 25), Vector2(25, 25)); // ends, whatever it finds
}

TEST_F(PathFinderTest, SavedAndLoadedThroughBothFormats) {
	Ref<PolygonPathFinder> f = make_finder({ U_SHAPE });
	f->set_point_penalty(1, 3);
	for (const char *name : { "pf.res", "pf.xml" }) {
		Ref<PolygonPathFinder> l = save_and_load(f, name);
		ASSERT_TRUE(l.is_valid()) << name;
		EXPECT_EQ(l->get_point_penalty(1), 3);
		// Four points: the two ends and the notch's two lower corners.
		EXPECT_EQ(to_std(l->find_path(Vector2(5, 25), Vector2(25, 25))).size(), 4u);
	}
}

} // namespace
