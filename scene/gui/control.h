#ifndef ORVANE_SCENE_GUI_CONTROL_H
#define ORVANE_SCENE_GUI_CONTROL_H

// Control: the base of every GUI widget.
//
// Index of this file: [SECTION] record, [SECTION] layout, [SECTION] theme,
// [SECTION] windows and dispatch, [SECTION] focus, [SECTION] tooltips and
// drag and drop.
//
// The rectangle is never set directly: four anchor modes and four margins
// give the edges against the parent area (the parent canvas item's rectangle,
// else the viewport's visible rectangle); `_size_changed` recomputes and
// caches position and size, never below the combined minimum size, and a
// change re-lays out the children synchronously through "item_rect_changed".
//
// A window is the outermost Control below the nearest CanvasLayer or Viewport;
// it owns a `Window` record with the whole GUI input state of the controls
// below it. Every control pointer in a record points inside the tree: a
// control that leaves the tree or hides clears itself from its window's
// record. The children the record creates (tooltip timer, panel, label) and
// the drag preview are held by instance ID, since scripts may free them.
// Dispatch calls out to scripts; after every call it looks the controls it
// still needs up again by instance ID and stops when one is gone.

#include "core/os/input_event.h"
#include "scene/2d/canvas_item.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"

class Viewport;
class Label;
class Timer;

class Control : public CanvasItem {
	OV_CLASS(Control, CanvasItem);

public:
	enum AnchorType : int {
		ANCHOR_BEGIN,
		ANCHOR_END,
		ANCHOR_RATIO,
		ANCHOR_CENTER,
	};

	enum FocusMode : int {
		FOCUS_NONE,
		FOCUS_CLICK,
		FOCUS_ALL,
	};

	enum SizeFlags {
		SIZE_EXPAND = 1,
		SIZE_FILL = 2,
		SIZE_EXPAND_FILL = SIZE_EXPAND | SIZE_FILL,
	};

	enum CursorShape : int {
		CURSOR_ARROW,
		CURSOR_IBEAM,
		CURSOR_POINTING_HAND,
		CURSOR_CROSS,
		CURSOR_WAIT,
		CURSOR_BUSY,
		CURSOR_DRAG,
		CURSOR_CAN_DROP,
		CURSOR_FORBIDDEN,
		CURSOR_VSIZE,
		CURSOR_HSIZE,
		CURSOR_BDIAGSIZE,
		CURSOR_FDIAGSIZE,
		CURSOR_MOVE,
		CURSOR_VSPLIT,
		CURSOR_HSPLIT,
		CURSOR_HELP,
		CURSOR_MAX,
	};

	enum {
		NOTIFICATION_RESIZED = 40,
		NOTIFICATION_MOUSE_ENTER = 41,
		NOTIFICATION_MOUSE_EXIT = 42,
		NOTIFICATION_FOCUS_ENTER = 43,
		NOTIFICATION_FOCUS_EXIT = 44,
		NOTIFICATION_THEME_CHANGED = 45,
		NOTIFICATION_MODAL_CLOSE = 46,
	};

	// Orders controls by tree order: the one drawn last ends a sorted list.
	struct CComparator {
		bool operator()(const Control *p_a, const Control *p_b) const { return p_b->is_greater_than(p_a); }
	};

