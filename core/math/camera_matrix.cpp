/*
 * CameraMatrix projections, plane and corner read-back, inversion and the
 * conversions to and from Transform. Below, "mcr" is columns[c][r].
 */
#include "core/math/camera_matrix.h"

#include "core/error_macros.h"
#include "core/ustring.h"

// A plane (a, b, c, d) read from the matrix, normalized.
static inline Plane _read_plane(real_t p_a, real_t p_b, real_t p_c, real_t p_d) {
	Plane p(p_a, p_b, p_c, p_d);
	// Sums of matrix rows have normals of arbitrary length. Normalizing scales d as well, which
	// turns it into the distance that get_z_near() and get_z_far() return as it is.
	p.normalize();
	return p;
}

CameraMatrix::CameraMatrix() {
	set_identity();
}

CameraMatrix::CameraMatrix(const Transform &p_transform) {
	const Matrix3 &b = p_transform.basis;
	for (int c = 0; c < 3; c++) {
		// The indices swap because the basis is read row first and columns is stored column first;
		// operator Transform() reads them back the same way.
		columns[c][0] = b[0][c];
		columns[c][1] = b[1][c];
		columns[c][2] = b[2][c];
		columns[c][3] = 0;
	}
	columns[3][0] = p_transform.origin.x;
	columns[3][1] = p_transform.origin.y;
	columns[3][2] = p_transform.origin.z;
	columns[3][3] = 1;
}

void CameraMatrix::set_identity() {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			columns[i][j] = (i == j) ? 1 : 0;
		}
	}
}

void CameraMatrix::set_zero() {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			columns[i][j] = 0;
		}
	}
}

// Maps -1..1 to 0..1 on each axis: -1 * 0.5 + 0.5 is 0 and 1 * 0.5 + 0.5 is 1.
void CameraMatrix::set_light_bias() {
	set_zero();
	columns[0][0] = 0.5;
	columns[1][1] = 0.5;
	columns[2][2] = 0.5;
	columns[3][0] = 0.5;
	columns[3][1] = 0.5;
	columns[3][2] = 0.5;
	columns[3][3] = 1.0;
}

// Replaces the whole matrix; it does not scale what was there before.
void CameraMatrix::make_scale(const Vector3 &p_scale) {
	set_identity();
	columns[0][0] = p_scale.x;
	columns[1][1] = p_scale.y;
	columns[2][2] = p_scale.z;
}

void CameraMatrix::set_perspective(real_t p_fovy_degrees, real_t p_aspect, real_t p_z_near, real_t p_z_far, bool p_flip_fov) {
	// For example, 90 degrees across at aspect 2 gives tan 45 / 2 = 0.5, hence a vertical angle of
	// about 53.13 degrees.
	if (p_flip_fov) {
		// The given angle is horizontal: turn it into the vertical one.
		p_fovy_degrees = Math::rad2deg(Math::atan(Math::tan(Math::deg2rad(p_fovy_degrees) * 0.5) / p_aspect) * 2.0);
	}

	real_t radians = p_fovy_degrees * 0.008726646259971648; // half the angle
	real_t delta_z = p_z_far - p_z_near;
	real_t sine = Math::sin(radians);
	// All three values are divisors. The test comes before set_identity(), so a refused call
	// leaves the previous matrix as it was.
	if ((delta_z == 0) || (sine == 0) || (p_aspect == 0)) {
		return;
	}
	real_t cotangent = Math::cos(radians) / sine;

	set_identity();
	columns[0][0] = cotangent / p_aspect;
	columns[1][1] = cotangent;
	// Depth lands in -1..1 after the divide by w. With near 1 and far 3 this is -2 and
	// columns[3][2] is -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
	columns[2][2] = -(p_z_far + p_z_near) / delta_z;
	// Makes w equal to -z, the distance in front of the camera. That needs columns[3][3] to be 0
	// instead of the 1 left by set_identity().
	columns[2][3] = -1;
	columns[3][2] = -2 * p_z_near * p_z_far / delta_z;
	columns[3][3] = 0;
}

