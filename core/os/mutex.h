#pragma once

// Abstract lock made through a factory the platform installs at core start-up.
// Every mutex the engine creates is recursive: a thread that holds it may take
// it again and must release it as often as it took it.

#include "core/error_list.h"

class Mutex {
protected:
	static Mutex *(*create_func)(bool);

public:
	virtual void lock() = 0;
	virtual void unlock() = 0;
	// OK when the lock was taken, ERR_BUSY when another thread holds it.
	virtual Error try_lock() = 0;

	// A new mutex, recursive when asked; null (with a report) before the
	// platform installed its factory.
	static Mutex *create(bool p_recursive = true);

	virtual ~Mutex();
};

// Scoped lock of a Mutex that may be null (then it does nothing).
class MutexLock {
	Mutex *mutex;

public:
	explicit MutexLock(Mutex *p_mutex) :
			mutex(p_mutex) {
		if (mutex) {
			mutex->lock();
		}
	}
	~MutexLock() {
		if (mutex) {
			mutex->unlock();
		}
	}
	MutexLock(const MutexLock &) = delete;
	MutexLock &operator=(const MutexLock &) = delete;
};

// The process-wide recursive lock. Core type registration creates it first
// and deletes it last; outside that span both calls do nothing.
extern Mutex *_global_mutex;

void _global_lock();
void _global_unlock();

// Holds the global lock for the rest of the enclosing scope.
struct _GlobalLock {
	_GlobalLock() { _global_lock(); }
	~_GlobalLock() { _global_unlock(); }
	_GlobalLock(const _GlobalLock &) = delete;
	_GlobalLock &operator=(const _GlobalLock &) = delete;
};

#define _GLOBAL_LOCK_FUNCTION _GlobalLock _global_lock_;
