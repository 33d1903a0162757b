// The 2D physics server behind its command queue: the thread models chosen
// by the setting, calls from other threads queued until the next step
// (model 1) or run on the physics thread (model 2), the thread's start-up
// lines, the main-thread-only queries, and the sync window.

#include <gtest/gtest.h>

#include "core/bind/core_bind.h"
#include "core/globals.h"
#include "core/object_type_db.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics/physics_server_wrap_mt.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"
#include "tests/servers/physics_2d/physics_2d_world.h"
#include "tests/support/object_test_support.h"

#include <thread>

namespace {

using PS = Physics2DServer;

class Physics2DWrapMT : public ObjectTest {
protected:
	Physics2DScopedGlobals *globals = nullptr; // after the object model is up
	void SetUp() override {
		ObjectTest::SetUp();
		globals = new Physics2DScopedGlobals;
	}
	void TearDown() override {
		delete globals;
		ObjectTest::TearDown();
	}
};

TEST_F(Physics2DWrapMT, ThreadModelChoosesTheArrangement) {
	struct Case {
		int model;
		bool wrapped;
		bool thread;
	} cases[] = { { 0, false, false }, { 1, true, false }, { 2, true, true }, { 3, true, true }, { -1, true, true } };
	for (const Case &c : cases) {
		Globals::get_singleton()->set("physics_2d/thread_model", c.model);
		Physics2DServer *server = Physics2DServerWrapMT::init_server<Physics2DServerSW>();
		Physics2DServerWrapMT *wrap = server->cast_to<Physics2DServerWrapMT>();
		EXPECT_EQ(wrap != nullptr, c.wrapped) << c.model;
		EXPECT_EQ(wrap && wrap->has_physics_thread(), c.thread) << c.model;
		TestOS::get()->begin_capture();
		server->init();
		std::string printed = TestOS::get()->end_capture();
		if (c.thread) {
			EXPECT_NE(wrap->get_owner_thread(), Thread::get_caller_ID());
			EXPECT_EQ(printed, "CREATING PHYSICS 2D THREAD\nSTARTING PHYISICS 2D THREAD\nDONE PHYSICS 2D THREAD\n");
		} else {
			EXPECT_EQ(printed, "");
		}
		RID space = server->space_create(); // a handle made on the owner thread, usable at once
		server->space_set_active(space, true);
		EXPECT_TRUE(server->space_is_active(space));
		server->free(space);
		server->finish();
		memdelete(server);
	}
	Globals::get_singleton()->set("physics_2d/thread_model", 1);
}

// From a script, a number that names no counter answers 0, on the server
// and through the wrapper, threaded or not.
TEST_F(Physics2DWrapMT, ScriptProcessInfoOfAnyNumber) {
	for (int threaded : { 0, 1 }) {
		SCOPED_TRACE(threaded);
		Physics2DServerWrapMT *wrap = memnew(Physics2DServerWrapMT(memnew(Physics2DServerSW), threaded == 1));
		wrap->init();
		wrap->step(1.0f / 60);
		ErrorCapture errors;
		for (int info : { -1, 3, 4, 5, 1000, 2147483647 }) {
			Variant r = wrap->call("get_process_info", info);
			EXPECT_EQ(r.get_type(), Variant::INT) << info;
			EXPECT_EQ(int(r), 0) << info;
		}
		EXPECT_EQ(int(wrap->call("get_process_info", PS::INFO_ACTIVE_OBJECTS)), 0);
		EXPECT_EQ(errors.count(), 0u);
		wrap->finish();
		memdelete(wrap);
	}
}

TEST_F(Physics2DWrapMT, OtherThreadsCallsWaitForTheNextStepUnderModelOne) {
	Physics2DServerWrapMT *wrap = memnew(Physics2DServerWrapMT(memnew(Physics2DServerSW), false));
	wrap->init();
	RID body = wrap->body_create(PS::BODY_MODE_RIGID, false);
	std::thread other([&]() {
		wrap->body_set_param(body, PS::BODY_PARAM_BOUNCE, 0.5f); // queued, not waited for
		ErrorCapture errors;
		EXPECT_EQ(wrap->space_get_direct_state(RID()), nullptr); // main thread only
		EXPECT_FALSE(wrap->body_test_motion(body, Vector2(), 0, nullptr));
		EXPECT_EQ(errors.count(), 2u);
	});
	other.join();
	EXPECT_EQ(wrap->body_get_param(body, PS::BODY_PARAM_BOUNCE), 0.0f);
	wrap->step(1.0f / 60);
	EXPECT_EQ(wrap->body_get_param(body, PS::BODY_PARAM_BOUNCE), 0.5f);
	wrap->free(body);
	wrap->finish();
	memdelete(wrap);
}

// A game's loader thread makes a shape (its handle a waiting call) while the
// main thread joins it in its fixed step: at once, and after some frames, in
// both wrapped models (model 0 has no wrapper: other threads must not call
// it while the main thread steps). In model 1 the main thread answers other threads' waiting
// calls at its step, and in model 2 they wait for the sync window to close,
// so it must serve the queue while it waits for the join, or neither thread
// ever goes on. Also with the 3D server wrapped on the main thread beside
// it, both serving the one wait.
class Physics2DLoader : public Object {
	OV_CLASS(Physics2DLoader, Object);

public:
	PhysicsServer *server_3d = nullptr;
	Variant load(const Variant &) {
		RID shape = Physics2DServer::get_singleton()->shape_create(PS::SHAPE_RECTANGLE);
		Physics2DServer::get_singleton()->shape_set_data(shape, Vector2(4, 2));
		if (server_3d) {
			RID box = server_3d->shape_create(PhysicsServer::SHAPE_BOX);
			server_3d->free(box);
		}
		return Physics2DServer::get_singleton()->shape_get_data(shape);
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("load", "userdata"), &Physics2DLoader::load); }
};

