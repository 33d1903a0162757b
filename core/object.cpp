#include "core/object.h"

#include "core/core_string_names.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/memory_pool_static.h"
#include "core/os/os.h"
#include "core/pair.h"
#include "core/print_string.h"
#include "core/resource.h"
#include "core/sanitizer_build.h"
#include "core/script_language.h"
#include "core/static_block_stash.h"
#include "core/translation.h"

#include <algorithm>
#include <new>
#ifdef ORVANE_ASAN
#include <sanitizer/asan_interface.h>
#endif
#include <atomic>
#include <thread>

// ---------------------------------------------------------------------------
// Property and method descriptions
// ---------------------------------------------------------------------------

Array convert_property_list(const List<PropertyInfo> *p_list) {
	Array va;
	for (const List<PropertyInfo>::Element *E = p_list->front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		Dictionary d;
		d["name"] = pi.name;
		d["type"] = (int)pi.type;
		d["hint"] = (int)pi.hint;
		d["hint_string"] = pi.hint_string;
		d["usage"] = (int)pi.usage;
		va.push_back(d);
	}
	return va;
}

MethodInfo &MethodInfo::operator=(const MethodInfo &p_other) {
	if (this == &p_other)
		return *this;
	name = p_other.name;
	arguments.clear();
	for (const List<PropertyInfo>::Element *E = p_other.arguments.front(); E; E = E->next())
		arguments.push_back(E->get());
	default_arguments = p_other.default_arguments;
	return_val = p_other.return_val;
	flags = p_other.flags;
	id = p_other.id;
	return *this;
}

// The dictionary form of a method or signal description, as scripts see it.
static Dictionary _method_info_to_dict(const MethodInfo &p_info) {
	Dictionary d;
	d["name"] = p_info.name;
	d["args"] = convert_property_list(&p_info.arguments);
	Array da;
	for (int i = 0; i < p_info.default_arguments.size(); i++)
		da.push_back(p_info.default_arguments[i]);
	d["default_args"] = da;
	d["flags"] = (int)p_info.flags;
	d["id"] = p_info.id;
	Dictionary r;
	r["type"] = (int)p_info.return_val.type;
	r["hint"] = (int)p_info.return_val.hint;
	r["hint_string"] = p_info.return_val.hint_string;
	d["return_type"] = r;
	return d;
}

// ---------------------------------------------------------------------------
// Connections
// ---------------------------------------------------------------------------

bool Object::Connection::operator<(const Connection &p_conn) const {
	if (source != p_conn.source)
		return (uintptr_t)source < (uintptr_t)p_conn.source;
	if (signal != p_conn.signal)
		return signal < p_conn.signal;
	if (target != p_conn.target)
		return (uintptr_t)target < (uintptr_t)p_conn.target;
	return method < p_conn.method;
}

Object::Connection::operator Variant() const {
	Dictionary d;
	d["source"] = Variant(source);
	d["signal"] = Variant(signal);
	d["target"] = Variant(target);
	d["method"] = Variant(method);
	d["flags"] = Variant(flags);
	d["binds"] = Variant(binds);
	return d;
}

Object::Connection::Connection(const Variant &p_variant) {
	Dictionary d = p_variant;
	if (d.has("source")) {
		Object *o = d["source"];
		source = o;
	}
	if (d.has("signal")) {
		StringName s = d["signal"];
		signal = s;
	}
	if (d.has("target")) {
		Object *o = d["target"];
		target = o;
	}
	if (d.has("method")) {
		StringName m = d["method"];
		method = m;
	}
	if (d.has("flags")) {
		uint32_t f = d["flags"];
		flags = f;
	}
	if (d.has("binds")) {
		Vector<Variant> b = d["binds"];
		binds = b;
	}
}

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

__thread uint32_t _object_thread_serial = 0;

uint32_t Object::_new_thread_serial() {
	static std::atomic<uint32_t> last{ 0 };
	uint32_t serial = last.fetch_add(1, std::memory_order_relaxed) + 1;
	if (serial == 0) {
		serial = last.fetch_add(1, std::memory_order_relaxed) + 1; // past the wrap
	}
	_object_thread_serial = serial;
	return serial;
}

__attribute__((noinline)) void Object::_lock_call_out_of_line() {
	_lock_call();
}

__attribute__((noinline)) void Object::_unlock_call_out_of_line() {
	_unlock_call();
}

Object::Object() :
		_lock_index(1) {
	_instance_ID = ObjectDB::add_instance(this);
}

Object::~Object() {
	if (script_instance)
		memdelete(script_instance);
	script_instance = nullptr;

	// Outgoing connections: listed first (each with a share, so that it
	// outlives its removal), since disconnecting edits the records. One a
	// bound value's release took away meanwhile is disconnected by name.
	List<Pair<StringName, _Conn *>> outgoing;
	const StringName *S = nullptr;
	while ((S = signal_map.next(S))) {
		Signal *s = &signal_map[*S];
		for (int i = 0; i < s->slot_map.span(); i++) {
			_Conn *c = s->slot_map.conn(i);
			if (c) {
				c->shares++;
				outgoing.push_back(Pair<StringName, _Conn *>(*S, c));
			}
		}
	}
	for (List<Pair<StringName, _Conn *>>::Element *E = outgoing.front(); E; E = E->next()) {
		_Conn *c = E->get().second;
		if (!c->removed)
			_disconnect_conn(c);
		else
			disconnect(E->get().first, c->target, c->method);
		_release_conn(c);
	}

	// Incoming connections: each disconnection unlinks the list's first one.
	while (_incoming)
		_incoming->source->_disconnect_conn(_incoming);

	for (_EmitGuard *g = _emit_guards; g; g = g->prev)
		g->alive = false;

	ObjectDB::remove_instance(this);
	_instance_ID = 0;
}

void Object::_postinitialize() {
	_type_ptr = _get_type_namev();
	_initialize_typev();
	notification(NOTIFICATION_POSTINITIALIZE);
}

bool Object::_predelete() {
	_predelete_ok = 1;
	notification(NOTIFICATION_PREDELETE, true);
	if (_predelete_ok)
		_type_ptr = nullptr; // the destructors ask _get_type_namev again
	return _predelete_ok;
}

void postinitialize_handler(Object *p_object) {
	p_object->_postinitialize();
}

bool predelete_handler(Object *p_object) {
	if (!p_object->_predelete())
		return false;
	if (!p_object->_keeps_block)
		return true;
	const Object::BlockKeeper keep = p_object->_get_block_keeper();
	if (!keep) {
		p_object->_parks_kept_block = false;
		return true;
	}
	// Destroyed here and its block handed to the keeper: memdelete, told the
	// deletion was refused, frees nothing.
	void *const block = dynamic_cast<void *>(p_object);
	p_object->~Object();
	keep(block);
	return false;
}

uint32_t _type_db_filling = 1;

void Object::initialize_type() {
	static uint32_t added_in = 0;
	if (added_in == _type_db_filling)
		return;
	_global_lock();
	if (added_in != _type_db_filling) {
		ObjectTypeDB::_add_type<Object>();
		_bind_methods();
		added_in = _type_db_filling;
	}
	_global_unlock();
}

void Object::notification(int p_notification, bool p_reversed) {
	_notificationv(p_notification, p_reversed);
	if (script_instance)
		script_instance->notification(p_notification);
}

// ---------------------------------------------------------------------------
// Properties
// ---------------------------------------------------------------------------

void Object::set(const StringName &p_name, const Variant &p_value, bool *r_valid) {
	if (script_instance) {
		if (script_instance->set(p_name, p_value)) {
			if (r_valid)
				*r_valid = true;
			return;
		}
	}

	if (ObjectTypeDB::set_property(this, p_name, p_value)) {
		if (r_valid)
			*r_valid = true;
		return;
	}

	const CoreStringNames *csn = CoreStringNames::singleton;
	if (p_name == csn->script) {
		RefPtr s = p_value;
		set_script(s);
		if (r_valid)
			*r_valid = true;
		return;
	} else if (p_name == csn->meta) {
		Dictionary d = p_value;
		metadata.get() = d;
		if (r_valid)
			*r_valid = true;
		return;
	} else if (_setv(p_name, p_value)) {
		if (r_valid)
			*r_valid = true;
		return;
	}

	setvar(Variant(p_name), p_value, r_valid);
}

Variant Object::get(const StringName &p_name, bool *r_valid) const {
	Variant ret;

	if (script_instance) {
		if (script_instance->get(p_name, ret)) {
			if (r_valid)
				*r_valid = true;
			return ret;
		}
	}

	if (ObjectTypeDB::get_property(const_cast<Object *>(this), p_name, ret)) {
		if (r_valid)
			*r_valid = true;
		return ret;
	}

	const CoreStringNames *csn = CoreStringNames::singleton;
	if (p_name == csn->script) {
		ret = Variant(script);
		if (r_valid)
			*r_valid = true;
		return ret;
	} else if (p_name == csn->meta) {
		ret = metadata.get();
		if (r_valid)
			*r_valid = true;
		return ret;
	} else if (_getv(p_name, ret)) {
		if (r_valid)
			*r_valid = true;
		return ret;
	}

	return getvar(Variant(p_name), r_valid);
}

Variant Object::getvar(const Variant &p_key, bool *r_valid) const {
	if (r_valid)
		*r_valid = false;
	return Variant();
}

void Object::setvar(const Variant &p_key, const Variant &p_value, bool *r_valid) {
	if (r_valid)
		*r_valid = false;
}

