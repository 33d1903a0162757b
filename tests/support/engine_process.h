#pragma once

// The orvane executable run by a test as a player would run it: its own
// process group, standard output and error on a pseudo-terminal, sound on
// ALSA's null device, a home folder of its own. Plus the X helpers such tests
// need (engine_process.cpp, which keeps Xlib's names out of the tests):
// finding the engine's window, running xdotool, reading a pixel and the
// pointer, and adding characters to the keyboard map.
//
// The engine writes to standard output without flushing; a terminal gets it
// line by line, a pipe only when the buffer fills. So the output goes to a
// pseudo-terminal, as when a player starts the game from a shell.
//
// ORVANE_BINARY (the built executable) is defined by the test's CMake
// target.

#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class EngineProcess {
	static constexpr size_t OUTPUT_CAP = 1 << 20;

	pid_t pid = -1;
	int master = -1;
	std::string pending;
	std::string everything;
	int status = -1;
	bool ended = false;

	// Reads what is there within p_ms; false when the output has ended.
	bool pump(int p_ms) {
		if (master < 0)
			return false;
		pollfd p = { master, POLLIN, 0 };
		if (poll(&p, 1, p_ms) <= 0)
			return true;
		char buf[4096];
		ssize_t n = read(master, buf, sizeof(buf));
		if (n <= 0) { // EIO once the last writer has gone
			close(master);
			master = -1;
			return false;
		}
		if (everything.size() < OUTPUT_CAP) {
			everything.append(buf, (size_t)n);
			pending.append(buf, (size_t)n);
		}
		return true;
	}

public:
	TempDir home{ "orvane_engine_home" };

	bool start(const std::vector<std::string> &p_args, const std::string &p_cwd) {
		master = posix_openpt(O_RDWR | O_NOCTTY);
		if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
			return false;
		std::string slave_name = ptsname(master);
		std::string sound = home.path("asound.conf");
		FILE *f = fopen(sound.c_str(), "w");
		if (!f)
			return false;
		fputs("pcm.!default {\n  type null\n}\n", f);
		fclose(f);

		pid = fork();
		if (pid == 0) {
			setpgid(0, 0);
			int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
			if (slave < 0)
				_exit(126);
			termios t;
			if (tcgetattr(slave, &t) == 0) {
				cfmakeraw(&t); // lines end in "\n" as written
				tcsetattr(slave, TCSANOW, &t);
			}
			dup2(slave, 1);
			dup2(slave, 2);
			close(slave);
			close(master);
			int null_in = open("/dev/null", O_RDONLY);
			dup2(null_in, 0);
			if (chdir(p_cwd.c_str()) != 0)
				_exit(126);
			setenv("ALSA_CONFIG_PATH", sound.c_str(), 1);
			setenv("HOME", home.path().c_str(), 1);
			// Mesa's software driver keeps one-time allocations only its
			// globals point at; preloaded, it is not unloaded before the
			// leak check.
			static const char *driver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
			if (access(driver, R_OK) == 0) {
				setenv("LD_PRELOAD", driver, 1);
				const char *asan = getenv("ASAN_OPTIONS");
				setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0").c_str(), 1);
			}
			std::vector<char *> argv;
			argv.push_back(const_cast<char *>(ORVANE_BINARY));
			for (const std::string &a : p_args)
				argv.push_back(const_cast<char *>(a.c_str()));
			argv.push_back(nullptr);
			execv(ORVANE_BINARY, argv.data());
			_exit(127);
		}
		if (pid > 0)
			setpgid(pid, pid);
		return pid > 0;
	}

	// The next whole line of output, without its end; false when none came
	// within p_ms or the output ended.
	bool read_line(std::string &r_line, int p_ms) {
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_ms);
		while (true) {
			size_t nl = pending.find('\n');
			if (nl != std::string::npos) {
				r_line = pending.substr(0, nl);
				pending.erase(0, nl + 1);
				if (!r_line.empty() && r_line.back() == '\r')
					r_line.pop_back();
				return true;
			}
			int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
			if (left <= 0 || !pump(std::min(left, 100)))
				return false;
		}
	}

	// The next line holding p_text; empty when none came within p_ms.
	std::string wait_for_line(const std::string &p_text, int p_ms) {
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_ms);
		std::string line;
		while (true) {
			int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
			if (left <= 0 || !read_line(line, left))
				return std::string();
			if (line.find(p_text) != std::string::npos)
				return line;
		}
	}

	// Waits up to p_ms for the process to end and gives its exit code; -1
	// when it was killed by a signal or ran out of time (then it and its
	// group are killed).
	int wait_exit(int p_ms) {
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_ms);
		while (!ended && std::chrono::steady_clock::now() < deadline) {
			pump(50);
			if (waitpid(pid, &status, WNOHANG) == pid)
				ended = true;
		}
		if (!ended) {
			kill(-pid, SIGKILL);
			waitpid(pid, &status, 0);
			ended = true;
			status = -1;
		}
		while (pump(100)) {
		}
		return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	// Reads for p_ms and drops every line that came: answers to key
	// presses sent before the last one that counted.
	void discard_for(int p_ms) {
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_ms);
		while (std::chrono::steady_clock::now() < deadline && pump(50)) {
		}
		pending.clear();
	}

	const std::string &output() const { return everything; }

	~EngineProcess() {
		if (pid > 0 && !ended) {
			kill(-pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		if (master >= 0)
			close(master);
	}
};

struct EngineWindow {
	unsigned long id = 0;
	int width = 0;
	int height = 0;
};

// The top-level window titled p_title on $DISPLAY, waited for up to p_ms.
EngineWindow find_engine_window(const std::string &p_title, int p_ms);

// Runs xdotool with p_args on $DISPLAY; true when it succeeded.
bool xdotool(const std::string &p_args);

// The window's pixel at (x, y) as 0xRRGGBB; 0xFFFFFFFF when unreadable.
uint32_t engine_window_pixel(unsigned long p_window, int p_x, int p_y);

// Where the pointer is, in the window's coordinates; false when unknown.
bool engine_window_pointer(unsigned long p_window, int &r_x, int &r_y);

// Gives each Latin-1 character a keycode of its own in the X server's
// keyboard map, taken from the codes that have none; false when there were
// too few. xdotool types a character missing from the map by binding it to a
// spare code for the one keystroke and then restoring the map; an engine that
// reads its events late sees the restored map (Xlib applies map changes as
// they are read from the connection, ahead of the key events still queued)
// and gets no character. With the characters in the map xdotool never
// rebinds.
bool bind_spare_keycodes(const std::vector<char32_t> &p_latin1);

// Whether the output shows a sanitizer report.
inline bool engine_output_crashed(const std::string &p_output) {
	return p_output.find("AddressSanitizer") != std::string::npos || p_output.find("runtime error:") != std::string::npos ||
	       p_output.find("LeakSanitizer") != std::string::npos;
}
