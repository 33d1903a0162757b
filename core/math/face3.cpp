/*
 * Face3 queries: plane split, side classification, the separating-axis box
 * test, collision support features and the closest point.
 */
#include "core/math/face3.h"

#include "core/error_macros.h"
#include "core/math/geometry.h"
#include "core/ustring.h"

Plane Face3::get_plane(ClockDirection p_dir) const {
	return Plane(vertices[0], vertices[1], vertices[2], p_dir);
}

ClockDirection Face3::get_clock_dir() const {
	Vector3 normal = (vertices[0] - vertices[1]).cross(vertices[0] - vertices[2]);
	return (normal.dot(vertices[0]) < 0) ? COUNTERCLOCKWISE : CLOCKWISE;
}

bool Face3::is_degenerate() const {
	Vector3 normal = (vertices[0] - vertices[1]).cross(vertices[0] - vertices[2]);
	return (normal.length_squared() < CMP_EPSILON2);
}

real_t Face3::get_area() const {
	return (vertices[0] - vertices[1]).cross(vertices[0] - vertices[2]).length();
}

Vector3 Face3::get_median_point() const {
	return (vertices[0] + vertices[1] + vertices[2]) * real_t(1.0 / 3.0);
}

Vector3 Face3::get_random_point_inside() const {
	real_t a = Math::random(0, 1);
	real_t b = Math::random(0, 1);
	if (a > b) {
		SWAP(a, b);
	}
	return vertices[0] * a + vertices[1] * (b - a) + vertices[2] * (1.0 - b);
}

bool Face3::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *p_intersection) const {
	return Geometry::ray_intersects_triangle(p_from, p_dir, vertices[0], vertices[1], vertices[2], p_intersection);
}

bool Face3::intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *p_intersection) const {
	return Geometry::segment_intersects_triangle(p_from, p_to, vertices[0], vertices[1], vertices[2], p_intersection);
}

bool Face3::intersects_aabb(const AABB &p_aabb) const {
	// The triangle's plane first: eight plane distances.
	if (!p_aabb.intersects_plane(get_plane())) {
		return false;
	}

	// The box's own axes; touching does not separate.
	for (int i = 0; i < 3; i++) {
		real_t tri_min = vertices[0][i];
		real_t tri_max = tri_min;
		for (int j = 1; j < 3; j++) {
			tri_min = MIN(tri_min, vertices[j][i]);
			tri_max = MAX(tri_max, vertices[j][i]);
		}
		if (tri_min > p_aabb.pos[i] + p_aabb.size[i] || p_aabb.pos[i] > tri_max) {
			return false;
		}
	}

	// Cross products of the box's 12 edges with the 3 triangle edges. The box
	// has only three edge directions, so each axis comes up four times.
	const Vector3 edge_norms[3] = {
		vertices[0] - vertices[1],
		vertices[1] - vertices[2],
		vertices[2] - vertices[0],
	};
	const Vector3 half = p_aabb.size * 0.5;
	const Vector3 center = p_aabb.pos + half;
	const Transform identity;

	for (int i = 0; i < 12; i++) {
		Vector3 from, to;
		p_aabb.get_edge(i, from, to);
		Vector3 box_edge = from - to;

		for (int j = 0; j < 3; j++) {
			Vector3 axis = box_edge.cross(edge_norms[j]);
			if (axis.length_squared() < 0.0001) {
				continue; // (nearly) parallel edges
			}
			axis.normalize();

			real_t box_c = axis.dot(center);
			real_t box_r = Math::abs(axis.x) * half.x + Math::abs(axis.y) * half.y + Math::abs(axis.z) * half.z;
			real_t box_min = box_c - box_r;
			real_t box_max = box_c + box_r;

			real_t tri_min, tri_max;
			project_range(axis, identity, tri_min, tri_max);

			if (tri_min > box_max || box_min > tri_max) {
				return false;
			}
		}
	}
	return true;
}

int Face3::split_by_plane(const Plane &p_plane, Face3 p_res[3], bool p_is_point_over[3]) const {
	CHECK_COND_V(is_degenerate(), 0);

	// A vertex on the plane goes to both lists; a crossing edge adds its
	// crossing point to both. An edge whose far end lies on the plane also
	// reports a crossing there, so that point can appear twice.
	Vector3 above[4];
	int above_count = 0;
	Vector3 below[4];
	int below_count = 0;

	// clang-format off
	for (int i = 0; i < 3; i++) {
		if (Math::abs(p_plane.distance_to(vertices[i])) <= real_t(CMP_EPSILON)) {
			CHECK_COND_V(above_count>=4, 0);
			above[above_count++] = vertices[i];
			CHECK_COND_V(below_count>=4, 0);
			below[below_count++] = vertices[i];
		} else {
			if (p_plane.distance_to(vertices[i]) > 0) {
				CHECK_COND_V(above_count>=4, 0);
				above[above_count++] = vertices[i];
			} else {
				CHECK_COND_V(below_count>=4, 0);
				below[below_count++] = vertices[i];
			}

			int next = (i + 1) % 3;
			Vector3 inters;
			if (p_plane.intersects_segment(vertices[i], vertices[next], &inters)) {
				CHECK_COND_V(above_count>=4, 0);
				above[above_count++] = inters;
				CHECK_COND_V(below_count>=4, 0);
				below[below_count++] = inters;
			}
		}
	}

	CHECK_COND_V(above_count>=4 && below_count>=4, 0);
	// clang-format on

	int polygons_created = 0;
	if (above_count >= 3) {
		p_res[polygons_created] = Face3(above[0], above[1], above[2]);
		p_is_point_over[polygons_created] = true;
		polygons_created++;
		if (above_count == 4) {
			p_res[polygons_created] = Face3(above[2], above[3], above[0]);
			p_is_point_over[polygons_created] = true;
			polygons_created++;
		}
	}
	if (below_count >= 3) {
		p_res[polygons_created] = Face3(below[0], below[1], below[2]);
		p_is_point_over[polygons_created] = false;
		polygons_created++;
		if (below_count == 4) {
			p_res[polygons_created] = Face3(below[2], below[3], below[0]);
			p_is_point_over[polygons_created] = false;
			polygons_created++;
		}
	}
	return polygons_created;
}

