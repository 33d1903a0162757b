// The builders of Geometry: plane sets, convex meshes from planes and atlas
// packing.

#include "core/math/geometry.h"

#include "core/error_macros.h"
#include "core/map.h"
#include "core/math/triangulate.h"

#include <cstdint>

Vector<int> Geometry::triangulate_polygon(const Vector<Vector2> &p_polygon) {
	Vector<int> triangles;
	if (!Triangulate::triangulate(p_polygon, triangles)) {
		return Vector<int>();
	}
	return triangles;
}

DVector<Plane> Geometry::build_box_planes(const Vector3 &p_extents) {
	DVector<Plane> planes;
	planes.push_back(Plane(Vector3(1, 0, 0), p_extents.x));
	planes.push_back(Plane(Vector3(-1, 0, 0), p_extents.x));
	planes.push_back(Plane(Vector3(0, 1, 0), p_extents.y));
	planes.push_back(Plane(Vector3(0, -1, 0), p_extents.y));
	planes.push_back(Plane(Vector3(0, 0, 1), p_extents.z));
	planes.push_back(Plane(Vector3(0, 0, -1), p_extents.z));
	return planes;
}

static const double GEOMETRY_TAU = 6.283185307179586;

DVector<Plane> Geometry::build_cylinder_planes(real_t p_radius, real_t p_height, int p_sides, Vector3::Axis p_axis) {
	DVector<Plane> planes;
	for (int i = 0; i < p_sides; i++) {
		Vector3 normal;
		double angle = i * GEOMETRY_TAU / p_sides;
		normal.set_axis((p_axis + 1) % 3, Math::cos(angle));
		normal.set_axis((p_axis + 2) % 3, Math::sin(angle));
		planes.push_back(Plane(normal, p_radius));
	}
	Vector3 axis;
	axis.set_axis(p_axis, 1.0);
	planes.push_back(Plane(axis, p_height * 0.5));
	planes.push_back(Plane(-axis, p_height * 0.5));
	return planes;
}

// Spheres and capsules share one builder: every meridian adds its equator
// plane, then for each latitude step a plane on the upper cap and its mirror
// on the lower cap. A capsule shifts the cap points by half its height.
static DVector<Plane> _build_round_planes(real_t p_radius, real_t p_shift, int p_lats, int p_lons, Vector3::Axis p_axis) {
	DVector<Plane> planes;
	Vector3 axis;
	axis.set_axis(p_axis, 1.0);
	Vector3 axis_neg(1.0, 1.0, 1.0); // Mirrors a point of the upper cap to the lower one.
	axis_neg.set_axis(p_axis, -1.0);

	for (int j = 0; j < p_lons; j++) {
		Vector3 normal;
		double angle = j * GEOMETRY_TAU / p_lons;
		normal.set_axis((p_axis + 1) % 3, Math::cos(angle));
		normal.set_axis((p_axis + 2) % 3, Math::sin(angle));
		planes.push_back(Plane(normal, p_radius));

		for (int i = 1; i <= p_lats; i++) {
			Vector3 angle_normal = normal.linear_interpolate(axis, i * (1.0 / p_lats)).normalized();
			Vector3 pos = angle_normal * p_radius + axis * p_shift;
			planes.push_back(Plane(angle_normal, angle_normal.dot(pos)));
			Vector3 mirrored_normal = angle_normal * axis_neg;
			planes.push_back(Plane(mirrored_normal, mirrored_normal.dot(pos * axis_neg)));
		}
	}
	return planes;
}

DVector<Plane> Geometry::build_sphere_planes(real_t p_radius, int p_lats, int p_lons, Vector3::Axis p_axis) {
	return _build_round_planes(p_radius, 0, p_lats, p_lons, p_axis);
}

DVector<Plane> Geometry::build_capsule_planes(real_t p_radius, real_t p_height, int p_sides, int p_lats, Vector3::Axis p_axis) {
	return _build_round_planes(p_radius, p_height * 0.5, p_lats, p_sides, p_axis);
}

/* Convex meshes from planes */

