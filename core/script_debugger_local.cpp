#include "core/script_debugger_local.h"

#include "core/os/os.h"
#include "core/print_string.h"

#include <climits>

static const char *const HELP_HINT = "Enter \"help\" for assistance.";

// "*Frame 2 - res://player.ovs:12 in function '_process'"; the prefix is "*"
// for the current frame and " " for the others in a backtrace.
static String _frame_line(ScriptLanguage *p_language, int p_level, bool p_current) {
	return String(p_current ? "*" : " ") + "Frame " + itos(p_level) + " - " +
			p_language->debug_get_stack_level_source(p_level) + ":" +
			itos(p_language->debug_get_stack_level_line(p_level)) + " in function '" +
			p_language->debug_get_stack_level_function(p_level) + "'";
}

// A plain decimal number from 0 to INT_MAX: digits only, nothing around them.
// The lenient String::to_int would read "abc" as 0 and wrap "4294967296" to
// 0, silently picking a frame or a line the user never typed.
static bool _parse_number(const String &p_text, int &r_value) {
	int len = p_text.length();
	if (len == 0)
		return false;
	int64_t value = 0;
	for (int i = 0; i < len; i++) {
		CharType c = p_text[i];
		if (c < '0' || c > '9')
			return false;
		value = value * 10 + (c - '0');
		if (value > INT_MAX)
			return false;
	}
	r_value = (int)value;
	return true;
}

// "source:line" as the break and delete commands take it, split at the last
// colon so that sources may be paths such as "res://player.ovs"; both halves
// stripped of surrounding whitespace. The source must not be empty and the
// line must be a number.
static bool _parse_breakpoint(const String &p_arg, String &r_source, int &r_line) {
	int colon = p_arg.rfind(":");
	if (colon < 0)
		return false;
	r_source = p_arg.substr(0, colon).strip_edges();
	return r_source.length() > 0 && _parse_number(p_arg.substr(colon + 1, p_arg.length()).strip_edges(), r_line);
}

ScriptDebuggerLocal::ReadResult ScriptDebuggerLocal::_read_line(String &r_line) {
	OS *os = OS::get_singleton();
	r_line = String();
	bool got_any = false;
	bool too_long = false;
	while (true) {
		String chunk = input ? input->get_stdin_string() : (os ? os->get_stdin_string(true) : String());
		if (chunk.length() == 0) {
			bool at_end = input ? input->is_stdin_at_end() : (!os || os->is_stdin_at_end());
			if (at_end && !got_any)
				return READ_END;
			break; // the last line had no newline, or an empty read
		}
		got_any = true;
		bool line_ends = chunk[chunk.length() - 1] == '\n';
		if (!too_long) {
			// Counted in 64 bits; the newline does not count.
			int64_t len = (int64_t)r_line.length() + chunk.length() - (line_ends ? 1 : 0);
			if (len > MAX_LINE_LENGTH) {
				too_long = true;
				r_line = String(); // the rest of the line is read and dropped
			} else {
				r_line += chunk;
			}
		}
		if (line_ends)
			break;
	}
	return too_long ? READ_TOO_LONG : READ_LINE;
}

bool ScriptDebuggerLocal::_read_breakpoint(const String &p_arg, String &r_source, int &r_line) {
	if (!_parse_breakpoint(p_arg, r_source, r_line)) {
		print_line("Error: Invalid breakpoint, expected source:line.");
		return false;
	}
	r_source = breakpoint_find_source(r_source);
	return true;
}

void ScriptDebuggerLocal::_print_stop(ScriptLanguage *p_language, int p_frame) {
	print_line("Debugger Break, Reason: '" + p_language->debug_get_error() + "'");
	print_line(_frame_line(p_language, p_frame, true));
	print_line(HELP_HINT);
}

// The lists should be equally long; a language that answers lists of
// different lengths gets its pairs printed up to the shorter one.
void ScriptDebuggerLocal::_print_variables(const List<String> &p_names, const List<Variant> &p_values) {
	const List<String>::Element *N = p_names.front();
	const List<Variant>::Element *V = p_values.front();
	for (; N && V; N = N->next(), V = V->next())
		print_line(N->get() + ": " + String(V->get()));
}

