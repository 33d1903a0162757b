#pragma once

// VisualServerWrapMT: the visual server made callable from any thread. It
// stands in front of the server that does the work (the wrapped server, which
// it owns) and forwards every call to it on the server thread:
//
// - without a render thread (thread model 1) the server thread is the
//   constructing thread; its calls run at once, other threads' calls are
//   queued and run when it calls sync();
// - with a render thread (model 2) init() starts a thread of the wrapper's
//   own that takes the rendering context, initialises the wrapped server and
//   runs queued calls as they arrive until finish(); every other thread, the
//   main one included, only queues.
//
// Which thread is the server thread is one atomic ID, 0 (no thread) until
// the render thread has written its own, so until then every call queues.
// Calls that return a value wait for the server thread's answer; calls that
// return nothing return at once. The queued call runs with the queue's lock
// released, so the main thread goes on queuing while a frame is drawn.
//
// Lock order: pool_lock, then the queue's lock (taken only inside the
// queue's push). base_lock guards the base bodies' caches and is taken
// before either. draw_lock is a leaf.
//
// Pacing: with a render thread, draw() queues the frame and returns, so the
// main thread builds the next frame while this one is drawn; a draw() that
// finds the frame before still undrawn waits for it first. The main loop is
// thus never more than one frame ahead of the render thread, as a swap
// holds it without one, and every frame it queues is drawn.
//
// Texture and mesh handles for other threads come from two pools that the
// server thread refills a batch at a time, so a loader thread waits for the
// server thread once per batch, not once per handle.
//
// Pushes made before init() run after the wrapped server's init, in order.
// After finish() the server thread is gone: other threads' calls are refused
// with an error instead of waiting for ever.

#include "core/command_queue_mt.h"
#include "core/list.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "servers/visual/visual_server_wrap_mt_calls.h"
#include "servers/visual_server.h"

#include <atomic>
#include <type_traits>
#include <utility>

class VisualServerWrapMT : public VisualServer {
	// No OV_CLASS: the wrapper registers no class of its own and answers
	// type queries (get_type, is_type, the class database) as the visual
	// server it stands in for. Only C++ casts (cast_to) tell it apart.
public:
	static void *get_type_ptr_static() {
		static int ptr;
		return &ptr;
	}
	bool is_type_ptr(void *p_ptr) const override { return p_ptr == get_type_ptr_static() || VisualServer::is_type_ptr(p_ptr); }

private:
	VisualServer *wrapped_server;
	mutable CommandQueueMT call_queue;
	std::atomic<Thread::ID> server_thread_id;
	bool exit_requested = false; // render thread only
	Thread *render_thread = nullptr;
	std::atomic<bool> render_thread_ready;
	bool with_render_thread; // the constructor's choice
	std::atomic<bool> finished; // finish() has run: nobody serves the queue

	// Under draw_lock: frames queued and not yet drawn (0 or 1), and the
	// draw() calls waiting for one to be drawn, each posted once on
	// frame_drawn.
	Mutex *draw_lock = nullptr;
	int pending_draws = 0;
	int draw_waiters = 0;
	Semaphore *frame_drawn = nullptr;

	Mutex *pool_lock = nullptr;
	int texture_pool_size; // handles made per refill, at least 1
	List<RID> texture_pool; // oldest first
	int mesh_pool_size;
	List<RID> mesh_pool;

	// The base bodies (white and test texture, 2D materials) fill caches on
	// the wrapper from whichever thread asks first: the base's cache_lock.
	// A thread holding it may be waiting for the server thread (for pooled
	// handles), so without a render thread the server thread runs the queue
	// while it waits for the lock, instead of waiting for ever.
	class ServingLock;
	Mutex *base_lock = nullptr;

	// Without a render thread the server thread answers other threads'
	// waiting calls, at its sync; the waits a game makes on it for another
	// thread (a join, a lock, a semaphore) run the queue meanwhile
	// (Thread::WaitServer), or a loader thread joined before the next sync
	// would wait for the server thread for ever, and the server thread for
	// it.
	Thread::WaitServer wait_server;
	static bool _wait_serves_caller(void *p_wrapper);
	static void _wait_serve(void *p_wrapper, bool p_sleep);
	static void _wait_wake(void *p_wrapper);
	void _wake_nothing() {}
	// This thread is the server thread and answers other threads' waiting
	// calls, in serving waits too.
	void _serve_here();

	static void _thread_callback(void *p_user);
	void thread_loop();
	void thread_exit();
	void thread_draw();
	// A queued frame has been drawn: wakes the draw() calls waiting for it.
	void _frame_done();
	int textureallocn();
	int meshallocn();
	// Runs every call queued so far on the calling (server) thread.
	void _run_queued();

	bool _on_server_thread() const { return Thread::get_caller_ID() == server_thread_id.load(); }
	// True, with an error, when the calling thread's call cannot be served
	// any more.
	bool _refused() const;

