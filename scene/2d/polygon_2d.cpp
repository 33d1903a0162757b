/*
 * Turns the stored polygon into one triangle-array command at each draw notification. The points
 * are copied with the offset added, wrapped by make_inverted() when inversion is on, given texture
 * coordinates and triangulated; none of this is kept between draws. Inversion has to come first,
 * because it changes the number of points that the coordinates and the triangles depend on. The
 * setters therefore only store a value and call update(), and those that move points also mark the
 * cached item rectangle stale, which get_item_rect() rebuilds when next asked.
 */
#include "scene/2d/polygon_2d.h"

#include "core/math/triangulate.h"
#include "core/object_type_db.h"
#include "servers/visual_server.h"

namespace {

// How far left of the lowest vertex the slit of an inverted outline returns.
const real_t POLYGON_2D_SLIT = 0.00001;

} // namespace

// The pivot is the polygon's offset itself, so it goes through set_offset(), which also marks the
// item rectangle stale; the node's own position stays as it is.
void Polygon2D::edit_set_pivot(const Point2 &p_pivot) {
	set_offset(p_pivot);
}

Point2 Polygon2D::edit_get_pivot() const {
	return offset;
}

bool Polygon2D::edit_has_pivot() const {
	return true;
}

// Splices seven points into the outline after its lowest vertex: down the slit, round the grown
// rectangle and back up. The square (0,0), (10,0), (10,10), (0,10) with a border of 100 has its
// lowest vertex at index 2; from there the path runs (10,110), (110,110), (110,-100), (-100,-100),
// (-100,110), (9.99999,110), (9.99999,10) and on to the old (0,10). Four points become eleven.
bool Polygon2D::make_inverted(Vector<Vector2> &r_points, float p_border) {
	const int n = r_points.size();
	if (n == 0) {
		return false;
	}
	const Vector2 *p = r_points.ptr();
	Rect2 bounds(p[0], Size2());
	int lowest = -1;
	real_t lowest_y = -1e20;
	real_t winding = 0;
	for (int i = 0; i < n; i++) {
		if (i > 0) {
			bounds.expand_to(p[i]);
		}
		// Y grows down the screen, so the lowest vertex has the largest y, and a slit dropped from
		// it meets no other edge. Of several equally low vertices the first is taken.
		if (p[i].y > lowest_y) {
			lowest = i;
			lowest_y = p[i].y;
		}
		const Vector2 &a = p[i];
		const Vector2 &b = p[(i + 1) % n];
		// Sums to twice the signed area, the modulo supplying the closing edge. The square above
		// gives -200, clockwise on screen; the same points in reverse give +200.
		winding += (b.x - a.x) * (b.y + a.y);
	}
	if (lowest < 0) {
		return false;
	}
	bounds.pos -= Vector2(p_border, p_border);
	bounds.size += Vector2(p_border, p_border) * 2;

	// A copy, since the swap and the inserts below write to r_points and may move its storage away
	// from p.
	const Vector2 h = p[lowest];
	const Vector2 tl = bounds.pos;
	const Vector2 tr(bounds.pos.x + bounds.size.x, bounds.pos.y);
	const Vector2 br = bounds.pos + bounds.size;
	const Vector2 bl(bounds.pos.x, bounds.pos.y + bounds.size.y);
	Vector2 ext[7] = {
		Vector2(h.x, h.y + p_border),
		br,
		tr,
		tl,
		bl,
		Vector2(h.x - POLYGON_2D_SLIT, h.y + p_border),
		Vector2(h.x - POLYGON_2D_SLIT, h.y),
	};
	// The rectangle must run against the direction of the hole. The order above suits a clockwise
	// polygon; for the other direction the corners are reversed and the two sides of the slit
	// trade places, so the lowest vertex itself becomes the left side and its original position
	// ends the detour.
	if (winding > 0) {
		SWAP(ext[1], ext[4]);
		SWAP(ext[2], ext[3]);
		SWAP(ext[0], ext[5]);
		SWAP(ext[6], r_points[lowest]);
	}
	for (int i = 0; i < 7; i++) {
		r_points.insert(lowest + 1 + i, ext[i]);
	}
	return true;
}

void Polygon2D::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || polygon.size() < 3) {
		return;
	}
	Vector<Vector2> points;
	points.resize(polygon.size());
	{
		DVector<Vector2>::Read r = polygon.read();
		for (int i = 0; i < points.size(); i++) {
			points[i] = r[i] + offset;
		}
	}
	if (invert && !make_inverted(points, invert_border)) {
		return;
	}
	const int len = points.size();

	Vector<Vector2> uvs;
	if (texture.is_valid()) {
		Matrix32 texmat(tex_rot, tex_ofs);
		// Scaling after the offset is set multiplies both: with offset (10,0), scale (2,2) and no
		// rotation, the point (5,0) maps to (30,0) before the division by the texture size.
		texmat.scale(tex_scale);
		const Size2 tex_size = texture->get_size();
		uvs.resize(len);
		// Entries pair with the outline by index, and inversion has already added its seven points
		// here: an inverted polygon of 4 points needs 11 entries. Any other count is ignored
		// without an error.
		if (uv.size() == len) {
			DVector<Vector2>::Read r = uv.read();
			for (int i = 0; i < len; i++) {
				uvs[i] = texmat.xform(r[i]) / tex_size;
			}
		} else {
			for (int i = 0; i < len; i++) {
				// These points already include the offset, so changing it slides the polygon
				// across the texture instead of carrying the texture along.
				uvs[i] = texmat.xform(points[i]) / tex_size;
			}
		}
	}

	Vector<Color> colors;
	colors.push_back(color);
	Vector<int> indices;
	if (!Triangulate::triangulate(points, indices)) {
		// After a failed triangulation no index is sent, whatever the call left in the list.
		indices.clear();
	}
	VisualServer::get_singleton()->canvas_item_add_triangle_array(get_canvas_item(), indices, points, colors, uvs, texture.is_valid() ? texture->get_rid() : RID());
}

