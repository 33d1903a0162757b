#pragma once

// A running scene tree for the sound node tests: a recording visual server,
// the 2D and 3D physics servers, then the stand-in audio server and spatial
// sound servers of audio_test_servers.h (which log every call a node
// makes), made in that order and freed in the reverse one. A test registers
// its node types after this SetUp.

#include "core/message_queue.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/scene/2d/canvas_recording_server.h"
#include "tests/support/audio_test_servers.h"
#include "tests/support/scene_test_support.h"

class SoundSceneTest : public SceneTest {
protected:
	RecordingRasterizer rasterizer;
	CanvasRecordingServer *vs = nullptr;
	Physics2DServerSW *ps2 = nullptr;
	PhysicsServerSW *ps = nullptr;
	TestAudioServer *as = nullptr;
	TestSpatialSound2DServer *ss2 = nullptr;
	TestSpatialSoundServer *ss = nullptr;
	SceneTree *tree = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		vs = memnew(CanvasRecordingServer(&rasterizer));
		ps2 = memnew(Physics2DServerSW);
		ps = memnew(PhysicsServerSW);
		as = memnew(TestAudioServer);
		ss2 = memnew(TestSpatialSound2DServer);
		ss = memnew(TestSpatialSoundServer);
		tree = memnew(SceneTree);
		tree->init();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		memdelete(ss);
		memdelete(ss2);
		memdelete(as);
		memdelete(ps);
		memdelete(ps2);
		memdelete(vs);
		SceneTest::TearDown();
	}
	Node *root() { return tree->get_root(); }
};
