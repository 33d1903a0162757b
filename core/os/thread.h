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

	// Waits that serve. A server may answer other threads' waiting calls on
	// one thread of its own choosing (the visual server without a render
	// thread answers them on the main thread, at its sync; the physics
	// servers in thread model 1 at their step). A thread that blocks there
	// on another thread (a join, a lock, a semaphore) while that thread
	// waits for such an answer would wait for ever: the waits a game can
	// make (core/bind's Thread, Mutex and Semaphore) run the servers'
	// queues while they wait instead.
	struct WaitServer {
		void *user = nullptr;
		// True on the thread that answers, while the server answers there.
		bool (*serves_caller)(void *p_user) = nullptr;
		// Runs what other threads queued; with p_sleep, first sleeps until
		// something is queued (a wake among it), unless something is
		// already.
		void (*serve)(void *p_user, bool p_sleep) = nullptr;
		// Ends a serve's sleep; from any thread.
		void (*wake)(void *p_user) = nullptr;
	};
	enum {
		MAX_WAIT_SERVERS = 4
	};
	// Up to MAX_WAIT_SERVERS servers at once; installing one already
	// installed, or uninstalling one that is not, does nothing.
	static void install_wait_server(WaitServer *p_server);
	static void uninstall_wait_server(WaitServer *p_server);

	// A serving wait, for as long as it lives: while the condition the
	// caller waits for does not hold, it calls serve(), and falls back to
	// its plain blocking wait once serve() answers false (no server answers
	// here any more, or there is none). serve() runs the queue of every
	// server that answers on this thread and sleeps on the first one's: a
	// thread that queues a waiting call for any of them, and whatever makes
	// a serving wait's condition hold, calls wake_serving_waits() afterwards,
	// which wakes them all.
	class ServingWait {
	public:
		bool serve();
		ServingWait();
		~ServingWait();
		ServingWait(const ServingWait &) = delete;
		ServingWait &operator=(const ServingWait &) = delete;
	};
	// True when a wait on this thread must serve (a server answers here).
	static bool serving_here();
	// Wakes the serving waits, if any, to look at their conditions and the
	// queues again. Cheap when nobody waits (one atomic add of 0).
	static void wake_serving_waits();

	virtual ~Thread();
};
