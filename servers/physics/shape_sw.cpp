#include "servers/physics/shape_sw.h"

#include "core/dictionary.h"
#include "core/dvector.h"
#include "core/error_macros.h"
#include "core/math/quick_hull.h"
#include "core/sort.h"
#include "servers/physics/lanes_sw.h"

#include <cstring>

// The condition texts of the shapes' data checks, printed as given.
#define SHAPE_REFUSE(m_cond, m_text)                                                                 \
	do {                                                                                             \
		if (m_cond) {                                                                                \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " m_text " ' is true."); \
			return;                                                                                  \
		}                                                                                            \
	} while (0)

/* ShapeSW */

void ShapeSW::configure(const AABB &p_aabb) {
	aabb = p_aabb;
	configured = true;
	for (Map<ShapeOwnerSW *, int>::Element *E = owners.front(); E; E = E->next()) {
		E->key()->_shape_changed();
	}
}

Vector3 ShapeSW::get_support(const Vector3 &p_normal) const {
	Vector3 res;
	int amount = 0;
	get_supports(p_normal, 1, &res, amount);
	return res;
}

void ShapeSW::add_owner(ShapeOwnerSW *p_owner) {
	Map<ShapeOwnerSW *, int>::Element *E = owners.find(p_owner);
	if (E) {
		E->value()++;
	} else {
		owners[p_owner] = 1;
	}
}

void ShapeSW::remove_owner(ShapeOwnerSW *p_owner) {
	Map<ShapeOwnerSW *, int>::Element *E = owners.find(p_owner);
	CHECK_COND(!E);
	E->value()--;
	if (E->value() == 0) {
		owners.erase(E);
	}
}

bool ShapeSW::is_owner(ShapeOwnerSW *p_owner) const {
	return owners.has(p_owner);
}

ShapeSW::~ShapeSW() {
	if (owners.size()) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' owners.size() ' is true.");
	}
}

/* Helpers shared by the kinds */

Vector3 _sw3d_box_inertia(float p_mass, const Vector3 &p_half_extents) {
	// m/3 in 64 bits.
	double m3 = p_mass * 0.3333333333333333;
	real_t x2 = p_half_extents.x * p_half_extents.x;
	real_t y2 = p_half_extents.y * p_half_extents.y;
	real_t z2 = p_half_extents.z * p_half_extents.z;
	return Vector3(m3 * (y2 + z2), m3 * (x2 + z2), m3 * (x2 + y2));
}

void _sw3d_face_supports(const Vector3 *p_vertex, const Vector3 &p_face_normal, const Vector3 &p_normal, Vector3 *r_supports, int &r_amount) {
	if (p_normal.dot(p_face_normal) > SUPPORT_FACE_THRESHOLD) {
		r_supports[0] = p_vertex[0];
		r_supports[1] = p_vertex[1];
		r_supports[2] = p_vertex[2];
		r_amount = 3;
		return;
	}

	// Later vertices replace the support only when strictly better.
	int s = 0;
	real_t best = p_normal.dot(p_vertex[0]);
	for (int i = 1; i < 3; i++) {
		real_t d = p_normal.dot(p_vertex[i]);
		if (d > best) {
			s = i;
			best = d;
		}
	}

	// The edges that end at the support vertex: i runs from vertex i to
	// vertex i + 1, so those are edge s and edge s - 1, met in order.
	for (int i = 0; i < 3; i++) {
		int nx = i == 2 ? 0 : i + 1;
		if (i != s && nx != s) {
			continue;
		}
		Vector3 e = p_vertex[i] - p_vertex[nx];
		real_t l = _sw3d_sqrt(e.length_squared());
		if (l == 0 || std::fabs(p_normal.dot(e / l)) < SUPPORT_EDGE_THRESHOLD) {
			r_supports[0] = p_vertex[i];
			r_supports[1] = p_vertex[nx];
			r_amount = 2;
			return;
		}
	}

	r_supports[0] = p_vertex[s];
	r_amount = 1;
}

Vector3 _sw3d_face_hit_normal(const Vector3 &p_p, const Vector3 &p_q, const Vector3 &p_r, const Vector3 &p_dir) {
	Vector3 n = _sw3d_normalized((p_p - p_r).cross(p_p - p_q));
	return n.dot(p_dir) > 0 ? -n : n;
}

/* PlaneShapeSW */

void PlaneShapeSW::_setup(const Plane &p_plane) {
	plane = p_plane;
	// The box does not follow the plane.
	configure(AABB(Vector3(-10000, -10000, -10000), Vector3(20000, 20000, 20000)));
}

bool PlaneShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	Vector3 hit;
	if (!plane.intersects_segment(p_begin, p_end, &hit)) {
		return false;
	}
	r_result = hit;
	r_normal = plane.normal;
	return true;
}

void PlaneShapeSW::set_data(const Variant &p_data) {
	Plane p = p_data;
	if (!_sw3d_finite(p.normal) || !_sw3d_finite(p.d)) {
		PRINT_ERROR("A plane's normal and distance must be finite.");
		return;
	}
	_setup(p);
}

Variant PlaneShapeSW::get_data() const {
	return plane;
}

/* RayShapeSW */

void RayShapeSW::_setup(real_t p_length) {
	length = std::fabs(p_length);
	configure(AABB(Vector3(), Vector3(0.1f, 0.1f, length)));
}

void RayShapeSW::set_data(const Variant &p_data) {
	real_t l = p_data;
	if (!_sw3d_finite(l)) {
		PRINT_ERROR("A ray's length must be finite.");
		return;
	}
	_setup(l);
}

Variant RayShapeSW::get_data() const {
	return length;
}

/* SphereShapeSW */

void SphereShapeSW::_setup(real_t p_radius) {
	radius = std::fabs(p_radius);
	configure(AABB(Vector3(-radius, -radius, -radius), Vector3(radius, radius, radius) * 2));
}

// The same test in double, for a segment whose length passes the float
// range (ends near -2e38 and 3e38): in float its direction was NaN, every
// rejection compared false, and the segment hit with a NaN point. The
// line's point nearest the centre is taken as n x (from x n), which keeps
// its precision where from - n (n . from) would cancel.
static bool _sphere3d_long_segment(const Vector3 &p_from, const Vector3 &p_to, real_t p_radius, Vector3 &r_result, Vector3 &r_normal) {
	const double f[3] = { p_from.x, p_from.y, p_from.z };
	double n[3];
	for (int i = 0; i < 3; i++)
		n[i] = double(p_to[i]) - f[i];
	const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
	if (!(length > 0) || !std::isfinite(length))
		return false;
	for (int i = 0; i < 3; i++)
		n[i] /= length;
	const double m[3] = { f[1] * n[2] - f[2] * n[1], f[2] * n[0] - f[0] * n[2], f[0] * n[1] - f[1] * n[0] };
	const double c[3] = { n[1] * m[2] - n[2] * m[1], n[2] * m[0] - n[0] * m[2], n[0] * m[1] - n[1] * m[0] };
	const double d2 = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
	const double r2 = double(p_radius) * p_radius;
	if (!(d2 < r2))
		return false;
	const double h = std::sqrt(r2 - d2);
	const double entry[3] = { c[0] - n[0] * h, c[1] - n[1] * h, c[2] - n[2] * h };
	// Where the entry falls along the segment: a start inside the sphere
	// (the entry behind it) is no hit, as in float.
	const double t = (n[0] * entry[0] + n[1] * entry[1] + n[2] * entry[2]) - (n[0] * f[0] + n[1] * f[1] + n[2] * f[2]);
	if (!(t >= 0 && t <= length))
		return false;
	const Vector3 result = Vector3(float(entry[0]), float(entry[1]), float(entry[2]));
	r_result = result;
	r_normal = result.normalized();
	return true;
}

bool SphereShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	Vector3 result, normal;
	if (!Geometry::segment_intersects_sphere(p_begin, p_end, Vector3(), radius, &result, &normal))
		return false;
	if (__builtin_expect(_sw3d_finite(result), 1)) {
		r_result = result;
		r_normal = normal;
		return true;
	}
	return _sphere3d_long_segment(p_begin, p_end, radius, r_result, r_normal);
}

Vector3 SphereShapeSW::get_moment_of_inertia(float p_mass) const {
	real_t s = 0.4f * p_mass * radius * radius;
	return Vector3(s, s, s);
}

void SphereShapeSW::set_data(const Variant &p_data) {
	real_t r = p_data;
	if (!_sw3d_finite(r)) {
		PRINT_ERROR("A sphere's radius must be finite.");
		return;
	}
	// A radius past half the float range makes a box of infinite size.
	if (!_sw3d_finite(r * 2)) {
		PRINT_ERROR("A sphere's size must be finite.");
		return;
	}
	_setup(r);
}

Variant SphereShapeSW::get_data() const {
	return radius;
}

/* BoxShapeSW */

void BoxShapeSW::_setup(const Vector3 &p_half_extents) {
	half_extents = p_half_extents.abs();
	configure(AABB(-half_extents, half_extents * 2));
}

void BoxShapeSW::get_supports(const Vector3 &p_normal, int, Vector3 *r_supports, int &r_amount) const {
	get_supports_inline(p_normal, r_supports, r_amount);
}

bool BoxShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	// (A segment longer than a float reaches is clipped in double there.)
	AABB box(-half_extents, half_extents * 2);
	return box.intersects_segment(p_begin, p_end, &r_result, &r_normal);
}

Vector3 BoxShapeSW::get_moment_of_inertia(float p_mass) const {
	return _sw3d_box_inertia(p_mass, half_extents);
}

void BoxShapeSW::set_data(const Variant &p_data) {
	Vector3 e = p_data;
	if (!_sw3d_finite(e)) {
		PRINT_ERROR("A box's half extents must be finite.");
		return;
	}
	// Half extents past half the float range make a box of infinite size.
	if (!_sw3d_finite(e * 2)) {
		PRINT_ERROR("A box's size must be finite.");
		return;
	}
	_setup(e);
}

Variant BoxShapeSW::get_data() const {
	return half_extents;
}

/* CapsuleShapeSW */

void CapsuleShapeSW::_setup(real_t p_height, real_t p_radius) {
	height = std::fabs(p_height);
	radius = std::fabs(p_radius);
	configure(AABB(Vector3(-radius, -radius, -height * 0.5f - radius), Vector3(radius * 2, radius * 2, height + radius * 2)));
}

bool CapsuleShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	Vector3 dir = _sw3d_normalized(p_end - p_begin);
	real_t best = 1e20f;
	Vector3 best_point, best_normal;
	bool hit = false;

	// The cylinder, then the top ball, then the bottom ball: a later candidate
	// wins only when it lies strictly nearer along the segment.
	Vector3 point, normal;
	if (Geometry::segment_intersects_cylinder(p_begin, p_end, height, radius, &point, &normal)) {
		real_t d = dir.dot(point);
		if (d < best) {
			best = d;
			best_point = point;
			best_normal = normal;
			hit = true;
		}
	}
	for (int i = 0; i < 2; i++) {
		Vector3 centre(0, 0, i == 0 ? height * 0.5f : -height * 0.5f);
		if (Geometry::segment_intersects_sphere(p_begin, p_end, centre, radius, &point, &normal)) {
			real_t d = dir.dot(point);
			if (d < best) {
				best = d;
				best_point = point;
				best_normal = normal;
				hit = true;
			}
		}
	}

	if (hit) {
		r_result = best_point;
		r_normal = best_normal;
	}
	return hit;
}

Vector3 CapsuleShapeSW::get_moment_of_inertia(float p_mass) const {
	return _sw3d_box_inertia(p_mass, Vector3(radius, radius, height * 0.5f + radius));
}

void CapsuleShapeSW::set_data(const Variant &p_data) {
	Dictionary d = p_data;
	SHAPE_REFUSE(!d.has("radius"), "!d.has(\"radius\")");
	SHAPE_REFUSE(!d.has("height"), "!d.has(\"height\")");
	real_t r = d["radius"];
	real_t h = d["height"];
	if (!_sw3d_finite(r) || !_sw3d_finite(h)) {
		PRINT_ERROR("A capsule's radius and height must be finite.");
		return;
	}
	// The box's length is the height and both caps.
	if (!_sw3d_finite(std::fabs(h) + std::fabs(r) * 2)) {
		PRINT_ERROR("A capsule's size must be finite.");
		return;
	}
	_setup(h, r);
}

