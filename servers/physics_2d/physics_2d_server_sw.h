#pragma once

// The engine's own 2D physics server. It owns every shape, space, area,
// body and joint behind RID handles (one table per kind; an operation only
// looks in the table of the kind it expects), steps the active spaces once
// per fixed step through Step2DSW, runs their callbacks in flush_queries
// and answers the direct-state queries of a space between steps.
//
// Callbacks (force integration, area monitors) may call back into the
// server. While flush_queries runs, free() only queues the handle: the
// objects being reported stay alive until the flush ends, when the queued
// frees run in order. The active spaces are walked from a snapshot of
// their handles, so a callback that activates, deactivates or frees a space
// never breaks the walk.

#include "core/os/memory.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/joints_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"
#include "servers/physics_2d_server.h"

#include <atomic>
#include <vector>

class Physics2DServerSW : public Physics2DServer {
	OV_CLASS(Physics2DServerSW, Physics2DServer);

	friend class Physics2DDirectSpaceStateSW;
	friend class Physics2DDirectBodyStateSW;

	bool active = true;
	int iterations = 0;
	// Set between sync and end_sync: the sync window. Written by the physics
	// thread's step too, and read by the direct state on the main thread.
	std::atomic<bool> doing_sync{ false };
	float last_step = 0.001f;
	uint64_t steps = 0;

	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;

	bool using_threads = false;

	Step2DSW *stepper = nullptr;
	Set<RID> active_spaces; // stepped in ascending handle order

	Physics2DDirectBodyStateSW *direct_state = nullptr;

	bool flushing = false;
	Vector<RID> pending_frees;       // frees asked for during flush_queries
	std::vector<RID> flush_snapshot; // the active spaces a flush walks

	mutable RID_Owner<Shape2DSW> shape_owner;
	mutable RID_Owner<Space2DSW> space_owner;
	mutable RID_Owner<Area2DSW> area_owner;
	mutable RID_Owner<Body2DSW> body_owner;
	mutable RID_Owner<Joint2DSW> joint_owner;

	template <class T>
	static T *_lookup(RID_Owner<T> &p_owner, RID p_rid) { return p_owner.owns(p_rid) ? p_owner.get(p_rid) : nullptr; }

	Area2DSW *_area_or_default(RID p_rid) const;
	void _free_now(RID p_rid);

public:
	static Physics2DServerSW *singletonsw;

	// What _shape_col_cbk fills: contact pairs (point on A, point on B) in
	// ptr, at most max; when full, a new pair replaces the shallowest kept
	// one if it is deeper. With valid_dir set only contacts within 45
	// degrees of it and at most valid_depth deep are taken.
	struct ContactCollector {
		Vector2 valid_dir;
		float valid_depth = 0;
		int max = 0;
		int amount = 0;
		Vector2 *ptr = nullptr;
	};
	static void _shape_col_cbk(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);

	Shape2DSW *get_shape(RID p_rid) const { return _lookup(shape_owner, p_rid); }

	RID shape_create(ShapeType p_shape) override;
	void shape_set_data(RID p_shape, const Variant &p_data) override;
	void shape_set_custom_solver_bias(RID p_shape, float p_bias) override;
	ShapeType shape_get_type(RID p_shape) const override;
	Variant shape_get_data(RID p_shape) const override;
	float shape_get_custom_solver_bias(RID p_shape) const override;
	bool shape_collide(RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) override;

	RID space_create() override;
	void space_set_active(RID p_space, bool p_active) override;
	bool space_is_active(RID p_space) const override;
	void space_set_param(RID p_space, SpaceParameter p_param, float p_value) override;
	float space_get_param(RID p_space, SpaceParameter p_param) const override;
	Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override;
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override;
	Vector<Vector2> space_get_contacts(RID p_space) const override;
	int space_get_contact_count(RID p_space) const override;

