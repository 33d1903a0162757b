// Entry point of the orvane executable: set-up, the main loop's choice, the
// X11 run loop and shut-down (see main/main.h).
//
// Exit codes: 255 when set-up fails (it has freed what it made already);
// otherwise the OS object's exit code, which a start-up that could not
// install a main loop turns to 1 when nothing else set it.

#include "main/main.h"
#include "platform/x11/os_x11.h"

#include <cstdlib>

int main(int argc, char *argv[]) {
	OS_X11 os;

	Error err = Main::setup(argv[0], argc - 1, &argv[1]);
	if (err != OK) {
		return 255;
	}

	if (Main::start()) {
		os.run();
	} else if (os.get_exit_code() == 0 && !Main::ran_test_to_end()) {
		os.set_exit_code(EXIT_FAILURE);
	}
	Main::cleanup();

	return os.get_exit_code();
}
