// The 3D narrow phase on random pairs: any two shapes (plane, ray, sphere,
// box, capsule, hull, triangle mesh, height map, face; degenerate and empty
// ones included), placed rigidly, scaled, skewed or by raw numbers (NaN,
// infinities and 1e30 among them), with margins, a cached axis and a
// recording callback or none; then solve_static both ways round,
// solve_distance and GJK/EPA. Every call must end without a sanitizer
// report. Checks:
// - the verdict with a callback equals the verdict without;
// - for shapes of different types the other order gives the same verdict and
//   every pair reversed;
// - with finite placements and sizes below 1e4 every reported point, and
//   every point solve_distance and GJK/EPA give, is finite;
// - for two solid convex shapes (sphere, box, capsule, a hull with volume, a
//   triangle with area; not two triangles, which the solver never pairs)
//   placed rigidly and without margins, Bullet's answer
//   decides the verdict: a gap along Bullet's normal (beyond 1e-3 of the
//   shapes' size) is a separating axis, so the solver must answer false; a
//   penetration Bullet finds deeper than 1e-2 of that size, which the shapes
//   show along its normal too, must be answered true.
// - with flag 8 and finite placements and sizes below 1e4, each hull of the
//   pair is also rebuilt dense (64 to 319 points on the ellipsoid in its box,
//   snapped to a grid with flag 16), so that its pair tests climb its edges,
//   pass over runs of axes and bound axes by the points the climbs find:
//   both orders must then answer as with every run taken axis by axis
//   (sat_debug_every_run), the verdict, the axis and every contact bit for
//   bit, with the pair's margins and cached axis (or else an axis of the
//   same least overlap to within rounding, see check_fast_paths); and each
//   dense hull's climbs (ConvexPolygonShapeSW::climb, from its first hull
//   point and from corners of its faces, both ways along the cached axis
//   and along some of its face normals, level ground on a snapped hull)
//   must end on the scan's extremes (project_local); the fast answer is
//   also the same bit for bit with the pair's memory of where the climbs
//   start, filled by the query itself or stale (see check_walk_memory).
// - with flags 8 and 32 as well, a flat dense hull set on another or on a
//   box in near-coplanar contact, placed by the first placement and read
//   from the input after the rest (see check_flat_stack), must answer as
//   with every run taken axis by axis in both orders likewise.
//
// Input: two shape descriptions, two placements, two margins, a cached axis
// and a flag byte. A number is a mode byte and its value: a small integer
// step of 1/16, a raw float, or one of 0, NaN, +inf, -inf, 1e30, -1e30.

#include "core/dictionary.h"
#include "core/dvector.h"
#include "fuzz/fuzz_core_setup.h"
#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/gjk_epa.h"
#include "tests/servers/physics/bullet_twins.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

real_t fuzz_number(FuzzReader &r) {
	uint8_t mode = r.u8();
	switch (mode % 8) {
		case 0:
		case 1:
		case 2:
		case 3:
			return r.i16() / 16.0f;
		case 4:
			return r.f32();
		default: {
			static const real_t specials[] = { 0, NAN, INFINITY, -INFINITY, 1e30f, -1e30f };
			return specials[r.u8() % 6];
		}
	}
}

Vector3 fuzz_vector(FuzzReader &r) {
	real_t x = fuzz_number(r);
	real_t y = fuzz_number(r);
	return Vector3(x, y, fuzz_number(r));
}

enum FuzzKind {
	FUZZ_PLANE,
	FUZZ_RAY,
	FUZZ_SPHERE,
	FUZZ_BOX,
	FUZZ_CAPSULE,
	FUZZ_HULL,
	FUZZ_MESH,
	FUZZ_HEIGHTMAP,
	FUZZ_FACE,
	FUZZ_KIND_MAX,
};

// A shape of ours and, for the solid convex kinds, its Bullet twin.
struct FuzzShape {
	std::unique_ptr<ShapeSW> ours;
	ShapeTwin twin; // theirs null when there is none
	bool solid = false;
	bool moderate = true; // every number finite and below 1e4
	// The size of the shape's box: a face keeps no box of its own (the
	// engine makes faces on the fly and never asks them for one).
	real_t extent = 0;
};

