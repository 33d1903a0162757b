/*
 * Mirrors shadow-casting outlines and the nodes that place them into the visual server. Server
 * objects are created in the constructors and freed in the destructors, so setters can forward
 * values at once, inside a canvas or not. An edit of a polygon's points or closed flag takes two
 * paths: the server polygon is updated directly, and the changed signal makes a connected node
 * redraw its editor outline. Canvas notifications tie the occluder to a canvas and keep its
 * transform current.
 */
#include "scene/2d/light_occluder_2d.h"

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "servers/visual_server.h"

// ---------------------------------------------------------------------------
// OccluderPolygon2D
// ---------------------------------------------------------------------------

OccluderPolygon2D::OccluderPolygon2D() {
	occ_polygon = VisualServer::get_singleton()->canvas_occluder_polygon_create();
}

OccluderPolygon2D::~OccluderPolygon2D() {
	VisualServer::get_singleton()->free(occ_polygon);
}

// Equal points are not filtered out: each call resends the shape and emits changed. An empty list
// is sent too, so it replaces an earlier shape.
void OccluderPolygon2D::set_polygon(const DVector<Vector2> &p_polygon) {
	polygon = p_polygon;
	VisualServer::get_singleton()->canvas_occluder_polygon_set_shape(occ_polygon, polygon, closed);
	emit_changed();
}

void OccluderPolygon2D::set_closed(bool p_closed) {
	if (closed == p_closed) {
		return;
	}
	closed = p_closed;
	// With no points, set_closed(false) makes no server call; a later set_polygon with 3 points
	// sends them along with false. The signal below is emitted either way.
	if (polygon.size()) {
		VisualServer::get_singleton()->canvas_occluder_polygon_set_shape(occ_polygon, polygon, closed);
	}
	emit_changed();
}

void OccluderPolygon2D::set_cull_mode(CullMode p_mode) {
	cull = p_mode;
	// The cast keeps the number, so both enums must agree value by value. No changed signal
	// follows, as the editor drawing doesn't read the cull mode.
	VisualServer::get_singleton()->canvas_occluder_polygon_set_cull_mode(occ_polygon, VisualServer::CanvasOccluderPolygonCullMode(p_mode));
}

void OccluderPolygon2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_closed", "closed"), &OccluderPolygon2D::set_closed);
	ObjectTypeDB::bind_method(_MD("is_closed"), &OccluderPolygon2D::is_closed);
	ObjectTypeDB::bind_method(_MD("set_cull_mode", "cull_mode"), &OccluderPolygon2D::set_cull_mode);
	ObjectTypeDB::bind_method(_MD("get_cull_mode"), &OccluderPolygon2D::get_cull_mode);
	ObjectTypeDB::bind_method(_MD("set_polygon", "polygon"), &OccluderPolygon2D::set_polygon);
	ObjectTypeDB::bind_method(_MD("get_polygon"), &OccluderPolygon2D::get_polygon);

	const String cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "closed"), "set_closed", "is_closed");
	// The hint names follow the order of the CullMode values 0, 1, 2 and must be kept in step with
	// them.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "cull_mode", PROPERTY_HINT_ENUM, "Disabled,ClockWise,CounterClockWise"), "set_cull_mode", "get_cull_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");

	BIND_CONSTANT(CULL_DISABLED);
	BIND_CONSTANT(CULL_CLOCKWISE);
	BIND_CONSTANT(CULL_COUNTER_CLOCKWISE);
}

// ---------------------------------------------------------------------------
// LightOccluder2D
// ---------------------------------------------------------------------------

LightOccluder2D::LightOccluder2D() {
	occluder = VisualServer::get_singleton()->canvas_light_occluder_create();
}

LightOccluder2D::~LightOccluder2D() {
	// This runs before the members are destroyed, so the occluder is freed before the node drops
	// its reference to the polygon.
	VisualServer::get_singleton()->free(occluder);
}

void LightOccluder2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_CANVAS:
			VisualServer::get_singleton()->canvas_light_occluder_attach_to_canvas(occluder, get_canvas());
			VisualServer::get_singleton()->canvas_light_occluder_set_transform(occluder, get_global_transform());
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			VisualServer::get_singleton()->canvas_light_occluder_set_transform(occluder, get_global_transform());
			break;
		case NOTIFICATION_EXIT_CANVAS:
			// A null RID detaches the occluder but keeps it alive with its polygon and mask, so
			// entering a canvas again only needs the attach and the transform.
			VisualServer::get_singleton()->canvas_light_occluder_attach_to_canvas(occluder, RID());
			break;
		case NOTIFICATION_DRAW: {
			if (!get_tree()->is_editor_hint() || occluder_polygon.is_null()) {
				break;
			}
			DVector<Vector2> poly = occluder_polygon->get_polygon();
			if (poly.size() == 0) {
				break;
			}
			const Color color(0, 0, 0, 0.6);
			// Declared after poly, so the accessor is released before the array it reads.
			DVector<Vector2>::Read r = poly.read();
			if (occluder_polygon->is_closed()) {
				Vector<Point2> points;
				points.resize(poly.size());
				for (int i = 0; i < poly.size(); i++) {
					points[i] = r[i];
				}
				Vector<Color> colors;
				colors.push_back(color);
				draw_polygon(points, colors);
			} else {
				for (int i = 0; i + 1 < poly.size(); i++) {
					draw_line(r[i], r[i + 1], color, 3.0);
				}
			}
		} break;
	}
}

void LightOccluder2D::_poly_changed() {
	update();
}

void LightOccluder2D::set_occluder_polygon(const Ref<OccluderPolygon2D> &p_polygon) {
	// The old polygon must be disconnected before the member is overwritten. Setting the same
	// polygon again therefore still leaves one connection.
	if (occluder_polygon.is_valid()) {
		occluder_polygon->disconnect(CoreStringNames::singleton->changed, this, "_poly_changed");
	}
	occluder_polygon = p_polygon;
	VisualServer::get_singleton()->canvas_light_occluder_set_polygon(occluder, occluder_polygon.is_valid() ? occluder_polygon->get_rid() : RID());
	if (occluder_polygon.is_valid()) {
		occluder_polygon->connect(CoreStringNames::singleton->changed, this, "_poly_changed");
	}
	// Also needed for a null polygon, so that the outline drawn before goes away.
	update();
}

void LightOccluder2D::set_occluder_light_mask(int p_mask) {
	mask = p_mask;
	VisualServer::get_singleton()->canvas_light_occluder_set_light_mask(occluder, mask);
}

void LightOccluder2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_occluder_polygon", "polygon:OccluderPolygon2D"), &LightOccluder2D::set_occluder_polygon);
	ObjectTypeDB::bind_method(_MD("get_occluder_polygon:OccluderPolygon2D"), &LightOccluder2D::get_occluder_polygon);
	ObjectTypeDB::bind_method(_MD("set_occluder_light_mask", "mask"), &LightOccluder2D::set_occluder_light_mask);
	ObjectTypeDB::bind_method(_MD("get_occluder_light_mask"), &LightOccluder2D::get_occluder_light_mask);
	// Bound because the changed signal is connected to this method by its name.
	ObjectTypeDB::bind_method(_MD("_poly_changed"), &LightOccluder2D::_poly_changed);

	const String cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "occluder", PROPERTY_HINT_RESOURCE_TYPE, "OccluderPolygon2D"), "set_occluder_polygon", "get_occluder_polygon");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "light_mask", PROPERTY_HINT_ALL_FLAGS), "set_occluder_light_mask", "get_occluder_light_mask");
}
