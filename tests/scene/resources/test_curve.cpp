#include "scene/resources/curve.h"

#include "scene/resources/color_ramp.h"
#include "scene/resources/polygon_path_finder.h"
#include "scene/resources/tile_set.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/child_process.h"
#include "tests/support/recording_rasterizer.h"

#include <cmath>
#include <limits>

#include "core/dictionary.h"
#include "tests/scene/resources/scene_resource_test_util.h"

namespace {

using CurveTest = SceneResourceTest<Curve2D, Curve3D>;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

Ref<Curve2D> line2d(Vector2 p_a, Vector2 p_b, float p_interval) {
	Ref<Curve2D> c = memnew(Curve2D);
	c->add_point(p_a);
	c->add_point(p_b);
	c->set_bake_interval(p_interval);
	return c;
}

template <class T>
DVector<T> dv(std::initializer_list<T> p_items) {
	DVector<T> a;
	for (const T &v : p_items)
		a.push_back(v);
	return a;
}

std::vector<Vector2> to_std(const Vector2Array &p_a) {
	std::vector<Vector2> v;
	for (int i = 0; i < p_a.size(); i++)
		v.push_back(p_a[i]);
	return v;
}

TEST_F(CurveTest, EmptyCurveGivesEmptyResultsAndReportsLookups) {
	Ref<Curve2D> c = memnew(Curve2D);
	EXPECT_EQ(c->get_baked_length(), 0);
	EXPECT_EQ(c->get_baked_points().size(), 0);
	EXPECT_EQ(c->tesselate().size(), 0);
	ErrorCapture errors;
	EXPECT_EQ(c->interpolate(0, 0.5), Vector2());
	EXPECT_EQ(c->interpolatef(1.5), Vector2());
	EXPECT_EQ(c->interpolate_baked(3), Vector2());
	ASSERT_EQ(errors.count(), 3u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' pc==0 ' is true. returned: Vector2()");
	EXPECT_EQ(errors.get()[2].error, "Condition ' pc==0 ' is true. returned: Vector2()");
	EXPECT_EQ(errors.get()[2].detail, "No points in Curve2D");
}

TEST_F(CurveTest, OnePointIsTheWholeCurve) {
	Ref<Curve2D> c = memnew(Curve2D);
	c->add_point(Vector2(4, 5), Vector2(1, 1), Vector2(2, 2));
	EXPECT_EQ(to_std(c->get_baked_points()), std::vector<Vector2>{ Vector2(4, 5) });
	EXPECT_EQ(c->get_baked_length(), 0);
	for (float ofs : { -1.0f, 0.0f, 7.0f })
		EXPECT_EQ(c->interpolate_baked(ofs), Vector2(4, 5));
	EXPECT_EQ(to_std(c->tesselate()), std::vector<Vector2>{ Vector2(4, 5) });
	EXPECT_EQ(c->interpolate(-3, 0.2), Vector2(4, 5));
	EXPECT_EQ(c->interpolate(3, 0.2), Vector2(4, 5));
}

TEST_F(CurveTest, BezierPointsMatchHandComputedValues) {
	// Control points (0,0) (0,10) (10,10) (10,0): at t = 0.5 the weights are
	// 1/8, 3/8, 3/8, 1/8, so (5, 7.5); at t = 0.25, 27/64, 27/64, 9/64, 1/64.
	Ref<Curve2D> c = memnew(Curve2D);
	c->add_point(Vector2(0, 0), Vector2(), Vector2(0, 10));
	c->add_point(Vector2(10, 0), Vector2(0, 10));
	c->add_point(Vector2(20, 0));
	EXPECT_EQ(c->interpolate(0, 0.5), Vector2(5, 7.5));
	EXPECT_EQ(c->interpolate(0, 0.25), Vector2(100.0f / 64, 360.0f / 64));
	EXPECT_EQ(c->interpolate(1, 0.5), Vector2(15, 0));
	// Not clamped: t outside 0..1 extrapolates the cubic.
	EXPECT_EQ(c->interpolate(0, 2), Vector2(-40, -60));

	struct {
		float fofs;
		Vector2 expect;
	} cases[] = {
		{ 0.5f, Vector2(5, 7.5) },
		{ 1.5f, Vector2(15, 0) },
		{ 3.0f, Vector2(20, 0) }, // at or above the count: the last point
		{ 100.0f, Vector2(20, 0) },
		{ INF, Vector2(20, 0) },
		{ -0.5f, Vector2(0, 0) },
		{ NaN, Vector2(0, 0) },
	};
	for (const auto &k : cases)
		EXPECT_EQ(c->interpolatef(k.fofs), k.expect) << k.fofs;
}

TEST_F(CurveTest, AddPointInsertsOrAppendsAndEditsEmitChanged) {
	Ref<Curve2D> c = memnew(Curve2D);
	ChangeCounter counter(c.ptr());
	c->add_point(Vector2(1, 0));
	c->add_point(Vector2(2, 0), Vector2(), Vector2(), 1); // equal to the count: appended
	c->add_point(Vector2(0, 0), Vector2(), Vector2(), 0);
	c->add_point(Vector2(3, 0), Vector2(), Vector2(), 99);
	ASSERT_EQ(c->get_point_count(), 4);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(c->get_point_pos(i), Vector2(i, 0));
	EXPECT_EQ(counter.count, 4);

	float len = c->get_baked_length();
	c->set_point_pos(3, Vector2(3, 0)); // the same value still counts as an edit
	EXPECT_EQ(counter.count, 5);
	c->set_point_pos(3, Vector2(13, 0));
	EXPECT_GT(c->get_baked_length(), len);
	c->set_point_in(1, Vector2(0, 1));
	c->set_point_out(1, Vector2(0, -1));
	EXPECT_EQ(c->get_point_in(1), Vector2(0, 1));
	EXPECT_EQ(c->get_point_out(1), Vector2(0, -1));
	c->remove_point(0);
	EXPECT_EQ(c->get_point_count(), 3);
	EXPECT_EQ(counter.count, 9);

	ErrorCapture errors;
	c->set_point_pos(3, Vector2());
	c->remove_point(-1);
	EXPECT_EQ(c->get_point_in(7), Vector2());
	EXPECT_EQ(errors.get()[0].error, "Index p_index out of size (points.size()).");
	EXPECT_EQ(errors.count(), 3u);
	EXPECT_EQ(counter.count, 9);
}

TEST_F(CurveTest, BakedLineMatchesHandComputedPoints) {
	// Interval above the length: the two ends, and the last interval scaled
	// by the remainder of 3 by 5.
	Ref<Curve2D> c = line2d(Vector2(0, 0), Vector2(3, 0), 5);
	EXPECT_EQ(to_std(c->get_baked_points()), (std::vector<Vector2>{ Vector2(0, 0), Vector2(3, 0) }));
	EXPECT_FLOAT_EQ(c->get_baked_length(), 3);
	EXPECT_NEAR(c->interpolate_baked(1.5).x, 1.5, 1e-5);

	c = line2d(Vector2(0, 0), Vector2(12, 0), 5);
	std::vector<Vector2> b = to_std(c->get_baked_points());
	ASSERT_EQ(b.size(), 4u);
	// Baked points sit where the bisection (10 halvings of a 0.1 step of
	// the parameter) leaves them: within a few thousandths here.
	const float xs[] = { 0, 5, 10, 12 };
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR(b[i].x, xs[i], 5e-3) << i;
		EXPECT_EQ(b[i].y, 0);
	}
	EXPECT_NEAR(c->get_baked_length(), 12, 5e-3);
	EXPECT_NEAR(c->interpolate_baked(11).x, 11, 5e-3); // in the last, 2-long interval
	EXPECT_NEAR(c->interpolate_baked(7.5).x, 7.5, 5e-3);
	// Catmull-Rom through 0, 5, 10, 12 at the middle of 5..10:
	// 0.5 (2*5 + (10 - 0)/2 + (0 - 25 + 40 - 12)/4 + (-0 + 15 - 30 + 12)/8).
	EXPECT_NEAR(c->interpolate_baked(7.5, true).x, 7.6875, 5e-3);
	EXPECT_EQ(c->interpolate_baked(-1), Vector2(0, 0));
	EXPECT_EQ(c->interpolate_baked(12), Vector2(12, 0));
	EXPECT_EQ(c->interpolate_baked(NaN), Vector2(0, 0));
	EXPECT_EQ(c->interpolate_baked(INF), Vector2(0, 0)); // non-finite: the start
}

TEST_F(CurveTest, LastIntervalOfWholeMultipleLengthNeverDividesByZero) {
	// 10 long, interval 5: the remainder of the length by the interval is 0
	// (or a residue) though the last interval is a full one.
	Ref<Curve2D> c = line2d(Vector2(0, 0), Vector2(10, 0), 5);
	ASSERT_EQ(c->get_baked_points().size(), 3);
	for (float ofs : { 6.0f, 9.0f, 9.99f }) {
		Vector2 p = c->interpolate_baked(ofs);
		EXPECT_TRUE(std::isfinite(p.x));
		EXPECT_NEAR(p.x, ofs, 5e-3) << ofs;
	}
}

TEST_F(CurveTest, BakedPointsLieOneIntervalApartAlongACurve) {
	Ref<Curve2D> c = memnew(Curve2D);
	c->add_point(Vector2(0, 0), Vector2(), Vector2(50, -80));
	c->add_point(Vector2(100, 0), Vector2(-20, 60), Vector2(20, -60));
	c->add_point(Vector2(150, 90), Vector2(0, -40));
	c->set_bake_interval(2);
	std::vector<Vector2> b = to_std(c->get_baked_points());
	ASSERT_GT(b.size(), 50u);
	EXPECT_EQ(b.front(), Vector2(0, 0));
	EXPECT_EQ(b.back(), Vector2(150, 90));
	// To the bisection's precision: a 0.1 step of the parameter halved 10
	// times, on handles that move the point up to ~250 units per unit.
	for (size_t i = 1; i + 1 < b.size(); i++)
		ASSERT_NEAR(b[i - 1].distance_to(b[i]), 2, 0.03) << i;
	float last_gap = b[b.size() - 2].distance_to(b.back());
	EXPECT_LE(last_gap, 2.03f);
	EXPECT_NEAR(c->get_baked_length(), (b.size() - 2) * 2 + last_gap, 1e-3);
	// The lookup at a whole number of intervals is that baked point.
	for (int k : { 0, 7, 31 })
		EXPECT_EQ(c->interpolate_baked(k * 2.0f), b[k]) << k;
}

// At a whole number k of intervals the lookup is baked point k, also where
// the interval (the default 0.2) has no exact binary form and the quotient
// k * 0.2 / 0.2 rounds either way; and a sweep never steps back or skips an
// interval. Both curves, positions and tilts, share the lookup.
TEST_F(CurveTest, LookupAtWholeMultiplesOfAnInexactInterval) {
	Ref<Curve2D> c2 = line2d(Vector2(0, 0), Vector2(10, 0), 0.2f);
	Ref<Curve3D> c3 = memnew(Curve3D);
	c3->add_point(Vector3(0, 0, 0));
	c3->add_point(Vector3(10, 0, 0));
	c3->set_point_tilt(1, 10); // the tilt grows with the parameter, as x does
	ASSERT_EQ(c3->get_bake_interval(), 0.2f);
	Vector2Array b2 = c2->get_baked_points();
	Vector3Array b3 = c3->get_baked_points();
	RealArray t3 = c3->get_baked_tilts();
	ASSERT_EQ(b2.size(), 51);
	ASSERT_EQ(b3.size(), 51);
	for (int k = 1; k < 50; k++) {
		const float ofs = k * 0.2f;
		EXPECT_NEAR(c2->interpolate_baked(ofs).x, b2[k].x, 1e-5) << ofs;
		EXPECT_NEAR(c2->interpolate_baked(ofs, true).x, b2[k].x, 1e-5) << ofs;
		EXPECT_NEAR(c3->interpolate_baked(ofs).x, b3[k].x, 1e-5) << ofs;
		EXPECT_NEAR(c3->interpolate_baked_tilt(ofs), t3[k], 1e-5) << ofs;
	}
	// Offsets 0.05 apart on a straight line: each step moves 0 to 0.1 on.
	float last2 = 0, last3 = 0;
	for (int i = 1; i <= 199; i++) {
		const float ofs = i * 0.05f;
		const float x2 = c2->interpolate_baked(ofs).x;
		const float x3 = c3->interpolate_baked(ofs).x;
		EXPECT_GE(x2, last2) << ofs;
		EXPECT_LT(x2 - last2, 0.1f) << ofs;
		EXPECT_GE(x3, last3) << ofs;
		EXPECT_LT(x3 - last3, 0.1f) << ofs;
		last2 = x2;
		last3 = x3;
	}
}

TEST_F(CurveTest, BakeIntervalMustBeFiniteAndPositive) {
	Ref<Curve2D> c = line2d(Vector2(0, 0), Vector2(12, 0), 5);
	ChangeCounter counter(c.ptr());
	ErrorCapture errors;
	for (float bad : { 0.0f, -1.0f, NaN, INF })
		c->set_bake_interval(bad);
	EXPECT_EQ(errors.count(), 4u);
	EXPECT_EQ(c->get_bake_interval(), 5);
	EXPECT_EQ(counter.count, 0);
	EXPECT_EQ(c->get_baked_points().size(), 4);
	c->set_bake_interval(1e-6f);
	EXPECT_EQ(counter.count, 1);
}

TEST_F(CurveTest, NonFinitePointsAreRefused) {
	Ref<Curve2D> c = line2d(Vector2(0, 0), Vector2(12, 0), 5);
	ErrorCapture errors;
	c->add_point(Vector2(NaN, 0));
	c->add_point(Vector2(), Vector2(INF, 0));
	c->set_point_pos(0, Vector2(0, -INF));
	c->set_point_out(0, Vector2(NaN, NaN));
	c->set_point_in(1, Vector2(NaN, 1));
	EXPECT_EQ(errors.count(), 5u);
	EXPECT_EQ(c->get_point_count(), 2);
	EXPECT_EQ(c->get_point_pos(0), Vector2(0, 0));
	EXPECT_EQ(c->get_point_out(0), Vector2());
}

TEST_F(CurveTest, BakeOfAHugeCurveStopsAtThePointCap) {
	// The walk bakes at most about 10^4 points per segment (each bisection
	// advances the parameter by at least 0.1 / 2^11), so many segments.
	Ref<Curve2D> c = memnew(Curve2D);
	for (int i = 0; i <= 200; i++)
		c->add_point(Vector2(i * 1e4f, 0));
	c->set_bake_interval(0.01);
	ErrorCapture errors;
	Vector2Array b = c->get_baked_points();
	EXPECT_EQ(b.size(), Curve2D::MAX_BAKED_POINTS);
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(b[b.size() - 1], Vector2(2e6, 0));
	EXPECT_TRUE(std::isfinite(c->interpolate_baked(1e8).x));
}

TEST_F(CurveTest, BakeWalkAdvancesWhereFloatsRunOutOfPrecision) {
	// Coordinates so large that a tenth of the parameter moves the point by
	// more than the interval, and bisection soon collapses onto one float.
	Ref<Curve2D> c = memnew(Curve2D);
	c->add_point(Vector2(0, 0), Vector2(), Vector2(3e38f, 0));
	c->add_point(Vector2(1e38f, 1e38f), Vector2(-3e38f, 0));
	c->set_bake_interval(512);
	ErrorCapture errors;
	// Near the segment's end the bisection can no longer leave the current
	// parameter: the walk then takes its step whole and finishes, rather
	// than baking the same point again until the cap.
	Vector2Array baked = c->get_baked_points();
	EXPECT_LT(baked.size(), Curve2D::MAX_BAKED_POINTS);
	EXPECT_EQ(errors.count(), 0u);
	ASSERT_GE(baked.size(), 2);
	EXPECT_EQ(baked[baked.size() - 1], Vector2(1e38f, 1e38f));
	EXPECT_NE(baked[baked.size() - 2], baked[baked.size() - 3]) << "no point baked twice at the end";
}

TEST_F(CurveTest, TesselateStoresTurningMidpoints) {
	// A straight segment with zero handles never turns.
	Ref<Curve2D> c = line2d(Vector2(0, 0), Vector2(10, 0), 5);
	EXPECT_EQ(to_std(c->tesselate()), (std::vector<Vector2>{ Vector2(0, 0), Vector2(10, 0) }));

	// Four coinciding control points: every probe has zero directions, dot
	// 0, so each of the 2^(stages+1) - 1 midpoints is stored.
	Ref<Curve2D> dot = line2d(Vector2(0, 0), Vector2(0, 0), 5); // every probe exactly 0
	EXPECT_EQ(dot->tesselate().size(), 2 + 63);
	EXPECT_EQ(dot->tesselate(0).size(), 2 + 1);
	EXPECT_EQ(dot->tesselate(2).size(), 2 + 7);
	EXPECT_EQ(dot->tesselate(-4).size(), 2 + 1);
	EXPECT_EQ(dot->tesselate(1000).size(), 2 + (1 << (Curve2D::MAX_TESSELATE_STAGES + 1)) - 1);

	// A half circle-like arc: output in parameter order, every point on the
	// curve, ends exact, and a finer tolerance never gives fewer points.
	Ref<Curve2D> arc = memnew(Curve2D);
	arc->add_point(Vector2(0, 0), Vector2(), Vector2(0, -55));
	arc->add_point(Vector2(100, 0), Vector2(0, -55));
	std::vector<Vector2> coarse = to_std(arc->tesselate(5, 10));
	std::vector<Vector2> fine = to_std(arc->tesselate(5, 1));
	EXPECT_GT(coarse.size(), 4u);
	EXPECT_GE(fine.size(), coarse.size());
	EXPECT_EQ(fine.front(), Vector2(0, 0));
	EXPECT_EQ(fine.back(), Vector2(100, 0));
	for (size_t i = 1; i < fine.size(); i++)
		EXPECT_GT(fine[i].x, fine[i - 1].x) << i;
}

TEST_F(CurveTest, DataRoundTripAndRefusals) {
	Ref<Curve2D> c = memnew(Curve2D);
	c->add_point(Vector2(1, 2), Vector2(3, 4), Vector2(5, 6));
	c->add_point(Vector2(7, 8), Vector2(9, 10), Vector2(11, 12));
	Dictionary d = c->_get_data();
	Vector2Array pts = d["points"];
	ASSERT_EQ(pts.size(), 6);
	EXPECT_EQ(pts[0], Vector2(3, 4)); // in, out, pos per point
	EXPECT_EQ(pts[1], Vector2(5, 6));
	EXPECT_EQ(pts[2], Vector2(1, 2));

	Ref<Curve2D> copy = memnew(Curve2D);
	ChangeCounter counter(copy.ptr());
	copy->_set_data(d);
	EXPECT_EQ(counter.count, 0);
	ASSERT_EQ(copy->get_point_count(), 2);
	EXPECT_EQ(copy->get_point_out(1), Vector2(11, 12));
	EXPECT_EQ(copy->get_baked_length(), c->get_baked_length());

	ErrorCapture errors;
	copy->_set_data(Dictionary());
	Dictionary four;
	four["points"] = dv<Vector2>({ Vector2(), Vector2(), Vector2(), Vector2() });
	copy->_set_data(four);
	Dictionary nan;
	nan["points"] = dv<Vector2>({ Vector2(), Vector2(NaN, 0), Vector2() });
	copy->_set_data(nan);
	ASSERT_EQ(errors.count(), 3u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' !p_data.has(\"points\") ' is true.");
	EXPECT_EQ(errors.get()[1].error, "Condition ' pc%3!=0 ' is true.");
	EXPECT_EQ(copy->get_point_count(), 2);

	copy->set_bake_interval(7);
	Dictionary empty;
	empty["points"] = Vector2Array();
	copy->_set_data(empty);
	EXPECT_EQ(copy->get_point_count(), 0);
	EXPECT_EQ(copy->get_bake_interval(), 7);
}

TEST_F(CurveTest, SavedAndLoadedThroughBothFormats) {
	Ref<Curve2D> c = memnew(Curve2D);
	c->add_point(Vector2(1, 2), Vector2(3, 4), Vector2(5, 6));
	c->add_point(Vector2(70, 8), Vector2(9, 10), Vector2(11, 12));
	c->set_bake_interval(2.5);
	Ref<Curve3D> c3 = memnew(Curve3D);
	c3->add_point(Vector3(1, 2, 3), Vector3(0, 1, 0));
	c3->add_point(Vector3(4, 5, 6));
	c3->set_point_tilt(1, 0.75);
	for (const char *ext : { "res", "xml" }) {
		Ref<Curve2D> l = save_and_load(c, (String("c2.") + ext).utf8().get_data());
		ASSERT_TRUE(l.is_valid()) << ext;
		EXPECT_EQ(l->get_bake_interval(), 2.5f);
		EXPECT_EQ(l->_get_data()["points"], c->_get_data()["points"]);
		EXPECT_EQ(to_std(l->get_baked_points()), to_std(c->get_baked_points()));

		Ref<Curve3D> l3 = save_and_load(c3, (String("c3.") + ext).utf8().get_data());
		ASSERT_TRUE(l3.is_valid()) << ext;
		EXPECT_EQ(l3->get_point_tilt(1), 0.75f);
		EXPECT_EQ(l3->get_point_in(0), Vector3(0, 1, 0));
		EXPECT_EQ(l3->get_bake_interval(), 0.2f);
	}
}

// -- Curve3D: what differs from the 2D curve --------------------------------

TEST_F(CurveTest, Curve3DBakesTiltsAlongThePositions) {
	Ref<Curve3D> c = memnew(Curve3D);
	c->add_point(Vector3(0, 0, 0));
	c->add_point(Vector3(0.3, 0, 0));
	EXPECT_EQ(c->get_point_tilt(1), 0);
	c->set_point_tilt(1, 1);
	ASSERT_EQ(c->get_bake_interval(), 0.2f);

	// The middle baked point is where 0.3 (3t^2 - 2t^3) = 0.2; the tilt is
	// linear in t, so it is that t.
	double lo = 0, hi = 1;
	for (int i = 0; i < 60; i++) {
		double t = (lo + hi) / 2;
		(0.3 * (3 * t * t - 2 * t * t * t) > 0.2 ? hi : lo) = t;
	}
	RealArray tilts = c->get_baked_tilts();
	Vector3Array pts = c->get_baked_points();
	ASSERT_EQ(tilts.size(), 3);
	ASSERT_EQ(pts.size(), 3);
	EXPECT_EQ(tilts[0], 0);
	EXPECT_NEAR(tilts[1], lo, 2e-3);
	EXPECT_EQ(tilts[2], 1);
	EXPECT_NEAR(pts[1].x, 0.2, 1e-4);
	EXPECT_NEAR(c->get_baked_length(), 0.3, 1e-4);
	EXPECT_NEAR(c->interpolate_baked_tilt(0.25), lo + (1 - lo) * 0.5, 3e-3);
	EXPECT_NEAR(c->interpolate_baked(0.1).x, 0.1, 1e-4);
	EXPECT_EQ(c->interpolate_baked_tilt(-2), 0);
	EXPECT_EQ(c->interpolate_baked_tilt(9), 1);

	Ref<Curve3D> one = memnew(Curve3D);
	one->add_point(Vector3(1, 1, 1));
	one->set_point_tilt(0, 0.5);
	EXPECT_EQ(one->get_baked_tilts().size(), 1);
	EXPECT_EQ(one->interpolate_baked_tilt(3), 0.5);

	Ref<Curve3D> empty = memnew(Curve3D);
	ErrorCapture errors;
	EXPECT_EQ(empty->interpolate_baked_tilt(1), 0);
	EXPECT_EQ(empty->interpolate_baked(1), Vector3());
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].detail, "No tilts in Curve3D");
	EXPECT_EQ(errors.get()[0].error, "Condition ' pc==0 ' is true. returned: 0");
	EXPECT_EQ(errors.get()[1].error, "Condition ' pc==0 ' is true. returned: Vector3()");
}

