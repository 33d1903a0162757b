#include "scene/gui/slider.h"

#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "scene/resources/style_box.h"

Size2 Slider::get_minimum_size() const {
	Ref<StyleBox> style = get_stylebox("slider");
	if (style.is_null()) {
		return Size2();
	}
	const Size2 s = style->get_minimum_size() + style->get_center_size();
	return Size2(control_float_to_int(s.x), control_float_to_int(s.y));
}

void Slider::_input_event(const InputEvent &p_event) {
	const bool horizontal = orientation == HORIZONTAL;
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		const InputEventMouseButton &mb = p_event.mouse_button;
		if (mb.button_index == BUTTON_LEFT) {
			if (!mb.pressed) {
				grabbing = false;
				return;
			}
			const float length = horizontal ? get_size().width : get_size().height;
			// A slider without length has no point to jump to.
			if (!(length > 0)) {
				return;
			}
			grab_pos = horizontal ? mb.x : mb.y;
			const double ratio = grab_pos / (double)length;
			const uint32_t id = get_instance_ID();
			if (horizontal) {
				set_val(get_min() + (get_max() - get_min()) * ratio);
			} else {
				set_val(get_max() + (get_max() - get_min()) * -ratio);
			}
			if (!ObjectDB::get_instance(id)) {
				return;
			}
			grabbing = true;
			grab_unit = (float)get_unit_value();
		} else if (mb.pressed) {
			if (mb.button_index == BUTTON_WHEEL_UP) {
				set_val(get_val() + get_step());
			} else if (mb.button_index == BUTTON_WHEEL_DOWN) {
				set_val(get_val() - get_step());
			}
		}
		return;
	}
	if (p_event.type == InputEvent::MOUSE_MOTION) {
		if (!grabbing) {
			return;
		}
		Ref<Texture> grabber = get_icon("grabber");
		const Size2 gs = grabber.is_valid() ? grabber->get_size() : Size2();
		double motion, area;
		if (horizontal) {
			motion = (double)((int64_t)p_event.mouse_motion.x - grab_pos);
			area = (double)control_float_to_int(get_size().width) - gs.width;
		} else {
			motion = -(double)((int64_t)p_event.mouse_motion.y - grab_pos);
			area = (double)control_float_to_int(get_size().height) - gs.height;
		}
		if (!(area > 0)) {
			return;
		}
		set_unit_value(grab_unit + motion / area);
		return;
	}
	const double s = custom_step >= 0 ? custom_step : get_step();
	// Each arrow action: its direction along which axis; the other
	// orientation leaves it unaccepted for the parents.
	static const struct {
		const char *action;
		Orientation axis;
		int sign;
	} arrows[] = {
		{ "ui_left", HORIZONTAL, -1 },
		{ "ui_right", HORIZONTAL, 1 },
		{ "ui_up", VERTICAL, 1 },
		{ "ui_down", VERTICAL, -1 },
	};
	for (const auto &a : arrows) {
		if (p_event.is_action(a.action) && p_event.is_pressed()) {
			if (a.axis != orientation) {
				return;
			}
			set_val(get_val() + a.sign * s);
			accept_event();
			return;
		}
	}
	if (p_event.type == InputEvent::KEY && p_event.key.pressed) {
		if (p_event.key.scancode == KEY_HOME) {
			set_val(get_min());
			accept_event();
		} else if (p_event.key.scancode == KEY_END) {
			set_val(get_max());
			accept_event();
		}
	}
}

void Slider::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_MOUSE_ENTER:
			mouse_inside = true;
			update();
			break;
		case NOTIFICATION_MOUSE_EXIT:
			mouse_inside = false;
			update();
			break;
		case NOTIFICATION_DRAW: {
			const RID ci = get_canvas_item();
			const int w = control_float_to_int(get_size().width);
			const int h = control_float_to_int(get_size().height);
			Ref<StyleBox> style = get_stylebox("slider");
			Ref<Texture> grabber = get_icon((mouse_inside || has_focus()) ? "grabber_hilite" : "grabber");
			Ref<Texture> tick = get_icon("tick");
			const bool horizontal = orientation == HORIZONTAL;
			const Size2 track = style.is_valid() ? style->get_minimum_size() + style->get_center_size() : Size2();
			if (style.is_valid()) {
				style->draw(ci, horizontal ? Rect2(0, 0, w, control_float_to_int(track.height)) : Rect2(0, 0, control_float_to_int(track.width), h));
			}
			const Size2 gs = grabber.is_valid() ? grabber->get_size() : Size2();
			const double area = horizontal ? w - gs.width : h - gs.height;
			if (ticks > 1 && tick.is_valid()) {
				// 64 bits: k times the length must not overflow.
				const int64_t tl = horizontal ? tick->get_width() : tick->get_height();
				const int64_t span = (horizontal ? (int64_t)w : (int64_t)h) - tl;
				for (int k = 0; k < ticks; k++) {
					if (!ticks_on_borders && (k == 0 || k == ticks - 1)) {
						continue;
					}
					const int64_t at = (k * span) / (ticks - 1);
					tick->draw(ci, horizontal ? Point2(at, 0) : Point2(0, at));
				}
			}
			if (grabber.is_valid()) {
				// A unit value outside [0, 1] (min above max) or NaN would
				// place the grabber off the slider, or overflow the
				// conversion.
				const double unit = range_unit_clamped(get_unit_value());
				Point2 pos;
				if (horizontal) {
					pos = Point2(control_float_to_int(unit * area), control_float_to_int(h / 2 - gs.height / 2));
				} else {
					pos = Point2(control_float_to_int(w / 2 - gs.width / 2), control_float_to_int(h - unit * area - gs.height));
				}
				grabber->draw(ci, pos);
			}
		} break;
	}
}

void Slider::set_ticks(int p_count) {
	ticks = CLAMP(p_count, 0, MAX_TICKS);
	update();
}

void Slider::set_ticks_on_borders(bool p_enable) {
	ticks_on_borders = p_enable;
	update();
}

void Slider::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event"), &Slider::_input_event);
	ObjectTypeDB::bind_method(_MD("set_ticks", "count"), &Slider::set_ticks);
	ObjectTypeDB::bind_method(_MD("get_ticks"), &Slider::get_ticks);
	ObjectTypeDB::bind_method(_MD("get_ticks_on_borders"), &Slider::get_ticks_on_borders);
	ObjectTypeDB::bind_method(_MD("set_ticks_on_borders", "ticks_on_border"), &Slider::set_ticks_on_borders);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "tick_count", PROPERTY_HINT_RANGE, "0,4096,1"), "set_ticks", "get_ticks");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "ticks_on_borders"), "set_ticks_on_borders", "get_ticks_on_borders");
}

Slider::Slider(Orientation p_orientation) {
	orientation = p_orientation;
	set_focus_mode(FOCUS_ALL);
}