void ScriptDebuggerLocal::debug(ScriptLanguage *p_language, bool p_can_continue) {
	CHECK_NULL(p_language);
	if (disabled)
		return;

	_print_stop(p_language, 0);
	int frame_count = p_language->debug_get_stack_level_count();
	int current_frame = 0;

	while (true) {
		OS *os = OS::get_singleton();
		if (os)
			os->print("debug> ");
		String line;
		ReadResult read = _read_line(line);
		if (read == READ_END) {
			// Asking again would never end: run on without stops.
			print_line("Debugger: end of input, resuming with the debugger disabled.");
			disabled = true;
			set_lines_left(-1);
			set_depth(-1);
			clear_breakpoints();
			return;
		}
		if (read == READ_TOO_LONG) {
			print_line("Error: Line too long (more than " + itos(MAX_LINE_LENGTH) + " characters), ignored.");
			continue;
		}
		line = line.strip_edges();
		Vector<String> words = line.split(" ");
		bool has_argument = words.size() >= 2;

		if (line == "") {
			_print_stop(p_language, current_frame);
		} else if (line == "c" || line == "continue") {
			return; // the step counters stay as they are
		} else if (line == "bt" || line == "breakpoint") {
			for (int i = 0; i < frame_count; i++)
				print_line(_frame_line(p_language, i, i == current_frame));
		} else if (line.begins_with("fr") || line.begins_with("frame")) {
			if (!has_argument) {
				print_line(_frame_line(p_language, current_frame, true));
			} else {
				int frame = 0;
				if (!_parse_number(words[1], frame) || frame >= frame_count) {
					print_line("Error: Invalid frame.");
				} else {
					current_frame = frame;
					print_line(_frame_line(p_language, frame, true));
				}
			}
		} else if (line == "lv" || line == "locals") {
			List<String> names;
			List<Variant> values;
			p_language->debug_get_stack_level_locals(current_frame, &names, &values, -1, -1);
			_print_variables(names, values);
		} else if (line == "gv" || line == "globals") {
			List<String> names;
			List<Variant> values;
			p_language->debug_get_globals(&names, &values, -1, -1);
			_print_variables(names, values);
		} else if (line == "mv" || line == "members") {
			List<String> names;
			List<Variant> values;
			p_language->debug_get_stack_level_members(current_frame, &names, &values, -1, -1);
			_print_variables(names, values);
		} else if (line.begins_with("p") || line.begins_with("print")) {
			if (!has_argument)
				print_line("Usage: print <expre>");
			else
				print_line(p_language->debug_parse_stack_level_expression(current_frame, words[1], -1, -1));
		} else if (line == "s" || line == "step") {
			set_depth(-1);
			set_lines_left(1);
			return;
		} else if (line.begins_with("n") || line.begins_with("next")) {
			set_depth(0);
			set_lines_left(1);
			return;
		} else if (line.begins_with("br") || line.begins_with("break")) {
			String source;
			int bp_line = 0;
			if (has_argument && _read_breakpoint(words[1], source, bp_line)) {
				insert_breakpoint(bp_line, source);
				print_line("BreakPoint at " + source + ":" + itos(bp_line));
			}
		} else if (line.begins_with("delete")) {
			String source;
			int bp_line = 0;
			if (!has_argument) {
				clear_breakpoints();
			} else if (_read_breakpoint(words[1], source, bp_line)) {
				remove_breakpoint(bp_line, source);
				print_line("Removed BreakPoint at " + source + ":" + itos(bp_line));
			}
		} else if (line == "h" || line == "help") {
			print_line("Built-In Debugger command list:\n");
			print_line("\tc,continue :\t\t Continue execution.");
			print_line("\tbt,backtrace :\t\t Show stack trace (frames).");
			print_line("\tfr,frame <frame>:\t Change current frame.");
			print_line("\tlv,locals :\t\t Show local variables for current frame.");
			print_line("\tmv,members :\t\t Show member variables for \"this\" in frame.");
			print_line("\tgv,globals :\t\t Show global variables.");
			print_line("\tp,print <expr> :\t Execute and print variable in expression.");
			print_line("\ts,step :\t\t Step to next line.");
			print_line("\tn,next :\t\t Next line.");
			print_line("\tbr,break source:line :\t Place a breakpoint.");
			print_line("\tdelete [source:line]:\t\t Delete one/all breakpoints.");
		} else {
			print_line("Error: Invalid command, enter \"help\" for assistance.");
		}
	}
}

void ScriptDebuggerLocal::send_message(const String &p_message, const Array &p_args) {
	print_line("MESSAGE: '" + p_message + "' - " + String(Variant(p_args)));
}
