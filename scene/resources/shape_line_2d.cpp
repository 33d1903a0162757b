/*
 * Keeps a line, given by a normal and a distance, in step with the physics server and draws a
 * finite piece of it. Each setter stores its value and resends the pair, since the server shape
 * takes both as one array. draw and get_rect work out the same points separately, so a change to
 * one needs the same change in the other.
 */
#include "scene/resources/shape_line_2d.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

void LineShape2D::_update_shape() {
	Array arr;
	arr.push_back(normal);
	arr.push_back(d);
	_send_data(arr);
}

void LineShape2D::set_normal(const Vector2 &p_normal) {
	normal = p_normal;
	_update_shape();
}

void LineShape2D::set_d(float p_d) {
	d = p_d;
	_update_shape();
}

void LineShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	Vector2 point = normal * d;
	Vector2 tangent = Vector2(normal.y, -normal.x);
	VisualServer::get_singleton()->canvas_item_add_line(p_to_rid, point - tangent * 100, point + tangent * 100, p_color, 3);
	VisualServer::get_singleton()->canvas_item_add_line(p_to_rid, point, point + normal * 30, p_color, 3);
}

Rect2 LineShape2D::get_rect() const {
	Vector2 point = normal * d;
	Vector2 tangent = Vector2(normal.y, -normal.x);
	// With the defaults, normal (0, -1) and d 0, the rectangle runs from (-100, -30) to (100, 0).
	Rect2 rect(point - tangent * 100, Vector2());
	rect.expand_to(point + tangent * 100);
	rect.expand_to(point);
	rect.expand_to(point + normal * 30);
	return rect;
}

void LineShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_normal", "normal"), &LineShape2D::set_normal);
	ObjectTypeDB::bind_method(_MD("get_normal"), &LineShape2D::get_normal);
	ObjectTypeDB::bind_method(_MD("set_d", "d"), &LineShape2D::set_d);
	ObjectTypeDB::bind_method(_MD("get_d"), &LineShape2D::get_d);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR2, "normal"), "set_normal", "get_normal");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "d"), "set_d", "get_d");
}

LineShape2D::LineShape2D() :
		Shape2D(_create_shape(Physics2DServer::SHAPE_LINE)) {
	_update_shape();
}
