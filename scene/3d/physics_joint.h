#pragma once

// The 3D joint nodes. A joint names two bodies by node path and, while it is
// inside the tree, keeps at most one physics-server joint between them; when
// only one path leads to a PhysicsBody, that body is tied to the world (the
// static body its space owns). The joint node's global transform at the
// moment the server joint is built gives the pivot and the joint frame: each
// body receives that frame in its own local space, and moving the node or the
// bodies later changes nothing until the joint is rebuilt.
//
// Invariants:
// - `joint` is non-empty only while the node is inside the tree; every
//   rebuild frees first, so a node owns at most one server joint.
// - `body_a_rid` and `body_b_rid` are both empty or both set; they are set
//   only while a two-body joint exists, and name the collision exception that
//   freeing the joint removes again.
//
// The joint is built on NOTIFICATION_READY (so again on every re-entry) and
// whenever a path changes inside the tree, and freed on leaving the tree.
// Parameters and flags of the kinds live in the node and reach a live joint
// at once; a new joint receives all of them. Angles are stored in radians;
// the properties that show them use degrees. The kinds' enumerations equal
// the server's index for index, so indices pass through unchanged.

#include "scene/3d/spatial.h"
#include "servers/physics_server.h"

class PhysicsBody;

class Joint : public Spatial {
	OV_CLASS(Joint, Spatial);

	RID body_a_rid; // recorded only for a two-body joint
	RID body_b_rid;
	RID joint; // the server joint; empty while there is none
	// The body nodes the joint was made for (0: none). A body freed takes
	// the server joint with it, and its own exception list: then the
	// joint's handle is stale and is dropped, not freed again.
	uint32_t body_a_id = 0;
	uint32_t body_b_id = 0;

	NodePath node_a;
	NodePath node_b;
	int solver_priority = 1;

protected:
	void _update_joint(bool p_only_free = false);
	void _notification(int p_what);

	// Creates the kind's server joint between p_body_a (never null) and
	// p_body_b (null: the world) and pushes every parameter and flag of the
	// kind; the joint's RID, empty when the server refused it.
	virtual RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) = 0;

	// The joint frame in each body's local space, orthonormalized; without
	// body B the second frame is the world frame itself.
	void _get_local_frames(PhysicsBody *p_body_a, PhysicsBody *p_body_b, Transform &r_frame_a, Transform &r_frame_b) const;
	// The same for the pivot point alone.
	void _get_local_points(PhysicsBody *p_body_a, PhysicsBody *p_body_b, Vector3 &r_point_a, Vector3 &r_point_b) const;

	static void _bind_methods();

public:
	void set_node_a(const NodePath &p_node_a);
	NodePath get_node_a() const { return node_a; }
	void set_node_b(const NodePath &p_node_b);
	NodePath get_node_b() const { return node_b; }
	void set_solver_priority(int p_priority);
	int get_solver_priority() const { return solver_priority; }

	RID get_joint() const { return joint; }
};

// Pins one point of two bodies together.
class PinJoint : public Joint {
	OV_CLASS(PinJoint, Joint);

public:
	enum Param : int {
		PARAM_BIAS = PhysicsServer::PIN_JOINT_BIAS,
		PARAM_DAMPING = PhysicsServer::PIN_JOINT_DAMPING,
		PARAM_IMPULSE_CLAMP = PhysicsServer::PIN_JOINT_IMPULSE_CLAMP,
	};

private:
	float params[3] = { 0.3f, 1.0f, 0.0f };

protected:
	RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;
	static void _bind_methods();

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;
};

