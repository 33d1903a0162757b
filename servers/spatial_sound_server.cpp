#include "servers/spatial_sound_server.h"

#include "core/error_macros.h"

SpatialSoundServer *SpatialSoundServer::singleton = nullptr;

SpatialSoundServer::SpatialSoundServer() {
	// The first server stays the singleton; this one is still usable.
	if (singleton != nullptr) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' singleton!=__null ' is true.");
		return;
	}
	singleton = this;
}

SpatialSoundServer::~SpatialSoundServer() {
	// A destroyed server must not stay reachable through the singleton.
	if (singleton == this)
		singleton = nullptr;
}
