/*
 * Sends a sphere's radius to its server shape and outlines the sphere as circles for the debug
 * mesh. The constructor sends the initial radius; set_radius sends each new one before it tells
 * the owners, so they are notified once the server has the data.
 */
#include "scene/resources/sphere_shape.h"

#include "core/object_type_db.h"

void SphereShape::_update_shape() {
	_send_data(radius);
}

void SphereShape::set_radius(float p_radius) {
	radius = p_radius;
	_update_shape();
	notify_change_to_owners();
}

// Three circles, one per axis plane; 361 steps, so the last segment retraces
// the first.
Vector<Vector3> SphereShape::_gen_debug_mesh_lines() {
	float r = radius;
	Vector<Vector3> points;
	// Each step adds one segment, two points, to each circle: 361 steps of 6 points give 2166
	// points.
	for (int i = 0; i <= 360; i++) {
		double ra = Math::deg2rad((double)i);
		double rb = Math::deg2rad((double)i + 1);
		Point2 a = Vector2(Math::sin(ra), Math::cos(ra)) * r;
		Point2 b = Vector2(Math::sin(rb), Math::cos(rb)) * r;
		points.push_back(Vector3(a.x, 0, a.y));
		points.push_back(Vector3(b.x, 0, b.y));
		points.push_back(Vector3(0, a.x, a.y));
		points.push_back(Vector3(0, b.x, b.y));
		points.push_back(Vector3(a.x, a.y, 0));
		points.push_back(Vector3(b.x, b.y, 0));
	}
	return points;
}

void SphereShape::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_radius", "radius"), &SphereShape::set_radius);
	ObjectTypeDB::bind_method(_MD("get_radius"), &SphereShape::get_radius);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0,4096,0.01"), "set_radius", "get_radius");
}

SphereShape::SphereShape() :
		Shape(_create_shape(PhysicsServer::SHAPE_SPHERE)) {
	_update_shape();
}