// Two bodies turning about the z axis of the joint frame, with an optional
// angular limit and a velocity motor.
class HingeJoint : public Joint {
	OV_CLASS(HingeJoint, Joint);

public:
	enum Param : int {
		PARAM_BIAS = PhysicsServer::HINGE_JOINT_BIAS,
		PARAM_LIMIT_UPPER = PhysicsServer::HINGE_JOINT_LIMIT_UPPER,
		PARAM_LIMIT_LOWER = PhysicsServer::HINGE_JOINT_LIMIT_LOWER,
		PARAM_LIMIT_BIAS = PhysicsServer::HINGE_JOINT_LIMIT_BIAS,
		PARAM_LIMIT_SOFTNESS = PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS,
		PARAM_LIMIT_RELAXATION = PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION,
		PARAM_MOTOR_TARGET_VELOCITY = PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY,
		PARAM_MOTOR_MAX_IMPULSE = PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE,
		PARAM_MAX
	};
	enum Flag : int {
		FLAG_USE_LIMIT = PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT,
		FLAG_ENABLE_MOTOR = PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR,
		FLAG_MAX
	};

private:
	// The limits in radians: +-pi/2 as 32-bit floats.
	float params[PARAM_MAX] = { 0.3f, float(Math_PI / 2), float(-Math_PI / 2), 0.3f, 0.9f, 1.0f, 1.0f, 1.0f };
	bool flags[FLAG_MAX] = { false, false };

	void _set_upper_limit(float p_degrees);
	float _get_upper_limit() const;
	void _set_lower_limit(float p_degrees);
	float _get_lower_limit() const;

protected:
	RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;
	static void _bind_methods();

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;
	void set_flag(Flag p_flag, bool p_enabled);
	bool get_flag(Flag p_flag) const;
};

// Two bodies sliding along and turning about the x axis of the joint frame,
// within linear and angular limits.
class SliderJoint : public Joint {
	OV_CLASS(SliderJoint, Joint);

public:
	enum Param : int {
		PARAM_LINEAR_LIMIT_UPPER = PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER,
		PARAM_LINEAR_LIMIT_LOWER,
		PARAM_LINEAR_LIMIT_SOFTNESS,
		PARAM_LINEAR_LIMIT_RESTITUTION,
		PARAM_LINEAR_LIMIT_DAMPING,
		PARAM_LINEAR_MOTION_SOFTNESS,
		PARAM_LINEAR_MOTION_RESTITUTION,
		PARAM_LINEAR_MOTION_DAMPING,
		PARAM_LINEAR_ORTHOGONAL_SOFTNESS,
		PARAM_LINEAR_ORTHOGONAL_RESTITUTION,
		PARAM_LINEAR_ORTHOGONAL_DAMPING,
		PARAM_ANGULAR_LIMIT_UPPER,
		PARAM_ANGULAR_LIMIT_LOWER,
		PARAM_ANGULAR_LIMIT_SOFTNESS,
		PARAM_ANGULAR_LIMIT_RESTITUTION,
		PARAM_ANGULAR_LIMIT_DAMPING,
		PARAM_ANGULAR_MOTION_SOFTNESS,
		PARAM_ANGULAR_MOTION_RESTITUTION,
		PARAM_ANGULAR_MOTION_DAMPING,
		PARAM_ANGULAR_ORTHOGONAL_SOFTNESS,
		PARAM_ANGULAR_ORTHOGONAL_RESTITUTION,
		PARAM_ANGULAR_ORTHOGONAL_DAMPING,
		PARAM_MAX
	};

private:
	// Distances in world units, angles in radians.
	float params[PARAM_MAX] = {
		1.0f, -1.0f, 1.0f, 0.7f, 1.0f, // linear limit
		1.0f, 0.7f, 0.0f, // linear motion
		1.0f, 0.7f, 1.0f, // linear orthogonal
		0.0f, 0.0f, 1.0f, 0.7f, 0.0f, // angular limit
		1.0f, 0.7f, 1.0f, // angular motion
		1.0f, 0.7f, 1.0f, // angular orthogonal
	};

	void _set_upper_limit_angular(float p_degrees);
	float _get_upper_limit_angular() const;
	void _set_lower_limit_angular(float p_degrees);
	float _get_lower_limit_angular() const;

protected:
	RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;
	static void _bind_methods();

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;
};

