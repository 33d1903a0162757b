#include "core/resource.h"

#include "core/core_string_names.h"
#include "core/object_type_db.h"

HashMap<String, Resource *> ResourceCache::resources;

void Resource::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("res", get_type_static());
}

void Resource::set_path(const String &p_path, bool p_take_over) {
	if (path == p_path)
		return;

	_global_lock();
	if (path != "")
		ResourceCache::resources.erase(path);
	path = "";

	if (ResourceCache::resources.has(p_path)) {
		if (p_take_over) {
			ResourceCache::resources.get(p_path)->set_name("");
		} else {
			_global_unlock();
			EXPLAIN("Another resource is loaded from path: " + p_path);
			CHECK_COND(ResourceCache::resources.has( p_path ));
		}
	}
	path = p_path;
	if (path != "")
		ResourceCache::resources[path] = this;
	_global_unlock();

	_resource_path_changed();
}

void Resource::register_owner(Object *p_owner) {
	owners.insert(p_owner->get_instance_ID());
}

void Resource::unregister_owner(Object *p_owner) {
	owners.erase(p_owner->get_instance_ID());
}

void Resource::notify_change_to_owners() {
	for (Set<uint32_t>::Element *E = owners.front(); E; E = E->next()) {
		Object *obj = ObjectDB::get_instance(E->get());
		if (!obj) {
			EXPLAIN("Object was deleted, while still owning a resource");
			CHECK_CONTINUE(!obj);
		}
		obj->call("resource_changed", RES(this));
	}
}

void Resource::emit_changed() {
	emit_signal(CoreStringNames::singleton->changed);
}

Ref<Resource> Resource::duplicate(bool p_subresources) {
	List<PropertyInfo> plist;
	get_property_list(&plist);

	Resource *r = static_cast<Resource *>(ObjectTypeDB::instance(get_type()));
	CHECK_COND_V(!r, Ref<Resource>());

	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE))
			continue;
		Variant p = get(E->get().name);
		if (p.get_type() == Variant::OBJECT && p_subresources) {
			RES sr = p;
			if (sr.is_valid())
				p = sr->duplicate(true);
		}
		r->set(E->get().name, p);
	}
	return Ref<Resource>(r);
}

Resource::~Resource() {
	if (path != "") {
		_global_lock();
		ResourceCache::resources.erase(path);
		_global_unlock();
	}
	if (owners.size()) {
		PRINT_WARNING("Resource is still owned");
	}
}

void Resource::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_path", "path"), &Resource::_set_path);
	ObjectTypeDB::bind_method(_MD("take_over_path", "path"), &Resource::_take_over_path);
	ObjectTypeDB::bind_method(_MD("get_path"), &Resource::get_path);
	ObjectTypeDB::bind_method(_MD("set_name", "name"), &Resource::set_name);
	ObjectTypeDB::bind_method(_MD("get_name"), &Resource::get_name);
	ObjectTypeDB::bind_method(_MD("get_rid"), &Resource::get_rid);
	ObjectTypeDB::bind_method(_MD("duplicate"), &Resource::duplicate, DEFVAL(false));
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("changed"));
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "resource/path", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_path", "get_path");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "resource/name", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_name", "get_name");
}

bool ResourceCache::has(const String &p_path) {
	_global_lock();
	bool b = resources.has(p_path);
	_global_unlock();
	return b;
}

Resource *ResourceCache::get(const String &p_path) {
	_global_lock();
	Resource **res = resources.getptr(p_path);
	Resource *r = res ? *res : nullptr;
	_global_unlock();
	return r;
}

void ResourceCache::get_cached_resources(List<Ref<Resource>> *p_resources) {
	_global_lock();
	const String *K = nullptr;
	while ((K = resources.next(K)))
		p_resources->push_back(Ref<Resource>(resources[*K]));
	_global_unlock();
}

int ResourceCache::get_cached_resource_count() {
	_global_lock();
	int c = resources.size();
	_global_unlock();
	return c;
}

void ResourceCache::clear() {
	if (resources.size()) {
		PRINT_ERROR("Resources Still in use at Exit!");
	}
	resources.clear();
}