TEST_F(CurveTest, Curve3DDataNeedsOneFiniteTiltPerPoint) {
	Ref<Curve3D> c = memnew(Curve3D);
	c->add_point(Vector3(1, 0, 0));
	ErrorCapture errors;
	Dictionary no_tilts;
	no_tilts["points"] = Vector3Array();
	c->_set_data(no_tilts);
	Dictionary short_tilts;
	short_tilts["points"] = dv<Vector3>({ Vector3(), Vector3(), Vector3(), Vector3(), Vector3(), Vector3() });
	short_tilts["tilts"] = dv<real_t>({ 1.0f });
	c->_set_data(short_tilts);
	Dictionary nan_tilt;
	nan_tilt["points"] = dv<Vector3>({ Vector3(), Vector3(), Vector3() });
	nan_tilt["tilts"] = dv<real_t>({ NaN });
	c->_set_data(nan_tilt);
	ASSERT_EQ(errors.count(), 3u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' !p_data.has(\"tilts\") ' is true.");
	EXPECT_EQ(c->get_point_count(), 1);
	EXPECT_EQ(c->get_point_pos(0), Vector3(1, 0, 0));

	Dictionary ok;
	ok["points"] = dv<Vector3>({ Vector3(), Vector3(), Vector3(2, 0, 0) });
	ok["tilts"] = dv<real_t>({ 0.25f });
	c->_set_data(ok);
	EXPECT_EQ(c->get_point_count(), 1);
	EXPECT_EQ(c->get_point_tilt(0), 0.25);
	EXPECT_EQ(c->get_baked_tilts()[0], 0.25);
}

} // namespace

