#pragma once

// What every core test binary needs before its first test: the OS object,
// the POSIX thread/mutex/semaphore factories, the memory pools and the global
// lock, installed the way start-up installs them. Linking
// core_test_support.cpp into a test executable does it: the set-up runs as a
// static constructor ahead of any other (so global containers built by test
// files may allocate) and stays in place until the process exits.
//
// Also here:
//   TestOS        the OS object of the tests; can capture what it prints.
//   TestMemoryPool the installed static pool: forwards to the platform's
//                 malloc pool, and on request records request sizes or
//                 refuses allocations (to test out-of-memory paths).
//   ErrorCapture  records every error report while it lives (and by default
//                 keeps them off the console).

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/error_macros.h"
#include "core/os/memory_pool_static.h"
#include "drivers/unix/os_unix.h"

class TestOS : public OS_Unix {
	// Threads print at the same time (a queue's consumer and its caller):
	// the buffer is appended under capture_lock.
	std::atomic<bool> capturing{ false };
	std::mutex capture_lock;
	std::string captured;

public:
	static TestOS *get();

	// Everything printed through print/vprint goes to a buffer instead of the
	// console until end_capture, which returns it.
	void begin_capture();
	std::string end_capture();

	void print(const char *p_format, ...) override __attribute__((format(printf, 2, 3)));
	void vprint(const char *p_format, va_list p_list, bool p_stderr = false) override;

	// Window knobs the tests set (the main loop and drivers are OS_Unix's).
	int mouse_button_state = 0;
	bool drawable = true;
	String window_title;
	int get_mouse_button_state() const override { return mouse_button_state; }
	void set_window_title(const String &p_title) override { window_title = p_title; }
	bool can_draw() const override { return drawable; }
	// The window size the scene tree reads (640 x 480 unless a test sets it).
	VideoMode video_mode;
	VideoMode get_video_mode(int p_screen = 0) const override { return video_mode; }

	// An injectable clock: while on, get_ticks_usec answers fake_ticks_usec
	// and delay_usec advances it instead of sleeping.
	bool use_fake_clock = false;
	uint64_t fake_ticks_usec = 0;
	uint64_t get_ticks_usec() const override;
	void delay_usec(uint32_t p_usec) const override;
	// The real clock's origin: CLOCK_MONOTONIC microseconds at core set-up.
	uint64_t get_ticks_origin_usec() const { return ticks_start; }

	// What get_latin_keyboard_variant answers; tests set it and put it back.
	LatinKeyboardVariant keyboard_variant = LATIN_KEYBOARD_QWERTY;
	LatinKeyboardVariant get_latin_keyboard_variant() const override { return keyboard_variant; }
};

class TestMemoryPool : public MemoryPoolStatic {
	MemoryPoolStatic *base;
	std::atomic<int> fail_countdown{ -1 };
	std::atomic<bool> recording{ false };
	std::mutex record_mutex;
	std::vector<size_t> sizes;

	bool _should_fail();

public:
	static TestMemoryPool *get();

	// The platform pool behind this one.
	template <class T>
	T *get_base_as() { return dynamic_cast<T *>(base); }

	// The p_after-th allocation or reallocation from now (0: the very next)
	// returns null, and every one after it too until allow_all().
	void fail_from(int p_after);
	void allow_all();

	// Sizes asked of alloc and realloc while recording, in order.
	void begin_recording();
	std::vector<size_t> end_recording();

	void *alloc(size_t p_bytes, const char *p_description) override;
	void *realloc(void *p_memory, size_t p_bytes) override;
	void free(void *p_ptr) override;
	size_t get_available_mem() const override { return base->get_available_mem(); }
	size_t get_total_usage() override { return base->get_total_usage(); }
	size_t get_max_usage() override { return base->get_max_usage(); }
	int get_alloc_count() override { return base->get_alloc_count(); }
	void *get_alloc_ptr(int p_alloc_idx) override { return base->get_alloc_ptr(p_alloc_idx); }
	const char *get_alloc_description(int p_alloc_idx) override { return base->get_alloc_description(p_alloc_idx); }
	size_t get_alloc_size(int p_alloc_idx) override { return base->get_alloc_size(p_alloc_idx); }
	void dump_mem_to_file(const char *p_file) override { base->dump_mem_to_file(p_file); }

	explicit TestMemoryPool(MemoryPoolStatic *p_base) :
			base(p_base) {}
};

// Refuses allocations from construction until it goes out of scope.
struct ScopedAllocFailure {
	explicit ScopedAllocFailure(int p_after = 0) { TestMemoryPool::get()->fail_from(p_after); }
	~ScopedAllocFailure() { TestMemoryPool::get()->allow_all(); }
};

struct CapturedError {
	std::string function;
	std::string file;
	int line = 0;
	std::string error;
	std::string detail;
	ErrorHandlerType type = HANDLER_TYPE_ERROR;
};

class ErrorCapture {
	ErrorHandlerList handler;
	std::vector<CapturedError> errors;
	bool print_was_enabled;

	static void _record(void *p_self, const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_detail, ErrorHandlerType p_type);

public:
	// p_silence: switch the OS object's error print off while capturing.
	explicit ErrorCapture(bool p_silence = true);
	~ErrorCapture();

	const std::vector<CapturedError> &get() const { return errors; }
	size_t count() const { return errors.size(); }
	// The report texts, in order.
	std::vector<std::string> texts() const;
	void clear() { errors.clear(); }
};
