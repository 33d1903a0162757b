#pragma once

// The abstract directory accessor: lists its current directory, moves
// between directories, creates, renames and removes entries.
//
// Like files, accessors are made through one creation function per access
// kind ("res://" resources, "user://" user data, else the file system). The
// base adds what every implementation shares: the path mapping of its kind,
// textual path normalisation, recursive creation and erasure, copying a file
// and existence tests. The caller owns every accessor returned and frees it
// with memdelete.

#include <cstdint>

#include "core/error_list.h"
#include "core/os/memory.h"
#include "core/ustring.h"

class DirAccess {
public:
	// The same numbers as FileAccess::AccessType.
	enum AccessType {
		ACCESS_RESOURCES,
		ACCESS_USERDATA,
		ACCESS_FILESYSTEM,
		ACCESS_MAX
	};

	typedef DirAccess *(*CreateFunc)();

private:
	AccessType _access_type = ACCESS_FILESYSTEM;
	static CreateFunc create_func[ACCESS_MAX];

	template <class T>
	static DirAccess *_create_builtin() {
		return memnew(T);
	}

protected:
	String _get_root_path() const;
	String _get_root_string() const;

	String fix_path(String p_path) const;
	bool next_is_dir = false;

	// Whether p_path, taken from this accessor's current directory, ends
	// above the root of a resources or user-data accessor ("../x" at
	// "res://", "user://a/../../x"). Absolute file-system paths are not
	// checked. When it does, the path is the detail of the next report.
	bool _leaves_root(const String &p_path);

public:
	// True means failure.
	virtual bool list_dir_begin() = 0;
	virtual String get_next(bool *p_is_dir);
	// "" once the listing is exhausted.
	virtual String get_next() = 0;
	virtual bool current_is_dir() const = 0;
	virtual bool current_is_hidden() const = 0;

	virtual void list_dir_end() = 0;

	virtual int get_drive_count() = 0;
	virtual String get_drive(int p_drive) = 0;
	virtual int get_current_drive();

	virtual Error change_dir(String p_dir) = 0;
	virtual String get_current_dir() = 0;
	virtual Error make_dir(String p_dir) = 0;
	// Creates every missing level; levels that exist already are fine.
	virtual Error make_dir_recursive(String p_dir);
	// Removes everything inside the current directory (not the directory).
	virtual Error erase_contents_recursive();

	virtual bool file_exists(String p_file) = 0;
	virtual bool dir_exists(String p_dir) = 0;
	static bool exists(String p_dir);
	// Free space in bytes; 0xFFFFFFFF when it cannot be told.
	virtual uint32_t get_space_left() = 0;

	virtual Error copy(String p_from, String p_to);
	virtual Error rename(String p_from, String p_to) = 0;
	virtual Error remove(String p_name) = 0;

	// Drops empty and "." components and applies ".." textually; keeps a
	// leading "/". More than 32 retained components: reported, "".
	static String normalize_path(const String &p_path);
	// Whether an engine path ("res://..." or "user://...") climbs above its
	// root with ".." components; false for every other path.
	static bool climbs_above_root(const String &p_path);

	static String get_full_path(const String &p_path, AccessType p_access);
	static DirAccess *create_for_path(const String &p_path);
	static DirAccess *create(AccessType p_access);
	// An accessor positioned in p_dir, or null.
	static DirAccess *open(const String &p_path, Error *r_error = nullptr);

	template <class T>
	static void make_default(AccessType p_access) {
		create_func[p_access] = _create_builtin<T>;
	}

	AccessType get_access_type() const { return _access_type; }

	DirAccess() {}
	virtual ~DirAccess() {}
};
