#include "scene/2d/navigation2d.h"

#include "core/math/geometry.h"
#include "core/print_string.h"

#include <cmath>
#include <cstdint>
#include <limits>

const NavigationGraphNames Navigation2DKind::names = { "navpoly_create", "navpoly_set_transform", "navpoly_remove", "_navpoly_link", "_navpoly_unlink", "Condition ' !navpoly_map.has(p_id) ' is true." };

void Navigation2DKind::report(const char *p_function, int p_line, const char *p_text) {
	_err_print_error(p_function, __FILE__, p_line, p_text);
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------


bool Navigation2D::_key_of(const Vector2 &p_pos, VertexKey &r_key) const {
	int32_t x = 0;
	int32_t y = 0;
	if (!navigation_cell(p_pos.x, cell_size, x) || !navigation_cell(p_pos.y, cell_size, y)) {
		return false;
	}
	r_key.bits = (uint64_t)(uint32_t)x | ((uint64_t)(uint32_t)y << 32);
	return true;
}

Vector2 Navigation2D::_vertex(const Polygon &p_poly, int p_edge) const {
	const VertexKey &k = p_poly.edges[p_edge].vertex_key;
	return Vector2(k.x() * cell_size, k.y() * cell_size);
}

// ---------------------------------------------------------------------------
// Where the containment test can pass
// ---------------------------------------------------------------------------
//
// The test (_nav2d_in_triangle below) truncates the offsets from the fan's
// first corner a, so it is decided for the point t = a + trunc(s - a), up to
// one unit from s, by the signs of L1 = (b - a) x (t - a) and
// L2 = (c - a) x (t - a), and for s itself by L3 = (c - b) x (s - b). With
// A = (b - a) x (c - a) and K = |c - b|_1 (so that L3 moves by at most K
// while s moves by one unit on each axis), it passes only when
//   - t lies in the wedge of a between b and c and L3(t) has the sign of
//     the inside or lies within K of zero: t = a + l1 (b - a) + l2 (c - a)
//     with l1, l2 >= 0 and l1 + l2 <= 1 + K / |A|; or
//   - t lies in the opposite wedge and L3(s) has the sign of the outside:
//     l1, l2 <= 0 and -(l1 + l2) <= K / |A| - 1 (only for triangles smaller
//     than the unit).
// So s lies within one unit of the box of a, a + F (b - a), a + F (c - a),
// a - G (b - a), a - G (c - a), F = 1 + K / |A|, G = max(0, K / |A| - 1).
// Rounding: the snapped corners are integers (exact in float below 2^24)
// and the offsets from a are truncated to integers, so L1 and L2 are exact
// or, where their products round, wrong only for t within about 2^-22 rad of
// the lines through a and b or a and c; there the other side test and L3
// still reject every t beyond the boxes as long as the two lines are not
// within 2^-12 rad of each other (|A| >= E^2 / 4096, E the longest side).
// L3 and s - a carry relative errors of 2^-23 of the extent R of the region,
// added to K and to the unit. A triangle that is degenerate, thinner than
// that, has a corner beyond 2^20 or a region wider than 2^20 makes its
// polygon unbounded: every containment query tests it.

static const double _nav2d_far = 1048576.0; // 2^20

static bool _nav2d_triangle_region(const Vector2 &a, const Vector2 &b, const Vector2 &c, Vector2 &r_min, Vector2 &r_max, double &r_pad) {
	for (const Vector2 &v : { a, b, c }) {
		if (!(std::fabs(v.x) <= _nav2d_far && std::fabs(v.y) <= _nav2d_far)) {
			return false;
		}
	}
	const double e1x = (double)b.x - a.x;
	const double e1y = (double)b.y - a.y;
	const double e2x = (double)c.x - a.x;
	const double e2y = (double)c.y - a.y;
	const double bcx = (double)c.x - b.x;
	const double bcy = (double)c.y - b.y;
	const double area = std::fabs(e1x * e2y - e1y * e2x);
	const double e_sq = MAX(e1x * e1x + e1y * e1y, MAX(e2x * e2x + e2y * e2y, bcx * bcx + bcy * bcy));
	if (!(area > 0) || area * 4096.0 < e_sq) {
		return false;
	}
	const double k0 = std::fabs(bcx) + std::fabs(bcy);
	const double f0 = 1 + (4 * k0 + 1) / area; // a loose first bound
	const double extent = (f0 + 2) * std::sqrt(e_sq) + 4;
	if (extent > _nav2d_far) {
		return false;
	}
	const double k = k0 * (1 + extent / _nav2d_far) + k0 * extent * 2 / _nav2d_far + 1.0 / 1024;
	const double f = 1 + k / area + 1.0 / 1024;
	const double g = MAX(0.0, k / area - 1) + 1.0 / 1024;
	const double xs[5] = { (double)a.x, a.x + f * e1x, a.x + f * e2x, a.x - g * e1x, a.x - g * e2x };
	const double ys[5] = { (double)a.y, a.y + f * e1y, a.y + f * e2y, a.y - g * e1y, a.y - g * e2y };
	double lo_x = xs[0], hi_x = xs[0], lo_y = ys[0], hi_y = ys[0];
	for (int i = 1; i < 5; i++) {
		lo_x = MIN(lo_x, xs[i]);
		hi_x = MAX(hi_x, xs[i]);
		lo_y = MIN(lo_y, ys[i]);
		hi_y = MAX(hi_y, ys[i]);
	}
	r_pad = MAX(r_pad, 1 + extent / _nav2d_far + 1.0 / 1024);
	// Rounded outwards by the float conversion's half unit and more.
	r_min = Vector2((float)(lo_x - 1.0 / 1024), (float)(lo_y - 1.0 / 1024));
	r_max = Vector2((float)(hi_x + 1.0 / 1024), (float)(hi_y + 1.0 / 1024));
	return true;
}

// ---------------------------------------------------------------------------
// Registration, link and unlink
// ---------------------------------------------------------------------------

// Keys, centre and winding of one polygon from its indices, its key box and
// the box where its containment test can pass.
bool Navigation2D::_build_polygon(Polygon &p, Graph::PolygonBounds &r_bounds, Polygon::Edge *edges, Graph::Link *links, const int *p_indices, int p_count, const Vector2 *p_vertices, int p_vertex_count) const {
	const Matrix32 &xform = p.owner_mesh->xform;
	Vector2 center;
	float sum = 0;
	for (int j = 0; j < p_count; j++) {
		const int idx = p_indices[j];
		const int idx_next = p_indices[(j + 1) % p_count];
		if (idx < 0 || idx >= p_vertex_count || idx_next < 0 || idx_next >= p_vertex_count) {
			return false;
		}
		const Vector2 ep = xform.xform(p_vertices[idx]);
		const Vector2 ep_next = xform.xform(p_vertices[idx_next]);
		VertexKey key;
		if (!_key_of(ep, key)) {
			return false;
		}
		center += ep;
		edges[j].vertex_key = key;
		sum += (ep_next.x - ep.x) * (ep_next.y + ep.y);
	}
	p.clockwise = sum > 0;
	p.center = p_count ? center / float(p_count) : Vector2();
	for (int j = 0; j < p_count; j++) {
		Vector2 n = _vertex(p, j + 1 == p_count ? 0 : j + 1) - _vertex(p, j);
		const real_t l = n.length();
		if (l >= 1e-10) {
			n /= l;
		}
		links[j].corner = _vertex(p, j);
		links[j].length = l;
		links[j].direction = n;
	}

	for (int j = 0; j < p_count; j++) {
		const Vector2 v = _vertex(p, j);
		r_bounds.box_min = j ? Vector2(MIN(r_bounds.box_min.x, v.x), MIN(r_bounds.box_min.y, v.y)) : v;
		r_bounds.box_max = j ? Vector2(MAX(r_bounds.box_max.x, v.x), MAX(r_bounds.box_max.y, v.y)) : v;
	}
	r_bounds.bound_min = r_bounds.box_min;
	r_bounds.bound_max = r_bounds.box_max;
	double pad = 0;
	for (int i = 2; i < p_count && !p.unbounded; i++) {
		Vector2 lo;
		Vector2 hi;
		if (!_nav2d_triangle_region(_vertex(p, 0), _vertex(p, i - 1), _vertex(p, i), lo, hi, pad)) {
			p.unbounded = true;
			break;
		}
		r_bounds.bound_min = Vector2(MIN(r_bounds.bound_min.x, lo.x), MIN(r_bounds.bound_min.y, lo.y));
		r_bounds.bound_max = Vector2(MAX(r_bounds.bound_max.x, hi.x), MAX(r_bounds.bound_max.y, hi.y));
	}
	if (p.unbounded) {
		r_bounds.bound_min = r_bounds.box_min;
		r_bounds.bound_max = r_bounds.box_max;
	} else if (pad > 0) {
		r_bounds.bound_min -= Vector2((float)pad, (float)pad);
		r_bounds.bound_max += Vector2((float)pad, (float)pad);
	}
	return true;
}

int Navigation2D::navpoly_create(const Ref<NavigationPolygon> &p_mesh, const Matrix32 &p_xform, Object *p_owner) {
	return graph.create(p_mesh, p_xform, p_owner, this);
}

void Navigation2D::navpoly_set_transform(int p_id, const Matrix32 &p_xform) {
	graph.set_transform(p_id, p_xform, this);
}

void Navigation2D::navpoly_remove(int p_id) {
	graph.remove(p_id);
}

// ---------------------------------------------------------------------------
// Point queries and placement
// ---------------------------------------------------------------------------

// Whether s lies in the triangle a, b, c. The first two side tests use the
// offsets from a truncated toward zero (kept in floating point, so any
// magnitude is defined), which puts a point within one unit of a outside.
// A point that is not finite lies in no triangle (the side tests would
// otherwise take an infinite point in, and hand it back as a placed point).
static bool _nav2d_in_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c) {
	if (!std::isfinite(s.x) || !std::isfinite(s.y)) {
		return false;
	}
	const real_t as_x = std::trunc(s.x - a.x);
	const real_t as_y = std::trunc(s.y - a.y);
	const bool s_ab = (b.x - a.x) * as_y - (b.y - a.y) * as_x > 0;
	if (((c.x - a.x) * as_y - (c.y - a.y) * as_x > 0) == s_ab) {
		return false;
	}
	return ((c.x - b.x) * (s.y - b.y) - (c.y - b.y) * (s.x - b.x) > 0) == s_ab;
}

