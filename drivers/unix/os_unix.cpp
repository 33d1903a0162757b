#include "drivers/unix/os_unix.h"

#include <cstdio>
#include <ctime>

#include <sys/time.h>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/os/memory_pool_dynamic_static.h"
#include "drivers/unix/memory_pool_static_malloc.h"
#include "drivers/unix/mutex_posix.h"
#include "drivers/unix/semaphore_posix.h"
#include "drivers/unix/thread_posix.h"

// Made in initialize_core, held only to be destroyed in finalize_core.
static MemoryPoolStaticMalloc *mempool_static = nullptr;
static MemoryPoolDynamicStatic *mempool_dynamic = nullptr;

void OS_Unix::initialize_core() {
	ThreadPosix::make_default();
	SemaphorePosix::make_default();
	MutexPosix::make_default();

	// No pool exists yet, so the static pool itself comes from the language
	// allocator.
	mempool_static = new MemoryPoolStaticMalloc;
	// Its chunk table lives in the static pool.
	mempool_dynamic = memnew(MemoryPoolDynamicStatic);

	ticks_start = 0;
	ticks_start = get_ticks_usec();
}

void OS_Unix::finalize_core() {
	clear_last_error();
	if (mempool_dynamic) {
		memdelete(mempool_dynamic);
		mempool_dynamic = nullptr;
	}
	delete mempool_static;
	mempool_static = nullptr;
}

OS::Time OS_Unix::get_time(bool p_utc) const {
	time_t t = time(nullptr);
	struct tm lt;
	if (p_utc) {
		gmtime_r(&t, &lt);
	} else {
		localtime_r(&t, &lt);
	}
	Time ret;
	ret.hour = lt.tm_hour;
	ret.minute = lt.tm_min;
	ret.second = lt.tm_sec;
	return ret;
}

uint64_t OS_Unix::get_ticks_usec() const {
	struct timeval tv_now;
	gettimeofday(&tv_now, nullptr);
	uint64_t longtime = (uint64_t)tv_now.tv_usec + (uint64_t)tv_now.tv_sec * 1000000L;
	return longtime - ticks_start;
}

void OS_Unix::print(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	vprintf(p_format, argp);
	va_end(argp);
}

void OS_Unix::vprint(const char *p_format, va_list p_list, bool p_stderr) {
	if (p_stderr) {
		vfprintf(stderr, p_format, p_list);
		fflush(stderr);
	} else {
		vprintf(p_format, p_list);
		fflush(stdout);
	}
}

void OS_Unix::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type) {
	if (!_print_error_enabled) {
		return;
	}
	const char *err_details = (p_rationale && p_rationale[0]) ? p_rationale : p_code;
	print("\33[1;31;40mERROR: %s: \33[1;37;40m%s\n", p_function, err_details);
	print("\33[0;31;40m   At: %s:%i.\33[0;0;37m\n", p_file, p_line);
}
