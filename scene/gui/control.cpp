/*
 * Implements the base of every GUI element: layout from anchors and margins, theme lookup, input
 * dispatch, focus, tooltips and dragging. The topmost control of a canvas holds a Window record,
 * shared by the controls below it through data.window, with the mouse and key focus, the modal
 * stack and the drag state. Entering the canvas finds that window, and entering the tree then
 * creates its record. Input reaches the window, which picks a target, delivers the event and lets
 * it bubble to the parents. Handlers can free anything, so code looks objects up again by instance
 * ID after calling out.
 */
#include "scene/gui/control.h"

#include <cmath>
#include <limits>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/script_language.h"
#include "scene/gui/label.h"
#include "scene/gui/panel.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

static Point2 gui_trunc(const Point2 &p_point) {
	return Point2(control_float_to_int(p_point.x), control_float_to_int(p_point.y));
}

// Null for ID 0, for a freed object and for one that is not a control, so one test after the call
// covers all three.
static Control *gui_control_by_id(uint32_t p_id) {
	Object *o = p_id ? ObjectDB::get_instance(p_id) : nullptr;
	return o ? o->cast_to<Control>() : nullptr;
}

// Group calls to the windows run at once, not through the queue: grab_focus looks at their outcome
// on its next line.
static const int GUI_WINDOW_GROUP_CALL = SceneTree::GROUP_CALL_REALTIME;

// ---------------------------------------------------------------------------
// [SECTION] layout
// ---------------------------------------------------------------------------

Size2 Control::get_parent_area_size() const {
	CHECK_COND_V(!is_inside_tree(), Size2());
	// The parent item comes before the viewport, the same order in which _enter_canvas picks the
	// object whose size signal it connects.
	if (data.parent_canvas_item) {
		return data.parent_canvas_item->get_item_rect().size;
	}
	if (data.viewport) {
		return data.viewport->get_visible_rect().size;
	}
	return Size2();
}

float Control::_get_parent_range(int p_idx) const {
	// Outside the tree the range is 1, so a ratio margin and its edge are the same number. Edges
	// are numbered left, top, right, bottom, so an odd index measures along y.
	if (!is_inside_tree()) {
		return 1.0;
	}
	if (data.parent_canvas_item) {
		const Size2 s = data.parent_canvas_item->get_item_rect().size;
		return (p_idx & 1) ? s.y : s.x;
	}
	if (data.viewport) {
		const Size2 s = data.viewport->get_visible_rect().size;
		return (p_idx & 1) ? s.y : s.x;
	}
	return 1.0;
}

// Margin from an edge. A ratio against an empty parent has no answer: the old
// margin stays rather than becoming NaN or infinite for good.
float Control::_s2a(float p_val, AnchorType p_anchor, float p_range, float p_old) {
	// For a range of 200 an edge at 150 gives 150 from the beginning, 50 from the end, a ratio of
	// 0.75, and -50 from the centre.
	switch (p_anchor) {
		case ANCHOR_BEGIN:
			return p_val;
		case ANCHOR_END:
			return p_range - p_val;
		case ANCHOR_RATIO:
			return p_range == 0 ? p_old : p_val / p_range;
		case ANCHOR_CENTER:
			return p_range * 0.5 - p_val;
	}
	return 0;
}

// The way back from a margin to an edge, rounded down to a whole pixel: a ratio of 0.333 in 200
// gives 66. Going to an edge and back can therefore drop a fraction.
float Control::_a2s(float p_val, AnchorType p_anchor, float p_range) {
	switch (p_anchor) {
		case ANCHOR_BEGIN:
			return std::floor(p_val);
		case ANCHOR_END:
			return std::floor(p_range - p_val);
		case ANCHOR_RATIO:
			return std::floor(p_val * p_range);
		case ANCHOR_CENTER:
			return std::floor(p_range * 0.5 - p_val);
	}
	return 0;
}

// Recomputes the cached rectangle from the four margins and the parent's size, and announces it
// only if it differs. It is the one place that writes cached_pos and cached_size; the setters
// change margins and then call it, and it also runs when the parent's rectangle or the viewport's
// size changes. Outside the tree nothing is computed, and entering the tree makes up for that.
void Control::_size_changed() {
	if (!is_inside_tree()) {
		return;
	}
	const Size2 parent_size = get_parent_area_size();
	float edge[4];
	for (int i = 0; i < 4; i++) {
		const float area = (i & 1) ? parent_size.y : parent_size.x;
		const float m = data.margins[i];
		// An unknown mode (reachable from scripts) lays out as ANCHOR_BEGIN.
		switch (data.anchors[i]) {
			case ANCHOR_END:
				edge[i] = area - m;
				break;
			case ANCHOR_RATIO:
				edge[i] = area * m;
				break;
			case ANCHOR_CENTER:
				edge[i] = area * 0.5 - m;
				break;
			default:
				edge[i] = m;
				break;
		}
	}
	const Point2 new_pos = Point2(edge[0], edge[1]).floor();
	// The edges are floored first and subtracted afterwards: 10.5 and 50.4 give 50 - 10 = 40,
	// where flooring the difference would give 39. Neighbours that share an edge value therefore
	// meet without a gap.
	Size2 new_size = Point2(edge[2], edge[3]).floor() - new_pos;
	const Size2 minsize = get_combined_minimum_size();
	// The minimum wins over the margins and pushes the right and bottom edges out; the position
	// stays.
	new_size.x = MAX(minsize.x, new_size.x);
	new_size.y = MAX(minsize.y, new_size.y);
	// An unchanged rectangle ends here, which stops a parent and child that react to each other
	// from going round without end.
	if (new_pos == data.cached_pos && new_size == data.cached_size) {
		return;
	}
	// Stored before the notification, so that handlers already read the new rectangle.
	data.cached_pos = new_pos;
	data.cached_size = new_size;
	const uint32_t id = get_instance_ID();
	notification(NOTIFICATION_RESIZED);
	if (!ObjectDB::get_instance(id)) {
		return;
	}
	item_rect_changed();
	if (!ObjectDB::get_instance(id)) {
		return;
	}
	_notify_transform();
}

// Inside the tree the margin is converted so that the edge stays where it is: in a range of 200, a
// left-based margin of 150 becomes 50 under ANCHOR_END. Outside the tree there is no range to
// convert with, so only the mode changes and the stored number is read in the new mode.
void Control::set_anchor(Margin p_margin, AnchorType p_anchor) {
	CHECK_INDEX(p_margin, 4);
	if (!is_inside_tree()) {
		data.anchors[p_margin] = p_anchor;
		return;
	}
	const float range = _get_range(p_margin);
	const float edge = _a2s(data.margins[p_margin], data.anchors[p_margin], range);
	data.anchors[p_margin] = p_anchor;
	data.margins[p_margin] = _s2a(edge, p_anchor, range, data.margins[p_margin]);
}

Control::AnchorType Control::get_anchor(Margin p_margin) const {
	CHECK_INDEX_V(p_margin, 4, ANCHOR_BEGIN);
	return data.anchors[p_margin];
}

void Control::set_margin(Margin p_margin, float p_value) {
	CHECK_INDEX(p_margin, 4);
	data.margins[p_margin] = p_value;
	_size_changed();
}

float Control::get_margin(Margin p_margin) const {
	CHECK_INDEX_V(p_margin, 4, 0);
	return data.margins[p_margin];
}

void Control::set_anchor_and_margin(Margin p_margin, AnchorType p_anchor, float p_pos) {
	CHECK_INDEX(p_margin, 4);
	// set_anchor converts the old margin, but that result is replaced by p_pos on the next line;
	// only the mode is kept from the call.
	set_anchor(p_margin, p_anchor);
	data.margins[p_margin] = p_pos;
	_size_changed();
}

// Writes raw margins, not positions: under ANCHOR_END the number counts back from the parent's far
// edge. set_pos is the call that takes coordinates in every mode.
void Control::set_begin(const Point2 &p_point) {
	data.margins[MARGIN_LEFT] = p_point.x;
	data.margins[MARGIN_TOP] = p_point.y;
	_size_changed();
}

void Control::set_end(const Point2 &p_point) {
	data.margins[MARGIN_RIGHT] = p_point.x;
	data.margins[MARGIN_BOTTOM] = p_point.y;
	_size_changed();
}

Point2 Control::get_begin() const {
	return Point2(data.margins[MARGIN_LEFT], data.margins[MARGIN_TOP]);
}

Point2 Control::get_end() const {
	return Point2(data.margins[MARGIN_RIGHT], data.margins[MARGIN_BOTTOM]);
}

// Moves the control and keeps its size. The present edges give width and height, the new edges
// follow from p_point, and each is turned back into a margin of its own anchor mode. With left 10
// and right 60, moving x to 30 gives edges 30 and 80.
void Control::set_pos(const Point2 &p_point) {
	const float pw = _get_range(0);
	const float ph = _get_range(1);
	const Size2 minsize = get_combined_minimum_size();
	float w = _a2s(data.margins[MARGIN_RIGHT], data.anchors[MARGIN_RIGHT], pw) - _a2s(data.margins[MARGIN_LEFT], data.anchors[MARGIN_LEFT], pw);
	float h = _a2s(data.margins[MARGIN_BOTTOM], data.anchors[MARGIN_BOTTOM], ph) - _a2s(data.margins[MARGIN_TOP], data.anchors[MARGIN_TOP], ph);
	// The margins may describe less than the minimum, which _size_changed would enlarge anyway;
	// using the larger value here keeps the margins in step with the real rectangle.
	w = MAX(w, minsize.x);
	h = MAX(h, minsize.y);
	const float edges[4] = { p_point.x, p_point.y, p_point.x + w, p_point.y + h };
	for (int i = 0; i < 4; i++) {
		// The old margin goes along as the fallback for a ratio in an empty parent.
		data.margins[i] = _s2a(edges[i], data.anchors[i], (i & 1) ? ph : pw, data.margins[i]);
	}
	_size_changed();
}

// Only the right and bottom margins move; the left and top edges stay. A size below the minimum is
// raised first, so the stored margins never ask for less than the control can take.
void Control::set_size(const Size2 &p_size) {
	const Size2 minsize = get_combined_minimum_size();
	const Size2 s(MAX(p_size.x, minsize.x), MAX(p_size.y, minsize.y));
	const float pw = _get_range(0);
	const float ph = _get_range(1);
	const float x = _a2s(data.margins[MARGIN_LEFT], data.anchors[MARGIN_LEFT], pw);
	const float y = _a2s(data.margins[MARGIN_TOP], data.anchors[MARGIN_TOP], ph);
	data.margins[MARGIN_RIGHT] = _s2a(x + s.x, data.anchors[MARGIN_RIGHT], pw, data.margins[MARGIN_RIGHT]);
	data.margins[MARGIN_BOTTOM] = _s2a(y + s.y, data.anchors[MARGIN_BOTTOM], ph, data.margins[MARGIN_BOTTOM]);
	_size_changed();
}

void Control::set_global_pos(const Point2 &p_point) {
	// Without a parent item the matrix stays the identity, and global and local positions are the
	// same.
	Matrix32 inv;
	if (data.parent_canvas_item) {
		inv = data.parent_canvas_item->get_global_transform().affine_inverse();
	}
	set_pos(inv.xform(p_point));
}

void Control::set_area_as_parent_rect(int p_margin) {
	// Anchors are written directly, since the margins set_anchor would convert are all overwritten
	// below. The margin is the gap to the parent on each side: 5 in a 100 wide parent gives edges
	// 5 and 95.
	data.anchors[MARGIN_LEFT] = ANCHOR_BEGIN;
	data.anchors[MARGIN_TOP] = ANCHOR_BEGIN;
	data.anchors[MARGIN_RIGHT] = ANCHOR_END;
	data.anchors[MARGIN_BOTTOM] = ANCHOR_END;
	for (int i = 0; i < 4; i++) {
		data.margins[i] = p_margin;
	}
	_size_changed();
}

Rect2 Control::get_window_rect() const {
	CHECK_COND_V(!is_inside_tree(), Rect2());
	Rect2 gr = get_global_rect();
	// The global rectangle is moved by the origin of the viewport's visible rectangle.
	gr.pos += get_viewport()->get_visible_rect().pos;
	return gr;
}

Size2 Control::get_minimum_size() const {
	Variant ret;
	// A script may supply the size; without one, or when the call does not succeed, the control
	// has no minimum of its own. C++ subclasses override the method instead.
	if (_script_call(SceneStringNames::singleton->get_minimum_size, nullptr, 0, ret)) {
		return ret;
	}
	return Size2();
}

Size2 Control::get_combined_minimum_size() const {
	const Size2 min = get_minimum_size();
	// Taken axis by axis: (20, 50) and a custom (40, 10) give (40, 50).
	return Size2(MAX(min.x, data.custom_minimum_size.x), MAX(min.y, data.custom_minimum_size.y));
}

void Control::set_custom_minimum_size(const Size2 &p_custom) {
	// A size that is not finite (from a script or a stored scene) would
	// reach every layout and scroll range above this control.
	CHECK_COND(!std::isfinite(p_custom.x) || !std::isfinite(p_custom.y));
	if (p_custom == data.custom_minimum_size) {
		return;
	}
	data.custom_minimum_size = p_custom;
	minimum_size_changed();
}

void Control::minimum_size_changed() {
	// Up the chain of parent controls until one already waits, without
	// recursion: a chain may be any number of controls deep.
	for (Control *c = this; c; c = c->is_toplevel_control() ? nullptr : c->data.parent_control) {
		if (!c->is_inside_tree() || c->data.min_size_update_pending) {
			return;
		}
		// The flag is set only once the call is queued: a full queue refuses
		// the push, and a flag set regardless would block every later
		// update. The queue refuses the controls above as well, so the walk
		// stops there instead of trying each of them.
		if (MessageQueue::get_singleton()->push_call(c, "_update_minimum_size") != OK) {
			return;
		}
		// Cleared by _update_minimum_size when the queued call runs, so several changes before a
		// flush cost one call a control.
		c->data.min_size_update_pending = true;
	}
}

bool Control::is_toplevel_control() const {
	// Marks where the upward walk of minimum_size_changed ends. The control has to be in the tree,
	// free of a parent item and of a window record, besides being set as top-level.
	return is_inside_tree() && !data.parent_canvas_item && !data.window_record && is_set_as_toplevel();
}

