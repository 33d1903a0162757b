#pragma once

// The 2D physics server behind a command queue, so that other threads may
// call it, and, for thread models other than 0 and 1, on a physics thread
// of its own that runs every queued call and the step while the main thread
// goes on with the frame.
//
// Who runs a call: the owner thread (the constructing thread, or the
// physics thread once it started) runs it directly; any other thread queues
// it, and waits when it needs a result. Setters never wait.
//
// The sync window: with a physics thread, sync() waits for the step queued
// by the last step(), drains every call queued after it and then holds the
// queue's lock until end_sync(). Inside the window the main thread owns the
// server (its calls, the query flush and the direct space state run on it
// while the physics thread is idle), and other threads' calls wait for the
// window to close. Outside it, the main-thread queries that must answer at
// once (shape tests, motion tests, debug contacts, process figures) first
// drain the queue and then run under the lock, never beside a step.

#include "core/command_queue_mt.h"
#include "core/os/memory.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_wrap_mt_waits.h"

#include <atomic>
#include <utility>

class Physics2DServerWrapMT : public Physics2DServer {
	// No OV_CLASS: the wrapper registers no class of its own and answers
	// type queries (get_type, is_type, the class database) as the server it
	// stands in for. Only C++ casts (cast_to) tell it apart.
public:
	static void *get_type_ptr_static() {
		static int ptr;
		return &ptr;
	}
	bool is_type_ptr(void *p_ptr) const override { return p_ptr == get_type_ptr_static() || Physics2DServer::is_type_ptr(p_ptr); }

private:

	Physics2DServer *physics_2d_server;
	mutable CommandQueueMT command_queue;
	std::atomic<Thread::ID> owner_thread;
	Thread::ID main_thread;
	bool exit_requested = false;
	Thread *physics_thread = nullptr;
	std::atomic<bool> thread_ready;
	bool create_thread;
	Semaphore *step_done = nullptr;
	bool first_sync = true;
	std::atomic<bool> finished{ false }; // finish() has run
	std::atomic<bool> in_window; // main thread inside sync..end_sync, queue lock held

	// "physics_2d/thread_model": 0 single-safe (no wrapper), 1 wrapped on the
	// main thread, anything else a thread of its own. Defaults to 1.
	static int _get_thread_model();

	static void _thread_callback(void *p_instance);
	void thread_loop();
	void thread_step(float p_delta);
	void thread_exit();
	void _sync_point(int, int) {}

	// Without a physics thread the main thread answers other threads'
	// waiting calls, at its step; with one, other threads' calls wait for
	// the sync window to close, and the main loop runs the frame's fixed
	// step inside it. Either way a wait the main thread makes there for
	// another thread (a join, a lock, a semaphore) runs the queue meanwhile
	// (Thread::WaitServer), or a loader thread that makes a shape, joined
	// there, would wait for the main thread for ever, and the main thread
	// for it.
	Thread::WaitServer wait_server;
	friend struct PhysicsWrapWaits<Physics2DServerWrapMT>;
	void _wake_nothing() {}

	bool _owner() const {
		Thread::ID caller = Thread::get_caller_ID();
		return caller == owner_thread.load() || (in_window.load() && caller == main_thread);
	}
	// Runs every call queued so far, and waits for it.
	void _drain() const { command_queue.push_and_wait(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_sync_point, 0, 0); }
	void _close_window();

