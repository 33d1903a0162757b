#include "core/script_language.h"

ScriptLanguage *ScriptServer::_languages[MAX_LANGUAGES];
int ScriptServer::_language_count = 0;
bool ScriptServer::scripting_enabled = true;

ScriptCodeCompletionCache *ScriptCodeCompletionCache::singleton = nullptr;

void Script::_notification(int p_what) {
	if (p_what == NOTIFICATION_POSTINITIALIZE && ScriptDebugger::get_singleton())
		ScriptDebugger::get_singleton()->set_break_language(get_language());
}

void Script::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("can_instance"), &Script::can_instance);
	ObjectTypeDB::bind_method(_MD("instance_has", "base_object"), &Script::instance_has);
	ObjectTypeDB::bind_method(_MD("has_source_code"), &Script::has_source_code);
	ObjectTypeDB::bind_method(_MD("get_source_code"), &Script::get_source_code);
	ObjectTypeDB::bind_method(_MD("set_source_code", "source"), &Script::set_source_code);
	ObjectTypeDB::bind_method(_MD("reload"), &Script::reload);
}

ScriptLanguage *ScriptServer::get_language(int p_idx) {
	CHECK_INDEX_V(p_idx, _language_count, nullptr);
	return _languages[p_idx];
}

void ScriptServer::register_language(ScriptLanguage *p_language) {
	CHECK_COND(_language_count >= MAX_LANGUAGES);
	_languages[_language_count++] = p_language;
}

void ScriptServer::unregister_language(ScriptLanguage *p_language) {
	for (int i = 0; i < _language_count; i++) {
		if (_languages[i] == p_language) {
			for (int j = i + 1; j < _language_count; j++) {
				_languages[j - 1] = _languages[j];
			}
			_language_count--;
			return;
		}
	}
}

void ScriptServer::init_languages() {
	for (int i = 0; i < _language_count; i++)
		_languages[i]->init();
}

Variant ScriptInstance::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2,
		const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *argptr[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	int argc = 0;
	for (int i = 0; i < 5; i++) {
		if (argptr[i]->get_type() == Variant::NIL)
			break;
		argc++;
	}
	Variant::CallError error;
	return call(p_method, argptr, argc, error);
}

void ScriptInstance::call_multilevel(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2,
		const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *argptr[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	int argc = 0;
	for (int i = 0; i < 5; i++) {
		if (argptr[i]->get_type() == Variant::NIL)
			break;
		argc++;
	}
	call_multilevel(p_method, argptr, argc);
}

void ScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Variant::CallError ce;
	call(p_method, p_args, p_argcount, ce);
}

void ScriptInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Variant::CallError ce;
	call(p_method, p_args, p_argcount, ce);
}

//////////////////////////////////////////////////////////////////////////////
// PlaceHolderScriptInstance

PlaceHolderScriptInstance::PlaceHolderScriptInstance(ScriptLanguage *p_language, Ref<Script> p_script, Object *p_owner) :
		owner(p_owner), language(p_language), script(p_script) {}

PlaceHolderScriptInstance::~PlaceHolderScriptInstance() {
	if (script.is_valid()) {
		script->_placeholder_erased(this);
		script = Ref<Script>(); // may free the script
	}
	values.clear();
	properties.clear();
}

bool PlaceHolderScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	Map<StringName, Variant>::Element *E = values.find(p_name);
	if (!E)
		return false;
	E->get() = p_value;
	return true;
}

bool PlaceHolderScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	const Map<StringName, Variant>::Element *E = values.find(p_name);
	if (!E)
		return false;
	r_ret = E->get();
	return true;
}

void PlaceHolderScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next())
		p_properties->push_back(E->get());
}

Variant PlaceHolderScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount,
		Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

void PlaceHolderScriptInstance::update(const List<PropertyInfo> &p_properties, const Map<StringName, Variant> &p_values) {
	Set<StringName> kept;
	for (const List<PropertyInfo>::Element *E = p_properties.front(); E; E = E->next()) {
		StringName name = E->get().name;
		kept.insert(name);
		const Map<StringName, Variant>::Element *stored = values.find(name);
		if (stored && stored->get().get_type() == E->get().type)
			continue; // a value of the right type may have been edited: keep it
		const Map<StringName, Variant>::Element *given = p_values.find(name);
		if (given)
			values[name] = given->get();
	}

	properties = p_properties;

	List<StringName> to_erase;
	for (const Map<StringName, Variant>::Element *E = values.front(); E; E = E->next()) {
		if (!kept.has(E->key()))
			to_erase.push_back(E->key());
	}
	for (const List<StringName>::Element *E = to_erase.front(); E; E = E->next())
		values.erase(E->get());
}

//////////////////////////////////////////////////////////////////////////////
// ScriptDebugger

ScriptDebugger *ScriptDebugger::singleton = nullptr;

void ScriptDebugger::insert_breakpoint(int p_line, const StringName &p_source) {
	Map<int, Set<StringName>>::Element *E = breakpoints.find(p_line);
	if (!E)
		E = breakpoints.insert(p_line, Set<StringName>());
	if (E)
		E->get().insert(p_source);
}

void ScriptDebugger::remove_breakpoint(int p_line, const StringName &p_source) {
	Map<int, Set<StringName>>::Element *E = breakpoints.find(p_line);
	if (!E)
		return;
	E->get().erase(p_source);
	if (E->get().empty())
		breakpoints.erase(E);
}

bool ScriptDebugger::is_breakpoint(int p_line, const StringName &p_source) const {
	const Map<int, Set<StringName>>::Element *E = breakpoints.find(p_line);
	return E && E->get().has(p_source);
}

bool ScriptDebugger::is_breakpoint_line(int p_line) const {
	return breakpoints.has(p_line);
}

void ScriptDebugger::clear_breakpoints() {
	breakpoints.clear();
}

bool predelete_handler(ScriptInstance *p_instance) {
	const ScriptInstance::BlockKeeper keep = p_instance->get_block_keeper();
	if (!keep)
		return true;
	void *const block = dynamic_cast<void *>(p_instance);
	p_instance->~ScriptInstance();
	keep(block);
	return false;
}
