// The remote debugger's command handling with arbitrary decoded values, as a
// host could send them. Byte 0 picks the state (bit 0: stopped, bit 1: live
// editing enabled); the rest is decoded as one value (marshalls.h), which is
// handled as a command. Nothing is connected, so answers go nowhere.
//
// Oracle, for every input that decodes:
//  - a refused or ignored command changes nothing: the step counters, the
//    breakpoint the command names and the live-edit calls stay as they were;
//  - a resuming command sets the counters of step, next or continue (or
//    leaves them, for "break" while stopped), and only while stopped;
//  - an accepted "breakpoint" leaves exactly the state it asked for;
//  - at most one live-edit call per command, only when accepted and enabled,
//    and every file path it passed is a "res://" path without a ".."
//    segment; every created node's class is the one Node class registered.

#include "core/io/marshalls.h"
#include "core/object_type_db.h"
#include "core/script_debugger_remote.h"
#include "fuzz/fuzz_core_setup.h"
#include "tests/support/test_script_language.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_debugger {

class Node : public Object {
	OV_CLASS(Node, Object);
};

class Sprite : public Node {
	OV_CLASS(Sprite, Node);
};

} // namespace fuzz_debugger

namespace {

struct Recorder {
	int calls = 0;
	std::vector<String> paths; // file paths of the last call
	String created_class;
};

Recorder *rec(void *p_ud) {
	return static_cast<Recorder *>(p_ud);
}

ScriptDebugger::LiveEditFuncs make_funcs(Recorder *p_rec) {
	ScriptDebugger::LiveEditFuncs f;
	f.udata = p_rec;
	f.node_path_func = [](void *u, const NodePath &, int) { rec(u)->calls++; };
	f.res_path_func = [](void *u, const String &p, int) { rec(u)->calls++, rec(u)->paths.push_back(p); };
	f.node_set_func = [](void *u, int, const StringName &, const Variant &) { rec(u)->calls++; };
	f.node_set_res_func = [](void *u, int, const StringName &, const String &p) { rec(u)->calls++, rec(u)->paths.push_back(p); };
	f.node_call_func = [](void *u, int, const StringName &, const Variant &, const Variant &, const Variant &, const Variant &,
	                      const Variant &) { rec(u)->calls++; };
	f.res_set_func = [](void *u, int, const StringName &, const Variant &) { rec(u)->calls++; };
	f.res_set_res_func = [](void *u, int, const StringName &, const String &p) { rec(u)->calls++, rec(u)->paths.push_back(p); };
	f.res_call_func = [](void *u, int, const StringName &, const Variant &, const Variant &, const Variant &, const Variant &,
	                     const Variant &) { rec(u)->calls++; };
	f.root_func = [](void *u, const NodePath &, const String &p) { rec(u)->calls++, rec(u)->paths.push_back(p); };
	f.tree_create_node_func = [](void *u, const NodePath &, const String &c, const String &) {
		rec(u)->calls++, rec(u)->created_class = c;
	};
	f.tree_instance_node_func = [](void *u, const NodePath &, const String &p, const String &) {
		rec(u)->calls++, rec(u)->paths.push_back(p);
	};
	f.tree_remove_node_func = [](void *u, const NodePath &) { rec(u)->calls++; };
	f.tree_remove_and_keep_node_func = [](void *u, const NodePath &, uint32_t) { rec(u)->calls++; };
	f.tree_restore_node_func = [](void *u, uint32_t, const NodePath &, int) { rec(u)->calls++; };
	f.tree_duplicate_node_func = [](void *u, const NodePath &, const String &) { rec(u)->calls++; };
	f.tree_reparent_node_func = [](void *u, const NodePath &, const NodePath &, const String &, int) { rec(u)->calls++; };
	return f;
}

// Independent of the debugger's own check: split at both separators.
bool path_is_safe(const String &p_path) {
	std::string s = p_path.utf8().get_data();
	if (s.compare(0, 6, "res://") != 0)
		return false;
	size_t start = 6;
	while (start <= s.size()) {
		size_t end = s.find_first_of("/\\", start);
		if (end == std::string::npos)
			end = s.size();
		if (s.substr(start, end - start) == "..")
			return false;
		start = end + 1;
	}
	return true;
}

void check(bool p_ok, const char *p_what) {
	if (!p_ok) {
		fprintf(stderr, "oracle failed: %s\n", p_what);
		abort();
	}
}

TestScriptLanguage *make_language() {
	TestScriptLanguage *lang = new TestScriptLanguage;
	for (int i = 0; i < 3; i++) {
		TestScriptLanguage::Frame f;
		f.source = "res://s.ovs";
		f.function = "f";
		f.line = i + 1;
		f.local_names.push_back("a");
		f.local_values.push_back(i);
		f.member_names.push_back("m");
		f.member_values.push_back("text");
		lang->stack.push_back(f);
	}
	lang->error = "Breakpoint";
	return lang;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static TestScriptLanguage *lang = nullptr;
	static Recorder *recorder = nullptr;
	static ScriptDebugger::LiveEditFuncs funcs;
	if (!lang) {
		fuzz_core_setup();
		ObjectTypeDB::init();
		ObjectTypeDB::register_type<Object>();
		ObjectTypeDB::register_type<fuzz_debugger::Sprite>();
		// Shut down as the engine does, so the leak check at exit sees nothing.
		atexit([]() { ObjectTypeDB::cleanup(); });
		lang = make_language();
		recorder = new Recorder;
		funcs = make_funcs(recorder);
	}
	if (p_size < 1)
		return 0;
	bool stopped = p_data[0] & 1;
	bool enabled = p_data[0] & 2;
	Variant command;
	if (decode_variant(command, p_data + 1, (int)p_size - 1) != OK)
		return 0;

	ScriptDebuggerRemote *debugger = memnew(ScriptDebuggerRemote);
	debugger->set_live_edit_funcs(&funcs);
	debugger->set_live_edit_enabled(enabled);
	debugger->set_break_language(nullptr);
	debugger->insert_breakpoint(3, "res://s.ovs");
	debugger->set_lines_left(7);
	debugger->set_depth(2);
	*recorder = Recorder();

	// The breakpoint this command names, when it names one.
	bool names_breakpoint = false;
	int bp_line = 0;
	String bp_source;
	bool bp_set = false;
	if (command.get_type() == Variant::ARRAY) {
		Array a = command;
		if (a.size() == 4 && a[0].get_type() == Variant::STRING && String(a[0]) == "breakpoint") {
			names_breakpoint = true;
			bp_source = a[1];
			bp_line = a[2];
			bp_set = a[3];
		}
	}
	bool bp_before = names_breakpoint && debugger->is_breakpoint(bp_line, bp_source);

	ScriptDebuggerRemote::CommandResult r = debugger->handle_command(command, stopped ? lang : nullptr);

	int lines_left = debugger->get_lines_left();
	int depth = debugger->get_depth();
	bool untouched = lines_left == 7 && depth == 2;
	switch (r) {
		case ScriptDebuggerRemote::COMMAND_REFUSED:
		case ScriptDebuggerRemote::COMMAND_IGNORED:
			check(untouched, "a refused or ignored command changed the step counters");
			check(recorder->calls == 0, "a refused or ignored command reached the live-edit hook");
			check(!names_breakpoint || debugger->is_breakpoint(bp_line, bp_source) == bp_before,
			      "a refused or ignored command changed a breakpoint");
			check(debugger->is_breakpoint(3, "res://s.ovs") || (names_breakpoint && bp_line == 3),
			      "a refused or ignored command removed an unrelated breakpoint");
			break;
		case ScriptDebuggerRemote::COMMAND_RESUME:
			check(stopped, "a command resumed a game that was not stopped");
			check(untouched || (lines_left == 1 && depth == -1) || (lines_left == 1 && depth == 0) ||
			          (lines_left == -1 && depth == -1),
			      "resuming left counters of no resume command");
			check(recorder->calls == 0, "a resume reached the live-edit hook");
			break;
		case ScriptDebuggerRemote::COMMAND_DONE:
			check(untouched, "a command that does not resume changed the step counters");
			if (names_breakpoint) {
				check(debugger->is_breakpoint(bp_line, bp_source) == bp_set, "an accepted breakpoint is not as asked");
			}
			break;
	}
	check(recorder->calls <= 1, "one command made several live-edit calls");
	check(recorder->calls == 0 || (enabled && r == ScriptDebuggerRemote::COMMAND_DONE), "a live-edit call that was not accepted");
	for (const String &p : recorder->paths)
		check(path_is_safe(p), "a live-edit call got an unsafe file path");
	check(recorder->created_class == "" || recorder->created_class == "Sprite", "a node of a class that is not a Node class");

	debugger->clear_breakpoints();
	memdelete(debugger);
	return 0;
}