void Object::get_property_list(List<PropertyInfo> *p_list, bool p_reversed) const {
	if (script_instance && p_reversed) {
		p_list->push_back(PropertyInfo(Variant::NIL, "Script Variables", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_SECTION));
		script_instance->get_property_list(p_list);
	}

	_get_property_listv(p_list, p_reversed);

	if (!_use_builtin_script())
		return;

	if (!is_type("Script"))
		p_list->push_back(PropertyInfo(Variant::OBJECT, "script/script", PROPERTY_HINT_RESOURCE_TYPE, "Script",
				PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO));
	if (!metadata.empty())
		p_list->push_back(PropertyInfo(Variant::DICTIONARY, "__meta__", PROPERTY_HINT_NONE, String(),
				PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK | PROPERTY_USAGE_SKIP_IF_ZERO));

	if (script_instance && !p_reversed) {
		p_list->push_back(PropertyInfo(Variant::NIL, "Script Variables", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_SECTION));
		script_instance->get_property_list(p_list);
	}
}

void Object::get_translatable_strings(List<String> *p_strings) const {
	List<PropertyInfo> plist;
	get_property_list(&plist);
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_TRANSLATABLE))
			continue;
		String text = get(E->get().name);
		if (text == "")
			continue;
		p_strings->push_back(text);
	}
}

void Object::_clear_internal_resource_paths(const Variant &p_var) {
	switch (p_var.get_type()) {
		case Variant::OBJECT: {
			RefPtr rp = p_var;
			Object *o = rp.get_object();
			if (!o)
				return;
			Resource *r = o->cast_to<Resource>();
			if (!r)
				return;
			if (!r->get_path().begins_with("res://") || r->get_path().find("::") == -1)
				return; // a resource saved in a file of its own keeps its path
			r->set_path("");
			r->clear_internal_resource_paths();
		} break;
		case Variant::ARRAY: {
			Array a = p_var;
			for (int i = 0; i < a.size(); i++)
				_clear_internal_resource_paths(a[i]);
		} break;
		case Variant::DICTIONARY: {
			Dictionary d = p_var;
			List<Variant> keys;
			d.get_key_list(&keys);
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				_clear_internal_resource_paths(E->get());
				_clear_internal_resource_paths(d[E->get()]);
			}
		} break;
		default: {
		}
	}
}

void Object::clear_internal_resource_paths() {
	List<PropertyInfo> pinfo;
	get_property_list(&pinfo);
	for (List<PropertyInfo>::Element *E = pinfo.front(); E; E = E->next())
		_clear_internal_resource_paths(get(E->get().name));
}

// ---------------------------------------------------------------------------
// Metadata
// ---------------------------------------------------------------------------

Dictionary &Object::_Metadata::get() const {
	if (!dict)
		dict = memnew(Dictionary);
	return *dict;
}

Object::_Metadata::~_Metadata() {
	if (dict)
		memdelete(dict);
}

void Object::set_meta(const String &p_name, const Variant &p_value) {
	if (p_value.get_type() == Variant::NIL) {
		metadata.erase(p_name);
		return;
	}
	metadata[p_name] = p_value;
}

Variant Object::get_meta(const String &p_name) const {
	CHECK_COND_V(!metadata.has(p_name), Variant());
	return metadata[p_name];
}

bool Object::has_meta(const String &p_name) const {
	return metadata.has(p_name);
}

void Object::get_meta_list(List<String> *p_list) const {
	List<Variant> keys;
	metadata.get_key_list(&keys);
	for (List<Variant>::Element *E = keys.front(); E; E = E->next())
		p_list->push_back(E->get());
}

DVector<String> Object::_get_meta_list_bind() const {
	DVector<String> names;
	List<Variant> keys;
	metadata.get_key_list(&keys);
	for (List<Variant>::Element *E = keys.front(); E; E = E->next())
		names.push_back(E->get());
	return names;
}

// ---------------------------------------------------------------------------
// Calls
// ---------------------------------------------------------------------------

bool Object::has_method(const StringName &p_method) const {
	if (p_method == CoreStringNames::singleton->free_func)
		return true;
	if (script_instance && script_instance->has_method(p_method))
		return true;
	return ObjectTypeDB::get_method(get_type_name(), p_method) != nullptr;
}

void Object::get_method_list(List<MethodInfo> *p_list) const {
	ObjectTypeDB::get_method_list(get_type_name(), p_list);
	if (script_instance)
		script_instance->get_method_list(p_list);
}

Variant Object::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;

	if (p_method == CoreStringNames::singleton->free_func) {
		if (p_argcount != 0) {
			r_error.argument = 0;
			r_error.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
			return Variant();
		}
		if (cast_to<Reference>()) {
			r_error.argument = 0;
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			EXPLAIN("Can't 'free' a reference.");
			FAIL_NOW_V(Variant());
		}
		if (_call_locked()) {
			r_error.argument = 0;
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			EXPLAIN("Object is locked and can't be freed.");
			FAIL_NOW_V(Variant());
		}
		memdelete(this);
		r_error.error = Variant::CallError::CALL_OK;
		return Variant();
	}

	// The method may free this object without going through "free" (a
	// handler freeing an ancestor): nothing of it is touched after that.
	// The lock only makes "free" refuse, which a Reference refuses anyway.
	const uint32_t id = _instance_ID;
	const uint64_t removals = ObjectDB::removals.load(std::memory_order_relaxed);
	const bool lock = !_counted;
	if (lock)
		_lock_call();
	if (script_instance)
		return _call_script_first(p_method, p_args, p_argcount, r_error, lock, id, removals);

	MethodBind *method = ObjectTypeDB::get_method(get_type_name(), p_method);
	if (method) {
		// Built in place: the result is not copied through a temporary (a
		// local returned here, beside another, would be copied out).
		return _call_bind_unlocking(method, p_args, p_argcount, r_error, lock, id, removals);
	}
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	if (lock)
		_unlock_call();
	return Variant();
}

// Every path returns the one local the script's result was made in, so it
// is handed to the caller as made: a String or a container the script
// returns is not copied (a count taken and dropped) on its way out. A bind's
// result is exchanged into it, the script's answer dropped last, as it was
// when it was a local of its own.
Variant Object::_call_script_first(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error, bool p_locked, uint32_t p_id, uint64_t p_removals) {
	Variant ret = script_instance->call(p_method, p_args, p_argcount, r_error);
	switch (r_error.error) {
		case Variant::CallError::CALL_OK:
		case Variant::CallError::CALL_INVALID_ARGUMENT:
		case Variant::CallError::CALL_TOO_MANY_ARGUMENTS:
		case Variant::CallError::CALL_TOO_FEW_ARGUMENTS:
			if (p_locked && ObjectDB::alive_after_call(p_id, p_removals))
				_unlock_call();
			return ret; // the script has the method
		default: {
		}
	}
	if (!ObjectDB::alive_after_call(p_id, p_removals))
		return ret;
	MethodBind *method = ObjectTypeDB::get_method(get_type_name(), p_method);
	if (method) {
		Variant bound = _call_bind_unlocking(method, p_args, p_argcount, r_error, p_locked, p_id, p_removals);
		swap(ret, bound);
		return ret;
	}
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	if (p_locked)
		_unlock_call();
	return ret; // what the script answered
}

Variant Object::_call_bind_unlocking(MethodBind *p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error, bool p_locked, uint32_t p_id, uint64_t p_removals) {
	Variant ret = p_method->call(this, p_args, p_argcount, r_error);
	if (p_locked && ObjectDB::alive_after_call(p_id, p_removals))
		_unlock_call();
	return ret;
}

template <bool p_stable>
Variant Object::_call_unscripted(MethodBind *p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	const uint32_t id = _instance_ID;
	const uint64_t removals = ObjectDB::removals.load(std::memory_order_relaxed);
	const bool lock = !_counted;
	const bool owned = lock && _lock_call();
	Variant ret = p_stable ? p_method->call_stable(this, p_args, p_argcount, r_error) : p_method->call(this, p_args, p_argcount, r_error);
	if (lock && ObjectDB::alive_after_call(id, removals))
		_unlock_call_as(owned);
	return ret;
}

Variant Object::call_unscripted(MethodBind *p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	return _call_unscripted<false>(p_method, p_args, p_argcount, r_error);
}

Variant Object::call_unscripted_stable(MethodBind *p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	return _call_unscripted<true>(p_method, p_args, p_argcount, r_error);
}

bool Object::call_kept(const StringName &p_method, uint64_t &r_kept, const Variant **p_args, int p_argcount, Variant &r_ret, Variant::CallError &r_error,
		int p_held) {
	if (!script_instance || p_method == CoreStringNames::singleton->free_func)
		return false;
	if (_counted)
		return script_instance->call_kept(p_method, r_kept, p_args, p_argcount, r_ret, r_error, p_held);
	// As call() locks: the method may free this object, which is then not
	// touched again.
	const uint32_t id = _instance_ID;
	const uint64_t removals = ObjectDB::removals.load(std::memory_order_relaxed);
	const bool owned = _lock_call();
	const bool ran = script_instance->call_kept(p_method, r_kept, p_args, p_argcount, r_ret, r_error, p_held & ~ScriptInstance::CALL_OWNER_HELD);
	if (!ran || ObjectDB::alive_after_call(id, removals))
		_unlock_call_as(owned);
	return ran;
}

Variant Object::_call_exact_counted(MethodBind *p_method, const Variant **p_args, int p_args_mode) {
	// The call's result as it is: a result kept in a local here would be
	// copied out (a String's count taken and dropped).
	return p_method->call_exact(this, p_args, p_args_mode);
}

Variant Object::_call_unscripted_exact_locked(MethodBind *p_method, const Variant **p_args, int p_args_mode) {
	return call_unscripted_exact_here(p_method, p_args, p_args_mode);
}

// Counts the leading non-Nil arguments: the first Nil ends the list.
static int _count_args(const Variant **p_argptr) {
	int argc = 0;
	for (int i = 0; i < 5; i++) {
		if (p_argptr[i]->get_type() == Variant::NIL)
			break;
		argc++;
	}
	return argc;
}

