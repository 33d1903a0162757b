#include "core/dvector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/array_test_util.h"
#include "tests/support/core_test_support.h"

namespace {

template <class T>
std::vector<T> contents(const DVector<T> &p_arr) {
	typename DVector<T>::Read r = p_arr.read();
	return std::vector<T>(r.ptr(), r.ptr() + p_arr.size());
}

template <class T>
uint32_t share_count(const DVector<T> &p_arr) {
	typename DVector<T>::Read r = p_arr.read();
	const uint8_t *elems = (const uint8_t *)r.ptr();
	constexpr size_t header = alignof(T) > 4 ? alignof(T) : 4;
	return *(const uint32_t *)(elems - header);
}

struct Vec3 {
	float x = 0, y = 0, z = 0;
};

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

} // namespace

TEST(DVector, BlocksAreSizedExactly) {
	// The first size asked of the static pool is the dynamic block's (the
	// handle's record follows it).
	auto first_block = [](auto p_make) {
		TestMemoryPool::get()->begin_recording();
		p_make();
		std::vector<size_t> sizes = TestMemoryPool::get()->end_recording();
		return sizes.empty() ? 0 : sizes.front();
	};
	DVector<uint8_t> bytes;
	DVector<Vec3> vecs;
	DVector<double> doubles;
	EXPECT_EQ(first_block([&] { bytes.resize(10); }), 14u);
	EXPECT_EQ(first_block([&] { vecs.resize(10); }), 124u);
	// 8-byte aligned elements start at 8, not 4.
	EXPECT_EQ(first_block([&] { doubles.resize(3); }), 32u);
	EXPECT_EQ((uintptr_t)doubles.read().ptr() % 8, 0u);
	EXPECT_EQ(bytes.size(), 10);
	EXPECT_EQ(vecs.size(), 10);
	EXPECT_EQ(doubles.size(), 3);
}

TEST(DVector, PushSetReadAppend) {
	DVector<int> a = dv({ 1, 2, 3 });
	EXPECT_EQ(a.size(), 3);
	EXPECT_EQ(a[1], 2);
	a.set(1, 20);
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 20, 3 }));

	DVector<int> b = dv({ 7, 8 });
	a.append_array(b);
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 20, 3, 7, 8 }));
	a.append_array(a);
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 20, 3, 7, 8, 1, 20, 3, 7, 8 }));

	DVector<int> empty;
	TestMemoryPool::get()->begin_recording();
	a.append_array(empty);
	EXPECT_TRUE(TestMemoryPool::get()->end_recording().empty());
	EXPECT_EQ(a.size(), 10);

	{
		DVector<int>::Write w = a.write();
		w[0] = 100;
	}
	EXPECT_EQ(a[0], 100);
	a.resize(2);
	EXPECT_EQ(contents(a), (std::vector<int>{ 100, 20 }));
}

TEST(DVector, CopiesShareUntilTheFirstWrite) {
	DVector<int> a = dv({ 1, 2, 3 });
	DVector<int> b = a;
	EXPECT_EQ(share_count(a), 2u);
	EXPECT_EQ(a.read().ptr(), b.read().ptr());
	{
		DVector<int>::Write w = b.write();
		w[0] = 9;
	}
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(contents(b), (std::vector<int>{ 9, 2, 3 }));
	EXPECT_EQ(share_count(a), 1u);
	EXPECT_EQ(share_count(b), 1u);

	DVector<int> c = a;
	c.resize(0);
	EXPECT_EQ(c.size(), 0);
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(share_count(a), 1u);
}

TEST(DVector, ResizeWhileReadingIsRefused) {
	DVector<int> a = dv({ 1, 2, 3 });
	ErrorCapture capture;
	{
		DVector<int>::Read r = a.read();
		EXPECT_EQ(a.resize(5), ERR_LOCKED);
		EXPECT_EQ(r[2], 3);
	}
	EXPECT_EQ(a.size(), 3);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' mem.is_locked() ' is true. returned: ERR_LOCKED" }));
	EXPECT_EQ(a.resize(5), OK);
	EXPECT_EQ(a.size(), 5);
}