	// [SECTION] windows and dispatch: the GUI input state of one window.
	struct Window {
		bool key_event_accepted = false;
		Control *mouse_focus = nullptr;
		int mouse_focus_button = -1; // button that chose mouse_focus; -1: none
		Control *key_focus = nullptr;
		Control *mouse_over = nullptr;
		Control *tooltip_control = nullptr;
		uint32_t tooltip_panel = 0; // TooltipPanel child of the window
		uint32_t tooltip_label = 0; // TooltipLabel inside the panel
		Point2 tooltip_pos; // window coordinates
		Point2 last_mouse_pos; // canvas coordinates
		Point2 drag_accum;
		bool drag_attempted = false;
		Variant drag_data; // nil: no drag in progress
		uint32_t drag_preview = 0;
		uint32_t tooltip_timer = 0;
		List<Control *> *modal_stack = nullptr; // the last element is the top once sorted
		uint32_t cancelled_input_ID = 0;
		Matrix32 focus_inv_xform;
		bool subwindow_order_dirty = false;
		List<Control *> *subwindows = nullptr;
		bool disable_input = false;
		// Bumped by every keyboard focus grab: a FOCUS_EXIT handler that
		// grabs the focus itself wins over the grab that caused its exit.
		uint32_t focus_grabs = 0;
	};

private:
	// What the pointer search reads of every control it passes, kept with
	// the item's hidden and top-level flags just before and the record's
	// position and size just after, so that testing a childless control
	// touches one cache line of it beside the node's children.
	struct Hit {
		bool ignore_mouse = false; // the control is never the one found
		// The class overrides `has_point`: the search calls it rather than
		// testing the rectangle itself.
		bool custom_has_point = false;
	} hit;

	struct Data {
		Point2 cached_pos;
		Size2 cached_size;
		float margins[4] = { 0, 0, 0, 0 };
		AnchorType anchors[4] = { ANCHOR_BEGIN, ANCHOR_BEGIN, ANCHOR_BEGIN, ANCHOR_BEGIN };
		FocusMode focus_mode = FOCUS_NONE;
		int h_size_flags = SIZE_FILL;
		int v_size_flags = SIZE_FILL;
		float stretch_ratio = 1.0;
		bool min_size_update_pending = false;
		Size2 custom_minimum_size;
		bool stop_mouse = true;
		Control *parent_control = nullptr;
		Control *window = nullptr;
		bool modal_exclusive = false;
		Ref<Theme> theme;
		Control *theme_owner = nullptr;
		String tooltip;
		CursorShape default_cursor_shape = CURSOR_ARROW;
		List<Control *>::Element *MI = nullptr; // own entry in the modal stack
		List<Control *>::Element *SI = nullptr; // own entry in the subwindow list
		CanvasItem *parent_canvas_item = nullptr;
		Viewport *viewport = nullptr;
		uint32_t modal_prev_focus_owner = 0;
		NodePath focus_neighbours[4];
		HashMap<StringName, Ref<Texture>> icon_overrides;
		HashMap<StringName, Ref<StyleBox>> style_overrides;
		HashMap<StringName, Ref<Font>> font_overrides;
		HashMap<StringName, Color> color_overrides;
		HashMap<StringName, int> constant_overrides;
		Window *window_record = nullptr;
		// What `_size_changed` was connected to on entering the canvas.
		uint32_t size_source = 0;
	} data;

	// [SECTION] layout
	float _get_parent_range(int p_idx) const;
	float _get_range(int p_idx) const { return _get_parent_range(p_idx); }
	static float _s2a(float p_val, AnchorType p_anchor, float p_range, float p_old);
	static float _a2s(float p_val, AnchorType p_anchor, float p_range);
	void _size_changed();
	void _update_minimum_size();
	void _enter_canvas();
	void _exit_canvas();
	void _create_window_record();
	void _free_window_record();
	void _clear_from_window(bool p_hidden);

	// [SECTION] theme
	template <class T>
	static bool _find_override(const HashMap<StringName, T> &p_map, const StringName &p_name, T &r_value);
	void _propagate_theme_changed(Control *p_owner);
	void _theme_changed();

