#pragma once

// HashMap<K, V, H, MIN_HASH_TABLE_POWER, RELATIONSHIP, POOLED_ENTRIES, TEntry>:
// separate chaining over a power-of-two bucket array.
//
// Fields: `table` (counted array of 2^table_power chain heads, null while the
// map is empty), `table_power` (0 without a table), `element_count`.
// An entry {hash, next, key, value} (TEntry may keep the hash in a spare
// word of its own instead) is one allocation or one slot; its `hash` is
// H::hash(key) taken once at insertion and reused by every lookup (compared
// before the key's ==) and every resize, so keys are never hashed again.
// The bucket of an entry is hash & (2^table_power - 1). New entries go to the
// head of their chain.
//
// Sizing: a table of 2^p buckets grows when it holds more than
// RELATIONSHIP * 2^p entries and, above 2^MIN_HASH_TABLE_POWER buckets,
// shrinks when it holds fewer than RELATIONSHIP * 2^(p-1); the new size lies
// between those bounds again. Erasing the last entry frees the table.
//
// Iteration with next() runs in bucket order, then chain order (newest first
// until a resize relinks the chain); it is not key order and changes when the
// table is resized. Entry addresses stay valid until the entry is erased:
// resizing relinks entries, it never moves or copies them. Copies are deep.
//
// Entry storage (POOLED_ENTRIES): false, every entry is its own block from
// the static pool; true, entries are carved from blocks the map owns (each
// block holding as many entries as the map held when it was made, 8 to
// 4,096), and an erased entry goes to the map's free list for the next
// insertion. A pooled map takes one block from the static pool per block of
// entries instead of one per entry, and gives its blocks back when it is
// cleared, destroyed or erased to empty. Entries never move either way.

#include "core/error_macros.h"
#include "core/hashfuncs.h"
#include "core/list.h"
#include "core/node_path.h"
#include "core/os/memory.h"
#include "core/slot_allocator.h"
#include "core/string_db.h"
#include "core/ustring.h"

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

struct HashMapHahserDefault {
	static inline uint32_t hash(const String &p_string) { return p_string.hash(); }
	// By the text form, not by NodePath::hash().
	static inline uint32_t hash(const NodePath &p_path) { return String(p_path).hash(); }
	// The stored hash: the same as the text's, but 0 for the empty name.
	static inline uint32_t hash(const StringName &p_name) { return p_name.hash(); }
	static inline uint32_t hash(const char *p_cstr) { return hash_djb2(p_cstr); }
	static inline uint32_t hash(const uint64_t p_int) { return hash_one_uint64(p_int); }
	static inline uint32_t hash(const int64_t p_int) { return hash_one_uint64((uint64_t)p_int); }
	static inline uint32_t hash(const wchar_t p_wchar) { return (uint32_t)p_wchar; }
	static inline uint32_t hash(const uint32_t p_int) { return p_int; }
	static inline uint32_t hash(const int32_t p_int) { return (uint32_t)p_int; }
	static inline uint32_t hash(const uint16_t p_int) { return p_int; }
	static inline uint32_t hash(const int16_t p_int) { return (uint32_t)p_int; }
	static inline uint32_t hash(const uint8_t p_int) { return p_int; }
	static inline uint32_t hash(const int8_t p_int) { return (uint32_t)p_int; }
	static inline uint32_t hash(const char p_char) { return (uint32_t)p_char; }
};

// Whether destroying a key or value runs nothing: a trivially destructible
// type, or a Variant of a plain kind.
template <class T, class = void>
struct _HashMapPlain {
	static constexpr bool of(const T &) { return std::is_trivially_destructible<T>::value; }
};
template <class T>
struct _HashMapPlain<T, std::void_t<decltype(std::declval<const T &>()._is_pod())>> {
	static bool of(const T &p_v) { return p_v._is_pod(); }
};

template <class TKey, class TData>
struct _HashMapEntry {
	uint32_t hash;
	_HashMapEntry *next;
	TKey key;
	TData value;

	_HashMapEntry()
	    : hash(0), next(nullptr), key(), value() {}
	_HashMapEntry(const _HashMapEntry &p_from)
	    : hash(p_from.hash), next(nullptr), key(p_from.key), value(p_from.value) {}
	// The key copied in, the value default: what a default entry with the
	// key assigned afterwards would hold, in one step.
	_HashMapEntry(uint32_t p_hash, const TKey &p_key)
	    : hash(p_hash), next(nullptr), key(p_key), value() {}

