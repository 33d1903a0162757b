/*
 * Matrix3 conversions (Euler angles, axis-angle, quaternion), inversion,
 * orthonormalization and the table of the 24 axis-aligned rotations.
 */
#include "core/math/matrix3.h"

#include "core/error_macros.h"
#include "core/ustring.h"

// The 24 proper rotations whose elements are all -1, 0 or 1. The order is
// part of the interface: grid map cell orientations and scripts store these
// indices. Constant-initialized, so usable before main().
static constexpr Matrix3 _ortho_bases[24] = {
	Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1),
	Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1),
	Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1),
	Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1),
	Matrix3(1, 0, 0, 0, 0, -1, 0, 1, 0),
	Matrix3(0, 0, 1, 1, 0, 0, 0, 1, 0),
	Matrix3(-1, 0, 0, 0, 0, 1, 0, 1, 0),
	Matrix3(0, 0, -1, -1, 0, 0, 0, 1, 0),
	Matrix3(1, 0, 0, 0, -1, 0, 0, 0, -1),
	Matrix3(0, 1, 0, 1, 0, 0, 0, 0, -1),
	Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1),
	Matrix3(0, -1, 0, -1, 0, 0, 0, 0, -1),
	Matrix3(1, 0, 0, 0, 0, 1, 0, -1, 0),
	Matrix3(0, 0, -1, 1, 0, 0, 0, -1, 0),
	Matrix3(-1, 0, 0, 0, 0, -1, 0, -1, 0),
	Matrix3(0, 0, 1, -1, 0, 0, 0, -1, 0),
	Matrix3(0, 0, 1, 0, 1, 0, -1, 0, 0),
	Matrix3(0, -1, 0, 0, 0, 1, -1, 0, 0),
	Matrix3(0, 0, -1, 0, -1, 0, -1, 0, 0),
	Matrix3(0, 1, 0, 0, 0, -1, -1, 0, 0),
	Matrix3(0, 0, 1, 0, -1, 0, 1, 0, 0),
	Matrix3(0, 1, 0, 0, 0, 1, 1, 0, 0),
	Matrix3(0, 0, -1, 0, 1, 0, 1, 0, 0),
	Matrix3(0, -1, 0, 0, 0, -1, 1, 0, 0),
};

Matrix3::Matrix3(const Vector3 &p_euler) {
	set_euler(p_euler);
}

Matrix3::Matrix3(const Quat &p_quat) {
	// Any non-zero length is accepted: s folds the length in.
	real_t d = p_quat.length_squared();
	// A quaternion of length L gives products scaled by 2 / (L * L), the same as after
	// normalizing, but without a square root. Quat(0, 0, 2, 2) has d = 8 and s = 0.25, so zz = wz
	// = 1 and the rows are (0, -1, 0), (1, 0, 0), (0, 0, 1). The length must not be zero: s would
	// be infinite and 0 * s is NaN.
	real_t s = 2.0 / d;
	const real_t x = p_quat.x, y = p_quat.y, z = p_quat.z, w = p_quat.w;
	real_t xx = x * x * s, yy = y * y * s, zz = z * z * s;
	real_t xy = x * y * s, xz = x * z * s, yz = y * z * s;
	real_t wx = w * x * s, wy = w * y * s, wz = w * z * s;
	set(1.0 - (yy + zz), xy - wz, xz + wy,
	    xy + wz, 1.0 - (xx + zz), yz - wx,
	    xz - wy, yz + wx, 1.0 - (xx + yy));
}

// Rodrigues' formula written out. An axis that is not of unit length gives no rotation: (0, 0, 2)
// with pi/2 makes rows[2][2] equal to 4.
Matrix3::Matrix3(const Vector3 &p_axis, real_t p_phi) {
	Vector3 axis_sq(p_axis.x * p_axis.x, p_axis.y * p_axis.y, p_axis.z * p_axis.z);
	real_t cosine = Math::cos(p_phi);
	real_t sine = Math::sin(p_phi);

	rows[0][0] = axis_sq.x + cosine * (1.0 - axis_sq.x);
	// The signs of the sine terms set the turning sense. get_axis_and_angle() reads the axis back
	// from differences such as m[0][1] - m[1][0] = 2 * z * sine, so the signs there and here must
	// change together.
	rows[0][1] = p_axis.x * p_axis.y * (1.0 - cosine) + p_axis.z * sine;
	rows[0][2] = p_axis.z * p_axis.x * (1.0 - cosine) - p_axis.y * sine;

	rows[1][0] = p_axis.x * p_axis.y * (1.0 - cosine) - p_axis.z * sine;
	rows[1][1] = axis_sq.y + cosine * (1.0 - axis_sq.y);
	rows[1][2] = p_axis.y * p_axis.z * (1.0 - cosine) + p_axis.x * sine;

	rows[2][0] = p_axis.z * p_axis.x * (1.0 - cosine) + p_axis.y * sine;
	rows[2][1] = p_axis.y * p_axis.z * (1.0 - cosine) - p_axis.x * sine;
	rows[2][2] = axis_sq.z + cosine * (1.0 - axis_sq.z);
}

