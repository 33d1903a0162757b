#pragma once

// Null implementation of the software 2D positional sound server: it plays
// nothing; the real server replaces it.

#include "servers/spatial_sound_2d_server.h"

class SpatialSound2DServerSW : public SpatialSound2DServer {
	OV_CLASS(SpatialSound2DServerSW, SpatialSound2DServer);

public:
	void init() override {}
	void finish() override {}
	void update(float p_delta) override {}
};
