/*
 * Pins down the behaviour of Variant: how it stores and copies its kinds, how it converts between
 * them, how it turns into text and how it dispatches calls. Many tests are tables whose named rows
 * run through one operation, with results compared as text through u8 or by kind and value through
 * same(). Two text forms appear: the readable one, and the one from get_construct_string, which
 * construct_from_string parses back. The tests share no data, but the builtin call hook belongs to
 * Variant as a whole, so a test that installs it has to remove it.
 */
#include "core/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/image.h"
#include "core/os/input_event.h"
#include "tests/support/array_test_util.h"
#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

// The kinds are compared first, so an INT 1 and a REAL 1.0 count as different whatever operator==
// makes of them.
bool same(const Variant &a, const Variant &b) {
	return a.get_type() == b.get_type() && a == b;
}

TEST(VariantStorage, LayoutAndTypeNames) {
	// Fixes the size on the tested platform; a new member that enlarges Variant shows up here.
	EXPECT_EQ(sizeof(Variant), 24u);
	EXPECT_EQ(u8(Variant::get_type_name(Variant::REAL)), "float");
	EXPECT_EQ(u8(Variant::get_type_name(Variant::_AABB)), "AABB");
	EXPECT_EQ(u8(Variant::get_type_name(Variant::COLOR_ARRAY)), "ColorArray");
	// VARIANT_MAX and numbers beyond it must give an empty name and not read past the name table.
	EXPECT_EQ(u8(Variant::get_type_name(Variant::VARIANT_MAX)), "");
	EXPECT_EQ(u8(Variant::get_type_name((Variant::Type)1000)), "");
}

TEST(VariantStorage, IntegerConstructorsKeepLow32Bits) {
	// All 32 bits are set in 4294967295, which as a signed int is -1. Likewise 2^32 + 5 below
	// loses its upper half and leaves 5.
	EXPECT_TRUE(same(Variant(4294967295u), Variant(-1)));
	EXPECT_TRUE(same(Variant((long long)((1LL << 32) + 5)), Variant(5)));
	EXPECT_TRUE(same(Variant((unsigned char)200), Variant(200)));
	EXPECT_TRUE(same(Variant((signed char)-5), Variant(-5)));
	Variant f = 2.5f;
	EXPECT_EQ(f.get_type(), Variant::REAL);
	EXPECT_EQ((double)f, 2.5);
}

TEST(VariantStorage, CopiesOfHeapKindsAreIndependent) {
	Variant a = Transform(Matrix3(), Vector3(1, 2, 3));
	Variant b = a;
	// Clearing the source must not release or change what the copy holds.
	a.clear();
	EXPECT_EQ(a.get_type(), Variant::NIL);
	EXPECT_TRUE(same(b, Transform(Matrix3(), Vector3(1, 2, 3))));
	Variant self = "x";
	// Assignment has to cope with source and target being one object: releasing the old text first
	// would destroy the value about to be copied.
	self = self;
	EXPECT_EQ(u8(self), "x");
}

TEST(VariantStorage, SpecialConstructors) {
	// The typed pointer selects the Object constructor, which a bare nullptr would not do clearly.
	Object *null_obj = nullptr;
	Variant o = null_obj;
	EXPECT_EQ(o.get_type(), Variant::OBJECT);
	// An OBJECT counts as shared even when the pointer is null.
	EXPECT_TRUE(o.is_shared());
	EXPECT_FALSE(o.is_ref());

	// A Vector of Vector2 becomes the typed array kind, not a general ARRAY, even with no elements
	// to tell it by.
	Variant ev = Vector<Vector2>();
	EXPECT_EQ(ev.get_type(), Variant::VECTOR2_ARRAY);
	EXPECT_EQ(((DVector<Vector2>)ev).size(), 0);

	Vector<Variant> list;
	list.push_back(1);
	Variant va = list;
	EXPECT_EQ(va.get_type(), Variant::ARRAY);
	EXPECT_FALSE(va.is_shared());

	Vector<Variant> args = varray(1, "a");
	ASSERT_EQ(args.size(), 2);
	EXPECT_TRUE(same(args[0], 1));
	EXPECT_TRUE(same(args[1], "a"));
	EXPECT_EQ(varray().size(), 0);

	Variant ip = IP_Address(10, 0, 0, 1);
	// An address has no kind of its own and is stored as its text.
	EXPECT_TRUE(same(ip, "10.0.0.1"));
}

TEST(VariantConvert, Numbers) {
	// Reals are cut toward zero, so -2.7 gives -2 and not -3.
	EXPECT_EQ((int)Variant(-2.7), -2);
	EXPECT_EQ((int)Variant("12abc"), 12);
	EXPECT_EQ((int)Variant(Vector2(1, 1)), 0);
	EXPECT_EQ((float)Variant(true), 1.0f);
	EXPECT_EQ((float)Variant(), 0.0f);
	// Narrow targets keep the low bits: 300 - 256 = 44, and 70000 - 65536 = 4464 for the short
	// below.
	EXPECT_EQ((unsigned char)Variant(300), 44);
	EXPECT_EQ((short)Variant(70000), 4464);
	EXPECT_EQ((unsigned long long)Variant(-1), 0xFFFFFFFFFFFFFFFFull);
	// 1e19 is above the signed 64-bit limit of about 9.22e18 but fits the unsigned one, so the
	// conversion must not pass through a signed value.
	EXPECT_EQ((unsigned long long)Variant(1e19), 10000000000000000000ull);
}

