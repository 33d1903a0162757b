#pragma once

// Writes native resource packs for tests: the header, the table, then the
// files' bytes. With a prefix (an executable's bytes) the pack follows it,
// offsets count from the prefix's first byte and the 12-byte trailer (pack
// size, "OVPC") ends the file.

#include <cstdint>
#include <string>
#include <vector>

struct PackBuilder {
	struct File {
		std::string path;
		std::vector<uint8_t> data;
		int32_t path_len = -1; // -1: the path's own length
	};
	std::vector<File> files;
	uint32_t version = 0, major = 2, minor = 0, rev = 0;

	PackBuilder &add(const std::string &p_path, const std::string &p_data) {
		files.push_back({ p_path, std::vector<uint8_t>(p_data.begin(), p_data.end()) });
		return *this;
	}

	static void put32(std::vector<uint8_t> &r_b, uint32_t p_v) {
		for (int i = 0; i < 4; i++) {
			r_b.push_back((uint8_t)(p_v >> (8 * i)));
		}
	}
	static void put64(std::vector<uint8_t> &r_b, uint64_t p_v) {
		for (int i = 0; i < 8; i++) {
			r_b.push_back((uint8_t)(p_v >> (8 * i)));
		}
	}

	std::vector<uint8_t> build(const std::vector<uint8_t> &p_prefix = {}) const {
		std::vector<uint8_t> pack = { 'O', 'V', 'P', 'C' };
		put32(pack, version);
		put32(pack, major);
		put32(pack, minor);
		put32(pack, rev);
		for (int i = 0; i < 16; i++) {
			put32(pack, 0);
		}
		put32(pack, (uint32_t)files.size());
		size_t table = 0;
		for (const File &f : files) {
			table += 4 + f.path.size() + 8 + 8 + 16;
		}
		uint64_t ofs = p_prefix.size() + pack.size() + table;
		for (const File &f : files) {
			put32(pack, f.path_len >= 0 ? (uint32_t)f.path_len : (uint32_t)f.path.size());
			pack.insert(pack.end(), f.path.begin(), f.path.end());
			put64(pack, ofs);
			put64(pack, f.data.size());
			for (int i = 0; i < 16; i++) {
				pack.push_back((uint8_t)i);
			}
			ofs += f.data.size();
		}
		for (const File &f : files) {
			pack.insert(pack.end(), f.data.begin(), f.data.end());
		}
		if (p_prefix.empty()) {
			return pack;
		}
		std::vector<uint8_t> out = p_prefix;
		out.insert(out.end(), pack.begin(), pack.end());
		put64(out, pack.size());
		out.insert(out.end(), { 'O', 'V', 'P', 'C' });
		return out;
	}
};
