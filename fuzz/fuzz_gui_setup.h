#pragma once

// What a fuzz target of the GUI controls needs before its first input: the
// core, the class database with the scene classes registered, the settings,
// the message queue and a visual server over the recording rasterizer (every
// canvas item asks it for a handle). Set up once per process; torn down at
// exit. Controls made by the target may stay outside any scene tree.
//
// fuzz_gui_tree_setup adds what a SceneTree needs (the physics and spatial
// sound servers its World asks for) and the input map with the "ui_*"
// actions the controls read, for targets that run a tree.

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

#include <cstdlib>

// p_tree: also the servers a SceneTree's World asks for and the input map.
inline void fuzz_gui_setup_with(bool p_tree) {
	static bool done = false;
	if (done) {
		return;
	}
	done = true;
	fuzz_core_setup();
	ObjectTypeDB::init();
	RID_OwnerBase::init_rid();
	CoreStringNames::create();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<Resource>();
	memnew(Globals);
	memnew(MessageQueue);
	static RecordingRasterizer rasterizer;
	static VisualServerRaster *vs = memnew(VisualServerRaster(&rasterizer));
	vs->init();
	static PhysicsServerSW *ps = nullptr;
	static Physics2DServerSW *ps2 = nullptr;
	static SpatialSoundServerSW *ss = nullptr;
	static SpatialSound2DServerSW *ss2 = nullptr;
	if (p_tree) {
		memnew(InputMap);
		for (const char *a : { "ui_accept", "ui_select", "ui_cancel", "ui_left", "ui_right", "ui_up", "ui_down", "ui_page_up", "ui_page_down", "ui_focus_next", "ui_focus_prev" }) {
			InputMap::get_singleton()->add_action(a);
		}
		ps = memnew(PhysicsServerSW);
		ps2 = memnew(Physics2DServerSW);
		ss = memnew(SpatialSoundServerSW);
		ss2 = memnew(SpatialSound2DServerSW);
	}
	Node::init_node_hrcr();
	register_scene_types();
	atexit([]() {
		unregister_scene_types();
		if (ps) {
			memdelete(ss2);
			memdelete(ss);
			memdelete(ps2);
			memdelete(ps);
			memdelete(InputMap::get_singleton());
		}
		vs->finish();
		memdelete(vs);
		memdelete(MessageQueue::get_singleton());
		memdelete(Globals::get_singleton());
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
}

inline void fuzz_gui_setup() {
	fuzz_gui_setup_with(false);
}

inline void fuzz_gui_tree_setup() {
	fuzz_gui_setup_with(true);
}