// Geometry::get_closest_point_to_segment_2d(p_point, a-b) for the edge from
// link a's corner to link b's, the same operations with its length and
// direction taken at the link.
static Vector2 _nav2d_closest_on_edge(const Vector2 &p_point, const Navigation2D::Graph::Link &a, const Navigation2D::Graph::Link &b) {
	if (a.length < 1e-10f) { // the least float above the double 1e-10: the same test
		return a.corner;
	}
	const real_t d = a.direction.dot(p_point - a.corner);
	if (d <= 0.0) {
		return a.corner;
	} else if (d >= a.length) {
		return b.corner;
	}
	return a.corner + a.direction * d;
}

const Navigation2D::Polygon *Navigation2D::_containing(const Vector2 &p_point) const {
	const Polygon *found = nullptr;
	const auto test = [&](const Polygon &p) {
		if (found && !Graph::before(&p, found)) {
			return;
		}
		for (int i = 2; i < p.edges.size(); i++) {
			if (_nav2d_in_triangle(p_point, _vertex(p, 0), _vertex(p, i - 1), _vertex(p, i))) {
				found = &p;
				return;
			}
		}
	};
	if (reference_open_list || !(std::fabs(p_point.x) <= (float)_nav2d_far && std::fabs(p_point.y) <= (float)_nav2d_far)) {
		graph.scan(test);
		return found;
	}
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const auto inside = [&](const float *p_min, const float *p_max) { return p_point.x >= p_min[0] && p_point.x <= p_max[0] && p_point.y >= p_min[1] && p_point.y <= p_max[1]; };
	graph.walk([&](const Graph::Box &b) { return inside(b.min, b.max) ? 0.0f : nan; }, []() { return 0.0f; }, [&](const Polygon &p, const Graph::PolygonBounds &pb) {
		const float mn[2] = { pb.bound_min.x, pb.bound_min.y };
		const float mx[2] = { pb.bound_max.x, pb.bound_max.y };
		if (!p.unbounded && inside(mn, mx)) {
			test(p);
		}
	});
	graph.visit_unbounded(test);
	return found;
}

