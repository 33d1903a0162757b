/*
 * Starts, steps and stops the wrapped 2D physics server, either on the calling thread or on a
 * physics thread that runs commands from a queue. With a thread, step() queues the work and the
 * next sync() waits for the semaphore that work posts. sync() then takes the queue's lock, which
 * end_sync(), step() or finish() gives back.
 */
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

#include "core/globals.h"
#include "core/os/os.h"
#include "core/print_string.h"

int Physics2DServerWrapMT::_get_thread_model() {
	return GLOBAL_DEF("physics_2d/thread_model", 1);
}

void Physics2DServerWrapMT::_thread_callback(void *p_instance) {
	static_cast<Physics2DServerWrapMT *>(p_instance)->thread_loop();
}

void Physics2DServerWrapMT::thread_loop() {
	// Stored before init(), so that wrapper calls made from this thread run directly instead of
	// queueing to itself.
	owner_thread.store(Thread::get_caller_ID());
	physics_2d_server->init();
	exit_requested = false;
	thread_ready.store(true);
	while (!exit_requested)
		command_queue.wait_and_flush_one();
	// Calls queued behind thread_exit() still run before the server finishes.
	command_queue.lock();
	while (command_queue.flush_next()) {
	}
	command_queue.unlock();
	physics_2d_server->finish();
}

void Physics2DServerWrapMT::thread_step(float p_delta) {
	physics_2d_server->step(p_delta);
	step_done->post();
}

void Physics2DServerWrapMT::thread_exit() {
	// Runs from the queue, so the loop's own thread sets the flag and the push ends its wait.
	exit_requested = true;
}

void Physics2DServerWrapMT::free(RID p_rid) {
	_cmd(&Physics2DServer::free, p_rid);
}

void Physics2DServerWrapMT::init() {
	if (!create_thread) {
		physics_2d_server->init();
		return;
	}
	step_done = Semaphore::create();
	print_line("CREATING PHYSICS 2D THREAD");
	Thread::Settings settings;
	settings.priority = Thread::PRIORITY_NORMAL;
	physics_thread = Thread::create(_thread_callback, this, settings);
	print_line("STARTING PHYISICS 2D THREAD");
	while (!thread_ready.load())
		OS::get_singleton()->delay_usec(1000);
	print_line("DONE PHYSICS 2D THREAD");
}

void Physics2DServerWrapMT::step(float p_step) {
	if (create_thread) {
		// The physics thread cannot run the queued step while the window holds the lock.
		_close_window();
		command_queue.push(this, &Physics2DServerWrapMT::thread_step, p_step);
	} else {
		command_queue.flush_all();
		physics_2d_server->step(p_step);
	}
}

void Physics2DServerWrapMT::sync() {
	if (step_done) {
		// The first sync() may come before any step has posted; later ones each use up one post.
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
	if (_owner() || !create_thread)
		physics_2d_server->sync();
	else
		command_queue.push_and_wait(this, &Physics2DServerWrapMT::_sync_point, 0, 0);
}

void Physics2DServerWrapMT::flush_queries() {
	physics_2d_server->flush_queries();
}

void Physics2DServerWrapMT::_close_window() {
	if (in_window.load() && Thread::get_caller_ID() == main_thread) {
		// Cleared before unlocking, or the main thread would still count as owner while the
		// physics thread resumes.
		in_window.store(false);
		command_queue.unlock();
	}
}

void Physics2DServerWrapMT::end_sync() {
	physics_2d_server->end_sync();
	_close_window();
}

void Physics2DServerWrapMT::finish() {
	finished.store(true);
	if (physics_thread) {
		// With the lock still held, thread_exit() would never run and the join below would hang.
		_close_window();
		command_queue.push(this, &Physics2DServerWrapMT::thread_exit);
		Thread::wait_to_finish(physics_thread);
		memdelete(physics_thread);
		physics_thread = nullptr;
	} else {
		physics_2d_server->finish();
	}
	// Deleted only after the join, since thread_step() posts to it.
	if (step_done) {
		memdelete(step_done);
		step_done = nullptr;
	}
}

Physics2DServerWrapMT::Physics2DServerWrapMT(Physics2DServer *p_contained, bool p_create_thread)
    : physics_2d_server(p_contained), command_queue(p_create_thread), create_thread(p_create_thread) {
	thread_ready.store(false);
	in_window.store(false);
	main_thread = Thread::get_caller_ID();
	owner_thread.store(p_create_thread ? 0 : main_thread);
	PhysicsWrapWaits<Physics2DServerWrapMT>::bind(this, wait_server);
	command_queue.set_wakes_serving_waits(true);
	Thread::install_wait_server(&wait_server);
	GLOBAL_DEF("core/thread_rid_pool_prealloc", 20);
}

Physics2DServerWrapMT::~Physics2DServerWrapMT() {
	Thread::uninstall_wait_server(&wait_server);
	memdelete(physics_2d_server);
}
