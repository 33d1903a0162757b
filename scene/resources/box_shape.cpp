#include "scene/resources/box_shape.h"

#include "core/object_type_db.h"

void BoxShape::_update_shape() {
	_send_data(extents);
}

void BoxShape::set_extents(const Vector3 &p_extents) {
	extents = p_extents;
	_update_shape();
	notify_change_to_owners();
}

Vector<Vector3> BoxShape::_gen_debug_mesh_lines() {
	AABB aabb(-extents, extents * 2);
	Vector<Vector3> points;
	for (int i = 0; i < 12; i++) {
		Vector3 a, b;
		aabb.get_edge(i, a, b);
		points.push_back(a);
		points.push_back(b);
	}
	return points;
}

void BoxShape::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_extents", "extents"), &BoxShape::set_extents);
	ObjectTypeDB::bind_method(_MD("get_extents"), &BoxShape::get_extents);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR3, "extents"), "set_extents", "get_extents");
}

BoxShape::BoxShape() :
		Shape(_create_shape(PhysicsServer::SHAPE_BOX)) {
	set_extents(Vector3(1, 1, 1));
}
