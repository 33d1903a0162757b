/*
 * Builds, tunes and frees the physics server joint behind each joint node, and sketches it in the
 * editor. Joint2D owns the RID and drives the cycle: _update_joint drops the old joint, asks the
 * subclass's _configure_joint for a new one, then applies the bias, which all kinds share. The
 * subclasses find their bodies with _get_body and turn the node's global transform into anchor
 * points. Bias, rest length, stiffness and damping reach a live joint at once, while length and
 * initial offset wait for the next _configure_joint.
 */
#include "scene/2d/joints_2d.h"

#include "core/object_type_db.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/main/scene_main_loop.h"
#include "servers/physics_2d_server.h"

// ---------------------------------------------------------------------------
// Joint2D

void Joint2D::_update_joint() {
	// A path set outside the tree is only stored; NOTIFICATION_READY builds the joint from it
	// later.
	if (!is_inside_tree()) {
		return;
	}
	if (joint.is_valid()) {
		Physics2DServer::get_singleton()->free(joint);
		joint = RID();
	}
	joint = _configure_joint();
	// An empty result is a normal outcome, for instance when a path names no body; the node then
	// has no joint until the next update. A new server joint knows nothing of the stored bias, so
	// it is sent after each creation.
	if (joint.is_valid()) {
		Physics2DServer::get_singleton()->joint_set_param(joint, Physics2DServer::JOINT_PARAM_BIAS, bias);
	}
}

PhysicsBody2D *Joint2D::_get_body(const NodePath &p_path) {
	// Tested first so that a path to a missing node ends here instead of reaching get_node.
	if (!has_node(p_path)) {
		return nullptr;
	}
	Node *node = get_node(p_path);
	return node ? node->cast_to<PhysicsBody2D>() : nullptr;
}

void Joint2D::set_node_a(const NodePath &p_node_a) {
	// Setting the same path again does not rebuild, so it cannot serve to refresh the joint after
	// the node or its bodies have moved.
	if (a == p_node_a) {
		return;
	}
	a = p_node_a;
	_update_joint();
}

void Joint2D::set_node_b(const NodePath &p_node_b) {
	if (b == p_node_b) {
		return;
	}
	b = p_node_b;
	_update_joint();
}

void Joint2D::set_bias(float p_bias) {
	bias = p_bias;
	if (joint.is_valid()) {
		Physics2DServer::get_singleton()->joint_set_param(joint, Physics2DServer::JOINT_PARAM_BIAS, bias);
	}
}

void Joint2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			_update_joint();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (joint.is_valid()) {
				Physics2DServer::get_singleton()->free(joint);
				// Cleared along with the free, because the setters take a valid RID as proof that
				// the server joint exists.
				joint = RID();
			}
		} break;
	}
}

void Joint2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_node_a", "node"), &Joint2D::set_node_a);
	ObjectTypeDB::bind_method(_MD("get_node_a"), &Joint2D::get_node_a);
	ObjectTypeDB::bind_method(_MD("set_node_b", "node"), &Joint2D::set_node_b);
	ObjectTypeDB::bind_method(_MD("get_node_b"), &Joint2D::get_node_b);
	ObjectTypeDB::bind_method(_MD("set_bias", "bias"), &Joint2D::set_bias);
	ObjectTypeDB::bind_method(_MD("get_bias"), &Joint2D::get_bias);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "node_a"), "set_node_a", "get_node_a");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "node_b"), "set_node_b", "get_node_b");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "bias/bias", PROPERTY_HINT_RANGE, "0,0.9,0.01"), "set_bias", "get_bias");
}

// The editor's sketch of each kind: lines in the joint's own coordinates.
static void joint_2d_draw_lines(CanvasItem *p_item, const Vector2 (*p_lines)[2], int p_count) {
	const Color c(0.7, 0.6, 0.0, 0.5);
	for (int i = 0; i < p_count; i++) {
		p_item->draw_line(p_lines[i][0], p_lines[i][1], c, 3);
	}
}

static bool joint_2d_draws(const Node *p_node) {
	return p_node->is_inside_tree() && p_node->get_tree()->is_editor_hint();
}

// ---------------------------------------------------------------------------
// PinJoint2D

