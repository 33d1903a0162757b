/*
 * Turns the fixed steps of an enabled node into ray queries and keeps the latest answer for the
 * getters. set_enabled and the tree notifications switch the fixed process on or off, and it stays
 * off in the editor. The fixed-step case of _notification runs the query and fills the hit fields,
 * so what the getters return is as old as the last step. Exceptions given as objects are reduced
 * to RIDs, and the set of them goes with each query.
 */
#include "scene/3d/ray_cast.h"

#include "core/object_type_db.h"
#include "scene/3d/collision_object.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/world.h"
#include "servers/physics_server.h"

#include <cmath>

void RayCast::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	// Outside the tree only the flag is stored; NOTIFICATION_ENTER_TREE reads it and starts the
	// process then.
	if (is_inside_tree() && !get_tree()->is_editor_hint()) {
		set_fixed_process(p_enabled);
	}
	// No step will run any more to clear the hit, so it is dropped here.
	if (!p_enabled) {
		has_hit = false;
	}
}

void RayCast::set_cast_to(const Vector3 &p_point) {
	CHECK_COND(!std::isfinite(p_point.x) || !std::isfinite(p_point.y) || !std::isfinite(p_point.z));
	cast_to = p_point;
}

Object *RayCast::get_collider() const {
	// has_hit is not consulted: after a miss this still gives the last body hit, so callers ask
	// is_colliding first.
	return collider_id ? ObjectDB::get_instance(collider_id) : nullptr;
}

void RayCast::add_exception(const Object *p_object) {
	CHECK_NULL(p_object);
	const CollisionObject *co = p_object->cast_to<CollisionObject>();
	if (co) {
		add_exception_rid(co->get_rid());
	}
}

void RayCast::remove_exception(const Object *p_object) {
	CHECK_NULL(p_object);
	const CollisionObject *co = p_object->cast_to<CollisionObject>();
	if (co) {
		remove_exception_rid(co->get_rid());
	}
}

void RayCast::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			set_fixed_process(enabled && !get_tree()->is_editor_hint());
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (enabled) {
				set_fixed_process(false);
			}
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			if (!enabled) {
				break;
			}
			Ref<World> w3d = get_world();
			CHECK_BREAK(w3d.is_null());
			PhysicsDirectSpaceState *dss = PhysicsServer::get_singleton()->space_get_direct_state(w3d->get_space());
			CHECK_BREAK(!dss);
			const Transform gt = get_global_transform();
			// A zero-length ray would hit nothing: it is given a hundredth of
			// a unit up.
			const Vector3 to = cast_to == Vector3() ? Vector3(0, 0.01f, 0) : cast_to;
			PhysicsDirectSpaceState::RayResult rr;
			// Both ends are global. An unrotated node at (2, 5, 0) with cast_to (0, -1, 0) casts
			// to (2, 4, 0); a scale of 3 on the node lengthens the ray, to (2, 2, 0).
			if (dss->intersect_ray(gt.origin, gt.xform(to), rr, exceptions, 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION)) {
				has_hit = true;
				collider_id = rr.collider_id;
				hit_point = rr.position;
				hit_normal = rr.normal;
				hit_shape = rr.shape;
			} else {
				has_hit = false;
			}
		} break;
	}
}

void RayCast::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_enabled", "enabled"), &RayCast::set_enabled);
	ObjectTypeDB::bind_method(_MD("is_enabled"), &RayCast::is_enabled);
	ObjectTypeDB::bind_method(_MD("set_cast_to", "local_point"), &RayCast::set_cast_to);
	ObjectTypeDB::bind_method(_MD("get_cast_to"), &RayCast::get_cast_to);
	ObjectTypeDB::bind_method(_MD("is_colliding"), &RayCast::is_colliding);
	ObjectTypeDB::bind_method(_MD("get_collider"), &RayCast::get_collider);
	ObjectTypeDB::bind_method(_MD("get_collider_shape"), &RayCast::get_collider_shape);
	ObjectTypeDB::bind_method(_MD("get_collision_point"), &RayCast::get_collision_point);
	ObjectTypeDB::bind_method(_MD("get_collision_normal"), &RayCast::get_collision_normal);
	ObjectTypeDB::bind_method(_MD("add_exception_rid", "rid"), &RayCast::add_exception_rid);
	ObjectTypeDB::bind_method(_MD("add_exception", "node"), &RayCast::add_exception);
	ObjectTypeDB::bind_method(_MD("remove_exception_rid", "rid"), &RayCast::remove_exception_rid);
	ObjectTypeDB::bind_method(_MD("remove_exception", "node"), &RayCast::remove_exception);
	ObjectTypeDB::bind_method(_MD("clear_exceptions"), &RayCast::clear_exceptions);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "cast_to"), "set_cast_to", "get_cast_to");
}
