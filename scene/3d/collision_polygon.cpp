/*
 * Turns a polygon into convex prisms in the parent collision object's list and keeps their
 * transforms in step with the node. Under the editor hint a setter or a move goes through
 * _update_parent to the parent, which empties its list and calls _add_to_collision_object back on
 * its children; that call appends the prisms and records their index range. Elsewhere
 * builds_shapes shuts that path, and the range, loaded through _set_shape_range, tells the
 * local-transform notification which entries to move.
 */
#include "scene/3d/collision_polygon.h"

#include "core/math/geometry.h"
#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/3d/collision_object.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/convex_polygon_shape.h"

#include <climits>
#include <cmath>

void CollisionPolygon::_update_parent() {
	if (!builds_shapes) {
		return;
	}
	Node *parent = get_parent();
	CollisionObject *co = parent ? parent->cast_to<CollisionObject>() : nullptr;
	if (co) {
		co->_update_shapes_from_children();
	}
}

void CollisionPolygon::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			builds_shapes = get_tree()->is_editor_hint();
			// Only the run-time branch below acts on local-transform notifications; a building
			// node reacts to NOTIFICATION_TRANSFORM_CHANGED with a full rebuild instead.
			set_notify_local_transform(!builds_shapes);
			// Has to follow the assignment of builds_shapes, because the check returns early for a
			// building node.
			_check_listed();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			builds_shapes = false;
			set_notify_local_transform(false);
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (is_inside_tree()) {
				_update_parent();
			}
		} break;
		case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
			if (builds_shapes || shape_range_first < 0) {
				break;
			}
			Node *parent = get_parent();
			CollisionObject *co = parent ? parent->cast_to<CollisionObject>() : nullptr;
			if (!co) {
				break;
			}
			// A stored range may name far more entries than the parent has:
			// the work stays bounded by the parent's list, and the first
			// index past its end reports the error for the rest.
			const int last = MIN(shape_range_last, MAX(co->get_shape_count(), shape_range_first));
			const Transform xform = get_transform();
			// With 3 entries and a stored range of 1 to 100, last is 3: entries 1 and 2 move, and
			// index 3 raises the single error.
			for (int i = shape_range_first; i <= last; i++) {
				co->set_shape_transform(i, xform);
			}
		} break;
	}
}

void CollisionPolygon::_add_to_collision_object(Object *p_obj) {
	if (!builds_shapes) {
		return;
	}
	CollisionObject *co = p_obj ? p_obj->cast_to<CollisionObject>() : nullptr;
	CHECK_COND(!co);
	if (polygon.empty()) {
		return;
	}
	Vector<Vector<Vector2>> pieces;
	// The hook is a function pointer that may be null; pieces then stays empty and the function
	// returns before touching the range.
	if (Geometry::_decompose_func) {
		pieces = Geometry::_decompose_func(polygon);
	}
	if (pieces.empty()) {
		return;
	}
	const float half = depth * 0.5f;
	const Transform xform = get_transform();
	// Entries are appended, so the count before the loop is the first new index. With 2 entries
	// already there and 3 pieces, the range becomes 2 to 4.
	shape_range_first = co->get_shape_count();
	for (int i = 0; i < pieces.size(); i++) {
		const Vector<Vector2> &piece = pieces[i];
		DVector<Vector3> points;
		// Two points per corner, one on each face: a piece of 4 corners at depth 1 gives 8 points
		// at Z = 0.5 and Z = -0.5. The inner scope ends the write access before set_points
		// receives the array.
		points.resize(piece.size() * 2);
		{
			DVector<Vector3>::Write w = points.write();
			for (int j = 0; j < piece.size(); j++) {
				w[j * 2 + 0] = Vector3(piece[j].x, piece[j].y, half);
				w[j * 2 + 1] = Vector3(piece[j].x, piece[j].y, -half);
			}
		}
		Ref<ConvexPolygonShape> convex = memnew(ConvexPolygonShape);
		convex->set_points(points);
		co->add_shape(convex, xform);
	}
	shape_range_last = co->get_shape_count() - 1;
	// If nothing was appended to a list of 2, last would be 1 and first 2; such an inverted range
	// is stored as "none".
	if (shape_range_last < shape_range_first) {
		shape_range_first = shape_range_last = -1;
	}
}

