/*
 * Finds walkable routes inside a polygon given as points and edges. Loading or setup fills a graph
 * that links points joined by an edge or in sight of each other; a path query adds its two ends to
 * that graph, searches it and takes them out again. The inside test, which counts edge crossings
 * towards a reference position beyond the polygon, serves both setup and queries, so that position
 * must be placed before either. Two spare entries at the end of the point list belong to the
 * query, and user points are the ones before them.
 */
#include "scene/resources/polygon_path_finder.h"

#include <cmath>
#include <cstdio>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/math/geometry.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"

namespace {

bool pf_is_finite(const Vector2 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y);
}

// The one crossing rule of this file: p_edge_a -> p_edge_b is the edge.
bool crosses(const Vector2 &p_edge_a, const Vector2 &p_edge_b, const Vector2 &p_from, const Vector2 &p_to) {
	return Geometry::segment_intersects_segment_2d(p_edge_a, p_edge_b, p_from, p_to, nullptr);
}

// Compared with squared distances: an edge 1e10 units away or farther, or at a NaN distance, is
// never chosen as the closest.
const float CLOSEST_START = 1e20f;

} // namespace

// Counts the edges between the point and outside_point; an odd count means inside. For a square
// from (0, 0) to (10, 10), the line from (9, 5) crosses only the right side, 1, so inside; from
// (-1, 5) it crosses the left and top sides, 2, so outside. Without edges every point is outside.
bool PolygonPathFinder::_is_point_inside(const Vector2 &p_point) const {
	int crosses_count = 0;
	const Point *pts = points.ptr();
	for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
		const Edge &e = E->get();
		if (crosses(pts[e.points[0]].pos, pts[e.points[1]].pos, p_point, outside_point)) {
			crosses_count++;
		}
	}
	return crosses_count & 1;
}

bool PolygonPathFinder::is_point_inside(const Vector2 &p_point) const {
	return _is_point_inside(p_point);
}

// Both offsets exceed 20, so the position lies beyond every point on both axes. The random share
// makes it unlikely that a test line runs exactly through a corner, where two edges meet and the
// count could go wrong.
void PolygonPathFinder::_place_outside_point(const Vector2 &p_max) {
	outside_point = p_max;
	outside_point.x += 20.451 + Math::randf() * 10.2039;
	outside_point.y += 21.193 + Math::randf() * 12.5412;
}

// p_connections is a flat list of index pairs, one pair per polygon edge, hence the even size.
void PolygonPathFinder::setup(const Vector2Array &p_points, const IntArray &p_connections) {
	// clang-format off
	CHECK_COND(p_connections.size()&1);
	// clang-format on

	points.clear();
	edges.clear();

	int point_count = p_points.size();
	// The two extra entries hold the start and end of a query; this is why other methods take
	// points.size() - 2 as the number of user points.
	CHECK_COND(points.resize(point_count + 2) != OK);
	bounds = Rect2();

	Vector2 max_corner;
	Vector2Array::Read pr = p_points.read();
	for (int i = 0; i < point_count; i++) {
		points[i].pos = pr[i];
		points[i].penalty = 0;
		// The first point seeds both results. Growing from zero would pull the origin in: (5, 5)
		// and (8, 9) must give a 3 by 4 rectangle at (5, 5).
		if (i == 0) {
			max_corner = pr[i];
			bounds = Rect2(pr[i], Vector2());
		} else {
			max_corner.x = MAX(max_corner.x, pr[i].x);
			max_corner.y = MAX(max_corner.y, pr[i].y);
			bounds.expand_to(pr[i]);
		}
	}
	// Has to come before the visibility pass below, whose inside tests draw their lines to this
	// position.
	_place_outside_point(max_corner);

	IntArray::Read cr = p_connections.read();
	for (int i = 0; i < p_connections.size(); i += 2) {
		Edge e(cr[i], cr[i + 1]);
		CHECK_INDEX(e.points[0], point_count);
		CHECK_INDEX(e.points[1], point_count);
		points[e.points[0]].connections.insert(e.points[1]);
		points[e.points[1]].connections.insert(e.points[0]);
		edges.insert(e);
	}

	// Visibility between every pair of user points not already joined.
	for (int i = 0; i < point_count; i++) {
		for (int j = i + 1; j < point_count; j++) {
			if (edges.has(Edge(i, j))) {
				continue;
			}
			Vector2 from = points[i].pos;
			Vector2 to = points[j].pos;
			// A line can leave the polygon without crossing an edge. With corners (0, 0), (10, 0),
			// (10, 10), (5, 5), (0, 10), the line between the two upper tips meets only edges that
			// share its ends, yet its middle (5, 10) lies in the notch.
			if (!_is_point_inside(from * 0.5 + to * 0.5)) {
				continue;
			}
			bool valid = true;
			for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
				const Edge &e = E->get();
				// Edges that end at i or j touch the line there and would otherwise count as
				// blocking it.
				if (e.points[0] == i || e.points[1] == i || e.points[0] == j || e.points[1] == j) {
					continue;
				}
				if (crosses(points[e.points[0]].pos, points[e.points[1]].pos, from, to)) {
					valid = false;
					break;
				}
			}
			if (valid) {
				points[i].connections.insert(j);
				points[j].connections.insert(i);
			}
		}
	}
}

