#include "scene/resources/concave_polygon_shape_2d.h"

#include "core/object_type_db.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "servers/visual_server.h"

void ConcavePolygonShape2D::set_segments(const DVector<Vector2> &p_segments) {
	_send_data(p_segments);
}

DVector<Vector2> ConcavePolygonShape2D::get_segments() const {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	CHECK_NULL_V(ps, DVector<Vector2>());
	return ps->shape_get_data(get_rid());
}

void ConcavePolygonShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	DVector<Vector2> s = get_segments();
	int len = s.size();
	if (len == 0 || (len % 2) == 1)
		return;
	DVector<Vector2>::Read r = s.read();
	for (int i = 0; i < len; i += 2)
		VisualServer::get_singleton()->canvas_item_add_line(p_to_rid, r[i], r[i + 1], p_color, 2);
}

Rect2 ConcavePolygonShape2D::get_rect() const {
	DVector<Vector2> s = get_segments();
	DVector<Vector2>::Read r = s.read();
	return shape_2d_points_rect(r.ptr(), s.size());
}

void ConcavePolygonShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_segments", "segments"), &ConcavePolygonShape2D::set_segments);
	ObjectTypeDB::bind_method(_MD("get_segments"), &ConcavePolygonShape2D::get_segments);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR2_ARRAY, "segments"), "set_segments",
	                           "get_segments");
}

ConcavePolygonShape2D::ConcavePolygonShape2D() :
		Shape2D(_create_shape(Physics2DServer::SHAPE_CONCAVE_POLYGON)) {
}
