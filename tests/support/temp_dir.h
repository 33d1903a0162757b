/*
 * Makes a uniquely named directory in the constructor and deletes it through the shell in the
 * destructor, with path() and spath() building names inside it.
 */
#pragma once

// A fresh directory under /tmp for one test, removed with everything in it
// when the object goes; plus whole-file helpers for the bytes tests compare.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/ustring.h"

class TempDir {
	std::string dir;

public:
	explicit TempDir(const char *p_prefix = "orvane_test") {
		std::string tmpl = std::string("/tmp/") + p_prefix + "_XXXXXX";
		// mkdtemp replaces the X characters in place, so it needs a writable buffer with a closing
		// 0.
		std::vector<char> buf(tmpl.begin(), tmpl.end());
		buf.push_back(0);
		if (mkdtemp(buf.data())) {
			dir = buf.data();
		}
		// A failure is reported but does not end the test; dir stays empty and the destructor then
		// removes nothing.
		EXPECT_NE(dir, "");
	}
	~TempDir() {
		if (dir != "") {
			std::string cmd = "rm -rf '" + dir + "'";
			EXPECT_EQ(system(cmd.c_str()), 0);
		}
	}
	// A copy would delete the same directory a second time.
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	const std::string &path() const { return dir; }
	std::string path(const std::string &p_name) const { return dir + "/" + p_name; }
	String spath(const std::string &p_name) const {
		String s;
		std::string p = path(p_name);
		s.parse_utf8(p.c_str(), (int)p.size());
		return s;
	}

	// A file that cannot be opened reads as an empty vector.
	static std::vector<uint8_t> read(const std::string &p_path) {
		std::ifstream in(p_path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	static void write(const std::string &p_path, const std::vector<uint8_t> &p_bytes) {
		std::ofstream out(p_path, std::ios::binary | std::ios::trunc);
		out.write((const char *)p_bytes.data(), (std::streamsize)p_bytes.size());
	}
};
