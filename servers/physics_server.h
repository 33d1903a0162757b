#pragma once

// The 3D physics interface. Only the life cycle, the fixed-step calls and the
// step statistics so far; spaces, shapes and bodies join the interface with
// the real engine. One server exists at a time; `get_singleton` finds it.

#include "core/math/vector3.h"
#include "core/object.h"
#include "core/reference.h"
#include "core/rid.h"
#include "core/set.h"

// The state and query classes scripts meet. Only their names so far: their
// operations join with the real engine.

class PhysicsDirectBodyState : public Object {
	OV_CLASS(PhysicsDirectBodyState, Object);
};

// Queries against one space, valid from the server's flush_queries to its
// next step.
class PhysicsDirectSpaceState : public Object {
	OV_CLASS(PhysicsDirectSpaceState, Object);

public:
	struct RayResult {
		Vector3 position;
		Vector3 normal;
		RID rid;
		uint32_t collider_id = 0;
		Object *collider = nullptr; // may be gone by the time it is read: look up collider_id
		int shape = 0;
	};

	// The first object the segment from p_from to p_to meets; false when
	// there is none.
	virtual bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude,
	                           uint32_t p_layer_mask, uint32_t p_object_type_mask) = 0;
};

class PhysicsShapeQueryParameters : public Reference {
	OV_CLASS(PhysicsShapeQueryParameters, Reference);
};

class PhysicsShapeQueryResult : public Reference {
	OV_CLASS(PhysicsShapeQueryResult, Reference);
};

class PhysicsServer : public Object {
	OV_CLASS(PhysicsServer, Object);

	static PhysicsServer *singleton;

public:
	// Figures of the last step.
	enum ProcessInfo {
		INFO_ACTIVE_OBJECTS,
		INFO_COLLISION_PAIRS,
		INFO_ISLAND_COUNT
	};

	static PhysicsServer *get_singleton() { return singleton; }

	virtual void init() = 0;
	virtual void finish() = 0;
	// Before each fixed step: results of the last step become readable, then
	// queued space queries run.
	virtual void sync() = 0;
	virtual void flush_queries() = 0;
	// p_step: seconds.
	virtual void step(float p_step) = 0;
	virtual int get_process_info(ProcessInfo p_info) = 0;

	// Spaces: what the 3D worlds need until the real engine's spaces land.
	// A new space has the server's defaults and is not stepped until made
	// active. Its direct state answers only between flush_queries and the
	// next step; otherwise null with an error.
	virtual RID space_create() = 0;
	virtual void space_set_active(RID p_space, bool p_active) = 0;
	virtual bool space_is_active(RID p_space) const = 0;
	virtual PhysicsDirectSpaceState *space_get_direct_state(RID p_space) = 0;
	virtual void free(RID p_rid) = 0;

	PhysicsServer();
	virtual ~PhysicsServer();
};
