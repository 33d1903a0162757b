#pragma once

// What a fuzz target of the GUI controls needs before its first input: the
// core, the class database with the scene classes registered, the settings,
// the message queue and a visual server over the recording rasterizer (every
// canvas item asks it for a handle). Set up once per process; torn down at
// exit. Controls made by the target may stay outside any scene tree.

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

#include <cstdlib>

inline void fuzz_gui_setup() {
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
	Node::init_node_hrcr();
	register_scene_types();
	atexit([]() {
		unregister_scene_types();
		vs->finish();
		memdelete(vs);
		memdelete(MessageQueue::get_singleton());
		memdelete(Globals::get_singleton());
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
}
