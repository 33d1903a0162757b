#include "scene/gui/button.h"

#include "core/object_type_db.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

namespace {

// The theme item names, interned once: a panel of buttons asks for them on
// every redraw of every button.
struct ButtonThemeNames {
	StaticStringName normal{ "normal" };
	StaticStringName pressed{ "pressed" };
	StaticStringName hover{ "hover" };
	StaticStringName disabled{ "disabled" };
	StaticStringName focus{ "focus" };
	StaticStringName font{ "font" };
	StaticStringName icon{ "icon" };
	StaticStringName hseparation{ "hseparation" };
	StaticStringName font_color{ "font_color" };
	StaticStringName font_color_pressed{ "font_color_pressed" };
	StaticStringName font_color_hover{ "font_color_hover" };
	StaticStringName font_color_disabled{ "font_color_disabled" };
};
ButtonThemeNames button_names;

} // namespace

Ref<Texture> Button::_shown_icon() const {
	if (icon.is_valid()) {
		return icon;
	}
	const StringName &name = button_names.icon.get();
	return has_icon(name) ? Control::get_icon(name) : Ref<Texture>();
}

Size2 Button::get_minimum_size() const {
	Size2 size;
	Ref<Font> font = get_font(button_names.font.get());
	if (font.is_valid()) {
		size = font->get_string_size(text);
	}
	if (clip_text) {
		size.x = 0;
	}
	Ref<Texture> ic = _shown_icon();
	if (ic.is_valid()) {
		size.y = MAX(size.y, (float)ic->get_height());
		size.x += ic->get_width();
		if (!text.empty()) {
			size.x += get_constant(button_names.hseparation.get());
		}
	}
	Ref<StyleBox> normal = get_stylebox(button_names.normal.get());
	return (normal.is_valid() ? normal->get_minimum_size() : Size2()) + size;
}

void Button::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	const RID ci = get_canvas_item();
	const Size2 size = get_size();
	const Rect2 whole(Point2(), size);

	// Background and text colour per draw mode; "normal" is skipped when flat.
	struct ModeLook {
		StaticStringName *style;
		StaticStringName *color;
	};
	const ModeLook looks[] = {
		{ &button_names.normal, &button_names.font_color },
		{ &button_names.pressed, &button_names.font_color_pressed },
		{ &button_names.hover, &button_names.font_color_hover },
		{ &button_names.disabled, &button_names.font_color_disabled },
	};
	const DrawMode mode = get_draw_mode();
	const ModeLook &look = looks[mode];
	if (mode != DRAW_NORMAL || !flat) {
		Ref<StyleBox> bg = get_stylebox(look.style->get());
		if (bg.is_valid()) {
			bg->draw(ci, whole);
		}
	}
	const StringName &look_color = look.color->get();
	const Color color = (mode == DRAW_PRESSED && !has_color(look_color)) ? get_color(button_names.font_color.get()) : get_color(look_color);
	if (has_focus()) {
		Ref<StyleBox> focus = get_stylebox(button_names.focus.get());
		if (focus.is_valid()) {
			focus->draw(ci, whole);
		}
	}

	Ref<StyleBox> style = get_stylebox(button_names.normal.get());
	Ref<Font> font = get_font(button_names.font.get());
	Ref<Texture> ic = _shown_icon();
	const Size2 style_min = style.is_valid() ? style->get_minimum_size() : Size2();
	const Point2 style_ofs = style.is_valid() ? style->get_offset() : Point2();
	const Size2 icon_room = ic.is_valid() ? Size2(ic->get_width() + get_constant(button_names.hseparation.get()), 0) : Size2();
	if (font.is_valid()) {
		const Size2 text_size = font->get_string_size(text);
		Point2 t = (size - style_min - icon_room - text_size) / 2.0;
		switch (align) {
			case ALIGN_LEFT:
				t.x = (style.is_valid() ? style->get_margin(MARGIN_LEFT) : 0) + icon_room.x;
				t.y += style_ofs.y;
				break;
			case ALIGN_CENTER:
				if (t.x < 0) {
					t.x = 0;
				}
				t += icon_room;
				t += style_ofs;
				break;
			case ALIGN_RIGHT:
				t.x = size.x - (style.is_valid() ? style->get_margin(MARGIN_RIGHT) : 0) - text_size.x;
				t.y += style_ofs.y;
				break;
		}
		t.y += font->get_ascent();
		const int clip = clip_text ? control_float_to_int(size.x - style_min.x - icon_room.x) : -1;
		font->draw(ci, t.floor(), text, color, clip);
	}
	if (ic.is_valid()) {
		const Color modulate = is_disabled() ? Color(1, 1, 1, 0.4) : Color(1, 1, 1, 1);
		ic->draw(ci, Point2(style_ofs.x, Math::floor((size.y - ic->get_height()) * 0.5)), modulate);
	}
}

void Button::set_text(const String &p_text) {
	if (text == p_text) {
		return;
	}
	text = XL_MESSAGE(p_text);
	update();
	minimum_size_changed();
}

void Button::set_icon(const Ref<Texture> &p_icon) {
	if (icon == p_icon) {
		return;
	}
	icon = p_icon;
	update();
	minimum_size_changed();
}

void Button::set_flat(bool p_enabled) {
	flat = p_enabled;
	update();
}

void Button::set_clip_text(bool p_enabled) {
	clip_text = p_enabled;
	update();
	minimum_size_changed();
}

void Button::set_text_align(TextAlign p_align) {
	align = p_align;
	update();
}

void Button::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_text", "text"), &Button::set_text);
	ObjectTypeDB::bind_method(_MD("get_text"), &Button::get_text);
	ObjectTypeDB::bind_method(_MD("set_button_icon", "texture:Texture"), &Button::set_icon);
	ObjectTypeDB::bind_method(_MD("get_button_icon:Texture"), static_cast<Ref<Texture> (Button::*)() const>(&Button::get_icon));
	ObjectTypeDB::bind_method(_MD("set_flat", "enabled"), &Button::set_flat);
	ObjectTypeDB::bind_method(_MD("set_clip_text", "enabled"), &Button::set_clip_text);
	ObjectTypeDB::bind_method(_MD("get_clip_text"), &Button::get_clip_text);
	ObjectTypeDB::bind_method(_MD("set_text_align", "align"), &Button::set_text_align);
	ObjectTypeDB::bind_method(_MD("get_text_align"), &Button::get_text_align);
	ObjectTypeDB::bind_method(_MD("is_flat"), &Button::is_flat);

	const StringName cls = get_type_static();
	const int zero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO;
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_NONE, "", zero | PROPERTY_USAGE_TRANSLATABLE), "set_text", "get_text");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "icon", PROPERTY_HINT_RESOURCE_TYPE, "Texture", zero), "set_button_icon", "get_button_icon");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "flat"), "set_flat", "is_flat");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "clip_text", PROPERTY_HINT_NONE, "", zero), "set_clip_text", "get_clip_text");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE), "set_text_align", "get_text_align");
}

Button::Button(const String &p_text) {
	set_stop_mouse(true);
	set_text(p_text);
}
