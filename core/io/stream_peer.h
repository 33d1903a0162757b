#ifndef ORVANE_CORE_IO_STREAM_PEER_H
#define ORVANE_CORE_IO_STREAM_PEER_H

// StreamPeer: an ordered, reliable byte stream in each direction between this
// program and one remote end. Four operations move raw bytes:
//
//   put_data          waits until all bytes are handed to the transport
//   put_partial_data  never waits; reports how many bytes were taken (0..n)
//   get_data          waits until exactly n bytes arrived
//   get_partial_data  never waits; reports how many bytes arrived (0..n)
//
// A partial operation that can do nothing now returns OK with a count of 0.
// A count of 0 succeeds without moving anything. On failure callers treat
// the partial counts as 0. The script methods exchange byte arrays and
// return [error, data] pairs.

#include "core/reference.h"

class StreamPeer : public Reference {
	OV_CLASS(StreamPeer, Reference);

protected:
	static void _bind_methods();

	Error _put_data(const DVector<uint8_t> &p_data);
	Array _put_partial_data(const DVector<uint8_t> &p_data);
	Array _get_data(int p_bytes);
	Array _get_partial_data(int p_bytes);
	Array _get_bytes(int p_bytes, bool p_partial);

public:
	virtual Error put_data(const uint8_t *p_data, int p_bytes) = 0;
	virtual Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) = 0;
	virtual Error get_data(uint8_t *p_buffer, int p_bytes) = 0;
	virtual Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) = 0;

	StreamPeer() {}
};

#endif // ORVANE_CORE_IO_STREAM_PEER_H
