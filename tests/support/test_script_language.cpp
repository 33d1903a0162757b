/*
 * Plays the part of a scripting language whose methods are C++ functions and whose call stack is
 * driven by hand. A TestScript holds methods, members and signals and creates instances; a
 * TestScriptInstance keeps its own member values, logs what is called on it and finds methods by
 * walking from its script up through the base scripts. Tests move the language's stack with
 * enter_function(), run_line() and leave_function(), which also do the stepping and breakpoint
 * work with the ScriptDebugger singleton.
 */
#include "tests/support/test_script_language.h"

#include <algorithm>

#include "tests/support/string_test_util.h"

void TestScript::add_method(const StringName &p_name, Method p_func, int p_min_args, int p_max_args) {
	MethodDef md;
	md.func = p_func;
	md.min_args = p_min_args;
	md.max_args = p_max_args;
	methods[p_name] = md;
}

void TestScript::add_member(const StringName &p_name, const Variant &p_default) {
	// A name declared again gets the new default but keeps its first place, so member_order holds
	// no duplicates.
	if (!members.has(p_name))
		member_order.push_back(p_name);
	members[p_name] = p_default;
}

// The caller receives a new object in both cases. Only a real instance is entered in instances, so
// instance_has() stays false for an object with a placeholder.
ScriptInstance *TestScript::instance_create(Object *p_this) {
	if (placeholder) {
		PlaceHolderScriptInstance *pi = memnew(PlaceHolderScriptInstance(language, Ref<Script>(this), p_this));
		List<PropertyInfo> props;
		for (const List<StringName>::Element *E = member_order.front(); E; E = E->next())
			props.push_back(PropertyInfo(members[E->get()].get_type(), E->get()));
		pi->update(props, members);
		return pi;
	}
	TestScriptInstance *si = memnew(TestScriptInstance);
	si->owner = p_this;
	// This reference keeps the script alive as long as the instance, whose destructor still needs
	// the script's list.
	si->script = Ref<TestScript>(this);
	// Each instance gets its own copy of the defaults; changing a default later does not reach
	// instances that already exist.
	for (const Map<StringName, Variant>::Element *E = members.front(); E; E = E->next())
		si->values[E->key()] = E->get();
	instances.push_back(si);
	return si;
}

bool TestScript::instance_has(const Object *p_this) const {
	for (TestScriptInstance *si : instances) {
		if (si->owner == p_this)
			return true;
	}
	return false;
}

bool TestScript::has_script_signal(const StringName &p_signal) const {
	for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
		if (E->get().name == String(p_signal))
			return true;
	}
	return false;
}

void TestScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
	for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next())
		r_signals->push_back(E->get());
}

TestScript::~TestScript() {
	// Every instance holds a reference to its script, so none is left here.
}

// The shared log, when set, receives the same line, which shows the order of calls across several
// instances.
void TestScriptInstance::record(const std::string &p_line) {
	log.push_back(p_line);
	if (shared_log)
		shared_log->push_back(p_line);
}

bool TestScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	// Only names present since creation can be set; false tells the caller that the script has no
	// such member.
	if (!values.has(p_name))
		return false;
	values[p_name] = p_value;
	return true;
}

bool TestScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	const Map<StringName, Variant>::Element *E = values.find(p_name);
	if (!E)
		return false;
	r_ret = E->get();
	return true;
}

void TestScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	if (script.is_null())
		return;
	for (const List<StringName>::Element *E = script->member_order.front(); E; E = E->next()) {
		const Map<StringName, Variant>::Element *V = values.find(E->get());
		// The type comes from the current value, not the default: an int member that now holds a
		// string is listed as a string.
		p_properties->push_back(PropertyInfo(V ? V->get().get_type() : Variant::NIL, E->get()));
	}
}

