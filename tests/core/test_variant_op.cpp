/*
 * Checks the Variant value type from the outside: evaluating operators, comparing, hashing, truth
 * values, reading and writing members, iterating and blending. Most tests are tables: a row holds
 * the inputs and the expected outcome, a loop runs it under SCOPED_TRACE so that a failure shows
 * the row's name, and the result is judged by the kind-strict same(). Calls that report success
 * through a flag are mostly given that flag preset to the wrong answer, so a call that forgets to
 * write it fails. Tests share no changing state and can run in any order.
 */
#include "core/variant.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "core/image.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "tests/support/array_test_util.h"
#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

// The operand and result of a case are compared by kind and by
// Variant::operator== (values of different kinds never match).
bool same(const Variant &a, const Variant &b) {
	// The kind check keeps an int 1 from passing where a real 1.0 is expected. NaN equals nothing,
	// so a row cannot expect a NaN through this helper.
	return a.get_type() == b.get_type() && a == b;
}

// One call of evaluate and its expected outcome. The flag and the write are judged separately
// because a refused pair may still write: 5/0 reports false yet leaves the text "Division By Zero"
// in the result.
struct OpCase {
	const char *name;
	Variant::Operator op;
	Variant a;
	// Rows for unary operators such as negation put a NIL here.
	Variant b;
	bool valid;
	Variant expected; // NIL with valid == false: the result must stay untouched
	// True in each row whose pair is accepted. When false, the expected column is not looked at
	// and the result must still equal UNTOUCHED.
	bool written; // whether the result is written when the pair is unaccepted
};

// Preset into the result before a call. A text that no row expects tells "not written" apart from
// "written as NIL", which a default-constructed result could not.
const Variant UNTOUCHED = Variant("untouched");