Variant Object::call(const StringName &p_name, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3,
		const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *argptr[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	Variant::CallError error;
	return call(p_name, argptr, _count_args(argptr), error);
}

void Object::call_multilevel(const StringName &p_name, const Variant &p_arg1, const Variant &p_arg2,
		const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *argptr[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	call_multilevel(p_name, argptr, _count_args(argptr));
}

Variant Object::callv(const StringName &p_method, const Array &p_args) {
	if (p_args.size() == 0)
		return call(p_method);

	Vector<Variant> args;
	args.resize(p_args.size());
	Vector<const Variant *> argptrs;
	argptrs.resize(p_args.size());
	for (int i = 0; i < p_args.size(); i++)
		args[i] = p_args[i];
	for (int i = 0; i < p_args.size(); i++)
		argptrs[i] = &args[i];

	Variant::CallError ce;
	return call(p_method, argptrs.ptr(), p_args.size(), ce);
}

bool Object::_test_call_error(const StringName &p_func, const Variant::CallError &p_error) {
	switch (p_error.error) {
		case Variant::CallError::CALL_OK:
			return true;
		case Variant::CallError::CALL_INVALID_METHOD:
			return false;
		case Variant::CallError::CALL_INVALID_ARGUMENT: {
			EXPLAIN("Error Calling Function: " + String(p_func) + " - Invalid type for argument " +
					itos(p_error.argument) + ", expected " + Variant::get_type_name(p_error.expected));
			FAIL_NOW_V(true);
		} break;
		case Variant::CallError::CALL_TOO_MANY_ARGUMENTS: {
			EXPLAIN("Error Calling Function: " + String(p_func) + " - Too many arguments, expected " + itos(p_error.argument));
			FAIL_NOW_V(true);
		} break;
		case Variant::CallError::CALL_TOO_FEW_ARGUMENTS: {
			EXPLAIN("Error Calling Function: " + String(p_func) + " - Too few arguments, expected " + itos(p_error.argument));
			FAIL_NOW_V(true);
		} break;
		default: {
		}
	}
	return true;
}

void Object::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	if (p_method == CoreStringNames::singleton->free_func) {
		if (cast_to<Reference>()) {
			EXPLAIN("Can't 'free' a reference.");
			FAIL_NOW();
		}
		if (_call_locked()) {
			EXPLAIN("Object is locked and can't be freed.");
			FAIL_NOW();
		}
		memdelete(this);
		return;
	}

	// A level may free this object (a GUI handler closing its own dialog):
	// nothing of it is touched after that.
	const uint32_t id = _instance_ID;
	_lock_call();
	if (script_instance) {
		script_instance->call_multilevel(p_method, p_args, p_argcount);
		if (!ObjectDB::get_instance(id)) {
			return;
		}
	}

	MethodBind *method = ObjectTypeDB::get_method(get_type_name(), p_method);
	if (method) {
		Variant::CallError error;
		method->call(this, p_args, p_argcount, error);
		if (!ObjectDB::get_instance(id)) {
			return;
		}
		_test_call_error(p_method, error);
	}
	_unlock_call();
}

void Object::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	const uint32_t id = _instance_ID;
	const uint64_t removals = ObjectDB::removals.load(std::memory_order_relaxed);
	_lock_call();
	MethodBind *method = ObjectTypeDB::get_method(get_type_name(), p_method);
	if (method) {
		Variant::CallError error;
		method->call(this, p_args, p_argcount, error);
		if (!ObjectDB::alive_after_call(id, removals))
			return;
		_test_call_error(p_method, error);
	}
	if (script_instance) {
		script_instance->call_multilevel_reversed(p_method, p_args, p_argcount);
		if (!ObjectDB::alive_after_call(id, removals))
			return;
	}
	_unlock_call();
}

void Object::call_deferred(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2,
		const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	MessageQueue::get_singleton()->push_call(this, p_method, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
}

// ---------------------------------------------------------------------------
// Scripts
// ---------------------------------------------------------------------------

void Object::set_script(const RefPtr &p_script) {
	if (script == p_script)
		return;

	if (script_instance) {
		memdelete(script_instance);
		script_instance = nullptr;
	}

	script = p_script;
	Object *so = script.get_object();
	Script *s = so ? so->cast_to<Script>() : nullptr;
	if (s && s->can_instance()) {
		_lock_call();
		script_instance = s->instance_create(this);
		_unlock_call();
	}

	emit_signal(CoreStringNames::singleton->script_changed);
}

void Object::set_script_instance(ScriptInstance *p_instance) {
	if (script_instance == p_instance)
		return;
	if (script_instance)
		memdelete(script_instance);
	script_instance = p_instance;
	if (p_instance) {
		// The script's count the call returned becomes the object's.
		Ref<Script> s = p_instance->get_script();
		script = RefPtr::_take_made_held(s._give_up_held());
	} else {
		script = RefPtr();
	}
}

void Object::_set_script_bind(const Object *p_script) {
	// A script given as a plain pointer: take a counted reference to it when
	// it is a Reference, so that the object keeps it alive.
	RefPtr rp;
	if (p_script) {
		Reference *r = const_cast<Object *>(p_script)->cast_to<Reference>();
		if (r)
			rp = RefPtr(r);
	}
	set_script(rp);
}

Object *Object::_get_script_bind() const {
	return script.get_object();
}

// ---------------------------------------------------------------------------
// Signals
// ---------------------------------------------------------------------------

void Object::add_user_signal(const MethodInfo &p_signal) {
	// clang-format off
	CHECK_COND(p_signal.name=="");
	CHECK_COND(ObjectTypeDB::has_signal(get_type_name(),p_signal.name ));
	// clang-format on
	CHECK_COND(signal_map.has(p_signal.name));
	Signal &s = signal_map[p_signal.name];
	s.name = p_signal.name;
	s.user = p_signal;
}

void Object::_add_user_signal(const String &p_name, const Array &p_args) {
	MethodInfo mi;
	mi.name = p_name;
	for (int i = 0; i < p_args.size(); i++) {
		Dictionary d = p_args[i];
		PropertyInfo param;
		if (d.has("name")) {
			String n = d["name"];
			param.name = n;
		}
		if (d.has("type")) {
			int t = d["type"];
			param.type = (Variant::Type)t;
		}
		mi.arguments.push_back(param);
	}
	add_user_signal(mi);
}

bool Object::_has_user_signal(const StringName &p_name) const {
	const Signal *s = signal_map.getptr(p_name);
	return s && s->user.name.length() > 0;
}

void Object::emit_signal(const StringName &p_name, const Variant &p_arg1, const Variant &p_arg2,
		const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	_emit_signal_locking(p_name, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5, !_counted);
}

void Object::_emit_signal_locking(const StringName &p_name, const Variant &p_arg1, const Variant &p_arg2,
		const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5, bool p_lock) {
	if (_block_signals)
		return;

	Signal *s = signal_map.getptr(p_name);
	if (!s)
		return; // an undeclared name is not an error here

	// Walk the connections as they are now: connections made or broken by
	// the handlers do not change which ones this emission visits, and a
	// share of each keeps its record (and bound values) until the end.
	const int ssize = s->slot_map.span();
	_Conn *walk_here[16];
	_Conn **walk = walk_here;
	if (s->slot_map.live() > 16)
		walk = (_Conn **)Memory::alloc_static(sizeof(_Conn *) * s->slot_map.live());
	int walk_size = 0;
	for (int i = 0; i < ssize; i++) {
		_Conn *c = s->slot_map.conn(i);
		if (c) {
			c->shares++;
			walk[walk_size++] = c;
		}
	}

	_EmitGuard guard;
	guard.prev = _emit_guards;
	_emit_guards = &guard;
	const bool lock = p_lock; // see Object::call
	if (lock)
		_lock_call();

	const Variant *emitted[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	// Called one-shot connections are removed afterwards; each is marked in
	// `walk` by its address's low bit (records are word-aligned).
	bool oneshots = false;
	for (int i = 0; i < walk_size; i++) {
		_Conn *const c = walk[i];
		const uint32_t target_id = c->target_id;
		Object *target;
		if (!c->removed) {
			target = c->target; // a freed target takes its connections with it
		} else {
			target = ObjectDB::get_instance(target_id);
			if (!target) {
				// The target was freed by an earlier handler of this emission.
				CHECK_CONTINUE(!target);
			}
		}

		// Bound arguments fill the positions that hold Nil, in order.
		const Variant *args[5] = { emitted[0], emitted[1], emitted[2], emitted[3], emitted[4] };
		const int bind_count = c->bind_count();
		if (bind_count) {
			const Variant *binds = c->bind_ptr();
			int bind_idx = 0;
			for (int j = 0; j < 5 && bind_idx < bind_count; j++) {
				if (args[j]->get_type() == Variant::NIL)
					args[j] = &binds[bind_idx++];
			}
		}

		if (c->flags & CONNECT_DEFERRED) {
			MessageQueue::get_singleton()->push_call(target_id, c->method, *args[0], *args[1], *args[2], *args[3],
					*args[4]);
		} else {
			// As the five-argument call: the list ends at the first Nil.
			int argc = 0;
			while (argc < 5 && args[argc]->get_type() != Variant::NIL)
				argc++;
			Variant::CallError ce;
			MethodBind *bind = _resolve_slot(c, target);
			if (bind) {
				// What Object::call does for a target without a script.
				const uint64_t removals = ObjectDB::removals.load(std::memory_order_relaxed);
				const bool target_lock = !target->_counted;
				if (target_lock)
					target->_lock_call();
				bind->call(target, args, argc, ce);
				if (target_lock && ObjectDB::alive_after_call(target_id, removals))
					target->_unlock_call();
			} else {
				target->call(c->method, args, argc, ce);
			}
		}

		// A handler may have freed this very object: stop before touching it.
		if (!guard.alive) {
			for (int k = 0; k < walk_size; k++)
				_release_conn((_Conn *)((uintptr_t)walk[k] & ~(uintptr_t)1));
			if (walk != walk_here)
				Memory::free_static(walk);
			return;
		}

		if (c->flags & CONNECT_ONESHOT) {
			walk[i] = (_Conn *)((uintptr_t)c | 1);
			oneshots = true;
		}
	}

	if (oneshots)
		_remove_oneshots(p_name, walk, walk_size);

	_emit_guards = guard.prev;
	if (lock)
		_unlock_call();
	for (int i = 0; i < walk_size; i++)
		_release_conn(walk[i]);
	if (walk != walk_here)
		Memory::free_static(walk);
}

// The bind an emission may call directly instead of going through
// Object::call, or null to go through it. Direct is the same as what call
// would do when the target has no script instance (a script's method is tried
// first), the method is not "free", and the target's class does not replace
// call; the bind found for the class is remembered in the slot until the
// class database or the target's class changes.
//
// A connection made anew for every wait (a script waiting on a signal again
// and again) finds the last answer of this thread here instead of asking the
// class database under its lock. Only a bind found is kept: its method name
// is then a name the class database holds, so that no other name can take
// its address while the generation stands.
namespace {
struct _SlotResolved {
	uint64_t generation = 0;
	const void *type = nullptr;
	const void *method = nullptr;
	MethodBind *bind = nullptr;
};
thread_local _SlotResolved _slot_resolved;
} // namespace

MethodBind *Object::_resolve_slot(_Conn *p_conn, Object *p_target) {
	if (p_target->script_instance)
		return nullptr;
	const uint64_t generation = ObjectTypeDB::get_generation();
	const StringName &type = p_target->get_type_name();
	if (p_conn->generation != generation || p_conn->type != type.data_unique_pointer()) {
		const StringName &method = p_conn->method;
		_SlotResolved &last = _slot_resolved;
		if (last.bind && last.generation == generation && last.type == type.data_unique_pointer() && last.method == method.data_unique_pointer()) {
			p_conn->bind = last.bind;
		} else {
			bool direct = method != CoreStringNames::singleton->free_func && !ObjectTypeDB::overrides_call(type);
			p_conn->bind = direct ? ObjectTypeDB::get_method(type, method) : nullptr;
			if (p_conn->bind) {
				last.generation = generation;
				last.type = type.data_unique_pointer();
				last.method = method.data_unique_pointer();
				last.bind = p_conn->bind;
			}
		}
		p_conn->type = type.data_unique_pointer();
		p_conn->generation = generation;
	}
	return p_conn->bind;
}

Variant Object::_emit_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;

	CHECK_COND_V(p_argcount<1, Variant());
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::STRING;
		CHECK_COND_V(p_args[0]->get_type()!=Variant::STRING, Variant());
	}

	r_error.error = Variant::CallError::CALL_OK;

	StringName signal = *p_args[0];
	Variant v[5];
	for (int i = 0; i < MIN(5, p_argcount - 1); i++)
		v[i] = *p_args[i + 1];

	emit_signal(signal, v[0], v[1], v[2], v[3], v[4]);
	return Variant();
}

