#pragma once

// The record behind a Dictionary: the map it holds, or the dense form that
// stands in for that map while every key is a small int, or the int table
// that stands in for it while every value is an int (both below), and the
// inline int-key accessors of the script interpreter's index paths. Only core/dictionary.cpp and code that calls
// those accessors include this.

#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/hash_map.h"
#include "core/variant.h"

#include <atomic>
#include <cstring>

struct _DictionaryVariantHash {
	static inline uint32_t hash(const Variant &p_variant) { return p_variant.hash(); }
};

// At most one entry per bucket on average (the map's default allows eight):
// each step along a chain is a likely cache miss, and with eight a lookup in
// a large dictionary walked four of them. The table costs 8 to 16 bytes per
// entry instead of 1 to 2. Tables of up to 8 entries keep their 8 buckets
// either way, so small dictionaries iterate in the same order as before.
static constexpr uint8_t _DICTIONARY_ENTRIES_PER_BUCKET = 1;

static constexpr uint8_t _DICTIONARY_MIN_TABLE_POWER = 3;

// An entry of 56 bytes, not the map's usual 64: {next, key, value}, with the
// key's hash in the key's spare word (the 4 bytes between a Variant's kind
// and its value area, which no Variant operation reads or writes). A stored
// key is made once and destroyed with its entry, never assigned or
// exchanged, so the word keeps what was put there. Every dictionary key
// costs 8 bytes less memory to fault in, fill and walk.
struct _DictionaryEntry {
	_DictionaryEntry *next;
	Variant key;
	Variant value;

	static_assert(sizeof(Variant) == 24 && alignof(Variant) == 8 && sizeof(Variant::Type) == 4, "a Variant's kind is followed by 4 spare bytes");
	static constexpr size_t HASH_OFFSET = sizeof(Variant::Type);

	uint32_t get_hash() const {
		uint32_t h;
		memcpy(&h, (const uint8_t *)&key + HASH_OFFSET, sizeof(h));
		return h;
	}
	void _set_hash(uint32_t p_hash) { memcpy((uint8_t *)&key + HASH_OFFSET, &p_hash, sizeof(p_hash)); }

	_DictionaryEntry()
	    : next(nullptr) { _set_hash(0); }
	_DictionaryEntry(const _DictionaryEntry &p_from)
	    : next(nullptr), key(p_from.key), value(p_from.value) { _set_hash(p_from.get_hash()); }
	_DictionaryEntry(uint32_t p_hash, const Variant &p_key)
	    : next(nullptr), key(p_key) { _set_hash(p_hash); }
};
static_assert(sizeof(_DictionaryEntry) == 56, "a dictionary entry is a link and two Variants");

typedef HashMap<Variant, Variant, _DictionaryVariantHash, _DICTIONARY_MIN_TABLE_POWER, _DICTIONARY_ENTRIES_PER_BUCKET, true, _DictionaryEntry> _DictionaryMap;