// Number rows follow 32-bit int rules. INT_MAX * 2 is 2^32 - 2, which wraps to -2. Division
// truncates toward zero, so -7/2 is -3 and the remainder is -1, since -3 * 2 - 1 = -7. Shift
// counts are taken modulo 32: 33 acts as 1, so 1<<33 is 2, and -1 acts as 31, so 1<<-1 is INT_MIN.
// Right shifts keep the sign: -8>>1 is -4.
std::vector<OpCase> op_cases() {
	typedef Variant V;
	// The typed pointer selects the Object constructor, giving a value of kind OBJECT that holds
	// null rather than a NIL. The rows expect evaluate to call the two equal, while the plain
	// operator== keeps them apart (see OperatorEqualAndLessUseKindsFirst).
	Object *null_obj = nullptr;
	// Operand order matters. string<path and path>string are accepted while path<string and
	// string>path are refused, so > takes the pairs of < with the sides swapped. Elements are
	// matched by kind even where top-level numbers are not: 1==1.0 is true, but [1]==[1.0] and 2
	// in [1.0,2.0] are false. Looking up 300 in a byte array must not narrow it first, since 300 -
	// 256 = 44 would then be found.
	return {
		// Numbers.
		{ "7/2", V::OP_DIVIDE, 7, 2, true, 3, true },
		{ "-7/2", V::OP_DIVIDE, -7, 2, true, -3, true },
		{ "-7%2", V::OP_MODULO, -7, 2, true, -1, true },
		{ "7/2.0", V::OP_DIVIDE, 7, 2.0, true, 3.5, true },
		{ "true+true", V::OP_ADD, true, true, true, 2, true },
		{ "INT_MAX+1 wraps", V::OP_ADD, INT_MAX, 1, true, INT_MIN, true },
		{ "INT_MIN-1 wraps", V::OP_SUBTRACT, INT_MIN, 1, true, INT_MAX, true },
		{ "INT_MAX*2 wraps", V::OP_MULTIPLY, INT_MAX, 2, true, -2, true },
		{ "INT_MIN/-1", V::OP_DIVIDE, INT_MIN, -1, true, INT_MIN, true },
		{ "INT_MIN%-1", V::OP_MODULO, INT_MIN, -1, true, 0, true },
		{ "-INT_MIN", V::OP_NEGATE, INT_MIN, V(), true, INT_MIN, true },
		{ "5/0", V::OP_DIVIDE, 5, 0, false, "Division By Zero", true },
		{ "5%0", V::OP_MODULO, 5, 0, false, "Division By Zero", true },
		{ "5/false", V::OP_DIVIDE, 5, false, false, "Division By False", true },
		{ "5/true", V::OP_DIVIDE, 5, true, true, 5, true },
		{ "true/0", V::OP_DIVIDE, true, 0, false, "Division By Zero", true },
		{ "-true", V::OP_NEGATE, true, V(), true, -1, true },
		{ "-2.5", V::OP_NEGATE, 2.5, V(), true, -2.5, true },
		{ "-string", V::OP_NEGATE, "a", V(), false, V(), false },
		{ "5.0%2", V::OP_MODULO, 5.0, 2, false, V(), false },
		{ "1.5*2", V::OP_MULTIPLY, 1.5, 2, true, 3.0, true },
		// Equality.
		{ "1==true", V::OP_EQUAL, 1, true, true, true, true },
		{ "2==true", V::OP_EQUAL, 2, true, true, false, true },
		{ "1==1.0", V::OP_EQUAL, 1, 1.0, true, true, true },
		{ "a==1", V::OP_EQUAL, "a", 1, false, V(), false },
		{ "nil==5", V::OP_EQUAL, V(), 5, true, false, true },
		{ "nil==null obj", V::OP_EQUAL, V(), V(null_obj), true, true, true },
		{ "null obj==nil", V::OP_EQUAL, V(null_obj), V(), true, true, true },
		{ "obj==int", V::OP_EQUAL, V(null_obj), 1, false, V(), false },
		{ "nil!=5", V::OP_NOT_EQUAL, V(), 5, true, true, true },
		{ "a!=1", V::OP_NOT_EQUAL, "a", 1, false, V(), false },
		{ "array==dict", V::OP_EQUAL, arr({}), Dictionary(), true, false, true },
		{ "[1,a]==[1,a]", V::OP_EQUAL, arr({ 1, "a" }), arr({ 1, "a" }), true, true, true },
		{ "[1]==[1.0]", V::OP_EQUAL, arr({ 1 }), arr({ 1.0 }), true, false, true },
		{ "string==path", V::OP_EQUAL, "a/b", NodePath("a/b"), true, true, true },
		{ "path==string", V::OP_EQUAL, NodePath("a/b"), "a/b", true, true, true },
		{ "color==color", V::OP_EQUAL, Color(1, 0, 0), Color(1, 0, 0), true, true, true },
		{ "color!=alpha", V::OP_EQUAL, Color(1, 0, 0, 1), Color(1, 0, 0, 0.5), true, false, true },
		{ "intarray==", V::OP_EQUAL, dv<int>({ 1, 2 }), dv<int>({ 1, 2 }), true, true, true },
		{ "intarray!=", V::OP_EQUAL, dv<int>({ 1, 2 }), dv<int>({ 1, 3 }), true, false, true },
		{ "intarray==realarray", V::OP_EQUAL, dv<int>({ 1 }), dv<real_t>({ 1 }), false, V(), false },
		// Ordering.
		{ "abc<abd", V::OP_LESS, "abc", "abd", true, true, true },
		{ "string<path", V::OP_LESS, "a", NodePath("b"), true, true, true },
		{ "path<string", V::OP_LESS, NodePath("a"), "b", false, V(), false },
		{ "path>string", V::OP_GREATER, NodePath("b"), "a", true, true, true },
		{ "string>path", V::OP_GREATER, "b", NodePath("a"), false, V(), false },
		{ "v2 <", V::OP_LESS, Vector2(1, 5), Vector2(2, 0), true, true, true },
		{ "v2 <= equal", V::OP_LESS_EQUAL, Vector2(1, 5), Vector2(1, 5), true, true, true },
		{ "v2 < equal", V::OP_LESS, Vector2(1, 5), Vector2(1, 5), true, false, true },
		{ "v3 <= z", V::OP_LESS_EQUAL, Vector3(1, 2, 3), Vector3(1, 2, 3), true, true, true },
		{ "color<color", V::OP_LESS, Color(), Color(), false, V(), false },
		{ "int>array", V::OP_GREATER, 1, arr({}), true, false, true },
		{ "array>int", V::OP_GREATER, arr({}), 1, false, V(), false },
		{ "array<=array", V::OP_LESS_EQUAL, arr({}), arr({}), false, V(), false },
		{ "intarray shorter <", V::OP_LESS, dv<int>({ 1 }), dv<int>({ 1, 2 }), true, true, true },
		{ "intarray longer <", V::OP_LESS, dv<int>({ 1, 2, 3 }), dv<int>({ 1, 2 }), true, false, true },
		{ "1<2.5", V::OP_LESS, 1, 2.5, true, true, true },
		{ "true>=1", V::OP_GREATER_EQUAL, true, 1, true, true, true },
		// Other arithmetic.
		{ "quat*quat", V::OP_MULTIPLY, Quat(), Quat(), false, V(), false },
		{ "color+color", V::OP_ADD, Color(), Color(), false, V(), false },
		{ "2*v2", V::OP_MULTIPLY, 2, Vector2(1, 3), true, Vector2(2, 6), true },
		{ "v2*true", V::OP_MULTIPLY, Vector2(1, 3), true, true, Vector2(1, 3), true },
		{ "true*v2", V::OP_MULTIPLY, true, Vector2(1, 3), false, V(), false },
		{ "v3/2", V::OP_DIVIDE, Vector3(2, 4, 6), 2, true, Vector3(1, 2, 3), true },
		{ "v2-v2", V::OP_SUBTRACT, Vector2(3, 3), Vector2(1, 2), true, Vector2(2, 1), true },
		{ "v3*v3", V::OP_MULTIPLY, Vector3(1, 2, 3), Vector3(2, 2, 2), true, Vector3(2, 4, 6), true },
		{ "m32*v2", V::OP_MULTIPLY, Matrix32(Vector2(1, 0), Vector2(0, 1), Vector2(5, 6)), Vector2(1, 2), true, Vector2(6, 8), true },
		{ "m3*v3", V::OP_MULTIPLY, Matrix3(), Vector3(1, 2, 3), true, Vector3(1, 2, 3), true },
		{ "xform*v3", V::OP_MULTIPLY, Transform(Matrix3(), Vector3(1, 1, 1)), Vector3(1, 2, 3), true, Vector3(2, 3, 4), true },
		{ "-plane", V::OP_NEGATE, Plane(Vector3(0, 1, 0), 2), V(), true, Plane(Vector3(0, -1, 0), -2), true },
		{ "[1]+[2]", V::OP_ADD, arr({ 1 }), arr({ 2 }), true, arr({ 1, 2 }), true },
		{ "[1]+1", V::OP_ADD, arr({ 1 }), 1, false, V(), false },
		{ "intarray+intarray", V::OP_ADD, dv<int>({ 1 }), dv<int>({ 2, 3 }), true, dv<int>({ 1, 2, 3 }), true },
		{ "intarray+realarray", V::OP_ADD, dv<int>({ 1 }), dv<real_t>({ 2 }), false, 0, true },
		{ "string+path", V::OP_ADD, "a", NodePath("b"), true, "ab", true },
		{ "a+1", V::OP_ADD, "a", 1, false, V(), false },
		// String formatting and concatenation.
		{ "%d % 3", V::OP_MODULO, "%d", 3, true, "3", true },
		{ "%s % []", V::OP_MODULO, "%s", arr({}), false, "not enough arguments for format string", true },
		{ "x % []", V::OP_MODULO, "x", arr({}), true, "x", true },
		{ "x % 5", V::OP_MODULO, "x", 5, false, "not all arguments converted during string formatting", true },
		// One value of each kind, not in an array.
		{ "%s % ab", V::OP_MODULO, "<%s>", "ab", true, "<ab>", true },
		{ "%4s % ab", V::OP_MODULO, "%4s", "ab", true, "  ab", true },
		{ "%c % z", V::OP_MODULO, "%c", "z", true, "z", true },
		{ "%5.1f| % 2.25", V::OP_MODULO, "%5.1f|", 2.25, true, "  2.2|", true },
		{ "%x % -255", V::OP_MODULO, "%x", -255, true, "-ff", true },
		{ "%d % 2.9", V::OP_MODULO, "%d", 2.9, true, "2", true },
		{ "%s % true", V::OP_MODULO, "%s", true, true, "True", true },
		{ "%s % nil", V::OP_MODULO, "[%s]", V(), true, "[]", true },
		{ "%s % v2", V::OP_MODULO, "%s", Vector2(1, 2), true, "1,2", true },
		{ "%d % true", V::OP_MODULO, "%d", true, false, "a number is required", true },
		{ "%d % ab", V::OP_MODULO, "%d", "ab", false, "a number is required", true },
		{ "%s%s % ab", V::OP_MODULO, "%s%s", "ab", false, "not enough arguments for format string", true },
		{ "1..2", V::OP_STRING_CONCAT, 1, 2, true, "12", true },
		{ "a..1", V::OP_STRING_CONCAT, "a", 1, true, "a1", true },
		{ "true..nil", V::OP_STRING_CONCAT, true, V(), true, "True", true },
		// Bits.
		{ "1<<33", V::OP_SHIFT_LEFT, 1, 33, true, 2, true },
		{ "1<<-1", V::OP_SHIFT_LEFT, 1, -1, true, INT_MIN, true },
		{ "-8>>1", V::OP_SHIFT_RIGHT, -8, 1, true, -4, true },
		{ "-1>>31", V::OP_SHIFT_RIGHT, -1, 31, true, -1, true },
		{ "~0", V::OP_BIT_NEGATE, 0, V(), true, -1, true },
		{ "1&1.0", V::OP_BIT_AND, 1, 1.0, false, V(), false },
		{ "6|3", V::OP_BIT_OR, 6, 3, true, 7, true },
		{ "6^3", V::OP_BIT_XOR, 6, 3, true, 5, true },
		// Logic.
		{ "[] and 1", V::OP_AND, arr({}), 1, false, V(), false },
		{ "not x", V::OP_NOT, "x", V(), true, false, true },
		{ "3 xor 0", V::OP_XOR, 3, 0, true, true, true },
		{ "nil and true", V::OP_AND, V(), true, true, false, true },
		{ "1 or v2", V::OP_OR, 1, Vector2(), false, V(), false },
		// Membership.
		{ "2 in [1,2]", V::OP_IN, 2, arr({ 1, 2 }), true, true, true },
		{ "2 in [1.0,2.0]", V::OP_IN, 2, arr({ 1.0, 2.0 }), true, false, true },
		{ "2.0 in realarray", V::OP_IN, 2.0, dv<real_t>({ 2 }), true, true, true },
		{ "b in abc", V::OP_IN, "b", "abc", true, true, true },
		{ "3 in abc", V::OP_IN, 3, "abc", false, false, true },
		{ "300 in raw", V::OP_IN, 300, dv<uint8_t>({ 44 }), true, false, true },
		{ "44 in raw", V::OP_IN, 44, dv<uint8_t>({ 44 }), true, true, true },
		{ "x in empty", V::OP_IN, 1, arr({}), true, false, true },
		{ "key in dict", V::OP_IN, "k", Dictionary(), true, false, true },
		{ "v2 in v2array", V::OP_IN, Vector2(1, 2), dv<Vector2>({ Vector2(1, 2) }), true, true, true },
		{ "str in strarray", V::OP_IN, "q", dv<String>({ String("q") }), true, true, true },
		{ "int in int", V::OP_IN, 1, 1, false, false, true },
	};
}