static float _nav2d_box_distance(const float *p_min, const float *p_max, const Vector2 &p_point) {
	const float dx = MAX(MAX(p_min[0] - p_point.x, p_point.x - p_max[0]), 0.0f);
	const float dy = MAX(MAX(p_min[1] - p_point.y, p_point.y - p_max[1]), 0.0f);
	return std::sqrt(dx * dx + dy * dy);
}

const Navigation2D::Polygon *Navigation2D::_nearest_edge_point(const Vector2 &p_point, bool p_squared, float p_below, Vector2 &r_point, float &r_distance) const {
	float d = p_below;
	const Polygon *found = nullptr;
	// The polygon's own nearest edge point (earlier edges on ties), then
	// against the best so far: nearer, or as near and earlier.
	const auto test = [&](const Polygon &p) {
		const int ec = p.edges.size();
		const Graph::Link *links = graph.links_of(&p);
		float pd = std::numeric_limits<float>::infinity();
		Vector2 ppoint;
		for (int i = 0; i < ec; i++) {
			const Vector2 spoint = _nav2d_closest_on_edge(p_point, links[i], links[i + 1 == ec ? 0 : i + 1]);
			const float di = p_squared ? spoint.distance_squared_to(p_point) : spoint.distance_to(p_point);
			if (di < pd) {
				pd = di;
				ppoint = spoint;
			}
		}
		if (pd < d || (pd == d && found && found != &p && Graph::before(&p, found))) {
			d = pd;
			r_point = ppoint;
			found = &p;
		}
	};
	if (reference_open_list || !std::isfinite(p_point.x) || !std::isfinite(p_point.y) || !(std::fabs(p_point.x) < 1e15f && std::fabs(p_point.y) < 1e15f)) {
		graph.scan(test);
		r_distance = d;
		return found;
	}
	const float scale = MAX(graph.extent(), MAX(std::fabs(p_point.x), std::fabs(p_point.y)));
	const auto limit = [&]() {
		const float lin = p_squared ? std::sqrt(d) : d;
		return lin + Graph::slack(lin, scale);
	};
	graph.walk([&](const Graph::Box &b) { return _nav2d_box_distance(b.min, b.max, p_point); }, limit, [&](const Polygon &p, const Graph::PolygonBounds &pb) {
		const float mn[2] = { pb.box_min.x, pb.box_min.y };
		const float mx[2] = { pb.box_max.x, pb.box_max.y };
		if (_nav2d_box_distance(mn, mx, p_point) <= limit()) {
			test(p);
		}
	});
	r_distance = d;
	return found;
}

