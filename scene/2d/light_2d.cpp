/*
 * Mirrors a light node into one canvas light on the VisualServer. The server light lives as long
 * as the node object, from constructor to destructor; entering and leaving the tree only attach it
 * to a canvas and detach it. Each setter stores its value for the getter and forwards it right
 * away, in or out of the tree, so there is no later sync step. The setters whose values
 * get_item_rect uses also call item_rect_changed.
 */
#include "scene/2d/light_2d.h"

#include "core/object_type_db.h"
#include "core/real_to_int.h"
#include "servers/visual_server.h"

Light2D::Light2D() {
	// No field is sent here, so until a setter runs the server light has the server's own
	// defaults. The initial values of the fields need to agree with those for the getters to tell
	// what is in effect.
	canvas_light = VisualServer::get_singleton()->canvas_light_create();
}

Light2D::~Light2D() {
	VisualServer::get_singleton()->free(canvas_light);
}

void Light2D::edit_set_pivot(const Point2 &p_pivot) {
	// The editor's pivot is the texture offset, so moving it shifts the light's image relative to
	// the node and leaves the node's position alone.
	set_texture_offset(p_pivot);
}

Point2 Light2D::edit_get_pivot() const {
	return texture_offset;
}

bool Light2D::edit_has_pivot() const {
	return true;
}

void Light2D::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	VisualServer::get_singleton()->canvas_light_set_enabled(canvas_light, enabled);
}

void Light2D::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	// A null texture is sent as an empty RID, which clears the one set on the server. The Ref
	// stored above keeps the resource alive while the server uses its RID.
	VisualServer::get_singleton()->canvas_light_set_texture(canvas_light, texture.is_valid() ? texture->get_rid() : RID());
	item_rect_changed();
}

void Light2D::set_texture_offset(const Vector2 &p_offset) {
	texture_offset = p_offset;
	VisualServer::get_singleton()->canvas_light_set_texture_offset(canvas_light, texture_offset);
	// The rect is computed from texture, offset and scale, so the setters of these three announce
	// a change; color, height and energy do not affect it.
	item_rect_changed();
}

void Light2D::set_color(const Color &p_color) {
	color = p_color;
	VisualServer::get_singleton()->canvas_light_set_color(canvas_light, color);
}

void Light2D::set_height(float p_height) {
	height = p_height;
	VisualServer::get_singleton()->canvas_light_set_height(canvas_light, height);
}

void Light2D::set_energy(float p_energy) {
	energy = p_energy;
	VisualServer::get_singleton()->canvas_light_set_energy(canvas_light, energy);
}

void Light2D::set_texture_scale(float p_scale) {
	_scale = p_scale;
	VisualServer::get_singleton()->canvas_light_set_scale(canvas_light, _scale);
	item_rect_changed();
}

void Light2D::set_z_range_min(int p_min_z) {
	z_min = p_min_z;
	// The server takes both limits in one call, so the unchanged one is sent along: with z_max at
	// 5, a new minimum of 0 sends (0, 5). The order of the two is not checked here, and changing
	// both takes two calls with a mixed pair in between. The layer range works the same way.
	VisualServer::get_singleton()->canvas_light_set_z_range(canvas_light, z_min, z_max);
}

void Light2D::set_z_range_max(int p_max_z) {
	z_max = p_max_z;
	VisualServer::get_singleton()->canvas_light_set_z_range(canvas_light, z_min, z_max);
}

void Light2D::set_layer_range_min(int p_min_layer) {
	layer_min = p_min_layer;
	VisualServer::get_singleton()->canvas_light_set_layer_range(canvas_light, layer_min, layer_max);
}

void Light2D::set_layer_range_max(int p_max_layer) {
	layer_max = p_max_layer;
	VisualServer::get_singleton()->canvas_light_set_layer_range(canvas_light, layer_min, layer_max);
}

void Light2D::set_item_mask(int p_mask) {
	item_mask = p_mask;
	VisualServer::get_singleton()->canvas_light_set_item_mask(canvas_light, item_mask);
}

void Light2D::set_item_shadow_mask(int p_mask) {
	item_shadow_mask = p_mask;
	VisualServer::get_singleton()->canvas_light_set_item_shadow_mask(canvas_light, item_shadow_mask);
}

void Light2D::set_mode(Mode p_mode) {
	mode = p_mode;
	// The cast maps by number, so the values of Mode have to match those of CanvasLightMode;
	// reordering one side alone would select the wrong blending.
	VisualServer::get_singleton()->canvas_light_set_mode(canvas_light, VisualServer::CanvasLightMode(p_mode));
}

