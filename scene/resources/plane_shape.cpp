/*
 * Stores a plane, hands it on through _send_data and draws it for debugging as pairs of line ends.
 * Setting the plane stores it before sending, because the send reads the member; owners are told
 * last. The constructor takes the same route.
 */
#include "scene/resources/plane_shape.h"

#include "core/object_type_db.h"

void PlaneShape::_update_shape() {
	_send_data(plane);
}

void PlaneShape::set_plane(Plane p_plane) {
	plane = p_plane;
	_update_shape();
	notify_change_to_owners();
}

Vector<Vector3> PlaneShape::_gen_debug_mesh_lines() {
	Plane p = plane;
	Vector3 n = p.normal;
	Vector3 t = p.get_any_perpendicular_normal();
	Vector3 c = n.cross(t);
	if (c.length() > 0)
		c.normalize();
	else
		c = Vector3();
	Vector3 center = n * p.d;
	// The corners run round a 20 by 20 square, so joining each to the next, modulo 4, gives its
	// four sides and no diagonal.
	Vector3 corners[4] = { center + t * 10 + c * 10, center + t * 10 - c * 10, center - t * 10 - c * 10, center - t * 10 + c * 10 };
	Vector<Vector3> points;
	for (int i = 0; i < 4; i++) {
		points.push_back(corners[i]);
		points.push_back(corners[(i + 1) % 4]);
	}
	points.push_back(center);
	points.push_back(n * (p.d + 3));
	return points;
}

void PlaneShape::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_plane", "plane"), &PlaneShape::set_plane);
	ObjectTypeDB::bind_method(_MD("get_plane"), &PlaneShape::get_plane);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::PLANE, "plane"), "set_plane", "get_plane");
}

PlaneShape::PlaneShape() :
		Shape(_create_shape(PhysicsServer::SHAPE_PLANE)) {
	set_plane(Plane(0, 1, 0, 0));
}