// Every real-to-integer conversion goes through one saturating rule.
TEST(VariantConvert, NonFiniteAndOutOfRangeReals) {
	EXPECT_EQ((int)Variant(NAN), 0);
	EXPECT_EQ((int)Variant(INFINITY), 2147483647);
	// Written as a subtraction because 2147483648 does not fit an int, so negating that literal
	// would give a wider type.
	EXPECT_EQ((int)Variant(-INFINITY), -2147483647 - 1);
	EXPECT_EQ((int)Variant(1e12), 2147483647);
	EXPECT_EQ((long long)Variant(1e30), 9223372036854775807LL);
	EXPECT_EQ((long long)Variant(NAN), 0);
	EXPECT_EQ((unsigned int)Variant(NAN), 0u);
	EXPECT_EQ((int)Variant(-1e30), -2147483647 - 1);
	bool valid = false;
	// An index given as a real goes through the same rule, where NaN becomes 0.
	Variant r = Variant(arr({ 1, 2 })).get(NAN, &valid);
	EXPECT_TRUE(valid); // NaN index reads element 0
	EXPECT_TRUE(same(r, 1));
}

TEST(VariantConvert, MathValues) {
	EXPECT_EQ((Vector2)Variant(Vector3(1, 2, 3)), Vector2(1, 2));
	// Only the narrowing direction carries values over: a Vector2 does not become (1, 2, 0) but a
	// zero vector.
	EXPECT_EQ((Vector3)Variant(Vector2(1, 2)), Vector3(0, 0, 0));
	EXPECT_EQ((Transform)Variant(Quat()), Transform());
	// A kind without a conversion to Quat gives the identity, w = 1, rather than four zeros.
	Quat q = Variant();
	EXPECT_EQ(q.w, 1);
	// Matrix3 takes its numbers row by row, so its first column is 1, 4, 7. The 2D matrix keeps x
	// and y of the first two columns and of the origin, and drops everything in z.
	Matrix32 m = Variant(Transform(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12)));
	EXPECT_EQ(m.cols[0], Vector2(1, 4));
	EXPECT_EQ(m.cols[1], Vector2(2, 5));
	EXPECT_EQ(m.cols[2], Vector2(10, 11));
	EXPECT_TRUE((Color)Variant("#ff0000") == Color(1, 0, 0, 1));
	// The integer packs red in the highest byte and alpha in the lowest, so 0xFF0000FF is opaque
	// red. A real, below, is not read that way and gives the default colour.
	EXPECT_TRUE((Color)Variant((int)0xFF0000FF) == Color(1, 0, 0, 1));
	EXPECT_TRUE((Color)Variant(1.5) == Color());
}

TEST(VariantConvert, NamesPathsAndAddresses) {
	EXPECT_EQ(u8(String(StringName(Variant(NodePath("a/b"))))), "a/b");
	EXPECT_EQ(u8(String(StringName(Variant(NodePath("a"))))), "a");
	EXPECT_EQ(u8(String(StringName(Variant(NodePath("a:x"))))), "a:x");
	// An int array of four elements supplies the four parts of the address.
	EXPECT_EQ(u8(String((IP_Address)Variant(dv<int>({ 192, 168, 0, 1 })))), "192.168.0.1");
	EXPECT_EQ(u8(String((IP_Address)Variant("10.0.0.1"))), "10.0.0.1");
	EXPECT_TRUE(((NodePath)Variant(5)).is_empty());
	EXPECT_EQ(((RID)Variant(5)).get_id(), 0u);
	Object *null_obj = nullptr;
	EXPECT_EQ(((RID)Variant(null_obj)).get_id(), 0u);
	Dictionary d = Variant(3);
	// A value that is no dictionary yields a new dictionary, not marked as shared.
	EXPECT_FALSE(d.is_shared());
	InputEvent ie = Variant(1);
	EXPECT_EQ(ie.type, InputEvent::NONE);
}

struct TextCase {
	const char *name;
	Variant v;
	const char *text;
};

