#pragma once

// A scene tree over the real raster visual server (with a recording
// rasterizer below it) and the software physics and sound servers, for
// tests that check what nodes leave in the servers. The window is
// `screen_size` (video mode) unless a test sets another before SetUp.

#include "core/message_queue.h"
#include "core/os/memory.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"
#include "tests/support/scene_test_support.h"

class RasterSceneTest : public SceneTest {
protected:
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs = nullptr;
	PhysicsServerSW *ps = nullptr;
	Physics2DServerSW *ps2 = nullptr;
	SpatialSoundServerSW *ss = nullptr;
	SpatialSound2DServerSW *ss2 = nullptr;
	SceneTree *tree = nullptr;
	OS::VideoMode screen_size = OS::VideoMode(320, 240);

	void SetUp() override {
		SceneTest::SetUp();
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		ps = memnew(PhysicsServerSW);
		ps2 = memnew(Physics2DServerSW);
		ss = memnew(SpatialSoundServerSW);
		ss2 = memnew(SpatialSound2DServerSW);
		ObjectTypeDB::register_type<World>();
		ObjectTypeDB::register_type<World2D>();
		TestOS::get()->video_mode = screen_size;
		tree = memnew(SceneTree);
		tree->init();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		memdelete(ss2);
		memdelete(ss);
		memdelete(ps2);
		memdelete(ps);
		vs->finish();
		memdelete(vs);
		TestOS::get()->video_mode = OS::VideoMode();
		SceneTest::TearDown();
	}
};
