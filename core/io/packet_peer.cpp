#include "core/io/packet_peer.h"

#include "core/globals.h"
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

/* PacketPeerStream */

void PacketPeerStream::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_stream_peer", "peer:StreamPeer"), &PacketPeerStream::_set_stream_peer);
}

void PacketPeerStream::_resize_buffers(int p_power) {
	if (p_power < 0) {
		p_power = 0;
	}
	if (p_power > MAX_BUFFER_PO2) {
		p_power = MAX_BUFFER_PO2;
	}
	// Both allocations are checked: on failure the old sizes stay, so the
	// scratch buffer is never smaller than the ring.
	Vector<uint8_t> scratch;
	CHECK_COND(scratch.resize(1 << p_power) != OK);
	CHECK_COND(!ring_buffer.resize(p_power));
	temp_buffer = scratch;
}

PacketPeerStream::PacketPeerStream() {
	int power = GLOBAL_DEF("core/packet_stream_peer_max_buffer_po2", 16);
	_resize_buffers(power);
}

Error PacketPeerStream::_poll_buffer() const {
	CHECK_COND_V(peer.is_null(), ERR_UNCONFIGURED);
	int free = ring_buffer.space_left();
	int read = 0;
	// Asked even when the ring is full, so a closed stream still reports.
	// A read that ends at the peer's close comes with the bytes that arrived
	// before it: they are kept first, so every whole packet the peer sent is
	// still served, and then the close is reported.
	Error err = peer->get_partial_data(temp_buffer.ptr(), free, read);
	if (read == 0) {
		return err;
	}
	CHECK_COND_V(read < 0 || read > free, ERR_BUG);
	int w = ring_buffer.write(temp_buffer.ptr(), read);
	// clang-format off
	CHECK_COND_V(w!=read, ERR_BUG);
	// clang-format on
	return err;
}

int PacketPeerStream::get_available_packet_count() const {
	_poll_buffer();
	// 64-bit walk: a length word near 2^32 must not wrap the sums.
	uint64_t remaining = (uint64_t)ring_buffer.data_left();
	int offset = 0;
	int count = 0;
	while (remaining >= 4) {
		uint8_t lbuf[4];
		if (!ring_buffer.peek(lbuf, offset, 4)) {
			break;
		}
		uint64_t len = decode_uint32(lbuf);
		remaining -= 4;
		offset += 4;
		if (len > remaining) {
			break;
		}
		remaining -= len;
		offset += (int)len;
		count++;
	}
	return count;
}

Error PacketPeerStream::get_packet(const uint8_t **r_buffer, int &r_buffer_size) const {
	CHECK_COND_V(peer.is_null(), ERR_UNCONFIGURED);
	_poll_buffer();
	int remaining = ring_buffer.data_left();
	// clang-format off
	CHECK_COND_V(remaining<4, ERR_UNAVAILABLE);
	// clang-format on
	uint8_t lbuf[4];
	ring_buffer.peek(lbuf, 0, 4);
	uint32_t len = decode_uint32(lbuf);
	if ((uint64_t)len + 4 > ring_buffer.size()) {
		// Can never fit: the sender went past this stream's packet limit.
		EXPLAIN("Packet of " + itos(len) + " bytes exceeds the limit of " + itos((int64_t)ring_buffer.size() - 4) + " bytes.");
		CHECK_COND_V(len > ring_buffer.size() - 4, ERR_UNAVAILABLE);
	}
	CHECK_COND_V(len > (uint32_t)(remaining - 4), ERR_UNAVAILABLE);
	ring_buffer.read(lbuf, 4);
	ring_buffer.read(temp_buffer.ptr(), (int)len);
	*r_buffer = temp_buffer.ptr();
	r_buffer_size = (int)len;
	return OK;
}

Error PacketPeerStream::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	CHECK_COND_V(peer.is_null(), ERR_UNCONFIGURED);
	Error err = _poll_buffer();
	if (err != OK) {
		return err;
	}
	if (p_buffer_size == 0) {
		return OK;
	}
	// clang-format off
	CHECK_COND_V(p_buffer_size<0, ERR_INVALID_PARAMETER);
	CHECK_COND_V(p_buffer_size+4 > temp_buffer.size(), ERR_INVALID_PARAMETER);
	// clang-format on
	CHECK_COND_V(!p_buffer, ERR_INVALID_PARAMETER);
	uint8_t *frame = temp_buffer.ptr();
	encode_uint32((uint32_t)p_buffer_size, frame);
	memcpy(frame + 4, p_buffer, p_buffer_size);
	return peer->put_data(frame, p_buffer_size + 4);
}

bool PacketPeerStream::has_oversized_packet() const {
	uint8_t lbuf[4];
	if (!ring_buffer.peek(lbuf, 0, 4)) {
		return false;
	}
	return (uint64_t)decode_uint32(lbuf) + 4 > (uint64_t)ring_buffer.size();
}

int PacketPeerStream::get_max_packet_size() const {
	return temp_buffer.size();
}

void PacketPeerStream::set_stream_peer(const Ref<StreamPeer> &p_peer) {
	CHECK_COND(p_peer.is_null());
	if (p_peer == peer) {
		return;
	}
	ring_buffer.clear();
	peer = p_peer;
}

void PacketPeerStream::_set_stream_peer(REF p_peer) {
	CHECK_COND(p_peer.is_null());
	set_stream_peer(p_peer);
}

void PacketPeerStream::set_input_buffer_max_size(int p_max_size) {
	EXPLAIN("Buffer in use, resizing would cause loss of data");
	CHECK_COND(ring_buffer.data_left());
	// Smallest power of two strictly above max + 4, counted in 64 bits so a
	// huge request cannot wrap; the clamp in _resize_buffers bounds it.
	int64_t x = (int64_t)p_max_size + 4;
	int power = 0;
	for (int i = 30; i >= 0; i--) {
		if (x >= ((int64_t)1 << i)) {
			power = i + 1;
			break;
		}
	}
	_resize_buffers(power);
}
