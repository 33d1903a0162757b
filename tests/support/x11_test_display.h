#pragma once

// A private X server for one test: Xvfb on a display number it picks itself
// (-displayfd), with GLX (Mesa's software renderer) and a 24-bit screen.
// DISPLAY points at it while the object lives; the destructor stops the
// server and puts DISPLAY back. Tests never need a display of their own.

#include <string>

class X11TestDisplay {
	int pid = -1;
	std::string display;
	std::string old_display;
	bool had_display = false;

public:
	// Starts the server; false (with the reason on stderr) when it cannot.
	bool start(int p_width = 1024, int p_height = 768);
	void stop();
	const std::string &name() const { return display; }

	~X11TestDisplay() { stop(); }
};
