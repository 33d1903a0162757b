#pragma once

// What a fuzz target needs of the core before its first input, as start-up
// installs it: the OS object with its memory pools and factories, the global
// lock and the interned-name table. Reports stay enabled as a code path but
// are not printed, so refused input does not slow a run down on the console.
// Call it from LLVMFuzzerInitialize or at the top of every input: it sets up
// once per process.

#include "core/error_macros.h"
#include "core/os/mutex.h"
#include "core/string_db.h"
#include "drivers/unix/os_unix.h"

#include <cstdint>
#include <cstring>

inline void fuzz_core_setup() {
	static bool done = false;
	if (done) {
		return;
	}
	done = true;
	OS_Unix *os = new OS_Unix; // lives for the whole process
	os->initialize_core();
	_global_mutex = Mutex::create(true);
	StringName::setup();
	_print_error_enabled = false;
	_print_line_enabled = false;
}

// Reads fuzz bytes front to back; past the end it yields zeros.
// Take two reads for one call or one operator into locals first: the order in
// which a call's arguments or an operator's operands are evaluated is the
// compiler's (clang goes left to right, GCC often right to left), and an input
// must drive the same calls in the libFuzzer build and in the replay driver.
struct FuzzReader {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	FuzzReader(const uint8_t *p_data, size_t p_size) :
			data(p_data), size(p_size) {}

	size_t remaining() const { return pos < size ? size - pos : 0; }
	uint8_t u8() { return pos < size ? data[pos++] : 0; }
	uint16_t u16() {
		uint16_t lo = u8();
		return lo | (uint16_t(u8()) << 8);
	}
	int16_t i16() { return (int16_t)u16(); }
	float f32() {
		uint32_t bits = u16();
		bits |= uint32_t(u16()) << 16;
		float f;
		memcpy(&f, &bits, 4);
		return f;
	}
};
