/*
 * Implements scene nodes that tie one physics body to another, or to the world, through a joint on
 * the PhysicsServer. The base Joint resolves two node paths to bodies, orders them so that the
 * first is never null, and has the subclass's _configure_joint create the server joint and load it
 * with the node's stored settings. The node's own arrays are the lasting record: parameter setters
 * write there first and forward to the server only while a joint exists, so values set earlier
 * reach the joint when it is built. Changing a path rebuilds the joint while the node is in the
 * tree, and leaving the tree only tears it down. Angle limits are stored in radians but appear as
 * properties in degrees.
 */
#include "scene/3d/physics_joint.h"

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "scene/3d/physics_body.h"

// Degrees as scripts and scene files show angles, radians as the node and the
// server keep them; the product is rounded once, to the stored float.
static float joint_3d_deg2rad(float p_degrees) {
	// 90 is stored as 1.5707964 and 180 as 3.1415927.
	return float(Math::deg2rad(double(p_degrees)));
}

// Inverse of the conversion above, used by the property getters. The float stored for 90 degrees
// is slightly too large, but its product, about 90.0000025, rounds to exactly 90 as a float, so
// the inspector shows the number that was typed.
static float joint_3d_rad2deg(float p_radians) {
	return float(Math::rad2deg(double(p_radians)));
}

// ---------------------------------------------------------------------------
// Joint

void Joint::_update_joint(bool p_only_free) {
	// Gives up whatever the node holds of an earlier joint, then resolves both paths afresh and
	// builds again. Because teardown comes first, an early return further down leaves the node
	// with no joint instead of one that no longer matches its paths. With p_only_free the method
	// ends after the teardown.
	PhysicsServer *ps = PhysicsServer::get_singleton();

	// A valid joint means an earlier call ran to its end, so the stored ids and RIDs describe that
	// joint. Otherwise there is nothing to undo.
	if (joint.is_valid()) {
		// Bodies are remembered by instance id because either may be deleted while this node lives
		// on. The lookup gives null for a deleted object, where a kept pointer would dangle.
		const bool a_alive = ObjectDB::get_instance(body_a_id) != nullptr;
		// An id of 0 means the second side is the world, which counts as alive.
		const bool b_alive = !body_b_id || ObjectDB::get_instance(body_b_id) != nullptr;
		// The RIDs are stored only when two bodies were joined, so both being valid means an
		// exception was added for this pair. A joint to the world has none to remove.
		if (a_alive && body_a_rid.is_valid() && body_b_rid.is_valid()) {
			ps->body_remove_collision_exception(body_a_rid, body_b_rid);
		}
		if (a_alive && b_alive) {
			ps->free(joint);
		}
		// All five fields are cleared together, so a second call finds no valid joint and skips
		// the teardown.
		joint = RID();
		body_a_rid = RID();
		body_b_rid = RID();
		body_a_id = 0;
		body_b_id = 0;
	}

	// Paths and global transforms need the tree, so a path set on a node outside it is only
	// stored; the joint is built when NOTIFICATION_READY arrives.
	if (p_only_free || !is_inside_tree()) {
		return;
	}

	// Asking has_node first makes an unresolved path an ordinary case, without the error get_node
	// reports for a missing node.
	Node *node_a_found = has_node(node_a) ? get_node(node_a) : nullptr;
	Node *node_b_found = has_node(node_b) ? get_node(node_b) : nullptr;
	if (!node_a_found && !node_b_found) {
		return;
	}

	// The cast gives null for a node that is not a PhysicsBody, so such a node is treated just
	// like a missing one. If the other path does lead to a body, that body is joined to the world.
	PhysicsBody *body_a = node_a_found ? node_a_found->cast_to<PhysicsBody>() : nullptr;
	PhysicsBody *body_b = node_b_found ? node_b_found->cast_to<PhysicsBody>() : nullptr;
	if (!body_a && !body_b) {
		return;
	}

	// From here on body_a is never null, and a null body_b means the world; the _configure_joint
	// methods rely on this. With only node_b leading to a body, the swap moves it to the first
	// place, so the server sees it as body A.
	if (!body_a) {
		SWAP(body_a, body_b);
	} else if (body_b) {
		// Keeps the two joined bodies from colliding with each other. Reached only when both
		// exist, so every path that drops the pair has to take the exception away again.
		ps->body_add_collision_exception(body_a->get_rid(), body_b->get_rid());
	}

	// The subclass picks the joint type, computes where the joint sits relative to the bodies, and
	// sends its stored parameters.
	joint = _configure_joint(body_a, body_b);

	if (!joint.is_valid()) {
		// The server refused (it said why). The exception added above has no
		// joint to hold it, and no later rebuild would know to remove it.
		if (body_b) {
			ps->body_remove_collision_exception(body_a->get_rid(), body_b->get_rid());
		}
		return;
	}

	// A new server joint knows nothing of the priority kept in the node, so it is sent after every
	// build.
	ps->joint_set_solver_priority(joint, solver_priority);

	// Recorded only after the build succeeded, which keeps the ids in step with a valid joint.
	body_a_id = body_a->get_instance_ID();
	body_b_id = body_b ? body_b->get_instance_ID() : 0;
	// For a joint to the world both RIDs stay empty, which tells the next teardown that no
	// exception was added.
	if (body_b) {
		body_a_rid = body_a->get_rid();
		body_b_rid = body_b->get_rid();
	}
}

// Expresses this node's global transform in the space of each body, so both frames describe the
// same place and orientation at build time. Moving the joint node later does not change the server
// joint, since nothing here reacts to a transform change; only a rebuild takes new frames.
void Joint::_get_local_frames(PhysicsBody *p_body_a, PhysicsBody *p_body_b, Transform &r_frame_a, Transform &r_frame_b) const {
	const Transform gt = get_global_transform();
	// Undoing the body's transform leaves the joint relative to it: with an unrotated, unscaled
	// body at (1, 0, 0) and the joint at (3, 0, 0), the frame's origin is (2, 0, 0).
	// Orthonormalizing drops scale and skew from the basis and leaves the origin alone.
	r_frame_a = (p_body_a->get_global_transform().affine_inverse() * gt).orthonormalized();
	// Without a second body the frame stays in world space, matching the empty RID that the
	// callers then pass for body B.
	r_frame_b = p_body_b ? (p_body_b->get_global_transform().affine_inverse() * gt).orthonormalized() : gt.orthonormalized();
}