TEST(VariantText, TextForms) {
	Dictionary d;
	// Inserted in reverse order, so that the sorted output in the table cannot be mistaken for
	// insertion order.
	d["b"] = 2;
	d["a"] = 1;
	Object *null_obj = nullptr;
	InputEvent none;
	// Reals print with six significant digits at most. Element lists are joined with ", " and
	// carry no brackets, while raw, Vector2 and colour arrays, images and RIDs give only their
	// kind's name.
	const TextCase cases[] = {
		{ "nil", Variant(), "" },
		{ "false", false, "False" },
		{ "true", true, "True" },
		{ "int", 5, "5" },
		{ "negative int", -12, "-12" },
		{ "zero int", 0, "0" },
		{ "largest int", 2147483647, "2147483647" },
		{ "smallest int", -2147483647 - 1, "-2147483648" },
		{ "real", 0.5, "0.5" },
		{ "tiny real", 0.0000001, "0" },
		{ "third", 1.0 / 3, "0.333333" },
		{ "vector2", Vector2(1.5, 2), "1.5,2" },
		{ "rect2", Rect2(1, 2, 3, 4), "1,2,3,4" },
		{ "vector3", Vector3(1, 2, 3), "1, 2, 3" },
		{ "color", Color(1, 0, 0, 1), "1,0,0,1" },
		{ "quat", Quat(0, 0, 0, 1), "0,0,0,1" },
		{ "plane", Plane(Vector3(0, 1, 0), 2), "0, 1, 0, 2" },
		{ "raw", dv<uint8_t>({ 1 }), "[RawArray]" },
		{ "v2 array", dv<Vector2>({ Vector2() }), "[Vector2Array]" },
		{ "color array", dv<Color>({ Color() }), "[ColorArray]" },
		{ "image", Image(), "[Image]" },
		{ "rid", RID(), "[RID]" },
		{ "array", arr({ 1, "x" }), "1, x" },
		{ "int array", dv<int>({ 1, -2 }), "1, -2" },
		{ "real array", dv<real_t>({ 0.5, 2 }), "0.5, 2" },
		{ "string array", dv<String>({ String("a"), String("b") }), "a, b" },
		{ "v3 array", dv<Vector3>({ Vector3(1, 2, 3) }), "1, 2, 3" },
		{ "dictionary sorted", d, "(a:1), (b:2)" },
		{ "null object", null_obj, "[Object:null]" },
		{ "path", NodePath("/a/b:c"), "/a/b:c" },
		{ "input event", none, "Event: None" },
	};
	for (const TextCase &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(u8(c.v), c.text);
	}
}

TEST(VariantText, SelfContainingContainersAreCutOff) {
	// The array is created shared so that pushing it into itself stores the same array; an
	// independent copy would not contain itself.
	Array a(true);
	a.push_back(1);
	a.push_back(a);
	std::string text = u8(Variant(a));
	// The first 1 belongs to the outer level and the second to the same array visited again as its
	// own element, so at least one nested visit happens before the cut.
	EXPECT_EQ(text.substr(0, 6), "1, 1, ");
	EXPECT_NE(text.find("[...]"), std::string::npos);
	Dictionary d(true);
	d["self"] = d;
	EXPECT_NE(u8(Variant(d)).find("{...}"), std::string::npos);
	// The construct form marks the cut with empty brackets instead of dots.
	EXPECT_NE(u8(Variant(a).get_construct_string()).find("[]"), std::string::npos);
	// Emptying both breaks the cycle; a container that holds a reference to itself would otherwise
	// keep itself alive.
	a.clear();
	d.clear();
}

struct ConvCase {
	const char *name;
	Variant::Type from;
	Variant::Type to;
	// Expected from can_convert; the field below is expected from can_convert_strict.
	bool loose;
	bool strict;
};

TEST(VariantConvertibility, Tables) {
	typedef Variant V;
	// Strict is not simply a subset of loose: a node path converts to a string under strict only,
	// a string to an int under loose only. Nor are the tables symmetric, since an object gives an
	// RID but not the reverse.
	const ConvCase cases[] = {
		{ "int->nil", V::INT, V::NIL, true, true },
		{ "nil->int", V::NIL, V::INT, false, false },
		{ "nil->object", V::NIL, V::OBJECT, true, true },
		{ "string->string", V::STRING, V::STRING, true, true },
		{ "string->int", V::STRING, V::INT, true, false },
		{ "node path->string", V::NODE_PATH, V::STRING, false, true },
		{ "int->string", V::INT, V::STRING, false, false },
		{ "object->rid", V::OBJECT, V::_RID, true, true },
		{ "rid->object", V::_RID, V::OBJECT, false, false },
		{ "int array->raw", V::INT_ARRAY, V::RAW_ARRAY, false, false },
		{ "int array->array", V::INT_ARRAY, V::ARRAY, true, true },
		{ "array->int array", V::ARRAY, V::INT_ARRAY, true, true },
		{ "matrix32->transform", V::MATRIX32, V::TRANSFORM, true, true },
		{ "vector2->vector3", V::VECTOR2, V::VECTOR3, false, false },
		{ "int->color", V::INT, V::COLOR, true, true },
		{ "bool->real", V::BOOL, V::REAL, true, true },
		{ "string->bool", V::STRING, V::BOOL, true, false },
		{ "int->max", V::INT, V::VARIANT_MAX, false, false },
	};
	for (const ConvCase &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(Variant::can_convert(c.from, c.to), c.loose);
		EXPECT_EQ(Variant::can_convert_strict(c.from, c.to), c.strict);
	}
}

