/*
 * Keeps a 3D point cloud and passes it whole to the server on each set. The hull is worked out
 * here only when the debug outline is asked for, afresh on each call.
 */
#include "scene/resources/convex_polygon_shape.h"

#include "core/math/quick_hull.h"
#include "core/object_type_db.h"

void ConvexPolygonShape::_update_shape() {
	_send_data(points);
	emit_changed();
}

void ConvexPolygonShape::set_points(const DVector<Vector3> &p_points) {
	// Stored first, since _update_shape sends the field and not the argument.
	points = p_points;
	_update_shape();
	notify_change_to_owners();
}

Vector<Vector3> ConvexPolygonShape::_gen_debug_mesh_lines() {
	// Three points or fewer span no volume, so no hull is attempted.
	if (points.size() <= 3)
		return Vector<Vector3>();
	Vector<Vector3> varr;
	varr.resize(points.size());
	{
		DVector<Vector3>::Read r = points.read();
		for (int i = 0; i < points.size(); i++)
			varr[i] = r[i];
	}
	Geometry::MeshData md;
	if (QuickHull::build(varr, md) != OK)
		return Vector<Vector3>();
	Vector<Vector3> lines;
	// Two entries per edge, as a line list: edge 2 fills entries 4 and 5.
	lines.resize(md.edges.size() * 2);
	for (int i = 0; i < md.edges.size(); i++) {
		lines[i * 2 + 0] = md.vertices[md.edges[i].a];
		lines[i * 2 + 1] = md.vertices[md.edges[i].b];
	}
	return lines;
}

void ConvexPolygonShape::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_points", "points"), &ConvexPolygonShape::set_points);
	ObjectTypeDB::bind_method(_MD("get_points"), &ConvexPolygonShape::get_points);
	// Listed as an Array; an Array given to it is converted element by element.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::ARRAY, "points"), "set_points", "get_points");
}

ConvexPolygonShape::ConvexPolygonShape() :
		Shape(_create_shape(PhysicsServer::SHAPE_CONVEX_POLYGON)) {
}
