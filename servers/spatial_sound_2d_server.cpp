#include "servers/spatial_sound_2d_server.h"

#include "core/error_macros.h"

SpatialSound2DServer *SpatialSound2DServer::singleton = nullptr;

SpatialSound2DServer::SpatialSound2DServer() {
	// The first server stays the singleton; this one is still usable.
	if (singleton != nullptr) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' singleton!=__null ' is true.");
		return;
	}
	singleton = this;
}

SpatialSound2DServer::~SpatialSound2DServer() {
	// A destroyed server must not stay reachable through the singleton.
	if (singleton == this)
		singleton = nullptr;
}