void Control::_update_minimum_size() {
	if (!is_inside_tree()) {
		return;
	}
	// Cleared before the work, so that a change made by the handlers below can queue a new update.
	data.min_size_update_pending = false;
	const Size2 minsize = get_combined_minimum_size();
	const uint32_t id = get_instance_ID();
	// The layout is redone only when the minimum has outgrown the current size: a 100 wide control
	// reacts to 120 but not to 80. The signal goes out in both cases, because a parent container
	// may want to give the room back.
	if (minsize.x > data.cached_size.x || minsize.y > data.cached_size.y) {
		_size_changed();
		if (!ObjectDB::get_instance(id)) {
			return;
		}
	}
	emit_signal(SceneStringNames::singleton->minimum_size_changed);
}

void Control::set_h_size_flags(int p_flags) {
	if (data.h_size_flags == p_flags) {
		return;
	}
	data.h_size_flags = p_flags;
	// Containers connect this signal to queue_sort; the early return above keeps an unchanged
	// value from causing a sort.
	emit_signal(SceneStringNames::singleton->size_flags_changed);
}

void Control::set_v_size_flags(int p_flags) {
	if (data.v_size_flags == p_flags) {
		return;
	}
	data.v_size_flags = p_flags;
	emit_signal(SceneStringNames::singleton->size_flags_changed);
}

// A ratio that is not finite would poison every share a container computes.
void Control::set_stretch_ratio(float p_ratio) {
	CHECK_COND(!std::isfinite(p_ratio));
	if (data.stretch_ratio == p_ratio) {
		return;
	}
	data.stretch_ratio = p_ratio;
	emit_signal(SceneStringNames::singleton->size_flags_changed);
}

bool Control::has_point(const Point2 &p_point) const {
	// A script can decide the shape; if it has no answer, the rectangle does. Left and top edges
	// belong to it, right and bottom do not: with size 100x20, (99, 19) is inside and (100, 0) is
	// outside, so controls side by side never both claim a point.
	if (get_script_instance()) {
		Variant ret;
		const Variant arg = p_point;
		const Variant *args[1] = { &arg };
		if (_script_call(SceneStringNames::singleton->has_point, args, 1, ret)) {
			return ret;
		}
	}
	return p_point.x >= 0 && p_point.y >= 0 && p_point.x < data.cached_size.x && p_point.y < data.cached_size.y;
}

bool Control::_script_call(const StringName &p_method, const Variant **p_args, int p_count, Variant &r_ret) const {
	ScriptInstance *si = get_script_instance();
	if (!si) {
		return false;
	}
	Variant::CallError ce;
	r_ret = si->call(p_method, p_args, p_count, ce);
	// False covers both a missing script and a call that failed, for instance on an undefined
	// method. Callers then take their built-in answer and must not use r_ret.
	return ce.error == Variant::CallError::CALL_OK;
}

Variant Control::edit_get_state() const {
	return get_rect();
}

void Control::edit_set_state(const Variant &p_state) {
	const Rect2 r = p_state;
	// Position first: set_size measures from the left and top edges that set_pos has just written.
	set_pos(r.pos);
	set_size(r.size);
}

void Control::edit_set_rect(const Rect2 &p_edit_rect) {
	// The position of the given rectangle is an offset from where the control is now, not a place
	// in the parent. Both parts are rounded to whole pixels.
	set_pos((data.cached_pos + p_edit_rect.pos).snapped(Vector2(1, 1)));
	set_size(p_edit_rect.size.snapped(Vector2(1, 1)));
}

Size2 Control::edit_get_minimum_size() const {
	return get_combined_minimum_size();
}

Rect2 Control::get_item_rect() const {
	return Rect2(Point2(), data.cached_size);
}

Matrix32 Control::get_transform() const {
	// A translation and nothing else. The fast pointer search relies on this when it adds up
	// positions in place of multiplying matrices.
	Matrix32 xf;
	xf.set_origin(data.cached_pos);
	return xf;
}

// ---------------------------------------------------------------------------
// [SECTION] entering and leaving the canvas and the tree
// ---------------------------------------------------------------------------

void Control::_enter_canvas() {
	// Finds the window, viewport and size source of this control and, for a top-level control,
	// registers it with its window. The results are raw pointers that are valid until _exit_canvas
	// clears them.
	data.window = nullptr;
	data.viewport = nullptr;
	data.parent_control = nullptr;
	data.parent_control = get_parent() ? get_parent()->cast_to<Control>() : nullptr;

	Node *parent = this;
	Control *candidate = this;
	bool layer_passed = false;
	bool toplevel_break = false;
	bool subwindow = true;
	// Under a parent control that is in the canvas, the walk above it would
	// repeat the parent's own: the same window and viewport. Of this node it
	// adds only whether it is a subwindow (a top-level control). So entering
	// a chain of controls costs one step a control, not one per ancestor.
	Control *pc = data.parent_control;
	if (pc && pc->is_inside_tree() && pc->data.window) {
		candidate = pc->data.window;
		data.viewport = pc->data.viewport;
		toplevel_break = is_set_as_toplevel();
		subwindow = toplevel_break;
		parent = nullptr;
	}
	while (parent) {
		Control *c = parent->cast_to<Control>();
		// The last control met on the way up wins, so the window is the topmost control. Controls
		// above a CanvasLayer are not considered, and the layer therefore gets a window of its
		// own.
		if (c && !layer_passed) {
			candidate = c;
			// An ordinary control ancestor makes this a plain child. One found only after a break
			// in the chain does not count against being a subwindow.
			if (c != this && !toplevel_break) {
				subwindow = false;
			}
		}
		CanvasItem *ci = parent->cast_to<CanvasItem>();
		// A node that is no canvas item, or an item set as top-level, cuts the chain of inherited
		// transforms.
		if (!ci || ci->is_set_as_toplevel()) {
			toplevel_break = true;
		}
		if (parent->cast_to<CanvasLayer>()) {
			layer_passed = true;
		}
		Viewport *vp = parent->cast_to<Viewport>();
		if (vp) {
			data.viewport = vp;
			break;
		}
		parent = parent->get_parent();
	}
	data.window = candidate;

	data.parent_canvas_item = get_parent_item();
	if (data.parent_canvas_item) {
		data.parent_canvas_item->connect(SceneStringNames::singleton->item_rect_changed, this, "_size_changed");
		// The ID of the connected object is kept, since _exit_canvas must disconnect from that
		// object and it may have been freed by then.
		data.size_source = data.parent_canvas_item->get_instance_ID();
	} else if (data.viewport) {
		data.viewport->connect("size_changed", this, "_size_changed");
		data.size_source = data.viewport->get_instance_ID();
	}

	// A top-level control inside another window joins that window's list, so it can be searched
	// ahead of the normal tree. SI is its list element, which makes leaving the list direct; the
	// dirty flag has the list sorted before its next use.
	if (subwindow && toplevel_break && data.window != this && data.window->data.window_record) {
		Window *w = data.window->data.window_record;
		if (!w->subwindows) {
			w->subwindows = memnew(List<Control *>);
		}
		data.SI = w->subwindows->push_back(this);
		w->subwindow_order_dirty = true;
	}
}

void Control::_exit_canvas() {
	// Undoes _enter_canvas. The connection goes first, while parent_canvas_item still tells which
	// of the two signals was used.
	Object *source = data.size_source ? ObjectDB::get_instance(data.size_source) : nullptr;
	if (source) {
		if (source == data.parent_canvas_item) {
			source->disconnect(SceneStringNames::singleton->item_rect_changed, this, "_size_changed");
		} else {
			source->disconnect("size_changed", this, "_size_changed");
		}
	}
	data.size_source = 0;
	data.parent_canvas_item = nullptr;
	Window *w = data.window ? data.window->data.window_record : nullptr;
	// Leaves the lists while data.window is still set. If the window's record is already gone,
	// _free_window_record has deleted the lists and cleared MI and SI.
	if (data.MI) {
		if (w && w->modal_stack) {
			w->modal_stack->erase(data.MI);
			// An empty list is deleted, so that a null pointer means no modal control;
			// window_has_modal_stack tests nothing else.
			if (w->modal_stack->empty()) {
				memdelete(w->modal_stack);
				w->modal_stack = nullptr;
			}
		}
		data.MI = nullptr;
	}
	if (data.SI) {
		if (w && w->subwindows) {
			w->subwindows->erase(data.SI);
			if (w->subwindows->empty()) {
				memdelete(w->subwindows);
				w->subwindows = nullptr;
			}
		}
		data.SI = nullptr;
	}
	data.viewport = nullptr;
	data.window = nullptr;
	data.parent_control = nullptr;
}

void Control::_create_window_record() {
	Window *w = memnew(Window);
	// Set before any child is added: children entering the canvas reach the record through
	// data.window.
	data.window_record = w;
	// The group name contains the viewport's ID, so each viewport addresses its own windows. The
	// "windows" group spans all of them and carries the calls for cancelled input, tooltips and
	// focus.
	add_to_group("_vp_gui_input" + itos(get_viewport()->get_instance_ID()));
	add_to_group("windows");

	Timer *timer = memnew(Timer);
	// The delay before a tooltip is a project setting, 0.7 by default. The timer is restarted by
	// _window_mouse_motion.
	timer->set_wait_time(GLOBAL_DEF("display/tooltip_delay", 0.7));
	add_child(timer);
	timer->connect("timeout", this, "_window_show_tooltip");
	w->tooltip_timer = timer->get_instance_ID();

	TooltipPanel *panel = memnew(TooltipPanel);
	add_child(panel);
	TooltipLabel *label = memnew(TooltipLabel);
	panel->add_child(label);
	// Top-level, so that the panel is positioned without the window's transform and is not found
	// by the normal walk over the children.
	panel->set_as_toplevel(true);
	panel->hide();
	// Adding the children may run scripts of this control; the record can be
	// gone by now.
	if (data.window_record != w) {
		return;
	}
	// Kept as IDs and resolved at each use, because scripts can free these nodes.
	w->tooltip_panel = panel->get_instance_ID();
	w->tooltip_label = label->get_instance_ID();

	if (get_tree()->is_editor_hint()) {
		// In the editor a mark on this control or on any ancestor turns off input for the whole
		// window.
		for (Node *n = this; n; n = n->get_parent()) {
			if (n->has_meta("_editor_disable_input")) {
				w->disable_input = true;
				break;
			}
		}
	}
}

void Control::_free_window_record() {
	Window *w = data.window_record;
	if (!w) {
		return;
	}
	// Detached before anything is deleted: code that runs during the deletions then finds no
	// record instead of a half-emptied one.
	data.window_record = nullptr;
	remove_from_group("_vp_gui_input" + itos(get_viewport()->get_instance_ID()));
	remove_from_group("windows");
	// The timer, tooltip panel and drag preview belong to the record, but each may already have
	// been freed, so each is looked up by ID first.
	if (Object *t = w->tooltip_timer ? ObjectDB::get_instance(w->tooltip_timer) : nullptr) {
		memdelete(t);
	}
	if (Object *p = w->tooltip_panel ? ObjectDB::get_instance(w->tooltip_panel) : nullptr) {
		memdelete(p);
	}
	if (Object *p = w->drag_preview ? ObjectDB::get_instance(w->drag_preview) : nullptr) {
		memdelete(p);
	}
	if (w->subwindows) {
		for (List<Control *>::Element *E = w->subwindows->front(); E; E = E->next()) {
			// The listed controls live on. Without clearing their element pointers, _exit_canvas
			// would later hold on to elements of a deleted list.
			E->get()->data.SI = nullptr;
		}
		memdelete(w->subwindows);
	}
	if (w->modal_stack) {
		for (List<Control *>::Element *E = w->modal_stack->front(); E; E = E->next()) {
			E->get()->data.MI = nullptr;
		}
		memdelete(w->modal_stack);
	}
	memdelete(w);
}

// Takes this control out of its window's pointers (no notification).
void Control::_clear_from_window(bool p_hidden) {
	Window *w = data.window ? data.window->data.window_record : nullptr;
	if (!w) {
		return;
	}
	// Each pointer is cleared only if it names this control. The button goes back to -1 together
	// with the focus, as the next press tests both.
	if (w->mouse_focus == this) {
		w->mouse_focus = nullptr;
		w->mouse_focus_button = -1;
	}
	if (w->key_focus == this) {
		w->key_focus = nullptr;
	}
	if (w->mouse_over == this) {
		w->mouse_over = nullptr;
	}
	if (w->tooltip_control == this) {
		w->tooltip_control = nullptr;
	}
	// When the window itself is hidden, a drag in progress ends too, since no release will reach
	// it.
	if (p_hidden && data.window == this) {
		w->drag_data = Variant();
		_free_drag_preview();
	}
}

void Control::_notification(int p_notification) {
	switch (p_notification) {
		case MainLoop::NOTIFICATION_WM_UNFOCUS_REQUEST: {
			if (data.window_record && data.window_record->key_focus) {
				data.window_record->key_focus->release_focus();
			}
		} break;
		case NOTIFICATION_ENTER_TREE: {
			// data.window was set by NOTIFICATION_ENTER_CANVAS, which has to come first. Only the
			// topmost control becomes a window; the layout is then computed for the first time.
			if (data.window == this) {
				_create_window_record();
			} else {
				data.window_record = nullptr;
			}
			_size_changed();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The pointers into the window are cleared before the record they live in can be
			// freed.
			_clear_from_window(false);
			_free_window_record();
		} break;
		case NOTIFICATION_MOVED_IN_PARENT: {
			if (data.parent_control) {
				// A new position among the siblings changes the drawing order: the parent and this
				// control are redrawn, and a subwindow list has to be sorted again.
				data.parent_control->update();
			}
			update();
			if (data.SI && data.window && data.window->data.window_record) {
				data.window->data.window_record->subwindow_order_dirty = true;
			}
		} break;
		case NOTIFICATION_PARENTED: {
			Control *parent = get_parent() ? get_parent()->cast_to<Control>() : nullptr;
			// A control without a theme of its own takes over the theme owner of its new parent,
			// together with its subtree. One with its own theme is left as it is.
			if (parent && data.theme.is_null() && parent->data.theme_owner) {
				_propagate_theme_changed(parent->data.theme_owner);
			}
		} break;
		case NOTIFICATION_UNPARENTED: {
			// The inherited owner is no longer above this control, so the pointer must not stay.
			if (data.theme.is_null() && data.theme_owner) {
				_propagate_theme_changed(nullptr);
			}
		} break;
		case NOTIFICATION_DRAW: {
			Matrix32 xf;
			// The server learns position and size here, at draw time, from the cached rectangle.
			xf.set_origin(data.cached_pos);
			VisualServer::get_singleton()->canvas_item_set_transform(get_canvas_item(), xf);
			VisualServer::get_singleton()->canvas_item_set_custom_rect(get_canvas_item(), true, Rect2(Point2(), data.cached_size));
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			if (is_visible()) {
				// The parent may have changed size in the meantime, so the rectangle is brought up
				// to date on showing.
				_size_changed();
			} else {
				// A hidden control must not keep focus or pointer. It also leaves the modal stack,
				// which can hand the key focus back, and the parents are told because it no longer
				// takes up room.
				_clear_from_window(true);
				_modal_stack_remove();
				minimum_size_changed();
			}
		} break;
		case NOTIFICATION_ENTER_CANVAS: {
			_enter_canvas();
		} break;
		case NOTIFICATION_EXIT_CANVAS: {
			_exit_canvas();
		} break;
		case NOTIFICATION_RESIZED: {
			emit_signal(SceneStringNames::singleton->resized);
		} break;
		case NOTIFICATION_MOUSE_ENTER: {
			emit_signal(SceneStringNames::singleton->mouse_enter);
		} break;
		case NOTIFICATION_MOUSE_EXIT: {
			emit_signal(SceneStringNames::singleton->mouse_exit);
		} break;
		case NOTIFICATION_FOCUS_ENTER: {
			emit_signal(SceneStringNames::singleton->focus_enter);
			update();
		} break;
		case NOTIFICATION_FOCUS_EXIT: {
			emit_signal(SceneStringNames::singleton->focus_exit);
			update();
		} break;
		case NOTIFICATION_THEME_CHANGED: {
			update();
		} break;
	}
}

