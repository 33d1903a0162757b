// A dictionary's value read under a key, worked on with numbers and written
// back under the same key, as one step: `h[i] = h[i] * 0.5 + h[i + 1] * 0.25`,
// `d[i] = (d[i] + d[j]) % 1000` (GET_KEYED_UPDATE_IN_FORM; see
// OV_EXEC_OPCODE_LIST). Compiled on its own, out of the interpreter's batch:
// code added beside the dispatch loop changes what the compiler inlines
// into it.

#include "modules/ovscript/ov_script.h"

#include "core/array_private.h"
#include "core/dictionary_private.h"

#include <cstring>

namespace {

// The slot a run form's stack operand word names, as the interpreter finds
// it: the word's 32 bits less the sign bit, as an offset from p_stack.
inline Variant *keyed_slot(const Variant *p_stack, int32_t p_word) {
	return (Variant *)((uintptr_t)p_stack + (uintptr_t)(uint32_t)p_word - (uintptr_t)0x80000000u);
}

// Nil, bool, int, real and the other kinds with nothing to release.
inline bool keyed_plain(const Variant *p_v) {
	return (uint32_t)p_v->get_type() <= (uint32_t)Variant::REAL || p_v->_is_pod();
}

inline void keyed_put_kind(Variant *p_v, Variant::Type p_kind) {
	memcpy((void *)p_v, &p_kind, sizeof(p_kind));
}

// An operator's int or real result into its slot as the operator's own
// step puts it there (the kind, then the value's bytes); false, with
// nothing written, when the slot holds a value to release.
inline bool keyed_put_int(Variant *p_dst, int32_t p_value) {
	if (p_dst->get_type() != Variant::INT) {
		if (!keyed_plain(p_dst)) {
			return false;
		}
		keyed_put_kind(p_dst, Variant::INT);
	}
	memcpy((uint8_t *)p_dst + 8, &p_value, sizeof(p_value));
	return true;
}

inline bool keyed_put_real(Variant *p_dst, double p_value) {
	if (p_dst->get_type() != Variant::REAL) {
		if (!keyed_plain(p_dst)) {
			return false;
		}
		keyed_put_kind(p_dst, Variant::REAL);
	}
	memcpy((uint8_t *)p_dst + 8, &p_value, sizeof(p_value));
	return true;
}

inline bool keyed_num(Variant::Type p_type) {
	return p_type == Variant::INT || p_type == Variant::REAL;
}

inline double keyed_as_real(const Variant *p_v) {
	return p_v->get_type() == Variant::REAL ? p_v->_real_unchecked() : (double)p_v->_int_unchecked();
}

// + - * / % (p_which 0 to 4) of two ints as the int operators work them
// out, wrapping at 32 bits; false for a zero divisor, which the stored
// operator reports.
inline bool keyed_int_result(int p_which, int32_t p_x, int32_t p_y, int32_t *r_value) {
	switch (p_which) {
		case 0:
			*r_value = (int32_t)((uint32_t)p_x + (uint32_t)p_y);
			return true;
		case 1:
			*r_value = (int32_t)((uint32_t)p_x - (uint32_t)p_y);
			return true;
		case 2:
			*r_value = (int32_t)((uint32_t)p_x * (uint32_t)p_y);
			return true;
		case 3:
			if (p_y == 0) {
				return false;
			}
			*r_value = p_y == -1 ? (int32_t)(0u - (uint32_t)p_x) : p_x / p_y; // INT_MIN / -1 wraps to INT_MIN
			return true;
		default:
			if (p_y == 0) {
				return false;
			}
			*r_value = p_y == -1 ? 0 : p_x % p_y;
			return true;
	}
}

// The element GET_IN_FORM finds where it lies: a dictionary's slot (none
// for packed int values, which _dense_get_int reads), a list's element in
// range; else null.
inline const Variant *keyed_element(const Variant *p_container, const Variant *p_index) {
	if (p_container->get_type() == Variant::DICTIONARY) {
		const Dictionary &d = p_container->_dictionary_unchecked();
		const Variant *found = p_index->get_type() == Variant::INT ? d._dense_getptr(p_index->_int_unchecked()) : nullptr;
		return found || d._dense_is_packed() ? found : d.getptr(*p_index);
	}
	if (p_container->get_type() == Variant::ARRAY && p_index->get_type() == Variant::INT) {
		return static_cast<const Array &>(p_container->_array_unchecked())._get_ptr(p_index->_int_unchecked());
	}
	return nullptr;
}

// A read of p_container at p_index into the plain slot p_dst, as GET_IN_FORM
// makes it when it writes nothing that needs a release: the value's slot in
// r_slot, or the packed int's place in r_packed when this copy may write it
// there (see Dictionary::_packed_int_slot), else both null. False, with
// nothing written, for anything else (a missing key, a value to copy with
// its count, a slot holding one), which the stored GET runs and reports.
__attribute__((always_inline)) inline bool keyed_read(const Variant *p_container, const Variant *p_index, Variant *p_dst, const Variant **r_slot, int32_t **r_packed) {
	if (!keyed_plain(p_dst)) {
		return false;
	}
	*r_slot = nullptr;
	*r_packed = nullptr;
	if (p_container->get_type() == Variant::DICTIONARY && p_index->get_type() == Variant::INT) {
		Dictionary &d = const_cast<Dictionary &>(p_container->_dictionary_unchecked());
		const int32_t k = p_index->_int_unchecked();
		if (const Variant *const found = d._dense_getptr(k)) {
			if (!keyed_plain(found)) {
				return false;
			}
			*r_slot = found;
			memcpy((void *)p_dst, (const void *)found, sizeof(Variant));
			return true;
		}
		if (int32_t *const packed = d._packed_int_slot(k)) {
			*r_packed = packed;
			keyed_put_kind(p_dst, Variant::INT);
			memcpy((uint8_t *)p_dst + 8, packed, sizeof(int32_t));
			return true;
		}
	}
	const Variant *const found = keyed_element(p_container, p_index);
	if (found) {
		if (!keyed_plain(found)) {
			return false;
		}
		*r_slot = found;
		memcpy((void *)p_dst, (const void *)found, sizeof(Variant));
		return true;
	}
	int32_t v;
	if (p_container->get_type() == Variant::DICTIONARY && p_index->get_type() == Variant::INT &&
	    p_container->_dictionary_unchecked()._dense_get_int(p_index->_int_unchecked(), &v)) {
		keyed_put_kind(p_dst, Variant::INT);
		memcpy((uint8_t *)p_dst + 8, &v, sizeof(v));
		return true;
	}
	return false;
}

} // namespace

