#include "core/map.h"
#include "core/set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/core_test_support.h"

namespace {

std::vector<int> keys_of(const Map<int, int> &p_map) {
	std::vector<int> out;
	for (const Map<int, int>::Element *E = p_map.front(); E; E = E->next()) {
		out.push_back(E->key());
	}
	return out;
}

std::vector<int> keys_backwards(const Map<int, int> &p_map) {
	std::vector<int> out;
	for (const Map<int, int>::Element *E = p_map.back(); E; E = E->prev()) {
		out.insert(out.begin(), E->key());
	}
	return out;
}

} // namespace

TEST(Map, AscendingInsertStaysBalancedAndOrdered) {
	Map<int, int> m;
	for (int i = 1; i <= 1000; i++) {
		m.insert(i, i * 10);
	}
	EXPECT_EQ(m.size(), 1000);
	EXPECT_TRUE(m._is_valid());
	EXPECT_LE(m._get_height(), 2.0 * std::log2(1001.0));

	int expect = 1;
	for (const Map<int, int>::Element *E = m.front(); E; E = E->next()) {
		EXPECT_EQ(E->key(), expect);
		EXPECT_EQ(E->value(), expect * 10);
		expect++;
	}
	EXPECT_EQ(expect, 1001);
	EXPECT_EQ(m.back()->key(), 1000);
}

TEST(Map, InsertExistingKeyReplacesValue) {
	Map<std::string, int> m;
	Map<std::string, int>::Element *e = m.insert("a", 1);
	EXPECT_EQ(m.insert("a", 2), e);
	EXPECT_EQ(m.size(), 1);
	EXPECT_EQ(e->value(), 2);
	EXPECT_TRUE(m.has("a"));
	EXPECT_FALSE(m.has("b"));
}

TEST(Map, WritableIndexInsertsDefault) {
	Map<int, std::string> m;
	EXPECT_EQ(m.find(4), nullptr);
	EXPECT_EQ(m[4], "");
	EXPECT_EQ(m.size(), 1);
	m[4] = "four";
	m[2] = "two";
	EXPECT_EQ(m.size(), 2);
	EXPECT_EQ(m.front()->get(), "two");
}

TEST(Map, ReadOnlyIndexReportsMissingRootOrKey) {
	Map<int, int> m;
	const Map<int, int> &cm = m;
	ErrorCapture errors;
	EXPECT_EQ(cm[1], 0);
	m.insert(2, 5);
	EXPECT_EQ(cm[2], 5);
	EXPECT_EQ(cm[3], 0);
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.texts()[0], "Condition ' !_data._root ' is true. returned: *(V*)__null");
	EXPECT_EQ(errors.texts()[1], "Condition ' !e ' is true. returned: *(V*)__null");
	EXPECT_EQ(errors.get()[0].function, "operator[]");
	EXPECT_EQ(m.size(), 1);
}

TEST(Map, EraseWithTwoChildrenKeepsOtherElements) {
	Map<int, int> m;
	std::map<int, const Map<int, int>::Element *> addr;
	for (int k : { 50, 25, 75, 10, 30, 60, 90, 5, 27, 35 }) {
		addr[k] = m.insert(k, k + 1000);
	}
	// 25 has two children; its successor 27 takes over its position.
	EXPECT_TRUE(m.erase(25));
	EXPECT_FALSE(m.erase(25));
	addr.erase(25);
	EXPECT_TRUE(m._is_valid());
	for (const auto &p : addr) {
		const Map<int, int>::Element *e = m.find(p.first);
		EXPECT_EQ(e, p.second) << p.first;
		EXPECT_EQ(e->value(), p.first + 1000);
	}
	EXPECT_EQ(keys_of(m), (std::vector<int>{ 5, 10, 27, 30, 35, 50, 60, 75, 90 }));
	EXPECT_EQ(keys_backwards(m), keys_of(m));

	// The root too.
	EXPECT_TRUE(m.erase(50));
	EXPECT_TRUE(m._is_valid());
	EXPECT_EQ(m.find(60), addr[60]);
}

