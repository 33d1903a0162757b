#ifndef ORVANE_MODULES_OVSCRIPT_OV_FUNCTIONS_H
#define ORVANE_MODULES_OVSCRIPT_OV_FUNCTIONS_H

// The 61 built-in functions of OVScript ("sin", "range", "print" ...).
// The index order is part of two formats: compiled code carries it in
// OPCODE_CALL_BUILT_IN and compiled token buffers (".ovc") store it for a
// built-in-function token. Never reorder; only append before FUNC_MAX.

#include "core/math/math_funcs.h"
#include "core/object.h"

#include <cmath>

class OVFunctions {
public:
	enum Function : int32_t {
		MATH_SIN,
		MATH_COS,
		MATH_TAN,
		MATH_SINH,
		MATH_COSH,
		MATH_TANH,
		MATH_ASIN,
		MATH_ACOS,
		MATH_ATAN,
		MATH_ATAN2,
		MATH_SQRT, // 10
		MATH_FMOD,
		MATH_FPOSMOD,
		MATH_FLOOR,
		MATH_CEIL,
		MATH_ROUND,
		MATH_ABS,
		MATH_SIGN,
		MATH_POW,
		MATH_LOG,
		MATH_EXP, // 20
		MATH_ISNAN,
		MATH_ISINF,
		MATH_EASE,
		MATH_DECIMALS,
		MATH_STEPIFY,
		MATH_LERP,
		MATH_DECTIME,
		MATH_RANDOMIZE,
		MATH_RAND,
		MATH_RANDF, // 30
		MATH_RANDOM,
		MATH_SEED,
		MATH_RANDSEED,
		MATH_DEG2RAD,
		MATH_RAD2DEG,
		MATH_LINEAR2DB,
		MATH_DB2LINEAR,
		LOGIC_MAX,
		LOGIC_MIN,
		LOGIC_CLAMP, // 40
		LOGIC_NEAREST_PO2,
		OBJ_WEAKREF,
		FUNC_FUNCREF,
		TYPE_CONVERT,
		TYPE_OF,
		TEXT_STR,
		TEXT_PRINT,
		TEXT_PRINT_TABBED,
		TEXT_PRINT_SPACED,
		TEXT_PRINTERR, // 50
		TEXT_PRINTRAW,
		VAR_TO_STR,
		STR_TO_VAR,
		GEN_RANGE,
		RESOURCE_LOAD,
		INST2DICT,
		DICT2INST,
		HASH,
		PRINT_STACK,
		INSTANCE_FROM_ID, // 60
		FUNC_MAX
	};

	// The built-in's name, not copied; "" (reported) outside 0..60.
	static const char *get_func_name(Function p_func);
	// Whether the result depends only on the argument values, so the
	// compiler may fold a call whose arguments are all constants.
	static bool is_deterministic(Function p_func);
	static MethodInfo get_info(Function p_func);
	// Runs the built-in: r_error is set first to OK, then to the count or
	// type failure; r_ret is written only after every check passed.
	static void call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret,
	                 Variant::CallError &r_error);
	// call() for every case but the few it takes first.
	static void call_general(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret,
	                         Variant::CallError &r_error);
	// The real call() gives for floor, ceil, sqrt or abs of the real p_a
	// (p_arg_count 1), or min or max of the reals p_a and p_b (p_arg_count
	// 2), in r_value; false, with r_value unset, for any other function or
	// count. (abs, min and max work in single precision, as call() does.)
	static _FORCE_INLINE_ bool call_of_reals(Function p_func, int p_arg_count, double p_a, double p_b, double &r_value) {
		if (p_arg_count == 1) {
			switch (p_func) {
				case MATH_FLOOR:
					r_value = Math::floor(p_a);
					return true;
				case MATH_CEIL:
					r_value = Math::ceil(p_a);
					return true;
				case MATH_SQRT:
					r_value = Math::sqrt(p_a);
					return true;
				case MATH_ABS:
					r_value = (double)std::fabs((float)p_a);
					return true;
				default:
					return false;
			}
		}
		if (p_arg_count == 2 && (p_func == LOGIC_MIN || p_func == LOGIC_MAX)) {
			const float a = (float)p_a;
			const float b = (float)p_b;
			r_value = (double)(p_func == LOGIC_MAX ? (b < a ? a : b) : (b <= a ? b : a));
			return true;
		}
		return false;
	}
	// What call() gives for floor, ceil, sqrt or abs of one number, min or
	// max of two, or clamp of three, each an int or a real (p_ints: bit i
	// set when argument i is an int, p_reals their values as reals; an
	// int's value is exact there): an int in r_int (answer 1), a real in
	// r_real (answer 2), or 0 for any other function or count. The int
	// forms are call()'s: abs of ints and min, max and clamp of ints alone
	// give ints (abs wraps at 32 bits, as call() does); floor, ceil and sqrt
	// of an int, and every mix, give reals, worked in single precision
	// where call() works in it.
	static _FORCE_INLINE_ int call_of_numbers(Function p_func, int p_arg_count, uint32_t p_ints, const double *p_reals, int32_t &r_int, double &r_real) {
		const uint32_t all = (1u << p_arg_count) - 1;
		if (p_ints == all) {
			if (p_arg_count == 1 && p_func == MATH_ABS) {
				const int64_t i = (int64_t)p_reals[0];
				r_int = (int32_t)(i < 0 ? -i : i);
				return 1;
			}
			if (p_arg_count == 2 && (p_func == LOGIC_MIN || p_func == LOGIC_MAX)) {
				const int64_t a = (int64_t)p_reals[0];
				const int64_t b = (int64_t)p_reals[1];
				r_int = (int32_t)(p_func == LOGIC_MAX ? (b < a ? a : b) : (b <= a ? b : a));
				return 1;
			}
			if (p_arg_count == 3 && p_func == LOGIC_CLAMP) {
				const int64_t a = (int64_t)p_reals[0];
				const int64_t b = (int64_t)p_reals[1];
				const int64_t c = (int64_t)p_reals[2];
				r_int = (int32_t)(a < b ? b : (a >= c ? c : a));
				return 1;
			}
		}
		if (p_arg_count == 3) {
			if (p_func != LOGIC_CLAMP) {
				return 0;
			}
			const float a = (float)p_reals[0];
			const float b = (float)p_reals[1];
			const float c = (float)p_reals[2];
			r_real = (double)(a < b ? b : (a >= c ? c : a));
			return 2;
		}
		return call_of_reals(p_func, p_arg_count, p_reals[0], p_arg_count == 2 ? p_reals[1] : 0.0, r_real) ? 2 : 0;
	}
	// How many values range(from, to, step) gives (step not 0): up to 2^32,
	// the span of two 32-bit ends, so counted in 64 bits.
	static int64_t range_count(int32_t p_from, int32_t p_to, int32_t p_step);
	// Whether a range() call that failed with r_error said why itself (its
	// array could not be made), so the caller adds no report of its own;
	// p_args are the call's, which passed the argument checks.
	static bool range_failure_reported(const Variant **p_args, int p_arg_count, const Variant::CallError &p_error);
};

#endif // ORVANE_MODULES_OVSCRIPT_OV_FUNCTIONS_H