void Matrix3::invert() {
	// The order of the column arguments carries the cofactor's sign: cofac(1, 2, 2, 0) is already
	// the negated minor, so no separate minus is needed.
	auto cofac = [this](int row1, int col1, int row2, int col2) {
		return rows[row1][col1] * rows[row2][col2] - rows[row1][col2] * rows[row2][col1];
	};
	// The cofactors of row 0 serve twice: they expand the determinant and, divided by it, form
	// column 0 of the inverse.
	real_t co[3] = {
		cofac(1, 1, 2, 2), cofac(1, 2, 2, 0), cofac(1, 0, 2, 1)
	};
	real_t det = rows[0][0] * co[0] + rows[0][1] * co[1] + rows[0][2] * co[2];
	if (det != det) {
		det = 0; // a NaN determinant is as singular as a zero one
	}
	// Only an exact zero counts as singular. A uniform scale of 1e-5 has a determinant near 1e-15
	// and is still inverted.
	CHECK_COND(det == 0);
	// set() takes its arguments by value, so the cofactors are all read from the old rows before
	// the first one is overwritten.
	real_t s = 1.0 / det;

	set(co[0] * s, cofac(0, 2, 2, 1) * s, cofac(0, 1, 1, 2) * s,
	    co[1] * s, cofac(0, 0, 2, 2) * s, cofac(0, 2, 1, 0) * s,
	    co[2] * s, cofac(0, 1, 2, 0) * s, cofac(0, 0, 1, 1) * s);
}

// For a singular basis the result equals the original matrix, because invert() leaves the copy
// alone.
Matrix3 Matrix3::inverse() const {
	Matrix3 inv = *this;
	inv.invert();
	return inv;
}

void Matrix3::transpose() {
	real_t tmp = rows[0][1];
	rows[0][1] = rows[1][0];
	rows[1][0] = tmp;
	tmp = rows[0][2];
	rows[0][2] = rows[2][0];
	rows[2][0] = tmp;
	tmp = rows[1][2];
	rows[1][2] = rows[2][1];
	rows[2][1] = tmp;
}

Matrix3 Matrix3::transposed() const {
	Matrix3 tr = *this;
	tr.transpose();
	return tr;
}

// The order of the columns matters: x keeps its direction, y gives up its part along x, and z its
// parts along both. Columns (2, 0, 0) and (1, 1, 0) become (1, 0, 0) and (0, 1, 0). A mirrored
// basis stays mirrored.
void Matrix3::orthonormalize() {
	Vector3 x = get_axis(0);
	Vector3 y = get_axis(1);
	Vector3 z = get_axis(2);

	x.normalize();
	// The projection is right only because x already has unit length; the same holds for y two
	// steps on.
	y = (y - x * (x.dot(y)));
	y.normalize();
	z = (z - x * (x.dot(z)) - y * (y.dot(z)));
	z.normalize();

	set_axis(0, x);
	set_axis(1, y);
	set_axis(2, z);
}

Matrix3 Matrix3::orthonormalized() const {
	Matrix3 c = *this;
	c.orthonormalize();
	return c;
}

void Matrix3::scale(const Vector3 &p_scale) {
	for (int r = 0; r < 3; r++) {
		rows[r][0] *= p_scale.x;
		rows[r][1] *= p_scale.y;
		rows[r][2] *= p_scale.z;
	}
}

Matrix3 Matrix3::scaled(const Vector3 &p_scale) const {
	Matrix3 m = *this;
	m.scale(p_scale);
	return m;
}

// Signs are lost: the identity scaled by (-2, 1, 1) reports (2, 1, 1).
Vector3 Matrix3::get_scale() const {
	return Vector3(get_axis(0).length(), get_axis(1).length(), get_axis(2).length());
}

// The new turn stands on the right, so a vector meets it before the old basis: p_axis is given in
// the basis's own space.
void Matrix3::rotate(const Vector3 &p_axis, real_t p_phi) {
	*this = *this * Matrix3(p_axis, p_phi);
}

