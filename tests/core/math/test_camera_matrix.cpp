/*
 * Checks 4x4 camera matrices: building projections, reading their parameters back, extracting
 * planes and corners, inverting, and converting to and from transforms and text. Elements are
 * addressed column first, and the camera looks along negative z, so a near distance of 1 lies at z
 * = -1. Many tests share one 90 degree camera whose expected values can be worked out by hand.
 * Calls that must leave a matrix alone are checked with exact equality, computed results mostly
 * with a tolerance.
 */
#include <gtest/gtest.h>

#include "core/math/camera_matrix.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/core_test_support.h"

namespace {

::testing::AssertionResult cm_near(const CameraMatrix &p_a, const CameraMatrix &p_b, double p_eps = MATH_TEST_EPS) {
	// Stops at the first element that differs by more than the tolerance and names it as column,
	// then row, along with both matrices.
	for (int c = 0; c < 4; c++) {
		for (int r = 0; r < 4; r++) {
			if (std::fabs(p_a.columns[c][r] - p_b.columns[c][r]) > p_eps) {
				return ::testing::AssertionFailure() << "element [" << c << "][" << r << "]: " << u8(p_a) << " vs " << u8(p_b);
			}
		}
	}
	return ::testing::AssertionSuccess();
}

// Exact on purpose: it proves that a failed call left every element untouched, which a tolerance
// could hide.
bool cm_equal(const CameraMatrix &p_a, const CameraMatrix &p_b) {
	for (int c = 0; c < 4; c++) {
		for (int r = 0; r < 4; r++) {
			if (p_a.columns[c][r] != p_b.columns[c][r]) {
				return false;
			}
		}
	}
	return true;
}

CameraMatrix perspective_90() {
	CameraMatrix cm;
	// At 90 degrees with aspect 1 the view is as wide and as high to each side as it is deep: 1 at
	// the near plane, 101 at the far one.
	cm.set_perspective(90, 1, 1, 101);
	return cm;
}

TEST(CameraMatrix, PerspectiveAndItsReadBack) {
	const CameraMatrix cm = perspective_90();
	EXPECT_NEAR(cm.columns[0][0], 1, 1e-6);
	EXPECT_NEAR(cm.columns[1][1], 1, 1e-6);
	// With near 1 and far 101 this is -(101 + 1) / (101 - 1) = -1.02, and the element checked next
	// is -2 * 101 * 1 / 100 = -2.02.
	EXPECT_NEAR(cm.columns[2][2], -1.02, 1e-6);
	EXPECT_NEAR(cm.columns[3][2], -2.02, 1e-6);
	// Puts -z into the fourth component, by which xform then divides; this is what makes distant
	// things smaller.
	EXPECT_EQ(cm.columns[2][3], -1);
	EXPECT_EQ(cm.columns[3][3], 0);
	EXPECT_EQ(cm.columns[3][0], 0);

	EXPECT_NEAR(cm.get_z_near(), 1, 1e-5);
	EXPECT_NEAR(cm.get_z_far(), 101, 1e-3);
	real_t w, h;
	// The results are half extents: the near plane spans -1 to 1 and each value is 1.
	cm.get_viewport_size(w, h);
	EXPECT_NEAR(w, 1, 1e-5);
	EXPECT_NEAR(h, 1, 1e-5);
	EXPECT_NEAR(cm.get_aspect(), 1, 1e-5);
	EXPECT_NEAR(cm.get_fov(), 90, 1e-3);

	// Depth: z = -near maps to -1 and z = -far to 1.
	EXPECT_NEAR(cm.xform(Vector3(0, 0, -1)).z, -1, 1e-5);
	// Worked through: (1.02 * 101 - 2.02) / 101 = 101 / 101 = 1.
	EXPECT_NEAR(cm.xform(Vector3(0, 0, -101)).z, 1, 1e-5);
}

TEST(CameraMatrix, PerspectiveWithHorizontalAngle) {
	CameraMatrix cm;
	// The final flag makes 90 degrees the horizontal angle. With aspect 2 the vertical half extent
	// at the near plane is 0.5, hence the vertical scale of 2.
	cm.set_perspective(90, 2, 1, 101, true);
	EXPECT_NEAR(cm.columns[0][0], 1, 1e-5);
	EXPECT_NEAR(cm.columns[1][1], 2, 1e-5);
	// The angle read back is the horizontal one; the vertical angle of this camera is only about
	// 53 degrees.
	EXPECT_NEAR(cm.get_fov(), 90, 1e-3);
	EXPECT_NEAR(cm.get_aspect(), 2, 1e-5);
}

TEST(CameraMatrix, DegeneratePerspectiveLeavesMatrix) {
	CameraMatrix start;
	// A start other than the identity shows that a refused call neither writes values nor resets
	// the matrix.
	start.set_light_bias();
	const struct {
		real_t fovy, aspect, znear, zfar;
	} cases[] = {
		{ 90, 1, 5, 5 },  // zero depth range
		{ 90, 0, 1, 10 }, // zero aspect
		{ 0, 1, 1, 10 },  // zero angle
	};
	for (const auto &c : cases) {
		CameraMatrix cm = start;
		cm.set_perspective(c.fovy, c.aspect, c.znear, c.zfar);
		EXPECT_TRUE(cm_equal(cm, start)) << c.fovy << " " << c.aspect << " " << c.znear << " " << c.zfar;
	}
}

TEST(CameraMatrix, Orthogonal) {
	CameraMatrix expected;
	expected.set_orthogonal(-10, 10, -5, 5, 0.1, 100);
	CameraMatrix cm;
	// Without the flag the size is the full height: 10 high and 10 * 2 = 20 wide. With it, further
	// down, the size is the full width, and the height becomes 10 / 2 = 5.
	cm.set_orthogonal(10, 2, 0.1, 100);
	EXPECT_TRUE(cm_near(cm, expected));

	expected.set_orthogonal(-5, 5, -2.5, 2.5, 0.1, 100);
	cm.set_orthogonal(10, 2, 0.1, 100, true);
	EXPECT_TRUE(cm_near(cm, expected));

	// The six-argument form maps the box corners onto -1..1.
	EXPECT_TRUE(vec3_near(expected.xform(Vector3(-5, -2.5, -0.1)), Vector3(-1, -1, -1)));
	EXPECT_TRUE(vec3_near(expected.xform(Vector3(5, 2.5, -100)), Vector3(1, 1, 1), 1e-4));
	EXPECT_NEAR(expected.get_z_near(), 0.1, 1e-5);
	EXPECT_NEAR(expected.get_z_far(), 100, 1e-3);
	real_t w, h;
	expected.get_viewport_size(w, h);
	EXPECT_NEAR(w, 5, 1e-4);
	EXPECT_NEAR(h, 2.5, 1e-4);
}

TEST(CameraMatrix, FrustumMatchesPerspective) {
	CameraMatrix f;
	f.set_frustum(-1, 1, -1, 1, 1, 101);
	EXPECT_TRUE(cm_near(f, perspective_90()));
	CameraMatrix off;
	// An off-centre frustum. The x scale is 2 * 2 / (2 - 0) = 2 and the x offset (2 + 0) / 2 = 1;
	// for y they are 4 / 4 = 1 and (3 - 1) / 4 = 0.5.
	off.set_frustum(0, 2, -1, 3, 2, 10);
	EXPECT_NEAR(off.columns[0][0], 2, 1e-6);
	EXPECT_NEAR(off.columns[2][0], 1, 1e-6);
	EXPECT_NEAR(off.columns[1][1], 1, 1e-6);
	EXPECT_NEAR(off.columns[2][1], 0.5, 1e-6);
	EXPECT_EQ(off.columns[3][3], 0);
	// The near-plane corners land on the -1..1 square at depth -1.
	EXPECT_TRUE(vec3_near(off.xform(Vector3(2, 3, -2)), Vector3(1, 1, -1)));
	EXPECT_TRUE(vec3_near(off.xform(Vector3(0, -1, -2)), Vector3(-1, -1, -1)));
}

TEST(CameraMatrix, BiasScaleAndFit) {
	CameraMatrix bias;
	bias.set_light_bias();
	// The bias moves the range -1..1 to 0..1 on each axis. The fit below goes the other way, from
	// the given box to -1..1.
	EXPECT_EQ(bias.xform(Vector3(-1, -1, -1)), Vector3(0, 0, 0));
	EXPECT_EQ(bias.xform(Vector3(1, 1, 1)), Vector3(1, 1, 1));

	CameraMatrix fit;
	fit.scale_translate_to_fit(AABB(Vector3(0, 0, 0), Vector3(2, 4, 8)));
	EXPECT_EQ(fit.xform(Vector3(0, 0, 0)), Vector3(-1, -1, -1));
	EXPECT_EQ(fit.xform(Vector3(2, 4, 8)), Vector3(1, 1, 1));

	CameraMatrix scale;
	scale.make_scale(Vector3(2, 3, 4));
	EXPECT_EQ(scale.xform(Vector3(1, 1, 1)), Vector3(2, 3, 4));

	CameraMatrix zero;
	zero.set_zero();
	// Starting from zeros shows that the call writes the diagonal itself. A default matrix is the
	// identity.
	zero.set_identity();
	EXPECT_TRUE(cm_equal(zero, CameraMatrix()));
}

TEST(CameraMatrix, ProjectionPlanesPointOutward) {
	// The order is near, far, left, top, right, bottom, and callers index by it. Because the
	// normals point outward, a point is in view when it is over none of the six.
	const Vector<Plane> planes = perspective_90().get_projection_planes(Transform());
	ASSERT_EQ(planes.size(), 6);
	EXPECT_TRUE(vec3_near(planes[0].normal, Vector3(0, 0, 1)));
	EXPECT_NEAR(planes[0].d, -1, 1e-5);
	EXPECT_TRUE(vec3_near(planes[1].normal, Vector3(0, 0, -1)));
	EXPECT_NEAR(planes[1].d, 101, 1e-3);
	const real_t s = Math_SQRT12;
	EXPECT_TRUE(vec3_near(planes[2].normal, Vector3(-s, 0, s))); // left
	EXPECT_TRUE(vec3_near(planes[3].normal, Vector3(0, s, s)));  // top
	EXPECT_TRUE(vec3_near(planes[4].normal, Vector3(s, 0, s)));  // right
	EXPECT_TRUE(vec3_near(planes[5].normal, Vector3(0, -s, s))); // bottom

	const struct {
		Vector3 p;
		int over_plane; // -1: inside
	} points[] = {
		{ Vector3(0, 0, -50), -1 },
		{ Vector3(0, 0, 0), 0 },
		{ Vector3(0, 0, -200), 1 },
		{ Vector3(-60, 0, -50), 2 },
		{ Vector3(0, 60, -50), 3 },
		{ Vector3(60, 0, -50), 4 },
		{ Vector3(0, -60, -50), 5 },
	};
	// The side points are 60 off the axis at depth 50, where the view reaches only 50, so each is
	// over one plane alone. The origin lies on all four side planes, which does not count as over,
	// and so only the near plane excludes it.
	for (const auto &c : points) {
		for (int i = 0; i < 6; i++) {
			EXPECT_EQ(planes[i].is_point_over(c.p), i == c.over_plane) << u8(c.p) << " plane " << i;
		}
	}

	// The planes follow the camera's transform.
	const Transform cam(Matrix3(), Vector3(0, 0, 10));
	const Vector<Plane> moved = perspective_90().get_projection_planes(cam);
	// The camera stands at z = 10 and looks down, so its near plane is at 10 - 1 = 9.
	EXPECT_NEAR(moved[0].d, 9, 1e-4);
	EXPECT_FALSE(moved[0].is_point_over(Vector3(0, 0, -30)));
	EXPECT_TRUE(moved[0].is_point_over(Vector3(0, 0, 9.5)));
}

TEST(CameraMatrix, Endpoints) {
	Vector3 points[8];
	ASSERT_TRUE(perspective_90().get_endpoints(Transform(), points));
	// The four near corners come first, then the four far ones, each group running through the
	// same signs of x and y.
	const Vector3 expected[8] = {
		Vector3(1, 1, -1), Vector3(1, -1, -1), Vector3(-1, 1, -1), Vector3(-1, -1, -1),
		Vector3(101, 101, -101), Vector3(101, -101, -101), Vector3(-101, 101, -101), Vector3(-101, -101, -101)
	};
	for (int i = 0; i < 8; i++) {
		EXPECT_TRUE(vec3_near(points[i], expected[i], 1e-3)) << i;
	}

	const Transform cam(Matrix3(), Vector3(5, 0, 0));
	ASSERT_TRUE(perspective_90().get_endpoints(cam, points));
	EXPECT_TRUE(vec3_near(points[3], Vector3(4, -1, -1)));

	// Orthogonal: the mirrored read-back still gives the symmetric set.
	CameraMatrix ortho;
	ortho.set_orthogonal(-2, 2, -1, 1, 1, 10);
	ASSERT_TRUE(ortho.get_endpoints(Transform(), points));
	for (int i = 0; i < 8; i++) {
		// Only magnitudes are compared for x and y, since the mirrored planes swap which corner
		// sits at which index. The near group still comes before the far group.
		EXPECT_NEAR(std::fabs(points[i].x), 2, 1e-4) << i;
		EXPECT_NEAR(std::fabs(points[i].y), 1, 1e-4) << i;
		EXPECT_NEAR(points[i].z, i < 4 ? -1 : -10, 1e-4) << i;
	}
}

TEST(CameraMatrix, EndpointsFailWithoutCorner) {
	CameraMatrix zero;
	zero.set_zero();
	Vector3 points[8];
	for (Vector3 &p : points) {
		// Filling the array beforehand shows that a failed call writes none of the corners, not
		// even some of them.
		p = Vector3(7, 7, 7);
	}
	ErrorCapture errors;
	EXPECT_FALSE(zero.get_endpoints(Transform(), points));
	for (const Vector3 &p : points) {
		EXPECT_EQ(p, Vector3(7, 7, 7));
	}
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' !res ' is true. returned: false");
	EXPECT_EQ(errors.get()[0].function, "get_endpoints");
	EXPECT_EQ(errors.get()[0].file, "core/math/camera_matrix.cpp");
}

TEST(CameraMatrix, Inverse) {
	const CameraMatrix cm = perspective_90();
	EXPECT_TRUE(cm_near(cm.inverse() * cm, CameraMatrix()));
	EXPECT_TRUE(cm_near(cm * cm.inverse(), CameraMatrix()));

	// Pivoting moves rows and columns: a permuted, scaled affine matrix.
	CameraMatrix mixed(Transform(Matrix3(0, 3, 0, 0, 0, -2, 5, 0, 0), Vector3(1, -2, 4)));
	// The upper left 3x3 part has only zeros on its diagonal, so elimination that took its pivots
	// straight from there would divide by zero.
	EXPECT_TRUE(cm_near(mixed * mixed.inverse(), CameraMatrix()));

	CameraMatrix o;
	o.set_orthogonal(-3, 5, -1, 2, 0.5, 30);
	EXPECT_TRUE(cm_near(o.inverse() * o, CameraMatrix(), 1e-4));
	CameraMatrix in_place = o;
	in_place.invert();
	EXPECT_TRUE(cm_equal(in_place, o.inverse()));
}

TEST(CameraMatrix, SingularInvertLeavesMatrixAndReports) {
	CameraMatrix zero;
	zero.set_zero();
	// Singular, but only found after the first pivots have been applied.
	CameraMatrix late(Transform(Matrix3(4, 2, 0, 2, 1, 0, 0, 0, 8), Vector3(1, 1, 1)));

	ErrorCapture errors;
	// In the second matrix the row (2, 1, 0) is half of (4, 2, 0), so no inverse exists even
	// though usable pivots such as 8 and 4 are found first.
	for (const CameraMatrix &start : { zero, late }) {
		CameraMatrix m = start;
		m.invert();
		EXPECT_TRUE(cm_equal(m, start));
		// The returning form hands back an unchanged copy when it fails, so only the report tells
		// the caller that this is no inverse.
		EXPECT_TRUE(cm_equal(start.inverse(), start));
	}
	// Two matrices, each tried through both forms, make four reports.
	ASSERT_EQ(errors.count(), 4u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' !invertible ' is true.");
	EXPECT_EQ(errors.get()[0].function, "invert");
	EXPECT_EQ(errors.get()[0].file, "core/math/camera_matrix.cpp");
}

TEST(CameraMatrix, ProductAndXform4) {
	CameraMatrix a;
	a.set_perspective(60, 1.5, 0.5, 50);
	CameraMatrix b(Transform(Matrix3(Vector3(0.2, -0.4, 0.1)), Vector3(1, 2, -3)));
	const Vector3 p(0.5, -0.25, -4);
	// The right-hand matrix of a product is applied first.
	EXPECT_TRUE(vec3_near((a * b).xform(p), a.xform(b.xform(p))));

	// xform4 multiplies the plane's four values as a column vector.
	CameraMatrix s;
	s.make_scale(Vector3(2, 3, 4));
	s.columns[3][0] = 1;
	// The translation is scaled by the fourth value, so x becomes 2 * 1 + 1 * 2 = 4. Unlike xform,
	// there is no division by the fourth component, which stays 2.
	const Plane r = s.xform4(Plane(1, 1, 1, 2));
	EXPECT_EQ(r, Plane(2 + 2, 3, 4, 2));
}

TEST(CameraMatrix, TransformRoundTrip) {
	const Transform t(Matrix3(Vector3(0.3, -1.1, 0.7)).scaled(Vector3(1, 2, 3)), Vector3(4, -5, 6));
	const CameraMatrix cm(t);
	EXPECT_EQ(Transform(cm), t);
	EXPECT_EQ(cm.columns[0][3], 0);
	EXPECT_EQ(cm.columns[3][3], 1);
	EXPECT_EQ(cm.columns[3][0], 4);
	// The index order is swapped between the two types: a matrix takes column then row, a basis
	// row then column.
	EXPECT_EQ(cm.columns[1][0], t.basis[0][1]);
	const Vector3 p(1, 2, 3);
	EXPECT_TRUE(vec3_near(cm.xform(p), t.xform(p)));
}

TEST(CameraMatrix, TextForm) {
	EXPECT_EQ(u8(CameraMatrix()), "\n1, 0, 0, 0\n0, 1, 0, 0\n0, 0, 1, 0\n0, 0, 0, 1");
	CameraMatrix bias;
	bias.set_light_bias();
	// Each printed line is one column, so the offset of 0.5 appears in the last line and not at
	// the line ends. The text begins with a line break.
	EXPECT_EQ(u8(bias), "\n0.5, 0, 0, 0\n0, 0.5, 0, 0\n0, 0, 0.5, 0\n0.5, 0.5, 0.5, 1");
}

} // namespace
