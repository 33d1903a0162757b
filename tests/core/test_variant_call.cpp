// The built-in method table, constructors and integer constants of the value
// kinds, through Variant::call, Variant::construct and the constant queries.
// Expected values come from the formulas the methods promise, worked by hand.

#include "core/image.h"
#include "core/input_map.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/script_language.h"
#include "core/variant.h"
#include "tests/support/array_test_util.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

// Runs built-in methods, constructors and constant lookups against tables of rows, each giving a
// receiver or a kind, the arguments and the expected outcome. The helpers turn a vector of
// arguments into the pointer array that Variant takes: call returns the result with its error
// record, after returns the receiver once the method has changed it, and construct builds a value
// of a given kind. Comparisons are mostly exact, with a tolerance where trigonometry or rounding
// makes that impossible. The tests share method tables that the fixture registers once for the
// suite, so a test that takes them down has to put them back before it ends.
typedef Variant::CallError CE;

// Registration happens per suite, not per test, so the tables are state shared by the tests below.
// A test may unregister them for its own checks but must register them again.
class VariantBuiltins : public ::testing::Test {
protected:
	// Runs once, before the first test of the suite. Without the registration here every method
	// lookup would answer CALL_INVALID_METHOD, as the last test shows.
	static void SetUpTestSuite() {
		object_test_setup();
		register_variant_methods();
	}
	// Pairs with the registration in SetUpTestSuite. It expects the tables to be registered when
	// the last test ends, whichever test that is.
	static void TearDownTestSuite() { unregister_variant_methods(); }
};

// Holds both outcomes of one call, so a test can check the returned value and the error record
// without calling twice.
struct CallResult {
	Variant ret;
	CE error;
};

// Pointers to the arguments, as a call instruction passes them.
std::vector<const Variant *> pointers(const std::vector<Variant> &p_args) {
	std::vector<const Variant *> ptrs;
	// The loop variable must be a reference: a copy would leave each pointer aimed at a temporary
	// that dies with its iteration. The pointers refer into the caller's vector, so that vector
	// has to outlive them and must not grow while they are in use.
	for (const Variant &v : p_args) {
		ptrs.push_back(&v);
	}
	return ptrs;
}

// Reports the error instead of checking it, so accepted and refused calls can both go through
// here. The receiver is a parameter taken by value; to see what an in-place method did to it, use
// after.
CallResult call(Variant p_self, const char *p_method, std::vector<Variant> p_args = {}) {
	std::vector<const Variant *> ptrs = pointers(p_args);
	CallResult r;
	// No argument index or count is -99, so finding it afterwards shows that the call did not
	// write the field. CallErrors relies on this.
	r.error.argument = -99;
	r.ret = p_self.call(p_method, ptrs.data(), (int)ptrs.size(), r.error);
	return r;
}

// The value after an in-place method ran on it.
Variant after(Variant p_self, const char *p_method, std::vector<Variant> p_args = {}) {
	std::vector<const Variant *> ptrs = pointers(p_args);
	CE err;
	p_self.call(p_method, ptrs.data(), (int)ptrs.size(), err);
	// A refused call is recorded as a failure here, with the method's name, but does not stop the
	// test. The receiver is still returned and the caller's own comparison runs too.
	EXPECT_EQ(err.error, CE::CALL_OK) << p_method;
	return p_self;
}

// Text for failure messages. The kind is added because an int 1 and a float 1.0 are different
// values to some methods: an array holding 1.0 answers -1 when asked to find 1.
std::string text(const Variant &p_v) {
	return u8(String(p_v)) + " (" + u8(Variant::get_type_name(p_v.get_type())) + ")";
}

// Callers that do not care about the error leave r_error null, and a local record takes its place
// because Variant::construct needs one to write to.
Variant construct(Variant::Type p_type, std::vector<Variant> p_args, CE *r_error = nullptr) {
	std::vector<const Variant *> ptrs = pointers(p_args);
	CE err;
	return Variant::construct(p_type, ptrs.data(), (int)ptrs.size(), r_error ? *r_error : err);
}

// The float parameter rounds the expected number to single precision before it is stored. Math_PI
// / 2, for instance, is a double, and comparing it unrounded with a single precision result by ==
// would fail.
Variant real(float p_f) {
	return Variant(p_f);
}

// Gives the expected value the byte array kind, so the rows can spell out encoded text, such as C3
// A9 for the UTF-8 form of the character E9.
Variant raw(std::initializer_list<uint8_t> p_bytes) {
	return Variant(dv<uint8_t>(p_bytes));
}

// The arguments are the x axis, the y axis and the origin, so (x, y) goes to (-y, x). The
// rectangle from (1, 1) to (3, 3) thus maps to the one from (-3, 1) to (-1, 3), which is position
// (-3, 1) with size (2, 2).
Matrix32 quarter_turn() {
	return Matrix32(Vector2(0, 1), Vector2(-1, 0), Vector2());
}

