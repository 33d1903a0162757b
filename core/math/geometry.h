#ifndef GEOMETRY_H
#define GEOMETRY_H

// Geometry: stateless geometric algorithms shared by physics, navigation,
// rendering and scripts. Nothing here keeps state between calls.
//
// - The small queries (closest points, segment/ray/triangle/sphere/cylinder/
//   convex tests) are inline: they sit in the inner loops of the collision
//   solvers. Scalars are 32-bit floats; square roots and trigonometry go
//   through the double-precision Math functions. Out-parameters are optional
//   pointers and nothing is written through a null one.
// - Planes are n·p = d with unit n; the side n points to (n·p > d) is outside
//   the described volume.
// - MeshData is the polygon form of a convex solid: faces (plane + index loop,
//   clockwise seen from outside), undirected edges and a vertex array.
// - The heavier builders (convex meshes from planes, face wrapping, object
//   separation, atlas packing, plane sets) live in geometry.cpp.

#include "core/dvector.h"
#include "core/math/math_funcs.h"
#include "core/math/plane.h"
#include "core/math/math_2d.h"
#include "core/math/vector3.h"
#include "core/vector.h"

#include <cmath>

struct Face3;

class Geometry {
	// The math library's comparison epsilon, kept as a double so that float
	// results are compared after promotion.
	static constexpr double CMP_EPS = 0.00001;

	static inline real_t _abs(real_t p_v) { return p_v < 0 ? -p_v : p_v; }
	static inline real_t _clamp01(real_t p_v) { return p_v < 0 ? 0 : (p_v > 1 ? 1 : p_v); }

	// Whether a hit at the parameter p_t along p_dir from p_from, where
	// 0 < p_t <= ε, lies past the start zone of segment_cast_hits_triangle.
	static bool _past_start_zone(real_t p_t, const Vector3 &p_dir, const Vector3 &p_from, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2);

	// Möller–Trumbore along to − from, for t ≤ 1 past the start zone: ε of
	// the segment, or the coordinates' zone with p_coordinate_zone.
	template <bool p_coordinate_zone>
	static inline bool _segment_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2, Vector3 *r_res) {
		Vector3 rel = p_to - p_from;
		Vector3 e1 = p_v1 - p_v0;
		Vector3 e2 = p_v2 - p_v0;
		Vector3 h = rel.cross(e2);
		real_t a = e1.dot(h);
		if (a > -CMP_EPS && a < CMP_EPS) {
			return false;
		}
		real_t f = 1.0 / a;
		Vector3 s = p_from - p_v0;
		real_t u = f * s.dot(h);
		if (u < 0.0 || u > 1.0) {
			return false;
		}
		Vector3 q = s.cross(e1);
		real_t v = f * rel.dot(q);
		if (v < 0.0 || u + v > 1.0) {
			return false;
		}
		real_t t = f * e2.dot(q);
		if constexpr (p_coordinate_zone) {
			if (!(t > 0 && t <= 1.0) || (t <= CMP_EPS && !_past_start_zone(t, rel, p_from, p_v0, p_v1, p_v2))) {
				return false;
			}
		} else if (!(t > CMP_EPS && t <= 1.0)) {
			return false;
		}
		if (r_res) {
			*r_res = p_from + rel * t;
		}
		return true;
	}

