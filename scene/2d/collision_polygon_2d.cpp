/*
 * Turns a polygon into shapes of the parent CollisionObject2D, either convex pieces or one set of
 * segments. In the editor, a change of polygon, build mode, trigger or local transform makes the
 * parent rebuild from its children; the parent calls back _add_to_collision_object, which appends
 * shapes and records their indices in shape_from and shape_to. Outside the editor nothing is
 * rebuilt: transform and trigger changes are written straight to the entries in that range, which
 * is why the range is stored with the scene.
 */
#include "scene/2d/collision_polygon_2d.h"

#include "core/math/geometry.h"
#include "core/object_type_db.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"

#include <climits>
#include <cmath>

CollisionPolygon2D::CollisionPolygon2D() {
	// Without this, _notify_transform sends no NOTIFICATION_LOCAL_TRANSFORM_CHANGED and moving the
	// node would leave its shapes behind.
	set_notify_local_transform(true);
}

void CollisionPolygon2D::_update_parent() {
	if (!can_update_body) {
		return;
	}
	Node *parent = get_parent();
	CollisionObject2D *co = parent ? parent->cast_to<CollisionObject2D>() : nullptr;
	if (co) {
		co->_update_shapes_from_children();
	}
}

// Returns the parent to write to and puts the last index to visit in r_to, or returns null when
// there is no range or no fitting parent. Example: a range of 2 to 1000000 on a parent with 4
// shapes gives r_to = 4, so entries 2 and 3 are written and index 4 reports one error.
CollisionObject2D *CollisionPolygon2D::_range_target(int &r_to) const {
	if (shape_from < 0 || shape_to < 0) {
		return nullptr;
	}
	Node *parent = get_parent();
	CollisionObject2D *co = parent ? parent->cast_to<CollisionObject2D>() : nullptr;
	if (!co) {
		return nullptr;
	}
	// A stored range may name far more entries than the parent has: the
	// work stays bounded by the parent's list, and the entries past its end
	// report their index errors once.
	r_to = MIN(shape_to, MAX(co->get_shape_count(), shape_from));
	return co;
}

void CollisionPolygon2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			unparenting = false;
			// Cached once per entry; it selects between rebuilding the parent's list and editing
			// the stored range.
			can_update_body = get_tree()->is_editor_hint();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			can_update_body = false;
		} break;
		case NOTIFICATION_UNPARENTED: {
			// Turns _add_to_collision_object into a no-op until the node enters a tree again.
			unparenting = true;
		} break;
		case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
			if (!is_inside_tree()) {
				break;
			}
			if (can_update_body) {
				_update_parent();
				break;
			}
			int to = 0;
			if (CollisionObject2D *co = _range_target(to)) {
				for (int i = shape_from; i <= to; i++) {
					// The node's own transform is relative to its parent, the same frame in which
					// the parent's shapes are placed.
					co->set_shape_transform(i, get_transform());
				}
			}
		} break;
		case NOTIFICATION_DRAW: {
			SceneTree *tree = get_tree();
			if (!tree || (!tree->is_editor_hint() && !tree->is_debugging_collisions_hint())) {
				break;
			}
			const int n = polygon.size();
			for (int i = 0; i < n; i++) {
				// The modulo joins the last point to the first. With no points the loop does not
				// run, so n is never a zero divisor.
				draw_line(polygon[i], polygon[(i + 1) % n], Color(0.9, 0.2, 0.0, 0.8), 3);
			}
			draw_colored_polygon(polygon, tree->get_debug_collisions_color());
		} break;
	}
}

// Reached from the parent's rebuild after it has cleared its list, so the shape counts read below
// are indices in the new list.
void CollisionPolygon2D::_add_to_collision_object(Object *p_obj) {
	if (unparenting || !can_update_body) {
		return;
	}
	CollisionObject2D *co = p_obj ? p_obj->cast_to<CollisionObject2D>() : nullptr;
	CHECK_COND(!co);
	const int n = polygon.size();
	if (n == 0) {
		return;
	}
	if (build_mode == BUILD_SEGMENTS) {
		// One shape holds all edges as point pairs: a triangle gives 0-1, 1-2, 2-0, six points in
		// all.
		Ref<ConcavePolygonShape2D> concave = memnew(ConcavePolygonShape2D);
		DVector<Vector2> segments;
		segments.resize(n * 2);
		{
			// The inner block ends the write access before the array is handed to set_segments.
			DVector<Vector2>::Write w = segments.write();
			for (int i = 0; i < n; i++) {
				w[i * 2 + 0] = polygon[i];
				w[i * 2 + 1] = polygon[(i + 1) % n];
			}
		}
		concave->set_segments(segments);
		co->add_shape(concave, get_transform());
		if (trigger) {
			co->set_shape_as_trigger(co->get_shape_count() - 1, true);
		}
		shape_from = shape_to = co->get_shape_count() - 1;
		return;
	}

	Vector<Vector<Vector2>> pieces;
	if (Geometry::_decompose_func) {
		pieces = Geometry::_decompose_func(polygon);
	}
	// With 3 shapes already in the parent and 3 pieces, the range becomes 3 to 5. No pieces, or no
	// decompose function, gives 3 to 2, which is replaced below by -1, the value _range_target
	// reads as no range.
	shape_from = co->get_shape_count();
	for (int i = 0; i < pieces.size(); i++) {
		Ref<ConvexPolygonShape2D> convex = memnew(ConvexPolygonShape2D);
		convex->set_points(pieces[i]);
		co->add_shape(convex, get_transform());
		if (trigger) {
			co->set_shape_as_trigger(co->get_shape_count() - 1, true);
		}
	}
	shape_to = co->get_shape_count() - 1;
	if (shape_to < shape_from) {
		shape_from = shape_to = -1;
	}
}

