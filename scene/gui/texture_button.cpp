/*
 * Draws a textured button and decides which points count as inside it. On a draw notification the
 * current draw mode picks one entry of the textures array, with fallbacks for entries left unset,
 * and the focus texture is painted over it. The minimum size comes from the same array, and both
 * drawing and layout multiply by scale. Hit testing goes the other way and divides the point by
 * scale before it reads the click mask. The setters here store their value and ask for a redraw;
 * some also tell the layout.
 */
#include "scene/gui/texture_button.h"

#include "core/object_type_db.h"

// Picks by draw mode and falls back when the wanted texture is unset: pressed tries pressed,
// hover, then normal, while disabled goes straight to normal. The result can still be null, which
// the caller tests.
Ref<Texture> TextureButton::_state_texture() const {
	const Ref<Texture> &normal = textures[TEX_NORMAL];
	const Ref<Texture> &pressed = textures[TEX_PRESSED];
	const Ref<Texture> &hover = textures[TEX_HOVER];
	switch (get_draw_mode()) {
		case DRAW_NORMAL:
			return normal;
		case DRAW_PRESSED:
			return pressed.is_valid() ? pressed : (hover.is_valid() ? hover : normal);
		case DRAW_HOVER:
			if (hover.is_valid()) {
				return hover;
			}
			// Without a hover texture, a button that reports is_pressed() keeps its pressed look
			// under the mouse.
			return pressed.is_valid() && is_pressed() ? pressed : normal;
		case DRAW_DISABLED:
			return textures[TEX_DISABLED].is_valid() ? textures[TEX_DISABLED] : normal;
	}
	return Ref<Texture>();
}

void TextureButton::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	Ref<Texture> state = _state_texture();
	if (state.is_valid()) {
		draw_texture_rect(state, Rect2(Point2(), state->get_size() * scale), false, modulate);
	}
	// Drawn second, so the focus texture lies on top of the state texture; it shows even when that
	// one is null.
	if (has_focus() && textures[TEX_FOCUSED].is_valid()) {
		draw_texture_rect(textures[TEX_FOCUSED], Rect2(Point2(), textures[TEX_FOCUSED]->get_size() * scale), false, modulate);
	}
}

// The first one set among normal, pressed and hover gives the size, then the click mask; with none
// of them the result is zero. A 64x32 normal texture at scale 0.5 asks for 32x16.
Size2 TextureButton::get_minimum_size() const {
	Size2 s;
	if (textures[TEX_NORMAL].is_valid()) {
		s = textures[TEX_NORMAL]->get_size();
	} else if (textures[TEX_PRESSED].is_valid()) {
		s = textures[TEX_PRESSED]->get_size();
	} else if (textures[TEX_HOVER].is_valid()) {
		s = textures[TEX_HOVER]->get_size();
	} else if (click_mask.is_valid()) {
		s = click_mask->get_size();
	}
	return s * scale;
}

bool TextureButton::has_point(const Point2 &p_point) const {
	// Written as negated comparisons so that a NaN scale is refused along with zero and negative
	// ones. It has to come before the division below.
	if (!(scale.x > 0) || !(scale.y > 0)) {
		return false;
	}
	if (click_mask.is_null()) {
		return Control::has_point(p_point);
	}
	// The mask is in unscaled texture pixels: at scale 2 a point at (30, 10) reads mask bit (15,
	// 5).
	const Point2 p = p_point / scale;
	// Saturating truncation: far points stay outside instead of overflowing.
	const int x = control_float_to_int(p.x);
	const int y = control_float_to_int(p.y);
	const Size2 ms = click_mask->get_size();
	if (x < 0 || x >= ms.x || y < 0 || y >= ms.y) {
		return false;
	}
	return click_mask->get_bit(Point2(x, y));
}

// The normal texture is the first choice of get_minimum_size(), so replacing it also has to tell
// the layout.
void TextureButton::set_normal_texture(const Ref<Texture> &p_tex) {
	textures[TEX_NORMAL] = p_tex;
	update();
	minimum_size_changed();
}

