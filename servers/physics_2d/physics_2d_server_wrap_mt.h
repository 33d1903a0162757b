#pragma once

// The 2D physics server behind a command queue, so other threads may call it.
//
// Null implementation standing in for the real wrapper (command queue and,
// for thread model 2, a physics thread of its own): every call goes straight
// to the wrapped server on the calling thread; the thread request is only
// remembered. The wrapper owns the wrapped server.

#include "core/os/memory.h"
#include "servers/physics_2d_server.h"

class Physics2DServerWrapMT : public Physics2DServer {
	OV_CLASS(Physics2DServerWrapMT, Physics2DServer);

	Physics2DServer *physics_2d_server;
	bool create_thread;

	// "physics_2d/thread_model": 0 single-safe (no wrapper), 1 wrapped on the
	// main thread, 2 a thread of its own. Defaults to 1.
	static int _get_thread_model();

public:
	void init() override { physics_2d_server->init(); }
	void finish() override { physics_2d_server->finish(); }
	void sync() override { physics_2d_server->sync(); }
	void flush_queries() override { physics_2d_server->flush_queries(); }
	void end_sync() override { physics_2d_server->end_sync(); }
	void step(float p_step) override { physics_2d_server->step(p_step); }
	int get_process_info(ProcessInfo p_info) override { return physics_2d_server->get_process_info(p_info); }

	Physics2DServer *get_wrapped_server() const { return physics_2d_server; }
	bool has_physics_thread() const { return create_thread; }

	// The server for the configured thread model: a bare T for model 0, else
	// a T inside a wrapper (with a thread of its own unless the model is 1).
	template <class T>
	static Physics2DServer *init_server() {
		int model = _get_thread_model();
		if (model == 0)
			return memnew(T);
		return memnew(Physics2DServerWrapMT(memnew(T), model != 1));
	}

	Physics2DServerWrapMT(Physics2DServer *p_contained, bool p_create_thread);
	~Physics2DServerWrapMT();
};
