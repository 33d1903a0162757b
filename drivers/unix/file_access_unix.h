#pragma once

// Disk files through C stdio, for all three access kinds.
//
// Save-and-swap (FileAccess::backup_save): a file opened for WRITE is written
// to a temporary file created new beside it (as WRITE | CREATE_NEW, named as
// _replacing_temp_name in core/globals.h names it) and renamed over the target
// on close, and only when every write, the flush to the disk and the close
// itself succeeded; otherwise the temporary file is removed, the target is
// left whole and get_error() reports ERR_FILE_CANT_WRITE after the close.
//
// WRITE | CREATE_NEW: open(O_CREAT | O_EXCL | O_NOFOLLOW), so an existing
// name or link is refused with ERR_ALREADY_EXISTS; at close the data is
// flushed to the disk (fsync), and a failed flush counts as a failed write.

#include <cstdio>

#include "core/os/file_access.h"

typedef void (*CloseNotificationFunc)(const String &p_file, int p_flags);

class FileAccessUnix : public FileAccess {
	FILE *f = nullptr;
	int flags = 0;
	mutable Error last_error = OK;
	// A write (or the close) failed since the file was opened.
	bool write_failed = false;
	// The real target while writing through a temporary file; empty otherwise.
	String save_path;
	// The real path that was opened.
	String path;
	// Opened with CREATE_NEW: the data goes to the disk (fsync) at close.
	bool sync_on_close = false;

	void check_errors() const;
	// Creates `path` new for writing (WRITE | CREATE_NEW).
	Error _open_new();

protected:
	Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &p_file) override;

public:
	// Called after every close when set; nothing in the engine sets it.
	static CloseNotificationFunc close_notification_func;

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
	void store_buffer(const uint8_t *p_src, int p_length) override;

	bool file_exists(const String &p_path) override;

	FileAccessUnix() {}
	~FileAccessUnix() override;
};