// Returns the nearest position on any edge. On a tie the first edge in set order stays. When no
// edge qualifies, r_edge is left untouched, so callers must look at r_found first.
Vector2 PolygonPathFinder::_closest_boundary(const Vector2 &p_point, Edge *r_edge, bool *r_found) const {
	float closest_dist = CLOSEST_START;
	Vector2 closest_point;
	*r_found = false;
	for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
		const Edge &e = E->get();
		Vector2 seg[2] = { points[e.points[0]].pos, points[e.points[1]].pos };
		Vector2 closest = Geometry::get_closest_point_to_segment_2d(p_point, seg);
		float d = p_point.distance_squared_to(closest);
		if (d < closest_dist) {
			closest_dist = d;
			closest_point = closest;
			*r_edge = e;
			*r_found = true;
		}
	}
	return closest_point;
}

Vector2 PolygonPathFinder::get_closest_point(const Vector2 &p_point) const {
	Edge e;
	bool found;
	Vector2 closest = _closest_boundary(p_point, &e, &found);
	if (!found) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' closest_dist==1e20 ' is true. returned: Vector2()");
		return Vector2();
	}
	return closest;
}

// The hits come in the order of the edge set, not by distance from p_from.
Vector2Array PolygonPathFinder::get_intersections(const Vector2 &p_from, const Vector2 &p_to) const {
	Vector2Array inters;
	for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
		const Edge &e = E->get();
		Vector2 a = points[e.points[0]].pos;
		Vector2 b = points[e.points[1]].pos;
		Vector2 res;
		if (Geometry::segment_intersects_segment_2d(a, b, p_from, p_to, &res)) {
			inters.push_back(res);
		}
	}
	return inters;
}

