#ifndef ORVANE_CORE_IO_IP_H
#define ORVANE_CORE_IO_IP_H

// IP: the host-name resolver, one per process, made through the factory the
// platform installs (`_create`). The platform subclass does the blocking
// lookup and lists the local interface addresses; this class adds a cache of
// resolved names and 32 numbered query slots.
//
// Locking: the cache and the slots are guarded by the resolver's own
// recursive mutex, never by the process-wide lock, and the platform lookup
// runs with no lock held, so a slow name server stalls only the thread that
// asked. Two threads asking for the same new name at once may both reach the
// platform; the cache keeps one answer.
//
// Every lookup is synchronous: a queued lookup is finished when the call
// that queued it returns, so callers never observe RESOLVER_STATUS_WAITING.
// Failed lookups are cached as 0.0.0.0 like any other answer; nothing leaves
// the cache during the resolver's life.

#include "core/io/ip_address.h"
#include "core/object.h"

class Mutex;
struct _IP_ResolverPrivate;

// Error 26: a host name cannot be resolved. The number has no exported
// constant name; scripts see it as a number.
constexpr Error ERR_CANT_RESOLVE = (Error)26;

class IP : public Object {
	OV_CLASS(IP, Object);

public:
	enum ResolverStatus {
		RESOLVER_STATUS_NONE,
		RESOLVER_STATUS_WAITING,
		RESOLVER_STATUS_DONE,
		RESOLVER_STATUS_ERROR,
	};

	enum {
		RESOLVER_MAX_QUERIES = 32,
		RESOLVER_INVALID_ID = -1,
	};

	typedef int ResolverID;

private:
	_IP_ResolverPrivate *resolver;

protected:
	static IP *singleton;
	static IP *(*_create)();
	static void _bind_methods();

	// One blocking lookup; 0.0.0.0 when it fails. Called with no lock held.
	virtual IP_Address _resolve_hostname(const String &p_hostname) = 0;
	Array _get_local_addresses() const;

public:
	// Immediate lookup through the cache.
	IP_Address resolve_hostname(const String &p_hostname);
	// Takes the lowest free slot and resolves into it; RESOLVER_INVALID_ID
	// (with a warning) when all 32 are taken.
	ResolverID resolve_hostname_queue_item(const String &p_hostname);
	ResolverStatus get_resolve_item_status(ResolverID p_id) const;
	IP_Address get_resolve_item_address(ResolverID p_id) const;
	// Frees a slot; its name and address stay until it is taken again.
	void erase_resolve_item(ResolverID p_id);

	// Appends the IPv4 addresses of the local interfaces.
	virtual void get_local_addresses(List<IP_Address> *r_addresses) const = 0;

	static IP *get_singleton();
	// The singleton from the platform's factory; null (with a report) when
	// one exists already or no factory is installed.
	static IP *create();

	IP();
	~IP();
};

#endif // ORVANE_CORE_IO_IP_H
