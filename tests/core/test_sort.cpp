#include "core/sort.h"
#include "core/vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Counts comparator calls; optionally answers at random, to stand for a
// script comparator that is not a strict weak order.
struct CountingLess {
	static int calls;
	bool operator()(int a, int b) const {
		calls++;
		return a < b;
	}
};
int CountingLess::calls = 0;

struct RandomAnswer {
	static std::mt19937 *rng;
	bool operator()(int, int) const { return ((*rng)() & 1) != 0; }
};
std::mt19937 *RandomAnswer::rng = nullptr;

struct AlwaysTrue {
	bool operator()(int, int) const { return true; }
};

struct Greater {
	bool operator()(int a, int b) const { return a > b; }
};

// Orders by key only, to show that equal keys may be reordered.
struct Keyed {
	int key;
	int tag;
};
struct ByKey {
	bool operator()(const Keyed &a, const Keyed &b) const { return a.key < b.key; }
};

std::vector<int> make_input(int p_kind, int p_n, std::mt19937 &p_rng) {
	std::vector<int> v(p_n);
	for (int i = 0; i < p_n; i++) {
		switch (p_kind) {
			case 0:
				v[i] = (int)(p_rng() % 1000);
				break;
			case 1:
				v[i] = i;
				break;
			case 2:
				v[i] = p_n - i;
				break;
			case 3:
				v[i] = 7;
				break;
			default:
				// Organ pipe: a classic median-of-three adversary.
				v[i] = i < p_n / 2 ? i : p_n - i;
				break;
		}
	}
	return v;
}

} // namespace

TEST(SortArray, SortsLikeStdSort) {
	std::mt19937 rng(42);
	for (int kind = 0; kind < 5; kind++) {
		for (int n : { 0, 1, 2, 3, 15, 16, 17, 33, 100, 1000, 5000 }) {
			std::vector<int> v = make_input(kind, n, rng);
			std::vector<int> ref = v;
			std::sort(ref.begin(), ref.end());
			SortArray<int> sorter;
			sorter.sort(v.data(), n);
			ASSERT_EQ(v, ref) << "kind " << kind << " n " << n;
		}
	}
}

TEST(SortArray, DepthLimitAndComparatorUse) {
	EXPECT_EQ(SortArray<int>::bitlog(1), 0);
	EXPECT_EQ(SortArray<int>::bitlog(17), 4);
	EXPECT_EQ(SortArray<int>::bitlog(1000), 9);

	// A sorted run of 1000 equal elements terminates and stays as it is.
	std::vector<int> eq(1000, 3);
	SortArray<int, CountingLess> sorter;
	CountingLess::calls = 0;
	sorter.sort(eq.data(), 1000);
	EXPECT_EQ(eq, std::vector<int>(1000, 3));
	// Introsort bounds the work: far from quadratic.
	EXPECT_LT(CountingLess::calls, 100000);

	// Nothing to do for 0 and 1 elements: the comparator is never called.
	int one = 5;
	CountingLess::calls = 0;
	sorter.sort(&one, 1);
	sorter.sort(nullptr, 0);
	EXPECT_EQ(CountingLess::calls, 0);
}

TEST(SortArray, CustomComparatorAndInstability) {
	std::vector<int> v = { 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5 };
	SortArray<int, Greater> desc;
	desc.sort(v.data(), (int)v.size());
	EXPECT_EQ(v, (std::vector<int>{ 9, 6, 5, 5, 5, 4, 3, 3, 2, 1, 1 }));

	// 40 records with two keys: sorted by key, but the tags of equal keys do
	// not keep their input order (the sort is not stable).
	std::vector<Keyed> k;
	for (int i = 0; i < 40; i++) {
		k.push_back({ i % 2, i });
	}
	SortArray<Keyed, ByKey> by_key;
	by_key.sort(k.data(), (int)k.size());
	bool stable = true;
	for (int i = 0; i < 40; i++) {
		EXPECT_EQ(k[i].key, i < 20 ? 0 : 1);
		if (i > 0 && k[i].key == k[i - 1].key && k[i].tag < k[i - 1].tag) {
			stable = false;
		}
	}
	EXPECT_FALSE(stable);
}

