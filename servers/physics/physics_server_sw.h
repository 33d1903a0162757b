#pragma once

// Null implementation of the software 3D physics server: no bodies, nothing
// moves, every figure is 0. Spaces exist (created, activated, freed, queried
// between flush_queries and step) so worlds can own one. The real engine
// replaces it.

#include "core/os/memory.h"
#include "servers/physics_server.h"

// A space without bodies: rays meet nothing.
class PhysicsDirectSpaceStateSW : public PhysicsDirectSpaceState {
	OV_CLASS(PhysicsDirectSpaceStateSW, PhysicsDirectSpaceState);

public:
	bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude,
	                   uint32_t p_layer_mask, uint32_t p_object_type_mask) override { return false; }
};

class PhysicsServerSW : public PhysicsServer {
	OV_CLASS(PhysicsServerSW, PhysicsServer);

	struct Space {
		bool active = false;
		PhysicsDirectSpaceState *state = nullptr; // owned
	};

	mutable RID_Owner<Space> space_owner;
	bool active = false;
	bool querying = false; // from flush_queries to the next step
	uint64_t steps = 0;

public:
	void init() override { active = true; }
	void finish() override { active = false; }
	void sync() override {}
	void flush_queries() override { querying = true; }
	void step(float p_step) override {
		querying = false;
		if (active)
			steps++;
	}
	int get_process_info(ProcessInfo p_info) override { return 0; }

	RID space_create() override {
		Space *space = memnew(Space);
		space->state = memnew(PhysicsDirectSpaceStateSW);
		return space_owner.make_rid(space);
	}
	void space_set_active(RID p_space, bool p_active) override {
		Space *space = space_owner.owns(p_space) ? space_owner.get(p_space) : nullptr;
		CHECK_COND(!space);
		space->active = p_active;
	}
	bool space_is_active(RID p_space) const override {
		Space *space = space_owner.owns(p_space) ? space_owner.get(p_space) : nullptr;
		CHECK_COND_V(!space, false);
		return space->active;
	}
	PhysicsDirectSpaceState *space_get_direct_state(RID p_space) override {
		Space *space = space_owner.owns(p_space) ? space_owner.get(p_space) : nullptr;
		CHECK_COND_V(!space, nullptr);
		if (!querying) {
			PRINT_ERROR("Space state is inaccesible right now, wait for iteration or fixed process notification.");
			return nullptr;
		}
		return space->state;
	}
	void free(RID p_rid) override {
		Space *space = space_owner.owns(p_rid) ? space_owner.get(p_rid) : nullptr;
		CHECK_COND(!space);
		space_owner.free(p_rid);
		memdelete(space->state);
		memdelete(space);
	}

	bool is_active() const { return active; }
	uint64_t get_step_count() const { return steps; }
};
