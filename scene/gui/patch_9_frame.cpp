/*
 * Holds a texture, its tint and four margins, and passes them to the visual server when the
 * control is drawn. Setters store the value and request a redraw; a margin also changes the
 * minimum size, so its setter announces that too.
 */
#include "scene/gui/patch_9_frame.h"

#include "servers/visual_server.h"

void Patch9Frame::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || texture.is_null()) {
		return;
	}
	// The margins go over as two corner vectors, left with top and right with bottom, so the
	// server can cut the texture.
	VisualServer::get_singleton()->canvas_item_add_style_box(get_canvas_item(), Rect2(Point2(), get_size()), texture->get_rid(),
	                                                         Vector2(margin[MARGIN_LEFT], margin[MARGIN_TOP]),
	                                                         Vector2(margin[MARGIN_RIGHT], margin[MARGIN_BOTTOM]), draw_center, modulate);
}

// Summed in 64 bits: a script may store any int in each margin.
Size2 Patch9Frame::get_minimum_size() const {
	// The frame never asks for less than its fixed borders: left 10 and right 20 need a width of
	// 30. The centre adds nothing.
	return Size2((int64_t)margin[MARGIN_LEFT] + margin[MARGIN_RIGHT], (int64_t)margin[MARGIN_TOP] + margin[MARGIN_BOTTOM]);
}

void Patch9Frame::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	update();
	minimum_size_changed();
}

void Patch9Frame::set_modulate(const Color &p_modulate) {
	modulate = p_modulate;
	update();
}

void Patch9Frame::set_patch_margin(Margin p_margin, int p_size) {
	// Scripts can pass any integer as the margin, so it is checked before it indexes the array.
	CHECK_INDEX(p_margin, 4);
	margin[p_margin] = p_size;
	update();
	minimum_size_changed();
}

int Patch9Frame::get_patch_margin(Margin p_margin) const {
	CHECK_INDEX_V(p_margin, 4, 0);
	return margin[p_margin];
}

void Patch9Frame::set_draw_center(bool p_draw) {
	draw_center = p_draw;
	update();
}

void Patch9Frame::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_texture", "texture"), &Patch9Frame::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture"), &Patch9Frame::get_texture);
	ObjectTypeDB::bind_method(_MD("set_modulate", "modulate"), &Patch9Frame::set_modulate);
	ObjectTypeDB::bind_method(_MD("get_modulate"), &Patch9Frame::get_modulate);
	ObjectTypeDB::bind_method(_MD("set_patch_margin", "margin", "value"), &Patch9Frame::set_patch_margin);
	ObjectTypeDB::bind_method(_MD("get_patch_margin", "margin"), &Patch9Frame::get_patch_margin);
	ObjectTypeDB::bind_method(_MD("set_draw_center", "draw_center"), &Patch9Frame::set_draw_center);
	ObjectTypeDB::bind_method(_MD("get_draw_center"), &Patch9Frame::get_draw_center);
	const StringName cls = get_type_static();
	// The two flags leave out a value that equals the field's default: null texture and margins of
	// 0 for the first, white and true for the second. Changing a default in the class means
	// changing its flag here.
	const int zero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO;
	const int one = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE;
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture", zero), "set_texture", "get_texture");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "modulate", PROPERTY_HINT_NONE, "", one), "set_modulate", "get_modulate");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "draw_center", PROPERTY_HINT_NONE, "", one), "set_draw_center", "get_draw_center");
	// The order must match the numbers of Margin, because the loop index is passed to the margin
	// setter and getter as their first argument.
	static const char *const sides[4] = { "left", "top", "right", "bottom" };
	for (int i = 0; i < 4; i++) {
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, String("patch_margin/") + sides[i], PROPERTY_HINT_RANGE, "0,16384,1", zero), "set_patch_margin", "get_patch_margin", i);
	}
}

Patch9Frame::Patch9Frame() {
	set_ignore_mouse(true);
}
