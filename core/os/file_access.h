#pragma once

// The abstract file. Disk files, pack members, remote and in-memory files all
// derive from it; an implementation supplies the byte operations (get_8,
// store_8, seek, ...) and this base builds everything above them:
//
//   - multi-byte values, little-endian unless endian_swap is set (then the
//     most significant byte comes first); each size is made of two values of
//     the size below through the virtual operations, so an implementation
//     that only has get_8/store_8 gets all sizes;
//   - lines (LF ends a line, CR is dropped wherever it stands, a 0 byte ends
//     the line), comma-separated records, 32-bit length-prefixed UTF-8;
//   - whole-file helpers (MD5, read into an array, existence, mtime).
//
// Creation goes through one function per access kind, chosen from the path
// prefix: "res://" resources, "user://" user data, anything else the plain
// file system. Reads of a path held by a loaded pack are served from the pack
// first. The caller owns every file returned and frees it with memdelete,
// which closes it.

#include <cstdint>

#include "core/error_list.h"
#include "core/os/memory.h"
#include "core/typedefs.h"
#include "core/ustring.h"
#include "core/vector.h"

// "res://" paths onto the resource directory and "user://" paths onto the
// user data directory, for the access kind p_access (FileAccess and DirAccess
// kinds share their numbers); other paths and kinds come back unchanged.
String _map_engine_path(const String &p_path, int p_access);

class FileAccess {
public:
	enum AccessType {
		ACCESS_RESOURCES,
		ACCESS_USERDATA,
		ACCESS_FILESYSTEM,
		ACCESS_MAX
	};

	// Bit values: only the WRITE bit is looked at by this base.
	enum ModeFlags {
		READ = 1,
		WRITE = 2,
		READ_WRITE = 3,
		// WRITE to a file that must not exist yet: created exclusively, so a
		// temporary file can never be one another writer also holds. Files
		// that cannot create (packs, memory) treat it as WRITE.
		WRITE_EXCLUSIVE = 6,
	};

	typedef FileAccess *(*CreateFunc)();

	// When set, disk files opened for WRITE are written to "<path>.tmp" and
	// renamed over the target on a close that saw no error.
	static bool backup_save;

private:
	bool endian_swap = false;
	bool real_is_double = false;
	AccessType _access_type = ACCESS_FILESYSTEM;

	static CreateFunc create_func[ACCESS_MAX];

	template <class T>
	static FileAccess *_create_builtin() {
		return memnew(T);
	}

protected:
	String fix_path(const String &p_path) const;
	virtual Error _open(const String &p_path, int p_mode_flags) = 0;
	virtual uint64_t _get_modified_time(const String &p_file) = 0;
	virtual void _set_access_type(AccessType p_access);

public:
	virtual void close() = 0;
	virtual bool is_open() const = 0;

	virtual void seek(size_t p_position) = 0;
	// p_position is relative to the end (0 or negative).
	virtual void seek_end(int64_t p_position = 0) = 0;
	virtual size_t get_pos() const = 0;
	virtual size_t get_len() const = 0;

	// True once a read tried to run past the end.
	virtual bool eof_reached() const = 0;

	virtual uint8_t get_8() const = 0;
	virtual uint16_t get_16() const;
	virtual uint32_t get_32() const;
	virtual uint64_t get_64() const;

	virtual float get_float() const;
	virtual double get_double() const;
	virtual float get_real() const; // get_double when real_is_double.

	// Bytes read (fewer at the end of the file).
	virtual int get_buffer(uint8_t *p_dst, int p_length) const;
	virtual String get_line() const;
	virtual Vector<String> get_csv_line() const;

	virtual void set_endian_swap(bool p_swap) { endian_swap = p_swap; }
	inline bool get_endian_swap() const { return endian_swap; }

	virtual Error get_error() const = 0;

	virtual void store_8(uint8_t p_dest) = 0;
	virtual void store_16(uint16_t p_dest);
	virtual void store_32(uint32_t p_dest);
	virtual void store_64(uint64_t p_dest);

	virtual void store_float(float p_dest);
	virtual void store_double(double p_dest);
	// Always as a 32-bit float, whatever real_is_double says.
	virtual void store_real(float p_real);

	virtual void store_string(const String &p_string);
	virtual void store_line(const String &p_string);

	virtual void store_pascal_string(const String &p_string);
	virtual String get_pascal_string();

	virtual void store_buffer(const uint8_t *p_src, int p_length);

	virtual bool file_exists(const String &p_name) = 0;

	virtual Error reopen(const String &p_path, int p_mode_flags);

	static FileAccess *create(AccessType p_access);
	static FileAccess *create_for_path(const String &p_path);
	// An open file, or null with the reason in *r_error (when given).
	static FileAccess *open(const String &p_path, int p_mode_flags, Error *r_error = nullptr);
	static CreateFunc get_create_func(AccessType p_access);
	static bool exists(const String &p_name);
	static uint64_t get_modified_time(const String &p_file);

	// 32 lower-case hexadecimal digits, or "" when the file cannot be read.
	static String get_md5(const String &p_file);
	static Vector<uint8_t> get_file_as_array(const String &p_path);

	template <class T>
	static void make_default(AccessType p_access) {
		create_func[p_access] = _create_builtin<T>;
	}

	FileAccess();
	virtual ~FileAccess() {}
};

// Deletes the file at the end of the scope.
struct FileAccessRef {
	FileAccess *f;

	FileAccess *operator->() { return f; }
	operator bool() const { return f != nullptr; }

	explicit FileAccessRef(FileAccess *fa) :
			f(fa) {}
	~FileAccessRef();
	FileAccessRef(const FileAccessRef &) = delete;
	FileAccessRef &operator=(const FileAccessRef &) = delete;
};