void TextureButton::set_pressed_texture(const Ref<Texture> &p_tex) {
	textures[TEX_PRESSED] = p_tex;
	update();
}

void TextureButton::set_hover_texture(const Ref<Texture> &p_tex) {
	textures[TEX_HOVER] = p_tex;
	update();
}

void TextureButton::set_disabled_texture(const Ref<Texture> &p_tex) {
	textures[TEX_DISABLED] = p_tex;
	update();
}

void TextureButton::set_click_mask(const Ref<BitMap> &p_mask) {
	click_mask = p_mask;
	update();
}

void TextureButton::set_scale(const Size2 &p_scale) {
	scale = p_scale;
	minimum_size_changed();
	update();
}

void TextureButton::set_modulate(const Color &p_modulate) {
	modulate = p_modulate;
	update();
}

void TextureButton::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_normal_texture", "texture:Texture"), &TextureButton::set_normal_texture);
	ObjectTypeDB::bind_method(_MD("set_pressed_texture", "texture:Texture"), &TextureButton::set_pressed_texture);
	ObjectTypeDB::bind_method(_MD("set_hover_texture", "texture:Texture"), &TextureButton::set_hover_texture);
	ObjectTypeDB::bind_method(_MD("set_disabled_texture", "texture:Texture"), &TextureButton::set_disabled_texture);
	ObjectTypeDB::bind_method(_MD("set_focused_texture", "texture:Texture"), &TextureButton::set_focused_texture);
	ObjectTypeDB::bind_method(_MD("set_click_mask", "mask:BitMap"), &TextureButton::set_click_mask);
	ObjectTypeDB::bind_method(_MD("set_scale", "scale"), &TextureButton::set_scale);
	ObjectTypeDB::bind_method(_MD("set_modulate", "color"), &TextureButton::set_modulate);
	ObjectTypeDB::bind_method(_MD("get_normal_texture:Texture"), &TextureButton::get_normal_texture);
	ObjectTypeDB::bind_method(_MD("get_pressed_texture:Texture"), &TextureButton::get_pressed_texture);
	ObjectTypeDB::bind_method(_MD("get_hover_texture:Texture"), &TextureButton::get_hover_texture);
	ObjectTypeDB::bind_method(_MD("get_disabled_texture:Texture"), &TextureButton::get_disabled_texture);
	ObjectTypeDB::bind_method(_MD("get_focused_texture:Texture"), &TextureButton::get_focused_texture);
	ObjectTypeDB::bind_method(_MD("get_click_mask:BitMap"), &TextureButton::get_click_mask);
	ObjectTypeDB::bind_method(_MD("get_scale"), &TextureButton::get_scale);
	ObjectTypeDB::bind_method(_MD("get_modulate"), &TextureButton::get_modulate);

	const StringName cls = get_type_static();
	// The two flag sets follow the member defaults: textures and the mask start null, scale and
	// modulate start as ones.
	const int zero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO;
	const int one = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE;
	const struct {
		const char *property, *setter, *getter;
	} texture_properties[] = {
		{ "textures/normal", "set_normal_texture", "get_normal_texture" },
		{ "textures/pressed", "set_pressed_texture", "get_pressed_texture" },
		{ "textures/hover", "set_hover_texture", "get_hover_texture" },
		{ "textures/disabled", "set_disabled_texture", "get_disabled_texture" },
		{ "textures/focused", "set_focused_texture", "get_focused_texture" },
	};
	// The setter and getter names in the table have to match names bound above, because the
	// property refers to them by name.
	for (const auto &p : texture_properties) {
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, p.property, PROPERTY_HINT_RESOURCE_TYPE, "Texture", zero), p.setter, p.getter);
	}
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "textures/click_mask", PROPERTY_HINT_RESOURCE_TYPE, "BitMap", zero), "set_click_mask", "get_click_mask");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "params/scale", PROPERTY_HINT_RANGE, "0.01,1024,0.01", one), "set_scale", "get_scale");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "params/modulate", PROPERTY_HINT_NONE, "", one), "set_modulate", "get_modulate");
}