TEST(VariantConvertibility, ZeroAndOne) {
	// For matrices and quaternions zero means the default value, the identity, and not numbers
	// that are all 0.
	EXPECT_TRUE(Variant(Matrix32()).is_zero());
	EXPECT_TRUE(Variant(Quat(0, 0, 0, 1)).is_zero());
	EXPECT_TRUE(Variant(Color(0, 0, 0, 1)).is_zero());
	// Opaque black is the zero colour, so a fully transparent black is not zero.
	EXPECT_FALSE(Variant(Color(0, 0, 0, 0)).is_zero());
	EXPECT_TRUE(Variant(Color(1, 1, 1, 1)).is_one());
	EXPECT_TRUE(Variant("1").is_one());
	// The content of a string is not examined here: any text such as this one passes, not just
	// "1".
	EXPECT_TRUE(Variant("anything").is_one());
	EXPECT_FALSE(Variant(Transform()).is_one());
	// NIL answers yes to both questions.
	EXPECT_TRUE(Variant().is_zero());
	EXPECT_TRUE(Variant().is_one());
	InputEvent ie;
	// A changed device number does not matter as long as the event's type is still NONE.
	ie.device = 3;
	EXPECT_TRUE(Variant(ie).is_zero());
	EXPECT_TRUE(Variant(DVector<int>()).is_zero());
	EXPECT_TRUE(Variant(Plane(Vector3(1, 1, 1), 1)).is_one());
}

TEST(VariantCall, FiveArgumentFormReportsInWords) {
	ErrorCapture errors;
	Variant v = 5;
	// The arguments after the name are Variants, and an unset one is NIL. Besides returning NIL,
	// this form reports a failed call as a readable error naming the method and the kind.
	Variant r = v.call("no_such_method", 1, Variant(), 3);
	EXPECT_EQ(r.get_type(), Variant::NIL);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Invalid method 'no_such_method' for type 'int'.");
	EXPECT_EQ(errors.get()[0].function, "call");
}

TEST(VariantCall, BuiltinHookCountsLeadingArguments) {
	// Static, so that the lambda can write to it without a capture; only a lambda without captures
	// converts to a plain function pointer.
	static int seen_argc = -1;
	Variant::set_builtin_call_func([](Variant &, const StringName &, const Variant **, int p_argcount, Variant &r_ret, Variant::CallError &r_error) {
		seen_argc = p_argcount;
		r_ret = p_argcount;
		r_error.error = Variant::CallError::CALL_OK;
		return true;
	});
	Variant v = 5;
	// Arguments are counted up to the first NIL: 1 counts, the empty Variant ends the list, and
	// the 3 after it is not passed on.
	Variant r = v.call("m", 1, Variant(), 3);
	// The hook serves every Variant. Left in place, it would answer calls made by later tests.
	Variant::set_builtin_call_func(nullptr);
	EXPECT_EQ(seen_argc, 1);
	EXPECT_TRUE(same(r, 1));
}

struct ConstructCase {
	const char *name;
	Variant v;
	const char *text;
};

TEST(VariantConstructString, Forms) {
	Dictionary d_int;
	// Integer keys are ordered by their text as well: "10" sorts before "9", which the expected
	// string shows.
	d_int[10] = 1;
	d_int[9] = 2;
	Dictionary d_str;
	d_str["b"] = 1;
	d_str["a"] = 2;
	Object *null_obj = nullptr;
	// Whole reals are written like integers (3.0 as 3), so that text alone does not tell which
	// kind it came from. Strings get quotes and escapes, and typed arrays get a prefix that keeps
	// them apart from a general array.
	const ConstructCase cases[] = {
		{ "true", true, "true" },
		{ "int", -12, "-12" },
		{ "real", 2.5, "2.5" },
		{ "real whole", 3.0, "3" },
		{ "tiny", 1e-7, "0" },
		{ "string", "a\n\"b", "\"a\\n\\\"b\"" },
		{ "array", arr({ 1, "a", Variant() }), "[1, \"a\", null]" },
		{ "dict int keys", d_int, "{(10:1), (9:2)}" },
		{ "dict string keys", d_str, "{(\"a\":2), (\"b\":1)}" },
		{ "int array", dv<int>({ 1, 2 }), "IntArray([1, 2])" },
		{ "empty int array", DVector<int>(), "IntArray([])" },
		{ "empty array", arr({}), "[]" },
		{ "real array", dv<real_t>({ 0.5 }), "FloatArray([0.5])" },
		{ "string array", dv<String>({ String("x") }), "StringArray([\"x\"])" },
		{ "v3 array", dv<Vector3>({ Vector3(1, 2, 3) }), "Vector3Array([Vector3(1, 2, 3)])" },
		{ "v2 array", dv<Vector2>({ Vector2() }), "[Vector2Array]" },
		{ "raw", DVector<uint8_t>(), "[RawArray]" },
		{ "color array", DVector<Color>(), "[ColorArray]" },
		{ "image", Image(), "[Image]" },
		{ "rid", RID(), "[RID]" },
		{ "null object", null_obj, "null" },
		{ "vector2", Vector2(1, 2), "Vector2(1,2)" },
		{ "rect2", Rect2(1, 2, 3, 4), "Rect2(1,2,3,4)" },
		{ "vector3", Vector3(1, 2, 3), "Vector3(1, 2, 3)" },
		{ "matrix32", Matrix32(), "Matrix32(1,0, 0,1, 0,0)" },
		{ "plane", Plane(Vector3(0, 1, 0), 5), "Plane(0, 1, 0, 5)" },
		{ "quat", Quat(), "Quat(0,0,0,1)" },
		{ "aabb", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), "AABB(1, 2, 3 - 4, 5, 6)" },
		{ "matrix3", Matrix3(), "Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1)" },
		{ "transform", Transform(), "Transform(1, 0, 0, 0, 1, 0, 0, 0, 1 - 0, 0, 0)" },
		{ "color", Color(1, 0.5, 0, 1), "Color(1,0.5,0,1)" },
		{ "path", NodePath("a/b"), "@\"a/b\"" },
		{ "input event", InputEvent(), "InputEvent()" },
		{ "nil", Variant(), "null" },
	};
	for (const ConstructCase &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(u8(c.v.get_construct_string()), c.text);
	}
}

