/*
 * Places popups, shows them and reports when a shown one is hidden. The showing calls emit
 * about_to_show, the centring ones then set position and size, and all end in _popup_tail.
 * Handlers may free the popup, so its instance ID is saved first and looked up again before
 * members are used. popped_up ties a finished showing to the later hide, which the visibility
 * notification reports.
 */
#include "scene/gui/popup.h"

#include <cmath>

#include "core/object_type_db.h"
#include "scene/resources/style_box.h"

void Popup::_popup_tail() {
	const uint32_t id = get_instance_ID();
	show_modal(exclusive);
	// Runs after the caller has set position and size, since it corrects both against the viewport
	// by moving the popup.
	_fix_size();
	if (Control *focus = find_next_valid_focus()) {
		focus->grab_focus();
	}
	_post_popup();
	// Focus and _post_popup may run scripts.
	if (!ObjectDB::get_instance(id)) {
		return;
	}
	notification(NOTIFICATION_POST_POPUP);
	if (ObjectDB::get_instance(id)) {
		// Set at the very end; until then a hide is not reported as the end of a showing.
		popped_up = true;
	}
}

void Popup::popup() {
	const uint32_t id = get_instance_ID();
	emit_signal("about_to_show");
	if (ObjectDB::get_instance(id)) {
		_popup_tail();
	}
}

bool Popup::_reference_size(Size2 &r_size) const {
	Control *window = get_window();
	if (!window) {
		return false;
	}
	// When the popup is its own window, its own size would be no reference, so the parent's area
	// is used.
	r_size = window == this ? get_parent_area_size() : window->get_size();
	return true;
}

// Sizes that are not finite or below zero are taken as zero: the popup then
// keeps at least its combined minimum size.
static Size2 popup_sane_size(const Size2 &p_size) {
	return Size2(std::isfinite(p_size.x) && p_size.x > 0 ? p_size.x : 0, std::isfinite(p_size.y) && p_size.y > 0 ? p_size.y : 0);
}

void Popup::_centered(const Size2 &p_size) {
	Size2 area;
	_reference_size(area);
	const Size2 size = popup_sane_size(p_size);
	// Half of the free space goes on each side, floored to whole pixels: 200 by 100 in an 800 by
	// 600 area lands at (300, 250).
	set_pos(((area - size) / 2.0).floor());
	set_size(size);
	_popup_tail();
}

void Popup::popup_centered(const Size2 &p_size) {
	CHECK_COND(!get_window());
	const uint32_t id = get_instance_ID();
	emit_signal("about_to_show");
	if (!ObjectDB::get_instance(id)) {
		return;
	}
	// The default zero size means "keep the present size". It is read after the signal, so a
	// handler may still resize the popup.
	_centered(p_size == Size2() ? get_size() : p_size);
}

void Popup::popup_centered_ratio(float p_ratio) {
	CHECK_COND(!get_window());
	const uint32_t id = get_instance_ID();
	emit_signal("about_to_show");
	if (!ObjectDB::get_instance(id)) {
		return;
	}
	Size2 area;
	_reference_size(area);
	// With the default 0.75, an 800 by 600 area gives a popup of 600 by 450.
	_centered((area * p_ratio).floor());
}

Size2 Popup::_padded_children_minsize(const Size2 &p_from) const {
	Size2 result = p_from;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = get_child(i)->cast_to<Control>();
		if (!c || c->is_hidden()) {
			continue;
		}
		Size2 m = c->get_combined_minimum_size();
		// A margin counts only when its anchor is on the same side, where it is an inset from that
		// edge. A child 100 wide with insets of 8 left and right needs 116.
		if (c->get_anchor(MARGIN_LEFT) == ANCHOR_BEGIN) {
			m.x += c->get_margin(MARGIN_LEFT);
		}
		if (c->get_anchor(MARGIN_RIGHT) == ANCHOR_END) {
			m.x += c->get_margin(MARGIN_RIGHT);
		}
		if (c->get_anchor(MARGIN_TOP) == ANCHOR_BEGIN) {
			m.y += c->get_margin(MARGIN_TOP);
		}
		if (c->get_anchor(MARGIN_BOTTOM) == ANCHOR_END) {
			m.y += c->get_margin(MARGIN_BOTTOM);
		}
		result.x = MAX(result.x, m.x);
		result.y = MAX(result.y, m.y);
	}
	return result;
}

