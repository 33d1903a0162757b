/*
 * The 2D value types: Vector2 (also named Point2 and Size2), Point2i,
 * Rect2i, Rect2 and the affine transform Matrix32.
 *
 * Angle convention: the angle of a vector v is atan2(v.x, v.y), measured from
 * +y toward +x, so (0, 1) is 0 and (1, 0) is pi/2. rotated(), angle_to(),
 * angle_to_point() and Matrix32's rotation all share it.
 *
 * Rect2 is pos (smallest corner) plus a size expected to be non-negative; its
 * far edges are outside: has_point() and intersects() are strict there, and a
 * rectangle does not enclose itself. Nothing normalizes a negative size.
 *
 * Matrix32 holds three columns: the images of (1, 0) and (0, 1), then the
 * origin. A point maps to cols[0] * x + cols[1] * y + cols[2].
 */
#ifndef ORVANE_CORE_MATH_MATH_2D_H
#define ORVANE_CORE_MATH_MATH_2D_H

#include "core/math/math_funcs.h"
#include "core/typedefs.h"

class String;

// The sides of a rectangle, as indices into per-side settings.
// A fixed type, as for every enum a caller may pass out of range: the
// setters' own range checks then see the value instead of undefined behaviour.
enum Margin : int {
	MARGIN_LEFT,
	MARGIN_TOP,
	MARGIN_RIGHT,
	MARGIN_BOTTOM,
};

struct Vector2 {
	union {
		real_t x;
		real_t width;
	};
	union {
		real_t y;
		real_t height;
	};

	constexpr Vector2()
	    : x(0), y(0) {}
	constexpr Vector2(real_t p_x, real_t p_y)
	    : x(p_x), y(p_y) {}

	// Component access for loops over the axes; no bounds check (0 or 1).
	inline real_t &operator[](int p_idx) { return p_idx ? y : x; }
	inline const real_t &operator[](int p_idx) const { return p_idx ? y : x; }

	inline Vector2 operator+(const Vector2 &p_v) const { return Vector2(x + p_v.x, y + p_v.y); }
	inline Vector2 operator-(const Vector2 &p_v) const { return Vector2(x - p_v.x, y - p_v.y); }
	inline Vector2 operator*(const Vector2 &p_v) const { return Vector2(x * p_v.x, y * p_v.y); }
	inline Vector2 operator/(const Vector2 &p_v) const { return Vector2(x / p_v.x, y / p_v.y); }
	inline Vector2 operator*(real_t p_s) const { return Vector2(x * p_s, y * p_s); }
	inline Vector2 operator/(real_t p_s) const { return Vector2(x / p_s, y / p_s); }
	inline Vector2 operator-() const { return Vector2(-x, -y); }
	inline void operator+=(const Vector2 &p_v) {
		x += p_v.x;
		y += p_v.y;
	}
	inline void operator-=(const Vector2 &p_v) {
		x -= p_v.x;
		y -= p_v.y;
	}
	inline void operator*=(real_t p_s) {
		x *= p_s;
		y *= p_s;
	}
	inline void operator/=(real_t p_s) {
		x /= p_s;
		y /= p_s;
	}

	inline bool operator==(const Vector2 &p_v) const { return x == p_v.x && y == p_v.y; }
	inline bool operator!=(const Vector2 &p_v) const { return x != p_v.x || y != p_v.y; }
	// Lexicographic, x first: the order of maps and sets keyed by vectors.
	inline bool operator<(const Vector2 &p_v) const { return x == p_v.x ? (y < p_v.y) : (x < p_v.x); }

	inline real_t length() const { return Math::sqrt(x * x + y * y); }
	inline real_t length_squared() const { return x * x + y * y; }
	void normalize();
	Vector2 normalized() const;

	inline real_t distance_to(const Vector2 &p_v) const { return (*this - p_v).length(); }
	inline real_t distance_squared_to(const Vector2 &p_v) const { return (*this - p_v).length_squared(); }

	inline real_t dot(const Vector2 &p_v) const { return x * p_v.x + y * p_v.y; }
	inline real_t cross(const Vector2 &p_v) const { return x * p_v.y - y * p_v.x; }
	inline Vector2 cross(real_t p_s) const { return Vector2(p_s * y, -p_s * x); }

