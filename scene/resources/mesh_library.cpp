/*
 * Keeps a map from id to item and exposes it both through typed accessors and as "item/<id>/..."
 * properties. The three property hooks have to agree on those paths: the list announces them, _get
 * reads them, and _set parses them and goes through the public setters. The accessors refuse an id
 * that is not in the map, so an item must be created before it is edited; _set does this itself.
 */
#include "scene/resources/mesh_library.h"

#include "core/object_type_db.h"

// The extension has to stay the same as the one get_base_extension returns.
void MeshLibrary::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("gt", get_type_static());
}

bool MeshLibrary::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (!name.begins_with("item/"))
		return false;
	// "item/5/mesh" splits into "item", "5" and "mesh", giving id 5 and the field mesh.
	const int idx = name.get_slicec('/', 1).to_int();
	const String what = name.get_slicec('/', 2);
	if (!item_map.has(idx))
		create_item(idx);

	// Going through the setters means each loaded mesh or shape also notifies the owners.
	if (what == "name")
		set_item_name(idx, p_value);
	else if (what == "mesh")
		set_item_mesh(idx, Ref<Mesh>(p_value));
	else if (what == "shape")
		set_item_shape(idx, Ref<Shape>(p_value));
	else if (what == "preview")
		set_item_preview(idx, Ref<Texture>(p_value));
	else
		return false;
	return true;
}

// Reading does not create items, unlike _set: an unknown id gives false.
bool MeshLibrary::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	const int idx = name.get_slicec('/', 1).to_int();
	CHECK_COND_V(!item_map.has(idx), false);
	const String what = name.get_slicec('/', 2);
	const Item &item = item_map[idx];
	if (what == "name")
		r_ret = item.name;
	else if (what == "mesh")
		r_ret = item.mesh;
	else if (what == "shape")
		r_ret = item.shape;
	else if (what == "preview")
		r_ret = item.preview;
	else
		return false;
	return true;
}

// Item 3 is listed as item/3/name, item/3/mesh, item/3/shape and item/3/preview. A field added
// here needs a branch in both _set and _get.
void MeshLibrary::_get_property_list(List<PropertyInfo> *p_list) const {
	for (const Map<int, Item>::Element *E = item_map.front(); E; E = E->next()) {
		const String prefix = "item/" + itos(E->key()) + "/";
		p_list->push_back(PropertyInfo(Variant::STRING, prefix + "name"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "preview", PROPERTY_HINT_RESOURCE_TYPE, "Texture", PROPERTY_USAGE_DEFAULT | 8));
	}
}

void MeshLibrary::create_item(int p_item) {
	// clang-format off
	CHECK_COND(p_item<0);
	// clang-format on
	CHECK_COND(item_map.has(p_item));
	item_map[p_item] = Item();
}

// Names need not be unique; find_item_name settles duplicates.
void MeshLibrary::set_item_name(int p_item, const String &p_name) {
	CHECK_COND(!item_map.has(p_item));
	item_map[p_item].name = p_name;
	emit_changed();
}

void MeshLibrary::set_item_mesh(int p_item, const Ref<Mesh> &p_mesh) {
	CHECK_COND(!item_map.has(p_item));
	// Stored before the notification, so an owner that reads the item back while handling it gets
	// the new mesh.
	item_map[p_item].mesh = p_mesh;
	notify_change_to_owners();
	emit_changed();
}

void MeshLibrary::set_item_shape(int p_item, const Ref<Shape> &p_shape) {
	CHECK_COND(!item_map.has(p_item));
	item_map[p_item].shape = p_shape;
	notify_change_to_owners();
	emit_changed();
}

void MeshLibrary::set_item_preview(int p_item, const Ref<Texture> &p_preview) {
	CHECK_COND(!item_map.has(p_item));
	item_map[p_item].preview = p_preview;
	emit_changed();
}

String MeshLibrary::get_item_name(int p_item) const {
	CHECK_COND_V(!item_map.has(p_item), "");
	return item_map[p_item].name;
}

Ref<Mesh> MeshLibrary::get_item_mesh(int p_item) const {
	CHECK_COND_V(!item_map.has(p_item), Ref<Mesh>());
	return item_map[p_item].mesh;
}

Ref<Shape> MeshLibrary::get_item_shape(int p_item) const {
	CHECK_COND_V(!item_map.has(p_item), Ref<Shape>());
	return item_map[p_item].shape;
}

Ref<Texture> MeshLibrary::get_item_preview(int p_item) const {
	CHECK_COND_V(!item_map.has(p_item), Ref<Texture>());
	return item_map[p_item].preview;
}

void MeshLibrary::remove_item(int p_item) {
	CHECK_COND(!item_map.has(p_item));
	// Erased before the notification, so owners that rebuild at once no longer find the item.
	item_map.erase(p_item);
	notify_change_to_owners();
	emit_changed();
}

void MeshLibrary::clear() {
	item_map.clear();
	notify_change_to_owners();
	emit_changed();
}

// A linear search in ascending id order: if items 2 and 7 share a name, 2 is returned. -1 cannot
// be an id, because create_item refuses negative ones.
int MeshLibrary::find_item_name(const String &p_name) const {
	for (const Map<int, Item>::Element *E = item_map.front(); E; E = E->next()) {
		if (E->get().name == p_name)
			return E->key();
	}
	return -1;
}

Vector<int> MeshLibrary::get_item_list() const {
	Vector<int> ret;
	for (const Map<int, Item>::Element *E = item_map.front(); E; E = E->next())
		ret.push_back(E->key());
	return ret;
}

// Gaps are not reused: ids 0, 1 and 5 give 6, not 2.
int MeshLibrary::get_last_unused_item_id() const {
	// An empty map has no last element to read, so this test must come first.
	if (!item_map.size())
		return 0;
	// In 64 bits: the largest id the type holds has no id above it.
	const int64_t next = (int64_t)item_map.back()->key() + 1;
	// With an item at 2147483647, next is 2147483648 and the answer is -1, an id create_item
	// refuses.
	CHECK_COND_V(next > INT32_MAX, -1);
	return (int)next;
}

// has_item, find_item_name and the two preview accessors are not bound here.
void MeshLibrary::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("create_item", "id"), &MeshLibrary::create_item);
	ObjectTypeDB::bind_method(_MD("set_item_name", "id", "name"), &MeshLibrary::set_item_name);
	ObjectTypeDB::bind_method(_MD("set_item_mesh", "id", "mesh:Mesh"), &MeshLibrary::set_item_mesh);
	ObjectTypeDB::bind_method(_MD("set_item_shape", "id", "shape:Shape"), &MeshLibrary::set_item_shape);
	ObjectTypeDB::bind_method(_MD("get_item_name", "id"), &MeshLibrary::get_item_name);
	ObjectTypeDB::bind_method(_MD("get_item_mesh:Mesh", "id"), &MeshLibrary::get_item_mesh);
	ObjectTypeDB::bind_method(_MD("get_item_shape:Shape", "id"), &MeshLibrary::get_item_shape);
	ObjectTypeDB::bind_method(_MD("remove_item", "id"), &MeshLibrary::remove_item);
	ObjectTypeDB::bind_method(_MD("clear"), &MeshLibrary::clear);
	ObjectTypeDB::bind_method(_MD("get_item_list"), &MeshLibrary::get_item_list);
	ObjectTypeDB::bind_method(_MD("get_last_unused_item_id"), &MeshLibrary::get_last_unused_item_id);
}