Variant CapsuleShapeSW::get_data() const {
	Dictionary d;
	d["radius"] = radius;
	d["height"] = height;
	return d;
}

/* FaceShapeSW */

bool FaceShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	Vector3 hit;
	if (!Geometry::segment_cast_hits_triangle(p_begin, p_end, vertex[0], vertex[1], vertex[2], &hit)) {
		return false;
	}
	r_result = hit;
	r_normal = _sw3d_face_hit_normal(vertex[0], vertex[1], vertex[2], p_end - p_begin);
	return true;
}

/* ConvexPolygonShapeSW */

namespace {

// A writable pointer to the elements of p_vector, copied first when its
// block is shared; null when it is empty.
template <class T>
T *_sw3d_write(Vector<T> &p_vector) {
	return p_vector.size() ? &p_vector[0] : nullptr;
}

// Fills a compressed row table: row r lists its items in
// items[ofs[r] .. ofs[r + 1]). Rows are counted first, then filled in the
// order the items come, so each row keeps that order. The tables are
// written through pointers taken once their blocks are sized and owned.
struct _RowTable {
	Vector<int> &ofs;
	Vector<int> &items;
	Vector<int> fill;
	int rows;
	int *o = nullptr;
	int *it = nullptr;
	int *fl = nullptr;

	_RowTable(Vector<int> &r_ofs, Vector<int> &r_items, int p_rows)
	    : ofs(r_ofs), items(r_items), rows(p_rows) {
		ofs.resize(p_rows + 1);
		o = _sw3d_write(ofs);
		for (int i = 0; i <= p_rows; i++) {
			o[i] = 0;
		}
	}
	void count(int p_row) { o[p_row + 1]++; }
	void allocate() {
		for (int i = 0; i < rows; i++) {
			o[i + 1] += o[i];
		}
		items.resize(o[rows]);
		it = _sw3d_write(items);
		fill.resize(rows);
		fl = _sw3d_write(fill);
		for (int i = 0; i < rows; i++) {
			fl[i] = o[i];
		}
	}
	void add(int p_row, int p_item) { it[fl[p_row]++] = p_item; }
};

// The faces' corner loops one after another, face f's in
// corners[ofs[f] .. ofs[f + 1]): the tables below read each face's loop
// many times, and the loops' own blocks lie all over the heap.
struct _FaceCorners {
	Vector<int> ofs;
	Vector<int> corners;

	explicit _FaceCorners(const Geometry::MeshData &p_mesh) {
		const int fcount = p_mesh.faces.size();
		const Geometry::MeshData::Face *faces = p_mesh.faces.ptr();
		ofs.resize(fcount + 1);
		int *o = _sw3d_write(ofs);
		int total = 0;
		for (int f = 0; f < fcount; f++) {
			o[f] = total;
			total += faces[f].indices.size();
		}
		o[fcount] = total;
		corners.resize(total);
		int *c = _sw3d_write(corners);
		for (int f = 0; f < fcount; f++) {
			const int n = faces[f].indices.size();
			if (n) {
				memcpy(c + o[f], faces[f].indices.ptr(), sizeof(int) * n);
			}
		}
	}
};

} // namespace

void ConvexPolygonShapeSW::_build_tables() {
	const int vcount = mesh.vertices.size();
	const int fcount = mesh.faces.size();
	const int ecount = mesh.edges.size();
	const _FaceCorners loops(mesh);
	const int *lofs = loops.ofs.ptr();
	const int *lc = loops.corners.ptr();
	const Geometry::MeshData::Face *faces = mesh.faces.ptr();
	const Geometry::MeshData::Edge *edges = mesh.edges.ptr();

	// The hull's own points: those a face refers to.
	Vector<uint8_t> used_block;
	used_block.resize(vcount);
	uint8_t *used = _sw3d_write(used_block);
	for (int i = 0; i < vcount; i++) {
		used[i] = 0;
	}
	_RowTable vf(vertex_face_ofs, vertex_faces, vcount);
	for (int f = 0; f < fcount; f++) {
		for (int k = lofs[f]; k < lofs[f + 1]; k++) {
			if (uint32_t(lc[k]) < uint32_t(vcount)) {
				used[lc[k]] = 1;
				vf.count(lc[k]);
			}
		}
	}
	vf.allocate();
	for (int f = 0; f < fcount; f++) {
		for (int k = lofs[f]; k < lofs[f + 1]; k++) {
			if (uint32_t(lc[k]) < uint32_t(vcount)) {
				vf.add(lc[k], f);
			}
		}
	}

	int hcount = 0;
	for (int i = 0; i < vcount; i++) {
		hcount += used[i];
	}
	hull_index.resize(hcount);
	hull_blocks = (hcount + 3) / 4;
	hull_lanes.resize(hull_blocks * 12);
	int *hi = _sw3d_write(hull_index);
	real_t *lanes = _sw3d_write(hull_lanes);
	const Vector3 *verts = mesh.vertices.ptr();
	for (int i = 0, h = 0; i < vcount; i++) {
		if (used[i]) {
			hi[h++] = i;
		}
	}
	for (int h = 0; h < hull_blocks * 4; h++) {
		const Vector3 &v = verts[hi[h < hcount ? h : 0]];
		real_t *blk = lanes + (h / 4) * 12 + (h % 4);
		blk[0] = v.x;
		blk[4] = v.y;
		blk[8] = v.z;
	}

	_RowTable ve(vertex_edge_ofs, vertex_edges, vcount);
	for (int e = 0; e < ecount; e++) {
		const Geometry::MeshData::Edge &ed = edges[e];
		if (uint32_t(ed.a) < uint32_t(vcount) && uint32_t(ed.b) < uint32_t(vcount)) {
			ve.count(ed.a);
			ve.count(ed.b);
		}
	}
	ve.allocate();
	for (int e = 0; e < ecount; e++) {
		const Geometry::MeshData::Edge &ed = edges[e];
		if (uint32_t(ed.a) < uint32_t(vcount) && uint32_t(ed.b) < uint32_t(vcount)) {
			ve.add(ed.a, e);
			ve.add(ed.b, e);
		}
	}

	// The faces on both sides of each edge, from the faces' boundary loops:
	// each side of a loop is the first edge of its corners among the lower
	// corner's edges, and an edge keeps its first two sides by face (the
	// faces are met in ascending order), counting every side it has.
	edge_faces.resize(ecount);
	EdgeFaces *ef = _sw3d_write(edge_faces);
	Vector<int> side_count_block;
	side_count_block.resize(ecount);
	int *side_count = _sw3d_write(side_count_block);
	for (int e = 0; e < ecount; e++) {
		ef[e] = { { -1, -1 } };
		side_count[e] = 0;
	}
	const int *veo = vertex_edge_ofs.ptr();
	const int *vei = vertex_edges.ptr();
	// Edges in ascending order of their larger, then smaller corner, no pair
	// twice, every corner a point and the smaller first (as the hull builder
	// writes them): a pair's edge is then the one of its smaller corner among
	// the run of edges sharing its larger corner, which lie side by side,
	// instead of the first of the lower corner's edges, read from all over
	// the table. Either search finds the one edge of a pair.
	Vector<int> run_block;
	bool by_runs = ecount > 0 && run_block.resize(vcount + 1) == OK;
	for (int e = 0; by_runs && e < ecount; e++) {
		const Geometry::MeshData::Edge &ed = edges[e];
		const int lo = ed.a < ed.b ? ed.a : ed.b;
		const int hi_corner = ed.a < ed.b ? ed.b : ed.a;
		by_runs = lo >= 0 && hi_corner < vcount && ed.a < ed.b;
		if (by_runs && e > 0) {
			const Geometry::MeshData::Edge &prev = edges[e - 1];
			const int prev_lo = prev.a < prev.b ? prev.a : prev.b;
			const int prev_hi = prev.a < prev.b ? prev.b : prev.a;
			by_runs = prev_hi < hi_corner || (prev_hi == hi_corner && prev_lo < lo);
		}
	}
	int *run = by_runs ? _sw3d_write(run_block) : nullptr;
	if (by_runs) {
		// run[v]: the first edge whose larger corner is v or more.
		int v = 0;
		for (int e = 0; e < ecount; e++) {
			const int hi_corner = edges[e].a < edges[e].b ? edges[e].b : edges[e].a;
			while (v <= hi_corner) {
				run[v++] = e;
			}
		}
		while (v <= vcount) {
			run[v++] = ecount;
		}
	}
	for (int f = 0; f < fcount; f++) {
		const int first = lofs[f];
		const int n = lofs[f + 1] - first;
		for (int k = 0; k < n; k++) {
			const int a = lc[first + k];
			const int b = lc[first + (k + 1 == n ? 0 : k + 1)];
			const int lo = a < b ? a : b;
			const int hi_corner = a < b ? b : a;
			if (lo < 0 || hi_corner >= vcount) {
				continue; // no edge of the mesh has such a corner
			}
			int found = -1;
			if (by_runs) {
				// The whole run (a few edges) is read without a branch on
				// where the pair stands in it; at most one edge matches.
				for (int e = run[hi_corner]; e < run[hi_corner + 1]; e++) {
					found = edges[e].a == lo ? e : found;
				}
			} else {
				for (int r = veo[lo]; r < veo[lo + 1]; r++) {
					const int e = vei[r];
					const Geometry::MeshData::Edge &ed = edges[e];
					if ((ed.a < ed.b ? ed.a : ed.b) == lo && (ed.a < ed.b ? ed.b : ed.a) == hi_corner) {
						found = e;
						break;
					}
				}
			}
			if (found >= 0) {
				if (side_count[found] < 2) {
					ef[found].face[side_count[found]] = f;
				}
				side_count[found]++;
			}
		}
	}
	gauss_map = ecount > 0;
	for (int e = 0; e < ecount; e++) {
		if (side_count[e] != 2) {
			ef[e] = { { -1, -1 } };
			gauss_map = false;
		}
	}

	walkable = gauss_map && hcount >= WALK_MIN_POINTS;

	arc_blocks = gauss_map ? (ecount + 3) / 4 : 0;
	arc_lanes.resize(arc_blocks * 36);
	real_t *arcs = _sw3d_write(arc_lanes);
	// Every lane of an edge is written below: only the last block's lanes
	// past the last edge are cleared.
	for (int k = MAX(arc_blocks - 1, 0) * 36; k < arc_blocks * 36; k++) {
		arcs[k] = 0;
	}
	for (int e = 0; gauss_map && e < ecount; e++) {
		Vector3 c = -faces[ef[e].face[0]].plane.normal;
		Vector3 d = -faces[ef[e].face[1]].plane.normal;
		Vector3 dxc = d.cross(c);
		real_t *blk = arcs + (e / 4) * 36 + (e % 4);
		const Vector3 v[3] = { c, d, dxc };
		for (int k = 0; k < 3; k++) {
			blk[k * 12 + 0] = v[k].x;
			blk[k * 12 + 4] = v[k].y;
			blk[k * 12 + 8] = v[k].z;
		}
	}
	_build_walk_tables(lofs, lc);
}

void ConvexPolygonShapeSW::_setup(const Vector<Vector3> &p_points) {
	// The hull keeps every point of the cloud, so its box is the cloud's.
	// Points far apart enough make a box of infinite size.
	AABB cloud;
	for (int i = 0; i < p_points.size(); i++) {
		if (!_sw3d_finite(p_points[i])) {
			PRINT_ERROR("A convex polygon's points must be finite.");
			return;
		}
		if (i == 0) {
			cloud.pos = p_points[i];
		} else {
			cloud.expand_to(p_points[i]);
		}
	}
	if (!_sw3d_finite(cloud.size)) {
		PRINT_ERROR("A convex polygon's size must be finite.");
		return;
	}

	// A refused cloud (no extent on any axis) leaves the previous hull; the
	// owners hear of the set_data all the same. A hull built takes the cloud
	// as its vertices, so its box is the one found above, in the same steps.
	const bool built = QuickHull::build(p_points, mesh) == OK;
	if (built) {
		_build_tables();
	}

	AABB box = built ? cloud : AABB();
	for (int i = 0; !built && i < mesh.vertices.size(); i++) {
		if (i == 0) {
			box.pos = mesh.vertices[i];
		} else {
			box.expand_to(mesh.vertices[i]);
		}
	}
	configure(box);
}

