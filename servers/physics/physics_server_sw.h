#pragma once

// The engine's own 3D physics server. It owns every shape, space, area,
// body and joint behind RID handles (one table per kind; an operation only
// looks in the table of the kind it expects), steps the active spaces once
// per fixed step through StepSW, runs their callbacks in flush_queries and
// answers the direct-state queries of a space from flush_queries to the
// next step.
//
// Callbacks (force integration, area monitors) may call back into the
// server. While flush_queries runs, free() only queues the handle: the
// objects being reported stay alive until the flush ends, when the queued
// frees run in order. The active spaces are walked from a snapshot of
// their handles, so a callback that activates, deactivates or frees a space
// never breaks the walk. Spaces are stepped in the order of their handles,
// never of their addresses, so results do not depend on the allocator.

#include "core/os/memory.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/joints/joint_sw.h"
#include "servers/physics/shape_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics/step_sw.h"
#include "servers/physics_server.h"

#include <atomic>
#include <vector>

class PhysicsServerSW : public PhysicsServer {
	OV_CLASS(PhysicsServerSW, PhysicsServer);

	friend class PhysicsDirectSpaceStateSW;
	friend class PhysicsDirectBodyStateSW;

	bool active = true;
	int iterations = 0;
	// From flush_queries (or init) to the next step; closed before init.
	std::atomic<bool> direct_access_open{ false };
	float step_time = 0.001f;
	uint64_t steps = 0;

	int island_count = 0;
	int active_object_count = 0;
	int collision_pair_count = 0;

	StepSW *stepper = nullptr;
	Set<RID> active_spaces; // stepped in ascending handle order

	PhysicsDirectBodyStateSW *body_state = nullptr;

	bool flushing = false;
	Vector<RID> pending_frees;       // frees asked for during flush_queries
	std::vector<RID> flush_snapshot; // the active spaces a flush walks

	mutable RID_Owner<ShapeSW> shape_owner;
	mutable RID_Owner<SpaceSW> space_owner;
	mutable RID_Owner<AreaSW> area_owner;
	mutable RID_Owner<BodySW> body_owner;
	mutable RID_Owner<JointSW> joint_owner;

	// A membership test: null, without a report, for a handle the table
	// does not hold.
	template <class T>
	static T *_lookup(const RID_Owner<T> &p_owner, const RID &p_rid) { return p_owner.get_or_null(p_rid); }
	// The handle operations' lookup: a handle the table does not hold is
	// reported by the table first ("Condition ' !elem ' is true."), then by
	// the operation with its own condition.
	template <class T>
	static T *_find(RID_Owner<T> &p_owner, const RID &p_rid) { return p_owner.get(p_rid); }

	AreaSW *_area_or_default(RID p_rid) const;
	void _free_now(RID p_rid);
	// The checks every joint creation makes; null (with an error) when refused.
	bool _joint_bodies(RID p_body_A, RID p_body_B, BodySW *&r_A, BodySW *&r_B);
	RID _joint_register(JointSW *p_joint);
	// The joint of that kind; null (with an error ending in " returned: "
	// and p_returned when given) when there is none.
	JointSW *_joint_of(RID p_joint, JointType p_type, const char *p_returned = nullptr) const;

public:
	static PhysicsServerSW *singletonsw;

	// What _shape_col_cbk fills: contact pairs (point on A, point on B) in
	// points, at most capacity; when full, a new pair replaces the stored
	// pair whose points are closest unless the new one's are closer still.
	struct ContactPairBuffer {
		int capacity = 0;
		int count = 0;
		Vector3 *points = nullptr;
	};
	static void _shape_col_cbk(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata);

	ShapeSW *get_shape(RID p_rid) const { return _lookup(shape_owner, p_rid); }

	RID shape_create(ShapeType p_shape) override;
	void shape_set_data(RID p_shape, const Variant &p_data) override;
	void shape_set_custom_solver_bias(RID p_shape, float p_bias) override;
	ShapeType shape_get_type(RID p_shape) const override;
	Variant shape_get_data(RID p_shape) const override;
	float shape_get_custom_solver_bias(RID p_shape) const override;

	RID space_create() override;
	void space_set_active(RID p_space, bool p_active) override;
	bool space_is_active(RID p_space) const override;
	void space_set_param(RID p_space, SpaceParameter p_param, float p_value) override;
	float space_get_param(RID p_space, SpaceParameter p_param) const override;
	PhysicsDirectSpaceState *space_get_direct_state(RID p_space) override;
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override;
	Vector<Vector3> space_get_contacts(RID p_space) const override;
	int space_get_contact_count(RID p_space) const override;

