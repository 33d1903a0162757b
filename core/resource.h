#ifndef ORVANE_CORE_RESOURCE_H
#define ORVANE_CORE_RESOURCE_H

// Resource: the base of every asset the engine loads, saves and shares.
//
// A resource is a Reference with a path: while the path is not empty the
// resource is registered in the process-wide ResourceCache under exactly that
// string, so a second load of the path finds the same object. The cache maps
// paths to plain pointers and never keeps a resource alive; the resource's
// destructor removes the entry keyed by its path.

#include "core/map.h"
#include "core/reference.h"
#include "core/rid.h"

class FileAccess;

// How a resource was made from outside files: the importer's name, the source
// files with their MD5 texts (which may be empty) and the importer's options.
// Options never hold a nil, object or RID value; setting nil removes the key.
class ResourceImportMetadata : public Reference {
	OV_CLASS(ResourceImportMetadata, Reference);

public:
	struct Source {
		String path;
		String md5;
	};

private:
	Vector<Source> sources;
	String editor;
	Map<String, Variant> options; // iterated in ascending key order

	StringArray _get_options() const;

protected:
	static void _bind_methods();

public:
	void set_editor(const String &p_editor) { editor = p_editor; }
	String get_editor() const { return editor; }
	void add_source(const String &p_path, const String &p_md5 = "");
	String get_source_path(int p_idx) const;
	String get_source_md5(int p_idx) const;
	void set_source_md5(int p_idx, const String &p_md5);
	void remove_source(int p_idx);
	int get_source_count() const { return sources.size(); }
	void set_option(const String &p_key, const Variant &p_value);
	Variant get_option(const String &p_key) const;
	bool has_option(const String &p_key) const { return options.has(p_key); }
	void get_options(List<String> *r_options) const;

	ResourceImportMetadata() {}
};

class Resource : public Reference {
	OV_CLASS(Resource, Reference);

	Set<uint32_t> owners; // instance IDs of the objects that follow this resource
	String name;
	String path;
	int subindex = 0;

	void _take_over_path(const String &p_path) { set_path(p_path, true); }
	void _set_path(const String &p_path) { set_path(p_path, false); }
	Ref<Resource> _duplicate(bool p_subresources);
	void _leave_cache();

protected:
	static void _bind_methods();
	virtual void _resource_path_changed() {}
	virtual bool _use_builtin_script() const override { return true; }

public:
	static void register_custom_data_to_otdb();

	virtual String get_base_extension() const { return "res"; }
	virtual bool can_reload_from_file() { return false; }
	virtual void reload_from_file() {}
	virtual RID get_rid() const { return RID(); }

	void set_path(const String &p_path, bool p_take_over = false);
	// The field itself, which a script may read without a copy (see
	// MethodBind::peek_text); callers that keep it take their own copy.
	const String &get_path() const { return path; }
	// By value: a caller that gives its text up hands over its share.
	void set_name(String p_name) { name = std::move(p_name); }
	const String &get_name() const { return name; }
	void set_subindex(int p_sub_index) { subindex = p_sub_index; }
	int get_subindex() const { return subindex; }

	void register_owner(Object *p_owner);
	void unregister_owner(Object *p_owner);
	void notify_change_to_owners();
	void emit_changed();

	// With p_subresources, every resource held directly in a stored property
	// is duplicated too, recursively; a resource that refers back to one
	// being duplicated makes the whole duplicate fail (an empty reference).
	Ref<Resource> duplicate(bool p_subresources = false);

	// Resources keep no import metadata: the setter ignores its argument.
	void set_import_metadata(const Ref<ResourceImportMetadata> &) {}
	Ref<ResourceImportMetadata> get_import_metadata() const { return Ref<ResourceImportMetadata>(); }

	Resource() {}
	~Resource();
};

typedef Ref<Resource> RES;

// Path -> resource; entries do not count as references. Every read and every
// write of the table holds the process-wide recursive lock.
class ResourceCache {
	friend class Resource;
	static HashMap<String, Resource *> resources;

public:
	static bool has(const String &p_path);
	// The cached resource as a reference, made under the lock so the resource
	// cannot be freed between the lookup and the reference. Empty when the
	// path is not cached or its resource is already on its way out.
	static Ref<Resource> get(const String &p_path);
	static void get_cached_resources(List<Ref<Resource>> *p_resources);
	static int get_cached_resource_count();
	static void clear();
	// One line per cached resource ("Type: path", left out with p_short),
	// then one "Type count: N" line per type in ascending type order; to the
	// file at p_file when given, else to standard output.
	static void dump(const char *p_file = nullptr, bool p_short = false);
};

#endif // ORVANE_CORE_RESOURCE_H