TEST(VariantConstructString, ReadsBackWhatItWrites) {
	Dictionary d;
	// Puts an array with mixed kinds inside a dictionary to exercise nested reading, with a comma
	// inside Vector2 that must not split the list.
	d["k"] = arr({ 1, 2.5, "s", Vector2(1, -2) });
	d[3] = Color(0.5, 0.25, 1, 1);
	const Variant values[] = {
		Variant(), true, -12, 2.5, "a\n\"b\\", Vector2(1, -2), Rect2(1, 2, -3, 4), Vector3(-1, 2, 3),
		Matrix32(Vector2(1, 2), Vector2(3, 4), Vector2(-5, 6)), Plane(Vector3(0, -1, 0), 5), Quat(0.5, 0, 0, 1),
		AABB(Vector3(1, 2, 3), Vector3(-4, 5, 6)), Matrix3(1, 2, 3, 4, 5, 6, 7, 8, -9),
		Transform(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(-1, -2, -3)), Color(1, 0.5, 0, 1), NodePath("/a/b:c"),
		// One-element arrays whose element reads like a bare word.
		InputEvent(), d, arr({}), arr({ 0 }), arr({ true }), arr({ Variant() }), dv<int>({ 1, -2 }), dv<real_t>({ 0.5 }), dv<String>({ String("x\"y") }),
		dv<Vector3>({ Vector3(1, -2, 3) }), DVector<uint8_t>(), RID(), Image(),
	};
	for (const Variant &v : values) {
		SCOPED_TRACE(u8(v.get_construct_string()));
		Variant back;
		Variant::construct_from_string(v.get_construct_string(), back);
		// The kind is checked on its own because "[RID]", "[Image]" and "[RawArray]" look like
		// arrays holding one word, and must come back as their own kinds.
		EXPECT_EQ(back.get_type(), v.get_type());
		// Comparing the rewritten text checks all nested elements at once and also works for kinds
		// whose content the text leaves out.
		EXPECT_EQ(u8(back.get_construct_string()), u8(v.get_construct_string()));
	}
}

TEST(VariantConstructString, ObjectsOnlyThroughTheCallersConstructor) {
	// Starts from a value other than NIL, so the check proves that the reader overwrote it.
	Variant v = 7;
	Variant::construct_from_string("Object(\"Node\")", v);
	EXPECT_EQ(v.get_type(), Variant::NIL);
	v = 7;
	Variant::construct_from_string("Node.new()", v);
	EXPECT_EQ(v.get_type(), Variant::NIL);
	std::string seen;
	// With a constructor function given, an Object entry hands it the quoted text without quotes,
	// along with the user pointer, and takes the value it writes as the element.
	Variant::construct_from_string(
			"[Object(\"res://a.tres\")]", v,
			[](const String &p_text, void *p_ud, Variant &r_value) {
				*(std::string *)p_ud = u8(p_text);
				r_value = 42;
			},
			&seen);
	EXPECT_EQ(seen, "res://a.tres");
	// The text form adds no brackets, so the array around the object shows just its element.
	EXPECT_EQ(u8(v), "42");
	// Unfinished and unknown forms, and extra text after a value as in "1 2", give NIL and not a
	// partly read value.
	for (const char *bad : { "", "Vector2(1", "[1,", "{(1:2)", "\"abc", "Vector9(1)", "1 2", "@x", "[[[[" }) {
		SCOPED_TRACE(bad);
		v = 7;
		Variant::construct_from_string(bad, v);
		EXPECT_EQ(v.get_type(), Variant::NIL);
	}
}

struct ArrayConvCase {
	const char *name;
	Variant from;
	Variant::Type to;
	const char *text;
};

