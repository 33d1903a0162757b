// Fields of dictionaries used as records, read under their constant names
// and compared or added in the same step: `if a.price < b.price:`,
// `c["paid"] += a.price` (GET_MEMBER_AS_INDEX_IN_FORM marked for them; see
// OV_EXEC_OPCODE_LIST); and counted under them, `a.stock -= 1`, `a.heat += 0.5`,
// `a["gold"] -= n + 1` (GET_UPDATE_IN_FORM). Compiled on its own, out of the
// interpreter's batch: code added beside the dispatch loop changes what the
// compiler inlines into it.

#include "modules/ovscript/ov_script.h"

#include "core/array_private.h"
#include "core/dictionary_private.h"

#include <cstring>

namespace {

// The slot a run form's stack operand word names, as the interpreter finds
// it: the word's 32 bits less the sign bit, as an offset from p_stack.
inline Variant *field_slot(const Variant *p_stack, int32_t p_word) {
	return (Variant *)((uintptr_t)p_stack + (uintptr_t)(uint32_t)p_word - (uintptr_t)0x80000000u);
}

// The record's value under p_key, to be counted in place: found in line
// when this copy may write the record as it is, else through _text_slot,
// which first makes the record this copy's own, as the stored SET does;
// null for a missing key.
__attribute__((always_inline)) inline Variant *field_slot_to_count(Dictionary &r_record, const Variant &p_key) {
	Variant *slot = r_record._shared_record() || !r_record._held_elsewhere() ? const_cast<Variant *>(r_record._text_found(p_key)) : nullptr;
	return slot ? slot : r_record._text_slot(p_key);
}

// The same, null also for a value that is no int.
__attribute__((always_inline)) inline Variant *field_int_to_count(Dictionary &r_record, const Variant &p_key) {
	Variant *const slot = field_slot_to_count(r_record, p_key);
	return slot && slot->get_type() == Variant::INT ? slot : nullptr;
}

// Nil, bool, int, real and the other kinds with nothing to release.
inline bool field_plain(const Variant *p_v) {
	return (uint32_t)p_v->get_type() <= (uint32_t)Variant::REAL || p_v->_is_pod();
}

// Whether a temporary may be written here: it holds a plain value, a text
// (whose release runs nothing) or a list or dictionary another value holds
// too (a record read into a local leaves a share in its temporary), whose
// release frees nothing.
inline bool field_writable(const Variant *p_v) {
	if (field_plain(p_v) || p_v->get_type() == Variant::STRING) {
		return true;
	}
	if (p_v->get_type() == Variant::DICTIONARY) {
		return p_v->_dictionary_unchecked()._held_elsewhere();
	}
	return p_v->get_type() == Variant::ARRAY && p_v->_array_unchecked()._shared_record() && p_v->_array_unchecked()._held_elsewhere();
}

// p_value into a slot field_writable passed, what it held released first.
inline void field_put(Variant *p_slot, int32_t p_value) {
	p_slot->_set_int(p_value);
}
inline void field_put(Variant *p_slot, bool p_value) {
	p_slot->_set_bool(p_value);
}
// The int or real p_value (the caller checked the kind) into a slot
// field_writable passed, as field_put puts it.
inline void field_put_number(Variant *p_slot, const Variant *p_value) {
	if (p_value->get_type() == Variant::INT) {
		p_slot->_set_int(p_value->_int_unchecked());
	} else {
		p_slot->_set_real(p_value->_real_unchecked());
	}
}

// The dictionary a run form's operand word names when it is a stack slot
// holding one, else null.
inline const Dictionary *field_record(const Variant *p_stack, int32_t p_word) {
	if (p_word >= 0) {
		return nullptr;
	}
	const Variant *const v = field_slot(p_stack, p_word);
	return v->get_type() == Variant::DICTIONARY ? &v->_dictionary_unchecked() : nullptr;
}

// The int under the key p_key (a text whose hash it knows) of p_record,
// where Dictionary::_text_getptr finds it in line; null for a missing key,
// a value of another kind, or a key only the whole lookup finds.
inline const Variant *field_int(const Dictionary *p_record, const Variant &p_key) {
	const Variant *const v = p_record->_text_found(p_key);
	return v && v->get_type() == Variant::INT ? v : nullptr;
}

// The int or real under the key p_key of p_record, found in line as
// field_int finds an int; null for anything else.
inline const Variant *field_num(const Dictionary *p_record, const Variant &p_key) {
	const Variant *const v = p_record->_text_found(p_key);
	return v && (uint32_t)v->get_type() - (uint32_t)Variant::INT <= 1u ? v : nullptr;
}

// An int or a real (the caller checked the kind) as a double, as the
// comparisons take a real and an int.
inline double field_number(const Variant *p_v) {
	return p_v->get_type() == Variant::REAL ? p_v->_real_unchecked() : (double)p_v->_int_unchecked();
}

// The result of the comparison p_op of two ints, or of two doubles (an
// int and a real or two reals), as Variant::evaluate gives it.
template <typename T>
inline bool field_compare(int32_t p_op, T p_a, T p_b) {
	switch (p_op) {
		case Variant::OP_EQUAL:
			return p_a == p_b;
		case Variant::OP_NOT_EQUAL:
			return p_a != p_b;
		case Variant::OP_LESS:
			return p_a < p_b;
		case Variant::OP_LESS_EQUAL:
			return p_a <= p_b;
		case Variant::OP_GREATER:
			return p_a > p_b;
		default: // OP_GREATER_EQUAL, the last the form takes
			return p_a >= p_b;
	}
}

inline bool field_compare_op(int32_t p_op) {
	return p_op == Variant::OP_EQUAL || p_op == Variant::OP_NOT_EQUAL || p_op == Variant::OP_LESS || p_op == Variant::OP_LESS_EQUAL ||
	       p_op == Variant::OP_GREATER || p_op == Variant::OP_GREATER_EQUAL;
}

// Where a Variant's value area starts: past its kind and the spare word
// after it.
constexpr size_t field_value_at = 2 * sizeof(Variant::Type);
static_assert(sizeof(Variant) == 24 && sizeof(Variant::Type) == 4, "a Variant's kind is followed by 4 spare bytes");

// An int put into a slot holding a plain value (nothing to release): its
// kind and value words alone, as the interpreter's own writes of a plain
// slot put them.
inline void field_put_over_plain(Variant *p_slot, int32_t p_value) {
	const Variant::Type kind = Variant::INT;
	memcpy((void *)p_slot, &kind, sizeof(kind));
	memcpy((uint8_t *)p_slot + field_value_at, &p_value, sizeof(p_value));
}

// The same of a real.
inline void field_put_over_plain(Variant *p_slot, double p_value) {
	const Variant::Type kind = Variant::REAL;
	memcpy((void *)p_slot, &kind, sizeof(kind));
	memcpy((uint8_t *)p_slot + field_value_at, &p_value, sizeof(p_value));
}

// A field counted to the real p_value in the steps' order: the GET's copy
// of the field into p_tmp, the sum into p_sum (the same slot, as the
// compiler writes it, ends with the sum), then the SET's write.
inline void field_count_to_real(Variant *p_tmp, Variant *p_sum, Variant *p_slot, double p_value) {
	memcpy((void *)p_tmp, (const void *)p_slot, sizeof(Variant));
	field_put_over_plain(p_sum, p_value);
	field_put_over_plain(p_slot, p_value);
}

// Two texts equal, as the comparison of texts decides: by their lengths,
// a shared buffer or unequal hashes their blocks know, before the
// comparison of their characters.
inline bool field_same_text(const String &p_a, const String &p_b) {
	if (p_a.length() != p_b.length()) {
		return false;
	}
	if (p_a.ptr() == p_b.ptr()) {
		return true;
	}
	const uint32_t ha = p_a._known_hash();
	const uint32_t hb = p_b._known_hash();
	return !(ha && hb && ha != hb) && p_a == p_b;
}

} // namespace