// dot(p_axis, p_v) as the scan's lanes form it: (x + y) + z.
static _FORCE_INLINE_ real_t _sw3d_hull_dot(const Vector3 &p_axis, const Vector3 &p_v) {
	return p_axis.x * p_v.x + p_axis.y * p_v.y + p_axis.z * p_v.z;
}

// How far dot(p_axis, p_v) may lie from its exact value, and more: a few
// units in the last place of its largest term.
static _FORCE_INLINE_ real_t _sw3d_hull_dot_slack(const Vector3 &p_axis, const Vector3 &p_v) {
	return 1e-6f * (std::fabs(p_axis.x * p_v.x) + std::fabs(p_axis.y * p_v.y) + std::fabs(p_axis.z * p_v.z));
}

// _support_index of a walkable hull by a climb: from the sample point
// standing highest along p_normal up to the largest dot (a climb ends on
// the scan's extreme value), then the first of the points that reach it.
// Those are the lowest vertex index among them, as the hull's points are
// listed in ascending order. On a convex hull the points whose exact dots
// lie within e of the largest are joined by edges among themselves, and
// every point whose dot rounds to the largest is one of them (e above a
// dot's rounding): the search over the ground standing within twice that
// of the top, from the climb's end, meets them all. -1 where the scan
// decides instead: a normal not finite or zero, a top not finite, a point
// above the climb's end, or more level ground than the search keeps.
int ConvexPolygonShapeSW::_support_index_by_climb(const Vector3 &p_normal) const {
	if (!_sw3d_finite(p_normal) || p_normal == Vector3()) {
		return -1;
	}
	const Vector3 *verts = mesh.vertices.ptr();
	int from = support_samples[0];
	real_t from_d = _sw3d_hull_dot(p_normal, verts[from]);
	for (int k = 1; k < support_sample_count; k++) {
		const real_t d = _sw3d_hull_dot(p_normal, verts[support_samples[k]]);
		if (d > from_d) {
			from_d = d;
			from = support_samples[k];
		}
	}
	const int top = climb(p_normal, from, 1);
	const real_t top_d = _sw3d_hull_dot(p_normal, verts[top]);
	if (!std::isfinite(top_d)) {
		return -1;
	}
	// Twice a dot's rounding slack at the farthest corner of the hull's box.
	const AABB &box = get_aabb();
	const Vector3 end = box.pos + box.size;
	const Vector3 reach(MAX(std::fabs(box.pos.x), std::fabs(end.x)), MAX(std::fabs(box.pos.y), std::fabs(end.y)), MAX(std::fabs(box.pos.z), std::fabs(end.z)));
	const real_t floor = top_d - 2 * _sw3d_hull_dot_slack(Vector3(std::fabs(p_normal.x), std::fabs(p_normal.y), std::fabs(p_normal.z)), reach);
	if (!std::isfinite(floor)) {
		return -1;
	}
	const int *ofs = walk_ofs.ptr();
	const int *nb = walk_neighbours.ptr();
	static constexpr int ROOM = 32;
	int met[ROOM];
	int head = 0, tail = 0;
	met[tail++] = top;
	int first = top;
	while (head < tail) {
		const int u = met[head++];
		for (int k = ofs[u]; k < ofs[u + 1]; k++) {
			const int w = nb[k];
			const real_t dw = _sw3d_hull_dot(p_normal, verts[w]);
			if (dw > top_d) {
				return -1;
			}
			if (!(dw >= floor)) {
				continue;
			}
			bool seen = false;
			for (int i = 0; i < tail && !seen; i++) {
				seen = met[i] == w;
			}
			if (seen) {
				continue;
			}
			if (tail == ROOM) {
				return -1;
			}
			met[tail++] = w;
			if (dw == top_d && w < first) {
				first = w;
			}
		}
	}
	return first;
}

int ConvexPolygonShapeSW::_support_index(const Vector3 &p_normal) const {
	if (hull_blocks == 0) {
		return -1;
	}
	if (walkable && support_sample_count > 0) {
		const int s = _support_index_by_climb(p_normal);
		if (s >= 0) {
			return s;
		}
	}
	const real_t *l = hull_lanes.ptr();
	const _sw3d_lane ax = _sw3d_splat(p_normal.x), ay = _sw3d_splat(p_normal.y), az = _sw3d_splat(p_normal.z);
	// The largest value four points at a time, each lane keeping the first
	// block where it rose to its largest: the first point that reaches the
	// largest of all is the first of those lanes' points that do. A lane
	// that starts on a NaN never rises, and its points were not compared
	// with the largest; then the first point is looked for in a second pass.
	_sw3d_lane mx = ax * _sw3d_load(l) + ay * _sw3d_load(l + 4) + az * _sw3d_load(l + 8);
	_sw3d_ilane at = _sw3d_ilane{ 0, 0, 0, 0 };
	_sw3d_ilane here = _sw3d_ilane{ 1, 1, 1, 1 }; // the block, in every lane
	const _sw3d_ilane next = _sw3d_ilane{ 1, 1, 1, 1 };
	for (int b = 1; b < hull_blocks; b++) {
		const real_t *blk = l + b * 12;
		_sw3d_lane d = ax * _sw3d_load(blk) + ay * _sw3d_load(blk + 4) + az * _sw3d_load(blk + 8);
		const _sw3d_ilane rise = d > mx;
		mx = rise ? d : mx;
		at = rise ? here : at;
		here += next;
	}
	real_t best = mx[0];
	for (int i = 1; i < 4; i++) {
		best = mx[i] > best ? mx[i] : best;
	}
	const int n = hull_index.size();
	if (mx[0] == mx[0] && mx[1] == mx[1] && mx[2] == mx[2] && mx[3] == mx[3]) {
		int first = -1;
		for (int i = 0; i < 4; i++) {
			const int h = at[i] * 4 + i;
			if (mx[i] == best && (first < 0 || h < first)) {
				first = h;
			}
		}
		// A lane past the last point holds the first point again, which then
		// ties at position 0 and wins.
		return hull_index[first < n ? first : 0];
	}
	for (int h = 0; h < n; h++) {
		const real_t *blk = l + (h / 4) * 12 + (h % 4);
		real_t d = p_normal.x * blk[0] + p_normal.y * blk[4] + p_normal.z * blk[8];
		if (d >= best) {
			return hull_index[h];
		}
	}
	return hull_index[0]; // a NaN direction
}

// The box of the arc between directions p_c and p_d (unit): the arc lies
// within half the chord of the chord's middle.
static void _sw3d_arc_box(const Vector3 &p_c, const Vector3 &p_d, Vector3 &r_min, Vector3 &r_max) {
	Vector3 mid = (p_c + p_d) * 0.5f;
	real_t r = _sw3d_length(p_c - p_d) * 0.5f + 1e-4f;
	r_min = mid - Vector3(r, r, r);
	r_max = mid + Vector3(r, r, r);
}

// The cube of the arc grid that holds coordinate p_v along an axis; cubes
// of side 2.2 / p_side from -1.1 (the ball and a margin).
static _FORCE_INLINE_ int _sw3d_arc_cell(real_t p_v, int p_side) {
	real_t f = (p_v + 1.1f) * (p_side / 2.2f);
	int c = f > 0 ? int(f) : 0; // also for NaN
	return c < p_side ? c : p_side - 1;
}

// How far a piece of a unit circle strays from its chord of squared
// length p_l2, at most: its sagitta 1 - sqrt(1 - x), x = p_l2 / 4, which is
// x / (1 + sqrt(1 - x)) and so no more than x / (2 - x).
static _FORCE_INLINE_ real_t _sw3d_sagitta_bound(real_t p_l2) {
	const real_t x = p_l2 * 0.25f;
	return x / (2 - x);
}

// The arc grid's cubes that the arc between directions p_c and p_d (unit)
// may pass through, each once, handed to p_visit. The arc is cut at points
// along it into pieces no longer than a cube's side (at most 64), and each
// piece kept in the box of its ends grown by a bound on its sagitta (no
// point of a piece strays further from its chord) and 1e-4 for the
// rounding of the ends and cut points: a long arc then meets a line of
// cubes about it instead of every cube of its box. Arcs near half a turn
// (or not finite), whose cut points rounding would place, keep the box of
// _sw3d_arc_box. A cube met by an earlier piece's box is not handed on
// again.
//
// Per thread, one stamp per cube of the largest arc grid met so far: a cube
// stamped by the walk at hand lies in an earlier piece's box (a piece's own
// cubes are distinct), so a piece's cubes are told apart from the earlier
// pieces' by one load each instead of a test against every earlier box.
static uint32_t *_sw3d_cell_stamps(int p_cells, uint32_t &r_stamp) {
	static thread_local Vector<uint32_t> room;
	static thread_local uint32_t stamp = 0;
	if (room.size() < p_cells || ++stamp == 0) {
		if (room.size() < p_cells) {
			room.resize(p_cells);
		}
		uint32_t *fresh = room.ptr();
		for (int k = 0; k < room.size(); k++) {
			fresh[k] = 0;
		}
		stamp = 1;
	}
	r_stamp = stamp;
	return room.ptr();
}

template <class F>
static _FORCE_INLINE_ void _sw3d_arc_cells(const Vector3 &p_c, const Vector3 &p_d, int p_side, F p_visit) {
	static constexpr int MAX_PIECES = 64;
	const real_t chord2 = (p_c - p_d).length_squared();
	int lo[MAX_PIECES][3], hi[MAX_PIECES][3];
	int pieces = 1;
	if (chord2 <= 1.9f * 1.9f) {
		const real_t cube = 2.2f / p_side;
		if (chord2 > cube * cube) {
			pieces = MIN(int(std::ceil(std::sqrt(chord2) / cube)), MAX_PIECES);
		}
		Vector3 from = p_c;
		for (int k = 0; k < pieces; k++) {
			const real_t t = real_t(k + 1) / pieces;
			const Vector3 to = k + 1 == pieces ? p_d : _sw3d_normalized(p_c * (1 - t) + p_d * t);
			const real_t grow = _sw3d_sagitta_bound(pieces == 1 ? chord2 : (to - from).length_squared()) + 1e-4f;
			for (int a = 0; a < 3; a++) {
				lo[k][a] = _sw3d_arc_cell(MIN(from[a], to[a]) - grow, p_side);
				hi[k][a] = _sw3d_arc_cell(MAX(from[a], to[a]) + grow, p_side);
			}
			from = to;
		}
	} else {
		Vector3 bmin, bmax;
		_sw3d_arc_box(p_c, p_d, bmin, bmax);
		for (int a = 0; a < 3; a++) {
			lo[0][a] = _sw3d_arc_cell(bmin[a], p_side);
			hi[0][a] = _sw3d_arc_cell(bmax[a], p_side);
		}
	}
	if (pieces == 1) {
		for (int x = lo[0][0]; x <= hi[0][0]; x++) {
			for (int y = lo[0][1]; y <= hi[0][1]; y++) {
				for (int z = lo[0][2]; z <= hi[0][2]; z++) {
					p_visit((x * p_side + y) * p_side + z);
				}
			}
		}
		return;
	}
	uint32_t stamp;
	uint32_t *stamps = _sw3d_cell_stamps(p_side * p_side * p_side, stamp);
	for (int k = 0; k < pieces; k++) {
		for (int x = lo[k][0]; x <= hi[k][0]; x++) {
			for (int y = lo[k][1]; y <= hi[k][1]; y++) {
				for (int z = lo[k][2]; z <= hi[k][2]; z++) {
					const int cell = (x * p_side + y) * p_side + z;
					if (stamps[cell] != stamp) {
						stamps[cell] = stamp;
						p_visit(cell);
					}
				}
			}
		}
	}
}