	uint32_t get_hash() const { return hash; }
};

// Where a map's entries live: one static-pool block each (the general
// form), or blocks of many owned by the map (below).
template <class TEntry, bool POOLED>
class _HashMapEntryStore {
public:
	void *take() { return Memory::alloc_static(sizeof(TEntry), ""); }
	// A slot take() would hand out without a call, or null.
	void *take_at_hand() { return nullptr; }
	// p_entry was destroyed already.
	void give(TEntry *p_entry) { Memory::free_static(p_entry); }
	// As give(), when release() follows before the next take().
	void discard(TEntry *p_entry) { Memory::free_static(p_entry); }
	// Every entry taken was given back or destroyed.
	void release() {}
};

// A pooled map's entries: slots of a SlotAllocator the map owns, each
// block holding as many entries as the map held when it was made (8 to
// 4,096); erased entries on its free list for the next insertion; the
// blocks given back when the map is cleared, destroyed or erased to empty.
// Blocks of the largest size outlive the map that made them, for the next
// map of the same entries that fills that far: a script building a big
// dictionary per call gave every block back, the C library returned the
// pages to the system, and every refill faulted them in again (a quarter of
// such a script's time). At most 32 blocks (8 MB of dictionary entries) are
// kept per entry type for the whole process; they stay reachable until it
// exits.
template <class TEntry>
struct _HashMapEntryPolicy : SlotPolicy {
	static constexpr size_t SLOT_SIZE = sizeof(TEntry);
	static constexpr size_t SLOT_ALIGN = alignof(TEntry);
	static constexpr size_t FIRST_SLOTS = 8;
	static constexpr size_t MOST_SLOTS = 4096;
	static constexpr SlotRelease RELEASE = SlotRelease::FREE;
	static constexpr int CACHE_BLOCKS = 32;
};

template <class TEntry>
class _HashMapEntryStore<TEntry, true> {
	SlotAllocator<_HashMapEntryPolicy<TEntry>> slots;

public:
	_FORCE_INLINE_ void *take() { return slots.take(); }
	// What take() hands out when that needs no new block; null otherwise.
	_FORCE_INLINE_ void *take_at_hand() { return slots.take_at_hand(); }
	// The slot keeps a default entry (empty key and value; its first word
	// links the free list) while it waits, so every slot handed out holds
	// an entry whose destruction runs nothing, for every_slot().
	_FORCE_INLINE_ void give(TEntry *p_entry) {
		new (p_entry) TEntry();
		slots.give(p_entry);
	}
	// Whether p_test holds for the entry in every slot handed out, newest
	// block first.
	template <class F>
	bool every_slot(F p_test) const {
		return slots.every_cut_slot([&p_test](const uint8_t *p_slot) { return p_test(*reinterpret_cast<const TEntry *>(p_slot)); });
	}
	// The slot goes back with its block at release().
	void discard(TEntry *) {}
	void release() { slots.release_all(); }

	// A copy starts with no blocks of its own; the map copies entry by entry.
	_HashMapEntryStore() {}
	_HashMapEntryStore(const _HashMapEntryStore &) {}
	_HashMapEntryStore &operator=(const _HashMapEntryStore &) { return *this; }
};

// The store is a base of the map, so the general one (no data) adds no bytes.
// TEntry: the entry type, _HashMapEntry or one with the same members and
// constructors that keeps the hash elsewhere (get_hash() reads it).
template <class TKey, class TData, class Hasher = HashMapHahserDefault, uint8_t MIN_HASH_TABLE_POWER = 3, uint8_t RELATIONSHIP = 8, bool POOLED_ENTRIES = false, class TEntry = _HashMapEntry<TKey, TData>>
class HashMap : private _HashMapEntryStore<TEntry, POOLED_ENTRIES> {
public:
	typedef TEntry Entry;

private:
	typedef _HashMapEntryStore<Entry, POOLED_ENTRIES> Store;
	Store &store() { return *this; }

	Entry **table;
	uint8_t table_power;
	int element_count;

	static inline uint32_t _mask(uint8_t p_power) { return (1u << p_power) - 1; }

