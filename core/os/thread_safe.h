#pragma once

// Gives a class one recursive mutex; each guarded method takes it with
// `_THREAD_SAFE_METHOD_` for its whole run. Without a mutex factory (before
// core start-up) the object has no mutex and the guards do nothing.

#include "core/os/mutex.h"

class ThreadSafe {
	Mutex *mutex;

public:
	inline void lock() const {
		if (mutex) {
			mutex->lock();
		}
	}
	inline void unlock() const {
		if (mutex) {
			mutex->unlock();
		}
	}

	ThreadSafe();
	~ThreadSafe();
	ThreadSafe(const ThreadSafe &) = delete;
	ThreadSafe &operator=(const ThreadSafe &) = delete;
};

class ThreadSafeMethod {
	const ThreadSafe *_ts;

public:
	explicit ThreadSafeMethod(const ThreadSafe *p_ts) {
		_ts = p_ts;
		_ts->lock();
	}
	~ThreadSafeMethod() { _ts->unlock(); }
};

#define _THREAD_SAFE_CLASS_ ThreadSafe __thread__safe__;
#define _THREAD_SAFE_METHOD_ ThreadSafeMethod __thread_safe_method__(&__thread__safe__);
#define _THREAD_SAFE_LOCK_ __thread__safe__.lock();
#define _THREAD_SAFE_UNLOCK_ __thread__safe__.unlock();