// The ten low bits of p_bits spread three apart: bit b to bit 3b.
static _FORCE_INLINE_ uint32_t _sw3d_spread_bits(uint32_t p_bits) {
	uint32_t x = p_bits & 1023;
	x = (x | (x << 16)) & 0x030000FFu;
	x = (x | (x << 8)) & 0x0300F00Fu;
	x = (x | (x << 4)) & 0x030C30C3u;
	x = (x | (x << 2)) & 0x09249249u;
	return x;
}

// A point of the cube [-1.1, 1.1]^3 as a position on a curve through it
// (ten bits an axis, interleaved from the highest, x before y before z),
// for orders in which near points mostly follow each other.
static _FORCE_INLINE_ uint32_t _sw3d_curve_cell(real_t p_v) {
	const real_t f = (p_v + 1.1f) * (1023 / 2.2f);
	// Within (0, 1023) a float's whole part fits an int.
	return f > 0 ? (f < 1023 ? uint32_t(int(f)) : 1023) : 0;
}

static _FORCE_INLINE_ uint32_t _sw3d_curve_key(const Vector3 &p_v) {
	return (_sw3d_spread_bits(_sw3d_curve_cell(p_v.x)) << 2) | (_sw3d_spread_bits(_sw3d_curve_cell(p_v.y)) << 1) | _sw3d_spread_bits(_sw3d_curve_cell(p_v.z));
}

namespace {
struct _KeyIndex {
	uint32_t key;
	int index;
	bool operator<(const _KeyIndex &p_o) const { return key != p_o.key ? key < p_o.key : index < p_o.index; }
};
} // namespace

// The indices of p_keys (entered by ascending index) ordered by their keys
// along the curve, ties by index: three stable passes of ten bits each, from
// the lowest, over the curve's thirty. A pass moves the keys without
// changing which keys there are, so the three passes' counts are all taken
// in one reading of the keys, before the first.
static void _sw3d_curve_order(Vector<int> &r_order, Vector<_KeyIndex> &p_keys) {
	const int n = p_keys.size();
	r_order.resize(n);
	if (n == 0) {
		return;
	}
	Vector<_KeyIndex> spare;
	spare.resize(n);
	_KeyIndex *from = _sw3d_write(p_keys);
	_KeyIndex *to = _sw3d_write(spare);
	Vector<int> bucket_block;
	bucket_block.resize(3 * 1024);
	int *buckets = _sw3d_write(bucket_block);
	for (int b = 0; b < 3 * 1024; b++) {
		buckets[b] = 0;
	}
	for (int i = 0; i < n; i++) {
		const uint32_t key = from[i].key;
		buckets[key & 1023]++;
		buckets[1024 + ((key >> 10) & 1023)]++;
		buckets[2048 + ((key >> 20) & 1023)]++;
	}
	for (int pass = 0; pass < 3; pass++) {
		int *bucket = buckets + pass * 1024;
		int sum = 0;
		for (int b = 0; b < 1024; b++) {
			const int c = bucket[b];
			bucket[b] = sum;
			sum += c;
		}
	}
	for (int pass = 0; pass < 3; pass++) {
		const int shift = pass * 10;
		int *bucket = buckets + pass * 1024;
		for (int i = 0; i < n; i++) {
			to[bucket[(from[i].key >> shift) & 1023]++] = from[i];
		}
		_KeyIndex *t = from;
		from = to;
		to = t;
	}
	int *o = _sw3d_write(r_order);
	for (int i = 0; i < n; i++) {
		o[i] = from[i].index;
	}
}

// The runs of p_count items in walk order whose normals lie p_per_item
// apiece in p_normals (faces one, edges their two faces'). Edges also get
// their boxes of WALK_BOX in r_boxes, whose least halves give the runs
// theirs.
static void _sw3d_normal_runs(const Vector3 *p_normals, int p_count, int p_per_item, Vector<ConvexPolygonShapeSW::NormalRun> &r_runs, Vector<ConvexPolygonShapeSW::NormalBox> *r_boxes = nullptr) {
	const int run = ConvexPolygonShapeSW::WALK_RUN;
	const int box = ConvexPolygonShapeSW::WALK_BOX;
	static_assert(ConvexPolygonShapeSW::WALK_RUN % ConvexPolygonShapeSW::WALK_BOX == 0, "a run is cut into whole boxes");
	r_runs.resize((p_count + run - 1) / run);
	ConvexPolygonShapeSW::NormalRun *out = _sw3d_write(r_runs);
	ConvexPolygonShapeSW::NormalBox *boxes = nullptr;
	if (p_per_item == 2) {
		r_boxes->resize((p_count + box - 1) / box);
		boxes = _sw3d_write(*r_boxes);
	}
	for (int r = 0; r * run < p_count; r++) {
		const int first = r * run * p_per_item;
		const int end = MIN(p_count, (r + 1) * run) * p_per_item;
		Vector3 sum;
		Vector3 low = p_normals[first], high = p_normals[first];
		// The least of |n0 + n1| / 2 over the run's arcs.
		real_t least_half = 1;
		if (!boxes) {
			for (int k = first; k < end; k++) {
				const Vector3 &n = p_normals[k];
				sum += n;
				low = Vector3(MIN(low.x, n.x), MIN(low.y, n.y), MIN(low.z, n.z));
				high = Vector3(MAX(high.x, n.x), MAX(high.y, n.y), MAX(high.z, n.z));
			}
		} else {
			// The run's box is the box of its boxes (the same bounds; a zero
			// may take the other sign, which no bound reads differently).
			for (int b0 = first; b0 < end; b0 += box * 2) {
				const int b1 = MIN(end, b0 + box * 2);
				Vector3 box_low = p_normals[b0], box_high = p_normals[b0];
				real_t box_half = 1;
				for (int k = b0; k < b1; k += 2) {
					for (int j = k; j < k + 2; j++) {
						const Vector3 &n = p_normals[j];
						sum += n;
						box_low = Vector3(MIN(box_low.x, n.x), MIN(box_low.y, n.y), MIN(box_low.z, n.z));
						box_high = Vector3(MAX(box_high.x, n.x), MAX(box_high.y, n.y), MAX(box_high.z, n.z));
					}
					box_half = MIN(box_half, _sw3d_length(p_normals[k] + p_normals[k + 1]) * 0.5f);
				}
				ConvexPolygonShapeSW::NormalBox &nb = boxes[b0 / (box * 2)];
				nb.low = box_low;
				nb.high = box_high;
				nb.least_half = box_half;
				low = Vector3(MIN(low.x, box_low.x), MIN(low.y, box_low.y), MIN(low.z, box_low.z));
				high = Vector3(MAX(high.x, box_high.x), MAX(high.y, box_high.y), MAX(high.z, box_high.z));
				least_half = MIN(least_half, box_half);
			}
		}
		ConvexPolygonShapeSW::NormalRun &nr = out[r];
		nr = ConvexPolygonShapeSW::NormalRun();
		nr.low = low;
		nr.high = high;
		const real_t l = _sw3d_length(sum);
		if (!(l > 1e-3f)) {
			continue; // normals all round: the run never passes over an axis
		}
		nr.centre = sum / l;
		real_t spread = 0;
		for (int k = first; k < end; k++) {
			spread = MAX(spread, _sw3d_length(p_normals[k] - nr.centre));
		}
		nr.spread = spread + 1e-5f;
		nr.least_half = least_half;
	}
}

// The runs in groups of WALK_RUN: each group's normals lie within the
// chord of a run's spread from its centre, and that centre within the
// chord from the group's, so the two chords bound them (rounded up by
// 1e-5); least_half is the least of its runs'.
static void _sw3d_run_groups(const Vector<ConvexPolygonShapeSW::NormalRun> &p_runs, Vector<ConvexPolygonShapeSW::NormalRun> &r_groups) {
	const int run = ConvexPolygonShapeSW::WALK_RUN;
	const int count = p_runs.size();
	r_groups.resize((count + run - 1) / run);
	ConvexPolygonShapeSW::NormalRun *out = _sw3d_write(r_groups);
	const ConvexPolygonShapeSW::NormalRun *in = p_runs.ptr();
	for (int g = 0; g * run < count; g++) {
		const int first = g * run;
		const int end = MIN(count, first + run);
		ConvexPolygonShapeSW::NormalRun &gr = out[g];
		gr = ConvexPolygonShapeSW::NormalRun();
		Vector3 sum;
		bool bounded = true;
		for (int k = first; k < end; k++) {
			sum += in[k].centre;
			bounded = bounded && in[k].spread < 2;
		}
		const real_t l = _sw3d_length(sum);
		if (!bounded || !(l > 1e-3f)) {
			continue; // the group never passes over an axis
		}
		gr.centre = sum / l;
		real_t spread = 0;
		real_t least_half = 1;
		for (int k = first; k < end; k++) {
			spread = MAX(spread, _sw3d_length(in[k].centre - gr.centre) + in[k].spread);
			least_half = MIN(least_half, in[k].least_half);
		}
		gr.spread = spread + 1e-5f;
		gr.least_half = least_half;
	}
}

