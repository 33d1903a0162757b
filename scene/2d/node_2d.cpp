/*
 * Keeps a node's local 2D transform in two forms, the matrix _mat and the separate position, angle
 * and scale, and passes changes on to the visual server. The value setters rebuild the matrix
 * through _update_transform; set_transform stores a matrix as it is and marks the values stale,
 * and they are worked out from it at the next access that needs them. The global methods convert
 * through the parent item's global transform and then use the local setters. The rest handles
 * drawing depth, the editor's state and rectangle changes, and the script bindings.
 */
#include "scene/2d/node_2d.h"

#include <cmath>
#include <cstring>

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "core/script_language.h"
#include "servers/visual_server.h"

// Position, angle and scale cannot hold shear, as the axes built from them are perpendicular.
// After set_transform with a sheared matrix, the next value setter therefore writes axes without
// the shear.
void Node2D::_update_xform_values() {
	pos = _mat.cols[2];
	angle = _mat.get_rotation();
	_scale = _mat.get_scale();
	_xform_dirty = false;
}

// Unlike ==, this tells 0.0 from -0.0 and finds a NaN equal to itself, so the axes are reused just
// when the inputs are the same bit for bit.
static bool _same_bits(float p_a, float p_b) {
	return std::memcmp(&p_a, &p_b, sizeof(float)) == 0;
}

void Node2D::_update_transform() {
	// The sine and cosine are worked out again only when angle or scale has changed since the last
	// build, so moving a node costs no trigonometry.
	if (!_axes_built || !_same_bits(angle, _axes_angle) || !_same_bits(_scale.x, _axes_scale.x) || !_same_bits(_scale.y, _axes_scale.y)) {
		double a = angle;
		// For an angle of 90 degrees and a scale of (2, 3) the axes come out at about (0, -2) and
		// (3, 0).
		_mat.cols[0] = Vector2(std::cos(a) * _scale.x, -std::sin(a) * _scale.x);
		_mat.cols[1] = Vector2(std::sin(a) * _scale.y, std::cos(a) * _scale.y);
		_axes_built = true;
		_axes_angle = angle;
		_axes_scale = _scale;
	}
	// The matrix must be complete before the server and the notified nodes get to see it.
	_mat.cols[2] = pos;
	VisualServer::get_singleton()->canvas_item_set_transform(get_canvas_item(), _mat);
	_notify_transform();
}

void Node2D::set_pos(const Point2 &p_pos) {
	// After set_transform the stored angle and scale are out of date; without this step
	// _update_transform would build the axes from them and lose the given rotation. set_rot and
	// set_scale do the same for the values they keep.
	if (_xform_dirty) {
		_update_xform_values();
	}
	pos = p_pos;
	_update_transform();
}

void Node2D::set_rot(float p_angle) {
	if (_xform_dirty) {
		_update_xform_values();
	}
	angle = p_angle;
	_update_transform();
}

// The degree form used by the transform/rot property; the node itself stores radians.
void Node2D::_set_rotd(float p_angle) {
	set_rot(Math::deg2rad(p_angle));
}

float Node2D::_get_rotd() const {
	return Math::rad2deg(get_rot());
}

// An axis given as 0 reads back from get_scale as 0.00001, not as 0.
void Node2D::set_scale(const Size2 &p_scale) {
	if (_xform_dirty) {
		_update_xform_values();
	}
	_scale = p_scale;
	// A zero axis would make the transform singular: its inverse (input,
	// global positions) would be infinite.
	if (_scale.x == 0) {
		_scale.x = 0.00001;
	}
	if (_scale.y == 0) {
		_scale.y = 0.00001;
	}
	_update_transform();
}

Point2 Node2D::get_pos() const {
	if (_xform_dirty) {
		// Works the values out on first read, hence the cast in a const method. The matrix stays
		// as it is, so no server call or notification is due.
		const_cast<Node2D *>(this)->_update_xform_values();
	}
	return pos;
}

float Node2D::get_rot() const {
	if (_xform_dirty) {
		const_cast<Node2D *>(this)->_update_xform_values();
	}
	return angle;
}

Size2 Node2D::get_scale() const {
	if (_xform_dirty) {
		const_cast<Node2D *>(this)->_update_xform_values();
	}
	return _scale;
}

void Node2D::rotate(float p_radians) {
	set_rot(get_rot() + p_radians);
}

void Node2D::translate(const Vector2 &p_amount) {
	set_pos(get_pos() + p_amount);
}

void Node2D::global_translate(const Vector2 &p_amount) {
	set_global_pos(get_global_pos() + p_amount);
}

// Multiplies the present scale, so a factor of 0 ends at set_scale's smallest value and later
// factors build on that.
void Node2D::scale(const Size2 &p_amount) {
	set_scale(get_scale() * p_amount);
}

