#include "core/globals.h"

#include "core/os/dir_access.h"
#include "core/os/memory.h"

Globals *Globals::singleton = nullptr;

// Whether p_path is p_dir itself or lies below it: "/game2/x" is not under
// "/game".
static bool _is_in_dir(const String &p_path, const String &p_dir) {
	if (!p_path.begins_with(p_dir)) {
		return false;
	}
	if (p_path.length() == p_dir.length() || p_dir.ends_with("/")) {
		return true;
	}
	return p_path[p_dir.length()] == '/';
}

String Globals::localize_path(const String &p_path) const {
	if (resource_path == "") {
		return p_path;
	}

	if (p_path.find(":/") != -1) {
		return p_path.simplify_path();
	}

	String path = p_path.replace("\\", "/").simplify_path();

	DirAccess *dir = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (!dir) {
		return p_path;
	}

	if (dir->change_dir(path) == OK) {
		String cwd = dir->get_current_dir().replace("\\", "/");
		memdelete(dir);

		if (_is_in_dir(cwd, resource_path)) {
			return cwd.replace_first(resource_path, "res:/");
		}
		return p_path;
	}
	memdelete(dir);

	int sep = path.find_last("/");
	if (sep == -1) {
		return "res://" + path;
	}

	String parent = path.substr(0, sep);
	String plocal = localize_path(parent);
	if (plocal == "") {
		return "";
	}
	return plocal + path.substr(sep, path.length() - sep);
}

String Globals::globalize_path(const String &p_path) const {
	if (!p_path.begins_with("res://")) {
		return p_path;
	}
	if (resource_path != "") {
		return p_path.replace("res:/", resource_path);
	}
	return p_path.replace("res://", "");
}

Globals::Globals() {
	singleton = this;
}

Globals::~Globals() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
