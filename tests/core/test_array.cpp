#include "core/array.h"
#include "core/array_private.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "core/sort_guarded.h"
#include "core/variant.h"
#include "tests/support/array_test_util.h"
#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

std::string text(const Array &a) {
	return u8(Variant(a));
}

TEST(Array, NonSharedCopiesBehaveAsValues) {
	Array a = arr({ 1, 2 });
	Array b;
	b = a;
	b.push_back(3);
	EXPECT_EQ(text(a), "1, 2");
	EXPECT_EQ(text(b), "1, 2, 3");
	Array c = a;
	EXPECT_FALSE(a == c); // equal contents, two records
}

TEST(Array, SharedCopiesAlias) {
	Array a(true);
	a.push_back(1);
	Array b(false);
	b = a;
	EXPECT_TRUE(b.is_shared());
	b.push_back(2);
	EXPECT_EQ(text(a), "1, 2");
	EXPECT_TRUE(a == b);
	Array c(true);
	c = arr({ 5 });
	EXPECT_FALSE(c.is_shared());
	b = b;
	EXPECT_TRUE(a == b);
}

// The in-place element pointers: null out of range either side, the
// writable one also while a non-shared copy holds the same elements (and
// again once a write gave this array its own), never for a shared record.
TEST(Array, ElementPointersInPlace) {
	Array a = arr({ 1, 2 });
	const Array &ca = a;
	for (int idx : { -1, 2, INT32_MIN, INT32_MAX }) {
		EXPECT_EQ(ca._get_ptr(idx), nullptr) << idx;
		EXPECT_EQ(a._get_ptrw(idx), nullptr) << idx;
	}
	ASSERT_NE(ca._get_ptr(1), nullptr);
	EXPECT_EQ(ca._get_ptr(1)->operator int(), 2);
	EXPECT_EQ(a._get_ptrw(1), ca._get_ptr(1));

	Array b = a;
	EXPECT_EQ(a._get_ptrw(0), nullptr);
	EXPECT_EQ(b._get_ptrw(0), nullptr);
	EXPECT_NE(static_cast<const Array &>(b)._get_ptr(0), nullptr);
	b.set(0, 5);
	ASSERT_NE(a._get_ptrw(0), nullptr);
	*a._get_ptrw(0) = 7;
	EXPECT_EQ(text(a), "7, 2");
	EXPECT_EQ(text(b), "5, 2");

	Array s(true);
	s.push_back(1);
	Array t = s;
	ASSERT_NE(t._get_ptrw(0), nullptr);
	*t._get_ptrw(0) = 3;
	EXPECT_EQ(text(s), "3");
	EXPECT_EQ(Array()._get_ptrw(0), nullptr);
}

TEST(Array, HashCoversContents) {
	EXPECT_EQ(Array().hash(), 177573u);
	EXPECT_EQ(arr({ 1, "a" }).hash(), arr({ 1, "a" }).hash());
	EXPECT_NE(arr({ 1 }).hash(), arr({ 2 }).hash());
}

TEST(Array, EditingOperations) {
	Array a = arr({ 1, 2, 1 });
	EXPECT_EQ(a.find(1.0), -1);
	EXPECT_EQ(a.find(1), 0);
	a.erase(1);
	EXPECT_EQ(text(a), "2, 1");
	a.insert(2, 3);
	EXPECT_EQ(text(a), "2, 1, 3");
	{
		ErrorCapture errors;
		a.insert(4, 9);
		a.remove(3);
		a.set(5, 1);
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_pos out of size (size()+1).", "Index p_index out of size (size()).", "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux" }));
	}
	EXPECT_EQ(text(a), "2, 1, 3");
	a.remove(0);
	EXPECT_EQ(text(a), "1, 3");
	a.push_back(a[0]);
	EXPECT_EQ(text(a), "1, 3, 1");
	a.invert();
	EXPECT_EQ(text(a), "1, 3, 1");
	Array b = arr({ 1, 2, 3 });
	b.invert();
	EXPECT_EQ(text(b), "3, 2, 1");
	b.resize(1);
	EXPECT_EQ(text(b), "3");
	b.clear();
	EXPECT_TRUE(b.empty());
}

TEST(Array, SortUsesScriptLess) {
	Array a = arr({ 3, 1, 2 });
	a.sort();
	EXPECT_EQ(text(a), "1, 2, 3");
	Array mixed = arr({ "b", 2, "a", 1 });
	mixed.sort();
	EXPECT_EQ(mixed.size(), 4);
	Array big(false);
	std::mt19937 rng(7);
	std::vector<int> ref;
	for (int i = 0; i < 1000; i++) {
		int v = (int)(rng() % 100);
		big.push_back(v);
		ref.push_back(v);
	}
	big.sort();
	std::sort(ref.begin(), ref.end());
	for (int i = 0; i < 1000; i++) {
		ASSERT_EQ((int)big[i], ref[i]);
	}
}

// A comparator that answers at random must neither leave the range nor lose
// or duplicate elements.
TEST(Array, GuardedSortSurvivesInconsistentComparators) {
	std::mt19937 rng(3);
	for (int n : { 2, 17, 100, 1000 }) {
		std::vector<int> v(n);
		for (int i = 0; i < n; i++) {
			v[i] = i;
		}
		auto random_less = [&rng](int, int) { return (rng() & 1) != 0; };
		sort_guarded(v.data(), n, random_less);
		std::vector<int> s = v;
		std::sort(s.begin(), s.end());
		for (int i = 0; i < n; i++) {
			ASSERT_EQ(s[i], i);
		}
		auto always = [](int, int) { return true; };
		sort_guarded(v.data(), n, always);
	}
}

TEST(Array, SortCustomWithNullObjectReports) {
	ErrorCapture errors;
	Array a = arr({ 2, 1 });
	a.sort_custom(nullptr, "cmp");
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Parameter ' p_obj ' is null.");
	EXPECT_EQ(text(a), "2, 1");
}

} // namespace

namespace {

// With no memory for a record the array reads as empty and refuses to grow,
// each time with an error; once memory is back it works as any other.
TEST(Array, RecordAllocationFailureLeavesAnEmptyArray) {
	for (bool shared : { false, true }) {
		SCOPED_TRACE(shared ? "shared" : "non-shared");
		ErrorCapture errors;
		Array a = [&] {
			ScopedAllocFailure fail;
			Array made(shared);
			made.push_back(1);
			EXPECT_EQ(made.resize(3), ERR_OUT_OF_MEMORY);
			made.insert(0, 2);
			Array copy = made; // a copy of the empty record
			EXPECT_EQ(copy.size(), 0);
			return made;
		}();
		EXPECT_EQ(a.size(), 0);
		EXPECT_TRUE(a.empty());
		EXPECT_EQ(a.find(1), -1);
		a.sort();
		a.invert();
		a.clear();
		std::vector<std::string> texts = errors.texts();
		EXPECT_GE(std::count(texts.begin(), texts.end(), std::string("Out of memory: an array was left empty.")), 4);

		a.push_back(7);
		Array b = a;
		b.push_back(8);
		EXPECT_EQ(text(a), "7");
		EXPECT_EQ(text(b), "7, 8");
	}
	// A copy of a full array whose record cannot be made is empty.
	Array full;
	full.push_back(1);
	ErrorCapture errors;
	{
		ScopedAllocFailure fail;
		Array copy;
		copy = full;
		EXPECT_EQ(copy.size(), 0);
	}
	EXPECT_EQ(full.size(), 1);
}

} // namespace
