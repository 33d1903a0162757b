/*
 * Keeps one entry of the parent CollisionObject2D's shape list in step with this node's shape,
 * transform and trigger flag. In rebuild mode a change ends in _update_parent, and the node then
 * adds itself through _add_to_collision_object, which appends the entry and records its index. In
 * forward mode the setters write straight to the entry at update_shape_index and skip it when the
 * index is negative. Outside the tree set_shape and set_trigger leave the parent alone.
 */
#include "scene/2d/collision_shape_2d.h"

#include "core/object_type_db.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/scene_string_names.h"

CollisionShape2D::CollisionShape2D() {
	// Without this request NOTIFICATION_LOCAL_TRANSFORM_CHANGED would not arrive, and moving the
	// node would leave the parent's entry at the old place.
	set_notify_local_transform(true);
}

void CollisionShape2D::_update_parent() {
	Node *parent = get_parent();
	CollisionObject2D *co = parent ? parent->cast_to<CollisionObject2D>() : nullptr;
	if (co) {
		co->_update_shapes_from_children();
	}
}

void CollisionShape2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			unparenting = false;
			can_update_body = get_tree()->is_editor_hint();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			can_update_body = false;
		} break;
		case NOTIFICATION_UNPARENTED: {
			// Must be set before the rebuild, which can call back into _add_to_collision_object,
			// where the flag is tested. It stays set until the next ENTER_TREE.
			unparenting = true;
			_update_parent();
		} break;
		case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
			if (!is_inside_tree()) {
				break;
			}
			if (can_update_body) {
				_update_parent();
			} else if (update_shape_index >= 0) {
				CollisionObject2D *co = get_parent() ? get_parent()->cast_to<CollisionObject2D>() : nullptr;
				if (co) {
					co->set_shape_transform(update_shape_index, get_transform());
				}
			}
		} break;
		case NOTIFICATION_DRAW: {
			SceneTree *tree = get_tree();
			if (!tree || (!tree->is_editor_hint() && !tree->is_debugging_collisions_hint()) || shape.is_null()) {
				break;
			}
			rect = Rect2();
			shape->draw(get_canvas_item(), tree->get_debug_collisions_color());
			rect = shape->get_rect();
			// get_item_rect returns this rect, so it is only as fresh as the last draw. A margin
			// of 3 on each side adds 6 to the size: (-10, -10) sized (20, 20) becomes (-13, -13)
			// sized (26, 26).
			rect.pos -= Point2(3, 3);
			rect.size += Size2(6, 6);
		} break;
	}
}

void CollisionShape2D::_add_to_collision_object(Object *p_obj) {
	if (unparenting) {
		return;
	}
	CollisionObject2D *co = p_obj ? p_obj->cast_to<CollisionObject2D>() : nullptr;
	CHECK_COND(!co);
	if (shape.is_null()) {
		co->add_shape(shape, get_transform()); // reports the missing shape
		update_shape_index = -1;
		return;
	}
	// The count before the append is the index of the new entry: with 2 shapes in the list, this
	// one gets index 2.
	update_shape_index = co->get_shape_count();
	co->add_shape(shape, get_transform());
	if (trigger) {
		co->set_shape_as_trigger(update_shape_index, true);
	}
}

void CollisionShape2D::_shape_changed() {
	update();
	_update_parent();
}

void CollisionShape2D::set_shape(const Ref<Shape2D> &p_shape) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (shape.is_valid()) {
		// The old resource must be disconnected before shape is overwritten; otherwise its later
		// changes would still call _shape_changed here.
		shape->disconnect(sn->changed, this, "_shape_changed");
	}
	shape = p_shape;
	update();
	if (is_inside_tree()) {
		if (can_update_body) {
			_update_parent();
		} else if (update_shape_index >= 0) {
			CollisionObject2D *co = get_parent() ? get_parent()->cast_to<CollisionObject2D>() : nullptr;
			if (co) {
				co->set_shape(update_shape_index, p_shape);
			}
		}
	}
	if (shape.is_valid()) {
		shape->connect(sn->changed, this, "_shape_changed");
	}
}

void CollisionShape2D::set_trigger(bool p_trigger) {
	trigger = p_trigger;
	if (can_update_body) {
		_update_parent();
	} else if (is_inside_tree() && update_shape_index >= 0) {
		CollisionObject2D *co = get_parent() ? get_parent()->cast_to<CollisionObject2D>() : nullptr;
		if (co) {
			co->set_shape_as_trigger(update_shape_index, p_trigger);
		}
	}
}

void CollisionShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_shape", "shape"), &CollisionShape2D::set_shape);
	ObjectTypeDB::bind_method(_MD("get_shape"), &CollisionShape2D::get_shape);
	ObjectTypeDB::bind_method(_MD("_shape_changed"), &CollisionShape2D::_shape_changed);
	ObjectTypeDB::bind_method(_MD("_add_to_collision_object"), &CollisionShape2D::_add_to_collision_object);
	ObjectTypeDB::bind_method(_MD("set_trigger", "enable"), &CollisionShape2D::set_trigger);
	ObjectTypeDB::bind_method(_MD("is_trigger"), &CollisionShape2D::is_trigger);
	ObjectTypeDB::bind_method(_MD("_set_update_shape_index", "index"), &CollisionShape2D::_set_update_shape_index);
	ObjectTypeDB::bind_method(_MD("_get_update_shape_index"), &CollisionShape2D::_get_update_shape_index);
	ObjectTypeDB::bind_method(_MD("get_collision_object_shape_index"), &CollisionShape2D::get_collision_object_shape_index);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_shape", "get_shape");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "trigger"), "set_trigger", "is_trigger");
	// Stored with the scene but without the editor usage flag; the saved index gives forward mode
	// its entry after loading.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "_update_shape_index", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_update_shape_index", "_get_update_shape_index");
}
