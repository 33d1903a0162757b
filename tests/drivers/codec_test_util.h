/*
 * Turns byte vectors into files that a codec can open by path, and moves bytes between std::vector
 * and the engine's DVector so that results compare with plain equality. A test writes its input
 * into a CodecTempDir, which must outlive every use of the paths it hands out.
 */
#pragma once

// What the image codec tests share: a temporary folder with files written
// into it, and a few byte helpers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/os/file_access.h"

class CodecTempDir {
	std::string path;

public:
	CodecTempDir() {
		char tmpl[] = "/tmp/orvane_codec_XXXXXX";
		char *d = mkdtemp(tmpl);
		path = d ? d : "/tmp";
	}
	~CodecTempDir() {
		std::string cmd = "rm -rf '" + path + "'";
		(void)!system(cmd.c_str());
	}
	std::string file(const std::string &p_name) const { return path + "/" + p_name; }
	std::string write(const std::string &p_name, const std::vector<uint8_t> &p_bytes) const {
		// The stream closes as this method returns, so the bytes are flushed before the caller can
		// use the path.
		std::ofstream out(file(p_name), std::ios::binary | std::ios::trunc);
		out.write((const char *)p_bytes.data(), p_bytes.size());
		return file(p_name);
	}
	static std::vector<uint8_t> read(const std::string &p_path) {
		// A file that cannot be opened reads as an empty vector, with no error raised.
		std::ifstream in(p_path, std::ios::binary);
		return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	}
};

inline void put_le32(std::vector<uint8_t> &r_out, uint32_t p_v) {
	for (int i = 0; i < 4; i++) {
		r_out.push_back((p_v >> (8 * i)) & 255);
	}
}

inline std::vector<uint8_t> dv_bytes(const DVector<uint8_t> &p_d) {
	DVector<uint8_t>::Read r = p_d.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + p_d.size());
}

inline DVector<uint8_t> to_dv(const std::vector<uint8_t> &p_bytes) {
	DVector<uint8_t> d;
	d.resize((int)p_bytes.size());
	// An empty vector may hand out a null data pointer, which memcpy must not get even for zero
	// bytes.
	if (!p_bytes.empty()) {
		DVector<uint8_t>::Write w = d.write();
		memcpy(w.ptr(), p_bytes.data(), p_bytes.size());
	}
	return d;
}

// Opens p_path for reading through the engine's file access.
inline FileAccess *open_read(const std::string &p_path) {
	return FileAccess::open(String(p_path.c_str()), FileAccess::READ);
}
