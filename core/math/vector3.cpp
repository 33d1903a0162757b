/*
 * Out-of-line Vector3 operations: snapping, rotation about an axis (through
 * the Matrix3 axis-angle basis) and the cubic interpolations.
 */
#include "core/math/vector3.h"

#include "core/math/matrix3.h"
#include "core/ustring.h"

void Vector3::snap(real_t p_step) {
	if (p_step == 0) {
		// fmod by zero would turn every component into NaN.
		return;
	}
	x += p_step * 0.5;
	x -= Math::fmod(x, p_step);
	y += p_step * 0.5;
	y -= Math::fmod(y, p_step);
	z += p_step * 0.5;
	z -= Math::fmod(z, p_step);
}

Vector3 Vector3::snapped(real_t p_step) const {
	Vector3 v = *this;
	v.snap(p_step);
	return v;
}

void Vector3::rotate(const Vector3 &p_axis, real_t p_phi) {
	*this = Matrix3(p_axis, p_phi).xform(*this);
}

Vector3 Vector3::rotated(const Vector3 &p_axis, real_t p_phi) const {
	Vector3 r = *this;
	r.rotate(p_axis, p_phi);
	return r;
}

Vector3 Vector3::cubic_interpolate(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_t) const {
	return cubic_interpolate_points(p_pre_a, *this, p_b, p_post_b, p_t);
}

Vector3 Vector3::cubic_interpolaten(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_t) const {
	Vector3 p0 = p_pre_a;
	Vector3 p1 = *this;
	Vector3 p2 = p_b;
	Vector3 p3 = p_post_b;

	// Bring the outer control points to the spacing of the segment itself.
	real_t ab = p1.distance_to(p2);
	real_t pre = p0.distance_to(p1);
	if (pre > 0) {
		p0 = p1 + (p0 - p1) * (ab / pre);
	}
	real_t post = p3.distance_to(p2);
	if (post > 0) {
		p3 = p2 + (p3 - p2) * (ab / post);
	}
	return p1.cubic_interpolate(p2, p0, p3, p_t);
}

Vector3::operator String() const {
	return rtos(x) + ", " + rtos(y) + ", " + rtos(z);
}