TEST(SortArray, BrokenComparatorsStayInsideTheArray) {
	// Under ASan, any read or write past either end of the array would abort.
	// Each case sorts a heap copy exactly as large as its data.
	std::mt19937 rng(3);
	RandomAnswer::rng = &rng;
	for (int n : { 2, 16, 17, 18, 50, 500, 3000 }) {
		for (int round = 0; round < 5; round++) {
			std::vector<int> base = make_input(0, n, rng);
			std::vector<int> sorted_ref = base;
			std::sort(sorted_ref.begin(), sorted_ref.end());

			std::vector<int> a = base;
			SortArray<int, RandomAnswer> r;
			r.sort(a.data(), n);
			r.select_nth(0, n, n / 2, a.data());

			std::vector<int> b = base;
			SortArray<int, AlwaysTrue> t;
			t.sort(b.data(), n);
			t.select_nth(0, n, n / 3, b.data());

			// The multiset of values is kept even when the order is garbage.
			std::sort(a.begin(), a.end());
			std::sort(b.begin(), b.end());
			EXPECT_EQ(a, sorted_ref);
			EXPECT_EQ(b, sorted_ref);
		}
	}
}

TEST(SortArray, FloatsWithNaNStayInsideTheArray) {
	std::mt19937 rng(5);
	for (int n : { 17, 100, 1000 }) {
		std::vector<float> v(n);
		for (int i = 0; i < n; i++) {
			v[i] = (rng() % 5 == 0) ? std::numeric_limits<float>::quiet_NaN() : (float)(rng() % 100);
		}
		SortArray<float> sorter;
		sorter.sort(v.data(), n);
		int nans = 0;
		for (float f : v) {
			nans += std::isnan(f) ? 1 : 0;
		}
		EXPECT_GT(nans, 0);
		EXPECT_EQ((int)v.size(), n);
	}
}

TEST(SortArray, SelectNthAndPartialSort) {
	std::mt19937 rng(11);
	for (int n : { 1, 3, 4, 10, 17, 100, 1000 }) {
		for (int nth : { 0, n / 2, n - 1 }) {
			std::vector<int> v = make_input(0, n, rng);
			std::vector<int> ref = v;
			std::sort(ref.begin(), ref.end());
			SortArray<int> s;
			s.select_nth(0, n, nth, v.data());
			ASSERT_EQ(v[nth], ref[nth]) << "n " << n << " nth " << nth;
			for (int i = 0; i < nth; i++) {
				ASSERT_LE(v[i], v[nth]);
			}
			for (int i = nth + 1; i < n; i++) {
				ASSERT_GE(v[i], v[nth]);
			}
		}
		std::vector<int> p = make_input(0, n, rng);
		std::vector<int> ref = p;
		std::sort(ref.begin(), ref.end());
		int middle = n / 3;
		SortArray<int> s;
		s.partial_sort(0, n, middle, p.data());
		for (int i = 0; i < middle; i++) {
			ASSERT_EQ(p[i], ref[i]);
		}
	}
	// nth == last does nothing.
	std::vector<int> v = { 3, 2, 1 };
	SortArray<int> s;
	s.select_nth(0, 3, 3, v.data());
	EXPECT_EQ(v, (std::vector<int>{ 3, 2, 1 }));
}

TEST(SortArray, SubrangeLeavesTheRestAlone) {
	std::vector<int> v = { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };
	SortArray<int> s;
	s.sort_range(2, 8, v.data());
	EXPECT_EQ(v, (std::vector<int>{ 9, 8, 2, 3, 4, 5, 6, 7, 1, 0 }));
}

TEST(VectorSort, SortsAPrivateCopyOfASharedBlock) {
	Vector<int> a;
	for (int v : { 5, 3, 9, 1, 7 }) {
		a.push_back(v);
	}
	Vector<int> b = a;
	b.sort();
	EXPECT_EQ(std::vector<int>(b.ptr(), b.ptr() + b.size()), (std::vector<int>{ 1, 3, 5, 7, 9 }));
	EXPECT_EQ(std::vector<int>(a.ptr(), a.ptr() + a.size()), (std::vector<int>{ 5, 3, 9, 1, 7 }));

	b.sort_custom<Greater>();
	EXPECT_EQ(std::vector<int>(b.ptr(), b.ptr() + b.size()), (std::vector<int>{ 9, 7, 5, 3, 1 }));

	Vector<int> empty;
	empty.sort();
	EXPECT_EQ(empty.size(), 0);
}
