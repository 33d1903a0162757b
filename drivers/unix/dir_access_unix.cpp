/*
 * Implements directory access with POSIX calls, keeping the current directory as a string of its
 * own and not as the working directory of the process. Paths from callers go through _resolve,
 * which makes them absolute against that string, and reach the system as UTF-8; names coming back
 * go through _decode_name. Listing is stateful: list_dir_begin opens the stream, and get_next
 * returns one name and sets the flags that current_is_dir and current_is_hidden report. When a
 * root path is set, change_dir accepts only directories inside it and get_current_dir reports the
 * position relative to it.
 */
#include "drivers/unix/dir_access_unix.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

static String _decode_name(const char *p_name) {
	// Names that are not UTF-8 are taken one byte per character.
	String name;
	// Read as unsigned because plain char may be signed, and a byte such as 0xC3 would then be
	// negative and fail the 0x80 test.
	const unsigned char *s = (const unsigned char *)p_name;
	bool ascii = true;
	for (const unsigned char *c = s; *c; c++) {
		if (*c >= 0x80) {
			ascii = false;
			break;
		}
	}
	if (ascii) {
		return String(p_name);
	}
	name = String::utf8(p_name);
	// An empty result from a name that has bytes is taken as failed decoding; the second test
	// keeps a truly empty name out of the fallback.
	if (name.length() == 0 && p_name[0]) {
		name = String(p_name);
	}
	return name;
}

// With current_dir "/data", "img/a.png" becomes "/data/img/a.png", "/tmp" stays as it is and ""
// gives "/data". Links and ".." are left in place; change_dir removes them with _real_path.
String DirAccessUnix::_resolve(const String &p_path) const {
	String fixed = fix_path(p_path);
	if (fixed.begins_with("/")) {
		return fixed;
	}
	if (fixed == "") {
		return current_dir;
	}
	return current_dir + "/" + fixed;
}

// Answers true on failure, not on success. A listing still open is closed first, since overwriting
// dir_stream would leak its handle.
bool DirAccessUnix::list_dir_begin() {
	list_dir_end();
	dir_stream = opendir(current_dir.utf8().get_data());
	return dir_stream == nullptr;
}

String DirAccessUnix::get_next() {
	if (!dir_stream) {
		return "";
	}
	// A null entry means the end or a read error, and both finish the listing. Closing the stream
	// at once makes further calls answer "" until list_dir_begin runs again.
	dirent *entry = readdir(dir_stream);
	if (entry == nullptr) {
		list_dir_end();
		return "";
	}

	String fname = _decode_name(entry->d_name);

	// The entry's own type when the file system gives one; links and
	// unknown types go through stat, which follows links, so a link to a
	// directory lists as a directory.
	if (entry->d_type == DT_DIR) {
		_cisdir = true;
	} else if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
		_cisdir = false;
	} else {
		// Built from current_dir as it is now, so the directory must not be changed in the middle
		// of a listing.
		String f = current_dir + "/" + fname;
		struct stat flags;
		// A link whose target is gone fails stat and lists as a non-directory.
		_cisdir = stat(f.utf8().get_data(), &flags) == 0 && S_ISDIR(flags.st_mode);
	}
	_cishidden = fname != "." && fname != ".." && fname.begins_with(".");
	return fname;
}

bool DirAccessUnix::current_is_dir() const {
	return _cisdir;
}

bool DirAccessUnix::current_is_hidden() const {
	return _cishidden;
}

// Can be repeated, as the stream is null after the first call; list_dir_begin, get_next and the
// destructor rely on that.
void DirAccessUnix::list_dir_end() {
	if (dir_stream) {
		closedir(dir_stream);
	}
	dir_stream = nullptr;
	_cisdir = false;
}

int DirAccessUnix::get_drive_count() {
	return 0;
}

String DirAccessUnix::get_drive(int p_drive) {
	return "";
}

bool DirAccessUnix::file_exists(String p_file) {
	bool outside_root = _leaves_root(p_file);
	CHECK_COND_V(outside_root, false);
	struct stat flags;
	if (stat(_resolve(p_file).utf8().get_data(), &flags) != 0) {
		return false;
	}
	// Whatever is not a directory counts as a file, devices and sockets included.
	return !S_ISDIR(flags.st_mode);
}

bool DirAccessUnix::dir_exists(String p_dir) {
	bool outside_root = _leaves_root(p_dir);
	CHECK_COND_V(outside_root, false);
	struct stat flags;
	if (stat(_resolve(p_dir).utf8().get_data(), &flags) != 0) {
		return false;
	}
	return S_ISDIR(flags.st_mode);
}

uint64_t DirAccessUnix::get_modified_time(String p_file) {
	struct stat flags;
	if (stat(_resolve(p_file).utf8().get_data(), &flags) == 0) {
		return (uint64_t)flags.st_mtime;
	}
	FAIL_NOW_V(0);
}

