#include "servers/spatial_sound_2d_server.h"

SpatialSound2DServer *SpatialSound2DServer::singleton = nullptr;

SpatialSound2DServer::SpatialSound2DServer() {
	singleton = this;
}

SpatialSound2DServer::~SpatialSound2DServer() {
	if (singleton == this)
		singleton = nullptr;
}