// Counterpart of _get_local_frames for a joint that needs a position only: the node's rotation has
// no influence on the result.
void Joint::_get_local_points(PhysicsBody *p_body_a, PhysicsBody *p_body_b, Vector3 &r_point_a, Vector3 &r_point_b) const {
	const Vector3 pivot = get_global_transform().origin;
	// xform applies the whole inverse transform, translation included. For a pivot at (0, 5, 0)
	// and an unrotated, unscaled body at (0, 2, 0) the local point is (0, 3, 0).
	r_point_a = p_body_a->get_global_transform().affine_inverse().xform(pivot);
	r_point_b = p_body_b ? p_body_b->get_global_transform().affine_inverse().xform(pivot) : pivot;
}

void Joint::set_node_a(const NodePath &p_node_a) {
	// Setting the same path again must not rebuild: that would take new frames from wherever the
	// bodies are now and so shift the joint's rest position.
	if (node_a == p_node_a) {
		return;
	}
	node_a = p_node_a;
	// The new path is already stored, so the rebuild resolves it. If it leads to no body, the
	// joint goes on with the other body and the world, or is gone if that one is missing too.
	_update_joint();
}

void Joint::set_node_b(const NodePath &p_node_b) {
	// Same early exit as in set_node_a, for the same reason.
	if (node_b == p_node_b) {
		return;
	}
	node_b = p_node_b;
	_update_joint();
}

void Joint::set_solver_priority(int p_priority) {
	// Can be changed on a live joint without a rebuild, so the frames stay as they are. The value
	// is not clamped here; the range in _bind_methods is a hint for the inspector.
	solver_priority = p_priority;
	if (joint.is_valid()) {
		PhysicsServer::get_singleton()->joint_set_solver_priority(joint, solver_priority);
	}
}

// Ties the server joint's life to the node's time in the tree.
void Joint::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			// READY comes after the nodes that enter the tree together with this one are in it, so
			// paths to siblings later in the scene can be resolved. On entering the tree they
			// might not be there yet.
			_update_joint();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (joint.is_valid()) {
				// The argument stops the update after the teardown. Without it the method could
				// build a new joint for a node that is on its way out, if is_inside_tree() still
				// holds at this point.
				_update_joint(true);
			}
		} break;
	}
}

void Joint::_bind_methods() {
	// Properties name their setter and getter as text, so these names and the ones passed to
	// add_property below must stay the same.
	ObjectTypeDB::bind_method(_MD("set_node_a", "node"), &Joint::set_node_a);
	ObjectTypeDB::bind_method(_MD("get_node_a"), &Joint::get_node_a);
	ObjectTypeDB::bind_method(_MD("set_node_b", "node"), &Joint::set_node_b);
	ObjectTypeDB::bind_method(_MD("get_node_b"), &Joint::get_node_b);
	ObjectTypeDB::bind_method(_MD("set_solver_priority", "priority"), &Joint::set_solver_priority);
	ObjectTypeDB::bind_method(_MD("get_solver_priority"), &Joint::get_solver_priority);

	const StringName cls = get_type_static();
	// Scene files store values under the property name, so renaming one would make saved scenes
	// lose that setting.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "nodes/node_a"), "set_node_a", "get_node_a");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "nodes/node_b"), "set_node_b", "get_node_b");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "solver/priority", PROPERTY_HINT_RANGE, "1,8,1"), "set_solver_priority", "get_solver_priority");
}

// One indexed real property of a kind: its name, hint text and index.
struct Joint3DParamProperty {
	const char *name;
	// Range as minimum, maximum and step: "0.01,0.99,0.01" goes from 0.01 to 0.99 in steps of
	// 0.01.
	const char *hint;
	// Handed to the setter and getter as their first argument, which lets one pair of methods
	// serve many properties.
	int index;
};

// Registers a table of properties that share one indexed setter and getter. The table arrives as a
// bare pointer, so p_count must match its number of rows; callers that add a row must raise the
// count too.
static void joint_3d_add_params(const StringName &p_cls, const Joint3DParamProperty *p_props, int p_count, const char *p_setter, const char *p_getter) {
	for (int i = 0; i < p_count; i++) {
		const Joint3DParamProperty &p = p_props[i];
		ObjectTypeDB::add_property(p_cls, PropertyInfo(Variant::REAL, p.name, PROPERTY_HINT_RANGE, p.hint), p_setter, p_getter, p.index);
	}
}

// ---------------------------------------------------------------------------
// PinJoint

void PinJoint::set_param(Param p_param, float p_value) {
	// The literal 3 is repeated in get_param, in the loop of _configure_joint and in the property
	// registration, so a new parameter has to change all of them.
	CHECK_INDEX(p_param, 3);
	// Stored even when no joint exists; _configure_joint sends it once one is built.
	params[p_param] = p_value;
	if (get_joint().is_valid()) {
		// The cast keeps the number, so Param and PhysicsServer::PinJointParam must list their
		// parameters in the same order. The same holds for the enum casts of the other joint
		// types.
		PhysicsServer::get_singleton()->pin_joint_set_param(get_joint(), PhysicsServer::PinJointParam(p_param), p_value);
	}
}

float PinJoint::get_param(Param p_param) const {
	// An index out of range yields 0, which a caller cannot tell from a stored 0.
	CHECK_INDEX_V(p_param, 3, 0);
	return params[p_param];
}

