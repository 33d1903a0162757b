#include "scene/gui/split_container.h"

#include <limits>

Control *SplitContainer::_getch(int p_idx) const {
	int idx = 0;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = get_child(i)->cast_to<Control>();
		if (!c || !c->is_visible() || c->is_set_as_toplevel()) {
			continue;
		}
		if (idx == p_idx) {
			return c;
		}
		idx++;
	}
	return nullptr;
}

// The gap: "separation", widened to the grabber icon across the axis.
int SplitContainer::_gap() const {
	int g = get_constant("separation");
	Ref<Texture> grabber = get_icon("grabber");
	if (grabber.is_valid()) {
		g = MAX(g, vertical ? grabber->get_height() : grabber->get_width());
	}
	return g;
}

void SplitContainer::_resort() {
	Control *first = _getch(0);
	Control *second = _getch(1);
	if (!first) {
		return;
	}
	if (!second) {
		fit_child_in_rect(first, Rect2(Point2(), get_size()));
		return;
	}
	const int axis = vertical ? 1 : 0;
	const int flags_first = vertical ? first->get_v_size_flags() : first->get_h_size_flags();
	const int flags_second = vertical ? second->get_v_size_flags() : second->get_h_size_flags();
	const bool ratio = (flags_first & SIZE_EXPAND) && (flags_second & SIZE_EXPAND);
	const bool expand_first = (flags_first & SIZE_EXPAND) && !(flags_second & SIZE_EXPAND);
	const int g = (collapsed || !dragger_visible) ? 0 : _gap();
	const Size2 size = get_size();
	const float s = axis ? size.y : size.x;
	const Size2 ms1 = first->get_combined_minimum_size();
	const Size2 ms2 = second->get_combined_minimum_size();
	const float m1 = axis ? ms1.y : ms1.x;
	const float m2 = axis ? ms2.y : ms2.x;
	const int64_t total = (int64_t)control_float_to_int(s) - g;
	const int64_t available = MAX((int64_t)0, total - (int64_t)control_float_to_int(m1 + m2));
	int64_t sep;
	if (collapsed) {
		sep = ratio ? (int64_t)control_float_to_int(m1) + available / 2 : (expand_first ? control_float_to_int(s - m2) : control_float_to_int(m1));
	} else if (ratio) {
		split_offset = (int)CLAMP((int64_t)split_offset, -(available / 2), available / 2);
		sep = control_float_to_int(m1) + (available / 2 + split_offset);
	} else if (expand_first) {
		split_offset = (int)CLAMP((int64_t)split_offset, -available, (int64_t)0);
		sep = control_float_to_int(s - m2) + ((int64_t)split_offset - g);
	} else {
		split_offset = (int)CLAMP((int64_t)split_offset, (int64_t)0, available);
		sep = control_float_to_int(m1) + split_offset;
	}
	middle_sep = (int)CLAMP(sep, (int64_t)std::numeric_limits<int>::min(), (int64_t)std::numeric_limits<int>::max());
	const float sofs = (float)middle_sep + g;
	const uint32_t second_id = second->get_instance_ID();
	if (vertical) {
		fit_child_in_rect(first, Rect2(0, 0, size.x, middle_sep));
	} else {
		fit_child_in_rect(first, Rect2(0, 0, middle_sep, size.y));
	}
	// Placing the first child may run scripts that free the second.
	Object *o = ObjectDB::get_instance(second_id);
	second = o ? o->cast_to<Control>() : nullptr;
	if (second && second->get_parent() == this) {
		if (vertical) {
			fit_child_in_rect(second, Rect2(0, sofs, size.x, size.y - sofs));
		} else {
			fit_child_in_rect(second, Rect2(sofs, 0, size.x - sofs, size.y));
		}
	}
	update();
}

Size2 SplitContainer::get_minimum_size() const {
	const int g = dragger_visible ? _gap() : 0;
	Size2 ms;
	for (int i = 0; i < 2; i++) {
		Control *c = _getch(i);
		if (!c) {
			break;
		}
		const Size2 m = c->get_combined_minimum_size();
		if (vertical) {
			ms.y += (i ? g : 0) + m.y;
			ms.x = MAX(ms.x, m.x);
		} else {
			ms.x += (i ? g : 0) + m.x;
			ms.y = MAX(ms.y, m.y);
		}
		ms = Size2(control_float_to_int(ms.x), control_float_to_int(ms.y));
	}
	return ms;
}