namespace {

// The fuzz target's seeds are resource files of these classes: they must load
// as such, or the fuzzer never reaches the queries.
TEST_F(CurveTest, FuzzSeedsLoadAsTheirClasses) {
	register_once<ColorRamp>();
	register_once<PolygonPathFinder>();
	register_once<OccluderPolygon2D>();
	register_once<NavigationPolygon>();
	register_once<TileSet>();
	struct {
		const char *file;
		const char *type;
	} seeds[] = {
		{ "curve2d.xml", "Curve2D" },
		{ "curve3d.xml", "Curve3D" },
		{ "color_ramp.xml", "ColorRamp" },
		{ "path_finder.xml", "PolygonPathFinder" },
		{ "tile_set.xml", "TileSet" },
	};
	// Occluder polygons live in the visual server.
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs = memnew(VisualServerRaster(&rasterizer));
	vs->init();
	for (const auto &s : seeds) {
		std::string path = test_source_dir() + "/fuzz/corpus/scene_resources/" + s.file;
		RES r = ResourceLoader::load(String::utf8(path.c_str()), "", true);
		EXPECT_TRUE(r.is_valid()) << path;
		if (r.is_valid()) {
			EXPECT_EQ(r->get_type(), s.type);
		}
	}
	vs->finish();
	memdelete(vs);
}

} // namespace
