#pragma once

// Viewport: a Node that shows the part of the scene tree below it. It keeps
// its visible rectangle, the per-viewport input group names its nodes join
// ("_vp_input", "_vp_gui_input", "_vp_unhandled_input" and
// "_vp_unhandled_key_input", each followed by the viewport's instance ID in
// decimal) and, while inside a tree, belongs to the group "_viewports",
// through which the scene tree hands it input events and the world update.

#include "core/math/math_2d.h"
#include "scene/main/node.h"

class Viewport : public Node {
	OV_CLASS(Viewport, Node);

	Rect2 rect;
	bool audio_listener = false;
	bool audio_listener_2d = false;
	bool physics_object_picking = false;

	StringName input_group;
	StringName gui_input_group;
	StringName unhandled_input_group;
	StringName unhandled_key_input_group;

	void _vp_input(const InputEvent &p_ev);
	void _vp_unhandled_input(const InputEvent &p_ev);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_rect(const Rect2 &p_rect);
	Rect2 get_rect() const { return rect; }

	void set_as_audio_listener(bool p_enable) { audio_listener = p_enable; }
	bool is_audio_listener() const { return audio_listener; }
	void set_as_audio_listener_2d(bool p_enable) { audio_listener_2d = p_enable; }
	bool is_audio_listener_2d() const { return audio_listener_2d; }

	void set_physics_object_picking(bool p_enable) { physics_object_picking = p_enable; }
	bool get_physics_object_picking() const { return physics_object_picking; }

	void update_worlds();

	const StringName &get_input_group() const { return input_group; }
	const StringName &get_gui_input_group() const { return gui_input_group; }
	const StringName &get_unhandled_input_group() const { return unhandled_input_group; }
	const StringName &get_unhandled_key_input_group() const { return unhandled_key_input_group; }

	Viewport();
	~Viewport();
};