// ---------------------------------------------------------------------------
// [SECTION] theme
// ---------------------------------------------------------------------------

template <class T>
bool Control::_find_override(const HashMap<StringName, T> &p_map, const StringName &p_name, T &r_value) {
	// Copies the value out only on a hit; on a miss r_value keeps what it had, and the caller goes
	// on to the themes.
	const T *v = p_map.getptr(p_name);
	if (!v) {
		return false;
	}
	r_value = *v;
	return true;
}

// The five kinds share one walk: overrides (null type only), the owner
// chain, then the default theme. Without a default theme (before start-up
// registration or after shutdown) a lookup answers null, black or 0.
namespace {
// Gives the shared walk one has/get pair for each value type, so that the macro below does not
// need to know which Theme method belongs to it.
template <class T>
struct GuiThemeKind;

template <>
struct GuiThemeKind<Ref<Texture>> {
	static bool has(const Theme *t, const StringName &n, const StringName &ty) { return t->has_icon(n, ty); }
	static Ref<Texture> get(const Theme *t, const StringName &n, const StringName &ty) { return t->get_icon(n, ty); }
};
template <>
struct GuiThemeKind<Ref<StyleBox>> {
	static bool has(const Theme *t, const StringName &n, const StringName &ty) { return t->has_stylebox(n, ty); }
	static Ref<StyleBox> get(const Theme *t, const StringName &n, const StringName &ty) { return t->get_stylebox(n, ty); }
};
template <>
struct GuiThemeKind<Ref<Font>> {
	static bool has(const Theme *t, const StringName &n, const StringName &ty) { return t->has_font(n, ty); }
	static Ref<Font> get(const Theme *t, const StringName &n, const StringName &ty) { return t->get_font(n, ty); }
};
template <>
struct GuiThemeKind<Color> {
	static bool has(const Theme *t, const StringName &n, const StringName &ty) { return t->has_color(n, ty); }
	static Color get(const Theme *t, const StringName &n, const StringName &ty) { return t->get_color(n, ty); }
};
template <>
struct GuiThemeKind<int> {
	static bool has(const Theme *t, const StringName &n, const StringName &ty) { return t->has_constant(n, ty); }
	static int get(const Theme *t, const StringName &n, const StringName &ty) { return t->get_constant(n, ty); }
};
} // namespace

// Defines the get and has method of one kind. Overrides count only when no type is asked for,
// because they belong to this control and not to another class. After that the search visits theme
// owners and not every ancestor: from an owner it goes to its parent and jumps straight to that
// parent's theme_owner. The control's own class name is the type unless one was given. m_fonts is
// an extra step for each theme, used for fonts alone.
#define CONTROL_THEME_LOOKUP(m_get, m_has, m_type, m_map, m_neutral, m_fonts)                                          \
	m_type Control::m_get(const StringName &p_name, const StringName &p_type) const {                                  \
		m_type value;                                                                                                  \
		if (!p_type.data_unique_pointer() && _find_override(data.m_map, p_name, value)) {                              \
			return value;                                                                                              \
		}                                                                                                              \
		const StringName &type = p_type ? p_type : get_type_name();                                                    \
		for (const Control *owner = data.theme_owner; owner;) {                                                        \
			const Theme *t = owner->data.theme.ptr();                                                                  \
			if (t && GuiThemeKind<m_type>::has(t, p_name, type)) {                                                     \
				return GuiThemeKind<m_type>::get(t, p_name, type);                                                     \
			}                                                                                                          \
			m_fonts;                                                                                                   \
			const Control *parent = owner->get_parent() ? owner->get_parent()->cast_to<Control>() : nullptr;           \
			owner = parent ? parent->data.theme_owner : nullptr;                                                       \
		}                                                                                                              \
		Ref<Theme> def = Theme::get_default();                                                                         \
		return def.is_valid() ? GuiThemeKind<m_type>::get(def.ptr(), p_name, type) : m_neutral;                        \
	}                                                                                                                  \
	bool Control::m_has(const StringName &p_name, const StringName &p_type) const {                                    \
		if (!p_type.data_unique_pointer() && data.m_map.has(p_name)) {                                                 \
			return true;                                                                                               \
		}                                                                                                              \
		const StringName &type = p_type ? p_type : get_type_name();                                                    \
		for (const Control *owner = data.theme_owner; owner;) {                                                        \
			const Theme *t = owner->data.theme.ptr();                                                                  \
			if (t && GuiThemeKind<m_type>::has(t, p_name, type)) {                                                     \
				return true;                                                                                           \
			}                                                                                                          \
			const Control *parent = owner->get_parent() ? owner->get_parent()->cast_to<Control>() : nullptr;           \
			owner = parent ? parent->data.theme_owner : nullptr;                                                       \
		}                                                                                                              \
		Ref<Theme> def = Theme::get_default();                                                                         \
		return def.is_valid() && GuiThemeKind<m_type>::has(def.ptr(), p_name, type);                                   \
	}

#define CONTROL_NO_FONT_STEP (void)0
// A theme with a default font ends the search for a font at that theme, ahead of any owner further
// up. The step is part of the get method only, so has_font reports named entries and not this
// fallback.
#define CONTROL_FONT_STEP                    \
	if (t && t->get_default_theme_font().is_valid()) { \
		return t->get_default_theme_font();  \
	}

CONTROL_THEME_LOOKUP(get_icon, has_icon, Ref<Texture>, icon_overrides, Ref<Texture>(), CONTROL_NO_FONT_STEP)
CONTROL_THEME_LOOKUP(get_stylebox, has_stylebox, Ref<StyleBox>, style_overrides, Ref<StyleBox>(), CONTROL_NO_FONT_STEP)
CONTROL_THEME_LOOKUP(get_font, has_font, Ref<Font>, font_overrides, Ref<Font>(), CONTROL_FONT_STEP)
CONTROL_THEME_LOOKUP(get_color, has_color, Color, color_overrides, Color(0, 0, 0, 1), CONTROL_NO_FONT_STEP)
CONTROL_THEME_LOOKUP(get_constant, has_constant, int, constant_overrides, 0, CONTROL_NO_FONT_STEP)

#undef CONTROL_THEME_LOOKUP
#undef CONTROL_NO_FONT_STEP
#undef CONTROL_FONT_STEP

void Control::_propagate_theme_changed(Control *p_owner) {
	const uint32_t id = get_instance_ID();
	// Children are handled before the control itself. A child with its own theme is skipped with
	// everything below it, since that subtree already has an owner. Children that are no controls
	// end the propagation on their branch.
	for (int i = 0; i < get_child_count(); i++) {
		Control *child = get_child(i)->cast_to<Control>();
		if (child && child->data.theme.is_null()) {
			child->_propagate_theme_changed(p_owner);
			if (!ObjectDB::get_instance(id)) {
				return;
			}
		}
	}
	// Stored before the notification, so that lookups made by the handlers already use the new
	// owner.
	data.theme_owner = p_owner;
	_theme_changed();
}

void Control::_theme_changed() {
	const uint32_t id = get_instance_ID();
	notification(NOTIFICATION_THEME_CHANGED);
	if (ObjectDB::get_instance(id)) {
		update();
	}
}

void Control::set_theme(const Ref<Theme> &p_theme) {
	if (data.theme != p_theme) {
		data.theme = p_theme;
	}
	// Also runs when the same theme is set again, which sends the notification to the subtree once
	// more.
	if (data.theme.is_valid()) {
		_propagate_theme_changed(this);
		return;
	}
	// Without its own theme the control falls back to whatever its parent inherits, or to no owner
	// at all.
	Control *parent = get_parent() ? get_parent()->cast_to<Control>() : nullptr;
	_propagate_theme_changed(parent ? parent->data.theme_owner : nullptr);
}

void Control::add_icon_override(const StringName &p_name, const Ref<Texture> &p_icon) {
	// Null is refused, so a stored override is always usable. An override is removed by setting
	// its "custom_..." property to nil in _set.
	CHECK_COND(p_icon.is_null());
	data.icon_overrides[p_name] = p_icon;
	_theme_changed();
}

void Control::add_style_override(const StringName &p_name, const Ref<StyleBox> &p_style) {
	CHECK_COND(p_style.is_null());
	data.style_overrides[p_name] = p_style;
	_theme_changed();
}

void Control::add_font_override(const StringName &p_name, const Ref<Font> &p_font) {
	CHECK_COND(p_font.is_null());
	data.font_overrides[p_name] = p_font;
	_theme_changed();
}

void Control::add_color_override(const StringName &p_name, const Color &p_color) {
	data.color_overrides[p_name] = p_color;
	_theme_changed();
}

void Control::add_constant_override(const StringName &p_name, int p_constant) {
	data.constant_overrides[p_name] = p_constant;
	_theme_changed();
}

bool Control::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	// A cheap test first, because every unknown property of the object may come through here.
	if (!name.begins_with("custom")) {
		return false;
	}
	// The part after the slash is the name in the theme: "custom_icons/arrow" gives "arrow".
	const StringName dname = name.get_slicec('/', 1);
	int kind;
	if (name.begins_with("custom_icons/")) {
		kind = 0;
	} else if (name.begins_with("custom_styles/")) {
		kind = 1;
	} else if (name.begins_with("custom_fonts/")) {
		kind = 2;
	} else if (name.begins_with("custom_colors/")) {
		kind = 3;
	} else if (name.begins_with("custom_constants/")) {
		kind = 4;
	} else {
		return false;
	}
	// Nil means back to the theme: the entry is erased, and erasing one that is not there is still
	// reported as handled.
	if (p_value.get_type() == Variant::NIL) {
		switch (kind) {
			case 0: data.icon_overrides.erase(dname); break;
			case 1: data.style_overrides.erase(dname); break;
			case 2: data.font_overrides.erase(dname); break;
			case 3: data.color_overrides.erase(dname); break;
			case 4: data.constant_overrides.erase(dname); break;
		}
		_theme_changed();
		return true;
	}
	switch (kind) {
		case 0: add_icon_override(dname, Ref<Texture>(p_value)); break;
		case 1: add_style_override(dname, Ref<StyleBox>(p_value)); break;
		case 2: add_font_override(dname, Ref<Font>(p_value)); break;
		case 3: add_color_override(dname, p_value); break;
		case 4: add_constant_override(dname, p_value); break;
	}
	_theme_changed();
	return true;
}

bool Control::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (!name.begins_with("custom")) {
		return false;
	}
	const StringName dname = name.get_slicec('/', 1);
	// A known kind without an override answers nil and still returns true, which tells a property
	// that is not set from one that does not exist.
	r_ret = Variant();
	if (name.begins_with("custom_icons/")) {
		if (const Ref<Texture> *v = data.icon_overrides.getptr(dname)) {
			r_ret = *v;
		}
	} else if (name.begins_with("custom_styles/")) {
		if (const Ref<StyleBox> *v = data.style_overrides.getptr(dname)) {
			r_ret = *v;
		}
	} else if (name.begins_with("custom_fonts/")) {
		if (const Ref<Font> *v = data.font_overrides.getptr(dname)) {
			r_ret = *v;
		}
	} else if (name.begins_with("custom_colors/")) {
		if (const Color *v = data.color_overrides.getptr(dname)) {
			r_ret = *v;
		}
	} else if (name.begins_with("custom_constants/")) {
		if (const int *v = data.constant_overrides.getptr(dname)) {
			r_ret = *v;
		}
	} else {
		return false;
	}
	return true;
}

void Control::_get_property_list(List<PropertyInfo> *p_list) const {
	// The names offered come from the control's own theme or else the default theme; owners
	// further up are not asked.
	Ref<Theme> theme = data.theme.is_valid() ? data.theme : Theme::get_default();
	if (theme.is_null()) {
		return;
	}
	const StringName type = get_type_name();
	// Only overridden entries carry the storage flag, so a saved scene holds the overrides and not
	// every name the theme knows. The others are merely listed in the editor.
	const int overridden = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | 16 | 32;
	const int listed = PROPERTY_USAGE_EDITOR | 16;
	List<StringName> names;
	theme->get_icon_list(type, &names);
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		p_list->push_back(PropertyInfo(Variant::OBJECT, "custom_icons/" + String(E->get()), PROPERTY_HINT_RESOURCE_TYPE, "Texture", data.icon_overrides.has(E->get()) ? overridden : listed));
	}
	names.clear();
	theme->get_stylebox_list(type, &names);
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		p_list->push_back(PropertyInfo(Variant::OBJECT, "custom_styles/" + String(E->get()), PROPERTY_HINT_RESOURCE_TYPE, "StyleBox", data.style_overrides.has(E->get()) ? overridden : listed));
	}
	names.clear();
	theme->get_font_list(type, &names);
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		p_list->push_back(PropertyInfo(Variant::OBJECT, "custom_fonts/" + String(E->get()), PROPERTY_HINT_RESOURCE_TYPE, "Font", data.font_overrides.has(E->get()) ? overridden : listed));
	}
	names.clear();
	theme->get_color_list(type, &names);
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		p_list->push_back(PropertyInfo(Variant::COLOR, "custom_colors/" + String(E->get()), PROPERTY_HINT_NONE, "", data.color_overrides.has(E->get()) ? overridden : listed));
	}
	names.clear();
	theme->get_constant_list(type, &names);
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		p_list->push_back(PropertyInfo(Variant::INT, "custom_constants/" + String(E->get()), PROPERTY_HINT_RANGE, "-16384,16384", data.constant_overrides.has(E->get()) ? overridden : listed));
	}
}

