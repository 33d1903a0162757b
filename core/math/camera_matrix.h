/*
 * CameraMatrix: the 4x4 projective matrix of the 3D pipeline.
 *
 * Storage is column-major: columns[c][r] is row r of column c, the 16 values
 * column after column, as a graphics API takes a column-major matrix. A point
 * maps to M (x, y, z, 1) divided by its w. Column 3 holds the translation;
 * m23 = -1 and m33 = 0 mark a perspective matrix. Views look down -z: a
 * perspective projection maps z = -near to depth -1 and z = -far to depth 1.
 *
 * The planes read back from the matrix come in two sign conventions: the six
 * culling planes of get_projection_planes() point out of the frustum, while
 * the helper planes behind get_z_near(), get_viewport_size() and
 * get_endpoints() are each oriented for the query they serve.
 */
#ifndef ORVANE_CORE_MATH_CAMERA_MATRIX_H
#define ORVANE_CORE_MATH_CAMERA_MATRIX_H

#include "core/math/transform.h"
#include "core/vector.h"

struct CameraMatrix {
	enum Planes {
		PLANE_NEAR,
		PLANE_FAR,
		PLANE_LEFT,
		PLANE_TOP,
		PLANE_RIGHT,
		PLANE_BOTTOM
	};

	real_t columns[4][4];

	CameraMatrix();
	CameraMatrix(const Transform &p_transform);

	void set_identity();
	void set_zero();
	// Maps -1..1 to 0..1 on all three axes.
	void set_light_bias();
	void make_scale(const Vector3 &p_scale);
	// A zero depth range, angle or aspect leaves the matrix as it was. With
	// p_flip_fov the angle is horizontal.
	void set_perspective(real_t p_fovy_degrees, real_t p_aspect, real_t p_z_near, real_t p_z_far, bool p_flip_fov = false);
	void set_orthogonal(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_znear, real_t p_zfar);
	// p_size is the height, or the width with p_flip_fov.
	void set_orthogonal(real_t p_size, real_t p_aspect, real_t p_znear, real_t p_zfar, bool p_flip_fov = false);
	void set_frustum(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near, real_t p_far);
	// Maps the box onto the cube -1..1.
	void scale_translate_to_fit(const AABB &p_aabb);

	real_t get_z_near() const;
	real_t get_z_far() const;
	// Half extents of the near rectangle; 0, 0 when the planes do not meet.
	void get_viewport_size(real_t &r_width, real_t &r_height) const;
	real_t get_aspect() const;
	// Horizontal field of view in degrees.
	real_t get_fov() const;

	// The near corners (0..3) then the far corners (4..7), each in the order
	// (+x,+y), (+x,-y), (-x,+y), (-x,-y), mapped by p_transform. Nothing is
	// written when a corner cannot be found.
	bool get_endpoints(const Transform &p_transform, Vector3 *p_8points) const;
	// Near, far, left, top, right, bottom; normals point out of the frustum.
	Vector<Plane> get_projection_planes(const Transform &p_transform) const;

	// Gauss-Jordan with full pivoting. A singular matrix is reported and left
	// unchanged.
	void invert();
	CameraMatrix inverse() const;

	// The projected point, divided by w (unchecked).
	Vector3 xform(const Vector3 &p_vec3) const;
	// The plane's four values taken as a 4-vector and multiplied, not
	// normalized.
	Plane xform4(const Plane &p_vec4) const;

	// this * other: other applies first.
	CameraMatrix operator*(const CameraMatrix &p_matrix) const;

	operator Transform() const;
	// One column per line, each line introduced by "\n".
	operator String() const;
};

#endif
