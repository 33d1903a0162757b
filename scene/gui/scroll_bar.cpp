#include "scene/gui/scroll_bar.h"

#include <cmath>

#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/resources/style_box.h"

bool ScrollBar::focus_by_default = false;

namespace {

// The theme item names, interned once: the bar's owner asks for its
// minimum size on every cursor move and scroll.
struct ScrollBarThemeNames {
	StaticStringName increment{ "increment" };
	StaticStringName decrement{ "decrement" };
	StaticStringName increment_hilite{ "increment_hilite" };
	StaticStringName decrement_hilite{ "decrement_hilite" };
	StaticStringName scroll{ "scroll" };
	StaticStringName scroll_focus{ "scroll_focus" };
	StaticStringName grabber{ "grabber" };
	StaticStringName grabber_hilite{ "grabber_hilite" };
};
ScrollBarThemeNames scroll_bar_names;

float icon_len(const Ref<Texture> &p_icon, Orientation p_orientation) {
	if (p_icon.is_null()) {
		return 0;
	}
	return p_orientation == HORIZONTAL ? p_icon->get_width() : p_icon->get_height();
}

Size2 style_min(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_minimum_size() : Size2();
}

} // namespace

float ScrollBar::_arrow_step() const {
	return custom_step >= 0 ? custom_step : (float)get_step();
}

double ScrollBar::get_grabber_min_size() const {
	Ref<StyleBox> grabber = get_stylebox(scroll_bar_names.grabber.get());
	if (grabber.is_null()) {
		return 0;
	}
	return _axis(grabber->get_minimum_size() + grabber->get_center_size());
}

double ScrollBar::get_area_size() const {
	return _axis(get_size()) - _axis(style_min(get_stylebox(scroll_bar_names.scroll.get()))) - icon_len(get_icon(scroll_bar_names.increment.get()), orientation) - icon_len(get_icon(scroll_bar_names.decrement.get()), orientation) - get_grabber_min_size();
}

double ScrollBar::get_grabber_size() const {
	const float range = (float)(get_max() - get_min());
	if (!(range > 0)) {
		return 0;
	}
	const float page = get_page() > 0 ? (float)get_page() : 0.0f;
	return get_grabber_min_size() + get_area_size() * (page / range);
}

double ScrollBar::get_grabber_offset() const {
	return get_area_size() * get_unit_value();
}

Size2 ScrollBar::get_minimum_size() const {
	Ref<Texture> inc = get_icon(scroll_bar_names.increment.get());
	Ref<Texture> dec = get_icon(scroll_bar_names.decrement.get());
	Ref<StyleBox> track = get_stylebox(scroll_bar_names.scroll.get());
	const Size2 inc_size = inc.is_valid() ? inc->get_size() : Size2();
	const Size2 dec_size = dec.is_valid() ? dec->get_size() : Size2();
	const Size2 tmin = style_min(track);
	const Size2 tcenter = track.is_valid() ? track->get_center_size() : Size2();
	Size2 ms;
	if (orientation == HORIZONTAL) {
		ms.x = inc_size.x + dec_size.x + tmin.x + get_grabber_min_size();
		ms.y = MAX(inc_size.y, tmin.y + tcenter.y);
	} else {
		ms.y = inc_size.y + dec_size.y + tmin.y + get_grabber_min_size();
		ms.x = MAX(inc_size.x, tmin.x + tcenter.x);
	}
	return ms;
}

