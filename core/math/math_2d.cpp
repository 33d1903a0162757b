/*
 * Out-of-line parts of the 2D value types: the angle-based operations, the
 * rectangle slab and separating-axis tests, and the transform inverses and
 * interpolation. See math_2d.h for the conventions.
 */
#include "core/math/math_2d.h"

#include "core/error_macros.h"
#include "core/math/segment_box_clip.h"
#include "core/ustring.h"

// Carries the parts of 2D vectors, rectangles and transforms that need more than simple
// arithmetic. Most copy-returning methods duplicate the object and run the in-place version on the
// copy, so a change to the in-place method reaches both. Rectangle tests work on corners and on
// projections onto axes, after a transform has placed the corners. The transform inverses rebuild
// the basis before the origin, because the new origin is computed through the new basis.
void Vector2::normalize() {
	real_t l = x * x + y * y;
	// A zero vector, or one so short that its squares underflow to zero, stays as it is; this also
	// keeps the divisions below away from zero.
	if (l != 0) {
		if (l < real_t(0x1p-126)) {
			// The squared length lies under the normal floats, where it keeps
			// a few bits only: the vector is first scaled by a power of two,
			// which is exact, up to where its square is normal.
			x *= real_t(0x1p64);
			y *= real_t(0x1p64);
			l = x * x + y * y;
		}
		l = Math::sqrt(l);
		x /= l;
		y /= l;
	}
}

Vector2 Vector2::normalized() const {
	Vector2 v = *this;
	v.normalize();
	return v;
}

real_t Vector2::angle_to(const Vector2 &p_v) const {
	// The result is the turn that rotated() needs to bring this vector onto the direction of p_v:
	// from (0, 1) to (1, 0) the arguments are 1 and 0, giving pi/2.
	return Math::atan2(y * p_v.x - x * p_v.y, dot(p_v));
}

real_t Vector2::angle_to_point(const Vector2 &p_v) const {
	// Measures the direction from p_v to this point, not the reverse: (3, 0) seen from (1, 0)
	// gives atan2(2, 0), pi/2.
	return Math::atan2(x - p_v.x, y - p_v.y);
}

Vector2 Vector2::rotated(real_t p_by) const {
	// Sine goes to x and cosine to y because angles start at +y: (1, 0) has angle pi/2, and a
	// further pi/2 takes it to (0, -1).
	real_t a = atan2() + p_by;
	real_t l = length();
	return Vector2(l * Math::sin(a), l * Math::cos(a));
}

Vector2 Vector2::snapped(const Vector2 &p_by) const {
	// Each axis snaps on its own, and a zero step leaves that axis alone: (7, -3) by (5, 2) gives
	// (5, -2), as -1.5 rounds up to -1.
	return Vector2(Math::stepify(x, p_by.x), Math::stepify(y, p_by.y));
}

Vector2 Vector2::clamped(real_t p_len) const {
	real_t l = length();
	Vector2 v = *this;
	// Without the l > 0 test, a zero vector with a negative p_len would be divided by zero.
	if (l > 0 && p_len < l) {
		v /= l;
		v *= p_len;
	}
	return v;
}

Vector2 Vector2::cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_t) const {
	return cubic_interpolate_points(p_pre_a, *this, p_b, p_post_b, p_t);
}

Vector2 Vector2::project(const Vector2 &p_vec) const {
	// Dividing by the squared length lets the axis have any length except zero: (2, 0) projecting
	// (3, 4) gives a factor of 6 / 4 and the result (3, 0).
	return *this * (dot(p_vec) / dot(*this));
}

Vector2 Vector2::plane_project(real_t p_d, const Vector2 &p_vec) const {
	// Moves p_vec along the unit normal until its dot product with the normal equals p_d: normal
	// (0, 1), p_d 2 and point (3, 5) give (3, 2).
	return p_vec - *this * (dot(p_vec) - p_d);
}