// ---------------------------------------------------------------------------
// The dense form
// ---------------------------------------------------------------------------
//
// The map's order is its buckets' (bucket = hash & (2^p - 1), an int's hash
// being its value), each chain from its head. While every key is an int in
// 0 .. 2^p - 1, p being the power the map would have now, each key k sits
// alone in bucket k, so the order is ascending key order whatever the
// history of insertions, erasures and resizes. The dense form keeps such a
// dictionary without the map: its values in segments indexed by key, with
// a presence bit each; no entry, link or hash per key, so a key costs its
// value's 24 bytes and a bit. Segment 0 holds keys 0..7, segment j >= 1 the
// keys 2^(j+2) .. 2^(j+3) - 1; a segment is made when its first key comes,
// its values and key slots are not touched before they are used, and it
// never moves, so a value's address stays as the map's would until the key
// is erased or the form is left. p follows the map's rule (from 3, up one
// when the count passes 2^p, down when it falls below half of that).
//
// A key that does not fit (another kind, a negative int, an int past the
// buckets) turns the dictionary into the map it stands for, built at power
// p with each key k alone in bucket k, and the key then goes into the map as
// it would have; so does an erasure after which the map would shrink below
// a key still held (the map then erases and shrinks as it does). The values
// move into the map's entries then. An empty dictionary starts in the dense
// form when its first key is an int in 0..7.
//
// next() hands out pointers to stored keys: the dense form makes key values
// only for what next() hands out, in a key array per segment that lives as
// long as the record (also past leaving the form), as the map's keys do.
//
// Packed: a dense dictionary the script interpreter filled with int values
// only keeps each value as its 32-bit int, 4 bytes a key instead of a
// Variant's 24, so a large one stays in the caches and a read past them
// faults in a sixth of the memory. It is made by _dense_set_int on an empty
// dictionary and stays packed while every write is an int written through
// _dense_set_int and every read goes through _dense_get_int or needs no
// value slot (has, get_valid, size, the key walks, erase, copies). Anything
// that needs a Variant slot (getptr, operator[], any other write) first
// unpacks it, once: every segment gets its value slots, made from the ints,
// and the form is the plain dense one from then on. Readers on other threads
// (copies of one record) may still be reading the ints, so they stay
// unchanged until the segment is freed; unpacking from a const read takes
// a lock and publishes the slots with the flag.

struct _DictionaryDenseSegment {
	Variant *keys;     // size() raw key slots, made as next() hands them out; null before
	Variant *values;   // size() value slots; null while packed
	int32_t *ints;     // size() packed values, after the presence words; null if never packed
	void *values_block; // the block of values when it is not this one (unpacked), else null
	uint32_t used;     // keys present
	uint32_t unused;
	// Then words() presence words, then the value slots or the packed ints.

	static uint32_t size(uint32_t p_index) { return p_index ? 4u << p_index : 8u; }
	static uint32_t words(uint32_t p_index) { return (size(p_index) + 63) / 64; }
	uint64_t *bits() { return (uint64_t *)(this + 1); }
	const uint64_t *bits() const { return (const uint64_t *)(this + 1); }
	bool has(uint32_t p_offset) const { return (bits()[p_offset >> 6] >> (p_offset & 63)) & 1; }
};
static_assert(sizeof(_DictionaryDenseSegment) % alignof(Variant) == 0, "presence words and values follow the header aligned");

// Segment and offset of key p_key (0 <= p_key < 2^31).
static _FORCE_INLINE_ void _dense_place(uint32_t p_key, uint32_t &r_segment, uint32_t &r_offset) {
	const uint32_t bits = 32 - __builtin_clz(p_key | 7u);
	r_segment = bits - 3;
	r_offset = r_segment ? p_key - (1u << (bits - 1)) : p_key;
}

static constexpr int _DENSE_SEGMENTS = 29; // keys up to 2^31 - 1

struct _DictionaryDense {
	_DictionaryDenseSegment *segments[_DENSE_SEGMENTS] = {};
	int count = 0;
	uint8_t power = _DICTIONARY_MIN_TABLE_POWER; // the map's, as it would be now
	// Values kept as ints in the segments' `ints` (see above); cleared
	// (release) once every segment's `values` is made.
	std::atomic<bool> packed{ false };

	bool is_packed() const { return packed.load(std::memory_order_acquire); }
};

// ---------------------------------------------------------------------------
// The int table
// ---------------------------------------------------------------------------
//
// A dictionary the script interpreter fills with int values under int keys
// that the dense form cannot keep (written in any order, negative, spread
// over a wide range) is kept as the chained map it stands for, node for node
// in the same chains and the same order, but in 12 bytes a node instead of a
// 56-byte entry and an 8-byte chain head: bucket b's first node sits in slot
// b of the slot array itself, the rest of its chain in the spill array,
// linked by index. A lookup of a key that is first in its bucket (every key,
// once a dictionary of keys 0 .. n - 1 is filled) reads one node, where the
// map read a head and an entry. Nodes are pushed onto the head of their
// chain and resizes happen at the map's counts, walking the buckets upwards
// and each chain from its head as the map's do; a copy is made as the
// map's is (each chain pushed again, so reversed). Iteration, key lists and
// the map this stands for are thus the map's exactly.
//
// Like the packed dense form, it keeps only what the interpreter's
// _dense_set_int writes and what reads that need no value slot ask; anything
// that needs a Variant slot (getptr of a key held, operator[], next(), any
// other write) first moves every key into the record's map, made as the
// map would be. From a const read that happens under the unpacking lock
// (copies of one record may be read on several threads at once), and the
// table stays as it was, for readers still in it, until the record is
// cleared or freed; `mapped` (release) tells readers to take the map.