// Growing (push_back, resize up) looks at the share count without the
// pool's lock where it can: an array that alone holds its block grows in
// place; one sharing it, or read meanwhile, takes the locked path with its
// copy or its refusal and report.
TEST(DVector, GrowingKeepsSharersReadersAndReports) {
	struct Case {
		const char *name;
		bool share;  // another array holds the block
		bool read;   // a Read of the growing array lives through the growth
		std::vector<int> grown; // the growing array's contents afterwards
		bool refused; // reported as a resize of a locked block
	};
	const Case cases[] = {
		{ "alone", false, false, { 1, 2, 3, 1 }, false },
		{ "shared", true, false, { 1, 2, 3, 1 }, false },
		{ "read", false, true, { 1, 2, 3 }, true },
		// The copy made first is not the block read.
		{ "shared and read", true, true, { 1, 2, 3, 1 }, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		DVector<int> a = dv({ 1, 2, 3 });
		DVector<int> other;
		if (c.share) {
			other = a;
		}
		ErrorCapture capture;
		{
			DVector<int>::Read r;
			if (c.read) {
				r = a.read();
			}
			a.push_back(a[0]); // an element of the block itself
			if (c.read) {
				EXPECT_EQ(r[2], 3);
			}
		}
		EXPECT_EQ(contents(a), c.grown);
		EXPECT_EQ(share_count(a), 1u);
		if (c.share) {
			EXPECT_EQ(contents(other), (std::vector<int>{ 1, 2, 3 }));
		}
		EXPECT_EQ(capture.texts(), c.refused ? std::vector<std::string>{ "Condition ' mem.is_locked() ' is true. returned: ERR_LOCKED" } : std::vector<std::string>{});
	}
	// Elements with and without constructors, grown one at a time past
	// many sizes.
	DVector<Vec3> vecs;
	DVector<String> texts;
	for (int i = 0; i < 100; i++) {
		vecs.push_back(Vec3{ float(i), 0, 0 });
		texts.push_back(itos(i));
	}
	ASSERT_EQ(vecs.size(), 100);
	ASSERT_EQ(texts.size(), 100);
	for (int i = 0; i < 100; i++) {
		EXPECT_EQ(vecs[i].x, float(i));
		EXPECT_EQ(texts[i], itos(i));
	}
}

// Grown one element at a time, an array asks the static pool for a larger
// block now and then (the pool keeps room), while its size and the pool's
// usage stay exact; shrinking gives the room back.
TEST(DVector, GrowingByOneAsksThePoolNowAndThen) {
	const size_t base = Memory::get_dynamic_mem_usage();
	DVector<int> ints;
	DVector<String> texts;
	TestMemoryPool::get()->begin_recording();
	for (int i = 0; i < 1000; i++) {
		ints.push_back(i);
		ASSERT_EQ(Memory::get_dynamic_mem_usage() - base, 4u + 4u * (i + 1));
	}
	const std::vector<size_t> asked = TestMemoryPool::get()->end_recording();
	// The first block, its handle's record, then about 16 growths.
	EXPECT_LE(asked.size(), 20u);
	for (int i = 0; i < 300; i++) {
		texts.push_back(itos(i));
	}
	ASSERT_EQ(ints.size(), 1000);
	ASSERT_EQ(texts.size(), 300);
	for (int i = 0; i < 1000; i++) {
		ASSERT_EQ(ints[i], i);
	}
	for (int i = 0; i < 300; i++) {
		ASSERT_EQ(texts[i], itos(i));
	}
	TestMemoryPool::get()->begin_recording();
	ints.resize(10);
	EXPECT_EQ(TestMemoryPool::get()->end_recording(), (std::vector<size_t>{ 44 }));
	texts.resize(299);
	EXPECT_EQ(Memory::get_dynamic_mem_usage() - base, 44u + 8u + 8u * 299);
	ints.resize(0);
	texts = DVector<String>();
	EXPECT_EQ(Memory::get_dynamic_mem_usage(), base);
}

TEST(DVector, IndexErrorsReportAndChangeNothing) {
	DVector<int> a = dv({ 1, 2, 3 });
	ErrorCapture capture;
	a.set(3, 9);
	a.set(-1, 9);
	EXPECT_EQ(a[3], 0);
	EXPECT_EQ(a.resize(-1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{
									   "Condition ' p_index<0 || p_index>=size() ' is true.",
									   "Condition ' p_index<0 || p_index>=size() ' is true.",
									   "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux",
									   "Condition ' p_size<0 ' is true. returned: ERR_INVALID_PARAMETER",
							   }));
	EXPECT_EQ(capture.get()[0].function, "set");
	EXPECT_EQ(capture.get()[2].function, "operator[]");
}

TEST(DVector, FailedResizeWritesNothing) {
	ErrorCapture capture;
	DVector<int> a = dv({ 1, 2 });
	DVector<int> other = dv({ 5, 6 });
	{
		ScopedAllocFailure fail;
		a.push_back(3);
		a.append_array(other);
		DVector<int> fresh;
		fresh.push_back(1);
		EXPECT_EQ(fresh.size(), 0);
		EXPECT_EQ(fresh.resize(4), ERR_OUT_OF_MEMORY);
	}
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2 }));
	EXPECT_GE(capture.count(), 3u);
}

