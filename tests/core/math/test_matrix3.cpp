/*
 * Checks Matrix3 as a rotation and scale basis, together with its conversions to and from Euler
 * angles, axis and angle, Quat and the table of 24 orthogonal bases. Indexing with [] gives rows,
 * whereas get_axis, scaling and construction from three vectors work on columns, and several tests
 * pin that difference. Axis-angle and Euler construction turn in opposite directions, so two
 * constants hold the quarter turn about z in both forms for the tests to compare with. Invalid
 * inverses and indices must report an error and leave the matrix as it was.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "core/math/matrix3.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/core_test_support.h"

namespace {

::testing::AssertionResult mat3_near(const Matrix3 &p_a, const Matrix3 &p_b, double p_eps = MATH_TEST_EPS) {
	// Compares by rows and prints both whole matrices at the first row that differs.
	for (int r = 0; r < 3; r++) {
		if (!vec3_near(p_a[r], p_b[r], p_eps)) {
			return ::testing::AssertionFailure() << u8(p_a) << " vs " << u8(p_b);
		}
	}
	return ::testing::AssertionSuccess();
}

const Matrix3 rot_z_half_pi_axis(0, 1, 0, -1, 0, 0, 0, 0, 1);  // Matrix3((0, 0, 1), pi/2)
// The transpose of the constant above, which is the same turn in the opposite direction.
const Matrix3 rot_z_half_pi_euler(0, -1, 0, 1, 0, 0, 0, 0, 1); // set_euler((0, 0, pi/2))

TEST(Matrix3, AxisAngleAndEulerTurnOppositeWays) {
	EXPECT_TRUE(mat3_near(Matrix3(Vector3(0, 0, 1), Math_PI / 2), rot_z_half_pi_axis));
	EXPECT_TRUE(vec3_near(Matrix3(Vector3(0, 0, 1), Math_PI / 2).xform(Vector3(1, 0, 0)), Vector3(0, -1, 0)));
	EXPECT_TRUE(mat3_near(Matrix3(Vector3(0, 0, Math_PI / 2)), rot_z_half_pi_euler));
	// The two quarter turns are also told apart by their index in the orthogonal table, 1 against
	// 3.
	EXPECT_EQ(Matrix3(Vector3(0, 0, Math_PI / 2)).get_orthogonal_index(), 1);
	EXPECT_EQ(Matrix3(Vector3(0, 0, 1), Math_PI / 2).get_orthogonal_index(), 3);

	// The axis is used as given: a longer axis is not a pure rotation.
	EXPECT_FALSE(mat3_near(Matrix3(Vector3(0, 0, 2), 0.5), Matrix3(Vector3(0, 0, 1), 0.5)));
	// Row 0 of set_euler is (c2c3, -c2s3, s2); column 2 is (s2, -s1c2, c1c2).
	const Vector3 e(0.3, -0.4, 1.1);
	const Matrix3 m(e);
	EXPECT_TRUE(vec3_near(m[0], Vector3(cos(e.y) * cos(e.z), -cos(e.y) * sin(e.z), sin(e.y))));
	EXPECT_TRUE(vec3_near(m.get_axis(2), Vector3(sin(e.y), -sin(e.x) * cos(e.y), cos(e.x) * cos(e.y))));
}

TEST(Matrix3, EulerRoundTrip) {
	const Vector3 angles[] = {
		Vector3(0.1, 0.2, 0.3), Vector3(-1.2, 0.7, 2.5), Vector3(3.0, -1.5, -3.0), Vector3(0, 0, 0)
	};
	// The angles come back unchanged only because y stays within pi/2 of zero and x and z within
	// pi; outside that range the same basis is described by other angles.
	for (const Vector3 &e : angles) {
		EXPECT_TRUE(vec3_near(Matrix3(e).get_euler(), e, 1e-5)) << u8(e);
	}
	// Scale is ignored: the angles are read from an orthonormalized copy.
	EXPECT_TRUE(vec3_near(Matrix3(Vector3(0.1, 0.2, 0.3)).scaled(Vector3(2, 3, 4)).get_euler(), Vector3(0.1, 0.2, 0.3)));
}

// With y at plus or minus pi/2 the x and z turns act about the same axis, so only their
// combination can be recovered. It is returned in x with z set to 0: 0.5 + 0.25 = 0.75 when y is
// up, 0.5 - 0.25 = 0.25 when it is down.
TEST(Matrix3, EulerGimbalCasesCarryTheTurnInX) {
	Matrix3 up(Vector3(0.5, Math_PI / 2, 0.25));
	// The element must be exactly 1, or the input would not be the gimbal case this test is about.
	ASSERT_EQ(up[0][2], 1);
	EXPECT_TRUE(vec3_near(up.get_euler(), Vector3(0.75, Math_PI / 2, 0)));

	Matrix3 down(Vector3(0.5, -Math_PI / 2, 0.25));
	ASSERT_EQ(down[0][2], -1);
	EXPECT_TRUE(vec3_near(down.get_euler(), Vector3(0.25, -Math_PI / 2, 0)));
}

TEST(Matrix3, InvertAndInverse) {
	Matrix3 s = Matrix3().scaled(Vector3(2, 4, 8));
	EXPECT_EQ(s.determinant(), 64);
	s.invert();
	EXPECT_EQ(s, Matrix3(0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125));

	const Matrix3 general(1, 2, 0, -1, 3, 2, 0.5, 0, 4);
	EXPECT_TRUE(mat3_near(general * general.inverse(), Matrix3()));
	EXPECT_TRUE(mat3_near(general.inverse() * general, Matrix3()));
	// Along the first row: 1 * (3 * 4 - 0) - 2 * (-1 * 4 - 2 * 0.5) = 12 + 10 = 22.
	EXPECT_NEAR(general.determinant(), 22, 1e-5);
}

TEST(Matrix3, SingularInvertReportsAndKeepsTheBasis) {
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	const Matrix3 zero(0, 0, 0, 0, 0, 0, 0, 0, 0);
	// The second row is twice the first, and with these small integers the determinant comes out
	// as exactly 0.
	const Matrix3 flat(1, 2, 3, 2, 4, 6, 0, 0, 1);

	ErrorCapture errors;
	Matrix3 m = zero;
	m.invert();
	EXPECT_EQ(m, zero);
	m = flat;
	m.invert();
	EXPECT_EQ(m, flat);
	EXPECT_EQ(flat.inverse(), flat);

	Matrix3 with_nan(nan, 0, 0, 0, 1, 0, 0, 0, 1);
	with_nan.invert();
	// NaN is unequal to itself, so this matrix cannot be compared as a whole.
	EXPECT_TRUE(std::isnan(with_nan[0][0]));
	EXPECT_EQ(with_nan[1][1], 1) << "a NaN determinant leaves the basis unchanged";

	// Three reports come from the zero and flat matrices, inverse() included, and one from the NaN
	// matrix. NaN == 0 is false, so a bare comparison with zero would miss that last case.
	ASSERT_EQ(errors.count(), 4u);
	for (const CapturedError &e : errors.get()) {
		EXPECT_EQ(e.error, "Condition ' det == 0 ' is true.");
		EXPECT_EQ(e.function, "invert");
		EXPECT_EQ(e.file, "core/math/matrix3.cpp");
	}
}

TEST(Matrix3, OrthonormalizeAndScale) {
	const Matrix3 diag(2, 0, 0, 0, 3, 0, 0, 0, 4);
	EXPECT_EQ(diag.orthonormalized(), Matrix3());
	// The scale is the length of the columns, so the sign of a mirrored axis is lost.
	EXPECT_EQ(diag.get_scale(), Vector3(2, 3, 4));
	EXPECT_EQ(Matrix3(-2, 0, 0, 0, 1, 0, 0, 0, 1).get_scale(), Vector3(2, 1, 1)) << "never negative";

	// Gram-Schmidt keeps x's direction and removes y's part along it.
	const Matrix3 skew(Vector3(2, 0, 0), Vector3(1, 1, 0), Vector3(1, 1, 1));
	// y = (1, 1, 0) loses its x part and becomes (0, 1, 0); z = (1, 1, 1) loses its x and y parts
	// and becomes (0, 0, 1). The result is the identity.
	EXPECT_TRUE(mat3_near(skew.orthonormalized(), Matrix3()));

	// A zero column stays zero and the process goes on.
	const Matrix3 degenerate = Matrix3(Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 5)).orthonormalized();
	EXPECT_EQ(degenerate.get_axis(0), Vector3(0, 0, 0));
	EXPECT_EQ(degenerate.get_axis(1), Vector3(0, 1, 0));
	EXPECT_EQ(degenerate.get_axis(2), Vector3(0, 0, 1));

	// scale() multiplies columns, not rows.
	const Matrix3 scaled = rot_z_half_pi_axis.scaled(Vector3(2, 1, 1));
	EXPECT_EQ(scaled.get_axis(0), rot_z_half_pi_axis.get_axis(0) * 2);
	EXPECT_EQ(scaled.get_axis(1), rot_z_half_pi_axis.get_axis(1));
}

TEST(Matrix3, ProductsAndTransforms) {
	const Matrix3 a(Vector3(0.3, -0.2, 0.9));
	// b carries scale on purpose, so the product rule is tested on more than pure rotations.
	const Matrix3 b = Matrix3(Vector3(1, 1, 0).normalized(), 0.8).scaled(Vector3(1, 2, 0.5));
	const Vector3 v(1.5, -2, 0.25);
	EXPECT_TRUE(vec3_near((a * b).xform(v), a.xform(b.xform(v))));
	Matrix3 c = a;
	c *= b;
	EXPECT_EQ(c, a * b);

	// xform_inv multiplies by the transpose, which undoes xform only for an orthonormal basis such
	// as a.
	EXPECT_TRUE(vec3_near(a.xform_inv(v), a.transposed().xform(v)));
	EXPECT_TRUE(vec3_near(a.xform_inv(a.xform(v)), v)) << "the transpose inverts an orthonormal basis";
	// tdotx, tdoty and tdotz take the dot product with a column, not with a row.
	EXPECT_EQ(a.tdotx(v), a.get_axis(0).dot(v));
	EXPECT_EQ(a.tdoty(v), a.get_axis(1).dot(v));
	EXPECT_EQ(a.tdotz(v), a.get_axis(2).dot(v));
	EXPECT_EQ(a.transposed().transposed(), a);

	// rotate() multiplies on the right.
	EXPECT_EQ(a.rotated(Vector3(0, 1, 0), 0.4), a * Matrix3(Vector3(0, 1, 0), 0.4));
	Matrix3 r = a;
	r.rotate(Vector3(0, 1, 0), 0.4);
	EXPECT_EQ(r, a.rotated(Vector3(0, 1, 0), 0.4));

	// Construction from axes fills columns.
	const Matrix3 axes(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
	EXPECT_EQ(axes[0], Vector3(1, 4, 7));
	EXPECT_EQ(axes.get_axis(2), Vector3(7, 8, 9));
	Matrix3 set = axes;
	set.set_axis(1, Vector3(0, 0, 0));
	// Clearing column 1 zeroes the middle element of the row: (3, 6, 9) becomes (3, 0, 9).
	EXPECT_EQ(set[2], Vector3(3, 0, 9));
}

// Two inputs need special care. The identity has no axis of its own, and (0, 1, 0) with angle 0 is
// expected. At a half turn the matrix is symmetric, so the differences of opposite elements that
// normally give the axis vanish and it has to come from the diagonal.
TEST(Matrix3, AxisAndAngle) {
	const struct {
		const char *name;
		Matrix3 basis;
		Vector3 axis;
		double angle;
	} cases[] = {
		{ "identity", Matrix3(), Vector3(0, 1, 0), 0 },
		{ "half turn about x", Matrix3(Vector3(1, 0, 0), Math_PI), Vector3(1, 0, 0), 3.1415927f },
		{ "half turn about y", Matrix3(Vector3(0, 1, 0), Math_PI), Vector3(0, 1, 0), 3.1415927f },
		{ "half turn about z", Matrix3(Vector3(0, 0, 1), Math_PI), Vector3(0, 0, 1), 3.1415927f },
		{ "quarter turn about z", Matrix3(Vector3(0, 0, 1), Math_PI / 2), Vector3(0, 0, 1), Math_PI / 2 },
		{ "general", Matrix3(Vector3(1, 2, 3).normalized(), 0.7), Vector3(1, 2, 3).normalized(), 0.7 },
	};
	for (const auto &c : cases) {
		Vector3 axis;
		// -1 is not an expected angle, so a call that fails to write it is noticed.
		real_t angle = -1;
		c.basis.get_axis_and_angle(axis, angle);
		EXPECT_TRUE(vec3_near(axis, c.axis, 1e-4)) << c.name;
		EXPECT_NEAR(angle, c.angle, 1e-5) << c.name;
	}
	Vector3 axis;
	real_t angle;
	Matrix3(Vector3(1, 0, 0), Math_PI).get_axis_and_angle(axis, angle);
	EXPECT_EQ(angle, 3.1415927f) << "the 32-bit pi";
}

// from_z writes rows: z goes to row 2 and rows 0 and 1 complete it, with row 0 cross row 1 equal
// to z. Directions along the coordinate axes are included because a helper axis parallel to z
// would make a cross product vanish.
TEST(Matrix3, FromZBuildsARightHandedBasis) {
	const Vector3 dirs[] = {
		Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(0, 1, 0),
		Vector3(1, 1, 1).normalized(), Vector3(0.1, -0.2, 0.97).normalized(), Vector3(-0.6, 0.8, 0)
	};
	for (const Vector3 &z : dirs) {
		Matrix3 m;
		m.from_z(z);
		EXPECT_EQ(m[2], z);
		EXPECT_NEAR(m[0].length(), 1, 1e-5) << u8(z);
		EXPECT_NEAR(m[1].length(), 1, 1e-5) << u8(z);
		EXPECT_NEAR(m[0].dot(m[1]), 0, 1e-5) << u8(z);
		EXPECT_NEAR(m[0].dot(z), 0, 1e-5) << u8(z);
		EXPECT_TRUE(vec3_near(m[0].cross(m[1]), z)) << u8(z);
	}
}

TEST(Matrix3, OrthogonalBasesTable) {
	// Every entry is a distinct proper rotation with elements in {-1, 0, 1}.
	std::set<std::string> seen;
	for (int i = 0; i < 24; i++) {
		// The filler of 2 shows up in the checks below if the setter leaves an element unwritten.
		Matrix3 m(2, 2, 2, 2, 2, 2, 2, 2, 2);
		m.set_orthogonal_index(i);
		EXPECT_EQ(m.determinant(), 1) << i;
		EXPECT_EQ(m * m.transposed(), Matrix3()) << i;
		EXPECT_EQ(m.get_orthogonal_index(), i);
		seen.insert(u8(m));
	}
	// 24 is the full number of such rotations: there are 48 signed permutation matrices and half
	// of them have determinant 1.
	EXPECT_EQ(seen.size(), 24u);

	// The loop would still pass if entries traded places, so a few are pinned to their index.
	Matrix3 spot;
	spot.set_orthogonal_index(7);
	EXPECT_EQ(spot, Matrix3(0, 0, -1, -1, 0, 0, 0, 1, 0));
	spot.set_orthogonal_index(18);
	EXPECT_EQ(spot, Matrix3(0, 0, -1, 0, -1, 0, -1, 0, 0));
	spot.set_orthogonal_index(23);
	EXPECT_EQ(spot, Matrix3(0, -1, 0, 0, 0, -1, 1, 0, 0));
}

// Elements above 0.5 count as 1, those below -0.5 as -1 and the rest as 0 before the table is
// searched. Index 0 is both the identity and the answer when nothing matches, so a caller cannot
// tell the two apart from the result.
TEST(Matrix3, OrthogonalIndexRounds) {
	EXPECT_EQ(Matrix3(0, -0.6, 0, 0.9, 0, 0, 0, 0, 0.9).get_orthogonal_index(), 1);
	EXPECT_EQ(Matrix3(0.5, 0, 0, 0, 1, 0, 0, 0, 1).get_orthogonal_index(), 0) << "0.5 rounds to 0; nothing matches";
	EXPECT_EQ(Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0).get_orthogonal_index(), 0);
	EXPECT_EQ(Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, -1).get_orthogonal_index(), 0) << "a mirror is not in the table";
	EXPECT_EQ(Matrix3(Vector3(0.1, 0.05, -0.02)).get_orthogonal_index(), 0);
}

TEST(Matrix3, BadOrthogonalIndexReports) {
	const Matrix3 start(Vector3(0.1, 0.2, 0.3));
	Matrix3 m = start;
	ErrorCapture errors;
	m.set_orthogonal_index(24);
	m.set_orthogonal_index(-1);
	// Both out-of-range calls must leave the basis untouched.
	EXPECT_EQ(m, start);
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].error, "Index p_index out of size (24).");
	EXPECT_EQ(errors.get()[0].function, "set_orthogonal_index");
	EXPECT_EQ(errors.get()[0].file, "core/math/matrix3.cpp");
}

TEST(Matrix3, QuatConversions) {
	const Quat q(Vector3(0, 0, 1), Math_PI / 2);
	// The vector part is the axis times -sin(pi/4). The negative sign makes the quaternion agree
	// with the axis-angle matrix.
	EXPECT_TRUE(quat_near(q, Quat(0, 0, -0.70710677, 0.70710677)));
	EXPECT_TRUE(mat3_near(Matrix3(q), rot_z_half_pi_axis));
	EXPECT_TRUE(quat_near(Quat(rot_z_half_pi_axis), q));

	// Each branch of the basis-to-quaternion conversion: positive trace and
	// each largest diagonal element.
	const Matrix3 bases[] = {
		Matrix3(Vector3(0.2, 0.3, -0.1)),
		Matrix3(Vector3(1, 0, 0), 3.0),
		Matrix3(Vector3(0, 1, 0), 3.0),
		Matrix3(Vector3(0, 0, 1), 3.0),
		Matrix3(Vector3(1, -2, 0.5).normalized(), 2.5),
	};
	// A turn of 3.0 has trace 1 + 2 * cos(3), about -0.98, so these bases avoid the positive trace
	// branch, and the diagonal element of the turning axis is the largest. The last basis does the
	// same with a mixed axis dominated by y.
	for (const Matrix3 &m : bases) {
		EXPECT_TRUE(mat3_near(Matrix3(Quat(m)), m)) << u8(m);
		EXPECT_NEAR(Quat(m).length(), 1, 1e-5);
	}
	// Any non-zero length converts to the same rotation.
	EXPECT_TRUE(mat3_near(Matrix3(q * 3.0f), rot_z_half_pi_axis));
	// The basis is orthonormalized before converting.
	EXPECT_TRUE(quat_near(Quat(rot_z_half_pi_axis.scaled(Vector3(2, 3, 4))), q));
}

TEST(Matrix3, TextForm) {
	EXPECT_EQ(u8(Matrix3()), "1, 0, 0, 0, 1, 0, 0, 0, 1");
	// The text lists elements row by row, in the order the nine-number constructor takes them.
	EXPECT_EQ(u8(Matrix3(1.5, -2, 0, 0.25, 1, 0, 0, 0, -1)), "1.5, -2, 0, 0.25, 1, 0, 0, 0, -1");
}

} // namespace
