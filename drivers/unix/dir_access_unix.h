#pragma once

// Directories on the disk, for all three access kinds.
//
// Each accessor keeps its own current directory as an absolute, resolved
// path and never moves the process's working directory: relative paths are
// joined to current_dir, so relative file opens on other threads are never
// disturbed. With a root (resources or user data), change_dir refuses to
// leave the root: the new directory must be the root itself or lie below it
// ("<root>/..."), so "/data/game2" is not inside "/data/game"; make_dir,
// rename and remove refuse names that climb above the root with "..".

#include <dirent.h>

#include "core/os/dir_access.h"

class DirAccessUnix : public DirAccess {
	DIR *dir_stream = nullptr;
	String current_dir;
	bool _cisdir = false;
	bool _cishidden = false;

	// p_path fixed for the access kind; a relative one joined to current_dir.
	String _resolve(const String &p_path) const;

public:
	bool list_dir_begin() override;
	String get_next() override;
	bool current_is_dir() const override;
	bool current_is_hidden() const override;
	void list_dir_end() override;

	int get_drive_count() override;
	String get_drive(int p_drive) override;

	Error change_dir(String p_dir) override;
	String get_current_dir() override;
	Error make_dir(String p_dir) override;

	bool file_exists(String p_file) override;
	bool dir_exists(String p_dir) override;

	virtual uint64_t get_modified_time(String p_file);

	Error rename(String p_from, String p_to) override;
	Error remove(String p_name) override;

	uint32_t get_space_left() override;

	DirAccessUnix();
	~DirAccessUnix() override;
};