Error DirAccessUnix::make_dir(String p_dir) {
	bool outside_root = _leaves_root(p_dir);
	CHECK_COND_V(outside_root, ERR_INVALID_PARAMETER);
	// Mode 0775 before the process umask, so a umask of 022 gives 0755. Only the last path
	// component is created; a missing parent ends as ERR_CANT_CREATE.
	if (mkdir(_resolve(p_dir).utf8().get_data(), S_IRWXU | S_IRWXG | S_IROTH | S_IXOTH) == 0) {
		return OK;
	}
	return errno == EEXIST ? ERR_ALREADY_EXISTS : ERR_CANT_CREATE;
}

// The resolved form of p_path (links and "." / ".." gone), "" when it does
// not exist.
static String _real_path(const String &p_path) {
	// With a null buffer realpath allocates the result itself, hence the free below.
	char *real = realpath(p_path.utf8().get_data(), nullptr);
	if (!real) {
		return "";
	}
	String ret = _decode_name(real);
	free(real);
	return ret;
}

Error DirAccessUnix::change_dir(String p_dir) {
	if (p_dir == "") {
		return ERR_INVALID_PARAMETER;
	}
	String target = _real_path(_resolve(p_dir));
	if (target == "") {
		return ERR_INVALID_PARAMETER;
	}
	struct stat flags;
	CharString target_utf8 = target.utf8();
	// What entering the directory would need: a directory we may search.
	if (stat(target_utf8.get_data(), &flags) != 0 || !S_ISDIR(flags.st_mode) || access(target_utf8.get_data(), X_OK) != 0) {
		return ERR_INVALID_PARAMETER;
	}

	String root = _get_root_path();
	if (root != "") {
		// The target has its links resolved, so the root must be resolved too, or a root reached
		// through a link would never match.
		String real_root = _real_path(root);
		if (real_root == "") {
			real_root = root;
		}
		// The prefix alone is not enough: with root "/data/app", "/data/application" starts the
		// same but has "l" at index 9 where a "/" is needed. A root of "/" already ends in the
		// separator, so it skips that test.
		bool inside = target == real_root || (target.begins_with(real_root) && (real_root.ends_with("/") || target[real_root.length()] == '/'));
		if (!inside) {
			return ERR_INVALID_PARAMETER;
		}
	}

	// Assigned only after every check, so a refused change leaves the old directory in force.
	current_dir = target;
	return OK;
}

String DirAccessUnix::get_current_dir() {
	String root = _get_root_path();
	if (root != "") {
		String real_root = _real_path(root);
		if (real_root == "") {
			real_root = root;
		}
		String bd = current_dir;
		// With root "/data/app" and current directory "/data/app/img", this leaves "/img"; the
		// next step drops the slash and the root string goes in front of "img".
		if (bd.begins_with(real_root)) {
			bd = bd.substr(real_root.length(), bd.length() - real_root.length());
		}
		if (bd.begins_with("/")) {
			bd = bd.substr(1, bd.length() - 1);
		}
		return _get_root_string() + bd;
	}
	return current_dir;
}

Error DirAccessUnix::rename(String p_from, String p_to) {
	bool outside_root = _leaves_root(p_from) || _leaves_root(p_to);
	CHECK_COND_V(outside_root, ERR_INVALID_PARAMETER);
	// The leading "::" picks the C library function; without it the name would mean this method.
	return ::rename(_resolve(p_from).utf8().get_data(), _resolve(p_to).utf8().get_data()) == 0 ? OK : FAILED;
}

Error DirAccessUnix::remove(String p_name) {
	bool outside_root = _leaves_root(p_name);
	CHECK_COND_V(outside_root, ERR_INVALID_PARAMETER);
	String path = _resolve(p_name);
	struct stat flags;
	if (stat(path.utf8().get_data(), &flags) != 0) {
		return FAILED;
	}
	// rmdir takes only empty directories, so removing one with contents returns FAILED.
	int err = S_ISDIR(flags.st_mode) ? rmdir(path.utf8().get_data()) : unlink(path.utf8().get_data());
	return err == 0 ? OK : FAILED;
}

uint32_t DirAccessUnix::get_space_left() {
	struct statvfs vfs;
	if (statvfs(current_dir.utf8().get_data(), &vfs) != 0) {
		return 0xFFFFFFFF;
	}
	// 0xFFFFFFFF means failure, so larger amounts stop just below it.
	uint64_t space = (uint64_t)vfs.f_bsize * (uint64_t)vfs.f_bfree;
	// The product is formed in 64 bits: 8 GiB free would wrap to 0 in 32 bits, but is reported as
	// 0xFFFFFFFE.
	return space >= 0xFFFFFFFFull ? 0xFFFFFFFEu : (uint32_t)space;
}

DirAccessUnix::DirAccessUnix() {
	char real_current_dir_name[PATH_MAX];
	if (getcwd(real_current_dir_name, sizeof(real_current_dir_name))) {
		current_dir = _decode_name(real_current_dir_name);
	} else {
		current_dir = "/";
	}
}

DirAccessUnix::~DirAccessUnix() {
	list_dir_end();
}
