#include "core/os/thread.h"

#include "core/error_macros.h"

#include <atomic>

Thread *(*Thread::create_func)(ThreadCreateCallback, void *, const Settings &) = nullptr;
Thread::ID (*Thread::get_thread_ID_func)() = nullptr;
void (*Thread::wait_to_finish_func)(Thread *) = nullptr;

Thread::ID Thread::_main_thread_id = 0;

Thread::ID Thread::get_caller_ID() {
	if (get_thread_ID_func) {
		return get_thread_ID_func();
	}
	return 0;
}

Thread *Thread::create(ThreadCreateCallback p_callback, void *p_user, const Settings &p_settings) {
	if (create_func) {
		return create_func(p_callback, p_user, p_settings);
	}
	return nullptr;
}

void Thread::wait_to_finish(Thread *p_thread) {
	if (wait_to_finish_func) {
		wait_to_finish_func(p_thread);
	}
}

// The installed servers and the serving waits running now. A wait counts
// itself before it looks at its condition or the queues; a waker makes the
// condition hold (or publishes its call), then looks at the count with a
// read-modify-write: either the wait sees the change, or the waker sees the
// wait and wakes it.
static std::atomic<Thread::WaitServer *> _wait_servers[Thread::MAX_WAIT_SERVERS];
static std::atomic<int> _serving_waits{ 0 };

void Thread::install_wait_server(WaitServer *p_server) {
	CHECK_COND(!p_server);
	for (std::atomic<WaitServer *> &slot : _wait_servers) {
		if (slot.load() == p_server)
			return;
	}
	for (std::atomic<WaitServer *> &slot : _wait_servers) {
		WaitServer *expected = nullptr;
		if (slot.compare_exchange_strong(expected, p_server))
			return;
	}
	PRINT_ERROR("Too many wait servers installed.");
}

void Thread::uninstall_wait_server(WaitServer *p_server) {
	for (std::atomic<WaitServer *> &slot : _wait_servers) {
		WaitServer *expected = p_server;
		slot.compare_exchange_strong(expected, nullptr);
	}
}

bool Thread::serving_here() {
	for (std::atomic<WaitServer *> &slot : _wait_servers) {
		WaitServer *server = slot.load();
		if (server && server->serves_caller(server->user))
			return true;
	}
	return false;
}

void Thread::wake_serving_waits() {
	// A read-modify-write, not a load: it comes after or before a wait's
	// count in the count's one order; after, it sees the wait, before, the
	// wait's count reads from it and sees what the waker did before.
	if (_serving_waits.fetch_add(0) == 0)
		return;
	for (std::atomic<WaitServer *> &slot : _wait_servers) {
		WaitServer *server = slot.load();
		if (server)
			server->wake(server->user);
	}
}

Thread::ServingWait::ServingWait() {
	_serving_waits++;
}

Thread::ServingWait::~ServingWait() {
	_serving_waits--;
}

bool Thread::ServingWait::serve() {
	WaitServer *sleeper = nullptr;
	for (std::atomic<WaitServer *> &slot : _wait_servers) {
		WaitServer *server = slot.load();
		if (!server || !server->serves_caller(server->user))
			continue;
		if (sleeper)
			server->serve(server->user, false);
		else
			sleeper = server;
	}
	if (!sleeper)
		return false;
	sleeper->serve(sleeper->user, true);
	return true;
}

Thread::Thread() {
}

Thread::~Thread() {
}