void Object::get_signal_list(List<MethodInfo> *p_signals) const {
	Object *so = script.get_object();
	Script *s = so ? so->cast_to<Script>() : nullptr;
	if (s)
		s->get_script_signal_list(p_signals);

	ObjectTypeDB::get_signal_list(get_type_name(), p_signals);

	const StringName *S = nullptr;
	while ((S = signal_map.next(S))) {
		if (signal_map[*S].user.name != "")
			p_signals->push_back(signal_map[*S].user);
	}
}

Array Object::_get_signal_list() const {
	List<MethodInfo> signal_list;
	get_signal_list(&signal_list);
	Array ret;
	for (List<MethodInfo>::Element *E = signal_list.front(); E; E = E->next())
		ret.push_back(_method_info_to_dict(E->get()));
	return ret;
}

// The public form of a connection record.
static Object::Connection _connection_of(Object *p_source, const StringName &p_signal, Object *p_target,
		const StringName &p_method, uint32_t p_flags, const Vector<Variant> &p_binds) {
	Object::Connection conn;
	conn.source = p_source;
	conn.signal = p_signal;
	conn.target = p_target;
	conn.method = p_method;
	conn.flags = p_flags;
	conn.binds = p_binds;
	return conn;
}

void Object::get_signal_connection_list(const StringName &p_signal, List<Connection> *p_connections) const {
	const Signal *s = signal_map.getptr(p_signal);
	if (!s)
		return;
	for (int i = 0; i < s->slot_map.span(); i++) {
		const _Conn *c = s->slot_map.conn(i);
		if (c) {
			Vector<Variant> binds = c->binds;
			if (c->bind_in_place)
				binds.push_back(c->bind_one);
			p_connections->push_back(_connection_of(c->source, s->name, c->target, c->method, c->flags, binds));
		}
	}
}

void Object::get_all_signal_connections(List<Connection> *p_connections) const {
	const StringName *S = nullptr;
	while ((S = signal_map.next(S)))
		get_signal_connection_list(*S, p_connections);
}

Object::Signal::SlotMap::~SlotMap() {
	if (_slots)
		Memory::free_static(_slots);
}

void Object::Signal::SlotMap::insert(int p_pos, const Target &p_target, _Conn *p_conn) {
	if (p_pos < _size && _slots[p_pos].key == p_target) {
		// The target's old place, a gap, is taken again.
		_slots[p_pos].conn = p_conn;
		_gaps--;
		return;
	}
	if (_size == _capacity) {
		const int capacity = _capacity ? _capacity * 2 : 4;
		Slot *slots = (Slot *)Memory::realloc_static(_slots, sizeof(Slot) * capacity);
		CHECK_NULL(slots);
		_slots = slots;
		_capacity = capacity;
	}
	memmove((void *)(_slots + p_pos + 1), (const void *)(_slots + p_pos), sizeof(Slot) * (_size - p_pos));
	_slots[p_pos].key = p_target;
	_slots[p_pos].conn = p_conn;
	_size++;
}

void Object::Signal::SlotMap::erase(int p_index) {
	if (p_index == _size - 1) {
		_size--; // nothing to shift
	} else {
		_slots[p_index].conn = nullptr;
		_gaps++;
	}
	if (_gaps * 2 > _size)
		_compact();
}

void Object::Signal::SlotMap::drop_removed() {
	for (int i = 0; i < _size; i++) {
		if (_slots[i].conn && _slots[i].conn->removed) {
			_slots[i].conn = nullptr;
			_gaps++;
		}
	}
	while (_size > 0 && !_slots[_size - 1].conn) {
		_size--; // nothing after these to keep in place
		_gaps--;
	}
	if (_gaps * 2 > _size)
		_compact();
}

void Object::Signal::SlotMap::_compact() {
	int live = 0;
	for (int i = 0; i < _size; i++) {
		if (_slots[i].conn)
			_slots[live++] = _slots[i]; // in order
	}
	_size = live;
	_gaps = 0;
}

// The blocks of connection records taken away, kept on their thread for the
// next connections: scripts waiting on a signal make a connection at every
// wait and drop a frame's worth at the end of each emission, more than the
// C library's per-thread cache holds, which then searched its bins for
// every one. A thread's blocks go back at its end, the main thread's with
// ObjectDB.
static thread_local StaticBlockStash<sizeof(Object::_Conn), 64> _conn_blocks;

Object::_Conn *Object::_make_conn() {
	void *const block = _conn_blocks.take();
	return block ? new (block) _Conn : memnew(_Conn);
}

void Object::_release_conn(_Conn *p_conn) {
	if (--p_conn->shares != 0)
		return;
	p_conn->~_Conn();
	if (!_conn_blocks.keep(p_conn))
		Memory::free_static(p_conn);
}

void Object::_release_kept_connections() {
	_conn_blocks.release();
}

Error Object::connect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method,
		const Vector<Variant> &p_binds, uint32_t p_flags) {
	return connect(p_signal, p_to_object, p_to_method, &p_binds, nullptr, p_flags);
}

Error Object::connect_bound(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method,
		const Variant &p_bind, uint32_t p_flags) {
	return connect(p_signal, p_to_object, p_to_method, nullptr, &p_bind, p_flags);
}

Error Object::connect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method,
		const Vector<Variant> *p_binds, const Variant *p_bind, uint32_t p_flags) {
	CHECK_NULL_V(p_to_object, ERR_INVALID_PARAMETER);

	Signal *s = signal_map.getptr(p_signal);
	if (!s) {
		bool signal_is_valid = ObjectTypeDB::has_signal(get_type_name(), p_signal);
		if (!signal_is_valid) {
			Object *so = script.get_object();
			Script *scr = so ? so->cast_to<Script>() : nullptr;
			if (scr && scr->has_script_signal(p_signal))
				signal_is_valid = true;
		}
		if (!signal_is_valid) {
			EXPLAIN("Attempt to connect nonexistent signal '" + String(p_signal) + "' to method '" + String(p_to_method) + "'");
			CHECK_COND_V(!signal_is_valid, ERR_INVALID_PARAMETER);
		}
		s = &signal_map[p_signal];
		s->name = p_signal;
	}

	Signal::Target target(p_to_object->get_instance_ID(), p_to_method);
	const int pos = s->slot_map.lower_bound(target);
	if (pos < s->slot_map.span() && !s->slot_map.is_gap(pos) && s->slot_map.conn(pos)->target_id == target._id &&
			s->slot_map.conn(pos)->method == p_to_method) {
		EXPLAIN("Signal '" + String(p_signal) + "'' already connected to given method '" + String(p_to_method) + "' in that object.");
		CHECK_COND_V(s->slot_map.has(target), ERR_INVALID_PARAMETER);
	}

	_Conn *c = _make_conn();
	c->source = this;
	c->sig = s;
	c->target = p_to_object;
	c->target_id = target._id;
	c->flags = p_flags;
	c->method = p_to_method;
	if (p_bind) {
		c->bind_one = *p_bind;
		c->bind_in_place = true;
	} else {
		c->binds = *p_binds;
	}
	c->in_next = p_to_object->_incoming;
	if (c->in_next)
		c->in_next->in_prev = c;
	p_to_object->_incoming = c;
	s->slot_map.insert(pos, target, c);

	return OK;
}

