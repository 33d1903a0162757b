#pragma once

// KeptBlocks<N>: N scratch blocks that one thread's calls of a builder hand
// on to its next call instead of giving them back to the heap.
//
// A dense hull's transient blocks (its face pool, a table per point, per
// face) are large, and the C library maps the largest afresh for each
// request or gives the top of its heap back once they are freed, so every
// build faulted its pages in again: how many depended on how the heap lay
// between builds, and the same build swung by a quarter in time between
// runs. Kept here, a block's pages are faulted once per thread.
//
// Bounded: when a call ends (trim) holding more than the cap in all, every
// block is given back; what is left is freed when the thread ends. The
// blocks come from the C library directly, not the engine's pool, which may
// be gone before a thread's storage is destroyed.
//
// A block's bytes are raw: what a call writes is what it finds, so a caller
// places what it needs and initialises it (elements without a trivial
// destructor are destroyed by the caller before the block is reused).

#include <cstddef>
#include <cstdlib>

template <int N>
class KeptBlocks {
	void *data[N] = {};
	size_t bytes[N] = {};

public:
	KeptBlocks() = default;
	KeptBlocks(const KeptBlocks &) = delete;
	KeptBlocks &operator=(const KeptBlocks &) = delete;
	~KeptBlocks() { release(); }

	// Block p_block with room for p_count elements of T, the first p_keep of
	// them kept as they were (the rest unset); null when there is no memory
	// for it (the block is then as it was).
	template <class T>
	T *room(int p_block, size_t p_count, size_t p_keep = 0) {
		// A count of nothing still gets a block, so that null means no memory.
		const size_t want = (p_count ? p_count : 1) * sizeof(T);
		if (want > bytes[p_block]) {
			if (p_count > ~size_t(0) / (2 * sizeof(T))) {
				return nullptr;
			}
			size_t size = bytes[p_block] ? bytes[p_block] : 256;
			while (size < want) {
				size *= 2;
			}
			void *fresh = nullptr;
			if (p_keep) {
				fresh = std::realloc(data[p_block], size);
			} else {
				// Nothing to copy: the old block goes first, so that its
				// room can be reused.
				std::free(data[p_block]);
				data[p_block] = nullptr;
				bytes[p_block] = 0;
				fresh = std::malloc(size);
			}
			if (!fresh) {
				return nullptr;
			}
			data[p_block] = fresh;
			bytes[p_block] = size;
		}
		return static_cast<T *>(data[p_block]);
	}

	size_t held() const {
		size_t sum = 0;
		for (int i = 0; i < N; i++) {
			sum += bytes[i];
		}
		return sum;
	}

	// Gives every block back when they hold more than p_cap bytes together.
	void trim(size_t p_cap) {
		if (held() > p_cap) {
			release();
		}
	}

	void release() {
		for (int i = 0; i < N; i++) {
			std::free(data[i]);
			data[i] = nullptr;
			bytes[i] = 0;
		}
	}
};
