// The program's command line through Main::setup: the input is split at NUL
// bytes into arguments (at most 64). Every input runs the whole first phase
// on a window-less OS object and is torn down again: the failure path (help,
// bad option, no project) or, when a project is found, the second phase and
// the orderly shut-down. Nothing may crash, hang or leak.

#include "core/error_macros.h"
#include "core/print_string.h"
#include "drivers/unix/os_unix.h"
#include "main/main.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Swallows the help text and the option messages.
class QuietOS : public OS_Unix {
public:
	void vprint(const char *p_format, va_list p_list, bool p_stderr) override {}
	void alert(const String &p_alert, const String &p_title) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static QuietOS *os = new QuietOS; // Main::setup starts and ends its core
	(void)os;

	std::vector<std::string> args(1);
	for (size_t i = 0; i < p_size && args.size() <= 64; i++) {
		if (p_data[i] == 0) {
			args.emplace_back();
		} else {
			args.back().push_back((char)p_data[i]);
		}
	}
	std::vector<char *> argv;
	for (std::string &a : args) {
		argv.push_back(&a[0]);
	}
	argv.push_back(nullptr);

	if (Main::setup("orvane", (int)args.size(), argv.data(), true) == OK) {
		Main::cleanup();
	}
	_print_error_enabled = true;
	_print_line_enabled = true;
	return 0;
}
