/*
 * Reads and writes go through one clamped cursor over a byte buffer that is either attached by the
 * caller or found in a static path table. Table keys are normalised both when bytes are registered
 * and when a path is looked up, so the two sides must agree on the key. `data` alone decides
 * whether a file is open; `shared` is held as well when the buffer came from the table, and
 * `_detach` gives up both together. Nothing here locks the table, so registering, looking up and
 * cleaning up must not overlap.
 */
#include "core/io/file_access_memory.h"

#include <cstring>

#include "core/globals.h"
#include "core/os/dir_access.h"
#include "core/os/memory.h"

Map<String, FileAccessMemory::SharedBytes *> *FileAccessMemory::files = nullptr;

// Where an empty buffer points: a file over 0 bytes is still open, and the
// "no buffer" checks below test the pointer alone.
static uint8_t empty_buffer[1] = { 0 };

// The limit is tested before adding because signed overflow is undefined. A length of 10 with a
// delta of -20 gives -10 and so 0; INT64_MAX - 1 with a delta of 5 gives INT64_MAX.
static int64_t add_clamped(int64_t p_pos, int64_t p_delta) {
	if (p_delta > 0 && p_pos > INT64_MAX - p_delta) {
		return INT64_MAX;
	}
	int64_t r = p_pos + p_delta;
	return r < 0 ? 0 : r;
}

// Deletes the buffer when the last share goes, whether the table or a file held it. Null is
// accepted, so `_detach` also works after `open_custom`.
void FileAccessMemory::_unref(SharedBytes *p_shared) {
	if (p_shared && p_shared->refcount.unref()) {
		memdelete(p_shared);
	}
}

void FileAccessMemory::register_file(const String &p_name, Vector<uint8_t> p_data) {
	if (!files) {
		files = memnew((Map<String, SharedBytes *>));
	}

	String name = p_name;
	if (Globals::get_singleton()) {
		name = Globals::get_singleton()->globalize_path(name);
	}
	name = DirAccess::normalize_path(name);

	SharedBytes *shared = memnew(SharedBytes);
	// This first share belongs to the table; replacing the entry or `cleanup` gives it back.
	shared->refcount.init();
	shared->bytes = p_data;

	Map<String, SharedBytes *>::Element *E = files->find(name);
	if (E) {
		_unref(E->get());
		E->get() = shared;
	} else {
		files->insert(name, shared);
	}
}

void FileAccessMemory::cleanup() {
	if (!files) {
		return;
	}
	for (Map<String, SharedBytes *>::Element *E = files->front(); E; E = E->next()) {
		_unref(E->get());
	}
	memdelete(files);
	files = nullptr;
}

FileAccess *FileAccessMemory::create() {
	return memnew(FileAccessMemory);
}

String FileAccessMemory::_table_key(const String &p_path) const {
	return DirAccess::normalize_path(fix_path(p_path));
}

bool FileAccessMemory::file_exists(const String &p_name) {
	if (!files) {
		return false;
	}
	return files->has(_table_key(p_name));
}

// Clearing both pointers makes a second call harmless to the count, as when `close` is followed by
// the destructor.
void FileAccessMemory::_detach() {
	data = nullptr;
	_unref(shared);
	shared = nullptr;
}

Error FileAccessMemory::open_custom(uint8_t *p_data, int p_len) {
	CHECK_COND_V(p_len < 0, ERR_INVALID_PARAMETER);
	CHECK_COND_V(!p_data && p_len > 0, ERR_INVALID_PARAMETER);
	// The checks come first, so a refused call leaves the buffer attached before in place.
	_detach();
	data = p_len > 0 ? p_data : empty_buffer;
	length = p_len;
	pos = 0;
	return OK;
}

Error FileAccessMemory::_open(const String &p_path, int p_mode_flags) {
	(void)p_mode_flags; // every mode opens the registered bytes as they are
	CHECK_COND_V(!files, ERR_FILE_NOT_FOUND);

	Map<String, SharedBytes *>::Element *E = files->find(_table_key(p_path));
	CHECK_COND_V(!E, ERR_FILE_NOT_FOUND);

	SharedBytes *entry = E->get();
	uint8_t *bytes = empty_buffer;
	int size = entry->bytes.size();
	if (size > 0) {
		// The writable access unshares the entry from the registering
		// caller's vector, once; afterwards writes through the pointer reach
		// only the entry.
		bytes = &entry->bytes[0];
		CHECK_COND_V(bytes != entry->bytes.ptr(), ERR_OUT_OF_MEMORY);
	}

	// Reopening the same path may drop this file's share of the very entry it is about to take;
	// the table's own share keeps the entry alive in between.
	_detach();
	entry->refcount.ref();
	shared = entry;
	data = bytes;
	length = size;
	pos = 0;
	return OK;
}

void FileAccessMemory::close() {
	_detach();
}

bool FileAccessMemory::is_open() const {
	return data != nullptr;
}

void FileAccessMemory::seek(size_t p_position) {
	CHECK_COND(!data);
	pos = p_position > (size_t)INT64_MAX ? INT64_MAX : (int64_t)p_position;
}

void FileAccessMemory::seek_end(int64_t p_position) {
	CHECK_COND(!data);
	pos = add_clamped(length, p_position);
}

size_t FileAccessMemory::get_pos() const {
	CHECK_COND_V(!data, 0);
	return (size_t)pos;
}

size_t FileAccessMemory::get_len() const {
	CHECK_COND_V(!data, 0);
	return (size_t)length;
}

bool FileAccessMemory::eof_reached() const {
	return pos >= length;
}

uint8_t FileAccessMemory::get_8() const {
	uint8_t ret = 0;
	if (data && pos < length) {
		ret = data[pos];
	}
	pos = add_clamped(pos, 1);
	return ret;
}

int FileAccessMemory::get_buffer(uint8_t *p_dst, int p_length) const {
	CHECK_COND_V(!data, -1);
	CHECK_COND_V(p_length < 0, -1);
	CHECK_COND_V(!p_dst && p_length > 0, -1);

	int64_t left = pos < length ? length - pos : 0;
	int count = left < p_length ? (int)left : p_length;
	if (count < p_length) {
		PRINT_WARNING("Reading less data than requested");
	}
	if (count > 0) {
		memcpy(p_dst, &data[pos], count);
	}
	// With length 10, position 8 and 5 bytes asked for, 2 are copied and returned, but the
	// position becomes 13.
	pos = add_clamped(pos, p_length);
	return count;
}

Error FileAccessMemory::get_error() const {
	return pos >= length ? ERR_FILE_EOF : OK;
}

void FileAccessMemory::store_8(uint8_t p_byte) {
	CHECK_COND(!data);
	// Unlike `store_buffer`, a write at the end is refused without moving the position.
	CHECK_COND(pos >= length);
	data[pos++] = p_byte;
}

void FileAccessMemory::store_buffer(const uint8_t *p_src, int p_length) {
	CHECK_COND(!data);
	CHECK_COND(p_length < 0);
	CHECK_COND(!p_src && p_length > 0);

	int64_t left = pos < length ? length - pos : 0;
	int count = left < p_length ? (int)left : p_length;
	if (count < p_length) {
		PRINT_WARNING("Writing less data than requested");
	}
	if (count > 0) {
		memcpy(&data[pos], p_src, count);
	}
	pos = add_clamped(pos, p_length);
}

FileAccessMemory::~FileAccessMemory() {
	_detach();
}