void ConvexPolygonShapeSW::_build_walk_tables(const int *p_loop_ofs, const int *p_loop_corners) {
	walk_ofs.clear();
	walk_neighbours.clear();
	arc_grid_ofs.clear();
	arc_grid_edges.clear();
	arc_grid_lanes.clear();
	arc_grid_side = 0;
	walk_face_order.clear();
	walk_edge_order.clear();
	walk_face_normals.clear();
	walk_edge_normals.clear();
	walk_face_corners.clear();
	walk_edge_ends.clear();
	walk_face_runs.clear();
	walk_edge_runs.clear();
	walk_face_groups.clear();
	walk_edge_groups.clear();
	walk_edge_boxes.clear();
	inner_centre = Vector3();
	inner_radius = 0;
	support_sample_count = 0;
	if (!walkable) {
		return;
	}
	const int vcount = mesh.vertices.size();
	const int fcount = mesh.faces.size();
	const int ecount = mesh.edges.size();
	const Vector3 *verts = mesh.vertices.ptr();
	const Geometry::MeshData::Face *faces = mesh.faces.ptr();
	const int *lofs = p_loop_ofs;
	const int *lc = p_loop_corners;
	const int *vfo = vertex_face_ofs.ptr();
	const int *vfi = vertex_faces.ptr();

	// Every other corner of each vertex's faces, each once.
	Vector<int> seen_block;
	seen_block.resize(vcount);
	int *seen = _sw3d_write(seen_block);
	for (int v = 0; v < vcount; v++) {
		seen[v] = -1;
	}
	// The rows are written one after another in vertex order, into room for
	// every corner of every face of each vertex, then cut to what was kept.
	int64_t room = 0;
	for (int f = 0; f < fcount; f++) {
		room += int64_t(lofs[f + 1] - lofs[f]) * (lofs[f + 1] - lofs[f]);
	}
	if (room > 0x7FFFFFFF) {
		walkable = false; // no table of ints can list them: the hull is scanned
		return;
	}
	walk_ofs.resize(vcount + 1);
	walk_neighbours.resize(int(room));
	int *wo = _sw3d_write(walk_ofs);
	int *wn = _sw3d_write(walk_neighbours);
	int kept = 0;
	for (int v = 0; v < vcount; v++) {
		wo[v] = kept;
		// v marks itself seen in its own row: no later row is v's. Every
		// corner is written at the end of the row and kept only when it is
		// new there (about half are: a neighbour across an edge is met on
		// both its faces), which a branch on it would mispredict as often.
		// The write stays within the room, one place per corner looked at.
		seen[v] = v;
		for (int k = vfo[v]; k < vfo[v + 1]; k++) {
			const int face = vfi[k];
			for (int j = lofs[face]; j < lofs[face + 1]; j++) {
				const int w = lc[j];
				if (uint32_t(w) >= uint32_t(vcount)) {
					continue;
				}
				const bool fresh = seen[w] != v;
				seen[w] = v;
				wn[kept] = w;
				kept += fresh;
			}
		}
	}
	wo[vcount] = kept;
	walk_neighbours.resize(kept);

	// The inner ball.
	const int *hull = hull_index.ptr();
	for (int h = 0; h < hull_index.size(); h++) {
		inner_centre += verts[hull[h]];
	}
	inner_centre /= real_t(hull_index.size());
	// A face that merged near-coplanar triangles keeps the first one's
	// plane; its other corners lie up to some depth under it, and the hull
	// there under them: the ball keeps clear by that depth too.
	inner_radius = 1e30f;
	for (int f = 0; f < fcount; f++) {
		const Plane &plane = faces[f].plane;
		real_t sag = 0;
		for (int k = lofs[f]; k < lofs[f + 1]; k++) {
			sag = MAX(sag, -plane.distance_to(verts[lc[k]]));
		}
		inner_radius = MIN(inner_radius, -plane.distance_to(inner_centre) - sag);
	}
	inner_radius = MAX(inner_radius, real_t(0));

	// The sample points: the 26 directions with coordinates of -1, 0 and 1,
	// not all 0, each climbed from the last (far fewer dots than a scan
	// each, and a climb ends on the scan's extreme).
	int from = hull_index[0];
	for (int k = 0; k < 27; k++) {
		const Vector3 dir(real_t(k % 3 - 1), real_t(k / 3 % 3 - 1), real_t(k / 9 - 1));
		if (dir != Vector3()) {
			from = climb(dir, from, 1);
			support_samples[support_sample_count++] = from;
		}
	}

	// The orders.
	Vector<_KeyIndex> keys;
	keys.resize(fcount);
	_KeyIndex *key = _sw3d_write(keys);
	for (int f = 0; f < fcount; f++) {
		key[f] = { _sw3d_curve_key(faces[f].plane.normal), f };
	}
	_sw3d_curve_order(walk_face_order, keys);

	// Each arc's ends (its faces' normals, negated as arc_lanes holds them).
	const EdgeFaces *ef = edge_faces.ptr();
	Vector<Vector3> ends;
	ends.resize(ecount * 2);
	Vector3 *en = _sw3d_write(ends);
	real_t chord_sum = 0;
	keys.resize(ecount);
	key = _sw3d_write(keys);
	for (int e = 0; e < ecount; e++) {
		en[e * 2] = -faces[ef[e].face[0]].plane.normal;
		en[e * 2 + 1] = -faces[ef[e].face[1]].plane.normal;
		chord_sum += _sw3d_length(en[e * 2] - en[e * 2 + 1]);
		key[e] = { _sw3d_curve_key(-(en[e * 2] + en[e * 2 + 1]) * 0.5f), e };
	}
	_sw3d_curve_order(walk_edge_order, keys);
	walk_face_normals.resize(fcount);
	Vector3 *wfn = _sw3d_write(walk_face_normals);
	const int *wfo = walk_face_order.ptr();
	walk_face_corners.resize(fcount);
	int *wfc = _sw3d_write(walk_face_corners);
	for (int k = 0; k < fcount; k++) {
		const int f = wfo[k];
		wfn[k] = faces[f].plane.normal;
		// From the loops' copy of the faces' lists, which lies in one block.
		wfc[k] = lofs[f] < lofs[f + 1] ? lc[lofs[f]] : -1;
	}
	walk_edge_normals.resize(ecount * 2);
	Vector3 *wen = _sw3d_write(walk_edge_normals);
	const int *weo = walk_edge_order.ptr();
	walk_edge_ends.resize(ecount);
	Geometry::MeshData::Edge *wee = _sw3d_write(walk_edge_ends);
	const Geometry::MeshData::Edge *edges = mesh.edges.ptr();
	for (int k = 0; k < ecount; k++) {
		int e = weo[k];
		wen[k * 2] = -en[e * 2];
		wen[k * 2 + 1] = -en[e * 2 + 1];
		wee[k] = edges[e];
	}

	_sw3d_normal_runs(walk_face_normals.ptr(), fcount, 1, walk_face_runs);
	_sw3d_normal_runs(walk_edge_normals.ptr(), ecount, 2, walk_edge_runs, &walk_edge_boxes);
	_sw3d_run_groups(walk_face_runs, walk_face_groups);
	_sw3d_run_groups(walk_edge_runs, walk_edge_groups);

	// The arc grid: cubes about one and a half average arcs wide.
	real_t chord = ecount ? chord_sum / ecount : 1;
	int side = chord > 0 ? int(2.2f / (chord * 1.5f)) : 1;
	arc_grid_side = CLAMP(side, 1, 64);
	const int cells = arc_grid_side * arc_grid_side * arc_grid_side;
	_RowTable grid(arc_grid_ofs, arc_grid_edges, cells);
	// Each edge's cubes are found once, kept edge after edge, and filed
	// from there once the rows are counted.
	Vector<int> filed_block;
	filed_block.resize(ecount * 4 + 16);
	int *filed = _sw3d_write(filed_block);
	int filed_count = 0;
	Vector<int> filed_ofs_block;
	filed_ofs_block.resize(ecount + 1);
	int *filed_ofs = _sw3d_write(filed_ofs_block);
	// Most arcs are one piece whose box is one or two cubes wide along each
	// axis: their cubes are the box's first cube and the offsets from it
	// that the widths choose (bit 0: two wide along x, bit 1: y, bit 2: z),
	// in _sw3d_arc_cells's order. Eight are written whatever their number
	// (the room is there), which leaves the loops over the box, whose
	// lengths change from arc to arc, to the other arcs.
	const int grid_side = arc_grid_side;
	const real_t cube = 2.2f / grid_side;
	int box_offsets[8][8];
	int box_cubes[8];
	for (int m = 0; m < 8; m++) {
		int n = 0;
		for (int x = 0; x <= (m & 1); x++) {
			for (int y = 0; y <= ((m >> 1) & 1); y++) {
				for (int z = 0; z <= ((m >> 2) & 1); z++) {
					box_offsets[m][n++] = (x * grid_side + y) * grid_side + z;
				}
			}
		}
		box_cubes[m] = n;
		for (; n < 8; n++) {
			box_offsets[m][n] = 0;
		}
	}
	for (int e = 0; e < ecount; e++) {
		filed_ofs[e] = filed_count;
		const Vector3 &c = en[e * 2];
		const Vector3 &d = en[e * 2 + 1];
		// As _sw3d_arc_cells finds an arc of one piece.
		const real_t chord2 = (c - d).length_squared();
		if (chord2 <= 1.9f * 1.9f && chord2 <= cube * cube && filed_count <= filed_block.size() - 8) {
			const real_t grow = _sw3d_sagitta_bound(chord2) + 1e-4f;
			int lo[3], wide[3];
			for (int a = 0; a < 3; a++) {
				lo[a] = _sw3d_arc_cell(MIN(c[a], d[a]) - grow, grid_side);
				wide[a] = _sw3d_arc_cell(MAX(c[a], d[a]) + grow, grid_side) - lo[a];
			}
			if ((wide[0] | wide[1] | wide[2]) <= 1) {
				const int m = wide[0] | (wide[1] << 1) | (wide[2] << 2);
				const int first = (lo[0] * grid_side + lo[1]) * grid_side + lo[2];
				for (int k = 0; k < 8; k++) {
					filed[filed_count + k] = first + box_offsets[m][k];
				}
				filed_count += box_cubes[m];
				continue;
			}
		}
		_sw3d_arc_cells(c, d, grid_side, [&](int p_cell) {
			if (filed_count == filed_block.size()) {
				filed_block.resize(filed_count * 2);
				filed = _sw3d_write(filed_block);
			}
			filed[filed_count++] = p_cell;
		});
	}
	filed_ofs[ecount] = filed_count;
	// The rows counted once every arc is filed, in one pass.
	for (int k = 0; k < filed_count; k++) {
		grid.count(filed[k]);
	}
	grid.allocate();
	for (int e = 0; e < ecount; e++) {
		for (int k = filed_ofs[e]; k < filed_ofs[e + 1]; k++) {
			grid.add(filed[k], e);
		}
	}
	// Each filed edge's arc ends beside its place in the lists, written in
	// the lists' order.
	const int entries = arc_grid_ofs.ptr()[cells];
	const int stride = entries + ARC_GRID_PAD;
	arc_grid_lanes.resize(stride * 6);
	real_t *lanes = _sw3d_write(arc_grid_lanes);
	const int *grid_edges = arc_grid_edges.ptr();
	for (int k = 0; k < entries; k++) {
		const Vector3 &c = en[grid_edges[k] * 2];
		const Vector3 &d = en[grid_edges[k] * 2 + 1];
		lanes[k] = c.x;
		lanes[stride + k] = c.y;
		lanes[stride * 2 + k] = c.z;
		lanes[stride * 3 + k] = d.x;
		lanes[stride * 4 + k] = d.y;
		lanes[stride * 5 + k] = d.z;
	}
	// The floats past the last of each row, read and left out by the last
	// block of the last cube.
	for (int a = 0; a < 6; a++) {
		for (int k = entries; k < stride; k++) {
			lanes[stride * a + k] = 0;
		}
	}
}

int ConvexPolygonShapeSW::arc_candidates(const Vector3 &p_from, const Vector3 &p_to, int *r_edges, int p_max, uint32_t *p_stamps, uint32_t p_stamp) const {
	const int count = gather_arc_candidates(p_from, p_to, r_edges, p_max, p_stamps, p_stamp);
	if (count <= p_max) {
		SortArray<int> sorter;
		sorter.sort(r_edges, count);
	}
	return count;
}

int ConvexPolygonShapeSW::corner_facing(const Vector3 &p_dir) const {
	const int side = arc_grid_side;
	if (!side) {
		return -1;
	}
	// The arcs are filed by their faces' normals negated.
	const int cell = (_sw3d_arc_cell(-p_dir.x, side) * side + _sw3d_arc_cell(-p_dir.y, side)) * side + _sw3d_arc_cell(-p_dir.z, side);
	const int *ofs = arc_grid_ofs.ptr();
	if (ofs[cell] == ofs[cell + 1]) {
		return -1;
	}
	return mesh.edges.ptr()[arc_grid_edges.ptr()[ofs[cell]]].a;
}

int ConvexPolygonShapeSW::gather_arc_candidates(const Vector3 &p_from, const Vector3 &p_to, int *r_edges, int p_max, uint32_t *p_stamps, uint32_t p_stamp) const {
	const int side = arc_grid_side;
	if (!side) {
		return 0;
	}
	const int *ofs = arc_grid_ofs.ptr();
	const int *edges = arc_grid_edges.ptr();
	int count = 0;
	_sw3d_arc_cells(_sw3d_normalized(p_from), _sw3d_normalized(p_to), side, [&](int p_cell) {
		for (int k = ofs[p_cell]; k < ofs[p_cell + 1]; k++) {
			const int e = edges[k];
			if (p_stamps[e] == p_stamp) {
				continue;
			}
			p_stamps[e] = p_stamp;
			if (count < p_max) {
				r_edges[count] = e;
			}
			count++;
		}
	});
	return count;
}

// Eight lanes, for the cubes' lists of arcs (a few dozen entries each):
// one instruction each where the build has AVX, two of four lanes where not.
// Only pointers cross the functions' edges, which keeps the calls' ABI the
// same in either build.
typedef float _sw3d_lane8 __attribute__((vector_size(32)));

// _sw3d_arcs_cross4_splat over the eight arcs at p_lanes of the six rows
// p_stride apart (cx, cy, cz, dx, dy, dz; e = d x c formed here as the
// four-lane callers form it), each lane formed by the same operations in the
// same order, so the same bit for the same arc; p_s as there, eight lanes.
static _FORCE_INLINE_ int _sw3d_arcs_cross8_at(const real_t *p_lanes, int p_stride, const _sw3d_lane8 *p_s) {
	_sw3d_lane8 cx, cy, cz, dx, dy, dz;
	memcpy(&cx, p_lanes, sizeof(cx));
	memcpy(&cy, p_lanes + p_stride, sizeof(cy));
	memcpy(&cz, p_lanes + p_stride * 2, sizeof(cz));
	memcpy(&dx, p_lanes + p_stride * 3, sizeof(dx));
	memcpy(&dy, p_lanes + p_stride * 4, sizeof(dy));
	memcpy(&dz, p_lanes + p_stride * 5, sizeof(dz));
	const _sw3d_lane8 ex = dy * cz - dz * cy, ey = dz * cx - dx * cz, ez = dx * cy - dy * cx;
	const _sw3d_lane8 cba = cx * p_s[6] + cy * p_s[7] + cz * p_s[8];
	const _sw3d_lane8 dba = dx * p_s[6] + dy * p_s[7] + dz * p_s[8];
	const _sw3d_lane8 adc = ex * p_s[0] + ey * p_s[1] + ez * p_s[2];
	const _sw3d_lane8 bdc = ex * p_s[3] + ey * p_s[4] + ez * p_s[5];
	const _sw3d_lane8 zero = {};
	const auto cross = (cba * dba < zero) & (adc * bdc < zero) & (cba * bdc > zero);
	// Each lane all ones or zero: its sign bit is the lane's bit.
	_sw3d_lane halves[2];
	memcpy(halves, &cross, sizeof(halves));
#if defined(__SSE__)
	return _mm_movemask_ps(reinterpret_cast<__m128>(halves[0])) | (_mm_movemask_ps(reinterpret_cast<__m128>(halves[1])) << 4);
#else
	int bits = 0;
	for (int i = 0; i < 8; i++) {
		bits |= (cross[i] & 1) << i;
	}
	return bits;
#endif
}