RID PinJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	Vector3 point_a, point_b;
	// A pin is described by one point on each side, so it takes points where the other joint types
	// take full frames.
	_get_local_points(p_body_a, p_body_b, point_a, point_b);

	PhysicsServer *ps = PhysicsServer::get_singleton();
	// An empty RID for body B stands for the world, and point_b is then the pivot in world space.
	const RID j = ps->joint_create_pin(p_body_a->get_rid(), point_a, p_body_b ? p_body_b->get_rid() : RID(), point_b);
	// Covers every parameter, since a freshly created joint has not received any value that was
	// set on the node before.
	for (int i = 0; i < 3; i++) {
		ps->pin_joint_set_param(j, PhysicsServer::PinJointParam(i), params[i]);
	}
	return j;
}

void PinJoint::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_param", "param", "value"), &PinJoint::set_param);
	ObjectTypeDB::bind_method(_MD("get_param", "param"), &PinJoint::get_param);

	// The range hints guide the inspector only; set_param stores a value from a script unchanged,
	// even outside them.
	static const Joint3DParamProperty props[] = {
		{ "params/bias", "0.01,0.99,0.01", PARAM_BIAS },
		{ "params/damping", "0.01,8.0,0.01", PARAM_DAMPING },
		{ "params/impulse_clamp", "0.0,64.0,0.01", PARAM_IMPULSE_CLAMP },
	};
	joint_3d_add_params(get_type_static(), props, 3, "set_param", "get_param");

	BIND_CONSTANT(PARAM_BIAS);
	BIND_CONSTANT(PARAM_DAMPING);
	BIND_CONSTANT(PARAM_IMPULSE_CLAMP);
}

// ---------------------------------------------------------------------------
// HingeJoint

void HingeJoint::set_param(Param p_param, float p_value) {
	// Expects the value in the unit that is stored, so a script passing PARAM_LIMIT_UPPER gives
	// radians, while the property "angular_limit/upper" takes degrees.
	CHECK_INDEX(p_param, PARAM_MAX);
	params[p_param] = p_value;
	if (get_joint().is_valid()) {
		PhysicsServer::get_singleton()->hinge_joint_set_param(get_joint(), PhysicsServer::HingeJointParam(p_param), p_value);
	}
}

float HingeJoint::get_param(Param p_param) const {
	CHECK_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

void HingeJoint::set_flag(Flag p_flag, bool p_enabled) {
	// Flags have their own array and server call, and their indices overlap with those of the
	// parameters, so the two kinds must not be mixed up.
	CHECK_INDEX(p_flag, FLAG_MAX);
	flags[p_flag] = p_enabled;
	if (get_joint().is_valid()) {
		PhysicsServer::get_singleton()->hinge_joint_set_flag(get_joint(), PhysicsServer::HingeJointFlag(p_flag), p_enabled);
	}
}

bool HingeJoint::get_flag(Flag p_flag) const {
	CHECK_INDEX_V(p_flag, FLAG_MAX, false);
	return flags[p_flag];
}

void HingeJoint::_set_upper_limit(float p_degrees) {
	// Going through set_param gives the degree property the same storing and forwarding as the
	// indexed ones.
	set_param(PARAM_LIMIT_UPPER, joint_3d_deg2rad(p_degrees));
}

float HingeJoint::_get_upper_limit() const {
	// Reads the node's own copy, so it works whether or not a joint exists.
	return joint_3d_rad2deg(params[PARAM_LIMIT_UPPER]);
}

void HingeJoint::_set_lower_limit(float p_degrees) {
	set_param(PARAM_LIMIT_LOWER, joint_3d_deg2rad(p_degrees));
}

float HingeJoint::_get_lower_limit() const {
	return joint_3d_rad2deg(params[PARAM_LIMIT_LOWER]);
}

RID HingeJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	Transform frame_a, frame_b;
	// A hinge needs an axis as well as a position, hence full frames: the joint node's orientation
	// at build time sets the hinge axis.
	_get_local_frames(p_body_a, p_body_b, frame_a, frame_b);

	PhysicsServer *ps = PhysicsServer::get_singleton();
	const RID j = ps->joint_create_hinge(p_body_a->get_rid(), frame_a, p_body_b ? p_body_b->get_rid() : RID(), frame_b);
	// Parameters and flags are both sent in full, so the new joint matches the node's arrays
	// whatever was changed before the build.
	for (int i = 0; i < PARAM_MAX; i++) {
		ps->hinge_joint_set_param(j, PhysicsServer::HingeJointParam(i), params[i]);
	}
	for (int i = 0; i < FLAG_MAX; i++) {
		ps->hinge_joint_set_flag(j, PhysicsServer::HingeJointFlag(i), flags[i]);
	}
	return j;
}

