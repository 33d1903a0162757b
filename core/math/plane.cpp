/*
 * Plane construction, normalization and the intersection tests.
 */
#include "core/math/plane.h"

#include "core/ustring.h"

#include <cfloat>
#include <cmath>

// The direction of p_a x p_b, in double: for edges long enough that the
// float cross product, or its square, passes the float range.
static Vector3 _plane_unit_cross(const Vector3 &p_a, const Vector3 &p_b) {
	const double x = double(p_a.y) * p_b.z - double(p_a.z) * p_b.y;
	const double y = double(p_a.z) * p_b.x - double(p_a.x) * p_b.z;
	const double z = double(p_a.x) * p_b.y - double(p_a.y) * p_b.x;
	const double l = std::sqrt(x * x + y * y + z * z);
	if (l == 0) {
		return Vector3();
	}
	return Vector3(x / l, y / l, z / l);
}

Plane::Plane(const Vector3 &p_point1, const Vector3 &p_point2, const Vector3 &p_point3, ClockDirection p_dir) {
	const Vector3 a = p_point1 - (p_dir == CLOCKWISE ? p_point3 : p_point2);
	const Vector3 b = p_point1 - (p_dir == CLOCKWISE ? p_point2 : p_point3);
	normal = a.cross(b);
	// Points some 4e9 apart square their cross product past the float range,
	// which made the normal zero (or NaN).
	if (std::isfinite(normal.length_squared())) {
		normal.normalize();
	} else {
		normal = _plane_unit_cross(a, b);
	}
	d = normal.dot(p_point1);
}

void Plane::normalize() {
	real_t l = normal.length();
	if (l == 0) {
		*this = Plane(0, 0, 0, 0);
		return;
	}
	real_t il = real_t(1.0) / l;
	normal *= il;
	d *= il;
}

Plane Plane::normalized() const {
	Plane p = *this;
	p.normalize();
	return p;
}

Vector3 Plane::get_any_perpendicular_normal() const {
	static const Vector3 p1 = Vector3(1, 0, 0);
	static const Vector3 p2 = Vector3(0, 1, 0);
	Vector3 p;
	if (Math::abs(normal.dot(p1)) > 0.99) {
		p = p2; // too close to x: use y
	} else {
		p = p1;
	}
	p -= normal * normal.dot(p);
	p.normalize();
	return p;
}

bool Plane::intersect_3(const Plane &p_plane1, const Plane &p_plane2, Vector3 *r_result) const {
	const Plane &p_plane0 = *this;
	Vector3 normal0 = p_plane0.normal;
	Vector3 normal1 = p_plane1.normal;
	Vector3 normal2 = p_plane2.normal;

	real_t denom = normal0.cross(normal1).dot(normal2);
	if (Math::abs(denom) <= CMP_EPSILON) {
		return false;
	}
	if (r_result) {
		*r_result = ((normal1.cross(normal2) * p_plane0.d) +
		             (normal2.cross(normal0) * p_plane1.d) +
		             (normal0.cross(normal1) * p_plane2.d)) /
		            denom;
	}
	return true;
}

// The ray's point in double, for a crossing whose float point came out
// infinite or not a number: a share along the direction past the float
// range (a ray almost parallel to the plane, far from it), or a step along
// the direction that passes it where the point does not. In double nothing
// here overflows; a crossing past the float range has no point to give, and
// is no hit.
__attribute__((noinline)) static bool _plane_far_ray_hit(const Plane &p_plane, const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_intersection) {
	for (int i = 0; i < 3; i++) {
		if (!std::isfinite(p_from[i]) || !std::isfinite(p_dir[i])) {
			return false;
		}
	}
	double den = 0, along = -double(p_plane.d);
	for (int i = 0; i < 3; i++) {
		den += double(p_plane.normal[i]) * double(p_dir[i]);
		along += double(p_plane.normal[i]) * double(p_from[i]);
	}
	if (!(std::fabs(den) > CMP_EPSILON)) {
		return false;
	}
	const double dist = along / den;
	if (!(dist <= CMP_EPSILON)) {
		return false;
	}
	double at[3];
	for (int i = 0; i < 3; i++) {
		at[i] = double(p_from[i]) - double(p_dir[i]) * dist;
		if (!(std::fabs(at[i]) <= double(FLT_MAX))) {
			return false;
		}
	}
	for (int i = 0; i < 3; i++) {
		(*r_intersection)[i] = real_t(at[i]);
	}
	return true;
}

bool Plane::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_intersection) const {
	real_t den = normal.dot(p_dir);
	if (Math::abs(den) <= CMP_EPSILON) {
		return false; // parallel
	}
	real_t dist = (normal.dot(p_from) - d) / den;
	// Written so that a NaN share (products past the float range) is no hit.
	if (!(dist <= CMP_EPSILON)) {
		return false; // the plane is behind the ray's start
	}
	dist = -dist;
	const Vector3 at = p_from + p_dir * dist;
	// Any component infinite or not a number makes the sum so.
	if (!std::isfinite(at.x + at.y + at.z)) {
		return _plane_far_ray_hit(*this, p_from, p_dir, r_intersection);
	}
	*r_intersection = at;
	return true;
}

// The segment test in double, for a segment whose dot with the normal
// passes the float range, as it does when the ends' difference does (near
// +-3e38 on opposite sides): in float that difference came out infinite, so
// the point was begin + inf * 0, a NaN, or a zero normal component times
// inf made the denominator NaN and a real crossing was missed. In double
// nothing here overflows, and the share is kept within the segment so the
// point is a float again. An end that is not finite has no place to cross
// at (the share came out 0 and the point NaN): no hit.
__attribute__((noinline)) static bool _plane_long_segment_hit(const Plane &p_plane, const Vector3 &p_begin, const Vector3 &p_end, Vector3 *r_intersection) {
	for (int i = 0; i < 3; i++) {
		if (!std::isfinite(p_begin[i]) || !std::isfinite(p_end[i])) {
			return false;
		}
	}
	double den = 0, along = -double(p_plane.d);
	for (int i = 0; i < 3; i++) {
		den += double(p_plane.normal[i]) * (double(p_begin[i]) - double(p_end[i]));
		along += double(p_plane.normal[i]) * double(p_begin[i]);
	}
	if (!(std::fabs(den) > CMP_EPSILON)) {
		return false;
	}
	double dist = along / den;
	if (!(dist >= -CMP_EPSILON && dist <= (1.0 + CMP_EPSILON))) {
		return false;
	}
	dist = dist < 0 ? 0 : (dist > 1 ? 1 : dist);
	for (int i = 0; i < 3; i++) {
		(*r_intersection)[i] = real_t(double(p_begin[i]) + (double(p_end[i]) - double(p_begin[i])) * dist);
	}
	return true;
}

bool Plane::intersects_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 *r_intersection) const {
	Vector3 segment = p_begin - p_end;
	real_t den = normal.dot(segment);
	if (Math::abs(den) <= CMP_EPSILON) {
		return false;
	}
	if (!std::isfinite(den)) {
		return _plane_long_segment_hit(*this, p_begin, p_end, r_intersection);
	}
	real_t dist = (normal.dot(p_begin) - d) / den;
	// Written so that a NaN share (products past the float range) is no hit.
	if (!(dist >= -CMP_EPSILON && dist <= (1.0 + CMP_EPSILON))) {
		return false;
	}
	dist = -dist;
	*r_intersection = p_begin + segment * dist;
	return true;
}

Plane::operator String() const {
	return String(normal) + ", " + rtos(d);
}
