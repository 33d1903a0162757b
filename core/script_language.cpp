#include "core/script_language.h"

#if __has_include("core/script_debugger.h")
#include "core/script_debugger.h"
#define ORVANE_HAS_SCRIPT_DEBUGGER 1
#endif

ScriptLanguage *ScriptServer::_languages[MAX_LANGUAGES];
int ScriptServer::_language_count = 0;
bool ScriptServer::scripting_enabled = true;

ScriptCodeCompletionCache *ScriptCodeCompletionCache::singleton = nullptr;

void Script::_notification(int p_what) {
#ifdef ORVANE_HAS_SCRIPT_DEBUGGER
	if (p_what == NOTIFICATION_POSTINITIALIZE && ScriptDebugger::get_singleton())
		ScriptDebugger::get_singleton()->set_break_language(get_language());
#endif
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
