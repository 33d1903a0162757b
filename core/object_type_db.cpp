/*
 * Keeps a static registry of object types, keyed by name, that holds each type's parent, creation
 * function, methods, properties, signals and integer constants. A type has to be added before
 * anything is bound to it, and its parent before it, because the record links to the parent by
 * pointer at that moment. Lookups by name start at the asked type's record and mostly climb that
 * link until a level answers, so an entry in a subclass hides the same name in an ancestor. Adding
 * a type or binding a method raises a generation counter, which retires the method lookups that
 * each thread remembers.
 */
#include "core/object_type_db.h"

#include "core/core_string_names.h"

#include "core/print_string.h"

// Locks `lock` for the enclosing scope; a null lock (before init, after
// cleanup) locks nothing. The global lock is taken first: registration holds
// it while it takes this one, and reports made under this one (and the
// names made under it) take it too, so the order is always global lock,
// then this one, and no two threads can wait on each other.
class OTDBLockScope {
	// Copied once at construction, so both ends of the scope agree on whether anything was locked,
	// whatever happens to the static pointer in between.
	Mutex *m;

public:
	explicit OTDBLockScope(Mutex *p_mutex) :
			m(p_mutex) {
		if (m) {
			_global_lock();
			m->lock();
		}
	}
	~OTDBLockScope() {
		if (m) {
			m->unlock();
			_global_unlock();
		}
	}
};

// Expands to a named local, so it fits once per block and holds until that block ends. Inside
// ObjectTypeDB's functions `lock` resolves to the static member.
#define OTDB_LOCK OTDBLockScope _otdb_lock(lock)

Mutex *ObjectTypeDB::lock = nullptr;
// Counts the changes that can make a remembered method lookup stale. New code that adds, replaces
// or frees a bind has to raise it too, or get_method may hand out an old pointer.
std::atomic<uint64_t> ObjectTypeDB::generation{ 1 };
// Holds the records by value, while inherits_ptr points from one record into another. The links
// therefore depend on a record keeping its address as the map grows.
HashMap<StringName, ObjectTypeDB::TypeInfo, StringNameHasher> ObjectTypeDB::types;
HashMap<StringName, StringName, StringNameHasher> ObjectTypeDB::resource_base_extensions;
// Maps a type name to the type to use in its place when the name itself cannot be created. It is
// read by instance and is_type_enabled.
HashMap<StringName, StringName, StringNameHasher> ObjectTypeDB::compat_types;

MethodDefinition::MethodDefinition(const char *p_name) :
		name(StaticCString::create(p_name)) {}

MethodDefinition _MD(const char *p_name) {
	MethodDefinition md;
	md.name = StringName(StaticCString::create(p_name));
	return md;
}

void ObjectTypeDB::init() {
	// Some methods take the lock again while they hold it, as is_type does through
	// type_inherits_from, so the mutex has to let its owning thread lock it more than once.
	lock = Mutex::create(true);
}

