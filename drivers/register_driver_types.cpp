#include "drivers/register_driver_types.h"

#include "core/object.h"
#include "drivers/openssl/register_openssl.h"

// Registration runs under the process-wide lock, like every type
// registration step.

void register_core_driver_types() {
	_global_lock();
	// FIXME: the PNG loader and saver, the WebP and JPEG loaders and the
	// regular-expression class are registered here once their codecs are
	// part of the build.
	_global_unlock();
}

void unregister_core_driver_types() {
}

void register_driver_types() {
	_global_lock();
	// FIXME: the Ogg Vorbis, Opus, Speex and Musepack stream loaders, the DDS
	// and PVR texture loaders, the ETC1 compressor and the
	// tracker-music player are registered here once they are part of the
	// build.
	_global_unlock();
	// Outside the lock: loading the trusted certificates reads files.
	register_openssl();
}

void unregister_driver_types() {
	unregister_openssl();
}
