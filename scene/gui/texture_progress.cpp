/*
 * Draws a bar from up to three layers, back to front: under, the progress texture cut to the
 * current value, and over. Each layer is optional and skipped when null. The value comes from the
 * Range base class as a unit fraction, and each texture setter asks for a redraw and a new layout.
 */
#include "scene/gui/texture_progress.h"

#include "core/object_type_db.h"

// The first one set in the order under, over, progress decides alone, even when a later one is
// larger.
Size2 TextureProgress::get_minimum_size() const {
	for (const Ref<Texture> *t : { &under, &over, &progress }) {
		if (t->is_valid()) {
			return (*t)->get_size();
		}
	}
	return Size2(1, 1);
}

void TextureProgress::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	if (under.is_valid()) {
		draw_texture(under, Point2());
	}
	if (progress.is_valid()) {
		const Size2 s = progress->get_size();
		// The same rectangle is source and destination, so the texture is cut and not squeezed:
		// 200 pixels wide at a unit value of 0.25 shows its left 50 pixels unscaled.
		const Rect2 r(0, 0, s.width * range_unit_clamped(get_unit_value()), s.height);
		draw_texture_rect_region(progress, r, r);
	}
	if (over.is_valid()) {
		draw_texture(over, Point2());
	}
}

void TextureProgress::set_under_texture(const Ref<Texture> &p_texture) {
	under = p_texture;
	update();
	minimum_size_changed();
}

void TextureProgress::set_progress_texture(const Ref<Texture> &p_texture) {
	progress = p_texture;
	update();
	minimum_size_changed();
}

void TextureProgress::set_over_texture(const Ref<Texture> &p_texture) {
	over = p_texture;
	update();
	minimum_size_changed();
}

void TextureProgress::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_under_texture", "tex"), &TextureProgress::set_under_texture);
	ObjectTypeDB::bind_method(_MD("get_under_texture"), &TextureProgress::get_under_texture);
	ObjectTypeDB::bind_method(_MD("set_progress_texture", "tex"), &TextureProgress::set_progress_texture);
	ObjectTypeDB::bind_method(_MD("get_progress_texture"), &TextureProgress::get_progress_texture);
	ObjectTypeDB::bind_method(_MD("set_over_texture", "tex"), &TextureProgress::set_over_texture);
	ObjectTypeDB::bind_method(_MD("get_over_texture"), &TextureProgress::get_over_texture);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture/under", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_under_texture", "get_under_texture");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture/over", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_over_texture", "get_over_texture");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture/progress", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_progress_texture", "get_progress_texture");
}
