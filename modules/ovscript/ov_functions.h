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
	// How many values range(from, to, step) gives (step not 0): up to 2^32,
	// the span of two 32-bit ends, so counted in 64 bits.
	static int64_t range_count(int32_t p_from, int32_t p_to, int32_t p_step);
	// Whether a range() call that failed with r_error said why itself (its
	// array could not be made), so the caller adds no report of its own;
	// p_args are the call's, which passed the argument checks.
	static bool range_failure_reported(const Variant **p_args, int p_arg_count, const Variant::CallError &p_error);
};

#endif // ORVANE_MODULES_OVSCRIPT_OV_FUNCTIONS_H
