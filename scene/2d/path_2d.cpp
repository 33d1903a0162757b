/*
 * Keeps a curve on one node and places child nodes along it. The holder listens to its curve's
 * changed signal, though only to redraw the editor outline. A follower remembers its parent holder
 * while it is in the tree; its offset setters lead to _update_transform, which samples the
 * parent's baked curve and sets the follower's local position and, if wanted, its rotation. The
 * inspector reaches the same fields by name through _set and _get.
 */
#include "scene/2d/path_2d.h"

#include <cmath>

#include "core/core_string_names.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"

// ---------------------------------------------------------------------------
// Path2D
// ---------------------------------------------------------------------------

Path2D::Path2D() {
	set_curve(Ref<Curve2D>(memnew(Curve2D)));
}

// The curve is reference counted and may outlive this node, so its signal is disconnected here.
Path2D::~Path2D() {
	if (curve.is_valid()) {
		curve->disconnect(CoreStringNames::singleton->changed, this, "_curve_changed");
	}
}

// Draws eight straight segments per curve span. With no points or one, the loop bound is -1 or 0
// and nothing is drawn.
void Path2D::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || curve.is_null() || !is_inside_tree() || !get_tree()->is_editor_hint()) {
		return;
	}
	for (int i = 0; i < curve->get_point_count() - 1; i++) {
		Vector2 prev_p = curve->get_point_pos(i);
		for (int j = 1; j <= 8; j++) {
			real_t frac = j / 8.0;
			Vector2 p = curve->interpolate(i, frac);
			draw_line(prev_p, p, Color(0.5, 0.6, 1.0, 0.7), 2);
			prev_p = p;
		}
	}
}

void Path2D::_curve_changed() {
	if (is_inside_tree() && get_tree()->is_editor_hint()) {
		update();
	}
}

// The old curve is disconnected before the new one is stored, so passing the current curve again
// ends with one connection, not two. A null curve is accepted and leaves nothing connected.
void Path2D::set_curve(const Ref<Curve2D> &p_curve) {
	if (curve.is_valid()) {
		curve->disconnect(CoreStringNames::singleton->changed, this, "_curve_changed");
	}
	curve = p_curve;
	if (curve.is_valid()) {
		curve->connect(CoreStringNames::singleton->changed, this, "_curve_changed");
	}
}

Ref<Curve2D> Path2D::get_curve() const {
	return curve;
}

void Path2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_curve", "curve:Curve2D"), &Path2D::set_curve);
	ObjectTypeDB::bind_method(_MD("get_curve:Curve2D"), &Path2D::get_curve);
	ObjectTypeDB::bind_method(_MD("_curve_changed"), &Path2D::_curve_changed);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::OBJECT, "curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve2D"), "set_curve", "get_curve");
}

// ---------------------------------------------------------------------------
// PathFollow2D
// ---------------------------------------------------------------------------

void PathFollow2D::_update_transform() {
	if (!path) {
		return;
	}
	Ref<Curve2D> c = path->get_curve();
	if (c.is_null()) {
		return;
	}
	// Wrapping works on a local copy and the stored offset keeps its full value: on a curve of
	// length 100, an offset of 250 is placed at 50 and -30 at 70, while get_offset still returns
	// 250 or -30.
	float o = offset;
	if (loop) {
		float len = c->get_baked_length();
		// A curve of no length has one place: any finite offset finds it.
		if (len > 0) {
			o = Math::fposmod((double)o, (double)len);
		} else {
			o = 0;
		}
	}
	Vector2 pos = c->interpolate_baked(o, cubic);
	if (rotate) {
		// The direction of travel is estimated from a second sample, lookahead further on. t is
		// the unit vector along the path and n the same vector turned a quarter: for t = (1, 0), n
		// is (0, 1), and offsets of h = 5 and v = 3 shift the position by (5, 3).
		Vector2 ahead = c->interpolate_baked(o + lookahead, cubic);
		Vector2 t = (ahead - pos).normalized();
		Vector2 n = Vector2(-t.y, t.x);
		pos += t * h_offset;
		pos += n * v_offset;
		set_rot(n.atan2());
	} else {
		// Without rotation the offsets shift along the parent's axes, whichever way the curve
		// runs, and the node keeps the rotation it had.
		pos.x += h_offset;
		pos.y += v_offset;
	}
	set_pos(pos);
}

void PathFollow2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Node *parent = get_parent();
			if (parent) {
				path = parent->cast_to<Path2D>();
				if (path) {
					_update_transform();
				}
			}
		} break;
		// The node may come back under another parent, so the pointer is not kept outside the
		// tree.
		case NOTIFICATION_EXIT_TREE:
			path = nullptr;
			break;
	}
}

// Property names here must match those in _get and _get_property_list. cubic_interp, loop and
// lookahead are only stored and show at the next placement; an unknown name returns false.
bool PathFollow2D::_set(const StringName &p_name, const Variant &p_value) {
	String n = p_name;
	if (n == "offset") {
		offset = p_value;
		if (path) {
			_update_transform();
		}
	} else if (n == "h_offset") {
		h_offset = p_value;
		if (path) {
			_update_transform();
		}
	} else if (n == "v_offset") {
		v_offset = p_value;
		if (path) {
			_update_transform();
		}
	} else if (n == "unit_offset") {
		set_unit_offset(p_value);
	} else if (n == "rotate") {
		rotate = p_value;
		_update_transform();
	} else if (n == "cubic_interp") {
		cubic = p_value;
	} else if (n == "loop") {
		loop = p_value;
	} else if (n == "lookahead") {
		lookahead = p_value;
	} else {
		return false;
	}
	return true;
}

