#pragma once

// A small script language for tests: scripts whose methods are C++ callbacks
// and whose members are a name -> value table, so that the object model's
// script paths (script first in lookups, notifications last, multilevel
// calls, script signals) can be tested before any real language exists.
//
//   TestScriptLanguage  registers as "TestScript" (extension "ts"); counts
//                       init and frame calls. Holds a call stack that the
//                       debug queries answer from, and runs "lines" under the
//                       debugger's stepping rules the way a runtime does.
//   TestScript          methods (callbacks), members with defaults, signals,
//                       an optional base script (for multilevel calls) and a
//                       switch for can_instance.
//   TestScriptInstance  the member values of one object; records every
//                       notification and every call it receives, in order.

#include "core/map.h"
#include "core/script_language.h"

#include <functional>
#include <string>
#include <vector>

class TestScriptInstance;

class TestScript : public Script {
	OV_CLASS(TestScript, Script);

public:
	// A script method: gets the instance (its owner and members) and the
	// arguments; reports failures in r_error like any call.
	typedef std::function<Variant(TestScriptInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_error)> Method;

	struct MethodDef {
		Method func;
		int min_args = 0; // below: CALL_TOO_FEW_ARGUMENTS
		int max_args = 5; // above: CALL_TOO_MANY_ARGUMENTS
	};

	Map<StringName, MethodDef> methods;
	Map<StringName, Variant> members; // name -> default value
	List<StringName> member_order;
	List<MethodInfo> signals;
	Ref<TestScript> base; // its methods run after ours in multilevel calls
	bool instanceable = true;
	// instance_create makes a PlaceHolderScriptInstance holding the members.
	bool placeholder = false;
	// Every placeholder that told this script it goes away, in order.
	std::vector<PlaceHolderScriptInstance *> erased_placeholders;
	// Set by TestScriptLanguage::create_script before construction, so the
	// script knows its language already when its creation notification runs.
	static ScriptLanguage *creating_language;
	ScriptLanguage *language = creating_language;
	String source;
	std::vector<TestScriptInstance *> instances;

	void add_method(const StringName &p_name, Method p_func, int p_min_args = 0, int p_max_args = 5);
	void add_member(const StringName &p_name, const Variant &p_default);
	void add_script_signal(const MethodInfo &p_signal) { signals.push_back(p_signal); }

	bool can_instance() const override { return instanceable; }
	StringName get_instance_base_type() const override { return StringName("Object"); }
	ScriptInstance *instance_create(Object *p_this) override;
	bool instance_has(const Object *p_this) const override;
	bool has_source_code() const override { return source != ""; }
	String get_source_code() const override { return source; }
	void set_source_code(const String &p_code) override { source = p_code; }
	Error reload() override { return OK; }
	bool is_tool() const override { return false; }
	String get_node_type() const override { return String(); }
	ScriptLanguage *get_language() const override { return language; }
	bool has_script_signal(const StringName &p_signal) const override;
	void get_script_signal_list(List<MethodInfo> *r_signals) const override;

	TestScript() {}
	~TestScript();

protected:
	void _placeholder_erased(PlaceHolderScriptInstance *p_placeholder) override {
		erased_placeholders.push_back(p_placeholder);
	}
};

class TestScriptInstance : public ScriptInstance {
public:
	Object *owner = nullptr;
	Ref<TestScript> script;
	Map<StringName, Variant> values;
	// "notification:<n>", "call:<method>", "multilevel:<method>",
	// "multilevel_reversed:<method>", in the order received.
	std::vector<std::string> log;
	// Where to append a copy of every log line as well (shared by several
	// objects in ordering tests), or null.
	std::vector<std::string> *shared_log = nullptr;

	void record(const std::string &p_line);

	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(List<PropertyInfo> *p_properties) const override;
	void get_method_list(List<MethodInfo> *p_list) const override;
	bool has_method(const StringName &p_method) const override;
	using ScriptInstance::call;
	using ScriptInstance::call_multilevel;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void notification(int p_notification) override;
	Ref<Script> get_script() const override { return script; }
	ScriptLanguage *get_language() override { return script->language; }

	~TestScriptInstance();
};

class TestScriptLanguage : public ScriptLanguage {
public:
	int init_count = 0;
	int frame_count = 0;
	String name = "TestScript";

	// One frame of the simulated call stack.
	struct Frame {
		String source;
		String function;
		int line = 0;
		List<String> local_names;
		List<Variant> local_values;
		List<String> member_names;
		List<Variant> member_values;
	};
	// Outermost first: level k of the debug queries is stack[size - 1 - k].
	std::vector<Frame> stack;
	String error; // what debug_get_error answers
	List<String> global_names;
	List<Variant> global_values;
	// Lines at which the runtime called the debugger, in order.
	std::vector<int> stops;

	// The runtime's side of the stepping rules: calls push and pop frames,
	// and every executed line may stop in the active debugger.
	void enter_function(const String &p_source, const String &p_function);
	void leave_function();
	void run_line(int p_line);

	String get_name() const override { return name; }
	void init() override { init_count++; }
	String get_type() const override { return "TestScript"; }
	String get_extension() const override { return "ts"; }
	Error execute_file(const String &p_path) override { return ERR_UNAVAILABLE; }
	void finish() override {}
	void get_reserved_words(List<String> *p_words) const override {}
	void get_comment_delimiters(List<String> *p_delimiters) const override {}
	void get_string_delimiters(List<String> *p_delimiters) const override {}
	String get_template(const String &p_class_name, const String &p_base_class_name) const override { return String(); }
	bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
			const String &p_path, List<String> *r_functions) const override { return true; }
	Script *create_script() const override;
	bool has_named_classes() const override { return false; }
	int find_function(const String &p_function, const String &p_code) const override { return -1; }
	String make_function(const String &p_class, const String &p_name, const DVector<String> &p_args) const override { return String(); }
	void auto_indent_code(String &p_code, int p_from_line, int p_to_line) const override {}
	// Levels out of range answer -1 or empty texts and lists.
	String debug_get_error() const override { return error; }
	int debug_get_stack_level_count() const override { return (int)stack.size(); }
	int debug_get_stack_level_line(int p_level) const override;
	String debug_get_stack_level_function(int p_level) const override;
	String debug_get_stack_level_source(int p_level) const override;
	void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values, int p_max_subitems,
			int p_max_depth) override;
	void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
			int p_max_subitems, int p_max_depth) override;
	void debug_get_globals(List<String> *p_locals, List<Variant> *p_values, int p_max_subitems, int p_max_depth) override;
	// "<expression> at level <n>"
	String debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems,
			int p_max_depth) override;
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("ts"); }
	void get_public_functions(List<MethodInfo> *p_functions) const override {}
	void get_public_constants(List<Pair<String, Variant>> *p_constants) const override {}
	void frame() override { frame_count++; }

private:
	const Frame *_frame(int p_level) const;
};
