#include "scene/gui/button_array.h"

#include <cmath>

#include "core/object_type_db.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

Size2 ButtonArray::get_minimum_size() const {
	Ref<StyleBox> style_normal = get_stylebox("normal");
	Ref<StyleBox> style_selected = get_stylebox("selected");
	Ref<Font> font_normal = get_font("font");
	Ref<Font> font_selected = get_font("font_selected");
	const int icon_sep = get_constant("icon_separator");
	const int button_sep = get_constant("button_separator");
	const int o = orientation == HORIZONTAL ? 0 : 1;
	Size2 size;
	for (int i = 0; i < buttons.size(); i++) {
		const Button &b = buttons[i];
		const Ref<StyleBox> &sb = i == selected ? style_selected : style_normal;
		const Ref<Font> &f = i == selected ? font_selected : font_normal;
		Size2 m = f.is_valid() ? f->get_string_size(b.text) : Size2();
		if (b.icon.is_valid()) {
			const Size2 is = b.icon->get_size();
			m.y = MAX(m.y, is.y);
			m.x += is.x + icon_sep;
		}
		if (sb.is_valid()) {
			m += sb->get_minimum_size();
		}
		b.cached_min_length = control_float_to_int(o ? m.y : m.x);
		if (o == 0) {
			size.x += m.x + (i > 0 ? button_sep : 0);
			size.y = MAX(size.y, m.y);
		} else {
			size.y += m.y + (i > 0 ? button_sep : 0);
			size.x = MAX(size.x, m.x);
		}
	}
	return size;
}

void ButtonArray::_notification(int p_what) {
	if (p_what == NOTIFICATION_READY) {
		if (!sub_enter_added) {
			add_user_signal(MethodInfo("mouse_sub_enter"));
			sub_enter_added = true;
		}
		return;
	}
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	const bool horizontal = orientation == HORIZONTAL;
	const Size2 s = get_size();
	const Size2 m = get_combined_minimum_size();
	Ref<StyleBox> style_normal = get_stylebox("normal");
	Ref<StyleBox> style_selected = get_stylebox("selected");
	Ref<StyleBox> style_focus = get_stylebox("focus");
	Ref<StyleBox> style_hover = get_stylebox("hover");
	Ref<Font> font_normal = get_font("font");
	Ref<Font> font_selected = get_font("font_selected");
	const int icon_sep = get_constant("icon_separator");
	const int sep = get_constant("button_separator");
	const Color color = get_color("font_color");
	const Color color_selected = get_color("font_color_selected");
	const int count = buttons.size();

	const double spare = horizontal ? s.x - m.x : s.y - m.y;
	int64_t ofs = 0, extra = 0, gap = sep;
	switch (align) {
		case ALIGN_CENTER:
			ofs = control_float_to_int(std::floor(spare * 0.5));
			break;
		case ALIGN_END:
			ofs = control_float_to_int(std::floor(spare));
			break;
		case ALIGN_FILL:
			if (count >= 2) {
				gap = (int64_t)control_float_to_int(std::floor(spare / (count - 1.0))) + sep;
			}
			break;
		case ALIGN_EXPAND_FILL:
			extra = control_float_to_int(spare);
			break;
		default:
			break;
	}
	const int thickness = control_float_to_int(horizontal ? s.y : s.x);
	const RID ci = get_canvas_item();
	for (int i = 0; i < count; i++) {
		Button &b = buttons[i];
		int64_t len = b.cached_min_length;
		if (extra >= 1) {
			len += extra / count;
		}
		if (min_button_size != -1 && min_button_size > len) {
			len = control_float_to_int(min_button_size);
		}
		const Rect2 r = horizontal ? Rect2(ofs, 0, len, thickness) : Rect2(0, ofs, thickness, len);
		Ref<Font> f;
		Color c;
		if (i == selected) {
			if (style_selected.is_valid()) {
				style_selected->draw(ci, r);
			}
			if (has_focus() && style_focus.is_valid()) {
				style_focus->draw(ci, r);
			}
			f = font_selected;
			c = color_selected;
		} else {
			Ref<StyleBox> &sb = i == hovered ? style_hover : style_normal;
			if (sb.is_valid()) {
				sb->draw(ci, r);
			}
			f = font_normal;
			c = color;
		}
		Size2 t = f.is_valid() ? f->get_string_size(b.text) : Size2();
		if (b.icon.is_valid()) {
			t.x += b.icon->get_width();
		}
		Point2 p = ((r.size - t) / 2.0 + Point2(0, f.is_valid() ? f->get_ascent() : 0)).floor();
		if (b.icon.is_valid()) {
			b.icon->draw(ci, r.pos + Point2(p.x, std::floor((r.size.y - b.icon->get_height()) * 0.5)));
			p.x += b.icon->get_width() + icon_sep;
		}
		if (f.is_valid()) {
			f->draw(ci, r.pos + p, b.text, c);
		}
		// Saturated: lengths and offsets from scenes may be huge.
		b.cached_offset = (int)CLAMP(ofs, (int64_t)INT32_MIN, (int64_t)INT32_MAX);
		b.cached_length = (int)CLAMP(len, (int64_t)0, (int64_t)INT32_MAX);
		ofs = CLAMP(ofs + len + gap, (int64_t)INT32_MIN, (int64_t)INT32_MAX);
	}
}

