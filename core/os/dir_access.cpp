/*
 * Supplies the platform-independent half of directory access: path arithmetic, root confinement,
 * recursive creation and deletion, and file copying, built on primitives such as change_dir,
 * make_dir, remove and get_next. Objects come from a table of creation functions indexed by access
 * kind, and create stamps the kind on the new object; that stamp later picks the root and the path
 * mapping. The static helpers make a temporary object, move it with change_dir and free it, while
 * open hands the object to its caller. Recursive operations work through the object's own current
 * directory, so they move it as they go.
 */
#include "core/os/dir_access.h"

#include <cstring>

#include "core/globals.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/list.h"
#include "core/print_string.h"

DirAccess::CreateFunc DirAccess::create_func[ACCESS_MAX] = { nullptr, nullptr, nullptr };

String DirAccess::_get_root_path() const {
	switch (_access_type) {
		case ACCESS_RESOURCES:
			return Globals::get_singleton() ? Globals::get_singleton()->get_resource_path() : String();
		case ACCESS_USERDATA:
			return OS::get_singleton()->get_data_dir();
		default:
			return "";
	}
}

// An empty result means this access kind has no root, which makes _leaves_root skip its test of
// relative paths.
String DirAccess::_get_root_string() const {
	switch (_access_type) {
		case ACCESS_RESOURCES:
			return "res://";
		case ACCESS_USERDATA:
			return "user://";
		default:
			return "";
	}
}

String DirAccess::get_next(bool *p_is_dir) {
	// The entry must be fetched first, because current_is_dir() is then asked about that entry.
	String next = get_next();
	if (p_is_dir) {
		*p_is_dir = current_is_dir();
	}
	return next;
}

int DirAccess::get_current_drive() {
	String path = get_current_dir().to_lower();
	for (int i = 0; i < get_drive_count(); i++) {
		String d = get_drive(i).to_lower();
		// The first drive whose name is a prefix of the current directory wins, ignoring case;
		// with no match the answer is drive 0.
		if (path.begins_with(d)) {
			return i;
		}
	}
	return 0;
}

// Works on the text alone, without touching the disk. Retained components are kept as positions in
// p_path, so ".." simply pops one: "/a/./b/../c" keeps "a/" and "c" and gives "/a/c". A ".." with
// nothing to pop is dropped, so "/../a" gives "/a". A trailing slash survives, and more than 32
// retained components give an empty string.
String DirAccess::normalize_path(const String &p_path) {
	// Start and end position of each retained component; the end is the
	// component's slash, or its last character for the final component.
	static const int MAX_DEPTH = 32;
	int dir_stack[MAX_DEPTH][2];
	int curd = 0;
	int len = p_path.length();
	int pos = 0;

	while (pos < len) {
		int next = p_path.find("/", pos);
		bool last = next == -1;
		int end = last ? len : next;
		String cur = p_path.substr(pos, end - pos);

		if (cur == "" || cur == ".") {
			// skipped
		} else if (cur == "..") {
			if (curd > 0) {
				curd--;
			}
		} else {
			if (curd == MAX_DEPTH) {
				PRINT_ERROR("Directory depth too deep.");
				return "";
			}
			dir_stack[curd][0] = pos;
			dir_stack[curd][1] = last ? len - 1 : next;
			curd++;
		}

		if (last) {
			break;
		}
		pos = next + 1;
	}

	String res = p_path.begins_with("/") ? "/" : "";
	for (int i = 0; i < curd; i++) {
		// The stored end is inclusive and covers the slash, so no separator is added: in "a/b" the
		// pairs are (0,1) and (2,2), giving "a/" and "b".
		res += p_path.substr(dir_stack[i][0], dir_stack[i][1] - dir_stack[i][0] + 1);
	}
	return res;
}

