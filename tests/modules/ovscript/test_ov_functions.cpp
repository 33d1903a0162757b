// The built-in function table: names, indices, determinism.

#include "modules/ovscript/ov_functions.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// The index order is stored in compiled code and in ".ovc" files; this pins a
// name at every tenth index and both ends.
TEST(OVFunctionsTable, NamesAtFixedIndices) {
	const struct {
		OVFunctions::Function func;
		const char *name;
	} cases[] = {
		{ OVFunctions::MATH_SIN, "sin" },
		{ OVFunctions::MATH_SQRT, "sqrt" },
		{ OVFunctions::MATH_EXP, "exp" },
		{ OVFunctions::MATH_RANDF, "randf" },
		{ OVFunctions::LOGIC_CLAMP, "clamp" },
		{ OVFunctions::TEXT_PRINTERR, "printerr" },
		{ OVFunctions::INSTANCE_FROM_ID, "instance_from_id" },
	};
	const int indices[] = { 0, 10, 20, 30, 40, 50, 60 };
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		EXPECT_EQ((int)cases[i].func, indices[i]);
		EXPECT_STREQ(OVFunctions::get_func_name(cases[i].func), cases[i].name);
	}
	EXPECT_EQ((int)OVFunctions::FUNC_MAX, 61);
	// Every name is distinct.
	for (int i = 0; i < OVFunctions::FUNC_MAX; i++) {
		for (int j = i + 1; j < OVFunctions::FUNC_MAX; j++) {
			EXPECT_STRNE(OVFunctions::get_func_name(OVFunctions::Function(i)), OVFunctions::get_func_name(OVFunctions::Function(j)));
		}
	}
}

TEST(OVFunctionsTable, OutOfRangeIndices) {
	ErrorCapture errors;
	EXPECT_STREQ(OVFunctions::get_func_name(OVFunctions::Function(61)), "");
	EXPECT_STREQ(OVFunctions::get_func_name(OVFunctions::Function(-1)), "");
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.texts()[0], "Index p_func out of size (FUNC_MAX).");
	EXPECT_FALSE(OVFunctions::is_deterministic(OVFunctions::Function(61)));
	EXPECT_FALSE(OVFunctions::is_deterministic(OVFunctions::Function(-1)));
}

TEST(OVFunctionsTable, DeterminismSet) {
	for (int i = 0; i < OVFunctions::FUNC_MAX; i++) {
		bool expected = (i <= 27) || (i >= 34 && i <= 41) || (i >= 44 && i <= 46);
		EXPECT_EQ(OVFunctions::is_deterministic(OVFunctions::Function(i)), expected) << i;
	}
}

// A bad type keeps its explanation even when the result held a String,
// whose release runs checks of its own.
TEST(OVFunctionsCall, ConvertToABadTypeExplainsItself) {
	for (int type : { -1, (int)Variant::VARIANT_MAX }) {
		Variant text = "x";
		Variant bad = type;
		const Variant *args[2] = { &text, &bad };
		Variant ret = String("a held string");
		Variant::CallError ce;
		ErrorCapture errors;
		OVFunctions::call(OVFunctions::TYPE_CONVERT, args, 2, ret, ce);
		ASSERT_EQ(errors.count(), 1u) << type;
		EXPECT_EQ(errors.get()[0].error, "Method/Function Failed.");
		EXPECT_EQ(errors.get()[0].detail, "Invalid type argument to convert()");
		EXPECT_EQ(ret, Variant(0));
	}
}

// call_of_numbers against call_general, the built-in's own switch, for each
// function it serves, every mix of ints and reals in its arguments and
// values at the ends of both kinds (INT_MIN, whose abs wraps; a negative
// zero; NaN; reals past single precision): the same kind and bits.
TEST(OVFunctionsCall, NumbersGiveWhatTheGeneralCallGives) {
	const struct {
		OVFunctions::Function func;
		int argc;
	} funcs[] = {
		{ OVFunctions::MATH_FLOOR, 1 },
		{ OVFunctions::MATH_CEIL, 1 },
		{ OVFunctions::MATH_SQRT, 1 },
		{ OVFunctions::MATH_ABS, 1 },
		{ OVFunctions::LOGIC_MIN, 2 },
		{ OVFunctions::LOGIC_MAX, 2 },
		{ OVFunctions::LOGIC_CLAMP, 3 },
	};
	const int32_t ints[] = { 0, 1, -1, 7, -7, 16777217, 2147483647, -2147483647 - 1 };
	const double reals[] = { 0.0, -0.0, 2.5, -2.5, 0.1, 16777217.0, 1e40, -1e40, std::nan("") };
	std::vector<Variant> values;
	for (int32_t i : ints) {
		values.push_back(Variant(i));
	}
	for (double r : reals) {
		values.push_back(Variant(r));
	}
	const int n = (int)values.size();
	for (const auto &f : funcs) {
		int picks = 1;
		for (int i = 0; i < f.argc; i++) {
			picks *= n;
		}
		for (int pick = 0; pick < picks; pick++) {
			const Variant *args[3] = {};
			double as_reals[3] = {};
			uint32_t int_bits = 0;
			for (int i = 0, rest = pick; i < f.argc; i++, rest /= n) {
				args[i] = &values[rest % n];
				const bool is_int = args[i]->get_type() == Variant::INT;
				as_reals[i] = is_int ? (double)args[i]->_int_unchecked() : args[i]->_real_unchecked();
				int_bits |= is_int ? 1u << i : 0u;
			}
			Variant expected;
			Variant::CallError ce;
			OVFunctions::call_general(f.func, args, f.argc, expected, ce);
			ASSERT_EQ(ce.error, Variant::CallError::CALL_OK);
			int32_t got_int = 0;
			double got_real = 0.0;
			const int got = OVFunctions::call_of_numbers(f.func, f.argc, int_bits, as_reals, got_int, got_real);
			const std::string what = std::string(OVFunctions::get_func_name(f.func)) + " of pick " + std::to_string(pick);
			if (expected.get_type() == Variant::INT) {
				ASSERT_EQ(got, 1) << what;
				EXPECT_EQ(got_int, expected._int_unchecked()) << what;
			} else {
				ASSERT_EQ(expected.get_type(), Variant::REAL) << what;
				ASSERT_EQ(got, 2) << what;
				const double want = expected._real_unchecked();
				EXPECT_EQ(memcmp(&got_real, &want, sizeof(double)), 0) << what << ": " << got_real << " against " << want;
			}
		}
	}
	// Other functions and counts are not served.
	int32_t i = 0;
	double r = 0.0;
	const double two[2] = { 1.0, 2.0 };
	EXPECT_EQ(OVFunctions::call_of_numbers(OVFunctions::MATH_SIN, 1, 0, two, i, r), 0);
	EXPECT_EQ(OVFunctions::call_of_numbers(OVFunctions::LOGIC_CLAMP, 2, 3, two, i, r), 0);
	EXPECT_EQ(OVFunctions::call_of_numbers(OVFunctions::MATH_ABS, 2, 3, two, i, r), 0);
	EXPECT_EQ(OVFunctions::call_of_numbers(OVFunctions::LOGIC_MIN, 3, 7, two, i, r), 0);
}