bool Object::is_connected(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) const {
	CHECK_NULL_V(p_to_object, false);
	const Signal *s = signal_map.getptr(p_signal);
	if (!s) {
		if (ObjectTypeDB::has_signal(get_type_name(), p_signal))
			return false;
		EXPLAIN("Nonexistent signal: " + String(p_signal));
		CHECK_COND_V(!s, false);
	}
	Signal::Target target(p_to_object->get_instance_ID(), p_to_method);
	return s->slot_map.has(target);
}

void Object::disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) {
	CHECK_NULL(p_to_object);
	Signal *s = signal_map.getptr(p_signal);
	if (!s) {
		EXPLAIN("Nonexistent signal: " + String(p_signal));
		CHECK_COND(!s);
	}
	Signal::Target target(p_to_object->get_instance_ID(), p_to_method);
	const int pos = s->slot_map.find(target);
	if (pos < 0) {
		EXPLAIN("Disconnecting nonexistent signal '" + String(p_signal) + "', slot: " +
				itos(target._id) + ":" + String(p_to_method));
		FAIL_NOW();
	}
	_disconnect_conn(s->slot_map.conn(pos));
}

// The called one-shot connections (marked in p_walk, see
// _emit_signal_locking) taken away after the emission's handlers, as
// disconnect would take each in turn: the ones still connected in one pass
// over their slot array (their records outlive it through the emission's
// shares, so no bound value is released and nothing else runs meanwhile),
// then the others by name. Leaves p_walk unmarked.
void Object::_remove_oneshots(const StringName &p_name, _Conn **p_walk, int p_walk_size) {
	Signal *s = nullptr;
	bool by_name = false;
	for (int i = 0; i < p_walk_size; i++) {
		if (!((uintptr_t)p_walk[i] & 1))
			continue;
		_Conn *const c = (_Conn *)((uintptr_t)p_walk[i] & ~(uintptr_t)1);
		if (c->removed) {
			p_walk[i] = (_Conn *)((uintptr_t)c | 2); // for the pass by name
			by_name = true;
			continue;
		}
		p_walk[i] = c;
		// Still connected (so its target is alive), to the one record of
		// this signal that has connections.
		s = c->sig;
		if (c->in_prev)
			c->in_prev->in_next = c->in_next;
		else
			c->target->_incoming = c->in_next;
		if (c->in_next)
			c->in_next->in_prev = c->in_prev;
		c->in_prev = c->in_next = nullptr;
		c->removed = true;
		c->shares--; // the slot array's; the emission's share remains
	}
	if (s) {
		s->slot_map.drop_removed();
		if (s->slot_map.empty() && ObjectTypeDB::has_signal(get_type_name(), s->name)) {
			const StringName name = s->name;
			signal_map.erase(name); // class signals keep no empty record
		}
	}
	// A target freed meanwhile took its connections with it, and a handler
	// may have cut its own one-shot connection already (and made another
	// under the same key, which goes instead).
	for (int i = 0; by_name && i < p_walk_size; i++) {
		if (!((uintptr_t)p_walk[i] & 2))
			continue;
		_Conn *const c = (_Conn *)((uintptr_t)p_walk[i] & ~(uintptr_t)2);
		p_walk[i] = c;
		Object *target = ObjectDB::get_instance(c->target_id);
		if (target && is_connected(p_name, target, c->method))
			disconnect(p_name, target, c->method);
	}
}

void Object::_disconnect_conn(_Conn *p_conn) {
	Signal *s = p_conn->sig;
	const int pos = s->slot_map.find(Signal::Target(p_conn->target_id, p_conn->method));
	CHECK_COND(pos < 0 || s->slot_map.conn(pos) != p_conn);

	if (p_conn->in_prev)
		p_conn->in_prev->in_next = p_conn->in_next;
	else
		p_conn->target->_incoming = p_conn->in_next;
	if (p_conn->in_next)
		p_conn->in_next->in_prev = p_conn->in_prev;
	p_conn->in_prev = p_conn->in_next = nullptr;
	p_conn->removed = true;
	s->slot_map.erase(pos);

	if (s->slot_map.empty() && ObjectTypeDB::has_signal(get_type_name(), s->name)) {
		const StringName name = s->name;
		signal_map.erase(name); // class signals keep no empty record
	}
	// Last: the bound values' release may run any code.
	_release_conn(p_conn);
}

Error Object::_connect_bind(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method,
		const Array &p_binds, uint32_t p_flags) {
	Vector<Variant> binds;
	for (int i = 0; i < p_binds.size(); i++)
		binds.push_back(p_binds[i]);
	return connect(p_signal, p_to_object, p_to_method, binds, p_flags);
}

void Object::_disconnect_bind(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) {
	disconnect(p_signal, p_to_object, p_to_method);
}

bool Object::_is_connected_bind(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) const {
	return is_connected(p_signal, p_to_object, p_to_method);
}

// ---------------------------------------------------------------------------
// Translation
// ---------------------------------------------------------------------------

StringName Object::XL_MESSAGE(const StringName &p_message) const {
	if (!_can_translate || !TranslationServer::singleton)
		return p_message;
	return TranslationServer::singleton->translate(p_message);
}

String Object::XL_MESSAGE(const String &p_message) const {
	if (!_can_translate || !TranslationServer::singleton || !TranslationServer::singleton->has_translations())
		return p_message;
	return TranslationServer::singleton->translate(p_message);
}

String Object::XL_MESSAGE(String &&p_message) const {
	if (!_can_translate || !TranslationServer::singleton || !TranslationServer::singleton->has_translations())
		return std::move(p_message);
	return TranslationServer::singleton->translate(p_message);
}

// ---------------------------------------------------------------------------
// Script interface
// ---------------------------------------------------------------------------

Variant Object::_call_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_argcount < 1) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = 0;
		return Variant();
	}
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::STRING;
		return Variant();
	}
	StringName method = *p_args[0];
	return call(method, &p_args[1], p_argcount - 1, r_error);
}

Variant Object::_call_deferred_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_argcount < 1) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = 0;
		return Variant();
	}
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::STRING;
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;

	StringName method = *p_args[0];
	Variant v[5];
	for (int i = 0; i < MIN(5, p_argcount - 1); i++)
		v[i] = *p_args[i + 1];
	call_deferred(method, v[0], v[1], v[2], v[3], v[4]);
	return Variant();
}

void Object::_set_bind(const String &p_set, const Variant &p_value) {
	set(p_set, p_value);
}

Variant Object::_get_bind(const String &p_name) const {
	return get(p_name);
}

Array Object::_get_property_list_bind() const {
	List<PropertyInfo> lpi;
	get_property_list(&lpi);
	return convert_property_list(&lpi);
}

Array Object::_get_method_list_bind() const {
	List<MethodInfo> ml;
	get_method_list(&ml);
	Array ret;
	for (List<MethodInfo>::Element *E = ml.front(); E; E = E->next())
		ret.push_back(_method_info_to_dict(E->get()));
	return ret;
}

void Object::_notification_bind(int p_what, bool p_reversed) {
	notification(p_what, p_reversed);
}

// The description of a variable-argument method: a first string argument,
// then p_extra untyped arguments "arg0".. each with a Nil default.
static MethodInfo _vararg_info(const char *p_name, const char *p_first, int p_extra, Vector<Variant> *r_defaults) {
	MethodInfo mi;
	mi.name = p_name;
	mi.arguments.push_back(PropertyInfo(Variant::STRING, p_first));
	for (int i = 0; i < p_extra; i++) {
		mi.arguments.push_back(PropertyInfo(Variant::NIL, "arg" + itos(i)));
		r_defaults->push_back(Variant());
	}
	return mi;
}

