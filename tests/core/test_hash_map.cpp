#include "core/hash_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/support/core_test_support.h"

namespace {

struct StdStringHasher {
	static uint32_t hash(const std::string &p_s) { return hash_djb2(p_s.c_str()); }
};

std::vector<int> iteration_order(const HashMap<int, int> &p_map) {
	std::vector<int> out;
	for (const int *k = p_map.next(nullptr); k; k = p_map.next(k)) {
		out.push_back(*k);
	}
	return out;
}

} // namespace

TEST(HashMap, TableGrowsAtTheLoadLimit) {
	// Entries present after an insertion -> bucket count.
	struct Case {
		int entries;
		int buckets;
	};
	const Case cases[] = {
		{ 1, 8 },
		{ 64, 8 },
		{ 65, 16 },
		{ 128, 16 },
		{ 129, 32 },
		{ 257, 64 },
	};
	HashMap<int, int> m;
	EXPECT_EQ(m.get_bucket_count(), 0);
	int inserted = 0;
	for (const Case &c : cases) {
		while (inserted < c.entries) {
			m[inserted] = inserted;
			inserted++;
		}
		EXPECT_EQ(m.size(), c.entries);
		EXPECT_EQ(m.get_bucket_count(), c.buckets) << c.entries << " entries";
	}
}

TEST(HashMap, TableShrinksBelowHalfLoad) {
	HashMap<int, int> m;
	for (int i = 0; i < 129; i++) {
		m[i] = i;
	}
	EXPECT_EQ(m.get_bucket_count(), 32);
	m.erase(128);
	// 128 entries in 32 buckets: within bounds, no change.
	EXPECT_EQ(m.get_bucket_count(), 32);
	m.erase(127);
	// 127 < 8 * 2^4: down to 16 buckets.
	EXPECT_EQ(m.get_bucket_count(), 16);

	// Never below 8 buckets; the last erase frees the table.
	for (int i = 0; i < 126; i++) {
		m.erase(i);
		EXPECT_GE(m.get_bucket_count(), 8);
	}
	EXPECT_EQ(m.size(), 1);
	EXPECT_EQ(m.get_bucket_count(), 8);
	EXPECT_TRUE(m.erase(126));
	EXPECT_EQ(m.get_bucket_count(), 0);
	EXPECT_EQ(m.next(nullptr), nullptr);
	EXPECT_FALSE(m.erase(126));
}

TEST(HashMap, GrowthJumpsToTheSmallestFittingSize) {
	// create_entry never resizes, so the next insertion through operator[]
	// finds 1001 entries in 8 buckets: 1001 <= 8 * 2^q first holds at q = 7.
	HashMap<int, int> m;
	for (int i = 0; i < 1000; i++) {
		m.create_entry(i)->value = i;
	}
	EXPECT_EQ(m.get_bucket_count(), 8);
	m[5000] = 1;
	EXPECT_EQ(m.get_bucket_count(), 128);
	for (int i = 0; i < 1000; i++) {
		ASSERT_EQ(m.get(i), i);
	}
}

TEST(HashMap, ChainOrderIsNewestFirst) {
	HashMap<int, int> m;
	for (int k : { 0, 8, 16, 24 }) {
		m[k] = k;
	}
	EXPECT_EQ(iteration_order(m), (std::vector<int>{ 24, 16, 8, 0 }));

	m[3] = 3;
	m[1] = 1;
	EXPECT_EQ(iteration_order(m), (std::vector<int>{ 24, 16, 8, 0, 1, 3 }));

	List<int> keys;
	m.get_key_list(&keys);
	std::vector<int> listed;
	for (List<int>::Element *E = keys.front(); E; E = E->next()) {
		listed.push_back(E->get());
	}
	EXPECT_EQ(listed, iteration_order(m));
}

TEST(HashMap, ResizeRelinksChainsInBucketOrder) {
	// 65 keys that all fall into bucket 0 of an 8-bucket table; the growth
	// to 16 buckets walks each old chain from its head (newest first) and
	// pushes each entry at the head of its new chain, reversing it.
	HashMap<int, int> m;
	std::vector<int> keys;
	for (int i = 0; i < 65; i++) {
		keys.push_back(i * 8);
		m[i * 8] = i;
	}
	EXPECT_EQ(m.get_bucket_count(), 16);
	std::vector<int> expected;
	for (int i = 0; i < 65; i++) {
		if ((i * 8) % 16 == 0) {
			expected.push_back(i * 8);
		}
	}
	for (int i = 0; i < 65; i++) {
		if ((i * 8) % 16 == 8) {
			expected.push_back(i * 8);
		}
	}
	// The entry inserted last (key 512, bucket 0) was placed in the new table
	// by the resize it triggered, like all the others.
	EXPECT_EQ(iteration_order(m), expected);
}

