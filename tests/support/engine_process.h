#pragma once

// The orvane executable run by a test as a player would run it: its own
// process group, standard output and error on a pseudo-terminal, sound on
// ALSA's null device (or on the device of a configuration the test gives), a
// home folder of its own. Plus the X helpers such tests need
// (engine_process.cpp, which keeps Xlib's names out of the tests): finding
// the engine's window, running xdotool, reading pixels and the pointer, and
// adding characters to the keyboard map.
//
// The output goes to a pseudo-terminal, as when a player starts the game
// from a shell (the engine flushes each line, so a pipe would do). A thread
// reads it and stamps each line with the time it came, so a test can set
// what the engine printed against what it played or drew meanwhile.
//
// ORVANE_BINARY (the built executable) is defined by the test's CMake
// target.

#include "tests/support/image_golden.h"
#include "tests/support/temp_dir.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A line of the engine's output and the time it was read.
struct EngineLine {
	std::string text;
	std::chrono::steady_clock::time_point when;
};

class EngineProcess {
	using Clock = std::chrono::steady_clock;
	static constexpr size_t OUTPUT_CAP = 1 << 20;

	pid_t pid = -1;
	int master = -1;
	std::thread reader;
	mutable std::mutex lock;
	std::deque<EngineLine> lines;    // not yet taken by the test
	std::vector<EngineLine> history; // every line, to look back at
	std::string partial;
	std::string everything;
	std::atomic<bool> output_ended{ false };
	int status = -1;
	bool ended = false;