struct _DictionaryIntNode {
	int32_t key;
	int32_t value;
	uint32_t next; // the chain's next node, an index into the spill; or a mark below
};
static_assert(sizeof(_DictionaryIntNode) == 12, "a node is a key, a value and a link");

static constexpr uint32_t _INT_NODE_EMPTY = 0xffffffffu; // in a slot: the bucket has no chain
static constexpr uint32_t _INT_NODE_END = 0xfffffffeu; // the last node of its chain

struct _DictionaryIntSpill {
	_DictionaryIntNode *nodes = nullptr;
	uint32_t size = 0; // nodes allocated
	uint32_t used = 0; // nodes handed out so far (free ones included)
	uint32_t free = _INT_NODE_END; // erased nodes, linked through `next`
};

struct _DictionaryInts {
	_DictionaryIntNode *slots = nullptr; // 2^power, slot b the head of bucket b
	_DictionaryIntSpill spill;
	int count = 0;
	uint8_t power = _DICTIONARY_MIN_TABLE_POWER; // the map's
	// The record's map holds every key (see above); nothing reads or writes
	// the table any more but the record's end.
	std::atomic<bool> mapped{ false };
};

static _FORCE_INLINE_ const _DictionaryIntNode *_ints_find(const _DictionaryInts *p_ints, int32_t p_key) {
	const _DictionaryIntNode *n = p_ints->slots + ((uint32_t)p_key & ((1u << p_ints->power) - 1));
	if (n->next == _INT_NODE_EMPTY) {
		return nullptr;
	}
	while (n->key != p_key) {
		if (n->next == _INT_NODE_END) {
			return nullptr;
		}
		n = p_ints->spill.nodes + n->next;
	}
	return n;
}

// Entries come from blocks the record owns (see HashMap's entry store): a
// script filling a dictionary took one block from the locked static pool per
// key before, which was a third of the fill's time. Entry addresses stay
// valid until the key is erased, as the values' users expect.
struct DictionaryPrivate {
	std::atomic<uint32_t> refcount;
	_DictionaryMap variant_map; // empty while `dense` is set
	bool shared;
	_DictionaryDense *dense = nullptr;
	// Key arrays of dense segments since freed, kept for the pointers next()
	// handed out; each starts with the pointer to the one before.
	void *retired_keys = nullptr;
	// The int table standing for the map (empty then), or one whose keys
	// the map has taken (`mapped`), kept for readers; else null.
	_DictionaryInts *ints = nullptr;
	// The finder of the map's string keys (core/dictionary.cpp), or null.
	// Readers of copies of one record on several threads may make it, under
	// a lock (acquire to read it there; a writer has the record to itself).
	std::atomic<struct _DictionaryTextIndex *> texts{ nullptr };
	// String-key lookups the map answered without a finder (a count that
	// readers on several threads may each move on: it only decides when the
	// finder is made), and whether one may be made (not while the map is
	// cleared).
	std::atomic<uint32_t> texts_lookups{ 0 };
	// Times a finder was found not to pay: each doubles the lookups until
	// it is asked again (written under the finder's lock).
	std::atomic<uint8_t> texts_refused{ 0 };
	bool texts_barred = false;

	~DictionaryPrivate();
};