void CollisionPolygon::_update_bounds() {
	// An empty polygon keeps the previous box, which then takes the margin
	// once more.
	AABB box = bounds;
	const float half = depth * 0.5f;
	// The first corner starts a new zero-size box, so neither the old bounds nor the origin leaks
	// into the result.
	for (int i = 0; i < polygon.size(); i++) {
		const Vector3 top(polygon[i].x, polygon[i].y, half);
		if (i == 0) {
			box = AABB(top, Vector3());
		} else {
			box.expand_to(top);
		}
	}
	for (int i = 0; i < polygon.size(); i++) {
		box.expand_to(Vector3(polygon[i].x, polygon[i].y, -half));
	}
	if (box == AABB()) {
		bounds = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));
	} else {
		// The triangle (0,0), (2,0), (2,1) at depth 1 gives a box at (0, 0, -0.5) of size (2, 1,
		// 1); with the margin it starts at (-0.6, -0.3, -0.8) and has size (3.2, 1.6, 1.6).
		bounds = AABB(box.pos - box.size * 0.3f, box.size + box.size * 0.6f);
	}
}

void CollisionPolygon::set_build_mode(int p_mode) {
	// Tested before the cast, so build_mode never holds a value outside the enum.
	CHECK_INDEX(p_mode, 2);
	build_mode = BuildMode(p_mode);
	_update_parent();
}

void CollisionPolygon::set_depth(float p_depth) {
	depth = p_depth;
	_update_parent();
}

void CollisionPolygon::set_polygon(const Vector<Vector2> &p_polygon) {
	polygon = p_polygon;
	if (builds_shapes) {
		_update_bounds();
		_update_parent();
	}
	_check_listed();
}

void CollisionPolygon::_check_listed() {
	// Fewer than three points enclose no area, so there is no collision to miss and nothing to
	// warn about.
	if (!is_inside_tree() || builds_shapes || polygon.size() < 3) {
		return;
	}
	Node *parent = get_parent();
	if (CollisionObject *co = parent ? parent->cast_to<CollisionObject>() : nullptr) {
		co->_check_shape_child(this, shape_range_first, Ref<Shape>());
	}
}

void CollisionPolygon::_set_shape_range(const Vector2 &p_range) {
	CHECK_COND(!std::isfinite(p_range.x) || !std::isfinite(p_range.y));
	// Clamped as double before the cast: converting an out-of-range floating value to int is
	// undefined, and a float cannot hold INT_MAX exactly. NaN would slip through the clamp, hence
	// the finite test first.
	const auto to_index = [](double p_v) { return (int)CLAMP(p_v, (double)INT_MIN, (double)INT_MAX); };
	shape_range_first = to_index(p_range.x);
	shape_range_last = to_index(p_range.y);
}

void CollisionPolygon::_bind_methods() {
	// The parent calls this method by its bound name, so the string must stay the same as the one
	// used there.
	ObjectTypeDB::bind_method(_MD("_add_to_collision_object"), &CollisionPolygon::_add_to_collision_object);
	ObjectTypeDB::bind_method(_MD("set_build_mode"), &CollisionPolygon::set_build_mode);
	ObjectTypeDB::bind_method(_MD("get_build_mode"), &CollisionPolygon::get_build_mode);
	ObjectTypeDB::bind_method(_MD("set_depth", "depth"), &CollisionPolygon::set_depth);
	ObjectTypeDB::bind_method(_MD("get_depth"), &CollisionPolygon::get_depth);
	ObjectTypeDB::bind_method(_MD("set_polygon", "polygon"), &CollisionPolygon::set_polygon);
	ObjectTypeDB::bind_method(_MD("get_polygon"), &CollisionPolygon::get_polygon);
	ObjectTypeDB::bind_method(_MD("_set_shape_range", "shape_range"), &CollisionPolygon::_set_shape_range);
	ObjectTypeDB::bind_method(_MD("_get_shape_range"), &CollisionPolygon::_get_shape_range);
	ObjectTypeDB::bind_method(_MD("get_collision_object_first_shape"), &CollisionPolygon::get_collision_object_first_shape);
	ObjectTypeDB::bind_method(_MD("get_collision_object_last_shape"), &CollisionPolygon::get_collision_object_last_shape);

	const StringName cls = get_type_static();
	// The hint's names follow the enum's order: 0 is Solids, 1 is Triangles.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "build_mode", PROPERTY_HINT_ENUM, "Solids,Triangles"), "set_build_mode", "get_build_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "depth"), "set_depth", "get_depth");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "shape_range", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_shape_range", "_get_shape_range");
}
