/*
 * Drives the ray from the node's notifications: entering the tree or set_enabled() switches fixed
 * processing, and each fixed step then queries the physics space and stores the answer. The
 * getters read that stored answer, so a change to the target, mask or exceptions shows only after
 * the next step. With the editor hint on, fixed processing stays off and the node just draws its
 * ray as an arrow.
 */
#include "scene/2d/ray_cast_2d.h"

#include "core/object_type_db.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/world_2d.h"
#include "servers/physics_2d_server.h"

#include <cmath>

void RayCast2D::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	// Outside the tree only the flag is stored; the enter-tree notification applies it later.
	if (is_inside_tree() && !get_tree()->is_editor_hint()) {
		set_fixed_process(p_enabled);
	}
	if (!p_enabled) {
		collided = false;
	}
}

void RayCast2D::set_cast_to(const Vector2 &p_point) {
	// This is the one place where the target is set, so neither the ray query nor the arrow's
	// angle and length has to check for NaN or infinity.
	CHECK_COND(!std::isfinite(p_point.x) || !std::isfinite(p_point.y));
	cast_to = p_point;
	if (is_inside_tree() && get_tree()->is_editor_hint()) {
		update();
	}
}

Object *RayCast2D::get_collider() const {
	// Looked up by ID at each call, so a body freed since the cast yields null and not a dangling
	// pointer. Null is thus possible even while is_colliding() is true, and after a miss this
	// still names the previous hit.
	return against ? ObjectDB::get_instance(against) : nullptr;
}

void RayCast2D::add_exception(const Object *p_object) {
	CHECK_NULL(p_object);
	const CollisionObject2D *co = p_object->cast_to<CollisionObject2D>();
	// Objects that are not collision objects are passed over silently. What is stored is the RID
	// in a set, so adding a body twice is undone by a single removal.
	if (co) {
		add_exception_rid(co->get_rid());
	}
}

void RayCast2D::remove_exception(const Object *p_object) {
	CHECK_NULL(p_object);
	const CollisionObject2D *co = p_object->cast_to<CollisionObject2D>();
	if (co) {
		remove_exception_rid(co->get_rid());
	}
}

void RayCast2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			set_fixed_process(enabled && !get_tree()->is_editor_hint());
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The enabled flag itself is kept, so a node that enters the tree again resumes
			// casting.
			if (enabled) {
				set_fixed_process(false);
			}
		} break;
		case NOTIFICATION_DRAW: {
			SceneTree *tree = get_tree();
			if (!tree || (!tree->is_editor_hint() && !tree->is_debugging_collisions_hint())) {
				break;
			}
			const Color c = tree->get_debug_collisions_color();
			draw_line(Vector2(), cast_to, c, 3);
			// The arrow head: its second axis along the ray, its tip 4 units
			// past the end.
			Matrix32 xf;
			xf.rotate(Math::atan2(cast_to.x, cast_to.y));
			// Translates within the rotated frame, hence along the ray. The default target (0, 50)
			// gives an angle of 0, a tip at (0, 54) and base corners at (2.828, 50) and (-2.828,
			// 50).
			xf.translate(Vector2(0, cast_to.length()));
			Vector<Vector2> pts;
			pts.push_back(xf.xform(Vector2(0, 4)));
			pts.push_back(xf.xform(Vector2(2.828f, 0)));
			pts.push_back(xf.xform(Vector2(-2.828f, 0)));
			Vector<Color> cols;
			for (int i = 0; i < 3; i++) {
				cols.push_back(c);
			}
			draw_primitive(pts, cols, Vector<Vector2>());
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			if (!enabled) {
				break;
			}
			Ref<World2D> w2d = get_world_2d();
			// Without a world or a direct space state the step ends here and the previous result
			// stays in place, collided included.
			CHECK_BREAK(w2d.is_null());
			Physics2DDirectSpaceState *dss = Physics2DServer::get_singleton()->space_get_direct_state(w2d->get_space());
			CHECK_BREAK(!dss);
			const Matrix32 gt = get_global_transform();
			// A target of (0, 0) would give a ray without length or direction, so a very short one
			// down the local y axis stands in for it.
			const Vector2 to = cast_to == Vector2() ? Vector2(0, 0.01) : cast_to;
			Physics2DDirectSpaceState::RayResult rr;
			// Both ends are global, and the target takes the node's rotation and scale: an
			// unrotated node at (100, 0) with scale 2 and target (0, 50) casts to (100, 100).
			if (dss->intersect_ray(gt.get_origin(), gt.xform(to), rr, exclude, layer_mask, Physics2DDirectSpaceState::TYPE_MASK_COLLISION)) {
				collided = true;
				against = rr.collider_id;
				collision_point = rr.position;
				collision_normal = rr.normal;
				against_shape = rr.shape;
			} else {
				collided = false;
			}
		} break;
	}
}

void RayCast2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_enabled", "enabled"), &RayCast2D::set_enabled);
	ObjectTypeDB::bind_method(_MD("is_enabled"), &RayCast2D::is_enabled);
	ObjectTypeDB::bind_method(_MD("set_cast_to", "local_point"), &RayCast2D::set_cast_to);
	ObjectTypeDB::bind_method(_MD("get_cast_to"), &RayCast2D::get_cast_to);
	ObjectTypeDB::bind_method(_MD("is_colliding"), &RayCast2D::is_colliding);
	ObjectTypeDB::bind_method(_MD("get_collider"), &RayCast2D::get_collider);
	ObjectTypeDB::bind_method(_MD("get_collider_shape"), &RayCast2D::get_collider_shape);
	ObjectTypeDB::bind_method(_MD("get_collision_point"), &RayCast2D::get_collision_point);
	ObjectTypeDB::bind_method(_MD("get_collision_normal"), &RayCast2D::get_collision_normal);
	ObjectTypeDB::bind_method(_MD("add_exception_rid", "rid"), &RayCast2D::add_exception_rid);
	ObjectTypeDB::bind_method(_MD("add_exception", "node"), &RayCast2D::add_exception);
	ObjectTypeDB::bind_method(_MD("remove_exception_rid", "rid"), &RayCast2D::remove_exception_rid);
	ObjectTypeDB::bind_method(_MD("remove_exception", "node"), &RayCast2D::remove_exception);
	ObjectTypeDB::bind_method(_MD("clear_exceptions"), &RayCast2D::clear_exceptions);
	ObjectTypeDB::bind_method(_MD("set_layer_mask", "mask"), &RayCast2D::set_layer_mask);
	ObjectTypeDB::bind_method(_MD("get_layer_mask"), &RayCast2D::get_layer_mask);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "cast_to"), "set_cast_to", "get_cast_to");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "layer_mask", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
}