void TestScriptInstance::get_method_list(List<MethodInfo> *p_list) const {
	for (TestScript *s = script.ptr() ? const_cast<TestScript *>(script.ptr()) : nullptr; s; s = s->base.ptr()) {
		// A method that is defined on several levels is listed once for each of them.
		for (const Map<StringName, TestScript::MethodDef>::Element *E = s->methods.front(); E; E = E->next())
			p_list->push_back(MethodInfo(String(E->key())));
	}
}

bool TestScriptInstance::has_method(const StringName &p_method) const {
	for (TestScript *s = script.ptr() ? const_cast<TestScript *>(script.ptr()) : nullptr; s; s = s->base.ptr()) {
		if (s->methods.has(p_method))
			return true;
	}
	return false;
}

// Runs the first level of the script chain, from p_script up, that defines
// the method.
static Variant _call_from(TestScript *p_script, TestScriptInstance *p_instance, const StringName &p_method,
		const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	// The nearest definition decides alone: a wrong argument count ends the search and does not
	// fall through to a base script. With a minimum of 1 and a maximum of 2, no arguments gives
	// too few with argument 1, and three give too many with argument 2.
	for (TestScript *s = p_script; s; s = s->base.ptr()) {
		Map<StringName, TestScript::MethodDef>::Element *E = s->methods.find(p_method);
		if (!E)
			continue;
		if (p_argcount < E->get().min_args) {
			r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
			r_error.argument = E->get().min_args;
			return Variant();
		}
		if (p_argcount > E->get().max_args) {
			r_error.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
			r_error.argument = E->get().max_args;
			return Variant();
		}
		// Set before the call so that the function can still replace it with an error of its own.
		r_error.error = Variant::CallError::CALL_OK;
		return E->get().func(p_instance, p_args, p_argcount, r_error);
	}
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

Variant TestScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount,
		Variant::CallError &r_error) {
	// Logged before the search, so calls to methods that do not exist show up too.
	record("call:" + u8(p_method));
	return _call_from(script.ptr(), this, p_method, p_args, p_argcount, r_error);
}

void TestScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	record("multilevel:" + u8(p_method));
	// Own level first, then the base scripts.
	for (TestScript *s = script.ptr(); s; s = s->base.ptr()) {
		Map<StringName, TestScript::MethodDef>::Element *E = s->methods.find(p_method);
		if (E) {
			Variant::CallError ce;
			// Errors and return values of the single levels are dropped, and a level without the
			// method is passed over.
			E->get().func(this, p_args, p_argcount, ce);
		}
	}
}

void TestScriptInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	record("multilevel_reversed:" + u8(p_method));
	// The links lead only from a script to its base, so the chain is collected first and then
	// turned round to run the topmost base first.
	std::vector<TestScript *> chain;
	for (TestScript *s = script.ptr(); s; s = s->base.ptr())
		chain.push_back(s);
	std::reverse(chain.begin(), chain.end());
	for (TestScript *s : chain) {
		Map<StringName, TestScript::MethodDef>::Element *E = s->methods.find(p_method);
		if (E) {
			Variant::CallError ce;
			E->get().func(this, p_args, p_argcount, ce);
		}
	}
}

void TestScriptInstance::notification(int p_notification) {
	record("notification:" + std::to_string(p_notification));
}

TestScriptInstance::~TestScriptInstance() {
	if (script.is_valid()) {
		std::vector<TestScriptInstance *> &v = script->instances;
		// Takes this instance out of the raw pointer list, so that instance_has() does not read a
		// deleted object.
		v.erase(std::remove(v.begin(), v.end(), this), v.end());
	}
}

ScriptLanguage *TestScript::creating_language = nullptr;

Script *TestScriptLanguage::create_script() const {
	// Non-null only while the new script is being constructed, so construction code can find its
	// language. It must be cleared right afterwards, or a script made directly would see it as
	// well.
	TestScript::creating_language = const_cast<TestScriptLanguage *>(this);
	TestScript *s = memnew(TestScript);
	TestScript::creating_language = nullptr;
	return s;
}