// (receiver, method, arguments) -> result, each call accepted.
TEST_F(VariantBuiltins, MethodResults) {
	// Expected where a component is divided by zero: the aspect of (1, 0) is 1 / 0, and the
	// inverse of (0, 2, 0) is (1 / 0, 1 / 2, 1 / 0). Infinity equals itself, so these rows can use
	// the exact comparison.
	const float inf = INFINITY;
	// Several rows come in pairs that fix an edge rule. A Rect2 contains its near edge but not its
	// far one, while an AABB contains both. Rect2(0, 0, 10, 10) encloses a 9 by 9 rectangle at the
	// origin but not the same one moved to (1, 1), whose far edge touches 10. When axes tie,
	// max_axis picks the earliest and min_axis the latest, so (1, 1, 1) gives 0 and 2.
	struct Case {
		Variant self;
		const char *method;
		// Arguments are written in their natural kinds and converted by the call where the method
		// declares another one: find takes 3.7 or the text 1 as its start index, and a Color
		// argument may be given as a text such as #ffffff.
		std::vector<Variant> args;
		// Hashes start at 5381 and multiply by 33 before adding each character: a gives 177670, ab
		// gives 5863208 and abc gives 193485963. The sum wraps at 32 bits and is read as a signed
		// int, which is why abcdef is negative. Color packing drops fractions, so a red of 0.5
		// becomes 127, not 128, and sits 16 bits up.
		Variant expected;
	} cases[] = {
		// Text: defaults filled, neutral results, number and byte forms.
		{ "abc", "find", { "c", 5 }, -1 },
		{ "abcabc", "find", { "c" }, 2 },
		{ "abcabc", "find", { "c", 3.7 }, 5 },
		{ "abc", "find", { "b", "1" }, 1 },
		{ "a.b.c", "rfind", { "." }, 3 },
		{ "ABC", "findn", { "b" }, 1 },
		{ "aXbx", "rfindn", { "x" }, 3 },
		{ "a,,b", "split", { "," }, Variant(dv<String>({ "a", "", "b" })) },
		{ "a,,b", "split", { ",", false }, Variant(dv<String>({ "a", "b" })) },
		{ "", "split", { "," }, Variant(dv<String>({ "" })) },
		{ "", "split", { ",", false }, Variant(DVector<String>()) },
		{ "1.5,2", "split_floats", { "," }, Variant(dv<real_t>({ 1.5f, 2.0f })) },
		{ "abc", "ord_at", { 0 }, 97 },
		{ "abc", "hash", {}, 193485963 },
		{ "", "hash", {}, 5381 },
		{ "abcdef", "hash", {}, -246887558 },
		{ "0.1", "to_float", {}, 0.10000000149011612 },
		{ String::chr(0xE9), "to_utf8", {}, raw({ 0xC3, 0xA9 }) },
		{ String::chr(0xE9), "to_ascii", {}, raw({ 0xE9 }) },
		{ "", "to_utf8", {}, raw({}) },
		{ "a<b>&'", "xml_escape", {}, "a&lt;b&gt;&amp;'" },
		{ "ab", "casecmp_to", { "a" }, 1 },
		{ "", "casecmp_to", { "" }, 0 },
		{ "", "empty", {}, true },
		{ "#ff00aa", "is_valid_html_color", {}, true },
		{ "abc", "md5_text", {}, "900150983cd24fb0d6963f7d28e17f72" },
		{ "hello_world", "capitalize", {}, "Hello World" },
		{ "res://a/b.png", "get_base_dir", {}, "res://a" },
		{ "0x1F", "hex_to_int", {}, 31 },
		{ "abc", "md5_buffer", {}, raw({ 0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0, 0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72 }) },
		{ "abc", "substr", { 1, 5 }, "bc" },
		// Vector2 and Rect2.
		{ Vector2(0, 1), "atan2", {}, real(0) },
		{ Vector2(1, 0), "atan2", {}, real(Math_PI / 2) },
		{ Vector2(0, 0), "normalized", {}, Vector2(0, 0) },
		{ Vector2(3, 4), "length", {}, real(5) },
		{ Vector2(0, 1), "slide", { Vector2(1, -1) }, Vector2(1, 0) },
		{ Vector2(0, 1), "reflect", { Vector2(1, -1) }, Vector2(1, 1) },
		{ Vector2(-0.5, 1.5), "floor", {}, Vector2(-1, 1) },
		{ Vector2(-0.5, 1.5), "floorf", {}, Vector2(-1, 1) },
		{ Vector2(-1.3, 0), "snapped", { Vector2(1, 1) }, Vector2(-1, 0) },
		{ Vector2(2, 3), "tangent", {}, Vector2(3, -2) },
		{ Vector2(1, 2), "linear_interpolate", { Vector2(3, 6), 0.5 }, Vector2(2, 4) },
		{ Vector2(1, 2), "cubic_interpolate", { Vector2(3, 4), Vector2(0, 0), Vector2(9, 9), 1 }, Vector2(3, 4) },
		{ Vector2(1, 0), "get_aspect", {}, real(inf) },
		{ Rect2(0, 0, 10, 10), "has_point", { Vector2(0, 0) }, true },
		{ Rect2(0, 0, 10, 10), "has_point", { Vector2(10, 5) }, false },
		{ Rect2(0, 0, 10, 10), "has_point", { Vector2(9.99, 9.99) }, true },
		{ Rect2(0, 0, 10, 10), "intersects", { Rect2(10, 0, 5, 5) }, false },
		{ Rect2(0, 0, 10, 10), "intersects", { Rect2(9, 0, 5, 5) }, true },
		{ Rect2(0, 0, 10, 10), "encloses", { Rect2(0, 0, 10, 10) }, false },
		{ Rect2(0, 0, 10, 10), "encloses", { Rect2(0, 0, 9, 9) }, true },
		{ Rect2(0, 0, 10, 10), "encloses", { Rect2(1, 1, 9, 9) }, false },
		{ Rect2(0, 0, 10, 10), "clip", { Rect2(20, 20, 1, 1) }, Rect2() },
		{ Rect2(0, 0, 10, 10), "clip", { Rect2(5, 5, 10, 10) }, Rect2(5, 5, 5, 5) },
		{ Rect2(0, 0, 1, 1), "merge", { Rect2(3, 3, 0, 0) }, Rect2(0, 0, 3, 3) },
		{ Rect2(0, 0, 2, 2), "expand", { Vector2(-1, 5) }, Rect2(-1, 0, 3, 5) },
		{ Rect2(0, 0, 2, 2), "grow", { 1 }, Rect2(-1, -1, 4, 4) },
		{ Rect2(0, 0, 2, 3), "get_area", {}, real(6) },
		// Matrix32: the result kind follows the argument's exact kind.
		{ Matrix32(), "xform", { Vector3(1, 2, 3) }, Variant() },
		{ Matrix32(), "xform", { 5 }, Variant() },
		{ quarter_turn(), "xform", { Rect2(1, 1, 2, 2) }, Rect2(-3, 1, 2, 2) },
		{ quarter_turn(), "xform_inv", { Rect2(-3, 1, 2, 2) }, Rect2(1, 1, 2, 2) },
		{ quarter_turn(), "basis_xform", { Vector2(1, 0) }, Vector2(0, 1) },
		{ quarter_turn(), "basis_xform_inv", { Vector2(0, 1) }, Vector2(1, 0) },
		{ quarter_turn(), "basis_xform", { Rect2() }, Variant() },
		{ Matrix32(0, Vector2(5, 6)), "xform", { Vector2(1, 1) }, Vector2(6, 7) },
		{ Matrix32(0, Vector2(5, 6)), "xform_inv", { Vector2(6, 7) }, Vector2(1, 1) },
		{ Matrix32(0, Vector2(5, 6)), "get_origin", {}, Vector2(5, 6) },
		{ Matrix32(Vector2(2, 0), Vector2(0, 3), Vector2()), "get_scale", {}, Vector2(2, 3) },
		{ Matrix32(Vector2(2, 0), Vector2(0, 3), Vector2(1, 1)), "translated", { Vector2(1, 1) }, Matrix32(Vector2(2, 0), Vector2(0, 3), Vector2(3, 4)) },
		// Vector3, Plane, Quat, Matrix3, AABB, Transform.
		{ Vector3(1, 1, 1), "min_axis", {}, 2 },
		{ Vector3(1, 1, 1), "max_axis", {}, 0 },
		{ Vector3(2, 1, 1), "min_axis", {}, 2 },
		{ Vector3(1, 2, 2), "max_axis", {}, 1 },
		{ Vector3(0, 0, 0), "normalized", {}, Vector3() },
		{ Vector3(0, 2, 0), "inverse", {}, Vector3(inf, 0.5, inf) },
		{ Vector3(0, 1, 0), "slide", { Vector3(1, -1, 0) }, Vector3(1, 0, 0) },
		{ Vector3(0, 1, 0), "reflect", { Vector3(1, -1, 0) }, Vector3(1, 1, 0) },
		{ Vector3(1.3, -0.7, 2.5), "snapped", { 1 }, Vector3(1, 0, 3) },
		{ Vector3(-1.3, 0, 0), "snapped", { 1 }, Vector3(0, 0, 0) },
		{ Vector3(1, 0, 0), "cross", { Vector3(0, 1, 0) }, Vector3(0, 0, 1) },
		{ Vector3(-1, 2, -3), "abs", {}, Vector3(1, 2, 3) },
		{ Vector3(1, 2, 3), "distance_squared_to", { Vector3(1, 2, 5) }, real(4) },
		{ Plane(0, 1, 0, 1), "has_point", { Vector3(5, 1.000001, 5) }, true },
		{ Plane(0, 1, 0, 1), "has_point", { Vector3(5, 1.1, 5) }, false },
		{ Plane(0, 1, 0, 1), "distance_to", { Vector3(0, 3, 0) }, real(2) },
		{ Plane(0, 1, 0, 1), "project", { Vector3(2, 3, 4) }, Vector3(2, 1, 4) },
		{ Plane(0, 1, 0, 1), "is_point_over", { Vector3(0, 2, 0) }, true },
		{ Plane(0, 2, 0, 2), "normalized", {}, Plane(0, 1, 0, 1) },
		{ Plane(0, 0, 0, 2), "normalized", {}, Plane(0, 0, 0, 0) },
		{ Plane(0, 1, 0, 0), "intersects_segment", { Vector3(0, 1, 0), Vector3(0, 2, 0) }, Variant() },
		{ Plane(0, 1, 0, 0), "intersects_segment", { Vector3(0, 1, 0), Vector3(0, -1, 0) }, Vector3(0, 0, 0) },
		{ Plane(0, 1, 0, 0), "intersects_ray", { Vector3(0, 1, 0), Vector3(0, -1, 0) }, Vector3(0, 0, 0) },
		{ Plane(0, 1, 0, 0), "intersects_ray", { Vector3(0, 1, 0), Vector3(1, 0, 0) }, Variant() },
		// A crossing past the float range (x = 1e40) has no point; a step
		// along the direction past it (x by -6e38) may still end inside.
		{ Plane(0, 1, 0, 0), "intersects_ray", { Vector3(0, 1e36, 0), Vector3(1, -1e-4, 0) }, Variant() },
		{ Plane(0, 1, 0, 0), "intersects_ray", { Vector3(3e38, 2, 0), Vector3(-3e38, -1, 0) }, Vector3(-3e38, 0, 0) },
		{ Plane(1, 0, 0, 1), "intersect_3", { Plane(0, 1, 0, 2), Plane(0, 0, 1, 3) }, Vector3(1, 2, 3) },
		{ Plane(1, 0, 0, 1), "intersect_3", { Plane(1, 0, 0, 2), Plane(0, 0, 1, 3) }, Variant() },
		{ Quat(1, 2, 3, 4), "inverse", {}, Quat(-1, -2, -3, 4) },
		{ Quat(1, 2, 3, 4), "length_squared", {}, real(30) },
		{ Quat(0, 0, 0, 1), "dot", { Quat(0, 0, 0, 1) }, real(1) },
		{ Matrix3(1, 2, 3, 0, 1, 4, 5, 6, 0), "determinant", {}, real(1) },
		{ Matrix3(1, 2, 3, 0, 1, 4, 5, 6, 0), "xform", { Vector3(1, 0, 0) }, Vector3(1, 0, 5) },
		{ Matrix3(1, 2, 3, 0, 1, 4, 5, 6, 0), "xform_inv", { Vector3(1, 0, 0) }, Vector3(1, 2, 3) },
		{ Matrix3(1, 2, 3, 0, 1, 4, 5, 6, 0), "tdotx", { Vector3(1, 1, 1) }, real(6) },
		{ Matrix3(1, 2, 3, 0, 1, 4, 5, 6, 0), "transposed", {}, Matrix3(1, 0, 5, 2, 1, 6, 3, 4, 0) },
		{ Matrix3(), "scaled", { Vector3(2, 3, 4) }, Matrix3(2, 0, 0, 0, 3, 0, 0, 0, 4) },
		{ Matrix3(), "get_orthogonal_index", {}, 0 },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), "has_point", { Vector3(1, 1, 1) }, true },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), "intersects", { AABB(Vector3(1, 0, 0), Vector3(1, 1, 1)) }, false },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), "intersection", { AABB(Vector3(1, 0, 0), Vector3(1, 1, 1)) }, AABB(Vector3(1, 0, 0), Vector3(0, 1, 1)) },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), "encloses", { AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)) }, false },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), "get_endpoint", { 5 }, Vector3(1, 0, 1) },
		{ AABB(Vector3(0, 0, 0), Vector3(2, 1, 1)), "get_support", { Vector3(1, 0, -1) }, Vector3(0, 1, 1) },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 2, 2)), "get_longest_axis_index", {}, 1 },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 2, 2)), "get_longest_axis", {}, Vector3(0, 1, 0) },
		{ AABB(Vector3(0, 0, 0), Vector3(2, 1, 1)), "get_shortest_axis_index", {}, 1 },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 2, 3)), "get_area", {}, real(6) },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 0, 1)), "has_no_area", {}, true },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 0, 1)), "has_no_surface", {}, false },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), "expand", { Vector3(2, -1, 0) }, AABB(Vector3(0, -1, 0), Vector3(2, 2, 1)) },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), "grow", { 1 }, AABB(Vector3(-1, -1, -1), Vector3(3, 3, 3)) },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), "intersects_segment", { Vector3(-1, 0.5, 0.5), Vector3(2, 0.5, 0.5) }, true },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), "intersects_plane", { Plane(1, 0, 0, 0.5) }, true },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), "intersects_plane", { Plane(1, 0, 0, 5) }, false },
		{ Transform(), "xform", { 5 }, Variant() },
		{ Transform(Matrix3(), Vector3(0, 3, 0)), "xform", { Plane(0, 1, 0, 2) }, Plane(0, 1, 0, 5) },
		{ Transform(Matrix3(), Vector3(0, 3, 0)), "xform_inv", { Plane(0, 1, 0, 5) }, Plane(0, 1, 0, 2) },
		{ Transform(Matrix3(), Vector3(0, 3, 0)), "xform", { Vector3(1, 1, 1) }, Vector3(1, 4, 1) },
		{ Transform(Matrix3(), Vector3(0, 3, 0)), "xform_inv", { Vector3(1, 4, 1) }, Vector3(1, 1, 1) },
		{ Transform(Matrix3(), Vector3(0, 3, 0)), "xform", { AABB(Vector3(), Vector3(1, 1, 1)) }, AABB(Vector3(0, 3, 0), Vector3(1, 1, 1)) },
		{ Transform(Matrix3(), Vector3(0, 3, 0)), "xform_inv", { AABB(Vector3(0, 3, 0), Vector3(1, 1, 1)) }, AABB(Vector3(), Vector3(1, 1, 1)) },
		{ Transform(Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3(1, 0, 0)), "translated", { Vector3(1, 1, 1) }, Transform(Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3(3, 2, 2)) },
		{ Transform(Matrix3(), Vector3(1, 2, 3)), "scaled", { Vector3(2, 2, 2) }, Transform(Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3(2, 4, 6)) },
		{ Transform(Matrix3(), Vector3(1, 2, 3)), "inverse", {}, Transform(Matrix3(), Vector3(-1, -2, -3)) },
		// Color, RID, NodePath.
		{ Color(1, 1, 1, 1), "to_ARGB32", {}, -1 },
		{ Color(0, 0, 1, 0), "to_32", {}, 255 },
		{ Color(0.5, 0, 0, 0), "to_32", {}, 127 * 65536 },
		{ Color(1, 0, 0, 1), "to_html", {}, "ffff0000" },
		{ Color(1, 0, 0, 1), "to_html", { false }, "ff0000" },
		{ Color(1.5, -1, 0, 1), "to_html", { false }, "ff0000" },
		{ Color(1, 0, 0, 1), "blend", { Color(0, 0, 1, 0.5) }, Color(0.5, 0, 0.5, 1) },
		{ Color(0, 0, 0, 0), "blend", { Color(1, 1, 1, 0) }, Color(0, 0, 0, 0) },
		{ Color(0.2, 0.7, 1, 1), "inverted", {}, Color(1 - 0.2f, 1 - 0.7f, 0, 1) },
		{ Color(0, 0, 0, 1), "linear_interpolate", { Color(1, 1, 1, 0), 0.25 }, Color(0.25, 0.25, 0.25, 0.75) },
		{ Color(0, 0, 0, 1), "linear_interpolate", { "#ffffff", 1 }, Color(1, 1, 1, 1) },
		{ Color(0.3, 0.3, 0.3, 1), "gray", {}, real((0.3f + 0.3f + 0.3f) * 0.3333333333333333) },
		{ RID(), "get_id", {}, 0 },
		{ NodePath(), "get_name_count", {}, 0 },
		{ NodePath(), "is_absolute", {}, false },
		{ NodePath(), "is_empty", {}, true },
		{ NodePath("/a/b:c:d"), "get_name", { 1 }, "b" },
		{ NodePath("/a/b:c:d"), "get_subname", { 0 }, "c" },
		{ NodePath("/a/b:c:d"), "get_subname_count", {}, 1 },
		{ NodePath("/a/b:c:d"), "get_property", {}, "d" },
		{ NodePath("/a/b:c:d"), "is_absolute", {}, true },
		// Containers.
		{ arr({ 1.0 }), "find", { 1 }, -1 },
		{ arr({ 1, 2, 1 }), "find", { 1 }, 0 },
		// From 5381: one step for the array, then one per element hash.
		{ arr({ 1, 2 }), "hash", {}, (int)((5381u * 33u * 33u + 1u) * 33u + 2u) },
		{ arr({}), "is_shared", {}, false },
		{ Dictionary(), "keys", {}, Array() },
		{ raw({ 65, 0, 66 }), "get_string_from_ascii", {}, "A" },
		{ raw({}), "get_string_from_ascii", {}, "" },
		{ raw({ 0xC3, 0xA9 }), "get_string_from_utf8", {}, String::chr(0xE9) },
		{ raw({ 0xEF, 0xBB, 0xBF, 0x41 }), "get_string_from_utf8", {}, "A" },
		{ raw({ 0x41, 0, 0x42 }), "get_string_from_utf8", {}, "A" },
		{ raw({ 200 }), "get", { 0 }, 200 },
		{ Variant(dv<real_t>({ 0.1f })), "get", { 0 }, real(0.1f) },
		{ Variant(dv<String>({ "x", "y" })), "get", { 1 }, "y" },
		{ Variant(dv<Vector3>({ Vector3(1, 2, 3) })), "size", {}, 1 },
	};
	// The checks in this loop are non-fatal, so one failing row does not hide the rows after it.
	// Each message names the method and the receiver, since the rows share one test.
	for (const Case &c : cases) {
		CallResult r = call(c.self, c.method, c.args);
		EXPECT_EQ(r.error.error, CE::CALL_OK) << c.method << " on " << text(c.self);
		// The comparison is exact. Expected values are therefore either numbers that a float holds
		// exactly or the result of the same float arithmetic, such as 1 - 0.2f for an inverted red
		// of 0.2.
		EXPECT_TRUE(r.ret == c.expected) << c.method << " on " << text(c.self) << ": " << text(r.ret) << ", expected " << text(c.expected);
	}
}

