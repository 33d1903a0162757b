/*
 * Sorts by giving each child control that is not top-level its combined minimum size, centred on
 * the middle of the container or on its origin. A change of mode queues a new sort.
 */
#include "scene/gui/center_container.h"

// The children the three small containers walk: controls that are not
// top-level, by index.
Size2 CenterContainer::get_minimum_size() const {
	// Children spread around the origin do not ask for room, so the container adds no minimum of
	// its own.
	if (use_top_left) {
		return Size2();
	}
	Size2 ms;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = get_child(i)->cast_to<Control>();
		if (!c || c->is_set_as_toplevel() || c->is_hidden()) {
			continue;
		}
		const Size2 m = c->get_combined_minimum_size();
		ms.x = MAX(ms.x, m.x);
		ms.y = MAX(ms.y, m.y);
	}
	return ms;
}

void CenterContainer::set_use_top_left(bool p_enable) {
	use_top_left = p_enable;
	queue_sort();
}

void CenterContainer::_notification(int p_what) {
	if (p_what != NOTIFICATION_SORT_CHILDREN) {
		return;
	}
	const Size2 size = get_size();
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = get_child(i)->cast_to<Control>();
		if (!c || c->is_set_as_toplevel()) {
			continue;
		}
		const Size2 m = c->get_combined_minimum_size();
		// Floored to whole pixels: size 101 and minimum 40 give 30. With use_top_left a minimum of
		// 41 gives floor(-20.5) = -21.
		const Point2 pos = use_top_left ? (m * -0.5).floor() : ((size - m) / 2.0).floor();
		fit_child_in_rect(c, Rect2(pos, m));
	}
}

void CenterContainer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_use_top_left", "enable"), &CenterContainer::set_use_top_left);
	ObjectTypeDB::bind_method(_MD("is_using_top_left"), &CenterContainer::is_using_top_left);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::BOOL, "use_top_left"), "set_use_top_left", "is_using_top_left");
}
