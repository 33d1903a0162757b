#pragma once

// The 3D physics server behind a command queue, so that other threads may
// call it, and, for thread model 2, on a physics thread of its own that runs
// every queued call and the step while the main thread goes on with the
// frame. "physics/thread_model": 0 the bare server (the default), 1 wrapped
// on the main thread, anything else a thread of its own.
//
// Who runs a call: the owner thread (the constructing thread, or the
// physics thread once it started) runs it directly; any other thread queues
// it, and waits when it needs a result. Setters never wait.
//
// The sync window: with a physics thread, sync() waits for the step queued
// by the last step(), drains every call queued after it and then holds the
// queue's lock until the next step() (the 3D interface has no end_sync).
// Inside the window the main thread owns the server: its calls, the query
// flush with the force-integration and monitor callbacks, and the direct
// space state run on it while the physics thread is idle, and other threads'
// calls wait for the window to close. Outside it, the main-thread queries
// that must answer at once (debug contacts, process figures) first drain
// the queue and then run under the lock, never beside a step.
//
// The contained server is stepped with the same calls in the same order in
// every model, so a scene ends in the same state bit for bit.

#include "core/command_queue_mt.h"
#include "core/os/memory.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "servers/physics_server.h"
#include "servers/physics_wrap_mt_waits.h"

#include <atomic>
#include <utility>

class PhysicsServerWrapMT : public PhysicsServer {
	// No OV_CLASS: the wrapper registers no class of its own and answers
	// type queries (get_type, is_type, the class database) as the server it
	// stands in for. Only C++ casts (cast_to) tell it apart.
public:
	static void *get_type_ptr_static() {
		static int ptr;
		return &ptr;
	}
	bool is_type_ptr(void *p_ptr) const override { return p_ptr == get_type_ptr_static() || PhysicsServer::is_type_ptr(p_ptr); }

private:

	PhysicsServer *physics_server;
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
	std::atomic<bool> in_window; // main thread inside sync..step, queue lock held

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
	friend struct PhysicsWrapWaits<PhysicsServerWrapMT>;
	void _wake_nothing() {}

	bool _owner() const {
		Thread::ID caller = Thread::get_caller_ID();
		return caller == owner_thread.load() || (in_window.load() && caller == main_thread);
	}
	// Runs every call queued so far, and waits for it.
	void _drain() const { command_queue.push_and_wait(const_cast<PhysicsServerWrapMT *>(this), &PhysicsServerWrapMT::_sync_point, 0, 0); }
	void _close_window();

	template <class M, class... A>
	void _cmd(M p_method, A... p_args) const {
		if (_owner())
			(physics_server->*p_method)(p_args...);
		else
			command_queue.push(physics_server, p_method, p_args...);
	}
	template <class R, class M, class... A>
	R _ret(M p_method, A... p_args) const {
		if (_owner())
			return (physics_server->*p_method)(p_args...);
		R ret = R();
		command_queue.push_and_ret(physics_server, p_method, p_args..., &ret);
		return ret;
	}
	template <class M, class... A>
	void _wait(M p_method, A... p_args) const {
		if (_owner())
			(physics_server->*p_method)(p_args...);
		else
			command_queue.push_and_wait(physics_server, p_method, p_args...);
	}
	// Runs on the calling thread, but with a physics thread and outside the
	// window only once the queue is drained, under the queue's lock.
	template <class R, class M, class... A>
	R _window_ret(M p_method, A &&...p_args) const {
		if (!create_thread || _owner())
			return (physics_server->*p_method)(std::forward<A>(p_args)...);
		_drain();
		command_queue.lock();
		R ret = (physics_server->*p_method)(std::forward<A>(p_args)...);
		command_queue.unlock();
		return ret;
	}

