/*
 * Makes listening servers through the platform's factory and turns a script's port and host array
 * into the types the virtual listen takes.
 */
#include "core/io/tcp_server.h"

#include "core/object_type_db.h"

TCP_Server *(*TCP_Server::_create)() = nullptr;

TCP_Server *TCP_Server::create() {
	if (!_create) {
		return nullptr;
	}
	return _create();
}

Ref<TCP_Server> TCP_Server::create_ref() {
	TCP_Server *server = create();
	if (!server) {
		return Ref<TCP_Server>();
	}
	return Ref<TCP_Server>(server);
}

Error TCP_Server::_listen(int p_port, const DVector<String> &p_accepted_hosts) {
	// The lower bound is 0 here, against 1 in the script connect of StreamPeerTCP, so port 0
	// reaches listen.
	ERR_PORT_OUT_OF_RANGE_V(p_port, 0, "TCP listen", ERR_INVALID_PARAMETER);
	// Lives only for this call: an implementation of listen must copy the hosts it needs later.
	List<String> hosts;
	int count = p_accepted_hosts.size();
	if (count > 0) {
		DVector<String>::Read r = p_accepted_hosts.read();
		for (int i = 0; i < count && r.ptr(); i++) {
			hosts.push_back(r[i]);
		}
	}
	return listen((uint16_t)p_port, hosts.size() ? &hosts : nullptr);
}

void TCP_Server::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("listen", "port", "accepted_hosts"), &TCP_Server::_listen, DEFVAL(DVector<String>()));
	ObjectTypeDB::bind_method(_MD("is_connection_available"), &TCP_Server::is_connection_available);
	ObjectTypeDB::bind_method(_MD("take_connection"), &TCP_Server::take_connection);
	ObjectTypeDB::bind_method(_MD("stop"), &TCP_Server::stop);
}
