#pragma once

// The pack registry: which "res://" paths are served from loaded resource
// packs instead of the disk, and the native pack format.
//
// Files are keyed by the 16-byte MD5 of their path text exactly as callers
// pass it (no simplification, no case folding), split into two little-endian
// unsigned 64-bit halves and ordered first half first. An entry whose offset
// is 0 is known (has_packed_file) but not served (open_packed_file). Pack
// sources (readers of one pack format) are tried in the order they were
// added, the native format first; a source accepts a pack in try_open_pack
// and records its files with add_path. A path held by several packs is served
// from the pack added last. A pack serves only normalised paths inside
// "res://" (is_servable_path): an entry named "user://x", "/etc/x",
// "res://../x" or "res://" would shadow a file outside the project or one
// that file access refuses on disk, so such entries are left out, and
// add_pack names them in one report.
//
// Beside the table the registry grows a tree of directory and file names
// from the registered paths, for DirAccessPack to list. Packs are only ever
// added, on the main thread; afterwards the table and tree are only read, so
// no lock is taken.
//
// Native pack layout (little-endian), at position S0 of its file (0 for a
// pack of its own):
//
//   S0 + 0    4   "OVPC"
//   S0 + 4    4   format version, 0
//   S0 + 8    12  major, minor and revision of the engine that wrote it
//   S0 + 20   64  reserved
//   S0 + 84   4   entry count N (signed)
//   S0 + 88       N entries: path length L (signed 32), L bytes of UTF-8
//                 path ("res://..."), 64-bit offset from the start of the
//                 file (not of the pack), 64-bit size, 16-byte MD5
//
// A pack appended to another file (the game's executable) ends that file
// with a 12-byte trailer: the pack's size P (64-bit, from its magic up to the
// trailer), then "OVPC". The whole table is checked against the file's size
// before any entry is registered.

#include <cstdint>

#include "core/list.h"
#include "core/map.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/set.h"
#include "core/ustring.h"
#include "core/vector.h"

class PackSource;

class PackedData {
	friend class FileAccessPack;
	friend class DirAccessPack;
	friend class PackSource;

public:
	struct PackedFile {
		String pack;
		uint64_t offset = 0; // 0: known but not served
		uint64_t size = 0;
		uint8_t md5[16] = {};
		PackSource *src = nullptr;
	};

private:
	struct PathMD5 {
		uint64_t a = 0; // bytes 0..7, little-endian
		uint64_t b = 0; // bytes 8..15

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

	struct PackedDir {
		PackedDir *parent = nullptr;
		String name;
		Map<String, PackedDir *> subdirs; // owned
		Set<String> files;
	};

	Map<PathMD5, PackedFile> files;
	Vector<PackSource *> sources;
	PackedDir *root = nullptr;
	bool disabled = false;
	Vector<String> left_out; // entries add_path refused since add_pack began

	static PackedData *singleton;

	void _free_packed_dirs(PackedDir *p_dir);

public:
	static PackedData *get_singleton() { return singleton; }

	// The registry owns every source given; null is ignored.
	void add_pack_source(PackSource *p_source);
	// Offers the pack to each source in order; ERR_FILE_UNRECOGNIZED when none
	// takes it.
	Error add_pack(const String &p_path);
	// "res://" followed by a relative path of non-empty names, none of them
	// "." or "..", separated by single "/" (no "\\").
	static bool is_servable_path(const String &p_path);
	// Records one entry; false, and nothing recorded, for a path that is not
	// servable.
	bool add_path(const String &p_pkg_path, const String &p_path, uint64_t p_ofs, uint64_t p_size, const uint8_t *p_md5, PackSource *p_src);

	void set_disabled(bool p_disabled) { disabled = p_disabled; }
	bool is_disabled() const { return disabled; }

	// Any entry for the path, served or not, whether or not the registry is
	// disabled.
	bool has_packed_file(const String &p_path) const;
	// An open file for a served entry of the path, or null.
	FileAccess *open_packed_file(const String &p_path) const;
	// Opens the file of a loaded pack for reading: through the registry when
	// another pack holds it (a pack inside a pack), from the disk when the
	// path is not served or is served by that same pack (a pack that lists
	// itself would otherwise open itself without end). Chains of packs
	// inside each other stop at a fixed depth.
	static FileAccess *open_pack_file(const String &p_pack);

	PackedData();
	~PackedData();
};

// One pack format. The registry owns the sources it was given.
class PackSource {
public:
	virtual bool try_open_pack(const String &p_path) = 0;
	// A new file open on the entry, or null when the pack cannot be read.
	virtual FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file) = 0;
	virtual ~PackSource() {}
};

class PackedSourcePCK : public PackSource {
public:
	bool try_open_pack(const String &p_path) override;
	FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file) override;
};

// A read-only window on one entry of a native pack, read straight from its
// own handle on the pack file.
class FileAccessPack : public FileAccess {
	PackedData::PackedFile pf;
	mutable uint64_t pos = 0; // from the entry's first byte
	mutable bool eof = false;
	FileAccess *f = nullptr; // the pack file, owned

protected:
	Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &) override { return 0; }

public:
	void close() override;
	bool is_open() const override;

	void seek(size_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	size_t get_pos() const override;
	size_t get_len() const override;

	bool eof_reached() const override;

	uint8_t get_8() const override;
	int get_buffer(uint8_t *p_dst, int p_length) const override;

	void set_endian_swap(bool p_swap) override;

	Error get_error() const override;

	void store_8(uint8_t p_dest) override;
	void store_buffer(const uint8_t *p_src, int p_length) override;

	bool file_exists(const String &) override { return false; }

	// When the pack file cannot be opened the error is reported and the
	// object is not open (is_open false); get_file then hands out nothing.
	FileAccessPack(const String &p_path, const PackedData::PackedFile &p_file);
	~FileAccessPack() override;
};

// A read-only directory accessor over the registry's tree: listings give the
// sub-directories, then the files, each in name order, never "." or "..".
class DirAccessPack : public DirAccess {
	PackedData::PackedDir *current;
	List<String> list_dirs;
	List<String> list_files;
	bool cdir = false;

public:
	bool list_dir_begin() override;
	String get_next() override;
	bool current_is_dir() const override { return cdir; }
	bool current_is_hidden() const override { return false; }
	void list_dir_end() override;

	int get_drive_count() override { return 0; }
	String get_drive(int) override { return ""; }

	Error change_dir(String p_dir) override;
	String get_current_dir() override;

	// The argument is one name in the current directory, not a path.
	bool file_exists(String p_file) override;
	bool dir_exists(String p_dir) override;

	Error make_dir(String) override { return ERR_UNAVAILABLE; }
	Error rename(String, String) override { return ERR_UNAVAILABLE; }
	Error remove(String) override { return ERR_UNAVAILABLE; }
	uint32_t get_space_left() override { return 0; }

	DirAccessPack();
};