// Moves along the node's own x axis as seen in its parent's space. With a scale of 2 and a delta
// of 5 the node moves 5 units, or 10 when p_scaled keeps the axis at its scaled length.
void Node2D::move_x(float p_delta, bool p_scaled) {
	Matrix32 t = get_transform();
	Vector2 m = t.cols[0];
	if (!p_scaled) {
		m.normalize();
	}
	set_pos(t.cols[2] + m * p_delta);
}

void Node2D::move_y(float p_delta, bool p_scaled) {
	Matrix32 t = get_transform();
	Vector2 m = t.cols[1];
	if (!p_scaled) {
		m.normalize();
	}
	set_pos(t.cols[2] + m * p_delta);
}

Point2 Node2D::get_global_pos() const {
	return get_global_transform().get_origin();
}

void Node2D::set_global_pos(const Point2 &p_pos) {
	Point2 p = p_pos;
	CanvasItem *pi = get_parent_item();
	if (pi) {
		// Position is stored relative to the parent. Under a parent at (100, 0) with scale 2, the
		// global point (110, 0) becomes (5, 0).
		p = pi->get_global_transform().affine_inverse().xform(p);
	}
	set_pos(p);
}

void Node2D::set_transform(const Matrix32 &p_transform) {
	_mat = p_transform;
	_xform_dirty = true;
	// The axes no longer come from the remembered angle and scale. If this stayed true, a later
	// set_rot back to the remembered angle, with the scale unchanged, would find a match and leave
	// this matrix's axes in place.
	_axes_built = false;
	VisualServer::get_singleton()->canvas_item_set_transform(get_canvas_item(), _mat);
	_notify_transform();
}

void Node2D::set_global_transform(const Matrix32 &p_transform) {
	CanvasItem *pi = get_parent_item();
	if (pi) {
		// The global transform is the parent's times the local one, so the parent's inverse goes
		// on the left.
		set_transform(pi->get_global_transform().affine_inverse() * p_transform);
	} else {
		set_transform(p_transform);
	}
}

void Node2D::set_z(int p_z) {
	// clang-format off
	CHECK_COND(p_z<VisualServer::CANVAS_ITEM_Z_MIN);
	// Both limits are allowed values; outside them the method returns with z unchanged.
	CHECK_COND(p_z>VisualServer::CANVAS_ITEM_Z_MAX);
	// clang-format on
	z = p_z;
	VisualServer::get_singleton()->canvas_item_set_z(get_canvas_item(), z);
}

void Node2D::set_z_as_relative(bool p_enabled) {
	if (z_relative == p_enabled) {
		return;
	}
	z_relative = p_enabled;
	VisualServer::get_singleton()->canvas_item_set_z_as_relative_to_parent(get_canvas_item(), p_enabled);
}

// Climbs the parents and multiplies from p_parent downwards. Each step needs a Node2D parent: if
// the chain ends before p_parent is reached, that step counts as identity and the result covers
// just the nodes climbed so far.
Matrix32 Node2D::get_relative_transform(const Node *p_parent) const {
	if (p_parent == this) {
		return Matrix32();
	}
	Node2D *parent_2d = get_parent() ? get_parent()->cast_to<Node2D>() : nullptr;
	CHECK_COND_V(!parent_2d, Matrix32());
	if (p_parent == parent_2d) {
		return get_transform();
	}
	return parent_2d->get_relative_transform(p_parent) * get_transform();
}

void Node2D::look_at(const Vector2 &p_pos) {
	// The angle is measured in the node's own space, where its present rotation is already taken
	// off, so it can be added as a turn.
	rotate(get_angle_to(p_pos));
}

float Node2D::get_angle_to(const Vector2 &p_pos) const {
	return (get_global_transform().affine_inverse().xform(p_pos)).atan2();
}

// A script can supply the rectangle through _get_item_rect. Without a script, or if the call
// fails, it is a square of side 64 centred on the node's origin.
Rect2 Node2D::get_item_rect() const {
	if (get_script_instance()) {
		Variant::CallError err;
		Rect2 r = get_script_instance()->call("_get_item_rect", nullptr, 0, err);
		if (err.error == Variant::CallError::CALL_OK) {
			return r;
		}
	}
	return Rect2(Point2(-32, -32), Size2(64, 64));
}

Variant Node2D::edit_get_state() const {
	Array state;
	state.push_back(get_pos());
	state.push_back(get_rot());
	state.push_back(get_scale());
	return state;
}

void Node2D::edit_set_state(const Variant &p_state) {
	Array state = p_state;
	// Checked before any value is written, so an array of another size changes nothing. The order
	// is that of edit_get_state: position, angle, scale.
	CHECK_COND(state.size() != 3);
	pos = state[0];
	angle = state[1];
	_scale = state[2];
	_update_transform();
}

