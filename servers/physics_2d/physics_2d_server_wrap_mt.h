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
	RID space_create() override { return physics_2d_server->space_create(); }
	void space_set_active(RID p_space, bool p_active) override { physics_2d_server->space_set_active(p_space, p_active); }
	bool space_is_active(RID p_space) const override { return physics_2d_server->space_is_active(p_space); }
	void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) override { physics_2d_server->space_set_param(p_space, p_param, p_value); }
	real_t space_get_param(RID p_space, SpaceParameter p_param) const override { return physics_2d_server->space_get_param(p_space, p_param); }
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override { physics_2d_server->area_set_param(p_area, p_param, p_value); }
	Variant area_get_param(RID p_area, AreaParameter p_param) const override { return physics_2d_server->area_get_param(p_area, p_param); }
	Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override { return physics_2d_server->space_get_direct_state(p_space); }
	RID body_create(BodyMode p_mode, bool p_init_sleeping) override { return physics_2d_server->body_create(p_mode, p_init_sleeping); }
	void body_set_space(RID p_body, RID p_space) override { physics_2d_server->body_set_space(p_body, p_space); }
	void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) override { physics_2d_server->body_attach_object_instance_ID(p_body, p_ID); }
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override { physics_2d_server->body_set_layer_mask(p_body, p_mask); }
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override { physics_2d_server->body_set_collision_mask(p_body, p_mask); }
	void body_set_param(RID p_body, BodyParameter p_param, real_t p_value) override { physics_2d_server->body_set_param(p_body, p_param, p_value); }
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_value) override { physics_2d_server->body_set_state(p_body, p_state, p_value); }
	void body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_transform) override { physics_2d_server->body_add_shape(p_body, p_shape, p_transform); }
	void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) override { physics_2d_server->body_set_shape_metadata(p_body, p_shape_idx, p_metadata); }
	void body_clear_shapes(RID p_body) override { physics_2d_server->body_clear_shapes(p_body); }
	void free(RID p_rid) override { physics_2d_server->free(p_rid); }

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
