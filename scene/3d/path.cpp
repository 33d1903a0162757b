/*
 * Keeps a node's listener on its curve current, and works out a child follower's local transform
 * from that curve. Moving the follower goes through _update_transform, which samples the curve at
 * the offset and again lookahead further on, then hands the direction to _look_along for the
 * basis. The parent pointer is set on entering the tree and cleared on leaving it, so offsets and
 * modes written outside the tree are stored and take effect on entering. The unit offset is
 * derived from the parent curve's baked length, so it can be written only while that parent is
 * known.
 */
#include "scene/3d/path.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/scene_string_names.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Path
// ---------------------------------------------------------------------------

void Path::_curve_changed() {
	// The tree test has to come first, because the editor hint is read through get_tree(). In a
	// running game a changed curve does nothing here.
	if (is_inside_tree() && get_tree()->is_editor_hint()) {
		update_gizmo();
	}
}

void Path::set_curve(const Ref<Curve3D> &p_curve) {
	// The old curve is released before the member is overwritten; otherwise its later changes
	// would still call this node. Passing the same curve again disconnects and reconnects it, and
	// a null curve leaves no connection.
	if (curve.is_valid()) {
		curve->disconnect(SceneStringNames::get_singleton()->changed, this, "_curve_changed");
	}
	curve = p_curve;
	if (curve.is_valid()) {
		curve->connect(SceneStringNames::get_singleton()->changed, this, "_curve_changed");
	}
	_curve_changed();
}

void Path::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_curve", "curve:Curve3D"), &Path::set_curve);
	ObjectTypeDB::bind_method(_MD("get_curve:Curve3D"), &Path::get_curve);
	// Bound because set_curve connects the signal to this method by name.
	ObjectTypeDB::bind_method(_MD("_curve_changed"), &Path::_curve_changed);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::OBJECT, "curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve3D"), "set_curve", "get_curve");
}

Path::Path() {
	set_curve(Ref<Curve3D>(memnew(Curve3D)));
}

// ---------------------------------------------------------------------------
// PathFollow
// ---------------------------------------------------------------------------