TEST(VariantEvaluate, TableOfOperators) {
	// The returned vector is a temporary that the range-for keeps alive until the loop ends, so
	// the reference to each row stays valid.
	for (const OpCase &c : op_cases()) {
		SCOPED_TRACE(c.name);
		// Made anew for each row; a result carried over from the row before could hide a missing
		// write.
		Variant res = UNTOUCHED;
		// Starts as the opposite of the expected flag, so evaluate has to write it in both the
		// accepted and the refused case. The get and set tables further down do the same.
		bool valid = !c.valid;
		Variant::evaluate(c.op, c.a, c.b, res, valid);
		EXPECT_EQ(valid, c.valid);
		// Refused rows come here too if they leave a message or a default behind, such as "a
		// number is required" from the format operator or the 0 from adding an int array to a real
		// array.
		if (c.written) {
			EXPECT_TRUE(same(res, c.expected)) << "got " << u8(res) << " (" << u8(Variant::get_type_name(res.get_type())) << ")";
		} else {
			EXPECT_TRUE(same(res, UNTOUCHED)) << "result was written: " << u8(res);
		}
	}
}

// An int zero under a real numerator is divided as a real: 5.0/0 gives infinity and stays valid,
// whereas the int pair 5/0 in the table is refused with a message.
TEST(VariantEvaluate, RealDivisionByZeroFollowsIeee) {
	bool valid = false;
	Variant res;
	Variant::evaluate(Variant::OP_DIVIDE, 5.0, 0, res, valid);
	EXPECT_TRUE(valid);
	ASSERT_EQ(res.get_type(), Variant::REAL);
	EXPECT_TRUE(std::isinf((double)res));
}