// Tries the direct line first and searches the graph only if an edge blocks it. An end outside the
// polygon is moved to the nearest boundary position, so the path may not begin or finish at the
// given arguments. No route gives an empty path. The search state lives in the shared point list,
// so calls on one object must not overlap.
Vector2Array PolygonPathFinder::find_path(const Vector2 &p_from, const Vector2 &p_to) {
	Vector2Array path;
	// Non-finite ends would make every cost NaN and the search choose nothing.
	EXPLAIN("Path ends must be finite.");
	CHECK_COND_V(!pf_is_finite(p_from) || !pf_is_finite(p_to), path);
	if (points.size() < 2) { // never set up: no scratch entries, no edges
		path.push_back(Vector2());
		path.push_back(Vector2());
		return path;
	}

	Vector2 from = p_from;
	Vector2 to = p_to;
	// Stored edges have indices from 0 up, so -1 matches none: an end that was already inside
	// makes no edge exempt.
	Edge ignore_from_edge(-1, -1);
	Edge ignore_to_edge(-1, -1);
	if (!_is_point_inside(from)) {
		bool found;
		Edge e;
		from = _closest_boundary(from, &e, &found);
		if (found) {
			// The moved start now lies on this edge, which would block every line leaving it if it
			// were tested.
			ignore_from_edge = e;
		}
	}
	if (!_is_point_inside(to)) {
		bool found;
		Edge e;
		to = _closest_boundary(to, &e, &found);
		if (found) {
			ignore_to_edge = e;
		}
	}

	// The direct line, when nothing blocks it.
	{
		bool can_see = true;
		for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
			const Edge &e = E->get();
			if (e == ignore_from_edge || e == ignore_to_edge) {
				continue;
			}
			if (crosses(points[e.points[0]].pos, points[e.points[1]].pos, from, to)) {
				can_see = false;
				break;
			}
		}
		if (can_see) {
			path.push_back(from);
			path.push_back(to);
			return path;
		}
	}

	int point_count = points.size() - 2;
	// With 4 user points, entries 0 to 3 are theirs, 4 is the start and 5 the end.
	const int aidx = point_count;
	const int bidx = point_count + 1;
	Point *pts = points.ptr();
	pts[aidx].pos = from;
	pts[bidx].pos = to;
	pts[aidx].distance = 0;
	pts[bidx].distance = 0;
	pts[aidx].penalty = 0;
	pts[bidx].penalty = 0;
	pts[aidx].prev = -1;
	pts[bidx].prev = -1;

	for (int i = 0; i < point_count; i++) {
		pts[i].prev = -1;
		pts[i].distance = 0;
		// The same midpoint test as in setup, here for the lines from each user point to the two
		// ends.
		bool valid_a = _is_point_inside(pts[i].pos * 0.5 + from * 0.5);
		bool valid_b = _is_point_inside(pts[i].pos * 0.5 + to * 0.5);
		for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
			const Edge &e = E->get();
			if (e.points[0] == i || e.points[1] == i) {
				continue;
			}
			Vector2 a = pts[e.points[0]].pos;
			Vector2 b = pts[e.points[1]].pos;
			// Exempts the edge the start was moved to and also each edge sharing a corner with it,
			// since a start moved onto a corner touches both edges that meet there. The end is
			// treated likewise below.
			if (valid_a && e.points[0] != ignore_from_edge.points[1] && e.points[1] != ignore_from_edge.points[1] &&
			    e.points[0] != ignore_from_edge.points[0] && e.points[1] != ignore_from_edge.points[0]) {
				if (crosses(a, b, from, pts[i].pos)) {
					valid_a = false;
				}
			}
			if (valid_b && e.points[0] != ignore_to_edge.points[1] && e.points[1] != ignore_to_edge.points[1] &&
			    e.points[0] != ignore_to_edge.points[0] && e.points[1] != ignore_to_edge.points[0]) {
				if (crosses(a, b, to, pts[i].pos)) {
					valid_b = false;
				}
			}
			if (!valid_a && !valid_b) {
				break;
			}
		}
		if (valid_a) {
			// These links are temporary and go both ways, so the cleanup has to remove them from
			// both sides.
			pts[i].connections.insert(aidx);
			pts[aidx].connections.insert(i);
		}
		if (valid_b) {
			pts[i].connections.insert(bidx);
			pts[bidx].connections.insert(i);
		}
	}

	// Best-first search from the start.
	Set<int> open_list;
	pts[aidx].distance = 0;
	// Pointing the start at itself marks it as reached. With -1 the search would open it again
	// from a neighbour and give it a predecessor, and the links would no longer lead back to a
	// root.
	pts[aidx].prev = aidx;
	for (const Set<int>::Element *E = pts[aidx].connections.front(); E; E = E->next()) {
		int c = E->get();
		open_list.insert(c);
		pts[c].distance = from.distance_to(pts[c].pos);
		pts[c].prev = aidx;
	}

	bool found_route = false;
	while (true) {
		if (open_list.size() == 0) {
			printf("open list empty\n");
			break;
		}
		float least_cost = 1e30f;
		int least_cost_point = -1;
		for (const Set<int>::Element *E = open_list.front(); E; E = E->next()) {
			const Point &p = pts[E->get()];
			// Way so far, plus penalty, plus straight line to the end: 5 + 2 + 10 gives 17. The
			// penalty affects only which point is expanded next; it is not added to the distance
			// passed on to neighbours.
			float cost = p.distance + p.penalty + p.pos.distance_to(to);
			if (cost < least_cost) {
				least_cost_point = E->get();
				least_cost = cost;
			}
		}
		// Costs that are NaN or beyond 1e30 (enormous coordinates) choose
		// nothing: no route is found.
		if (least_cost_point == -1) {
			printf("open list empty\n");
			break;
		}
		const Point &np = pts[least_cost_point];
		for (const Set<int>::Element *E = np.connections.front(); E; E = E->next()) {
			int n = E->get();
			Point &p = pts[n];
			float distance = np.pos.distance_to(p.pos) + np.distance;
			// A set prev means the point was reached before. A shorter way, say 9 instead of 12,
			// replaces its link and distance but does not put it back in the open list.
			if (p.prev != -1) {
				if (p.distance > distance) {
					p.prev = least_cost_point;
					p.distance = distance;
				}
			} else {
				p.prev = least_cost_point;
				p.distance = distance;
				open_list.insert(n);
				// Reaching the end stops the search at once, whatever is still open.
				if (n == bidx) {
					found_route = true;
					break;
				}
			}
		}
		if (found_route) {
			break;
		}
		// An expanded point keeps its prev and so never returns to the list. Each point is
		// therefore opened at most once, and the loop must end.
		open_list.erase(least_cost_point);
	}

	if (found_route) {
		// The prev links form a tree rooted at the start: at most one step per
		// node leads there.
		Vector<Vector2> route;
		int at = bidx;
		route.push_back(pts[at].pos);
		for (int steps = 0; at != aidx && steps <= point_count + 1; steps++) {
			at = pts[at].prev;
			route.push_back(pts[at].pos);
		}
		if (path.resize(route.size()) == OK) {
			Vector2Array::Write w = path.write();
			// The links were followed from end to start, so the copy reverses them: 5, 2, 4
			// becomes start 4, point 2, end 5.
			for (int i = 0; i < route.size(); i++) {
				w[i] = route[route.size() - 1 - i];
			}
		}
	}

	// Runs whether or not a route was found. Links left behind would lead the next query through
	// old ends, and _get_data would save indices that _set_data rejects.
	for (int i = 0; i < point_count; i++) {
		pts[i].connections.erase(aidx);
		pts[i].connections.erase(bidx);
		pts[i].prev = -1;
		pts[i].distance = 0;
	}
	pts[aidx].connections.clear();
	pts[aidx].prev = -1;
	pts[aidx].distance = 0;
	pts[bidx].connections.clear();
	pts[bidx].prev = -1;
	pts[bidx].distance = 0;
	return path;
}

