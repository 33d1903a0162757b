#include "core/packed_data_container.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/dictionary.h"
#include "core/object_type_db.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes bytes_of(const Ref<PackedDataContainer> &p_pdc) {
	DVector<uint8_t> d = p_pdc->get("__data__");
	DVector<uint8_t>::Read r = d.read();
	return Bytes(r.ptr(), r.ptr() + d.size());
}

void set_bytes(const Ref<PackedDataContainer> &p_pdc, const Bytes &p_bytes) {
	DVector<uint8_t> d;
	d.resize((int)p_bytes.size());
	DVector<uint8_t>::Write w = d.write();
	for (size_t i = 0; i < p_bytes.size(); i++) {
		w[(int)i] = p_bytes[i];
	}
	w = DVector<uint8_t>::Write();
	Ref<PackedDataContainer>(p_pdc)->set("__data__", d);
}

uint32_t word(const Bytes &p_b, size_t p_at) {
	return (uint32_t)p_b[p_at] | ((uint32_t)p_b[p_at + 1] << 8) | ((uint32_t)p_b[p_at + 2] << 16) | ((uint32_t)p_b[p_at + 3] << 24);
}

void put(Bytes &r_b, uint32_t p_v) {
	for (int i = 0; i < 4; i++) {
		r_b.push_back((uint8_t)(p_v >> (8 * i)));
	}
}

// Every value of an iteration, through the value type's own protocol (the
// one scripts' for-loops use).
std::vector<Variant> iterate(const Variant &p_container, bool *r_valid = nullptr) {
	std::vector<Variant> out;
	Variant it;
	bool valid = true;
	if (p_container.iter_init(it, valid)) {
		do {
			out.push_back(p_container.iter_get(it, valid));
		} while (valid && out.size() < 1000 && p_container.iter_next(it, valid));
	}
	if (r_valid) {
		*r_valid = valid;
	}
	return out;
}

class PackedDataContainerTest : public ObjectTest {
protected:
	Ref<PackedDataContainer> pdc;
	void SetUp() override {
		ObjectTest::SetUp();
		if (!ObjectTypeDB::type_exists("PackedDataContainer")) {
			ObjectTypeDB::register_type<PackedDataContainer>();
			ObjectTypeDB::register_virtual_type<PackedDataContainerRef>();
		}
		pdc.instance();
	}
	void TearDown() override {
		pdc = Ref<PackedDataContainer>();
		ObjectTest::TearDown();
	}
};

