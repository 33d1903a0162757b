/*
 * Quat: the rotation quaternion, (x, y, z) the vector part and w the scalar.
 *
 * Rotation sense: Quat(axis, angle) turns the same way as Matrix3(axis,
 * angle), which applied to column vectors is a turn by -angle. set_euler()
 * builds Y(euler.x) * X(euler.y) * Z(euler.z), not the X * Y * Z order of
 * Matrix3::set_euler(). A rotation quaternion should be of unit length; only
 * normalize() makes it one. The conversion to a basis lives in Matrix3.
 */
#ifndef ORVANE_CORE_MATH_QUAT_H
#define ORVANE_CORE_MATH_QUAT_H

#include "core/math/vector3.h"

struct Quat {
	real_t x;
	real_t y;
	real_t z;
	real_t w;

	constexpr Quat()
	    : x(0), y(0), z(0), w(1) {}
	constexpr Quat(real_t p_x, real_t p_y, real_t p_z, real_t p_w)
	    : x(p_x), y(p_y), z(p_z), w(p_w) {}
	// A zero axis gives the zero quaternion.
	Quat(const Vector3 &p_axis, real_t p_angle);

	inline real_t length_squared() const { return dot(*this); }
	real_t length() const;
	void normalize();
	Quat normalized() const;
	// The conjugate: the inverse only for unit length.
	inline Quat inverse() const { return Quat(-x, -y, -z, w); }
	inline real_t dot(const Quat &p_q) const { return x * p_q.x + y * p_q.y + z * p_q.z + w * p_q.w; }

	void set_euler(const Vector3 &p_euler);

	// Along the shorter arc; nearly equal rotations blend linearly.
	Quat slerp(const Quat &p_to, const real_t &p_t) const;
	// Without the shorter-arc flip; nearly equal rotations return this one.
	Quat slerpni(const Quat &p_to, const real_t &p_t) const;
	Quat cubic_slerp(const Quat &p_q, const Quat &p_pre, const Quat &p_post, const real_t &p_t) const;

	// Hamilton product: (a * b) applies b first.
	inline Quat operator*(const Quat &p_q) const {
		// The first three lanes share one shape (x, y, z rotated through the
		// cross product) so that the compiler can pack them.
		return Quat(
				(x * p_q.w + w * p_q.x) + (y * p_q.z - z * p_q.y),
				(y * p_q.w + w * p_q.y) + (z * p_q.x - x * p_q.z),
				(z * p_q.w + w * p_q.z) + (x * p_q.y - y * p_q.x),
				w * p_q.w - x * p_q.x - y * p_q.y - z * p_q.z);
	}
	inline void operator*=(const Quat &p_q) { *this = *this * p_q; }

	inline Quat operator+(const Quat &p_q) const { return Quat(x + p_q.x, y + p_q.y, z + p_q.z, w + p_q.w); }
	inline Quat operator-(const Quat &p_q) const { return Quat(x - p_q.x, y - p_q.y, z - p_q.z, w - p_q.w); }
	inline Quat operator-() const { return Quat(-x, -y, -z, -w); }
	inline Quat operator*(real_t p_s) const { return Quat(x * p_s, y * p_s, z * p_s, w * p_s); }

	inline bool operator==(const Quat &p_q) const { return x == p_q.x && y == p_q.y && z == p_q.z && w == p_q.w; }
	inline bool operator!=(const Quat &p_q) const { return !(*this == p_q); }

	// "x,y,z,w" with String::num's default formatting.
	operator String() const;
};

#endif