	RID area_create() override;
	void area_set_space(RID p_area, RID p_space) override;
	RID area_get_space(RID p_area) const override;
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override;
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override;
	void area_add_shape(RID p_area, RID p_shape, const Matrix32 &p_transform) override;
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override;
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Matrix32 &p_transform) override;
	int area_get_shape_count(RID p_area) const override;
	RID area_get_shape(RID p_area, int p_shape_idx) const override;
	Matrix32 area_get_shape_transform(RID p_area, int p_shape_idx) const override;
	void area_remove_shape(RID p_area, int p_shape_idx) override;
	void area_clear_shapes(RID p_area) override;
	void area_attach_object_instance_ID(RID p_area, uint32_t p_ID) override;
	uint32_t area_get_object_instance_ID(RID p_area) const override;
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override;
	void area_set_transform(RID p_area, const Matrix32 &p_transform) override;
	Variant area_get_param(RID p_area, AreaParameter p_param) const override;
	Matrix32 area_get_transform(RID p_area) const override;
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override;
	void area_set_layer_mask(RID p_area, uint32_t p_mask) override;
	void area_set_monitorable(RID p_area, bool p_monitorable) override;
	void area_set_pickable(RID p_area, bool p_pickable) override;
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;

	RID body_create(BodyMode p_mode = BODY_MODE_RIGID, bool p_init_sleeping = false) override;
	void body_set_space(RID p_body, RID p_space) override;
	RID body_get_space(RID p_body) const override;
	void body_set_mode(RID p_body, BodyMode p_mode) override;
	BodyMode body_get_mode(RID p_body) const override;
	void body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_transform = Matrix32()) override;
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override;
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Matrix32 &p_transform) override;
	void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) override;
	int body_get_shape_count(RID p_body) const override;
	RID body_get_shape(RID p_body, int p_shape_idx) const override;
	Matrix32 body_get_shape_transform(RID p_body, int p_shape_idx) const override;
	Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const override;
	void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) override;
	bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const override;
	void body_remove_shape(RID p_body, int p_shape_idx) override;
	void body_clear_shapes(RID p_body) override;
	void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) override;
	uint32_t body_get_object_instance_ID(RID p_body) const override;
	void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) override;
	CCDMode body_get_continuous_collision_detection_mode(RID p_body) const override;
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override;
	uint32_t body_get_layer_mask(RID p_body) const override;
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override;
	uint32_t body_get_collision_mask(RID p_body) const override;
	void body_set_param(RID p_body, BodyParameter p_param, float p_value) override;
	float body_get_param(RID p_body, BodyParameter p_param) const override;
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override;
	Variant body_get_state(RID p_body, BodyState p_state) const override;
	void body_set_applied_force(RID p_body, const Vector2 &p_force) override;
	Vector2 body_get_applied_force(RID p_body) const override;
	void body_set_applied_torque(RID p_body, float p_torque) override;
	float body_get_applied_torque(RID p_body) const override;
	void body_apply_impulse(RID p_body, const Vector2 &p_pos, const Vector2 &p_impulse) override;
	void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) override;
	void body_add_collision_exception(RID p_body, RID p_body_b) override;
	void body_remove_collision_exception(RID p_body, RID p_body_b) override;
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override;
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override;
	int body_get_max_contacts_reported(RID p_body) const override;
	void body_set_one_way_collision_direction(RID p_body, const Vector2 &p_direction) override;
	Vector2 body_get_one_way_collision_direction(RID p_body) const override;
	void body_set_one_way_collision_max_depth(RID p_body, float p_max_depth) override;
	float body_get_one_way_collision_max_depth(RID p_body) const override;
	void body_set_contacts_reported_depth_treshold(RID p_body, float p_threshold) override;
	float body_get_contacts_reported_depth_treshold(RID p_body) const override;
	void body_set_omit_force_integration(RID p_body, bool p_omit) override;
	bool body_is_omitting_force_integration(RID p_body) const override;
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata = Variant()) override;
	bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) override;
	void body_set_pickable(RID p_body, bool p_pickable) override;
	bool body_test_motion(RID p_body, const Vector2 &p_motion, float p_margin = 0.001, MotionResult *r_result = nullptr) override;

	void joint_set_param(RID p_joint, JointParam p_param, float p_value) override;
	float joint_get_param(RID p_joint, JointParam p_param) const override;
	RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b = RID()) override;
	RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) override;
	RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b = RID()) override;
	void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, float p_value) override;
	float damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const override;
	JointType joint_get_type(RID p_joint) const override;

	void free(RID p_rid) override;
	void set_active(bool p_active) override;
	void init() override;
	// A step of 0, a negative or a non-finite one does nothing (it would
	// divide by zero in the solver and spread NaN through every body).
	void step(float p_step) override;
	void sync() override;
	void flush_queries() override;
	void end_sync() override;
	void finish() override;
	int get_process_info(ProcessInfo p_info) override;

	bool is_active() const { return active; }
	uint64_t get_step_count() const { return steps; } // steps that ran
	bool is_threaded() const { return using_threads; }
	// Whether the direct state of p_space may answer now: never while the
	// space is stepped, and with a physics thread of its own only inside the
	// sync window, while that thread is idle. The same rule for handing the
	// state out and for every query made through it, so that a state kept
	// by a script answers no later than it could be had.
	static constexpr const char *SPACE_STATE_UNAVAILABLE = "Space state is inaccesible right now, wait for iteration or fixed process notification.";
	bool is_space_state_available(const Space2DSW *p_space) const { return !(using_threads && !doing_sync.load()) && !p_space->is_locked(); }
	// Every space's consistency walk (tests and fuzzing).
	bool check_invariants() const;
	// The stepper, for tests that compare its two ways of solving (null
	// outside init and finish).
	Step2DSW *get_stepper() const { return stepper; }

	Physics2DServerSW();
	// Frees whatever callers left registered, so that a server made and
	// dropped by a test or a tool leaks nothing.
	~Physics2DServerSW();
};
