#ifndef ORVANE_CORE_SCRIPT_LANGUAGE_H
#define ORVANE_CORE_SCRIPT_LANGUAGE_H

// The three interfaces through which the core reaches every script language:
// ScriptLanguage (one object per language), Script (a resource holding the
// code of one script) and ScriptInstance (a script's state on one object).
// ScriptServer registers at most MAX_LANGUAGES languages and never owns them.

#include "core/pair.h"
#include "core/resource.h"

class ScriptLanguage;
class PlaceHolderScriptInstance;

class ScriptServer {
	enum {
		MAX_LANGUAGES = 4
	};

	static ScriptLanguage *_languages[MAX_LANGUAGES];
	static int _language_count;
	static bool scripting_enabled;

public:
	static void set_scripting_enabled(bool p_enabled) { scripting_enabled = p_enabled; }
	static bool is_scripting_enabled() { return scripting_enabled; }
	static int get_language_count() { return _language_count; }
	static ScriptLanguage *get_language(int p_idx);
	static void register_language(ScriptLanguage *p_language);
	static void init_languages();

	// For tests: forget every registered language.
	static void _reset_for_tests() { _language_count = 0; }
};

class ScriptInstance;

class Script : public Resource {
	OV_CLASS(Script, Resource);

protected:
	void _notification(int p_what);
	static void _bind_methods();

	friend class PlaceHolderScriptInstance;
	virtual void _placeholder_erased(PlaceHolderScriptInstance *p_placeholder) {}

public:
	virtual bool can_instance() const = 0;
	virtual StringName get_instance_base_type() const = 0;
	virtual ScriptInstance *instance_create(Object *p_this) = 0;
	virtual bool instance_has(const Object *p_this) const = 0;

	virtual bool has_source_code() const = 0;
	virtual String get_source_code() const = 0;
	virtual void set_source_code(const String &p_code) = 0;
	virtual Error reload() = 0;

	virtual bool is_tool() const = 0;
	virtual String get_node_type() const = 0;
	virtual ScriptLanguage *get_language() const = 0;

	virtual bool has_script_signal(const StringName &p_signal) const = 0;
	virtual void get_script_signal_list(List<MethodInfo> *r_signals) const = 0;

	virtual void update_exports() {}

	Script() {}
};

class ScriptInstance {
public:
	virtual bool set(const StringName &p_name, const Variant &p_value) = 0;
	virtual bool get(const StringName &p_name, Variant &r_ret) const = 0;
	virtual void get_property_list(List<PropertyInfo> *p_properties) const = 0;
	virtual void get_method_list(List<MethodInfo> *p_list) const = 0;
	virtual bool has_method(const StringName &p_method) const = 0;
	// The argument list ends at the first Nil; the call error is dropped.
	virtual Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
			const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) = 0;
	virtual void call_multilevel(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
			const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	// Base behaviour of both multilevel forms: a plain call whose result
	// and error are dropped.
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void notification(int p_notification) = 0;

	virtual Ref<Script> get_script() const = 0;
	virtual ScriptLanguage *get_language() = 0;

	virtual ~ScriptInstance() {}
};

// An abstract singleton hook; the constructor makes the newest instance the
// singleton and nothing resets it.
class ScriptCodeCompletionCache {
	static ScriptCodeCompletionCache *singleton;

public:
	virtual RES get_cached_resource(const String &p_path) = 0;
	static ScriptCodeCompletionCache *get_singleton() { return singleton; }
	ScriptCodeCompletionCache() { singleton = this; }
};

class ScriptLanguage {
public:
	virtual String get_name() const = 0;

	virtual void init() = 0;
	virtual String get_type() const = 0;
	virtual String get_extension() const = 0;
	virtual Error execute_file(const String &p_path) = 0;
	virtual void finish() = 0;

	virtual void get_reserved_words(List<String> *p_words) const = 0;
	virtual void get_comment_delimiters(List<String> *p_delimiters) const = 0;
	virtual void get_string_delimiters(List<String> *p_delimiters) const = 0;
	virtual String get_template(const String &p_class_name, const String &p_base_class_name) const = 0;
	virtual bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
			const String &p_path = "", List<String> *r_functions = nullptr) const = 0;
	virtual Script *create_script() const = 0;
	virtual bool has_named_classes() const = 0;
	virtual int find_function(const String &p_function, const String &p_code) const = 0;
	virtual String make_function(const String &p_class, const String &p_name, const DVector<String> &p_args) const = 0;
	virtual Error complete_code(const String &p_code, const String &p_base_path, Object *p_owner,
			List<String> *r_options, String &r_call_hint) {
		return ERR_UNAVAILABLE;
	}
	virtual void auto_indent_code(String &p_code, int p_from_line, int p_to_line) const = 0;

	// Stack levels count from 0 for the innermost frame; the lists of
	// names and values come back equally long.
	virtual String debug_get_error() const = 0;
	virtual int debug_get_stack_level_count() const = 0;
	virtual int debug_get_stack_level_line(int p_level) const = 0;
	virtual String debug_get_stack_level_function(int p_level) const = 0;
	virtual String debug_get_stack_level_source(int p_level) const = 0;
	virtual void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
			int p_max_subitems = -1, int p_max_depth = -1) = 0;
	virtual void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
			int p_max_subitems = -1, int p_max_depth = -1) = 0;
	virtual void debug_get_globals(List<String> *p_locals, List<Variant> *p_values, int p_max_subitems = -1,
			int p_max_depth = -1) = 0;
	virtual String debug_parse_stack_level_expression(int p_level, const String &p_expression,
			int p_max_subitems = -1, int p_max_depth = -1) = 0;

	struct StackInfo {
		Ref<Script> script;
		int line = 0;
	};
	virtual Vector<StackInfo> debug_get_current_stack_info() { return Vector<StackInfo>(); }

	virtual void get_recognized_extensions(List<String> *p_extensions) const = 0;
	virtual void get_public_functions(List<MethodInfo> *p_functions) const = 0;
	virtual void get_public_constants(List<Pair<String, Variant>> *p_constants) const = 0;

	virtual void frame() {}

	virtual ~ScriptLanguage() {}
};

#endif // ORVANE_CORE_SCRIPT_LANGUAGE_H
