#ifndef ORVANE_CORE_IO_PACKET_PEER_H
#define ORVANE_CORE_IO_PACKET_PEER_H

// PacketPeer: a message channel. Whole packets of bytes go in and come out;
// any Variant travels as one packet holding its binary form (marshalls.h),
// with nothing around it.
//
// Implementations provide the four pure operations; the byte-array and
// Variant forms below are built on them. `packet_error` holds the result of
// the last script "get_packet" and nothing else.

#include "core/reference.h"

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

#endif // ORVANE_CORE_IO_PACKET_PEER_H
