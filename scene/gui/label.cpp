#include "scene/gui/label.h"

void Label::set_text(const String &p_string) {
	if (text == p_string) {
		return;
	}
	text = p_string;
	update();
	minimum_size_changed();
}

Size2 Label::get_minimum_size() const {
	Ref<Font> font = get_font("font");
	if (font.is_null()) {
		return Size2();
	}
	return Size2(text.empty() ? 0 : font->get_string_size(text).x, font->get_height());
}

void Label::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	Ref<Font> font = get_font("font");
	if (font.is_null() || text.empty()) {
		return;
	}
	const float y = MAX(0.0f, (get_size().y - font->get_height()) * 0.5f) + font->get_ascent();
	draw_string(font, Point2(0, y), text, get_color("font_color"));
}

void Label::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_text", "text"), &Label::set_text);
	ObjectTypeDB::bind_method(_MD("get_text"), &Label::get_text);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_MULTILINE_TEXT), "set_text", "get_text");
}

Label::Label(const String &p_text) {
	text = p_text;
	set_ignore_mouse(true);
}
