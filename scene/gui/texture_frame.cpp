/*
 * Shows one texture in a control, either at the texture's own size or stretched to the control's
 * size. The expand flag decides both the drawn size and the minimum size, so changing it or the
 * texture asks for a redraw and a new layout, while a new colour asks for a redraw alone.
 */
#include "scene/gui/texture_frame.h"

void TextureFrame::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || texture.is_null()) {
		return;
	}
	// A 64x64 texture in a 200x100 control is drawn 200x100 with expand and 64x64 without, so
	// stretching does not keep the aspect ratio.
	const Size2 s = expand ? get_size() : texture->get_size();
	draw_texture_rect(texture, Rect2(Point2(), s), false, modulate);
}

// An expanded frame asks for no room of its own, so it can become smaller than its texture.
Size2 TextureFrame::get_minimum_size() const {
	if (!expand && texture.is_valid()) {
		return texture->get_size();
	}
	return Size2();
}

void TextureFrame::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	update();
	minimum_size_changed();
}

void TextureFrame::set_modulate(const Color &p_modulate) {
	modulate = p_modulate;
	update();
}

void TextureFrame::set_expand(bool p_expand) {
	expand = p_expand;
	update();
	minimum_size_changed();
}

void TextureFrame::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_texture", "texture"), &TextureFrame::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture"), &TextureFrame::get_texture);
	ObjectTypeDB::bind_method(_MD("set_modulate", "modulate"), &TextureFrame::set_modulate);
	ObjectTypeDB::bind_method(_MD("get_modulate"), &TextureFrame::get_modulate);
	ObjectTypeDB::bind_method(_MD("set_expand", "enable"), &TextureFrame::set_expand);
	ObjectTypeDB::bind_method(_MD("has_expand"), &TextureFrame::has_expand);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_texture", "get_texture");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "modulate", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE), "set_modulate", "get_modulate");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "expand", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_expand", "has_expand");
}

TextureFrame::TextureFrame() {
	set_ignore_mouse(true);
}
