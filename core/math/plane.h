/*
 * Plane: the oriented plane normal . p = d.
 *
 * The side the normal points to is "over" the plane. Distances are true
 * distances only for a unit normal, and only normalize() makes it one.
 * Intersection tests treat |den| <= CMP_EPSILON as parallel.
 */
#ifndef ORVANE_CORE_MATH_PLANE_H
#define ORVANE_CORE_MATH_PLANE_H

#include "core/math/vector3.h"

struct Plane {
	Vector3 normal;
	real_t d;

	constexpr Plane()
	    : d(0) {}
	constexpr Plane(real_t p_a, real_t p_b, real_t p_c, real_t p_d)
	    : normal(p_a, p_b, p_c), d(p_d) {}
	constexpr Plane(const Vector3 &p_normal, real_t p_d)
	    : normal(p_normal), d(p_d) {}
	// Through three points, with the normal chosen by the winding (a
	// degenerate triangle gives a zero normal) and d = normal . p_point1.
	Plane(const Vector3 &p_point1, const Vector3 &p_point2, const Vector3 &p_point3, ClockDirection p_dir = CLOCKWISE);

	inline void set_normal(const Vector3 &p_normal) { normal = p_normal; }
	inline const Vector3 &get_normal() const { return normal; }

	// Scales normal and d together so the plane's points do not move; a zero
	// normal makes the whole plane zero.
	void normalize();
	Plane normalized() const;

	inline Vector3 center() const { return normal * d; }
	inline Vector3 get_any_point() const { return normal * d; }
	Vector3 get_any_perpendicular_normal() const;

	// Signed: positive over the plane.
	inline real_t distance_to(const Vector3 &p_point) const { return normal.dot(p_point) - d; }
	inline bool is_point_over(const Vector3 &p_point) const { return normal.dot(p_point) > d; }
	inline bool has_point(const Vector3 &p_point, real_t p_epsilon = CMP_EPSILON) const {
		real_t dist = normal.dot(p_point) - d;
		return Math::abs(dist) <= p_epsilon;
	}
	inline Vector3 project(const Vector3 &p_point) const { return p_point - normal * distance_to(p_point); }

	// The point common to three planes; false when two or more are parallel.
	// A null r_result still yields the answer.
	bool intersect_3(const Plane &p_plane1, const Plane &p_plane2, Vector3 *r_result = nullptr) const;
	// r_intersection must not be null.
	bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_intersection) const;
	bool intersects_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 *r_intersection) const;

	inline bool is_almost_like(const Plane &p_plane) const {
		return normal.dot(p_plane.normal) > 0.999 && Math::abs(d - p_plane.d) < 0.0001;
	}

	inline bool operator==(const Plane &p_plane) const { return normal == p_plane.normal && d == p_plane.d; }
	inline bool operator!=(const Plane &p_plane) const { return normal != p_plane.normal || d != p_plane.d; }

	// The normal's Vector3 text, ", ", then d.
	operator String() const;
};

#endif