_TARGET_CLONES_("avx") int ConvexPolygonShapeSW::crossing_arc_candidates(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_bxa, int *r_edges, uint32_t *p_stamps, uint32_t p_stamp) const {
	const int side = arc_grid_side;
	if (!side) {
		return 0;
	}
	const int *ofs = arc_grid_ofs.ptr();
	const int *edges = arc_grid_edges.ptr();
	const real_t *lanes = arc_grid_lanes.ptr();
	const int stride = arc_grid_edges.size() + ARC_GRID_PAD;
	const real_t splat[9] = { p_a.x, p_a.y, p_a.z, p_b.x, p_b.y, p_b.z, p_bxa.x, p_bxa.y, p_bxa.z };
	_sw3d_lane8 s[9];
	for (int i = 0; i < 9; i++) {
		const real_t v = splat[i];
		s[i] = _sw3d_lane8{ v, v, v, v, v, v, v, v };
	}
	int count = 0;
	_sw3d_arc_cells(_sw3d_normalized(p_a), _sw3d_normalized(p_b), side, [&](int p_cell) {
		const int end = ofs[p_cell + 1];
		for (int k = ofs[p_cell]; k < end; k += 8) {
			// e = d x c, as arc_lanes holds it.
			int mask = _sw3d_arcs_cross8_at(lanes + k, stride, s);
			// Lanes past the cube's last edge belong to the next cubes.
			if (end - k < 8) {
				mask &= (1 << (end - k)) - 1;
			}
			while (mask) {
				const int e = edges[k + __builtin_ctz(mask)];
				mask &= mask - 1;
				if (p_stamps[e] != p_stamp) {
					p_stamps[e] = p_stamp;
					r_edges[count++] = e;
				}
			}
		}
	});
	return count;
}

_TARGET_CLONES_("avx") int ConvexPolygonShapeSW::climb(const Vector3 &p_axis, int p_from, int p_sign) const {
	const Vector3 *verts = mesh.vertices.ptr();
	const int *ofs = walk_ofs.ptr();
	const int *nb = walk_neighbours.ptr();
	int v = p_from;
	if (p_axis == Vector3()) {
		// Every point's dot is zero (or NaN): none stands above p_from, and
		// the level-ground search would only cross the whole hull to show it.
		// A placement that flattens the hull gives such axes in its frame.
		return v;
	}
	// Signed by a factor of one, which negates exactly.
	const real_t sign = p_sign < 0 ? -1 : 1;
	real_t d = _sw3d_hull_dot(p_axis, verts[v]) * sign;
	// Each step gains strictly, so no point is met twice.
	for (;;) {
		// The first neighbour standing highest above v, by selects: which
		// one gains is a branch no predictor learns across queries.
		int best = v;
		real_t top = d;
		real_t next = -INFINITY; // the highest neighbour (read when none is above v)
		for (int k = ofs[v]; k < ofs[v + 1]; k++) {
			const int w = nb[k];
			const real_t dw = _sw3d_hull_dot(p_axis, verts[w]) * sign;
			const bool up = dw > top;
			best = up ? w : best;
			top = up ? dw : top;
			next = dw > next ? dw : next;
		}
		d = top;
		if (best == v && next >= d - _sw3d_hull_dot_slack(p_axis, verts[v])) {
			best = _climb_off_level(p_axis, v, d - _sw3d_hull_dot_slack(p_axis, verts[v]), p_sign);
			if (best != v) {
				real_t db = _sw3d_hull_dot(p_axis, verts[best]);
				d = p_sign < 0 ? -db : db;
			}
		}
		if (best == v) {
			return v;
		}
		v = best;
	}
}

// Coplanar points (a cloud snapped to a grid, a flat patch of a mesh) make
// level ground for an axis square to their plane: their dots tie, or differ
// by their rounding alone, and a point inside the patch had no neighbour
// above it although the patch was the lowest ground, so a climb from it
// stopped there, a whole hull's height short (one started on the top face
// of a snapped cloud and asked for the lowest point stayed on the top). The
// ground around p_from that stands at least p_floor high (its own height
// less the rounding, signed by p_sign) is searched whole, nearest first:
// the highest point on it (the first of equal ones), from which the climb
// goes on if it stands above p_from; else p_from is a top.
int ConvexPolygonShapeSW::_climb_off_level(const Vector3 &p_axis, int p_from, real_t p_floor, int p_sign) const {
	const Vector3 *verts = mesh.vertices.ptr();
	const int *ofs = walk_ofs.ptr();
	const int *nb = walk_neighbours.ptr();
	real_t top = _sw3d_hull_dot(p_axis, verts[p_from]);
	if (p_sign < 0) {
		top = -top;
	}
	int highest = p_from;
	// The ground met, in the order met, which is also the queue: a small
	// face's corners fit in the room on the stack, and a larger patch is
	// marked in the per-thread stamps instead of looked up there. Each
	// point met is looked for among those met before, so the room is kept
	// small: a cap of a few hundred corners (a cylinder's end) met by many
	// climbs a query spent most of the query on those looks with 64.
	static constexpr int ROOM = 12;
	int room[ROOM];
	int *met = room;
	uint32_t *stamps = nullptr;
	uint32_t stamp = 0;
	static thread_local Vector<uint32_t> stamp_room;
	static thread_local uint32_t stamp_last = 0;
	static thread_local Vector<int> met_room;
	// Signed by a factor of one, which negates exactly.
	const real_t sign = p_sign < 0 ? -1 : 1;
	int head = 0, tail = 0;
	met[tail++] = p_from;
	while (head < tail) {
		const int u = met[head++];
		const int row = ofs[u], row_end = ofs[u + 1];
		if (!stamps && tail + (row_end - row) > ROOM) {
			// Onto the stamps, with what was met so far, before a row that
			// could fill the room: the same ground is met in the same order.
			const int vcount = mesh.vertices.size();
			if (stamp_room.size() < vcount || ++stamp_last == 0) {
				if (stamp_room.size() < vcount) {
					stamp_room.resize(vcount);
				}
				uint32_t *fresh = _sw3d_write(stamp_room);
				for (int i = 0; i < stamp_room.size(); i++) {
					fresh[i] = 0;
				}
				stamp_last = 1;
			}
			if (met_room.size() < vcount) {
				met_room.resize(vcount);
			}
			stamps = _sw3d_write(stamp_room);
			stamp = stamp_last;
			int *big = _sw3d_write(met_room);
			for (int i = 0; i < tail; i++) {
				big[i] = met[i];
				stamps[met[i]] = stamp;
			}
			met = big;
		}
		if (stamps) {
			// A point is stamped when first weighed: one below the floor
			// stays below it seen from any other side.
			uint32_t *__restrict marks = stamps;
			int *__restrict queue = met;
			for (int k = row; k < row_end; k++) {
				const int w = nb[k];
				if (marks[w] == stamp) {
					continue;
				}
				marks[w] = stamp;
				const real_t dw = _sw3d_hull_dot(p_axis, verts[w]) * sign;
				if (!(dw >= p_floor)) {
					continue;
				}
				queue[tail++] = w;
				if (dw > top) {
					top = dw;
					highest = w;
				}
			}
			continue;
		}
		for (int k = row; k < row_end; k++) {
			const int w = nb[k];
			bool seen = false;
			for (int i = 0; i < tail && !seen; i++) {
				seen = met[i] == w;
			}
			if (seen) {
				continue;
			}
			const real_t dw = _sw3d_hull_dot(p_axis, verts[w]) * sign;
			if (!(dw >= p_floor)) {
				continue;
			}
			met[tail++] = w;
			if (dw > top) {
				top = dw;
				highest = w;
			}
		}
	}
	return highest;
}

_TARGET_CLONES_("avx") void ConvexPolygonShapeSW::project_walk(const Vector3 &p_normal, const Transform &p_transform, int &r_low, int &r_high, real_t &r_min, real_t &r_max, int p_hint) const {
	Vector3 axis = p_transform.basis.xform_inv(p_normal);
	if (r_low < 0 || r_high < 0) {
		r_low = r_high = hull_index[0];
	}
	if (p_hint >= 0) {
		const Vector3 *verts = mesh.vertices.ptr();
		const real_t h = _sw3d_hull_dot(axis, verts[p_hint]);
		r_low = h < _sw3d_hull_dot(axis, verts[r_low]) ? p_hint : r_low;
		r_high = h > _sw3d_hull_dot(axis, verts[r_high]) ? p_hint : r_high;
	}
	r_low = climb(axis, r_low, -1);
	r_high = climb(axis, r_high, 1);
	const Vector3 *verts = mesh.vertices.ptr();
	real_t o = p_normal.dot(p_transform.origin);
	r_min = _sw3d_hull_dot(axis, verts[r_low]) + o;
	r_max = _sw3d_hull_dot(axis, verts[r_high]) + o;
}

_TARGET_CLONES_("avx") real_t ConvexPolygonShapeSW::project_side(const Vector3 &p_normal, const Transform &p_transform, int &r_from, bool p_high, int p_hint) const {
	Vector3 axis = p_transform.basis.xform_inv(p_normal);
	if (r_from < 0) {
		r_from = hull_index[0];
	}
	if (p_hint >= 0) {
		const Vector3 *verts = mesh.vertices.ptr();
		const real_t h = _sw3d_hull_dot(axis, verts[p_hint]), f = _sw3d_hull_dot(axis, verts[r_from]);
		r_from = (p_high ? h > f : h < f) ? p_hint : r_from;
	}
	r_from = climb(axis, r_from, p_high ? 1 : -1);
	return _sw3d_hull_dot(axis, mesh.vertices.ptr()[r_from]) + p_normal.dot(p_transform.origin);
}

void ConvexPolygonShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount) const {
	int s = _support_index(p_normal);
	if (s < 0) {
		r_amount = 0;
		return;
	}
	const Vector3 *verts = mesh.vertices.ptr();

	// The face around the support vertex that faces the direction most
	// closely (the first of equal ones). Two faces at the vertex can both
	// lie within the threshold of it: taking the first in mesh order put the
	// contact on the plane of a long face's neighbour, 3.7 units off the
	// long face where it met a sphere.
	int best = -1;
	real_t best_dot = 0;
	for (int k = vertex_face_ofs[s]; k < vertex_face_ofs[s + 1]; k++) {
		real_t d = p_normal.dot(mesh.faces[vertex_faces[k]].plane.normal);
		if (d > SUPPORT_FACE_THRESHOLD && (best < 0 || d > best_dot)) {
			best_dot = d;
			best = vertex_faces[k];
		}
	}
	if (best >= 0) {
		const Geometry::MeshData::Face &f = mesh.faces[best];
		int count = f.indices.size();
		int amount = count < p_max ? count : p_max;
		if (amount < 0) {
			amount = 0;
		}
		const int *ind = f.indices.ptr();
		// A face with more corners than there is room for (dense hulls merge
		// many near-coplanar triangles into one) gives corners spread evenly
		// round its loop, a polygon inside the face: its first corners alone
		// were a sliver along one side that the contact clipping often
		// missed, which left a collision without a contact point.
		for (int i = 0; i < amount; i++) {
			r_supports[i] = verts[ind[count > amount ? int(int64_t(i) * count / amount) : i]];
		}
		r_amount = amount;
		return;
	}

	// Else the first edge through it that is square to the direction.
	for (int k = vertex_edge_ofs[s]; k < vertex_edge_ofs[s + 1]; k++) {
		const Geometry::MeshData::Edge &e = mesh.edges[vertex_edges[k]];
		Vector3 d = verts[e.a] - verts[e.b];
		real_t l = _sw3d_sqrt(d.length_squared());
		if (l == 0 || std::fabs(p_normal.dot(d / l)) < SUPPORT_EDGE_THRESHOLD) {
			r_supports[0] = verts[e.a];
			r_supports[1] = verts[e.b];
			r_amount = 2;
			return;
		}
	}

	r_supports[0] = verts[s];
	r_amount = 1;
}

