/*
 * Forwards creation to a static factory pointer that starts out null.
 */
#include "core/os/semaphore.h"

#include "core/error_macros.h"

Semaphore *(*Semaphore::create_func)() = nullptr;

Semaphore *Semaphore::create() {
	CHECK_COND_V(!create_func, 0);
	return create_func();
}

Semaphore::~Semaphore() {
}
