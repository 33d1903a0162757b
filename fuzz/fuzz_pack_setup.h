#pragma once

// For the pack and file-wrapper targets: fuzz bytes become a memory file, so
// the readers open them by path as they open files on disk, and every path
// of a pack registry can be walked to open and read what it serves.

#include "core/io/file_access_memory.h"
#include "core/io/file_access_pack.h"
#include "fuzz/fuzz_core_setup.h"

#include <string>
#include <vector>

// Memory files serve every access kind from here on.
inline void fuzz_memory_files_setup() {
	fuzz_core_setup();
	FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_FILESYSTEM);
	FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_RESOURCES);
	FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_USERDATA);
}

inline void fuzz_register(const char *p_path, const uint8_t *p_data, size_t p_size) {
	Vector<uint8_t> v;
	v.resize((int)p_size);
	if (p_size) {
		memcpy(v.ptr(), p_data, p_size);
	}
	FileAccessMemory::register_file(p_path, v);
}

// Every file path ("res://" form) the registry's directory tree lists.
inline void fuzz_walk_pack_tree(DirAccessPack &p_dir, const String &p_at, std::vector<String> &r_paths, int p_depth = 0) {
	if (p_depth > 64 || p_dir.change_dir(p_at) != OK) {
		return;
	}
	std::vector<std::pair<String, bool>> names;
	p_dir.list_dir_begin();
	for (String n = p_dir.get_next(); n != ""; n = p_dir.get_next()) {
		names.push_back({ n, p_dir.current_is_dir() });
	}
	p_dir.list_dir_end();
	for (const auto &n : names) {
		String path = p_at.ends_with("/") ? p_at + n.first : p_at + "/" + n.first;
		if (n.second) {
			fuzz_walk_pack_tree(p_dir, path, r_paths, p_depth + 1);
		} else {
			r_paths.push_back(path);
		}
	}
}

// Reads the whole file, then checks that seeks to a few positions read the
// same bytes again: the reader's positioning against its own sequential read.
inline void fuzz_check_seeks(FileAccess *f, const uint8_t *p_seed, size_t p_seed_size) {
	size_t len = f->get_len();
	if (len > (1 << 22)) {
		len = 1 << 22;
	}
	std::vector<uint8_t> whole(len);
	int got = f->get_buffer(whole.data(), (int)len);
	if (got < 0) {
		return; // a damaged entry: reported, nothing to compare
	}
	whole.resize((size_t)got);
	for (size_t i = 0; i < 4 && whole.size() > 0; i++) {
		size_t at = (p_seed_size ? p_seed[i % p_seed_size] * 131u : 0) % whole.size();
		f->seek(at);
		uint8_t b[64];
		int n = f->get_buffer(b, 64);
		if (n < 0) {
			abort(); // the same bytes read once must read again
		}
		for (int j = 0; j < n; j++) {
			if (at + (size_t)j >= whole.size() || b[j] != whole[at + (size_t)j]) {
				abort();
			}
		}
	}
	f->seek_end(0);
	f->get_8();
	if (!f->eof_reached()) {
		abort();
	}
}