// Results checked with a tolerance: trigonometry and interpolation.
TEST_F(VariantBuiltins, MethodResultsNearly) {
	// A positive quarter turn takes +y to +x, matching atan2, which measures the angle from +y
	// towards +x. The cosine of a float near half of pi is tiny but not zero, so y needs the
	// tolerance.
	Vector2 v = call(Vector2(0, 1), "rotated", { Math_PI / 2 }).ret;
	EXPECT_NEAR(v.x, 1, 1e-6);
	EXPECT_NEAR(v.y, 0, 1e-6);
	v = call(Vector2(0, 1), "rotated", { 1 }).ret; // an int where a float is declared
	// Starting from (0, 1), the x component after a turn is the sine of the angle, here one
	// radian.
	EXPECT_NEAR(v.x, std::sin(1.0), 1e-6);

	// Half way to a quarter turn is an eighth of a turn about the same axis.
	const Quat quarter(Vector3(0, 1, 0), Math_PI / 2);
	Quat q = call(Quat(0, 0, 0, 1), "slerp", { quarter, 0.5 }).ret;
	EXPECT_NEAR(q.y, Quat(Vector3(0, 1, 0), Math_PI / 4).y, 1e-6);
	// A quaternion stores the cosine of half its angle in w. Half of the quarter turn is pi / 4,
	// so w is the cosine of pi / 8, about 0.924.
	EXPECT_NEAR(q.w, std::cos(Math_PI / 8), 1e-6);

	// The library's own axis-angle rotation, whatever its sense.
	Vector3 p = call(Vector3(1, 0, 0), "rotated", { Vector3(0, 0, 1), Math_PI / 2 }).ret;
	EXPECT_NEAR(p.y, Matrix3(Vector3(0, 0, 1), Math_PI / 2).xform(Vector3(1, 0, 0)).y, 1e-6);
	// Comparing with the library's own matrix would also pass if both left the vector alone. This
	// check makes sure that it really moved a full quarter turn, in either direction.
	EXPECT_NEAR(std::fabs(p.y), 1, 1e-6);

	// Each colour channel moves by one half and wraps at 1: 0.2 becomes 0.7, 0.7 becomes 1.2 and
	// then 0.2, and 1 becomes 1.5 and then 0.5.
	Color c = call(Color(0.2, 0.7, 1, 1), "contrasted").ret;
	EXPECT_NEAR(c.r, 0.7, 1e-6);
	EXPECT_NEAR(c.g, 0.2, 1e-6);
	EXPECT_NEAR(c.b, 0.5, 1e-6);

	// Normalizing a zero quaternion divides zero by a zero length and gives NaN, unlike the vector
	// kinds, whose zero stays zero. NaN is not equal to itself, so this case cannot be a row of
	// the exact table.
	Quat nan_q = call(Quat(0, 0, 0, 0), "normalized").ret;
	EXPECT_TRUE(std::isnan(nan_q.x));
}