// Limits how far the bodies swing away from the x axis of the joint frame
// (a cone) and twist about it.
class ConeTwistJoint : public Joint {
	OV_CLASS(ConeTwistJoint, Joint);

public:
	enum Param : int {
		PARAM_SWING_SPAN = PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN,
		PARAM_TWIST_SPAN = PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN,
		PARAM_BIAS = PhysicsServer::CONE_TWIST_JOINT_BIAS,
		PARAM_SOFTNESS = PhysicsServer::CONE_TWIST_JOINT_SOFTNESS,
		PARAM_RELAXATION = PhysicsServer::CONE_TWIST_JOINT_RELAXATION,
		PARAM_MAX
	};

private:
	// The spans in radians: pi/4 and pi as 32-bit floats.
	float params[PARAM_MAX] = { float(Math_PI / 4), float(Math_PI), 0.3f, 0.8f, 1.0f };

	void _set_swing_span(float p_degrees);
	float _get_swing_span() const;
	void _set_twist_span(float p_degrees);
	float _get_twist_span() const;

protected:
	RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;
	static void _bind_methods();

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;
};

// Each axis of the joint frame (x 0, y 1, z 2, as the server numbers them)
// has its own linear limit, angular limit and angular motor.
class Generic6DOFJoint : public Joint {
	OV_CLASS(Generic6DOFJoint, Joint);

public:
	enum Param : int {
		PARAM_LINEAR_LOWER_LIMIT = PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT,
		PARAM_LINEAR_UPPER_LIMIT,
		PARAM_LINEAR_LIMIT_SOFTNESS,
		PARAM_LINEAR_RESTITUTION,
		PARAM_LINEAR_DAMPING,
		PARAM_ANGULAR_LOWER_LIMIT,
		PARAM_ANGULAR_UPPER_LIMIT,
		PARAM_ANGULAR_LIMIT_SOFTNESS,
		PARAM_ANGULAR_DAMPING,
		PARAM_ANGULAR_RESTITUTION,
		PARAM_ANGULAR_FORCE_LIMIT,
		PARAM_ANGULAR_ERP,
		PARAM_ANGULAR_MOTOR_TARGET_VELOCITY,
		PARAM_ANGULAR_MOTOR_FORCE_LIMIT,
		PARAM_MAX
	};
	enum Flag : int {
		FLAG_ENABLE_LINEAR_LIMIT = PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT,
		FLAG_ENABLE_ANGULAR_LIMIT = PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT,
		FLAG_ENABLE_MOTOR = PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR,
		FLAG_MAX
	};

private:
	// One block per axis, x, y, z; angles in radians.
	float params[3][PARAM_MAX] = {};
	bool flags[3][FLAG_MAX] = {};

	void _set_axis_param(int p_axis, Param p_param, float p_value);
	float _get_axis_param(int p_axis, Param p_param) const;
	void _set_axis_flag(int p_axis, Flag p_flag, bool p_value);
	bool _get_axis_flag(int p_axis, Flag p_flag) const;

	// The degree forms of the angular limits, one pair per axis.
	template <int AXIS, int PARAM>
	void _set_angle(float p_degrees);
	template <int AXIS, int PARAM>
	float _get_angle() const;

protected:
	RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;
	static void _bind_methods();

public:
	void set_param_x(Param p_param, float p_value) { _set_axis_param(0, p_param, p_value); }
	float get_param_x(Param p_param) const { return _get_axis_param(0, p_param); }
	void set_param_y(Param p_param, float p_value) { _set_axis_param(1, p_param, p_value); }
	float get_param_y(Param p_param) const { return _get_axis_param(1, p_param); }
	void set_param_z(Param p_param, float p_value) { _set_axis_param(2, p_param, p_value); }
	float get_param_z(Param p_param) const { return _get_axis_param(2, p_param); }

	void set_flag_x(Flag p_flag, bool p_value) { _set_axis_flag(0, p_flag, p_value); }
	bool get_flag_x(Flag p_flag) const { return _get_axis_flag(0, p_flag); }
	void set_flag_y(Flag p_flag, bool p_value) { _set_axis_flag(1, p_flag, p_value); }
	bool get_flag_y(Flag p_flag) const { return _get_axis_flag(1, p_flag); }
	void set_flag_z(Flag p_flag, bool p_value) { _set_axis_flag(2, p_flag, p_value); }
	bool get_flag_z(Flag p_flag) const { return _get_axis_flag(2, p_flag); }

	Generic6DOFJoint();
};
