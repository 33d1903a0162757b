#pragma once

// SlotAllocator<Policy>: fixed-size slots cut from blocks and reused through
// a free list. A hash map's pooled entries, the 3D constraint nodes, the
// grid map cells and octant records, and the octree's and 3D space's pair
// records are each one of these; what differs between them is a policy, not
// code.
//
// Shape of the data: blocks linked newest first, each a 16-byte header
// { next block, its slot count, the slot count of it and every block behind
// it } followed by its slots (aligned to SLOT_ALIGN), so the pool itself is
// four words.
// Slots past `cut` in the newest block have never been handed out; every
// other slot is either handed out or on the free list, which is linked
// through the first word of each free slot. A slot comes from the free list
// first (the last given back, first), then from the cut, in address order,
// and only then from a new block, so a pool hands out the same slots in the
// same order however its blocks were threaded before.
//
// Block size: a new block holds as many slots as every block made before it
// together, at least FIRST_SLOTS and at most MOST_SLOTS (equal: every block
// the same size), so a pool that grows to n slots asks the heap about log n
// times and a pool that churns asks it never once it has grown.
//
// What happens to the blocks (RELEASE), once every slot is back:
// - KEEP: they stay until the allocator ends (a pool that lives with its
//   owner, or for the process);
// - IDLE: release_all() keeps them idle, to be cut again from their start,
//   oldest first, so a pool filled after an emptied one finds its slots side
//   by side as in fresh blocks;
// - FREE: release_all() gives them to the heap, except that up to
//   CACHE_BLOCKS blocks of MOST_SLOTS are kept in a process-wide cache for
//   the next pool of the same policy (the heap would give their pages back
//   to the system, and the next owner to fill that far faults them in again).
// With RELEASE_WHEN_EMPTY (which needs COUNT_LIVE) the pool calls
// release_all() itself when its last live slot comes back.
//
// Under the address sanitizer every slot not handed out (free, never cut,
// idle or cached) is poisoned, so a record read through a stale pointer
// faults. COUNT_LIVE keeps the number of slots handed out and not yet given
// back; the block counts are walked on demand and cost nothing on the paths.
// A pool with COUNT_LIVE that ends with slots still handed out keeps its
// blocks (unreachable, reported by the leak checker) rather than free them
// under their holders.
//
// A SlotAllocator belongs to one owner and takes no lock: its owner's lock,
// if any, covers it. SharedSlotAllocator<Policy> below is one process-wide
// pool under the policy's Lock, never destroyed, with Batches for a thread
// that takes and gives many slots in a row.
//
// A policy derives from SlotPolicy and sets SLOT_SIZE, FIRST_SLOTS and
// MOST_SLOTS, and whatever else differs from SlotPolicy's defaults.

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/sanitizer_build.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <type_traits>

#ifdef ORVANE_ASAN
#include <sanitizer/asan_interface.h>
#define SLOT_POISON(m_ptr, m_size) ASAN_POISON_MEMORY_REGION(m_ptr, m_size)
#define SLOT_UNPOISON(m_ptr, m_size) ASAN_UNPOISON_MEMORY_REGION(m_ptr, m_size)
#else
#define SLOT_POISON(m_ptr, m_size) ((void)(m_ptr), (void)(m_size))
#define SLOT_UNPOISON(m_ptr, m_size) ((void)(m_ptr), (void)(m_size))
#endif

enum class SlotRelease {
	KEEP,
	IDLE,
	FREE,
};

// No lock: the pool's owner serialises its use.
struct SlotNoLock {
	constexpr SlotNoLock() {}
	void lock() {}
	void unlock() {}
};

// A flag taken with one atomic exchange: for a lock held a few instructions
// at a time and, on the thread that does nearly all the work, never waited
// for, it costs a fraction of a mutex's lock and unlock. A waiter yields.
class SlotSpinLock {
	std::atomic<bool> held{ false };

public:
	constexpr SlotSpinLock() {}
	void lock() {
		while (held.exchange(true, std::memory_order_acquire)) {
			while (held.load(std::memory_order_relaxed)) {
				std::this_thread::yield();
			}
		}
	}
	void unlock() { held.store(false, std::memory_order_release); }
};

struct SlotPolicy {
	// SLOT_SIZE, FIRST_SLOTS and MOST_SLOTS: the policy's own.
	static constexpr size_t SLOT_ALIGN = 16; // at most 64
	static constexpr SlotRelease RELEASE = SlotRelease::KEEP;
	static constexpr bool COUNT_LIVE = false;
	static constexpr bool RELEASE_WHEN_EMPTY = false;
	static constexpr int CACHE_BLOCKS = 0; // FREE only
	// SharedSlotAllocator only: its lock, and whether Batches are offered.
	typedef SlotNoLock Lock;
	static constexpr bool BATCHES = false;
	static constexpr const char *NAME = "SlotAllocator"; // the heap's description of a block
};