// ---------------------------------------------------------------------------
// [SECTION] windows and dispatch
// ---------------------------------------------------------------------------

void Control::_gui_input(const InputEvent &p_event) {
	_window_input_event(p_event);
}

void Control::accept_event() {
	if (is_inside_tree() && data.window && data.window->data.window_record) {
		// The flag sits in the window's record, where _window_call_input and _window_key read it
		// after each handler to stop the event going further.
		data.window->data.window_record->key_event_accepted = true;
		if (data.window->is_inside_tree()) {
			get_tree()->set_input_as_handled();
		}
	}
}

bool Control::is_window() const {
	return is_inside_tree() && data.window_record;
}

bool Control::window_has_modal_stack() const {
	return data.window && data.window->data.window_record && data.window->data.window_record->modal_stack;
}

void Control::_window_cancel_input_ID(int p_input) {
	if (data.window_record) {
		// Remembers the ID of an event that has been dealt with; _window_input_event drops an
		// event carrying the same ID.
		data.window_record->cancelled_input_ID = (uint32_t)p_input;
	}
}

void Control::_cancel_input_all(uint32_t p_id) {
	if (is_inside_tree()) {
		// Reaches every window, so that one event is not handled by a second window after the
		// first has used it.
		get_tree()->call_group(GUI_WINDOW_GROUP_CALL, SceneStringNames::singleton->windows, SceneStringNames::singleton->_cancel_input_ID, p_id);
	}
}

void Control::_input_text(const String &p_text) {
	if (data.window_record && data.window_record->key_focus) {
		data.window_record->key_focus->call("set_text", p_text);
	}
}

void Control::_window_sort_subwindows() {
	Window *w = data.window_record;
	// Sorting waits until someone needs the order. Raising or moving a subwindow only sets the
	// flag.
	if (!w || !w->subwindow_order_dirty) {
		return;
	}
	// Both lists end up with the topmost control at the back, which is where the pointer search
	// and the modal code begin.
	if (w->modal_stack) {
		w->modal_stack->sort_custom<CComparator>();
	}
	if (w->subwindows) {
		w->subwindows->sort_custom<CComparator>();
	}
	w->subwindow_order_dirty = false;
}

// An inverse transform; a singular one (a zero scale) leaves points where
// they were rather than dividing by zero.
static Matrix32 gui_safe_inverse(const Matrix32 &p_xf) {
	// The determinant of the 2x2 basis: a scale of (0, 1) gives 0 and the identity is returned,
	// while (2, 2) gives 4 and is inverted.
	const float det = p_xf.cols[0].x * p_xf.cols[1].y - p_xf.cols[0].y * p_xf.cols[1].x;
	if (det == 0 || !std::isfinite(det)) {
		return Matrix32();
	}
	return p_xf.affine_inverse();
}

// Finds the topmost control under a point. The window's subwindows are asked first, then the
// children from last to first, and the node itself at the end, which is the drawing order
// reversed. p_pos stays in canvas coordinates and p_xform is the transform of the node's parent.
// On a hit r_inv_xform maps canvas points into the found control; on a miss it is not written.
Control *Control::_find_control_at_pos(CanvasItem *p_node, const Point2 &p_pos, const Matrix32 &p_xform, Matrix32 &r_inv_xform) {
	if (!p_node) {
		return nullptr;
	}
	Control *c = p_node->is_gui_control() ? static_cast<Control *>(p_node) : nullptr;
	// A nested viewport is not searched through; the controls inside it belong to other windows.
	if (!c && p_node->cast_to<Viewport>()) {
		return nullptr;
	}
	// True only for the window itself, so its subwindows are looked at once for each search.
	if (c == this) {
		_window_sort_subwindows();
		if (data.window_record->subwindows) {
			for (List<Control *>::Element *E = data.window_record->subwindows->back(); E; E = E->prev()) {
				Control *sw = E->get();
				if (!sw->is_visible()) {
					continue;
				}
				Matrix32 xf;
				// A subwindow is reached outside the normal descent, so the transform above it is
				// fetched here.
				if (sw->data.parent_canvas_item) {
					xf = sw->data.parent_canvas_item->get_global_transform();
				}
				Control *ret = _find_control_at_pos(sw, p_pos, xf, r_inv_xform);
				if (ret) {
					return ret;
				}
			}
		}
	}
	if (p_node->is_hidden()) {
		return nullptr;
	}
	const Matrix32 matrix = p_xform * p_node->get_transform();
	// An unrotated, unscaled control takes the cheaper search, which carries an origin in place of
	// a matrix.
	if (c && matrix.cols[0] == Vector2(1, 0) && matrix.cols[1] == Vector2(0, 1)) {
		return _find_control_translated(c, p_pos, matrix.cols[2], r_inv_xform);
	}
	// A clipping control shows nothing outside its shape, so a point out there cannot hit its
	// children either.
	if (c && c->clips_input() && !c->has_point(gui_safe_inverse(matrix).xform(p_pos))) {
		return nullptr;
	}
	const int child_count = p_node->get_child_count();
	// The inside of the tooltip panel is not searched, so its label never becomes a target.
	if (child_count && !(data.window_record && p_node->get_instance_ID() == data.window_record->tooltip_panel)) {
		for (int i = child_count - 1; i >= 0; i--) {
			CanvasItem *ci = p_node->get_child(i)->cast_to<CanvasItem>();
			// Top-level items are left out because they do not follow this node's transform;
			// controls among them are reached through the subwindow list.
			if (!ci || ci->is_set_as_toplevel()) {
				continue;
			}
			Control *ret = _find_control_at_pos(ci, p_pos, matrix, r_inv_xform);
			if (ret) {
				return ret;
			}
		}
	}
	if (c && !c->hit.ignore_mouse && c->has_point(gui_safe_inverse(matrix).xform(p_pos))) {
		return _found_at(c, matrix, r_inv_xform);
	}
	return nullptr;
}

// How many children ahead the pointer search asks for the memory it will
// read.
static constexpr int GUI_SEARCH_PREFETCH = 24;

// The search below a control whose canvas transform is the translation by
// p_origin, the common case: every control's own transform is a translation,
// so until a canvas item of another kind turns up the transform of each item
// is its parent's origin plus its position, and the point in its space is
// the pointer minus that origin. That subtraction gives the value the
// general affine inverse computes for an identity basis, without the
// determinant, the divisions and the matrix products the general search
// would pay for every item it passes. Hidden controls never come here, and
// the window's subwindows were searched before it.
Control *Control::_find_control_translated(Control *p_control, const Point2 &p_pos, const Vector2 &p_origin, Matrix32 &r_inv_xform) {
	// Example: an origin of (100, 50) and a pointer at (130, 60) give the local point (30, 10).
	const Point2 local = p_pos - p_origin;
	int count = p_control->get_child_count();
	if (count && !(data.window_record && p_control->get_instance_ID() == data.window_record->tooltip_panel)) {
		if (p_control->clips_input() && !p_control->_has_point_fast(local)) {
			return nullptr;
		}
		// A control's fields sit at the same offset in every control: the
		// walk asks for the lines it will read of the children a few steps
		// ahead (a prefetch of a child that is not a control reads nothing
		// harmful), which hides most of the memory latency of a wide level.
		const uintptr_t hit_offset = reinterpret_cast<uintptr_t>(&hit) - reinterpret_cast<uintptr_t>(static_cast<const Node *>(this));
		// Reloaded after every call that may run a script (which may change
		// the children); the inline tests call nothing.
		Node *const *children = p_control->_get_children_ptr();
		for (int i = count - 1; i >= 0; i--) {
			if (i >= count) {
				continue; // a script removed children
			}
			if (i >= GUI_SEARCH_PREFETCH) {
				const Node *ahead = children[i - GUI_SEARCH_PREFETCH];
				__builtin_prefetch(ahead->_get_children_hint());
				__builtin_prefetch(reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(ahead) + hit_offset));
			}
			Node *child = children[i];
			Control *ret = nullptr;
			// For another kind of canvas item a translation may no longer be enough, so the
			// general search takes over with the matrix built from the origin.
			if (!child->is_gui_control()) {
				CanvasItem *ci = child->cast_to<CanvasItem>();
				if (!ci || ci->is_set_as_toplevel()) {
					continue;
				}
				Matrix32 matrix;
				matrix.cols[2] = p_origin;
				ret = _find_control_at_pos(ci, p_pos, matrix, r_inv_xform);
			} else {
				Control *cc = static_cast<Control *>(child);
				if (cc->is_set_as_toplevel() || cc->is_hidden()) {
					continue;
				}
				const Vector2 origin = p_origin + cc->data.cached_pos;
				if (cc->get_child_count()) {
					ret = _find_control_translated(cc, p_pos, origin, r_inv_xform);
				} else if (cc->hit.ignore_mouse) {
					// Only a control without children is dismissed by this flag; one with children
					// is still searched, since they may accept the pointer themselves.
					continue;
				} else if (!cc->hit.custom_has_point && !cc->get_script_instance()) {
					// A childless control with the plain rectangle, the
					// common leaf: the test without a call.
					const Point2 at = p_pos - origin;
					if (at.x >= 0 && at.y >= 0 && at.x < cc->data.cached_size.x && at.y < cc->data.cached_size.y) {
						Matrix32 matrix;
						matrix.cols[2] = origin;
						return _found_at(cc, matrix, r_inv_xform);
					}
					continue;
				} else if (cc->has_point(p_pos - origin)) {
					Matrix32 matrix;
					matrix.cols[2] = origin;
					return _found_at(cc, matrix, r_inv_xform);
				}
			}
			if (ret) {
				return ret;
			}
			count = p_control->get_child_count();
			children = p_control->_get_children_ptr();
		}
	}
	// Tested after the children, which are drawn on top of their parent.
	if (!p_control->hit.ignore_mouse && p_control->_has_point_fast(local)) {
		Matrix32 matrix;
		matrix.cols[2] = p_origin;
		return _found_at(p_control, matrix, r_inv_xform);
	}
	return nullptr;
}

// The end of a search that found p_control under canvas transform p_xform:
// none while it is (under) the drag preview.
Control *Control::_found_at(Control *p_control, const Matrix32 &p_xform, Matrix32 &r_inv_xform) {
	// The preview follows the pointer and would otherwise be hit each time. Null makes the search
	// go on to what lies beneath it, which is where the data will be dropped.
	Control *preview = _drag_preview();
	if (preview && (preview == p_control || preview->is_a_parent_of(p_control))) {
		return nullptr;
	}
	r_inv_xform = gui_safe_inverse(p_xform);
	return p_control;
}

// Delivers to the target and bubbles. A handler may free anything: every
// step starts from a control looked up again by instance ID.
void Control::_window_call_input(Control *p_control, const InputEvent &p_input) {
	// Takes the event up from the target to its parents. At each control the input methods run
	// first, then the "input_event" signal; after that an accepted event, a top-level control or,
	// for mouse events, stop_mouse ends the way. All parents get the same event, with the
	// coordinates worked out for the target.
	const uint32_t window_id = get_instance_ID();
	uint32_t id = p_control->get_instance_ID();
	const Variant ev = p_input;
	while (id) {
		Control *c = gui_control_by_id(id);
		if (!c) {
			return;
		}
		c->call_multilevel(SceneStringNames::singleton->_input_event, ev);
		// The window's own ID is tested first: data may be read only if this object still exists.
		if (!ObjectDB::get_instance(window_id) || !data.window_record || data.window_record->key_event_accepted) {
			return;
		}
		c = gui_control_by_id(id);
		if (!c) {
			return;
		}
		c->emit_signal(SceneStringNames::singleton->input_event, ev);
		if (!ObjectDB::get_instance(window_id) || !data.window_record) {
			return;
		}
		c = gui_control_by_id(id);
		if (!c || c->is_set_as_toplevel() || data.window_record->key_event_accepted) {
			return;
		}
		// Keys, joystick buttons and actions do not come through this test; stop_mouse holds back
		// mouse events alone.
		if (c->data.stop_mouse && (p_input.type == InputEvent::MOUSE_MOTION || p_input.type == InputEvent::MOUSE_BUTTON)) {
			return;
		}
		// The next step is again an ID, so a parent freed by then simply ends the loop.
		id = c->data.parent_control ? c->data.parent_control->get_instance_ID() : 0;
	}
}

bool Control::_modal_covers(Control *p_over) const {
	const Window *w = data.window_record;
	// Without a modal control nothing is blocked. Otherwise only the topmost modal control and
	// what lies below it in the tree may receive the pointer.
	if (!w->modal_stack || w->modal_stack->empty()) {
		return true;
	}
	Control *top = w->modal_stack->back()->get();
	return p_over == top || top->is_a_parent_of(p_over);
}

void Control::_set_cursor(Control *p_over, const Point2 &p_local) const {
	OS::get_singleton()->set_cursor_shape((OS::CursorShape)p_over->get_cursor_shape(p_local));
}

void Control::_window_input_event(InputEvent p_event) {
	Window *w = data.window_record;
	// Dropped before any state changes: no record, input turned off, an event some window has
	// already dealt with, or a hidden window.
	if (!w || w->disable_input || p_event.ID == w->cancelled_input_ID || !is_visible()) {
		return;
	}
	switch (p_event.type) {
		case InputEvent::MOUSE_BUTTON:
			_window_mouse_button(p_event);
			break;
		case InputEvent::MOUSE_MOTION:
			_window_mouse_motion(p_event);
			break;
		case InputEvent::KEY:
		case InputEvent::JOYSTICK_BUTTON:
		case InputEvent::ACTION:
			_window_key(p_event);
			break;
		default:
			break;
	}
}

