// Dictionary: a counted record around HashMap<Variant, Variant>, or around
// the dense form that stands in for that map while every key is a small
// int, or the int table that stands in for it while the interpreter writes
// only int values under int keys.
//
// Copies always share the record. A shared dictionary writes in place. A
// non-shared one writes in place too while it is the record's only holder,
// and first moves to a private copy of the whole table when another copy
// holds the record (count above 1), so writes never show through other
// copies. Copying on every write instead, held or not, made filling a
// dictionary of n keys cost n^2: 5,400 keys decoded from one datagram took
// most of a second. The record and the two forms: core/dictionary_private.h.
#include "core/dictionary_private.h"

#include "core/array.h"
#include "core/array_private.h"
#include "core/io/json.h"
#include "core/os/memory.h"
#include "core/variant.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

// An empty form, or null when memory runs out.
static _DictionaryDense *_dense_new() {
	void *mem = memalloc(sizeof(_DictionaryDense));
	return mem ? new (mem) _DictionaryDense : nullptr;
}

// A block of p_head bytes followed by an area of p_area_bytes, the area's
// start returned (null when memory runs out) and the block's in r_block.
//
// Large areas are left to small pages. Asking for 2 MB pages (as this did
// for the values of segments from 2^19 keys) made a fill take one fault
// per 2 MB, a tenth less time for 3e6 keys at best; but a 2 MB page is
// only quick while the kernel has one free: on a host whose memory was
// fragmented or full of cached files, each such fault waited for memory to
// be reclaimed or compacted, and the same fill took 1.4 times as long as
// on small pages.
static void *_dense_alloc_area(size_t p_head, size_t p_area_bytes, void **r_block) {
	uint8_t *block = (uint8_t *)memalloc(p_head + p_area_bytes);
	*r_block = block;
	return block ? block + p_head : nullptr;
}

// A new segment: no keys, presence words clear, value (or packed) and key
// slots untouched.
static _DictionaryDenseSegment *_dense_new_segment(uint32_t p_index, bool p_packed) {
	const size_t head = sizeof(_DictionaryDenseSegment) + sizeof(uint64_t) * _DictionaryDenseSegment::words(p_index);
	const size_t slot = p_packed ? sizeof(int32_t) : sizeof(Variant);
	void *block;
	void *area = _dense_alloc_area(head, slot * (size_t)_DictionaryDenseSegment::size(p_index), &block);
	if (!area) {
		return nullptr;
	}
	_DictionaryDenseSegment *seg = (_DictionaryDenseSegment *)block;
	seg->keys = nullptr;
	seg->values = p_packed ? nullptr : (Variant *)area;
	seg->ints = p_packed ? (int32_t *)area : nullptr;
	seg->values_block = nullptr;
	seg->used = 0;
	seg->unused = 0;
	memset(seg->bits(), 0, sizeof(uint64_t) * _DictionaryDenseSegment::words(p_index));
	return seg;
}

// The slot of p_key, made nil when it is new; null when p_key does not fit
// the form (the dictionary must leave it first) or memory runs out (r_failed).
static Variant *_dense_slot(_DictionaryDense *p_dense, const Variant &p_key, bool &r_failed) {
	r_failed = false;
	if (p_key.get_type() != Variant::INT || p_key._int_unchecked() < 0) {
		return nullptr;
	}
	const uint32_t k = (uint32_t)p_key._int_unchecked();
	uint32_t segment, offset;
	_dense_place(k, segment, offset);
	_DictionaryDenseSegment *seg = p_dense->segments[segment];
	if (seg && seg->has(offset)) {
		return seg->values + offset;
	}
	// The map's power after this insertion.
	const uint8_t power = p_dense->power + ((uint64_t)p_dense->count + 1 > ((uint64_t)1 << p_dense->power) ? 1 : 0);
	if (k >> power) {
		return nullptr;
	}
	if (!seg) {
		seg = _dense_new_segment(segment, false);
		if (!seg) {
			r_failed = true;
			return nullptr;
		}
		p_dense->segments[segment] = seg;
	}
	_err_clear_pending();
	p_dense->power = power;
	p_dense->count++;
	seg->used++;
	seg->bits()[offset >> 6] |= uint64_t(1) << (offset & 63);
	return new (seg->values + offset) Variant();
}

// Calls p_f(key, value slot) for every key in ascending order.
template <class F>
static void _dense_each(_DictionaryDense *p_dense, F p_f) {
	for (uint32_t j = 0; j < (uint32_t)_DENSE_SEGMENTS; j++) {
		_DictionaryDenseSegment *seg = p_dense->segments[j];
		if (!seg || !seg->used) {
			continue;
		}
		const uint32_t base = j ? 4u << j : 0;
		const uint32_t words = _DictionaryDenseSegment::words(j);
		for (uint32_t w = 0; w < words; w++) {
			for (uint64_t b = seg->bits()[w]; b; b &= b - 1) {
				const uint32_t offset = w * 64 + (uint32_t)__builtin_ctzll(b);
				p_f(base + offset, seg->values ? seg->values + offset : nullptr);
			}
		}
	}
}

// The first key above p_after (or the first key, for -1); -1 when none.
static int64_t _dense_key_after(const _DictionaryDense *p_dense, int64_t p_after) {
	uint32_t from = (uint32_t)(p_after + 1);
	uint32_t segment, offset;
	_dense_place(from, segment, offset);
	for (uint32_t j = segment; j < (uint32_t)_DENSE_SEGMENTS; j++, offset = 0) {
		const _DictionaryDenseSegment *seg = p_dense->segments[j];
		if (!seg || !seg->used) {
			continue;
		}
		const uint32_t words = _DictionaryDenseSegment::words(j);
		for (uint32_t w = offset >> 6; w < words; w++) {
			uint64_t b = seg->bits()[w];
			if (w == offset >> 6) {
				b &= ~uint64_t(0) << (offset & 63);
			}
			if (b) {
				return (int64_t)(j ? 4u << j : 0) + w * 64 + __builtin_ctzll(b);
			}
		}
	}
	return -1;
}

// A record's key arrays: a header word linking the retired ones, then the
// key slots.
static constexpr size_t _DENSE_KEYS_HEADER = sizeof(void *);
static_assert(_DENSE_KEYS_HEADER % alignof(Variant) == 0, "key slots follow the header aligned");

static void _dense_retire_keys(DictionaryPrivate *p_record, Variant *p_keys) {
	void *block = (uint8_t *)p_keys - _DENSE_KEYS_HEADER;
	memcpy(block, &p_record->retired_keys, sizeof(void *));
	p_record->retired_keys = block;
}

static void _dense_free_retired_keys(DictionaryPrivate *p_record) {
	while (p_record->retired_keys) {
		void *block = p_record->retired_keys;
		memcpy(&p_record->retired_keys, block, sizeof(void *));
		memfree(block);
	}
}

// Frees the form's segments (their values already destroyed or moved);
// their key arrays are kept with p_record (a form of no record has none).
static void _dense_free_segments(DictionaryPrivate *p_record, _DictionaryDense *p_dense) {
	for (int j = 0; j < _DENSE_SEGMENTS; j++) {
		if (_DictionaryDenseSegment *seg = p_dense->segments[j]) {
			if (seg->keys) {
				_dense_retire_keys(p_record, seg->keys);
			}
			if (seg->values_block) {
				memfree(seg->values_block);
			}
			memfree(seg);
		}
	}
	memfree(p_dense);
}

// Leaves the dense form: the map it stands for, every key k alone in bucket
// k, takes the values over. False (the dictionary unchanged) when memory
// runs out.
static bool _dense_to_map(DictionaryPrivate *p_record) {
	_DictionaryDense *dense = p_record->dense;
	_DictionaryMap &map = p_record->variant_map;
	if (!map.make_table_of_power(dense->power)) {
		return false;
	}
	bool made = true;
	_dense_each(dense, [&](uint32_t p_key, Variant *) {
		if (made && !map.create_entry(Variant((int)p_key))) {
			made = false;
		}
	});
	if (!made) {
		map.clear(); // keys and nil values only
		return false;
	}
	if (dense->is_packed()) {
		_dense_each(dense, [&](uint32_t p_key, Variant *) {
			uint32_t segment, offset;
			_dense_place(p_key, segment, offset);
			*map.getptr(Variant((int)p_key)) = Variant((int)dense->segments[segment]->ints[offset]);
		});
	} else {
		// The values move bit for bit: a Variant's payload never points
		// into the value itself.
		_dense_each(dense, [&](uint32_t p_key, Variant *p_value) {
			Variant *to = map.getptr(Variant((int)p_key));
			memcpy((void *)to, (const void *)p_value, sizeof(Variant));
		});
	}
	p_record->dense = nullptr;
	_dense_free_segments(p_record, dense);
	return true;
}