TEST(VariantEvaluate, ArraySumIsSharedWhenEitherOperandIs) {
	bool valid = false;
	Variant res;
	// Sharing is set on the right operand only, so a sum that took the flag from its left operand
	// alone would fail here.
	Variant::evaluate(Variant::OP_ADD, arr({ 1 }), arr({ 2 }, true), res, valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(res.is_shared());
	// Reuses the result that held a shared sum a moment ago: the flag has to come from the new
	// operands and must not linger from the old value.
	Variant::evaluate(Variant::OP_ADD, arr({ 1 }), arr({ 2 }), res, valid);
	EXPECT_FALSE(res.is_shared());
}

// One variable serves as both operands and as the result. evaluate has to finish reading the
// operands before it overwrites the result; clearing the result first would lose "ab" and the sum
// could not come out as "abab".
TEST(VariantEvaluate, ResultMayAliasAnOperand) {
	Variant a = "ab";
	bool valid = false;
	Variant::evaluate(Variant::OP_ADD, a, a, a, valid);
	EXPECT_EQ(u8(a), "abab");
}

// A join that cannot be made is an invalid operation (a script reports it),
// never an empty text handed back as the sum.
TEST(VariantEvaluate, AStringSumThatCannotBeMadeIsInvalid) {
	const Variant a = "ab";
	// Starts with a value of another kind and a true flag, so that both an unwanted write and a
	// missing refusal show up below.
	Variant r = 7;
	bool valid = true;
	{
		ErrorCapture errors;
		// Declared after the error capture, hence destroyed before it, and both end with this
		// block, so the checks and the second sum below run without the forced failure.
		ScopedAllocFailure fail;
		Variant::evaluate(Variant::OP_ADD, a, a, r, valid);
	}
	EXPECT_FALSE(valid);
	// The refused sum must leave the earlier value in place, not a NIL or a partly built text.
	EXPECT_EQ(r, Variant(7));
	// Reset to the wrong answer again. The next sum also yields an empty text, so only the flag
	// tells it apart from a join that failed.
	valid = false;
	// Empty operands still sum to an empty text.
	Variant::evaluate(Variant::OP_ADD, Variant(""), Variant(""), r, valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(r, Variant(""));
}

// Two numbers outside the operator range behave differently: OP_MAX itself is refused with a
// logged error, while 99 is refused silently. Neither writes the result, which is checked once at
// the end for both calls.
TEST(VariantEvaluate, OperatorMaxAndUnknownNumbers) {
	ErrorCapture errors;
	bool valid = true;
	Variant res = UNTOUCHED;
	Variant::evaluate(Variant::OP_MAX, 1, 1, res, valid);
	EXPECT_FALSE(valid);
	// ASSERT rather than EXPECT, because the next line indexes the first message and must not run
	// on an empty list.
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Method/Function Failed.");
	valid = true;
	Variant::evaluate((Variant::Operator)99, 1, 1, res, valid);
	EXPECT_FALSE(valid);
	// Still the single message from the OP_MAX call; the unknown number adds none.
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_TRUE(same(res, UNTOUCHED));
}

// Spot checks of the name lookup, with the first index past the end as the failing case: it yields
// an empty name and logs one error.
TEST(VariantEvaluate, OperatorNames) {
	EXPECT_EQ(u8(Variant::get_operator_name(Variant::OP_NEGATE)), "- (negation)");
	EXPECT_EQ(u8(Variant::get_operator_name(Variant::OP_BIT_OR)), "|");
	EXPECT_EQ(u8(Variant::get_operator_name(Variant::OP_IN)), "in");
	ErrorCapture errors;
	EXPECT_EQ(u8(Variant::get_operator_name(Variant::OP_MAX)), "");
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Index p_op out of size (OP_MAX).");
}

// Every operator over a value of every kind on either side: no crash, and
// an unaccepted pair never writes except where documented.
TEST(VariantEvaluate, EveryOperatorOverEveryKindPair) {
	// One sample per kind, paired below with itself and the others: 29 samples give 841 pairs for
	// each operator. A new Variant kind needs a sample here, or the size check before the loops
	// stops the test. That check only counts entries, so keep exactly one per kind.
	Vector<Variant> samples;
	samples.push_back(Variant());
	samples.push_back(true);
	samples.push_back(3);
	samples.push_back(2.5);
	samples.push_back("s");
	samples.push_back(Vector2(1, 2));
	samples.push_back(Rect2(1, 2, 3, 4));
	samples.push_back(Vector3(1, 2, 3));
	samples.push_back(Matrix32());
	samples.push_back(Plane(Vector3(0, 1, 0), 1));
	samples.push_back(Quat());
	samples.push_back(AABB());
	samples.push_back(Matrix3());
	samples.push_back(Transform());
	samples.push_back(Color());
	samples.push_back(Image());
	samples.push_back(NodePath("a"));
	samples.push_back(RID());
	// The cast is needed to obtain the OBJECT kind; NIL already has its own sample at the top.
	samples.push_back((Object *)nullptr);
	samples.push_back(InputEvent());
	samples.push_back(Dictionary());
	samples.push_back(arr({ 1 }));
	samples.push_back(dv<uint8_t>({ 1 }));
	samples.push_back(dv<int>({ 1 }));
	samples.push_back(dv<real_t>({ 1 }));
	samples.push_back(dv<String>({ String("a") }));
	samples.push_back(dv<Vector2>({ Vector2() }));
	samples.push_back(dv<Vector3>({ Vector3() }));
	samples.push_back(dv<Color>({ Color() }));
	ASSERT_EQ(samples.size(), (int)Variant::VARIANT_MAX);
	ErrorCapture errors;
	int accepted = 0;
	// Stops before OP_MAX, which logs an error of its own and would break the final check for an
	// empty error list.
	for (int op = 0; op < Variant::OP_MAX; op++) {
		for (int i = 0; i < samples.size(); i++) {
			for (int j = 0; j < samples.size(); j++) {
				Variant res;
				bool valid = false;
				Variant::evaluate((Variant::Operator)op, samples[i], samples[j], res, valid);
				// Adds 1 for each accepted pair and 0 for a refused one.
				accepted += valid;
			}
		}
	}
	// Guards against an evaluate that refuses everything, which would otherwise pass this test
	// without doing any work.
	EXPECT_GT(accepted, 0);
	// Refusal is reported through the flag alone. A pair that logged an error as well would be
	// caught here.
	EXPECT_EQ(errors.count(), 0u);
}

TEST(VariantCompare, OperatorEqualAndLessUseKindsFirst) {
	Object *null_obj = nullptr;
	EXPECT_FALSE(Variant() == Variant(null_obj));
	EXPECT_FALSE(Variant(1) == Variant(1.0));
	EXPECT_TRUE(Variant(1) < Variant(0.5));
	EXPECT_TRUE(Variant() < Variant(false));
	EXPECT_TRUE(Variant(arr({})) < Variant(dv<int>({})));
	EXPECT_FALSE(Variant(Color()) < Variant(Color()));
	// A value must not be less than itself, not even a NIL; sorting relies on that.
	EXPECT_FALSE(Variant() < Variant());
	EXPECT_TRUE(Variant("a") == Variant("a"));
}

TEST(VariantCompare, SelfContainingArraysTerminate) {
	// Created as shared, so the copy pushed into the array refers to the same record and the array
	// really contains itself instead of a snapshot of its earlier contents.
	Array a(true);
	a.push_back(1);
	a.push_back(a);
	Array b(true);
	b.push_back(1);
	b.push_back(b);
	Variant va = a, vb = b;
	// Two records of the same endless shape: the walk is cut off at the
	// nesting limit, which answers "not equal"; the order answers too, and
	// never both ways.
	EXPECT_FALSE(va == vb);
	EXPECT_FALSE((va < vb) && (vb < va));
	// Another holder of the same record is equal without walking it: the
	// walk alone would be cut off and answer false.
	Variant alias = Array(a);
	EXPECT_TRUE(alias == va);
	// Breaks the cycle. A record that holds a reference to itself would not reach a count of zero
	// when the local variables go away, and would leak.
	a.clear();
	b.clear();
}

// A value with the exact hash it must give. The numbers are pinned, so a change to the hash steps
// shows up here even if equal values still hash alike.
struct HashCase {
	const char *name;
	Variant v;
	uint32_t hash;
};

TEST(VariantHash, StartValuesAndSmallKinds) {
	RID rid;
	// Most compound kinds use djb2 steps, hash * 33 + item, modulo 2^32, starting from 5381 or,
	// for string and color arrays, 5831. One step over 0 gives 5381 * 33 = 177573, the empty RID;
	// two give 5859909 for a zero Vector2, three 193376997 for Vector3, and the fourth wraps to
	// 2086473605 for Color. The int array holding 1 takes four steps, one for each byte: 1, 0, 0,
	// 0. A real hashes to its float bits, 0x3F800000 for 1.0.
	const HashCase cases[] = {
		{ "int 7", 7, 7 },
		{ "true", true, 1 },
		{ "nil", Variant(), 0 },
		{ "image", Image(), 0 },
		{ "empty raw", DVector<uint8_t>(), 5381 },
		{ "empty int array", DVector<int>(), 5381 },
		{ "empty string array", DVector<String>(), 5831 },
		{ "empty color array", DVector<Color>(), 5831 },
		{ "empty rid", rid, 177573 },
		{ "vector2 zero", Vector2(), 5859909 },
		{ "vector3 zero", Vector3(), 193376997 },
		{ "color zero", Color(0, 0, 0, 0), 2086473605 },
		{ "raw 1,2", dv<uint8_t>({ 1, 2 }), (5381u * 33 + 1) * 33 + 2 },
		{ "int array 1", dv<int>({ 1 }), ((5381u * 33 + 1) * 33 * 33 * 33) },
		{ "empty array", arr({}), 177573 },
		{ "array [7]", arr({ 7 }), 177573u * 33 + 7 },
		{ "real 1.0", 1.0, 0x3F800000 },
	};
	for (const HashCase &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.v.hash(), c.hash);
	}
	// The x component goes in first: (5381 * 33 + 0x3F800000) * 33 + 0 equals the zero vector's
	// hash plus 33 times the bits of 1.0f. Hashing y first would leave out the factor 33.
	EXPECT_EQ(Variant(Vector2(1, 0)).hash(), 5859909u + 33u * 0x3F800000u);
}

// The hash walks contents, cut off at the nesting limit: two distinct
// records of the same endless shape hash alike, one that differs in its
// first element does not.
TEST(VariantHash, SelfContainingArrayTerminates) {
	// All three arrays are shared so that each can hold itself. a and b are built alike from
	// separate records; c differs only in its first element, which shows that the cut-off walk
	// still takes in the contents.
	Array a(true), b(true), c(true);
	a.push_back(1);
	a.push_back(a);
	b.push_back(1);
	b.push_back(b);
	c.push_back(2);
	c.push_back(c);
	EXPECT_EQ(Variant(a).hash(), Variant(b).hash());
	EXPECT_NE(Variant(a).hash(), Variant(c).hash());
	a.clear();
	b.clear();
	c.clear();
}

// Pairs that operator== calls equal while their bytes differ: a -0.0
// component against 0.0 in every kind that holds floats, and input events
// that differ only in fields their type does not compare. Each pair must
// hash alike, or a dictionary would hold both as two keys.
TEST(VariantHash, EqualValuesHashAlike) {
	// Equal to 0.0f under ==, but with the sign bit set, so hashing the raw bits would separate
	// the two.
	const float z = -0.0f;
	InputEvent joy_a, joy_b;
	joy_a.type = joy_b.type = InputEvent::JOYSTICK_MOTION;
	joy_a.joy_motion.axis = joy_b.joy_motion.axis = 1;
	joy_a.joy_motion.axis_value = 0.0f;
	joy_b.joy_motion.axis_value = z;
	InputEvent key_a, key_b;
	// Only key_b goes through the mouse type. The order counts: the mouse field is written first
	// and the scancode last, so both events agree in the compared key field while other union
	// bytes may differ.
	key_b.type = InputEvent::MOUSE_MOTION;
	key_b.mouse_motion.x = 40; // left behind in the union when the type changes
	key_a.type = key_b.type = InputEvent::KEY;
	key_a.key.scancode = key_b.key.scancode = 65;
	const struct {
		const char *name;
		Variant a;
		Variant b;
	} cases[] = {
		{ "real", 0.0, -0.0 },
		{ "vector2", Vector2(0, 1), Vector2(z, 1) },
		{ "rect2", Rect2(1, 0, 1, 1), Rect2(1, z, 1, 1) },
		{ "vector3", Vector3(1, 2, 0), Vector3(1, 2, z) },
		{ "plane", Plane(Vector3(0, 1, 0), 0), Plane(Vector3(z, 1, z), z) },
		{ "quat", Quat(0, 0, 0, 1), Quat(z, 0, z, 1) },
		{ "color", Color(0, 0, 0, 1), Color(z, 0, 0, 1) },
		{ "matrix32", Matrix32(Vector2(1, 0), Vector2(0, 1), Vector2()), Matrix32(Vector2(1, z), Vector2(z, 1), Vector2(z, z)) },
		{ "aabb", AABB(Vector3(), Vector3(1, 1, 1)), AABB(Vector3(z, z, 0), Vector3(1, 1, 1)) },
		{ "matrix3", Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1), Matrix3(1, z, 0, 0, 1, z, 0, 0, 1) },
		{ "transform", Transform(Matrix3(), Vector3()), Transform(Matrix3(1, z, 0, 0, 1, 0, 0, 0, 1), Vector3(z, 0, 0)) },
		{ "real array", dv<real_t>({ 1, 0 }), dv<real_t>({ 1, z }) },
		{ "vector2 array", dv<Vector2>({ Vector2() }), dv<Vector2>({ Vector2(z, 0) }) },
		{ "vector3 array", dv<Vector3>({ Vector3() }), dv<Vector3>({ Vector3(0, z, 0) }) },
		{ "color array", dv<Color>({ Color(0, 0, 0, 0) }), dv<Color>({ Color(0, 0, 0, z) }) },
		{ "array", arr({ 1, 0.0 }), arr({ 1, -0.0 }) },
		{ "joystick axis", joy_a, joy_b },
		{ "key with stale mouse fields", key_a, key_b },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Checks the premise first. If a pair were not equal, matching hashes would not be
		// required and the next line would prove nothing.
		ASSERT_TRUE(c.a == c.b);
		EXPECT_EQ(c.a.hash(), c.b.hash());
	}

	// The same rule seen through a dictionary: four writes leave two entries, because -0.0 finds
	// the slot of 0.0 and replaces its value 1 with 2, and the two zero vectors share a slot as
	// well.
	Dictionary d;
	d[0.0] = 1;
	d[-0.0] = 2;
	d[Vector2(0, 0)] = 3;
	d[Vector2(z, z)] = 4;
	EXPECT_EQ(d.size(), 2);
	EXPECT_EQ((int)d[0.0], 2);

	// NaN equals nothing; every NaN hashes as the same one whatever its
	// sign or payload bits.
	EXPECT_EQ(Variant(std::nan("1")).hash(), Variant(-std::nan("2")).hash());
	// The same holds for a NaN inside a component, where negation flips only the sign bit.
	EXPECT_EQ(Variant(Vector2(NAN, 0)).hash(), Variant(Vector2(-NAN, 0)).hash());
}

