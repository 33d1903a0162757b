#ifndef ORVANE_MAIN_MAIN_H
#define ORVANE_MAIN_MAIN_H

// Start-up, the frame loop and shut-down.
//
// The program entry (platform/x11/orvane_x11.cpp) runs, in order:
//   Main::setup    core, core singletons, first group of options, debugger,
//                  remote file system, project settings, window request;
//                  ends with Main::setup2 (window, servers, splash, icon,
//                  class groups, script languages, translations).
//   Main::start    second group of options; chooses and installs the main
//                  loop (a built-in test, a script, or the scene tree).
//   the OS run loop, calling Main::iteration once per pass until it returns
//                  true;
//   Main::cleanup  everything torn down in order.
// A failed Main::setup has already freed what it made (exit code 255, no
// cleanup). Main::start and Main::cleanup refuse to run unless set-up
// completed.
//
// The start-up state lives in file-level variables of main.cpp.

#include "core/error_list.h"
#include "core/typedefs.h"

#include <cstdint>

class Main {
	static void print_help(const char *p_binary);
	// Everything of setup up to the second phase; the caller cleans up on
	// failure.
	static Error _setup_first_phase(const char *p_execpath, int p_argc, char *p_argv[]);

	static uint64_t last_ticks; // microseconds, at the previous iteration
	static uint32_t frame; // microseconds since the last statistics report
	static int frames; // iterations since the last statistics report
	static float time_accum; // seconds not yet consumed by fixed steps
	static uint64_t target_ticks; // pacing target for the frame-rate cap
	static bool force_redraw_requested;

public:
	static Error setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase = true);
	static Error setup2();
	static bool start();
	// True when start() ran a built-in test that does all its work at once
	// and returns no main loop: start() then answers false although nothing
	// failed, and the exit code is the one the test left.
	static bool ran_test_to_end();
	// One frame; true when the main loop asked to quit during a fixed step.
	static bool iteration();
	static void force_redraw();
	static void cleanup();

	// Puts the frame counters, the accumulator and the pacing target back to
	// their start values (frame-loop tests).
	static void _reset_frame_state();
};

// The built-in modules (script language, grid map); called by setup2 and
// cleanup.
void register_module_types();
void unregister_module_types();

#endif // ORVANE_MAIN_MAIN_H
