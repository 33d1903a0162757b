#pragma once

// Null implementation of the software 2D physics server: bodies are bare
// handles, nothing moves, every figure is 0. Spaces exist with their parameters and default
// area parameters (created, activated, freed, queried between flush_queries
// and step) so worlds can own one. The real engine replaces it.

#include "core/os/memory.h"
#include "servers/physics_2d_server.h"

// A space without bodies: queries meet nothing.
class Physics2DDirectSpaceStateSW : public Physics2DDirectSpaceState {
	OV_CLASS(Physics2DDirectSpaceStateSW, Physics2DDirectSpaceState);

public:
	int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude,
	                    uint32_t p_layer_mask, uint32_t p_object_type_mask) override { return 0; }
};

class Physics2DServerSW : public Physics2DServer {
	OV_CLASS(Physics2DServerSW, Physics2DServer);

	struct Space {
		bool active = false;
		real_t params[7] = {}; // the real engine gives a new space its defaults
		Variant area_params[AREA_PARAM_PRIORITY + 1];
		Physics2DDirectSpaceState *state = nullptr; // owned
	};

	mutable RID_Owner<Space> space_owner;
	// Bodies are handles only: they collide with nothing.
	struct Body {};
	RID_Owner<Body> body_owner;
	bool active = false;
	bool querying = false; // from flush_queries to the next step
	uint64_t steps = 0;

	Space *_space(RID p_space) const { return space_owner.owns(p_space) ? space_owner.get(p_space) : nullptr; }

public:
	void init() override { active = true; }
	void finish() override { active = false; }
	void sync() override {}
	void flush_queries() override { querying = true; }
	void end_sync() override {}
	void step(float p_step) override {
		querying = false;
		if (active)
			steps++;
	}
	int get_process_info(ProcessInfo p_info) override { return 0; }

	RID space_create() override {
		Space *space = memnew(Space);
		space->state = memnew(Physics2DDirectSpaceStateSW);
		space->area_params[AREA_PARAM_PRIORITY] = -1;
		return space_owner.make_rid(space);
	}
	void space_set_active(RID p_space, bool p_active) override {
		Space *space = _space(p_space);
		CHECK_COND(!space);
		space->active = p_active;
	}
	bool space_is_active(RID p_space) const override {
		Space *space = _space(p_space);
		CHECK_COND_V(!space, false);
		return space->active;
	}
	void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) override {
		Space *space = _space(p_space);
		CHECK_COND(!space);
		if ((unsigned)p_param < 7)
			space->params[p_param] = p_value;
	}
	real_t space_get_param(RID p_space, SpaceParameter p_param) const override {
		Space *space = _space(p_space);
		CHECK_COND_V(!space, 0);
		return (unsigned)p_param < 7 ? space->params[p_param] : 0;
	}
	// Only spaces' default areas exist so far.
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override {
		Space *area = _space(p_area);
		CHECK_COND(!area);
		CHECK_INDEX((int)p_param, AREA_PARAM_PRIORITY + 1);
		area->area_params[p_param] = p_value;
	}
	Variant area_get_param(RID p_area, AreaParameter p_param) const override {
		Space *area = _space(p_area);
		CHECK_COND_V(!area, Variant());
		CHECK_INDEX_V((int)p_param, AREA_PARAM_PRIORITY + 1, Variant());
		return area->area_params[p_param];
	}
	Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override {
		Space *space = _space(p_space);
		CHECK_COND_V(!space, nullptr);
		if (!querying) {
			PRINT_ERROR("Space state is inaccesible right now, wait for iteration or fixed process notification.");
			return nullptr;
		}
		return space->state;
	}
	RID body_create(BodyMode p_mode, bool p_init_sleeping) override { return body_owner.make_rid(memnew(Body)); }

	void free(RID p_rid) override {
		if (body_owner.owns(p_rid)) {
			Body *body = body_owner.get(p_rid);
			body_owner.free(p_rid);
			memdelete(body);
			return;
		}
		Space *space = _space(p_rid);
		CHECK_COND(!space);
		space_owner.free(p_rid);
		memdelete(space->state);
		memdelete(space);
	}

	bool is_active() const { return active; }
	uint64_t get_step_count() const { return steps; }
};