bool ConvexPolygonShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	Vector3 d = p_end - p_begin;
	real_t best = 1e20f;
	bool hit = false;
	const Vector3 *verts = mesh.vertices.ptr();

	for (int i = 0; i < mesh.faces.size(); i++) {
		const Geometry::MeshData::Face &f = mesh.faces[i];
		// Only faces that look against the segment: a segment leaving the
		// hull from inside hits nothing.
		if (d.dot(f.plane.normal) > 0) {
			continue;
		}
		int count = f.indices.size();
		if (count < 3) {
			continue;
		}
		const int *ind = f.indices.ptr();
		for (int j = 1; j < count - 1; j++) {
			Vector3 point;
			if (!Geometry::segment_cast_hits_triangle(p_begin, p_end, verts[ind[0]], verts[ind[j]], verts[ind[j + 1]], &point)) {
				continue;
			}
			real_t dist = d.dot(point);
			if (dist < best) {
				best = dist;
				r_result = point;
				r_normal = f.plane.normal;
				hit = true;
			}
			break;
		}
	}
	return hit;
}

Vector3 ConvexPolygonShapeSW::get_moment_of_inertia(float p_mass) const {
	return _sw3d_box_inertia(p_mass, get_aabb().size * 0.5f);
}

void ConvexPolygonShapeSW::set_data(const Variant &p_data) {
	_setup(p_data.operator Vector<Vector3>());
}

Variant ConvexPolygonShapeSW::get_data() const {
	return mesh.vertices;
}

/* ConcavePolygonShapeSW */

namespace {

// A box that holds every point from p_min to p_max. pos + (max - pos), in
// float, may round below max: with a vertex at -1e30 and one at 5 the box
// ended at 0, so a face reaching from -1e30 to 5 (and every face under a
// tree node that merged it) was missed by a cull at x = 1. The size grows
// by its last place until the end is reached; the sum moves by at least a
// place of the larger term each time, so it takes a step or two (the cap
// only bounds the loop).
AABB _volume_sw_enclosing_box(const Vector3 &p_min, const Vector3 &p_max) {
	AABB box(p_min, p_max - p_min);
	for (int k = 0; k < 3; k++) {
		for (int guard = 0; guard < 64 && box.pos[k] + box.size[k] < p_max[k]; guard++) {
			box.size[k] = std::nextafter(box.size[k], INFINITY);
		}
	}
	return box;
}

// The smallest such box over two boxes, each taken as reaching to its
// pos + size.
AABB _volume_sw_enclosing_merge(const AABB &p_a, const AABB &p_b) {
	const Vector3 a_end = p_a.pos + p_a.size, b_end = p_b.pos + p_b.size;
	const Vector3 mn(MIN(p_a.pos.x, p_b.pos.x), MIN(p_a.pos.y, p_b.pos.y), MIN(p_a.pos.z, p_b.pos.z));
	const Vector3 mx(MAX(a_end.x, b_end.x), MAX(a_end.y, b_end.y), MAX(a_end.z, b_end.z));
	return _volume_sw_enclosing_box(mn, mx);
}

struct _VolumeSW_BVH_Element {
	AABB aabb;
	Vector3 center;
	int face_index;
};

template <int AXIS>
struct _VolumeSW_BVH_Compare {
	_FORCE_INLINE_ bool operator()(const _VolumeSW_BVH_Element &a, const _VolumeSW_BVH_Element &b) const {
		return a.center[AXIS] < b.center[AXIS];
	}
};

// Writes the subtree of the p_count elements at p_elements into p_bvh in
// pre-order, its root at p_at. The split is the median along the longest
// axis of the node's box: the lower half of the elements by their centre
// goes left (the integer half of the count), the rest right. Only which
// elements fall on each side matters, so a selection of the median takes
// the place of a full sort.
void _volume_sw_build_bvh(_VolumeSW_BVH_Element *p_elements, int p_count, ConcavePolygonShapeSW::BVH *p_bvh, int p_at) {
	ConcavePolygonShapeSW::BVH &node = p_bvh[p_at];
	if (p_count == 1) {
		node.aabb = p_elements[0].aabb;
		node.left = -1;
		node.right = -1;
		node.face_index = p_elements[0].face_index;
		return;
	}

	AABB box = p_elements[0].aabb;
	for (int i = 1; i < p_count; i++) {
		box = _volume_sw_enclosing_merge(box, p_elements[i].aabb);
	}
	int half = p_count / 2;
	switch (box.get_longest_axis_index()) {
		case 0: {
			SortArray<_VolumeSW_BVH_Element, _VolumeSW_BVH_Compare<0>> sort;
			sort.nth_element(0, p_count, half, p_elements);
		} break;
		case 1: {
			SortArray<_VolumeSW_BVH_Element, _VolumeSW_BVH_Compare<1>> sort;
			sort.nth_element(0, p_count, half, p_elements);
		} break;
		default: {
			SortArray<_VolumeSW_BVH_Element, _VolumeSW_BVH_Compare<2>> sort;
			sort.nth_element(0, p_count, half, p_elements);
		} break;
	}

	node.aabb = box;
	node.face_index = -1;
	// The left subtree of `half` elements takes 2 * half - 1 nodes.
	node.left = p_at + 1;
	node.right = p_at + 2 * half;
	_volume_sw_build_bvh(p_elements, half, p_bvh, node.left);
	_volume_sw_build_bvh(p_elements + half, p_count - half, p_bvh, node.right);
}

} // namespace

void ConcavePolygonShapeSW::_setup(const DVector<Vector3> &p_faces) {
	int src_count = p_faces.size();
	SHAPE_REFUSE(src_count % 3, "src_face_count%3");
	int face_count = src_count / 3;
	if (face_count > MAX_FACES) {
		PRINT_ERROR("A concave polygon holds at most 2^28 triangles.");
		return;
	}
	DVector<Vector3>::Read src = p_faces.read();
	for (int i = 0; i < src_count; i++) {
		if (!_sw3d_finite(src[i])) {
			PRINT_ERROR("A concave polygon's vertices must be finite.");
			return;
		}
	}

	if (face_count == 0) {
		// An empty mesh: no triangles, no tree, a zero box.
		faces.clear();
		vertices.clear();
		bvh.clear();
		configure(AABB());
		return;
	}

	// Built aside: a mesh refused for its size leaves the shape as it was.
	Vector<Face> new_faces;
	Vector<Vector3> new_vertices;
	new_faces.resize(face_count);
	new_vertices.resize(face_count * 3);
	Vector<_VolumeSW_BVH_Element> elements;
	elements.resize(face_count);
	Face *fw = _sw3d_write(new_faces);
	Vector3 *vw = _sw3d_write(new_vertices);
	_VolumeSW_BVH_Element *ew = _sw3d_write(elements);
	AABB box;
	for (int i = 0; i < face_count; i++) {
		const Vector3 &p = src[i * 3 + 0];
		const Vector3 &q = src[i * 3 + 1];
		const Vector3 &r = src[i * 3 + 2];
		AABB tbox(p, Vector3());
		tbox.expand_to(q);
		tbox.expand_to(r);
		const Vector3 face_min(MIN(p.x, MIN(q.x, r.x)), MIN(p.y, MIN(q.y, r.y)), MIN(p.z, MIN(q.z, r.z)));
		const Vector3 face_max(MAX(p.x, MAX(q.x, r.x)), MAX(p.y, MAX(q.y, r.y)), MAX(p.z, MAX(q.z, r.z)));
		ew[i].aabb = _volume_sw_enclosing_box(face_min, face_max);
		ew[i].center = tbox.pos + tbox.size * 0.5f;
		ew[i].face_index = i;
		fw[i].normal = _sw3d_normalized((p - r).cross(p - q));
		fw[i].indices[0] = i * 3 + 0;
		fw[i].indices[1] = i * 3 + 1;
		fw[i].indices[2] = i * 3 + 2;
		vw[i * 3 + 0] = p;
		vw[i * 3 + 1] = q;
		vw[i * 3 + 2] = r;
		if (i == 0) {
			box = tbox;
		} else {
			box.merge_with(tbox);
		}
	}
	// Vertices far apart enough make a box of infinite size.
	if (!_sw3d_finite(box.size)) {
		PRINT_ERROR("A concave polygon's size must be finite.");
		return;
	}

	faces = new_faces;
	vertices = new_vertices;
	bvh.resize(face_count * 2 - 1);
	_volume_sw_build_bvh(ew, face_count, _sw3d_write(bvh), 0);
	configure(box);
}

DVector<Vector3> ConcavePolygonShapeSW::get_faces() const {
	DVector<Vector3> out;
	int count = faces.size();
	out.resize(count * 3);
	DVector<Vector3>::Write w = out.write();
	for (int i = 0; i < count; i++) {
		for (int k = 0; k < 3; k++) {
			w[i * 3 + k] = vertices[faces[i].indices[k]];
		}
	}
	return out;
}

void ConcavePolygonShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	int count = vertices.size();
	if (count == 0) {
		r_min = 0;
		r_max = 0;
		return;
	}
	const Vector3 *v = vertices.ptr();
	real_t mn = p_normal.dot(p_transform.xform(v[0]));
	real_t mx = mn;
	for (int i = 1; i < count; i++) {
		real_t d = p_normal.dot(p_transform.xform(v[i]));
		mn = d < mn ? d : mn;
		mx = d > mx ? d : mx;
	}
	r_min = mn;
	r_max = mx;
}

Vector3 ConcavePolygonShapeSW::get_support(const Vector3 &p_normal) const {
	int count = vertices.size();
	if (count == 0) {
		return Vector3();
	}
	const Vector3 *v = vertices.ptr();
	int best = 0;
	real_t best_d = p_normal.dot(v[0]);
	for (int i = 1; i < count; i++) {
		real_t d = p_normal.dot(v[i]);
		if (d > best_d) {
			best = i;
			best_d = d;
		}
	}
	return v[best];
}

bool ConcavePolygonShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	if (faces.size() == 0) {
		return false;
	}
	const Vector3 *verts = vertices.ptr();
	const Face *fs = faces.ptr();
	const BVH *nodes = bvh.ptr();
	Vector3 rel = p_end - p_begin;
	Vector3 dir = _sw3d_normalized(rel);
	real_t begin_d = dir.dot(p_begin);
	real_t min_d = 1e20f;
	bool hit = false;

	int stack[MAX_DEPTH];
	int top = 0;
	stack[top++] = 0;
	while (top) {
		const BVH &node = nodes[stack[--top]];
		if (!node.aabb.intersects_segment(p_begin, p_end)) {
			continue;
		}
		if (node.face_index < 0) {
			// Left first: the right child goes below it on the stack.
			stack[top++] = node.right;
			stack[top++] = node.left;
			continue;
		}
		const Face &f = fs[node.face_index];
		const Vector3 &p = verts[f.indices[0]];
		const Vector3 &q = verts[f.indices[1]];
		const Vector3 &r = verts[f.indices[2]];
		Vector3 point;
		if (!Geometry::segment_cast_hits_triangle(p_begin, p_end, p, q, r, &point)) {
			continue;
		}
		real_t d = dir.dot(point) - begin_d;
		if (d > 0 && d < min_d) {
			min_d = d;
			r_result = point;
			r_normal = _sw3d_face_hit_normal(p, q, r, dir);
			hit = true;
		}
	}
	return hit;
}

Vector3 ConcavePolygonShapeSW::get_moment_of_inertia(float p_mass) const {
	return _sw3d_box_inertia(p_mass, get_aabb().size * 0.5f);
}

