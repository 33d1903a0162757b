#ifndef ORVANE_CORE_SCRIPT_LANGUAGE_H
#define ORVANE_CORE_SCRIPT_LANGUAGE_H

// The three interfaces through which the core reaches every script language:
// ScriptLanguage (one object per language), Script (a resource holding the
// code of one script) and ScriptInstance (a script's state on one object).
// ScriptServer registers at most MAX_LANGUAGES languages and never owns them.
//
// Also here: PlaceHolderScriptInstance, a code-less instance that only keeps
// property values, and ScriptDebugger, the base of the console and remote
// debuggers (breakpoint store, stepping counters, break language).

#include "core/map.h"
#include "core/pair.h"
#include "core/resource.h"
#include "core/set.h"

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
	// Takes the language out of the table (the others keep their order);
	// nothing when it is not there.
	static void unregister_language(ScriptLanguage *p_language);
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
	// call() for a caller that calls p_method on this instance again and
	// again (a sort's comparator), by a word of the caller's (0 at first)
	// in which the instance may keep what it found for the name while that
	// stays what call() would find: r_ret and r_error as call() gives them.
	// False, with nothing run, when the instance has no function of the name
	// of its own, or does not keep one: the caller then calls the object as
	// it would without the word. p_held, of the bits below: CALL_ARGS_HELD,
	// the caller holds each argument unchanged for the whole call, where
	// nothing the call runs reaches it (a sort's private copy);
	// CALL_OWNER_HELD, the owner is a counted object of which the caller
	// holds a count for the whole call. The function may then use them in
	// place, without counts of its own.
	enum {
		CALL_ARGS_HELD = 1,
		CALL_OWNER_HELD = 2,
	};
	virtual bool call_kept(const StringName &p_method, uint64_t &r_kept, const Variant **p_args, int p_argcount, Variant &r_ret, Variant::CallError &r_error,
			int p_held) {
		return false;
	}
	virtual void call_multilevel(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
			const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	// Base behaviour of both multilevel forms: a plain call whose result
	// and error are dropped.
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void notification(int p_notification) = 0;

	virtual Ref<Script> get_script() const = 0;
	virtual ScriptLanguage *get_language() = 0;

	// The language whose own instance class this object is, which that
	// class sets (get_language() then answers the same); null for every
	// other kind of instance, placeholders among them. An interpreter tells
	// its own instances by it without a virtual call.
	const ScriptLanguage *get_own_language() const { return own_language; }

	virtual ~ScriptInstance() {}

	// Takes the block of a destroyed instance (a static-pool block of its
	// class's size) in place of the pool, for the next instance of the
	// class; null, the pool frees it. Set by a class that keeps its blocks.
	typedef void (*BlockKeeper)(void *p_block);
	BlockKeeper get_block_keeper() const { return block_keeper; }

protected:
	ScriptLanguage *own_language = nullptr;
	BlockKeeper block_keeper = nullptr;
};

// memdelete's hook for script instances (found by argument-dependent
// lookup): one whose class keeps its blocks is destroyed here and its block
// handed to the keeper, and memdelete frees nothing.
bool predelete_handler(ScriptInstance *p_instance);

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

// A script instance without code: it answers property reads and writes from
// a store of values and refuses every call. Invariant after update(): every
// key of `values` names an entry of `properties`; a property may lack a
// value (no key), and set() never adds one.
class PlaceHolderScriptInstance : public ScriptInstance {
	Object *owner; // not owned
	List<PropertyInfo> properties; // in the order last given to update()
	Map<StringName, Variant> values;
	ScriptLanguage *language; // not owned
	Ref<Script> script;

public:
	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(List<PropertyInfo> *p_properties) const override;
	void get_method_list(List<MethodInfo> *p_list) const override {}
	bool has_method(const StringName &p_method) const override { return false; }
	using ScriptInstance::call_multilevel;
	// Nil, silently: the five-argument form drops the call error anyway.
	Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
			const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant()) override {
		return Variant();
	}
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void notification(int p_notification) override {}

	Ref<Script> get_script() const override { return script; }
	ScriptLanguage *get_language() override { return language; }
	Object *get_owner() const { return owner; }

	// Takes the script's new property descriptions. A value already stored
	// with the property's type is kept (it may have been edited); a missing
	// value or one of another type is replaced from p_values when p_values
	// has the name. Values of names no longer described are dropped. The
	// owner is not notified.
	void update(const List<PropertyInfo> &p_properties, const Map<StringName, Variant> &p_values);

	PlaceHolderScriptInstance(ScriptLanguage *p_language, Ref<Script> p_script, Object *p_owner);
	~PlaceHolderScriptInstance();
};