void ScrollBar::_input_event(const InputEvent &p_event) {
	const float dec = icon_len(get_icon(scroll_bar_names.decrement.get()), orientation);
	const float inc = icon_len(get_icon(scroll_bar_names.increment.get()), orientation);
	const float length = _axis(get_size());
	switch (p_event.type) {
		case InputEvent::MOUSE_MOTION: {
			accept_event();
			const float ofs = orientation == HORIZONTAL ? p_event.mouse_motion.x : p_event.mouse_motion.y;
			if (grab_active) {
				const double area = get_area_size();
				// A bar no longer than its icons and minimums has no travel.
				if (!(area > 0)) {
					return;
				}
				const double d = ofs - dec - grab_click_pos;
				set_unit_value(grab_click_unit + d / area);
				return;
			}
			HilitePart part = HILITE_TRACK;
			if (ofs < dec) {
				part = HILITE_DECREMENT;
			} else if (ofs > length - inc) {
				part = HILITE_INCREMENT;
			}
			if (part != hilite) {
				hilite = part;
				update();
			}
		} break;
		case InputEvent::MOUSE_BUTTON: {
			accept_event();
			const InputEventMouseButton &mb = p_event.mouse_button;
			if (mb.button_index == BUTTON_WHEEL_DOWN || mb.button_index == BUTTON_WHEEL_UP) {
				if (mb.pressed) {
					const double sign = mb.button_index == BUTTON_WHEEL_DOWN ? 1 : -1;
					set_val(get_val() + sign * get_page() * 0.25);
					accept_event();
				}
				return;
			}
			if (mb.button_index != BUTTON_LEFT) {
				return;
			}
			if (!mb.pressed) {
				grab_active = false;
				update();
				return;
			}
			const float ofs = orientation == HORIZONTAL ? mb.x : mb.y;
			if (ofs < dec) {
				set_val(get_val() - _arrow_step());
			} else if (ofs > length - inc) {
				set_val(get_val() + _arrow_step());
			} else {
				const double t = ofs - dec;
				const double o = get_grabber_offset();
				const double g = get_grabber_size();
				if (t < o) {
					set_val(get_val() - get_page());
				} else if (t - o < g) {
					grab_active = true;
					grab_click_pos = (float)t;
					grab_click_unit = (float)get_unit_value();
					update();
				} else {
					set_val(get_val() + get_page());
				}
			}
		} break;
		case InputEvent::KEY: {
			if (!p_event.key.pressed) {
				return;
			}
			const uint32_t key = p_event.key.scancode;
			const uint32_t back = orientation == HORIZONTAL ? KEY_LEFT : KEY_UP;
			const uint32_t forward = orientation == HORIZONTAL ? KEY_RIGHT : KEY_DOWN;
			if (key == KEY_HOME) {
				set_val(get_min());
			} else if (key == KEY_END) {
				set_val(get_max());
			} else if (key == back) {
				set_val(get_val() - _arrow_step());
			} else if (key == forward) {
				set_val(get_val() + _arrow_step());
			}
		} break;
		default:
			break;
	}
}

void ScrollBar::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_DRAW: {
			const RID ci = get_canvas_item();
			Ref<Texture> dec = get_icon(hilite == HILITE_DECREMENT ? scroll_bar_names.decrement_hilite.get() : scroll_bar_names.decrement.get());
			Ref<Texture> inc = get_icon(hilite == HILITE_INCREMENT ? scroll_bar_names.increment_hilite.get() : scroll_bar_names.increment.get());
			Ref<StyleBox> track = get_stylebox(has_focus() ? scroll_bar_names.scroll_focus.get() : scroll_bar_names.scroll.get());
			Ref<StyleBox> grabber = get_stylebox((grab_active || hilite == HILITE_TRACK) ? scroll_bar_names.grabber_hilite.get() : scroll_bar_names.grabber.get());
			const bool horizontal = orientation == HORIZONTAL;
			const Size2 dec_size = dec.is_valid() ? dec->get_size() : Size2();
			const Size2 inc_size = inc.is_valid() ? inc->get_size() : Size2();
			if (dec.is_valid()) {
				dec->draw(ci, Point2());
			}
			Point2 ofs = horizontal ? Point2(dec_size.x, 0) : Point2(0, dec_size.y);
			Size2 area = get_size();
			if (horizontal) {
				area.x -= inc_size.x + dec_size.x;
			} else {
				area.y -= inc_size.y + dec_size.y;
			}
			if (track.is_valid()) {
				track->draw(ci, Rect2(ofs, area));
			}
			if (horizontal) {
				ofs.x += area.x;
			} else {
				ofs.y += area.y;
			}
			if (inc.is_valid()) {
				inc->draw(ci, ofs);
			}
			if (grabber.is_valid()) {
				const double g_ofs = get_grabber_offset();
				const double g_size = get_grabber_size();
				Rect2 r;
				if (horizontal) {
					r = Rect2(g_ofs + dec_size.x + (track.is_valid() ? track->get_margin(MARGIN_LEFT) : 0), 0, g_size, get_size().y);
				} else {
					r = Rect2(0, g_ofs + dec_size.y + (track.is_valid() ? track->get_margin(MARGIN_TOP) : 0), get_size().x, g_size);
				}
				grabber->draw(ci, r);
			}
		} break;
		case NOTIFICATION_MOUSE_EXIT:
			hilite = HILITE_NONE;
			update();
			break;
		case NOTIFICATION_ENTER_TREE:
			_connect_slave();
			break;
		case NOTIFICATION_EXIT_TREE:
			_disconnect_slave();
			break;
		case NOTIFICATION_FIXED_PROCESS: {
			if (!fling_active) {
				return;
			}
			const float dt = get_fixed_process_delta_time();
			if (!fling_coasting) {
				if (fling_idle_time == 0 || fling_idle_time > 0.1f) {
					if (dt > 0) {
						fling_velocity = (fling_offset - fling_last_offset) / dt;
					}
					fling_last_offset = fling_offset;
				}
				fling_idle_time += dt;
				return;
			}
			const bool horizontal = orientation == HORIZONTAL;
			Vector2 pos = horizontal ? Vector2(get_val(), 0) : Vector2(0, get_val());
			pos += fling_velocity * dt;
			float c = horizontal ? pos.x : pos.y;
			bool stop = false;
			if (c < 0) {
				c = 0;
				stop = true;
			}
			const float end = (float)(get_max() - get_page());
			if (c > end) {
				c = end;
				stop = true;
			}
			const uint32_t id = get_instance_ID();
			set_val(c);
			if (!ObjectDB::get_instance(id)) {
				return;
			}
			const float v = horizontal ? fling_velocity.x : fling_velocity.y;
			const float m = std::fabs(v) - dt * 1000;
			const float nv = v < 0 ? -m : m;
			if (horizontal) {
				fling_velocity.x = nv;
			} else {
				fling_velocity.y = nv;
			}
			// A NaN speed (a non-finite range) ends the coast as well.
			if (!(m >= 0)) {
				stop = true;
			}
			if (stop) {
				_stop_fling();
			}
		} break;
	}
}