// Maps the given box to -1..1 on each axis, so the two bounds of each pair must differ. The
// reversed denominators carry the minus sign of the offsets: left 0 and right 4 give scale 0.5 and
// offset -1, taking 0 to -1 and 4 to 1. The z scale is negative because the view looks down -z.
void CameraMatrix::set_orthogonal(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_znear, real_t p_zfar) {
	set_identity();
	columns[0][0] = 2.0 / (p_right - p_left);
	columns[3][0] = ((p_right + p_left) / (p_left - p_right));
	columns[1][1] = 2.0 / (p_top - p_bottom);
	columns[3][1] = ((p_top + p_bottom) / (p_bottom - p_top));
	columns[2][2] = -2.0 / (p_zfar - p_znear);
	columns[3][2] = ((p_zfar + p_znear) / (p_znear - p_zfar));
	columns[3][3] = 1.0;
}

void CameraMatrix::set_orthogonal(real_t p_size, real_t p_aspect, real_t p_znear, real_t p_zfar, bool p_flip_fov) {
	if (!p_flip_fov) {
		p_size *= p_aspect; // the size was the height
	}
	// From here p_size is the width in both cases. Size 10 at aspect 2 gives a box 20 by 10, or 10
	// by 5 with p_flip_fov set.
	set_orthogonal(-p_size / 2, +p_size / 2, -p_size / p_aspect / 2, +p_size / p_aspect / 2, p_znear, p_zfar);
}

// The four side bounds are measured on the near plane. An off-centre window is handled by a and b,
// which multiply z: near 1, left 0 and right 2 give x = 1 and a = 1, so at z = -1 the point x = 0
// maps to -1 and x = 2 to 1.
void CameraMatrix::set_frustum(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near, real_t p_far) {
	// Walks the matrix as 16 consecutive values. All of them are assigned below, so no reset is
	// needed first.
	real_t *te = &columns[0][0];
	real_t x = 2 * p_near / (p_right - p_left);
	real_t y = 2 * p_near / (p_top - p_bottom);
	real_t a = (p_right + p_left) / (p_right - p_left);
	real_t b = (p_top + p_bottom) / (p_top - p_bottom);
	real_t c = (p_near + p_far) / (p_near - p_far);
	real_t d = -2 * p_far * p_near / (p_far - p_near);

	// Column after column: te[4 c + r] is mcr.
	te[0] = x;
	te[1] = 0;
	te[2] = 0;
	te[3] = 0;
	te[4] = 0;
	te[5] = y;
	te[6] = 0;
	te[7] = 0;
	te[8] = a;
	te[9] = b;
	te[10] = c;
	te[11] = -1;
	te[12] = 0;
	te[13] = 0;
	te[14] = d;
	te[15] = 0;
}

// Maps the box to the -1..1 cube: x in 2..6 gives scale 0.5 and offset -2, so 2 becomes -1 and 6
// becomes 1. Each side is a divisor and must not be zero. Unlike set_orthogonal(), z keeps its
// direction.
void CameraMatrix::scale_translate_to_fit(const AABB &p_aabb) {
	Vector3 min = p_aabb.pos;
	Vector3 max = p_aabb.pos + p_aabb.size;

	set_zero();
	for (int c = 0; c < 3; c++) {
		columns[c][c] = 2 / (max[c] - min[c]);
		columns[3][c] = -(max[c] + min[c]) / (max[c] - min[c]);
	}
	columns[3][3] = 1;
}

real_t CameraMatrix::get_z_near() const {
	const real_t(&m)[4][4] = columns;
	// The near plane is the w row plus the z row; the constant is negated because a Plane holds
	// n·p = d. With near 1 and far 3 the normal's z is -3 and d is 3, which normalizes to d = 1.
	Plane near_plane = _read_plane(m[0][3] + m[0][2], m[1][3] + m[1][2], m[2][3] + m[2][2], -(m[3][3] + m[3][2]));
	return near_plane.d;
}

real_t CameraMatrix::get_z_far() const {
	const real_t(&m)[4][4] = columns;
	Plane far_plane = _read_plane(-(m[0][3] - m[0][2]), -(m[1][3] - m[1][2]), -(m[2][3] - m[2][2]), m[3][3] - m[3][2]);
	return far_plane.d;
}

