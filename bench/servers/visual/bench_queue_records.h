#pragma once

// The record both sides of the command queue benchmarks carry, shared by the
// engine's side (bench_visual_server_wrap_mt.cpp) and the outside
// reference's (bench_queue_reference.cpp). It includes no engine header: the
// reference's translation unit must not see the engine's allocation forms
// (core/os/memory.h declares an operator new taking a description string,
// which a placement new on a char buffer inside the reference's queue would
// pick over the standard placement form, leaving the placed object
// unconstructed).

#include <atomic>
#include <cstdint>
#include <thread>

struct Record32 {
	uint64_t a, b, c, d;
};
static_assert(sizeof(Record32) == 32, "the compared records are 32 bytes");

// Every pushed record carries a = 1: a drained queue's sum is its push count,
// the answer both sides must give.
constexpr Record32 BENCH_RECORD = { 1, 2, 3, 4 };

// What a queue of calls carries for one call to RecordSink::take-like work:
// the function the consumer runs it by, its target, a member function's 16
// bytes and the record, 64 bytes in all, the size of the engine queue's
// record for the same call (its run-function word, target, member function
// and argument). The outside reference's queue carries these, and its
// consumer runs each through its function, so that both sides move and run
// the same bytes.
struct CallRecord64 {
	void (*run)(const CallRecord64 &p_call);
	void *target;
	uint64_t method[2];
	Record32 rec;
};
static_assert(sizeof(CallRecord64) == 64, "the compared calls are 64 bytes, as the engine's records");

// Producers that push into a queue drained by a consumer thread end their
// timed loop only once the consumer has run every record they pushed: the
// last iteration pushes its record, then a mark, and waits for the
// consumer to reach the mark (one producer's records are run in the order
// it pushed them, on both sides). Without it, a producer of a queue
// that grows without bound stops its clock while the consumer is still far
// behind, and its row times less work than a bounded queue's.
constexpr int BENCH_MAX_PRODUCERS = 4;
struct alignas(64) ReachedMark {
	std::atomic<bool> reached{ false };
	void reach() { reached.store(true, std::memory_order_release); }
	// Yields: the consumer may share this core.
	void wait() const {
		while (!reached.load(std::memory_order_acquire))
			std::this_thread::yield();
	}
};
// Whether this iteration of the thread's timed loop is its last.
struct LastIteration {
	int64_t left;
	explicit LastIteration(int64_t p_iterations) :
			left(p_iterations) {}
	bool next() { return --left == 0; }
};