void Geometry::MeshData::optimize_vertices() {
	Map<int, int> vtx_remap;

	for (int i = 0; i < faces.size(); i++) {
		Face &f = faces[i];
		for (int j = 0; j < f.indices.size(); j++) {
			int idx = f.indices[j];
			if (!vtx_remap.has(idx)) {
				int ni = vtx_remap.size();
				vtx_remap[idx] = ni;
			}
			f.indices[j] = vtx_remap[idx];
		}
	}

	for (int i = 0; i < edges.size(); i++) {
		int a = edges[i].a;
		int b = edges[i].b;
		if (!vtx_remap.has(a)) {
			int ni = vtx_remap.size();
			vtx_remap[a] = ni;
		}
		if (!vtx_remap.has(b)) {
			int ni = vtx_remap.size();
			vtx_remap[b] = ni;
		}
		edges[i].a = vtx_remap[a];
		edges[i].b = vtx_remap[b];
	}

	Vector<Vector3> new_vertices;
	new_vertices.resize(vtx_remap.size());
	for (int i = 0; i < vertices.size(); i++) {
		if (vtx_remap.has(i)) {
			new_vertices[vtx_remap[i]] = vertices[i];
		}
	}
	vertices = new_vertices;
}

Geometry::MeshData Geometry::build_convex_mesh(const DVector<Plane> &p_planes) {
	MeshData mesh;

	// Half the side of the starting square: large enough for any plane set
	// the engine hands in (shapes, test screens), small enough for floats.
	const real_t SUBPLANE_SIZE = 1024.0;

	int plane_count = p_planes.size();
	DVector<Plane>::Read rp = p_planes.read();
	const Plane *planes = rp.ptr();

	for (int i = 0; i < plane_count; i++) {
		const Plane &p = planes[i];

		Vector3 ref = Vector3(0.0, 1.0, 0.0);
		if (_abs(p.normal.dot(ref)) > 0.95) {
			ref = Vector3(0.0, 0.0, 1.0);
		}
		Vector3 right = p.normal.cross(ref).normalized();
		Vector3 up = p.normal.cross(right).normalized();

		Vector<Vector3> vertices;
		Vector3 center = p.get_any_point();
		right *= SUBPLANE_SIZE;
		up *= SUBPLANE_SIZE;
		vertices.push_back(center - up + right);
		vertices.push_back(center - up - right);
		vertices.push_back(center + up - right);
		vertices.push_back(center + up + right);

		for (int j = 0; j < plane_count; j++) {
			if (j == i) {
				continue;
			}
			const Plane &clip = planes[j];
			if (clip.normal.dot(p.normal) > 0.95) {
				continue; // Facing nearly the same way: would cut nothing useful.
			}
			if (vertices.size() < 3) {
				break;
			}

			Vector<Vector3> new_vertices;
			int vertex_count = vertices.size();
			for (int k = 0; k < vertex_count; k++) {
				const Vector3 &a = vertices[k];
				const Vector3 &b = vertices[(k + 1) % vertex_count];
				real_t dist_a = clip.distance_to(a);
				real_t dist_b = clip.distance_to(b);
				if (dist_a <= 0) {
					new_vertices.push_back(a);
				}
				if (dist_a * dist_b < 0) {
					Vector3 rel = b - a;
					real_t den = clip.normal.dot(rel);
					if (_abs(den) < CMP_EPS) {
						continue; // Almost parallel: no usable crossing.
					}
					real_t t = (clip.d - clip.normal.dot(a)) / den;
					new_vertices.push_back(a + rel * t);
				}
			}
			vertices = new_vertices;
		}

		if (vertices.size() < 3) {
			continue;
		}

		MeshData::Face face;
		face.plane = p;
		for (int j = 0; j < vertices.size(); j++) {
			int idx = -1;
			for (int k = 0; k < mesh.vertices.size(); k++) {
				if (mesh.vertices[k].distance_to(vertices[j]) < 0.001) {
					idx = k;
					break;
				}
			}
			if (idx == -1) {
				idx = mesh.vertices.size();
				mesh.vertices.push_back(vertices[j]);
			}
			face.indices.push_back(idx);
		}
		mesh.faces.push_back(face);

		for (int j = 0; j < face.indices.size(); j++) {
			int a = face.indices[j];
			int b = face.indices[(j + 1) % face.indices.size()];
			bool found = false;
			for (int k = 0; k < mesh.edges.size(); k++) {
				const MeshData::Edge &e = mesh.edges[k];
				if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) {
					found = true;
					break;
				}
			}
			if (found) {
				continue;
			}
			MeshData::Edge edge;
			edge.a = a;
			edge.b = b;
			mesh.edges.push_back(edge);
		}
	}

	return mesh;
}

/* Atlas packing */