// Destroys every value in key order, the form already taken off the record
// (a value's destructor may read the dictionary), then the form.
static void _dense_release(DictionaryPrivate *p_record, _DictionaryDense *p_dense) {
	for (uint32_t j = 0; !p_dense->is_packed() && j < (uint32_t)_DENSE_SEGMENTS; j++) {
		_DictionaryDenseSegment *seg = p_dense->segments[j];
		if (!seg || !seg->used) {
			continue;
		}
		const uint32_t words = _DictionaryDenseSegment::words(j);
		for (uint32_t w = 0; w < words; w++) {
			Variant *const values = seg->values + w * 64;
			uint64_t b = seg->bits()[w];
			if (b == ~uint64_t(0)) {
				// 64 keys in a row, the common case of a filled range: one
				// pass over their values without walking the bits.
				for (Variant *v = values, *const end = values + 64; v != end; ++v) {
					v->~Variant();
				}
				continue;
			}
			for (; b; b &= b - 1) {
				values[__builtin_ctzll(b)].~Variant();
			}
		}
	}
	_dense_free_segments(p_record, p_dense);
}

// A copy of the form for another record; null when memory runs out.
static _DictionaryDense *_dense_copy(const _DictionaryDense *p_from) {
	_DictionaryDense *to = _dense_new();
	if (!to) {
		return nullptr;
	}
	to->power = p_from->power;
	const bool packed = p_from->is_packed();
	to->packed.store(packed, std::memory_order_relaxed);
	for (uint32_t j = 0; j < (uint32_t)_DENSE_SEGMENTS; j++) {
		const _DictionaryDenseSegment *from = p_from->segments[j];
		if (!from || !from->used) {
			continue;
		}
		_DictionaryDenseSegment *seg = _dense_new_segment(j, packed);
		if (!seg) {
			_dense_release(nullptr, to);
			return nullptr;
		}
		to->segments[j] = seg;
		memcpy(seg->bits(), from->bits(), sizeof(uint64_t) * _DictionaryDenseSegment::words(j));
		seg->used = from->used;
		to->count += from->used;
		const uint32_t words = _DictionaryDenseSegment::words(j);
		for (uint32_t w = 0; w < words; w++) {
			for (uint64_t b = seg->bits()[w]; b; b &= b - 1) {
				const uint32_t offset = w * 64 + (uint32_t)__builtin_ctzll(b);
				if (packed) {
					seg->ints[offset] = from->ints[offset];
				} else {
					new (seg->values + offset) Variant(from->values[offset]);
				}
			}
		}
	}
	return to;
}

// Whether key p_key is held (either form).
static bool _dense_has(const _DictionaryDense *p_dense, const Variant &p_key) {
	if (p_key.get_type() != Variant::INT) {
		return false;
	}
	const uint32_t k = (uint32_t)p_key._int_unchecked();
	if (k >> p_dense->power) {
		return false;
	}
	uint32_t segment, offset;
	_dense_place(k, segment, offset);
	const _DictionaryDenseSegment *seg = p_dense->segments[segment];
	return seg && seg->has(offset);
}

// Held while a packed form is unpacked: copies of one record may be read,
// and so unpacked, on several threads at once.
static std::mutex _dense_unpack_lock;

// Gives a packed form its value slots, made from its ints, and leaves it
// unpacked. False (the form unchanged) when memory runs out.
static bool _dense_unpack(_DictionaryDense *p_dense) {
	if (!p_dense->is_packed()) {
		return true;
	}
	std::lock_guard<std::mutex> lock(_dense_unpack_lock);
	if (!p_dense->packed.load(std::memory_order_relaxed)) {
		return true; // another thread did it meanwhile
	}
	Variant *values[_DENSE_SEGMENTS] = {};
	void *blocks[_DENSE_SEGMENTS] = {};
	for (uint32_t j = 0; j < (uint32_t)_DENSE_SEGMENTS; j++) {
		if (!p_dense->segments[j]) {
			continue;
		}
		values[j] = (Variant *)_dense_alloc_area(0, sizeof(Variant) * (size_t)_DictionaryDenseSegment::size(j), &blocks[j]);
		if (!values[j]) {
			for (uint32_t i = 0; i < j; i++) {
				if (blocks[i]) {
					memfree(blocks[i]);
				}
			}
			return false;
		}
	}
	for (uint32_t j = 0; j < (uint32_t)_DENSE_SEGMENTS; j++) {
		_DictionaryDenseSegment *seg = p_dense->segments[j];
		if (!seg) {
			continue;
		}
		const uint32_t words = _DictionaryDenseSegment::words(j);
		for (uint32_t w = 0; w < words; w++) {
			for (uint64_t b = seg->bits()[w]; b; b &= b - 1) {
				const uint32_t offset = w * 64 + (uint32_t)__builtin_ctzll(b);
				new (values[j] + offset) Variant((int)seg->ints[offset]);
			}
		}
		seg->values = values[j];
		seg->values_block = blocks[j];
	}
	p_dense->packed.store(false, std::memory_order_release);
	return true;
}

// ---------------------------------------------------------------------------
// The int table (see core/dictionary_private.h)
// ---------------------------------------------------------------------------

static void _ints_free(_DictionaryInts *p_ints) {
	memfree(p_ints->slots);
	if (p_ints->spill.nodes) {
		memfree(p_ints->spill.nodes);
	}
	p_ints->~_DictionaryInts();
	memfree(p_ints);
}

// 2^p_power slots, every bucket empty; null when memory runs out.
static _DictionaryIntNode *_ints_new_slots(uint8_t p_power) {
	const size_t bytes = sizeof(_DictionaryIntNode) << p_power;
	_DictionaryIntNode *slots = (_DictionaryIntNode *)memalloc(bytes);
	if (slots) {
		memset((void *)slots, 0xff, bytes); // every `next` _INT_NODE_EMPTY
	}
	return slots;
}

// An empty table of the map's first size; null when memory runs out.
static _DictionaryInts *_ints_new() {
	void *mem = memalloc(sizeof(_DictionaryInts));
	if (!mem) {
		return nullptr;
	}
	_DictionaryInts *t = new (mem) _DictionaryInts;
	t->slots = _ints_new_slots(_DICTIONARY_MIN_TABLE_POWER);
	if (!t->slots) {
		t->~_DictionaryInts();
		memfree(mem);
		return nullptr;
	}
	return t;
}

// A spill node's index; _INT_NODE_EMPTY when memory runs out.
static uint32_t _ints_spill_take(_DictionaryIntSpill &r_spill) {
	if (r_spill.free != _INT_NODE_END) {
		const uint32_t i = r_spill.free;
		r_spill.free = r_spill.nodes[i].next;
		return i;
	}
	if (r_spill.used == r_spill.size) {
		if (r_spill.size >= (1u << 30)) {
			return _INT_NODE_EMPTY;
		}
		const uint32_t size = r_spill.size ? r_spill.size * 2 : 16;
		void *nodes = memrealloc(r_spill.nodes, sizeof(_DictionaryIntNode) * (size_t)size);
		if (!nodes) {
			return _INT_NODE_EMPTY;
		}
		r_spill.nodes = (_DictionaryIntNode *)nodes;
		r_spill.size = size;
	}
	return r_spill.used++;
}

// Pushes a node onto the head of its bucket's chain, as the map links a new
// entry; false when memory runs out (nothing changed).
static bool _ints_push(_DictionaryIntNode *p_slots, uint32_t p_mask, _DictionaryIntSpill &r_spill, int32_t p_key, int32_t p_value) {
	_DictionaryIntNode &head = p_slots[(uint32_t)p_key & p_mask];
	if (head.next == _INT_NODE_EMPTY) {
		head = { p_key, p_value, _INT_NODE_END };
		return true;
	}
	const uint32_t i = _ints_spill_take(r_spill);
	if (i == _INT_NODE_EMPTY) {
		return false;
	}
	r_spill.nodes[i] = head;
	head = { p_key, p_value, i };
	return true;
}

// Calls p_f(node) for every node, buckets upwards, each chain from its head.
template <class F>
static void _ints_each(const _DictionaryInts *p_ints, F p_f) {
	const uint32_t buckets = 1u << p_ints->power;
	for (uint32_t b = 0; b < buckets; b++) {
		const _DictionaryIntNode *n = p_ints->slots + b;
		if (n->next == _INT_NODE_EMPTY) {
			continue;
		}
		for (;;) {
			p_f(*n);
			if (n->next == _INT_NODE_END) {
				break;
			}
			n = p_ints->spill.nodes + n->next;
		}
	}
}

