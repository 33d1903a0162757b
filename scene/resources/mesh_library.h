#ifndef ORVANE_SCENE_RESOURCES_MESH_LIBRARY_H
#define ORVANE_SCENE_RESOURCES_MESH_LIBRARY_H

// MeshLibrary: a palette of items under ids of 0 or more, each with a name,
// a mesh, a collision shape and a preview; the grid map places its items in
// cells. Every listing walks the ids in ascending order.
//
// Edits that change what a grid map builds (mesh, shape, removal, clearing)
// notify the owners and then emit "changed"; name and preview edits only
// emit "changed"; creating an item does neither.
//
// Stored form: per item, in id order, "item/<id>/name", "item/<id>/mesh",
// "item/<id>/shape" and "item/<id>/preview"; the first key of an item
// creates it.

#include "core/map.h"
#include "scene/resources/mesh.h"
#include "scene/resources/shape.h"
#include "scene/resources/texture.h"

class MeshLibrary : public Resource {
	OV_CLASS(MeshLibrary, Resource);

public:
	struct Item {
		String name;
		Ref<Mesh> mesh;
		Ref<Shape> shape;
		Ref<Texture> preview;
	};

private:
	Map<int, Item> item_map;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	static void register_custom_data_to_otdb();
	String get_base_extension() const override { return "gt"; }

	void create_item(int p_item);
	void set_item_name(int p_item, const String &p_name);
	void set_item_mesh(int p_item, const Ref<Mesh> &p_mesh);
	void set_item_shape(int p_item, const Ref<Shape> &p_shape);
	void set_item_preview(int p_item, const Ref<Texture> &p_preview);
	String get_item_name(int p_item) const;
	Ref<Mesh> get_item_mesh(int p_item) const;
	Ref<Shape> get_item_shape(int p_item) const;
	Ref<Texture> get_item_preview(int p_item) const;

	void remove_item(int p_item);
	bool has_item(int p_item) const { return item_map.has(p_item); }
	void clear();

	int find_item_name(const String &p_name) const;
	Vector<int> get_item_list() const;
	// The largest id plus one (0 when empty); an item at the largest id the
	// type holds leaves no unused id above it, and -1 is answered.
	int get_last_unused_item_id() const;

	MeshLibrary() {}
};

#endif // ORVANE_SCENE_RESOURCES_MESH_LIBRARY_H