void SplitContainer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_SORT_CHILDREN:
			_resort();
			break;
		case NOTIFICATION_MOUSE_ENTER:
			mouse_inside = true;
			update();
			break;
		case NOTIFICATION_MOUSE_EXIT:
			mouse_inside = false;
			update();
			break;
		case NOTIFICATION_DRAW: {
			if (!_getch(0) || !_getch(1) || collapsed || !dragger_visible) {
				return;
			}
			if (!mouse_inside && get_constant("autohide")) {
				return;
			}
			const int sep = get_constant("separation");
			Ref<Texture> grabber = get_icon("grabber");
			if (grabber.is_null()) {
				return;
			}
			const Size2 size = get_size();
			const int w = grabber->get_width(), h = grabber->get_height();
			if (vertical) {
				draw_texture(grabber, Point2(control_float_to_int((size.x - w) * 0.5), middle_sep + (sep - h) / 2));
			} else {
				draw_texture(grabber, Point2(middle_sep + (sep - w) / 2, control_float_to_int((size.y - h) * 0.5)));
			}
		} break;
	}
}

void SplitContainer::_input_event(const InputEvent &p_event) {
	if (collapsed || !_getch(0) || !_getch(1) || !dragger_visible) {
		return;
	}
	if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.button_index == BUTTON_LEFT) {
		if (p_event.mouse_button.pressed) {
			const int sep = get_constant("separation");
			const int at = vertical ? p_event.mouse_button.y : p_event.mouse_button.x;
			if (at > middle_sep && (int64_t)at < (int64_t)middle_sep + sep) {
				dragging = true;
				drag_from = at;
				drag_ofs = split_offset;
			}
		} else {
			dragging = false;
		}
	} else if (p_event.type == InputEvent::MOUSE_MOTION && dragging) {
		const int at = vertical ? p_event.mouse_motion.y : p_event.mouse_motion.x;
		// In 64 bits and saturated: far pointer positions and stored offsets
		// near the int limits must not overflow.
		const int64_t ofs = (int64_t)at - drag_from + drag_ofs;
		split_offset = (int)CLAMP(ofs, (int64_t)std::numeric_limits<int>::min(), (int64_t)std::numeric_limits<int>::max());
		queue_sort();
		emit_signal("dragged", split_offset);
	}
}

Control::CursorShape SplitContainer::get_cursor_shape(const Point2 &p_pos) const {
	if (collapsed) {
		return Control::get_cursor_shape(p_pos);
	}
	const CursorShape size_shape = vertical ? CURSOR_VSIZE : CURSOR_HSIZE;
	if (dragging) {
		return size_shape;
	}
	const int sep = get_constant("separation");
	const float at = vertical ? p_pos.y : p_pos.x;
	if (at > middle_sep && at < (float)middle_sep + sep) {
		return size_shape;
	}
	return Control::get_cursor_shape(p_pos);
}

void SplitContainer::set_split_offset(int p_offset) {
	if (split_offset == p_offset) {
		return;
	}
	split_offset = p_offset;
	queue_sort();
}

void SplitContainer::set_collapsed(bool p_collapsed) {
	if (collapsed == p_collapsed) {
		return;
	}
	collapsed = p_collapsed;
	queue_sort();
}

void SplitContainer::set_dragger_visible(bool p_visible) {
	dragger_visible = p_visible;
	queue_sort();
	update();
}

void SplitContainer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event"), &SplitContainer::_input_event);
	ObjectTypeDB::bind_method(_MD("set_split_offset", "offset"), &SplitContainer::set_split_offset);
	ObjectTypeDB::bind_method(_MD("get_split_offset"), &SplitContainer::get_split_offset);
	ObjectTypeDB::bind_method(_MD("set_collapsed", "collapsed"), &SplitContainer::set_collapsed);
	ObjectTypeDB::bind_method(_MD("is_collapsed"), &SplitContainer::is_collapsed);
	ObjectTypeDB::bind_method(_MD("set_dragger_visible", "visible"), &SplitContainer::set_dragger_visible);
	ObjectTypeDB::bind_method(_MD("is_dragger_visible"), &SplitContainer::is_dragger_visible);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_signal(cls, MethodInfo("dragged", PropertyInfo(Variant::INT, "offset")));
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "split/offset"), "set_split_offset", "get_split_offset");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "split/collapsed"), "set_collapsed", "is_collapsed");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "split/dragger_visible"), "set_dragger_visible", "is_dragger_visible");
}

SplitContainer::SplitContainer(bool p_vertical) {
	vertical = p_vertical;
}