// The nodes of p_from relinked into 2^p_power buckets the way the map
// relinks its entries when it resizes or copies: the buckets walked
// upwards, each chain from its head, every node pushed onto its new chain.
// False (nothing made) when memory runs out.
static bool _ints_relink(const _DictionaryInts *p_from, uint8_t p_power, _DictionaryIntNode **r_slots, _DictionaryIntSpill &r_spill) {
	_DictionaryIntNode *slots = _ints_new_slots(p_power);
	if (!slots) {
		return false;
	}
	_DictionaryIntSpill spill;
	const uint32_t mask = (1u << p_power) - 1;
	bool made = true;
	_ints_each(p_from, [&](const _DictionaryIntNode &p_node) {
		made = made && _ints_push(slots, mask, spill, p_node.key, p_node.value);
	});
	if (!made) {
		memfree(slots);
		if (spill.nodes) {
			memfree(spill.nodes);
		}
		return false;
	}
	*r_slots = slots;
	r_spill = spill;
	return true;
}

// The map's resize to 2^p_power buckets; on running out of memory it is
// reported and the table kept, as the map keeps its own.
static void _ints_resize(_DictionaryInts *p_ints, uint8_t p_power) {
	_DictionaryIntNode *slots;
	_DictionaryIntSpill spill;
	if (!_ints_relink(p_ints, p_power, &slots, spill)) {
		PRINT_ERROR("Out of Memory");
		return;
	}
	memfree(p_ints->slots);
	if (p_ints->spill.nodes) {
		memfree(p_ints->spill.nodes);
	}
	p_ints->slots = slots;
	p_ints->spill = spill;
	p_ints->power = p_power;
}

// The map's resize to 2^p_power buckets, more than the table has, made
// where the table lies: the slot array grown (in place when the allocator
// can, a large block remapped rather than copied), so the pages of the old
// buckets are kept rather than a whole new table faulted in beside them,
// and then each old bucket's chain, from its head, pushed node by node onto
// the new chains. New bucket j takes only the nodes of old bucket j mod
// 2^power, in their order, so these are the chains the map's resize makes.
// A walked node's spill slot is free again before its node is pushed, so
// the pushes never need more spill than the chain gave back. On running out
// of memory it is reported and the table kept, as the map keeps its own.
static void _ints_grow(_DictionaryInts *p_ints, uint8_t p_power) {
	const uint32_t old_buckets = 1u << p_ints->power;
	const size_t bytes = sizeof(_DictionaryIntNode) << p_power;
	_DictionaryIntNode *slots = (_DictionaryIntNode *)memrealloc(p_ints->slots, bytes);
	if (!slots) {
		PRINT_ERROR("Out of Memory");
		return;
	}
	memset((void *)(slots + old_buckets), 0xff, bytes - sizeof(_DictionaryIntNode) * old_buckets); // new buckets empty
	p_ints->slots = slots;
	p_ints->power = p_power;
	const uint32_t mask = (1u << p_power) - 1;
	_DictionaryIntSpill &spill = p_ints->spill;
	for (uint32_t b = 0; b < old_buckets; b++) {
		_DictionaryIntNode n = slots[b];
		if (n.next == _INT_NODE_EMPTY) {
			continue;
		}
		slots[b].next = _INT_NODE_EMPTY;
		for (;;) {
			const uint32_t next = n.next;
			// Cannot fail: a free spill slot is at hand (see above).
			(void)_ints_push(slots, mask, spill, n.key, n.value);
			if (next == _INT_NODE_END) {
				break;
			}
			n = spill.nodes[next];
			spill.nodes[next].next = spill.free;
			spill.free = next;
		}
	}
}

// A copy as the map copies itself; null when memory runs out.
static _DictionaryInts *_ints_copy(const _DictionaryInts *p_from) {
	void *mem = memalloc(sizeof(_DictionaryInts));
	if (!mem) {
		return nullptr;
	}
	_DictionaryInts *t = new (mem) _DictionaryInts;
	if (!_ints_relink(p_from, p_from->power, &t->slots, t->spill)) {
		t->~_DictionaryInts();
		memfree(mem);
		return nullptr;
	}
	t->power = p_from->power;
	t->count = p_from->count;
	return t;
}

// A new key, as the map inserts it: linked at its chain's head, then the
// table grown when the count passes the buckets. False, reported, when
// memory runs out (the write is lost, as the map's is).
static bool _ints_insert(_DictionaryInts *p_ints, int32_t p_key, int32_t p_value) {
	if (!_ints_push(p_ints->slots, (1u << p_ints->power) - 1, p_ints->spill, p_key, p_value)) {
		_err_print_error("create_entry", __FILE__, __LINE__, "Condition ' !e ' is true. returned: __null");
		return false;
	}
	_err_clear_pending();
	p_ints->count++;
	const uint64_t n = (uint64_t)p_ints->count;
	if (n > ((uint64_t)1 << p_ints->power)) {
		uint8_t q = p_ints->power + 1;
		while (n > ((uint64_t)1 << q)) {
			q++;
		}
		_ints_grow(p_ints, q);
	}
	return true;
}

// Erases key p_key if held, as the map does: unlinked, then the table
// shrunk when the count falls below half the buckets; the last key drops
// the table.
static void _ints_erase(DictionaryPrivate *p_record, const Variant &p_key) {
	if (p_key.get_type() != Variant::INT) {
		return;
	}
	_DictionaryInts *t = p_record->ints;
	const int32_t k = p_key._int_unchecked();
	_DictionaryIntNode *head = t->slots + ((uint32_t)k & ((1u << t->power) - 1));
	if (head->next == _INT_NODE_EMPTY) {
		return;
	}
	_DictionaryIntSpill &spill = t->spill;
	if (head->key == k) {
		if (head->next == _INT_NODE_END) {
			head->next = _INT_NODE_EMPTY;
		} else {
			const uint32_t i = head->next;
			*head = spill.nodes[i];
			spill.nodes[i].next = spill.free;
			spill.free = i;
		}
	} else {
		_DictionaryIntNode *prev = head;
		for (;;) {
			if (prev->next == _INT_NODE_END) {
				return;
			}
			const uint32_t i = prev->next;
			_DictionaryIntNode *n = spill.nodes + i;
			if (n->key == k) {
				prev->next = n->next;
				n->next = spill.free;
				spill.free = i;
				break;
			}
			prev = n;
		}
	}
	const int n = --t->count;
	if (n == 0) {
		p_record->ints = nullptr;
		_ints_free(t);
		return;
	}
	if (t->power > _DICTIONARY_MIN_TABLE_POWER && n < (1 << (t->power - 1))) {
		uint8_t q = t->power - 1;
		while (q > _DICTIONARY_MIN_TABLE_POWER && n < (1 << (q - 1))) {
			q--;
		}
		_ints_resize(t, q);
	}
}

// Fills the record's empty map with the table's keys and values, in its
// chains and order. False (the map left empty) when memory runs out.
static bool _ints_fill_map(const _DictionaryInts *p_ints, _DictionaryMap &r_map) {
	if (!r_map.make_table_of_power(p_ints->power)) {
		return false;
	}
	// The map links each new entry at its chain's head: each chain goes in
	// from its tail.
	const _DictionaryIntNode **chain = nullptr;
	uint32_t chain_size = 0;
	bool made = true;
	const uint32_t buckets = 1u << p_ints->power;
	for (uint32_t b = 0; made && b < buckets; b++) {
		const _DictionaryIntNode *n = p_ints->slots + b;
		if (n->next == _INT_NODE_EMPTY) {
			continue;
		}
		uint32_t length = 0;
		for (;;) {
			if (length == chain_size) {
				const uint32_t size = chain_size ? chain_size * 2 : 16;
				void *grown = memrealloc((void *)chain, sizeof(*chain) * (size_t)size);
				if (!grown) {
					made = false;
					break;
				}
				chain = (const _DictionaryIntNode **)grown;
				chain_size = size;
			}
			chain[length++] = n;
			if (n->next == _INT_NODE_END) {
				break;
			}
			n = p_ints->spill.nodes + n->next;
		}
		while (made && length) {
			const _DictionaryIntNode *node = chain[--length];
			_DictionaryMap::Entry *e = r_map.create_entry(Variant((int)node->key));
			if (!e) {
				made = false;
				break;
			}
			e->value = Variant((int)node->value);
		}
	}
	if (chain) {
		memfree((void *)chain);
	}
	if (!made) {
		r_map.clear(); // int keys and values only
	}
	return made;
}

// Moves the keys into the record's map. A write (the record's only user, or
// a shared one) frees the table; a const read keeps it for readers on other
// threads. False, the table kept, when memory runs out.
static bool _ints_to_map(DictionaryPrivate *p_record, bool p_write) {
	_DictionaryInts *t = p_record->ints;
	{
		std::lock_guard<std::mutex> lock(_dense_unpack_lock);
		if (!t->mapped.load(std::memory_order_relaxed)) {
			if (!_ints_fill_map(t, p_record->variant_map)) {
				return false;
			}
			t->mapped.store(true, std::memory_order_release);
		}
	}
	if (p_write && p_record->refcount.load(std::memory_order_acquire) <= 1) {
		p_record->ints = nullptr;
		_ints_free(t);
	}
	return true;
}

