#include "drivers/openssl/register_openssl.h"

#include "core/object_type_db.h"
#include "drivers/openssl/stream_peer_openssl.h"

void register_openssl() {
	// Scripts creating "StreamPeerSSL" get the OpenSSL stream through the
	// class's factory, which initialize_ssl installs.
	ObjectTypeDB::register_create_type<StreamPeerSSL>();
	StreamPeerOpenSSL::initialize_ssl();
}

void unregister_openssl() {
	StreamPeerOpenSSL::finalize_ssl();
}
