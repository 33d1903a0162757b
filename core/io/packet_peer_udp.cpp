/*
 * Implements the platform-neutral part of the UDP peer: it makes the platform object through a
 * function pointer, gives scripts the last sender's address as text or as a number, and turns a
 * host given as text into an address before handing it to the platform's set_send_address.
 */
#include "core/io/packet_peer_udp.h"

#include "core/io/ip.h"
#include "core/object_type_db.h"

PacketPeerUDP *(*PacketPeerUDP::_create)() = nullptr;

PacketPeerUDP *PacketPeerUDP::create() {
	if (!_create) {
		return nullptr;
	}
	return _create();
}

// With no factory set the result is a null reference, so callers test it before use.
Ref<PacketPeerUDP> PacketPeerUDP::create_ref() {
	PacketPeerUDP *peer = create();
	if (!peer) {
		return Ref<PacketPeerUDP>();
	}
	return Ref<PacketPeerUDP>(peer);
}

String PacketPeerUDP::_get_packet_ip() const {
	return get_packet_address();
}

int PacketPeerUDP::_get_packet_address() const {
	IP_Address ip = get_packet_address();
	return (int)((uint32_t)ip.field[0] | ((uint32_t)ip.field[1] << 8) | ((uint32_t)ip.field[2] << 16) | ((uint32_t)ip.field[3] << 24));
}

Error PacketPeerUDP::_set_send_address(const String &p_address, int p_port) {
	ERR_PORT_OUT_OF_RANGE_V(p_port, 1, "UDP send address", ERR_INVALID_PARAMETER);
	IP_Address ip;
	if (p_address.is_valid_ip_address()) {
		ip = IP_Address(p_address);
	} else {
		IP *resolver = IP::get_singleton();
		CHECK_COND_V(!resolver, ERR_UNCONFIGURED);
		ip = resolver->resolve_hostname(p_address);
		// Zero counts as a failed lookup only here; a dotted address never reaches this test.
		if (ip.host == 0) {
			return ERR_CANT_RESOLVE;
		}
	}
	set_send_address(ip, p_port);
	return OK;
}

void PacketPeerUDP::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("listen:Error", "port", "recv_buf_size"), &PacketPeerUDP::listen, DEFVAL(65536));
	ObjectTypeDB::bind_method(_MD("close"), &PacketPeerUDP::close);
	ObjectTypeDB::bind_method(_MD("wait:Error"), &PacketPeerUDP::wait);
	ObjectTypeDB::bind_method(_MD("is_listening"), &PacketPeerUDP::is_listening);
	ObjectTypeDB::bind_method(_MD("get_packet_ip"), &PacketPeerUDP::_get_packet_ip);
	ObjectTypeDB::bind_method(_MD("get_packet_address"), &PacketPeerUDP::_get_packet_address);
	ObjectTypeDB::bind_method(_MD("get_packet_port"), &PacketPeerUDP::get_packet_port);
	ObjectTypeDB::bind_method(_MD("set_send_address", "host", "port"), &PacketPeerUDP::_set_send_address);
}
