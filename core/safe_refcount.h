#pragma once

// Atomic share counts.
//
// Shared storage (Vector blocks, String data, dynamic-memory handles) counts
// its owners with these. A count that has reached 0 belongs to an owner that is
// freeing the storage, so it is never raised again: taking a share is a
// compare-and-swap that gives up on 0, and the late copier stays empty.

#include <cstdint>

#include "core/typedefs.h"

// Raises *pw by one unless it is 0. Returns the new value, or 0 when the count
// had already dropped to 0 (nothing changed).
_ALWAYS_INLINE_ uint32_t atomic_conditional_increment(volatile uint32_t *pw) {
	uint32_t tmp = __atomic_load_n(pw, __ATOMIC_RELAXED);
	while (true) {
		if (tmp == 0) {
			return 0;
		}
		if (__atomic_compare_exchange_n(pw, &tmp, tmp + 1, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
			return tmp + 1;
		}
	}
}

// Lowers *pw by one; returns the new value. The release/acquire order makes
// every write of the other owners visible to the one that frees at 0.
_ALWAYS_INLINE_ uint32_t atomic_decrement(volatile uint32_t *pw) {
	return __atomic_sub_fetch(pw, 1, __ATOMIC_ACQ_REL);
}

_ALWAYS_INLINE_ uint32_t atomic_increment(volatile uint32_t *pw) {
	return __atomic_add_fetch(pw, 1, __ATOMIC_ACQ_REL);
}

_ALWAYS_INLINE_ uint32_t atomic_load(const volatile uint32_t *pw) {
	return __atomic_load_n(pw, __ATOMIC_ACQUIRE);
}

// The same operations on a signed 32-bit count (dynamic-memory handles).
_ALWAYS_INLINE_ int32_t atomic_conditional_increment(volatile int32_t *pw) {
	int32_t tmp = __atomic_load_n(pw, __ATOMIC_RELAXED);
	while (true) {
		if (tmp == 0) {
			return 0;
		}
		if (__atomic_compare_exchange_n(pw, &tmp, tmp + 1, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
			return tmp + 1;
		}
	}
}

_ALWAYS_INLINE_ int32_t atomic_decrement(volatile int32_t *pw) {
	return __atomic_sub_fetch(pw, 1, __ATOMIC_ACQ_REL);
}

_ALWAYS_INLINE_ int32_t atomic_increment(volatile int32_t *pw) {
	return __atomic_add_fetch(pw, 1, __ATOMIC_ACQ_REL);
}

_ALWAYS_INLINE_ int32_t atomic_load(const volatile int32_t *pw) {
	return __atomic_load_n(pw, __ATOMIC_ACQUIRE);
}

// A count embedded in a shared object (4 bytes, no lock).
struct SafeRefCount {
	uint32_t count = 0;

	// True when a share was taken (the count was not 0).
	_ALWAYS_INLINE_ bool ref() { return atomic_conditional_increment(&count) != 0; }
	// The new count after taking a share, 0 when none was taken.
	_ALWAYS_INLINE_ uint32_t refval() { return atomic_conditional_increment(&count); }
	// True when this was the last share.
	_ALWAYS_INLINE_ bool unref() { return atomic_decrement(&count) == 0; }
	_ALWAYS_INLINE_ uint32_t get() const { return atomic_load(&count); }
	_ALWAYS_INLINE_ void init(uint32_t p_value = 1) { __atomic_store_n(&count, p_value, __ATOMIC_RELEASE); }
};

static_assert(sizeof(SafeRefCount) == 4, "SafeRefCount is embedded in shared headers");
