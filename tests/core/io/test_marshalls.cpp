#include "core/io/marshalls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/os/input_event.h"
#include "tests/support/array_test_util.h"
#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

std::vector<uint8_t> encode(const Variant &v) {
	int len = 0;
	EXPECT_EQ(encode_variant(v, nullptr, len), OK);
	std::vector<uint8_t> buf(len, 0xEE);
	int len2 = 0;
	EXPECT_EQ(encode_variant(v, buf.data(), len2), OK);
	EXPECT_EQ(len, len2);
	return buf;
}

struct BytesCase {
	const char *name;
	Variant v;
	std::vector<uint8_t> bytes;
};

TEST(Marshalls, GoldenEncodings) {
	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.mod.shift = true;
	key.key.mod.control = true;
	key.key.scancode = 65;
	InputEvent motion;
	motion.type = InputEvent::MOUSE_MOTION;
	Array empty(false);
	Array empty_shared(true);
	const BytesCase cases[] = {
		{ "nil", Variant(), { 0, 0, 0, 0 } },
		{ "true", true, { 1, 0, 0, 0, 1, 0, 0, 0 } },
		{ "int -2", -2, { 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF } },
		{ "real 1.0", 1.0, { 3, 0, 0, 0, 0, 0, 0x80, 0x3F } },
		{ "string abc", "abc", { 4, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0 } },
		{ "empty string", "", { 4, 0, 0, 0, 0, 0, 0, 0 } },
		{ "string array abc", dv<String>({ String("abc") }), { 0x19, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0 } },
		{ "string array empty element", dv<String>({ String() }), { 0x19, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 } },
		{ "empty array", empty, { 0x15, 0, 0, 0, 0, 0, 0, 0 } },
		{ "empty shared array", empty_shared, { 0x15, 0, 0, 0, 0, 0, 0, 0x80 } },
		{ "raw 5", dv<uint8_t>({ 1, 2, 3, 4, 5 }), { 0x16, 0, 0, 0, 5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0 } },
		{ "rid", RID(), { 0x11, 0, 0, 0 } },
		{ "object", (Object *)nullptr, { 0x12, 0, 0, 0 } },
		{ "key event", key, { 0x13, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x14, 0, 0, 0, 0, 0, 0, 0x12, 0x41, 0, 0, 0 } },
		{ "motion event", motion, { 0x13, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0, 0, 0 } },
		{ "path a", NodePath("a"), { 0x10, 0, 0, 0, 1, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0 } },
		{ "empty image", Image(), { 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
	};
	for (const BytesCase &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(encode(c.v), c.bytes);
	}
}

// Every kind survives encode -> decode (reals at single precision, handles
// and objects as their kind only).
TEST(Marshalls, RoundTripEveryKind) {
	Dictionary d(true);
	d["k"] = 1;
	d[2] = Vector2(1, 2);
	Array a(true);
	a.push_back("x");
	a.push_back(d);
	InputEvent jb;
	jb.type = InputEvent::JOYSTICK_BUTTON;
	jb.device = 3;
	jb.joy_button.button_index = 7;
	DVector<uint8_t> pixels;
	pixels.resize(16);
	const Variant values[] = {
		Variant(), true, -7, 0.5, "héllo", Vector2(1, 2), Rect2(1, 2, 3, 4), Vector3(1, 2, 3),
		Matrix32(Vector2(1, 2), Vector2(3, 4), Vector2(5, 6)), Plane(Vector3(0, 1, 0), 3), Quat(1, 2, 3, 4),
		AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9),
		Transform(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(1, 2, 3)), Color(1, 0.5, 0, 1),
		Image(2, 2, 0, Image::FORMAT_RGBA, pixels), NodePath("/a/b:c:d"), NodePath("x:y"), RID(), (Object *)nullptr, jb, d, a,
		dv<uint8_t>({ 1, 2, 3 }), dv<int>({ -1, 5 }), dv<real_t>({ 0.25 }), dv<String>({ String("a"), String("bc") }),
		dv<Vector2>({ Vector2(1, 2) }), dv<Vector3>({ Vector3(1, 2, 3) }), dv<Color>({ Color(1, 0, 0, 1) }),
	};
	for (const Variant &v : values) {
		SCOPED_TRACE(u8(Variant::get_type_name(v.get_type())));
		std::vector<uint8_t> buf = encode(v);
		Variant back;
		int used = 0;
		ASSERT_EQ(decode_variant(back, buf.data(), buf.size(), &used), OK);
		EXPECT_EQ(used, (int)buf.size());
		ASSERT_EQ(back.get_type(), v.get_type());
		EXPECT_EQ(encode(back), buf);
		EXPECT_EQ(back.is_shared(), v.is_shared());
	}
}

// A decoded path is == to the encoded one and encodes to the same bytes:
// no property stays the empty name (flag bit 1 clear), a property interned
// from the empty text stays one (flag bit 1 set, empty string), and paths
// without names survive when absolute or with a property.
TEST(Marshalls, NodePathsComeBackEqual) {
	Vector<StringName> x;
	x.push_back(StringName("x"));
	const struct {
		const char *name;
		NodePath path;
		int size;
	} cases[] = {
		{ "empty", NodePath(), 16 },
		{ "a", NodePath("a"), 24 },
		{ "a with empty property", NodePath("a:"), 28 },
		{ "root only", NodePath("/"), 16 },
		{ "property only", NodePath(":p"), 24 },
		{ "absolute with property", NodePath("/:p"), 24 },
		{ "sub-name and property only", NodePath(":s:p"), 32 },
		{ "full", NodePath("/a/b:c:d"), 48 },
		{ "from parts", NodePath(x, false), 28 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<uint8_t> buf = encode(c.path);
		EXPECT_EQ((int)buf.size(), c.size);
		Variant back;
		int used = 0;
		ASSERT_EQ(decode_variant(back, buf.data(), buf.size(), &used), OK);
		EXPECT_EQ(used, c.size);
		const NodePath np = back;
		EXPECT_TRUE(np == c.path);
		EXPECT_EQ(np.is_empty(), c.path.is_empty());
		EXPECT_EQ(encode(back), buf);
	}

	// The older text form decodes to the parsed path, which then encodes in
	// the current form and comes back the same.
	const std::vector<uint8_t> older = { 16, 0, 0, 0, 1, 0, 0, 0, 1, 0x80, 0, 0 };
	Variant v;
	ASSERT_EQ(decode_variant(v, older.data(), older.size()), OK);
	EXPECT_TRUE((NodePath)v == NodePath(String::chr(1)));
	std::vector<uint8_t> current = encode(v);
	Variant again;
	ASSERT_EQ(decode_variant(again, current.data(), current.size()), OK);
	EXPECT_EQ(encode(again), current);
}

// A NaN key never equals itself, so its value cannot be looked up: the
// encoding still gives every key a value (Nil there) and decodes whole.
TEST(Marshalls, DictionaryWithNanKeyStaysDecodable) {
	Dictionary d;
	d[Vector3(NAN, 0, 0)] = 5;
	d[NAN] = 6;
	d["a"] = 1;
	std::vector<uint8_t> buf = encode(d);
	Variant v;
	int used = 0;
	ASSERT_EQ(decode_variant(v, buf.data(), buf.size(), &used), OK);
	EXPECT_EQ(used, (int)buf.size());
	Dictionary back = v;
	ASSERT_EQ(back.size(), 3);
	EXPECT_EQ((int)back["a"], 1);
	List<Variant> keys;
	back.get_key_list(&keys);
	int nan_keys = 0;
	for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
		nan_keys += E->get().get_type() != Variant::STRING;
	}
	EXPECT_EQ(nan_keys, 2);
}

TEST(Marshalls, PaddingMayBeMissingAtTheEnd) {
	std::vector<uint8_t> buf = encode(dv<uint8_t>({ 1, 2, 3, 4, 5 }));
	Variant v;
	int used = 0;
	ASSERT_EQ(decode_variant(v, buf.data(), 13, &used), OK);
	EXPECT_EQ(used, 16);
	EXPECT_EQ(((DVector<uint8_t>)v).size(), 5);
}

struct BadCase {
	const char *name;
	std::vector<uint8_t> bytes;
	const char *error;
};

TEST(Marshalls, RejectsTruncatedAndCorruptInput) {
	std::vector<uint8_t> two_elems = encode(Variant(Vector<Variant>(varray("abc", "defg"))));
	two_elems.resize(two_elems.size() - 2);
	const BadCase cases[] = {
		{ "short", { 1, 0 }, "Condition ' len<4 ' is true. returned: ERR_INVALID_DATA" },
		{ "type 29", { 29, 0, 0, 0 }, "Condition ' type>=Variant::VARIANT_MAX ' is true. returned: ERR_INVALID_DATA" },
		{ "bool cut", { 1, 0, 0, 0, 1 }, "Condition ' len<4 ' is true. returned: ERR_INVALID_DATA" },
		{ "real cut", { 3, 0, 0, 0 }, "Condition ' len<(int)4 ' is true. returned: ERR_INVALID_DATA" },
		{ "transform cut", { 13, 0, 0, 0, 0, 0, 0, 0 }, "Condition ' len<(int)4*12 ' is true. returned: ERR_INVALID_DATA" },
		{ "string one too long", { 4, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c' }, "Condition ' (int)strlen>len ' is true. returned: ERR_INVALID_DATA" },
		{ "string length bit 31", { 4, 0, 0, 0, 0, 0, 0, 0x80, 'a' }, "Condition ' (int)strlen>len ' is true. returned: ERR_INVALID_DATA" },
		{ "image format 23", { 15, 0, 0, 0, 23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, "Index fmt out of size (Image::FORMAT_MAX)." },
		{ "image data too long", { 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 1 }, "Condition ' len < datalen ' is true. returned: ERR_INVALID_DATA" },
		{ "int array count huge", { 23, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0 }, "Condition ' (int)count*4>len ' is true. returned: ERR_INVALID_DATA" },
		{ "int array count 2^30", { 23, 0, 0, 0, 0, 0, 0, 0x40, 1, 0, 0, 0 }, "Condition ' (int)count*4>len ' is true. returned: ERR_INVALID_DATA" },
		{ "v3 array", { 27, 0, 0, 0, 0, 0, 0, 0x20, 1, 0, 0, 0 }, "Condition ' (int)count*4*3>len ' is true. returned: ERR_INVALID_DATA" },
		{ "raw count", { 22, 0, 0, 0, 2, 0, 0, 0, 1 }, "Condition ' (int)count>len ' is true. returned: ERR_INVALID_DATA" },
		{ "key event cut", { 19, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0 }, "Condition ' len<8 ' is true. returned: ERR_INVALID_DATA" },
		{ "event header cut", { 19, 0, 0, 0, 1, 0, 0, 0 }, "Condition ' len<12 ' is true. returned: ERR_INVALID_DATA" },
		{ "path string missing padding", { 16, 0, 0, 0, 1, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a' }, "Condition ' (int)strlen+pad>len ' is true. returned: ERR_INVALID_DATA" },
		{ "array second element cut", two_elems, "Condition ' err ' is true. returned: err" },
	};
	for (const BadCase &c : cases) {
		SCOPED_TRACE(c.name);
		ErrorCapture errors;
		Variant v = "unchanged";
		EXPECT_EQ(decode_variant(v, c.bytes.data(), c.bytes.size()), ERR_INVALID_DATA);
		EXPECT_EQ(u8(v), "unchanged");
		ASSERT_GE(errors.count(), 1u);
		EXPECT_EQ(errors.texts().back(), c.error);
		// Reports name the public entry, not the helper that made the check.
		for (const CapturedError &e : errors.get()) {
			EXPECT_EQ(e.function, "decode_variant");
		}
	}
}

// Counts from the input size the arrays the decoder allocates: when that
// allocation fails, decoding fails with ERR_OUT_OF_MEMORY and leaves the
// output as it was, instead of writing through the null block.
TEST(Marshalls, AllocationFailureWhileDecodingIsAnError) {
	DVector<uint8_t> pixels;
	pixels.resize(16);
	const struct {
		const char *name;
		Variant v;
	} cases[] = {
		{ "raw", dv<uint8_t>({ 1, 2, 3, 4, 5 }) },
		{ "int", dv<int>({ -1, 5 }) },
		{ "real", dv<real_t>({ 0.25 }) },
		{ "string", dv<String>({ String("a"), String("bc") }) },
		{ "vector2", dv<Vector2>({ Vector2(1, 2) }) },
		{ "vector3", dv<Vector3>({ Vector3(1, 2, 3) }) },
		{ "color", dv<Color>({ Color(1, 0, 0, 1) }) },
		{ "image", Image(2, 2, 0, Image::FORMAT_RGBA, pixels) },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<uint8_t> buf = encode(c.v);
		Variant v = "unchanged";
		ErrorCapture errors;
		{
			ScopedAllocFailure fail;
			EXPECT_EQ(decode_variant(v, buf.data(), buf.size()), ERR_OUT_OF_MEMORY);
		}
		EXPECT_EQ(u8(v), "unchanged");
		ASSERT_GE(errors.count(), 1u);
		EXPECT_EQ(errors.get().back().function, "decode_variant");
	}
}

// Containers: an element the array or dictionary could not store fails the
// decoding instead of going missing. Every allocation from the third on is
// refused in turn (the first two are the container records, which are not
// made to fail softly; shared containers of ints allocate nothing else but
// their element storage); each attempt gives the whole value or an error
// with the output untouched.
TEST(Marshalls, ContainerThatCannotGrowFailsWhole) {
	Dictionary d(true);
	d[1] = 2;
	d[3] = 4;
	Array a(true);
	a.push_back(1);
	a.push_back(2);
	const Variant values[] = { a, d };
	for (const Variant &value : values) {
		SCOPED_TRACE(u8(Variant::get_type_name(value.get_type())));
		std::vector<uint8_t> buf = encode(value);
		int refused = 0;
		for (int after = 2; after < 64; after++) {
			Variant v = "unchanged";
			Error err;
			{
				ErrorCapture errors;
				ScopedAllocFailure fail(after);
				err = decode_variant(v, buf.data(), buf.size());
			}
			if (err == OK) {
				EXPECT_EQ(encode(v), buf) << "refused from allocation " << after;
				break;
			}
			refused++;
			EXPECT_EQ(err, ERR_OUT_OF_MEMORY);
			EXPECT_EQ(u8(v), "unchanged");
		}
		EXPECT_GT(refused, 0);
	}
}

TEST(Marshalls, DecodedValuesAndLimits) {
	// An image header with no data is an empty image whatever its size says.
	std::vector<uint8_t> img = { 15, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0 };
	Variant v;
	ASSERT_EQ(decode_variant(v, img.data(), img.size()), OK);
	EXPECT_TRUE(((Image)v).empty());

	// A repeated key keeps the later value.
	std::vector<uint8_t> dict = { 20, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 6, 0, 0, 0 };
	ASSERT_EQ(decode_variant(v, dict.data(), dict.size()), OK);
	Dictionary d = v;
	EXPECT_EQ(d.size(), 1);
	EXPECT_EQ((int)d[1], 6);

	// Key event fields beyond the encoded ones come back zero.
	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.scancode = 65;
	key.key.pressed = true;
	key.key.unicode = 65;
	key.key.mod.shift = true;
	std::vector<uint8_t> kb = encode(key);
	ASSERT_EQ(decode_variant(v, kb.data(), kb.size()), OK);
	InputEvent back = v;
	EXPECT_TRUE(back.key.mod.shift);
	EXPECT_EQ(back.key.scancode, 65u);
	EXPECT_FALSE(back.key.pressed);
	EXPECT_EQ(back.key.unicode, 0u);

	// Nesting past the limit fails instead of recursing without end.
	std::vector<uint8_t> deep;
	for (int i = 0; i < 100000; i++) {
		deep.insert(deep.end(), { 21, 0, 0, 0, 1, 0, 0, 0 });
	}
	{
		ErrorCapture errors;
		EXPECT_EQ(decode_variant(v, deep.data(), deep.size()), ERR_INVALID_DATA);
	}

	// A shared array that holds itself cannot be encoded.
	Array self(true);
	self.push_back(self);
	{
		ErrorCapture errors;
		int len = 0;
		EXPECT_EQ(encode_variant(self, nullptr, len), ERR_INVALID_DATA);
	}
	self.clear();
}

} // namespace