	// The angle of this vector in the 2D convention (from +y toward +x).
	inline real_t atan2() const { return Math::atan2(x, y); }
	real_t angle_to(const Vector2 &p_v) const;
	real_t angle_to_point(const Vector2 &p_v) const;
	Vector2 rotated(real_t p_by) const;
	inline Vector2 tangent() const { return Vector2(y, -x); }
	inline real_t get_aspect() const { return x / y; }

	Vector2 floor() const { return Vector2(Math::floor(x), Math::floor(y)); }
	Vector2 snapped(const Vector2 &p_by) const;
	// Returns a copy no longer than p_len (a shorter vector is unchanged).
	Vector2 clamped(real_t p_len) const;

	inline Vector2 linear_interpolate(const Vector2 &p_b, real_t p_t) const { return *this + (p_b - *this) * p_t; }
	// Catmull-Rom segment from this vector (t = 0) to p_b (t = 1).
	Vector2 cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_t) const;

	// This vector is the axis or unit normal; the argument is the vector
	// being projected, slid or reflected.
	Vector2 project(const Vector2 &p_vec) const;
	Vector2 plane_project(real_t p_d, const Vector2 &p_vec) const;
	Vector2 slide(const Vector2 &p_vec) const;
	Vector2 reflect(const Vector2 &p_vec) const;

	// "x,y" with String::num's default formatting.
	operator String() const;
};

inline Vector2 operator*(real_t p_s, const Vector2 &p_v) {
	return p_v * p_s;
}

typedef Vector2 Point2;
typedef Vector2 Size2;

struct Point2i {
	int x;
	int y;

	constexpr Point2i()
	    : x(0), y(0) {}
	constexpr Point2i(int p_x, int p_y)
	    : x(p_x), y(p_y) {}

	inline Point2i operator+(const Point2i &p_v) const { return Point2i(x + p_v.x, y + p_v.y); }
	inline Point2i operator-(const Point2i &p_v) const { return Point2i(x - p_v.x, y - p_v.y); }
	inline Point2i operator*(const Point2i &p_v) const { return Point2i(x * p_v.x, y * p_v.y); }
	inline Point2i operator*(int p_s) const { return Point2i(x * p_s, y * p_s); }
	// Integer division truncating toward zero; zero divisors are outside the
	// contract.
	inline Point2i operator/(const Point2i &p_v) const { return Point2i(x / p_v.x, y / p_v.y); }
	inline Point2i operator/(int p_s) const { return Point2i(x / p_s, y / p_s); }
	inline Point2i operator-() const { return Point2i(-x, -y); }
	inline void operator+=(const Point2i &p_v) {
		x += p_v.x;
		y += p_v.y;
	}
	inline void operator-=(const Point2i &p_v) {
		x -= p_v.x;
		y -= p_v.y;
	}
	inline void operator*=(int p_s) {
		x *= p_s;
		y *= p_s;
	}
	inline void operator/=(int p_s) {
		x /= p_s;
		y /= p_s;
	}

	inline bool operator==(const Point2i &p_v) const { return x == p_v.x && y == p_v.y; }
	inline bool operator!=(const Point2i &p_v) const { return x != p_v.x || y != p_v.y; }
	inline bool operator<(const Point2i &p_v) const { return x == p_v.x ? (y < p_v.y) : (x < p_v.x); }
};

// A pixel rectangle: corner and size in integers.
struct Rect2i {
	Point2i pos;
	Point2i size;

	constexpr Rect2i() {}
	constexpr Rect2i(int p_x, int p_y, int p_width, int p_height)
	    : pos(p_x, p_y), size(p_width, p_height) {}
	constexpr Rect2i(const Point2i &p_pos, const Point2i &p_size)
	    : pos(p_pos), size(p_size) {}

	inline bool operator==(const Rect2i &p_r) const { return pos == p_r.pos && size == p_r.size; }
	inline bool operator!=(const Rect2i &p_r) const { return pos != p_r.pos || size != p_r.size; }
};

