#ifndef ORVANE_CORE_RID_H
#define ORVANE_CORE_RID_H

// RID: an opaque handle to an object that lives inside a server.
//
// A handle is two words: the 32-bit ID and the owner that issued it. IDs come
// from one process-wide counter (RID_OwnerBase::new_ID) that starts at 1 after
// init_rid and never hands out a value twice, so an ID alone identifies the
// handle; comparisons look at the ID only. The empty handle has ID 0 and no
// owner. The owner pointer lets an RID_Owner refuse handles issued by another
// owner without a table lookup.

#include "core/error_macros.h"
#include "core/hash_map.h"
#include "core/list.h"

#include <atomic>
#include <cstdint>

class RID_OwnerBase;

class RID {
	friend class RID_OwnerBase;

	RID_OwnerBase *_owner = nullptr;
	uint32_t _id = 0; // 0 = empty handle

public:
	RID() {}

	uint32_t get_id() const { return _id; }
	bool is_valid() const { return _id != 0; }
	RID_OwnerBase *get_owner() const { return _owner; }

	bool operator==(const RID &p_rid) const { return _id == p_rid._id; }
	bool operator!=(const RID &p_rid) const { return _id != p_rid._id; }
	bool operator<(const RID &p_rid) const { return _id < p_rid._id; }
	bool operator<=(const RID &p_rid) const { return _id <= p_rid._id; }
	bool operator>(const RID &p_rid) const { return _id > p_rid._id; }
	bool operator>=(const RID &p_rid) const { return _id >= p_rid._id; }
};

// The process-wide handle counter and the base of every handle owner.
class RID_OwnerBase {
	// 0 until init_rid; once the counter wraps back to 0 it stays there and
	// every new_ID answers 0 (an empty handle) instead of reusing numbers.
	static std::atomic<uint32_t> current_id;

protected:
	void _set_data(RID &p_rid, uint32_t p_id) {
		p_rid._id = p_id;
		p_rid._owner = this;
	}
	bool _is_owner(const RID &p_rid) const { return p_rid._owner == this; }

public:
	// Sets the counter to 1 with a plain store. Called once at start-up,
	// before other threads exist.
	static void init_rid();
	// The next handle number: 1, 2, 3, ... across all threads; 0 before
	// init_rid and after the counter has wrapped.
	static uint32_t new_ID();

	virtual ~RID_OwnerBase() {}
};

// Maps the handles of one kind of server object to the objects. The owner
// never owns the records: free() forgets a handle and the caller deletes the
// record. Handles issued by another owner are never found here.
template <class T>
class RID_Owner : public RID_OwnerBase {
	HashMap<uint32_t, T *> id_map;

public:
	// A new handle for p_data; an empty handle when the counter gives none
	// (before init_rid, or once it has run out).
	RID make_rid(T *p_data) {
		RID rid;
		uint32_t id = new_ID();
		CHECK_COND_V(id == 0, rid);
		_set_data(rid, id);
		id_map[id] = p_data;
		return rid;
	}

	T *get(const RID &p_rid) {
		T **elemp = _is_owner(p_rid) ? id_map.getptr(p_rid.get_id()) : nullptr;
		T *elem = elemp ? *elemp : nullptr;
		CHECK_COND_V(!elem, __null);
		return elem;
	}

	// The record of a handle this owner holds, or null without a report:
	// one table lookup where owns() and get() take two.
	T *get_or_null(const RID &p_rid) const {
		if (!_is_owner(p_rid)) {
			return nullptr;
		}
		T *const *elemp = id_map.getptr(p_rid.get_id());
		return elemp ? *elemp : nullptr;
	}

	bool owns(const RID &p_rid) const {
		return p_rid.is_valid() && _is_owner(p_rid) && id_map.has(p_rid.get_id());
	}

	void free(const RID &p_rid) {
		CHECK_COND(!owns(p_rid));
		id_map.erase(p_rid.get_id());
	}

	void get_owned_list(List<RID> *p_owned) {
		const uint32_t *id = nullptr;
		while ((id = id_map.next(id))) {
			RID rid;
			_set_data(rid, *id);
			p_owned->push_back(rid);
		}
	}
};

#endif // ORVANE_CORE_RID_H