	// joint_create_hinge_simple has more arguments than a queued call
	// carries: they travel in one record, and the caller waits.
	struct HingeSimpleCall {
		RID body_A, body_B;
		Vector3 pivot_A, axis_A, pivot_B, axis_B;
		RID result;
	};
	void _hinge_simple(HingeSimpleCall *p_call, int);

public:
	RID shape_create(ShapeType p_shape) override { return _ret<RID>(&PhysicsServer::shape_create, p_shape); }
	void shape_set_data(RID p_shape, const Variant &p_data) override { _cmd(&PhysicsServer::shape_set_data, p_shape, p_data); }
	void shape_set_custom_solver_bias(RID p_shape, float p_bias) override { _cmd(&PhysicsServer::shape_set_custom_solver_bias, p_shape, p_bias); }
	ShapeType shape_get_type(RID p_shape) const override { return _ret<ShapeType>(&PhysicsServer::shape_get_type, p_shape); }
	Variant shape_get_data(RID p_shape) const override { return _ret<Variant>(&PhysicsServer::shape_get_data, p_shape); }
	float shape_get_custom_solver_bias(RID p_shape) const override { return _ret<float>(&PhysicsServer::shape_get_custom_solver_bias, p_shape); }
	RID space_create() override { return _ret<RID>(&PhysicsServer::space_create); }
	void space_set_active(RID p_space, bool p_active) override { _cmd(&PhysicsServer::space_set_active, p_space, p_active); }
	bool space_is_active(RID p_space) const override { return _ret<bool>(&PhysicsServer::space_is_active, p_space); }
	void space_set_param(RID p_space, SpaceParameter p_param, float p_value) override { _cmd(&PhysicsServer::space_set_param, p_space, p_param, p_value); }
	float space_get_param(RID p_space, SpaceParameter p_param) const override { return _ret<float>(&PhysicsServer::space_get_param, p_space, p_param); }
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override { _cmd(&PhysicsServer::space_set_debug_contacts, p_space, p_max_contacts); }
	RID area_create() override { return _ret<RID>(&PhysicsServer::area_create); }
	void area_set_space(RID p_area, RID p_space) override { _cmd(&PhysicsServer::area_set_space, p_area, p_space); }
	RID area_get_space(RID p_area) const override { return _ret<RID>(&PhysicsServer::area_get_space, p_area); }
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override { _cmd(&PhysicsServer::area_set_space_override_mode, p_area, p_mode); }
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override { return _ret<AreaSpaceOverrideMode>(&PhysicsServer::area_get_space_override_mode, p_area); }
	void area_add_shape(RID p_area, RID p_shape, const Transform &p_transform) override { _cmd(&PhysicsServer::area_add_shape, p_area, p_shape, p_transform); }
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override { _cmd(&PhysicsServer::area_set_shape, p_area, p_shape_idx, p_shape); }
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) override { _cmd(&PhysicsServer::area_set_shape_transform, p_area, p_shape_idx, p_transform); }
	int area_get_shape_count(RID p_area) const override { return _ret<int>(&PhysicsServer::area_get_shape_count, p_area); }
	RID area_get_shape(RID p_area, int p_shape_idx) const override { return _ret<RID>(&PhysicsServer::area_get_shape, p_area, p_shape_idx); }
	Transform area_get_shape_transform(RID p_area, int p_shape_idx) const override { return _ret<Transform>(&PhysicsServer::area_get_shape_transform, p_area, p_shape_idx); }
	void area_remove_shape(RID p_area, int p_shape_idx) override { _cmd(&PhysicsServer::area_remove_shape, p_area, p_shape_idx); }
	void area_clear_shapes(RID p_area) override { _cmd(&PhysicsServer::area_clear_shapes, p_area); }
	void area_attach_object_instance_ID(RID p_area, uint32_t p_ID) override { _cmd(&PhysicsServer::area_attach_object_instance_ID, p_area, p_ID); }
	uint32_t area_get_object_instance_ID(RID p_area) const override { return _ret<uint32_t>(&PhysicsServer::area_get_object_instance_ID, p_area); }
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override { _cmd(&PhysicsServer::area_set_param, p_area, p_param, p_value); }
	void area_set_transform(RID p_area, const Transform &p_transform) override { _cmd(&PhysicsServer::area_set_transform, p_area, p_transform); }
	Variant area_get_param(RID p_area, AreaParameter p_param) const override { return _ret<Variant>(&PhysicsServer::area_get_param, p_area, p_param); }
	Transform area_get_transform(RID p_area) const override { return _ret<Transform>(&PhysicsServer::area_get_transform, p_area); }
	void area_set_monitorable(RID p_area, bool p_monitorable) override { _cmd(&PhysicsServer::area_set_monitorable, p_area, p_monitorable); }
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override { _cmd(&PhysicsServer::area_set_monitor_callback, p_area, p_receiver, p_method); }
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override { _cmd(&PhysicsServer::area_set_area_monitor_callback, p_area, p_receiver, p_method); }
	void area_set_ray_pickable(RID p_area, bool p_enable) override { _cmd(&PhysicsServer::area_set_ray_pickable, p_area, p_enable); }
	bool area_is_ray_pickable(RID p_area) const override { return _ret<bool>(&PhysicsServer::area_is_ray_pickable, p_area); }
	RID body_create(BodyMode p_mode, bool p_init_sleeping) override { return _ret<RID>(&PhysicsServer::body_create, p_mode, p_init_sleeping); }
	void body_set_space(RID p_body, RID p_space) override { _cmd(&PhysicsServer::body_set_space, p_body, p_space); }
	RID body_get_space(RID p_body) const override { return _ret<RID>(&PhysicsServer::body_get_space, p_body); }
	void body_set_mode(RID p_body, BodyMode p_mode) override { _cmd(&PhysicsServer::body_set_mode, p_body, p_mode); }
	BodyMode body_get_mode(RID p_body, BodyMode p_mode) const override { return _ret<BodyMode>(&PhysicsServer::body_get_mode, p_body, p_mode); }
	void body_add_shape(RID p_body, RID p_shape, const Transform &p_transform) override { _cmd(&PhysicsServer::body_add_shape, p_body, p_shape, p_transform); }
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override { _cmd(&PhysicsServer::body_set_shape, p_body, p_shape_idx, p_shape); }
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) override { _cmd(&PhysicsServer::body_set_shape_transform, p_body, p_shape_idx, p_transform); }
	int body_get_shape_count(RID p_body) const override { return _ret<int>(&PhysicsServer::body_get_shape_count, p_body); }
	RID body_get_shape(RID p_body, int p_shape_idx) const override { return _ret<RID>(&PhysicsServer::body_get_shape, p_body, p_shape_idx); }
	Transform body_get_shape_transform(RID p_body, int p_shape_idx) const override { return _ret<Transform>(&PhysicsServer::body_get_shape_transform, p_body, p_shape_idx); }
	void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) override { _cmd(&PhysicsServer::body_set_shape_as_trigger, p_body, p_shape_idx, p_enable); }
	bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const override { return _ret<bool>(&PhysicsServer::body_is_shape_set_as_trigger, p_body, p_shape_idx); }
	void body_remove_shape(RID p_body, int p_shape_idx) override { _cmd(&PhysicsServer::body_remove_shape, p_body, p_shape_idx); }
	void body_clear_shapes(RID p_body) override { _cmd(&PhysicsServer::body_clear_shapes, p_body); }
	void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) override { _cmd(&PhysicsServer::body_attach_object_instance_ID, p_body, p_ID); }
	uint32_t body_get_object_instance_ID(RID p_body) const override { return _ret<uint32_t>(&PhysicsServer::body_get_object_instance_ID, p_body); }
	void body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) override { _cmd(&PhysicsServer::body_set_enable_continuous_collision_detection, p_body, p_enable); }
	bool body_is_continuous_collision_detection_enabled(RID p_body) const override { return _ret<bool>(&PhysicsServer::body_is_continuous_collision_detection_enabled, p_body); }
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override { _cmd(&PhysicsServer::body_set_layer_mask, p_body, p_mask); }
	uint32_t body_get_layer_mask(RID p_body, uint32_t p_mask) const override { return _ret<uint32_t>(&PhysicsServer::body_get_layer_mask, p_body, p_mask); }
	void body_set_user_flags(RID p_body, uint32_t p_flags) override { _cmd(&PhysicsServer::body_set_user_flags, p_body, p_flags); }
	uint32_t body_get_user_flags(RID p_body, uint32_t p_flags) const override { return _ret<uint32_t>(&PhysicsServer::body_get_user_flags, p_body, p_flags); }
	void body_set_param(RID p_body, BodyParameter p_param, float p_value) override { _cmd(&PhysicsServer::body_set_param, p_body, p_param, p_value); }
	float body_get_param(RID p_body, BodyParameter p_param) const override { return _ret<float>(&PhysicsServer::body_get_param, p_body, p_param); }
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_value) override { _cmd(&PhysicsServer::body_set_state, p_body, p_state, p_value); }
	Variant body_get_state(RID p_body, BodyState p_state) const override { return _ret<Variant>(&PhysicsServer::body_get_state, p_body, p_state); }
	void body_set_applied_force(RID p_body, const Vector3 &p_force) override { _cmd(&PhysicsServer::body_set_applied_force, p_body, p_force); }
	Vector3 body_get_applied_force(RID p_body) const override { return _ret<Vector3>(&PhysicsServer::body_get_applied_force, p_body); }
	void body_set_applied_torque(RID p_body, const Vector3 &p_torque) override { _cmd(&PhysicsServer::body_set_applied_torque, p_body, p_torque); }
	Vector3 body_get_applied_torque(RID p_body) const override { return _ret<Vector3>(&PhysicsServer::body_get_applied_torque, p_body); }
	void body_apply_impulse(RID p_body, const Vector3 &p_pos, const Vector3 &p_impulse) override { _cmd(&PhysicsServer::body_apply_impulse, p_body, p_pos, p_impulse); }
	void body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) override { _cmd(&PhysicsServer::body_set_axis_velocity, p_body, p_axis_velocity); }
	void body_set_axis_lock(RID p_body, BodyAxisLock p_lock) override { _cmd(&PhysicsServer::body_set_axis_lock, p_body, p_lock); }
	BodyAxisLock body_get_axis_lock(RID p_body) const override { return _ret<BodyAxisLock>(&PhysicsServer::body_get_axis_lock, p_body); }
	void body_add_collision_exception(RID p_body, RID p_body_b) override { _cmd(&PhysicsServer::body_add_collision_exception, p_body, p_body_b); }
	void body_remove_collision_exception(RID p_body, RID p_body_b) override { _cmd(&PhysicsServer::body_remove_collision_exception, p_body, p_body_b); }
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override { _cmd(&PhysicsServer::body_set_max_contacts_reported, p_body, p_contacts); }
	int body_get_max_contacts_reported(RID p_body) const override { return _ret<int>(&PhysicsServer::body_get_max_contacts_reported, p_body); }
	void body_set_contacts_reported_depth_treshold(RID p_body, float p_threshold) override { _cmd(&PhysicsServer::body_set_contacts_reported_depth_treshold, p_body, p_threshold); }
	float body_get_contacts_reported_depth_treshold(RID p_body) const override { return _ret<float>(&PhysicsServer::body_get_contacts_reported_depth_treshold, p_body); }
	void body_set_omit_force_integration(RID p_body, bool p_omit) override { _cmd(&PhysicsServer::body_set_omit_force_integration, p_body, p_omit); }
	bool body_is_omitting_force_integration(RID p_body) const override { return _ret<bool>(&PhysicsServer::body_is_omitting_force_integration, p_body); }
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) override { _cmd(&PhysicsServer::body_set_force_integration_callback, p_body, p_receiver, p_method, p_udata); }
	void body_set_ray_pickable(RID p_body, bool p_enable) override { _cmd(&PhysicsServer::body_set_ray_pickable, p_body, p_enable); }
	bool body_is_ray_pickable(RID p_body) const override { return _ret<bool>(&PhysicsServer::body_is_ray_pickable, p_body); }
	JointType joint_get_type(RID p_joint) const override { return _ret<JointType>(&PhysicsServer::joint_get_type, p_joint); }
	void joint_set_solver_priority(RID p_joint, int p_priority) override { _cmd(&PhysicsServer::joint_set_solver_priority, p_joint, p_priority); }
	int joint_get_solver_priority(RID p_joint) const override { return _ret<int>(&PhysicsServer::joint_get_solver_priority, p_joint); }
	RID joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) override { return _ret<RID>(&PhysicsServer::joint_create_pin, p_body_A, p_local_A, p_body_B, p_local_B); }
	void pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) override { _cmd(&PhysicsServer::pin_joint_set_param, p_joint, p_param, p_value); }
	float pin_joint_get_param(RID p_joint, PinJointParam p_param) const override { return _ret<float>(&PhysicsServer::pin_joint_get_param, p_joint, p_param); }
	void pin_joint_set_local_A(RID p_joint, const Vector3 &p_A) override { _cmd(&PhysicsServer::pin_joint_set_local_A, p_joint, p_A); }
	Vector3 pin_joint_get_local_A(RID p_joint) const override { return _ret<Vector3>(&PhysicsServer::pin_joint_get_local_A, p_joint); }
	void pin_joint_set_local_B(RID p_joint, const Vector3 &p_B) override { _cmd(&PhysicsServer::pin_joint_set_local_B, p_joint, p_B); }
	Vector3 pin_joint_get_local_B(RID p_joint) const override { return _ret<Vector3>(&PhysicsServer::pin_joint_get_local_B, p_joint); }
	RID joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B, const Transform &p_hinge_B) override { return _ret<RID>(&PhysicsServer::joint_create_hinge, p_body_A, p_hinge_A, p_body_B, p_hinge_B); }
	void hinge_joint_set_param(RID p_joint, HingeJointParam p_param, float p_value) override { _cmd(&PhysicsServer::hinge_joint_set_param, p_joint, p_param, p_value); }
	float hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const override { return _ret<float>(&PhysicsServer::hinge_joint_get_param, p_joint, p_param); }
	void hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) override { _cmd(&PhysicsServer::hinge_joint_set_flag, p_joint, p_flag, p_value); }
	bool hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const override { return _ret<bool>(&PhysicsServer::hinge_joint_get_flag, p_joint, p_flag); }
	RID joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override { return _ret<RID>(&PhysicsServer::joint_create_slider, p_body_A, p_local_frame_A, p_body_B, p_local_frame_B); }
	void slider_joint_set_param(RID p_joint, SliderJointParam p_param, float p_value) override { _cmd(&PhysicsServer::slider_joint_set_param, p_joint, p_param, p_value); }
	float slider_joint_get_param(RID p_joint, SliderJointParam p_param) const override { return _ret<float>(&PhysicsServer::slider_joint_get_param, p_joint, p_param); }
	RID joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override { return _ret<RID>(&PhysicsServer::joint_create_cone_twist, p_body_A, p_local_frame_A, p_body_B, p_local_frame_B); }
	void cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, float p_value) override { _cmd(&PhysicsServer::cone_twist_joint_set_param, p_joint, p_param, p_value); }
	float cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const override { return _ret<float>(&PhysicsServer::cone_twist_joint_get_param, p_joint, p_param); }
	RID joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override { return _ret<RID>(&PhysicsServer::joint_create_generic_6dof, p_body_A, p_local_frame_A, p_body_B, p_local_frame_B); }
	void generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, float p_value) override { _cmd(&PhysicsServer::generic_6dof_joint_set_param, p_joint, p_axis, p_param, p_value); }
	float generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) override { return _ret<float>(&PhysicsServer::generic_6dof_joint_get_param, p_joint, p_axis, p_param); }
	void generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_enable) override { _cmd(&PhysicsServer::generic_6dof_joint_set_flag, p_joint, p_axis, p_flag, p_enable); }
	bool generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) override { return _ret<bool>(&PhysicsServer::generic_6dof_joint_get_flag, p_joint, p_axis, p_flag); }

	PhysicsDirectSpaceState *space_get_direct_state(RID p_space) override { CHECK_COND_V(main_thread != Thread::get_caller_ID(), nullptr); return physics_server->space_get_direct_state(p_space); }
	Vector<Vector3> space_get_contacts(RID p_space) const override { CHECK_COND_V(main_thread != Thread::get_caller_ID(), Vector<Vector3>()); return _window_ret<Vector<Vector3>>(&PhysicsServer::space_get_contacts, p_space); }
	int space_get_contact_count(RID p_space) const override { CHECK_COND_V(main_thread != Thread::get_caller_ID(), 0); return _window_ret<int>(&PhysicsServer::space_get_contact_count, p_space); }
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override { _wait(&PhysicsServer::body_get_collision_exceptions, p_body, p_exceptions); }
	RID joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A, RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) override;
	void free(RID p_rid) override { _cmd(&PhysicsServer::free, p_rid); }
	void set_active(bool p_active) override { _cmd(&PhysicsServer::set_active, p_active); }
	void init() override;
	void step(float p_step) override;
	void sync() override;
	void flush_queries() override;
	void finish() override;
	int get_process_info(ProcessInfo p_info) override { return _window_ret<int>(&PhysicsServer::get_process_info, p_info); }

	PhysicsServer *get_wrapped_server() const { return physics_server; }
	bool has_physics_thread() const { return create_thread; }
	Thread::ID get_owner_thread() const { return owner_thread.load(); }

	// The server for the configured thread model: a bare T for model 0, else
	// a T inside a wrapper (with a thread of its own unless the model is 1).
	// The wrapper takes the singleton over from the server it wraps.
	template <class T>
	static PhysicsServer *init_server() {
		int model = _get_thread_model();
		if (model == 0)
			return memnew(T);
		PhysicsServer *inner = memnew(T);
		_release_singleton(inner);
		return memnew(PhysicsServerWrapMT(inner, model != 1));
	}

	PhysicsServerWrapMT(PhysicsServer *p_contained, bool p_create_thread);
	~PhysicsServerWrapMT();
};