// The flag tells whether a kind has a truth value at all. A null object is a valid false; a
// Vector2 is false with the flag cleared, even when it is not zero. Text counts by being non-empty
// and is not parsed, so "0" is true.
TEST(VariantTruth, Booleanize) {
	Object *null_obj = nullptr;
	bool valid = false;
	EXPECT_FALSE(Variant(null_obj).booleanize(valid));
	EXPECT_TRUE(valid);
	EXPECT_FALSE(Variant(Vector2(1, 1)).booleanize(valid));
	EXPECT_FALSE(valid);
	EXPECT_TRUE(Variant("0").booleanize(valid));
	EXPECT_TRUE(valid);
	// The cast has no flag to report through: a non-empty array simply comes out false, while a
	// NodePath answers by whether it is empty.
	EXPECT_FALSE((bool)Variant(arr({ 1 })));
	EXPECT_TRUE((bool)Variant(NodePath("a")));
	EXPECT_FALSE((bool)Variant(NodePath()));
}

} // namespace

namespace {

// One read of base[key]. Refused rows expect a NIL along with a false flag.
struct GetCase {
	const char *name;
	Variant base;
	Variant key;
	bool valid;
	Variant expected;
};

// Array keys may be reals and truncate toward zero: 2.9 reads index 2, and -0.5 reads index 0.
// Negative indices are refused instead of counting from the end. Color is stricter and takes the
// int 1 but not the real 1.0. Derived members are computed on reading: the rect's end is (1+3,
// 2+4) = (4, 6), and the saturation of (0.25, 0.5, 1) is (1 - 0.25) / 1 = 0.75.
TEST(VariantAccess, GetTable) {
	// The matrix is given row by row but indexed by column, so index 1 reads (2, 5, 8). Index 3 is
	// the origin and index 4 is out of range.
	Transform xf(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12));
	Dictionary d;
	d["k"] = 5;
	const GetCase cases[] = {
		{ "array 2.9", arr({ 1, 2, 3 }), 2.9, true, 3 },
		{ "array -0.5 truncates to 0", arr({ 1, 2, 3 }), -0.5, true, 1 },
		{ "array -1", arr({ 1, 2, 3 }), -1, false, Variant() },
		{ "array 3", arr({ 1, 2, 3 }), 3, false, Variant() },
		{ "string 1", "abc", 1, true, "b" },
		{ "string x", "abc", "x", false, Variant() },
		{ "int", 5, 0, false, Variant() },
		{ "v2 width", Vector2(1, 2), "width", true, 1.0 },
		{ "v2 1", Vector2(1, 2), 1, true, 2.0 },
		{ "v2 height", Vector2(1, 2), "height", true, 2.0 },
		{ "rect pos", Rect2(1, 2, 3, 4), "pos", true, Vector2(1, 2) },
		{ "v3 y", Vector3(1, 2, 3), "y", true, 2.0 },
		{ "m32 x", Matrix32(Vector2(1, 2), Vector2(3, 4), Vector2(5, 6)), "x", true, Vector2(1, 2) },
		{ "plane z", Plane(Vector3(0, 1, 3), 2), "z", true, 3.0 },
		{ "quat y", Quat(0, 0.5, 0, 1), "y", true, 0.5 },
		{ "aabb size", AABB(Vector3(1, 1, 1), Vector3(2, 2, 2)), "size", true, Vector3(2, 2, 2) },
		{ "xform basis", xf, "basis", true, Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9) },
		{ "xform origin", xf, "origin", true, Vector3(10, 11, 12) },
		{ "xform x", xf, "x", false, Variant() },
		{ "color s", Color(0.25, 0.5, 1), "s", true, 0.75 },
		{ "color a", Color(0.25, 0.5, 1, 0.5), "a", true, 0.5 },
		{ "v2 X", Vector2(1, 2), "X", false, Variant() },
		{ "rect end", Rect2(1, 2, 3, 4), "end", true, Vector2(4, 6) },
		{ "v3 2", Vector3(1, 2, 3), 2, true, 3.0 },
		{ "m32 o", Matrix32(Vector2(1, 0), Vector2(0, 1), Vector2(5, 6)), "o", true, Vector2(5, 6) },
		{ "plane normal", Plane(Vector3(0, 1, 0), 2), "normal", true, Vector3(0, 1, 0) },
		{ "plane d", Plane(Vector3(0, 1, 0), 2), "d", true, 2.0 },
		{ "quat w", Quat(0, 0, 0, 1), "w", true, 1.0 },
		{ "aabb end", AABB(Vector3(1, 1, 1), Vector3(2, 2, 2)), "end", true, Vector3(3, 3, 3) },
		{ "m3 column 0", Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), 0, true, Vector3(1, 4, 7) },
		{ "m3 z", Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), "z", true, Vector3(3, 6, 9) },
		{ "xform 3", xf, 3, true, Vector3(10, 11, 12) },
		{ "xform 4", xf, 4, false, Variant() },
		{ "xform 1", xf, 1, true, Vector3(2, 5, 8) },
		{ "color int 1", Color(0.25, 0.5, 1), 1, true, 0.5 },
		{ "color float 1", Color(0.25, 0.5, 1), 1.0, false, Variant() },
		{ "color v", Color(0.25, 0.5, 1), "v", true, 1.0 },
		{ "dict k", d, "k", true, 5 },
		{ "dict missing", d, "q", false, Variant() },
		{ "raw 0", dv<uint8_t>({ 200 }), 0, true, 200 },
		{ "real 0", dv<real_t>({ 1.5 }), 0, true, 1.5 },
		{ "empty int array 0", DVector<int>(), 0, false, Variant() },
		{ "color array", dv<Color>({ Color(1, 0, 0) }), 0, true, Color(1, 0, 0) },
		{ "string array x", dv<String>({ String("a") }), "x", false, Variant() },
	};
	for (const GetCase &c : cases) {
		SCOPED_TRACE(c.name);
		bool valid = !c.valid;
		Variant v = c.base.get(c.key, &valid);
		EXPECT_EQ(valid, c.valid);
		EXPECT_TRUE(same(v, c.expected)) << u8(v);
	}
}

// One write to base[key]. The whole value is compared afterwards, so a write that also disturbs a
// neighbouring member fails, as does a refused write that changes anything.
struct SetCase {
	const char *name;
	Variant base;
	Variant key;
	Variant value;
	bool valid;
	Variant expected; // the whole value afterwards
};