void CameraMatrix::get_viewport_size(real_t &r_width, real_t &r_height) const {
	const real_t(&m)[4][4] = columns;
	Plane near_plane = _read_plane(m[0][3] + m[0][2], m[1][3] + m[1][2], m[2][3] + m[2][2], -(m[3][3] + m[3][2]));
	Plane right_plane = _read_plane(m[0][3] - m[0][0], m[1][3] - m[1][0], m[2][3] - m[2][0], m[3][0] - m[3][3]);
	Plane top_plane = _read_plane(m[0][3] - m[0][1], m[1][3] - m[1][1], m[2][3] - m[2][1], m[3][1] - m[3][3]);

	Vector3 res;
	// The point shared by the three planes is the near rectangle's upper right corner. Planes
	// without a single common point give a size of zero.
	if (!near_plane.intersect_3(right_plane, top_plane, &res)) {
		r_width = 0;
		r_height = 0;
		return;
	}
	// These are the corner's coordinates, measured from the view axis: for a centred projection,
	// half the extent of the near rectangle. get_aspect() takes their ratio, where the halves
	// cancel.
	r_width = res.x;
	r_height = res.y;
}

real_t CameraMatrix::get_aspect() const {
	real_t w, h;
	get_viewport_size(w, h);
	return w / h;
}

// Gives the full horizontal angle of a centred perspective, since the right plane's normal tilts
// from the x axis by half of it. A vertical angle of 53.13 degrees at aspect 2 therefore reads
// back as 90.
real_t CameraMatrix::get_fov() const {
	const real_t(&m)[4][4] = columns;
	Plane right_plane = _read_plane(m[0][3] - m[0][0], m[1][3] - m[1][0], m[2][3] - m[2][0], m[3][0] - m[3][3]);
	return Math::rad2deg(Math::acos(Math::abs(right_plane.normal.x))) * 2.0;
}

bool CameraMatrix::get_endpoints(const Transform &p_transform, Vector3 *p_8points) const {
	const real_t(&m)[4][4] = columns;
	// The right and top planes here face the other way from those of
	// get_viewport_size(); the symmetric corner set below absorbs that.
	Plane near_plane = _read_plane(m[0][3] + m[0][2], m[1][3] + m[1][2], m[2][3] + m[2][2], -(m[3][3] + m[3][2]));
	Plane far_plane = _read_plane(m[0][2] - m[0][3], m[1][2] - m[1][3], m[2][2] - m[2][3], m[3][3] - m[3][2]);
	Plane right_plane = _read_plane(m[0][0] - m[0][3], m[1][0] - m[1][3], m[2][0] - m[2][3], m[3][0] - m[3][3]);
	Plane top_plane = _read_plane(m[0][1] - m[0][3], m[1][1] - m[1][3], m[2][1] - m[2][3], m[3][1] - m[3][3]);

	Vector3 near_endpoint;
	Vector3 far_endpoint;
	bool res = near_plane.intersect_3(right_plane, top_plane, &near_endpoint);
	CHECK_COND_V(!res, false);
	res = far_plane.intersect_3(right_plane, top_plane, &far_endpoint);
	CHECK_COND_V(!res, false);

	// Written only after both intersections succeeded, so a failure leaves the caller's array
	// untouched. It needs room for eight points: the near four, then the far four in the same sign
	// order. Mirroring x and y takes the frustum to be centred on the view axis.
	p_8points[0] = p_transform.xform(Vector3(near_endpoint.x, near_endpoint.y, near_endpoint.z));
	p_8points[1] = p_transform.xform(Vector3(near_endpoint.x, -near_endpoint.y, near_endpoint.z));
	p_8points[2] = p_transform.xform(Vector3(-near_endpoint.x, near_endpoint.y, near_endpoint.z));
	p_8points[3] = p_transform.xform(Vector3(-near_endpoint.x, -near_endpoint.y, near_endpoint.z));
	p_8points[4] = p_transform.xform(Vector3(far_endpoint.x, far_endpoint.y, far_endpoint.z));
	p_8points[5] = p_transform.xform(Vector3(far_endpoint.x, -far_endpoint.y, far_endpoint.z));
	p_8points[6] = p_transform.xform(Vector3(-far_endpoint.x, far_endpoint.y, far_endpoint.z));
	p_8points[7] = p_transform.xform(Vector3(-far_endpoint.x, -far_endpoint.y, far_endpoint.z));
	return true;
}