void Popup::popup_centered_minsize(const Size2 &p_minsize) {
	popup_centered(_padded_children_minsize(p_minsize));
}

void Popup::set_as_minsize() {
	set_size(_padded_children_minsize(Size2()));
}

// Moves the popup back into the viewport without resizing it. The far edge is handled first and
// the near edge last, so an oversized popup keeps its top left corner visible: 1000 wide in 800
// gives -200, then 0.
void Popup::_fix_size() {
	CHECK_COND(!get_window());
	Point2 p = get_global_pos();
	const Size2 s = get_size();
	const Size2 v = get_viewport_rect().size;
	if (p.x + s.x > v.x) {
		p.x = v.x - s.x;
	}
	if (p.x < 0) {
		p.x = 0;
	}
	if (p.y + s.y > v.y) {
		p.y = v.y - s.y;
	}
	if (p.y < 0) {
		p.y = 0;
	}
	if (p != get_pos()) {
		set_global_pos(p);
	}
}

void Popup::_notification(int p_what) {
	if (p_what == NOTIFICATION_VISIBILITY_CHANGED && popped_up && !is_visible()) {
		// Cleared before anything is sent, so a nested visibility change in a handler cannot
		// report the same hide again.
		popped_up = false;
		const uint32_t id = get_instance_ID();
		notification(NOTIFICATION_POPUP_HIDE);
		if (ObjectDB::get_instance(id)) {
			emit_signal("popup_hide");
		}
	}
}

void Popup::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("popup_centered", "size"), &Popup::popup_centered, DEFVAL(Size2()));
	ObjectTypeDB::bind_method(_MD("popup_centered_ratio", "ratio"), &Popup::popup_centered_ratio, DEFVAL(0.75));
	ObjectTypeDB::bind_method(_MD("popup_centered_minsize", "minsize"), &Popup::popup_centered_minsize, DEFVAL(Size2()));
	ObjectTypeDB::bind_method(_MD("popup"), &Popup::popup);
	ObjectTypeDB::bind_method(_MD("set_exclusive", "enable"), &Popup::set_exclusive);
	ObjectTypeDB::bind_method(_MD("is_exclusive"), &Popup::is_exclusive);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_signal(cls, MethodInfo("about_to_show"));
	ObjectTypeDB::add_signal(cls, MethodInfo("popup_hide"));
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "popup/exclusive"), "set_exclusive", "is_exclusive");
	ObjectTypeDB::bind_integer_constant(cls, "NOTIFICATION_POST_POPUP", NOTIFICATION_POST_POPUP);
	ObjectTypeDB::bind_integer_constant(cls, "NOTIFICATION_POPUP_HIDE", NOTIFICATION_POPUP_HIDE);
}

Popup::Popup() {
	set_as_toplevel(true);
	// popped_up is still false here, so this first hide sends no popup_hide.
	hide();
}

void PopupPanel::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		Ref<StyleBox> panel = get_stylebox("panel");
		if (panel.is_valid()) {
			panel->draw(get_canvas_item(), Rect2(Point2(), get_size()));
		}
	}
}

void PopupPanel::set_child_rect(Control *p_child) {
	CHECK_NULL(p_child);
	Ref<StyleBox> panel = get_stylebox("panel");
	// Anchors the child to the whole area, then insets each side by the style box's margin so the
	// child stays off the border; without a style box it fills the popup.
	p_child->set_area_as_parent_rect(0);
	for (int side = 0; side < 4; side++) {
		p_child->set_margin(Margin(side), panel.is_valid() ? panel->get_margin(side) : 0);
	}
}