	// A counted array of 2^p_power chain heads, null unless p_clear is
	// false (the caller then writes every head); null when out of memory.
	static Entry **_alloc_table(uint8_t p_power, bool p_clear = true) {
		uint32_t count = 1u << p_power;
		Entry **t = memnew_arr_template<Entry *>(count);
		if (t && p_clear) {
			for (uint32_t i = 0; i < count; i++) {
				t[i] = nullptr;
			}
		}
		return t;
	}

	Entry *_alloc_entry(const Entry &p_from) {
		void *mem = store().take();
		return mem ? new (mem) Entry(p_from) : nullptr;
	}

	Entry *_alloc_entry(uint32_t p_hash, const TKey &p_key) {
		void *mem = store().take();
		return mem ? new (mem) Entry(p_hash, p_key) : nullptr;
	}

	void _free_entry(Entry *p_entry) {
		p_entry->~Entry();
		store().give(p_entry);
	}

	// An empty table of 2^p_power buckets in place of none; false when out
	// of memory.
	bool _make_table_of(uint8_t p_power) {
		Entry **t = _alloc_table(p_power);
		if (!t) {
			return false;
		}
		table = t;
		table_power = p_power;
		element_count = 0;
		return true;
	}

	__attribute__((noinline)) bool _make_table() {
		return _make_table_of(MIN_HASH_TABLE_POWER);
	}

	void _erase_table() {
		memdelete_arr(table);
		table = nullptr;
		table_power = 0;
		element_count = 0;
		store().release();
	}

	// Whether check_hash_table() would resize: the count above the load
	// bound, or (above the smallest table) below half of it.
	inline bool _needs_resize() const {
		const uint64_t n = (uint64_t)element_count;
		if (n > ((uint64_t)RELATIONSHIP << table_power)) {
			return true;
		}
		return table_power > MIN_HASH_TABLE_POWER && n < ((uint64_t)RELATIONSHIP << (table_power - 1));
	}

	// Grows or shrinks the table to fit element_count; keeps the old table
	// when the new one cannot be allocated. Out of line: inserts that need
	// no resize (nearly all) then keep their registers.
	__attribute__((noinline)) void check_hash_table() {
		if (!table || !_needs_resize()) {
			return;
		}
		const int p = table_power;
		const uint64_t n = (uint64_t)element_count;
		int q;

		if (n > ((uint64_t)RELATIONSHIP << p)) {
			q = p + 1;
			while (n > ((uint64_t)RELATIONSHIP << q)) {
				q++;
			}
		} else {
			if (p <= MIN_HASH_TABLE_POWER) {
				return;
			}
			if (n >= ((uint64_t)RELATIONSHIP << (p - 1))) {
				return;
			}
			q = p - 1;
			while (q > MIN_HASH_TABLE_POWER && n < ((uint64_t)RELATIONSHIP << (q - 1))) {
				q--;
			}
			if (q < MIN_HASH_TABLE_POWER) {
				q = MIN_HASH_TABLE_POWER;
			}
		}

		// Growing by one step (the common case) splits old bucket i into
		// new buckets i and i + old_count, and nothing else reaches those
		// two, so both are written whole as i is walked: no clearing pass.
		const bool split = q == p + 1;
		Entry **new_table = _alloc_table((uint8_t)q, !split);
		if (!new_table) {
			PRINT_ERROR("Out of Memory");
			return;
		}

		// Each old chain is walked from its head, and every entry goes to
		// the head of its new chain.
		const uint32_t old_count = 1u << p;
		if (split) {
			for (uint32_t i = 0; i < old_count; i++) {
				Entry *low = nullptr;
				Entry *high = nullptr;
				Entry *se = table[i];
				while (se) {
					Entry *next = se->next;
					if (se->get_hash() & old_count) {
						se->next = high;
						high = se;
					} else {
						se->next = low;
						low = se;
					}
					se = next;
				}
				new_table[i] = low;
				new_table[i + old_count] = high;
			}
		} else {
			const uint32_t new_mask = _mask((uint8_t)q);
			for (uint32_t i = 0; i < old_count; i++) {
				Entry *se = table[i];
				while (se) {
					Entry *next = se->next;
					uint32_t new_pos = se->get_hash() & new_mask;
					se->next = new_table[new_pos];
					new_table[new_pos] = se;
					se = next;
				}
			}
		}

		memdelete_arr(table);
		table = new_table;
		table_power = (uint8_t)q;
	}

