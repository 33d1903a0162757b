/*
 * Implements two 2D collision shapes, a segment between two points and a ray from the origin along
 * y. In both, a setter stores its value and then _update_shape sends it to the physics server and
 * emits the change; the constructors send the defaults the same way. Drawing and bounds use the
 * same members.
 */
#include "scene/resources/segment_shape_2d.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

void SegmentShape2D::_update_shape() {
	// The Rect2 only carries two points: its size field holds b itself, not b - a.
	_send_data(Rect2(a, b));
	emit_changed();
}

void SegmentShape2D::set_a(const Vector2 &p_a) {
	a = p_a;
	_update_shape();
}

void SegmentShape2D::set_b(const Vector2 &p_b) {
	b = p_b;
	_update_shape();
}

void SegmentShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	VisualServer::get_singleton()->canvas_item_add_line(p_to_rid, a, b, p_color, 3);
}

// Growing an empty rect from a keeps the size non-negative whichever way the points lie: a = (5,
// 0) and b = (2, 3) give position (2, 0) and size (3, 3).
Rect2 SegmentShape2D::get_rect() const {
	Rect2 rect(a, Vector2());
	rect.expand_to(b);
	return rect;
}

void SegmentShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_a", "a"), &SegmentShape2D::set_a);
	ObjectTypeDB::bind_method(_MD("get_a"), &SegmentShape2D::get_a);
	ObjectTypeDB::bind_method(_MD("set_b", "b"), &SegmentShape2D::set_b);
	ObjectTypeDB::bind_method(_MD("get_b"), &SegmentShape2D::get_b);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR2, "a"), "set_a", "get_a");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR2, "b"), "set_b", "get_b");
}

SegmentShape2D::SegmentShape2D() :
		Shape2D(_create_shape(Physics2DServer::SHAPE_SEGMENT)) {
	_update_shape();
}

// The arrow head: 0.707 * 4, half the base of a head 4 long.
static const float RAY_HEAD = 2.828f;

void RayShape2D::_update_shape() {
	_send_data(length);
	emit_changed();
}

void RayShape2D::set_length(float p_length) {
	length = p_length;
	_update_shape();
}

// With length 20 the line ends at (0, 20) and the head's corners are (0, 24), (2.828, 20) and
// (-2.828, 20).
void RayShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	Vector2 tip(0, length);
	VisualServer::get_singleton()->canvas_item_add_line(p_to_rid, Vector2(), tip, p_color, 3);
	Vector<Vector2> pts;
	pts.push_back(tip + Vector2(0, 4));
	pts.push_back(tip + Vector2(RAY_HEAD, 0));
	pts.push_back(tip + Vector2(-RAY_HEAD, 0));
	Vector<Color> cols;
	for (int i = 0; i < 3; i++)
		cols.push_back(p_color);
	VisualServer::get_singleton()->canvas_item_add_primitive(p_to_rid, pts, cols, Vector<Point2>(), RID(), 1);
}

Rect2 RayShape2D::get_rect() const {
	Rect2 rect;
	// The rect starts empty at the origin, so this also covers a negative length.
	rect.expand_to(Vector2(0, length));
	rect = rect.grow(RAY_HEAD);
	return rect;
}

void RayShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_length", "length"), &RayShape2D::set_length);
	ObjectTypeDB::bind_method(_MD("get_length"), &RayShape2D::get_length);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "length"), "set_length", "get_length");
}

RayShape2D::RayShape2D() :
		Shape2D(_create_shape(Physics2DServer::SHAPE_RAY)) {
	_update_shape();
}