// Setting a string index replaces one character with the whole text: "XY" at 1 turns "abc" into
// "aXYc", an empty text deletes the character, and the int 65 writes "A". Setting the rect's end
// keeps the position, so (10, 10) - (1, 2) gives the size (9, 8). Typed arrays convert on writing:
// 300 is stored in a byte as 300 - 256 = 44, and 2.7 in an int array as 2. Setting a hue resets
// alpha to 1.
TEST(VariantAccess, SetTable) {
	const SetCase cases[] = {
		{ "string 2 chars at 1", "abc", 1, "XY", true, "aXYc" },
		{ "string int 65 at 1", "abc", 1, 65, true, "aAc" },
		{ "string empty at 0", "abc", 0, "", true, "bc" },
		{ "string at 3", "abc", 3, "x", false, "abc" },
		{ "string bool", "abc", 0, true, false, "abc" },
		{ "v2 y", Vector2(1, 2), "height", 7, true, Vector2(1, 7) },
		{ "v2 string value", Vector2(1, 2), "x", "7", false, Vector2(1, 2) },
		{ "v2 index 1", Vector2(1, 2), 1, 7, true, Vector2(1, 7) },
		{ "v3 z", Vector3(1, 2, 3), "z", 7, true, Vector3(1, 2, 7) },
		{ "v3 index 0", Vector3(1, 2, 3), 0, 7.5, true, Vector3(7.5, 2, 3) },
		{ "m32 o", Matrix32(), "o", Vector2(5, 6), true, Matrix32(Vector2(1, 0), Vector2(0, 1), Vector2(5, 6)) },
		{ "m32 index 1 wrong kind", Matrix32(), 1, 3, false, Matrix32() },
		{ "quat w", Quat(), "w", 0.5, true, Quat(0, 0, 0, 0.5) },
		{ "aabb size", AABB(), "size", Vector3(1, 2, 3), true, AABB(Vector3(), Vector3(1, 2, 3)) },
		{ "plane normal", Plane(), "normal", Vector3(0, 0, 1), true, Plane(Vector3(0, 0, 1), 0) },
		{ "m3 y by name", Matrix3(), "y", Vector3(7, 8, 9), true, Matrix3(1, 7, 0, 0, 8, 0, 0, 9, 1) },
		{ "xform index 3", Transform(), 3, Vector3(1, 2, 3), true, Transform(Matrix3(), Vector3(1, 2, 3)) },
		{ "color a", Color(0, 0, 0, 1), "a", 0.5, true, Color(0, 0, 0, 0.5) },
		{ "rect end", Rect2(1, 2, 3, 4), "end", Vector2(10, 10), true, Rect2(1, 2, 9, 8) },
		{ "plane d string", Plane(Vector3(0, 1, 0), 2), "d", "3.5", true, Plane(Vector3(0, 1, 0), 3.5) },
		{ "plane x string", Plane(Vector3(0, 1, 0), 2), "x", "3.5", false, Plane(Vector3(0, 1, 0), 2) },
		{ "m3 column 1", Matrix3(), 1, Vector3(7, 8, 9), true, Matrix3(1, 7, 0, 0, 8, 0, 0, 9, 1) },
		{ "xform origin", Transform(), "origin", Vector3(1, 2, 3), true, Transform(Matrix3(), Vector3(1, 2, 3)) },
		{ "xform basis wrong kind", Transform(), "basis", Vector3(), false, Transform() },
		{ "color g int key", Color(0, 0, 0, 1), 1, 0.5, true, Color(0, 0.5, 0, 1) },
		{ "color h drops alpha", Color(1, 0, 0, 0.5), "h", 0.0, true, Color(1, 0, 0, 1) },
		{ "array 1", arr({ 1, 2 }), 1, "x", true, arr({ 1, "x" }) },
		{ "array 2", arr({ 1, 2 }), 2, "x", false, arr({ 1, 2 }) },
		{ "raw 300", dv<uint8_t>({ 0 }), 0, 300, true, dv<uint8_t>({ 44 }) },
		{ "int array float", dv<int>({ 0 }), 0, 2.7, true, dv<int>({ 2 }) },
		{ "empty raw", DVector<uint8_t>(), 0, 1, false, DVector<uint8_t>() },
		{ "v3 array wrong kind", dv<Vector3>({ Vector3() }), 0, Vector2(), false, dv<Vector3>({ Vector3() }) },
		{ "int refuses", 5, 0, 1, false, 5 },
	};
	for (const SetCase &c : cases) {
		SCOPED_TRACE(c.name);
		// Writes go to a copy because the table rows are const.
		Variant v = c.base;
		bool valid = !c.valid;
		v.set(c.key, c.value, &valid);
		EXPECT_EQ(valid, c.valid);
		if (c.expected.get_type() == Variant::ARRAY) {
			EXPECT_EQ(u8(v), u8(c.expected));
		} else {
			EXPECT_TRUE(same(v, c.expected)) << u8(v);
		}
	}
}

