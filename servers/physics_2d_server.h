#pragma once

// The 2D physics interface. Only the life cycle, the fixed-step calls and the
// step statistics so far; spaces, shapes and bodies join the interface with
// the real engine. One server exists at a time; `get_singleton` finds it.

#include "core/object.h"
#include "core/reference.h"

// The state and query classes scripts meet. Only their names so far: their
// operations join with the real engine.

class Physics2DDirectBodyState : public Object {
	OV_CLASS(Physics2DDirectBodyState, Object);
};

class Physics2DDirectSpaceState : public Object {
	OV_CLASS(Physics2DDirectSpaceState, Object);
};

class Physics2DShapeQueryParameters : public Reference {
	OV_CLASS(Physics2DShapeQueryParameters, Reference);
};

class Physics2DShapeQueryResult : public Reference {
	OV_CLASS(Physics2DShapeQueryResult, Reference);
};

class Physics2DTestMotionResult : public Reference {
	OV_CLASS(Physics2DTestMotionResult, Reference);
};

class Physics2DServer : public Object {
	OV_CLASS(Physics2DServer, Object);

	static Physics2DServer *singleton;

public:
	// Figures of the last step.
	enum ProcessInfo {
		INFO_ACTIVE_OBJECTS,
		INFO_COLLISION_PAIRS,
		INFO_ISLAND_COUNT
	};

	static Physics2DServer *get_singleton() { return singleton; }

	virtual void init() = 0;
	virtual void finish() = 0;
	// Before each fixed step: sync, flush_queries, end_sync, then step.
	virtual void sync() = 0;
	virtual void flush_queries() = 0;
	virtual void end_sync() = 0;
	// p_step: seconds.
	virtual void step(float p_step) = 0;
	virtual int get_process_info(ProcessInfo p_info) = 0;

	Physics2DServer();
	virtual ~Physics2DServer();
};