// Handles presses and releases. A press closes modal controls it falls outside of, finds the
// target, gives it the key focus and delivers the event. The target keeps the mouse until the same
// button is released, so the release goes to the control that got the press, wherever the pointer
// is. A release without such a target ends a drag with a drop. The result is false when the event
// found no use.
bool Control::_window_mouse_button(const InputEvent &p_event) {
	Window *w = data.window_record;
	const uint32_t self_id = get_instance_ID();
	InputEvent ev = p_event;
	w->key_event_accepted = false;
	// From here on positions are in canvas coordinates; the canvas transform, such as a scroll or
	// zoom, is taken out.
	const Point2 mpos = gui_safe_inverse(get_canvas_transform()).xform(Point2(ev.mouse_button.x, ev.mouse_button.y));
	Matrix32 parent_xform;
	if (data.parent_canvas_item) {
		parent_xform = data.parent_canvas_item->get_global_transform();
	}

	if (ev.mouse_button.pressed) {
		// While one button is held, a press of another goes to the same target: no modal control
		// is closed and no new search is made.
		if (!(w->mouse_focus && w->mouse_focus_button != ev.mouse_button.button_index)) {
			// Closes modal controls from the top until one contains the point. With menu A and
			// submenu B open, a click inside A closes B only, and a click outside both closes
			// both.
			while (w->modal_stack && !w->modal_stack->empty()) {
				w->modal_stack->sort_custom<CComparator>();
				Control *top = w->modal_stack->back()->get();
				const Point2 local = gui_safe_inverse(top->get_global_transform()).xform(mpos);
				if (top->has_point(local)) {
					break;
				}
				// An exclusive modal control stays open and swallows the press, so nothing under
				// it reacts.
				if (top->data.modal_exclusive) {
					_cancel_input_all(ev.ID);
					if (ObjectDB::get_instance(self_id)) {
						get_tree()->set_input_as_handled();
					}
					return true;
				}
				// Notify, take off the stack and hide are three steps that may each run scripts,
				// hence the lookups between them. Removal from the stack also guarantees that the
				// loop gets shorter.
				const uint32_t top_id = top->get_instance_ID();
				top->notification(NOTIFICATION_MODAL_CLOSE);
				if (!ObjectDB::get_instance(self_id) || !data.window_record) {
					return true;
				}
				w = data.window_record;
				top = gui_control_by_id(top_id);
				if (top) {
					top->_modal_stack_remove();
					top = gui_control_by_id(top_id);
					if (top) {
						top->hide();
					}
				}
				if (!ObjectDB::get_instance(self_id) || !data.window_record) {
					return true;
				}
				w = data.window_record;
			}
			// The search also fills focus_inv_xform, which later presses, motions and the release
			// use to find the target's local coordinates.
			w->mouse_focus = _find_control_at_pos(this, mpos, parent_xform, w->focus_inv_xform);
			w->mouse_focus_button = ev.mouse_button.button_index;
			if (!w->mouse_focus) {
				return false;
			}
			if (ev.mouse_button.button_index == BUTTON_LEFT) {
				// A new left press starts a new drag measurement and drops data left from an
				// earlier drag.
				w->drag_accum = Vector2();
				w->drag_attempted = false;
				w->drag_data = Variant();
			}
		}
		ev.mouse_button.global_x = control_float_to_int(mpos.x);
		ev.mouse_button.global_y = control_float_to_int(mpos.y);
		// Example: with the target at (100, 50), a click at (130, 60) arrives as global (130, 60)
		// and local (30, 10).
		const Point2 local = w->focus_inv_xform.xform(mpos);
		ev.mouse_button.x = control_float_to_int(local.x);
		ev.mouse_button.y = control_float_to_int(local.y);
		Control *focus = w->mouse_focus;
		const uint32_t focus_id = focus->get_instance_ID();
		if (ScriptDebugger::get_singleton()) {
			Array arr;
			arr.push_back(focus->get_path());
			arr.push_back(focus->get_type());
			ScriptDebugger::get_singleton()->send_message("click_ctrl", arr);
		}
		// The key focus moves before the event is delivered, so the target's handler already finds
		// itself focused. Only the left button does this.
		if (focus->data.focus_mode != FOCUS_NONE && focus != w->key_focus && ev.mouse_button.button_index == BUTTON_LEFT) {
			focus->grab_focus();
			if (!ObjectDB::get_instance(self_id) || !data.window_record) {
				return true;
			}
			w = data.window_record;
		}
		// Grabbing the focus runs handlers, and the target may not have survived them.
		focus = gui_control_by_id(focus_id);
		if (focus && focus->can_process()) {
			_window_call_input(focus, ev);
		}
		if (!ObjectDB::get_instance(self_id)) {
			return true;
		}
		// The press is used up even if the target could not process it: other windows are told its
		// ID and the tree marks it as handled.
		_cancel_input_all(ev.ID);
		if (!ObjectDB::get_instance(self_id) || !data.window_record) {
			return true;
		}
		get_tree()->set_input_as_handled();
		if (Control *panel = _tooltip_panel()) {
			panel->hide();
		}
		return true;
	}

	// The preview goes away on release whether or not the data finds a taker.
	if (ev.mouse_button.button_index == BUTTON_LEFT && w->drag_preview) {
		_free_drag_preview();
	}
	// Once a drag has begun there is no mouse focus, so its release arrives here. The transform
	// from the last motion belongs to mouse_over and gives the local drop point.
	if (!w->mouse_focus) {
		if (w->mouse_over && w->drag_data.get_type() != Variant::NIL && ev.mouse_button.button_index == BUTTON_LEFT) {
			const Variant drag = w->drag_data;
			// Cleared before drop_data, so the data is dropped once and the handler may begin a
			// new drag.
			w->drag_data = Variant();
			w->mouse_over->drop_data(w->focus_inv_xform.xform(mpos), drag);
		}
		return false;
	}
	ev.mouse_button.global_x = control_float_to_int(mpos.x);
	ev.mouse_button.global_y = control_float_to_int(mpos.y);
	const Point2 local = w->focus_inv_xform.xform(mpos);
	ev.mouse_button.x = control_float_to_int(local.x);
	ev.mouse_button.y = control_float_to_int(local.y);
	if (w->mouse_focus->can_process()) {
		_window_call_input(w->mouse_focus, ev);
		if (!ObjectDB::get_instance(self_id) || !data.window_record) {
			return true;
		}
		w = data.window_record;
	}
	// Only the button that captured the mouse lets go of it: with left held, pressing and
	// releasing right leaves the target in place.
	if (ev.mouse_button.button_index == w->mouse_focus_button) {
		w->mouse_focus = nullptr;
		w->mouse_focus_button = -1;
	}
	if (w->drag_data.get_type() != Variant::NIL && ev.mouse_button.button_index == BUTTON_LEFT) {
		w->drag_data = Variant();
	}
	_cancel_input_all(ev.ID);
	if (ObjectDB::get_instance(self_id)) {
		get_tree()->set_input_as_handled();
	}
	return true;
}

// Starts drags, sends enter and exit, arms the tooltip and delivers the motion. The target is the
// control that holds the mouse or, without one, the topmost control under the pointer. The order
// matters: a drag that starts gives up the capture, and only then can the search find a drop
// target. Every call to a handler is followed by a check that the window and its record still
// exist.
void Control::_window_mouse_motion(const InputEvent &p_event) {
	Window *w = data.window_record;
	const uint32_t self_id = get_instance_ID();
	InputEvent ev = p_event;
	w->key_event_accepted = false;
	const Matrix32 inv_canvas = gui_safe_inverse(get_canvas_transform());
	const Point2 mpos = inv_canvas.xform(Point2(ev.mouse_motion.x, ev.mouse_motion.y));
	Matrix32 parent_xform;
	if (data.parent_canvas_item) {
		parent_xform = data.parent_canvas_item->get_global_transform();
	}
	// Speed and movement are directions, so only the basis is applied and not the offset of the
	// canvas.
	const Vector2 speed = inv_canvas.basis_xform(Vector2(ev.mouse_motion.speed_x, ev.mouse_motion.speed_y));
	const Vector2 rel = inv_canvas.basis_xform(Vector2(ev.mouse_motion.relative_x, ev.mouse_motion.relative_y));
	w->last_mouse_pos = mpos;

	if (!w->drag_attempted && w->mouse_focus && (ev.mouse_motion.button_mask & BUTTON_MASK_LEFT)) {
		w->drag_accum += rel;
		// The press turns into a drag after more than 10 units of summed movement: steps of (6, 0)
		// and (5, 0) add up to 11 and start it. Moving back and forth cancels out, as vectors are
		// added and not lengths.
		if (w->drag_accum.length() > 10.0) {
			// Taking the summed movement off again leads back to where the press happened, so the
			// control is asked about the item that was grabbed and not the one now under the
			// pointer.
			const Point2 at = w->focus_inv_xform.xform(mpos) - w->drag_accum;
			// Set before asking: a control that returns nil is not asked again until the next left
			// press.
			w->drag_attempted = true;
			const Variant drag = w->mouse_focus->get_drag_data(at);
			if (!ObjectDB::get_instance(self_id) || !data.window_record) {
				return;
			}
			w = data.window_record;
			w->drag_data = drag;
			if (drag.get_type() != Variant::NIL) {
				// Releases the capture, so that the controls under the pointer are found during
				// the drag.
				w->mouse_focus = nullptr;
			}
		}
	}

	Control *over = w->mouse_focus ? w->mouse_focus : _find_control_at_pos(this, mpos, parent_xform, w->focus_inv_xform);
	// Controls outside the topmost modal control get no motion. During a drag this is lifted, so
	// data can be carried out of a modal control.
	if (w->drag_data.get_type() == Variant::NIL && over && !_modal_covers(over)) {
		return;
	}
	if (over != w->mouse_over) {
		const uint32_t over_id = over ? over->get_instance_ID() : 0;
		// Exit is sent before enter, and mouse_over is cleared before the exit handler runs, so
		// nothing sees two controls entered at once.
		if (w->mouse_over) {
			Control *old = w->mouse_over;
			w->mouse_over = nullptr;
			old->notification(NOTIFICATION_MOUSE_EXIT);
			if (!ObjectDB::get_instance(self_id) || !data.window_record) {
				return;
			}
			w = data.window_record;
		}
		over = gui_control_by_id(over_id);
		if (over && over->is_inside_tree()) {
			w->mouse_over = over;
			over->notification(NOTIFICATION_MOUSE_ENTER);
			if (!ObjectDB::get_instance(self_id) || !data.window_record) {
				return;
			}
			w = data.window_record;
			over = gui_control_by_id(over_id);
			if (over && !over->is_inside_tree()) {
				over = nullptr;
			}
		}
	}
	const uint32_t over_id = over ? over->get_instance_ID() : 0;
	// Each motion first takes back the tooltip in every window; the timer is started again further
	// down. A tooltip therefore appears only after the pointer has rested for the whole delay.
	get_tree()->call_group(GUI_WINDOW_GROUP_CALL, SceneStringNames::singleton->windows, SceneStringNames::singleton->_cancel_tooltip);
	if (!ObjectDB::get_instance(self_id) || !data.window_record) {
		return;
	}
	w = data.window_record;
	over = gui_control_by_id(over_id);
	if (Control *preview = _drag_preview()) {
		preview->set_pos(mpos);
	}
	// Nothing under the pointer: the cursor becomes the arrow and the motion is not marked as
	// handled.
	if (!over) {
		OS::get_singleton()->set_cursor_shape(OS::CURSOR_ARROW);
		return;
	}
	ev.mouse_motion.global_x = control_float_to_int(mpos.x);
	ev.mouse_motion.global_y = control_float_to_int(mpos.y);
	ev.mouse_motion.speed_x = speed.x;
	ev.mouse_motion.speed_y = speed.y;
	ev.mouse_motion.relative_x = control_float_to_int(rel.x);
	ev.mouse_motion.relative_y = control_float_to_int(rel.y);
	// No tooltip is prepared while a button is held or when a modal control is in the way.
	if (ev.mouse_motion.button_mask == 0 && w->tooltip_timer && _modal_covers(over)) {
		if (Timer *timer = _tooltip_timer()) {
			w->tooltip_control = over;
			w->tooltip_pos = gui_safe_inverse(parent_xform * get_transform()).xform(mpos);
			timer->start();
		}
	}
	const Point2 local = w->focus_inv_xform.xform(mpos);
	// The event's int fields are set from the point itself: the truncated
	// point is a float again, and past the int range (a pointer over a
	// control scaled down a billion times) it rounds up to 2^31, which no
	// int holds.
	const Point2 ilocal = gui_trunc(local);
	ev.mouse_motion.x = control_float_to_int(local.x);
	ev.mouse_motion.y = control_float_to_int(local.y);
	_set_cursor(over, ilocal);
	if (over->can_process()) {
		_window_call_input(over, ev);
	}
	if (!ObjectDB::get_instance(self_id)) {
		return;
	}
	// The motion has been used by this window; the others drop it by its ID.
	_cancel_input_all(ev.ID);
	if (!ObjectDB::get_instance(self_id) || !data.window_record) {
		return;
	}
	get_tree()->set_input_as_handled();
	w = data.window_record;
	over = gui_control_by_id(over_id);
	if (over && w->drag_data.get_type() != Variant::NIL && (ev.mouse_motion.button_mask & BUTTON_MASK_LEFT)) {
		over->can_drop_data(ilocal, w->drag_data);
	}
}

