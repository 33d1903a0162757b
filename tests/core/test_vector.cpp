#include "core/vector.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/core_test_support.h"

namespace {

// The block header sits in front of element 0: share count, then size.
template <class T>
uint32_t share_count(const Vector<T> &v) {
	return ((const uint32_t *)(const void *)v.ptr())[-2];
}

template <class T>
std::vector<T> contents(const Vector<T> &v) {
	return std::vector<T>(v.ptr(), v.ptr() + v.size());
}

Vector<int> make(std::initializer_list<int> p_values) {
	Vector<int> v;
	for (int x : p_values) {
		v.push_back(x);
	}
	return v;
}

// Counts live objects, to see construction and destruction. Holds no
// pointer to itself, so it survives being moved bytewise.
struct Tracked {
	static int live;
	int value = -1;
	Tracked() { live++; }
	Tracked(const Tracked &p_other) :
			value(p_other.value) { live++; }
	Tracked &operator=(const Tracked &) = default;
	~Tracked() { live--; }
};
int Tracked::live = 0;

// Appends n elements of N bytes each (element i filled with the byte i),
// checks every byte, and returns the block sizes allocated on the way.
template <size_t N>
std::vector<size_t> append_bytes(int n) {
	struct E {
		unsigned char b[N];
	};
	Vector<E> v;
	TestMemoryPool::get()->begin_recording();
	for (int i = 0; i < n; i++) {
		E e;
		memset(e.b, i, N);
		v.push_back(e);
	}
	std::vector<size_t> sizes = TestMemoryPool::get()->end_recording();
	EXPECT_EQ(v.size(), n);
	for (int i = 0; i < v.size(); i++) {
		for (size_t k = 0; k < N; k++) {
			EXPECT_EQ(v[i].b[k], (unsigned char)i) << "element " << i << " byte " << k;
		}
	}
	return sizes;
}

} // namespace

TEST(Vector, EmptyVectorHoldsNoBlock) {
	Vector<int> v;
	EXPECT_EQ(v.size(), 0);
	EXPECT_TRUE(v.empty());
	EXPECT_EQ(v.ptr(), nullptr);
	EXPECT_EQ(v.find(3), -1);
	EXPECT_EQ(sizeof(v), sizeof(void *));
}

TEST(Vector, PushBackFindInsertRemoveInvert) {
	Vector<int> v;
	EXPECT_FALSE(v.push_back(5));
	EXPECT_FALSE(v.push_back(7));
	EXPECT_FALSE(v.push_back(5));
	EXPECT_EQ(contents(v), (std::vector<int>{ 5, 7, 5 }));
	EXPECT_EQ(v.find(5), 0);
	EXPECT_EQ(v.find(7), 1);
	EXPECT_EQ(v.find(9), -1);

	EXPECT_EQ(v.insert(0, 1), OK);
	EXPECT_EQ(v.insert(2, 2), OK);
	EXPECT_EQ(v.insert(v.size(), 9), OK);
	EXPECT_EQ(contents(v), (std::vector<int>{ 1, 5, 2, 7, 5, 9 }));

	v.remove(1);
	EXPECT_EQ(contents(v), (std::vector<int>{ 1, 2, 7, 5, 9 }));
	v.invert();
	EXPECT_EQ(contents(v), (std::vector<int>{ 9, 5, 7, 2, 1 }));
	v.set(0, 4);
	EXPECT_EQ(v[0], 4);
	EXPECT_EQ(v.get(4), 1);

	Vector<int> one = make({ 8 });
	one.remove(0);
	EXPECT_EQ(one.ptr(), nullptr);
	EXPECT_EQ(one.size(), 0);
}