// The table taking over a packed dense form, which is freed: each key k
// alone in bucket k, as in the map the form stands for. False (nothing
// changed) when memory runs out.
static bool _dense_to_ints(DictionaryPrivate *p_record) {
	_DictionaryDense *dense = p_record->dense;
	void *mem = memalloc(sizeof(_DictionaryInts));
	if (!mem) {
		return false;
	}
	_DictionaryInts *t = new (mem) _DictionaryInts;
	t->slots = _ints_new_slots(dense->power);
	if (!t->slots) {
		t->~_DictionaryInts();
		memfree(mem);
		return false;
	}
	t->power = dense->power;
	t->count = dense->count;
	_dense_each(dense, [&](uint32_t p_key, Variant *) {
		uint32_t segment, offset;
		_dense_place(p_key, segment, offset);
		t->slots[p_key] = { (int32_t)p_key, dense->segments[segment]->ints[offset], _INT_NODE_END };
	});
	p_record->dense = nullptr;
	_dense_free_segments(p_record, dense);
	p_record->ints = t;
	return true;
}

// ---------------------------------------------------------------------------
// The finder of string keys
// ---------------------------------------------------------------------------
//
// The map's chains follow the low bits of the text hash, which for keys
// such as "key0" .. "key999" use a third of the buckets: a lookup walked
// two or three 56-byte entries in different cache lines, each step a
// likely miss and its end a mispredicted branch. Once the map holds
// _TEXT_INDEX_FROM entries, every entry whose key is a String is also
// listed in an open-addressed table of {stored hash, entry} slots, placed
// by the hash's high bits after a multiplication (so keys the chains
// crowd spread out) and probed linearly, at most half full: a lookup reads
// about one 16-byte slot and then only the entry it wants. The map stays
// as it is (its chains, order and entry addresses): the finder only says
// where an entry is. It is made once reads of String keys in a map of at
// least _TEXT_INDEX_FROM entries have outnumbered _TEXT_INDEX_PAYBACK
// times its entries, so a dictionary filled and read a few times (a word
// count per line) does not pay for one, and then only where it pays (see
// _text_index_pays). A lookup may be a read of a record
// that copies on other threads read too: the finder is then made under
// _text_index_lock and published whole. A String key can equal only
// another String key, so other kinds never need it; a lookup without a
// finder, or of another kind, walks the chain as before.
//
// Once made, every insertion of a String key into the map adds its entry
// and every erasure takes it out first (writes, which have the record to
// themselves); a copy of the map gets a finder of its own;
// clearing or emptying the map drops it (and none is made while the map is
// cleared, when a value's destructor may write the dictionary). A finder
// that cannot grow is dropped, and lookups walk the chains again.

// (_DictionaryTextIndex itself is in core/dictionary_private.h, whose
// in-line lookups probe it.)

bool Dictionary::text_index = true;

static constexpr uint32_t _TEXT_INDEX_PAYBACK = 8;
static constexpr uint32_t _TEXT_INDEX_SMALL = 2048;
static constexpr uint32_t _TEXT_INDEX_SAMPLE = 256;
// 7/4: 1.75 entries a found key's lookup walks.
static constexpr uint64_t _TEXT_INDEX_CROWDED_NUM = 7;
static constexpr uint64_t _TEXT_INDEX_CROWDED_DEN = 4;
static constexpr uint32_t _TEXT_INDEX_MIN_POWER = 5;

static _FORCE_INLINE_ uint32_t _text_entry_hash(const _DictionaryEntry *p_entry) {
	return p_entry->get_hash();
}

// The entry of string key p_key (hash p_hash) met walking from slot p_at,
// or null at the first empty slot.
static _FORCE_INLINE_ _DictionaryEntry *_text_index_walk(const _DictionaryTextIndex *p_index, uint32_t p_at, uint32_t p_hash, const String &p_key) {
	const uint32_t mask = p_index->mask();
	for (uint32_t i = p_at;; i = (i + 1) & mask) {
		const _DictionaryTextIndex::Slot &slot = p_index->slots[i];
		if (!slot.entry) {
			return nullptr;
		}
		if (slot.hash == p_hash && _text_probe_same(slot.entry->key._string_unchecked(), p_key)) {
			return slot.entry;
		}
	}
}

// The entry of string key p_key (hash p_hash), or null.
static _FORCE_INLINE_ _DictionaryEntry *_text_index_find(const _DictionaryTextIndex *p_index, uint32_t p_hash, const String &p_key) {
	return _text_index_walk(p_index, p_index->home(p_hash), p_hash, p_key);
}

static void _text_index_place(_DictionaryTextIndex *p_index, uint32_t p_hash, _DictionaryEntry *p_entry) {
	const uint32_t mask = p_index->mask();
	uint32_t i = p_index->home(p_hash);
	while (p_index->slots[i].entry) {
		i = (i + 1) & mask;
	}
	p_index->slots[i] = { p_hash, 0, p_entry };
	p_index->count++;
}

static void _text_index_free(_DictionaryTextIndex *p_index) {
	if (p_index) {
		memfree(p_index->slots);
		memdelete(p_index);
	}
}

// Slots for 2^p_power entries at most half full; false when out of memory
// (the index unchanged).
static bool _text_index_resize(_DictionaryTextIndex *p_index, uint32_t p_power) {
	const size_t bytes = sizeof(_DictionaryTextIndex::Slot) << p_power;
	_DictionaryTextIndex::Slot *slots = (_DictionaryTextIndex::Slot *)memalloc(bytes);
	if (!slots) {
		return false;
	}
	memset((void *)slots, 0, bytes);
	_DictionaryTextIndex::Slot *const old = p_index->slots;
	const uint32_t old_size = p_index->slots ? 1u << p_index->power : 0;
	p_index->slots = slots;
	p_index->set_power(p_power);
	p_index->count = 0;
	for (uint32_t i = 0; i < old_size; i++) {
		if (old[i].entry) {
			_text_index_place(p_index, old[i].hash, old[i].entry);
		}
	}
	if (old) {
		memfree(old);
	}
	return true;
}

// A finder listing every String key of the record's map, or null when
// memory runs out.
static _DictionaryTextIndex *_text_index_build(DictionaryPrivate *p_record) {
	_DictionaryMap &map = p_record->variant_map;
	uint32_t power = _TEXT_INDEX_MIN_POWER;
	while ((1u << (power - 1)) < (uint32_t)map.size()) {
		power++;
	}
	_DictionaryTextIndex *index = memnew(_DictionaryTextIndex);
	if (!index) {
		return nullptr;
	}
	if (!_text_index_resize(index, power)) {
		memdelete(index);
		return nullptr;
	}
	map.each_entry([&](_DictionaryEntry *p_entry) {
		if (p_entry->key.get_type() == Variant::STRING) {
			_text_index_place(index, _text_entry_hash(p_entry), p_entry);
		}
	});
	return index;
}

static std::mutex _text_index_lock;

// Whether a finder would pay for itself: a map small enough that slots and
// entries stay in the nearer caches together, or chains crowded enough that
// a found key's lookup walks at least _TEXT_INDEX_CROWDED entries on
// average. A large map with short chains reads a chain head and about one
// entry either way, and a finder would only add its slots to what misses.
static bool _text_index_pays(DictionaryPrivate *p_record) {
	_DictionaryMap &map = p_record->variant_map;
	if ((uint32_t)map.size() <= _TEXT_INDEX_SMALL) {
		return true;
	}
	// Judged from _TEXT_INDEX_SAMPLE buckets spread evenly over the table
	// (the map is larger than _TEXT_INDEX_SMALL, so there are more): a
	// walk of every entry of a large map cost more than the lookups it
	// judged.
	const uint32_t buckets = (uint32_t)map.get_bucket_count();
	const uint32_t step = buckets / _TEXT_INDEX_SAMPLE;
	uint64_t walked = 0, found = 0;
	for (uint32_t b = 0; b < buckets; b += step) {
		uint32_t place = 0;
		map.each_in_bucket(b, [&](_DictionaryEntry *) {
			walked += ++place;
			found++;
		});
	}
	return walked * _TEXT_INDEX_CROWDED_DEN >= found * _TEXT_INDEX_CROWDED_NUM;
}

