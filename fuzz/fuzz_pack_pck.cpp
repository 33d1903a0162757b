// Native packs from arbitrary bytes (as a file of their own or appended to
// another), checked against a model reader written here from the layout:
// the pack is taken exactly when the model finds a whole header and table
// with every entry inside the file, and each path then serves the bytes the
// model says, through reads and seeks; an entry whose path is not a
// normalised one inside res:// is not registered at all.

#include "core/io/file_access_pack.h"
#include "fuzz/fuzz_pack_setup.h"
#include "tests/support/string_test_util.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

static uint64_t le(const uint8_t *p, int n) {
	uint64_t v = 0;
	for (int i = n - 1; i >= 0; i--) {
		v = (v << 8) | p[i];
	}
	return v;
}

struct ModelEntry {
	uint64_t ofs, size;
};

// A path the registry serves: "res://" and a relative path of non-empty
// names, none of them "." or "..", without "\\". The pack's other entries
// are left out.
static bool model_servable(const std::string &p_path) {
	if (p_path.compare(0, 6, "res://") != 0 || p_path.size() == 6 || p_path.find('\\') != std::string::npos) {
		return false;
	}
	size_t start = 6;
	while (true) {
		const size_t next = p_path.find('/', start);
		const std::string name = p_path.substr(start, next == std::string::npos ? std::string::npos : next - start);
		if (name.empty() || name == "." || name == "..") {
			return false;
		}
		if (next == std::string::npos) {
			return true;
		}
		start = next + 1;
	}
}

// False when the model refuses the bytes (not a pack, a refused version, a
// negative entry count, or a table that runs outside the file).
static bool model(const uint8_t *d, uint64_t len, std::map<std::string, ModelEntry> &r_entries, std::vector<std::string> &r_left_out) {
	uint64_t start = 0;
	if (len < 4 || le(d, 4) != 0x4350564F) {
		if (len < 12 || le(d + len - 4, 4) != 0x4350564F) {
			return false;
		}
		uint64_t ps = le(d + len - 12, 8);
		if (ps > len - 12 || le(d + len - 12 - ps, 4) != 0x4350564F) {
			return false;
		}
		start = len - 12 - ps;
	}
	if (len - start < 88) {
		return false;
	}
	const uint8_t *h = d + start;
	uint32_t version = (uint32_t)le(h + 4, 4), major = (uint32_t)le(h + 8, 4), minor = (uint32_t)le(h + 12, 4);
	if (version > 0 || major > 2 || (major == 2 && minor > 0)) {
		return false;
	}
	int32_t count = (int32_t)le(h + 84, 4);
	if (count < 0) {
		return false; // a negative entry count is refused, not read as none
	}
	uint64_t at = start + 88;
	for (int32_t i = 0; i < count; i++) {
		if (len - at < 36) {
			return false;
		}
		int32_t sl = (int32_t)le(d + at, 4);
		if (sl < 0 || (uint64_t)sl > len - at - 36) {
			return false;
		}
		String path;
		std::string raw((const char *)d + at + 4, (size_t)sl);
		path.parse_utf8(raw.c_str()); // up to the first zero byte
		at += 4 + (uint64_t)sl;
		ModelEntry e{ le(d + at, 8), le(d + at + 8, 8) };
		at += 32;
		if (e.ofs > len || e.size > len - e.ofs) {
			return false;
		}
		if (model_servable(u8(path))) {
			r_entries[u8(path)] = e;
		} else {
			r_left_out.push_back(u8(path));
		}
	}
	return true;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_memory_files_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_register("/fuzz.pck", p_data, p_size);
	std::map<std::string, ModelEntry> expected;
	std::vector<std::string> left_out;
	bool valid = model(p_data, p_size, expected, left_out);
	if (!valid) {
		expected.clear(); // a refused pack registers nothing
	}

	PackedData *pd = memnew(PackedData);
	bool taken = pd->add_pack("/fuzz.pck") == OK;
	if (taken != valid) {
		abort();
	}
	for (const std::string &path : left_out) {
		if (!expected.count(path) && pd->has_packed_file(from_u8(path))) {
			abort(); // an entry outside res:// or not normalised was kept
		}
	}
	for (const auto &e : expected) {
		FileAccess *f = FileAccess::open(from_u8(e.first), FileAccess::READ);
		if (e.second.ofs == 0) {
			if (f) {
				memdelete(f); // not served by the pack; the disk may have it
			}
			continue;
		}
		if (!f || f->get_len() != e.second.size) {
			abort();
		}
		size_t n = (size_t)(e.second.size < 4096 ? e.second.size : 4096);
		std::vector<uint8_t> buf(n);
		if ((size_t)f->get_buffer(buf.data(), (int)n) != n || (n > 0 && memcmp(buf.data(), p_data + e.second.ofs, n) != 0)) {
			abort();
		}
		fuzz_check_seeks(f, p_data, p_size);
		memdelete(f);
	}
	DirAccessPack d;
	std::vector<String> listed;
	fuzz_walk_pack_tree(d, "res://", listed);
	memdelete(pd);
	return 0;
}