Vector2 Vector2::slide(const Vector2 &p_vec) const {
	return p_vec - *this * dot(p_vec);
}

Vector2 Vector2::reflect(const Vector2 &p_vec) const {
	// Removing the normal part once would give slide(); removing it twice mirrors the vector, so
	// normal (0, 1) turns (3, -4) into (3, 4).
	return p_vec - *this * dot(p_vec) * 2.0;
}

Vector2::operator String() const {
	return String::num(x) + "," + String::num(y);
}

Rect2 Rect2::clip(const Rect2 &p_r) const {
	if (!intersects(p_r)) {
		return Rect2();
	}
	Rect2 r;
	r.pos.x = MAX(p_r.pos.x, pos.x);
	r.pos.y = MAX(p_r.pos.y, pos.y);
	Point2 end(MIN(p_r.pos.x + p_r.size.x, pos.x + size.x), MIN(p_r.pos.y + p_r.size.y, pos.y + size.y));
	r.size = end - r.pos;
	return r;
}

// An empty rectangle is not neutral here: merging with Rect2() stretches the result to include the
// point (0, 0).
Rect2 Rect2::merge(const Rect2 &p_r) const {
	Rect2 r;
	r.pos.x = MIN(p_r.pos.x, pos.x);
	r.pos.y = MIN(p_r.pos.y, pos.y);
	Point2 end(MAX(p_r.pos.x + p_r.size.x, pos.x + size.x), MAX(p_r.pos.y + p_r.size.y, pos.y + size.y));
	r.size = end - r.pos;
	return r;
}

bool Rect2::intersects_segment(const Point2 &p_from, const Point2 &p_to, Point2 *r_pos, Point2 *r_normal) const {
	real_t min;
	int axis;
	real_t sign;
	// The clip helper fills min, axis and sign, which are read only after it reports a hit; min is
	// the fraction of the segment at which the hit lies.
	if (!segment_box_clip<Vector2, 2>(p_from, p_to, pos, size, min, axis, sign)) {
		return false;
	}

	if (r_normal) {
		Vector2 normal;
		normal[axis] = sign;
		*r_normal = normal;
	}
	if (r_pos) {
		*r_pos = p_from + (p_to - p_from) * min;
	}
	return true;
}

bool Rect2::intersects_transformed(const Matrix32 &p_xform, const Rect2 &p_rect) const {
	// The rectangle's corners in this rectangle's space.
	const Vector2 xf_points[4] = {
		p_xform.xform(p_rect.pos),
		p_xform.xform(Vector2(p_rect.pos.x + p_rect.size.x, p_rect.pos.y)),
		p_xform.xform(Vector2(p_rect.pos.x, p_rect.pos.y + p_rect.size.y)),
		p_xform.xform(Vector2(p_rect.pos.x + p_rect.size.x, p_rect.pos.y + p_rect.size.y)),
	};

	// This rectangle's own edges first: touching separates here.
	bool low_limit = true;
	bool high_limit = true;
	for (int i = 0; i < 4; i++) {
		// A flag survives only if all four corners lie beyond the same edge; corners at y -1 and 3
		// against a span of 0 to 2 clear both.
		low_limit = low_limit && xf_points[i].y <= pos.y;
		high_limit = high_limit && xf_points[i].y >= pos.y + size.y;
	}
	if (low_limit || high_limit) {
		return false;
	}
	low_limit = true;
	high_limit = true;
	for (int i = 0; i < 4; i++) {
		low_limit = low_limit && xf_points[i].x <= pos.x;
		high_limit = high_limit && xf_points[i].x >= pos.x + size.x;
	}
	if (low_limit || high_limit) {
		return false;
	}

	// Then the transform's two axes, unnormalized: touching does not
	// separate here.
	const Vector2 own_points[4] = {
		pos,
		Vector2(pos.x + size.x, pos.y),
		Vector2(pos.x, pos.y + size.y),
		pos + size,
	};
	// An axis's length stretches both projected ranges alike, so comparing them needs no
	// normalization.
	for (int a = 0; a < 2; a++) {
		const Vector2 &axis = p_xform.cols[a];
		real_t own_min = axis.dot(own_points[0]);
		real_t own_max = own_min;
		real_t xf_min = axis.dot(xf_points[0]);
		real_t xf_max = xf_min;
		for (int i = 1; i < 4; i++) {
			real_t d = axis.dot(own_points[i]);
			own_min = MIN(own_min, d);
			own_max = MAX(own_max, d);
			d = axis.dot(xf_points[i]);
			xf_min = MIN(xf_min, d);
			xf_max = MAX(xf_max, d);
		}
		if (own_min > xf_max || xf_min > own_max) {
			return false;
		}
	}
	return true;
}