// Offers the event to the focused control first. If that does not accept it, "ui_cancel" can close
// the topmost modal control, and the focus actions can move the key focus. Acceptance therefore
// lets a text field keep the arrow keys for itself.
void Control::_window_key(const InputEvent &p_event) {
	const uint32_t self_id = get_instance_ID();
	Window *w = data.window_record;
	if (w->key_focus) {
		w->key_event_accepted = false;
		const Variant ev = p_event;
		const uint32_t focus_id = w->key_focus->get_instance_ID();
		if (w->key_focus->can_process()) {
			w->key_focus->call_multilevel(SceneStringNames::singleton->_input_event, ev);
			if (!ObjectDB::get_instance(self_id) || !data.window_record) {
				return;
			}
			w = data.window_record;
			// The first call may have moved or dropped the focus, so the signal goes to whoever
			// holds it now.
			if (w->key_focus) {
				w->key_focus->emit_signal(SceneStringNames::singleton->input_event, ev);
				if (!ObjectDB::get_instance(self_id) || !data.window_record) {
					return;
				}
				w = data.window_record;
			}
		}
		(void)focus_id;
		// An accepted event goes neither to the modal stack nor to focus movement, and the other
		// windows are told to ignore it.
		if (w->key_event_accepted) {
			_cancel_input_all(p_event.ID);
			return;
		}
	}
	if (p_event.is_pressed() && p_event.is_action("ui_cancel") && w->modal_stack && !w->modal_stack->empty()) {
		w->modal_stack->sort_custom<CComparator>();
		Control *top = w->modal_stack->back()->get();
		// An exclusive modal control ignores the cancel action. Otherwise one press closes one
		// level, unlike a click, which can close several.
		if (!top->data.modal_exclusive) {
			const uint32_t top_id = top->get_instance_ID();
			top->notification(NOTIFICATION_MODAL_CLOSE);
			if ((top = gui_control_by_id(top_id))) {
				top->_modal_stack_remove();
			}
			if ((top = gui_control_by_id(top_id))) {
				top->hide();
			}
			if (!ObjectDB::get_instance(self_id) || !data.window_record) {
				return;
			}
			w = data.window_record;
		}
	}
	// The key focus is read again here, because closing a modal control may have handed it back to
	// an earlier owner.
	if (w->key_focus && p_event.is_pressed()) {
		Control *from = w->key_focus;
		Control *next = nullptr;
		bool matched = false;
		if (p_event.is_action("ui_focus_next")) {
			next = from->find_next_valid_focus();
			matched = true;
		}
		if (p_event.is_action("ui_focus_prev")) {
			next = from->find_prev_valid_focus();
			matched = true;
		}
		static const struct {
			const char *action;
			Margin side;
		} directions[] = {
			{ "ui_up", MARGIN_TOP },
			{ "ui_left", MARGIN_LEFT },
			{ "ui_right", MARGIN_RIGHT },
			{ "ui_down", MARGIN_BOTTOM },
		};
		// Looked at after next and prev, so if one event matches several actions the last match
		// decides.
		for (const auto &d : directions) {
			if (p_event.is_action(d.action)) {
				next = from->_get_focus_neighbour(d.side);
				matched = true;
			}
		}
		// If there is nowhere to go, the event is not cancelled and stays open to other windows.
		if (matched && next) {
			next->grab_focus();
			if (ObjectDB::get_instance(self_id)) {
				_cancel_input_all(p_event.ID);
			}
		}
	}
}

void Control::show_modal(bool p_exclusive) {
	CHECK_COND(!is_inside_tree());
	// clang-format off
	CHECK_COND(!data.SI && data.window!=this);
	// clang-format on
	CHECK_COND(!data.window);
	// Only a subwindow or the window itself can be modal, and the window must have a record to
	// hold the stack.
	CHECK_COND(!data.window->data.window_record);
	// Hiding also takes a control that is already modal off the stack, so calling this twice does
	// not enter it twice.
	if (is_visible()) {
		hide();
	}
	CHECK_COND(data.MI);
	// Hiding may have run scripts that took the control out of the tree.
	CHECK_COND(!is_inside_tree() || !data.window || !data.window->data.window_record);
	// Shown and raised before it joins the stack, because either step may run scripts; the state
	// is tested once more afterwards.
	show();
	raise();
	if (!is_inside_tree() || !data.window || !data.window->data.window_record || data.MI) {
		return;
	}
	Window *w = data.window->data.window_record;
	if (!w->modal_stack) {
		w->modal_stack = memnew(List<Control *>);
	}
	data.MI = w->modal_stack->push_back(this);
	data.modal_exclusive = p_exclusive;
	// Remembers who had the key focus, so closing can give it back. An ID is kept because that
	// control may be freed in the meantime.
	data.modal_prev_focus_owner = w->key_focus ? w->key_focus->get_instance_ID() : 0;
}

// Takes the control off the stack and settles who gets the focus back. When another modal control
// lies above, the remembered owner is handed to it: if A was opened over X and B over A, closing A
// leaves B to return the focus to X. Only when nothing lies above is the focus returned right
// away.
void Control::_modal_stack_remove() {
	Window *w = data.window ? data.window->data.window_record : nullptr;
	if (w && data.MI) {
		// Read before the erase, which makes the element invalid.
		List<Control *>::Element *next = data.MI->next();
		if (w->modal_stack) {
			w->modal_stack->erase(data.MI);
			if (w->modal_stack->empty()) {
				memdelete(w->modal_stack);
				w->modal_stack = nullptr;
			}
		}
		data.MI = nullptr;
		if (data.modal_prev_focus_owner) {
			if (next) {
				next->get()->data.modal_prev_focus_owner = data.modal_prev_focus_owner;
				data.modal_prev_focus_owner = 0;
				return;
			}
		}
	}
	_restore_prev_focus();
}

void Control::_restore_prev_focus() {
	if (!data.modal_prev_focus_owner) {
		return;
	}
	Control *c = gui_control_by_id(data.modal_prev_focus_owner);
	// A freed, removed or hidden owner gets no focus. The ID is cleared before the grab, whose
	// handlers may come back here.
	if (c && c->is_inside_tree() && c->is_visible()) {
		data.modal_prev_focus_owner = 0;
		c->grab_focus();
	}
}

// Hands a held mouse button over to this control. The old target gets a made-up release and this
// one a made-up press, each in its own local coordinates. Both are queued in that order, so the
// old target has ended its press before the new one begins. Without a captured mouse there is
// nothing to hand over.
void Control::grab_click_focus() {
	CHECK_COND(!is_inside_tree());
	if (!data.window || !data.window->data.window_record) {
		return;
	}
	Window *w = data.window->data.window_record;
	if (!w->mouse_focus || w->mouse_focus == this) {
		return;
	}
	InputEvent ie;
	ie.type = InputEvent::MOUSE_BUTTON;
	Point2 p = gui_safe_inverse(w->mouse_focus->get_global_transform()).xform(w->last_mouse_pos);
	ie.mouse_button.x = control_float_to_int(p.x);
	ie.mouse_button.y = control_float_to_int(p.y);
	ie.mouse_button.button_index = w->mouse_focus_button;
	ie.mouse_button.pressed = false;
	MessageQueue::get_singleton()->push_call(w->mouse_focus, "_input_event", ie);
	w->mouse_focus = this;
	// Goes together with mouse_focus: later motions and the release are converted with this
	// transform.
	w->focus_inv_xform = gui_safe_inverse(get_global_transform());
	p = w->focus_inv_xform.xform(w->last_mouse_pos);
	ie.mouse_button.x = control_float_to_int(p.x);
	ie.mouse_button.y = control_float_to_int(p.y);
	ie.mouse_button.pressed = true;
	MessageQueue::get_singleton()->push_call(this, "_input_event", ie);
}

void Control::warp_mouse(const Point2 &p_to_pos) {
	CHECK_COND(!is_inside_tree());
	get_viewport()->warp_mouse(get_global_transform().xform(p_to_pos));
}

void Control::set_ignore_mouse(bool p_ignore) {
	hit.ignore_mouse = p_ignore;
}

void Control::set_stop_mouse(bool p_stop) {
	data.stop_mouse = p_stop;
}

// ---------------------------------------------------------------------------
// [SECTION] focus
// ---------------------------------------------------------------------------

void Control::set_focus_mode(FocusMode p_focus_mode) {
	// A control that can no longer take the focus must not keep it, so it is released before the
	// mode changes.
	if (is_inside_tree() && p_focus_mode == FOCUS_NONE && data.focus_mode != FOCUS_NONE && has_focus()) {
		release_focus();
	}
	data.focus_mode = p_focus_mode;
}

bool Control::has_focus() const {
	// The window's record is the only place where focus is kept, so at most one control for each
	// window can answer true.
	return data.window && data.window->data.window_record && data.window->data.window_record->key_focus == this;
}

void Control::_window_remove_focus() {
	Window *w = data.window_record;
	if (!w || !w->key_focus) {
		return;
	}
	Control *f = w->key_focus;
	// Cleared before the notification, so the handler finds the focus free and a nested call ends
	// at the test above.
	w->key_focus = nullptr;
	f->notification(NOTIFICATION_FOCUS_EXIT, true);
}

void Control::grab_focus() {
	CHECK_COND(!is_inside_tree());
	CHECK_COND(!data.window);
	// Refused quietly for a control that takes no focus; the misuse checks above are the ones that
	// report.
	if (data.focus_mode == FOCUS_NONE || !data.window->data.window_record) {
		return;
	}
	if (data.window->data.window_record->key_focus == this) {
		return;
	}
	const uint32_t id = get_instance_ID();
	// Numbers the attempts. If this grab is 6 and an exit handler makes another control grab the
	// focus, the count becomes 7, the comparison below fails and this older grab gives way.
	const uint32_t grab = ++data.window->data.window_record->focus_grabs;
	// Every window drops its focus, not only this one, so a single control in all windows holds
	// the keyboard.
	get_tree()->call_group(GUI_WINDOW_GROUP_CALL, SceneStringNames::singleton->windows, SceneStringNames::singleton->_window_remove_focus);
	// The FOCUS_EXIT handlers ran scripts: this control may be gone, hidden,
	// moved to another window, or another grab may have happened meanwhile.
	if (!ObjectDB::get_instance(id) || !is_inside_tree() || !is_visible() || !data.window || !data.window->data.window_record) {
		return;
	}
	Window *w = data.window->data.window_record;
	if (w->focus_grabs != grab || w->key_focus) {
		return;
	}
	w->key_focus = this;
	notification(NOTIFICATION_FOCUS_ENTER);
	if (!ObjectDB::get_instance(id)) {
		return;
	}
	if (bool(GLOBAL_DEF("debug/print_clicked_control", false))) {
		print_line(String(get_path()) + " - focus");
	}
	update();
}

void Control::release_focus() {
	CHECK_COND(!is_inside_tree());
	CHECK_COND(!data.window);
	// A control without the focus must not take it away from another.
	if (!has_focus()) {
		return;
	}
	const uint32_t id = get_instance_ID();
	get_tree()->call_group(GUI_WINDOW_GROUP_CALL, SceneStringNames::singleton->windows, SceneStringNames::singleton->_window_remove_focus);
	if (ObjectDB::get_instance(id)) {
		update();
	}
}

Control *Control::get_focus_owner() const {
	CHECK_COND_V(!is_inside_tree(), nullptr);
	CHECK_COND_V(!data.window, nullptr);
	CHECK_COND_V(!data.window->data.window_record, nullptr);
	return data.window->data.window_record->key_focus;
}

void Control::set_focus_neighbour(Margin p_margin, const NodePath &p_neighbour) {
	CHECK_INDEX(p_margin, 4);
	data.focus_neighbours[p_margin] = p_neighbour;
}

NodePath Control::get_focus_neighbour(Margin p_margin) const {
	CHECK_INDEX_V(p_margin, 4, NodePath());
	return data.focus_neighbours[p_margin];
}

static bool gui_focus_candidate(Node *p_node) {
	Control *c = p_node ? p_node->cast_to<Control>() : nullptr;
	// The walks go through shown controls that are not top-level; a subwindow is a closed area for
	// the focus order.
	return c && c->is_visible() && !c->is_set_as_toplevel();
}

// Whether a walk may stop at p_control: a hidden control takes no focus,
// and a walk from inside a hidden part passes hidden parents and windows.
static bool gui_focus_stop(const Control *p_control) {
	return p_control->get_focus_mode() == Control::FOCUS_ALL && p_control->is_visible();
}

// The walks end at the starting control or at a shown FOCUS_ALL control; one
// that can never come back to its start (a hidden start with no such control
// around) ends after it reaches its wrap target a second time.
Control *Control::find_next_valid_focus() const {
	// Walks the controls in tree order, parent before children, until one may take the focus. With
	// A holding B and C, followed by D, the order is A, B, C, D. Past the end it starts again at
	// the enclosing top-level control or the window.
	const Control *from = this;
	const Control *wrap_target = nullptr;
	int wraps = 0;
	while (true) {
		Control *next_child = nullptr;
		for (int i = 0; i < from->get_child_count(); i++) {
			if (gui_focus_candidate(from->get_child(i))) {
				next_child = from->get_child(i)->cast_to<Control>();
				break;
			}
		}
		// No child to go down to: climb until an ancestor has a later sibling, without leaving the
		// top-level control or the chain of parent controls.
		if (!next_child) {
			const Node *at = from;
			while (at && !next_child) {
				const Control *ac = at->cast_to<Control>();
				if ((ac && ac->is_set_as_toplevel()) || !at->get_parent() || !at->get_parent()->cast_to<Control>()) {
					break;
				}
				Node *parent = at->get_parent();
				for (int i = at->get_position_in_parent() + 1; i < parent->get_child_count(); i++) {
					if (gui_focus_candidate(parent->get_child(i))) {
						next_child = parent->get_child(i)->cast_to<Control>();
						break;
					}
				}
				at = parent;
			}
		}
		// The end of the order is reached. The wrap target is the nearest top-level control at or
		// above this one, or else the window.
		if (!next_child) {
			const Control *c = this;
			while (c && !c->is_set_as_toplevel()) {
				Control *p = c->get_parent() ? c->get_parent()->cast_to<Control>() : nullptr;
				if (!p) {
					c = data.window;
					break;
				}
				c = p;
			}
			next_child = const_cast<Control *>(c);
			if (!next_child) {
				return nullptr;
			}
			if (next_child == wrap_target && ++wraps >= 2) {
				return nullptr;
			}
			wrap_target = next_child;
		}
		// A full round came back to the start: the control is its own successor if it may take the
		// focus.
		if (next_child == this) {
			return gui_focus_stop(this) ? next_child : nullptr;
		}
		if (gui_focus_stop(next_child)) {
			return next_child;
		}
		// Passed over but not skipped: the walk goes on into the children of a control that takes
		// no focus itself.
		from = next_child;
	}
}

Control *Control::_prev_control(Control *p_from) {
	while (true) {
		// Always takes the last candidate child and goes down to the end, which gives the control
		// that comes last in tree order below p_from.
		Control *child = nullptr;
		for (int i = p_from->get_child_count() - 1; i >= 0; i--) {
			if (gui_focus_candidate(p_from->get_child(i))) {
				child = p_from->get_child(i)->cast_to<Control>();
				break;
			}
		}
		if (!child) {
			return p_from;
		}
		p_from = child;
	}
}

// The reverse of find_next_valid_focus. The predecessor is the last control inside the previous
// sibling or, for a first child, the parent: from D the order is D, C, B, A. At the top it wraps
// to the very last control below.
Control *Control::find_prev_valid_focus() const {
	Control *from = const_cast<Control *>(this);
	const Control *wrap_target = nullptr;
	int wraps = 0;
	while (true) {
		Control *parent = from->get_parent() ? from->get_parent()->cast_to<Control>() : nullptr;
		if (!from->is_set_as_toplevel() && parent) {
			Control *prev = nullptr;
			for (int i = from->get_position_in_parent() - 1; i >= 0; i--) {
				if (gui_focus_candidate(parent->get_child(i))) {
					prev = parent->get_child(i)->cast_to<Control>();
					break;
				}
			}
			from = prev ? _prev_control(prev) : parent;
		} else {
			if (from == wrap_target && ++wraps >= 2) {
				return nullptr;
			}
			wrap_target = from;
			from = _prev_control(from);
		}
		if (from == this) {
			return gui_focus_stop(this) ? from : nullptr;
		}
		if (gui_focus_stop(from)) {
			return from;
		}
	}
}

