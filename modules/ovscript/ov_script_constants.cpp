// Number constants read by the operators (`x * 0.5`, `a - 1.5`, `if a > b
// + 1.0`) from slots of the call's own frame, filled once at its first
// step, so that the operator takes the path of its stack operands: the
// slots past the compiled ones, the executed form's words that name them,
// and the fill. Compiled on its own, out of the interpreter's batch: code
// added beside the dispatch loop changes what the compiler inlines into it.

#include "modules/ovscript/ov_script.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// At most this many constants get a slot: each costs its copy at every
// call.
constexpr int MAX_CONSTANT_SLOTS = 8;

// The index of the int or real constant the stored operand word p_word
// names, or -1.
int number_constant(const OVFunction *p_fn, int32_t p_word) {
	if (p_word < 0 || ((uint32_t)p_word >> OVFunction::ADDR_BITS) != OVFunction::ADDR_CONST) {
		return -1;
	}
	const int idx = (int)((uint32_t)p_word & OVFunction::ADDR_MAX_INDEX);
	if (idx >= p_fn->constants.size()) {
		return -1;
	}
	const Variant::Type t = p_fn->constants[idx].get_type();
	return t == Variant::INT || t == Variant::REAL ? idx : -1;
}

// Whether the stored operator p_op of the operand word at position p_at
// (2 the first, 3 the second) with the number constant p_value there is
// read as an operand by the specialised operator of two operands: the
// second operand of + - * / % is an int constant's own form when it is
// an int, and so is a comparison's when it is an int or a whole real in
// the int range.
bool read_as_operand(int32_t p_op, int p_at, const Variant &p_value) {
	const bool arithmetic = p_op >= Variant::OP_ADD && p_op <= Variant::OP_MODULO && p_op != Variant::OP_NEGATE;
	const bool compare = p_op >= Variant::OP_EQUAL && p_op <= Variant::OP_GREATER_EQUAL;
	if (!arithmetic && !compare) {
		return false;
	}
	if (p_at == 2) {
		return true;
	}
	if (p_value.get_type() != Variant::REAL) {
		return false;
	}
	const double d = p_value._real_unchecked();
	return !compare || !(d >= -2147483648.0 && d <= 2147483647.0 && (double)(int32_t)d == d);
}

// The constants that get a slot, in the order of their first use, from
// well-formed stored code; none for any other. Only those read in a loop
// (between a jump back and its target): the fill, the first LINE's own
// dispatch and the larger frame cost a call about what a handful of reads
// from a slot save, more than a function without a loop gains.
std::vector<int> chosen_constants(const OVFunction *p_fn) {
	std::vector<int> chosen;
	const int size = p_fn->code.size();
	const int32_t *c = p_fn->code.ptr();
	struct Use {
		int at; // the instruction
		int constant;
	};
	std::vector<Use> uses;
	std::vector<std::pair<int, int>> back_jumps; // (target, the jump's position)
	for (int ip = 0; ip < size;) {
		const int32_t op = c[ip];
		if (op < 0 || op >= OVFunction::OPCODE_MAX) {
			return chosen;
		}
		int count = 0;
		const int at = OVFunction::get_count_operand(op);
		if (at) {
			if (ip + at >= size || c[ip + at] < 0 || c[ip + at] > size) {
				return chosen;
			}
			count = c[ip + at];
		}
		const int len = OVFunction::get_opcode_length(op, count);
		if (len <= 0 || ip + len > size) {
			return chosen;
		}
		int target = -1;
		if (op == OVFunction::OPCODE_JUMP) {
			target = c[ip + 1];
		} else if (op == OVFunction::OPCODE_JUMP_IF || op == OVFunction::OPCODE_JUMP_IF_NOT) {
			target = c[ip + 2];
		} else if (op == OVFunction::OPCODE_FOR_INIT || op == OVFunction::OPCODE_FOR_LOOP) {
			target = c[ip + 3];
		} else if (op == OVFunction::OPCODE_OPERATOR) {
			for (int w = 2; w <= 3; w++) {
				const int k = number_constant(p_fn, c[ip + w]);
				if (k >= 0 && read_as_operand(c[ip + 1], w, p_fn->constants[k])) {
					uses.push_back({ ip, k });
				}
			}
		}
		if (target == 0) {
			return chosen; // a loop back to the first step would fill the slots every round
		}
		if (target > 0 && target <= ip) {
			back_jumps.push_back(std::make_pair(target, ip));
		}
		ip += len;
	}
	for (const Use &u : uses) {
		bool in_loop = false;
		for (const std::pair<int, int> &j : back_jumps) {
			if (j.first <= u.at && u.at < j.second) {
				in_loop = true;
				break;
			}
		}
		if (in_loop && (int)chosen.size() < MAX_CONSTANT_SLOTS && std::find(chosen.begin(), chosen.end(), u.constant) == chosen.end()) {
			chosen.push_back(u.constant);
		}
	}
	return chosen;
}

