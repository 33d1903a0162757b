#include "scene/3d/navigation.h"

#include "core/math/face3.h"
#include "core/print_string.h"

#include <cmath>
#include <cstdint>
#include <limits>

const NavigationGraphNames Navigation3DKind::names = { "navmesh_create", "navmesh_set_transform", "navmesh_remove", "_navmesh_link", "_navmesh_unlink", "Condition ' !navmesh_map.has(p_id) ' is true." };

void Navigation3DKind::report(const char *p_function, int p_line, const char *p_text) {
	_err_print_error(p_function, __FILE__, p_line, p_text);
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------


bool Navigation::_key_of(const Vector3 &p_pos, VertexKey &r_key) const {
	return navigation_cell(p_pos.x, cell_size, r_key.x) && navigation_cell(p_pos.y, cell_size, r_key.y) && navigation_cell(p_pos.z, cell_size, r_key.z);
}

Vector3 Navigation::_key_pos(const VertexKey &p_key) const {
	return Vector3(p_key.x * cell_size, p_key.y * cell_size, p_key.z * cell_size);
}

Vector3 Navigation::_vertex(const Polygon &p_poly, int p_edge) const {
	return _key_pos(p_poly.edges[p_edge].vertex_key);
}

// ---------------------------------------------------------------------------
// Registration, link and unlink
// ---------------------------------------------------------------------------

// Keys, centre, winding and key box of one polygon from its indices.
bool Navigation::_build_polygon(Polygon &p, Graph::PolygonBounds &r_bounds, Polygon::Edge *edges, Graph::Link *, const int *p_indices, int p_count, const Vector3 *p_vertices, int p_vertex_count) const {
	const Transform &xform = p.owner_mesh->xform;
	Vector3 center;
	real_t sum = 0;
	Vector3 pm2; // the points before this one, for the winding sum
	Vector3 pm1;
	for (int j = 0; j < p_count; j++) {
		const int idx = p_indices[j];
		if (idx < 0 || idx >= p_vertex_count) {
			return false;
		}
		const Vector3 ep = xform.xform(p_vertices[idx]);
		VertexKey key;
		if (!_key_of(ep, key)) {
			return false;
		}
		center += ep;
		edges[j].vertex_key = key;
		if (j >= 2) {
			sum += up_vector.dot((pm1 - pm2).cross(ep - pm2));
		}
		pm2 = pm1;
		pm1 = ep;
	}
	p.clockwise = sum > 0;
	p.center = p_count ? center / real_t(p_count) : Vector3();
	for (int j = 0; j < p_count; j++) {
		const Vector3 v = _key_pos(edges[j].vertex_key);
		r_bounds.box_min = j ? Vector3(MIN(r_bounds.box_min.x, v.x), MIN(r_bounds.box_min.y, v.y), MIN(r_bounds.box_min.z, v.z)) : v;
		r_bounds.box_max = j ? Vector3(MAX(r_bounds.box_max.x, v.x), MAX(r_bounds.box_max.y, v.y), MAX(r_bounds.box_max.z, v.z)) : v;
	}
	r_bounds.bound_min = r_bounds.box_min;
	r_bounds.bound_max = r_bounds.box_max;
	return true;
}

int Navigation::navmesh_create(const Ref<NavigationMesh> &p_mesh, const Transform &p_xform, Object *p_owner) {
	return graph.create(p_mesh, p_xform, p_owner, this);
}

void Navigation::navmesh_set_transform(int p_id, const Transform &p_xform) {
	graph.set_transform(p_id, p_xform, this);
}

void Navigation::navmesh_remove(int p_id) {
	graph.remove(p_id);
}

// ---------------------------------------------------------------------------
// Point queries and placement
// ---------------------------------------------------------------------------

static bool _nav3d_tame(const Vector3 &p_v) {
	// Beyond this no squared distance the queries form can overflow.
	const real_t limit = 1e15f;
	return std::fabs(p_v.x) < limit && std::fabs(p_v.y) < limit && std::fabs(p_v.z) < limit;
}

static bool _nav3d_finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

static float _nav3d_scale(const Vector3 &p_v, float p_extent) {
	return MAX(p_extent, MAX(std::fabs(p_v.x), MAX(std::fabs(p_v.y), std::fabs(p_v.z))));
}

// Distance from a point to a box (0 inside).
static float _nav3d_box_distance(const float *p_min, const float *p_max, const Vector3 &p_point) {
	float s = 0;
	for (int k = 0; k < 3; k++) {
		const float d = MAX(MAX(p_min[k] - p_point[k], p_point[k] - p_max[k]), 0.0f);
		s += d * d;
	}
	return std::sqrt(s);
}

// The square of the distance above, for searches that compare squares.
static _FORCE_INLINE_ float _nav3d_box_distance_squared(const float *p_min, const float *p_max, const Vector3 &p_point) {
	float s = 0;
	for (int k = 0; k < 3; k++) {
		const float d = MAX(MAX(p_min[k] - p_point[k], p_point[k] - p_max[k]), 0.0f);
		s += d * d;
	}
	return s;
}

static float _nav3d_box_distance(const Vector3 &p_min, const Vector3 &p_max, const Vector3 &p_point) {
	const float mn[3] = { p_min.x, p_min.y, p_min.z };
	const float mx[3] = { p_max.x, p_max.y, p_max.z };
	return _nav3d_box_distance(mn, mx, p_point);
}

bool Navigation::_nearest_on_fan(const Polygon &p, const Vector3 &p_point, float &r_d, Vector3 &r_point, Vector3 &r_normal) const {
	bool nearer = false;
	for (int i = 2; i < p.edges.size(); i++) {
		const Face3 f(_vertex(p, 0), _vertex(p, i - 1), _vertex(p, i));
		const Vector3 inters = f.get_closest_point_to(p_point);
		const float di = inters.distance_to(p_point);
		if (di < r_d) {
			r_d = di;
			r_point = inters;
			r_normal = f.get_plane().normal;
			nearer = true;
		}
	}
	return nearer;
}

const Navigation::Polygon *Navigation::_closest_scan(const Vector3 &p_point, Vector3 &r_point, Vector3 &r_normal) const {
	float d = 1e20;
	const Polygon *found = nullptr;
	graph.scan([&](const Polygon &p) {
		if (_nearest_on_fan(p, p_point, d, r_point, r_normal)) {
			found = &p;
		}
	});
	return found;
}

// A query point past _nav3d_tame, whose squared distances leave float's
// range (and whose distances differ below float's resolution), is compared
// by k(q) = |q|^2 / (2|p|) - u.q in double, u = p / |p|: |p - q|^2 = |p|^2 +
// 2|p| k(q), so k orders the mesh's points as their distances do, and it
// stays of the mesh's own size however far p is.
struct _Nav3DFarKey {
	double p[3];
	double u[3];
	double half_inverse; // 1 / (2|p|)

	explicit _Nav3DFarKey(const Vector3 &p_point) {
		double len2 = 0;
		for (int k = 0; k < 3; k++) {
			p[k] = p_point[k];
			len2 += p[k] * p[k];
		}
		const double len = std::sqrt(len2);
		for (int k = 0; k < 3; k++) {
			u[k] = p[k] / len;
		}
		half_inverse = 0.5 / len;
	}
	double key(const double *q) const {
		return (q[0] * q[0] + q[1] * q[1] + q[2] * q[2]) * half_inverse - (u[0] * q[0] + u[1] * q[1] + u[2] * q[2]);
	}
	// No key of a point in the box is below this: the least |q|^2 and the
	// least -u.q over the box, each taken alone.
	double box_bound(const float *p_min, const float *p_max) const {
		double least_len2 = 0;
		double least_dot = 0;
		for (int k = 0; k < 3; k++) {
			const double lo = p_min[k], hi = p_max[k];
			const double c = lo > 0 ? lo : (hi < 0 ? hi : 0.0);
			least_len2 += c * c;
			least_dot -= MAX(u[k] * lo, u[k] * hi);
		}
		return least_len2 * half_inverse + least_dot;
	}
	// The point of triangle abc nearest p (by its regions: vertices, edges,
	// face), in double.
	void nearest_on_triangle(const double *a, const double *b, const double *c, double *r_q) const {
		double ab[3], ac[3], ap[3], bp[3], cp[3];
		for (int k = 0; k < 3; k++) {
			ab[k] = b[k] - a[k];
			ac[k] = c[k] - a[k];
			ap[k] = p[k] - a[k];
			bp[k] = p[k] - b[k];
			cp[k] = p[k] - c[k];
		}
		const auto dot = [](const double *x, const double *y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
		const auto put = [r_q](const double *o, const double *d, double t) {
			for (int k = 0; k < 3; k++) {
				r_q[k] = o[k] + d[k] * t;
			}
		};
		const double d1 = dot(ab, ap), d2 = dot(ac, ap);
		if (d1 <= 0 && d2 <= 0) {
			return put(a, ab, 0);
		}
		const double d3 = dot(ab, bp), d4 = dot(ac, bp);
		if (d3 >= 0 && d4 <= d3) {
			return put(b, ab, 0);
		}
		const double vc = d1 * d4 - d3 * d2;
		if (vc <= 0 && d1 >= 0 && d3 <= 0) {
			return put(a, ab, d1 / (d1 - d3));
		}
		const double d5 = dot(ab, cp), d6 = dot(ac, cp);
		if (d6 >= 0 && d5 <= d6) {
			return put(c, ab, 0);
		}
		const double vb = d5 * d2 - d1 * d6;
		if (vb <= 0 && d2 >= 0 && d6 <= 0) {
			return put(a, ac, d2 / (d2 - d6));
		}
		const double va = d3 * d6 - d5 * d4;
		double bc[3];
		for (int k = 0; k < 3; k++) {
			bc[k] = c[k] - b[k];
		}
		if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
			return put(b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
		}
		const double sum = va + vb + vc;
		if (!(sum > 0)) {
			// A flat triangle that no region test took: its nearest corner.
			const double *best = a;
			for (const double *v : { b, c }) {
				if (key(v) < key(best)) {
					best = v;
				}
			}
			return put(best, ab, 0);
		}
		for (int k = 0; k < 3; k++) {
			r_q[k] = a[k] + ab[k] * (vb / sum) + ac[k] * (vc / sum);
		}
	}
};

// The far point's nearest polygon: over the index, or over every polygon in
// scan order for the reference; ties go to the earlier in scan order.
const Navigation::Polygon *Navigation::_closest_far(const Vector3 &p_point, Vector3 &r_point, Vector3 &r_normal) const {
	const _Nav3DFarKey far(p_point);
	double d = std::numeric_limits<double>::infinity();
	const Polygon *found = nullptr;
	const auto visit = [&](const Polygon &p) {
		if (p.edges.size() < 3) {
			return;
		}
		double pd = std::numeric_limits<double>::infinity();
		double best[3] = { 0, 0, 0 };
		int best_triangle = 0;
		double v0[3];
		const Vector3 a = _vertex(p, 0);
		for (int k = 0; k < 3; k++) {
			v0[k] = a[k];
		}
		for (int i = 2; i < p.edges.size(); i++) {
			const Vector3 b = _vertex(p, i - 1), c = _vertex(p, i);
			const double v1[3] = { b.x, b.y, b.z };
			const double v2[3] = { c.x, c.y, c.z };
			double q[3];
			far.nearest_on_triangle(v0, v1, v2, q);
			const double kq = far.key(q);
			if (kq < pd) {
				pd = kq;
				best_triangle = i;
				for (int k = 0; k < 3; k++) {
					best[k] = q[k];
				}
			}
		}
		if (pd < d || (pd == d && found && Graph::before(&p, found))) {
			d = pd;
			found = &p;
			r_point = Vector3(best[0], best[1], best[2]);
			r_normal = Face3(a, _vertex(p, best_triangle - 1), _vertex(p, best_triangle)).get_plane().normal;
		}
	};
	if (reference_open_list) {
		graph.scan(visit);
		return found;
	}
	const float extent = graph.extent();
	const auto limit = [&]() { return float(d + Graph::slack(float(std::fabs(d)), extent)); };
	graph.walk([&](const Graph::Box &b) { return float(far.box_bound(b.min, b.max)); }, limit, [&](const Polygon &p, const Graph::PolygonBounds &b) {
		const float mn[3] = { b.box_min.x, b.box_min.y, b.box_min.z };
		const float mx[3] = { b.box_max.x, b.box_max.y, b.box_max.z };
		if (float(far.box_bound(mn, mx)) > limit()) {
			return;
		}
		visit(p);
	});
	return found;
}

const Navigation::Polygon *Navigation::_closest(const Vector3 &p_point, Vector3 &r_point, Vector3 &r_normal) const {
	// A point that is not finite has no nearest polygon: nothing is looked at.
	if (!_nav3d_finite(p_point)) {
		return nullptr;
	}
	if (!_nav3d_tame(p_point)) {
		return _closest_far(p_point, r_point, r_normal);
	}
	if (reference_open_list) {
		return _closest_scan(p_point, r_point, r_normal);
	}
	const float scale = _nav3d_scale(p_point, graph.extent());
	float d = 1e20;
	const Polygon *found = nullptr;
	const auto limit = [&]() { return d + Graph::slack(d, scale); };
	graph.walk([&](const Graph::Box &b) { return _nav3d_box_distance(b.min, b.max, p_point); }, limit, [&](const Polygon &p, const Graph::PolygonBounds &b) {
		if (p.edges.size() < 3 || _nav3d_box_distance(b.box_min, b.box_max, p_point) > limit()) {
			return;
		}
		// The polygon's own nearest triangle, then against the best so far:
		// nearer, or as near and earlier in scan order.
		float pd = std::numeric_limits<float>::infinity();
		Vector3 ppoint;
		Vector3 pnormal;
		_nearest_on_fan(p, p_point, pd, ppoint, pnormal);
		if (pd < d || (pd == d && found && Graph::before(&p, found))) {
			d = pd;
			r_point = ppoint;
			r_normal = pnormal;
			found = &p;
		}
	});
	return found;
}

Vector<Vector3> Navigation::get_simple_path(const Vector3 &p_start, const Vector3 &p_end, bool p_optimize) {
	Vector3 begin_point;
	Vector3 end_point;
	Vector3 normal;
	Polygon *begin_poly = const_cast<Polygon *>(_closest(p_start, begin_point, normal));
	Polygon *end_poly = const_cast<Polygon *>(_closest(p_end, end_point, normal));

	Vector<Vector3> path;
	if (!begin_poly || !end_poly) {
		return path;
	}
	if (begin_poly == end_poly) {
		path.push_back(begin_point);
		path.push_back(end_point);
		return path;
	}

	const auto step = [](const Graph::Mark &, const Graph::Link &p_link, const Graph::Link &, float p_base, Vector3 &) { return p_link.center_distance + p_base; };
	Vector<Polygon *> chain;
	const auto floor = [](const Graph::Mark &, const Graph::Link &, const Graph::Link &, float p_base) { return p_base; };
	if (!graph.search(begin_poly, end_poly, end_point, p_start, reference_open_list, step, floor, [](Graph::Mark &, const Vector3 &) {}, chain)) {
		return path;
	}
	if (!p_optimize) {
		return Graph::midpoint_path(chain, end_point, begin_point, [this](const Polygon &p, int e) { return _vertex(p, e); });
	}

	// String pulling; each new apex is preceded by the points where the
	// straight line to it crosses the shared edges (_clip_path).
	struct Funnel {
		Navigation *nav;
		Vector3 vertex(const Polygon &p, int e) const { return nav->_vertex(p, e); }
		real_t side(const Vector3 &a, const Vector3 &b, const Vector3 &c) const { return nav->up_vector.dot((a - c).cross(a - b)); }
		bool at_apex(const Vector3 &p_portal, const Vector3 &p_apex) const { return p_portal == p_apex; }
		void close(Vector<Vector3> &r_path, Polygon *p_apex_poly, const Vector3 &p_to, Polygon *p_to_poly) const {
			nav->_clip_path(r_path, p_apex_poly, p_to, p_to_poly);
			r_path.push_back(p_to);
		}
		void finish(Vector<Vector3> &r_path, const Vector3 &p_begin) const {
			if (r_path[r_path.size() - 1] != p_begin) {
				r_path.push_back(p_begin);
			}
		}
	};
	Graph::pull_string(chain, end_point, begin_point, Funnel{ this }, path);
	return path;
}

void Navigation::_clip_path(Vector<Vector3> &path, Polygon *from_poly, const Vector3 &p_to_point, Polygon *p_to_poly) {
	const Vector3 from = path[path.size() - 1];
	if (from.distance_to(p_to_point) < CMP_EPSILON) {
		return;
	}
	Plane cut_plane;
	cut_plane.normal = (from - p_to_point).cross(up_vector);
	if (cut_plane.normal == Vector3()) {
		return;
	}
	cut_plane.normal.normalize();
	cut_plane.d = cut_plane.normal.dot(from);

	while (from_poly != p_to_poly) {
		const int pe = from_poly->entry_edge;
		CHECK_COND(pe < 0);
		const Vector3 a = _vertex(*from_poly, pe);
		const Vector3 b = _vertex(*from_poly, (pe + 1) % from_poly->edges.size());
		from_poly = from_poly->edges[pe].connected;
		CHECK_COND(!from_poly);
		Vector3 inters;
		if (a.distance_to(b) > CMP_EPSILON && cut_plane.intersects_segment(a, b, &inters)) {
			if (inters.distance_to(p_to_point) > CMP_EPSILON && inters.distance_to(path[path.size() - 1]) > CMP_EPSILON) {
				path.push_back(inters);
			}
		}
	}
}


// ---------------------------------------------------------------------------
// The segment query
// ---------------------------------------------------------------------------

// Closest points c1 on p1-p2 and c2 on q1-q2. An undefined parameter (0/0
// from parallel or zero-length segments) counts as 0; clamping takes the
// lower bound first.
static void _nav3d_segment_closest(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1, const Vector3 &q2, Vector3 &c1, Vector3 &c2) {
	const Vector3 u = p2 - p1;
	const Vector3 v = q2 - q1;
	const Vector3 w = p1 - q1;
	const real_t a = u.dot(u);
	const real_t b = u.dot(v);
	const real_t c = v.dot(v);
	const real_t dd = u.dot(w);
	const real_t e = v.dot(w);
	real_t s = (b * e - c * dd) / (a * c - b * b);
	real_t t = (e + b * s) / c;
	if (std::isnan(s)) {
		s = 0;
	}
	if (std::isnan(t)) {
		t = 0;
	}
	s = s < 0 ? 0 : (s > 1 ? 1 : s);
	t = t < 0 ? 0 : (t > 1 ? 1 : t);
	c1 = p1 + u * s;
	c2 = q1 + v * t;
}


// The outline point of p nearest to the segment, when nearer than r_d
// (strictly; the earlier edge on ties).
void Navigation::_nearest_on_outline(const Polygon &p, const Vector3 &p_from, const Vector3 &p_to, float &r_d, Vector3 &r_point) const {
	const int ec = p.edges.size();
	for (int i = 0; i < ec; i++) {
		Vector3 a;
		Vector3 b;
		_nav3d_segment_closest(p_from, p_to, _vertex(p, i), _vertex(p, (i + 1) % ec), a, b);
		const float d = a.distance_to(b);
		if (d < r_d) {
			r_d = d;
			r_point = b;
		}
	}
}

Vector3 Navigation::_closest_to_segment_scan(const Vector3 &p_from, const Vector3 &p_to, bool p_use_collision) const {
	bool use_collision = p_use_collision;
	Vector3 closest_point;
	float closest_point_d = 1e20;

	graph.scan([&](const Polygon &p) {
		for (int i = 2; i < p.edges.size(); i++) {
			const Face3 f(_vertex(p, 0), _vertex(p, i - 1), _vertex(p, i));
			Vector3 inters;
			// A crossing computed from a non-finite segment is no crossing.
			if (f.intersects_segment(p_from, p_to, &inters) && _nav3d_finite(inters)) {
				const float d = p_from.distance_to(inters);
				if (!use_collision) {
					closest_point = inters;
					use_collision = true;
					closest_point_d = d;
				} else if (d < closest_point_d) {
					closest_point = inters;
					closest_point_d = d;
				}
			}
		}
		if (!use_collision) {
			_nearest_on_outline(p, p_from, p_to, closest_point_d, closest_point);
		}
	});
	return closest_point;
}

// Over the index: the crossing nearest to the start (the earliest of equal
// ones); when there is none and collisions are not required, the nearest
// outline point. A triangle crossed by the segment lies in a box that meets
// the segment's own box; the crossing test's rounding can place a crossing
// a little off its triangle, hence the grown boxes (see navigation.h).
Vector3 Navigation::get_closest_point_to_segment(const Vector3 &p_from, const Vector3 &p_to, const bool &p_use_collision) {
	// A segment with an end that is not finite crosses nothing and has no
	// nearest outline point: the answer is the empty one, at once.
	if (!_nav3d_finite(p_from) || !_nav3d_finite(p_to)) {
		return Vector3();
	}
	if (reference_open_list || !_nav3d_tame(p_from) || !_nav3d_tame(p_to)) {
		return _closest_to_segment_scan(p_from, p_to, p_use_collision);
	}
	const float scale = MAX(_nav3d_scale(p_from, graph.extent()), _nav3d_scale(p_to, 0));
	float seg_min[3];
	float seg_max[3];
	for (int k = 0; k < 3; k++) {
		seg_min[k] = MIN(p_from[k], p_to[k]);
		seg_max[k] = MAX(p_from[k], p_to[k]);
	}
	const float grow = (p_from.distance_to(p_to) + scale) * 1e-3f + Graph::slack(0, scale);

	// Crossings.
	const float inf = std::numeric_limits<float>::infinity();
	float d = p_use_collision ? 1e20f : inf;
	const Polygon *found = nullptr;
	Vector3 result;
	// Written out axis by axis, with the ends and the growth in locals, so
	// that they stay in registers across the walk.
	const float lo_x = seg_min[0], lo_y = seg_min[1], lo_z = seg_min[2];
	const float hi_x = seg_max[0], hi_y = seg_max[1], hi_z = seg_max[2];
	const auto meets = [lo_x, lo_y, lo_z, hi_x, hi_y, hi_z, grow](const float *p_min, const float *p_max) {
		return !(p_min[0] - grow > hi_x || p_max[0] + grow < lo_x || p_min[1] - grow > hi_y || p_max[1] + grow < lo_y || p_min[2] - grow > hi_z || p_max[2] + grow < lo_z);
	};
	// Boxes are bounded and ordered by their squared distances from the
	// start (the tame ends keep every square in range): a box that squaring
	// passes by where the distance would not, or the other way round, lies
	// within rounding of the limit, which is far more than that above the
	// best crossing, so it holds none that could win.
	const auto crossing_limit = [&]() {
		if (d == inf) {
			return inf;
		}
		const float limit = d + Graph::slack(d, scale);
		return limit * limit;
	};
	// Every polygon with a crossing to offer has a box that meets the
	// segment's grown box, so a record's cells under that box hold it.
	Graph::Box grown;
	for (int k = 0; k < 3; k++) {
		grown.min[k] = seg_min[k] - grow;
		grown.max[k] = seg_max[k] + grow;
	}
	graph.walk_in_box(grown, [&](const Graph::Box &b) { return meets(b.min, b.max) ? _nav3d_box_distance_squared(b.min, b.max, p_from) : std::numeric_limits<float>::quiet_NaN(); }, crossing_limit, [&](const Polygon &p, const Graph::PolygonBounds &b) {
		// The leaf's or the cells' other polygons: one whose own box the
		// segment misses, or which lies beyond the limit, has no crossing
		// to offer, as a box of the index has none.
		const float pmin[3] = { b.box_min.x, b.box_min.y, b.box_min.z };
		const float pmax[3] = { b.box_max.x, b.box_max.y, b.box_max.z };
		if (!meets(pmin, pmax) || !(_nav3d_box_distance_squared(pmin, pmax, p_from) <= crossing_limit())) {
			return;
		}
		for (int i = 2; i < p.edges.size(); i++) {
			const Face3 f(_vertex(p, 0), _vertex(p, i - 1), _vertex(p, i));
			Vector3 inters;
			if (f.intersects_segment(p_from, p_to, &inters) && _nav3d_finite(inters)) {
				const float di = p_from.distance_to(inters);
				if (di < d || (di == d && found && found != &p && Graph::before(&p, found))) {
					d = di;
					result = inters;
					found = &p;
				}
			}
		}
	});
	if (found || p_use_collision) {
		return result;
	}

	// The nearest outline point: the segment lies in the union of its
	// pieces' boxes, an edge in its polygon's, so the least gap between a
	// piece's box and the polygon's bounds their distance. A long segment
	// is cut in pieces (up to 16, by its length against the graph's
	// extent): one box around it all would take in every polygon of the
	// rectangle it spans, not those along it. Each piece's box is grown by
	// the rounding of the points that cut it.
	d = 1e20f;
	enum {
		MAX_PIECES = 16,
	};
	const float length = p_from.distance_to(p_to);
	const float extent = graph.extent();
	// Compared as a float before it becomes an int: a segment far longer
	// than the graph (or of no finite length) has a share no int holds.
	const float share = extent > 0 ? 32.0f * length / extent : 0.0f;
	const int pieces = share >= 0 && share < float(MAX_PIECES) ? int(share) + 1 : (share >= float(MAX_PIECES) ? int(MAX_PIECES) : 1);
	float piece_min[MAX_PIECES][3];
	float piece_max[MAX_PIECES][3];
	{
		const float round = scale * 1e-6f;
		Vector3 a = p_from;
		for (int i = 0; i < pieces; i++) {
			const Vector3 b = i + 1 == pieces ? p_to : p_from.linear_interpolate(p_to, float(i + 1) / float(pieces));
			for (int k = 0; k < 3; k++) {
				piece_min[i][k] = MIN(a[k], b[k]) - (pieces > 1 ? round : 0.0f);
				piece_max[i][k] = MAX(a[k], b[k]) + (pieces > 1 ? round : 0.0f);
			}
			a = b;
		}
	}
	const auto gap = [&](const float *p_min, const float *p_max) {
		float least = std::numeric_limits<float>::infinity();
		for (int i = 0; i < pieces; i++) {
			float s = 0;
			for (int k = 0; k < 3; k++) {
				const float g = MAX(MAX(p_min[k] - piece_max[i][k], piece_min[i][k] - p_max[k]), 0.0f);
				s += g * g;
			}
			least = MIN(least, s);
		}
		return std::sqrt(least);
	};
	const auto outline_limit = [&]() { return d + Graph::slack(d, scale); };
	graph.walk([&](const Graph::Box &b) { return gap(b.min, b.max); }, outline_limit, [&](const Polygon &p, const Graph::PolygonBounds &) {
		float pd = std::numeric_limits<float>::infinity();
		Vector3 ppoint;
		_nearest_on_outline(p, p_from, p_to, pd, ppoint);
		if (pd < d || (pd == d && found && Graph::before(&p, found))) {
			d = pd;
			result = ppoint;
			found = &p;
		}
	});
	return result;
}

Vector3 Navigation::get_closest_point(const Vector3 &p_point) {
	Vector3 point;
	Vector3 normal;
	return _closest(p_point, point, normal) ? point : Vector3();
}

Vector3 Navigation::get_closest_point_normal(const Vector3 &p_point) {
	Vector3 point;
	Vector3 normal;
	return _closest(p_point, point, normal) ? normal : Vector3();
}

Object *Navigation::get_closest_point_owner(const Vector3 &p_point) {
	Vector3 point;
	Vector3 normal;
	const Polygon *p = _closest(p_point, point, normal);
	if (!p || !p->owner_mesh->owner) {
		return nullptr;
	}
	return ObjectDB::get_instance(p->owner_mesh->owner);
}

void Navigation::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("navmesh_create", "mesh:NavigationMesh", "xform", "owner"), &Navigation::navmesh_create, DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("navmesh_set_transform", "id", "xform"), &Navigation::navmesh_set_transform);
	ObjectTypeDB::bind_method(_MD("navmesh_remove", "id"), &Navigation::navmesh_remove);
	ObjectTypeDB::bind_method(_MD("get_simple_path", "start", "end", "optimize"), &Navigation::get_simple_path, DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("get_closest_point_to_segment", "start", "end", "use_collision"), &Navigation::get_closest_point_to_segment, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_closest_point", "to_point"), &Navigation::get_closest_point);
	ObjectTypeDB::bind_method(_MD("get_closest_point_normal", "to_point"), &Navigation::get_closest_point_normal);
	ObjectTypeDB::bind_method(_MD("get_closest_point_owner", "to_point"), &Navigation::get_closest_point_owner);
	ObjectTypeDB::bind_method(_MD("set_up_vector", "up"), &Navigation::set_up_vector);
	ObjectTypeDB::bind_method(_MD("get_up_vector"), &Navigation::get_up_vector);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR3, "up_vector"), "set_up_vector", "get_up_vector");
}