// Shortest distance between the segments p1-q1 and p2-q2. s and t are the places of the nearest
// points along each, from 0 at the start to 1 at the end. Segments as short as a point are handled
// apart, as they would divide by zero. For (0,0)-(10,0) and (0,5)-(10,5) the lines are parallel, s
// and t become 0 and the distance is 5.
static float gui_segment_distance(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2, const Vector2 &q2) {
	const Vector2 u = q1 - p1;
	const Vector2 v = q2 - p2;
	const Vector2 r = p1 - p2;
	const float a = u.dot(u);
	const float e = v.dot(v);
	const float f = v.dot(r);
	const float eps = 0.00001;
	float s, t;
	if (a <= eps && e <= eps) {
		s = t = 0;
	} else if (a <= eps) {
		s = 0;
		t = CLAMP(f / e, 0, 1);
	} else {
		const float c = u.dot(r);
		if (e <= eps) {
			t = 0;
			s = CLAMP(-c / a, 0, 1);
		} else {
			const float b = u.dot(v);
			const float denom = a * e - b * b;
			s = denom != 0 ? CLAMP((b * f - c * e) / denom, 0, 1) : 0;
			t = (b * s + f) / e;
			// If the nearest point falls beyond an end of the second segment, t is set to that end
			// and s is worked out again for it.
			if (t < 0) {
				t = 0;
				s = CLAMP(-c / a, 0, 1);
			} else if (t > 1) {
				t = 1;
				s = CLAMP((b - c) / a, 0, 1);
			}
		}
	}
	return ((p1 + u * s) - (p2 + v * t)).length();
}

static void gui_corners(const Control *p_c, Point2 *r_points) {
	// Corners in order around the rectangle, so corner i and corner (i + 1) % 4 always bound one
	// side. Global coordinates make controls under different parents comparable.
	const Matrix32 xf = p_c->get_global_transform();
	const Rect2 r = p_c->get_item_rect();
	r_points[0] = xf.xform(r.pos);
	r_points[1] = xf.xform(r.pos + Point2(r.size.x, 0));
	r_points[2] = xf.xform(r.pos + r.size);
	r_points[3] = xf.xform(r.pos + Point2(0, r.size.y));
}

Control *Control::_get_focus_neighbour(Margin p_margin, int p_count) {
	CHECK_INDEX_V(p_margin, 4, nullptr);
	// Neighbour paths can lead in a circle through hidden controls; the count ends such a chain.
	if (p_count >= 512) {
		return nullptr;
	}
	// A path set by hand comes before the geometry. If its control is hidden or takes no focus,
	// that control's own neighbour on the same side is asked in turn.
	if (!data.focus_neighbours[p_margin].is_empty()) {
		Node *n = get_node(data.focus_neighbours[p_margin]);
		if (!n) {
			return nullptr;
		}
		Control *c = n->cast_to<Control>();
		if (!c) {
			EXPLAIN("Next focus node is not a control: " + String(n->get_name()));
			FAIL_NOW_V(nullptr);
		}
		if (c->is_hidden() || c->data.focus_mode == FOCUS_NONE) {
			return c->_get_focus_neighbour(p_margin, p_count + 1);
		}
		return c;
	}
	// Indexed by margin: left, top, right, bottom, with y growing downwards.
	static const Vector2 dirs[4] = { Vector2(-1, 0), Vector2(0, -1), Vector2(1, 0), Vector2(0, 1) };
	const Vector2 dir = dirs[p_margin];
	Point2 points[4];
	gui_corners(this, points);
	// How far this control reaches in the wanted direction: from x 10 to 60 and looking right it
	// is 60, looking left it is -10.
	float far_extent = -10000000.0;
	for (int i = 0; i < 4; i++) {
		far_extent = MAX(far_extent, dir.dot(points[i]));
	}
	Node *base = this;
	// The search stays inside the nearest subwindow or the window, so arrow keys do not leave a
	// popup.
	while (base) {
		Control *c = base->cast_to<Control>();
		if (c && (c->data.SI || c == data.window)) {
			break;
		}
		base = base->get_parent();
	}
	if (!base) {
		return nullptr;
	}
	// The search accepts only distances below this starting value.
	float dist = 10000000.0;
	Control *best = nullptr;
	_window_find_focus_neighbour(dir, base, points, far_extent, dist, &best);
	return best;
}

void Control::_window_find_focus_neighbour(const Vector2 &p_dir, Node *p_at, const Point2 *p_points, float p_min, float &r_closest_dist, Control **r_closest) {
	if (p_at->cast_to<Viewport>()) {
		return;
	}
	Control *c = p_at->cast_to<Control>();
	// Only FOCUS_ALL controls are reachable this way; FOCUS_CLICK ones are passed over, though
	// their children are still visited.
	if (c && c != this && c->data.focus_mode == FOCUS_ALL && c->is_visible()) {
		Point2 points[4];
		gui_corners(c, points);
		float near_extent = 10000000.0;
		for (int i = 0; i < 4; i++) {
			near_extent = MIN(near_extent, p_dir.dot(points[i]));
		}
		// The candidate has to lie entirely beyond this control. Looking right from an edge at 60,
		// one that begins at 70 qualifies and one that begins at 50 does not; the small tolerance
		// admits controls that touch.
		if (near_extent > p_min - 0.00001) {
			for (int i = 0; i < 4; i++) {
				for (int j = 0; j < 4; j++) {
					const float d = gui_segment_distance(p_points[i], p_points[(i + 1) % 4], points[j], points[(j + 1) % 4]);
					// The nearest pair of sides counts. A strict comparison keeps the first
					// control in tree order when two are equally far.
					if (d < r_closest_dist) {
						r_closest_dist = d;
						*r_closest = c;
					}
				}
			}
		}
	}
	for (int i = 0; i < p_at->get_child_count(); i++) {
		Node *child = p_at->get_child(i);
		Control *cc = child->cast_to<Control>();
		// A subwindow is a search area of its own and is not entered from outside.
		if (cc && cc->data.SI) {
			continue;
		}
		_window_find_focus_neighbour(p_dir, child, p_points, p_min, r_closest_dist, r_closest);
	}
}

// ---------------------------------------------------------------------------
// [SECTION] tooltips and drag and drop
// ---------------------------------------------------------------------------

Timer *Control::_tooltip_timer() const {
	// Null unless the node still exists, still is a timer and is in the tree, where it can run.
	// Callers go without a tooltip otherwise.
	Object *o = data.window_record && data.window_record->tooltip_timer ? ObjectDB::get_instance(data.window_record->tooltip_timer) : nullptr;
	Timer *t = o ? o->cast_to<Timer>() : nullptr;
	return t && t->is_inside_tree() ? t : nullptr;
}

Control *Control::_tooltip_panel() const {
	Control *c = data.window_record ? gui_control_by_id(data.window_record->tooltip_panel) : nullptr;
	return c && c->is_inside_tree() ? c : nullptr;
}

Label *Control::_tooltip_label() const {
	Control *c = data.window_record ? gui_control_by_id(data.window_record->tooltip_label) : nullptr;
	return c && c->is_inside_tree() ? c->cast_to<Label>() : nullptr;
}

Control *Control::_drag_preview() const {
	// Goes through data.window, so any control of the window gets the same preview, not just the
	// window.
	const Window *w = data.window ? data.window->data.window_record : nullptr;
	return w ? gui_control_by_id(w->drag_preview) : nullptr;
}

// Freed at the next flush: the release that frees it may be dispatched from
// inside the preview's own callbacks.
void Control::_free_drag_preview() {
	Window *w = data.window ? data.window->data.window_record : nullptr;
	if (!w) {
		return;
	}
	Control *preview = gui_control_by_id(w->drag_preview);
	// Forgotten before it is hidden, so nothing called from there finds it as the preview any
	// more.
	w->drag_preview = 0;
	if (preview) {
		preview->hide();
		preview->queue_delete();
	}
}

String Control::get_tooltip(const Point2 &p_pos) const {
	return data.tooltip;
}

Control::CursorShape Control::get_cursor_shape(const Point2 &p_pos) const {
	return data.default_cursor_shape;
}

void Control::set_tooltip(const String &p_tooltip) {
	data.tooltip = p_tooltip;
}

void Control::set_default_cursor_shape(CursorShape p_shape) {
	data.default_cursor_shape = p_shape;
}

// Asked by _window_mouse_motion when a press turns into a drag. Nil means there is nothing to
// drag, and the press goes on as a normal one.
Variant Control::get_drag_data(const Point2 &p_point) {
	Variant ret;
	const Variant arg = p_point;
	const Variant *args[1] = { &arg };
	if (_script_call(SceneStringNames::singleton->get_drag_data, args, 1, ret)) {
		return ret;
	}
	return Variant();
}

bool Control::can_drop_data(const Point2 &p_point, const Variant &p_data) const {
	Variant ret;
	const Variant arg = p_point;
	const Variant *args[2] = { &arg, &p_data };
	if (_script_call(SceneStringNames::singleton->can_drop_data, args, 2, ret)) {
		return ret;
	}
	// Without a script that answers, a control accepts nothing.
	return false;
}

void Control::drop_data(const Point2 &p_point, const Variant &p_data) {
	Variant ret;
	const Variant arg = p_point;
	const Variant *args[2] = { &arg, &p_data };
	_script_call(SceneStringNames::singleton->drop_data, args, 2, ret);
}

void Control::_window_cancel_tooltip() {
	Window *w = data.window_record;
	if (!w) {
		return;
	}
	// With no control remembered, a timeout that still arrives shows nothing.
	w->tooltip_control = nullptr;
	if (Timer *t = _tooltip_timer()) {
		t->stop();
	}
	if (Control *p = _tooltip_panel()) {
		p->hide();
	}
}

// Runs when the timer ends. The text is asked for at the remembered place, so one control can give
// different texts for different parts. An empty text, or a label or panel that is gone, means no
// tooltip.
void Control::_window_show_tooltip() {
	Window *w = data.window_record;
	if (!w || !w->tooltip_control) {
		return;
	}
	Control *tc = w->tooltip_control;
	const Matrix32 xf = tc->get_global_transform();
	const Vector2 d = w->tooltip_pos - xf.get_origin();
	// Projects the offset onto the transform's two axes, which gives local coordinates when the
	// axes are perpendicular and of unit length.
	const Point2 local(xf.cols[0].dot(d), xf.cols[1].dot(d));
	const String text = tc->get_tooltip(local);
	Label *label = _tooltip_label();
	Control *panel = _tooltip_panel();
	if (text.empty() || !label || !panel) {
		return;
	}
	Ref<StyleBox> sb = get_stylebox("panel", "TooltipPanel");
	const float m[4] = {
		sb.is_valid() ? sb->get_margin(MARGIN_LEFT) : 0.0f,
		sb.is_valid() ? sb->get_margin(MARGIN_TOP) : 0.0f,
		sb.is_valid() ? sb->get_margin(MARGIN_RIGHT) : 0.0f,
		sb.is_valid() ? sb->get_margin(MARGIN_BOTTOM) : 0.0f,
	};
	// The label is pinned to all four sides of the panel with the style's margins as gaps, so it
	// follows the panel's size.
	label->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_BEGIN, m[0]);
	label->set_anchor_and_margin(MARGIN_TOP, ANCHOR_BEGIN, m[1]);
	label->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, m[2]);
	label->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, m[3]);
	label->set_text(text);
	const Size2 size = label->get_combined_minimum_size() + (sb.is_valid() ? sb->get_minimum_size() : Size2());
	// A little to the right of and below the pointer, so that the panel does not lie under it.
	Point2 pos = w->tooltip_pos + Point2(10, 10);
	const Size2 vp = get_viewport_rect().size;
	for (int i = 0; i < 2; i++) {
		float &p = i ? pos.y : pos.x;
		const float s = i ? size.y : size.x;
		const float v = i ? vp.y : vp.x;
		// Pushed back from the far edge: a 100 wide tooltip at 750 in an 800 wide viewport moves
		// to 700. The near edge is tested only when the far one is not crossed.
		if (p + s > v) {
			p = v - s;
		} else if (p < 0) {
			p = 0;
		}
	}
	// The label's calls may have run scripts; look the panel up again.
	if (!(panel = _tooltip_panel())) {
		return;
	}
	panel->set_pos(pos);
	panel->set_size(size);
	// Raised above its siblings before it becomes visible.
	panel->raise();
	panel->show();
}

void Control::force_drag(const Variant &p_data, Control *p_control) {
	CHECK_COND(!is_inside_tree());
	CHECK_COND(!data.window);
	// Nil is how the record says that no drag is going on, so it cannot be dragged itself.
	CHECK_COND(p_data.get_type() == Variant::NIL);
	Window *w = data.window->data.window_record;
	CHECK_COND(!w);
	w->drag_data = p_data;
	// Without a captured mouse the next motion looks for a target under the pointer, as in a drag
	// that began with a press.
	w->mouse_focus = nullptr;
	if (p_control) {
		data.window->set_drag_preview(p_control);
	}
}

void Control::set_drag_preview(Control *p_control) {
	CHECK_NULL(p_control);
	CHECK_COND(!p_control->cast_to<Control>());
	CHECK_COND(!is_inside_tree() || !data.window);
	CHECK_COND(!data.window->data.window_record);
	// The control must be outside the tree and have no parent, because the window adopts it below
	// and later deletes it.
	CHECK_COND(p_control->is_inside_tree());
	CHECK_COND(p_control->get_parent() != nullptr);
	Control *win = data.window;
	Window *w = win->data.window_record;
	// A second preview replaces the first, which is deleted at once; its ID is cleared beforehand.
	if (Control *old = gui_control_by_id(w->drag_preview)) {
		w->drag_preview = 0;
		memdelete(old);
	}
	// Made top-level and placed before it is added, so that it enters the tree at the pointer and
	// free of the window's transform.
	p_control->set_as_toplevel(true);
	p_control->set_pos(w->last_mouse_pos);
	win->add_child(p_control);
	// Adding the child may run scripts that end the record, so it is read again instead of using
	// w.
	if (win->data.window_record) {
		win->data.window_record->drag_preview = p_control->get_instance_ID();
	}
}

// ---------------------------------------------------------------------------
// [SECTION] script interface
// ---------------------------------------------------------------------------

