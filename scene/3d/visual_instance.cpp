#include "scene/3d/visual_instance.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/3d/baked_light_instance.h"
#include "scene/3d/room_instance.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

// ---------------------------------------------------------------------------
// [SECTION] VisualInstance
// ---------------------------------------------------------------------------

AABB VisualInstance::get_transformed_aabb() const {
	return get_global_transform().xform(get_aabb());
}

void VisualInstance::set_base(const RID &p_base) {
	VisualServer::get_singleton()->instance_set_base(instance, p_base);
	has_base = p_base.is_valid();
	linked_room = RID(); // a new base leaves the room on the server
	if (is_inside_world()) {
		_relink_room();
	}
}

RID VisualInstance::_room_to_link() const {
	if (!has_base) {
		return RID();
	}
	const bool geometry = cast_to<GeometryInstance>() != nullptr;
	for (Spatial *p = get_parent_spatial(); p; p = p->get_parent_spatial()) {
		if (Room *room = p->cast_to<Room>()) {
			return room->get_room().is_valid() ? room->get_instance() : RID();
		}
		if (geometry && p->cast_to<BakedLightSampler>()) {
			return RID();
		}
	}
	return RID();
}

void VisualInstance::_relink_room() {
	const RID room = _room_to_link();
	if (room != linked_room) {
		VisualServer::get_singleton()->instance_set_room(instance, room);
		linked_room = room;
	}
}

void VisualInstance::set_layer_mask(uint32_t p_mask) {
	layer_mask = p_mask;
	VisualServer::get_singleton()->instance_set_layer_mask(instance, p_mask);
}

void VisualInstance::_notification(int p_what) {
	VisualServer *vs = VisualServer::get_singleton();
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			// The nearest Room, or for geometry the nearest sampler, up the
			// unbroken chain of Spatial parents.
			const bool geometry = cast_to<GeometryInstance>() != nullptr;
			for (Spatial *p = get_parent_spatial(); p; p = p->get_parent_spatial()) {
				if (p->cast_to<Room>()) {
					_relink_room();
					break;
				}
				BakedLightSampler *sampler = geometry ? p->cast_to<BakedLightSampler>() : nullptr;
				if (sampler) {
					vs->instance_geometry_set_baked_light_sampler(instance, sampler->get_instance());
					break;
				}
			}
			// The transform follows at the first flush point after entering.
			Ref<World> world = get_world();
			vs->instance_set_scenario(instance, world.is_valid() ? world->get_scenario() : RID());
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			vs->instance_set_transform(instance, get_global_transform());
		} break;
		case Room::NOTIFICATION_ROOM_CHANGED: {
			// The room's new base dropped every link to it on the server.
			linked_room = RID();
			if (is_inside_world()) {
				_relink_room();
			}
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			vs->instance_set_scenario(instance, RID());
			vs->instance_set_room(instance, RID());
			linked_room = RID();
			vs->instance_attach_skeleton(instance, RID());
			vs->instance_geometry_set_baked_light_sampler(instance, RID());
		} break;
	}
}

void VisualInstance::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_get_visual_instance_rid"), &VisualInstance::_get_visual_instance_rid);
	ObjectTypeDB::bind_method(_MD("set_base", "base"), &VisualInstance::set_base);
	ObjectTypeDB::bind_method(_MD("set_layer_mask", "mask"), &VisualInstance::set_layer_mask);
	ObjectTypeDB::bind_method(_MD("get_layer_mask"), &VisualInstance::get_layer_mask);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
}

VisualInstance::VisualInstance() {
	// A new server instance already has layer mask 1.
	instance = VisualServer::get_singleton()->instance_create();
	VisualServer::get_singleton()->instance_attach_object_instance_ID(instance, get_instance_ID());
}

VisualInstance::~VisualInstance() {
	VisualServer::get_singleton()->free(instance);
}

// ---------------------------------------------------------------------------
// [SECTION] GeometryInstance
// ---------------------------------------------------------------------------

