// PackedDataContainer over arbitrary bytes: size, lookups and iteration stay
// inside the buffer and end. Model oracle: the tree read back through the
// script-facing reads, packed again and read back again, is the same tree.

#include "core/core_string_names.h"
#include "core/dictionary.h"
#include "core/object_type_db.h"
#include "core/packed_data_container.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdlib>

// The tree as plain values, through iteration and keyed reads only. False
// when it cannot be read whole (damage, or offsets that loop back).
static bool unpack(const Variant &p_v, Variant &r_out, int p_depth, int &r_budget) {
	if (--r_budget < 0 || p_depth > 32) {
		return false;
	}
	Object *o = p_v;
	Ref<PackedDataContainerRef> ref = p_v;
	if (!o && p_v.get_type() == Variant::ARRAY) {
		// A container stored whole (an encoded value in the buffer) packs
		// again as the container it is, its contents read the same way.
		Array src = p_v, arr;
		for (int i = 0; i < src.size(); i++) {
			Variant out;
			if (!unpack(src[i], out, p_depth + 1, r_budget)) {
				return false;
			}
			arr.push_back(out);
		}
		r_out = arr;
		return true;
	}
	if (!o && p_v.get_type() == Variant::DICTIONARY) {
		Dictionary src = p_v, d;
		List<Variant> keys;
		src.get_key_list(&keys);
		for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
			// A key holding a NaN equals nothing, itself included, so no
			// keyed read finds it: not in this dictionary (the read below
			// would add a nil entry and answer that) and not in the packed
			// one, where the read fails. Such a tree cannot be read whole.
			if (E->get() != E->get()) {
				return false;
			}
			Variant plain_key, out;
			if (!unpack(E->get(), plain_key, p_depth + 1, r_budget) || plain_key.get_type() == Variant::ARRAY || plain_key.get_type() == Variant::DICTIONARY ||
			    !unpack(src[E->get()], out, p_depth + 1, r_budget)) {
				return false;
			}
			d[plain_key] = out;
		}
		r_out = d;
		return true;
	}
	if (!o) {
		// Packing stores RIDs and objects as nil: compare them as nil too.
		bool as_nil = p_v.get_type() == Variant::_RID || p_v.get_type() == Variant::OBJECT;
		r_out = as_nil ? Variant() : p_v;
		return true;
	}
	bool dict = ref.ptr() ? ref->_is_dictionary() : false;
	Array arr;
	Dictionary d;
	Variant it;
	bool valid = true;
	int index = 0;
	if (p_v.iter_init(it, valid)) {
		do {
			Variant key = p_v.iter_get(it, valid);
			if (!valid) {
				return false;
			}
			Variant inner = dict ? o->getvar(key, &valid) : o->getvar(index, &valid);
			Variant out;
			if (!valid || !unpack(inner, out, p_depth + 1, r_budget)) {
				return false;
			}
			if (dict) {
				Variant plain_key;
				if (!unpack(key, plain_key, p_depth + 1, r_budget) || plain_key.get_type() == Variant::ARRAY || plain_key.get_type() == Variant::DICTIONARY) {
					return false;
				}
				d[plain_key] = out;
			} else {
				arr.push_back(out);
			}
			index++;
		} while (valid && p_v.iter_next(it, valid));
	}
	if (!valid) {
		return false;
	}
	r_out = dict ? Variant(d) : Variant(arr);
	return true;
}

// Deep equality of plain trees; leaves compare by value, or by hash so that
// a NaN equals itself.
static bool same(const Variant &a, const Variant &b, int p_depth = 0) {
	if (a.get_type() != b.get_type() || p_depth > 40) {
		return false;
	}
	if (a.get_type() == Variant::ARRAY) {
		Array x = a, y = b;
		if (x.size() != y.size()) {
			return false;
		}
		for (int i = 0; i < x.size(); i++) {
			if (!same(x[i], y[i], p_depth + 1)) {
				return false;
			}
		}
		return true;
	}
	if (a.get_type() == Variant::DICTIONARY) {
		Dictionary x = a, y = b;
		if (x.size() != y.size()) {
			return false;
		}
		List<Variant> keys;
		x.get_key_list(&keys);
		for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
			if (!y.has(E->get()) || !same(x[E->get()], y[E->get()], p_depth + 1)) {
				return false;
			}
		}
		return true;
	}
	return a == b || a.hash() == b.hash();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	CoreStringNames::create();
	ObjectTypeDB::init();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<Resource>();
	ObjectTypeDB::register_type<PackedDataContainer>();
	ObjectTypeDB::register_virtual_type<PackedDataContainerRef>();
	// Shut down as the engine does, so the leak check at exit sees nothing.
	atexit([]() {
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	Ref<PackedDataContainer> pdc;
	pdc.instance();
	DVector<uint8_t> bytes;
	bytes.resize((int)p_size);
	{
		DVector<uint8_t>::Write w = bytes.write();
		if (p_size) {
			memcpy(w.ptr(), p_data, p_size);
		}
	}
	pdc->set("__data__", bytes);
	pdc->size();
	bool valid;
	pdc->getvar(0, &valid);
	pdc->getvar("k", &valid);

	Variant root(pdc.get_ref_ptr());
	Variant tree;
	int budget = 2000;
	if (pdc->size() < 0 || !unpack(root, tree, 0, budget)) {
		return 0;
	}
	Ref<PackedDataContainer> again;
	again.instance();
	if (again->pack(tree) != OK) {
		return 0;
	}
	Variant tree2;
	budget = 4000;
	if (!unpack(Variant(again.get_ref_ptr()), tree2, 0, budget) || !same(tree, tree2)) {
		abort();
	}
	return 0;
}