TEST(Map, ClearAndReuse) {
	Map<int, int> m;
	EXPECT_EQ(m.front(), nullptr);
	for (int i = 0; i < 20; i++) {
		m[i] = i;
	}
	m.clear();
	EXPECT_EQ(m.size(), 0);
	EXPECT_TRUE(m.empty());
	EXPECT_EQ(m.front(), nullptr);
	EXPECT_EQ(m.back(), nullptr);
	EXPECT_EQ(m.find(3), nullptr);
	m.insert(7, 8);
	EXPECT_EQ(keys_of(m), (std::vector<int>{ 7 }));
	// Erasing the last element leaves an empty, usable map.
	EXPECT_TRUE(m.erase(7));
	EXPECT_EQ(m.front(), nullptr);
	m.insert(1, 1);
	EXPECT_EQ(m.size(), 1);
}

TEST(Map, CopyIsIndependent) {
	Map<int, int> a;
	for (int i = 0; i < 10; i++) {
		a[i] = i * i;
	}
	Map<int, int> b(a);
	b.erase(3);
	b[4] = -1;
	EXPECT_EQ(a.size(), 10);
	EXPECT_EQ(a[3], 9);
	EXPECT_EQ(a[4], 16);
	EXPECT_EQ(b.size(), 9);
	a = b;
	EXPECT_EQ(keys_of(a), keys_of(b));
	EXPECT_EQ(a[4], -1);
	EXPECT_TRUE(a._is_valid());
}

// Random inserts and erases against std::map, checking the tree's rules and
// both threaded directions as it goes.
TEST(Map, RandomOperationsMatchStdMap) {
	std::mt19937 rng(1234);
	Map<int, int> m;
	std::map<int, int> ref;
	for (int step = 0; step < 4000; step++) {
		int key = (int)(rng() % 300);
		if (rng() % 3 == 0) {
			EXPECT_EQ(m.erase(key), ref.erase(key) == 1);
		} else {
			m.insert(key, step);
			ref[key] = step;
		}
		if (step % 97 == 0) {
			ASSERT_TRUE(m._is_valid()) << "step " << step;
		}
	}
	ASSERT_TRUE(m._is_valid());
	ASSERT_EQ(m.size(), (int)ref.size());
	auto it = ref.begin();
	for (const Map<int, int>::Element *E = m.front(); E; E = E->next(), ++it) {
		ASSERT_EQ(E->key(), it->first);
		ASSERT_EQ(E->value(), it->second);
	}
	EXPECT_EQ(keys_backwards(m), keys_of(m));
	// Erase everything in random order.
	std::vector<int> ks = keys_of(m);
	std::shuffle(ks.begin(), ks.end(), rng);
	for (int k : ks) {
		ASSERT_TRUE(m.erase(k));
	}
	EXPECT_EQ(m.size(), 0);
	EXPECT_TRUE(m._is_valid());
}