// GET_KEYED_UPDATE_IN_FORM at p_words: the GET of d[k] into
// its temporary, the steps after it (operators of ints and reals into stack
// slots, reads of lists and dictionaries), then the SET of d[k], all run
// here as their own steps run them, in their order. The value the GET found
// in its slot is written back into that slot, which none of the steps
// between can move (they read containers and write numbers into stack
// slots, never d's nor k's), when the dictionary's record is this copy's
// alone or shared, as the SET's own lookup would find it; packed int values
// go back through the SET's own packed write. The words run: all of them;
// those before the first step that cannot be run so (an operand of another
// kind, a zero divisor, a missing key, a slot holding a value to release,
// a write that copies the record first or releases what it replaces),
// which then runs as it is, with the steps after it; 0, with nothing
// written, when that is the GET.
int OVFunction::_keyed_update(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const {
	(void)p_instance; // no operand is a member (see _make_keyed_update_forms)
	// The form checked that d, k and the temporaries are stack slots.
	const Variant *const dict = keyed_slot(p_stack, p_words[1]);
	const Variant *const key = keyed_slot(p_stack, p_words[2]);
	if (dict->get_type() != Variant::DICTIONARY) {
		return 0;
	}
	const Variant *held = nullptr;
	int32_t *held_packed = nullptr;
	if (!keyed_read(dict, key, keyed_slot(p_stack, p_words[3]), &held, &held_packed)) {
		return 0;
	}
	// Kept here: the steps' writes into the stack could alias it for the
	// compiler, which would load it again at every operand. The form
	// checked that every operand is a stack slot or a constant in range.
	const Variant *const constants = _constants_ptr;
	auto operand = [&](int32_t p_word) -> const Variant * {
		return __builtin_expect(p_word < 0, 1) ? keyed_slot(p_stack, p_word) : constants + ((uint32_t)p_word & ADDR_MAX_INDEX);
	};
	auto real_result = [](uint32_t p_which, double p_x, double p_y) {
		return p_which == 0 ? p_x + p_y : p_which == 1 ? p_x - p_y : p_which == 2 ? p_x * p_y : p_x / p_y;
	};
	const int32_t *w = p_words + 4;
	for (;;) {
		const int32_t op = w[0];
		uint32_t which = (uint32_t)(op - OPCODE_OPERATOR_ADD);
		if (which <= 4) {
			// + - * / % of two operands.
			const Variant *const a = operand(w[2]);
			const Variant *const b = operand(w[3]);
			Variant *const dst = keyed_slot(p_stack, w[4]);
			const Variant::Type ta = a->get_type();
			const Variant::Type tb = b->get_type();
			if (ta == Variant::REAL && tb == Variant::REAL && which < 4) {
				if (!keyed_put_real(dst, real_result(which, a->_real_unchecked(), b->_real_unchecked()))) {
					break;
				}
			} else if (ta == Variant::INT && tb == Variant::INT) {
				int32_t r;
				if (!keyed_int_result((int)which, a->_int_unchecked(), b->_int_unchecked(), &r) || !keyed_put_int(dst, r)) {
					break;
				}
			} else if (which < 4 && keyed_num(ta) && keyed_num(tb)) {
				if (!keyed_put_real(dst, real_result(which, keyed_as_real(a), keyed_as_real(b)))) {
					break;
				}
			} else {
				break;
			}
			w += 5;
			continue;
		}
		which = (uint32_t)(op - OPCODE_OPERATOR_ADD_INT);
		if (which <= 4) {
			// The same with an int constant, its value the second
			// operand's word (nonzero for / and %).
			const Variant *const a = operand(w[2]);
			Variant *const dst = keyed_slot(p_stack, w[4]);
			const int32_t k = w[3];
			if (a->get_type() == Variant::INT) {
				int32_t r;
				if (!keyed_int_result((int)which, a->_int_unchecked(), k, &r) || !keyed_put_int(dst, r)) {
					break;
				}
			} else if (a->get_type() == Variant::REAL && which < 4) {
				if (!keyed_put_real(dst, real_result(which, a->_real_unchecked(), (double)k))) {
					break;
				}
			} else {
				break;
			}
			w += 5;
			continue;
		}
		// A GET, or one this form marked as the head of a run of its own
		// (`d[k] = d[k] % m + d[k]`), a GET here.
		if (op == OPCODE_GET_IN_FORM || op == OPCODE_GET_KEYED_UPDATE_IN_FORM) {
			const Variant *slot;
			int32_t *packed;
			if (!keyed_read(operand(w[1]), operand(w[2]), keyed_slot(p_stack, w[3]), &slot, &packed)) {
				break;
			}
			w += 4;
			continue;
		}
		if (op != OPCODE_SET_IN_FORM) {
			break;
		}
		// The SET of d[k], which the form checked is the last step.
		const Variant *const value = operand(w[3]);
		// A packed int written back where the GET read it, as the SET's
		// packed write puts it there (the key is held, and this copy may
		// write the record in place).
		if (held_packed && value->get_type() == Variant::INT) {
			*held_packed = value->_int_unchecked();
			return (int)(w - p_words) + 4;
		}
		Dictionary &d = const_cast<Dictionary &>(dict->_dictionary_unchecked());
		if (key->get_type() == Variant::INT && value->get_type() == Variant::INT && d._dense_set_int(key->_int_unchecked(), value->_int_unchecked())) {
			return (int)(w - p_words) + 4;
		}
		// The SET's own lookup of an int key would find this slot again.
		if (held && key->get_type() == Variant::INT && keyed_plain(value) && (d._shared_record() || !d._held_elsewhere())) {
			memcpy((void *)const_cast<Variant *>(held), (const void *)value, sizeof(Variant));
			return (int)(w - p_words) + 4;
		}
		break;
	}
	return (int)(w - p_words);
}

// Marks GET_IN_FORM steps of d[k] into a temporary followed by steps
// _keyed_update runs (operators of the plain and int-constant forms
// + - * / %, GET_IN_FORM reads, each into a stack slot that is neither d nor
// k), up to the SET_IN_FORM of d[k], as GET_KEYED_UPDATE_IN_FORM. d and k
// are stack slots. Only the first step's
// form changes: a jump into the steps after it runs them as they are. Made
// last, over GETs no other form took.
void OVFunction::_make_keyed_update_forms(int32_t *p_x, const uint8_t *p_is_start) {
	const int size = code.size();
	const int32_t *const c = code.ptr();
	// A step's result slot, a stack slot apart from d and k.
	auto result_ok = [&](int p_word_at, int32_t p_d, int32_t p_k) {
		return p_x[p_word_at] < 0 && c[p_word_at] != p_d && c[p_word_at] != p_k;
	};
	// An operand _keyed_update reads without a test: a stack slot or a
	// constant in range.
	auto operand_ok = [&](int p_word_at) {
		return p_x[p_word_at] < 0 || (((uint32_t)p_x[p_word_at] >> ADDR_BITS) == ADDR_CONST && (int)((uint32_t)p_x[p_word_at] & ADDR_MAX_INDEX) < constants.size());
	};
	for (int ip = 0; ip + 4 <= size; ip++) {
		if (!p_is_start[ip] || p_x[ip] != OPCODE_GET_IN_FORM || c[ip] != OPCODE_GET || p_x[ip + 1] >= 0 || p_x[ip + 2] >= 0) {
			continue;
		}
		const int32_t d = c[ip + 1];
		const int32_t k = c[ip + 2];
		if (d == k || !result_ok(ip + 3, d, k) || (!exec_aux.empty() && exec_aux[ip + 2] != 0)) {
			continue;
		}
		// At most this many steps between the GET and the SET.
		constexpr int MAX_STEPS = 16;
		int at = ip + 4;
		int steps = 0;
		bool marked = false;
		while (steps <= MAX_STEPS && at < size && p_is_start[at]) {
			const int32_t op = p_x[at];
			if (op == OPCODE_SET_IN_FORM && c[at] == OPCODE_SET && at + 4 <= size) {
				marked = steps > 0 && c[at + 1] == d && c[at + 2] == k && operand_ok(at + 3);
				break;
			}
			if (op == OPCODE_GET_IN_FORM && c[at] == OPCODE_GET && at + 4 <= size && operand_ok(at + 1) && operand_ok(at + 2) && result_ok(at + 3, d, k)) {
				at += 4;
			} else if (c[at] == OPCODE_OPERATOR && at + 5 <= size && (uint32_t)(op - OPCODE_OPERATOR_ADD) <= 4 && operand_ok(at + 2) && operand_ok(at + 3) &&
			           result_ok(at + 4, d, k)) {
				at += 5;
			} else if (c[at] == OPCODE_OPERATOR && at + 5 <= size && (uint32_t)(op - OPCODE_OPERATOR_ADD_INT) <= 4 && operand_ok(at + 2) && result_ok(at + 4, d, k)) {
				at += 5;
			} else {
				break;
			}
			steps++;
		}
		if (marked) {
			p_x[ip] = OPCODE_GET_KEYED_UPDATE_IN_FORM;
		}
	}
}