// The base of the script debuggers. At most one is active: the newest one
// constructed is `singleton` until it is destroyed (which leaves null, even
// when an older debugger object still exists). Everything here is used from
// the main thread only, so nothing is locked.
//
// Stepping contract with the language runtimes, which keep these rules:
//   entering a function:  if lines_left > 0 and depth >= 0: depth += 1
//   leaving a function:   if lines_left > 0 and depth >= 0: depth -= 1
//   each executed line:   if lines_left > 0: when depth <= 0, lines_left -= 1,
//                         and the line is a step stop when lines_left <= 0.
//                         A step stop or a breakpoint (is_breakpoint(line,
//                         source)) records the reason "Breakpoint" and calls
//                         debug(language, true); then line_poll().
// What resuming sets:  step: depth -1, lines_left 1 (stops inside calls too);
//                      next: depth 0, lines_left 1 (lines of called
//                      functions run at depth >= 1 and are not counted);
//                      continue: no step stops (-1, -1) or counters as left.
class ScriptDebugger {
	int lines_left = -1;
	int depth = -1;
	// line -> sources with a breakpoint on it; a line is present only while
	// its set is not empty. Sources compare as interned names (by identity),
	// so "Player" and "player" are different sources.
	Map<int, Set<StringName>> breakpoints;
	ScriptLanguage *break_lang = nullptr;

	static ScriptDebugger *singleton;

public:
	typedef void (*RequestSceneTreeMessageFunc)(void *p_userdata);

	// The scene tree's live-edit handlers; every callback gets udata first.
	// The record belongs to the scene tree, the debugger keeps the pointer.
	struct LiveEditFuncs {
		void *udata = nullptr;
		void (*node_path_func)(void *p_ud, const NodePath &p_path, int p_id) = nullptr;
		void (*res_path_func)(void *p_ud, const String &p_path, int p_id) = nullptr;

		void (*node_set_func)(void *p_ud, int p_id, const StringName &p_prop, const Variant &p_value) = nullptr;
		void (*node_set_res_func)(void *p_ud, int p_id, const StringName &p_prop, const String &p_value) = nullptr;
		void (*node_call_func)(void *p_ud, int p_id, const StringName &p_method, const Variant &p_arg1,
				const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) = nullptr;
		void (*res_set_func)(void *p_ud, int p_id, const StringName &p_prop, const Variant &p_value) = nullptr;
		void (*res_set_res_func)(void *p_ud, int p_id, const StringName &p_prop, const String &p_value) = nullptr;
		void (*res_call_func)(void *p_ud, int p_id, const StringName &p_method, const Variant &p_arg1,
				const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) = nullptr;
		void (*root_func)(void *p_ud, const NodePath &p_scene_path, const String &p_scene_from) = nullptr;

		void (*tree_create_node_func)(void *p_ud, const NodePath &p_parent, const String &p_type, const String &p_name) = nullptr;
		void (*tree_instance_node_func)(void *p_ud, const NodePath &p_parent, const String &p_path, const String &p_name) = nullptr;
		void (*tree_remove_node_func)(void *p_ud, const NodePath &p_at) = nullptr;
		void (*tree_remove_and_keep_node_func)(void *p_ud, const NodePath &p_at, uint32_t p_keep_id) = nullptr;
		void (*tree_restore_node_func)(void *p_ud, uint32_t p_id, const NodePath &p_at, int p_at_pos) = nullptr;
		void (*tree_duplicate_node_func)(void *p_ud, const NodePath &p_at, const String &p_new_name) = nullptr;
		void (*tree_reparent_node_func)(void *p_ud, const NodePath &p_at, const NodePath &p_new_place,
				const String &p_new_name, int p_at_pos) = nullptr;
	};

	static ScriptDebugger *get_singleton() { return singleton; }

	void set_lines_left(int p_left) { lines_left = p_left; }
	int get_lines_left() const { return lines_left; }
	void set_depth(int p_depth) { depth = p_depth; }
	int get_depth() const { return depth; }
	void set_break_language(ScriptLanguage *p_lang) { break_lang = p_lang; }
	ScriptLanguage *get_break_language() const { return break_lang; }

	void insert_breakpoint(int p_line, const StringName &p_source);
	void remove_breakpoint(int p_line, const StringName &p_source);
	bool is_breakpoint(int p_line, const StringName &p_source) const;
	bool is_breakpoint_line(int p_line) const;
	void clear_breakpoints();
	// Maps a user-given source to the name breakpoints are stored under
	// (every debugger passes user text through it); the text as it is.
	String breakpoint_find_source(const String &p_source) const { return p_source; }

	// Stops the program at the current point of p_language; returns when the
	// user resumes.
	virtual void debug(ScriptLanguage *p_language, bool p_can_continue = true) = 0;
	// Once per idle iteration of the main loop, after every language's frame.
	virtual void idle_poll() {}
	// After each executed script line.
	virtual void line_poll() {}
	virtual void send_message(const String &p_message, const Array &p_args) = 0;
	virtual bool is_remote() const { return false; }
	virtual void request_quit() {}
	virtual void set_request_scene_tree_message_func(RequestSceneTreeMessageFunc p_func, void *p_udata) {}
	virtual void set_live_edit_funcs(LiveEditFuncs *p_funcs) {}

	ScriptDebugger() { singleton = this; }
	virtual ~ScriptDebugger() { singleton = nullptr; }
};

#endif // ORVANE_CORE_SCRIPT_LANGUAGE_H
