#include "scene/gui/dialogs.h"

#include "core/object_type_db.h"
#include "scene/gui/texture_button.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

static const char *const WINDOW_DIALOG_THEME = "WindowDialog";

TextureButton *WindowDialog::get_close_button() const {
	Object *o = close_button_id ? ObjectDB::get_instance(close_button_id) : nullptr;
	return o ? o->cast_to<TextureButton>() : nullptr;
}

void WindowDialog::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_THEME_CHANGED: {
			TextureButton *close = get_close_button();
			if (!close) {
				return;
			}
			close->set_normal_texture(get_icon("close", WINDOW_DIALOG_THEME));
			close->set_pressed_texture(get_icon("close", WINDOW_DIALOG_THEME));
			close->set_hover_texture(get_icon("close_hilite", WINDOW_DIALOG_THEME));
			close->set_anchor(MARGIN_LEFT, ANCHOR_END);
			close->set_begin(Point2(get_constant("close_h_ofs", WINDOW_DIALOG_THEME), -get_constant("close_v_ofs", WINDOW_DIALOG_THEME)));
		} break;
		case NOTIFICATION_DRAW: {
			const Size2 s = get_size();
			Ref<StyleBox> panel = get_stylebox("panel", WINDOW_DIALOG_THEME);
			if (panel.is_valid()) {
				draw_style_box(panel, Rect2(Point2(), s));
			}
			Ref<Font> font = get_font("title_font", WINDOW_DIALOG_THEME);
			if (font.is_null()) {
				return;
			}
			const float w = font->get_string_size(title).width;
			const int x = control_float_to_int((s.x - w) * 0.5f);
			const int clip = control_float_to_int(s.x - (panel.is_valid() ? panel->get_minimum_size().width : 0));
			const float y = font->get_ascent() - get_constant("title_height", WINDOW_DIALOG_THEME);
			draw_string(font, Point2(x, y), title, get_color("title_color", WINDOW_DIALOG_THEME), clip);
		} break;
	}
}

bool WindowDialog::has_point(const Point2 &p_point) const {
	const int t = get_constant("titlebar_height", WINDOW_DIALOG_THEME);
	const Size2 s = get_size();
	return p_point.x >= 0 && p_point.y >= -t && p_point.x < s.x && p_point.y < s.y;
}

void WindowDialog::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.button_index == BUTTON_LEFT) {
		if (p_event.mouse_button.pressed && p_event.mouse_button.y < 0) {
			dragging = true;
		} else if (!p_event.mouse_button.pressed && dragging) {
			dragging = false;
		}
	} else if (p_event.type == InputEvent::MOUSE_MOTION && dragging) {
		Point2 pos = get_pos() + Point2(p_event.mouse_motion.relative_x, p_event.mouse_motion.relative_y);
		if (pos.y < 0) {
			pos.y = 0;
		}
		set_pos(pos);
	}
}

void WindowDialog::_closed() {
	const uint32_t id = get_instance_ID();
	_close_pressed();
	if (ObjectDB::get_instance(id)) {
		hide();
	}
}

void WindowDialog::set_title(const String &p_title) {
	title = XL_MESSAGE(p_title);
	update();
}

void WindowDialog::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event"), &WindowDialog::_input_event);
	ObjectTypeDB::bind_method(_MD("set_title", "title"), &WindowDialog::set_title);
	ObjectTypeDB::bind_method(_MD("get_title"), &WindowDialog::get_title);
	ObjectTypeDB::bind_method(_MD("_closed"), &WindowDialog::_closed);
	ObjectTypeDB::bind_method(_MD("get_close_button:TextureButton"), &WindowDialog::get_close_button);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "window/title", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_TRANSLATABLE), "set_title", "get_title");
}

WindowDialog::WindowDialog() {
	TextureButton *close = memnew(TextureButton);
	add_child(close);
	close_button_id = close->get_instance_ID();
	close->connect("pressed", this, "_closed");
}

void PopupDialog::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		Ref<StyleBox> panel = get_stylebox("panel", "PopupMenu");
		if (panel.is_valid()) {
			draw_style_box(panel, Rect2(Point2(), get_size()));
		}
	}
}
