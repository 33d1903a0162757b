// Variant::evaluate over every operator with operands decoded from the
// input (two values in the binary form), plus the container operations that
// walk values: hash, ==, <, the text forms and interpolation. Nothing may
// crash, read out of bounds or hit undefined behaviour (UBSan is fatal).
// Oracle: values that operator== calls equal hash alike (the rule dictionary
// keys rely on), checked on the two operands and on each result against
// both; and a text's hash, which its block keeps once found, is the one
// worked out afresh from its characters, for a string operand and for a
// copy of it edited in place by steps the input chooses (the operand keeps
// its own).

#include "core/io/marshalls.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdio>
#include <cstdlib>

static void check_equal_hash_alike(const Variant &p_a, const Variant &p_b) {
	if (p_a == p_b && p_a.hash() != p_b.hash()) {
		fprintf(stderr, "equal values of kind %d hash differently: %u, %u\n", (int)p_a.get_type(), p_a.hash(), p_b.hash());
		abort();
	}
}

static void check_text_hash(const String &p_s) {
	if (p_s.hash() != String::hash(p_s.c_str())) {
		fprintf(stderr, "the kept hash %u of a text of length %d is not its hash %u\n", p_s.hash(), p_s.length(), String::hash(p_s.c_str()));
		abort();
	}
}

// p_a's text copied and edited, its hash taken between the steps.
static void check_edited_text_hash(const String &p_a, const String &p_b, const uint8_t *p_steps, int p_count) {
	String s = p_a;
	check_text_hash(s);
	for (int i = 0; i < p_count; i++) {
		const int at = s.length() ? p_steps[i] % s.length() : 0;
		switch (p_steps[i] % 5) {
			case 0:
				s += p_b;
				break;
			case 1:
				s += (CharType)p_steps[i];
				break;
			case 2:
				if (s.length()) {
					s[at] = (CharType)(p_steps[i] & 7); // 0 among them
				}
				break;
			case 3:
				s.erase(at, 1 + (p_steps[i] >> 5));
				break;
			default:
				s = s + s;
				break;
		}
		check_text_hash(s);
	}
	check_text_hash(p_a);
}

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
	check_equal_hash_alike(a, b);
	Variant res;
	bool valid = false;
	Variant::evaluate((Variant::Operator)op, a, b, res, valid);
	check_equal_hash_alike(res, a);
	check_equal_hash_alike(res, b);
	Variant::evaluate((Variant::Operator)op, b, a, res, valid);
	(void)(a < b);
	(void)String(a);
	(void)a.get_construct_string();
	Variant::interpolate(a, b, weight, res);
	check_equal_hash_alike(res, a);
	check_equal_hash_alike(res, b);
	bool in_valid = false;
	(void)a.in(b, &in_valid);
	if (a.get_type() == Variant::STRING) {
		const String text = a;
		const String other = b.get_type() == Variant::STRING ? String(b) : String("+");
		check_edited_text_hash(text, other, p_data, (int)(p_size < 8 ? p_size : 8));
	}
	return 0;
}