void Light2D::set_shadow_enabled(bool p_enabled) {
	shadow = p_enabled;
	VisualServer::get_singleton()->canvas_light_set_shadow_enabled(canvas_light, shadow);
}

void Light2D::set_shadow_buffer_size(int p_size) {
	shadow_buffer_size = p_size;
	VisualServer::get_singleton()->canvas_light_set_shadow_buffer_size(canvas_light, shadow_buffer_size);
}

void Light2D::set_shadow_esm_multiplier(float p_multiplier) {
	shadow_esm_multiplier = p_multiplier;
	VisualServer::get_singleton()->canvas_light_set_shadow_esm_multiplier(canvas_light, shadow_esm_multiplier);
}

void Light2D::set_shadow_color(const Color &p_shadow_color) {
	shadow_color = p_shadow_color;
	VisualServer::get_singleton()->canvas_light_set_shadow_color(canvas_light, shadow_color);
}

// In whole pixels, truncated toward zero (the server centres the light the
// same way in floats).
Rect2 Light2D::get_item_rect() const {
	if (texture.is_null()) {
		// Without a texture there is no size to measure, so a 1 by 1 rect at the node's origin is
		// returned and texture_offset is ignored.
		return Rect2(0, 0, 1, 1);
	}
	const Size2 s = texture->get_size() * _scale;
	// A plain cast of a float outside the range of int is undefined in C++, hence the conversion
	// by helper.
	const int sx = real_to_int32(s.x);
	const int sy = real_to_int32(s.y);
	// Centres the rect on the offset. A 65 by 64 texture at scale 0.5 with offset (10, 0) gives s
	// = (32.5, 32), so sx and sy are 32 and the rect starts at (-6, -16). Integer halving leaves
	// the odd pixel on the far side: a width of 33 at offset 0 spans -16 to 17.
	const int ox = real_to_int32(texture_offset.x) - sx / 2;
	const int oy = real_to_int32(texture_offset.y) - sy / 2;
	Size2 size(sx, sy);
	// A small scale can truncate both sides to 0, such as 0.01 on a 64 by 64 texture; the rect
	// then becomes 1 by 1 instead of empty. The replacement happens only when both sides are 0.
	if (sx == 0 && sy == 0) {
		size = Size2(1, 1);
	}
	return Rect2(ox, oy, size.x, size.y);
}

void Light2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// The canvas is looked up on each entry, because the node may come back under a
			// different one.
			VisualServer::get_singleton()->canvas_light_attach_to_canvas(canvas_light, get_canvas());
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			// The light is attached to the canvas itself, not to a canvas item, so it is given the
			// global transform, which already includes the parents' transforms.
			VisualServer::get_singleton()->canvas_light_set_transform(canvas_light, get_global_transform());
			break;
		case NOTIFICATION_EXIT_TREE:
			// An empty RID detaches the light but does not free it; values sent by the setters
			// stay, so the next entry only has to attach it again.
			VisualServer::get_singleton()->canvas_light_attach_to_canvas(canvas_light, RID());
			break;
	}
}

