#include "servers/spatial_sound_server.h"

SpatialSoundServer *SpatialSoundServer::singleton = nullptr;

SpatialSoundServer::SpatialSoundServer() {
	singleton = this;
}

SpatialSoundServer::~SpatialSoundServer() {
	if (singleton == this)
		singleton = nullptr;
}
