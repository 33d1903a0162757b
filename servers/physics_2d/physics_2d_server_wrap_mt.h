#pragma once

// The 2D physics server behind a command queue, so other threads may call it.
//
// Null implementation standing in for the real wrapper (command queue and,
// for thread model 2, a physics thread of its own): every call goes straight
// to the wrapped server on the calling thread; the thread request is only
// remembered. The wrapper owns the wrapped server.

#include "core/os/memory.h"
#include "servers/physics_2d_server.h"

class Physics2DServerWrapMT : public Physics2DServer {
	OV_CLASS(Physics2DServerWrapMT, Physics2DServer);

	Physics2DServer *physics_2d_server;
	bool create_thread;

	// "physics_2d/thread_model": 0 single-safe (no wrapper), 1 wrapped on the
	// main thread, 2 a thread of its own. Defaults to 1.
	static int _get_thread_model();

public:
	RID shape_create(ShapeType p_shape) override { return physics_2d_server->shape_create(p_shape); }
	void shape_set_data(RID p_shape, const Variant &p_data) override { physics_2d_server->shape_set_data(p_shape, p_data); }
	void shape_set_custom_solver_bias(RID p_shape, float p_bias) override { physics_2d_server->shape_set_custom_solver_bias(p_shape, p_bias); }
	ShapeType shape_get_type(RID p_shape) const override { return physics_2d_server->shape_get_type(p_shape); }
	Variant shape_get_data(RID p_shape) const override { return physics_2d_server->shape_get_data(p_shape); }
	float shape_get_custom_solver_bias(RID p_shape) const override { return physics_2d_server->shape_get_custom_solver_bias(p_shape); }
	bool shape_collide(RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) override { return physics_2d_server->shape_collide(p_shape_A, p_xform_A, p_motion_A, p_shape_B, p_xform_B, p_motion_B, r_results, p_result_max, r_result_count); }
	RID space_create() override { return physics_2d_server->space_create(); }
	void space_set_active(RID p_space, bool p_active) override { physics_2d_server->space_set_active(p_space, p_active); }
	bool space_is_active(RID p_space) const override { return physics_2d_server->space_is_active(p_space); }
	void space_set_param(RID p_space, SpaceParameter p_param, float p_value) override { physics_2d_server->space_set_param(p_space, p_param, p_value); }
	float space_get_param(RID p_space, SpaceParameter p_param) const override { return physics_2d_server->space_get_param(p_space, p_param); }
	Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override { return physics_2d_server->space_get_direct_state(p_space); }
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override { physics_2d_server->space_set_debug_contacts(p_space, p_max_contacts); }
	Vector<Vector2> space_get_contacts(RID p_space) const override { return physics_2d_server->space_get_contacts(p_space); }
	int space_get_contact_count(RID p_space) const override { return physics_2d_server->space_get_contact_count(p_space); }
	RID area_create() override { return physics_2d_server->area_create(); }
	void area_set_space(RID p_area, RID p_space) override { physics_2d_server->area_set_space(p_area, p_space); }
	RID area_get_space(RID p_area) const override { return physics_2d_server->area_get_space(p_area); }
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override { physics_2d_server->area_set_space_override_mode(p_area, p_mode); }
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override { return physics_2d_server->area_get_space_override_mode(p_area); }
	void area_add_shape(RID p_area, RID p_shape, const Matrix32 &p_transform) override { physics_2d_server->area_add_shape(p_area, p_shape, p_transform); }
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override { physics_2d_server->area_set_shape(p_area, p_shape_idx, p_shape); }
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Matrix32 &p_transform) override { physics_2d_server->area_set_shape_transform(p_area, p_shape_idx, p_transform); }
	int area_get_shape_count(RID p_area) const override { return physics_2d_server->area_get_shape_count(p_area); }
	RID area_get_shape(RID p_area, int p_shape_idx) const override { return physics_2d_server->area_get_shape(p_area, p_shape_idx); }
	Matrix32 area_get_shape_transform(RID p_area, int p_shape_idx) const override { return physics_2d_server->area_get_shape_transform(p_area, p_shape_idx); }
	void area_remove_shape(RID p_area, int p_shape_idx) override { physics_2d_server->area_remove_shape(p_area, p_shape_idx); }
	void area_clear_shapes(RID p_area) override { physics_2d_server->area_clear_shapes(p_area); }
	void area_attach_object_instance_ID(RID p_area, uint32_t p_ID) override { physics_2d_server->area_attach_object_instance_ID(p_area, p_ID); }
	uint32_t area_get_object_instance_ID(RID p_area) const override { return physics_2d_server->area_get_object_instance_ID(p_area); }
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override { physics_2d_server->area_set_param(p_area, p_param, p_value); }
	void area_set_transform(RID p_area, const Matrix32 &p_transform) override { physics_2d_server->area_set_transform(p_area, p_transform); }
	Variant area_get_param(RID p_area, AreaParameter p_param) const override { return physics_2d_server->area_get_param(p_area, p_param); }
	Matrix32 area_get_transform(RID p_area) const override { return physics_2d_server->area_get_transform(p_area); }
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override { physics_2d_server->area_set_collision_mask(p_area, p_mask); }
	void area_set_layer_mask(RID p_area, uint32_t p_mask) override { physics_2d_server->area_set_layer_mask(p_area, p_mask); }
	void area_set_monitorable(RID p_area, bool p_monitorable) override { physics_2d_server->area_set_monitorable(p_area, p_monitorable); }
	void area_set_pickable(RID p_area, bool p_pickable) override { physics_2d_server->area_set_pickable(p_area, p_pickable); }
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override { physics_2d_server->area_set_monitor_callback(p_area, p_receiver, p_method); }
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override { physics_2d_server->area_set_area_monitor_callback(p_area, p_receiver, p_method); }
	RID body_create(BodyMode p_mode, bool p_init_sleeping) override { return physics_2d_server->body_create(p_mode, p_init_sleeping); }
	void body_set_space(RID p_body, RID p_space) override { physics_2d_server->body_set_space(p_body, p_space); }
	RID body_get_space(RID p_body) const override { return physics_2d_server->body_get_space(p_body); }
	void body_set_mode(RID p_body, BodyMode p_mode) override { physics_2d_server->body_set_mode(p_body, p_mode); }
	BodyMode body_get_mode(RID p_body) const override { return physics_2d_server->body_get_mode(p_body); }
	void body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_transform) override { physics_2d_server->body_add_shape(p_body, p_shape, p_transform); }
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override { physics_2d_server->body_set_shape(p_body, p_shape_idx, p_shape); }
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Matrix32 &p_transform) override { physics_2d_server->body_set_shape_transform(p_body, p_shape_idx, p_transform); }
	void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) override { physics_2d_server->body_set_shape_metadata(p_body, p_shape_idx, p_metadata); }
	int body_get_shape_count(RID p_body) const override { return physics_2d_server->body_get_shape_count(p_body); }
	RID body_get_shape(RID p_body, int p_shape_idx) const override { return physics_2d_server->body_get_shape(p_body, p_shape_idx); }
	Matrix32 body_get_shape_transform(RID p_body, int p_shape_idx) const override { return physics_2d_server->body_get_shape_transform(p_body, p_shape_idx); }
	Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const override { return physics_2d_server->body_get_shape_metadata(p_body, p_shape_idx); }
	void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) override { physics_2d_server->body_set_shape_as_trigger(p_body, p_shape_idx, p_enable); }
	bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const override { return physics_2d_server->body_is_shape_set_as_trigger(p_body, p_shape_idx); }
	void body_remove_shape(RID p_body, int p_shape_idx) override { physics_2d_server->body_remove_shape(p_body, p_shape_idx); }
	void body_clear_shapes(RID p_body) override { physics_2d_server->body_clear_shapes(p_body); }
	void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) override { physics_2d_server->body_attach_object_instance_ID(p_body, p_ID); }
	uint32_t body_get_object_instance_ID(RID p_body) const override { return physics_2d_server->body_get_object_instance_ID(p_body); }
	void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) override { physics_2d_server->body_set_continuous_collision_detection_mode(p_body, p_mode); }
	CCDMode body_get_continuous_collision_detection_mode(RID p_body) const override { return physics_2d_server->body_get_continuous_collision_detection_mode(p_body); }
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override { physics_2d_server->body_set_layer_mask(p_body, p_mask); }
	uint32_t body_get_layer_mask(RID p_body) const override { return physics_2d_server->body_get_layer_mask(p_body); }
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override { physics_2d_server->body_set_collision_mask(p_body, p_mask); }
	uint32_t body_get_collision_mask(RID p_body) const override { return physics_2d_server->body_get_collision_mask(p_body); }
	void body_set_param(RID p_body, BodyParameter p_param, float p_value) override { physics_2d_server->body_set_param(p_body, p_param, p_value); }
	float body_get_param(RID p_body, BodyParameter p_param) const override { return physics_2d_server->body_get_param(p_body, p_param); }
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_value) override { physics_2d_server->body_set_state(p_body, p_state, p_value); }
	Variant body_get_state(RID p_body, BodyState p_state) const override { return physics_2d_server->body_get_state(p_body, p_state); }
	void body_set_applied_force(RID p_body, const Vector2 &p_force) override { physics_2d_server->body_set_applied_force(p_body, p_force); }
	Vector2 body_get_applied_force(RID p_body) const override { return physics_2d_server->body_get_applied_force(p_body); }
	void body_set_applied_torque(RID p_body, float p_torque) override { physics_2d_server->body_set_applied_torque(p_body, p_torque); }
	float body_get_applied_torque(RID p_body) const override { return physics_2d_server->body_get_applied_torque(p_body); }
	void body_apply_impulse(RID p_body, const Vector2 &p_pos, const Vector2 &p_impulse) override { physics_2d_server->body_apply_impulse(p_body, p_pos, p_impulse); }
	void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) override { physics_2d_server->body_set_axis_velocity(p_body, p_axis_velocity); }
	void body_add_collision_exception(RID p_body, RID p_body_b) override { physics_2d_server->body_add_collision_exception(p_body, p_body_b); }
	void body_remove_collision_exception(RID p_body, RID p_body_b) override { physics_2d_server->body_remove_collision_exception(p_body, p_body_b); }
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override { physics_2d_server->body_get_collision_exceptions(p_body, p_exceptions); }
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override { physics_2d_server->body_set_max_contacts_reported(p_body, p_contacts); }
	int body_get_max_contacts_reported(RID p_body) const override { return physics_2d_server->body_get_max_contacts_reported(p_body); }
	void body_set_one_way_collision_direction(RID p_body, const Vector2 &p_direction) override { physics_2d_server->body_set_one_way_collision_direction(p_body, p_direction); }
	Vector2 body_get_one_way_collision_direction(RID p_body) const override { return physics_2d_server->body_get_one_way_collision_direction(p_body); }
	void body_set_one_way_collision_max_depth(RID p_body, float p_max_depth) override { physics_2d_server->body_set_one_way_collision_max_depth(p_body, p_max_depth); }
	float body_get_one_way_collision_max_depth(RID p_body) const override { return physics_2d_server->body_get_one_way_collision_max_depth(p_body); }
	void body_set_contacts_reported_depth_treshold(RID p_body, float p_threshold) override { physics_2d_server->body_set_contacts_reported_depth_treshold(p_body, p_threshold); }
	float body_get_contacts_reported_depth_treshold(RID p_body) const override { return physics_2d_server->body_get_contacts_reported_depth_treshold(p_body); }
	void body_set_omit_force_integration(RID p_body, bool p_omit) override { physics_2d_server->body_set_omit_force_integration(p_body, p_omit); }
	bool body_is_omitting_force_integration(RID p_body) const override { return physics_2d_server->body_is_omitting_force_integration(p_body); }
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) override { physics_2d_server->body_set_force_integration_callback(p_body, p_receiver, p_method, p_udata); }
	bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) override { return physics_2d_server->body_collide_shape(p_body, p_body_shape, p_shape, p_shape_xform, p_motion, r_results, p_result_max, r_result_count); }
	void body_set_pickable(RID p_body, bool p_pickable) override { physics_2d_server->body_set_pickable(p_body, p_pickable); }
	bool body_test_motion(RID p_body, const Vector2 &p_motion, float p_margin, MotionResult *r_result) override { return physics_2d_server->body_test_motion(p_body, p_motion, p_margin, r_result); }
	void joint_set_param(RID p_joint, JointParam p_param, float p_value) override { physics_2d_server->joint_set_param(p_joint, p_param, p_value); }
	float joint_get_param(RID p_joint, JointParam p_param) const override { return physics_2d_server->joint_get_param(p_joint, p_param); }
	RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b) override { return physics_2d_server->pin_joint_create(p_anchor, p_body_a, p_body_b); }
	RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) override { return physics_2d_server->groove_joint_create(p_a_groove1, p_a_groove2, p_b_anchor, p_body_a, p_body_b); }
	RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b) override { return physics_2d_server->damped_spring_joint_create(p_anchor_a, p_anchor_b, p_body_a, p_body_b); }
	void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, float p_value) override { physics_2d_server->damped_string_joint_set_param(p_joint, p_param, p_value); }
	float damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const override { return physics_2d_server->damped_string_joint_get_param(p_joint, p_param); }
	JointType joint_get_type(RID p_joint) const override { return physics_2d_server->joint_get_type(p_joint); }
	void free(RID p_rid) override { physics_2d_server->free(p_rid); }
	void set_active(bool p_active) override { physics_2d_server->set_active(p_active); }
	void init() override { physics_2d_server->init(); }
	void step(float p_step) override { physics_2d_server->step(p_step); }
	void sync() override { physics_2d_server->sync(); }
	void flush_queries() override { physics_2d_server->flush_queries(); }
	void end_sync() override { physics_2d_server->end_sync(); }
	void finish() override { physics_2d_server->finish(); }
	int get_process_info(ProcessInfo p_info) override { return physics_2d_server->get_process_info(p_info); }

	Physics2DServer *get_wrapped_server() const { return physics_2d_server; }
	bool has_physics_thread() const { return create_thread; }

	// The server for the configured thread model: a bare T for model 0, else
	// a T inside a wrapper (with a thread of its own unless the model is 1).
	template <class T>
	static Physics2DServer *init_server() {
		int model = _get_thread_model();
		if (model == 0)
			return memnew(T);
		return memnew(Physics2DServerWrapMT(memnew(T), model != 1));
	}

	Physics2DServerWrapMT(Physics2DServer *p_contained, bool p_create_thread);
	~Physics2DServerWrapMT();
};