int ButtonArray::_button_at(int p_pos) const {
	for (int i = 0; i < buttons.size(); i++) {
		const Button &b = buttons[i];
		if ((int64_t)b.cached_offset <= p_pos && (int64_t)p_pos < (int64_t)b.cached_offset + b.cached_length) {
			return i;
		}
	}
	return -1;
}

void ButtonArray::_input_event(const InputEvent &p_event) {
	const bool horizontal = orientation == HORIZONTAL;
	const bool pressed = p_event.is_pressed();
	if (pressed && p_event.is_action(horizontal ? "ui_left" : "ui_up") && selected > 0) {
		set_selected(selected - 1);
		accept_event();
		emit_signal("button_selected", selected);
		return;
	}
	if (pressed && p_event.is_action(horizontal ? "ui_right" : "ui_down") && selected < buttons.size() - 1) {
		set_selected(selected + 1);
		accept_event();
		emit_signal("button_selected", selected);
		return;
	}
	if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.pressed && p_event.mouse_button.button_index == BUTTON_LEFT) {
		const int i = _button_at(horizontal ? p_event.mouse_button.x : p_event.mouse_button.y);
		if (i >= 0) {
			set_selected(i);
			emit_signal("button_selected", i);
		}
	} else if (p_event.type == InputEvent::MOUSE_MOTION) {
		const int i = _button_at(horizontal ? p_event.mouse_motion.x : p_event.mouse_motion.y);
		if (i != hovered) {
			hovered = i;
			// Before the first ready the signal does not exist yet.
			if (!sub_enter_added) {
				update();
				return;
			}
			const uint32_t id = get_instance_ID();
			emit_signal("mouse_sub_enter");
			if (ObjectDB::get_instance(id)) {
				update();
			}
		}
	}
}

void ButtonArray::add_button(const String &p_text) {
	Button b;
	b.text = p_text;
	buttons.push_back(b);
	if (selected == -1) {
		selected = 0;
	}
	update();
	minimum_size_changed();
}

void ButtonArray::add_icon_button(const Ref<Texture> &p_icon, const String &p_text) {
	Button b;
	b.text = p_text;
	b.icon = p_icon;
	buttons.push_back(b);
	if (selected == -1) {
		selected = 0;
	}
	update();
}

void ButtonArray::set_button_text(int p_button, const String &p_text) {
	CHECK_INDEX(p_button, buttons.size());
	buttons[p_button].text = p_text;
	update();
	minimum_size_changed();
}

void ButtonArray::set_button_icon(int p_button, const Ref<Texture> &p_icon) {
	CHECK_INDEX(p_button, buttons.size());
	buttons[p_button].icon = p_icon;
	update();
	minimum_size_changed();
}

String ButtonArray::get_button_text(int p_button) const {
	CHECK_INDEX_V(p_button, buttons.size(), String());
	return buttons[p_button].text;
}

Ref<Texture> ButtonArray::get_button_icon(int p_button) const {
	CHECK_INDEX_V(p_button, buttons.size(), Ref<Texture>());
	return buttons[p_button].icon;
}

void ButtonArray::set_selected(int p_selected) {
	CHECK_INDEX(p_selected, buttons.size());
	selected = p_selected;
	update();
}

// The selection follows its button; when that button goes, its successor
// (or the new last button) is selected.
void ButtonArray::erase_button(int p_button) {
	CHECK_INDEX(p_button, buttons.size());
	buttons.remove(p_button);
	if (buttons.empty()) {
		selected = -1;
	} else if (selected > p_button || selected >= buttons.size()) {
		selected--;
	}
	update();
}

void ButtonArray::clear() {
	buttons.clear();
	selected = -1;
	update();
}

void ButtonArray::set_align(Align p_align) {
	align = p_align;
	update();
}

