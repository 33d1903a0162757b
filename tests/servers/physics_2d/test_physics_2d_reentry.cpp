// Callbacks of the 2D engine calling back into it: force-integration and
// area-monitor receivers that free bodies, areas and spaces, deactivate the
// space being flushed, or replace the monitor, while the server walks its
// lists. Run under AddressSanitizer, a use after free fails the test.

#include <gtest/gtest.h>

#include "tests/servers/physics_2d/physics_2d_world.h"
#include "tests/support/object_test_support.h"

#include <functional>
#include <vector>

namespace {

using PS = Physics2DServer;

// Runs a function for every call it receives, whatever the method.
class Physics2DReceiver : public Object {
	OV_CLASS(Physics2DReceiver, Object);

public:
	std::function<void(int)> on_call; // the argument count
	int calls = 0;

	using Object::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		calls++;
		r_error.error = Variant::CallError::CALL_OK;
		if (on_call)
			on_call(p_argcount);
		return Variant();
	}
};

class Physics2DReentry : public ObjectTest {
protected:
	Physics2DWorld *w = nullptr;
	Physics2DReceiver *rx = nullptr;
	void SetUp() override {
		ObjectTest::SetUp();
		w = new Physics2DWorld(98);
		rx = memnew(Physics2DReceiver);
	}
	void TearDown() override {
		delete w;
		memdelete(rx);
		ObjectTest::TearDown();
	}
	RID falling_body(const Vector2 &p_pos) {
		RID b = w->body(PS::BODY_MODE_RIGID, w->circle(4), p_pos);
		w->ps->body_set_force_integration_callback(b, rx, "_integrate", Variant());
		return b;
	}
	RID monitor_area(const Vector2 &p_pos) {
		RID a = w->ps->area_create();
		w->ps->area_add_shape(a, w->rect(Vector2(50, 50)), Matrix32());
		w->ps->area_set_transform(a, Matrix32(0, p_pos));
		w->ps->area_set_monitor_callback(a, rx, "_body_inout");
		w->ps->area_set_space(a, w->space);
		return a;
	}
};

TEST_F(Physics2DReentry, ForceIntegrationCallbackFreesItsOwnBodyAndTheNext) {
	RID a = falling_body(Vector2(0, 0));
	RID b = falling_body(Vector2(100, 0));
	bool done = false;
	rx->on_call = [&](int) {
		if (done)
			return;
		done = true;
		w->ps->free(a);
		w->ps->free(b);
	};
	w->steps(3);
	EXPECT_EQ(rx->calls, 2); // both live until the flush that reported them ends
	EXPECT_EQ(w->ps->body_get_shape_count(a), -1);
	EXPECT_TRUE(w->ps->check_invariants());
}

TEST_F(Physics2DReentry, CallbackFreesTheSpaceItIsReportedFrom) {
	falling_body(Vector2(0, 0));
	falling_body(Vector2(100, 0));
	RID space = w->space;
	bool done = false;
	rx->on_call = [&](int) {
		if (!done)
			w->ps->free(space);
		done = true;
	};
	w->steps(3);
	EXPECT_FALSE(w->ps->space_is_active(space));
	EXPECT_EQ(rx->calls, 2); // the space lives until the flush ends: both bodies report
}

TEST_F(Physics2DReentry, CallbackDeactivatesAndReactivatesSpaces) {
	falling_body(Vector2(0, 0));
	RID other = w->ps->space_create();
	rx->on_call = [&](int) {
		w->ps->space_set_active(w->space, false);
		w->ps->space_set_active(other, true);
		w->ps->space_set_active(w->space, true);
	};
	w->steps(4);
	EXPECT_EQ(rx->calls, 3);
	w->ps->free(other);
}

TEST_F(Physics2DReentry, MonitorReceiverFreesTheAreaAndTheBody) {
	RID area = monitor_area(Vector2(0, 0));
	RID body = w->body(PS::BODY_MODE_RIGID, w->circle(4), Vector2(0, -40));
	w->body(PS::BODY_MODE_RIGID, w->circle(4), Vector2(10, -40));
	bool done = false;
	rx->on_call = [&](int p_argc) {
		EXPECT_EQ(p_argc, 5);
		if (!done) {
			w->ps->free(area);
			w->ps->free(body);
		}
		done = true;
	};
	w->steps(3);
	EXPECT_EQ(rx->calls, 2); // one report per body, then the area is gone
	EXPECT_EQ(w->ps->area_get_shape_count(area), -1);
	EXPECT_TRUE(w->ps->check_invariants());
}