// The registry owns the binds, and the method maps hold only pointers, so each bind is deleted
// before the maps are cleared. The lock goes first, which means no other thread may still be using
// the registry at this point.
void ObjectTypeDB::cleanup() {
	if (lock) {
		memdelete(lock);
		lock = nullptr; // later lookups run unlocked instead of on freed memory
	}

	const StringName *k = nullptr;
	while ((k = types.next(k))) {
		TypeInfo &ti = types[*k];
		const StringName *m = nullptr;
		while ((m = ti.method_map.next(m)))
			memdelete(ti.method_map[*m]);
	}
	types.clear();
	resource_base_extensions.clear();
	compat_types.clear();
	generation.fetch_add(1, std::memory_order_acq_rel); // remembered binds are freed
	_type_db_filling++;
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void ObjectTypeDB::_add_type2(const StringName &p_type, const StringName &p_inherits, bool p_overrides_call) {
	OTDB_LOCK;

	StringName name = p_type;
	// CHECK_COND leaves the function when its condition is true, so a name registered twice keeps
	// its first record, with everything already bound to it.
	CHECK_COND(types.has(name));

	types[name] = TypeInfo();
	TypeInfo &ti = types[name];
	ti.name = name;
	ti.inherits = p_inherits;
	ti.overrides_call = p_overrides_call;

	// Raised before the parent check, so the early return below cannot skip it.
	generation.fetch_add(1, std::memory_order_acq_rel);
	// An empty parent name marks a root type, where every climb through inherits_ptr ends.
	if (ti.inherits) {
		CHECK_COND(!types.has(ti.inherits)); // the record stays, without a parent record
		ti.inherits_ptr = &types[ti.inherits];
	} else {
		ti.inherits_ptr = nullptr;
	}
}

// A type without a creation function can be looked up and inherited from, but can_instance answers
// false for it and instance turns to its fallback.
void ObjectTypeDB::_set_creation_func(const StringName &p_type, Object *(*p_func)()) {
	TypeInfo *t = types.getptr(p_type);
	CHECK_COND(!t);
	t->creation_func = p_func;
}

// Takes over p_bind: when the type is unknown or the method is already bound, the bind is deleted
// and null returned, so the caller must go on with the result and not with the pointer it passed.
// The name may carry a return type after a colon: `get_pos:Vector2` is registered as `get_pos`
// with return type `Vector2`.
MethodBind *ObjectTypeDB::bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const MethodDefinition &method_name,
		const Variant **p_defs, int p_defcount) {
	StringName mdname = method_name.name;
	StringName rettype;
	String full = mdname;
	if (full.find(":") != -1) {
		mdname = full.get_slice(":", 0);
		rettype = full.get_slice(":", 1);
	}

	OTDB_LOCK;
	CHECK_COND_V(!p_bind, __null);
	p_bind->set_name(mdname);

	// The owning type comes from the bind itself, so that type has to be registered before its
	// methods.
	String instance_type = p_bind->get_instance_type();

	TypeInfo *type = types.getptr(instance_type);
	if (!type) {
		print_line("couldn't bind method " + String(mdname) + " for instance: " + instance_type);
		memdelete(p_bind);
		CHECK_COND_V(!type, __null);
	}

	if (type->method_map.has(mdname)) {
		memdelete(p_bind);
		// Only the class itself is searched: a subclass may shadow a method
		// of its ancestor.
		EXPLAIN("Method already bound: " + instance_type + "::" + String(mdname));
		FAIL_NOW_V(__null);
	}

	p_bind->set_argument_names(method_name.args);
	p_bind->set_return_type(rettype);

	// The list keeps the order of binding, which the hash map does not. Both must gain the name
	// together, because get_method_list walks the list and fetches each bind from the map.
	type->method_order.push_back(mdname);
	type->method_map[mdname] = p_bind;
	generation.fetch_add(1, std::memory_order_acq_rel);

	// The defaults are stored reversed: p_defs of {a, b, c} gives defvals of {c, b, a}, so index 0
	// is always the default of the last argument.
	Vector<Variant> defvals;
	defvals.resize(p_defcount);
	for (int i = 0; i < p_defcount; i++)
		defvals[i] = *p_defs[p_defcount - i - 1]; // last argument first
	p_bind->set_default_arguments(defvals);
	p_bind->set_hint_flags(p_flags);

	return p_bind;
}

// Does the same job for a name and defaults that are already prepared: the name is not split at a
// colon, and the defaults are passed on in the order given. Ownership is as in bind_methodfi, so a
// null result means p_bind has been deleted.
MethodBind *ObjectTypeDB::_bind_native_method_register(MethodBind *p_bind, const StringName &p_name,
		const Vector<Variant> &p_default_args) {
	p_bind->set_name(p_name);
	p_bind->set_default_arguments(p_default_args);

	String rettype;
	String instance_type = p_bind->get_instance_type();
	TypeInfo *type = types.getptr(instance_type);
	if (!type) {
		memdelete(p_bind);
		CHECK_COND_V(!type, __null);
	}
	if (type->method_map.has(p_name)) {
		memdelete(p_bind);
		EXPLAIN("Method already bound: " + instance_type + "::" + String(p_name));
		FAIL_NOW_V(__null);
	}
	type->method_map[p_name] = p_bind;
	type->method_order.push_back(p_name);
	generation.fetch_add(1, std::memory_order_acq_rel);
	return p_bind;
}

