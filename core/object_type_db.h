#ifndef ORVANE_CORE_OBJECT_TYPE_DB_H
#define ORVANE_CORE_OBJECT_TYPE_DB_H

// ObjectTypeDB: the reflective class database.
//
// One record (TypeInfo) per registered class: its parent, its own bound
// methods, integer constants, signals, properties with their accessors, the
// methods scripts may implement, whether it may be instanced and how. Members
// are stored only in the class that declares them; inherited members are
// found by walking the parent records up to the root, never copied, so a
// subclass's member of the same name shadows its ancestor's in every walk.
//
// `types` owns the records and each record owns its binds. A record stays at
// one address from its insertion until cleanup (the hash map allocates each
// entry by itself), so the parent pointers may point into the map.
//
// Locking: `lock` (recursive) is held by registration and by the lookups
// listed in the .cpp; `instance` releases it before the constructor runs.
// Before init() the lock is null and those operations run unlocked.
//
// Method lookups by (class, method) are remembered per thread (get_method):
// every call by name asks, and most ask the same few pairs again. `generation`
// changes whenever an answer could change (a class or method registered, the
// database cleared), which makes every remembered answer stale at once.

#include "core/method_bind.h"
#include "core/object.h"
#include "core/os/mutex.h"

#include <atomic>
#include <type_traits>

// The name and argument names of a registration; "name:Class" gives a class
// hint. Made from static texts without copying them.
struct MethodDefinition {
	StringName name;
	Vector<StringName> args;
	MethodDefinition() {}
	MethodDefinition(const char *p_name);
	MethodDefinition(const StringName &p_name) :
			name(p_name) {}
};

MethodDefinition _MD(const char *p_name);
template <class... A>
MethodDefinition _MD(const char *p_name, A... p_args) {
	static_assert(sizeof...(A) <= 10, "_MD takes at most ten argument names");
	MethodDefinition md = _MD(p_name);
	const char *names[] = { p_args... };
	for (const char *n : names)
		md.args.push_back(StringName(StaticCString::create(n)));
	return md;
}

// Default argument values are written as DEFVAL(value) after the member.
#define DEFVAL(m_defval) (Variant(m_defval))

class ObjectTypeDB {
public:
	struct PropertySetGet {
		int index = -1; // -1 for a plain property, else the accessors' first argument
		StringName setter;
		StringName getter;
		MethodBind *_setptr = nullptr; // the setter found at registration
	};

	struct TypeInfo {
		TypeInfo *inherits_ptr = nullptr;
		HashMap<StringName, MethodBind *, StringNameHasher> method_map;
		HashMap<StringName, int, StringNameHasher> constant_map;
		HashMap<StringName, MethodInfo, StringNameHasher> signal_map;
		List<PropertyInfo> property_list;
		List<StringName> constant_order;
		List<StringName> method_order;
		List<MethodInfo> virtual_methods;
		StringName category;
		HashMap<StringName, PropertySetGet, StringNameHasher> property_setget;
		StringName inherits;
		StringName name;
		bool disabled = false;
		// The class or an ancestor declares its own Object::call, so a call
		// by name must go through it rather than straight to a bind.
		bool overrides_call = false;
		Object *(*creation_func)() = nullptr;
	};

	template <class T>
	static Object *creator() {
		return memnew(T);
	}

	template <class T>
	static Object *_create_ptr_func() {
		return T::create();
	}

private:
	static Mutex *lock;
	static std::atomic<uint64_t> generation;
	static HashMap<StringName, TypeInfo, StringNameHasher> types;
	static HashMap<StringName, StringName, StringNameHasher> resource_base_extensions;
	static HashMap<StringName, StringName, StringNameHasher> compat_types;

	static MethodBind *_bind_native_method_register(MethodBind *p_bind, const StringName &p_name,
			const Vector<Variant> &p_default_args);
	static void _set_creation_func(const StringName &p_type, Object *(*p_func)());
	static TypeInfo *_get_type(const StringName &p_type) { return types.getptr(p_type); }

public:
	static void init();
	static void cleanup();

	static void _add_type2(const StringName &p_type, const StringName &p_inherits, bool p_overrides_call = false);

private:
	// Deduces the class whose declaration `&T::call` names among the
	// overloads: the nearest class that declares the virtual dynamic call.
	template <class C>
	static C *_call_declared_in(Variant (C::*)(const StringName &, const Variant **, int, Variant::CallError &));

public:
	template <class T>
	static void _add_type() {
		using Declarer = std::remove_pointer_t<decltype(_call_declared_in(&T::call))>;
		_add_type2(T::get_type_static(), T::get_parent_type_static(), !std::is_same_v<Declarer, Object>);
	}

	template <class T>
	static void register_type() {
		_global_lock();
		T::initialize_type();
		TypeInfo *t = _get_type(T::get_type_static());
		if (!t) {
			_global_unlock();
			CHECK_COND(!t);
		}
		t->creation_func = &creator<T>;
		T::register_custom_data_to_otdb();
		_global_unlock();
	}

	template <class T>
	static void register_virtual_type() {
		_global_lock();
		T::initialize_type();
		_global_unlock();
	}

	template <class T>
	static void register_create_type() {
		_global_lock();
		T::initialize_type();
		TypeInfo *t = _get_type(T::get_type_static());
		if (!t) {
			_global_unlock();
			CHECK_COND(!t);
		}
		t->creation_func = &_create_ptr_func<T>;
		T::register_custom_data_to_otdb();
		_global_unlock();
	}

