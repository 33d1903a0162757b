#pragma once

// Abstract thread made through factory functions the platform installs at
// core start-up. Until then `create` returns null and `get_caller_ID` 0.
//
// Whoever creates a thread frees it with `memdelete` after `wait_to_finish`;
// freeing neither stops nor joins it.

#include <cstdint>

typedef void (*ThreadCreateCallback)(void *p_userdata);

class Thread {
public:
	enum Priority {
		PRIORITY_LOW,
		PRIORITY_NORMAL,
		PRIORITY_HIGH
	};

	struct Settings {
		Priority priority;
		Settings() { priority = PRIORITY_NORMAL; }
	};

	// 0 stands for no thread.
	typedef uint64_t ID;

protected:
	static Thread *(*create_func)(ThreadCreateCallback p_callback, void *p_user, const Settings &);
	static ID (*get_thread_ID_func)();
	static void (*wait_to_finish_func)(Thread *);

	Thread();

public:
	// The thread that ran start-up.
	static ID _main_thread_id;

	virtual ID get_ID() const = 0;

	static ID get_main_ID() { return _main_thread_id; }
	// The calling thread's ID; 0 when no platform function is installed.
	static ID get_caller_ID();
	static void wait_to_finish(Thread *p_thread);
	// Starts a thread running p_callback(p_user); null when no factory is
	// installed.
	static Thread *create(ThreadCreateCallback p_callback, void *p_user, const Settings &p_settings = Settings());

	virtual ~Thread();
};