public:
	// Splits a polygon into convex polygons that cover it. Empty unless
	// something installs a function; callers treat an empty hook as no
	// pieces.
	static Vector<Vector<Vector2>> (*_decompose_func)(const Vector<Vector2> &p_polygon);

	static inline Vector3 get_closest_point_to_segment(const Vector3 &p_point, const Vector3 *p_segment) {
		Vector3 p = p_point - p_segment[0];
		Vector3 n = p_segment[1] - p_segment[0];
		real_t l = n.length();
		if (l < 1e-10) {
			return p_segment[0]; // Both ends are the same point.
		}
		n /= l;
		real_t d = n.dot(p);
		if (d <= 0.0) {
			return p_segment[0];
		} else if (d >= l) {
			return p_segment[1];
		}
		return p_segment[0] + n * d;
	}

	static inline Vector2 get_closest_point_to_segment_2d(const Vector2 &p_point, const Vector2 *p_segment) {
		Vector2 p = p_point - p_segment[0];
		Vector2 n = p_segment[1] - p_segment[0];
		real_t l = n.length();
		if (l < 1e-10) {
			return p_segment[0];
		}
		n /= l;
		real_t d = n.dot(p);
		if (d <= 0.0) {
			return p_segment[0];
		} else if (d >= l) {
			return p_segment[1];
		}
		return p_segment[0] + n * d;
	}

	// No special case for parallel or zero-length segments: the 0/0 and x/0
	// quotients are clamped in two steps, which maps NaN to 0 and infinities to
	// 0 or 1, so the outputs are always points of the segments.
	static inline void get_closest_points_between_segments(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1, const Vector3 &q2, Vector3 &c1, Vector3 &c2) {
		// (m - n)·(o - p)
		auto d_of = [](const Vector3 &m, const Vector3 &n, const Vector3 &o, const Vector3 &p) -> real_t {
			return (m.x - n.x) * (o.x - p.x) + (m.y - n.y) * (o.y - p.y) + (m.z - n.z) * (o.z - p.z);
		};
		real_t d_q2q1_p2p1 = d_of(q2, q1, p2, p1);
		real_t d_q2q1_q2q1 = d_of(q2, q1, q2, q1);
		real_t d_p1q1_q2q1 = d_of(p1, q1, q2, q1);
		real_t mua = (d_p1q1_q2q1 * d_q2q1_p2p1 - d_of(p1, q1, p2, p1) * d_q2q1_q2q1) / (d_of(p2, p1, p2, p1) * d_q2q1_q2q1 - d_q2q1_p2p1 * d_q2q1_p2p1);
		real_t mub = (d_p1q1_q2q1 + mua * d_q2q1_p2p1) / d_q2q1_q2q1;
		mua = mua >= 0 ? mua : 0;
		mua = mua <= 1 ? mua : 1;
		mub = mub >= 0 ? mub : 0;
		mub = mub <= 1 ? mub : 1;
		c1 = p1 + (p2 - p1) * mua;
		c2 = q1 + (q2 - q1) * mub;
	}

	// First segment p1→q1, second p2→q2. Returns |c1 − c2|.
	static inline real_t get_closest_points_between_segments_2d(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2, const Vector2 &q2, Vector2 &c1, Vector2 &c2) {
		Vector2 d1 = q1 - p1;
		Vector2 d2 = q2 - p2;
		Vector2 r = p1 - p2;
		real_t a = d1.dot(d1);
		real_t e = d2.dot(d2);
		real_t f = d2.dot(r);
		real_t s, t;
		if (a <= CMP_EPS && e <= CMP_EPS) {
			c1 = p1;
			c2 = p2;
			return Math::sqrt((c1 - c2).dot(c1 - c2));
		}
		if (a <= CMP_EPS) {
			s = 0.0;
			t = _clamp01(f / e);
		} else {
			real_t c = d1.dot(r);
			if (e <= CMP_EPS) {
				t = 0.0;
				s = _clamp01(-c / a);
			} else {
				real_t b = d1.dot(d2);
				real_t denom = a * e - b * b;
				if (denom != 0.0) {
					s = _clamp01((b * f - c * e) / denom);
				} else {
					s = 0.0;
				}
				t = (b * s + f) / e;
				if (t < 0.0) {
					t = 0.0;
					s = _clamp01(-c / a);
				} else if (t > 1.0) {
					t = 1.0;
					s = _clamp01((b - c) / a);
				}
			}
		}
		c1 = p1 + d1 * s;
		c2 = p2 + d2 * t;
		return Math::sqrt((c1 - c2).dot(c1 - c2));
	}

	// Collinear segments do not intersect; a crossing exactly at an end of the
	// first segment does.
	static inline bool segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b, const Vector2 &p_to_b, Vector2 *r_result) {
		Vector2 B = p_to_a - p_from_a;
		Vector2 C = p_from_b - p_from_a;
		Vector2 D = p_to_b - p_from_a;

		real_t ABlen = B.dot(B);
		if (ABlen <= 0) {
			return false;
		}
		Vector2 Bn = B / ABlen;
		C = Vector2(C.x * Bn.x + C.y * Bn.y, C.y * Bn.x - C.x * Bn.y);
		D = Vector2(D.x * Bn.x + D.y * Bn.y, D.y * Bn.x - D.x * Bn.y);

		if ((C.y < 0 && D.y < 0) || (C.y >= 0 && D.y >= 0)) {
			return false;
		}
		real_t ABpos = D.x + (C.x - D.x) * D.y / (D.y - C.y);
		if (ABpos < 0 || ABpos > 1.0) {
			return false;
		}
		if (r_result) {
			*r_result = p_from_a + B * ABpos;
		}
		return true;
	}

	// Parameter in [0, 1] of the point where the segment enters the circle, or
	// -1. Only the smaller root counts, so a segment starting inside misses.
	static inline real_t segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos, real_t p_circle_radius) {
		Vector2 line_vec = p_to - p_from;
		Vector2 vec_to_line = p_from - p_circle_pos;
		real_t a = line_vec.dot(line_vec);
		real_t b = 2 * vec_to_line.dot(line_vec);
		real_t c = vec_to_line.dot(vec_to_line) - p_circle_radius * p_circle_radius;
		real_t sqrtterm = b * b - 4 * a * c;
		if (sqrtterm < 0) {
			return -1;
		}
		sqrtterm = Math::sqrt(sqrtterm);
		real_t res = (-b - sqrtterm) / (2 * a);
		if (res >= 0 && res <= 1) {
			return res;
		}
		return -1;
	}

	// Möller–Trumbore. Parallel rays (|det| < ε) and hits at t ≤ ε miss.
	static inline bool ray_intersects_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2, Vector3 *r_res = nullptr) {
		Vector3 e1 = p_v1 - p_v0;
		Vector3 e2 = p_v2 - p_v0;
		Vector3 h = p_dir.cross(e2);
		real_t a = e1.dot(h);
		if (a > -CMP_EPS && a < CMP_EPS) {
			return false;
		}
		real_t f = 1.0 / a;
		Vector3 s = p_from - p_v0;
		real_t u = f * s.dot(h);
		if (u < 0.0 || u > 1.0) {
			return false;
		}
		Vector3 q = s.cross(e1);
		real_t v = f * p_dir.dot(q);
		if (v < 0.0 || u + v > 1.0) {
			return false;
		}
		real_t t = f * e2.dot(q);
		if (t > CMP_EPS) {
			if (r_res) {
				*r_res = p_from + p_dir * t;
			}
			return true;
		}
		return false;
	}

	// As ray_intersects_triangle along to − from; the hit counts for ε < t ≤ 1.
	static inline bool segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2, Vector3 *r_res = nullptr) {
		return _segment_triangle<false>(p_from, p_to, p_v0, p_v1, p_v2, r_res);
	}

	// The segment test the physics shapes cast rays with. A hit that near
	// the start is the start itself seen through rounding (a ray cast from
	// a surface must not hit that surface), and that rounding is the
	// coordinates': so the start zone is ε of the segment's length, as
	// above, but no more than ε times the largest coordinate of the start
	// and the triangle, taken as at least 1. A segment no longer than that
	// keeps the zone above, and a long one (a ground check, a pick ray)
	// still hits a floor one unit below its start.
	static inline bool segment_cast_hits_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2, Vector3 *r_res = nullptr) {
		return _segment_triangle<true>(p_from, p_to, p_v0, p_v1, p_v2, r_res);
	}

	// Tangent segments and segments starting inside the sphere miss.
	static inline bool segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos, real_t p_sphere_radius, Vector3 *r_res = nullptr, Vector3 *r_norm = nullptr) {
		Vector3 sphere_pos = p_sphere_pos - p_from;
		Vector3 rel = p_to - p_from;
		real_t rel_l = rel.length();
		if (rel_l < CMP_EPS) {
			return false;
		}
		Vector3 normal = rel / rel_l;
		real_t sphere_d = normal.dot(sphere_pos);
		real_t ray_distance = (normal * sphere_d - sphere_pos).length();
		if (ray_distance >= p_sphere_radius) {
			return false;
		}
		real_t inters_d2 = p_sphere_radius * p_sphere_radius - ray_distance * ray_distance;
		real_t inters_d = sphere_d;
		if (inters_d2 >= CMP_EPS) {
			inters_d -= Math::sqrt(inters_d2);
		}
		if (inters_d < 0 || inters_d > rel_l) {
			return false;
		}
		Vector3 result = p_from + normal * inters_d;
		if (r_res) {
			*r_res = result;
		}
		if (r_norm) {
			*r_norm = (result - p_sphere_pos).normalized();
		}
		return true;
	}

	// Cylinder on the Z axis, centred at the origin, z in [-height/2, height/2].
	// Works in the 2D plane that holds the segment and the axis, clipping the
	// segment's parameter range against the side slab, then the cap slab.
	static inline bool segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, real_t p_height, real_t p_radius, Vector3 *r_res = nullptr, Vector3 *r_norm = nullptr) {
		Vector3 rel = p_to - p_from;
		real_t rel_l = rel.length();
		if (rel_l < CMP_EPS) {
			return false;
		}
		Vector3 dir = rel / rel_l;
		Vector3 z_dir(dir.y, -dir.x, 0); // dir × (0, 0, 1)
		if (z_dir.length() < CMP_EPS) {
			z_dir = Vector3(1, 0, 0); // The segment runs along the axis.
		} else {
			z_dir.normalize();
		}
		real_t dist = z_dir.dot(p_from);
		if (dist >= p_radius) {
			return false;
		}
		real_t w2 = p_radius * p_radius - dist * dist;
		if (w2 < CMP_EPS) {
			return false;
		}
		Vector3 x_dir = z_dir.cross(Vector3(0, 0, 1)).normalized();
		real_t from2[2] = { x_dir.dot(p_from), p_from.z };
		real_t to2[2] = { x_dir.dot(p_to), p_to.z };
		real_t size[2] = { (real_t)Math::sqrt(w2), p_height * (real_t)0.5 };

		real_t min = 0, max = 1;
		int axis = -1;
		for (int i = 0; i < 2; i++) {
			real_t seg_from = from2[i];
			real_t seg_to = to2[i];
			real_t box_begin = -size[i];
			real_t box_end = size[i];
			real_t cmin, cmax;
			if (seg_from < seg_to) {
				if (seg_from > box_end || seg_to < box_begin) {
					return false;
				}
				real_t length = seg_to - seg_from;
				cmin = (seg_from < box_begin) ? ((box_begin - seg_from) / length) : 0;
				cmax = (seg_to > box_end) ? ((box_end - seg_from) / length) : 1;
			} else {
				if (seg_to > box_end || seg_from < box_begin) {
					return false;
				}
				real_t length = seg_to - seg_from;
				cmin = (seg_from > box_end) ? (box_end - seg_from) / length : 0;
				cmax = (seg_to < box_begin) ? (box_begin - seg_from) / length : 1;
			}
			if (cmin > min) {
				min = cmin;
				axis = i;
			}
			if (cmax < max) {
				max = cmax;
			}
			if (max < min) {
				return false;
			}
		}

		Vector3 result = p_from + rel * min;
		if (r_res) {
			*r_res = result;
		}
		if (r_norm) {
			Vector3 res_normal = result;
			if (axis == 0) {
				res_normal.z = 0; // Side wall.
			} else {
				res_normal.x = 0; // A cap, also when the segment starts inside.
				res_normal.y = 0;
			}
			*r_norm = res_normal.normalized();
		}
		return true;
	}

	// Planes face outward. A segment that starts inside the volume misses, and
	// so does one running parallel to a plane on its outer side.
	static inline bool segment_intersects_convex(const Vector3 &p_from, const Vector3 &p_to, const Plane *p_planes, int p_plane_count, Vector3 *r_res, Vector3 *r_norm) {
		Vector3 rel = p_to - p_from;
		real_t rel_l = rel.length();
		if (rel_l < CMP_EPS) {
			return false;
		}
		Vector3 dir = rel / rel_l;
		real_t min = -1e20, max = 1e20;
		int min_index = -1;
		for (int i = 0; i < p_plane_count; i++) {
			const Plane &p = p_planes[i];
			real_t den = p.normal.dot(dir);
			if (_abs(den) <= CMP_EPS) {
				// Parallel to this plane: it cuts nothing from the segment, but
				// a segment running outside it misses the volume altogether.
				if (p.distance_to(p_from) > 0) {
					return false;
				}
				continue;
			}
			real_t dist = -p.distance_to(p_from) / den;
			if (den > 0) {
				if (dist < max) {
					max = dist; // Leaving through this plane.
				}
			} else if (dist > min) {
				min = dist; // Entering through this plane.
				min_index = i;
			}
		}
		if (max <= min || min < 0 || min > rel_l || min_index == -1) {
			return false;
		}
		if (r_res) {
			*r_res = p_from + dir * min;
		}
		if (r_norm) {
			*r_norm = p_planes[min_index].normal;
		}
		return true;
	}

	// Same answer for both windings; all comparisons strict.
	static inline bool point_is_inside_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c) {
		Vector2 as = s - a;
		bool s_ab = ((b.x - a.x) * as.y - (b.y - a.y) * as.x) > 0;
		if ((((c.x - a.x) * as.y - (c.y - a.y) * as.x) > 0) == s_ab) {
			return false;
		}
		if ((((c.x - b.x) * (s.y - b.y) - (c.y - b.y) * (s.x - b.x)) > 0) != s_ab) {
			return false;
		}
		return true;
	}

	// 26 direction cells: three rings of 8 around +Y (0..23), then 24 for up
	// and 25 for down. The normal must be unit length; y is clamped into
	// [-1, 1] so that rounding cannot push acos out of its domain, and a
	// non-finite normal answers 24 rather than converting NaN to int.
	static inline int get_uv84_normal_bit(const Vector3 &p_vector) {
		double y = p_vector.y;
		y = y < -1.0 ? -1.0 : (y > 1.0 ? 1.0 : y);
		double lat_f = Math::floor(Math::acos(y) * 1.2732395447351628 + 0.5);
		double lon_f = Math::floor((Math::atan2(p_vector.x, p_vector.z) + 3.141592653589793) * 1.2732395447351628 + 0.5);
		if (!std::isfinite(lat_f) || !std::isfinite(lon_f)) {
			return 24;
		}
		int lat = (int)lat_f;
		if (lat == 0) {
			return 24;
		} else if (lat == 4) {
			return 25;
		}
		int lon = ((int)lon_f) % 8;
		return lon + (lat - 1) * 8;
	}

	// Triangle corner indices of a simple polygon (either winding); empty when
	// the polygon cannot be triangulated.
	static Vector<int> triangulate_polygon(const Vector<Vector2> &p_polygon);

	// Plane sets: intersections of half-spaces describing simple volumes.
	// Axis selects the main axis; the "cosine" axis is (axis + 1) mod 3 and the
	// "sine" axis (axis + 2) mod 3.
	static DVector<Plane> build_box_planes(const Vector3 &p_extents);
	static DVector<Plane> build_cylinder_planes(real_t p_radius, real_t p_height, int p_sides, Vector3::Axis p_axis = Vector3::AXIS_Z);
	static DVector<Plane> build_sphere_planes(real_t p_radius, int p_lats, int p_lons, Vector3::Axis p_axis = Vector3::AXIS_Z);
	static DVector<Plane> build_capsule_planes(real_t p_radius, real_t p_height, int p_sides, int p_lats, Vector3::Axis p_axis = Vector3::AXIS_Z);

	struct MeshData {
		struct Face {
			Plane plane; // Normal points out of the solid.
			Vector<int> indices; // Boundary loop, clockwise seen from outside.
		};
		Vector<Face> faces;

		// Undirected: (a, b) and (b, a) are the same edge, stored once.
		struct Edge {
			int a, b;
		};
		Vector<Edge> edges;

		Vector<Vector3> vertices;

		// Renumbers the vertices in order of first use (faces, then edges) and
		// drops the ones nothing references.
		void optimize_vertices();
	};

	// Each plane bounds the half-space on its negative side.
	static MeshData build_convex_mesh(const DVector<Plane> &p_planes);

	// Replaces a triangle soup by the closed outer surface of its voxelisation
	// on a grid of at most 20 cells per axis. r_error receives the length of
	// one cell's diagonal.
	static DVector<Face3> wrap_geometry(DVector<Face3> p_array, real_t *p_error = nullptr);

	// Splits a closed triangle soup into its edge-connected pieces. Empty when
	// some edge would be shared by more than two faces.
	static DVector<DVector<Face3>> separate_objects(DVector<Face3> p_array);

	// Packs rectangles (x = width, y = height) into a near-square atlas.
	// r_result receives each rectangle's position in input order, r_size the
	// used width and height.
	static void make_atlas(const Vector<Point2i> &p_rects, Vector<Point2i> &r_result, Point2i &r_size);
};

#endif // GEOMETRY_H