TEST(VariantTypedArrays, ConversionTable) {
	typedef Variant V;
	// Each element converts on its own: 256 and -1 wrap to 0 and 255 as bytes, and -2.7 is cut to
	// -2. Elements without a conversion do not shrink the array but become the target's default,
	// so a Vector2 gives a zero Vector3 and a real gives black.
	const ArrayConvCase cases[] = {
		{ "int->raw wraps", dv<int>({ 256, -1, 7 }), V::RAW_ARRAY, "0 255 7" },
		{ "real->int truncates", dv<real_t>({ 1.5, -2.7 }), V::INT_ARRAY, "1 -2" },
		{ "v3->v2 keeps x,y", dv<Vector3>({ Vector3(1, 2, 3) }), V::VECTOR2_ARRAY, "1,2" },
		{ "v2->v3 zeros", dv<Vector2>({ Vector2(1, 2), Vector2() }), V::VECTOR3_ARRAY, "0, 0, 0 0, 0, 0" },
		{ "color->real zeros", dv<Color>({ Color(1, 1, 1) }), V::REAL_ARRAY, "0" },
		{ "real->color black", dv<real_t>({ 1 }), V::COLOR_ARRAY, "0,0,0,1" },
		{ "array->v3", arr({ Vector3(1, 2, 3), "s", 5 }), V::VECTOR3_ARRAY, "1, 2, 3 0, 0, 0 0, 0, 0" },
		{ "int->color hex", dv<int>({ (int)0xFF0000FF }), V::COLOR_ARRAY, "1,0,0,1" },
		{ "string->int", dv<String>({ String("12"), String("x") }), V::INT_ARRAY, "12 0" },
		{ "int->string", dv<int>({ 3 }), V::STRING_ARRAY, "3" },
		{ "color->string", dv<Color>({ Color(1, 0, 0) }), V::STRING_ARRAY, "1,0,0,1" },
		{ "nil->int", Variant(), V::INT_ARRAY, "" },
		{ "dict->array", Dictionary(), V::ARRAY, "" },
		{ "int->array", dv<int>({ 4, 5 }), V::ARRAY, "4 5" },
	};
	for (const ArrayConvCase &c : cases) {
		SCOPED_TRACE(c.name);
		Array out;
		// The cast to DVector does the conversion under test. Going back through Variant into
		// Array then lets one loop print every element kind.
		switch (c.to) {
			case V::RAW_ARRAY:
				out = Variant((DVector<uint8_t>)c.from);
				break;
			case V::INT_ARRAY:
				out = Variant((DVector<int>)c.from);
				break;
			case V::REAL_ARRAY:
				out = Variant((DVector<real_t>)c.from);
				break;
			case V::STRING_ARRAY:
				out = Variant((DVector<String>)c.from);
				break;
			case V::VECTOR2_ARRAY:
				out = Variant((DVector<Vector2>)c.from);
				break;
			case V::VECTOR3_ARRAY:
				out = Variant((DVector<Vector3>)c.from);
				break;
			case V::COLOR_ARRAY:
				out = Variant((DVector<Color>)c.from);
				break;
			default:
				out = (Array)c.from;
				break;
		}
		std::string text;
		for (int i = 0; i < out.size(); i++) {
			// Elements are separated by a single space; the ", " inside a vector's text is its
			// own.
			text += (i ? " " : "") + u8(out[i]);
		}
		EXPECT_EQ(text, c.text);
	}
}

TEST(VariantTypedArrays, OwnKindSharesOtherKindsCopy) {
	Variant v = dv<uint8_t>({ 1, 2 });
	DVector<uint8_t> same_block = v;
	same_block.set(0, 9);
	// Taking out an array of the same kind and writing to it must not change the Variant it came
	// from.
	EXPECT_EQ(((DVector<uint8_t>)v)[0], 1);

	Variant ints = dv<int>({ 1 });
	Array a = ints;
	// Turning a typed array into a general one builds separate elements, so the write below does
	// not reach the ints.
	EXPECT_FALSE(a.is_shared());
	a[0] = 5;
	EXPECT_EQ(((DVector<int>)ints)[0], 1);

	Vector<Plane> planes = Variant(arr({ Plane(Vector3(0, 1, 0), 5), 3 }));
	ASSERT_EQ(planes.size(), 2);
	EXPECT_EQ(planes[0].d, 5);
	// The 3 is not a plane, but it keeps its place in the list as a plane of zeros.
	EXPECT_EQ(planes[1].d, 0);
	EXPECT_EQ(planes[1].normal, Vector3(0, 0, 0));

	Vector<int> list = Variant(dv<real_t>({ 2.5 }));
	ASSERT_EQ(list.size(), 1);
	EXPECT_EQ(list[0], 2);
	// A value that is no array gives an empty list, not a list holding that value.
	EXPECT_EQ(((Vector<String>)Variant(5)).size(), 0);
}

