/*
 * Turns a requested path into a loaded resource or a pollable loader by way of a static table of
 * format loaders, and holds the default halves of the format loader interface. A blocking load
 * settles the path, tries the cache, marks the path as in progress, swaps in the locale's file and
 * then walks the table. The staged variant takes the same route without the mark and hands back a
 * loader for the caller to poll. The table, its count and the callbacks are shared by all threads,
 * while the set of paths in progress belongs to one thread.
 */
#include "core/io/resource_loader.h"

#include "core/globals.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/path_remap.h"
#include "core/print_string.h"

ResourceFormatLoader *ResourceLoader::loader[MAX_LOADERS];
int ResourceLoader::loader_count = 0;
bool ResourceLoader::abort_on_missing_resource = true;
ResourceLoadErrorNotify ResourceLoader::err_notify = nullptr;
void *ResourceLoader::err_notify_ud = nullptr;
DependencyErrorNotify ResourceLoader::dep_err_notify = nullptr;
void *ResourceLoader::dep_err_notify_ud = nullptr;

// Paths whose load is under way on this thread; created on first use and
// freed when it empties, so threads that never load keep nothing.
static thread_local Set<String> *_loading_paths = nullptr;

// Pair end_load only with a call that answered true. After a false answer the entry belongs to an
// outer load of the same path, and erasing it would end that load's cycle protection early.
bool ResourceLoader::begin_load(const String &p_local_path) {
	if (!_loading_paths)
		_loading_paths = memnew(Set<String>);
	if (_loading_paths->has(p_local_path))
		return false;
	_loading_paths->insert(p_local_path);
	return true;
}

void ResourceLoader::end_load(const String &p_local_path) {
	if (!_loading_paths)
		return;
	_loading_paths->erase(p_local_path);
	if (_loading_paths->empty()) {
		memdelete(_loading_paths);
		_loading_paths = nullptr;
	}
}

bool ResourceLoader::is_loading(const String &p_local_path) {
	return _loading_paths && _loading_paths->has(p_local_path);
}

// ResourceInteractiveLoader

Error ResourceInteractiveLoader::wait() {
	// Success comes back as ERR_FILE_EOF, not OK, because OK is what keeps the loop going.
	Error err = poll();
	while (err == OK)
		err = poll();
	return err;
}

void ResourceInteractiveLoader::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_resource"), &ResourceInteractiveLoader::get_resource);
	ObjectTypeDB::bind_method(_MD("poll"), &ResourceInteractiveLoader::poll);
	ObjectTypeDB::bind_method(_MD("wait"), &ResourceInteractiveLoader::wait);
	ObjectTypeDB::bind_method(_MD("get_stage"), &ResourceInteractiveLoader::get_stage);
	ObjectTypeDB::bind_method(_MD("get_stage_count"), &ResourceInteractiveLoader::get_stage_count);
}

// ResourceFormatLoader

static String _extension_of(const String &p_path) {
	int dot = p_path.rfind(".");
	return dot < 0 ? p_path : p_path.substr(dot + 1, p_path.length());
}

bool ResourceFormatLoader::recognize(const String &p_extension) const {
	List<String> extensions;
	get_recognized_extensions(&extensions);
	String ext = _extension_of(p_extension);
	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		if (E->get().nocasecmp_to(ext) == 0)
			return true;
	}
	return false;
}

void ResourceFormatLoader::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	// An empty type means no filter, so the loader offers its whole list.
	if (p_type == "" || handles_type(p_type))
		get_recognized_extensions(p_extensions);
}

Ref<ResourceInteractiveLoader> ResourceFormatLoader::load_interactive(const String &p_path, Error *r_error) {
	// Falls back on the blocking load, which in the base class calls load_interactive again; a
	// subclass overriding neither would recurse without end.
	RES res = load(p_path, p_path, r_error);
	if (res.is_null())
		return Ref<ResourceInteractiveLoader>();
	Ref<ResourceInteractiveLoaderDefault> ril = Ref<ResourceInteractiveLoaderDefault>(memnew(ResourceInteractiveLoaderDefault));
	ril->resource = res;
	return ril;
}