namespace {

struct _AtlasWorkRect {
	Point2i size; // x width, y height
	Point2i pos; // placed position, rewritten by every trial
	int index; // position in the input list
	// Wider first, so an ascending sort leaves the widest at the front.
	bool operator<(const _AtlasWorkRect &p_r) const { return size.x > p_r.size.x; }
};

struct _AtlasWorkRectResult {
	Vector<_AtlasWorkRect> rects;
	int used_width; // largest column end reached
	int used_height; // largest row end reached
};

} // namespace

static uint32_t _atlas_next_power_of_2(uint32_t x) {
	--x;
	x |= x >> 1;
	x |= x >> 2;
	x |= x >> 4;
	x |= x >> 8;
	x |= x >> 16;
	return ++x;
}

void Geometry::make_atlas(const Vector<Point2i> &p_rects, Vector<Point2i> &r_result, Point2i &r_size) {
	// clang-format off
	CHECK_COND(p_rects.size()==0);
	// clang-format on

	// Sizes come from scripts. A negative side would walk the skyline
	// backwards, and a total height beyond int range would overflow the row
	// ends; both are refused with the outputs untouched.
	int64_t total_height = 0;
	for (int i = 0; i < p_rects.size(); i++) {
		CHECK_COND(p_rects[i].x < 0 || p_rects[i].y < 0);
		total_height += p_rects[i].y;
	}
	CHECK_COND(total_height > INT32_MAX);

	Vector<_AtlasWorkRect> wrects;
	wrects.resize(p_rects.size());
	for (int i = 0; i < p_rects.size(); i++) {
		wrects[i].size = p_rects[i];
		wrects[i].index = i;
	}
	wrects.sort();
	int widest = wrects[0].size.x;

	Vector<_AtlasWorkRectResult> results;
	for (int i = 0; i <= 12; i++) {
		int w = 1 << i;
		if (w < widest) {
			continue;
		}

		Vector<int> hmax;
		hmax.resize(w);
		int *hmaxw = &hmax[0];
		for (int j = 0; j < w; j++) {
			hmaxw[j] = 0;
		}

		// Skyline placement: left to right along a band whose height the
		// rectangle at the left edge sets; a rectangle that stays within
		// the band leaves ofs in place so the next one stacks on top of it.
		int ofs = 0;
		int limit_h = 0;
		_AtlasWorkRect *wr = &wrects[0];
		int max_w = 0;
		int max_h = 0;
		for (int j = 0; j < wrects.size(); j++) {
			if (ofs + wr[j].size.x > w) {
				ofs = 0;
			}
			int from_y = 0;
			for (int k = 0; k < wr[j].size.x; k++) {
				if (hmaxw[ofs + k] > from_y) {
					from_y = hmaxw[ofs + k];
				}
			}
			wr[j].pos.x = ofs;
			wr[j].pos.y = from_y;
			int end_h = from_y + wr[j].size.y;
			int end_w = ofs + wr[j].size.x;
			if (ofs == 0) {
				limit_h = end_h;
			}
			for (int k = 0; k < wr[j].size.x; k++) {
				hmaxw[ofs + k] = end_h;
			}
			if (end_h > max_h) {
				max_h = end_h;
			}
			if (end_w > max_w) {
				max_w = end_w;
			}
			if (end_h > limit_h || ofs == 0) {
				ofs += wr[j].size.x;
			}
		}

		_AtlasWorkRectResult result;
		result.rects = wrects;
		result.used_width = max_w;
		result.used_height = max_h;
		results.push_back(result);
	}

	// The layout whose power-of-two size is closest to square wins; ties keep
	// the narrower trial. A trial with a zero side has no aspect at all.
	int best = -1;
	real_t best_aspect = 1e20;
	for (int i = 0; i < results.size(); i++) {
		real_t h = _atlas_next_power_of_2(results[i].used_height);
		real_t w = _atlas_next_power_of_2(results[i].used_width);
		if (h == 0 || w == 0) {
			continue;
		}
		real_t aspect = h > w ? h / w : w / h;
		if (aspect < best_aspect) {
			best = i;
			best_aspect = aspect;
		}
	}

	// No trial when the widest rectangle is wider than 4096, no usable one
	// when every trial has a zero side (all heights 0).
	// clang-format off
	CHECK_COND(best==-1);
	// clang-format on

	r_result.resize(p_rects.size());
	for (int i = 0; i < p_rects.size(); i++) {
		const _AtlasWorkRect &wr = results[best].rects[i];
		r_result[wr.index] = wr.pos;
	}
	r_size = Point2i(results[best].used_width, results[best].used_height);
}
