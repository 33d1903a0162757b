#include "scene/gui/scroll_container.h"

#include <cmath>

#include "core/object_type_db.h"
#include "core/os/os.h"
#include "scene/gui/scroll_bar.h"
#include "servers/visual_server.h"

HScrollBar *ScrollContainer::get_h_scrollbar() const {
	Object *o = h_scroll_id ? ObjectDB::get_instance(h_scroll_id) : nullptr;
	HScrollBar *b = o ? o->cast_to<HScrollBar>() : nullptr;
	return b && b->get_parent() == this ? b : nullptr;
}

VScrollBar *ScrollContainer::get_v_scrollbar() const {
	Object *o = v_scroll_id ? ObjectDB::get_instance(v_scroll_id) : nullptr;
	VScrollBar *b = o ? o->cast_to<VScrollBar>() : nullptr;
	return b && b->get_parent() == this ? b : nullptr;
}

void ScrollContainer::set_h_scroll(int p_val) {
	if (HScrollBar *h = get_h_scrollbar()) {
		h->set_val(p_val);
	}
	_cancel_drag();
}

void ScrollContainer::set_v_scroll(int p_val) {
	if (VScrollBar *v = get_v_scrollbar()) {
		v->set_val(p_val);
	}
	_cancel_drag();
}

int ScrollContainer::get_h_scroll() const {
	HScrollBar *h = get_h_scrollbar();
	return h ? control_float_to_int(h->get_val()) : 0;
}

int ScrollContainer::get_v_scroll() const {
	VScrollBar *v = get_v_scrollbar();
	return v ? control_float_to_int(v->get_val()) : 0;
}

void ScrollContainer::set_enable_h_scroll(bool p_enable) {
	scroll_h = p_enable;
	queue_sort();
}

void ScrollContainer::set_enable_v_scroll(bool p_enable) {
	scroll_v = p_enable;
	queue_sort();
}

void ScrollContainer::_scroll_moved(float) {
	HScrollBar *h = get_h_scrollbar();
	VScrollBar *v = get_v_scrollbar();
	// A hidden bar scrolls nothing: its axis keeps offset 0.
	scroll = Vector2(h && !h->is_hidden() ? h->get_val() : 0, v && !v->is_hidden() ? v->get_val() : 0);
	queue_sort();
	update();
}

void ScrollContainer::_stop_drag() {
	set_fixed_process(false);
	drag_touching = false;
	drag_touching_deaccel = false;
}

void ScrollContainer::_cancel_drag() {
	_stop_drag();
	drag_speed = Vector2();
	drag_accum = Vector2();
	last_drag_accum = Vector2();
	drag_from = Vector2();
}

void ScrollContainer::_update_scrollbar_pos() {
	HScrollBar *h = get_h_scrollbar();
	VScrollBar *v = get_v_scrollbar();
	if (!h || !v) {
		return;
	}
	const Size2 hmin = h->get_combined_minimum_size();
	const Size2 vmin = v->get_combined_minimum_size();
	v->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_END, vmin.width);
	v->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0);
	v->set_anchor_and_margin(MARGIN_TOP, ANCHOR_BEGIN, 0);
	v->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0);
	h->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_BEGIN, 0);
	h->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0);
	h->set_anchor_and_margin(MARGIN_TOP, ANCHOR_END, hmin.height);
	h->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0);
	h->raise();
	v->raise();
}

void ScrollContainer::update_scrollbars() {
	HScrollBar *h = get_h_scrollbar();
	VScrollBar *v = get_v_scrollbar();
	const Size2 size = get_size();
	const Size2 hmin = h ? h->get_combined_minimum_size() : Size2();
	const Size2 vmin = v ? v->get_combined_minimum_size() : Size2();
	if (v) {
		const float page = size.height - hmin.height;
		if (scroll_v && child_max_size.y > page) {
			v->show();
			scroll.y = v->get_val();
		} else {
			v->hide();
			scroll.y = 0;
		}
		v->set_max(child_max_size.y);
		v->set_page(page);
	}
	// The bar setters above may run handlers that free the other bar.
	h = get_h_scrollbar();
	if (h) {
		const float page = size.width - vmin.width;
		if (scroll_h && child_max_size.x > page) {
			h->show();
			h->set_max(child_max_size.x);
			h->set_page(page);
			scroll.x = h->get_val();
		} else {
			h->hide();
			scroll.x = 0;
		}
	}
}

