#include "modules/ovscript/ov_script.h"

#include "core/static_block_stash.h"

// Scripts make objects of their classes and drop them a few frames later,
// many a frame (shots, jobs, events): each `new` took four blocks from the
// C library (the object, the script instance, its alive token and its
// members) and gave them back at the drop. All four are kept here, on the
// thread that freed them, for the next ones made on it; the object's block
// keeps its slot in the object database too, parked, so that the next
// object made in it is filed without a search, and a members vector is
// kept whole, its values released and every slot null again, as a new one
// is made. A thread's blocks go back at its end, the main thread's with the
// language. Compiled on its own, out of the interpreter's batch. The alive
// token is kept whole, counted and alive again, and only when the ending
// instance held it alone: a token a call or a suspended call still holds
// ends where the last of them drops it, as before (that release is inlined
// into the dispatch loop, and a hook there moved the loop's register
// allocation, slowing member-heavy scripts more than a kept block saved).

namespace {

// The object `new` makes for a script with no native base: a Reference to
// everyone (it adds no type of its own), whose block is kept. Made held:
// `new` takes its one count over for the value it returns, so no other
// thread that finds it meanwhile can take that count first.
class OVNewOwner : public Reference {
public:
	OVNewOwner() :
			Reference(MadeHeld()) { _keep_block_parked(); }

protected:
	BlockKeeper _get_block_keeper() const override;
};

thread_local StaticBlockStash<sizeof(OVNewOwner), 64, ObjectDB::_drop_parked> owner_blocks;
thread_local StaticBlockStash<sizeof(OVInstance), 64> instance_blocks;
// Tokens of ended instances that no one else held, each still counted once
// (for the next instance to take over) and alive again.
thread_local StaticBlockStash<sizeof(OVAliveToken), 64> alive_tokens;

// Members vectors of 1 to MEMBER_COUNTS values, by count, each value null.
// The slots are raw: a vector is constructed in one when kept and moved
// out when taken, and those left when the pool is gone stay to the
// process's end (as a stash's blocks do).
constexpr int MEMBER_COUNTS = 16;
constexpr int MEMBERS_PER_COUNT = 8;

struct KeptMembers {
	union Slot {
		Vector<Variant> members;
		Slot() {}
		~Slot() {}
	};
	Slot slots[MEMBER_COUNTS][MEMBERS_PER_COUNT];
	int count[MEMBER_COUNTS] = {};

	KeptMembers() = default;
	KeptMembers(const KeptMembers &) = delete;
	KeptMembers &operator=(const KeptMembers &) = delete;
	~KeptMembers() { release(); }

	void release() {
		const bool pool = MemoryPoolStatic::get_singleton() != nullptr;
		for (int n = 0; n < MEMBER_COUNTS; n++) {
			while (count[n] > 0) {
				Vector<Variant> &members = slots[n][--count[n]].members;
				if (pool) {
					members.~Vector<Variant>();
				}
			}
		}
	}
};

thread_local KeptMembers kept_members;

void keep_owner_block(void *p_block) {
	if (!owner_blocks.keep(p_block)) {
		ObjectDB::_drop_parked(p_block);
		Memory::free_static(p_block);
	}
}

Object::BlockKeeper OVNewOwner::_get_block_keeper() const {
	return keep_owner_block;
}

} // namespace

Reference *_ov_new_owner() {
	void *const block = owner_blocks.take();
	if (!block) {
		return memnew(OVNewOwner);
	}
	ObjectDB::_next_in_kept_block(block);
	return memnew_placement(block, OVNewOwner);
}

OVInstance *_ov_new_instance() {
	void *const block = instance_blocks.take();
	return block ? memnew_placement(block, OVInstance) : memnew(OVInstance);
}

void _ov_keep_instance_block(void *p_block) {
	if (!instance_blocks.keep(p_block)) {
		Memory::free_static(p_block);
	}
}

Ref<OVAliveToken> _ov_new_alive_token() {
	void *const block = alive_tokens.take();
	if (!block) {
		return Ref<OVAliveToken>(memnew(OVAliveToken));
	}
	return Ref<OVAliveToken>::_take_held(static_cast<OVAliveToken *>(block));
}

void _ov_drop_alive_token(Ref<OVAliveToken> &r_token) {
	OVAliveToken *const token = r_token.ptr();
	// Counted once, by the ending instance alone: no call or suspended call
	// can read it after, so it may stand for another instance.
	if (!token || token->reference_get_count() != 1) {
		r_token.unref();
		return;
	}
	token->_renew();
	if (alive_tokens.keep(token)) {
		r_token._give_up_held();
		return;
	}
	r_token.unref();
}

void _ov_make_members(Vector<Variant> &r_members, int p_count) {
	KeptMembers &kept = kept_members;
	if (p_count >= 1 && p_count <= MEMBER_COUNTS && kept.count[p_count - 1] > 0 && r_members.empty()) {
		Vector<Variant> &members = kept.slots[p_count - 1][--kept.count[p_count - 1]].members;
		r_members = std::move(members);
		members.~Vector<Variant>();
		return;
	}
	r_members.resize(p_count);
}

void _ov_drop_members(Vector<Variant> &r_members) {
	const int n = r_members.size();
	if (n < 1 || n > MEMBER_COUNTS || r_members.is_shared()) {
		r_members = Vector<Variant>();
		return;
	}
	// Released in the order the vector's own end releases them. A release
	// may run scripts that make and drop instances on this thread, which
	// use the kept vectors meanwhile: the vector is kept only after.
	Variant *const values = r_members.ptr();
	for (int i = 0; i < n; i++) {
		// What the value's destructor releases, and null after (a plain
		// value has nothing to release: it is made null over).
		if (values[i]._is_pod()) {
			new (&values[i]) Variant();
		} else {
			values[i].clear();
		}
	}
	KeptMembers &kept = kept_members;
	if (kept.count[n - 1] == MEMBERS_PER_COUNT) {
		r_members = Vector<Variant>();
		return;
	}
	memnew_placement(&kept.slots[n - 1][kept.count[n - 1]++].members, Vector<Variant>(std::move(r_members)));
}

void _ov_release_instance_blocks() {
	kept_members.release();
	alive_tokens.release();
	owner_blocks.release();
	instance_blocks.release();
}