const TestScriptLanguage::Frame *TestScriptLanguage::_frame(int p_level) const {
	if (p_level < 0 || p_level >= (int)stack.size())
		return nullptr;
	// Level 0 is the innermost function, the last one pushed: with three frames, level 0 is
	// stack[2] and level 2 is stack[0]. The pointer must not be kept across enter_function() or
	// leave_function().
	return &stack[stack.size() - 1 - p_level];
}

int TestScriptLanguage::debug_get_stack_level_line(int p_level) const {
	const Frame *f = _frame(p_level);
	return f ? f->line : -1;
}

String TestScriptLanguage::debug_get_stack_level_function(int p_level) const {
	const Frame *f = _frame(p_level);
	return f ? f->function : String();
}

String TestScriptLanguage::debug_get_stack_level_source(int p_level) const {
	const Frame *f = _frame(p_level);
	return f ? f->source : String();
}

void TestScriptLanguage::debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
		int p_max_subitems, int p_max_depth) {
	const Frame *f = _frame(p_level);
	// For a level that does not exist the caller's lists stay as they were.
	if (!f)
		return;
	*p_locals = f->local_names;
	*p_values = f->local_values;
}

void TestScriptLanguage::debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
		int p_max_subitems, int p_max_depth) {
	const Frame *f = _frame(p_level);
	if (!f)
		return;
	*p_members = f->member_names;
	*p_values = f->member_values;
}

void TestScriptLanguage::debug_get_globals(List<String> *p_locals, List<Variant> *p_values, int p_max_subitems,
		int p_max_depth) {
	*p_locals = global_names;
	*p_values = global_values;
}

String TestScriptLanguage::debug_parse_stack_level_expression(int p_level, const String &p_expression,
		int p_max_subitems, int p_max_depth) {
	// Nothing is evaluated; "x" at level 1 gives "x at level 1", which shows that both arguments
	// arrived.
	return p_expression + " at level " + itos(p_level);
}

void TestScriptLanguage::enter_function(const String &p_source, const String &p_function) {
	Frame f;
	f.source = p_source;
	f.function = p_function;
	stack.push_back(f);
	ScriptDebugger *d = ScriptDebugger::get_singleton();
	// While stepping, the depth counts calls below the function where the step began. Entering
	// from 0 makes it 1, so run_line() does not count lines in the called function, and leaving
	// brings it back to 0. A negative depth is left alone, so every line counts.
	if (d && d->get_lines_left() > 0 && d->get_depth() >= 0)
		d->set_depth(d->get_depth() + 1);
}

void TestScriptLanguage::leave_function() {
	if (!stack.empty())
		stack.pop_back();
	ScriptDebugger *d = ScriptDebugger::get_singleton();
	if (d && d->get_lines_left() > 0 && d->get_depth() >= 0)
		d->set_depth(d->get_depth() - 1);
}

void TestScriptLanguage::run_line(int p_line) {
	if (stack.empty())
		return;
	stack.back().line = p_line;
	ScriptDebugger *d = ScriptDebugger::get_singleton();
	if (!d)
		return;
	bool step_stop = false;
	if (d->get_lines_left() > 0) {
		// With two lines left at depth 0, the first line lowers the count to 1 and the second to
		// 0, which stops. At depth 1 the count stays put and only a breakpoint can stop.
		if (d->get_depth() <= 0)
			d->set_lines_left(d->get_lines_left() - 1);
		step_stop = d->get_lines_left() <= 0;
	}
	if (step_stop || d->is_breakpoint(p_line, stack.back().source)) {
		// The reason and the line are recorded before debug() is entered, so they can already be
		// read during the stop.
		error = "Breakpoint";
		stops.push_back(p_line);
		d->debug(this, true);
	}
	// Reached for each line run under a debugger, whether it stopped or not.
	d->line_poll();
}