// The slot of int key p_key if present, else null.
static _FORCE_INLINE_ Variant *_dense_find_int(const _DictionaryDense *p_dense, int32_t p_key) {
	const uint32_t k = (uint32_t)p_key;
	if (k >> p_dense->power) {
		return nullptr; // negative, or past the buckets
	}
	uint32_t segment, offset;
	_dense_place(k, segment, offset);
	_DictionaryDenseSegment *seg = p_dense->segments[segment];
	if (!seg || !seg->has(offset)) {
		return nullptr;
	}
	return seg->values + offset;
}

// The slot of key p_key if present, else null.
static _FORCE_INLINE_ Variant *_dense_find(const _DictionaryDense *p_dense, const Variant &p_key) {
	if (p_key.get_type() != Variant::INT) {
		return nullptr;
	}
	return _dense_find_int(p_dense, p_key._int_unchecked());
}

_FORCE_INLINE_ const Variant *Dictionary::_dense_getptr(int32_t p_key) const {
	const _DictionaryDense *const dense = _p->dense;
	return dense && !dense->is_packed() ? _dense_find_int(dense, p_key) : nullptr;
}

static _FORCE_INLINE_ bool _ints_active(const DictionaryPrivate *p_record) {
	return p_record->ints && !p_record->ints->mapped.load(std::memory_order_acquire);
}

// Maps of fewer String keys than this get no finder, and their lookups are
// not counted towards one.
static constexpr int _TEXT_INDEX_FROM = 16;

// The finder of a map's String keys (see core/dictionary.cpp): {stored
// hash, entry} slots, open-addressed by the hash's high bits after a
// multiplication, probed linearly, at most half full.
struct _DictionaryTextIndex {
	struct Slot {
		uint32_t hash;
		uint32_t unused;
		_DictionaryEntry *entry; // null: empty
	};
	Slot *slots = nullptr;
	uint32_t power = 0; // 2^power slots
	uint32_t count = 0;
	// 32 - power and 2^power - 1, kept with the power (see set_power) so
	// that a lookup does not work them out again.
	uint32_t home_shift = 32;
	uint32_t slot_mask = 0;

	void set_power(uint32_t p_power) {
		power = p_power;
		home_shift = 32 - p_power;
		slot_mask = (1u << p_power) - 1;
	}
	uint32_t home(uint32_t p_hash) const { return (p_hash * 2654435769u) >> home_shift; }
	uint32_t mask() const { return slot_mask; }
};

// Whether the texts of two Strings whose hashes are known to be equal are
// the same: by their buffer (a key stored from the same literal or name, or
// read out of the dictionary), else by their characters, compared here
// rather than through the out-of-line comparison (keys are short: a name
// made again with str() or `+`, a piece of a split).
static _FORCE_INLINE_ bool _text_probe_same(const String &p_stored, const String &p_key) {
	const CharType *const a = p_stored.ptr();
	const CharType *const b = p_key.ptr();
	if (a == b) {
		return true;
	}
	const int len = p_stored.length();
	if (!a || !b || len != p_key.length()) {
		return false;
	}
	return String::_same_elements(a, b, len);
}

