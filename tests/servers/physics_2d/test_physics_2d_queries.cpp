// The 2D engine's space queries, the body motion test and areas: rays and
// points with their filters, shape casts and contacts, rest information,
// motion tests that push out of overlaps and stop at walls, area gravity in
// COMBINE and REPLACE by priority, and the monitor reports.

#include <gtest/gtest.h>

#include "tests/servers/physics_2d/physics_2d_world.h"
#include "tests/support/object_test_support.h"

#include <string>
#include <vector>

namespace {

using PS = Physics2DServer;
using DSS = Physics2DDirectSpaceState;

class Physics2DQueries : public ObjectTest {
protected:
	Physics2DWorld *w = nullptr;
	DSS *state = nullptr;
	void SetUp() override {
		ObjectTest::SetUp();
		w = new Physics2DWorld(0);
		state = w->ps->space_get_direct_state(w->space);
	}
	void TearDown() override {
		delete w;
		ObjectTest::TearDown();
	}
};

TEST_F(Physics2DQueries, RayFindsTheNearestAndHonoursTheFilters) {
	RID near = w->body(PS::BODY_MODE_STATIC, w->rect(Vector2(10, 10)), Vector2(100, 0));
	RID far = w->body(PS::BODY_MODE_RIGID, w->rect(Vector2(10, 10)), Vector2(200, 0));
	w->ps->body_set_shape_metadata(near, 0, "near");
	DSS::RayResult r;
	ASSERT_TRUE(state->intersect_ray(Vector2(0, 0), Vector2(300, 0), r, Set<RID>(), 0xFFFFFFFF, DSS::TYPE_MASK_COLLISION));
	EXPECT_EQ(r.rid, near);
	EXPECT_NEAR(r.position.x, 90, 1e-3);
	EXPECT_NEAR(r.normal.x, -1, 1e-5);
	EXPECT_EQ(String(r.metadata), "near");
	EXPECT_EQ(r.collider, nullptr); // no instance attached
	Set<RID> exclude;
	exclude.insert(near);
	ASSERT_TRUE(state->intersect_ray(Vector2(0, 0), Vector2(300, 0), r, exclude, 0xFFFFFFFF, DSS::TYPE_MASK_COLLISION));
	EXPECT_EQ(r.rid, far);
	EXPECT_TRUE(state->intersect_ray(Vector2(0, 0), Vector2(300, 0), r, Set<RID>(), 0xFFFFFFFF, DSS::TYPE_MASK_RIGID_BODY));
	EXPECT_EQ(r.rid, far);
	DSS::RayResult untouched;
	untouched.shape = 7;
	EXPECT_FALSE(state->intersect_ray(Vector2(0, 50), Vector2(300, 50), untouched, Set<RID>(), 0xFFFFFFFF, DSS::TYPE_MASK_COLLISION));
	EXPECT_EQ(untouched.shape, 7);
	EXPECT_FALSE(state->intersect_ray(Vector2(0, 0), Vector2(300, 0), r, Set<RID>(), 0, DSS::TYPE_MASK_COLLISION)); // no layer
}

// Long rays are culled piece by piece (a grid cell each, at most 64 pieces):
// the nearest hit must come out whichever piece its shape starts in, in both
// directions, past the piece limit, and when it lies just past a piece's end
// while a farther shape is found in that piece.
TEST_F(Physics2DQueries, LongRaysFindTheNearestAcrossPieces) {
	RID wide = w->body(PS::BODY_MODE_STATIC, w->rect(Vector2(1000, 10)), Vector2(2000, 0)); // x 1000..3000
	RID post = w->body(PS::BODY_MODE_STATIC, w->rect(Vector2(5, 200)), Vector2(1100, 0)); // inside wide's span
	RID tall = w->body(PS::BODY_MODE_STATIC, w->rect(Vector2(5, 400)), Vector2(250, 300)); // crosses y 0 only at x 245..255
	RID far = w->body(PS::BODY_MODE_STATIC, w->rect(Vector2(10, 10)), Vector2(15000, 0));
	struct Case {
		Vector2 from, to;
		RID expected;
		float x;
	} cases[] = {
		{ Vector2(300, 0), Vector2(5000, 0), wide, 1000 },
		{ Vector2(5000, 0), Vector2(300, 0), wide, 3000 },
		{ Vector2(0, 0), Vector2(5000, 0), tall, 245 },
		{ Vector2(3100, 0), Vector2(20000, 0), far, 14990 }, // 132 cells: 64 pieces
		{ Vector2(20000, 0), Vector2(0, 0), far, 15010 },
		{ Vector2(1100, 150), Vector2(1100, -5000), post, 0 }, // vertical, from inside post: its far side
	};
	for (const Case &c : cases) {
		DSS::RayResult r;
		ASSERT_TRUE(state->intersect_ray(c.from, c.to, r, Set<RID>(), 0xFFFFFFFF, DSS::TYPE_MASK_COLLISION)) << c.from.x << " " << c.to.x;
		EXPECT_EQ(r.rid, c.expected) << c.from.x << " " << c.to.x;
		if (c.from.y == 0) {
			EXPECT_NEAR(r.position.x, c.x, 1e-2) << c.from.x << " " << c.to.x;
		}
	}
	// A slanted bar whose bounds reach the ray's first piece but whose hit
	// lies past a small box that only the second piece reaches: the box wins.
	RID bar = w->body(PS::BODY_MODE_STATIC, w->rect(Vector2(400, 3)), Vector2(450, 1150), 0.6f);
	RID box = w->body(PS::BODY_MODE_STATIC, w->rect(Vector2(5, 5)), Vector2(190, 1000));
	DSS::RayResult r;
	ASSERT_TRUE(state->intersect_ray(Vector2(0, 1000), Vector2(5000, 1000), r, Set<RID>(), 0xFFFFFFFF, DSS::TYPE_MASK_COLLISION));
	EXPECT_EQ(r.rid, box);
	EXPECT_NEAR(r.position.x, 185, 1e-2);
	Set<RID> without_box;
	without_box.insert(box);
	ASSERT_TRUE(state->intersect_ray(Vector2(0, 1000), Vector2(5000, 1000), r, without_box, 0xFFFFFFFF, DSS::TYPE_MASK_COLLISION));
	EXPECT_EQ(r.rid, bar);
	EXPECT_GT(r.position.x, 200);
	// The same rays unbroken (shorter than a cell) agree with the pieces.
	ASSERT_TRUE(state->intersect_ray(Vector2(940, 0), Vector2(1060, 0), r, Set<RID>(), 0xFFFFFFFF, DSS::TYPE_MASK_COLLISION));
	EXPECT_EQ(r.rid, wide);
	EXPECT_NEAR(r.position.x, 1000, 1e-2);
}

TEST_F(Physics2DQueries, PointsSkipUnpickableObjectsAndAreasByMask) {
	RID body = w->body(PS::BODY_MODE_STATIC, w->circle(10), Vector2(0, 0));
	RID area = w->ps->area_create();
	w->ps->area_add_shape(area, w->circle(10), Matrix32());
	w->ps->area_set_space(area, w->space);
	DSS::ShapeResult res[4];
	EXPECT_EQ(state->intersect_point(Vector2(1, 1), res, 0, Set<RID>(), 0xFFFFFFFF, 31), 0);
	EXPECT_EQ(state->intersect_point(Vector2(1, 1), res, 4, Set<RID>(), 0xFFFFFFFF, 31), 2);
	EXPECT_EQ(state->intersect_point(Vector2(1, 1), res, 4, Set<RID>(), 0xFFFFFFFF, DSS::TYPE_MASK_AREA), 1);
	EXPECT_EQ(res[0].rid, area);
	w->ps->body_set_pickable(body, false);
	EXPECT_EQ(state->intersect_point(Vector2(1, 1), res, 4, Set<RID>(), 0xFFFFFFFF, DSS::TYPE_MASK_COLLISION), 0);
	EXPECT_EQ(state->intersect_point(Vector2(30, 1), res, 4, Set<RID>(), 0xFFFFFFFF, 31), 0);
}

TEST_F(Physics2DQueries, CastMotionBisectsToTheFirstContact) {
	w->body(PS::BODY_MODE_STATIC, w->rect(Vector2(10, 100)), Vector2(110, 0)); // left face at x = 100
	RID probe = w->circle(10);
	float safe = -1, unsafe = -1;
	// Free path.
	ASSERT_TRUE(state->cast_motion(probe, Matrix32(0, Vector2(0, 300)), Vector2(100, 0), 0, safe, unsafe, Set<RID>(), 0xFFFFFFFF, 15));
	EXPECT_EQ(safe, 1);
	EXPECT_EQ(unsafe, 1);
	// The circle's edge at 10 meets the wall after 90 of 225: 0.4.
	ASSERT_TRUE(state->cast_motion(probe, Matrix32(0, Vector2(0, 0)), Vector2(225, 0), 0, safe, unsafe, Set<RID>(), 0xFFFFFFFF, 15));
	EXPECT_LE(safe, 0.4f);
	EXPECT_GE(unsafe, 0.4f);
	EXPECT_FLOAT_EQ(unsafe - safe, 1.0f / 256);
	// Already touching: stuck.
	safe = unsafe = -1;
	EXPECT_FALSE(state->cast_motion(probe, Matrix32(0, Vector2(95, 0)), Vector2(10, 0), 0, safe, unsafe, Set<RID>(), 0xFFFFFFFF, 15));
	EXPECT_EQ(safe, -1);
}

TEST_F(Physics2DQueries, CollideShapeAndRestInfo) {
	RID spinner = w->body(PS::BODY_MODE_RIGID, w->rect(Vector2(50, 50)), Vector2(0, 0));
	w->ps->body_set_state(spinner, PS::BODY_STATE_ANGULAR_VELOCITY, 2.0f);
	RID probe = w->rect(Vector2(10, 10));
	Vector2 pts[4];
	int count = -1;
	EXPECT_FALSE(state->collide_shape(probe, Matrix32(0, Vector2(55, 0)), Vector2(), 0, pts, 0, count, Set<RID>(), 0xFFFFFFFF, 15));
	EXPECT_EQ(count, -1); // max 0: untouched
	EXPECT_TRUE(state->collide_shape(probe, Matrix32(0, Vector2(55, 0)), Vector2(), 0, pts, 2, count, Set<RID>(), 0xFFFFFFFF, 15));
	EXPECT_GE(count, 1);
	EXPECT_LE(count, 2);
	DSS::ShapeRestInfo info;
	ASSERT_TRUE(state->rest_info(probe, Matrix32(0, Vector2(55, 0)), Vector2(), 0, &info, Set<RID>(), 0xFFFFFFFF, 15));
	EXPECT_EQ(info.rid, spinner);
	// The velocity of the spinning body's material at the point: w * (-r.y, r.x).
	Vector2 r = info.point;
	EXPECT_NEAR(info.linear_velocity.x, -2 * r.y, 1e-4);
	EXPECT_NEAR(info.linear_velocity.y, 2 * r.x, 1e-4);
	EXPECT_FALSE(state->rest_info(probe, Matrix32(0, Vector2(500, 0)), Vector2(), 0, &info, Set<RID>(), 0xFFFFFFFF, 15));
}

TEST_F(Physics2DQueries, MotionTestRecoversAndStopsAtWalls) {
	w->body(PS::BODY_MODE_STATIC, w->rect(Vector2(10, 100)), Vector2(110, 0)); // face at 100
	RID mover = w->body(PS::BODY_MODE_KINEMATIC, w->rect(Vector2(10, 10)), Vector2(0, 0));
	PS::MotionResult mr;
	// Free.
	EXPECT_FALSE(w->ps->body_test_motion(mover, Vector2(0, 50), 0.08f, &mr));
	EXPECT_EQ(mr.motion, Vector2(0, 50));
	EXPECT_EQ(mr.motion_remainder, Vector2());
	// Towards the wall: the box's face at 10 meets it after 90.
	EXPECT_TRUE(w->ps->body_test_motion(mover, Vector2(180, 0), 0.08f, &mr));
	EXPECT_NEAR(mr.motion.x, 90, 180.0f / 256 + 0.1f);
	EXPECT_NEAR(mr.motion.x + mr.motion_remainder.x, 180, 1e-3);
	EXPECT_NEAR(mr.collision_normal.x, -1, 1e-3);
	EXPECT_EQ(mr.collider_velocity, Vector2());
	// Starting inside the wall by 4: pushed out by recovery.
	w->ps->body_set_state(mover, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(94, 0)));
	w->step();
	EXPECT_FALSE(w->ps->body_test_motion(mover, Vector2(0, -10), 0.08f, &mr));
	EXPECT_LT(mr.motion.x, -1.0f);
	EXPECT_NEAR(mr.motion.y, -10, 0.5f);
	// A body in no space.
	RID loose = w->ps->body_create(PS::BODY_MODE_KINEMATIC, false);
	ErrorCapture errors;
	EXPECT_FALSE(w->ps->body_test_motion(loose, Vector2(1, 0), 0.08f, &mr));
	EXPECT_EQ(errors.count(), 1u);
}