TEST(HashMap, LookupAndGet) {
	HashMap<std::string, int, StdStringHasher> m;
	m["one"] = 1;
	m["two"] = 2;
	EXPECT_EQ(*m.getptr("one"), 1);
	EXPECT_EQ(m.getptr("three"), nullptr);
	EXPECT_TRUE(m.has("two"));
	EXPECT_EQ(m.get("two"), 2);
	EXPECT_EQ(m.get_entry("two")->value, 2);
	EXPECT_EQ(m.get_entry("two")->key, "two");

	ErrorCapture errors;
	int &missing = m.get("three");
	missing = 5; // lands in the dummy
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' !res ' is true. returned: *res");
	EXPECT_EQ(errors.get()[0].function, "get");
	EXPECT_FALSE(m.has("three"));
	EXPECT_EQ(m.get("three"), 0);
}

TEST(HashMap, NextWithUnknownKeyReports) {
	HashMap<int, int> m;
	EXPECT_EQ(m.next(nullptr), nullptr);
	m[1] = 1;
	int stranger = 2;
	ErrorCapture errors;
	EXPECT_EQ(m.next(&stranger), nullptr);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' !e ' is true. returned: __null");
	EXPECT_EQ(errors.get()[0].function, "next");
}

TEST(HashMap, CreateEntrySkipsChecks) {
	HashMap<int, int> m;
	m.create_entry(5)->value = 1;
	m.create_entry(5)->value = 2;
	EXPECT_EQ(m.size(), 2);
	// Lookup finds the newest duplicate (chain head).
	EXPECT_EQ(m.get(5), 2);
	// No resize past the load limit either.
	for (int i = 0; i < 100; i++) {
		m.create_entry(1000 + i);
	}
	EXPECT_EQ(m.get_bucket_count(), 8);
}

TEST(HashMap, CopyReversesChains) {
	HashMap<int, int> m;
	for (int k : { 0, 8, 16, 1 }) {
		m[k] = k * 2;
	}
	HashMap<int, int> c(m);
	EXPECT_EQ(c.size(), 4);
	EXPECT_EQ(c.get_bucket_count(), 8);
	EXPECT_EQ(iteration_order(m), (std::vector<int>{ 16, 8, 0, 1 }));
	EXPECT_EQ(iteration_order(c), (std::vector<int>{ 0, 8, 16, 1 }));
	c[8] = -1;
	EXPECT_EQ(m[8], 16);
	m = c;
	EXPECT_EQ(iteration_order(m), (std::vector<int>{ 16, 8, 0, 1 }));
	EXPECT_EQ(m[8], -1);
	HashMap<int, int> empty;
	m = empty;
	EXPECT_EQ(m.size(), 0);
	EXPECT_EQ(m.get_bucket_count(), 0);
}

