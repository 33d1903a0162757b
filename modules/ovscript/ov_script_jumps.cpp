// The read of a vector's component with the comparison and jump after it,
// `if p.x > 64`, run as one step (GET_COMPONENT_JUMP_IN_FORM): the form is
// made here. Compiled on its own, out of the interpreter's batch: code
// added beside the dispatch loop changes what the compiler inlines into it.

#include "modules/ovscript/ov_script.h"

namespace {

// The outcomes of a comparison of a real x with an int k, as bits: less,
// equal, greater and unordered (x is not a number).
enum {
	OUTCOME_LESS = 1,
	OUTCOME_EQUAL = 2,
	OUTCOME_GREATER = 4,
	OUTCOME_UNORDERED = 8,
	OUTCOME_ALL = 15,
};

// The outcomes for which the comparison p_op (an OPERATOR_<cmp>_INT_JUMP or
// _JUMP_NOT form) jumps, as the comparison's own test of a real operand
// decides them (a C comparison of doubles: only != holds for a value that
// is not a number); -1 for any other step.
int jump_outcomes(int32_t p_op) {
	static_assert(OVFunction::OPCODE_OPERATOR_GREATER_EQUAL_INT_JUMP == OVFunction::OPCODE_OPERATOR_EQUAL_INT_JUMP + 5 &&
	                      OVFunction::OPCODE_OPERATOR_GREATER_EQUAL_INT_JUMP_NOT == OVFunction::OPCODE_OPERATOR_EQUAL_INT_JUMP_NOT + 5,
	        "== != < <= > >= in that order, in both jump forms");
	// What each comparison holds for, in the operators' order.
	static const int holds[6] = {
		OUTCOME_EQUAL,
		OUTCOME_LESS | OUTCOME_GREATER | OUTCOME_UNORDERED,
		OUTCOME_LESS,
		OUTCOME_LESS | OUTCOME_EQUAL,
		OUTCOME_GREATER,
		OUTCOME_GREATER | OUTCOME_EQUAL,
	};
	const uint32_t jump = (uint32_t)(p_op - OVFunction::OPCODE_OPERATOR_EQUAL_INT_JUMP);
	if (jump < 6) {
		return holds[jump];
	}
	const uint32_t jump_not = (uint32_t)(p_op - OVFunction::OPCODE_OPERATOR_EQUAL_INT_JUMP_NOT);
	if (jump_not < 6) {
		return OUTCOME_ALL & ~holds[jump_not];
	}
	return -1;
}

} // namespace

// A GET_NAMED_MEMBER of a component name between two stack slots whose
// temporary t is the first operand and the result of the int comparison
// with its jump right after, a step of its own: GET_COMPONENT_JUMP_IN_FORM,
// with the outcomes that jump two words after it in _exec_aux. The jump's
// target is left as the comparison's own form checked it.
void OVFunction::_make_component_jump_forms(int32_t *p_x, const uint8_t *p_is_start) {
	const int size = code.size();
	const int32_t *const c = code.ptr();
	for (int ip = 0; ip + 12 <= size; ip++) {
		if (!p_is_start[ip] || p_x[ip] != OPCODE_GET_NAMED_MEMBER || !p_is_start[ip + 4] || p_x[ip + 1] >= 0 || p_x[ip + 3] >= 0 || (c[ip + 3] >> ADDR_BITS) != ADDR_STACK ||
		    exec_aux[ip + 3] == 0 || c[ip + 6] != c[ip + 3] || c[ip + 8] != c[ip + 3]) {
			continue;
		}
		const int outcomes = jump_outcomes(p_x[ip + 4]);
		if (outcomes >= 0) {
			p_x[ip] = OPCODE_GET_COMPONENT_JUMP_IN_FORM;
			exec_aux[ip + 2] = outcomes;
		}
	}
}
