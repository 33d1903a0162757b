#include "core/dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/variant.h"
#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

TEST(Dictionary, NewIsEmpty) {
	for (bool shared : { false, true }) {
		Dictionary d(shared);
		EXPECT_EQ(d.size(), 0);
		EXPECT_EQ(d.keys().size(), 0);
		EXPECT_EQ(d.next(nullptr), nullptr);
	}
}

// Value semantics for copies, in-place writes for a lone holder: a write
// through one of two holders moves it to its own record; a dictionary that
// holds its record alone keeps it (and its identity) across writes, which is
// what keeps filling one linear.
TEST(Dictionary, NonSharedCopiesOnlyWhenHeldTwice) {
	Dictionary a(false);
	Dictionary b = a;
	EXPECT_TRUE(a == b);
	b["k"] = 1;
	EXPECT_FALSE(a.has("k"));
	EXPECT_FALSE(a == b);

	const uint32_t h = b.hash();
	b["j"] = 2;
	b.erase("missing");
	b.erase("k");
	EXPECT_EQ(b.hash(), h);

	// A copy held in a Variant counts as a holder too.
	Variant held = b;
	b["x"] = 3;
	EXPECT_NE(b.hash(), h);
	const Dictionary kept = held;
	EXPECT_FALSE(kept.has("x"));
	EXPECT_TRUE(kept.has("j"));
	EXPECT_TRUE(b.has("x"));

	// The same through a const read that inserts.
	Dictionary c = b;
	const Dictionary &cc = c;
	(void)cc["new"];
	EXPECT_TRUE(c.has("new"));
	EXPECT_FALSE(b.has("new"));
}

TEST(Dictionary, SharedWritesInPlace) {
	Dictionary a(true);
	Dictionary b = a;
	b["k"] = 1;
	EXPECT_TRUE(a.has("k"));
	EXPECT_TRUE(a == b);
	uint32_t h = a.hash();
	a["j"] = 2;
	EXPECT_EQ(a.hash(), h);
}

TEST(Dictionary, KeysOfDifferentKindsNeverMatch) {
	Dictionary d;
	d[1] = "int";
	d[1.0] = "real";
	d[NodePath("a")] = 1;
	d["a"] = 2;
	EXPECT_EQ(d.size(), 4);
	EXPECT_EQ(d.get_valid("zz").get_type(), Variant::NIL);
	EXPECT_EQ(d.size(), 4);
	const Dictionary &cd = d;
	(void)cd["zz"];
	EXPECT_EQ(d.size(), 5);
}

TEST(Dictionary, NextWithMissingKeyReports) {
	Dictionary d;
	d["a"] = 1;
	ErrorCapture errors;
	Variant missing = "b";
	EXPECT_EQ(d.next(&missing), nullptr);
	ASSERT_EQ(errors.count(), 1u);
}

TEST(Dictionary, IterationVisitsEveryKeyOnce) {
	Dictionary d(true);
	for (int i = 0; i < 100; i++) {
		d[i] = i * 2;
	}
	int count = 0;
	for (const Variant *k = d.next(nullptr); k; k = d.next(k)) {
		EXPECT_EQ((int)d[*k], (int)*k * 2);
		count++;
	}
	EXPECT_EQ(count, 100);
	Array keys = d.keys();
	EXPECT_EQ(keys.size(), 100);
	EXPECT_FALSE(keys.is_shared());
}

TEST(Dictionary, ParseJsonAddsAndReports) {
	Dictionary d;
	d["keep"] = 1;
	EXPECT_EQ(d.parse_json(""), OK);
	EXPECT_EQ(d.size(), 1);
	EXPECT_EQ(d.parse_json("{\"a\":2}"), OK);
	EXPECT_EQ(d.size(), 2);
	EXPECT_EQ(u8(d["a"]), "2");
	ErrorCapture errors;
	EXPECT_EQ(d.parse_json("{\"b\":1,\n\"c\" 2}"), ERR_PARSE_ERROR);
	EXPECT_TRUE(d.has("b"));
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' err!=OK ' is true. returned: err");
	EXPECT_EQ(errors.get()[0].detail, "Error parsing JSON: Expected ':' at line: 1");
}

} // namespace

namespace {

// With no memory for a record the dictionary reads as empty and refuses
// writes with an error, and a copy that cannot be made never lets a write
// show through the other holders of the record.
TEST(Dictionary, RecordAllocationFailure) {
	ErrorCapture errors;
	Dictionary d = [] {
		ScopedAllocFailure fail;
		Dictionary made;
		made["k"] = 1;
		made.erase("k");
		made.clear();
		EXPECT_EQ(made.getptr(Variant("k")), nullptr);
		return made;
	}();
	EXPECT_EQ(d.size(), 0);
	EXPECT_FALSE(d.has("k"));
	std::vector<std::string> texts = errors.texts();
	EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("Out of memory: a dictionary could not be made or copied.")), texts.end());
	d["k"] = 1; // memory is back
	EXPECT_EQ(u8(Variant(d["k"])), "1");

	Dictionary held = d; // two holders: a write must copy first
	{
		ScopedAllocFailure fail;
		held["k"] = 2;
		held.erase("k");
		held.clear();
	}
	EXPECT_EQ(u8(Variant(d["k"])), "1");
	EXPECT_EQ(u8(Variant(held["k"])), "1");
}

} // namespace