// Moves and scales the node so that its item rectangle covers p_edit_rect, given in the node's
// space before the change. From the default rectangle to position (-32, -32) and size (128, 64),
// the scale doubles in x and the origin moves by (32, 0) in that space.
void Node2D::edit_set_rect(const Rect2 &p_edit_rect) {
	Rect2 r = get_item_rect();
	// Where the node's origin lies within the rectangle, as a fraction of its size: 0.5 on both
	// axes for the default one. An axis of no size keeps offset 0 and scale 1, which avoids
	// dividing by zero.
	Vector2 zero_offset;
	if (r.size.x != 0) {
		zero_offset.x = -r.pos.x / r.size.x;
	}
	if (r.size.y != 0) {
		zero_offset.y = -r.pos.y / r.size.y;
	}
	Size2 new_scale(1, 1);
	if (r.size.x != 0) {
		new_scale.x = p_edit_rect.size.x / r.size.x;
	}
	if (r.size.y != 0) {
		new_scale.y = p_edit_rect.size.y / r.size.y;
	}
	Point2 new_pos = p_edit_rect.pos + p_edit_rect.size * zero_offset;

	double a = angle;
	// Turns the shift into the parent's space with the old axes, so it has to come before _scale
	// is multiplied below.
	Matrix32 postxf(Vector2(std::cos(a) * _scale.x, -std::sin(a) * _scale.x), Vector2(std::sin(a) * _scale.y, std::cos(a) * _scale.y), Vector2());
	new_pos = postxf.basis_xform(new_pos);

	pos += new_pos;
	_scale = _scale * new_scale;
	_update_transform();
}

void Node2D::edit_rotate(float p_rot) {
	angle += p_rot;
	_update_transform();
}

void Node2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_get_rotd"), &Node2D::_get_rotd);
	ObjectTypeDB::bind_method(_MD("_set_rotd"), &Node2D::_set_rotd);

	ObjectTypeDB::bind_method(_MD("set_pos", "pos"), &Node2D::set_pos);
	ObjectTypeDB::bind_method(_MD("set_rot", "rot"), &Node2D::set_rot);
	ObjectTypeDB::bind_method(_MD("set_scale", "scale"), &Node2D::set_scale);
	ObjectTypeDB::bind_method(_MD("get_pos"), &Node2D::get_pos)->set_runs_no_script();
	ObjectTypeDB::bind_method(_MD("get_rot"), &Node2D::get_rot)->set_runs_no_script();
	ObjectTypeDB::bind_method(_MD("get_scale"), &Node2D::get_scale)->set_runs_no_script();
	ObjectTypeDB::bind_method(_MD("rotate", "radians"), &Node2D::rotate);
	// Scripts know move_x and move_y under these longer names; without the second argument the
	// distance does not depend on the node's scale.
	ObjectTypeDB::bind_method(_MD("move_local_x", "delta", "scaled"), &Node2D::move_x, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("move_local_y", "delta", "scaled"), &Node2D::move_y, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("translate", "offset"), &Node2D::translate);
	ObjectTypeDB::bind_method(_MD("global_translate", "offset"), &Node2D::global_translate);
	ObjectTypeDB::bind_method(_MD("scale", "ratio"), &Node2D::scale);
	ObjectTypeDB::bind_method(_MD("set_global_pos", "pos"), &Node2D::set_global_pos);
	ObjectTypeDB::bind_method(_MD("get_global_pos"), &Node2D::get_global_pos);
	ObjectTypeDB::bind_method(_MD("set_transform", "xform"), &Node2D::set_transform);
	ObjectTypeDB::bind_method(_MD("set_global_transform", "xform"), &Node2D::set_global_transform);
	ObjectTypeDB::bind_method(_MD("look_at", "point"), &Node2D::look_at);
	ObjectTypeDB::bind_method(_MD("get_angle_to", "point"), &Node2D::get_angle_to);
	ObjectTypeDB::bind_method(_MD("set_z", "z"), &Node2D::set_z);
	ObjectTypeDB::bind_method(_MD("get_z"), &Node2D::get_z)->set_runs_no_script();
	ObjectTypeDB::bind_method(_MD("set_z_as_relative", "enable"), &Node2D::set_z_as_relative);
	ObjectTypeDB::bind_method(_MD("is_z_relative"), &Node2D::is_z_relative);
	ObjectTypeDB::bind_method(_MD("edit_set_pivot"), &Node2D::edit_set_pivot);
	ObjectTypeDB::bind_method(_MD("get_relative_transform"), &Node2D::get_relative_transform);

	const String cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "transform/pos", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_pos", "get_pos");
	// Goes through the degree accessors, so stored values and the editor's range are in degrees
	// while set_rot takes radians.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "transform/rot", PROPERTY_HINT_RANGE, "-1440,1440,0.1", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "_set_rotd", "_get_rotd");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "transform/scale", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE), "set_scale", "get_scale");
	// The range is built from the same limits that set_z checks, so the two stay in agreement.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "z/z", PROPERTY_HINT_RANGE, itos(VisualServer::CANVAS_ITEM_Z_MIN) + "," + itos(VisualServer::CANVAS_ITEM_Z_MAX) + ",1", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_z", "get_z");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "z/relative", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE), "set_z_as_relative", "is_z_relative");
}