bool moderate(real_t p_v) {
	return std::isfinite(p_v) && std::fabs(p_v) < 1e4f;
}

bool moderate(const Vector3 &p_v) {
	return moderate(p_v.x) && moderate(p_v.y) && moderate(p_v.z);
}

FuzzShape fuzz_shape(FuzzReader &r) {
	FuzzShape s;
	FuzzKind kind = FuzzKind(r.u8() % FUZZ_KIND_MAX);
	switch (kind) {
		case FUZZ_PLANE: {
			Vector3 n = fuzz_vector(r);
			real_t d = fuzz_number(r);
			s.moderate = moderate(n) && moderate(d);
			s.ours = make_configured<PlaneShapeSW>(Plane(n, d));
		} break;
		case FUZZ_RAY: {
			real_t l = fuzz_number(r);
			s.moderate = moderate(l);
			s.ours = make_configured<RayShapeSW>(l);
		} break;
		case FUZZ_SPHERE: {
			real_t radius = fuzz_number(r);
			s.moderate = moderate(radius);
			s.ours = make_configured<SphereShapeSW>(radius);
			if (s.moderate && std::fabs(radius) > 0.01f) {
				s.twin.theirs = std::make_unique<btSphereShape>(std::fabs(radius));
				s.solid = true;
			}
		} break;
		case FUZZ_BOX: {
			Vector3 e = fuzz_vector(r);
			s.moderate = moderate(e);
			s.ours = make_configured<BoxShapeSW>(e);
			if (s.moderate && e.abs().x > 0.01f && e.abs().y > 0.01f && e.abs().z > 0.01f) {
				auto box = std::make_unique<btBoxShape>(to_bt(e.abs()));
				box->setMargin(0);
				s.twin.theirs = std::move(box);
				s.solid = true;
			}
		} break;
		case FUZZ_CAPSULE: {
			real_t radius = fuzz_number(r), height = fuzz_number(r);
			s.moderate = moderate(radius) && moderate(height);
			s.ours = make_configured<CapsuleShapeSW>(capsule_data(radius, height));
			if (s.moderate && std::fabs(radius) > 0.01f) {
				s.twin.theirs = std::make_unique<btCapsuleShapeZ>(std::fabs(radius), std::fabs(height));
				s.solid = true;
			}
		} break;
		case FUZZ_HULL: {
			int count = r.u8() % 24;
			DVector<Vector3> pts;
			for (int i = 0; i < count; i++) {
				Vector3 p = fuzz_vector(r);
				s.moderate = s.moderate && moderate(p);
				pts.push_back(p);
			}
			auto hull = make_configured<ConvexPolygonShapeSW>(pts);
			const AABB &box = hull->get_aabb();
			// A hull with volume: Bullet's twin of a flat or empty one is a
			// polygon or a segment, which ours is not.
			if (s.moderate && hull->get_hull_point_count() >= 4 && box.size.x > 0.05f && box.size.y > 0.05f && box.size.z > 0.05f &&
			    hull->get_mesh().faces.size() > 2) {
				auto bt = std::make_unique<btConvexHullShape>();
				const Vector<Vector3> &v = hull->get_mesh().vertices;
				for (int i = 0; i < v.size(); i++) {
					bt->addPoint(to_bt(v[i]), false);
				}
				bt->recalcLocalAabb();
				bt->setMargin(0);
				s.twin.theirs = std::move(bt);
				s.solid = true;
			}
			s.ours = std::move(hull);
		} break;
		case FUZZ_MESH: {
			int count = r.u8() % 40;
			DVector<Vector3> pts;
			for (int i = 0; i < count; i++) {
				Vector3 p = fuzz_vector(r);
				s.moderate = s.moderate && moderate(p);
				pts.push_back(p);
			}
			s.ours = make_configured<ConcavePolygonShapeSW>(pts);
		} break;
		case FUZZ_HEIGHTMAP: {
			int width = 1 + r.u8() % 6, depth = 1 + r.u8() % 6;
			real_t cell = fuzz_number(r);
			std::vector<real_t> heights;
			for (int i = 0; i < width * depth; i++) {
				heights.push_back(fuzz_number(r) / 4);
				s.moderate = s.moderate && moderate(heights.back());
			}
			s.moderate = s.moderate && moderate(cell);
			s.ours = make_configured<HeightMapShapeSW>(heightmap_data(width, depth, cell, heights));
		} break;
		default: {
			auto face = std::make_unique<FaceShapeSW>();
			for (int i = 0; i < 3; i++) {
				face->vertex[i] = fuzz_vector(r);
				s.moderate = s.moderate && moderate(face->vertex[i]);
			}
			face->normal = (face->vertex[0] - face->vertex[2]).cross(face->vertex[0] - face->vertex[1]).normalized();
			Vector3 n = (face->vertex[0] - face->vertex[2]).cross(face->vertex[0] - face->vertex[1]);
			if (s.moderate && n.length() > 0.01f) {
				auto tri = std::make_unique<btTriangleShape>(to_bt(face->vertex[0]), to_bt(face->vertex[1]), to_bt(face->vertex[2]));
				tri->setMargin(0);
				s.twin.theirs = std::move(tri);
				s.solid = true;
			}
			AABB box(face->vertex[0], Vector3());
			box.expand_to(face->vertex[1]);
			box.expand_to(face->vertex[2]);
			s.extent = box.size.length();
			s.ours = std::move(face);
			return s;
		}
	}
	s.extent = s.ours->get_aabb().size.length();
	return s;
}

