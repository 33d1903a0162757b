/*
 * Face3: the 3D triangle, three vertices A, B, C in order. A face array of n
 * triangles is 9n consecutive real_t.
 *
 * Winding picks the normal's sign: clockwise (the default everywhere) gives
 * (A - C) x (A - B), counter-clockwise (A - B) x (A - C). get_area() is the
 * parallelogram spanned by two edges, twice the triangle's area.
 */
#ifndef ORVANE_CORE_MATH_FACE3_H
#define ORVANE_CORE_MATH_FACE3_H

#include "core/math/aabb.h"
#include "core/math/plane.h"
#include "core/math/transform.h"

struct Face3 {
	// Result of get_side_of().
	enum Side {
		SIDE_OVER,
		SIDE_UNDER,
		SIDE_SPANNING,
		SIDE_COPLANAR
	};

	Vector3 vertices[3];

	constexpr Face3() {}
	constexpr Face3(const Vector3 &p_v1, const Vector3 &p_v2, const Vector3 &p_v3)
	    : vertices{ p_v1, p_v2, p_v3 } {}

	// The winding's normal, normalized (zero for a degenerate triangle), and
	// d = normal . A.
	Plane get_plane(ClockDirection p_dir = CLOCKWISE) const;
	// Counter-clockwise when (A - B) x (A - C) points toward the space
	// origin from A.
	ClockDirection get_clock_dir() const;
	bool is_degenerate() const;
	real_t get_area() const;
	Vector3 get_median_point() const;
	// Uniform over the triangle; draws two numbers from the global generator.
	Vector3 get_random_point_inside() const;

	bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *p_intersection = nullptr) const;
	bool intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *p_intersection = nullptr) const;
	// Separating-axis test: the triangle's plane, the box's axes, then the
	// cross products of box and triangle edges.
	bool intersects_aabb(const AABB &p_aabb) const;

	// Splits into at most three triangles, those over the plane first, and
	// returns how many were written; 0 (with a report) for a degenerate
	// triangle or when a vertex on the plane makes both sides overflow.
	int split_by_plane(const Plane &p_plane, Face3 p_res[3], bool p_is_point_over[3]) const;
	// Where p_face's vertices lie against this triangle's plane (Side);
	// vertices within 0.00001 of it are ignored.
	Side get_side_of(const Face3 &p_face, ClockDirection p_clock_dir = CLOCKWISE) const;

	// The interval of the transformed vertices along p_normal (not
	// normalized).
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const;
	// The triangle's contact features against the direction p_normal given
	// in the transform's parent space: the whole face, an edge or a vertex,
	// at most p_max points.
	void get_support(const Vector3 &p_normal, const Transform &p_transform, Vector3 *p_vertices, int *p_count, int p_max) const;
	Vector3 get_closest_point_to(const Vector3 &p_point) const;

	inline bool operator==(const Face3 &p_face) const {
		return vertices[0] == p_face.vertices[0] && vertices[1] == p_face.vertices[1] && vertices[2] == p_face.vertices[2];
	}
	inline bool operator!=(const Face3 &p_face) const { return !(*this == p_face); }

	// The three vertices in Vector3 text form joined by ", ".
	operator String() const;
};

#endif