// Whether the executed opcode p_op is a specialised operator of two
// operands that reads both where they lie (not an int constant's form).
bool reads_two_operands(int32_t p_op) {
	static_assert(OVFunction::OPCODE_OPERATOR_GREATER_EQUAL == OVFunction::OPCODE_OPERATOR_ADD + 11, "+ - * / % negation, then the six comparisons");
	static_assert(OVFunction::OPCODE_OPERATOR_MODULO_SET == OVFunction::OPCODE_OPERATOR_ADD_SET + 4, "+ - * / % with their ASSIGN in a row");
	static_assert(OVFunction::OPCODE_OPERATOR_GREATER_EQUAL_JUMP == OVFunction::OPCODE_OPERATOR_EQUAL_JUMP + 5 &&
	                      OVFunction::OPCODE_OPERATOR_GREATER_EQUAL_JUMP_NOT == OVFunction::OPCODE_OPERATOR_EQUAL_JUMP_NOT + 5,
	              "the six comparisons with their jumps in a row");
	return ((uint32_t)(p_op - OVFunction::OPCODE_OPERATOR_ADD) <= 11 && p_op != OVFunction::OPCODE_OPERATOR_NEGATE) ||
	       (uint32_t)(p_op - OVFunction::OPCODE_OPERATOR_ADD_SET) <= 4 || (uint32_t)(p_op - OVFunction::OPCODE_OPERATOR_EQUAL_JUMP) <= 5 ||
	       (uint32_t)(p_op - OVFunction::OPCODE_OPERATOR_EQUAL_JUMP_NOT) <= 5;
}

} // namespace

int32_t OVFunction::_plan_constant_slots() const {
	return (int32_t)chosen_constants(this).size();
}

// Every operand word of a specialised operator of two operands (see
// reads_two_operands) that still names one of the chosen constants is made
// to name its slot; the function's first step, its LINE, becomes
// LINE_CONSTANTS, which fills the slots before it runs the LINE. A call
// enters the executed form at its first word (_exec_entry_ip is 0 then),
// and a suspended call keeps its slots with the rest of its block. The
// slots are written nowhere else: no step's result names them.
void OVFunction::_make_constant_slot_forms(int32_t *p_x) {
	if (_constant_slot_room == 0 || (p_x[0] != OPCODE_LINE && p_x[0] != OPCODE_LINE_LINE)) {
		return;
	}
	const std::vector<int> chosen = chosen_constants(this);
	if ((int32_t)chosen.size() != _constant_slot_room) {
		return;
	}
	const int size = code.size();
	const int32_t *c = code.ptr();
	const int32_t first = _code_stack_size();
	std::vector<int> slot_of(constants.size(), -1);
	int filled = 0;
	for (int ip = 0; ip < size;) {
		const int32_t op = c[ip];
		const int at = OVFunction::get_count_operand(op);
		const int len = get_opcode_length(op, at ? c[ip + at] : 0);
		if (op == OPCODE_OPERATOR && reads_two_operands(p_x[ip])) {
			for (int w = 2; w <= 3; w++) {
				const int k = number_constant(this, c[ip + w]);
				if (k < 0 || p_x[ip + w] != c[ip + w] || std::find(chosen.begin(), chosen.end(), k) == chosen.end()) {
					continue;
				}
				if (slot_of[k] < 0) {
					slot_of[k] = filled++;
					constant_slot_values.push_back(constants[k]);
				}
				p_x[ip + w] = (int32_t)(0x80000000u | (uint32_t)((first + slot_of[k]) * sizeof(Variant)));
			}
		}
		ip += len;
	}
	if (filled == 0) {
		return;
	}
	_constant_slot_fill = filled;
	_constant_slot_ptr = constant_slot_values.ptr();
	p_x[0] = OPCODE_LINE_CONSTANTS;
}

// The constants are plain numbers and the slots hold plain values (nil, or
// the same numbers when the first step runs again), so their bits are
// copied over.
void OVFunction::_fill_constant_slots(Variant *p_stack) const {
	memcpy((void *)(p_stack + _code_stack_size()), (const void *)_constant_slot_ptr, sizeof(Variant) * (size_t)_constant_slot_fill);
}
