#pragma once

// The record both sides of the command queue benchmarks carry, shared by the
// engine's side (bench_visual_server_wrap_mt.cpp) and the outside
// reference's (bench_queue_reference.cpp). It includes no engine header: the
// reference's translation unit must not see the engine's allocation forms
// (core/os/memory.h declares an operator new taking a description string,
// which a placement new on a char buffer inside the reference's queue would
// pick over the standard placement form, leaving the placed object
// unconstructed).

#include <cstdint>

struct Record32 {
	uint64_t a, b, c, d;
};
static_assert(sizeof(Record32) == 32, "the compared records are 32 bytes");

// Every pushed record carries a = 1: a drained queue's sum is its push count,
// the answer both sides must give.
constexpr Record32 BENCH_RECORD = { 1, 2, 3, 4 };
