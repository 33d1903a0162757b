#include "core/os/thread.h"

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

// The installed server and the serving waits running now. A wait counts
// itself before it looks at its condition, and a waker looks at the count
// after it has made the condition hold (both sequentially consistent): a
// wait that could miss the change is counted, and is woken.
static std::atomic<Thread::WaitServer *> _wait_server{ nullptr };
static std::atomic<int> _serving_waits{ 0 };

void Thread::install_wait_server(WaitServer *p_server) {
	_wait_server.store(p_server);
}

void Thread::uninstall_wait_server(WaitServer *p_server) {
	WaitServer *expected = p_server;
	_wait_server.compare_exchange_strong(expected, nullptr);
}

bool Thread::serving_here() {
	WaitServer *server = _wait_server.load();
	return server && server->serves_caller(server->user);
}

void Thread::wake_serving_waits() {
	if (_serving_waits.load() == 0)
		return;
	WaitServer *server = _wait_server.load();
	if (server)
		server->wake(server->user);
}

Thread::ServingWait::ServingWait() :
		server(_wait_server.load()) {
	_serving_waits++;
}

Thread::ServingWait::~ServingWait() {
	_serving_waits--;
}

bool Thread::ServingWait::serve() {
	if (!server || !server->serves_caller(server->user))
		return false;
	server->serve(server->user);
	return true;
}

Thread::Thread() {
}

Thread::~Thread() {
}
