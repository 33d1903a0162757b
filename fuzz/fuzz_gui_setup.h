#pragma once

// What a fuzz target of the GUI controls needs before its first input: the
// core, the class database with the scene classes registered, the settings,
// the message queue and a visual server over the recording rasterizer (every
// canvas item asks it for a handle). Set up once per process; torn down at
// exit. Controls made by the target may stay outside any scene tree.
//
// fuzz_gui_tree_setup adds what a SceneTree needs (the physics and spatial
// sound servers its World asks for), the input singleton, and the input map
// with the "ui_*" actions the controls read, for targets that run a tree.

#include "fuzz/fuzz_scene_setup.h"

// p_tree: also the servers a SceneTree's World asks for, the input singleton
// and the input map.
inline void fuzz_gui_setup_with(bool p_tree) {
	static bool done = false;
	if (done) {
		return;
	}
	done = true;
	FuzzScene scene;
	scene.world_servers = p_tree;
	scene.input_map = p_tree;
	scene.input = p_tree; // a running tree always has the input singleton (a control asks it for the mouse)
	fuzz_scene_setup(scene);
	if (p_tree) {
		for (const char *a : { "ui_accept", "ui_select", "ui_cancel", "ui_left", "ui_right", "ui_up", "ui_down", "ui_page_up", "ui_page_down", "ui_focus_next", "ui_focus_prev" }) {
			InputMap::get_singleton()->add_action(a);
		}
	}
}

inline void fuzz_gui_setup() {
	fuzz_gui_setup_with(false);
}

inline void fuzz_gui_tree_setup() {
	fuzz_gui_setup_with(true);
}
