#pragma once

// A file over a fixed-size byte buffer in memory; it never touches the disk
// and never grows.
//
// Two ways in: open_custom attaches bytes the caller keeps alive, and _open
// looks a path up in a process-wide table that register_file fills (once
// memory files are made the file access of an access kind, every open of a
// path of that kind goes through the table). A file opened by path shares the
// table's buffer: what it writes, later opens of the same path read. The
// buffer is reference-counted, so replacing the entry or emptying the table
// while the file is open leaves the file on the bytes it opened.
//
// The position is a signed 64-bit number held in [0, INT64_MAX]: reads and
// writes advance it by the count asked for even past the end (so the end is
// reported afterwards), and only the part inside [0, length) is ever touched.

#include <cstdint>

#include "core/map.h"
#include "core/os/file_access.h"
#include "core/safe_refcount.h"
#include "core/ustring.h"
#include "core/vector.h"

class FileAccessMemory : public FileAccess {
	// One registered buffer: the table holds one share, each file opened on
	// it holds another.
	struct SharedBytes {
		SafeRefCount refcount;
		Vector<uint8_t> bytes;
	};

	static Map<String, SharedBytes *> *files;

	static void _unref(SharedBytes *p_shared);
	String _table_key(const String &p_path) const;

	SharedBytes *shared = nullptr; // set while opened by path
	uint8_t *data = nullptr;       // null: no buffer attached
	int64_t length = 0;            // bytes in the attached buffer, at most INT32_MAX
	mutable int64_t pos = 0;

	void _detach();

protected:
	Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &) override { return 0; }

public:
	// Registers (or replaces) the bytes under the path; "res://" paths are
	// stored in their global form, every path normalised.
	static void register_file(const String &p_name, Vector<uint8_t> p_data);
	// Empties the table; files still open keep their bytes.
	static void cleanup();

	static FileAccess *create();

	// Attaches bytes the caller owns and keeps alive while the file uses them.
	virtual Error open_custom(uint8_t *p_data, int p_len);

	void close() override;
	bool is_open() const override;

	void seek(size_t p_position) override;
	void seek_end(int64_t p_position) override;
	size_t get_pos() const override;
	size_t get_len() const override;

	bool eof_reached() const override;

	uint8_t get_8() const override;
	int get_buffer(uint8_t *p_dst, int p_length) const override;

	Error get_error() const override;

	void store_8(uint8_t p_byte) override;
	void store_buffer(const uint8_t *p_src, int p_length) override;

	bool file_exists(const String &p_name) override;

	FileAccessMemory() {}
	~FileAccessMemory() override;
};