// The refusals of Variant::call: each leaves the result Nil and fills only
// the fields its outcome names.
TEST_F(VariantBuiltins, CallErrors) {
	// Rows cover an unknown method name for the kind, including one that differs only in case,
	// then a bad number of arguments, then an argument that does not convert to the declared kind.
	struct Case {
		Variant self;
		const char *method;
		std::vector<Variant> args;
		// The outcome decides what the next field means. For too few arguments it is the smallest
		// count accepted: find declares two with one default, so it reports 1. For too many it is
		// the largest count accepted, 2 for find and 0 for length. For an invalid argument it is
		// the zero-based position, so a bad second argument of insert gives 1.
		CE::Error error;
		int argument; // -99: left as the caller set it
		// The declared kind that the argument failed to convert to. It is meaningful for an
		// invalid argument and stays Nil for the other outcomes.
		Variant::Type expected;
	} cases[] = {
		{ 5, "find", { "a" }, CE::CALL_INVALID_METHOD, -99, Variant::NIL },
		{ Variant(), "size", {}, CE::CALL_INVALID_METHOD, -99, Variant::NIL },
		{ "abc", "FIND", { "a" }, CE::CALL_INVALID_METHOD, -99, Variant::NIL },
		{ "abc", "find", {}, CE::CALL_TOO_FEW_ARGUMENTS, 1, Variant::NIL },
		{ "abc", "find", { "a", 0, 0 }, CE::CALL_TOO_MANY_ARGUMENTS, 2, Variant::NIL },
		{ "abc", "length", { 1 }, CE::CALL_TOO_MANY_ARGUMENTS, 0, Variant::NIL },
		{ "abc", "substr", { 1 }, CE::CALL_TOO_FEW_ARGUMENTS, 2, Variant::NIL },
		{ "abc", "find", { Vector2() }, CE::CALL_INVALID_ARGUMENT, 0, Variant::STRING },
		{ Vector2(), "rotated", { Vector2() }, CE::CALL_INVALID_ARGUMENT, 0, Variant::REAL },
		{ Vector2(), "distance_to", { "x" }, CE::CALL_INVALID_ARGUMENT, 0, Variant::VECTOR2 },
		{ "abc", "insert", { 0, Vector2() }, CE::CALL_INVALID_ARGUMENT, 1, Variant::STRING },
		// A default of a kind that does not convert to the argument's.
		{ Image(), "load", {}, CE::CALL_INVALID_ARGUMENT, 0, Variant::STRING },
		{ Image(), "get_rect", {}, CE::CALL_INVALID_ARGUMENT, 0, Variant::RECT2 },
		{ Image(), "blit_rect", { Image(), Rect2() }, CE::CALL_INVALID_ARGUMENT, 2, Variant::VECTOR2 },
		// No declared argument, one stored default: only a call without any.
		{ Image(), "decompressed", { 1 }, CE::CALL_TOO_MANY_ARGUMENTS, 0, Variant::NIL },
	};
	for (const Case &c : cases) {
		CallResult r = call(c.self, c.method, c.args);
		EXPECT_EQ(r.error.error, c.error) << c.method << " on " << text(c.self);
		// The marker from the call helper shows up here for an unknown method: -99 means that the
		// refusal left the field alone.
		EXPECT_EQ(r.error.argument, c.argument) << c.method;
		EXPECT_EQ(r.error.expected, c.expected) << c.method;
		EXPECT_EQ(r.ret.get_type(), Variant::NIL) << c.method;
	}

	// A negative count is refused, not read before the argument array.
	Variant s = "abc";
	CE err;
	// The argument array is null as well, so code that went on to read arguments would dereference
	// it.
	EXPECT_TRUE(s.call("find", nullptr, -1, err) == Variant());
	EXPECT_EQ(err.error, CE::CALL_TOO_FEW_ARGUMENTS);
	Variant img = Image();
	// With no declared argument and one stored default, declared minus defaulted is 0 - 1 = -1. A
	// count of -1 is not below that, so comparing with this difference alone would let it through;
	// the negative count has to be refused as such.
	img.call("decompressed", nullptr, -1, err);
	EXPECT_EQ(err.error, CE::CALL_TOO_FEW_ARGUMENTS);
}

// An argument declared Nil takes any kind, Nil included.
TEST_F(VariantBuiltins, NilArgumentTakesAnyKind) {
	// Nil is a real element here, so the array ends up with one entry, not with none.
	EXPECT_TRUE(after(arr({}), "push_back", { Variant() }) == Variant(arr({ Variant() })));
	EXPECT_TRUE(after(arr({}), "append", { Vector2(1, 2) }) == Variant(arr({ Vector2(1, 2) })));
	// An Image as a key is an unusual choice made to show that the argument's kind is not checked.
	// The test looks at the acceptance, not at the answer.
	EXPECT_EQ(call(Dictionary(), "has", { Image() }).error.error, CE::CALL_OK);
}