struct Matrix32;

struct Rect2 {
	Point2 pos;
	Size2 size;

	constexpr Rect2() {}
	constexpr Rect2(real_t p_x, real_t p_y, real_t p_width, real_t p_height)
	    : pos(p_x, p_y), size(p_width, p_height) {}
	constexpr Rect2(const Point2 &p_pos, const Size2 &p_size)
	    : pos(p_pos), size(p_size) {}

	inline real_t get_area() const { return size.x * size.y; }
	inline bool has_no_area() const { return size.x <= 0 || size.y <= 0; }

	// The far edges are outside the rectangle.
	inline bool has_point(const Point2 &p_point) const {
		return p_point.x >= pos.x && p_point.y >= pos.y &&
		       p_point.x < pos.x + size.x && p_point.y < pos.y + size.y;
	}
	// Rectangles that only touch do not intersect.
	inline bool intersects(const Rect2 &p_r) const {
		return pos.x < p_r.pos.x + p_r.size.x && p_r.pos.x < pos.x + size.x &&
		       pos.y < p_r.pos.y + p_r.size.y && p_r.pos.y < pos.y + size.y;
	}
	// Strict at the far edges: a rectangle does not enclose itself.
	inline bool encloses(const Rect2 &p_r) const {
		return p_r.pos.x >= pos.x && p_r.pos.y >= pos.y &&
		       p_r.pos.x + p_r.size.x < pos.x + size.x &&
		       p_r.pos.y + p_r.size.y < pos.y + size.y;
	}

	// The intersection, or Rect2() when intersects() is false.
	Rect2 clip(const Rect2 &p_r) const;
	Rect2 merge(const Rect2 &p_r) const;
	inline Rect2 grow(real_t p_by) const {
		return Rect2(pos.x - p_by, pos.y - p_by, size.x + p_by * 2, size.y + p_by * 2);
	}
	_FORCE_INLINE_ void expand_to(const Vector2 &p_vector);
	inline Rect2 expand(const Vector2 &p_vector) const {
		Rect2 r = *this;
		r.expand_to(p_vector);
		return r;
	}

	// Slab test. On a hit r_pos is the entry point and r_normal the outward
	// normal of the entered edge; a segment starting inside hits at its start
	// with a zero normal. Both outputs may be null.
	bool intersects_segment(const Point2 &p_from, const Point2 &p_to, Point2 *r_pos = nullptr, Point2 *r_normal = nullptr) const;
	// Tests this rectangle against p_rect placed by p_xform.
	bool intersects_transformed(const Matrix32 &p_xform, const Rect2 &p_rect) const;

	inline bool operator==(const Rect2 &p_r) const { return pos == p_r.pos && size == p_r.size; }
	inline bool operator!=(const Rect2 &p_r) const { return pos != p_r.pos || size != p_r.size; }

	// "x,y,width,height" with String::num's default formatting.
	operator String() const;
};

struct Matrix32 {
	// The x axis, the y axis, the origin.
	Vector2 cols[3];

	constexpr Matrix32()
	    : cols{ Vector2(1, 0), Vector2(0, 1), Vector2() } {}
	constexpr Matrix32(const Vector2 &p_x, const Vector2 &p_y, const Vector2 &p_origin)
	    : cols{ p_x, p_y, p_origin } {}
	// A rotation by p_rot and a position. Inline, so that a caller builds
	// it in registers rather than receiving it through memory.
	inline Matrix32(real_t p_rot, const Vector2 &p_pos) {
		set_rotation(p_rot);
		cols[2] = p_pos;
	}

	inline const Vector2 &get_origin() const { return cols[2]; }
	inline void set_origin(const Vector2 &p_origin) { cols[2] = p_origin; }

	inline Vector2 basis_xform(const Vector2 &p_v) const { return Vector2(cols[0].x * p_v.x + cols[1].x * p_v.y, cols[0].y * p_v.x + cols[1].y * p_v.y); }
	inline Vector2 basis_xform_inv(const Vector2 &p_v) const { return Vector2(cols[0].dot(p_v), cols[1].dot(p_v)); }
	inline Vector2 xform(const Vector2 &p_v) const { return basis_xform(p_v) + cols[2]; }
	inline Vector2 xform_inv(const Vector2 &p_v) const { return basis_xform_inv(p_v - cols[2]); }
	// Bounding rectangles of the transformed rectangle.
	_FORCE_INLINE_ Rect2 xform(const Rect2 &p_rect) const;
	Rect2 xform_inv(const Rect2 &p_rect) const;

