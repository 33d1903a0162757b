// The console debugger's command loop with arbitrary standard input: the
// bytes are handed over in chunks as the OS reads them (a chunk ends after a
// newline or after 1023 bytes), and stops are run until the input is used
// up. Nothing may crash, overrun or loop: every stop returns once a command
// resumes or the input ends, which disables the debugger.
//
// Oracle: once the input is used up the debugger is off, with no step
// pending and no breakpoint left at any line the input names after a colon.

#include "core/os/mutex.h"
#include "core/print_string.h"
#include "core/script_debugger_local.h"
#include "core/string_db.h"
#include "drivers/unix/os_unix.h"
#include "tests/support/test_script_language.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Prints nothing: the output path runs, the console stays quiet.
class QuietOS : public OS_Unix {
public:
	void print(const char *p_format, ...) override {}
	void vprint(const char *p_format, va_list p_list, bool p_stderr = false) override {}
};

class BytesInput : public ScriptDebuggerLocal::Input {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

public:
	BytesInput(const uint8_t *p_data, size_t p_size) :
			data(p_data), size(p_size) {}

	String get_stdin_string() override {
		std::string chunk;
		while (pos < size && chunk.size() < 1023) {
			char c = (char)data[pos++];
			chunk += c;
			if (c == '\n')
				break;
		}
		return String(chunk.c_str());
	}
	bool is_stdin_at_end() const override { return pos >= size; }
};

TestScriptLanguage *make_language() {
	TestScriptLanguage *lang = new TestScriptLanguage;
	const char *sources[3] = { "res://main.ovs", "res://player.ovs", "res://enemy.ovs" };
	for (int i = 0; i < 3; i++) {
		TestScriptLanguage::Frame f;
		f.source = sources[i];
		f.function = "f";
		f.line = i + 1;
		f.local_names.push_back("a");
		f.local_values.push_back(i);
		f.member_names.push_back("m");
		lang->stack.push_back(f);
	}
	lang->global_names.push_back("g");
	lang->global_values.push_back("text");
	lang->error = "Breakpoint";
	return lang;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static TestScriptLanguage *lang = nullptr;
	if (!lang) {
		QuietOS *os = new QuietOS; // lives for the whole process
		os->initialize_core();
		_global_mutex = Mutex::create(true);
		StringName::setup();
		_print_error_enabled = false;
		lang = make_language();
	}

	BytesInput input(p_data, p_size);
	ScriptDebuggerLocal *debugger = memnew(ScriptDebuggerLocal);
	debugger->set_input(&input);
	// Each stop reads at least one line or ends the input; the bound only
	// guards against a stop that would read nothing.
	for (size_t stops = 0; !debugger->is_disabled() && stops <= p_size; stops++)
		debugger->debug(lang, true);
	// A stop that resumes has read a line, so p_size + 1 stops use up the
	// input: the last one met its end and ran on with the debugger off, no
	// step pending and no breakpoint left to stop at.
	if (!debugger->is_disabled() || debugger->get_lines_left() != -1 || debugger->get_depth() != -1)
		abort();
	for (size_t i = 0; i < p_size; i++) {
		if (p_data[i] != ':')
			continue;
		size_t at = i + 1;
		while (at < p_size && p_data[at] <= ' ')
			at++;
		int64_t line = -1;
		for (; at < p_size && p_data[at] >= '0' && p_data[at] <= '9' && line <= INT_MAX; at++)
			line = (line < 0 ? 0 : line * 10) + (p_data[at] - '0');
		if (line >= 0 && line <= INT_MAX && debugger->is_breakpoint_line((int)line))
			abort();
	}
	memdelete(debugger);
	return 0;
}
