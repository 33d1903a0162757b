/*
 * Stores a corner list, sends it to the server on each set, and draws and measures from the local
 * copy without asking the server back.
 */
#include "scene/resources/convex_polygon_shape_2d.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

Rect2 shape_2d_points_rect(const Vector2 *p_points, int p_count) {
	Rect2 rect;
	for (int i = 0; i < p_count; i++) {
		// Seeding with the first point keeps the origin out: a lone point (5, 5) would otherwise
		// give a rectangle reaching from (0, 0).
		if (i == 0)
			rect.pos = p_points[i];
		else
			rect.expand_to(p_points[i]);
	}
	return rect;
}

void ConvexPolygonShape2D::_update_shape() {
	_send_data(points);
}

void ConvexPolygonShape2D::set_points(const Vector<Vector2> &p_points) {
	points = p_points;
	_update_shape();
}

void ConvexPolygonShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	Vector<Color> col;
	col.push_back(p_color);
	VisualServer::get_singleton()->canvas_item_add_polygon(p_to_rid, points, col);
}

Rect2 ConvexPolygonShape2D::get_rect() const {
	return shape_2d_points_rect(points.ptr(), points.size());
}

void ConvexPolygonShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_point_cloud", "point_cloud"), &ConvexPolygonShape2D::set_point_cloud);
	ObjectTypeDB::bind_method(_MD("set_points", "points"), &ConvexPolygonShape2D::set_points);
	ObjectTypeDB::bind_method(_MD("get_points"), &ConvexPolygonShape2D::get_points);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR2_ARRAY, "points"), "set_points", "get_points");
}

// A triangle on a circle of radius 10.
ConvexPolygonShape2D::ConvexPolygonShape2D() :
		Shape2D(_create_shape(Physics2DServer::SHAPE_CONVEX_POLYGON)) {
	for (int i = 0; i < 3; i++) {
		double angle = i * Math_PI * 2 / 3.0;
		// Angle 0 gives (0, -10); the next two corners are about (8.66, 5) and (-8.66, 5).
		points.push_back(Vector2(Math::sin(angle), -Math::cos(angle)) * 10);
	}
	// Pushing to points does not reach the server by itself.
	_update_shape();
}