// Looks only at the type's own methods, so an inherited method has to be reached through the type
// that bound it.
void ObjectTypeDB::set_method_flags(StringName p_type, StringName p_method, int p_flags) {
	TypeInfo *type = types.getptr(p_type);
	TypeInfo *check = type;
	CHECK_COND(!check);
	CHECK_COND(!check->method_map.has(p_method));
	check->method_map[p_method]->set_hint_flags(p_flags);
}

// Stores a description only. There is no bind behind it, so get_method and has_method do not find
// it, while the method lists do show it.
void ObjectTypeDB::add_virtual_method(const StringName &p_type, const MethodInfo &p_method, bool p_virtual) {
	CHECK_COND(!types.has(p_type));
	// Copied because the flag below has to be added and the argument is const.
	MethodInfo mi = p_method;
	if (p_virtual)
		mi.flags |= METHOD_FLAG_OVERRIDABLE;
	types[p_type].virtual_methods.push_back(mi);
}

void ObjectTypeDB::bind_integer_constant(const StringName &p_type, const StringName &p_name, int p_constant) {
	OTDB_LOCK;
	TypeInfo *type = types.getptr(p_type);
	CHECK_COND(!type);
	// A repeated name keeps its first value. Only this type is checked, so a subclass may give an
	// ancestor's constant a value of its own.
	if (type->constant_map.has(p_name)) {
		FAIL_NOW();
	}
	type->constant_map[p_name] = p_constant;
	type->constant_order.push_back(p_name);
}

void ObjectTypeDB::add_signal(StringName p_type, const MethodInfo &p_signal) {
	TypeInfo *type = types.getptr(p_type);
	CHECK_COND(!type);

	StringName sname = p_signal.name;
	// Unlike methods and constants, a signal may not reuse a name from any ancestor. The check
	// sees only what is registered so far, so ancestors have to add their signals first.
	for (TypeInfo *check = type; check; check = check->inherits_ptr) {
		if (check->signal_map.has(sname)) {
			EXPLAIN("Type " + String(p_type) + " already has signal: " + String(sname));
			FAIL_NOW();
		}
	}
	type->signal_map[sname] = p_signal;
}

// Registers a property together with its accessors, which must already be bound on the type or an
// ancestor because they are looked up here. An empty setter makes the property read-only and an
// empty getter makes it write-only. A p_index of zero or more lets several properties share one
// pair of accessors, told apart by that number.
void ObjectTypeDB::add_property(StringName p_type, const PropertyInfo &p_pinfo, const StringName &p_setter,
		const StringName &p_getter, int p_index) {
	TypeInfo *type = types.getptr(p_type);
	CHECK_COND(!type);

	MethodBind *mb_set = nullptr;
	if (p_setter) {
		mb_set = get_method(p_type, p_setter);
		if (!mb_set) {
			EXPLAIN("Invalid Setter: " + String(p_type) + "::" + String(p_setter) + " for property: " + p_pinfo.name);
			CHECK_COND(!mb_set);
		}
		// A setter takes the value, preceded by the index if there is one: p_index -1 expects 1
		// argument, p_index 2 expects 2. The getter below expects one fewer in each case, 0 and 1.
		int exp_args = 1 + (p_index >= 0 ? 1 : 0);
		if (mb_set->get_argument_count() != exp_args) {
			EXPLAIN("Invalid Function for Setter: " + String(p_type) + "::" + String(p_setter) + " for property: " + p_pinfo.name);
			FAIL_NOW();
		}
	}

	if (p_getter) {
		MethodBind *mb_get = get_method(p_type, p_getter);
		if (!mb_get) {
			EXPLAIN("Invalid Getter: " + String(p_type) + "::" + String(p_getter) + " for property: " + p_pinfo.name);
			CHECK_COND(!mb_get);
		}
		int exp_args = 0 + (p_index >= 0 ? 1 : 0);
		if (mb_get->get_argument_count() != exp_args) {
			EXPLAIN("Invalid Function for Getter: " + String(p_type) + "::" + String(p_getter) + " for property: " + p_pinfo.name);
			FAIL_NOW();
		}
	}

	// Only the type's own properties are checked, so a subclass may redefine an ancestor's
	// property and hide it.
	if (type->property_setget.has(p_pinfo.name)) {
		EXPLAIN("Object already has property: " + String(p_type));
		FAIL_NOW();
	}

	type->property_list.push_back(p_pinfo);

	PropertySetGet psg;
	psg.setter = p_setter;
	psg.getter = p_getter;
	// The setter's bind is kept for direct calls, so a method bound under the same name in a
	// subclass does not replace it. The getter is kept by name only and is resolved at each read.
	psg._setptr = mb_set;
	psg.index = p_index;
	type->property_setget[p_pinfo.name] = psg;
}