void Light2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_enabled", "enabled"), &Light2D::set_enabled);
	ObjectTypeDB::bind_method(_MD("is_enabled"), &Light2D::is_enabled);
	ObjectTypeDB::bind_method(_MD("set_texture", "texture"), &Light2D::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture"), &Light2D::get_texture);
	ObjectTypeDB::bind_method(_MD("set_texture_offset", "texture_offset"), &Light2D::set_texture_offset);
	ObjectTypeDB::bind_method(_MD("get_texture_offset"), &Light2D::get_texture_offset);
	ObjectTypeDB::bind_method(_MD("set_color", "color"), &Light2D::set_color);
	ObjectTypeDB::bind_method(_MD("get_color"), &Light2D::get_color);
	ObjectTypeDB::bind_method(_MD("set_height", "height"), &Light2D::set_height);
	ObjectTypeDB::bind_method(_MD("get_height"), &Light2D::get_height);
	ObjectTypeDB::bind_method(_MD("set_energy", "energy"), &Light2D::set_energy);
	ObjectTypeDB::bind_method(_MD("get_energy"), &Light2D::get_energy);
	ObjectTypeDB::bind_method(_MD("set_texture_scale", "texture_scale"), &Light2D::set_texture_scale);
	ObjectTypeDB::bind_method(_MD("get_texture_scale"), &Light2D::get_texture_scale);
	ObjectTypeDB::bind_method(_MD("set_z_range_min", "z"), &Light2D::set_z_range_min);
	ObjectTypeDB::bind_method(_MD("get_z_range_min"), &Light2D::get_z_range_min);
	ObjectTypeDB::bind_method(_MD("set_z_range_max", "z"), &Light2D::set_z_range_max);
	ObjectTypeDB::bind_method(_MD("get_z_range_max"), &Light2D::get_z_range_max);
	ObjectTypeDB::bind_method(_MD("set_layer_range_min", "layer"), &Light2D::set_layer_range_min);
	ObjectTypeDB::bind_method(_MD("get_layer_range_min"), &Light2D::get_layer_range_min);
	ObjectTypeDB::bind_method(_MD("set_layer_range_max", "layer"), &Light2D::set_layer_range_max);
	ObjectTypeDB::bind_method(_MD("get_layer_range_max"), &Light2D::get_layer_range_max);
	ObjectTypeDB::bind_method(_MD("set_item_mask", "item_mask"), &Light2D::set_item_mask);
	ObjectTypeDB::bind_method(_MD("get_item_mask"), &Light2D::get_item_mask);
	ObjectTypeDB::bind_method(_MD("set_item_shadow_mask", "item_shadow_mask"), &Light2D::set_item_shadow_mask);
	ObjectTypeDB::bind_method(_MD("get_item_shadow_mask"), &Light2D::get_item_shadow_mask);
	ObjectTypeDB::bind_method(_MD("set_mode", "mode"), &Light2D::set_mode);
	ObjectTypeDB::bind_method(_MD("get_mode"), &Light2D::get_mode);
	ObjectTypeDB::bind_method(_MD("set_shadow_enabled", "enabled"), &Light2D::set_shadow_enabled);
	ObjectTypeDB::bind_method(_MD("is_shadow_enabled"), &Light2D::is_shadow_enabled);
	ObjectTypeDB::bind_method(_MD("set_shadow_buffer_size", "size"), &Light2D::set_shadow_buffer_size);
	ObjectTypeDB::bind_method(_MD("get_shadow_buffer_size"), &Light2D::get_shadow_buffer_size);
	ObjectTypeDB::bind_method(_MD("set_shadow_esm_multiplier", "multiplier"), &Light2D::set_shadow_esm_multiplier);
	ObjectTypeDB::bind_method(_MD("get_shadow_esm_multiplier"), &Light2D::get_shadow_esm_multiplier);
	ObjectTypeDB::bind_method(_MD("set_shadow_color", "shadow_color"), &Light2D::set_shadow_color);
	ObjectTypeDB::bind_method(_MD("get_shadow_color"), &Light2D::get_shadow_color);

	const String cls = get_type_static();
	// Built from the server's constants so that the editor's limits follow them; the parts are
	// minimum, maximum and step.
	const String z_range = itos(VisualServer::CANVAS_ITEM_Z_MIN) + "," + itos(VisualServer::CANVAS_ITEM_Z_MAX) + ",1";
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture");
	// The property name, here shorter than the setter's, is the key under which scenes store the
	// value, so renaming it would lose values already saved.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_texture_offset", "get_texture_offset");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "scale", PROPERTY_HINT_RANGE, "0.01,4096,0.01"), "set_texture_scale", "get_texture_scale");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "energy"), "set_energy", "get_energy");
	// The labels stand for 0, 1 and 2 in this order, so they have to follow the values of Mode.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Add,Sub,Mix"), "set_mode", "get_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "range/height"), "set_height", "get_height");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "range/z_min", PROPERTY_HINT_RANGE, z_range), "set_z_range_min", "get_z_range_min");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "range/z_max", PROPERTY_HINT_RANGE, z_range), "set_z_range_max", "get_z_range_max");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "range/layer_min", PROPERTY_HINT_RANGE, "-512,512,1"), "set_layer_range_min", "get_layer_range_min");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "range/layer_max", PROPERTY_HINT_RANGE, "-512,512,1"), "set_layer_range_max", "get_layer_range_max");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "range/item_mask", PROPERTY_HINT_ALL_FLAGS), "set_item_mask", "get_item_mask");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "shadow/enabled"), "set_shadow_enabled", "is_shadow_enabled");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "shadow/color"), "set_shadow_color", "get_shadow_color");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "shadow/buffer_size", PROPERTY_HINT_RANGE, "32,16384,1"), "set_shadow_buffer_size", "get_shadow_buffer_size");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "shadow/esm_multiplier", PROPERTY_HINT_RANGE, "1,4096,0.1"), "set_shadow_esm_multiplier", "get_shadow_esm_multiplier");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "shadow/item_mask", PROPERTY_HINT_ALL_FLAGS), "set_item_shadow_mask", "get_item_shadow_mask");

	BIND_CONSTANT(MODE_ADD);
	BIND_CONSTANT(MODE_SUB);
	BIND_CONSTANT(MODE_MIX);
}
