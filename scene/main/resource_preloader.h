#pragma once

// ResourcePreloader: a node that keeps resources under names, so that a scene
// carries the resources its scripts fetch by name.
//
// The table is a Map from StringName to a non-null resource; its key order is
// StringName order (by interned entry), not alphabetical. Each entry holds one
// reference to its resource. The table is stored with the scene through the
// property "resources" in a layout independent of that key order: an Array of
// two elements, a StringArray of every name in ascending String order and an
// Array of the resources under those names, element by element.

#include "core/map.h"
#include "core/resource.h"
#include "scene/main/node.h"

class ResourcePreloader : public Node {
	OV_CLASS(ResourcePreloader, Node);

	Map<StringName, RES> resources;

	DVector<String> _get_resource_list() const;

protected:
	static void _bind_methods();

public:
	// Stored form of the table (see the top of this file).
	Array _get_resources() const;
	// Clears the table, then loads the stored form; a malformed form leaves
	// the table empty, an element that is not a resource is skipped with a
	// report, and a repeated name keeps the later resource.
	void _set_resources(const Array &p_data);

	// A taken name makes the resource go under "name 2", "name 3", ... (the
	// lowest free one); the entry that holds the name stays.
	void add_resource(const StringName &p_name, const RES &p_resource);
	void remove_resource(const StringName &p_name);
	void rename_resource(const StringName &p_from_name, const StringName &p_to_name);
	bool has_resource(const StringName &p_name) const;
	RES get_resource(const StringName &p_name) const;
	// Appends every name, in key order.
	void get_resource_list(List<StringName> *p_list);

	ResourcePreloader() {}
	~ResourcePreloader();
};
