/*
 * Transform inverses, plane and box mapping, look-at and interpolation.
 */
#include "core/math/transform.h"

#include "core/ustring.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

// Shared by xform(Plane) and xform_inv(Plane): map a point of the plane and
// that point plus the normal, then rebuild the plane from the two images.
static Plane _plane_from_mapped(const Vector3 &p_point, const Vector3 &p_point_dir) {
	Vector3 normal = p_point_dir - p_point;
	normal.normalize();
	real_t d = normal.dot(p_point);
	return Plane(normal, d);
}

Plane Transform::xform(const Plane &p_plane) const {
	Vector3 point = p_plane.normal * p_plane.d;
	Vector3 point_dir = point + p_plane.normal;
	return _plane_from_mapped(xform(point), xform(point_dir));
}

Plane Transform::xform_inv(const Plane &p_plane) const {
	Vector3 point = p_plane.normal * p_plane.d;
	Vector3 point_dir = point + p_plane.normal;
	return _plane_from_mapped(xform_inv(point), xform_inv(point_dir));
}

AABB Transform::xform(const AABB &p_aabb) const {
	// One point transform, three scaled columns, seven expansions.
#if defined(__SSE2__)
	// The scalar form below, four lanes at a time (the fourth unused):
	// every lane does the same operations in the same order, so the bits
	// are the same. The box grows one corner at a time as expand_to()
	// grows it, its far side taken again as pos + size each time, so the
	// size is rounded at every step as there. _mm_min_ps(v, b) is
	// v < b ? v : b and _mm_max_ps(v, e) is v > e ? v : e: expand_to()'s
	// own tests, which keep b and e on a NaN and on zeros of either sign.
	const __m128 col0 = _mm_setr_ps(basis.rows[0].x, basis.rows[1].x, basis.rows[2].x, 0);
	const __m128 col1 = _mm_setr_ps(basis.rows[0].y, basis.rows[1].y, basis.rows[2].y, 0);
	const __m128 col2 = _mm_setr_ps(basis.rows[0].z, basis.rows[1].z, basis.rows[2].z, 0);
	const __m128 x = _mm_mul_ps(col0, _mm_set1_ps(p_aabb.size.x));
	const __m128 y = _mm_mul_ps(col1, _mm_set1_ps(p_aabb.size.y));
	const __m128 z = _mm_mul_ps(col2, _mm_set1_ps(p_aabb.size.z));
	__m128 pos = _mm_mul_ps(col0, _mm_set1_ps(p_aabb.pos.x));
	pos = _mm_add_ps(pos, _mm_mul_ps(col1, _mm_set1_ps(p_aabb.pos.y)));
	pos = _mm_add_ps(pos, _mm_mul_ps(col2, _mm_set1_ps(p_aabb.pos.z)));
	pos = _mm_add_ps(pos, _mm_setr_ps(origin.x, origin.y, origin.z, 0));

	const __m128 px = _mm_add_ps(pos, x);
	const __m128 py = _mm_add_ps(pos, y);
	const __m128 pxy = _mm_add_ps(px, y);
	const __m128 corners[7] = { px, py, _mm_add_ps(pos, z), pxy, _mm_add_ps(px, z), _mm_add_ps(py, z), _mm_add_ps(pxy, z) };
	__m128 begin = pos;
	__m128 size = _mm_setzero_ps();
	for (int i = 0; i < 7; i++) {
		const __m128 end = _mm_max_ps(corners[i], _mm_add_ps(begin, size));
		begin = _mm_min_ps(corners[i], begin);
		size = _mm_sub_ps(end, begin);
	}
	alignas(16) float b[4], s[4];
	_mm_store_ps(b, begin);
	_mm_store_ps(s, size);
	return AABB(Vector3(b[0], b[1], b[2]), Vector3(s[0], s[1], s[2]));
#else
	Vector3 x = basis.get_axis(0) * p_aabb.size.x;
	Vector3 y = basis.get_axis(1) * p_aabb.size.y;
	Vector3 z = basis.get_axis(2) * p_aabb.size.z;
	Vector3 pos = xform(p_aabb.pos);

	AABB new_aabb;
	new_aabb.pos = pos;
	new_aabb.expand_to(pos + x);
	new_aabb.expand_to(pos + y);
	new_aabb.expand_to(pos + z);
	new_aabb.expand_to(pos + x + y);
	new_aabb.expand_to(pos + x + z);
	new_aabb.expand_to(pos + y + z);
	new_aabb.expand_to(pos + x + y + z);
	return new_aabb;
#endif
}