void ScrollContainer::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		const InputEventMouseButton &mb = p_event.mouse_button;
		VScrollBar *v = get_v_scrollbar();
		if (mb.pressed && (mb.button_index == BUTTON_WHEEL_UP || mb.button_index == BUTTON_WHEEL_DOWN)) {
			if (v && v->is_visible()) {
				const double sign = mb.button_index == BUTTON_WHEEL_DOWN ? 1 : -1;
				v->set_val(v->get_val() + sign * v->get_page() * 0.125);
			}
			return;
		}
		if (mb.button_index != BUTTON_LEFT || !OS::get_singleton()->has_touchscreen_ui_hint()) {
			return;
		}
		if (mb.pressed) {
			if (drag_touching) {
				_stop_drag();
				drag_from = Vector2();
			}
			HScrollBar *h = get_h_scrollbar();
			drag_speed = Vector2();
			drag_accum = Vector2();
			last_drag_accum = Vector2();
			drag_from = Vector2(h ? h->get_val() : 0, v ? v->get_val() : 0);
			drag_touching = true;
			drag_touching_deaccel = false;
			time_since_motion = 0;
			set_fixed_process(true);
		} else if (drag_touching) {
			if (drag_speed == Vector2()) {
				_stop_drag();
			} else {
				drag_touching_deaccel = true;
			}
		}
	} else if (p_event.type == InputEvent::MOUSE_MOTION) {
		if (!drag_touching || drag_touching_deaccel) {
			return;
		}
		drag_accum -= Vector2(p_event.mouse_motion.relative_x, p_event.mouse_motion.relative_y);
		const Vector2 target = drag_from + drag_accum;
		const uint32_t id = get_instance_ID();
		if (scroll_h) {
			if (HScrollBar *h = get_h_scrollbar()) {
				h->set_val(target.x);
			}
		} else {
			drag_accum.x = 0;
		}
		if (!ObjectDB::get_instance(id)) {
			return;
		}
		if (scroll_v) {
			if (VScrollBar *v = get_v_scrollbar()) {
				v->set_val(target.y);
			}
		} else {
			drag_accum.y = 0;
		}
		if (ObjectDB::get_instance(id)) {
			time_since_motion = 0;
		}
	}
}

void ScrollContainer::_fixed_step(float p_dt) {
	// A zero time scale gives dt 0: no speed can be measured and nothing
	// moves, so the step is skipped rather than dividing by it.
	if (!drag_touching || !(p_dt > 0)) {
		return;
	}
	if (!drag_touching_deaccel) {
		if (time_since_motion == 0 || time_since_motion > 0.1f) {
			drag_speed = (drag_accum - last_drag_accum) / p_dt;
			last_drag_accum = drag_accum;
		}
		time_since_motion += p_dt;
		return;
	}
	HScrollBar *h = get_h_scrollbar();
	VScrollBar *v = get_v_scrollbar();
	Vector2 pos = Vector2(h ? h->get_val() : 0, v ? v->get_val() : 0) + drag_speed * p_dt;
	bool stop_h = false, stop_v = false;
	if (pos.x < 0) {
		pos.x = 0;
		stop_h = true;
	}
	if (h && pos.x > h->get_max() - h->get_page()) {
		pos.x = h->get_max() - h->get_page();
		stop_h = true;
	}
	if (pos.y < 0) {
		pos.y = 0;
		stop_v = true;
	}
	if (v && pos.y > v->get_max() - v->get_page()) {
		pos.y = v->get_max() - v->get_page();
		stop_v = true;
	}
	const uint32_t id = get_instance_ID();
	if (scroll_h && h) {
		h->set_val(pos.x);
	}
	if (!ObjectDB::get_instance(id)) {
		return;
	}
	v = get_v_scrollbar();
	if (scroll_v && v) {
		v->set_val(pos.y);
	}
	if (!ObjectDB::get_instance(id)) {
		return;
	}
	// Friction: a speed that would cross zero stops at zero on that axis.
	for (int axis = 0; axis < 2; axis++) {
		float &s = axis ? drag_speed.y : drag_speed.x;
		const float r = std::fabs(s) - 1000 * p_dt;
		if (!(r >= 0)) {
			s = 0;
			(axis ? stop_v : stop_h) = true;
		} else {
			s = s >= 0 ? r : -r;
		}
	}
	if (stop_h && stop_v) {
		_stop_drag();
	}
}

