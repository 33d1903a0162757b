/*
 * Runs the language's built-in functions, each picked by a Function value. A call enters through
 * call(), which tries a short path for one or two reals and otherwise hands over to
 * call_general(), one switch with a case per built-in. Cases check their arguments through macros
 * that return from the whole function, so a failure shows in r_error and a result in r_ret. The
 * enum's order is shared state: the name table and the determinism test both rest on it. Two
 * helpers for range() stand apart from the switch, one counting its elements and one sorting its
 * failures.
 */
#include "modules/ovscript/ov_functions.h"

#include "core/func_ref.h"
#include "core/io/resource_loader.h"
#include "core/math/math_funcs.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "modules/ovscript/ov_script.h"

#include <cmath>

// Indexed directly by Function, so the order here must be the enum's order. An entry left out
// shifts the later names onto the wrong functions and leaves a null pointer at the end, with
// nothing in the compiler to object.
static const char *const _names[OVFunctions::FUNC_MAX] = {
	"sin",
	"cos",
	"tan",
	"sinh",
	"cosh",
	"tanh",
	"asin",
	"acos",
	"atan",
	"atan2",
	"sqrt",
	"fmod",
	"fposmod",
	"floor",
	"ceil",
	"round",
	"abs",
	"sign",
	"pow",
	"log",
	"exp",
	"is_nan",
	"is_inf",
	"ease",
	"decimals",
	"stepify",
	"lerp",
	"dectime",
	"randomize",
	"randi",
	"randf",
	"rand_range",
	"seed",
	"rand_seed",
	"deg2rad",
	"rad2deg",
	"linear2db",
	"db2linear",
	"max",
	"min",
	"clamp",
	"nearest_po2",
	"weakref",
	"funcref",
	"convert",
	"typeof",
	"str",
	"print",
	"printt",
	"prints",
	"printerr",
	"printraw",
	"var2str",
	"str2var",
	"range",
	"load",
	"inst2dict",
	"dict2inst",
	"hash",
	"print_stack",
	"instance_from_id",
};

// FUNC_MAX itself counts as out of range and gives the empty string, so a caller gets text for a
// bad value too.
const char *OVFunctions::get_func_name(Function p_func) {
	CHECK_INDEX_V(p_func, FUNC_MAX, "");
	return _names[p_func];
}

// Tests ranges of the enum, not single functions, so a value inserted inside a range becomes
// deterministic by its position alone. The gap between MATH_DECTIME and MATH_DEG2RAD holds the
// random functions; weakref and funcref sit in the gap before TYPE_CONVERT. Whatever comes after
// TEXT_STR, such as printing, loading or hash, counts as not deterministic.
bool OVFunctions::is_deterministic(Function p_func) {
	return (p_func >= MATH_SIN && p_func <= MATH_DECTIME) || (p_func >= MATH_DEG2RAD && p_func <= LOGIC_NEAREST_PO2) ||
	       (p_func >= TYPE_CONVERT && p_func <= TEXT_STR);
}

MethodInfo OVFunctions::get_info(Function p_func) {
	return MethodInfo();
}

// The argument checks every built-in starts with. A failure sets the call
// error and returns from the built-in; the result is left alone unless the
// built-in says otherwise.
#define VALIDATE_ARG_COUNT(m_count)                                      \
	do {                                                                 \
		if (p_arg_count < (m_count)) {                                   \
			r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;  \
			r_error.argument = (m_count);                                \
			return;                                                      \
		}                                                                \
		if (p_arg_count > (m_count)) {                                   \
			r_error.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS; \
			r_error.argument = (m_count);                                \
			return;                                                      \
		}                                                                \
	} while (0)

// Ints and reals both pass and nothing else does, not even a bool or a numeric string. The error
// names REAL as the expected type even where an int would do.
#define VALIDATE_ARG_NUM(m_arg)                                                                        \
	do {                                                                                               \
		if (p_args[m_arg]->get_type() != Variant::INT && p_args[m_arg]->get_type() != Variant::REAL) { \
			r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;                                 \
			r_error.argument = (m_arg);                                                                \
			r_error.expected = Variant::REAL;                                                          \
			return;                                                                                    \
		}                                                                                              \
	} while (0)