// Disabling stops creation and drops the type's own methods from get_method_list. Lookups through
// get_method still find them.
void ObjectTypeDB::set_type_enabled(StringName p_type, bool p_enable) {
	CHECK_COND(!types.has(p_type));
	types[p_type].disabled = !p_enable;
}

void ObjectTypeDB::add_resource_base_extension(const StringName &p_extension, const StringName &p_type) {
	if (resource_base_extensions.has(p_extension))
		return; // the first owner stays
	resource_base_extensions[p_extension] = p_type;
}

// A later call for the same p_type replaces the fallback. The fallback is not checked here, so it
// may be registered afterwards.
void ObjectTypeDB::add_compatibility_type(const StringName &p_type, const StringName &p_fallback) {
	compat_types[p_type] = p_fallback;
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

bool ObjectTypeDB::type_exists(const StringName &p_type) {
	OTDB_LOCK;
	return types.has(p_type);
}

// An empty result means either a root type or an unknown one, and only the unknown one is
// reported.
StringName ObjectTypeDB::type_inherits_from(const StringName &p_type) {
	OTDB_LOCK;
	TypeInfo *ti = types.getptr(p_type);
	if (!ti) {
		// Written out: an empty StringName made from "" would report itself.
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !ti ' is true. returned: \"\"");
		return StringName();
	}
	return ti->inherits;
}

// Climbs by name, and a type counts as its own kind. The comparison comes before the lookup, so a
// name equal to p_inherits gives true even if it was never registered. With B inheriting from A,
// is_type(B, A) compares B, moves to A and returns true, while is_type(A, B) reaches the empty
// parent name and returns false.
bool ObjectTypeDB::is_type(const StringName &p_type, const StringName &p_inherits) {
	OTDB_LOCK;
	StringName inherits = p_type;
	while (inherits.operator String().length()) {
		if (inherits == p_inherits)
			return true;
		inherits = type_inherits_from(inherits);
	}
	return false;
}

void ObjectTypeDB::get_type_list(List<StringName> *p_types) {
	OTDB_LOCK;
	const StringName *k = nullptr;
	while ((k = types.next(k)))
		p_types->push_back(*k);
	// The map has no useful order of its own. The whole list is sorted, including whatever the
	// caller had already put in it.
	p_types->sort();
}

void ObjectTypeDB::get_inheriters_from(const StringName &p_type, List<StringName> *p_types) {
	OTDB_LOCK;
	const StringName *k = nullptr;
	while ((k = types.next(k))) {
		// The type itself is left out, since is_type would count it. Indirect descendants are
		// included.
		if (*k != p_type && is_type(*k, p_type))
			p_types->push_back(*k);
	}
}

// Judges the type's own record only and does not consult compat_types, as instance does.
bool ObjectTypeDB::can_instance(const StringName &p_type) {
	OTDB_LOCK;
	TypeInfo *ti = types.getptr(p_type);
	CHECK_COND_V(!ti, false);
	return (!ti->disabled && ti->creation_func != nullptr);
}

Object *ObjectTypeDB::instance(const StringName &p_type) {
	TypeInfo *ti;
	{
		OTDB_LOCK;
		ti = types.getptr(p_type);
		// The fallback replaces the record as a whole, and only one step is taken: a fallback of
		// the fallback is not followed. If the fallback is not registered, ti becomes null and is
		// reported below.
		if (!ti || ti->disabled || !ti->creation_func) {
			if (compat_types.has(p_type))
				ti = types.getptr(compat_types[p_type]);
		}
	}
	// Reports and the constructor run outside the database lock: reporting
	// takes the global lock, which registration holds while it takes this
	// one, so holding this one there could deadlock.
	CHECK_COND_V(!ti, __null);
	// These checks apply to whichever record was chosen above, so a disabled fallback is refused
	// as well.
	CHECK_COND_V(ti->disabled, __null);
	CHECK_COND_V(!ti->creation_func, __null);
	return ti->creation_func();
}

bool ObjectTypeDB::is_type_enabled(StringName p_type) {
	TypeInfo *ti = types.getptr(p_type);
	// A type that is merely disabled does not turn to its fallback here, so it answers false.
	if (!ti || !ti->creation_func) {
		if (compat_types.has(p_type))
			ti = types.getptr(compat_types[p_type]);
	}
	CHECK_COND_V(!ti, false);
	return !ti->disabled;
}

namespace {

// One remembered answer of get_method. The two names are kept by address
// only, which is sound while the generation holds: a remembered bind was found
// under those very names, so the class record and the method map keep both
// names alive until the next change of generation.
struct MethodCacheEntry {
	const void *type = nullptr;
	const void *method = nullptr;
	uint64_t generation = 0; // 0 never matches: the counter starts at 1
	MethodBind *bind = nullptr;
};

constexpr int METHOD_CACHE_BITS = 8;
// Each thread has its own table of 256 slots, so a hit needs no lock, and the generation counter
// is the only shared state it reads.
thread_local MethodCacheEntry method_cache[1 << METHOD_CACHE_BITS];

// Mixes the two addresses into 64 bits and keeps the top 8, a shift by 56 that gives an index from
// 0 to 255. Different pairs can land in one slot, where the newer answer overwrites the older, so
// the caller must compare both addresses before using an entry.
inline MethodCacheEntry &_method_cache_entry(const void *p_type, const void *p_method) {
	uint64_t key = (uint64_t)(uintptr_t)p_type * 0x9E3779B97F4A7C15ull ^ (uint64_t)(uintptr_t)p_method;
	key *= 0xBF58476D1CE4E5B9ull;
	return method_cache[key >> (64 - METHOD_CACHE_BITS)];
}

} // namespace

// Returns the nearest bind up the parent chain, or null without a report when no level has the
// name. The registry keeps ownership of the bind. Names are compared by the address of their
// shared data, which is equal for equal names.
MethodBind *ObjectTypeDB::get_method(const StringName &p_type, const StringName &p_name) {
	const void *type_id = p_type.data_unique_pointer();
	const void *method_id = p_name.data_unique_pointer();
	MethodCacheEntry &entry = _method_cache_entry(type_id, method_id);
	if (entry.type == type_id && entry.method == method_id && entry.generation == get_generation())
		return entry.bind;

	OTDB_LOCK;
	// Read under the lock: no registration can slip in between this and the
	// walk below.
	uint64_t gen = get_generation();
	TypeInfo *type = types.getptr(p_type);
	while (type) {
		MethodBind **method = type->method_map.getptr(p_name);
		if (method && *method) {
			// Only answers found are remembered: a name that is missing may be
			// released and its address reused for another.
			entry.type = type_id;
			entry.method = method_id;
			entry.generation = gen;
			entry.bind = *method;
			return *method;
		}
		type = type->inherits_ptr;
	}
	return nullptr;
}

// An unknown type counts as overriding, so the find_*_access functions promise nothing about it.
bool ObjectTypeDB::overrides_call(const StringName &p_type) {
	OTDB_LOCK;
	TypeInfo *type = types.getptr(p_type);
	return !type || type->overrides_call;
}

bool ObjectTypeDB::has_method(const StringName &p_type, const StringName &p_method, bool p_no_inheritance) {
	TypeInfo *type = types.getptr(p_type);
	while (type) {
		if (type->method_map.has(p_method))
			return true;
		// Stops after the first level, so only the type's own methods count.
		if (p_no_inheritance)
			return false;
		type = type->inherits_ptr;
	}
	return false;
}

// Lists the nearest type first and does not merge levels, so a method that shadows an ancestor's
// appears once for each of them. A disabled type adds nothing itself, but its ancestors still do.
void ObjectTypeDB::get_method_list(const StringName &p_type, List<MethodInfo> *p_methods, bool p_no_inheritance) {
	OTDB_LOCK;
	TypeInfo *type = types.getptr(p_type);
	while (type) {
		if (type->disabled) {
			if (p_no_inheritance)
				break;
			// The step up has to come before `continue`, which skips the one at the end of the
			// loop; without it the loop would never leave a disabled type.
			type = type->inherits_ptr;
			continue;
		}

		for (List<MethodInfo>::Element *E = type->virtual_methods.front(); E; E = E->next())
			p_methods->push_back(E->get());

		for (List<StringName>::Element *E = type->method_order.front(); E; E = E->next()) {
			MethodBind *method = type->method_map.get(E->get());
			MethodInfo minfo;
			minfo.name = E->get();
			minfo.id = method->get_method_id();
			for (int i = 0; i < method->get_argument_count(); i++)
				minfo.arguments.push_back(method->get_argument_info(i));
			// Index -1 stands for the return value. When its type is NIL, return_val keeps its
			// default.
			if (method->get_argument_type(-1) != Variant::NIL)
				minfo.return_val = method->get_argument_info(-1);
			minfo.flags = method->get_hint_flags();
			if (method->is_const())
				minfo.flags |= METHOD_FLAG_CONST;
			p_methods->push_back(minfo);
		}

		if (p_no_inheritance)
			break;
		type = type->inherits_ptr;
	}
}

// Unlike get_method_list, this includes the virtual methods of disabled types.
void ObjectTypeDB::get_virtual_methods(const StringName &p_type, List<MethodInfo> *p_methods, bool p_no_inheritance) {
	CHECK_COND(!types.has(p_type));
	TypeInfo *type = types.getptr(p_type);
	while (type) {
		for (List<MethodInfo>::Element *E = type->virtual_methods.front(); E; E = E->next())
			p_methods->push_back(E->get());
		if (p_no_inheritance)
			return;
		type = type->inherits_ptr;
	}
}

// A result of 0 can be a real constant or a miss, and p_success tells the two apart. It may be
// null if the caller does not need to know.
int ObjectTypeDB::get_integer_constant(const StringName &p_type, const StringName &p_name, bool *p_success) {
	OTDB_LOCK;
	TypeInfo *type = types.getptr(p_type);
	while (type) {
		int *constant = type->constant_map.getptr(p_name);
		if (constant) {
			if (p_success)
				*p_success = true;
			return *constant;
		}
		type = type->inherits_ptr;
	}
	if (p_success)
		*p_success = false;
	return 0;
}

void ObjectTypeDB::get_integer_constant_list(const StringName &p_type, List<String> *p_constants, bool p_no_inheritance) {
	OTDB_LOCK;
	TypeInfo *type = types.getptr(p_type);
	while (type) {
		for (List<StringName>::Element *E = type->constant_order.front(); E; E = E->next())
			p_constants->push_back(E->get());
		if (p_no_inheritance)
			break;
		type = type->inherits_ptr;
	}
}

bool ObjectTypeDB::has_signal(const StringName &p_type, const StringName &p_signal) {
	TypeInfo *type = types.getptr(p_type);
	for (TypeInfo *check = type; check; check = check->inherits_ptr) {
		if (check->signal_map.has(p_signal))
			return true;
	}
	return false;
}

// An unknown type is reported here, while has_signal just answers false. Within a level the order
// is that of the hash map, not of registration.
void ObjectTypeDB::get_signal_list(const StringName &p_type, List<MethodInfo> *p_signals, bool p_no_inheritance) {
	TypeInfo *type = types.getptr(p_type);
	CHECK_COND(!type);
	for (TypeInfo *check = type; check; check = check->inherits_ptr) {
		const StringName *S = nullptr;
		while ((S = check->signal_map.next(S)))
			p_signals->push_back(check->signal_map[*S]);
		if (p_no_inheritance)
			return;
	}
}

// An unknown type leaves the list as it was. A property redefined in a subclass is listed at both
// levels, the nearest first.
void ObjectTypeDB::get_property_list(const StringName &p_type, List<PropertyInfo> *p_list, bool p_no_inheritance) {
	TypeInfo *type = types.getptr(p_type);
	for (TypeInfo *check = type; check; check = check->inherits_ptr) {
		for (List<PropertyInfo>::Element *E = check->property_list.front(); E; E = E->next())
			p_list->push_back(E->get());
		if (p_no_inheritance)
			return;
	}
}

// Returns whether the property was found, not whether the setter accepted the value. The nearest
// level that declares the property decides, even when it is read-only there and writable in an
// ancestor. p_object must not be null.
bool ObjectTypeDB::set_property(Object *p_object, const StringName &p_property, const Variant &p_value) {
	TypeInfo *type = types.getptr(p_object->get_type_name());
	for (TypeInfo *check = type; check; check = check->inherits_ptr) {
		const PropertySetGet *psg = check->property_setget.getptr(p_property);
		if (!psg)
			continue;
		if (!psg->setter)
			return true; // a read-only property accepts the write silently

		Variant::CallError ce;
		if (psg->index >= 0) {
			Variant index = psg->index;
			// The index goes before the value: with index 2 the setter receives (2, value).
			const Variant *arg[2] = { &index, &p_value };
			if (psg->_setptr)
				psg->_setptr->call(p_object, arg, 2, ce);
			else
				p_object->call(psg->setter, arg, 2, ce);
		} else {
			const Variant *arg[1] = { &p_value };
			if (psg->_setptr)
				psg->_setptr->call(p_object, arg, 1, ce);
			else
				p_object->call(psg->setter, arg, 1, ce);
		}
		return true;
	}
	return false;
}

// Each level is searched for a property first and then for a constant, so a constant in a subclass
// wins over a property of the same name in an ancestor. On false, r_value is untouched.
bool ObjectTypeDB::get_property(Object *p_object, const StringName &p_property, Variant &r_value) {
	TypeInfo *type = types.getptr(p_object->get_type_name());
	for (TypeInfo *check = type; check; check = check->inherits_ptr) {
		const PropertySetGet *psg = check->property_setget.getptr(p_property);
		if (psg) {
			if (!psg->getter)
				return true; // write-only: the result stays untouched
			// The getter's result handed over, not copied: a copy of a
			// counted value (a String's text) is a count taken and dropped.
			Variant::CallError ce;
			if (psg->index >= 0) {
				Variant index = psg->index;
				const Variant *arg[1] = { &index };
				// The getter is called by name through the object, so an object that handles call
				// itself can answer in its own way.
				Variant got = p_object->call(psg->getter, arg, 1, ce);
				swap(r_value, got);
			} else {
				Variant got = p_object->call(psg->getter, nullptr, 0, ce);
				swap(r_value, got);
			}
			return true;
		}
		const int *c = check->constant_map.getptr(p_property);
		if (c) {
			r_value = *c; // integer constants read like read-only properties
			return true;
		}
	}
	return false;
}

// Works out in advance what get_property would do for objects of this type, so the two walks have
// to be kept in step. `access` is returned untouched where nothing can be settled beforehand: a
// type that overrides call, a getter named free_func, or an unknown property.
ObjectTypeDB::PropertyAccess ObjectTypeDB::find_get_access(const StringName &p_type, const StringName &p_property) {
	PropertyAccess access;
	if (overrides_call(p_type))
		return access;
	// The same walk as get_property's, level by level.
	for (TypeInfo *check = types.getptr(p_type); check; check = check->inherits_ptr) {
		const PropertySetGet *psg = check->property_setget.getptr(p_property);
		if (psg) {
			if (!psg->getter) {
				access.kind = PropertyAccess::SILENT;
				return access;
			}
			if (psg->getter == CoreStringNames::singleton->free_func)
				return access; // Object::call answers that name itself
			// The search starts at p_type rather than at the level that declared the property, so
			// a getter shadowed in a subclass resolves to the subclass's method.
			access.bind = get_method(p_type, psg->getter);
			access.kind = access.bind ? PropertyAccess::CALL : PropertyAccess::SILENT;
			access.index = psg->index;
			return access;
		}
		const int *c = check->constant_map.getptr(p_property);
		if (c) {
			access.kind = PropertyAccess::CONSTANT;
			access.constant = *c;
			return access;
		}
	}
	return access;
}

ObjectTypeDB::PropertyAccess ObjectTypeDB::find_set_access(const StringName &p_type, const StringName &p_property) {
	PropertyAccess access;
	if (overrides_call(p_type))
		return access;
	// The same walk as set_property's.
	for (TypeInfo *check = types.getptr(p_type); check; check = check->inherits_ptr) {
		const PropertySetGet *psg = check->property_setget.getptr(p_property);
		if (!psg)
			continue;
		if (!psg->setter) {
			access.kind = PropertyAccess::SILENT;
			return access;
		}
		// The exception matters only for a setter called by name. With a stored bind, set_property
		// does not go through Object::call at all.
		if (!psg->_setptr && psg->setter == CoreStringNames::singleton->free_func)
			return access;
		access.bind = psg->_setptr ? psg->_setptr : get_method(p_type, psg->setter);
		// Records that set_property would reach this setter through the object's call instead of
		// through a stored bind.
		access.by_name = !psg->_setptr;
		access.kind = access.bind ? PropertyAccess::CALL : PropertyAccess::SILENT;
		access.index = psg->index;
		return access;
	}
	return access;
}

bool ObjectTypeDB::get_setter_and_type_for_property(const StringName &p_type, const StringName &p_prop,
		StringName &r_class, StringName &r_setter) {
	TypeInfo *type = types.getptr(p_type);
	for (TypeInfo *check = type; check; check = check->inherits_ptr) {
		const PropertySetGet *psg = check->property_setget.getptr(p_prop);
		if (psg) {
			// Gives the type that declares the property, which may be an ancestor of p_type. The
			// setter can be empty although the result is true, when the property is read-only.
			r_class = check->name;
			r_setter = psg->setter;
			return true;
		}
	}
	return false;
}

// Reads the type's own record only; an ancestor's category is not used in its place.
StringName ObjectTypeDB::get_category(const StringName &p_node) {
	CHECK_COND_V(!types.has(p_node), StringName());
	return types[p_node].category;
}

void ObjectTypeDB::get_resource_base_extensions(List<String> *p_extensions) {
	const StringName *K = nullptr;
	while ((K = resource_base_extensions.next(K)))
		p_extensions->push_back(*K);
}

void ObjectTypeDB::get_extensions_for_type(const StringName &p_type, List<String> *p_extensions) {
	const StringName *K = nullptr;
	while ((K = resource_base_extensions.next(K))) {
		StringName cmp = resource_base_extensions[*K];
		// An extension is listed when its type is p_type or descends from it. If B inherits from A
		// and an extension belongs to B, asking for A lists it, while asking for a subclass of B
		// does not.
		if (is_type(cmp, p_type))
			p_extensions->push_back(*K);
	}
}