TEST_F(Physics2DWrapMT, ALoaderThreadJoinedByTheMainThreadEndsInEveryModel) {
	ObjectTypeDB::register_type<Physics2DLoader>();
	for (int model : { 1, 2 }) {
		for (bool with_3d : { false, true }) {
			for (int frames : { 0, 3 }) {
				SCOPED_TRACE("model " + std::to_string(model) + (with_3d ? ", 3D beside" : "") + ", after " + std::to_string(frames) + " frames");
				Globals::get_singleton()->set("physics_2d/thread_model", model);
				Physics2DServer *server = Physics2DServerWrapMT::init_server<Physics2DServerSW>();
				server->init();
				PhysicsServer *server_3d = nullptr;
				if (with_3d) {
					Globals::get_singleton()->set("physics/thread_model", 1);
					server_3d = PhysicsServerWrapMT::init_server<PhysicsServerSW>();
					server_3d->init();
				}
				Physics2DLoader loader;
				loader.server_3d = server_3d;
				Ref<_Thread> thread(memnew(_Thread));
				ASSERT_EQ(thread->start(&loader, "load"), OK);
				// Frames as the main loop runs them; the join comes where a
				// game's fixed step runs, inside the sync window.
				for (int f = 0; f <= frames; f++) {
					server->sync();
					server->flush_queries();
					if (server_3d) {
						server_3d->sync();
						server_3d->flush_queries();
					}
					if (f == frames) {
						EXPECT_EQ(Vector2(thread->wait_to_finish()), Vector2(4, 2));
					}
					if (server_3d)
						server_3d->step(1.0f / 60);
					server->end_sync();
					server->step(1.0f / 60);
				}
				if (server_3d) {
					server_3d->finish();
					memdelete(server_3d);
					Globals::get_singleton()->set("physics/thread_model", 0);
				}
				server->finish();
				memdelete(server);
			}
		}
	}
	Globals::get_singleton()->set("physics_2d/thread_model", 1);
}