	// [SECTION] windows and dispatch
	void _gui_input(const InputEvent &p_event);
	void _window_call_input(Control *p_control, const InputEvent &p_input);
	Control *_find_control_at_pos(CanvasItem *p_node, const Point2 &p_pos, const Matrix32 &p_xform, Matrix32 &r_inv_xform);
	Control *_find_control_translated(Control *p_control, const Point2 &p_pos, const Vector2 &p_origin, Matrix32 &r_inv_xform);
	Control *_found_at(Control *p_control, const Matrix32 &p_xform, Matrix32 &r_inv_xform);
	// `has_point`, with the rectangle tested here when neither the class nor
	// a script overrides it.
	bool _has_point_fast(const Point2 &p_point) const {
		if (hit.custom_has_point || get_script_instance()) {
			return has_point(p_point);
		}
		return p_point.x >= 0 && p_point.y >= 0 && p_point.x < data.cached_size.x && p_point.y < data.cached_size.y;
	}
	void _window_sort_subwindows();
	void _window_accept_event();
	void _window_cancel_input_ID(int p_input);
	void _cancel_input_all(uint32_t p_id);
	void _input_text(const String &p_text);
	bool _window_mouse_button(const InputEvent &p_event);
	void _window_mouse_motion(const InputEvent &p_event);
	void _window_key(const InputEvent &p_event);
	bool _modal_covers(Control *p_over) const;
	void _restore_prev_focus();
	void _set_cursor(Control *p_over, const Point2 &p_local) const;

	// [SECTION] focus
	void _window_remove_focus();
	static Control *_prev_control(Control *p_from);
	void _window_find_focus_neighbour(const Vector2 &p_dir, Node *p_at, const Point2 *p_points, float p_min, float &r_closest_dist, Control **r_closest);

	// [SECTION] tooltips and drag and drop
	void _window_show_tooltip();
	void _window_cancel_tooltip();
	String _get_tooltip() const { return data.tooltip; }
	Timer *_tooltip_timer() const;
	Control *_tooltip_panel() const;
	Label *_tooltip_label() const;
	Control *_drag_preview() const;
	void _free_drag_preview();

	// A script's answer to one of the control's virtual operations.
	bool _script_call(const StringName &p_method, const Variant **p_args, int p_count, Variant &r_ret) const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

	void _notification(int p_notification);
	static void _bind_methods();
	// For the constructors of classes that override `has_point`.
	void _set_custom_has_point() { hit.custom_has_point = true; }

public:
	// Virtual operations, in slot order. A class that overrides `has_point`
	// calls `_set_custom_has_point()` in its constructor.
	virtual void _window_input_event(InputEvent p_event);
	virtual Size2 get_minimum_size() const;
	virtual Size2 get_combined_minimum_size() const;
	virtual bool has_point(const Point2 &p_point) const;
	virtual bool clips_input() const { return false; }
	virtual Variant get_drag_data(const Point2 &p_point);
	virtual bool can_drop_data(const Point2 &p_point, const Variant &p_data) const;
	virtual void drop_data(const Point2 &p_point, const Variant &p_data);
	virtual String get_tooltip(const Point2 &p_pos) const;
	virtual CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const;

	// Overrides of CanvasItem.
	Variant edit_get_state() const override;
	void edit_set_state(const Variant &p_state) override;
	void edit_set_rect(const Rect2 &p_edit_rect) override;
	Size2 edit_get_minimum_size() const override;
	Rect2 get_item_rect() const override;
	Matrix32 get_transform() const override;

	// [SECTION] layout
	void set_anchor(Margin p_margin, AnchorType p_anchor);
	AnchorType get_anchor(Margin p_margin) const;
	void set_margin(Margin p_margin, float p_value);
	float get_margin(Margin p_margin) const;
	void set_anchor_and_margin(Margin p_margin, AnchorType p_anchor, float p_pos);
	void set_begin(const Point2 &p_point);
	void set_end(const Point2 &p_point);
	Point2 get_begin() const;
	Point2 get_end() const;
	void set_pos(const Point2 &p_point);
	void set_size(const Size2 &p_size);
	void set_global_pos(const Point2 &p_point);
	void set_area_as_parent_rect(int p_margin = 0);
	Point2 get_pos() const { return data.cached_pos; }
	Size2 get_size() const { return data.cached_size; }
	Rect2 get_rect() const { return Rect2(data.cached_pos, data.cached_size); }
	Point2 get_global_pos() const { return get_global_transform().get_origin(); }
	Rect2 get_global_rect() const { return Rect2(get_global_pos(), data.cached_size); }
	Rect2 get_window_rect() const;
	Size2 get_parent_area_size() const;
	Control *get_parent_control() const { return data.parent_control; }

