#include "modules/ovscript/ov_script.h"

#include "core/array_private.h"
#include "core/dictionary_private.h"
#include "core/core_string_names.h"
#include "core/func_ref.h"
#include "core/global_constants.h"
#include "core/globals.h"
#include "core/io/file_access_encrypted.h"
#include "core/math/math_defs.h"
#include "core/real_to_int.h"
#include "core/os/file_access.h"
#include "core/os/memory_pool_static.h"
#include "core/os/thread.h"
#include "core/sanitizer_build.h"
#include "core/static_block_stash.h"
#include "modules/ovscript/ov_compiler.h"
#include "modules/ovscript/ov_parser.h"
#include "modules/ovscript/ov_script_chain.h"
#include "modules/ovscript/ov_tokenizer.h"

#include <pthread.h>
#ifdef ORVANE_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <vector>
#include <utility>

// ---------------------------------------------------------------------------
// OVFunction records
// ---------------------------------------------------------------------------

static const int8_t _opcode_words[OVFunction::OPCODE_MAX][2] = {
#define OV_OPCODE_WORDS(m_name, m_words, m_per_arg) { m_words, m_per_arg },
	OV_OPCODE_LIST(OV_OPCODE_WORDS)
#undef OV_OPCODE_WORDS
};

static const char *const _opcode_names[OVFunction::OPCODE_MAX] = {
#define OV_OPCODE_NAME(m_name, m_words, m_per_arg) #m_name,
	OV_OPCODE_LIST(OV_OPCODE_NAME)
#undef OV_OPCODE_NAME
};

int OVFunction::get_opcode_length(int32_t p_opcode, int32_t p_count) {
	if (p_opcode < 0 || p_opcode >= OPCODE_MAX) {
		return -1;
	}
	return _opcode_words[p_opcode][0] + _opcode_words[p_opcode][1] * p_count;
}

const char *OVFunction::get_opcode_name(int32_t p_opcode) {
	if (p_opcode < 0 || p_opcode >= OPCODE_MAX) {
		return "";
	}
	return _opcode_names[p_opcode];
}

// The first element after making the storage exclusive (a shared block would
// be copied at the first write through the view otherwise); null when empty.
static size_t _ov_pushed_bytes(const OVFunction *p_function);

// A push makes the first _OV_NIL_RUN slots after the arguments nil by as
// many plain stores, whether or not the callee has that many; the frame has
// room for them past its slots (where its padding goes). A call's argument
// pointers start past that room, so the kinds of a small frame's first
// _OV_NIL_RUN slots can be read at its end without a count (see RETURN).
static constexpr int _OV_NIL_RUN = 4;

template <class T>
static T *_exclusive_ptr(Vector<T> &p_vector) {
	return p_vector.size() ? &p_vector[0] : nullptr;
}

void OVFunction::_update_views() {
	// The constant slots follow the compiled ones; made again from the code.
	_stack_size -= _constant_slot_room;
	_constant_slot_room = 0;
	_constant_slot_room = _plan_constant_slots();
	_stack_size += _constant_slot_room;
	_argptrs_slot = _call_size && _stack_size < _OV_NIL_RUN ? _OV_NIL_RUN : _stack_size;
	_pushed_bytes = _ov_pushed_bytes(this);
	_constant_count = constants.size();
	_constants_ptr = _exclusive_ptr(constants);
	// Text constants know their hash from the start: a comparison with a
	// text whose hash is known too tells them apart without reading either,
	// and a lookup under one never hashes it.
	for (int i = 0; i < _constant_count; i++) {
		if (_constants_ptr[i].get_type() == Variant::STRING) {
			_constants_ptr[i]._string_unchecked().hash();
		}
	}
	_global_names_count = global_names.size();
	_global_names_ptr = _exclusive_ptr(global_names);
	// Found again from the first use on: the names may have moved.
	_class_consts = std::vector<ClassConstant>((size_t)_global_names_count * (1 + CLASS_CONST_DERIVED));
	_class_consts_serial.store(0, std::memory_order_relaxed);
	for (std::atomic<OVScript *> &claim : _class_consts_derived) {
		claim.store(nullptr, std::memory_order_relaxed);
	}
	_default_arg_count = default_arguments.size() ? default_arguments.size() - 1 : 0;
	_default_arg_ptr = _exclusive_ptr(default_arguments);
	_code_size = code.size();
	_make_exec_form();
	_code_ptr = _code_size ? _exclusive_ptr(run_code) : nullptr;
	_exec_ptr = _code_size ? _exclusive_ptr(exec_code) : nullptr;
	_exec_aux = exec_aux.size() ? _exclusive_ptr(exec_aux) : nullptr;
	_name_keys_ptr = name_keys.size() ? _exclusive_ptr(name_keys) : nullptr;
	// Where a call run in its caller's loop starts in each form: past the
	// first LINE (or LINE_LINE), whose line it takes.
	_exec_entry_ip = _run_entry_ip = 0;
	_exec_entry_line = _run_entry_line = _initial_line;
	if (_code_size >= 4) {
		if (_exec_ptr[0] == OPCODE_LINE) {
			_exec_entry_line = _exec_ptr[1];
			_exec_entry_ip = 2;
		} else if (_exec_ptr[0] == OPCODE_LINE_LINE) {
			_exec_entry_line = _exec_ptr[3];
			_exec_entry_ip = 4;
		}
		if (_code_ptr[0] == OPCODE_LINE) {
			_run_entry_line = _code_ptr[1];
			_run_entry_ip = 2;
		}
	}
}

// ---------------------------------------------------------------------------
// The executed form
// ---------------------------------------------------------------------------

// Where the count operand of a variable-length instruction is, counted from
// its opcode word; 0 for fixed-length instructions.
static int _count_operand(int32_t p_opcode) {
	switch (p_opcode) {
		case OVFunction::OPCODE_MAKE_ARRAY:
		case OVFunction::OPCODE_MAKE_DICT:
		case OVFunction::OPCODE_CALL:
		case OVFunction::OPCODE_CALL_RET:
			return 1;
		case OVFunction::OPCODE_CONSTRUCT:
		case OVFunction::OPCODE_CALL_BUILT_IN:
		case OVFunction::OPCODE_CALL_SELF_BASE:
			return 2;
		default:
			return 0;
	}
}

int OVFunction::get_count_operand(int32_t p_opcode) {
	return _count_operand(p_opcode);
}

// OPERATOR_BIT_INT's words for the bit operator p_op with the int constant
// p_k: for an int a, (int32_t)((((uint32_t)a & mask) ^ flip) << left) >>
// right is what the stored operator makes of a and p_k (the shift count
// taken modulo 32, a right shift copying the sign in; a | k is
// (a & ~k) ^ k). False for any other operator.
static bool _ov_bit_form(int32_t p_op, int32_t p_k, uint32_t &r_mask, uint32_t &r_flip, uint32_t &r_shifts) {
	const uint32_t k = (uint32_t)p_k;
	r_mask = ~0u;
	r_flip = 0;
	r_shifts = 0; // left in bits 0..7, right in bits 8..15
	switch (p_op) {
		case Variant::OP_BIT_AND:
			r_mask = k;
			return true;
		case Variant::OP_BIT_OR:
			r_mask = ~k;
			r_flip = k;
			return true;
		case Variant::OP_BIT_XOR:
			r_flip = k;
			return true;
		case Variant::OP_SHIFT_LEFT:
			r_shifts = k & 31;
			return true;
		case Variant::OP_SHIFT_RIGHT:
			r_shifts = (k & 31) << 8;
			return true;
		default:
			return false;
	}
}

// The specialised opcode of each operator that has one; -1 for the rest.
static int32_t _operator_opcode(int32_t p_op) {
	switch (p_op) {
		case Variant::OP_ADD:
			return OVFunction::OPCODE_OPERATOR_ADD;
		case Variant::OP_SUBTRACT:
			return OVFunction::OPCODE_OPERATOR_SUBTRACT;
		case Variant::OP_MULTIPLY:
			return OVFunction::OPCODE_OPERATOR_MULTIPLY;
		case Variant::OP_DIVIDE:
			return OVFunction::OPCODE_OPERATOR_DIVIDE;
		case Variant::OP_MODULO:
			return OVFunction::OPCODE_OPERATOR_MODULO;
		case Variant::OP_NEGATE:
			return OVFunction::OPCODE_OPERATOR_NEGATE;
		case Variant::OP_EQUAL:
			return OVFunction::OPCODE_OPERATOR_EQUAL;
		case Variant::OP_NOT_EQUAL:
			return OVFunction::OPCODE_OPERATOR_NOT_EQUAL;
		case Variant::OP_LESS:
			return OVFunction::OPCODE_OPERATOR_LESS;
		case Variant::OP_LESS_EQUAL:
			return OVFunction::OPCODE_OPERATOR_LESS_EQUAL;
		case Variant::OP_GREATER:
			return OVFunction::OPCODE_OPERATOR_GREATER;
		case Variant::OP_GREATER_EQUAL:
			return OVFunction::OPCODE_OPERATOR_GREATER_EQUAL;
		default:
			return -1;
	}
}

// The form of a specialised operator whose second operand is an int
// constant; -1 where there is none (negation repeats its one operand).
static int32_t _operator_int_opcode(int32_t p_fast) {
	switch (p_fast) {
		case OVFunction::OPCODE_OPERATOR_ADD:
			return OVFunction::OPCODE_OPERATOR_ADD_INT;
		case OVFunction::OPCODE_OPERATOR_SUBTRACT:
			return OVFunction::OPCODE_OPERATOR_SUBTRACT_INT;
		case OVFunction::OPCODE_OPERATOR_MULTIPLY:
			return OVFunction::OPCODE_OPERATOR_MULTIPLY_INT;
		case OVFunction::OPCODE_OPERATOR_DIVIDE:
			return OVFunction::OPCODE_OPERATOR_DIVIDE_INT;
		case OVFunction::OPCODE_OPERATOR_MODULO:
			return OVFunction::OPCODE_OPERATOR_MODULO_INT;
		case OVFunction::OPCODE_OPERATOR_EQUAL:
			return OVFunction::OPCODE_OPERATOR_EQUAL_INT;
		case OVFunction::OPCODE_OPERATOR_NOT_EQUAL:
			return OVFunction::OPCODE_OPERATOR_NOT_EQUAL_INT;
		case OVFunction::OPCODE_OPERATOR_LESS:
			return OVFunction::OPCODE_OPERATOR_LESS_INT;
		case OVFunction::OPCODE_OPERATOR_LESS_EQUAL:
			return OVFunction::OPCODE_OPERATOR_LESS_EQUAL_INT;
		case OVFunction::OPCODE_OPERATOR_GREATER:
			return OVFunction::OPCODE_OPERATOR_GREATER_INT;
		case OVFunction::OPCODE_OPERATOR_GREATER_EQUAL:
			return OVFunction::OPCODE_OPERATOR_GREATER_EQUAL_INT;
		default:
			return -1;
	}
}

// The form of a specialised operator that also does the ASSIGN of its
// result, or of a comparison that also does the jump on its result; -1
// where there is none.
static int32_t _operator_fused_opcode(int32_t p_fast) {
	switch (p_fast) {
#define OV_FUSED_CASE(m_from, m_to)   \
	case OVFunction::m_from:          \
		return OVFunction::m_to;
		OV_FUSED_CASE(OPCODE_OPERATOR_ADD, OPCODE_OPERATOR_ADD_SET)
		OV_FUSED_CASE(OPCODE_OPERATOR_SUBTRACT, OPCODE_OPERATOR_SUBTRACT_SET)
		OV_FUSED_CASE(OPCODE_OPERATOR_MULTIPLY, OPCODE_OPERATOR_MULTIPLY_SET)
		OV_FUSED_CASE(OPCODE_OPERATOR_DIVIDE, OPCODE_OPERATOR_DIVIDE_SET)
		OV_FUSED_CASE(OPCODE_OPERATOR_MODULO, OPCODE_OPERATOR_MODULO_SET)
		OV_FUSED_CASE(OPCODE_OPERATOR_NEGATE, OPCODE_OPERATOR_NEGATE_SET)
		OV_FUSED_CASE(OPCODE_OPERATOR_ADD_INT, OPCODE_OPERATOR_ADD_INT_SET)
		OV_FUSED_CASE(OPCODE_OPERATOR_SUBTRACT_INT, OPCODE_OPERATOR_SUBTRACT_INT_SET)
		OV_FUSED_CASE(OPCODE_OPERATOR_MULTIPLY_INT, OPCODE_OPERATOR_MULTIPLY_INT_SET)
		OV_FUSED_CASE(OPCODE_OPERATOR_DIVIDE_INT, OPCODE_OPERATOR_DIVIDE_INT_SET)
		OV_FUSED_CASE(OPCODE_OPERATOR_MODULO_INT, OPCODE_OPERATOR_MODULO_INT_SET)
		OV_FUSED_CASE(OPCODE_OPERATOR_EQUAL, OPCODE_OPERATOR_EQUAL_JUMP)
		OV_FUSED_CASE(OPCODE_OPERATOR_NOT_EQUAL, OPCODE_OPERATOR_NOT_EQUAL_JUMP)
		OV_FUSED_CASE(OPCODE_OPERATOR_LESS, OPCODE_OPERATOR_LESS_JUMP)
		OV_FUSED_CASE(OPCODE_OPERATOR_LESS_EQUAL, OPCODE_OPERATOR_LESS_EQUAL_JUMP)
		OV_FUSED_CASE(OPCODE_OPERATOR_GREATER, OPCODE_OPERATOR_GREATER_JUMP)
		OV_FUSED_CASE(OPCODE_OPERATOR_GREATER_EQUAL, OPCODE_OPERATOR_GREATER_EQUAL_JUMP)
		OV_FUSED_CASE(OPCODE_OPERATOR_EQUAL_INT, OPCODE_OPERATOR_EQUAL_INT_JUMP)
		OV_FUSED_CASE(OPCODE_OPERATOR_NOT_EQUAL_INT, OPCODE_OPERATOR_NOT_EQUAL_INT_JUMP)
		OV_FUSED_CASE(OPCODE_OPERATOR_LESS_INT, OPCODE_OPERATOR_LESS_INT_JUMP)
		OV_FUSED_CASE(OPCODE_OPERATOR_LESS_EQUAL_INT, OPCODE_OPERATOR_LESS_EQUAL_INT_JUMP)
		OV_FUSED_CASE(OPCODE_OPERATOR_GREATER_INT, OPCODE_OPERATOR_GREATER_INT_JUMP)
		OV_FUSED_CASE(OPCODE_OPERATOR_GREATER_EQUAL_INT, OPCODE_OPERATOR_GREATER_EQUAL_INT_JUMP)
#undef OV_FUSED_CASE
		default:
			return -1;
	}
}

// The form of a comparison that also does the JUMP_IF_NOT on its result
// (p_fast being the comparison); -1 where there is none. Each polarity has
// its own handler, so that the step need not read the test's opcode word to
// tell them apart.
static int32_t _operator_jump_not_opcode(int32_t p_fast) {
	switch (p_fast) {
#define OV_JUMP_NOT_CASE(m_from) \
	case OVFunction::m_from:     \
		return OVFunction::m_from##_JUMP_NOT;
		OV_JUMP_NOT_CASE(OPCODE_OPERATOR_EQUAL)
		OV_JUMP_NOT_CASE(OPCODE_OPERATOR_NOT_EQUAL)
		OV_JUMP_NOT_CASE(OPCODE_OPERATOR_LESS)
		OV_JUMP_NOT_CASE(OPCODE_OPERATOR_LESS_EQUAL)
		OV_JUMP_NOT_CASE(OPCODE_OPERATOR_GREATER)
		OV_JUMP_NOT_CASE(OPCODE_OPERATOR_GREATER_EQUAL)
		OV_JUMP_NOT_CASE(OPCODE_OPERATOR_EQUAL_INT)
		OV_JUMP_NOT_CASE(OPCODE_OPERATOR_NOT_EQUAL_INT)
		OV_JUMP_NOT_CASE(OPCODE_OPERATOR_LESS_INT)
		OV_JUMP_NOT_CASE(OPCODE_OPERATOR_LESS_EQUAL_INT)
		OV_JUMP_NOT_CASE(OPCODE_OPERATOR_GREATER_INT)
		OV_JUMP_NOT_CASE(OPCODE_OPERATOR_GREATER_EQUAL_INT)
#undef OV_JUMP_NOT_CASE
		default:
			return -1;
	}
}

// Whether the specialised operator p_fast is a comparison (fused with a
// jump) rather than an arithmetic operator (fused with an ASSIGN).
static bool _operator_is_compare(int32_t p_fast) {
	return (p_fast >= OVFunction::OPCODE_OPERATOR_EQUAL && p_fast <= OVFunction::OPCODE_OPERATOR_GREATER_EQUAL) ||
	       (p_fast >= OVFunction::OPCODE_OPERATOR_EQUAL_INT && p_fast <= OVFunction::OPCODE_OPERATOR_GREATER_EQUAL_INT);
}

// Calls p_f with the position of every operand word (an address) of the
// well-formed instruction at p_ip, whose count operand is p_count.
template <class F>
static void _ov_for_each_operand(const int32_t *p_code, int p_ip, int p_count, F p_f) {
	switch (p_code[p_ip]) {
		case OVFunction::OPCODE_OPERATOR:
			p_f(p_ip + 2);
			p_f(p_ip + 3);
			p_f(p_ip + 4);
			break;
		case OVFunction::OPCODE_EXTENDS_TEST:
		case OVFunction::OPCODE_SET:
		case OVFunction::OPCODE_GET:
			p_f(p_ip + 1);
			p_f(p_ip + 2);
			p_f(p_ip + 3);
			break;
		case OVFunction::OPCODE_SET_NAMED:
		case OVFunction::OPCODE_GET_NAMED:
			p_f(p_ip + 1);
			p_f(p_ip + 3);
			break;
		case OVFunction::OPCODE_ASSIGN:
		case OVFunction::OPCODE_YIELD_SIGNAL:
			p_f(p_ip + 1);
			p_f(p_ip + 2);
			break;
		case OVFunction::OPCODE_ASSIGN_TRUE:
		case OVFunction::OPCODE_ASSIGN_FALSE:
		case OVFunction::OPCODE_YIELD_RESUME:
		case OVFunction::OPCODE_JUMP_IF:
		case OVFunction::OPCODE_JUMP_IF_NOT:
		case OVFunction::OPCODE_RETURN:
		case OVFunction::OPCODE_ASSERT:
			p_f(p_ip + 1);
			break;
		case OVFunction::OPCODE_CONSTRUCT:
		case OVFunction::OPCODE_CALL_BUILT_IN:
		case OVFunction::OPCODE_CALL_SELF_BASE:
			for (int i = 0; i <= p_count; i++) {
				p_f(p_ip + 3 + i); // the arguments, then dst
			}
			break;
		case OVFunction::OPCODE_MAKE_ARRAY:
			for (int i = 0; i <= p_count; i++) {
				p_f(p_ip + 2 + i);
			}
			break;
		case OVFunction::OPCODE_MAKE_DICT:
			for (int i = 0; i <= 2 * p_count; i++) {
				p_f(p_ip + 2 + i);
			}
			break;
		case OVFunction::OPCODE_CALL:
		case OVFunction::OPCODE_CALL_RET:
			p_f(p_ip + 2);
			for (int i = 0; i <= p_count; i++) {
				p_f(p_ip + 4 + i);
			}
			break;
		case OVFunction::OPCODE_FOR_INIT:
		case OVFunction::OPCODE_FOR_LOOP:
			p_f(p_ip + 1);
			p_f(p_ip + 2);
			p_f(p_ip + 4);
			break;
		default:
			break;
	}
}

// The run-form word of the operand address p_address (see
// OV_EXEC_OPCODE_LIST): a stack slot's byte offset with the sign bit set,
// the invalid address INT32_MAX for a negative word, else the address.
static int32_t _ov_run_operand(int32_t p_address, int32_t p_stack_size) {
	const uint32_t kind = (uint32_t)p_address >> OVFunction::ADDR_BITS;
	const uint32_t index = (uint32_t)p_address & OVFunction::ADDR_MAX_INDEX;
	if ((kind == OVFunction::ADDR_STACK || kind == OVFunction::ADDR_VAR_STACK) && index < (uint32_t)p_stack_size) {
		return (int32_t)(0x80000000u | (uint32_t)(index * sizeof(Variant)));
	}
	return p_address < 0 ? INT32_MAX : p_address;
}
static_assert((uint64_t)OVFunction::ADDR_MAX_INDEX * sizeof(Variant) < 0x80000000ull, "a stack slot's byte offset fits beside the sign bit");

// The slot a run form's stack operand word names (the word is negative):
// the word's 32 bits less the sign bit, as an offset from p_stack. Taken as
// the word plus p_stack - 2^31, which the processor adds in the load itself,
// instead of masking the sign bit off first.
static _FORCE_INLINE_ Variant *_ov_slot(const Variant *p_stack, int32_t p_word) {
	return (Variant *)((uintptr_t)p_stack + (uintptr_t)(uint32_t)p_word - (uintptr_t)0x80000000u);
}

// The position of the operand word the well-formed instruction at p_ip
// always writes when it ends without an error (its dst), or -1 for one
// that writes none (CALL does not write its dst word, SET writes into its
// base's value, not the slot).
static int _ov_written_operand(const int32_t *p_code, int p_ip, int p_count) {
	switch (p_code[p_ip]) {
		case OVFunction::OPCODE_OPERATOR:
			return p_ip + 4;
		case OVFunction::OPCODE_EXTENDS_TEST:
		case OVFunction::OPCODE_GET:
		case OVFunction::OPCODE_GET_NAMED:
			return p_ip + 3;
		case OVFunction::OPCODE_ASSIGN:
		case OVFunction::OPCODE_ASSIGN_TRUE:
		case OVFunction::OPCODE_ASSIGN_FALSE:
			return p_ip + 1;
		case OVFunction::OPCODE_CONSTRUCT:
		case OVFunction::OPCODE_CALL_BUILT_IN:
		case OVFunction::OPCODE_CALL_SELF_BASE:
			return p_ip + 3 + p_count;
		case OVFunction::OPCODE_MAKE_ARRAY:
			return p_ip + 2 + p_count;
		case OVFunction::OPCODE_MAKE_DICT:
			return p_ip + 2 + 2 * p_count;
		case OVFunction::OPCODE_CALL_RET:
			return p_ip + 4 + p_count;
		default:
			return -1;
	}
}

// Whether the executed opcode p_op is an operator GET_OP_GET_IN_FORM runs
// between its two GETs (`a[y][x - 1]`, `a[at / w][at % w]`, `a[i][j * 2 + 1]`):
// + - * / % of two operands or of an int constant, and the bit operators
// of an int constant; at most _OV_NESTED_INDEX_OPS of them.
static constexpr int _OV_NESTED_INDEX_OPS = 4;
static inline bool _ov_nested_index_op(int32_t p_op) {
	return (uint32_t)(p_op - OVFunction::OPCODE_OPERATOR_ADD_INT) <= 4 || (uint32_t)(p_op - OVFunction::OPCODE_OPERATOR_ADD) <= 4 ||
	       p_op == OVFunction::OPCODE_OPERATOR_BIT_INT;
}

// `x = a[i]` (GET, then ASSIGN) at p_ip of well-formed code p_code, whose
// operands p_run decodes: whether the temporary's copy of the element may
// be left out, the element's one count going to x alone. x holds the same
// value from the ASSIGN until every way on from it writes the temporary
// again (the stored path's release of the temporary's count) or ends the
// call, so that count is never the last one: no instruction on the way
// yields, writes x, or reads the temporary, and the writer does not read it
// either. The temporary lies a few slots after x. An error or a return on
// the way tears the slots down in their order, the slots between the two
// before the temporary, which may hold values whose release a script sees
// (the local declared next, a loop's variable): so the ways on must be
// entered only through this ASSIGN (no jump, loop or entry lands on them
// but from the way itself), and the frame's end, anywhere on them, drops
// x's value where the stored path drops the temporary's (see
// _ov_release_frame_slots). r_region gets the positions on the ways, the
// writers of the temporary included (which write it only once they
// succeed), for that. The ways follow jumps and loops (a loop's next round
// reads the element again into the same temporary). p_entries are the
// positions, besides 0, where a call may start.
//
// With p_marked, the ways may be entered from elsewhere too (a walk's
// `p = p.next`, whose ways run through the loop's head, entered from
// before the loop): the read then leaves its mark in the temporary (see
// OVFunction::mark_count_left_out) and takes the one count only for a
// counted object, and a frame's end on the ways drops x's value in the
// temporary's place only while the mark is there. A test of x against
// null, or of x itself, then goes one way only: the object x holds is
// never null, nor false; a read whose ways have no such test is refused.
// p_constants are the function's constants.
static bool _ov_temporary_count_unseen(const int32_t *p_code, const int32_t *p_run, int p_ip, int p_size, const int32_t *p_entries, int p_entry_count, const Variant *p_constants,
		int p_constant_count, bool p_marked, std::vector<int32_t> *r_region) {
	const int32_t tmp = p_run[p_ip + 3];
	const int32_t dst = p_run[p_ip + 5];
	// At most this many slots between x and the temporary (the compiler
	// leaves one for x's declaration).
	constexpr uint32_t MAX_GAP = 3;
	if (tmp >= 0 || dst >= 0 || (uint32_t)tmp <= (uint32_t)dst || (uint32_t)tmp - (uint32_t)dst > (MAX_GAP + 1) * sizeof(Variant)) {
		return false;
	}
	// A bound on the instructions looked at: a loop body or two.
	constexpr int MAX_STEPS = 256;
	int ways[MAX_STEPS];
	int way_count = 0;
	std::vector<uint8_t> seen((size_t)p_size + 1, 0);
	// The edges the ways take (from, to), to tell them from any other way
	// into a position on them.
	std::vector<std::pair<int, int>> taken;
	int from = p_ip + 4;
	// Per position: the test of x whose jump it is, where that jump was
	// followed one way only (p_marked); -1 for any other.
	std::vector<int> one_way_from(p_marked ? (size_t)p_size + 1 : 0, -1);
	auto go = [&](int p_at) -> bool {
		if (p_at >= p_size) {
			return true; // the end: the slots are torn down
		}
		taken.emplace_back(from, p_at);
		if (seen[p_at] && (!p_marked || one_way_from[p_at] < 0 || one_way_from[p_at] == from)) {
			return true;
		}
		if (way_count == MAX_STEPS) {
			return false;
		}
		if (p_marked) {
			one_way_from[p_at] = -1;
		}
		seen[p_at] = 1;
		ways[way_count++] = p_at;
		return true;
	};
	// Whether the ways test x against null or x itself: only such a read
	// (a walk's) is marked, as a number or a text read so would take the
	// member step's longer way for nothing.
	bool tested = false;
	// The null constant or the function's own nil.
	auto is_nil = [&](int32_t p_word) {
		const int32_t index = p_word & OVFunction::ADDR_MAX_INDEX;
		return (p_word >> OVFunction::ADDR_BITS) == OVFunction::ADDR_NIL ||
		       ((p_word >> OVFunction::ADDR_BITS) == OVFunction::ADDR_CONST && index < p_constant_count && p_constants[index].get_type() == Variant::NIL);
	};
	go(p_ip + 7);
	for (int steps = 0; way_count > 0; steps++) {
		if (steps == MAX_STEPS) {
			return false;
		}
		const int at = ways[--way_count];
		from = at;
		const int32_t op = p_code[at];
		const int count = _count_operand(op) ? p_code[at + _count_operand(op)] : 0;
		const int next = at + OVFunction::get_opcode_length(op, count);
		if (p_marked && (op == OVFunction::OPCODE_JUMP_IF || op == OVFunction::OPCODE_JUMP_IF_NOT) && p_run[at + 1] == dst) {
			// `while p:` over the object x holds: true.
			tested = true;
			if (!go(op == OVFunction::OPCODE_JUMP_IF ? p_code[at + 2] : next)) {
				return false;
			}
			continue;
		}
		if (p_marked && op == OVFunction::OPCODE_OPERATOR && (p_code[at + 1] == Variant::OP_EQUAL || p_code[at + 1] == Variant::OP_NOT_EQUAL) &&
		    ((p_run[at + 2] == dst && is_nil(p_code[at + 3])) || (p_run[at + 3] == dst && is_nil(p_code[at + 2]))) && p_run[at + 4] != tmp &&
		    p_run[at + 4] != dst && next + 3 <= p_size && (p_code[next] == OVFunction::OPCODE_JUMP_IF || p_code[next] == OVFunction::OPCODE_JUMP_IF_NOT) &&
		    p_run[next + 1] == p_run[at + 4]) {
			// `while p != null:` over the object x holds: the test's
			// result is known (an object is never equal to null), and so is
			// the way its jump goes.
			// Only where this test alone has led to the jump so far: a
			// way that lands on it from elsewhere looks at it again, both
			// ways (see go).
			tested = true;
			const bool result = p_code[at + 1] == Variant::OP_NOT_EQUAL;
			const bool jumps = (p_code[next] == OVFunction::OPCODE_JUMP_IF) == result;
			if (seen[next]) {
				if (!go(next)) {
					return false;
				}
				continue;
			}
			seen[next] = 1;
			one_way_from[next] = at;
			from = next;
			if (!go(jumps ? p_code[next + 2] : next + 3)) {
				return false;
			}
			continue;
		}
		switch (op) {
			case OVFunction::OPCODE_RETURN:
				// The value is copied out, then the slots are torn down.
				if (p_run[at + 1] == tmp) {
					return false;
				}
				continue;
			case OVFunction::OPCODE_END:
				continue;
			case OVFunction::OPCODE_JUMP:
				if (!go(p_code[at + 1])) {
					return false;
				}
				continue;
			case OVFunction::OPCODE_JUMP_IF:
			case OVFunction::OPCODE_JUMP_IF_NOT:
				if (p_run[at + 1] == tmp || !go(p_code[at + 2]) || !go(next)) {
					return false;
				}
				continue;
			case OVFunction::OPCODE_FOR_INIT:
			case OVFunction::OPCODE_FOR_LOOP: {
				// Past the last element nothing is written and the loop
				// jumps; before it the counter is written, then the element
				// into the iterator.
				const int32_t counter = p_run[at + 1];
				const int32_t iterator = p_run[at + 4];
				if (p_run[at + 2] == tmp || counter == dst || !go(p_code[at + 3])) {
					return false;
				}
				if (counter == tmp) {
					// (Written before the loop's step may fail, so a frame's
					// end there could not tell whether it was.)
					return false;
				}
				if (iterator == dst) {
					return false;
				}
				if (iterator != tmp && !go(next)) {
					return false;
				}
				continue;
			}
			case OVFunction::OPCODE_OPERATOR:
			case OVFunction::OPCODE_EXTENDS_TEST:
			case OVFunction::OPCODE_SET:
			case OVFunction::OPCODE_GET:
			case OVFunction::OPCODE_SET_NAMED:
			case OVFunction::OPCODE_GET_NAMED:
			case OVFunction::OPCODE_ASSIGN:
			case OVFunction::OPCODE_ASSIGN_TRUE:
			case OVFunction::OPCODE_ASSIGN_FALSE:
			case OVFunction::OPCODE_CONSTRUCT:
			case OVFunction::OPCODE_MAKE_ARRAY:
			case OVFunction::OPCODE_MAKE_DICT:
			case OVFunction::OPCODE_CALL:
			case OVFunction::OPCODE_CALL_RET:
			case OVFunction::OPCODE_CALL_BUILT_IN:
			case OVFunction::OPCODE_CALL_SELF_BASE:
			case OVFunction::OPCODE_ASSERT:
			case OVFunction::OPCODE_LINE:
				break;
			default:
				return false; // a yield, above all
		}
		const int written = _ov_written_operand(p_code, at, count);
		bool tmp_read = false;
		bool dst_written = false;
		_ov_for_each_operand(p_code, at, count, [&](int p_at) {
			if (p_at == written) {
				dst_written = dst_written || p_run[p_at] == dst;
			} else if (p_run[p_at] == tmp && !(op == OVFunction::OPCODE_CALL && p_at == at + 4 + count)) {
				tmp_read = true; // (a CALL neither reads nor writes its dst word)
			}
		});
		if (tmp_read || dst_written) {
			return false;
		}
		if (written >= 0 && p_run[written] == tmp) {
			continue;
		}
		if (!go(next)) {
			return false;
		}
	}
	auto on_ways = [&](int p_at) {
		return p_at < p_size && seen[p_at];
	};
	if (p_marked) {
		if (!tested) {
			return false;
		}
		// Entered from anywhere: the mark tells.
		for (int at = 0; at < p_size; at++) {
			if (seen[at]) {
				r_region->push_back(at);
			}
		}
		return true;
	}
	// Entered only by the ways: no other edge of the code, and no entry of
	// a call, lands on a position on them.
	std::sort(taken.begin(), taken.end());
	if (on_ways(0)) {
		return false;
	}
	for (int i = 0; i < p_entry_count; i++) {
		if (on_ways(p_entries[i])) {
			return false;
		}
	}
	auto entered_elsewhere = [&](int p_from, int p_to) {
		return on_ways(p_to) && !std::binary_search(taken.begin(), taken.end(), std::make_pair(p_from, p_to));
	};
	for (int at = 0; at < p_size;) {
		const int32_t op = p_code[at];
		const int count = _count_operand(op) ? p_code[at + _count_operand(op)] : 0;
		const int next = at + OVFunction::get_opcode_length(op, count);
		switch (op) {
			case OVFunction::OPCODE_RETURN:
			case OVFunction::OPCODE_END:
				break;
			case OVFunction::OPCODE_JUMP:
				if (entered_elsewhere(at, p_code[at + 1])) {
					return false;
				}
				break;
			case OVFunction::OPCODE_JUMP_IF:
			case OVFunction::OPCODE_JUMP_IF_NOT:
				if (entered_elsewhere(at, p_code[at + 2]) || entered_elsewhere(at, next)) {
					return false;
				}
				break;
			case OVFunction::OPCODE_FOR_INIT:
			case OVFunction::OPCODE_FOR_LOOP:
				if (entered_elsewhere(at, p_code[at + 3]) || entered_elsewhere(at, next)) {
					return false;
				}
				break;
			default:
				if (entered_elsewhere(at, next)) {
					return false;
				}
				break;
		}
		at = next;
	}
	for (int at = 0; at < p_size; at++) {
		if (seen[at]) {
			r_region->push_back(at);
		}
	}
	return true;
}

// `var c = list[j]` (GET_ASSIGN_ONCE_IN_FORM at p_ip of well-formed code
// p_code, whose operands p_run decodes and whose executed form p_exec is
// made): whether the local c may borrow an object element, holding its bits
// without a count of its own (GET_ASSIGN_BORROW_IN_FORM). The list's slot
// and c are stack slots. Every way on from the step, until it runs again,
// a range loop's step (of either form) ends its loop, or the call ends,
// takes only steps that read and compute, read members and elements, write
// members and locals and jump: no call but a range loop's `range`, no write
// into a list or dictionary, no yield, no return (which moves a slot's
// value out), no loop over a container, no step that moves a value out of
// c, and nothing writes c, the list's slot or a range loop's counter. So
// nothing on the way changes the list but script code that native code
// runs (a getter, a notification, a signal), which settles the borrow
// before it starts, as a loop's end, the call's end and the step itself do
// (see _ov_borrow_settle). The ways follow jumps and loops, up to a bound.
static bool _ov_borrow_region(const int32_t *p_code, const int32_t *p_run, const int32_t *p_exec, int p_ip, int p_size) {
	const int32_t list = p_run[p_ip + 1];
	const int32_t local = p_run[p_ip + 5];
	if (list >= 0 || local >= 0 || list == local || p_run[p_ip + 3] == local) {
		return false;
	}
	constexpr int MAX_STEPS = 256;
	int ways[MAX_STEPS];
	int way_count = 0;
	std::vector<uint8_t> seen((size_t)p_size + 1, 0);
	// The counters of the range loops met: written by no step on the way
	// (their steps fall back to the stored loop, which settles too, only
	// for a counter that is not an int).
	int32_t counters[MAX_STEPS];
	int counter_count = 0;
	int32_t written_words[MAX_STEPS];
	int written_count = 0;
	auto go = [&](int p_at) {
		if (p_at == p_ip || p_at >= p_size || seen[p_at]) {
			return true; // the step again, the end, or looked at already
		}
		if (way_count == MAX_STEPS) {
			return false;
		}
		seen[p_at] = 1;
		ways[way_count++] = p_at;
		return true;
	};
	auto writes = [&](int32_t p_word) {
		if (p_word == local || p_word == list || written_count == MAX_STEPS) {
			return false;
		}
		written_words[written_count++] = p_word;
		return true;
	};
	if (!go(p_ip + 7)) {
		return false;
	}
	for (int steps = 0; way_count > 0; steps++) {
		if (steps == MAX_STEPS) {
			return false;
		}
		const int at = ways[--way_count];
		const int32_t op = p_code[at];
		const int32_t xop = p_exec[at];
		const int count = _count_operand(op) ? p_code[at + _count_operand(op)] : 0;
		const int next = at + OVFunction::get_opcode_length(op, count);
		switch (op) {
			case OVFunction::OPCODE_END:
			case OVFunction::OPCODE_LINE:
				break;
			case OVFunction::OPCODE_JUMP:
				if (!go(p_code[at + 1])) {
					return false;
				}
				continue;
			case OVFunction::OPCODE_JUMP_IF:
			case OVFunction::OPCODE_JUMP_IF_NOT:
				if (!go(p_code[at + 2])) {
					return false;
				}
				break;
			case OVFunction::OPCODE_OPERATOR:
			case OVFunction::OPCODE_EXTENDS_TEST:
			case OVFunction::OPCODE_SET_NAMED:
				break;
			case OVFunction::OPCODE_GET:
				if (xop == OVFunction::OPCODE_GET_UPDATE_IN_FORM || xop == OVFunction::OPCODE_GET_KEYED_UPDATE_IN_FORM || xop == OVFunction::OPCODE_GET_GETTER_IN_FORM ||
				    xop == OVFunction::OPCODE_GET_ARGUMENT_IN_FORM) {
					return false;
				}
				break;
			case OVFunction::OPCODE_GET_NAMED:
				if (xop == OVFunction::OPCODE_GET_MEMBER_AFTER_ASSIGN_IN_FORM) {
					return false;
				}
				break;
			case OVFunction::OPCODE_ASSIGN:
				if (xop == OVFunction::OPCODE_ASSIGN_BEFORE_MEMBER_IN_FORM || (xop == OVFunction::OPCODE_ASSIGN_TAKE_IN_FORM && p_run[at + 2] == local)) {
					return false;
				}
				break;
			case OVFunction::OPCODE_ASSIGN_TRUE:
			case OVFunction::OPCODE_ASSIGN_FALSE:
				break;
			case OVFunction::OPCODE_CALL_BUILT_IN:
				// Only `range(...)` run by its loop's first step.
				if (xop != OVFunction::OPCODE_RANGE_FOR) {
					return false;
				}
				break;
			case OVFunction::OPCODE_FOR_INIT:
			case OVFunction::OPCODE_FOR_LOOP:
				// A range loop, whose step, of any form, settles the borrow
				// when it ends the loop: its end is not followed. Its first
				// step's end (an empty range) is.
				if (op == OVFunction::OPCODE_FOR_LOOP && xop != OVFunction::OPCODE_RANGE_FOR_LOOP && xop != OVFunction::OPCODE_RANGE_FOR_LOOP_ONE) {
					return false;
				}
				if (counter_count == MAX_STEPS || p_run[at + 1] == local || p_run[at + 1] == list || p_run[at + 4] == local || p_run[at + 4] == list ||
				    p_run[at + 2] == local || p_run[at + 2] == list) {
					return false;
				}
				counters[counter_count++] = p_run[at + 1];
				if (op == OVFunction::OPCODE_FOR_INIT && !go(p_code[at + 3])) {
					return false;
				}
				if (!go(next)) {
					return false;
				}
				continue;
			default:
				return false; // a call, a yield, a return, a write into a container
		}
		const int written = _ov_written_operand(p_code, at, count);
		if (written >= 0 && !writes(p_run[written])) {
			return false;
		}
		if (!go(next)) {
			return false;
		}
	}
	// The first steps of range loops write their counters: any other
	// write of one would take its loop off the range form.
	for (int i = 0; i < written_count; i++) {
		for (int k = 0; k < counter_count; k++) {
			if (written_words[i] == counters[k]) {
				return false;
			}
		}
	}
	return true;
}

// Whether the stack slot word p_slot (a run-form word) of well-formed code
// p_code, whose operands p_run decodes, is never read again on any way on
// from p_from before something writes it or the call ends. The ways follow
// jumps, branches and loops, up to a bound; anything not in the list below
// (a yield, an unknown opcode) and the bound give false. p_seen is scratch
// of p_size + 1 bytes, all 0 on entry and on return.
static bool _ov_slot_dead_after(const int32_t *p_code, const int32_t *p_run, int p_from, int p_size, int32_t p_slot, std::vector<uint8_t> &p_seen) {
	constexpr int MAX_STEPS = 256;
	int ways[MAX_STEPS];
	int way_count = 0;
	int touched[MAX_STEPS];
	int touched_count = 0;
	bool dead = true;
	auto go = [&](int p_at) {
		if (p_at >= p_size || p_seen[p_at]) {
			return true; // the end, or looked at already
		}
		if (touched_count == MAX_STEPS) {
			return false;
		}
		p_seen[p_at] = 1;
		touched[touched_count++] = p_at;
		ways[way_count++] = p_at;
		return true;
	};
	dead = go(p_from);
	while (dead && way_count > 0) {
		const int at = ways[--way_count];
		const int32_t op = p_code[at];
		const int count = _count_operand(op) ? p_code[at + _count_operand(op)] : 0;
		const int next = at + OVFunction::get_opcode_length(op, count);
		switch (op) {
			case OVFunction::OPCODE_RETURN:
				dead = p_run[at + 1] != p_slot;
				continue;
			case OVFunction::OPCODE_END:
				continue;
			case OVFunction::OPCODE_JUMP:
				dead = go(p_code[at + 1]);
				continue;
			case OVFunction::OPCODE_JUMP_IF:
			case OVFunction::OPCODE_JUMP_IF_NOT:
				dead = p_run[at + 1] != p_slot && go(p_code[at + 2]) && go(next);
				continue;
			case OVFunction::OPCODE_FOR_INIT:
			case OVFunction::OPCODE_FOR_LOOP:
				// Reads the container and the counter; past the last element
				// it jumps, before it it writes the counter and the iterator.
				dead = p_run[at + 1] != p_slot && p_run[at + 2] != p_slot && go(p_code[at + 3]) && (p_run[at + 4] == p_slot || go(next));
				continue;
			case OVFunction::OPCODE_OPERATOR:
			case OVFunction::OPCODE_EXTENDS_TEST:
			case OVFunction::OPCODE_SET:
			case OVFunction::OPCODE_GET:
			case OVFunction::OPCODE_SET_NAMED:
			case OVFunction::OPCODE_GET_NAMED:
			case OVFunction::OPCODE_ASSIGN:
			case OVFunction::OPCODE_ASSIGN_TRUE:
			case OVFunction::OPCODE_ASSIGN_FALSE:
			case OVFunction::OPCODE_CONSTRUCT:
			case OVFunction::OPCODE_MAKE_ARRAY:
			case OVFunction::OPCODE_MAKE_DICT:
			case OVFunction::OPCODE_CALL:
			case OVFunction::OPCODE_CALL_RET:
			case OVFunction::OPCODE_CALL_BUILT_IN:
			case OVFunction::OPCODE_CALL_SELF_BASE:
			case OVFunction::OPCODE_ASSERT:
			case OVFunction::OPCODE_LINE:
				break;
			default:
				dead = false;
				continue;
		}
		const int written = _ov_written_operand(p_code, at, count);
		bool read = false;
		_ov_for_each_operand(p_code, at, count, [&](int p_at) {
			if (p_at != written && p_run[p_at] == p_slot && !(op == OVFunction::OPCODE_CALL && p_at == at + 4 + count)) {
				read = true; // (a CALL neither reads nor writes its dst word)
			}
		});
		if (read) {
			dead = false;
		} else if (written < 0 || p_run[written] != p_slot) {
			dead = go(next);
		}
	}
	for (int i = 0; i < touched_count; i++) {
		p_seen[touched[i]] = 0;
	}
	return dead;
}

// Bit k for an operand address naming stack slot k < 8, else 0.
static uint32_t _ov_low_slot_bit(int32_t p_address) {
	const int32_t kind = p_address >> OVFunction::ADDR_BITS;
	const int32_t index = p_address & OVFunction::ADDR_MAX_INDEX;
	return (kind == OVFunction::ADDR_STACK || kind == OVFunction::ADDR_VAR_STACK) && index < 8 ? 1u << index : 0u;
}

// The argument slots (bit k: slot k, of the first p_argc and at most 8) of
// well-formed code p_code that no instruction writes (an instruction's
// dst, a loop's counter or iterator) and no RETURN moves out; 0 for code
// that yields (its slots then outlive the call) or holds an instruction
// not listed.
static uint32_t _ov_unwritten_args(const int32_t *p_code, int p_size, int p_argc) {
	uint32_t args = p_argc >= 8 ? 0xffu : (1u << p_argc) - 1u;
	for (int ip = 0; ip < p_size && args;) {
		const int32_t op = p_code[ip];
		const int count = _count_operand(op) ? p_code[ip + _count_operand(op)] : 0;
		switch (op) {
			case OVFunction::OPCODE_RETURN:
				args &= ~_ov_low_slot_bit(p_code[ip + 1]);
				break;
			case OVFunction::OPCODE_FOR_INIT:
			case OVFunction::OPCODE_FOR_LOOP:
				args &= ~(_ov_low_slot_bit(p_code[ip + 1]) | _ov_low_slot_bit(p_code[ip + 4]));
				break;
			case OVFunction::OPCODE_OPERATOR:
			case OVFunction::OPCODE_EXTENDS_TEST:
			case OVFunction::OPCODE_SET:
			case OVFunction::OPCODE_GET:
			case OVFunction::OPCODE_SET_NAMED:
			case OVFunction::OPCODE_GET_NAMED:
			case OVFunction::OPCODE_ASSIGN:
			case OVFunction::OPCODE_ASSIGN_TRUE:
			case OVFunction::OPCODE_ASSIGN_FALSE:
			case OVFunction::OPCODE_CONSTRUCT:
			case OVFunction::OPCODE_MAKE_ARRAY:
			case OVFunction::OPCODE_MAKE_DICT:
			case OVFunction::OPCODE_CALL:
			case OVFunction::OPCODE_CALL_RET:
			case OVFunction::OPCODE_CALL_BUILT_IN:
			case OVFunction::OPCODE_CALL_SELF_BASE: {
				const int written = _ov_written_operand(p_code, ip, count);
				if (written >= 0) {
					args &= ~_ov_low_slot_bit(p_code[written]);
				}
			} break;
			case OVFunction::OPCODE_JUMP:
			case OVFunction::OPCODE_JUMP_IF:
			case OVFunction::OPCODE_JUMP_IF_NOT:
			case OVFunction::OPCODE_JUMP_TO_DEFAULT_ARGUMENT:
			case OVFunction::OPCODE_ASSERT:
			case OVFunction::OPCODE_LINE:
			case OVFunction::OPCODE_END:
				break;
			default:
				return 0; // a yield, above all
		}
		const int length = OVFunction::get_opcode_length(op, count);
		if (length <= 0) {
			return 0;
		}
		ip += length;
	}
	return args;
}

// Whether well-formed code p_code runs nothing but its own steps: only
// operators (but `in`, which may ask an object for a property), copies into
// its slots and its own members, jumps and returns, so that it makes no
// call, yields nowhere, reads no property and no element (an object's may
// run a getter) and writes nothing of another object. Set in *r_members:
// the members it may write (bit k for member k; code writing a member past
// the 64th is not counted as closed).
//
// Such code drops no share of any value that something outside it holds,
// whatever the values are, as long as the members it writes hold values
// whose release runs nothing when it starts: what it writes it computed or
// copied from an operand that holds the value through to its end, so no
// release it makes can be an object's last, and nothing else runs. A call
// of it on another object therefore needs no share of that object to keep
// the object alive (see _ov_receiver_lent).
static bool _ov_closed_code(const int32_t *p_code, int p_size, uint64_t *r_members) {
	uint64_t members = 0;
	for (int ip = 0; ip < p_size;) {
		const int32_t op = p_code[ip];
		const int count = _count_operand(op) ? p_code[ip + _count_operand(op)] : 0;
		switch (op) {
			case OVFunction::OPCODE_OPERATOR:
				if (p_code[ip + 1] < 0 || p_code[ip + 1] >= Variant::OP_MAX || p_code[ip + 1] == Variant::OP_IN) {
					return false;
				}
				[[fallthrough]];
			case OVFunction::OPCODE_ASSIGN:
			case OVFunction::OPCODE_ASSIGN_TRUE:
			case OVFunction::OPCODE_ASSIGN_FALSE: {
				const int written = _ov_written_operand(p_code, ip, count);
				if (written < 0) {
					return false;
				}
				const int32_t kind = p_code[written] >> OVFunction::ADDR_BITS;
				const int32_t index = p_code[written] & OVFunction::ADDR_MAX_INDEX;
				if (kind == OVFunction::ADDR_MEMBER && index < 64) {
					members |= (uint64_t)1 << index;
				} else if (kind != OVFunction::ADDR_STACK && kind != OVFunction::ADDR_VAR_STACK) {
					return false;
				}
			} break;
			case OVFunction::OPCODE_JUMP:
			case OVFunction::OPCODE_JUMP_IF:
			case OVFunction::OPCODE_JUMP_IF_NOT:
			case OVFunction::OPCODE_JUMP_TO_DEFAULT_ARGUMENT:
			case OVFunction::OPCODE_RETURN:
			case OVFunction::OPCODE_LINE:
			case OVFunction::OPCODE_END:
				break;
			default:
				return false;
		}
		const int length = OVFunction::get_opcode_length(op, count);
		if (length <= 0) {
			return false;
		}
		ip += length;
	}
	*r_members = members;
	return true;
}

// Whether well-formed code p_code holds no yield (false too for an
// instruction of no length, which well-formed code has none of).
static bool _ov_never_yields(const int32_t *p_code, int p_size) {
	for (int ip = 0; ip < p_size;) {
		const int32_t op = p_code[ip];
		if (op == OVFunction::OPCODE_YIELD || op == OVFunction::OPCODE_YIELD_SIGNAL) {
			return false;
		}
		const int length = OVFunction::get_opcode_length(op, _count_operand(op) ? p_code[ip + _count_operand(op)] : 0);
		if (length <= 0) {
			return false;
		}
		ip += length;
	}
	return true;
}

bool OVFunction::fast_paths = true;

// The `_exec_aux` word at a FOR_INIT whose container the ASSIGN right before
// it copied from an expression's temporary (see _ov_drop_loop_source).
static constexpr int32_t _OV_LOOP_OVER_TEMPORARY = 1;
// The `_exec_aux` word two past a GET_UPDATE_IN_FORM made from a GET_NAMED.
static constexpr int32_t _OV_UPDATE_NAMED = 1;
// The same for the update of a float of another object's vector or colour
// member (`o.v.x += n`, see _update_member_component).
static constexpr int32_t _OV_UPDATE_MEMBER_COMPONENT = 2;
// The same for an update of another object's member by a member of an
// object (`o.m += x.n`, `o.m = o.m - x.n`, see _update_member_by_member).
static constexpr int32_t _OV_UPDATE_BY_MEMBER = 4;
// The `_exec_aux` word two past a GET_MEMBER_ASSIGN_ONCE_IN_FORM whose
// temporary's count may be seen after: made for the ASSIGN's take of a
// text, it reads every other value as the member read does.
static constexpr int32_t _OV_ASSIGN_TAKES_TEXT = 3;
// The same for one whose ways may be entered from elsewhere (see
// _ov_temporary_count_unseen with p_marked): a counted object goes into the
// ASSIGN's slot alone, the temporary left holding the read's mark; a text
// as in the form above; anything else as the member read reads it.
static constexpr int32_t _OV_ASSIGN_MARKS_COUNT = OVFunction::ASSIGN_MARKS_COUNT;
// The `_exec_aux` word four past an OPERATOR_ADD (or its fused form) whose
// left operand is a temporary that the step overwrites or that no step reads
// again before writing it (see _ov_string_join_taking).
static constexpr int32_t _OV_JOIN_TAKES_LEFT = 1;
// The bit or'ed into that word at the head of a chain of joins (see
// _ov_string_chain); the word one past the step then holds the chain's
// number of steps.
static constexpr int32_t _OV_JOIN_HEADS_CHAIN = 2;
// The bit or'ed into that word at `x + "-"` (a text literal joined to a
// stack slot's or a constant's text) whose result only a later `+` reads
// as its left operand, steps later (`x + "-" + f(y)`): the step leaves x's
// text in its result slot and the later step, marked
// _OV_JOIN_COMPLETES_LEFT, joins the literal in with its own right operand
// (see _ov_string_join_deferred). Both steps must run as steps of their
// own, through _ov_string_add or a path that settles the literal first
// (_ov_join_left_to_stored): a form that ran either inside another step
// would see the slot without the literal.
static constexpr int32_t _OV_JOIN_DEFERS_RIGHT = 4;
// The bit of that later step; the word two past it holds the literal's
// operand word, the word one past it the steps of its chain (1 where it
// heads none).
static constexpr int32_t _OV_JOIN_COMPLETES_LEFT = 8;
// The most `+` steps of one chain of joins (see _ov_string_chain).
static constexpr int32_t _OV_JOIN_CHAIN_MAX = 16;
// The `_exec_aux` word one past a str() of one value made a
// CALL_BUILT_IN_REALS_IN_FORM, when the step right after it is a `+` of
// that text and another, into a stack slot, and nothing reads str()'s own
// slot again before writing it (see _ov_text_of_int).
static constexpr int32_t _OV_TEXT_JOINS_NEXT = 1;
// The same word when the `+` right after it appends that text to a local
// (`s += str(k)`, `s = s + str(k)`) and str()'s slot is read by nothing
// again after the ASSIGN of the sum.
static constexpr int32_t _OV_TEXT_APPENDS_NEXT = 2;
// The `_exec_aux` word one past a GET_MEMBER_IN_FORM or GET_GETTER_IN_FORM:
// what the step after the element's read is, when _get_getter_of_element
// may take it with the read (0 when it may not); the word after it names
// the step's other operand (its target, or the text compared), and the
// third gives the words to go on by (for a comparison, those when the
// texts are equal in its high half and those when they are not in its low
// half). Found once, as the forms are made, from the two steps' words.
enum {
	_OV_NEXT_NONE = 0,
	_OV_NEXT_ASSIGN = 1, // an ASSIGN of the temporary into a stack slot
	_OV_NEXT_LENGTH = 2, // `t.length()` into a stack slot
	_OV_NEXT_COMPARE = 3, // `==` or `!=` of the temporary and another value, with the jump on it
};
// The `_exec_aux` word one past a `call` site whose name is not a constant,
// and past any `callv` site of two operands: the name (and callv's array)
// read from its value at each call (see _ov_value_name_callee). Above any
// index into _site_names.
static constexpr int32_t _OV_CALL_NAME_IN_VALUE = INT32_MAX - 1;
static constexpr int32_t _OV_CALLV_NAME_IN_VALUE = INT32_MAX;
// The entries such a site keeps, for as many names (see
// _ov_value_name_callee): a site that runs commands by name sees a few.
static constexpr int _OV_NAME_SITE_WAYS = 4;

// The `_exec_aux` word three past a GET_NAMED or SET_NAMED site whose name
// is one float of a vector or a colour (x, y, z; r, g, b, a): the float's
// place among the value's floats in the low two bits, and above them a bit
// for each kind that has it (kind k at bit k + 2); 0 for any other name.
// Such a member of a value of one of those kinds is read and written where
// it lies (see _ov_component_of).
static_assert(Variant::VARIANT_MAX + 2 <= 32, "every kind's bit fits in the word");
static int32_t _ov_component_word(const String &p_name) {
	static const struct {
		const char *name;
		uint32_t kinds;
		uint32_t place;
	} components[] = {
		{ "x", (1u << Variant::VECTOR2) | (1u << Variant::VECTOR3), 0 },
		{ "y", (1u << Variant::VECTOR2) | (1u << Variant::VECTOR3), 1 },
		{ "z", 1u << Variant::VECTOR3, 2 },
		{ "r", 1u << Variant::COLOR, 0 },
		{ "g", 1u << Variant::COLOR, 1 },
		{ "b", 1u << Variant::COLOR, 2 },
		{ "a", 1u << Variant::COLOR, 3 },
	};
	for (const auto &c : components) {
		if (p_name == c.name) {
			return (int32_t)((c.kinds << 2) | c.place);
		}
	}
	return 0;
}

// The float the component word p_word (see _ov_component_word) names in
// the value p_v, where it lies; null when p_v's kind lacks it (any other
// kind, or a word of no component). The floats of a Vector2, a Vector3 and
// a Color lie in the value area in place order.
static_assert(sizeof(Vector2) == 2 * sizeof(float) && sizeof(Vector3) == 3 * sizeof(float) && sizeof(Color) == 4 * sizeof(float), "the kinds are packed floats");
static _FORCE_INLINE_ float *_ov_component_of(const Variant *p_v, uint32_t p_word) {
	if (!((p_word >> (uint32_t)p_v->get_type()) & 4u)) {
		return nullptr;
	}
	return const_cast<float *>(&p_v->_held_unchecked<float>()) + (p_word & 3u);
}

// Whether the operand word p_word names an int that never changes (a
// constant of the function, or a global of the language holding an int:
// the language's globals are filled once, when it starts, and a script
// never writes one), and that int.
static bool _ov_fixed_int_operand(int32_t p_word, const Vector<Variant> &p_constants, int32_t &r_value) {
	const int32_t idx = p_word & OVFunction::ADDR_MAX_INDEX;
	const Variant *v = nullptr;
	if ((p_word >> OVFunction::ADDR_BITS) == OVFunction::ADDR_CONST && idx < p_constants.size()) {
		v = &p_constants[idx];
	} else if ((p_word >> OVFunction::ADDR_BITS) == OVFunction::ADDR_GLOBAL) {
		const OVScriptLanguage *const lang = OVScriptLanguage::get_singleton();
		if (lang && idx < lang->get_global_array_size()) {
			v = &lang->global_array[idx];
		}
	}
	if (!v || v->get_type() != Variant::INT) {
		return false;
	}
	r_value = int32_t(*v);
	return true;
}

// The same for a comparison's second operand, which may also be a real
// constant of a whole value in the int range (`x > 0.0`, `dx < -1.0`): an
// int compares with it as with that int, and a real as with the int made a
// double, as Variant::evaluate compares an int and a real (as doubles, both
// exact here), so the int-constant form gives the stored path's result.
// (Out of line: inlined, it moved the dispatch loop's register allocation.)
__attribute__((noinline)) static bool _ov_fixed_int_compare_operand(int32_t p_word, const Vector<Variant> &p_constants, int32_t &r_value) {
	if (_ov_fixed_int_operand(p_word, p_constants, r_value)) {
		return true;
	}
	const int32_t idx = p_word & OVFunction::ADDR_MAX_INDEX;
	if ((p_word >> OVFunction::ADDR_BITS) != OVFunction::ADDR_CONST || idx >= p_constants.size() || p_constants[idx].get_type() != Variant::REAL) {
		return false;
	}
	const double d = p_constants[idx]._real_unchecked();
	if (!(d >= -2147483648.0 && d <= 2147483647.0) || (double)(int32_t)d != d) {
		return false;
	}
	r_value = (int32_t)d;
	return true;
}

// Whether the read into a local at p_ip (GET or GET_NAMED, then ASSIGN)
// may leave its temporary's count out (see _ov_temporary_count_unseen);
// if so, the positions where a frame's end then drops the local's value in
// the temporary's place are noted.
bool OVFunction::_note_count_unseen(int p_ip, bool p_marked) {
	std::vector<int32_t> region;
	if (!_ov_temporary_count_unseen(code.ptr(), run_code.ptr(), p_ip, code.size(), default_arguments.ptr(), default_arguments.size(), constants.ptr(), constants.size(),
			    p_marked, &region)) {
		return false;
	}
	for (const int32_t at : region) {
		_deferred_releases.push_back(at);
		_deferred_releases.push_back(run_code[p_ip + 5]);
		_deferred_releases.push_back(run_code[p_ip + 3] | (p_marked ? 1 : 0));
	}
	return true;
}

// The triples noted so, in the order of their positions, and the positions
// marked.
void OVFunction::_sort_deferred_releases() {
	const int n = _deferred_releases.size() / 3;
	if (!n) {
		return;
	}
	_deferred_at.resize(code.size());
	memset(_deferred_at.ptr(), 0, code.size());
	for (int i = 0; i < n; i++) {
		_deferred_at.ptr()[_deferred_releases[i * 3]] = 1;
	}
	if (n < 2) {
		return;
	}
	std::vector<std::array<int32_t, 3>> triples((size_t)n);
	memcpy((void *)triples.data(), (const void *)_deferred_releases.ptr(), sizeof(int32_t) * 3 * n);
	std::stable_sort(triples.begin(), triples.end(), [](const std::array<int32_t, 3> &p_a, const std::array<int32_t, 3> &p_b) { return p_a[0] < p_b[0]; });
	memcpy((void *)_deferred_releases.ptr(), (const void *)triples.data(), sizeof(int32_t) * 3 * n);
}

// Both run forms are made from `code`. The executed form replaces opcode
// words only for code whose instructions can be told apart: every
// instruction valid and inside the code, every jump and default-argument
// entry landing on an instruction (or the end). Anything else (only
// hand-made or damaged code) runs as stored, its operands unchanged but for
// negative words, with the stored path's reports.
void OVFunction::_make_exec_form() {
	exec_code.clear();
	run_code.clear();
	exec_aux.clear();
	_deferred_releases.clear();
	_deferred_at.clear();
	name_keys.clear();
	constant_slot_values.clear();
	_constant_slot_fill = 0;
	_constant_slot_ptr = nullptr;
	_site_names.clear();
	delete[] _site_cache;
	_site_cache = nullptr;
	_site_cache_count = 0;
	_lendable_args = 0;
	_closed = false;
	_written_members = 0;
	_never_yields = false;
	const int size = code.size();
	if (size == 0) {
		return;
	}
	const int32_t *c = code.ptr();
	run_code.resize(size + 1);
	{
		int32_t *r = &run_code[0];
		for (int i = 0; i < size; i++) {
			r[i] = c[i] < 0 ? INT32_MAX : c[i];
		}
		r[size] = OPCODE_END;
	}
	exec_code = run_code;
	Vector<uint8_t> starts;
	starts.resize(size + 1);
	uint8_t *is_start = &starts[0];
	memset(is_start, 0, size + 1);
	is_start[size] = 1;
	for (int ip = 0; ip < size;) {
		const int32_t op = c[ip];
		if (op < 0 || op >= OPCODE_MAX) {
			return;
		}
		int count = 0;
		const int at = _count_operand(op);
		if (at) {
			if (ip + at >= size || c[ip + at] < 0 || c[ip + at] > size) {
				return;
			}
			count = c[ip + at];
		}
		const int64_t len = get_opcode_length(op, count);
		if (ip + len > size) {
			return;
		}
		is_start[ip] = 1;
		ip += (int)len;
	}
	for (int i = 0; i < default_arguments.size(); i++) {
		const int32_t to = default_arguments[i];
		if (to < 0 || to > size || !is_start[to]) {
			return;
		}
	}
	for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
		int target = -1;
		switch (c[ip]) {
			case OPCODE_JUMP:
				target = c[ip + 1];
				break;
			case OPCODE_JUMP_IF:
			case OPCODE_JUMP_IF_NOT:
				target = c[ip + 2];
				break;
			case OPCODE_FOR_INIT:
			case OPCODE_FOR_LOOP:
				target = c[ip + 3];
				break;
			default:
				continue;
		}
		if (target < 0 || target > size || !is_start[target]) {
			return;
		}
	}

	// Well formed: operands decoded in both forms.
	{
		int32_t *r = &run_code[0];
		int32_t *x = &exec_code[0];
		for (int ip = 0; ip < size;) {
			const int count = _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0;
			_ov_for_each_operand(c, ip, count, [&](int p_at) {
				r[p_at] = x[p_at] = _ov_run_operand(c[p_at], _code_stack_size());
			});
			ip += get_opcode_length(c[ip], count);
		}
	}

	int32_t *x = &exec_code[0];
	// The index in _site_names of the name a constant operand word holds,
	// interned once; -1 for any other word or a name that cannot be called
	// that way.
	auto site_name = [&](int32_t p_word) -> int {
		const int32_t idx = p_word & ADDR_MAX_INDEX;
		if (p_word < 0 || (p_word >> ADDR_BITS) != ADDR_CONST || idx >= constants.size() || constants[idx].get_type() != Variant::STRING) {
			return -1;
		}
		const String text = constants[idx];
		if (text.empty() || text == "free") {
			return -1;
		}
		_site_names.push_back(StringName(text));
		return _site_names.size() - 1;
	};
	for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
		switch (c[ip]) {
			case OPCODE_YIELD_SIGNAL: {
				// `yield(obj, "name")` with a constant name: the name
				// interned here (see _ov_yield_connect).
				const int signal = site_name(c[ip + 2]);
				if (signal >= 0) {
					if (exec_aux.empty()) {
						exec_aux.resize(size);
						memset(&exec_aux[0], 0, sizeof(int32_t) * size);
					}
					exec_aux[ip + 1] = signal + 1;
				}
			} break;
			case OPCODE_OPERATOR: {
				int32_t fast = _operator_opcode(c[ip + 1]);
				if (fast < 0) {
					// A bit operator with an int constant second operand.
					int32_t k = 0;
					uint32_t mask, flip, shifts;
					if (_ov_fixed_int_operand(c[ip + 3], constants, k) && _ov_bit_form(c[ip + 1], k, mask, flip, shifts)) {
						if (exec_aux.empty()) {
							exec_aux.resize(size);
							memset(&exec_aux[0], 0, sizeof(int32_t) * size);
						}
						x[ip] = OPCODE_OPERATOR_BIT_INT;
						x[ip + 3] = (int32_t)mask;
						exec_aux[ip + 1] = (int32_t)flip;
						exec_aux[ip + 2] = (int32_t)shifts;
					}
					break;
				}
				x[ip] = fast;
				// An int constant second operand (or a global int, such as
				// TYPE_OBJECT): its value in the operand's word. Constants are
				// never written (the compiler refuses any assignment to them).
				const int32_t with_int = _operator_int_opcode(fast);
				int32_t k = 0;
				const bool with_k = _operator_is_compare(fast) ? _ov_fixed_int_compare_operand(c[ip + 3], constants, k) : _ov_fixed_int_operand(c[ip + 3], constants, k);
				if (with_int >= 0 && with_k && !(k == 0 && fast == OPCODE_OPERATOR_DIVIDE) &&
				    !(k < 2 && fast == OPCODE_OPERATOR_MODULO)) {
					// (A zero divisor keeps the plain form: the stored path
					// reports the division by zero. So does a modulus below 2,
					// which _ov_mod_by_const has no reciprocal for.)
					fast = with_int;
					x[ip] = fast;
					x[ip + 3] = k;
					if (fast == OPCODE_OPERATOR_MODULO_INT) {
						if (exec_aux.empty()) {
							exec_aux.resize(size);
							memset(&exec_aux[0], 0, sizeof(int32_t) * size);
						}
						// The divisor's reciprocal for _ov_mod_by_const, in the
						// aux words of the two operand positions after it.
						const uint64_t m = UINT64_MAX / (uint32_t)k + 1;
						exec_aux[ip + 1] = (int32_t)(uint32_t)m;
						exec_aux[ip + 2] = (int32_t)(uint32_t)(m >> 32);
					}
				}
				// The instruction right after, when it only passes the result,
				// a temporary, on: an ASSIGN that copies it, or a test that
				// jumps on it. The compiler never reads a temporary again after
				// the instruction that consumes it, so a fused step need not
				// store it (see OV_FUSED_TARGET_OK).
				const int32_t fused = _operator_fused_opcode(fast);
				if (fused >= 0 && ip + 8 <= size && c[ip + 7 - _operator_is_compare(fast)] == c[ip + 4] && (c[ip + 4] >> ADDR_BITS) == ADDR_STACK &&
				    (_operator_is_compare(fast) ? c[ip + 5] == OPCODE_JUMP_IF || c[ip + 5] == OPCODE_JUMP_IF_NOT : c[ip + 5] == OPCODE_ASSIGN)) {
					x[ip] = c[ip + 5] == OPCODE_JUMP_IF_NOT ? _operator_jump_not_opcode(fast) : fused;
				}
			} break;
			case OPCODE_GET_NAMED:
			case OPCODE_SET_NAMED:
				// The name checked here once, as a call site's; one out of
				// range keeps the stored path, which reports it.
				if (c[ip + 2] >= 0 && c[ip + 2] < global_names.size()) {
					x[ip] = c[ip] == OPCODE_GET_NAMED ? OPCODE_GET_NAMED_MEMBER : OPCODE_SET_NAMED_MEMBER;
					if (exec_aux.empty()) {
						exec_aux.resize(size);
						memset(&exec_aux[0], 0, sizeof(int32_t) * size);
					}
					// An entry for each script class the site meets.
					exec_aux[ip] = _site_cache_count;
					_site_cache_count += _OV_CLASS_SITE_WAYS;
					// A built-in object's property: an entry of its own.
					exec_aux[ip + 1] = _site_cache_count++;
					// The name's component word: a read's in the word after
					// its target, a write's in the name's own (the word after
					// its value says how a bound setter takes the value).
					exec_aux[ip + (c[ip] == OPCODE_GET_NAMED ? 3 : 2)] = _ov_component_word(String(global_names[c[ip + 2]]));
					if (name_keys.empty()) {
						name_keys.resize(global_names.size());
						for (int i = 0; i < global_names.size(); i++) {
							name_keys.set(i, String(global_names[i]));
						}
					}
				}
				break;
			case OPCODE_CALL:
			case OPCODE_CALL_RET: {
				const int32_t name = c[ip + 3];
				// Object::call handles "free" itself; a call of "call" reports
				// through the name it calls. The site's words, its name and
				// its argument count are checked here once (the walk above
				// found the instruction inside the code), so the handler
				// does not test them on every call.
				if (name < 0 || name >= global_names.size() || c[ip + 1] > _call_size || String(global_names[name]) == "free") {
					break;
				}
				// `Shot.new(...)` of a class constant, into a stack slot: the
				// class kept for the function (see _class_consts) and its
				// object made as the script's `call` would make it (see
				// _class_new_into).
				if (c[ip] == OPCODE_CALL_RET && (c[ip + 2] >> ADDR_BITS) == ADDR_CLASS_CONST && c[ip + 1] >= 0 && ip + 5 + c[ip + 1] <= size &&
				    x[ip + 4 + c[ip + 1]] < 0 && String(global_names[name]) == "new") {
					x[ip] = OPCODE_CALL_RET_CLASS_NEW;
					break;
				}
				// `a.get("name")` / `a.set("name", v)` with a constant name:
				// the name interned here (see _site_names).
				const bool get_set = (String(global_names[name]) == "get" && c[ip + 1] == 1) || (String(global_names[name]) == "set" && c[ip + 1] == 2);
				if (get_set && c[ip + 2] != make_address(ADDR_SELF, 0)) {
					const int property = site_name(c[ip + 4]);
					if (property >= 0) {
						x[ip] = c[ip] == OPCODE_CALL ? OPCODE_CALL_PROPERTY : OPCODE_CALL_RET_PROPERTY;
						if (exec_aux.empty()) {
							exec_aux.resize(size);
							memset(&exec_aux[0], 0, sizeof(int32_t) * size);
						}
						exec_aux[ip] = _site_cache_count++;
						exec_aux[ip + 1] = property;
						break;
					}
				}
				// `call` with a constant name first: that name, interned
				// here, is what the site calls (see _site_names).
				const bool by_name = String(global_names[name]) == "call" || String(global_names[name]) == "callv";
				const int named = by_name ? site_name(c[ip + 1] >= 1 ? c[ip + 4] : -1) : -1;
				// Any other first operand of `call` (one or more), or any of
				// a `callv` of two (its array read where it lies; a literal
				// one is also seen by MAKE_ARRAY_CALLV below): a name held in
				// a value (a constant that is not a name the site could call
				// takes the stored path at its first look).
				const bool name_in_value = by_name && c[ip + 1] >= 1 && ((String(global_names[name]) == "call" && named < 0) || (String(global_names[name]) == "callv" && c[ip + 1] == 2));
				if (String(global_names[name]) == "call" && named < 0 && !name_in_value) {
					break;
				}
				x[ip] = c[ip] == OPCODE_CALL ? OPCODE_CALL_SCRIPT_FUNC : OPCODE_CALL_RET_SCRIPT_FUNC;
				if (exec_aux.empty()) {
					exec_aux.resize(size);
					memset(&exec_aux[0], 0, sizeof(int32_t) * size);
				}
				// An entry for each script class the site meets.
				exec_aux[ip] = _site_cache_count;
				_site_cache_count += _OV_CLASS_SITE_WAYS;
				// A built-in object's method: an entry of its own.
				exec_aux[ip + 3] = _site_cache_count++;
				// Arguments all in stack slots of the call, which nothing but
				// the call writes, stay as they are through a bind (see
				// MethodBind::call_stable): 1 in the first argument's aux word.
				if (c[ip + 1] >= 1) {
					bool stack_only = true;
					for (int i = 0; i < c[ip + 1]; i++) {
						stack_only = stack_only && x[ip + 4 + i] < 0;
					}
					exec_aux[ip + 4] = stack_only ? 1 : 0;
				}
				if (name_in_value) {
					exec_aux[ip + 1] = String(global_names[name]) == "callv" ? _OV_CALLV_NAME_IN_VALUE : _OV_CALL_NAME_IN_VALUE;
					// _OV_NAME_SITE_WAYS entries, one for each name the site
					// calls by (see _ov_value_name_callee).
					exec_aux[ip + 2] = _site_cache_count;
					_site_cache_count += _OV_NAME_SITE_WAYS;
				} else if (String(global_names[name]) == "call") {
					// The called name's function is kept in an entry of its
					// own: the site's is for the name `call`.
					exec_aux[ip + 1] = named + 1;
					exec_aux[ip + 2] = _site_cache_count++;
				} else {
					// A built-in kind's method (a String's, an Array's...):
					// an entry of its own.
					exec_aux[ip + 2] = _site_cache_count++;
				}
				// `emit_signal("name", ...)` with a constant name: the name
				// interned here, marked apart from a call by name.
				if (String(global_names[name]) == "emit_signal" && c[ip + 1] >= 1) {
					const int signal = site_name(c[ip + 4]);
					if (signal >= 0) {
						exec_aux[ip + 1] = -(signal + 1);
					}
				}
				// `callv` of a literal array: the MAKE_ARRAY of k elements
				// right before the call, whose temporary is the call's second
				// argument and nothing else of it.
				for (int k = 0; String(global_names[name]) == "callv" && named >= 0 && c[ip + 1] == 2 && k <= _call_size && ip - 3 - k >= 0; k++) {
					const int make = ip - 3 - k;
					if (!is_start[make] || c[make] != OPCODE_MAKE_ARRAY || c[make + 1] != k) {
						continue;
					}
					if (c[ip + 5] == c[make + 2 + k] && (c[ip + 5] >> ADDR_BITS) == ADDR_STACK && c[ip + 2] != c[ip + 5] && c[ip + 4] != c[ip + 5]) {
						// An entry of its own: the call's is the stored
						// form's, for the name `callv`.
						x[make] = OPCODE_MAKE_ARRAY_CALLV;
						exec_aux[make] = _site_cache_count++;
						exec_aux[make + 1] = named + 1;
					}
					break;
				}
			} break;
			case OPCODE_CALL_BUILT_IN: {
				const int argc = c[ip + 2];
				// floor, ceil, sqrt, abs, min, max and clamp of the arity they
				// take, into a stack slot (see _ov_built_in_of_numbers).
				{
					const int32_t f = c[ip + 1];
					const bool one = f == OVFunctions::MATH_FLOOR || f == OVFunctions::MATH_CEIL || f == OVFunctions::MATH_SQRT || f == OVFunctions::MATH_ABS;
					const bool two = f == OVFunctions::LOGIC_MIN || f == OVFunctions::LOGIC_MAX;
					if (((one && argc == 1) || (two && argc == 2)) && ip + 4 + argc <= size && x[ip + 3 + argc] < 0 && (c[ip + 3 + argc] >> ADDR_BITS) == ADDR_STACK) {
						x[ip] = OPCODE_CALL_BUILT_IN_REALS_IN_FORM;
						break;
					}
					if (f == OVFunctions::LOGIC_CLAMP && argc == 3 && ip + 7 <= size && x[ip + 6] < 0 && (c[ip + 6] >> ADDR_BITS) == ADDR_STACK) {
						x[ip] = OPCODE_CALL_BUILT_IN_REALS_IN_FORM;
						break;
					}
				}
				// range(...) ASSIGN container FOR_INIT ... JUMP JUMP FOR_LOOP, as
				// the compiler lays out a `for`; the step absent or a constant int.
				if (c[ip + 1] != OVFunctions::GEN_RANGE || argc < 1 || argc > 3) {
					break;
				}
				const int assign = ip + 4 + argc;
				const int init = assign + 3;
				const int loop = init + 9;
				if (loop + 5 > size || c[assign] != OPCODE_ASSIGN || c[assign + 2] != c[ip + 3 + argc] || c[init] != OPCODE_FOR_INIT ||
				    c[init + 2] != c[assign + 1] || c[init + 5] != OPCODE_JUMP || c[init + 7] != OPCODE_JUMP || c[loop] != OPCODE_FOR_LOOP ||
				    c[loop + 1] != c[init + 1] || c[loop + 2] != c[init + 2] || c[loop + 4] != c[init + 4]) {
					break;
				}
				// The step is known here when it is absent or an int constant;
				// any other is read when the loop starts.
				bool step_one = argc < 3;
				if (argc == 3) {
					const int32_t a = c[ip + 5];
					const int32_t idx = a & ADDR_MAX_INDEX;
					step_one = (a >> ADDR_BITS) == ADDR_CONST && idx < constants.size() && constants[idx].get_type() == Variant::INT && int(constants[idx]) == 1;
				}
				x[ip] = OPCODE_RANGE_FOR;
				x[loop] = OPCODE_RANGE_FOR_LOOP;
				// Counting up by one in stack slots, the body's first line
				// right after: the step without those tests.
				if (step_one && x[loop + 1] < 0 && x[loop + 2] < 0 && x[loop + 4] < 0 && loop + 7 <= size && c[loop + 5] == OPCODE_LINE) {
					x[loop] = OPCODE_RANGE_FOR_LOOP_ONE;
				}
			} break;
			case OPCODE_CONSTRUCT: {
				// int(x), float(x) and bool(x) into a stack slot (see
				// _ov_conversion_of_number).
				const int32_t t = c[ip + 1];
				if ((t == Variant::BOOL || t == Variant::INT || t == Variant::REAL) && c[ip + 2] == 1 && ip + 5 <= size && x[ip + 4] < 0 && (c[ip + 4] >> ADDR_BITS) == ADDR_STACK) {
					x[ip] = OPCODE_CONSTRUCT_NUMBER_IN_FORM;
				}
			} break;
			case OPCODE_ASSIGN:
				x[ip] = OPCODE_ASSIGN_IN_FORM;
				break;
			case OPCODE_GET:
				x[ip] = OPCODE_GET_IN_FORM;
				break;
			case OPCODE_SET:
				x[ip] = OPCODE_SET_IN_FORM;
				break;
			case OPCODE_RETURN:
				x[ip] = OPCODE_RETURN_IN_FORM;
				break;
			case OPCODE_LINE:
				if (ip + 4 <= size && c[ip + 2] == OPCODE_LINE) {
					x[ip] = OPCODE_LINE_LINE;
				}
				break;
			default:
				break;
		}
	}
	// Jumps last: a range loop's step is known only once its `for` was seen.
	for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
		if (c[ip] == OPCODE_JUMP) {
			const int to = c[ip + 1];
			x[ip] = to < size && x[to] == OPCODE_RANGE_FOR_LOOP ? OPCODE_JUMP_RANGE_LOOP : to < size && x[to] == OPCODE_RANGE_FOR_LOOP_ONE ? OPCODE_JUMP_RANGE_LOOP_ONE : OPCODE_JUMP_DIRECT;
		}
	}
	// Steps fused with the call or the RETURN right after them, last: the
	// call's form is known only once it was seen.
	std::vector<uint8_t> unread_seen((size_t)size + 1, 0); // _ov_slot_dead_after's scratch
	uint32_t args_handed_on = 0; // slots (of the first 8) a bind takes the values of
	for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
		// How a built-in object's method, `set("name", v)` or `o.name = v`
		// hands its values to the bind (a MethodBind::ExactArgs, in the aux
		// word of the first value's position): stable when all lie in stack slots, which nothing but
		// the call writes; taken when, besides, each is its own slot (none
		// the base's) that nothing on reads again before writing it, so a
		// text goes to the bind with its share.
		{
			int first = -1; // the word of the first value handed on
			int argc = 0;
			int next = 0;
			if (x[ip] == OPCODE_CALL_SCRIPT_FUNC || x[ip] == OPCODE_CALL_RET_SCRIPT_FUNC) {
				argc = c[ip + 1];
				next = ip + 5 + argc;
				first = exec_aux[ip + 1] == 0 && exec_aux[ip + 4] == MethodBind::EXACT_STABLE ? ip + 4 : -1;
			} else if ((x[ip] == OPCODE_CALL_PROPERTY || x[ip] == OPCODE_CALL_RET_PROPERTY) && c[ip + 1] == 2) {
				argc = 1; // the value after the name
				next = ip + 7;
				first = ip + 5;
				exec_aux[ip + 5] = x[ip + 5] < 0 ? MethodBind::EXACT_STABLE : MethodBind::EXACT_COPIED;
			} else if (x[ip] == OPCODE_SET_NAMED_MEMBER) {
				argc = 1;
				next = ip + 4;
				first = ip + 3;
				exec_aux[ip + 3] = x[ip + 3] < 0 ? MethodBind::EXACT_STABLE : MethodBind::EXACT_COPIED;
			}
			bool taken = first >= 0;
			for (int i = 0; taken && i < argc; i++) {
				const int32_t slot = c[first + i];
				taken = x[first + i] < 0 && ((slot >> ADDR_BITS) == ADDR_STACK || (slot >> ADDR_BITS) == ADDR_VAR_STACK) && slot != c[ip + 1 + (x[ip] != OPCODE_SET_NAMED_MEMBER)];
				for (int j = 0; taken && j < i; j++) {
					taken = c[first + j] != slot;
				}
				taken = taken && _ov_slot_dead_after(c, &run_code[0], next, size, run_code[first + i], unread_seen);
			}
			if (taken) {
				exec_aux[first] = MethodBind::EXACT_TAKEN;
				for (int i = 0; i < argc; i++) {
					args_handed_on |= _ov_low_slot_bit(c[first + i]);
				}
			}
		}
		if ((x[ip] == OPCODE_OPERATOR_ADD_INT || x[ip] == OPCODE_OPERATOR_SUBTRACT_INT) && x[ip + 2] < 0 && x[ip + 4] < 0 && (c[ip + 4] >> ADDR_BITS) == ADDR_STACK &&
		    ip + 10 <= size && (x[ip + 5] == OPCODE_CALL_SCRIPT_FUNC || x[ip + 5] == OPCODE_CALL_RET_SCRIPT_FUNC) && c[ip + 6] == 1 &&
		    c[ip + 7] == make_address(ADDR_SELF, 0) && c[ip + 9] == c[ip + 4]) {
			x[ip] = x[ip] == OPCODE_OPERATOR_ADD_INT ? OPCODE_OPERATOR_ADD_INT_ARG : OPCODE_OPERATOR_SUBTRACT_INT_ARG;
		}
		// `s = (s + x) % k` of stack slots.
		if (x[ip] == OPCODE_OPERATOR_ADD && x[ip + 2] < 0 && x[ip + 3] < 0 && x[ip + 4] < 0 && (c[ip + 4] >> ADDR_BITS) == ADDR_STACK &&
		    ip + 13 <= size && x[ip + 5] == OPCODE_OPERATOR_MODULO_INT_SET && x[ip + 7] == x[ip + 4] && x[ip + 9] < 0 && x[ip + 11] < 0) {
			x[ip] = OPCODE_OPERATOR_ADD_MODULO_INT;
		}
		if (x[ip] == OPCODE_FOR_LOOP) {
			x[ip] = OPCODE_FOR_LOOP_IN_FORM;
			// ASSIGN container, temporary; FOR_INIT; JUMP; JUMP; FOR_LOOP, as
			// the compiler lays out a `for`, the temporary a stack slot past
			// the loop's own (below them lie the locals, the loop's slots
			// come first, the expression's temporaries after them).
			const int init = ip - 9;
			const int assign = init - 3;
			const int32_t container = c[ip + 2];
			if (assign >= 0 && is_start[assign] && is_start[init] && c[assign] == OPCODE_ASSIGN && c[init] == OPCODE_FOR_INIT && c[init + 5] == OPCODE_JUMP &&
			    c[init + 7] == OPCODE_JUMP && c[assign + 1] == container && c[init + 2] == container && (container >> ADDR_BITS) == ADDR_STACK &&
			    (c[assign + 2] >> ADDR_BITS) == ADDR_STACK && (c[assign + 2] & ADDR_MAX_INDEX) > (container & ADDR_MAX_INDEX) && x[assign + 2] < 0) {
				if (exec_aux.empty()) {
					exec_aux.resize(size);
					memset(&exec_aux[0], 0, sizeof(int32_t) * size);
				}
				exec_aux[init] = _OV_LOOP_OVER_TEMPORARY;
			}
		}
		// `a[i][j]`: the first GET's temporary is the second's container
		// and result, and not its index.
		if (x[ip] == OPCODE_GET_IN_FORM && x[ip + 3] < 0 && (c[ip + 3] >> ADDR_BITS) == ADDR_STACK && ip + 8 <= size && x[ip + 4] == OPCODE_GET_IN_FORM &&
		    c[ip + 5] == c[ip + 3] && c[ip + 7] == c[ip + 3] && c[ip + 6] != c[ip + 3]) {
			x[ip] = OPCODE_GET_GET_IN_FORM;
		}
		// `a[y][x - 1]`, `a[at / w][at % w]`: as `a[i][j]`, with one to
		// four operators of an int form between the GETs (see
		// _ov_nested_index_op), each writing a stack slot that is neither
		// the first GET's container nor its temporary, from operands that
		// are not the temporary.
		if (x[ip] == OPCODE_GET_IN_FORM && x[ip + 3] < 0 && (c[ip + 3] >> ADDR_BITS) == ADDR_STACK) {
			const int32_t t = c[ip + 3];
			int at = ip + 4;
			int ops = 0;
			while (ops < _OV_NESTED_INDEX_OPS && at + 5 <= size && _ov_nested_index_op(x[at]) && x[at + 4] < 0 && (c[at + 4] >> ADDR_BITS) == ADDR_STACK &&
			       c[at + 2] != t && c[at + 3] != t && c[at + 4] != t && c[at + 4] != c[ip + 1]) {
				at += 5;
				ops++;
			}
			if (ops > 0 && at + 4 <= size && x[at] == OPCODE_GET_IN_FORM && c[at + 1] == t && c[at + 3] == t && c[at + 2] != t) {
				x[ip] = OPCODE_GET_OP_GET_IN_FORM;
			}
		}
		// `rows[y].has(x)`: the GET's temporary is the receiver and the
		// result of the call of one argument right after, and not the
		// argument (a call of none is GET_GETTER_IN_FORM's); only for the
		// one method of one argument the fused step may take.
		if (x[ip] == OPCODE_GET_IN_FORM && x[ip + 3] < 0 && (c[ip + 3] >> ADDR_BITS) == ADDR_STACK && ip + 10 <= size && x[ip + 4] == OPCODE_CALL_RET_SCRIPT_FUNC &&
		    c[ip + 5] == 1 && c[ip + 6] == c[ip + 3] && c[ip + 8] != c[ip + 3] && c[ip + 9] == c[ip + 3] && c[ip + 7] >= 0 && c[ip + 7] < global_names.size() &&
		    String(global_names[c[ip + 7]]) == "has") {
			x[ip] = OPCODE_GET_OP_GET_IN_FORM;
		}
		// `a[i][j] = v`: a SET into a temporary, then the SET of that
		// temporary, which none of the first SET's other operands nor the
		// second's container and index is.
		if (x[ip] == OPCODE_SET_IN_FORM && x[ip + 1] < 0 && (c[ip + 1] >> ADDR_BITS) == ADDR_STACK && ip + 8 <= size && x[ip + 4] == OPCODE_SET_IN_FORM &&
		    c[ip + 7] == c[ip + 1] && c[ip + 2] != c[ip + 1] && c[ip + 3] != c[ip + 1] && c[ip + 5] != c[ip + 1] && c[ip + 6] != c[ip + 1]) {
			x[ip] = OPCODE_SET_SET_BACK_IN_FORM;
		}
		// `d[a[i]]`: the first GET's temporary is the second's index, and
		// not its container.
		// The fused step leaves the temporary as it was when the second
		// GET writes another target, so nothing on may read it again.
		if (x[ip] == OPCODE_GET_IN_FORM && x[ip + 3] < 0 && (c[ip + 3] >> ADDR_BITS) == ADDR_STACK && ip + 8 <= size && x[ip + 4] == OPCODE_GET_IN_FORM &&
		    c[ip + 6] == c[ip + 3] && c[ip + 5] != c[ip + 3] &&
		    (c[ip + 7] == c[ip + 3] || _ov_slot_dead_after(c, &run_code[0], ip + 8, size, run_code[ip + 3], unread_seen))) {
			x[ip] = OPCODE_GET_AS_INDEX_IN_FORM;
		}
		// `d[o.name]`: the member read's temporary is the GET's index, and
		// not its container; as for `d[a[i]]`, nothing on may read it again
		// unless the GET writes it.
		if (x[ip] == OPCODE_GET_NAMED_MEMBER && x[ip + 3] < 0 && (c[ip + 3] >> ADDR_BITS) == ADDR_STACK && ip + 8 <= size && x[ip + 4] == OPCODE_GET_IN_FORM &&
		    c[ip + 6] == c[ip + 3] && c[ip + 5] != c[ip + 3] &&
		    (c[ip + 7] == c[ip + 3] || _ov_slot_dead_after(c, &run_code[0], ip + 8, size, run_code[ip + 3], unread_seen))) {
			x[ip] = OPCODE_GET_MEMBER_AS_INDEX_IN_FORM;
		}
		// `a[i].x`: the GET's temporary is the base and the result of
		// the member read right after.
		if (x[ip] == OPCODE_GET_IN_FORM && x[ip + 3] < 0 && (c[ip + 3] >> ADDR_BITS) == ADDR_STACK && ip + 8 <= size && x[ip + 4] == OPCODE_GET_NAMED_MEMBER &&
		    c[ip + 5] == c[ip + 3] && c[ip + 7] == c[ip + 3]) {
			x[ip] = OPCODE_GET_MEMBER_IN_FORM;
		}
		// `a[i].get("name")`: the GET's temporary is the base and the result
		// of the property read right after (`a[i].name` is GET_MEMBER_IN_FORM).
		if (x[ip] == OPCODE_GET_IN_FORM && x[ip + 3] < 0 && (c[ip + 3] >> ADDR_BITS) == ADDR_STACK && ip + 10 <= size && x[ip + 4] == OPCODE_CALL_RET_PROPERTY &&
		    c[ip + 5] == 1 && c[ip + 6] == c[ip + 3] && c[ip + 9] == c[ip + 3]) {
			x[ip] = OPCODE_GET_GETTER_IN_FORM;
		}
		// `a[i].get_x()`: the same for a method of no arguments.
		if (x[ip] == OPCODE_GET_IN_FORM && x[ip + 3] < 0 && (c[ip + 3] >> ADDR_BITS) == ADDR_STACK && ip + 9 <= size && x[ip + 4] == OPCODE_CALL_RET_SCRIPT_FUNC &&
		    c[ip + 5] == 0 && c[ip + 6] == c[ip + 3] && c[ip + 8] == c[ip + 3]) {
			x[ip] = OPCODE_GET_GETTER_IN_FORM;
		}
		// `x = a[i]`: the GET's temporary is what the ASSIGN right after
		// copies, into anything but that temporary.
		if (x[ip] == OPCODE_GET_IN_FORM && x[ip + 3] < 0 && (c[ip + 3] >> ADDR_BITS) == ADDR_STACK && ip + 7 <= size && x[ip + 4] == OPCODE_ASSIGN_IN_FORM &&
		    c[ip + 6] == c[ip + 3] && c[ip + 5] != c[ip + 3]) {
			x[ip] = OPCODE_GET_ASSIGN_IN_FORM;
			if (_note_count_unseen(ip, false)) {
				x[ip] = OPCODE_GET_ASSIGN_ONCE_IN_FORM;
			}
		}
		// `d[k] += n`: GET d, k, t; t + n into t2; SET d, k, t2, the
		// temporaries (t2 is t itself as the compiler writes it) apart from
		// d and k; also `*=` and `/=`, which only the updates of an array's
		// element take (a dictionary's go on from the read).
		if (x[ip] == OPCODE_GET_IN_FORM && ip + 13 <= size && is_start[ip + 4] && is_start[ip + 9] && c[ip + 4] == OPCODE_OPERATOR &&
		    (c[ip + 5] == Variant::OP_ADD || c[ip + 5] == Variant::OP_SUBTRACT || c[ip + 5] == Variant::OP_MULTIPLY || c[ip + 5] == Variant::OP_DIVIDE) &&
		    c[ip + 6] == c[ip + 3] && c[ip + 9] == OPCODE_SET &&
		    c[ip + 10] == c[ip + 1] && c[ip + 11] == c[ip + 2] && c[ip + 12] == c[ip + 8] && x[ip + 3] < 0 && x[ip + 8] < 0 &&
		    (c[ip + 3] >> ADDR_BITS) == ADDR_STACK && (c[ip + 8] >> ADDR_BITS) == ADDR_STACK &&
		    c[ip + 1] != c[ip + 3] && c[ip + 1] != c[ip + 8] && c[ip + 2] != c[ip + 3] && c[ip + 2] != c[ip + 8]) {
			x[ip] = OPCODE_GET_UPDATE_IN_FORM;
		}
		// `d["k"] += n` and `d.k += n`: the GET_NAMED, then the SET of a
		// text constant the name's, or the SET_NAMED of the same name;
		// also `*=` and `/=`, which only the updates of a component and of
		// another object's member take (the others go on from the read).
		if (x[ip] == OPCODE_GET_NAMED_MEMBER && ip + 13 <= size && is_start[ip + 4] && is_start[ip + 9] && c[ip + 4] == OPCODE_OPERATOR &&
		    (c[ip + 5] == Variant::OP_ADD || c[ip + 5] == Variant::OP_SUBTRACT || c[ip + 5] == Variant::OP_MULTIPLY || c[ip + 5] == Variant::OP_DIVIDE) &&
		    c[ip + 6] == c[ip + 3] && c[ip + 10] == c[ip + 1] &&
		    c[ip + 12] == c[ip + 8] && x[ip + 3] < 0 && x[ip + 8] < 0 && (c[ip + 3] >> ADDR_BITS) == ADDR_STACK && (c[ip + 8] >> ADDR_BITS) == ADDR_STACK &&
		    c[ip + 1] != c[ip + 3] && c[ip + 1] != c[ip + 8]) {
			bool same_key = x[ip + 9] == OPCODE_SET_NAMED_MEMBER && c[ip + 11] == c[ip + 2];
			if (x[ip + 9] == OPCODE_SET_IN_FORM && (c[ip + 11] >> ADDR_BITS) == ADDR_CONST) {
				const int k = c[ip + 11] & ADDR_MAX_INDEX;
				same_key = k < constants.size() && constants[k].get_type() == Variant::STRING &&
				           constants[k]._string_unchecked() == String(global_names[c[ip + 2]]);
			}
			if (same_key) {
				x[ip] = OPCODE_GET_UPDATE_IN_FORM;
				exec_aux[ip + 2] = _OV_UPDATE_NAMED;
			}
		}
		// `o.v.x += n` (and -=, *=, /=): the member read into one
		// temporary, again into another, a float read out of that one, the
		// operator on it, the float written into the first temporary under
		// the same name and the member written back from it (see
		// _update_member_component).
		if (x[ip] == OPCODE_GET_NAMED_MEMBER && ip + 25 <= size && is_start[ip + 4] && is_start[ip + 8] && is_start[ip + 12] && is_start[ip + 17] && is_start[ip + 21] &&
		    x[ip + 4] == OPCODE_GET_NAMED_MEMBER && x[ip + 8] == OPCODE_GET_NAMED_MEMBER && c[ip + 12] == OPCODE_OPERATOR && x[ip + 17] == OPCODE_SET_NAMED_MEMBER &&
		    x[ip + 21] == OPCODE_SET_NAMED_MEMBER &&
		    (c[ip + 13] == Variant::OP_ADD || c[ip + 13] == Variant::OP_SUBTRACT || c[ip + 13] == Variant::OP_MULTIPLY || c[ip + 13] == Variant::OP_DIVIDE)) {
			const int32_t object = c[ip + 1];
			const int32_t copy = c[ip + 3];
			const int32_t sum = c[ip + 7];
			const bool stack_slots = x[ip + 1] < 0 && x[ip + 3] < 0 && x[ip + 7] < 0 && (copy >> ADDR_BITS) == ADDR_STACK && (sum >> ADDR_BITS) == ADDR_STACK;
			if (stack_slots && object != copy && object != sum && copy != sum && c[ip + 5] == object && c[ip + 6] == c[ip + 2] &&
			    c[ip + 9] == sum && c[ip + 11] == sum && c[ip + 14] == sum && c[ip + 16] == sum && c[ip + 15] != copy && c[ip + 15] != sum &&
			    c[ip + 18] == copy && c[ip + 19] == c[ip + 10] && c[ip + 20] == sum && c[ip + 22] == object && c[ip + 23] == c[ip + 2] && c[ip + 24] == copy) {
				x[ip] = OPCODE_GET_UPDATE_IN_FORM;
				exec_aux[ip + 2] = _OV_UPDATE_MEMBER_COMPONENT;
			}
		}
		// `o.m += x.n` and `o.m = o.m + x.n` (and -, *, /): o's member read
		// into one temporary, x's into another, the operator of the two into
		// a third and o's member of the same name written from it; o in a
		// stack slot, the temporaries stack slots apart from o and x (see
		// _update_member_by_member).
		if (x[ip] == OPCODE_GET_NAMED_MEMBER && ip + 17 <= size && is_start[ip + 4] && is_start[ip + 8] && is_start[ip + 13] && x[ip + 4] == OPCODE_GET_NAMED_MEMBER &&
		    (x[ip + 8] == OPCODE_OPERATOR_ADD || x[ip + 8] == OPCODE_OPERATOR_SUBTRACT || x[ip + 8] == OPCODE_OPERATOR_MULTIPLY || x[ip + 8] == OPCODE_OPERATOR_DIVIDE) &&
		    x[ip + 13] == OPCODE_SET_NAMED_MEMBER) {
			const int32_t object = c[ip + 1];
			const int32_t other = c[ip + 5];
			const int32_t first = c[ip + 3];
			const int32_t second = c[ip + 7];
			const int32_t result = c[ip + 12];
			const bool stack_slots = x[ip + 1] < 0 && x[ip + 3] < 0 && x[ip + 7] < 0 && x[ip + 12] < 0 && (first >> ADDR_BITS) == ADDR_STACK &&
			                         (second >> ADDR_BITS) == ADDR_STACK && (result >> ADDR_BITS) == ADDR_STACK;
			const bool apart = first != object && first != other && second != object && second != other && second != first && result != object && result != other;
			if (stack_slots && apart && c[ip + 10] == first && c[ip + 11] == second && c[ip + 14] == object && c[ip + 15] == c[ip + 2] && c[ip + 16] == result) {
				x[ip] = OPCODE_GET_UPDATE_IN_FORM;
				exec_aux[ip + 2] = _OV_UPDATE_BY_MEMBER;
			}
		}
		// `return a + b` and `return a - b` of two stack slots.
		if ((x[ip] == OPCODE_OPERATOR_ADD || x[ip] == OPCODE_OPERATOR_SUBTRACT) && x[ip + 2] < 0 && x[ip + 3] < 0 && x[ip + 4] < 0 &&
		    (c[ip + 4] >> ADDR_BITS) == ADDR_STACK && ip + 7 <= size && c[ip + 5] == OPCODE_RETURN && c[ip + 6] == c[ip + 4]) {
			x[ip] = x[ip] == OPCODE_OPERATOR_ADD ? OPCODE_OPERATOR_ADD_RETURN : OPCODE_OPERATOR_SUBTRACT_RETURN;
		}
	}
	// `a + b` whose left operand is a temporary that the step overwrites
	// with its result or that nothing reads again (the texts of
	// `str(n) + ":" + str(m)`): a text there is taken and grown in place
	// (see _ov_string_join_taking).
	{
		std::vector<uint8_t> seen((size_t)size + 1, 0);
		for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
			if ((x[ip] != OPCODE_OPERATOR_ADD && x[ip] != OPCODE_OPERATOR_ADD_SET) || c[ip + 1] != Variant::OP_ADD || x[ip + 2] >= 0 || x[ip + 2] == x[ip + 3] ||
			    (c[ip + 2] >> ADDR_BITS) != ADDR_STACK || (c[ip + 2] != c[ip + 4] && !_ov_slot_dead_after(c, &run_code[0], ip + 5, size, run_code[ip + 2], seen))) {
				continue;
			}
			if (exec_aux.empty()) {
				exec_aux.resize(size);
				memset(&exec_aux[0], 0, sizeof(int32_t) * size);
			}
			exec_aux[ip + 4] = _OV_JOIN_TAKES_LEFT;
		}
	}
	// `a + "-" + b`, `"(" + x + ", " + y + ")"`: `+` steps right after one
	// another, each after the first taking the one before's result (marked
	// _OV_JOIN_TAKES_LEFT above) and reading none of the chain's earlier
	// results as its right operand, make their last result at once (see
	// _ov_string_chain). The head carries the mark and the chain's length;
	// a step inside a chain is not a head of its own.
	if (!exec_aux.empty()) {
		int continues = -1;
		for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
			if (ip <= continues || x[ip] != OPCODE_OPERATOR_ADD || c[ip + 1] != Variant::OP_ADD) {
				continue;
			}
			int steps = 1;
			for (int at = ip + 5; steps < _OV_JOIN_CHAIN_MAX && at + 5 <= size && is_start[at] && c[at] == OPCODE_OPERATOR && c[at + 1] == Variant::OP_ADD &&
			                      (x[at] == OPCODE_OPERATOR_ADD || x[at] == OPCODE_OPERATOR_ADD_SET) && (exec_aux[at + 4] & _OV_JOIN_TAKES_LEFT) && c[at + 2] == c[at - 1];
			     at += 5) {
				bool reads_earlier = false;
				for (int before = ip; before < at; before += 5) {
					reads_earlier = reads_earlier || c[at + 3] == c[before + 4];
				}
				if (reads_earlier) {
					break;
				}
				steps++;
				if (x[at] == OPCODE_OPERATOR_ADD_SET) {
					break; // its ASSIGN ends the run of `+` steps
				}
			}
			if (steps >= 2) {
				exec_aux[ip + 1] = steps;
				exec_aux[ip + 4] |= _OV_JOIN_HEADS_CHAIN;
				continues = ip + 5 * (steps - 1);
			}
		}
	}
	// `x = a.name`, `x = str(n)`, `x = a + b`: an ASSIGN of stack slots right
	// after the step that wrote its source, a slot nothing reads again
	// before writing it, takes the source's string instead of copying it
	// (see ASSIGN_TAKE_IN_FORM). Not after a GET or a call, whose own forms
	// run the ASSIGN after them, nor after `s = s + t`, whose step appends
	// to s in place.
	{
		std::vector<uint8_t> seen((size_t)size + 1, 0);
		int prev = -1;
		for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
			const int before = prev;
			prev = ip;
			if (x[ip] != OPCODE_ASSIGN_IN_FORM || before < 0 || x[ip + 1] >= 0 || x[ip + 2] >= 0 || x[ip + 1] == x[ip + 2]) {
				continue;
			}
			const int32_t op = c[before];
			const bool writer = (op == OPCODE_GET_NAMED && c[before + 3] == c[ip + 2]) || (op == OPCODE_CALL_BUILT_IN && c[before + 3 + c[before + 2]] == c[ip + 2]) ||
			                    (op == OPCODE_OPERATOR && c[before + 4] == c[ip + 2] && c[before + 2] != c[ip + 1]);
			if (writer && !(ip + 3 < size && c[ip + 3] == OPCODE_FOR_INIT) && _ov_slot_dead_after(c, &run_code[0], ip + 3, size, x[ip + 2], seen)) {
				x[ip] = OPCODE_ASSIGN_TAKE_IN_FORM;
			}
		}
	}
	// `str(n)` of one value into a stack slot (see _ov_text_of_int), and
	// whether the `+` right after it joins that text into a stack slot with
	// str()'s slot read by nothing again (`"res_" + str(k)`), or appends it
	// to a local (`s += str(k)`, whose step appends in place).
	{
		std::vector<uint8_t> seen((size_t)size + 1, 0);
		for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
			if (x[ip] != OPCODE_CALL_BUILT_IN || c[ip + 1] != OVFunctions::TEXT_STR || c[ip + 2] != 1 || ip + 5 > size || x[ip + 4] >= 0 || (c[ip + 4] >> ADDR_BITS) != ADDR_STACK) {
				continue;
			}
			if (exec_aux.empty()) {
				exec_aux.resize(size);
				memset(&exec_aux[0], 0, sizeof(int32_t) * size);
			}
			x[ip] = OPCODE_CALL_BUILT_IN_REALS_IN_FORM;
			const int n = ip + 5;
			const int32_t text = c[ip + 4];
			const bool add = n + 5 <= size && is_start[n] && c[n] == OPCODE_OPERATOR && c[n + 1] == Variant::OP_ADD && (x[n] == OPCODE_OPERATOR_ADD || x[n] == OPCODE_OPERATOR_ADD_SET) &&
			                 (c[n + 2] == text) != (c[n + 3] == text) && x[n + 4] < 0 && (c[n + 4] >> ADDR_BITS) == ADDR_STACK;
			const bool appends = add && n + 8 <= size && c[n + 5] == OPCODE_ASSIGN && c[n + 6] == c[n + 2] && c[n + 7] == c[n + 4];
			if (appends) {
				exec_aux[ip + 1] = c[n + 3] == text && c[n + 4] != text && c[n + 6] != text && _ov_slot_dead_after(c, &run_code[0], n + 8, size, run_code[ip + 4], seen) ? _OV_TEXT_APPENDS_NEXT : 0;
			} else {
				exec_aux[ip + 1] = add && (c[n + 4] == text || _ov_slot_dead_after(c, &run_code[0], n + 5, size, run_code[ip + 4], seen)) ? _OV_TEXT_JOINS_NEXT : 0;
			}
		}
	}
	// `o.set_x(a[i])`, `o.set("name", a[i])`, once the calls' forms say how
	// they hand their values on: the GET's temporary is the one argument of
	// the method call right after, or the value of the property write, on a
	// base in a stack slot other than the temporary, and the call takes it
	// (no step reads it again).
	if (!exec_aux.empty()) {
		for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
			if (x[ip] == OPCODE_GET_IN_FORM && x[ip + 3] < 0 && (c[ip + 3] >> ADDR_BITS) == ADDR_STACK && ip + 11 <= size && x[ip + 6] < 0 && c[ip + 6] != c[ip + 3] &&
			    ((x[ip + 4] == OPCODE_CALL_SCRIPT_FUNC && c[ip + 5] == 1 && c[ip + 8] == c[ip + 3] && exec_aux[ip + 5] == 0 && exec_aux[ip + 8] == MethodBind::EXACT_TAKEN) ||
			     (x[ip + 4] == OPCODE_CALL_PROPERTY && c[ip + 5] == 2 && c[ip + 9] == c[ip + 3] && exec_aux[ip + 9] == MethodBind::EXACT_TAKEN))) {
				x[ip] = OPCODE_GET_ARGUMENT_IN_FORM;
			}
		}
	}
	// What follows each list element's read by a member or getter (see
	// _OV_NEXT_ASSIGN), from the forms the steps ended with.
	if (!exec_aux.empty()) {
		const StringName length_name = OVScriptLanguage::get_singleton()->strings.length;
		for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
			if (x[ip] != OPCODE_GET_MEMBER_IN_FORM && x[ip] != OPCODE_GET_GETTER_IN_FORM) {
				continue;
			}
			const int words = x[ip + 4] == OPCODE_CALL_RET_PROPERTY ? 10 : x[ip + 4] == OPCODE_CALL_RET_SCRIPT_FUNC ? 9 : 8;
			const int n = ip + words;
			const int32_t tmp = x[ip + 3];
			if (n >= size || !is_start[n]) {
				continue;
			}
			const int32_t *const next = x + n;
			if ((next[0] == OPCODE_ASSIGN_IN_FORM || next[0] == OPCODE_ASSIGN_TAKE_IN_FORM) && n + 3 <= size) {
				if (next[2] == tmp && next[1] < 0 && next[1] != tmp) {
					exec_aux[ip + 1] = _OV_NEXT_ASSIGN;
					exec_aux[ip + 2] = next[1];
					exec_aux[ip + 3] = words + 3;
				}
			} else if (next[0] == OPCODE_CALL_RET_SCRIPT_FUNC && n + 5 <= size) {
				if (next[1] == 0 && next[2] == tmp && next[4] < 0 && next[3] >= 0 && next[3] < global_names.size() && global_names[next[3]] == length_name) {
					exec_aux[ip + 1] = _OV_NEXT_LENGTH;
					exec_aux[ip + 2] = next[4];
					exec_aux[ip + 3] = words + 5;
				}
			} else if ((next[0] == OPCODE_OPERATOR_EQUAL_JUMP || next[0] == OPCODE_OPERATOR_NOT_EQUAL_JUMP || next[0] == OPCODE_OPERATOR_EQUAL_JUMP_NOT ||
			                   next[0] == OPCODE_OPERATOR_NOT_EQUAL_JUMP_NOT) &&
			           n + 8 <= size) {
				if ((next[2] == tmp) != (next[3] == tmp)) {
					// The stored step's answer: the test's result (equal
					// texts give true for ==), then the jump taken when it
					// matches the form's sense.
					const bool jump = next[0] == OPCODE_OPERATOR_EQUAL_JUMP || next[0] == OPCODE_OPERATOR_NOT_EQUAL_JUMP;
					const bool equal_gives = next[1] == Variant::OP_EQUAL;
					const int on_equal = words + (equal_gives == jump ? next[7] - n : 8);
					const int on_unequal = words + (!equal_gives == jump ? next[7] - n : 8);
					if (on_equal >= INT16_MIN && on_equal <= INT16_MAX && on_unequal >= INT16_MIN && on_unequal <= INT16_MAX) {
						exec_aux[ip + 1] = _OV_NEXT_COMPARE;
						exec_aux[ip + 2] = next[2] == tmp ? next[3] : next[2];
						exec_aux[ip + 3] = (int32_t)(((uint32_t)(uint16_t)on_equal << 16) | (uint16_t)on_unequal);
					}
				}
			}
		}
	}
	// The member reads fused with the step after them, made last (see
	// _make_member_forms, after the dispatch loop).
	if (!exec_aux.empty()) {
		_make_member_forms(x, is_start, unread_seen);
	}
	// Locals that borrow the objects they read out of a list (see
	// _ov_borrow_region), once every step's form is known: a statement of
	// its own (a LINE right before it, which no other step's form takes
	// with the GET).
	{
		int prev = -1;
		for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
			const int before = prev;
			prev = ip;
			if (x[ip] == OPCODE_GET_ASSIGN_ONCE_IN_FORM && before >= 0 && c[before] == OPCODE_LINE && _ov_borrow_region(c, &run_code[0], x, ip, size)) {
				x[ip] = OPCODE_GET_ASSIGN_BORROW_IN_FORM;
			}
		}
	}
	// `d[k] = d[k] * 0.5 + d[k + 1]`: a value read, worked on and written
	// back under its key (ov_script_keyed.cpp), over the reads no form
	// above took. After the borrowing locals' regions, which its steps
	// write as the steps it stands for do.
	_make_keyed_update_forms(x, is_start);
	// A record's field read alone (ov_script_fields.cpp), over the reads
	// no form above took.
	// A record's field or another object's member tested against a
	// constant (ov_script_fields.cpp), over the reads no form above took.
	_make_field_test_constant_forms(x, is_start);
	_make_field_read_forms(x, is_start);
	_sort_deferred_releases();
	// `x + "-" + f(y)`: a `+` of a stack slot's or a constant's text and a
	// text literal, whose result slot only a later `+` reads, as its left
	// operand, with straight steps between (no jump, no step a jump lands
	// on, no yield, none that names the result slot), each `+` a step of
	// its own and the later one's result a stack slot: the literal joins
	// the later step's text (see
	// _ov_string_join_deferred). After every other form, so that none of
	// them takes either step into a step of its own.
	if (!exec_aux.empty()) {
		std::vector<uint8_t> landed((size_t)size + 1, 0);
		for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
			const int32_t to = c[ip] == OPCODE_JUMP ? c[ip + 1] : c[ip] == OPCODE_JUMP_IF || c[ip] == OPCODE_JUMP_IF_NOT ? c[ip + 2] : c[ip] == OPCODE_FOR_INIT || c[ip] == OPCODE_FOR_LOOP ? c[ip + 3] : -1;
			if (to >= 0 && to <= size) {
				landed[to] = 1;
			}
		}
		for (int i = 0; i < default_arguments.size(); i++) {
			landed[default_arguments[i]] = 1;
		}
		// A str() made a step that makes the joined text of the `+` right
		// after it itself (_OV_TEXT_JOINS_NEXT, _OV_TEXT_APPENDS_NEXT):
		// that `+` does not run as a step of its own.
		auto swallowed_after = [&](int p_before) {
			return p_before >= 0 && x[p_before] == OPCODE_CALL_BUILT_IN_REALS_IN_FORM && exec_aux[p_before + 1] != 0;
		};
		int inside_chain = -1;
		int before = -1;
		for (int ip = 0; ip < size; before = ip, ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
			if (c[ip] != OPCODE_OPERATOR || ip + 5 > size) {
				continue;
			}
			// A chain's head runs the steps after it as well.
			if (exec_aux[ip + 4] & _OV_JOIN_HEADS_CHAIN) {
				inside_chain = ip + 5 * (exec_aux[ip + 1] - 1);
				continue;
			}
			if (swallowed_after(before)) {
				continue;
			}
			const int32_t left = c[ip + 2];
			const int32_t literal = c[ip + 3];
			const int32_t result = c[ip + 4];
			const uint32_t literal_index = (uint32_t)literal & ADDR_MAX_INDEX;
			if (ip <= inside_chain || x[ip] != OPCODE_OPERATOR_ADD || c[ip + 1] != Variant::OP_ADD || (exec_aux[ip + 4] & ~_OV_JOIN_TAKES_LEFT) || exec_aux[ip + 1] || exec_aux[ip + 2] ||
			    (x[ip + 2] >= 0 && (left >> ADDR_BITS) != ADDR_CONST) || (literal >> ADDR_BITS) != ADDR_CONST || literal_index >= (uint32_t)constants.size() ||
			    constants[literal_index].get_type() != Variant::STRING || (result >> ADDR_BITS) != ADDR_STACK || x[ip + 4] >= 0 || result == literal) {
				continue;
			}
			constexpr int MAX_BETWEEN = 24;
			int at = ip + 5;
			int last = ip;
			for (int between = 0; at < size && between < MAX_BETWEEN && !landed[at]; between++) {
				const int32_t op = c[at];
				if (op == OPCODE_OPERATOR && c[at + 2] == result) {
					break;
				}
				last = at;
				const int len = get_opcode_length(op, _count_operand(op) ? c[at + _count_operand(op)] : 0);
				bool names = false;
				for (int k = 1; k < len; k++) {
					names = names || c[at + k] == result;
				}
				if (names || op == OPCODE_JUMP || op == OPCODE_JUMP_IF || op == OPCODE_JUMP_IF_NOT || op == OPCODE_FOR_INIT || op == OPCODE_FOR_LOOP || op == OPCODE_RETURN ||
				    op == OPCODE_END || op == OPCODE_YIELD || op == OPCODE_YIELD_SIGNAL || op == OPCODE_YIELD_RESUME) {
					at = size;
					break;
				}
				at += len;
			}
			if (at == ip + 5 || at + 5 > size || landed[at] || c[at] != OPCODE_OPERATOR || c[at + 1] != Variant::OP_ADD || c[at + 2] != result || c[at + 3] == result ||
			    (x[at] != OPCODE_OPERATOR_ADD && x[at] != OPCODE_OPERATOR_ADD_SET) || x[at + 4] >= 0 || !(exec_aux[at + 4] & _OV_JOIN_TAKES_LEFT) || (exec_aux[at + 4] & _OV_JOIN_COMPLETES_LEFT) ||
			    exec_aux[at + 2] || swallowed_after(last) || (at + 8 <= size && c[at + 5] == OPCODE_ASSIGN && c[at + 6] == result)) {
				continue;
			}
			exec_aux[ip + 4] |= _OV_JOIN_DEFERS_RIGHT;
			exec_aux[at + 4] |= _OV_JOIN_COMPLETES_LEFT;
			exec_aux[at + 2] = x[ip + 3];
			if (!(exec_aux[at + 4] & _OV_JOIN_HEADS_CHAIN)) {
				exec_aux[at + 1] = 1;
			}
		}
	}
	// Number constants the operators read, from slots of the frame's own
	// (ov_script_constants.cpp): last, so that no form above sees them.
	_make_constant_slot_forms(x);
	_lendable_args = (uint8_t)(_ov_unwritten_args(c, size, _argument_count) & ~args_handed_on);
	_closed = _ov_closed_code(c, size, &_written_members);
	_never_yields = _ov_never_yields(c, size);
	if (_site_cache_count) {
		_site_cache = new std::atomic<uint64_t>[_site_cache_count];
		for (int i = 0; i < _site_cache_count; i++) {
			_site_cache[i].store(0, std::memory_order_relaxed);
		}
	}
}

Variant OVFunction::get_constant(int p_idx) const {
	CHECK_INDEX_V(p_idx, constants.size(), "<errconst>");
	return constants[p_idx];
}

StringName OVFunction::get_global_name(int p_idx) const {
	CHECK_INDEX_V(p_idx, global_names.size(), "<errgname>");
	return global_names[p_idx];
}

int OVFunction::get_default_argument_addr(int p_idx) const {
	if (p_idx < 0 || p_idx >= default_arguments.size()) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Index p_arg out of size (default_arguments.size()).");
		return -1;
	}
	return default_arguments[p_idx];
}

// ---------------------------------------------------------------------------
// Call depth and working blocks
// ---------------------------------------------------------------------------

// Script calls nested on this thread. Checked on every call, with or without
// a debugger, so runaway recursion ends in a report instead of exhausting
// the native stack.
static thread_local int _ov_call_depth = 0;

// Native stack kept free below the deepest script call: a script call takes
// a few native frames (more in instrumented builds), so the depth count
// alone does not bound the native stack on a thread with a small one. A
// thread with less than twice this below its first script call (the
// engine's threads have 256 KiB in all) keeps half of what it has instead.
static constexpr size_t _OV_NATIVE_STACK_MARGIN = 256 * 1024;

// A script function that script code calls runs in the caller's dispatch
// loop, not in a native call of its own: the call pushes one _OVFrame and
// the callee's working block right after it, and the callee's end pops
// them. A frame keeps what the caller's loop was running (restored when the
// callee ends) and what the call site holds for the callee's run. The
// blocks come from this thread's frame stack (_OVFrameStack); a call that
// gets none, and every call while a debugger exists (which records each
// level's line and position by address), takes a native call as before.
struct _OVFrame {
	// Made without constructing anything: a push writes the fields below
	// itself, the ones after `extra` only when it sets `extra`.
	_OVFrame() {}
	~_OVFrame() {}

	// The call's own state. Only the dispatch loop's hottest values are
	// locals of the loop (the caller's saved below); the handlers read the
	// rest here, through the loop's `cf`.
	_OVFrame *caller_frame;         // the calling frame in this loop; null for the loop's first call
	OVFunction::CallState *state;   // the suspended call this one continues: set, and read, in the loop's first frame only
	OVInstance::AliveToken *alive;  // the instance's alive token; null without an instance
	// Live values in the working block: set, and read, in the loop's first
	// frame only; a pushed frame's are its function's _stack_size.
	int stack_size;
	int defarg; // arguments the caller omitted
	bool alive_held;                // this call holds a count of `alive` it drops at the end (read with `extra`)
	bool self_is_ref;               // self holds its object by counted reference
	bool owner_locked;              // see OVFunction::Lent
	bool lent_self;                 // self is not the call's own (a caller's, or `held`)
	// The frame holds something its end releases (alive_held, own_self,
	// owner, held); when false those fields are not set (held and own_self
	// are not even made). A borrowed token is not among them: it goes with
	// `switched`, so that a call on another object lent its self holds
	// nothing extra and may end as plainly as a call on self.
	bool extra;
	// The call runs on another instance, self or script than its caller:
	// caller_class, caller_instance, caller_self and `token` are set and
	// restored when it ends. A call on self that keeps all three leaves
	// them unset.
	bool switched;
	// With `token`: whether this frame holds a count of it (see
	// _ov_token_borrow); set with the token, and 0 from a lent push.
	bool token_counted;
	// Bit k set: the callee's slot k holds a counted object lent by a
	// stack slot of the caller, without a count of its own (see
	// OVFunction::_lendable_args); the frame's end clears it unreleased.
	// The seven flags above are one word with this byte (see
	// _ov_frame_flags_lent): a push writes them with one store.
	uint8_t lent_args;
	// A pushed call's: the caller's loop values the call switched, restored
	// when it ends. Only the executed form pushes calls, so the caller goes
	// on in that form.
	OVFunction *caller_fn;
	const int32_t *caller_code;
	Variant *caller_stack;
	int caller_ip; // the caller's CALL_SCRIPT_FUNC / CALL_RET_SCRIPT_FUNC
	int caller_line;
	OVScript *caller_class; // the caller's running script
	OVInstance *caller_instance;
	Variant *caller_self;
	// Set with `switched` (null but for a call on another object): the
	// callee's alive token the call borrows (see _ov_token_borrow).
	OVInstance::AliveToken *token;
	// With `token`: the next older frame of this thread that has one (see
	// _ov_token_borrow).
	_OVFrame *borrow_prev;
	// Set with `extra`: the owner whose call lock the call took, and the
	// callee's self when the call site's operand may be overwritten.
	Object *owner;
	uint32_t owner_id;
	// Set with the caller's values, not with `extra` (it fills the word
	// owner_id leaves): where the caller goes on, past its call
	// instruction, so that a plain return finds its next instruction without
	// reading the call's argument count first.
	int caller_resume_ip;
	union {
		Variant held;
	};
	union {
		Variant own_self; // self, when the call makes its own
	};
	union {
		// A FuncRef's target lent to a call that needs no share of it
		// (see _ov_receiver_lent): its bits without a count, never
		// released.
		Variant lent_target;
	};
};

// The flags of a short push's frame from its caller's, as one word: self
// and the owner's lock as the caller has them, the self lent, nothing extra
// held and nothing switched; p_lent_args the arguments lent.
static _FORCE_INLINE_ void _ov_frame_flags_lent(_OVFrame *p_frame, const _OVFrame *p_caller, uint32_t p_lent_args) {
	static_assert(offsetof(_OVFrame, self_is_ref) == offsetof(_OVFrame, alive_held) + 1 && offsetof(_OVFrame, owner_locked) == offsetof(_OVFrame, alive_held) + 2 &&
	                      offsetof(_OVFrame, lent_self) == offsetof(_OVFrame, alive_held) + 3 && offsetof(_OVFrame, extra) == offsetof(_OVFrame, alive_held) + 4 &&
	                      offsetof(_OVFrame, switched) == offsetof(_OVFrame, alive_held) + 5 && offsetof(_OVFrame, token_counted) == offsetof(_OVFrame, alive_held) + 6 &&
	                      offsetof(_OVFrame, lent_args) == offsetof(_OVFrame, alive_held) + 7 &&
	                      offsetof(_OVFrame, caller_fn) == offsetof(_OVFrame, alive_held) + 8,
	              "the flags are one word of their own");
	static_assert(sizeof(bool) == 1, "a flag is one byte");
	static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte k of the word is the flag k bytes past alive_held");
	constexpr uint64_t kept = (uint64_t)0xff << 8 | (uint64_t)0xff << 16; // self_is_ref, owner_locked
	constexpr uint64_t lent = (uint64_t)1 << 24;                            // lent_self
	uint64_t word;
	memcpy(&word, (const char *)p_caller + offsetof(_OVFrame, alive_held), sizeof(word));
	word = (word & kept) | lent | (uint64_t)p_lent_args << 56;
	memcpy((char *)p_frame + offsetof(_OVFrame, alive_held), &word, sizeof(word));
}

// The suspended call a frame continues: only the loop's first frame has one.
static _FORCE_INLINE_ OVFunction::CallState *_ov_frame_state(const _OVFrame *p_frame) {
	return p_frame->caller_frame ? nullptr : p_frame->state;
}

// Sets the fields that go with `extra` (and `extra` itself).
static _FORCE_INLINE_ void _ov_frame_make_extra(_OVFrame *p_frame) {
	p_frame->extra = true;
	p_frame->owner = nullptr;
	new (&p_frame->held) Variant();
	new (&p_frame->own_self) Variant();
}

// The newest frame of this thread with a borrowed token (see
// _ov_token_borrow); the rest are linked through borrow_prev.
static thread_local _OVFrame *_ov_borrowing = nullptr;

// A call on another instance reads that instance's alive token after every
// call it makes, and its caller reads it when it ends, so the token must
// outlive the instance while the call runs. The frame borrows it instead of
// counting it: it joins this thread's list of borrowing frames, and an
// instance that goes while frames of its thread borrow its token gives each
// of them a count of its own first (~OVInstance). Frames end in the reverse
// order of their start, so the frame that ends is always the list's head.
// An instance is freed on the thread that runs calls on it: its members go
// with it, so a call on it from another thread would not survive that
// either.
static _FORCE_INLINE_ void _ov_token_borrow(_OVFrame *p_frame, OVInstance::AliveToken *p_token) {
	p_frame->token = p_token;
	p_frame->token_counted = false;
	p_frame->borrow_prev = _ov_borrowing;
	_ov_borrowing = p_frame;
}

// The count a frame was given of its borrowed token when the token's
// instance went (see ~OVInstance), dropped: out of line, as it is rare.
static __attribute__((noinline, cold)) void _ov_token_drop(OVInstance::AliveToken *p_token) {
	if (p_token->unreference()) {
		memdelete(p_token);
	}
}

// The end of p_frame's borrow of its token (set).
static _FORCE_INLINE_ void _ov_token_return(_OVFrame *p_frame) {
	_ov_borrowing = p_frame->borrow_prev;
	if (_ERR_UNLIKELY(p_frame->token_counted)) {
		_ov_token_drop(p_frame->token);
	}
}

// The record's share of a pushed call's bytes; the callee's slots follow it.
static constexpr size_t _OV_FRAME_RECORD_BYTES = (sizeof(_OVFrame) + 15) & ~(size_t)15;

static size_t _ov_pushed_bytes(const OVFunction *p_function) {
	size_t bytes = _OV_FRAME_RECORD_BYTES + sizeof(Variant) * (size_t)p_function->_argptrs_slot + sizeof(Variant *) * (size_t)p_function->_call_size;
	const size_t nil_run_end = _OV_FRAME_RECORD_BYTES + sizeof(Variant) * ((size_t)p_function->_stack_size + _OV_NIL_RUN);
	if (bytes < nil_run_end) {
		bytes = nil_run_end;
	}
	return (bytes + 15) & ~(size_t)15;
}

// One piece of a thread's frame stack: frames are taken from `top` up and
// given back in the reverse order, so a pop moves `top` back to the frame
// itself; only the first frame of a chunk hands the stack back to the chunk
// before it (at prev_top). `chunk` is always the chunk of the top frame (the
// first chunk when the stack is empty), and `base` and `end` its bounds
// (all three null before the first chunk), so that a push and a pop read
// only the stack itself. Chunks are kept once made and freed when the
// thread ends.
struct alignas(16) _OVFrameChunk {
	_OVFrameChunk *prev;
	_OVFrameChunk *next;
	char *end;
	char *prev_top; // the stack's top in `prev` when this chunk was entered
	char *data() { return (char *)this + sizeof(_OVFrameChunk); }
};
static_assert(sizeof(_OVFrameChunk) % 16 == 0, "frames that follow a chunk's header stay 16-byte aligned");

// At least this many bytes per chunk: a few hundred frames of a small
// function.
static constexpr size_t _OV_FRAME_CHUNK_BYTES = 64 * 1024;

struct _OVFrameStack {
	_OVFrameChunk *chunk = nullptr; // the chunk `top` points into
	char *top = nullptr;
	char *base = nullptr; // chunk->data()
	char *end = nullptr;  // chunk->end

	// Whether p_bytes (a multiple of 16, not 0) fit on top of this chunk;
	// take() them then, else _push_in_next().
	_FORCE_INLINE_ bool fits(size_t p_bytes) const {
		return (size_t)(end - top) >= p_bytes;
	}
	_FORCE_INLINE_ void *take(size_t p_bytes) {
		void *p = top;
		top += p_bytes;
		return p;
	}
	// p_bytes on top, or null when no memory is left.
	_FORCE_INLINE_ void *push(size_t p_bytes) {
		if (_ERR_UNLIKELY(!fits(p_bytes))) {
			return _push_in_next(p_bytes);
		}
		return take(p_bytes);
	}
	void _enter(_OVFrameChunk *p_chunk) {
		chunk = p_chunk;
		base = p_chunk ? p_chunk->data() : nullptr;
		end = p_chunk ? p_chunk->end : nullptr;
	}
	// Out of line: a new chunk is rare, and its body kept out of
	// the calls' paths keeps them small.
	__attribute__((noinline)) void *_push_in_next(size_t p_bytes) {
		_OVFrameChunk *next = chunk ? chunk->next : first;
		if (next && (size_t)(next->end - next->data()) < p_bytes) {
			// Too small for this frame: it and the ones after it go, and
			// one large enough takes their place.
			_free_from(next);
			next = nullptr;
		}
		if (!next) {
			const size_t bytes = sizeof(_OVFrameChunk) + (p_bytes > _OV_FRAME_CHUNK_BYTES ? p_bytes : _OV_FRAME_CHUNK_BYTES);
			next = (_OVFrameChunk *)malloc(bytes);
			if (!next) {
				return nullptr;
			}
			_reap_at_thread_end();
			next->prev = chunk;
			next->next = nullptr;
			next->end = (char *)next + bytes;
			if (chunk) {
				chunk->next = next;
			} else {
				first = next;
			}
		}
		next->prev_top = top;
		_enter(next);
		top = next->data() + p_bytes;
		return next->data();
	}
	void _free_from(_OVFrameChunk *p_chunk) {
		if (p_chunk->prev) {
			p_chunk->prev->next = nullptr;
		} else {
			first = nullptr;
		}
		while (p_chunk) {
			_OVFrameChunk *n = p_chunk->next;
			free(p_chunk);
			p_chunk = n;
		}
	}
	static void _reap_at_thread_end();

	_OVFrameChunk *first = nullptr;
};

// Trivially destructible, so that reaching it takes no guard on the calls'
// path; the first chunk a thread makes arms the reaper instead.
static thread_local _OVFrameStack _ov_frames;

void _OVFrameStack::_reap_at_thread_end() {
	struct Reaper {
		~Reaper() {
			if (_ov_frames.first) {
				_ov_frames._free_from(_ov_frames.first);
			}
			_ov_frames._enter(nullptr);
			_ov_frames.top = nullptr;
		}
	};
	static thread_local Reaper reaper;
	(void)reaper;
}

// *p_v = Variant(), inline: Variant's operator= is not inlined into the
// interpreter's function.
static _FORCE_INLINE_ void _ov_clear(Variant *p_v) {
	if (p_v->_is_pod()) {
		new (p_v) Variant();
	} else {
		p_v->clear();
	}
}

// Hands p_from's count to p_to, which holds nothing, and leaves p_from
// empty: no count is taken or dropped. A Ref is its pointer alone.
template <class T>
static _FORCE_INLINE_ void _ov_move_ref(Ref<T> &p_to, Ref<T> &p_from) {
	static_assert(sizeof(Ref<T>) == sizeof(T *), "a Ref is its pointer");
	memcpy((void *)&p_to, (const void *)&p_from, sizeof(Ref<T>));
	memset((void *)&p_from, 0, sizeof(Ref<T>));
}

// What the caller's loop needs back when a pushed frame ends, for a call
// that keeps the caller's instance, self and script.
// p_ip is at the call instruction, whose p_argc arguments follow its four
// words.
static _FORCE_INLINE_ void _ov_frame_save_caller_code_only(_OVFrame *p_frame, OVFunction *p_fn, const int32_t *p_code, Variant *p_stack, int p_ip, int p_argc, int p_line) {
	p_frame->caller_fn = p_fn;
	p_frame->caller_code = p_code;
	p_frame->caller_stack = p_stack;
	p_frame->caller_ip = p_ip;
	p_frame->caller_resume_ip = p_ip + 5 + p_argc;
	p_frame->caller_line = p_line;
}

// The same, with `switched` cleared.
static _FORCE_INLINE_ void _ov_frame_save_caller_code(_OVFrame *p_frame, OVFunction *p_fn, const int32_t *p_code, Variant *p_stack, int p_ip, int p_argc, int p_line) {
	p_frame->switched = false;
	_ov_frame_save_caller_code_only(p_frame, p_fn, p_code, p_stack, p_ip, p_argc, p_line);
}

// The same for any call: those three as well.
static _FORCE_INLINE_ void _ov_frame_save_caller(_OVFrame *p_frame, OVFunction *p_fn, const int32_t *p_code, Variant *p_stack, OVScript *p_class,
                                                 OVInstance *p_instance, Variant *p_self, int p_ip, int p_argc, int p_line) {
	_ov_frame_save_caller_code(p_frame, p_fn, p_code, p_stack, p_ip, p_argc, p_line);
	p_frame->switched = true;
	p_frame->token = nullptr;
	p_frame->caller_class = p_class;
	p_frame->caller_instance = p_instance;
	p_frame->caller_self = p_self;
}

// Gives back the top block of the frame stack, p_block.
static _FORCE_INLINE_ void _ov_block_pop(void *p_block) {
	if (_ERR_UNLIKELY((char *)p_block == _ov_frames.base) && _ov_frames.chunk->prev) {
		// The chunk's first block: the stack goes back to the chunk before.
		_OVFrameChunk *const chunk = _ov_frames.chunk;
		_ov_frames._enter(chunk->prev);
		_ov_frames.top = chunk->prev_top;
		return;
	}
	_ov_frames.top = (char *)p_block;
}

// Ends a frame (whose own self is already dropped): its values, then its
// block.
// A value that is not plain released as clear() releases it; a counted
// reference is dropped without the calls (the value left nil first, as
// clear() leaves no object in it, then the object deleted when that was
// its last count).
static _FORCE_INLINE_ void _ov_release_value(Variant *p_v) {
	Reference *const r = p_v->get_type() == Variant::OBJECT ? p_v->_reference_unchecked() : nullptr;
	if (!r) {
		p_v->clear();
		return;
	}
	new (p_v) Variant();
	if (r->unreference()) {
		memdelete(r);
	}
}

// The values p_from..p_end (a pushed call's slots, or what its frame holds)
// released in their order.
static __attribute__((noinline)) void _ov_release_slots(Variant *p_from, Variant *p_end) {
	for (Variant *p = p_from; p != p_end; ++p) {
		if (!p->_is_pod()) {
			_ov_release_value(p);
		}
	}
}

// The slots of a frame of p_fn ending at p_ip, as _ov_release_slots
// releases them, but for a local that holds the value a read left out of
// its temporary (see _ov_temporary_count_unseen) while p_ip lies on the
// ways from that read: its value is dropped right after the temporary's
// slot, where the stored path drops the temporary's count (the last of
// the two; the local's own was never the last), so the values of the
// slots between go first as they did. For a read whose ways may be entered
// from elsewhere, only while its temporary holds the read's mark.
static __attribute__((noinline)) void _ov_release_deferred(const OVFunction *p_fn, int p_ip, Variant *p_from, Variant *p_end) {
	const int n = p_fn->_deferred_releases.size() / 3;
	const int32_t *const t = p_fn->_deferred_releases.ptr();
	int lo = 0;
	int hi = n;
	while (lo < hi) {
		const int mid = (lo + hi) / 2;
		if (t[mid * 3] < p_ip) {
			lo = mid + 1;
		} else {
			hi = mid;
		}
	}
	if (lo == n || t[lo * 3] != p_ip) {
		_ov_release_slots(p_from, p_end);
		return;
	}
	// The reads whose ways hold p_ip, each local's slot before its
	// temporary's (a few on the stack, any more on the heap).
	constexpr int FEW = 8;
	std::pair<Variant *, Variant *> few[FEW];
	std::vector<std::pair<Variant *, Variant *>> more;
	int count = 0;
	for (int i = lo; i < n && t[i * 3] == p_ip; i++) {
		const int32_t local_word = t[i * 3 + 1];
		const bool marked = t[i * 3 + 2] & 1;
		Variant *const local = _ov_slot(p_from, local_word);
		Variant *const temporary = _ov_slot(p_from, t[i * 3 + 2] & ~1);
		if (local < p_from || temporary >= p_end || local >= temporary) {
			continue;
		}
		if (marked && !OVFunction::holds_count_mark(temporary, local_word)) {
			continue; // not there: both hold what the stored steps left
		}
		if (count == FEW) {
			more.assign(few, few + FEW);
		}
		if (count >= FEW) {
			more.emplace_back(local, temporary);
		} else {
			few[count] = { local, temporary };
		}
		count++;
	}
	const std::pair<Variant *, Variant *> *const pairs = count > FEW ? more.data() : few;
	for (Variant *p = p_from; p != p_end; ++p) {
		bool deferred = false;
		for (int k = 0; k < count; k++) {
			deferred = deferred || pairs[k].first == p;
		}
		if (!deferred && !p->_is_pod()) {
			_ov_release_value(p);
		}
		for (int k = 0; k < count; k++) {
			if (pairs[k].second == p && !pairs[k].first->_is_pod()) {
				_ov_release_value(pairs[k].first);
			}
		}
	}
}

// The same, or as _ov_release_slots releases them where p_ip lies on no
// such ways; p_ip < 0 for a frame whose function may be gone.
static __attribute__((noinline)) void _ov_release_frame_slots(const OVFunction *p_fn, int p_ip, Variant *p_from, Variant *p_end) {
	const Vector<uint8_t> &at = p_fn->_deferred_at;
	if (_ERR_UNLIKELY(p_ip >= 0 && p_ip < at.size() && at[p_ip])) {
		_ov_release_deferred(p_fn, p_ip, p_from, p_end);
		return;
	}
	for (Variant *p = p_from; p != p_end; ++p) {
		if (!p->_is_pod()) {
			_ov_release_value(p);
		}
	}
}

// The lent arguments (bit k: slot k of p_stack, see _OVFrame::lent_args)
// made nil without a release: their counts are their lenders'.
static _FORCE_INLINE_ void _ov_unlend_args(Variant *p_stack, uint32_t p_lent) {
	for (; p_lent; p_lent &= p_lent - 1) {
		new (p_stack + __builtin_ctz(p_lent)) Variant();
	}
}

static _FORCE_INLINE_ void _ov_frame_pop(_OVFrame *p_frame) {
	if (_ERR_UNLIKELY(p_frame->extra) && !p_frame->held._is_pod()) {
		_ov_release_slots(&p_frame->held, &p_frame->held + 1);
	}
	_ov_block_pop(p_frame);
}

// Whether a frame's end has nothing to do but drop its slots and go back to
// its caller's loop values: a pushed call that switched neither instance,
// self nor script and holds nothing `extra`. Both flags are read as one
// word; the loop's first frame, which returns to native code, sets both.
static _FORCE_INLINE_ bool _ov_frame_ends_plainly(const _OVFrame *p_frame) {
	static_assert(offsetof(_OVFrame, switched) == offsetof(_OVFrame, extra) + 1, "the two flags are adjacent");
	uint16_t flags;
	memcpy(&flags, &p_frame->extra, sizeof(flags));
	return flags == 0;
}

// Whether a value is nil, a bool, an int or a real, by one test.
static _FORCE_INLINE_ bool _ov_is_plain_number(const Variant *p_v) {
	static_assert(Variant::NIL == 0 && Variant::BOOL == 1 && Variant::INT == 2 && Variant::REAL == 3, "the plain kinds are 0 to 3");
	return (uint32_t)p_v->get_type() <= (uint32_t)Variant::REAL;
}

// Whether every slot from p_from to p_end holds such a value, in one pass
// that only reads: their kinds together stay within 0 to 3.
static _FORCE_INLINE_ bool _ov_slots_plain(const Variant *p_from, const Variant *p_end) {
	// Counted up to 0 from below, so that the step's own flags end the loop.
	uint32_t kinds = 0;
	for (ptrdiff_t i = p_from - p_end; i != 0; ++i) {
		kinds |= (uint32_t)p_end[i].get_type();
	}
	return kinds <= (uint32_t)Variant::REAL;
}

// The same for a pushed frame of at most _OV_NIL_RUN slots, by its first
// _OV_NIL_RUN: those past its own were made nil by the push, and nothing
// writes there (the argument pointers start past them).
static _FORCE_INLINE_ bool _ov_first_slots_plain(const Variant *p_stack) {
	static_assert(_OV_NIL_RUN == 4, "four kinds are read");
	const uint32_t kinds = (uint32_t)p_stack[0].get_type() | (uint32_t)p_stack[1].get_type() | (uint32_t)p_stack[2].get_type() | (uint32_t)p_stack[3].get_type();
	return kinds <= (uint32_t)Variant::REAL;
}

OVFunction::OVFunction()
    : name("<anonymous>") {
}

OVFunction::~OVFunction() {
	delete[] _site_cache;
	// Every pending state becomes spent before its saved values go: their
	// destruction may free other states (which then find themselves spent
	// and leave the list alone), so the lists are taken first, oldest state
	// first.
	Vector<OVFunctionState *> states;
	for (OVFunctionState *st = _pending_first; st; st = st->_pending_next) {
		states.push_back(st);
	}
	states.invert();
	_pending_first = nullptr;
	for (int i = 0; i < states.size(); i++) {
		states[i]->_pending_prev = nullptr;
		states[i]->_pending_next = nullptr;
	}
	Vector<Vector<uint8_t>> stacks;
	Vector<int32_t> sizes;
	for (int i = 0; i < states.size(); i++) {
		OVFunctionState *st = states[i];
		st->function = nullptr;
		stacks.push_back(st->state.stack);
		sizes.push_back(st->state.stack_size);
		st->state.stack = Vector<uint8_t>();
		st->state.stack_size = 0;
	}
	for (int i = 0; i < stacks.size(); i++) {
		Variant *saved = (Variant *)stacks[i].ptr();
		for (int j = 0; j < sizes[i]; j++) {
			saved[j].~Variant();
		}
	}
}

static __attribute__((noinline)) const char *_ov_native_stack_here();

// The lowest address this thread's native stack may reach, with a margin
// left for whatever a refused call still runs (the report, the debugger).
// Null only when it cannot be learned; the depth count alone then applies.
// The room is measured from here, not taken from the stack's size: the C
// library keeps a thread's TLS at the top of its stack block, so a thread
// whose TLS is large (an instrumented build's) has far less stack than its
// size says.
static thread_local const char *_ov_stack_limit = nullptr;
static thread_local bool _ov_stack_limit_known = false;

static __attribute__((noinline, cold)) const char *_native_stack_limit_learned() {
	const char *&limit = _ov_stack_limit;
	_ov_stack_limit_known = true;
	pthread_attr_t attr;
	if (pthread_getattr_np(pthread_self(), &attr) == 0) {
		void *addr = nullptr;
		size_t size = 0;
		const char *here = _ov_native_stack_here();
		if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && here > (const char *)addr) {
			const size_t room = size_t(here - (const char *)addr);
			limit = (const char *)addr + MIN(_OV_NATIVE_STACK_MARGIN, room / 2);
		}
		pthread_attr_destroy(&attr);
	}
	return limit;
}

static _FORCE_INLINE_ const char *_native_stack_limit() {
	return _ov_stack_limit_known ? _ov_stack_limit : _native_stack_limit_learned();
}

// Where this thread's native stack is now: the frame of a call of its own,
// so that the interpreter's function keeps no frame pointer (reading its own
// frame's address would make it keep one). Not a local's address: with a
// sanitizer's fake stack a local may live on the heap, far below the
// thread's stack.
static __attribute__((noinline)) const char *_ov_native_stack_here() {
	return (const char *)__builtin_frame_address(0);
}

static inline bool _is_main_thread() {
	return Thread::get_caller_ID() == Thread::get_main_ID();
}

void OVFunction::debug_get_stack_member_state(int p_line, List<Pair<StringName, int>> *r_stackvars) const {
	struct Entry {
		int order = 0;
		Vector<int> pos;
	};
	Map<StringName, Entry> sdmap;
	int order = 0;
	for (const List<StackDebug>::Element *E = stack_debug.front(); E; E = E->next()) {
		const StackDebug &sd = E->get();
		if (sd.line > p_line) {
			break;
		}
		if (sd.added) {
			Map<StringName, Entry>::Element *F = sdmap.find(sd.identifier);
			if (F) {
				F->get().pos.push_back(sd.pos);
			} else {
				Entry e;
				e.order = order++;
				e.pos.push_back(sd.pos);
				sdmap[sd.identifier] = e;
			}
		} else {
			CHECK_CONTINUE(!sdmap.has(sd.identifier));
			Entry &e = sdmap[sd.identifier];
			e.pos.resize(e.pos.size() - 1);
			if (e.pos.empty()) {
				sdmap.erase(sd.identifier);
			}
		}
	}
	struct Item {
		int order = 0;
		StringName id;
		int pos = 0;
		bool operator<(const Item &p_o) const { return order < p_o.order; }
	};
	Vector<Item> items;
	for (Map<StringName, Entry>::Element *E = sdmap.front(); E; E = E->next()) {
		Item it;
		it.order = E->get().order;
		it.id = E->key();
		it.pos = E->get().pos[E->get().pos.size() - 1];
		items.push_back(it);
	}
	items.sort();
	for (int i = 0; i < items.size(); i++) {
		r_stackvars->push_back(Pair<StringName, int>(items[i].id, items[i].pos));
	}
}

String OVFunction::_get_call_error(const Variant::CallError &p_err, const String &p_where, const Variant **p_argptrs) const {
	switch (p_err.error) {
		case Variant::CallError::CALL_INVALID_METHOD:
			return "Invalid call. Nonexistent " + p_where + ".";
		case Variant::CallError::CALL_INVALID_ARGUMENT: {
			String from = "?";
			if (p_argptrs && p_err.argument >= 0) {
				from = Variant::get_type_name(p_argptrs[p_err.argument]->get_type());
			}
			return "Invalid type in " + p_where + ". Cannot convert argument " + itos(p_err.argument + 1) + " from " + from + " to " + Variant::get_type_name(p_err.expected) + ".";
		}
		case Variant::CallError::CALL_TOO_MANY_ARGUMENTS:
		case Variant::CallError::CALL_TOO_FEW_ARGUMENTS:
			return "Invalid call to " + p_where + ". Expected " + itos(p_err.argument) + " arguments.";
		case Variant::CallError::CALL_INSTANCE_IS_NULL:
			return "Attempt to call " + p_where + " on a null instance.";
		default:
			return "Bug, call error: #" + itos(p_err.error);
	}
}

String OVFunction::_get_var_type(const Variant *p_var) {
	if (p_var->get_type() != Variant::OBJECT) {
		return Variant::get_type_name(p_var->get_type());
	}
	Object *obj = *p_var;
	if (!obj) {
		return "null instance";
	}
	if (!ObjectDB::instance_validate(obj)) {
		return "previously freed instance";
	}
	// A class named in a script ("Area.SPACE_OVERRIDE_REPLACE") is an object
	// standing for it: the class is named, as the script writes it.
	if (const OVNativeClass *nc = obj->cast_to<OVNativeClass>()) {
		const String name = nc->get_name();
		return name.begins_with("_") ? name.substr(1, name.length()) : name;
	}
	String txt = obj->get_type();
	if (obj->get_script_instance()) {
		Ref<Script> s = obj->get_script_instance()->get_script();
		if (s.is_valid()) {
			txt += " (" + s->get_path().get_file() + ")";
		}
	}
	return txt;
}

// "Invalid get index 'k' (on base: 'Dictionary')." and its set twin; an
// index with no text form is named by its kind.
static String _ov_invalid_index(const char *p_access, const Variant *p_index, const Variant *p_base) {
	String v = p_index->operator String();
	if (v != "") {
		v = "'" + v + "'";
	} else {
		v = "of type '" + OVFunction::_get_var_type(p_index) + "'";
	}
	return "Invalid " + String(p_access) + " index " + v + " (on base: '" + OVFunction::_get_var_type(p_base) + "').";
}

// Resolves an operand address; null with the failure reported (or, for the
// two instance failures, left in r_error) when it names nothing. Out of
// line: the dispatch loop reaches it only off its fast paths, and a copy in
// the loop costs the loop more registers than the call.
__attribute__((noinline)) Variant *OVFunction::_get_variant(int p_address, OVInstance *p_instance, OVScript *p_script, Variant &p_self,
                                                            Variant *p_stack, String &r_error) const {
	int address = p_address & ADDR_MAX_INDEX;
	switch (p_address >> ADDR_BITS) {
		case ADDR_SELF: {
			if (_ERR_UNLIKELY(!p_instance)) {
				r_error = "Cannot access self without instance.";
				return nullptr;
			}
			return &p_self;
		}
		case ADDR_CLASS:
			return &p_script->self_variant;
		case ADDR_MEMBER: {
			if (_ERR_UNLIKELY(!p_instance)) {
				r_error = "Cannot access member without instance.";
				return nullptr;
			}
			CHECK_INDEX_V(address, p_instance->members.size(), nullptr);
			return &p_instance->members.ptr()[address];
		}
		case ADDR_CLASS_CONST: {
			CHECK_INDEX_V(address, _global_names_count, nullptr);
			// Found before, and no script's tables changed since.
			if (p_script && (size_t)address < (size_t)_global_names_count && !_class_consts.empty() &&
			    _class_consts_serial.load(std::memory_order_acquire) == OVScript::_serials_given.load(std::memory_order_acquire)) {
				const int entry = _class_const_entry(address, p_script);
				if (Variant *const kept = entry >= 0 ? _class_consts[entry].value.load(std::memory_order_relaxed) : nullptr) {
					return kept;
				}
			}
			Variant *const found = _class_constant(address, p_script);
			if (!found) {
				EXPLAIN("OVCompiler bug..");
				FAIL_NOW_V(nullptr);
			}
			return found;
		}
		case ADDR_CONST:
			CHECK_INDEX_V(address, _constant_count, nullptr);
			return &_constants_ptr[address];
		case ADDR_STACK:
		case ADDR_VAR_STACK:
			CHECK_INDEX_V(address, _code_stack_size(), nullptr);
			return &p_stack[address];
		case ADDR_GLOBAL: {
			OVScriptLanguage *lang = OVScriptLanguage::get_singleton();
			CHECK_INDEX_V(address, lang ? lang->get_global_array_size() : 0, nullptr);
			return &lang->_global_array[address];
		}
		case ADDR_NIL:
			return const_cast<Variant *>(&nil);
	}
	EXPLAIN("Bad Code! (Addressing Mode)");
	FAIL_NOW_V(nullptr);
}

// The class constant global name p_index names, searched from p_script:
// its chain of bases, then its enclosing script's, and so on; null when none
// has it.
static Variant *_ov_find_class_constant(OVScript *p_script, const StringName &p_name) {
	for (OVScript *o = p_script; o; o = o->owner_script) {
		for (OVScript *s = o; s; s = s->_base) {
			Map<StringName, Variant>::Element *E = s->constants.find(p_name);
			if (E) {
				return &E->get();
			}
		}
	}
	return nullptr;
}

// The search above, its result kept for calls of this function's own
// script and of the derived scripts that took a part of the entries (see
// _class_consts). A reload on another thread while the function runs races
// with the search itself as it did before; the entries are atomic so that
// calls on several threads may fill them side by side, each with the same
// address, and a part is taken by a compare and exchange, so that only
// calls of the script that took it fill it.
__attribute__((noinline)) Variant *OVFunction::_class_constant(int p_index, OVScript *p_script) const {
	if (!p_script || p_index >= _global_names_count || _class_consts.empty()) {
		return _ov_find_class_constant(p_script, _global_names_ptr[p_index]);
	}
	const uint32_t serial = OVScript::_serials_given.load(std::memory_order_acquire);
	if (_class_consts_serial.load(std::memory_order_relaxed) != serial) {
		for (ClassConstant &entry : _class_consts) {
			entry.value.store(nullptr, std::memory_order_relaxed);
			entry.script.store(nullptr, std::memory_order_relaxed);
		}
		for (std::atomic<OVScript *> &claim : _class_consts_derived) {
			claim.store(nullptr, std::memory_order_relaxed);
		}
		_class_consts_serial.store(serial, std::memory_order_release);
	}
	for (int d = 0; d < CLASS_CONST_DERIVED && p_script != _script; d++) {
		OVScript *claimed = nullptr;
		if (_class_consts_derived[d].compare_exchange_strong(claimed, p_script, std::memory_order_acq_rel) || claimed == p_script) {
			break;
		}
	}
	const int at = _class_const_entry(p_index, p_script);
	if (at < 0) {
		return _ov_find_class_constant(p_script, _global_names_ptr[p_index]);
	}
	ClassConstant &entry = _class_consts[at];
	Variant *found = entry.value.load(std::memory_order_relaxed);
	if (!found) {
		found = _ov_find_class_constant(p_script, _global_names_ptr[p_index]);
		// A counted object (as a script constant is): never a freed one.
		Object *const obj = found && found->is_ref() ? (Object *)*found : nullptr;
		entry.script.store(obj ? obj->cast_to<OVScript>() : nullptr, std::memory_order_relaxed);
		entry.value.store(found, std::memory_order_relaxed);
	}
	return found;
}

// Reports a runtime error of a script function: to the debugger on the main
// thread, else through the error printer with the script's place.
static void _ov_report_error(const OVFunction *p_func, OVInstance *p_instance, OVScript *p_class, int p_line,
                             const String &p_error) {
	String file;
	if (p_instance && p_instance->script.is_valid()) {
		file = p_instance->script->path;
	} else if (p_class) {
		file = p_class->path;
	}
	if (file == "") {
		file = "<built-in>";
	}
	String func = p_func->name;
	if (p_instance && p_instance->script.is_valid() && p_instance->script->name != "") {
		func = p_instance->script->name + "." + func;
	}
	OVScriptLanguage *lang = OVScriptLanguage::get_singleton();
	if (lang && lang->debug_break(p_error, false)) {
		return;
	}
	_err_print_error(func.utf8().get_data(), file.utf8().get_data(), p_line, p_error, HANDLER_TYPE_SCRIPT);
}

// A counted range loop keeps its end in the container slot as an int and
// its step in that slot's spare word (the 4 bytes between a Variant's kind
// and its value area, which no Variant operation reads or writes); the end
// also in the counter slot's spare word, so that a step by one reads the
// counter slot alone. Both slots are the loop's own: compiled code never
// names them but in the loop's FOR_INIT and FOR_LOOP, and a suspended call
// keeps its slots' bytes.
static constexpr size_t _OV_SPARE_WORD = sizeof(Variant::Type);
static_assert(sizeof(Variant) == 24 && alignof(Variant) == 8 && _OV_SPARE_WORD == 4, "a Variant's kind is followed by 4 spare bytes");

static _FORCE_INLINE_ void _ov_range_set_step(Variant *p_container, int32_t p_step) {
	memcpy((uint8_t *)p_container + _OV_SPARE_WORD, &p_step, sizeof(p_step));
}

static _FORCE_INLINE_ int32_t _ov_range_step(const Variant *p_container) {
	int32_t step;
	memcpy(&step, (const uint8_t *)p_container + _OV_SPARE_WORD, sizeof(step));
	return step;
}

// The counter slot's copy of the end, in the same place.
static _FORCE_INLINE_ void _ov_range_set_end(Variant *p_counter, int32_t p_end) {
	_ov_range_set_step(p_counter, p_end);
}

static _FORCE_INLINE_ int32_t _ov_range_end(const Variant *p_counter) {
	return _ov_range_step(p_counter);
}

// A Variant that holds an int given the int p_value: its value area (past
// the kind and the spare word) written alone.
static _FORCE_INLINE_ void _ov_put_int_value(Variant *p_v, int32_t p_value) {
	memcpy((uint8_t *)p_v + sizeof(Variant::Type) + _OV_SPARE_WORD, &p_value, sizeof(p_value));
}

// The slots, the line and the handler table are read by nearly every
// handler, yet GCC keeps them in stack slots in the interpreter's function
// (too large for its allocator to weigh them against the rest) and reloads
// them for each operand; on x86-64 they are given registers the calls keep
// (the loop steps then make 14% fewer memory reads). ip, code and fn take
// three others without being told.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define OV_REGISTER register
#define OV_IN_REGISTER(m_name) asm(m_name)
#else
#define OV_REGISTER
#define OV_IN_REGISTER(m_name)
#endif

// Marks the code after a label as rarely run. With computed gotos GCC
// weighs every handler alike (the indirect jump reaches each as often), so
// the error paths, the fallbacks and the rare opcodes would weigh as much as
// the loop steps in deciding which values keep a register.
#if defined(__GNUC__) && !defined(__clang__)
#define OV_COLD_LABEL __attribute__((cold))
#else
#define OV_COLD_LABEL
#endif

// The bounds test every instruction makes before reading its words.
#define OV_CHECK_SPACE(m_space)                                                                                                  \
	do {                                                                                                                         \
		if (_ERR_UNLIKELY(ip + (m_space) > fn->_code_size)) {                                                                        \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' ip+" #m_space ">_code_size ' is true. Breaking..:"); \
			goto fail;                                                                                                           \
		}                                                                                                                        \
	} while (0)

// An operand from the instruction words p_words: a stack slot straight from
// its word (see OV_EXEC_OPCODE_LIST), any other through _resolve, whose
// failure ends the call.
#define OV_GET_VARIANT_IN(m_v, m_words, m_ofs)                                              \
	Variant *m_v;                                                                           \
	{                                                                                       \
		const int32_t m_v##_word = (m_words)[ip + (m_ofs)];                                 \
		if (_ERR_UNLIKELY(m_v##_word >= 0)) {                                               \
			m_v = fn->_resolve(m_v##_word, p_instance, script_class, *selfp, stack, err_text);     \
			if (_ERR_UNLIKELY(!m_v)) {                                                      \
				goto fail;                                                                  \
			}                                                                               \
		} else {                                                                            \
			m_v = _ov_slot(stack, m_v##_word);                                                \
		}                                                                                   \
	}
#define OV_GET_VARIANT(m_v, m_ofs) OV_GET_VARIANT_IN(m_v, code, m_ofs)

// The running call's argument pointers, which follow its slots (and a small
// frame's nil run, see _OV_NIL_RUN) in every working block (a pushed
// frame's, the first call's, a suspended call's).
#define OV_ARGPTRS ((const Variant **)(stack + fn->_argptrs_slot))

// Dispatch. With GCC and Clang each instruction jumps straight to the next
// one's handler through a table made from the two opcode lists; elsewhere
// (or with OV_SWITCH_DISPATCH defined) one `switch` in a loop. Both run the
// same handler bodies: OV_CASE opens one, OV_NEXT ends it. ip never passes
// the word after the last, which holds OPCODE_END, so the next opcode is
// read without a bounds test.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(OV_SWITCH_DISPATCH)
#define OV_COMPUTED_GOTO 1
#define OV_DISPATCH()                                                    \
	do {                                                                 \
		const uint32_t next_opcode = (uint32_t)code[ip];                 \
		if (_ERR_UNLIKELY(next_opcode >= (uint32_t)opcode_limit)) {      \
			goto op_illegal;                                             \
		}                                                                \
		goto *table[next_opcode];                                        \
	} while (0)
#define OV_CASE(m_name) op_##m_name:
#define OV_COLD_CASE(m_name) op_##m_name: OV_COLD_LABEL;
#define OV_DEFAULT op_illegal: OV_COLD_LABEL;
#define OV_NEXT OV_DISPATCH()
#define OV_NEXT_FROM_OUTSIDE OV_DISPATCH()
// The end of a handler of a specialised opcode. Those exist only in an
// executed form made from code whose instructions could be told apart, where
// every position a handler moves ip to holds a stored or specialised opcode
// (the next instruction, a checked target or the end), so the bound test is
// left out.
#define OV_NEXT_IN_FORM goto *table[(uint32_t)code[ip]]
// Steps of the executed form take the LINE after them (see OV_TAKE_LINE)
// but in a call a debugger follows, which runs its handlers through the
// table _ov_debug_table makes, where no step does.
#define OV_FOLDS_LINES true
#else
#define OV_COMPUTED_GOTO 0
#define OV_CASE(m_name) case m_name:
#define OV_COLD_CASE(m_name) case m_name:
#define OV_DEFAULT default:
#define OV_NEXT break
#define OV_NEXT_FROM_OUTSIDE goto dispatch_loop
#define OV_NEXT_IN_FORM break
// Steps take the LINE after them but while a debugger follows the call.
#define OV_FOLDS_LINES fold_lines
#endif
// A specialised opcode run by another's handler, which tells them apart:
// with the table, its entry is that handler's label (an address-taken
// label of its own would be a block of its own in the dispatch loop);
// with the switch, a case label beside that handler's.
#if OV_COMPUTED_GOTO
#define OV_SHARED_CASE(m_name)
#else
#define OV_SHARED_CASE(m_name) case m_name:
#endif

// The stored opcode each specialised one stands for, for reports.
static const int32_t _exec_stands_for[OVFunction::OPCODE_EXEC_MAX - OVFunction::OPCODE_MAX] = {
#define OV_EXEC_STANDS_FOR(m_name, m_stands_for) OVFunction::m_stands_for,
	OV_EXEC_OPCODE_LIST(OV_EXEC_STANDS_FOR)
#undef OV_EXEC_STANDS_FOR
};
static_assert(OVFunction::OPCODE_OPERATOR_ADD == OVFunction::OPCODE_MAX, "the specialised opcodes follow the stored ones");

// The operand words nearly every instruction uses (a run form's stack
// slot, constant, member) resolved in place; the rest, and every failure,
// through _get_variant. A stack slot's word is negative in both run forms
// but in code that runs as stored (damaged or hand-made), whose slots
// _get_variant finds as well: testing for them here cost the dispatch
// loop, which inlines this at every operand it reads, about 560 blocks and
// as many registers to allocate.
_FORCE_INLINE_ Variant *OVFunction::_resolve(int p_address, OVInstance *p_instance, OVScript *p_script, Variant &p_self,
                                     Variant *p_stack, String &r_error) const {
	if (p_address < 0) {
		return _ov_slot(p_stack, p_address);
	}
	const uint32_t kind = (uint32_t)p_address >> ADDR_BITS;
	const uint32_t index = (uint32_t)p_address & ADDR_MAX_INDEX;
	if (kind == ADDR_CONST) {
		if (index < (uint32_t)_constant_count) {
			return &_constants_ptr[index];
		}
	} else if (kind == ADDR_MEMBER && p_instance) {
		if (index < (uint32_t)p_instance->members.size()) {
			return &p_instance->members.ptr()[index];
		}
	}
	return _get_variant(p_address, p_instance, p_script, p_self, p_stack, r_error);
}

// An operand word resolved without a call: a stack slot, a constant or a
// member in range; null for anything else, which _resolve handles.
static _FORCE_INLINE_ const Variant *_ov_operand_in_place(int32_t p_word, const Variant *p_stack, const OVFunction *p_fn, const OVInstance *p_instance) {
	if (__builtin_expect(p_word < 0, 1)) { // a stack slot, the commonest
		return _ov_slot(p_stack, p_word);
	}
	const uint32_t kind = (uint32_t)p_word >> OVFunction::ADDR_BITS;
	const uint32_t index = (uint32_t)p_word & OVFunction::ADDR_MAX_INDEX;
	if (kind == OVFunction::ADDR_CONST) {
		return index < (uint32_t)p_fn->_constant_count ? &p_fn->_constants_ptr[index] : nullptr;
	}
	if (kind == OVFunction::ADDR_MEMBER && p_instance) {
		return index < (uint32_t)p_instance->members.size() ? &p_instance->members.ptr()[index] : nullptr;
	}
	return nullptr;
}

// An int or real operand as a double (the caller checked the kind).
static inline double _ov_num(const Variant *p_v) {
	return p_v->get_type() == Variant::REAL ? p_v->_real_unchecked() : (double)p_v->_int_unchecked();
}

// x % k for an int constant k > 1 (the executed form has the plain
// operator take the others), as C's % gives it (the sign of x). The
// executed form keeps m = ceil(2^64 / k) in the two aux words after k, and
// the remainder of |x| (below 2^32) is ((m * |x| mod 2^64) * k) >> 64, two
// multiplications instead of a division (exact for every 32-bit dividend
// and divisor: Lemire, Kaser and Kurz, "Faster remainder by direct
// computation", 2019).
static _FORCE_INLINE_ int32_t _ov_mod_by_const(int32_t p_x, int32_t p_k, const int32_t *p_aux) {
	const uint64_t m = (uint64_t)(uint32_t)p_aux[1] | ((uint64_t)(uint32_t)p_aux[2] << 32);
	if (__builtin_expect(p_x >= 0, 1)) { // a loop's counters and sums: no sign to take off and put back
		return (int32_t)(((unsigned __int128)(m * (uint32_t)p_x) * (uint32_t)p_k) >> 64);
	}
	const uint32_t sign = (uint32_t)(p_x >> 31);
	const uint32_t ax = ((uint32_t)p_x ^ sign) - sign;
	const uint32_t r = (uint32_t)(((unsigned __int128)(m * ax) * (uint32_t)p_k) >> 64);
	return (int32_t)((r ^ sign) - sign);
}

static inline bool _ov_is_num(Variant::Type p_type) {
	return p_type == Variant::INT || p_type == Variant::REAL;
}

// Whether both kinds are INT or REAL, by one test (INT and REAL are
// neighbours, so both differences from INT are 0 or 1 only then).
static _FORCE_INLINE_ bool _ov_are_nums(Variant::Type p_a, Variant::Type p_b) {
	static_assert(Variant::REAL == Variant::INT + 1, "INT and REAL are neighbours");
	return ((uint32_t)(p_a - Variant::INT) | (uint32_t)(p_b - Variant::INT)) <= 1u;
}

// A number operand of a step on two numbers that are not both ints, as a
// double: a real, the commoner there, read on the straight path, an int
// converted off it (left to itself, the compiler put the real's read out of
// line, two jumps for every real operand of the loop's number steps).
static _FORCE_INLINE_ double _ov_num_mostly_real(const Variant *p_v) {
	return __builtin_expect(p_v->get_type() == Variant::REAL, 1) ? p_v->_real_unchecked() : (double)p_v->_int_unchecked();
}
static _FORCE_INLINE_ void _ov_reals_of_pair(const Variant *p_a, const Variant *p_b, double &r_x, double &r_y) {
	r_x = _ov_num_mostly_real(p_a);
	r_y = _ov_num_mostly_real(p_b);
}

// Whether operator p_op on the numbers p_a and p_b gives a result rather than
// an error: a real under `%` or a bit operator, and an int divided by an int
// 0, are errors, reported before the result slot changes.
static __attribute__((noinline)) bool _ov_number_operator_gives(int p_op, const Variant *p_a, const Variant *p_b) {
	const bool ints = p_a->get_type() == Variant::INT && p_b->get_type() == Variant::INT;
	switch (p_op) {
		case Variant::OP_EQUAL:
		case Variant::OP_NOT_EQUAL:
		case Variant::OP_LESS:
		case Variant::OP_LESS_EQUAL:
		case Variant::OP_GREATER:
		case Variant::OP_GREATER_EQUAL:
		case Variant::OP_ADD:
		case Variant::OP_SUBTRACT:
		case Variant::OP_MULTIPLY:
			return true;
		case Variant::OP_DIVIDE:
			return !ints || p_b->_int_unchecked() != 0;
		case Variant::OP_MODULO:
			return ints && p_b->_int_unchecked() != 0;
		case Variant::OP_SHIFT_LEFT:
		case Variant::OP_SHIFT_RIGHT:
		case Variant::OP_BIT_AND:
		case Variant::OP_BIT_OR:
		case Variant::OP_BIT_XOR:
			return ints;
		default:
			return false;
	}
}

static inline bool _ov_is_vector_kind(Variant::Type p_type) {
	return p_type == Variant::VECTOR2 || p_type == Variant::VECTOR3;
}

// A value of one of the kinds kept in the value area (a vector, a colour)
// put into p_dst, which holds a plain value: what the kind's Variant
// constructor makes, without the call.
template <class T>
static _FORCE_INLINE_ void _ov_put_held_over_plain(Variant *p_dst, Variant::Type p_kind, const T &p_value) {
	memcpy((void *)p_dst, &p_kind, sizeof(p_kind));
	memcpy((void *)&p_dst->_held_unchecked<T>(), (const void *)&p_value, sizeof(T));
}

// + - * / of two vectors of one kind, as Variant::evaluate works them out
// (component by component in floats).
template <class T>
static _FORCE_INLINE_ T _ov_vectors_of(Variant::Operator p_op, const T &p_a, const T &p_b) {
	switch (p_op) {
		case Variant::OP_ADD:
			return p_a + p_b;
		case Variant::OP_SUBTRACT:
			return p_a - p_b;
		case Variant::OP_MULTIPLY:
			return p_a * p_b;
		default:
			return p_a / p_b;
	}
}

// A vector scaled by a number p_k (an int's or a real's value), or divided
// by it (p_divide), as Variant::evaluate works it out: a 2D vector by the
// number as a float, a 3D one in doubles rounded per component.
static _FORCE_INLINE_ Vector2 _ov_vector_by_number(bool p_divide, const Vector2 &p_v, double p_k) {
	return p_divide ? p_v / (float)p_k : p_v * (float)p_k;
}

static _FORCE_INLINE_ Vector3 _ov_vector_by_number(bool p_divide, const Vector3 &p_v, double p_k) {
	return p_divide ? Vector3((float)(p_v.x / p_k), (float)(p_v.y / p_k), (float)(p_v.z / p_k)) : Vector3((float)(p_v.x * p_k), (float)(p_v.y * p_k), (float)(p_v.z * p_k));
}

// + - * / of two vectors of one kind, * of a vector and an int or a real
// (either side) and / of a vector by one, into the nil (or plain) r_ret,
// with the arithmetic Variant::evaluate does (see above; a division by
// zero gives what the floats give, as there); == and != of two vectors of
// one kind, as Variant::evaluate compares them (every component equal, so
// a NaN component is unequal to everything); false, with r_ret untouched,
// for any other pair or operator, which Variant::evaluate decides and
// reports.
static _FORCE_INLINE_ bool _ov_vector_arithmetic_in_line(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret) {
	const Variant::Type ta = p_a.get_type();
	const Variant::Type tb = p_b.get_type();
	const bool arithmetic = (uint32_t)(p_op - Variant::OP_ADD) <= (uint32_t)(Variant::OP_DIVIDE - Variant::OP_ADD);
	if (ta == tb) {
		if (p_op == Variant::OP_EQUAL || p_op == Variant::OP_NOT_EQUAL) {
			const bool equal = ta == Variant::VECTOR2 ? p_a._held_unchecked<Vector2>() == p_b._held_unchecked<Vector2>() : p_a._held_unchecked<Vector3>() == p_b._held_unchecked<Vector3>();
			r_ret._set_bool(p_op == Variant::OP_EQUAL ? equal : !equal);
			return true;
		}
		if (!arithmetic) {
			return false;
		}
		if (ta == Variant::VECTOR2) {
			_ov_put_held_over_plain(&r_ret, Variant::VECTOR2, _ov_vectors_of(p_op, p_a._held_unchecked<Vector2>(), p_b._held_unchecked<Vector2>()));
		} else {
			_ov_put_held_over_plain(&r_ret, Variant::VECTOR3, _ov_vectors_of(p_op, p_a._held_unchecked<Vector3>(), p_b._held_unchecked<Vector3>()));
		}
		return true;
	}
	if (p_op != Variant::OP_MULTIPLY && p_op != Variant::OP_DIVIDE) {
		return false;
	}
	const bool vector_first = _ov_is_vector_kind(ta);
	if (!vector_first && p_op == Variant::OP_DIVIDE) {
		return false; // a number divided by a vector
	}
	const Variant &v = vector_first ? p_a : p_b;
	const Variant &n = vector_first ? p_b : p_a;
	if (!_ov_is_num(n.get_type())) {
		return false;
	}
	const double k = n.get_type() == Variant::INT ? (double)n._int_unchecked() : n._real_unchecked();
	const bool divide = p_op == Variant::OP_DIVIDE;
	if (v.get_type() == Variant::VECTOR2) {
		_ov_put_held_over_plain(&r_ret, Variant::VECTOR2, _ov_vector_by_number(divide, v._held_unchecked<Vector2>(), k));
	} else {
		_ov_put_held_over_plain(&r_ret, Variant::VECTOR3, _ov_vector_by_number(divide, v._held_unchecked<Vector3>(), k));
	}
	return true;
}

// The same out of line, for the stored operator's callers.
static __attribute__((noinline)) bool _ov_vector_arithmetic(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret) {
	return _ov_vector_arithmetic_in_line(p_op, p_a, p_b, r_ret);
}

// A comparison's result p_r written into r_ret, the caller's fresh nil,
// which the exchange after the call reads whole: written whole too (kind
// and value in one 16-byte store), as assigning a bool would write it field
// by field, and the wide read would wait for those writes to reach the
// cache.
static _FORCE_INLINE_ void _ov_bool_into_fresh(Variant &r_ret, bool p_r) {
#if defined(__GNUC__) || defined(__clang__)
	typedef uint64_t Wide __attribute__((vector_size(16)));
	const Wide image = { (uint64_t)Variant::BOOL, (uint64_t)p_r };
	memcpy((void *)&r_ret, &image, sizeof(image));
#else
	r_ret = p_r;
#endif
}

// Variant::evaluate for the operator step. In the executed form the
// specialised steps send it every operand they cannot reach in place (a
// global such as TYPE_OBJECT, a class constant, self): a comparison of two
// numbers is then decided here as those steps decide it (ints as ints, an
// int and a real or two reals as doubles), and so are the bit operators of
// two ints, and `==` or `!=` of two objects or nils, by their pointers. Everything else, and the stored code
// always, goes to Variant::evaluate. r_ret is nil. Out of line, as
// the call it replaces, so the loop keeps its size.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline))
#endif
static void _ov_evaluate(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid, bool p_exec_form) {
	const Variant::Type ta = p_a.get_type();
	const Variant::Type tb = p_b.get_type();
	if (p_exec_form && p_op >= Variant::OP_EQUAL && p_op <= Variant::OP_GREATER_EQUAL && _ov_is_num(ta) && _ov_is_num(tb)) {
		bool r;
		if (ta == Variant::INT && tb == Variant::INT) {
			const int32_t a = p_a._int_unchecked();
			const int32_t b = p_b._int_unchecked();
			switch (p_op) {
				case Variant::OP_EQUAL: r = a == b; break;
				case Variant::OP_NOT_EQUAL: r = a != b; break;
				case Variant::OP_LESS: r = a < b; break;
				case Variant::OP_LESS_EQUAL: r = a <= b; break;
				case Variant::OP_GREATER: r = a > b; break;
				default: r = a >= b; break;
			}
		} else {
			const double a = _ov_num(&p_a);
			const double b = _ov_num(&p_b);
			switch (p_op) {
				case Variant::OP_EQUAL: r = a == b; break;
				case Variant::OP_NOT_EQUAL: r = a != b; break;
				case Variant::OP_LESS: r = a < b; break;
				case Variant::OP_LESS_EQUAL: r = a <= b; break;
				case Variant::OP_GREATER: r = a > b; break;
				default: r = a >= b; break;
			}
		}
		_ov_bool_into_fresh(r_ret, r);
		r_valid = true;
		return;
	}
	if (p_exec_form && p_op == Variant::OP_NOT && ta == Variant::BOOL) {
		// `not d.has(k)`: the bool turned, as booleanize and the stored
		// operator give it, without their dispatch.
		_ov_bool_into_fresh(r_ret, !p_a._bool_unchecked());
		r_valid = true;
		return;
	}
	if (p_exec_form && ta == Variant::INT && tb == Variant::INT &&
	    (p_op == Variant::OP_BIT_AND || p_op == Variant::OP_BIT_OR || p_op == Variant::OP_BIT_XOR || p_op == Variant::OP_SHIFT_LEFT || p_op == Variant::OP_SHIFT_RIGHT)) {
		// The bit operators of two ints (`i & 4095`), as Variant::evaluate
		// computes them: the shift count taken modulo 32, a right shift
		// copying the sign in.
		const uint32_t a = (uint32_t)p_a._int_unchecked();
		const uint32_t b = (uint32_t)p_b._int_unchecked();
		uint32_t r;
		switch (p_op) {
			case Variant::OP_BIT_AND: r = a & b; break;
			case Variant::OP_BIT_OR: r = a | b; break;
			case Variant::OP_BIT_XOR: r = a ^ b; break;
			case Variant::OP_SHIFT_LEFT: r = a << (b & 31); break;
			default: {
				const uint32_t n = b & 31;
				r = a >> n;
				if ((a & 0x80000000u) && n) {
					r |= ~(0xFFFFFFFFu >> n);
				}
			} break;
		}
		r_ret._set_int((int32_t)r);
		r_valid = true;
		return;
	}
	if (p_exec_form && (p_op == Variant::OP_EQUAL || p_op == Variant::OP_NOT_EQUAL) && (ta == Variant::OBJECT || ta == Variant::NIL) &&
	    (tb == Variant::OBJECT || tb == Variant::NIL)) {
		// An object against null or another object (`while o != null`):
		// the two object pointers compared, a nil's as null, as the stored
		// equality does, without its dispatch.
		const bool same = p_a.operator Object *() == p_b.operator Object *();
		_ov_bool_into_fresh(r_ret, p_op == Variant::OP_EQUAL ? same : !same);
		r_valid = true;
		return;
	}
	if (p_exec_form && (_ov_is_vector_kind(ta) || _ov_is_vector_kind(tb)) && _ov_vector_arithmetic(p_op, p_a, p_b, r_ret)) {
		r_valid = true;
		return;
	}
	Variant::evaluate(p_op, p_a, p_b, r_ret, r_valid);
}

// A specialised operator: both operands int, then both int or real (with
// `x`, `y` the values), each with the condition under which the direct
// path applies and the result's value, which a stack slot takes by
// _ov_put_int or _ov_put_real; every other case runs the stored OPERATOR.
// Results are as Variant::evaluate gives them: 32-bit ints wrap, reals are
// doubles.
// m_other runs last for any other pair (it may jump to a path of its own).
// Operands or a result the step cannot reach in place, and a result slot
// holding a value to release, go to the stored OPERATOR as well: a resolving
// copy of the body in each of these handlers would cost the interpreter's
// function the size margin its register allocation depends on (see _call).
// Each comes in two forms: alone, and with the ASSIGN of its result after
// it (m_opcode##_SET). The executed form checked the words of both, so
// neither tests the space left.
#define OV_FAST_OPERATOR_ONE(m_opcode, m_fused, m_int_ok, m_int_value, m_real_ok, m_real_value, m_other) \
	OV_CASE(m_opcode) {                                                                          \
		{                                                                                        \
			const int32_t dst_word = code[ip + 4];                                               \
			if (dst_word < 0) {                                                                  \
				/* Three stack slots, the commonest, by one test and no other. */                \
				const Variant *a;                                                                \
				const Variant *b;                                                                \
				if (__builtin_expect((code[ip + 2] & code[ip + 3]) < 0, 1)) {                    \
					a = OV_STACK_SLOT(code[ip + 2]);                                             \
					b = OV_STACK_SLOT(code[ip + 3]);                                             \
				} else {                                                                         \
					a = _ov_operand_in_place(code[ip + 2], stack, fn, p_instance);               \
					b = _ov_operand_in_place(code[ip + 3], stack, fn, p_instance);               \
					if (!a || !b) {                                                              \
						goto m_opcode##_resolving;                                               \
					}                                                                            \
				}                                                                                \
				{                                                                                \
					if (OV_FUSED_TARGET_OK(m_fused, dst_word)) {                                 \
						Variant *const dst = OV_STACK_SLOT(m_fused ? code[ip + 6] : dst_word);   \
						OV_FAST_OPERATOR_BODY(m_fused, m_int_ok, m_int_value, m_real_ok, m_real_value, m_other, OV_ASSIGN_RESULT_STACK, OV_PUT_PLAIN, m_opcode##_resolving) \
					} else {                                                                     \
						Variant *const dst = OV_STACK_SLOT(dst_word);                            \
						OV_FAST_OPERATOR_BODY(m_fused, m_int_ok, m_int_value, m_real_ok, m_real_value, m_other, OV_ASSIGN_RESULT_VIA_TEMP, OV_PUT_PLAIN, m_opcode##_resolving) \
					}                                                                            \
					goto op_operator_of_other_kinds;                                             \
				}                                                                                \
			}                                                                                    \
		}                                                                                        \
		m_opcode##_resolving: OV_COLD_LABEL;                                                     \
		goto op_operator_over_counted;                                                           \
	}
// The write of an int or real result (m_put: _ov_put_int or _ov_put_real)
// into m_dst: OV_PUT_PLAIN for a stack slot not tested yet, which goes to
// m_fail, having written nothing, when the slot holds a value to release;
// OV_PUT_ANY for any other (a value it holds is released).
#define OV_PUT_PLAIN(m_put, m_dst, m_value, m_fail) \
	do {                                            \
		if (_ERR_UNLIKELY(!m_put(m_dst, m_value))) { \
			goto m_fail;                            \
		}                                           \
	} while (0)
#define OV_PUT_ANY(m_put, m_dst, m_value, m_fail) m_put##_result(m_dst, m_value)
// The same into a slot known to hold nothing to release.
#define OV_PUT_OVER_PLAIN(m_put, m_dst, m_value, m_fail) m_put##_over_plain(m_dst, m_value)
#define OV_FAST_OPERATOR_BODY(m_fused, m_int_ok, m_int_value, m_real_ok, m_real_value, m_other, m_assign, m_put, m_resolving) \
	const Variant::Type ta = a->get_type();                                                  \
	const Variant::Type tb = b->get_type();                                                  \
	if (ta == Variant::INT && tb == Variant::INT) {                                          \
		const int32_t x = a->_int_unchecked();                                               \
		const int32_t y = b->_int_unchecked();                                               \
		(void)y;                                                                             \
		if (m_int_ok) {                                                                      \
			m_put(_ov_put_int, dst, (m_int_value), m_resolving);                               \
			m_assign(dst, m_fused)                                                           \
		}                                                                                    \
	} else if ((m_real_ok) && _ov_are_nums(ta, tb)) {                                        \
		double x;                                                                            \
		double y;                                                                            \
		_ov_reals_of_pair(a, b, x, y);                                                       \
		(void)x;                                                                             \
		(void)y;                                                                             \
		m_put(_ov_put_real, dst, (m_real_value), m_resolving);                                 \
		m_assign(dst, m_fused)                                                               \
	}                                                                                        \
	m_other;
#define OV_FAST_OPERATOR(m_opcode, m_int_ok, m_int_value, m_real_ok, m_real_value, m_other)      \
	OV_FAST_OPERATOR_ONE(m_opcode, 0, m_int_ok, m_int_value, m_real_ok, m_real_value, m_other) \
	OV_FAST_OPERATOR_ONE(m_opcode##_SET, 1, m_int_ok, m_int_value, m_real_ok, m_real_value, m_other)

// The same with an int constant second operand, whose value k is the
// operand's word (the executed form checked that it is not 0 for / and %).
#define OV_FAST_OPERATOR_INT_ONE(m_opcode, m_fused, m_int_value, m_real_ok, m_real_value)          \
	OV_CASE(m_opcode) {                                                                        \
		{                                                                                      \
			const int32_t a_word = code[ip + 2];                                               \
			const int32_t dst_word = code[ip + 4];                                             \
			if (__builtin_expect((a_word & dst_word) < 0, 1)) {                                \
				const Variant *const a = OV_STACK_SLOT(a_word);                                \
				if (OV_FUSED_TARGET_OK(m_fused, dst_word)) {                                   \
					Variant *const dst = OV_STACK_SLOT(m_fused ? code[ip + 6] : dst_word);     \
					OV_FAST_OPERATOR_INT_BODY(m_fused, m_int_value, m_real_ok, m_real_value, OV_ASSIGN_RESULT_STACK, OV_PUT_PLAIN, m_opcode##_resolving) \
				} else if (_ov_is_plain(OV_STACK_SLOT(dst_word))) {                            \
					Variant *const dst = OV_STACK_SLOT(dst_word);                              \
					OV_FAST_OPERATOR_INT_BODY(m_fused, m_int_value, m_real_ok, m_real_value, OV_ASSIGN_RESULT_VIA_TEMP, OV_PUT_OVER_PLAIN, m_opcode##_resolving) \
				} else {                                                                       \
					goto m_opcode##_resolving;                                                 \
				}                                                                              \
				goto op_operator_int_of_other_kinds;                                           \
			}                                                                                  \
		}                                                                                      \
		m_opcode##_resolving:                                                                  \
		OV_GET_VARIANT(a, 2);                                                                  \
		OV_GET_VARIANT(dst, 4);                                                                \
		OV_FAST_OPERATOR_INT_BODY(m_fused, m_int_value, m_real_ok, m_real_value, OV_ASSIGN_RESULT, OV_PUT_ANY, m_opcode##_resolving) \
	}                                                                                          \
	goto op_generic_operator;
#define OV_FAST_OPERATOR_INT_BODY(m_fused, m_int_value, m_real_ok, m_real_value, m_assign, m_put, m_resolving) \
	const Variant::Type ta = a->get_type();                                       \
	const int32_t k = code[ip + 3];                                               \
	if (ta == Variant::INT) {                                                     \
		const int32_t x = a->_int_unchecked();                                    \
		const int32_t y = k;                                                      \
		(void)y;                                                                  \
		m_put(_ov_put_int, dst, (m_int_value), m_resolving);                        \
		m_assign(dst, m_fused)                                                    \
	} else if ((m_real_ok) && ta == Variant::REAL) {                              \
		const double x = a->_real_unchecked();                                    \
		const double y = k;                                                       \
		(void)x;                                                                  \
		(void)y;                                                                  \
		m_put(_ov_put_real, dst, (m_real_value), m_resolving);                      \
		m_assign(dst, m_fused)                                                    \
	}
#define OV_FAST_OPERATOR_INT(m_opcode, m_int_value, m_real_ok, m_real_value)      \
	OV_FAST_OPERATOR_INT_ONE(m_opcode, 0, m_int_value, m_real_ok, m_real_value) \
	OV_FAST_OPERATOR_INT_ONE(m_opcode##_SET, 1, m_int_value, m_real_ok, m_real_value)

// Ends a specialised operator whose result is in m_dst; the fused form also
// does the ASSIGN right after it that copies the result (`x = a + b`): the
// same two writes, one dispatch fewer.
#define OV_ASSIGN_RESULT(m_dst, m_fused)                \
	if (m_fused) {                                      \
		ip += 5;                                        \
		OV_GET_VARIANT(assign_dst, 1);                  \
		_ov_assign_number(assign_dst, m_dst);           \
		ip += 3;                                        \
		OV_TAKE_STATEMENT_LINE();                       \
	} else {                                            \
		ip += 5;                                        \
	}                                                   \
	OV_NEXT_IN_FORM;

// The same for a step whose result is a stack slot holding a plain value
// and whose operands are stack slots (the forms with an int constant) or
// stack slots, constants and members (the others, see
// _ov_operand_in_place): it reads and writes them without a call, so the
// values it holds stay in registers. Its fused form has written the
// ASSIGN's target, a stack slot, directly (see OV_FUSED_TARGET_OK).
#define OV_ASSIGN_RESULT_STACK(m_dst, m_fused) \
	if (m_fused) {                             \
		ip += 8;                               \
		OV_TAKE_STATEMENT_LINE();              \
	} else {                                   \
		ip += 5;                               \
	}                                          \
	OV_NEXT_IN_FORM;

// The same when the fused form cannot write the ASSIGN's target directly:
// the result is in the temporary m_dst, and the ASSIGN copies it, resolving
// a target that is not a stack slot as OV_ASSIGN_RESULT does.
#define OV_ASSIGN_RESULT_VIA_TEMP(m_dst, m_fused)                \
	if (m_fused) {                                               \
		if (_ERR_UNLIKELY(code[ip + 6] >= 0)) {                  \
			OV_ASSIGN_RESULT(m_dst, 1)                           \
		}                                                        \
		_ov_assign_number(OV_STACK_SLOT(code[ip + 6]), m_dst);   \
		ip += 8;                                                 \
		OV_TAKE_STATEMENT_LINE();                                \
	} else {                                                     \
		ip += 5;                                                 \
	}                                                            \
	OV_NEXT_IN_FORM;

// Whether a fused operator and ASSIGN (`x = a + b`, the operator's result a
// temporary) may put the result straight into x: x is a stack slot and the
// temporary holds a plain value. The temporary then keeps its old value
// instead of the result: compiled code never reads a temporary before
// writing it, and a plain value has nothing to release, so nothing can tell.
// That saves the temporary's writes and the copy that read them back.
#define OV_FUSED_TARGET_OK(m_fused, m_tmp_word) \
	(!(m_fused) || (code[ip + 6] < 0 && _ov_is_plain(OV_STACK_SLOT(m_tmp_word))))

// A range loop's step by any step (see RANGE_FOR), then m_line_fold.
#define OV_RANGE_FOR_STEP(m_line_fold)                                                                          \
	OV_GET_VARIANT(counter, 1);                                                                                \
	OV_GET_VARIANT(container, 2);                                                                              \
	if (_ERR_UNLIKELY(counter->get_type() != Variant::INT || container->get_type() != Variant::INT)) {         \
		goto op_generic_for;                                                                                   \
	}                                                                                                          \
	const int32_t step = _ov_range_step(container);                                                            \
	const int64_t next = (int64_t)counter->_int_unchecked() + step;                                            \
	const int64_t end = container->_int_unchecked();                                                           \
	if (step > 0 ? next < end : next > end) {                                                                  \
		counter->_set_int((int32_t)next);                                                                      \
		OV_GET_VARIANT(iterator, 4);                                                                           \
		iterator->_set_int((int32_t)next);                                                                     \
		ip += 5;                                                                                               \
		m_line_fold;                                                                                           \
	} else {                                                                                                   \
		ip = code[ip + 3];                                                                                     \
		if (_ERR_UNLIKELY(_ov_borrowed_slot != nullptr)) {                                                     \
			_ov_borrow_settle(); /* the loop's body may have borrowed */                                       \
		}                                                                                                      \
	}

// The stack slot an operand word names (the word is negative).
#define OV_STACK_SLOT(m_word) _ov_slot(stack, (m_word))

// A specialised comparison: ints compared as ints, an int and a real (or two
// reals) as doubles, as Variant::evaluate compares them. The fused forms
// (m_opcode##_JUMP, m_opcode##_JUMP_NOT) also take the JUMP_IF or
// JUMP_IF_NOT right after it that tests its result (a temporary, which they
// do not store), which saves a dispatch and a store in every `if` and loop
// test. Operands it cannot reach in place go to the stored OPERATOR, as the
// two-operand operators' do (see OV_FAST_OPERATOR_ONE).
#define OV_FAST_COMPARE_ONE(m_opcode, m_fused, m_cmp)                  \
	OV_CASE(m_opcode) {                                                \
		{                                                              \
			/* Two stack slots, the commonest, by one test. */         \
			const bool all_stack = (code[ip + 2] & code[ip + 3]) < 0;  \
			const Variant *const a = all_stack ? OV_STACK_SLOT(code[ip + 2]) : _ov_operand_in_place(code[ip + 2], stack, fn, p_instance); \
			const Variant *const b = all_stack ? OV_STACK_SLOT(code[ip + 3]) : _ov_operand_in_place(code[ip + 3], stack, fn, p_instance); \
			if (!all_stack && !(a && b)) {                             \
				goto m_opcode##_resolving;                             \
			}                                                          \
			OV_FAST_COMPARE_BODY(m_fused, m_cmp)                       \
			OV_NEXT_IN_FORM;                                           \
		}                                                              \
		m_opcode##_resolving: OV_COLD_LABEL;                           \
		goto op_generic_operator;                                      \
	}
#define OV_FAST_COMPARE_BODY(m_fused, m_cmp)                 \
	const Variant::Type ta = a->get_type();              \
	const Variant::Type tb = b->get_type();              \
	bool r;                                              \
	if (ta == Variant::INT && tb == Variant::INT) {      \
		r = a->_int_unchecked() m_cmp b->_int_unchecked(); \
	} else if (_ov_are_nums(ta, tb)) {                   \
		double x;                                        \
		double y;                                        \
		_ov_reals_of_pair(a, b, x, y);                   \
		r = x m_cmp y;                                   \
	} else {                                             \
		goto op_operator_over_counted;                   \
	}                                                    \
	OV_COMPARE_RESULT(r, m_fused)
#define OV_FAST_COMPARE(m_opcode, m_cmp)           \
	OV_FAST_COMPARE_ONE(m_opcode, 0, m_cmp)      \
	OV_FAST_COMPARE_ONE(m_opcode##_JUMP, 1, m_cmp) \
	OV_FAST_COMPARE_ONE(m_opcode##_JUMP_NOT, 2, m_cmp)

// The same with an int constant second operand of value k.
#define OV_FAST_COMPARE_INT_ONE(m_opcode, m_fused, m_cmp) \
	OV_CASE(m_opcode) {                                   \
		OV_GET_VARIANT(a, 2);                             \
		const Variant::Type ta = a->get_type();           \
		const int32_t k = code[ip + 3];                   \
		bool r;                                           \
		if (ta == Variant::INT) {                         \
			r = a->_int_unchecked() m_cmp k;              \
		} else if (ta == Variant::REAL) {                 \
			r = a->_real_unchecked() m_cmp(double) k;     \
		} else {                                          \
			goto op_generic_operator;                     \
		}                                                 \
		OV_COMPARE_RESULT(r, m_fused)                     \
	}                                                     \
	OV_NEXT_IN_FORM;
#define OV_FAST_COMPARE_INT(m_opcode, m_cmp)           \
	OV_FAST_COMPARE_INT_ONE(m_opcode, 0, m_cmp)      \
	OV_FAST_COMPARE_INT_ONE(m_opcode##_JUMP, 1, m_cmp) \
	OV_FAST_COMPARE_INT_ONE(m_opcode##_JUMP_NOT, 2, m_cmp)

// Stores a comparison's result (m_fused 0); the fused forms take the test
// of it right after instead, a JUMP_IF (1) or a JUMP_IF_NOT (2), and leave
// the temporary that would hold the result as it was (see _make_exec_form)
// when it holds a number, a bool or nil. Anything else there (an object an
// earlier step left) is released out of line, before the jump, where the
// stored step's result written over it releases it (see
// op_compare_jump_over_value).
#define OV_COMPARE_RESULT(m_r, m_fused)                                  \
	if (m_fused) {                                                       \
		if (_ERR_UNLIKELY(!_ov_is_number_or_nil(OV_STACK_SLOT(code[ip + 4])))) { \
			goto op_compare_jump_over_value;                             \
		}                                                                \
		if ((m_r) == ((m_fused) == 1)) {                                 \
			ip = code[ip + 7];                                           \
		} else {                                                         \
			ip += 8;                                                     \
		}                                                                \
		OV_TAKE_LINE();                                                  \
	} else {                                                             \
		OV_GET_VARIANT(dst, 4);                                          \
		dst->_set_bool(m_r);                                             \
		ip += 5;                                                         \
	}

// The LINE (or LINE_LINE) a step of the executed form lands on, taken with
// the step when no debugger follows the call: it only sets the line, so
// doing it here saves its dispatch. Used where a statement's first line
// usually follows: the start of a range loop's body, either side of a
// test, after an assignment. The form checked both LINE words.
#define OV_TAKE_LINE()                                \
	do {                                              \
		if (OV_FOLDS_LINES) {                         \
			if (code[ip] == OPCODE_LINE) {            \
				line = code[ip + 1];                  \
				ip += 2;                              \
			} else if (code[ip] == OPCODE_LINE_LINE) { \
				line = code[ip + 3];                  \
				ip += 4;                              \
			}                                         \
		}                                             \
	} while (0)

// The same after an assignment, where a statement's LINE follows or
// nothing does (a LINE_LINE, which opens an `if`, is left to its own lean
// handler): one test.
#define OV_TAKE_STATEMENT_LINE()                     \
	do {                                             \
		if (OV_FOLDS_LINES && code[ip] == OPCODE_LINE) { \
			line = code[ip + 1];                     \
			ip += 2;                                 \
		}                                            \
	} while (0)

#define OV_WRAP(m_expr) ((int32_t)(uint32_t)(m_expr))

// *p_nil, which holds nothing, made the object p_ref by counted reference,
// as assigning a Ref of it would make it (an object value holding nothing
// when its deletion began), with the one count the value keeps instead of
// the three taken and two dropped of the Ref's conversions, and without
// the RefPtr and Variant calls. Out of line: the dispatch loop's callers
// keep their registers.
static __attribute__((noinline)) void _ov_new_counted(Variant *p_nil, Reference *p_ref) {
	Reference *const held = p_ref->init_ref() ? p_ref : nullptr;
	Variant::_new_counted_unchecked(p_nil, held, held);
}

// Whether Object::call of emit_signal on an object of class p_type reaches
// Object's own bind (no class between replaces it), so that an emission
// may run directly. This thread's last answer is kept while the class
// database's generation stands, for a class whose lookup found a bind: the
// database holds its name then, so no other name takes its address.
static __attribute__((noinline)) bool _ov_emits_as_object(const StringName &p_type) {
	struct Last {
		uint64_t generation;
		const void *type;
		bool same;
	};
	static thread_local Last last = { 0, nullptr, false };
	const uint64_t generation = ObjectTypeDB::get_generation();
	if (last.type && last.generation == generation && last.type == p_type.data_unique_pointer()) {
		return last.same;
	}
	const OVScriptLanguage *const lang = OVScriptLanguage::get_singleton();
	MethodBind *const bind = ObjectTypeDB::get_method(p_type, lang->strings.emit_signal);
	const bool same = bind == ObjectTypeDB::get_method(lang->strings.object_type, lang->strings.emit_signal);
	if (bind) {
		last = { generation, p_type.data_unique_pointer(), same };
	}
	return same;
}

// What Object::call(*p_via, name, ...) reaches on an OVScript instance of
// p_script, for a site calling by a constant name (`call`, `callv`), or
// Object::call(name, ...) without p_via (a FuncRef's call_func): the
// chain's function p_name, or null when the chain has a function *p_via of
// its own (which the stored path calls instead) or none of that name. The
// entry p_site keeps the function while p_script's functions stay as they
// were (one of a base script while the chain does too, see
// _ov_chain_entry_function); its bases are walked for *p_via each time, and the
// entry's function is checked by name as well (one entry may serve several
// names: a FuncRef's, or a site's).
static OVFunction *_ov_by_name_callee(OVScript *p_script, std::atomic<uint64_t> *p_site, const StringName &p_name, const StringName *p_via) {
	if (!p_script) {
		return nullptr;
	}
	const uint64_t entry = p_site->load(std::memory_order_relaxed);
	const uint32_t k = (uint32_t)entry;
	if (p_script->_tables_serial && (uint32_t)(entry >> 32) == p_script->_tables_serial && k < p_script->_function_count &&
	    p_script->_function_table.ptr()[k]->name == p_name) {
		for (OVScript *sc = p_via ? p_script->_base : nullptr; sc; sc = sc->_base) {
			if (sc->member_functions.has(*p_via)) {
				return nullptr;
			}
		}
		return p_script->_function_table.ptr()[k];
	}
	return _ov_by_name_search(p_script, p_site, p_name, p_via);
}

// The OVScript instance of the object a value holds by counted reference,
// or null.
// How a site reaches a built-in object's property: `a.name`, `a.name = v`,
// `a.get("name")`, `a.set("name", v)`.
enum _OVAccessMode {
	OV_ACCESS_GET_NAMED,
	OV_ACCESS_SET_NAMED,
	OV_ACCESS_CALL_GET,
	OV_ACCESS_CALL_SET,
	OV_ACCESS_METHOD, // `a.name(...)`: the bind Object::call finds for the name
	OV_ACCESS_MODE_MAX,
};

// What a site found for a (class, name, mode) under one generation of the
// class database. Made once under _ov_access_lock and never changed or freed
// while the language runs, so a site on another thread that reads the
// pointer reads a whole record. The two names are held so that the
// addresses it is keyed by stay theirs.
struct _OVBuiltinAccess {
	const void *type_key = nullptr;
	uint64_t generation = 0;
	ObjectTypeDB::PropertyAccess access;
	StringName type;
	StringName name;
	const void *name_key = nullptr;
	int mode = 0;
	// For a call of the bind itself (a method, or an accessor without an
	// index): its parameter count when MethodBind::call_exact serves it and
	// it has at most _OV_EXACT_MAX parameters, else -1; then the argument
	// kinds each of those parameters takes as it is, one bit a kind (see
	// MethodBind::exact_kinds_for).
	int exact_argc = -1;
	uint32_t exact_kinds[4] = {};
	// Whether a read through the record runs nothing (a constant, or a
	// getter of no parameters bound as running no script), and for such a
	// getter that hands out its own text, the function that gives the
	// text's address with its member (see MethodBind::peek_text): both
	// found once, as the record is made, not at each read.
	bool silent_read = false;
	const String *(*text_peek)(MethodBindAnyMember, const Object *) = nullptr;
	MethodBindAnyMember text_peek_member = nullptr;
};
static const int _OV_EXACT_MAX = 4;

// The record's exact form, from its bind.
static void _ov_set_exact(_OVBuiltinAccess *p_rec) {
	MethodBind *const bind = p_rec->access.bind;
	if (p_rec->access.kind != ObjectTypeDB::PropertyAccess::CALL || p_rec->access.index >= 0 || !bind || !bind->has_exact() ||
	    bind->get_argument_count() > _OV_EXACT_MAX) {
		return;
	}
	for (int i = 0; i < bind->get_argument_count(); i++) {
		p_rec->exact_kinds[i] = MethodBind::exact_kinds_for(bind->get_parameter_kinds()[i]);
	}
	p_rec->exact_argc = bind->get_argument_count();
}

// The record's read facts (see _OVBuiltinAccess::silent_read), from its
// access and exact form.
static void _ov_set_read_facts(_OVBuiltinAccess *p_rec) {
	const ObjectTypeDB::PropertyAccess &a = p_rec->access;
	p_rec->silent_read = a.kind == ObjectTypeDB::PropertyAccess::CONSTANT || a.kind == ObjectTypeDB::PropertyAccess::SILENT ||
	                     (a.kind == ObjectTypeDB::PropertyAccess::CALL && a.index < 0 && p_rec->exact_argc == 0 && a.bind->runs_no_script());
	if (a.kind == ObjectTypeDB::PropertyAccess::CALL && a.index < 0 && p_rec->exact_argc == 0) {
		p_rec->text_peek = a.bind->get_text_peek();
		p_rec->text_peek_member = p_rec->text_peek ? a.bind->get_exact_member() : nullptr;
	}
}

// MethodBind::_args_exact's answer for the record's bind, from the kinds the
// record keeps: every parameter given, each argument of a kind its
// parameter takes as it is (an int for a real parameter too).
static _FORCE_INLINE_ bool _ov_args_exact(const _OVBuiltinAccess *p_rec, const Variant **p_args, int p_argc) {
	if (p_argc != p_rec->exact_argc) {
		return false;
	}
	for (int i = 0; i < p_argc; i++) {
		if (!((p_rec->exact_kinds[i] >> p_args[i]->get_type()) & 1u)) {
			return false;
		}
	}
	return true;
}

static std::mutex _ov_access_lock;
static std::map<std::tuple<const void *, const void *, int, uint64_t>, std::unique_ptr<_OVBuiltinAccess>> _ov_access_records;
static std::vector<std::unique_ptr<_OVBuiltinAccess>> _ov_access_retired; // see OVScriptLanguage::finish

static const _OVBuiltinAccess *_ov_find_builtin_access(const StringName &p_type, const StringName &p_name, int p_mode, uint64_t p_generation) {
	std::lock_guard<std::mutex> guard(_ov_access_lock);
	std::unique_ptr<_OVBuiltinAccess> &slot = _ov_access_records[std::make_tuple(p_type.data_unique_pointer(), p_name.data_unique_pointer(), p_mode, p_generation)];
	if (slot) {
		return slot.get();
	}
	slot.reset(new _OVBuiltinAccess);
	slot->type_key = p_type.data_unique_pointer();
	slot->generation = p_generation;
	slot->type = p_type;
	slot->name = p_name;
	slot->name_key = p_name.data_unique_pointer();
	slot->mode = p_mode;
	if (p_mode == OV_ACCESS_METHOD) {
		// Object::call answers "free" itself, and a class with a call of
		// its own may answer any name its own way.
		if (!ObjectTypeDB::overrides_call(p_type) && p_name != CoreStringNames::singleton->free_func) {
			slot->access.bind = ObjectTypeDB::get_method(p_type, p_name);
			slot->access.kind = slot->access.bind ? ObjectTypeDB::PropertyAccess::CALL : ObjectTypeDB::PropertyAccess::NONE;
		}
		_ov_set_exact(slot.get());
		_ov_set_read_facts(slot.get());
		return slot.get();
	}
	const bool is_set = p_mode == OV_ACCESS_SET_NAMED || p_mode == OV_ACCESS_CALL_SET;
	slot->access = is_set ? ObjectTypeDB::find_set_access(p_type, p_name) : ObjectTypeDB::find_get_access(p_type, p_name);
	if (p_mode == OV_ACCESS_CALL_GET || p_mode == OV_ACCESS_CALL_SET) {
		// `get` / `set` by call reach Object's own binds only when the class
		// binds no method of that name of its own.
		const StringName object_type = StaticCString::create("Object");
		const StringName method = StaticCString::create(is_set ? "set" : "get");
		if (ObjectTypeDB::get_method(p_type, method) != ObjectTypeDB::get_method(object_type, method)) {
			slot->access = ObjectTypeDB::PropertyAccess();
		}
	}
	_ov_set_exact(slot.get());
	_ov_set_read_facts(slot.get());
	return slot.get();
}

// The records this thread found last, by (class, name, mode) hashed: a
// site that sees objects of several classes in turn finds each class's
// record here again, without the lock and the map. An entry is only a
// hint: it serves when the record's own keys are the ones asked for (a
// record's names are held while it lives, so their addresses are its own;
// a retired record's class key is null).
struct _OVSeenAccess {
	const _OVBuiltinAccess *rec[64];
};
static thread_local _OVSeenAccess _ov_seen_access;

static __attribute__((noinline)) const _OVBuiltinAccess *_ov_site_miss(std::atomic<uint64_t> *p_site, const StringName &p_type, const StringName &p_name, int p_mode, uint64_t p_generation) {
	const uintptr_t h = ((uintptr_t)p_type.data_unique_pointer() >> 4) ^ ((uintptr_t)p_name.data_unique_pointer() >> 3) ^ (uintptr_t)p_mode;
	const _OVBuiltinAccess *&seen = _ov_seen_access.rec[(h ^ (h >> 6)) & 63];
	const _OVBuiltinAccess *rec = seen;
	if (!rec || rec->type_key != p_type.data_unique_pointer() || rec->name_key != p_name.data_unique_pointer() || rec->mode != p_mode || rec->generation != p_generation) {
		rec = _ov_find_builtin_access(p_type, p_name, p_mode, p_generation);
		seen = rec;
	}
	p_site->store((uint64_t)(uintptr_t)rec, std::memory_order_release);
	return rec;
}

// The access a site keeps for p_object (a live object without a script
// instance), found again when the object's class or the class database's
// generation is not the one the site's record was found for; null where
// the stored path must decide.
static _FORCE_INLINE_ const _OVBuiltinAccess *_ov_site_record(std::atomic<uint64_t> *p_site, Object *p_object, const StringName &p_name, int p_mode) {
	const StringName &type = p_object->get_type_name();
	const uint64_t generation = ObjectTypeDB::get_generation();
	const _OVBuiltinAccess *rec = (const _OVBuiltinAccess *)(uintptr_t)p_site->load(std::memory_order_acquire);
	if (_ERR_UNLIKELY(!rec || rec->type_key != type.data_unique_pointer() || rec->generation != generation)) {
		rec = _ov_site_miss(p_site, type, p_name, p_mode, generation);
	}
	return rec->access.kind == ObjectTypeDB::PropertyAccess::NONE ? nullptr : rec;
}

// Plain objects this thread found registered, each with ObjectDB::removals
// as it was before it was looked up: while no object has been removed
// since, it still is (an address is reused only after a removal). Two
// entries per address class (see _ov_seen_slot), the one found last first,
// so a script walking a few dozen objects in turn (the nodes of a scene,
// its timers) finds each in its own class's pair, and two objects whose
// addresses fall into one class do not evict each other on every turn.
struct _OVSeenAlive {
	enum {
		SLOTS = 64,
	};
	struct Entry {
		Object *object;
		uint64_t removals;
	} entry[SLOTS][2];
};
static thread_local _OVSeenAlive _ov_seen_alive;

// The pair of _ov_seen_alive entries that p_object is kept in: the
// address's bits mixed by a multiplication and the top ones taken, so
// objects of one class, a fixed size apart, spread over every pair.
static _FORCE_INLINE_ int _ov_seen_slot(const Object *p_object) {
	return (int)(((uint64_t)(uintptr_t)p_object * 0x9E3779B97F4A7C15ull) >> 58);
}

// _ov_plain_object_alive for an object not found in this thread's record,
// p_removals the count read before the lookup. The object found goes first
// in its pair, the one that was first second.
static __attribute__((noinline)) bool _ov_plain_object_looked_up(Object *p_object, uint64_t p_removals) {
	if (!ObjectDB::instance_validate(p_object)) {
		return false;
	}
	_OVSeenAlive::Entry *const pair = _ov_seen_alive.entry[_ov_seen_slot(p_object)];
	if (pair[0].object != p_object) {
		pair[1] = pair[0];
	}
	pair[0].object = p_object;
	pair[0].removals = p_removals;
	return true;
}

// ObjectDB::instance_validate's answer for p_object. The lookup is a call
// of its own, so that an object found in the record costs no frame.
static __attribute__((noinline)) bool _ov_plain_object_alive(Object *p_object) {
	const uint64_t removals = ObjectDB::removals.load(std::memory_order_relaxed);
	const _OVSeenAlive::Entry *const pair = _ov_seen_alive.entry[_ov_seen_slot(p_object)];
	if ((pair[0].object == p_object && pair[0].removals == removals) || (pair[1].object == p_object && pair[1].removals == removals)) {
		return true;
	}
	return _ov_plain_object_looked_up(p_object, removals);
}

// The object of a value that Variant::call, get_named and set_named would
// act on, when it has no script instance: null for anything else (no
// object, a freed one, a scripted one), which the stored path handles.
static _FORCE_INLINE_ Object *_ov_unscripted_object(const Variant *p_value) {
	if (p_value->get_type() != Variant::OBJECT) {
		return nullptr;
	}
	Object *const obj = p_value->operator Object *();
	if (!obj || (!p_value->is_ref() && !_ov_plain_object_alive(obj)) || obj->get_script_instance()) {
		return nullptr;
	}
	return obj;
}

// Object::call_unscripted, or its form for arguments that stay as they are
// (p_stable), out of the dispatch loop. A counted object takes no call lock
// there, so its bind is called as that call would, without the steps around
// a lock.
static __attribute__((noinline)) Variant _ov_call_unscripted(Object *p_object, MethodBind *p_bind, const Variant **p_args, int p_argc, Variant::CallError &r_error, bool p_stable) {
	if (p_object->is_counted()) {
		r_error.error = Variant::CallError::CALL_OK;
		return p_stable ? p_bind->call_stable(p_object, p_args, p_argc, r_error) : p_bind->call(p_object, p_args, p_argc, r_error);
	}
	return p_stable ? p_object->call_unscripted_stable(p_bind, p_args, p_argc, r_error) : p_object->call_unscripted(p_bind, p_args, p_argc, r_error);
}

static _FORCE_INLINE_ void _ov_swap(Variant &p_a, Variant &p_b);

// After a call that took its arguments (MethodBind::EXACT_TAKEN, with
// no debugger), each argument's slot that holds the empty text a take
// left, without a block, made nil: the site drops those slots unread, and
// a slot that holds a plain value is one the next step that writes it
// (a number step's form, a read into it) writes in place, with nothing to
// release first. The call's result slot p_result, should it be one of
// them, keeps what the call gave.
static _FORCE_INLINE_ void _ov_taken_slots_cleared(const Variant **p_args, int p_argc, const Variant *p_result) {
	for (int i = 0; i < p_argc; i++) {
		Variant *const v = const_cast<Variant *>(p_args[i]);
		if (v != p_result && v->get_type() == Variant::STRING && !v->_string_unchecked().ptr()) {
			new (v) Variant();
		}
	}
}

// A bind called with arguments exact for it (see _ov_args_exact), as
// _ov_call_unscripted would call it, through MethodBind::call_exact; its
// result written into r_dst (a stack slot of the running call) when there
// is one, the slot's old value dropped after.
// p_args_mode is the site's MethodBind::ExactArgs; under a debugger,
// whose views show a frame's slots, no argument is taken.
// When r_dst is none of the arguments, the result is made in the slot
// itself (the member's value is built there as the call returns, the
// slot's old bytes kept aside until then): read back from a value the
// callee has just stored piecewise, a whole-Variant copy waits for those
// stores to land, which cost more than the rest of a getter's call. The
// slot keeps its old value while the member runs, as it did.
static __attribute__((noinline)) void _ov_call_exact_into(Object *p_object, MethodBind *p_bind, const Variant **p_args, int p_args_mode, Variant *r_dst) {
	const int mode = p_args_mode == MethodBind::EXACT_TAKEN && ScriptDebugger::get_singleton() ? MethodBind::EXACT_STABLE : p_args_mode;
	bool in_place = r_dst != nullptr;
	for (int i = 0; in_place && i < p_bind->get_argument_count(); i++) {
		in_place = p_args[i] != r_dst;
	}
	if (in_place) {
		alignas(Variant) unsigned char old[sizeof(Variant)];
		memcpy(old, (void *)r_dst, sizeof(Variant));
		new (r_dst) Variant(p_object->call_unscripted_exact_here(p_bind, p_args, mode));
		reinterpret_cast<Variant *>(old)->~Variant();
	} else {
		Variant ret = p_object->call_unscripted_exact_here(p_bind, p_args, mode);
		if (r_dst) {
			_ov_swap(*r_dst, ret);
		}
	}
	if (mode == MethodBind::EXACT_TAKEN) {
		_ov_taken_slots_cleared(p_args, p_bind->get_argument_count(), r_dst);
	}
}

// A found read, as ObjectTypeDB::get_property makes it.
static _FORCE_INLINE_ void _ov_access_get(Object *p_object, const _OVBuiltinAccess &p_rec, Variant &r_value) {
	const ObjectTypeDB::PropertyAccess &p_access = p_rec.access;
	if (p_access.kind == ObjectTypeDB::PropertyAccess::CONSTANT) {
		r_value = p_access.constant;
	} else if (p_access.kind == ObjectTypeDB::PropertyAccess::CALL) {
		// The result handed over, not copied: a copy of a counted value
		// (a String's text, a Reference) is a count taken and dropped.
		Variant::CallError ce;
		if (p_access.index >= 0) {
			const Variant index = p_access.index;
			const Variant *arg[1] = { &index };
			Variant got = p_object->call_unscripted(p_access.bind, arg, 1, ce);
			swap(r_value, got);
		} else if (p_rec.exact_argc == 0) {
			// A getter of no parameters: no argument to check.
			Variant got = p_object->is_counted() ? p_access.bind->call_exact(p_object, nullptr, true) : p_object->call_unscripted_exact(p_access.bind, nullptr, true);
			_ov_swap(r_value, got);
		} else {
			Variant got = p_object->call_unscripted(p_access.bind, nullptr, 0, ce);
			swap(r_value, got);
		}
	}
}

// A found read into r_dst, a stack slot of the running call, as the sites
// make it with _ov_access_get: the result written over the slot's value
// unless the running instance was freed meanwhile (then false, the slot
// kept as it was for the frame's end), the old value dropped after. A
// getter of no parameters builds its result in the slot itself (see
// _ov_call_exact_into); should the instance be gone, that result is
// dropped first and the old value put back, as the stored order has it.
static __attribute__((noinline)) bool _ov_access_get_into_slot(Object *p_object, const _OVBuiltinAccess &p_rec, Variant *r_dst, OVInstance::AliveToken *p_alive) {
	const ObjectTypeDB::PropertyAccess &access = p_rec.access;
	if (access.kind == ObjectTypeDB::PropertyAccess::CALL && access.index < 0 && p_rec.exact_argc == 0) {
		alignas(Variant) unsigned char old[sizeof(Variant)];
		memcpy(old, (void *)r_dst, sizeof(Variant));
		new (r_dst) Variant(p_object->call_unscripted_exact_here(access.bind, nullptr, true));
		if (_ERR_UNLIKELY(p_alive && !p_alive->alive.load())) {
			r_dst->~Variant();
			memcpy((void *)r_dst, old, sizeof(Variant));
			return false;
		}
		reinterpret_cast<Variant *>(old)->~Variant();
		return true;
	}
	Variant ret;
	_ov_access_get(p_object, p_rec, ret);
	if (_ERR_UNLIKELY(p_alive && !p_alive->alive.load())) {
		return false;
	}
	_ov_swap(*r_dst, ret);
	return true;
}

// A stack slot's value released, the slot left Nil, out of the dispatch loop.
static __attribute__((noinline)) void _ov_release_slot(Variant *p_slot) {
	p_slot->clear();
}


// A found write, as ObjectTypeDB::set_property makes it; p_locked when the
// object's call lock is held around it (Object::call("set") takes it);
// p_args_mode EXACT_STABLE when p_value stays as it is until the setter
// returns (a stack slot of the running call: see MethodBind::call_stable),
// EXACT_TAKEN when the caller also drops it unread after (not under a
// debugger, as for _ov_call_exact_into).
static __attribute__((noinline)) void _ov_access_set(Object *p_object, const _OVBuiltinAccess &p_rec, const Variant &p_value, bool p_locked, int p_args_mode) {
	const ObjectTypeDB::PropertyAccess &p_access = p_rec.access;
	const bool p_stable = p_args_mode != MethodBind::EXACT_COPIED;
	if (p_access.kind != ObjectTypeDB::PropertyAccess::CALL) {
		return;
	}
	if (p_rec.exact_argc == 1) {
		// A setter whose one parameter takes the value as it is: what the
		// calls below make of it, without their checks (see
		// MethodBind::call_exact). Its result is dropped as theirs is.
		const Variant *arg[1] = { &p_value };
		if (_ov_args_exact(&p_rec, arg, 1)) {
			const int mode = p_args_mode == MethodBind::EXACT_TAKEN && ScriptDebugger::get_singleton() ? MethodBind::EXACT_STABLE : p_args_mode;
			if ((p_locked || p_access.by_name) && !p_object->is_counted()) {
				p_object->call_unscripted_exact_here(p_access.bind, arg, mode);
			} else {
				p_access.bind->call_exact(p_object, arg, mode);
			}
			if (mode == MethodBind::EXACT_TAKEN) {
				_ov_taken_slots_cleared(arg, 1, nullptr);
			}
			return;
		}
	}
	Variant::CallError ce;
	Variant index;
	const Variant *arg[2] = { &p_value, nullptr };
	int argc = 1;
	if (p_access.index >= 0) {
		index = p_access.index;
		arg[0] = &index;
		arg[1] = &p_value;
		argc = 2;
	}
	if (p_locked || p_access.by_name) {
		_ov_call_unscripted(p_object, p_access.bind, arg, argc, ce, p_stable);
	} else if (p_stable) {
		p_access.bind->call_stable(p_object, arg, argc, ce);
	} else {
		p_access.bind->call(p_object, arg, argc, ce);
	}
}

static _FORCE_INLINE_ OVInstance *_ov_counted_ov_instance(const Variant *p_value, OVScriptLanguage *p_lang) {
	if (p_value->get_type() != Variant::OBJECT || !p_value->is_ref()) {
		return nullptr;
	}
	ScriptInstance *const si = p_value->operator Object *()->get_script_instance();
	return si && si->get_language() == p_lang ? static_cast<OVInstance *>(si) : nullptr;
}

// p_found, the callee a call site's entry names, taken from p_running when
// the two are the same function (a function calling itself): the callee's
// fields are then read through the register that holds the running
// function, so the new frame's set-up and the first dispatch need not wait
// for the loads that find p_found; those only confirm the branch.
static _FORCE_INLINE_ OVFunction *_ov_known_callee(OVFunction *p_running, OVFunction *p_found) {
#if defined(__GNUC__) || defined(__clang__)
	if (p_found == p_running) {
		__asm__("" : "+r"(p_running)); // no longer known to equal p_found
		return p_running;
	}
#endif
	return p_found;
}

// The push of a script call that the call site's handler found: callee on
// target (p_instance when own, else the counted object `base` names),
// m_nargs arguments from the operand words at m_words, the call
// instruction at ip with its argc. The callee runs in this loop unless a
// debugger exists, the arguments do not fit it (the native call reports
// that), or no frame can be had: then the handler goes on after it.
#define OV_PUSH_SCRIPT_CALL(m_words, m_nargs) OV_PUSH_SCRIPT_CALL_ARGS(m_words, m_nargs, nullptr, false, true)
// The same with the arguments the elements of the Array *m_from when that is
// not null (m_nargs of them), else the values m_words name; m_base_self when
// `base` is the caller's self held by counted reference (a call by name on
// self), which the callee is lent as a stack slot of the caller is: the
// caller holds it through the call.
#define OV_PUSH_SCRIPT_CALL_FROM(m_words, m_nargs, m_from, m_base_self) OV_PUSH_SCRIPT_CALL_ARGS(m_words, m_nargs, m_from, m_base_self, false)
// Either of them, the caller's self and members as arguments taken in
// place when m_self_in_place (see _copy_call_args); the other sites leave
// them to _copy_call_arg_rest, which keeps the dispatch loop smaller.
#define OV_PUSH_SCRIPT_CALL_ARGS(m_words, m_nargs, m_from, m_base_self, m_self_in_place)                                                               \
	{                                                                                                                                                  \
		/* defarg in 0..defaults, as one unsigned test. */                                                                                             \
		const int defarg = callee->_argument_count - (m_nargs);                                                                                        \
		void *mem = nullptr;                                                                                                                           \
		if (ScriptDebugger::get_singleton() == nullptr && !entered && callee->_code_ptr && (uint32_t)defarg <= (uint32_t)callee->_default_arg_count) { \
			mem = _ov_frames.push(callee->_pushed_bytes);                                                                                              \
		}                                                                                                                                              \
		if (mem) {                                                                                                                                     \
			_OVFrame *const fr = new (mem) _OVFrame;                                                                                                   \
			fr->extra = false;                                                                                                                         \
			/* The arguments go straight into the callee's slots, plain */                                                                             \
			/* ones by their bits; the other slots start nil. */                                                                                       \
			Variant *const callee_stack = (Variant *)((char *)mem + _OV_FRAME_RECORD_BYTES);                                                           \
			if (_ERR_UNLIKELY(!((m_from) ? _ov_copy_array_args(callee_stack, (m_from), (m_nargs), fr->lent_args)                                       \
			                             : fn->_copy_call_args(callee_stack, (m_words), (m_nargs), p_instance, script_class, *selfp, stack, err_text,  \
			                                                   callee->_lendable_args, fr->lent_args, (m_self_in_place))))) {                          \
				_ov_frame_pop(fr);                                                                                                                     \
				goto fail;                                                                                                                             \
			}                                                                                                                                          \
			const int slots = callee->_stack_size;                                                                                                     \
			_ov_nil_slots(callee_stack + (m_nargs), callee_stack + slots);                                                                             \
			fr->caller_frame = cf;                                                                                                                     \
			fr->defarg = defarg;                                                                                                                       \
			fr->alive_held = false;                                                                                                                    \
			_ov_frame_save_caller(fr, fn, code, stack, script_class, p_instance, selfp, ip, argc, line);                                               \
			/* The callee's self, alive token and lock, as a native */                                                                                 \
			/* call is lent them below. A call on self whose self is */                                                                                \
			/* lent, the common case, holds nothing its end releases */                                                                                \
			/* (`extra` stays false). */                                                                                                               \
			if (own) {                                                                                                                                 \
				const bool counted = p_instance->base_ref && static_cast<Reference *>(p_instance->owner)->is_referenced();                             \
				fr->owner_locked = cf->owner_locked;                                                                                                   \
				if (_ERR_UNLIKELY(counted != cf->self_is_ref)) {                                                                                       \
					/* What a call lent no self makes for itself. */                                                                                   \
					_ov_frame_make_extra(fr);                                                                                                          \
					if (counted) {                                                                                                                     \
						fr->own_self = REF(static_cast<Reference *>(p_instance->owner));                                                               \
					} else {                                                                                                                           \
						fr->own_self = p_instance->owner;                                                                                              \
					}                                                                                                                                  \
					selfp = &fr->own_self;                                                                                                             \
					fr->lent_self = false;                                                                                                             \
					fr->self_is_ref = counted;                                                                                                         \
					fr->alive = p_instance->alive.ptr();                                                                                               \
					if (fr->alive) {                                                                                                                   \
						fr->alive->reference();                                                                                                        \
						fr->alive_held = true;                                                                                                         \
					}                                                                                                                                  \
				} else {                                                                                                                               \
					fr->lent_self = true;                                                                                                              \
					fr->self_is_ref = counted;                                                                                                         \
					fr->alive = cf->alive;                                                                                                             \
				}                                                                                                                                      \
				if (_ERR_UNLIKELY(!p_instance->base_ref && !cf->owner_locked)) {                                                                       \
					if (!fr->extra) {                                                                                                                  \
						_ov_frame_make_extra(fr);                                                                                                      \
					}                                                                                                                                  \
					fr->owner = p_instance->owner;                                                                                                     \
					fr->owner_id = fr->owner->get_instance_ID();                                                                                       \
					fr->owner->_lock_call_out_of_line();                                                                                               \
					fr->owner_locked = true;                                                                                                           \
				}                                                                                                                                      \
			} else {                                                                                                                                   \
				/* Lent the caller's stack slot or self, the frame holds */                                                                            \
				/* nothing extra; a copy of another operand is `held`. */                                                                              \
				selfp = base;                                                                                                                          \
				if (code[ip + 2] >= 0 && !(m_base_self)) { /* not a stack slot */                                                                      \
					selfp = _ov_receiver_held(fr, base, callee, target, code + ip, stack);                                                             \
				}                                                                                                                                      \
				if (target->alive.ptr()) {                                                                                                             \
					_ov_token_borrow(fr, target->alive.ptr());                                                                                         \
				}                                                                                                                                      \
				fr->alive = fr->token;                                                                                                                 \
				fr->lent_self = true;                                                                                                                  \
				fr->self_is_ref = true;                                                                                                                \
				fr->owner_locked = false;                                                                                                              \
			}                                                                                                                                          \
			cf = fr;                                                                                                                                   \
			fn = callee;                                                                                                                               \
			script_class = target_script;                                                                                                              \
			p_instance = target;                                                                                                                       \
			stack = callee_stack;                                                                                                                      \
			OV_ENTER_PUSHED(callee);                                                                                                                   \
		}                                                                                                                                              \
	}

// What a short call on self does when the site's first entry does not
// name the callee: the general way, or the site's other entries (a site
// meets a few classes) or an inherited function first, which `found`
// takes. Only the call sites of any argument look further: the fused
// int-argument calls are the ones recursion runs most, and stay as small.
#define OV_SHORT_SELF_GENERAL(m_general) goto m_general
#define OV_SHORT_SELF_OTHER_ENTRIES(m_general)                                         \
	found = _ov_site_function(own_script, _ov_site_kept(site, own_script->_tables_serial)); \
	if (!found) {                                                                      \
		goto m_general;                                                                \
	}

// A call on self whose callee the site's entry names and which needs
// nothing the general path handles (a self of its own, the owner's lock, a
// debugger, the depth limit, the stored form): the callee's frame pushed
// with few values live, m_put_args making its first m_argc slots (the
// site's count, or the form's when it knows it; it has `callee_stack`, `fr`
// and `argc`); anything else goes to m_general, which checks it all again.
// ip is at the call instruction.
#define OV_SHORT_SELF_CALL(m_general, m_argc, m_put_args, m_miss)                                                                                         \
	{                                                                                                                                                     \
		/* The callee runs in the caller's script, on its instance and self: the frame keeps none of                                                      \
		   the three. */                                                                                                                                  \
		OVScript *const own_script = p_instance->script.ptr();                                                                                            \
		if (_ERR_UNLIKELY(own_script != script_class || !own_script)) {                                                                                   \
			goto m_general;                                                                                                                               \
		}                                                                                                                                                 \
		/* An entry never set (0) matches no script's functions: a script without them has no serial                                                      \
		   (0) and an empty table. */                                                                                                                     \
		std::atomic<uint64_t> *const site = &fn->_site_cache[fn->_exec_aux[ip]];                                                                         \
		const uint64_t entry = site->load(std::memory_order_relaxed);                                                                                     \
		OVFunction *found;                                                                                                                                \
		if (_ERR_UNLIKELY((uint32_t)(entry >> 32) != own_script->_tables_serial || (uint32_t)entry >= own_script->_function_count)) {                     \
			m_miss(m_general);                                                                                                                            \
		} else {                                                                                                                                          \
			found = own_script->_function_table.ptr()[(uint32_t)entry];                                                                                   \
		}                                                                                                                                                 \
		OVFunction *const callee = _ov_known_callee(fn, found);                                                                                           \
		const int argc = m_argc;                                                                                                                          \
		const int defarg = callee->_argument_count - argc;                                                                                                \
		/* The callee's self is the caller's while it is what the callee would make: a self held by                                                       \
		   counted reference stays that (a Reference once counted is counted for good); one that is                                                       \
		   not, only while its Reference has no count yet, or, for an owner that is no Reference,                                                         \
		   while the caller holds its lock. */                                                                                                            \
		const bool self_is_ref = cf->self_is_ref;                                                                                                         \
		if (_ERR_UNLIKELY((uint32_t)defarg > (uint32_t)callee->_default_arg_count || !callee->_exec_ptr || !short_self_calls ||                           \
		                  (!self_is_ref && (p_instance->base_ref ? static_cast<Reference *>(p_instance->owner)->is_referenced() : !cf->owner_locked)) ||  \
		                  _ov_call_depth >= OVScriptLanguage::MAX_CALL_DEPTH)) {                                                                          \
			goto m_general;                                                                                                                               \
		}                                                                                                                                                 \
		void *mem;                                                                                                                                        \
		if (_ERR_UNLIKELY(!_ov_frames.fits(callee->_pushed_bytes))) {                                                                                     \
			mem = _ov_frames._push_in_next(callee->_pushed_bytes);                                                                                        \
			if (!mem) {                                                                                                                                   \
				goto m_general;                                                                                                                           \
			}                                                                                                                                             \
		} else {                                                                                                                                          \
			mem = _ov_frames.take(callee->_pushed_bytes);                                                                                                 \
		}                                                                                                                                                 \
		_OVFrame *const fr = new (mem) _OVFrame;                                                                                                          \
		Variant *const callee_stack = (Variant *)((char *)mem + _OV_FRAME_RECORD_BYTES);                                                                  \
		uint8_t lent_args = 0;                                                                                                                            \
		m_put_args;                                                                                                                                       \
		const int slots = callee->_stack_size;                                                                                                            \
		_ov_nil_slots(callee_stack + argc, callee_stack + slots);                                                                                         \
		fr->caller_frame = cf;                                                                                                                            \
		fr->alive = cf->alive;                                                                                                                            \
		fr->defarg = defarg;                                                                                                                              \
		_ov_frame_flags_lent(fr, cf, lent_args);                                                                                                          \
		_ov_frame_save_caller_code_only(fr, fn, code, stack, ip, argc, line);                                                                             \
		cf = fr;                                                                                                                                          \
		fn = callee;                                                                                                                                      \
		stack = callee_stack;                                                                                                                             \
		_ov_call_depth++;                                                                                                                                 \
		/* The caller runs the executed form, and so does the callee: opcode_limit stays. */                                                              \
		code = callee->_exec_ptr;                                                                                                                         \
		ip = callee->_exec_entry_ip;                                                                                                                      \
		line = callee->_exec_entry_line;                                                                                                                  \
		/* The callee's executed form starts with an instruction there. */                                                                                \
		OV_NEXT_IN_FORM;                                                                                                                                  \
	}

// The call site's argument words copied into the short push's slots (see
// _copy_call_args); a failure pops the frame and ends the call.
#define OV_PUT_CALL_ARGS                                                                                                               \
	if (_ERR_UNLIKELY(!fn->_copy_call_args(callee_stack, code + ip + 4, argc, p_instance, script_class, *selfp, stack, err_text, callee->_lendable_args, lent_args))) { \
		fr->extra = false;                                                                                                             \
		_ov_frame_pop(fr);                                                                                                             \
		goto fail;                                                                                                                     \
	}

// The end of a pushed call on the caller's instance and self whose slots
// and result are plain values (see frame_end): nothing to release, restore
// or hand over but the result, which m_put puts into the call site's slot
// `dst` (a plain value) when the site keeps it. The frame is cf, not
// switched and with nothing extra. A slot that is not plain, or a site's
// slot that is not, goes to m_general; an instance the callee freed, to
// m_gone, with the depth already counted down.
#define OV_RETURN_PLAIN(m_general, m_gone, m_put) OV_RETURN_PLAIN_OF(m_general, m_gone, m_put, false)
// The same where the frame may be switched too (cf holds nothing extra, so
// it is not the loop's first frame, see first_frame): a call on another
// object lent its self, or a call on self pushed the general way, whose
// switched loop values and borrowed token go back as frame_end gives them
// back. Whether the caller goes on is its own instance's to say, as in
// frame_end; a call on self shares it with the callee.
#define OV_RETURN_PLAIN_ANY(m_general, m_gone, m_put) OV_RETURN_PLAIN_OF(m_general, m_gone, m_put, true)
#define OV_RETURN_PLAIN_OF(m_general, m_gone, m_put, m_any)                                                               \
	{                                                                                                                     \
		_OVFrame *const fr = cf;                                                                                          \
		if (fn->_stack_size <= _OV_NIL_RUN ? _ov_first_slots_plain(stack) : _ov_slots_plain(stack, stack + fn->_stack_size)) { \
			const int32_t *const caller_code = fr->caller_code;                                                           \
			const intptr_t caller_ip = fr->caller_ip;                                                                     \
			const int argc = caller_code[caller_ip + 1];                                                                  \
			Variant *dst = nullptr;                                                                                       \
			if (caller_code[caller_ip] == OPCODE_CALL_RET_SCRIPT_FUNC) {                                                  \
				const int32_t dst_word = caller_code[caller_ip + 4 + argc];                                               \
				dst = _ov_slot(fr->caller_stack, dst_word);                                                               \
				if (_ERR_UNLIKELY(dst_word >= 0 || !_ov_is_plain(dst))) {                                                 \
					goto m_general;                                                                                       \
				}                                                                                                         \
			}                                                                                                             \
			_ov_call_depth--;                                                                                             \
			OVInstance::AliveToken *const going_on = (m_any) ? fr->caller_frame->alive : fr->alive;                       \
			if (_ERR_UNLIKELY(going_on && !going_on->alive.load())) {                                                     \
				/* Freed by what the callee ran: the caller's end, as frame_end takes it. */                              \
				goto m_gone;                                                                                              \
			}                                                                                                             \
			if (dst) {                                                                                                    \
				m_put;                                                                                                    \
			}                                                                                                             \
			if ((m_any) && fr->switched) {                                                                                \
				script_class = fr->caller_class;                                                                          \
				p_instance = fr->caller_instance;                                                                         \
				selfp = fr->caller_self;                                                                                  \
				if (fr->token) {                                                                                          \
					_ov_borrowing = fr->borrow_prev;                                                                      \
					if (_ERR_UNLIKELY(fr->token_counted)) {                                                               \
						_ov_token_drop(fr->token);                                                                        \
					}                                                                                                     \
				}                                                                                                         \
			}                                                                                                             \
			cf = fr->caller_frame;                                                                                        \
			fn = fr->caller_fn;                                                                                           \
			code = caller_code;                                                                                           \
			stack = fr->caller_stack;                                                                                     \
			ip = fr->caller_resume_ip;                                                                                    \
			line = fr->caller_line;                                                                                       \
			opcode_limit = OPCODE_EXEC_MAX; /* the callee may have run the stored form */                                \
			_ov_block_pop(fr);                                                                                            \
			/* Only the executed form pushes frames, and ip is at the instruction after its call. */                     \
			OV_NEXT_IN_FORM;                                                                                              \
		}                                                                                                                 \
	}

// `return a + b` and `return a - b` of two stack slots (see ADD_RETURN):
// two ints end a call that returns plainly with the result put straight
// into the call site's slot; otherwise the step as OPERATOR_ADD or
// OPERATOR_SUBTRACT takes it (its result into the temporary), then the
// RETURN.
#define OV_RETURN_OPERATOR(m_opcode, m_op)                                                                      \
	OV_CASE(m_opcode) {                                                                                          \
		const Variant *const a = OV_STACK_SLOT(code[ip + 2]);                                                    \
		const Variant *const b = OV_STACK_SLOT(code[ip + 3]);                                                    \
		Variant *const tmp = OV_STACK_SLOT(code[ip + 4]);                                                        \
		const Variant::Type ta = a->get_type();                                                                  \
		const Variant::Type tb = b->get_type();                                                                  \
		if (_ERR_UNLIKELY(!_ov_is_plain(tmp))) {                                                                 \
			goto op_generic_operator;                                                                            \
		}                                                                                                        \
		if (ta == Variant::INT && tb == Variant::INT) {                                                          \
			const int32_t result = OV_WRAP((uint32_t)a->_int_unchecked() m_op(uint32_t) b->_int_unchecked());    \
			if (_ov_frame_ends_plainly(cf)) {                                                                    \
				OV_RETURN_PLAIN(m_opcode##_general, m_opcode##_gone, new (dst) Variant(); dst->_set_int(result)) \
			}                                                                                                    \
			if (false) {                                                                                         \
				m_opcode##_gone:                                                                                 \
				_ov_call_depth++; /* the RETURN counts it down again */                                          \
			}                                                                                                    \
			m_opcode##_general:                                                                                  \
			tmp->_set_int(result);                                                                               \
		} else if (_ov_is_num(ta) && _ov_is_num(tb)) {                                                           \
			tmp->_set_real(_ov_num(a) m_op _ov_num(b));                                                          \
		} else {                                                                                                 \
			goto op_generic_operator;                                                                            \
		}                                                                                                        \
		ip += 5;                                                                                                 \
	}                                                                                                            \
	OV_NEXT_IN_FORM;

// The short push's first slot made the int `arg`.
#define OV_PUT_INT_ARG                     \
	new (callee_stack) Variant();          \
	callee_stack->_set_int(arg)

// An int step whose result is the one argument of the call on self right
// after it (see ADD_INT_ARG): an int operand's result goes into the short
// push's first slot, or, when the call goes another way, into the
// temporary before it. A real operand takes the real path of
// OPERATOR_<op>_INT and then the call; any other operand, and a temporary
// holding a value to release, the stored path.
#define OV_INT_ARG_CALL(m_opcode, m_op)                                                          \
	OV_CASE(m_opcode) {                                                                           \
		const Variant *const a = OV_STACK_SLOT(code[ip + 2]);                                     \
		Variant *const tmp = OV_STACK_SLOT(code[ip + 4]);                                         \
		if (_ERR_UNLIKELY(!_ov_is_plain(tmp))) {                                                  \
			goto op_generic_operator;                                                             \
		}                                                                                         \
		if (_ERR_UNLIKELY(a->get_type() != Variant::INT)) {                                       \
			if (a->get_type() != Variant::REAL) {                                                 \
				goto op_generic_operator;                                                         \
			}                                                                                     \
			tmp->_set_real(a->_real_unchecked() m_op(double) code[ip + 3]);                       \
			ip += 5;                                                                              \
			OV_NEXT_IN_FORM;                                                                      \
		}                                                                                         \
		const int32_t arg = OV_WRAP((uint32_t)a->_int_unchecked() m_op(uint32_t) code[ip + 3]);   \
		ip += 5;                                                                                  \
		if (p_instance) {                                                                         \
			OV_SHORT_SELF_CALL(m_opcode##_general, 1, OV_PUT_INT_ARG, OV_SHORT_SELF_GENERAL)      \
		}                                                                                         \
		m_opcode##_general:                                                                       \
		tmp->_set_int(arg);                                                                       \
	}                                                                                             \
	OV_NEXT_IN_FORM;

// Report texts of the dispatch loop, made out of it: their concatenations'
// temporaries would be the loop's own blocks and registers, and the loop
// sits near the compiler's bound for regional register allocation.
__attribute__((noinline, cold)) static String _ov_call_error_in_base(const OVFunction *p_fn, const Variant::CallError &p_err, const StringName &p_name, const Variant *p_base, const Variant **p_args) {
	return p_fn->_get_call_error(p_err, "function '" + String(p_name) + "' in base '" + OVFunction::_get_var_type(p_base) + "'", p_args);
}

// p_a + p_b + p_c (+ p_d + p_e).
__attribute__((noinline, cold)) static String _ov_join(const char *p_a, const String &p_b, const char *p_c) {
	return p_a + p_b + p_c;
}

__attribute__((noinline, cold)) static String _ov_join(const char *p_a, const String &p_b, const char *p_c, const String &p_d, const char *p_e) {
	return p_a + p_b + p_c + p_d + p_e;
}

// A refused call's report, the place it names joined as _ov_join does.
__attribute__((noinline, cold)) static String _ov_call_error_join(const OVFunction *p_fn, const Variant::CallError &p_err, const Variant **p_args, const char *p_a, const String &p_b, const char *p_c) {
	return p_fn->_get_call_error(p_err, _ov_join(p_a, p_b, p_c), p_args);
}

__attribute__((noinline, cold)) static String _ov_call_error_join(const OVFunction *p_fn, const Variant::CallError &p_err, const Variant **p_args, const char *p_a, const String &p_b, const char *p_c, const String &p_d, const char *p_e) {
	return p_fn->_get_call_error(p_err, _ov_join(p_a, p_b, p_c, p_d, p_e), p_args);
}

// The refusal of operator p_op: the text the evaluation gave in *p_a (with
// no p_b), else both operands' kinds.
__attribute__((noinline, cold)) static String _ov_operator_error(const Variant *p_a, const Variant *p_b, int p_op) {
	if (!p_b) {
		return String(*p_a) + " in operator '" + Variant::get_operator_name(Variant::Operator(p_op)) + "'.";
	}
	return "Invalid operands '" + Variant::get_type_name(p_a->get_type()) + "' and '" + Variant::get_type_name(p_b->get_type()) + "' in operator '" + Variant::get_operator_name(Variant::Operator(p_op)) + "'.";
}

__attribute__((noinline, cold)) static String _ov_named_index_error(const char *p_access, const StringName &p_index, const Variant *p_base, bool p_has_method) {
	String text = "Invalid " + String(p_access) + " index '" + String(p_index) + "' (on base: '" + OVFunction::_get_var_type(p_base) + "').";
	if (p_has_method) {
		text += " Did you mean '." + String(p_index) + "()' ?";
	}
	return text;
}

// After anything that may run foreign code: the instance (and with it the
// owner, the members and maybe this function's script) may be gone.
#define OV_CHECK_ALIVE()                                    \
	do {                                                    \
		if (_ERR_UNLIKELY(cf->alive && !cf->alive->alive.load())) { \
			goto instance_gone;                             \
		}                                                   \
	} while (0)

#define OV_CHECK_NAME(m_idx)                                                                                                                          \
	do {                                                                                                                                              \
		if (_ERR_UNLIKELY((m_idx) < 0 || (m_idx) >= fn->_global_names_count)) {                                                                           \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " #m_idx "<0 || " #m_idx ">=_global_names_count ' is true. Breaking..:"); \
			goto fail;                                                                                                                                \
		}                                                                                                                                             \
	} while (0)

#define OV_CHECK_JUMP(m_to)                                                                                                               \
	do {                                                                                                                                  \
		if (_ERR_UNLIKELY((m_to) < 0 || (m_to) > fn->_code_size)) {                                                                           \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " #m_to "<0 || " #m_to ">_code_size ' is true. Breaking..:"); \
			goto fail;                                                                                                                    \
		}                                                                                                                                 \
	} while (0)

// Whether a value holds nothing to release: nil, bool, int and real (the
// values calls pass and return most) by one test, the other plain kinds by
// the full one.
static _FORCE_INLINE_ bool _ov_is_plain(const Variant *p_v) {
	return (uint32_t)p_v->get_type() <= (uint32_t)Variant::REAL || p_v->_is_pod();
}

// The operator p_op of a and b at a result slot p_dst in the executed
// form, where either is a vector: when p_dst holds a plain value and
// _ov_vector_arithmetic works the pair out, the result goes straight into
// p_dst, which the stored step's exchange would write with the same value,
// releasing nothing (a plain value has nothing to release). False, with
// nothing written, for anything else.
static _FORCE_INLINE_ bool _ov_vector_into_plain(int p_op, const Variant *p_a, const Variant *p_b, Variant *p_dst) {
	if ((!_ov_is_vector_kind(p_a->get_type()) && !_ov_is_vector_kind(p_b->get_type())) || !_ov_is_plain(p_dst)) {
		return false;
	}
	return _ov_vector_arithmetic(Variant::Operator(p_op), *p_a, *p_b, *p_dst);
}

// A vector p_a of the kind p_kind (of T) and p_b, another of its kind or
// a number, under + - * / into p_dst, which holds a number, nil or a
// vector of that kind (the commonest shapes of vector code: nothing to
// release), as _ov_vector_arithmetic_in_line works them out; false, with
// nothing written, for anything else.
template <class T>
static _FORCE_INLINE_ bool _ov_vector_of_kind_into_plain(Variant::Type p_kind, int p_op, const Variant *p_a, const Variant *p_b, Variant *p_dst) {
	const Variant::Type td = p_dst->get_type();
	if ((uint32_t)td > (uint32_t)Variant::REAL && td != p_kind) {
		return false;
	}
	const T &v = p_a->_held_unchecked<T>();
	const Variant::Type tb = p_b->get_type();
	if (tb == p_kind) {
		if ((uint32_t)(p_op - Variant::OP_ADD) > (uint32_t)(Variant::OP_DIVIDE - Variant::OP_ADD)) {
			return false;
		}
		_ov_put_held_over_plain(p_dst, p_kind, _ov_vectors_of(Variant::Operator(p_op), v, p_b->_held_unchecked<T>()));
		return true;
	}
	if (!_ov_is_num(tb) || (p_op != Variant::OP_MULTIPLY && p_op != Variant::OP_DIVIDE)) {
		return false;
	}
	_ov_put_held_over_plain(p_dst, p_kind, _ov_vector_by_number(p_op == Variant::OP_DIVIDE, v, _ov_num(p_b)));
	return true;
}

// The same for a p_a of either vector kind, then any other pair by
// _ov_vector_into_plain, which calls out for the rest of the vector cases.
static _FORCE_INLINE_ bool _ov_vector_step_into_plain(int p_op, const Variant *p_a, const Variant *p_b, Variant *p_dst) {
	if (p_a->get_type() == Variant::VECTOR2) {
		if (_ov_vector_of_kind_into_plain<Vector2>(Variant::VECTOR2, p_op, p_a, p_b, p_dst)) {
			return true;
		}
	} else if (p_a->get_type() == Variant::VECTOR3) {
		if (_ov_vector_of_kind_into_plain<Vector3>(Variant::VECTOR3, p_op, p_a, p_b, p_dst)) {
			return true;
		}
	}
	return _ov_vector_into_plain(p_op, p_a, p_b, p_dst);
}

static int _ov_join_settle(const OVFunction *p_fn, const int32_t *p_words, intptr_t p_ip, const OVInstance *p_instance, Variant *p_stack);
static int _ov_join_left_to_stored(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack);
// A `+` at p_words about to run other than through _ov_string_add, where it
// takes part in a deferred join (see _ov_string_join_deferred): as
// _ov_join_settle runs it, the words it ran (0 to go on as before).
static _FORCE_INLINE_ int _ov_join_settled(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
	const intptr_t ip = p_words - p_fn->_exec_ptr;
	if (p_fn->_exec_aux && (p_fn->_exec_aux[ip + 4] & (_OV_JOIN_DEFERS_RIGHT | _OV_JOIN_COMPLETES_LEFT)) && p_fn->_code_ptr[ip + 1] == Variant::OP_ADD) {
		return _ov_join_settle(p_fn, p_words, ip, p_instance, p_stack);
	}
	return 0;
}

// A specialised + - * / at p_words (OV_FAST_OPERATOR: both operands are
// operand words, the result a stack slot) whose operands are not two
// numbers: the operands found in place, a vector's arithmetic with its own
// kind or a number into a slot with nothing to release worked out here,
// the rest of the vector cases out of line (see
// _ov_vector_step_into_plain). The words of the operator, 5 (a
// fused ASSIGN after it runs as it is), or 0 with nothing written, for the
// stored step.
static __attribute__((noinline)) int _ov_vector_step(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
	const Variant *const a = _ov_operand_in_place(p_words[2], p_stack, p_fn, p_instance);
	const Variant *const b = a ? _ov_operand_in_place(p_words[3], p_stack, p_fn, p_instance) : nullptr;
	if (!b || p_words[4] >= 0) {
		return 0;
	}
	if (_ERR_UNLIKELY(a->get_type() == Variant::STRING)) {
		// `t + y` of a text and another kind, which no vector step takes.
		return _ov_join_left_to_stored(p_fn, p_words, p_instance, p_stack);
	}
	Variant *const dst = _ov_slot(p_stack, p_words[4]);
	return _ov_vector_step_into_plain(p_words[1], a, b, dst) ? 5 : 0;
}

// The same for the operator with an int constant at p_words
// (OV_FAST_OPERATOR_INT: the constant's value in the second operand's
// word), whose first operand is a stack slot that holds no number.
static __attribute__((noinline)) int _ov_vector_step_int(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
	const Variant *const a = _ov_operand_in_place(p_words[2], p_stack, p_fn, p_instance);
	if (!a || p_words[4] >= 0) {
		return 0;
	}
	const Variant k = (int)p_words[3];
	Variant *const dst = _ov_slot(p_stack, p_words[4]);
	return _ov_vector_step_into_plain(p_words[1], a, &k, dst) ? 5 : 0;
}

// Whether *p_v is nil, a bool or a number: one test, where a slot seldom
// holds anything else.
static _FORCE_INLINE_ bool _ov_is_number_or_nil(const Variant *p_v) {
	return (uint32_t)p_v->get_type() <= (uint32_t)Variant::REAL;
}

// A number result put into a stack slot unless the slot holds a value to
// release (false, nothing written). A slot that already holds the result's
// kind, as an expression's slots do from a loop's second step on, gets the
// value alone: one compare in place of the test for a value to release and
// the kind's write.
static _FORCE_INLINE_ void _ov_put_kind(Variant *p_v, Variant::Type p_kind) {
	memcpy((void *)p_v, &p_kind, sizeof(p_kind));
}
static _FORCE_INLINE_ bool _ov_put_int(Variant *p_dst, int32_t p_value) {
	if (__builtin_expect(p_dst->get_type() != Variant::INT, 0)) {
		if (!_ov_is_plain(p_dst)) {
			return false;
		}
		_ov_put_kind(p_dst, Variant::INT);
	}
	_ov_put_int_value(p_dst, p_value);
	return true;
}
static _FORCE_INLINE_ bool _ov_put_real(Variant *p_dst, double p_value) {
	if (__builtin_expect(p_dst->get_type() != Variant::REAL, 0)) {
		if (!_ov_is_plain(p_dst)) {
			return false;
		}
		_ov_put_kind(p_dst, Variant::REAL);
	}
	memcpy((uint8_t *)p_dst + sizeof(Variant::Type) + _OV_SPARE_WORD, &p_value, sizeof(p_value));
	return true;
}
// The same into a value known to hold nothing to release.
static _FORCE_INLINE_ void _ov_put_int_over_plain(Variant *p_dst, int32_t p_value) {
	_ov_put_kind(p_dst, Variant::INT);
	_ov_put_int_value(p_dst, p_value);
}
static _FORCE_INLINE_ void _ov_put_real_over_plain(Variant *p_dst, double p_value) {
	_ov_put_kind(p_dst, Variant::REAL);
	memcpy((uint8_t *)p_dst + sizeof(Variant::Type) + _OV_SPARE_WORD, &p_value, sizeof(p_value));
}

// OPERATOR_BIT_INT at p_words (p_aux its _exec_aux words, see _ov_bit_form):
// an int in a stack slot into a stack slot; what the slot held before (a
// temporary that held an element read by the result, say) is released
// after the write, as the stored step's swap releases it. False, with
// nothing written, for anything else, which the stored step takes.
static __attribute__((noinline)) bool _ov_bit_int_step(const int32_t *p_words, const int32_t *p_aux, Variant *p_stack) {
	if ((p_words[2] & p_words[4]) >= 0) {
		return false;
	}
	const Variant *const a = _ov_slot(p_stack, p_words[2]);
	Variant *const dst = _ov_slot(p_stack, p_words[4]);
	if (a->get_type() != Variant::INT) {
		return false;
	}
	const uint32_t shifts = (uint32_t)p_aux[2];
	const uint32_t v = (((uint32_t)a->_int_unchecked() & (uint32_t)p_words[3]) ^ (uint32_t)p_aux[1]) << (shifts & 31);
	const int32_t r = (int32_t)v >> (shifts >> 8);
	if (_ov_is_plain(dst)) {
		_ov_put_int(dst, r);
		return true;
	}
	Variant old;
	memcpy((void *)&old, (const void *)dst, sizeof(Variant));
	_ov_put_int_over_plain(dst, r);
	return true; // old goes here
}
// What an operator's int or real result is written over released first,
// as _set_int and _set_real release it: a counted reference's count dropped
// in place, without Variant's release and its calls (the slot is the
// operator's temporary, which nothing the release runs reads); anything
// else through Variant's release.
static __attribute__((noinline)) void _ov_release_for_number(Variant *p_dst) {
	_ov_release_value(p_dst);
}
// An operator's result into any value (see _ov_release_for_number).
static _FORCE_INLINE_ void _ov_put_int_result(Variant *p_dst, int32_t p_value) {
	if (_ERR_UNLIKELY(!p_dst->_is_pod())) {
		_ov_release_for_number(p_dst);
	}
	_ov_put_int_over_plain(p_dst, p_value);
}
static _FORCE_INLINE_ void _ov_put_real_result(Variant *p_dst, double p_value) {
	if (_ERR_UNLIKELY(!p_dst->_is_pod())) {
		_ov_release_for_number(p_dst);
	}
	_ov_put_real_over_plain(p_dst, p_value);
}
// The same into any value.
static _FORCE_INLINE_ void _ov_put_int_any(Variant *p_dst, int32_t p_value) {
	p_dst->_set_int(p_value);
}
static _FORCE_INLINE_ void _ov_put_real_any(Variant *p_dst, double p_value) {
	p_dst->_set_real(p_value);
}

// The temporaries of a dictionary's in-place update (see _update_in_place)
// may hold a text a step before left there (the empty text a join leaves
// in its left operand's slot, a key built for an earlier lookup): a text's
// release only frees its buffer, which nothing sees, so such texts are
// dropped here, as the stored GET and OPERATOR drop them when they write
// their results, and the update runs over the plain values left. False,
// with nothing dropped, for any other value, or a temporary that is the
// key's own slot.
static __attribute__((noinline)) bool _ov_drop_text_temporaries(Variant *p_tmp, Variant *p_sum, const Variant *p_key) {
	const bool tmp_text = p_tmp->get_type() == Variant::STRING;
	const bool sum_text = p_sum->get_type() == Variant::STRING;
	if ((!tmp_text && !_ov_is_plain(p_tmp)) || (!sum_text && !_ov_is_plain(p_sum)) || p_tmp == p_key || p_sum == p_key) {
		return false;
	}
	if (tmp_text) {
		p_tmp->_string_unchecked().~String();
		new (p_tmp) Variant();
	}
	if (sum_text && p_sum != p_tmp) {
		p_sum->_string_unchecked().~String();
		new (p_sum) Variant();
	}
	return true;
}

// Exchanges two values, as swap() in the core does, always inlined: the
// interpreter's function is past the size up to which the compiler inlines
// it, and a call per exchange costs more than the exchange.
static _FORCE_INLINE_ void _ov_swap(Variant &p_a, Variant &p_b) {
	alignas(Variant) unsigned char tmp[sizeof(Variant)];
	memcpy(tmp, (void *)&p_a, sizeof(Variant));
	memcpy((void *)&p_a, (void *)&p_b, sizeof(Variant));
	memcpy((void *)&p_b, tmp, sizeof(Variant));
}

// CONSTRUCT's value made into *p_dst (what it held dropped after, as the
// exchange with the made value does). In the executed form a vector or a
// colour from ints and reals only is made by the expression the kind's
// constructor runs, without the search of the constructor list and the
// conversion checks, which such arguments always pass; any other kind or
// argument goes through Variant::construct, which reports. So does
// int(x), float(x) or bool(x) of one bool, int or real: the value is what
// Variant's conversion operators give (a real to an int truncates and
// saturates at 32 bits, NaN gives 0; a real is true unless it is 0 or -0).
__attribute__((noinline)) static void _ov_construct_into(Variant::Type p_type, const Variant **p_args, int p_argc, Variant::CallError &r_err, Variant *p_dst, bool p_exec_form) {
	if (p_exec_form && p_type == Variant::VECTOR2 && p_argc == 2 && p_dst->_is_pod() && _ov_is_num(p_args[0]->get_type()) && _ov_is_num(p_args[1]->get_type())) {
		// The commonest of the forms below, Vector2(x, y) over the slot's
		// value of the last round, without their dispatch.
		new (p_dst) Variant(Vector2((float)_ov_num(p_args[0]), (float)_ov_num(p_args[1])));
		r_err.error = Variant::CallError::CALL_OK;
		return;
	}
	if (p_exec_form && p_argc >= 2 && p_argc <= 4) {
		bool numbers = true;
		for (int i = 0; i < p_argc; i++) {
			numbers = numbers && _ov_is_num(p_args[i]->get_type());
		}
		if (numbers) {
			// Each argument as Variant's float conversion gives it: the
			// number as a double, then rounded to a float.
			float p[4];
			for (int i = 0; i < p_argc; i++) {
				p[i] = (float)_ov_num(p_args[i]);
			}
			// Made straight in the slot when its old value holds nothing
			// to release (a number, a vector: what such a slot holds from
			// the last round), else beside it and exchanged, the old value
			// released after.
			Variant made; // nil, which the kinds below are made over
			Variant *into = p_dst->_is_pod() ? p_dst : &made;
			if (p_type == Variant::VECTOR2 && p_argc == 2) {
				new (into) Variant(Vector2(p[0], p[1]));
			} else if (p_type == Variant::VECTOR3 && p_argc == 3) {
				new (into) Variant(Vector3(p[0], p[1], p[2]));
			} else if (p_type == Variant::COLOR && p_argc == 3) {
				new (into) Variant(Color(p[0], p[1], p[2], 1.0f));
			} else if (p_type == Variant::COLOR && p_argc == 4) {
				new (into) Variant(Color(p[0], p[1], p[2], p[3]));
			} else {
				into = nullptr;
			}
			if (into) {
				r_err.error = Variant::CallError::CALL_OK;
				if (into == &made) {
					_ov_swap(*p_dst, made);
				}
				return;
			}
		}
	}
	if (p_exec_form && p_argc == 1 && (p_type == Variant::BOOL || p_type == Variant::INT || p_type == Variant::REAL)) {
		const Variant &a = *p_args[0];
		const Variant::Type at = a.get_type();
		if (at == Variant::BOOL || at == Variant::INT || at == Variant::REAL) {
			Variant made;
			if (p_type == Variant::INT) {
				made._set_int(at == Variant::INT ? a._int_unchecked() : at == Variant::REAL ? real_to_int32(a._real_unchecked()) : (a._bool_unchecked() ? 1 : 0));
			} else if (p_type == Variant::REAL) {
				made._set_real(at == Variant::REAL ? a._real_unchecked() : at == Variant::INT ? (double)a._int_unchecked() : (a._bool_unchecked() ? 1.0 : 0.0));
			} else {
				made._set_bool(at == Variant::BOOL ? a._bool_unchecked() : at == Variant::INT ? a._int_unchecked() != 0 : a._real_unchecked() != 0.0);
			}
			r_err.error = Variant::CallError::CALL_OK;
			_ov_swap(*p_dst, made);
			return;
		}
	}
	Variant made = Variant::construct(p_type, p_args, p_argc, r_err);
	_ov_swap(*p_dst, made);
}

// The step of `s += t` on two unshared strings (see op_string_append), out
// of the dispatch loop, which has no room for its strings: false, with s
// and t as they were, where the stored operator must run (a length past the
// limit, or no memory), which reports it. t is read in place unless it is s
// itself; s's text is taken out of its slot (left empty), not copied, and
// put back the same way, so no share count moves.
static __attribute__((noinline)) bool _ov_string_append_in_place(Variant *p_s, const Variant *p_t, Variant *p_tmp) {
	String t_copy;
	if (p_t == p_s) {
		t_copy = p_t->_string_unchecked();
	}
	const String &t = p_t == p_s ? t_copy : p_t->_string_unchecked();
	if ((int64_t)p_s->_string_unchecked().length() + t.length() + 1 > (int64_t)INT32_MAX) {
		return false;
	}
	*p_tmp = Variant();
	String joined = std::move(p_s->_string_unchecked());
	String r = std::move(joined) + t;
	if (_ERR_UNLIKELY(r.empty() && !(joined.empty() && t.empty()))) {
		p_s->_string_unchecked() = std::move(joined);
		return false;
	}
	p_s->_string_unchecked() = std::move(r);
	return true;
}

// A comparison of two strings (p_op one of OP_EQUAL .. OP_GREATER_EQUAL),
// as Variant::evaluate makes it, into p_dst: out of the dispatch loop, with
// the text compared where it lies.
static __attribute__((noinline)) void _ov_compare_strings(int32_t p_op, const Variant *p_a, const Variant *p_b, Variant *p_dst) {
	const String &a = p_a->_string_unchecked();
	const String &b = p_b->_string_unchecked();
	bool r;
	switch (p_op) {
		case Variant::OP_EQUAL: r = a == b; break;
		case Variant::OP_NOT_EQUAL: r = !(a == b); break;
		case Variant::OP_LESS: r = a < b; break;
		case Variant::OP_LESS_EQUAL: r = a <= b; break;
		case Variant::OP_GREATER: r = b < a; break;
		default: r = b <= a; break; // OP_GREATER_EQUAL
	}
	p_dst->_set_bool(r);
}

// A built-in kind's method called at a site (see OPCODE_CALL_SCRIPT_FUNC's
// handler), out of line: the dispatch loop has no room for the result and
// call record this needs, and with them GCC gives the whole loop its simple
// register allocator. The result goes to r_dst (when there is one) only
// after the running call's instance is found alive, as the stored path
// orders it. The answer is the call instruction's words once the call is
// made, else one of these.
enum {
	_OV_KIND_SITE_STORED = 0,     // the stored path makes the call and reports
	_OV_KIND_SITE_GONE = -1,      // the running call's instance went meanwhile
	_OV_KIND_SITE_FAILED = -2,    // an argument did not resolve (r_error says why)
	_OV_KIND_SITE_RESOLVING = -3, // the site's step is _call_kind_site_resolving's
};
//
// A few methods of strings and containers that scripts call in their inner
// loops run here without their wrappers: on the receiver and arguments in
// place (a string argument is read where it lies, not converted into a
// copy) with an int or bool result written straight into r_dst. Each takes
// only the arguments its row declares, each of its declared kind exactly,
// so no conversion is left out and the call is the one the wrapper makes;
// anything else goes through call_builtin_method. A method that changes
// its receiver (an append, a clear) changes it in place, as the wrapper
// does; one that releases values (clear, erase, remove) may run code, so
// the running call's instance is checked after it, as after the wrapper.
enum _OVDirectMethod {
	_OV_DIRECT_STRING_LENGTH,
	_OV_DIRECT_STRING_EMPTY,
	_OV_DIRECT_STRING_FIND,
	_OV_DIRECT_STRING_BEGINS_WITH,
	_OV_DIRECT_STRING_SUBSTR,
	_OV_DIRECT_STRING_ORD_AT,
	_OV_DIRECT_STRING_SPLIT,
	_OV_DIRECT_STRING_LEFT,
	_OV_DIRECT_STRING_RIGHT,
	_OV_DIRECT_STRING_TO_UPPER,
	_OV_DIRECT_STRING_TO_LOWER,
	_OV_DIRECT_DICTIONARY_HAS,
	_OV_DIRECT_DICTIONARY_SIZE,
	_OV_DIRECT_ARRAY_SIZE,
	_OV_DIRECT_DICTIONARY_EMPTY,
	_OV_DIRECT_DICTIONARY_ERASE,
	_OV_DIRECT_ARRAY_EMPTY,
	_OV_DIRECT_ARRAY_PUSH_BACK, // push_back and append
	_OV_DIRECT_ARRAY_CLEAR,
	_OV_DIRECT_ARRAY_FIND,
	_OV_DIRECT_ARRAY_INSERT,
	_OV_DIRECT_ARRAY_REMOVE,
	_OV_DIRECT_INT_ARRAY_SIZE,
	_OV_DIRECT_INT_ARRAY_GET,
	_OV_DIRECT_INT_ARRAY_SET,
	_OV_DIRECT_INT_ARRAY_PUSH_BACK,
	_OV_DIRECT_REAL_ARRAY_SIZE,
	_OV_DIRECT_REAL_ARRAY_GET,
	_OV_DIRECT_REAL_ARRAY_SET,
	_OV_DIRECT_REAL_ARRAY_PUSH_BACK,
	// Each of these three kinds has its four in this order (see
	// _ov_run_direct_vectors).
	_OV_DIRECT_VECTOR2_ARRAY_SIZE,
	_OV_DIRECT_VECTOR2_ARRAY_GET,
	_OV_DIRECT_VECTOR2_ARRAY_SET,
	_OV_DIRECT_VECTOR2_ARRAY_PUSH_BACK,
	_OV_DIRECT_VECTOR3_ARRAY_SIZE,
	_OV_DIRECT_VECTOR3_ARRAY_GET,
	_OV_DIRECT_VECTOR3_ARRAY_SET,
	_OV_DIRECT_VECTOR3_ARRAY_PUSH_BACK,
	_OV_DIRECT_COLOR_ARRAY_SIZE,
	_OV_DIRECT_COLOR_ARRAY_GET,
	_OV_DIRECT_COLOR_ARRAY_SET,
	_OV_DIRECT_COLOR_ARRAY_PUSH_BACK,
	// Each of the two vector kinds has these in this order (see
	// _OVKindSites::vector_method); a Vector2 has floor where a Vector3 has
	// cross.
	_OV_DIRECT_VECTOR2_LENGTH,
	_OV_DIRECT_VECTOR2_LENGTH_SQUARED,
	_OV_DIRECT_VECTOR2_NORMALIZED,
	_OV_DIRECT_VECTOR2_FLOOR,
	_OV_DIRECT_VECTOR2_DISTANCE_TO,
	_OV_DIRECT_VECTOR2_DISTANCE_SQUARED_TO,
	_OV_DIRECT_VECTOR2_DOT,
	_OV_DIRECT_VECTOR3_LENGTH,
	_OV_DIRECT_VECTOR3_LENGTH_SQUARED,
	_OV_DIRECT_VECTOR3_NORMALIZED,
	_OV_DIRECT_VECTOR3_CROSS,
	_OV_DIRECT_VECTOR3_DISTANCE_TO,
	_OV_DIRECT_VECTOR3_DISTANCE_SQUARED_TO,
	_OV_DIRECT_VECTOR3_DOT,
	_OV_DIRECT_COUNT,
};

// The direct method of a handle (see Variant::find_builtin_method) is found
// once, when a site first resolves the handle, and kept in the top byte of
// the site's word beside it (the handle itself needs the low 32 bits: the
// kind and the method's place in the table). A site whose words are of the
// form its method's helper takes (see _ov_tag_site_shape) has
// _OV_DIRECT_SHAPED in that byte too.
enum {
	_OV_DIRECT_TAG_SHIFT = 56,
	_OV_DIRECT_SHAPED = 0x40,
};
static constexpr uint64_t _OV_DIRECT_HANDLE_MASK = (uint64_t(1) << _OV_DIRECT_TAG_SHIFT) - 1;

static_assert((int)_OV_DIRECT_COUNT < (int)_OV_DIRECT_SHAPED, "the shape bit lies above every direct method's tag");
static_assert(_OV_DIRECT_VECTOR2_DOT == _OV_DIRECT_VECTOR2_LENGTH + 6 && _OV_DIRECT_VECTOR3_LENGTH == _OV_DIRECT_VECTOR2_LENGTH + 7 && _OV_DIRECT_VECTOR3_DOT == _OV_DIRECT_VECTOR3_LENGTH + 6,
              "each vector kind's seven methods in a row");

// The direct method a site's handle names (see above), or -1 for none.
static _FORCE_INLINE_ int _ov_direct_of(uint64_t p_handle) {
	return (int)((p_handle >> _OV_DIRECT_TAG_SHIFT) & (_OV_DIRECT_SHAPED - 1)) - 1;
}

// The rows' handles, found once the method table is made. Two names of one
// method (append and push_back) have a row each.
struct _OVDirectHandles {
	enum {
		ROWS = _OV_DIRECT_COUNT + 1,
	};
	uint64_t handle[ROWS];
	int method[ROWS];
	_OVDirectHandles() {
		static const struct {
			Variant::Type type;
			const char *name;
			int method;
		} rows[ROWS] = {
			{ Variant::STRING, "length", _OV_DIRECT_STRING_LENGTH },
			{ Variant::STRING, "empty", _OV_DIRECT_STRING_EMPTY },
			{ Variant::STRING, "find", _OV_DIRECT_STRING_FIND },
			{ Variant::STRING, "begins_with", _OV_DIRECT_STRING_BEGINS_WITH },
			{ Variant::STRING, "substr", _OV_DIRECT_STRING_SUBSTR },
			{ Variant::STRING, "ord_at", _OV_DIRECT_STRING_ORD_AT },
			{ Variant::STRING, "split", _OV_DIRECT_STRING_SPLIT },
			{ Variant::STRING, "left", _OV_DIRECT_STRING_LEFT },
			{ Variant::STRING, "right", _OV_DIRECT_STRING_RIGHT },
			{ Variant::STRING, "to_upper", _OV_DIRECT_STRING_TO_UPPER },
			{ Variant::STRING, "to_lower", _OV_DIRECT_STRING_TO_LOWER },
			{ Variant::DICTIONARY, "has", _OV_DIRECT_DICTIONARY_HAS },
			{ Variant::DICTIONARY, "size", _OV_DIRECT_DICTIONARY_SIZE },
			{ Variant::ARRAY, "size", _OV_DIRECT_ARRAY_SIZE },
			{ Variant::DICTIONARY, "empty", _OV_DIRECT_DICTIONARY_EMPTY },
			{ Variant::DICTIONARY, "erase", _OV_DIRECT_DICTIONARY_ERASE },
			{ Variant::ARRAY, "empty", _OV_DIRECT_ARRAY_EMPTY },
			{ Variant::ARRAY, "push_back", _OV_DIRECT_ARRAY_PUSH_BACK },
			{ Variant::ARRAY, "append", _OV_DIRECT_ARRAY_PUSH_BACK },
			{ Variant::ARRAY, "clear", _OV_DIRECT_ARRAY_CLEAR },
			{ Variant::ARRAY, "find", _OV_DIRECT_ARRAY_FIND },
			{ Variant::ARRAY, "insert", _OV_DIRECT_ARRAY_INSERT },
			{ Variant::ARRAY, "remove", _OV_DIRECT_ARRAY_REMOVE },
			{ Variant::INT_ARRAY, "size", _OV_DIRECT_INT_ARRAY_SIZE },
			{ Variant::INT_ARRAY, "get", _OV_DIRECT_INT_ARRAY_GET },
			{ Variant::INT_ARRAY, "set", _OV_DIRECT_INT_ARRAY_SET },
			{ Variant::INT_ARRAY, "push_back", _OV_DIRECT_INT_ARRAY_PUSH_BACK },
			{ Variant::REAL_ARRAY, "size", _OV_DIRECT_REAL_ARRAY_SIZE },
			{ Variant::REAL_ARRAY, "get", _OV_DIRECT_REAL_ARRAY_GET },
			{ Variant::REAL_ARRAY, "set", _OV_DIRECT_REAL_ARRAY_SET },
			{ Variant::REAL_ARRAY, "push_back", _OV_DIRECT_REAL_ARRAY_PUSH_BACK },
			{ Variant::VECTOR2_ARRAY, "size", _OV_DIRECT_VECTOR2_ARRAY_SIZE },
			{ Variant::VECTOR2_ARRAY, "get", _OV_DIRECT_VECTOR2_ARRAY_GET },
			{ Variant::VECTOR2_ARRAY, "set", _OV_DIRECT_VECTOR2_ARRAY_SET },
			{ Variant::VECTOR2_ARRAY, "push_back", _OV_DIRECT_VECTOR2_ARRAY_PUSH_BACK },
			{ Variant::VECTOR3_ARRAY, "size", _OV_DIRECT_VECTOR3_ARRAY_SIZE },
			{ Variant::VECTOR3_ARRAY, "get", _OV_DIRECT_VECTOR3_ARRAY_GET },
			{ Variant::VECTOR3_ARRAY, "set", _OV_DIRECT_VECTOR3_ARRAY_SET },
			{ Variant::VECTOR3_ARRAY, "push_back", _OV_DIRECT_VECTOR3_ARRAY_PUSH_BACK },
			{ Variant::COLOR_ARRAY, "size", _OV_DIRECT_COLOR_ARRAY_SIZE },
			{ Variant::COLOR_ARRAY, "get", _OV_DIRECT_COLOR_ARRAY_GET },
			{ Variant::COLOR_ARRAY, "set", _OV_DIRECT_COLOR_ARRAY_SET },
			{ Variant::COLOR_ARRAY, "push_back", _OV_DIRECT_COLOR_ARRAY_PUSH_BACK },
			{ Variant::VECTOR2, "length", _OV_DIRECT_VECTOR2_LENGTH },
			{ Variant::VECTOR2, "length_squared", _OV_DIRECT_VECTOR2_LENGTH_SQUARED },
			{ Variant::VECTOR2, "normalized", _OV_DIRECT_VECTOR2_NORMALIZED },
			{ Variant::VECTOR2, "floor", _OV_DIRECT_VECTOR2_FLOOR },
			{ Variant::VECTOR2, "distance_to", _OV_DIRECT_VECTOR2_DISTANCE_TO },
			{ Variant::VECTOR2, "distance_squared_to", _OV_DIRECT_VECTOR2_DISTANCE_SQUARED_TO },
			{ Variant::VECTOR2, "dot", _OV_DIRECT_VECTOR2_DOT },
			{ Variant::VECTOR3, "length", _OV_DIRECT_VECTOR3_LENGTH },
			{ Variant::VECTOR3, "length_squared", _OV_DIRECT_VECTOR3_LENGTH_SQUARED },
			{ Variant::VECTOR3, "normalized", _OV_DIRECT_VECTOR3_NORMALIZED },
			{ Variant::VECTOR3, "cross", _OV_DIRECT_VECTOR3_CROSS },
			{ Variant::VECTOR3, "distance_to", _OV_DIRECT_VECTOR3_DISTANCE_TO },
			{ Variant::VECTOR3, "distance_squared_to", _OV_DIRECT_VECTOR3_DISTANCE_SQUARED_TO },
			{ Variant::VECTOR3, "dot", _OV_DIRECT_VECTOR3_DOT },
		};
		static_assert(sizeof(rows) / sizeof(rows[0]) == ROWS, "a row for every direct method, two for push_back");
		for (int i = 0; i < ROWS; i++) {
			handle[i] = Variant::find_builtin_method(rows[i].type, StringName(rows[i].name));
			method[i] = rows[i].method;
		}
	}
};

// p_handle (a handle a site found, so the table exists) with its direct
// method in the top byte: 0 for none, else the method + 1.
static __attribute__((noinline)) uint64_t _ov_tag_direct(uint64_t p_handle) {
	static const _OVDirectHandles handles;
	for (int i = 0; i < _OVDirectHandles::ROWS; i++) {
		if (handles.handle[i] == p_handle) {
			return p_handle | uint64_t(handles.method[i] + 1) << _OV_DIRECT_TAG_SHIFT;
		}
	}
	return p_handle;
}

// p_handle (tagged by _ov_tag_direct) with _OV_DIRECT_SHAPED where its
// direct method has a helper of its own (see _OVKindSites) and the call's
// words at p_words are of that helper's form, its operands in stack slots:
// a query of no argument whose result goes to one, a dictionary's has()
// of a key in one whose result goes to one, an append of a value in one
// whose result is dropped. A site's words never change, so this is found
// once, with the handle.
static __attribute__((noinline)) uint64_t _ov_tag_site_shape(uint64_t p_handle, const int32_t *p_words) {
	const bool ret = p_words[0] == OVFunction::OPCODE_CALL_RET_SCRIPT_FUNC;
	const int32_t argc = p_words[1];
	bool shaped = false;
	switch (_ov_direct_of(p_handle)) {
		case _OV_DIRECT_STRING_LENGTH:
		case _OV_DIRECT_STRING_EMPTY:
		case _OV_DIRECT_ARRAY_SIZE:
		case _OV_DIRECT_ARRAY_EMPTY:
		case _OV_DIRECT_DICTIONARY_SIZE:
		case _OV_DIRECT_DICTIONARY_EMPTY:
		case _OV_DIRECT_INT_ARRAY_SIZE:
		case _OV_DIRECT_REAL_ARRAY_SIZE:
			shaped = ret && argc == 0 && p_words[4] < 0;
			break;
		case _OV_DIRECT_DICTIONARY_HAS:
			shaped = ret && argc == 1 && p_words[4] < 0 && p_words[5] < 0;
			break;
		case _OV_DIRECT_ARRAY_PUSH_BACK:
		case _OV_DIRECT_INT_ARRAY_PUSH_BACK:
		case _OV_DIRECT_REAL_ARRAY_PUSH_BACK:
			shaped = p_words[0] == OVFunction::OPCODE_CALL_SCRIPT_FUNC && argc == 1 && p_words[4] < 0;
			break;
		default:
			break;
	}
	return shaped ? p_handle | uint64_t(_OV_DIRECT_SHAPED) << _OV_DIRECT_TAG_SHIFT : p_handle;
}

static _FORCE_INLINE_ bool _ov_arg_is(const Variant *p_arg, Variant::Type p_type) {
	return p_arg->get_type() == p_type;
}

// A pooled array's size as size() finds it where the pool answers without
// a lock (its elements' block, peeked), in line; else size() itself.
template <class T>
static _FORCE_INLINE_ int _ov_pool_size(const DVector<T> &p_array) {
	int count = 0;
	if (!dvector_lock && p_array._peek_elements(&count)) {
		return count;
	}
	return p_array.size();
}

// What a direct method gives: an int, a bool (in the int) or a value.
enum _OVDirectResult {
	_OV_DIRECT_INT,
	_OV_DIRECT_BOOL,
	_OV_DIRECT_VALUE,
};

// size, get, set and push_back (p_which 0 to 3) of a pooled array of
// elements of kind p_elem (a vector, vector3 or colour), as
// _ov_run_direct runs them: the arguments exactly the declared kinds,
// the element passed as the wrapper converts it (a copy of the value).
template <class T>
static _FORCE_INLINE_ int _ov_run_direct_vectors(int p_which, Variant::Type p_kind, Variant::Type p_elem, Variant *p_base, const Variant **p_args, int p_argc, int64_t *r_int, Variant *r_value) {
	static const int argc[4] = { 0, 1, 2, 1 };
	if (p_argc != argc[p_which] || p_base->get_type() != p_kind) {
		return -1;
	}
	DVector<T> &array = const_cast<DVector<T> &>(p_base->_held_unchecked<DVector<T>>());
	switch (p_which) {
		case 0:
			*r_int = _ov_pool_size(array);
			return _OV_DIRECT_INT;
		case 1: {
			if (!_ov_arg_is(p_args[0], Variant::INT)) {
				return -1;
			}
			Variant element(array.get(p_args[0]->_int_unchecked()));
			_ov_swap(*r_value, element);
			return _OV_DIRECT_VALUE;
		}
		case 2:
			if (!_ov_arg_is(p_args[0], Variant::INT) || !_ov_arg_is(p_args[1], p_elem)) {
				return -1;
			}
			array.set(p_args[0]->_int_unchecked(), p_args[1]->_held_unchecked<T>());
			return _OV_DIRECT_VALUE;
		default:
			if (!_ov_arg_is(p_args[0], p_elem)) {
				return -1;
			}
			array.push_back(p_args[0]->_held_unchecked<T>());
			return _OV_DIRECT_VALUE;
	}
}

// Runs the direct method p_method (see above): the result's kind, its int
// or bool in *r_int, any other value in *r_value; -1, with nothing run,
// where the arguments are not exactly the declared ones.
static _FORCE_INLINE_ int _ov_run_direct(int p_method, Variant *p_base, const Variant **p_args, int p_argc, int64_t *r_int, Variant *r_value) {
	switch (p_method) {
		case _OV_DIRECT_STRING_LENGTH:
			if (p_argc != 0 || p_base->get_type() != Variant::STRING) {
				return -1;
			}
			*r_int = p_base->_string_unchecked().length();
			return _OV_DIRECT_INT;
		case _OV_DIRECT_STRING_EMPTY:
			if (p_argc != 0 || p_base->get_type() != Variant::STRING) {
				return -1;
			}
			*r_int = p_base->_string_unchecked().length() == 0;
			return _OV_DIRECT_BOOL;
		case _OV_DIRECT_STRING_FIND:
			// The row's default for `from` is 0.
			if (p_argc < 1 || p_argc > 2 || p_base->get_type() != Variant::STRING || !_ov_arg_is(p_args[0], Variant::STRING) || (p_argc == 2 && !_ov_arg_is(p_args[1], Variant::INT))) {
				return -1;
			}
			*r_int = p_base->_string_unchecked().find(p_args[0]->_string_unchecked(), p_argc == 2 ? p_args[1]->_int_unchecked() : 0);
			return _OV_DIRECT_INT;
		case _OV_DIRECT_STRING_BEGINS_WITH:
			if (p_argc != 1 || p_base->get_type() != Variant::STRING || !_ov_arg_is(p_args[0], Variant::STRING)) {
				return -1;
			}
			*r_int = p_base->_string_unchecked().begins_with(p_args[0]->_string_unchecked());
			return _OV_DIRECT_BOOL;
		case _OV_DIRECT_STRING_SUBSTR: {
			if (p_argc != 2 || p_base->get_type() != Variant::STRING || !_ov_arg_is(p_args[0], Variant::INT) || !_ov_arg_is(p_args[1], Variant::INT)) {
				return -1;
			}
			Variant piece(p_base->_string_unchecked().substr(p_args[0]->_int_unchecked(), p_args[1]->_int_unchecked()));
			_ov_swap(*r_value, piece);
			return _OV_DIRECT_VALUE;
		}
		case _OV_DIRECT_STRING_ORD_AT:
			if (p_argc != 1 || p_base->get_type() != Variant::STRING || !_ov_arg_is(p_args[0], Variant::INT)) {
				return -1;
			}
			*r_int = (int)p_base->_string_unchecked().ord_at(p_args[0]->_int_unchecked());
			return _OV_DIRECT_INT;
		case _OV_DIRECT_STRING_LEFT:
		case _OV_DIRECT_STRING_RIGHT: {
			if (p_argc != 1 || p_base->get_type() != Variant::STRING || !_ov_arg_is(p_args[0], Variant::INT)) {
				return -1;
			}
			const String &text = p_base->_string_unchecked();
			const int at = p_args[0]->_int_unchecked();
			Variant piece(p_method == _OV_DIRECT_STRING_LEFT ? text.left(at) : text.right(at));
			_ov_swap(*r_value, piece);
			return _OV_DIRECT_VALUE;
		}
		case _OV_DIRECT_STRING_TO_UPPER:
		case _OV_DIRECT_STRING_TO_LOWER: {
			if (p_argc != 0 || p_base->get_type() != Variant::STRING) {
				return -1;
			}
			const String &text = p_base->_string_unchecked();
			Variant changed(p_method == _OV_DIRECT_STRING_TO_UPPER ? text.to_upper() : text.to_lower());
			_ov_swap(*r_value, changed);
			return _OV_DIRECT_VALUE;
		}
		case _OV_DIRECT_STRING_SPLIT: {
			// The row's default for `allow_empty` is true. The pieces move
			// into the string array the wrapper would copy them into.
			if (p_argc < 1 || p_argc > 2 || p_base->get_type() != Variant::STRING || !_ov_arg_is(p_args[0], Variant::STRING) || (p_argc == 2 && !_ov_arg_is(p_args[1], Variant::BOOL))) {
				return -1;
			}
			Vector<String> pieces = p_base->_string_unchecked().split(p_args[0]->_string_unchecked(), p_argc == 2 ? p_args[1]->operator bool() : true);
			// The array is made in the result's value itself, so it is never
			// shared and dropped on the way there; its new block is this
			// array's alone, so the pieces go in where the pool lets its
			// elements be written without the lock (a Write takes it three
			// times), else through a Write.
			Variant made{ DVector<String>() };
			const int n = pieces.size();
			DVector<String> &array = made._string_array_unchecked();
			if (n && array.resize(n) == OK) {
				int count = 0;
				String *to = array._peek_elements_w(&count);
				DVector<String>::Write w;
				if (!to || count != n) {
					w = array.write();
					to = w.ptr();
				}
				String *from = pieces.ptr();
				for (int i = 0; to && i < n; i++) {
					to[i] = std::move(from[i]);
				}
			}
			_ov_swap(*r_value, made);
			return _OV_DIRECT_VALUE;
		}
		case _OV_DIRECT_DICTIONARY_HAS:
			if (p_argc != 1 || p_base->get_type() != Variant::DICTIONARY) {
				return -1;
			}
			*r_int = p_base->_dictionary_unchecked().has(*p_args[0]);
			return _OV_DIRECT_BOOL;
		case _OV_DIRECT_DICTIONARY_SIZE:
			if (p_argc != 0 || p_base->get_type() != Variant::DICTIONARY) {
				return -1;
			}
			*r_int = p_base->_dictionary_unchecked().size();
			return _OV_DIRECT_INT;
		case _OV_DIRECT_ARRAY_SIZE:
			if (p_argc != 0 || p_base->get_type() != Variant::ARRAY) {
				return -1;
			}
			*r_int = p_base->_array_unchecked().size();
			return _OV_DIRECT_INT;
		case _OV_DIRECT_DICTIONARY_EMPTY:
			if (p_argc != 0 || p_base->get_type() != Variant::DICTIONARY) {
				return -1;
			}
			*r_int = p_base->_dictionary_unchecked().empty();
			return _OV_DIRECT_BOOL;
		case _OV_DIRECT_DICTIONARY_ERASE:
			if (p_argc != 1 || p_base->get_type() != Variant::DICTIONARY) {
				return -1;
			}
			p_base->_dictionary_unchecked().erase(*p_args[0]);
			return _OV_DIRECT_VALUE;
		case _OV_DIRECT_ARRAY_EMPTY:
			if (p_argc != 0 || p_base->get_type() != Variant::ARRAY) {
				return -1;
			}
			*r_int = p_base->_array_unchecked().empty();
			return _OV_DIRECT_BOOL;
		case _OV_DIRECT_ARRAY_PUSH_BACK:
			if (p_argc != 1 || p_base->get_type() != Variant::ARRAY) {
				return -1;
			}
			p_base->_array_unchecked().push_back(*p_args[0]);
			return _OV_DIRECT_VALUE;
		case _OV_DIRECT_ARRAY_CLEAR:
			if (p_argc != 0 || p_base->get_type() != Variant::ARRAY) {
				return -1;
			}
			p_base->_array_unchecked().clear();
			return _OV_DIRECT_VALUE;
		case _OV_DIRECT_ARRAY_FIND:
			if (p_argc != 1 || p_base->get_type() != Variant::ARRAY) {
				return -1;
			}
			*r_int = p_base->_array_unchecked().find(*p_args[0]);
			return _OV_DIRECT_INT;
		case _OV_DIRECT_ARRAY_INSERT:
			if (p_argc != 2 || p_base->get_type() != Variant::ARRAY || !_ov_arg_is(p_args[0], Variant::INT)) {
				return -1;
			}
			p_base->_array_unchecked().insert(p_args[0]->_int_unchecked(), *p_args[1]);
			return _OV_DIRECT_VALUE;
		case _OV_DIRECT_ARRAY_REMOVE:
			if (p_argc != 1 || p_base->get_type() != Variant::ARRAY || !_ov_arg_is(p_args[0], Variant::INT)) {
				return -1;
			}
			p_base->_array_unchecked().remove(p_args[0]->_int_unchecked());
			return _OV_DIRECT_VALUE;
		case _OV_DIRECT_INT_ARRAY_SIZE:
			if (p_argc != 0 || p_base->get_type() != Variant::INT_ARRAY) {
				return -1;
			}
			*r_int = _ov_pool_size(p_base->_int_array_unchecked());
			return _OV_DIRECT_INT;
		case _OV_DIRECT_INT_ARRAY_GET:
			if (p_argc != 1 || p_base->get_type() != Variant::INT_ARRAY || !_ov_arg_is(p_args[0], Variant::INT)) {
				return -1;
			}
			*r_int = p_base->_int_array_unchecked().get(p_args[0]->_int_unchecked());
			return _OV_DIRECT_INT;
		case _OV_DIRECT_INT_ARRAY_SET:
			if (p_argc != 2 || p_base->get_type() != Variant::INT_ARRAY || !_ov_arg_is(p_args[0], Variant::INT) || !_ov_arg_is(p_args[1], Variant::INT)) {
				return -1;
			}
			p_base->_int_array_unchecked().set(p_args[0]->_int_unchecked(), p_args[1]->_int_unchecked());
			return _OV_DIRECT_VALUE;
		case _OV_DIRECT_INT_ARRAY_PUSH_BACK:
			if (p_argc != 1 || p_base->get_type() != Variant::INT_ARRAY || !_ov_arg_is(p_args[0], Variant::INT)) {
				return -1;
			}
			p_base->_int_array_unchecked().push_back(p_args[0]->_int_unchecked());
			return _OV_DIRECT_VALUE;
		case _OV_DIRECT_REAL_ARRAY_SIZE:
			if (p_argc != 0 || p_base->get_type() != Variant::REAL_ARRAY) {
				return -1;
			}
			*r_int = _ov_pool_size(p_base->_real_array_unchecked());
			return _OV_DIRECT_INT;
		case _OV_DIRECT_REAL_ARRAY_GET:
			// A real, as the wrapper's value made from the element.
			if (p_argc != 1 || p_base->get_type() != Variant::REAL_ARRAY || !_ov_arg_is(p_args[0], Variant::INT)) {
				return -1;
			}
			r_value->_set_real((double)p_base->_real_array_unchecked().get(p_args[0]->_int_unchecked()));
			return _OV_DIRECT_VALUE;
		case _OV_DIRECT_REAL_ARRAY_SET:
			// An int element as the wrapper converts it (the int as a
			// double, then rounded to a real).
			if (p_argc != 2 || p_base->get_type() != Variant::REAL_ARRAY || !_ov_arg_is(p_args[0], Variant::INT) || !_ov_is_num(p_args[1]->get_type())) {
				return -1;
			}
			p_base->_real_array_unchecked().set(p_args[0]->_int_unchecked(), (real_t)_ov_num(p_args[1]));
			return _OV_DIRECT_VALUE;
		case _OV_DIRECT_REAL_ARRAY_PUSH_BACK:
			if (p_argc != 1 || p_base->get_type() != Variant::REAL_ARRAY || !_ov_is_num(p_args[0]->get_type())) {
				return -1;
			}
			p_base->_real_array_unchecked().push_back((real_t)_ov_num(p_args[0]));
			return _OV_DIRECT_VALUE;
		case _OV_DIRECT_VECTOR2_ARRAY_SIZE:
		case _OV_DIRECT_VECTOR2_ARRAY_GET:
		case _OV_DIRECT_VECTOR2_ARRAY_SET:
		case _OV_DIRECT_VECTOR2_ARRAY_PUSH_BACK:
			return _ov_run_direct_vectors<Vector2>(p_method - _OV_DIRECT_VECTOR2_ARRAY_SIZE, Variant::VECTOR2_ARRAY, Variant::VECTOR2, p_base, p_args, p_argc, r_int, r_value);
		case _OV_DIRECT_VECTOR3_ARRAY_SIZE:
		case _OV_DIRECT_VECTOR3_ARRAY_GET:
		case _OV_DIRECT_VECTOR3_ARRAY_SET:
		case _OV_DIRECT_VECTOR3_ARRAY_PUSH_BACK:
			return _ov_run_direct_vectors<Vector3>(p_method - _OV_DIRECT_VECTOR3_ARRAY_SIZE, Variant::VECTOR3_ARRAY, Variant::VECTOR3, p_base, p_args, p_argc, r_int, r_value);
		case _OV_DIRECT_COLOR_ARRAY_SIZE:
		case _OV_DIRECT_COLOR_ARRAY_GET:
		case _OV_DIRECT_COLOR_ARRAY_SET:
		case _OV_DIRECT_COLOR_ARRAY_PUSH_BACK:
			return _ov_run_direct_vectors<Color>(p_method - _OV_DIRECT_COLOR_ARRAY_SIZE, Variant::COLOR_ARRAY, Variant::COLOR, p_base, p_args, p_argc, r_int, r_value);
		default:
			return -1;
	}
}

// The direct methods that take no argument and only read their receiver
// (a length, a size, an emptiness test): the answer in *r_value, as
// _ov_run_direct gives it, with _OV_DIRECT_INT or _OV_DIRECT_BOOL; -1 for
// any other method or receiver kind.
static _FORCE_INLINE_ int _ov_run_direct_query(int p_method, const Variant *p_base, int32_t *r_value) {
	switch (p_method) {
		case _OV_DIRECT_STRING_LENGTH:
			if (p_base->get_type() != Variant::STRING) {
				return -1;
			}
			*r_value = p_base->_string_unchecked().length();
			return _OV_DIRECT_INT;
		case _OV_DIRECT_STRING_EMPTY:
			if (p_base->get_type() != Variant::STRING) {
				return -1;
			}
			*r_value = p_base->_string_unchecked().length() == 0;
			return _OV_DIRECT_BOOL;
		case _OV_DIRECT_ARRAY_SIZE:
			if (p_base->get_type() != Variant::ARRAY) {
				return -1;
			}
			*r_value = p_base->_array_unchecked().size();
			return _OV_DIRECT_INT;
		case _OV_DIRECT_ARRAY_EMPTY:
			if (p_base->get_type() != Variant::ARRAY) {
				return -1;
			}
			*r_value = p_base->_array_unchecked().empty();
			return _OV_DIRECT_BOOL;
		case _OV_DIRECT_DICTIONARY_SIZE:
			if (p_base->get_type() != Variant::DICTIONARY) {
				return -1;
			}
			*r_value = p_base->_dictionary_unchecked().size();
			return _OV_DIRECT_INT;
		case _OV_DIRECT_DICTIONARY_EMPTY:
			if (p_base->get_type() != Variant::DICTIONARY) {
				return -1;
			}
			*r_value = p_base->_dictionary_unchecked().empty();
			return _OV_DIRECT_BOOL;
		default:
			return -1;
	}
}

static __attribute__((noinline)) int _ov_call_builtin_kind_made(Variant *p_base, uint64_t p_handle, const Variant **p_args, int p_argc, Variant *r_dst, OVInstance::AliveToken *p_alive);

// A built-in kind's method at a call site (see call_builtin_kind). A query
// of no argument (above) is answered here, without the general call's
// frame, when its result may replace what r_dst holds without running code
// (a value without a payload, or a string, whose release only frees its
// text): then nothing runs that could end the running instance, so the
// instance needs no check after it. The receiver is read before r_dst is
// written, as it may be the same slot.
static _FORCE_INLINE_ int _ov_call_builtin_kind_in_line(Variant *p_base, uint64_t p_handle, const Variant **p_args, int p_argc, Variant *r_dst, OVInstance::AliveToken *p_alive) {
	int32_t value;
	int result;
	// The slot is tested first: once a query has run, nothing here needs
	// the general call's arguments any more.
	if (p_argc == 0 && OVFunction::fast_paths && (!r_dst || r_dst->_is_pod() || r_dst->get_type() == Variant::STRING) &&
	    (result = _ov_run_direct_query(_ov_direct_of(p_handle), p_base, &value)) >= 0) {
		if (r_dst) {
			if (!r_dst->_is_pod()) {
				r_dst->_string_unchecked().~String();
				new (r_dst) Variant();
			}
			if (result == _OV_DIRECT_BOOL) {
				r_dst->_set_bool(value != 0);
			} else {
				r_dst->_set_int(value);
			}
		}
		return 5 + p_argc;
	}
	// A dictionary's `has` the same way, without the general call's frame:
	// the key's hash and comparisons run no script either.
	if (p_argc == 1 && _ov_direct_of(p_handle) == _OV_DIRECT_DICTIONARY_HAS && OVFunction::fast_paths && p_base->get_type() == Variant::DICTIONARY &&
	    (!r_dst || r_dst->_is_pod() || r_dst->get_type() == Variant::STRING)) {
		const bool found = p_base->_dictionary_unchecked().has(*p_args[0]);
		if (r_dst) {
			if (!r_dst->_is_pod()) {
				r_dst->_string_unchecked().~String();
				new (r_dst) Variant();
			}
			r_dst->_set_bool(found);
		}
		return 5 + p_argc;
	}
	return _ov_call_builtin_kind_made(p_base, p_handle, p_args, p_argc, r_dst, p_alive);
}

static __attribute__((noinline)) int _ov_call_builtin_kind(Variant *p_base, uint64_t p_handle, const Variant **p_args, int p_argc, Variant *r_dst, OVInstance::AliveToken *p_alive) {
	return _ov_call_builtin_kind_in_line(p_base, p_handle, p_args, p_argc, r_dst, p_alive);
}

// Any other call of a built-in kind's method: a direct method run in place,
// or the method's wrapper through call_builtin_method.
static __attribute__((noinline)) int _ov_call_builtin_kind_made(Variant *p_base, uint64_t p_handle, const Variant **p_args, int p_argc, Variant *r_dst, OVInstance::AliveToken *p_alive) {
	const int method = _ov_direct_of(p_handle);
	p_handle &= _OV_DIRECT_HANDLE_MASK;
	if (OVFunction::fast_paths) {
		int64_t value = 0;
		Variant made;
		const int result = method >= 0 ? _ov_run_direct(method, p_base, p_args, p_argc, &value, &made) : -1;
		if (result >= 0) {
			if (_ERR_UNLIKELY(p_alive && !p_alive->alive.load())) {
				return _OV_KIND_SITE_GONE;
			}
			if (r_dst) {
				if (result == _OV_DIRECT_VALUE) {
					_ov_swap(*r_dst, made);
				} else if (result == _OV_DIRECT_BOOL) {
					r_dst->_set_bool(value != 0);
				} else {
					r_dst->_set_int((int32_t)value);
				}
			}
			return 5 + p_argc;
		}
	}
	Variant ret;
	Variant::CallError err;
	if (_ERR_UNLIKELY(!p_base->call_builtin_method(p_handle, p_args, p_argc, ret, err) || err.error != Variant::CallError::CALL_OK)) {
		return _OV_KIND_SITE_STORED;
	}
	if (_ERR_UNLIKELY(p_alive && !p_alive->alive.load())) {
		return _OV_KIND_SITE_GONE;
	}
	if (r_dst) {
		_ov_swap(*r_dst, ret);
	}
	return 5 + p_argc;
}

// The whole step of a call of a built-in kind's method on p_base at the
// call site p_words (see call_builtin_kind in _call), out of the dispatch
// loop: the method's handle kept at the site for the receiver's kind, the
// arguments read where they lie, the result put into its stack slot. The
// instruction's words once the call is made, else one of the answers
// above. The common site (the handle found, at most two arguments, each a
// stack slot, a constant or a member, and the result for a stack slot or
// none) is taken here; for every other the answer is
// _OV_KIND_SITE_RESOLVING, with nothing done, and the loop has
// _call_kind_site_resolving take the step, which keeps the stored order:
// the handle first (a kind without the method goes to the stored path
// before any argument is read), then the arguments, then the result's
// slot.
//
// The commonest of these sites in a loop are told apart first, by the
// method their handle names alone (one table read, no frame), and each goes
// to a helper of its own for that method, too small to save registers (see
// _OVKindSites): a query of no argument (a length, a size, an emptiness
// test), a dictionary's `has` (`if d.has(k)`) and an array's append or
// push_back. Each takes its site when its receiver is of its kind, the
// argument is a stack slot, a constant or a member and the result (if any)
// is for a stack slot that holds a plain value or a text, whose release
// runs nothing (a `has` takes a slot holding anything else too, and
// releases what it held once the lookup is done, as the stored call's
// write of the result does); nothing before that write runs script, so
// the running instance needs no check. Anything else goes on in
// _call_kind_site_rest.
struct _OVKindSites {
	typedef int (*Site)(const OVFunction *p_fn, const int32_t *p_words, Variant *p_base, const OVInstance *p_instance, Variant *p_stack, OVAliveToken *p_alive);

	static int rest(const OVFunction *p_fn, const int32_t *p_words, Variant *p_base, const OVInstance *p_instance, Variant *p_stack, OVAliveToken *p_alive) {
		return p_fn->_call_kind_site_rest(p_words, p_base, p_instance, p_stack, p_alive);
	}

	// The stack slot a result of no argument (p_argc 0) or one goes to, or
	// null when the site is not of that form. With t_shaped, the site's
	// handle says its words were found of that form, with its operands in
	// stack slots, when the handle was kept (see _ov_tag_site_shape): only
	// what may change from call to call is tested.
	template <bool t_shaped = false>
	static _FORCE_INLINE_ Variant *result_slot(const int32_t *p_words, int p_argc, Variant *p_stack) {
		if ((!t_shaped && (p_words[0] != OVFunction::OPCODE_CALL_RET_SCRIPT_FUNC || p_words[1] != p_argc)) || !OVFunction::fast_paths) {
			return nullptr;
		}
		const int32_t at = p_words[4 + p_argc];
		if (!t_shaped && at >= 0) {
			return nullptr;
		}
		Variant *const slot = _ov_slot(p_stack, at);
		return _ov_is_plain(slot) || slot->get_type() == Variant::STRING ? slot : nullptr;
	}

	// The same slot whatever it holds, for a helper that writes its result
	// once its work is done, releasing what the slot held then, as the
	// stored call's write releases it.
	template <bool t_shaped>
	static _FORCE_INLINE_ Variant *result_slot_any(const int32_t *p_words, int p_argc, Variant *p_stack) {
		if ((!t_shaped && (p_words[0] != OVFunction::OPCODE_CALL_RET_SCRIPT_FUNC || p_words[1] != p_argc)) || !OVFunction::fast_paths) {
			return nullptr;
		}
		const int32_t at = p_words[4 + p_argc];
		if (!t_shaped && at >= 0) {
			return nullptr;
		}
		return _ov_slot(p_stack, at);
	}

	// A text in the result's slot goes first (nothing else is read after it).
	static _FORCE_INLINE_ void drop_text(Variant *p_slot) {
		if (!_ov_is_plain(p_slot)) {
			p_slot->_string_unchecked().~String();
			new (p_slot) Variant();
		}
	}
	static _FORCE_INLINE_ void put_int(Variant *p_slot, int32_t p_value) {
		drop_text(p_slot);
		p_slot->_set_int(p_value);
	}
	static _FORCE_INLINE_ void put_bool(Variant *p_slot, bool p_value) {
		drop_text(p_slot);
		p_slot->_set_bool(p_value);
	}

#define OV_KIND_QUERY(m_name, m_type, m_put, m_read)                                                                                                       \
	template <bool t_shaped>                                                                                                                           \
	static __attribute__((noinline)) int m_name(const OVFunction *p_fn, const int32_t *p_words, Variant *p_base, const OVInstance *p_instance, Variant *p_stack, \
	                                            OVAliveToken *p_alive) {                                                                                  \
		Variant *const dst = p_base->get_type() == Variant::m_type ? result_slot<t_shaped>(p_words, 0, p_stack) : nullptr;                            \
		if (!dst) {                                                                                                                                    \
			return rest(p_fn, p_words, p_base, p_instance, p_stack, p_alive);                                                                          \
		}                                                                                                                                              \
		m_put(dst, m_read); /* the receiver read first: dst may be its slot */                                                                       \
		return 5;                                                                                                                                      \
	}
	OV_KIND_QUERY(string_length, STRING, put_int, p_base->_string_unchecked().length())
	OV_KIND_QUERY(string_empty, STRING, put_bool, p_base->_string_unchecked().length() == 0)
	OV_KIND_QUERY(array_size, ARRAY, put_int, p_base->_array_unchecked().size())
	OV_KIND_QUERY(array_empty, ARRAY, put_bool, p_base->_array_unchecked().empty())
	OV_KIND_QUERY(dictionary_size, DICTIONARY, put_int, p_base->_dictionary_unchecked().size())
	OV_KIND_QUERY(dictionary_empty, DICTIONARY, put_bool, p_base->_dictionary_unchecked().empty())
	OV_KIND_QUERY(int_array_size, INT_ARRAY, put_int, _ov_pool_size(p_base->_int_array_unchecked()))
	OV_KIND_QUERY(real_array_size, REAL_ARRAY, put_int, _ov_pool_size(p_base->_real_array_unchecked()))
#undef OV_KIND_QUERY

	// The argument of a site of one, where it lies: a stack slot, a
	// constant or a member in range; null for anything else. (With
	// t_shaped, a stack slot.)
	template <bool t_shaped = false>
	static _FORCE_INLINE_ const Variant *argument(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
		const int32_t word = p_words[4];
		return t_shaped || word < 0 ? _ov_slot(p_stack, word) : _ov_operand_in_place(word, p_stack, p_fn, p_instance);
	}

	// The key read where it lies, before the result is written (the two
	// may share a slot); no argument pointer kept.
	template <bool t_shaped>
	static __attribute__((noinline)) int dictionary_has(const OVFunction *p_fn, const int32_t *p_words, Variant *p_base, const OVInstance *p_instance, Variant *p_stack,
	                                                    OVAliveToken *p_alive) {
		Variant *const dst = p_base->get_type() == Variant::DICTIONARY ? result_slot_any<t_shaped>(p_words, 1, p_stack) : nullptr;
		const Variant *const key = dst ? argument<t_shaped>(p_fn, p_words, p_instance, p_stack) : nullptr;
		if (!key) {
			return rest(p_fn, p_words, p_base, p_instance, p_stack, p_alive);
		}
		const Dictionary &d = p_base->_dictionary_unchecked();
		const bool found = key->get_type() == Variant::STRING ? d._text_getptr(*key) != nullptr : d.has(*key);
		if (_ov_is_plain(dst) || dst->get_type() == Variant::STRING) {
			put_bool(dst, found);
		} else {
			dst->_set_bool(found); // what the slot held goes after the lookup
		}
		return 6;
	}

	// `a.append(x)` at a site that drops the result: the value copied in
	// where it lies.
	template <bool t_shaped>
	static __attribute__((noinline)) int array_append(const OVFunction *p_fn, const int32_t *p_words, Variant *p_base, const OVInstance *p_instance, Variant *p_stack,
	                                                  OVAliveToken *p_alive) {
		const Variant *const value = (t_shaped || (p_words[0] == OVFunction::OPCODE_CALL_SCRIPT_FUNC && p_words[1] == 1)) && p_base->get_type() == Variant::ARRAY && OVFunction::fast_paths
		                                     ? argument<t_shaped>(p_fn, p_words, p_instance, p_stack)
		                                     : nullptr;
		if (!value) {
			return rest(p_fn, p_words, p_base, p_instance, p_stack, p_alive);
		}
		p_base->_array_unchecked().push_back(*value);
		return 6;
	}

	// A text method of the receiver at a site whose result goes to a stack
	// slot: find of one text (from 0, the row's default), begins_with,
	// substr, left, right, to_upper and to_lower, each of exactly the
	// arguments its row declares, read where they lie (a stack slot, a
	// constant or a member). None runs script, so the running instance
	// needs no check; the result is made before the slot is written (the
	// slot may be the receiver's or an argument's), and what the slot held
	// goes once it is written, as the stored call's write releases it.
	// Anything else goes on in _call_kind_site_rest.
	template <int t_method>
	static __attribute__((noinline)) int text_method(const OVFunction *p_fn, const int32_t *p_words, Variant *p_base, const OVInstance *p_instance, Variant *p_stack,
	                                                 OVAliveToken *p_alive) {
		constexpr int argc = t_method == _OV_DIRECT_STRING_SUBSTR ? 2 : (t_method == _OV_DIRECT_STRING_TO_UPPER || t_method == _OV_DIRECT_STRING_TO_LOWER) ? 0 : 1;
		constexpr Variant::Type first = t_method == _OV_DIRECT_STRING_FIND || t_method == _OV_DIRECT_STRING_BEGINS_WITH ? Variant::STRING : Variant::INT;
		Variant *const dst = p_base->get_type() == Variant::STRING ? result_slot_any<false>(p_words, argc, p_stack) : nullptr;
		const Variant *args[2] = { nullptr, nullptr };
		bool ok = dst != nullptr;
		for (int i = 0; ok && i < argc; i++) {
			const int32_t word = p_words[4 + i];
			args[i] = word < 0 ? _ov_slot(p_stack, word) : _ov_operand_in_place(word, p_stack, p_fn, p_instance);
			ok = args[i] && args[i]->get_type() == (i == 0 ? first : Variant::INT);
		}
		if (!ok) {
			return rest(p_fn, p_words, p_base, p_instance, p_stack, p_alive);
		}
		const String &text = p_base->_string_unchecked();
		if constexpr (t_method == _OV_DIRECT_STRING_FIND || t_method == _OV_DIRECT_STRING_BEGINS_WITH) {
			const String &what = args[0]->_string_unchecked();
			const int32_t value = t_method == _OV_DIRECT_STRING_FIND ? text.find(what, 0) : (int32_t)text.begins_with(what);
			const bool plain = _ov_is_plain(dst) || dst->get_type() == Variant::STRING;
			if (t_method == _OV_DIRECT_STRING_FIND) {
				if (plain) {
					put_int(dst, value);
				} else {
					dst->_set_int(value);
				}
			} else if (plain) {
				put_bool(dst, value != 0);
			} else {
				dst->_set_bool(value != 0);
			}
		} else {
			const auto result = [&]() -> String {
				if constexpr (t_method == _OV_DIRECT_STRING_SUBSTR) {
					return text.substr(args[0]->_int_unchecked(), args[1]->_int_unchecked());
				} else if constexpr (t_method == _OV_DIRECT_STRING_LEFT) {
					return text.left(args[0]->_int_unchecked());
				} else if constexpr (t_method == _OV_DIRECT_STRING_RIGHT) {
					return text.right(args[0]->_int_unchecked());
				} else if constexpr (t_method == _OV_DIRECT_STRING_TO_UPPER) {
					return text.to_upper();
				} else {
					return text.to_lower();
				}
			};
			Variant made(result());
			_ov_swap(*dst, made);
		}
		return 5 + argc;
	}

	// `q.push_back(x)` of an IntArray or a RealArray (a queue, a stack) at
	// a site that drops the result: the value put in as the direct method
	// puts it (an int into an IntArray; an int or a real, as a real, into a
	// RealArray), without the call's layers; any other value or receiver
	// goes on as before.
	template <bool t_shaped>
	static __attribute__((noinline)) int pool_append(const OVFunction *p_fn, const int32_t *p_words, Variant *p_base, const OVInstance *p_instance, Variant *p_stack,
	                                                 OVAliveToken *p_alive) {
		const Variant *const value = (t_shaped || (p_words[0] == OVFunction::OPCODE_CALL_SCRIPT_FUNC && p_words[1] == 1)) && OVFunction::fast_paths
		                                     ? argument<t_shaped>(p_fn, p_words, p_instance, p_stack)
		                                     : nullptr;
		if (value && p_base->get_type() == Variant::INT_ARRAY && value->get_type() == Variant::INT) {
			p_base->_int_array_unchecked().push_back(value->_int_unchecked());
			return 6;
		}
		if (value && p_base->get_type() == Variant::REAL_ARRAY && _ov_is_num(value->get_type())) {
			p_base->_real_array_unchecked().push_back((real_t)_ov_num(value));
			return 6;
		}
		return rest(p_fn, p_words, p_base, p_instance, p_stack, p_alive);
	}

	// A vector's method of no argument (length, length_squared,
	// normalized, a Vector2's floor) or of one vector of its kind
	// (distance_to, distance_squared_to, dot, a Vector3's cross), the one
	// the site's handle names (see _OV_DIRECT_VECTOR2_LENGTH), at
	// a site whose result goes to a stack slot holding a plain value or a
	// text: the function the method's wrapper calls, on the receiver and
	// the argument where they lie (a stack slot, a constant or a member),
	// its result written as the wrapper makes it (see
	// Variant::_vector_method_over_plain) once both are read (the slot may
	// be either's). Nothing runs script. A receiver or argument of another
	// kind, or a site of another form, goes on in _call_kind_site_rest.
	// One helper for all fourteen, the method read from the handle again: a
	// helper per kind or per method in the table made GCC allocate the
	// dispatch loop's registers with less margin (see _call).
	static __attribute__((noinline)) int vector_method(const OVFunction *p_fn, const int32_t *p_words, Variant *p_base, const OVInstance *p_instance, Variant *p_stack,
	                                                   OVAliveToken *p_alive) {
		const uint64_t handle = p_fn->_site_cache[p_fn->_exec_aux[p_words - p_fn->_exec_ptr + 2]].load(std::memory_order_relaxed);
		const int method = _ov_direct_of(handle);
		const bool planar = method < _OV_DIRECT_VECTOR3_LENGTH;
		const Variant::Type kind = planar ? Variant::VECTOR2 : Variant::VECTOR3;
		const int which = method - (planar ? _OV_DIRECT_VECTOR2_LENGTH : _OV_DIRECT_VECTOR3_LENGTH);
		const int argc = which > 3 || (which == 3 && !planar) ? 1 : 0;
		Variant *const dst = p_base->get_type() == kind ? result_slot<false>(p_words, argc, p_stack) : nullptr;
		const Variant *const arg = dst && argc ? argument<false>(p_fn, p_words, p_instance, p_stack) : p_base;
		if (!dst || !arg || arg->get_type() != kind) {
			return rest(p_fn, p_words, p_base, p_instance, p_stack, p_alive);
		}
		drop_text(dst); // neither the receiver's slot nor the argument's
		Variant::_vector_method_over_plain(which, *p_base, *arg, *dst);
		return 5 + argc;
	}

	// By the top byte of a site's handle (its direct method + 1, 0 for none,
	// with _OV_DIRECT_SHAPED where the site's words are of its helper's
	// form). Made at compile time: no script runs before it is there.
	Site by_tag[256];
	constexpr void set(int p_method, Site p_site, Site p_shaped) {
		by_tag[p_method + 1] = p_site;
		by_tag[(p_method + 1) | _OV_DIRECT_SHAPED] = p_shaped;
	}
	constexpr _OVKindSites() :
			by_tag() {
		for (int i = 0; i < 256; i++) {
			by_tag[i] = rest;
		}
		set(_OV_DIRECT_STRING_LENGTH, string_length<false>, string_length<true>);
		set(_OV_DIRECT_STRING_EMPTY, string_empty<false>, string_empty<true>);
		set(_OV_DIRECT_ARRAY_SIZE, array_size<false>, array_size<true>);
		set(_OV_DIRECT_ARRAY_EMPTY, array_empty<false>, array_empty<true>);
		set(_OV_DIRECT_DICTIONARY_SIZE, dictionary_size<false>, dictionary_size<true>);
		set(_OV_DIRECT_DICTIONARY_EMPTY, dictionary_empty<false>, dictionary_empty<true>);
		set(_OV_DIRECT_DICTIONARY_HAS, dictionary_has<false>, dictionary_has<true>);
		set(_OV_DIRECT_ARRAY_PUSH_BACK, array_append<false>, array_append<true>);
		set(_OV_DIRECT_STRING_FIND, text_method<_OV_DIRECT_STRING_FIND>, text_method<_OV_DIRECT_STRING_FIND>);
		set(_OV_DIRECT_STRING_BEGINS_WITH, text_method<_OV_DIRECT_STRING_BEGINS_WITH>, text_method<_OV_DIRECT_STRING_BEGINS_WITH>);
		set(_OV_DIRECT_STRING_SUBSTR, text_method<_OV_DIRECT_STRING_SUBSTR>, text_method<_OV_DIRECT_STRING_SUBSTR>);
		set(_OV_DIRECT_STRING_LEFT, text_method<_OV_DIRECT_STRING_LEFT>, text_method<_OV_DIRECT_STRING_LEFT>);
		set(_OV_DIRECT_STRING_RIGHT, text_method<_OV_DIRECT_STRING_RIGHT>, text_method<_OV_DIRECT_STRING_RIGHT>);
		set(_OV_DIRECT_STRING_TO_UPPER, text_method<_OV_DIRECT_STRING_TO_UPPER>, text_method<_OV_DIRECT_STRING_TO_UPPER>);
		set(_OV_DIRECT_STRING_TO_LOWER, text_method<_OV_DIRECT_STRING_TO_LOWER>, text_method<_OV_DIRECT_STRING_TO_LOWER>);
		set(_OV_DIRECT_INT_ARRAY_SIZE, int_array_size<false>, int_array_size<true>);
		set(_OV_DIRECT_REAL_ARRAY_SIZE, real_array_size<false>, real_array_size<true>);
		set(_OV_DIRECT_INT_ARRAY_PUSH_BACK, pool_append<false>, pool_append<true>);
		set(_OV_DIRECT_REAL_ARRAY_PUSH_BACK, pool_append<false>, pool_append<true>);
		set(_OV_DIRECT_VECTOR2_LENGTH, vector_method, vector_method);
		set(_OV_DIRECT_VECTOR2_LENGTH_SQUARED, vector_method, vector_method);
		set(_OV_DIRECT_VECTOR2_NORMALIZED, vector_method, vector_method);
		set(_OV_DIRECT_VECTOR2_FLOOR, vector_method, vector_method);
		set(_OV_DIRECT_VECTOR2_DISTANCE_TO, vector_method, vector_method);
		set(_OV_DIRECT_VECTOR2_DISTANCE_SQUARED_TO, vector_method, vector_method);
		set(_OV_DIRECT_VECTOR2_DOT, vector_method, vector_method);
		set(_OV_DIRECT_VECTOR3_LENGTH, vector_method, vector_method);
		set(_OV_DIRECT_VECTOR3_LENGTH_SQUARED, vector_method, vector_method);
		set(_OV_DIRECT_VECTOR3_NORMALIZED, vector_method, vector_method);
		set(_OV_DIRECT_VECTOR3_CROSS, vector_method, vector_method);
		set(_OV_DIRECT_VECTOR3_DISTANCE_TO, vector_method, vector_method);
		set(_OV_DIRECT_VECTOR3_DISTANCE_SQUARED_TO, vector_method, vector_method);
		set(_OV_DIRECT_VECTOR3_DOT, vector_method, vector_method);
	}
};
static constexpr _OVKindSites _ov_kind_sites;

__attribute__((noinline)) int OVFunction::_call_kind_site(const int32_t *p_words, Variant *p_base, const OVInstance *p_instance, Variant *p_stack, OVAliveToken *p_alive) const {
	const uint64_t handle = _site_cache[_exec_aux[p_words - _exec_ptr + 2]].load(std::memory_order_relaxed);
	return _ov_kind_sites.by_tag[handle >> _OV_DIRECT_TAG_SHIFT](this, p_words, p_base, p_instance, p_stack, p_alive);
}

__attribute__((noinline)) int OVFunction::_call_kind_site_rest(const int32_t *p_words, Variant *p_base, const OVInstance *p_instance, Variant *p_stack, OVAliveToken *p_alive) const {
	const int argc = p_words[1];
	const uint64_t handle = _site_cache[_exec_aux[p_words - _exec_ptr + 2]].load(std::memory_order_relaxed);
	if (_ERR_UNLIKELY((uint32_t)argc > 2 || !handle || Variant::get_builtin_method_type(handle) != p_base->get_type())) {
		return _OV_KIND_SITE_RESOLVING;
	}
	// In the call's own argument pointers, as the loop's step kept them.
	const Variant **const argptrs = (const Variant **)(p_stack + _argptrs_slot);
	for (int i = 0; i < argc; i++) {
		argptrs[i] = _ov_operand_in_place(p_words[4 + i], p_stack, this, p_instance);
		if (_ERR_UNLIKELY(!argptrs[i])) {
			return _OV_KIND_SITE_RESOLVING;
		}
	}
	Variant *dst = nullptr;
	if (p_words[0] == OPCODE_CALL_RET_SCRIPT_FUNC) {
		const int32_t word = p_words[4 + argc];
		if (_ERR_UNLIKELY(word >= 0)) {
			return _OV_KIND_SITE_RESOLVING;
		}
		dst = _ov_slot(p_stack, word);
	}
	return _ov_call_builtin_kind_in_line(p_base, handle, argptrs, argc, dst, p_alive);
}

__attribute__((noinline)) int OVFunction::_call_kind_site_resolving(const int32_t *p_words, Variant *p_base, OVInstance *p_instance, OVScript *p_script, Variant &p_self, Variant *p_stack,
                                                                    OVAliveToken *p_alive, String &r_error) const {
	const int argc = p_words[1];
	std::atomic<uint64_t> *const site = &_site_cache[_exec_aux[p_words - _exec_ptr + 2]];
	uint64_t handle = site->load(std::memory_order_relaxed);
	if (_ERR_UNLIKELY(!handle || Variant::get_builtin_method_type(handle) != p_base->get_type())) {
		handle = Variant::find_builtin_method(p_base->get_type(), _global_names_ptr[p_words[3]]);
		if (!handle) {
			return _OV_KIND_SITE_STORED;
		}
		handle = _ov_tag_site_shape(_ov_tag_direct(handle), p_words);
		site->store(handle, std::memory_order_relaxed);
	}
	const Variant **const argptrs = (const Variant **)(p_stack + _argptrs_slot);
	for (int i = 0; i < argc; i++) {
		const int32_t word = p_words[4 + i];
		const Variant *const v = word < 0 ? _ov_slot(p_stack, word) : _resolve(word, p_instance, p_script, p_self, p_stack, r_error);
		if (_ERR_UNLIKELY(!v)) {
			return _OV_KIND_SITE_FAILED;
		}
		argptrs[i] = v;
	}
	// The result goes to a stack slot, which nothing in the call moves; a
	// result for anywhere else is the stored path's.
	Variant *dst = nullptr;
	if (p_words[0] == OPCODE_CALL_RET_SCRIPT_FUNC) {
		if (p_words[4 + argc] >= 0) {
			return _OV_KIND_SITE_STORED;
		}
		dst = _ov_slot(p_stack, p_words[4 + argc]);
	}
	return _ov_call_builtin_kind(p_base, handle, argptrs, argc, dst, p_alive);
}

// *p_dst = *p_src, with two plain values copied in place: Variant's
// operator= is not inlined into the interpreter's function, and a call per
// assignment costs more than the copy. _ov_assign takes the rest through
// _ov_assign_slow, which copies counted references without Variant's
// calls; _ov_assign_copy, for the steps that have taken counted references
// aside already, leaves the rest to Variant's copy.
static _FORCE_INLINE_ void _ov_assign_copy(Variant *p_dst, const Variant *p_src) {
	if (_ov_is_plain(p_dst) && _ov_is_plain(p_src)) {
		memcpy((void *)p_dst, (const void *)p_src, sizeof(Variant));
	} else {
		*p_dst = *p_src;
	}
}
static void _ov_assign_slow(Variant *p_dst, const Variant *p_src);
static _FORCE_INLINE_ void _ov_assign(Variant *p_dst, const Variant *p_src) {
	if (_ov_is_plain(p_dst) && _ov_is_plain(p_src)) {
		memcpy((void *)p_dst, (const void *)p_src, sizeof(Variant));
	} else {
		_ov_assign_slow(p_dst, p_src);
	}
}

// ASSIGN_TAKE_IN_FORM's step: a string source moves into a target holding a
// string or a plain value (the target's old text released, the source left
// nil); anything else is copied as ASSIGN_IN_FORM copies it.
static __attribute__((noinline)) void _ov_assign_take(Variant *p_dst, Variant *p_src) {
	if (_ov_is_plain(p_dst) && _ov_is_plain(p_src)) {
		memcpy((void *)p_dst, (const void *)p_src, sizeof(Variant));
		return;
	}
	if (p_src->get_type() == Variant::STRING && p_dst != p_src) {
		if (p_dst->get_type() == Variant::STRING) {
			p_dst->_string_unchecked() = std::move(p_src->_string_unchecked());
			new (p_src) Variant(); // its string was left empty: nothing to release
			return;
		}
		if (_ov_is_plain(p_dst)) {
			memcpy((void *)p_dst, (const void *)p_src, sizeof(Variant));
			new (p_src) Variant();
			return;
		}
	}
	_ov_assign_slow(p_dst, p_src);
}

// *p_dst = p_value (the result of `and` and `or`), a slot holding a plain
// value written in place (its kind, the spare word and the value in one
// 16-byte store, as the comparison step writes its result), anything else
// through Variant's assignment, which releases it.
static __attribute__((noinline)) void _ov_assign_bool_over_value(Variant *p_dst, bool p_value) {
	*p_dst = p_value;
}
static _FORCE_INLINE_ void _ov_assign_bool(Variant *p_dst, bool p_value) {
	if (__builtin_expect(_ov_is_plain(p_dst), 1)) {
		const uint64_t image[2] = { (uint64_t)Variant::BOOL, (uint64_t)p_value };
		memcpy((void *)p_dst, image, sizeof(image));
	} else {
		_ov_assign_bool_over_value(p_dst, p_value);
	}
}

// The same when p_src holds an int or a real: only p_dst's old value needs a
// test.
static _FORCE_INLINE_ void _ov_assign_number(Variant *p_dst, const Variant *p_src) {
	if (_ov_is_plain(p_dst)) {
		memcpy((void *)p_dst, (const void *)p_src, sizeof(Variant));
	} else {
		*p_dst = *p_src;
	}
}


// A copy of p_src made in the raw slot p_at, out of line (for _ov_copy_new,
// a value with a payload): a counted reference gains its count and its
// bits, as the copy constructor makes it (the source holds it, so the count
// is not 0), without the calls; anything else through the copy
// constructor.
static __attribute__((noinline)) void _ov_copy_new_payload(Variant *p_at, const Variant &p_src) {
	Reference *const r = p_src.get_type() == Variant::OBJECT ? p_src._reference_unchecked() : nullptr;
	if (r) {
		r->_reference_held();
		memcpy((void *)p_at, (const void *)&p_src, sizeof(Variant));
		return;
	}
	new (p_at) Variant(p_src);
}

// The first p_count arguments a push made in p_to dropped again, the lent
// ones (bit k of p_lent) made nil unreleased.
static __attribute__((noinline, cold)) void _ov_drop_made_args(Variant *p_to, int p_count, uint32_t p_lent) {
	for (int k = 0; k < p_count; k++) {
		if ((p_lent >> k) & 1u) {
			new (p_to + k) Variant();
		} else {
			p_to[k].~Variant();
		}
	}
}

// Whether p_v holds an object by counted reference.
static _FORCE_INLINE_ bool _ov_is_counted_object(const Variant *p_v) {
	return p_v->get_type() == Variant::OBJECT && p_v->_reference_unchecked() != nullptr;
}

// A copy of p_src made in the raw slot p_at; a value without a payload is
// copied in place, the rest out of line.

static _FORCE_INLINE_ void _ov_copy_new(Variant *p_at, const Variant &p_src) {
	if (_ov_is_plain(&p_src)) {
		memcpy((void *)p_at, (const void *)&p_src, sizeof(Variant));
	} else {
		_ov_copy_new_payload(p_at, p_src);
	}
}

// A call site's argument words copied into a pushed callee's first slots,
// plain values by their bits. A counted object in a stack slot of the
// caller, or the caller's self, goes by its bits too, lent without a
// count, where p_lendable (the callee's _lendable_args) allows it for that
// slot: the caller's slot or self keeps its count until the call is over,
// as nothing but the caller writes it, and the callee neither writes,
// returns nor hands on the slot's value as its own. The caller's self is
// lent so, and a member's plain value copied, in place when
// p_self_in_place, else out of line. r_lent gets the slots lent. False when one fails to resolve (r_error says why); the copies
// made before it are dropped again.
_FORCE_INLINE_ bool OVFunction::_copy_call_args(Variant *p_to, const int32_t *p_words, int p_argc, OVInstance *p_instance, OVScript *p_script,
                                                Variant &p_self, Variant *p_stack, String &r_error, uint32_t p_lendable, uint8_t &r_lent, bool p_self_in_place) const {
	if (p_argc == 0) {
		r_lent = 0;
		return true;
	}
	if (p_argc == 1 && p_words[0] < 0) {
		// One argument in a stack slot, the commonest call, without the loop.
		const Variant *const v = _ov_slot(p_stack, p_words[0]);
		r_lent = 0;
		if (_ov_is_plain(v)) {
			memcpy((void *)p_to, (const void *)v, sizeof(Variant));
		} else if ((p_lendable & 1u) && _ov_is_counted_object(v)) {
			memcpy((void *)p_to, (const void *)v, sizeof(Variant));
			r_lent = 1;
		} else {
			_ov_copy_new_payload(p_to, *v);
		}
		return true;
	}
	uint32_t lent = 0;
	for (int i = 0; i < p_argc; i++) {
		const int32_t word = p_words[i];
		if (word < 0) {
			const Variant *const v = _ov_slot(p_stack, word);
			if (_ov_is_plain(v)) {
				memcpy((void *)(p_to + i), (const void *)v, sizeof(Variant));
				continue;
			}
			if (((p_lendable >> i) & 1u) && _ov_is_counted_object(v)) {
				memcpy((void *)(p_to + i), (const void *)v, sizeof(Variant));
				lent |= 1u << i;
				continue;
			}
		} else if (p_self_in_place && p_instance) {
			// The caller's self handed to another object's method
			// (`foe.take(dmg, self)`), lent as _copy_call_arg_rest lends
			// it, and a member's plain value (`foe.take(power, self)`)
			// copied as it copies one, without the call.
			if (word == make_address(ADDR_SELF, 0) && ((p_lendable >> i) & 1u) && _ov_is_counted_object(&p_self)) {
				memcpy((void *)(p_to + i), (const void *)&p_self, sizeof(Variant));
				lent |= 1u << i;
				continue;
			}
			const uint32_t index = (uint32_t)word & ADDR_MAX_INDEX;
			if (((uint32_t)word >> ADDR_BITS) == ADDR_MEMBER && index < (uint32_t)p_instance->members.size() && _ov_is_plain(p_instance->members.ptr() + index)) {
				memcpy((void *)(p_to + i), (const void *)(p_instance->members.ptr() + index), sizeof(Variant));
				continue;
			}
		}
		// Any other operand or value, one at a time out of line.
		const int made = _copy_call_arg_rest(p_to + i, word, p_instance, p_script, p_self, p_stack, r_error, (p_lendable >> i) & 1u);
		if (_ERR_UNLIKELY(!made)) {
			_ov_drop_made_args(p_to, i, lent);
			return false;
		}
		lent |= (uint32_t)(made - 1) << i;
	}
	r_lent = (uint8_t)lent;
	return true;
}

// One argument of _copy_call_args that is not a stack slot's plain value or
// lent object, made in p_to from its operand word p_word: 2 when it is the
// caller's self, a counted object, lent (p_lendable), 1 when copied, 0 when
// the word does not resolve.
__attribute__((noinline)) int OVFunction::_copy_call_arg_rest(Variant *p_to, int32_t p_word, OVInstance *p_instance, OVScript *p_script, Variant &p_self,
                                                              Variant *p_stack, String &r_error, uint32_t p_lendable) const {
	const Variant *const v = _resolve(p_word, p_instance, p_script, p_self, p_stack, r_error);
	if (!v) {
		return 0;
	}
	// Self outlives the call as the caller's stack does.
	if (p_lendable && p_word == make_address(ADDR_SELF, 0) && _ov_is_counted_object(v)) {
		memcpy((void *)p_to, (const void *)v, sizeof(Variant));
		return 2;
	}
	_ov_copy_new(p_to, *v);
	return 1;
}

// The elements of p_from copied into a pushed callee's first p_argc slots
// (p_argc is p_from's size), as a call by `callv` copies them, each with a
// count of its own: none is lent (*r_lent, the frame's lent_args, cleared).
// Nothing runs between the site's look at the array and this copy.
static __attribute__((noinline)) bool _ov_copy_array_args(Variant *p_to, const Array *p_from, int p_argc, uint8_t &r_lent) {
	r_lent = 0;
	for (int i = 0; i < p_argc; i++) {
		_ov_copy_new(p_to + i, (*p_from)[i]);
	}
	return true;
}

// Where a name of hash p_hash starts its probe in an index of p_size
// (a power of two, at least 4) entries: the top bits of the hash mixed by
// a multiplication: the low bits of a text's hash (times 33 per
// character) are a weak mix of its characters, and short names crowd there.
static _FORCE_INLINE_ uint32_t _ov_name_home(uint32_t p_hash, uint32_t p_size) {
	return (p_hash * 0x9E3779B1u) >> (32 - __builtin_ctz(p_size));
}

// The function of p_script (the chain's most derived level) whose name is
// p_text, found by the text's hash in _name_index without interning the
// text; null when that script has none of that name.
static OVFunction *_ov_own_function_by_text(const OVScript *p_script, const String &p_text) {
	const uint32_t size = (uint32_t)p_script->_name_index.size();
	if (!size) {
		return nullptr;
	}
	const uint64_t *const index = p_script->_name_index.ptr();
	const uint32_t hash = p_text.hash();
	for (uint32_t k = _ov_name_home(hash, size);; k = (k + 1) & (size - 1)) {
		const uint64_t entry = index[k];
		if (!entry) {
			return nullptr;
		}
		if ((uint32_t)(entry >> 32) == hash) {
			OVFunction *const f = p_script->_function_table.ptr()[(uint32_t)entry - 1];
			if (f->name == p_text) {
				return f;
			}
		}
	}
}

// The function of p_script's chain named p_text, for a call by a name that
// no entry of its site from p_entries names in the script's own table (see
// _ov_value_name_callee): an entry's inherited one, else the one found
// level by level by the text's hash (a level without a table by the
// interned name). One that an entry can name (see _ov_chain_entry_of) goes
// into the first entry, the others moving down one. Null when the chain
// has none.
static __attribute__((noinline)) OVFunction *_ov_value_name_search(OVScript *p_script, std::atomic<uint64_t> *p_entries, const String &p_text) {
	// An entry of the script's inherited table first.
	for (int w = 0; p_script->_inherited_count && w < _OV_NAME_SITE_WAYS; w++) {
		const uint64_t entry = p_entries[w].load(std::memory_order_relaxed);
		if ((uint32_t)(entry >> 32) == p_script->_tables_serial && (uint32_t)entry >= p_script->_function_count) {
			OVFunction *const kept = _ov_inherited_by_block(p_script, (uint32_t)entry - p_script->_function_count, p_text);
			if (kept) {
				return kept;
			}
		}
	}
	OVFunction *found = _ov_own_function_by_text(p_script, p_text);
	const bool own_level = found != nullptr;
	for (OVScript *sc = p_script->_base; sc && !found; sc = sc->_base) {
		if (sc->_tables_serial) {
			// A base script's, by the text's hash in its own index.
			found = _ov_own_function_by_text(sc, p_text);
			continue;
		}
		// A level without a table: by the interned name (searched under the
		// table's lock), which exists when any function has it.
		const StringName interned = StringName::search(p_text);
		Map<StringName, OVFunction *>::Element *E = interned ? sc->member_functions.find(interned) : nullptr;
		if (E) {
			found = E->get();
		}
	}
	const uint64_t entry = found && found->name != CoreStringNames::singleton->free_func ? _ov_chain_entry_of(p_script, found, own_level) : 0;
	if (entry) {
		for (int w = _OV_NAME_SITE_WAYS - 1; w > 0; w--) {
			p_entries[w].store(p_entries[w - 1].load(std::memory_order_relaxed), std::memory_order_relaxed);
		}
		p_entries[0].store(entry, std::memory_order_relaxed);
	}
	return found;
}

// What Object::call reaches on a counted OVScript instance of p_script for
// `o.call(name, ...)` or `o.callv(name, args)` (p_callv) at the site whose
// words start at p_site, the name held in a value: the chain's function of
// that name, or null for anything the stored path handles (a name that is
// not a non-empty String, `free`, which Object::call answers itself, a name
// the chain has no function of, an operand that is not a stack slot, a
// constant or a member, and for `callv` a second operand that is not an
// Array). The site's handler found no `call` / `callv` of the chain's own.
// For `callv`, *r_from is the array whose elements are the arguments, and
// *r_nargs their count either way.
//
// The site's _OV_NAME_SITE_WAYS entries from p_entries keep the indices
// of the functions last found for a script, each while that script's
// functions stay as they were (and for one of a base script, while its
// chain does: see _ov_chain_entry_function); a name whose text shares such a
// function's name's block (a literal or a copy of one, or of the name) is
// that function's name without comparing the texts: a block that two live
// texts share is never written in place. A function found otherwise goes
// into the first entry, the others moving down one (see
// _ov_value_name_search).
static OVFunction *_ov_value_name_callee(const OVFunction *p_fn, const int32_t *p_site, const Variant *p_stack, const OVInstance *p_instance, OVScript *p_script,
                                         std::atomic<uint64_t> *p_entries, bool p_callv, const Array **r_from, int *r_nargs) {
	const Variant *const name = _ov_operand_in_place(p_site[4], p_stack, p_fn, p_instance);
	if (!name || name->get_type() != Variant::STRING || name->_string_unchecked().empty()) {
		return nullptr;
	}
	const String &text = name->_string_unchecked();
	OVFunction *found = nullptr;
	const uint32_t serial = p_script->_tables_serial;
	for (int w = 0; serial && w < _OV_NAME_SITE_WAYS; w++) {
		const uint64_t entry = p_entries[w].load(std::memory_order_relaxed);
		const uint32_t k = (uint32_t)entry;
		if ((uint32_t)(entry >> 32) == serial && k < p_script->_function_count && p_script->_function_texts.ptr()[k].ptr() == text.ptr()) {
			found = p_script->_function_table.ptr()[k];
			break;
		}
	}
	if (!found) {
		found = _ov_value_name_search(p_script, p_entries, text);
	}
	if (!found || found->name == CoreStringNames::singleton->free_func) {
		return nullptr;
	}
	if (p_callv) {
		const Variant *const args = _ov_operand_in_place(p_site[5], p_stack, p_fn, p_instance);
		if (!args || args->get_type() != Variant::ARRAY) {
			return nullptr;
		}
		*r_from = &args->_array_unchecked();
		*r_nargs = (*r_from)->size();
	} else {
		*r_nargs = p_site[1] - 1;
	}
	return found;
}

// The callee of `o.call(...)` / `o.callv(...)` at the site at p_ip, reached
// by call_by_name: by the site's constant name (see _ov_by_name_callee) or
// by a name held in a value (see _ov_value_name_callee).
static __attribute__((noinline)) OVFunction *_ov_call_by_name_callee(const OVFunction *p_fn, const int32_t *p_code, intptr_t p_ip, const Variant *p_stack, const OVInstance *p_instance,
                                                                     OVScript *p_script, const Array **r_from, int *r_nargs) {
	const OVScriptLanguage *const lang = OVScriptLanguage::get_singleton();
	if (p_fn->_exec_aux[p_ip + 1] >= _OV_CALL_NAME_IN_VALUE) {
		return _ov_value_name_callee(p_fn, p_code + p_ip, p_stack, p_instance, p_script, &p_fn->_site_cache[p_fn->_exec_aux[p_ip + 2]], p_fn->_exec_aux[p_ip + 1] == _OV_CALLV_NAME_IN_VALUE, r_from,
		                             r_nargs);
	}
	return _ov_by_name_callee(p_script, &p_fn->_site_cache[p_fn->_exec_aux[p_ip + 2]], p_fn->_site_names.ptr()[p_fn->_exec_aux[p_ip + 1] - 1], &lang->strings.call);
}

// A pushed callee's slots past its arguments start nil: the first
// _OV_NIL_RUN by plain stores (the push leaves room for them past the
// slots), any more in a loop.
static _FORCE_INLINE_ void _ov_nil_slots(Variant *p_from, Variant *p_end) {
	static_assert(_OV_NIL_RUN == 4, "the run below makes four slots nil");
	new (p_from) Variant();
	new (p_from + 1) Variant();
	new (p_from + 2) Variant();
	new (p_from + 3) Variant();
	for (Variant *p = p_from + _OV_NIL_RUN; p < p_end; ++p) {
		new (p) Variant();
	}
}

// The element of a dictionary, or of an array at an int index in range,
// in place; null for anything else (a missing key, another container kind,
// another index kind), which the stored GET handles and reports.
static _FORCE_INLINE_ const Variant *_ov_direct_element(const Variant *p_container, const Variant *p_index) {
	if (p_container->get_type() == Variant::DICTIONARY) {
		const Dictionary &d = p_container->_dictionary_unchecked();
		const Variant *found = p_index->get_type() == Variant::INT ? d._dense_getptr(p_index->_int_unchecked()) : nullptr;
		// Packed int values have no slot: GET_IN_FORM reads them.
		return found || d._dense_is_packed() ? found : d.getptr(*p_index);
	}
	if (p_container->get_type() == Variant::ARRAY && p_index->get_type() == Variant::INT) {
		return static_cast<const Array &>(p_container->_array_unchecked())._get_ptr(p_index->_int_unchecked());
	}
	return nullptr;
}

// *p_dst = p_src for a value read out of a container or an object: two
// plain values are copied in place; otherwise p_src is copied out first,
// since overwriting p_dst may free what holds p_src (p_dst may be the slot
// that holds the object or the container).
// The counted reference p_v holds, null for any other value (a raw object
// pointer included).
static _FORCE_INLINE_ Reference *_ov_counted(const Variant *p_v) {
	return p_v->get_type() == Variant::OBJECT ? p_v->_reference_unchecked() : nullptr;
}

// The one stack slot of this thread that holds a borrowed list element
// (see GET_ASSIGN_BORROW_IN_FORM): a counted object's bits without a count
// of their own, which the list keeps; null for none. Set only by
// _ov_assign_read_pair, cleared only by _ov_borrow_settle.
static thread_local Variant *_ov_borrowed_slot = nullptr;

// The borrowed slot, if any, given the count it lacks, while the list still
// holds the element: from then on it holds the object as any slot does.
// Run before anything that might let the list drop its share: script code
// started from native code, the end of the borrowing loop or call, and a
// borrowing step that reads anything but a counted object.
static __attribute__((noinline)) void _ov_borrow_settle() {
	Variant *const slot = _ov_borrowed_slot;
	_ov_borrowed_slot = nullptr;
	if (Reference *const r = _ov_counted(slot)) {
		r->_reference_held();
	}
}

// The same, only when p_slot is the borrowed one.
static _FORCE_INLINE_ void _ov_borrow_settle_slot(const Variant *p_slot) {
	if (_ERR_UNLIKELY(_ov_borrowed_slot == p_slot)) {
		_ov_borrow_settle();
	}
}

// The form a step that read its element anywhere but out of a list in a
// stack slot hands on for its copies: a borrowing step's is the form it
// borrows from (only the dispatch loop's list read borrows).
static _FORCE_INLINE_ int32_t _ov_unborrowed_form(int32_t p_opcode) {
	return p_opcode == OVFunction::OPCODE_GET_ASSIGN_BORROW_IN_FORM ? OVFunction::OPCODE_GET_ASSIGN_ONCE_IN_FORM : p_opcode;
}

// Whether releasing the p_count slots at p_stack runs nothing: each holds
// a plain value or a text, or is lent (bit k of p_lent, which a frame's end
// clears unreleased).
static _FORCE_INLINE_ bool _ov_slots_quiet(const Variant *p_stack, int p_count, uint32_t p_lent) {
	for (int i = 0; i < p_count; i++, p_lent >>= 1) {
		const Variant::Type t = p_stack[i].get_type();
		if ((uint32_t)t <= (uint32_t)Variant::REAL || (p_lent & 1u)) {
			continue;
		}
		if (t != Variant::STRING && !p_stack[i]._is_pod()) {
			return false;
		}
	}
	return true;
}

// Whether a value's release runs nothing: a plain value or a text.
static _FORCE_INLINE_ bool _ov_release_quiet(const Variant *p_v) {
	return _ov_is_plain(p_v) || p_v->get_type() == Variant::STRING;
}

// Whether a call of p_callee on the counted object of p_target, pushed at
// the call site p_site of a caller with slots p_stack, may be lent that
// object without a share of its own, where the push would take one and the
// frame's end drop it: p_callee is closed (see _ov_closed_code), so while
// the members of p_target it may write hold values whose release runs
// nothing, no share of the object goes during the call, and the site puts
// the result nowhere or over such a value in a stack slot, so the frame's
// end drops nothing before its own share would go.
static bool _ov_receiver_lent(const OVFunction *p_callee, const OVInstance *p_target, const int32_t *p_site, const Variant *p_stack) {
	if (!p_callee->_closed) {
		return false;
	}
	if (p_site[0] == OVFunction::OPCODE_CALL_RET_SCRIPT_FUNC) {
		const int32_t word = p_site[4 + p_site[1]];
		if (word >= 0 || !_ov_release_quiet(_ov_slot(p_stack, word))) {
			return false;
		}
	}
	const uint32_t size = (uint32_t)p_target->members.size();
	const Variant *const members = p_target->members.ptr();
	for (uint64_t written = p_callee->_written_members; written; written &= written - 1) {
		const uint32_t k = (uint32_t)__builtin_ctzll(written);
		if (k >= size || !_ov_release_quiet(members + k)) {
			return false;
		}
	}
	return true;
}

// The self of a pushed call on another object that the call site's operand
// *p_base names, which is not a stack slot of the caller (a member, a
// constant): *p_base itself when the call may be lent it (see
// _ov_receiver_lent), the frame holding nothing extra, else the frame's
// `held`, made a copy of it.
static __attribute__((noinline)) Variant *_ov_receiver_held(_OVFrame *p_frame, Variant *p_base, const OVFunction *p_callee, const OVInstance *p_target, const int32_t *p_site,
                                                            const Variant *p_stack) {
	if (_ov_receiver_lent(p_callee, p_target, p_site, p_stack)) {
		return p_base;
	}
	_ov_frame_make_extra(p_frame);
	p_frame->held = *p_base;
	return &p_frame->held;
}

// The self of a pushed call of a FuncRef's function on its counted target
// p_ref: the frame's `lent_target`, the object's bits without a count, when
// the call may be lent it (see _ov_receiver_lent), the frame holding nothing
// extra, else the frame's `held`, made the object by counted reference.
static __attribute__((noinline)) Variant *_ov_target_held(_OVFrame *p_frame, Reference *p_ref, const OVFunction *p_callee, const OVInstance *p_target, const int32_t *p_site,
                                                          const Variant *p_stack) {
	if (_ov_receiver_lent(p_callee, p_target, p_site, p_stack)) {
		Variant::_new_counted_unchecked(&p_frame->lent_target, p_ref, p_ref);
		return &p_frame->lent_target;
	}
	_ov_frame_make_extra(p_frame);
	_ov_new_counted(&p_frame->held, p_ref);
	return &p_frame->held;
}

// RETURN's copy of a value that is not a stack slot of the call (`return
// self`, a member) into the nil *p_result, for the pushed call p_frame of
// p_fn with slots p_stack. When the value is a counted object and the call
// site puts the result into a stack slot of the caller that holds that
// object already (`state = state.step()` answered with `return self`), the
// slot's share moves into the result instead, the slot left nil: the
// frame's end puts it back with no count moved, where the copy took one and
// the end dropped the slot's. Only when nothing runs between here and that
// end's write of the slot: the callee's slots (but the lent ones, which the
// end clears) hold plain values or texts and the frame holds no self of its
// own, so their releases run nothing, and the caller's instance is alive,
// so the end reaches the write. Anything else is copied.
static __attribute__((noinline)) void _ov_return_copy(const _OVFrame *p_frame, const OVFunction *p_fn, const Variant *p_stack, Variant *p_result, const Variant &p_value) {
	Reference *const r = _ov_counted(&p_value);
	const _OVFrame *const caller = p_frame->caller_frame;
	if (r && caller && (!caller->alive || caller->alive->alive.load()) && (!p_frame->extra || p_frame->own_self._is_pod())) {
		const int32_t *const site = p_frame->caller_code + p_frame->caller_ip;
		const int32_t word = site[0] == OVFunction::OPCODE_CALL_RET_SCRIPT_FUNC ? site[4 + site[1]] : 0;
		Variant *const dst = word < 0 ? _ov_slot(p_frame->caller_stack, word) : nullptr;
		if (dst && dst != &p_value && _ov_counted(dst) == r && _ov_slots_quiet(p_stack, p_fn->_stack_size, p_frame->lent_args)) {
			memcpy((void *)p_result, (const void *)dst, sizeof(Variant));
			new (dst) Variant();
			return;
		}
	}
	_ov_copy_new_payload(p_result, p_value);
}

// Whether writing over the stack slot p_v, which holds a plain value, a
// text or a counted object that another holder keeps as well (its count
// above one), runs nothing: the object's count only goes down. Should
// another thread drop its own count meanwhile, the object goes as it would
// when the stored step writes the slot, at the same point.
static _FORCE_INLINE_ bool _ov_overwrite_runs_nothing(const Variant *p_v) {
	if (_ov_is_plain(p_v) || p_v->get_type() == Variant::STRING) {
		return true;
	}
	const Reference *const r = p_v->get_type() == Variant::OBJECT ? p_v->_reference_unchecked() : nullptr;
	return r && r->reference_get_count() > 1;
}

// Whether p_v holds a plain value or a counted reference: what the counted
// copies below may overwrite without Variant's release.
static _FORCE_INLINE_ bool _ov_plain_or_counted(const Variant *p_v) {
	return _ov_is_plain(p_v) || _ov_counted(p_v);
}

// The rest of _ov_assign, out of line. A counted reference or a plain
// value copied over a plain value or a counted reference takes the steps
// Variant's copy takes, in their order, without its calls: what p_dst
// held dropped first (deleting its object at 0, as RefPtr does), then a
// count for the copy and the bits in; over the same object no count moves,
// as the two steps net none. While a dropped object is deleted, which may
// run script code, p_dst holds what Variant's clear leaves (an object
// value holding nothing), and the copy reads p_src after it, as Variant's
// copy does. Anything else goes through Variant's copy.
static __attribute__((noinline)) void _ov_assign_slow(Variant *p_dst, const Variant *p_src) {
	// A counted object over itself (`state = state.step()` answered with
	// `return self`): the copy's count and the release net none.
	const Reference *const same = _ov_counted(p_src);
	if (same && same == _ov_counted(p_dst)) {
		return;
	}
	// A string over a string shares its text in place, and over a plain
	// value is made there: what Variant's copy gives, without its release
	// and dispatch (a string's release runs nothing).
	if (p_src->get_type() == Variant::STRING) {
		if (p_dst->get_type() == Variant::STRING) {
			p_dst->_string_unchecked() = p_src->_string_unchecked();
			return;
		}
		if (p_dst->_is_pod()) {
			new (p_dst) Variant(p_src->_string_unchecked());
			return;
		}
	}
	Reference *const r = _ov_counted(p_src);
	if ((r || _ov_is_plain(p_src)) && p_dst != p_src && _ov_plain_or_counted(p_dst)) {
		Reference *const old = _ov_counted(p_dst);
		if (old && old == r) {
			return;
		}
		if (old && old->unreference()) {
			Variant::_new_counted_unchecked(p_dst, nullptr, nullptr);
			memdelete(old);
			*p_dst = *p_src;
			return;
		}
		if (r) {
			r->_reference_held();
		}
		memcpy((void *)p_dst, (const void *)p_src, sizeof(Variant));
		return;
	}
	// A shared list or a dictionary over a value holding its record (a
	// loop's container slot given the list it walked last time): the copy
	// would drop one share of the record and take one back, holding the
	// same record after. A list that is not shared is left to Variant's
	// copy, which gives the holder a record of its own.
	if (p_src->get_type() == p_dst->get_type()) {
		if (p_src->get_type() == Variant::ARRAY) {
			const Array &a = p_src->_array_unchecked();
			if (a._shared_record() && a._same_record(p_dst->_array_unchecked())) {
				return;
			}
		} else if (p_src->get_type() == Variant::DICTIONARY && p_src->_dictionary_unchecked()._same_record(p_dst->_dictionary_unchecked())) {
			return;
		}
	}
	*p_dst = *p_src;
}

// SET_NAMED_MEMBER's write of a value over a member where either is not
// plain. A counted object over a counted object or a plain value (`a.next
// = b`, `t.target = enemy`, `p.parent = self`), the commonest, is tested
// first and takes Variant's steps in their order without its calls, as
// _ov_assign_slow takes them: what the member held dropped first, then a
// count for the copy and the bits in; over the same object no count moves.
// While an object whose last count the member held is deleted, which may
// run script code, the member holds what Variant's clear leaves, and the
// value is read after it. Anything else goes through _ov_assign_slow.
static __attribute__((noinline)) void _ov_write_member(Variant *p_member, const Variant *p_value) {
	Reference *const r = _ov_counted(p_value);
	Reference *const old = _ov_counted(p_member);
	if (!r || (!old && !_ov_is_plain(p_member))) {
		_ov_assign_slow(p_member, p_value);
		return;
	}
	if (old == r) {
		return;
	}
	if (old && old->unreference()) {
		Variant::_new_counted_unchecked(p_member, nullptr, nullptr);
		memdelete(old);
		*p_member = *p_value;
		return;
	}
	r->_reference_held();
	memcpy((void *)p_member, (const void *)p_value, sizeof(Variant));
}

// A string p_v holds moved into r_kept (nil before), leaving p_v nil, for
// the counted copies below to overwrite p_v as a plain value: the text is
// dropped when r_kept goes, at the end of the step. A string's release runs
// nothing a script sees, so when it comes among the step's other releases
// is not seen either (a temporary that held `node.name` given the next
// node read out of a dictionary).
static _FORCE_INLINE_ void _ov_keep_text(Variant *p_v, Variant &r_kept) {
	if (p_v->get_type() == Variant::STRING) {
		_ov_swap(*p_v, r_kept);
	}
}

// What the counted copies below may overwrite once a string is kept aside.
static _FORCE_INLINE_ bool _ov_plain_counted_or_text(const Variant *p_v) {
	return _ov_plain_or_counted(p_v) || p_v->get_type() == Variant::STRING;
}

// Whether p_v holds a share of a shared list's record, or of a
// dictionary's, that another value holds too: dropping it frees nothing
// and runs nothing, as a plain value's or a text's release (a temporary
// that held `var l = lists[k]` for the local l, which keeps it).
static _FORCE_INLINE_ bool _ov_container_held_elsewhere(const Variant *p_v) {
	if (p_v->get_type() == Variant::ARRAY) {
		const Array &a = p_v->_array_unchecked();
		return a._shared_record() && a._held_elsewhere();
	}
	return p_v->get_type() == Variant::DICTIONARY && p_v->_dictionary_unchecked()._held_elsewhere();
}

// A temporary that a fused read leaves as it was must hold a value whose
// release no script sees: a plain value or a text stays; a container
// another value holds too is dropped there, at the point where the stored
// GET drops it (leaving nil, which nothing reads); anything else gives
// false, with nothing done. The caller has checked that its step goes on
// to the end.
static __attribute__((noinline)) bool _ov_temporary_released_unseen(Variant *p_tmp) {
	if (!_ov_container_held_elsewhere(p_tmp)) {
		return false;
	}
	p_tmp->clear();
	return true;
}

// The same test and drop for any temporary: true when it holds a plain
// value or a text (left as it is), or held a container another value
// holds too (now nil).
static _FORCE_INLINE_ bool _ov_temporary_unseen(Variant *p_tmp) {
	return _ov_is_plain(p_tmp) || p_tmp->get_type() == Variant::STRING || _ov_temporary_released_unseen(p_tmp);
}

// Whether p_v holds an object by its pointer alone (an object that is no
// Reference, or none): such a value is its bits, copied without Variant's
// copy and overwritten without a release, as the copy and the release of
// its pointer and empty reference move no count.
static _FORCE_INLINE_ bool _ov_plain_object(const Variant *p_v) {
	return p_v->get_type() == Variant::OBJECT && !p_v->_reference_unchecked();
}

// What a plain object's bits may overwrite without Variant's release.
static _FORCE_INLINE_ bool _ov_plain_or_plain_object(const Variant *p_v) {
	return _ov_is_plain(p_v) || _ov_plain_object(p_v);
}

// Whether p_a and p_b hold the same dictionary record, or the same record
// of a shared array: a copy of one over the other shares the record and
// keeps it, the counts netting none.
static _FORCE_INLINE_ bool _ov_same_container(const Variant *p_a, const Variant *p_b) {
	if (p_a->get_type() != p_b->get_type()) {
		return false;
	}
	if (p_a->get_type() == Variant::DICTIONARY) {
		return p_a->_dictionary_unchecked()._same_record(p_b->_dictionary_unchecked());
	}
	return p_a->get_type() == Variant::ARRAY && p_a->_array_unchecked()._same_record(p_b->_array_unchecked()) && p_a->_array_unchecked()._shared_record();
}

// Whether p_v holds a shared list or dictionary, whose copy is its bits
// and one more share of its record (see _ov_shares_taken).
static _FORCE_INLINE_ bool _ov_shared_container(const Variant *p_v) {
	return (p_v->get_type() == Variant::ARRAY && p_v->_array_unchecked()._shared_record()) ||
	       (p_v->get_type() == Variant::DICTIONARY && p_v->_dictionary_unchecked()._shared_record());
}

static bool _ov_shares_taken(const Variant &p_v, uint32_t p_count);

// p_count shares of the shared list or dictionary p_v holds dropped at once
// (see its definition, after the dispatch loop's).
__attribute__((noinline)) static void _ov_shares_dropped(Variant *p_v, uint32_t p_count);

// A list or dictionary p_v held, dropped by its count (see
// _ov_shares_dropped); true when p_v is left with nothing to release (so
// also for a plain value), false for anything else, left as it was.
static _FORCE_INLINE_ bool _ov_container_dropped(Variant *p_v) {
	if (p_v->get_type() == Variant::ARRAY || p_v->get_type() == Variant::DICTIONARY) {
		_ov_shares_dropped(p_v, 1);
		return true;
	}
	return p_v->_is_pod();
}

// The rest of _ov_assign_read, out of line. A counted reference copied over
// a plain value, a string or another counted one takes the steps the copy
// and the swap take, in their order, without the calls: a count for the
// copy, the bits in, then the old reference dropped (deleting its object at
// 0, as RefPtr does); over the same object no count moves, as the two steps
// net none. A plain value over a counted reference (a temporary that held an
// object read out of a list, given a number) likewise: the bits in, then
// the drop.
__attribute__((noinline)) static void _ov_assign_read_slow(Variant *p_dst, const Variant &p_src) {
	// A string, the commonest value read here, first: over a string (a
	// temporary that held the last member read) the share moves in
	// place, as that slot cannot hold what p_src lies in; over a plain
	// value (a temporary a bind took its text from) it is made there.
	// Neither is a container or a counted object, which the steps below
	// look for.
	if (p_src.get_type() == Variant::STRING) {
		if (p_dst->get_type() == Variant::STRING) {
			p_dst->_string_unchecked() = p_src._string_unchecked();
			return;
		}
		if (p_dst->_is_pod()) {
			new (p_dst) Variant(p_src._string_unchecked());
			return;
		}
		// Over a list or dictionary another value holds too (a temporary
		// that held the list of `var l = d[k]`, which l keeps): that share
		// goes, freeing nothing, and the text is made there. p_src does
		// not go with it, as the container stays.
		if (_ov_container_held_elsewhere(p_dst)) {
			p_dst->clear();
			new (p_dst) Variant(p_src._string_unchecked());
			return;
		}
	}
	// A counted object over a plain value (another object's member read
	// into a temporary, `return m.next`): a count for the copy and the bits
	// in, nothing to release.
	Reference *const r = _ov_counted(&p_src);
	if (r && _ov_is_plain(p_dst)) {
		r->_reference_held();
		memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
		return;
	}
	// A number over a counted reference (a member read into the
	// temporary that held the object of `var j = t.job` the statement
	// before): the bits in, then the drop, as at the end below, without
	// the tests on the way there, none of which a plain value meets.
	if (_ov_is_plain(&p_src)) {
		if (Reference *const old = _ov_counted(p_dst)) {
			memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
			if (old->unreference()) {
				memdelete(old);
			}
			return;
		}
	}
	// The two container steps only for a list or dictionary read, so that
	// an object (a link walked, an element of a `for`) goes straight on to
	// its own step.
	if (p_src.get_type() == Variant::ARRAY || p_src.get_type() == Variant::DICTIONARY) {
		// The container p_dst holds already (`a[i][j] = v` reads a[i] into
		// the temporary that held it for the cell before): the copy and
		// the drop net nothing.
		if (_ov_same_container(p_dst, &p_src)) {
			return;
		}
		// A shared container over a plain value or another shared
		// container (the temporary of `a[i][j] = v` moving to the next
		// row, or one that held a number): the copy's share taken, the
		// bits in, then the old record's share dropped (freeing it at 0),
		// the order the copy and the swap below keep, without their
		// dispatch on the kind.
		if ((_ov_is_plain(p_dst) || _ov_shared_container(p_dst)) && _ov_shares_taken(p_src, 1)) {
			Variant old;
			memcpy((void *)&old, (const void *)p_dst, sizeof(Variant));
			memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
			_ov_container_dropped(&old); // by its count, without Variant's release
			return;
		}
	}
	if (r && _ov_plain_or_counted(p_dst)) {
		if (p_dst == &p_src) {
			return;
		}
		Reference *const old = _ov_counted(p_dst);
		if (old != r) {
			r->_reference_held();
		}
		memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
		if (old && old != r && old->unreference()) {
			memdelete(old);
		}
		return;
	}
	if (r && p_dst->get_type() == Variant::STRING) {
		Variant kept;
		_ov_keep_text(p_dst, kept);
		_ov_assign_read_slow(p_dst, p_src);
		return;
	}
	// A plain object (a node read out of a list) over a plain value or
	// another plain object: the bits in, nothing to release.
	const bool plain_object = _ov_plain_object(&p_src);
	if (plain_object && _ov_plain_or_plain_object(p_dst)) {
		memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
		return;
	}
	Reference *const old = _ov_is_plain(&p_src) || plain_object ? _ov_counted(p_dst) : nullptr;
	if (old) {
		memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
		if (old->unreference()) {
			memdelete(old);
		}
		return;
	}
	// A string over anything else is made as a string, without the copy's
	// clear and its dispatch on the kind.
	Variant value = p_src.get_type() == Variant::STRING ? Variant(p_src._string_unchecked()) : p_src;
	_ov_swap(*p_dst, value);
}

static _FORCE_INLINE_ void _ov_assign_read(Variant *p_dst, const Variant &p_src) {
	if (_ov_is_plain(p_dst) && _ov_is_plain(&p_src)) {
		memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
	} else {
		_ov_assign_read_slow(p_dst, p_src);
	}
}

// `var r = records[i]` of a shared list or dictionary in one step (see its
// definition, after the dispatch loop's, where it leaves that loop's place
// in the code as it was).
__attribute__((noinline)) static bool _ov_container_assigned(Variant *p_tmp, Variant *p_dst, const Variant &p_src, bool p_once);

// `a[i][j] = v` and its write-back in one step (see SET_SET_BACK_IN_FORM
// and its definition, after the dispatch loop's).
__attribute__((noinline)) static int _ov_set_set_back(const int32_t *p_words, Variant *p_stack, const OVFunction *p_fn, const OVInstance *p_instance);

// `a[y][x - 1]` in one step (see GET_OP_GET_IN_FORM and its definition,
// after the dispatch loop's).
__attribute__((noinline)) static int _ov_get_op_get(const int32_t *p_words, Variant *p_stack, const OVFunction *p_fn, const OVInstance *p_instance);

// What a temporary (p_old_tmp) and a local (p_old_dst) held before a read
// put the counted object p_r in both, dropped in the stored order: the
// temporary's first, then the local's, both counts at once when they held
// the same object; p_r keeps the counts the read gave it.
static _FORCE_INLINE_ void _ov_drop_replaced_pair(Reference *p_old_tmp, Reference *p_old_dst, Reference *p_r) {
	if (p_old_tmp && p_old_tmp != p_r) {
		if (p_old_dst == p_old_tmp) {
			if (p_old_tmp->_unreference(2)) {
				memdelete(p_old_tmp);
			}
			return;
		}
		if (p_old_tmp->unreference()) {
			memdelete(p_old_tmp);
		}
	}
	if (p_old_dst && p_old_dst != p_r && p_old_dst->unreference()) {
		memdelete(p_old_dst);
	}
}

// The count a local p_dst keeps of the counted object r a read puts in it
// alone, where the temporary p_tmp held p_old_tmp and p_dst held p_old_dst:
// the one it already had when it held r, less the one p_tmp gives up when
// it did; never below one, as p_dst holds r after.
static _FORCE_INLINE_ void _ov_count_for_local_alone(Reference *p_old_tmp, Reference *p_old_dst, Reference *p_r) {
	if (p_old_dst != p_r) {
		if (p_old_tmp != p_r) {
			p_r->_reference_held();
		}
	} else if (p_old_tmp == p_r) {
		p_r->unreference();
	}
}

// `x = a[i]` (GET_ASSIGN_IN_FORM) for an element p_src held in a container
// no slot here overwrites: the GET's copy into the temporary p_tmp, then the
// ASSIGN's into p_dst. When the element is a counted reference and both
// slots hold plain values or counted references, both end holding it with
// the counts each step would move, taken in one step per object: the two
// holds first, then what p_tmp held dropped, then what p_dst held (the
// stored order: the GET drops the temporary's value, then the ASSIGN the
// target's), the two at once when they were the same object. Nothing runs
// in between in the stored path that could see a count. Anything else runs
// the two copies.
__attribute__((noinline)) static void _ov_assign_read_twice(Variant *p_tmp, Variant *p_dst, const Variant &p_src) {
	Reference *const r = _ov_counted(&p_src);
	if (!r || !_ov_plain_or_counted(p_tmp) || !_ov_plain_or_counted(p_dst)) {
		if (r && _ov_plain_counted_or_text(p_tmp) && _ov_plain_counted_or_text(p_dst)) {
			// Strings in either slot go when the step ends.
			Variant kept_tmp, kept_dst;
			_ov_keep_text(p_tmp, kept_tmp);
			_ov_keep_text(p_dst, kept_dst);
			_ov_assign_read_twice(p_tmp, p_dst, p_src);
			return;
		}
		// A plain object (a node read out of a list) before the call for a
		// list or dictionary, which it is not.
		if (_ov_plain_object(&p_src) && _ov_plain_or_plain_object(p_tmp) && _ov_plain_or_plain_object(p_dst)) {
			// A plain object into two slots with nothing to release.
			memcpy((void *)p_tmp, (const void *)&p_src, sizeof(Variant));
			memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
			return;
		}
		if (!r && _ov_container_assigned(p_tmp, p_dst, p_src, false)) {
			return;
		}
		_ov_assign_read(p_tmp, p_src);
		_ov_assign_copy(p_dst, p_tmp);
		return;
	}
	Reference *const old_tmp = _ov_counted(p_tmp);
	Reference *const old_dst = _ov_counted(p_dst);
	const uint32_t holds = 2u - (old_tmp == r) - (old_dst == r);
	if (holds) {
		r->_reference_held(holds);
	}
	memcpy((void *)p_tmp, (const void *)&p_src, sizeof(Variant));
	memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
	_ov_drop_replaced_pair(old_tmp, old_dst, r);
}

// The same where the temporary's count is never the last (see
// _ov_temporary_count_unseen; p_tmp lies a few slots past p_dst): p_dst
// alone takes the element's count and p_tmp is left nil, with the releases
// in the stored order (what p_tmp held, then what p_dst held; the two at
// once when they were the same object); a shared list or dictionary the
// same way (see _ov_container_assigned). Anything else takes the two
// copies.
__attribute__((noinline)) static void _ov_assign_read_once(Variant *p_tmp, Variant *p_dst, const Variant &p_src) {
	Reference *const r = _ov_counted(&p_src);
	// What the slots between the two hold does not matter: a frame's end
	// on the ways on drops p_dst's value in p_tmp's place.
	const bool plain_between = p_dst < p_tmp;
	if (!r || !plain_between || !_ov_plain_or_counted(p_tmp) || !_ov_plain_or_counted(p_dst)) {
		if (r && plain_between && _ov_plain_counted_or_text(p_tmp) && _ov_plain_counted_or_text(p_dst)) {
			// Strings in either slot go when the step ends.
			Variant kept_tmp, kept_dst;
			_ov_keep_text(p_tmp, kept_tmp);
			_ov_keep_text(p_dst, kept_dst);
			_ov_assign_read_once(p_tmp, p_dst, p_src);
			return;
		}
		if (r) {
			// Either slot holding a list, a dictionary or another kind
			// whose release is not plain: both copies, as they are
			// stored, each object's counts moved in one step.
			_ov_assign_read_twice(p_tmp, p_dst, p_src);
			return;
		}
		if (_ov_container_assigned(p_tmp, p_dst, p_src, plain_between)) {
			return;
		}
		if (_ov_plain_object(&p_src) && _ov_plain_or_plain_object(p_tmp) && _ov_plain_or_plain_object(p_dst)) {
			// A plain object into both slots, as the two copies leave them.
			memcpy((void *)p_tmp, (const void *)&p_src, sizeof(Variant));
			memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
			return;
		}
		_ov_assign_read(p_tmp, p_src);
		_ov_assign_copy(p_dst, p_tmp);
		return;
	}
	Reference *const old_tmp = _ov_counted(p_tmp);
	Reference *const old_dst = _ov_counted(p_dst);
	_ov_count_for_local_alone(old_tmp, old_dst, r);
	new (p_tmp) Variant();
	memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
	_ov_drop_replaced_pair(old_tmp, old_dst, r);
}

// The same for a read whose ways may be entered from elsewhere (see
// _ov_temporary_count_unseen with p_marked), of the counted object p_src:
// p_dst alone takes its count, and p_tmp holds the read's mark (p_dst_word
// names p_dst), with the releases in the stored order. Where a slot holds
// a value whose release is not plain, both copies.
__attribute__((noinline)) static void _ov_assign_read_marked(Variant *p_tmp, Variant *p_dst, const Variant &p_src, int32_t p_dst_word) {
	Reference *const r = _ov_counted(&p_src);
	// A walk's usual round: the temporary holds the mark of the round
	// before (or a number), the local the link before or nothing.
	if (r && p_dst < p_tmp && (uint32_t)p_tmp->get_type() <= (uint32_t)Variant::REAL) {
		Reference *const old = _ov_counted(p_dst);
		if (old || (uint32_t)p_dst->get_type() <= (uint32_t)Variant::REAL) {
			if (old != r) {
				r->_reference_held();
			}
			OVFunction::mark_count_left_out(p_tmp, p_dst_word);
			memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
			if (old && old != r && old->unreference()) {
				memdelete(old);
			}
			return;
		}
	}
	if (!r || p_dst >= p_tmp || !_ov_plain_or_counted(p_tmp) || !_ov_plain_or_counted(p_dst)) {
		_ov_assign_read_twice(p_tmp, p_dst, p_src);
		return;
	}
	Reference *const old_tmp = _ov_counted(p_tmp);
	Reference *const old_dst = _ov_counted(p_dst);
	_ov_count_for_local_alone(old_tmp, old_dst, r);
	OVFunction::mark_count_left_out(p_tmp, p_dst_word);
	memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
	_ov_drop_replaced_pair(old_tmp, old_dst, r);
}

// GET_ASSIGN_IN_FORM's or GET_ASSIGN_ONCE_IN_FORM's (p_opcode) two steps
// for an object element: one call from the dispatch loop for both. The
// usual rounds of a loop (`var b = list[j]`) take their steps here, without
// the general functions' frames: a counted element over slots that hold
// nil, bools, ints or reals, or the object read the round before (the
// local's, and for the two copies perhaps the temporary's too). These are
// the general functions' steps for such slots, in their order.
__attribute__((noinline)) static void _ov_assign_read_pair(int32_t p_opcode, Variant *p_tmp, Variant *p_dst, const Variant &p_src) {
	if (p_opcode == OVFunction::OPCODE_GET_ASSIGN_BORROW_IN_FORM) {
		// `var c = list[j]` borrowing (see GET_ASSIGN_BORROW_IN_FORM): the
		// element's bits go into the local without a count, over the one it
		// borrowed the round before, a number or nil, or an object it holds
		// by count (dropped after the bits are in, as the stored step drops
		// it, with the new borrow already known to whatever that runs). The
		// temporary is left nil, as GET_ASSIGN_ONCE_IN_FORM leaves it, with
		// only numbers between the two (whose end releases nothing, so the
		// slots' end drops the element where that step's end drops it).
		Reference *const r = _ov_counted(&p_src);
		bool numbers_between = r && p_dst < p_tmp && (uint32_t)p_tmp->get_type() <= (uint32_t)Variant::REAL;
		for (const Variant *v = p_dst + 1; numbers_between && v < p_tmp; v++) {
			numbers_between = (uint32_t)v->get_type() <= (uint32_t)Variant::REAL;
		}
		if (numbers_between) {
			if (_ov_borrowed_slot == p_dst) {
				new (p_tmp) Variant();
				memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
				return;
			}
			Reference *const held = _ov_counted(p_dst);
			if (held || (uint32_t)p_dst->get_type() <= (uint32_t)Variant::REAL) {
				if (_ov_borrowed_slot) {
					_ov_borrow_settle(); // another local's borrow
				}
				new (p_tmp) Variant();
				memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
				_ov_borrowed_slot = p_dst;
				if (held && held->unreference()) {
					memdelete(held);
				}
				return;
			}
		}
		_ov_borrow_settle_slot(p_dst);
		p_opcode = OVFunction::OPCODE_GET_ASSIGN_ONCE_IN_FORM;
	}
	Reference *const r = _ov_counted(&p_src);
	Reference *const old = _ov_counted(p_dst);
	const bool dst_ok = r && (old || (uint32_t)p_dst->get_type() <= (uint32_t)Variant::REAL);
	if (p_opcode == OVFunction::OPCODE_GET_ASSIGN_ONCE_IN_FORM) {
		// The temporary holds no count (that step leaves it nil; a
		// branch's test may reuse its slot); whatever the slots between
		// hold, a frame's end drops the local's value in the
		// temporary's place.
		if (dst_ok && (uint32_t)p_tmp->get_type() <= (uint32_t)Variant::REAL && p_dst < p_tmp) {
			if (old != r) {
				r->_reference_held();
			}
			new (p_tmp) Variant();
			memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
			if (old && old != r && old->unreference()) {
				memdelete(old);
			}
			return;
		}
		_ov_assign_read_once(p_tmp, p_dst, p_src);
		return;
	}
	// The temporary holds a number or the local's object: each object's
	// counts move in one step, the old object's one or two at once.
	const bool tmp_old = old && _ov_counted(p_tmp) == old;
	if (dst_ok && (tmp_old || (uint32_t)p_tmp->get_type() <= (uint32_t)Variant::REAL)) {
		const uint32_t olds = 1u + tmp_old;
		if (old != r) {
			r->_reference_held(2);
		} else if (!tmp_old) {
			r->_reference_held();
		}
		memcpy((void *)p_tmp, (const void *)&p_src, sizeof(Variant));
		memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
		if (old && old != r && old->_unreference(olds)) {
			memdelete(old);
		}
		return;
	}
	_ov_assign_read_twice(p_tmp, p_dst, p_src);
}

// A call's result p_made placed in its temporary *p_tmp, and the ASSIGN
// right after copying it into the stack slot *p_dst (`st = st.resume()`),
// as one step: the copy's count is taken, the bits go in, then the two old
// values are dropped, the two at once when they were the same object (the
// temporary still held what the local held). Nothing runs in between in the
// stored path that could see a count. p_made is left nil. Anything else
// runs the two steps.
static _FORCE_INLINE_ void _ov_place_result_twice_here(Variant *p_tmp, Variant *p_dst, Variant &p_made) {
	Reference *const r = _ov_counted(&p_made);
	if (!r || p_tmp == p_dst || !_ov_plain_or_counted(p_tmp) || !_ov_plain_or_counted(p_dst)) {
		{
			Variant old;
			_ov_swap(old, p_made);
			_ov_swap(*p_tmp, old);
		}
		_ov_assign_copy(p_dst, p_tmp);
		return;
	}
	Reference *const old_tmp = _ov_counted(p_tmp);
	Reference *const old_dst = _ov_counted(p_dst);
	// A local that holds the object already keeps its count, as the
	// assignment of an object over itself moves none.
	const bool kept = old_dst == r;
	if (!kept) {
		r->_reference_held();
		memcpy((void *)p_dst, (const void *)&p_made, sizeof(Variant));
	}
	memcpy((void *)p_tmp, (const void *)&p_made, sizeof(Variant));
	new (&p_made) Variant();
	if (!kept && old_tmp && old_dst == old_tmp) {
		if (old_tmp->_unreference(2)) {
			memdelete(old_tmp);
		}
		return;
	}
	if (old_tmp && old_tmp->unreference()) {
		memdelete(old_tmp);
	}
	if (!kept && old_dst && old_dst->unreference()) {
		memdelete(old_dst);
	}
}

// The same out of line, for the steps that are not out of line already.
__attribute__((noinline)) static void _ov_place_result_twice(Variant *p_tmp, Variant *p_dst, Variant &p_made) {
	_ov_place_result_twice_here(p_tmp, p_dst, p_made);
}

// A pushed call's result moved into the call site's slot *p_dst, which
// holds a value that is not plain; p_next is the instruction after the
// call. A counted result that the next instruction assigns from that slot
// into a local goes into both at once (see _ov_place_result_twice), when
// the frame's end drops nothing that could run code between the two steps
// (p_quiet_end); the answer is then the words of that instruction, to be
// skipped. Out of line: it kept the dispatch loop's return path longer.
__attribute__((noinline)) static int _ov_result_over_value(Variant *p_dst, Variant &p_result, const int32_t *p_next, Variant *p_stack, bool p_quiet_end) {
	if (p_quiet_end && _ov_counted(&p_result) && p_next[0] == OVFunction::OPCODE_ASSIGN_IN_FORM && p_next[2] < 0 && p_next[1] < 0 &&
	    _ov_slot(p_stack, p_next[2]) == p_dst) {
		_ov_place_result_twice_here(p_dst, _ov_slot(p_stack, p_next[1]), p_result);
		return 3;
	}
	_ov_swap(*p_dst, p_result);
	p_result.clear();
	return 0;
}

// `a[i] = v` over an element that is not plain, in range of an array that
// alone holds its elements (p_elem), for a value that is not an array (a
// copy of one may share this array's elements: the stored path's). A
// counted object written back over itself (`a[i].x = v` writes a[i] back)
// stays as it is: the stored path's copy takes a count and the assignment
// drops it, with nothing run. Anything else takes Array::set's steps: the
// copy of the value made first, then the old element released as Variant's
// assignment releases it (code that release runs sees the same element and
// the same counts), and the copy moved in where the stored path copies it
// again and drops its own. A container written back over the record it
// holds already (`a[i][j] = v` writes a[i] back) stays as it is too: for a
// shared array or any dictionary the stored path's copy shares the record
// and the assignment keeps it, with one count taken and dropped (a copy of
// an array that is not shared is a record of its own: the stored path's).
static __attribute__((noinline)) bool _ov_set_element(Variant *p_elem, const Variant &p_value) {
	if (_ov_same_container(p_elem, &p_value)) {
		return true;
	}
	if (p_value.get_type() == Variant::ARRAY) {
		return false;
	}
	Reference *const same = _ov_counted(p_elem);
	if (same && same == _ov_counted(&p_value)) {
		return true;
	}
	Variant value = p_value;
	p_elem->clear();
	memcpy((void *)p_elem, (const void *)&value, sizeof(Variant));
	new (&value) Variant();
	return true;
}

// The signal form of a yield, out of the dispatch loop: the new state
// p_state (which p_held holds) connected once to the signal p_name of
// p_obj, through p_callback; false, with the report in r_err, for an
// operand the yield refuses or a connection refused. p_exec_ip is the
// yield's position in p_fn's exec form (-1 for the stored form), whose extra
// operand word after it holds, for a constant name, one more than the
// interned name's index in p_fn's site names.
static __attribute__((noinline)) bool _ov_yield_connect(const Variant &p_obj, const Variant &p_name, OVFunctionState *p_state, const Variant &p_held, const StringName &p_callback, const OVFunction *p_fn, int p_exec_ip, String &r_err) {
	if (p_obj.get_type() != Variant::OBJECT) {
		r_err = "First argument of yield() not of type object.";
		return false;
	}
	if (p_name.get_type() != Variant::STRING) {
		r_err = "Second argument of yield() not a string (for signal name).";
		return false;
	}
	Object *obj = p_obj.operator Object *();
	if (!obj) {
		r_err = "First argument of yield() is null.";
		return false;
	}
	if (!ObjectDB::instance_validate(obj)) {
		r_err = "First argument of yield() is a previously freed instance.";
		return false;
	}
	// An interned constant name is never empty.
	const int32_t site = p_exec_ip >= 0 && p_fn->_exec_aux ? p_fn->_exec_aux[p_exec_ip + 1] : 0;
	const StringName *const site_signal = site > 0 ? &p_fn->_site_names[site - 1] : nullptr;
	if (!site_signal && p_name.operator String().length() == 0) {
		r_err = "Second argument of yield() is an empty string (for signal name).";
		return false;
	}
	const Error err = site_signal ? obj->connect_bound(*site_signal, p_state, p_callback, p_held, Object::CONNECT_ONESHOT)
	                              : obj->connect_bound(p_name.operator String(), p_state, p_callback, p_held, Object::CONNECT_ONESHOT);
	if (err != OK) {
		r_err = _ov_join("Error connecting to signal: ", p_name.operator String(), " during yield().");
		return false;
	}
	return true;
}

// The blocks of freed suspended-call states, kept on their thread for the
// states the next yields make (OVFunctionState keeps its blocks; see
// predelete_handler). A loop that yields makes a state and frees the one
// before at every step, all of one size. The C library serves that from its
// per-thread cache or from a search of its bins depending on how the heap
// happened to lie when the loop began: once a block of the next size up
// comes back whole, the cache never refills, and the same script ran 10-15%
// slower as a whole process than in a bench. Scripts waiting on one signal
// make their next states during the emission and free the ones before at
// its end, so the stash holds as many as a frame's waiters usually number.
// A thread's blocks go back at its end, the main thread's with the language.
// A kept block keeps its slot in the object database, parked, for the next
// state made in it; the slot goes with the block.
static thread_local StaticBlockStash<sizeof(OVFunctionState), 64, ObjectDB::_drop_parked> _ov_state_blocks;

static void _ov_keep_state_block(void *p_block) {
	if (!_ov_state_blocks.keep(p_block)) {
		ObjectDB::_drop_parked(p_block);
		Memory::free_static(p_block);
	}
}

// A new state for a yield, in a kept block when there is one. Out of line:
// the yield is cold, and the dispatch loop is at its allocator's bound.
__attribute__((noinline)) OVFunctionState *OVFunctionState::_make() {
	void *const block = _ov_state_blocks.take();
	if (!block) {
		return memnew(OVFunctionState);
	}
	ObjectDB::_next_in_kept_block(block);
	return memnew_placement(block, OVFunctionState);
}

// `resume` of a suspended call at a call site, out of the dispatch loop:
// *p_base held in r_held first when it is not one of the call's own stack
// slots (p_hold), so the state outlives anything the continued code drops.
// The result is made in the caller's variable, as resume returns it.
__attribute__((noinline)) static Variant _ov_resume_holding(OVFunctionState *p_state, const Variant *p_base, bool p_hold, const Variant &p_arg, Variant &r_held) {
	if (p_hold) {
		r_held = *p_base;
	}
	return p_state->resume(p_arg);
}

// The resumed call's result p_ret put in its temporary *p_dst; in the
// executed form (p_exec) an ASSIGN right after from that temporary
// (p_tmp_word) into a local runs with it (see _ov_place_result_twice), and
// the answer is its words, to be skipped.
__attribute__((noinline)) static int _ov_resumed_into(Variant *p_dst, Variant &p_ret, const int32_t *p_next, int32_t p_tmp_word, Variant *p_stack, bool p_exec) {
	if (p_exec && p_next[0] == OVFunction::OPCODE_ASSIGN_IN_FORM && p_next[2] == p_tmp_word && p_next[2] < 0 && p_next[1] < 0) {
		_ov_place_result_twice(p_dst, _ov_slot(p_stack, p_next[1]), p_ret);
		return 3;
	}
	_ov_swap(*p_dst, p_ret);
	return 0;
}

// The same out of the dispatch loop, with a string over a string copied as
// a string: the share moves without a Variant copy made and dropped.
static _FORCE_INLINE_ void _ov_assign_read_text(Variant *p_dst, const Variant &p_src) {
	if (p_dst->get_type() == Variant::STRING && p_src.get_type() == Variant::STRING) {
		p_dst->_string_unchecked() = p_src._string_unchecked();
	} else {
		_ov_assign_read(p_dst, p_src);
	}
}

// The same for the steps out of the loop, with a string over a plain value
// (a local whose slot a temporary reused) made in place as a string.
static _FORCE_INLINE_ void _ov_assign_read_text_out(Variant *p_dst, const Variant &p_src) {
	if (p_src.get_type() == Variant::STRING && p_dst->get_type() != Variant::STRING && _ov_is_plain(p_dst)) {
		Variant made(p_src._string_unchecked());
		_ov_swap(*p_dst, made);
		return;
	}
	_ov_assign_read_text(p_dst, p_src);
}

// _ov_assign_read_text_out out of line, for the callers that keep no
// frame for its made text.
// A plain value over a list or dictionary (a temporary that held the record
// of `var r = d[k]`, given one of its fields next) goes in first: its bits,
// then the old share dropped by its count (freeing the record at 0), the
// order the general copy keeps, without its dispatch on the kind. p_src may
// lie in that record: it is copied before the drop.
static __attribute__((noinline)) void _ov_read_text_out(Variant *p_dst, const Variant &p_src) {
	if (_ov_is_plain(&p_src) && (p_dst->get_type() == Variant::DICTIONARY || p_dst->get_type() == Variant::ARRAY)) {
		Variant old;
		memcpy((void *)&old, (const void *)p_dst, sizeof(Variant));
		memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
		_ov_container_dropped(&old);
		return;
	}
	_ov_assign_read_text_out(p_dst, p_src);
}

// FOR_LOOP_IN_FORM over a string array (what `split` gives) with an int
// counter, as iter_next and iter_get step it: the next element read in
// place. When this array alone holds its block the element is moved into
// the iterator instead of copied: the container is the loop's own slot,
// which no script reads (see _ov_drop_loop_source), and a string's release
// runs nothing a script sees, so only the share counts differ from the
// stored step. 1: the counter moved and the element is in the iterator; 0:
// past the last element (the counter as it was); -1: the stored step must
// run (no block to peek, or a negative counter, which it reports).
static __attribute__((noinline)) int _ov_for_next_string(Variant *p_counter, Variant *p_container, Variant *p_iterator) {
	DVector<String> &arr = p_container->_string_array_unchecked();
	int count = 0;
	String *const own = arr._peek_elements_w(&count);
	const String *const elements = own ? own : arr._peek_elements(&count);
	if (!elements) {
		return -1;
	}
	const int64_t pos = (int64_t)p_counter->_int_unchecked() + 1;
	if (pos >= count) {
		return 0;
	}
	if (pos < 0) {
		return -1;
	}
	_ov_put_int_value(p_counter, (int32_t)pos);
	if (!own) {
		if (p_iterator->get_type() == Variant::STRING) {
			p_iterator->_string_unchecked() = elements[pos];
		} else {
			Variant next(elements[pos]);
			_ov_swap(*p_iterator, next);
		}
		return 1;
	}
	if (p_iterator->get_type() == Variant::STRING) {
		String &it = p_iterator->_string_unchecked();
		if (it._is_lone_piece()) {
			// A piece of a split (the last element, as a rule) that the
			// variable alone holds goes back into the slot its successor
			// leaves, which no step reads again: the array's pieces are then
			// given back together as it goes (String::_destroy_run), not
			// one locked step each. A piece's memory is its allocation's,
			// which the array's other pieces hold anyway. A piece held
			// elsewhere too is let go here, as any other text.
			std::swap(it, own[pos]);
		} else {
			it = std::move(own[pos]);
		}
	} else {
		// The old value goes when `next` does, as in the stored step.
		Variant next(std::move(own[pos]));
		_ov_swap(*p_iterator, next);
	}
	return 1;
}

// The same step over any other pooled array (bytes, ints, reals, vectors,
// vector3s, colours), whose elements are plain values: the element read in
// place into the iterator as get() makes it, the old value dropped after.
template <class T>
static _FORCE_INLINE_ int _ov_for_next_plain(Variant *p_counter, const DVector<T> &p_array, Variant *p_iterator) {
	int count = 0;
	const T *const elements = p_array._peek_elements(&count);
	if (!elements) {
		return -1;
	}
	const int64_t pos = (int64_t)p_counter->_int_unchecked() + 1;
	if (pos >= count) {
		return 0;
	}
	if (pos < 0) {
		return -1;
	}
	_ov_put_int_value(p_counter, (int32_t)pos);
	if constexpr (std::is_same<T, int>::value || std::is_same<T, uint8_t>::value) {
		_ov_put_int_any(p_iterator, (int32_t)elements[pos]);
	} else if constexpr (std::is_same<T, real_t>::value) {
		_ov_put_real_any(p_iterator, (double)elements[pos]);
	} else {
		Variant next(elements[pos]);
		_ov_swap(*p_iterator, next);
	}
	return 1;
}

// FOR_LOOP_IN_FORM over a pooled array of any kind with an int counter (see
// _ov_for_next_string for the results).
static __attribute__((noinline)) int _ov_for_next_pooled(Variant *p_counter, Variant *p_container, Variant *p_iterator) {
	static_assert(Variant::RAW_ARRAY + 6 == Variant::COLOR_ARRAY && Variant::COLOR_ARRAY + 1 == Variant::VARIANT_MAX, "the loop takes the kinds from RAW_ARRAY on as the pooled ones");
	switch (p_container->get_type()) {
		case Variant::STRING_ARRAY:
			return _ov_for_next_string(p_counter, p_container, p_iterator);
		case Variant::RAW_ARRAY:
			return _ov_for_next_plain(p_counter, p_container->_held_unchecked<DVector<uint8_t>>(), p_iterator);
		case Variant::INT_ARRAY:
			return _ov_for_next_plain(p_counter, p_container->_int_array_unchecked(), p_iterator);
		case Variant::REAL_ARRAY:
			return _ov_for_next_plain(p_counter, p_container->_real_array_unchecked(), p_iterator);
		case Variant::VECTOR2_ARRAY:
			return _ov_for_next_plain(p_counter, p_container->_held_unchecked<DVector<Vector2>>(), p_iterator);
		case Variant::VECTOR3_ARRAY:
			return _ov_for_next_plain(p_counter, p_container->_held_unchecked<DVector<Vector3>>(), p_iterator);
		case Variant::COLOR_ARRAY:
			return _ov_for_next_plain(p_counter, p_container->_held_unchecked<DVector<Color>>(), p_iterator);
		default:
			return -1;
	}
}

// `parts[i]` of a string array, `points[i]` of a vector, vector3 or colour
// array, at an int index in range into its stack slot p_dst_word: the
// element copied out of the block in place, as Variant::get copies it (the
// old value of the slot goes after, as the stored swap drops it); false,
// with nothing written, for anything else, which the stored GET reads or
// reports.
template <class T>
static _FORCE_INLINE_ bool _ov_get_pool_element_of(const DVector<T> &p_array, int32_t p_at, Variant::Type p_kind, Variant *p_dst) {
	const T *const element = p_array._peek_at(p_at);
	if (!element) {
		return false;
	}
	if (_ov_is_plain(p_dst)) {
		_ov_put_held_over_plain(p_dst, p_kind, *element);
		return true;
	}
	Variant value(*element);
	_ov_swap(*p_dst, value);
	return true;
}

// Element p_at of the int, real, vector, vector3 or colour array p_src put
// into p_dst, which holds a plain value, as Variant::get makes it; false,
// with nothing written, for another kind or an index out of range.
static _FORCE_INLINE_ bool _ov_pool_element_over_plain(const Variant *p_src, int32_t p_at, Variant *p_dst) {
	switch (p_src->get_type()) {
		case Variant::INT_ARRAY:
			if (const int *e = p_src->_int_array_unchecked()._peek_at(p_at)) {
				p_dst->_set_int(*e);
				return true;
			}
			return false;
		case Variant::REAL_ARRAY:
			if (const real_t *e = p_src->_real_array_unchecked()._peek_at(p_at)) {
				_ov_put_real_over_plain(p_dst, (double)*e);
				return true;
			}
			return false;
		case Variant::VECTOR2_ARRAY:
			if (const Vector2 *e = p_src->_held_unchecked<DVector<Vector2>>()._peek_at(p_at)) {
				_ov_put_held_over_plain(p_dst, Variant::VECTOR2, *e);
				return true;
			}
			return false;
		case Variant::VECTOR3_ARRAY:
			if (const Vector3 *e = p_src->_held_unchecked<DVector<Vector3>>()._peek_at(p_at)) {
				_ov_put_held_over_plain(p_dst, Variant::VECTOR3, *e);
				return true;
			}
			return false;
		case Variant::COLOR_ARRAY:
			if (const Color *e = p_src->_held_unchecked<DVector<Color>>()._peek_at(p_at)) {
				_ov_put_held_over_plain(p_dst, Variant::COLOR, *e);
				return true;
			}
			return false;
		default:
			return false;
	}
}

// GET_ASSIGN_IN_FORM (`var p = points[i]`) and GET_AS_INDEX_IN_FORM
// (`points[order[i]]`, `kinds[tiles[at]]`) at p_words over pooled arrays of
// numbers, vectors and colours, the caller's operands p_src and p_index (an
// int), the temporary p_tmp holding a plain value or a string: as
// _get_borrowed runs them for lists, the element (for GET_AS_INDEX_IN_FORM,
// of the second container, a pooled array or a list's plain element, at
// the first one's int element) put straight into the target when that
// holds a plain value; the temporary is left as it was, but by a second GET
// that writes it. 7 or 8, or 0 with nothing written.
static __attribute__((noinline)) int _ov_pool_element_assigned(const int32_t *p_words, const Variant *p_src, const Variant *p_index, const OVFunction *p_fn, const OVInstance *p_instance, Variant *p_stack) {
	const int32_t at = p_index->_int_unchecked();
	if (p_words[0] == OVFunction::OPCODE_GET_AS_INDEX_IN_FORM) {
		const int *const key = p_src->get_type() == Variant::INT_ARRAY ? p_src->_int_array_unchecked()._peek_at(at) : nullptr;
		const Variant *const src2 = key ? _ov_operand_in_place(p_words[5], p_stack, p_fn, p_instance) : nullptr;
		Variant *const dst = src2 ? const_cast<Variant *>(_ov_operand_in_place(p_words[7], p_stack, p_fn, p_instance)) : nullptr;
		if (!dst || !_ov_is_plain(dst)) {
			return 0;
		}
		if (src2->get_type() == Variant::ARRAY) {
			// A list's plain element copied over the plain target: what the
			// stored GET's copy gives, with nothing to release. The kind and
			// the value area are copied as the value's own assignment copies
			// them, so that a read of the value right after is served by
			// the copy's store of it.
			const Variant *const e = static_cast<const Array &>(src2->_array_unchecked())._get_ptr(*key);
			if (!e || !_ov_is_plain(e)) {
				return 0;
			}
			*dst = *e;
			return 8;
		}
		if (!_ov_pool_element_over_plain(src2, *key, dst)) {
			return 0;
		}
		return 8;
	}
	Variant *const dst = const_cast<Variant *>(_ov_operand_in_place(p_words[5], p_stack, p_fn, p_instance));
	if (!dst || !_ov_is_plain(dst) || !_ov_pool_element_over_plain(p_src, at, dst)) {
		return 0;
	}
	return 7;
}

static __attribute__((noinline)) bool _ov_get_pool_element(const Variant *p_src, const Variant *p_index, int32_t p_dst_word, Variant *p_stack) {
	if (p_index->get_type() != Variant::INT || p_dst_word >= 0) {
		return false;
	}
	const int32_t at = p_index->_int_unchecked();
	Variant *const dst = _ov_slot(p_stack, p_dst_word);
	switch (p_src->get_type()) {
		case Variant::STRING_ARRAY: {
			const String *const element = const_cast<Variant *>(p_src)->_string_array_unchecked()._peek_at(at);
			if (!element) {
				return false;
			}
			if (dst->get_type() == Variant::STRING) {
				dst->_string_unchecked() = *element;
				return true;
			}
			Variant value(*element);
			_ov_swap(*dst, value);
			return true;
		}
		case Variant::VECTOR2_ARRAY:
			return _ov_get_pool_element_of(p_src->_held_unchecked<DVector<Vector2>>(), at, Variant::VECTOR2, dst);
		case Variant::VECTOR3_ARRAY:
			return _ov_get_pool_element_of(p_src->_held_unchecked<DVector<Vector3>>(), at, Variant::VECTOR3, dst);
		case Variant::COLOR_ARRAY:
			return _ov_get_pool_element_of(p_src->_held_unchecked<DVector<Color>>(), at, Variant::COLOR, dst);
		default:
			return false;
	}
}

// An element of a pooled array p_array of T written in place at p_at when
// the array alone holds its block (see DVector::_peek_at_w); false, with
// nothing written, otherwise.
template <class T>
static _FORCE_INLINE_ bool _ov_set_pool_element_of(const Variant *p_array, int32_t p_at, const Variant *p_value) {
	T *const element = const_cast<DVector<T> &>(p_array->_held_unchecked<DVector<T>>())._peek_at_w(p_at);
	if (!element) {
		return false;
	}
	*element = p_value->_held_unchecked<T>();
	return true;
}

// Variant::set for the SET step. With the fast paths on, an
// element of a vector, vector3 or colour array at an int index in range,
// given a value of the element's kind, is written where it lies when the
// array alone holds its block: what DVector::set does then. A shared block
// (a copy of the array must not see the write), the pool's lock, and any
// other case take Variant::set, which copies the block or reports.
static __attribute__((noinline)) void _ov_set_value(Variant *p_dst, const Variant *p_index, const Variant *p_value, bool *r_valid) {
	if (OVFunction::fast_paths && p_index->get_type() == Variant::INT) {
		const Variant::Type kind = p_dst->get_type();
		const Variant::Type tv = p_value->get_type();
		const int32_t at = p_index->_int_unchecked();
		if ((kind == Variant::VECTOR2_ARRAY && tv == Variant::VECTOR2 && _ov_set_pool_element_of<Vector2>(p_dst, at, p_value)) ||
		    (kind == Variant::VECTOR3_ARRAY && tv == Variant::VECTOR3 && _ov_set_pool_element_of<Vector3>(p_dst, at, p_value)) ||
		    (kind == Variant::COLOR_ARRAY && tv == Variant::COLOR && _ov_set_pool_element_of<Color>(p_dst, at, p_value))) {
			*r_valid = true;
			return;
		}
	}
	p_dst->set(*p_index, *p_value, r_valid);
}

// A `for` over a temporary (`for w in line.split(" ")`): the ASSIGN before
// FOR_INIT copied it from its temporary p_source into the loop's container
// slot, and compiled code never reads that temporary again. Its share is
// dropped here, so that the container's block has one holder and the loop
// can move its elements out (_ov_for_next_string). Another share of the same
// block remains in the container, so nothing is freed.
static __attribute__((noinline)) void _ov_drop_loop_source(Variant *p_source) {
	if (p_source->get_type() == Variant::STRING_ARRAY) {
		Variant dropped;
		_ov_swap(*p_source, dropped);
	}
}

#if OV_COMPUTED_GOTO
// The handlers a call a debugger follows runs, by opcode: those of the
// dispatch table p_handlers, but that no step takes the LINE after it, so
// that the debugger sees every line. A fused step runs as its operator
// alone, the ASSIGN or test after it as itself; both range loop steps as
// p_range_step_lines, the loop's step without the fold; the jumps back to
// them as plain jumps (they go to the step's handler directly); LINE_LINE
// as two LINEs.
struct _OVDebugTable {
	const void *to[OVFunction::OPCODE_EXEC_MAX];
};

static _OVDebugTable _ov_debug_table(const void *const *p_handlers, const void *p_range_step_lines) {
	_OVDebugTable t;
	for (int op = 0; op < OVFunction::OPCODE_EXEC_MAX; op++) {
		t.to[op] = p_handlers[op];
	}
	for (int op = OVFunction::OPCODE_MAX; op < OVFunction::OPCODE_EXEC_MAX; op++) {
		const int32_t fused = _operator_fused_opcode(op);
		if (fused >= 0) {
			t.to[fused] = p_handlers[op];
		}
		const int32_t jump_not = _operator_jump_not_opcode(op);
		if (jump_not >= 0) {
			t.to[jump_not] = p_handlers[op];
		}
	}
	t.to[OVFunction::OPCODE_RANGE_FOR_LOOP] = p_range_step_lines;
	t.to[OVFunction::OPCODE_RANGE_FOR_LOOP_ONE] = p_range_step_lines;
	t.to[OVFunction::OPCODE_JUMP_RANGE_LOOP] = p_handlers[OVFunction::OPCODE_JUMP_DIRECT];
	t.to[OVFunction::OPCODE_JUMP_RANGE_LOOP_ONE] = p_handlers[OVFunction::OPCODE_JUMP_DIRECT];
	t.to[OVFunction::OPCODE_LINE_LINE] = p_handlers[OVFunction::OPCODE_LINE];
	// A walk's `s = o` runs at its own place, before its LINE (which may
	// stop), and the member step after it as the plain member read.
	t.to[OVFunction::OPCODE_ASSIGN_BEFORE_MEMBER_IN_FORM] = p_handlers[OVFunction::OPCODE_ASSIGN_IN_FORM];
	t.to[OVFunction::OPCODE_GET_MEMBER_AFTER_ASSIGN_IN_FORM] = p_handlers[OVFunction::OPCODE_GET_NAMED_MEMBER];
	// A component read and the test after it, each at its own place.
	t.to[OVFunction::OPCODE_GET_COMPONENT_JUMP_IN_FORM] = p_handlers[OVFunction::OPCODE_GET_NAMED_MEMBER];
	t.to[OVFunction::OPCODE_GET_MEMBER_AS_OPERAND_IN_FORM] = p_handlers[OVFunction::OPCODE_GET_NAMED_MEMBER];
	t.to[OVFunction::OPCODE_GET_MEMBER_AS_BASE_IN_FORM] = p_handlers[OVFunction::OPCODE_GET_NAMED_MEMBER];
	t.to[OVFunction::OPCODE_OPERATOR_ADD_MODULO_INT] = p_handlers[OVFunction::OPCODE_OPERATOR_ADD];
	t.to[OVFunction::OPCODE_CONSTRUCT_NUMBER_IN_FORM] = p_handlers[OVFunction::OPCODE_CONSTRUCT];
	t.to[OVFunction::OPCODE_GET_FIELD_IN_FORM] = p_handlers[OVFunction::OPCODE_GET_NAMED_MEMBER];
	t.to[OVFunction::OPCODE_GET_FIELD_TEST_IN_FORM] = p_handlers[OVFunction::OPCODE_GET_NAMED_MEMBER];
	t.to[OVFunction::OPCODE_GET_KEY_TEST_IN_FORM] = p_handlers[OVFunction::OPCODE_GET_IN_FORM];
	// These take the statement's LINE after them: the stored steps, which
	// leave it to its handler.
	t.to[OVFunction::OPCODE_SET_NAMED_MEMBER] = p_handlers[OVFunction::OPCODE_SET_NAMED];
	t.to[OVFunction::OPCODE_FOR_LOOP_IN_FORM] = p_handlers[OVFunction::OPCODE_FOR_LOOP];
	t.to[OVFunction::OPCODE_GET_ASSIGN_IN_FORM] = p_handlers[OVFunction::OPCODE_GET];
	t.to[OVFunction::OPCODE_GET_ASSIGN_ONCE_IN_FORM] = p_handlers[OVFunction::OPCODE_GET];
	t.to[OVFunction::OPCODE_GET_ASSIGN_BORROW_IN_FORM] = p_handlers[OVFunction::OPCODE_GET];
	return t;
}
#endif

// GCC's global common-subexpression pass and its cross-jumping merge the
// handlers' dispatch tails into one shared indirect jump and keep values
// across handlers in stack slots; without them each handler ends in its own
// jump, which predicts better, and runs about 7% fewer instructions.
// Its if-conversion turns a handler's two-way tests into flag values that
// are tested again (a range loop's step sign and end test, for one) and
// moves how the other handlers' values sit in registers with every change
// elsewhere in the function; without it the loops and calls run 2-5% fewer
// instructions.
// GCC 12 also gives up on its full register allocation for a function whose
// count of pseudo registers times its count of basic blocks reaches 2^26:
// it then allocates without a conflict graph and ip and code leave their
// registers, 20-30% more instructions in every step. With a resolving copy
// of the body in each two-operand operator's handler this function stood at
// 0.95 of that bound (8,509 pseudos, 7,468 blocks, in -fdump-rtl-ira's
// Disposition and "blocks=" line); without them at 0.71, and at 0.87 with
// each comparison's two jumping forms. With the comparisons handing
// unreachable operands on too (OV_FAST_COMPARE_ONE) it went from 8,878 x
// 7,279 to 8,035 x 6,265 by the same reading with GCC 12.2; it stood at
// 8,076 x 6,289 (0.76) with the sum-and-modulus step, and at 8,088 x 6,295
// (0.76) with a self call's known callee and the frame's resume position
// (the highest allocno number in the Disposition list and the "blocks="
// count, -O3 on the module's unity file). New handlers need that
// margin: check the dump after adding any.
// The start of a callee whose frame CALL_SCRIPT_FUNC pushed (cf, fn and
// the slots already the callee's): refused past the call-depth limit, else
// dispatched past its first line, which is taken with the call (no debugger
// follows a call run in this loop). A block, not a do-while: OV_NEXT may be
// the switch's `break`.
#define OV_ENTER_PUSHED(m_callee)                                                      \
	{                                                                                  \
		if (_ERR_UNLIKELY(_ov_call_depth >= OVScriptLanguage::MAX_CALL_DEPTH)) {       \
			code = (m_callee)->_code_ptr;                                              \
			opcode_limit = OPCODE_MAX;                                                 \
			ip = 0;                                                                    \
			line = (m_callee)->_initial_line;                                          \
			err_text = "Stack overflow: too many nested script calls.";                \
			_ov_report_error(fn, p_instance, script_class, line, err_text);            \
			err_text = String();                                                       \
			goto frame_end;                                                            \
		}                                                                              \
		_ov_call_depth++;                                                              \
		if (_ERR_UNLIKELY(!fast_paths || !(m_callee)->_exec_ptr)) {                    \
			code = (m_callee)->_code_ptr;                                              \
			opcode_limit = OPCODE_MAX;                                                 \
			ip = (m_callee)->_run_entry_ip;                                            \
			line = (m_callee)->_run_entry_line;                                        \
		} else {                                                                       \
			code = (m_callee)->_exec_ptr;                                              \
			opcode_limit = OPCODE_EXEC_MAX;                                            \
			ip = (m_callee)->_exec_entry_ip;                                           \
			line = (m_callee)->_exec_entry_line;                                       \
		}                                                                              \
		OV_NEXT;                                                                       \
	}

// `var w = words[i]` (GET_ASSIGN_IN_FORM at p_words) of a string array (what
// `split` gives) at an int index in range: the element copied from its
// block straight into the ASSIGN's target and the temporary p_tmp left as it
// was, as _get_borrowed does for a string read out of an array, so p_tmp
// must hold a plain value or a string. 7, the words of both steps; 0, with
// nothing written, for anything else (an index out of range, which the
// stored GET reports).
__attribute__((noinline)) int OVFunction::_text_element_assigned(const int32_t *p_words, const Variant *p_array, const Variant *p_index, const Variant *p_tmp, const OVInstance *p_instance, Variant *p_stack) const {
	if (p_index->get_type() != Variant::INT || (!_ov_is_plain(p_tmp) && p_tmp->get_type() != Variant::STRING)) {
		return 0;
	}
	int count = 0;
	const String *const elements = const_cast<Variant *>(p_array)->_string_array_unchecked()._peek_elements(&count);
	const int32_t at = p_index->_int_unchecked();
	if (!elements || at < 0 || at >= count) {
		return 0;
	}
	Variant *const dst = const_cast<Variant *>(_ov_operand_in_place(p_words[5], p_stack, this, p_instance));
	if (!dst) {
		return 0;
	}
	if (dst->get_type() == Variant::STRING) {
		dst->_string_unchecked() = elements[at];
		return 7;
	}
	// Copied before what the target held goes, as the stored ASSIGN's
	// copy does: the target may be the slot that holds the array.
	Variant made(elements[at]);
	_ov_swap(*dst, made);
	return 7;
}

// `var r = records[i]` of a list or dictionary (see its definition, after
// the dispatch loop's).
__attribute__((noinline)) static void _ov_record_read_pair(int32_t p_opcode, Variant *p_tmp, Variant *p_dst, const Variant &p_src);

// GET_ASSIGN_IN_FORM or GET_ASSIGN_ONCE_IN_FORM (`var w = names[i]`) or
// GET_AS_INDEX_IN_FORM (`d[names[i]]`) at p_words whose first GET found
// p_element, a text or a plain value (or, copied into a local, a list or a
// dictionary), in a list: the two steps as
// _get_borrowed runs them, with the target (and the second GET's
// container) in stack slots, without that function's tests of the other
// forms. The element is copied into the target, or looked up where it lies
// in the second container and what that holds copied into the second
// GET's target; the temporary, which must hold a plain value or a text, is
// left as it was (for a copy, a list or dictionary another value holds too
// is dropped there: see _ov_temporary_unseen). 7 or 8, the words run; 0,
// with nothing written, for
// anything else (a missing key among it), which _get_borrowed decides.
static int _ov_element_borrowed_whole(const int32_t *p_words, Variant *p_stack, const Variant &p_element);

// The commonest of them first, in a step of its own with few registers: a
// number, a bool or nil read out of a list into a local that holds one
// (`var x = queue[head]`), or a text into a local that holds a text or one
// of those (`var name = names[i]`), the temporary holding one of those,
// which the copy leaves as it was: the bits copied, or the text shared,
// and 7. A target out of the stack is 0, as for the whole step; anything
// else goes on to the whole step.
static __attribute__((noinline)) int _ov_element_borrowed(const int32_t *p_words, Variant *p_stack, const Variant &p_element) {
	if ((uint32_t)p_element.get_type() <= (uint32_t)Variant::STRING && p_words[0] != OVFunction::OPCODE_GET_AS_INDEX_IN_FORM) {
		if (p_words[5] >= 0) {
			return 0;
		}
		const Variant *const tmp = _ov_slot(p_stack, p_words[3]);
		Variant *const dst = _ov_slot(p_stack, p_words[5]);
		if ((uint32_t)tmp->get_type() <= (uint32_t)Variant::STRING) {
			if (p_element.get_type() != Variant::STRING) {
				if ((uint32_t)dst->get_type() <= (uint32_t)Variant::REAL) {
					memcpy((void *)dst, (const void *)&p_element, sizeof(Variant));
					return 7;
				}
			} else if (dst->get_type() == Variant::STRING) {
				dst->_string_unchecked() = p_element._string_unchecked();
				return 7;
			} else if ((uint32_t)dst->get_type() <= (uint32_t)Variant::REAL) {
				new (dst) Variant(p_element._string_unchecked());
				return 7;
			}
		}
	}
	return _ov_element_borrowed_whole(p_words, p_stack, p_element);
}

static __attribute__((noinline)) int _ov_element_borrowed_whole(const int32_t *p_words, Variant *p_stack, const Variant &p_element) {
	Variant *const tmp = _ov_slot(p_stack, p_words[3]);
	if (p_words[0] == OVFunction::OPCODE_GET_ASSIGN_BORROW_IN_FORM) {
		// A local that borrowed the element the round before takes its
		// count first: these steps write it as any slot.
		_ov_borrow_settle_slot(_ov_slot(p_stack, p_words[5]));
	}
	if (p_element.get_type() == Variant::DICTIONARY || p_element.get_type() == Variant::ARRAY) {
		// A record read out of a list into a local (`var it = bag[i]`):
		// both steps as _get_borrowed runs them for such an element.
		if (p_words[0] == OVFunction::OPCODE_GET_AS_INDEX_IN_FORM || p_words[5] >= 0) {
			return 0;
		}
		_ov_record_read_pair(p_words[0], tmp, _ov_slot(p_stack, p_words[5]), p_element);
		return 7;
	}
	if (!_ov_is_plain(&p_element) && p_element.get_type() != Variant::STRING) {
		return 0;
	}
	if (p_words[0] != OVFunction::OPCODE_GET_AS_INDEX_IN_FORM) {
		// A list the temporary still holds from an earlier read, which a
		// local keeps (`var l = d[k]` in the last round), is dropped as the
		// stored GET drops it.
		if (p_words[5] >= 0 || !_ov_temporary_unseen(tmp)) {
			return 0;
		}
		_ov_assign_read_text_out(_ov_slot(p_stack, p_words[5]), p_element);
		return 7;
	}
	if (!_ov_is_plain(tmp) && tmp->get_type() != Variant::STRING) {
		return 0;
	}
	if (p_words[5] >= 0 || p_words[7] >= 0) {
		return 0;
	}
	const Variant *const found = _ov_direct_element(_ov_slot(p_stack, p_words[5]), &p_element);
	if (!found) {
		return 0;
	}
	// An object for `var e = d[a[i]]`: _get_borrowed takes the ASSIGN too.
	// A record (`var q = quests[ids[i]]`): the second GET and the ASSIGN
	// in one step, as for a record read out of a list above.
	const int32_t get2 = p_words[4];
	if ((get2 == OVFunction::OPCODE_GET_ASSIGN_IN_FORM || get2 == OVFunction::OPCODE_GET_ASSIGN_ONCE_IN_FORM) && p_words[9] < 0) {
		if (_ov_counted(found)) {
			return 0;
		}
		if (found->get_type() == Variant::DICTIONARY || found->get_type() == Variant::ARRAY) {
			_ov_record_read_pair(get2, _ov_slot(p_stack, p_words[7]), _ov_slot(p_stack, p_words[9]), *found);
			return 11;
		}
	}
	_ov_assign_read_text_out(_ov_slot(p_stack, p_words[7]), *found);
	return 8;
}

// GET_ASSIGN_IN_FORM or GET_ASSIGN_ONCE_IN_FORM (`var l = lists[k]`) at
// p_words, of a dictionary p_dict at an int key p_key, both in stack slots,
// into a stack slot: the value found (by the int table where it holds the
// key) goes into the local as _get_borrowed puts it there, a text or a
// plain value straight over a temporary whose value no script sees, a list,
// a dictionary or an object with the GET's copy too, without that
// function's frame and its tests of the other forms. 7, the words of both
// steps; 0, with nothing written, for anything else (a missing key),
// which _get_borrowed decides.
static __attribute__((noinline)) int _ov_dictionary_int_read(const int32_t *p_words, const Variant *p_dict, const Variant *p_key, Variant *p_stack) {
	if (p_words[0] == OVFunction::OPCODE_GET_AS_INDEX_IN_FORM || p_words[5] >= 0) {
		return 0;
	}
	const Variant *const found = _ov_direct_element(p_dict, p_key);
	if (!found) {
		return 0;
	}
	Variant *const tmp = _ov_slot(p_stack, p_words[3]); // the form checked it is a stack slot
	Variant *const dst = _ov_slot(p_stack, p_words[5]);
	if (!_ov_is_plain(found) && found->get_type() != Variant::STRING) {
		_ov_assign_read_pair(_ov_unborrowed_form(p_words[0]), tmp, dst, *found);
		return 7;
	}
	if (!_ov_temporary_unseen(tmp)) {
		return 0;
	}
	_ov_assign_read_text_out(dst, *found);
	return 7;
}

// GET_AS_INDEX_IN_FORM and GET_ASSIGN_IN_FORM at p_words (see
// OV_EXEC_OPCODE_LIST): the words both instructions take when it ran them,
// those of the first alone when it ran only that one, 0 when it wrote
// nothing and the stored GET must run. The element the
// first GET finds stays where it lies in its container: the second lookup
// (`d[a[i]]`) hashes and compares it and runs no script, and what the
// temporary held is dropped only after that lookup, so it must be a value
// whose release runs nothing either (the stored path drops it first). A
// copy (`x = a[i]`, or the second lookup's result when it goes anywhere
// but the temporary) goes straight to its target and leaves the temporary
// as it was, so the element and what the temporary held must both be
// values whose lifetime no script sees: plain values and strings, whose
// release runs nothing and which no weak reference or notification
// follows; a list or dictionary that another value holds too is dropped
// from the temporary first, which frees nothing (see
// _ov_temporary_unseen).
__attribute__((noinline)) int OVFunction::_get_borrowed(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const {
	// A pooled array of numbers, vectors or colours and an int index in
	// stack slots first, without a frame (see _ov_pool_element_assigned,
	// which the test in _get_borrowed_rest would reach too); everything
	// else in _get_borrowed_rest, whose frame this step does not pay. A
	// local that borrowed the element the round before takes its count
	// first: these steps write it as any slot.
	if (p_words[0] == OPCODE_GET_ASSIGN_BORROW_IN_FORM) {
		_ov_borrow_settle_slot(_ov_slot(p_stack, p_words[5]));
	}
	if ((p_words[1] & p_words[2]) < 0) {
		const Variant *const array = _ov_slot(p_stack, p_words[1]);
		const Variant *const at = _ov_slot(p_stack, p_words[2]);
		if (array->get_type() >= Variant::INT_ARRAY && array->get_type() != Variant::STRING_ARRAY && at->get_type() == Variant::INT && _ov_is_plain(_ov_slot(p_stack, p_words[3]))) {
			return _ov_pool_element_assigned(p_words, array, at, this, p_instance, p_stack);
		}
		// A dictionary's value under an int key read into a local, the same
		// way (see _ov_dictionary_int_read); packed int values, which have
		// no slot, go on to GET_IN_FORM as before.
		if (array->get_type() == Variant::DICTIONARY && at->get_type() == Variant::INT && !array->_dictionary_unchecked()._dense_is_packed()) {
			return _get_borrowed_int_key(p_words, array, at, p_instance, p_stack);
		}
	}
	return _get_borrowed_rest(p_words, p_instance, p_stack);
}

__attribute__((noinline)) int OVFunction::_get_borrowed_int_key(const int32_t *p_words, const Variant *p_dict, const Variant *p_key, const OVInstance *p_instance, Variant *p_stack) const {
	const int words = _ov_dictionary_int_read(p_words, p_dict, p_key, p_stack);
	return words ? words : _get_borrowed_rest(p_words, p_instance, p_stack);
}

__attribute__((noinline)) int OVFunction::_get_borrowed_rest(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const {
	// A stack slot, a constant or a member in range; anything else takes
	// the stored path.
	auto operand = [&](int32_t p_word) -> Variant * {
		return const_cast<Variant *>(_ov_operand_in_place(p_word, p_stack, this, p_instance));
	};
	Variant *const tmp = _ov_slot(p_stack, p_words[3]); // the form checked it is a stack slot
	const bool copied = p_words[0] != OPCODE_GET_AS_INDEX_IN_FORM; // GET_ASSIGN_IN_FORM or GET_ASSIGN_ONCE_IN_FORM
	if (!copied && !_ov_is_plain(tmp) && tmp->get_type() != Variant::STRING) {
		return 0;
	}
	const Variant *const src = operand(p_words[1]);
	const Variant *const index = src ? operand(p_words[2]) : nullptr;
	const Variant *const found = index ? _ov_direct_element(src, index) : nullptr;
	if (!found) {
		if (index && index->get_type() == Variant::INT && src->get_type() >= Variant::INT_ARRAY && src->get_type() != Variant::STRING_ARRAY && _ov_is_plain(tmp)) {
			return _ov_pool_element_assigned(p_words, src, index, this, p_instance, p_stack);
		}
		return copied && index && src->get_type() == Variant::STRING_ARRAY ? _text_element_assigned(p_words, src, index, tmp, p_instance, p_stack) : 0;
	}
	// Into the temporary the stored path would copy the element to, the
	// second GET writing it too, or into another target.
	const bool shared_tmp = p_words[0] == OPCODE_GET_AS_INDEX_IN_FORM && p_words[7] == p_words[3];
	if (!shared_tmp && !_ov_is_plain(found) && found->get_type() != Variant::STRING) {
		// An object read out of a list, the commonest such element: the
		// GET and the ASSIGN after it as _ov_assign_read_twice runs them
		// when the ASSIGN writes a stack slot (which no release can move),
		// or the first GET alone, as GET_IN_FORM runs it, and the next
		// instruction as it is.
		Variant *const dst = copied && p_words[5] < 0 ? _ov_slot(p_stack, p_words[5]) : nullptr;
		if (dst) {
			// A record (`var it = shop[name]`) as _ov_element_borrowed
			// reads a list's.
			if (found->get_type() == Variant::DICTIONARY || found->get_type() == Variant::ARRAY) {
				_ov_record_read_pair(p_words[0], tmp, dst, *found);
			} else {
				_ov_assign_read_pair(_ov_unborrowed_form(p_words[0]), tmp, dst, *found);
			}
			return 7;
		}
		_ov_assign_read(tmp, *found);
		return 4;
	}
	if (p_words[0] == OPCODE_GET_AS_INDEX_IN_FORM) {
		if (!_ov_is_plain(tmp) && tmp->get_type() != Variant::STRING) {
			return 0;
		}
		const Variant *const src2 = operand(p_words[5]);
		const Variant *const found2 = src2 ? _ov_direct_element(src2, found) : nullptr;
		Variant *const dst = found2 ? operand(p_words[7]) : nullptr;
		if (!dst) {
			return 0;
		}
		const int32_t get2 = p_words[4];
		if ((get2 == OPCODE_GET_ASSIGN_IN_FORM || get2 == OPCODE_GET_ASSIGN_ONCE_IN_FORM) && p_words[7] < 0 && p_words[9] < 0) {
			// `var e = d[a[i]]` for an object, or for a record (`var q =
			// quests[ids[i]]`): the second GET and the ASSIGN after it in
			// one step, as GET_ASSIGN_IN_FORM runs them (the form checked
			// its temporary is a stack slot), a record as
			// _ov_element_borrowed runs a list's.
			if (_ov_counted(found2)) {
				_ov_assign_read_pair(_ov_unborrowed_form(get2), dst, _ov_slot(p_stack, p_words[9]), *found2);
				return 11;
			}
			if (found2->get_type() == Variant::DICTIONARY || found2->get_type() == Variant::ARRAY) {
				_ov_record_read_pair(get2, dst, _ov_slot(p_stack, p_words[9]), *found2);
				return 11;
			}
		}
		_ov_assign_read_text_out(dst, *found2);
		return 8;
	}
	Variant *const dst = operand(p_words[5]);
	if (!dst || !_ov_temporary_unseen(tmp)) {
		return 0;
	}
	_ov_assign_read_text_out(dst, *found);
	return 7;
}

// `a + b` (OPERATOR_ADD at p_words, marked _OV_JOIN_TAKES_LEFT: a is a
// temporary that the step itself overwrites, or that no step reads again
// before writing it) of two strings:
// a's text is taken out of its slot (left the empty string) and grows in
// place where no other string shares it, as `s += t` grows s (see
// op_string_append), instead of a new text made from both; the result goes
// into the target as the stored operator puts it there, the old value
// dropped after the result is made. False, with nothing changed, for
// operands of other kinds, under a debugger (whose views show the slot),
// and where the stored operator must run (a length past the limit, no
// memory), which reports it.
static __attribute__((noinline)) bool _ov_string_join_taking(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
	Variant *const a = _ov_slot(p_stack, p_words[2]);
	const Variant *const b = _ov_operand_in_place(p_words[3], p_stack, p_fn, p_instance);
	Variant *const dst = b ? const_cast<Variant *>(_ov_operand_in_place(p_words[4], p_stack, p_fn, p_instance)) : nullptr;
	if (!dst || a == b || a->get_type() != Variant::STRING || b->get_type() != Variant::STRING || ScriptDebugger::get_singleton()) {
		return false;
	}
	const String &t = b->_string_unchecked();
	if ((int64_t)a->_string_unchecked().length() + t.length() + 1 > (int64_t)INT32_MAX) {
		return false;
	}
	String joined = std::move(a->_string_unchecked());
	String r = std::move(joined) + t;
	if (_ERR_UNLIKELY(r.empty() && !(joined.empty() && t.empty()))) {
		a->_string_unchecked() = std::move(joined);
		return false;
	}
	if (dst->get_type() == Variant::STRING) {
		dst->_string_unchecked() = std::move(r);
		return true;
	}
	Variant made{ String() };
	made._string_unchecked() = std::move(r);
	_ov_swap(*dst, made);
	return true;
}

// Any other `a + b` of two strings into *p_dst: the joined text made at its
// length in one block, as the stored operator makes it, then put into the
// target, whose old value goes after (p_dst may be a or b). False, with
// nothing changed, for operands of other kinds and where the stored
// operator must run (a length past the limit, no memory), which reports it.
static bool _ov_string_join_made(const Variant *p_a, const Variant *p_b, Variant *p_dst) {
	if (p_a->get_type() != Variant::STRING || p_b->get_type() != Variant::STRING) {
		return false;
	}
	const String &a = p_a->_string_unchecked();
	const String &b = p_b->_string_unchecked();
	if ((int64_t)a.length() + b.length() + 1 > (int64_t)INT32_MAX) {
		return false;
	}
	String r = a + b;
	if (_ERR_UNLIKELY(r.empty() && !(a.empty() && b.empty()))) {
		return false;
	}
	if (p_dst->get_type() == Variant::STRING) {
		p_dst->_string_unchecked() = std::move(r);
		return true;
	}
	Variant made{ String() };
	made._string_unchecked() = std::move(r);
	_ov_swap(*p_dst, made);
	return true;
}

// `x + "-"` marked _OV_JOIN_DEFERS_RIGHT at p_words, x a text in a stack
// slot or a constant: x's text is put into the result slot (taken where
// the step is marked _OV_JOIN_TAKES_LEFT, else shared) and the literal
// left for the later `+` that reads the slot (marked
// _OV_JOIN_COMPLETES_LEFT), which joins it with its own right operand in
// one block; only that step reads the slot, and every way from here
// reaches it or ends the call, so the slot's text is seen only there. The
// slot's old value goes as the stored step's exchange drops it. False,
// with nothing changed, where the stored step must run: x not a text
// (which the stored step reports), a join past the length limit (which
// it reports too), or a debugger, whose views show the slot: then the
// later step finds the whole text there, as it finds one whenever a
// debugger is on (see _ov_join_pending).
static bool _ov_string_join_deferred(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
	Variant *const a = const_cast<Variant *>(_ov_operand_in_place(p_words[2], p_stack, p_fn, p_instance));
	const Variant *const b = _ov_operand_in_place(p_words[3], p_stack, p_fn, p_instance);
	if (!a || !b || a->get_type() != Variant::STRING || b->get_type() != Variant::STRING || ScriptDebugger::get_singleton() ||
	    (int64_t)a->_string_unchecked().length() + b->_string_unchecked().length() + 1 > (int64_t)INT32_MAX) {
		return false;
	}
	Variant *const dst = _ov_slot(p_stack, p_words[4]);
	if (dst == a) {
		return true;
	}
	const intptr_t ip = p_words - p_fn->_exec_ptr;
	const bool take = (p_fn->_exec_aux[ip + 4] & _OV_JOIN_TAKES_LEFT) && p_words[2] < 0;
	if (dst->get_type() == Variant::STRING) {
		if (take) {
			dst->_string_unchecked() = std::move(a->_string_unchecked());
		} else {
			dst->_string_unchecked() = a->_string_unchecked();
		}
		return true;
	}
	Variant made{ String() };
	if (take) {
		made._string_unchecked() = std::move(a->_string_unchecked());
	} else {
		made._string_unchecked() = a->_string_unchecked();
	}
	_ov_swap(*dst, made);
	return true;
}

// The literal that the `+` marked _OV_JOIN_DEFERS_RIGHT left for the step
// at p_words (marked _OV_JOIN_COMPLETES_LEFT) to join after its left text;
// null under a debugger, where the earlier step made the whole text.
static const Variant *_ov_join_pending(const OVFunction *p_fn, const int32_t *p_words, intptr_t p_ip, Variant *p_stack) {
	if (ScriptDebugger::get_singleton()) {
		return nullptr;
	}
	const Variant *const literal = _ov_operand_in_place(p_fn->_exec_aux[p_ip + 2], p_stack, p_fn, nullptr);
	return literal && literal->get_type() == Variant::STRING ? literal : nullptr;
}

// A `+` of a deferred join at p_words, p_ip its position, about to run
// another way than _ov_string_add's: the one marked _OV_JOIN_DEFERS_RIGHT
// deferred as there (5 words; 0 where the stored step must run); before
// the one marked _OV_JOIN_COMPLETES_LEFT runs, the deferred literal joined
// to the text its left operand's slot holds, so that the slot holds what
// the stored steps left there (0: the step then runs as it would).
static __attribute__((noinline, cold)) int _ov_join_settle(const OVFunction *p_fn, const int32_t *p_words, intptr_t p_ip, const OVInstance *p_instance, Variant *p_stack) {
	if (p_fn->_exec_aux[p_ip + 4] & _OV_JOIN_DEFERS_RIGHT) {
		return _ov_string_join_deferred(p_fn, p_words, p_instance, p_stack) ? 5 : 0;
	}
	const Variant *const literal = _ov_join_pending(p_fn, p_words, p_ip, p_stack);
	Variant *const left = p_words[2] < 0 ? _ov_slot(p_stack, p_words[2]) : nullptr;
	if (literal && left && left->get_type() == Variant::STRING) {
		left->_string_unchecked() += literal->_string_unchecked();
	}
	return 0;
}

// A chain of p_steps `+` steps at p_words (marked _OV_JOIN_HEADS_CHAIN at
// its head), each after the first taking the one before's result
// as its left operand, on texts only: the last step's text made at its
// whole length in one block, with p_pending (a text, or null) joined right
// after the head's left operand (see _ov_string_join_deferred), where the steps one by one make a text per
// step and copy it again into a larger block at the next. The results
// before the last are read by no step but the next (the marks say so), so
// their stack slots are left holding nothing to read: an empty text where
// they held a text, their plain value otherwise. The head's left operand is
// taken as _ov_string_join_taking takes it where the head is so marked. The
// last result goes into its target as _ov_string_join_made puts it there.
// The words run (5 a step), or 0 with nothing changed where any operand is
// not a text, a result slot holds a value whose release could run code, the
// length passes the limit, memory runs out, or a debugger's views show the
// slots: then the steps run one by one, and the one the stored path stops
// at reports it.
static __attribute__((noinline)) int _ov_string_chain(const OVFunction *p_fn, const int32_t *p_words, intptr_t p_ip, int p_steps, const Variant *p_pending, const OVInstance *p_instance,
		Variant *p_stack) {
	const Variant *pieces[_OV_JOIN_CHAIN_MAX + 2];
	pieces[0] = _ov_operand_in_place(p_words[2], p_stack, p_fn, p_instance);
	if (!pieces[0] || pieces[0]->get_type() != Variant::STRING || ScriptDebugger::get_singleton()) {
		return 0;
	}
	int64_t length = pieces[0]->_string_unchecked().length();
	int count = 1;
	if (p_pending) {
		pieces[count++] = p_pending;
		length += p_pending->_string_unchecked().length();
	}
	for (int i = 0; i < p_steps; i++) {
		const int32_t *const step = p_words + 5 * i;
		if (step[0] != OVFunction::OPCODE_OPERATOR_ADD && step[0] != OVFunction::OPCODE_OPERATOR_ADD_SET) {
			return 0;
		}
		const Variant *const right = _ov_operand_in_place(step[3], p_stack, p_fn, p_instance);
		if (!right || right->get_type() != Variant::STRING) {
			return 0;
		}
		if (i + 1 < p_steps) {
			const Variant *const between = _ov_slot(p_stack, step[4]);
			if (!between->_is_pod() && between->get_type() != Variant::STRING) {
				return 0;
			}
		}
		pieces[count++] = right;
		length += right->_string_unchecked().length();
	}
	const int32_t *const last = p_words + 5 * (p_steps - 1);
	Variant *const dst = const_cast<Variant *>(_ov_operand_in_place(last[4], p_stack, p_fn, p_instance));
	if (!dst || length + 1 > (int64_t)INT32_MAX) {
		return 0;
	}
	// The head's left text grows in place when it is a temporary of its own
	// that no other operand is (its block then has no other reader).
	Variant *const head = const_cast<Variant *>(pieces[0]);
	bool taken = (p_fn->_exec_aux[p_ip + 4] & _OV_JOIN_TAKES_LEFT) && p_words[2] < 0;
	for (int i = 1; taken && i < count; i++) {
		taken = pieces[i] != head;
	}
	String joined;
	const int kept = head->_string_unchecked().length();
	if (length == kept) {
		joined = head->_string_unchecked(); // every right operand empty
	} else {
		if (taken) {
			joined = std::move(head->_string_unchecked());
		} else {
			joined = head->_string_unchecked();
		}
		if (joined.resize((int)length + 1) != OK) {
			if (taken) {
				head->_string_unchecked() = std::move(joined);
			}
			return 0;
		}
		CharType *const w = &joined[0]; // a block of this text alone, just made
		int at = kept;
		for (int i = 1; i < count; i++) {
			const String &piece = pieces[i]->_string_unchecked();
			const int n = piece.length();
			if (n) {
				memcpy(w + at, piece.ptr(), sizeof(CharType) * n);
				at += n;
			}
		}
		w[at] = 0;
	}
	for (int i = 0; i + 1 < p_steps; i++) {
		Variant *const between = _ov_slot(p_stack, p_words[5 * i + 4]);
		if (between->get_type() == Variant::STRING && between != dst) {
			between->_string_unchecked() = String();
		}
	}
	if (dst->get_type() == Variant::STRING) {
		dst->_string_unchecked() = std::move(joined);
	} else {
		Variant made{ String() };
		made._string_unchecked() = std::move(joined);
		_ov_swap(*dst, made);
	}
	return 5 * p_steps;
}

// _ov_string_join_made of the step at p_words, out of line, for the marked
// joins' last way (see _ov_string_join_chained): 5 words, or 0 where the
// stored step must run.
static __attribute__((noinline)) int _ov_string_join_made_apart(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
	const Variant *const a = _ov_operand_in_place(p_words[2], p_stack, p_fn, p_instance);
	const Variant *const b = _ov_operand_in_place(p_words[3], p_stack, p_fn, p_instance);
	Variant *const tmp = const_cast<Variant *>(_ov_operand_in_place(p_words[4], p_stack, p_fn, p_instance));
	return _ov_string_join_made(a, b, tmp) ? 5 : 0;
}

// `a + b` of _ov_string_add at the head of a chain of joins (marked
// _OV_JOIN_HEADS_CHAIN), or marked _OV_JOIN_DEFERS_RIGHT or
// _OV_JOIN_COMPLETES_LEFT: the deferred join as _ov_string_join_deferred
// leaves it; the chain made at once (with the deferred literal first where
// the step completes one); else this step alone as _ov_string_add runs it,
// a deferred literal joined to its left text first. Out of
// _ov_string_add, whose other joins then keep their short path.
static __attribute__((noinline)) int _ov_string_join_chained(const OVFunction *p_fn, const int32_t *p_words, intptr_t p_ip, const OVInstance *p_instance, Variant *p_stack) {
	const int32_t mark = p_fn->_exec_aux[p_ip + 4];
	if (mark & _OV_JOIN_DEFERS_RIGHT) {
		return _ov_string_join_deferred(p_fn, p_words, p_instance, p_stack) ? 5 : 0;
	}
	if (mark & _OV_JOIN_COMPLETES_LEFT) {
		const Variant *const pending = _ov_join_pending(p_fn, p_words, p_ip, p_stack);
		const int words = pending ? _ov_string_chain(p_fn, p_words, p_ip, p_fn->_exec_aux[p_ip + 1], pending, p_instance, p_stack) : 0;
		if (words) {
			return words;
		}
		_ov_join_settle(p_fn, p_words, p_ip, p_instance, p_stack);
	} else if (p_words[0] == OVFunction::OPCODE_OPERATOR_ADD) {
		const int words = _ov_string_chain(p_fn, p_words, p_ip, p_fn->_exec_aux[p_ip + 1], nullptr, p_instance, p_stack);
		if (words) {
			return words;
		}
	}
	if ((mark & _OV_JOIN_TAKES_LEFT) && _ov_string_join_taking(p_fn, p_words, p_instance, p_stack)) {
		return 5;
	}
	return _ov_string_join_made_apart(p_fn, p_words, p_instance, p_stack);
}

// The string steps of OPERATOR_ADD (op_string_append) at p_words, p_ip its
// position, out of the dispatch loop: `s += t` or `s = s + t` on two
// strings, with s a local or a member, grows s in place while its text is
// not shared (amortised, instead of a copy of the whole text per step; see
// _ov_string_append_in_place). The temporary the stored path leaves holding
// the result is left nil instead (the compiler never reads it again), so
// s's text stays unshared; only a plain value there is dropped, so nothing
// runs foreign code meanwhile. Any other `a + b` may take a's text (see
// _ov_string_join_taking) or is made in one block (see
// _ov_string_join_made). The words run: 8 for the first, with the ASSIGN;
// 5 for the second; 0, with nothing changed, where the stored operator must
// run.
static __attribute__((noinline)) int _ov_string_add(const OVFunction *p_fn, const int32_t *p_words, intptr_t p_ip, const OVInstance *p_instance, Variant *p_stack) {
	Variant *const a = const_cast<Variant *>(_ov_operand_in_place(p_words[2], p_stack, p_fn, p_instance));
	const Variant *const b = a ? _ov_operand_in_place(p_words[3], p_stack, p_fn, p_instance) : nullptr;
	Variant *const tmp = b ? const_cast<Variant *>(_ov_operand_in_place(p_words[4], p_stack, p_fn, p_instance)) : nullptr;
	if (!tmp) {
		return 0;
	}
	if (p_ip + 8 <= p_fn->_code_size && (p_words[5] == OVFunction::OPCODE_ASSIGN || p_words[5] == OVFunction::OPCODE_ASSIGN_IN_FORM) && p_words[6] == p_words[2] &&
	    p_words[7] == p_words[4] && tmp != a && tmp != b && tmp->_is_pod()) {
		return _ov_string_append_in_place(a, b, tmp) ? 8 : 0;
	}
	const int32_t mark = p_fn->_exec_aux ? p_fn->_exec_aux[p_ip + 4] : 0;
	if (mark == _OV_JOIN_TAKES_LEFT && _ov_string_join_taking(p_fn, p_words, p_instance, p_stack)) {
		return 5;
	}
	if (mark & ~_OV_JOIN_TAKES_LEFT) {
		return _ov_string_join_chained(p_fn, p_words, p_ip, p_instance, p_stack);
	}
	return _ov_string_join_made(a, b, tmp) ? 5 : 0;
}

// The slot Dictionary::operator[] gives for p_key in p_dict, for SET_IN_FORM:
// a text key held in a small map under its own text buffer (a record's
// field written under a literal name, `a["price"] = v`) found in line
// first, where the record is this copy's own or shared, so that the write
// goes in place as operator[]'s would; every other key, a new one
// included, through operator[].
static __attribute__((noinline)) Variant *_ov_dictionary_slot(Dictionary &p_dict, const Variant &p_key) {
	const Variant *const found = p_key.get_type() == Variant::STRING ? p_dict._text_found(p_key) : nullptr;
	if (found && (p_dict._shared_record() || !p_dict._held_elsewhere())) {
		return const_cast<Variant *>(found);
	}
	return &p_dict[p_key];
}

// The slot of a text key p_key (a name's or a literal's) that the record's
// write would give, where Dictionary::_text_found finds it in line in a
// record this copy may write in place; else null.
static _FORCE_INLINE_ Variant *_ov_text_slot_found(Dictionary &p_dict, const Variant &p_key) {
	return p_dict._shared_record() || !p_dict._held_elsewhere() ? const_cast<Variant *>(p_dict._text_found(p_key)) : nullptr;
}

// The rest of a text key's write lookup, out of line: Dictionary::_text_slot,
// then operator[] for a key the record lacks.
static __attribute__((noinline)) Variant *_ov_text_slot_written(Dictionary &p_dict, const Variant &p_key) {
	Variant *const slot = p_dict._text_slot(p_key);
	return slot ? slot : &p_dict[p_key];
}

// `d["name"]` (GET_NAMED_MEMBER at p_words) on a dictionary p_dict (the
// operand in place; the caller tested its kind) read into its stack slot:
// the value under the name's text, looked up with the key made once
// (`name_keys`) where the stored path makes one on every read; false, with
// nothing written, for anything else (a target that is no stack slot, a
// missing key, which the stored path reports). The old value of the target
// goes after the copy, as the stored path's swap drops it.
static __attribute__((noinline)) bool _ov_dictionary_get_named(const int32_t *p_words, const OVFunction *p_fn, const Variant *p_dict, Variant *p_stack) {
	if (p_words[3] >= 0) {
		return false;
	}
	const Variant *const found = p_dict->_dictionary_unchecked()._text_getptr(p_fn->_name_keys_ptr[p_words[2]]);
	if (!found) {
		return false;
	}
	// A plain value over a plain one copied here, so that this part keeps
	// no frame; a text (a record's name) goes into a slot that holds one or
	// nothing to release without the general copy and its clear.
	Variant *const dst = _ov_slot(p_stack, p_words[3]);
	if (_ov_is_plain(found) && _ov_is_plain(dst)) {
		memcpy((void *)dst, (const void *)found, sizeof(Variant));
		return true;
	}
	_ov_read_text_out(dst, *found);
	return true;
}

// `d.name = v` (SET_NAMED_MEMBER at p_words) on a dictionary (the caller
// tested its kind): as the stored
// path's Variant::set writes it, under the key made once; false, with
// nothing written, for another kind of base or an operand out of place.
static __attribute__((noinline)) bool _ov_dictionary_set_named(const int32_t *p_words, const OVFunction *p_fn, const OVInstance *p_instance, Variant *p_stack) {
	Variant *const p_dict = const_cast<Variant *>(_ov_operand_in_place(p_words[1], p_stack, p_fn, p_instance));
	const Variant *const p_value = p_dict ? _ov_operand_in_place(p_words[3], p_stack, p_fn, p_instance) : nullptr;
	if (!p_value || p_dict->get_type() != Variant::DICTIONARY) {
		return false;
	}
	Dictionary &d = p_dict->_dictionary_unchecked();
	const Variant &key = p_fn->_name_keys_ptr[p_words[2]];
	Variant *slot = _ov_text_slot_found(d, key);
	if (!slot) {
		slot = _ov_text_slot_written(d, key);
	}
	if (_ov_is_plain(slot) && _ov_is_plain(p_value)) {
		memcpy((void *)slot, (const void *)p_value, sizeof(Variant));
		return true;
	}
	*slot = *p_value;
	return true;
}

// `a extends b` into *p_dst; false with r_err set for an operand it refuses.
// Out of line: the dispatch loop's registers stay as they are.
static __attribute__((noinline)) bool _ov_extends_test(const Variant *a, const Variant *b, Variant *dst, String &r_err) {
	if (a->get_type() != Variant::OBJECT || a->operator Object *() == nullptr) {
		r_err = "Left operand of 'extends' is not an instance of anything.";
		return false;
	}
	if (b->get_type() != Variant::OBJECT || b->operator Object *() == nullptr) {
		r_err = "Right operand of 'extends' is not a class.";
		return false;
	}
	Object *obj_A = *a;
	Object *obj_B = *b;
	if (!ObjectDB::instance_validate(obj_A)) {
		r_err = "Left operand of 'extends' is a previously freed instance.";
		return false;
	}
	if (!ObjectDB::instance_validate(obj_B)) {
		r_err = "Right operand of 'extends' is a previously freed instance.";
		return false;
	}
	OVScript *scr_B = obj_B->cast_to<OVScript>();
	bool extends_ok = false;
	if (scr_B) {
		ScriptInstance *si = obj_A->get_script_instance();
		if (si && si->get_language() == OVScriptLanguage::get_singleton()) {
			OVScript *cmp = static_cast<OVInstance *>(si)->script.ptr();
			while (cmp) {
				if (cmp == scr_B) {
					extends_ok = true;
					break;
				}
				cmp = cmp->_base;
			}
		}
	} else {
		OVNativeClass *nc = obj_B->cast_to<OVNativeClass>();
		if (!nc) {
			r_err = _ov_join("Right operand of 'extends' is not a class (type: '", obj_B->get_type(), "').");
			return false;
		}
		extends_ok = ObjectTypeDB::is_type(obj_A->get_type_name(), nc->get_name());
	}
	*dst = extends_ok;
	return true;
}

// Whether a stored operand word names a stack slot of the running call or a
// constant: a value no script run from the call can change.
static _FORCE_INLINE_ bool _ov_operand_fixed(int32_t p_word) {
	return p_word < 0 || ((uint32_t)p_word >> OVFunction::ADDR_BITS) == OVFunction::ADDR_CONST;
}

// A fused comparison and jump of two numbers at p_ip whose temporary holds a
// value to release: the comparison as the stored OPERATOR makes it, from the
// stored words, its result then written over the temporary (the old value
// released after the result is made, as there); the JUMP_IF after it then
// runs as it is. 5, or 0 with nothing written where the stored step must run.
static __attribute__((noinline)) int _ov_compare_into_temporary(const OVFunction *p_fn, int p_ip, const OVInstance *p_instance, Variant *p_stack) {
	const int32_t *const w = p_fn->_code_ptr + p_ip;
	const Variant *const a = _ov_operand_in_place(w[2], p_stack, p_fn, p_instance);
	const Variant *const b = a ? _ov_operand_in_place(w[3], p_stack, p_fn, p_instance) : nullptr;
	if (!b || w[4] >= 0 || !_ov_is_num(a->get_type()) || !_ov_is_num(b->get_type())) {
		return 0;
	}
	const bool ints = a->get_type() == Variant::INT && b->get_type() == Variant::INT;
	const int64_t ia = ints ? a->_int_unchecked() : 0;
	const int64_t ib = ints ? b->_int_unchecked() : 0;
	const double x = _ov_num(a);
	const double y = _ov_num(b);
	bool r;
	switch (w[1]) {
		case Variant::OP_EQUAL: r = ints ? ia == ib : x == y; break;
		case Variant::OP_NOT_EQUAL: r = ints ? ia != ib : x != y; break;
		case Variant::OP_LESS: r = ints ? ia < ib : x < y; break;
		case Variant::OP_LESS_EQUAL: r = ints ? ia <= ib : x <= y; break;
		case Variant::OP_GREATER: r = ints ? ia > ib : x > y; break;
		case Variant::OP_GREATER_EQUAL: r = ints ? ia >= ib : x >= y; break;
		default: return 0;
	}
	_ov_assign_bool_over_value(_ov_slot(p_stack, w[4]), r);
	return 5;
}

// The end of a comparison at p_words whose result r is made, over a
// temporary p_t that holds a plain value (see _ov_compare_words).
static _FORCE_INLINE_ int _ov_compare_words_over_plain(const OVFunction *p_fn, const int32_t *p_words, Variant *p_t, bool p_r) {
	const int32_t form = p_words[0];
	if ((uint32_t)(form - OVFunction::OPCODE_OPERATOR_EQUAL_JUMP) <= (uint32_t)(OVFunction::OPCODE_OPERATOR_GREATER_EQUAL_JUMP - OVFunction::OPCODE_OPERATOR_EQUAL_JUMP)) {
		return p_r ? (int)(p_words[7] - (p_words - p_fn->_exec_ptr)) : 8;
	}
	if ((uint32_t)(form - OVFunction::OPCODE_OPERATOR_EQUAL_JUMP_NOT) <= (uint32_t)(OVFunction::OPCODE_OPERATOR_GREATER_EQUAL_JUMP_NOT - OVFunction::OPCODE_OPERATOR_EQUAL_JUMP_NOT)) {
		return p_r ? 8 : (int)(p_words[7] - (p_words - p_fn->_exec_ptr));
	}
	p_t->_set_bool(p_r);
	return 5;
}

// The same over a temporary t that holds a value that is not plain, where
// that is a text (an element or a join an earlier step left there): the
// text released as the stored step's write of the result releases it,
// which no script sees. 0, with nothing written, for anything else (an
// object, whose release may run a script), which the stored step writes
// over. Out of line, so that a comparison whose temporary is plain, the
// common case, calls nothing and saves no registers.
static __attribute__((noinline, cold)) int _ov_compare_words_over_text(const OVFunction *p_fn, const int32_t *p_words, Variant *p_t, bool p_r) {
	if (p_t->get_type() != Variant::STRING) {
		return 0;
	}
	{
		// Taken out, the slot's own String holds nothing to release.
		const String released = std::move(p_t->_string_unchecked());
	}
	const uint64_t image[2] = { (uint64_t)Variant::BOOL, (uint64_t)p_r };
	memcpy((void *)p_t, image, sizeof(image));
	return _ov_compare_words_over_plain(p_fn, p_words, p_t, p_r);
}

// The end of a comparison at p_words whose result r is made (see
// _ov_compare_other): the words to go on by, the result written where the
// form keeps it, or 0 with nothing written where the stored step must
// write it.
static _FORCE_INLINE_ int _ov_compare_words(const OVFunction *p_fn, const int32_t *p_words, Variant *p_t, bool p_r) {
	if (!_ov_is_plain(p_t)) {
		return _ov_compare_words_over_text(p_fn, p_words, p_t, p_r);
	}
	return _ov_compare_words_over_plain(p_fn, p_words, p_t, p_r);
}

// `==` and `!=` at p_words of two texts a and b, their result for the stack
// slot p_dst_word, as the stored operator's text comparison decides them
// (see _ov_compare_other, which found them). Out of line: the comparison's
// call is its own.
static __attribute__((noinline)) int _ov_compare_texts(const OVFunction *p_fn, const int32_t *p_words, const Variant *p_a, const Variant *p_b, Variant *p_stack) {
	// Texts of unequal lengths, or whose blocks know unequal hashes,
	// differ: decided here without the comparison's call.
	const String &sa = p_a->_string_unchecked();
	const String &sb = p_b->_string_unchecked();
	bool same;
	if (sa.length() != sb.length()) {
		same = false;
	} else if (sa.ptr() == sb.ptr()) {
		same = true;
	} else {
		const uint32_t ha = sa._known_hash();
		const uint32_t hb = sb._known_hash();
		same = !(ha && hb && ha != hb) && sa == sb;
	}
	return _ov_compare_words(p_fn, p_words, _ov_slot(p_stack, p_words[4]), same == (p_words[1] == Variant::OP_EQUAL));
}

// `Class.new(...)` where the class is a constant of the class chain: what
// the stored call reaches through Variant::call and OVScript::call, for an
// OVScript without a script of its own whose chain has no function named
// `new` (both tested here on every call), without resolving the class
// twice and with the class found once (_class_consts); its arguments must
// lie where they are read without a report (stack slots, constants,
// members in range). OVScript::_new never fails the call itself (a failed
// instance is a null result), so the result goes to the slot as the stored
// call puts it there. Anything else (a script reloaded into something
// else, a constant that is no such script, another argument) runs the
// stored call's steps here, in its order and with its reports: out of the
// dispatch loop, which jumping back into the stored handler would cost a
// test in its call path.
__attribute__((noinline)) intptr_t OVFunction::_class_new_into(const int32_t *p_words, OVInstance *p_instance, OVScript *p_script, Variant &p_self,
                                                               Variant *p_stack, const OVAliveToken *p_alive, String &r_error) const {
	// The executed form checked the site's words: inside the code,
	// 0 <= argc <= _call_size, the name in range and `new`, the result's
	// word a stack slot.
	const int argc = p_words[1];
	const uint32_t index = (uint32_t)p_words[2] & ADDR_MAX_INDEX;
	const Variant **const argptrs = (const Variant **)(p_stack + _argptrs_slot);
	// The class as found before, while no script's tables changed since.
	OVScript *script = nullptr;
	if (p_script && index < (uint32_t)_global_names_count && !_class_consts.empty() &&
	    _class_consts_serial.load(std::memory_order_acquire) == OVScript::_serials_given.load(std::memory_order_acquire)) {
		const int entry = _class_const_entry((int)index, p_script);
		script = entry >= 0 ? _class_consts[entry].script.load(std::memory_order_relaxed) : nullptr;
	}
	if (!script && index < (uint32_t)_global_names_count) {
		const Variant *const base = _class_constant((int)index, p_script);
		// A counted object (as a script constant is): never a freed one.
		Object *const obj = base && base->is_ref() ? (Object *)*base : nullptr;
		script = obj ? obj->cast_to<OVScript>() : nullptr;
	}
	bool direct = script && !script->get_script_instance() && OVScriptLanguage::get_singleton();
	for (const OVScript *s = script; s && direct; s = s->_base) {
		direct = !s->_has_new;
	}
	for (int i = 0; i < argc && direct; i++) {
		argptrs[i] = _ov_operand_in_place(p_words[4 + i], p_stack, this, p_instance);
		direct = argptrs[i] != nullptr;
	}
	if (direct) {
		Variant::CallError err;
		Variant made = script->_new(argptrs, argc, err);
		if (p_alive && !p_alive->alive.load()) {
			return -1;
		}
		_ov_swap(*_ov_slot(p_stack, p_words[4 + argc]), made);
		return 5 + argc;
	}
	// The stored call.
	Variant *const base = _resolve(p_words[2], p_instance, p_script, p_self, p_stack, r_error);
	if (!base) {
		return 0;
	}
	const StringName *const methodname = &_global_names_ptr[p_words[3]];
	for (int i = 0; i < argc; i++) {
		Variant *const v = _resolve(p_words[4 + i], p_instance, p_script, p_self, p_stack, r_error);
		if (!v) {
			return 0;
		}
		argptrs[i] = v;
	}
	Variant::CallError err;
	Variant ret = base->call(*methodname, argptrs, argc, err);
	if (p_alive && !p_alive->alive.load()) {
		return -1;
	}
	if (err.error == Variant::CallError::CALL_OK) {
		_ov_swap(*_ov_slot(p_stack, p_words[4 + argc]), ret);
		return 5 + argc;
	}
	_call_error_text(this, err, methodname, base, argptrs, argc, r_error);
	return 0;
}

// CONSTRUCT_NUMBER_IN_FORM at p_words: int(x), float(x) or bool(x) of a
// bool, an int or a real into a stack slot holding a plain value, as the
// executed CONSTRUCT makes it (see _ov_construct_into), written where its
// exchange would put it; what that releases after it is plain. The words
// it ran, or 0 with nothing written for anything else, which the stored
// CONSTRUCT runs and reports.
static __attribute__((noinline)) intptr_t _ov_conversion_of_number(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
	const Variant *const a = _ov_operand_in_place(p_words[3], p_stack, p_fn, p_instance);
	Variant *const dst = _ov_slot(p_stack, p_words[4]);
	if (!a || !_ov_is_plain(dst)) {
		return 0;
	}
	const Variant::Type at = a->get_type();
	const int32_t t = p_words[1];
	if (at == Variant::REAL) {
		const double r = a->_real_unchecked();
		if (t == Variant::INT) {
			_ov_put_int_over_plain(dst, real_to_int32(r));
		} else if (t == Variant::REAL) {
			_ov_put_real_over_plain(dst, r);
		} else {
			dst->_set_bool(r != 0.0);
		}
	} else if (at == Variant::INT) {
		const int32_t i = a->_int_unchecked();
		if (t == Variant::INT) {
			_ov_put_int_over_plain(dst, i);
		} else if (t == Variant::REAL) {
			_ov_put_real_over_plain(dst, (double)i);
		} else {
			dst->_set_bool(i != 0);
		}
	} else if (at == Variant::BOOL) {
		const bool b = a->_bool_unchecked();
		if (t == Variant::INT) {
			_ov_put_int_over_plain(dst, b ? 1 : 0);
		} else if (t == Variant::REAL) {
			_ov_put_real_over_plain(dst, b ? 1.0 : 0.0);
		} else {
			dst->_set_bool(b);
		}
	} else {
		return 0;
	}
	return 5;
}

// A made text r_text put into the stack slot p_dst as the stored step's
// exchange puts a result there, the old value dropped after.
static void _ov_put_text(Variant *p_dst, String &r_text) {
	if (p_dst->get_type() == Variant::STRING) {
		p_dst->_string_unchecked() = std::move(r_text);
		return;
	}
	Variant made{ String() };
	made._string_unchecked() = std::move(r_text);
	_ov_swap(*p_dst, made);
}

// CALL_BUILT_IN_REALS_IN_FORM of str() at p_words (the form checked it
// has one argument and a stack slot for its result) on an int, into a slot
// holding a plain value or a text: the int's digits made there in one
// block, as the built-in makes them. Marked _OV_TEXT_APPENDS_NEXT, with a
// text in the local, the digits are appended to it in place as
// _ov_string_add appends a text (13 words with the `+` and its ASSIGN,
// str()'s slot left as it was). Marked _OV_TEXT_JOINS_NEXT, and
// with another text for the `+` right after it (outside a debugger, whose
// views show the slots), the joined text is made at once into that step's
// target, from the other text and the digits in the order of the `+`,
// without the digits' own text: str()'s slot, which nothing reads again,
// is left as it was. The words run (10 with the `+`), or 0 with nothing
// written for anything else (another kind, no memory), which the stored
// steps run and report.
static __attribute__((noinline)) intptr_t _ov_text_of_int(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
	const Variant *const v = _ov_operand_in_place(p_words[3], p_stack, p_fn, p_instance);
	Variant *const own = _ov_slot(p_stack, p_words[4]);
	if (!v || v->get_type() != Variant::INT || (!own->_is_pod() && own->get_type() != Variant::STRING)) {
		return 0;
	}
	const int32_t number = v->_int_unchecked();
	uint32_t n = number < 0 ? 0u - (uint32_t)number : (uint32_t)number;
	CharType digits[12];
	int at = 12;
	do {
		digits[--at] = '0' + (CharType)(n % 10);
		n /= 10;
	} while (n);
	if (number < 0) {
		digits[--at] = '-';
	}
	const int count = 12 - at;
	const int32_t next = p_fn->_exec_aux[p_words - p_fn->_exec_ptr + 1];
	if (next == _OV_TEXT_APPENDS_NEXT && !ScriptDebugger::get_singleton()) {
		// As _ov_string_add appends a text to s, the ASSIGN after it
		// tested as it tests it, with the digits for the text.
		const int32_t *const add = p_words + 5;
		Variant *const s = const_cast<Variant *>(_ov_operand_in_place(add[2], p_stack, p_fn, p_instance));
		Variant *const sum = _ov_slot(p_stack, add[4]);
		if (s && s->get_type() == Variant::STRING && (add[5] == OVFunction::OPCODE_ASSIGN || add[5] == OVFunction::OPCODE_ASSIGN_IN_FORM) && add[6] == add[2] && add[7] == add[4] &&
		    sum != s && sum != own && sum->_is_pod() && (int64_t)s->_string_unchecked().length() + count + 1 <= (int64_t)INT32_MAX) {
			char ascii[13];
			for (int i = 0; i < count; i++) {
				ascii[i] = (char)digits[at + i];
			}
			ascii[count] = 0;
			*sum = Variant();
			String grown = std::move(s->_string_unchecked());
			String r = std::move(grown) + ascii;
			if (_ERR_UNLIKELY(r.empty())) {
				s->_string_unchecked() = std::move(grown);
				return 0;
			}
			s->_string_unchecked() = std::move(r);
			return 13;
		}
	}
	if (next == _OV_TEXT_JOINS_NEXT && !ScriptDebugger::get_singleton()) {
		const int32_t *const add = p_words + 5;
		const bool digits_right = add[3] == p_words[4];
		const Variant *const other = _ov_operand_in_place(digits_right ? add[2] : add[3], p_stack, p_fn, p_instance);
		if (other && other->get_type() == Variant::STRING && (int64_t)other->_string_unchecked().length() + count + 1 <= (int64_t)INT32_MAX) {
			const String &o = other->_string_unchecked();
			const int length = o.length();
			String joined;
			if (joined.resize(length + count + 1) != OK) {
				return 0;
			}
			CharType *const w = &joined[0]; // a block of its own, just made
			if (length) {
				memcpy(w + (digits_right ? 0 : count), o.ptr(), sizeof(CharType) * length);
			}
			memcpy(w + (digits_right ? length : 0), digits + at, sizeof(CharType) * count);
			w[length + count] = 0;
			_ov_put_text(_ov_slot(p_stack, add[4]), joined);
			return 10;
		}
	}
	String text;
	if (text.resize(count + 1) != OK) {
		return 0;
	}
	CharType *const w = &text[0];
	memcpy(w, digits + at, sizeof(CharType) * count);
	w[count] = 0;
	_ov_put_text(own, text);
	return 5;
}

// CALL_BUILT_IN_REALS_IN_FORM at p_words: floor, ceil, sqrt or abs of a
// number, min or max of two, or clamp of three, each an int or a real,
// into a stack slot holding a plain value: the value the built-in gives
// them (OVFunctions::call_of_numbers), written where the stored step's
// exchange would put it; what that step releases after it is plain, so
// nothing else happens on its path either. The words it ran, or 0 with
// nothing written for anything else (other kinds, a slot holding a value
// to release), which the stored CALL_BUILT_IN runs and reports. str() of
// one value goes to _ov_text_of_int.
static __attribute__((noinline)) intptr_t _ov_built_in_of_numbers(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
	if (p_words[1] == OVFunctions::TEXT_STR) {
		return _ov_text_of_int(p_fn, p_words, p_instance, p_stack);
	}
	const int argc = p_words[2];
	// One real, the commonest, first: the loop below serves it too, at
	// nine instructions more.
	if (argc == 1) {
		const Variant *const a = _ov_operand_in_place(p_words[3], p_stack, p_fn, p_instance);
		Variant *const dst = _ov_slot(p_stack, p_words[4]);
		double value;
		if (a && a->get_type() == Variant::REAL && _ov_is_plain(dst) && OVFunctions::call_of_reals(OVFunctions::Function(p_words[1]), 1, a->_real_unchecked(), 0.0, value)) {
			_ov_put_real_over_plain(dst, value);
			return 5;
		}
	}
	double values[3];
	uint32_t ints = 0;
	for (int i = 0; i < argc; i++) {
		const Variant *const v = _ov_operand_in_place(p_words[3 + i], p_stack, p_fn, p_instance);
		if (!v) {
			return 0;
		}
		if (v->get_type() == Variant::REAL) {
			values[i] = v->_real_unchecked();
		} else if (v->get_type() == Variant::INT) {
			values[i] = (double)v->_int_unchecked();
			ints |= 1u << i;
		} else {
			return 0;
		}
	}
	Variant *const dst = _ov_slot(p_stack, p_words[3 + argc]);
	if (!_ov_is_plain(dst)) {
		return 0;
	}
	int32_t int_value = 0;
	double real_value = 0.0;
	switch (OVFunctions::call_of_numbers(OVFunctions::Function(p_words[1]), argc, ints, values, int_value, real_value)) {
		case 1:
			_ov_put_int_over_plain(dst, int_value);
			break;
		case 2:
			_ov_put_real_over_plain(dst, real_value);
			break;
		default:
			return 0;
	}
	return 4 + argc;
}

// A specialised comparison at p_words whose operands are not two numbers,
// with the JUMP_IF or JUMP_IF_NOT after it for the forms that take it (a
// debugger's table runs those through the lone step's handler, which comes
// here too: the test is taken all the same, which no line lies between):
// `==` and `!=` of two objects or nils (`while o != null`), by their
// pointers, and of two vectors of one kind (`if p == w`), component by
// component, as _ov_evaluate decides them, and of two texts (`if name ==
// other`), as the stored operator's text comparison decides them (they go
// on in _ov_compare_texts, so that the others call nothing). Kinds that
// differ are decided first, by one mask test of both (an object against
// null, at the end of every walk over links), then one kind by its own
// test. The words to go on by: to the jump's target or past the test;
// alone, 5, the result written into its stack slot. Both only where the
// result's slot holds a plain value or a text, which the result is written
// over as the stored step writes it: over anything else that step writes
// the result, which releases it. 0, with nothing written, for anything
// else, which the stored OPERATOR decides and reports.
static __attribute__((noinline)) int _ov_compare_other(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
	static_assert(Variant::OP_EQUAL == 0 && Variant::OP_NOT_EQUAL == 1, "== and != lead the operators");
	const int32_t op = p_words[1];
	const int32_t dst_word = p_words[4];
	// Both operands found before the tests, which then take one branch:
	// finding them reads only.
	const Variant *const a = _ov_operand_in_place(p_words[2], p_stack, p_fn, p_instance);
	const Variant *const b = _ov_operand_in_place(p_words[3], p_stack, p_fn, p_instance);
	if ((uint32_t)op > (uint32_t)Variant::OP_NOT_EQUAL || dst_word >= 0 || !a || !b) {
		return 0;
	}
	const Variant::Type ta = a->get_type();
	const Variant::Type tb = b->get_type();
	// Objects and nils by one test of both kinds (`while o != null`).
	constexpr uint32_t object_or_nil = (1u << Variant::NIL) | (1u << Variant::OBJECT);
	static_assert(Variant::VARIANT_MAX <= 32, "every kind has a bit");
	bool same;
	if (ta != tb) {
		if (!((object_or_nil >> (uint32_t)ta) & (object_or_nil >> (uint32_t)tb) & 1u)) {
			return 0;
		}
		// An object and a nil: equal when the object's pointer is null,
		// as a nil's reads.
		same = (ta == Variant::OBJECT ? a : b)->operator Object *() == nullptr;
	} else if (ta == Variant::VECTOR2) {
		same = a->_held_unchecked<Vector2>() == b->_held_unchecked<Vector2>();
	} else if (ta == Variant::STRING) {
		return _ov_compare_texts(p_fn, p_words, a, b, p_stack);
	} else if (ta == Variant::OBJECT || ta == Variant::NIL) {
		same = a->operator Object *() == b->operator Object *();
	} else if (ta == Variant::VECTOR3) {
		same = a->_held_unchecked<Vector3>() == b->_held_unchecked<Vector3>();
	} else {
		return 0;
	}
	return _ov_compare_words(p_fn, p_words, _ov_slot(p_stack, dst_word), same == (op == Variant::OP_EQUAL));
}

// `<`, `<=`, `>` and `>=` at p_words of two texts (`if name < last`), as the
// stored operator's text comparison orders them (_ov_compare_strings), with
// the jump after it as _ov_compare_other takes it; 0, with nothing written,
// for anything else, which the stored OPERATOR decides and reports.
static __attribute__((noinline)) int _ov_order_texts(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
	const int32_t op = p_words[1];
	const int32_t dst_word = p_words[4];
	const Variant *const a = _ov_operand_in_place(p_words[2], p_stack, p_fn, p_instance);
	const Variant *const b = _ov_operand_in_place(p_words[3], p_stack, p_fn, p_instance);
	if (dst_word >= 0 || !a || !b || a->get_type() != Variant::STRING || b->get_type() != Variant::STRING) {
		return 0;
	}
	const String &sa = a->_string_unchecked();
	const String &sb = b->_string_unchecked();
	bool r;
	switch (op) {
		case Variant::OP_LESS: r = sa < sb; break;
		case Variant::OP_LESS_EQUAL: r = sa <= sb; break;
		case Variant::OP_GREATER: r = sb < sa; break;
		case Variant::OP_GREATER_EQUAL: r = sb <= sa; break;
		default: return 0;
	}
	return _ov_compare_words(p_fn, p_words, _ov_slot(p_stack, dst_word), r);
}

// The update's operator at p_words[4] (the specialised + - * / of a
// GET_UPDATE_IN_FORM of a name, or of an int constant) as one of the four,
// 0 to 3, with whether its operand is the int constant in p_words[7]; -1
// for any other step there (the stored operator, a modulus). By ranges and
// tests, not a switch: a table's one indirect jump, shared by every update
// site, would be mispredicted as the sites take turns.
static _FORCE_INLINE_ int _ov_update_operator(int32_t p_op, bool *r_constant) {
	static_assert(OVFunction::OPCODE_OPERATOR_SUBTRACT == OVFunction::OPCODE_OPERATOR_ADD + 1 && OVFunction::OPCODE_OPERATOR_MULTIPLY == OVFunction::OPCODE_OPERATOR_ADD + 2 &&
	                      OVFunction::OPCODE_OPERATOR_DIVIDE == OVFunction::OPCODE_OPERATOR_ADD + 3,
	              "+ - * / in a row");
	static_assert(OVFunction::OPCODE_OPERATOR_SUBTRACT_INT == OVFunction::OPCODE_OPERATOR_ADD_INT + 1 && OVFunction::OPCODE_OPERATOR_MULTIPLY_INT == OVFunction::OPCODE_OPERATOR_ADD_INT + 2 &&
	                      OVFunction::OPCODE_OPERATOR_DIVIDE_INT == OVFunction::OPCODE_OPERATOR_ADD_INT + 3,
	              "+ - * / of an int constant in a row");
	const uint32_t by_constant = (uint32_t)(p_op - OVFunction::OPCODE_OPERATOR_ADD_INT);
	*r_constant = by_constant < 4;
	if (by_constant < 4) {
		return (int)by_constant;
	}
	const uint32_t by_operand = (uint32_t)(p_op - OVFunction::OPCODE_OPERATOR_ADD);
	return by_operand < 4 ? (int)by_operand : -1;
}

// One of _ov_update_operator's four on reals, as the operators' real path
// works them out (a real divided by zero is no error there).
static _FORCE_INLINE_ double _ov_update_real(int p_which, double p_x, double p_y) {
	if (p_which < 2) {
		return p_which == 0 ? p_x + p_y : p_x - p_y;
	}
	return p_which == 2 ? p_x * p_y : p_x / p_y;
}

// The operator of an update (word p_op) and its right operand as a real
// (word p_y: an int constant, or an operand read in place that must be a
// number): _ov_update_operator's number with the operand in r_y, or -1,
// r_y unset, where the update's steps must run.
static _FORCE_INLINE_ int _ov_update_real_operand(int32_t p_op, int32_t p_y, const OVFunction *p_fn, const OVInstance *p_instance, Variant *p_stack, double &r_y) {
	bool constant;
	const int which = _ov_update_operator(p_op, &constant);
	if (which < 0) {
		return -1;
	}
	if (constant) {
		r_y = (double)p_y; // the constant itself
		return which;
	}
	const Variant *const b = _ov_operand_in_place(p_y, p_stack, p_fn, p_instance);
	if (!b || !_ov_is_num(b->get_type())) {
		return -1;
	}
	r_y = _ov_num(b);
	return which;
}

// `v.x += n`, `v.x -= n`, `v.x *= n` and `v.x /= n` (GET_UPDATE_IN_FORM of
// a name at p_words, p_at its position, whose SET is a SET_NAMED_MEMBER of
// the same name) on a vector or a colour in place that has the component:
// the member read's real into the first temporary, the operator's real
// result into the second and the write's float, as the three steps give
// them. 13, or -1 with nothing written where the steps must run (a
// temporary holding a value to release, an operand that is no number),
// which report as before.
static __attribute__((noinline)) int _ov_update_component(const OVFunction *p_fn, const int32_t *p_words, intptr_t p_at, const OVInstance *p_instance, Variant *p_stack) {
	Variant *const tmp = _ov_slot(p_stack, p_words[3]);
	Variant *const sum = _ov_slot(p_stack, p_words[8]);
	const Variant *const base = _ov_operand_in_place(p_words[1], p_stack, p_fn, p_instance);
	float *const f = base ? _ov_component_of(base, (uint32_t)p_fn->_exec_aux[p_at + 3]) : nullptr;
	if (!f || !_ov_is_plain(tmp) || !_ov_is_plain(sum)) {
		return -1;
	}
	double y;
	const int which = _ov_update_real_operand(p_words[4], p_words[7], p_fn, p_instance, p_stack, y);
	if (which < 0) {
		return -1;
	}
	const double x = (double)*f;
	const double value = _ov_update_real(which, x, y);
	_ov_put_real_over_plain(tmp, x);
	_ov_put_real_over_plain(sum, value);
	*f = (float)value;
	return 13;
}

// The containers _ov_update_element updates: int, real, vector and
// vector3 arrays, and lists.
static _FORCE_INLINE_ bool _ov_updated_in_place_kind(Variant::Type p_kind) {
	return (uint32_t)(p_kind - Variant::INT_ARRAY) <= (uint32_t)(Variant::VECTOR3_ARRAY - Variant::INT_ARRAY) || p_kind == Variant::ARRAY;
}

// One of _ov_update_operator's four on two ints, as the int operators
// work it out (wrapping at 32 bits); false for a division by zero, which
// the stored operator reports.
static _FORCE_INLINE_ bool _ov_update_int(int p_which, int32_t p_x, int32_t p_y, int32_t *r_value) {
	if (p_which < 2) {
		*r_value = OV_WRAP(p_which == 0 ? (uint32_t)p_x + (uint32_t)p_y : (uint32_t)p_x - (uint32_t)p_y);
		return true;
	}
	if (p_which == 2) {
		*r_value = OV_WRAP((uint32_t)p_x * (uint32_t)p_y);
		return true;
	}
	if (p_y == 0) {
		return false;
	}
	*r_value = p_y == -1 ? OV_WRAP(0u - (uint32_t)p_x) : p_x / p_y; // INT_MIN / -1 wraps to INT_MIN
	return true;
}

// A vector element p_was (of the vector kind p_kind, of T) and the operand
// p_operand under the update's operator p_which into the vector r_value,
// as _ov_vector_arithmetic works them out (+ - * / of one kind, * and / by
// a number); false for anything else, which the stored operator decides.
template <class T>
static _FORCE_INLINE_ bool _ov_update_vector(int p_which, Variant::Type p_kind, const T &p_was, const Variant &p_operand, T *r_value) {
	static const Variant::Operator ops[4] = { Variant::OP_ADD, Variant::OP_SUBTRACT, Variant::OP_MULTIPLY, Variant::OP_DIVIDE };
	const Variant::Type tb = p_operand.get_type();
	if (tb == p_kind) {
		*r_value = _ov_vectors_of(ops[p_which], p_was, p_operand._held_unchecked<T>());
		return true;
	}
	if (p_which >= 2 && _ov_is_num(tb)) {
		*r_value = _ov_vector_by_number(p_which == 3, p_was, _ov_num(&p_operand));
		return true;
	}
	return false;
}

// _ov_update_element's step for a vector of the kind p_kind (of T) at
// p_element, an element of a vector array or the value of a list's
// element (null for none): 13, or 0 with nothing written.
template <typename T>
static _FORCE_INLINE_ int _ov_update_vector_at(Variant::Type p_kind, T *p_element, int p_which, const Variant &p_operand, Variant *r_tmp, Variant *r_sum) {
	T value;
	if (!p_element || !_ov_update_vector(p_which, p_kind, *p_element, p_operand, &value)) {
		return 0;
	}
	_ov_put_held_over_plain(r_tmp, p_kind, *p_element);
	_ov_put_held_over_plain(r_sum, p_kind, value);
	*p_element = value;
	return 13;
}

// `a[i] += n`, `-=`, `*=` and `/=` (GET_UPDATE_IN_FORM at p_words) of an
// int, real, vector or vector3 array, or of a list's number or vector, at
// an int index, both in stack slots, over plain temporaries, in a block or
// elements the array alone holds: the GET's element into the first
// temporary, the operator's result into the second and the SET's write
// into the element, as the three steps make them (an int array keeps a
// real result as the SET converts it, a real array its float, a list's
// element takes the result's kind), without their dispatches and second
// lookup. 13, or 0 with nothing written for anything else (a shared block,
// which the SET copies first; an index out of range, an operand of another
// kind, an int divided by zero), which the three steps decide and report.
static __attribute__((noinline)) int _ov_update_element(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
	Variant *const container = _ov_slot(p_stack, p_words[1]);
	const Variant *const at = _ov_slot(p_stack, p_words[2]);
	Variant *const tmp = _ov_slot(p_stack, p_words[3]);
	Variant *const sum = _ov_slot(p_stack, p_words[8]);
	if (at->get_type() != Variant::INT || !_ov_is_plain(tmp) || !_ov_is_plain(sum)) {
		return 0;
	}
	const int32_t index = at->_int_unchecked();
	bool by_constant;
	const int which = _ov_update_operator(p_words[4], &by_constant);
	if (which < 0) {
		return 0;
	}
	const Variant constant = by_constant ? Variant((int)p_words[7]) : Variant();
	const Variant *const b = by_constant ? &constant : _ov_operand_in_place(p_words[7], p_stack, p_fn, p_instance);
	if (!b) {
		return 0;
	}
	const Variant::Type tb = b->get_type();
	switch (container->get_type()) {
		case Variant::INT_ARRAY:
		case Variant::REAL_ARRAY: {
			if (!_ov_is_num(tb)) {
				return 0;
			}
			const bool ints = container->get_type() == Variant::INT_ARRAY;
			int *const ie = ints ? container->_int_array_unchecked()._peek_at_w(index) : nullptr;
			real_t *const re = ints ? nullptr : container->_real_array_unchecked()._peek_at_w(index);
			if (!ie && !re) {
				return 0;
			}
			if (ie && tb == Variant::INT) {
				const int32_t was = *ie;
				int32_t value;
				if (!_ov_update_int(which, was, b->_int_unchecked(), &value)) {
					return 0;
				}
				_ov_put_int_over_plain(tmp, was);
				_ov_put_int_over_plain(sum, value);
				*ie = value;
				return 13;
			}
			const double y = _ov_num(b);
			if (ie) {
				// An int element and a real operand: a real result, which
				// the SET writes back as an int.
				const int32_t was = *ie;
				const double value = _ov_update_real(which, (double)was, y);
				_ov_put_int_over_plain(tmp, was);
				_ov_put_real_over_plain(sum, value);
				*ie = real_to_int32(value);
				return 13;
			}
			const double was = (double)*re;
			const double value = _ov_update_real(which, was, y);
			_ov_put_real_over_plain(tmp, was);
			_ov_put_real_over_plain(sum, value);
			*re = (real_t)value;
			return 13;
		}
		case Variant::VECTOR2_ARRAY:
			return _ov_update_vector_at(Variant::VECTOR2, const_cast<DVector<Vector2> &>(container->_held_unchecked<DVector<Vector2>>())._peek_at_w(index), which, *b, tmp, sum);
		case Variant::VECTOR3_ARRAY:
			return _ov_update_vector_at(Variant::VECTOR3, const_cast<DVector<Vector3> &>(container->_held_unchecked<DVector<Vector3>>())._peek_at_w(index), which, *b, tmp, sum);
		case Variant::ARRAY: {
			// A list's number or vector, in elements the list alone holds
			// (Array::set writes it there then): the element takes the
			// result's kind, as the SET's copy gives it.
			Variant *const e = container->_array_unchecked()._get_ptrw(index);
			if (!e) {
				return 0;
			}
			const Variant::Type te = e->get_type();
			if (te == Variant::INT && tb == Variant::INT) {
				const int32_t was = e->_int_unchecked();
				int32_t value;
				if (!_ov_update_int(which, was, b->_int_unchecked(), &value)) {
					return 0;
				}
				_ov_put_int_over_plain(tmp, was);
				_ov_put_int_over_plain(sum, value);
				_ov_put_int_over_plain(e, value);
				return 13;
			}
			if (_ov_is_num(te) && _ov_is_num(tb)) {
				const double value = _ov_update_real(which, _ov_num(e), _ov_num(b));
				if (te == Variant::INT) {
					_ov_put_int_over_plain(tmp, e->_int_unchecked());
				} else {
					_ov_put_real_over_plain(tmp, e->_real_unchecked());
				}
				_ov_put_real_over_plain(sum, value);
				_ov_put_real_over_plain(e, value);
				return 13;
			}
			// A vector element's value is written in place, its kind kept.
			if (te == Variant::VECTOR2) {
				return _ov_update_vector_at(Variant::VECTOR2, const_cast<Vector2 *>(&e->_held_unchecked<Vector2>()), which, *b, tmp, sum);
			}
			if (te == Variant::VECTOR3) {
				return _ov_update_vector_at(Variant::VECTOR3, const_cast<Vector3 *>(&e->_held_unchecked<Vector3>()), which, *b, tmp, sum);
			}
			return 0;
		}
		default:
			return 0;
	}
}

// `d[k] += n` or `d[k] -= n` for an int key p_key of the dictionary
// p_dict, the int operand as the wrapping delta p_delta (n, or 0 - n for
// -=, which wraps alike), the two temporaries p_tmp and p_sum holding plain
// values: the GET's read as GET_IN_FORM finds the value (in its slot, or
// packed), the int operator's wrapping sum, and the SET's write as
// SET_IN_FORM makes it, without the three dispatches. 13, the words of the
// three steps; p_none, with nothing written, for a missing key or a value
// that is not an int, which the three steps handle and report. (The words
// are the callers' own result, so that they end in a jump, without a frame.)
static __attribute__((noinline)) int _ov_update_int_key(Variant *p_dict, const Variant *p_key, uint32_t p_delta, Variant *p_tmp, Variant *p_sum, int p_none) {
	Dictionary &d = p_dict->_dictionary_unchecked();
	const int32_t k = p_key->_int_unchecked();
	// A packed int, read and written where it lies.
	if (int32_t *const packed = d._packed_int_slot(k)) {
		const int32_t was = *packed;
		*packed = (int32_t)((uint32_t)was + p_delta);
		_ov_put_int_any(p_tmp, was);
		_ov_put_int_any(p_sum, *packed);
		return 13;
	}
	int32_t old;
	if (const Variant *const found = _ov_direct_element(p_dict, p_key)) {
		if (found->get_type() != Variant::INT) {
			return p_none;
		}
		old = found->_int_unchecked();
	} else if (!d._dense_get_int(k, &old)) {
		return p_none;
	}
	const int32_t value = (int32_t)((uint32_t)old + p_delta);
	_ov_put_int_any(p_tmp, old);
	_ov_put_int_any(p_sum, value);
	if (!d._dense_set_int(k, value)) {
		Variant *slot = d._dense_index(k);
		if (!slot) {
			slot = &d[*p_key];
		}
		*slot = *p_sum;
	}
	return 13;
}

// The int at p_slot moved by p_delta in place, the GET's and the sum's
// temporaries given the old and new values as their steps would: the 13
// words of the GET, the + or - and the SET.
static _FORCE_INLINE_ int _ov_update_int_slot(Variant *p_slot, uint32_t p_delta, Variant *p_tmp, Variant *p_sum) {
	const int32_t old = p_slot->_int_unchecked();
	const int32_t value = (int32_t)((uint32_t)old + p_delta);
	_ov_put_int_any(p_tmp, old);
	_ov_put_int_any(p_sum, value);
	_ov_put_int_value(p_slot, value);
	return 13;
}

// The same for a string key p_key: the value found once, in the private
// table the SET's write would make, and written in place. p_none, with
// nothing written, for a missing key or a value that is not an int.
static __attribute__((noinline)) int _ov_update_text_key(Variant *p_dict, const Variant *p_key, uint32_t p_delta, Variant *p_tmp, Variant *p_sum, int p_none) {
	Variant *const slot = p_dict->_dictionary_unchecked()._text_slot(*p_key);
	if (!slot || slot->get_type() != Variant::INT) {
		return p_none;
	}
	return _ov_update_int_slot(slot, p_delta, p_tmp, p_sum);
}

// GET_UPDATE_IN_FORM at p_words (see OV_EXEC_OPCODE_LIST), `d[k] += n`
// for a string key (an int key: _ov_update_int_key): the 13 words of the
// GET, the + or - and the SET when it ran them; when it wrote nothing, 0
// where the stored GET must run, -1 where GET_NAMED_MEMBER must. The value
// is found once, in the private table the SET's write would make, and
// written in place; the temporaries get the GET's copy, then the sum (the
// same slot, as the compiler writes it, ends with the sum).
// Only ints move, over plain values, so nothing is released and nothing
// runs between the steps. A missing key, a value or an operand of another
// kind take the three steps, which report them.
// GET_UPDATE_IN_FORM's step at p_words: `a[i] += v` of a pooled array of
// numbers or vectors, or of a list, at an index in a stack slot first,
// _ov_update_element by a call in the tail, as _update_in_place reaches it
// after its tests for dictionaries, which no such container passes (a
// named update's key word is no stack slot); every other update through
// _update_named_step, a function of its own so that this test costs the
// named updates no registers kept over it. The same results as
// _update_in_place.
// A dictionary in a stack slot with its key in one (`d[k] += n`, the key a
// text or an int held in a value) goes to _update_keyed_step, by a call in
// the tail, past the named updates' tests, none of which a key in a stack
// slot passes.
__attribute__((noinline)) int OVFunction::_update_step(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const {
	// The named updates whose write is a member write (`o.m += n`,
	// `d.k += n`) first, by a call in the tail: no other test below takes
	// them (their key word is a name, no stack slot).
	const int32_t tenth = p_words[9];
	if (tenth == OPCODE_SET_NAMED_MEMBER) {
		return _update_named_member(p_words, p_instance, p_stack);
	}
	// A dictionary's value worked on and written back under its key
	// (GET_KEYED_UPDATE_IN_FORM, ov_script_keyed.cpp), whose words are no
	// update's: the loop sends only dictionaries here. Its tenth word is
	// never SET_NAMED_MEMBER (its steps' operands are stack slots and
	// constants), so the test above passes it on.
	if (p_words[0] == OPCODE_GET_KEYED_UPDATE_IN_FORM) {
		return _keyed_update(p_words, p_instance, p_stack);
	}
	if ((p_words[1] & p_words[2]) < 0) {
		const Variant::Type kind = _ov_slot(p_stack, p_words[1])->get_type();
		if (_ov_updated_in_place_kind(kind)) {
			return _ov_update_element(this, p_words, p_instance, p_stack);
		}
		if (kind == Variant::DICTIONARY) {
			return _update_keyed_step(p_words, p_instance, p_stack);
		}
	}
	return _update_named_step(p_words, p_instance, p_stack);
}

// `d[k] += n` and `d[k] -= n` of a dictionary and a key in stack slots, n
// a constant or an int in a stack slot, over plain temporaries: the step
// _update_in_place and _update_in_place_named come to for them
// (_ov_update_int_key, _ov_update_text_key), without the frames and tests
// on the way there. Anything else (temporaries holding texts, another
// operator or operand) goes on in _update_in_place_named, where
// _update_named_step and _update_in_place send such an update: a key in a
// stack slot is no name, so neither has a step of its own for it.
__attribute__((noinline)) int OVFunction::_update_keyed_step(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const {
	const int32_t op = p_words[4];
	const bool by_constant = op == OPCODE_OPERATOR_ADD_INT || op == OPCODE_OPERATOR_SUBTRACT_INT;
	const Variant *const b = !by_constant && (op == OPCODE_OPERATOR_ADD || op == OPCODE_OPERATOR_SUBTRACT) && p_words[7] < 0 ? _ov_slot(p_stack, p_words[7]) : nullptr;
	Variant *const tmp = _ov_slot(p_stack, p_words[3]);
	Variant *const sum = _ov_slot(p_stack, p_words[8]);
	if ((by_constant || (b && b->get_type() == Variant::INT)) && _ov_is_plain(tmp) && _ov_is_plain(sum)) {
		const Variant::Type key_kind = _ov_slot(p_stack, p_words[2])->get_type();
		if (key_kind == Variant::STRING || key_kind == Variant::INT) {
			const uint32_t operand = by_constant ? (uint32_t)p_words[7] : (uint32_t)b->_int_unchecked();
			const bool add = op == OPCODE_OPERATOR_ADD_INT || op == OPCODE_OPERATOR_ADD;
			const uint32_t delta = add ? operand : 0u - operand;
			Variant *const dict = _ov_slot(p_stack, p_words[1]);
			const Variant *const key = _ov_slot(p_stack, p_words[2]);
			if (key_kind == Variant::STRING) {
				return _ov_update_text_key(dict, key, delta, tmp, sum, 0);
			}
			return _ov_update_int_key(dict, key, delta, tmp, sum, 0);
		}
	}
	return _update_in_place_named(p_words, p_instance, p_stack);
}

// The named updates: a dictionary's field first (`d.k += 1`, `d["k"] -= n`
// and `d["k"] -= n + 1`, by _field_count and _field_count_by_step, out of
// the interpreter's batch), then a vector's or a colour's float in a stack
// slot (`p.x += 1`, see _ov_update_component) and another object's member
// in one (`m.f += d`, see _update_member_in_place), each by a call in the
// tail, so that none pays a frame, then a float of another object's vector
// member (`o.v.x += 1`, see _update_member_component); every other update
// through _update_in_place, which updates none of those.
// The named updates whose write is a member write: `o.m += n` of an
// object in a stack slot, the commonest, and `d.k += n` of a dictionary in
// one go straight to their steps, by a call in the tail, past the tests of
// _update_named_step, which sends them there too (a name's component word
// names no float of an object or a dictionary); the others there.
__attribute__((noinline)) int OVFunction::_update_named_member(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const {
	if (p_words[1] < 0 && _exec_aux) {
		const intptr_t at = p_words - _exec_ptr;
		if (_exec_aux[at + 2] == _OV_UPDATE_NAMED) {
			const Variant::Type kind = _ov_slot(p_stack, p_words[1])->get_type();
			if (kind == Variant::OBJECT) {
				return _update_member_in_place(p_words, at, p_instance, p_stack);
			}
			if (kind == Variant::DICTIONARY) {
				return _field_count(p_words, p_instance, p_stack);
			}
		}
	}
	return _update_named_step(p_words, p_instance, p_stack);
}

__attribute__((noinline)) int OVFunction::_update_named_step(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const {
	if (_exec_aux && p_words[1] < 0) {
		const intptr_t at = p_words - _exec_ptr;
		const Variant *const base = _ov_slot(p_stack, p_words[1]);
		const int32_t mark = _exec_aux[at + 2];
		if (mark == _OV_UPDATE_NAMED) {
			if (base->get_type() == Variant::DICTIONARY) {
				return _field_count(p_words, p_instance, p_stack);
			}
			if (p_words[9] == OPCODE_SET_NAMED_MEMBER) {
				// The name's component word tested first: a name of no
				// component costs the member updates one test.
				if (_exec_aux[at + 3] && _ov_component_of(base, (uint32_t)_exec_aux[at + 3])) {
					return _ov_update_component(this, p_words, at, p_instance, p_stack);
				}
				if (base->get_type() == Variant::OBJECT) {
					return _update_member_in_place(p_words, at, p_instance, p_stack);
				}
			}
		} else if (mark >= _OV_UPDATE_MEMBER_COMPONENT) {
			// After the named updates, which come more often; the updates
			// of no mark (`d[k] += 1`) pass one test.
			if (mark == _OV_UPDATE_MEMBER_COMPONENT) {
				return _update_member_component(p_words, at, p_instance, p_stack);
			}
			if (mark == _OV_UPDATE_BY_MEMBER) {
				return _update_member_by_member(p_words, at, p_instance, p_stack);
			}
			if (mark == _FIELD_COUNT_BY_STEP) {
				// Over a base that holds no dictionary, the stored steps.
				return base->get_type() == Variant::DICTIONARY ? _field_count_by_step(p_words, p_stack) : -1;
			}
		}
	}
	return _update_in_place(p_words, p_instance, p_stack);
}

__attribute__((noinline)) int OVFunction::_update_in_place(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const {
	// A dictionary and an int or string key in stack slots (a named key is
	// no slot) counted by a constant first, without the frame of the other forms'
	// checks (_update_in_place_named), which come to the same step; so do
	// temporaries holding texts, which that function drops first (see
	// _ov_drop_text_temporaries).
	if ((p_words[1] & p_words[2]) < 0 && (p_words[4] == OPCODE_OPERATOR_ADD_INT || p_words[4] == OPCODE_OPERATOR_SUBTRACT_INT)) {
		Variant *const dict = _ov_slot(p_stack, p_words[1]);
		const Variant *const key = _ov_slot(p_stack, p_words[2]);
		Variant *const tmp = _ov_slot(p_stack, p_words[3]);
		Variant *const sum = _ov_slot(p_stack, p_words[8]);
		if (dict->get_type() == Variant::DICTIONARY && _ov_is_plain(tmp) && _ov_is_plain(sum)) {
			const uint32_t delta = p_words[4] == OPCODE_OPERATOR_ADD_INT ? (uint32_t)p_words[7] : 0u - (uint32_t)p_words[7];
			if (key->get_type() == Variant::INT) {
				return _ov_update_int_key(dict, key, delta, tmp, sum, 0);
			}
			if (key->get_type() == Variant::STRING) {
				return _ov_update_text_key(dict, key, delta, tmp, sum, 0);
			}
		}
	}
	// `a[i] += n` of a pooled array of numbers or vectors, or of a list,
	// at an index in a stack slot (see _ov_update_element), after the
	// dictionaries' test, which it costs nothing; what it cannot update in
	// place goes on to the stored steps, as _update_in_place_named would
	// send it (it updates dictionaries alone).
	if ((p_words[1] & p_words[2]) < 0 && _ov_updated_in_place_kind(_ov_slot(p_stack, p_words[1])->get_type())) {
		return _ov_update_element(this, p_words, p_instance, p_stack);
	}
	return _update_in_place_named(p_words, p_instance, p_stack);
}

__attribute__((noinline)) int OVFunction::_update_in_place_named(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const {
	// A dictionary and an int or string key in stack slots counted by an
	// int in a stack slot (`totals[c] += v`) over plain temporaries first,
	// without the checks below for the other forms, which come to the
	// same step.
	if ((p_words[1] & p_words[2] & p_words[7]) < 0 && (p_words[4] == OPCODE_OPERATOR_ADD || p_words[4] == OPCODE_OPERATOR_SUBTRACT)) {
		Variant *const dict = _ov_slot(p_stack, p_words[1]);
		const Variant *const key = _ov_slot(p_stack, p_words[2]);
		const Variant *const b = _ov_slot(p_stack, p_words[7]);
		Variant *const tmp = _ov_slot(p_stack, p_words[3]);
		Variant *const sum = _ov_slot(p_stack, p_words[8]);
		if (dict->get_type() == Variant::DICTIONARY && b->get_type() == Variant::INT && _ov_is_plain(tmp) && _ov_is_plain(sum)) {
			const uint32_t delta = p_words[4] == OPCODE_OPERATOR_ADD ? (uint32_t)b->_int_unchecked() : 0u - (uint32_t)b->_int_unchecked();
			if (key->get_type() == Variant::INT) {
				return _ov_update_int_key(dict, key, delta, tmp, sum, 0);
			}
			if (key->get_type() == Variant::STRING) {
				return _ov_update_text_key(dict, key, delta, tmp, sum, 0);
			}
		}
	}
	// `d["name"] += n` names its key (the form checked the name and marked
	// the instruction in `_exec_aux`); it falls back to GET_NAMED_MEMBER.
	// (A vector or an object in a stack slot never comes here: see
	// _update_step.)
	const intptr_t at = p_words - _exec_ptr;
	const bool named = _exec_aux && _exec_aux[at + 2] == _OV_UPDATE_NAMED;
	const int none = named ? -1 : 0;
	Variant *const tmp = _ov_slot(p_stack, p_words[3]);
	Variant *const sum = _ov_slot(p_stack, p_words[8]);
	const bool plain = _ov_is_plain(tmp) && _ov_is_plain(sum);
	if (!plain && ((tmp->get_type() != Variant::STRING && !_ov_is_plain(tmp)) || (sum->get_type() != Variant::STRING && !_ov_is_plain(sum)))) {
		return none;
	}
	if (named && p_words[9] == OPCODE_SET_NAMED_MEMBER && p_words[1] >= 0) {
		const Variant *const base = _ov_operand_in_place(p_words[1], p_stack, this, p_instance);
		if (base && _ov_component_of(base, (uint32_t)_exec_aux[at + 3])) {
			return _ov_update_component(this, p_words, at, p_instance, p_stack);
		}
	}
	Variant *const dict = const_cast<Variant *>(_ov_operand_in_place(p_words[1], p_stack, this, p_instance));
	const Variant *const key = !dict ? nullptr : named ? &_name_keys_ptr[p_words[2]] : _ov_operand_in_place(p_words[2], p_stack, this, p_instance);
	if (!key || dict->get_type() != Variant::DICTIONARY || (key->get_type() != Variant::STRING && key->get_type() != Variant::INT)) {
		return none;
	}
	const int32_t op = p_words[4];
	int32_t operand;
	if (op == OPCODE_OPERATOR_ADD_INT || op == OPCODE_OPERATOR_SUBTRACT_INT) {
		operand = p_words[7]; // the constant itself
	} else if (op == OPCODE_OPERATOR_ADD || op == OPCODE_OPERATOR_SUBTRACT) {
		const Variant *const b = _ov_operand_in_place(p_words[7], p_stack, this, p_instance);
		if (!b || b->get_type() != Variant::INT) {
			return none;
		}
		operand = b->_int_unchecked();
	} else {
		return none;
	}
	if (!plain && !_ov_drop_text_temporaries(tmp, sum, key)) {
		return none;
	}
	const bool add = op == OPCODE_OPERATOR_ADD_INT || op == OPCODE_OPERATOR_ADD;
	const uint32_t delta = add ? (uint32_t)operand : 0u - (uint32_t)operand;
	if (key->get_type() == Variant::INT) {
		return _ov_update_int_key(dict, key, delta, tmp, sum, none);
	}
	return _ov_update_text_key(dict, key, delta, tmp, sum, none);
}

// The member of the object in p_base (a counted object with an OVScript
// instance) that the member read at p_read_at and the member write at
// p_write_at both found directly before, in the script's present tables:
// an entry of each site names the same slot under the tables' serial. Null
// for anything else.
inline Variant *OVFunction::_member_both_sites_keep(const Variant *p_base, intptr_t p_read_at, intptr_t p_write_at) const {
	ScriptInstance *const si = p_base->operator Object *()->get_script_instance();
	if (!si || si->get_own_language() != OVScriptLanguage::get_singleton()) {
		return nullptr;
	}
	OVInstance *const target = static_cast<OVInstance *>(si);
	const OVScript *const target_script = target->script.ptr();
	if (!target_script || !target_script->_tables_serial) {
		return nullptr;
	}
	const uint32_t slot = _ov_site_kept(&_site_cache[_exec_aux[p_read_at]], target_script->_tables_serial);
	if (slot == UINT32_MAX || slot != _ov_site_kept(&_site_cache[_exec_aux[p_write_at]], target_script->_tables_serial) ||
	    slot >= (uint32_t)target->members.size()) {
		return nullptr;
	}
	return &target->members.ptr()[slot];
}

// `o.m += n`, `o.m -= n`, `o.m *= n` and `o.m /= n` (GET_UPDATE_IN_FORM of
// a name at p_words, p_at its position, whose SET is a SET_NAMED_MEMBER,
// an int divided by an int aside; its two temporaries
// holding plain values) on a counted object in a stack
// slot with an OVScript instance, whose member m holds an int or a real
// and has neither getter nor setter: the three steps' values, as the
// member read, the operator's int or real path and the member write give
// them, put into the temporaries and the member; nothing else runs in
// between on the stored path either. The member's slot comes from the
// entries both member steps keep at their sites, so only a member both
// have read and written directly before, in the script's present tables,
// is updated here. 13, or -1 with nothing written for anything else,
// where GET_NAMED_MEMBER and the two steps after it run.
__attribute__((noinline)) int OVFunction::_update_member_in_place(const int32_t *p_words, intptr_t p_at, const OVInstance *p_instance, Variant *p_stack) const {
	Variant *const tmp = _ov_slot(p_stack, p_words[3]);
	Variant *const sum = _ov_slot(p_stack, p_words[8]);
	const Variant *const base = _ov_slot(p_stack, p_words[1]);
	if (!_ov_is_plain(tmp) || !_ov_is_plain(sum) || !base->is_ref()) {
		return -1;
	}
	Variant *const member = _member_both_sites_keep(base, p_at, p_at + 9);
	if (!member) {
		return -1;
	}
	const Variant::Type tm = member->get_type();
	if (tm != Variant::INT && tm != Variant::REAL) {
		return -1;
	}
	bool int_operand;
	const int which = _ov_update_operator(p_words[4], &int_operand);
	int32_t k = 0;
	double y = 0.0;
	if (which < 0) {
		return -1;
	} else if (int_operand) {
		k = p_words[7]; // the constant itself
	} else {
		const Variant *const b = _ov_operand_in_place(p_words[7], p_stack, this, p_instance);
		if (!b || !_ov_is_num(b->get_type())) {
			return -1;
		}
		int_operand = b->get_type() == Variant::INT;
		k = int_operand ? b->_int_unchecked() : 0;
		y = int_operand ? 0.0 : b->_real_unchecked();
	}
	if (tm == Variant::INT && int_operand) {
		// Two ints wrap as the int operators do; an int divided by one
		// (by zero, by -1) takes the three steps.
		if (which == 3) {
			return -1;
		}
		const int32_t old = member->_int_unchecked();
		const uint32_t a = (uint32_t)old;
		const uint32_t b = (uint32_t)k;
		const int32_t value = (int32_t)(which == 0 ? a + b : which == 1 ? a - b : a * b);
		// The temporaries were tested plain, and the member holds a
		// number: none holds anything to release.
		_ov_put_int_over_plain(tmp, old);
		_ov_put_int_over_plain(sum, value);
		_ov_put_int_value(member, value);
		return 13;
	}
	if (tm == Variant::INT) {
		_ov_put_int_over_plain(tmp, member->_int_unchecked());
	} else {
		_ov_put_real_over_plain(tmp, member->_real_unchecked());
	}
	const double x = _ov_num(member);
	if (int_operand) {
		y = (double)k;
	}
	const double value = _ov_update_real(which, x, y);
	_ov_put_real_over_plain(sum, value);
	_ov_put_real_over_plain(member, value);
	return 13;
}

// `o.v.x += n`, `o.v.x -= n`, `o.v.x *= n` and `o.v.x /= n` (a
// GET_UPDATE_IN_FORM at p_words, p_at its position, over the six steps the
// compiler makes of it: the member read into the first temporary, again
// into the second, the float read out of the second, the operator on it,
// the float written into the first and the member written back from it)
// on a counted object in a stack slot with an OVScript instance, whose
// member v holds a vector or a colour with that float and has neither
// getter nor setter, both temporaries holding plain values: the values the
// six steps leave, put into the temporaries and the member (the float
// converted as the write converts it); nothing else runs in between on
// the stored path either. The member's slot comes from the entries the
// first read and the last write keep at their sites, as for
// _update_member_in_place. 25, or -1 with nothing written for anything
// else, where GET_NAMED_MEMBER and the five steps after it run.
__attribute__((noinline)) int OVFunction::_update_member_component(const int32_t *p_words, intptr_t p_at, const OVInstance *p_instance, Variant *p_stack) const {
	Variant *const copy = _ov_slot(p_stack, p_words[3]);
	Variant *const sum = _ov_slot(p_stack, p_words[7]);
	const Variant *const base = _ov_slot(p_stack, p_words[1]);
	if (!_ov_is_plain(copy) || !_ov_is_plain(sum) || !base->is_ref()) {
		return -1;
	}
	Variant *const member = _member_both_sites_keep(base, p_at, p_at + 21);
	if (!member) {
		return -1;
	}
	// The float's place by the component read's word (the write's names
	// the same float: the form checked the two names are one).
	const uint32_t component = (uint32_t)_exec_aux[p_at + 8 + 3];
	if (!component || !_ov_component_of(member, component)) {
		return -1;
	}
	double y;
	const int which = _ov_update_real_operand(p_words[12], p_words[15], this, p_instance, p_stack, y);
	if (which < 0) {
		return -1;
	}
	memcpy((void *)copy, (const void *)member, sizeof(Variant));
	float *const f = _ov_component_of(copy, component);
	const double value = _ov_update_real(which, (double)*f, y);
	_ov_put_real_over_plain(sum, value);
	*f = (float)value;
	memcpy((void *)member, (const void *)copy, sizeof(Variant));
	return 25;
}

// `o.m += x.n`, `o.m = o.m - x.n`, `o.m *= x.n` and `o.m /= x.n` (a
// GET_UPDATE_IN_FORM at p_words, p_at its position, over the four steps
// the compiler makes of it: o's member read into the first temporary, x's
// into the second, the operator on the two into the third and o's member
// written from it) on a counted object o in a stack slot with an OVScript
// instance, whose member m holds a plain value and has neither getter nor
// setter, x's member n a plain value read as GET_NAMED_MEMBER reads another
// object's, the temporaries holding plain values: the values the four
// steps leave, put into the temporaries and the member. Two ints wrap as
// the int operators do (an int divided by one takes the steps), a number
// and a real are worked out as reals, vectors as the operator's vector
// step works them out; nothing else runs in between on the stored path
// either. o's slot comes from the entries its read and its write keep at
// their sites, as for _update_member_in_place. 17, or -1 with nothing
// written for anything else, where GET_NAMED_MEMBER and the steps after it
// run.
__attribute__((noinline)) int OVFunction::_update_member_by_member(const int32_t *p_words, intptr_t p_at, const OVInstance *p_instance, Variant *p_stack) const {
	Variant *const first = _ov_slot(p_stack, p_words[3]);
	Variant *const second = _ov_slot(p_stack, p_words[7]);
	Variant *const result = _ov_slot(p_stack, p_words[12]);
	const Variant *const base = _ov_slot(p_stack, p_words[1]);
	if (!_ov_is_plain(first) || !_ov_is_plain(second) || !_ov_is_plain(result) || !base->is_ref()) {
		return -1;
	}
	Variant *const member = _member_both_sites_keep(base, p_at, p_at + 13);
	if (!member || !_ov_is_plain(member)) {
		return -1;
	}
	const Variant *const other = _ov_operand_in_place(p_words[5], p_stack, this, p_instance);
	const Variant *const operand = other && other->is_ref() ? _other_member_in_place(*other, _exec_aux[p_at + 4], p_words[6]) : nullptr;
	if (!operand || !_ov_is_plain(operand)) {
		return -1;
	}
	bool by_constant;
	const int which = _ov_update_operator(p_words[8], &by_constant);
	if (which < 0 || by_constant) {
		return -1;
	}
	const Variant::Type ta = member->get_type();
	const Variant::Type tb = operand->get_type();
	if (ta == Variant::INT && tb == Variant::INT) {
		if (which == 3) {
			return -1;
		}
		const uint32_t a = (uint32_t)member->_int_unchecked();
		const uint32_t b = (uint32_t)operand->_int_unchecked();
		const int32_t value = (int32_t)(which == 0 ? a + b : which == 1 ? a - b : a * b);
		// In the steps' order: the third temporary may be the first.
		_ov_put_int_over_plain(first, (int32_t)a);
		_ov_put_int_over_plain(second, (int32_t)b);
		_ov_put_int_over_plain(result, value);
		_ov_put_int_value(member, value);
		return 17;
	}
	Variant value;
	if (_ov_is_num(ta) && _ov_is_num(tb)) {
		_ov_put_real_over_plain(&value, _ov_update_real(which, _ov_num(member), _ov_num(operand)));
	} else {
		static_assert(Variant::OP_SUBTRACT == Variant::OP_ADD + 1 && Variant::OP_MULTIPLY == Variant::OP_ADD + 2 && Variant::OP_DIVIDE == Variant::OP_ADD + 3,
		              "+ - * / in a row, as _ov_update_operator numbers them");
		if (!_ov_vector_step_into_plain(Variant::OP_ADD + which, member, operand, &value)) {
			return -1;
		}
	}
	memcpy((void *)first, (const void *)member, sizeof(Variant));
	memcpy((void *)second, (const void *)operand, sizeof(Variant));
	memcpy((void *)result, (const void *)&value, sizeof(Variant));
	memcpy((void *)member, (const void *)&value, sizeof(Variant));
	return 17;
}

// The forms of _get_value_member's site entry: its high word is 0, then
// KEPT | the value's kind, then the member's number (NONE for a kind
// without it), with FLOAT | the float's place << 8 for a member that is
// one float of the value (see _ov_float_component).
static constexpr uint32_t _OV_VALUE_MEMBER_KEPT = 0x8000u;
static constexpr uint32_t _OV_VALUE_MEMBER_NONE = 0xFFFFu;
static constexpr uint32_t _OV_VALUE_MEMBER_FLOAT = 0x4000u;

// For a member p_name of a value of kind p_kind that names one float of it
// (a vector's x, y, z, width or height, a colour's r, g, b or a):
// _OV_VALUE_MEMBER_FLOAT | its place among the floats << 8; 0 for any
// other member, which _member_at reads. Only names the kind has reach here.
static uint32_t _ov_float_component(Variant::Type p_kind, const StringName &p_name) {
	static const char *const vector2_names[] = { "x", "width", "y", "height" };
	static const char *const vector3_names[] = { "x", "y", "z" };
	static const char *const color_names[] = { "r", "g", "b", "a" };
	const String text = p_name;
	if (p_kind == Variant::VECTOR2) {
		for (int i = 0; i < 4; i++) {
			if (text == vector2_names[i]) {
				return _OV_VALUE_MEMBER_FLOAT | ((uint32_t)(i / 2) << 8);
			}
		}
	} else if (p_kind == Variant::VECTOR3) {
		for (int i = 0; i < 3; i++) {
			if (text == vector3_names[i]) {
				return _OV_VALUE_MEMBER_FLOAT | ((uint32_t)i << 8);
			}
		}
	} else if (p_kind == Variant::COLOR) {
		for (int i = 0; i < 4; i++) {
			if (text == color_names[i]) {
				return _OV_VALUE_MEMBER_FLOAT | ((uint32_t)i << 8);
			}
		}
	}
	return 0;
}

// The rest of _get_value_member for the value p_src of a kind with members
// and the slot p_dst: the site's p_entry taken, or the member looked up and
// kept, then read as get_named reads it. False, with nothing written, for
// a kind without the member.
static __attribute__((noinline)) bool _ov_value_member_rest(std::atomic<uint64_t> *p_site, uint64_t p_entry, const StringName &p_name, const Variant *p_src, Variant *p_dst) {
	const uint32_t kind = (uint32_t)p_src->get_type();
	uint32_t m;
	if ((p_entry >> 32) == 0 && ((uint32_t)p_entry >> 16) == (_OV_VALUE_MEMBER_KEPT | kind)) {
		m = (uint32_t)p_entry & 0xFFFFu;
	} else {
		const int found = Variant::_member_index(p_src->get_type(), p_name);
		m = found < 0 ? _OV_VALUE_MEMBER_NONE : (uint32_t)found | _ov_float_component(p_src->get_type(), p_name);
		p_site->store(((uint64_t)(_OV_VALUE_MEMBER_KEPT | kind) << 16) | m, std::memory_order_relaxed);
	}
	if (m == _OV_VALUE_MEMBER_NONE) {
		return false;
	}
	Variant value = p_src->_member_at((int)(m & 0xFFu));
	_ov_swap(*p_dst, value);
	return true;
}

// GET_NAMED_MEMBER at p_words, p_ip its position, on a value of a kind
// with members (a vector's component, a colour's channel, a rectangle's
// corner): what get_named answers, with the member's number for the
// value's kind kept in the site's entry (a kind's members never change),
// so the search by name runs once per site and kind; a kind lacking the
// name is kept too. The entry's high word is 0, which no script's serial
// is, so a script instance's member read at the site never takes it for
// its own. A dictionary's value under the name is read as
// _ov_dictionary_get_named reads it. False, with nothing written, for an
// object, an operand not in place (a stack slot, a constant or a member),
// a kind without the member or a missing key: the step goes on as before,
// and the stored path reports.
static bool _ov_field_over_record(const int32_t *p_words, const OVFunction *p_fn, const Variant *p_dict, Variant *p_stack);
//
// First a record's field between two stack slots (`a.price`, `a["stock"]`
// on a dictionary held in a local), the commonest such read: a plain value
// under the name's text over a plain value, copied without a frame; every
// other case, a missing key included, in _get_value_member_rest.
__attribute__((noinline)) bool OVFunction::_get_value_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	if ((p_words[1] & p_words[3]) < 0) {
		const Variant *const src = _ov_slot(p_stack, p_words[1]);
		Variant *const dst = _ov_slot(p_stack, p_words[3]);
		if (src->get_type() == Variant::DICTIONARY && _ov_is_plain(dst)) {
			const Variant *const found = src->_dictionary_unchecked()._text_found(_name_keys_ptr[p_words[2]]);
			if (found && _ov_is_plain(found)) {
				memcpy((void *)dst, (const void *)found, sizeof(Variant));
				return true;
			}
		} else if (src->get_type() == Variant::DICTIONARY && (dst->get_type() == Variant::DICTIONARY || dst->get_type() == Variant::ARRAY)) {
			// Over the share of a record the temporary still holds (`var a =
			// d[k]` left one there): as _ov_dictionary_get_named writes it.
			return _ov_field_over_record(p_words, this, src, p_stack);
		}
	}
	return _get_value_member_rest(p_words, p_ip, p_instance, p_stack);
}

// A plain field found in line over a list or dictionary, which
// _ov_read_text_out writes as the stored path's copy and swap would (the
// bits in, then the share dropped); anything else as
// _ov_dictionary_get_named reads it.
static __attribute__((noinline)) bool _ov_field_over_record(const int32_t *p_words, const OVFunction *p_fn, const Variant *p_dict, Variant *p_stack) {
	const Variant *const found = p_dict->_dictionary_unchecked()._text_found(p_fn->_name_keys_ptr[p_words[2]]);
	if (found && _ov_is_plain(found)) {
		_ov_read_text_out(_ov_slot(p_stack, p_words[3]), *found);
		return true;
	}
	return _ov_dictionary_get_named(p_words, p_fn, p_dict, p_stack);
}

__attribute__((noinline)) bool OVFunction::_get_value_member_rest(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	const Variant *const src = _ov_operand_in_place(p_words[1], p_stack, this, p_instance);
	if (!src || src->get_type() == Variant::OBJECT) {
		return false;
	}
	if (src->get_type() == Variant::DICTIONARY) {
		return _ov_dictionary_get_named(p_words, this, src, p_stack);
	}
	const bool constant = p_words[3] >= 0 && ((uint32_t)p_words[3] >> ADDR_BITS) == ADDR_CONST;
	Variant *const dst = constant ? nullptr : const_cast<Variant *>(_ov_operand_in_place(p_words[3], p_stack, this, p_instance));
	if (!dst) {
		return false;
	}
	const uint32_t kind = (uint32_t)src->get_type();
	const uint64_t entry = _site_cache[_exec_aux[p_ip]].load(std::memory_order_relaxed);
	// A float component of a vector or a colour (its place kept in the
	// entry beside the member's number), read where it lies: the real
	// get_named makes of it, written straight into a slot with nothing to
	// release (a plain object's pointer, which a temporary reused for a
	// node read out of a list holds, needs none either). The rest out of
	// line, so this part keeps no frame.
	if ((entry >> 32) == 0 && ((uint32_t)entry >> 16) == (_OV_VALUE_MEMBER_KEPT | kind) && (entry & _OV_VALUE_MEMBER_FLOAT) && (entry & 0xFFFFu) != _OV_VALUE_MEMBER_NONE && _ov_plain_or_plain_object(dst)) {
		const uint32_t at = ((uint32_t)entry >> 8) & 3u;
		float f;
		if (kind == (uint32_t)Variant::VECTOR2) {
			f = at ? src->_held_unchecked<Vector2>().y : src->_held_unchecked<Vector2>().x;
		} else if (kind == (uint32_t)Variant::VECTOR3) {
			f = src->_held_unchecked<Vector3>()[at];
		} else {
			f = src->_held_unchecked<Color>()[at];
		}
		_ov_put_real_over_plain(dst, (double)f);
		return true;
	}
	return _ov_value_member_rest(&_site_cache[_exec_aux[p_ip]], entry, _global_names_ptr[p_words[2]], src, dst);
}

// SET_NAMED_MEMBER at p_words (p_component its component word, see
// _ov_component_word) on a vector or a colour that has the component, in
// place (a stack slot or a member), given an int or a real: the float
// written where it lies, converted as set_named converts it. False, with
// nothing written, for anything else, which the stored path writes or
// reports.
static bool _ov_set_component(const int32_t *p_words, uint32_t p_component, const OVFunction *p_fn, const OVInstance *p_instance, Variant *p_stack) {
	const Variant *const base = _ov_operand_in_place(p_words[1], p_stack, p_fn, p_instance);
	float *const f = base ? _ov_component_of(base, p_component) : nullptr;
	const Variant *const value = f ? _ov_operand_in_place(p_words[3], p_stack, p_fn, p_instance) : nullptr;
	if (!value || !_ov_is_num(value->get_type())) {
		return false;
	}
	*f = (float)_ov_num(value);
	return true;
}

// SET_NAMED_MEMBER at p_words, p_ip its position, on a value without a
// script instance or a bound property: a dictionary's value under the
// name (_ov_dictionary_set_named) or a vector's or a colour's float
// (_ov_set_component, by the component word the site keeps in its name's
// aux word). False, with nothing written, for anything else.
static __attribute__((noinline)) bool _ov_value_set_named(const int32_t *p_words, int p_ip, const OVFunction *p_fn, const OVInstance *p_instance, Variant *p_stack) {
	const Variant *const base = _ov_operand_in_place(p_words[1], p_stack, p_fn, p_instance);
	if (!base) {
		return false;
	}
	if (base->get_type() == Variant::DICTIONARY) {
		return _ov_dictionary_set_named(p_words, p_fn, p_instance, p_stack);
	}
	return _ov_set_component(p_words, (uint32_t)p_fn->_exec_aux[p_ip + 2], p_fn, p_instance, p_stack);
}

// GET_MEMBER_IN_FORM at p_words, p_ip its position (see
// OV_EXEC_OPCODE_LIST): 8 when it read the member of the array's element in
// place, 0 with nothing written when the GET must run as it is. Every test
// comes before the one write, so a miss leaves the stored path everything
// to do and to report. The element is never self (self is no array's
// slot), so the target is found as GET_NAMED_MEMBER finds another object's.
// A built-in element goes to _get_getter_of_element.
// `points[i].x` (GET_MEMBER_IN_FORM) of a vector, vector3 or colour array
// p_src at the int p_at, p_component the member read's component word (see
// _ov_component_word): the element's float read where it lies in the block
// into the temporary p_tmp, which holds a plain value, as the GET's copy
// and the member read of it make it there. 8, or 0 with nothing written
// (another kind, an index out of range, a member the kind lacks).
static __attribute__((noinline)) int _ov_pool_component_read(const Variant *p_src, int32_t p_at, uint32_t p_component, Variant *p_tmp) {
	const float *element;
	switch (p_src->get_type()) {
		case Variant::VECTOR2_ARRAY:
			element = (const float *)p_src->_held_unchecked<DVector<Vector2>>()._peek_at(p_at);
			break;
		case Variant::VECTOR3_ARRAY:
			element = (const float *)p_src->_held_unchecked<DVector<Vector3>>()._peek_at(p_at);
			break;
		case Variant::COLOR_ARRAY:
			element = (const float *)p_src->_held_unchecked<DVector<Color>>()._peek_at(p_at);
			break;
		default:
			return 0;
	}
	// The component word's bit for the element's kind.
	const Variant::Type kind = p_src->get_type() == Variant::VECTOR2_ARRAY ? Variant::VECTOR2 : p_src->get_type() == Variant::VECTOR3_ARRAY ? Variant::VECTOR3 : Variant::COLOR;
	if (!element || !((p_component >> (uint32_t)kind) & 4u)) {
		return 0;
	}
	_ov_put_real_over_plain(p_tmp, (double)element[p_component & 3u]);
	return 8;
}

// `rows[i]["name"]` of a dictionary in a list read over a text (see its
// definition, after the dispatch loop's).
__attribute__((noinline)) static bool _ov_text_field_of_element(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack, Variant *p_tmp);

__attribute__((noinline)) int OVFunction::_get_member_of_element(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	Variant *const tmp = _ov_slot(p_stack, p_words[3]); // the form checked it is a stack slot
	if (!_ov_is_plain(tmp)) {
		if (tmp->get_type() != Variant::STRING) {
			return 0;
		}
		// (A text's release runs nothing either: the built-in read takes
		// it, or a dictionary's value is read over it as below.)
		return _ov_text_field_of_element(this, p_words, p_instance, p_stack, tmp) ? 8 : _get_getter_of_element(p_words, p_ip, p_instance, p_stack);
	}
	const Variant *const src = _ov_operand_in_place(p_words[1], p_stack, this, p_instance);
	const Variant *const index = src ? _ov_operand_in_place(p_words[2], p_stack, this, p_instance) : nullptr;
	if (!index || index->get_type() != Variant::INT) {
		return 0;
	}
	if (src->get_type() != Variant::ARRAY) {
		return _ov_pool_component_read(src, index->_int_unchecked(), (uint32_t)_exec_aux[p_ip + 7], tmp);
	}
	const Variant *const e = static_cast<const Array &>(src->_array_unchecked())._get_ptr(index->_int_unchecked());
	if (!e || e->get_type() != Variant::OBJECT) {
		// A list's vector or colour: its float read where it lies, as the
		// member read of the GET's copy reads it. A dictionary's value
		// under the name is read where it lies too: the stored path copies
		// the dictionary into the temporary and the value over it, and the
		// list holds the dictionary meanwhile, so the copy's release frees
		// nothing. A missing key is left to the stored read, which reports.
		if (e && e->get_type() == Variant::DICTIONARY) {
			return src->_array_unchecked()._element_field_read(index->_int_unchecked(), _name_keys_ptr[p_words[6]], tmp) ? 8 : 0;
		}
		const float *const f = e ? _ov_component_of(e, (uint32_t)_exec_aux[p_ip + 7]) : nullptr;
		if (!f) {
			return 0;
		}
		_ov_put_real_over_plain(tmp, (double)*f);
		return 8;
	}
	// The member read's own site entry, as GET_NAMED_MEMBER keeps it.
	const Variant *const member = e->is_ref() ? _other_member_in_place(*e, _exec_aux[p_ip + 4], p_words[6]) : nullptr;
	if (!member) {
		return _get_getter_of_element(p_words, p_ip, p_instance, p_stack);
	}
	_ov_assign_read(tmp, *member);
	return 8;
}

// The step GET_MEMBER_IN_FORM, GET_GETTER_IN_FORM and GET_ARGUMENT_IN_FORM
// share: each form's own, with no frame of its own.
__attribute__((noinline)) int OVFunction::_get_read_of_element(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	if (p_words[0] == OPCODE_GET_GETTER_IN_FORM) {
		return _get_getter_of_element(p_words, p_ip, p_instance, p_stack);
	}
	if (p_words[0] == OPCODE_GET_ARGUMENT_IN_FORM) {
		return _get_into_argument(p_words, p_ip, p_instance, p_stack);
	}
	return _get_member_of_element(p_words, p_ip, p_instance, p_stack);
}

// Texts up to this long have their hashes noted when a built-in object's
// text is compared (see _ov_held_text_equal).
static constexpr int _OV_NOTED_HASH_LENGTH = 40;

// p_held == p_other, for a text a built-in object holds (a getter's own
// text, see MethodBind::peek_text) and another text. An object's name or
// path is compared again and again (a search through objects by name), so
// two short texts of one length have their hashes worked out and noted in
// their blocks as String::hash() notes them, where a block does not know
// its hash yet: hashing a short text costs about what comparing it does,
// and each later comparison of either with a text it differs from is
// decided by the two hashes without reading the texts. Texts whose hashes
// agree are compared.
static _FORCE_INLINE_ bool _ov_held_text_equal(const String &p_held, const String &p_other) {
	if (p_held.ptr() == p_other.ptr()) {
		return true; // one block, or both empty
	}
	const int length = p_held.length();
	if (length != p_other.length()) {
		return false;
	}
	if (length <= _OV_NOTED_HASH_LENGTH) {
		const uint32_t known = p_held._known_hash();
		const uint32_t other_known = p_other._known_hash();
		if ((known ? known : p_held.hash()) != (other_known ? other_known : p_other.hash())) {
			return false;
		}
	}
	return p_held == p_other;
}

// The text the getter of the record p_rec hands out (see
// MethodBind::peek_text) written into the stack slot r_dst, whose release
// the caller found runs nothing (see _ov_overwrite_runs_nothing): shared
// as the getter's result assigned there shares it, without the result
// made in a Variant of its own first. Over a text or a plain value it is
// written in place; over anything else the old value is dropped after,
// as _ov_access_get_into_slot drops it. Only a counted object's getter,
// which its call reaches without the call lock too. False, with nothing
// written, for any other read.
static _FORCE_INLINE_ bool _ov_peeked_text_into_slot(Object *p_object, const _OVBuiltinAccess &p_rec, Variant *r_dst) {
	if (!p_rec.text_peek || !p_object->is_counted()) {
		return false;
	}
	const String *const got = p_rec.text_peek(p_rec.text_peek_member, p_object);
	if (!got) {
		return false;
	}
	if (r_dst->get_type() == Variant::STRING) {
		r_dst->_string_unchecked() = *got;
	} else if (r_dst->_is_pod()) {
		new (r_dst) Variant(*got);
	} else {
		alignas(Variant) unsigned char old[sizeof(Variant)];
		memcpy(old, (void *)r_dst, sizeof(Variant));
		new (r_dst) Variant(*got);
		reinterpret_cast<Variant *>(old)->~Variant();
	}
	return true;
}

// The step at p_next (p_at its position) after a read of a built-in
// object's property that runs no script, made by _get_getter_of_element
// into the temporary of operand word p_tmp_word, taken with the read when
// that step only reads the temporary, which compiled code never reads
// again (the temporary is left as it was, as GET_ASSIGN_IN_FORM leaves
// it; what it would have held has no lifetime a script can see):
// - an ASSIGN of the temporary into another stack slot that holds a plain
//   value or a text: the read's value is made in that slot itself, so the
//   value is not made in the temporary and copied again;
// - `==` or `!=` of the temporary and a text, with the jump on its result,
//   and `length()` of the temporary into a stack slot that holds a plain
//   value or a text, where the read is a getter that hands out its own
//   text (see MethodBind::peek_text): the text is read where it lies, not
//   copied out and released.
// The words to go on by from p_next; 0 with nothing written when the read
// must be made into the temporary as its step makes it.
static int _ov_read_into_next(const OVFunction *p_fn, const int32_t *p_next, int p_at, int32_t p_tmp_word, Object *p_object, const _OVBuiltinAccess &p_rec, const OVInstance *p_instance, Variant *p_stack) {
	const int32_t form = p_next[0];
	if (form == OVFunction::OPCODE_ASSIGN_IN_FORM || form == OVFunction::OPCODE_ASSIGN_TAKE_IN_FORM) {
		if (p_next[2] != p_tmp_word || p_next[1] >= 0 || p_next[1] == p_tmp_word) {
			return 0;
		}
		Variant *const dst = _ov_slot(p_stack, p_next[1]);
		if (!_ov_overwrite_runs_nothing(dst)) {
			return 0; // its release may run code, which the stored ASSIGN runs after the read
		}
		if (!_ov_peeked_text_into_slot(p_object, p_rec, dst)) {
			_ov_access_get_into_slot(p_object, p_rec, dst, nullptr);
		}
		return 3;
	}
	if (!p_rec.text_peek) {
		return 0;
	}
	if (form == OVFunction::OPCODE_CALL_RET_SCRIPT_FUNC) {
		// `t.length()`: no arguments, the temporary its base, a stack slot
		// its result.
		if (p_next[1] != 0 || p_next[2] != p_tmp_word || p_next[4] >= 0 || p_fn->_global_names_ptr[p_next[3]] != OVScriptLanguage::get_singleton()->strings.length) {
			return 0;
		}
		Variant *const dst = _ov_slot(p_stack, p_next[4]);
		const String *const text = _ov_is_plain(dst) || dst->get_type() == Variant::STRING ? p_rec.text_peek(p_rec.text_peek_member, p_object) : nullptr;
		if (!text) {
			return 0;
		}
		const int length = text->length();
		if (!dst->_is_pod()) {
			dst->_string_unchecked().~String();
			new (dst) Variant();
		}
		dst->_set_int(length);
		return 5;
	}
	const bool jump = form == OVFunction::OPCODE_OPERATOR_EQUAL_JUMP || form == OVFunction::OPCODE_OPERATOR_NOT_EQUAL_JUMP;
	if (!jump && form != OVFunction::OPCODE_OPERATOR_EQUAL_JUMP_NOT && form != OVFunction::OPCODE_OPERATOR_NOT_EQUAL_JUMP_NOT) {
		return 0;
	}
	if ((p_next[2] == p_tmp_word) == (p_next[3] == p_tmp_word) || (p_next[4] != p_tmp_word && !_ov_is_plain(_ov_slot(p_stack, p_next[4])))) {
		return 0;
	}
	const String *const text = p_rec.text_peek(p_rec.text_peek_member, p_object);
	const Variant *const other = text ? _ov_operand_in_place(p_next[2] == p_tmp_word ? p_next[3] : p_next[2], p_stack, p_fn, p_instance) : nullptr;
	if (!other || other->get_type() != Variant::STRING) {
		return 0;
	}
	const bool r = _ov_held_text_equal(*text, other->_string_unchecked()) == (p_next[1] == Variant::OP_EQUAL);
	return r == jump ? (int)(p_next[7] - p_at) : 8;
}

// Whether a found read of a built-in object's property runs nothing: a
// constant, or a getter of no parameters bound as running no script.
static _FORCE_INLINE_ bool _ov_read_runs_nothing(const _OVBuiltinAccess &p_rec) {
	return p_rec.silent_read;
}

// The steps _ov_read_into_next may take with a read before them, by
// opcode, for one test at a read's site.
struct _OVTakesRead {
	uint64_t bits[(OVFunction::OPCODE_EXEC_MAX + 63) / 64] = {};
	constexpr _OVTakesRead() {
		const int32_t takes[] = { OVFunction::OPCODE_ASSIGN_IN_FORM, OVFunction::OPCODE_ASSIGN_TAKE_IN_FORM, OVFunction::OPCODE_CALL_RET_SCRIPT_FUNC,
			OVFunction::OPCODE_OPERATOR_EQUAL_JUMP, OVFunction::OPCODE_OPERATOR_NOT_EQUAL_JUMP, OVFunction::OPCODE_OPERATOR_EQUAL_JUMP_NOT,
			OVFunction::OPCODE_OPERATOR_NOT_EQUAL_JUMP_NOT };
		for (const int32_t op : takes) {
			bits[op >> 6] |= uint64_t(1) << (op & 63);
		}
	}
};
static constexpr _OVTakesRead _ov_takes_read;

// Whether the step of opcode p_op (of the executed form, a valid opcode)
// is one _ov_read_into_next may take.
static _FORCE_INLINE_ bool _ov_next_takes_read(int32_t p_op) {
	return (_ov_takes_read.bits[(uint32_t)p_op >> 6] >> (p_op & 63)) & 1u;
}

// A read of the built-in object p_object's property that CALL_RET_PROPERTY
// (`o.get("name")`) or a call of a method of no arguments (`o.get_x()`)
// at p_words (p_ip its position, p_words_of_read its words) makes into
// the stack temporary of operand word p_tmp_word, taken with the step
// after it as _ov_read_into_next takes it, when the read runs nothing and
// the temporary holds a plain value or a text (left there, its release runs
// nothing either). The words of both steps; 0 with nothing written when
// the read must run as its step runs it.
static __attribute__((noinline)) int _ov_object_read_into_next(const OVFunction *p_fn, const int32_t *p_words, int p_ip, int p_words_of_read, int32_t p_tmp_word, Object *p_object, const _OVBuiltinAccess &p_rec, const OVInstance *p_instance, Variant *p_stack) {
	// The next step's kind first: most reads go on to something else.
	if (!_ov_next_takes_read(p_words[p_words_of_read])) {
		return 0;
	}
	const Variant *const tmp = _ov_slot(p_stack, p_tmp_word);
	if ((!_ov_is_plain(tmp) && tmp->get_type() != Variant::STRING) || !_ov_read_runs_nothing(p_rec)) {
		return 0;
	}
	const int more = _ov_read_into_next(p_fn, p_words + p_words_of_read, p_ip + p_words_of_read, p_tmp_word, p_object, p_rec, p_instance, p_stack);
	return more ? p_words_of_read + more : 0;
}

// GET_GETTER_IN_FORM at p_words whose call of no arguments after the GET
// (`rows[i].size()`, `names[k].length()`) is a length, size or emptiness
// query of a text, a list or a dictionary: when p_container's element at
// p_index is of the kind the call's site keeps its handle for, the query
// is answered on the element where it lies and the answer put into the
// temporary, which the form made the call's result too and the caller
// found holding a plain value or a text (whose release runs nothing). The
// stored steps copy the element into the temporary and overwrite it with
// the answer: the same value, the same releases, as a query runs nothing.
// The words both steps take; 0 with nothing written for anything else.
static __attribute__((noinline)) int _ov_query_of_element(const OVFunction *p_fn, const int32_t *p_words, int p_ip, const Variant *p_container, const Variant *p_index, Variant *p_stack) {
	const int32_t *const call = p_words + 4;
	if (call[0] != OVFunction::OPCODE_CALL_RET_SCRIPT_FUNC || call[1] != 0 || call[4] != p_words[3] || !OVFunction::fast_paths || p_fn->_exec_aux[p_ip + 5] != 0) {
		return 0;
	}
	const Variant *const e = _ov_direct_element(p_container, p_index);
	if (!e) {
		return 0;
	}
	const uint64_t handle = p_fn->_site_cache[p_fn->_exec_aux[p_ip + 6]].load(std::memory_order_relaxed);
	if (!handle || Variant::get_builtin_method_type(handle) != e->get_type()) {
		return 0;
	}
	int32_t value;
	bool is_bool = false;
	switch ((int)((handle >> _OV_DIRECT_TAG_SHIFT) & ~(uint64_t)_OV_DIRECT_SHAPED) - 1) {
		case _OV_DIRECT_STRING_LENGTH:
			value = e->_string_unchecked().length();
			break;
		case _OV_DIRECT_STRING_EMPTY:
			value = e->_string_unchecked().length() == 0;
			is_bool = true;
			break;
		case _OV_DIRECT_ARRAY_SIZE:
			value = e->_array_unchecked().size();
			break;
		case _OV_DIRECT_ARRAY_EMPTY:
			value = e->_array_unchecked().empty();
			is_bool = true;
			break;
		case _OV_DIRECT_DICTIONARY_SIZE:
			value = e->_dictionary_unchecked().size();
			break;
		case _OV_DIRECT_DICTIONARY_EMPTY:
			value = e->_dictionary_unchecked().empty();
			is_bool = true;
			break;
		default:
			return 0;
	}
	Variant *const tmp = _ov_slot(p_stack, p_words[3]);
	if (!_ov_is_plain(tmp)) {
		tmp->_string_unchecked().~String();
		new (tmp) Variant();
	}
	if (is_bool) {
		tmp->_set_bool(value != 0);
	} else {
		tmp->_set_int(value);
	}
	return 4 + 5;
}

// GET_GETTER_IN_FORM or GET_MEMBER_IN_FORM at p_words, p_ip its position
// (see OV_EXEC_OPCODE_LIST), on an element that is a built-in object
// without a script instance: the read of the step after the GET (`get` of
// a constant name, a method of no arguments or `a.name`) made on the
// element where it lies, its value made in the temporary as that step
// makes it. The words both steps take; 0 with nothing written when the GET
// must run as it is. Every test comes before the one write. The element is
// not copied out, so no count of it is held across the read: only a read
// that runs no script, which can neither write the array nor free the
// element, is made here.
// The step of _get_getter_of_element, and of _get_getter_of_lent for the
// list p_container (LENT) the step before the GET found in place of the
// GET's container operand.
template <bool LENT>
_FORCE_INLINE_ int OVFunction::_getter_of_element(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack, const Variant *p_container) const {
	Variant *const tmp = _ov_slot(p_stack, p_words[3]); // the form checked it is a stack slot
	if (!_ov_is_plain(tmp) && tmp->get_type() != Variant::STRING) {
		return 0; // releasing anything else may run code, which the stored path runs first
	}
	const Variant *const src = LENT ? p_container : _ov_operand_in_place(p_words[1], p_stack, this, p_instance);
	const Variant *const index = src ? _ov_operand_in_place(p_words[2], p_stack, this, p_instance) : nullptr;
	if (!index) {
		return 0;
	}
	if (src->get_type() != Variant::ARRAY || index->get_type() != Variant::INT) {
		return _ov_query_of_element(this, p_words, p_ip, src, index, p_stack);
	}
	const Variant *const e = static_cast<const Array &>(src->_array_unchecked())._get_ptr(index->_int_unchecked());
	Object *const obj = e ? _ov_unscripted_object(e) : nullptr;
	if (!obj) {
		return e && e->get_type() != Variant::OBJECT ? _ov_query_of_element(this, p_words, p_ip, src, index, p_stack) : 0;
	}
	// The read's own site entry, as its step keeps it.
	const int32_t *const next = p_words + 4;
	const int at = p_ip + 4;
	std::atomic<uint64_t> *site;
	const StringName *name;
	int mode;
	int words;
	if (next[0] == OPCODE_CALL_RET_PROPERTY) {
		site = &_site_cache[_exec_aux[at]];
		name = &_site_names.ptr()[_exec_aux[at + 1]];
		mode = OV_ACCESS_CALL_GET;
		words = 10;
	} else if (next[0] == OPCODE_CALL_RET_SCRIPT_FUNC) {
		site = &_site_cache[_exec_aux[at + 3]];
		name = &_global_names_ptr[next[3]];
		mode = OV_ACCESS_METHOD;
		words = 9;
	} else { // GET_NAMED_MEMBER, as the forms were made
		site = &_site_cache[_exec_aux[at + 1]];
		name = &_global_names_ptr[next[2]];
		mode = OV_ACCESS_GET_NAMED;
		words = 8;
	}
	const _OVBuiltinAccess *const access = _ov_site_record(site, obj, *name, mode);
	if (!access) {
		return 0;
	}
	if (!_ov_read_runs_nothing(*access)) {
		return 0;
	}
	// Nothing the read runs frees the running instance. The step after it
	// taken with it as _ov_read_into_next takes it, as the forms found it
	// (see _OV_NEXT_ASSIGN).
	const int32_t next_kind = _exec_aux[p_ip + 1];
	// The comparison leaves its own result's slot as it was: only where that
	// holds a plain value or is the read's temporary (checked above); over
	// anything else the stored step writes the result, which releases it.
	const int32_t result_word = p_words[words + 4];
	if (next_kind == _OV_NEXT_COMPARE && (result_word == p_words[3] || _ov_is_plain(_ov_slot(p_stack, result_word)))) {
		const String *const text = access->text_peek ? access->text_peek(access->text_peek_member, obj) : nullptr;
		const Variant *const other = text ? _ov_operand_in_place(_exec_aux[p_ip + 2], p_stack, this, p_instance) : nullptr;
		if (other && other->get_type() == Variant::STRING) {
			const uint32_t on = (uint32_t)_exec_aux[p_ip + 3];
			return _ov_held_text_equal(*text, other->_string_unchecked()) ? (int)(int16_t)(on >> 16) : (int)(int16_t)on;
		}
	} else if (next_kind == _OV_NEXT_ASSIGN) {
		Variant *const dst = _ov_slot(p_stack, _exec_aux[p_ip + 2]);
		if (_ov_overwrite_runs_nothing(dst)) {
			if (!_ov_peeked_text_into_slot(obj, *access, dst)) {
				_ov_access_get_into_slot(obj, *access, dst, nullptr);
			}
			return _exec_aux[p_ip + 3];
		}
	} else if (next_kind == _OV_NEXT_LENGTH) {
		Variant *const dst = _ov_slot(p_stack, _exec_aux[p_ip + 2]);
		if (_ov_is_plain(dst) || dst->get_type() == Variant::STRING) {
			const String *const text = access->text_peek ? access->text_peek(access->text_peek_member, obj) : nullptr;
			if (text) {
				const int length = text->length();
				if (!dst->_is_pod()) {
					dst->_string_unchecked().~String();
					new (dst) Variant();
				}
				dst->_set_int(length);
				return _exec_aux[p_ip + 3];
			}
		}
	}
	_ov_access_get_into_slot(obj, *access, tmp, nullptr);
	return words;
}

__attribute__((noinline)) int OVFunction::_get_getter_of_element(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	return _getter_of_element<false>(p_words, p_ip, p_instance, p_stack, nullptr);
}

// GET_ARGUMENT_IN_FORM at p_words, p_ip its position: the step after the
// GET hands the GET's temporary, which it takes (MethodBind::EXACT_TAKEN:
// no step reads it again), to a built-in object's method as its one
// argument (`o.set_x(a[i])`, CALL_SCRIPT_FUNC) or to its property's setter
// (`o.set("name", a[i])`, CALL_PROPERTY): when the object has no script
// instance, the method or setter runs no script (MethodBind::runs_no_script)
// and the temporary holds a plain value, the list's element is handed to it
// where it lies, as a value that stays as it is until the call returns
// (MethodBind::EXACT_STABLE), instead of being copied into the temporary
// and taken from there. The bind makes its own copy of the element as it
// took the temporary's, and nothing it runs can reach the list. The
// temporary is left as it was. The words both steps take; 0 with nothing
// written when the GET must run as it is: every test comes before the call,
// which is the one the call's own step makes (the handle kept at its site,
// the same reports).
__attribute__((noinline)) int OVFunction::_get_into_argument(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	const Variant *const tmp = _ov_slot(p_stack, p_words[3]); // the form checked it is a stack slot
	if (!_ov_is_plain(tmp) || ScriptDebugger::get_singleton()) {
		return 0; // (a debugger's views show the frame's slots)
	}
	const Variant *const src = _ov_operand_in_place(p_words[1], p_stack, this, p_instance);
	const Variant *const index = src ? _ov_operand_in_place(p_words[2], p_stack, this, p_instance) : nullptr;
	if (!index || src->get_type() != Variant::ARRAY || index->get_type() != Variant::INT) {
		return 0;
	}
	const Variant *const e = static_cast<const Array &>(src->_array_unchecked())._get_ptr(index->_int_unchecked());
	if (!e) {
		return 0;
	}
	// The call's base, a stack slot (the form checked it), resolved as its
	// step resolves it: a counted object without a script instance goes to
	// its bind there unless the name is one that step takes its own way.
	const int32_t *const call = p_words + 4;
	const int at = p_ip + 4;
	const Variant *const base = _ov_slot(p_stack, call[2]);
	Object *const obj = _ov_unscripted_object(base);
	if (!obj) {
		return 0;
	}
	if (call[0] == OPCODE_CALL_PROPERTY) {
		const _OVBuiltinAccess *const access = _ov_site_record(&_site_cache[_exec_aux[at]], obj, _site_names.ptr()[_exec_aux[at + 1]], OV_ACCESS_CALL_SET);
		if (!access || access->access.kind != ObjectTypeDB::PropertyAccess::CALL || !access->access.bind || !access->access.bind->runs_no_script()) {
			return 0;
		}
		_ov_access_set(obj, *access, *e, true, MethodBind::EXACT_STABLE);
		return 4 + 7;
	}
	const StringName &name = _global_names_ptr[call[3]];
	const OVScriptLanguage::Strings &strings = OVScriptLanguage::get_singleton()->strings;
	if (base->is_ref() && (name == strings.call_func || name == strings.resume)) {
		return 0;
	}
	const _OVBuiltinAccess *const access = _ov_site_record(&_site_cache[_exec_aux[at + 3]], obj, name, OV_ACCESS_METHOD);
	const Variant *args[1] = { e };
	if (!access || !access->access.bind->runs_no_script() || !_ov_args_exact(access, args, 1)) {
		return 0;
	}
	_ov_call_exact_into(obj, access->access.bind, args, MethodBind::EXACT_STABLE, nullptr);
	return 4 + 6;
}

// The member named by global name p_name of the script object p_object
// (a counted object), where it lies, found as GET_NAMED_MEMBER finds
// another object's through site entry p_site; null for an object of another
// language or without a script, a member behind a getter, one its script
// lacks, or one its instance has not made.
const Variant *OVFunction::_other_member_in_place(const Variant &p_object, int32_t p_site, int32_t p_name) const {
	ScriptInstance *const si = p_object.operator Object *()->get_script_instance();
	if (!si || si->get_own_language() != OVScriptLanguage::get_singleton()) {
		return nullptr;
	}
	const OVInstance *const target = static_cast<const OVInstance *>(si);
	const OVScript *const target_script = target->script.ptr();
	if (!target_script) {
		return nullptr;
	}
	std::atomic<uint64_t> *const site = &_site_cache[p_site];
	uint32_t slot = UINT32_MAX;
	if (target_script->_tables_serial) {
		slot = _ov_site_kept(site, target_script->_tables_serial);
	}
	if (slot == UINT32_MAX) {
		slot = _ov_site_member_slot(target_script, site, _global_names_ptr[p_name], &OVScript::MemberInfo::getter);
	}
	if (slot >= (uint32_t)target->members.size()) {
		return nullptr;
	}
	return &target->members.ptr()[slot];
}

// The member that the GET_NAMED_MEMBER at p_words (position p_ip) reads of
// another object, where it lies (see _other_member_in_place); null also for
// an operand not in place (self among them) or a value that is not a
// counted object.
_FORCE_INLINE_ const Variant *OVFunction::_member_read_in_place(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	const Variant *const src = _ov_operand_in_place(p_words[1], p_stack, this, p_instance);
	return src && src->is_ref() ? _other_member_in_place(*src, _exec_aux[p_ip], p_words[2]) : nullptr;
}

// As _member_read_in_place, and for a dictionary its value under the
// name's text where it lies, found as _ov_dictionary_get_named finds it
// (null for a missing key, which the stored read reports). Only for the
// fused reads whose next step reads the value and changes no container (a
// lookup by it, an element of it, its copy into a slot): a call on the
// value could change the dictionary that holds it.
// (The dictionary's part out of line, after the object's: an object's
// member is found as before, with the callers' registers as they were.)
static __attribute__((noinline)) const Variant *_ov_record_field(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
	const Variant *const src = _ov_operand_in_place(p_words[1], p_stack, p_fn, p_instance);
	return src && src->get_type() == Variant::DICTIONARY ? src->_dictionary_unchecked()._text_getptr(p_fn->_name_keys_ptr[p_words[2]]) : nullptr;
}
_FORCE_INLINE_ const Variant *OVFunction::_field_read_in_place(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	const Variant *const member = _member_read_in_place(p_words, p_ip, p_instance, p_stack);
	return member ? member : _ov_record_field(this, p_words, p_instance, p_stack);
}

// The element p_found of a GET fused with the member read before it (see
// _get_by_member and _get_from_member) written out: into the GET's target,
// or, for a GET_ASSIGN_IN_FORM of a counted element, into the GET's
// temporary and the ASSIGN's stack slot as GET_ASSIGN_IN_FORM runs them (the
// form checked the temporary is a stack slot). The words both steps ran: 8,
// or 11 with the ASSIGN.
static int _ov_write_member_fused_read(int32_t p_get, const int32_t *p_words, Variant *p_stack, const Variant &p_found) {
	Variant *const dst = _ov_slot(p_stack, p_words[7]);
	if (p_get != OVFunction::OPCODE_GET_IN_FORM && p_words[9] < 0 && _ov_counted(&p_found)) {
		_ov_assign_read_pair(_ov_unborrowed_form(p_get), dst, _ov_slot(p_stack, p_words[9]), p_found);
		return 11;
	}
	// A record (`var job = jobs[t.route]`): the GET and the ASSIGN in one
	// step, as for a record read by a key read out of a list.
	if ((p_get == OVFunction::OPCODE_GET_ASSIGN_IN_FORM || p_get == OVFunction::OPCODE_GET_ASSIGN_ONCE_IN_FORM) && p_words[9] < 0 &&
	    (p_found.get_type() == Variant::DICTIONARY || p_found.get_type() == Variant::ARRAY)) {
		_ov_record_read_pair(p_get, dst, _ov_slot(p_stack, p_words[9]), p_found);
		return 11;
	}
	_ov_assign_read(dst, p_found);
	return 8;
}

// GET_MEMBER_AS_INDEX_IN_FORM at p_words, p_ip its position (see
// OV_EXEC_OPCODE_LIST): `d[o.name]` with the key read where it lies among
// o's members. The words it ran: 8 for the member read and the GET, 11 with
// the ASSIGN after a GET_ASSIGN_IN_FORM whose element is an object; 0, with
// nothing written, when the member read must run as it is. The member is
// found as GET_NAMED_MEMBER finds another object's (its own site entry).
// The lookup hashes and compares the key and runs no script, so the key
// stays as it is while it runs; the element is copied out before the GET's
// target drops what it held, which may free o.
__attribute__((noinline)) int OVFunction::_get_by_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	const int32_t get = p_words[4];
	if (get != OPCODE_GET_IN_FORM && get != OPCODE_GET_ASSIGN_IN_FORM && get != OPCODE_GET_ASSIGN_ONCE_IN_FORM) {
		return 0;
	}
	const Variant *const tmp = _ov_slot(p_stack, p_words[3]); // the form checked it is a stack slot
	if (!_ov_is_plain(tmp) && tmp->get_type() != Variant::STRING) {
		return 0; // the stored path drops it before the lookup
	}
	if (p_words[7] >= 0) {
		return 0;
	}
	const Variant *const key = _field_read_in_place(p_words, p_ip, p_instance, p_stack);
	if (!key) {
		return 0;
	}
	const Variant *const container = _ov_operand_in_place(p_words[5], p_stack, this, p_instance);
	const Variant *const found = container ? _ov_direct_element(container, key) : nullptr;
	if (!found) {
		return 0;
	}
	return _ov_write_member_fused_read(get, p_words, p_stack, *found);
}

// A two-operand operator (+, -, *, / and, of two ints, %) of two numbers
// whose result goes to a stack slot holding a counted reference, or whose
// fused ASSIGN (<op>_SET) copies it into one (the slots that held an object
// read out of a list: `var dx = bi.x - bj.x` after `var bj = bodies[j]`):
// the result as the direct path computes it, put into the temporary and
// then copied into the ASSIGN's stack slot, each write dropping what the
// slot held after its bits are in, as the stored OPERATOR's swap and the
// ASSIGN do, in their order. The words it ran (5, or 8 with the ASSIGN);
// 0, with nothing done, for anything else, which the stored OPERATOR runs.
// Comparisons of values that are not two numbers come here too (see
// _ov_compare_other and _ov_order_texts).
// `o != null` (see _operator_over_counted) whose result's slot t holds a
// value to release, an object a body's local left in the test's temporary:
// the result r decided, then written over that value, as the stored step
// writes it (the release may run a script, after the test is decided), and
// the words to go on by, as _ov_compare_words_over_plain gives them.
static __attribute__((noinline, cold)) int _ov_null_test_over_value(const OVFunction *p_fn, const int32_t *p_words, Variant *p_t, bool p_r) {
	p_t->_set_bool(p_r);
	return _ov_compare_words_over_plain(p_fn, p_words, p_t, p_r);
}

__attribute__((noinline)) int OVFunction::_operator_over_counted(const int32_t *p_words, int32_t p_op, const OVInstance *p_instance, Variant *p_stack) const {
	if (p_op == Variant::OP_EQUAL || p_op == Variant::OP_NOT_EQUAL) {
		// `o != null` of a stack slot, the test of every walk over links,
		// decided by the slot's kind and pointer alone, as
		// _ov_compare_other decides it, before that function's general
		// tests; anything else goes there.
		const uint32_t b_word = (uint32_t)p_words[3];
		const uint32_t b_index = b_word & ADDR_MAX_INDEX;
		if (p_words[2] < 0 && p_words[4] < 0 && (b_word >> ADDR_BITS) == ADDR_CONST && b_index < (uint32_t)_constant_count &&
		    _constants_ptr[b_index].get_type() == Variant::NIL) {
			const Variant *const a = _ov_slot(p_stack, p_words[2]);
			Variant *const t = _ov_slot(p_stack, p_words[4]);
			if (a->get_type() == Variant::OBJECT || a->get_type() == Variant::NIL) {
				const bool r = (a->operator Object *() == nullptr) == (p_op == Variant::OP_EQUAL);
				if (!_ov_is_plain(t)) {
					return _ov_null_test_over_value(this, p_words, t, r);
				}
				return _ov_compare_words_over_plain(this, p_words, t, r);
			}
		}
		return _ov_compare_other(this, p_words, p_instance, p_stack);
	}
	return _operator_over_counted_rest(p_words, p_op, p_instance, p_stack);
}

// A `+` that _ov_vector_step or _operator_over_counted_rest leaves to the
// stored step, where it takes part in a deferred join (see
// _ov_join_settled); out of line, so that their own steps keep their short
// paths.
static __attribute__((noinline, cold)) int _ov_join_left_to_stored(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) {
	return _ov_join_settled(p_fn, p_words, p_instance, p_stack);
}

// The rest of _operator_over_counted, out of line, so that the null test
// before it keeps no frame.
__attribute__((noinline)) int OVFunction::_operator_over_counted_rest(const int32_t *p_words, int32_t p_op, const OVInstance *p_instance, Variant *p_stack) const {
	if (p_op >= Variant::OP_LESS && p_op <= Variant::OP_GREATER_EQUAL) {
		return _ov_order_texts(this, p_words, p_instance, p_stack);
	}
	if (p_words[4] >= 0) {
		return 0; // a `+` of a deferred join writes a stack slot
	}
	// The commonest first: + - * of two ints in stack slots by a step of
	// its own (no ASSIGN fused after it) into a temporary holding a counted
	// object (`s + t.hp` into the one `var t = units[name]` left it in):
	// the int in as the general path below puts it, then the object's
	// count dropped, without that path's Variant made and copied.
	if ((p_words[2] & p_words[3]) < 0 && (p_op == Variant::OP_ADD || p_op == Variant::OP_SUBTRACT || p_op == Variant::OP_MULTIPLY) &&
	    p_words[0] != OPCODE_OPERATOR_ADD_SET && p_words[0] != OPCODE_OPERATOR_SUBTRACT_SET && p_words[0] != OPCODE_OPERATOR_MULTIPLY_SET) {
		const Variant *const a = _ov_slot(p_stack, p_words[2]);
		const Variant *const b = _ov_slot(p_stack, p_words[3]);
		Variant *const tmp = _ov_slot(p_stack, p_words[4]);
		Reference *const old = _ov_counted(tmp);
		if (old && a->get_type() == Variant::INT && b->get_type() == Variant::INT) {
			const uint32_t x = (uint32_t)a->_int_unchecked();
			const uint32_t y = (uint32_t)b->_int_unchecked();
			const int32_t r = OV_WRAP(p_op == Variant::OP_ADD ? x + y : p_op == Variant::OP_SUBTRACT ? x - y : x * y);
			_ov_put_int_over_plain(tmp, r); // its old bits are the object's, released below
			if (old->unreference()) {
				memdelete(old);
			}
			return 5;
		}
	}
	const Variant *const a = _ov_operand_in_place(p_words[2], p_stack, this, p_instance);
	const Variant *const b = a ? _ov_operand_in_place(p_words[3], p_stack, this, p_instance) : nullptr;
	if (!b) {
		// A `+` whose operand the fast operators could not find in place
		// either, which may take part in a deferred join.
		return p_op == Variant::OP_ADD ? _ov_join_left_to_stored(this, p_words, p_instance, p_stack) : 0;
	}
	const Variant::Type ta = a->get_type();
	const Variant::Type tb = b->get_type();
	const bool ints = ta == Variant::INT && tb == Variant::INT;
	if (!ints && !((ta == Variant::REAL && (tb == Variant::REAL || tb == Variant::INT)) || (ta == Variant::INT && tb == Variant::REAL))) {
		// (A `+` of a deferred join comes here only with an operand out of
		// place, the fast operators' other way here: see above.)
		return 0;
	}
	if (ints && (p_op == Variant::OP_DIVIDE || p_op == Variant::OP_MODULO) && b->_int_unchecked() == 0) {
		return 0; // the stored OPERATOR reports it
	}
	Variant *const tmp = _ov_slot(p_stack, p_words[4]);
	const bool fused = p_words[0] == OPCODE_OPERATOR_ADD_SET || p_words[0] == OPCODE_OPERATOR_SUBTRACT_SET || p_words[0] == OPCODE_OPERATOR_MULTIPLY_SET ||
	                   p_words[0] == OPCODE_OPERATOR_DIVIDE_SET;
	Variant *const target = fused && p_words[6] < 0 && p_words[7] == p_words[4] && p_words[6] != p_words[4] ? _ov_slot(p_stack, p_words[6]) : nullptr;
	Reference *const old_tmp = _ov_counted(tmp);
	Reference *const old_target = target ? _ov_counted(target) : nullptr;
	if ((!old_tmp && !_ov_is_plain(tmp)) || (!old_tmp && !old_target) || (target && !old_target && !_ov_is_plain(target))) {
		return 0;
	}
	Variant value;
	if (ints) {
		// As the specialised operators compute them: 32-bit ints wrap.
		const int32_t x = a->_int_unchecked();
		const int32_t y = b->_int_unchecked();
		int32_t r;
		switch (p_op) {
			case Variant::OP_ADD:
				r = OV_WRAP((uint32_t)x + (uint32_t)y);
				break;
			case Variant::OP_SUBTRACT:
				r = OV_WRAP((uint32_t)x - (uint32_t)y);
				break;
			case Variant::OP_MULTIPLY:
				r = OV_WRAP((uint32_t)x * (uint32_t)y);
				break;
			case Variant::OP_DIVIDE:
				r = y == -1 ? OV_WRAP(0u - (uint32_t)x) : x / y;
				break;
			case Variant::OP_MODULO:
				r = y == -1 ? 0 : x % y;
				break;
			default:
				return 0;
		}
		value = Variant(r);
	} else {
		const double x = _ov_num(a);
		const double y = _ov_num(b);
		double r;
		switch (p_op) {
			case Variant::OP_ADD:
				r = x + y;
				break;
			case Variant::OP_SUBTRACT:
				r = x - y;
				break;
			case Variant::OP_MULTIPLY:
				r = x * y;
				break;
			case Variant::OP_DIVIDE:
				r = x / y;
				break;
			default:
				return 0;
		}
		value = Variant(r);
	}
	memcpy((void *)tmp, (const void *)&value, sizeof(Variant));
	if (old_tmp && old_tmp->unreference()) {
		memdelete(old_tmp);
	}
	if (!target) {
		return 5;
	}
	memcpy((void *)target, (const void *)&value, sizeof(Variant));
	if (old_target && old_target->unreference()) {
		memdelete(old_target);
	}
	return 8;
}

// The OVScript instance m_object holds (or self, its own) as `target`, and
// `slot`, the index among its members of the one named at code[ip + 2],
// where that member has no m_accessor: found in the script's member table
// and kept in one of the instruction's site entries (one for each script
// class the site meets, see _ov_site_member_slot) while the script's
// members stay as they were (`_tables_serial`); a class the entries do not
// keep is searched for out of the loop. Anything else goes to m_fallback, the named
// path, which decides as the stored form does. The operand word at
// code[ip + 1] names m_object: one naming a stack slot of the running call
// never names self, which lies outside its slots (a frame's own, a lent
// one, a caller's slot), so the test for self is left out for it.
#define OV_MEMBER_SLOT(m_object, m_accessor, m_fallback)                                                                                   \
	OVInstance *target = nullptr;                                                                                                          \
	if (code[ip + 1] >= 0 && m_object == selfp && p_instance) {                                                                            \
		target = p_instance;                                                                                                               \
	} else if (m_object->get_type() == Variant::OBJECT && m_object->is_ref()) {                                                            \
		ScriptInstance *si = m_object->operator Object *()->get_script_instance();                                                         \
		if (si && si->get_own_language() == lang) {                                                                                        \
			target = static_cast<OVInstance *>(si);                                                                                        \
		}                                                                                                                                  \
	}                                                                                                                                      \
	if (!target || target->script.is_null()) {                                                                                             \
		goto m_fallback;                                                                                                                   \
	}                                                                                                                                      \
	OVScript *const target_script = target->script.ptr();                                                                                  \
	std::atomic<uint64_t> *const site = &fn->_site_cache[fn->_exec_aux[ip]];                                                               \
	uint32_t slot = UINT32_MAX;                                                                                                            \
	if (target_script->_tables_serial) {                                                                                                   \
		const uint64_t entry = site->load(std::memory_order_relaxed);                                                                      \
		if ((uint32_t)(entry >> 32) == target_script->_tables_serial) {                                                                    \
			slot = (uint32_t)entry;                                                                                                        \
		}                                                                                                                                  \
	}                                                                                                                                      \
	if (slot == UINT32_MAX) {                                                                                                              \
		slot = _ov_site_member_slot(target_script, site, fn->_global_names_ptr[code[ip + 2]], &OVScript::MemberInfo::m_accessor);         \
		if (slot == UINT32_MAX) {                                                                                                          \
			goto m_fallback;                                                                                                               \
		}                                                                                                                                  \
	}                                                                                                                                      \
	if (slot >= (uint32_t)target->members.size()) {                                                                                        \
		goto m_fallback;                                                                                                                   \
	}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-gcse", "no-crossjumping", "no-if-conversion", "no-tree-slp-vectorize")
#endif
// A call's own self made in the nil p_nil for its owner p_ref, a counted
// object: without a count when the caller holds one for the call (see
// OVFunction::call_args_held).
static __attribute__((noinline)) void _ov_new_self(Variant *p_nil, Reference *p_ref, const OVFunction::Lent *p_lent) {
	Reference *const held = (p_lent && p_lent->owner_held) || p_ref->init_ref() ? p_ref : nullptr;
	Variant::_new_counted_unchecked(p_nil, held, held);
}

// The end of a call's own self (not plain), made by _ov_new_self or the
// like: made nil unreleased when it took no count, or holds an object that
// is no Reference (which no count holds).
static __attribute__((noinline)) void _ov_release_self(Variant *p_self, const OVFunction::Lent *p_lent) {
	if (p_self->get_type() == Variant::OBJECT && ((p_lent && p_lent->owner_held) || !p_self->_reference_unchecked())) {
		new (p_self) Variant();
	} else {
		_ov_release_value(p_self);
	}
}

// Whether a held argument may be lent by its bits, without a share of its
// own: a counted object, or a shared list or dictionary (a copy of which is
// the same record, so the callee sees what a share would show, and the
// caller's share keeps the record). A list or dictionary of its own is a
// copy, and a text or a packed array a value that may be written in place
// where its block is not shared: those are copied.
static _FORCE_INLINE_ bool _ov_held_arg_lendable(const Variant *p_v) {
	return _ov_is_counted_object(p_v) || _ov_shared_container(p_v);
}

// The arguments of a call whose caller holds them (see
// OVFunction::call_args_held) made in p_stack: the lendable values (see
// _ov_held_arg_lendable) among the lendable slots (bit k of p_lendable:
// slot k) as their bits alone, without a count, the rest copied. Returns
// the slots lent (see _OVFrame::lent_args).
static __attribute__((noinline)) uint8_t _ov_lend_held_args(Variant *p_stack, const Variant **p_args, int p_argcount, uint32_t p_lendable) {
	uint32_t lent = 0;
	for (int i = 0; i < p_argcount; i++) {
		const Variant *const a = p_args[i];
		// Plain values, the commonest, by their bits with one test.
		if (_ov_is_plain(a)) {
			memcpy((void *)&p_stack[i], (const void *)a, sizeof(Variant));
			continue;
		}
		if (((p_lendable >> i) & 1u) && _ov_held_arg_lendable(a)) { // p_lendable has bits below 8 only
			memcpy((void *)&p_stack[i], (const void *)a, sizeof(Variant));
			lent |= 1u << i;
			continue;
		}
		_ov_copy_new_payload(&p_stack[i], *a);
	}
	return (uint8_t)lent;
}

// `.name(...)`, CALL_SELF_BASE's call of the function methodname of the
// running function's base scripts, or of their engine class, for _call's
// loop (the parameters are its locals): ret and err get the result; false,
// with err_text set, when a static function calls an engine method.
bool OVFunction::_call_base_method(OVFunction *fn, OVInstance *p_instance, OVScriptLanguage *lang, const StringName *methodname, const Variant **argptrs, int argc,
                                   Variant::CallError &err, Variant &ret, String &err_text) {
	const OVScript *ovs = fn->_script;
	Map<StringName, OVFunction *>::Element *E = nullptr;
	while (ovs && ovs->_base) {
		ovs = ovs->_base;
		E = const_cast<OVScript *>(ovs)->member_functions.find(*methodname);
		if (E) {
			break;
		}
	}
	if (E) {
		ret = E->get()->call(p_instance, argptrs, argc, err);
	} else {
		if (ovs && ovs->native_class.is_valid()) {
			if (*methodname != lang->strings._init) {
				MethodBind *mb = ObjectTypeDB::get_method(ovs->native_class->get_name(), *methodname);
				if (!mb) {
					err.error = Variant::CallError::CALL_INVALID_METHOD;
				} else if (!p_instance) {
					err_text = _ov_join("Cannot call the engine method '", String(*methodname), "' of the base class from a static function.");
					return false;
				} else {
					ret = mb->call(p_instance->owner, argptrs, argc, err);
				}
			}
		} else if (*methodname != lang->strings._init) {
			err.error = Variant::CallError::CALL_INVALID_METHOD;
		}
	}
	return true;
}

// The report of a failed CALL or CALL_RET (err, of the method methodname
// on base with argc arguments) in err_text, for _call's loop (the
// parameters are its locals; p_first is the loop's first function, which
// the report names).
void OVFunction::_call_error_text(const OVFunction *p_first, Variant::CallError err, const StringName *methodname, const Variant *base, const Variant **argptrs, int argc,
                                  String &err_text) {
	String methodstr = *methodname;
	String basestr = _get_var_type(base);
	if (methodstr == "call") {
		if (argc >= 1) {
			methodstr = String(*argptrs[0]) + " (via call)";
			if (err.error == Variant::CallError::CALL_INVALID_ARGUMENT) {
				// The object counts the arguments of the called
				// method; the instruction's list has the name first.
				err.argument += 1;
			}
		}
	} else if (methodstr == "free") {
		if (err.error == Variant::CallError::CALL_INVALID_METHOD) {
			if (base->is_ref()) {
				err_text = "Attempted to free a reference.";
				return;
			} else if (base->get_type() == Variant::OBJECT) {
				err_text = "Attempted to free a locked object (calling or emitting).";
				return;
			}
		}
	}
	if (err.error == Variant::CallError::CALL_INVALID_ARGUMENT && (err.argument < 0 || err.argument >= argc)) {
		err.argument = argc > 0 ? argc - 1 : 0;
	}
	err_text = _ov_call_error_join(p_first, err, argc ? argptrs : nullptr, "function '", methodstr, "' in base '", basestr, "'");
}

__attribute__((always_inline)) inline Variant OVFunction::call_args_held(OVInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err,
                                                                         bool p_owner_held) {
	Lent lent;
	lent.stack_limit = _native_stack_limit();
	lent.args_held = true;
	lent.owner_held = p_owner_held;
	return _call(p_instance, p_args, p_argcount, r_err, nullptr, &lent);
}

Variant OVFunction::_call(OVInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err,
                          CallState *p_state, const Lent *p_lent) noexcept {
	// Script code started from native code (a getter, a notification, a
	// signal) may change a list a local of the running loop borrows from.
	if (_ERR_UNLIKELY(_ov_borrowed_slot != nullptr)) {
		_ov_borrow_settle();
	}
	// Every return returns this one value, so it is made in the caller's
	// slot and never copied.
	Variant retvalue;
	if (!_code_ptr) {
		if (p_state) {
			// A resumed call always takes over the saved values.
			Variant *saved = (Variant *)p_state->stack.ptr();
			for (int i = 0; i < p_state->stack_size; i++) {
				saved[i].~Variant();
			}
		}
		return retvalue;
	}
	r_err.error = Variant::CallError::CALL_OK;

	// The running call: `cf` and the locals from `fn` to `line`. A script
	// function called from this loop runs in it too: the call pushes an
	// _OVFrame of its own, keeps the caller's locals in it and points them
	// at the callee; the callee's end restores them (see frame_end).
	// p_instance is the running call's too; `this` is only the first.
	// Only the fields a call's own state needs are set: the caller's part is
	// read only when a pushed frame ends, which the first never is.
	_OVFrame first_frame;
	_OVFrame *cf = &first_frame;
	first_frame.caller_frame = nullptr;
	first_frame.alive = nullptr;
	first_frame.stack_size = 0;
	first_frame.defarg = 0;
	first_frame.alive_held = false;
	// Both set, though the frame's end reads neither: it returns to native
	// code, and a plain end of a pushed call (see _ov_frame_ends_plainly,
	// OV_RETURN_PLAIN_ANY) tests one of them to tell it apart.
	first_frame.extra = true;
	first_frame.switched = true;
	first_frame.lent_args = 0;
	first_frame.token = nullptr;
	first_frame.owner = nullptr;
	first_frame.state = p_state;
	first_frame.lent_self = p_lent && p_lent->self;
	new (&first_frame.own_self) Variant(); // dropped at cleanup
	// A continued call works on the self its state saved: the state outlives
	// the call, and nothing else uses that value again.
	Variant *selfp = first_frame.lent_self ? p_lent->self : p_state ? &p_state->self : &first_frame.own_self;
	first_frame.self_is_ref = first_frame.lent_self && p_lent->self_is_ref;
	first_frame.owner_locked = p_lent && p_lent->owner_locked;
	OVFunction *fn = this;
	// The base a call site resolved, handed to call_builtin_method.
	Variant *builtin_base = nullptr;
	// The running call's form: the executed one when opcode_limit is
	// OPCODE_EXEC_MAX.
	const bool exec_form = (p_state ? p_state->exec_form : fast_paths) && _exec_ptr;
	const int32_t *code = exec_form ? _exec_ptr : _code_ptr;
	int opcode_limit = exec_form ? OPCODE_EXEC_MAX : OPCODE_MAX;
	OV_REGISTER Variant *stack OV_IN_REGISTER("r14") = nullptr;
	// The script the running call runs in (ADDR_CLASS and reports).
	OVScript *script_class = nullptr;
	// Pointer-wide, so that code[ip + k] is one load with no widening of ip
	// first; it always holds a position within the code.
	intptr_t ip = 0;
	// The debugger's copy of ip, set at each line: ip itself stays out of
	// memory, which the dispatch loop depends on for its speed.
	int level_ip = 0;
	OV_REGISTER int line OV_IN_REGISTER("rbx") = _initial_line;
	// The debugger's copy of line, which only the LINE handler changes while
	// a debugger follows the call (no step folds a line then): line itself
	// stays out of memory.
	int debug_line = 0;
	String err_text;
	int last_opcode = -1;
	bool entered = false;
	// The resolved receiver of a built-in kind's method, handed from the
	// call handlers to call_builtin_kind.
	Variant *kind_base = nullptr;
#if OV_COMPUTED_GOTO
	OV_REGISTER const void *const *table OV_IN_REGISTER("r13") = nullptr; // the handlers by opcode (see _ov_debug_table)
#else
	bool fold_lines = true; // see OV_FOLDS_LINES
#endif
	bool heap_block = false;
	void *frame_block = nullptr; // the first call's block, when the frame stack gave it
	OVScriptLanguage *lang = OVScriptLanguage::get_singleton();
	bool debugging = ScriptDebugger::get_singleton() != nullptr && lang;
	// Whether a call on self may take its short push (see CALL_SCRIPT_FUNC):
	// the fast paths on and no debugger to follow it, decided once for the
	// loop (neither changes while a call runs).
	const bool short_self_calls = fast_paths && !debugging;

	if (!p_state) {
		if (p_argcount != _argument_count) {
			if (p_argcount > _argument_count) {
				r_err.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
				r_err.argument = _argument_count;
				return retvalue;
			} else if (p_argcount < _argument_count - _default_arg_count) {
				r_err.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
				r_err.argument = _argument_count - _default_arg_count;
				return retvalue;
			}
			first_frame.defarg = _argument_count - p_argcount;
		}
		size_t block = sizeof(Variant) * _argptrs_slot + sizeof(Variant *) * _call_size;
		if (block) {
			// From this thread's frame stack, as a pushed call's: a block on
			// the native stack (alloca) would make the loop keep a frame
			// pointer, and with it one register fewer for its own values.
			void *mem = _ov_frames.push((block + 15) & ~(size_t)15);
			if (mem) {
				frame_block = mem;
			} else {
				mem = memalloc(block);
				heap_block = true;
			}
			stack = (Variant *)mem;
		}
		first_frame.stack_size = _stack_size;
		if (p_lent && p_lent->args_held && _lendable_args) {
			first_frame.lent_args = _ov_lend_held_args(stack, p_args, p_argcount, _lendable_args);
		} else {
			for (int i = 0; i < p_argcount; i++) {
				_ov_copy_new(&stack[i], *p_args[i]);
			}
		}
		for (int i = p_argcount; i < _stack_size; i++) {
			new (&stack[i]) Variant();
		}
		if (p_instance) {
			if (first_frame.lent_self) {
				first_frame.alive = p_lent->alive;
			} else {
				if (p_instance->base_ref && static_cast<Reference *>(p_instance->owner)->is_referenced()) {
					_ov_new_self(selfp, static_cast<Reference *>(p_instance->owner), p_lent); // selfp is own_self, nil
					first_frame.self_is_ref = true;
				} else {
					*selfp = p_instance->owner;
				}
				first_frame.alive = p_instance->alive.ptr();
				if (first_frame.alive) {
					_ov_token_borrow(&first_frame, first_frame.alive);
				}
			}
			script_class = p_instance->script.ptr();
		} else {
			script_class = _script;
		}
	} else {
		stack = (Variant *)p_state->stack.ptr();
		first_frame.stack_size = p_state->stack_size;
		ip = p_state->ip;
		line = p_state->line;
		first_frame.defarg = p_state->defarg;
		p_instance = p_state->instance;
		script_class = p_state->_class;
		first_frame.self_is_ref = selfp->is_ref();
		if (p_instance) {
			// The state counts the token and outlives the call (the call
			// works in its saved block); a yield moves that count on to the
			// new state, which the result holds.
			first_frame.alive = p_state->alive.ptr();
		}
	}

	const char *const stack_limit = p_lent ? p_lent->stack_limit : _native_stack_limit();
	if (_ERR_UNLIKELY(_ov_call_depth >= OVScriptLanguage::MAX_CALL_DEPTH || (stack_limit && _ov_native_stack_here() < stack_limit))) {
		err_text = "Stack overflow: too many nested script calls.";
		_ov_report_error(this, p_instance, script_class, line, err_text);
		goto cleanup;
	}
	_ov_call_depth++;

	if (debugging) {
		debug_line = line;
		entered = lang->enter_function(p_instance, this, stack, &level_ip, &debug_line);
#if !OV_COMPUTED_GOTO
		fold_lines = !entered;
#endif
		if (!entered && _is_main_thread()) {
			// Refused for depth: the debugger was told; the call does not run.
			_ov_call_depth--;
			goto cleanup;
		}
	}

#if OV_COMPUTED_GOTO
	static const void *const dispatch_table[OPCODE_EXEC_MAX] = {
#define OV_LABEL_ADDRESS(m_name, ...) &&op_##m_name,
#define op_OPCODE_ASSIGN_BEFORE_MEMBER_IN_FORM op_OPCODE_GET_MEMBER_ASSIGN_ONCE_IN_FORM
#define op_OPCODE_GET_MEMBER_AFTER_ASSIGN_IN_FORM op_OPCODE_GET_MEMBER_ASSIGN_ONCE_IN_FORM
#define op_OPCODE_GET_MEMBER_AS_OPERAND_IN_FORM op_OPCODE_GET_MEMBER_ASSIGN_ONCE_IN_FORM
#define op_OPCODE_GET_MEMBER_AS_BASE_IN_FORM op_OPCODE_GET_MEMBER_ASSIGN_ONCE_IN_FORM
#define op_OPCODE_GET_KEY_TEST_IN_FORM op_OPCODE_GET_FIELD_TEST_IN_FORM
		OV_OPCODE_LIST(OV_LABEL_ADDRESS) OV_EXEC_OPCODE_LIST(OV_LABEL_ADDRESS)
#undef op_OPCODE_GET_KEY_TEST_IN_FORM
#undef op_OPCODE_GET_MEMBER_AS_BASE_IN_FORM
#undef op_OPCODE_GET_MEMBER_AS_OPERAND_IN_FORM
#undef op_OPCODE_GET_MEMBER_AFTER_ASSIGN_IN_FORM
#undef op_OPCODE_ASSIGN_BEFORE_MEMBER_IN_FORM
#undef OV_LABEL_ADDRESS
	};
	table = dispatch_table;
	if (entered) {
		static const _OVDebugTable debug_table = _ov_debug_table(dispatch_table, &&op_range_for_loop_lines);
		table = debug_table.to;
	}
	OV_DISPATCH();
	{
		{
#else
dispatch_loop:
	for (;;) {
		switch ((uint32_t)code[ip] < (uint32_t)opcode_limit ? code[ip] : -1) {
#endif
			OV_FAST_OPERATOR(OPCODE_OPERATOR_ADD, true, (OV_WRAP((uint32_t)x + (uint32_t)y)), true, (x + y), if (ta == Variant::STRING && tb == Variant::STRING) goto op_string_append)
			OV_FAST_OPERATOR(OPCODE_OPERATOR_SUBTRACT, true, (OV_WRAP((uint32_t)x - (uint32_t)y)), true, (x - y), (void)0)
			OV_FAST_OPERATOR(OPCODE_OPERATOR_MULTIPLY, true, (OV_WRAP((uint32_t)x * (uint32_t)y)), true, (x * y), (void)0)
			// INT_MIN / -1 wraps to INT_MIN; a zero divisor takes the stored
			// path, which reports it.
			OV_FAST_OPERATOR(OPCODE_OPERATOR_DIVIDE, y != 0, (y == -1 ? OV_WRAP(0u - (uint32_t)x) : x / y), true, (x / y), (void)0)
			OV_FAST_OPERATOR(OPCODE_OPERATOR_MODULO, y != 0, (y == -1 ? 0 : x % y), false, 0.0, (void)0)
			// Unary: the second operand repeats the first.
			OV_FAST_OPERATOR(OPCODE_OPERATOR_NEGATE, true, (OV_WRAP(0u - (uint32_t)x)), true, (-x), (void)0)
			OV_FAST_COMPARE(OPCODE_OPERATOR_EQUAL, ==)
			OV_FAST_COMPARE(OPCODE_OPERATOR_NOT_EQUAL, !=)
			OV_FAST_COMPARE(OPCODE_OPERATOR_LESS, <)
			OV_FAST_COMPARE(OPCODE_OPERATOR_LESS_EQUAL, <=)
			OV_FAST_COMPARE(OPCODE_OPERATOR_GREATER, >)
			OV_FAST_COMPARE(OPCODE_OPERATOR_GREATER_EQUAL, >=)
			OV_FAST_OPERATOR_INT(OPCODE_OPERATOR_ADD_INT, (OV_WRAP((uint32_t)x + (uint32_t)y)), true, (x + y))
			OV_FAST_OPERATOR_INT(OPCODE_OPERATOR_SUBTRACT_INT, (OV_WRAP((uint32_t)x - (uint32_t)y)), true, (x - y))
			OV_FAST_OPERATOR_INT(OPCODE_OPERATOR_MULTIPLY_INT, (OV_WRAP((uint32_t)x * (uint32_t)y)), true, (x * y))
			OV_FAST_OPERATOR_INT(OPCODE_OPERATOR_DIVIDE_INT, (y == -1 ? OV_WRAP(0u - (uint32_t)x) : x / y), true, (x / y))
			OV_FAST_OPERATOR_INT(OPCODE_OPERATOR_MODULO_INT, (_ov_mod_by_const(x, y, fn->_exec_aux + ip)), false, 0.0)
			OV_FAST_COMPARE_INT(OPCODE_OPERATOR_EQUAL_INT, ==)
			OV_FAST_COMPARE_INT(OPCODE_OPERATOR_NOT_EQUAL_INT, !=)
			OV_FAST_COMPARE_INT(OPCODE_OPERATOR_LESS_INT, <)
			OV_FAST_COMPARE_INT(OPCODE_OPERATOR_LESS_EQUAL_INT, <=)
			OV_FAST_COMPARE_INT(OPCODE_OPERATOR_GREATER_INT, >)
			OV_FAST_COMPARE_INT(OPCODE_OPERATOR_GREATER_EQUAL_INT, >=)
			OV_INT_ARG_CALL(OPCODE_OPERATOR_ADD_INT_ARG, +)
			OV_INT_ARG_CALL(OPCODE_OPERATOR_SUBTRACT_INT_ARG, -)
			OV_RETURN_OPERATOR(OPCODE_OPERATOR_ADD_RETURN, +)
			OV_RETURN_OPERATOR(OPCODE_OPERATOR_SUBTRACT_RETURN, -)
			OV_CASE(OPCODE_OPERATOR_BIT_INT) {
				// See _ov_bit_int_step, out of line.
				if (_ov_bit_int_step(code + ip, fn->_exec_aux + ip, stack)) {
					ip += 5;
					OV_NEXT_IN_FORM;
				}
			}
			goto op_generic_operator;
			OV_CASE(OPCODE_OPERATOR_ADD_MODULO_INT) {
				// ADD a b t | MODULO_INT_SET t k d | ASSIGN x d, every word a
				// stack slot and k > 1 (the form checked them). The slots
				// are all tested before any is written, since x may be a or
				// b and the stored path starts over from them.
				const Variant *const a = OV_STACK_SLOT(code[ip + 2]);
				const Variant *const b = OV_STACK_SLOT(code[ip + 3]);
				Variant *const t = OV_STACK_SLOT(code[ip + 4]);
				Variant *const x = OV_STACK_SLOT(code[ip + 11]);
				if (_ERR_UNLIKELY(a->get_type() != Variant::INT || b->get_type() != Variant::INT || !_ov_is_plain(t) ||
				                  !_ov_is_plain(OV_STACK_SLOT(code[ip + 9])) || !_ov_is_plain(x))) {
					goto op_generic_operator;
				}
				const int32_t sum = OV_WRAP((uint32_t)a->_int_unchecked() + (uint32_t)b->_int_unchecked());
				_ov_put_int(t, sum);
				// The MODULO_INT_SET leaves d as it was (see OV_FUSED_TARGET_OK).
				_ov_put_int(x, _ov_mod_by_const(sum, code[ip + 8], fn->_exec_aux + ip + 5));
				ip += 13;
				OV_TAKE_STATEMENT_LINE();
			}
			OV_NEXT_IN_FORM;
			OV_CASE(OPCODE_CALL_SCRIPT_FUNC)
			OV_CASE(OPCODE_CALL_RET_SCRIPT_FUNC) {
				// What Variant::call and Object::call would do for a function
				// of an OVScript instance's script chain, without their
				// lookups: the checks in the same order, the same reports
				// after it. The object's call lock is held around the call
				// only where it can matter: it refuses `free` of a locked
				// object, and `free` of a Reference is refused anyway, so
				// neither an owner that is a Reference nor a counted target
				// takes it.
				// The executed form checked the site once: its words lie inside
				// the code, 0 <= argc <= _call_size, the name is in range and
				// the site has its entry in _site_cache.
				Variant *base;
				if (code[ip + 2] == make_address(ADDR_SELF, 0) && p_instance) {
					// The short push when it applies; else the general way.
					OV_SHORT_SELF_CALL(call_in_general, code[ip + 1], OV_PUT_CALL_ARGS, OV_SHORT_SELF_OTHER_ENTRIES)
				call_in_general:
					base = selfp; // a call on self, the common case, without the general resolve
				} else {
					base = fn->_resolve(code[ip + 2], p_instance, script_class, *selfp, stack, err_text);
					if (_ERR_UNLIKELY(!base)) {
						goto fail;
					}
					// A value that is not an object (no script instance, no
					// call lock, no FuncRef), at a site that is not an
					// emission or a call by name: its kind's method, as
					// the tests below would reach it.
					if (base->get_type() != Variant::OBJECT && fn->_exec_aux[ip + 1] == 0) {
						kind_base = base;
						goto call_builtin_kind;
					}
				}
				const int argc = code[ip + 1];
				const bool own = base == selfp && p_instance;
				OVInstance *target = own ? p_instance : nullptr;
				if (!own && base->get_type() == Variant::OBJECT && base->is_ref()) {
					// A counted reference: the object is alive.
					Object *obj = base->operator Object *();
					ScriptInstance *si = obj->get_script_instance();
					if (si && si->get_own_language() == lang) {
						target = static_cast<OVInstance *>(si);
					} else if (!si && fn->_global_names_ptr[code[ip + 3]] == lang->strings.call_func) {
						// A FuncRef's call_func of a function of an OVScript
						// instance: the function runs in this loop as a call
						// on the target would, instead of through call_func,
						// Object::call and a native call.
						// Anything it does not run (no such function, arguments
						// that do not fit, a debugger, no frame) takes the
						// stored path, which reports it.
						// The reference keeps its target and the function it
						// resolved (see FuncRef::get_target, _ov_by_name_callee).
						FuncRef *const fref = obj->cast_to<FuncRef>();
						Object *const to = fref ? fref->get_target() : nullptr;
						ScriptInstance *const tsi = to ? to->get_script_instance() : nullptr;
						OVInstance *const ft = tsi && tsi->get_own_language() == lang && fref->get_function() != CoreStringNames::singleton->free_func ? static_cast<OVInstance *>(tsi) : nullptr;
						OVFunction *const fcallee = ft ? _ov_by_name_callee(ft->script.ptr(), fref->get_resolved_cache(), fref->get_function(), nullptr) : nullptr;
						const int fdefarg = fcallee ? fcallee->_argument_count - argc : -1;
						void *fmem = nullptr;
						if (fcallee && ScriptDebugger::get_singleton() == nullptr && !entered && fcallee->_code_ptr && (uint32_t)fdefarg <= (uint32_t)fcallee->_default_arg_count) {
							fmem = _ov_frames.push(fcallee->_pushed_bytes);
						}
						if (!fmem) {
							goto op_generic_call;
						}
						_OVFrame *const fr = new (fmem) _OVFrame;
						fr->extra = false;
						Variant *const callee_stack = (Variant *)((char *)fmem + _OV_FRAME_RECORD_BYTES);
						if (_ERR_UNLIKELY(!fn->_copy_call_args(callee_stack, code + ip + 4, argc, p_instance, script_class, *selfp, stack, err_text, fcallee->_lendable_args, fr->lent_args))) {
							_ov_frame_pop(fr);
							goto fail;
						}
						_ov_nil_slots(callee_stack + argc, callee_stack + fcallee->_stack_size);
						fr->caller_frame = cf;
						fr->defarg = fdefarg;
						fr->alive_held = false;
						_ov_frame_save_caller(fr, fn, code, stack, script_class, p_instance, selfp, ip, argc, line);
						const bool counted = ft->base_ref && static_cast<Reference *>(to)->is_referenced();
						if (ft == p_instance && counted && cf->self_is_ref) {
							// A reference to the running call's own object
							// (`funcref(self, "f")`): this call's self, held by
							// counted reference, outlives the callee, so the
							// callee is lent it as a call on self is, with
							// nothing of its own to hold.
							fr->owner_locked = false;
							fr->alive = cf->alive;
						} else {
							// As Object::call does for the target: the call
							// holds it (a Reference by count, anything else by
							// its call lock, which refuses `free` until the
							// call ends). Lent the target, the frame holds
							// nothing extra.
							if (counted) {
								selfp = _ov_target_held(fr, static_cast<Reference *>(to), fcallee, ft, code + ip, stack);
								fr->owner_locked = false;
							} else {
								_ov_frame_make_extra(fr);
								selfp = &fr->held;
								fr->held = to;
								fr->owner = to;
								fr->owner_id = to->get_instance_ID();
								to->_lock_call_out_of_line();
								fr->owner_locked = true;
							}
							if (ft->alive.ptr()) {
								_ov_token_borrow(fr, ft->alive.ptr());
							}
							fr->alive = fr->token;
						}
						fr->lent_self = true;
						fr->self_is_ref = counted;
						cf = fr;
						fn = fcallee;
						script_class = ft->script.ptr();
						p_instance = ft;
						stack = callee_stack;
						OV_ENTER_PUSHED(fcallee);
					} else if (!si && argc <= 1 && fn->_global_names_ptr[code[ip + 3]] == lang->strings.resume) {
						// `resume` of a suspended call: what Object::call would
						// reach through the class database, called directly.
						OVFunctionState *fs = obj->cast_to<OVFunctionState>();
						if (fs) {
							{
								// Values of this block end before the dispatch
								// below, which leaves the scope without running
								// destructors. The argument is read in place:
								// the state copies it before anything runs.
								const Variant *arg = &fn->nil;
								if (argc) {
									OV_GET_VARIANT(v, 4);
									arg = v;
								}
								// The state stays alive through the call even when
								// the continued code drops what `base` names; a
								// slot of this call's own stack holds it already,
								// as nothing but this call writes there.
								Variant held;
								Variant ret = _ov_resume_holding(fs, base, code[ip + 2] >= 0, *arg, held);
								OV_CHECK_ALIVE();
								intptr_t step = 5 + argc;
								if (code[ip] == OPCODE_CALL_RET_SCRIPT_FUNC) {
									OV_GET_VARIANT(dst, 4 + argc);
									step += _ov_resumed_into(dst, ret, code + ip + step, code[ip + 4 + argc], stack, opcode_limit == OPCODE_EXEC_MAX);
								}
								ip += step;
							}
							OV_NEXT;
						}
					}
				}
				if (!target) {
					// (`callv` on a built-in object: its bind, as for any
					// other method.)
					if (fn->_exec_aux[ip + 1] == 0 || fn->_exec_aux[ip + 1] == _OV_CALLV_NAME_IN_VALUE) {
						builtin_base = base;
						goto call_builtin_method;
					}
					goto op_generic_call;
				}
				OVFunction *callee = nullptr;
				OVScript *const target_script = target->script.ptr();
				// The site's entries first: the same function the walk below
				// finds while the target script's functions stay as they were.
				std::atomic<uint64_t> *const site = &fn->_site_cache[fn->_exec_aux[ip]];
				if (target_script && target_script->_tables_serial) {
					callee = _ov_site_function(target_script, _ov_site_kept(site, target_script->_tables_serial));
				}
				if (!callee) {
					for (OVScript *sc = target_script; sc; sc = sc->_base) {
						Map<StringName, OVFunction *>::Element *E = sc->member_functions.find(fn->_global_names_ptr[code[ip + 3]]);
						if (E) {
							callee = E->get();
							// Kept in the site's first entry, the others
							// moving down one (a site meets a few classes);
							// one of a base script only while the chain is
							// the one the script's inherited table was made
							// from (see _ov_site_keep_found).
							_ov_site_keep_found(target_script, site, callee, sc == target_script);
							break;
						}
					}
					if (!callee) {
						// The chain lacks the name: a site by name (see
						// _site_names) goes on from here.
						if (_ERR_UNLIKELY(fn->_exec_aux[ip + 1] != 0)) {
							if (fn->_exec_aux[ip + 1] < 0) {
								goto emit_by_name;
							}
							goto call_by_name;
						}
						goto op_generic_call;
					}
				}
				OV_PUSH_SCRIPT_CALL(code + ip + 4, argc)
				if (_ERR_UNLIKELY(fn->_exec_aux[ip + 1] > 0)) {
					// A chain's own `call` that is not pushed: the stored
					// path reports through the name it calls.
					goto op_generic_call;
				}
				const Variant **const argptrs = OV_ARGPTRS;
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(v, 4 + i);
					argptrs[i] = v;
				}
				Variant::CallError err;
				Lent lent;
				lent.stack_limit = stack_limit;
				Object *owner = nullptr; // the own call's owner, when this call locks it
				uint32_t owner_id = 0;
				// Held for a call on another object: the callee may drop what
				// `base` names, or the script of the object. The held value
				// is the callee's self (the object by counted reference). A
				// slot of this call's own stack holds it already: nothing
				// but this call writes there. The token is counted by hand,
				// so an own call pays for neither.
				Variant held;
				OVInstance::AliveToken *token = nullptr;
				if (own) {
					// Lent only while it is what the callee would make: a
					// Reference that gained its first count since this call
					// began is self by counted reference from then on.
					const bool counted = p_instance->base_ref && static_cast<Reference *>(p_instance->owner)->is_referenced();
					lent.self = counted == cf->self_is_ref ? selfp : nullptr;
					lent.alive = cf->alive;
					lent.self_is_ref = cf->self_is_ref;
					lent.owner_locked = cf->owner_locked;
					// The lock refuses `free` of the owner while its calls
					// run; one taken for this call, or lent to it, covers
					// every call nested in it.
					if (!p_instance->base_ref && !cf->owner_locked) {
						owner = p_instance->owner;
						owner_id = owner->get_instance_ID();
						owner->_lock_call_out_of_line();
						lent.owner_locked = true;
					}
				} else {
					lent.self = base;
					if (code[ip + 2] >= 0) { // not a stack slot
						held = *base;
						lent.self = &held;
					}
					token = target->alive.ptr();
					if (token) {
						token->reference();
					}
					lent.alive = token;
					lent.self_is_ref = true; // a counted reference, checked above
				}
				// The callee's result is made here and moved into dst, never
				// copied; `ret` drops dst's old value at the end.
				Variant ret = callee->_call(target, argptrs, argc, err, nullptr, &lent);
				if (token && token->unreference()) {
					memdelete(token);
				}
				if (_ERR_UNLIKELY(cf->alive && !cf->alive->alive.load())) {
					// The owner may be gone too; a detached script leaves it.
					if (owner && ObjectDB::get_instance(owner_id) == owner) {
						owner->_unlock_call_out_of_line();
					}
					goto instance_gone;
				}
				if (owner) {
					owner->_unlock_call_out_of_line();
				}
				if (_ERR_UNLIKELY(err.error != Variant::CallError::CALL_OK)) {
					err_text = _ov_call_error_in_base(this, err, fn->_global_names_ptr[code[ip + 3]], base, argc ? argptrs : nullptr);
					goto fail;
				}
				if (code[ip] == OPCODE_CALL_RET_SCRIPT_FUNC) {
					OV_GET_VARIANT(dst, 4 + argc);
					_ov_swap(*dst, ret);
				}
				ip += 5 + argc;
			} OV_NEXT;
			OV_CASE(OPCODE_GET_FIELD_IN_FORM) {
				// A record's field (ov_script_fields.cpp); its words are
				// the member read's, so the next step is known before the
				// read ends.
				if (_ERR_UNLIKELY(!fn->_field_read(code + ip, ip, p_instance, stack))) {
					goto op_get_named_member;
				}
				ip += 4;
			} OV_NEXT_IN_FORM;
			OV_CASE(OPCODE_GET_FIELD_TEST_IN_FORM)
			OV_SHARED_CASE(OPCODE_GET_KEY_TEST_IN_FORM) {
				// A field tested against a constant (ov_script_fields.cpp):
				// the read, the test and its jump in one call.
				const int words = fn->_field_test_constant(code + ip, ip, stack);
				if (_ERR_UNLIKELY(!words)) {
					if (code[ip] == OPCODE_GET_KEY_TEST_IN_FORM) {
						goto op_get_in_form;
					}
					goto op_get_named_member;
				}
				ip += words;
				OV_TAKE_LINE();
			} OV_NEXT_IN_FORM;
			op_get_named_member:
			OV_CASE(OPCODE_GET_NAMED_MEMBER) {
				// What Object::get finds first for a member of an OVScript
				// instance without a getter, read in place; no foreign code
				// runs, so the instance stays.
				// The executed form checked the name and gave the site its
				// entry in _site_cache.
				OV_GET_VARIANT(src, 1);
				if (code[ip + 1] < 0 && src->get_type() != Variant::OBJECT) {
					// A value in a stack slot, which is never self: a
					// vector's component (`p.x`) and the other kinds'
					// members, without the test for self first.
					goto op_builtin_get_named;
				}
				OV_MEMBER_SLOT(src, getter, op_builtin_get_named);
				const Variant &member = target->members.ptr()[slot];
				OV_GET_VARIANT(dst, 3);
				_ov_assign_read(dst, member);
				ip += 4;
			} OV_NEXT_IN_FORM;
			OV_CASE(OPCODE_GET_COMPONENT_JUMP_IN_FORM) {
				// `if p.x > 64`: the component's real into the temporary,
				// as the member read puts it, then the comparison's test
				// of it and its jump (the outcomes that jump in _exec_aux);
				// anything else as the two steps. Both slots are stack
				// slots and the test's result is the temporary (the form
				// checked them).
				const float *const f = _ov_component_of(OV_STACK_SLOT(code[ip + 1]), (uint32_t)fn->_exec_aux[ip + 3]);
				Variant *const t = OV_STACK_SLOT(code[ip + 3]);
				if (_ERR_UNLIKELY(!f || !t->_is_pod())) {
					goto op_get_named_member;
				}
				const double v = (double)*f;
				const double k = (double)code[ip + 7];
				_ov_put_real_over_plain(t, v);
				const uint32_t outcome = v < k ? 1u : v > k ? 4u : v == k ? 2u : 8u;
				if ((uint32_t)fn->_exec_aux[ip + 2] & outcome) {
					ip = code[ip + 11];
				} else {
					ip += 12;
				}
				OV_TAKE_LINE();
			} OV_NEXT_IN_FORM;
			OV_CASE(OPCODE_GET_MEMBER_AS_INDEX_IN_FORM)
			OV_CASE(OPCODE_GET_MEMBER_AS_CONTAINER_IN_FORM)
			OV_CASE(OPCODE_GET_MEMBER_AS_RECEIVER_IN_FORM)
			OV_CASE(OPCODE_GET_MEMBER_ASSIGN_ONCE_IN_FORM)
			OV_SHARED_CASE(OPCODE_ASSIGN_BEFORE_MEMBER_IN_FORM)
			OV_SHARED_CASE(OPCODE_GET_MEMBER_AFTER_ASSIGN_IN_FORM)
			OV_SHARED_CASE(OPCODE_GET_MEMBER_AS_OPERAND_IN_FORM)
			OV_SHARED_CASE(OPCODE_GET_MEMBER_AS_BASE_IN_FORM) {
				// `d[o.name]` with the key borrowed, or `o.name[i]` with the
				// container borrowed, or `var l = o.items` with one share,
				// or `o.next != null` with the member compared where it
				// lies, or `e.ahead.x` with the first member lent
				// (see _get_with_member, out of line), or the member read,
				// then the step after it; `s = o` left to the member step
				// `o = o.next` after its LINE (never 0), which runs both.
				const int words = fn->_get_with_member(code + ip, ip, p_instance, stack);
				if (!words) {
					goto op_get_named_member;
				}
				ip += words;
			} OV_NEXT_IN_FORM;
			OV_CASE(OPCODE_RANGE_FOR) {
				// range(...) checked and counted as the built-in does, without
				// its array, so the count has no bound but the ints'; any
				// argument it would refuse takes the stored path, which
				// reports it.
				const int argc = code[ip + 2];
				if (_ERR_UNLIKELY(argc < 1 || argc > 3 || argc > fn->_call_size)) {
					goto op_generic_built_in;
				}
				const int init = 4 + argc + 3; // FOR_INIT, after the ASSIGN to the container
				int32_t arg[3] = { 0, 0, 1 };
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(v, 3 + i);
					if (v->get_type() == Variant::INT) {
						arg[i] = v->_int_unchecked();
					} else if (v->get_type() == Variant::REAL) {
						arg[i] = (int)*v;
					} else {
						goto op_generic_built_in;
					}
				}
				const int32_t from = argc == 1 ? 0 : arg[0];
				const int32_t to = argc == 1 ? arg[0] : arg[1];
				const int32_t step = argc == 3 ? arg[2] : 1;
				if (step == 0) {
					goto op_generic_built_in;
				}
				OV_GET_VARIANT(tmp, 3 + argc);
				OV_GET_VARIANT(counter, init + 1);
				OV_GET_VARIANT(container, init + 2);
				// In the stored path's order: the call's result, the
				// container, the counter, the iterator.
				*tmp = Variant();
				container->_set_int(to);
				_ov_range_set_step(container, step);
				if (OVFunctions::range_count(from, to, step) == 0) {
					ip = code[ip + init + 3];
					OV_NEXT_IN_FORM;
				}
				counter->_set_int(from);
				_ov_range_set_end(counter, to);
				OV_GET_VARIANT(iterator, init + 4);
				iterator->_set_int(from);
				ip += init + 5;
			} OV_NEXT_IN_FORM;
			OV_CASE(OPCODE_RANGE_FOR_LOOP) {
				OV_RANGE_FOR_STEP(OV_TAKE_LINE())
			} OV_NEXT_IN_FORM;
#if OV_COMPUTED_GOTO
			op_range_for_loop_lines: {
				// Both step forms while a debugger follows the call (see
				// _ov_debug_table): the body's first LINE left to its own
				// handler.
				OV_RANGE_FOR_STEP((void)0)
			}
			OV_NEXT_IN_FORM;
#endif
			OV_CASE(OPCODE_RANGE_FOR_LOOP_ONE) {
				// The form checked the three slots' words and the LINE; the
				// counter is an int unless damaged code wrote it. The end is
				// the counter's copy (see _ov_range_set_end).
				const int32_t *const words = code + ip;
				Variant *counter = _ov_slot(stack, words[1]);
				if (_ERR_UNLIKELY(counter->get_type() != Variant::INT)) {
					goto op_generic_for;
				}
				const int64_t next = (int64_t)counter->_int_unchecked() + 1;
				if (next < _ov_range_end(counter)) {
					counter->_set_int((int32_t)next);
					Variant *iterator = _ov_slot(stack, words[4]);
					// Still the int the last step made unless the body wrote it:
					// then its kind needs no test of what to release.
					if (_ERR_UNLIKELY(iterator->get_type() != Variant::INT)) {
						iterator->_set_int((int32_t)next);
					} else {
						_ov_put_int_value(iterator, (int32_t)next);
					}
					if (OV_FOLDS_LINES) {
						line = words[6];
						ip += 7;
					} else {
						ip += 5;
					}
				} else {
					ip = words[3];
					if (_ERR_UNLIKELY(_ov_borrowed_slot != nullptr)) {
						_ov_borrow_settle(); // the loop's body may have borrowed
					}
				}
			} OV_NEXT_IN_FORM;
			op_string_append: {
				// `s += t`, `s = s + t` or `a + b` on two strings, in place
				// where it can (see _ov_string_add), else the stored operator.
				const int words = _ov_string_add(fn, code + ip, ip, p_instance, stack);
				if (!words) {
					goto op_generic_operator; // which reports what stopped it
				}
				ip += words;
			} OV_NEXT;
			op_compare_jump_over_value: OV_COLD_LABEL;
			{
				// A fused comparison of numbers whose temporary holds a value
				// to release (see OV_COMPARE_RESULT). With operands in this
				// call's slots or constants, which nothing the release runs
				// can change, the value is released and the step runs again;
				// otherwise its result is written over the value, then the
				// JUMP_IF after it runs as it is.
				if (_ov_operand_fixed(fn->_code_ptr[ip + 2]) && _ov_operand_fixed(fn->_code_ptr[ip + 3])) {
					_ov_release_slot(OV_STACK_SLOT(code[ip + 4]));
					OV_NEXT_IN_FORM;
				}
				const int words = _ov_compare_into_temporary(fn, (int)ip, p_instance, stack);
				if (words) {
					ip += words;
					OV_NEXT_IN_FORM;
				}
			}
			goto op_generic_operator;
			op_operator_of_other_kinds:
			// A specialised two-operand operator whose operands are not two
			// numbers, its result a stack slot: vector arithmetic into a
			// slot with nothing to release in one call (see
			// _ov_vector_step), anything else the stored step.
			{
				const int words = _ov_vector_step(fn, code + ip, p_instance, stack);
				if (words) {
					ip += words;
					OV_NEXT_IN_FORM;
				}
			}
			goto op_generic_operator;
			op_operator_int_of_other_kinds:
			// The same for an operator with an int constant (`v * 2`).
			{
				const int words = _ov_vector_step_int(fn, code + ip, p_instance, stack);
				if (words) {
					ip += words;
					OV_NEXT_IN_FORM;
				}
			}
			goto op_generic_operator;
			op_operator_over_counted:
			// A specialised operator whose result slot holds a counted
			// reference, or a comparison of two values that are not both
			// numbers (see _operator_over_counted), else the stored one.
			{
				const int words = fn->_operator_over_counted(code + ip, fn->_code_ptr[ip + 1], p_instance, stack);
				if (words) {
					ip += words;
					OV_NEXT_IN_FORM;
				}
			}
			goto op_generic_operator;
			op_generic_operator:
			OV_CASE(OPCODE_OPERATOR) {
				OV_CHECK_SPACE(5);
				int op = code[ip + 1];
				if (_ERR_UNLIKELY(op < 0 || op >= Variant::OP_MAX)) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' op>=Variant::OP_MAX ' is true. Breaking..:");
					goto fail;
				}
				// From the stored form's words: a specialised form with an int
				// constant holds the constant's value in b's word.
				OV_GET_VARIANT_IN(a, fn->_code_ptr, 2);
				OV_GET_VARIANT_IN(b, fn->_code_ptr, 3);
				OV_GET_VARIANT_IN(dst, fn->_code_ptr, 4);
				if (a->get_type() == Variant::STRING && b->get_type() == Variant::STRING && op <= Variant::OP_GREATER_EQUAL && fast_paths) {
					_ov_compare_strings(op, a, b, dst);
					ip += 5;
					OV_NEXT;
				}
				if (_ERR_UNLIKELY(code[ip] != OPCODE_OPERATOR) && code[ip] != OPCODE_OPERATOR_BIT_INT && fn->_code_ptr[ip + 4] < 0 && _ov_is_num(a->get_type()) && _ov_is_num(b->get_type()) && !_ov_is_plain(dst) && _ov_number_operator_gives(op, a, b)) {
					// A specialised step on numbers that came here only because
					// its result slot, a temporary reused from a string or an
					// object, holds a value to release: released now (the
					// stored path releases it once the result is made, which no
					// code in between can see), and the step runs again, on a
					// slot it can write in place. Not where the operator makes
					// an error of them (a real under `%`, an int divided by 0):
					// the stored path reports that with the old value still in
					// the slot, released after the report.
					_ov_release_slot(dst);
					OV_NEXT_IN_FORM;
				}
				bool valid;
				Variant ret;
				_ov_evaluate(Variant::Operator(op), *a, *b, ret, valid, opcode_limit == OPCODE_EXEC_MAX);
				if (_ERR_UNLIKELY(!valid)) {
					if (ret.get_type() == Variant::STRING) {
						err_text = _ov_operator_error(&ret, nullptr, op);
					} else {
						err_text = _ov_operator_error(a, b, op);
					}
					goto fail;
				}
				_ov_swap(*dst, ret);
				ip += 5;
			} OV_NEXT;
			OV_COLD_CASE(OPCODE_EXTENDS_TEST) {
				OV_CHECK_SPACE(4);
				OV_GET_VARIANT(a, 1);
				OV_GET_VARIANT(b, 2);
				OV_GET_VARIANT(dst, 3);
				if (_ERR_UNLIKELY(!_ov_extends_test(a, b, dst, err_text))) {
					goto fail;
				}
				ip += 4;
			} OV_NEXT;
			OV_CASE(OPCODE_SET_SET_BACK_IN_FORM) {
				// `a[i][j] = v` with its write-back (see _ov_set_set_back,
				// out of line), or the first SET as it is.
				const int words = _ov_set_set_back(code + ip, stack, fn, p_instance);
				if (!words) {
					goto op_set_in_form;
				}
				ip += words;
			} OV_NEXT_IN_FORM;
			op_set_in_form:
			OV_CASE(OPCODE_SET_IN_FORM) {
				// What Variant::set does for a dictionary or an int index in
				// range of an array, without its dispatch; every other case
				// takes the stored path (which the two forms are tested
				// against), as does every miss, for its report.
				OV_GET_VARIANT(dst, 1);
				OV_GET_VARIANT(index, 2);
				OV_GET_VARIANT(value, 3);
				if (dst->get_type() == Variant::DICTIONARY) {
					// An int under an int key, kept packed where the
					// dictionary can (nothing runs).
					if (index->get_type() == Variant::INT && value->get_type() == Variant::INT &&
							dst->_dictionary_unchecked()._dense_set_int(index->_int_unchecked(), value->_int_unchecked())) {
						ip += 4;
						OV_NEXT_IN_FORM;
					}
					// A plain value over a plain one runs nothing, so there
					// is nothing to check after it.
					Variant *slot = index->get_type() == Variant::INT ? dst->_dictionary_unchecked()._dense_index(index->_int_unchecked()) : nullptr;
					if (!slot) {
						slot = _ov_dictionary_slot(dst->_dictionary_unchecked(), *index);
					}
					if (_ov_is_plain(slot) && _ov_is_plain(value)) {
						memcpy((void *)slot, (const void *)value, sizeof(Variant));
						ip += 4;
						OV_NEXT_IN_FORM;
					}
					*slot = *value;
					OV_CHECK_ALIVE();
					ip += 4;
					OV_NEXT_IN_FORM;
				}
				if (dst->get_type() == Variant::ARRAY && index->get_type() == Variant::INT) {
					// Elements this array alone holds, over a plain element:
					// written in place, as Array::set would. Releasing a
					// counted element may run code that reaches the array,
					// and copying an array value may share this one's
					// elements (a[0] = a): both take Variant::set.
					Variant *elem = dst->_array_unchecked()._get_ptrw(index->_int_unchecked());
					if (elem && elem->_is_pod() && value->get_type() != Variant::ARRAY) {
						_ov_copy_new(elem, *value);
						ip += 4;
						OV_NEXT_IN_FORM;
					}
					// Any other value but an array over any other element:
					// Array::set's steps, out of line (see _ov_set_element).
					if (elem && _ov_set_element(elem, *value)) {
						OV_CHECK_ALIVE();
						ip += 4;
						OV_NEXT_IN_FORM;
					}
				}
				if (index->get_type() == Variant::INT && (value->get_type() == Variant::INT || value->get_type() == Variant::REAL)) {
					// An int or real array's element in range, in a block this
					// array alone holds: written in place with Variant::set's
					// conversion.
					const int32_t at = index->_int_unchecked();
					if (dst->get_type() == Variant::INT_ARRAY) {
						if (int *elem = dst->_int_array_unchecked()._peek_at_w(at)) {
							*elem = value->get_type() == Variant::INT ? value->_int_unchecked() : real_to_int32(value->_real_unchecked());
							ip += 4;
							OV_NEXT_IN_FORM;
						}
					} else if (dst->get_type() == Variant::REAL_ARRAY) {
						if (real_t *elem = dst->_real_array_unchecked()._peek_at_w(at)) {
							*elem = (real_t)(value->get_type() == Variant::INT ? (double)value->_int_unchecked() : value->_real_unchecked());
							ip += 4;
							OV_NEXT_IN_FORM;
						}
					}
				}
				goto op_generic_set;
			}
			op_generic_set:
			OV_CASE(OPCODE_SET) {
				OV_CHECK_SPACE(4);
				OV_GET_VARIANT(dst, 1);
				OV_GET_VARIANT(index, 2);
				OV_GET_VARIANT(value, 3);
				bool valid = true;
				_ov_set_value(dst, index, value, &valid);
				OV_CHECK_ALIVE();
				if (_ERR_UNLIKELY(!valid)) {
					err_text = _ov_invalid_index("set", index, dst);
					goto fail;
				}
				ip += 4;
			} OV_NEXT;
			OV_CASE(OPCODE_GET_GET_IN_FORM) {
				// `a[i][j]` into the temporary the two GETs share: the
				// element of the element, each found as GET_IN_FORM finds
				// it; anything else as the two GETs.
				OV_GET_VARIANT(src, 1);
				OV_GET_VARIANT(index, 2);
				const Variant *inner = _ov_direct_element(src, index);
				if (!inner) {
					goto op_get_in_form;
				}
				OV_GET_VARIANT(index2, 6);
				const Variant *found = _ov_direct_element(inner, index2);
				if (!found) {
					goto op_get_in_form;
				}
				OV_GET_VARIANT(dst, 7);
				_ov_assign_read(dst, *found);
				ip += 8;
			} OV_NEXT_IN_FORM;
			OV_CASE(OPCODE_GET_OP_GET_IN_FORM) {
				// `a[y][x - 1]` (see _ov_get_op_get, out of line), or the
				// first GET as it is.
				const int words = _ov_get_op_get(code + ip, stack, fn, p_instance);
				if (!words) {
					goto op_get_in_form;
				}
				ip += words;
			} OV_NEXT_IN_FORM;
			OV_COLD_CASE(OPCODE_GET_KEYED_UPDATE_IN_FORM) {
				// A dictionary's value worked on and written back under its
				// key through the update's call (see _update_step); a
				// list's, a typed array's and anything else's GET as it is,
				// then the steps after it, without the call.
				if (_ov_slot(stack, code[ip + 1])->get_type() != Variant::DICTIONARY) {
					goto op_get_in_form;
				}
				goto op_get_update_in_form;
			}
			OV_CASE(OPCODE_GET_UPDATE_IN_FORM) {
			op_get_update_in_form:
				// The three steps of `d[k] += n` in one lookup (see
				// _update_step), or the GET, then the other two.
				const int words = fn->_update_step(code + ip, p_instance, stack);
				if (words <= 0) {
					if (words < 0) {
						goto op_get_named_member;
					}
					goto op_get_in_form;
				}
				ip += words;
			} OV_NEXT_IN_FORM;
			OV_CASE(OPCODE_GET_AS_INDEX_IN_FORM)
			OV_CASE(OPCODE_GET_ASSIGN_IN_FORM)
			OV_CASE(OPCODE_GET_ASSIGN_ONCE_IN_FORM)
			OV_CASE(OPCODE_GET_ASSIGN_BORROW_IN_FORM) {
				// Both steps at once with the element borrowed, or the GET
				// alone (see _get_borrowed, out of line: this function has
				// no room for their bodies); anything else as the GET, then
				// the next. An object read out of an array held in a stack
				// slot, by an index in one (`var b = bodies[i]`), into a
				// stack slot: both steps in _ov_assign_read_pair (which a
				// borrowing form's local borrows it in); else the GET alone,
				// as GET_IN_FORM runs it.
				const int32_t array_word = code[ip + 1];
				const int32_t at_word = code[ip + 2];
				if ((array_word & at_word) < 0) {
					const Variant *const array = _ov_slot(stack, array_word);
					const Variant *const at = _ov_slot(stack, at_word);
					if (array->get_type() == Variant::ARRAY && at->get_type() == Variant::INT) {
						const Variant *const e = static_cast<const Array &>(array->_array_unchecked())._get_ptr(at->_int_unchecked());
						if (e && e->get_type() == Variant::OBJECT) {
							// With the ASSIGN after it in one step when its
							// target is a stack slot; a slot holding the array
							// is never written before the element is copied.
							Variant *const tmp = _ov_slot(stack, code[ip + 3]);
							const int32_t dst_word = code[ip + 5];
							if (code[ip] != OPCODE_GET_AS_INDEX_IN_FORM && dst_word < 0 && dst_word != array_word) {
								_ov_assign_read_pair(code[ip], tmp, _ov_slot(stack, dst_word), *e);
								ip += 7;
								OV_TAKE_STATEMENT_LINE();
								OV_NEXT_IN_FORM;
							}
							_ov_assign_read(tmp, *e);
							ip += 4;
							OV_NEXT_IN_FORM;
						}
						// A text or a plain value copied into a stack slot or
						// looked up in place, as _get_borrowed runs it,
						// without that function's checks.
						if (e) {
							const int words = _ov_element_borrowed(code + ip, stack, *e);
							if (words) {
								ip += words;
								OV_NEXT_IN_FORM;
							}
						}
					}
				}
				const int words = fn->_get_borrowed(code + ip, p_instance, stack);
				if (!words) {
					goto op_get_in_form;
				}
				ip += words;
			} OV_NEXT_IN_FORM;
			OV_CASE(OPCODE_GET_MEMBER_IN_FORM)
			OV_CASE(OPCODE_GET_GETTER_IN_FORM)
			OV_CASE(OPCODE_GET_ARGUMENT_IN_FORM) {
				// `a[i].x`, `a[i].get("name")`, `a[i].get_x()` or
				// `o.set_x(a[i])` in one step, or the GET alone (see
				// _get_read_of_element, out of line).
				const int words = fn->_get_read_of_element(code + ip, ip, p_instance, stack);
				if (!words) {
					goto op_get_in_form;
				}
				ip += words;
			} OV_NEXT_IN_FORM;
			op_get_in_form:
			OV_CASE(OPCODE_GET_IN_FORM) {
				// The same for reads. A lookup runs no script. A plain
				// value over a plain value is copied straight into its slot;
				// anything else through a copy first, as releasing the old
				// value may reach the container.
				OV_GET_VARIANT(src, 1);
				OV_GET_VARIANT(index, 2);
				const Variant *found = _ov_direct_element(src, index);
				if (_ERR_UNLIKELY(!found)) {
					// An int or real array's element in range is read from
					// its block, as Variant::get reads it.
					if (index->get_type() == Variant::INT && (src->get_type() == Variant::INT_ARRAY || src->get_type() == Variant::REAL_ARRAY)) {
						const int32_t at = index->_int_unchecked();
						if (src->get_type() == Variant::INT_ARRAY) {
							if (const int *elem = src->_int_array_unchecked()._peek_at(at)) {
								const int32_t v = *elem;
								OV_GET_VARIANT(dst, 3);
								_ov_put_int_any(dst, v);
								ip += 4;
								OV_NEXT_IN_FORM;
							}
						} else {
							if (const real_t *elem = src->_real_array_unchecked()._peek_at(at)) {
								const double v = *elem;
								OV_GET_VARIANT(dst, 3);
								_ov_put_real_any(dst, v);
								ip += 4;
								OV_NEXT_IN_FORM;
							}
						}
					}
					// A dictionary lacks the key, or holds it as a packed
					// int (read as the slot holding it would be); anything
					// else is the stored GET's.
					if (src->get_type() != Variant::DICTIONARY) {
						// The string array and the pooled arrays after it.
						static_assert(Variant::STRING_ARRAY + 3 == Variant::COLOR_ARRAY && Variant::COLOR_ARRAY + 1 == Variant::VARIANT_MAX, "the pooled kinds from STRING_ARRAY on end the kinds");
						if (src->get_type() >= Variant::STRING_ARRAY && _ov_get_pool_element(src, index, code[ip + 3], stack)) {
							ip += 4;
							OV_NEXT_IN_FORM;
						}
						goto op_generic_get;
					}
					if (index->get_type() == Variant::INT) {
						int32_t v;
						if (src->_dictionary_unchecked()._dense_get_int(index->_int_unchecked(), &v)) {
							OV_GET_VARIANT(dst, 3);
							_ov_put_int_any(dst, v);
							ip += 4;
							OV_NEXT_IN_FORM;
						}
					}
					err_text = _ov_invalid_index("get", index, src);
					goto fail;
				}
				OV_GET_VARIANT(dst, 3);
				_ov_assign_read(dst, *found);
				ip += 4;
			} OV_NEXT_IN_FORM;
			op_generic_get:
			OV_CASE(OPCODE_GET) {
				OV_CHECK_SPACE(4);
				OV_GET_VARIANT(src, 1);
				OV_GET_VARIANT(index, 2);
				bool valid;
				Variant ret = src->get(*index, &valid);
				OV_CHECK_ALIVE();
				if (_ERR_UNLIKELY(!valid)) {
					err_text = _ov_invalid_index("get", index, src);
					goto fail;
				}
				OV_GET_VARIANT(dst, 3);
				swap(*dst, ret);
				ip += 4;
			} OV_NEXT;
			OV_CASE(OPCODE_SET_NAMED_MEMBER) {
				// What Object::set does first for a member of an OVScript
				// instance without a setter (OVInstance::set's assignment),
				// with the slot found as GET_NAMED_MEMBER finds it. Releasing
				// the old value may run code: checked after, as the stored
				// path checks.
				OV_GET_VARIANT(dst, 1);
				OV_MEMBER_SLOT(dst, setter, op_builtin_set_named);
				OV_GET_VARIANT(value, 3);
				Variant *const member = &target->members.ptr()[slot];
				if (_ov_is_plain(member) && _ov_is_plain(value)) {
					// Nothing is released, so nothing runs.
					memcpy((void *)member, (const void *)value, sizeof(Variant));
					ip += 4;
					OV_TAKE_STATEMENT_LINE();
					OV_NEXT_IN_FORM;
				}
				_ov_write_member(member, value);
				OV_CHECK_ALIVE();
				ip += 4;
			} OV_NEXT_IN_FORM;
			op_builtin_set_named:
			{
				// `a.name = v` on a built-in object without a script
				// instance: what Object::set reaches through
				// ObjectTypeDB::set_property, the class's accessor kept at
				// the site (see _ov_site_record). Anything else takes the
				// stored path.
				OV_GET_VARIANT(dst, 1);
				Object *const obj = _ov_unscripted_object(dst);
				const _OVBuiltinAccess *const access = obj ? _ov_site_record(&fn->_site_cache[fn->_exec_aux[ip + 1]], obj, fn->_global_names_ptr[code[ip + 2]], OV_ACCESS_SET_NAMED) : nullptr;
				if (!access) {
					if (_ov_value_set_named(code + ip, ip, fn, p_instance, stack)) {
						goto builtin_set_named_done;
					}
					goto op_generic_set_named;
				}
				OV_GET_VARIANT(value, 3);
				_ov_access_set(obj, *access, *value, false, fn->_exec_aux[ip + 3]);
			builtin_set_named_done:
				OV_CHECK_ALIVE();
				ip += 4;
			}
			OV_NEXT;
			op_generic_set_named:
			OV_CASE(OPCODE_SET_NAMED) {
				OV_CHECK_SPACE(4);
				OV_GET_VARIANT(dst, 1);
				OV_GET_VARIANT(value, 3);
				int indexname = code[ip + 2];
				OV_CHECK_NAME(indexname);
				const StringName &index = fn->_global_names_ptr[indexname];
				bool valid;
				dst->set_named(index, *value, &valid);
				OV_CHECK_ALIVE();
				if (_ERR_UNLIKELY(!valid)) {
					err_text = _ov_named_index_error("set", index, dst, false);
					goto fail;
				}
				ip += 4;
			} OV_NEXT;
			op_builtin_get_named:
			{
				// `a.name` on a built-in object without a script instance:
				// what Object::get reaches through
				// ObjectTypeDB::get_property, kept at the site as for a
				// write. First a float of a vector or a colour between two
				// stack slots, by the name's component word (see
				// _ov_component_word): the real get_named makes of it, into
				// a slot with nothing to release; then the other values
				// (see _get_value_member).
				{
					const float *const f = (code[ip + 1] & code[ip + 3]) < 0 ? _ov_component_of(OV_STACK_SLOT(code[ip + 1]), (uint32_t)fn->_exec_aux[ip + 3]) : nullptr;
					if (f && OV_STACK_SLOT(code[ip + 3])->_is_pod()) {
						_ov_put_real_over_plain(OV_STACK_SLOT(code[ip + 3]), (double)*f);
					} else if (!fn->_get_value_member(code + ip, ip, p_instance, stack)) {
						goto builtin_get_named_object;
					}
					ip += 4;
					OV_NEXT_IN_FORM;
				}
			builtin_get_named_object:
				OV_GET_VARIANT(src, 1);
				Object *const obj = _ov_unscripted_object(src);
				const _OVBuiltinAccess *const access = obj ? _ov_site_record(&fn->_site_cache[fn->_exec_aux[ip + 1]], obj, fn->_global_names_ptr[code[ip + 2]], OV_ACCESS_GET_NAMED) : nullptr;
				if (!access) {
					goto op_generic_get_named;
				}
				if (code[ip + 3] < 0) {
					if (_ERR_UNLIKELY(!_ov_access_get_into_slot(obj, *access, OV_STACK_SLOT(code[ip + 3]), cf->alive))) {
						goto instance_gone;
					}
				} else {
					// Ends before the dispatch below, which leaves the scope
					// without running destructors.
					Variant ret;
					_ov_access_get(obj, *access, ret);
					OV_CHECK_ALIVE();
					OV_GET_VARIANT(dst, 3);
					_ov_swap(*dst, ret);
				}
				ip += 4;
			}
			OV_NEXT;
			op_generic_get_named:
			OV_CASE(OPCODE_GET_NAMED) {
				OV_CHECK_SPACE(4);
				OV_GET_VARIANT(src, 1);
				int indexname = code[ip + 2];
				OV_CHECK_NAME(indexname);
				const StringName &index = fn->_global_names_ptr[indexname];
				bool valid;
				Variant ret = src->get_named(index, &valid);
				OV_CHECK_ALIVE();
				if (_ERR_UNLIKELY(!valid)) {
					err_text = _ov_named_index_error("get", index, src, src->has_method(index));
					goto fail;
				}
				OV_GET_VARIANT(dst, 3);
				_ov_swap(*dst, ret);
				ip += 4;
			} OV_NEXT;
			OV_CASE(OPCODE_ASSIGN) {
				OV_CHECK_SPACE(3);
				OV_GET_VARIANT(dst, 1);
				OV_GET_VARIANT(src, 2);
				_ov_assign_copy(dst, src);
				ip += 3;
			} OV_NEXT;
			OV_CASE(OPCODE_ASSIGN_IN_FORM) {
				OV_GET_VARIANT(dst, 1);
				OV_GET_VARIANT(src, 2);
				_ov_assign(dst, src);
			}
			assign_in_form_next:
			ip += 3;
			OV_NEXT_IN_FORM;
			OV_CASE(OPCODE_ASSIGN_TAKE_IN_FORM) {
				// The form checked that both words name stack slots.
				_ov_assign_take(_ov_slot(stack, code[ip + 1]), _ov_slot(stack, code[ip + 2]));
			}
			goto assign_in_form_next;
			OV_CASE(OPCODE_ASSIGN_TRUE) {
				OV_CHECK_SPACE(2);
				OV_GET_VARIANT(dst, 1);
				_ov_assign_bool(dst, true);
				ip += 2;
			} OV_NEXT;
			OV_CASE(OPCODE_ASSIGN_FALSE) {
				OV_CHECK_SPACE(2);
				OV_GET_VARIANT(dst, 1);
				_ov_assign_bool(dst, false);
				ip += 2;
			} OV_NEXT;
			OV_COLD_CASE(OPCODE_CONSTRUCT_NUMBER_IN_FORM) {
				// Anything the helper leaves goes on to the stored step.
				const intptr_t words = _ov_conversion_of_number(fn, code + ip, p_instance, stack);
				if (words) {
					ip += words;
					OV_NEXT_IN_FORM;
				}
			}
			OV_COLD_CASE(OPCODE_CONSTRUCT) {
				OV_CHECK_SPACE(3);
				int argc = code[ip + 2];
				if (_ERR_UNLIKELY(argc < 0 || argc > fn->_call_size)) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' argc<0 || argc>_call_size ' is true. Breaking..:");
					goto fail;
				}
				OV_CHECK_SPACE(4 + argc);
				Variant::Type t = Variant::Type(code[ip + 1]);
				const Variant **const argptrs = OV_ARGPTRS;
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(v, 3 + i);
					argptrs[i] = v;
				}
				OV_GET_VARIANT(dst, 3 + argc);
				Variant::CallError err;
				_ov_construct_into(t, argptrs, argc, err, dst, opcode_limit == OPCODE_EXEC_MAX);
				if (_ERR_UNLIKELY(err.error != Variant::CallError::CALL_OK)) {
					if (err.error == Variant::CallError::CALL_INVALID_ARGUMENT && (err.argument < 0 || err.argument >= argc)) {
						err.argument = argc > 0 ? argc - 1 : 0;
					}
					err_text = _ov_call_error_join(this, err, argc ? argptrs : nullptr, "'", Variant::get_type_name(t), "' constructor");
					goto fail;
				}
				ip += 4 + argc;
			} OV_NEXT;
			OV_COLD_CASE(OPCODE_MAKE_ARRAY_CALLV) {
				// The `callv` right after, on a counted OVScript instance whose
				// chain lacks `callv`: the chain's function of the constant
				// name (see _site_names), with the array's elements as its
				// arguments, pushed as CALL_SCRIPT_FUNC pushes its callee,
				// the call's position the frame's. Otherwise this MAKE_ARRAY
				// runs, then the call.
				const intptr_t make_ip = ip;
				const int count = code[ip + 1];
				ip += 3 + count;
				const int argc = code[ip + 1];
				Variant *const base = fn->_resolve(code[ip + 2], p_instance, script_class, *selfp, stack, err_text);
				OVInstance *const target = base ? _ov_counted_ov_instance(base, lang) : nullptr;
				OVScript *const target_script = target ? target->script.ptr() : nullptr;
				OVFunction *const callee = target_script ? _ov_by_name_callee(target_script, &fn->_site_cache[fn->_exec_aux[make_ip]], fn->_site_names.ptr()[fn->_exec_aux[make_ip + 1] - 1], &lang->strings.callv) : nullptr;
				if (callee) {
					const bool own = false;
					OV_PUSH_SCRIPT_CALL_FROM(code + make_ip + 2, count, nullptr, base == selfp)
				}
				ip = make_ip;
				goto op_generic_make_array;
			}
			op_generic_make_array:
			OV_COLD_CASE(OPCODE_MAKE_ARRAY) {
				OV_CHECK_SPACE(2);
				int argc = code[ip + 1];
				if (_ERR_UNLIKELY(argc < 0)) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' argc<0 ' is true. Breaking..:");
					goto fail;
				}
				OV_CHECK_SPACE(3 + argc);
				Array array(true);
				array.resize(argc);
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(v, 2 + i);
					array[i] = *v;
				}
				OV_GET_VARIANT(dst, 2 + argc);
				*dst = array;
				ip += 3 + argc;
			} OV_NEXT;
			OV_COLD_CASE(OPCODE_MAKE_DICT) {
				OV_CHECK_SPACE(2);
				int argc = code[ip + 1];
				if (_ERR_UNLIKELY(argc < 0 || argc > (fn->_code_size - ip) / 2)) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' argc<0 || argc*2>_code_size-ip ' is true. Breaking..:");
					goto fail;
				}
				OV_CHECK_SPACE(3 + argc * 2);
				Dictionary dict(true);
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(k, 2 + i * 2);
					OV_GET_VARIANT(v, 2 + i * 2 + 1);
					dict[*k] = *v;
				}
				OV_GET_VARIANT(dst, 2 + argc * 2);
				*dst = dict;
				ip += 3 + argc * 2;
			} OV_NEXT;
			emit_by_name:
			OV_COLD_LABEL;
			{
				// `emit_signal("name", ...)` of a constant name on self or a
				// counted OVScript instance whose chain has no emit_signal
				// of its own (the handler above walked it): what
				// Object::call reaches through the class database, the name
				// interned once, not on every emission. The arguments are
				// copied first, as that bind copies them (a handler may
				// write what they name), at most five. Any other owner
				// class's emit_signal takes the stored path.
				Variant *const ebase = code[ip + 2] == make_address(ADDR_SELF, 0) && p_instance ? selfp : fn->_resolve(code[ip + 2], p_instance, script_class, *selfp, stack, err_text);
				if (_ERR_UNLIKELY(!ebase)) {
					goto fail;
				}
				Object *const emitter = ebase == selfp && p_instance ? p_instance->owner : ebase->operator Object *();
				if (!emitter || !_ov_emits_as_object(emitter->get_type_name())) {
					goto op_generic_call;
				}
				const int eargc = code[ip + 1];
				{
					// Values of this block end before the dispatch below,
					// which leaves the scope without running destructors.
					Variant eargs[5];
					for (int i = 0; i < 5 && i + 1 < eargc; i++) {
						OV_GET_VARIANT(v, 5 + i);
						eargs[i] = *v;
					}
					// An emission on the owner of a call that holds the
					// owner's call lock (see owner_locked) takes no lock of
					// its own: the one held refuses `free` all the same.
					const bool held_lock = ebase == selfp && p_instance && cf->owner_locked;
					emitter->_emit_signal_locking(fn->_site_names.ptr()[-fn->_exec_aux[ip + 1] - 1], eargs[0], eargs[1], eargs[2], eargs[3], eargs[4],
					                              !emitter->_counted && !held_lock);
				}
				OV_CHECK_ALIVE();
				if (code[ip] == OPCODE_CALL_RET_SCRIPT_FUNC) {
					OV_GET_VARIANT(dst, 4 + eargc);
					_ov_clear(dst);
				}
				ip += 5 + eargc;
				OV_NEXT;
			}
			call_builtin_method:
			{
				// A call of a built-in object without a script instance (the
				// handler above found no OVScript target): what Variant::call
				// and Object::call reach through the class database, the
				// method's bind kept at the site (see _ov_site_record), the
				// same reports after it. Anything else takes the stored path.
				const int argc = code[ip + 1];
				Variant *const base = builtin_base; // resolved by the handler above
				if (base->get_type() != Variant::OBJECT) {
					kind_base = base;
					goto call_builtin_kind;
				}
				Object *const obj = base != selfp || !p_instance ? _ov_unscripted_object(base) : nullptr;
				const _OVBuiltinAccess *const access = obj ? _ov_site_record(&fn->_site_cache[fn->_exec_aux[ip + 3]], obj, fn->_global_names_ptr[code[ip + 3]], OV_ACCESS_METHOD) : nullptr;
				if (!access) {
					goto op_generic_call;
				}
				const Variant **const argptrs = OV_ARGPTRS;
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(v, 4 + i);
					argptrs[i] = v;
				}
				if (_ov_args_exact(access, argptrs, argc) && (code[ip] != OPCODE_CALL_RET_SCRIPT_FUNC || code[ip + 4 + argc] < 0)) {
					// Nothing the checks below could refuse: the member
					// called straight, its result put into its stack slot,
					// with the step after it where that only reads it.
					if (argc == 0 && code[ip] == OPCODE_CALL_RET_SCRIPT_FUNC) {
						if (const int words = _ov_object_read_into_next(fn, code + ip, ip, 5, code[ip + 4], obj, *access, p_instance, stack)) {
							ip += words;
							OV_NEXT;
						}
					}
					_ov_call_exact_into(obj, access->access.bind, argptrs, fn->_exec_aux[ip + 4], code[ip] == OPCODE_CALL_RET_SCRIPT_FUNC ? _ov_slot(stack, code[ip + 4 + argc]) : nullptr);
					OV_CHECK_ALIVE();
					ip += 5 + argc;
					OV_NEXT;
				}
				Variant::CallError err;
				{
					// Ends before the dispatch below, which leaves the scope
					// without running destructors.
					Variant ret = _ov_call_unscripted(obj, access->access.bind, argptrs, argc, err, fn->_exec_aux[ip + 4] != 0);
					OV_CHECK_ALIVE();
					if (err.error == Variant::CallError::CALL_OK && code[ip] == OPCODE_CALL_RET_SCRIPT_FUNC) {
						OV_GET_VARIANT(dst, 4 + argc);
						_ov_swap(*dst, ret);
					}
				}
				if (_ERR_UNLIKELY(err.error != Variant::CallError::CALL_OK)) {
					if (err.error == Variant::CallError::CALL_INVALID_ARGUMENT && (err.argument < 0 || err.argument >= argc)) {
						err.argument = argc > 0 ? argc - 1 : 0;
					}
					err_text = _ov_call_error_in_base(this, err, fn->_global_names_ptr[code[ip + 3]], base, argc ? argptrs : nullptr);
					goto fail;
				}
				ip += 5 + argc;
			}
			OV_NEXT;
			call_builtin_kind:
			{
				// A method of a value that is not an object (a String's
				// length, an Array's append, a Vector2's dot), reached from
				// the handlers above with the base they resolved: what
				// Variant::call reaches by the name, kept at the site for
				// the receiver's kind (see Variant::find_builtin_method) and
				// called on the operand in place, as the stored path calls
				// it, so a method that changes its receiver changes the
				// slot. A kind without the method, and any refused call,
				// take the stored path, which reports it: a refusal comes
				// before the method runs. The step is _call_kind_site's.
				int words = fn->_call_kind_site(code + ip, kind_base, p_instance, stack, cf->alive);
				if (_ERR_UNLIKELY(words <= 0)) {
					if (words == _OV_KIND_SITE_RESOLVING) {
						words = fn->_call_kind_site_resolving(code + ip, kind_base, p_instance, script_class, *selfp, stack, cf->alive, err_text);
					}
					if (words == _OV_KIND_SITE_STORED) {
						goto op_generic_call;
					}
					if (words == _OV_KIND_SITE_GONE) {
						goto instance_gone;
					}
					if (words < 0) {
						goto fail;
					}
				}
				ip += words;
			}
			OV_NEXT;
			call_by_name:
			OV_COLD_LABEL;
			{
				// `o.call("name", ...)` of a constant name (see _site_names)
				// on a counted OVScript instance whose chain lacks `call`
				// (the handler above walked it), self too when the call holds
				// it by counted reference (pushed as a call on another object
				// is, lent the caller's self): the chain's function of
				// that name, with the arguments after the name, pushed as the
				// handler pushes its callee. Anything else takes the stored
				// path, which reports through `call`.
				// A name held in a value (`call` or `callv`) is read here
				// (see _ov_value_name_callee).
				const int argc = code[ip + 1];
				Variant *const base = fn->_resolve(code[ip + 2], p_instance, script_class, *selfp, stack, err_text);
				OVInstance *const target = base ? _ov_counted_ov_instance(base, lang) : nullptr;
				OVScript *const target_script = target ? target->script.ptr() : nullptr;
				const Array *from = nullptr;
				int nargs = argc - 1;
				OVFunction *const callee = target_script ? _ov_call_by_name_callee(fn, code, ip, stack, p_instance, target_script, &from, &nargs) : nullptr;
				if (!callee) {
					goto op_generic_call;
				}
				const bool own = false;
				OV_PUSH_SCRIPT_CALL_FROM(code + ip + 5, nargs, from, base == selfp)
				goto op_generic_call;
			}
			OV_CASE(OPCODE_CALL_PROPERTY)
			OV_CASE(OPCODE_CALL_RET_PROPERTY) {
				// `a.get("name")` / `a.set("name", v)` of a constant name on a
				// built-in object without a script instance: what
				// Object::call reaches through Object's get / set bind and
				// ObjectTypeDB, the name interned once (see _site_names) and
				// the class's accessor kept at the site (see
				// _ov_site_record). Anything else takes the stored path.
				OV_GET_VARIANT(base, 2);
				Object *const obj = _ov_unscripted_object(base);
				const bool is_set = code[ip + 1] == 2;
				const _OVBuiltinAccess *const access = obj ? _ov_site_record(&fn->_site_cache[fn->_exec_aux[ip]], obj, fn->_site_names.ptr()[fn->_exec_aux[ip + 1]], is_set ? OV_ACCESS_CALL_SET : OV_ACCESS_CALL_GET) : nullptr;
				if (!access) {
					goto op_generic_call;
				}
				if (!is_set && code[ip] == OPCODE_CALL_RET_PROPERTY && code[ip + 5] < 0) {
					// With the step after it where that only reads it (the
					// step's opcode tested here: most reads go on to others).
					int words;
					if (_ov_next_takes_read(code[ip + 6]) && (words = _ov_object_read_into_next(fn, code + ip, ip, 6, code[ip + 5], obj, *access, p_instance, stack))) {
						ip += words;
						OV_NEXT;
					}
					if (_ERR_UNLIKELY(!_ov_access_get_into_slot(obj, *access, OV_STACK_SLOT(code[ip + 5]), cf->alive))) {
						goto instance_gone;
					}
				} else {
					// Ends before the dispatch below, which leaves the scope
					// without running destructors.
					Variant ret;
					if (is_set) {
						OV_GET_VARIANT(value, 5);
						_ov_access_set(obj, *access, *value, true, fn->_exec_aux[ip + 5]);
					} else {
						_ov_access_get(obj, *access, ret);
					}
					OV_CHECK_ALIVE();
					if (code[ip] == OPCODE_CALL_RET_PROPERTY) {
						OV_GET_VARIANT(dst, 4 + code[ip + 1]);
						_ov_swap(*dst, ret);
					}
				}
				ip += 5 + code[ip + 1];
			}
			OV_NEXT;
			OV_COLD_CASE(OPCODE_CALL_RET_CLASS_NEW) {
				const intptr_t words = fn->_class_new_into(code + ip, p_instance, script_class, *selfp, stack, cf->alive, err_text);
				if (words > 0) {
					ip += words;
					OV_NEXT;
				}
				if (words < 0) {
					goto instance_gone;
				}
				goto fail;
			}
			op_generic_call:
			OV_CASE(OPCODE_CALL_RET)
			OV_CASE(OPCODE_CALL) {
				OV_CHECK_SPACE(4);
				bool call_ret = code[ip] == OPCODE_CALL_RET || code[ip] == OPCODE_CALL_RET_SCRIPT_FUNC || code[ip] == OPCODE_CALL_RET_PROPERTY;
				int argc = code[ip + 1];
				if (_ERR_UNLIKELY(argc < 0 || argc > fn->_call_size)) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' argc<0 ' is true. Breaking..:");
					goto fail;
				}
				OV_CHECK_SPACE(5 + argc);
				OV_GET_VARIANT(base, 2);
				int nameg = code[ip + 3];
				OV_CHECK_NAME(nameg);
				const StringName *methodname = &fn->_global_names_ptr[nameg];
				const Variant **const argptrs = OV_ARGPTRS;
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(v, 4 + i);
					argptrs[i] = v;
				}
				Variant::CallError err;
				if (call_ret) {
					Variant ret = base->call(*methodname, argptrs, argc, err);
					OV_CHECK_ALIVE();
					if (err.error == Variant::CallError::CALL_OK) {
						OV_GET_VARIANT(dst, 4 + argc);
						_ov_swap(*dst, ret);
					}
				} else {
					base->call(*methodname, argptrs, argc, err);
					OV_CHECK_ALIVE();
				}
				if (_ERR_UNLIKELY(err.error != Variant::CallError::CALL_OK)) {
					_call_error_text(this, err, methodname, base, argptrs, argc, err_text);
					goto fail;
				}
				ip += 5 + argc;
			} OV_NEXT;
			OV_CASE(OPCODE_CALL_BUILT_IN_REALS_IN_FORM) {
				// Anything the helper leaves goes on to the stored step.
				const intptr_t words = _ov_built_in_of_numbers(fn, code + ip, p_instance, stack);
				if (words) {
					ip += words;
					OV_NEXT_IN_FORM;
				}
			}
			goto op_generic_built_in;
			op_generic_built_in:
			OV_CASE(OPCODE_CALL_BUILT_IN) {
				OV_CHECK_SPACE(3);
				int func = code[ip + 1];
				int argc = code[ip + 2];
				if (_ERR_UNLIKELY(argc < 0 || argc > fn->_call_size)) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' argc<0 ' is true. Breaking..:");
					goto fail;
				}
				OV_CHECK_SPACE(4 + argc);
				const Variant **const argptrs = OV_ARGPTRS;
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(v, 3 + i);
					argptrs[i] = v;
				}
				Variant ret;
				Variant::CallError err;
				OVFunctions::call(OVFunctions::Function(func), argptrs, argc, ret, err);
				OV_CHECK_ALIVE();
				if (_ERR_UNLIKELY(err.error != Variant::CallError::CALL_OK)) {
					if (func == OVFunctions::GEN_RANGE && OVFunctions::range_failure_reported(argptrs, argc, err)) {
						goto done; // the call ends on range()'s own report
					}
					String methodstr = (func >= 0 && func < OVFunctions::FUNC_MAX) ? OVFunctions::get_func_name(OVFunctions::Function(func)) : "?";
					if (err.error == Variant::CallError::CALL_INVALID_ARGUMENT && (err.argument < 0 || err.argument >= argc)) {
						err.argument = argc > 0 ? argc - 1 : 0;
					}
					err_text = _ov_call_error_join(this, err, argc ? argptrs : nullptr, "built-in function '", methodstr, "'");
					goto fail;
				}
				OV_GET_VARIANT(dst, 3 + argc);
				_ov_swap(*dst, ret);
				ip += 4 + argc;
			} OV_NEXT;
			OV_COLD_CASE(OPCODE_CALL_SELF) {
				goto fail;
			}
			OV_COLD_CASE(OPCODE_CALL_SELF_BASE) {
				OV_CHECK_SPACE(3);
				int self_fun = code[ip + 1];
				if (_ERR_UNLIKELY(self_fun < 0 || self_fun >= fn->_global_names_count)) {
					err_text = "compiler bug, function name not found";
					goto fail;
				}
				const StringName *methodname = &fn->_global_names_ptr[self_fun];
				int argc = code[ip + 2];
				if (_ERR_UNLIKELY(argc < 0 || argc > fn->_call_size)) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' argc<0 ' is true. Breaking..:");
					goto fail;
				}
				OV_CHECK_SPACE(4 + argc);
				const Variant **const argptrs = OV_ARGPTRS;
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(v, 3 + i);
					argptrs[i] = v;
				}
				Variant::CallError err;
				Variant ret;
				if (!_call_base_method(fn, p_instance, lang, methodname, argptrs, argc, err, ret, err_text)) {
					goto fail;
				}
				OV_CHECK_ALIVE();
				if (_ERR_UNLIKELY(err.error != Variant::CallError::CALL_OK)) {
					if (err.error == Variant::CallError::CALL_INVALID_ARGUMENT && (err.argument < 0 || err.argument >= argc)) {
						err.argument = argc > 0 ? argc - 1 : 0;
					}
					err_text = _ov_call_error_join(this, err, argc ? argptrs : nullptr, "function '", String(*methodname), "'");
					goto fail;
				}
				OV_GET_VARIANT(dst, 3 + argc);
				_ov_swap(*dst, ret);
				ip += 4 + argc;
			} OV_NEXT;
			OV_COLD_CASE(OPCODE_YIELD)
			OV_COLD_CASE(OPCODE_YIELD_SIGNAL) {
				int ipofs = 1;
				// The signal form's operands are read before the slots move
				// into the state below: a pushed frame's slots are nil after
				// it, and the first frame's belong to the state. They are
				// checked where they were, after the state is made.
				Variant yield_obj;
				Variant yield_name;
				if (code[ip] == OPCODE_YIELD_SIGNAL) {
					OV_CHECK_SPACE(4);
					ipofs += 2;
					OV_GET_VARIANT(argobj, 1);
					OV_GET_VARIANT(argname, 2);
					yield_obj = *argobj;
					yield_name = *argname;
				}
				// The state is held by retvalue alone (retvalue is nil here:
				// only a yield sets it, and a yield ends the call), which
				// takes over the count it was made with.
				OVFunctionState *const gdfs = OVFunctionState::_make();
				_ov_clear(&retvalue);
				Variant::_new_counted_unchecked(&retvalue, gdfs, gdfs);
				gdfs->_attach(fn);
				gdfs->state.block_size = sizeof(Variant) * fn->_argptrs_slot + sizeof(Variant *) * fn->_call_size;
				// The values move into the state, which owns them from here
				// on: nothing is copied or dropped. A continued call hands its
				// saved block on as it is; a fresh one's values are moved
				// byte for byte, as an exchange of two values moves them.
				// A pushed frame's slots are left nil (their end drops its
				// function's every slot); the first frame's count becomes 0.
				OVFunction::CallState *const spent = _ov_frame_state(cf);
				const int live = cf->caller_frame ? fn->_stack_size : cf->stack_size;
				if (spent && (uint32_t)spent->stack.size() == gdfs->state.block_size && (Variant *)spent->stack.ptr() == stack) {
					gdfs->state.stack = std::move(spent->stack);
				} else {
					gdfs->state.stack.resize(gdfs->state.block_size);
					if (live) {
						memcpy((void *)gdfs->state.stack.ptr(), (const void *)stack, sizeof(Variant) * live);
					}
					if (cf->caller_frame) {
						for (int i = 0; i < live; i++) {
							new (&stack[i]) Variant();
						}
					}
				}
				gdfs->state.stack_size = live;
				cf->stack_size = 0;
				gdfs->state._class = script_class;
				gdfs->state.ip = ip + ipofs;
				gdfs->state.line = line;
				gdfs->state.defarg = cf->defarg;
				gdfs->state.exec_form = opcode_limit == OPCODE_EXEC_MAX;
				gdfs->state.instance = p_instance;
				// A continued call's state is spent and reads neither its
				// token nor its script again: their counts move on to the new
				// state instead of being taken and dropped. (This call keeps
				// its own count of the token; the new state, which retvalue
				// holds to the end of the call, keeps the script.)
				if (p_instance) {
					if (spent && spent->alive.ptr() == p_instance->alive.ptr()) {
						_ov_move_ref(gdfs->state.alive, spent->alive);
					} else {
						gdfs->state.alive = p_instance->alive;
					}
				}
				if (fn->_script) {
					if (spent && spent->script == fn->_script) {
						_ov_move_ref(gdfs->state.script, spent->script);
					} else {
						gdfs->state.script = Ref<Reference>(fn->_script);
					}
				}
				// This call's own self (or its state's) moves on: nothing
				// reads it once the yield ends the call (the signal form's
				// operands were taken above). One a caller lent stays the
				// caller's.
				if (cf->lent_self) {
					gdfs->state.self = *selfp;
				} else {
					_ov_swap(gdfs->state.self, *selfp);
				}
				if (code[ip] == OPCODE_YIELD_SIGNAL && !_ov_yield_connect(yield_obj, yield_name, gdfs, retvalue, lang->strings._signal_callback, fn, opcode_limit == OPCODE_EXEC_MAX ? ip : -1, err_text)) {
					goto fail;
				}
				goto done;
			}
			OV_COLD_CASE(OPCODE_YIELD_RESUME) {
				OV_CHECK_SPACE(2);
				OVFunction::CallState *const continued = _ov_frame_state(cf);
				if (!continued) {
					err_text = "Invalid Resume (bug?)";
					goto fail;
				}
				OV_GET_VARIANT(result, 1);
				// A plain value is copied whole, as the ASSIGN that usually
				// follows (`var x = yield()`) reads it back: written field by
				// field, the copy's wide reads waited for the narrow writes
				// to reach the cache instead of taking them from the store
				// buffer.
				_ov_assign_copy(result, &continued->result);
				ip += 2;
			} OV_NEXT;
			OV_CASE(OPCODE_JUMP) {
				OV_CHECK_SPACE(2);
				int to = code[ip + 1];
				OV_CHECK_JUMP(to);
				ip = to;
			} OV_NEXT;
			OV_CASE(OPCODE_JUMP_DIRECT) {
				ip = code[ip + 1];
			} OV_NEXT_IN_FORM;
			OV_CASE(OPCODE_JUMP_RANGE_LOOP) {
				// The jump back to a range loop's step: a direct branch
				// instead of the table's, which predicts far better.
				ip = code[ip + 1];
#if OV_COMPUTED_GOTO
				goto op_OPCODE_RANGE_FOR_LOOP;
#endif
			} OV_NEXT_IN_FORM;
			OV_CASE(OPCODE_JUMP_RANGE_LOOP_ONE) {
				ip = code[ip + 1];
#if OV_COMPUTED_GOTO
				goto op_OPCODE_RANGE_FOR_LOOP_ONE;
#endif
			} OV_NEXT_IN_FORM;
			OV_CASE(OPCODE_JUMP_IF)
			OV_CASE(OPCODE_JUMP_IF_NOT) {
				OV_CHECK_SPACE(3);
				OV_GET_VARIANT(test, 1);
				bool valid = true;
				bool result = test->get_type() == Variant::BOOL ? test->_bool_unchecked() : test->booleanize(valid);
				if (_ERR_UNLIKELY(!valid)) {
					err_text = _ov_join("cannot evaluate conditional expression of type: ", Variant::get_type_name(test->get_type()), "");
					goto fail;
				}
				if (result == (code[ip] == OPCODE_JUMP_IF)) {
					int to = code[ip + 2];
					OV_CHECK_JUMP(to);
					ip = to;
				} else {
					ip += 3;
				}
			} OV_NEXT;
			OV_COLD_CASE(OPCODE_JUMP_TO_DEFAULT_ARGUMENT) {
				if (_ERR_UNLIKELY(cf->defarg < 0 || cf->defarg >= fn->default_arguments.size())) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' defarg>=default_arguments.size() ' is true. Breaking..:");
					goto fail;
				}
				int to = fn->_default_arg_ptr[cf->defarg];
				OV_CHECK_JUMP(to);
				ip = to;
			} OV_NEXT;
			OV_CASE(OPCODE_RETURN) {
				OV_CHECK_SPACE(2);
				goto op_return_in_form;
			}
			OV_CASE(OPCODE_RETURN_IN_FORM)
			op_return_in_form : {
				OV_GET_VARIANT(r, 1);
				if (!cf->extra && _ov_is_plain_number(r)) {
					// A pushed call that holds nothing extra and whose slots
					// and result are plain values (see frame_end): nothing to
					// release or hand over but the result, whose bits go
					// straight to the call site's slot.
					OV_RETURN_PLAIN_ANY(return_in_general, return_in_general_after_depth, memcpy((void *)dst, (const void *)r, sizeof(Variant)))
				}
			return_in_general:
				_ov_call_depth--;
			return_in_general_after_depth:
				if (code[ip + 1] < 0) { // a stack slot
					// The frame's slots are dropped on the way out anyway: the
					// value moves instead of being copied (retvalue is still
					// nil here; only a yield sets it, and a yield ends the call).
					memcpy((void *)&retvalue, (const void *)r, sizeof(Variant));
					new (r) Variant();
				} else if (_ov_is_plain(r)) {
					// (`return total` of an int member: its bits.)
					memcpy((void *)&retvalue, (const void *)r, sizeof(Variant));
				} else {
					// (`return self`: a copy into the nil retvalue, out of
					// line, or the share the call site's slot holds.)
					_ov_return_copy(cf, fn, stack, &retvalue, *r);
				}
				goto done_after_depth;
			}
			OV_CASE(OPCODE_FOR_LOOP_IN_FORM) {
				// What iter_next and iter_get do for an array, the element
				// read in place.
				OV_GET_VARIANT(counter, 1);
				OV_GET_VARIANT(container, 2);
				if (container->get_type() >= Variant::RAW_ARRAY && counter->get_type() == Variant::INT) {
					OV_GET_VARIANT(iterator, 4);
					const int stepped = _ov_for_next_pooled(counter, container, iterator);
					if (stepped < 0) {
						goto op_generic_for;
					}
					if (stepped == 0) {
						int jumpto = code[ip + 3];
						OV_CHECK_JUMP(jumpto);
						ip = jumpto;
					} else {
						OV_CHECK_ALIVE();
						ip += 5;
					}
					OV_NEXT_IN_FORM;
				}
				if (container->get_type() != Variant::ARRAY || counter->get_type() != Variant::INT) {
					goto op_generic_for;
				}
				const Array &arr = static_cast<const Array &>(container->_array_unchecked());
				const int64_t pos = (int64_t)counter->_int_unchecked() + 1;
				// The element's place found with the bound test (inline,
				// where the array's size is not); none past the end.
				const Variant *e = pos < INT32_MAX ? arr._get_ptr((int)pos) : nullptr;
				if (!e && pos >= 0) {
					int jumpto = code[ip + 3];
					OV_CHECK_JUMP(jumpto);
					ip = jumpto;
				} else {
					if (!e) {
						goto op_generic_for;
					}
					_ov_put_int_value(counter, (int32_t)pos);
					OV_GET_VARIANT(iterator, 4);
					_ov_assign_read_text(iterator, *e);
					OV_CHECK_ALIVE();
					ip += 5;
					OV_TAKE_STATEMENT_LINE();
				}
			} OV_NEXT_IN_FORM;
			op_generic_for:
			OV_CASE(OPCODE_FOR_INIT)
			OV_CASE(OPCODE_FOR_LOOP) {
				OV_CHECK_SPACE(5);
				bool init = code[ip] == OPCODE_FOR_INIT;
				OV_GET_VARIANT(counter, 1);
				OV_GET_VARIANT(container, 2);
				if (init && opcode_limit == OPCODE_EXEC_MAX) {
#if OV_COMPUTED_GOTO
					// The first element of an array as the loop's step reads
					// the next: from a counter one before it. What iter_init
					// writes there is a plain value the counter held. (The
					// loop's source, copied into the container just before,
					// is an array too: not a string array to drop.)
					if (container->get_type() == Variant::ARRAY && _ov_is_plain(counter)) {
						_ov_put_int_any(counter, -1);
						goto op_OPCODE_FOR_LOOP_IN_FORM;
					}
#endif
					if (fn->_exec_aux && fn->_exec_aux[ip] == _OV_LOOP_OVER_TEMPORARY) {
						_ov_drop_loop_source(_ov_slot(stack, code[ip - 1]));
					}
				}
				bool valid;
				bool more = init ? container->iter_init(*counter, valid) : container->iter_next(*counter, valid);
				OV_CHECK_ALIVE();
				if (more) {
					OV_GET_VARIANT(iterator, 4);
					{
						// The element is handed over, not copied again; the
						// old value goes when `next` does, before the check.
						Variant next = container->iter_get(*counter, valid);
						_ov_swap(*iterator, next);
					}
					OV_CHECK_ALIVE();
					if (_ERR_UNLIKELY(!valid)) {
						err_text = _ov_join("Unable to obtain iterator object of type  ", Variant::get_type_name(container->get_type()), init ? "'." : "' (but was obtained on first iteration?).");
						goto fail;
					}
					ip += 5;
				} else {
					if (_ERR_UNLIKELY(!valid)) {
						err_text = _ov_join("Unable to iterate on object of type  ", Variant::get_type_name(container->get_type()), init ? "'." : "' (type changed since first iteration?).");
						goto fail;
					}
					if (_ERR_UNLIKELY(_ov_borrowed_slot != nullptr)) {
						_ov_borrow_settle(); // a range loop's body may have borrowed
					}
					int jumpto = code[ip + 3];
					OV_CHECK_JUMP(jumpto);
					ip = jumpto;
				}
			} OV_NEXT;
			OV_COLD_CASE(OPCODE_ASSERT) {
				OV_CHECK_SPACE(2);
				OV_GET_VARIANT(test, 1);
				bool valid;
				bool result = test->booleanize(valid);
				if (_ERR_UNLIKELY(!valid)) {
					err_text = _ov_join("cannot evaluate conditional expression of type: ", Variant::get_type_name(test->get_type()), "");
					goto fail;
				}
				if (!result) {
					err_text = "Assertion failed.";
					goto fail;
				}
				ip += 2;
			} OV_NEXT;
			OV_CASE(OPCODE_LINE_LINE) {
				// The second LINE is the next instruction (the executed form
				// checked it); a debugger sees both, one at a time.
				if (!OV_FOLDS_LINES) {
					goto op_generic_line;
				}
				line = code[ip + 3];
				ip += 4;
			} OV_NEXT_IN_FORM;
			OV_COLD_CASE(OPCODE_LINE_CONSTANTS) {
				// Once a call: the number constants its operators read
				// from slots (see _make_constant_slot_forms).
				fn->_fill_constant_slots(stack);
				goto op_generic_line;
			}
			op_generic_line:
			OV_CASE(OPCODE_LINE) {
				OV_CHECK_SPACE(2);
				line = code[ip + 1];
				ip += 2;
				if (debugging && entered) {
					level_ip = (int)ip;
					debug_line = line;
					ScriptDebugger *dbg = ScriptDebugger::get_singleton();
					bool do_break = false;
					if (dbg->get_lines_left() > 0) {
						if (dbg->get_depth() <= 0) {
							dbg->set_lines_left(dbg->get_lines_left() - 1);
						}
						if (dbg->get_lines_left() <= 0) {
							do_break = true;
						}
					}
					if (dbg->is_breakpoint(line, fn->source)) {
						do_break = true;
					}
					if (do_break) {
						lang->debug_break("Breakpoint", true);
					}
					dbg->line_poll();
					OV_CHECK_ALIVE();
				}
			} OV_NEXT;
			OV_CASE(OPCODE_END) {
				if (!cf->extra && fn->_stack_size <= _OV_NIL_RUN) {
					// A pushed call that ends without a return, holding
					// nothing extra and with plain slots: its nil result
					// goes straight to the call site's slot, as RETURN's
					// plain end puts a value there. Only a few slots: the
					// plain ones are then told by one read of four kinds,
					// where a longer scan that fails would be done again
					// by frame_end.
					OV_RETURN_PLAIN_ANY(end_in_general, end_in_general_after_depth, new (dst) Variant())
				}
			end_in_general:
				goto done;
			end_in_general_after_depth:
				goto done_after_depth;
			}
			OV_DEFAULT {
				err_text = _ov_join("Illegal opcode ", itos(fn->code[ip]), " at address ", itos(ip), "");
				goto fail;
			}
		}
	}
	goto done;

fail: OV_COLD_LABEL;
	last_opcode = code[ip]; // ip is at the failed instruction
	if (last_opcode >= OPCODE_MAX && last_opcode < OPCODE_EXEC_MAX) {
		// A specialised instruction reports as the stored one it stands for.
		last_opcode = _exec_stands_for[last_opcode - OPCODE_MAX];
	}
	if (err_text == "") {
		err_text = _ov_join("Internal Script Error! - opcode #", itos(last_opcode), " (report please).");
	}
	_ov_report_error(fn, p_instance, script_class, line, err_text);
	err_text = String(); // a caller in this loop may still fail
	goto done;

instance_gone: OV_COLD_LABEL;
	// The instance was freed by code this call ran: its members, its owner
	// and perhaps this function's script are gone, so the call ends here
	// without touching any of them. For the loop's first frame the slots'
	// end does not look into the function either (no position).
	retvalue = Variant();
	if (!cf->caller_frame) {
		ip = -1;
	}

done:
	_ov_call_depth--;
done_after_depth:
	if (cf->caller_frame) {
		goto frame_end;
	}
	if (entered) {
		lang->exit_function();
	}

cleanup:
	// The slots, then the own self, released as a pushed frame's end
	// releases its slots: a counted reference without Variant's calls. The
	// held arguments lent are made nil unreleased first.
	if (first_frame.stack_size && !_ov_slots_plain(stack, stack + first_frame.stack_size)) {
		if (_ov_borrowed_slot) {
			_ov_borrow_settle(); // a local that borrowed (an error on the way)
		}
		if (!first_frame.lent_args) {
			_ov_release_frame_slots(fn, (int)ip, stack, stack + first_frame.stack_size);
		} else {
			_ov_unlend_args(stack, first_frame.lent_args);
			if (!_ov_slots_plain(stack, stack + first_frame.stack_size)) {
				_ov_release_frame_slots(fn, (int)ip, stack, stack + first_frame.stack_size);
			}
		}
	}
	if (heap_block) {
		memfree(stack);
	} else if (frame_block) {
		_ov_block_pop(frame_block);
	}
	if (first_frame.token) {
		_ov_token_return(&first_frame);
	}
	if (!first_frame.own_self._is_pod()) {
		_ov_release_self(&first_frame.own_self, p_lent);
	}
	return retvalue;

frame_end : {
	// A callee that runs in this loop ended, with its result in retvalue.
	// Its slots, then the caller's call again, then what the native call's
	// caller does with the result.
	_OVFrame *const fr = cf;
	{
		// Slots that hold only nil, bool, int and real values (the kinds
		// 0 to 3, whose bits together stay within 0 to 3) release nothing:
		// one pass that only reads, the releasing one only when needed. A
		// lent object is no such value, so only that pass looks for them.
		Variant *const e = stack + fn->_stack_size;
		if (_ERR_UNLIKELY(!_ov_slots_plain(stack, e))) {
			if (_ov_borrowed_slot) {
				_ov_borrow_settle(); // a local that borrowed (an error on the way)
			}
			if (!fr->lent_args) {
				_ov_release_frame_slots(fn, (int)ip, stack, e);
			} else {
				_ov_unlend_args(stack, fr->lent_args);
				if (!_ov_slots_plain(stack, e)) {
					_ov_release_frame_slots(fn, (int)ip, stack, e);
				}
			}
		}
	}
	const bool extra = fr->extra;
	if (_ERR_UNLIKELY(extra)) {
		if (fr->alive_held && fr->alive->unreference()) {
			memdelete(fr->alive);
		}
		if (!fr->own_self._is_pod()) {
			fr->own_self.clear();
		}
	}
	cf = fr->caller_frame;
	fn = fr->caller_fn;
	code = fr->caller_code;
	stack = fr->caller_stack;
	if (fr->switched) {
		script_class = fr->caller_class;
		p_instance = fr->caller_instance;
		selfp = fr->caller_self;
	}
	ip = fr->caller_ip;
	line = fr->caller_line;
	opcode_limit = OPCODE_EXEC_MAX; // see caller_fn
	if (fr->switched && fr->token) {
		_ov_token_return(fr);
	}
	if (_ERR_UNLIKELY(cf->alive && !cf->alive->alive.load())) {
		// The owner may be gone too; a detached script leaves it.
		if (extra && fr->owner && ObjectDB::get_instance(fr->owner_id) == fr->owner) {
			fr->owner->_unlock_call_out_of_line();
		}
		_ov_clear(&retvalue);
		_ov_frame_pop(fr);
		goto instance_gone;
	}
	if (extra && fr->owner) {
		fr->owner->_unlock_call_out_of_line();
	}
	const int argc = code[ip + 1];
	if (code[ip] == OPCODE_CALL_RET_SCRIPT_FUNC) {
		Variant *dst;
		if (_ERR_UNLIKELY(code[ip + 4 + argc] >= 0)) {
			dst = fn->_resolve(code[ip + 4 + argc], p_instance, script_class, *selfp, stack, err_text);
			if (_ERR_UNLIKELY(!dst)) {
				_ov_clear(&retvalue);
				_ov_frame_pop(fr);
				goto fail;
			}
		} else {
			dst = _ov_slot(stack, code[ip + 4 + argc]);
		}
		// The result moves into dst; dst's old value is dropped unless it
		// is plain (see _ov_result_over_value).
		if (_ov_is_plain(dst)) {
			memcpy((void *)dst, (const void *)&retvalue, sizeof(Variant));
			new (&retvalue) Variant();
		} else {
			ip += _ov_result_over_value(dst, retvalue, code + ip + 5 + argc, stack, !fr->extra || fr->held._is_pod());
		}
	} else {
		_ov_clear(&retvalue);
	}
	ip += 5 + argc;
	_ov_frame_pop(fr);
}
	OV_NEXT_FROM_OUTSIDE;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

#undef OV_CHECK_SPACE
#undef OV_ENTER_PUSHED
#undef OV_REGISTER
#undef OV_IN_REGISTER
#undef OV_GET_VARIANT
#undef OV_ARGPTRS
#undef OV_COMPUTED_GOTO
#undef OV_DISPATCH
#undef OV_CASE
#undef OV_DEFAULT
#undef OV_NEXT
#undef OV_NEXT_FROM_OUTSIDE
#undef OV_NEXT_IN_FORM
#undef OV_FAST_OPERATOR
#undef OV_FAST_COMPARE
#undef OV_FAST_OPERATOR_INT
#undef OV_FAST_COMPARE_INT
#undef OV_INT_ARG_CALL
#undef OV_RETURN_OPERATOR
#undef OV_RETURN_PLAIN
#undef OV_RETURN_PLAIN_ANY
#undef OV_RETURN_PLAIN_OF
#undef OV_SHORT_SELF_CALL
#undef OV_SHORT_SELF_GENERAL
#undef OV_SHORT_SELF_OTHER_ENTRIES
#undef OV_PUSH_SCRIPT_CALL
#undef OV_PUSH_SCRIPT_CALL_ARGS
#undef OV_PUSH_SCRIPT_CALL_FROM
#undef OV_PUT_CALL_ARGS
#undef OV_PUT_INT_ARG
#undef OV_COMPARE_RESULT
#undef OV_ASSIGN_RESULT
#undef OV_ASSIGN_RESULT_STACK
#undef OV_STACK_SLOT
#undef OV_FAST_OPERATOR_BODY
#undef OV_FAST_OPERATOR_INT_BODY
#undef OV_FAST_COMPARE_BODY
#undef OV_WRAP
#undef OV_TAKE_LINE
#undef OV_TAKE_STATEMENT_LINE
#undef OV_CHECK_ALIVE
#undef OV_CHECK_NAME
#undef OV_CHECK_JUMP

// ---------------------------------------------------------------------------
// OVFunctionState
// ---------------------------------------------------------------------------

void OVFunctionState::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("resume:var", "arg"), &OVFunctionState::resume, DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("is_valid"), &OVFunctionState::is_valid);
	ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "_signal_callback", &OVFunctionState::_signal_callback,
	                                 MethodInfo("_signal_callback"));
}

void OVFunctionState::_release_saved() {
	Variant *saved = (Variant *)state.stack.ptr();
	for (int i = 0; i < state.stack_size; i++) {
		saved[i].~Variant();
	}
	state.stack_size = 0;
}

// Out of line: inlined into the interpreter's yield it changed how the
// compiler laid out the whole dispatch loop, and the loops ran more code.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline))
#endif
void OVFunctionState::_attach(OVFunction *p_function) {
	function = p_function;
	_pending_prev = nullptr;
	_pending_next = function->_pending_first;
	if (_pending_next) {
		_pending_next->_pending_prev = this;
	}
	function->_pending_first = this;
}

void OVFunctionState::_detach() {
	if (function) {
		if (_pending_prev) {
			_pending_prev->_pending_next = _pending_next;
		} else if (function->_pending_first == this) {
			function->_pending_first = _pending_next;
		}
		if (_pending_next) {
			_pending_next->_pending_prev = _pending_prev;
		}
		_pending_prev = nullptr;
		_pending_next = nullptr;
		function = nullptr;
	}
}

Variant OVFunctionState::_continue(const Variant &p_arg, Variant::CallError &r_error) {
	// Spent before anything runs: a resume from inside the continued call,
	// or a second signal, finds it spent.
	OVFunction *f = function;
	_detach();
	if (state.instance) {
		OVInstance::AliveToken *token = state.alive.ptr();
		// The token is cleared when the instance goes, and an object frees
		// its script instance before it leaves ObjectDB (IDs are never
		// reused), so a live token means a live owner: no ObjectDB look-up.
		if (!token || !token->alive.load()) {
			_release_saved();
			EXPLAIN("Resumed a function after yield, but the object it ran on was freed meanwhile.");
			FAIL_NOW_V(Variant());
		}
	}
	// The result slot is nil until now (a state continues once): the value
	// is copied into it, a plain one by its bits.
	if (state.result.get_type() == Variant::NIL) {
		_ov_copy_new(&state.result, p_arg);
	} else {
		state.result = p_arg;
	}
	// Run once the continued call has made its result in the caller's slot:
	// the call's value is returned as it is made, never copied (a copy of a
	// counted value, such as the next state of a call that yields again,
	// would take and drop a count).
	struct Spent {
		OVFunction::CallState &state;
		~Spent() {
			state.stack_size = 0; // the continued call released the saved values
			_ov_clear(&state.result);
		}
	} spent{ state };
	return f->call(nullptr, nullptr, 0, r_error, &state);
}

Variant OVFunctionState::_signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	CHECK_COND_V(!function, Variant());
	if (p_argcount == 0) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = 1;
		return Variant();
	}
	Variant arg;
	if (p_argcount == 2) {
		arg = *p_args[0];
	} else if (p_argcount > 2) {
		Array extra;
		for (int i = 0; i < p_argcount - 1; i++) {
			extra.push_back(*p_args[i]);
		}
		arg = extra;
	}
	// The bound state, which the emission's connection holds: only checked.
	const Variant &bound = *p_args[p_argcount - 1];
	if (!bound.is_ref() || !bound._reference_unchecked()->cast_to<OVFunctionState>()) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = p_argcount - 1;
		r_error.expected = Variant::OBJECT;
		return Variant();
	}
	return _continue(arg, r_error);
}

Variant OVFunctionState::resume(const Variant &p_arg) {
	CHECK_COND_V(!function, Variant());
	Variant::CallError err;
	return _continue(p_arg, err);
}

Object::BlockKeeper OVFunctionState::_get_block_keeper() const {
	return _ov_keep_state_block;
}

OVFunctionState::~OVFunctionState() {
	if (function) {
		_detach();
		_release_saved();
	}
}

// ---------------------------------------------------------------------------
// OVNativeClass
// ---------------------------------------------------------------------------

void OVNativeClass::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("new"), &OVNativeClass::_new);
}

bool OVNativeClass::_get(const StringName &p_name, Variant &r_ret) const {
	bool ok = false;
	int v = ObjectTypeDB::get_integer_constant(name, p_name, &ok);
	if (ok) {
		r_ret = v;
	}
	return ok;
}

Variant OVNativeClass::_new() {
	Object *o = instance();
	if (!o) {
		EXPLAIN("Class type: '" + String(name) + "' is not instantiable.");
		CHECK_COND_V(!o, Variant());
	}
	Reference *ref = o->cast_to<Reference>();
	if (ref) {
		return REF(ref);
	}
	return o;
}

Object *OVNativeClass::instance() {
	return ObjectTypeDB::instance(name);
}

OVNativeClass::OVNativeClass(const StringName &p_name)
    : name(p_name) {
}

// ---------------------------------------------------------------------------
// OVScript
// ---------------------------------------------------------------------------

void OVScript::_bind_methods() {
	ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "new", &OVScript::_new, MethodInfo("new"));
	ObjectTypeDB::bind_method(_MD("get_as_byte_code"), &OVScript::get_as_byte_code);
}

bool OVScript::_get(const StringName &p_name, Variant &r_ret) const {
	for (const OVScript *top = this; top; top = top->_base) {
		const Map<StringName, Variant>::Element *E = top->constants.find(p_name);
		if (E) {
			r_ret = E->get();
			return true;
		}
	}
	OVScriptLanguage *lang = OVScriptLanguage::get_singleton();
	if (lang && p_name == lang->strings._script_source) {
		r_ret = get_source_code();
		return true;
	}
	return false;
}

bool OVScript::_set(const StringName &p_name, const Variant &p_value) {
	OVScriptLanguage *lang = OVScriptLanguage::get_singleton();
	if (lang && p_name == lang->strings._script_source) {
		set_source_code(p_value);
		reload();
		return true;
	}
	return false;
}

void OVScript::_get_property_list(List<PropertyInfo> *p_properties) const {
	p_properties->push_back(PropertyInfo(Variant::STRING, "script/source", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK));
}

OVInstance *OVScript::_create_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_isref) {
	// Undoing a failed instance drops the instance's reference to this
	// script, which may be the last one (taken below, where the
	// initializer runs: nothing else can fail).
	const bool referenced = is_referenced();
	OVInstance *instance = _ov_new_instance();
	instance->base_ref = p_isref;
	_ov_make_members(instance->members, member_indices.size());
	instance->script = Ref<OVScript>(this);
	instance->owner = p_owner;
	p_owner->set_script_instance(instance);
	_list_instance(instance);

	// A run of a constant initializer sets the members and nothing else; it
	// runs all the same where a debugger steps into it, or where the call
	// would be refused for depth.
	if (initializer_constant && p_argcount == 0 && OVFunction::fast_paths && !ScriptDebugger::get_singleton() && _ov_call_depth < OVScriptLanguage::MAX_CALL_DEPTH) {
		const char *const stack_limit = _native_stack_limit();
		if (!stack_limit || _ov_native_stack_here() >= stack_limit) {
			Variant *members = instance->members.ptr();
			const int count = instance->members.size();
			if (count > 0 && count == constant_block.size()) {
				// Plain values over null ones: nothing to release or count.
				memcpy((void *)members, (const void *)constant_block.ptr(), sizeof(Variant) * (size_t)count);
				return instance;
			}
			const ConstantMember *m = constant_members.ptr();
			for (int i = 0; i < constant_members.size(); i++) {
				members[m[i].index] = m[i].value;
			}
			return instance;
		}
	}

	Ref<OVScript> keep;
	if (referenced) {
		keep = Ref<OVScript>(this);
	}
	Variant::CallError err;
	Ref<OVInstance::AliveToken> alive = instance->alive;
	if (initializer) {
		initializer->call(instance, p_args, p_argcount, err);
	}
	if (!alive->alive.load()) {
		// The initializer detached or freed its own instance.
		return nullptr;
	}
	if (err.error != Variant::CallError::CALL_OK) {
		instance->script = Ref<OVScript>();
		_unlist_instance(instance);
		p_owner->set_script_instance(nullptr);
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' err.error!=Variant::CallError::CALL_OK ' is true. returned: __null");
		return nullptr;
	}
	return instance;
}

Variant OVScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	OVScript *top = this;
	while (top->_base) {
		top = top->_base;
	}
	if (!initializer) {
		EXPLAIN("Can't create an instance of a script that did not compile.");
		FAIL_NOW_V(Variant());
	}
	Object *owner = nullptr;
	// The new object's first count, handed on to the result.
	RefPtr ref;
	Reference *r = nullptr;
	if (top->native_class.is_valid()) {
		owner = top->native_class->instance();
		if (!owner) {
			EXPLAIN("Class type: '" + String(top->native_class->get_name()) + "' is not instantiable.");
			FAIL_NOW_V(Variant());
		}
		r = owner->cast_to<Reference>();
		if (r) {
			ref = RefPtr(r);
		}
	} else {
		r = _ov_new_owner();
		owner = r;
		ref = RefPtr::_take_made_held(r);
	}
	OVInstance *instance = _create_instance(p_args, p_argcount, owner, r != nullptr);
	if (!instance) {
		if (ref.is_null()) {
			memdelete(owner);
		}
		return Variant();
	}
	if (!ref.is_null()) {
		return Variant(std::move(ref));
	}
	return owner;
}

std::atomic<uint32_t> OVScript::_serials_given{ 0 };

void OVScript::_tables_changed() {
	// It reads only the chain and member_functions. Made first: the same
	// call at the end of this function made GCC inline more into the
	// dispatch loop, past its register-allocation bound.
	_make_inherited_table();
	_function_table.clear();
	int32_t index = 0;
	for (Map<StringName, OVFunction *>::Element *E = member_functions.front(); E; E = E->next()) {
		_function_table.push_back(E->get());
		E->get()->_table_index = index++;
	}
	uint32_t serial = _serials_given.fetch_add(1) + 1;
	if (serial == 0) {
		serial = _serials_given.fetch_add(1) + 1;
	}
	_tables_serial = serial;
	OVScriptLanguage *const lang = OVScriptLanguage::get_singleton();
	_has_notification = !lang || member_functions.has(lang->strings._notification);
	_has_new = !lang || member_functions.has(lang->strings.new_);
	_function_count = (uint32_t)_function_table.size();
	_name_index.clear();
	_function_texts.clear();
	if (_function_count) {
		_function_texts.resize(_function_count);
		for (uint32_t i = 0; i < _function_count; i++) {
			_function_texts.set(i, String(_function_table[i]->name));
		}
		uint32_t size = 4;
		while (size < _function_count * 4) {
			size *= 2;
		}
		_name_index.resize(size);
		uint64_t *const index = _name_index.ptr();
		memset(index, 0, sizeof(uint64_t) * size);
		for (uint32_t i = 0; i < _function_count; i++) {
			const uint32_t hash = String(_function_table[i]->name).hash();
			uint32_t k = _ov_name_home(hash, size);
			while (index[k]) {
				k = (k + 1) & (size - 1);
			}
			index[k] = ((uint64_t)hash << 32) | (i + 1);
		}
	}
}

void OVScript::_clear() {
	for (Map<StringName, OVFunction *>::Element *E = member_functions.front(); E; E = E->next()) {
		memdelete(E->get());
	}
	member_functions.clear();
	_tables_changed();
	initializer = nullptr;
	constant_members.clear();
	constant_block.clear();
	initializer_constant = false;
	member_indices.clear();
	declared_members.clear();
	constants.clear();
	subclasses.clear();
	script_signals.clear();
	member_exports.clear();
}

bool OVScript::can_instance() const {
	return valid || (!tool && !ScriptServer::is_scripting_enabled());
}

StringName OVScript::get_instance_base_type() const {
	if (native_class.is_valid()) {
		return native_class->get_name();
	}
	if (base.is_valid()) {
		return base->get_instance_base_type();
	}
	return StringName();
}

ScriptInstance *OVScript::instance_create(Object *p_this) {
	if (!tool && !ScriptServer::is_scripting_enabled()) {
		return nullptr;
	}
	OVScript *top = this;
	while (top->_base) {
		top = top->_base;
	}
	if (top->native_class.is_valid()) {
		if (!ObjectTypeDB::is_type(p_this->get_type_name(), top->native_class->get_name())) {
			if (ScriptDebugger::get_singleton() && OVScriptLanguage::get_singleton()) {
				OVScriptLanguage::get_singleton()->debug_break_parse(get_path(), 0, "Script inherits from native type '" + String(top->native_class->get_name()) + "', so it can't be instanced in object of type: '" + p_this->get_type() + "'");
			}
			EXPLAIN("Script inherits from native type '" + String(top->native_class->get_name()) + "', so it can't be instanced in object of type: '" + p_this->get_type() + "'");
			FAIL_NOW_V(nullptr);
		}
	}
	return _create_instance(nullptr, 0, p_this, p_this->cast_to<Reference>() != nullptr);
}

bool OVScript::instance_has(const Object *p_this) const {
	ScriptInstance *si = p_this->get_script_instance();
	if (!si || si->get_language() != OVScriptLanguage::get_singleton()) {
		return false;
	}
	const OVInstance *instance = static_cast<const OVInstance *>(si);
	return instance->_listed && instance->script.ptr() == this;
}

__attribute__((noinline)) void OVScript::_list_instance(OVInstance *p_instance) {
	p_instance->_prev_instance = nullptr;
	p_instance->_next_instance = _first_instance;
	if (_first_instance) {
		_first_instance->_prev_instance = p_instance;
	}
	_first_instance = p_instance;
	p_instance->_listed = true;
	_instance_count++;
}

__attribute__((noinline)) void OVScript::_unlist_instance(OVInstance *p_instance) {
	if (!p_instance->_listed) {
		return;
	}
	if (p_instance->_prev_instance) {
		p_instance->_prev_instance->_next_instance = p_instance->_next_instance;
	} else {
		_first_instance = p_instance->_next_instance;
	}
	if (p_instance->_next_instance) {
		p_instance->_next_instance->_prev_instance = p_instance->_prev_instance;
	}
	p_instance->_prev_instance = p_instance->_next_instance = nullptr;
	p_instance->_listed = false;
	_instance_count--;
}

bool OVScript::has_source_code() const {
	return source != "";
}

String OVScript::get_source_code() const {
	return source;
}

void OVScript::set_source_code(const String &p_code) {
	if (source == p_code) {
		return;
	}
	source = p_code;
}

// The entries of a map keyed by interned names, in the order of the names'
// text. The map itself walks in the order of the names' addresses, which
// change from run to run: whatever a script lists to the outside (methods,
// signals, members) is listed in this order instead.
template <class V>
static Vector<const typename Map<StringName, V>::Element *> _by_name(const Map<StringName, V> &p_map) {
	typedef typename Map<StringName, V>::Element Entry;
	struct ByText {
		bool operator()(const Entry *p_a, const Entry *p_b) const { return String(p_a->key()) < String(p_b->key()); }
	};
	Vector<const Entry *> entries;
	for (const Entry *E = p_map.front(); E; E = E->next()) {
		entries.push_back(E);
	}
	entries.template sort_custom<ByText>();
	return entries;
}

// The base directory a compile resolves relative paths against.
static String _base_dir_of(const OVScript *p_script) {
	String basedir = p_script->path;
	if (basedir == "") {
		basedir = p_script->get_path();
	}
	if (basedir != "") {
		basedir = basedir.get_base_dir();
	}
	return basedir;
}

// Nested classes compile with their outer script: when it succeeded they
// are valid too, so they can be attached like any script.
static void _mark_subclasses_valid(OVScript *p_script) {
	for (Map<StringName, Ref<OVScript>>::Element *E = p_script->subclasses.front(); E; E = E->next()) {
		E->get()->valid = true;
		_mark_subclasses_valid(E->get().ptr());
	}
}

static void _report_script_error(const char *p_function, const String &p_file, int p_line, const String &p_text) {
	String file = p_file == "" ? String("built-in") : p_file;
	_err_print_error(p_function, file.utf8().get_data(), p_line, p_text, HANDLER_TYPE_SCRIPT);
}

Error OVScript::reload() {
	CHECK_COND_V(_instance_count, ERR_ALREADY_IN_USE);
	String basedir = _base_dir_of(this);
	valid = false;
	OVParser parser;
	Error err = parser.parse(source, basedir, false, path);
	if (err) {
		if (ScriptDebugger::get_singleton() && OVScriptLanguage::get_singleton()) {
			OVScriptLanguage::get_singleton()->debug_break_parse(get_path(), parser.get_error_line(), "Parser Error: " + parser.get_error());
		}
		_report_script_error("OVScript::reload", path, parser.get_error_line(), "Parse Error: " + parser.get_error());
		FAIL_NOW_V(ERR_PARSE_ERROR);
	}
	OVCompiler compiler;
	err = compiler.compile(&parser, this);
	if (err) {
		if (ScriptDebugger::get_singleton() && OVScriptLanguage::get_singleton()) {
			OVScriptLanguage::get_singleton()->debug_break_parse(get_path(), compiler.get_error_line(), "Parser Error: " + compiler.get_error());
		}
		_report_script_error("OVScript::reload", path, compiler.get_error_line(), "Compile Error: " + compiler.get_error());
		FAIL_NOW_V(ERR_COMPILATION_FAILED);
	}
	valid = true;
	for (Map<StringName, Ref<OVScript>>::Element *E = subclasses.front(); E; E = E->next()) {
		_set_subclass_path(E->get(), path);
	}
	_mark_subclasses_valid(this);
	return OK;
}

ScriptLanguage *OVScript::get_language() const {
	return OVScriptLanguage::get_singleton();
}

bool OVScript::has_script_signal(const StringName &p_signal) const {
	if (script_signals.has(p_signal)) {
		return true;
	}
	return base.is_valid() && base->has_script_signal(p_signal);
}

void OVScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
	Vector<const Map<StringName, Vector<StringName>>::Element *> signals = _by_name(script_signals);
	for (int s = 0; s < signals.size(); s++) {
		const Map<StringName, Vector<StringName>>::Element *E = signals[s];
		MethodInfo mi;
		mi.name = E->key();
		for (int i = 0; i < E->get().size(); i++) {
			PropertyInfo arg;
			arg.name = E->get()[i];
			mi.arguments.push_back(arg);
		}
		r_signals->push_back(mi);
	}
	if (base.is_valid()) {
		base->get_script_signal_list(r_signals);
	}
}

Variant OVScript::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	OVScriptLanguage *lang = OVScriptLanguage::get_singleton();
	// `new` where no script of the chain has a function of that name: the
	// search below would find none.
	const bool is_new = lang && p_method == lang->strings.new_;
	bool skip_search = is_new;
	for (const OVScript *top = this; top && skip_search; top = top->_base) {
		skip_search = !top->_has_new;
	}
	for (OVScript *top = this; top && !skip_search; top = top->_base) {
		Map<StringName, OVFunction *>::Element *E = top->member_functions.find(p_method);
		if (E) {
			if (!E->get()->is_static()) {
				_err_print_error("call", "modules/ovscript/ov_script", __LINE__,
				                 "Can't call non-static function: '" + String(p_method) + "' in script.", HANDLER_TYPE_WARNING);
			}
			// The script is held for the call: a static function may drop
			// the last outside reference to it.
			Ref<OVScript> keep(this);
			return E->get()->call(nullptr, p_args, p_argcount, r_error);
		}
	}
	// `new` is the bound method Object::call would find: the same call,
	// without the search of the bound methods, when no script of the script
	// itself comes first.
	if (is_new && !get_script_instance()) {
		r_error.error = Variant::CallError::CALL_OK;
		return _new(p_args, p_argcount, r_error);
	}
	return Object::call(p_method, p_args, p_argcount, r_error);
}

StringName OVScript::debug_get_member_by_index(int p_idx) const {
	for (const Map<StringName, MemberInfo>::Element *E = member_indices.front(); E; E = E->next()) {
		if (E->get().index == p_idx) {
			return E->key();
		}
	}
	return "<error>";
}

DVector<uint8_t> OVScript::get_as_byte_code() const {
	Vector<uint8_t> buf = OVTokenizerBuffer::parse_code_string(source);
	DVector<uint8_t> ret;
	ret.resize(buf.size());
	{
		DVector<uint8_t>::Write w = ret.write();
		for (int i = 0; i < buf.size(); i++) {
			w[i] = buf[i];
		}
	}
	return ret;
}

Error OVScript::load_source_code(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (err) {
		CHECK_COND_V(err, err);
	}
	size_t len = f->get_len();
	Vector<uint8_t> buffer;
	buffer.resize(len + 1);
	uint8_t *w = buffer.ptr();
	int r = f->get_buffer(w, len);
	f->close();
	memdelete(f);
	CHECK_COND_V(r != (int)len, ERR_CANT_OPEN);
	w[len] = 0;
	String s;
	if (s.parse_utf8((const char *)w)) {
		EXPLAIN("Script '" + p_path + "' contains invalid unicode (utf-8), so it was not loaded. Please ensure that scripts are saved in valid utf-8 unicode.");
		FAIL_NOW_V(ERR_INVALID_DATA);
	}
	source = s;
	path = p_path;
	return OK;
}

static Vector<uint8_t> _test_encryption_key;

void OVScript::_set_encryption_key_for_tests(const Vector<uint8_t> &p_key) {
	_test_encryption_key = p_key;
}

Error OVScript::load_byte_code(const String &p_path) {
	Vector<uint8_t> bytecode;
	if (p_path.ends_with("ove")) {
		FileAccess *fa = FileAccess::open(p_path, FileAccess::READ);
		CHECK_COND_V(!fa, ERR_CANT_OPEN);
		Vector<uint8_t> key = _test_encryption_key;
		Error err = key.size() ? OK : FileAccessEncrypted::get_script_encryption_key(&key);
		if (err) {
			memdelete(fa);
			CHECK_COND_V(err, err);
		}
		FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
		err = fae->open_and_parse(fa, key, FileAccessEncrypted::MODE_DECRYPT);
		if (err) {
			memdelete(fae);
			memdelete(fa);
			CHECK_COND_V(err, err);
		}
		bytecode.resize(fae->get_len());
		fae->get_buffer(bytecode.ptr(), bytecode.size());
		memdelete(fae);
	} else {
		bytecode = FileAccess::get_file_as_array(p_path);
	}
	if (bytecode.size() == 0) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' bytecode.size()==0 ' is true. returned: ERR_PARSE_ERROR");
		return ERR_PARSE_ERROR;
	}
	path = p_path;
	String basedir = _base_dir_of(this);
	valid = false;
	OVParser parser;
	Error err = parser.parse_bytecode(bytecode, basedir, get_path());
	if (err) {
		_report_script_error("OVScript::load_byte_code", path, parser.get_error_line(), "Parse Error: " + parser.get_error());
		FAIL_NOW_V(ERR_PARSE_ERROR);
	}
	OVCompiler compiler;
	err = compiler.compile(&parser, this);
	if (err) {
		_report_script_error("OVScript::load_byte_code", path, compiler.get_error_line(), "Compile Error: " + compiler.get_error());
		FAIL_NOW_V(ERR_COMPILATION_FAILED);
	}
	valid = true;
	for (Map<StringName, Ref<OVScript>>::Element *E = subclasses.front(); E; E = E->next()) {
		_set_subclass_path(E->get(), path);
	}
	_mark_subclasses_valid(this);
	return OK;
}

void OVScript::_set_subclass_path(Ref<OVScript> &p_sc, const String &p_path) {
	p_sc->path = p_path;
	for (Map<StringName, Ref<OVScript>>::Element *E = p_sc->subclasses.front(); E; E = E->next()) {
		_set_subclass_path(E->get(), p_path);
	}
}

OVScript::OVScript() {
	self_variant = Variant(static_cast<Object *>(this));
}

OVScript::~OVScript() {
	_clear();
}

// ---------------------------------------------------------------------------
// OVInstance
// ---------------------------------------------------------------------------

bool OVInstance::set(const StringName &p_name, const Variant &p_value) {
	const Map<StringName, OVScript::MemberInfo>::Element *E = script->member_indices.find(p_name);
	if (E) {
		if (E->get().setter) {
			const Variant *val = &p_value;
			Variant::CallError err;
			call(E->get().setter, &val, 1, err);
		} else {
			members.ptr()[E->get().index] = p_value;
		}
		return true;
	}
	const StringName &set_name = OVScriptLanguage::get_singleton()->strings._set;
	Ref<AliveToken> token = alive;
	for (OVScript *sptr = script.ptr(); sptr; sptr = sptr->_base) {
		Map<StringName, OVFunction *>::Element *F = sptr->member_functions.find(set_name);
		if (F) {
			Variant name = p_name;
			const Variant *args[2] = { &name, &p_value };
			Variant::CallError err;
			Variant ret = F->get()->call(this, args, 2, err);
			if (err.error == Variant::CallError::CALL_OK && ret.get_type() == Variant::BOOL && ret.operator bool()) {
				return true;
			}
			if (!token->alive.load()) {
				return false;
			}
		}
	}
	return false;
}

bool OVInstance::get(const StringName &p_name, Variant &r_ret) const {
	if (script.is_null()) {
		return false;
	}
	const OVScript *sptr = script.ptr();
	const Map<StringName, OVScript::MemberInfo>::Element *E = sptr->member_indices.find(p_name);
	if (E) {
		if (E->get().getter) {
			Variant::CallError err;
			Ref<AliveToken> token = alive;
			r_ret = const_cast<OVInstance *>(this)->call(E->get().getter, nullptr, 0, err);
			if (err.error == Variant::CallError::CALL_OK || !token->alive.load()) {
				return true;
			}
		}
		r_ret = members[E->get().index];
		return true;
	}
	const Map<StringName, Variant>::Element *C = sptr->constants.find(p_name);
	if (C) {
		r_ret = C->get();
		return true;
	}
	const StringName &get_name = OVScriptLanguage::get_singleton()->strings._get;
	Ref<AliveToken> token = alive;
	for (; sptr; sptr = sptr->_base) {
		const Map<StringName, OVFunction *>::Element *F = sptr->member_functions.find(get_name);
		if (F) {
			Variant name = p_name;
			const Variant *args[1] = { &name };
			Variant::CallError err;
			Variant ret = F->get()->call(const_cast<OVInstance *>(this), args, 1, err);
			if (err.error == Variant::CallError::CALL_OK && ret.get_type() != Variant::NIL) {
				r_ret = ret;
				return true;
			}
			if (!token->alive.load()) {
				return false;
			}
		}
	}
	return false;
}

void OVInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	struct MemberSort {
		int index = 0;
		StringName name;
		bool operator<(const MemberSort &p_o) const { return index < p_o.index; }
	};
	const StringName &gpl = OVScriptLanguage::get_singleton()->strings._get_property_list;
	Ref<AliveToken> token = alive;
	List<PropertyInfo> props;
	for (const OVScript *sptr = script.ptr(); sptr; sptr = sptr->_base) {
		const Map<StringName, OVFunction *>::Element *E = sptr->member_functions.find(gpl);
		if (E) {
			Variant::CallError err;
			Variant ret = E->get()->call(const_cast<OVInstance *>(this), nullptr, 0, err);
			if (!token->alive.load()) {
				return;
			}
			if (err.error == Variant::CallError::CALL_OK) {
				if (ret.get_type() != Variant::ARRAY) {
					EXPLAIN("Wrong type for _get_property list, must be an array of dictionaries.");
					FAIL_NOW();
				}
				Array arr = ret;
				for (int i = 0; i < arr.size(); i++) {
					Dictionary d = arr[i];
					CHECK_CONTINUE(!d.has("name"));
					CHECK_CONTINUE(!d.has("type"));
					PropertyInfo pinfo;
					pinfo.type = Variant::Type(d["type"].operator int());
					if (pinfo.type < 0 || pinfo.type >= Variant::VARIANT_MAX) {
						_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' pinfo.type<0 || pinfo.type>=Variant::VARIANT_MAX ' is true. Continuing..:");
						continue;
					}
					pinfo.name = d["name"];
					if (pinfo.name == "") {
						_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' pinfo.name==\"\" ' is true. Continuing..:");
						continue;
					}
					if (d.has("hint")) {
						pinfo.hint = PropertyHint(d["hint"].operator int());
					}
					if (d.has("hint_string")) {
						pinfo.hint_string = d["hint_string"];
					}
					if (d.has("usage")) {
						pinfo.usage = d["usage"];
					}
					props.push_back(pinfo);
				}
			}
		}
		Vector<MemberSort> msort;
		for (const Map<StringName, PropertyInfo>::Element *F = sptr->member_exports.front(); F; F = F->next()) {
			if (!sptr->member_indices.has(F->key())) {
				_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !sptr->member_indices.has(E->key()) ' is true. Continuing..:");
				continue;
			}
			MemberSort ms;
			ms.index = sptr->member_indices[F->key()].index;
			ms.name = F->key();
			msort.push_back(ms);
		}
		msort.sort();
		for (int i = msort.size() - 1; i >= 0; i--) {
			props.push_front(sptr->member_exports[msort[i].name]);
		}
	}
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		p_properties->push_back(E->get());
	}
}

void OVInstance::get_method_list(List<MethodInfo> *p_list) const {
	for (const OVScript *sptr = script.ptr(); sptr; sptr = sptr->_base) {
		Vector<const Map<StringName, OVFunction *>::Element *> functions = _by_name(sptr->member_functions);
		for (int f = 0; f < functions.size(); f++) {
			const Map<StringName, OVFunction *>::Element *E = functions[f];
			MethodInfo mi;
			mi.name = E->key();
			for (int i = 0; i < E->get()->_argument_count; i++) {
				mi.arguments.push_back(PropertyInfo(Variant::NIL, "arg" + itos(i)));
			}
			p_list->push_back(mi);
		}
	}
}

bool OVInstance::has_method(const StringName &p_method) const {
	for (const OVScript *sptr = script.ptr(); sptr; sptr = sptr->_base) {
		if (sptr->member_functions.has(p_method)) {
			return true;
		}
	}
	return false;
}

Variant OVInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	for (OVScript *sptr = script.ptr(); sptr; sptr = sptr->_base) {
		Map<StringName, OVFunction *>::Element *E = sptr->member_functions.find(p_method);
		if (E) {
			return E->get()->call(this, p_args, p_argcount, r_error);
		}
	}
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

// The function call() finds, kept in r_kept as its script's serial and its
// index in the script's function table: while the script's functions stay
// as they were, the kept index names the same function. Only a function of
// the script itself is kept (one of a base script may change while the
// script's serial stays); one of a base script is called as call() calls it.
bool OVInstance::call_kept(const StringName &p_method, uint64_t &r_kept, const Variant **p_args, int p_argcount, Variant &r_ret, Variant::CallError &r_error,
                           int p_held) {
	if (!OVFunction::fast_paths) {
		return false; // the stored path: through Object::call
	}
	OVScript *const own = script.ptr();
	OVFunction *found = nullptr;
	if (own && own->_tables_serial && (uint32_t)(r_kept >> 32) == own->_tables_serial && (uint32_t)r_kept < own->_function_count &&
	    own->_function_table.ptr()[(uint32_t)r_kept]->name == p_method) {
		found = own->_function_table.ptr()[(uint32_t)r_kept];
	}
	for (OVScript *sptr = own; sptr && !found; sptr = sptr->_base) {
		Map<StringName, OVFunction *>::Element *E = sptr->member_functions.find(p_method);
		if (E) {
			found = E->get();
			if (sptr == own && own->_tables_serial && found->_table_index >= 0) {
				r_kept = ((uint64_t)own->_tables_serial << 32) | (uint32_t)found->_table_index;
			}
		}
	}
	if (!found) {
		return false;
	}
	r_error.error = Variant::CallError::CALL_OK; // as Object::call starts
	// What the caller holds is lent only where no debugger follows the call,
	// and only when there is something to lend: the owner, or a counted
	// object, a shared list or dictionary in an argument slot the function
	// lets be lent.
	bool lend = false;
	// A yield moves the call's self into its state, which then holds it as
	// its own: a function that may yield makes its self with a count.
	const bool owner_held = (p_held & CALL_OWNER_HELD) && base_ref && found->_never_yields;
	if ((p_held & CALL_ARGS_HELD) && !ScriptDebugger::get_singleton()) {
		lend = owner_held;
		const uint32_t lendable = found->_lendable_args;
		for (int i = 0; !lend && lendable && i < p_argcount && i < 8; i++) {
			lend = ((lendable >> i) & 1u) && _ov_held_arg_lendable(p_args[i]);
		}
	}
	Variant ret = lend ? found->call_args_held(this, p_args, p_argcount, r_error, owner_held) : found->call(this, p_args, p_argcount, r_error);
	swap(r_ret, ret);
	return true;
}

void OVInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	// The chain is walked with the script held and the instance's token
	// tested between levels: a level may free the owner or detach the
	// script.
	Ref<AliveToken> token = alive;
	Ref<OVScript> keep = script;
	for (OVScript *sptr = keep.ptr(); sptr; sptr = sptr->_base) {
		Map<StringName, OVFunction *>::Element *E = sptr->member_functions.find(p_method);
		if (E) {
			Variant::CallError err;
			E->get()->call(this, p_args, p_argcount, err);
			if (!token->alive.load()) {
				return;
			}
		}
	}
}

void OVInstance::_ml_call_reversed(OVScript *p_script, const StringName &p_method, const Variant **p_args, int p_argcount) {
	Ref<AliveToken> token = alive;
	if (p_script->_base) {
		_ml_call_reversed(p_script->_base, p_method, p_args, p_argcount);
		if (!token->alive.load()) {
			return;
		}
	}
	Map<StringName, OVFunction *>::Element *E = p_script->member_functions.find(p_method);
	if (E) {
		Variant::CallError err;
		E->get()->call(this, p_args, p_argcount, err);
	}
}

void OVInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	if (script.is_null()) {
		return;
	}
	Ref<OVScript> keep = script;
	_ml_call_reversed(keep.ptr(), p_method, p_args, p_argcount);
}

void OVInstance::notification(int p_notification) {
	// Most scripts have no handler: nothing is held or made for them.
	const StringName &handler = OVScriptLanguage::get_singleton()->strings._notification;
	const OVScript *with = script.ptr();
	while (with && !(with->_has_notification && with->member_functions.has(handler))) {
		with = with->_base;
	}
	if (!with) {
		return;
	}
	Variant value = p_notification;
	const Variant *args[1] = { &value };
	const StringName &name = OVScriptLanguage::get_singleton()->strings._notification;
	Ref<AliveToken> token = alive;
	Ref<OVScript> keep = script;
	for (OVScript *sptr = keep.ptr(); sptr; sptr = sptr->_base) {
		Map<StringName, OVFunction *>::Element *E = sptr->member_functions.find(name);
		if (E) {
			Variant::CallError err;
			E->get()->call(this, args, 1, err);
			if (!token->alive.load()) {
				return;
			}
		}
	}
}

Ref<Script> OVInstance::get_script() const {
	return script;
}

ScriptLanguage *OVInstance::get_language() {
	return OVScriptLanguage::get_singleton();
}

OVInstance::OVInstance() {
	own_language = OVScriptLanguage::get_singleton();
	block_keeper = _ov_keep_instance_block;
	alive = _ov_new_alive_token();
}

OVInstance::~OVInstance() {
	// Read by the calls that hold or borrow the token, on this thread or
	// after a hand-over that orders it: no fence of its own is needed.
	alive->alive.store(false, std::memory_order_release);
	// The calls of this thread that borrow the token keep it from here on
	// (see _ov_token_borrow).
	for (_OVFrame *f = _ov_borrowing; f; f = f->borrow_prev) {
		if (f->token == alive.ptr() && !f->token_counted) {
			f->token->reference();
			f->token_counted = true;
		}
	}
	if (script.is_valid() && owner) {
		script->_unlist_instance(this);
	}
	_ov_drop_members(members);
	_ov_drop_alive_token(alive);
}

// ---------------------------------------------------------------------------
// OVScriptLanguage
// ---------------------------------------------------------------------------

OVScriptLanguage *OVScriptLanguage::singleton = nullptr;

void OVScriptLanguage::_add_global(const StringName &p_name, const Variant &p_value) {
	if (globals.has(p_name)) {
		global_array.set(globals[p_name], p_value);
		_global_array = _exclusive_ptr(global_array);
		return;
	}
	globals[p_name] = global_array.size();
	global_array.push_back(p_value);
	_global_array = _exclusive_ptr(global_array);
}

bool OVScriptLanguage::enter_function(OVInstance *p_instance, OVFunction *p_function, Variant *p_stack, int *p_ip, int *p_line) {
	if (!_is_main_thread() || !_call_stack) {
		return false;
	}
	ScriptDebugger *dbg = ScriptDebugger::get_singleton();
	if (dbg && dbg->get_lines_left() > 0 && dbg->get_depth() >= 0) {
		dbg->set_depth(dbg->get_depth() + 1);
	}
	if (_debug_call_stack_pos >= _debug_max_call_stack) {
		// Refused: the call does not run, so the exit that would pair
		// with this entry never comes.
		_debug_error = "Stack Overflow (Stack Size: " + itos(_debug_max_call_stack) + ")";
		if (dbg) {
			dbg->debug(this);
			if (dbg->get_lines_left() > 0 && dbg->get_depth() >= 0) {
				dbg->set_depth(dbg->get_depth() - 1);
			}
		}
		return false;
	}
	CallLevel &cl = _call_stack[_debug_call_stack_pos];
	cl.stack = p_stack;
	cl.function = p_function;
	cl.instance = p_instance;
	cl.ip = p_ip;
	cl.line = p_line;
	_debug_call_stack_pos++;
	return true;
}

void OVScriptLanguage::exit_function() {
	if (!_is_main_thread() || !_call_stack) {
		return;
	}
	ScriptDebugger *dbg = ScriptDebugger::get_singleton();
	if (dbg && dbg->get_lines_left() > 0 && dbg->get_depth() >= 0) {
		dbg->set_depth(dbg->get_depth() - 1);
	}
	if (_debug_call_stack_pos == 0) {
		_debug_error = "Stack Underflow (Engine Bug)";
		if (dbg) {
			dbg->debug(this);
		}
		return;
	}
	_debug_call_stack_pos--;
}

bool OVScriptLanguage::debug_break(const String &p_error, bool p_allow_continue) {
	ScriptDebugger *dbg = ScriptDebugger::get_singleton();
	if (!dbg || !_is_main_thread()) {
		return false;
	}
	_debug_parse_err_line = -1;
	_debug_parse_err_file = "";
	_debug_error = p_error;
	dbg->debug(this, p_allow_continue);
	return true;
}

bool OVScriptLanguage::debug_break_parse(const String &p_file, int p_line, const String &p_error) {
	ScriptDebugger *dbg = ScriptDebugger::get_singleton();
	if (!dbg || !_is_main_thread()) {
		return false;
	}
	_debug_parse_err_line = p_line;
	_debug_parse_err_file = p_file;
	_debug_error = p_error;
	dbg->debug(this, false);
	return true;
}

String OVScriptLanguage::get_name() const {
	return "OVScript";
}

void OVScriptLanguage::init() {
	for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++) {
		_add_global(StaticCString::create(GlobalConstants::get_global_constant_name(i)), GlobalConstants::get_global_constant_value(i));
	}
	_add_global(StaticCString::create("PI"), Math_PI);

	List<StringName> types;
	ObjectTypeDB::get_type_list(&types);
	for (List<StringName>::Element *E = types.front(); E; E = E->next()) {
		StringName n = E->get();
		String s = String(n);
		if (s.begins_with("_")) {
			n = s.substr(1, s.length());
		}
		if (globals.has(n)) {
			continue;
		}
		Ref<OVNativeClass> nc = memnew(OVNativeClass(E->get()));
		_add_global(n, nc);
	}

	if (Globals::get_singleton()) {
		List<Globals::Singleton> singletons;
		Globals::get_singleton()->get_singletons(&singletons);
		for (List<Globals::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
			_add_global(E->get().name, E->get().ptr);
		}
	}
}

String OVScriptLanguage::get_type() const {
	return "OVScript";
}

String OVScriptLanguage::get_extension() const {
	return "ov";
}

Error OVScriptLanguage::execute_file(const String &p_path) {
	return OK;
}

// The records hold names, which must go before the name table does. A site
// may still point at a record: it is kept, matching no class, so that site
// finds a new one if it ever runs again.
static void _ov_retire_access_records() {
	std::lock_guard<std::mutex> guard(_ov_access_lock);
	for (auto &E : _ov_access_records) {
		E.second->type_key = nullptr;
		E.second->name_key = nullptr;
		E.second->type = StringName();
		E.second->name = StringName();
		_ov_access_retired.push_back(std::move(E.second));
	}
	_ov_access_records.clear();
}

void OVScriptLanguage::finish() {
	_ov_retire_access_records();
}

static const char *const _reserved_words[] = {
	"break", "class", "continue", "const", "else", "elif", "enum", "extends", "for", "func", "if", "in", "null",
	"not", "return", "self", "while", "true", "false", "tool", "var", "setget", "pass", "and", "or", "export",
	"assert", "yield", "static", "float", "int", "signal", nullptr
};

void OVScriptLanguage::get_reserved_words(List<String> *p_words) const {
	for (const char *const *w = _reserved_words; *w; w++) {
		p_words->push_back(*w);
	}
	for (int i = 0; i < OVFunctions::FUNC_MAX; i++) {
		p_words->push_back(OVFunctions::get_func_name(OVFunctions::Function(i)));
	}
}

void OVScriptLanguage::get_comment_delimiters(List<String> *p_delimiters) const {
	p_delimiters->push_back("#");
	p_delimiters->push_back("\"\"\" \"\"\"");
}

void OVScriptLanguage::get_string_delimiters(List<String> *p_delimiters) const {
	p_delimiters->push_back("\" \"");
	p_delimiters->push_back("' '");
}

String OVScriptLanguage::get_template(const String &p_class_name, const String &p_base_class_name) const {
	String _template = String() + "\nextends %BASE%\n\n" + "# member variables here, example:\n" + "# var a=2\n" +
	                   "# var b=\"textvar\"\n\n" + "func _ready():\n" + "\t# Initialization here\n" + "\tpass\n" + "\n\n";
	return _template.replace("%BASE%", p_base_class_name);
}

bool OVScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
                                const String &p_path, List<String> *r_functions) const {
	OVParser parser;
	Error err = parser.parse(p_script, p_path.get_base_dir(), true, p_path);
	if (err) {
		r_line_error = parser.get_error_line();
		r_col_error = parser.get_error_column();
		r_test_error = parser.get_error();
		return false;
	}
	const OVParser::Node *root = parser.get_parse_tree();
	CHECK_COND_V(root->type != OVParser::Node::TYPE_CLASS, false);
	const OVParser::ClassNode *cl = static_cast<const OVParser::ClassNode *>(root);
	Map<int, String> funcs;
	for (int i = 0; i < cl->functions.size(); i++) {
		funcs[cl->functions[i]->line] = cl->functions[i]->name;
	}
	for (int i = 0; i < cl->static_functions.size(); i++) {
		funcs[cl->static_functions[i]->line] = cl->static_functions[i]->name;
	}
	if (r_functions) {
		for (Map<int, String>::Element *E = funcs.front(); E; E = E->next()) {
			r_functions->push_back(E->get() + ":" + itos(E->key()));
		}
	}
	return true;
}

Script *OVScriptLanguage::create_script() const {
	return memnew(OVScript);
}

bool OVScriptLanguage::has_named_classes() const {
	return false;
}

int OVScriptLanguage::find_function(const String &p_function, const String &p_code) const {
	OVTokenizerText tokenizer;
	tokenizer.set_code(p_code);
	int indent = 0;
	while (tokenizer.get_token() != OVTokenizer::TK_EOF && tokenizer.get_token() != OVTokenizer::TK_ERROR) {
		if (tokenizer.get_token() == OVTokenizer::TK_NEWLINE) {
			indent = tokenizer.get_token_line_indent();
		}
		if (indent == 0 && tokenizer.get_token() == OVTokenizer::TK_FUNC && tokenizer.get_token(1) == OVTokenizer::TK_IDENTIFIER) {
			if (String(tokenizer.get_token_identifier(1)) == p_function) {
				return tokenizer.get_token_line();
			}
		}
		tokenizer.advance();
	}
	return -1;
}

String OVScriptLanguage::make_function(const String &p_class, const String &p_name, const DVector<String> &p_args) const {
	String s = "func " + p_name + "(";
	if (p_args.size()) {
		s += " ";
		for (int i = 0; i < p_args.size(); i++) {
			if (i > 0) {
				s += ", ";
			}
			s += p_args[i];
		}
		s += " ";
	}
	s += "):\n\tpass # replace with function body\n";
	return s;
}

Error OVScriptLanguage::complete_code(const String &p_code, const String &p_base_path, Object *p_owner,
                                      List<String> *r_options, String &r_call_hint) {
	return OK;
}

void OVScriptLanguage::auto_indent_code(String &p_code, int p_from_line, int p_to_line) const {
	Vector<String> lines = p_code.split("\n");
	List<int> indent_stack;
	for (int i = 0; i < lines.size(); i++) {
		String l = lines[i];
		int tc = 0;
		for (int j = 0; j < l.length(); j++) {
			if (l[j] == ' ' || l[j] == '\t') {
				tc++;
			} else {
				break;
			}
		}
		String st = l.substr(tc, l.length()).strip_edges();
		if (st == "" || st.begins_with("#")) {
			continue;
		}
		int top = indent_stack.size() ? indent_stack.back()->get() : 0;
		if (top < tc) {
			indent_stack.push_back(tc);
		} else if (top > tc) {
			while (indent_stack.size() && indent_stack.back()->get() > tc) {
				indent_stack.pop_back();
			}
			if (indent_stack.size() && indent_stack.back()->get() < tc) {
				indent_stack.push_back(tc);
			}
		}
		if (i >= p_from_line) {
			l = "";
			for (int j = 0; j < indent_stack.size(); j++) {
				l += "\t";
			}
			l += st;
		} else if (i > p_to_line) {
			break;
		}
		lines.set(i, l);
	}
	p_code = "";
	for (int i = 0; i < lines.size(); i++) {
		if (i > 0) {
			p_code += "\n";
		}
		p_code += lines[i];
	}
}

String OVScriptLanguage::debug_get_error() const {
	return _debug_error;
}

int OVScriptLanguage::debug_get_stack_level_count() const {
	if (_debug_parse_err_line >= 0) {
		return 1;
	}
	return _debug_call_stack_pos;
}

int OVScriptLanguage::debug_get_stack_level_line(int p_level) const {
	if (_debug_parse_err_line >= 0) {
		return _debug_parse_err_line;
	}
	CHECK_INDEX_V(p_level, _debug_call_stack_pos, -1);
	int l = _debug_call_stack_pos - p_level - 1;
	return *(_call_stack[l].line);
}

String OVScriptLanguage::debug_get_stack_level_function(int p_level) const {
	if (_debug_parse_err_line >= 0) {
		return "";
	}
	CHECK_INDEX_V(p_level, _debug_call_stack_pos, "");
	int l = _debug_call_stack_pos - p_level - 1;
	return _call_stack[l].function->get_name();
}

String OVScriptLanguage::debug_get_stack_level_source(int p_level) const {
	if (_debug_parse_err_line >= 0) {
		return _debug_parse_err_file;
	}
	CHECK_INDEX_V(p_level, _debug_call_stack_pos, "");
	int l = _debug_call_stack_pos - p_level - 1;
	OVScript *s = _call_stack[l].function->get_script();
	return s ? s->get_path() : String();
}

void OVScriptLanguage::debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
                                                    int p_max_subitems, int p_max_depth) {
	if (_debug_parse_err_line >= 0) {
		return;
	}
	CHECK_INDEX(p_level, _debug_call_stack_pos);
	int l = _debug_call_stack_pos - p_level - 1;
	OVFunction *f = _call_stack[l].function;
	List<Pair<StringName, int>> locals;
	f->debug_get_stack_member_state(*_call_stack[l].line, &locals);
	for (List<Pair<StringName, int>>::Element *E = locals.front(); E; E = E->next()) {
		p_locals->push_back(E->get().first);
		p_values->push_back(_call_stack[l].stack[E->get().second]);
	}
}

void OVScriptLanguage::debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
                                                     int p_max_subitems, int p_max_depth) {
	if (_debug_parse_err_line >= 0) {
		return;
	}
	CHECK_INDEX(p_level, _debug_call_stack_pos);
	int l = _debug_call_stack_pos - p_level - 1;
	OVInstance *instance = _call_stack[l].instance;
	if (!instance) {
		return;
	}
	Ref<OVScript> script = instance->get_script();
	CHECK_COND(script.is_null());
	const Map<StringName, OVScript::MemberInfo> &mi = script->member_indices;
	Vector<const Map<StringName, OVScript::MemberInfo>::Element *> members = _by_name(mi);
	for (int m = 0; m < members.size(); m++) {
		const Map<StringName, OVScript::MemberInfo>::Element *E = members[m];
		p_members->push_back(E->key());
		p_values->push_back(instance->members[E->get().index]);
	}
}

void OVScriptLanguage::debug_get_globals(List<String> *p_locals, List<Variant> *p_values, int p_max_subitems,
                                         int p_max_depth) {
}

String OVScriptLanguage::debug_parse_stack_level_expression(int p_level, const String &p_expression,
                                                            int p_max_subitems, int p_max_depth) {
	return "";
}

Vector<ScriptLanguage::StackInfo> OVScriptLanguage::debug_get_current_stack_info() {
	Vector<StackInfo> csi;
	if (!_is_main_thread()) {
		return csi;
	}
	csi.resize(_debug_call_stack_pos);
	for (int i = 0; i < _debug_call_stack_pos; i++) {
		StackInfo si;
		si.line = _call_stack[i].line ? *_call_stack[i].line : 0;
		si.script = Ref<Script>(_call_stack[i].function->get_script());
		csi.set(_debug_call_stack_pos - i - 1, si);
	}
	return csi;
}

void OVScriptLanguage::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("ov");
}

void OVScriptLanguage::get_public_functions(List<MethodInfo> *p_functions) const {
	for (int i = 0; i < OVFunctions::FUNC_MAX; i++) {
		p_functions->push_back(OVFunctions::get_info(OVFunctions::Function(i)));
	}
}

void OVScriptLanguage::get_public_constants(List<Pair<String, Variant>> *p_constants) const {
	p_constants->push_back(Pair<String, Variant>("PI", Math_PI));
}

void OVScriptLanguage::frame() {
}

OVScriptLanguage::OVScriptLanguage() {
	if (singleton) {
		CHECK_COND(singleton);
	}
	singleton = this;
	strings._init = StaticCString::create("_init");
	strings._notification = StaticCString::create("_notification");
	strings._set = StaticCString::create("_set");
	strings._get = StaticCString::create("_get");
	strings._get_property_list = StaticCString::create("_get_property_list");
	strings._script_source = StaticCString::create("script/source");
	strings.resume = StaticCString::create("resume");
	strings._signal_callback = StaticCString::create("_signal_callback");
	strings.call_func = StaticCString::create("call_func");
	strings.call = StaticCString::create("call");
	strings.callv = StaticCString::create("callv");
	strings.emit_signal = StaticCString::create("emit_signal");
	strings.object_type = StaticCString::create("Object");
	strings.length = StaticCString::create("length");
	strings.new_ = StaticCString::create("new");

	int dmcs = GLOBAL_DEF("debug/script_max_call_stack", 1024);
	if (ScriptDebugger::get_singleton()) {
		_debug_max_call_stack = dmcs < 1024 ? 1024 : dmcs;
		_call_stack = memnew_arr(CallLevel, _debug_max_call_stack + 1);
	}
}

OVScriptLanguage::~OVScriptLanguage() {
	// The engine deletes the language without finishing it.
	_ov_retire_access_records();
	_ov_state_blocks.release();
	_ov_release_instance_blocks();
	if (_call_stack) {
		memdelete_arr(_call_stack);
		_call_stack = nullptr;
	}
	if (singleton == this) {
		singleton = nullptr;
	}
}

// GET_MEMBER_IN_FORM at p_words whose temporary p_tmp holds a text: when
// the list's element is a dictionary holding the name, its value read over
// the text, as over a plain value (see _get_member_of_element); false, with
// nothing written, for anything else.
__attribute__((noinline)) static bool _ov_text_field_of_element(const OVFunction *p_fn, const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack, Variant *p_tmp) {
	const Variant *const src = _ov_operand_in_place(p_words[1], p_stack, p_fn, p_instance);
	const Variant *const index = src ? _ov_operand_in_place(p_words[2], p_stack, p_fn, p_instance) : nullptr;
	return index && src->get_type() == Variant::ARRAY && index->get_type() == Variant::INT &&
	       src->_array_unchecked()._element_field_read(index->_int_unchecked(), p_fn->_name_keys_ptr[p_words[6]], p_tmp);
}

// Whether p_v holds a shared list or a shared dictionary (what the literals
// make), whose copy is its bits and one more share of its record; p_count
// such shares taken at once when it does.
static bool _ov_shares_taken(const Variant &p_v, uint32_t p_count) {
	if (p_v.get_type() == Variant::ARRAY) {
		const Array &a = p_v._array_unchecked();
		if (!a._shared_record()) {
			return false;
		}
		a._take_shares(p_count);
		return true;
	}
	if (p_v.get_type() == Variant::DICTIONARY) {
		const Dictionary &d = p_v._dictionary_unchecked();
		if (!d._shared_record()) {
			return false;
		}
		d._take_shares(p_count);
		return true;
	}
	return false;
}

// SET_SET_BACK_IN_FORM at p_words: the first SET, into the temporary,
// made in place as SET_IN_FORM makes it over a plain element of a list at
// an int index or a plain value of a dictionary (or a new key), which
// releases nothing a script sees; then, when the second SET's container
// holds at its index the list or dictionary record the temporary holds
// (copying it over itself would leave it as it is), 8, the words of both;
// 4 when it holds anything else (the second SET then runs as it is); 0,
// with nothing written, for anything else (both run as they are).
static int _ov_set_set_back_whole(const int32_t *p_words, Variant *p_stack, const OVFunction *p_fn, const OVInstance *p_instance);

// The commonest of them first, in a step of its own with few registers: a
// cell of a list of lists written with a number, a bool or nil over one
// (`g[y][x] = v`, `g[y][x] += 1`), every operand in a stack slot, both
// indices ints, and the outer list holding the temporary's list at the
// write-back's index, so the write-back would leave everything as it is:
// the cell written in place and 8, the words of both SETs. Anything else
// goes on to the whole step, from the start, with nothing written.
__attribute__((noinline)) static int _ov_set_set_back(const int32_t *p_words, Variant *p_stack, const OVFunction *p_fn, const OVInstance *p_instance) {
	if ((p_words[2] & p_words[3] & p_words[5] & p_words[6]) < 0) {
		Variant *const tmp = _ov_slot(p_stack, p_words[1]);
		const Variant *const index = _ov_slot(p_stack, p_words[2]);
		const Variant *const value = _ov_slot(p_stack, p_words[3]);
		const Variant *const base = _ov_slot(p_stack, p_words[5]);
		const Variant *const key = _ov_slot(p_stack, p_words[6]);
		if (tmp->get_type() == Variant::ARRAY && index->get_type() == Variant::INT && (uint32_t)value->get_type() <= (uint32_t)Variant::REAL &&
				base->get_type() == Variant::ARRAY && key->get_type() == Variant::INT) {
			Array &row = tmp->_array_unchecked();
			const Variant *const held = static_cast<const Array &>(base->_array_unchecked())._get_ptr(key->_int_unchecked());
			if (held && held->get_type() == Variant::ARRAY && held->_array_unchecked()._same_record(row) && row._shared_record()) {
				Variant *const elem = row._get_ptrw(index->_int_unchecked());
				if (elem && (uint32_t)elem->get_type() <= (uint32_t)Variant::REAL) {
					memcpy((void *)elem, (const void *)value, sizeof(Variant));
					return 8;
				}
			}
		}
	}
	return _ov_set_set_back_whole(p_words, p_stack, p_fn, p_instance);
}

__attribute__((noinline)) static int _ov_set_set_back_whole(const int32_t *p_words, Variant *p_stack, const OVFunction *p_fn, const OVInstance *p_instance) {
	Variant *const tmp = _ov_slot(p_stack, p_words[1]); // the form checked it is a stack slot
	const Variant *const index = _ov_operand_in_place(p_words[2], p_stack, p_fn, p_instance);
	const Variant *const value = index ? _ov_operand_in_place(p_words[3], p_stack, p_fn, p_instance) : nullptr;
	if (!value) {
		return 0;
	}
	if (tmp->get_type() == Variant::ARRAY && index->get_type() == Variant::INT) {
		Variant *const elem = tmp->_array_unchecked()._get_ptrw(index->_int_unchecked());
		if (!elem || !elem->_is_pod() || value->get_type() == Variant::ARRAY) {
			return 0;
		}
		_ov_copy_new(elem, *value);
	} else if (tmp->get_type() == Variant::DICTIONARY) {
		Dictionary &d = tmp->_dictionary_unchecked();
		if (!(index->get_type() == Variant::INT && value->get_type() == Variant::INT && d._dense_set_int(index->_int_unchecked(), value->_int_unchecked()))) {
			Variant *slot = index->get_type() == Variant::INT ? d._dense_index(index->_int_unchecked()) : nullptr;
			if (!slot) {
				slot = &d[*index];
			}
			if (!_ov_is_plain(slot)) {
				return 0; // (SET_IN_FORM finds the key where this left it)
			}
			if (_ov_is_plain(value)) {
				memcpy((void *)slot, (const void *)value, sizeof(Variant));
			} else {
				*slot = *value;
			}
		}
	} else {
		return 0;
	}
	const Variant *const base = _ov_operand_in_place(p_words[5], p_stack, p_fn, p_instance);
	const Variant *const key = base ? _ov_operand_in_place(p_words[6], p_stack, p_fn, p_instance) : nullptr;
	const Variant *const held = key ? _ov_direct_element(base, key) : nullptr;
	return held && _ov_same_container(held, tmp) ? 8 : 4;
}

// An index operator's int result, as the operator's int form at p_op
// (one _ov_nested_index_op takes; p_aux its _exec_aux words, null when
// there are none) works it out from int operands; false, with nothing
// worked out, for any other operand or a zero divisor, which the stored
// step reports.
static _FORCE_INLINE_ bool _ov_nested_index_int(const int32_t *p_op, const int32_t *p_aux, const Variant *p_stack, const OVFunction *p_fn, const OVInstance *p_instance, int32_t &r_value) {
	static_assert(OVFunction::OPCODE_OPERATOR_SUBTRACT == OVFunction::OPCODE_OPERATOR_ADD + 1 && OVFunction::OPCODE_OPERATOR_MODULO == OVFunction::OPCODE_OPERATOR_ADD + 4 &&
	                      OVFunction::OPCODE_OPERATOR_SUBTRACT_INT == OVFunction::OPCODE_OPERATOR_ADD_INT + 1 &&
	                      OVFunction::OPCODE_OPERATOR_MODULO_INT == OVFunction::OPCODE_OPERATOR_ADD_INT + 4,
	        "+ - * / % in that order, in both runs");
	const Variant *const a = _ov_operand_in_place(p_op[2], p_stack, p_fn, p_instance);
	if (!a || a->get_type() != Variant::INT) {
		return false;
	}
	const int32_t x = a->_int_unchecked();
	int32_t y = p_op[3]; // an _INT form's constant itself (nonzero for / and %)
	uint32_t kind = (uint32_t)(p_op[0] - OVFunction::OPCODE_OPERATOR_ADD_INT);
	if (kind > 4) {
		if (p_op[0] == OVFunction::OPCODE_OPERATOR_BIT_INT) {
			if (!p_aux) {
				return false;
			}
			const uint32_t shifts = (uint32_t)p_aux[2];
			const uint32_t v = (((uint32_t)x & (uint32_t)y) ^ (uint32_t)p_aux[1]) << (shifts & 31);
			r_value = (int32_t)v >> (shifts >> 8);
			return true;
		}
		kind = (uint32_t)(p_op[0] - OVFunction::OPCODE_OPERATOR_ADD);
		const Variant *const b = _ov_operand_in_place(p_op[3], p_stack, p_fn, p_instance);
		if (kind > 4 || !b || b->get_type() != Variant::INT) {
			return false;
		}
		y = b->_int_unchecked();
	}
	// + - * / as an update works them out, a grid's neighbours' steps first.
	if (kind < 4) {
		return _ov_update_int((int)kind, x, y, &r_value);
	}
	if (y == 0) {
		return false;
	}
	r_value = y == -1 ? 0 : x % y;
	return true;
}

// GET_OP_GET_IN_FORM at p_words: the first GET's inner container found in
// place (as GET_GET_IN_FORM finds it), each operator's int result written
// into its stack slot (as its int form writes it, over a plain value), and
// the element of the inner container at the last GET's index copied into
// the temporary, which the first GET's copy would have held. The words
// run: all of them; those up to the last GET when its read is not a
// direct one, or up to the first operator that cannot be run so (an
// operand that is not an int, a zero divisor, a slot holding a value to
// release), the temporary then holding the inner container as the first
// GET leaves it, for the steps after to run as they are; 0, with nothing
// written, for anything else, and where dropping what the temporary holds
// may run something (the stored path drops it before the operators and
// the second read).
static int _ov_kind_site_lent(const OVFunction *p_fn, const int32_t *p_words, const Variant *p_base, const OVInstance *p_instance, Variant *p_stack, uint64_t p_handle);

__attribute__((noinline)) static int _ov_get_ops_get(const int32_t *p_words, Variant *p_stack, const OVFunction *p_fn, const OVInstance *p_instance);

// The commonest of them first, in a step of its own with few registers:
// one constant added to or taken away from an int in a stack slot, the
// result the last GET's index (`a[y][x - 1]`), lists of lists in stack
// slots, and the temporary, the operator's slot and the element plain
// values; anything else goes on to the whole step, from the start, with
// nothing written.
__attribute__((noinline)) static int _ov_get_op_get(const int32_t *p_words, Variant *p_stack, const OVFunction *p_fn, const OVInstance *p_instance) {
	const int32_t op = p_words[4];
	if ((op == OVFunction::OPCODE_OPERATOR_ADD_INT || op == OVFunction::OPCODE_OPERATOR_SUBTRACT_INT) && (p_words[1] & p_words[2] & p_words[6]) < 0 &&
	    p_words[11] == p_words[8] && p_fn->_code_ptr[(p_words - p_fn->_exec_ptr) + 9] == OVFunction::OPCODE_GET) {
		Variant *const tmp = _ov_slot(p_stack, p_words[3]);
		const Variant *const src = _ov_slot(p_stack, p_words[1]);
		const Variant *const index = _ov_slot(p_stack, p_words[2]);
		const Variant *const a = _ov_slot(p_stack, p_words[6]);
		Variant *const at = _ov_slot(p_stack, p_words[8]);
		if (_ov_is_plain(tmp) && src->get_type() == Variant::ARRAY && index->get_type() == Variant::INT && a->get_type() == Variant::INT && _ov_is_plain(at)) {
			const Array &rows = src->_array_unchecked();
			const Variant *const inner = rows._get_ptr(index->_int_unchecked());
			if (inner && inner->get_type() == Variant::ARRAY) {
				const uint32_t x = (uint32_t)a->_int_unchecked();
				const uint32_t k = (uint32_t)p_words[7];
				const int32_t j = (int32_t)(op == OVFunction::OPCODE_OPERATOR_ADD_INT ? x + k : x - k);
				const Variant *const found = static_cast<const Array &>(inner->_array_unchecked())._get_ptr(j);
				if (found && _ov_is_plain(found)) {
					_ov_put_int_over_plain(at, j);
					memcpy((void *)tmp, (const void *)found, sizeof(Variant));
					return 13;
				}
			}
		}
	}
	return _ov_get_ops_get(p_words, p_stack, p_fn, p_instance);
}

__attribute__((noinline)) static int _ov_get_ops_get(const int32_t *p_words, Variant *p_stack, const OVFunction *p_fn, const OVInstance *p_instance) {
	Variant *const tmp = _ov_slot(p_stack, p_words[3]); // the form checked it is a stack slot
	if (!_ov_overwrite_runs_nothing(tmp)) {
		return 0;
	}
	const Variant *const src = _ov_operand_in_place(p_words[1], p_stack, p_fn, p_instance);
	const Variant *const index = src ? _ov_operand_in_place(p_words[2], p_stack, p_fn, p_instance) : nullptr;
	const Variant *const inner = index ? _ov_direct_element(src, index) : nullptr;
	if (!inner) {
		return 0;
	}
	if (p_words[4] == OVFunction::OPCODE_CALL_RET_SCRIPT_FUNC) {
		// `rows[y].has(x)`: the call's step on the element where it lies,
		// as for a member read (see _call_on_member), when it is one the
		// kind sites take in one small step; the stored steps copy the
		// element into the temporary, then overwrite it with the answer.
		const ptrdiff_t ip = p_words - p_fn->_exec_ptr;
		if ((!_ov_is_plain(tmp) && tmp->get_type() != Variant::STRING) || !OVFunction::fast_paths || p_fn->_exec_aux[ip + 5] != 0) {
			return 0;
		}
		const uint64_t handle = p_fn->_site_cache[p_fn->_exec_aux[ip + 6]].load(std::memory_order_relaxed);
		const int words = _ov_kind_site_lent(p_fn, p_words + 4, inner, p_instance, p_stack, handle);
		return words ? 4 + words : 0;
	}
	// The operators the form was made with, up to the last GET: no later
	// form of another step takes one of them (those are made for an
	// operator followed by a step none of these is), nor makes the GET one.
	int at = 4;
	while (_ov_nested_index_op(p_words[at])) {
		int32_t value;
		const int32_t *const aux = p_words[at] == OVFunction::OPCODE_OPERATOR_BIT_INT && p_fn->_exec_aux ? p_fn->_exec_aux + (p_words - p_fn->_exec_ptr) + at : nullptr;
		if (!_ov_nested_index_int(p_words + at, aux, p_stack, p_fn, p_instance, value) || !_ov_put_int(_ov_slot(p_stack, p_words[at + 4]), value)) {
			if (at == 4) {
				return 0;
			}
			_ov_assign_read(tmp, *inner);
			return at;
		}
		at += 5;
	}
	// The last GET, whatever its form: run here as a GET.
	const Variant *const key = _ov_operand_in_place(p_words[at + 2], p_stack, p_fn, p_instance);
	const Variant *const found = key ? _ov_direct_element(inner, key) : nullptr;
	if (!found) {
		_ov_assign_read(tmp, *inner);
		return at;
	}
	_ov_assign_read(tmp, *found);
	return at + 4;
}

// `var r = records[i]` (GET_ASSIGN_IN_FORM) for a shared list or dictionary
// p_src: the GET's copy into the temporary p_tmp and the ASSIGN's into
// p_dst with both shares taken in one step and the bits put in, then what
// p_tmp held dropped, then what p_dst held, as the two steps drop them
// (each copy is made before its drop, and p_src may lie in what either
// slot held). With p_once (GET_ASSIGN_ONCE_IN_FORM, see
// _ov_assign_read_once), p_dst alone takes a share: as for an object, the temporary's would never
// be the last, p_dst holding the same record until the temporary is
// written again; the temporary is left as it was when it holds a plain
// value or a text (a text's release runs nothing), nil otherwise. False,
// with nothing done, for any other value.
__attribute__((noinline)) static bool _ov_container_assigned(Variant *p_tmp, Variant *p_dst, const Variant &p_src, bool p_once) {
	const bool keep_tmp = p_once && (_ov_is_plain(p_tmp) || p_tmp->get_type() == Variant::STRING);
	// p_dst holds the record already (`var l = d[k]` again for the same
	// key): its copy and its drop net nothing, and it keeps its share; the
	// temporary is done as below.
	if (_ov_same_container(p_dst, &p_src) && _ov_shared_container(&p_src)) {
		if (keep_tmp || (!p_once && _ov_same_container(p_tmp, &p_src))) {
			return true;
		}
		if (!p_once) {
			_ov_shares_taken(p_src, 1);
		}
		Variant old_tmp;
		_ov_swap(old_tmp, *p_tmp);
		if (!p_once) {
			memcpy((void *)p_tmp, (const void *)&p_src, sizeof(Variant));
		}
		return true;
	}
	if (!_ov_shares_taken(p_src, keep_tmp || p_once ? 1 : 2)) {
		return false;
	}
	// Both slots held one other shared record (the last round's `var r =
	// records[i]`, its temporary not written since): both copies made,
	// then its two shares dropped in one step, as the two drops after them
	// net (the first of the two never the last, the second holding too).
	if (!p_once && _ov_same_container(p_tmp, p_dst) && _ov_shared_container(p_dst)) {
		Variant old;
		memcpy((void *)&old, (const void *)p_dst, sizeof(Variant));
		memcpy((void *)p_tmp, (const void *)&p_src, sizeof(Variant));
		memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
		_ov_shares_dropped(&old, 2);
		return true;
	}
	// Declared first, dropped last.
	Variant old_dst;
	_ov_swap(old_dst, *p_dst);
	Variant old_tmp;
	if (!keep_tmp) {
		_ov_swap(old_tmp, *p_tmp);
		if (!p_once) {
			memcpy((void *)p_tmp, (const void *)&p_src, sizeof(Variant));
		}
	}
	memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
	// A list or dictionary either held goes by its count alone, without
	// Variant's release: what the temporary held first, as the two
	// releases at the end of the scope would run (a text it held may go
	// last: its release runs nothing).
	if (old_tmp.get_type() == Variant::STRING || _ov_container_dropped(&old_tmp)) {
		_ov_container_dropped(&old_dst);
	}
	return true;
}

// p_count shares of the shared list or dictionary p_v holds dropped at once,
// for as many slots that held it (p_v's bits among them) and forget it;
// p_v is left nil.
__attribute__((noinline)) static void _ov_shares_dropped(Variant *p_v, uint32_t p_count) {
	if (p_v->get_type() == Variant::ARRAY) {
		p_v->_array_unchecked()._drop_shares(p_count);
	} else {
		p_v->_dictionary_unchecked()._drop_shares(p_count);
	}
	new (p_v) Variant();
}

// Whether a slot holds what a list or dictionary copied over it may drop
// by its count or as a text (see _ov_record_read_twice).
static _FORCE_INLINE_ bool _ov_plain_text_or_container(const Variant *p_v) {
	return p_v->_is_pod() || p_v->get_type() == Variant::STRING || p_v->get_type() == Variant::ARRAY || p_v->get_type() == Variant::DICTIONARY;
}

// What a slot that held p_v's bits held, dropped as its release would drop
// it: a list or dictionary by its count alone, a text by its release (which
// runs nothing, so it may go at any point); p_v is left nil.
static _FORCE_INLINE_ void _ov_plain_text_or_container_dropped(Variant *p_v) {
	if (!_ov_container_dropped(p_v) && p_v->get_type() == Variant::STRING) {
		p_v->clear();
	}
}

// `var r = records[i]` (GET_ASSIGN_IN_FORM) of a shared list or dictionary
// p_src, the temporary p_tmp and the target p_dst each holding a plain
// value, a text or a list or dictionary of another record: the GET's copy
// and the ASSIGN's taken as one count of two, the bits put into both
// slots, then what p_tmp held dropped and then what p_dst held, as the two
// steps drop them (the two shares at once when both held one record; a
// list or dictionary by its count, without Variant's release). False, with
// nothing done, for anything else, which _ov_assign_read_twice runs.
static _FORCE_INLINE_ bool _ov_record_read_twice(Variant *p_tmp, Variant *p_dst, const Variant &p_src) {
	if (!_ov_plain_text_or_container(p_tmp) || !_ov_plain_text_or_container(p_dst) || _ov_same_container(p_tmp, &p_src) || _ov_same_container(p_dst, &p_src) ||
	    !_ov_shares_taken(p_src, 2)) {
		return false;
	}
	Variant old_tmp, old_dst;
	memcpy((void *)&old_tmp, (const void *)p_tmp, sizeof(Variant));
	memcpy((void *)&old_dst, (const void *)p_dst, sizeof(Variant));
	memcpy((void *)p_tmp, (const void *)&p_src, sizeof(Variant));
	memcpy((void *)p_dst, (const void *)&p_src, sizeof(Variant));
	if (_ov_same_container(&old_tmp, &old_dst) && _ov_shared_container(&old_dst)) {
		new (&old_tmp) Variant();
		_ov_shares_dropped(&old_dst, 2);
		return true;
	}
	_ov_plain_text_or_container_dropped(&old_tmp);
	_ov_plain_text_or_container_dropped(&old_dst);
	return true;
}

// GET_ASSIGN_IN_FORM's or GET_ASSIGN_ONCE_IN_FORM's (p_opcode) two steps
// for a list or dictionary element p_src, as _ov_assign_read_pair runs
// them, with _ov_record_read_twice first for the former. Out of line, so
// that the callers' other paths keep their registers.
static __attribute__((noinline)) void _ov_record_read_pair(int32_t p_opcode, Variant *p_tmp, Variant *p_dst, const Variant &p_src) {
	if (_ov_unborrowed_form(p_opcode) == OVFunction::OPCODE_GET_ASSIGN_ONCE_IN_FORM) {
		_ov_assign_read_once(p_tmp, p_dst, p_src);
	} else if (!_ov_record_read_twice(p_tmp, p_dst, p_src) && !_ov_container_assigned(p_tmp, p_dst, p_src, false)) {
		_ov_assign_read_twice(p_tmp, p_dst, p_src);
	}
}

// The step of a kind site at p_words on a receiver p_base that the step
// before it lends where it lies (GET_MEMBER_AS_RECEIVER_IN_FORM): a query
// of no argument or a dictionary's has(), by the helpers above, when the
// site's handle names one for p_base's kind and the helper's conditions
// hold, so that it takes the site itself (those steps read the receiver,
// run no script and release nothing but a text); 0, with nothing done,
// for anything else.
static int _ov_kind_site_lent(const OVFunction *p_fn, const int32_t *p_words, const Variant *p_base, const OVInstance *p_instance, Variant *p_stack, uint64_t p_handle) {
	if (!p_handle || Variant::get_builtin_method_type(p_handle) != p_base->get_type()) {
		return 0;
	}
	const int tag = (int)(p_handle >> _OV_DIRECT_TAG_SHIFT);
	switch (_ov_direct_of(p_handle)) {
		case _OV_DIRECT_STRING_LENGTH:
		case _OV_DIRECT_STRING_EMPTY:
		case _OV_DIRECT_ARRAY_SIZE:
		case _OV_DIRECT_ARRAY_EMPTY:
		case _OV_DIRECT_DICTIONARY_SIZE:
		case _OV_DIRECT_DICTIONARY_EMPTY:
			if (!_OVKindSites::result_slot(p_words, 0, p_stack)) {
				return 0;
			}
			break;
		case _OV_DIRECT_DICTIONARY_HAS:
			if (!_OVKindSites::result_slot(p_words, 1, p_stack) || !_OVKindSites::argument(p_fn, p_words, p_instance, p_stack)) {
				return 0;
			}
			break;
		default:
			return 0;
	}
	return _ov_kind_sites.by_tag[tag](p_fn, p_words, const_cast<Variant *>(p_base), p_instance, p_stack, nullptr);
}

__attribute__((noinline)) int OVFunction::_get_getter_of_lent(const Variant *p_container, const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	return _getter_of_element<true>(p_words, p_ip, p_instance, p_stack, p_container);
}

// GET_MEMBER_AS_CONTAINER_IN_FORM at p_words, p_ip its position (see
// OV_EXEC_OPCODE_LIST): `o.name[i]` with the list or dictionary read where
// it lies among o's members, not copied into the temporary first. The words
// it ran, as the GET's own form counts them from the GET, plus the member
// read's 4; 0, with nothing written, when the member read must run as it
// is. Nothing between the member read and the GET's write runs a script
// (the lookup hashes and compares the key, a getter taken in place runs
// none), so o and its member stay as they are; the element is copied out
// before the GET's target drops what it held, which may free o.
__attribute__((noinline)) int OVFunction::_get_from_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	const Variant *const tmp = _ov_slot(p_stack, p_words[3]); // the form checked it is a stack slot
	if (!_ov_is_plain(tmp) && tmp->get_type() != Variant::STRING) {
		return 0; // the stored path drops it before the GET
	}
	const Variant *const container = _field_read_in_place(p_words, p_ip, p_instance, p_stack);
	if (!container) {
		return 0;
	}
	const int32_t get = p_words[4];
	if (get == OPCODE_GET_GETTER_IN_FORM) {
		const int words = _get_getter_of_lent(container, p_words + 4, p_ip + 4, p_instance, p_stack);
		return words ? 4 + words : 0;
	}
	const Variant *const key = p_words[7] < 0 ? _ov_operand_in_place(p_words[6], p_stack, this, p_instance) : nullptr;
	const Variant *const found = key ? _ov_direct_element(container, key) : nullptr;
	if (!found) {
		return 0;
	}
	return _ov_write_member_fused_read(get, p_words, p_stack, *found);
}

// GET_MEMBER_AS_RECEIVER_IN_FORM at p_words, p_ip its position (see
// OV_EXEC_OPCODE_LIST): `o.name.size()`, `o.name.has(k)` with the value
// read where it lies among o's members, not copied into the temporary
// first. The words both steps take; 0, with nothing written, when the
// member read must run as it is. The call's step reads its receiver and
// runs no script (see _ov_kind_site_lent), so o and its member stay as
// they are.
__attribute__((noinline)) int OVFunction::_call_on_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	const Variant *const tmp = _ov_slot(p_stack, p_words[3]); // the form checked it is a stack slot
	if (!_ov_is_plain(tmp) && tmp->get_type() != Variant::STRING) {
		return 0; // the stored path drops it before the call
	}
	const Variant *const receiver = _member_read_in_place(p_words, p_ip, p_instance, p_stack);
	if (!receiver) {
		return 0;
	}
	const uint64_t handle = _site_cache[_exec_aux[p_ip + 4 + 2]].load(std::memory_order_relaxed);
	const int words = _ov_kind_site_lent(this, p_words + 4, receiver, p_instance, p_stack, handle);
	return words ? 4 + words : 0;
}

// `o = o.next` of an object member p_src where the temporary p_tmp's
// count may be seen after (see _assign_from_member): a counted object goes
// into p_tmp and p_dst as the member read and the ASSIGN's copy (the take
// of anything but a text) put it there, its counts moved in one step (see
// _ov_assign_read_twice); anything else (a plain object, a null one) into
// p_tmp alone, as the member read reads it, the ASSIGN left to run. The
// words it ran, 7 or 4. A function of its own, so that the member step
// lays out as before.
static __attribute__((noinline)) int _ov_assign_object_twice(Variant *p_tmp, Variant *p_dst, const Variant &p_src) {
	if (!_ov_counted(&p_src)) {
		_ov_assign_read(p_tmp, p_src);
		return 4;
	}
	_ov_assign_read_twice(p_tmp, p_dst, p_src);
	return 7;
}

// The same for a member read whose ways may be entered from elsewhere: a
// counted object into p_dst alone with its one count, p_tmp holding the
// read's mark (see _ov_assign_read_marked; p_dst_word names p_dst).
static __attribute__((noinline)) int _ov_assign_object_marked(Variant *p_tmp, Variant *p_dst, const Variant &p_src, int32_t p_dst_word) {
	if (!_ov_counted(&p_src)) {
		_ov_assign_read(p_tmp, p_src);
		return 4;
	}
	_ov_assign_read_marked(p_tmp, p_dst, p_src, p_dst_word);
	return 7;
}

// The member read fused with the step after it: the GET of which it is
// the index (GET_MEMBER_AS_INDEX_IN_FORM) or the container, or the call of
// which it is the receiver.
__attribute__((noinline)) int OVFunction::_get_with_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	if (p_words[0] == OPCODE_GET_MEMBER_AS_INDEX_IN_FORM) {
		// Or a record's fields tested or added (ov_script_fields.cpp).
		return _exec_aux[p_ip + 2] >= _FIELD_TEST ? _field_step(p_ip, p_stack) : _get_by_member(p_words, p_ip, p_instance, p_stack);
	}
	if (p_words[0] == OPCODE_GET_MEMBER_AS_RECEIVER_IN_FORM) {
		return _call_on_member(p_words, p_ip, p_instance, p_stack);
	}
	if (p_words[0] == OPCODE_GET_MEMBER_ASSIGN_ONCE_IN_FORM) {
		return _assign_from_member(p_words, p_ip, p_instance, p_stack);
	}
	if (p_words[0] == OPCODE_ASSIGN_BEFORE_MEMBER_IN_FORM) {
		// `s = o`, run by the member step after the LINE.
		return 3;
	}
	if (p_words[0] == OPCODE_GET_MEMBER_AFTER_ASSIGN_IN_FORM) {
		return _walk_step_or_assign(p_words, p_ip, p_instance, p_stack);
	}
	if (p_words[0] == OPCODE_GET_MEMBER_AS_OPERAND_IN_FORM) {
		return _compare_member(p_words, p_ip, p_instance, p_stack);
	}
	if (p_words[0] == OPCODE_GET_MEMBER_AS_BASE_IN_FORM) {
		return _member_of_member(p_words, p_ip, p_instance, p_stack);
	}
	return _get_from_member(p_words, p_ip, p_instance, p_stack);
}

// GET_MEMBER_AFTER_ASSIGN_IN_FORM: `s = o` and `o = o.next` as one step
// (ov_script_walk.cpp), or the ASSIGN as ASSIGN_IN_FORM runs it, then the
// member step. A function of its own, so that _get_with_member, which every
// fused member read passes through, keeps no frame.
__attribute__((noinline)) int OVFunction::_walk_step_or_assign(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	const int words = _walk_step(p_words, p_ip, p_stack, _exec_aux[p_ip + 2] != _OV_ASSIGN_TAKES_TEXT);
	if (words) {
		return words;
	}
	_ov_assign(_ov_slot(p_stack, p_words[-4]), _ov_slot(p_stack, p_words[-3]));
	return _assign_from_member(p_words, p_ip, p_instance, p_stack);
}

// The specialised comparison p_op (an executed opcode) as the comparison
// of its six, 0 to 5 in Variant's order (== != < <= > >=), with whether its
// second operand is an int constant (r_constant) and its form: 0 alone, 1
// with the JUMP_IF after it, 2 with the JUMP_IF_NOT; -1 for any other step.
static int _ov_member_compare_form(int32_t p_op, int *r_which, bool *r_constant) {
	static const int32_t groups[6] = { OVFunction::OPCODE_OPERATOR_EQUAL, OVFunction::OPCODE_OPERATOR_EQUAL_INT, OVFunction::OPCODE_OPERATOR_EQUAL_JUMP,
		OVFunction::OPCODE_OPERATOR_EQUAL_INT_JUMP, OVFunction::OPCODE_OPERATOR_EQUAL_JUMP_NOT, OVFunction::OPCODE_OPERATOR_EQUAL_INT_JUMP_NOT };
	static_assert(OVFunction::OPCODE_OPERATOR_GREATER_EQUAL == OVFunction::OPCODE_OPERATOR_EQUAL + 5 &&
	                      OVFunction::OPCODE_OPERATOR_GREATER_EQUAL_INT == OVFunction::OPCODE_OPERATOR_EQUAL_INT + 5 &&
	                      OVFunction::OPCODE_OPERATOR_GREATER_EQUAL_JUMP == OVFunction::OPCODE_OPERATOR_EQUAL_JUMP + 5 &&
	                      OVFunction::OPCODE_OPERATOR_GREATER_EQUAL_INT_JUMP == OVFunction::OPCODE_OPERATOR_EQUAL_INT_JUMP + 5 &&
	                      OVFunction::OPCODE_OPERATOR_GREATER_EQUAL_JUMP_NOT == OVFunction::OPCODE_OPERATOR_EQUAL_JUMP_NOT + 5 &&
	                      OVFunction::OPCODE_OPERATOR_GREATER_EQUAL_INT_JUMP_NOT == OVFunction::OPCODE_OPERATOR_EQUAL_INT_JUMP_NOT + 5,
	              "each form's six comparisons in a row, in Variant's order");
	static_assert(Variant::OP_EQUAL == 0 && Variant::OP_NOT_EQUAL == 1 && Variant::OP_LESS == 2 && Variant::OP_LESS_EQUAL == 3 && Variant::OP_GREATER == 4 &&
	                      Variant::OP_GREATER_EQUAL == 5,
	              "the comparisons lead the operators");
	for (int g = 0; g < 6; g++) {
		const uint32_t which = (uint32_t)(p_op - groups[g]);
		if (which < 6) {
			*r_which = (int)which;
			*r_constant = (g & 1) != 0;
			return g >> 1;
		}
	}
	return -1;
}

// One of the six comparisons (see _ov_member_compare_form) of two values
// already known to be numbers or ints.
template <typename T>
static _FORCE_INLINE_ bool _ov_member_compared(int p_which, T p_a, T p_b) {
	switch (p_which) {
		case 0: return p_a == p_b;
		case 1: return p_a != p_b;
		case 2: return p_a < p_b;
		case 3: return p_a <= p_b;
		case 4: return p_a > p_b;
		default: return p_a >= p_b;
	}
}

// The member read alone of a fused read that cannot take the step after
// it: p_member, found where it lies, copied into the plain temporary as the
// member step copies it; 4, its words, so that the step after runs as it
// is and the member is found once.
static _FORCE_INLINE_ int _ov_member_read_only(Variant *p_tmp, const Variant *p_member) {
	_ov_assign_read(p_tmp, *p_member);
	return 4;
}

// GET_MEMBER_AS_OPERAND_IN_FORM at p_words, p_ip its position (see
// OV_EXEC_OPCODE_LIST): `o.next != null`, `o.target == t`, the member read
// and the `==` or `!=` after it (and its test, in the fused forms) as one
// step, made only where the other operand is not an int constant. The member is read where it lies. A plain member is
// copied into the temporary, over the plain value it held, as the member
// read leaves it; an object member (or any other) only where the
// comparison writes its result into that temporary too, which the stored
// steps leave holding the result with the member's count as it was (the
// read takes it, the result's write drops it, with nothing run between).
// Two ints are compared as ints, an int and a real or two reals as
// doubles, as the specialised comparison compares them; with `==` and
// `!=`, objects and nils by their pointers, as _ov_compare_other decides
// them. The words to go on by: past the comparison, 9, its result written
// into its stack slot, or past its test, or to the test's target; for a
// member found so but anything else, 4, the member read alone, so that the
// comparison runs as it is; 0, with nothing written, where the member read
// must run as it is (a dictionary's value among them).
__attribute__((noinline)) int OVFunction::_compare_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	// The form checked that the temporary is a stack slot, an operand of
	// the comparison, and that this is a comparison of its forms.
	Variant *const tmp = _ov_slot(p_stack, p_words[3]);
	if (!_ov_is_plain(tmp)) {
		return 0; // the stored read drops it before the comparison
	}
	const Variant *const member = _member_read_in_place(p_words, p_ip, p_instance, p_stack);
	if (!member) {
		return 0;
	}
	const int32_t *const cmp = p_words + 4;
	int which = 0;
	bool constant = false;
	const int form = _ov_member_compare_form(cmp[0], &which, &constant);
	const bool into_tmp = cmp[4] == p_words[3];
	const bool plain = _ov_is_plain(member);
	// A fused test leaves the result's slot as it was, which only a plain
	// value there allows (the stored step releases anything else).
	// (An ordering or a constant operand is not a form this step is made
	// for.)
	if (form < 0 || constant || which > 1 || (!plain && !into_tmp) || (form != 0 && !into_tmp && !_ov_is_plain(_ov_slot(p_stack, cmp[4])))) {
		return _ov_member_read_only(tmp, member);
	}
	const Variant *const a = cmp[2] == p_words[3] ? member : _ov_operand_in_place(cmp[2], p_stack, this, p_instance);
	const Variant *const b = cmp[3] == p_words[3] ? member : _ov_operand_in_place(cmp[3], p_stack, this, p_instance);
	if (!a || !b) {
		return _ov_member_read_only(tmp, member);
	}
	const Variant::Type ta = a->get_type();
	const Variant::Type tb = b->get_type();
	bool r;
	if (ta == Variant::INT && tb == Variant::INT) {
		r = _ov_member_compared<int64_t>(which, a->_int_unchecked(), b->_int_unchecked());
	} else if (_ov_is_num(ta) && _ov_is_num(tb)) {
		r = _ov_member_compared<double>(which, _ov_num(a), _ov_num(b));
	} else {
		constexpr uint32_t object_or_nil = (1u << Variant::NIL) | (1u << Variant::OBJECT);
		if (!((object_or_nil >> (uint32_t)ta) & (object_or_nil >> (uint32_t)tb) & 1u)) {
			return _ov_member_read_only(tmp, member);
		}
		const bool same = ta != tb ? (ta == Variant::OBJECT ? a : b)->operator Object *() == nullptr : a->operator Object *() == b->operator Object *();
		r = same == (which == 0);
	}
	if (into_tmp) {
		tmp->_set_bool(r);
	} else {
		memcpy((void *)tmp, (const void *)member, sizeof(Variant));
	}
	if (form == 0) {
		_ov_slot(p_stack, cmp[4])->_set_bool(r); // a plain slot: the temporary's, or the form's checked one
		return 9;
	}
	if (r == (form == 1)) {
		return 4 + (int)(cmp[7] - (cmp - _exec_ptr));
	}
	return 12;
}

// GET_MEMBER_AS_BASE_IN_FORM at p_words, p_ip its position (see
// OV_EXEC_OPCODE_LIST): `e.ahead.x`, the second member read from the first
// where it lies, each found as GET_NAMED_MEMBER finds another object's (its
// own site entry), and copied into the temporary both steps write. The
// words both ran, 8; 4 where only the first read is made here; 0, with
// nothing written, where the first must run as it is.
__attribute__((noinline)) int OVFunction::_member_of_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	Variant *const tmp = _ov_slot(p_stack, p_words[3]); // the form checked it is a stack slot
	if (!_ov_is_plain(tmp)) {
		return 0; // the stored read drops it first
	}
	const Variant *const first = _member_read_in_place(p_words, p_ip, p_instance, p_stack);
	if (!first) {
		return 0;
	}
	if (!first->is_ref()) {
		// A float of a vector or a colour member (`b.vel.x`), by the
		// second name's component word, as the second step reads it out
		// of the vector the first leaves in the temporary.
		if (const float *const f = _ov_component_of(first, (uint32_t)_exec_aux[p_ip + 4 + 3])) {
			_ov_put_real_over_plain(tmp, (double)*f);
			return 8;
		}
	}
	// Any other value member, or a second member the read does not find
	// directly: the first read as the member step makes it, over the plain
	// temporary, found once; the second step runs as it is.
	const Variant *const second = first->is_ref() ? _other_member_in_place(*first, _exec_aux[p_ip + 4], p_words[6]) : nullptr;
	if (!second) {
		_ov_assign_read(tmp, *first);
		return 4;
	}
	// Over a plain value: a take of the second member's share, if any,
	// which the second step's copy takes too.
	_ov_assign_read(tmp, *second);
	return 8;
}

// GET_MEMBER_ASSIGN_ONCE_IN_FORM at p_words, p_ip its position (see
// OV_EXEC_OPCODE_LIST): `var l = o.items` of a shared list or dictionary,
// or `o = m.next` of a counted object (every link of a walk), read where
// it lies among o's members, with the ASSIGN's slot alone taking its share
// (see _ov_assign_read_once): one locked step for the two copies' two, and
// none for the temporary's release when it is written again. The share is
// taken and the bits are in before either slot drops what it held, which
// may free o. Where the temporary's count may be seen after (a form made
// for the ASSIGN's take of a text), a counted object goes into both slots
// with the two copies' counts taken in one step (see
// _ov_assign_object_twice). Any other member found so is read here as the
// member read reads it, into the temporary: a plain value over plain values goes on
// into the ASSIGN's slot too, as the ASSIGN copies it; anything else (a
// text, which the ASSIGN's own form takes from the temporary) leaves the
// ASSIGN to run as it is, so the member is found once either way. The
// words it ran, 7 or 4; 0, with nothing written, where the member read
// must run as it is.
__attribute__((noinline)) int OVFunction::_assign_from_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const {
	const Variant *const member = _field_read_in_place(p_words, p_ip, p_instance, p_stack);
	if (!member) {
		return 0;
	}
	// The form checked both words name stack slots.
	Variant *const tmp = _ov_slot(p_stack, p_words[3]);
	Variant *const dst = _ov_slot(p_stack, p_words[5]);
	const Variant::Type type = member->get_type();
	// (The two forms that read only some values with one count come after
	// the plain one.)
	static_assert(_OV_ASSIGN_MARKS_COUNT > _OV_ASSIGN_TAKES_TEXT, "the forms are told apart by one comparison");
	if ((type == Variant::ARRAY || type == Variant::DICTIONARY || _ov_counted(member)) && _exec_aux[p_ip + 2] < _OV_ASSIGN_TAKES_TEXT) {
		_ov_assign_read_once(tmp, dst, *member);
		return 7;
	}
	// `o = o.next` where the temporary's count may be seen after (a slot
	// between the two that a later step gives an object, as a second walk
	// over the same links does), or whose ways may be entered from
	// elsewhere (the temporary then holds the read's mark).
	if (type == Variant::OBJECT) {
		if (_exec_aux[p_ip + 2] == _OV_ASSIGN_MARKS_COUNT) {
			return _ov_assign_object_marked(tmp, dst, *member, p_words[5]);
		}
		return _ov_assign_object_twice(tmp, dst, *member);
	}
	// `var c = item.kind`: a text the ASSIGN's form takes from the
	// temporary, which it leaves empty, goes straight into the ASSIGN's slot
	// with the one share the take would have moved there (none taken or
	// dropped when the slot already holds that text). The slots hold texts
	// or plain values, whose release runs nothing, so the order of the two
	// releases shows nowhere. A temporary that holds a list or dictionary
	// another value holds too (a slot that held a record a later local
	// keeps) drops it first, as the member read's copy drops it, freeing
	// nothing (see _ov_temporary_unseen); the member stays where it lies.
	if (type == Variant::STRING && p_words[4] == OPCODE_ASSIGN_TAKE_IN_FORM && tmp != dst && (_ov_is_plain(dst) || dst->get_type() == Variant::STRING) &&
	    _ov_temporary_unseen(tmp)) {
		if (dst->get_type() == Variant::STRING) {
			dst->_string_unchecked() = member->_string_unchecked();
		} else {
			new (dst) Variant(member->_string_unchecked());
		}
		if (tmp->get_type() == Variant::STRING) {
			tmp->clear();
		} else {
			new (tmp) Variant();
		}
		return 7;
	}
	if (_ov_is_plain(member) && _ov_is_plain(tmp) && _ov_is_plain(dst)) {
		memcpy((void *)tmp, (const void *)member, sizeof(Variant));
		memcpy((void *)dst, (const void *)member, sizeof(Variant));
		return 7;
	}
	_ov_assign_read(tmp, *member);
	return 4;
}

// The member reads fused with the step after them (see
// GET_MEMBER_AS_CONTAINER_IN_FORM and GET_MEMBER_AS_RECEIVER_IN_FORM), made
// once the other forms are, from the stored words and the executed form x;
// defined here, after the dispatch loop, where it leaves the code before it
// as it was. p_is_start marks the instructions' first words; p_seen is
// _ov_slot_dead_after's scratch.
void OVFunction::_make_member_forms(int32_t *p_x, const uint8_t *p_is_start, std::vector<uint8_t> &p_seen) {
	const int size = code.size();
	const int32_t *const c = code.ptr();
	int32_t *const x = p_x;
	const uint8_t *const is_start = p_is_start;
	std::vector<uint8_t> &unread_seen = p_seen;
	// `o.name[i]`, `o.name[k].get_x()`, `var e = o.name[i]`: the member
	// read's temporary is the container of the GET right after (and not its
	// index), which writes that temporary too or after which nothing reads
	// it again. Made last, as the GET's own form is known only then.
	for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
		if (x[ip] != OPCODE_GET_NAMED_MEMBER || x[ip + 3] >= 0 || (c[ip + 3] >> ADDR_BITS) != ADDR_STACK || ip + 8 > size || !is_start[ip + 4] ||
		    c[ip + 5] != c[ip + 3] || c[ip + 6] == c[ip + 3] ||
		    (c[ip + 7] != c[ip + 3] && !_ov_slot_dead_after(c, &run_code[0], ip + 8, size, run_code[ip + 3], unread_seen))) {
			continue;
		}
		const int32_t get = x[ip + 4];
		bool fits = get == OPCODE_GET_IN_FORM || get == OPCODE_GET_ASSIGN_IN_FORM || get == OPCODE_GET_ASSIGN_ONCE_IN_FORM;
		if (get == OPCODE_GET_GETTER_IN_FORM) {
			// The getter's step goes on by words counted from the GET,
			// never back onto the member read (0 words from it, which
			// would read as a miss).
			const uint32_t on = (uint32_t)exec_aux[ip + 4 + 3];
			fits = exec_aux[ip + 4 + 1] != _OV_NEXT_COMPARE || ((int16_t)(on >> 16) != -4 && (int16_t)on != -4);
		}
		if (fits) {
			x[ip] = OPCODE_GET_MEMBER_AS_CONTAINER_IN_FORM;
		}
	}
	// `var l = o.items`: the member read's temporary is
	// what the ASSIGN right after copies into another stack slot, and the
	// temporary's count is never the last (see _ov_temporary_count_unseen).
	// `var c = o.kind` too where the ASSIGN takes the temporary's text
	// (ASSIGN_TAKE_IN_FORM), marked so that only a text or a plain value is
	// read so (see _assign_from_member).
	for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
		if (x[ip] == OPCODE_GET_NAMED_MEMBER && x[ip + 3] < 0 && (c[ip + 3] >> ADDR_BITS) == ADDR_STACK && ip + 7 <= size && is_start[ip + 4] &&
		    (x[ip + 4] == OPCODE_ASSIGN_IN_FORM || x[ip + 4] == OPCODE_ASSIGN_TAKE_IN_FORM) && c[ip + 6] == c[ip + 3] && c[ip + 5] != c[ip + 3] && x[ip + 5] < 0) {
			if (_note_count_unseen(ip, false)) {
				x[ip] = OPCODE_GET_MEMBER_ASSIGN_ONCE_IN_FORM;
			} else if (_note_count_unseen(ip, true)) {
				// A walk's `p = p.next`: the one count, for a counted
				// object alone, and the mark.
				x[ip] = OPCODE_GET_MEMBER_ASSIGN_ONCE_IN_FORM;
				exec_aux[ip + 2] = _OV_ASSIGN_MARKS_COUNT;
			} else if (x[ip + 4] == OPCODE_ASSIGN_TAKE_IN_FORM) {
				x[ip] = OPCODE_GET_MEMBER_ASSIGN_ONCE_IN_FORM;
				exec_aux[ip + 2] = _OV_ASSIGN_TAKES_TEXT;
			}
		}
	}
	// `o.name.size()`, `o.name.has(k)`: the member read's temporary is
	// the receiver (and no argument) of the call right after, which
	// writes its result into that temporary too or after which nothing
	// reads it again.
	for (int ip = 0; ip < size; ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
		if (x[ip] != OPCODE_GET_NAMED_MEMBER || x[ip + 3] >= 0 || (c[ip + 3] >> ADDR_BITS) != ADDR_STACK || ip + 9 > size || !is_start[ip + 4] ||
		    x[ip + 4] != OPCODE_CALL_RET_SCRIPT_FUNC || c[ip + 5] < 0 || c[ip + 5] > 1 || ip + 9 + c[ip + 5] > size || c[ip + 6] != c[ip + 3] ||
		    (c[ip + 5] == 1 && c[ip + 8] == c[ip + 3])) {
			continue;
		}
		const int end = ip + 9 + c[ip + 5];
		if (c[end - 1] == c[ip + 3] || _ov_slot_dead_after(c, &run_code[0], end, size, run_code[ip + 3], unread_seen)) {
			x[ip] = OPCODE_GET_MEMBER_AS_RECEIVER_IN_FORM;
		}
	}
	// `o.next != null`, `o.target == t`: the member read's temporary is an
	// operand of the specialised `==` or `!=` right after (not of an int
	// constant), which writes its result into that temporary or another
	// stack slot. Not where the read is the second step of `a[i].x`, which
	// that form runs. (A number member goes on as fast through the stored
	// read and the comparison, both in the dispatch loop, as through the
	// call: the form pays where the member is an object, whose count the
	// stored steps take and drop.)
	int before = -1;
	for (int ip = 0; ip < size; before = ip, ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
		if (x[ip] != OPCODE_GET_NAMED_MEMBER || x[ip + 3] >= 0 || (c[ip + 3] >> ADDR_BITS) != ADDR_STACK || ip + 9 > size || !is_start[ip + 4] ||
		    c[ip + 4] != OPCODE_OPERATOR || x[ip + 8] >= 0 || (before >= 0 && x[before] == OPCODE_GET_MEMBER_IN_FORM)) {
			continue;
		}
		int which = 0;
		bool constant = false;
		const int form = _ov_member_compare_form(x[ip + 4], &which, &constant);
		if (form < 0 || which > 1 || constant || (form != 0 && ip + 12 > size)) {
			continue;
		}
		if (c[ip + 6] == c[ip + 3] || c[ip + 7] == c[ip + 3]) {
			x[ip] = OPCODE_GET_MEMBER_AS_OPERAND_IN_FORM;
		}
	}
	// `e.ahead.x`: the member read's temporary is the base and the result
	// of the member read right after, whose own form is the plain read or
	// this one (`a.b.c.d`). Not the second step of `a[i].x`.
	before = -1;
	for (int ip = 0; ip < size; before = ip, ip += get_opcode_length(c[ip], _count_operand(c[ip]) ? c[ip + _count_operand(c[ip])] : 0)) {
		if (x[ip] == OPCODE_GET_NAMED_MEMBER && x[ip + 3] < 0 && (c[ip + 3] >> ADDR_BITS) == ADDR_STACK && ip + 8 <= size && is_start[ip + 4] &&
		    x[ip + 4] == OPCODE_GET_NAMED_MEMBER && c[ip + 5] == c[ip + 3] && c[ip + 7] == c[ip + 3] && c[ip + 1] != c[ip + 3] &&
		    !(before >= 0 && x[before] == OPCODE_GET_MEMBER_IN_FORM)) {
			x[ip] = OPCODE_GET_MEMBER_AS_BASE_IN_FORM;
		}
	}
	// A dictionary's fields tested or added in one step
	// (ov_script_fields.cpp), over the reads no form above took.
	_make_field_forms(x, is_start);
	// `s = o` and the one-share `o = o.next` after it (ov_script_walk.cpp).
	_make_walk_forms(x, is_start);
	// `if p.x > 64`: a component read and the test after it
	// (ov_script_jumps.cpp).
	_make_component_jump_forms(x, is_start);
}