bool ButtonArray::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (!name.begins_with("button/")) {
		return false;
	}
	const String what = name.get_slice("/", 1);
	if (what == "count") {
		const int64_t n = (int64_t)p_value;
		// Checked before anything changes: a negative count would break the
		// selection invariant and a huge one would allocate without bound.
		CHECK_COND_V(n < 0 || n > MAX_BUTTONS, true);
		if (n > 0 && buttons.empty()) {
			selected = 0;
		}
		if (n < buttons.size() && selected >= n) {
			selected = (int)n - 1;
		}
		buttons.resize((int)n);
		minimum_size_changed();
		update();
		return true;
	}
	if (what == "align") {
		align = (int)p_value;
		update();
		return true;
	}
	if (what == "selected") {
		set_selected(p_value);
		update();
		return true;
	}
	if (what == "min_button_size") {
		const double v = p_value;
		// Non-finite sizes switch the floor off; others are kept within the
		// range a pixel length can take.
		min_button_size = std::isfinite(v) ? CLAMP(v, -1.0, (double)INT32_MAX) : -1.0;
		update();
		return true;
	}
	const int idx = what.to_int();
	CHECK_INDEX_V(idx, buttons.size(), false);
	const String field = name.get_slice("/", 2);
	if (field == "text") {
		buttons[idx].text = p_value;
	} else if (field == "icon") {
		buttons[idx].icon = p_value;
	} else {
		return false;
	}
	update();
	return true;
}

bool ButtonArray::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (!name.begins_with("button/")) {
		return false;
	}
	const String what = name.get_slice("/", 1);
	if (what == "count") {
		r_ret = buttons.size();
	} else if (what == "align") {
		r_ret = align;
	} else if (what == "selected") {
		r_ret = selected;
	} else if (what == "min_button_size") {
		r_ret = min_button_size;
	} else {
		const int idx = what.to_int();
		CHECK_INDEX_V(idx, buttons.size(), false);
		const String field = name.get_slice("/", 2);
		if (field == "text") {
			r_ret = buttons[idx].text;
		} else if (field == "icon") {
			r_ret = buttons[idx].icon;
		} else {
			return false;
		}
	}
	return true;
}

void ButtonArray::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "button/count", PROPERTY_HINT_RANGE, "0,512,1"));
	p_list->push_back(PropertyInfo(Variant::INT, "button/min_button_size", PROPERTY_HINT_RANGE, "0,1024,1"));
	p_list->push_back(PropertyInfo(Variant::INT, "button/align", PROPERTY_HINT_ENUM, "Begin,Center,End,Fill,Expand"));
	for (int i = 0; i < buttons.size(); i++) {
		const String base = "button/" + itos(i) + "/";
		p_list->push_back(PropertyInfo(Variant::STRING, base + "text"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, base + "icon", PROPERTY_HINT_RESOURCE_TYPE, "Texture"));
	}
	if (buttons.size() > 0) {
		p_list->push_back(PropertyInfo(Variant::INT, "button/selected", PROPERTY_HINT_RANGE, "0," + itos(buttons.size() - 1) + ",1"));
	}
}

void ButtonArray::get_translatable_strings(List<String> *p_strings) const {
	for (int i = 0; i < buttons.size(); i++) {
		p_strings->push_back(buttons[i].text);
	}
}

void ButtonArray::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("add_button", "text"), &ButtonArray::add_button);
	ObjectTypeDB::bind_method(_MD("add_icon_button", "icon", "text"), &ButtonArray::add_icon_button, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("set_button_text", "button", "text"), &ButtonArray::set_button_text);
	ObjectTypeDB::bind_method(_MD("set_button_icon", "button", "icon"), &ButtonArray::set_button_icon);
	ObjectTypeDB::bind_method(_MD("get_button_text", "button"), &ButtonArray::get_button_text);
	ObjectTypeDB::bind_method(_MD("get_button_icon", "button"), &ButtonArray::get_button_icon);
	ObjectTypeDB::bind_method(_MD("get_button_count"), &ButtonArray::get_button_count);
	ObjectTypeDB::bind_method(_MD("get_selected"), &ButtonArray::get_selected);
	ObjectTypeDB::bind_method(_MD("get_hovered"), &ButtonArray::get_hovered);
	ObjectTypeDB::bind_method(_MD("set_selected", "button"), &ButtonArray::set_selected);
	ObjectTypeDB::bind_method(_MD("erase_button", "button"), &ButtonArray::erase_button);
	ObjectTypeDB::bind_method(_MD("clear"), &ButtonArray::clear);
	ObjectTypeDB::bind_method(_MD("_input_event"), &ButtonArray::_input_event);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_signal(cls, MethodInfo("button_selected", PropertyInfo(Variant::INT, "button")));
	const char *aligns[] = { "ALIGN_BEGIN", "ALIGN_CENTER", "ALIGN_END", "ALIGN_FILL", "ALIGN_EXPAND_FILL" };
	for (int i = 0; i < 5; i++) {
		ObjectTypeDB::bind_integer_constant(cls, aligns[i], i);
	}
}

ButtonArray::ButtonArray(Orientation p_orientation) {
	orientation = p_orientation;
	set_focus_mode(FOCUS_ALL);
}