// The finder made for a map whose String-key lookups have paid for it.
static __attribute__((noinline)) void _text_index_make(DictionaryPrivate *p) {
	if (!Dictionary::text_index || p->texts_barred || p->variant_map.size() < _TEXT_INDEX_FROM) {
		p->texts_lookups.store(0, std::memory_order_relaxed);
		return;
	}
	std::lock_guard<std::mutex> lock(_text_index_lock);
	if (p->texts.load(std::memory_order_relaxed)) {
		return; // another reader made it
	}
	p->texts_lookups.store(0, std::memory_order_relaxed);
	if (!_text_index_pays(p)) {
		// Asked again after twice as many lookups as this time.
		const uint8_t refused = p->texts_refused.load(std::memory_order_relaxed);
		if (refused < 16) {
			p->texts_refused.store(refused + 1, std::memory_order_relaxed);
		}
		return;
	}
	p->texts.store(_text_index_build(p), std::memory_order_release); // none when memory runs out
}

// A String-key lookup in the record's map without a finder: counted (not a
// locked step: a lookup lost to another thread's only delays the finder),
// and the finder made once they have paid for it. Only maps of at least
// _TEXT_INDEX_FROM entries are counted.
static _FORCE_INLINE_ void _text_index_count(const DictionaryPrivate *p_record) {
	DictionaryPrivate *const p = const_cast<DictionaryPrivate *>(p_record);
	const uint32_t n = p->texts_lookups.load(std::memory_order_relaxed) + 1;
	p->texts_lookups.store(n, std::memory_order_relaxed);
	if (_ERR_UNLIKELY(n >= ((uint64_t)p->variant_map.size() * _TEXT_INDEX_PAYBACK) << p->texts_refused.load(std::memory_order_relaxed))) {
		_text_index_make(p);
	}
}

// After p_entry, whose key is a String, went into the record's map: listed
// when there is a finder.
static void _text_index_added(DictionaryPrivate *p_record, _DictionaryEntry *p_entry) {
	_DictionaryTextIndex *index = p_record->texts.load(std::memory_order_relaxed);
	if (!index) {
		return;
	}
	if ((index->count + 1) * 2 > (1u << index->power) && !_text_index_resize(index, index->power + 1)) {
		p_record->texts.store(nullptr, std::memory_order_relaxed);
		_text_index_free(index);
		return;
	}
	_text_index_place(index, _text_entry_hash(p_entry), p_entry);
}

// Before p_entry, whose key is a String, leaves the record's map: taken
// out, the slots after it moved back where their probes would stop early.
static void _text_index_remove(_DictionaryTextIndex *p_index, _DictionaryEntry *p_entry) {
	const uint32_t mask = p_index->mask();
	uint32_t i = p_index->home(_text_entry_hash(p_entry));
	while (p_index->slots[i].entry != p_entry) {
		if (!p_index->slots[i].entry) {
			return;
		}
		i = (i + 1) & mask;
	}
	_DictionaryTextIndex::Slot *const slots = p_index->slots;
	for (uint32_t j = (i + 1) & mask; slots[j].entry; j = (j + 1) & mask) {
		// Slot j moves into the gap at i unless its home lies cyclically
		// in (i, j].
		const uint32_t h = p_index->home(slots[j].hash);
		const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
		if (!stays) {
			slots[i] = slots[j];
			i = j;
		}
	}
	slots[i] = { 0, 0, nullptr };
	p_index->count--;
}

// Drops the record's finder (the map cleared or emptied).
static void _text_index_drop(DictionaryPrivate *p_record) {
	_DictionaryTextIndex *index = p_record->texts.load(std::memory_order_relaxed);
	p_record->texts.store(nullptr, std::memory_order_relaxed);
	p_record->texts_lookups.store(0, std::memory_order_relaxed);
	p_record->texts_refused.store(0, std::memory_order_relaxed);
	_text_index_free(index);
}

DictionaryPrivate::~DictionaryPrivate() {
	_text_index_drop(this);
	if (dense) {
		_DictionaryDense *d = dense;
		dense = nullptr;
		_dense_release(this, d);
	}
	if (ints) {
		_ints_free(ints);
	}
	_dense_free_retired_keys(this);
}

// The map's lookup. The int key, the commonest, is decided without a call
// (its hash is its value, so an entry of the same kind and value is the one
// and the stored hash need not be compared), so that path saves no
// registers; other keys take the general lookup, out of line.
template <>
__attribute__((noinline)) const _DictionaryMap::Entry *_DictionaryMap::get_entry(const Variant &p_key) const {
	if (!table) {
		return nullptr;
	}
	return _find(p_key, p_key.hash());
}

// A string key's entry: its hash (kept in the text block once found), then
// each entry of its chain by stored hash and kind, then by text; a key
// stored from the same string shares its buffer and is equal without
// reading the text.
static _FORCE_INLINE_ _DictionaryMap::Entry *_dictionary_string_entry(_DictionaryMap::Entry *p_head, uint32_t p_hash, const String &p_key) {
	for (_DictionaryMap::Entry *e = p_head; e; e = e->next) {
		if (e->get_hash() == p_hash && e->key.get_type() == Variant::STRING && _text_probe_same(e->key._string_unchecked(), p_key)) {
			return e;
		}
	}
	return nullptr;
}

// In line: _dictionary_map_find's path without a finder is this alone.
template <>
_FORCE_INLINE_ const Variant *_DictionaryMap::getptr(const Variant &p_key) const {
	if (table && p_key.get_type() == Variant::INT) {
		const int32_t k = p_key._int_unchecked();
		for (const Entry *e = table[(uint32_t)k & _mask(table_power)]; e; e = e->next) {
			if (e->key.get_type() == Variant::INT && e->key._int_unchecked() == k) {
				return &e->value;
			}
		}
		return nullptr;
	}
	if (table && p_key.get_type() == Variant::STRING) {
		const String &k = p_key._string_unchecked();
		const uint32_t h = k.hash();
		const Entry *e = _dictionary_string_entry(table[h & _mask(table_power)], h, k);
		return e ? &e->value : nullptr;
	}
	const Entry *e = get_entry(p_key);
	return e ? &e->value : nullptr;
}

// The map's insertion. An int key is looked up, and inserted when its slot
// is at hand and no resize follows, without a call (so that path saves no
// registers); any other key, and every int insertion that needs a new block
// or a resize, takes the general path, which decides it the same way.
static __attribute__((noinline)) Variant &_dictionary_index_general(_DictionaryMap &p_map, const Variant &p_key) {
	return p_map.index_general(p_key);
}

template <>
Variant &_DictionaryMap::operator[](const Variant &p_key) {
	if (p_key.get_type() == Variant::INT && table) {
		const int32_t k = p_key._int_unchecked();
		Entry **head = &table[(uint32_t)k & _mask(table_power)];
		for (Entry *e = *head; e; e = e->next) {
			if (e->key.get_type() == Variant::INT && e->key._int_unchecked() == k) {
				return e->value;
			}
		}
		// _needs_resize() as it will be after this insertion.
		const uint64_t n = (uint64_t)element_count + 1;
		const bool resize = n > ((uint64_t)_DICTIONARY_ENTRIES_PER_BUCKET << table_power) ||
				(table_power > _DICTIONARY_MIN_TABLE_POWER && n < ((uint64_t)_DICTIONARY_ENTRIES_PER_BUCKET << (table_power - 1)));
		if (!resize) {
			void *mem = store().take_at_hand();
			if (mem) {
				Entry *e = new (mem) Entry((uint32_t)k, p_key);
				_err_clear_pending();
				e->next = *head;
				*head = e;
				element_count++;
				return e->value;
			}
		}
	}
	// A string key held is found without the general lookup; a new one is
	// inserted by it.
	if (p_key.get_type() == Variant::STRING && table) {
		const String &k = p_key._string_unchecked();
		const uint32_t h = k.hash();
		if (Entry *e = _dictionary_string_entry(table[h & _mask(table_power)], h, k)) {
			return e->value;
		}
	}
	return _dictionary_index_general(*this, p_key);
}

// The record of a dictionary whose own record could not be allocated: always
// empty and never freed (its count never reaches 0, and it is never written:
// a write first moves to a copy, as for any record held more than once).
static DictionaryPrivate *_dictionary_empty_record() {
	static DictionaryPrivate record{ { 2 }, {}, false };
	return &record;
}

// A fresh record (count 1), or null after reporting the failure.
static DictionaryPrivate *_dictionary_new_record(bool p_shared) {
	void *mem = memalloc(sizeof(DictionaryPrivate));
	if (!mem) {
		PRINT_ERROR("Out of memory: a dictionary could not be made or copied.");
		return nullptr;
	}
	DictionaryPrivate *p = memnew_placement(mem, DictionaryPrivate);
	p->refcount.store(1);
	p->shared = p_shared;
	return p;
}

// What a write through operator[] reaches when the dictionary could not be
// copied: thrown away.
static Variant &_dictionary_lost_write() {
	static thread_local Variant lost;
	lost = Variant();
	return lost;
}