Matrix3 Matrix3::rotated(const Vector3 &p_axis, real_t p_phi) const {
	return *this * Matrix3(p_axis, p_phi);
}

void Matrix3::set_euler(const Vector3 &p_euler) {
	real_t c, s;

	c = Math::cos(p_euler.x);
	s = Math::sin(p_euler.x);
	Matrix3 xmat(1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c);

	c = Math::cos(p_euler.y);
	s = Math::sin(p_euler.y);
	Matrix3 ymat(c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c);

	c = Math::cos(p_euler.z);
	s = Math::sin(p_euler.z);
	Matrix3 zmat(c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0);

	*this = xmat * (ymat * zmat);
}

Vector3 Matrix3::get_euler() const {
	// The three angles of X(x) * Y(y) * Z(z). In the gimbal cases (y at
	// +-pi/2) x alone carries the combined turn about the aligned axes.
	Matrix3 m = orthonormalized();
	// In the product set_euler() builds, m[0][2] is sin(y). asin limits y to -pi/2..pi/2, so other
	// angles return as an equivalent triple: (0, 135, 0) degrees comes back with y = 45 and x and
	// z a half turn each.
	double y = Math::asin(m[0][2]);
	double x = 0;
	double z = 0;
	if (y < Math_PI * 0.5) {
		if (y > -Math_PI * 0.5) {
			// Here m[1][2] = -sin(x) * cos(y) and m[2][2] = cos(x) * cos(y). The common factor
			// cos(y) is positive in this branch, so atan2 finds the right quadrant; z works alike.
			x = Math::atan2(-m[1][2], m[2][2]);
			z = Math::atan2(-m[0][1], m[0][0]);
		} else {
			x = -Math::atan2(m[1][0], m[1][1]);
		}
	} else {
		// Also taken for a NaN element.
		x = Math::atan2(m[1][0], m[1][1]);
	}
	return Vector3(x, y, z);
}

// Reads the elements as they are, without orthonormalizing, so any scale must be removed first.
// The angle lies in 0..pi and the axis carries the direction: Matrix3((0, 0, 1), -pi/2) yields (0,
// 0, -1) and pi/2.
void Matrix3::get_axis_and_angle(Vector3 &r_axis, real_t &r_angle) const {
	const double epsilon = 0.01;
	const double epsilon2 = 0.1;
	const Matrix3 &m = *this;

	// Each difference is twice an axis component times the sine, so very small turns land here
	// too: 0.004 about z differs by 0.008 and is reported as angle 0.
	if ((Math::abs(m[1][0] - m[0][1]) < epsilon) && (Math::abs(m[2][0] - m[0][2]) < epsilon) && (Math::abs(m[2][1] - m[1][2]) < epsilon)) {
		// A symmetric basis: the angle is 0 or pi.
		if ((Math::abs(m[1][0] + m[0][1]) < epsilon2) && (Math::abs(m[2][0] + m[0][2]) < epsilon2) && (Math::abs(m[2][1] + m[1][2]) < epsilon2) && (Math::abs(m[0][0] + m[1][1] + m[2][2] - 3) < epsilon2)) {
			r_axis = Vector3(0, 1, 0);
			r_angle = 0;
			return;
		}
		r_angle = Math_PI;
		real_t xx = (m[0][0] + 1) / 2;
		real_t yy = (m[1][1] + 1) / 2;
		real_t zz = (m[2][2] + 1) / 2;
		real_t xy = (m[1][0] + m[0][1]) / 4;
		real_t xz = (m[2][0] + m[0][2]) / 4;
		real_t yz = (m[2][1] + m[1][2]) / 4;
		real_t x = 0.7071f, y = 0.7071f, z = 0.7071f;
		if ((xx > yy) && (xx > zz)) {
			// m[0][0] is the largest diagonal term.
			if (xx < epsilon) {
				x = 0;
			} else {
				x = Math::sqrt(xx);
				y = xy / x;
				z = xz / x;
			}
		} else if (yy > zz) {
			if (yy < epsilon) {
				y = 0;
			} else {
				y = Math::sqrt(yy);
				x = xy / y;
				z = yz / y;
			}
		} else {
			if (zz < epsilon) {
				z = 0;
			} else {
				z = Math::sqrt(zz);
				x = xz / z;
				y = yz / z;
			}
		}
		r_axis = Vector3(x, y, z);
		return;
	}

	double s = Math::sqrt((m[1][2] - m[2][1]) * (m[1][2] - m[2][1]) + (m[2][0] - m[0][2]) * (m[2][0] - m[0][2]) + (m[0][1] - m[1][0]) * (m[0][1] - m[1][0]));
	if (Math::abs(s) < 0.001) {
		s = 1; // guards the divisions below
	}
	// The trace of a rotation is 1 + 2 * cos(angle).
	r_angle = Math::acos((m[0][0] + m[1][1] + m[2][2] - 1) / 2);
	r_axis = Vector3((m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s);
}

void Matrix3::from_z(const Vector3 &p_z) {
	const real_t x = p_z.x, y = p_z.y, z = p_z.z;
	// For a unit p_z either branch has a of at least about 0.5, so k stays finite. Row 1 is p_z
	// cross row 0. The input (0, 0, 1) gives rows (0, -1, 0), (1, 0, 0), (0, 0, 1), not the
	// identity.
	if (Math::abs(z) > Math_SQRT12) {
		// Row 0 in the y-z plane.
		real_t a = y * y + z * z;
		real_t k = 1.0 / Math::sqrt(a);
		rows[0] = Vector3(0, -z * k, y * k);
		rows[1] = Vector3(a * k, -x * y * k, -x * z * k);
	} else {
		// Row 0 in the x-y plane.
		real_t a = x * x + y * y;
		real_t k = 1.0 / Math::sqrt(a);
		rows[0] = Vector3(-y * k, x * k, 0);
		rows[1] = Vector3(-z * x * k, -y * z * k, a * k);
	}
	rows[2] = p_z;
}

int Matrix3::get_orthogonal_index() const {
	// Round every element to -1, 0 or 1 (0.5 itself rounds to 0).
	Matrix3 orth = *this;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			real_t v = orth[i][j];
			if (v > 0.5) {
				v = 1.0;
			} else if (v < -0.5) {
				v = -1.0;
			} else {
				v = 0;
			}
			orth[i][j] = v;
		}
	}
	// Compares exactly, which works because the elements were rounded. A 45 degree turn about z
	// rounds 0.7071 to 1 in four places and matches no entry.
	for (int i = 0; i < 24; i++) {
		if (_ortho_bases[i] == orth) {
			return i;
		}
	}
	return 0;
}

