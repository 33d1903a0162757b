#include "drivers/unix/os_unix.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <sys/time.h>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/os/memory_pool_dynamic_static.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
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

	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_USERDATA);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_USERDATA);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);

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
	// The monotonic clock: ticks never run backwards when the wall clock is
	// set back.
	struct timespec tv_now;
	clock_gettime(CLOCK_MONOTONIC, &tv_now);
	uint64_t longtime = (uint64_t)tv_now.tv_nsec / 1000 + (uint64_t)tv_now.tv_sec * 1000000L;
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

String OS_Unix::user_data_dir_for(const String &p_home, const String &p_name, bool p_shared, const String &p_resource_dir) {
	if (p_name == "" || p_home == "") {
		return p_resource_dir;
	}
	// The name comes from the project's settings: it must stay one directory
	// below the home, whatever it holds.
	String name;
	bool only_dots = true;
	for (int i = 0; i < p_name.length(); i++) {
		CharType c = p_name[i];
		if (c == '/' || c == '\\' || c < 32 || c == 127) {
			c = '_';
		}
		if (c != '.') {
			only_dots = false;
		}
		name += c;
	}
	if (only_dots) {
		return p_resource_dir;
	}
	if (p_shared) {
		return p_home + "/.orvane/app_userdata/" + name;
	}
	return p_home + "/." + name;
}

String OS_Unix::get_data_dir() const {
	const char *home = getenv("HOME");
	// FIXME: read "application/name" and "application/use_shared_user_dir"
	// once the settings store holds values; until then there is no name and
	// user data lives in the resource directory.
	return user_data_dir_for(home ? String(home) : String(), String(), false, get_resource_dir());
}