// The value of String key p_key of hash p_hash (the hash its text
// knows) in a record that keeps its keys in a map. In a map too small for
// a finder the key's chain is walked by stored hash; in one with a finder,
// its slots from the hash's home on, as the finder's own lookup walks them.
// The first key of that hash is the one when it is a String of the same
// text (see _text_probe_same). Null with r_missing set when the chain, or
// the finder's walk up to its first empty slot, holds no key of that hash,
// so the key is not there; null with r_missing clear for anything else (a
// map of finder size that has none yet, whose lookups are counted towards
// one; a first key of that hash of another text or kind), and the whole
// lookup decides. Keys are unique, and both the chain's and the finder's
// whole lookups take the first String key of the hash whose text is the
// same, so what this finds is what the whole lookup finds.
static _FORCE_INLINE_ const Variant *_text_probe(const DictionaryPrivate *p_record, const String &p_key, uint32_t p_hash, bool &r_missing) {
	r_missing = false;
	if (p_record->dense || p_record->ints) {
		return nullptr;
	}
	if (p_record->variant_map.size() >= _TEXT_INDEX_FROM) {
		const _DictionaryTextIndex *const index = p_record->texts.load(std::memory_order_acquire);
		if (!index) {
			return nullptr;
		}
		const uint32_t mask = index->mask();
		for (uint32_t i = index->home(p_hash);; i = (i + 1) & mask) {
			const _DictionaryTextIndex::Slot &slot = index->slots[i];
			if (!slot.entry) {
				r_missing = true;
				return nullptr;
			}
			if (slot.hash == p_hash) {
				return _text_probe_same(slot.entry->key._string_unchecked(), p_key) ? &slot.entry->value : nullptr;
			}
		}
	}
	for (const _DictionaryEntry *e = p_record->variant_map.chain_of(p_hash); e; e = e->next) {
		if (e->get_hash() == p_hash) {
			if (e->key.get_type() == Variant::STRING && _text_probe_same(e->key._string_unchecked(), p_key)) {
				return &e->value;
			}
			return nullptr;
		}
	}
	r_missing = true;
	return nullptr;
}

_FORCE_INLINE_ bool Dictionary::_dense_is_packed() const {
	const _DictionaryDense *const dense = _p->dense;
	return dense ? dense->is_packed() : _ints_active(_p);
}

_FORCE_INLINE_ bool Dictionary::_dense_get_int(int32_t p_key, int32_t *r_value) const {
	const _DictionaryDense *const dense = _p->dense;
	if (!dense) {
		return _p->ints && _ints_get_int(p_key, r_value);
	}
	if (!dense->is_packed()) {
		return false;
	}
	const uint32_t k = (uint32_t)p_key;
	if (k >> dense->power) {
		return false; // negative, or past the buckets
	}
	uint32_t segment, offset;
	_dense_place(k, segment, offset);
	const _DictionaryDenseSegment *seg = dense->segments[segment];
	if (!seg || !seg->has(offset)) {
		return false;
	}
	*r_value = seg->ints[offset];
	return true;
}

_FORCE_INLINE_ bool Dictionary::_dense_set_int(int32_t p_key, int32_t p_value) {
	DictionaryPrivate *const p = _p;
	_DictionaryDense *const dense = p->dense;
	if (!dense) {
		if (p->ints) {
			return _ints_set_int(p_key, p_value);
		}
		// Only an empty dictionary may become packed: a map is left alone
		// without a call.
		return p->variant_map.empty() && _dense_set_int_general(p_key, p_value);
	}
	if (!dense->is_packed()) {
		return false;
	}
	if (p_key >= 0 && (p->shared || p->refcount.load(std::memory_order_acquire) <= 1)) {
		const uint32_t k = (uint32_t)p_key;
		uint32_t segment, offset;
		_dense_place(k, segment, offset);
		_DictionaryDenseSegment *const seg = dense->segments[segment];
		if (seg) {
			if (seg->has(offset)) {
				seg->ints[offset] = p_value;
				return true;
			}
			if (!(k >> dense->power) && (uint32_t)dense->count < (1u << dense->power)) {
				_err_clear_pending();
				seg->bits()[offset >> 6] |= uint64_t(1) << (offset & 63);
				seg->used++;
				dense->count++;
				seg->ints[offset] = p_value;
				return true;
			}
		}
	}
	return _dense_set_int_general(p_key, p_value);
}

_FORCE_INLINE_ int32_t *Dictionary::_packed_int_slot(int32_t p_key) {
	DictionaryPrivate *const p = _p;
	if (!(p->shared || p->refcount.load(std::memory_order_acquire) <= 1)) {
		return nullptr;
	}
	_DictionaryDense *const dense = p->dense;
	if (!dense) {
		if (!_ints_active(p)) {
			return nullptr;
		}
		_DictionaryIntNode *const n = const_cast<_DictionaryIntNode *>(_ints_find(p->ints, p_key));
		return n ? &n->value : nullptr;
	}
	const uint32_t k = (uint32_t)p_key;
	if (!dense->is_packed() || (k >> dense->power)) {
		return nullptr; // negative, or past the buckets
	}
	uint32_t segment, offset;
	_dense_place(k, segment, offset);
	_DictionaryDenseSegment *const seg = dense->segments[segment];
	return seg && seg->has(offset) ? &seg->ints[offset] : nullptr;
}