	void set_custom_minimum_size(const Size2 &p_custom);
	Size2 get_custom_minimum_size() const { return data.custom_minimum_size; }
	void minimum_size_changed();
	bool is_toplevel_control() const;

	void set_h_size_flags(int p_flags);
	int get_h_size_flags() const { return data.h_size_flags; }
	void set_v_size_flags(int p_flags);
	int get_v_size_flags() const { return data.v_size_flags; }
	void set_stretch_ratio(float p_ratio);
	float get_stretch_ratio() const { return data.stretch_ratio; }

	// [SECTION] theme: a null type reads this control's overrides first; any
	// other empty type means the control's class name.
	void set_theme(const Ref<Theme> &p_theme);
	Ref<Theme> get_theme() const { return data.theme; }
	void add_icon_override(const StringName &p_name, const Ref<Texture> &p_icon);
	void add_style_override(const StringName &p_name, const Ref<StyleBox> &p_style);
	void add_font_override(const StringName &p_name, const Ref<Font> &p_font);
	void add_color_override(const StringName &p_name, const Color &p_color);
	void add_constant_override(const StringName &p_name, int p_constant);
	Ref<Texture> get_icon(const StringName &p_name, const StringName &p_type = StringName()) const;
	Ref<StyleBox> get_stylebox(const StringName &p_name, const StringName &p_type = StringName()) const;
	Ref<Font> get_font(const StringName &p_name, const StringName &p_type = StringName()) const;
	Color get_color(const StringName &p_name, const StringName &p_type = StringName()) const;
	int get_constant(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_icon(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_stylebox(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_font(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_color(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_constant(const StringName &p_name, const StringName &p_type = StringName()) const;

	// [SECTION] windows and dispatch
	void accept_event();
	bool is_window() const;
	Control *get_window() const { return data.window; }
	void show_modal(bool p_exclusive = false);
	void _modal_stack_remove();
	bool window_has_modal_stack() const;
	void grab_click_focus();
	void warp_mouse(const Point2 &p_to_pos);
	void set_ignore_mouse(bool p_ignore);
	bool is_ignoring_mouse() const { return hit.ignore_mouse; }
	void set_stop_mouse(bool p_stop);
	bool is_stopping_mouse() const { return data.stop_mouse; }

	// [SECTION] focus
	void set_focus_mode(FocusMode p_focus_mode);
	FocusMode get_focus_mode() const { return data.focus_mode; }
	bool has_focus() const;
	void grab_focus();
	void release_focus();
	Control *get_focus_owner() const;
	void set_focus_neighbour(Margin p_margin, const NodePath &p_neighbour);
	NodePath get_focus_neighbour(Margin p_margin) const;
	Control *find_next_valid_focus() const;
	Control *find_prev_valid_focus() const;
	Control *_get_focus_neighbour(Margin p_margin, int p_count = 0);

	// [SECTION] tooltips and drag and drop
	void set_tooltip(const String &p_tooltip);
	void set_default_cursor_shape(CursorShape p_shape);
	CursorShape get_default_cursor_shape() const { return data.default_cursor_shape; }
	void force_drag(const Variant &p_data, Control *p_control);
	void set_drag_preview(Control *p_control);

	// For tests and tools: the window record (null unless a window in the
	// tree) and the focus neighbours' stored paths.
	const Window *get_window_record() const { return data.window_record; }

	Control();
	~Control();
};

// Float to int for pixel values: truncation toward zero, NaN to 0 and the
// infinities (and anything out of range) clamped, where a plain cast is
// undefined. Inline: layout runs it for every edge of every control.
inline int control_float_to_int(float p_value) {
	if (!(p_value == p_value)) {
		return 0;
	}
	if (p_value >= 2147483647.0f) {
		return 2147483647;
	}
	if (p_value <= -2147483648.0f) {
		return -2147483647 - 1;
	}
	return (int)p_value;
}

#endif // ORVANE_SCENE_GUI_CONTROL_H
