/*
 * Runs the contained physics server on its own thread or on the constructing one. With a thread,
 * init() starts it and waits until it is ready; each frame then goes sync(), which opens the
 * window, and step(), which closes it and queues the step. The thread posts step_done after each
 * step, and a later sync() waits for that post.
 */
#include "servers/physics/physics_server_wrap_mt.h"

#include "core/globals.h"
#include "core/os/os.h"
#include "core/print_string.h"

int PhysicsServerWrapMT::_get_thread_model() {
	return GLOBAL_DEF("physics/thread_model", 0);
}

void PhysicsServerWrapMT::_thread_callback(void *p_instance) {
	static_cast<PhysicsServerWrapMT *>(p_instance)->thread_loop();
}

void PhysicsServerWrapMT::thread_loop() {
	// Stored before the server's init(), so wrapper calls made from this thread run directly
	// instead of waiting on a queue it has yet to serve.
	owner_thread.store(Thread::get_caller_ID());
	physics_server->init();
	exit_requested = false;
	thread_ready.store(true);
	while (!exit_requested)
		command_queue.wait_and_flush_one();
	// Calls still queued behind the exit request run before the server is finished.
	command_queue.lock();
	while (command_queue.flush_next()) {
	}
	command_queue.unlock();
	physics_server->finish();
}

void PhysicsServerWrapMT::thread_step(float p_delta) {
	physics_server->step(p_delta);
	step_done->post();
}

void PhysicsServerWrapMT::thread_exit() {
	exit_requested = true;
}

void PhysicsServerWrapMT::_hinge_simple(HingeSimpleCall *p_call, int) {
	p_call->result = physics_server->joint_create_hinge_simple(p_call->body_A, p_call->pivot_A, p_call->axis_A, p_call->body_B, p_call->pivot_B, p_call->axis_B);
}

RID PhysicsServerWrapMT::joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A, RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) {
	if (_owner())
		return physics_server->joint_create_hinge_simple(p_body_A, p_pivot_A, p_axis_A, p_body_B, p_pivot_B, p_axis_B);
	// The record lists both bodies first, unlike the parameters. It can live on this stack because
	// the caller waits for the result.
	HingeSimpleCall call{ p_body_A, p_body_B, p_pivot_A, p_axis_A, p_pivot_B, p_axis_B, RID() };
	command_queue.push_and_wait(this, &PhysicsServerWrapMT::_hinge_simple, &call, 0);
	return call.result;
}

void PhysicsServerWrapMT::init() {
	if (!create_thread) {
		physics_server->init();
		return;
	}
	step_done = Semaphore::create();
	print_line("CREATING PHYSICS 3D THREAD");
	Thread::Settings settings;
	settings.priority = Thread::PRIORITY_NORMAL;
	physics_thread = Thread::create(_thread_callback, this, settings);
	print_line("STARTING PHYSICS 3D THREAD");
	while (!thread_ready.load())
		OS::get_singleton()->delay_usec(1000);
	print_line("DONE PHYSICS 3D THREAD");
}

void PhysicsServerWrapMT::step(float p_step) {
	if (create_thread) {
		_close_window();
		command_queue.push(this, &PhysicsServerWrapMT::thread_step, p_step);
	} else {
		command_queue.flush_all();
		physics_server->step(p_step);
	}
}

void PhysicsServerWrapMT::sync() {
	if (step_done) {
		// The first sync comes before any step, so waiting would block for ever. In the order
		// sync, step, sync, the second sync takes the first step's post.
		if (first_sync)
			first_sync = false;
		else
			step_done->wait();
		// Calls queued after that step run now, so that nothing runs beside
		// the main thread inside the window.
		if (!in_window.load() && Thread::get_caller_ID() == main_thread) {
			_drain();
			command_queue.lock();
			in_window.store(true);
		}
	}
	// The main thread became an owner by opening the window above; another thread only waits for
	// the calls queued ahead of its empty one.
	if (_owner() || !create_thread)
		physics_server->sync();
	else
		command_queue.push_and_wait(this, &PhysicsServerWrapMT::_sync_point, 0, 0);
}

void PhysicsServerWrapMT::flush_queries() {
	physics_server->flush_queries();
}

void PhysicsServerWrapMT::_close_window() {
	if (in_window.load() && Thread::get_caller_ID() == main_thread) {
		// Ownership ends before the lock is released, so the main thread stops calling directly
		// before the physics thread can resume.
		in_window.store(false);
		command_queue.unlock();
	}
}

void PhysicsServerWrapMT::finish() {
	finished.store(true);
	if (physics_thread) {
		// With the window still open the thread could not reach thread_exit, and the join would
		// never return.
		_close_window();
		command_queue.push(this, &PhysicsServerWrapMT::thread_exit);
		Thread::wait_to_finish(physics_thread);
		memdelete(physics_thread);
		physics_thread = nullptr;
	} else {
		physics_server->finish();
	}
	// Deleted only after the join, since thread_step posts to it.
	if (step_done) {
		memdelete(step_done);
		step_done = nullptr;
	}
}

PhysicsServerWrapMT::PhysicsServerWrapMT(PhysicsServer *p_contained, bool p_create_thread)
    : physics_server(p_contained), command_queue(p_create_thread), create_thread(p_create_thread) {
	thread_ready.store(false);
	in_window.store(false);
	main_thread = Thread::get_caller_ID();
	owner_thread.store(p_create_thread ? 0 : main_thread);
	PhysicsWrapWaits<PhysicsServerWrapMT>::bind(this, wait_server);
	command_queue.set_wakes_serving_waits(true);
	Thread::install_wait_server(&wait_server);
}

PhysicsServerWrapMT::~PhysicsServerWrapMT() {
	// Uninstalled first, as a served wait could still run queued calls on the server deleted next.
	Thread::uninstall_wait_server(&wait_server);
	memdelete(physics_server);
}