TEST_F(VariantBuiltins, InPlaceMethodsChangeTheCallersValue) {
	// Growing an array fills the new places with Nil.
	EXPECT_TRUE(after(arr({ 1 }), "resize", { 3 }) == Variant(arr({ 1, Variant(), Variant() })));
	// An index equal to the size is accepted by insert and appends. One past that is refused, as
	// ReportedInsideAcceptedCalls checks.
	EXPECT_TRUE(after(arr({ 1, 2 }), "insert", { 2, 3 }) == Variant(arr({ 1, 2, 3 })));
	// erase takes a value and removes its first match, leaving the later 1 in place; remove,
	// further down, takes an index.
	EXPECT_TRUE(after(arr({ 1, 2, 1 }), "erase", { 1 }) == Variant(arr({ 2, 1 })));
	EXPECT_TRUE(after(arr({ 3, 1, 2 }), "sort") == Variant(arr({ 1, 2, 3 })));
	EXPECT_TRUE(after(arr({ 1, 2, 3 }), "invert") == Variant(arr({ 3, 2, 1 })));
	EXPECT_TRUE(after(arr({ 1, 2, 3 }), "remove", { 0 }) == Variant(arr({ 2, 3 })));
	EXPECT_TRUE(after(arr({ 1 }), "clear") == Variant(arr({})));
	// A byte array keeps the low eight bits of the number: 256 is stored as 0, and 300 as 300 -
	// 256 = 44. No range error is raised for either.
	EXPECT_TRUE(after(raw({ 1, 2 }), "set", { 0, 256 }) == raw({ 0, 2 }));
	EXPECT_TRUE(after(raw({ 1, 2 }), "set", { 0, 300 }) == raw({ 44, 2 }));
	EXPECT_TRUE(after(raw({}), "push_back", { 7 }) == raw({ 7 }));
	EXPECT_TRUE(after(Variant(DVector<int>()), "push_back", { 9 }) == Variant(dv<int>({ 9 })));
	EXPECT_TRUE(after(Variant(dv<String>({ "a" })), "set", { 0, "b" }) == Variant(dv<String>({ "b" })));
	// Elements convert to the array's kind on the way in, so a text that names a colour is stored
	// as a Color.
	EXPECT_TRUE(after(Variant(dv<Color>({})), "push_back", { "#ff0000" }) == Variant(dv<Color>({ Color(1, 0, 0, 1) })));

	Dictionary d;
	d[1] = 2;
	Variant dv_ = d;
	// Keys match by kind as well as by number: the entry stored under the int 1 is not found under
	// the float 1.0.
	EXPECT_TRUE(call(dv_, "has", { 1 }).ret == Variant(true));
	EXPECT_TRUE(call(dv_, "has", { 1.0 }).ret == Variant(false));
	Variant erased = after(dv_, "erase", { 1 });
	EXPECT_TRUE(call(erased, "empty").ret == Variant(true));
	// parse_json fills the receiver itself, so the parsed content is read from the value that
	// after returns and not from the method's result.
	Variant parsed = after(Dictionary(), "parse_json", { "{\"a\": 1}" });
	EXPECT_TRUE(call(parsed, "size").ret == Variant(1));
	EXPECT_TRUE(call(Dictionary(), "parse_json", { "" }).ret == Variant(0));
	// Two separately built dictionaries hash by identity, not contents.
	EXPECT_FALSE(call(Dictionary(), "hash").ret == call(Dictionary(), "hash").ret);
}

// Grown typed arrays read as zeroes, never as the pool's stale bytes.
TEST_F(VariantBuiltins, PoolResizeZeroesNewElements) {
	// Shrinking to one element and growing back to four is what makes the check meaningful,
	// because the places that reappear held 2, 3 and 4 before and the memory may still contain
	// them.
	Variant ints = Variant(dv<int>({ 1, 2, 3, 4 }));
	ints = after(ints, "resize", { 1 });
	ints = after(ints, "resize", { 4 });
	EXPECT_TRUE(ints == Variant(dv<int>({ 1, 0, 0, 0 })));
	// The byte array grows beyond its first length of two, so the result covers a place that was
	// used before and one that was not.
	Variant bytes = after(raw({ 9, 9 }), "resize", { 1 });
	EXPECT_TRUE(after(bytes, "resize", { 3 }) == raw({ 9, 0, 0 }));
	Variant reals = after(Variant(dv<real_t>({ 5 })), "resize", { 2 });
	EXPECT_TRUE(reals == Variant(dv<real_t>({ 5, 0 })));
}

// Bad data inside an accepted call: reported, CALL_OK, the neutral result.
TEST_F(VariantBuiltins, ReportedInsideAcceptedCalls) {
	// In these rows the arguments have acceptable kinds but values the method cannot use, such as
	// an index just past the end or a matrix with determinant 0. The caller sees no call error, so
	// the captured report is the sole sign of the problem.
	struct Case {
		Variant self;
		const char *method;
		std::vector<Variant> args;
		Variant expected;
		// The full text of the first report, compared exactly. Rewording an error macro or
		// renaming a parameter that it prints changes these strings.
		const char *report;
	} cases[] = {
		{ "abc", "ord_at", { 3 }, 0, "Index p_idx out of size (length())." },
		{ "abc", "ord_at", { -1 }, 0, "Index p_idx out of size (length())." },
		{ AABB(), "get_endpoint", { 8 }, Vector3(), "Method/Function Failed, returning: Vector3()" },
		{ AABB(), "get_endpoint", { -1 }, Vector3(), "Method/Function Failed, returning: Vector3()" },
		{ Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0), "inverse", {}, Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0), "Condition ' det == 0 ' is true." },
		{ NodePath(), "get_name", { 0 }, "", "Condition ' !data ' is true. returned: StringName()" },
		{ NodePath("a"), "get_name", { 1 }, "", "Index p_idx out of size (data->path.size())." },
		{ Image(), "converted", { 23 }, Image(), "Index p_new_format out of size (FORMAT_MAX)." },
		{ Image(), "converted", { -1 }, Image(), "Index p_new_format out of size (FORMAT_MAX)." },
		{ raw({ 1 }), "get", { 1 }, 0, "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux" },
		{ Variant(dv<String>({ "a" })), "get", { -1 }, "", "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux" },
		{ arr({}), "sort_custom", { Variant((Object *)nullptr), "f" }, Variant(), "Parameter ' p_obj ' is null." },
	};
	for (const Case &c : cases) {
		// Created inside the loop so that each row starts with no reports and cannot pass on those
		// of the row before.
		ErrorCapture errors;
		CallResult r = call(c.self, c.method, c.args);
		EXPECT_EQ(r.error.error, CE::CALL_OK) << c.method;
		EXPECT_TRUE(r.ret == c.expected) << c.method << ": " << text(r.ret);
		// Stops the test when nothing was reported, because reading the first entry of an empty
		// list would be invalid. More than one report is allowed, since a lower layer may add its
		// own.
		ASSERT_GE(errors.count(), 1u) << c.method;
		EXPECT_EQ(errors.texts()[0], c.report) << c.method;
	}

	// One capture covers the four refused changes below. Each must leave the receiver as it was
	// and report exactly once, which the final count of four confirms.
	ErrorCapture errors;
	// Index 2 is refused because an array of one element accepts 0 and 1 for insert. For remove,
	// next, 1 is already past the end.
	EXPECT_TRUE(after(arr({ 1 }), "insert", { 2, 5 }) == Variant(arr({ 1 })));
	EXPECT_TRUE(after(arr({ 1 }), "remove", { 1 }) == Variant(arr({ 1 })));
	EXPECT_TRUE(after(raw({ 1 }), "set", { -1, 5 }) == raw({ 1 }));
	EXPECT_TRUE(after(raw({ 1 }), "set", { 1, 5 }) == raw({ 1 }));
	EXPECT_EQ(errors.count(), 4u);
}

