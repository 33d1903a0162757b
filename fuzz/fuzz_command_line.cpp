// The program's command line through Main::setup: the input is split at NUL
// bytes into arguments (at most 64). Every input runs the whole first phase
// on a window-less OS object and is torn down again by the failure path:
// help, a bad option, no project, or, when a project is found, the second
// phase stopping where a machine without a display stops it (the window
// cannot be opened). Nothing may crash, hang or leak, and each input must
// leave the class database and the loader and saver tables empty, so that
// the next one starts from the engine the first one saw.

#include "core/error_macros.h"
#include "core/io/image_loader.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "drivers/unix/os_unix.h"
#include "main/main.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Swallows the help text and the option messages.
class QuietOS : public OS_Unix {
public:
	void vprint(const char *p_format, va_list p_list, bool p_stderr) override {}
	void alert(const String &p_alert, const String &p_title) override {}
	Error initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) override { return ERR_UNAVAILABLE; }
};

void command_line_fail(const char *p_what) {
	fprintf(stderr, "command_line fuzz: %s\n", p_what);
	abort();
}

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
		command_line_fail("set-up succeeded without a window");
	}
	List<StringName> types;
	ObjectTypeDB::get_type_list(&types);
	if (!types.empty()) {
		command_line_fail("classes left registered after the failed set-up");
	}
	List<String> extensions;
	ImageLoader::get_recognized_extensions(&extensions);
	if (!extensions.empty()) {
		command_line_fail("image loaders left in their table");
	}
	if (ResourceLoader::get_loader_count() != 0 || ResourceSaver::get_saver_count() != 0) {
		command_line_fail("resource loaders or savers left in their tables");
	}
	_print_error_enabled = true;
	_print_line_enabled = true;
	return 0;
}