	inline Entry *_find(const TKey &p_key, uint32_t p_hash) const {
		Entry *e = table[p_hash & _mask(table_power)];
		while (e) {
			if (e->get_hash() == p_hash && e->key == p_key) {
				return e;
			}
			e = e->next;
		}
		return nullptr;
	}

	// What get() and a failed operator[] yield: reset on every such call;
	// writes into it are lost.
	static TData &_dummy() {
		static thread_local TData aux;
		aux = TData();
		return aux;
	}

	void _copy_from(const HashMap &p_t) {
		if (&p_t == this) {
			return;
		}
		clear();
		if (!p_t.table) {
			return;
		}
		Entry **t = _alloc_table(p_t.table_power);
		if (!t) {
			return;
		}
		table = t;
		table_power = p_t.table_power;
		element_count = 0;

		const uint32_t count = 1u << table_power;
		for (uint32_t i = 0; i < count; i++) {
			for (const Entry *e = p_t.table[i]; e; e = e->next) {
				Entry *le = _alloc_entry(*e);
				if (!le) {
					return;
				}
				le->next = table[i];
				table[i] = le;
				element_count++;
			}
		}
	}

	Entry *_create_entry(const TKey &p_key, uint32_t p_hash) {
		Entry *e = _alloc_entry(p_hash, p_key);
		if (_ERR_UNLIKELY(!e)) {
			_err_print_error("create_entry", __FILE__, __LINE__, "Condition ' !e ' is true. returned: __null");
			return nullptr;
		}
		_err_clear_pending();
		uint32_t index = p_hash & _mask(table_power);
		e->next = table[index];
		table[index] = e;
		element_count++;
		return e;
	}

public:
	// Gives an empty map a table of 2^p_power buckets (false when it has one
	// or memory runs out), for a map rebuilt from a form that stands in for
	// it: create_entry() then puts keys into it as they were.
	bool make_table_of_power(uint8_t p_power) {
		if (table || p_power < MIN_HASH_TABLE_POWER || p_power > 31) {
			return false;
		}
		return _make_table_of(p_power);
	}

	// Inserts p_key with a default value; no check for an existing key and
	// no resize. For keys known to be absent.
	Entry *create_entry(const TKey &p_key) {
		if (!table && !_make_table()) {
			return nullptr;
		}
		return _create_entry(p_key, Hasher::hash(p_key));
	}

	Entry *get_entry(const TKey &p_key) {
		if (!table) {
			return nullptr;
		}
		return _find(p_key, Hasher::hash(p_key));
	}

	const Entry *get_entry(const TKey &p_key) const {
		if (!table) {
			return nullptr;
		}
		return _find(p_key, Hasher::hash(p_key));
	}

	// The first entry of the chain a key of hash p_hash is on (null without
	// a table): for a caller that compares its keys its own way.
	const Entry *chain_of(uint32_t p_hash) const {
		return table ? table[p_hash & _mask(table_power)] : nullptr;
	}

	TData *getptr(const TKey &p_key) {
		Entry *e = get_entry(p_key);
		return e ? &e->value : nullptr;
	}

	const TData *getptr(const TKey &p_key) const {
		const Entry *e = get_entry(p_key);
		return e ? &e->value : nullptr;
	}

	inline bool has(const TKey &p_key) const { return get_entry(p_key) != nullptr; }

	// The key must be present; a missing key is reported and yields a reset
	// dummy value.
	TData &get(const TKey &p_key) {
		TData *res = getptr(p_key);
		if (!res) {
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !res ' is true. returned: *res");
			return _dummy();
		}
		_err_clear_pending();
		return *res;
	}

	const TData &get(const TKey &p_key) const {
		const TData *res = getptr(p_key);
		if (!res) {
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !res ' is true. returned: *res");
			return _dummy();
		}
		_err_clear_pending();
		return *res;
	}

	void set(const TKey &p_key, const TData &p_data) { operator[](p_key) = p_data; }

	// Inserts p_key with a default value when absent. When memory runs out
	// the insertion is dropped and a reset dummy value is returned.
	TData &operator[](const TKey &p_key) { return index_general(p_key); }

	// operator[]'s whole path, for a map whose operator[] decides some keys
	// itself and leaves the rest to this.
	TData &index_general(const TKey &p_key) {
		if (!table && !_make_table()) {
			return _dummy();
		}
		const uint32_t hash = Hasher::hash(p_key);
		Entry *e = _find(p_key, hash);
		if (!e) {
			e = _create_entry(p_key, hash);
			if (!e) {
				return _dummy();
			}
			if (_needs_resize()) {
				check_hash_table();
			}
		}
		return e->value;
	}