// m_clear decides what the caller finds in r_ret after the failure: nil when true, the value it
// held on entry when false.
#define INVALID_ARG(m_arg, m_expected, m_clear)                    \
	do {                                                           \
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT; \
		r_error.argument = (m_arg);                                \
		r_error.expected = (m_expected);                           \
		if (m_clear) {                                             \
			r_ret = Variant();                                     \
		}                                                          \
		return;                                                    \
	} while (0)

// The separator goes between values only, never after the last: 1, "a" and 2 with a tab give
// "1\ta\t2". A null separator runs the texts together, and no arguments give an empty string.
static String _join_args(const Variant **p_args, int p_arg_count, const char *p_sep) {
	String str;
	for (int i = 0; i < p_arg_count; i++) {
		if (i > 0 && p_sep) {
			str += p_sep;
		}
		str += p_args[i]->operator String();
	}
	return str;
}

// Applies a one-number double function.
#define MATH_1(m_func, m_expr)  \
	case m_func: {              \
		VALIDATE_ARG_COUNT(1);  \
		VALIDATE_ARG_NUM(0);    \
		double x = *p_args[0];  \
		r_ret = double(m_expr); \
	} break;

// Counts the elements without building them. The sums are done in 64 bits because the distance
// between two 32-bit ends can reach 4294967295. A zero step, or one pointing away from p_to,
// counts 0.
int64_t OVFunctions::range_count(int32_t p_from, int32_t p_to, int32_t p_step) {
	const int64_t from = p_from, to = p_to, step = p_step;
	// The end is exclusive, hence the -1: from 0 to 10 by 3 is 9 / 3 + 1 = 4, for 0, 3, 6 and 9.
	// An end of 9 gives 8 / 3 + 1 = 3, leaving 9 out.
	if (step > 0 && from < to) {
		return (to - from - 1) / step + 1;
	}
	// The mirror image, with numerator and step both zero or negative, so the quotient is never
	// negative: from 10 to 0 by -3 is -9 / -3 + 1 = 4, for 10, 7, 4 and 1.
	if (step < 0 && from > to) {
		return (to - from + 1) / step + 1;
	}
	return 0;
}

// Meant for an error that came from range(), given the same arguments. The step is compared after
// conversion to int, as range() itself does it, and the count is tested first so that p_args[2] is
// read only when it exists.
bool OVFunctions::range_failure_reported(const Variant **p_args, int p_arg_count, const Variant::CallError &p_error) {
	// Of range()'s two failures with error 1, a zero step leaves the report
	// of the call to its caller; the array it could not make does not.
	return p_error.error == Variant::CallError::CALL_INVALID_METHOD && !(p_arg_count == 3 && (int)*p_args[2] == 0);
}

// The commonest functions of reals first, over a result holding a plain
// value (a call's fresh result always does): the values call_general gives
// them, without the frame its other cases need.
void OVFunctions::call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret,
                       Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	// Each test guards a later step: a plain value in r_ret can be overwritten with nothing to
	// release, and the type checks make the unchecked reads below valid. A single int among the
	// arguments sends the call to the general path.
	if (r_ret._is_pod() && p_args && p_arg_count >= 1 && p_arg_count <= 2 && p_args[0]->get_type() == Variant::REAL &&
	    (p_arg_count == 1 || p_args[1]->get_type() == Variant::REAL)) {
		double value;
		// The 0.0 only fills the second place when there is one argument. A false return means
		// this function is not handled here; value is then not read and the call goes on to
		// call_general().
		if (call_of_reals(p_func, p_arg_count, p_args[0]->_real_unchecked(), p_arg_count == 2 ? p_args[1]->_real_unchecked() : 0.0, value)) {
			r_ret._set_real(value);
			return;
		}
	}
	call_general(p_func, p_args, p_arg_count, r_ret, r_error);
}