void HingeJoint::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_param", "param", "value"), &HingeJoint::set_param);
	ObjectTypeDB::bind_method(_MD("get_param", "param"), &HingeJoint::get_param);
	ObjectTypeDB::bind_method(_MD("set_flag", "flag", "enabled"), &HingeJoint::set_flag);
	ObjectTypeDB::bind_method(_MD("get_flag", "flag"), &HingeJoint::get_flag);
	ObjectTypeDB::bind_method(_MD("_set_upper_limit", "upper_limit"), &HingeJoint::_set_upper_limit);
	ObjectTypeDB::bind_method(_MD("_get_upper_limit"), &HingeJoint::_get_upper_limit);
	ObjectTypeDB::bind_method(_MD("_set_lower_limit", "lower_limit"), &HingeJoint::_set_lower_limit);
	ObjectTypeDB::bind_method(_MD("_get_lower_limit"), &HingeJoint::_get_lower_limit);

	// The lambdas below capture cls by reference, which is sound because they are used only within
	// this call.
	const StringName cls = get_type_static();
	const auto param = [&](const char *p_name, const char *p_hint, Param p_index) {
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, p_name, PROPERTY_HINT_RANGE, p_hint), "set_param", "get_param", p_index);
	};
	const auto flag = [&](const char *p_name, Flag p_index) {
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, p_name), "set_flag", "get_flag", p_index);
	};
	// Angles get a setter and getter of their own, without an index, because their values must be
	// converted on the way in and out.
	const auto degrees = [&](const char *p_name, const char *p_setter, const char *p_getter) {
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, p_name, PROPERTY_HINT_RANGE, "-180,180,0.1"), p_setter, p_getter);
	};
	param("params/bias", "0.01,0.99,0.01", PARAM_BIAS);
	flag("angular_limit/enable", FLAG_USE_LIMIT);
	degrees("angular_limit/upper", "_set_upper_limit", "_get_upper_limit");
	degrees("angular_limit/lower", "_set_lower_limit", "_get_lower_limit");
	param("angular_limit/bias", "0.01,0.99,0.01", PARAM_LIMIT_BIAS);
	param("angular_limit/softness", "0.01,16,0.01", PARAM_LIMIT_SOFTNESS);
	param("angular_limit/relaxation", "0.01,16,0.01", PARAM_LIMIT_RELAXATION);
	flag("motor/enable", FLAG_ENABLE_MOTOR);
	param("motor/target_velocity", "0.01,4096,0.01", PARAM_MOTOR_TARGET_VELOCITY);
	param("motor/max_impulse", "0.01,1024,0.01", PARAM_MOTOR_MAX_IMPULSE);

	// Makes the enumerators known to scripts, which can then name the first argument of set_param
	// and set_flag instead of passing a bare number.
	BIND_CONSTANT(PARAM_BIAS);
	BIND_CONSTANT(PARAM_LIMIT_UPPER);
	BIND_CONSTANT(PARAM_LIMIT_LOWER);
	BIND_CONSTANT(PARAM_LIMIT_BIAS);
	BIND_CONSTANT(PARAM_LIMIT_SOFTNESS);
	BIND_CONSTANT(PARAM_LIMIT_RELAXATION);
	BIND_CONSTANT(PARAM_MOTOR_TARGET_VELOCITY);
	BIND_CONSTANT(PARAM_MOTOR_MAX_IMPULSE);
	BIND_CONSTANT(PARAM_MAX);
	BIND_CONSTANT(FLAG_USE_LIMIT);
	BIND_CONSTANT(FLAG_ENABLE_MOTOR);
	BIND_CONSTANT(FLAG_MAX);
}

// ---------------------------------------------------------------------------
// SliderJoint

void SliderJoint::set_param(Param p_param, float p_value) {
	CHECK_INDEX(p_param, PARAM_MAX);
	// The array is the record that _configure_joint replays, so a change made while the node has
	// no joint still counts.
	params[p_param] = p_value;
	if (get_joint().is_valid()) {
		PhysicsServer::get_singleton()->slider_joint_set_param(get_joint(), PhysicsServer::SliderJointParam(p_param), p_value);
	}
}

float SliderJoint::get_param(Param p_param) const {
	CHECK_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

void SliderJoint::_set_upper_limit_angular(float p_degrees) {
	// Example: -90 degrees reaches set_param, and from there the server, as -1.5707964.
	set_param(PARAM_ANGULAR_LIMIT_UPPER, joint_3d_deg2rad(p_degrees));
}

float SliderJoint::_get_upper_limit_angular() const {
	return joint_3d_rad2deg(params[PARAM_ANGULAR_LIMIT_UPPER]);
}

void SliderJoint::_set_lower_limit_angular(float p_degrees) {
	set_param(PARAM_ANGULAR_LIMIT_LOWER, joint_3d_deg2rad(p_degrees));
}

float SliderJoint::_get_lower_limit_angular() const {
	return joint_3d_rad2deg(params[PARAM_ANGULAR_LIMIT_LOWER]);
}

RID SliderJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	Transform frame_a, frame_b;
	// The frames carry the node's orientation, which fixes the direction of sliding when the joint
	// is built.
	_get_local_frames(p_body_a, p_body_b, frame_a, frame_b);

	PhysicsServer *ps = PhysicsServer::get_singleton();
	const RID j = ps->joint_create_slider(p_body_a->get_rid(), frame_a, p_body_b ? p_body_b->get_rid() : RID(), frame_b);
	// No angle conversion is needed here, as params already holds radians.
	for (int i = 0; i < PARAM_MAX; i++) {
		ps->slider_joint_set_param(j, PhysicsServer::SliderJointParam(i), params[i]);
	}
	return j;
}