// Records monitor calls as "status rid-order body-shape area-shape".
class Physics2DMonitor : public Object {
	OV_CLASS(Physics2DMonitor, Object);

public:
	std::vector<std::string> calls;
	using Object::call;
	Variant call(const StringName &, const Variant **p_args, int p_argc, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		if (p_argc == 5)
			calls.push_back(std::to_string(int(*p_args[0])) + " " + std::to_string(int(*p_args[3])) + " " + std::to_string(int(*p_args[4])));
		return Variant();
	}
};

TEST_F(Physics2DQueries, AreaGravityByPriorityInCombineAndReplace) {
	struct Case {
		int p1, p2;
		PS::AreaSpaceOverrideMode m1, m2;
		float expect_y; // default 0, area 1 pulls 10 down, area 2 pulls 100 down
	} cases[] = {
		{ 0, 1, PS::AREA_SPACE_OVERRIDE_COMBINE, PS::AREA_SPACE_OVERRIDE_REPLACE, 100 },
		{ 2, 1, PS::AREA_SPACE_OVERRIDE_COMBINE, PS::AREA_SPACE_OVERRIDE_REPLACE, 110 },
		{ 0, 1, PS::AREA_SPACE_OVERRIDE_COMBINE, PS::AREA_SPACE_OVERRIDE_COMBINE, 110 },
		{ 0, 1, PS::AREA_SPACE_OVERRIDE_COMBINE, PS::AREA_SPACE_OVERRIDE_DISABLED, 10 },
	};
	for (const Case &c : cases) {
		Physics2DWorld cw(1000); // the default area's own gravity
		float strength[2] = { 10, 100 };
		int prio[2] = { c.p1, c.p2 };
		PS::AreaSpaceOverrideMode mode[2] = { c.m1, c.m2 };
		for (int i = 0; i < 2; i++) {
			RID a = cw.ps->area_create();
			cw.ps->area_add_shape(a, cw.circle(100), Matrix32());
			cw.ps->area_set_param(a, PS::AREA_PARAM_GRAVITY, strength[i]);
			cw.ps->area_set_param(a, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
			cw.ps->area_set_param(a, PS::AREA_PARAM_PRIORITY, prio[i]);
			cw.ps->area_set_param(a, PS::AREA_PARAM_LINEAR_DAMP, 0);
			cw.ps->area_set_space_override_mode(a, mode[i]);
			cw.ps->area_set_space(a, cw.space);
		}
		RID b = cw.body(PS::BODY_MODE_RIGID, cw.circle(1), Vector2());
		cw.step(1e-6f); // pairs set up (the body barely moves): the areas act from the next step
		cw.ps->body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, Vector2());
		cw.ps->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32());
		cw.step(1);
		float expect = c.expect_y + ((c.m1 != PS::AREA_SPACE_OVERRIDE_REPLACE && c.m2 != PS::AREA_SPACE_OVERRIDE_REPLACE) ? 1000 : 0);
		EXPECT_NEAR(cw.vel(b).y, expect, 1e-2) << c.p1 << " " << c.p2;
	}
}