// Both physics servers' wrappers register no class of their own: a game
// asking the server's type hears the server's, as it would without a
// wrapper; C++ casts still find them.
TEST_F(Physics2DWrapMT, WrappersAnswerTypeQueriesAsTheServers) {
	Physics2DServerWrapMT *wrap_2d = memnew(Physics2DServerWrapMT(memnew(Physics2DServerSW), false));
	Globals::get_singleton()->set("physics/thread_model", 1);
	PhysicsServerWrapMT *wrap_3d = PhysicsServerWrapMT::init_server<PhysicsServerSW>()->cast_to<PhysicsServerWrapMT>();
	Globals::get_singleton()->set("physics/thread_model", 0);
	ASSERT_NE(wrap_3d, nullptr);
	PhysicsServer *inner_3d = wrap_3d->get_wrapped_server();
	struct Case {
		Object *wrap;
		const char *server;
		const char *wrapper;
	} cases[] = { { wrap_2d, "Physics2DServer", "Physics2DServerWrapMT" }, { wrap_3d, "PhysicsServer", "PhysicsServerWrapMT" } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.server);
		EXPECT_EQ(std::string(c.wrap->get_type().utf8().get_data()), c.server);
		EXPECT_EQ(std::string(String(c.wrap->get_type_name()).utf8().get_data()), c.server);
		EXPECT_EQ(std::string(c.wrap->get_save_type().utf8().get_data()), c.server);
		EXPECT_TRUE(c.wrap->is_type(c.server));
		EXPECT_TRUE(c.wrap->is_type("Object"));
		EXPECT_FALSE(c.wrap->is_type(c.wrapper));
		EXPECT_FALSE(ObjectTypeDB::type_exists(c.wrapper));
	}
	EXPECT_EQ(static_cast<Physics2DServer *>(wrap_2d)->cast_to<Physics2DServerWrapMT>(), wrap_2d);
	EXPECT_EQ(static_cast<PhysicsServer *>(wrap_3d)->cast_to<PhysicsServerWrapMT>(), wrap_3d);
	EXPECT_EQ(inner_3d->cast_to<PhysicsServerWrapMT>(), nullptr);
	memdelete(wrap_3d);
	memdelete(wrap_2d);
}

// Model 2: everything runs on the physics thread in the order it was made;
// inside the sync window the main thread owns the server and reads the
// direct state, which is refused outside it.
TEST_F(Physics2DWrapMT, PhysicsThreadRunsCallsInOrderAndTheWindowGuardsTheState) {
	Globals::get_singleton()->set("physics_2d/thread_model", 2);
	Physics2DServerWrapMT *wrap = memnew(Physics2DServerWrapMT(memnew(Physics2DServerSW), true));
	wrap->init();
	RID space = wrap->space_create();
	wrap->space_set_active(space, true);
	wrap->area_set_param(space, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
	wrap->area_set_param(space, PS::AREA_PARAM_GRAVITY, 60.0f);
	wrap->area_set_param(space, PS::AREA_PARAM_LINEAR_DAMP, 0.0f);
	RID shape = wrap->shape_create(PS::SHAPE_CIRCLE);
	wrap->shape_set_data(shape, 2);
	RID body = wrap->body_create(PS::BODY_MODE_RIGID, false);
	wrap->body_add_shape(body, shape, Matrix32());
	wrap->body_set_space(body, space);
	Physics2DDirectSpaceStateSW *kept = nullptr;
	Physics2DDirectSpaceState::ShapeResult hits[4];
	for (int i = 0; i < 3; i++) {
		wrap->sync();
		kept = wrap->space_get_direct_state(space)->cast_to<Physics2DDirectSpaceStateSW>();
		ASSERT_NE(kept, nullptr);
		EXPECT_EQ(kept->intersect_point(Vector2(), hits, 4), 1); // within the body, which has moved less than 0.1
		wrap->flush_queries();
		wrap->end_sync();
		wrap->step(1.0f / 60);
	}
	{
		// Outside the window, while the physics thread may be stepping: the
		// state is refused, and so is the state a script kept from inside.
		ErrorCapture errors;
		EXPECT_EQ(wrap->space_get_direct_state(space), nullptr);
		EXPECT_EQ(kept->intersect_point(Vector2(), hits, 4), 0);
		Physics2DDirectSpaceState::RayResult ray;
		EXPECT_FALSE(kept->intersect_ray(Vector2(0, -10), Vector2(0, 10), ray));
		EXPECT_EQ(errors.count(), 3u);
	}
	// A getter waits for the queued step: three steps of 1 at 60 px/s^2.
	Vector2 v = wrap->body_get_state(body, PS::BODY_STATE_LINEAR_VELOCITY);
	EXPECT_NEAR(v.y, 3.0f, 1e-4);
	EXPECT_EQ(wrap->get_process_info(PS::INFO_ACTIVE_OBJECTS), 1);
	wrap->free(body);
	wrap->free(shape);
	wrap->free(space);
	wrap->finish();
	memdelete(wrap);
	Globals::get_singleton()->set("physics_2d/thread_model", 1);
}

} // namespace
