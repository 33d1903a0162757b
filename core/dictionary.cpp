// Dictionary: a counted record around HashMap<Variant, Variant>.
//
// Copies always share the record. A shared dictionary writes in place. A
// non-shared one writes in place too while it is the record's only holder,
// and first moves to a private copy of the whole table when another copy
// holds the record (count above 1), so writes never show through other
// copies. Copying on every write instead, held or not, made filling a
// dictionary of n keys cost n^2: 5,400 keys decoded from one datagram took
// most of a second.
#include "core/dictionary.h"

#include "core/array.h"
#include "core/error_macros.h"
#include "core/hash_map.h"
#include "core/io/json.h"
#include "core/os/memory.h"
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

// Entries come from blocks the record owns (see HashMap's entry store): a
// script filling a dictionary took one block from the locked static pool per
// key before, which was a third of the fill's time. Entry addresses stay
// valid until the key is erased, as the values' users expect.
struct DictionaryPrivate {
	std::atomic<uint32_t> refcount;
	_DictionaryMap variant_map;
	bool shared;
};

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

template <>
const Variant *_DictionaryMap::getptr(const Variant &p_key) const {
	if (table && p_key.get_type() == Variant::INT) {
		const int32_t k = p_key._int_unchecked();
		for (const Entry *e = table[(uint32_t)k & _mask(table_power)]; e; e = e->next) {
			if (e->key.get_type() == Variant::INT && e->key._int_unchecked() == k) {
				return &e->value;
			}
		}
		return nullptr;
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

void Dictionary::get_key_list(List<Variant> *p_keys) const {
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
	p->variant_map = _p->variant_map;
	_unref();
	_p = p;
	return true;
}

Variant &Dictionary::operator[](const Variant &p_key) {
	// The copy out of line, so that a write in place (nearly all) saves no
	// registers either.
	const auto write_after_copy = [](const Dictionary *p_dict, const Variant &p_k) __attribute__((noinline)) -> Variant & {
		if (!p_dict->_copy_table()) {
			return _dictionary_lost_write();
		}
		return p_dict->_p->variant_map[p_k];
	};
	if (_ERR_UNLIKELY(!_p->shared && _p->refcount.load(std::memory_order_acquire) > 1)) {
		return write_after_copy(this, p_key);
	}
	return _p->variant_map[p_key];
}

const Variant &Dictionary::operator[](const Variant &p_key) const {
	const Variant *v = _p->variant_map.getptr(p_key);
	if (v) {
		return *v;
	}
	if (!_copy_on_write()) {
		return _dictionary_lost_write();
	}
	return _p->variant_map[p_key];
}

const Variant *Dictionary::getptr(const Variant &p_key) const {
	return static_cast<const _DictionaryMap &>(_p->variant_map).getptr(p_key);
}

Variant *Dictionary::getptr(const Variant &p_key) {
	if (!_copy_on_write()) {
		return nullptr;
	}
	return _p->variant_map.getptr(p_key);
}

Variant Dictionary::get_valid(const Variant &p_key) const {
	const Variant *v = _p->variant_map.getptr(p_key);
	if (!v) {
		return Variant();
	}
	return *v;
}

int Dictionary::size() const {
	return _p->variant_map.size();
}

bool Dictionary::empty() const {
	return !_p->variant_map.size();
}

bool Dictionary::has(const Variant &p_key) const {
	return _p->variant_map.has(p_key);
}

void Dictionary::erase(const Variant &p_key) {
	if (_copy_on_write()) {
		_p->variant_map.erase(p_key);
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
	if (!_dictionary_ref_acquire(fp->refcount)) {
		return; // The source is being freed on another thread.
	}
	if (_p == fp) {
		fp->refcount.fetch_sub(1, std::memory_order_acq_rel);
		return;
	}
	if (_p) {
		_unref();
	}
	_p = fp;
}

void Dictionary::clear() {
	if (_copy_on_write()) {
		_p->variant_map.clear();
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

uint32_t Dictionary::hash() const {
	// Identity, not contents: the record's address as a 32-bit number plus
	// one djb2 step.
	return (uint32_t)(uintptr_t)_p + 177573;
}

Array Dictionary::keys() const {
	Array karr(false);
	karr.resize(size());
	const Variant *K = nullptr;
	int idx = 0;
	while ((K = next(K))) {
		karr[idx++] = (*K);
	}
	return karr;
}

const Variant *Dictionary::next(const Variant *p_key) const {
	return _p->variant_map.next(p_key);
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
