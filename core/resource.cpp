/*
 * Keeps each resource's path and the path table in step, and copies resources by way of their
 * stored properties. set_path and the destructor both withdraw entries through _leave_cache.
 * ResourceCache::get and get_cached_resources turn the table's plain pointers into counted
 * references under the lock, which a cached resource's destructor also needs before the memory can
 * go. duplicate watches for cycles and leaves the copying to _duplicate, which calls back into
 * duplicate for nested resources. The import metadata class shares no state with the rest.
 */
#include "core/resource.h"

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/print_string.h"

HashMap<String, Resource *> ResourceCache::resources;

// get_base_extension answers the same text, so the two have to change together.
void Resource::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("res", get_type_static());
}

// Takes this resource's entry out of the cache. After a take-over the entry
// of the old path names the resource that took it: that one stays. Called
// under the global lock.
void Resource::_leave_cache() {
	if (path == "")
		return;
	Resource **entry = ResourceCache::resources.getptr(path);
	if (entry && *entry == this)
		ResourceCache::resources.erase(path);
}

// Setting the path the resource already has returns at once, without calling
// _resource_path_changed. The old path is given up before the new one is tested, so a refused path
// leaves the resource with no path and no entry. An empty path is never entered in the table, so
// many resources can be without one.
void Resource::set_path(const String &p_path, bool p_take_over) {
	if (path == p_path)
		return;

	_global_lock();
	// Finds the entry by the current path, so it must run before the path is cleared.
	_leave_cache();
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

	// Called after the unlock, so an override does not run under the hold taken above.
	_resource_path_changed();
}

// Owners are kept by instance ID, so one deleted without unregistering is found missing by
// notify_change_to_owners and not reached through a stale pointer. p_owner must not be null.
void Resource::register_owner(Object *p_owner) {
	owners.insert(p_owner->get_instance_ID());
}

// The set keeps one entry per owner, so a single call ends the ownership however often it was
// registered.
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
		// The temporary RES counts this resource, so somebody must already hold it: with no holder
		// yet, the temporary would take over the starting count and delete the resource when it
		// ends.
		obj->call("resource_changed", RES(this));
	}
}

void Resource::emit_changed() {
	emit_signal(CoreStringNames::singleton->changed);
}

// Resources whose deep duplicate is under way on this thread: meeting one of
// them again means the stored properties form a cycle.
static thread_local Set<const Resource *> *_duplicating = nullptr;

// Example: A stores B and B stores A. Duplicating A puts A in the set, then B; reaching A again
// returns an empty reference, upon which B's and A's unfinished copies are deleted and the outer
// call returns empty too.
Ref<Resource> Resource::duplicate(bool p_subresources) {
	if (p_subresources) {
		if (_duplicating && _duplicating->has(this)) {
			EXPLAIN("Resources refer to each other in a cycle; cannot duplicate: " + get_type());
			FAIL_NOW_V(Ref<Resource>());
		}
		bool outermost = _duplicating == nullptr;
		if (outermost)
			_duplicating = memnew(Set<const Resource *>);
		_duplicating->insert(this);
		Ref<Resource> copy = _duplicate(true);
		// Removed once its copy is done, so the set holds just the chain now being copied. A
		// resource stored in two properties is therefore no cycle; it is copied twice, into two
		// separate objects.
		_duplicating->erase(this);
		// Only the call that made the set deletes it; the null lets the next duplicate on this
		// thread start afresh.
		if (outermost) {
			memdelete(_duplicating);
			_duplicating = nullptr;
		}
		return copy;
	}
	return _duplicate(false);
}

// Without p_subresources the copy shares the resources its source holds. With it, only a property
// whose value is itself an object is followed; other values are set as they were read.
Ref<Resource> Resource::_duplicate(bool p_subresources) {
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
			if (sr.is_valid()) {
				Ref<Resource> copy = sr->duplicate(true);
				if (copy.is_null()) {
					// No Ref has been made for r here, so it is deleted directly.
					memdelete(r);
					return Ref<Resource>();
				}
				p = copy;
			}
		}
		r->set(E->get().name, p);
	}
	// This Ref takes over the new object's starting count instead of adding one.
	return Ref<Resource>(r);
}

// Until the entry is withdrawn here, ResourceCache::get can still find this object, but its count
// is already 0, so init_ref refuses it. Remaining owners only cause a warning.
Resource::~Resource() {
	if (path != "") {
		_global_lock();
		_leave_cache();
		_global_unlock();
	}
	if (owners.size()) {
		PRINT_WARNING("Resource is still owned");
	}
}

void Resource::_bind_methods() {
	// The two private wrappers fix the take-over flag, giving scripts two methods with one
	// argument each.
	ObjectTypeDB::bind_method(_MD("set_path", "path"), &Resource::_set_path);
	ObjectTypeDB::bind_method(_MD("take_over_path", "path"), &Resource::_take_over_path);
	ObjectTypeDB::bind_method(_MD("get_path"), &Resource::get_path)->set_runs_no_script();
	ObjectTypeDB::bind_method(_MD("set_name", "name"), &Resource::set_name)->set_runs_no_script();
	ObjectTypeDB::bind_method(_MD("get_name"), &Resource::get_name)->set_runs_no_script();
	ObjectTypeDB::bind_method(_MD("get_rid"), &Resource::get_rid);
	ObjectTypeDB::bind_method(_MD("set_import_metadata", "metadata:ResourceImportMetadata"), &Resource::set_import_metadata);
	ObjectTypeDB::bind_method(_MD("get_import_metadata:ResourceImportMetadata"), &Resource::get_import_metadata);
	ObjectTypeDB::bind_method(_MD("duplicate"), &Resource::duplicate, DEFVAL(false));
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("changed"));
	// The accessors are named by their bound names, so renaming a binding above means changing it
	// here. The path has editor usage alone, while _duplicate copies properties that carry the
	// storage flag.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "resource/path", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_path", "get_path");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "resource/name", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_name", "get_name");
}