TEST_F(Physics2DQueries, MonitorReportsEnterAndExitPerShapePair) {
	Physics2DMonitor *mon = memnew(Physics2DMonitor);
	RID area = w->ps->area_create();
	w->ps->area_add_shape(area, w->rect(Vector2(50, 50)), Matrix32());
	w->ps->area_set_monitor_callback(area, mon, "_body_inout");
	w->ps->area_set_space(area, w->space);
	RID body = w->body(PS::BODY_MODE_RIGID, w->circle(4), Vector2(0, 0));
	w->ps->body_add_shape(body, w->circle(4), Matrix32(0, Vector2(5, 0)));
	w->steps(2);
	EXPECT_EQ(mon->calls, (std::vector<std::string>{ "0 0 0", "0 1 0" }));
	mon->calls.clear();
	w->ps->body_set_state(body, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(500, 0)));
	w->steps(2);
	EXPECT_EQ(mon->calls, (std::vector<std::string>{ "1 0 0", "1 1 0" }));
	// In and out between two reports: nothing.
	mon->calls.clear();
	w->ps->body_set_state(body, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(0, 0)));
	w->ps->body_set_state(body, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(500, 0)));
	w->steps(2);
	EXPECT_TRUE(mon->calls.empty());
	memdelete(mon);
	w->steps(1); // a receiver that is gone turns the monitor off
}

TEST_F(Physics2DQueries, AreaMonitorsSeeOnlyMonitorableAreas) {
	Physics2DMonitor *watcher = memnew(Physics2DMonitor);
	RID a = w->ps->area_create();
	w->ps->area_add_shape(a, w->circle(20), Matrix32());
	w->ps->area_set_area_monitor_callback(a, watcher, "_area_inout");
	w->ps->area_set_space(a, w->space);
	RID hidden = w->ps->area_create();
	w->ps->area_add_shape(hidden, w->circle(20), Matrix32());
	w->ps->area_set_space(hidden, w->space);
	RID shown = w->ps->area_create();
	w->ps->area_add_shape(shown, w->circle(20), Matrix32());
	w->ps->area_set_monitorable(shown, true);
	w->ps->area_set_space(shown, w->space);
	w->ps->area_set_transform(shown, Matrix32(0, Vector2(5, 0))); // a moved area re-tests its pairs
	w->steps(2);
	EXPECT_EQ(watcher->calls, (std::vector<std::string>{ "0 0 0" })); // the monitorable one only
	memdelete(watcher);
	(void)hidden;
}

} // namespace