void SliderJoint::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_param", "param", "value"), &SliderJoint::set_param);
	ObjectTypeDB::bind_method(_MD("get_param", "param"), &SliderJoint::get_param);
	ObjectTypeDB::bind_method(_MD("_set_upper_limit_angular", "upper_limit_angular"), &SliderJoint::_set_upper_limit_angular);
	ObjectTypeDB::bind_method(_MD("_get_upper_limit_angular"), &SliderJoint::_get_upper_limit_angular);
	ObjectTypeDB::bind_method(_MD("_set_lower_limit_angular", "lower_limit_angular"), &SliderJoint::_set_lower_limit_angular);
	ObjectTypeDB::bind_method(_MD("_get_lower_limit_angular"), &SliderJoint::_get_lower_limit_angular);

	// The two angular limits are shown in degrees through their own methods
	// (a null name below); the rest are indexed.
	static const Joint3DParamProperty props[PARAM_MAX] = {
		{ "linear_limit/upper_distance", "-1024,1024,0.01", PARAM_LINEAR_LIMIT_UPPER },
		{ "linear_limit/lower_distance", "-1024,1024,0.01", PARAM_LINEAR_LIMIT_LOWER },
		{ "linear_limit/softness", "0.01,16.0,0.01", PARAM_LINEAR_LIMIT_SOFTNESS },
		{ "linear_limit/restitution", "0.01,16.0,0.01", PARAM_LINEAR_LIMIT_RESTITUTION },
		{ "linear_limit/damping", "0,16.0,0.01", PARAM_LINEAR_LIMIT_DAMPING },
		{ "linear_motion/softness", "0.01,16.0,0.01", PARAM_LINEAR_MOTION_SOFTNESS },
		{ "linear_motion/restitution", "0.01,16.0,0.01", PARAM_LINEAR_MOTION_RESTITUTION },
		{ "linear_motion/damping", "0,16.0,0.01", PARAM_LINEAR_MOTION_DAMPING },
		{ "linear_ortho/softness", "0.01,16.0,0.01", PARAM_LINEAR_ORTHOGONAL_SOFTNESS },
		{ "linear_ortho/restitution", "0.01,16.0,0.01", PARAM_LINEAR_ORTHOGONAL_RESTITUTION },
		{ "linear_ortho/damping", "0,16.0,0.01", PARAM_LINEAR_ORTHOGONAL_DAMPING },
		{ "angular_limit/upper_angle", "-180,180,0.1", PARAM_ANGULAR_LIMIT_UPPER },
		{ "angular_limit/lower_angle", "-180,180,0.1", PARAM_ANGULAR_LIMIT_LOWER },
		{ "angular_limit/softness", "0.01,16.0,0.01", PARAM_ANGULAR_LIMIT_SOFTNESS },
		{ "angular_limit/restitution", "0.01,16.0,0.01", PARAM_ANGULAR_LIMIT_RESTITUTION },
		{ "angular_limit/damping", "0,16.0,0.01", PARAM_ANGULAR_LIMIT_DAMPING },
		{ "angular_motion/softness", "0.01,16.0,0.01", PARAM_ANGULAR_MOTION_SOFTNESS },
		{ "angular_motion/restitution", "0.01,16.0,0.01", PARAM_ANGULAR_MOTION_RESTITUTION },
		{ "angular_motion/damping", "0,16.0,0.01", PARAM_ANGULAR_MOTION_DAMPING },
		{ "angular_ortho/softness", "0.01,16.0,0.01", PARAM_ANGULAR_ORTHOGONAL_SOFTNESS },
		{ "angular_ortho/restitution", "0.01,16.0,0.01", PARAM_ANGULAR_ORTHOGONAL_RESTITUTION },
		{ "angular_ortho/damping", "0,16.0,0.01", PARAM_ANGULAR_ORTHOGONAL_DAMPING },
	};
	const StringName cls = get_type_static();
	// The array is declared with PARAM_MAX entries, so the loop visits that many. An enumerator
	// added without a row here would leave a zero-filled entry with a null name, which this loop
	// would still try to register.
	for (const Joint3DParamProperty &p : props) {
		const PropertyInfo info(Variant::REAL, p.name, PROPERTY_HINT_RANGE, p.hint);
		// The two angle rows have names and hints like the others and are told apart by index
		// alone. Sent through the indexed branch, they would show radians against a range of -180
		// to 180.
		if (p.index == PARAM_ANGULAR_LIMIT_UPPER) {
			ObjectTypeDB::add_property(cls, info, "_set_upper_limit_angular", "_get_upper_limit_angular");
		} else if (p.index == PARAM_ANGULAR_LIMIT_LOWER) {
			ObjectTypeDB::add_property(cls, info, "_set_lower_limit_angular", "_get_lower_limit_angular");
		} else {
			ObjectTypeDB::add_property(cls, info, "set_param", "get_param", p.index);
		}
	}

	// These names are the script side of the indexed properties above; the two angular limits set
	// this way are in radians.
	BIND_CONSTANT(PARAM_LINEAR_LIMIT_UPPER);
	BIND_CONSTANT(PARAM_LINEAR_LIMIT_LOWER);
	BIND_CONSTANT(PARAM_LINEAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(PARAM_LINEAR_LIMIT_RESTITUTION);
	BIND_CONSTANT(PARAM_LINEAR_LIMIT_DAMPING);
	BIND_CONSTANT(PARAM_LINEAR_MOTION_SOFTNESS);
	BIND_CONSTANT(PARAM_LINEAR_MOTION_RESTITUTION);
	BIND_CONSTANT(PARAM_LINEAR_MOTION_DAMPING);
	BIND_CONSTANT(PARAM_LINEAR_ORTHOGONAL_SOFTNESS);
	BIND_CONSTANT(PARAM_LINEAR_ORTHOGONAL_RESTITUTION);
	BIND_CONSTANT(PARAM_LINEAR_ORTHOGONAL_DAMPING);
	BIND_CONSTANT(PARAM_ANGULAR_LIMIT_UPPER);
	BIND_CONSTANT(PARAM_ANGULAR_LIMIT_LOWER);
	BIND_CONSTANT(PARAM_ANGULAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(PARAM_ANGULAR_LIMIT_RESTITUTION);
	BIND_CONSTANT(PARAM_ANGULAR_LIMIT_DAMPING);
	BIND_CONSTANT(PARAM_ANGULAR_MOTION_SOFTNESS);
	BIND_CONSTANT(PARAM_ANGULAR_MOTION_RESTITUTION);
	BIND_CONSTANT(PARAM_ANGULAR_MOTION_DAMPING);
	BIND_CONSTANT(PARAM_ANGULAR_ORTHOGONAL_SOFTNESS);
	BIND_CONSTANT(PARAM_ANGULAR_ORTHOGONAL_RESTITUTION);
	BIND_CONSTANT(PARAM_ANGULAR_ORTHOGONAL_DAMPING);
	BIND_CONSTANT(PARAM_MAX);
}

// ---------------------------------------------------------------------------
// ConeTwistJoint

void ConeTwistJoint::set_param(Param p_param, float p_value) {
	// Rejects a bad index before the array is written. PARAM_MAX follows the enum, so a new
	// parameter needs no change here.
	CHECK_INDEX(p_param, PARAM_MAX);
	params[p_param] = p_value;
	if (get_joint().is_valid()) {
		PhysicsServer::get_singleton()->cone_twist_joint_set_param(get_joint(), PhysicsServer::ConeTwistJointParam(p_param), p_value);
	}
}

float ConeTwistJoint::get_param(Param p_param) const {
	CHECK_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

void ConeTwistJoint::_set_swing_span(float p_degrees) {
	// Stored in radians like the other angle limits: 45 degrees becomes 0.7853982.
	set_param(PARAM_SWING_SPAN, joint_3d_deg2rad(p_degrees));
}

float ConeTwistJoint::_get_swing_span() const {
	// Converted on each read, so the degree value is never kept and cannot drift from the radians
	// in params.
	return joint_3d_rad2deg(params[PARAM_SWING_SPAN]);
}

void ConeTwistJoint::_set_twist_span(float p_degrees) {
	set_param(PARAM_TWIST_SPAN, joint_3d_deg2rad(p_degrees));
}

float ConeTwistJoint::_get_twist_span() const {
	return joint_3d_rad2deg(params[PARAM_TWIST_SPAN]);
}

RID ConeTwistJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	Transform frame_a, frame_b;
	// Both frames come from the node's one transform, so at build time the two sides coincide and
	// the joint starts out with no swing or twist.
	_get_local_frames(p_body_a, p_body_b, frame_a, frame_b);

	PhysicsServer *ps = PhysicsServer::get_singleton();
	const RID j = ps->joint_create_cone_twist(p_body_a->get_rid(), frame_a, p_body_b ? p_body_b->get_rid() : RID(), frame_b);
	for (int i = 0; i < PARAM_MAX; i++) {
		ps->cone_twist_joint_set_param(j, PhysicsServer::ConeTwistJointParam(i), params[i]);
	}
	return j;
}

void ConeTwistJoint::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_param", "param", "value"), &ConeTwistJoint::set_param);
	ObjectTypeDB::bind_method(_MD("get_param", "param"), &ConeTwistJoint::get_param);
	ObjectTypeDB::bind_method(_MD("_set_swing_span", "swing_span"), &ConeTwistJoint::_set_swing_span);
	ObjectTypeDB::bind_method(_MD("_get_swing_span"), &ConeTwistJoint::_get_swing_span);
	ObjectTypeDB::bind_method(_MD("_set_twist_span", "twist_span"), &ConeTwistJoint::_set_twist_span);
	ObjectTypeDB::bind_method(_MD("_get_twist_span"), &ConeTwistJoint::_get_twist_span);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "swing_span", PROPERTY_HINT_RANGE, "-180,180,0.1"), "_set_swing_span", "_get_swing_span");
	// The range goes far beyond one turn, and the conversion does not wrap angles: 720 degrees is
	// stored as 12.566371 and not as 0.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "twist_span", PROPERTY_HINT_RANGE, "-40000,40000,0.1"), "_set_twist_span", "_get_twist_span");
	static const Joint3DParamProperty props[] = {
		{ "bias", "0.01,16.0,0.01", PARAM_BIAS },
		{ "softness", "0.01,16.0,0.01", PARAM_SOFTNESS },
		{ "relaxation", "0.01,16.0,0.01", PARAM_RELAXATION },
	};
	// Only the three parameters without a unit conversion go through the shared helper; the spans
	// above use their own methods.
	joint_3d_add_params(cls, props, 3, "set_param", "get_param");

	BIND_CONSTANT(PARAM_SWING_SPAN);
	BIND_CONSTANT(PARAM_TWIST_SPAN);
	BIND_CONSTANT(PARAM_BIAS);
	BIND_CONSTANT(PARAM_SOFTNESS);
	BIND_CONSTANT(PARAM_RELAXATION);
	BIND_CONSTANT(PARAM_MAX);
}