void GeometryInstance::set_flag(Flags p_flag, bool p_value) {
	CHECK_INDEX(p_flag, FLAG_MAX);
	if (flags[p_flag] == p_value) {
		return;
	}
	flags[p_flag] = p_value;
	VisualServer::get_singleton()->instance_geometry_set_flag(get_instance(), (VisualServer::InstanceFlags)p_flag, p_value);
	if (p_flag == FLAG_VISIBLE) {
		_update_visibility();
	}
	if (p_flag == FLAG_USE_BAKED_LIGHT && is_inside_world()) {
		if (p_value) {
			_find_baked_light();
		} else {
			_disconnect_baked_light();
			_baked_light_changed();
		}
	}
}

bool GeometryInstance::get_flag(Flags p_flag) const {
	CHECK_INDEX_V(p_flag, FLAG_MAX, false);
	return flags[p_flag];
}

void GeometryInstance::set_material_override(const Ref<Material> &p_material) {
	if (material_override != p_material) {
		material_override = p_material;
	}
	// Sent again even when unchanged.
	VisualServer::get_singleton()->instance_geometry_set_material_override(get_instance(), p_material.is_valid() ? p_material->get_rid() : RID());
}

void GeometryInstance::set_draw_range_begin(float p_dist) {
	draw_range_begin = p_dist;
	VisualServer::get_singleton()->instance_geometry_set_draw_range(get_instance(), draw_range_begin, draw_range_end);
}

void GeometryInstance::set_draw_range_end(float p_dist) {
	draw_range_end = p_dist;
	VisualServer::get_singleton()->instance_geometry_set_draw_range(get_instance(), draw_range_begin, draw_range_end);
}

void GeometryInstance::set_extra_cull_margin(float p_margin) {
	// clang-format off
	CHECK_COND(p_margin<0);
	// clang-format on
	extra_cull_margin = p_margin;
	VisualServer::get_singleton()->instance_set_extra_visibility_margin(get_instance(), p_margin);
}

void GeometryInstance::set_baked_light_texture_id(int p_id) {
	baked_light_texture_id = p_id;
	VisualServer::get_singleton()->instance_geometry_set_baked_light_texture_index(get_instance(), p_id);
}

void GeometryInstance::_update_visibility() {
	if (!is_inside_tree()) {
		return;
	}
	VisualServer::get_singleton()->instance_geometry_set_flag(get_instance(), VisualServer::INSTANCE_FLAG_VISIBLE, flags[FLAG_VISIBLE] && is_visible());
}

void GeometryInstance::_baked_light_changed() {
	RID r = baked_light_node ? baked_light_node->get_baked_light_instance() : RID();
	VisualServer::get_singleton()->instance_geometry_set_baked_light(get_instance(), r);
}

// The link is dropped only if it still stands: a script may have cut it.
void GeometryInstance::_disconnect_baked_light() {
	if (baked_light_node && baked_light_node->is_connected(SceneStringNames::get_singleton()->baked_light_changed, this, SceneStringNames::get_singleton()->_baked_light_changed)) {
		baked_light_node->disconnect(SceneStringNames::get_singleton()->baked_light_changed, this, SceneStringNames::get_singleton()->_baked_light_changed);
	}
	baked_light_node = nullptr;
}

void GeometryInstance::_find_baked_light() {
	for (Node *n = get_parent(); n; n = n->get_parent()) {
		BakedLightInstance *bl = n->cast_to<BakedLightInstance>();
		if (bl) {
			baked_light_node = bl;
			bl->connect(SceneStringNames::get_singleton()->baked_light_changed, this, SceneStringNames::get_singleton()->_baked_light_changed);
			break;
		}
	}
	_baked_light_changed();
}

void GeometryInstance::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			if (flags[FLAG_USE_BAKED_LIGHT]) {
				_find_baked_light();
			}
			_update_visibility();
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			_update_visibility();
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (flags[FLAG_USE_BAKED_LIGHT]) {
				_disconnect_baked_light();
				_baked_light_changed();
			}
		} break;
	}
}