void ConcavePolygonShapeSW::set_data(const Variant &p_data) {
	_setup(p_data.operator DVector<Vector3>());
}

Variant ConcavePolygonShapeSW::get_data() const {
	return get_faces();
}

void ConcavePolygonShapeSW::cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const {
	if (faces.size() == 0) {
		return;
	}
	const Vector3 *verts = vertices.ptr();
	const Face *fs = faces.ptr();
	const BVH *nodes = bvh.ptr();
	FaceShapeSW face;

	int stack[MAX_DEPTH];
	int top = 0;
	stack[top++] = 0;
	while (top) {
		const BVH &node = nodes[stack[--top]];
		if (!node.aabb.intersects(p_local_aabb)) {
			continue;
		}
		if (node.face_index < 0) {
			stack[top++] = node.right;
			stack[top++] = node.left;
			continue;
		}
		const Face &f = fs[node.face_index];
		face.normal = f.normal;
		face.vertex[0] = verts[f.indices[0]];
		face.vertex[1] = verts[f.indices[1]];
		face.vertex[2] = verts[f.indices[2]];
		p_callback(p_userdata, &face);
	}
}

/* HeightMapShapeSW */

void HeightMapShapeSW::_setup(const DVector<real_t> &p_heights, int p_width, int p_depth, real_t p_cell_size) {
	AABB box;
	DVector<real_t>::Read r = p_heights.read();
	for (int i = 0; i < p_depth; i++) {
		for (int j = 0; j < p_width; j++) {
			Vector3 p(j * p_cell_size, r[i * p_width + j], i * p_cell_size);
			if (i == 0 && j == 0) {
				box.pos = p;
			} else {
				box.expand_to(p);
			}
		}
	}
	// Heights far apart, or a grid whose far corner lies past the float
	// range, make a box of infinite size.
	if (!_sw3d_finite(box.size)) {
		PRINT_ERROR("A height map's size must be finite.");
		return;
	}

	heights = p_heights;
	width = p_width;
	depth = p_depth;
	cell_size = p_cell_size;
	configure(box);
}

void HeightMapShapeSW::set_data(const Variant &p_data) {
	SHAPE_REFUSE(p_data.get_type() != Variant::DICTIONARY, "p_data.get_type()!=Variant::DICTIONARY");
	Dictionary d = p_data;
	SHAPE_REFUSE(!d.has("width"), "!d.has(\"width\")");
	SHAPE_REFUSE(!d.has("depth"), "!d.has(\"depth\")");
	SHAPE_REFUSE(!d.has("cell_size"), "!d.has(\"cell_size\")");
	SHAPE_REFUSE(!d.has("heights"), "!d.has(\"heights\")");

	int w = d["width"];
	int dp = d["depth"];
	real_t cs = d["cell_size"];
	DVector<real_t> h = d["heights"];

	SHAPE_REFUSE(w <= 0, "width<= 0");
	SHAPE_REFUSE(dp <= 0, "depth<= 0");
	SHAPE_REFUSE(cs <= 0.00001, "cell_size<= 0.00001");
	// The product in 64 bits: in 32 it wraps (65536 x 65536 is 0).
	SHAPE_REFUSE((int64_t)h.size() != (int64_t)w * dp, "heights.size() != (width*depth)");
	if (!_sw3d_finite(cs)) {
		PRINT_ERROR("A height map's cell size must be finite.");
		return;
	}
	{
		DVector<real_t>::Read r = h.read();
		for (int i = 0; i < h.size(); i++) {
			if (!_sw3d_finite(r[i])) {
				PRINT_ERROR("A height map's heights must be finite.");
				return;
			}
		}
	}
	_setup(h, w, dp, cs);
}

Variant HeightMapShapeSW::get_data() const {
	FAIL_NOW_V(Variant());
}

Vector3 HeightMapShapeSW::get_support(const Vector3 &p_normal) const {
	const AABB &box = get_aabb();
	Vector3 s;
	for (int k = 0; k < 3; k++) {
		s[k] = p_normal[k] > 0 ? box.pos[k] + box.size[k] : box.pos[k];
	}
	return s;
}

void HeightMapShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	AABB box = p_transform.xform(get_aabb());
	Vector3 h = box.size * 0.5f;
	Vector3 c = box.pos + h;
	real_t d = p_normal.dot(c);
	real_t e = std::fabs(p_normal.x) * h.x + std::fabs(p_normal.y) * h.y + std::fabs(p_normal.z) * h.z;
	r_min = d - e;
	r_max = d + e;
}

Vector3 HeightMapShapeSW::get_moment_of_inertia(float p_mass) const {
	return _sw3d_box_inertia(p_mass, get_aabb().size * 0.5f);
}

void HeightMapShapeSW::_cell_faces(const real_t *p_heights, int p_x, int p_z, Vector3 r_tri[2][3]) const {
	int row = p_z * width;
	Vector3 p00(p_x * cell_size, p_heights[row + p_x], p_z * cell_size);
	Vector3 p10((p_x + 1) * cell_size, p_heights[row + p_x + 1], p_z * cell_size);
	Vector3 p01(p_x * cell_size, p_heights[row + width + p_x], (p_z + 1) * cell_size);
	Vector3 p11((p_x + 1) * cell_size, p_heights[row + width + p_x + 1], (p_z + 1) * cell_size);
	r_tri[0][0] = p00;
	r_tri[0][1] = p10;
	r_tri[0][2] = p01;
	r_tri[1][0] = p10;
	r_tri[1][1] = p11;
	r_tri[1][2] = p01;
}

// The range of cells [r_first, r_last] along one grid axis of p_cells cells
// that the span [p_from, p_to] of the own frame reaches; false when none.
// Spans that only touch the grid reach nothing.
static bool _heightmap_cell_span(real_t p_from, real_t p_to, real_t p_cell_size, int p_cells, int &r_first, int &r_last) {
	if (p_cells <= 0 || !(p_to > 0) || !(p_from < p_cells * (double)p_cell_size)) {
		return false; // also a NaN span
	}
	double first = std::floor(p_from / (double)p_cell_size);
	double last = std::floor(p_to / (double)p_cell_size);
	r_first = first < 0 ? 0 : (first > p_cells - 1 ? p_cells - 1 : (int)first);
	r_last = last < 0 ? 0 : (last > p_cells - 1 ? p_cells - 1 : (int)last);
	return true;
}

// Whether a triangle, by its lowest and highest vertex on each axis, meets
// the box (open at both ends, as AABB::intersects has it). Its box made as
// pos and size could end short of its far vertex (a height of -1e29 beside
// one of 1 ended at 0), and the cull missed triangles that meet the box.
static bool _heightmap_face_meets(const Vector3 *p_tri, const AABB &p_box, const Vector3 &p_box_end) {
	for (int k = 0; k < 3; k++) {
		const real_t mn = MIN(p_tri[0][k], MIN(p_tri[1][k], p_tri[2][k]));
		const real_t mx = MAX(p_tri[0][k], MAX(p_tri[1][k], p_tri[2][k]));
		if (!(mn < p_box_end[k] && mx > p_box.pos[k])) {
			return false;
		}
	}
	return true;
}

void HeightMapShapeSW::cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const {
	const Vector3 query_end = p_local_aabb.pos + p_local_aabb.size;
	int x0, x1, z0, z1;
	if (!_heightmap_cell_span(p_local_aabb.pos.x, p_local_aabb.pos.x + p_local_aabb.size.x, cell_size, width - 1, x0, x1)) {
		return;
	}
	if (!_heightmap_cell_span(p_local_aabb.pos.z, p_local_aabb.pos.z + p_local_aabb.size.z, cell_size, depth - 1, z0, z1)) {
		return;
	}
	DVector<real_t>::Read r = heights.read();
	const real_t *h = r.ptr();
	FaceShapeSW face;
	for (int z = z0; z <= z1; z++) {
		for (int x = x0; x <= x1; x++) {
			Vector3 tri[2][3];
			_cell_faces(h, x, z, tri);
			for (int t = 0; t < 2; t++) {
				if (!_heightmap_face_meets(tri[t], p_local_aabb, query_end)) {
					continue;
				}
				face.vertex[0] = tri[t][0];
				face.vertex[1] = tri[t][1];
				face.vertex[2] = tri[t][2];
				face.normal = _sw3d_normalized((tri[t][0] - tri[t][2]).cross(tri[t][0] - tri[t][1]));
				p_callback(p_userdata, &face);
			}
		}
	}
}

bool HeightMapShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	if (width < 2 || depth < 2 || !_sw3d_finite(p_begin) || !_sw3d_finite(p_end)) {
		return false;
	}
	// Clip the segment's parameter range to the grid's footprint in X and Z.
	Vector3 rel = p_end - p_begin;
	double t0 = 0, t1 = 1;
	const double ext[2] = { (width - 1) * (double)cell_size, (depth - 1) * (double)cell_size };
	const double from[2] = { p_begin.x, p_begin.z };
	const double dir[2] = { rel.x, rel.z };
	for (int a = 0; a < 2; a++) {
		if (dir[a] == 0) {
			if (from[a] < 0 || from[a] > ext[a]) {
				return false;
			}
			continue;
		}
		double ta = (0 - from[a]) / dir[a];
		double tb = (ext[a] - from[a]) / dir[a];
		if (ta > tb) {
			double s = ta;
			ta = tb;
			tb = s;
		}
		t0 = ta > t0 ? ta : t0;
		t1 = tb < t1 ? tb : t1;
	}
	if (t0 > t1) {
		return false;
	}

	// Walk the cells the segment crosses in order along it; the first cell
	// with a hit holds the nearest one.
	const double inv = 1.0 / cell_size;
	// The cell is clamped to the grid before it becomes an int: with a tiny
	// or negative cell size the position in cells can lie far outside any
	// int (and converting it would be undefined).
	auto cell = [](double p_g, int p_last) {
		double f = std::floor(p_g);
		return !(f > 0) ? 0 : (f > p_last ? p_last : int(f));
	};
	int cx = cell((from[0] + dir[0] * t0) * inv, width - 2);
	int cz = cell((from[1] + dir[1] * t0) * inv, depth - 2);
	const int step_x = dir[0] > 0 ? 1 : (dir[0] < 0 ? -1 : 0);
	const int step_z = dir[1] > 0 ? 1 : (dir[1] < 0 ? -1 : 0);
	// Parameter of the next cell border on each axis.
	auto next_border = [&](int p_cell, int p_step, int p_axis) -> double {
		if (p_step == 0) {
			return 1e300;
		}
		double border = (p_step > 0 ? p_cell + 1 : p_cell) * (double)cell_size;
		return (border - from[p_axis]) / dir[p_axis];
	};
	double next_x = next_border(cx, step_x, 0);
	double next_z = next_border(cz, step_z, 1);

	DVector<real_t>::Read r = heights.read();
	const real_t *h = r.ptr();
	Vector3 unit = _sw3d_normalized(rel);
	real_t begin_d = unit.dot(p_begin);
	// Every step leaves a cell for a neighbour, so the walk ends within the
	// grid's rows plus columns.
	for (int steps = width + depth; steps > 0; steps--) {
		Vector3 tri[2][3];
		_cell_faces(h, cx, cz, tri);
		real_t best = 1e20f;
		bool hit = false;
		for (int t = 0; t < 2; t++) {
			Vector3 point;
			if (!Geometry::segment_cast_hits_triangle(p_begin, p_end, tri[t][0], tri[t][1], tri[t][2], &point)) {
				continue;
			}
			real_t d = unit.dot(point) - begin_d;
			if (d > 0 && d < best) {
				best = d;
				r_result = point;
				r_normal = _sw3d_face_hit_normal(tri[t][0], tri[t][1], tri[t][2], unit);
				hit = true;
			}
		}
		if (hit) {
			return true;
		}
		double leave = next_x < next_z ? next_x : next_z;
		if (leave > t1) {
			return false;
		}
		if (next_x < next_z) {
			cx += step_x;
			next_x = next_border(cx, step_x, 0);
		} else {
			cz += step_z;
			next_z = next_border(cz, step_z, 1);
		}
		if (cx < 0 || cx > width - 2 || cz < 0 || cz > depth - 2) {
			return false;
		}
	}
	return false;
}
