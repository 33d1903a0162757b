/*
 * Keeps a 2D box's half sizes in step with its physics shape, at construction and on each set, and
 * draws the same rectangle that it reports as its bounds.
 */
#include "scene/resources/rectangle_shape_2d.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

void RectangleShape2D::_update_shape() {
	_send_data(extents);
	emit_changed();
}

void RectangleShape2D::set_extents(const Vector2 &p_extents) {
	extents = p_extents;
	_update_shape();
}

void RectangleShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	VisualServer::get_singleton()->canvas_item_add_rect(p_to_rid, get_rect(), p_color);
}

// Extents of (10, 10) give position (-10, -10) and size (20, 20).
Rect2 RectangleShape2D::get_rect() const {
	return Rect2(-extents, extents * 2.0);
}

void RectangleShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_extents", "extents"), &RectangleShape2D::set_extents);
	ObjectTypeDB::bind_method(_MD("get_extents"), &RectangleShape2D::get_extents);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR2, "extents"), "set_extents", "get_extents");
}

RectangleShape2D::RectangleShape2D() :
		Shape2D(_create_shape(Physics2DServer::SHAPE_RECTANGLE)) {
	_update_shape();
}
