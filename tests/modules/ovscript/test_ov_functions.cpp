// The built-in function table: names, indices, determinism.

#include "modules/ovscript/ov_functions.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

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
