#include "core/io/packet_peer.h"

#include "core/io/marshalls.h"
#include "core/object_type_db.h"

Error PacketPeer::get_packet_buffer(DVector<uint8_t> &r_buffer) const {
	const uint8_t *buffer = nullptr;
	int buffer_size = 0;
	Error err = get_packet(&buffer, buffer_size);
	if (err != OK) {
		return err;
	}
	CHECK_COND_V(buffer_size < 0 || (buffer_size > 0 && !buffer), ERR_BUG);
	DVector<uint8_t> out;
	if (buffer_size > 0) {
		if (out.resize(buffer_size) != OK) {
			return ERR_OUT_OF_MEMORY;
		}
		DVector<uint8_t>::Write w = out.write();
		CHECK_COND_V(!w.ptr(), ERR_OUT_OF_MEMORY);
		memcpy(w.ptr(), buffer, buffer_size);
	}
	r_buffer = out;
	return OK;
}

Error PacketPeer::put_packet_buffer(const DVector<uint8_t> &p_buffer) {
	int len = p_buffer.size();
	if (len == 0) {
		return OK;
	}
	DVector<uint8_t>::Read r = p_buffer.read();
	CHECK_COND_V(!r.ptr(), ERR_OUT_OF_MEMORY);
	return put_packet(r.ptr(), len);
}

Error PacketPeer::get_var(Variant &r_variant) const {
	const uint8_t *buffer = nullptr;
	int buffer_size = 0;
	Error err = get_packet(&buffer, buffer_size);
	if (err != OK) {
		return err;
	}
	// decode_variant checks every length it reads against buffer_size.
	return decode_variant(r_variant, buffer, buffer_size);
}

Error PacketPeer::put_var(const Variant &p_packet) {
	int len = 0;
	Error err = encode_variant(p_packet, nullptr, len);
	if (err != OK) {
		return err;
	}
	if (len == 0) {
		return OK;
	}
	uint8_t *buf = (uint8_t *)memalloc(len);
	CHECK_COND_V(!buf, ERR_OUT_OF_MEMORY);
	err = encode_variant(p_packet, buf, len);
	if (err) {
		memfree(buf);
		CHECK_COND_V(err, err);
	}
	err = put_packet(buf, len);
	memfree(buf);
	return err;
}

Variant PacketPeer::_bnd_get_var() const {
	Variant var;
	get_var(var);
	return var;
}

Error PacketPeer::_put_packet(const DVector<uint8_t> &p_buffer) {
	return put_packet_buffer(p_buffer);
}

DVector<uint8_t> PacketPeer::_get_packet() const {
	DVector<uint8_t> raw;
	packet_error = get_packet_buffer(raw);
	return raw;
}

Error PacketPeer::_get_packet_error() const {
	return packet_error;
}

void PacketPeer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_var"), &PacketPeer::_bnd_get_var);
	ObjectTypeDB::bind_method(_MD("put_var", "var:var"), &PacketPeer::put_var);
	ObjectTypeDB::bind_method(_MD("get_packet"), &PacketPeer::_get_packet);
	ObjectTypeDB::bind_method(_MD("put_packet:Error", "buffer"), &PacketPeer::_put_packet);
	ObjectTypeDB::bind_method(_MD("get_packet_error:Error"), &PacketPeer::_get_packet_error);
	ObjectTypeDB::bind_method(_MD("get_available_packet_count"), &PacketPeer::get_available_packet_count);
}
