#pragma once

// Viewport: a Node that shows the part of the scene tree below it through one
// visual-server viewport: in the window (no parent; the scene tree's root),
// inside a parent Control, or into a render target.
//
// It keeps its rectangle, an optional size override with stretching, and
// three 2D transforms: the canvas transform (world 2D -> viewport, layer 0),
// the global canvas transform (every layer) and the stretch transform (size
// override). Input arrives in window coordinates; the viewport localises a
// copy with X = inverse(stretch * global) * pre, where `pre` undoes the
// render target's window area or the rectangle position, and hands it to its
// per-viewport groups ("_vp_input", "_vp_gui_input", "_vp_unhandled_input",
// "_vp_unhandled_key_input", each followed by the instance ID in decimal).
// While inside a tree it belongs to "_viewports", through which the scene
// tree hands it input and the world update.
//
// Every call into the visual and spatial sound servers is skipped while the
// server does not exist (tests, tools), so the viewport's own state is the
// same with or without them.
//
// Objects met through callbacks (picked colliders, cameras) are held by
// instance ID and looked up again before each use.

#include "core/math/math_2d.h"
#include "core/os/input_event.h"
#include "core/rid.h"
#include "core/set.h"
#include "scene/main/node.h"
#include "scene/resources/texture.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"

#include <vector>

class Camera;
class Control;
class Viewport;

// What a render-target viewport draws, as a texture other nodes can draw
// with. It owns no server texture: size, handle and flags are read from the
// viewport at each call, so the texture follows the viewport's rect and its
// render-target switch. Held elsewhere after the viewport is gone, it reports
// the failure and answers with an empty texture.
class RenderTargetTexture : public Texture {
	OV_CLASS(RenderTargetTexture, Texture);

	Viewport *vp = nullptr; // cleared by the viewport's destructor
	uint32_t flags = 0;     // only FLAG_FILTER is kept

	friend class Viewport;

public:
	RID get_rid() const override;
	int get_width() const override;
	int get_height() const override;
	Size2 get_size() const override;
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t p_flags) override;
	uint32_t get_flags() const override { return flags; }

	explicit RenderTargetTexture(Viewport *p_vp = nullptr);
};

class Viewport : public Node {
	OV_CLASS(Viewport, Node);

public:
	enum RenderTargetUpdateMode : int {
		RENDER_TARGET_UPDATE_DISABLED,
		RENDER_TARGET_UPDATE_ONCE,
		RENDER_TARGET_UPDATE_WHEN_VISIBLE,
		RENDER_TARGET_UPDATE_ALWAYS,
	};

private:
	Viewport *parent_viewport = nullptr;
	// Held by instance ID: a camera freed without leaving the tree first
	// must not leave a dangling pointer behind.
	uint32_t current_camera_id = 0;
	Set<Camera *> known_cameras; // kept by the cameras themselves

	RID viewport_rid;
	RID embed_canvas_item;
	RID world_canvas; // the World2D's canvas, attached while in the tree
	bool audio_listener = false;
	bool audio_listener_2d = false;
	RID listener_3d_rid;
	RID listener_2d_rid;

	Matrix32 canvas_transform;
	Matrix32 global_canvas_transform;
	Matrix32 stretch_transform;
	Rect2 rect;
	Rect2 to_screen_rect;

	bool size_override_enabled = false;
	bool size_override_stretch_enabled = false;
	Size2 size_override_size = Size2(1, 1);
	Size2 size_override_margin;
	Rect2 last_server_rect;

	bool transparent_bg = false;
	bool render_target_enabled = false;
	bool render_target_v_flip = false;
	bool render_target_clear_on_new_frame = true;
	bool render_target_gen_mipmaps = false;
	RenderTargetUpdateMode render_target_update_mode = RENDER_TARGET_UPDATE_WHEN_VISIBLE;
	RID render_target_texture_rid;
	Ref<RenderTargetTexture> render_target_texture;

	bool picking_enabled = false;
	// Pointer events queued for the next picking pass, from picking_head on.
	// A vector that keeps its capacity: queueing an event allocates nothing
	// once the queue has grown to what one frame brings.
	std::vector<InputEvent> picking_events;
	size_t picking_head = 0;
	uint32_t picking_capture_id = 0;
	uint32_t picking_hover_id = 0;
	Vector2 picking_last_mouse_pos = Vector2(1e20, 1e20);
	Map<uint32_t, uint64_t> picking_hover_2d; // 2D objects under the pointer, with the frame last hit

	Ref<World2D> world_2d; // never replaced
	Ref<World> world;      // assigned
	Ref<World> own_world;  // private

	StringName input_group;
	StringName gui_input_group;
	StringName unhandled_input_group;
	StringName unhandled_key_input_group;

	void _update_rect();
	void _update_stretch_transform();
	void _update_global_transform();
	void _update_listener_2d_transform(const Matrix32 &p_xf);
	void _vp_enter_tree();
	void _vp_exit_tree();
	void _update_listener();
	void _update_listener_2d();
	bool _is_shown() const;
	Control *_parent_control() const;
	void _process_picking();
	void _test_new_mouseover(uint32_t p_id);
	Camera *_current_camera() const;
	void _parent_resized();
	void _parent_visibility_changed();
	void _change_world(const Ref<World> &p_world, bool p_own);
	void _propagate_world(Node *p_node, int p_what);