TEST_F(Physics2DReentry, MonitorReceiverReplacesTheMonitor) {
	RID area = monitor_area(Vector2(0, 0));
	w->body(PS::BODY_MODE_RIGID, w->circle(4), Vector2(0, -40));
	w->body(PS::BODY_MODE_RIGID, w->circle(4), Vector2(10, -40));
	Physics2DReceiver *other = memnew(Physics2DReceiver);
	rx->on_call = [&](int) { w->ps->area_set_monitor_callback(area, other, "_other"); };
	w->steps(3);
	EXPECT_EQ(rx->calls, 2);    // the batch it was handed still arrives
	EXPECT_EQ(other->calls, 2); // the new receiver hears of both bodies afresh
	memdelete(other);
	w->steps(2); // a receiver that is gone switches the monitor off
	EXPECT_TRUE(w->ps->check_invariants());
}

// An area that leaves a space before the bodies it overlaps must not be
// linked again into the dying space's lists by the pairs that go with it.
TEST_F(Physics2DReentry, AreaOutlivesTheSpaceItWasFreedFrom) {
	RID area = monitor_area(Vector2(0, 0)); // made before the bodies: leaves first
	w->body(PS::BODY_MODE_RIGID, w->circle(4), Vector2(0, -40));
	w->body(PS::BODY_MODE_STATIC, w->circle(4), Vector2(10, -40));
	w->steps(2);
	EXPECT_EQ(rx->calls, 1); // a non-monitorable area is static: it never pairs with the static body
	w->ps->free(w->space);
	EXPECT_EQ(w->ps->area_get_space(area), RID());
	w->space = w->ps->space_create();
	w->ps->area_set_space(area, w->space);
	w->ps->space_set_active(w->space, true);
	w->steps(2);
	w->ps->free(area);
}

TEST_F(Physics2DReentry, FreeingAShapeInUseRemovesItFromEveryOwner) {
	RID shape = w->circle(4);
	RID keep = w->circle(2);
	RID a = w->body(PS::BODY_MODE_RIGID, shape, Vector2(0, 0));
	w->ps->body_add_shape(a, keep);
	w->ps->body_add_shape(a, shape);
	RID b = w->body(PS::BODY_MODE_RIGID, shape, Vector2(0, 5));
	w->steps(2);
	w->ps->free(shape);
	EXPECT_EQ(w->ps->body_get_shape_count(a), 1);
	EXPECT_EQ(w->ps->body_get_shape(a, 0), keep);
	EXPECT_EQ(w->ps->body_get_shape_count(b), 0);
	w->steps(2);
	EXPECT_TRUE(w->ps->check_invariants());
}

TEST_F(Physics2DReentry, FreeingABodyFreesItsJoints) {
	RID a = w->body(PS::BODY_MODE_RIGID, w->circle(4), Vector2(0, 0));
	RID b = w->body(PS::BODY_MODE_RIGID, w->circle(4), Vector2(50, 0));
	RID pin = w->ps->pin_joint_create(Vector2(25, 0), a, b);
	RID spring = w->ps->damped_spring_joint_create(Vector2(0, 0), Vector2(50, 0), a, b);
	w->steps(2);
	w->ps->free(a);
	{
		ErrorCapture errors;
		w->ps->free(pin);
		w->ps->free(spring);
		EXPECT_EQ(errors.count(), 2u); // "Invalid ID": they went with the body
	}
	w->steps(2);
	EXPECT_TRUE(w->ps->check_invariants());
	(void)b;
}

// A joint keeps a body that leaves the space (its node left the tree): the
// steps go on without it, and the body lies still until it comes back.
TEST_F(Physics2DReentry, AJointToABodyOutsideTheSpaceLeavesItOut) {
	RID a = w->body(PS::BODY_MODE_RIGID, w->circle(4), Vector2(0, 0));
	RID b = w->body(PS::BODY_MODE_RIGID, w->circle(4), Vector2(50, 0));
	for (RID body : { a, b })
		w->ps->body_set_state(body, PS::BODY_STATE_CAN_SLEEP, true); // the sleep test reads the space
	w->ps->pin_joint_create(Vector2(25, 0), a, b);
	w->steps(2);
	w->ps->body_set_space(b, RID());
	const Vector2 left_at = w->pos(b);
	w->steps(30);
	EXPECT_EQ(w->pos(b), left_at);
	EXPECT_GT(w->pos(a).y, 1.0f); // still falls
	w->ps->body_set_space(b, w->space);
	w->steps(30);
	EXPECT_GT(w->pos(b).y, left_at.y);
	EXPECT_TRUE(w->ps->check_invariants());
}

} // namespace
