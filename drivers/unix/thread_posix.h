#pragma once

// Thread over pthreads: joinable, 256 KiB stack, priority not applied.

#include <pthread.h>

#include <atomic>

#include "core/os/thread.h"

class ThreadPosix : public Thread {
	pthread_t pthread;
	pthread_attr_t pthread_attr;
	ThreadCreateCallback callback;
	void *user;
	// Written by the creating thread as soon as pthread_create returns (and
	// again by the new thread itself before its function runs, with the same
	// value), so get_ID is valid the moment create returns.
	std::atomic<ID> id;

	static void *thread_callback(void *p_userdata);

	static Thread *create_func_posix(ThreadCreateCallback p_callback, void *p_user, const Settings &);
	static ID get_thread_ID_func_posix();
	static void wait_to_finish_func_posix(Thread *p_thread);

	ThreadPosix();

public:
	ID get_ID() const override;

	static void make_default();

	~ThreadPosix() override;
};