	void _vp_input(const InputEvent &p_ev);
	void _vp_unhandled_input(const InputEvent &p_ev);

	friend class SceneTree;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// ---- rectangle, size override and transforms
	void set_rect(const Rect2 &p_rect);
	Rect2 get_rect() const { return rect; }
	Rect2 get_visible_rect() const;

	void set_size_override(bool p_enable, const Size2 &p_size = Size2(-1, -1), const Vector2 &p_margin = Vector2());
	Size2 get_size_override() const { return size_override_size; }
	bool is_size_override_enabled() const { return size_override_enabled; }
	void set_size_override_stretch(bool p_enable);
	bool is_size_override_stretch_enabled() const { return size_override_stretch_enabled; }
	Vector2 get_camera_rect_size() const { return last_server_rect.size; }

	void set_canvas_transform(const Matrix32 &p_transform);
	Matrix32 get_canvas_transform() const { return canvas_transform; }
	void set_global_canvas_transform(const Matrix32 &p_transform);
	Matrix32 get_global_canvas_transform() const { return global_canvas_transform; }
	Matrix32 get_stretch_transform() const { return stretch_transform; }
	Matrix32 get_final_transform() const { return stretch_transform * global_canvas_transform; }
	Vector2 get_camera_coords(const Vector2 &p_viewport_coords) const { return get_final_transform().xform(p_viewport_coords); }

	void update_worlds();
	void set_world(const Ref<World> &p_world);
	Ref<World> get_world() const { return world; }
	Ref<World> find_world() const;
	Ref<World2D> find_world_2d() const { return world_2d; }
	void set_use_own_world(bool p_enable);
	bool is_using_own_world() const { return own_world.is_valid(); }
	RID get_viewport() const { return viewport_rid; }

	void set_transparent_background(bool p_enable);
	bool has_transparent_background() const { return transparent_bg; }

	// ---- render targets
	void set_as_render_target(bool p_enable);
	bool is_set_as_render_target() const { return render_target_enabled; }
	void set_render_target_update_mode(RenderTargetUpdateMode p_mode);
	RenderTargetUpdateMode get_render_target_update_mode() const { return render_target_update_mode; }
	void set_render_target_vflip(bool p_enable);
	bool get_render_target_vflip() const { return render_target_v_flip; }
	void set_render_target_clear_on_new_frame(bool p_enable);
	bool get_render_target_clear_on_new_frame() const { return render_target_clear_on_new_frame; }
	void render_target_clear();
	void set_render_target_filter(bool p_enable);
	bool get_render_target_filter() const;
	void set_render_target_gen_mipmaps(bool p_enable) { render_target_gen_mipmaps = p_enable; }
	bool get_render_target_gen_mipmaps() const { return render_target_gen_mipmaps; }
	RID get_render_target_texture_rid() const { return render_target_texture_rid; }
	Ref<RenderTargetTexture> get_render_target_texture() const { return render_target_texture; }
	void set_render_target_to_screen_rect(const Rect2 &p_rect);
	Rect2 get_render_target_to_screen_rect() const { return to_screen_rect; }
	void queue_screen_capture();
	Image get_screen_capture() const;

	// ---- input
	void input(const InputEvent &p_event);
	void unhandled_input(const InputEvent &p_event);
	Matrix32 _get_input_pre_xform() const;
	void _make_input_local(InputEvent &r_event) const;
	Vector2 get_mouse_pos() const;
	void warp_mouse(const Vector2 &p_pos);

	// ---- picking
	void set_physics_object_picking(bool p_enable);
	bool get_physics_object_picking() const { return picking_enabled; }
	int get_picking_event_count() const { return int(picking_events.size() - picking_head); }

	// ---- cameras and listeners
	// Called by Camera: make_current and clear_current come back through
	// _set_camera; a camera adds itself to known_cameras on entering this
	// viewport's world and removes itself on leaving it.
	void _set_camera(Camera *p_camera);
	Camera *get_camera() const { return _current_camera(); }
	void _camera_transform_changed_notify();
	void _add_known_camera(Camera *p_camera) { known_cameras.insert(p_camera); }
	void _remove_known_camera(Camera *p_camera) { known_cameras.erase(p_camera); }
	void set_as_audio_listener(bool p_enable);
	bool is_audio_listener() const { return audio_listener; }
	void set_as_audio_listener_2d(bool p_enable);
	bool is_audio_listener_2d() const { return audio_listener_2d; }
	RID get_listener_3d() const { return listener_3d_rid; }
	RID get_listener_2d() const { return listener_2d_rid; }

	const StringName &get_input_group() const { return input_group; }
	const StringName &get_gui_input_group() const { return gui_input_group; }
	const StringName &get_unhandled_input_group() const { return unhandled_input_group; }
	const StringName &get_unhandled_key_input_group() const { return unhandled_key_input_group; }

	Viewport();
	~Viewport();
};
