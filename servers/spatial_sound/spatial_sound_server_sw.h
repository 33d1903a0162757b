#pragma once

// Null implementation of the software 3D positional sound server: it plays
// nothing; the real server replaces it.

#include "servers/spatial_sound_server.h"

class SpatialSoundServerSW : public SpatialSoundServer {
	OV_CLASS(SpatialSoundServerSW, SpatialSoundServer);

public:
	void init() override {}
	void finish() override {}
	void update(float p_delta) override {}
};
