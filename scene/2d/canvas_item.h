#ifndef ORVANE_SCENE_2D_CANVAS_ITEM_H
#define ORVANE_SCENE_2D_CANVAS_ITEM_H

// CanvasItem: the drawable base of 2D nodes and controls.
//
// Each item owns one visual-server canvas item and keeps it in step with the
// scene tree:
// - server parent: the parent item's canvas item (child path), or a whole
//   canvas (root path: top-level items and items under a non-canvas node).
//   Root items carry the canvas group name "root_canvas<canvas id>" and raise
//   themselves in tree order through one unique group call per canvas;
//   child items are re-ordered by their parent in one deferred sort.
// - drawing is retained: `update` queues one deferred "_update_callback"
//   (however often it is called before the flush); the callback clears the
//   server list and refills it from NOTIFICATION_DRAW, the "draw" signal and
//   the script's "_draw", in that order. Draw commands are refused outside.
// - the global transform is cached; a change of an item's own transform marks
//   the caches of the item and its (non-top-level) descendants stale and
//   queues each once on the scene tree's transform-change list, whose flush
//   sends NOTIFICATION_TRANSFORM_CHANGED exactly once per queued item.
//
// CanvasItemMaterial, the canvas shader material, lives here too.

#include "core/self_list.h"
#include "scene/main/node.h"
#include "scene/resources/shader.h"
#include "scene/resources/world_2d.h"

class CanvasLayer;
class Font;
class StyleBox;
class Texture;

class CanvasItemMaterial : public Resource {
	OV_CLASS(CanvasItemMaterial, Resource);

public:
	enum ShadingMode : int {
		SHADING_NORMAL,
		SHADING_UNSHADED,
		SHADING_ONLY_LIGHT,
	};

private:
	RID material;
	Ref<Shader> shader;
	ShadingMode shading_mode = SHADING_NORMAL;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void set_shader(const Ref<Shader> &p_shader);
	Ref<Shader> get_shader() const;
	void set_shader_param(const StringName &p_param, const Variant &p_value);
	Variant get_shader_param(const StringName &p_param) const;
	void set_shading_mode(ShadingMode p_mode);
	ShadingMode get_shading_mode() const;

	void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;
	RID get_rid() const override;

	CanvasItemMaterial();
	~CanvasItemMaterial();
};

class CanvasItem : public Node {
	OV_CLASS(CanvasItem, Node);

public:
	enum BlendMode : int {
		BLEND_MODE_MIX,
		BLEND_MODE_ADD,
		BLEND_MODE_SUB,
		BLEND_MODE_MUL,
		BLEND_MODE_PREMULT_ALPHA,
	};

	enum {
		NOTIFICATION_TRANSFORM_CHANGED = 29,
		NOTIFICATION_DRAW = 30,
		NOTIFICATION_VISIBILITY_CHANGED = 31,
		NOTIFICATION_ENTER_CANVAS = 32,
		NOTIFICATION_EXIT_CANVAS = 33,
		NOTIFICATION_LOCAL_TRANSFORM_CHANGED = 35,
	};

private:
	String group; // "root_canvas<id>" while a root item in a canvas
	// The layer found above a root item on entering its canvas; empty for an
	// item drawn under a parent item, even inside a layer.
	CanvasLayer *canvas_layer = nullptr;

	float opacity = 1;
	float self_opacity = 1;

	List<CanvasItem *>::Element *C = nullptr; // own entry in the parent's list

	BlendMode blend_mode = BLEND_MODE_MIX;
	int light_mask = 1;

	bool first_draw = false;
	bool pending_update = false;
	bool pending_children_sort = false;
	bool drawing = false;
	bool behind = false;
	bool use_parent_material = false;

	Ref<CanvasItemMaterial> material;

	mutable Matrix32 global_transform;

	// What a change of the item's own transform reads and writes (see
	// _notify_transform), together at the end, next to the first fields of
	// a Node2D: a crowd of nodes moved every frame touches these lines and
	// the Node2D's own, not the whole object.
	mutable SelfList<Node> xform_change;
	RID canvas_item;
	List<CanvasItem *> children_items;
	bool block_transform_notify = false;
	bool notify_local_transform = false;
	mutable bool global_invalid = true;

	// Last, beside the first fields of a Control: the GUI pointer search
	// reads both of every item it passes.
	bool hidden = false;
	bool toplevel = false;