// A removal keeps the block the smallest power of two that holds the
// elements: the allocator is asked for a smaller block exactly when the
// count crosses one (int elements, 8 header bytes), and a sharer's removal
// takes its private copy first.
TEST(Vector, RemovalShrinksTheBlockOnlyAcrossAPowerOfTwo) {
	struct Case {
		int count; // elements before the removal
		int at;
		bool shared;
		std::vector<size_t> asked; // sizes asked of the allocator
	};
	const Case cases[] = {
		{ 2, 0, false, {} }, // 16 bytes before and after
		{ 3, 2, false, { 16 } }, // 20 -> 16: a 32-byte block shrinks
		{ 5, 1, false, {} }, // 28 -> 24, both in 32
		{ 7, 6, false, { 32 } }, // 36 -> 32
		{ 7, 0, false, { 32 } },
		{ 1, 0, false, {} }, // the block is freed
		{ 5, 4, true, { 32 } }, // the copy; 24 stays in 32
		{ 3, 0, true, { 32, 16 } }, // the copy, then the shrink
	};
	for (const Case &c : cases) {
		Vector<int> v;
		std::vector<int> expected;
		for (int i = 0; i < c.count; i++) {
			v.push_back(10 + i);
			expected.push_back(10 + i);
		}
		Vector<int> sharer;
		if (c.shared) {
			sharer = v;
		}
		TestMemoryPool::get()->begin_recording();
		v.remove(c.at);
		EXPECT_EQ(TestMemoryPool::get()->end_recording(), c.asked) << c.count << " " << c.at;
		expected.erase(expected.begin() + c.at);
		EXPECT_EQ(contents(v), expected) << c.count << " " << c.at;
		if (c.shared) {
			EXPECT_EQ(sharer.size(), c.count);
		}
	}
}

TEST(Vector, InsertOfOwnElementUsesItsValueBeforeTheMove) {
	Vector<int> v = make({ 1, 2, 3, 4 });
	v.insert(0, v[3]);
	EXPECT_EQ(contents(v), (std::vector<int>{ 4, 1, 2, 3, 4 }));
}

