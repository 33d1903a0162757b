#pragma once

// What a fuzz target of the scene layer needs before its first input: the
// core, the class database with the scene classes registered, the settings,
// the message queue and a visual server over the recording rasterizer (every
// canvas item and instance asks it for a handle), and, for targets that run
// a SceneTree, the physics and spatial sound servers its World asks for.
//
// Set up once per process and torn down at exit. Whatever the target makes
// after the call (its nodes, resources, receivers) and frees in an atexit
// handler of its own is freed before the scene classes and the servers go,
// as handlers run in the reverse order of their registration.

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "main/input_default.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

#include <cstdlib>

struct FuzzScene {
	// Makes the visual server over the rasterizer; null: the plain one.
	VisualServerRaster *(*make_visual_server)(Rasterizer *p_rasterizer) = nullptr;
	// The physics and spatial sound servers a SceneTree's World asks for.
	bool world_servers = true;
	// 2 or 3: that physics server is initialised and active, so the frames
	// the target runs step it and flush its callbacks.
	int stepped_physics = 0;
	bool input_map = false;
	// The input singleton the scene's input queries reach (implies the map).
	bool input = false;
	// Whether the rasterizer keeps its log of calls.
	bool record = true;
};

namespace fuzz_scene_detail {
struct Servers {
	VisualServerRaster *visual = nullptr;
	PhysicsServerSW *physics = nullptr;
	Physics2DServerSW *physics_2d = nullptr;
	SpatialSoundServerSW *sound = nullptr;
	SpatialSound2DServerSW *sound_2d = nullptr;
	InputDefault *input = nullptr;
	int stepped = 0;
};

inline Servers &servers() {
	static Servers s;
	return s;
}

inline void teardown() {
	Servers &s = servers();
	unregister_scene_types();
	if (s.physics) {
		memdelete(s.sound_2d);
		memdelete(s.sound);
		if (s.stepped == 2) {
			s.physics_2d->finish();
		}
		memdelete(s.physics_2d);
		if (s.stepped == 3) {
			s.physics->finish();
		}
		memdelete(s.physics);
	}
	s.visual->finish();
	memdelete(s.visual);
	if (s.input) {
		memdelete(s.input);
	}
	if (InputMap::get_singleton()) {
		memdelete(InputMap::get_singleton());
	}
	memdelete(MessageQueue::get_singleton());
	memdelete(Globals::get_singleton());
	ObjectTypeDB::cleanup();
	CoreStringNames::free();
}
} // namespace fuzz_scene_detail

// The recording rasterizer under the visual server (made by the first call;
// later calls return it and change nothing).
inline RecordingRasterizer *fuzz_scene_setup(const FuzzScene &p_scene = FuzzScene()) {
	static RecordingRasterizer *rasterizer = nullptr;
	if (rasterizer) {
		return rasterizer;
	}
	fuzz_core_setup();
	ObjectTypeDB::init();
	RID_OwnerBase::init_rid();
	CoreStringNames::create();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<Resource>();
	memnew(Globals);
	memnew(MessageQueue);

	fuzz_scene_detail::Servers &s = fuzz_scene_detail::servers();
	if (p_scene.input_map || p_scene.input) {
		memnew(InputMap);
	}
	if (p_scene.input) {
		s.input = memnew(InputDefault);
	}
	static RecordingRasterizer the_rasterizer; // outlives the servers: made before the handler below
	rasterizer = &the_rasterizer;
	rasterizer->recording = p_scene.record;
	s.visual = p_scene.make_visual_server ? p_scene.make_visual_server(rasterizer) : memnew(VisualServerRaster(rasterizer));
	s.visual->init();
	if (p_scene.world_servers) {
		s.physics = memnew(PhysicsServerSW);
		s.physics_2d = memnew(Physics2DServerSW);
		s.stepped = p_scene.stepped_physics;
		if (s.stepped == 3) {
			s.physics->init();
			s.physics->set_active(true);
		} else if (s.stepped == 2) {
			s.physics_2d->init();
			s.physics_2d->set_active(true);
		}
		s.sound = memnew(SpatialSoundServerSW);
		s.sound_2d = memnew(SpatialSound2DServerSW);
	}
	Node::init_node_hrcr();
	register_scene_types();
	atexit(fuzz_scene_detail::teardown);
	return rasterizer;
}