// Hinted inserts: a key in the hinted place goes in without a search, any
// other key (out of order, or already present) where it belongs. Fills in
// both orders stay balanced; random hints and keys match std::map.
TEST(Map, InsertAfterFillsInOrderAndFallsBackForMisplacedKeys) {
	const int n = 1000;
	const int max_height = 2 * int(std::ceil(std::log2(n + 1)));
	{
		Map<int, int> up;
		Map<int, int>::Element *last = nullptr;
		for (int i = 0; i < n; i++) {
			last = up.insert_after(last, i, i * 10);
			ASSERT_EQ(last->key(), i);
		}
		ASSERT_TRUE(up._is_valid());
		EXPECT_EQ(up.size(), n);
		EXPECT_LE(up._get_height(), max_height);
		EXPECT_EQ(keys_backwards(up), keys_of(up));
		EXPECT_EQ(up[n - 1], (n - 1) * 10);
	}
	{
		Map<int, int> down; // every key first: hint null
		for (int i = n - 1; i >= 0; i--) {
			down.insert_after(nullptr, i, i);
		}
		ASSERT_TRUE(down._is_valid());
		EXPECT_LE(down._get_height(), max_height);
		EXPECT_EQ(down.front()->key(), 0);
		EXPECT_EQ(keys_backwards(down), keys_of(down));
	}

	struct Case {
		const char *what;
		int hint; // key of the hint element, -1 for null
		int key;
	};
	const Case cases[] = {
		{ "between hint and successor", 10, 15 },
		{ "after the last", 40, 50 },
		{ "first, null hint", -1, 5 },
		{ "before the hint", 30, 25 },
		{ "after the successor", 10, 35 },
		{ "null hint, not first", -1, 33 },
		{ "equal to the hint", 20, 20 },
		{ "equal to the successor", 10, 20 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Map<int, int> m;
		std::map<int, int> ref;
		for (int k : { 10, 20, 30, 40 }) {
			m.insert(k, k);
			ref[k] = k;
		}
		Map<int, int>::Element *hint = c.hint < 0 ? nullptr : m.find(c.hint);
		Map<int, int>::Element *e = m.insert_after(hint, c.key, -c.key);
		ref[c.key] = -c.key;
		ASSERT_TRUE(e);
		EXPECT_EQ(e->key(), c.key);
		EXPECT_EQ(e->value(), -c.key);
		ASSERT_TRUE(m._is_valid());
		EXPECT_EQ(m.size(), int(ref.size()));
		std::vector<int> want;
		for (const auto &kv : ref) {
			want.push_back(kv.first);
		}
		EXPECT_EQ(keys_of(m), want);
		EXPECT_EQ(keys_backwards(m), want);
	}

	std::mt19937 rng(4321);
	Map<int, int> m;
	std::map<int, int> ref;
	std::vector<Map<int, int>::Element *> elements;
	for (int step = 0; step < 4000; step++) {
		Map<int, int>::Element *hint = elements.empty() || rng() % 8 == 0 ? nullptr : elements[rng() % elements.size()];
		int key;
		if (rng() % 4 == 0 || !hint) {
			key = int(rng() % 100000);
		} else {
			// Mostly a key in the hinted gap, when there is one.
			const int lo = hint->key();
			const int hi = hint->next() ? hint->next()->key() : lo + 1000;
			key = hi - lo > 1 ? lo + 1 + int(rng() % unsigned(hi - lo - 1)) : lo;
		}
		const bool had = ref.count(key) != 0;
		Map<int, int>::Element *e = m.insert_after(hint, key, step);
		ref[key] = step;
		ASSERT_TRUE(e);
		ASSERT_EQ(e->key(), key);
		if (!had) {
			elements.push_back(e);
		}
		if (step % 97 == 0) {
			ASSERT_TRUE(m._is_valid()) << "step " << step;
		}
	}
	ASSERT_TRUE(m._is_valid());
	ASSERT_EQ(m.size(), int(ref.size()));
	auto it = ref.begin();
	for (const Map<int, int>::Element *E = m.front(); E; E = E->next(), ++it) {
		ASSERT_EQ(E->key(), it->first);
		ASSERT_EQ(E->value(), it->second);
	}
	EXPECT_EQ(keys_backwards(m), keys_of(m));
}

TEST(Set, InsertAfterBackFillsInOrderAndKeepsExistingValues) {
	Set<int> s;
	for (int i = 0; i < 500; i++) {
		s.insert_after(s.back(), i * 2);
	}
	// Out of place and already present: found or filed where they belong.
	Set<int>::Element *e4 = s.find(4);
	EXPECT_EQ(s.insert_after(s.back(), 4), e4);
	EXPECT_EQ(s.insert_after(s.front(), 7)->get(), 7);
	EXPECT_EQ(s.insert_after(e4, 5)->get(), 5);
	ASSERT_TRUE(s._is_valid());
	EXPECT_EQ(s.size(), 502);
	std::vector<int> got;
	for (const Set<int>::Element *E = s.front(); E; E = E->next()) {
		got.push_back(E->get());
	}
	std::vector<int> want;
	for (int i = 0; i < 500; i++) {
		want.push_back(i * 2);
	}
	want.insert(std::lower_bound(want.begin(), want.end(), 5), 5);
	want.insert(std::lower_bound(want.begin(), want.end(), 7), 7);
	EXPECT_EQ(got, want);
}

// A build from sorted keys gives the map that inserting them gives, as a
// tree of the least height; an unusable start (entries already there, keys
// out of order or repeated) falls back to inserting, and running out of
// memory part way leaves the map as it was.
TEST(Map, BuildSortedMakesALeastHeightTreeOrInsertsWhenItCannot) {
	for (int n : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 100, 1023, 1024, 1025 }) {
		SCOPED_TRACE(n);
		Map<int, int> m;
		int asked = 0; // the values asked for so far, each index once, in order
		ASSERT_TRUE(m.build_sorted(
				n, [](int i) { return i * 3 - 50; }, [&asked](int i) { EXPECT_EQ(i, asked++); return i * 7; }));
		EXPECT_EQ(asked, n);
		ASSERT_TRUE(m._is_valid());
		ASSERT_EQ(m.size(), n);
		EXPECT_EQ(m._get_height(), int(std::ceil(std::log2(n + 1.0))));
		int i = 0;
		for (const Map<int, int>::Element *E = m.front(); E; E = E->next(), i++) {
			ASSERT_EQ(E->key(), i * 3 - 50);
			ASSERT_EQ(E->value(), i * 7);
			ASSERT_EQ(m.find(i * 3 - 50), E);
		}
		EXPECT_EQ(i, n);
		EXPECT_EQ(keys_backwards(m), keys_of(m));
		// The tree takes ordinary edits afterwards.
		for (int k = 0; k < n; k += 3) {
			m.erase(k * 3 - 50);
		}
		m.insert(100000, 1);
		m.insert(-100000, 1);
		EXPECT_TRUE(m._is_valid());
	}

	struct Case {
		const char *what;
		std::vector<int> before; // entries already in the map
		std::vector<int> keys;   // given to the build, value = position
	} cases[] = {
		{ "not empty", { 5, 50 }, { 1, 2, 60 } },
		{ "descending", {}, { 9, 7, 3, 1 } },
		{ "a repeated key, the later value kept", {}, { 1, 4, 4, 8 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Map<int, int> m;
		std::map<int, int> ref;
		for (int k : c.before) {
			m.insert(k, -1);
			ref[k] = -1;
		}
		// Callers do their own per-entry work in the value call: it comes
		// once per index, in order, on the fallback path too.
		std::vector<int> asked;
		ASSERT_TRUE(m.build_sorted(
				int(c.keys.size()), [&c](int i) { return c.keys[i]; }, [&asked](int i) { asked.push_back(i); return i; }));
		std::vector<int> in_order(c.keys.size());
		std::iota(in_order.begin(), in_order.end(), 0);
		EXPECT_EQ(asked, in_order);
		for (size_t i = 0; i < c.keys.size(); i++) {
			ref[c.keys[i]] = int(i);
		}
		ASSERT_TRUE(m._is_valid());
		std::vector<std::pair<int, int>> got;
		for (const Map<int, int>::Element *E = m.front(); E; E = E->next()) {
			got.emplace_back(E->key(), E->value());
		}
		const std::vector<std::pair<int, int>> want(ref.begin(), ref.end());
		EXPECT_EQ(got, want);
	}

	TestMemoryPool *pool = TestMemoryPool::get();
	ErrorCapture errors;
	for (int fail_at : { 0, 1, 5 }) {
		SCOPED_TRACE(fail_at);
		Map<int, int> m;
		pool->fail_from(fail_at);
		EXPECT_FALSE(m.build_sorted(
				8, [](int i) { return i; }, [](int i) { return i; }));
		pool->allow_all();
		EXPECT_EQ(m.size(), 0);
		EXPECT_EQ(m.front(), nullptr);
		EXPECT_TRUE(m._is_valid());
		EXPECT_TRUE(m.build_sorted(
				3, [](int i) { return i; }, [](int i) { return i; }));
		EXPECT_EQ(keys_of(m), (std::vector<int>{ 0, 1, 2 }));
	}

	Set<int> s;
	ASSERT_TRUE(s.build_sorted(6, [](int i) { return i * i; }));
	ASSERT_TRUE(s._is_valid());
	std::vector<int> got;
	for (const Set<int>::Element *E = s.front(); E; E = E->next()) {
		got.push_back(E->get());
	}
	EXPECT_EQ(got, (std::vector<int>{ 0, 1, 4, 9, 16, 25 }));
	EXPECT_EQ(s._get_height(), 3);

	// Keys the caller vouches for are read once each (no order check first)
	// and make the same tree; a map that is not empty still takes inserts.
	for (int n : { 1, 6, 100 }) {
		SCOPED_TRACE(n);
		int reads = 0;
		Set<int> a;
		ASSERT_TRUE(a.build_from_ascending(n, [&reads](int i) { reads++; return i * i; }));
		EXPECT_EQ(reads, n);
		ASSERT_TRUE(a._is_valid());
		EXPECT_EQ(a.size(), n);
		EXPECT_EQ(a._get_height(), int(std::ceil(std::log2(n + 1.0))));
		int i = 0;
		for (const Set<int>::Element *E = a.front(); E; E = E->next(), i++) {
			ASSERT_EQ(E->get(), i * i);
		}
		EXPECT_EQ(i, n);
	}
	Map<int, int> m;
	m.insert(5, -1);
	ASSERT_TRUE(m.build_from_ascending(
			3, [](int i) { return i * 4; }, [](int i) { return i; }));
	ASSERT_TRUE(m._is_valid());
	EXPECT_EQ(keys_of(m), (std::vector<int>{ 0, 4, 5, 8 }));
}

// The shared nil element is never written, so trees on separate threads do
// not race on it (it lives in read-only memory: a write would fault).
TEST(Map, NilElementIsReadOnlyAndShared) {
	Map<int, int> a;
	Set<int> b;
	for (int i = 0; i < 100; i++) {
		a[i] = i;
		b.insert(i);
	}
	for (int i = 0; i < 100; i += 2) {
		a.erase(i);
		b.erase(i);
	}
	a.clear();
	b.clear();
	EXPECT_EQ(_GlobalNilClass::_nil.color, (int)_RBLinks::BLACK);
	EXPECT_EQ(_GlobalNilClass::_nil.parent, &_GlobalNilClass::_nil);
	EXPECT_EQ(_GlobalNilClass::_nil.left, &_GlobalNilClass::_nil);
	EXPECT_EQ(_GlobalNilClass::_nil.right, &_GlobalNilClass::_nil);
}

TEST(Set, InsertFindEraseAndCopy) {
	Set<std::string> s;
	Set<std::string>::Element *e = s.insert("m");
	s.insert("c");
	s.insert("x");
	EXPECT_EQ(s.insert("m"), e);
	EXPECT_EQ(s.size(), 3);

	std::vector<std::string> got;
	for (const Set<std::string>::Element *E = s.front(); E; E = E->next()) {
		got.push_back(E->get());
	}
	EXPECT_EQ(got, (std::vector<std::string>{ "c", "m", "x" }));

	Set<std::string> copy = s;
	EXPECT_TRUE(copy.erase("c"));
	EXPECT_FALSE(copy.erase("c"));
	EXPECT_TRUE(s.has("c"));
	EXPECT_EQ(copy.size(), 2);
	EXPECT_EQ(copy.front()->get(), "m");
	EXPECT_EQ(copy.back()->prev()->get(), "m");

	std::mt19937 rng(99);
	Set<int> si;
	std::set<int> ref;
	for (int i = 0; i < 2000; i++) {
		int v = (int)(rng() % 500);
		if (rng() % 2) {
			si.insert(v);
			ref.insert(v);
		} else {
			EXPECT_EQ(si.erase(v), ref.erase(v) == 1);
		}
	}
	ASSERT_TRUE(si._is_valid());
	ASSERT_EQ(si.size(), (int)ref.size());
	auto it = ref.begin();
	for (const Set<int>::Element *E = si.front(); E; E = E->next(), ++it) {
		ASSERT_EQ(E->get(), *it);
	}
}

TEST(Map, AllocationFailures) {
	TestMemoryPool *pool = TestMemoryPool::get();
	ErrorCapture errors;
	Map<int, int> m;

	// No root sentinel, then no element.
	for (int fail_at : { 0, 1 }) {
		pool->fail_from(fail_at);
		EXPECT_EQ(m.insert(1, 1), nullptr);
		m[2] = 2; // lands in a dummy
		EXPECT_EQ(m.insert_after(nullptr, 3, 3), nullptr);
		pool->allow_all();
		EXPECT_EQ(m.size(), 0);
		EXPECT_FALSE(m.has(1));
		EXPECT_FALSE(m.has(2));
		EXPECT_TRUE(m._is_valid());
	}

	// The hinted path, with a neighbour to leave untouched.
	m.insert(10, 10);
	pool->fail_from(0);
	EXPECT_EQ(m.insert_after(m.find(10), 11, 11), nullptr);
	pool->allow_all();
	EXPECT_EQ(m.size(), 1);
	EXPECT_EQ(m.find(10)->next(), nullptr);
	EXPECT_TRUE(m._is_valid());

	Set<int> s;
	pool->fail_from(0);
	EXPECT_EQ(s.insert(1), nullptr);
	pool->allow_all();
	EXPECT_EQ(s.size(), 0);
	EXPECT_NE(s.insert(1), nullptr);
	EXPECT_EQ(s.size(), 1);
}