TEST(Vector, BlockSizesArePowersOfTwoAndGrowOnlyWhenCrossingOne) {
	struct Case {
		const char *name;
		std::vector<size_t> (*run)();
		std::vector<size_t> sizes;
	} cases[] = {
		{ "seven ints appended", [] {
			 Vector<int> v;
			 TestMemoryPool::get()->begin_recording();
			 for (int i = 0; i < 7; i++) {
				 v.push_back(i);
			 }
			 return TestMemoryPool::get()->end_recording();
		 },
				{ 16, 32, 64 } },
		{ "one 20-byte element", [] {
			 struct E {
				 char b[20];
			 };
			 Vector<E> v;
			 TestMemoryPool::get()->begin_recording();
			 v.resize(1);
			 return TestMemoryPool::get()->end_recording();
		 },
				{ 32 } },
		{ "100 ints at once", [] {
			 Vector<int> v;
			 TestMemoryPool::get()->begin_recording();
			 v.resize(100);
			 return TestMemoryPool::get()->end_recording();
		 },
				{ 512 } },
		{ "shrinking 7 to 2", [] {
			 Vector<int> v;
			 v.resize(7);
			 TestMemoryPool::get()->begin_recording();
			 v.resize(5);
			 v.resize(2);
			 return TestMemoryPool::get()->end_recording();
		 },
				{ 32, 16 } },
		// Element sizes that do not divide the block: the room left for the
		// next append is not a whole number of elements.
		{ "ten 3-byte elements appended", [] { return append_bytes<3>(10); }, { 16, 32, 64 } },
		{ "five 12-byte elements appended", [] { return append_bytes<12>(5); }, { 32, 64, 128 } },
		{ "four 24-byte elements appended", [] { return append_bytes<24>(4); }, { 32, 64, 128 } },
		{ "seventeen 1-byte elements appended", [] { return append_bytes<1>(17); }, { 16, 32 } },
		{ "five 8-byte elements appended", [] { return append_bytes<8>(5); }, { 16, 32, 64 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.run(), c.sizes);
	}
}

TEST(Vector, AppendToASharedBlockWithRoomCopiesFirst) {
	Vector<int> a = make({ 1, 2, 3 }); // 20 bytes used of a 32-byte block
	Vector<int> b = a;
	EXPECT_FALSE(b.push_back(4));
	EXPECT_NE(a.ptr(), b.ptr());
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(contents(b), (std::vector<int>{ 1, 2, 3, 4 }));
	EXPECT_EQ(share_count(a), 1u);
	EXPECT_EQ(share_count(b), 1u);
}

// A shared block that grows is copied once, straight into a private block
// of the new size; the sharer keeps the old block and its elements, and a
// text's new block knows no hash until one is worked out again.
TEST(Vector, GrowingASharedBlockCopiesOnceIntoTheNewSize) {
	struct Case {
		int count;
		int grown;
		std::vector<size_t> asked;
	} cases[] = {
		{ 3, 5, { 32 } }, // 20 and 28 bytes: both in 32
		{ 3, 7, { 64 } }, // 20 -> 36: no 32-byte copy first
		{ 1, 100, { 512 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.grown);
		Vector<int> a;
		for (int i = 0; i < c.count; i++) {
			a.push_back(10 + i);
		}
		Vector<int> b = a;
		TestMemoryPool::get()->begin_recording();
		EXPECT_EQ(b.resize(c.grown), OK);
		EXPECT_EQ(TestMemoryPool::get()->end_recording(), c.asked);
		EXPECT_EQ(share_count(a), 1u);
		EXPECT_EQ(share_count(b), 1u);
		EXPECT_EQ(a.size(), c.count);
		ASSERT_EQ(b.size(), c.grown);
		for (int i = 0; i < c.count; i++) {
			EXPECT_EQ(a[i], 10 + i);
			EXPECT_EQ(b[i], 10 + i);
		}
	}

	Tracked::live = 0;
	{
		Vector<Tracked> v;
		v.resize(2);
		v[1].value = 4;
		Vector<Tracked> w = v;
		w.resize(6);
		EXPECT_EQ(Tracked::live, 8);
		EXPECT_EQ(w[1].value, 4);
		EXPECT_EQ(w[5].value, -1);
		EXPECT_EQ(v.size(), 2);
	}
	EXPECT_EQ(Tracked::live, 0);

	String orc = "orc";
	const uint32_t orc_hash = orc.hash();
	String name = orc;
	name += "_troll";
	EXPECT_EQ(name, String("orc_troll"));
	EXPECT_EQ(name.hash(), String("orc_troll").hash());
	EXPECT_EQ(orc, String("orc"));
	EXPECT_EQ(orc.hash(), orc_hash);
}

TEST(Vector, CopiesShareUntilTheFirstWrite) {
	Vector<int> a = make({ 1, 2, 3 });
	Vector<int> b = a;
	EXPECT_EQ(a.ptr(), b.ptr());
	EXPECT_EQ(share_count(a), 2u);

	b.set(1, 20);
	EXPECT_NE(a.ptr(), b.ptr());
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(contents(b), (std::vector<int>{ 1, 20, 3 }));
	EXPECT_EQ(share_count(a), 1u);
	EXPECT_EQ(share_count(b), 1u);
}

// A move hands the block over with its count as it was; moving onto a
// vector drops that vector's own share, and only its share.
TEST(Vector, MovesHandTheBlockOver) {
	Vector<int> a = make({ 1, 2, 3 });
	Vector<int> shared = a;
	const int *block = a.ptr();
	Vector<int> b(std::move(a));
	EXPECT_EQ(a.ptr(), nullptr);
	EXPECT_EQ(b.ptr(), block);
	EXPECT_EQ(share_count(b), 2u);

	Vector<int> c = make({ 9 });
	Vector<int> c_copy = c;
	c = std::move(b);
	EXPECT_EQ(b.ptr(), nullptr);
	EXPECT_EQ(c.ptr(), block);
	EXPECT_EQ(share_count(c), 2u);
	EXPECT_EQ(share_count(c_copy), 1u);
	EXPECT_EQ(contents(c_copy), (std::vector<int>{ 9 }));

	Vector<int> &self = c;
	c = std::move(self);
	EXPECT_EQ(c.ptr(), block);
	c.set(0, 10); // still a sharer: copies first
	EXPECT_EQ(contents(shared), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(contents(c), (std::vector<int>{ 10, 2, 3 }));

	Tracked::live = 0;
	{
		Vector<Tracked> t;
		t.resize(3);
		Vector<Tracked> u = std::move(t);
		Vector<Tracked> w;
		w.resize(2);
		w = std::move(u);
		EXPECT_EQ(Tracked::live, 3);
	}
	EXPECT_EQ(Tracked::live, 0);
}

TEST(Vector, OperationsThatDoNotCopyASharedBlock) {
	Vector<int> a = make({ 1, 2, 3 });
	Vector<int> b = a;
	const int *shared = a.ptr();

	EXPECT_EQ(b.resize(3), OK); // same size
	EXPECT_EQ(b.ptr(), shared);
	const Vector<int> &cb = b;
	EXPECT_EQ(cb[2], 3); // read access
	EXPECT_EQ(b.find(2), 1);
	EXPECT_EQ(b.ptr(), shared);

	EXPECT_EQ(b.resize(0), OK); // drops only b's share
	EXPECT_EQ(b.ptr(), nullptr);
	EXPECT_EQ(a.ptr(), shared);
	EXPECT_EQ(share_count(a), 1u);
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));

	Vector<int> one = make({ 5 });
	Vector<int> one_copy = one;
	one_copy.invert();
	EXPECT_EQ(one_copy.ptr(), one.ptr());
}

TEST(Vector, CopyFromABlockWhoseCountReachedZeroStaysEmpty) {
	Vector<int> a = make({ 1 });
	uint32_t *count = (uint32_t *)(void *)a.ptr() - 2;
	*count = 0; // as if its last owner were freeing it right now
	Vector<int> b = a;
	EXPECT_EQ(b.ptr(), nullptr);
	*count = 1;
}

TEST(Vector, RangeErrorsReportAndChangeNothing) {
	struct Case {
		const char *name;
		void (*run)(Vector<int> &);
		const char *function;
		const char *text;
	} cases[] = {
		{ "resize(-1)", [](Vector<int> &v) { EXPECT_EQ(v.resize(-1), ERR_INVALID_PARAMETER); }, "resize", "Condition ' p_size<0 ' is true. returned: ERR_INVALID_PARAMETER" },
		{ "insert past end", [](Vector<int> &v) { EXPECT_EQ(v.insert(v.size() + 1, 0), ERR_INVALID_PARAMETER); }, "insert", "Index p_pos out of size (size()+1)." },
		{ "insert at -1", [](Vector<int> &v) { EXPECT_EQ(v.insert(-1, 0), ERR_INVALID_PARAMETER); }, "insert", "Index p_pos out of size (size()+1)." },
		{ "remove at size()", [](Vector<int> &v) { v.remove(v.size()); }, "remove", "Index p_index out of size (size())." },
		{ "read at size()", [](Vector<int> &v) { EXPECT_EQ(((const Vector<int> &)v)[v.size()], 0); }, "operator[]", "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux" },
		{ "get at -1", [](Vector<int> &v) { EXPECT_EQ(v.get(-1), 0); }, "operator[]", "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux" },
		{ "set at size()", [](Vector<int> &v) { v.set(v.size(), 99); }, "operator[]", "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux" },
		{ "write at -1", [](Vector<int> &v) { v[-1] = 99; }, "operator[]", "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Vector<int> v = make({ 1, 2, 3 });
		ErrorCapture capture;
		c.run(v);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.get()[0].function, c.function);
		EXPECT_EQ(capture.get()[0].file, "core/vector.h");
		EXPECT_EQ(capture.get()[0].error, c.text);
		EXPECT_EQ(contents(v), (std::vector<int>{ 1, 2, 3 }));
	}
	// A write to the dummy does not leak into the next out-of-range read.
	Vector<int> empty;
	ErrorCapture capture;
	empty[0] = 7;
	EXPECT_EQ(((const Vector<int> &)empty)[0], 0);
}

TEST(Vector, OutOfMemoryLeavesTheVectorAsItWas) {
	struct Case {
		const char *name;
		int fail_after;
		const char *text;
	} cases[] = {
		{ "first block", 0, "Condition ' !_ptr ' is true. returned: ERR_OUT_OF_MEMORY" },
		{ "growing block", 1, "Condition ' !_ptrnew ' is true. returned: ERR_OUT_OF_MEMORY" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Vector<int> v;
		ErrorCapture capture;
		{
			ScopedAllocFailure fail(c.fail_after);
			for (int i = 0; i < 3; i++) {
				if (v.push_back(i)) {
					break;
				}
			}
		}
		std::vector<std::string> expected = { c.text, "Condition ' err ' is true. returned: true" };
		EXPECT_EQ(capture.texts(), expected);
		EXPECT_EQ(v.size(), c.fail_after == 0 ? 0 : 2);
		EXPECT_EQ(v.push_back(9), false);
	}
}

TEST(Vector, FailedCopyOnWriteKeepsBothSharersIntact) {
	Vector<int> a = make({ 1, 2, 3 });
	Vector<int> b = a;
	ErrorCapture capture;
	{
		ScopedAllocFailure fail;
		b.set(0, 100);
		b[1] = 200;
		EXPECT_EQ(b.resize(5), ERR_OUT_OF_MEMORY);
		EXPECT_TRUE(b.push_back(4));
		EXPECT_EQ(b.insert(0, 4), ERR_OUT_OF_MEMORY);
		b.remove(0);
		b.invert();
	}
	EXPECT_GE(capture.count(), 5u);
	EXPECT_EQ(a.ptr(), b.ptr());
	EXPECT_EQ(share_count(a), 2u);
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
	b.set(0, 100);
	EXPECT_EQ(contents(b), (std::vector<int>{ 100, 2, 3 }));
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
}

TEST(Vector, SizesBeyondTheAllocatorAreRefusedBeforeAllocating) {
	struct Big {
		char bytes[1 << 20];
	};
	ErrorCapture capture;
	Vector<int> ints;
	TestMemoryPool::get()->begin_recording();
	EXPECT_EQ(ints.resize(INT_MAX), ERR_OUT_OF_MEMORY);
	Vector<Big> bigs;
	EXPECT_EQ(bigs.resize(4096), ERR_OUT_OF_MEMORY);
	EXPECT_TRUE(TestMemoryPool::get()->end_recording().empty());
	EXPECT_EQ(ints.size(), 0);
	EXPECT_EQ(bigs.size(), 0);
	EXPECT_EQ(capture.count(), 2u);
}

TEST(Vector, ElementsAreConstructedCopiedAndDestroyedOnce) {
	Tracked::live = 0;
	{
		Vector<Tracked> v;
		v.resize(5);
		EXPECT_EQ(Tracked::live, 5);
		EXPECT_EQ(v[4].value, -1);
		v[2].value = 7;
		Vector<Tracked> w = v;
		EXPECT_EQ(Tracked::live, 5);
		w[0].value = 1; // copy on write: five more
		EXPECT_EQ(Tracked::live, 10);
		EXPECT_EQ(w[2].value, 7);
		w.resize(2);
		EXPECT_EQ(Tracked::live, 7);
		v.remove(0);
		EXPECT_EQ(Tracked::live, 6);
		EXPECT_EQ(v[1].value, 7);
	}
	EXPECT_EQ(Tracked::live, 0);
}

TEST(Vector, SharersOnSeveralThreadsEachGetTheirOwnCopy) {
	Vector<int> source;
	for (int i = 0; i < 1000; i++) {
		source.push_back(i);
	}
	std::vector<std::thread> threads;
	std::vector<int> failures(4, 0);
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&source, &failures, t] {
			for (int round = 0; round < 200; round++) {
				Vector<int> mine = source;
				mine.set(0, t);
				mine.push_back(round);
				if (mine[1] != 1 || mine[0] != t || mine[1000] != round) {
					failures[t]++;
				}
			}
		});
	}
	for (std::thread &th : threads) {
		th.join();
	}
	EXPECT_EQ(failures, (std::vector<int>{ 0, 0, 0, 0 }));
	EXPECT_EQ(source[0], 0);
	EXPECT_EQ(share_count(source), 1u);
}