// The basis that looks along p_dir (unit or zero) with p_up as the up
// vector. Where p_up is parallel to p_dir the side axis comes from
// p_previous (its X axis), so a vertical stretch of curve keeps the
// follower's roll instead of collapsing its basis; a zero direction keeps
// the previous basis.
static Matrix3 _look_along(const Vector3 &p_dir, const Vector3 &p_up, const Matrix3 &p_previous) {
	const Vector3 z = -p_dir;
	if (z.length() == 0) {
		return p_previous;
	}
	// Example: p_dir (0, 0, -1) gives z (0, 0, 1), and up (0, 1, 0) crossed with it gives x (1, 0,
	// 0). For unit vectors the length is the sine of the angle between them, so a length near 0
	// means parallel.
	Vector3 x = p_up.cross(z);
	if (x.length() >= 1e-6) {
		Transform t;
		t.set_look_at(Vector3(), p_dir, p_up);
		return t.basis;
	}
	x = p_previous.get_axis(0);
	// Takes out the part of x that lies along z. Example: p_dir (0, 1, 0) with a previous X axis
	// of (1, 0, 0) leaves x as it is and gives y (0, 0, 1).
	x -= z * x.dot(z);
	if (x.length() < 1e-6) {
		// The previous side axis is unusable too: any perpendicular.
		x = std::fabs(z.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
		x -= z * x.dot(z);
	}
	x.normalize();
	const Vector3 y = z.cross(x).normalized();
	Matrix3 b;
	b.set_axis(0, x);
	b.set_axis(1, y);
	b.set_axis(2, z);
	return b;
}

void PathFollow::_update_transform() {
	if (!path) {
		return;
	}
	Ref<Curve3D> c = path->get_curve();
	if (c.is_null()) {
		return;
	}
	const float bl = c->get_baked_length();
	float o = offset;
	// Wraps into the curve, also from below: on a length of 10, 12 becomes 2 and -3 becomes 7. A
	// zero length is left out because the modulo would divide by it. The stored offset stays
	// unwrapped.
	if (loop && bl != 0) {
		o = Math::fposmod(o, bl);
	}
	const Vector3 pos = c->interpolate_baked(o, cubic);
	Transform t = get_transform();

	if (rotation_mode == ROTATION_NONE) {
		t.origin = pos;
	} else {
		Vector3 n = (c->interpolate_baked(o + lookahead, cubic) - pos).normalized();
		if (rotation_mode == ROTATION_Y) {
			n.y = 0;
			const double len = std::sqrt((double)n.x * n.x + (double)n.z * n.z);
			if (len == 0) {
				n = Vector3();
			} else {
				n.x /= len;
				n.z /= len;
			}
		}
		// No usable direction, as when both samples coincide or ROTATION_Y meets a vertical
		// stretch: keep looking where the current basis looks, along its negative Z axis.
		if ((double)n.length() < 0.00001) {
			n = -t.basis.get_axis(2).normalized();
		}
		Vector3 up(0, 1, 0);
		if (rotation_mode == ROTATION_XYZ) {
			// Tilt rolls the up vector around the viewing direction, so it must be applied before
			// the basis is built from it.
			const float tilt = c->interpolate_baked_tilt(o);
			if (tilt != 0) {
				up = Matrix3(-n, tilt).xform(up);
			}
		}
		t.basis = _look_along(n, up, t.basis);
		t.origin = pos;
	}
	// Added after the basis is final, so the shift follows the new axes. With ROTATION_NONE these
	// are the node's own axes, scale included.
	t.origin += t.basis.get_axis(0) * h_offset + t.basis.get_axis(1) * v_offset;
	set_transform(t);
}

void PathFollow::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Node *parent = get_parent();
			path = parent ? parent->cast_to<Path>() : nullptr;
			if (path) {
				_update_transform();
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			path = nullptr;
		} break;
	}
}

void PathFollow::set_offset(float p_offset) {
	CHECK_COND(!std::isfinite(p_offset));
	offset = p_offset;
	if (path) {
		_update_transform();
	}
}

void PathFollow::set_h_offset(float p_h_offset) {
	CHECK_COND(!std::isfinite(p_h_offset));
	h_offset = p_h_offset;
	if (path) {
		_update_transform();
	}
}

void PathFollow::set_v_offset(float p_v_offset) {
	CHECK_COND(!std::isfinite(p_v_offset));
	v_offset = p_v_offset;
	if (path) {
		_update_transform();
	}
}

void PathFollow::set_unit_offset(float p_unit_offset) {
	CHECK_COND(!std::isfinite(p_unit_offset));
	// The fraction itself is not stored: without a path, a curve or a length above 0 the call
	// changes nothing. Example: 0.25 on a length of 8 sets the offset to 2.
	if (path && path->get_curve().is_valid() && path->get_curve()->get_baked_length()) {
		set_offset(p_unit_offset * path->get_curve()->get_baked_length());
	}
}

float PathFollow::get_unit_offset() const {
	if (path && path->get_curve().is_valid() && path->get_curve()->get_baked_length()) {
		// Not wrapped: an offset of 12 on a length of 8 reads as 1.5, even when looping.
		return offset / path->get_curve()->get_baked_length();
	}
	return 0;
}

void PathFollow::set_rotation_mode(RotationMode p_rotation_mode) {
	rotation_mode = p_rotation_mode;
	_update_transform();
}

bool PathFollow::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "offset") {
		set_offset(p_value);
	} else if (name == "unit_offset") {
		set_unit_offset(p_value);
	} else if (name == "rotation_mode") {
		const int mode = p_value;
		// Checked before the cast, so that no value outside the enum reaches the member; false
		// reports the property as not set.
		CHECK_COND_V(mode < ROTATION_NONE || mode > ROTATION_XYZ, false);
		set_rotation_mode(RotationMode(mode));
	} else if (name == "v_offset") {
		set_v_offset(p_value);
	} else if (name == "h_offset") {
		set_h_offset(p_value);
	} else if (name == "cubic_interp") {
		set_cubic_interpolation(p_value);
	} else if (name == "loop") {
		set_loop(p_value);
	} else if (name == "lookahead") {
		set_lookahead(p_value);
	} else {
		return false;
	}
	return true;
}

