#ifndef ORVANE_CORE_BYTE_RING_H
#define ORVANE_CORE_BYTE_RING_H

// ByteRing: a queue of bytes in one block whose size is a power of two.
//
// Invariants: `read_pos` and `write_pos` are indexes in [0, size) and are
// reduced with `mask` (size - 1) after every advance; `held` counts the
// queued bytes, 0..size. Keeping the count apart from the positions lets a
// full ring use every byte: when the positions meet the ring is empty
// (held 0) or full (held == size), never ambiguous. Free space is
// size - held: the whole size when empty.
//
// A new ring holds one byte of storage. Nothing here locks: one thread at a
// time.

#include "core/os/memory.h"

#include <cstdint>
#include <cstring>

class ByteRing {
	uint8_t *data = nullptr;
	uint32_t mask = 0; // size - 1
	uint32_t read_pos = 0;
	uint32_t write_pos = 0;
	uint32_t held = 0;

	// Copies p_count bytes out of the ring starting at p_from, wrapping at
	// the end of the block; p_count is at most the size.
	void _copy_out(uint32_t p_from, uint8_t *p_dst, uint32_t p_count) const {
		uint32_t first = size() - p_from;
		if (first > p_count) {
			first = p_count;
		}
		memcpy(p_dst, data + p_from, first);
		memcpy(p_dst + first, data, p_count - first);
	}

public:
	// The largest power accepted by resize: 2^30 bytes.
	static constexpr int MAX_POWER = 30;

	uint32_t size() const { return mask + 1; }
	int data_left() const { return (int)held; }
	int space_left() const { return (int)(size() - held); }

	// Storage becomes 2^p_power bytes. The queued bytes are kept, oldest
	// first, as many as fit; the rest are dropped from the newest end.
	// Returns false (the ring unchanged) for a power outside 0..MAX_POWER or
	// when the block cannot be allocated.
	bool resize(int p_power) {
		if (p_power < 0 || p_power > MAX_POWER) {
			return false;
		}
		uint32_t new_size = 1u << p_power;
		uint8_t *new_data = (uint8_t *)memalloc(new_size);
		if (!new_data) {
			return false;
		}
		uint32_t keep = held < new_size ? held : new_size;
		if (data) {
			_copy_out(read_pos, new_data, keep);
			memfree(data);
		}
		data = new_data;
		mask = new_size - 1;
		read_pos = 0;
		held = keep;
		write_pos = keep & mask;
		return true;
	}

	// Appends at most the free space; returns the count taken.
	int write(const uint8_t *p_src, int p_count) {
		if (p_count <= 0 || !data) {
			return 0;
		}
		uint32_t n = (uint32_t)p_count;
		uint32_t space = size() - held;
		if (n > space) {
			n = space;
		}
		uint32_t first = size() - write_pos;
		if (first > n) {
			first = n;
		}
		memcpy(data + write_pos, p_src, first);
		memcpy(data, p_src + first, n - first);
		write_pos = (write_pos + n) & mask;
		held += n;
		return (int)n;
	}

	// Takes at most the queued bytes, oldest first; returns the count taken.
	// A null destination discards them.
	int read(uint8_t *p_dst, int p_count) {
		if (p_count <= 0 || !data) {
			return 0;
		}
		uint32_t n = (uint32_t)p_count;
		if (n > held) {
			n = held;
		}
		if (p_dst) {
			_copy_out(read_pos, p_dst, n);
		}
		read_pos = (read_pos + n) & mask;
		held -= n;
		return (int)n;
	}

	// Copies p_count bytes that start p_offset bytes after the oldest one,
	// consuming nothing. Returns false (nothing copied) when they are not all
	// queued.
	bool peek(uint8_t *p_dst, int p_offset, int p_count) const {
		if (p_offset < 0 || p_count < 0 || (uint64_t)p_offset + (uint64_t)p_count > held) {
			return false;
		}
		_copy_out((read_pos + (uint32_t)p_offset) & mask, p_dst, (uint32_t)p_count);
		return true;
	}

	// Drops every queued byte: the read position meets the write position.
	void clear() {
		read_pos = write_pos;
		held = 0;
	}

	ByteRing() { resize(0); }
	~ByteRing() {
		if (data) {
			memfree(data);
		}
	}
	ByteRing(const ByteRing &) = delete;
	ByteRing &operator=(const ByteRing &) = delete;
};

#endif // ORVANE_CORE_BYTE_RING_H
