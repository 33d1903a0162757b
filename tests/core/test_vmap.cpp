/*
 * Checks that VMap and VSet keep keys sorted and unique through inserts and erases, and that a
 * lookup gives the key's index or -1. The ordering and copy tests read the map's keys back by
 * index through keys_of, while the set test mirrors random operations into a std::set and compares
 * the two.
 */
#include "core/vmap.h"
#include "core/vset.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "tests/support/core_test_support.h"

namespace {

std::vector<int> keys_of(const VMap<int, int> &p_map) {
	std::vector<int> out;
	for (int i = 0; i < p_map.size(); i++) {
		out.push_back(p_map.getk(i));
	}
	return out;
}

} // namespace

TEST(VMap, IndexInsertsInKeyOrder) {
	VMap<int, int> m;
	EXPECT_EQ(m._find_exact(3), -1);

	// Each step: key written through operator[], then the expected keys.
	struct Step {
		int key;
		std::vector<int> keys;
	};
	const Step steps[] = {
		{ 5, { 5 } },
		{ 1, { 1, 5 } },
		{ 9, { 1, 5, 9 } },
		{ 7, { 1, 5, 7, 9 } },
		{ 5, { 1, 5, 7, 9 } },
		{ 0, { 0, 1, 5, 7, 9 } },
		{ 6, { 0, 1, 5, 6, 7, 9 } },
	};
	for (const Step &s : steps) {
		// Relies on a new value starting at 0, so each value counts the writes to its key: 5
		// appears twice in the steps and ends at 2.
		m[s.key] += 1;
		EXPECT_EQ(keys_of(m), s.keys) << "after " << s.key;
	}
	EXPECT_EQ(m[5], 2);
	EXPECT_EQ(m._find_exact(7), 4);
	EXPECT_EQ(m._find_exact(8), -1);
	EXPECT_TRUE(m.has(9));

	m.erase(5);
	// Erasing an absent key must leave the map unchanged.
	m.erase(42);
	EXPECT_EQ(keys_of(m), (std::vector<int>{ 0, 1, 6, 7, 9 }));
	// With 5 gone, index 2 holds key 6, written once.
	EXPECT_EQ(m.getv(2), 1);
}

TEST(VMap, WritesCopyASharedVector) {
	VMap<int, int> a;
	a[1] = 10;
	a[2] = 20;
	VMap<int, int> b = a;
	// Overwriting an existing key and inserting a new one must both leave a untouched.
	b[1] = 11;
	b[3] = 30;
	EXPECT_EQ(keys_of(a), (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(a.getv(0), 10);
	EXPECT_EQ(b.getv(0), 11);
	EXPECT_EQ(b.size(), 3);
}

TEST(VMap, MissingKeyOnReadOnlyMapReports) {
	VMap<int, int> m;
	m[1] = 4;
	// The const reference selects the read-only operator[]; on m itself, cm[2] would insert the
	// key.
	const VMap<int, int> &cm = m;
	ErrorCapture errors;
	EXPECT_EQ(cm[2], 0);
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(cm[1], 4);
}

TEST(VSet, InsertKeepsOrderWithoutDuplicates) {
	std::mt19937 rng(17);
	VSet<int> s;
	std::set<int> ref;
	for (int i = 0; i < 500; i++) {
		// 500 draws from 200 values guarantee repeats; the fixed seed keeps them reproducible.
		int v = (int)(rng() % 200);
		if (rng() % 4 == 0) {
			s.erase(v);
			ref.erase(v);
		} else {
			s.insert(v);
			ref.insert(v);
		}
	}
	ASSERT_EQ(s.size(), (int)ref.size());
	int i = 0;
	for (int v : ref) {
		EXPECT_EQ(s[i], v);
		EXPECT_EQ(s.find(v), i);
		i++;
	}
	EXPECT_EQ(s.find(1000), -1);

	VSet<int> small;
	small.insert(3);
	small.insert(3);
	EXPECT_EQ(small.size(), 1);
}
