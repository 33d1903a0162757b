#include "drivers/unix/thread_posix.h"

#include "core/error_macros.h"
#include "core/os/memory.h"

static const size_t THREAD_STACK_SIZE = 0x40000; // 256 KiB

Thread::ID ThreadPosix::get_ID() const {
	return id.load();
}

void *ThreadPosix::thread_callback(void *p_userdata) {
	ThreadPosix *t = reinterpret_cast<ThreadPosix *>(p_userdata);
	t->id.store((ID)pthread_self());
	t->callback(t->user);
	return nullptr;
}

Thread *ThreadPosix::create_func_posix(ThreadCreateCallback p_callback, void *p_user, const Settings &) {
	ThreadPosix *tr = memnew(ThreadPosix());
	tr->callback = p_callback;
	tr->user = p_user;
	pthread_attr_init(&tr->pthread_attr);
	pthread_attr_setdetachstate(&tr->pthread_attr, PTHREAD_CREATE_JOINABLE);
	pthread_attr_setstacksize(&tr->pthread_attr, THREAD_STACK_SIZE);

	pthread_t handle;
	if (pthread_create(&handle, &tr->pthread_attr, thread_callback, tr) == 0) {
		tr->pthread = handle;
		tr->id.store((ID)handle);
	}
	// A failed start leaves pthread 0: the later wait reports and joins
	// nothing, and the owner still frees the object.
	return tr;
}

Thread::ID ThreadPosix::get_thread_ID_func_posix() {
	return (ID)pthread_self();
}

void ThreadPosix::wait_to_finish_func_posix(Thread *p_thread) {
	ThreadPosix *tp = static_cast<ThreadPosix *>(p_thread);
	CHECK_COND(!tp);
	CHECK_COND(tp->pthread==0);
	pthread_join(tp->pthread, nullptr);
	tp->pthread = 0;
}

void ThreadPosix::make_default() {
	create_func = create_func_posix;
	get_thread_ID_func = get_thread_ID_func_posix;
	wait_to_finish_func = wait_to_finish_func_posix;
}

ThreadPosix::ThreadPosix() :
		id(0) {
	pthread = 0;
	callback = nullptr;
	user = nullptr;
}

ThreadPosix::~ThreadPosix() {
	pthread_attr_destroy(&pthread_attr);
}
