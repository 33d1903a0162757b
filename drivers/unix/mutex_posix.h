#pragma once

// Mutex over a pthread mutex; recursive when created so.

#include <pthread.h>

#include "core/os/mutex.h"

class MutexPosix : public Mutex {
	pthread_mutexattr_t attr;
	pthread_mutex_t mutex;

	static Mutex *create_func_posix(bool p_recursive);

public:
	void lock() override;
	void unlock() override;
	Error try_lock() override;

	static void make_default();

	explicit MutexPosix(bool p_recursive);
	~MutexPosix() override;
};
