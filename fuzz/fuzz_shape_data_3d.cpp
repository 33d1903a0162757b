// The 3D collision shapes' data as the physics server hands it over: each
// kind's set_data with any value (wrong types, NaN, infinities, negative
// sizes, missing keys, counts that are not a multiple of 3, height maps whose
// width times depth wraps in 32 bits, clouds and meshes of 10^5 points), then
// every query. Checks:
// - a set_data that tells no owner changed nothing (box, configured flag);
// - an accepted shape has a finite box, and for finite unit directions
//   finite supports inside that box, support features of 0 to 16 finite
//   points, projections that hold the support point, moments that are not
//   NaN;
// - a triangle mesh's or height map's cull finds every triangle whose
//   vertices' bounds meet the box, once, and others only within rounding;
//   its segment hits equal a scan of all of its triangles (for a shape and
//   a segment within 1e4 of the origin);
// - a segment between finite ends hits at a finite point.
//
// Input: a kind byte, the kind's data, then queries until the bytes run out:
// a direction, a box and a segment each. A number is a mode byte and its
// value: a small integer step of 1/16, a raw float, or one of 0, NaN, +inf,
// -inf, 1e30, -1e30.

#include "core/array.h"
#include "core/dictionary.h"
#include "core/dvector.h"
#include "core/math/face3.h"
#include "fuzz/fuzz_core_setup.h"
#include "servers/physics/shape_sw.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// A cloud of p_count points, from the input while it lasts and then from a
// generator seeded by it (so a few bytes make 10^5 points).
DVector<Vector3> fuzz_points(FuzzReader &r, int p_count) {
	DVector<Vector3> pts;
	pts.resize(p_count);
	DVector<Vector3>::Write w = pts.write();
	uint32_t seed = r.u16();
	for (int i = 0; i < p_count; i++) {
		if (r.remaining() > 0 && i < 64) {
			w[i] = fuzz_vector(r);
		} else {
			seed = seed * 1664525u + 1013904223u;
			real_t x = (seed >> 8) / 16777216.0f;
			seed = seed * 1664525u + 1013904223u;
			real_t y = (seed >> 8) / 16777216.0f;
			seed = seed * 1664525u + 1013904223u;
			w[i] = Vector3(x * 20 - 10, y * 20 - 10, (seed >> 8) / 1677721.6f - 5);
		}
	}
	return pts;
}

Variant fuzz_data(FuzzReader &r, PhysicsServer::ShapeType p_type) {
	if (r.u8() % 16 == 0) {
		// A value of any kind where the shape expects another.
		switch (r.u8() % 4) {
			case 0:
				return Variant();
			case 1:
				return Array();
			case 2:
				return fuzz_vector(r);
			default:
				return fuzz_number(r);
		}
	}
	switch (p_type) {
		case PhysicsServer::SHAPE_PLANE: {
			Vector3 n = fuzz_vector(r);
			return Plane(n, fuzz_number(r));
		}
		case PhysicsServer::SHAPE_RAY:
		case PhysicsServer::SHAPE_SPHERE:
			return fuzz_number(r);
		case PhysicsServer::SHAPE_BOX:
			return fuzz_vector(r);
		case PhysicsServer::SHAPE_CAPSULE: {
			uint8_t keys = r.u8();
			Dictionary d;
			if (keys & 1) {
				d["radius"] = fuzz_number(r);
			}
			if (keys & 2) {
				d["height"] = fuzz_number(r);
			}
			return d;
		}
		case PhysicsServer::SHAPE_CONVEX_POLYGON: {
			int count = r.u8() == 255 ? 100000 : r.u8() % 48;
			return fuzz_points(r, count);
		}
		case PhysicsServer::SHAPE_CONCAVE_POLYGON: {
			int count = r.u8() == 255 ? 300000 : r.u16() % 400;
			return fuzz_points(r, count);
		}
		default: {
			uint8_t keys = r.u8();
			int width = r.u8() == 255 ? 65536 : r.i16() % 40;
			int depth = r.u8() == 255 ? 65536 : r.i16() % 40;
			real_t cell = fuzz_number(r);
			int count = r.u8() % 4 == 0 ? r.u16() % 1600 : (width > 0 && depth > 0 && (int64_t)width * depth <= 1600 ? width * depth : 0);
			DVector<real_t> heights;
			heights.resize(count);
			for (int i = 0; i < count; i++) {
				heights.set(i, r.remaining() ? fuzz_number(r) / 8 : (i % 7) * 0.25f);
			}
			Dictionary d;
			if (!(keys & 1)) {
				d["width"] = width;
			}
			if (!(keys & 2)) {
				d["depth"] = depth;
			}
			if (!(keys & 4)) {
				d["cell_size"] = cell;
			}
			if (!(keys & 8)) {
				d["heights"] = heights;
			}
			return d;
		}
	}
}

struct CountingOwner : public ShapeOwnerSW {
	int changes = 0;
	void _shape_changed() override { changes++; }
	void remove_shape(ShapeSW *) override {}
};

bool finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

bool finite(const AABB &p_box) {
	return finite(p_box.pos) && finite(p_box.size);
}

