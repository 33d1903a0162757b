#include "core/os/memory_pool_dynamic.h"

#include "core/error_macros.h"

MemoryPoolDynamic *MemoryPoolDynamic::singleton = nullptr;

MemoryPoolDynamic::MemoryPoolDynamic() {
	CHECK_COND(singleton!=__null);
	singleton = this;
}

MemoryPoolDynamic::~MemoryPoolDynamic() {
	// Only the singleton itself clears it: a second pool that was refused
	// must not orphan the one in use.
	if (singleton == this) {
		singleton = nullptr;
	}
}
