/*
 * Forwards a portal's outline and settings to the visual server and turns the outline into
 * triangles when solid faces are asked for. The constructor creates the server portal first,
 * because the setters it then calls send to that RID. The other settings are kept in fields and
 * read back from there, while the outline is fetched from the server, so get_faces and _get both
 * go through get_shape. Values set by property name pass from _set to the public setters and meet
 * the same checks as direct calls.
 */
#include "scene/3d/portal.h"

#include <cmath>

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "servers/visual_server.h"

DVector<Face3> Portal::get_faces(uint32_t p_usage_flags) const {
	if (!(p_usage_flags & FACES_SOLID)) {
		return DVector<Face3>();
	}
	const Vector<Point2> shape = get_shape();
	const int n = shape.size();
	// Leaving here on an empty outline also keeps the division by n below from dividing by zero.
	if (n == 0) {
		return DVector<Face3>();
	}
	// The fan turns about the mean of the points, which lies inside a convex outline; for the
	// constructor's square it is (0, 0).
	Vector2 center;
	for (int i = 0; i < n; i++) {
		center += shape[i];
	}
	center /= n;
	DVector<Face3> faces;
	faces.resize(n);
	DVector<Face3>::Write w = faces.write();
	for (int i = 0; i < n; i++) {
		// The modulo closes the fan: with n = 4 the last triangle joins point 3 to point 0, so n
		// points give n triangles.
		const int j = (i + 1) % n;
		w[i] = Face3(Vector3(center.x, center.y, 0), Vector3(shape[i].x, shape[i].y, 0), Vector3(shape[j].x, shape[j].y, 0));
	}
	return faces;
}

void Portal::set_shape(const Vector<Point2> &p_shape) {
	// All points are checked before anything is sent, so one bad coordinate leaves the server's
	// outline as it was.
	for (int i = 0; i < p_shape.size(); i++) {
		CHECK_COND(!std::isfinite(p_shape[i].x) || !std::isfinite(p_shape[i].y));
	}
	VisualServer::get_singleton()->portal_set_shape(portal, p_shape);
	update_gizmo();
}

Vector<Point2> Portal::get_shape() const {
	return VisualServer::get_singleton()->portal_get_shape(portal);
}

void Portal::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	VisualServer::get_singleton()->portal_set_enabled(portal, enabled);
}

void Portal::set_disable_distance(float p_distance) {
	// The finiteness test is needed beside the sign test: NaN < 0 is false, so NaN would pass the
	// second one alone.
	CHECK_COND(!std::isfinite(p_distance) || p_distance < 0);
	disable_distance = p_distance;
	VisualServer::get_singleton()->portal_set_disable_distance(portal, disable_distance);
}

void Portal::set_disabled_color(const Color &p_disabled_color) {
	disabled_color = p_disabled_color;
	VisualServer::get_singleton()->portal_set_disabled_color(portal, disabled_color);
}

void Portal::set_connect_range(float p_range) {
	CHECK_COND(!std::isfinite(p_range) || p_range < 0);
	connect_range = p_range;
	VisualServer::get_singleton()->portal_set_connect_range(portal, connect_range);
}

bool Portal::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "shape") {
		const DVector<float> src_coords = p_value;
		const int src_coords_size = src_coords.size();
		// The outline travels as a flat list of x, y pairs, so an odd count cannot be split: 5
		// numbers would leave one x without its y.
		if (src_coords_size % 2) {
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' src_coords_size%2 ' is true. returned: false");
			return false;
		}
		Vector<Point2> points;
		points.resize(src_coords_size / 2);
		DVector<float>::Read r = src_coords.read();
		for (int i = 0; i < src_coords_size / 2; i++) {
			// For example, { -1, 1, 1, 1 } becomes the points (-1, 1) and (1, 1).
			points.set(i, Point2(r[i * 2], r[i * 2 + 1]));
		}
		set_shape(points);
	} else if (name == "enabled") {
		set_enabled(p_value);
	} else if (name == "disable_distance") {
		set_disable_distance(p_value);
	} else if (name == "disabled_color") {
		set_disabled_color(p_value);
	} else if (name == "connect_range") {
		set_connect_range(p_value);
	} else {
		return false;
	}
	// True says that the name belongs to this class; a setter may still have refused the value.
	return true;
}

bool Portal::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "shape") {
		const Vector<Point2> points = get_shape();
		DVector<float> dst_coords;
		dst_coords.resize(points.size() * 2);
		// Write access is opened only when there are points, and the block ends it before the
		// array is put into the Variant.
		if (points.size()) {
			DVector<float>::Write w = dst_coords.write();
			for (int i = 0; i < points.size(); i++) {
				w[i * 2 + 0] = points[i].x;
				w[i * 2 + 1] = points[i].y;
			}
		}
		r_ret = dst_coords;
	} else if (name == "enabled") {
		r_ret = enabled;
	} else if (name == "disable_distance") {
		r_ret = disable_distance;
	} else if (name == "disabled_color") {
		r_ret = disabled_color;
	} else if (name == "connect_range") {
		r_ret = connect_range;
	} else {
		return false;
	}
	return true;
}

// These names must match the strings compared in _set and _get. The ranges are only hints for an
// editor: the setters take any finite value from 0 up, so 5000 is accepted from code.
void Portal::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::REAL_ARRAY, "shape"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "enabled"));
	p_list->push_back(PropertyInfo(Variant::REAL, "disable_distance", PROPERTY_HINT_RANGE, "0,4096,0.01"));
	p_list->push_back(PropertyInfo(Variant::COLOR, "disabled_color"));
	p_list->push_back(PropertyInfo(Variant::REAL, "connect_range", PROPERTY_HINT_RANGE, "0.1,4096,0.01"));
}

// No properties are registered here, since _set, _get and _get_property_list serve them by name.
void Portal::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_shape", "points"), &Portal::set_shape);
	ObjectTypeDB::bind_method(_MD("get_shape"), &Portal::get_shape);
	ObjectTypeDB::bind_method(_MD("set_enabled", "enable"), &Portal::set_enabled);
	ObjectTypeDB::bind_method(_MD("is_enabled"), &Portal::is_enabled);
	ObjectTypeDB::bind_method(_MD("set_disable_distance", "distance"), &Portal::set_disable_distance);
	ObjectTypeDB::bind_method(_MD("get_disable_distance"), &Portal::get_disable_distance);
	ObjectTypeDB::bind_method(_MD("set_disabled_color", "color"), &Portal::set_disabled_color);
	ObjectTypeDB::bind_method(_MD("get_disabled_color"), &Portal::get_disabled_color);
	ObjectTypeDB::bind_method(_MD("set_connect_range", "range"), &Portal::set_connect_range);
	ObjectTypeDB::bind_method(_MD("get_connect_range"), &Portal::get_connect_range);
}

Portal::Portal() {
	portal = VisualServer::get_singleton()->portal_create();
	// A square two units wide, listed clockwise from its upper left corner as seen from +Z.
	Vector<Point2> points;
	points.push_back(Point2(-1, 1));
	points.push_back(Point2(1, 1));
	points.push_back(Point2(1, -1));
	points.push_back(Point2(-1, -1));
	set_shape(points);
	set_connect_range(0.8f);
	set_disable_distance(50);
	set_enabled(true);
	set_base(portal);
}

Portal::~Portal() {
	VisualServer::get_singleton()->free(portal);
}