void ScrollBar::_stop_fling() {
	set_fixed_process(false);
	fling_active = false;
	fling_coasting = false;
}

Control *ScrollBar::_slave() const {
	Object *o = slave_id ? ObjectDB::get_instance(slave_id) : nullptr;
	return o ? o->cast_to<Control>() : nullptr;
}

void ScrollBar::_connect_slave() {
	if (slave_path.is_empty() || !has_node(slave_path)) {
		return;
	}
	Control *c = get_node(slave_path)->cast_to<Control>();
	if (!c) {
		return;
	}
	slave_id = c->get_instance_ID();
	c->connect("input_event", this, "_drag_slave_input");
	c->connect("exit_tree", this, "_drag_slave_exit", Vector<Variant>(), CONNECT_ONESHOT);
}

void ScrollBar::_disconnect_slave() {
	Control *c = _slave();
	if (c) {
		c->disconnect("input_event", this, "_drag_slave_input");
		if (c->is_connected("exit_tree", this, "_drag_slave_exit")) {
			c->disconnect("exit_tree", this, "_drag_slave_exit");
		}
	}
	slave_id = 0;
}

void ScrollBar::set_drag_slave(const NodePath &p_path) {
	if (is_inside_tree()) {
		_disconnect_slave();
	}
	slave_id = 0;
	slave_path = p_path;
	if (is_inside_tree()) {
		_connect_slave();
	}
}

void ScrollBar::_drag_slave_exit() {
	Control *c = _slave();
	if (c) {
		c->disconnect("input_event", this, "_drag_slave_input");
	}
	slave_id = 0;
}

void ScrollBar::_drag_slave_input(const InputEvent &p_event) {
	const bool horizontal = orientation == HORIZONTAL;
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		if (p_event.mouse_button.button_index != BUTTON_LEFT) {
			return;
		}
		if (p_event.mouse_button.pressed) {
			if (fling_active) {
				_stop_fling();
			}
			fling_velocity = Vector2();
			fling_offset = Vector2();
			fling_last_offset = Vector2();
			fling_origin = horizontal ? Vector2(get_val(), 0) : Vector2(0, get_val());
			fling_active = OS::get_singleton()->has_touchscreen_ui_hint();
			fling_coasting = false;
			fling_idle_time = 0;
			if (fling_active) {
				set_fixed_process(true);
			}
		} else if (fling_active) {
			if (fling_velocity == Vector2()) {
				_stop_fling();
			} else {
				fling_coasting = true;
			}
		}
	} else if (p_event.type == InputEvent::MOUSE_MOTION) {
		if (!fling_active || fling_coasting) {
			return;
		}
		fling_offset -= Vector2(p_event.mouse_motion.relative_x, p_event.mouse_motion.relative_y);
		const Vector2 target = fling_origin + fling_offset;
		fling_idle_time = 0;
		set_val(horizontal ? target.x : target.y);
	}
}

void ScrollBar::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event"), &ScrollBar::_input_event);
	ObjectTypeDB::bind_method(_MD("set_custom_step", "step"), &ScrollBar::set_custom_step);
	ObjectTypeDB::bind_method(_MD("get_custom_step"), &ScrollBar::get_custom_step);
	ObjectTypeDB::bind_method(_MD("_drag_slave_input"), &ScrollBar::_drag_slave_input);
	ObjectTypeDB::bind_method(_MD("_drag_slave_exit"), &ScrollBar::_drag_slave_exit);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "custom_step", PROPERTY_HINT_RANGE, "-1,4096"), "set_custom_step", "get_custom_step");
}

ScrollBar::ScrollBar(Orientation p_orientation) {
	orientation = p_orientation;
	if (focus_by_default) {
		set_focus_mode(FOCUS_ALL);
	}
}
