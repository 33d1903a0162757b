/*
 * The mutex lives exactly as long as its object; without one, construction only warns.
 */
#include "core/os/thread_safe.h"

#include "core/error_macros.h"
#include "core/os/memory.h"

ThreadSafe::ThreadSafe() {
	mutex = Mutex::create(true);
	if (!mutex) {
		PRINT_WARNING("THREAD_SAFE defined, but no default mutex type");
	}
}

ThreadSafe::~ThreadSafe() {
	if (mutex) {
		memdelete(mutex);
	}
}
