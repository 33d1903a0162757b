// Array: a counted record around a copy-on-write Vector<Variant>.
//
// Invariants: a non-shared record is pointed at by exactly one Array; a
// shared record by any number. The count only rises through a conditional
// increment, so a record whose count reached 0 is never revived.
#include "core/array.h"

#include "core/array_private.h"
#include "core/dictionary_private.h"
#include "core/error_macros.h"
#include "core/core_string_names.h"
#include "core/object.h"
#include "core/object_type_db.h"
#include "core/reference.h"
#include "core/script_language.h"
#include "core/sort_guarded.h"
#include "core/variant.h"
#include "core/vector.h"

#include <atomic>

// The record of an array whose own record could not be allocated: always
// empty and never freed. Every Array pointing at it reads as empty; an
// operation that would add elements first tries to get a record of its own,
// and is refused with an error when that fails too.
static ArrayPrivate *_array_empty_record() {
	static ArrayPrivate record{ { 1 }, Vector<Variant>(), false };
	return &record;
}

// A fresh record (count 1), or the empty record after reporting the failure.
static ArrayPrivate *_array_new_record(bool p_shared) {
	void *mem = memalloc(sizeof(ArrayPrivate));
	if (!mem) {
		PRINT_ERROR("Out of memory: an array was left empty.");
		return _array_empty_record();
	}
	ArrayPrivate *p = memnew_placement(mem, ArrayPrivate);
	p->refcount.store(1);
	p->shared = p_shared;
	return p;
}

// Gives an array on the empty record one of its own; false when that failed.
bool Array::_own_record() {
	if (_p != _array_empty_record()) {
		return true;
	}
	ArrayPrivate *p = _array_new_record(false);
	if (p == _array_empty_record()) {
		return false;
	}
	_p = p;
	return true;
}

// Conditional increment: never raises a count of 0.
static bool _ref_acquire(std::atomic<uint32_t> &p_count) {
	uint32_t c = p_count.load(std::memory_order_relaxed);
	while (c != 0) {
		if (p_count.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) {
			return true;
		}
	}
	return false;
}

void Array::_ref(const Array &p_from) const {
	ArrayPrivate *_fp = p_from._p;
	CHECK_COND(!_fp);
	if (_fp == _p) {
		return;
	}
	if (_fp == _array_empty_record()) {
		_unref();
		_p = _fp;
		return;
	}
	bool success = _ref_acquire(_fp->refcount);
	CHECK_COND(!success);

	_unref();

	if (_fp->shared) {
		_p = _fp;
		return;
	}

	_p = _array_new_record(false);
	if (_p != _array_empty_record()) {
		_p->array = _fp->array;
	}

	if (_fp->refcount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
		memdelete(_fp);
	}
}

void Array::_unref() const {
	if (!_p || _p == _array_empty_record()) {
		_p = nullptr;
		return;
	}
	if (_p->refcount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
		memdelete(_p);
	}
	_p = nullptr;
}

void Array::_drop_shares(uint32_t p_count) const {
	if (!_p || _p == _array_empty_record()) {
		return; // none held, or the record that is never counted down
	}
	if (_p->refcount.fetch_sub(p_count, std::memory_order_acq_rel) == p_count) {
		memdelete(_p);
	}
}

bool Array::_element_field_read(int p_idx, const Variant &p_key, Variant *r_dst) const {
	const Variant *const e = _get_ptr(p_idx);
	const Variant *const found = e && e->get_type() == Variant::DICTIONARY ? e->_dictionary_unchecked()._text_getptr(p_key) : nullptr;
	if (!found) {
		return false;
	}
	*r_dst = *found;
	return true;
}

Variant &Array::operator[](int p_idx) {
	return _p->array[p_idx];
}

const Variant &Array::operator[](int p_idx) const {
	return _p->array.get(p_idx);
}

int Array::size() const {
	return _p->array.size();
}

bool Array::empty() const {
	return _p->array.empty();
}

void Array::clear() {
	// The list is empty before its elements go: an element's release may
	// run code that reaches this list again (an object in the list that
	// clears it when it goes), which then finds nothing left to drop. The
	// copy shares the block; the elements go with it.
	const Vector<Variant> old = _p->array;
	_p->array.clear();
}

bool Array::is_shared() const {
	return _p->shared;
}

bool Array::operator==(const Array &p_array) const {
	return _p == p_array._p;
}

// Walking the elements recurses through Variant::hash; a container that
// holds itself is cut off by Variant's nesting limit.
uint32_t Array::hash() const {
	uint32_t h = 177573; // 5381 * 33: one djb2 step from the usual start.
	const int n = _p->array.size();
	for (int i = 0; i < n; i++) {
		h = h * 33 + _p->array.get(i).hash();
	}
	return h;
}

void Array::operator=(const Array &p_array) {
	_ref(p_array);
}