void Object::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_type"), &Object::get_type);
	ObjectTypeDB::bind_method(_MD("is_type", "type"), &Object::is_type);
	ObjectTypeDB::bind_method(_MD("set", "property", "value"), &Object::_set_bind);
	ObjectTypeDB::bind_method(_MD("get", "property"), &Object::_get_bind);
	ObjectTypeDB::bind_method(_MD("get_property_list"), &Object::_get_property_list_bind);
	ObjectTypeDB::bind_method(_MD("get_method_list"), &Object::_get_method_list_bind);
	ObjectTypeDB::bind_method(_MD("notification", "what"), &Object::_notification_bind, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_instance_ID"), &Object::get_instance_ID);

	ObjectTypeDB::bind_method(_MD("set_script", "script:Script"), &Object::_set_script_bind);
	ObjectTypeDB::bind_method(_MD("get_script:Script"), &Object::_get_script_bind);

	ObjectTypeDB::bind_method(_MD("set_meta", "name", "value"), &Object::set_meta);
	ObjectTypeDB::bind_method(_MD("get_meta", "name"), &Object::get_meta);
	ObjectTypeDB::bind_method(_MD("has_meta", "name"), &Object::has_meta);
	ObjectTypeDB::bind_method(_MD("get_meta_list"), &Object::_get_meta_list_bind);

	ObjectTypeDB::bind_method(_MD("add_user_signal", "signal", "arguments"), &Object::_add_user_signal, DEFVAL(Array()));
	ObjectTypeDB::bind_method(_MD("has_user_signal", "signal"), &Object::_has_user_signal);

	{
		Vector<Variant> defaults;
		MethodInfo mi = _vararg_info("emit_signal", "signal", 5, &defaults);
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "emit_signal", &Object::_emit_signal, mi, defaults);
	}
	{
		Vector<Variant> defaults;
		MethodInfo mi = _vararg_info("call", "method", 10, &defaults);
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "call", &Object::_call_bind, mi, defaults);
	}
	{
		Vector<Variant> defaults;
		MethodInfo mi = _vararg_info("call_deferred", "method", 5, &defaults);
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "call_deferred", &Object::_call_deferred_bind, mi, defaults);
	}

	ObjectTypeDB::bind_method(_MD("callv:var", "method", "arg_array"), &Object::callv);
	ObjectTypeDB::bind_method(_MD("has_method"), &Object::has_method);
	ObjectTypeDB::bind_method(_MD("get_signal_list"), &Object::_get_signal_list);

	ObjectTypeDB::bind_method(_MD("connect", "signal", "target:Object", "method", "binds", "flags"), &Object::_connect_bind,
			DEFVAL(Array()), DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("disconnect", "signal", "target:Object", "method"), &Object::_disconnect_bind);
	ObjectTypeDB::bind_method(_MD("is_connected", "signal", "target:Object", "method"), &Object::_is_connected_bind);

	ObjectTypeDB::bind_method(_MD("set_block_signals", "enable"), &Object::set_block_signals);
	ObjectTypeDB::bind_method(_MD("is_blocking_signals"), &Object::is_blocking_signals);
	ObjectTypeDB::bind_method(_MD("set_message_translation", "enable"), &Object::set_message_translation);
	ObjectTypeDB::bind_method(_MD("can_translate_messages"), &Object::can_translate_messages);
	ObjectTypeDB::bind_method(_MD("property_list_changed_notify"), &Object::property_list_changed_notify);

	ObjectTypeDB::bind_method(_MD("XL_MESSAGE", "message"), static_cast<StringName (Object::*)(const StringName &) const>(&Object::XL_MESSAGE));
	ObjectTypeDB::bind_method(_MD("tr", "message"), &Object::tr);

	ObjectTypeDB::bind_method(_MD("is_queued_for_deletion"), &Object::is_queued_for_deletion);

	ObjectTypeDB::add_virtual_method("Object", MethodInfo("free"), false);

	ObjectTypeDB::add_signal("Object", MethodInfo("script_changed"));

	BIND_CONSTANT(NOTIFICATION_POSTINITIALIZE);
	BIND_CONSTANT(NOTIFICATION_PREDELETE);
	BIND_CONSTANT(CONNECT_DEFERRED);
	BIND_CONSTANT(CONNECT_PERSIST);
	BIND_CONSTANT(CONNECT_ONESHOT);
}

// ---------------------------------------------------------------------------
// ObjectDB
// ---------------------------------------------------------------------------

uint32_t ObjectDB::instance_counter = 1;
std::atomic<uint64_t> ObjectDB::removals{ 0 };

namespace {

// Guards the two tables for one lookup or one change at a time. Held for a
// few dozen instructions and never across a call out, so a waiter spins
// briefly and yields if the holder was preempted. A flag rather than the
// engine's recursive mutex: an uncontended lookup costs one exchange and one
// store. The one way back in while it is held is an error report from inside
// a table change, whose handlers may look objects up: the holding thread
// passes through, counted in `table_lock_depth`.
thread_local int table_lock_depth = 0;

class TableLock {
	std::atomic<bool> locked{ false };

public:
	void lock() {
		if (table_lock_depth++ > 0)
			return;
		while (locked.exchange(true, std::memory_order_acquire)) {
			int spins = 0;
			while (locked.load(std::memory_order_relaxed)) {
				if (++spins > 64) {
					std::this_thread::yield();
					spins = 0;
				}
			}
		}
	}
	void unlock() {
		if (--table_lock_depth > 0)
			return;
		locked.store(false, std::memory_order_release);
	}
};

TableLock table_lock;

struct TableLockScope {
	TableLockScope() { table_lock.lock(); }
	~TableLockScope() { table_lock.unlock(); }
};

// One open-addressed table: a power-of-two array of slots (each a `key`,
// perhaps with a value beside it), linear probing from the key's home slot, a key equal to K() marking an
// empty slot (ID 0 and the null address are never registered). Erasing
// shifts the following run back (no tombstones), so a probe stops at the
// first empty slot. Kept at most half full, so a probe walks one or two
// slots; it grows by doubling and shrinks only in reset().
//
// A table with SHARED_READS is also read without the lock
// (contains_unlocked): every write of a key, of `slots` and of `mask` is an
// atomic store, and the arrays it outgrows stay allocated until reset(), so
// a reader that raced a change reads stale keys of a live array, never freed
// memory. The outgrown arrays together are smaller than the current one.
template <class Slot, uint32_t (*Home)(decltype(Slot::key), uint32_t), bool SHARED_READS = false>
struct ObjectDBTable {
	using K = decltype(Slot::key);
	Slot *slots = nullptr;
	uint32_t mask = 0; // capacity - 1; no array while slots is null
	uint32_t count = 0;
	// Arrays outgrown since the last reset() (SHARED_READS only); the
	// capacity doubles each time, so 32 is more than it can ever reach.
	Slot *outgrown[32] = {};
	uint32_t outgrown_count = 0;

	static constexpr uint32_t MIN_CAPACITY = 64;

	uint32_t capacity() const { return slots ? mask + 1 : 0; }

	// find() looking first at slot p_hint, where the key was put (an
	// entry moves when one before it goes or the array grows).
	const Slot *find(K p_key, uint32_t p_hint) const {
		if (slots && p_hint <= mask && slots[p_hint].key == p_key && p_key != K())
			return &slots[p_hint];
		return find(p_key);
	}

	uint32_t index_of(const Slot *p_slot) const { return (uint32_t)(p_slot - slots); }

	const Slot *find(K p_key) const {
		if (!slots || p_key == K())
			return nullptr;
		for (uint32_t i = Home(p_key, mask);; i = (i + 1) & mask) {
			if (slots[i].key == p_key)
				return &slots[i];
			if (slots[i].key == K())
				return nullptr;
		}
	}

	// find() for a reader that does not hold the lock. The answer is only
	// worth something when no change ran meanwhile (the caller checks); the
	// reads are safe either way. `mask` is read before `slots` and written
	// after it, so a mask that has grown comes with its grown array, and a
	// stale one only ever indexes a larger array than it was made for. An
	// array is filled before it is published. The probe gives up after a
	// whole lap (a view torn by a change need not hold an empty slot) and
	// answers false.
	bool contains_unlocked(K p_key) const {
		static_assert(SHARED_READS, "only a table written for shared reads");
		const uint32_t m = __atomic_load_n(&mask, __ATOMIC_ACQUIRE);
		const Slot *array = __atomic_load_n(&slots, __ATOMIC_ACQUIRE);
		if (!array || p_key == K())
			return false;
		uint32_t i = Home(p_key, m);
		for (uint32_t n = 0; n <= m; n++, i = (i + 1) & m) {
			const K key = __atomic_load_n(&array[i].key, __ATOMIC_ACQUIRE);
			if (key == p_key)
				return true;
			if (key == K())
				return false;
		}
		return false;
	}

	// Room for p_more more entries. When the array cannot grow the table is
	// used fuller, down to its last empty slot (a probe must find one to
	// stop).
	bool reserve(uint32_t p_more) {
		const uint64_t needed = (uint64_t)count + p_more;
		uint64_t cap = capacity();
		if (needed * 2 <= cap)
			return true;
		uint64_t grown = cap ? cap : MIN_CAPACITY;
		while (needed * 2 > grown)
			grown *= 2;
		if (grown <= 0x80000000u && _rebuild((uint32_t)grown))
			return true;
		return needed < cap;
	}

	// Rewrites key p_from (looked for at p_hint first) as p_to in its
	// slot (p_to has the same home). The slot's index, or -1 when p_from
	// is absent.
	int64_t rekey(K p_from, K p_to, uint32_t p_hint) {
		const Slot *found = find(p_from, p_hint);
		if (!found)
			return -1;
		Slot to = *found;
		to.key = p_to;
		const uint32_t i = index_of(found);
		_store(slots[i], to);
		return i;
	}

	// The key is absent and reserve() said yes. The index of its slot.
	uint32_t insert(const Slot &p_slot) {
		count++;
		return _place(p_slot);
	}

	// False when the key (looked for at p_hint first) was absent.
	bool erase(K p_key, uint32_t p_hint = 0) {
		const Slot *found = find(p_key, p_hint);
		if (!found)
			return false;
		uint32_t hole = (uint32_t)(found - slots);
		// Move back every later entry of the run whose home is not in the
		// cyclic range (hole, j]: past the hole it would be unreachable.
		for (uint32_t j = (hole + 1) & mask; slots[j].key != K(); j = (j + 1) & mask) {
			const uint32_t home = Home(slots[j].key, mask);
			const bool reachable = (j > hole) ? (home > hole && home <= j) : (home > hole || home <= j);
			if (!reachable) {
				_store(slots[hole], slots[j]);
				hole = j;
			}
		}
		_store(slots[hole], Slot{});
		count--;
		return true;
	}

	void reset() {
		if (slots)
			memfree(slots);
		for (uint32_t i = 0; i < outgrown_count; i++)
			memfree(outgrown[i]);
		outgrown_count = 0;
		__atomic_store_n(&slots, nullptr, __ATOMIC_RELAXED);
		__atomic_store_n(&mask, 0, __ATOMIC_RELAXED);
		count = 0;
	}

private:
	static void _store(Slot &r_to, const Slot &p_from) {
		if constexpr (SHARED_READS) {
			static_assert(sizeof(Slot) == sizeof(K), "a shared table's slot is its key");
			__atomic_store_n(&r_to.key, p_from.key, __ATOMIC_RELEASE);
		} else {
			r_to = p_from;
		}
	}

	uint32_t _place(const Slot &p_slot) {
		uint32_t i = Home(p_slot.key, mask);
		while (slots[i].key != K())
			i = (i + 1) & mask;
		_store(slots[i], p_slot);
		return i;
	}

