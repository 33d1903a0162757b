/*
 * Builds a rectangle's corners, normals, texture coordinates and bounding box and uploads them as
 * the single surface of a mesh. The setters store their value and call _update, which does nothing
 * outside the tree. Entering the tree then builds the surface if pending_update is set, as it is
 * at first and after every exit.
 */
#include "scene/3d/quad.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "servers/visual_server.h"

void Quad::_update() {
	if (!is_inside_tree()) {
		return;
	}
	const Vector2 h = size * 0.5f;
	// Without centring, the offset is the lower left corner: size (2, 1) and offset (3, 0) give x
	// from 3 to 5 and y from 0 to 1. With centring they give 2 to 4 and -0.5 to 0.5.
	const Vector2 c = centered ? offset : offset + h;
	const float left = c.x - h.x, right = c.x + h.x, top = c.y + h.y, bottom = c.y - h.y;
	const Vector2 plane[4] = { Vector2(left, top), Vector2(right, top), Vector2(right, bottom), Vector2(left, bottom) };
	const Vector2 uv[4] = { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) };

	Vector3 normal;
	normal[axis] = 1.0f;
	DVector<Vector3> points;
	DVector<Vector3> normals;
	DVector<Vector2> uvs;
	for (int i = 0; i < 4; i++) {
		Vector3 v;
		// The plane's x and y map to y and z, z and x, or x and y. This cyclic order keeps plane x
		// cross plane y along the normal, so one index list winds correctly for all three axes.
		switch (axis) {
			case Vector3::AXIS_X:
				v = Vector3(0, plane[i].x, plane[i].y);
				break;
			case Vector3::AXIS_Y:
				v = Vector3(plane[i].y, 0, plane[i].x);
				break;
			default:
				v = Vector3(plane[i].x, plane[i].y, 0);
				break;
		}
		// The box starts at the first corner and grows, so a negative size still gives a valid
		// one.
		if (i == 0) {
			aabb.pos = v;
			aabb.size = Vector3();
		} else {
			aabb.expand_to(v);
		}
		points.push_back(v);
		normals.push_back(normal);
		uvs.push_back(uv[i]);
	}
	DVector<int> indices;
	// Both triangles run clockwise seen from the side the normal points to, and share the diagonal
	// from corner 0 to corner 2.
	for (int i : { 0, 1, 2, 2, 3, 0 }) {
		indices.push_back(i);
	}

	Array arr;
	arr.resize(VisualServer::ARRAY_MAX);
	arr[VisualServer::ARRAY_VERTEX] = points;
	arr[VisualServer::ARRAY_NORMAL] = normals;
	arr[VisualServer::ARRAY_TEX_UV] = uvs;
	arr[VisualServer::ARRAY_INDEX] = indices;

	VisualServer *vs = VisualServer::get_singleton();
	// The old surface goes first so that the new one is again surface 0; on the first build there
	// is none to remove.
	if (configured) {
		vs->mesh_remove_surface(mesh, 0);
	} else {
		configured = true;
	}
	vs->mesh_add_surface(mesh, VisualServer::PRIMITIVE_TRIANGLES, arr, Array(), false);
	pending_update = false;
}

void Quad::set_axis(int p_axis) {
	// Checked before the cast because _update indexes the normal with this value.
	CHECK_INDEX(p_axis, 3);
	axis = Vector3::Axis(p_axis);
	_update();
}

void Quad::set_size(const Vector2 &p_size) {
	size = p_size;
	_update();
}

void Quad::set_centered(bool p_enabled) {
	centered = p_enabled;
	_update();
}

void Quad::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	_update();
}

void Quad::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (pending_update) {
				_update();
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Setters called outside the tree skip the rebuild, so the next entry has to do it.
			pending_update = true;
		} break;
	}
}

void Quad::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_axis", "axis"), &Quad::set_axis);
	ObjectTypeDB::bind_method(_MD("get_axis"), &Quad::get_axis);
	ObjectTypeDB::bind_method(_MD("set_size", "size"), &Quad::set_size);
	ObjectTypeDB::bind_method(_MD("get_size"), &Quad::get_size);
	ObjectTypeDB::bind_method(_MD("set_centered", "centered"), &Quad::set_centered);
	ObjectTypeDB::bind_method(_MD("is_centered"), &Quad::is_centered);
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &Quad::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &Quad::get_offset);
	const StringName cls = get_type_static();
	// The order of the hint's names matches the axis indices 0, 1 and 2.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "quad/axis", PROPERTY_HINT_ENUM, "X,Y,Z"), "set_axis", "get_axis");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "quad/size"), "set_size", "get_size");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "quad/offset"), "set_offset", "get_offset");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "quad/centered"), "set_centered", "is_centered");
}

Quad::Quad() {
	mesh = VisualServer::get_singleton()->mesh_create();
	// The mesh is still empty here; later rebuilds change its surface but keep its RID, so the
	// base is set only once.
	set_base(mesh);
}

Quad::~Quad() {
	VisualServer::get_singleton()->free(mesh);
}