AABB Transform::xform_inv(const AABB &p_aabb) const {
	const Vector3 p = p_aabb.pos;
	const Vector3 e = p_aabb.pos + p_aabb.size;
	const Vector3 vertices[8] = {
		Vector3(e.x, e.y, e.z),
		Vector3(e.x, e.y, p.z),
		Vector3(e.x, p.y, e.z),
		Vector3(e.x, p.y, p.z),
		Vector3(p.x, e.y, e.z),
		Vector3(p.x, e.y, p.z),
		Vector3(p.x, p.y, e.z),
		Vector3(p.x, p.y, p.z),
	};

	AABB ret;
	ret.pos = xform_inv(vertices[0]);
	for (int i = 1; i < 8; i++) {
		ret.expand_to(xform_inv(vertices[i]));
	}
	return ret;
}

void Transform::invert() {
	basis.transpose();
	origin = basis.xform(-origin);
}

Transform Transform::inverse() const {
	Transform ret = *this;
	ret.invert();
	return ret;
}

void Transform::affine_invert() {
	basis.invert();
	origin = basis.xform(-origin);
}

Transform Transform::affine_inverse() const {
	Transform ret = *this;
	ret.affine_invert();
	return ret;
}

void Transform::rotate(const Vector3 &p_axis, real_t p_phi) {
	*this = *this * Transform(Matrix3(p_axis, p_phi), Vector3());
}

Transform Transform::rotated(const Vector3 &p_axis, real_t p_phi) const {
	return *this * Transform(Matrix3(p_axis, p_phi), Vector3());
}

void Transform::rotate_basis(const Vector3 &p_axis, real_t p_phi) {
	basis.rotate(p_axis, p_phi);
}

void Transform::scale(const Vector3 &p_scale) {
	basis.scale(p_scale);
	origin *= p_scale;
}

Transform Transform::scaled(const Vector3 &p_scale) const {
	Transform t = *this;
	t.scale(p_scale);
	return t;
}

void Transform::scale_basis(const Vector3 &p_scale) {
	basis.scale(p_scale);
}

void Transform::translate(real_t p_tx, real_t p_ty, real_t p_tz) {
	translate(Vector3(p_tx, p_ty, p_tz));
}

void Transform::translate(const Vector3 &p_translation) {
	origin += basis.xform(p_translation);
}

Transform Transform::translated(const Vector3 &p_translation) const {
	Transform t = *this;
	t.translate(p_translation);
	return t;
}

void Transform::orthonormalize() {
	basis.orthonormalize();
}

Transform Transform::orthonormalized() const {
	Transform t = *this;
	t.orthonormalize();
	return t;
}

void Transform::set_look_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up) {
	Vector3 z = p_eye - p_target;
	z.normalize();
	Vector3 x = p_up.cross(z);
	// y is taken before x is normalized.
	Vector3 y = z.cross(x);
	x.normalize();
	y.normalize();

	basis.set_axis(0, x);
	basis.set_axis(1, y);
	basis.set_axis(2, z);
	origin = p_eye;
}

Transform Transform::looking_at(const Vector3 &p_target, const Vector3 &p_up) const {
	Transform t = *this;
	t.set_look_at(origin, p_target, p_up);
	return t;
}

Transform Transform::interpolate_with(const Transform &p_transform, real_t p_c) const {
	Vector3 src_scale = basis.get_scale();
	Quat src_rot = basis;
	Vector3 src_loc = origin;

	Vector3 dst_scale = p_transform.basis.get_scale();
	Quat dst_rot = p_transform.basis;
	Vector3 dst_loc = p_transform.origin;

	Transform dst;
	dst.basis = Matrix3(src_rot.slerp(dst_rot, p_c));
	dst.basis.scale(src_scale.linear_interpolate(dst_scale, p_c));
	dst.origin = src_loc.linear_interpolate(dst_loc, p_c);
	return dst;
}

Transform::operator String() const {
	return String(basis) + " - " + String(origin);
}
