#pragma once

// Helpers shared by the String test files.

#include <ostream>
#include <string>
#include <vector>

#include "core/ustring.h"
#include "tests/support/core_test_support.h"

// Lets GoogleTest print a String in failure messages.
inline void PrintTo(const String &p_str, std::ostream *r_os) {
	CharString cs = p_str.utf8();
	*r_os << '"' << std::string(cs.get_data(), cs.length()) << '"';
}

// The UTF-8 bytes of a String, inner 0 bytes included.
inline std::string u8(const String &p_str) {
	CharString cs = p_str.utf8();
	return std::string(cs.get_data(), cs.length());
}

inline std::vector<std::string> u8_list(const Vector<String> &p_list) {
	std::vector<std::string> out;
	for (int i = 0; i < p_list.size(); i++) {
		out.push_back(u8(p_list[i]));
	}
	return out;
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
