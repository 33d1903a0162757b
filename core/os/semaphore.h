#pragma once

// Abstract counting semaphore made through a factory the platform installs.

#include "core/error_list.h"

class Semaphore {
protected:
	static Semaphore *(*create_func)();

public:
	// Waits until the count is above 0 and lowers it.
	virtual Error wait() = 0;
	// Lowers the count when it is above 0 (OK); ERR_BUSY, at once, when not.
	virtual Error try_wait() = 0;
	// Raises the count.
	virtual Error post() = 0;
	// The current count.
	virtual int get() const = 0;

	// A new semaphore with count 0; null (with a report) before the platform
	// installed its factory.
	static Semaphore *create();

	virtual ~Semaphore();
};