// A string array made from a Vector<String>: a temporary that alone holds
// its block hands its texts over (each keeps its one share), while an
// lvalue, or a temporary whose block another vector shares, is copied and
// leaves every text of the source as it was.
TEST(VariantTypedArrays, StringArraysFromVectors) {
	// Covers an empty text, one outside ASCII, and the same word twice as separately built
	// strings.
	const char *const words[] = { "alpha", "", "gamma é", "alpha" };
	// Builds new strings on every call, so each text starts with a single holder and the counts
	// below do not depend on earlier rows.
	auto make = [&] {
		Vector<String> v;
		for (const char *w : words) {
			v.push_back(String::utf8(w));
		}
		return v;
	};
	struct Case {
		const char *name;
		bool temporary;
		bool shared;
		uint32_t text_shares; // of the first text afterwards, the array's included
	} cases[] = {
		{ "lvalue", false, false, 2 },
		{ "temporary", true, false, 1 },
		{ "temporary sharing its block", true, true, 2 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Vector<String> source = make();
		Vector<String> sharer;
		if (c.shared) {
			// Shares the vector's block without adding holders to the texts inside, so the source
			// is a temporary that does not own its block alone.
			sharer = source;
		}
		Variant made = c.temporary ? Variant(std::move(source)) : Variant(source);
		ASSERT_EQ(made.get_type(), Variant::STRING_ARRAY);
		DVector<String> array = made;
		ASSERT_EQ(array.size(), 4);
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(array[i], String::utf8(words[i])) << i;
		}
		const String first = array[0];
		// Reads the holder count directly from the second 32-bit word before the characters, which
		// ties this line to String's memory layout. For the lvalue row the source, the array and
		// `first` give 3; for the lone temporary only the array and `first` remain, giving 2.
		EXPECT_EQ(((const uint32_t *)(const void *)first.ptr())[-2], c.text_shares + 1); // `first` holds one
		// Once moved from, the source is not inspected; in the shared row the other vector shows
		// whether the common block was left alone.
		const Vector<String> &left = c.shared ? sharer : source;
		if (!c.temporary || c.shared) {
			ASSERT_EQ(left.size(), 4);
			for (int i = 0; i < 4; i++) {
				EXPECT_EQ(left[i], String::utf8(words[i])) << i;
			}
		}
	}
	EXPECT_EQ(Variant(Vector<String>()).get_type(), Variant::STRING_ARRAY);
	EXPECT_EQ(((DVector<String>)Variant(Vector<String>())).size(), 0);
}

