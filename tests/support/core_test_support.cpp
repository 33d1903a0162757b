/*
 * Sets up the engine core in a static constructor and implements the hooks through which tests
 * watch and steer it. Allocations made through TestMemoryPool have their size noted if recording,
 * may be refused, and otherwise go on to the wrapped pool. Printed text goes through
 * TestOS::vprint to the console or a buffer, and error reports reach an ErrorCapture through the
 * handler it registers while it lives.
 */
#include "tests/support/core_test_support.h"

#include <cstdarg>
#include <cstdio>

#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/string_db.h"

static TestOS *test_os = nullptr;
static TestMemoryPool *test_pool = nullptr;

TestMemoryPool *TestMemoryPool::get() {
	return test_pool;
}

// A negative countdown never fails, zero always does, and a positive one is used up call by call:
// after fail_from(2) two requests pass (2 to 1, 1 to 0) and the third is refused. The exchange
// reloads c when it does not succeed, so two threads cannot use up the same count.
bool TestMemoryPool::_should_fail() {
	int c = fail_countdown.load();
	while (c > 0) {
		if (fail_countdown.compare_exchange_weak(c, c - 1)) {
			return false;
		}
	}
	return c == 0;
}

void TestMemoryPool::fail_from(int p_after) {
	fail_countdown = p_after;
}

void TestMemoryPool::allow_all() {
	fail_countdown = -1;
}

void TestMemoryPool::begin_recording() {
	std::lock_guard<std::mutex> lock(record_mutex);
	sizes.clear();
	recording = true;
}

std::vector<size_t> TestMemoryPool::end_recording() {
	std::lock_guard<std::mutex> lock(record_mutex);
	recording = false;
	std::vector<size_t> out;
	out.swap(sizes);
	return out;
}

void *TestMemoryPool::alloc(size_t p_bytes, const char *p_description) {
	// Noted before the refusal check, so the list includes requests that then got null.
	if (recording) {
		std::lock_guard<std::mutex> lock(record_mutex);
		sizes.push_back(p_bytes);
	}
	if (_should_fail()) {
		return nullptr;
	}
	return base->alloc(p_bytes, p_description);
}

void *TestMemoryPool::realloc(void *p_memory, size_t p_bytes) {
	if (recording) {
		std::lock_guard<std::mutex> lock(record_mutex);
		sizes.push_back(p_bytes);
	}
	if (_should_fail()) {
		return nullptr;
	}
	return base->realloc(p_memory, p_bytes);
}

void TestMemoryPool::free(void *p_ptr) {
	// Blocks handed out by base before this pool was put in front can be freed here too.
	base->free(p_ptr);
}

uint64_t TestOS::get_ticks_usec() const {
	return use_fake_clock ? fake_ticks_usec : OS_Unix::get_ticks_usec();
}

void TestOS::delay_usec(uint32_t p_usec) const {
	if (use_fake_clock) {
		// The override has to be const, yet waiting must move the fake clock forward.
		const_cast<TestOS *>(this)->fake_ticks_usec += p_usec;
		return;
	}
	OS_Unix::delay_usec(p_usec);
}

TestOS *TestOS::get() {
	return test_os;
}

void TestOS::begin_capture() {
	std::lock_guard<std::mutex> lock(capture_lock);
	captured.clear();
	capturing = true;
}

std::string TestOS::end_capture() {
	std::lock_guard<std::mutex> lock(capture_lock);
	capturing = false;
	std::string out;
	out.swap(captured);
	return out;
}

void TestOS::print(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	vprint(p_format, argp, false);
	va_end(argp);
}

void TestOS::vprint(const char *p_format, va_list p_list, bool p_stderr) {
	if (!capturing) {
		OS_Unix::vprint(p_format, p_list, p_stderr);
		return;
	}
	// Formatting uses up a va_list, so the measuring pass works on a copy and p_list is left for
	// the second.
	va_list copy;
	va_copy(copy, p_list);
	int len = vsnprintf(nullptr, 0, p_format, copy);
	va_end(copy);
	if (len <= 0) {
		return;
	}
	// One extra byte for the terminator vsnprintf writes, cut off again below.
	std::string piece((size_t)len + 1, '\0');
	vsnprintf(&piece[0], piece.size(), p_format, p_list);
	piece.resize((size_t)len);
	std::lock_guard<std::mutex> lock(capture_lock);
	captured += piece;
}

ErrorCapture::ErrorCapture(bool p_silence) {
	// The earlier state is saved, not assumed on, so an inner capture ending does not switch
	// printing back on for an outer one.
	print_was_enabled = _print_error_enabled;
	if (p_silence) {
		_print_error_enabled = false;
	}
	handler.callback = _record;
	handler.user_data = this;
	// The handler is a member and is registered by address, so the object must stay in place until
	// its destructor removes it.
	add_error_handler(&handler);
}

ErrorCapture::~ErrorCapture() {
	remove_error_handler(&handler);
	_print_error_enabled = print_was_enabled;
}

void ErrorCapture::_record(void *p_self, const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_detail, ErrorHandlerType p_type) {
	ErrorCapture *self = static_cast<ErrorCapture *>(p_self);
	CapturedError e;
	e.function = p_function;
	e.file = p_file;
	e.line = p_line;
	e.error = p_error;
	e.detail = p_detail;
	e.type = p_type;
	self->errors.push_back(e);
}

std::vector<std::string> ErrorCapture::texts() const {
	std::vector<std::string> out;
	for (const CapturedError &e : errors) {
		out.push_back(e.error);
	}
	return out;
}

namespace {
// Start-up order: OS object, core initialisation (factories, pools), the test
// pool in front of the static pool, then the global lock as core type registration makes it. Never torn down: objects in
// static storage may still free into the pool while the process exits.
struct CoreTestSetup {
	CoreTestSetup() {
		test_os = new TestOS;
		test_os->initialize_core();
		// Wraps the platform's pool and becomes the singleton in its place.
		test_pool = new TestMemoryPool(MemoryPoolStatic::get_singleton());
		_global_mutex = Mutex::create(true);
		Thread::_main_thread_id = Thread::get_caller_ID();
		StringName::setup();
	}
};

// Priorities up to 100 are reserved for the implementation; 101 runs ahead of static objects with
// a higher number or none.
__attribute__((init_priority(101))) CoreTestSetup core_test_setup;
} // namespace
