/*
 * Tests the counted-array and single-object allocation macros: where an array keeps its length,
 * what a zero or refused request does, and how an object is freed through one of its bases. Static
 * counters in the small types show how many constructors and destructors ran.
 */
#include "core/os/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/core_test_support.h"

namespace {

struct Counted {
	static int constructed;
	static int destroyed;
	int value = 5;
	Counted() { constructed++; }
	~Counted() { destroyed++; }
};
int Counted::constructed = 0;
int Counted::destroyed = 0;

struct BaseA {
	int a = 1;
	virtual ~BaseA() {}
};
struct BaseB {
	int b = 2;
	virtual ~BaseB() {}
};
struct Derived : BaseA, BaseB {
	static int destroyed;
	~Derived() override { destroyed++; }
};
int Derived::destroyed = 0;

} // namespace

TEST(Memory, CountedArrayKeepsItsCountInTheHeader) {
	// The counters are static and keep their values between tests, so they are reset here.
	Counted::constructed = Counted::destroyed = 0;
	Counted *arr = memnew_arr(Counted, 7);
	ASSERT_NE(arr, nullptr);
	EXPECT_EQ(Counted::constructed, 7);
	EXPECT_EQ(memarr_len(arr), 7u);
	// The element count is a 32-bit value 16 bytes before the first element.
	const uint8_t *header = (const uint8_t *)arr - 16;
	EXPECT_EQ(*(const uint32_t *)header, 7u);
	EXPECT_EQ(arr[6].value, 5);
	memdelete_arr(arr);
	EXPECT_EQ(Counted::destroyed, 7);
}

TEST(Memory, CountedArrayOfZeroAllocatesNothing) {
	TestMemoryPool::get()->begin_recording();
	int *none = memnew_arr(int, 0);
	EXPECT_EQ(none, nullptr);
	EXPECT_TRUE(TestMemoryPool::get()->end_recording().empty());
	memdelete_arr(none); // null: nothing to do
}

TEST(Memory, CountedArrayFailures) {
	struct Case {
		// Casting first makes UINT32_MAX + 1 a 64-bit sum instead of wrapping to 0. That count no
		// longer fits the header.
		const char *name;
		size_t count;
		bool refuse_alloc;
		const char *text;
	} cases[] = {
		{ "pool refuses", 4, true, "Condition ' !mem ' is true. returned: failptr" },
		{ "count beyond 32 bits", (size_t)UINT32_MAX + 1, false, "Condition ' !_memnew_arr_size(p_elements, sizeof(T), &len) ' is true. returned: nullptr" },
		{ "size product overflows", SIZE_MAX / 2, false, "Condition ' !_memnew_arr_size(p_elements, sizeof(T), &len) ' is true. returned: nullptr" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ErrorCapture capture;
		double *arr;
		if (c.refuse_alloc) {
			ScopedAllocFailure fail;
			arr = memnew_arr(double, c.count);
		} else {
			arr = memnew_arr(double, c.count);
		}
		EXPECT_EQ(arr, nullptr);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.get()[0].error, c.text);
	}
}

TEST(Memory, DeleteThroughASecondaryBaseFreesTheWholeObject) {
	Derived::destroyed = 0;
	// BaseB is the second base, so b does not point at the start of the object. memdelete has to
	// find that start before it frees the memory.
	BaseB *b = memnew(Derived);
	EXPECT_EQ(b->b, 2);
	memdelete(b); // ASan reports a bad free if the wrong address is freed
	EXPECT_EQ(Derived::destroyed, 1);
}