void Array::push_back(const Variant &p_value) {
	// The vector takes its element by value, so the copy is made before
	// the append may move the elements p_value may be one of. An array on
	// the empty record has no elements.
	if (_ERR_UNLIKELY(_p == _array_empty_record()) && !_own_record()) {
		return;
	}
	// Room at hand: copied into it once, instead of into push_back's
	// argument and from there into the block.
	if (_p->array._append_in_room(p_value)) {
		return;
	}
	_p->array.push_back(p_value);
}

Error Array::resize(int p_new_size) {
	if (p_new_size > 0 && !_own_record()) {
		return ERR_OUT_OF_MEMORY;
	}
	return _p->array.resize(p_new_size);
}

// insert() and remove() give Vector's results with the values that follow
// moved by their bytes (a value stays valid when its bytes move; see
// swap(Variant &, Variant &)) instead of assigned one by one, which takes and
// drops a count for each. Indexes out of range go to Vector's, which reports
// them.
void Array::insert(int p_pos, const Variant &p_value) {
	Variant v = p_value;
	if (p_pos == 0 && !_own_record()) {
		return;
	}
	Vector<Variant> &a = _p->array;
	const int len = a.size();
	if (p_pos < 0 || p_pos > len) {
		a.insert(p_pos, v);
		return;
	}
	// The assignments Vector's makes each drop a second share of the value
	// beside it, and the last one the nil the resize made: none runs code.
	if (a.resize(len + 1) != OK) {
		return;
	}
	Variant *const e = a.ptr(); // a grown block is a private one
	memmove((void *)&e[p_pos + 1], (const void *)&e[p_pos], (size_t)(len - p_pos) * sizeof(Variant));
	memcpy((void *)&e[p_pos], (const void *)&v, sizeof(Variant));
	new (&v) Variant();
}

void Array::erase(const Variant &p_value) {
	int idx = find(p_value);
	if (idx >= 0) {
		remove(idx);
	}
}

int Array::find(const Variant &p_value) const {
	if (p_value.get_type() == Variant::INT) {
		// An int equals only an int of its value (see Variant::operator==):
		// one test of the kind and the bits per element.
		const Variant *const e = _p->array.ptr();
		const int n = _p->array.size();
		const int32_t v = p_value._int_unchecked();
		for (int i = 0; i < n; i++) {
			if (e[i].get_type() == Variant::INT && e[i]._int_unchecked() == v) {
				return i;
			}
		}
		return -1;
	}
	if (p_value.get_type() == Variant::STRING) {
		// Texts of other lengths are passed over without comparing them.
		const Variant *const e = _p->array.ptr();
		const int n = _p->array.size();
		const String &t = p_value._string_unchecked();
		const int length = t.length();
		for (int i = 0; i < n; i++) {
			if (e[i].get_type() == Variant::STRING && e[i]._string_unchecked().length() == length && e[i]._string_unchecked() == t) {
				return i;
			}
		}
		return -1;
	}
	if (p_value.get_type() == Variant::OBJECT) {
		// An object equals an object of the same address (both may be null).
		const Variant *const e = _p->array.ptr();
		const int n = _p->array.size();
		const Object *const o = p_value;
		for (int i = 0; i < n; i++) {
			if (e[i].get_type() == Variant::OBJECT && (const Object *)e[i] == o) {
				return i;
			}
		}
		return -1;
	}
	return _p->array.find(p_value);
}

void Array::remove(int p_pos) {
	Vector<Variant> &a = _p->array;
	const Vector<Variant> &read = a;
	const int len = a.size();
	if (p_pos < 0 || p_pos >= len) {
		a.remove(p_pos);
		return;
	}
	Variant *const e = &a.operator[](p_pos) - p_pos; // a private block
	if (e != read.ptr()) {
		return; // the copy failed and operator[] reported it
	}
	// The removed value is taken out and dropped last, once the list holds
	// what it will hold: its drop may run code (a counted object's last
	// count frees it), which may read or grow the list. The last slot,
	// whose bytes moved one down, is made nil and dropped by Vector's
	// remove of it, which shrinks the block as its own remove would.
	alignas(Variant) unsigned char removed[sizeof(Variant)];
	memcpy(removed, (const void *)&e[p_pos], sizeof(Variant));
	memmove((void *)&e[p_pos], (const void *)&e[p_pos + 1], (size_t)(len - 1 - p_pos) * sizeof(Variant));
	new (&e[len - 1]) Variant();
	a.remove(len - 1);
	reinterpret_cast<Variant *>(removed)->~Variant();
}

void Array::set(int p_idx, const Variant &p_value) {
	// The vector reports an index out of range and then writes only its
	// scratch element.
	Variant v = p_value;
	_p->array.set(p_idx, v);
}

const Variant &Array::get(int p_idx) const {
	return operator[](p_idx);
}