bool PathFollow::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "offset") {
		r_ret = get_offset();
	} else if (name == "unit_offset") {
		r_ret = get_unit_offset();
	} else if (name == "rotation_mode") {
		r_ret = int(get_rotation_mode());
	} else if (name == "v_offset") {
		r_ret = get_v_offset();
	} else if (name == "h_offset") {
		r_ret = get_h_offset();
	} else if (name == "cubic_interp") {
		r_ret = get_cubic_interpolation();
	} else if (name == "loop") {
		r_ret = has_loop();
	} else if (name == "lookahead") {
		r_ret = get_lookahead();
	} else {
		return false;
	}
	return true;
}

void PathFollow::_get_property_list(List<PropertyInfo> *p_list) const {
	float max = 10000;
	if (path && path->get_curve().is_valid()) {
		max = path->get_curve()->get_baked_length();
	}
	p_list->push_back(PropertyInfo(Variant::REAL, "offset", PROPERTY_HINT_RANGE, "0," + rtos(max) + ",0.01"));
	// Editor only, since it is derived from "offset", which carries the value.
	p_list->push_back(PropertyInfo(Variant::REAL, "unit_offset", PROPERTY_HINT_RANGE, "0,1,0.0001", PROPERTY_USAGE_EDITOR));
	p_list->push_back(PropertyInfo(Variant::REAL, "h_offset"));
	p_list->push_back(PropertyInfo(Variant::REAL, "v_offset"));
	// The names must stay in the order of RotationMode, because the property holds the enum's
	// integer.
	p_list->push_back(PropertyInfo(Variant::INT, "rotation_mode", PROPERTY_HINT_ENUM, "None,Y,XY,XYZ"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "cubic_interp"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "loop"));
	p_list->push_back(PropertyInfo(Variant::REAL, "lookahead", PROPERTY_HINT_RANGE, "0.001,1024.0,0.001"));
}

void PathFollow::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &PathFollow::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &PathFollow::get_offset);
	ObjectTypeDB::bind_method(_MD("set_h_offset", "h_offset"), &PathFollow::set_h_offset);
	ObjectTypeDB::bind_method(_MD("get_h_offset"), &PathFollow::get_h_offset);
	ObjectTypeDB::bind_method(_MD("set_v_offset", "v_offset"), &PathFollow::set_v_offset);
	ObjectTypeDB::bind_method(_MD("get_v_offset"), &PathFollow::get_v_offset);
	ObjectTypeDB::bind_method(_MD("set_unit_offset", "unit_offset"), &PathFollow::set_unit_offset);
	ObjectTypeDB::bind_method(_MD("get_unit_offset"), &PathFollow::get_unit_offset);
	ObjectTypeDB::bind_method(_MD("set_rotation_mode", "rotation_mode"), &PathFollow::set_rotation_mode);
	ObjectTypeDB::bind_method(_MD("get_rotation_mode"), &PathFollow::get_rotation_mode);
	ObjectTypeDB::bind_method(_MD("set_cubic_interpolation", "enable"), &PathFollow::set_cubic_interpolation);
	ObjectTypeDB::bind_method(_MD("get_cubic_interpolation"), &PathFollow::get_cubic_interpolation);
	ObjectTypeDB::bind_method(_MD("set_loop", "loop"), &PathFollow::set_loop);
	ObjectTypeDB::bind_method(_MD("has_loop"), &PathFollow::has_loop);

	BIND_CONSTANT(ROTATION_NONE);
	BIND_CONSTANT(ROTATION_Y);
	BIND_CONSTANT(ROTATION_XY);
	BIND_CONSTANT(ROTATION_XYZ);
}
