#pragma once

// SceneStringNames: the interned names the scene layer looks up on hot paths
// (path elements, life-cycle callbacks, signals), so that node code compares
// names by identity instead of building them from text on every call. The
// singleton is made by scene registration (or by the first node, for code
// that makes nodes without registering the scene classes) and lives until
// scene unregistration.

#include "core/string_db.h"

class SceneStringNames {
	SceneStringNames();

public:
	static SceneStringNames *singleton;

	// Allocates the singleton and interns the names; a second call keeps the
	// existing one.
	static void create();
	// Releases the names and frees the singleton.
	static void free();

	_FORCE_INLINE_ static SceneStringNames *get_singleton() { return singleton; }

	StringName dot;       // "."
	StringName doubledot; // ".."
	StringName _enter_tree;
	StringName _exit_tree;
	StringName _ready;
	StringName _process;
	StringName _fixed_process;
	StringName _input;
	StringName _unhandled_input;
	StringName _unhandled_key_input;
	StringName enter_tree;
	StringName exit_tree;
	StringName renamed;

	// 2D drawing and canvas items.
	StringName draw;
	StringName _draw;
	StringName hide;
	StringName visibility_changed;
	StringName item_rect_changed;
	StringName shader_shader;
	StringName shading_mode;
};