	const TData &operator[](const TKey &p_key) const { return get(p_key); }

	bool erase(const TKey &p_key) {
		if (!table) {
			return false;
		}
		uint32_t hash = Hasher::hash(p_key);
		uint32_t index = hash & _mask(table_power);

		Entry *e = table[index];
		Entry *p = nullptr;
		while (e) {
			if (e->get_hash() == hash && e->key == p_key) {
				if (p) {
					p->next = e->next;
				} else {
					table[index] = e->next;
				}
				_free_entry(e);
				element_count--;

				if (element_count == 0) {
					_erase_table();
				} else {
					check_hash_table();
				}
				return true;
			}
			p = e;
			e = e->next;
		}
		return false;
	}

	// Iteration: start with null, then pass the key pointer the previous call
	// returned. Null at the end, and (reported) for a key not in the map.
	const TKey *next(const TKey *p_key) const {
		if (!table) {
			return nullptr;
		}
		const uint32_t count = 1u << table_power;
		uint32_t from;

		if (!p_key) {
			from = 0;
		} else {
			const Entry *e = get_entry(*p_key);
			if (!e) {
				_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !e ' is true. returned: __null");
				return nullptr;
			}
			_err_clear_pending();
			if (e->next) {
				return &e->next->key;
			}
			from = (e->get_hash() & _mask(table_power)) + 1;
		}

		for (uint32_t i = from; i < count; i++) {
			if (table[i]) {
				return &table[i]->key;
			}
		}
		return nullptr;
	}

	// Appends every key in iteration order.
	void get_key_list(List<TKey> *p_keys) const {
		if (!table) {
			return;
		}
		const uint32_t count = 1u << table_power;
		for (uint32_t i = 0; i < count; i++) {
			for (const Entry *e = table[i]; e; e = e->next) {
				p_keys->push_back(e->key);
			}
		}
	}

	void clear() {
		if constexpr (POOLED_ENTRIES) {
			// No entry whose destruction runs anything (a map of plain keys
			// and values): the blocks go back without a walk of the chains.
			if (table && store().every_slot([](const Entry &p_e) { return _HashMapPlain<TKey>::of(p_e.key) && _HashMapPlain<TData>::of(p_e.value); })) {
				memdelete_arr(table);
				table = nullptr;
			}
		}
		if (table) {
			const uint32_t count = 1u << table_power;
			for (uint32_t i = 0; i < count; i++) {
				// Unlinked first: a value's destructor may read the map.
				while (table[i]) {
					Entry *e = table[i];
					table[i] = e->next;
					e->~Entry();
					store().discard(e);
				}
			}
			memdelete_arr(table);
		}
		table = nullptr;
		table_power = 0;
		element_count = 0;
		store().release();
	}

	// p_each(entry) for every entry of bucket p_bucket (below
	// get_bucket_count()), from its chain's head; p_each must not change
	// the map.
	template <class F>
	void each_in_bucket(uint32_t p_bucket, F p_each) {
		if (!table || p_bucket >= (1u << table_power)) {
			return;
		}
		for (Entry *e = table[p_bucket]; e; e = e->next) {
			p_each(e);
		}
	}

	// p_each(entry) for every entry, in iteration order; p_each must not
	// change the map.
	template <class F>
	void each_entry(F p_each) {
		if (!table) {
			return;
		}
		const uint32_t count = 1u << table_power;
		for (uint32_t i = 0; i < count; i++) {
			for (Entry *e = table[i]; e; e = e->next) {
				p_each(e);
			}
		}
	}

	inline int size() const { return element_count; }
	inline bool empty() const { return element_count == 0; }

	// Bucket count (0 without a table), for tests and statistics.
	inline int get_bucket_count() const { return table ? (1 << table_power) : 0; }

	void operator=(const HashMap &p_table) { _copy_from(p_table); }

	HashMap(const HashMap &p_table)
	    : Store(), table(nullptr), table_power(0), element_count(0) {
		_copy_from(p_table);
	}

	HashMap()
	    : table(nullptr), table_power(0), element_count(0) {}

	~HashMap() { clear(); }
};

static_assert(sizeof(HashMap<int, int>) == sizeof(void *) + 8, "the general entry store adds no bytes to a map");
