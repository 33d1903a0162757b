#pragma once

// Conversions between the engine's String and std::string, for comparing
// texts with EXPECT_EQ and for building inputs. Both directions go through
// UTF-8 and carry the whole length: a 0 character inside a String comes out
// as a 0 byte, and a 0 byte in a std::string goes in as a 0 character, so a
// test never loses the tail of a text without noticing.
//
// No GoogleTest here: fuzz targets include this header too.

#include <string>
#include <vector>

#include "core/ustring.h"
#include "core/vector.h"

// The UTF-8 bytes of a String, inner 0 bytes included.
inline std::string u8(const String &p_str) {
	CharString cs = p_str.utf8();
	return std::string(cs.get_data(), (size_t)cs.length());
}

// A String decoded from all the UTF-8 bytes of p_bytes.
inline String from_u8(const std::string &p_bytes) {
	String s;
	s.parse_utf8(p_bytes.data(), (int)p_bytes.size());
	return s;
}

inline std::vector<std::string> u8_list(const Vector<String> &p_list) {
	std::vector<std::string> out;
	for (int i = 0; i < p_list.size(); i++) {
		out.push_back(u8(p_list[i]));
	}
	return out;
}
