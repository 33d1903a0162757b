/*
 * Reads and writes disk files through one C stdio stream. Opening picks between a plain fopen and
 * an exclusive create, the latter for new files and for saves that go through a temporary file.
 * Writes mark any failure in write_failed, and close uses that mark to decide whether the
 * temporary file replaces its target or is deleted, so a save is only known to have worked after
 * close.
 */
#include "drivers/unix/file_access_unix.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/globals.h"
#include "core/os/dir_access.h"
#include "core/print_string.h"

CloseNotificationFunc FileAccessUnix::close_notification_func = nullptr;

// Const because the reading methods that call it are const; last_error is mutable for that reason.
void FileAccessUnix::check_errors() const {
	CHECK_COND(!f);
	if (feof(f)) {
		last_error = ERR_FILE_EOF;
	}
}

Error FileAccessUnix::_open(const String &p_path, int p_mode_flags) {
	if (f) {
		fclose(f);
	}
	f = nullptr;
	save_path = "";
	// Reset for each open, or a failed write to an earlier file would make close throw away the
	// next save.
	write_failed = false;
	sync_on_close = false;

	// "user://../../x" would reach outside the user's data folder.
	bool outside_root = DirAccess::climbs_above_root(p_path);
	if (outside_root) {
		EXPLAIN("Path leaves the root: " + p_path);
		last_error = ERR_FILE_BAD_PATH;
	}
	CHECK_COND_V(outside_root, ERR_FILE_BAD_PATH);
	path = fix_path(p_path);

	// Taken before the backup_save branch, so a file asked for as new is written under its own
	// name, without a temporary one.
	if (p_mode_flags == (WRITE | CREATE_NEW)) {
		return _open_new();
	}

	const char *mode_string;
	if (p_mode_flags == READ) {
		mode_string = "rb";
	} else if (p_mode_flags == WRITE) {
		mode_string = "wb";
	} else if (p_mode_flags == READ_WRITE) {
		// Unlike "wb", this keeps the existing content and fails when the file is missing.
		mode_string = "rb+";
	} else {
		return ERR_INVALID_PARAMETER;
	}

	// Directories, devices and pipes are no files to open.
	struct stat st;
	// A failed stat is let through: for WRITE the missing file is about to be created, and for the
	// other modes fopen reports the error.
	if (stat(path.utf8().get_data(), &st) == 0 && !S_ISREG(st.st_mode)) {
		last_error = ERR_FILE_CANT_OPEN;
		return ERR_FILE_CANT_OPEN;
	}

	if (backup_save && p_mode_flags == WRITE) {
		// The new content goes to a fresh temporary file beside the target,
		// renamed over it at close.
		String target = path;
		_remove_stale_replacing_files(target);
		Error err = ERR_ALREADY_EXISTS;
		// Only a name already taken is worth another try; any other error ends the loop at once.
		// _open_new creates whatever path holds, so the candidate name goes there first.
		for (int i = 0; i < 64 && err == ERR_ALREADY_EXISTS; i++) {
			path = _replacing_temp_name(target);
			err = _open_new();
		}
		if (err != OK) {
			path = target;
			return last_error;
		}
		// Set only once the temporary file exists, since a non-empty save_path is what makes close
		// rename or delete.
		save_path = target;
		return OK;
	}

	f = fopen(path.utf8().get_data(), mode_string);
	if (f == nullptr) {
		save_path = "";
		last_error = ERR_FILE_CANT_OPEN;
		return last_error;
	}
	last_error = OK;
	flags = p_mode_flags;
	return OK;
}

