#ifndef ORVANE_CORE_SCRIPT_DEBUGGER_LOCAL_H
#define ORVANE_CORE_SCRIPT_DEBUGGER_LOCAL_H

// The console debugger ("-debug"): at every script stop it prints where the
// program stopped and runs a command loop on standard input ("debug> ")
// until a command resumes. Output lines go through print_line, the prompt
// through OS::print without a newline.
//
// Console input is outside input. A command line is read whole (the OS hands
// it over in chunks of at most 1023 bytes) and one longer than
// MAX_LINE_LENGTH characters is refused as a whole, never run cut short.
// Frame numbers and breakpoint lines must be decimal numbers that fit an int.
// At the end of input (a closed standard input, as in batch runs) the
// debugger resumes the program and disables itself: it clears its
// breakpoints and step counters, and later stops return at once.

#include "core/script_language.h"

class ScriptDebuggerLocal : public ScriptDebugger {
public:
	enum {
		MAX_LINE_LENGTH = 4096 // characters, newline excluded
	};

	// Where command lines come from. The default reads standard input
	// through the OS object; tests and the fuzz target put their own text in.
	class Input {
	public:
		// The next chunk of input, as OS::get_stdin_string gives it: it ends
		// with "\n" when it ends a line, and is empty at the end of input.
		virtual String get_stdin_string() = 0;
		// True once nothing more will come.
		virtual bool is_stdin_at_end() const = 0;
		virtual ~Input() {}
	};

private:
	Input *input = nullptr; // not owned; null: the OS object
	bool disabled = false;

	enum ReadResult {
		READ_LINE,
		READ_TOO_LONG,
		READ_END,
	};
	ReadResult _read_line(String &r_line);

	// The source:line argument of "br" and "delete", or false after
	// printing why it is refused.
	bool _read_breakpoint(const String &p_arg, String &r_source, int &r_line);
	void _print_stop(ScriptLanguage *p_language, int p_frame);
	void _print_variables(const List<String> &p_names, const List<Variant> &p_values);

public:
	// p_input is not owned and must outlive its use; null restores standard
	// input.
	void set_input(Input *p_input) { input = p_input; }
	// True after the end of input was reached.
	bool is_disabled() const { return disabled; }

	// p_can_continue is ignored: the console user may always resume.
	void debug(ScriptLanguage *p_language, bool p_can_continue = true) override;
	void send_message(const String &p_message, const Array &p_args) override;

	ScriptDebuggerLocal() {}
};

#endif // ORVANE_CORE_SCRIPT_DEBUGGER_LOCAL_H
