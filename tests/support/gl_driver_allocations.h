#pragma once

// Mesa's driver makes one-time allocations (under pthread_once) when it
// first makes a context or compiles a shader and never frees them; they
// belong to the driver, not to the engine, so the leak checker ignores what
// is allocated while one of these lives. Without the leak checker it does
// nothing; its constructor and destructor are still user-provided, so a
// scope that only holds one is not warned about as an unused variable.

#include "core/sanitizer_build.h"

#if defined(ORVANE_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

struct GLDriverAllocations {
#if defined(ORVANE_ASAN)
	GLDriverAllocations() { __lsan_disable(); }
	~GLDriverAllocations() { __lsan_enable(); }
#else
	GLDriverAllocations() {}
	~GLDriverAllocations() {}
#endif
};
