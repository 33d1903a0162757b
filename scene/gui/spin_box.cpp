#include "scene/gui/spin_box.h"

#include <cmath>

#include "core/object_type_db.h"
#include "core/os/input.h"
#include "scene/gui/line_edit.h"

LineEdit *SpinBox::get_line_edit() const {
	Object *o = line_edit_id ? ObjectDB::get_instance(line_edit_id) : nullptr;
	LineEdit *le = o ? o->cast_to<LineEdit>() : nullptr;
	return le && le->get_parent() == this ? le : nullptr;
}

void SpinBox::_value_changed(double) {
	LineEdit *le = get_line_edit();
	if (!le) {
		return;
	}
	String text = String::num(get_val(), Math::decimals(get_step()));
	if (!prefix.empty()) {
		text = prefix + " " + text;
	}
	if (!suffix.empty()) {
		text += " " + suffix;
	}
	le->set_text(text);
}

// The text the box wrote reads back as its value: the prefix (and the space
// after it) is skipped, so confirming the field unchanged keeps the value.
// The suffix needs nothing: reading stops at the first non-number.
void SpinBox::_text_entered(const String &p_text) {
	String text = p_text.strip_edges();
	if (!prefix.empty() && text.begins_with(prefix)) {
		text = text.substr(prefix.length(), text.length() - prefix.length());
	}
	const uint32_t id = get_instance_ID();
	set_val(text.to_double());
	if (ObjectDB::get_instance(id)) {
		_value_changed(0);
	}
}

void SpinBox::_line_edit_focus_exit() {
	LineEdit *le = get_line_edit();
	if (le) {
		_text_entered(le->get_text());
	}
}

void SpinBox::_end_drag(bool p_warp) {
	if (!drag_active) {
		return;
	}
	drag_active = false;
	if (Input::get_singleton()) {
		Input::get_singleton()->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
	}
	if (p_warp && is_inside_tree()) {
		warp_mouse(capture_pos);
	}
}

void SpinBox::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		const InputEventMouseButton &mb = p_event.mouse_button;
		if (!mb.pressed) {
			if (mb.button_index == BUTTON_LEFT) {
				_end_drag(true);
			}
			return;
		}
		if (mb.doubleclick) {
			return;
		}
		const bool up = get_size().height * 0.5f > mb.y;
		switch (mb.button_index) {
			case BUTTON_LEFT: {
				const uint32_t id = get_instance_ID();
				set_val(get_val() + (up ? get_step() : -get_step()));
				if (ObjectDB::get_instance(id)) {
					last_pos = Vector2(mb.x, mb.y);
				}
			} break;
			case BUTTON_RIGHT:
				set_val(up ? get_max() : get_min());
				break;
			case BUTTON_WHEEL_UP:
				set_val(get_val() + get_step());
				break;
			case BUTTON_WHEEL_DOWN:
				set_val(get_val() - get_step());
				break;
		}
		return;
	}
	if (p_event.type != InputEvent::MOUSE_MOTION || !(p_event.mouse_motion.button_mask & BUTTON_MASK_LEFT)) {
		return;
	}
	const Vector2 p(p_event.mouse_motion.x, p_event.mouse_motion.y);
	if (drag_active) {
		const float dy = last_pos.y - p.y;
		last_pos = p;
		const double delta = (dy < 0 ? -1 : 1) * std::pow((double)std::fabs(dy), 1.8) * 0.1;
		double v = drag_base + get_step() * delta;
		if (v < get_min()) {
			v = get_min();
		} else if (v > get_max()) {
			v = get_max();
		}
		drag_base = (float)v;
		set_val(v);
	} else if (last_pos.distance_to(p) > 2.0f) {
		if (Input::get_singleton()) {
			Input::get_singleton()->set_mouse_mode(Input::MOUSE_MODE_CAPTURED);
		}
		drag_active = true;
		drag_base = (float)get_val();
		last_pos = p;
		capture_pos = p;
	}
}

void SpinBox::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			_value_changed(0);
			break;
		case NOTIFICATION_EXIT_TREE:
			_end_drag(false);
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			if (!is_visible()) {
				_end_drag(true);
			}
			break;
		case NOTIFICATION_DRAW: {
			Ref<Texture> updown = get_icon("updown");
			if (updown.is_null()) {
				return;
			}
			const int w = updown->get_width();
			if (w != last_w) {
				if (LineEdit *le = get_line_edit()) {
					le->set_margin(MARGIN_RIGHT, w);
				}
				last_w = w;
			}
			const int W = control_float_to_int(get_size().width);
			const int H = control_float_to_int(get_size().height);
			updown->draw(get_canvas_item(), Point2(W - w, (H - updown->get_height()) / 2));
		} break;
	}
}

void SpinBox::set_prefix(const String &p_prefix) {
	prefix = p_prefix;
	_value_changed(0);
}

void SpinBox::set_suffix(const String &p_suffix) {
	suffix = p_suffix;
	_value_changed(0);
}

void SpinBox::set_editable(bool p_editable) {
	if (LineEdit *le = get_line_edit()) {
		le->set_editable(p_editable);
	}
}

bool SpinBox::is_editable() const {
	LineEdit *le = get_line_edit();
	return le && le->is_editable();
}

Size2 SpinBox::get_minimum_size() const {
	LineEdit *le = get_line_edit();
	Size2 ms = le ? le->get_combined_minimum_size() : Size2();
	ms.width += last_w;
	return ms;
}

void SpinBox::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event"), &SpinBox::_input_event);
	ObjectTypeDB::bind_method(_MD("_text_entered"), &SpinBox::_text_entered);
	ObjectTypeDB::bind_method(_MD("set_suffix", "suffix"), &SpinBox::set_suffix);
	ObjectTypeDB::bind_method(_MD("get_suffix"), &SpinBox::get_suffix);
	ObjectTypeDB::bind_method(_MD("set_prefix", "prefix"), &SpinBox::set_prefix);
	ObjectTypeDB::bind_method(_MD("get_prefix"), &SpinBox::get_prefix);
	ObjectTypeDB::bind_method(_MD("set_editable", "editable"), &SpinBox::set_editable);
	ObjectTypeDB::bind_method(_MD("is_editable"), &SpinBox::is_editable);
	ObjectTypeDB::bind_method(_MD("_line_edit_focus_exit"), &SpinBox::_line_edit_focus_exit);
	ObjectTypeDB::bind_method(_MD("get_line_edit"), &SpinBox::get_line_edit);
	ObjectTypeDB::bind_method(_MD("_line_edit_input"), &SpinBox::_line_edit_input);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "editable"), "set_editable", "is_editable");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::STRING, "prefix"), "set_prefix", "get_prefix");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::STRING, "suffix"), "set_suffix", "get_suffix");
}

SpinBox::SpinBox() {
	LineEdit *le = memnew(LineEdit);
	add_child(le);
	le->set_area_as_parent_rect(0);
	line_edit_id = le->get_instance_ID();
	le->connect("text_entered", this, "_text_entered", Vector<Variant>(), CONNECT_DEFERRED);
	le->connect("focus_exit", this, "_line_edit_focus_exit", Vector<Variant>(), CONNECT_DEFERRED);
	le->connect("input_event", this, "_line_edit_input");
}

SpinBox::~SpinBox() {
	_end_drag(false);
}