void Control::_bind_methods() {
	const StringName cls = get_type_static();
	// The strings are the names that connect, the message queue and the group calls use in this
	// code, so changing one here breaks those calls without a compile error.
	ObjectTypeDB::bind_method(_MD("_window_input_event"), &Control::_window_input_event);
	ObjectTypeDB::bind_method(_MD("_gui_input"), &Control::_gui_input);
	ObjectTypeDB::bind_method(_MD("_input_text"), &Control::_input_text);
	ObjectTypeDB::bind_method(_MD("_window_remove_focus"), &Control::_window_remove_focus);
	// Bound under shorter names than the C++ methods have; the "windows" group calls use the bound
	// ones.
	ObjectTypeDB::bind_method(_MD("_cancel_input_ID"), &Control::_window_cancel_input_ID);
	ObjectTypeDB::bind_method(_MD("_cancel_tooltip"), &Control::_window_cancel_tooltip);
	ObjectTypeDB::bind_method(_MD("_window_show_tooltip"), &Control::_window_show_tooltip);
	ObjectTypeDB::bind_method(_MD("_size_changed"), &Control::_size_changed);
	ObjectTypeDB::bind_method(_MD("_update_minimum_size"), &Control::_update_minimum_size);
	ObjectTypeDB::bind_method(_MD("accept_event"), &Control::accept_event);
	ObjectTypeDB::bind_method(_MD("get_minimum_size"), &Control::get_minimum_size);
	ObjectTypeDB::bind_method(_MD("get_combined_minimum_size"), &Control::get_combined_minimum_size);
	ObjectTypeDB::bind_method(_MD("is_window"), &Control::is_window);
	ObjectTypeDB::bind_method(_MD("get_window"), &Control::get_window);
	ObjectTypeDB::bind_method(_MD("set_anchor", "margin", "anchor_mode"), &Control::set_anchor);
	ObjectTypeDB::bind_method(_MD("get_anchor", "margin"), &Control::get_anchor);
	ObjectTypeDB::bind_method(_MD("set_margin", "margin", "offset"), &Control::set_margin);
	ObjectTypeDB::bind_method(_MD("set_anchor_and_margin", "margin", "anchor_mode", "offset"), &Control::set_anchor_and_margin);
	ObjectTypeDB::bind_method(_MD("set_begin", "pos"), &Control::set_begin);
	ObjectTypeDB::bind_method(_MD("set_end", "pos"), &Control::set_end);
	ObjectTypeDB::bind_method(_MD("set_pos", "pos"), &Control::set_pos);
	ObjectTypeDB::bind_method(_MD("set_size", "size"), &Control::set_size);
	ObjectTypeDB::bind_method(_MD("set_custom_minimum_size", "size"), &Control::set_custom_minimum_size);
	ObjectTypeDB::bind_method(_MD("set_global_pos", "pos"), &Control::set_global_pos);
	ObjectTypeDB::bind_method(_MD("get_margin", "margin"), &Control::get_margin);
	ObjectTypeDB::bind_method(_MD("get_begin"), &Control::get_begin);
	ObjectTypeDB::bind_method(_MD("get_end"), &Control::get_end);
	ObjectTypeDB::bind_method(_MD("get_pos"), &Control::get_pos);
	ObjectTypeDB::bind_method(_MD("get_size"), &Control::get_size);
	ObjectTypeDB::bind_method(_MD("get_custom_minimum_size"), &Control::get_custom_minimum_size);
	ObjectTypeDB::bind_method(_MD("get_parent_area_size"), &Control::get_parent_area_size);
	ObjectTypeDB::bind_method(_MD("get_global_pos"), &Control::get_global_pos);
	ObjectTypeDB::bind_method(_MD("get_rect"), &Control::get_rect);
	ObjectTypeDB::bind_method(_MD("get_global_rect"), &Control::get_global_rect);
	ObjectTypeDB::bind_method(_MD("set_area_as_parent_rect", "margin"), &Control::set_area_as_parent_rect, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("show_modal", "exclusive"), &Control::show_modal, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("set_focus_mode", "mode"), &Control::set_focus_mode);
	ObjectTypeDB::bind_method(_MD("has_focus"), &Control::has_focus);
	ObjectTypeDB::bind_method(_MD("grab_focus"), &Control::grab_focus);
	ObjectTypeDB::bind_method(_MD("release_focus"), &Control::release_focus);
	ObjectTypeDB::bind_method(_MD("get_focus_owner:Control"), &Control::get_focus_owner);
	ObjectTypeDB::bind_method(_MD("set_h_size_flags", "flags"), &Control::set_h_size_flags);
	ObjectTypeDB::bind_method(_MD("get_h_size_flags"), &Control::get_h_size_flags);
	ObjectTypeDB::bind_method(_MD("set_stretch_ratio", "ratio"), &Control::set_stretch_ratio);
	ObjectTypeDB::bind_method(_MD("get_stretch_ratio"), &Control::get_stretch_ratio);
	ObjectTypeDB::bind_method(_MD("set_v_size_flags", "flags"), &Control::set_v_size_flags);
	ObjectTypeDB::bind_method(_MD("get_v_size_flags"), &Control::get_v_size_flags);
	ObjectTypeDB::bind_method(_MD("set_theme", "theme:Theme"), &Control::set_theme);
	ObjectTypeDB::bind_method(_MD("get_theme:Theme"), &Control::get_theme);
	ObjectTypeDB::bind_method(_MD("add_icon_override", "name", "texture:Texture"), &Control::add_icon_override);
	ObjectTypeDB::bind_method(_MD("add_style_override", "name", "stylebox:StyleBox"), &Control::add_style_override);
	ObjectTypeDB::bind_method(_MD("add_font_override", "name", "font:Font"), &Control::add_font_override);
	ObjectTypeDB::bind_method(_MD("add_color_override", "name", "color"), &Control::add_color_override);
	ObjectTypeDB::bind_method(_MD("add_constant_override", "name", "constant"), &Control::add_constant_override);
	ObjectTypeDB::bind_method(_MD("get_icon:Texture", "name", "type"), &Control::get_icon, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("get_stylebox:StyleBox", "name", "type"), &Control::get_stylebox, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("get_font:Font", "name", "type"), &Control::get_font, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("get_color", "name", "type"), &Control::get_color, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("get_constant", "name", "type"), &Control::get_constant, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("get_parent_control:Control"), &Control::get_parent_control);
	ObjectTypeDB::bind_method(_MD("set_tooltip", "tooltip"), &Control::set_tooltip);
	ObjectTypeDB::bind_method(_MD("get_tooltip", "atpos"), &Control::get_tooltip, DEFVAL(Point2()));
	ObjectTypeDB::bind_method(_MD("_get_tooltip"), &Control::_get_tooltip);
	ObjectTypeDB::bind_method(_MD("set_default_cursor_shape", "shape"), &Control::set_default_cursor_shape);
	ObjectTypeDB::bind_method(_MD("get_default_cursor_shape"), &Control::get_default_cursor_shape);
	ObjectTypeDB::bind_method(_MD("get_cursor_shape", "pos"), &Control::get_cursor_shape, DEFVAL(Point2()));
	ObjectTypeDB::bind_method(_MD("set_focus_neighbour", "margin", "neighbour"), &Control::set_focus_neighbour);
	ObjectTypeDB::bind_method(_MD("get_focus_neighbour", "margin"), &Control::get_focus_neighbour);
	ObjectTypeDB::bind_method(_MD("set_ignore_mouse", "ignore"), &Control::set_ignore_mouse);
	ObjectTypeDB::bind_method(_MD("is_ignoring_mouse"), &Control::is_ignoring_mouse);
	ObjectTypeDB::bind_method(_MD("force_drag", "data", "preview"), &Control::force_drag);
	ObjectTypeDB::bind_method(_MD("set_stop_mouse", "stop"), &Control::set_stop_mouse);
	ObjectTypeDB::bind_method(_MD("is_stopping_mouse"), &Control::is_stopping_mouse);
	ObjectTypeDB::bind_method(_MD("grab_click_focus"), &Control::grab_click_focus);
	ObjectTypeDB::bind_method(_MD("set_drag_preview", "control:Control"), &Control::set_drag_preview);
	ObjectTypeDB::bind_method(_MD("warp_mouse", "to_pos"), &Control::warp_mouse);

	// Properties with this usage are left out of storage while they are zero.
	const int zero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO;
	static const char *const sides[4] = { "left", "top", "right", "bottom" };
	for (int i = 0; i < 4; i++) {
		// The four sides share one setter and getter; the index i is passed to them as the margin.
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, String("anchor/") + sides[i], PROPERTY_HINT_ENUM, "Begin,End,Ratio,Center", zero), "set_anchor", "get_anchor", i);
	}
	for (int i = 0; i < 4; i++) {
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, String("margin/") + sides[i], PROPERTY_HINT_RANGE, "-4096,4096", zero), "set_margin", "get_margin", i);
	}
	// Shown in the editor but not stored: position and size follow from the anchors and margins,
	// which are.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "rect/pos", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_SKIP_IF_ZERO), "set_pos", "get_pos");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "rect/size", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_SKIP_IF_ZERO), "set_size", "get_size");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "rect/min_size", PROPERTY_HINT_NONE, "", zero), "set_custom_minimum_size", "get_custom_minimum_size");
	// get_tooltip takes a position, which a property cannot supply, so a getter without one is
	// used.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::STRING, "hint/tooltip", PROPERTY_HINT_MULTILINE_TEXT, "", zero), "set_tooltip", "_get_tooltip");
	for (int i = 0; i < 4; i++) {
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, String("focus_neighbour/") + sides[i], PROPERTY_HINT_NONE, "", zero), "set_focus_neighbour", "get_focus_neighbour", i);
	}
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "focus/ignore_mouse"), "set_ignore_mouse", "is_ignoring_mouse");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "focus/stop_mouse"), "set_stop_mouse", "is_stopping_mouse");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "size_flags/horizontal", PROPERTY_HINT_FLAGS, "Expand,Fill", zero), "set_h_size_flags", "get_h_size_flags");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "size_flags/vertical", PROPERTY_HINT_FLAGS, "Expand,Fill", zero), "set_v_size_flags", "get_v_size_flags");
	// The usual value of this property is 1 and not 0, so it has its own skip flag.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "size_flags/stretch_ratio", PROPERTY_HINT_RANGE, "1,128,0.01", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE), "set_stretch_ratio", "get_stretch_ratio");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "theme/theme", PROPERTY_HINT_RESOURCE_TYPE, "Theme", zero), "set_theme", "get_theme");

	static const struct {
		const char *name;
		int value;
	} constants[] = {
		{ "ANCHOR_BEGIN", ANCHOR_BEGIN }, { "ANCHOR_END", ANCHOR_END }, { "ANCHOR_RATIO", ANCHOR_RATIO }, { "ANCHOR_CENTER", ANCHOR_CENTER },
		{ "FOCUS_NONE", FOCUS_NONE }, { "FOCUS_CLICK", FOCUS_CLICK }, { "FOCUS_ALL", FOCUS_ALL },
		{ "NOTIFICATION_RESIZED", NOTIFICATION_RESIZED }, { "NOTIFICATION_MOUSE_ENTER", NOTIFICATION_MOUSE_ENTER },
		{ "NOTIFICATION_MOUSE_EXIT", NOTIFICATION_MOUSE_EXIT }, { "NOTIFICATION_FOCUS_ENTER", NOTIFICATION_FOCUS_ENTER },
		{ "NOTIFICATION_FOCUS_EXIT", NOTIFICATION_FOCUS_EXIT }, { "NOTIFICATION_THEME_CHANGED", NOTIFICATION_THEME_CHANGED },
		{ "NOTIFICATION_MODAL_CLOSE", NOTIFICATION_MODAL_CLOSE },
		{ "CURSOR_ARROW", CURSOR_ARROW }, { "CURSOR_IBEAM", CURSOR_IBEAM }, { "CURSOR_POINTING_HAND", CURSOR_POINTING_HAND },
		{ "CURSOR_CROSS", CURSOR_CROSS }, { "CURSOR_WAIT", CURSOR_WAIT }, { "CURSOR_BUSY", CURSOR_BUSY },
		{ "CURSOR_DRAG", CURSOR_DRAG }, { "CURSOR_CAN_DROP", CURSOR_CAN_DROP }, { "CURSOR_FORBIDDEN", CURSOR_FORBIDDEN },
		{ "CURSOR_VSIZE", CURSOR_VSIZE }, { "CURSOR_HSIZE", CURSOR_HSIZE }, { "CURSOR_BDIAGSIZE", CURSOR_BDIAGSIZE },
		{ "CURSOR_FDIAGSIZE", CURSOR_FDIAGSIZE }, { "CURSOR_MOVE", CURSOR_MOVE }, { "CURSOR_VSPLIT", CURSOR_VSPLIT },
		{ "CURSOR_HSPLIT", CURSOR_HSPLIT }, { "CURSOR_HELP", CURSOR_HELP },
		{ "SIZE_EXPAND", SIZE_EXPAND }, { "SIZE_FILL", SIZE_FILL }, { "SIZE_EXPAND_FILL", SIZE_EXPAND_FILL },
	};
	// Makes the table above visible to scripts; a new enum value has to be added there to be seen.
	for (const auto &c : constants) {
		ObjectTypeDB::bind_integer_constant(cls, c.name, c.value);
	}

	ObjectTypeDB::add_signal(cls, MethodInfo("resized"));
	ObjectTypeDB::add_signal(cls, MethodInfo("input_event", PropertyInfo(Variant::INPUT_EVENT, "ev")));
	ObjectTypeDB::add_signal(cls, MethodInfo("mouse_enter"));
	ObjectTypeDB::add_signal(cls, MethodInfo("mouse_exit"));
	ObjectTypeDB::add_signal(cls, MethodInfo("focus_enter"));
	ObjectTypeDB::add_signal(cls, MethodInfo("focus_exit"));
	ObjectTypeDB::add_signal(cls, MethodInfo("size_flags_changed"));
	ObjectTypeDB::add_signal(cls, MethodInfo("minimum_size_changed"));
}

Control::Control() {
	// Sets the mark behind is_gui_control. The pointer search trusts it for a static_cast, so it
	// belongs to Control objects alone.
	_set_gui_control();
}

Control::~Control() {
	// The record is normally freed on leaving the tree; this catches one that is still attached.
	// Only the record is deleted here, not the nodes it refers to by ID.
	if (data.window_record) {
		memdelete(data.window_record);
		data.window_record = nullptr;
	}
}