static bool _dictionary_ref_acquire(std::atomic<uint32_t> &p_count) {
	uint32_t c = p_count.load(std::memory_order_relaxed);
	while (c != 0) {
		if (p_count.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) {
			return true;
		}
	}
	return false;
}

static_assert(std::is_standard_layout<_DictionaryEntry>::value, "an entry is found from its value's address");

// operator[] of a String key in a map with a finder: found by it, else
// inserted by the map and listed. Writes do not count towards a finder
// (reads do): filling a dictionary stays as it was. Out of line, so that
// the path of every other write keeps its registers.
static __attribute__((noinline)) Variant &_dictionary_index_text(DictionaryPrivate *p_record, _DictionaryTextIndex *p_index, const Variant &p_key) {
	const String &k = p_key._string_unchecked();
	if (_DictionaryEntry *e = _text_index_find(p_index, k.hash(), k)) {
		return e->value;
	}
	_DictionaryMap &map = p_record->variant_map;
	const int before = map.size();
	Variant &v = map[p_key];
	if (map.size() != before) {
		_text_index_added(p_record, reinterpret_cast<_DictionaryEntry *>(reinterpret_cast<uint8_t *>(&v) - offsetof(_DictionaryEntry, value)));
	}
	return v;
}

// operator[] on a record written in place: the dense form while the key
// fits it (an empty dictionary takes it for an int key 0..7), else the map.
static Variant &_dictionary_index(DictionaryPrivate *p_record, const Variant &p_key) {
	if (_ints_active(p_record) && !_ints_to_map(p_record, true)) {
		PRINT_ERROR("Out of Memory");
		return _dictionary_lost_write();
	}
	_DictionaryDense *dense = p_record->dense;
	if (!dense && p_record->variant_map.empty() && p_key.get_type() == Variant::INT && (uint32_t)p_key._int_unchecked() < 8u) {
		dense = p_record->dense = _dense_new();
		if (!dense) {
			return _dictionary_lost_write();
		}
	}
	if (dense) {
		if (!_dense_unpack(dense)) {
			PRINT_ERROR("Out of Memory");
			return _dictionary_lost_write();
		}
		bool failed;
		Variant *v = _dense_slot(dense, p_key, failed);
		if (v) {
			return *v;
		}
		if (failed || !_dense_to_map(p_record)) {
			PRINT_ERROR("Out of Memory");
			return _dictionary_lost_write();
		}
	}
	if (p_key.get_type() == Variant::STRING) {
		if (_DictionaryTextIndex *index = p_record->texts.load(std::memory_order_relaxed)) {
			return _dictionary_index_text(p_record, index, p_key);
		}
		// A key held, found by its text on the first entry of its hash
		// (see _text_probe): its value, as the map's operator[] gives it.
		const String &k = p_key._string_unchecked();
		const uint32_t h = k._known_hash();
		bool missing;
		if (const Variant *v = h ? _text_probe(p_record, k, h, missing) : nullptr) {
			return *const_cast<Variant *>(v);
		}
	}
	return p_record->variant_map[p_key];
}

static __attribute__((noinline)) const Variant *_dictionary_map_find_whole(const DictionaryPrivate *p_record, const Variant &p_key) {
	if (p_key.get_type() == Variant::STRING) {
		const String &k = p_key._string_unchecked();
		if (const _DictionaryTextIndex *index = p_record->texts.load(std::memory_order_acquire)) {
			const _DictionaryEntry *e = _text_index_find(index, k.hash(), k);
			return e ? &e->value : nullptr;
		}
		const _DictionaryMap &map = p_record->variant_map;
		if (map.size() >= _TEXT_INDEX_FROM) {
			_text_index_count(p_record); // a map too small for a finder is not counted
		}
		// A String key can equal only another String key: the chain of its
		// hash is walked with the texts compared directly, which finds what
		// the map's own lookup finds.
		const uint32_t h = k.hash();
		for (const _DictionaryEntry *e = map.chain_of(h); e; e = e->next) {
			if (e->get_hash() == h && e->key.get_type() == Variant::STRING && _text_probe_same(e->key._string_unchecked(), k)) {
				return &e->value;
			}
		}
		return nullptr;
	}
	return p_record->variant_map.getptr(p_key);
}

// The rest of _text_index_find's walk for p_key of hash p_hash, from the
// slot p_at of the same hash on: out of line, so that the probe of
// _dictionary_map_find, which ends here, keeps no frame of its own.
static __attribute__((noinline)) const Variant *_dictionary_text_walk_from(const _DictionaryTextIndex *p_index, uint32_t p_at, uint32_t p_hash, const String &p_key) {
	const _DictionaryEntry *e = _text_index_walk(p_index, p_at, p_hash, p_key);
	return e ? &e->value : nullptr;
}

// A lookup in the map. A String key in a map too small for a finder is
// found here by its buffer or its text, or known missing by its chain (see
// _text_probe); in a map with a finder it is
// probed here without a frame or a call: the
// finder's walk stops where _text_index_find's does, at an empty slot
// (missing) or at the first slot of the same hash, which holds the key
// when it shares the key's buffer (a key stored from the same string, or
// read out of the dictionary). At a slot of the same hash whose text must
// be compared (a key made again, a piece of a split) the walk goes on out
// of line from there, comparing in line (_text_probe_same), so that this
// path keeps no registers for the comparison. An unknown hash and every
// other case take the whole lookup from the start.
static __attribute__((noinline)) const Variant *_dictionary_map_find(const DictionaryPrivate *p_record, const Variant &p_key) {
	if (p_key.get_type() == Variant::STRING) {
		const _DictionaryTextIndex *const index = p_record->texts.load(std::memory_order_acquire);
		const String &k = p_key._string_unchecked();
		const uint32_t h = k._known_hash();
		if (h && !index) {
			bool missing;
			const Variant *const v = _text_probe(p_record, k, h, missing);
			if (v || missing) {
				return v;
			}
		} else if (h) {
			const uint32_t mask = index->mask();
			for (uint32_t i = index->home(h);; i = (i + 1) & mask) {
				const _DictionaryTextIndex::Slot &slot = index->slots[i];
				if (!slot.entry) {
					return nullptr;
				}
				if (slot.hash == h) {
					if (slot.entry->key._string_unchecked().ptr() == k.ptr()) {
						return &slot.entry->value;
					}
					return _dictionary_text_walk_from(index, i, h, k);
				}
			}
		}
	}
	return _dictionary_map_find_whole(p_record, p_key);
}

// A lookup: the dense form's in line, the map's out of line, so that the
// former needs no registers of its own.
// A lookup that needs the value slot of a packed form: unpacked first
// (null, reported, when memory runs out).
static __attribute__((noinline)) const Variant *_dictionary_find_unpacking(const DictionaryPrivate *p_record, const Variant &p_key) {
	_DictionaryDense *dense = p_record->dense;
	if (!_dense_has(dense, p_key)) {
		return nullptr; // missing either way: no need to unpack
	}
	if (!_dense_unpack(dense)) {
		PRINT_ERROR("Out of Memory");
		return nullptr;
	}
	return _dense_find(dense, p_key);
}

// A lookup in an int table: a key held needs its slot, so the map takes the
// keys first (null, reported, when memory runs out).
static __attribute__((noinline)) const Variant *_dictionary_find_in_ints(const DictionaryPrivate *p_record, const Variant &p_key) {
	if (p_key.get_type() != Variant::INT || !_ints_find(p_record->ints, p_key._int_unchecked())) {
		return nullptr; // missing either way
	}
	if (!_ints_to_map(const_cast<DictionaryPrivate *>(p_record), false)) {
		PRINT_ERROR("Out of Memory");
		return nullptr;
	}
	return _dictionary_map_find(p_record, p_key);
}

// A lookup in the map: an int key's in line (the map's own int path, which
// _dictionary_map_find would reach through two calls), any other key's out
// of line.
static _FORCE_INLINE_ const Variant *_dictionary_map_find_any(const DictionaryPrivate *p_record, const Variant &p_key) {
	if (p_key.get_type() == Variant::INT) {
		return p_record->variant_map.getptr(p_key);
	}
	return _dictionary_map_find(p_record, p_key);
}

static _FORCE_INLINE_ const Variant *_dictionary_find(const DictionaryPrivate *p_record, const Variant &p_key) {
	if (const _DictionaryDense *dense = p_record->dense) {
		if (dense->is_packed()) {
			return _dictionary_find_unpacking(p_record, p_key);
		}
		return _dense_find(dense, p_key);
	}
	if (_ints_active(p_record)) {
		return _dictionary_find_in_ints(p_record, p_key);
	}
	return _dictionary_map_find_any(p_record, p_key);
}