// ---------------------------------------------------------------------------
// Generic6DOFJoint

void Generic6DOFJoint::_set_axis_param(int p_axis, Param p_param, float p_value) {
	// Common path for the setters of all three axes. Only the parameter index is checked; p_axis
	// indexes the array directly and must be 0, 1 or 2 for x, y or z.
	CHECK_INDEX(p_param, PARAM_MAX);
	params[p_axis][p_param] = p_value;
	if (get_joint().is_valid()) {
		// The server takes the axis and the parameter as separate arguments, so a change on one
		// axis leaves the other two alone.
		PhysicsServer::get_singleton()->generic_6dof_joint_set_param(get_joint(), Vector3::Axis(p_axis), PhysicsServer::G6DOFJointAxisParam(p_param), p_value);
	}
}

float Generic6DOFJoint::_get_axis_param(int p_axis, Param p_param) const {
	CHECK_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_axis][p_param];
}

void Generic6DOFJoint::_set_axis_flag(int p_axis, Flag p_flag, bool p_value) {
	// Same contract as _set_axis_param: the flag index is checked, and the axis has to be right
	// already.
	CHECK_INDEX(p_flag, FLAG_MAX);
	flags[p_axis][p_flag] = p_value;
	if (get_joint().is_valid()) {
		PhysicsServer::get_singleton()->generic_6dof_joint_set_flag(get_joint(), Vector3::Axis(p_axis), PhysicsServer::G6DOFJointAxisFlag(p_flag), p_value);
	}
}

bool Generic6DOFJoint::_get_axis_flag(int p_axis, Flag p_flag) const {
	CHECK_INDEX_V(p_flag, FLAG_MAX, false);
	return flags[p_axis][p_flag];
}

// Axis and parameter are template arguments, so each instantiation is a method taking just the
// angle, which is the form a property setter without an index needs. The definitions live here, so
// other source files cannot instantiate them.
template <int AXIS, int PARAM>
void Generic6DOFJoint::_set_angle(float p_degrees) {
	_set_axis_param(AXIS, Param(PARAM), joint_3d_deg2rad(p_degrees));
}

// Reads the array directly; both indices are fixed at compile time by the bindings in
// _bind_methods.
template <int AXIS, int PARAM>
float Generic6DOFJoint::_get_angle() const {
	return joint_3d_rad2deg(params[AXIS][PARAM]);
}