Error FileAccessUnix::_open_new() {
	// O_EXCL with O_CREAT already refuses any existing name, a link
	// included; O_NOFOLLOW says so again should the flags ever change.
	int fd = ::open(path.utf8().get_data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
	if (fd < 0) {
		last_error = errno == EEXIST ? ERR_ALREADY_EXISTS : ERR_FILE_CANT_OPEN;
		return last_error;
	}
	f = fdopen(fd, "wb");
	if (f == nullptr) {
		::close(fd);
		// O_EXCL proved that this call made the file, so removing it cannot hit someone else's.
		unlink(path.utf8().get_data());
		last_error = ERR_FILE_CANT_OPEN;
		return ERR_FILE_CANT_OPEN;
	}
	sync_on_close = true;
	last_error = OK;
	flags = WRITE;
	return OK;
}

void FileAccessUnix::close() {
	if (!f) {
		return;
	}
	// Asked before fclose, after which the stream can no longer be queried.
	if (ferror(f)) {
		write_failed = true;
	}
	// fflush must come first: it hands stdio's buffer to the kernel, and fsync only writes out
	// what the kernel has. Both precede the rename, so the target's name is not given to data
	// still waiting to be written.
	if (sync_on_close && !write_failed && (fflush(f) != 0 || fsync(fileno(f)) != 0)) {
		write_failed = true;
	}
	sync_on_close = false;
	if (fclose(f) != 0 && (flags & WRITE)) {
		write_failed = true;
	}
	f = nullptr;

	if (close_notification_func) {
		close_notification_func(path, flags);
	}

	if (save_path != "") {
		String target = save_path;
		save_path = "";
		if (write_failed) {
			// The new content is incomplete: keep the old file as it was.
			unlink(path.utf8().get_data());
			last_error = ERR_FILE_CANT_WRITE;
			PRINT_ERROR("Writing failed; the file was left as it was: " + target);
			return;
		}
		// The rename swaps the name in one step, so another process opening the target finds
		// either the old content or the new, not a mixture.
		int rename_error = rename(path.utf8().get_data(), target.utf8().get_data());
		if (rename_error != 0) {
			last_error = ERR_FILE_CANT_WRITE;
		}
		CHECK_COND(rename_error != 0);
		path = target;
	} else if (write_failed) {
		last_error = ERR_FILE_CANT_WRITE;
	}
}

bool FileAccessUnix::is_open() const {
	return f != nullptr;
}

void FileAccessUnix::seek(size_t p_position) {
	CHECK_COND(!f);
	// Clears an earlier end of file, so reading can resume after seeking back.
	last_error = OK;
	if (fseeko(f, (off_t)p_position, SEEK_SET)) {
		check_errors();
	}
}

// The offset counts from the end: in a 10-byte file, -4 moves to position 6.
void FileAccessUnix::seek_end(int64_t p_position) {
	CHECK_COND(!f);
	if (fseeko(f, (off_t)p_position, SEEK_END)) {
		check_errors();
	}
}

size_t FileAccessUnix::get_pos() const {
	CHECK_COND_V(!f, 0);
	off_t pos = ftello(f);
	return pos < 0 ? 0 : (size_t)pos;
}

// Measures by moving to the end and back: at position 4 of a 10-byte file it goes to 10, returns
// to 4 and answers 10. The seeks also clear the stream's end-of-file flag, and last_error is reset
// with it.
size_t FileAccessUnix::get_len() const {
	CHECK_COND_V(!f, 0);
	off_t pos = ftello(f);
	fseeko(f, 0, SEEK_END);
	off_t size = ftello(f);
	fseeko(f, pos, SEEK_SET);
	last_error = OK;
	return size < 0 ? 0 : (size_t)size;
}

// Turns true only when a read goes past the end: in a 3-byte file the third get_8 leaves it false,
// and the fourth returns 0 and sets it.
bool FileAccessUnix::eof_reached() const {
	return last_error == ERR_FILE_EOF;
}

uint8_t FileAccessUnix::get_8() const {
	CHECK_COND_V(!f, 0);
	uint8_t b;
	if (fread(&b, 1, 1, f) == 0) {
		check_errors();
		b = 0;
	}
	return b;
}

int FileAccessUnix::get_buffer(uint8_t *p_dst, int p_length) const {
	CHECK_COND_V(!f, -1);
	if (p_length <= 0) {
		return 0;
	}
	CHECK_NULL_V(p_dst, -1);
	// May return less than asked: with 3 bytes left, a request for 8 returns 3 and marks end of
	// file.
	int read = (int)fread(p_dst, 1, (size_t)p_length, f);
	check_errors();
	return read;
}

Error FileAccessUnix::get_error() const {
	return last_error;
}

void FileAccessUnix::store_8(uint8_t p_dest) {
	CHECK_COND(!f);
	if (fwrite(&p_dest, 1, 1, f) != 1) {
		// Kept apart from last_error, which a later seek resets; close must still learn of the
		// failure.
		write_failed = true;
		last_error = ERR_FILE_CANT_WRITE;
	}
}

void FileAccessUnix::store_buffer(const uint8_t *p_src, int p_length) {
	CHECK_COND(!f);
	if (p_length <= 0) {
		return;
	}
	CHECK_NULL(p_src);
	if (fwrite(p_src, 1, (size_t)p_length, f) != (size_t)p_length) {
		write_failed = true;
		last_error = ERR_FILE_CANT_WRITE;
	}
}

// Tests by opening for reading on a separate stream, so the file this object has open is
// undisturbed and an unreadable file counts as absent.
bool FileAccessUnix::file_exists(const String &p_path) {
	String filename = fix_path(p_path);
	FILE *g = fopen(filename.utf8().get_data(), "rb");
	if (g == nullptr) {
		return false;
	}
	fclose(g);
	return true;
}

uint64_t FileAccessUnix::_get_modified_time(const String &p_file) {
	String file = fix_path(p_file);
	struct stat flags_st;
	if (stat(file.utf8().get_data(), &flags_st) == 0) {
		return (uint64_t)flags_st.st_mtime;
	}
	print_line("ERROR IN: " + p_file);
	FAIL_NOW_V(0);
}

FileAccessUnix::~FileAccessUnix() {
	// Completes a pending save too; does nothing if the file was closed before.
	close();
}
