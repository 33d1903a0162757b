#pragma once

// What the resource format fuzz targets share: a private folder on disk for
// the saves and renames (they write through a temporary file and a rename,
// which memory files cannot), whole-file helpers, and the all-or-nothing
// oracle of dependency renaming.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"

inline std::string &fuzz_resource_dir() {
	static std::string dir;
	return dir;
}

// A run that dies (a crash, a timeout, the memory limit) leaves through
// _Exit and skips the removal at exit, so the folder's name carries the
// process id of its owner (/tmp/fuzz_<name>_<pid>_XXXXXX) and each start
// removes the folders of this target whose owner is gone. A folder whose
// owner cannot be told apart from a live process is kept.
inline void fuzz_remove_stale_dirs(const std::string &p_prefix) {
	// What mkdtemp and the target names use; anything else is not ours (and
	// is never handed to the shell).
	static const char *FOLDER_CHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
	std::vector<std::string> stale;
	DIR *d = opendir("/tmp");
	if (!d)
		return;
	while (struct dirent *e = readdir(d)) {
		const std::string n = e->d_name;
		if (n.compare(0, p_prefix.size(), p_prefix) != 0 || n.find_first_not_of(FOLDER_CHARS) != std::string::npos)
			continue;
		const char *digits = n.c_str() + p_prefix.size();
		char *end = nullptr;
		errno = 0;
		long pid = strtol(digits, &end, 10);
		if (end == digits || *end != '_' || pid <= 0 || errno != 0 || (long)(pid_t)pid != pid)
			continue;
		if (kill((pid_t)pid, 0) == 0 || errno != ESRCH)
			continue;
		stale.push_back("/tmp/" + n);
	}
	closedir(d);
	for (const std::string &dir : stale) {
		std::string cmd = "rm -rf '" + dir + "'";
		if (system(cmd.c_str()) != 0)
			fprintf(stderr, "fuzz: could not remove %s\n", dir.c_str());
	}
}

// Makes the folder (removed at exit).
inline void fuzz_resource_dir_setup(const char *p_name) {
	const std::string prefix = std::string("fuzz_") + p_name + "_";
	fuzz_remove_stale_dirs(prefix);
	std::string tmpl = "/tmp/" + prefix + std::to_string((long)getpid()) + "_XXXXXX";
	std::string buf = tmpl;
	if (!mkdtemp(&buf[0]))
		abort();
	fuzz_resource_dir() = buf;
	atexit([]() {
		std::string cmd = "rm -rf '" + fuzz_resource_dir() + "'";
		if (system(cmd.c_str()) != 0)
			abort();
	});
}

inline std::string read_file(const std::string &p_path) {
	std::string out;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return out;
	char buf[4096];
	size_t got;
	while ((got = fread(buf, 1, sizeof(buf), f)) > 0)
		out.append(buf, got);
	fclose(f);
	return out;
}

inline void write_file(const std::string &p_path, const uint8_t *p_data, size_t p_size) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f)
		abort();
	if (p_size && fwrite(p_data, 1, p_size, f) != p_size)
		abort();
	fclose(f);
}

inline size_t entries_in_dir() {
	size_t n = 0;
	DIR *d = opendir(fuzz_resource_dir().c_str());
	if (!d)
		abort();
	while (struct dirent *e = readdir(d)) {
		if (e->d_name[0] != '.')
			n++;
	}
	closedir(d);
	return n;
}

inline String spath(const char *p_name) {
	return String::utf8((fuzz_resource_dir() + "/" + p_name).c_str());
}

// Saves p_res as p_name and returns the bytes, empty when the save failed.
inline std::string save(const RES &p_res, const char *p_name) {
	if (ResourceSaver::save(spath(p_name), p_res) != OK)
		return std::string();
	return read_file(fuzz_resource_dir() + "/" + p_name);
}

// Renames the dependencies of a copy of the input on disk: a failure leaves
// the file as it was, and nothing is left behind in the folder either way.
inline void fuzz_rename_all_or_nothing(ResourceFormatLoader *p_loader, const char *p_name, const uint8_t *p_data, size_t p_size) {
	const std::string target = fuzz_resource_dir() + "/" + p_name;
	write_file(target, p_data, p_size);
	size_t before_entries = entries_in_dir();
	Map<String, String> map;
	map["res://a.res"] = "res://b.res";
	map[spath("a.res")] = spath("b.res");
	Error err = p_loader->rename_dependencies(spath(p_name), map);
	std::string after = read_file(target);
	if (err != OK && after != std::string((const char *)p_data, p_size))
		abort();
	if (entries_in_dir() != before_entries)
		abort();
}
