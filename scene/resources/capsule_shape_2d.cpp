#include "scene/resources/capsule_shape_2d.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

void CapsuleShape2D::_update_shape() {
	_send_data(Vector2(radius, height));
	emit_changed();
}

void CapsuleShape2D::set_radius(float p_radius) {
	radius = p_radius;
	_update_shape();
}

void CapsuleShape2D::set_height(float p_height) {
	height = p_height;
	_update_shape();
}

void CapsuleShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	// Steps 7 to 18 lie on the upper half circle; at 6 and 18 the straight
	// sides join, so the same angle is repeated on the other half circle.
	Vector<Vector2> points;
	for (int i = 0; i < 24; i++) {
		double angle = i * Math_PI / 12.0;
		Vector2 ofs(0, (i > 6 && i <= 18) ? -height * 0.5 : height * 0.5);
		Vector2 dir(Math::sin(angle), Math::cos(angle));
		points.push_back(dir * radius + ofs);
		if (i == 6 || i == 18)
			points.push_back(dir * radius - ofs);
	}
	Vector<Color> col;
	col.push_back(p_color);
	VisualServer::get_singleton()->canvas_item_add_polygon(p_to_rid, points, col);
}

Rect2 CapsuleShape2D::get_rect() const {
	Vector2 he = Vector2(radius, radius + height * 0.5);
	return Rect2(-he, he * 2);
}

void CapsuleShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_radius", "radius"), &CapsuleShape2D::set_radius);
	ObjectTypeDB::bind_method(_MD("get_radius"), &CapsuleShape2D::get_radius);
	ObjectTypeDB::bind_method(_MD("set_height", "height"), &CapsuleShape2D::set_height);
	ObjectTypeDB::bind_method(_MD("get_height"), &CapsuleShape2D::get_height);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "radius"), "set_radius", "get_radius");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "height"), "set_height", "get_height");
}

CapsuleShape2D::CapsuleShape2D() :
		Shape2D(_create_shape(Physics2DServer::SHAPE_CAPSULE)) {
	_update_shape();
}