RID Generic6DOFJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	Transform frame_a, frame_b;
	_get_local_frames(p_body_a, p_body_b, frame_a, frame_b);

	PhysicsServer *ps = PhysicsServer::get_singleton();
	const RID j = ps->joint_create_generic_6dof(p_body_a->get_rid(), frame_a, p_body_b ? p_body_b->get_rid() : RID(), frame_b);
	// Sends each parameter for x, y and z before the next one. The array is indexed axis first, so
	// the indices in params[axis][i] run opposite to the loop nesting.
	for (int i = 0; i < PARAM_MAX; i++) {
		for (int axis = 0; axis < 3; axis++) {
			ps->generic_6dof_joint_set_param(j, Vector3::Axis(axis), PhysicsServer::G6DOFJointAxisParam(i), params[axis][i]);
		}
	}
	for (int i = 0; i < FLAG_MAX; i++) {
		for (int axis = 0; axis < 3; axis++) {
			ps->generic_6dof_joint_set_flag(j, Vector3::Axis(axis), PhysicsServer::G6DOFJointAxisFlag(i), flags[axis][i]);
		}
	}
	return j;
}

Generic6DOFJoint::Generic6DOFJoint() {
	// Values are matched by position, so their order must follow the Param enum. A parameter added
	// at the end without a value here would silently start at 0.
	static const float defaults[PARAM_MAX] = {
		0.0f, 0.0f, 0.7f, 0.5f, 1.0f, // linear limit
		0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.5f, // angular limit
		0.0f, 300.0f, // angular motor
	};
	// Also positional, in the order of the Flag enum: the first two flags start on and the third
	// off, on every axis.
	static const bool default_flags[FLAG_MAX] = { true, true, false };
	for (int axis = 0; axis < 3; axis++) {
		for (int i = 0; i < PARAM_MAX; i++) {
			// Written straight into the array instead of through _set_axis_param, as a node under
			// construction has no joint to forward to.
			params[axis][i] = defaults[i];
		}
		for (int i = 0; i < FLAG_MAX; i++) {
			flags[axis][i] = default_flags[i];
		}
	}
}