void PinJoint2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW && joint_2d_draws(this)) {
		const Vector2 lines[][2] = { { Vector2(-10, 0), Vector2(10, 0) }, { Vector2(0, -10), Vector2(0, 10) } };
		joint_2d_draw_lines(this, lines, 2);
	}
}

RID PinJoint2D::_configure_joint() {
	PhysicsBody2D *body_a = _get_body(get_node_a());
	PhysicsBody2D *body_b = _get_body(get_node_b());
	if (!body_a && !body_b) {
		return RID();
	}
	// One body is enough for a pin. A lone body must end up in body_a, which is dereferenced
	// below: if only node_b resolves, the swap leaves body_b null and its side is passed as an
	// empty RID. Only a full pair gets the collision exception.
	if (!body_a) {
		SWAP(body_a, body_b);
	} else if (body_b) {
		Physics2DServer::get_singleton()->body_add_collision_exception(body_a->get_rid(), body_b->get_rid());
	}
	return Physics2DServer::get_singleton()->pin_joint_create(get_global_transform().get_origin(), body_a->get_rid(), body_b ? body_b->get_rid() : RID());
}

// ---------------------------------------------------------------------------
// GrooveJoint2D

void GrooveJoint2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW && joint_2d_draws(this)) {
		const Vector2 lines[][2] = {
			{ Vector2(-10, 0), Vector2(10, 0) },
			{ Vector2(-10, length), Vector2(10, length) },
			{ Vector2(0, 0), Vector2(0, length) },
		};
		joint_2d_draw_lines(this, lines, 3);
		// Marks where along the groove the anchor of body_b starts: with the defaults, at 25 on a
		// groove from 0 to 50.
		draw_line(Vector2(-10, initial_offset), Vector2(10, initial_offset), Color(0.8, 0.8, 0.9, 0.5), 5);
	}
}

RID GrooveJoint2D::_configure_joint() {
	PhysicsBody2D *body_a = _get_body(get_node_a());
	PhysicsBody2D *body_b = _get_body(get_node_b());
	// Both bodies are required, and leaving here also means that no collision exception is added
	// for an incomplete pair.
	if (!body_a || !body_b) {
		return RID();
	}
	Physics2DServer *ps = Physics2DServer::get_singleton();
	ps->body_add_collision_exception(body_a->get_rid(), body_b->get_rid());
	const Matrix32 gt = get_global_transform();
	const Vector2 origin = gt.get_origin();
	// The local Y axis in global space, not normalised, so the node's scale stretches the groove.
	// For an unrotated node at (100, 200) with scale 1 and the default fields, the groove runs
	// from (100, 200) to (100, 250) with the anchor at (100, 225). A Y scale of 2 moves the end to
	// (100, 300) and the anchor to (100, 250).
	const Vector2 axis = gt.cols[1];
	return ps->groove_joint_create(origin, origin + axis * length, origin + axis * initial_offset, body_a->get_rid(), body_b->get_rid());
}

void GrooveJoint2D::set_length(float p_length) {
	length = p_length;
	// Refreshes the sketch only; an existing joint keeps its groove until it is configured again.
	update();
}

void GrooveJoint2D::set_initial_offset(float p_initial_offset) {
	initial_offset = p_initial_offset;
	update();
}

void GrooveJoint2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_length", "length"), &GrooveJoint2D::set_length);
	ObjectTypeDB::bind_method(_MD("get_length"), &GrooveJoint2D::get_length);
	ObjectTypeDB::bind_method(_MD("set_initial_offset", "offset"), &GrooveJoint2D::set_initial_offset);
	ObjectTypeDB::bind_method(_MD("get_initial_offset"), &GrooveJoint2D::get_initial_offset);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_EXP_RANGE, "1,65535,1"), "set_length", "get_length");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "initial_offset", PROPERTY_HINT_EXP_RANGE, "1,65535,1"), "set_initial_offset", "get_initial_offset");
}

// ---------------------------------------------------------------------------
// DampedSpringJoint2D

void DampedSpringJoint2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW && joint_2d_draws(this)) {
		const Vector2 lines[][2] = {
			{ Vector2(-10, 0), Vector2(10, 0) },
			{ Vector2(-10, length), Vector2(10, length) },
			{ Vector2(0, 0), Vector2(0, length) },
		};
		joint_2d_draw_lines(this, lines, 3);
	}
}

