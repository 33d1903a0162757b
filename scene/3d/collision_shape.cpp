/*
 * Stores the node's shape and, from the setter alone, passes it to a parent collision object.
 */
#include "scene/3d/collision_shape.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"

void CollisionShape::set_shape(const Ref<Shape> &p_shape) {
	shape = p_shape;
	Node *parent = get_parent();
	CollisionObject *co = parent ? parent->cast_to<CollisionObject>() : nullptr;
	// Entry 0 is replaced, never created, so a parent with an empty list is left as it is.
	if (co && co->get_shape_count() > 0) {
		co->set_shape(0, shape);
	}
}

void CollisionShape::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_shape", "shape"), &CollisionShape::set_shape);
	ObjectTypeDB::bind_method(_MD("get_shape"), &CollisionShape::get_shape);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape"), "set_shape", "get_shape");
}