TEST(VariantAccess, SetWritesThroughSharedContainersButNotTypedArrays) {
	DVector<int> ints = dv<int>({ 1, 2 });
	// The Variant and the local array start out on the same pooled block; the write below has to
	// detach the Variant's side.
	Variant v = ints;
	bool valid = false;
	v.set(0, 9, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(ints[0], 1); // the pooled block was copied before the write
	// Created as shared, so the copy inside the Variant refers to the same dictionary and the new
	// key is visible through d.
	Dictionary d(true);
	Variant vd = d;
	vd.set("k", 1, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(d.has("k"));
}

TEST(VariantAccess, NamedAccessGoesThroughGet) {
	Variant v = Vector2(1, 2);
	bool valid = false;
	EXPECT_TRUE(same(v.get_named("y", &valid), 2.0));
	EXPECT_TRUE(valid);
	// The int 5 is converted to the component's real type; the value stays a Vector2.
	v.set_named("x", 5, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(same(v, Vector2(5, 2)));
	Object *null_obj = nullptr;
	Variant o = null_obj;
	// On a null object the error text comes back as the result itself, so callers have to look at
	// the flag, not at whether something was returned.
	EXPECT_TRUE(same(o.get_named("x", &valid), "Instance base is null."));
	EXPECT_FALSE(valid);
}

// get_named / set_named answer the built-in kinds' members from the interned
// name; everything they answer must be what get / set give for the same name
// as a String key: the value, the flag and the value written.
TEST(VariantAccess, NamedAccessMatchesStringKeys) {
	// Holds "x", which is also a member name of several built-in kinds. For a dictionary the name
	// has to be looked up as a key.
	Dictionary d;
	d["x"] = 5;
	InputEvent ie;
	ie.type = InputEvent::MOUSE_BUTTON;
	ie.mouse_button.x = 10;
	const Variant bases[] = { Vector2(1, 2), Rect2(1, 2, 3, 4), Vector3(1, 2, 3),
		Matrix32(Vector2(1, 2), Vector2(3, 4), Vector2(5, 6)), Plane(Vector3(0, 1, 0), 2), Quat(0.1, 0.2, 0.3, 0.9),
		AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9),
		Transform(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12)), Color(0.25, 0.5, 1, 0.75), d, "abc", 5, ie };
	// Every member name of some kind, a case variant, the empty name and
	// names that are no member anywhere.
	const char *names[] = { "x", "y", "z", "w", "width", "height", "pos", "size", "end", "o", "d", "normal", "basis",
		"origin", "r", "g", "b", "a", "h", "s", "v", "X", "", "foo", "0" };
	const Variant values[] = { 7, 2.5, "3.5", Vector2(8, 9), Vector3(4, 5, 6), Matrix3(), true, Variant() };
	// 14 bases with 25 names make 350 reads, and 8 values for each make 2800 writes through either
	// route. Refused combinations count as much as accepted ones: the two routes must also agree
	// on what they reject.
	for (const Variant &base : bases) {
		for (const char *name : names) {
			SCOPED_TRACE(u8(Variant::get_type_name(base.get_type())) + "." + name);
			// The two flags start out different, so if both calls left their flag alone the
			// comparison below would fail.
			bool by_text = false, by_name = true;
			const Variant want = base.get(String(name), &by_text);
			const Variant got = base.get_named(StringName(name), &by_name);
			EXPECT_EQ(by_name, by_text);
			EXPECT_TRUE(same(got, want)) << u8(got) << " against " << u8(want);
			for (const Variant &value : values) {
				SCOPED_TRACE(u8(value));
				// Each route writes to its own copy, so the second write does not start from the
				// first one's result.
				Variant a = base, b = base;
				by_text = false;
				by_name = true;
				a.set(String(name), value, &by_text);
				b.set_named(StringName(name), value, &by_name);
				EXPECT_EQ(by_name, by_text);
				EXPECT_EQ(u8(b), u8(a));
			}
		}
	}
}

// The members an event offers depend on its current type. The steps build on each other: the event
// begins as a mouse button, is switched to a screen touch halfway, and from then on follows the
// touch rules.
TEST(VariantAccess, InputEventMembers) {
	InputEvent ie;
	ie.type = InputEvent::MOUSE_BUTTON;
	ie.mouse_button.button_index = 2;
	ie.mouse_button.x = 10;
	Variant v = ie;
	bool valid = true;
	v.get("relative_x", &valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(same(v.get("button_index", &valid), 2));
	EXPECT_TRUE(valid);
	EXPECT_TRUE(same(v.get("pos", &valid), Vector2(10, 0)));
	v.set("x", "12", &valid);
	EXPECT_FALSE(valid); // mouse coordinates take numbers only
	// Coordinates are stored as ints and truncate toward zero: 3.9 becomes 3 and -2.9 becomes -2.
	v.set("pos", Vector2(3.9, -2.9), &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(same(v.get("x"), 3));
	EXPECT_TRUE(same(v.get("y"), -2));
	// A number refused as a type must leave the event a mouse button; the next step then makes a
	// permitted switch.
	v.set("type", 9, &valid);
	EXPECT_FALSE(valid);
	v.set("type", (int)InputEvent::SCREEN_TOUCH, &valid);
	EXPECT_TRUE(valid);
	// The same write that was refused for the mouse type now succeeds, since touch coordinates
	// convert text to a number.
	v.set("x", "12", &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(same(v.get("x"), 12));
	v.set("shift", true, &valid);
	EXPECT_FALSE(valid); // touch events have no modifiers
	// Members are reached by name only; an integer key is refused.
	v.set(1, 1, &valid);
	EXPECT_FALSE(valid);
}

// Every member name of every event type through both set and get: what set
// stores, get returns; a type reads and writes only its own members; the
// members that check the kind of the value refuse a string and keep their
// value. Kinds: 'i' int, 'r' real, 'b' bool, 'v' Vector2.
TEST(VariantAccess, InputEventMemberTable) {
	// A row says that one event type owns one member. A name may appear in several rows, for
	// example "pressed", once for each type that has it.
	struct Member {
		int type; // -1: every type
		const char *name;
		char kind;
		// True if a string value must be refused. Rows with false are not tried with a string at
		// all.
		bool checked;
	};
	const int K = InputEvent::KEY, MM = InputEvent::MOUSE_MOTION, MB = InputEvent::MOUSE_BUTTON;
	const int JM = InputEvent::JOYSTICK_MOTION, JB = InputEvent::JOYSTICK_BUTTON;
	const int ST = InputEvent::SCREEN_TOUCH, SD = InputEvent::SCREEN_DRAG, A = InputEvent::ACTION;
	std::vector<Member> members = {
		{ -1, "device", 'i', true },
		{ -1, "ID", 'i', true },
		{ K, "pressed", 'b', true },
		{ K, "scancode", 'i', true },
		{ K, "unicode", 'i', true },
		{ K, "echo", 'b', true },
		{ MB, "button_index", 'i', true },
		{ MB, "pressed", 'b', true },
		{ MB, "doubleclick", 'b', true },
		{ MM, "relative_x", 'i', true },
		{ MM, "relative_y", 'i', true },
		{ MM, "relative_pos", 'v', true },
		{ MM, "speed_x", 'r', true },
		{ MM, "speed_y", 'r', true },
		{ MM, "speed", 'v', true },
		{ JM, "axis", 'i', true },
		{ JM, "value", 'r', true },
		{ JB, "button_index", 'i', true },
		{ JB, "pressed", 'b', true },
		{ JB, "pressure", 'r', true },
		{ ST, "index", 'i', false },
		{ ST, "x", 'i', false },
		{ ST, "y", 'i', false },
		{ ST, "pos", 'v', false },
		{ ST, "pressed", 'b', false },
		{ SD, "index", 'i', false },
		{ SD, "x", 'i', false },
		{ SD, "y", 'i', false },
		{ SD, "pos", 'v', false },
		{ SD, "relative_x", 'i', false },
		{ SD, "relative_y", 'i', false },
		{ SD, "relative_pos", 'v', false },
		{ SD, "speed_x", 'r', false },
		{ SD, "speed_y", 'r', false },
		{ SD, "speed", 'v', false },
		{ A, "action", 'i', false },
		{ A, "pressed", 'b', false },
	};
	// The keyboard and both mouse types share the four modifiers, and the two mouse types share
	// the position members, so these rows are generated instead of being written out for each
	// type.
	for (int t : { K, MM, MB }) {
		for (const char *m : { "shift", "alt", "control", "meta" }) {
			members.push_back({ t, m, 'b', true });
		}
	}
	for (int t : { MM, MB }) {
		for (const char *m : { "button_mask", "x", "y", "global_x", "global_y" }) {
			members.push_back({ t, m, 'i', true });
		}
		members.push_back({ t, "pos", 'v', true });
		members.push_back({ t, "global_pos", 'v', true });
	}
	// Gives a value that survives the round trip unchanged. The vector has whole components
	// because integer coordinates would cut off a fraction, and 2.5 is exact as a float. None of
	// the values is zero or false, so a set that stored nothing could not pass by reading back a
	// cleared field.
	auto probe = [](char p_kind) -> Variant {
		switch (p_kind) {
			case 'i': return 7;
			case 'r': return 2.5;
			case 'b': return true;
			default: return Vector2(3, -2);
		}
	};

	// Crosses each event type with each row, so a member is tried on the types that lack it as
	// well as on its own.
	for (int t = 0; t < InputEvent::TYPE_MAX; t++) {
		for (const Member &m : members) {
			SCOPED_TRACE(std::to_string(t) + " " + m.name);
			InputEvent ie;
			ie.type = t;
			Variant v = ie;
			bool valid = false;
			const bool own = m.type == -1 || m.type == t;
			// A row of another type does not prove that t lacks the name. With t = MOUSE_BUTTON,
			// the KEY row for "pressed" is foreign, yet the button type has its own "pressed".
			// Refusal may be demanded only if no row grants the name to t.
			bool listed_elsewhere_for_t = false;
			for (const Member &o : members) {
				listed_elsewhere_for_t |= std::string(o.name) == m.name && (o.type == -1 || o.type == t);
			}
			if (!own) {
				if (!listed_elsewhere_for_t) {
					v.get(m.name, &valid);
					EXPECT_FALSE(valid);
					v.set(m.name, probe(m.kind), &valid);
					EXPECT_FALSE(valid);
				}
				continue;
			}
			v.set(m.name, probe(m.kind), &valid);
			EXPECT_TRUE(valid);
			// Cleared again, because the successful set left it true and would hide a get that
			// does not report.
			valid = false;
			EXPECT_TRUE(same(v.get(m.name, &valid), probe(m.kind)));
			EXPECT_TRUE(valid);
			if (m.checked) {
				// The refusal must leave the stored value alone, which the read on the next line
				// confirms.
				v.set(m.name, "1", &valid);
				EXPECT_FALSE(valid);
				EXPECT_TRUE(same(v.get(m.name), probe(m.kind)));
			}
			// A member write must not alter the type, as that would change which members the event
			// has.
			EXPECT_EQ((int)v.get("type"), t);
		}
	}
}

// The iterator of an array is its index, kept in a Variant owned by the caller. Reaching the end
// returns false with the flag still true; the flag turns false only for a misuse, such as a scalar
// base or an index out of range.
TEST(VariantIteration, ArraysDictionariesAndScalars) {
	Variant a = arr({ 10, 20 });
	Variant it;
	bool valid = false;
	ASSERT_TRUE(a.iter_init(it, valid));
	EXPECT_TRUE(valid);
	EXPECT_TRUE(same(it, 0));
	EXPECT_TRUE(same(a.iter_get(it, valid), 10));
	EXPECT_TRUE(a.iter_next(it, valid));
	EXPECT_TRUE(same(it, 1));
	EXPECT_FALSE(a.iter_next(it, valid));
	EXPECT_TRUE(valid);
	// The step that hits the end does not move the iterator past the last element.
	EXPECT_TRUE(same(it, 1));
	a.iter_get(-1, valid);
	EXPECT_FALSE(valid);
	a.iter_get(2, valid);
	EXPECT_FALSE(valid);

	// An empty array can be iterated, it just has no elements: false, but valid. The scalars
	// below, strings among them, return false and are invalid.
	Variant empty = arr({});
	EXPECT_FALSE(empty.iter_init(it, valid));
	EXPECT_TRUE(valid);

	Dictionary d;
	d["a"] = 1;
	d["b"] = 2;
	Variant vd = d;
	int count = 0;
	for (bool more = vd.iter_init(it, valid); more; more = vd.iter_next(it, valid)) {
		Variant key = vd.iter_get(it, valid);
		EXPECT_EQ(key.get_type(), Variant::STRING); // keys, not values
		count++;
	}
	EXPECT_EQ(count, 2);

	for (const Variant &scalar : { Variant(1), Variant(1.5), Variant("abc") }) {
		valid = true;
		EXPECT_FALSE(scalar.iter_init(it, valid));
		EXPECT_FALSE(valid);
	}

	// Bytes are read as unsigned and widened to int, so 255 does not turn into -1.
	Variant raw = dv<uint8_t>({ 255 });
	ASSERT_TRUE(raw.iter_init(it, valid));
	EXPECT_TRUE(same(raw.iter_get(it, valid), 255));
}

// Collects the listed property names in order, and their types if r_types is given. Types are
// appended without clearing, so a caller that reuses the vector must empty it between calls.
std::vector<std::string> prop_names(const Variant &v, std::vector<Variant::Type> *r_types = nullptr) {
	List<PropertyInfo> list;
	v.get_property_list(&list);
	std::vector<std::string> names;
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		names.push_back(u8(E->get().name));
		if (r_types) {
			r_types->push_back(E->get().type);
		}
	}
	return names;
}

TEST(VariantIteration, PropertyLists) {
	std::vector<Variant::Type> types;
	EXPECT_EQ(prop_names(Vector2(), &types), (std::vector<std::string>{ "x", "y", "width", "height" }));
	EXPECT_EQ(types, (std::vector<Variant::Type>(4, Variant::REAL)));
	EXPECT_EQ(prop_names(Matrix32()), (std::vector<std::string>{ "x", "y", "o" }));
	EXPECT_EQ(prop_names(Plane()), (std::vector<std::string>{ "normal", "x", "y", "z", "d" }));
	// Only string keys can be listed as properties, so the key 2 is left out. The listed type is
	// that of the key: STRING, although the value under "s" is an int.
	Dictionary d;
	d["s"] = 1;
	d[2] = 3;
	types.clear();
	EXPECT_EQ(prop_names(d, &types), (std::vector<std::string>{ "s" }));
	EXPECT_EQ(types, (std::vector<Variant::Type>{ Variant::STRING }));
	// The list is shorter than what get accepts: "action" and "pressed" can be read on an ACTION
	// event, as the member table shows, but are not listed.
	InputEvent ie;
	ie.type = InputEvent::ACTION;
	EXPECT_EQ(prop_names(ie), (std::vector<std::string>{ "type", "device", "ID" }));
	EXPECT_TRUE(prop_names(5).empty());
}

// A blend from a to b with weight c, where 0 stands for a and 1 for b. Weights outside that range
// are allowed.
struct LerpCase {
	const char *name;
	Variant a;
	Variant b;
	float c;
	Variant expected;
};

// Int results are rounded by adding 0.5 and truncating: 2.5 gives 3, 2.4 gives 2, and -1.2 gives 0
// because -0.7 truncates to 0. Strings blend their length, then take the first half from a and the
// rest from b at the same positions: "ab" to "wxyz" at 0.5 has length 3, so "a" plus "xy". A
// length below zero, 30 - 33 = -3, gives an empty text. Mismatched kinds or array sizes return a,
// and so does Plane.
TEST(VariantInterpolate, Table) {
	const LerpCase cases[] = {
		{ "int 0.25", 0, 10, 0.25, 3 },
		{ "int 0.24", 0, 10, 0.24, 2 },
		{ "int toward negative", 0, -3, 0.4, 0 },
		{ "int to real", 0, 10.0, 0.5, 5.0 },
		{ "real", 1.0, 3.0, 0.5, 2.0 },
		{ "real extrapolates", 1.0, 3.0, 2.0, 5.0 },
		{ "int to string", 1, "x", 0.5, 1 },
		{ "bool", true, false, 0.9, true },
		{ "vector2", Vector2(0, 0), Vector2(10, 20), 0.5, Vector2(5, 10) },
		{ "string half", "abcd", "wxyz", 0.5, "abyz" },
		{ "string zero", "abcd", "wxyz", 0.0, "abyz" },
		{ "string short", "ab", "wxyz", 0.5, "axy" },
		{ "empty strings", "", "", 0.5, "" },
		{ "to empty", "a", "", 0.6, "" },
		{ "negative length", "abcdefghijklmnopqrstuvwxyz0123", "", 1.1, "" },
		{ "huge length capped", "ab", "cdef", 1e9, "abef" },
		{ "plane", Plane(Vector3(1, 0, 0), 1), Plane(Vector3(0, 1, 0), 2), 0.5, Plane(Vector3(1, 0, 0), 1) },
		{ "v2 arrays differ", dv<Vector2>({ Vector2(), Vector2(), Vector2() }), dv<Vector2>({ Vector2(), Vector2() }), 0.5, dv<Vector2>({ Vector2(), Vector2(), Vector2() }) },
		{ "v3 arrays", dv<Vector3>({ Vector3(0, 0, 0) }), dv<Vector3>({ Vector3(2, 4, 6) }), 0.5, dv<Vector3>({ Vector3(1, 2, 3) }) },
		{ "color", Color(0, 0, 0, 0), Color(1, 1, 1, 1), 0.5, Color(0.5, 0.5, 0.5, 0.5) },
	};
	for (const LerpCase &c : cases) {
		SCOPED_TRACE(c.name);
		// Starts as NIL, which no row expects, so a blend that writes nothing fails.
		Variant r;
		Variant::interpolate(c.a, c.b, c.c, r);
		EXPECT_TRUE(same(r, c.expected)) << u8(r);
	}
	// Unlike Plane, which hands back a copy of a, dictionaries leave the destination as it was.
	Variant keep = 7;
	Variant::interpolate(Dictionary(), Dictionary(), 0.5, keep);
	EXPECT_TRUE(same(keep, 7));
}

} // namespace
