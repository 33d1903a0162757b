/*
 * Transform: the 3D affine transform, a Matrix3 basis (its columns are the
 * local axes in parent space) and an origin.
 *
 * A point p maps to basis * p + origin. Composition (A * B) maps p to
 * A(B(p)): the right operand acts first, in the left one's local space.
 * invert() is the rigid inverse (exact only for an orthonormal basis);
 * affine_invert() the general one.
 */
#ifndef ORVANE_CORE_MATH_TRANSFORM_H
#define ORVANE_CORE_MATH_TRANSFORM_H

#include "core/math/aabb.h"
#include "core/math/matrix3.h"
#include "core/math/plane.h"

struct Transform {
	Matrix3 basis;
	Vector3 origin;

	constexpr Transform() {}
	constexpr Transform(const Matrix3 &p_basis, const Vector3 &p_origin = Vector3())
	    : basis(p_basis), origin(p_origin) {}
	// The three vectors become the basis columns.
	constexpr Transform(const Vector3 &p_x, const Vector3 &p_y, const Vector3 &p_z, const Vector3 &p_origin)
	    : basis(p_x, p_y, p_z), origin(p_origin) {}

	inline Vector3 xform(const Vector3 &p_vector) const {
		return Vector3(
		    basis[0].dot(p_vector) + origin.x,
		    basis[1].dot(p_vector) + origin.y,
		    basis[2].dot(p_vector) + origin.z);
	}
	// The transposed basis: exact only for an orthonormal basis.
	inline Vector3 xform_inv(const Vector3 &p_vector) const {
		Vector3 v = p_vector - origin;
		return Vector3(
		    (basis[0][0] * v.x) + (basis[1][0] * v.y) + (basis[2][0] * v.z),
		    (basis[0][1] * v.x) + (basis[1][1] * v.y) + (basis[2][1] * v.z),
		    (basis[0][2] * v.x) + (basis[1][2] * v.y) + (basis[2][2] * v.z));
	}
	Plane xform(const Plane &p_plane) const;
	Plane xform_inv(const Plane &p_plane) const;
	// Bounding boxes of the transformed box.
	AABB xform(const AABB &p_aabb) const;
	AABB xform_inv(const AABB &p_aabb) const;

	void invert();
	Transform inverse() const;
	// A singular basis is reported and kept; the origin is still recomputed
	// with it.
	void affine_invert();
	Transform affine_inverse() const;

	// The rotation acts in the local space; the origin stays.
	void rotate(const Vector3 &p_axis, real_t p_phi);
	Transform rotated(const Vector3 &p_axis, real_t p_phi) const;
	void rotate_basis(const Vector3 &p_axis, real_t p_phi);

	// Scales the basis columns and the origin.
	void scale(const Vector3 &p_scale);
	Transform scaled(const Vector3 &p_scale) const;
	void scale_basis(const Vector3 &p_scale);

	// The offset is expressed in the transform's own axes.
	void translate(real_t p_tx, real_t p_ty, real_t p_tz);
	void translate(const Vector3 &p_translation);
	Transform translated(const Vector3 &p_translation) const;

	void orthonormalize();
	Transform orthonormalized() const;

	// -z points from eye toward target; y is the part of up perpendicular to
	// it.
	void set_look_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up);
	Transform looking_at(const Vector3 &p_target, const Vector3 &p_up) const;

	// Scale, rotation (slerp) and origin blended separately; shear and
	// mirroring are lost.
	Transform interpolate_with(const Transform &p_transform, real_t p_c) const;

	inline void operator*=(const Transform &p_transform) {
		origin = xform(p_transform.origin);
		basis *= p_transform.basis;
	}
	inline Transform operator*(const Transform &p_transform) const {
		Transform t = *this;
		t *= p_transform;
		return t;
	}

	inline bool operator==(const Transform &p_transform) const { return basis == p_transform.basis && origin == p_transform.origin; }
	inline bool operator!=(const Transform &p_transform) const { return !(*this == p_transform); }

	// The basis text, " - ", then the origin.
	operator String() const;
};

#endif