void Generic6DOFJoint::_bind_methods() {
	// Three axes, two limits and a setter and getter for each make twelve bindings. Their names
	// are put together again from parts in the property loop below, so both spellings must agree.
	ObjectTypeDB::bind_method(_MD("_set_angular_hi_limit_x", "angle"), &Generic6DOFJoint::_set_angle<0, PARAM_ANGULAR_UPPER_LIMIT>);
	ObjectTypeDB::bind_method(_MD("_get_angular_hi_limit_x"), &Generic6DOFJoint::_get_angle<0, PARAM_ANGULAR_UPPER_LIMIT>);
	ObjectTypeDB::bind_method(_MD("_set_angular_lo_limit_x", "angle"), &Generic6DOFJoint::_set_angle<0, PARAM_ANGULAR_LOWER_LIMIT>);
	ObjectTypeDB::bind_method(_MD("_get_angular_lo_limit_x"), &Generic6DOFJoint::_get_angle<0, PARAM_ANGULAR_LOWER_LIMIT>);
	ObjectTypeDB::bind_method(_MD("_set_angular_hi_limit_y", "angle"), &Generic6DOFJoint::_set_angle<1, PARAM_ANGULAR_UPPER_LIMIT>);
	ObjectTypeDB::bind_method(_MD("_get_angular_hi_limit_y"), &Generic6DOFJoint::_get_angle<1, PARAM_ANGULAR_UPPER_LIMIT>);
	ObjectTypeDB::bind_method(_MD("_set_angular_lo_limit_y", "angle"), &Generic6DOFJoint::_set_angle<1, PARAM_ANGULAR_LOWER_LIMIT>);
	ObjectTypeDB::bind_method(_MD("_get_angular_lo_limit_y"), &Generic6DOFJoint::_get_angle<1, PARAM_ANGULAR_LOWER_LIMIT>);
	ObjectTypeDB::bind_method(_MD("_set_angular_hi_limit_z", "angle"), &Generic6DOFJoint::_set_angle<2, PARAM_ANGULAR_UPPER_LIMIT>);
	ObjectTypeDB::bind_method(_MD("_get_angular_hi_limit_z"), &Generic6DOFJoint::_get_angle<2, PARAM_ANGULAR_UPPER_LIMIT>);
	ObjectTypeDB::bind_method(_MD("_set_angular_lo_limit_z", "angle"), &Generic6DOFJoint::_set_angle<2, PARAM_ANGULAR_LOWER_LIMIT>);
	ObjectTypeDB::bind_method(_MD("_get_angular_lo_limit_z"), &Generic6DOFJoint::_get_angle<2, PARAM_ANGULAR_LOWER_LIMIT>);

	// An indexed property passes one index, and that is taken by the parameter or flag. The axis
	// therefore has to be part of the method name, with a pair of methods for each.
	ObjectTypeDB::bind_method(_MD("set_param_x", "param", "value"), &Generic6DOFJoint::set_param_x);
	ObjectTypeDB::bind_method(_MD("get_param_x", "param"), &Generic6DOFJoint::get_param_x);
	ObjectTypeDB::bind_method(_MD("set_param_y", "param", "value"), &Generic6DOFJoint::set_param_y);
	ObjectTypeDB::bind_method(_MD("get_param_y", "param"), &Generic6DOFJoint::get_param_y);
	ObjectTypeDB::bind_method(_MD("set_param_z", "param", "value"), &Generic6DOFJoint::set_param_z);
	ObjectTypeDB::bind_method(_MD("get_param_z", "param"), &Generic6DOFJoint::get_param_z);
	ObjectTypeDB::bind_method(_MD("set_flag_x", "flag", "value"), &Generic6DOFJoint::set_flag_x);
	ObjectTypeDB::bind_method(_MD("get_flag_x", "flag"), &Generic6DOFJoint::get_flag_x);
	ObjectTypeDB::bind_method(_MD("set_flag_y", "flag", "value"), &Generic6DOFJoint::set_flag_y);
	ObjectTypeDB::bind_method(_MD("get_flag_y", "flag"), &Generic6DOFJoint::get_flag_y);
	ObjectTypeDB::bind_method(_MD("set_flag_z", "flag", "value"), &Generic6DOFJoint::set_flag_z);
	ObjectTypeDB::bind_method(_MD("get_flag_z", "flag"), &Generic6DOFJoint::get_flag_z);

	// One block of 17 properties per axis. Each row: the group ("linear_limit",
	// "angular_limit" or "angular_motor", to which the axis letter is added),
	// the name inside it, the type, the hint text (empty: no hint), and
	// either a flag, a parameter, or a degree property (`degrees` names the
	// method pair's stem).
	struct Row {
		const char *group;
		const char *name;
		Variant::Type type;
		const char *hint;
		// Parameter or flag number, depending on type. Degree rows hold -1, which is never used
		// because they are registered without an index.
		int index;
		// Null for indexed rows. "angular_hi_limit" with axis x leads to "_set_angular_hi_limit_x"
		// and "_get_angular_hi_limit_x".
		const char *degrees;
	};
	static const Row rows[] = {
		{ "linear_limit", "enabled", Variant::BOOL, "", FLAG_ENABLE_LINEAR_LIMIT, nullptr },
		{ "linear_limit", "upper_distance", Variant::REAL, "", PARAM_LINEAR_UPPER_LIMIT, nullptr },
		{ "linear_limit", "lower_distance", Variant::REAL, "", PARAM_LINEAR_LOWER_LIMIT, nullptr },
		{ "linear_limit", "softness", Variant::REAL, "0.01,16,0.01", PARAM_LINEAR_LIMIT_SOFTNESS, nullptr },
		{ "linear_limit", "restitution", Variant::REAL, "0.01,16,0.01", PARAM_LINEAR_RESTITUTION, nullptr },
		{ "linear_limit", "damping", Variant::REAL, "0.01,16,0.01", PARAM_LINEAR_DAMPING, nullptr },
		{ "angular_limit", "enabled", Variant::BOOL, "", FLAG_ENABLE_ANGULAR_LIMIT, nullptr },
		{ "angular_limit", "upper_angle", Variant::REAL, "-180,180,0.01", -1, "angular_hi_limit" },
		{ "angular_limit", "lower_angle", Variant::REAL, "-180,180,0.01", -1, "angular_lo_limit" },
		{ "angular_limit", "softness", Variant::REAL, "0.01,16,0.01", PARAM_ANGULAR_LIMIT_SOFTNESS, nullptr },
		{ "angular_limit", "restitution", Variant::REAL, "0.01,16,0.01", PARAM_ANGULAR_RESTITUTION, nullptr },
		{ "angular_limit", "damping", Variant::REAL, "0.01,16,0.01", PARAM_ANGULAR_DAMPING, nullptr },
		{ "angular_limit", "force_limit", Variant::REAL, "", PARAM_ANGULAR_FORCE_LIMIT, nullptr },
		{ "angular_limit", "erp", Variant::REAL, "", PARAM_ANGULAR_ERP, nullptr },
		{ "angular_motor", "enabled", Variant::BOOL, "", FLAG_ENABLE_MOTOR, nullptr },
		{ "angular_motor", "target_velocity", Variant::REAL, "", PARAM_ANGULAR_MOTOR_TARGET_VELOCITY, nullptr },
		{ "angular_motor", "force_limit", Variant::REAL, "", PARAM_ANGULAR_MOTOR_FORCE_LIMIT, nullptr },
	};
	const StringName cls = get_type_static();
	const char *const axes[3] = { "x", "y", "z" };
	// Axis outside, rows inside: all 17 properties of x are registered before those of y, giving
	// 51 in all.
	for (const char *axis : axes) {
		for (const Row &r : rows) {
			// Group "linear_limit", axis "x" and name "upper_distance" give
			// "linear_limit_x/upper_distance".
			const String name = String(r.group) + "_" + axis + "/" + r.name;
			// Looks at the first character, so a row without a range needs an empty string; a null
			// pointer would be read through here.
			const PropertyHint hint = r.hint[0] ? PROPERTY_HINT_RANGE : PROPERTY_HINT_NONE;
			const PropertyInfo info(r.type, name, hint, r.hint);
			// Must be tested first: degree rows are REAL too and would otherwise fall into the
			// last branch and be registered with index -1.
			if (r.degrees) {
				const String stem = String(r.degrees) + "_" + axis;
				ObjectTypeDB::add_property(cls, info, "_set_" + stem, "_get_" + stem);
			} else if (r.type == Variant::BOOL) {
				ObjectTypeDB::add_property(cls, info, String("set_flag_") + axis, String("get_flag_") + axis, r.index);
			} else {
				ObjectTypeDB::add_property(cls, info, String("set_param_") + axis, String("get_param_") + axis, r.index);
			}
		}
	}

	// Scripts pass these to the set_param and set_flag methods of each axis; angular limits given
	// that way are in radians, unlike the degree properties.
	BIND_CONSTANT(PARAM_LINEAR_LOWER_LIMIT);
	BIND_CONSTANT(PARAM_LINEAR_UPPER_LIMIT);
	BIND_CONSTANT(PARAM_LINEAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(PARAM_LINEAR_RESTITUTION);
	BIND_CONSTANT(PARAM_LINEAR_DAMPING);
	BIND_CONSTANT(PARAM_ANGULAR_LOWER_LIMIT);
	BIND_CONSTANT(PARAM_ANGULAR_UPPER_LIMIT);
	BIND_CONSTANT(PARAM_ANGULAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(PARAM_ANGULAR_DAMPING);
	BIND_CONSTANT(PARAM_ANGULAR_RESTITUTION);
	BIND_CONSTANT(PARAM_ANGULAR_FORCE_LIMIT);
	BIND_CONSTANT(PARAM_ANGULAR_ERP);
	BIND_CONSTANT(PARAM_ANGULAR_MOTOR_TARGET_VELOCITY);
	BIND_CONSTANT(PARAM_ANGULAR_MOTOR_FORCE_LIMIT);
	BIND_CONSTANT(PARAM_MAX);
	BIND_CONSTANT(FLAG_ENABLE_LINEAR_LIMIT);
	BIND_CONSTANT(FLAG_ENABLE_ANGULAR_LIMIT);
	BIND_CONSTANT(FLAG_ENABLE_MOTOR);
	BIND_CONSTANT(FLAG_MAX);
}