// Whether the "/"-separated components of p_rest, applied from a start
// directory, go above it at some point. "a/../.." does; "a/../b" does not.
static bool _climbs_above_start(const String &p_rest) {
	int depth = 0;
	int len = p_rest.length();
	int pos = 0;
	while (pos <= len) {
		int next = p_rest.find("/", pos);
		int end = next == -1 ? len : next;
		String cur = p_rest.substr(pos, end - pos);
		if (cur == "..") {
			// Stepping out counts at once, whatever follows: "../a" is reported although it ends
			// no higher than it started.
			if (depth == 0) {
				return true;
			}
			depth--;
		} else if (cur != "" && cur != ".") {
			depth++;
		}
		if (next == -1) {
			break;
		}
		pos = next + 1;
	}
	return false;
}

bool DirAccess::climbs_above_root(const String &p_path) {
	static const char *roots[] = { "res://", "user://" };
	String path = p_path.replace("\\", "/");
	for (const char *root : roots) {
		if (path.begins_with(root)) {
			return _climbs_above_start(path.substr(strlen(root), path.length()));
		}
	}
	return false;
}

bool DirAccess::_leaves_root(const String &p_path) {
	bool outside = climbs_above_root(p_path);
	if (!outside && _get_root_string() != "" && !p_path.is_abs_path()) {
		outside = climbs_above_root(get_current_dir() + "/" + p_path);
	}
	if (outside) {
		EXPLAIN("Path leaves the root: " + p_path);
	}
	return outside;
}

static String _globalize(const String &p_path) {
	return Globals::get_singleton() ? Globals::get_singleton()->globalize_path(p_path) : p_path;
}

Error DirAccess::make_dir_recursive(String p_dir) {
	if (p_dir.length() < 1) {
		return OK;
	}
	bool outside_root = _leaves_root(p_dir);
	CHECK_COND_V(outside_root, ERR_INVALID_PARAMETER);

	String full_dir;
	if (p_dir.is_abs_path()) {
		full_dir = normalize_path(_globalize(p_dir));
		if (full_dir.length() < 1) {
			return OK;
		}
		if (!full_dir.ends_with("/")) {
			full_dir += "/";
		}
	} else {
		String base = normalize_path(_globalize(get_current_dir()));
		if (!base.ends_with("/")) {
			base += "/";
		}
		full_dir = (base + "/" + p_dir).simplify_path();
	}

	// Each prefix ending before a "/" (never the empty one before a leading
	// "/"), then the whole path.
	int len = full_dir.length();
	// For "/a/b/" this makes "/a" at i = 2 and "/a/b" at i = 4, then stops at i = 5 because the
	// trailing slash leaves nothing new. Parents come before children, and ERR_ALREADY_EXISTS is
	// accepted since leading directories usually exist.
	for (int i = 1; i <= len; i++) {
		if (i < len && full_dir[i] != '/') {
			continue;
		}
		if (i == len && full_dir.ends_with("/")) {
			break;
		}
		Error err = make_dir(full_dir.substr(0, i));
		if (err != OK && err != ERR_ALREADY_EXISTS) {
			FAIL_NOW_V(err);
		}
	}
	return OK;
}

String DirAccess::fix_path(String p_path) const {
	return _map_engine_path(p_path, _access_type);
}

DirAccess *DirAccess::create_for_path(const String &p_path) {
	if (p_path.begins_with("res://")) {
		return create(ACCESS_RESOURCES);
	} else if (p_path.begins_with("user://")) {
		return create(ACCESS_USERDATA);
	}
	return create(ACCESS_FILESYSTEM);
}

// The caller owns the result and frees it with memdelete. If the directory cannot be entered, the
// object is freed here and null is returned.
DirAccess *DirAccess::open(const String &p_path, Error *r_error) {
	DirAccess *da = create_for_path(p_path);
	CHECK_COND_V(!da, nullptr);
	Error err = da->change_dir(p_path);
	if (r_error) {
		*r_error = err;
	}
	if (err != OK) {
		memdelete(da);
		return nullptr;
	}
	return da;
}