// A placement; rigid tells whether it is a rotation and a position.
Transform fuzz_transform(FuzzReader &r, bool &r_rigid) {
	uint8_t mode = r.u8() % 4;
	r_rigid = false;
	if (mode <= 1) {
		const int16_t axis_x = r.i16(), axis_y = r.i16(), axis_z = r.i16();
		Vector3 axis(axis_x, axis_y, axis_z);
		real_t angle = r.i16() / 1000.0f;
		Vector3 origin = fuzz_vector(r);
		if (axis.length_squared() == 0) {
			axis = Vector3(0, 1, 0);
		}
		Transform t(Matrix3(axis.normalized(), angle), origin);
		r_rigid = mode == 0;
		if (mode == 1) {
			t.basis.scale(fuzz_vector(r)); // scaled, perhaps to zero or mirrored
		}
		return t;
	}
	if (mode == 2) {
		// Skewed.
		Vector3 x = fuzz_vector(r), y = fuzz_vector(r), z = fuzz_vector(r);
		return Transform(x, y, z, fuzz_vector(r));
	}
	return Transform(Matrix3(), fuzz_vector(r));
}

bool moderate(const Transform &p_t) {
	return moderate(p_t.basis.get_axis(0)) && moderate(p_t.basis.get_axis(1)) && moderate(p_t.basis.get_axis(2)) && moderate(p_t.origin);
}

