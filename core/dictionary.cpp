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

struct _DictionaryVariantHash {
	static inline uint32_t hash(const Variant &p_variant) { return p_variant.hash(); }
};

// At most one entry per bucket on average (the map's default allows eight):
// each step along a chain is a likely cache miss, and with eight a lookup in
// a large dictionary walked four of them. The table costs 8 to 16 bytes per
// entry instead of 1 to 2. Tables of up to 8 entries keep their 8 buckets
// either way, so small dictionaries iterate in the same order as before.
static constexpr uint8_t _DICTIONARY_ENTRIES_PER_BUCKET = 1;

typedef HashMap<Variant, Variant, _DictionaryVariantHash, 3, _DICTIONARY_ENTRIES_PER_BUCKET, true> _DictionaryMap;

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
// (its hash is its value, its == a compare of kind and value), so that path
// saves no registers; other keys take the general lookup, out of line.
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
			if (e->hash == (uint32_t)k && e->key.get_type() == Variant::INT && e->key._int_unchecked() == k) {
				return &e->value;
			}
		}
		return nullptr;
	}
	const Entry *e = get_entry(p_key);
	return e ? &e->value : nullptr;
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
	if (!_copy_on_write()) {
		return _dictionary_lost_write();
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
