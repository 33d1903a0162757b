/*
 * Makes TCP client streams through the factory the platform installs, and gives scripts a connect
 * that checks the port before the virtual one runs.
 */
#include "core/io/stream_peer_tcp.h"

#include "core/object_type_db.h"

StreamPeerTCP *(*StreamPeerTCP::_create)() = nullptr;

StreamPeerTCP *StreamPeerTCP::create() {
	if (!_create) {
		return nullptr;
	}
	return _create();
}

Ref<StreamPeerTCP> StreamPeerTCP::create_ref() {
	StreamPeerTCP *peer = create();
	if (!peer) {
		return Ref<StreamPeerTCP>();
	}
	return Ref<StreamPeerTCP>(peer);
}

Error StreamPeerTCP::_connect(const IP_Address &p_host, int p_port) {
	// The check must come before the cast: a script's 65616 would otherwise wrap to port 80 in the
	// uint16_t.
	ERR_PORT_OUT_OF_RANGE_V(p_port, 1, "TCP connect", ERR_INVALID_PARAMETER);
	return connect(p_host, (uint16_t)p_port);
}

// set_nodelay and set_wait_limit_msec are not bound here, so they are for native callers.
void StreamPeerTCP::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("connect", "host", "port"), &StreamPeerTCP::_connect);
	ObjectTypeDB::bind_method(_MD("is_connected"), &StreamPeerTCP::is_connected);
	ObjectTypeDB::bind_method(_MD("get_status"), &StreamPeerTCP::get_status);
	ObjectTypeDB::bind_method(_MD("get_connected_host"), &StreamPeerTCP::get_connected_host);
	ObjectTypeDB::bind_method(_MD("get_connected_port"), &StreamPeerTCP::get_connected_port);
	ObjectTypeDB::bind_method(_MD("disconnect"), &StreamPeerTCP::disconnect);

	BIND_CONSTANT(STATUS_NONE);
	BIND_CONSTANT(STATUS_CONNECTING);
	BIND_CONSTANT(STATUS_CONNECTED);
	BIND_CONSTANT(STATUS_ERROR);
}