// Clears the error again, so it can be entered without going through call(). Cases that fail
// return early; the others break out with r_ret set.
__attribute__((noinline)) void OVFunctions::call_general(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret,
                                                         Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;

	switch (p_func) {
		// Each of these takes exactly one number and gives a real, even for an int argument:
		// floor(3) is 3.0. The round entry sends halves away from zero, so 2.5 becomes 3.0 and
		// -2.5 becomes -floor(3.0) = -3.0.
		MATH_1(MATH_SIN, Math::sin(x))
		MATH_1(MATH_COS, Math::cos(x))
		MATH_1(MATH_TAN, Math::tan(x))
		MATH_1(MATH_SINH, Math::sinh(x))
		MATH_1(MATH_COSH, Math::cosh(x))
		MATH_1(MATH_TANH, Math::tanh(x))
		MATH_1(MATH_ASIN, Math::asin(x))
		MATH_1(MATH_ACOS, Math::acos(x))
		MATH_1(MATH_ATAN, Math::atan(x))
		MATH_1(MATH_SQRT, Math::sqrt(x))
		MATH_1(MATH_FLOOR, Math::floor(x))
		MATH_1(MATH_CEIL, Math::ceil(x))
		MATH_1(MATH_ROUND, x > 0 ? Math::floor(x + 0.5) : -Math::floor(0.5 - x))
		MATH_1(MATH_LOG, Math::log(x))
		MATH_1(MATH_EXP, Math::exp(x))
		MATH_1(MATH_DEG2RAD, x * 0.017453292519943295)
		MATH_1(MATH_RAD2DEG, x * 57.29577951308232)
		MATH_1(MATH_LINEAR2DB, Math::log(x) * 8.685889638065037)
		MATH_1(MATH_DB2LINEAR, Math::exp(x * 0.11512925464970228))
		case MATH_ATAN2: {
			VALIDATE_ARG_COUNT(2);
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			r_ret = Math::atan2((double)*p_args[0], (double)*p_args[1]);
		} break;
		case MATH_FMOD: {
			VALIDATE_ARG_COUNT(2);
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			r_ret = Math::fmod((double)*p_args[0], (double)*p_args[1]);
		} break;
		case MATH_FPOSMOD: {
			VALIDATE_ARG_COUNT(2);
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			r_ret = Math::fposmod((double)*p_args[0], (double)*p_args[1]);
		} break;
		case MATH_ABS: {
			VALIDATE_ARG_COUNT(1);
			if (p_args[0]->get_type() == Variant::INT) {
				// Negated in 64 bits, since negating the lowest 32-bit int would overflow.
				// Narrowed back, -2147483648 comes out as itself; every other int gives its
				// positive value.
				int64_t i = (int64_t)(int)*p_args[0];
				r_ret = (int)(int32_t)(i < 0 ? -i : i);
			} else if (p_args[0]->get_type() == Variant::REAL) {
				// The number passes through single precision, so abs(0.1) is the float nearest to
				// 0.1 widened again, about 0.10000000149.
				float r = *p_args[0];
				r_ret = (double)std::fabs(r);
			} else {
				INVALID_ARG(0, Variant::REAL, false);
			}
		} break;
		case MATH_SIGN: {
			VALIDATE_ARG_COUNT(1);
			if (p_args[0]->get_type() == Variant::INT) {
				int i = *p_args[0];
				r_ret = i < 0 ? -1 : (i > 0 ? 1 : 0);
			} else if (p_args[0]->get_type() == Variant::REAL) {
				float r = *p_args[0];
				// The result keeps the argument's type, here -1.0, 0.0 or 1.0. NaN fails both
				// comparisons and gives 0.0, and so does a number too small for a float, such as
				// 1e-50.
				r_ret = r < 0.0f ? -1.0 : (r > 0.0f ? 1.0 : 0.0);
			} else {
				INVALID_ARG(0, Variant::REAL, false);
			}
		} break;
		case MATH_POW: {
			VALIDATE_ARG_COUNT(2);
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			r_ret = Math::pow((double)*p_args[0], (double)*p_args[1]);
		} break;
		case MATH_ISNAN: {
			VALIDATE_ARG_COUNT(1);
			VALIDATE_ARG_NUM(0);
			r_ret = Math::is_nan((double)*p_args[0]);
		} break;
		case MATH_ISINF: {
			VALIDATE_ARG_COUNT(1);
			VALIDATE_ARG_NUM(0);
			r_ret = Math::is_inf((double)*p_args[0]);
		} break;
		case MATH_EASE: {
			VALIDATE_ARG_COUNT(2);
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			r_ret = Math::ease((double)*p_args[0], (double)*p_args[1]);
		} break;
		case MATH_DECIMALS: {
			VALIDATE_ARG_COUNT(1);
			VALIDATE_ARG_NUM(0);
			r_ret = Math::decimals((double)*p_args[0]);
		} break;
		case MATH_STEPIFY: {
			VALIDATE_ARG_COUNT(2);
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			r_ret = Math::stepify((double)*p_args[0], (double)*p_args[1]);
		} break;
		case MATH_LERP: {
			VALIDATE_ARG_COUNT(3);
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			VALIDATE_ARG_NUM(2);
			float from = *p_args[0];
			float to = *p_args[1];
			float w = *p_args[2];
			// The weight is not held to 0..1, so lerp(0, 10, 1.5) goes past the end to 15.
			// Operands are floats, also when ints were passed.
			r_ret = from + (to - from) * w;
		} break;
		case MATH_DECTIME: {
			VALIDATE_ARG_COUNT(3);
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			VALIDATE_ARG_NUM(2);
			r_ret = Math::dectime((double)*p_args[0], (double)*p_args[1], (double)*p_args[2]);
		} break;
		// This case and the next two look at neither p_args nor the count, so arguments passed to
		// them are ignored.
		case MATH_RANDOMIZE: {
			Math::randomize();
			r_ret = Variant();
		} break;
		case MATH_RAND: {
			r_ret = (int)Math::rand();
		} break;
		case MATH_RANDF: {
			r_ret = Math::randf();
		} break;
		case MATH_RANDOM: {
			VALIDATE_ARG_COUNT(2);
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			r_ret = Math::random((double)*p_args[0], (double)*p_args[1]);
		} break;
		case MATH_SEED: {
			VALIDATE_ARG_COUNT(1);
			VALIDATE_ARG_NUM(0);
			// Goes through a signed 64-bit value first, because turning a negative real straight
			// into an unsigned type is undefined. A seed of -1 becomes 4294967295.
			uint32_t seed = (uint32_t)(int64_t)*p_args[0];
			Math::seed(seed);
			r_ret = Variant();
		} break;
		case MATH_RANDSEED: {
			VALIDATE_ARG_COUNT(1);
			VALIDATE_ARG_NUM(0);
			uint32_t seed = (uint32_t)(int64_t)*p_args[0];
			// The seed is passed by address and read again afterwards: the array holds the number
			// drawn, then the seed as the call left it, which a script can pass to the next call.
			int ret = Math::rand_from_seed(&seed);
			Array reta;
			reta.push_back(ret);
			reta.push_back((int)seed);
			r_ret = reta;
		} break;
		case LOGIC_MAX:
		case LOGIC_MIN: {
			VALIDATE_ARG_COUNT(2);
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			bool is_max = p_func == LOGIC_MAX;
			// Only two ints are compared as ints and give an int. One real among them turns both
			// into floats and the result into a real: max(1, 2.5) is 2.5, and max(16777217, 0.0)
			// is 16777216.0, as a float cannot hold the odd number.
			if (p_args[0]->get_type() == Variant::INT && p_args[1]->get_type() == Variant::INT) {
				int64_t a = (int)*p_args[0];
				int64_t b = (int)*p_args[1];
				r_ret = (int)(is_max ? (b < a ? a : b) : (b <= a ? b : a));
			} else {
				float a = *p_args[0];
				float b = *p_args[1];
				// NaN makes either comparison false, so max gives its second argument and min its
				// first.
				r_ret = (double)(is_max ? (b < a ? a : b) : (b <= a ? b : a));
			}
		} break;
		case LOGIC_CLAMP: {
			VALIDATE_ARG_COUNT(3);
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			VALIDATE_ARG_NUM(2);
			if (p_args[0]->get_type() == Variant::INT && p_args[1]->get_type() == Variant::INT && p_args[2]->get_type() == Variant::INT) {
				int64_t a = (int)*p_args[0];
				int64_t b = (int)*p_args[1];
				int64_t c = (int)*p_args[2];
				// The lower limit is tested first, which matters when the limits are crossed:
				// clamp(5, 10, 0) gives 10, while clamp(20, 10, 0) passes that test and gives 0.
				r_ret = (int)(a < b ? b : (a >= c ? c : a));
			} else {
				float a = *p_args[0];
				float b = *p_args[1];
				float c = *p_args[2];
				r_ret = (double)(a < b ? b : (a >= c ? c : a));
			}
		} break;
		case LOGIC_NEAREST_PO2: {
			VALIDATE_ARG_COUNT(1);
			VALIDATE_ARG_NUM(0);
			uint32_t v = (uint32_t)(int64_t)*p_args[0];
			// Stepping down first lets exact powers stay as they are. The shifts then copy the top
			// bit into every lower one, and the final increment carries to the next power: 5 goes
			// 4, 7, 8, and 8 goes 7, 7, 8. Zero wraps to all ones and back to 0.
			v--;
			v |= v >> 1;
			v |= v >> 2;
			v |= v >> 4;
			v |= v >> 8;
			v |= v >> 16;
			v++;
			r_ret = (int)(int32_t)v;
		} break;
		case OBJ_WEAKREF: {
			VALIDATE_ARG_COUNT(1);
			if (p_args[0]->get_type() != Variant::OBJECT) {
				INVALID_ARG(0, Variant::OBJECT, false);
			}
			// A counted object goes in through set_ref and any other through set_obj. In both
			// branches a null object gives nil and no call error.
			if (p_args[0]->is_ref()) {
				REF r = *p_args[0];
				if (r.is_null()) {
					r_ret = Variant();
					return;
				}
				Ref<WeakRef> wref = memnew(WeakRef);
				wref->set_ref(r);
				r_ret = wref;
			} else {
				Object *obj = *p_args[0];
				if (!obj) {
					r_ret = Variant();
					return;
				}
				Ref<WeakRef> wref = memnew(WeakRef);
				wref->set_obj(obj);
				r_ret = wref;
			}
		} break;
		case FUNC_FUNCREF: {
			VALIDATE_ARG_COUNT(2);
			if (p_args[0]->get_type() != Variant::OBJECT) {
				INVALID_ARG(0, Variant::OBJECT, true);
			}
			// A node path is accepted as the function name too, though the error asks only for a
			// string. Unlike weakref, both type failures here reset the result to nil.
			if (p_args[1]->get_type() != Variant::STRING && p_args[1]->get_type() != Variant::NODE_PATH) {
				INVALID_ARG(1, Variant::STRING, true);
			}
			Ref<FuncRef> fr = memnew(FuncRef);
			fr->set_instance(*p_args[0]);
			fr->set_function(*p_args[1]);
			r_ret = fr;
		} break;
		case TYPE_CONVERT: {
			VALIDATE_ARG_COUNT(2);
			// Only the type number is checked here; the value to convert may be of any type and is
			// left to Variant::construct, which gets the first argument alone and reports through
			// r_error.
			VALIDATE_ARG_NUM(1);
			int type = *p_args[1];
			// Must come before the cast to Variant::Type below, so that only values from 0 to
			// VARIANT_MAX - 1 are turned into the enum.
			if (type < 0 || type >= Variant::VARIANT_MAX) {
				// Set before the explanation: releasing the old value runs
				// checks of its own, which would clear the pending text.
				r_ret = 0;
				EXPLAIN("Invalid type argument to convert()");
				FAIL_NOW();
			}
			r_ret = Variant::construct(Variant::Type(type), p_args, 1, r_error);
		} break;
		case TYPE_OF: {
			VALIDATE_ARG_COUNT(1);
			r_ret = (int)p_args[0]->get_type();
		} break;
		case TEXT_STR: {
			if (p_arg_count == 1) {
				// One value's text moved into the result: the join would
				// share it once more and drop that share again.
				// A target holding a plain value (the interpreter's) is
				// made a text in place, without a Variant made and
				// assigned.
				// An int's digits straight from the number, as the
				// conversion gives them.
				const Variant &v = *p_args[0];
				// Taken before r_ret is touched, so an argument that is the same Variant as the
				// result is still read with its old value.
				String text = v.get_type() == Variant::INT ? String::num_int64(v._int_unchecked()) : v.operator String();
				if (r_ret._is_pod()) {
					new (&r_ret) Variant(String());
				} else {
					r_ret = String();
				}
				// Both branches above leave a String in r_ret, which is what this unchecked access
				// needs.
				r_ret._string_unchecked() = std::move(text);
			} else {
				r_ret = _join_args(p_args, p_arg_count, nullptr);
			}
		} break;
		case TEXT_PRINT: {
			// The print functions take any number of arguments, none included, which prints an
			// empty line here.
			print_line(_join_args(p_args, p_arg_count, nullptr));
			r_ret = Variant();
		} break;
		case TEXT_PRINT_TABBED: {
			print_line(_join_args(p_args, p_arg_count, "\t"));
			r_ret = Variant();
		} break;
		case TEXT_PRINT_SPACED: {
			print_line(_join_args(p_args, p_arg_count, " "));
			r_ret = Variant();
		} break;
		case TEXT_PRINTERR: {
			// The text is an argument of the format, never the format itself, so a percent sign in
			// it prints as written. The temporary from utf8() lives until the call ends, which
			// keeps the pointer valid. printerr adds a line end; printraw does not.
			OS::get_singleton()->printerr("%s\n", _join_args(p_args, p_arg_count, nullptr).utf8().get_data());
			r_ret = Variant();
		} break;
		case TEXT_PRINTRAW: {
			OS::get_singleton()->print("%s", _join_args(p_args, p_arg_count, nullptr).utf8().get_data());
			r_ret = Variant();
		} break;
		case VAR_TO_STR: {
			VALIDATE_ARG_COUNT(1);
			r_ret = p_args[0]->get_construct_string();
		} break;
		case STR_TO_VAR: {
			VALIDATE_ARG_COUNT(1);
			if (p_args[0]->get_type() != Variant::STRING) {
				INVALID_ARG(0, Variant::STRING, true);
			}
			Variant v;
			Variant::construct_from_string(*p_args[0], v);
			r_ret = v;
		} break;
		case GEN_RANGE: {
			if (p_arg_count < 1) {
				r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
				r_error.argument = 1;
				return;
			}
			if (p_arg_count > 3) {
				r_error.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
				r_error.argument = 3;
				return;
			}
			// The return inside the macro leaves the built-in, not just the loop, so past this
			// point every argument is a number.
			for (int i = 0; i < p_arg_count; i++) {
				VALIDATE_ARG_NUM(i);
			}
			// A count beyond what an array holds is refused.
			int64_t from = 0, to = 0, step = 1;
			// range(n) runs from 0 to n by 1 and range(a, b) from a to b by 1; only a third
			// argument changes the step.
			if (p_arg_count == 1) {
				to = (int)*p_args[0];
			} else {
				from = (int)*p_args[0];
				to = (int)*p_args[1];
				if (p_arg_count == 3) {
					step = (int)*p_args[2];
				}
			}
			// Stopped here because range_count() would answer 0 and the call would pass as an
			// empty range. The error code is the one range_failure_reported() tells apart by
			// looking at the step.
			if (step == 0) {
				EXPLAIN("step argument is zero!");
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				FAIL_NOW();
			}
			const int64_t count = range_count((int32_t)from, (int32_t)to, (int32_t)step);
			// Refused before the array tries: as many elements as an array's
			// block holds (an 8-byte header and the elements within 2 GiB).
			Array arr(true);
			// The size test comes first so that resize never sees a count cut down to int:
			// -2147483648 to 2147483647 has 4294967295 elements, which would turn into -1. The
			// product is made in 64 bits and cannot wrap.
			if (8 + (uint64_t)count * sizeof(Variant) > 0x80000000ull || arr.resize((int)count) != OK) {
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				// Cleared before the explanation for the same reason as in convert().
				r_ret = Variant();
				EXPLAIN("range() would make more elements than an array holds.");
				FAIL_NOW();
			}
			for (int64_t k = 0; k < count; k++) {
				// Computed in 64 bits, yet the cast loses nothing: each element lies from the
				// start up to, but not at, the end, and both are ints.
				arr[(int)k] = (int)(from + k * step);
			}
			r_ret = arr;
		} break;
		case RESOURCE_LOAD: {
			VALIDATE_ARG_COUNT(1);
			if (p_args[0]->get_type() != Variant::STRING) {
				INVALID_ARG(0, Variant::STRING, true);
			}
			r_ret = ResourceLoader::load(*p_args[0]);
		} break;
		case INST2DICT: {
			VALIDATE_ARG_COUNT(1);
			if (p_args[0]->get_type() == Variant::NIL) {
				r_ret = Variant();
				return;
			}
			if (p_args[0]->get_type() != Variant::OBJECT) {
				INVALID_ARG(0, Variant::OBJECT, true);
			}
			Object *obj = *p_args[0];
			if (!obj) {
				r_ret = Variant();
				return;
			}
			// Has to precede the first use of obj below, since the pointer may belong to an object
			// already freed.
			if (!ObjectDB::instance_validate(obj)) {
				INVALID_ARG(0, Variant::OBJECT, true);
			}
			if (!obj->get_script_instance() || obj->get_script_instance()->get_language() != OVScriptLanguage::get_singleton()) {
				r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
				r_error.argument = 0;
				r_error.expected = Variant::DICTIONARY;
				EXPLAIN("Not a script with an instance");
				FAIL_NOW();
			}
			// The cast rests on the language check just above; a script instance of another
			// language would be read as the wrong type.
			OVInstance *ins = static_cast<OVInstance *>(obj->get_script_instance());
			Ref<OVScript> base = ins->get_script();
			if (base.is_null()) {
				r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
				r_error.argument = 0;
				r_error.expected = Variant::DICTIONARY;
				EXPLAIN("Not based on a script");
				FAIL_NOW();
			}
			OVScript *p = base.ptr();
			Vector<StringName> sname;
			// Climbs from the instance's class to the outermost one, collecting names from the
			// inside out, so they are inverted afterwards: class B inside A gives B, A and then A,
			// B. p ends at the outermost script, whose path is the one tested and stored.
			while (p->owner_script) {
				sname.push_back(p->name);
				p = p->owner_script;
			}
			sname.invert();
			if (!p->path.is_resource_file()) {
				r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
				r_error.argument = 0;
				r_error.expected = Variant::DICTIONARY;
				print_line("PATH: " + p->path);
				EXPLAIN("Not based on a resource file");
				FAIL_NOW();
			}
			NodePath cp(sname, Vector<StringName>(), false);
			Dictionary d(true);
			d["@subpath"] = cp;
			d["@path"] = p->path;
			// Goes from the instance's own class up through its bases, so members of every level
			// are gathered. A name already stored is not written again, and a member that cannot
			// be read is left out.
			for (OVScript *s = base.ptr(); s; s = s->_base) {
				for (Set<StringName>::Element *E = s->declared_members.front(); E; E = E->next()) {
					Variant value;
					if (ins->get(E->get(), value)) {
						String k = E->get();
						if (!d.has(k)) {
							d[k] = value;
						}
					}
				}
			}
			r_ret = d;
		} break;
		case DICT2INST: {
			VALIDATE_ARG_COUNT(1);
			if (p_args[0]->get_type() != Variant::DICTIONARY) {
				INVALID_ARG(0, Variant::DICTIONARY, false);
			}
			Dictionary d = *p_args[0];
			if (!d.has("@path")) {
				INVALID_ARG(0, Variant::OBJECT, false);
			}
			String path = d["@path"];
			// Only resource paths: an instance dictionary can come from saved
			// game data, and a path outside the project would load (and run)
			// any script file the player's data names.
			if (!path.begins_with("res://")) {
				INVALID_ARG(0, Variant::OBJECT, false);
			}
			Ref<Script> scr = ResourceLoader::load(path);
			if (scr.is_null()) {
				INVALID_ARG(0, Variant::OBJECT, false);
			}
			// A script of another language loads well but leaves this reference null, so it needs
			// a check of its own.
			Ref<OVScript> gdscr = scr;
			if (gdscr.is_null()) {
				INVALID_ARG(0, Variant::OBJECT, false);
			}
			NodePath sub;
			if (d.has("@subpath")) {
				sub = d["@subpath"];
			}
			// Follows the names from the outer class inwards, the order inst2dict writes them in.
			// Without a "@subpath", or with an empty one, the loop does not run and the loaded
			// script itself is used.
			for (int i = 0; i < sub.get_name_count(); i++) {
				Map<StringName, Ref<OVScript>>::Element *E = gdscr->subclasses.find(sub.get_name(i));
				if (!E) {
					INVALID_ARG(0, Variant::OBJECT, false);
				}
				gdscr = E->get();
			}
			// Creates the instance with no constructor arguments; a failure there reaches the
			// caller through r_error.
			r_ret = gdscr->_new(nullptr, 0, r_error);
		} break;
		case HASH: {
			VALIDATE_ARG_COUNT(1);
			r_ret = (int)p_args[0]->hash();
		} break;
		case PRINT_STACK: {
			ScriptLanguage *script = OVScriptLanguage::get_singleton();
			if (script) {
				// Prints one line per frame, starting at level 0.
				for (int i = 0; i < script->debug_get_stack_level_count(); i++) {
					print_line("Frame " + itos(i) + " - " + script->debug_get_stack_level_source(i) + ":" + itos(script->debug_get_stack_level_line(i)) + " in function '" + script->debug_get_stack_level_function(i) + "'");
				}
			}
			r_ret = Variant();
		} break;
		case INSTANCE_FROM_ID: {
			VALIDATE_ARG_COUNT(1);
			if (p_args[0]->get_type() != Variant::INT && p_args[0]->get_type() != Variant::REAL) {
				INVALID_ARG(0, Variant::REAL, true);
			}
			uint32_t id = (uint32_t)(int64_t)*p_args[0];
			// A counted reference when the object is one: a plain pointer
			// would dangle as soon as the last other holder let go.
			Object *obj = ObjectDB::get_instance(id);
			Reference *ref = obj ? obj->cast_to<Reference>() : nullptr;
			if (ref && ref->is_referenced()) {
				REF r;
				r = REF(ref);
				// If no count could be taken on the object, the script gets a null object instead
				// of the bare pointer.
				r_ret = r.is_valid() ? Variant(r) : Variant((Object *)nullptr);
			} else {
				r_ret = obj;
			}
		} break;
		// The number of functions, not one of them: the mistake is printed, and r_ret stays as it
		// was.
		case FUNC_MAX: {
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Method/Function Failed, returning: ");
		} break;
		default: {
		}
	}
}