TEST_F(PackedDataContainerTest, Layouts) {
	ASSERT_EQ(pdc->pack(Array()), OK);
	EXPECT_EQ(bytes_of(pdc), (Bytes{ 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 }));
	EXPECT_EQ(pdc->size(), 0);
	EXPECT_TRUE(iterate(Variant(pdc.get_ref_ptr())).empty());

	ASSERT_EQ(pdc->pack(Dictionary()), OK);
	EXPECT_EQ(bytes_of(pdc), (Bytes{ 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 }));

	// A leaf root: its marshalling alone; no size, no keys, no iteration.
	ASSERT_EQ(pdc->pack(5), OK);
	EXPECT_EQ(bytes_of(pdc), (Bytes{ 2, 0, 0, 0, 5, 0, 0, 0 }));
	EXPECT_EQ(pdc->size(), -1);
	bool valid = true;
	pdc->getvar(0, &valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(iterate(Variant(pdc.get_ref_ptr())).empty());

	// Two equal strings: one record, both slots point at it.
	Array two;
	two.push_back("same");
	two.push_back("same");
	ASSERT_EQ(pdc->pack(two), OK);
	Bytes b = bytes_of(pdc);
	EXPECT_EQ(word(b, 8), 16u);
	EXPECT_EQ(word(b, 12), 16u);
	EXPECT_EQ(b.size(), 16u + 4 + 4 + 4);

	// {"k": [7]}: the dictionary (20 bytes), "k" at 20 (12 bytes), the array
	// at 32 (12 bytes), 7 at 44. "k" used again as a value is not stored again.
	Dictionary d;
	Array inner;
	inner.push_back(7);
	d["k"] = inner;
	Array outer;
	outer.push_back(d);
	outer.push_back("k");
	ASSERT_EQ(pdc->pack(d), OK);
	b = bytes_of(pdc);
	ASSERT_EQ(b.size(), 52u);
	EXPECT_EQ(word(b, 8), Variant("k").hash());
	EXPECT_EQ(word(b, 12), 20u);
	EXPECT_EQ(word(b, 16), 32u);
	EXPECT_EQ(word(b, 32), 0xFFFFFFFEu);
	EXPECT_EQ(word(b, 40), 44u);
	ASSERT_EQ(pdc->pack(outer), OK);
	b = bytes_of(pdc);
	EXPECT_EQ(word(b, 12), word(b, 16 + 12)); // the value "k" points at the key "k"
}

TEST_F(PackedDataContainerTest, Lookups) {
	Dictionary d;
	Array arr;
	arr.push_back(10);
	arr.push_back(Color(0.25, 0.5, 0.75, 1));
	arr.push_back(Variant(pdc.get_ref_ptr())); // objects read back as nil
	d["list"] = arr;
	d["name"] = "pack";
	Dictionary sub;
	sub[1] = "one";
	d["sub"] = sub;
	ASSERT_EQ(pdc->pack(d), OK);

	struct Case {
		Variant key;
		bool valid;
	};
	bool valid = false;
	EXPECT_EQ(String(pdc->getvar("name", &valid)), "pack");
	EXPECT_TRUE(valid);
	pdc->getvar("missing", &valid);
	EXPECT_FALSE(valid);

	Ref<PackedDataContainerRef> list = pdc->getvar("list");
	ASSERT_TRUE(list.ptr() != nullptr);
	EXPECT_FALSE(list->_is_dictionary());
	EXPECT_EQ(list->size(), 3);
	const Case cases[] = { { 0, true }, { 1.9, true }, { 2, true }, { 3, false }, { -1, false }, { "0", false } };
	for (const Case &c : cases) {
		list->getvar(c.key, &valid);
		EXPECT_EQ(valid, c.valid) << u8(c.key);
	}
	EXPECT_EQ((int)list->getvar(0), 10);
	EXPECT_EQ(Color(list->getvar(1.9)), Color(0.25, 0.5, 0.75, 1));
	EXPECT_EQ(list->getvar(2).get_type(), Variant::NIL);

	Ref<PackedDataContainerRef> s1 = pdc->getvar("sub");
	Ref<PackedDataContainerRef> s2 = pdc->getvar("sub");
	EXPECT_TRUE(s1->_is_dictionary());
	EXPECT_NE(s1.ptr(), s2.ptr());
	EXPECT_EQ(String(s1->getvar(1)), "one");

	// Dictionary iteration yields keys in ascending hash order.
	std::vector<Variant> keys = iterate(Variant(pdc.get_ref_ptr()));
	ASSERT_EQ(keys.size(), 3u);
	for (size_t i = 1; i < keys.size(); i++) {
		EXPECT_LE(keys[i - 1].hash(), keys[i].hash());
	}
	std::vector<Variant> values = iterate(Variant(list.get_ref_ptr()));
	ASSERT_EQ(values.size(), 3u);
	EXPECT_EQ((int)values[0], 10);
}

// Keys in a run of equal hashes are told apart by comparing them.
TEST_F(PackedDataContainerTest, CollidingHashesAreAllFound) {
	uint32_t h = Variant("b").hash();
	Bytes b;
	put(b, 0xFFFFFFFF);
	put(b, 2);
	// Entry 0: key "a" stored under "b"'s hash (a collision), value 1.
	put(b, h);
	put(b, 32);
	put(b, 44);
	// Entry 1: key "b", value 2.
	put(b, h);
	put(b, 52);
	put(b, 64);
	for (const char *k : { "a", "b" }) {
		put(b, Variant::STRING);
		put(b, 1);
		put(b, (uint8_t)k[0]);
		put(b, Variant::INT);
		put(b, k[0] == 'a' ? 1 : 2);
	}
	set_bytes(pdc, b);
	bool valid = false;
	EXPECT_EQ((int)pdc->getvar("b", &valid), 2);
	EXPECT_TRUE(valid);
	pdc->getvar("a", &valid); // stored under another hash: not found
	EXPECT_FALSE(valid);
}

TEST_F(PackedDataContainerTest, DeepOrSelfContainingValuesAreRefused) {
	// Shared arrays, so that appending through `at` reaches the tree.
	Array root(true);
	Array at = root;
	for (int i = 0; i < PackedDataContainer::MAX_DEPTH + 5; i++) {
		Array next(true);
		at.push_back(next);
		at = next;
	}
	ASSERT_EQ(pdc->pack(Array()), OK);
	ErrorCapture errors;
	EXPECT_EQ(pdc->pack(root), ERR_INVALID_DATA);
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(pdc->size(), 0); // the earlier content stays
}

// Buffers cut or damaged anywhere: every read stays inside the bytes and
// every iteration ends.
TEST_F(PackedDataContainerTest, DamagedBuffersReadSafely) {
	Dictionary d;
	for (int i = 0; i < 6; i++) {
		Array a;
		a.push_back(i);
		a.push_back(String("v") + itos(i));
		d[String("k") + itos(i)] = a;
	}
	ASSERT_EQ(pdc->pack(d), OK);
	const Bytes good = bytes_of(pdc);

	ErrorCapture errors;
	std::mt19937 rng(7);
	for (int round = 0; round < 300; round++) {
		Bytes bad = good;
		if (round % 3 == 0) {
			bad.resize(rng() % good.size());
		} else {
			for (int j = 0; j < 3; j++) {
				bad[rng() % bad.size()] = (uint8_t)rng();
			}
		}
		set_bytes(pdc, bad);
		pdc->size();
		for (int i = 0; i < 6; i++) {
			Variant v = pdc->getvar(String("k") + itos(i));
			Ref<PackedDataContainerRef> r = v;
			if (r.ptr()) {
				r->getvar(0);
				r->getvar(1);
				iterate(v);
			}
		}
		iterate(Variant(pdc.get_ref_ptr()));
	}
	set_bytes(pdc, {});
	EXPECT_EQ(pdc->size(), -1);
	EXPECT_TRUE(iterate(Variant(pdc.get_ref_ptr())).empty());
}

} // namespace
