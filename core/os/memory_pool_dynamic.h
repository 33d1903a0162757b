#pragma once

// The dynamic pool: blocks reached only through a 64-bit ID, which may move
// when resized. A block's address is handed out only while it is locked, and a
// locked block never moves. The pooled arrays (DVector) keep their elements
// here, through MID handles (core/os/memory.h).

#include <cstddef>
#include <cstdint>

#include "core/error_list.h"
#include "core/typedefs.h"

class MemoryPoolDynamic {
	static MemoryPoolDynamic *singleton;

public:
	typedef uint64_t ID;
	// Low 32 bits set, high 32 clear: not the all-ones 64-bit value.
	static constexpr ID INVALID_ID = 0xFFFFFFFF;

	static MemoryPoolDynamic *get_singleton() { return singleton; }

	struct PeekedBlock {
		void *mem; // null: not answered
		size_t size;
	};
	// peek_singleton() of a singleton without a published table, or of
	// none.
	static PeekedBlock _peek_singleton_untabled(ID p_id);

	// peek() of the singleton, with one load fewer than through it where it
	// published its table (the pooled arrays' element reads). r_size is
	// written only here, never handed to a call, so a caller's size stays
	// in a register (the interpreter's typed-array reads and writes).
	static _FORCE_INLINE_ void *peek_singleton(ID p_id, size_t *r_size) {
		if (const TableEntry *table = singleton_peek_table) {
			const TableEntry *e = &table[p_id & 0xFFFF];
			if (e->mem == nullptr || e->check != (p_id >> 16)) {
				return nullptr;
			}
			*r_size = e->size;
			return e->mem;
		}
		const PeekedBlock block = _peek_singleton_untabled(p_id);
		if (block.mem) {
			*r_size = block.size;
		}
		return block.mem;
	}

	virtual ID alloc(size_t p_amount, const char *p_description) = 0;
	virtual void free(ID p_id) = 0;
	virtual Error realloc(ID p_id, size_t p_amount) = 0;
	virtual bool is_valid(ID p_id) = 0;
	virtual size_t get_size(ID p_id) const = 0;
	virtual const char *get_description(ID p_id) const = 0;

	virtual Error lock(ID p_id) = 0;
	// The block's address; only while it is locked.
	virtual void *get(ID p_ID) = 0;
	virtual Error unlock(ID p_id) = 0;
	virtual bool is_locked(ID p_id) const = 0;
	// The block's address and size without locking it, or null (r_size
	// untouched) where this pool cannot tell them so. Only for a holder of
	// the block's handle that reads or writes elements in place while no
	// resize of the block can run: a pool that moves unlocked blocks only
	// when they are resized may answer; one that moves them at other times
	// must not.
	virtual void *peek(ID p_id, size_t *r_size) const {
		(void)p_id;
		(void)r_size;
		return nullptr;
	}

	// peek() without a virtual call where the pool published its table.
	_FORCE_INLINE_ void *peek_direct(ID p_id, size_t *r_size) const {
		if (!peek_table) {
			return peek(p_id, r_size);
		}
		const TableEntry *e = &peek_table[p_id & 0xFFFF];
		if (e->mem == nullptr || e->check != (p_id >> 16)) {
			return nullptr;
		}
		*r_size = e->size;
		return e->mem;
	}

	virtual size_t get_available_mem() const = 0;
	virtual size_t get_total_usage() const = 0;

protected:
	// A pool whose every block holds one entry of a table, found by the
	// ID's low 16 bits and current while `mem` is set and `check` equals
	// ID >> 16, and whose peek() answers that entry's `mem` and `size`, may
	// publish the table here: the pooled arrays' element reads then find
	// their block with no virtual call (peek_direct).
	struct TableEntry {
		uint64_t lock; // lock count; the block may move only at 0
		uint64_t check; // stamp of the current block
		void *mem; // the block; null: entry free
		uint32_t size;
		// Bytes the static block behind `mem` holds, at least `size` (the
		// pool's own; what the table's readers see is `size`).
		uint32_t room;
		const char *descr; // kept by pointer, not copied
	};
	const TableEntry *peek_table = nullptr;
	// The singleton's peek_table, or null: set and cleared with it.
	static const TableEntry *singleton_peek_table;
	void _publish_peek_table(const TableEntry *p_table);

public:
	// The first pool constructed becomes the singleton; a later one reports
	// and works standalone.
	MemoryPoolDynamic();
	virtual ~MemoryPoolDynamic();

	// After the destructor, so that the operations above keep their slots.
	// realloc() of a block that is not locked; a locked one (or an invalid
	// ID) gives ERR_LOCKED (ERR_INVALID_PARAMETER) with no report, for
	// callers that report a locked block in their own words. One pass
	// through the pool where is_locked() then realloc() take two.
	virtual Error realloc_unless_locked(ID p_id, size_t p_amount) {
		if (!is_valid(p_id)) {
			return ERR_INVALID_PARAMETER;
		}
		if (is_locked(p_id)) {
			return ERR_LOCKED;
		}
		return realloc(p_id, p_amount);
	}
	// Grows an unlocked block to p_amount bytes where that needs neither a
	// move nor a larger static block, without the pool's mutex: only for
	// the one holder of the block's handle, on its own thread (a pooled
	// array that alone holds its block). False, with nothing changed and
	// nothing reported, where it cannot (then realloc or
	// realloc_unless_locked say why).
	virtual bool grow_in_room(ID p_id, size_t p_amount) {
		(void)p_id;
		(void)p_amount;
		return false;
	}
};