// A key held, or a new one going into a segment that exists without a
// resize of the map the form stands for, written in place (the record not
// held by another copy, or shared).
_FORCE_INLINE_ Variant *Dictionary::_dense_index(int32_t p_key) {
	DictionaryPrivate *const p = _p;
	_DictionaryDense *const dense = p->dense;
	if (!dense || p_key < 0 || !(p->shared || p->refcount.load(std::memory_order_acquire) <= 1) || dense->is_packed()) {
		return nullptr;
	}
	const uint32_t k = (uint32_t)p_key;
	uint32_t segment, offset;
	_dense_place(k, segment, offset);
	_DictionaryDenseSegment *const seg = dense->segments[segment];
	if (!seg) {
		return nullptr;
	}
	if (seg->has(offset)) {
		return seg->values + offset;
	}
	if ((k >> dense->power) || (uint32_t)dense->count >= (1u << dense->power)) {
		return nullptr; // past the buckets, or a resize
	}
	_err_clear_pending();
	// The presence word read again rather than kept from the test: in the
	// interpreter's index write, which inlines this, one value fewer to
	// keep through the checks.
	seg->bits()[offset >> 6] |= uint64_t(1) << (offset & 63);
	seg->used++;
	dense->count++;
	return new (seg->values + offset) Variant();
}

inline void Dictionary::_take_shares(uint32_t p_count) const {
	_p->refcount.fetch_add(p_count, std::memory_order_relaxed);
}

inline bool Dictionary::_held_elsewhere() const {
	return _p->refcount.load(std::memory_order_acquire) > 1;
}

inline bool Dictionary::_shared_record() const {
	return _p->shared;
}

inline bool Dictionary::_same_record(const Dictionary &p_dictionary) const {
	return _p == p_dictionary._p;
}

_FORCE_INLINE_ const Variant *Dictionary::_text_getptr(const Variant &p_key) const {
	const String &k = p_key._string_unchecked();
	const uint32_t h = k._known_hash();
	bool missing = false;
	const Variant *const v = h ? _text_probe(_p, k, h, missing) : nullptr;
	return v || missing ? v : _text_lookup(p_key);
}

// Only a map too small for a finder, whose chain for the hash starts with
// a String key of the same buffer (a record's field named by a literal or
// a name, which share their text): the commonest case, in few registers.
_FORCE_INLINE_ const Variant *Dictionary::_text_found(const Variant &p_key) const {
	const DictionaryPrivate *const p = _p;
	if (p->dense || p->ints || p->variant_map.size() >= _TEXT_INDEX_FROM) {
		return nullptr;
	}
	const String &k = p_key._string_unchecked();
	const uint32_t h = k._known_hash();
	if (!h) {
		return nullptr;
	}
	for (const _DictionaryEntry *e = p->variant_map.chain_of(h); e; e = e->next) {
		if (e->get_hash() == h) {
			return e->key.get_type() == Variant::STRING && e->key._string_unchecked().ptr() == k.ptr() ? &e->value : nullptr;
		}
	}
	return nullptr;
}

_FORCE_INLINE_ Variant *Dictionary::_text_slot(const Variant &p_key) {
	const String &k = p_key._string_unchecked();
	const uint32_t h = k._known_hash();
	bool missing = false;
	Variant *const v = h && (_p->shared || _p->refcount.load(std::memory_order_acquire) <= 1) ? const_cast<Variant *>(_text_probe(_p, k, h, missing)) : nullptr;
	return v || missing ? v : _text_lookup_written(p_key);
}
