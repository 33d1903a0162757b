#pragma once

// The 3D positional sound interface. Null implementation base: only the life
// cycle and the per-frame update so far; rooms, sources and listeners join it
// with the real server. The singleton may be null.

#include "core/object.h"

class SpatialSoundServer : public Object {
	OV_CLASS(SpatialSoundServer, Object);

	static SpatialSoundServer *singleton;

public:
	static SpatialSoundServer *get_singleton() { return singleton; }

	virtual void init() = 0;
	virtual void finish() = 0;
	// p_delta: seconds since the last update.
	virtual void update(float p_delta) = 0;

	SpatialSoundServer();
	virtual ~SpatialSoundServer();
};