void Dictionary::get_key_list(List<Variant> *p_keys) const {
	if (_p->dense) {
		_dense_each(_p->dense, [&](uint32_t p_key, Variant *) {
			p_keys->push_back((int)p_key);
		});
		return;
	}
	if (_ints_active(_p)) {
		_ints_each(_p->ints, [&](const _DictionaryIntNode &p_node) {
			p_keys->push_back((int)p_node.key);
		});
		return;
	}
	_p->variant_map.get_key_list(p_keys);
}

// A count of 1 cannot rise meanwhile: only this holder could copy the
// record, and one dictionary is used by one thread at a time.
// False when the record had to be copied and could not be: the write is
// then refused, and the record other copies see stays as it was.
// The check is inline in every write; the copy is not.
inline bool Dictionary::_copy_on_write() const {
	if (_p->shared || _p->refcount.load(std::memory_order_acquire) <= 1) {
		return true;
	}
	return _copy_table();
}

bool Dictionary::_copy_table() const {
	DictionaryPrivate *p = _dictionary_new_record(false);
	if (!p) {
		return false;
	}
	if (_p->dense) {
		p->dense = _dense_copy(_p->dense);
		if (!p->dense) {
			PRINT_ERROR("Out of memory: a dictionary could not be made or copied.");
			memdelete(p);
			return false;
		}
	} else if (_ints_active(_p)) {
		p->ints = _ints_copy(_p->ints);
		if (!p->ints) {
			PRINT_ERROR("Out of memory: a dictionary could not be made or copied.");
			memdelete(p);
			return false;
		}
	} else {
		p->variant_map = _p->variant_map;
		if (_p->texts.load(std::memory_order_acquire) && Dictionary::text_index) {
			p->texts.store(_text_index_build(p), std::memory_order_relaxed); // none when memory runs out
		}
	}
	_unref();
	_p = p;
	return true;
}

// operator[] but for the commonest write, which the operator takes itself:
// out of line, so that the operator needs no registers of its own.
static __attribute__((noinline)) Variant &_dictionary_index_written(const Dictionary *p_dict, DictionaryPrivate *&r_record, bool (Dictionary::*p_copy)() const, const Variant &p_key) {
	if (!r_record->shared && r_record->refcount.load(std::memory_order_acquire) > 1 && !(p_dict->*p_copy)()) {
		return _dictionary_lost_write();
	}
	return _dictionary_index(r_record, p_key);
}

Variant &Dictionary::operator[](const Variant &p_key) {
	// An int key of a dense dictionary written in place, already held or
	// going into a segment that exists without a resize of the map it
	// stands for: decided here; everything else out of line.
	if (p_key.get_type() == Variant::INT) {
		if (Variant *v = _dense_index(p_key._int_unchecked())) {
			return *v;
		}
	}
	return _dictionary_index_written(this, _p, &Dictionary::_copy_table, p_key);
}

const Variant &Dictionary::operator[](const Variant &p_key) const {
	const Variant *v = _dictionary_find(_p, p_key);
	if (v) {
		return *v;
	}
	if (!_copy_on_write()) {
		return _dictionary_lost_write();
	}
	return _dictionary_index(_p, p_key);
}

const Variant *Dictionary::getptr(const Variant &p_key) const {
	return _dictionary_find(_p, p_key);
}

Variant *Dictionary::getptr(const Variant &p_key) {
	if (!_copy_on_write()) {
		return nullptr;
	}
	return const_cast<Variant *>(_dictionary_find(_p, p_key));
}

const Variant *Dictionary::_text_lookup(const Variant &p_key) const {
	if (_p->dense || _ints_active(_p)) {
		return _dictionary_find(_p, p_key);
	}
	// A text whose hash was not known (a key just made) is hashed here, as
	// the whole lookup would hash it, and probed once.
	const String &k = p_key._string_unchecked();
	if (!k._known_hash()) {
		const uint32_t h = k.hash();
		bool missing = false;
		const Variant *const v = h ? _text_probe(_p, k, h, missing) : nullptr;
		if (v || missing) {
			return v;
		}
	}
	return _dictionary_map_find_whole(_p, p_key);
}

Variant *Dictionary::_text_lookup_written(const Variant &p_key) {
	if (!_copy_on_write()) {
		return nullptr;
	}
	return const_cast<Variant *>(_text_lookup(p_key));
}

Variant Dictionary::get_valid(const Variant &p_key) const {
	if (_dense_is_packed()) {
		int32_t value;
		return p_key.get_type() == Variant::INT && _dense_get_int(p_key._int_unchecked(), &value) ? Variant(value) : Variant();
	}
	const Variant *v = _dictionary_find(_p, p_key);
	if (!v) {
		return Variant();
	}
	return *v;
}

int Dictionary::size() const {
	if (_p->dense) {
		return _p->dense->count;
	}
	return _ints_active(_p) ? _p->ints->count : _p->variant_map.size();
}

bool Dictionary::empty() const {
	return size() == 0;
}

bool Dictionary::has(const Variant &p_key) const {
	if (const _DictionaryDense *dense = _p->dense) {
		return _dense_has(dense, p_key);
	}
	if (_ints_active(_p)) {
		return p_key.get_type() == Variant::INT && _ints_find(_p->ints, p_key._int_unchecked());
	}
	return _dictionary_map_find_any(_p, p_key) != nullptr;
}

// Erasing from the dense form as the map would: the last key drops the
// form; a count that would shrink the map below a key still held takes the
// map first, which then erases and shrinks as it does.
static void _dense_erase(DictionaryPrivate *p_record, const Variant &p_key) {
	_DictionaryDense *dense = p_record->dense;
	if (!_dense_has(dense, p_key)) {
		return;
	}
	const bool packed = dense->is_packed();
	Variant *slot = packed ? nullptr : _dense_find(dense, p_key);
	const uint32_t k = (uint32_t)p_key._int_unchecked();
	const int n = dense->count - 1;
	uint8_t q = dense->power;
	if (n > 0 && q > _DICTIONARY_MIN_TABLE_POWER && n < (1 << (q - 1))) {
		q--;
		while (q > _DICTIONARY_MIN_TABLE_POWER && n < (1 << (q - 1))) {
			q--;
		}
		// Any key from 2^q up, other than this one, would share a bucket.
		int64_t high = _dense_key_after(dense, ((int64_t)1 << q) - 1);
		if (high == (int64_t)k) {
			high = _dense_key_after(dense, k);
		}
		if (high >= 0) {
			if (_dense_to_map(p_record)) {
				p_record->variant_map.erase(p_key);
				return;
			}
			PRINT_ERROR("Out of Memory");
			return;
		}
	}
	// Taken out first, released last: its destructor may read the
	// dictionary, which is whole by then.
	alignas(Variant) unsigned char value[sizeof(Variant)];
	if (slot) {
		memcpy(value, (void *)slot, sizeof(Variant));
	} else {
		new (value) Variant(); // a packed int: nothing to release
	}
	uint32_t segment, offset;
	_dense_place(k, segment, offset);
	_DictionaryDenseSegment *seg = dense->segments[segment];
	seg->bits()[offset >> 6] &= ~(uint64_t(1) << (offset & 63));
	seg->used--;
	dense->count = n;
	dense->power = q;
	if (n == 0) {
		p_record->dense = nullptr;
		_dense_free_segments(p_record, dense);
		_dense_free_retired_keys(p_record);
	}
	reinterpret_cast<Variant *>(value)->~Variant();
}

void Dictionary::erase(const Variant &p_key) {
	if (!_copy_on_write()) {
		return;
	}
	if (_p->dense) {
		_dense_erase(_p, p_key);
		return;
	}
	if (_ints_active(_p)) {
		_ints_erase(_p, p_key);
		return;
	}
	if (_DictionaryTextIndex *index = _p->texts.load(std::memory_order_relaxed)) {
		if (p_key.get_type() == Variant::STRING) {
			// Out of the finder before the map destroys the entry (its
			// value's destructor may read the dictionary).
			const String &k = p_key._string_unchecked();
			_DictionaryEntry *const e = _text_index_find(index, k.hash(), k);
			if (!e) {
				return;
			}
			_text_index_remove(index, e);
		}
	}
	_p->variant_map.erase(p_key);
	if (_p->variant_map.empty()) {
		_text_index_drop(_p);
	}
}

bool Dictionary::operator==(const Dictionary &p_dictionary) const {
	return _p == p_dictionary._p;
}

void Dictionary::_ref(const Dictionary &p_from) const {
	DictionaryPrivate *fp = p_from._p;
	if (fp == _dictionary_empty_record()) {
		if (_p && _p != fp) {
			_unref();
		}
		_p = fp;
		return;
	}
	if (_p == fp) {
		return; // Already held: this holder's own count keeps it.
	}
	if (!_dictionary_ref_acquire(fp->refcount)) {
		return; // The source is being freed on another thread.
	}
	if (_p) {
		_unref();
	}
	_p = fp;
}

