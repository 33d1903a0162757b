#pragma once

// The pack registry: which "res://" paths are served from loaded resource
// packs instead of the disk.
//
// Files are keyed by the 16-byte MD5 of their path text exactly as callers
// pass it, ordered as two unsigned 64-bit halves (first half first). An entry
// whose offset is 0 is a removed file. Pack sources (readers of one pack
// format) are tried in the order they were added; a source accepts a pack in
// try_open_pack and records its files with add_path.

#include <cstdint>

#include "core/map.h"
#include "core/os/file_access.h"
#include "core/ustring.h"
#include "core/vector.h"

class PackSource;

class PackedData {
	friend class FileAccess;
	friend class PackSource;

public:
	struct PackedFile {
		String pack;
		uint64_t offset = 0; // 0: removed
		uint64_t size = 0;
		uint8_t md5[16] = {};
		PackSource *src = nullptr;
	};

private:
	struct PathMD5 {
		uint64_t a = 0;
		uint64_t b = 0;

		bool operator<(const PathMD5 &p_md5) const {
			if (p_md5.a == a) {
				return b < p_md5.b;
			}
			return a < p_md5.a;
		}
		bool operator==(const PathMD5 &p_md5) const { return a == p_md5.a && b == p_md5.b; }

		PathMD5() {}
		explicit PathMD5(const Vector<uint8_t> &p_buf);
	};

	Map<PathMD5, PackedFile> files;
	Vector<PackSource *> sources;
	bool disabled = false;

	static PackedData *singleton;

public:
	static PackedData *get_singleton() { return singleton; }

	void add_pack_source(PackSource *p_source);
	// Offers the pack to each source in order; ERR_FILE_UNRECOGNIZED when none
	// takes it.
	Error add_pack(const String &p_path);
	void add_path(const String &p_pkg_path, const String &p_path, uint64_t p_ofs, uint64_t p_size, const uint8_t *p_md5, PackSource *p_src);

	void set_disabled(bool p_disabled) { disabled = p_disabled; }
	bool is_disabled() const { return disabled; }

	// Any entry for the path, removed or not, whether or not the registry is
	// disabled.
	bool has_path(const String &p_path) const;
	// A file for a live entry of the path, or null.
	FileAccess *try_open_path(const String &p_path) const;

	PackedData();
	~PackedData();
};

// One pack format. The registry owns the sources it was given.
class PackSource {
public:
	virtual bool try_open_pack(const String &p_path) = 0;
	virtual FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file) = 0;
	virtual ~PackSource() {}
};
