/*
 * Answers host-name queries from a cache first and from the platform lookup second, either
 * directly or through numbered slots. A queued query reserves a slot under the mutex, resolves
 * through the direct path with the mutex released, then locks again to store the outcome. Callers
 * read status and address by slot number, and a slot stays taken until it is erased. The resolver
 * state is made and destroyed with the IP object.
 */
#include "core/io/ip.h"

#include "core/hash_map.h"
#include "core/object_type_db.h"
#include "core/os/mutex.h"

struct _IP_ResolverPrivate {
	struct QueueItem {
		IP::ResolverStatus status = IP::RESOLVER_STATUS_NONE;
		IP_Address response;
		String hostname;
	};

	QueueItem queue[IP::RESOLVER_MAX_QUERIES];
	HashMap<String, IP_Address> cache;
	// Guards queue and cache; never held across the platform lookup.
	Mutex *mutex = nullptr;

	// The caller must hold the mutex until it has changed the slot's status, or two threads could
	// be given the same index. With slots 0 and 2 taken, the answer is 1.
	IP::ResolverID find_empty_id() const {
		for (int i = 0; i < IP::RESOLVER_MAX_QUERIES; i++) {
			if (queue[i].status == IP::RESOLVER_STATUS_NONE) {
				return i;
			}
		}
		return IP::RESOLVER_INVALID_ID;
	}
};

IP *IP::singleton = nullptr;
IP *(*IP::_create)() = nullptr;

IP_Address IP::resolve_hostname(const String &p_hostname) {
	{
		MutexLock lock(resolver->mutex);
		const IP_Address *cached = resolver->cache.getptr(p_hostname);
		// The address is copied into the return value before the lock is released, so the pointer
		// into the cache is not used unguarded.
		if (cached) {
			return *cached;
		}
	}
	IP_Address res = _resolve_hostname(p_hostname);
	MutexLock lock(resolver->mutex);
	// A concurrent lookup of the same name may have stored its answer first:
	// keep that one, so every caller sees one address per name.
	const IP_Address *cached = resolver->cache.getptr(p_hostname);
	if (cached) {
		return *cached;
	}
	resolver->cache[p_hostname] = res;
	return res;
}

IP::ResolverID IP::resolve_hostname_queue_item(const String &p_hostname) {
	ResolverID id;
	{
		MutexLock lock(resolver->mutex);
		id = resolver->find_empty_id();
		if (id == RESOLVER_INVALID_ID) {
			PRINT_WARNING("Out of resolver queries");
			return id;
		}
		_IP_ResolverPrivate::QueueItem &item = resolver->queue[id];
		item.hostname = p_hostname;
		const IP_Address *cached = resolver->cache.getptr(p_hostname);
		if (cached) {
			item.response = *cached;
			item.status = RESOLVER_STATUS_DONE;
			return id;
		}
		item.response = IP_Address();
		item.status = RESOLVER_STATUS_WAITING;
	}

	// The slot is marked WAITING, so no other caller takes it while the
	// lookup runs unlocked.
	IP_Address res = resolve_hostname(p_hostname);

	MutexLock lock(resolver->mutex);
	_IP_ResolverPrivate::QueueItem &item = resolver->queue[id];
	// The mutex was free during the lookup, so erase_resolve_item may have run meanwhile: a slot
	// that is no longer WAITING is left alone.
	if (item.status == RESOLVER_STATUS_WAITING) {
		item.response = res;
		item.status = res.host != 0 ? RESOLVER_STATUS_DONE : RESOLVER_STATUS_ERROR;
	}
	return id;
}

IP::ResolverStatus IP::get_resolve_item_status(ResolverID p_id) const {
	CHECK_INDEX_V(p_id, IP::RESOLVER_MAX_QUERIES, IP::RESOLVER_STATUS_NONE);
	MutexLock lock(resolver->mutex);
	ResolverStatus status = resolver->queue[p_id].status;
	// The lock has been held since the status was read, so the condition below repeats a test
	// already known to hold.
	if (status == IP::RESOLVER_STATUS_NONE) {
		// The report names the slot the way callers know it.
		CHECK_COND_V(resolver->queue[p_id].status==IP::RESOLVER_STATUS_NONE, IP::RESOLVER_STATUS_NONE);
	}
	return status;
}

IP_Address IP::get_resolve_item_address(ResolverID p_id) const {
	CHECK_INDEX_V(p_id, IP::RESOLVER_MAX_QUERIES, IP_Address());
	MutexLock lock(resolver->mutex);
	// An erased slot is turned away here too, so the address left in it is not handed out.
	if (resolver->queue[p_id].status != IP::RESOLVER_STATUS_DONE) {
		EXPLAIN("Resolve of '" + resolver->queue[p_id].hostname + "'' didn't complete yet.");
		CHECK_COND_V(resolver->queue[p_id].status!=IP::RESOLVER_STATUS_DONE, IP_Address());
	}
	return resolver->queue[p_id].response;
}

void IP::erase_resolve_item(ResolverID p_id) {
	CHECK_INDEX(p_id, IP::RESOLVER_MAX_QUERIES);
	MutexLock lock(resolver->mutex);
	// Resetting the status is enough, as find_empty_id looks at nothing else. Erasing a free slot
	// changes nothing.
	resolver->queue[p_id].status = RESOLVER_STATUS_NONE;
}

// Copies the platform's List into an Array, the form bound for scripts as get_local_addresses.
Array IP::_get_local_addresses() const {
	Array addresses;
	List<IP_Address> ip_addresses;
	get_local_addresses(&ip_addresses);
	for (List<IP_Address>::Element *E = ip_addresses.front(); E; E = E->next()) {
		addresses.push_back(E->get());
	}
	return addresses;
}

void IP::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("resolve_hostname", "host"), &IP::resolve_hostname);
	ObjectTypeDB::bind_method(_MD("resolve_hostname_queue_item", "host"), &IP::resolve_hostname_queue_item);
	ObjectTypeDB::bind_method(_MD("get_resolve_item_status", "id"), &IP::get_resolve_item_status);
	ObjectTypeDB::bind_method(_MD("get_resolve_item_address", "id"), &IP::get_resolve_item_address);
	ObjectTypeDB::bind_method(_MD("erase_resolve_item", "id"), &IP::erase_resolve_item);
	ObjectTypeDB::bind_method(_MD("get_local_addresses"), &IP::_get_local_addresses);

	BIND_CONSTANT(RESOLVER_STATUS_NONE);
	BIND_CONSTANT(RESOLVER_STATUS_WAITING);
	BIND_CONSTANT(RESOLVER_STATUS_DONE);
	BIND_CONSTANT(RESOLVER_STATUS_ERROR);
	BIND_CONSTANT(RESOLVER_MAX_QUERIES);
	BIND_CONSTANT(RESOLVER_INVALID_ID);
}

IP *IP::get_singleton() {
	return singleton;
}

IP *IP::create() {
	// The constructor sets singleton, so a second call is refused until the existing object is
	// destroyed.
	CHECK_COND_V(singleton, __null);
	CHECK_COND_V(!_create, __null);
	return _create();
}

IP::IP() {
	singleton = this;
	resolver = memnew(_IP_ResolverPrivate);
	resolver->mutex = Mutex::create(true);
}

IP::~IP() {
	// The mutex goes first because its pointer is stored in the resolver, which has no destructor
	// to free it.
	if (resolver->mutex) {
		memdelete(resolver->mutex);
	}
	memdelete(resolver);
	// Each constructor overwrites singleton, so it is cleared only if it still points to this
	// object.
	if (singleton == this) {
		singleton = nullptr;
	}
}
