#pragma once

// Null implementation of the software 2D physics server: no bodies, nothing
// moves, every figure is 0. The real engine replaces it.

#include "servers/physics_2d_server.h"

class Physics2DServerSW : public Physics2DServer {
	OV_CLASS(Physics2DServerSW, Physics2DServer);

	bool active = false;
	uint64_t steps = 0;

public:
	void init() override { active = true; }
	void finish() override { active = false; }
	void sync() override {}
	void flush_queries() override {}
	void end_sync() override {}
	void step(float p_step) override {
		if (active)
			steps++;
	}
	int get_process_info(ProcessInfo p_info) override { return 0; }

	bool is_active() const { return active; }
	uint64_t get_step_count() const { return steps; }
};