	// A shared Array copied into an unshared one: the queued call must not
	// see what the caller writes into it afterwards.
	static Array _queued_copy(const Array &p_array);
	template <class T>
	static T &&_queued_copy(T &&p_value) { return std::forward<T>(p_value); }

	// The arguments come by value: the forwarders pass their parameters on
	// in registers, and the queued command takes its copies from these.
	template <class M, class... A>
	void _push(M p_method, A... p_args) {
		if (_on_server_thread()) {
			(wrapped_server->*p_method)(p_args...);
			return;
		}
		if (_refused())
			return;
		call_queue.push<VisualServer, M, A...>(wrapped_server, p_method, _queued_copy(static_cast<const A &>(p_args))...);
	}
	template <class R, class M, class... A>
	R _ret(M p_method, A... p_args) {
		if (_on_server_thread())
			return (wrapped_server->*p_method)(p_args...);
		if (_refused())
			return R();
		R ret = R();
		call_queue.push_and_ret(wrapped_server, p_method, std::move(p_args)..., &ret);
		return ret;
	}
	template <class M, class A1, class A2>
	void _sync(M p_method, A1 p_arg1, A2 p_arg2) {
		if (_on_server_thread()) {
			(wrapped_server->*p_method)(p_arg1, p_arg2);
			return;
		}
		if (_refused())
			return;
		call_queue.push_and_wait(wrapped_server, p_method, p_arg1, p_arg2);
	}
	RID _pooled(List<RID> &p_pool, int (VisualServerWrapMT::*p_refill)(), RID (VisualServer::*p_create)());

public:
#define VS_PUSH0(m) \
	void m() override { _push(&VisualServer::m); }
#define VS_PUSH1(m, T1) \
	void m(T1 p1) override { _push(&VisualServer::m, p1); }
#define VS_PUSH2(m, T1, T2) \
	void m(T1 p1, T2 p2) override { _push(&VisualServer::m, p1, p2); }
#define VS_PUSH3(m, T1, T2, T3) \
	void m(T1 p1, T2 p2, T3 p3) override { _push(&VisualServer::m, p1, p2, p3); }
#define VS_PUSH4(m, T1, T2, T3, T4) \
	void m(T1 p1, T2 p2, T3 p3, T4 p4) override { _push(&VisualServer::m, p1, p2, p3, p4); }
#define VS_PUSH5(m, T1, T2, T3, T4, T5) \
	void m(T1 p1, T2 p2, T3 p3, T4 p4, T5 p5) override { _push(&VisualServer::m, p1, p2, p3, p4, p5); }
#define VS_PUSH6(m, T1, T2, T3, T4, T5, T6) \
	void m(T1 p1, T2 p2, T3 p3, T4 p4, T5 p5, T6 p6) override { _push(&VisualServer::m, p1, p2, p3, p4, p5, p6); }
#define VS_PUSH7(m, T1, T2, T3, T4, T5, T6, T7) \
	void m(T1 p1, T2 p2, T3 p3, T4 p4, T5 p5, T6 p6, T7 p7) override { _push(&VisualServer::m, p1, p2, p3, p4, p5, p6, p7); }
#define VS_RET0(R, m) \
	R m() override { return _ret<R>(&VisualServer::m); }
#define VS_RET1(R, m, T1) \
	R m(T1 p1) override { return _ret<R>(&VisualServer::m, p1); }
#define VS_RET2(R, m, T1, T2) \
	R m(T1 p1, T2 p2) override { return _ret<R>(&VisualServer::m, p1, p2); }
#define VS_RET3(R, m, T1, T2, T3) \
	R m(T1 p1, T2 p2, T3 p3) override { return _ret<R>(&VisualServer::m, p1, p2, p3); }
#define VS_SYNC2(m, T1, T2) \
	void m(T1 p1, T2 p2) override { _sync(&VisualServer::m, p1, p2); }

	VS_WRAP_CALLS_ALL

#undef VS_PUSH0
#undef VS_PUSH1
#undef VS_PUSH2
#undef VS_PUSH3
#undef VS_PUSH4
#undef VS_PUSH5
#undef VS_PUSH6
#undef VS_PUSH7
#undef VS_RET0
#undef VS_RET1
#undef VS_RET2
#undef VS_RET3
#undef VS_SYNC2

	// Pooled handles: off the server thread, the oldest handle of a batch the
	// server thread made in advance.
	RID texture_create() override;
	RID mesh_create() override;

	// Answered by the wrapped server on the calling thread, whatever it is:
	// it reads only what the server fixed at construction.
	bool has_feature(Features p_feature) override { return wrapped_server->has_feature(p_feature); }

	void init() override;
	void finish() override;
	void draw() override;
	void sync() override;
	bool has_changed() const override;

	VisualServer *get_wrapped_server() const { return wrapped_server; }
	bool has_render_thread() const { return with_render_thread; }
	// Exposed for tests: the ID calls are compared with.
	Thread::ID get_server_thread_id() const { return server_thread_id.load(); }

	VisualServerWrapMT(VisualServer *p_wrapped_server, bool p_with_render_thread);
	~VisualServerWrapMT();
};