// The process-wide cache of a FREE policy's largest blocks: at most
// CACHE_BLOCKS of them, reachable until the process exits.
template <class P>
class SlotBlockCache {
	std::atomic_flag flag = ATOMIC_FLAG_INIT;
	int count = 0;
	void *blocks[P::CACHE_BLOCKS > 0 ? P::CACHE_BLOCKS : 1] = {};

	void _lock() {
		while (flag.test_and_set(std::memory_order_acquire)) {
		}
	}
	void _unlock() { flag.clear(std::memory_order_release); }

public:
	static SlotBlockCache &get() {
		static SlotBlockCache cache;
		return cache;
	}
	// A kept block, or null.
	void *take() {
		_lock();
		void *found = count ? blocks[--count] : nullptr;
		_unlock();
		return found;
	}
	// Whether the block was kept (false: the cache is full).
	bool give(void *p_block) {
		_lock();
		const bool kept = count < P::CACHE_BLOCKS;
		if (kept) {
			blocks[count++] = p_block;
		}
		_unlock();
		return kept;
	}
};

struct _SlotBlock {
	_SlotBlock *next;
	uint32_t slots;
	uint32_t made; // this block's slots and those of every block behind it
};
static_assert(sizeof(_SlotBlock) == 16, "a block's header is 16 bytes, as the heap aligns blocks");

// The idle blocks, kept only by an IDLE policy.
struct _SlotIdleList {
	_SlotBlock *idle = nullptr;
};
struct _SlotNoIdleList {};

// The live count, kept only with COUNT_LIVE.
struct _SlotLiveCount {
	int64_t live = 0;
};
struct _SlotNoLiveCount {};

