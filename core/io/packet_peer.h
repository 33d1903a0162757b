#ifndef ORVANE_CORE_IO_PACKET_PEER_H
#define ORVANE_CORE_IO_PACKET_PEER_H

// PacketPeer: a message channel. Whole packets of bytes go in and come out;
// any Variant travels as one packet holding its binary form (marshalls.h),
// with nothing around it.
//
// Implementations provide the four pure operations; the byte-array and
// Variant forms below are built on them. `packet_error` holds the result of
// the last script "get_packet" and nothing else.

#include "core/byte_ring.h"
#include "core/io/stream_peer.h"
#include "core/reference.h"
#include "core/vector.h"

class PacketPeer : public Reference {
	OV_CLASS(PacketPeer, Reference);

	mutable Error packet_error = OK;

	Variant _bnd_get_var() const;
	Error _put_packet(const DVector<uint8_t> &p_buffer);
	DVector<uint8_t> _get_packet() const;
	Error _get_packet_error() const;

protected:
	static void _bind_methods();

public:
	// Whole packets waiting.
	virtual int get_available_packet_count() const = 0;
	// The oldest packet. On OK r_buffer points to r_buffer_size bytes owned
	// by the peer, valid until the next operation on it.
	virtual Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) const = 0;
	virtual Error put_packet(const uint8_t *p_buffer, int p_buffer_size) = 0;
	virtual int get_max_packet_size() const = 0;

	// On error the array is left untouched.
	virtual Error get_packet_buffer(DVector<uint8_t> &r_buffer) const;
	// An empty array sends nothing and returns OK.
	virtual Error put_packet_buffer(const DVector<uint8_t> &p_buffer);
	// The packet is consumed even when it does not decode.
	virtual Error get_var(Variant &r_variant) const;
	virtual Error put_var(const Variant &p_packet);

	PacketPeer() {}
};

// PacketPeerStream: packets over a StreamPeer. Each frame on the stream is
//
//   offset 0  4 bytes  payload length L, unsigned 32-bit little-endian
//   offset 4  L bytes  payload
//
// with nothing between frames. Incoming bytes are moved from the stream into
// `ring_buffer` only while a packet operation runs (no background reading),
// by non-blocking partial reads; a frame is served once all its 4 + L bytes
// are in the ring. `temp_buffer` is at least as large as the ring: it takes
// each chunk read from the stream, each outgoing frame, and the payload that
// get_packet hands out.
//
// The ring and the scratch buffer both hold 2^k bytes, k from the setting
// "core/packet_stream_peer_max_buffer_po2" (default 16, so 65,536 bytes) or
// from set_input_buffer_max_size. k is clamped to MAX_BUFFER_PO2: the peer on
// the other end decides the frame lengths, so the largest frame this side
// ever buffers is bounded here, not by the sender. A frame longer than the
// ring can never be delivered; it blocks the stream (counted as nothing,
// refused by get_packet) until the stream is replaced.
class PacketPeerStream : public PacketPeer {
	OV_CLASS(PacketPeerStream, PacketPeer);

	mutable Ref<StreamPeer> peer; // polled from the const packet queries
	mutable ByteRing ring_buffer;
	mutable Vector<uint8_t> temp_buffer;

	Error _poll_buffer() const;
	void _set_stream_peer(REF p_peer);
	// Sizes the ring and the scratch buffer to 2^p_power bytes each.
	void _resize_buffers(int p_power);

protected:
	static void _bind_methods();

public:
	// 2^24 bytes (16 MiB): the largest ring and frame a packet stream takes.
	static constexpr int MAX_BUFFER_PO2 = 24;

	int get_available_packet_count() const override;
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) const override;
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	int get_max_packet_size() const override;
	// True when the next frame on the stream is longer than the buffer can
	// ever hold: it blocks the stream until the stream is replaced.
	bool has_oversized_packet() const;

	// Setting the stream already held changes nothing; another stream
	// replaces it and drops the buffered bytes.
	void set_stream_peer(const Ref<StreamPeer> &p_peer);
	// Resizes both buffers to the smallest power of two strictly above
	// p_max_size + 4; refused while bytes are buffered.
	void set_input_buffer_max_size(int p_max_size);

	PacketPeerStream();
};

#endif // ORVANE_CORE_IO_PACKET_PEER_H
