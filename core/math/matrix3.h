/*
 * Matrix3: the 3x3 basis, three rows of Vector3 (nine real_t, row-major).
 *
 * The columns are the basis axes (column 0 the x axis). A vector is
 * transformed as a column vector, component r = rows[r] . v, and products
 * compose right to left: (A * B) v = A (B v).
 *
 * Rotation senses, which differ on purpose:
 * - Matrix3(axis, phi) is the transpose of the usual right-handed rotation:
 *   applied to column vectors it turns by -phi (Matrix3((0,0,1), pi/2) maps
 *   (1,0,0) to (0,-1,0)). Quat(axis, angle) and get_axis_and_angle() agree
 *   with it.
 * - set_euler(e) builds X(e.x) * Y(e.y) * Z(e.z) from the usual elementary
 *   rotations; get_euler() reads that order back.
 */
#ifndef ORVANE_CORE_MATH_MATRIX3_H
#define ORVANE_CORE_MATH_MATRIX3_H

#include "core/math/quat.h"
#include "core/math/vector3.h"

struct Matrix3 {
	Vector3 rows[3];

	constexpr Matrix3()
	    : rows{ Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) } {}
	constexpr Matrix3(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy, real_t zz)
	    : rows{ Vector3(xx, xy, xz), Vector3(yx, yy, yz), Vector3(zx, zy, zz) } {}
	// The three vectors become columns 0, 1 and 2.
	constexpr Matrix3(const Vector3 &p_x, const Vector3 &p_y, const Vector3 &p_z)
	    : rows{ Vector3(p_x.x, p_y.x, p_z.x), Vector3(p_x.y, p_y.y, p_z.y), Vector3(p_x.z, p_y.z, p_z.z) } {}
	explicit Matrix3(const Vector3 &p_euler);
	Matrix3(const Quat &p_quat);
	// The axis is used as given, not normalized.
	Matrix3(const Vector3 &p_axis, real_t p_phi);

	inline const Vector3 &operator[](int p_row) const { return rows[p_row]; }
	inline Vector3 &operator[](int p_row) { return rows[p_row]; }

	// Column p_axis, that is the basis axis.
	inline Vector3 get_axis(int p_axis) const { return Vector3(rows[0][p_axis], rows[1][p_axis], rows[2][p_axis]); }
	inline void set_axis(int p_axis, const Vector3 &p_value) {
		rows[0][p_axis] = p_value.x;
		rows[1][p_axis] = p_value.y;
		rows[2][p_axis] = p_value.z;
	}

	inline real_t tdotx(const Vector3 &v) const { return rows[0][0] * v[0] + rows[1][0] * v[1] + rows[2][0] * v[2]; }
	inline real_t tdoty(const Vector3 &v) const { return rows[0][1] * v[0] + rows[1][1] * v[1] + rows[2][1] * v[2]; }
	inline real_t tdotz(const Vector3 &v) const { return rows[0][2] * v[0] + rows[1][2] * v[1] + rows[2][2] * v[2]; }

	inline Vector3 xform(const Vector3 &p_vector) const {
		return Vector3(rows[0].dot(p_vector), rows[1].dot(p_vector), rows[2].dot(p_vector));
	}
	// The transpose applied: the inverse only for an orthonormal basis.
	inline Vector3 xform_inv(const Vector3 &p_vector) const {
		return Vector3(
		    (rows[0][0] * p_vector.x) + (rows[1][0] * p_vector.y) + (rows[2][0] * p_vector.z),
		    (rows[0][1] * p_vector.x) + (rows[1][1] * p_vector.y) + (rows[2][1] * p_vector.z),
		    (rows[0][2] * p_vector.x) + (rows[1][2] * p_vector.y) + (rows[2][2] * p_vector.z));
	}

	inline real_t determinant() const {
		return rows[0][0] * (rows[1][1] * rows[2][2] - rows[2][1] * rows[1][2]) +
		       rows[1][0] * (rows[2][1] * rows[0][2] - rows[2][2] * rows[0][1]) +
		       rows[2][0] * (rows[1][2] * rows[0][1] - rows[1][1] * rows[0][2]);
	}

	// A singular (zero or NaN determinant) basis is reported and left as it
	// was.
	void invert();
	Matrix3 inverse() const;
	void transpose();
	Matrix3 transposed() const;
	// Gram-Schmidt on the columns x, y, z; zero columns stay zero.
	void orthonormalize();
	Matrix3 orthonormalized() const;

	// Multiplies column k by p_scale[k].
	void scale(const Vector3 &p_scale);
	Matrix3 scaled(const Vector3 &p_scale) const;
	// Column lengths; never negative.
	Vector3 get_scale() const;

	// this = this * Matrix3(p_axis, p_phi).
	void rotate(const Vector3 &p_axis, real_t p_phi);
	Matrix3 rotated(const Vector3 &p_axis, real_t p_phi) const;

	void set_euler(const Vector3 &p_euler);
	Vector3 get_euler() const;

	void get_axis_and_angle(Vector3 &r_axis, real_t &r_angle) const;
	// An orthonormal basis whose row 2 is p_z (expected unit length).
	void from_z(const Vector3 &p_z);

	// Index into the table of the 24 axis-aligned rotations; 0 when the
	// rounded basis matches none.
	int get_orthogonal_index() const;
	void set_orthogonal_index(int p_index);

	inline void operator*=(const Matrix3 &p_matrix) {
		set(p_matrix.tdotx(rows[0]), p_matrix.tdoty(rows[0]), p_matrix.tdotz(rows[0]),
		    p_matrix.tdotx(rows[1]), p_matrix.tdoty(rows[1]), p_matrix.tdotz(rows[1]),
		    p_matrix.tdotx(rows[2]), p_matrix.tdoty(rows[2]), p_matrix.tdotz(rows[2]));
	}
	inline Matrix3 operator*(const Matrix3 &p_matrix) const {
		return Matrix3(
		    p_matrix.tdotx(rows[0]), p_matrix.tdoty(rows[0]), p_matrix.tdotz(rows[0]),
		    p_matrix.tdotx(rows[1]), p_matrix.tdoty(rows[1]), p_matrix.tdotz(rows[1]),
		    p_matrix.tdotx(rows[2]), p_matrix.tdoty(rows[2]), p_matrix.tdotz(rows[2]));
	}

	inline void set(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy, real_t zz) {
		rows[0] = Vector3(xx, xy, xz);
		rows[1] = Vector3(yx, yy, yz);
		rows[2] = Vector3(zx, zy, zz);
	}

	bool operator==(const Matrix3 &p_matrix) const;
	inline bool operator!=(const Matrix3 &p_matrix) const { return !(*this == p_matrix); }

	operator Quat() const;
	// The nine elements, row-major, in rtos() form joined by ", ".
	operator String() const;
};

#endif