RID DampedSpringJoint2D::_configure_joint() {
	PhysicsBody2D *body_a = _get_body(get_node_a());
	PhysicsBody2D *body_b = _get_body(get_node_b());
	if (!body_a || !body_b) {
		return RID();
	}
	Physics2DServer *ps = Physics2DServer::get_singleton();
	ps->body_add_collision_exception(body_a->get_rid(), body_b->get_rid());
	const Matrix32 gt = get_global_transform();
	const Vector2 anchor_a = gt.get_origin();
	// The second anchor lies length units along the scaled Y axis: a Y scale of 2 and a length of
	// 50 put it 100 global units away.
	const Vector2 anchor_b = anchor_a + gt.cols[1] * length;
	const RID j = ps->damped_spring_joint_create(anchor_a, anchor_b, body_a->get_rid(), body_b->get_rid());
	if (rest_length != 0) {
		ps->damped_string_joint_set_param(j, Physics2DServer::DAMPED_STRING_REST_LENGTH, rest_length);
	}
	// Sent on each creation, because the setters reach only a joint that already exists; values
	// set earlier live in the fields alone.
	ps->damped_string_joint_set_param(j, Physics2DServer::DAMPED_STRING_STIFFNESS, stiffness);
	ps->damped_string_joint_set_param(j, Physics2DServer::DAMPED_STRING_DAMPING, damping);
	return j;
}

void DampedSpringJoint2D::set_length(float p_length) {
	length = p_length;
	update();
}

void DampedSpringJoint2D::set_rest_length(float p_rest_length) {
	rest_length = p_rest_length;
	update();
	if (get_joint().is_valid()) {
		// On a live joint a 0 cannot simply be left out, since an earlier rest length may still be
		// set there, so length is sent in its place. With a length of 50, a rest_length of 0 sends
		// 50 and one of 30 sends 30.
		Physics2DServer::get_singleton()->damped_string_joint_set_param(get_joint(), Physics2DServer::DAMPED_STRING_REST_LENGTH, rest_length ? rest_length : length);
	}
}

void DampedSpringJoint2D::set_stiffness(float p_stiffness) {
	stiffness = p_stiffness;
	update();
	if (get_joint().is_valid()) {
		Physics2DServer::get_singleton()->damped_string_joint_set_param(get_joint(), Physics2DServer::DAMPED_STRING_STIFFNESS, stiffness);
	}
}

void DampedSpringJoint2D::set_damping(float p_damping) {
	damping = p_damping;
	update();
	if (get_joint().is_valid()) {
		Physics2DServer::get_singleton()->damped_string_joint_set_param(get_joint(), Physics2DServer::DAMPED_STRING_DAMPING, damping);
	}
}

void DampedSpringJoint2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_length", "length"), &DampedSpringJoint2D::set_length);
	ObjectTypeDB::bind_method(_MD("get_length"), &DampedSpringJoint2D::get_length);
	ObjectTypeDB::bind_method(_MD("set_rest_length", "rest_length"), &DampedSpringJoint2D::set_rest_length);
	ObjectTypeDB::bind_method(_MD("get_rest_length"), &DampedSpringJoint2D::get_rest_length);
	ObjectTypeDB::bind_method(_MD("set_stiffness", "stiffness"), &DampedSpringJoint2D::set_stiffness);
	ObjectTypeDB::bind_method(_MD("get_stiffness"), &DampedSpringJoint2D::get_stiffness);
	ObjectTypeDB::bind_method(_MD("set_damping", "damping"), &DampedSpringJoint2D::set_damping);
	ObjectTypeDB::bind_method(_MD("get_damping"), &DampedSpringJoint2D::get_damping);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_EXP_RANGE, "1,65535,1"), "set_length", "get_length");
	// The hint starts at 0, unlike that of length, because 0 has a meaning of its own for the rest
	// length.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "rest_length", PROPERTY_HINT_EXP_RANGE, "0,65535,1"), "set_rest_length", "get_rest_length");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "stiffness", PROPERTY_HINT_EXP_RANGE, "0.1,64,0.1"), "set_stiffness", "get_stiffness");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "damping", PROPERTY_HINT_EXP_RANGE, "0.01,16,0.01"), "set_damping", "get_damping");
}