template <class P>
class SlotAllocator : private std::conditional_t<P::RELEASE == SlotRelease::IDLE, _SlotIdleList, _SlotNoIdleList>,
					  private std::conditional_t<P::COUNT_LIVE, _SlotLiveCount, _SlotNoLiveCount> {
public:
	static constexpr size_t SLOT_SIZE = P::SLOT_SIZE;

private:
	typedef _SlotBlock Block;
	static_assert(P::SLOT_SIZE >= sizeof(void *) && P::SLOT_SIZE % alignof(void *) == 0, "a slot holds the free list's link");
	static_assert(P::SLOT_ALIGN >= alignof(void *) && P::SLOT_ALIGN <= 64 && (P::SLOT_ALIGN & (P::SLOT_ALIGN - 1)) == 0, "slot alignment is a power of two up to a cache line");
	static_assert(P::SLOT_SIZE % P::SLOT_ALIGN == 0, "every slot of a block is aligned");
	static_assert(P::FIRST_SLOTS >= 1 && P::FIRST_SLOTS <= P::MOST_SLOTS && P::MOST_SLOTS <= (size_t(1) << 30), "blocks grow from FIRST_SLOTS to MOST_SLOTS");
	static_assert(!P::RELEASE_WHEN_EMPTY || (P::COUNT_LIVE && P::RELEASE != SlotRelease::KEEP), "releasing when empty needs the live count and blocks to release");
	static_assert(P::CACHE_BLOCKS == 0 || P::RELEASE == SlotRelease::FREE, "only freed blocks are cached");
	// The heap aligns to 16: a larger alignment takes the rest at run time.
	static constexpr size_t SLACK = P::SLOT_ALIGN > 16 ? P::SLOT_ALIGN - 16 : 0;

	void *free_list = nullptr;
	uint8_t *cut = nullptr; // the next slot never handed out, in the newest block
	uint8_t *cut_end = nullptr;
	Block *blocks = nullptr; // in use, newest first

	_SlotIdleList &_idle() { return *this; }
	int64_t &_live() { return static_cast<_SlotLiveCount &>(*this).live; }

	static uint8_t *_first_slot(Block *p_block) {
		uintptr_t p = reinterpret_cast<uintptr_t>(p_block + 1);
		p = (p + (P::SLOT_ALIGN - 1)) & ~uintptr_t(P::SLOT_ALIGN - 1);
		return reinterpret_cast<uint8_t *>(p);
	}
	static const uint8_t *_first_slot(const Block *p_block) { return _first_slot(const_cast<Block *>(p_block)); }

	size_t _made() const { return blocks ? blocks->made : 0; }

	_FORCE_INLINE_ void _count_taken() {
		if constexpr (P::COUNT_LIVE) {
			_live()++;
		}
	}

	// Starts cutting a block: an idle one, a cached one or a new one.
	__attribute__((noinline)) void *_take_block() {
		Block *b = nullptr;
		if constexpr (P::RELEASE == SlotRelease::IDLE) {
			b = _idle().idle;
			if (b) {
				_idle().idle = b->next;
			}
		}
		if (!b) {
			// Every block held is in use here (an IDLE pool takes its idle
			// ones first).
			const size_t made = _made();
			const size_t count = made < P::FIRST_SLOTS ? P::FIRST_SLOTS : (made > P::MOST_SLOTS ? P::MOST_SLOTS : made);
			if constexpr (P::CACHE_BLOCKS > 0) {
				if (count == P::MOST_SLOTS) {
					b = static_cast<Block *>(SlotBlockCache<P>::get().take());
				}
			}
			if (!b) {
				b = static_cast<Block *>(Memory::alloc_static(sizeof(Block) + SLACK + count * P::SLOT_SIZE, P::NAME));
				if (!b) {
					return nullptr;
				}
				b->slots = uint32_t(count);
				SLOT_POISON(_first_slot(b), count * P::SLOT_SIZE);
			}
		}
		b->next = blocks;
		b->made = uint32_t(_made() + b->slots);
		blocks = b;
		uint8_t *slot = _first_slot(b);
		cut = slot + P::SLOT_SIZE;
		cut_end = slot + b->slots * P::SLOT_SIZE;
		SLOT_UNPOISON(slot, P::SLOT_SIZE);
		_count_taken();
		return slot;
	}

	void _free_blocks(Block *p_list) {
		while (p_list) {
			Block *next = p_list->next;
			Memory::free_static(p_list);
			p_list = next;
		}
	}

public:
	// A slot, or null when the heap refuses a new block.
	_FORCE_INLINE_ void *take() {
		void *slot = take_at_hand();
		return slot ? slot : _take_block();
	}

	// What take() hands out when that needs no new block; null otherwise.
	_FORCE_INLINE_ void *take_at_hand() {
		if (free_list) {
			void *slot = free_list;
			SLOT_UNPOISON(slot, P::SLOT_SIZE);
			free_list = *static_cast<void **>(slot);
			_count_taken();
			return slot;
		}
		if (cut != cut_end) {
			void *slot = cut;
			cut += P::SLOT_SIZE;
			SLOT_UNPOISON(slot, P::SLOT_SIZE);
			_count_taken();
			return slot;
		}
		return nullptr;
	}

	// p_slot came from this pool; its first word is overwritten.
	_FORCE_INLINE_ void give(void *p_slot) {
		*static_cast<void **>(p_slot) = free_list;
		SLOT_POISON(p_slot, P::SLOT_SIZE);
		free_list = p_slot;
		if constexpr (P::RELEASE_WHEN_EMPTY) {
			if (--_live() == 0) {
				release_all();
			}
		} else if constexpr (P::COUNT_LIVE) {
			--_live();
		}
	}

	// Every slot is back (given, or abandoned with nothing in it to keep):
	// the blocks go idle or to the heap, as the policy says.
	__attribute__((noinline)) void release_all() {
		static_assert(P::RELEASE != SlotRelease::KEEP, "a KEEP pool holds its blocks until it ends");
		Block *b = blocks;
		while (b) {
			Block *older = b->next;
			SLOT_POISON(_first_slot(b), b->slots * P::SLOT_SIZE);
			if constexpr (P::RELEASE == SlotRelease::IDLE) {
				b->next = _idle().idle;
				_idle().idle = b;
			} else {
				if (P::CACHE_BLOCKS == 0 || b->slots != P::MOST_SLOTS || !SlotBlockCache<P>::get().give(b)) {
					Memory::free_static(b);
				}
			}
			b = older;
		}
		if constexpr (P::COUNT_LIVE) {
			_live() = 0;
		}
		blocks = nullptr;
		free_list = nullptr;
		cut = cut_end = nullptr;
	}

	// Whether p_test holds for every slot handed out since the last
	// release_all(), newest block first. Free slots are among them, so an
	// owner that walks them keeps a harmless record in each slot it gives
	// back; under the address sanitizer the free ones are skipped (they are
	// poisoned).
	template <class F>
	bool every_cut_slot(F p_test) const {
		for (const Block *b = blocks; b; b = b->next) {
			const uint8_t *first = _first_slot(b);
			const uint8_t *end = b == blocks ? cut : first + b->slots * P::SLOT_SIZE;
			for (const uint8_t *s = first; s != end; s += P::SLOT_SIZE) {
#ifdef ORVANE_ASAN
				if (__asan_address_is_poisoned(s)) {
					continue;
				}
#endif
				if (!p_test(s)) {
					return false;
				}
			}
		}
		return true;
	}

	// Slots handed out at least once, in the order of their first handing
	// out: a KEEP pool's slots can be numbered by it.
	size_t get_slots_cut() const {
		static_assert(P::RELEASE == SlotRelease::KEEP, "a released pool cuts its blocks again");
		return _made() - size_t(cut_end - cut) / P::SLOT_SIZE;
	}
	// Slots handed out and not given back.
	int64_t get_live_slots() const {
		static_assert(P::COUNT_LIVE, "the policy counts no live slots");
		return static_cast<const _SlotLiveCount &>(*this).live;
	}
	// Blocks held, in use or idle (not those in the process cache).
	int get_block_count() const {
		int n = get_idle_block_count();
		for (const Block *b = blocks; b; b = b->next) {
			n++;
		}
		return n;
	}
	int get_idle_block_count() const {
		int n = 0;
		if constexpr (P::RELEASE == SlotRelease::IDLE) {
			for (const Block *b = static_cast<const _SlotIdleList &>(*this).idle; b; b = b->next) {
				n++;
			}
		}
		return n;
	}

	constexpr SlotAllocator() {}
	SlotAllocator(const SlotAllocator &) = delete;
	SlotAllocator &operator=(const SlotAllocator &) = delete;
	// The owner's slots die with it: their blocks go to the heap.
	~SlotAllocator() {
		if constexpr (P::COUNT_LIVE) {
			if (_live() != 0) {
				return;
			}
		}
		_free_blocks(blocks);
		if constexpr (P::RELEASE == SlotRelease::IDLE) {
			_free_blocks(_idle().idle);
		}
	}
};