bool PathFollow2D::_get(const StringName &p_name, Variant &r_ret) const {
	String n = p_name;
	if (n == "offset") {
		r_ret = offset;
	} else if (n == "h_offset") {
		r_ret = h_offset;
	} else if (n == "v_offset") {
		r_ret = v_offset;
	} else if (n == "unit_offset") {
		r_ret = get_unit_offset();
	} else if (n == "rotate") {
		r_ret = rotate;
	} else if (n == "cubic_interp") {
		r_ret = cubic;
	} else if (n == "loop") {
		r_ret = loop;
	} else if (n == "lookahead") {
		r_ret = lookahead;
	} else {
		return false;
	}
	return true;
}

// The offset slider ends at the baked length when a curve is known, else at 10000. unit_offset is
// listed for the editor only, since it is derived from the offset and the curve length.
void PathFollow2D::_get_property_list(List<PropertyInfo> *p_list) const {
	float bl = 10000;
	if (path && path->get_curve().is_valid()) {
		bl = path->get_curve()->get_baked_length();
	}
	p_list->push_back(PropertyInfo(Variant::REAL, "offset", PROPERTY_HINT_RANGE, "0," + rtos(bl) + ",0.01"));
	p_list->push_back(PropertyInfo(Variant::REAL, "unit_offset", PROPERTY_HINT_RANGE, "0,1,0.0001", PROPERTY_USAGE_EDITOR));
	p_list->push_back(PropertyInfo(Variant::REAL, "h_offset"));
	p_list->push_back(PropertyInfo(Variant::REAL, "v_offset"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "rotate"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "cubic_interp"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "loop"));
	p_list->push_back(PropertyInfo(Variant::REAL, "lookahead", PROPERTY_HINT_RANGE, "0.001,1024.0,0.001"));
}

void PathFollow2D::set_offset(float p_offset) {
	offset = p_offset;
	if (path) {
		_update_transform();
	}
}

float PathFollow2D::get_offset() const {
	return offset;
}

void PathFollow2D::set_h_offset(float p_h_offset) {
	h_offset = p_h_offset;
	if (path) {
		_update_transform();
	}
}

float PathFollow2D::get_h_offset() const {
	return h_offset;
}

void PathFollow2D::set_v_offset(float p_v_offset) {
	v_offset = p_v_offset;
	if (path) {
		_update_transform();
	}
}

float PathFollow2D::get_v_offset() const {
	return v_offset;
}

// Turns a fraction of the curve into a distance: 0.25 on a length of 200 sets the offset to 50.
// Nothing is clamped, so 1.5 sets 300. Without a path, a curve or a positive length the value is
// dropped, because there is nothing to scale by.
void PathFollow2D::set_unit_offset(float p_unit_offset) {
	if (path && path->get_curve().is_valid()) {
		float len = path->get_curve()->get_baked_length();
		if (len > 0) { // NaN fails too
			set_offset(p_unit_offset * len);
		}
	}
}

// Inverse of set_unit_offset, taken from the unwrapped offset: 300 on a length of 200 gives 1.5.
// Returns 0 when there is no length to divide by.
float PathFollow2D::get_unit_offset() const {
	if (path && path->get_curve().is_valid()) {
		float len = path->get_curve()->get_baked_length();
		if (len > 0) {
			return get_offset() / len;
		}
	}
	return 0;
}

void PathFollow2D::set_lookahead(float p_lookahead) {
	lookahead = p_lookahead;
}

float PathFollow2D::get_lookahead() const {
	return lookahead;
}

void PathFollow2D::set_rotate(bool p_enabled) {
	rotate = p_enabled;
	_update_transform();
}

bool PathFollow2D::is_rotating() const {
	return rotate;
}

void PathFollow2D::set_loop(bool p_loop) {
	loop = p_loop;
}

bool PathFollow2D::has_loop() const {
	return loop;
}

void PathFollow2D::set_cubic_interpolation(bool p_enable) {
	cubic = p_enable;
}

bool PathFollow2D::get_cubic_interpolation() const {
	return cubic;
}

void PathFollow2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &PathFollow2D::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &PathFollow2D::get_offset);
	ObjectTypeDB::bind_method(_MD("set_h_offset", "h_offset"), &PathFollow2D::set_h_offset);
	ObjectTypeDB::bind_method(_MD("get_h_offset"), &PathFollow2D::get_h_offset);
	ObjectTypeDB::bind_method(_MD("set_v_offset", "v_offset"), &PathFollow2D::set_v_offset);
	ObjectTypeDB::bind_method(_MD("get_v_offset"), &PathFollow2D::get_v_offset);
	ObjectTypeDB::bind_method(_MD("set_unit_offset", "unit_offset"), &PathFollow2D::set_unit_offset);
	ObjectTypeDB::bind_method(_MD("get_unit_offset"), &PathFollow2D::get_unit_offset);
	ObjectTypeDB::bind_method(_MD("set_rotate", "enable"), &PathFollow2D::set_rotate);
	ObjectTypeDB::bind_method(_MD("is_rotating"), &PathFollow2D::is_rotating);
	ObjectTypeDB::bind_method(_MD("set_cubic_interpolation", "enable"), &PathFollow2D::set_cubic_interpolation);
	ObjectTypeDB::bind_method(_MD("get_cubic_interpolation"), &PathFollow2D::get_cubic_interpolation);
	ObjectTypeDB::bind_method(_MD("set_loop", "loop"), &PathFollow2D::set_loop);
	ObjectTypeDB::bind_method(_MD("has_loop"), &PathFollow2D::has_loop);
}
