#ifndef DICTIONARY_H
#define DICTIONARY_H

#include "core/list.h"
#include "core/typedefs.h"
#include "core/ustring.h"

class Variant;
class Array;
struct DictionaryPrivate;

// Map from Variant keys to Variant values behind the Dictionary kind.
//
// A Dictionary is one pointer to a reference-counted record {count, hash
// map, shared}. Copies always share the record; the shared flag decides how
// writes behave:
// - shared: written in place, every copy sees the change;
// - non-shared: a write through a copy whose record another copy also holds
//   first moves that copy to a private copy of the whole table, so a write
//   never shows through another copy; a dictionary that is its record's only
//   holder writes in place, so filling one costs time linear in its size.
//   The record identity, hence hash() and operator==, changes only with such
//   a move.
// Keys match when their Variant hashes are equal and Variant::operator==
// holds, so keys of different kinds never match (1 and 1.0 are two keys).
// Iteration runs by ascending bucket, each chain from its head: neither
// insertion nor key order.
class Dictionary {
	mutable DictionaryPrivate *_p;

	bool _copy_on_write() const;
	bool _copy_table() const;
	void _ref(const Dictionary &p_from) const;
	void _unref() const;

public:
	void get_key_list(List<Variant> *p_keys) const;

	Variant &operator[](const Variant &p_key);
	const Variant &operator[](const Variant &p_key) const;

	const Variant *getptr(const Variant &p_key) const;
	Variant *getptr(const Variant &p_key);

	// For the script interpreter's index paths, in line: the slot of int key
	// p_key while the dictionary keeps its keys in the dense form (see
	// core/dictionary_private.h) and the case is decided without a call, else null,
	// and getptr() or operator[] decides it. _dense_getptr is getptr() of a
	// key held; _dense_index is operator[] of a key held or of a new key that
	// goes in without a resize, with the same effect. Defined in
	// core/dictionary_private.h.
	inline const Variant *_dense_getptr(int32_t p_key) const;
	inline Variant *_dense_index(int32_t p_key);
	// The same for int values, while the dense form keeps them packed (see
	// core/dictionary_private.h): _dense_get_int reads a key held into
	// r_value; _dense_set_int is operator[] of the key followed by writing
	// the int, true when it did that (packing an empty dictionary, or
	// keeping a packed one packed), false when nothing happened and the
	// write is the caller's. While the form is packed, or the dictionary
	// is kept as an int table (core/dictionary_private.h), _dense_getptr
	// and _dense_index give null; _dense_is_packed tells those cases apart,
	// in which an int key _dense_get_int does not find is missing.
	inline bool _dense_is_packed() const;
	inline bool _dense_get_int(int32_t p_key, int32_t *r_value) const;
	inline bool _dense_set_int(int32_t p_key, int32_t p_value);
	bool _dense_set_int_general(int32_t p_key, int32_t p_value);
	// The packed int of key p_key where it lies (the dense form's or the
	// int table's), to be read and written in place as _dense_get_int and
	// _dense_set_int read and write it; null when the key is missing, the
	// values are not packed, or a write would copy the record first (held
	// by another copy, and not shared).
	inline int32_t *_packed_int_slot(int32_t p_key);
	// The same two for the int table (see core/dictionary_private.h).
	bool _ints_get_int(int32_t p_key, int32_t *r_value) const;
	bool _ints_set_int(int32_t p_key, int32_t p_value);
	// p_count more shares of a shared dictionary's record taken at once, for
	// as many values about to hold this dictionary's bits (the script
	// interpreter's copies of a value it reads). This dictionary holds a
	// share, so the count is not 0. Defined in core/dictionary_private.h.
	inline void _take_shares(uint32_t p_count) const;
	// Whether another value holds a share of this dictionary's record too,
	// so that dropping this one frees nothing. Defined in
	// core/dictionary_private.h.
	inline bool _held_elsewhere() const;
	// is_shared() and operator== in line, for the same paths. Defined in
	// core/dictionary_private.h.
	inline bool _shared_record() const;
	inline bool _same_record(const Dictionary &p_dictionary) const;
	// p_count shares of this dictionary's record dropped at once, for as
	// many values that held its bits and forget them without their own
	// release (the script interpreter's slots written over): the record is
	// freed when they were the last, as the last of p_count releases frees
	// it. This dictionary's own bits are to be forgotten too.
	void _drop_shares(uint32_t p_count) const;
	// getptr() of a String key p_key for the script interpreter's reads and
	// writes by a text it holds (a name, a literal, a key read out of a
	// list): a map's entry is found in line when it is the first of p_key's
	// hash and its key is a String of the same text (by the key's chain in
	// a small map, by the finder in a large one), else the whole lookup
	// (_text_lookup) finds it. Defined in core/dictionary_private.h.
	inline const Variant *_text_getptr(const Variant &p_key) const;
	inline Variant *_text_slot(const Variant &p_key);
	// A part of _text_getptr's in-line probe alone: the value it finds in a
	// small map under a key of p_key's own text buffer, else null (a
	// missing key, or one the rest of the lookup decides), for callers that
	// take a path of their own for both and so keep no frame for the whole
	// lookup's call.
	inline const Variant *_text_found(const Variant &p_key) const;
	// getptr() and getptr() for writing, of a String key whose in-line
	// probe above did not decide (a key of another text or kind first on
	// the hash's chain, a map of another form), without the probe again;
	// a key whose hash was not known yet is hashed and probed then.
	const Variant *_text_lookup(const Variant &p_key) const;
	Variant *_text_lookup_written(const Variant &p_key);

	// Whether maps of many string keys get a finder for them (see
	// core/dictionary.cpp); tests and fuzzing compare with and without.
	static bool text_index;

	Variant get_valid(const Variant &p_key) const;

	int size() const;
	bool empty() const;
	void clear();

	Error parse_json(const String &p_json);
	String to_json() const;

	bool is_shared() const;

	bool has(const Variant &p_key) const;
	void erase(const Variant &p_key);

	bool operator==(const Dictionary &p_dictionary) const;

	uint32_t hash() const;
	void operator=(const Dictionary &p_dictionary);

	const Variant *next(const Variant *p_key = nullptr) const;

	Array keys() const;

	Dictionary(const Dictionary &p_from);
	Dictionary(bool p_shared = false);
	~Dictionary();
};

#endif // DICTIONARY_H
