#include "scene/resources/capsule_shape.h"

#include "core/object_type_db.h"

void CapsuleShape::_update_shape() {
	Dictionary d;
	d["radius"] = radius;
	d["height"] = height;
	_send_data(d);
}

void CapsuleShape::set_radius(float p_radius) {
	radius = p_radius;
	_update_shape();
	notify_change_to_owners();
}

void CapsuleShape::set_height(float p_height) {
	height = p_height;
	_update_shape();
	notify_change_to_owners();
}

// The two rims where the caps meet the straight part, four side lines, and
// the cap outlines in the yz and xz planes (upper cap for the first half of
// the steps, lower for the second).
Vector<Vector3> CapsuleShape::_gen_debug_mesh_lines() {
	float r = radius;
	float h = height * 0.5f;
	Vector<Vector3> points;
	for (int i = 0; i < 360; i++) {
		double ra = Math::deg2rad((double)i);
		double rb = Math::deg2rad((double)i + 1);
		Point2 a = Vector2(Math::sin(ra), Math::cos(ra)) * r;
		Point2 b = Vector2(Math::sin(rb), Math::cos(rb)) * r;

		points.push_back(Vector3(a.x, a.y, h));
		points.push_back(Vector3(b.x, b.y, h));
		points.push_back(Vector3(a.x, a.y, -h));
		points.push_back(Vector3(b.x, b.y, -h));

		if (i % 90 == 0) {
			points.push_back(Vector3(a.x, a.y, h));
			points.push_back(Vector3(a.x, a.y, -h));
		}

		Vector3 dud = i < 180 ? Vector3(0, 0, h) : Vector3(0, 0, -h);
		points.push_back(Vector3(0, a.y, a.x) + dud);
		points.push_back(Vector3(0, b.y, b.x) + dud);
		points.push_back(Vector3(a.y, 0, a.x) + dud);
		points.push_back(Vector3(b.y, 0, b.x) + dud);
	}
	return points;
}

void CapsuleShape::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_radius", "radius"), &CapsuleShape::set_radius);
	ObjectTypeDB::bind_method(_MD("get_radius"), &CapsuleShape::get_radius);
	ObjectTypeDB::bind_method(_MD("set_height", "height"), &CapsuleShape::set_height);
	ObjectTypeDB::bind_method(_MD("get_height"), &CapsuleShape::get_height);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.01,4096,0.01"),
	                           "set_radius", "get_radius");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "height", PROPERTY_HINT_RANGE, "0.01,4096,0.01"),
	                           "set_height", "get_height");
}

CapsuleShape::CapsuleShape() :
		Shape(_create_shape(PhysicsServer::SHAPE_CAPSULE)) {
	_update_shape();
}
