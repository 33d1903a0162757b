/*
 * Makes TLS streams through a replaceable factory pointer and gives scripts entry points that turn
 * a loose reference into a stream before handing it to the virtual accept and connect.
 */
#include "core/io/stream_peer_ssl.h"

#include "core/object_type_db.h"

StreamPeerSSL *(*StreamPeerSSL::_create)() = nullptr;

StreamPeerSSL *StreamPeerSSL::create() {
	if (!_create) {
		return nullptr;
	}
	return _create();
}

// A missing factory and a factory that returned null both come out as a null reference, so one
// validity test covers them.
Ref<StreamPeerSSL> StreamPeerSSL::create_ref() {
	StreamPeerSSL *peer = create();
	if (!peer) {
		return Ref<StreamPeerSSL>();
	}
	return Ref<StreamPeerSSL>(peer);
}

Error StreamPeerSSL::_accept(REF p_base) {
	return accept(Ref<StreamPeer>(p_base));
}

Error StreamPeerSSL::_connect(REF p_base, bool p_validate_certs, const String &p_for_hostname) {
	return connect(Ref<StreamPeer>(p_base), p_validate_certs, p_for_hostname);
}

// Only the one-call handshake is bound; start_handshake and poll_handshake are left to native
// callers.
void StreamPeerSSL::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("accept:Error", "stream:StreamPeer"), &StreamPeerSSL::_accept);
	// Scripts validate by default: an unchecked server is opt-in.
	ObjectTypeDB::bind_method(_MD("connect:Error", "stream:StreamPeer", "validate_certs", "for_hostname"), &StreamPeerSSL::_connect, DEFVAL(true), DEFVAL(String()));
	ObjectTypeDB::bind_method(_MD("get_status"), &StreamPeerSSL::get_status);
	ObjectTypeDB::bind_method(_MD("disconnect"), &StreamPeerSSL::disconnect);

	BIND_CONSTANT(STATUS_DISCONNECTED);
	BIND_CONSTANT(STATUS_CONNECTED);
	BIND_CONSTANT(STATUS_ERROR_NO_CERTIFICATE);
	BIND_CONSTANT(STATUS_ERROR_HOSTNAME_MISMATCH);
}
