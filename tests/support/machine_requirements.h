#pragma once

// Programs of the machine that some tests drive: the X server (Xvfb), input
// and window tools (xdotool, wmctrl), a window manager (openbox), the message
// program behind alerts (xmessage). scripts/install-deps.sh installs them all.
//
// On a developer's machine a test whose program is missing skips and names
// it. Under CI (the environment variable CI is set) the same test fails: CI
// installs every one of them, so a missing program there is a broken install
// that a skip would hide.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

// Whether an executable of that name is in one of the system program folders.
inline bool machine_has_program(const std::string &p_name) {
	static const char *const folders[] = { "/usr/bin/", "/usr/local/bin/", "/bin/" };
	for (const char *folder : folders) {
		if (access((std::string(folder) + p_name).c_str(), X_OK) == 0)
			return true;
	}
	return false;
}

inline bool machine_is_ci() {
	const char *ci = getenv("CI");
	return ci && *ci;
}

// In a test body or a fixture's SetUp: skips (or, under CI, fails) the test
// when the program is missing.
#define REQUIRE_MACHINE_PROGRAM(m_name)                                                            \
	do {                                                                                           \
		if (!machine_has_program(m_name)) {                                                        \
			if (machine_is_ci())                                                                   \
				FAIL() << "CI lacks the program " << (m_name) << " (see scripts/install-deps.sh)"; \
			GTEST_SKIP() << "needs the program " << (m_name) << ", which this machine lacks";      \
		}                                                                                          \
	} while (0)
