/*
 * Children share one rectangle and overlap, so the minimum size takes the largest width and
 * largest height, not sums.
 */
#include "scene/gui/margin_container.h"

Size2 MarginContainer::get_minimum_size() const {
	const int margin = get_constant("margin");
	Size2 ms;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = get_child(i)->cast_to<Control>();
		// Hidden children claim no space here, though sorting still places them.
		if (!c || c->is_set_as_toplevel() || c->is_hidden()) {
			continue;
		}
		const Size2 m = c->get_combined_minimum_size();
		ms.x = MAX(ms.x, m.x);
		ms.y = MAX(ms.y, m.y);
	}
	// Children of 40x10 and 30x20 with margin 8 give 48x20.
	return Size2(ms.x + margin, ms.y);
}

void MarginContainer::_notification(int p_what) {
	if (p_what != NOTIFICATION_SORT_CHILDREN) {
		return;
	}
	const float margin = get_constant("margin");
	const Size2 s = get_size();
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = get_child(i)->cast_to<Control>();
		if (!c || c->is_set_as_toplevel()) {
			continue;
		}
		fit_child_in_rect(c, Rect2(margin, 0, s.x - margin, s.y));
	}
}
