#include "scene/resources/circle_shape_2d.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

void CircleShape2D::_update_shape() {
	_send_data(radius);
	emit_changed();
}

void CircleShape2D::set_radius(float p_radius) {
	radius = p_radius;
	_update_shape();
}

void CircleShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	Vector<Vector2> points;
	for (int i = 0; i < 24; i++) {
		double angle = i * Math_PI / 12.0;
		points.push_back(Vector2(Math::cos(angle), Math::sin(angle)) * radius);
	}
	Vector<Color> col;
	col.push_back(p_color);
	VisualServer::get_singleton()->canvas_item_add_polygon(p_to_rid, points, col);
}

Rect2 CircleShape2D::get_rect() const {
	return Rect2(-Vector2(radius, radius), Vector2(radius, radius) * 2);
}

void CircleShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_radius", "radius"), &CircleShape2D::set_radius);
	ObjectTypeDB::bind_method(_MD("get_radius"), &CircleShape2D::get_radius);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.01,16384,0.5"),
	                           "set_radius", "get_radius");
}

CircleShape2D::CircleShape2D() :
		Shape2D(_create_shape(Physics2DServer::SHAPE_CIRCLE)) {
	_update_shape();
}