	// Moves every entry into a fresh array of p_capacity slots. False, and
	// nothing changed, when the array cannot be allocated.
	bool _rebuild(uint32_t p_capacity) {
		Slot *fresh = (Slot *)memalloc(sizeof(Slot) * p_capacity);
		if (!fresh)
			return false;
		for (uint32_t i = 0; i < p_capacity; i++)
			fresh[i] = Slot{};
		if (SHARED_READS && slots && outgrown_count == sizeof(outgrown) / sizeof(outgrown[0])) {
			memfree(fresh); // unreachable: the capacity would have passed 2^32
			return false;
		}
		Slot *old = slots;
		const uint32_t old_capacity = capacity();
		// Filled before it is published, so a reader finds every key in it.
		for (uint32_t i = 0; i < old_capacity; i++) {
			if (old[i].key != K()) {
				uint32_t j = Home(old[i].key, p_capacity - 1);
				while (fresh[j].key != K())
					j = (j + 1) & (p_capacity - 1);
				fresh[j] = old[i];
			}
		}
		__atomic_store_n(&slots, fresh, __ATOMIC_RELEASE);
		__atomic_store_n(&mask, p_capacity - 1, __ATOMIC_RELEASE);
		if (old) {
			if (SHARED_READS)
				outgrown[outgrown_count++] = old;
			else
				memfree(old);
		}
		return true;
	}
};

// Fibonacci hashing: the high bits of the key times 2^64 / phi, so that
// keys with equal low bits spread over the whole table.
uint32_t object_db_home(uint64_t p_key, uint32_t p_mask) {
	return (uint32_t)((p_key * 0x9E3779B97F4A7C15ull) >> 40) & p_mask;
}
uint32_t object_id_home(uint32_t p_id, uint32_t p_mask) {
	return object_db_home(p_id, p_mask);
}
// Objects made one after another mostly sit side by side in memory, and are
// freed together too. So the address's 1 KiB granule is what is hashed,
// picking a line of 8 slots (64 bytes: one cache line of the address
// table), and the address within the granule picks the slot in the line in
// 128-byte steps, no object being smaller. A run of objects then touches one
// table line per granule instead of one per object.
uint32_t object_address_home(Object *p_object, uint32_t p_mask) {
	const uint64_t address = (uint64_t)(uintptr_t)p_object;
	return ((object_db_home(address >> 10, p_mask) & ~7u) | (uint32_t)((address >> 7) & 7)) & p_mask;
}

// The objects by ID. IDs are handed out in increasing order, so the recent
// ones sit in pages of OBJECT_PAGE_SIZE consecutive IDs: a lookup is two
// loads, and making and freeing a run of objects walks the memory in order.
// Once every ID of a page has been handed out and fewer than
// OBJECT_PAGE_MIN_LIVE of its objects remain, they move to `sparse` (a
// hashed table) and the page is freed: a few long-lived objects do not keep
// 8 KiB each, so the pages cost at most 8 KiB / 64 = 128 bytes per live
// object. A page never comes back once dropped. The page list itself costs
// 8 bytes per 1,024 IDs handed out.
constexpr uint32_t OBJECT_PAGE_BITS = 10;
constexpr uint32_t OBJECT_PAGE_SIZE = 1u << OBJECT_PAGE_BITS;
constexpr uint32_t OBJECT_PAGE_MIN_LIVE = 64;

struct ObjectPage {
	Object *slots[OBJECT_PAGE_SIZE];
	uint32_t live;
};

struct ObjectsByID {
	ObjectPage **pages = nullptr; // indexed by ID >> OBJECT_PAGE_BITS
	uint32_t page_count = 0; // length of `pages`
	struct SparseSlot {
		uint32_t key = 0; // the ID
		Object *object = nullptr;
	};
	ObjectDBTable<SparseSlot, object_id_home> sparse;
	uint32_t live = 0;

	ObjectPage *page_of(uint32_t p_id) const {
		const uint32_t p = p_id >> OBJECT_PAGE_BITS;
		return p < page_count ? pages[p] : nullptr;
	}

	Object *get(uint32_t p_id) const {
		if (ObjectPage *page = page_of(p_id))
			return page->slots[p_id & (OBJECT_PAGE_SIZE - 1)];
		const SparseSlot *slot = sparse.find(p_id);
		return slot ? slot->object : nullptr;
	}

	// Makes sure ID p_id, the next to be handed out, has its page. False,
	// with nothing changed, when memory ran out.
	bool prepare(uint32_t p_id) {
		const uint32_t p = p_id >> OBJECT_PAGE_BITS;
		if (p < page_count && pages[p])
			return true;
		if (p >= page_count) {
			uint32_t n = page_count ? page_count : 16;
			while (n <= p)
				n *= 2;
			ObjectPage **grown = (ObjectPage **)memrealloc(pages, sizeof(ObjectPage *) * n);
			if (!grown)
				return false;
			for (uint32_t i = page_count; i < n; i++)
				grown[i] = nullptr;
			pages = grown;
			page_count = n;
		}
		ObjectPage *page = (ObjectPage *)memalloc(sizeof(ObjectPage));
		if (!page)
			return false;
		for (uint32_t i = 0; i < OBJECT_PAGE_SIZE; i++)
			page->slots[i] = nullptr;
		page->live = 0;
		pages[p] = page;
		// The page before is complete now: thin it out if it qualifies.
		if (p > 0)
			_retire_if_sparse(p - 1);
		return true;
	}

	// p_id was prepared.
	void add(uint32_t p_id, Object *p_object) {
		ObjectPage *page = pages[p_id >> OBJECT_PAGE_BITS];
		page->slots[p_id & (OBJECT_PAGE_SIZE - 1)] = p_object;
		page->live++;
		live++;
	}

	// p_next_id: the next ID to be handed out (its page stays).
	void remove(uint32_t p_id, uint32_t p_next_id) {
		const uint32_t p = p_id >> OBJECT_PAGE_BITS;
		ObjectPage *page = page_of(p_id);
		if (!page) {
			if (sparse.erase(p_id))
				live--;
			return;
		}
		Object *&slot = page->slots[p_id & (OBJECT_PAGE_SIZE - 1)];
		if (!slot)
			return;
		slot = nullptr;
		page->live--;
		live--;
		if (p != (p_next_id >> OBJECT_PAGE_BITS))
			_retire_if_sparse(p);
	}

	template <class F>
	void for_each(F p_func) const {
		for (uint32_t p = 0; p < page_count; p++) {
			if (!pages[p])
				continue;
			for (uint32_t i = 0; i < OBJECT_PAGE_SIZE; i++) {
				if (pages[p]->slots[i])
					p_func((p << OBJECT_PAGE_BITS) | i);
			}
		}
		for (uint32_t i = 0; i < sparse.capacity(); i++) {
			if (sparse.slots[i].key)
				p_func(sparse.slots[i].key);
		}
	}

	void reset() {
		for (uint32_t p = 0; p < page_count; p++) {
			if (pages[p])
				memfree(pages[p]);
		}
		if (pages)
			memfree(pages);
		pages = nullptr;
		page_count = 0;
		sparse.reset();
		live = 0;
	}

private:
	// Moves a complete page's few remaining objects to `sparse`; when the
	// table cannot take them all, the page stays as it is.
	void _retire_if_sparse(uint32_t p) {
		ObjectPage *page = pages[p];
		if (!page || page->live >= OBJECT_PAGE_MIN_LIVE || !sparse.reserve(page->live))
			return;
		for (uint32_t i = 0; i < OBJECT_PAGE_SIZE; i++) {
			if (page->slots[i])
				sparse.insert(SparseSlot{ (p << OBJECT_PAGE_BITS) | i, page->slots[i] });
		}
		pages[p] = nullptr;
		memfree(page);
	}
};

ObjectsByID objects_by_id;
// The addresses of the registered objects, 8 bytes a slot: the table a
// lookup by address misses in the cache on is as small as it can be. An
// object's ID is read from the object itself, which is alive whenever it
// is in this table.
struct AddressSlot {
	Object *key = nullptr;
};
static_assert(sizeof(AddressSlot) == 8, "eight address slots make one 64-byte line");
static_assert(sizeof(Object) >= 128, "a 1 KiB granule holds at most 8 objects");
ObjectDBTable<AddressSlot, object_address_home, true> live_addresses;

// A kept block's slot while the block waits for its next object: the
// address with its low bit set. Objects are aligned, so no registered
// address and no address a lookup asks about is ever a parked one, and the
// bit leaves the slot's home as it was.
Object *parked_key(const void *p_block) {
	return (Object *)((uintptr_t)p_block | 1);
}

// The block the next registration on this thread is made in, when it was
// kept (ObjectDB::_next_in_kept_block).
thread_local void *next_in_kept_block = nullptr;
// The slots of the blocks this thread parked lately, each at an entry its
// block's address picks (a later block of the same entry writes over it):
// where taking a block back looks first. A keeper hands blocks back in any
// order (waiters on one signal make their next states during an emission
// and free the ones before at its end), so a note of the last block parked
// alone would miss most of them. An entry is only a place to look: the
// slot's key is checked before it is used.
constexpr uint32_t PARKED_SLOT_BITS = 6;
thread_local uint32_t parked_slots[1u << PARKED_SLOT_BITS];

uint32_t &parked_slot_of(const void *p_block) {
	return parked_slots[(uint32_t)(((uint64_t)(uintptr_t)p_block * 0x9E3779B97F4A7C15ull) >> (64 - PARKED_SLOT_BITS))];
}

// Changes of live_addresses so far, times two, plus one while a change is
// under way: instance_validate reads the table without the lock and keeps
// its answer when this count was even and stood still around its reads (a
// sequence lock). Written only under the table lock. No fences (the thread
// sanitizer has none): the table's stores are release stores and its loads
// acquire loads, so a reader that saw any store of a change sees the odd
// count that came before it when it reads the count again.
std::atomic<uint32_t> address_changes{ 0 };

// Marks one change of live_addresses for the scope (the table lock held).
struct AddressChange {
	const uint32_t start = address_changes.load(std::memory_order_relaxed);
	AddressChange() { address_changes.store(start + 1, std::memory_order_relaxed); }
	~AddressChange() { address_changes.store(start + 2, std::memory_order_release); }
};

// The registered IDs in increasing order (an empty list when it cannot be
// allocated).
Vector<uint32_t> object_ids_in_order() {
	Vector<uint32_t> ids;
	TableLockScope scope;
	if (ids.resize(objects_by_id.live) != OK)
		return Vector<uint32_t>();
	uint32_t *w = ids.ptr();
	uint32_t n = 0;
	objects_by_id.for_each([&](uint32_t p_id) {
		if (n < objects_by_id.live)
			w[n++] = p_id;
	});
	std::sort(w, w + n);
	return ids;
}

} // namespace