void Dictionary::clear() {
	if (_copy_on_write()) {
		if (_DictionaryDense *dense = _p->dense) {
			_p->dense = nullptr;
			_dense_release(_p, dense);
		}
		if (_DictionaryInts *ints = _p->ints) {
			_p->ints = nullptr;
			_ints_free(ints);
		}
		_text_index_drop(_p);
		_p->texts_barred = true;
		_p->variant_map.clear();
		_p->texts_barred = false;
		_dense_free_retired_keys(_p);
	}
}

bool Dictionary::is_shared() const {
	return _p->shared;
}

void Dictionary::_unref() const {
	CHECK_COND(!_p);
	if (_p == _dictionary_empty_record()) {
		_p = nullptr;
		return;
	}
	if (_p->refcount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
		memdelete(_p);
	}
	_p = nullptr;
}

void Dictionary::_drop_shares(uint32_t p_count) const {
	CHECK_COND(!_p);
	if (_p == _dictionary_empty_record()) {
		return; // never counted down, never freed
	}
	if (_p->refcount.fetch_sub(p_count, std::memory_order_acq_rel) == p_count) {
		memdelete(_p);
	}
}

uint32_t Dictionary::hash() const {
	// Identity, not contents: the record's address as a 32-bit number plus
	// one djb2 step.
	return (uint32_t)(uintptr_t)_p + 177573;
}

Array Dictionary::keys() const {
	Array karr(false);
	karr.resize(size());
	int idx = 0;
	// The new list's elements written where they lie (its block is its
	// own), without the writable index's checks for each; should the resize
	// have failed, the loops below report as they did.
	if (Variant *const w = karr._get_ptrw(0)) {
		if (_p->dense) {
			_dense_each(_p->dense, [&](uint32_t p_key, Variant *) {
				w[idx++] = (int)p_key;
			});
		} else if (_ints_active(_p)) {
			_ints_each(_p->ints, [&](const _DictionaryIntNode &p_node) {
				w[idx++] = (int)p_node.key;
			});
		} else {
			const Variant *K = nullptr;
			while ((K = next(K))) {
				w[idx++] = *K;
			}
		}
		return karr;
	}
	if (_p->dense) {
		_dense_each(_p->dense, [&](uint32_t p_key, Variant *) {
			karr[idx++] = (int)p_key;
		});
		return karr;
	}
	if (_ints_active(_p)) {
		_ints_each(_p->ints, [&](const _DictionaryIntNode &p_node) {
			karr[idx++] = (int)p_node.key;
		});
		return karr;
	}
	const Variant *K = nullptr;
	while ((K = next(K))) {
		karr[idx++] = (*K);
	}
	return karr;
}

const Variant *Dictionary::next(const Variant *p_key) const {
	_DictionaryDense *dense = _p->dense;
	if (!dense) {
		// The map's walk hands out its keys: an int table gives them over.
		if (_ints_active(_p) && !_ints_to_map(_p, false)) {
			PRINT_ERROR("Out of Memory");
			return nullptr;
		}
		return _p->variant_map.next(p_key);
	}
	int64_t after = -1;
	if (p_key) {
		if (!_dense_has(dense, *p_key)) {
			// As the map reports a key it does not hold.
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !e ' is true. returned: __null");
			return nullptr;
		}
		_err_clear_pending();
		after = p_key->_int_unchecked();
	}
	const int64_t k = _dense_key_after(dense, after);
	if (k < 0) {
		return nullptr;
	}
	uint32_t segment, offset;
	_dense_place((uint32_t)k, segment, offset);
	_DictionaryDenseSegment *seg = dense->segments[segment];
	if (!seg->keys) {
		void *block = memalloc(_DENSE_KEYS_HEADER + sizeof(Variant) * (size_t)_DictionaryDenseSegment::size(segment));
		if (!block) {
			PRINT_ERROR("Out of Memory");
			return nullptr;
		}
		seg->keys = (Variant *)((uint8_t *)block + _DENSE_KEYS_HEADER);
	}
	return new (seg->keys + offset) Variant((int)k);
}

Error Dictionary::parse_json(const String &p_json) {
	if (p_json.length() == 0) {
		return OK;
	}
	String errstr;
	int errline = 0;
	Error err = JSON::parse(p_json, *this, errstr, errline);
	if (err != OK) {
		EXPLAIN("Error parsing JSON: " + errstr + " at line: " + itos(errline));
		CHECK_COND_V(err!=OK, err);
	}
	return OK;
}

String Dictionary::to_json() const {
	return JSON::print(*this);
}

void Dictionary::operator=(const Dictionary &p_dictionary) {
	_ref(p_dictionary);
}

Dictionary::Dictionary(const Dictionary &p_from) {
	_p = nullptr;
	_ref(p_from);
}

Dictionary::Dictionary(bool p_shared) {
	_p = _dictionary_new_record(p_shared);
	if (!_p) {
		_p = _dictionary_empty_record();
	}
}

Dictionary::~Dictionary() {
	if (_p) {
		_unref();
	}
}

bool Dictionary::_dense_set_int_general(int32_t p_key, int32_t p_value) {
	DictionaryPrivate *p = _p;
	if (p->ints) {
		return _ints_set_int(p_key, p_value);
	}
	_DictionaryDense *dense = p->dense;
	const uint32_t k = (uint32_t)p_key;
	uint32_t segment = 0, offset = 0;
	// Only a packed form, or an empty dictionary, stays or becomes packed:
	// dense while the key fits that form, else as an int table. The test
	// changes nothing, so that a false leaves the whole write to
	// operator[].
	bool to_ints = p_key < 0;
	if (!to_ints) {
		_dense_place(k, segment, offset);
	}
	if (dense) {
		if (!dense->is_packed()) {
			return false;
		}
		const _DictionaryDenseSegment *seg = to_ints ? nullptr : dense->segments[segment];
		if (!to_ints && !(seg && seg->has(offset))) {
			const uint8_t power = dense->power + ((uint64_t)dense->count + 1 > ((uint64_t)1 << dense->power) ? 1 : 0);
			to_ints = (k >> power) != 0;
		}
	} else if (!p->variant_map.empty()) {
		return false;
	} else {
		to_ints = to_ints || k >= 8u;
	}
	if (!p->shared && p->refcount.load(std::memory_order_acquire) > 1) {
		if (!_copy_table()) {
			return true; // reported; the write is lost, as operator[]'s is
		}
		p = _p;
		dense = p->dense;
	}
	if (to_ints) {
		if (dense ? !_dense_to_ints(p) : !(p->ints = _ints_new())) {
			PRINT_ERROR("Out of Memory");
			return true; // the write is lost, as operator[]'s is
		}
		return _ints_set_int(p_key, p_value);
	}
	if (!dense) {
		dense = _dense_new();
		if (!dense) {
			return true; // the write is lost, as operator[]'s is
		}
		dense->packed.store(true, std::memory_order_relaxed);
		p->dense = dense;
	}
	_DictionaryDenseSegment *seg = dense->segments[segment];
	if (seg && seg->has(offset)) {
		seg->ints[offset] = p_value;
		return true;
	}
	const uint8_t power = dense->power + ((uint64_t)dense->count + 1 > ((uint64_t)1 << dense->power) ? 1 : 0);
	if (!seg) {
		seg = _dense_new_segment(segment, true);
		if (!seg) {
			PRINT_ERROR("Out of Memory");
			return true;
		}
		dense->segments[segment] = seg;
	}
	_err_clear_pending();
	dense->power = power;
	dense->count++;
	seg->used++;
	seg->bits()[offset >> 6] |= uint64_t(1) << (offset & 63);
	seg->ints[offset] = p_value;
	return true;
}

bool Dictionary::_ints_get_int(int32_t p_key, int32_t *r_value) const {
	if (!_ints_active(_p)) {
		return false;
	}
	const _DictionaryIntNode *n = _ints_find(_p->ints, p_key);
	if (!n) {
		return false;
	}
	*r_value = n->value;
	return true;
}

bool Dictionary::_ints_set_int(int32_t p_key, int32_t p_value) {
	if (!_ints_active(_p)) {
		return false;
	}
	if (!_p->shared && _p->refcount.load(std::memory_order_acquire) > 1 && !_copy_table()) {
		return true; // reported; the write is lost, as operator[]'s is
	}
	_DictionaryInts *t = _p->ints;
	if (_DictionaryIntNode *n = const_cast<_DictionaryIntNode *>(_ints_find(t, p_key))) {
		n->value = p_value;
		return true;
	}
	_ints_insert(t, p_key, p_value);
	return true;
}