void Matrix3::set_orthogonal_index(int p_index) {
	CHECK_INDEX(p_index, 24);
	*this = _ortho_bases[p_index];
}

// Exact comparison without tolerance; a matrix holding a NaN is not equal even to itself.
bool Matrix3::operator==(const Matrix3 &p_matrix) const {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (rows[i][j] != p_matrix.rows[i][j]) {
				return false;
			}
		}
	}
	return true;
}

Matrix3::operator Quat() const {
	Matrix3 m = orthonormalized();

	real_t trace = m[0][0] + m[1][1] + m[2][2];
	real_t temp[4];

	// The trace is 4 * w * w - 1, so s is 2 * w and a positive trace keeps the divisor above 1.
	if (trace > 0.0) {
		real_t s = Math::sqrt(trace + 1.0);
		temp[3] = (s * 0.5);
		s = 0.5 / s;
		temp[0] = ((m[2][1] - m[1][2]) * s);
		temp[1] = ((m[0][2] - m[2][0]) * s);
		temp[2] = ((m[1][0] - m[0][1]) * s);
	} else {
		// With w small, the largest diagonal element picks the largest of x, y and z as divisor.
		// For the diagonal (-1, -1, 1), i is 2, s is 2 and the result is (0, 0, 1, 0). Taking j
		// and k cyclically keeps the signs of the differences the same as above.
		int i = m[0][0] < m[1][1] ? (m[1][1] < m[2][2] ? 2 : 1) : (m[0][0] < m[2][2] ? 2 : 0);
		int j = (i + 1) % 3;
		int k = (i + 2) % 3;

		real_t s = Math::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0);
		temp[i] = s * 0.5;
		s = 0.5 / s;
		temp[3] = (m[k][j] - m[j][k]) * s;
		temp[j] = (m[j][i] + m[i][j]) * s;
		temp[k] = (m[k][i] + m[i][k]) * s;
	}
	return Quat(temp[0], temp[1], temp[2], temp[3]);
}

Matrix3::operator String() const {
	String mtx;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (i != 0 || j != 0) {
				mtx += ", ";
			}
			mtx += rtos(rows[i][j]);
		}
	}
	return mtx;
}
