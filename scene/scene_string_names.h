#pragma once

// SceneStringNames: the names scene classes hand to the object model again
// and again (signals they emit or watch, script callbacks, connection
// targets, property names matched in _set/_get, the theme constants read on
// every layout, the path elements "." and ".."), interned once from static
// texts so that a field is ready for pointer comparison. Then one ready-made
// node path, "..".
//
// One instance, reached through `singleton`: created by register_scene_types
// before any scene class registers (or by the first node, for code that makes
// nodes without registering the scene classes) and destroyed by
// unregister_scene_types after everything else; never changed in between, so
// readers on any thread need no lock. Fields are declared (and interned) in
// the order of the list below and released in reverse order.

#include "core/node_path.h"
#include "core/string_db.h"

// The table: field identifier and the interned text, in field order.
#define SCENE_STRING_NAME_LIST(SCENE_NAME)                     \
	SCENE_NAME(resized, "resized")                             \
	SCENE_NAME(dot, ".")                                       \
	SCENE_NAME(doubledot, "..")                                \
	SCENE_NAME(draw, "draw")                                   \
	SCENE_NAME(hide, "hide")                                   \
	SCENE_NAME(visibility_changed, "visibility_changed")       \
	SCENE_NAME(input_event, "input_event")                     \
	SCENE_NAME(_input_event, "_input_event")                   \
	SCENE_NAME(item_rect_changed, "item_rect_changed")         \
	SCENE_NAME(shader_shader, "shader/shader")                 \
	SCENE_NAME(shader_unshaded, "shader/unshaded")             \
	SCENE_NAME(shader_shading_mode, "shader/shading_mode")     \
	SCENE_NAME(enter_tree, "enter_tree")                       \
	SCENE_NAME(exit_tree, "exit_tree")                         \
	SCENE_NAME(size_flags_changed, "size_flags_changed")       \
	SCENE_NAME(minimum_size_changed, "minimum_size_changed")   \
	SCENE_NAME(idle, "idle")                                   \
	SCENE_NAME(iteration, "iteration")                         \
	SCENE_NAME(update, "update")                               \
	SCENE_NAME(updated, "updated")                             \
	SCENE_NAME(line_separation, "line_separation")             \
	SCENE_NAME(mouse_enter, "mouse_enter")                     \
	SCENE_NAME(mouse_exit, "mouse_exit")                       \
	SCENE_NAME(focus_enter, "focus_enter")                     \
	SCENE_NAME(focus_exit, "focus_exit")                       \
	SCENE_NAME(sort_children, "sort_children")                 \
	SCENE_NAME(finished, "finished")                           \
	SCENE_NAME(animation_changed, "animation_changed")         \
	SCENE_NAME(body_enter_shape, "body_enter_shape")           \
	SCENE_NAME(body_enter, "body_enter")                       \
	SCENE_NAME(body_exit_shape, "body_exit_shape")             \
	SCENE_NAME(body_exit, "body_exit")                         \
	SCENE_NAME(area_enter_shape, "area_enter_shape")           \
	SCENE_NAME(area_exit_shape, "area_exit_shape")             \
	SCENE_NAME(_body_inout, "_body_inout")                     \
	SCENE_NAME(_area_inout, "_area_inout")                     \
	SCENE_NAME(_get_gizmo_geometry, "_get_gizmo_geometry")     \
	SCENE_NAME(_can_gizmo_scale, "_can_gizmo_scale")           \
	SCENE_NAME(_fixed_process, "_fixed_process")               \
	SCENE_NAME(_process, "_process")                           \
	SCENE_NAME(_enter_world, "_enter_world")                   \
	SCENE_NAME(_exit_world, "_exit_world")                     \
	SCENE_NAME(_enter_tree, "_enter_tree")                     \
	SCENE_NAME(_exit_tree, "_exit_tree")                       \
	SCENE_NAME(_draw, "_draw")                                 \
	SCENE_NAME(_ready, "_ready")                               \
	SCENE_NAME(_pressed, "_pressed")                           \
	SCENE_NAME(_toggled, "_toggled")                           \
	SCENE_NAME(_update_scroll, "_update_scroll")               \
	SCENE_NAME(_update_xform, "_update_xform")                 \
	SCENE_NAME(_proxgroup_add, "_proxgroup_add")               \
	SCENE_NAME(_proxgroup_remove, "_proxgroup_remove")         \
	SCENE_NAME(grouped, "grouped")                             \
	SCENE_NAME(ungrouped, "ungrouped")                         \
	SCENE_NAME(has_point, "has_point")                         \
	SCENE_NAME(get_drag_data, "get_drag_data")                 \
	SCENE_NAME(can_drop_data, "can_drop_data")                 \
	SCENE_NAME(drop_data, "drop_data")                         \
	SCENE_NAME(enter_screen, "enter_screen")                   \
	SCENE_NAME(exit_screen, "exit_screen")                     \
	SCENE_NAME(enter_viewport, "enter_viewport")               \
	SCENE_NAME(exit_viewport, "exit_viewport")                 \
	SCENE_NAME(enter_camera, "enter_camera")                   \
	SCENE_NAME(exit_camera, "exit_camera")                     \
	SCENE_NAME(_body_enter_tree, "_body_enter_tree")           \
	SCENE_NAME(_body_exit_tree, "_body_exit_tree")             \
	SCENE_NAME(_area_enter_tree, "_area_enter_tree")           \
	SCENE_NAME(_area_exit_tree, "_area_exit_tree")             \
	SCENE_NAME(changed, "changed")                             \
	SCENE_NAME(value_changed, "value_changed")                 \
	SCENE_NAME(_shader_changed, "_shader_changed")             \
	SCENE_NAME(_spatial_editor_group, "_spatial_editor_group") \
	SCENE_NAME(_request_gizmo, "_request_gizmo")               \
	SCENE_NAME(offset, "offset")                               \
	SCENE_NAME(unit_offset, "unit_offset")                     \
	SCENE_NAME(rotation_mode, "rotation_mode")                 \
	SCENE_NAME(rotate, "rotate")                               \
	SCENE_NAME(v_offset, "v_offset")                           \
	SCENE_NAME(h_offset, "h_offset")                           \
	SCENE_NAME(transform_pos, "transform/pos")                 \
	SCENE_NAME(transform_rot, "transform/rot")                 \
	SCENE_NAME(transform_scale, "transform/scale")             \
	SCENE_NAME(_update_remote, "_update_remote")               \
	SCENE_NAME(_update_pairs, "_update_pairs")                 \
	SCENE_NAME(area_enter, "area_enter")                       \
	SCENE_NAME(area_exit, "area_exit")                         \
	SCENE_NAME(get_minimum_size, "get_minimum_size")           \
	SCENE_NAME(play_play, "play/play")                         \
	SCENE_NAME(_im_update, "_im_update")                       \
	SCENE_NAME(_queue_update, "_queue_update")                 \
	SCENE_NAME(baked_light_changed, "baked_light_changed")     \
	SCENE_NAME(_baked_light_changed, "_baked_light_changed")   \
	SCENE_NAME(_mouse_enter, "_mouse_enter")                   \
	SCENE_NAME(_mouse_exit, "_mouse_exit")                     \
	SCENE_NAME(frame_changed, "frame_changed")                 \
	SCENE_NAME(playback_speed, "playback/speed")               \
	SCENE_NAME(playback_active, "playback/active")             \
	SCENE_NAME(autoplay, "autoplay")                           \
	SCENE_NAME(blend_times, "blend_times")                     \
	SCENE_NAME(speed, "speed")                                 \
	SCENE_NAME(separation, "separation")                       \
	SCENE_NAME(hseparation, "hseparation")                     \
	SCENE_NAME(vseparation, "vseparation")                     \
	SCENE_NAME(_sort_children, "_sort_children")               \
	SCENE_NAME(_update_callback, "_update_callback")           \
	SCENE_NAME(_viewports, "_viewports")                       \
	SCENE_NAME(_vp_input, "_vp_input")                         \
	SCENE_NAME(_vp_unhandled_input, "_vp_unhandled_input")     \
	SCENE_NAME(_gui_input, "_gui_input")                       \
	SCENE_NAME(update_worlds, "update_worlds")                 \
	SCENE_NAME(windows, "windows")                             \
	SCENE_NAME(_cancel_input_ID, "_cancel_input_ID")           \
	SCENE_NAME(_cancel_tooltip, "_cancel_tooltip")             \
	SCENE_NAME(_window_remove_focus, "_window_remove_focus")
class SceneStringNames {
public:
	static SceneStringNames *singleton;

	// Allocates the singleton and interns the names; a second call keeps the
	// existing one.
	static void create();
	// Releases the names, frees the singleton and sets it to none.
	static void free();

	_FORCE_INLINE_ static SceneStringNames *get_singleton() { return singleton; }

#define SCENE_STRING_NAME_FIELD(m_id, m_text) StringName m_id;
	SCENE_STRING_NAME_LIST(SCENE_STRING_NAME_FIELD)
#undef SCENE_STRING_NAME_FIELD

	NodePath path_pp; // "..": the parent, one element

	// Callbacks and signals of the node itself, beyond the shared table.
	StringName _input;
	StringName _unhandled_input;
	StringName _unhandled_key_input;
	StringName renamed;

	SceneStringNames();
};