Rect2::operator String() const {
	return String::num(pos.x) + "," + String::num(pos.y) + "," + String::num(size.x) + "," + String::num(size.y);
}

Rect2 Matrix32::xform_inv(const Rect2 &p_rect) const {
	const Vector2 ends[4] = {
		xform_inv(p_rect.pos),
		xform_inv(Vector2(p_rect.pos.x, p_rect.pos.y + p_rect.size.y)),
		xform_inv(Vector2(p_rect.pos.x + p_rect.size.x, p_rect.pos.y + p_rect.size.y)),
		xform_inv(Vector2(p_rect.pos.x + p_rect.size.x, p_rect.pos.y)),
	};
	Rect2 new_rect;
	// Starting from a real corner matters: growing from the default rectangle would pull (0, 0)
	// into the bounds. The corners come from the transposed basis, so this undoes xform() only for
	// a rotation with translation.
	new_rect.pos = ends[0];
	new_rect.expand_to(ends[1]);
	new_rect.expand_to(ends[2]);
	new_rect.expand_to(ends[3]);
	return new_rect;
}

void Matrix32::invert() {
	// Transposing the basis inverts it only when it is a pure rotation.
	real_t tmp = cols[0].y;
	cols[0].y = cols[1].x;
	cols[1].x = tmp;
	// Must follow the transposition, since basis_xform() has to apply the inverse rotation to the
	// negated origin.
	cols[2] = basis_xform(-cols[2]);
}

Matrix32 Matrix32::inverse() const {
	Matrix32 inv = *this;
	inv.invert();
	return inv;
}

void Matrix32::affine_invert() {
	real_t det = basis_determinant();
	// clang-format off
	CHECK_COND(det==0);
	// clang-format on
	real_t idet = 1.0 / det;
	// Both columns are copied because each new column needs values from both old ones.
	Vector2 a = cols[0];
	Vector2 b = cols[1];
	cols[0] = Vector2(b.y * idet, -a.y * idet);
	cols[1] = Vector2(-b.x * idet, a.x * idet);
	// Uses the inverted basis: scales 2 and 4 with origin (6, 8) become 0.5 and 0.25 with origin
	// (-3, -2).
	cols[2] = basis_xform(-cols[2]);
}

Matrix32 Matrix32::affine_inverse() const {
	Matrix32 inv = *this;
	inv.affine_invert();
	return inv;
}

real_t Matrix32::get_rotation() const {
	// Reads the y axis alone, which set_rotation() stores as (sin, cos); a mirrored x axis does
	// not show in the angle.
	return Math::atan2(cols[1].x, cols[1].y);
}

Size2 Matrix32::get_scale() const {
	// Lengths carry no sign, so a mirrored axis reports a positive scale.
	return Size2(cols[0].length(), cols[1].length());
}

// The rotation is multiplied on the right, so it acts on points before the existing transform and
// leaves the origin in place.
void Matrix32::rotate(real_t p_phi) {
	*this = *this * Matrix32(p_phi, Vector2());
}

Matrix32 Matrix32::rotated(real_t p_phi) const {
	Matrix32 copy = *this;
	copy.rotate(p_phi);
	return copy;
}