// "<" between two values as a script sees it: evaluate's OP_LESS, an
// unaccepted pair counting as not less. Ints and reals are decided inline,
// since a sort of numbers is the common case.
struct _ArrayVariantSort {
	bool operator()(const Variant &p_l, const Variant &p_r) const {
		const Variant::Type lt = p_l.get_type();
		const Variant::Type rt = p_r.get_type();
		if (lt == Variant::INT && rt == Variant::INT) {
			return (int)p_l < (int)p_r;
		}
		if (lt == Variant::REAL && rt == Variant::REAL) {
			return (double)p_l < (double)p_r;
		}
		bool valid = false;
		Variant res;
		Variant::evaluate(Variant::OP_LESS, p_l, p_r, res, valid);
		if (!valid) {
			return false;
		}
		return res;
	}
};

void Array::sort() {
	const int n = _p->array.size();
	if (n < 2) {
		return;
	}
	_ArrayVariantSort less;
	sort_guarded(&_p->array[0], n, less);
}

// A script method as comparator. The object may be freed by the method it
// runs, so before every call it is checked to be still the object of its
// instance ID (looked up again only when an object was removed since the
// last look); once it is gone every answer is "not less".
// The script instance's own function of the name is called as Object::call
// reaches it (under the same call lock, for an object that is no
// Reference), the instance keeping what it found in `kept` for the next
// comparison (see Object::call_kept); a class that replaces Object::call,
// and a name the instance has no function of, go through Object::call.
// The two elements compared lie in the sort's private copy, which nothing
// the method runs can reach, and a counted object is held (`held`) while
// others hold it too, so the instance may use both without counts of its
// own. When a call leaves the sort the only holder, the hold ends there:
// the object goes where a call holding its own count would have let it go.
struct _ArrayVariantSortCustom {
	mutable Object *obj;
	uint32_t id;
	StringName func;
	mutable uint64_t kept = 0;
	mutable uint64_t removals = 0; // ObjectDB::removals when obj was last found
	mutable Ref<Reference> held;
	bool kept_calls = false; // see Object::call_kept

	bool operator()(const Variant &p_l, const Variant &p_r) const {
		if (!obj) {
			return false;
		}
		const uint64_t now = ObjectDB::removals.load(std::memory_order_relaxed);
		if (now != removals) {
			// Read before the lookup: a removal after it moves the count.
			removals = now;
			if (ObjectDB::get_instance(id) != obj) {
				obj = nullptr; // an ID is never given again
				return false;
			}
		}
		const Variant *args[2] = { &p_l, &p_r };
		Variant::CallError err;
		Variant ret;
		const int what_held = ScriptInstance::CALL_ARGS_HELD | (held.is_valid() ? ScriptInstance::CALL_OWNER_HELD : 0);
		bool ran = false;
		if (kept_calls) {
			// A Reference's instance straight away: Object::call_kept would
			// only hand it on.
			ScriptInstance *const si = obj->is_counted() ? obj->get_script_instance() : nullptr;
			ran = si ? si->call_kept(func, kept, args, 2, ret, err, what_held) : obj->call_kept(func, kept, args, 2, ret, err, what_held);
		}
		if (!ran) {
			Variant called = obj->call(func, args, 2, err);
			swap(ret, called);
		}
		if (held.is_valid() && held->reference_get_count() == 1) {
			held.unref();
		}
		bool res = ret;
		if (err.error != Variant::CallError::CALL_OK) {
			res = false;
		}
		return res;
	}
};

void Array::sort_custom(Object *p_obj, const StringName &p_function) {
	CHECK_NULL(p_obj);
	const int n = _p->array.size();
	if (n < 2) {
		return;
	}
	_ArrayVariantSortCustom less;
	less.removals = ObjectDB::removals.load(std::memory_order_relaxed);
	less.obj = ObjectDB::get_instance(p_obj->get_instance_ID()) == p_obj ? p_obj : nullptr;
	less.id = p_obj->get_instance_ID();
	less.func = p_function;
	if (less.obj && p_obj->is_counted() && static_cast<Reference *>(p_obj)->is_referenced()) {
		less.held = Ref<Reference>(static_cast<Reference *>(p_obj));
	}
	less.kept_calls = less.obj && p_function != CoreStringNames::singleton->free_func && !ObjectTypeDB::overrides_call(p_obj->get_type_name());
	// The method may change or free this array's storage while it runs, so
	// the sort works on a private copy that replaces the elements at the end.
	Vector<Variant> work = _p->array;
	sort_guarded(&work[0], n, less);
	_p->array = work;
}

void Array::invert() {
	const int n = _p->array.size();
	if (n < 2) {
		return;
	}
	Variant *p = &_p->array[0];
	for (int i = 0; i < n / 2; i++) {
		Variant t = p[i];
		p[i] = p[n - i - 1];
		p[n - i - 1] = t;
	}
}

Array::Array(const Array &p_from) {
	_p = nullptr;
	_ref(p_from);
}

Array::Array(bool p_shared) {
	_p = _array_new_record(p_shared);
}

Array::~Array() {
	_unref();
}