RES ResourceFormatLoader::load(const String &p_path, const String &p_original_path, Error *r_error) {
	Ref<ResourceInteractiveLoader> ril = load_interactive(p_path, r_error);
	if (ril.is_null())
		return RES();
	// Set before the first poll, so the loader already knows the resource's identity, which may
	// differ from the file it opened, while it works.
	ril->set_local_path(p_original_path);

	while (true) {
		Error err = ril->poll();
		if (err == ERR_FILE_EOF) {
			// A staged load may finish without a resource (a document that
			// ends before its main resource): that is no success.
			RES res = ril->get_resource();
			if (r_error)
				*r_error = res.is_valid() ? OK : ERR_FILE_CORRUPT;
			return res;
		}
		// Reached with OK between stages as well as on failure. OK passes the check below and
		// polls again; any other code stays in r_error as the reason for the null result.
		if (r_error)
			*r_error = err;
		CHECK_COND_V(err!=OK, RES());
	}
}

// ResourceLoader

void ResourceLoader::add_resource_format_loader(ResourceFormatLoader *p_format_loader) {
	CHECK_COND(loader_count >= MAX_LOADERS);
	loader[loader_count++] = p_format_loader;
}

void ResourceLoader::remove_resource_format_loader(ResourceFormatLoader *p_format_loader) {
	for (int i = 0; i < loader_count; i++) {
		if (loader[i] == p_format_loader) {
			// Closes the gap to keep the search order: with A, B, C and B removed, C moves to slot
			// 1 and the count becomes 2. The old last slot keeps its pointer, but the loops stop
			// at loader_count.
			for (int j = i + 1; j < loader_count; j++) {
				loader[j - 1] = loader[j];
			}
			loader_count--;
			return;
		}
	}
}

void ResourceLoader::remove_all_resource_format_loaders() {
	loader_count = 0;
}

String ResourceLoader::make_local_path(const String &p_path) {
	if (p_path.is_rel_path())
		return "res://" + p_path;
	// Without a Globals singleton the path passes through unchanged.
	Globals *g = Globals::get_singleton();
	return g ? g->localize_path(p_path) : p_path;
}

// The locale's replacement file for a path; loaders open it while the
// resource keeps the local path as its identity.
static String _remapped(const String &p_local_path) {
	PathRemap *remap = PathRemap::get_singleton();
	return remap ? remap->get_remap(p_local_path) : p_local_path;
}

static bool _verbose() {
	return OS::get_singleton() && OS::get_singleton()->is_stdout_verbose();
}

RES ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
	// Stands as the answer for exits before any loader runs, such as an unmatched "*" path or an
	// unknown extension.
	if (r_error)
		*r_error = ERR_CANT_OPEN;

	String local_path = find_complete_path(make_local_path(p_path), p_type_hint);
	CHECK_COND_V(local_path=="", RES());

	if (!p_no_cache && ResourceCache::has(local_path)) {
		if (_verbose())
			print_line("load resource: " + local_path + " (cached)");
		RES cached = ResourceCache::get(local_path);
		// The lookup is a second call after has, so a null result is possible and falls through to
		// a normal load.
		if (cached.is_valid()) {
			if (r_error)
				*r_error = OK;
			return cached;
		}
	}

	// Comes after the cache lookup, so a cached resource is never reported as a cycle. The key is
	// the local path, before remapping, and end_load below must be given the same string.
	if (!begin_load(local_path)) {
		if (r_error)
			*r_error = ERR_CYCLIC_LINK;
		EXPLAIN("Resource depends on itself while loading: " + local_path);
		FAIL_NOW_V(RES());
	}

	String remapped = _remapped(local_path);
	if (_verbose())
		print_line("load resource: " + remapped);

	String extension = _extension_of(remapped);
	bool found = false;
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension))
			continue;
		if (p_type_hint != "" && !loader[i]->handles_type(p_type_hint))
			continue;
		found = true;
		RES res = loader[i]->load(remapped, local_path, r_error);
		// A null result doesn't end the search: the next matching loader gets its turn, and
		// r_error then holds whatever the last one wrote.
		if (res.is_null())
			continue;
		// The path must be released on success and on failure alike; a mark left behind would make
		// later uncached loads of it on this thread fail with ERR_CYCLIC_LINK.
		end_load(local_path);
		if (!p_no_cache)
			res->set_path(local_path);
		return res;
	}
	end_load(local_path);

	if (found) {
		EXPLAIN("Failed loading resource: " + p_path);
	} else {
		EXPLAIN("No loader found for resource: " + p_path);
	}
	FAIL_NOW_V(RES());
}

