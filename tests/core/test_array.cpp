#include "core/array.h"
#include "core/array_private.h"
#include "core/dvector.h"
#include "core/object.h"
#include "core/reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "core/sort_guarded.h"
#include "core/variant.h"
#include "tests/support/array_test_util.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"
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
	// An int is found only as an int of its value.
	EXPECT_EQ(arr({ 1.0, true, "1", Variant(), 2, 1 }).find(1), 5);
	EXPECT_EQ(arr({ 1.0, true, "1" }).find(1), -1);
	EXPECT_EQ(arr({ 0, -1 }).find(-1), 1);
	// A text is found by its characters, in its own buffer or another's.
	const String built = String("b") + "c";
	const Array texts = arr({ 1, "b", "", "bcd", "cb", Variant(built), "bc" });
	EXPECT_EQ(texts.find("bc"), 5);
	EXPECT_EQ(texts.find(built), 5);
	EXPECT_EQ(texts.find(""), 2);
	EXPECT_EQ(texts.find("bcd"), 3);
	EXPECT_EQ(texts.find("bce"), -1);
	EXPECT_EQ(arr({ "1", 1 }).find(1), 1);
	EXPECT_EQ(arr({ 1, "1" }).find("1"), 1);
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

// remove() and insert() at every position of lists holding every kind of
// value, against the same edits of a std::vector, with a copy taken before
// each edit left as it was. Each value's count comes back to what it was:
// a removed value dropped once, the moved ones neither dropped nor doubled
// (under the sanitizers a double drop or a lost one shows too).
class ArrayEditsTest : public ObjectTest {};

// An object whose free appends to a list: the code a removed value's last
// count runs may reach the list it is removed from.
class AppendsWhenFreed : public Reference {
	OV_CLASS(AppendsWhenFreed, Reference);

public:
	static Array *target;
	static std::string seen;
	~AppendsWhenFreed() {
		seen = text(*target);
		target->push_back(99);
	}
};
Array *AppendsWhenFreed::target = nullptr;
std::string AppendsWhenFreed::seen;

// Removing the list's only count of such an object (by index and by value,
// from every position of ten values, so the append moves the elements to a
// larger block): the object is freed once the list holds the rest, and what
// its free appends stays.
TEST_F(ArrayEditsTest, RemovedObjectFreedAfterTheListMoved) {
	for (bool by_value : { false, true }) {
		for (int pos = 0; pos < 10; pos++) {
			SCOPED_TRACE(std::to_string(pos) + (by_value ? ", by value" : ""));
			Array a;
			AppendsWhenFreed::target = &a;
			AppendsWhenFreed::seen = "";
			std::string rest;
			for (int i = 0; i < 9; i++) {
				if (i == pos) {
					a.push_back(Ref<AppendsWhenFreed>(memnew(AppendsWhenFreed)));
				}
				a.push_back(i);
				rest += (i ? ", " : "") + std::to_string(i);
			}
			if (pos == 9) {
				a.push_back(Ref<AppendsWhenFreed>(memnew(AppendsWhenFreed)));
			}
			if (by_value) {
				a.erase(a[pos]);
			} else {
				a.remove(pos);
			}
			EXPECT_EQ(AppendsWhenFreed::seen, rest);
			EXPECT_EQ(text(a), rest + ", 99");
		}
	}
	AppendsWhenFreed::target = nullptr;
}

TEST_F(ArrayEditsTest, RemoveAndInsertAtEveryPositionKeepEveryValue) {
	Ref<Reference> counted = memnew(Reference);
	Object *plain = memnew(Object);
	DVector<int> pool;
	pool.push_back(4);
	const std::vector<Variant> kinds = { 1, 2.5, String("tx"), Vector2(1, 2), Matrix32(0.5, Vector2(3, 4)), Variant(), Variant(plain), Variant(counted),
		arr({ 1, "a" }), Dictionary(), NodePath("a/b"), Variant(pool), true };
	const int k = (int)kinds.size();
	for (int n : { 1, 2, 3, 8, 13, 17 }) {
		for (int pos = 0; pos <= n; pos++) {
			for (bool copied : { false, true }) {
				SCOPED_TRACE(std::to_string(n) + " values, at " + std::to_string(pos) + (copied ? ", copied" : ""));
				Array a;
				std::vector<Variant> want;
				for (int i = 0; i < n; i++) {
					a.push_back(kinds[(i * 5 + n) % k]);
					want.push_back(kinds[(i * 5 + n) % k]);
				}
				const std::vector<Variant> first = want;
				Array copy;
				if (copied) {
					copy = a;
				}
				auto same = [](const Array &p_got, const std::vector<Variant> &p_want) {
					ASSERT_EQ(p_got.size(), (int)p_want.size());
					for (int i = 0; i < p_got.size(); i++) {
						EXPECT_TRUE(p_got[i] == p_want[i]) << i << ": " << u8(p_got[i]) << " against " << u8(p_want[i]);
					}
				};
				if (pos < n) {
					a.remove(pos);
					want.erase(want.begin() + pos);
					same(a, want);
				}
				const int at = std::min(pos, (int)want.size());
				a.insert(at, kinds[(pos * 7) % k]);
				want.insert(want.begin() + at, kinds[(pos * 7) % k]);
				same(a, want);
				a.insert(0, a[a.size() - 1]); // a value of the list itself
				want.insert(want.begin(), want.back());
				same(a, want);
				if (copied) {
					same(copy, first);
				}
			}
		}
	}
	EXPECT_EQ(counted->reference_get_count(), 2); // with the one of kinds

	// Objects are found by address; an object value holding none equals
	// only another such value, not nil.
	Ref<Reference> other = memnew(Reference);
	const Array objects = arr({ Variant(), 1, Variant(other), Variant(plain), Variant((Object *)nullptr), Variant(counted) });
	EXPECT_EQ(objects.find(Variant(counted)), 5);
	EXPECT_EQ(objects.find(Variant(plain)), 3);
	EXPECT_EQ(objects.find(Variant(other)), 2);
	EXPECT_EQ(objects.find(Variant((Object *)nullptr)), 4);
	EXPECT_EQ(arr({ Variant(), 1 }).find(Variant((Object *)nullptr)), -1);
	EXPECT_EQ(arr({ Variant(other) }).find(Variant(counted)), -1);
	memdelete(plain);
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