	void _raise_self();
	// Both return false when a watcher freed the item.
	bool _propagate_visibility_changed(bool p_visible);
	bool _notify_visibility_changed();
	void _set_visible_(bool p_visible);
	bool _is_visible_() const;
	void _update_callback();
	void _enter_canvas();
	void _exit_canvas();
	void _queue_sort_children();
	void _sort_children();
	void _notify_transform(CanvasItem *p_node);
	void _set_on_top(bool p_on_top);
	bool _is_on_top() const;
	Variant _edit_get_state() const { return edit_get_state(); }
	bool _check_drawing() const;
	RID _find_canvas() const;

protected:
	// The step derived classes run after changing their own transform.
	_FORCE_INLINE_ void _notify_transform() {
		if (!is_inside_tree()) {
			return;
		}
		_notify_transform(this);
		if (!block_transform_notify && notify_local_transform) {
			notification(NOTIFICATION_LOCAL_TRANSFORM_CHANGED);
		}
	}

	void item_rect_changed();

	void _notification(int p_what);
	static void _bind_methods();

public:
	// Virtual operations, in slot order.
	virtual Variant edit_get_state() const;
	virtual void edit_set_state(const Variant &p_state);
	virtual void edit_set_rect(const Rect2 &p_edit_rect);
	virtual void edit_rotate(float p_rot);
	virtual Size2 edit_get_minimum_size() const;
	virtual Rect2 get_item_rect() const = 0;
	virtual Matrix32 get_transform() const = 0;
	virtual Matrix32 get_global_transform() const;
	virtual Matrix32 get_global_transform_with_canvas() const;

	RID get_canvas_item() const { return canvas_item; }

	void show();
	void hide();
	bool is_visible() const;
	bool is_hidden() const { return hidden; }

	void update();

	void set_blend_mode(BlendMode p_blend_mode);
	BlendMode get_blend_mode() const { return blend_mode; }
	void set_light_mask(int p_light_mask);
	int get_light_mask() const { return light_mask; }
	void set_opacity(float p_opacity);
	float get_opacity() const { return opacity; }
	void set_self_opacity(float p_self_opacity);
	float get_self_opacity() const { return self_opacity; }
	void set_draw_behind_parent(bool p_enable);
	bool is_draw_behind_parent_enabled() const { return behind; }

	// Drawing: only inside the redraw (see above).
	void draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width = 1.0);
	void draw_rect(const Rect2 &p_rect, const Color &p_color);
	void draw_circle(const Point2 &p_pos, float p_radius, const Color &p_color);
	void draw_texture(const Ref<Texture> &p_texture, const Point2 &p_pos);
	void draw_texture_rect(const Ref<Texture> &p_texture, const Rect2 &p_rect, bool p_tile = false, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false);
	void draw_texture_rect_region(const Ref<Texture> &p_texture, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false);
	void draw_style_box(const Ref<StyleBox> &p_style_box, const Rect2 &p_rect);
	void draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, Ref<Texture> p_texture = Ref<Texture>(), float p_width = 1);
	void draw_polygon(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs = Vector<Point2>(), Ref<Texture> p_texture = Ref<Texture>());
	void draw_colored_polygon(const Vector<Point2> &p_points, const Color &p_color, const Vector<Point2> &p_uvs = Vector<Point2>(), Ref<Texture> p_texture = Ref<Texture>());
	void draw_string(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_text, const Color &p_modulate = Color(1, 1, 1), int p_clip_w = -1);
	float draw_char(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_char, const String &p_next = "", const Color &p_modulate = Color(1, 1, 1));
	void draw_set_transform(const Point2 &p_offset, float p_rot, const Size2 &p_scale);

	CanvasItem *get_parent_item() const;
	CanvasItem *get_toplevel() const;

	void set_as_toplevel(bool p_toplevel);
	bool is_set_as_toplevel() const { return toplevel; }

	void set_block_transform_notify(bool p_enable) { block_transform_notify = p_enable; }
	bool is_block_transform_notify_enabled() const { return block_transform_notify; }
	void set_notify_local_transform(bool p_enable) { notify_local_transform = p_enable; }
	bool is_local_transform_notification_enabled() const { return notify_local_transform; }

	void set_material(const Ref<CanvasItemMaterial> &p_material);
	Ref<CanvasItemMaterial> get_material() const { return material; }
	void set_use_parent_material(bool p_use_parent_material);
	bool get_use_parent_material() const { return use_parent_material; }

	// Coordinate queries.
	Matrix32 get_canvas_transform() const;
	Matrix32 get_viewport_transform() const;
	Rect2 get_viewport_rect() const;
	RID get_viewport_rid() const;
	Ref<World2D> get_world_2d() const;
	RID get_canvas() const;
	Point2 get_global_mouse_pos() const;
	Point2 get_local_mouse_pos() const;
	InputEvent make_input_local(const InputEvent &p_event) const;

	// For tests and tools: the canvas group name ("" for child items).
	String get_canvas_group_name() const { return group; }

	CanvasItem();
	~CanvasItem();
};

#endif // ORVANE_SCENE_2D_CANVAS_ITEM_H