// GET_UPDATE_IN_FORM made from a named read (`d.k += n`, `d["k"] -= n`)
// whose base, a stack slot, holds a dictionary (see _update_named_step): the
// count by a constant or by an int in a stack slot, over temporaries
// holding plain values, in one frame, the field's slot found once for its
// read and its write. The slot is the one the stored SET would write:
// found in line where the record may be written in place, else through
// Dictionary::_text_slot, which gives the record a private copy first as
// the SET's write would. A real field is counted as a real. -1, with
// nothing written, for a missing key or a value that is neither an int nor
// a real (GET_NAMED_MEMBER then runs the stored steps, which report them);
// any other operand through _field_count_real; temporaries holding a text
// or a container through _update_in_place, as before.
__attribute__((noinline)) int OVFunction::_field_count(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const {
	const int32_t op = p_words[4];
	uint32_t operand;
	if (op == OPCODE_OPERATOR_ADD_INT || op == OPCODE_OPERATOR_SUBTRACT_INT) {
		operand = (uint32_t)p_words[7];
	} else if ((op == OPCODE_OPERATOR_ADD || op == OPCODE_OPERATOR_SUBTRACT) && p_words[7] < 0 && field_slot(p_stack, p_words[7])->get_type() == Variant::INT) {
		operand = (uint32_t)field_slot(p_stack, p_words[7])->_int_unchecked();
	} else {
		return _field_count_real(p_words, p_instance, p_stack);
	}
	Variant *const tmp = field_slot(p_stack, p_words[3]);
	Variant *const sum = field_slot(p_stack, p_words[8]);
	if ((uint32_t)tmp->get_type() > (uint32_t)Variant::REAL || (uint32_t)sum->get_type() > (uint32_t)Variant::REAL) {
		return _update_in_place(p_words, p_instance, p_stack);
	}
	Dictionary &d = field_slot(p_stack, p_words[1])->_dictionary_unchecked();
	const Variant &key = _name_keys_ptr[p_words[2]];
	Variant *const slot = field_slot_to_count(d, key);
	if (!slot || slot->get_type() != Variant::INT) {
		if (!slot || slot->get_type() != Variant::REAL) {
			return -1;
		}
		// A real field counted by an int: the int made a real, as the
		// stored + and - make it.
		const double x = slot->_real_unchecked();
		const double y = (double)(int32_t)operand;
		field_count_to_real(tmp, sum, slot, op == OPCODE_OPERATOR_ADD_INT || op == OPCODE_OPERATOR_ADD ? x + y : x - y);
		return 13;
	}
	const int32_t old = slot->_int_unchecked();
	const int32_t value = (int32_t)((uint32_t)old + (op == OPCODE_OPERATOR_ADD_INT || op == OPCODE_OPERATOR_ADD ? operand : 0u - operand));
	// In the steps' order: the GET's copy, the sum (the same slot, as the
	// compiler writes it, ends with the sum), then the SET's write.
	field_put_over_plain(tmp, old);
	field_put_over_plain(sum, value);
	memcpy((uint8_t *)slot + field_value_at, &value, sizeof(value));
	return 13;
}

// _field_count's update by an operand that is neither an int in a stack
// slot nor the int constant of the int forms (`r.water += 0.5`, `r["heat"]
// -= dt`): a real or an int, a constant or in a stack slot, the sum worked
// out as the stored + and - work out a real and an int or two reals, the
// slots written in the steps' order, the field's slot found as the SET
// would find it. -1, with nothing written, for a missing key or a field
// that is neither an int nor a real (the stored steps report them);
// another operator or operand, an int field counted by an int, and
// temporaries holding what needs a release, through _update_in_place.
__attribute__((noinline)) int OVFunction::_field_count_real(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const {
	const int32_t op = p_words[4];
	const int32_t word = p_words[7];
	const Variant *b = nullptr;
	if (op == OPCODE_OPERATOR_ADD || op == OPCODE_OPERATOR_SUBTRACT) {
		if (word < 0) {
			b = field_slot(p_stack, word);
		} else if (((uint32_t)word >> ADDR_BITS) == ADDR_CONST && (int)((uint32_t)word & ADDR_MAX_INDEX) < _constant_count) {
			b = _constants_ptr + ((uint32_t)word & ADDR_MAX_INDEX);
		}
	}
	if (!b || (b->get_type() != Variant::REAL && b->get_type() != Variant::INT)) {
		return _update_in_place(p_words, p_instance, p_stack);
	}
	const bool y_real = b->get_type() == Variant::REAL;
	const double y = field_number(b);
	Variant *const tmp = field_slot(p_stack, p_words[3]);
	Variant *const sum = field_slot(p_stack, p_words[8]);
	if ((uint32_t)tmp->get_type() > (uint32_t)Variant::REAL || (uint32_t)sum->get_type() > (uint32_t)Variant::REAL) {
		return _update_in_place(p_words, p_instance, p_stack);
	}
	Dictionary &d = field_slot(p_stack, p_words[1])->_dictionary_unchecked();
	Variant *const slot = field_slot_to_count(d, _name_keys_ptr[p_words[2]]);
	if (!slot) {
		return -1;
	}
	if (slot->get_type() == Variant::INT && !y_real) {
		return _update_in_place(p_words, p_instance, p_stack);
	}
	if (slot->get_type() != Variant::INT && slot->get_type() != Variant::REAL) {
		return -1;
	}
	const double x = field_number(slot);
	field_count_to_real(tmp, sum, slot, op == OPCODE_OPERATOR_ADD ? x + y : x - y);
	return 13;
}

// GET_UPDATE_IN_FORM marked _FIELD_COUNT_BY_STEP (see _make_field_forms):
// GET d.k t; one int step a op b into e (+, - or * of two stack slots, or
// +, -, * or / of an int constant); t + e or t - e into r; SET d["k"] r.
// Where d holds a dictionary whose field is an int found as the SET would
// find it, a and b are ints, the step refuses nothing (a division by zero
// is left to the stored step) and t, e and r hold plain values: the four
// steps in one, the slots written in the steps' order, the field's slot
// found once for its read and its write. -1, with nothing written, for
// anything else: GET_NAMED_MEMBER and the stored steps after it run, and
// report what they refuse.
__attribute__((noinline)) int OVFunction::_field_count_by_step(const int32_t *p_words, Variant *p_stack) const {
	static_assert(OPCODE_OPERATOR_SUBTRACT == OPCODE_OPERATOR_ADD + 1 && OPCODE_OPERATOR_MULTIPLY == OPCODE_OPERATOR_ADD + 2, "+ - * in a row");
	static_assert(OPCODE_OPERATOR_SUBTRACT_INT == OPCODE_OPERATOR_ADD_INT + 1 && OPCODE_OPERATOR_MULTIPLY_INT == OPCODE_OPERATOR_ADD_INT + 2 &&
	                      OPCODE_OPERATOR_DIVIDE_INT == OPCODE_OPERATOR_ADD_INT + 3,
	              "+ - * / of an int constant in a row");
	const Variant *const base = field_slot(p_stack, p_words[1]);
	const Variant *const a = field_slot(p_stack, p_words[6]);
	if (base->get_type() != Variant::DICTIONARY || a->get_type() != Variant::INT) {
		return -1;
	}
	const uint32_t by_constant = (uint32_t)(p_words[4] - OPCODE_OPERATOR_ADD_INT);
	int32_t y;
	uint32_t which;
	if (by_constant < 4) {
		y = p_words[7];
		which = by_constant;
	} else {
		const Variant *const b = field_slot(p_stack, p_words[7]);
		if (b->get_type() != Variant::INT) {
			return -1;
		}
		y = b->_int_unchecked();
		which = (uint32_t)(p_words[4] - OPCODE_OPERATOR_ADD);
	}
	const int32_t x = a->_int_unchecked();
	int32_t e;
	switch (which) {
		case 0:
			e = (int32_t)((uint32_t)x + (uint32_t)y);
			break;
		case 1:
			e = (int32_t)((uint32_t)x - (uint32_t)y);
			break;
		case 2:
			e = (int32_t)((uint32_t)x * (uint32_t)y);
			break;
		default: // a division by an int constant; INT_MIN / -1 wraps
			if (y == 0) {
				return -1;
			}
			e = y == -1 ? (int32_t)(0u - (uint32_t)x) : x / y;
			break;
	}
	Variant *const t = field_slot(p_stack, p_words[3]);
	Variant *const e_slot = field_slot(p_stack, p_words[8]);
	Variant *const r = field_slot(p_stack, p_words[13]);
	if ((uint32_t)t->get_type() > (uint32_t)Variant::REAL || (uint32_t)e_slot->get_type() > (uint32_t)Variant::REAL ||
	    (uint32_t)r->get_type() > (uint32_t)Variant::REAL) {
		return -1;
	}
	Dictionary &d = const_cast<Variant *>(base)->_dictionary_unchecked();
	const Variant &key = _name_keys_ptr[p_words[2]];
	Variant *const slot = field_int_to_count(d, key);
	if (!slot) {
		return -1;
	}
	const int32_t old = slot->_int_unchecked();
	const int32_t value = (int32_t)(p_words[9] == OPCODE_OPERATOR_ADD ? (uint32_t)old + (uint32_t)e : (uint32_t)old - (uint32_t)e);
	field_put_over_plain(t, old);
	field_put_over_plain(e_slot, e);
	field_put_over_plain(r, value);
	memcpy((uint8_t *)slot + field_value_at, &value, sizeof(value));
	return 18;
}

// GET_FIELD_IN_FORM (see _make_field_read_forms): GET_NAMED_MEMBER of a
// stack slot into a stack slot, whose step in the dispatch loop calls this
// at once, where the member step's way to a dictionary's value tested for
// an object and a component first and kept more across its call. A
// plain value under the name's text over a plain value is copied without a
// frame; every other case of a dictionary as _get_value_member reads it.
// 4, the words taken; 0, with nothing written, for anything else (an
// object, whose members the member step reads in place, a missing key),
// where GET_NAMED_MEMBER runs as it is and reports what it refuses.
__attribute__((noinline)) int OVFunction::_field_read(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	const Variant *const src = field_slot(p_stack, p_words[1]);
	if (src->get_type() != Variant::DICTIONARY) {
		return 0;
	}
	Variant *const dst = field_slot(p_stack, p_words[3]);
	if (field_plain(dst)) {
		const Variant *const found = src->_dictionary_unchecked()._text_found(_name_keys_ptr[p_words[2]]);
		if (found && field_plain(found)) {
			memcpy((void *)dst, (const void *)found, sizeof(Variant));
			return 4;
		}
	}
	return _field_read_rest(p_words, p_ip, p_instance, p_stack);
}

// The rest of _field_read, out of line so that its common case keeps no
// frame: a text field over a plain value or a text; a plain field over the
// share of a list or dictionary the temporary still holds (`var a = d[k]`
// left one there), which goes in first, then that share is dropped by its
// count (freeing its record at 0), the order the stored copy keeps;
// anything else as _get_value_member reads it.
__attribute__((noinline)) int OVFunction::_field_read_rest(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	Variant *const dst = field_slot(p_stack, p_words[3]);
	const Variant *const found = field_slot(p_stack, p_words[1])->_dictionary_unchecked()._text_found(_name_keys_ptr[p_words[2]]);
	if (found && found->get_type() == Variant::STRING) {
		// A record's text (its name) over a plain value or another text,
		// as the stored copy leaves it: nothing a script sees is released.
		if (field_plain(dst)) {
			new (dst) Variant(found->_string_unchecked());
			return 4;
		}
		if (dst->get_type() == Variant::STRING) {
			dst->_string_unchecked() = found->_string_unchecked();
			return 4;
		}
	}
	if (dst->get_type() == Variant::DICTIONARY || dst->get_type() == Variant::ARRAY) {
		if (found && field_plain(found)) {
			Variant old;
			memcpy((void *)&old, (const void *)dst, sizeof(Variant));
			memcpy((void *)dst, (const void *)found, sizeof(Variant));
			if (old.get_type() == Variant::DICTIONARY) {
				old._dictionary_unchecked()._drop_shares(1);
			} else {
				old._array_unchecked()._drop_shares(1);
			}
			new (&old) Variant();
			return 4;
		}
	}
	return _get_value_member(p_words, p_ip, p_instance, p_stack) ? 4 : 0;
}

// GET_FIELD_TEST_IN_FORM or GET_KEY_TEST_IN_FORM at p_words, p_ip its
// position (see _make_field_test_constant_forms): `if p.fever > 38.0:`,
// `if r.kind == "ore":`, `if e["hp"] <= 0:`, the read, the comparison of
// the temporary t with a constant and the jump on its result in one step.
// The field is found as the stored read finds it: a dictionary's value
// under the text (the name's, or the GET's constant), an object's member
// as GET_NAMED_MEMBER reads another object's where it lies. A number
// against a number is compared as the specialised comparison compares
// them (two ints as ints, else as doubles), t left holding the number, as
// the read leaves it and the fused test does not write it; a text against
// a text under `==` or `!=` as the comparison of texts decides it, t left
// holding the result, as that comparison writes it over the text the read
// put there (which is never copied here). The words to go on by: to the
// jump's target, or past the jump, 12; 0, with nothing written, for
// anything else (a missing key, a base of another kind, a temporary
// holding what needs a release, values the two steps would report or
// decide otherwise), where the read runs as it is and then the comparison.
// The commonest case here, a record's int field found in line over a
// plain temporary against an int constant, without a frame; another field
// found so through _field_test_found, the rest in
// _field_test_constant_rest.
__attribute__((noinline)) int OVFunction::_field_test_constant(const int32_t *p_words, int p_ip, Variant *p_stack) const {
	const Variant *const base = field_slot(p_stack, p_words[1]);
	Variant *const tmp = field_slot(p_stack, p_words[3]);
	if (base->get_type() == Variant::DICTIONARY && field_plain(tmp)) {
		const bool keyed = p_words[0] == OPCODE_GET_KEY_TEST_IN_FORM;
		const Variant *const field = base->_dictionary_unchecked()._text_found(keyed ? _constants_ptr[p_words[2] & ADDR_MAX_INDEX] : _name_keys_ptr[p_words[2]]);
		// An int field against the int constant of the comparison's int
		// form (`if r.hp <= 0:`) without the other kinds' tests.
		const int32_t *const cmp = p_words + 4;
		if (field && field->get_type() == Variant::INT &&
		    ((uint32_t)(cmp[0] - OPCODE_OPERATOR_EQUAL_INT_JUMP) < 6u || (uint32_t)(cmp[0] - OPCODE_OPERATOR_EQUAL_INT_JUMP_NOT) < 6u)) {
			const int32_t *const stored = _code_ptr + p_ip + 4;
			const bool r = field_compare(stored[1], field->_int_unchecked(), cmp[3]);
			memcpy((void *)tmp, (const void *)field, sizeof(Variant));
			return r == (stored[5] == OPCODE_JUMP_IF) ? (int)(stored[7] - p_ip) : 12;
		}
		if (field) {
			return _field_test_found(field, tmp, p_words, p_ip, p_stack);
		}
	}
	return _field_test_constant_rest(p_words, p_ip, p_stack);
}

// _field_tested out of line, for a field _field_test_constant found: its
// caller keeps no frame.
__attribute__((noinline)) int OVFunction::_field_test_found(const Variant *p_field, Variant *p_tmp, const int32_t *p_words, int p_ip, Variant *p_stack) const {
	return _field_tested(p_field, p_tmp, p_words, p_ip, p_stack);
}

// The rest of _field_test_constant: a key the in-line probe leaves to the
// whole lookup, another object's member, anything else declined.
__attribute__((noinline)) int OVFunction::_field_test_constant_rest(const int32_t *p_words, int p_ip, Variant *p_stack) const {
	Variant *const tmp = field_slot(p_stack, p_words[3]);
	if (!field_plain(tmp)) {
		return 0;
	}
	const Variant *const base = field_slot(p_stack, p_words[1]);
	const Variant *field;
	if (base->get_type() == Variant::DICTIONARY) {
		const bool keyed = p_words[0] == OPCODE_GET_KEY_TEST_IN_FORM;
		const Variant &key = keyed ? _constants_ptr[p_words[2] & ADDR_MAX_INDEX] : _name_keys_ptr[p_words[2]];
		field = base->_dictionary_unchecked()._text_getptr(key);
	} else if (p_words[0] == OPCODE_GET_FIELD_TEST_IN_FORM && base->is_ref()) {
		field = _other_member_in_place(*base, _exec_aux[p_ip], p_words[2]);
	} else {
		return 0;
	}
	return field ? _field_tested(field, tmp, p_words, p_ip, p_stack) : 0;
}

// The test of _field_test_constant once the field is found, over the
// plain temporary p_tmp.
__attribute__((always_inline)) inline int OVFunction::_field_tested(const Variant *p_field, Variant *p_tmp, const int32_t *p_words, int p_ip, Variant *p_stack) const {
	// The comparison's words: its run form's (the constant's value in the
	// operand word of an int form, or the constant's slot) and, for its
	// operator and its jump, the stored form's.
	const int32_t *const cmp = p_words + 4;
	const int32_t *const stored = _code_ptr + p_ip + 4;
	const int32_t op = stored[1];
	const bool by_int = (uint32_t)(cmp[0] - OPCODE_OPERATOR_EQUAL_INT_JUMP) < 6u || (uint32_t)(cmp[0] - OPCODE_OPERATOR_EQUAL_INT_JUMP_NOT) < 6u;
	const Variant *const k = by_int ? nullptr : cmp[3] < 0 ? field_slot(p_stack, cmp[3]) : _constants_ptr + (cmp[3] & ADDR_MAX_INDEX);
	const uint32_t k_kind = by_int ? (uint32_t)Variant::INT : (uint32_t)k->get_type();
	const Variant::Type kind = p_field->get_type();
	bool r;
	if ((uint32_t)kind - (uint32_t)Variant::INT <= 1u && k_kind - (uint32_t)Variant::INT <= 1u) {
		if (kind == Variant::INT && k_kind == (uint32_t)Variant::INT) {
			r = field_compare(op, p_field->_int_unchecked(), by_int ? cmp[3] : k->_int_unchecked());
		} else {
			r = field_compare(op, field_number(p_field), by_int ? (double)cmp[3] : field_number(k));
		}
		memcpy((void *)p_tmp, (const void *)p_field, sizeof(Variant));
	} else if (kind == Variant::STRING && k_kind == (uint32_t)Variant::STRING && (op == Variant::OP_EQUAL || op == Variant::OP_NOT_EQUAL)) {
		r = field_same_text(p_field->_string_unchecked(), k->_string_unchecked()) == (op == Variant::OP_EQUAL);
		p_tmp->_set_bool(r);
	} else {
		return 0;
	}
	return r == (stored[5] == OPCODE_JUMP_IF) ? (int)(stored[7] - p_ip) : 12;
}

// The reads no other form took, between two stack slots, of a dictionary's
// field or an object's member tested against a constant right after, made
// GET_FIELD_TEST_IN_FORM (a GET_NAMED_MEMBER of a name that is no
// component's) or GET_KEY_TEST_IN_FORM (a GET_IN_FORM of a text
// constant): the temporary t is the comparison's first operand and its
// result, which the JUMP_IF or JUMP_IF_NOT fused with it tests; the second
// operand an int constant of the comparison's int form, or a constant
// number or text. Either read runs its own step where the one step
// declines.
void OVFunction::_make_field_test_constant_forms(int32_t *p_x, const uint8_t *p_is_start) {
	const int size = code.size();
	const int32_t *const c = code.ptr();
	auto text_constant = [&](int32_t p_word) {
		const int k = p_word & ADDR_MAX_INDEX;
		return (p_word >> ADDR_BITS) == ADDR_CONST && k < constants.size() && constants[k].get_type() == Variant::STRING;
	};
	auto compare_jump = [&](int32_t p_form, bool *r_by_int) {
		*r_by_int = (uint32_t)(p_form - OPCODE_OPERATOR_EQUAL_INT_JUMP) < 6u || (uint32_t)(p_form - OPCODE_OPERATOR_EQUAL_INT_JUMP_NOT) < 6u;
		return *r_by_int || (uint32_t)(p_form - OPCODE_OPERATOR_EQUAL_JUMP) < 6u || (uint32_t)(p_form - OPCODE_OPERATOR_EQUAL_JUMP_NOT) < 6u;
	};
	const Vector<int32_t> keyed_bases = _text_keyed_bases(p_x, p_is_start);
	for (int ip = 0; ip + 12 <= size; ip++) {
		if (!p_is_start[ip] || !p_is_start[ip + 4] || p_x[ip + 1] >= 0 || p_x[ip + 3] >= 0 || (c[ip + 3] >> ADDR_BITS) != ADDR_STACK || c[ip + 1] == c[ip + 3]) {
			continue;
		}
		// A member compared by `==` or `!=` may have been made the
		// member-and-comparison step, which takes an object or a nil
		// against the other operand; against a number or a text constant
		// this step takes records too.
		const bool member = (p_x[ip] == OPCODE_GET_NAMED_MEMBER || p_x[ip] == OPCODE_GET_MEMBER_AS_OPERAND_IN_FORM) && exec_aux.size() >= size && exec_aux[ip + 2] == 0 &&
		                    exec_aux[ip + 3] == 0;
		const bool keyed = p_x[ip] == OPCODE_GET_IN_FORM && c[ip] == OPCODE_GET && text_constant(c[ip + 2]);
		bool by_int = false;
		if ((!member && !keyed) || !compare_jump(p_x[ip + 4], &by_int) || c[ip + 6] != c[ip + 3] || c[ip + 8] != c[ip + 3] || c[ip + 7] == c[ip + 3] ||
		    (c[ip + 9] != OPCODE_JUMP_IF && c[ip + 9] != OPCODE_JUMP_IF_NOT) || c[ip + 10] != c[ip + 3]) {
			continue;
		}
		if (!by_int) {
			const int k = c[ip + 7] & ADDR_MAX_INDEX;
			if ((c[ip + 7] >> ADDR_BITS) != ADDR_CONST || k >= constants.size()) {
				continue;
			}
			const Variant::Type kind = constants[k].get_type();
			if (kind != Variant::INT && kind != Variant::REAL && kind != Variant::STRING) {
				continue;
			}
		}
		// A member against a number: a record's field, where no class of
		// the script has a member of that name or the base is written by
		// a text key; an object's number the member step reads in place
		// faster than a call. (Against a text the member step would copy
		// it out for the comparison to drop again.)
		const bool text = !by_int && constants[c[ip + 7] & ADDR_MAX_INDEX].get_type() == Variant::STRING;
		if (member && !text && _name_of_script_class(c[ip + 2]) && keyed_bases.find(c[ip + 1]) < 0) {
			continue;
		}
		p_x[ip] = member ? OPCODE_GET_FIELD_TEST_IN_FORM : OPCODE_GET_KEY_TEST_IN_FORM;
	}
}

// The stored operand words of the stack slots some SET of the function
// writes by a text constant (`d["k"] = v`, `d["k"] += n`): records, far
// more often than objects.
Vector<int32_t> OVFunction::_text_keyed_bases(const int32_t *p_x, const uint8_t *p_is_start) const {
	const int size = code.size();
	const int32_t *const c = code.ptr();
	Vector<int32_t> keyed;
	for (int ip = 0; ip + 4 <= size; ip++) {
		if (!p_is_start[ip] || c[ip] != OPCODE_SET || p_x[ip + 1] >= 0 || (c[ip + 2] >> ADDR_BITS) != ADDR_CONST) {
			continue;
		}
		const int k = c[ip + 2] & ADDR_MAX_INDEX;
		if (k < constants.size() && constants[k].get_type() == Variant::STRING && keyed.find(c[ip + 1]) < 0) {
			keyed.push_back(c[ip + 1]);
		}
	}
	return keyed;
}

// Whether a class of this function's script file (the outermost script,
// its bases and its inner classes and theirs, all made before any
// function is compiled) declares a member under global name p_name: a
// read of it is most often an object's. True where the function has no
// script.
bool OVFunction::_name_of_script_class(int32_t p_name) const {
	const OVScript *top = _script;
	if (!top || p_name < 0 || p_name >= global_names.size()) {
		return true;
	}
	while (top->owner_script) {
		top = top->owner_script;
	}
	const StringName &name = global_names[p_name];
	Vector<const OVScript *> scripts;
	scripts.push_back(top);
	for (int i = 0; i < scripts.size(); i++) {
		for (const OVScript *s = scripts[i]; s; s = s->_base) {
			if (s->member_indices.has(name)) {
				return true;
			}
		}
		for (const Map<StringName, Ref<OVScript>>::Element *e = scripts[i]->subclasses.front(); e; e = e->next()) {
			if (e->get().is_valid()) {
				scripts.push_back(e->get().ptr());
			}
		}
	}
	return false;
}

// The GET_NAMED_MEMBERs no other form took, of a stack slot into a stack
// slot under a name that is no vector's or colour's component, whose base
// some SET of the function writes by a text key (`d["k"] = v`,
// `d["k"] += n`): a record, far more often than an object, whose member
// reads stay in the member step (which an object's read through
// _field_read would pass twice). Made GET_FIELD_IN_FORM. Not a base read
// by member syntax alone under a name no class declares: such a record
// often holds lists and records of its own (`depot.stock[i]`), which
// _field_read would look up three times before the member step read them.
void OVFunction::_make_field_read_forms(int32_t *p_x, const uint8_t *p_is_start) {
	const int size = code.size();
	const int32_t *const c = code.ptr();
	const Vector<int32_t> keyed = _text_keyed_bases(p_x, p_is_start);
	for (int ip = 0; ip + 4 <= size; ip++) {
		if (p_is_start[ip] && p_x[ip] == OPCODE_GET_NAMED_MEMBER && p_x[ip + 1] < 0 && p_x[ip + 3] < 0 && exec_aux[ip + 2] == 0 && exec_aux[ip + 3] == 0 &&
		    keyed.find(c[ip + 1]) >= 0) {
			p_x[ip] = OPCODE_GET_FIELD_IN_FORM;
		}
	}
}

// The marked steps at p_at (see _make_field_forms), reached through
// _get_with_member: the two field reads, each as GET_NAMED_MEMBER reads a
// dictionary's value under its name, and the instruction they feed, when
// both reads find an int in a dictionary held in a stack slot (for a
// comparison, an int or a real: two ints compare as ints, the others as
// doubles, as the comparison compares them) and every
// slot written may be written without running anything (see
// field_writable). The words taken, a jump's distance for a comparison
// that jumps; 0, with nothing written, for anything else, where
// GET_NAMED_MEMBER runs the first read as it is and the steps after it
// follow (which report a missing key or a refused operand as before).
int OVFunction::_field_step(intptr_t p_at, Variant *p_stack) const {
	const Variant *const base = field_slot(p_stack, _code_ptr[p_at + 1]);
	if (base->get_type() != Variant::DICTIONARY) {
		return 0; // an object's members, which the member step reads in place
	}
	return _exec_aux[p_at + 2] == _FIELD_TEST ? _field_test(p_at, p_stack) : _field_update(p_at, p_stack);
}

// GET d.k t, GET e.j t2, then OPERATOR op a b t over t and t2, then
// JUMP_IF or JUMP_IF_NOT t; the fields ints or reals.
__attribute__((noinline)) int OVFunction::_field_test(intptr_t p_at, Variant *p_stack) const {
	const int32_t *const w = _code_ptr + p_at;
	const Dictionary *const record = field_record(p_stack, w[1]);
	const Dictionary *const record2 = record ? field_record(p_stack, w[5]) : nullptr;
	Variant *const t = field_slot(p_stack, w[3]);
	Variant *const t2 = field_slot(p_stack, w[7]);
	const Variant *const found = record2 && field_writable(t) && field_writable(t2) ? field_int(record, _name_keys_ptr[w[2]]) : nullptr;
	const Variant *const found2 = found ? field_int(record2, _name_keys_ptr[w[6]]) : nullptr;
	if (!found2) {
		return record2 ? _field_test_reals(p_at, p_stack) : 0;
	}
	const int32_t *const cmp = w + 8;
	const int32_t read = found->_int_unchecked();
	const int32_t read2 = found2->_int_unchecked();
	const bool left = cmp[2] == w[3];
	const int32_t a = left ? read : read2;
	const int32_t b = left ? read2 : read;
	const bool result = field_compare(cmp[1], a, b);
	// In the steps' order: t takes the first read (dropping what it held),
	// t2 the second, then t the result.
	field_put(t, read);
	field_put(t2, read2);
	field_put(t, result);
	return (cmp[5] == OPCODE_JUMP_IF) == result ? (int)(cmp[7] - p_at) : 16;
}

// The rest of _field_test, where a field is no int: two fields that are
// ints or reals, one of them a real, compared as doubles, as the
// comparison compares an int and a real or two reals, and the three slots
// written in the steps' order (both records stay held by the reads'
// bases, which neither temporary is); 0, with nothing written, for
// anything else.
__attribute__((noinline)) int OVFunction::_field_test_reals(intptr_t p_at, Variant *p_stack) const {
	const int32_t *const w = _code_ptr + p_at;
	Variant *const t = field_slot(p_stack, w[3]);
	Variant *const t2 = field_slot(p_stack, w[7]);
	const Variant *const found = field_writable(t) && field_writable(t2) ? field_num(field_record(p_stack, w[1]), _name_keys_ptr[w[2]]) : nullptr;
	const Variant *const found2 = found ? field_num(field_record(p_stack, w[5]), _name_keys_ptr[w[6]]) : nullptr;
	if (!found2) {
		return 0;
	}
	const int32_t *const cmp = w + 8;
	const bool left = cmp[2] == w[3];
	const double read = field_number(found);
	const double read2 = field_number(found2);
	const bool result = field_compare(cmp[1], left ? read : read2, left ? read2 : read);
	field_put_number(t, found);
	field_put_number(t2, found2);
	field_put(t, result);
	return (cmp[5] == OPCODE_JUMP_IF) == result ? (int)(cmp[7] - p_at) : 16;
}

// GET d.k t; GET e.j t2; OPERATOR + or - t t2 dst; SET d.k dst. The written
// field's slot is the one the SET would write, found after both reads: its
// lookup may give the record a private copy first, as the SET would.
__attribute__((noinline)) int OVFunction::_field_update(intptr_t p_at, Variant *p_stack) const {
	const int32_t *const w = _code_ptr + p_at;
	const Dictionary *const record = field_record(p_stack, w[1]);
	const Dictionary *const record2 = record ? field_record(p_stack, w[5]) : nullptr;
	Variant *const t = field_slot(p_stack, w[3]);
	Variant *const t2 = field_slot(p_stack, w[7]);
	Variant *const dst = field_slot(p_stack, w[12]);
	const Variant *const found = record2 && field_writable(t) && field_writable(t2) && field_writable(dst) ? field_int(record, _name_keys_ptr[w[2]]) : nullptr;
	const Variant *const by = found ? field_int(record2, _name_keys_ptr[w[6]]) : nullptr;
	if (!by) {
		return 0;
	}
	const int32_t operand = by->_int_unchecked();
	Variant *const slot = const_cast<Dictionary *>(record)->_text_slot(_name_keys_ptr[w[2]]);
	if (!slot || slot->get_type() != Variant::INT) {
		return 0;
	}
	const int32_t old = slot->_int_unchecked();
	const int32_t sum = (int32_t)(w[9] == Variant::OP_ADD ? (uint32_t)old + (uint32_t)operand : (uint32_t)old - (uint32_t)operand);
	// In the steps' order, the last write to a slot winning.
	field_put(t, old);
	field_put(t2, operand);
	field_put(dst, sum);
	field_put(slot, sum);
	return 17;
}

// The forms _field_test and _field_update run, made last from the stored
// words c and the executed form p_x: a GET_NAMED_MEMBER of a stack slot
// into a temporary (a read no other form took), then a second such read
// into another temporary, then
// - a comparison of the two temporaries whose result the JUMP_IF or
//   JUMP_IF_NOT after it tests, jumping forward (_FIELD_TEST);
// - or a + or - of the two into a temporary, which the SET after it writes
//   back under the first read's container and the name's text
//   (_FIELD_UPDATE).
// Every slot named apart from the ones the steps share.
void OVFunction::_make_field_forms(int32_t *p_x, const uint8_t *p_is_start) {
	const int size = code.size();
	const int32_t *const c = code.ptr();
	auto temporary = [&](int p_ip) {
		return p_x[p_ip + 1] < 0 && p_x[p_ip + 3] < 0 && (c[p_ip + 3] >> ADDR_BITS) == ADDR_STACK && c[p_ip + 1] != c[p_ip + 3];
	};
	// A name that is no vector's or colour's component (its component
	// word is 0): `p.x < w.x` reads vectors far more often than records,
	// and the member step reads those in place.
	// The second read of a pair compared by `==` or `!=` may have been
	// made the member-and-comparison step (`a.id != b.id`), which runs as
	// before where this form declines.
	auto field_read = [&](int p_ip, bool p_compared) {
		return p_ip + 4 <= size && p_is_start[p_ip] &&
		       (p_x[p_ip] == OPCODE_GET_NAMED_MEMBER || (p_compared && p_x[p_ip] == OPCODE_GET_MEMBER_AS_OPERAND_IN_FORM)) && exec_aux[p_ip + 2] == 0 &&
		       exec_aux[p_ip + 3] == 0 && temporary(p_ip);
	};
	// The comparison at p_ip jumping on its result in p_t, forward of p_from.
	auto compare_jump = [&](int p_ip, int32_t p_t, int p_from) {
		return p_ip + 8 <= size && p_is_start[p_ip] && p_is_start[p_ip + 5] && c[p_ip] == OPCODE_OPERATOR && field_compare_op(c[p_ip + 1]) &&
		       c[p_ip + 4] == p_t && (c[p_ip + 5] == OPCODE_JUMP_IF || c[p_ip + 5] == OPCODE_JUMP_IF_NOT) && c[p_ip + 6] == p_t && c[p_ip + 7] > p_from &&
		       c[p_ip + 7] <= size;
	};
	// A + or - at p_ip into a temporary (in its run form a stack slot).
	auto add_into_temporary = [&](int p_ip) {
		return p_ip + 5 <= size && p_is_start[p_ip] && c[p_ip] == OPCODE_OPERATOR && (c[p_ip + 1] == Variant::OP_ADD || c[p_ip + 1] == Variant::OP_SUBTRACT) &&
		       p_x[p_ip + 4] < 0 && (c[p_ip + 4] >> ADDR_BITS) == ADDR_STACK;
	};
	// The text constant at p_word is the name p_name's.
	auto name_text = [&](int32_t p_word, int32_t p_name) {
		const int k = p_word & ADDR_MAX_INDEX;
		return (p_word >> ADDR_BITS) == ADDR_CONST && k < constants.size() && constants[k].get_type() == Variant::STRING &&
		       constants[k]._string_unchecked() == String(global_names[p_name]);
	};
	// A stack slot in the run form, a temporary or a local.
	auto slot_word = [&](int p_at) {
		return p_x[p_at] < 0 && (c[p_at] >> ADDR_BITS) == ADDR_STACK;
	};
	// The field read at p_ip (its temporary t), then one int step into a
	// temporary e (+, - or * of two stack slots, or of a stack slot and an
	// int constant, or / by one) reading neither t nor e, then t + e or
	// t - e into r, which the SET after it writes back by index under the
	// name's text (`d["gold"] -= n + 1`; by index, as for the added pair
	// below, since `o.hp -= d * 2` is most often an object's member). The
	// read is no other form's.
	auto count_by_step = [&](int p_ip) {
		if (p_ip + 18 > size || !p_is_start[p_ip + 4] || !p_is_start[p_ip + 9] || !p_is_start[p_ip + 14] || c[p_ip + 4] != OPCODE_OPERATOR ||
		    c[p_ip + 9] != OPCODE_OPERATOR || c[p_ip + 14] != OPCODE_SET) {
			return false;
		}
		const int32_t d = c[p_ip + 1];
		const int32_t t = c[p_ip + 3];
		const int32_t e = c[p_ip + 8];
		const int32_t step = p_x[p_ip + 4];
		const bool two_slots = (step == OPCODE_OPERATOR_ADD || step == OPCODE_OPERATOR_SUBTRACT || step == OPCODE_OPERATOR_MULTIPLY) && p_x[p_ip + 7] < 0 && c[p_ip + 7] != t;
		const bool by_constant = step == OPCODE_OPERATOR_ADD_INT || step == OPCODE_OPERATOR_SUBTRACT_INT || step == OPCODE_OPERATOR_MULTIPLY_INT || step == OPCODE_OPERATOR_DIVIDE_INT;
		return (two_slots || by_constant) && p_x[p_ip + 6] < 0 && c[p_ip + 6] != t && slot_word(p_ip + 8) && e != t && e != d &&
		       (p_x[p_ip + 9] == OPCODE_OPERATOR_ADD || p_x[p_ip + 9] == OPCODE_OPERATOR_SUBTRACT) && c[p_ip + 11] == t && c[p_ip + 12] == e &&
		       slot_word(p_ip + 13) && c[p_ip + 13] != d && c[p_ip + 15] == d && c[p_ip + 17] == c[p_ip + 13] && name_text(c[p_ip + 16], c[p_ip + 2]);
	};
	for (int ip = 0; ip < size; ip++) {
		if (!field_read(ip, false)) {
			continue;
		}
		const int32_t d = c[ip + 1];
		const int32_t t = c[ip + 3];
		const bool second = field_read(ip + 4, true) && c[ip + 5] != t && c[ip + 7] != t && c[ip + 7] != d;
		const int32_t t2 = second ? c[ip + 7] : -1;
		int32_t mark = 0;
		if (second && compare_jump(ip + 8, t, ip) && ((c[ip + 10] == t && c[ip + 11] == t2) || (c[ip + 10] == t2 && c[ip + 11] == t))) {
			mark = _FIELD_TEST;
		} else if (second && p_x[ip + 4] == OPCODE_GET_NAMED_MEMBER && ip + 17 <= size && add_into_temporary(ip + 8) && p_is_start[ip + 13] && c[ip + 10] == t && c[ip + 11] == t2 &&
		           c[ip + 12] != d && c[ip + 12] != t2 && c[ip + 14] == d && c[ip + 16] == c[ip + 12]) {
			// The write under the first read's name, as a SET of the name's
			// text (`c["paid"] += a.price`): a write by index, which names a
			// dictionary's key far more often than an object's member.
			// (`o.hp -= u.atk`, a SET_NAMED, is most often two objects'
			// members, which the member steps read in place.)
			bool same_key = false;
			if (c[ip + 13] == OPCODE_SET && (c[ip + 15] >> ADDR_BITS) == ADDR_CONST) {
				const int k = c[ip + 15] & ADDR_MAX_INDEX;
				same_key = k < constants.size() && constants[k].get_type() == Variant::STRING &&
				           constants[k]._string_unchecked() == String(global_names[c[ip + 2]]);
			}
			if (same_key) {
				mark = _FIELD_UPDATE;
			}
		}
		if (mark) {
			p_x[ip] = OPCODE_GET_MEMBER_AS_INDEX_IN_FORM;
			exec_aux[ip + 2] = mark;
		} else if (count_by_step(ip)) {
			p_x[ip] = OPCODE_GET_UPDATE_IN_FORM;
			exec_aux[ip + 2] = _FIELD_COUNT_BY_STEP;
		}
	}
}