void CollisionPolygon2D::set_polygon(const Vector<Point2> &p_polygon) {
	polygon = p_polygon;
	if (can_update_body) {
		// An empty polygon has no bounds: the default rectangle.
		Rect2 bounds;
		for (int i = 0; i < polygon.size(); i++) {
			if (i == 0) {
				bounds = Rect2(polygon[i], Size2());
			} else {
				bounds.expand_to(polygon[i]);
			}
		}
		// Also true when all points lie at the origin. Otherwise the bounds grow by 30% of their
		// size on each side: position (0, 0) and size (10, 20) become (-3, -6) and (16, 32).
		if (bounds.pos == Point2() && bounds.size == Size2()) {
			aabb = Rect2(-Point2(10, 10), Size2(20, 20));
		} else {
			aabb = Rect2(bounds.pos - bounds.size * 0.3, bounds.size + bounds.size * 0.6);
		}
		_update_parent();
	}
	update();
}

void CollisionPolygon2D::set_build_mode(int p_mode) {
	CHECK_INDEX(p_mode, 2);
	build_mode = BuildMode(p_mode);
	_update_parent();
}

void CollisionPolygon2D::set_trigger(bool p_trigger) {
	trigger = p_trigger;
	if (can_update_body) {
		_update_parent();
		return;
	}
	if (!is_inside_tree()) {
		return;
	}
	int to = 0;
	if (CollisionObject2D *co = _range_target(to)) {
		for (int i = shape_from; i <= to; i++) {
			co->set_shape_as_trigger(i, p_trigger);
		}
	}
}

void CollisionPolygon2D::_set_shape_range(const Vector2 &p_range) {
	// Checked before clamping, since a NaN has no place in any range. The clamp is done in double,
	// which holds both int limits exactly; casting a larger value to int would be undefined.
	CHECK_COND(!std::isfinite(p_range.x) || !std::isfinite(p_range.y));
	const auto to_index = [](double p_v) { return (int)CLAMP(p_v, (double)INT_MIN, (double)INT_MAX); };
	shape_from = to_index(p_range.x);
	shape_to = to_index(p_range.y);
}

void CollisionPolygon2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_add_to_collision_object"), &CollisionPolygon2D::_add_to_collision_object);
	ObjectTypeDB::bind_method(_MD("set_polygon", "polygon"), &CollisionPolygon2D::set_polygon);
	ObjectTypeDB::bind_method(_MD("get_polygon"), &CollisionPolygon2D::get_polygon);
	ObjectTypeDB::bind_method(_MD("set_build_mode"), &CollisionPolygon2D::set_build_mode);
	ObjectTypeDB::bind_method(_MD("get_build_mode"), &CollisionPolygon2D::get_build_mode);
	ObjectTypeDB::bind_method(_MD("set_trigger"), &CollisionPolygon2D::set_trigger);
	ObjectTypeDB::bind_method(_MD("is_trigger"), &CollisionPolygon2D::is_trigger);
	ObjectTypeDB::bind_method(_MD("_set_shape_range", "shape_range"), &CollisionPolygon2D::_set_shape_range);
	ObjectTypeDB::bind_method(_MD("_get_shape_range"), &CollisionPolygon2D::_get_shape_range);
	ObjectTypeDB::bind_method(_MD("get_collision_object_first_shape"), &CollisionPolygon2D::get_collision_object_first_shape);
	ObjectTypeDB::bind_method(_MD("get_collision_object_last_shape"), &CollisionPolygon2D::get_collision_object_last_shape);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "build_mode", PROPERTY_HINT_ENUM, "Solids,Segments"), "set_build_mode", "get_build_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
	// Saved without the editor usage flag, since the values come from a rebuild and not from the
	// user.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "shape_range", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_shape_range", "_get_shape_range");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "trigger"), "set_trigger", "is_trigger");
}