// Files p_object, made in a block this thread parked, under the next ID
// when the block's slot is still parked at p_slot (where its removal left
// it) and the ID's page is there (a suspended call's next state): the slot
// rewritten and the ID filed with no search, in a frame of its own too small
// to save registers. False, with nothing changed, for anything else, which
// register_object's full steps handle.
static _FORCE_INLINE_ bool file_in_parked(Object *p_object, uint32_t p_slot, uint32_t &r_counter, uint32_t &r_address_slot) {
	TableLockScope scope;
	const uint32_t id = r_counter + 1;
	const uint32_t slot = p_slot;
	ObjectPage *const page = objects_by_id.page_of(id);
	if (id == 0 || !page || !live_addresses.slots || slot > live_addresses.mask || live_addresses.slots[slot].key != parked_key(p_object))
		return false;
	{
		AddressChange change;
		__atomic_store_n(&live_addresses.slots[slot].key, p_object, __ATOMIC_RELEASE);
	}
	page->slots[id & (OBJECT_PAGE_SIZE - 1)] = p_object;
	page->live++;
	objects_by_id.live++;
	r_counter = id;
	r_address_slot = slot;
	return true;
}

// add_instance's full steps: r_counter is the ID counter, r_address_slot
// the object's record of its address slot. The ID, 0 when none was given
// (r_exhausted: the counter is at its end).
static __attribute__((noinline)) uint32_t register_object(Object *p_object, bool p_kept_block, uint32_t &r_counter, uint32_t &r_address_slot, bool &r_exhausted) {
	uint32_t id = 0;
	TableLockScope scope;
	// Handing out the next number would wrap to 0 and then reuse IDs that
	// deferred work may still hold: refuse instead.
	r_exhausted = r_counter == 0xFFFFFFFF;
	if (!r_exhausted && objects_by_id.prepare(r_counter + 1)) {
		AddressChange change;
		// A kept block's parked slot is taken back; one whose slot went
		// (the tables were emptied meanwhile) is inserted anew.
		const int64_t parked = p_kept_block ? live_addresses.rekey(parked_key(p_object), p_object, parked_slot_of(p_object)) : -1;
		if (parked >= 0) {
			id = ++r_counter;
			objects_by_id.add(id, p_object);
			r_address_slot = (uint32_t)parked;
		} else if (live_addresses.reserve(1)) {
			id = ++r_counter;
			objects_by_id.add(id, p_object);
			r_address_slot = live_addresses.insert(AddressSlot{ p_object });
		}
	}
	return id;
}

uint32_t ObjectDB::add_instance(Object *p_object) {
	CHECK_COND_V(p_object->get_instance_ID()!=0, 0);
	bool kept_block = false;
	if (next_in_kept_block) {
		kept_block = next_in_kept_block == (void *)p_object;
		next_in_kept_block = nullptr;
		if (kept_block && file_in_parked(p_object, parked_slot_of(p_object), instance_counter, p_object->_address_slot))
			return instance_counter;
	}
	bool exhausted = false;
	const uint32_t id = register_object(p_object, kept_block, instance_counter, p_object->_address_slot, exhausted);
	if (exhausted) {
		// The counter never moves once it is there.
		CHECK_COND_V(instance_counter == 0xFFFFFFFF, 0);
	}
	if (id == 0)
		PRINT_ERROR("Out of memory: the object could not be registered.");
	return id;
}

// The removal of an object whose block its keeper takes, found at its
// address slot, its ID in the page the next ID goes to (the states a
// suspended call makes one after another): the slot parked and the ID
// cleared with no search and no page to thin out, in a frame of its own too
// small to save registers. False, with nothing changed, for anything else,
// which unregister_object's full steps handle.
static _FORCE_INLINE_ bool park_in_place(Object *p_object, uint32_t p_id, uint32_t p_slot, const uint32_t &p_counter) {
	TableLockScope scope;
	ObjectPage *const page = (p_id >> OBJECT_PAGE_BITS) == ((p_counter + 1) >> OBJECT_PAGE_BITS) ? objects_by_id.page_of(p_id) : nullptr;
	if (!page || !live_addresses.slots || p_slot > live_addresses.mask || live_addresses.slots[p_slot].key != p_object)
		return false;
	Object *&filed = page->slots[p_id & (OBJECT_PAGE_SIZE - 1)];
	if (filed != p_object)
		return false;
	{
		AddressChange change;
		__atomic_store_n(&live_addresses.slots[p_slot].key, parked_key(p_object), __ATOMIC_RELEASE);
	}
	parked_slot_of(p_object) = p_slot;
	filed = nullptr;
	page->live--;
	objects_by_id.live--;
	// Written only under the table lock: a plain increment, not a locked
	// one.
	ObjectDB::removals.store(ObjectDB::removals.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	return true;
}

// remove_instance's full steps (p_counter: the ID counter).
static __attribute__((noinline)) void unregister_object(Object *p_object, uint32_t p_id, bool p_parks, uint32_t p_slot, const uint32_t &p_counter) {
	TableLockScope scope;
	// Only a registered object removes an ID, so that one that was refused
	// an ID (0) cannot remove another's entry.
	bool registered;
	{
		AddressChange change;
		// An object whose block its keeper takes leaves its slot parked.
		if (p_parks) {
			const int64_t slot = live_addresses.rekey(p_object, parked_key(p_object), p_slot);
			registered = slot >= 0;
			if (registered) {
				parked_slot_of(p_object) = (uint32_t)slot;
			}
		} else {
			registered = live_addresses.erase(p_object, p_slot);
		}
	}
	if (registered)
		objects_by_id.remove(p_id, p_counter + 1);
	// Written only here, under the table lock: a plain increment, not a
	// locked one.
	ObjectDB::removals.store(ObjectDB::removals.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void ObjectDB::remove_instance(Object *p_object) {
	if (p_object->_parks_kept_block && park_in_place(p_object, p_object->get_instance_ID(), p_object->_address_slot, instance_counter))
		return;
	unregister_object(p_object, p_object->get_instance_ID(), p_object->_parks_kept_block, p_object->_address_slot, instance_counter);
}

Object *ObjectDB::get_instance(uint32_t p_instance_ID) {
	TableLockScope scope;
	return objects_by_id.get(p_instance_ID);
}

// Asked before every call through a Variant that holds a plain object, so
// it first reads the address table without the lock, and keeps that answer
// when no registration or removal overlapped the read. Either way the
// answer is the one the locked lookup gives: whether the address was
// registered at one moment during the call. (cleanup must not overlap other
// threads' lookups: it frees the arrays.)
bool ObjectDB::instance_validate(Object *p_ptr) {
	if ((uintptr_t)p_ptr & 1)
		return false; // never an object, and it would match a parked slot
	// Without the lock first: a change that overlapped the reads leaves an
	// odd or a moved count, and the question is asked again under the lock.
	const uint32_t before = address_changes.load(std::memory_order_acquire);
	if (!(before & 1)) {
		const bool found = live_addresses.contains_unlocked(p_ptr);
		if (address_changes.load(std::memory_order_relaxed) == before)
			return found;
	}
	TableLockScope scope;
	return live_addresses.find(p_ptr) != nullptr;
}

int ObjectDB::get_object_count() {
	TableLockScope scope;
	return (int)objects_by_id.live;
}

void ObjectDB::debug_objects(void (*p_func)(Object *)) {
	_global_lock();
	Vector<uint32_t> ids = object_ids_in_order();
	for (int i = 0; i < ids.size(); i++) {
		if (Object *obj = get_instance(ids[i]))
			p_func(obj);
	}
	_global_unlock();
}

void ObjectDB::cleanup() {
	Object::_release_kept_connections();
	_global_lock();
	if (get_object_count()) {
		PRINT_WARNING("ObjectDB Instances still exist!");
		if (OS::get_singleton() && OS::get_singleton()->is_stdout_verbose()) {
			Vector<uint32_t> ids = object_ids_in_order();
			for (int i = 0; i < ids.size(); i++) {
				Object *obj = get_instance(ids[i]);
				if (!obj)
					continue;
				String node_name;
				if (obj->is_type("Node")) {
					String name = obj->call("get_name");
					node_name = " - Node Name: " + name;
				}
				if (obj->is_type("Resource")) {
					String name = obj->call("get_name");
					String path = obj->call("get_path");
					node_name = " - Resource Name: " + name + " Path: " + path;
				}
				print_line("Leaked Instance: " + String(obj->get_type()) + ":" + itos(ids[i]) + node_name);
			}
		}
	}
	{
		TableLockScope scope;
		AddressChange change;
		objects_by_id.reset();
		live_addresses.reset();
	}
	_global_unlock();
}

void ObjectDB::_next_in_kept_block(void *p_block) {
	next_in_kept_block = p_block;
}

void ObjectDB::_drop_parked(void *p_block) {
	TableLockScope scope;
	AddressChange change;
	live_addresses.erase(parked_key(p_block));
}

void ObjectDB::_set_instance_counter_for_tests(uint32_t p_next) {
	TableLockScope scope;
	instance_counter = p_next - 1;
}
