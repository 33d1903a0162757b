#ifndef ORVANE_CORE_RESOURCE_H
#define ORVANE_CORE_RESOURCE_H

// Resource: the base of every asset the engine loads, saves and shares.
//
// A resource is a Reference with a path: while the path is not empty the
// resource is registered in the process-wide ResourceCache under exactly that
// string, so a second load of the path finds the same object. The cache maps
// paths to plain pointers and never keeps a resource alive; the resource's
// destructor removes the entry keyed by its path.

#include "core/reference.h"
#include "core/rid.h"

class Resource : public Reference {
	OV_CLASS(Resource, Reference);

	Set<uint32_t> owners; // instance IDs of the objects that follow this resource
	String name;
	String path;
	int subindex = 0;

	void _take_over_path(const String &p_path) { set_path(p_path, true); }
	void _set_path(const String &p_path) { set_path(p_path, false); }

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
	String get_path() const { return path; }
	void set_name(const String &p_name) { name = p_name; }
	String get_name() const { return name; }
	void set_subindex(int p_sub_index) { subindex = p_sub_index; }
	int get_subindex() const { return subindex; }

	void register_owner(Object *p_owner);
	void unregister_owner(Object *p_owner);
	void notify_change_to_owners();
	void emit_changed();

	Ref<Resource> duplicate(bool p_subresources = false);

	Resource() {}
	~Resource();
};

typedef Ref<Resource> RES;

// Path -> resource; entries do not count as references. has, get and the
// listing hold the process-wide lock.
class ResourceCache {
	friend class Resource;
	static HashMap<String, Resource *> resources;

public:
	static bool has(const String &p_path);
	static Resource *get(const String &p_path);
	static void get_cached_resources(List<Ref<Resource>> *p_resources);
	static int get_cached_resource_count();
	static void clear();
};

#endif // ORVANE_CORE_RESOURCE_H
