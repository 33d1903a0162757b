#pragma once

// A running scene tree on the real servers for the 2D node tests: the raster
// visual server (with its canvas item calls recorded unless a test turns
// `record_canvas` off before SetUp, so that the server keeps its own canvas
// items and can be read back), the 2D and 3D physics and
// sound servers (so worlds get their canvas and spaces), and a root viewport
// named "root" of `screen_size` (320 x 240 unless a test sets another before
// SetUp).

#include "core/message_queue.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "tests/scene/2d/canvas_recording_server.h"
#include "tests/support/scene_test_support.h"

class Tree2DTest : public SceneTest {
protected:
	RecordingRasterizer rasterizer;
	bool record_canvas = true;
	VisualServerRaster *server = nullptr;
	CanvasRecordingServer *vs = nullptr; // the same server, when recording
	PhysicsServerSW *ps = nullptr;
	Physics2DServerSW *ps2 = nullptr;
	SpatialSoundServerSW *ss = nullptr;
	SpatialSound2DServerSW *ss2 = nullptr;
	SceneTree *tree = nullptr;
	OS::VideoMode screen_size = OS::VideoMode(320, 240);

	// A test may put a server of its own in (one that records bodies).
	virtual Physics2DServerSW *make_physics_2d_server() { return memnew(Physics2DServerSW); }

	void SetUp() override {
		SceneTest::SetUp();
		if (!ObjectTypeDB::type_exists("CanvasItem"))
			ObjectTypeDB::register_virtual_type<CanvasItem>();
		if (!ObjectTypeDB::type_exists("Node2D"))
			ObjectTypeDB::register_type<Node2D>();
		if (!ObjectTypeDB::type_exists("World"))
			ObjectTypeDB::register_type<World>();
		if (!ObjectTypeDB::type_exists("World2D"))
			ObjectTypeDB::register_type<World2D>();
		if (record_canvas) {
			server = vs = memnew(CanvasRecordingServer(&rasterizer));
		} else {
			server = memnew(VisualServerRaster(&rasterizer));
		}
		server->init();
		ps = memnew(PhysicsServerSW);
		ps2 = make_physics_2d_server();
		ss = memnew(SpatialSoundServerSW);
		ss2 = memnew(SpatialSound2DServerSW);
		TestOS::get()->video_mode = screen_size;
		tree = memnew(SceneTree);
		tree->init();
		root()->set_name("root");
	}
	// Finishes and frees the tree before the test ends, for a test that
	// shuts a server down itself: the tree's nodes release what they hold in
	// the servers first, as the engine's own shutdown does.
	void end_tree() {
		if (!tree)
			return;
		tree->finish();
		memdelete(tree);
		tree = nullptr;
		MessageQueue::get_singleton()->flush();
	}
	void TearDown() override {
		end_tree();
		memdelete(ss2);
		memdelete(ss);
		memdelete(ps2);
		memdelete(ps);
		server->finish();
		memdelete(server);
		TestOS::get()->video_mode = OS::VideoMode();
		SceneTest::TearDown();
	}
	// One fixed step and one idle step: each ends with a world update. The
	// fixed step runs between the physics servers' query flush and their
	// step, as in the main loop, so space states answer (viewport picking).
	void frame() {
		ps->sync();
		ps->flush_queries();
		ps2->sync();
		ps2->flush_queries();
		tree->iteration(1 / 60.0f);
		ps->step(1 / 60.0f);
		ps2->end_sync();
		ps2->step(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		tree->idle(1 / 60.0f);
	}
	Viewport *root() { return tree->get_root(); }
	template <class T>
	T *add(Node *p_parent, const char *p_name, const Vector2 &p_pos = Vector2()) {
		T *n = memnew(T);
		n->set_name(p_name);
		n->set_pos(p_pos);
		p_parent->add_child(n);
		return n;
	}
};