TEST_F(VariantBuiltins, ImageMethods) {
	// A new image reads as transparent black, so the single pixel painted later is easy to tell
	// apart from the rest.
	Image img(2, 2, false, Image::FORMAT_RGBA);
	Variant v = img;
	EXPECT_TRUE(call(v, "get_width").ret == Variant(2));
	EXPECT_TRUE(call(v, "get_format").ret == Variant(Image::FORMAT_RGBA));
	EXPECT_TRUE(call(v, "empty").ret == Variant(false));
	EXPECT_TRUE(call(Image(), "empty").ret == Variant(true));

	// put_pixel writes the value in place; a copy taken before keeps its pixels.
	Variant before = v;
	// after works on its own copy, so the changed image has to be assigned back to v for the
	// checks that follow.
	v = after(v, "put_pixel", { 1, 0, Color(1, 0, 0, 1) });
	EXPECT_TRUE(call(v, "get_pixel", { 1, 0 }).ret == Variant(Color(1, 0, 0, 1)));
	EXPECT_TRUE(call(before, "get_pixel", { 1, 0 }).ret == Variant(Color(0, 0, 0, 0)));
	// Only the pixel at (1, 0) has any alpha, so the used area is a one by one rectangle at that
	// place.
	EXPECT_TRUE(call(v, "get_used_rect").ret == Variant(Rect2(1, 0, 1, 1)));
	// Two by two pixels at four bytes each give 16 bytes.
	EXPECT_EQ(((DVector<uint8_t>)call(v, "get_data").ret).size(), 16);

	Image part = call(v, "get_rect", { Rect2(1, 0, 1, 1) }).ret;
	EXPECT_EQ(part.get_width(), 1);
	// The part has its own coordinates: what was pixel (1, 0) in the source is (0, 0) here.
	EXPECT_TRUE(part.get_pixel(0, 0) == Color(1, 0, 0, 1));
	Image big = call(v, "resized", { 4, 4 }).ret;
	EXPECT_EQ(big.get_width(), 4);
	// A number that names no compression mode leaves the copy as it was.
	for (int mode : { 4, 112, -1 }) {
		Image same = call(v, "compressed", { mode }).ret;
		EXPECT_EQ(same.get_format(), Image::FORMAT_RGBA) << mode;
	}
	Image rgb = call(v, "converted", { Image::FORMAT_RGB }).ret;
	EXPECT_EQ(rgb.get_format(), Image::FORMAT_RGB);
	// The failure to save comes back as the method's ordinary return value, an error code, and not
	// through the call's error record.
	EXPECT_TRUE(call(Image(), "save_png", { "/nonexistent/x.png" }).ret == Variant(ERR_UNAVAILABLE));

	Variant dest = Image(2, 2, false, Image::FORMAT_RGBA);
	// The whole source is copied to the origin, so the red pixel keeps its position. The
	// destination must be reassigned, as with put_pixel.
	dest = after(dest, "blit_rect", { v, Rect2(0, 0, 2, 2), Vector2(0, 0) });
	EXPECT_TRUE(call(dest, "get_pixel", { 1, 0 }).ret == Variant(Color(1, 0, 0, 1)));
}

TEST_F(VariantBuiltins, InputEventMethods) {
	// Creates the singleton only when there is none yet. im stays null when the map belongs to
	// someone else, and that decides at the end whether this test deletes it.
	InputMap *im = InputMap::get_singleton() ? nullptr : memnew(InputMap);
	InputMap::get_singleton()->add_action("jump");
	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.scancode = 32;
	key.key.pressed = true;
	key.key.echo = true;
	// Registered while the echo flag is set, so the event tested below is the same one that the
	// action holds.
	InputMap::get_singleton()->action_add_event("jump", key);

	Variant ev = key;
	EXPECT_TRUE(call(ev, "is_pressed").ret == Variant(true));
	EXPECT_TRUE(call(ev, "is_echo").ret == Variant(true));
	// An echo still counts as belonging to the action. It is the pressed query, just below, that
	// leaves repeats out.
	EXPECT_TRUE(call(ev, "is_action", { "jump" }).ret == Variant(true));
	EXPECT_TRUE(call(ev, "is_action_pressed", { "jump" }).ret == Variant(false)); // an echo
	EXPECT_TRUE(call(ev, "is_action_released", { "jump" }).ret == Variant(false));
	{
		// The inner scope limits the capture to the lookup of an action that was not added. The
		// answer is false and the report names the action.
		ErrorCapture errors;
		EXPECT_TRUE(call(ev, "is_action", { "fly" }).ret == Variant(false));
		ASSERT_GE(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].detail, "Request for nonexistent InputMap action: fly");
	}

	// Turns a copy of the key event into an action event, leaving ev as it was. The pressed state
	// comes from the second argument, and the echo flag of the key does not carry over, so
	// is_action_pressed is now true.
	Variant act = after(ev, "set_as_action", { "jump", true });
	EXPECT_TRUE(call(act, "is_pressed").ret == Variant(true));
	EXPECT_TRUE(call(act, "is_echo").ret == Variant(false));
	EXPECT_EQ(((InputEvent)act).type, InputEvent::ACTION);
	// The event stores the action's numeric id, so it has to be compared with the id that the map
	// gave to the name.
	EXPECT_EQ(((InputEvent)act).action.action, InputMap::get_singleton()->get_action_id("jump"));
	EXPECT_TRUE(call(act, "is_action_pressed", { "jump" }).ret == Variant(true));

	// Erased even when the map existed before the test, so that a shared singleton is not left
	// with an extra action.
	InputMap::get_singleton()->erase_action("jump");
	if (im) {
		memdelete(im);
	}
}

// The number of arguments picks the form: none gives the kind's default, one converts or copies,
// and more are matched against that kind's constructors. The defaults are not all zero: a Quat
// starts as the identity with w at 1 and a Color is opaque black.
TEST_F(VariantBuiltins, Construct) {
	struct Case {
		Variant::Type type;
		std::vector<Variant> args;
		// Some results need working out. Three vectors become the columns of a Matrix3, so (1, 2,
		// 3) supplies the first entry of each row. A plane keeps the normal it is given without
		// normalizing it. Points that share y = 1 give Plane(0, 1, 0, 1), while three points on
		// one line span no plane and give all zeroes. Turning a Transform into a Matrix32 drops z.
		Variant expected;
	} cases[] = {
		{ Variant::VECTOR2, {}, Vector2() },
		{ Variant::QUAT, {}, Quat(0, 0, 0, 1) },
		{ Variant::COLOR, {}, Color(0, 0, 0, 1) },
		{ Variant::MATRIX32, {}, Matrix32() },
		{ Variant::STRING, {}, "" },
		{ Variant::INT, {}, 0 },
		{ Variant::VECTOR2, { 1, 2 }, Vector2(1, 2) },
		{ Variant::VECTOR2, { Vector2(3, 4) }, Vector2(3, 4) },
		{ Variant::INT, { "42" }, 42 },
		{ Variant::REAL, { 2 }, 2.0 },
		{ Variant::BOOL, { 1.5 }, true },
		{ Variant::COLOR, { "#ff0000" }, Color(1, 0, 0, 1) },
		{ Variant::COLOR, { (int)0x00ff00ff }, Color::hex(0x00ff00ff) },
		{ Variant::COLOR, { 0.5, 0.25, 1 }, Color(0.5, 0.25, 1, 1) },
		{ Variant::COLOR, { 0.5, 0.25, 1, 0 }, Color(0.5, 0.25, 1, 0) },
		{ Variant::MATRIX32, { Transform(Matrix3(), Vector3(1, 2, 3)) }, Matrix32(Vector2(1, 0), Vector2(0, 1), Vector2(1, 2)) },
		{ Variant::TRANSFORM, { Quat(0, 0, 0, 1) }, Transform() },
		{ Variant::NIL, { 5 }, Variant() },
		{ Variant::NODE_PATH, { "a/b" }, NodePath("a/b") },
		{ Variant::ARRAY, { Variant(dv<int>({ 1 })) }, Variant(arr({ 1 })) },
		{ Variant::INT_ARRAY, { Variant(arr({ 2 })) }, Variant(dv<int>({ 2 })) },
		{ Variant::RECT2, { Vector2(1, 2), Vector2(3, 4) }, Rect2(1, 2, 3, 4) },
		{ Variant::RECT2, { 1, 2, 3, 4 }, Rect2(1, 2, 3, 4) },
		{ Variant::VECTOR3, { 1, 2, 3 }, Vector3(1, 2, 3) },
		{ Variant::PLANE, { 0, 2, 0, 1 }, Plane(0, 2, 0, 1) },
		{ Variant::PLANE, { Vector3(0, 2, 0), 3 }, Plane(0, 2, 0, 3) },
		{ Variant::PLANE, { Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(0, 1, 1) }, Plane(0, 1, 0, 1) },
		{ Variant::PLANE, { Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2) }, Plane(0, 0, 0, 0) },
		{ Variant::QUAT, { 1, 2, 3, 4 }, Quat(1, 2, 3, 4) },
		{ Variant::_AABB, { Vector3(1, 2, 3), Vector3(4, 5, 6) }, AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)) },
		{ Variant::MATRIX3, { Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9) }, Matrix3(1, 4, 7, 2, 5, 8, 3, 6, 9) },
		{ Variant::MATRIX32, { Vector2(1, 2), Vector2(3, 4), Vector2(5, 6) }, Matrix32(Vector2(1, 2), Vector2(3, 4), Vector2(5, 6)) },
		{ Variant::MATRIX32, { 0, Vector2(5, 6) }, Matrix32(Vector2(1, 0), Vector2(0, 1), Vector2(5, 6)) },
		{ Variant::TRANSFORM, { Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(7, 8, 9) }, Transform(Matrix3(), Vector3(7, 8, 9)) },
		{ Variant::TRANSFORM, { Matrix3(), Vector3(7, 8, 9) }, Transform(Matrix3(), Vector3(7, 8, 9)) },
	};
	for (const Case &c : cases) {
		CE err;
		Variant v = construct(c.type, c.args, &err);
		// The argument count is part of the message because several rows build the same kind by
		// different forms.
		EXPECT_EQ(err.error, CE::CALL_OK) << u8(Variant::get_type_name(c.type)) << " from " << c.args.size();
		EXPECT_TRUE(v == c.expected) << u8(Variant::get_type_name(c.type)) << ": " << text(v) << ", expected " << text(c.expected);
	}

	CE err;
	// Nil converts to an OBJECT value that refers to nothing. The kind is checked separately
	// because the result must not be Nil itself.
	EXPECT_EQ(construct(Variant::OBJECT, { Variant() }, &err).get_type(), Variant::OBJECT);
	EXPECT_EQ(err.error, CE::CALL_OK);
	Matrix3 axis_angle = construct(Variant::MATRIX3, { Vector3(0, 0, 1), Math_PI / 2 });
	// The vector and number form means an axis and an angle, so the result must match the
	// library's constructor with those arguments exactly.
	EXPECT_TRUE(axis_angle == Matrix3(Vector3(0, 0, 1), Math_PI / 2));
	Quat qa = construct(Variant::QUAT, { Vector3(0, 1, 0), Math_PI });
	EXPECT_TRUE(qa == Quat(Vector3(0, 1, 0), Math_PI));
	// A half turn has a half angle of pi / 2, whose sine is 1, and all of it lies on the y axis.
	EXPECT_NEAR(std::fabs(qa.y), 1, 1e-6);
}

