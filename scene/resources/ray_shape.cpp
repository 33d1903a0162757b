/*
 * Sends a 3D ray's length to its physics shape, at construction and on each set.
 */
#include "scene/resources/ray_shape.h"

#include "core/object_type_db.h"

void RayShape::_update_shape() {
	_send_data(length);
	emit_changed();
}

// The length is stored first because _update_shape reads the member.
void RayShape::set_length(float p_length) {
	length = p_length;
	_update_shape();
	notify_change_to_owners();
}

Vector<Vector3> RayShape::_gen_debug_mesh_lines() {
	Vector<Vector3> points;
	points.push_back(Vector3());
	points.push_back(Vector3(0, 0, length));
	return points;
}

void RayShape::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_length", "length"), &RayShape::set_length);
	ObjectTypeDB::bind_method(_MD("get_length"), &RayShape::get_length);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_RANGE, "0,4096,0.01"), "set_length", "get_length");
}

// _update_shape is virtual, but inside the constructor the call runs this class's version, even
// for a derived object.
RayShape::RayShape() :
		Shape(_create_shape(PhysicsServer::SHAPE_RAY)) {
	_update_shape();
}
