/*
 * Sizes itself to its largest child plus the style box's borders, then gives each child the same
 * inner rectangle when asked to sort; hidden and top-level children take part in neither.
 */
#include "scene/gui/panel_container.h"

Size2 PanelContainer::get_minimum_size() const {
	Ref<StyleBox> style = get_stylebox("panel");
	Size2 ms;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = get_child(i)->cast_to<Control>();
		if (!c || c->is_set_as_toplevel() || !c->is_visible()) {
			continue;
		}
		const Size2 m = c->get_combined_minimum_size();
		// The children overlap, so each axis takes the maximum, not a sum: 40 by 10 and 20 by 30
		// need 40 by 30.
		ms.x = MAX(ms.x, m.x);
		ms.y = MAX(ms.y, m.y);
	}
	if (style.is_valid()) {
		ms += style->get_minimum_size();
	}
	return ms;
}

void PanelContainer::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		Ref<StyleBox> style = get_stylebox("panel");
		if (style.is_valid()) {
			style->draw(get_canvas_item(), Rect2(Point2(), get_size()));
		}
		return;
	}
	if (p_what != NOTIFICATION_SORT_CHILDREN) {
		return;
	}
	Ref<StyleBox> style = get_stylebox("panel");
	Size2 size = get_size();
	Point2 ofs;
	if (style.is_valid()) {
		// Borders of 4 on each side turn 100 by 50 into 92 by 42 placed at (4, 4).
		size -= style->get_minimum_size();
		ofs += style->get_offset();
	}
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = get_child(i)->cast_to<Control>();
		if (!c || c->is_set_as_toplevel() || !c->is_visible()) {
			continue;
		}
		fit_child_in_rect(c, Rect2(ofs, size));
	}
}
