// Variant get/set/get_named/set_named with odd keys and values: a base value,
// a key and a value decoded from the input in the binary form. Reads and
// writes must stay inside the held value whatever the key (negative, huge,
// NaN, of any kind) and whatever the value.

#include "core/io/marshalls.h"
#include "core/object.h"
#include "fuzz/fuzz_core_setup.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

static const uint8_t *_next(const uint8_t *p_data, size_t &r_size, Variant &r_value) {
	int used = 0;
	if (r_size < 4 || decode_variant(r_value, p_data, (int)r_size, &used) != OK) {
		r_size = 0;
		return p_data;
	}
	used = used > (int)r_size ? (int)r_size : used;
	r_size -= used;
	return p_data + used;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	Variant base, key, value;
	p_data = _next(p_data, p_size, base);
	p_data = _next(p_data, p_size, key);
	_next(p_data, p_size, value);
	bool valid = false;
	(void)base.get(key, &valid);
	const StringName name = String(key);
	(void)base.get_named(name, &valid);
	Variant copy = base;
	copy.set(key, value, &valid);
	copy.set_named(name, value, &valid);
	Variant it;
	if (copy.iter_init(it, valid)) {
		for (int i = 0; i < 64; i++) {
			(void)copy.iter_get(it, valid);
			if (!copy.iter_next(it, valid)) {
				break;
			}
		}
	}
	List<PropertyInfo> props;
	copy.get_property_list(&props);
	return 0;
}