// A count that no form of the kind accepts is an invalid method and leaves the argument field
// alone. A fitting count with an unsuitable kind is an invalid argument, with its zero-based
// position and the kind that was wanted: (1, Vector2, 3) for a Vector3 gives position 1 and REAL.
TEST_F(VariantBuiltins, ConstructErrors) {
	struct Case {
		Variant::Type type;
		std::vector<Variant> args;
		CE::Error error;
		int argument;
		Variant::Type expected;
	} cases[] = {
		{ Variant::VECTOR2, { 1, 2, 3 }, CE::CALL_INVALID_METHOD, -99, Variant::NIL },
		{ Variant::VECTOR2, { 1 }, CE::CALL_INVALID_METHOD, -99, Variant::NIL },
		{ Variant::STRING, { 1, 2 }, CE::CALL_INVALID_METHOD, -99, Variant::NIL },
		{ Variant::RECT2, { Vector2(), 1 }, CE::CALL_INVALID_ARGUMENT, 1, Variant::VECTOR2 },
		{ Variant::VECTOR3, { 1, Vector2(), 3 }, CE::CALL_INVALID_ARGUMENT, 1, Variant::REAL },
	};
	for (const Case &c : cases) {
		CE err;
		// Set here by hand because the construct helper, unlike call, does not prepare the error
		// record.
		err.argument = -99;
		Variant v = construct(c.type, c.args, &err);
		EXPECT_EQ(err.error, c.error) << u8(Variant::get_type_name(c.type));
		EXPECT_EQ(err.argument, c.argument);
		EXPECT_EQ(err.expected, c.expected);
		EXPECT_EQ(v.get_type(), Variant::NIL);
	}

	ErrorCapture errors;
	CE err;
	// 29 lies outside the range of kinds. The number is checked before anything is looked up by
	// it, so the call returns Nil with one report.
	EXPECT_EQ(Variant::construct(Variant::Type(29), nullptr, 0, err).get_type(), Variant::NIL);
	EXPECT_EQ(err.error, CE::CALL_INVALID_METHOD);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Index p_type out of size (VARIANT_MAX).");
	EXPECT_EQ(errors.get()[0].function, "construct");
	// As with methods, a negative count comes with a null array, so it must be refused before any
	// argument is read.
	Variant::construct(Variant::VECTOR2, nullptr, -1, err);
	EXPECT_EQ(err.error, CE::CALL_INVALID_METHOD);
}

// Flattens each entry into text such as Rect2(Vector2 pos, Vector2 size) -> Rect2, so that names,
// kinds and order can be compared in one step. The order of the list is kept.
std::vector<std::string> signatures(const List<MethodInfo> &p_list) {
	std::vector<std::string> out;
	for (const List<MethodInfo>::Element *E = p_list.front(); E; E = E->next()) {
		std::string s = u8(E->get().name) + "(";
		for (const List<PropertyInfo>::Element *A = E->get().arguments.front(); A; A = A->next()) {
			// The separator depends on whether another argument follows, so the last one gets none
			// and an empty list prints as a bare pair of brackets.
			s += u8(Variant::get_type_name(A->get().type)) + " " + u8(A->get().name) + (A->next() ? ", " : "");
		}
		out.push_back(s + ") -> " + u8(Variant::get_type_name(E->get().return_val.type)));
	}
	return out;
}

TEST_F(VariantBuiltins, ConstructorList) {
	List<MethodInfo> rect;
	Variant::get_constructor_list(Variant::RECT2, &rect);
	// Compared as a vector, so the order in which the constructors are listed is part of the
	// check.
	EXPECT_EQ(signatures(rect), (std::vector<std::string>{ "Rect2(Vector2 pos, Vector2 size) -> Rect2", "Rect2(float x, float y, float width, float height) -> Rect2" }));
	List<MethodInfo> ints;
	Variant::get_constructor_list(Variant::INT, &ints);
	// The conversions appear as constructors with one argument named from, one for each source
	// kind.
	EXPECT_EQ(signatures(ints), (std::vector<std::string>{ "int(bool from) -> int", "int(float from) -> int", "int(String from) -> int" }));

	ErrorCapture errors;
	List<MethodInfo> none;
	Variant::get_constructor_list(Variant::Type(29), &none);
	// A kind out of range adds nothing to the caller's list and leaves one report.
	EXPECT_EQ(none.size(), 0);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Index p_type out of size (VARIANT_MAX)." });
}

