#pragma once

// ResourceLoader: the one road from a path to a resource.
//
// A request is turned into a local path ("res://" + a relative path, any
// other path localised), answered from the ResourceCache when the path is
// cached, and otherwise offered, in registration order, to every registered
// format loader that recognises the extension (without regard to case) and,
// with a type hint, handles the type. The first resource a loader returns
// ends the search and receives the local path, which enters it in the cache.
//
// Loads nest on the calling thread (a dependency loads inside the load that
// needs it). Each thread keeps the set of paths whose load is under way; a
// request for one of them is a cycle (a -> b -> a) and fails with
// ERR_CYCLIC_LINK instead of recursing without end.
//
// The table of loaders is written during start-up only and takes no lock.

#include "core/list.h"
#include "core/map.h"
#include "core/reference.h"
#include "core/resource.h"

class ResourceInteractiveLoader : public Reference {
	OV_CLASS(ResourceInteractiveLoader, Reference);

protected:
	static void _bind_methods();

public:
	virtual void set_local_path(const String &p_local_path) = 0;
	virtual Ref<Resource> get_resource() = 0;
	// OK while work remains, ERR_FILE_EOF once the resource is complete,
	// another code on failure.
	virtual Error poll() = 0;
	virtual int get_stage() const = 0;
	virtual int get_stage_count() const = 0;

	virtual Error wait();

	ResourceInteractiveLoader() {}
	~ResourceInteractiveLoader() {}
};

// A staged loader that is finished from the start.
class ResourceInteractiveLoaderDefault : public ResourceInteractiveLoader {
	OV_CLASS(ResourceInteractiveLoaderDefault, ResourceInteractiveLoader);

public:
	Ref<Resource> resource;

	void set_local_path(const String &) override {}
	Ref<Resource> get_resource() override { return resource; }
	Error poll() override { return ERR_FILE_EOF; }
	int get_stage() const override { return 1; }
	int get_stage_count() const override { return 1; }

	ResourceInteractiveLoaderDefault() {}
};

// A reader of one family of resource files. load and load_interactive are
// each written in terms of the other: a loader overrides at least one.
class ResourceFormatLoader {
public:
	virtual Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, Error *r_error = nullptr);
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr);
	virtual void get_recognized_extensions(List<String> *p_extensions) const = 0;
	virtual void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const;
	bool recognize(const String &p_extension) const;
	virtual bool handles_type(const String &p_type) const = 0;
	// "" for any file that is not this loader's own.
	virtual String get_resource_type(const String &p_path) const = 0;
	virtual void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) {}
	virtual Error load_import_metadata(const String &p_path, Ref<ResourceImportMetadata> &r_var) const { return ERR_UNAVAILABLE; }
	virtual Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) { return OK; }

	virtual ~ResourceFormatLoader() {}
};

typedef void (*ResourceLoadErrorNotify)(void *p_ud, const String &p_text);
typedef void (*DependencyErrorNotify)(void *p_ud, const String &p_loading, const String &p_which, const String &p_type);

class ResourceLoader {
	enum {
		MAX_LOADERS = 64
	};

	static ResourceFormatLoader *loader[MAX_LOADERS];
	static int loader_count;

public:
	static bool abort_on_missing_resource; // default true
	static ResourceLoadErrorNotify err_notify;
	static void *err_notify_ud;
	static DependencyErrorNotify dep_err_notify;
	static void *dep_err_notify_ud;

	static void add_resource_format_loader(ResourceFormatLoader *p_format_loader);
	// Takes one loader out (the others keep their order); not freed.
	static void remove_resource_format_loader(ResourceFormatLoader *p_format_loader);
	// Empties the table (shutdown and tests); the loaders are not freed.
	static void remove_all_resource_format_loaders();
	static int get_loader_count() { return loader_count; }

	static RES load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false, Error *r_error = nullptr);
	static Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false, Error *r_error = nullptr);

	static void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions);
	static String get_resource_type(const String &p_path);
	static void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false);
	static Error rename_dependencies(const String &p_path, const Map<String, String> &p_map);
	static Ref<ResourceImportMetadata> load_import_metadata(const String &p_path);

	static String find_complete_path(const String &p_path, const String &p_type);
	static String guess_full_filename(const String &p_path, const String &p_type);

	// The per-thread set of paths being loaded. begin_load answers false
	// (and adds nothing) when the path is already being loaded on this thread.
	static bool begin_load(const String &p_local_path);
	static void end_load(const String &p_local_path);
	static bool is_loading(const String &p_local_path);

	// "res://" + a relative path, any other path localised.
	static String make_local_path(const String &p_path);
};