TEST(DVector, FailedCopyOnWriteKeepsTheSharedBlockUntouched) {
	DVector<int> a = dv({ 1, 2, 3 });
	DVector<int> b = a;
	ErrorCapture capture;
	{
		ScopedAllocFailure fail;
		b.set(0, 100);
		EXPECT_EQ(b.write().ptr(), nullptr);
		EXPECT_EQ(b.resize(4), ERR_OUT_OF_MEMORY);
		b.push_back(4);
	}
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(contents(b), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(share_count(a), 2u);
	EXPECT_GE(capture.count(), 3u);
}

TEST(DVector, SizesBeyondThePoolAreRefused) {
	struct Big {
		char b[1 << 16];
	};
	ErrorCapture capture;
	DVector<Big> a;
	EXPECT_EQ(a.resize(1 << 16), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(a.size(), 0);
}

TEST(DVector, ElementsAreConstructedAndDestroyedOnce) {
	Tracked::live = 0;
	{
		DVector<Tracked> a;
		a.resize(4);
		EXPECT_EQ(Tracked::live, 4);
		DVector<Tracked> b = a;
		Tracked t;
		t.value = 3;
		b.set(0, t); // copy on write: four more
		EXPECT_EQ(Tracked::live, 9);
		b.resize(1);
		EXPECT_EQ(Tracked::live, 6);
		a = b; // a's old block goes
		EXPECT_EQ(Tracked::live, 2);
		EXPECT_EQ(a[0].value, 3);
	}
	EXPECT_EQ(Tracked::live, 0);
}

namespace {
void share_and_write_from_threads() {
	DVector<int> source;
	source.resize(256);
	{
		DVector<int>::Write w = source.write();
		for (int i = 0; i < 256; i++) {
			w[i] = i;
		}
	}
	std::vector<int> failures(4, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&source, &failures, t] {
			for (int round = 0; round < 100; round++) {
				DVector<int> mine = source;
				mine.set(0, t + 1);
				if (mine[0] != t + 1 || mine[255] != 255) {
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
} // namespace

TEST(DVector, SharersOnSeveralThreads) {
	share_and_write_from_threads();
}

// Arrays grown and shrunk on several threads at once, copies of one shared
// array among them, while another thread reads the pool's figures: each
// array holds what its thread wrote, and the pool's usage comes back to
// where it was.
TEST(DVector, GrowingOnSeveralThreads) {
	const size_t base = Memory::get_dynamic_mem_usage();
	DVector<int> shared = dv({ 7, 8, 9 });
	std::vector<int> failures(4, 0);
	std::atomic<bool> done{ false };
	std::thread reader([&done] {
		while (!done.load()) {
			(void)Memory::get_dynamic_mem_usage();
		}
	});
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&shared, &failures, t] {
			for (int round = 0; round < 20; round++) {
				DVector<int> mine = t % 2 ? shared : DVector<int>();
				const int from = mine.size();
				for (int i = 0; i < 500; i++) {
					mine.push_back(t * 1000 + i);
				}
				mine.resize(from + 100);
				for (int i = 0; i < 100; i++) {
					failures[t] += mine[from + i] != t * 1000 + i;
				}
			}
		});
	}
	for (std::thread &th : threads) {
		th.join();
	}
	done = true;
	reader.join();
	EXPECT_EQ(failures, (std::vector<int>{ 0, 0, 0, 0 }));
	EXPECT_EQ(contents(shared), (std::vector<int>{ 7, 8, 9 }));
	shared = DVector<int>();
	EXPECT_EQ(Memory::get_dynamic_mem_usage(), base);
}

// An array grown while another thread lets go of a Read of its block (taken
// through a copy since dropped): each push is refused while the Read lives
// and grows the block once it is gone, never both.
TEST(DVector, GrowingWhileAnotherThreadLetsGoOfARead) {
	ErrorCapture capture;
	for (int round = 0; round < 50; round++) {
		DVector<int> a = dv({ 1, 2, 3 });
		DVector<int>::Read r;
		{
			DVector<int> b = a;
			r = b.read();
		}
		std::thread reader([&r] { r = DVector<int>::Read(); });
		for (int i = 0; i < 40; i++) {
			a.push_back(i);
		}
		reader.join();
		a.push_back(99);
		const std::vector<int> got = contents(a);
		ASSERT_GE(got.size(), 4u);
		EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 3), (std::vector<int>{ 1, 2, 3 }));
		EXPECT_EQ(got.back(), 99);
		// What got in is a run of the pushes up to the last one.
		for (size_t i = 3; i + 1 < got.size(); i++) {
			EXPECT_EQ(got[i], 40 - (int)(got.size() - 1 - i)) << i;
		}
	}
}

// The same with the process-wide array lock installed (it nests: a resize
// reads the size and copies under it).
TEST(DVector, SharersOnSeveralThreadsUnderTheArrayLock) {
	dvector_lock = Mutex::create(true);
	share_and_write_from_threads();
	DVector<int> a = dv({ 1, 2 });
	DVector<int> b = a;
	b.push_back(0);
	b.append_array(a);
	EXPECT_EQ(contents(b), (std::vector<int>{ 1, 2, 0, 1, 2 }));
	Mutex *m = dvector_lock;
	dvector_lock = nullptr;
	memdelete(m);
}
