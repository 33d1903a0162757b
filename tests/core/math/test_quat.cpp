/*
 * Checks quaternions held as x, y, z, w: construction from an axis and angle, length and inverse,
 * products, Euler angles, the interpolations and text. Products and Euler angles are checked by
 * turning the quaternion into a Matrix3 and comparing against composed matrices, so those tests
 * also rely on Matrix3 being right.
 */
#include <gtest/gtest.h>

#include "core/math/matrix3.h"
#include "core/math/quat.h"
#include "tests/core/math/math_test_utils.h"

namespace {

TEST(Quat, AxisAngleConstruction) {
	EXPECT_EQ(Quat(), Quat(0, 0, 0, 1));
	// A zero axis gives the zero quaternion, not the identity, so it is no rotation at all.
	EXPECT_EQ(Quat(Vector3(0, 0, 0), 1), Quat(0, 0, 0, 0));
	// The axis length is divided out.
	EXPECT_TRUE(quat_near(Quat(Vector3(0, 0, 5), Math_PI / 2), Quat(Vector3(0, 0, 1), Math_PI / 2)));
	EXPECT_NEAR(Quat(Vector3(1, 2, 3), 0.9).length(), 1, 1e-6);
}

TEST(Quat, LengthNormalizeInverse) {
	const Quat q(0, 0, 3, 4);
	EXPECT_EQ(q.length(), 5);
	EXPECT_EQ(q.length_squared(), 25);
	EXPECT_TRUE(quat_near(q.normalized(), Quat(0, 0, 0.6, 0.8)));
	Quat n = q;
	n.normalize();
	EXPECT_EQ(n, q.normalized());
	// Only x, y and z change sign, with no division by the squared length, so this undoes a
	// rotation only for unit quaternions such as r below.
	EXPECT_EQ(Quat(1, -2, 3, 4).inverse(), Quat(-1, 2, -3, 4));
	EXPECT_EQ(Quat(1, 2, 3, 4).dot(Quat(2, 0, -1, 1)), 3);

	const Quat r(Vector3(1, 1, 0), 0.6);
	EXPECT_TRUE(quat_near(r * r.inverse(), Quat()));
}

TEST(Quat, ProductComposesLikeBases) {
	const Quat a(Vector3(1, 0, 0), 0.7);
	const Quat b(Vector3(0, 1, 1), -1.3);
	const Matrix3 ma(a), mb(b);
	const Matrix3 mab(a * b);
	const Vector3 v(0.3, 1.2, -2);
	// In a * b the right factor acts first, as with matrices.
	EXPECT_TRUE(vec3_near(mab.xform(v), ma.xform(mb.xform(v))));
	Quat c = a;
	c *= b;
	EXPECT_EQ(c, a * b);
}

TEST(Quat, EulerOrderDiffersFromMatrix3) {
	// euler.x turns about y, euler.y about x: Y(x) * X(y) * Z(z).
	const Vector3 e(0.3, 0.5, -0.7);
	Quat q;
	q.set_euler(e);
	const Matrix3 expected = Matrix3(Vector3(0, e.x, 0)) * Matrix3(Vector3(e.y, 0, 0)) * Matrix3(Vector3(0, 0, e.z));
	const Matrix3 got(q);
	for (int r = 0; r < 3; r++) {
		EXPECT_TRUE(vec3_near(got[r], expected[r]));
	}

	Quat yaw;
	yaw.set_euler(Vector3(0.3, 0, 0));
	EXPECT_TRUE(vec3_near(Matrix3(yaw).xform(Vector3(0, 1, 0)), Vector3(0, 1, 0))) << "turns about y";
	// The same vector given to Matrix3 turns about x, so Euler vectors cannot be passed unchanged
	// between the two types.
	EXPECT_TRUE(vec3_near(Matrix3(Vector3(0.3, 0, 0)).xform(Vector3(1, 0, 0)), Vector3(1, 0, 0))) << "turns about x";
	EXPECT_NEAR(yaw.length(), 1, 1e-6);
}

TEST(Quat, Slerp) {
	const Quat from;
	const Quat q(Vector3(0, 0, 1), Math_PI / 2);
	// Halfway to 90 degrees is 45, stored as the sine and cosine of 22.5. The axis part is
	// negative because the axis-angle constructor negates it.
	const Quat expected(0, 0, -0.38268343, 0.9238795);
	EXPECT_TRUE(quat_near(from.slerp(q, 0.5), expected));
	// q and -q are the same rotation, so the sign must not alter the path.
	EXPECT_TRUE(quat_near(from.slerp(-q, 0.5), expected)) << "the shorter arc";
	EXPECT_TRUE(quat_near(from.slerp(q, 0), from));
	EXPECT_TRUE(quat_near(from.slerp(q, 1), q));
	// Equal ends make the angle zero, where dividing by its sine would give NaN.
	for (real_t t : { 0.0f, 0.25f, 0.5f, 1.0f }) {
		EXPECT_TRUE(quat_near(q.slerp(q, t), q)) << t;
	}
	// Nearly equal rotations blend linearly, without renormalizing.
	const Quat near_q(0.000001, 0, 0, 1);
	EXPECT_EQ(from.slerp(near_q, 0.5), Quat(0.0000005, 0, 0, 1));
}

TEST(Quat, SlerpniKeepsTheLongArc) {
	const Quat from;
	const Quat q(Vector3(0, 0, 1), Math_PI / 2);
	EXPECT_TRUE(quat_near(from.slerpni(q, 0.5), Quat(0, 0, -0.38268343, 0.9238795)));
	// Toward -q it does not flip, so it takes the long way round.
	Quat long_way = from.slerpni(-q, 0.5);
	// The dot product with -q is about -0.707, an angle of 135 degrees; half of it, 67.5, has sine
	// 0.92388 and cosine 0.38268.
	EXPECT_TRUE(quat_near(long_way, Quat(0, 0, 0.9238795, 0.38268343)));

	const Quat almost(0.001, 0, 0, 1);
	EXPECT_EQ(from.slerpni(almost.normalized(), 0.5), from) << "dot above 0.9999 returns the first unchanged";
}

TEST(Quat, CubicSlerpEnds) {
	const Quat a(Vector3(1, 0, 0), 0.2), b(Vector3(1, 0, 0), 0.8);
	const Quat pre(Vector3(1, 0, 0), -0.3), post(Vector3(1, 0, 0), 1.4);
	// At the ends the neighbours pre and post must have no influence; between them only the length
	// is checked, loosely.
	EXPECT_TRUE(quat_near(a.cubic_slerp(b, pre, post, 0), a));
	EXPECT_TRUE(quat_near(a.cubic_slerp(b, pre, post, 1), b));
	EXPECT_NEAR(a.cubic_slerp(b, pre, post, 0.5).length(), 1, 1e-3);
}

TEST(Quat, TextForm) {
	// Commas without spaces, unlike a plane's text.
	EXPECT_EQ(u8(Quat()), "0,0,0,1");
	EXPECT_EQ(u8(Quat(0.5, -1, 0.25, 2)), "0.5,-1,0.25,2");
}

} // namespace
