#pragma once

// The 2D physics interface. Only the life cycle, the fixed-step calls and the
// step statistics so far; spaces, shapes and bodies join the interface with
// the real engine. One server exists at a time; `get_singleton` finds it.

#include "core/math/math_2d.h"
#include "core/object.h"
#include "core/reference.h"
#include "core/rid.h"
#include "core/set.h"

// The state and query classes scripts meet. Only their names so far: their
// operations join with the real engine.

class Physics2DDirectBodyState : public Object {
	OV_CLASS(Physics2DDirectBodyState, Object);
};

// Queries against one space, valid from the server's flush_queries to its
// next step.
class Physics2DDirectSpaceState : public Object {
	OV_CLASS(Physics2DDirectSpaceState, Object);

public:
	struct ShapeResult {
		RID rid;
		uint32_t collider_id = 0;
		Object *collider = nullptr; // may be gone by the time it is read: look up collider_id
		int shape = 0;
		Variant metadata;
	};

	// The objects whose shapes hold p_point, at most p_result_max of them,
	// written to r_results; returns how many.
	virtual int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude,
	                            uint32_t p_layer_mask, uint32_t p_object_type_mask) = 0;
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
	// The kinds of shape; the data each takes through shape_set_data:
	// LINE: Array [normal (Vector2), distance (real)]; RAY: real length;
	// SEGMENT: Rect2 whose position is one end and whose size is the other;
	// CIRCLE: real radius; RECTANGLE: Vector2 extents; CAPSULE: Vector2
	// (radius, height) or Array [radius, height]; CONVEX_POLYGON: Vector2
	// array of the points (or the engine's packed real array);
	// CONCAVE_POLYGON: Vector2 array of segment end points in pairs (or the
	// engine's packed real array). CUSTOM is reserved: creating it fails.
	enum ShapeType {
		SHAPE_LINE,
		SHAPE_RAY,
		SHAPE_SEGMENT,
		SHAPE_CIRCLE,
		SHAPE_RECTANGLE,
		SHAPE_CAPSULE,
		SHAPE_CONVEX_POLYGON,
		SHAPE_CONCAVE_POLYGON,
		SHAPE_CUSTOM,
	};

	// Figures of the last step.
	enum ProcessInfo {
		INFO_ACTIVE_OBJECTS,
		INFO_COLLISION_PAIRS,
		INFO_ISLAND_COUNT
	};

	// Parameters of an area, or of a space's default area when given the
	// space's handle.
	enum AreaParameter {
		AREA_PARAM_GRAVITY,
		AREA_PARAM_GRAVITY_VECTOR,
		AREA_PARAM_GRAVITY_IS_POINT,
		AREA_PARAM_GRAVITY_DISTANCE_SCALE,
		AREA_PARAM_GRAVITY_POINT_ATTENUATION,
		AREA_PARAM_LINEAR_DAMP,
		AREA_PARAM_ANGULAR_DAMP,
		AREA_PARAM_PRIORITY,
	};

	// Tuning values of a space; any other number is ignored.
	enum SpaceParameter {
		SPACE_PARAM_CONTACT_RECYCLE_RADIUS,
		SPACE_PARAM_CONTACT_MAX_SEPARATION,
		SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION,
		SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD,
		SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD,
		SPACE_PARAM_BODY_TIME_TO_SLEEP,
		SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS,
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

	// Spaces: what the 2D worlds need until the real engine's spaces land.
	// Each space has a default area that takes the area parameters sent to
	// the space's handle. Its direct state answers only between
	// flush_queries and the next step; otherwise null with an error.
	virtual RID space_create() = 0;
	virtual void space_set_active(RID p_space, bool p_active) = 0;
	virtual bool space_is_active(RID p_space) const = 0;
	virtual void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) = 0;
	virtual real_t space_get_param(RID p_space, SpaceParameter p_param) const = 0;
	virtual void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) = 0;
	virtual Variant area_get_param(RID p_area, AreaParameter p_param) const = 0;
	virtual Physics2DDirectSpaceState *space_get_direct_state(RID p_space) = 0;
	virtual void free(RID p_rid) = 0;

	Physics2DServer();
	virtual ~Physics2DServer();
};