Ref<ResourceInteractiveLoader> ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
	if (r_error)
		*r_error = ERR_CANT_OPEN;

	String local_path = find_complete_path(make_local_path(p_path), p_type_hint);
	CHECK_COND_V(local_path=="", Ref<ResourceInteractiveLoader>());

	if (!p_no_cache && ResourceCache::has(local_path)) {
		if (_verbose())
			print_line("load resource: " + local_path + " (cached)");
		RES cached = ResourceCache::get(local_path);
		if (cached.is_valid()) {
			if (r_error)
				*r_error = OK;
			// Wraps the cached resource so the caller can poll as usual; the first poll already
			// answers ERR_FILE_EOF.
			Ref<ResourceInteractiveLoaderDefault> ril = Ref<ResourceInteractiveLoaderDefault>(memnew(ResourceInteractiveLoaderDefault));
			ril->resource = cached;
			return ril;
		}
	}

	String remapped = _remapped(local_path);
	if (_verbose())
		print_line("load resource: " + remapped);

	String extension = _extension_of(remapped);
	bool found = false;
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension))
			continue;
		if (p_type_hint != "" && !loader[i]->handles_type(p_type_hint))
			continue;
		found = true;
		Ref<ResourceInteractiveLoader> ril = loader[i]->load_interactive(remapped, r_error);
		if (ril.is_null())
			continue;
		if (!p_no_cache)
			ril->set_local_path(local_path);
		return ril;
	}

	if (found) {
		EXPLAIN("Failed loading resource: " + p_path);
	} else {
		EXPLAIN("No loader found for resource: " + p_path);
	}
	FAIL_NOW_V(Ref<ResourceInteractiveLoader>());
}

void ResourceLoader::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) {
	for (int i = 0; i < loader_count; i++)
		loader[i]->get_recognized_extensions_for_type(p_type, p_extensions);
}

String ResourceLoader::get_resource_type(const String &p_path) {
	String local_path = make_local_path(p_path);
	for (int i = 0; i < loader_count; i++) {
		// Extensions aren't compared here; the search relies on loaders answering "" for files
		// that aren't theirs.
		String result = loader[i]->get_resource_type(local_path);
		if (result != "")
			return result;
	}
	return "";
}

void ResourceLoader::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	String remapped = _remapped(make_local_path(p_path));
	String extension = _extension_of(remapped);
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension))
			continue;
		// No early exit: each loader that recognises the extension appends to the same list.
		loader[i]->get_dependencies(remapped, p_dependencies, p_add_types);
	}
}

Error ResourceLoader::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	String remapped = _remapped(make_local_path(p_path));
	String extension = _extension_of(remapped);
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension))
			continue;
		return loader[i]->rename_dependencies(p_path, p_map);
	}
	// With no loader for the extension there is nothing to rename, which counts as success.
	return OK;
}

Ref<ResourceImportMetadata> ResourceLoader::load_import_metadata(const String &p_path) {
	String local_path = make_local_path(p_path);
	String extension = _extension_of(p_path);
	Ref<ResourceImportMetadata> ret;
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension))
			continue;
		// A loader without metadata support answers ERR_UNAVAILABLE by default, so the search
		// moves on to the next.
		if (loader[i]->load_import_metadata(local_path, ret) == OK)
			break;
	}
	return ret;
}

String ResourceLoader::find_complete_path(const String &p_path, const String &p_type) {
	if (!p_path.ends_with("*"))
		return p_path;
	String path = p_path.substr(0, p_path.length() - 1);

	List<String> extensions;
	get_recognized_extensions_for_type(p_type, &extensions);

	List<String> candidates;
	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		String candidate = path + E->get();
		PathRemap *remap = PathRemap::get_singleton();
		// A remapped candidate counts even if its own file is absent, since the load opens the
		// replacement.
		if ((remap && remap->has_remap(candidate)) || FileAccess::exists(candidate))
			candidates.push_back(candidate);
	}

	if (candidates.size() == 0)
		return "";
	// A single candidate is returned without looking at its type. With no type given, the first
	// one wins, which follows loader registration order.
	if (candidates.size() == 1 || p_type == "")
		return candidates.front()->get();

	for (List<String>::Element *E = candidates.front(); E; E = E->next()) {
		String type = get_resource_type(E->get());
		// Several files share the name, so the stored type decides; a subclass of the wanted type
		// also matches. If none fits, the empty result makes the load fail.
		if (type != "" && ObjectTypeDB::is_type(type, p_type))
			return E->get();
	}
	return "";
}

String ResourceLoader::guess_full_filename(const String &p_path, const String &p_type) {
	return find_complete_path(make_local_path(p_path), p_type);
}
