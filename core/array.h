#ifndef ARRAY_H
#define ARRAY_H

#include "core/typedefs.h"

class Variant;
class Object;
class StringName;
struct ArrayPrivate;

// Ordered list of Variants behind the Array kind.
//
// An Array is one pointer to a reference-counted record {count, elements,
// shared}. The shared flag is fixed when the record is made:
// - shared: copies point at the same record, so a change through one copy
//   shows through all of them;
// - non-shared: every copy gets a record of its own whose element vector
//   shares the source's copy-on-write block until one side writes.
// operator== is identity of the record; hash() covers the contents.
// When no record can be allocated the error is reported and the array reads
// as empty; adding to it is refused (with an error) while memory stays short.
class Array {
	mutable ArrayPrivate *_p;
	void _ref(const Array &p_from) const;
	void _unref() const;
	bool _own_record();

public:
	Variant &operator[](int p_idx);
	const Variant &operator[](int p_idx) const;

	void set(int p_idx, const Variant &p_value);
	const Variant &get(int p_idx) const;

	// The element at p_idx in place, or null when p_idx is out of range,
	// with nothing reported: for the script interpreter's index paths,
	// which report a miss themselves. The writable form is null too while
	// the elements are shared with a copy of this array, as a write then
	// copies them first (set() does). Defined in core/array_private.h.
	inline const Variant *_get_ptr(int p_idx) const;
	inline Variant *_get_ptrw(int p_idx);
	// For the same paths: p_count more shares of a shared array's record
	// taken at once, for as many values about to hold this array's bits.
	// This array holds a share, so the count is not 0 and no conditional
	// increment is needed. Defined in core/array_private.h.
	inline void _take_shares(uint32_t p_count) const;
	// Whether another value holds a share of this array's record too, so
	// that dropping this one frees nothing. Defined in core/array_private.h.
	inline bool _held_elsewhere() const;
	// is_shared() and operator== in line, for the same paths, which ask
	// them on most nested steps. Defined in core/array_private.h.
	inline bool _shared_record() const;
	inline bool _same_record(const Array &p_array) const;
	// p_count shares of this array's record dropped at once, for as many
	// values that held its bits and forget them without their own release:
	// the record is freed when they were the last, as the last of p_count
	// releases frees it. This array's own bits are to be forgotten too.
	void _drop_shares(uint32_t p_count) const;
	// For the same paths: `rows[i]["name"]` read where it lies. When the
	// element at p_idx is a dictionary holding a value under the text key
	// p_key (found as Dictionary::_text_getptr finds it), that value is
	// copied into r_dst, which holds a plain value or a text, whose release
	// runs nothing; false, with nothing written, for anything else.
	bool _element_field_read(int p_idx, const Variant &p_key, Variant *r_dst) const;

	int size() const;
	bool empty() const;
	void clear();

	bool is_shared() const;

	bool operator==(const Array &p_array) const;

	uint32_t hash() const;
	void operator=(const Array &p_array);

	void push_back(const Variant &p_value);
	Error resize(int p_new_size);

	void insert(int p_pos, const Variant &p_value);
	void remove(int p_pos);

	void sort();
	void sort_custom(Object *p_obj, const StringName &p_function);
	void invert();

	int find(const Variant &p_value) const;
	void erase(const Variant &p_value);

	Array(const Array &p_from);
	Array(bool p_shared = false);
	~Array();
};

#endif // ARRAY_H