// One pool for the whole process, under the policy's Lock. It is never
// destroyed (an owner freed during exit still finds it) and its blocks stay
// reachable. alloc() refuses, and reports, a request larger than a slot.
//
// A Batch takes the pool for the calling thread until the last Batch on it
// ends: the slots it takes and gives back meanwhile skip the lock, inline
// (a load of 1e5 records would otherwise take it 1e5 times). Other threads
// wait for it.
template <class P>
class SharedSlotAllocator {
	struct State {
		typename P::Lock lock;
		SlotAllocator<P> slots;
	};
	union Holder {
		State state;
		constexpr Holder()
		    : state() {}
		~Holder() {}
	};
	static inline Holder holder;
	static inline thread_local int batches = 0; // open on this thread

	// Runs p_f on the pool, under the lock unless a Batch on this thread
	// holds it.
	template <class F>
	static auto _locked(F p_f) {
		if constexpr (P::BATCHES) {
			if (batches) {
				return p_f(holder.state.slots);
			}
		}
		holder.state.lock.lock();
		auto result = p_f(holder.state.slots);
		holder.state.lock.unlock();
		return result;
	}

	__attribute__((noinline)) static void *_alloc(size_t p_bytes) {
		CHECK_COND_V(p_bytes > P::SLOT_SIZE, nullptr);
		return _locked([](SlotAllocator<P> &p_slots) { return p_slots.take(); });
	}
	__attribute__((noinline)) static void _free(void *p_ptr) {
		_locked([p_ptr](SlotAllocator<P> &p_slots) {
			p_slots.give(p_ptr);
			return 0;
		});
	}

public:
	enum : size_t {
		SLOT_SIZE = P::SLOT_SIZE,
		BLOCK_SLOTS = P::MOST_SLOTS, // of every block, when FIRST_SLOTS is the same
	};

	// Null for a request larger than a slot (reported) or when memory runs out.
	_FORCE_INLINE_ static void *alloc(size_t p_bytes) {
		if constexpr (P::BATCHES) {
			if (batches && p_bytes <= P::SLOT_SIZE) {
				if (void *slot = holder.state.slots.take_at_hand()) {
					return slot;
				}
			}
		}
		return _alloc(p_bytes);
	}
	_FORCE_INLINE_ static void free(void *p_ptr) {
		if (!p_ptr) {
			return;
		}
		if constexpr (P::BATCHES) {
			if (batches) {
				holder.state.slots.give(p_ptr);
				return;
			}
		}
		_free(p_ptr);
	}

	static int64_t get_live_slots() {
		return _locked([](SlotAllocator<P> &p_slots) { return p_slots.get_live_slots(); });
	}
	static int get_block_count() {
		return _locked([](SlotAllocator<P> &p_slots) { return p_slots.get_block_count(); });
	}
	static int get_idle_block_count() {
		return _locked([](SlotAllocator<P> &p_slots) { return p_slots.get_idle_block_count(); });
	}

	class Batch {
	public:
		Batch() {
			static_assert(P::BATCHES, "the policy offers no batches");
			if (batches++ == 0) {
				holder.state.lock.lock();
			}
		}
		~Batch() {
			if (--batches == 0) {
				holder.state.lock.unlock();
			}
		}
		Batch(const Batch &) = delete;
		Batch &operator=(const Batch &) = delete;
	};
};