// The answer can be outdated once the lock is released, and is also true for a resource whose
// deletion has begun. To use the resource, call get and test the result.
bool ResourceCache::has(const String &p_path) {
	_global_lock();
	bool b = resources.has(p_path);
	_global_unlock();
	return b;
}

Ref<Resource> ResourceCache::get(const String &p_path) {
	_global_lock();
	Resource **res = resources.getptr(p_path);
	Ref<Resource> r = res ? Ref<Resource>(*res) : Ref<Resource>();
	_global_unlock();
	return r;
}

// A resource on its way out yields an empty reference in the list, so callers must test each
// element.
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
	// Drops the entries only; the resources themselves are not deleted.
	resources.clear();
}

void ResourceCache::dump(const char *p_file, bool p_short) {
	// Held to the end, because the loop uses the table's plain pointers without counting them.
	_global_lock();
	FileAccess *f = nullptr;
	if (p_file) {
		f = FileAccess::open(String::utf8(p_file), FileAccess::WRITE);
		if (!f) {
			// The check below returns, so the lock is released first.
			_global_unlock();
			CHECK_COND(!f);
		}
	}

	Map<String, int> type_count;
	const String *K = nullptr;
	while ((K = resources.next(K))) {
		Resource *r = resources[*K];
		String type = r->get_type();
		type_count[type] += 1;
		if (!p_short) {
			String line = type + ": " + r->get_path();
			if (f)
				f->store_line(line);
			else
				print_line(line);
		}
	}
	for (Map<String, int>::Element *E = type_count.front(); E; E = E->next()) {
		String line = E->key() + " count: " + itos(E->get());
		if (f)
			f->store_line(line);
		else
			print_line(line);
	}
	if (f) {
		f->close();
		memdelete(f);
	}
	_global_unlock();
}

// ResourceImportMetadata

void ResourceImportMetadata::add_source(const String &p_path, const String &p_md5) {
	Source s;
	s.path = p_path;
	s.md5 = p_md5;
	sources.push_back(s);
}

// Valid indexes run from 0 to get_source_count() - 1; others give an empty string.
String ResourceImportMetadata::get_source_path(int p_idx) const {
	CHECK_INDEX_V(p_idx, sources.size(), String());
	return sources[p_idx].path;
}

String ResourceImportMetadata::get_source_md5(int p_idx) const {
	CHECK_INDEX_V(p_idx, sources.size(), String());
	return sources[p_idx].md5;
}

void ResourceImportMetadata::set_source_md5(int p_idx, const String &p_md5) {
	CHECK_INDEX(p_idx, sources.size());
	sources[p_idx].md5 = p_md5;
}

// Later sources move down by one: after removing index 0 of three, the former index 2 is index 1.
void ResourceImportMetadata::remove_source(int p_idx) {
	CHECK_INDEX(p_idx, sources.size());
	sources.remove(p_idx);
}

void ResourceImportMetadata::set_option(const String &p_key, const Variant &p_value) {
	if (p_value.get_type() == Variant::NIL) {
		options.erase(p_key);
		return;
	}
	// These checks return when their condition holds, so a refused value leaves the key's earlier
	// option in place.
	CHECK_COND(p_value.get_type() == Variant::OBJECT);
	CHECK_COND(p_value.get_type() == Variant::_RID);
	options[p_key] = p_value;
}

Variant ResourceImportMetadata::get_option(const String &p_key) const {
	if (!options.has(p_key))
		print_line(p_key);
	// A nil result means the key is absent, since set_option never stores nil.
	CHECK_COND_V(!options.has(p_key), Variant());
	return options[p_key];
}

void ResourceImportMetadata::get_options(List<String> *r_options) const {
	for (const Map<String, Variant>::Element *E = options.front(); E; E = E->next())
		r_options->push_back(E->key());
}

// Sized first and then filled by index, in the map's key order.
StringArray ResourceImportMetadata::_get_options() const {
	StringArray ret;
	ret.resize(options.size());
	int i = 0;
	for (const Map<String, Variant>::Element *E = options.front(); E; E = E->next())
		ret.set(i++, E->key());
	return ret;
}

void ResourceImportMetadata::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_editor", "name"), &ResourceImportMetadata::set_editor);
	ObjectTypeDB::bind_method(_MD("get_editor"), &ResourceImportMetadata::get_editor);
	ObjectTypeDB::bind_method(_MD("add_source", "path", "md5"), &ResourceImportMetadata::add_source, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("get_source_path", "idx"), &ResourceImportMetadata::get_source_path);
	ObjectTypeDB::bind_method(_MD("get_source_md5", "idx"), &ResourceImportMetadata::get_source_md5);
	ObjectTypeDB::bind_method(_MD("remove_source", "idx"), &ResourceImportMetadata::remove_source);
	ObjectTypeDB::bind_method(_MD("get_source_count"), &ResourceImportMetadata::get_source_count);
	ObjectTypeDB::bind_method(_MD("set_option", "key", "value"), &ResourceImportMetadata::set_option);
	ObjectTypeDB::bind_method(_MD("get_option", "key"), &ResourceImportMetadata::get_option);
	// Scripts get the array form under the public name, as the C++ get_options fills a list passed
	// by pointer.
	ObjectTypeDB::bind_method(_MD("get_options"), &ResourceImportMetadata::_get_options);
}