	inline real_t basis_determinant() const { return cols[0].x * cols[1].y - cols[0].y * cols[1].x; }

	// Inverse of a rotation-and-translation transform only.
	void invert();
	Matrix32 inverse() const;
	// General inverse; a singular basis is reported and left unchanged.
	void affine_invert();
	Matrix32 affine_inverse() const;

	real_t get_rotation() const;
	// Replaces the basis by a pure rotation: any scale is lost.
	inline void set_rotation(real_t p_rot) {
		real_t cr = Math::cos(p_rot);
		real_t sr = Math::sin(p_rot);
		cols[0] = Vector2(cr, -sr);
		cols[1] = Vector2(sr, cr);
	}
	Size2 get_scale() const;

	void rotate(real_t p_phi);
	Matrix32 rotated(real_t p_phi) const;
	// Scales all three columns, the origin included.
	void scale(const Size2 &p_scale);
	Matrix32 scaled(const Size2 &p_scale) const;
	void scale_basis(const Size2 &p_scale);
	Matrix32 basis_scaled(const Size2 &p_scale) const;
	// The offset is expressed in the transform's own axes.
	void translate(real_t p_tx, real_t p_ty);
	void translate(const Vector2 &p_offset);
	Matrix32 translated(const Vector2 &p_offset) const;
	Matrix32 untranslated() const;
	void orthonormalize();
	Matrix32 orthonormalized() const;

	// a * b applies b first, then a.
	_FORCE_INLINE_ void operator*=(const Matrix32 &p_transform);
	_FORCE_INLINE_ Matrix32 operator*(const Matrix32 &p_transform) const;
	inline bool operator==(const Matrix32 &p_t) const { return cols[0] == p_t.cols[0] && cols[1] == p_t.cols[1] && cols[2] == p_t.cols[2]; }
	inline bool operator!=(const Matrix32 &p_t) const { return !(*this == p_t); }

	Matrix32 interpolate_with(const Matrix32 &p_transform, real_t p_c) const;

	// The three columns in Vector2 text form joined by ", ".
	operator String() const;
};

// The canvas walk runs these for every item of every frame: forced inline
// (the compiler's own choice kept them out of line).

_FORCE_INLINE_ void Rect2::expand_to(const Vector2 &p_vector) {
	Vector2 begin = pos;
	Vector2 end = pos + size;
	if (p_vector.x < begin.x)
		begin.x = p_vector.x;
	if (p_vector.y < begin.y)
		begin.y = p_vector.y;
	if (p_vector.x > end.x)
		end.x = p_vector.x;
	if (p_vector.y > end.y)
		end.y = p_vector.y;
	pos = begin;
	size = end - begin;
}

_FORCE_INLINE_ Rect2 Matrix32::xform(const Rect2 &p_rect) const {
	const Vector2 x = cols[0] * p_rect.size.x;
	const Vector2 y = cols[1] * p_rect.size.y;
	const Vector2 p = xform(p_rect.pos);
	Rect2 new_rect;
	new_rect.pos = p;
	new_rect.expand_to(p + x);
	new_rect.expand_to(p + y);
	new_rect.expand_to(p + x + y);
	return new_rect;
}

_FORCE_INLINE_ void Matrix32::operator*=(const Matrix32 &p_transform) {
	const Vector2 x = basis_xform(p_transform.cols[0]);
	const Vector2 y = basis_xform(p_transform.cols[1]);
	cols[2] = xform(p_transform.cols[2]);
	cols[0] = x;
	cols[1] = y;
}

_FORCE_INLINE_ Matrix32 Matrix32::operator*(const Matrix32 &p_transform) const {
	Matrix32 t = *this;
	t *= p_transform;
	return t;
}


#endif