const Navigation2D::Polygon *Navigation2D::_closest(const Vector2 &p_point, Vector2 &r_point) const {
	const Polygon *p = _containing(p_point);
	if (p) {
		r_point = p_point;
		return p;
	}
	float d = 0;
	return _nearest_edge_point(p_point, true, 1e20f, r_point, d);
}

Vector2 Navigation2D::get_closest_point(const Vector2 &p_point) {
	Vector2 point;
	return _closest(p_point, point) ? point : Vector2();
}

Object *Navigation2D::get_closest_point_owner(const Vector2 &p_point) {
	Vector2 point;
	const Polygon *p = _closest(p_point, point);
	if (!p || !p->owner_mesh->owner) {
		return nullptr;
	}
	return ObjectDB::get_instance(p->owner_mesh->owner);
}

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

Vector<Vector2> Navigation2D::get_simple_path(const Vector2 &p_start, const Vector2 &p_end, bool p_optimize) {
	// Placement by containment: the first polygon that holds a point wins;
	// else the nearest edge point.
	Vector2 begin_point = p_start;
	Vector2 end_point = p_end;
	Polygon *begin_poly = const_cast<Polygon *>(_containing(p_start));
	Polygon *end_poly = const_cast<Polygon *>(_containing(p_end));
	float d = 0;
	if (!begin_poly) {
		begin_poly = const_cast<Polygon *>(_nearest_edge_point(p_start, false, 1e20f, begin_point, d));
	}
	if (!end_poly) {
		end_poly = const_cast<Polygon *>(_nearest_edge_point(p_end, false, 1e20f, end_point, d));
	}

	Vector<Vector2> path;
	if (!begin_poly || !end_poly) {
		return path;
	}
	if (begin_poly == end_poly) {
		path.push_back(begin_point);
		path.push_back(end_point);
		return path;
	}

	// Costs run from the given start, also when it was placed on an edge,
	// through the nearest point of each shared edge to where the route
	// entered the polygon before.
	const auto step = [](const Graph::Mark &p, const Graph::Link &p_link, const Graph::Link &p_next, float p_base, Vector2 &r_entry) {
		r_entry = _nav2d_closest_on_edge(p.entry, p_link, p_next);
		return Graph::distance(p.entry, r_entry) + p_base;
	};
	// The floor of a step across an edge of one x (or one y): the nearest
	// point on it has that x exactly (see _nav2d_closest_on_edge), so the
	// step's distance, the root of dx * dx + dy * dy, is no less than the
	// root of dx * dx alone, each rounded the same way, and a sum with the
	// same base rounds no higher. On a grid of cells it is the step's own
	// length, so that the many routes of equal length there are passed by
	// without the step. Other edges floor at the base.
	const auto floor = [](const Graph::Mark &p, const Graph::Link &p_link, const Graph::Link &p_next, float p_base) {
		float d = 0;
		if (p_link.corner.x == p_next.corner.x) {
			d = p.entry.x - p_link.corner.x;
		} else if (p_link.corner.y == p_next.corner.y) {
			d = p.entry.y - p_link.corner.y;
		}
		return Graph::root(d * d) + p_base;
	};
	Vector<Polygon *> chain;
	if (!graph.search(begin_poly, end_poly, end_point, p_start, reference_open_list, step, floor, [](Graph::Mark &m, const Vector2 &p_entry) { m.entry = p_entry; }, chain)) {
		return path;
	}
	if (!p_optimize) {
		return Graph::midpoint_path(chain, end_point, begin_point, [this](const Polygon &p, int e) { return _vertex(p, e); });
	}

	// The funnel; a point is appended only when it is more than 0.00001
	// from the last one.
	struct Funnel {
		const Navigation2D *nav;
		Vector2 vertex(const Polygon &p, int e) const { return nav->_vertex(p, e); }
		real_t side(const Vector2 &a, const Vector2 &b, const Vector2 &c) const { return (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x); }
		bool at_apex(const Vector2 &p_portal, const Vector2 &p_apex) const { return p_portal.distance_squared_to(p_apex) < CMP_EPSILON; }
		void close(Vector<Vector2> &r_path, const Polygon *, const Vector2 &p_to, const Polygon *) const { finish(r_path, p_to); }
		void finish(Vector<Vector2> &r_path, const Vector2 &p_point) const {
			if (r_path[r_path.size() - 1].distance_to(p_point) > CMP_EPSILON) {
				r_path.push_back(p_point);
			}
		}
	};
	Graph::pull_string(chain, end_point, begin_point, Funnel{ this }, path);
	return path;
}

void Navigation2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("navpoly_create", "mesh:NavigationPolygon", "xform", "owner"), &Navigation2D::navpoly_create, DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("navpoly_set_transform", "id", "xform"), &Navigation2D::navpoly_set_transform);
	ObjectTypeDB::bind_method(_MD("navpoly_remove", "id"), &Navigation2D::navpoly_remove);
	ObjectTypeDB::bind_method(_MD("get_simple_path", "start", "end", "optimize"), &Navigation2D::get_simple_path, DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("get_closest_point", "to_point"), &Navigation2D::get_closest_point);
	ObjectTypeDB::bind_method(_MD("get_closest_point_owner", "to_point"), &Navigation2D::get_closest_point_owner);
}