void Polygon2D::set_polygon(const DVector<Vector2> &p_polygon) {
	polygon = p_polygon;
	rect_cache_dirty = true;
	update();
}

void Polygon2D::set_uv(const DVector<Vector2> &p_uv) {
	uv = p_uv;
	update();
}

void Polygon2D::set_color(const Color &p_color) {
	color = p_color;
	update();
}

void Polygon2D::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	update();
}

void Polygon2D::set_texture_offset(const Vector2 &p_offset) {
	tex_ofs = p_offset;
	update();
}

void Polygon2D::set_texture_rotation(float p_rot) {
	tex_rot = p_rot;
	update();
}

// Degrees for the property list only; the stored angle and the public setter use radians.
void Polygon2D::_set_texture_rotationd(float p_rot) {
	set_texture_rotation(Math::deg2rad(p_rot));
}

float Polygon2D::_get_texture_rotationd() const {
	return Math::rad2deg(get_texture_rotation());
}

void Polygon2D::set_texture_scale(const Size2 &p_scale) {
	tex_scale = p_scale;
	update();
}

void Polygon2D::set_invert(bool p_invert) {
	invert = p_invert;
	update();
}

void Polygon2D::set_invert_border(float p_border) {
	invert_border = p_border;
	update();
}

void Polygon2D::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	rect_cache_dirty = true;
	update();
}

Rect2 Polygon2D::get_item_rect() const {
	if (!rect_cache_dirty) {
		return item_rect;
	}
	Rect2 r;
	DVector<Vector2>::Read pr = polygon.read();
	for (int i = 0; i < polygon.size(); i++) {
		const Vector2 p = pr[i] + offset;
		// The first point replaces the default rectangle; expanding from the default would always
		// pull in the origin. Points spanning (100,100) to (110,110) give position (80,80) and
		// size (50,50) after the growth. An empty polygon gives the default rectangle grown by 20.
		if (i == 0) {
			r.pos = p;
		} else {
			r.expand_to(p);
		}
	}
	item_rect = r.grow(20);
	rect_cache_dirty = false;
	return item_rect;
}

void Polygon2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_polygon", "polygon"), &Polygon2D::set_polygon);
	ObjectTypeDB::bind_method(_MD("get_polygon"), &Polygon2D::get_polygon);
	ObjectTypeDB::bind_method(_MD("set_uv", "uv"), &Polygon2D::set_uv);
	ObjectTypeDB::bind_method(_MD("get_uv"), &Polygon2D::get_uv);
	ObjectTypeDB::bind_method(_MD("set_color", "color"), &Polygon2D::set_color);
	ObjectTypeDB::bind_method(_MD("get_color"), &Polygon2D::get_color);
	ObjectTypeDB::bind_method(_MD("set_texture", "texture"), &Polygon2D::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture"), &Polygon2D::get_texture);
	ObjectTypeDB::bind_method(_MD("set_texture_offset", "texture_offset"), &Polygon2D::set_texture_offset);
	ObjectTypeDB::bind_method(_MD("get_texture_offset"), &Polygon2D::get_texture_offset);
	ObjectTypeDB::bind_method(_MD("set_texture_rotation", "texture_rotation"), &Polygon2D::set_texture_rotation);
	ObjectTypeDB::bind_method(_MD("get_texture_rotation"), &Polygon2D::get_texture_rotation);
	ObjectTypeDB::bind_method(_MD("_set_texture_rotationd", "texture_rotation"), &Polygon2D::_set_texture_rotationd);
	ObjectTypeDB::bind_method(_MD("_get_texture_rotationd"), &Polygon2D::_get_texture_rotationd);
	ObjectTypeDB::bind_method(_MD("set_texture_scale", "texture_scale"), &Polygon2D::set_texture_scale);
	ObjectTypeDB::bind_method(_MD("get_texture_scale"), &Polygon2D::get_texture_scale);
	ObjectTypeDB::bind_method(_MD("set_invert", "invert"), &Polygon2D::set_invert);
	ObjectTypeDB::bind_method(_MD("get_invert"), &Polygon2D::get_invert);
	ObjectTypeDB::bind_method(_MD("set_invert_border", "invert_border"), &Polygon2D::set_invert_border);
	ObjectTypeDB::bind_method(_MD("get_invert_border"), &Polygon2D::get_invert_border);
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &Polygon2D::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &Polygon2D::get_offset);

	const String cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2_ARRAY, "uv"), "set_uv", "get_uv");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture/texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "texture/offset"), "set_texture_offset", "get_texture_offset");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "texture/scale"), "set_texture_scale", "get_texture_scale");
	// Bound to the degree pair, while the methods scripts call as set_texture_rotation and
	// get_texture_rotation take and return radians.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "texture/rotation", PROPERTY_HINT_RANGE, "-1440,1440,0.1"), "_set_texture_rotationd", "_get_texture_rotationd");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "invert/enable"), "set_invert", "get_invert");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "invert/border", PROPERTY_HINT_RANGE, "0.1,16384,0.1"), "set_invert_border", "get_invert_border");
}