DirAccess *DirAccess::create(AccessType p_access) {
	CHECK_INDEX_V(p_access, ACCESS_MAX, nullptr);
	// A kind without a registered creation function gives null, which callers have to check.
	DirAccess *da = create_func[p_access] ? create_func[p_access]() : nullptr;
	if (da) {
		da->_access_type = p_access;
	}
	return da;
}

String DirAccess::get_full_path(const String &p_path, AccessType p_access) {
	DirAccess *d = DirAccess::create(p_access);
	if (!d) {
		return p_path;
	}
	d->change_dir(p_path);
	String full = d->get_current_dir();
	memdelete(d);
	return full;
}

Error DirAccess::copy(String p_from, String p_to) {
	bool outside_root = _leaves_root(p_from) || _leaves_root(p_to);
	CHECK_COND_V(outside_root, ERR_INVALID_PARAMETER);
	Error err;
	FileAccess *fsrc = FileAccess::open(p_from, FileAccess::READ, &err);
	CHECK_COND_V(err, err);

	FileAccess *fdst = FileAccess::open(p_to, FileAccess::WRITE, &err);
	if (err) {
		fsrc->close();
		memdelete(fsrc);
		CHECK_COND_V(err, err);
	}

	// The length is read as the position at the end of the file; without seeking back to 0 the
	// copy would start there.
	fsrc->seek_end(0);
	size_t size = fsrc->get_pos();
	fsrc->seek(0);
	err = OK;
	while (size--) {
		if (fsrc->get_error() != OK) {
			err = fsrc->get_error();
			break;
		}
		if (fdst->get_error() != OK) {
			err = fdst->get_error();
			break;
		}
		fdst->store_8(fsrc->get_8());
	}

	memdelete(fsrc);
	memdelete(fdst);
	return err;
}

bool DirAccess::exists(String p_dir) {
	DirAccess *da = DirAccess::create_for_path(p_dir);
	if (!da) {
		return false;
	}
	bool valid = da->change_dir(p_dir) == OK;
	memdelete(da);
	return valid;
}

// Deletes what the current directory holds, but not the directory itself. The first error stops
// the work, leaving the current directory wherever it was reached.
Error DirAccess::erase_contents_recursive() {
	List<String> dirs;
	List<String> files;

	// Names are collected before anything is deleted, because the recursive calls start listings
	// on this same object. "." and ".." are left out, or the recursion would re-enter this
	// directory or its parent.
	list_dir_begin();
	String n = get_next();
	while (n != String()) {
		if (n != "." && n != "..") {
			if (current_is_dir()) {
				dirs.push_back(n);
			} else {
				files.push_back(n);
			}
		}
		n = get_next();
	}
	list_dir_end();

	for (List<String>::Element *E = dirs.front(); E; E = E->next()) {
		String name = E->get();
		Error err = change_dir(name);
		if (err) {
			print_line("no change to " + name);
			return err;
		}
		err = erase_contents_recursive();
		if (err) {
			print_line("err recurso " + name);
			return err;
		}
		// Going back up is needed before the removal: the child's path is built from the current
		// directory, and the child has just been emptied.
		err = change_dir("..");
		if (err) {
			print_line("no go back " + name);
			return err;
		}
		err = remove(get_current_dir().plus_file(name));
		if (err) {
			print_line("no remove dir" + name);
			return err;
		}
	}

	for (List<String>::Element *E = files.front(); E; E = E->next()) {
		String name = E->get();
		Error err = remove(get_current_dir().plus_file(name));
		if (err) {
			print_line("no remove file" + name);
			return err;
		}
	}

	return OK;
}

// fix_path hands its access kind to that shared function, so renumbering one enum alone would map
// paths under the wrong root.
static_assert((int)DirAccess::ACCESS_RESOURCES == (int)FileAccess::ACCESS_RESOURCES && (int)DirAccess::ACCESS_USERDATA == (int)FileAccess::ACCESS_USERDATA && (int)DirAccess::ACCESS_FILESYSTEM == (int)FileAccess::ACCESS_FILESYSTEM, "files and directories share the access kind numbers used by _map_engine_path");