// A failed oracle names itself before the abort that reports the input.
#define check(m_condition)                                                            \
	do {                                                                              \
		if (!(m_condition)) {                                                         \
			fprintf(stderr, "oracle failed: %s (line %d)\n", #m_condition, __LINE__); \
			abort();                                                                  \
		}                                                                             \
	} while (0)

bool finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

// A dense hull in the box of a hull shape (null for other shapes, or when
// the box is too thin for a hull that climbs).
std::unique_ptr<ConvexPolygonShapeSW> fuzz_dense_hull(const FuzzShape &p_shape, FuzzReader &r, bool p_snapped) {
	if (p_shape.ours->get_type() != PhysicsServer::SHAPE_CONVEX_POLYGON) {
		return nullptr;
	}
	const AABB box = p_shape.ours->get_aabb();
	if (!(box.size.x > 0.01f && box.size.y > 0.01f && box.size.z > 0.01f)) {
		return nullptr;
	}
	const int count = 64 + r.u8();
	uint32_t seed = r.u16();
	seed |= uint32_t(r.u16()) << 16;
	const real_t grid = MAX(box.size.x, MAX(box.size.y, box.size.z)) / real_t(4 + r.u8() % 16);
	std::mt19937 rng(seed);
	std::normal_distribution<real_t> g;
	DVector<Vector3> pts;
	for (int i = 0; i < count; i++) {
		Vector3 p = box.pos + box.size * 0.5f + Vector3(g(rng), g(rng), g(rng)).normalized() * box.size * 0.5f;
		if (p_snapped) {
			p = Vector3(std::round(p.x / grid) * grid, std::round(p.y / grid) * grid, std::round(p.z / grid) * grid);
		}
		pts.push_back(p);
	}
	auto hull = make_configured<ConvexPolygonShapeSW>(pts);
	if (!hull->is_walkable()) {
		return nullptr;
	}
	return hull;
}

real_t overlap_along(const ShapeSW *p_a, const Transform &p_ta, const ShapeSW *p_b, const Transform &p_tb, const Vector3 &p_axis) {
	real_t min_a, max_a, min_b, max_b;
	p_a->project_range(p_axis, p_ta, min_a, max_a);
	p_b->project_range(p_axis, p_tb, min_b, max_b);
	return std::min(max_a - min_b, max_b - min_a);
}

// The hull point a scan in the hull's order finds first with the largest
// dot along p_axis (finite, not zero).
Vector3 first_support(const ConvexPolygonShapeSW *p_hull, const Vector3 &p_axis) {
	const Vector3 *verts = p_hull->get_mesh().vertices.ptr();
	const int *on = p_hull->get_hull_indices();
	int best = on[0];
	real_t best_d = p_axis.x * verts[best].x + p_axis.y * verts[best].y + p_axis.z * verts[best].z;
	for (int h = 1; h < p_hull->get_hull_point_count(); h++) {
		const Vector3 &p = verts[on[h]];
		const real_t d = p_axis.x * p.x + p_axis.y * p.y + p_axis.z * p.z;
		if (d > best_d) {
			best_d = d;
			best = on[h];
		}
	}
	return verts[best];
}

// A walkable hull's climbs end on the extremes a scan of its points finds,
// from any hull point: along p_axis (when finite and not zero) and along
// the normals of up to eight of its faces, spread over them, each climb
// started from the first hull point and from the face's corners. Its
// support point along each of those axes and their negations is the first
// hull point a scan finds at the extreme (the climbs find it, level ground
// and ties included).
void check_climbs(const ConvexPolygonShapeSW *p_hull, const Vector3 &p_axis) {
	const Geometry::MeshData &mesh = p_hull->get_mesh();
	const int faces = mesh.faces.size();
	if (!p_hull->is_walkable() || faces == 0) {
		return;
	}
	for (int t = -1; t < MIN(faces, 8); t++) {
		const Geometry::MeshData::Face &face = mesh.faces[(t < 0 ? 0 : t) * faces / MIN(faces, 8)];
		const Vector3 axis = t < 0 ? p_axis : face.plane.normal;
		real_t lo = 0, hi = 0;
		if (!finite(axis) || axis == Vector3() || !p_hull->project_local(axis, lo, hi)) {
			continue;
		}
		for (int sign = -1; sign <= 1; sign += 2) {
			const Vector3 support = p_hull->get_support(axis * real_t(sign));
			const Vector3 expected = first_support(p_hull, axis * real_t(sign));
			check(memcmp(&support, &expected, sizeof(Vector3)) == 0);
		}
		for (int k = -1; k < face.indices.size(); k++) {
			const int from = k < 0 ? p_hull->get_hull_indices()[0] : face.indices[k];
			for (int sign = -1; sign <= 1; sign += 2) {
				const Vector3 &p = mesh.vertices[p_hull->climb(axis, from, sign)];
				check(axis.x * p.x + axis.y * p.y + axis.z * p.z == (sign > 0 ? hi : lo));
			}
		}
	}
}

// A point of a hull on none of its faces (-1: none), which no climb may
// start from.
int point_off_the_hull(const ShapeSW *p_shape) {
	if (p_shape->get_type() != PhysicsServer::SHAPE_CONVEX_POLYGON) {
		return -1;
	}
	const ConvexPolygonShapeSW *hull = static_cast<const ConvexPolygonShapeSW *>(p_shape);
	const int *on = hull->get_hull_indices();
	for (int i = 0, k = 0; i < hull->get_mesh().vertices.size(); i++) {
		if (k < hull->get_hull_point_count() && on[k] == i) {
			k++;
		} else {
			return i;
		}
	}
	return -1;
}

// The pair's memory of where the climbs start changes no answer of the
// pair (p_hit, p_axis and p_contacts, as it answers without one): not what
// the query itself leaves in it, used again, nor stale ints (past the
// points, negative, points off the hulls).
void check_walk_memory(const ShapeSW *p_a, const Transform &p_ta, const ShapeSW *p_b, const Transform &p_tb, real_t p_margin_a, real_t p_margin_b, const Vector3 &p_cached, bool p_use_cached, bool p_hit, const Vector3 &p_axis, const ContactRecorder3D &p_contacts) {
	int memory[4] = { -1, -1, -1, -1 };
	const int stale[4] = { p_a->get_type() == PhysicsServer::SHAPE_CONVEX_POLYGON ? static_cast<const ConvexPolygonShapeSW *>(p_a)->get_mesh().vertices.size() : 1, point_off_the_hull(p_a), point_off_the_hull(p_b), int(0x80000000u) };
	for (int round = 0; round < 3; round++) {
		if (round == 2) {
			memcpy(memory, stale, sizeof(memory));
		}
		ContactRecorder3D rec;
		Vector3 axis = p_cached;
		const bool hit = CollisionSolverSW::solve_static(p_a, p_ta, p_b, p_tb, ContactRecorder3D::callback, &rec, p_use_cached ? &axis : nullptr, p_margin_a, p_margin_b, nullptr, memory);
		check(hit == p_hit);
		check(memcmp(&axis, &p_axis, sizeof(Vector3)) == 0);
		check(rec.contacts.size() == p_contacts.contacts.size());
		for (size_t k = 0; k < rec.contacts.size(); k++) {
			check(memcmp(&rec.contacts[k], &p_contacts.contacts[k], sizeof(ContactPair3D)) == 0);
		}
	}
}

// Both orders of a pair answer alike with every run of a dense hull's axes
// taken one by one.
void check_fast_paths(const ShapeSW *p_a, const Transform &p_ta, const ShapeSW *p_b, const Transform &p_tb, real_t p_margin_a, real_t p_margin_b, const Vector3 &p_cached, bool p_use_cached) {
	for (int order = 0; order < 2; order++) {
		const ShapeSW *s1 = order ? p_b : p_a;
		const ShapeSW *s2 = order ? p_a : p_b;
		const Transform &t1 = order ? p_tb : p_ta;
		const Transform &t2 = order ? p_ta : p_tb;
		ContactRecorder3D fast, full;
		Vector3 axis_fast = p_cached, axis_full = p_cached;
		sat_debug_every_run = false;
		const bool hit_fast = CollisionSolverSW::solve_static(s1, t1, s2, t2, ContactRecorder3D::callback, &fast, p_use_cached ? &axis_fast : nullptr, order ? p_margin_b : p_margin_a, order ? p_margin_a : p_margin_b);
		sat_debug_every_run = true;
		const bool hit_full = CollisionSolverSW::solve_static(s1, t1, s2, t2, ContactRecorder3D::callback, &full, p_use_cached ? &axis_full : nullptr, order ? p_margin_b : p_margin_a, order ? p_margin_a : p_margin_b);
		sat_debug_every_run = false;
		check_walk_memory(s1, t1, s2, t2, order ? p_margin_b : p_margin_a, order ? p_margin_a : p_margin_b, p_cached, p_use_cached, hit_fast, axis_fast, fast);
		check(hit_fast == hit_full);
		bool same = memcmp(&axis_fast, &axis_full, sizeof(Vector3)) == 0 && fast.contacts.size() == full.contacts.size();
		for (size_t k = 0; same && k < fast.contacts.size(); k++) {
			same = memcmp(&fast.contacts[k], &full.contacts[k], sizeof(ContactPair3D)) == 0;
		}
		if (same) {
			continue;
		}
		// The paths may keep two axes of the least overlap to within
		// rounding: an edge pair is tested where its arcs cross, but on a
		// hull of merged faces an edge's direction leans off its faces'
		// normals (by 1.5e-3 radians on a flat lens), so the pair's axis may
		// stand off the arc the fast path's bounds cover; where the shapes
		// touch at about a point, the axes round it overlap alike to 1e-9.
		// Each path's axis must then have the same overlap, measured alike;
		// the contacts follow the axis.
		check(hit_fast);
		Vector3 chosen_fast = axis_fast, chosen_full = axis_full;
		if (!p_use_cached) {
			// A zero axis to start from is none; the axis kept comes back.
			chosen_fast = chosen_full = Vector3();
			ContactRecorder3D again;
			CollisionSolverSW::solve_static(s1, t1, s2, t2, ContactRecorder3D::callback, &again, &chosen_fast, order ? p_margin_b : p_margin_a, order ? p_margin_a : p_margin_b);
			sat_debug_every_run = true;
			CollisionSolverSW::solve_static(s1, t1, s2, t2, ContactRecorder3D::callback, &again, &chosen_full, order ? p_margin_b : p_margin_a, order ? p_margin_a : p_margin_b);
			sat_debug_every_run = false;
		}
		check(finite(chosen_fast) && chosen_fast != Vector3() && finite(chosen_full) && chosen_full != Vector3());
		const real_t reach = 1 + t1.xform(s1->get_aabb()).size.length() + t2.xform(s2->get_aabb()).size.length();
		const real_t depth_fast = overlap_along(s1, t1, s2, t2, chosen_fast.normalized());
		const real_t depth_full = overlap_along(s1, t1, s2, t2, chosen_full.normalized());
		check(std::fabs(depth_fast - depth_full) <= 1e-5f * reach);
	}
}

// Two flat dense hulls, or a flat one on a box, in near-coplanar contact:
// a lens of 64 to 319 points (its thickness 1/64 to 1/4 of its width, on
// the ellipsoid) set on the top of another lens or of a box along p_ta's
// up, tipped by up to about 0.3 radians and sunk in or lifted by up to a
// hundredth of its width; both orders must answer as with every run taken
// axis by axis. There most axes lie within a degree of the least overlap
// and lean across both hulls. The two lenses' points are drawn with
// different seeds: twins placed alike have edges exactly parallel, whose
// pairs' axes are tested as (0, 1, 0) one by one and may be passed over by
// their arcs' bounds (a tie-break of equal overlaps, not a verdict).
void check_flat_stack(FuzzReader &r, const Transform &p_ta, real_t p_margin_a, real_t p_margin_b, const Vector3 &p_cached, bool p_use_cached) {
	const uint8_t shape = r.u8();
	auto lens = [&r](uint32_t p_mix) {
		const int count = 64 + r.u8();
		const real_t thickness = real_t(1 + r.u8() % 64) / 256;
		uint32_t seed = r.u16();
		seed |= uint32_t(r.u16()) << 16;
		seed ^= p_mix;
		std::mt19937 rng(seed);
		std::normal_distribution<real_t> g;
		DVector<Vector3> pts;
		for (int i = 0; i < count; i++) {
			pts.push_back(Vector3(g(rng), g(rng), g(rng)).normalized() * Vector3(1, thickness, 1));
		}
		return make_configured<ConvexPolygonShapeSW>(pts);
	};
	std::unique_ptr<ConvexPolygonShapeSW> top = lens(0);
	std::unique_ptr<ConvexPolygonShapeSW> under_hull;
	std::unique_ptr<BoxShapeSW> under_box;
	if (shape & 1) {
		under_box = make_configured<BoxShapeSW>(Vector3(3, 0.5f, 3));
	} else {
		under_hull = lens(0x9e3779b9u);
	}
	const Vector3 tilt_axis = Vector3(real_t(r.i16()), 0, real_t(r.i16()));
	const real_t tilt = real_t(r.u8()) / 850;
	const real_t spin = real_t(r.u8()) / 40;
	const real_t depth = real_t(int8_t(r.u8())) / 12800;
	if (!top->is_walkable() || (under_hull && !under_hull->is_walkable())) {
		return;
	}
	const Vector3 up = p_ta.basis.get_axis(1).normalized();
	if (!finite(up)) {
		return;
	}
	Matrix3 turn(Vector3(0, 1, 0), spin);
	if (tilt_axis.length() > 0) {
		turn = Matrix3(tilt_axis.normalized(), tilt) * turn;
	}
	Transform tt(p_ta.basis * turn, p_ta.origin);
	// The top lens's lowest point along up on the under shape's highest.
	auto extreme = [&up](const ConvexPolygonShapeSW &p_hull, const Transform &p_t, real_t p_sign) {
		const Geometry::MeshData &mesh = p_hull.get_mesh();
		Vector3 best = p_t.xform(mesh.vertices[p_hull.get_hull_indices()[0]]);
		for (int i = 0; i < p_hull.get_hull_point_count(); i++) {
			const Vector3 q = p_t.xform(mesh.vertices[p_hull.get_hull_indices()[i]]);
			best = q.dot(up) * p_sign > best.dot(up) * p_sign ? q : best;
		}
		return best;
	};
	const Vector3 under_top = under_hull ? extreme(*under_hull, p_ta, 1) : p_ta.xform(Vector3(0, 0.5f, 0));
	tt.origin += under_top - extreme(*top, tt, -1) + up * depth;
	if (!moderate(tt)) {
		return;
	}
	check_climbs(top.get(), p_cached);
	const ShapeSW *under = under_hull ? static_cast<const ShapeSW *>(under_hull.get()) : under_box.get();
	check_fast_paths(top.get(), tt, under, p_ta, p_margin_a, p_margin_b, p_cached, p_use_cached);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_setup();
	FuzzReader r(p_data, p_size);

	FuzzShape a = fuzz_shape(r);
	FuzzShape b = fuzz_shape(r);
	bool rigid_a, rigid_b;
	Transform ta = fuzz_transform(r, rigid_a);
	Transform tb = fuzz_transform(r, rigid_b);
	const real_t size_a = std::fabs(fuzz_number(r));
	real_t margin_a = size_a * (r.u8() & 1);
	const real_t size_b = std::fabs(fuzz_number(r));
	real_t margin_b = size_b * (r.u8() & 1);
	Vector3 cached = fuzz_vector(r);
	uint8_t flags = r.u8();

	const bool sane = a.moderate && b.moderate && moderate(ta) && moderate(tb) && moderate(margin_a) && moderate(margin_b) && moderate(cached);

	ContactRecorder3D rec;
	Vector3 axis1 = cached;
	bool with_callback = CollisionSolverSW::solve_static(a.ours.get(), ta, b.ours.get(), tb, ContactRecorder3D::callback, &rec, (flags & 1) ? &axis1 : nullptr, margin_a, margin_b);
	Vector3 axis2 = cached;
	bool quiet = CollisionSolverSW::solve_static(a.ours.get(), ta, b.ours.get(), tb, nullptr, nullptr, (flags & 1) ? &axis2 : nullptr, margin_a, margin_b);
	check(with_callback == quiet);
	if (sane) {
		for (const ContactPair3D &c : rec.contacts) {
			check(finite(c.a) && finite(c.b));
		}
	}

	// The other order. A concave pair takes the margins in the caller's
	// order (the first widens the convex shape), so with margins its two
	// orders may differ.
	bool concave_pair = a.ours->is_concave() || b.ours->is_concave();
	if (a.ours->get_type() != b.ours->get_type() && !(concave_pair && (margin_a != 0 || margin_b != 0))) {
		ContactRecorder3D back;
		Vector3 axis3 = cached;
		bool reversed = CollisionSolverSW::solve_static(b.ours.get(), tb, a.ours.get(), ta, ContactRecorder3D::callback, &back, (flags & 1) ? &axis3 : nullptr, margin_b, margin_a);
		check(reversed == with_callback);
		check(back.contacts.size() == rec.contacts.size());
		for (size_t i = 0; sane && i < back.contacts.size(); i++) {
			check(back.contacts[i].a == rec.contacts[i].b && back.contacts[i].b == rec.contacts[i].a);
		}
	}

	if ((flags & 8) && sane) {
		std::unique_ptr<ConvexPolygonShapeSW> dense_a = fuzz_dense_hull(a, r, flags & 16);
		std::unique_ptr<ConvexPolygonShapeSW> dense_b = fuzz_dense_hull(b, r, flags & 16);
		for (const ConvexPolygonShapeSW *dense : { dense_a.get(), dense_b.get() }) {
			if (dense) {
				check_climbs(dense, cached);
			}
		}
		if (dense_a || dense_b) {
			check_fast_paths(dense_a ? dense_a.get() : a.ours.get(), ta, dense_b ? dense_b.get() : b.ours.get(), tb, margin_a, margin_b, cached, flags & 1);
		}
		if (flags & 32) {
			check_flat_stack(r, ta, margin_a, margin_b, cached, flags & 1);
		}
	}

	Vector3 pa, pb;
	if (CollisionSolverSW::solve_distance(a.ours.get(), ta, b.ours.get(), tb, pa, pb, (flags & 2) ? AABB(cached, Vector3(1, 1, 1)) : AABB()) && sane) {
		check(finite(pa) && finite(pb));
	}
	if (!a.ours->is_concave() && !b.ours->is_concave() && a.ours->get_type() != PhysicsServer::SHAPE_PLANE && b.ours->get_type() != PhysicsServer::SHAPE_PLANE) {
		if (gjk_epa_calculate_distance(a.ours.get(), ta, b.ours.get(), tb, pa, pb) && sane) {
			check(finite(pa) && finite(pb));
		}
		ContactRecorder3D epa;
		gjk_epa_calculate_penetration(a.ours.get(), ta, b.ours.get(), tb, ContactRecorder3D::callback, &epa, flags & 4);
		if (sane) {
			for (const ContactPair3D &c : epa.contacts) {
				check(finite(c.a) && finite(c.b));
			}
		}
	}

	// Bullet's answer, where it holds, decides the verdict (without margins,
	// which the solver widens the shapes by only along its own axes). Two
	// faces are no pair the solver tests (a face only ever meets a convex
	// shape), so it answers false for them whatever Bullet finds.
	const bool two_faces = a.ours->get_type() == PhysicsServer::SHAPE_CONCAVE_POLYGON && b.ours->get_type() == PhysicsServer::SHAPE_CONCAVE_POLYGON;
	if (sane && a.solid && b.solid && !two_faces && rigid_a && rigid_b && margin_a == 0 && margin_b == 0) {
		real_t sd;
		Vector3 normal;
		if (bullet_signed_distance(a.twin, ta, b.twin, tb, sd, normal) && finite(normal) && normal.length() > 0.5f) {
			real_t scale = 1 + a.extent + b.extent;
			real_t along = overlap_along(a.ours.get(), ta, b.ours.get(), tb, normal);
			if (-along > 1e-3f * scale) {
				check(!quiet); // a separating axis
			} else if (sd < -1e-2f * scale && std::fabs(along + sd) <= 1e-3f * scale) {
				check(quiet); // a depth both agree on
			}
		}
	}
	return 0;
}