Face3::Side Face3::get_side_of(const Face3 &p_face, ClockDirection p_clock_dir) const {
	bool over = false;
	bool under = false;
	Plane plane = get_plane(p_clock_dir);

	for (int i = 0; i < 3; i++) {
		const Vector3 &v = p_face.vertices[i];
		real_t d = plane.distance_to(v);
		if (Math::abs(d) <= real_t(CMP_EPSILON)) {
			continue; // on the plane
		}
		if (d > 0) {
			over = true;
		} else {
			under = true;
		}
	}

	if (over && under) {
		return SIDE_SPANNING;
	}
	if (over) {
		return SIDE_OVER;
	}
	if (under) {
		return SIDE_UNDER;
	}
	return SIDE_COPLANAR;
}

void Face3::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	for (int i = 0; i < 3; i++) {
		Vector3 v = p_transform.xform(vertices[i]);
		real_t d = p_normal.dot(v);
		if (i == 0 || d > r_max) {
			r_max = d;
		}
		if (i == 0 || d < r_min) {
			r_min = d;
		}
	}
}

void Face3::get_support(const Vector3 &p_normal, const Transform &p_transform, Vector3 *p_vertices, int *p_count, int p_max) const {
	// Cosine above which the whole face is the contact, and below which (in
	// absolute value) an edge through the support vertex is.
	const double face_threshold = 0.98;
	const double edge_threshold = 0.05;

	if (p_max <= 0) {
		return;
	}

	Vector3 n = p_transform.basis.xform_inv(p_normal);

	if (get_plane().normal.dot(n) > face_threshold) {
		*p_count = MIN(3, p_max);
		for (int i = 0; i < *p_count; i++) {
			p_vertices[i] = p_transform.xform(vertices[i]);
		}
		return;
	}

	// The support vertex: strictly larger wins, so ties go to the lower
	// index.
	int vert_support_idx = 0;
	real_t support_max = n.dot(vertices[0]);
	for (int i = 1; i < 3; i++) {
		real_t d = n.dot(vertices[i]);
		if (d > support_max) {
			support_max = d;
			vert_support_idx = i;
		}
	}

	// An edge through that vertex nearly perpendicular to the direction.
	for (int i = 0; i < 3; i++) {
		int next = (i + 1) % 3;
		if (i != vert_support_idx && next != vert_support_idx) {
			continue;
		}
		// A zero-length edge normalizes to zero and so counts as
		// perpendicular.
		real_t dot = n.dot((vertices[i] - vertices[next]).normalized());
		if (Math::abs(dot) < edge_threshold) {
			*p_count = MIN(2, p_max);
			for (int j = 0; j < *p_count; j++) {
				p_vertices[j] = p_transform.xform(vertices[(j + i) % 3]);
			}
			return;
		}
	}

	*p_count = 1;
	p_vertices[0] = p_transform.xform(vertices[vert_support_idx]);
}

Vector3 Face3::get_closest_point_to(const Vector3 &p_point) const {
	// Region classification in the edge parameters (s along e0, t along e1).
	Vector3 edge0 = vertices[1] - vertices[0];
	Vector3 edge1 = vertices[2] - vertices[0];
	Vector3 v0 = vertices[0] - p_point;

	real_t a = edge0.dot(edge0);
	real_t b = edge0.dot(edge1);
	real_t c = edge1.dot(edge1);
	real_t d = edge0.dot(v0);
	real_t e = edge1.dot(v0);

	real_t det = a * c - b * b;
	real_t s = b * e - c * d;
	real_t t = b * d - a * e;

	auto clamp01 = [](real_t p_v) -> real_t { return p_v < 0 ? 0 : (p_v > 1 ? 1 : p_v); };

	if (s + t < det) {
		if (s < 0.0) {
			if (t < 0.0) {
				if (d < 0.0) {
					s = clamp01(-d / a);
					t = 0.0;
				} else {
					s = 0.0;
					t = clamp01(-e / c);
				}
			} else {
				s = 0.0;
				t = clamp01(-e / c);
			}
		} else if (t < 0.0) {
			s = clamp01(-d / a);
			t = 0.0;
		} else {
			real_t inv_det = 1.0 / det;
			s *= inv_det;
			t *= inv_det;
		}
	} else {
		if (s < 0.0) {
			real_t tmp0 = b + d;
			real_t tmp1 = c + e;
			if (tmp1 > tmp0) {
				real_t numer = tmp1 - tmp0;
				real_t denom = a - 2 * b + c;
				s = clamp01(numer / denom);
				t = 1 - s;
			} else {
				t = clamp01(-e / c);
				s = 0.0;
			}
		} else if (t < 0.0) {
			if (a + d > b + e) {
				real_t numer = c + e - b - d;
				real_t denom = a - 2 * b + c;
				s = clamp01(numer / denom);
				t = 1 - s;
			} else {
				s = clamp01(-d / a);
				t = 0.0;
			}
		} else {
			real_t numer = c + e - b - d;
			real_t denom = a - 2 * b + c;
			s = clamp01(numer / denom);
			t = 1.0 - s;
		}
	}

	return vertices[0] + s * edge0 + t * edge1;
}

Face3::operator String() const {
	return String(vertices[0]) + ", " + String(vertices[1]) + ", " + String(vertices[2]);
}