// The range excludes the two query entries. setup resets penalties to 0, so set them after it.
void PolygonPathFinder::set_point_penalty(int p_point, float p_penalty) {
	// clang-format off
	CHECK_INDEX(p_point, points.size()-2);
	// clang-format on
	points[p_point].penalty = p_penalty;
}

float PolygonPathFinder::get_point_penalty(int p_point) const {
	// clang-format off
	CHECK_INDEX_V(p_point, points.size()-2, 0);
	// clang-format on
	return points[p_point].penalty;
}

Rect2 PolygonPathFinder::get_bounds() const {
	return bounds;
}

// Restores what _get_data wrote. The visibility links are part of "connections", so they are read
// back instead of being computed again. Any failed check returns with the current polygon
// untouched.
void PolygonPathFinder::_set_data(const Dictionary &p_data) {
	// clang-format off
	CHECK_COND(!p_data.has("points"));
	CHECK_COND(!p_data.has("connections"));
	CHECK_COND(!p_data.has("segments"));
	CHECK_COND(!p_data.has("bounds"));
	// clang-format on

	Vector2Array p = p_data["points"];
	Array c = p_data["connections"];
	// clang-format off
	CHECK_COND(c.size()!=p.size());
	// clang-format on
	IntArray segs = p_data["segments"];
	int sc = segs.size();
	// clang-format off
	CHECK_COND(sc&1);
	// clang-format on

	// Everything is checked before anything is replaced: every later
	// operation indexes the point list with these numbers.
	int pc = p.size();
	// Gets the same two spare entries as in setup; the saved points do not include them.
	Vector<Point> loaded;
	CHECK_COND(loaded.resize(pc + 2) != OK);
	Vector2 max_corner;
	{
		Vector2Array::Read pr = p.read();
		for (int i = 0; i < pc; i++) {
			Point &pt = loaded[i];
			pt.pos = pr[i];
			if (i == 0) {
				max_corner = pr[i];
			} else {
				max_corner.x = MAX(max_corner.x, pr[i].x);
				max_corner.y = MAX(max_corner.y, pr[i].y);
			}
			IntArray con = c[i];
			IntArray::Read cr = con.read();
			for (int j = 0; j < con.size(); j++) {
				EXPLAIN("A point's connection names no point.");
				CHECK_COND(cr[j] < 0 || cr[j] >= pc);
				pt.connections.insert(cr[j]);
			}
		}
	}
	if (p_data.has("penalties")) {
		RealArray penalties = p_data["penalties"];
		// Penalties are optional, and a list of another length is passed over without an error.
		if (penalties.size() == pc) {
			RealArray::Read pr = penalties.read();
			for (int i = 0; i < pc; i++) {
				loaded[i].penalty = pr[i];
			}
		}
	}
	Set<Edge> loaded_edges;
	{
		IntArray::Read sr = segs.read();
		for (int i = 0; i < sc; i += 2) {
			Edge e(sr[i], sr[i + 1]);
			EXPLAIN("A segment names no point.");
			// Checking one bound per end relies on Edge holding the smaller index first.
			CHECK_COND(e.points[0] < 0 || e.points[1] >= pc);
			loaded_edges.insert(e);
		}
	}

	points = loaded;
	edges = loaded_edges;
	bounds = p_data["bounds"];
	// The reference position is not saved; place it as setup does.
	_place_outside_point(max_corner);
}