// A failed oracle names itself before the abort that reports the input.
#define check(m_condition)                                                            \
	do {                                                                              \
		if (!(m_condition)) {                                                         \
			fprintf(stderr, "oracle failed: %s (line %d)\n", #m_condition, __LINE__); \
			abort();                                                                  \
		}                                                                             \
	} while (0)

struct FaceList {
	std::vector<Face3> faces;
	static void callback(void *p_ud, ShapeSW *p_shape) {
		FaceShapeSW *f = static_cast<FaceShapeSW *>(p_shape);
		static_cast<FaceList *>(p_ud)->faces.push_back(Face3(f->vertex[0], f->vertex[1], f->vertex[2]));
	}
};

AABB face_box(const Face3 &p_f) {
	AABB b(p_f.vertices[0], Vector3());
	b.expand_to(p_f.vertices[1]);
	b.expand_to(p_f.vertices[2]);
	return b;
}

// Whether a triangle's bounds, from its lowest to its highest vertex on
// each axis, meet the query box as AABB::intersects has it (open at both
// ends, the query's end at pos + size); p_slack widens the bounds by that
// share of their magnitude.
bool face_reaches(const Face3 &p_f, const AABB &p_query, real_t p_slack) {
	for (int k = 0; k < 3; k++) {
		real_t mn = MIN(p_f.vertices[0][k], MIN(p_f.vertices[1][k], p_f.vertices[2][k]));
		real_t mx = MAX(p_f.vertices[0][k], MAX(p_f.vertices[1][k], p_f.vertices[2][k]));
		const real_t slack = p_slack * (std::fabs(mn) + std::fabs(mx));
		if (!(mn - slack < p_query.pos[k] + p_query.size[k] && mx + slack > p_query.pos[k])) {
			return false;
		}
	}
	return true;
}

// Every triangle of a concave shape, as the test sees it.
std::vector<Face3> all_triangles(const ShapeSW *p_shape) {
	std::vector<Face3> out;
	if (p_shape->get_type() == PhysicsServer::SHAPE_CONCAVE_POLYGON) {
		DVector<Vector3> f = static_cast<const ConcavePolygonShapeSW *>(p_shape)->get_faces();
		for (int i = 0; i + 2 < f.size(); i += 3) {
			out.push_back(Face3(f[i], f[i + 1], f[i + 2]));
		}
		return out;
	}
	const HeightMapShapeSW *h = static_cast<const HeightMapShapeSW *>(p_shape);
	DVector<real_t> heights = h->get_heights();
	int w = h->get_width(), d = h->get_depth();
	real_t cs = h->get_cell_size();
	DVector<real_t>::Read r = heights.read();
	for (int z = 0; z + 1 < d; z++) {
		for (int x = 0; x + 1 < w; x++) {
			auto p = [&](int px, int pz) { return Vector3(px * cs, r[pz * w + px], pz * cs); };
			out.push_back(Face3(p(x, z), p(x + 1, z), p(x, z + 1)));
			out.push_back(Face3(p(x + 1, z), p(x + 1, z + 1), p(x, z + 1)));
		}
	}
	return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_setup();
	FuzzReader r(p_data, p_size);

	PhysicsServer::ShapeType type = PhysicsServer::ShapeType(r.u8() % 8);
	std::unique_ptr<ShapeSW> shape;
	switch (type) {
		case PhysicsServer::SHAPE_PLANE:
			shape = std::make_unique<PlaneShapeSW>();
			break;
		case PhysicsServer::SHAPE_RAY:
			shape = std::make_unique<RayShapeSW>();
			break;
		case PhysicsServer::SHAPE_SPHERE:
			shape = std::make_unique<SphereShapeSW>();
			break;
		case PhysicsServer::SHAPE_BOX:
			shape = std::make_unique<BoxShapeSW>();
			break;
		case PhysicsServer::SHAPE_CAPSULE:
			shape = std::make_unique<CapsuleShapeSW>();
			break;
		case PhysicsServer::SHAPE_CONVEX_POLYGON:
			shape = std::make_unique<ConvexPolygonShapeSW>();
			break;
		case PhysicsServer::SHAPE_CONCAVE_POLYGON:
			shape = std::make_unique<ConcavePolygonShapeSW>();
			break;
		default:
			shape = std::make_unique<HeightMapShapeSW>();
			break;
	}

	// Twice: the second set_data meets a configured shape.
	CountingOwner owner;
	shape->add_owner(&owner);
	for (int round = 0; round < 2; round++) {
		AABB before = shape->get_aabb();
		bool configured = shape->is_configured();
		int changes = owner.changes;
		shape->set_data(fuzz_data(r, type));
		if (owner.changes == changes) {
			check(shape->get_aabb() == before && shape->is_configured() == configured);
		} else {
			check(shape->is_configured() && finite(shape->get_aabb()));
		}
	}
	shape->get_data();
	// Sizes near the float range square to infinity, never to NaN.
	Vector3 inertia = shape->get_moment_of_inertia(1.5f);
	check(!std::isnan(inertia.x) && !std::isnan(inertia.y) && !std::isnan(inertia.z));

	const AABB box = shape->get_aabb();
	const bool concave = shape->is_concave();
	std::vector<Face3> triangles;
	if (concave) {
		triangles = all_triangles(shape.get());
	}
	// Hits are compared with the scan only on a moderate shape, as only
	// moderate segments are: a height of 1e29 beside heights near 1 makes
	// walls whose points no float can place, and the shape's test and the
	// scan's round them differently.
	const bool moderate_shape = box.pos.abs().x < 1e4f && box.pos.abs().y < 1e4f && box.pos.abs().z < 1e4f && box.size.x < 1e4f && box.size.y < 1e4f && box.size.z < 1e4f;

	for (int q = 0; q < 8 && r.remaining(); q++) {
		Vector3 n = fuzz_vector(r).normalized();
		if (finite(n) && n != Vector3() && type != PhysicsServer::SHAPE_PLANE) {
			Vector3 s = shape->get_support(n);
			check(finite(s));
			real_t slack = 1e-4f * (1 + std::fabs(box.pos.x) + std::fabs(box.pos.y) + std::fabs(box.pos.z) + box.size.x + box.size.y + box.size.z);
			if (shape->is_configured()) {
				check(box.grow(slack).has_point(s));
			}
			Vector3 pts[16];
			int amount = -1;
			shape->get_supports(n, 16, pts, amount);
			check(amount >= 0 && amount <= 16);
			for (int i = 0; i < amount; i++) {
				check(finite(pts[i]));
			}
			if (type != PhysicsServer::SHAPE_RAY) {
				real_t mn = 0, mx = 0;
				shape->project_range(n, Transform(), mn, mx);
				check(std::isfinite(mn) && std::isfinite(mx) && mn <= mx);
				real_t d = n.dot(s);
				check(d <= mx + slack && d >= mn - slack);
			}
		}

		const Vector3 query_pos = fuzz_vector(r);
		AABB query(query_pos, fuzz_vector(r).abs());
		Vector3 from = fuzz_vector(r), to = fuzz_vector(r);
		if (concave && finite(query)) {
			FaceList got;
			static_cast<ConcaveShapeSW *>(shape.get())->cull(query, FaceList::callback, &got);
			// Every triangle that reaches into the query, by its vertices'
			// own bounds (a box made as pos and size may end short of its
			// far vertex: from -1e30 to 5 it ended at 0), is found once;
			// what else is found comes within rounding of the query.
			size_t expected = 0, found = 0;
			for (const Face3 &f : triangles) {
				expected += face_reaches(f, query, 0);
			}
			for (const Face3 &f : got.faces) {
				found += face_reaches(f, query, 0);
				check(face_reaches(f, query, 1e-6f));
			}
			check(found == expected);
		}
		Vector3 point, normal;
		bool hit = shape->intersect_segment(from, to, point, normal);
		if (hit && finite(from) && finite(to)) {
			check(finite(point));
		}
		if (concave && moderate_shape && finite(from) && finite(to) && from.length() < 1e4f && to.length() < 1e4f) {
			Vector3 dir = (to - from).normalized();
			// The nearest hit among the triangles whose box the segment
			// touches, and among those it passes within rounding of: a
			// segment through a corner at a height of 1e-41 meets it at a
			// height of 0, just outside its box, and a shape may find that
			// hit or pass the triangle by.
			real_t best = 1e20f, best_near = 1e20f;
			for (const Face3 &f : triangles) {
				// A segment that does not touch a triangle's box cannot meet
				// the triangle; the exact test's rounding on a degenerate one
				// far away (at 1e30) may say it does.
				const AABB fb = face_box(f);
				const real_t rounding = 1e-6f * (1 + std::fabs(fb.pos.x) + std::fabs(fb.pos.y) + std::fabs(fb.pos.z) + fb.size.x + fb.size.y + fb.size.z);
				if (!fb.grow(rounding).intersects_segment(from, to)) {
					continue;
				}
				Vector3 h;
				if (Geometry::segment_cast_hits_triangle(from, to, f.vertices[0], f.vertices[1], f.vertices[2], &h)) {
					real_t d = dir.dot(h) - dir.dot(from);
					if (d > 0 && d < best_near) {
						best_near = d;
					}
					if (d > 0 && d < best && fb.intersects_segment(from, to)) {
						best = d;
					}
				}
			}
			// A hit exactly on a shared edge or cell border may round into
			// either neighbour: compare the nearest distance, not the face.
			// A segment that only touches a triangle at its far end (ending
			// on a vertex 1e-39 above it) meets it within rounding, and a
			// shape may find that touch or leave it out.
			const real_t length = (to - from).length();
			const real_t end_rounding = 1e-5f * (1 + from.length() + to.length());
			if (best < 1e20f && !hit && best < length - end_rounding) {
				check(false);
			}
			if (hit) {
				real_t d = dir.dot(point) - dir.dot(from);
				check(d > 0 && (std::fabs(d - best) <= 1e-3f * (1 + std::fabs(best)) || std::fabs(d - best_near) <= 1e-3f * (1 + std::fabs(best_near))));
			}
		}
	}
	shape->remove_owner(&owner);
	return 0;
}
