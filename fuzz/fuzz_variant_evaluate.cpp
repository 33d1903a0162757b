// Variant::evaluate over every operator with operands decoded from the
// input (two values in the binary form), plus the container operations that
// walk values: hash, ==, <, the text forms and interpolation. Nothing may
// crash, read out of bounds or hit undefined behaviour (UBSan is fatal).

#include "core/io/marshalls.h"
#include "fuzz/fuzz_core_setup.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 2) {
		return 0;
	}
	const int op = p_data[0] % (Variant::OP_MAX + 2);
	const float weight = (int8_t)p_data[1] / 16.0f;
	Variant a, b;
	int used = 0;
	if (decode_variant(a, p_data + 2, (int)p_size - 2, &used) != OK) {
		return 0;
	}
	if (used < (int)p_size - 2) {
		decode_variant(b, p_data + 2 + used, (int)p_size - 2 - used);
	}
	Variant res;
	bool valid = false;
	Variant::evaluate((Variant::Operator)op, a, b, res, valid);
	Variant::evaluate((Variant::Operator)op, b, a, res, valid);
	(void)a.hash();
	(void)(a == b);
	(void)(a < b);
	(void)String(a);
	(void)a.get_construct_string();
	Variant::interpolate(a, b, weight, res);
	bool in_valid = false;
	(void)a.in(b, &in_valid);
	return 0;
}