// "segments" holds the polygon's edges as flat pairs, 3 edges giving 6 integers; "connections"
// holds for each point all its links, edges and visibility alike. The inside test needs the first,
// the search the second.
Dictionary PolygonPathFinder::_get_data() const {
	Dictionary d;
	Vector2Array p;
	IntArray ind;
	Array connections;
	RealArray penalties;
	// An object never set up has no entries at all, so the guard yields 0 rather than -2. The
	// query entries are left out.
	int pc = points.size() > 2 ? points.size() - 2 : 0;
	p.resize(pc);
	penalties.resize(pc);
	connections.resize(pc);
	if (pc) {
		Vector2Array::Write pw = p.write();
		RealArray::Write penw = penalties.write();
		for (int i = 0; i < pc; i++) {
			pw[i] = points[i].pos;
			penw[i] = points[i].penalty;
			IntArray con;
			con.resize(points[i].connections.size());
			if (con.size()) {
				IntArray::Write cw = con.write();
				int idx = 0;
				for (const Set<int>::Element *E = points[i].connections.front(); E; E = E->next()) {
					cw[idx++] = E->get();
				}
			}
			connections[i] = con;
		}
	}
	ind.resize(edges.size() * 2);
	if (ind.size()) {
		IntArray::Write iw = ind.write();
		int idx = 0;
		for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
			iw[idx++] = E->get().points[0];
			iw[idx++] = E->get().points[1];
		}
	}
	d["bounds"] = bounds;
	d["points"] = p;
	d["penalties"] = penalties;
	d["connections"] = connections;
	d["segments"] = ind;
	return d;
}

void PolygonPathFinder::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("setup", "points", "connections"), &PolygonPathFinder::setup);
	ObjectTypeDB::bind_method(_MD("find_path", "from", "to"), &PolygonPathFinder::find_path);
	ObjectTypeDB::bind_method(_MD("get_intersections", "from", "to"), &PolygonPathFinder::get_intersections);
	ObjectTypeDB::bind_method(_MD("get_closest_point", "point"), &PolygonPathFinder::get_closest_point);
	ObjectTypeDB::bind_method(_MD("is_point_inside", "point"), &PolygonPathFinder::is_point_inside);
	ObjectTypeDB::bind_method(_MD("set_point_penalty", "idx", "penalty"), &PolygonPathFinder::set_point_penalty);
	ObjectTypeDB::bind_method(_MD("get_point_penalty", "idx"), &PolygonPathFinder::get_point_penalty);
	ObjectTypeDB::bind_method(_MD("get_bounds"), &PolygonPathFinder::get_bounds);
	ObjectTypeDB::bind_method(_MD("_set_data"), &PolygonPathFinder::_set_data);
	ObjectTypeDB::bind_method(_MD("_get_data"), &PolygonPathFinder::_get_data);

	// The whole polygon is stored as this one dictionary property, which reaches its setter and
	// getter by the names bound above.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_data", "_get_data");
}
