// The 3D physics server behind its command queue: the thread models chosen
// by "physics/thread_model", the singleton handed to the wrapper, calls
// from other threads queued until the next step (model 1), and the sync
// window of the physics thread (model 2). That every model ends a scene in
// the same state is Physics3DScenes.ThreadModelsEndInTheSameState.

#include <gtest/gtest.h>

#include "core/globals.h"
#include "servers/physics/physics_server_wrap_mt.h"
#include "tests/servers/physics/physics_3d_world.h"
#include "tests/support/object_test_support.h"

#include <thread>

namespace {

using PS3W = PhysicsServer;

class Physics3DWrapMT : public ObjectTest {
protected:
	Physics3DScopedGlobals *globals = nullptr; // after the object model is up
	void SetUp() override {
		ObjectTest::SetUp();
		globals = new Physics3DScopedGlobals;
	}
	void TearDown() override {
		Globals::get_singleton()->set("physics/thread_model", 0);
		delete globals;
		ObjectTest::TearDown();
	}
};

TEST_F(Physics3DWrapMT, ThreadModelChoosesTheArrangement) {
	struct Case {
		int model;
		bool wrapped;
		bool thread;
	} cases[] = { { 0, false, false }, { 1, true, false }, { 2, true, true }, { 3, true, true }, { -1, true, true } };
	for (const Case &c : cases) {
		Globals::get_singleton()->set("physics/thread_model", c.model);
		ErrorCapture errors;
		PhysicsServer *server = PhysicsServerWrapMT::init_server<PhysicsServerSW>();
		EXPECT_EQ(errors.count(), 0u) << c.model; // the wrapped server gave the singleton up
		EXPECT_EQ(PhysicsServer::get_singleton(), server) << c.model;
		PhysicsServerWrapMT *wrap = server->cast_to<PhysicsServerWrapMT>();
		EXPECT_EQ(wrap != nullptr, c.wrapped) << c.model;
		EXPECT_EQ(wrap && wrap->has_physics_thread(), c.thread) << c.model;
		TestOS::get()->begin_capture();
		server->init();
		std::string printed = TestOS::get()->end_capture();
		if (c.thread) {
			EXPECT_NE(wrap->get_owner_thread(), Thread::get_caller_ID());
			EXPECT_EQ(printed, "CREATING PHYSICS 3D THREAD\nSTARTING PHYSICS 3D THREAD\nDONE PHYSICS 3D THREAD\n");
		} else {
			EXPECT_EQ(printed, "");
		}
		RID space = server->space_create();
		server->space_set_active(space, true);
		EXPECT_TRUE(server->space_is_active(space));
		server->free(space);
		server->finish();
		memdelete(server);
		EXPECT_EQ(PhysicsServer::get_singleton(), nullptr) << c.model;
	}
}

TEST_F(Physics3DWrapMT, OtherThreadsCallsWaitForTheNextStepUnderModelOne) {
	Globals::get_singleton()->set("physics/thread_model", 1);
	Physics3DThreadedWorld w(0);
	RID body = w.body(PS3W::BODY_MODE_RIGID, w.sphere(0.5f), Vector3());
	std::thread other([&]() {
		w.ps->body_set_param(body, PS3W::BODY_PARAM_BOUNCE, 0.5f); // queued, not waited for
		ErrorCapture errors;
		EXPECT_EQ(w.ps->space_get_direct_state(w.space), nullptr); // main thread only
		EXPECT_EQ(w.ps->space_get_contact_count(w.space), 0);
		EXPECT_EQ(errors.count(), 2u);
	});
	other.join();
	EXPECT_EQ(w.ps->body_get_param(body, PS3W::BODY_PARAM_BOUNCE), 0.0f);
	w.step();
	EXPECT_EQ(w.ps->body_get_param(body, PS3W::BODY_PARAM_BOUNCE), 0.5f);
}

// Model 2: the calls made before the first sync run on the physics thread in
// their order, and a read waits for them; inside the window (sync to step)
// the main thread queries the direct state itself; each read after a step
// waits for that step.
TEST_F(Physics3DWrapMT, PhysicsThreadRunsCallsInOrderAndTheWindowOpensTheState) {
	Globals::get_singleton()->set("physics/thread_model", 2);
	Physics3DThreadedWorld w(9.80665f);
	RID ball = w.body(PS3W::BODY_MODE_RIGID, w.sphere(0.5f), Vector3(0, 10, 0));
	w.ps->body_set_state(ball, PS3W::BODY_STATE_LINEAR_VELOCITY, Vector3(1, 0, 0));
	w.ps->body_set_state(ball, PS3W::BODY_STATE_LINEAR_VELOCITY, Vector3(2, 0, 0));
	EXPECT_EQ(Vector3(w.vel(ball)), Vector3(2, 0, 0)); // the later set won, and the read waited for it

	w.ps->sync();
	w.ps->flush_queries();
	PhysicsDirectSpaceState *state = w.ps->space_get_direct_state(w.space);
	ASSERT_NE(state, nullptr);
	PhysicsDirectSpaceState::RayResult hit;
	EXPECT_TRUE(state->intersect_ray(Vector3(-5, 10, 0), Vector3(5, 10, 0), hit, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION));
	EXPECT_EQ(hit.rid, ball);
	w.ps->step(1.0f / 60);

	w.ps->sync(); // waits for that step and opens the window again
	w.ps->flush_queries();
	EXPECT_NE(w.ps->space_get_direct_state(w.space), nullptr);
	w.ps->step(1.0f / 60);
	w.ps->sync();
	w.ps->step(1.0f / 60);
	Vector3 v = w.vel(ball); // waits for the third step
	EXPECT_FLOAT_EQ(v.x, 2.0f);
	EXPECT_NEAR(v.y, -9.80665f * 3 / 60, 1e-5f);
}

// The force-integration callback reaches into the scene, so under model 2
// it still runs on the main thread, in the query flush inside the window,
// and what it sets on the body is what the next step integrates.
struct ThreadRecorder3D : public Object {
	OV_CLASS(ThreadRecorder3D, Object);

public:
	int calls = 0;
	Thread::ID thread = 0;
	void _integrate(Object *p_state) {
		calls++;
		thread = Thread::get_caller_ID();
		p_state->cast_to<PhysicsDirectBodyState>()->set_linear_velocity(Vector3(3, 0, 0));
	}
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("_integrate"), &ThreadRecorder3D::_integrate);
	}
};

TEST_F(Physics3DWrapMT, ForceIntegrationCallbacksRunOnTheMainThread) {
	ObjectTypeDB::register_type<ThreadRecorder3D>();
	Globals::get_singleton()->set("physics/thread_model", 2);
	ThreadRecorder3D *r = memnew(ThreadRecorder3D);
	{
		Physics3DThreadedWorld w(0);
		RID ball = w.body(PS3W::BODY_MODE_RIGID, w.sphere(0.5f), Vector3());
		w.ps->body_set_force_integration_callback(ball, r, "_integrate", Variant());
		w.steps(3);
		EXPECT_GE(r->calls, 2);
		EXPECT_EQ(r->thread, Thread::get_caller_ID());
		Vector3 p = w.pos(ball);
		EXPECT_GT(p.x, 0.0f); // the velocity set in the callback moved it
	}
	memdelete(r);
}

} // namespace