void Matrix32::scale(const Size2 &p_scale) {
	for (int i = 0; i < 3; i++) {
		cols[i].x *= p_scale.x;
		cols[i].y *= p_scale.y;
	}
}

Matrix32 Matrix32::scaled(const Size2 &p_scale) const {
	Matrix32 copy = *this;
	copy.scale(p_scale);
	return copy;
}

void Matrix32::scale_basis(const Size2 &p_scale) {
	for (int i = 0; i < 2; i++) {
		cols[i].x *= p_scale.x;
		cols[i].y *= p_scale.y;
	}
}

Matrix32 Matrix32::basis_scaled(const Size2 &p_scale) const {
	Matrix32 copy = *this;
	copy.scale_basis(p_scale);
	return copy;
}

void Matrix32::translate(real_t p_tx, real_t p_ty) {
	translate(Vector2(p_tx, p_ty));
}

void Matrix32::translate(const Vector2 &p_offset) {
	// With a basis that doubles lengths, an offset of (1, 0) moves the origin by (2, 0).
	cols[2] += basis_xform(p_offset);
}

Matrix32 Matrix32::translated(const Vector2 &p_offset) const {
	Matrix32 copy = *this;
	copy.translate(p_offset);
	return copy;
}

Matrix32 Matrix32::untranslated() const {
	Matrix32 copy = *this;
	copy.cols[2] = Vector2();
	return copy;
}

void Matrix32::orthonormalize() {
	// Gram-Schmidt; a zero axis stays zero.
	Vector2 x = cols[0];
	Vector2 y = cols[1];
	x.normalize();
	// x must already have unit length for this to remove all of y's part along it: (2, 0) and (1,
	// 3) end as (1, 0) and (0, 1).
	y = (y - x * (x.dot(y)));
	y.normalize();
	cols[0] = x;
	cols[1] = y;
}

Matrix32 Matrix32::orthonormalized() const {
	Matrix32 copy = *this;
	copy.orthonormalize();
	return copy;
}

// Blends origin, rotation and scale separately, then rebuilds the transform from them, so skew and
// mirroring do not survive, even at p_c 0 or 1.
Matrix32 Matrix32::interpolate_with(const Matrix32 &p_transform, real_t p_c) const {
	Vector2 p1 = get_origin();
	Vector2 p2 = p_transform.get_origin();
	real_t r1 = get_rotation();
	real_t r2 = p_transform.get_rotation();
	Size2 s1 = get_scale();
	Size2 s2 = p_transform.get_scale();

	// The directions hold (cos, sin), so atan2 below takes y first.
	Vector2 v1(Math::cos(r1), Math::sin(r1));
	Vector2 v2(Math::cos(r2), Math::sin(r2));
	real_t dot = v1.dot(v2);
	// Rounding can push the product just past -1, where acos() would return NaN.
	dot = dot < -1.0 ? -1.0 : (dot > 1.0 ? 1.0 : dot);

	Vector2 v;
	if (dot > 0.9995) {
		// Nearly equal angles: blend the directions linearly.
		v = (v1 + (v2 - v1) * p_c).normalized();
	} else {
		real_t angle = p_c * Math::acos(dot);
		// v3 is the unit direction at right angles to v1 on v2's side, so v follows the shorter
		// arc: from 0 to pi/2 at p_c 0.5, it lands on pi/4.
		Vector2 v3 = (v2 - v1 * dot).normalized();
		v = v1 * Math::cos(angle) + v3 * Math::sin(angle);
	}

	Matrix32 res(Math::atan2(v.y, v.x), p1 + (p2 - p1) * p_c);
	// scale() would also multiply the origin that was just interpolated.
	res.scale_basis(s1 + (s2 - s1) * p_c);
	return res;
}

Matrix32::operator String() const {
	return String(cols[0]) + ", " + String(cols[1]) + ", " + String(cols[2]);
}