void GeometryInstance::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_material_override", "material"), &GeometryInstance::set_material_override);
	ObjectTypeDB::bind_method(_MD("get_material_override"), &GeometryInstance::get_material_override);
	ObjectTypeDB::bind_method(_MD("set_flag", "flag", "value"), &GeometryInstance::set_flag);
	ObjectTypeDB::bind_method(_MD("get_flag", "flag"), &GeometryInstance::get_flag);
	ObjectTypeDB::bind_method(_MD("set_draw_range_begin", "mode"), &GeometryInstance::set_draw_range_begin);
	ObjectTypeDB::bind_method(_MD("get_draw_range_begin"), &GeometryInstance::get_draw_range_begin);
	ObjectTypeDB::bind_method(_MD("set_draw_range_end", "mode"), &GeometryInstance::set_draw_range_end);
	ObjectTypeDB::bind_method(_MD("get_draw_range_end"), &GeometryInstance::get_draw_range_end);
	ObjectTypeDB::bind_method(_MD("set_baked_light_texture_id", "id"), &GeometryInstance::set_baked_light_texture_id);
	ObjectTypeDB::bind_method(_MD("get_baked_light_texture_id"), &GeometryInstance::get_baked_light_texture_id);
	ObjectTypeDB::bind_method(_MD("set_extra_cull_margin", "margin"), &GeometryInstance::set_extra_cull_margin);
	ObjectTypeDB::bind_method(_MD("get_extra_cull_margin"), &GeometryInstance::get_extra_cull_margin);
	ObjectTypeDB::bind_method(_MD("_baked_light_changed"), &GeometryInstance::_baked_light_changed);

	const StringName cls = get_type_static();
	struct FlagProperty {
		const char *name;
		Flags flag;
	};
	// Registration order of the properties, the flags among the others.
	const FlagProperty first[] = { { "geometry/visible", FLAG_VISIBLE } };
	const FlagProperty shadows[] = { { "geometry/cast_shadow", FLAG_CAST_SHADOW }, { "geometry/receive_shadows", FLAG_RECEIVE_SHADOWS } };
	const FlagProperty last[] = {
		{ "geometry/billboard", FLAG_BILLBOARD },
		{ "geometry/billboard_y", FLAG_BILLBOARD_FIX_Y },
		{ "geometry/depth_scale", FLAG_DEPH_SCALE },
		{ "geometry/visible_in_all_rooms", FLAG_VISIBLE_IN_ALL_ROOMS },
		{ "geometry/use_baked_light", FLAG_USE_BAKED_LIGHT },
	};
	auto add_flags = [&](const FlagProperty *p_props, int p_count) {
		for (int i = 0; i < p_count; i++) {
			ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, p_props[i].name), "set_flag", "get_flag", p_props[i].flag);
		}
	};
	add_flags(first, 1);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "geometry/material_override", PROPERTY_HINT_RESOURCE_TYPE, "Material"), "set_material_override", "get_material_override");
	add_flags(shadows, 2);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "geometry/range_begin", PROPERTY_HINT_RANGE, "0,32768,0.01"), "set_draw_range_begin", "get_draw_range_begin");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "geometry/range_end", PROPERTY_HINT_RANGE, "0,32768,0.01"), "set_draw_range_end", "get_draw_range_end");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "geometry/extra_cull_margin", PROPERTY_HINT_RANGE, "0,16384,0"), "set_extra_cull_margin", "get_extra_cull_margin");
	add_flags(last, 5);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "geometry/baked_light_tex_id"), "set_baked_light_texture_id", "get_baked_light_texture_id");

	BIND_CONSTANT(FLAG_VISIBLE);
	BIND_CONSTANT(FLAG_CAST_SHADOW);
	BIND_CONSTANT(FLAG_RECEIVE_SHADOWS);
	BIND_CONSTANT(FLAG_BILLBOARD);
	BIND_CONSTANT(FLAG_BILLBOARD_FIX_Y);
	BIND_CONSTANT(FLAG_DEPH_SCALE);
	BIND_CONSTANT(FLAG_VISIBLE_IN_ALL_ROOMS);
	BIND_CONSTANT(FLAG_MAX);
}

GeometryInstance::GeometryInstance() {
	// The flag defaults match a new server instance and are not sent.
	VisualServer::get_singleton()->instance_geometry_set_baked_light_texture_index(get_instance(), 0);
}
