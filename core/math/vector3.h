/*
 * Vector3: the 3D point and direction, three real_t in the order x, y, z.
 *
 * Lengths and dot products are computed on the real_t components; square
 * roots go through Math::sqrt. Ordering is lexicographic (x, then y, then z),
 * the order of maps and sets keyed by vectors.
 */
#ifndef ORVANE_CORE_MATH_VECTOR3_H
#define ORVANE_CORE_MATH_VECTOR3_H

#include "core/error_macros.h"
#include "core/math/math_funcs.h"

class String;

struct Vector3 {
	enum Axis : int {
		AXIS_X,
		AXIS_Y,
		AXIS_Z,
	};

	real_t x;
	real_t y;
	real_t z;

	constexpr Vector3()
	    : x(0), y(0), z(0) {}
	constexpr Vector3(real_t p_x, real_t p_y, real_t p_z)
	    : x(p_x), y(p_y), z(p_z) {}

	// Unchecked component access for loops over the axes (0..2).
	inline const real_t &operator[](int p_axis) const { return p_axis == 0 ? x : (p_axis == 1 ? y : z); }
	inline real_t &operator[](int p_axis) { return p_axis == 0 ? x : (p_axis == 1 ? y : z); }

	// Checked access: an index outside 0..2 is reported; get_axis() then
	// gives 0 and set_axis() changes nothing.
	inline real_t get_axis(int p_axis) const {
		CHECK_INDEX_V(p_axis, 3, 0);
		return operator[](p_axis);
	}
	inline void set_axis(int p_axis, real_t p_value) {
		CHECK_INDEX(p_axis, 3);
		operator[](p_axis) = p_value;
	}

	// Index of the smallest component; among equal ones the later axis wins.
	inline int min_axis() const { return x < y ? (x < z ? 0 : 2) : (y < z ? 1 : 2); }
	// Index of the largest component; among equal ones the earlier axis wins.
	inline int max_axis() const { return x < y ? (y < z ? 2 : 1) : (x < z ? 2 : 0); }

	inline real_t length() const { return Math::sqrt(x * x + y * y + z * z); }
	inline real_t length_squared() const { return x * x + y * y + z * z; }
	// A vector whose squares all round to zero stays zero.
	inline void normalize() {
		real_t l = length();
		if (l == 0) {
			x = y = z = 0;
		} else {
			if (l < real_t(0x1p-63)) {
				// Its squared length lay under the normal floats, where it
				// keeps a few bits only, and the length was off by up to a
				// part in a thousand and more (a direction of length 7e-22
				// came out 1.001 long): the vector is first scaled by a power
				// of two, which is exact, up to where its square is normal.
				x *= real_t(0x1p64);
				y *= real_t(0x1p64);
				z *= real_t(0x1p64);
				l = length();
			}
			real_t il = real_t(1.0) / l;
			x *= il;
			y *= il;
			z *= il;
		}
	}
	inline Vector3 normalized() const {
		Vector3 v = *this;
		v.normalize();
		return v;
	}
	inline Vector3 inverse() const { return Vector3(1.0 / x, 1.0 / y, 1.0 / z); }
	inline Vector3 abs() const { return Vector3(Math::abs(x), Math::abs(y), Math::abs(z)); }

	inline real_t dot(const Vector3 &p_b) const { return x * p_b.x + y * p_b.y + z * p_b.z; }
	inline Vector3 cross(const Vector3 &p_b) const {
		return Vector3(y * p_b.z - z * p_b.y, z * p_b.x - x * p_b.z, x * p_b.y - y * p_b.x);
	}

	inline real_t distance_to(const Vector3 &p_b) const { return (p_b - *this).length(); }
	inline real_t distance_squared_to(const Vector3 &p_b) const { return (p_b - *this).length_squared(); }

	// Rounds each component to a multiple of p_step through fmod, which
	// truncates toward zero (so -0.7 snaps to 0 with step 1). A zero step
	// leaves the vector unchanged.
	void snap(real_t p_step);
	Vector3 snapped(real_t p_step) const;

	// Turns by the rotation basis Matrix3(p_axis, p_phi).
	void rotate(const Vector3 &p_axis, real_t p_phi);
	Vector3 rotated(const Vector3 &p_axis, real_t p_phi) const;

	inline Vector3 linear_interpolate(const Vector3 &p_b, real_t p_t) const {
		return Vector3(x + p_t * (p_b.x - x), y + p_t * (p_b.y - y), z + p_t * (p_b.z - z));
	}
	// Catmull-Rom segment from this vector (t = 0) to p_b (t = 1).
	Vector3 cubic_interpolate(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_t) const;
	// The same with the outer control points first moved to the segment's
	// own spacing.
	Vector3 cubic_interpolaten(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_t) const;

	// This vector is the unit normal; the argument is the motion.
	inline Vector3 slide(const Vector3 &p_vec) const { return p_vec - *this * this->dot(p_vec); }
	inline Vector3 reflect(const Vector3 &p_vec) const { return p_vec - *this * this->dot(p_vec) * 2.0; }

	inline Vector3 &operator+=(const Vector3 &p_v) {
		x += p_v.x;
		y += p_v.y;
		z += p_v.z;
		return *this;
	}
	inline Vector3 &operator-=(const Vector3 &p_v) {
		x -= p_v.x;
		y -= p_v.y;
		z -= p_v.z;
		return *this;
	}
	inline Vector3 &operator*=(const Vector3 &p_v) {
		x *= p_v.x;
		y *= p_v.y;
		z *= p_v.z;
		return *this;
	}
	inline Vector3 &operator/=(const Vector3 &p_v) {
		x /= p_v.x;
		y /= p_v.y;
		z /= p_v.z;
		return *this;
	}
	inline Vector3 &operator*=(real_t p_s) {
		x *= p_s;
		y *= p_s;
		z *= p_s;
		return *this;
	}
	inline Vector3 &operator/=(real_t p_s) {
		x /= p_s;
		y /= p_s;
		z /= p_s;
		return *this;
	}
	inline Vector3 operator+(const Vector3 &p_v) const { return Vector3(x + p_v.x, y + p_v.y, z + p_v.z); }
	inline Vector3 operator-(const Vector3 &p_v) const { return Vector3(x - p_v.x, y - p_v.y, z - p_v.z); }
	inline Vector3 operator*(const Vector3 &p_v) const { return Vector3(x * p_v.x, y * p_v.y, z * p_v.z); }
	inline Vector3 operator/(const Vector3 &p_v) const { return Vector3(x / p_v.x, y / p_v.y, z / p_v.z); }
	inline Vector3 operator*(real_t p_s) const { return Vector3(x * p_s, y * p_s, z * p_s); }
	inline Vector3 operator/(real_t p_s) const { return Vector3(x / p_s, y / p_s, z / p_s); }
	inline Vector3 operator-() const { return Vector3(-x, -y, -z); }

	inline bool operator==(const Vector3 &p_v) const { return x == p_v.x && y == p_v.y && z == p_v.z; }
	inline bool operator!=(const Vector3 &p_v) const { return x != p_v.x || y != p_v.y || z != p_v.z; }
	inline bool operator<(const Vector3 &p_v) const {
		if (x == p_v.x) {
			if (y == p_v.y) {
				return z < p_v.z;
			}
			return y < p_v.y;
		}
		return x < p_v.x;
	}

	// "x, y, z" in rtos() form.
	operator String() const;
};

inline Vector3 operator*(real_t p_s, const Vector3 &p_v) {
	return p_v * p_s;
}


#endif