TEST_F(VariantBuiltins, MethodListingAndHasMethod) {
	// The number of methods each kind offers. Adding or removing a built-in method means changing
	// both its row and the total below.
	struct Count {
		Variant value;
		int methods;
	} counts[] = {
		{ "", 51 }, { Vector2(), 19 }, { Rect2(), 9 }, { Vector3(), 17 }, { Plane(), 10 }, { Quat(), 8 },
		{ Color(), 8 }, { Image(), 18 }, { RID(), 1 }, { NodePath(), 7 }, { Dictionary(), 9 }, { Array(), 15 },
		{ raw({}), 7 }, { Variant(DVector<int>()), 5 }, { Variant(DVector<real_t>()), 5 }, { Variant(DVector<String>()), 5 },
		{ Variant(DVector<Vector2>()), 5 }, { Variant(DVector<Vector3>()), 5 }, { Variant(DVector<Color>()), 5 },
		{ AABB(), 20 }, { Matrix32(), 14 }, { Matrix3(), 14 }, { Transform(), 9 }, { InputEvent(), 6 },
		{ Variant(), 0 }, { true, 0 }, { 1, 0 }, { 1.5, 0 }, { Variant((Object *)nullptr), 0 },
	};
	int total = 0;
	for (const Count &c : counts) {
		// A new list for each row, so that its size is the count for that row alone.
		List<MethodInfo> list;
		c.value.get_method_list(&list);
		EXPECT_EQ(list.size(), c.methods) << u8(Variant::get_type_name(c.value.get_type()));
		total += list.size();
	}
	// The sum of the rows. It also catches a row that is dropped from the table by mistake, which
	// the checks inside the loop would not notice.
	EXPECT_EQ(total, 272);

	// Listings are in name-handle order: compare as sets.
	List<MethodInfo> list;
	Variant(Transform()).get_method_list(&list);
	std::vector<std::string> got = signatures(list);
	std::set<std::string> sigs(got.begin(), got.end());
	// An argument printed as Nil accepts any kind. The result is printed as Nil too because it
	// depends on what is passed in: a Plane gives a Plane and a point gives a point.
	EXPECT_TRUE(sigs.count("xform(Nil v) -> Nil"));
	EXPECT_TRUE(sigs.count("looking_at(Vector3 target, Vector3 up) -> Transform"));
	for (const List<MethodInfo>::Element *E = list.front(); E; E = E->next()) {
		const MethodInfo &mi = E->get();
		// xform and xform_inv declare Nil but are marked as returning too.
		EXPECT_EQ(u8(mi.return_val.name), "ret") << u8(mi.name);
		EXPECT_EQ(mi.flags, (uint32_t)METHOD_FLAGS_DEFAULT);
	}
	List<MethodInfo> arrays;
	Variant(Array()).get_method_list(&arrays);
	for (const List<MethodInfo>::Element *E = arrays.front(); E; E = E->next()) {
		// For arrays the return value is named ret exactly when a kind is declared, so an empty
		// name marks a method such as clear that returns nothing.
		EXPECT_EQ(u8(E->get().return_val.name), E->get().return_val.type == Variant::NIL ? "" : "ret") << u8(E->get().name);
	}
	List<MethodInfo> strings;
	Variant("").get_method_list(&strings);
	for (const List<MethodInfo>::Element *E = strings.front(); E; E = E->next()) {
		if (E->get().name == "rfind") {
			// A fatal check, because the next statement reads the first default and would fail on
			// an empty list.
			ASSERT_EQ(E->get().default_arguments.size(), 1);
			EXPECT_TRUE(E->get().default_arguments[0] == Variant(-1));
			EXPECT_EQ(E->get().arguments.front()->get().usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
		}
	}

	// The question is put to the value's kind: the contents of the text do not matter, the case of
	// the name does.
	EXPECT_TRUE(Variant("x").has_method("find"));
	EXPECT_FALSE(Variant("x").has_method("FIND"));
	EXPECT_FALSE(Variant(1).has_method("find"));
	EXPECT_TRUE(Variant(InputEvent()).has_method("set_as_action"));
}

TEST_F(VariantBuiltins, IntegerConstants) {
	EXPECT_TRUE(Variant::has_numeric_constant(Variant::VECTOR3, "AXIS_Z"));
	EXPECT_EQ(Variant::get_numeric_constant_value(Variant::VECTOR3, "AXIS_Z"), 2);
	EXPECT_EQ(Variant::get_numeric_constant_value(Variant::IMAGE, "FORMAT_RGB"), 3);
	EXPECT_EQ(Variant::get_numeric_constant_value(Variant::IMAGE, "COMPRESS_PVRTC2"), 1);
	// This is one below 23, the first format number that converted refuses in the table of
	// reported errors.
	EXPECT_EQ(Variant::get_numeric_constant_value(Variant::IMAGE, "FORMAT_CUSTOM"), 22);
	EXPECT_EQ(Variant::get_numeric_constant_value(Variant::INPUT_EVENT, "ACTION"), 8);
	// Names must match exactly, including case, and belong to a single kind: the axis names below
	// exist for VECTOR3 and not for VECTOR2.
	EXPECT_FALSE(Variant::has_numeric_constant(Variant::INPUT_EVENT, "key"));
	EXPECT_FALSE(Variant::has_numeric_constant(Variant::VECTOR2, "AXIS_X"));

	struct Count {
		Variant::Type type;
		int names;
	} counts[] = { { Variant::STRING, 0 }, { Variant::IMAGE, 27 }, { Variant::INPUT_EVENT, 9 }, { Variant::VECTOR3, 3 } };
	for (const Count &c : counts) {
		List<StringName> names;
		Variant::get_numeric_constants_for_type(c.type, &names);
		EXPECT_EQ(names.size(), c.names);
	}

	// Starts after the checks for missing names above, so the list compared at the end holds the
	// four queries below and nothing else.
	ErrorCapture errors;
	EXPECT_EQ(Variant::get_numeric_constant_value(Variant::VECTOR2, "AXIS_X"), 0);
	EXPECT_FALSE(Variant::has_numeric_constant(Variant::Type(29), "AXIS_X"));
	EXPECT_EQ(Variant::get_numeric_constant_value(Variant::Type(-1), "AXIS_X"), 0);
	List<StringName> none;
	Variant::get_numeric_constants_for_type(Variant::Type(29), &none);
	EXPECT_EQ(none.size(), 0);
	// The order follows the calls. Asking for the value of a missing name is reported and gives 0,
	// while the other three are refused for a kind outside the range, on the high side or, for -1,
	// the low side.
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !E ' is true. returned: 0", "Index p_type out of size (Variant::VARIANT_MAX).",
									  "Index p_type out of size (Variant::VARIANT_MAX).", "Index p_type out of size (Variant::VARIANT_MAX)." }));
}

// A small object whose one bound method serves both as the comparison for sort_custom and as an
// ordinary method called through a Variant.
class Sorter : public Object {
	OV_CLASS(Sorter, Object);

public:
	// Answers true when the first value should come before the second, so sorting with it gives
	// descending order.
	bool greater(const Variant &p_a, const Variant &p_b) { return int(p_a) > int(p_b); }

protected:
	// Binding makes the method reachable by name. Without it both has_method and the sort would
	// fail to find greater.
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("greater"), &Sorter::greater); }
};

// An OBJECT value forwards to its object; a freed plain object is found out
// under the instance table's lock whether or not a debugger runs.
TEST_F(VariantBuiltins, ObjectValues) {
	// Has to come before the first instance is used, because registration is what makes the bound
	// method known.
	ObjectTypeDB::register_type<Sorter>();
	Sorter *s = memnew(Sorter);
	// The Variant refers to the object without keeping it alive, which is why the test frees it by
	// hand and can then examine what is left.
	Variant obj = s;
	EXPECT_TRUE(obj.has_method("greater"));
	EXPECT_TRUE(after(arr({ 1, 3, 2 }), "sort_custom", { obj, "greater" }) == Variant(arr({ 3, 2, 1 })));
	EXPECT_TRUE(call(obj, "greater", { 2, 1 }).ret == Variant(true));
	// From here on obj still holds an OBJECT value, but its instance is gone. The checks below
	// need that state.
	memdelete(s);

	// The same call that worked above must now answer that the instance is null instead of running
	// on freed memory.
	CallResult r = call(obj, "greater", { 2, 1 });
	EXPECT_EQ(r.error.error, CE::CALL_INSTANCE_IS_NULL);
	EXPECT_EQ(r.ret.get_type(), Variant::NIL);
	EXPECT_FALSE(obj.has_method("greater"));
	// A value made from a null pointer gives the same outcome as one whose object was freed.
	EXPECT_EQ(call(Variant((Object *)nullptr), "greater").error.error, CE::CALL_INSTANCE_IS_NULL);
}

// With the tables gone, lookups must answer as if nothing were known and must not touch what was
// released.
TEST_F(VariantBuiltins, UnregisteredTablesAnswerNothing) {
	unregister_variant_methods();
	EXPECT_EQ(call("abc", "length").error.error, CE::CALL_INVALID_METHOD);
	EXPECT_FALSE(Variant("abc").has_method("length"));
	EXPECT_FALSE(Variant::has_numeric_constant(Variant::VECTOR3, "AXIS_X"));
	CE err;
	// Two numbers build a Vector2 while the constructors are registered, so the Nil result below
	// is due to the missing tables and not to the arguments.
	Variant two[2] = { 1, 2 };
	const Variant *ptrs[2] = { &two[0], &two[1] };
	EXPECT_EQ(Variant::construct(Variant::VECTOR2, ptrs, 2, err).get_type(), Variant::NIL);
	// The fixture does not register again between tests, so leaving this out would break the tests
	// that run later, for example in shuffled order, and the suite's teardown would unregister
	// twice. The checks above are non-fatal, so this point is reached even when one fails.
	register_variant_methods();
	// Confirms that the tables work again after a full cycle of removal and registration.
	EXPECT_TRUE(call("abc", "length").ret == Variant(3));
}

} // namespace