	template <class M, class... A>
	void _cmd(M p_method, A... p_args) const {
		if (_owner())
			(physics_2d_server->*p_method)(p_args...);
		else
			command_queue.push(physics_2d_server, p_method, p_args...);
	}
	template <class R, class M, class... A>
	R _ret(M p_method, A... p_args) const {
		if (_owner())
			return (physics_2d_server->*p_method)(p_args...);
		R ret = R();
		command_queue.push_and_ret(physics_2d_server, p_method, p_args..., &ret);
		return ret;
	}
	template <class M, class... A>
	void _wait(M p_method, A... p_args) const {
		if (_owner())
			(physics_2d_server->*p_method)(p_args...);
		else
			command_queue.push_and_wait(physics_2d_server, p_method, p_args...);
	}
	// Runs on the calling thread, but with a physics thread and outside the
	// window only once the queue is drained, under the queue's lock.
	template <class R, class M, class... A>
	R _window_ret(M p_method, A &&...p_args) const {
		if (!create_thread || _owner())
			return (physics_2d_server->*p_method)(std::forward<A>(p_args)...);
		_drain();
		command_queue.lock();
		R ret = (physics_2d_server->*p_method)(std::forward<A>(p_args)...);
		command_queue.unlock();
		return ret;
	}

public:
	RID shape_create(ShapeType p_shape) override { return _ret<RID>(&Physics2DServer::shape_create, p_shape); }
	void shape_set_data(RID p_shape, const Variant &p_data) override { _cmd(&Physics2DServer::shape_set_data, p_shape, p_data); }
	void shape_set_custom_solver_bias(RID p_shape, float p_bias) override { _cmd(&Physics2DServer::shape_set_custom_solver_bias, p_shape, p_bias); }
	ShapeType shape_get_type(RID p_shape) const override { return _ret<ShapeType>(&Physics2DServer::shape_get_type, p_shape); }
	Variant shape_get_data(RID p_shape) const override { return _ret<Variant>(&Physics2DServer::shape_get_data, p_shape); }
	float shape_get_custom_solver_bias(RID p_shape) const override { return _ret<float>(&Physics2DServer::shape_get_custom_solver_bias, p_shape); }
	bool shape_collide(RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) override { CHECK_COND_V(main_thread != Thread::get_caller_ID(), false); return _window_ret<bool>(&Physics2DServer::shape_collide, p_shape_A, p_xform_A, p_motion_A, p_shape_B, p_xform_B, p_motion_B, r_results, p_result_max, r_result_count); }
	RID space_create() override { return _ret<RID>(&Physics2DServer::space_create); }
	void space_set_active(RID p_space, bool p_active) override { _cmd(&Physics2DServer::space_set_active, p_space, p_active); }
	bool space_is_active(RID p_space) const override { return _ret<bool>(&Physics2DServer::space_is_active, p_space); }
	void space_set_param(RID p_space, SpaceParameter p_param, float p_value) override { _cmd(&Physics2DServer::space_set_param, p_space, p_param, p_value); }
	float space_get_param(RID p_space, SpaceParameter p_param) const override { return _ret<float>(&Physics2DServer::space_get_param, p_space, p_param); }
	Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override { CHECK_COND_V(main_thread != Thread::get_caller_ID(), nullptr); return physics_2d_server->space_get_direct_state(p_space); }
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override { _cmd(&Physics2DServer::space_set_debug_contacts, p_space, p_max_contacts); }
	Vector<Vector2> space_get_contacts(RID p_space) const override { CHECK_COND_V(main_thread != Thread::get_caller_ID(), Vector<Vector2>()); return _window_ret<Vector<Vector2>>(&Physics2DServer::space_get_contacts, p_space); }
	int space_get_contact_count(RID p_space) const override { CHECK_COND_V(main_thread != Thread::get_caller_ID(), 0); return _window_ret<int>(&Physics2DServer::space_get_contact_count, p_space); }
	RID area_create() override { return _ret<RID>(&Physics2DServer::area_create); }
	void area_set_space(RID p_area, RID p_space) override { _cmd(&Physics2DServer::area_set_space, p_area, p_space); }
	RID area_get_space(RID p_area) const override { return _ret<RID>(&Physics2DServer::area_get_space, p_area); }
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override { _cmd(&Physics2DServer::area_set_space_override_mode, p_area, p_mode); }
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override { return _ret<AreaSpaceOverrideMode>(&Physics2DServer::area_get_space_override_mode, p_area); }
	void area_add_shape(RID p_area, RID p_shape, const Matrix32 &p_transform) override { _cmd(&Physics2DServer::area_add_shape, p_area, p_shape, p_transform); }
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override { _cmd(&Physics2DServer::area_set_shape, p_area, p_shape_idx, p_shape); }
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Matrix32 &p_transform) override { _cmd(&Physics2DServer::area_set_shape_transform, p_area, p_shape_idx, p_transform); }
	int area_get_shape_count(RID p_area) const override { return _ret<int>(&Physics2DServer::area_get_shape_count, p_area); }
	RID area_get_shape(RID p_area, int p_shape_idx) const override { return _ret<RID>(&Physics2DServer::area_get_shape, p_area, p_shape_idx); }
	Matrix32 area_get_shape_transform(RID p_area, int p_shape_idx) const override { return _ret<Matrix32>(&Physics2DServer::area_get_shape_transform, p_area, p_shape_idx); }
	void area_remove_shape(RID p_area, int p_shape_idx) override { _cmd(&Physics2DServer::area_remove_shape, p_area, p_shape_idx); }
	void area_clear_shapes(RID p_area) override { _cmd(&Physics2DServer::area_clear_shapes, p_area); }
	void area_attach_object_instance_ID(RID p_area, uint32_t p_ID) override { _cmd(&Physics2DServer::area_attach_object_instance_ID, p_area, p_ID); }
	uint32_t area_get_object_instance_ID(RID p_area) const override { return _ret<uint32_t>(&Physics2DServer::area_get_object_instance_ID, p_area); }
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override { _cmd(&Physics2DServer::area_set_param, p_area, p_param, p_value); }
	void area_set_transform(RID p_area, const Matrix32 &p_transform) override { _cmd(&Physics2DServer::area_set_transform, p_area, p_transform); }
	Variant area_get_param(RID p_area, AreaParameter p_param) const override { return _ret<Variant>(&Physics2DServer::area_get_param, p_area, p_param); }
	Matrix32 area_get_transform(RID p_area) const override { return _ret<Matrix32>(&Physics2DServer::area_get_transform, p_area); }
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override { _cmd(&Physics2DServer::area_set_collision_mask, p_area, p_mask); }
	void area_set_layer_mask(RID p_area, uint32_t p_mask) override { _cmd(&Physics2DServer::area_set_layer_mask, p_area, p_mask); }
	void area_set_monitorable(RID p_area, bool p_monitorable) override { _cmd(&Physics2DServer::area_set_monitorable, p_area, p_monitorable); }
	void area_set_pickable(RID p_area, bool p_pickable) override { _cmd(&Physics2DServer::area_set_pickable, p_area, p_pickable); }
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override { _cmd(&Physics2DServer::area_set_monitor_callback, p_area, p_receiver, p_method); }
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override { _cmd(&Physics2DServer::area_set_area_monitor_callback, p_area, p_receiver, p_method); }
	RID body_create(BodyMode p_mode, bool p_init_sleeping) override { return _ret<RID>(&Physics2DServer::body_create, p_mode, p_init_sleeping); }
	void body_set_space(RID p_body, RID p_space) override { _cmd(&Physics2DServer::body_set_space, p_body, p_space); }
	RID body_get_space(RID p_body) const override { return _ret<RID>(&Physics2DServer::body_get_space, p_body); }
	void body_set_mode(RID p_body, BodyMode p_mode) override { _cmd(&Physics2DServer::body_set_mode, p_body, p_mode); }
	BodyMode body_get_mode(RID p_body) const override { return _ret<BodyMode>(&Physics2DServer::body_get_mode, p_body); }
	void body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_transform) override { _cmd(&Physics2DServer::body_add_shape, p_body, p_shape, p_transform); }
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override { _cmd(&Physics2DServer::body_set_shape, p_body, p_shape_idx, p_shape); }
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Matrix32 &p_transform) override { _cmd(&Physics2DServer::body_set_shape_transform, p_body, p_shape_idx, p_transform); }
	void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) override { _cmd(&Physics2DServer::body_set_shape_metadata, p_body, p_shape_idx, p_metadata); }
	int body_get_shape_count(RID p_body) const override { return _ret<int>(&Physics2DServer::body_get_shape_count, p_body); }
	RID body_get_shape(RID p_body, int p_shape_idx) const override { return _ret<RID>(&Physics2DServer::body_get_shape, p_body, p_shape_idx); }
	Matrix32 body_get_shape_transform(RID p_body, int p_shape_idx) const override { return _ret<Matrix32>(&Physics2DServer::body_get_shape_transform, p_body, p_shape_idx); }
	Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const override { return _ret<Variant>(&Physics2DServer::body_get_shape_metadata, p_body, p_shape_idx); }
	void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) override { _cmd(&Physics2DServer::body_set_shape_as_trigger, p_body, p_shape_idx, p_enable); }
	bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const override { return _ret<bool>(&Physics2DServer::body_is_shape_set_as_trigger, p_body, p_shape_idx); }
	void body_remove_shape(RID p_body, int p_shape_idx) override { _cmd(&Physics2DServer::body_remove_shape, p_body, p_shape_idx); }
	void body_clear_shapes(RID p_body) override { _cmd(&Physics2DServer::body_clear_shapes, p_body); }
	void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) override { _cmd(&Physics2DServer::body_attach_object_instance_ID, p_body, p_ID); }
	uint32_t body_get_object_instance_ID(RID p_body) const override { return _ret<uint32_t>(&Physics2DServer::body_get_object_instance_ID, p_body); }
	void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) override { _cmd(&Physics2DServer::body_set_continuous_collision_detection_mode, p_body, p_mode); }
	CCDMode body_get_continuous_collision_detection_mode(RID p_body) const override { return _ret<CCDMode>(&Physics2DServer::body_get_continuous_collision_detection_mode, p_body); }
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override { _cmd(&Physics2DServer::body_set_layer_mask, p_body, p_mask); }
	uint32_t body_get_layer_mask(RID p_body) const override { return _ret<uint32_t>(&Physics2DServer::body_get_layer_mask, p_body); }
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override { _cmd(&Physics2DServer::body_set_collision_mask, p_body, p_mask); }
	uint32_t body_get_collision_mask(RID p_body) const override { return _ret<uint32_t>(&Physics2DServer::body_get_collision_mask, p_body); }
	void body_set_param(RID p_body, BodyParameter p_param, float p_value) override { _cmd(&Physics2DServer::body_set_param, p_body, p_param, p_value); }
	float body_get_param(RID p_body, BodyParameter p_param) const override { return _ret<float>(&Physics2DServer::body_get_param, p_body, p_param); }
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_value) override { _cmd(&Physics2DServer::body_set_state, p_body, p_state, p_value); }
	Variant body_get_state(RID p_body, BodyState p_state) const override { return _ret<Variant>(&Physics2DServer::body_get_state, p_body, p_state); }
	void body_set_applied_force(RID p_body, const Vector2 &p_force) override { _cmd(&Physics2DServer::body_set_applied_force, p_body, p_force); }
	Vector2 body_get_applied_force(RID p_body) const override { return _ret<Vector2>(&Physics2DServer::body_get_applied_force, p_body); }
	void body_set_applied_torque(RID p_body, float p_torque) override { _cmd(&Physics2DServer::body_set_applied_torque, p_body, p_torque); }
	float body_get_applied_torque(RID p_body) const override { return _ret<float>(&Physics2DServer::body_get_applied_torque, p_body); }
	void body_apply_impulse(RID p_body, const Vector2 &p_pos, const Vector2 &p_impulse) override { _cmd(&Physics2DServer::body_apply_impulse, p_body, p_pos, p_impulse); }
	void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) override { _cmd(&Physics2DServer::body_set_axis_velocity, p_body, p_axis_velocity); }
	void body_add_collision_exception(RID p_body, RID p_body_b) override { _cmd(&Physics2DServer::body_add_collision_exception, p_body, p_body_b); }
	void body_remove_collision_exception(RID p_body, RID p_body_b) override { _cmd(&Physics2DServer::body_remove_collision_exception, p_body, p_body_b); }
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override { _wait(&Physics2DServer::body_get_collision_exceptions, p_body, p_exceptions); }
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override { _cmd(&Physics2DServer::body_set_max_contacts_reported, p_body, p_contacts); }
	int body_get_max_contacts_reported(RID p_body) const override { return _ret<int>(&Physics2DServer::body_get_max_contacts_reported, p_body); }
	void body_set_one_way_collision_direction(RID p_body, const Vector2 &p_direction) override { _cmd(&Physics2DServer::body_set_one_way_collision_direction, p_body, p_direction); }
	Vector2 body_get_one_way_collision_direction(RID p_body) const override { return _ret<Vector2>(&Physics2DServer::body_get_one_way_collision_direction, p_body); }
	void body_set_one_way_collision_max_depth(RID p_body, float p_max_depth) override { _cmd(&Physics2DServer::body_set_one_way_collision_max_depth, p_body, p_max_depth); }
	float body_get_one_way_collision_max_depth(RID p_body) const override { return _ret<float>(&Physics2DServer::body_get_one_way_collision_max_depth, p_body); }
	void body_set_contacts_reported_depth_treshold(RID p_body, float p_threshold) override { _cmd(&Physics2DServer::body_set_contacts_reported_depth_treshold, p_body, p_threshold); }
	float body_get_contacts_reported_depth_treshold(RID p_body) const override { return _ret<float>(&Physics2DServer::body_get_contacts_reported_depth_treshold, p_body); }
	void body_set_omit_force_integration(RID p_body, bool p_omit) override { _cmd(&Physics2DServer::body_set_omit_force_integration, p_body, p_omit); }
	bool body_is_omitting_force_integration(RID p_body) const override { return _ret<bool>(&Physics2DServer::body_is_omitting_force_integration, p_body); }
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) override { _cmd(&Physics2DServer::body_set_force_integration_callback, p_body, p_receiver, p_method, p_udata); }
	bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) override { return _window_ret<bool>(&Physics2DServer::body_collide_shape, p_body, p_body_shape, p_shape, p_shape_xform, p_motion, r_results, p_result_max, r_result_count); }
	void body_set_pickable(RID p_body, bool p_pickable) override { _cmd(&Physics2DServer::body_set_pickable, p_body, p_pickable); }
	bool body_test_motion(RID p_body, const Vector2 &p_motion, float p_margin, MotionResult *r_result) override { CHECK_COND_V(main_thread != Thread::get_caller_ID(), false); return _window_ret<bool>(&Physics2DServer::body_test_motion, p_body, p_motion, p_margin, r_result); }
	void joint_set_param(RID p_joint, JointParam p_param, float p_value) override { _cmd(&Physics2DServer::joint_set_param, p_joint, p_param, p_value); }
	float joint_get_param(RID p_joint, JointParam p_param) const override { return _ret<float>(&Physics2DServer::joint_get_param, p_joint, p_param); }
	RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b) override { return _ret<RID>(&Physics2DServer::pin_joint_create, p_anchor, p_body_a, p_body_b); }
	RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) override { return _ret<RID>(&Physics2DServer::groove_joint_create, p_a_groove1, p_a_groove2, p_b_anchor, p_body_a, p_body_b); }
	RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b) override { return _ret<RID>(&Physics2DServer::damped_spring_joint_create, p_anchor_a, p_anchor_b, p_body_a, p_body_b); }
	void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, float p_value) override { _cmd(&Physics2DServer::damped_string_joint_set_param, p_joint, p_param, p_value); }
	float damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const override { return _ret<float>(&Physics2DServer::damped_string_joint_get_param, p_joint, p_param); }
	JointType joint_get_type(RID p_joint) const override { return _ret<JointType>(&Physics2DServer::joint_get_type, p_joint); }
	void free(RID p_rid) override;
	void set_active(bool p_active) override { _cmd(&Physics2DServer::set_active, p_active); }
	void init() override;
	void step(float p_step) override;
	void sync() override;
	void flush_queries() override;
	void end_sync() override;
	void finish() override;
	int get_process_info(ProcessInfo p_info) override { return _window_ret<int>(&Physics2DServer::get_process_info, p_info); }

	Physics2DServer *get_wrapped_server() const { return physics_2d_server; }
	bool has_physics_thread() const { return create_thread; }
	Thread::ID get_owner_thread() const { return owner_thread.load(); }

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