// Faces go into a Vector3Array vertex by vertex and come out three vectors
// to a face; vectors past the last whole face are left out.
TEST(VariantTypedArrays, FaceArrays) {
	const Face3 f0(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
	const Face3 f1(Vector3(-1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, -1));
	const Variant v = dv<Face3>({ f0, f1 });
	ASSERT_EQ(v.get_type(), Variant::VECTOR3_ARRAY);
	const DVector<Vector3> vertices = v;
	ASSERT_EQ(vertices.size(), 6);
	for (int i = 0; i < 6; i++) {
		// Vertex 4 is f1's vertex 1: the first three belong to f0, and i % 3 is the position
		// within the face.
		EXPECT_EQ(vertices[i], (i < 3 ? f0 : f1).vertices[i % 3]);
	}
	EXPECT_EQ(Variant(DVector<Face3>()).get_type(), Variant::VECTOR3_ARRAY);

	// The number of faces is the number of vectors divided by 3, rounded down: 7 gives 2 and 2
	// gives 0. Elements that are not vectors still count, as zero vectors, so the mixed array of
	// three makes one face.
	const struct {
		const char *name;
		Variant from;
		int faces;
	} cases[] = {
		{ "two faces", v, 2 },
		{ "seven vectors", dv<Vector3>({ Vector3(1, 0, 0), Vector3(), Vector3(), Vector3(), Vector3(), Vector3(), Vector3(9, 9, 9) }), 2 },
		{ "two vectors", dv<Vector3>({ Vector3(), Vector3() }), 0 },
		{ "array of mixed elements", arr({ Vector3(1, 0, 0), "s", 5 }), 1 },
		{ "other typed array", dv<int>({ 1, 2, 3 }), 1 },
		{ "nil", Variant(), 0 },
		{ "dictionary", Dictionary(), 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const DVector<Face3> faces = c.from;
		ASSERT_EQ(faces.size(), c.faces);
		// The same source is converted to plain vectors as the reference, so this checks grouping
		// and order: face 1, vertex 2 must equal vector 5.
		const DVector<Vector3> source = c.from;
		for (int i = 0; i < faces.size(); i++) {
			for (int j = 0; j < 3; j++) {
				EXPECT_EQ(faces[i].vertices[j], source[i * 3 + j]);
			}
		}
	}
}

} // namespace
// Every pair of kinds against the answers of the list-walking form the
// table replaced: for each target kind, the kinds that convert to it (bit k
// for kind k), loose and strict; then kinds outside the range.
TEST(VariantConvertibility, EveryPairOfKinds) {
	struct Row {
		const char *to;
		// For example, BOOL has 0x1e, bits 1 to 4, so it accepts BOOL, INT, REAL and STRING. The
		// strict mask 0x0e lacks bit 4, which rules out STRING.
		uint32_t loose;
		uint32_t strict;
	};
	// The rows must stand in the order of the enum, as the target kind is the index; the names
	// serve only for failure messages.
	const Row rows[] = {
		{ "NIL", 0x1fffffff, 0x1fffffff },
		{ "BOOL", 0x0000001e, 0x0000000e },
		{ "INT", 0x0000001e, 0x0000000e },
		{ "REAL", 0x0000001e, 0x0000000e },
		{ "STRING", 0x00000010, 0x00010010 },
		{ "VECTOR2", 0x00000020, 0x00000020 },
		{ "RECT2", 0x00000040, 0x00000040 },
		{ "VECTOR3", 0x00000080, 0x00000080 },
		{ "MATRIX32", 0x00002100, 0x00002100 },
		{ "PLANE", 0x00000200, 0x00000200 },
		{ "QUAT", 0x00001400, 0x00001400 },
		{ "_AABB", 0x00000800, 0x00000800 },
		{ "MATRIX3", 0x00001400, 0x00001400 },
		{ "TRANSFORM", 0x00003500, 0x00003500 },
		{ "COLOR", 0x00004014, 0x00004014 },
		{ "IMAGE", 0x00008000, 0x00008000 },
		{ "NODE_PATH", 0x00010010, 0x00010010 },
		{ "_RID", 0x00060000, 0x00060000 },
		{ "OBJECT", 0x00040001, 0x00040001 },
		{ "INPUT_EVENT", 0x00080000, 0x00080000 },
		{ "DICTIONARY", 0x00100000, 0x00100000 },
		{ "ARRAY", 0x1fe00000, 0x1fe00000 },
		{ "RAW_ARRAY", 0x00600000, 0x00600000 },
		{ "INT_ARRAY", 0x00a00000, 0x00a00000 },
		{ "REAL_ARRAY", 0x01200000, 0x01200000 },
		{ "STRING_ARRAY", 0x02200000, 0x02200000 },
		{ "VECTOR2_ARRAY", 0x04200000, 0x04200000 },
		{ "VECTOR3_ARRAY", 0x08200000, 0x08200000 },
		{ "COLOR_ARRAY", 0x10200000, 0x10200000 },
	};
	// Catches a kind added without a row, but not two rows in the wrong order.
	static_assert(sizeof(rows) / sizeof(rows[0]) == Variant::VARIANT_MAX, "a row for every kind");
	for (int to = 0; to < Variant::VARIANT_MAX; to++) {
		SCOPED_TRACE(rows[to].to);
		for (int from = 0; from < Variant::VARIANT_MAX; from++) {
			SCOPED_TRACE(from);
			// There are fewer than 32 kinds, so the shift stays within the 32-bit mask.
			EXPECT_EQ(Variant::can_convert(Variant::Type(from), Variant::Type(to)), bool((rows[to].loose >> from) & 1));
			EXPECT_EQ(Variant::can_convert_strict(Variant::Type(from), Variant::Type(to)), bool((rows[to].strict >> from) & 1));
		}
	}
	// {from, to, loose, strict} with -1, 29 and 100 outside the kinds.
	const int odd[][4] = {
		{ -1, -1, 1, 1 },
		{ -1, 0, 1, 1 },
		{ -1, 2, 0, 0 },
		{ -1, 20, 0, 0 },
		{ -1, 28, 0, 0 },
		{ -1, 29, 0, 0 },
		{ -1, 100, 0, 0 },
		{ 0, -1, 0, 0 },
		{ 0, 29, 0, 0 },
		{ 0, 100, 0, 0 },
		{ 2, -1, 0, 0 },
		{ 2, 29, 0, 0 },
		{ 2, 100, 0, 0 },
		{ 20, -1, 0, 0 },
		{ 20, 29, 0, 0 },
		{ 20, 100, 0, 0 },
		{ 28, -1, 0, 0 },
		{ 28, 29, 0, 0 },
		{ 28, 100, 0, 0 },
		{ 29, -1, 0, 0 },
		{ 29, 0, 1, 1 },
		{ 29, 2, 0, 0 },
		{ 29, 20, 0, 0 },
		{ 29, 28, 0, 0 },
		{ 29, 29, 1, 1 },
		{ 29, 100, 0, 0 },
		{ 100, -1, 0, 0 },
		{ 100, 0, 1, 1 },
		{ 100, 2, 0, 0 },
		{ 100, 20, 0, 0 },
		{ 100, 28, 0, 0 },
		{ 100, 29, 0, 0 },
		{ 100, 100, 1, 1 },
	};
	// Two rules still hold outside the range: equal numbers convert (29 to 29), and target 0, NIL,
	// accepts the source (100 to 0). Every other pair here is refused, including 0 to 29, so a
	// number must be checked before it is used as a table index or shift.
	for (const int *c : odd) {
		SCOPED_TRACE(testing::Message() << c[0] << " to " << c[1]);
		EXPECT_EQ(Variant::can_convert(Variant::Type(c[0]), Variant::Type(c[1])), c[2] != 0);
		EXPECT_EQ(Variant::can_convert_strict(Variant::Type(c[0]), Variant::Type(c[1])), c[3] != 0);
	}
}