void ScrollContainer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_THEME_CHANGED:
			call_deferred("_update_scrollbar_pos");
			break;
		case NOTIFICATION_SORT_CHILDREN: {
			child_max_size = Vector2();
			const Size2 size = get_size();
			const Node *h = get_h_scrollbar();
			const Node *v = get_v_scrollbar();
			// Placing a child may run scripts that change the children:
			// walk a snapshot of IDs.
			Vector<uint32_t> ids;
			for (int i = 0; i < get_child_count(); i++) {
				Control *c = get_child(i)->cast_to<Control>();
				if (c && !c->is_set_as_toplevel() && c != h && c != v) {
					ids.push_back(c->get_instance_ID());
				}
			}
			for (int i = 0; i < ids.size(); i++) {
				Object *o = ObjectDB::get_instance(ids[i]);
				Control *c = o ? o->cast_to<Control>() : nullptr;
				if (!c || c->get_parent() != this) {
					continue;
				}
				const Size2 m = c->get_combined_minimum_size();
				child_max_size.x = MAX(child_max_size.x, m.x);
				child_max_size.y = MAX(child_max_size.y, m.y);
				Rect2 r(-scroll, m);
				if (!scroll_h) {
					r.pos.x = 0;
					r.size.width = size.width;
				}
				if (!scroll_v) {
					r.pos.y = 0;
					r.size.height = size.height;
				}
				fit_child_in_rect(c, r);
			}
			update();
		} break;
		case NOTIFICATION_DRAW:
			update_scrollbars();
			VisualServer::get_singleton()->canvas_item_set_clip(get_canvas_item(), true);
			break;
		case NOTIFICATION_FIXED_PROCESS:
			_fixed_step(get_fixed_process_delta_time());
			break;
	}
}

void ScrollContainer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_scroll_moved"), &ScrollContainer::_scroll_moved);
	ObjectTypeDB::bind_method(_MD("_input_event"), &ScrollContainer::_input_event);
	ObjectTypeDB::bind_method(_MD("set_enable_h_scroll", "enable"), &ScrollContainer::set_enable_h_scroll);
	ObjectTypeDB::bind_method(_MD("is_h_scroll_enabled"), &ScrollContainer::is_h_scroll_enabled);
	ObjectTypeDB::bind_method(_MD("set_enable_v_scroll", "enable"), &ScrollContainer::set_enable_v_scroll);
	ObjectTypeDB::bind_method(_MD("is_v_scroll_enabled"), &ScrollContainer::is_v_scroll_enabled);
	ObjectTypeDB::bind_method(_MD("_update_scrollbar_pos"), &ScrollContainer::_update_scrollbar_pos);
	ObjectTypeDB::bind_method(_MD("set_h_scroll", "val"), &ScrollContainer::set_h_scroll);
	ObjectTypeDB::bind_method(_MD("get_h_scroll"), &ScrollContainer::get_h_scroll);
	ObjectTypeDB::bind_method(_MD("set_v_scroll", "val"), &ScrollContainer::set_v_scroll);
	ObjectTypeDB::bind_method(_MD("get_v_scroll"), &ScrollContainer::get_v_scroll);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "scroll/horizontal"), "set_enable_h_scroll", "is_h_scroll_enabled");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "scroll/vertical"), "set_enable_v_scroll", "is_v_scroll_enabled");
}

ScrollContainer::ScrollContainer() {
	HScrollBar *h = memnew(HScrollBar);
	h->set_name("_h_scroll");
	add_child(h);
	VScrollBar *v = memnew(VScrollBar);
	v->set_name("_v_scroll");
	add_child(v);
	h_scroll_id = h->get_instance_ID();
	v_scroll_id = v->get_instance_ID();
	h->connect("value_changed", this, "_scroll_moved");
	v->connect("value_changed", this, "_scroll_moved");
}
