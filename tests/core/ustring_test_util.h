#pragma once

// Helpers shared by the String test files.

#include <ostream>
#include <string>

#include "core/ustring.h"
#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

// Lets GoogleTest print a String in failure messages.
inline void PrintTo(const String &p_str, std::ostream *r_os) {
	*r_os << '"' << u8(p_str) << '"';
}

// What print_line wrote to standard output while it lived.
class PrintCapture {
	bool done = false;
	std::string text;

public:
	PrintCapture() { TestOS::get()->begin_capture(); }
	~PrintCapture() { finish(); }
	const std::string &finish() {
		if (!done) {
			text = TestOS::get()->end_capture();
			done = true;
		}
		return text;
	}
};
