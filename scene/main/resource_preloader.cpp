/*
 * Holds resources under names and turns that table into its stored array and back. add_resource
 * moves on to a free name instead of overwriting, and rename_resource relies on it after taking
 * the old entry out; loading writes into the table directly. Asking get_resource for a name that
 * is not there reports and gives a null reference, so has_resource is the quiet way to ask.
 */
#include "scene/main/resource_preloader.h"

#include "core/object_type_db.h"
#include "core/set.h"

void ResourcePreloader::_set_resources(const Array &p_data) {
	resources.clear();

	// clang-format off
	CHECK_COND(p_data.size()!=2);
	// clang-format on
	const DVector<String> names = p_data[0];
	const Array resdata = p_data[1];
	// clang-format off
	CHECK_COND(names.size()!=resdata.size());
	// clang-format on

	DVector<String>::Read r = names.read();
	// The two lists were checked to be equally long, so one index serves both.
	for (int i = 0; i < resdata.size(); i++) {
		const RES resource = resdata[i];
		CHECK_CONTINUE(!resource.is_valid());
		resources[r[i]] = resource;
	}
}

Array ResourcePreloader::_get_resources() const {
	DVector<String> names;
	Array arr;
	names.resize(resources.size());
	arr.resize(resources.size());

	// The set puts the names in text order: entries under "b" and "a" are written as "a", "b"
	// whatever their places in the map, so an unchanged table gives the same names array.
	Set<String> sorted_names;
	for (const Map<StringName, RES>::Element *E = resources.front(); E; E = E->next()) {
		sorted_names.insert(E->key());
	}

	if (resources.size()) {
		DVector<String>::Write w = names.write();
		int i = 0;
		for (Set<String>::Element *E = sorted_names.front(); E; E = E->next()) {
			w[i] = E->get();
			arr[i] = resources[E->get()];
			i++;
		}
	}

	Array res;
	res.push_back(names);
	res.push_back(arr);
	return res;
}

void ResourcePreloader::add_resource(const StringName &p_name, const RES &p_resource) {
	CHECK_COND(p_resource.is_null());
	if (!resources.has(p_name)) {
		resources[p_name] = p_resource;
		return;
	}
	// 64-bit counter: the search cannot wrap however many names are taken.
	int64_t idx = 2;
	String name = String(p_name) + " " + String::num_int64(idx);
	while (resources.has(name)) {
		idx++;
		name = String(p_name) + " " + String::num_int64(idx);
	}
	// The name is free now, so this call takes the first branch and the recursion ends there. With
	// "a" and "a 2" taken, a further "a" lands under "a 3".
	add_resource(name, p_resource);
}

void ResourcePreloader::remove_resource(const StringName &p_name) {
	CHECK_COND(!resources.has(p_name));
	resources.erase(p_name);
}

void ResourcePreloader::rename_resource(const StringName &p_from_name, const StringName &p_to_name) {
	CHECK_COND(!resources.has(p_from_name));
	// This copy holds a reference while the entry is gone; without it the erase could free the
	// resource before it is added again.
	const RES res = resources[p_from_name];
	resources.erase(p_from_name);
	// The old entry is already out, so renaming to the same name gives that name back, while a
	// name held by another entry becomes "name 2" or the next free one.
	add_resource(p_to_name, res);
}

bool ResourcePreloader::has_resource(const StringName &p_name) const {
	return resources.has(p_name);
}

RES ResourcePreloader::get_resource(const StringName &p_name) const {
	CHECK_COND_V(!resources.has(p_name), RES());
	return resources[p_name];
}

DVector<String> ResourcePreloader::_get_resource_list() const {
	DVector<String> res;
	res.resize(resources.size());
	if (resources.size()) {
		DVector<String>::Write w = res.write();
		int i = 0;
		for (const Map<StringName, RES>::Element *E = resources.front(); E; E = E->next()) {
			w[i++] = E->key();
		}
	}
	return res;
}

void ResourcePreloader::get_resource_list(List<StringName> *p_list) {
	for (Map<StringName, RES>::Element *E = resources.front(); E; E = E->next()) {
		p_list->push_back(E->key());
	}
}

ResourcePreloader::~ResourcePreloader() {
	resources.clear();
}

void ResourcePreloader::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_set_resources"), &ResourcePreloader::_set_resources);
	ObjectTypeDB::bind_method(_MD("_get_resources"), &ResourcePreloader::_get_resources);

	ObjectTypeDB::bind_method(_MD("add_resource", "name", "resource"), &ResourcePreloader::add_resource);
	ObjectTypeDB::bind_method(_MD("remove_resource", "name"), &ResourcePreloader::remove_resource);
	ObjectTypeDB::bind_method(_MD("rename_resource", "name", "newname"), &ResourcePreloader::rename_resource);
	ObjectTypeDB::bind_method(_MD("has_resource", "name"), &ResourcePreloader::has_resource);
	ObjectTypeDB::bind_method(_MD("get_resource", "name"), &ResourcePreloader::get_resource);
	ObjectTypeDB::bind_method(_MD("get_resource_list"), &ResourcePreloader::_get_resource_list);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::ARRAY, "resources", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_resources", "_get_resources");
}