	static MethodBind *bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const MethodDefinition &p_definition,
			const Variant **p_defs, int p_defcount);

	template <class M, class... D>
	static MethodBind *bind_method(const MethodDefinition &p_definition, M p_method, const D &...p_defaults) {
		MethodBind *bind = create_method_bind(p_method);
		if constexpr (sizeof...(D) == 0)
			return bind_methodfi(METHOD_FLAGS_DEFAULT, bind, p_definition, nullptr, 0);
		else
			return _bind_method_defaults(bind, p_definition, Variant(p_defaults)...);
	}

private:
	// The defaults' part of bind_method, shared by every bind with as many
	// defaults.
	template <class... D>
	static MethodBind *_bind_method_defaults(MethodBind *p_bind, const MethodDefinition &p_definition, const D &...p_defaults) {
		const Variant *ptrs[] = { &p_defaults... };
		return bind_methodfi(METHOD_FLAGS_DEFAULT, p_bind, p_definition, ptrs, (int)sizeof...(D));
	}

public:

	template <class T>
	static MethodBind *bind_native_method(uint32_t p_flags, const StringName &p_name,
			Variant (T::*p_method)(const Variant **, int, Variant::CallError &), const MethodInfo &p_info = MethodInfo(),
			const Vector<Variant> &p_default_args = Vector<Variant>()) {
		_global_lock();
		MethodBindNative<T> *bind = memnew(MethodBindNative<T>);
		bind->set_method(p_method);
		bind->set_method_info(p_info);
		MethodBind *ret = _bind_native_method_register(bind, p_name, p_default_args);
		_global_unlock();
		return ret;
	}

	static void set_method_flags(StringName p_type, StringName p_method, int p_flags);
	static void add_virtual_method(const StringName &p_type, const MethodInfo &p_method, bool p_virtual = true);
	static void bind_integer_constant(const StringName &p_type, const StringName &p_name, int p_constant);
	static void add_signal(StringName p_type, const MethodInfo &p_signal);
	static void add_property(StringName p_type, const PropertyInfo &p_pinfo, const StringName &p_setter,
			const StringName &p_getter, int p_index = -1);
	static void set_type_enabled(StringName p_type, bool p_enable);
	static void add_resource_base_extension(const StringName &p_extension, const StringName &p_type);
	static void add_compatibility_type(const StringName &p_type, const StringName &p_fallback);

	static bool type_exists(const StringName &p_type);
	static StringName type_inherits_from(const StringName &p_type);
	static bool is_type(const StringName &p_type, const StringName &p_inherits);
	static void get_type_list(List<StringName> *p_types);
	static void get_inheriters_from(const StringName &p_type, List<StringName> *p_types);
	static bool can_instance(const StringName &p_type);
	static Object *instance(const StringName &p_type);
	static bool is_type_enabled(StringName p_type);

	static MethodBind *get_method(const StringName &p_type, const StringName &p_name);
	// Bumped by every change that can alter what get_method answers.
	static uint64_t get_generation() { return generation.load(std::memory_order_acquire); }
	// Whether Object::call of this class is replaced (TypeInfo); true for a
	// class the database does not know, which must be called the long way.
	static bool overrides_call(const StringName &p_type);
	static bool has_method(const StringName &p_type, const StringName &p_method, bool p_no_inheritance = false);
	static void get_method_list(const StringName &p_type, List<MethodInfo> *p_methods, bool p_no_inheritance = false);
	static void get_virtual_methods(const StringName &p_type, List<MethodInfo> *p_methods, bool p_no_inheritance = false);

	static int get_integer_constant(const StringName &p_type, const StringName &p_name, bool *p_success = nullptr);
	static void get_integer_constant_list(const StringName &p_type, List<String> *p_constants, bool p_no_inheritance = false);

	static bool has_signal(const StringName &p_type, const StringName &p_signal);
	static void get_signal_list(const StringName &p_type, List<MethodInfo> *p_signals, bool p_no_inheritance = false);

	static void get_property_list(const StringName &p_type, List<PropertyInfo> *p_list, bool p_no_inheritance = false);
	static bool set_property(Object *p_object, const StringName &p_property, const Variant &p_value);
	static bool get_property(Object *p_object, const StringName &p_property, Variant &r_value);
	static bool get_setter_and_type_for_property(const StringName &p_type, const StringName &p_prop,
			StringName &r_class, StringName &r_setter);

	// What get_property / set_property would do for an object of p_type
	// without a script instance, found once so that a caller can keep it
	// while get_generation() stays: NONE when they would not find the
	// property, or when the class replaces Object::call (whose answer can
	// differ from call to call); SILENT when they find it and do nothing
	// (a write-only property read, a read-only one written); CONSTANT for an
	// integer constant read; CALL for an accessor, called as Object::call
	// would call it by name (see Object::call_unscripted) when `by_name`,
	// else straight (a setter found at registration), with the property's
	// index first when `index` is not -1. `bind` is null when no
	// method has the accessor's name: the call by name fails, and both
	// ignore its error, so that is SILENT too.
	struct PropertyAccess {
		enum Kind {
			NONE,
			SILENT,
			CONSTANT,
			CALL,
		};
		Kind kind = NONE;
		MethodBind *bind = nullptr;
		int index = -1;
		int constant = 0;
		bool by_name = true;
	};
	static PropertyAccess find_get_access(const StringName &p_type, const StringName &p_property);
	static PropertyAccess find_set_access(const StringName &p_type, const StringName &p_property);

	static StringName get_category(const StringName &p_node);
	static void get_resource_base_extensions(List<String> *p_extensions);
	static void get_extensions_for_type(const StringName &p_type, List<String> *p_extensions);
};

// Inside a class's _bind_methods: registers an integer constant of the class
// under the constant's own name.
#define BIND_CONSTANT(m_constant) \
	ObjectTypeDB::bind_integer_constant(get_type_static(), #m_constant, m_constant);

#endif // ORVANE_CORE_OBJECT_TYPE_DB_H