Vector<Plane> CameraMatrix::get_projection_planes(const Transform &p_transform) const {
	const real_t(&m)[4][4] = columns;
	Vector<Plane> planes;

	// Near, far, left, top, right, bottom; all normals point outward.
	const Plane raw[6] = {
		Plane(-(m[0][3] + m[0][2]), -(m[1][3] + m[1][2]), -(m[2][3] + m[2][2]), m[3][3] + m[3][2]),
		Plane(-(m[0][3] - m[0][2]), -(m[1][3] - m[1][2]), -(m[2][3] - m[2][2]), m[3][3] - m[3][2]),
		Plane(-(m[0][3] + m[0][0]), -(m[1][3] + m[1][0]), -(m[2][3] + m[2][0]), m[3][3] + m[3][0]),
		Plane(-(m[0][3] - m[0][1]), -(m[1][3] - m[1][1]), -(m[2][3] - m[2][1]), m[3][3] - m[3][1]),
		Plane(-(m[0][3] - m[0][0]), -(m[1][3] - m[1][0]), -(m[2][3] - m[2][0]), m[3][3] - m[3][0]),
		Plane(-(m[0][3] + m[0][1]), -(m[1][3] + m[1][1]), -(m[2][3] + m[2][1]), m[3][3] + m[3][1]),
	};
	// Sized once: appended one by one, the six planes took three allocations
	// as the block grew, every frame of every camera and shadowed light.
	if (planes.resize(6) != OK) {
		return planes;
	}
	Plane *w = planes.ptr(); // a fresh block: not shared
	for (int i = 0; i < 6; i++) {
		// Normalized before the transform, so that d is already a true distance when the plane is
		// moved into the target space.
		w[i] = p_transform.xform(raw[i].normalized());
	}
	return planes;
}

// In-place Gauss-Jordan elimination with full pivoting on m[i][j] (i the
// column, j the row). Returns false, with m partly reduced, when the running
// determinant falls below 1e-7.
static bool _gauss_jordan_invert(real_t m[4][4]) {
	// The exchanges made at each step, kept so that they can be undone at the end.
	int pvt_i[4], pvt_j[4];
	real_t det = 1.0;

	for (int k = 0; k < 4; k++) {
		// The first of equal largest elements stays the pivot.
		real_t pvt_val = m[k][k];
		pvt_i[k] = k;
		pvt_j[k] = k;
		for (int i = k; i < 4; i++) {
			for (int j = k; j < 4; j++) {
				if (Math::abs(m[i][j]) > Math::abs(pvt_val)) {
					pvt_i[k] = i;
					pvt_j[k] = j;
					pvt_val = m[i][j];
				}
			}
		}

		// The pivots' product is the determinant so far, so the limit depends on the matrix's
		// scale: a diagonal of 1, 0.001, 0.001, 0.001 runs through 1, 1e-3, 1e-6 and 1e-9 and is
		// refused at the last step.
		det *= pvt_val;
		if (Math::abs(det) < 1e-7) {
			return false;
		}

		int i = pvt_i[k];
		if (i != k) {
			for (int j = 0; j < 4; j++) {
				// One side of each exchange is negated, which keeps the determinant's sign
				// unchanged by the swap.
				real_t hold = -m[k][j];
				m[k][j] = m[i][j];
				m[i][j] = hold;
			}
		}
		int j = pvt_j[k];
		if (j != k) {
			for (int ii = 0; ii < 4; ii++) {
				real_t hold = -m[ii][k];
				m[ii][k] = m[ii][j];
				m[ii][j] = hold;
			}
		}

		for (int ii = 0; ii < 4; ii++) {
			if (ii != k) {
				// The order of these loops matters: the factors are prepared here, the update
				// below reads m[k][jj] still unscaled, and only then is that line divided. Scaling
				// it earlier would divide by the pivot twice.
				m[ii][k] *= (1.0 / -pvt_val);
			}
		}
		for (int ii = 0; ii < 4; ii++) {
			real_t hold = m[ii][k];
			for (int jj = 0; jj < 4; jj++) {
				if (ii != k && jj != k) {
					m[ii][jj] += hold * m[k][jj];
				}
			}
		}
		for (int jj = 0; jj < 4; jj++) {
			if (jj != k) {
				m[k][jj] *= (1.0 / pvt_val);
			}
		}
		// The pivot's own slot takes its reciprocal, so the inverse grows in place without a
		// second matrix.
		m[k][k] = 1.0 / pvt_val;
	}

	// Undo the pivot exchanges, last to first.
	for (int k = 4 - 2; k >= 0; k--) {
		// The two index lists trade roles here: an exchange of rows in the matrix becomes an
		// exchange of columns in its inverse, and the reverse.
		int i = pvt_j[k];
		if (i != k) {
			for (int j = 0; j < 4; j++) {
				real_t hold = m[k][j];
				m[k][j] = -m[i][j];
				m[i][j] = hold;
			}
		}
		int j = pvt_i[k];
		if (j != k) {
			for (int ii = 0; ii < 4; ii++) {
				real_t hold = m[ii][k];
				m[ii][k] = -m[ii][j];
				m[ii][j] = hold;
			}
		}
	}
	return true;
}

