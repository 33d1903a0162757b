#ifndef ORVANE_CORE_IO_STREAM_PEER_SSL_H
#define ORVANE_CORE_IO_STREAM_PEER_SSL_H

// StreamPeerSSL: the client side of a TLS session run over another
// StreamPeer. Abstract here; the TLS driver installs `_create` at start-up
// (drivers/openssl). While no driver is installed `create` gives null.
//
// Transfers on a connected stream wait until the whole count moved, the
// partial forms included: a TLS record is never half-delivered.

#include "core/io/stream_peer.h"

class StreamPeerSSL : public StreamPeer {
	OV_CLASS(StreamPeerSSL, StreamPeer);

public:
	enum Status {
		STATUS_DISCONNECTED,
		STATUS_CONNECTED,
		STATUS_ERROR_NO_CERTIFICATE, // exported for scripts; never set here
		STATUS_ERROR_HOSTNAME_MISMATCH,
	};

	static StreamPeerSSL *(*_create)();

protected:
	static void _bind_methods();
	// Script forms: any reference, cast to a stream (null when it is not one).
	Error _accept(REF p_base);
	Error _connect(REF p_base, bool p_validate_certs, const String &p_for_hostname);

public:
	virtual Error accept(Ref<StreamPeer> p_base) = 0;
	// Runs the whole handshake over p_base before returning. p_validate_certs
	// checks the server's chain against the trusted certificates, and a
	// non-empty p_for_hostname its names against that host.
	virtual Error connect(Ref<StreamPeer> p_base, bool p_validate_certs = true, const String &p_for_hostname = String()) = 0;
	virtual Status get_status() const = 0;
	virtual void disconnect() = 0;

	// The same handshake a step at a time, for callers that must not wait
	// (a frame loop): `start_handshake` sets the session up and makes the
	// first step; each `poll_handshake` takes what the peer has sent by now.
	// Both return ERR_BUSY while the handshake waits for the peer, then OK
	// once connected or an error once it failed. A stream that cannot
	// step runs the whole handshake in `start_handshake`.
	virtual Error start_handshake(Ref<StreamPeer> p_base, bool p_validate_certs, const String &p_for_hostname) {
		return connect(p_base, p_validate_certs, p_for_hostname);
	}
	virtual Error poll_handshake() { return get_status() == STATUS_CONNECTED ? OK : ERR_UNCONFIGURED; }

	static StreamPeerSSL *create();
	static Ref<StreamPeerSSL> create_ref();

	StreamPeerSSL() {}
};

#endif // ORVANE_CORE_IO_STREAM_PEER_SSL_H