	RID area_create() override;
	void area_set_space(RID p_area, RID p_space) override;
	RID area_get_space(RID p_area) const override;
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override;
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override;
	void area_add_shape(RID p_area, RID p_shape, const Transform &p_transform) override;
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override;
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) override;
	int area_get_shape_count(RID p_area) const override;
	RID area_get_shape(RID p_area, int p_shape_idx) const override;
	Transform area_get_shape_transform(RID p_area, int p_shape_idx) const override;
	void area_remove_shape(RID p_area, int p_shape_idx) override;
	void area_clear_shapes(RID p_area) override;
	void area_attach_object_instance_ID(RID p_area, uint32_t p_ID) override;
	uint32_t area_get_object_instance_ID(RID p_area) const override;
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override;
	void area_set_transform(RID p_area, const Transform &p_transform) override;
	Variant area_get_param(RID p_area, AreaParameter p_param) const override;
	Transform area_get_transform(RID p_area) const override;
	void area_set_monitorable(RID p_area, bool p_monitorable) override;
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	void area_set_ray_pickable(RID p_area, bool p_enable) override;
	bool area_is_ray_pickable(RID p_area) const override;

	RID body_create(BodyMode p_mode, bool p_init_sleeping) override;
	void body_set_space(RID p_body, RID p_space) override;
	RID body_get_space(RID p_body) const override;
	void body_set_mode(RID p_body, BodyMode p_mode) override;
	BodyMode body_get_mode(RID p_body, BodyMode p_mode) const override;
	void body_add_shape(RID p_body, RID p_shape, const Transform &p_transform) override;
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override;
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) override;
	int body_get_shape_count(RID p_body) const override;
	RID body_get_shape(RID p_body, int p_shape_idx) const override;
	Transform body_get_shape_transform(RID p_body, int p_shape_idx) const override;
	void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) override;
	bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const override;
	void body_remove_shape(RID p_body, int p_shape_idx) override;
	void body_clear_shapes(RID p_body) override;
	void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) override;
	uint32_t body_get_object_instance_ID(RID p_body) const override;
	void body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) override;
	bool body_is_continuous_collision_detection_enabled(RID p_body) const override;
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override;
	uint32_t body_get_layer_mask(RID p_body, uint32_t p_mask) const override;
	void body_set_user_flags(RID p_body, uint32_t p_flags) override;
	uint32_t body_get_user_flags(RID p_body, uint32_t p_flags) const override;
	void body_set_param(RID p_body, BodyParameter p_param, float p_value) override;
	float body_get_param(RID p_body, BodyParameter p_param) const override;
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_value) override;
	Variant body_get_state(RID p_body, BodyState p_state) const override;
	void body_set_applied_force(RID p_body, const Vector3 &p_force) override;
	Vector3 body_get_applied_force(RID p_body) const override;
	void body_set_applied_torque(RID p_body, const Vector3 &p_torque) override;
	Vector3 body_get_applied_torque(RID p_body) const override;
	void body_apply_impulse(RID p_body, const Vector3 &p_pos, const Vector3 &p_impulse) override;
	void body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) override;
	void body_set_axis_lock(RID p_body, BodyAxisLock p_lock) override;
	BodyAxisLock body_get_axis_lock(RID p_body) const override;
	void body_add_collision_exception(RID p_body, RID p_body_b) override;
	void body_remove_collision_exception(RID p_body, RID p_body_b) override;
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override;
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override;
	int body_get_max_contacts_reported(RID p_body) const override;
	void body_set_contacts_reported_depth_treshold(RID p_body, float p_threshold) override;
	float body_get_contacts_reported_depth_treshold(RID p_body) const override;
	void body_set_omit_force_integration(RID p_body, bool p_omit) override;
	bool body_is_omitting_force_integration(RID p_body) const override;
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) override;
	void body_set_ray_pickable(RID p_body, bool p_enable) override;
	bool body_is_ray_pickable(RID p_body) const override;

	JointType joint_get_type(RID p_joint) const override;
	void joint_set_solver_priority(RID p_joint, int p_priority) override;
	int joint_get_solver_priority(RID p_joint) const override;
	RID joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) override;
	void pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) override;
	float pin_joint_get_param(RID p_joint, PinJointParam p_param) const override;
	void pin_joint_set_local_A(RID p_joint, const Vector3 &p_A) override;
	Vector3 pin_joint_get_local_A(RID p_joint) const override;
	void pin_joint_set_local_B(RID p_joint, const Vector3 &p_B) override;
	Vector3 pin_joint_get_local_B(RID p_joint) const override;
	RID joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B, const Transform &p_hinge_B) override;
	RID joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A, RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) override;
	void hinge_joint_set_param(RID p_joint, HingeJointParam p_param, float p_value) override;
	float hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const override;
	void hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) override;
	bool hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const override;
	RID joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override;
	void slider_joint_set_param(RID p_joint, SliderJointParam p_param, float p_value) override;
	float slider_joint_get_param(RID p_joint, SliderJointParam p_param) const override;
	RID joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override;
	void cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, float p_value) override;
	float cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const override;
	RID joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override;
	void generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, float p_value) override;
	float generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) override;
	void generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_enable) override;
	bool generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) override;

	void free(RID p_rid) override;
	void set_active(bool p_active) override;
	void init() override;
	// A step of 0, a negative or a non-finite one does nothing (it would
	// divide by zero in the solver and spread NaN through every body).
	void step(float p_step) override;
	void sync() override;
	void flush_queries() override;
	void finish() override;
	int get_process_info(ProcessInfo p_info) override;

	bool is_active() const { return active; }
	uint64_t get_step_count() const { return steps; } // steps that ran
	static constexpr const char *SPACE_STATE_UNAVAILABLE = "Space state is inaccesible right now, wait for iteration or fixed process notification.";
	// Whether the direct state of p_space may answer now: from flush_queries
	// to the next step, and never while the space is stepped. The same rule
	// for handing the state out and for every query made through it, so
	// that a state kept by a script answers no later than it could be had.
	bool is_space_state_available(const SpaceSW *p_space) const { return direct_access_open.load() && !p_space->is_locked(); }
	// Every space's consistency walk (tests and fuzzing).
	bool check_invariants() const;

	PhysicsServerSW();
	// Frees whatever callers left registered, so that a server made and
	// dropped by a test or a tool leaks nothing.
	~PhysicsServerSW();
};
