#pragma once

// Zip archives (".zip", ".pcz") as resource packs: every entry of an archive
// is served as "res://" followed by its name (UTF-8). Archives are read
// through the engine's own files (so an archive may sit inside another pack)
// by I/O adapters handed to the zip reader.
//
// Each archive taken keeps one handle open for the life of the source; each
// open entry has its own file on the archive and its own reader handle, so
// different threads may read different entries. Stored entries are read
// straight from the archive at the entry's data offset, with every position
// clamped to the entry; deflated entries go through the reader, seeking
// forward by discarding output and backward by reopening the entry.
// Entries in other methods (bzip2, ...) and encrypted entries are refused
// when opened, so they are never handed out.

#include <cstdint>

#include "core/io/file_access_pack.h"
#include "core/map.h"
#include "core/os/file_access.h"
#include "core/ustring.h"
#include "core/vector.h"

class ZipArchive : public PackSource {
public:
	struct File {
		int package = -1;
		uint64_t directory_offset = 0; // the entry's place in the central directory
		uint64_t file_number = 0;
	};

	// An archive opened on one entry: the reader's handle and the file it
	// reads through, which the handle's I/O adapters use and which is
	// deleted with the handle.
	struct Handle {
		void *zfile = nullptr;
		FileAccess *f = nullptr;
	};

private:
	struct Package {
		String filename;
		Handle handle;
	};

	Vector<Package> packages;
	Map<String, File> files;

	static ZipArchive *instance;

public:
	static ZipArchive *get_singleton();

	// The archive opened anew on the entry, the entry opened for reading;
	// an empty handle when the entry is unknown or cannot be opened (another
	// method than stored or deflated, encrypted, damaged).
	Handle get_file_handle(const String &p_file) const;
	void close_handle(Handle &r_handle) const;

	bool file_exists(const String &p_name) const;

	bool try_open_pack(const String &p_path) override;
	FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file) override;

	ZipArchive();
	~ZipArchive() override;
};

class FileAccessZip : public FileAccess {
	ZipArchive::Handle handle;
	uint64_t length = 0; // uncompressed
	bool stored = false;
	uint64_t data_start = 0; // stored entries: the first byte in the archive
	mutable uint64_t stored_pos = 0;
	mutable bool at_eof = false;

	void _seek_deflated(uint64_t p_position);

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

	Error get_error() const override;

	void store_8(uint8_t p_dest) override;

	bool file_exists(const String &) override { return false; }

	explicit FileAccessZip(const String &p_path);
	~FileAccessZip() override;
};
