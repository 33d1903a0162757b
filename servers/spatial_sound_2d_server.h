#pragma once

// The 2D positional sound interface. Null implementation base: only the life
// cycle and the per-frame update so far; spaces, sources and listeners join
// it with the real server. The singleton may be null.

#include "core/object.h"

class SpatialSound2DServer : public Object {
	OV_CLASS(SpatialSound2DServer, Object);

	static SpatialSound2DServer *singleton;

public:
	static SpatialSound2DServer *get_singleton() { return singleton; }

	virtual void init() = 0;
	virtual void finish() = 0;
	// p_delta: seconds since the last update.
	virtual void update(float p_delta) = 0;

	SpatialSound2DServer();
	virtual ~SpatialSound2DServer();
};