	void read_output() {
		char buf[4096];
		while (true) {
			pollfd p = { master, POLLIN, 0 };
			const int ready = poll(&p, 1, 100);
			if (ready < 0 && errno == EINTR) // the test's xdotool runs end with SIGCHLD
				continue;
			if (ready < 0)
				break;
			if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			ssize_t n = read(master, buf, sizeof(buf));
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0) // EIO once the last writer has gone
				break;
			const Clock::time_point now = Clock::now();
			std::lock_guard<std::mutex> guard(lock);
			if (everything.size() >= OUTPUT_CAP)
				continue;
			everything.append(buf, (size_t)n);
			partial.append(buf, (size_t)n);
			size_t nl;
			while ((nl = partial.find('\n')) != std::string::npos) {
				std::string text = partial.substr(0, nl);
				partial.erase(0, nl + 1);
				if (!text.empty() && text.back() == '\r')
					text.pop_back();
				lines.push_back({ text, now });
				history.push_back({ text, now });
			}
		}
		output_ended = true;
	}

	// Waits up to p_ms until p_take finds a line (under the lock) into
	// r_found; false when none came in time or the output ended without one
	// (r_found then has an empty text and the time of giving up).
	template <typename Take>
	bool wait_until(int p_ms, Take p_take, EngineLine &r_found) {
		const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(p_ms);
		while (true) {
			// Whether the output had ended before looking: lines the reader
			// queued before it stopped are still found.
			const bool was_ended = output_ended.load();
			{
				std::lock_guard<std::mutex> guard(lock);
				if (p_take(r_found))
					return true;
			}
			if (was_ended || Clock::now() >= deadline) {
				r_found = EngineLine{ std::string(), Clock::now() };
				return false;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}

public:
	TempDir home{ "orvane_engine_home" };

	// p_alsa_config: the ALSA configuration the engine reads (its sound goes
	// to that default device); empty for ALSA's null device.
	bool start(const std::vector<std::string> &p_args, const std::string &p_cwd, const std::string &p_alsa_config = std::string()) {
		master = posix_openpt(O_RDWR | O_NOCTTY);
		if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
			return false;
		std::string slave_name = ptsname(master);
		std::string sound = p_alsa_config;
		if (sound.empty()) {
			sound = home.path("asound.conf");
			FILE *f = fopen(sound.c_str(), "w");
			if (!f)
				return false;
			fputs("pcm.!default {\n  type null\n}\n", f);
			fclose(f);
		}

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
		if (pid > 0) {
			setpgid(pid, pid);
			reader = std::thread([this]() { read_output(); });
		}
		return pid > 0;
	}

	// The next whole line of output, without its end; false when none came
	// within p_ms or the output ended.
	bool read_line(std::string &r_line, int p_ms) {
		EngineLine got;
		const bool ok = wait_until(
		    p_ms, [&](EngineLine &r_found) {
			    if (lines.empty())
				    return false;
			    r_found = std::move(lines.front());
			    lines.pop_front();
			    return true;
		    },
		    got);
		if (ok)
			r_line = std::move(got.text);
		return ok;
	}

	// The next line holding p_text (and the time it came); an empty text
	// when none came within p_ms. The lines before it are dropped.
	EngineLine wait_for(const std::string &p_text, int p_ms) {
		EngineLine got;
		wait_until(
		    p_ms, [&](EngineLine &r_found) {
			    while (!lines.empty()) {
				    EngineLine l = std::move(lines.front());
				    lines.pop_front();
				    if (l.text.find(p_text) != std::string::npos) {
					    r_found = std::move(l);
					    return true;
				    }
			    }
			    return false;
		    },
		    got);
		return got;
	}

	// The text of the next line holding p_text; empty when none came within
	// p_ms.
	std::string wait_for_line(const std::string &p_text, int p_ms) { return wait_for(p_text, p_ms).text; }

	// The first line holding p_text among all that came, whether taken
	// already or not, waited for up to p_ms.
	EngineLine find_seen(const std::string &p_text, int p_ms) {
		EngineLine got;
		wait_until(
		    p_ms, [&](EngineLine &r_found) {
			    for (const EngineLine &l : history) {
				    if (l.text.find(p_text) != std::string::npos) {
					    r_found = l;
					    return true;
				    }
			    }
			    return false;
		    },
		    got);
		return got;
	}

	// Waits up to p_ms for the process to end and gives its exit code; -1
	// when it was killed by a signal or ran out of time (then it and its
	// group are killed).
	int wait_exit(int p_ms) {
		const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(p_ms);
		while (!ended && Clock::now() < deadline) {
			if (waitpid(pid, &status, WNOHANG) == pid)
				ended = true;
			else
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		if (!ended) {
			kill(-pid, SIGKILL);
			waitpid(pid, &status, 0);
			ended = true;
			status = -1;
		}
		if (reader.joinable())
			reader.join();
		return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	// Waits p_ms and drops the lines that came so far: answers to key
	// presses sent before the last one that counted.
	void discard_for(int p_ms) {
		std::this_thread::sleep_for(std::chrono::milliseconds(p_ms));
		std::lock_guard<std::mutex> guard(lock);
		lines.clear();
	}

	// Everything the engine wrote so far (up to a cap).
	std::string output() const {
		std::lock_guard<std::mutex> guard(lock);
		return everything;
	}

	~EngineProcess() {
		if (pid > 0 && !ended) {
			kill(-pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		if (reader.joinable())
			reader.join();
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

// The window's pixels in the rectangle (p_x, p_y, p_w, p_h), opaque RGBA;
// empty when the window cannot be read.
RGBAPicture engine_window_grab(unsigned long p_window, int p_x, int p_y, int p_w, int p_h);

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

// The names among p_images of the cursor-theme images that equal the cursor
// the X server shows at the pointer now, read with XFixes: size, hotspot and
// every pixel against the image of theme "default" at the display's default
// cursor size, loaded as the engine loads its shapes. A cursor the server
// knows by name also matches that name. Empty when nothing matches or the
// server cannot tell.
std::vector<std::string> shown_theme_cursors(const std::vector<std::string> &p_images);

// Leaves the X selection named p_selection ("PRIMARY", "CLIPBOARD") without
// an owner; false when the display cannot be reached.
bool clear_selection_owner(const std::string &p_selection);

// Whether the output shows a sanitizer report.
inline bool engine_output_crashed(const std::string &p_output) {
	return p_output.find("AddressSanitizer") != std::string::npos || p_output.find("runtime error:") != std::string::npos ||
	       p_output.find("LeakSanitizer") != std::string::npos;
}