void CameraMatrix::invert() {
	// Work on a copy so that a singular matrix is not left half reduced.
	CameraMatrix inv = *this;
	bool invertible = _gauss_jordan_invert(inv.columns);
	CHECK_COND(!invertible);
	*this = inv;
}

// For a singular matrix invert() reports and writes nothing, so the result is an unchanged copy of
// this matrix.
CameraMatrix CameraMatrix::inverse() const {
	CameraMatrix cm = *this;
	cm.invert();
	return cm;
}

// Treats the input as a point with w = 1 and divides by the resulting w, which must not be zero.
// Under a perspective matrix w is -z, so points in the camera's own plane have no image.
Vector3 CameraMatrix::xform(const Vector3 &p_vec3) const {
	Vector3 ret;
	ret.x = columns[0][0] * p_vec3.x + columns[1][0] * p_vec3.y + columns[2][0] * p_vec3.z + columns[3][0];
	ret.y = columns[0][1] * p_vec3.x + columns[1][1] * p_vec3.y + columns[2][1] * p_vec3.z + columns[3][1];
	ret.z = columns[0][2] * p_vec3.x + columns[1][2] * p_vec3.y + columns[2][2] * p_vec3.z + columns[3][2];
	real_t w = columns[0][3] * p_vec3.x + columns[1][3] * p_vec3.y + columns[2][3] * p_vec3.z + columns[3][3];
	return ret / w;
}

// The Plane serves only as a four-component vector with d as w. Nothing is divided or normalized,
// so the caller gets the raw homogeneous result.
Plane CameraMatrix::xform4(const Plane &p_vec4) const {
	Plane ret;
	ret.normal.x = columns[0][0] * p_vec4.normal.x + columns[1][0] * p_vec4.normal.y + columns[2][0] * p_vec4.normal.z + columns[3][0] * p_vec4.d;
	ret.normal.y = columns[0][1] * p_vec4.normal.x + columns[1][1] * p_vec4.normal.y + columns[2][1] * p_vec4.normal.z + columns[3][1] * p_vec4.d;
	ret.normal.z = columns[0][2] * p_vec4.normal.x + columns[1][2] * p_vec4.normal.y + columns[2][2] * p_vec4.normal.z + columns[3][2] * p_vec4.d;
	ret.d = columns[0][3] * p_vec4.normal.x + columns[1][3] * p_vec4.normal.y + columns[2][3] * p_vec4.normal.z + columns[3][3] * p_vec4.d;
	return ret;
}

CameraMatrix CameraMatrix::operator*(const CameraMatrix &p_matrix) const {
	CameraMatrix new_matrix;
	for (int j = 0; j < 4; j++) {
		for (int i = 0; i < 4; i++) {
			real_t ab = 0;
			for (int k = 0; k < 4; k++) {
				// Column j of the product is this matrix applied to column j of p_matrix, so
				// p_matrix acts first on a transformed point.
				ab += columns[k][i] * p_matrix.columns[j][k];
			}
			new_matrix.columns[j][i] = ab;
		}
	}
	return new_matrix;
}

// Drops the bottom row, columns[c][3], so only a matrix whose bottom row is 0, 0, 0, 1 survives
// the round trip; a perspective loses its divide.
CameraMatrix::operator Transform() const {
	Transform tr;
	const real_t(&m)[4][4] = columns;
	for (int c = 0; c < 3; c++) {
		tr.basis.set_axis(c, Vector3(m[c][0], m[c][1], m[c][2]));
	}
	tr.origin = Vector3(m[3][0], m[3][1], m[3][2]);
	return tr;
}

CameraMatrix::operator String() const {
	String str;
	for (int c = 0; c < 4; c++) {
		for (int r = 0; r < 4; r++) {
			// Each text line holds one column, and the string begins with a line break.
			str += r == 0 ? "\n" : ", ";
			str += rtos(columns[c][r]);
		}
	}
	return str;
}