TEST(HashMap, DefaultHasherValues) {
	struct Case {
		const char *text;
		uint32_t hash;
	};
	const Case cases[] = {
		{ "", 5381u },
		{ "a", 5381u * 33u + 97u },
		{ "ab", (5381u * 33u + 97u) * 33u + 98u },
		// Bytes above 0x7F are sign-extended.
		{ "\xff", 5381u * 33u + (uint32_t)-1 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(HashMapHahserDefault::hash(c.text), c.hash) << c.text;
	}
	EXPECT_EQ(HashMapHahserDefault::hash(12345), 12345u);
	EXPECT_EQ(HashMapHahserDefault::hash((uint32_t)0xdeadbeef), 0xdeadbeefu);
	EXPECT_EQ(HashMapHahserDefault::hash(L'x'), (uint32_t)L'x');
}

TEST(HashMap, RandomOperationsMatchStdUnorderedMap) {
	std::mt19937 rng(7);
	HashMap<int, int> m;
	std::unordered_map<int, int> ref;
	for (int step = 0; step < 20000; step++) {
		int key = (int)(rng() % 2000) - 1000;
		switch (rng() % 3) {
			case 0:
				m[key] = step;
				ref[key] = step;
				break;
			case 1:
				ASSERT_EQ(m.erase(key), ref.erase(key) == 1);
				break;
			default: {
				const int *p = m.getptr(key);
				auto it = ref.find(key);
				ASSERT_EQ(p != nullptr, it != ref.end());
				if (p) {
					ASSERT_EQ(*p, it->second);
				}
			}
		}
	}
	ASSERT_EQ(m.size(), (int)ref.size());
	int visited = 0;
	for (const int *k = m.next(nullptr); k; k = m.next(k)) {
		ASSERT_EQ(ref.count(*k), 1u);
		visited++;
	}
	EXPECT_EQ(visited, (int)ref.size());
}

TEST(HashMap, AllocationFailures) {
	TestMemoryPool *pool = TestMemoryPool::get();
	ErrorCapture errors;

	// No first bucket array: nothing inserted, nothing written through null.
	HashMap<int, int> m;
	pool->fail_from(0);
	m[1] = 5;
	pool->allow_all();
	EXPECT_EQ(m.size(), 0);
	EXPECT_EQ(m.get_bucket_count(), 0);
	EXPECT_FALSE(m.has(1));

	// No entry: reported from create_entry, nothing inserted.
	m[2] = 2;
	errors.clear();
	pool->fail_from(0);
	m[3] = 3;
	pool->allow_all();
	EXPECT_EQ(m.size(), 1);
	EXPECT_FALSE(m.has(3));
	ASSERT_FALSE(errors.texts().empty());
	EXPECT_EQ(errors.texts().back(), "Condition ' !e ' is true. returned: __null");
	EXPECT_EQ(errors.get().back().function, "create_entry");

	// No bigger table: "Out of Memory", the old table stays and every entry
	// is still found.
	for (int i = 10; i < 73; i++) {
		m[i] = i;
	}
	EXPECT_EQ(m.size(), 64);
	EXPECT_EQ(m.get_bucket_count(), 8);
	errors.clear();
	// The entry allocation succeeds, the bucket array of the resize fails.
	pool->fail_from(1);
	m[100] = 100;
	pool->allow_all();
	EXPECT_EQ(m.size(), 65);
	EXPECT_EQ(m.get_bucket_count(), 8);
	ASSERT_FALSE(errors.texts().empty());
	EXPECT_EQ(errors.texts().back(), "Out of Memory");
	EXPECT_EQ(errors.get().back().function, "check_hash_table");
	for (int i = 10; i < 73; i++) {
		ASSERT_EQ(m.get(i), i);
	}
	EXPECT_EQ(m.get(100), 100);
	// The next insertion grows the table after all.
	m[101] = 1;
	EXPECT_EQ(m.get_bucket_count(), 16);
}

// The pooled entry store against the general one: the same operations give
// the same contents in the same iteration order, an entry keeps its address
// while its key stays, and blocks are taken from the pool per block, not per
// entry (string keys, so a slot used after its entry was destroyed, or one
// destroyed twice, shows under the sanitizers).
TEST(HashMap, PooledEntriesBehaveAsSeparateOnes) {
	typedef HashMap<std::string, int, StdStringHasher, 3, 1, true> Pooled;
	typedef HashMap<std::string, int, StdStringHasher, 3, 1, false> General;
	auto order = [](const auto &p_map) {
		std::vector<std::string> out;
		for (const std::string *k = p_map.next(nullptr); k; k = p_map.next(k)) {
			out.push_back(*k);
		}
		return out;
	};
	std::mt19937 rng(11);
	Pooled pooled;
	General general;
	std::unordered_map<std::string, const int *> addresses;
	for (int step = 0; step < 30000; step++) {
		const std::string key = "k" + std::to_string(rng() % 3000);
		switch (rng() % 4) {
			case 0:
			case 1:
				pooled[key] = step;
				general[key] = step;
				if (!addresses.count(key)) {
					addresses[key] = pooled.getptr(key);
				}
				break;
			case 2:
				ASSERT_EQ(pooled.erase(key), general.erase(key));
				addresses.erase(key);
				break;
			default: {
				const int *p = pooled.getptr(key);
				ASSERT_EQ(p != nullptr, general.has(key));
				if (p) {
					ASSERT_EQ(*p, general.get(key));
					ASSERT_EQ(p, addresses[key]) << key;
				}
			}
		}
		if (step % 5000 == 0) {
			ASSERT_EQ(order(pooled), order(general));
		}
	}
	ASSERT_EQ(pooled.size(), general.size());
	ASSERT_EQ(order(pooled), order(general));

	// A copy is deep and has blocks of its own.
	Pooled copy(pooled);
	pooled.clear();
	EXPECT_EQ(copy.size(), general.size());
	for (const auto &a : addresses) {
		EXPECT_EQ(copy.get(a.first), general.get(a.first));
	}

	// Erased to empty, then filled again: one block per block of entries.
	Pooled m;
	m["a"] = 1;
	m.erase("a");
	EXPECT_EQ(m.get_bucket_count(), 0);
	TestMemoryPool *pool = TestMemoryPool::get();
	pool->begin_recording();
	for (int i = 0; i < 1000; i++) {
		m[std::to_string(i)] = i;
	}
	const std::vector<size_t> sizes = pool->end_recording();
	const size_t entry = sizeof(Pooled::Entry);
	const size_t blocks = std::count_if(sizes.begin(), sizes.end(), [&](size_t s) { return s > entry && (s - 16) % entry == 0; });
	EXPECT_LT(sizes.size(), 30u);
	EXPECT_GE(blocks, 2u);
	EXPECT_EQ(std::count(sizes.begin(), sizes.end(), entry), 0);
	for (int i = 0; i < 1000; i++) {
		ASSERT_EQ(m.get(std::to_string(i)), i);
	}

	// No block: reported from create_entry, nothing inserted; the next
	// insertion that gets one succeeds.
	ErrorCapture errors;
	Pooled f;
	f["x"] = 1;
	for (int i = 0; i < 7; i++) {
		f[std::to_string(i)] = i; // fills the first block of 8
	}
	pool->fail_from(0);
	f["y"] = 2;
	pool->allow_all();
	EXPECT_FALSE(f.has("y"));
	EXPECT_EQ(f.size(), 8);
	ASSERT_FALSE(errors.texts().empty());
	EXPECT_EQ(errors.get().back().function, "create_entry");
	f["y"] = 2;
	EXPECT_EQ(f.get("y"), 2);
}
