// The demo game (demo/) played end to end: the real orvane process on a
// private Xvfb with Mesa's software GL, steered with key presses (xdotool)
// while the test reads what the game prints. The game prints its state on
// the "print_state" action (P):
//   score=<n> best=<n> playing=<True|False> player=<x>,<y>
//
// The engine writes to standard output without flushing; a terminal gets it
// line by line, a pipe only when the buffer fills. So the game's output goes
// to a pseudo-terminal, as when a player starts it from a shell.
//
// The round is real time, the same in every run. The player starts at (0,0)
// and walks right, then left along its row (y 0). The fifth gem lies at
// (-64,-19): walking left past x -64 collects it. The first hazard starts
// at (-210,-84) and crosses the row about 1.5 s into the round near x -100,
// then moves off it downwards: the walk left waits until 2.5 s. The second
// comes at 4 s from the far upper left and reaches the row near x -200 at
// about 7.5 s.

#include "tests/support/machine_requirements.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_test_display.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Last: its macros (None, Status, ...) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const int START_TIMEOUT_MS = 120000; // a sanitizer build on a loaded machine starts slowly
const size_t OUTPUT_CAP = 1 << 20;

std::string source_dir() {
	const char *dir = getenv("ORVANE_SOURCE_DIR");
	return dir && dir[0] ? std::string(dir) : std::string("../../..");
}

// One engine run: its own process group, standard output and error on a
// pseudo-terminal, sound on ALSA's null device, a home folder of its own.
class GameProcess {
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
	TempDir home{ "orvane_demo_home" };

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

	// The next line holding p_text, without its end; empty when none came
	// within p_ms.
	std::string wait_for_line(const std::string &p_text, int p_ms) {
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_ms);
		while (true) {
			size_t nl;
			while ((nl = pending.find('\n')) != std::string::npos) {
				std::string line = pending.substr(0, nl);
				pending.erase(0, nl + 1);
				if (!line.empty() && line.back() == '\r')
					line.pop_back();
				if (line.find(p_text) != std::string::npos)
					return line;
			}
			int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
			if (left <= 0 || !pump(std::min(left, 100)))
				return std::string();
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

	~GameProcess() {
		if (pid > 0 && !ended) {
			kill(-pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		if (master >= 0)
			close(master);
	}
};

struct WindowInfo {
	unsigned long id = 0;
	int width = 0;
	int height = 0;
};

// The top-level window titled p_title, waited for up to p_ms.
WindowInfo find_window(const std::string &p_title, int p_ms) {
	WindowInfo info;
	Display *dpy = XOpenDisplay(nullptr);
	if (!dpy)
		return info;
	for (int waited = 0; waited < p_ms && !info.id; waited += 100) {
		Window root_return, parent_return, *children = nullptr;
		unsigned int count = 0;
		if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent_return, &children, &count)) {
			for (unsigned int i = 0; i < count && !info.id; i++) {
				char *name = nullptr;
				if (XFetchName(dpy, children[i], &name) && name) {
					XWindowAttributes attrs;
					if (p_title == name && XGetWindowAttributes(dpy, children[i], &attrs)) {
						info.id = children[i];
						info.width = attrs.width;
						info.height = attrs.height;
					}
					XFree(name);
				}
			}
			if (children)
				XFree(children);
		}
		if (!info.id)
			usleep(100000);
	}
	XCloseDisplay(dpy);
	return info;
}

// How many pixels of the 16x16 square at the middle of the window are the
// player's blue; -1 when the window cannot be read.
int player_blue_at_middle(unsigned long p_window, int p_width, int p_height) {
	Display *dpy = XOpenDisplay(nullptr);
	if (!dpy)
		return -1;
	int count = -1;
	XImage *img = XGetImage(dpy, p_window, p_width / 2 - 8, p_height / 2 - 8, 16, 16, AllPlanes, ZPixmap);
	if (img) {
		count = 0;
		for (int y = 0; y < 16; y++) {
			for (int x = 0; x < 16; x++) {
				unsigned long px = XGetPixel(img, x, y);
				int r = (int)((px & img->red_mask) >> 16), g = (int)((px & img->green_mask) >> 8), b = (int)(px & img->blue_mask);
				if (b > r + 60 && b > g + 60)
					count++;
			}
		}
		XDestroyImage(img);
	}
	XCloseDisplay(dpy);
	return count;
}

std::string read_text(const std::string &p_path) {
	std::string text;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return text;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		text.append(buf, n);
	fclose(f);
	return text;
}

// Runs xdotool with p_args on the test display; true when it succeeded.
bool xdotool(const std::string &p_args) {
	std::string cmd = "xdotool " + p_args + " >/dev/null 2>&1";
	return system(cmd.c_str()) == 0;
}

// One xdotool run presses, waits and releases: the time between is the
// game's, not that of starting a second xdotool.
void hold_key(const std::string &p_key, int p_ms) {
	char wait[32];
	snprintf(wait, sizeof(wait), "%.3f", p_ms / 1000.0);
	xdotool("keydown " + p_key + " sleep " + wait + " keyup " + p_key);
}

struct GameState {
	bool valid = false;
	int score = -1, best = -1;
	std::string playing;
	int x = 0, y = 0;
	int time_ms = 0;
};

GameState parse_state(const std::string &p_line) {
	GameState s;
	char playing[16] = {};
	if (sscanf(p_line.c_str(), "score=%d best=%d playing=%15s player=%d,%d time_ms=%d", &s.score, &s.best, playing, &s.x, &s.y, &s.time_ms) == 6) {
		s.valid = true;
		s.playing = playing;
	}
	return s;
}

class DemoGameTest : public ::testing::Test {
protected:
	static X11TestDisplay *display;

	static void SetUpTestSuite() {
		display = new X11TestDisplay;
		if (!display->start()) {
			delete display;
			display = nullptr;
		}
	}
	static void TearDownTestSuite() {
		delete display;
		display = nullptr;
	}
	void SetUp() override {
		REQUIRE_MACHINE_PROGRAM("Xvfb");
		REQUIRE_MACHINE_PROGRAM("xdotool");
		ASSERT_NE(display, nullptr) << "Xvfb did not start";
	}

	// Presses P until the game answers with its state: the scene is running
	// and takes input from then on.
	static std::string first_state(GameProcess &p_game) {
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
		while (std::chrono::steady_clock::now() < deadline) {
			xdotool("key p");
			std::string line = p_game.wait_for_line("score=", 300);
			if (!line.empty()) {
				// P may have been pressed more than once before the first
				// answer; a frame or two later every answer is there.
				p_game.discard_for(500);
				return line;
			}
		}
		return std::string();
	}

	static GameState state_now(GameProcess &p_game) {
		xdotool("key p");
		return parse_state(p_game.wait_for_line("score=", 10000));
	}

	// Holds p_key in short strokes until p_done holds for the state, at most
	// p_strokes times. Strokes rather than one long press: a loaded machine
	// runs fewer frames, and each frame's step is capped, so how far one
	// press carries the player varies. A stroke carries it about 30 pixels.
	template <typename Done>
	static GameState walk(GameProcess &p_game, const std::string &p_key, int p_strokes, Done p_done) {
		GameState s;
		for (int i = 0; i < p_strokes; i++) {
			hold_key(p_key, 130);
			s = state_now(p_game);
			if (!s.valid || p_done(s))
				break;
		}
		return s;
	}

	// The scripted round, from the project folder or a pack.
	void play_round(const std::vector<std::string> &p_args, const std::string &p_cwd) {
		GameProcess game;
		ASSERT_TRUE(game.start(p_args, p_cwd));

		WindowInfo window = find_window("Gem Run", START_TIMEOUT_MS);
		ASSERT_NE(window.id, 0u) << "no window titled Gem Run\n"
		                         << game.output();
		EXPECT_EQ(window.width, 640);
		EXPECT_EQ(window.height, 480);
		ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(window.id)));

		GameState s = parse_state(first_state(game));
		ASSERT_TRUE(s.valid) << game.output();
		EXPECT_EQ(s.score, 0);
		EXPECT_EQ(s.best, 0);
		EXPECT_EQ(s.playing, "True");
		EXPECT_EQ(s.x, 0);
		EXPECT_EQ(s.y, 0);
		// The first answer can come before the first frame is drawn. A few
		// frames later the camera, on the player, has the blue ball in the
		// middle of the view (the floor, gems and hazards have no such blue).
		while (s.valid && s.time_ms < 300) {
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
			s = state_now(game);
		}
		EXPECT_GT(player_blue_at_middle(window.id, window.width, window.height), 100);

		s = walk(game, "Right", 12, [](const GameState &p_s) { return p_s.x >= 60; });
		ASSERT_TRUE(s.valid) << game.output();
		EXPECT_GE(s.x, 60);
		EXPECT_EQ(s.y, 0);
		EXPECT_EQ(s.score, 0);
		EXPECT_EQ(s.playing, "True") << game.output();

		// Standing still until the first hazard has crossed the row and
		// moved off it, downwards.
		for (int i = 0; i < 100 && s.valid && s.time_ms < 2500; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(200));
			s = state_now(game);
		}
		ASSERT_GE(s.time_ms, 2500) << game.output();

		// Left along the row, past the gem at (-64,-19).
		s = walk(game, "Left", 24, [](const GameState &p_s) { return p_s.x <= -80; });
		ASSERT_TRUE(s.valid) << game.output();
		EXPECT_LE(s.x, -80);
		EXPECT_EQ(s.y, 0);
		EXPECT_EQ(s.score, 1) << game.output();
		EXPECT_EQ(s.best, 1);
		EXPECT_EQ(s.playing, "True") << game.output();

		xdotool("key Escape");
		EXPECT_EQ(game.wait_exit(30000), 0) << game.output();
	}
};

X11TestDisplay *DemoGameTest::display = nullptr;

} // namespace

TEST_F(DemoGameTest, PlaysFromTheProjectFolder) {
	play_round({ "-path", source_dir() + "/demo" }, "/");
}

TEST_F(DemoGameTest, PlaysFromThePack) {
	TempDir empty("orvane_demo_pack");
	play_round({ "-main_pack", ORVANE_DEMO_PACK }, empty.path());
}

namespace {

// A copy of the demo in p_dir whose p_file has the first line holding
// p_find replaced by p_text, or is cut to its first p_keep bytes when p_text
// is null. Gives the 1-based number of the replaced line.
int damaged_copy(const std::string &p_dir, const std::string &p_file, const char *p_find, const char *p_text, size_t p_keep = 0) {
	std::string cmd = "cp -r '" + source_dir() + "/demo/.' '" + p_dir + "'";
	EXPECT_EQ(system(cmd.c_str()), 0);
	std::string path = p_dir + "/" + p_file;
	std::string text = read_text(path);
	EXPECT_FALSE(text.empty()) << path;
	int line = 0;
	if (p_text) {
		size_t at = text.find(p_find);
		EXPECT_NE(at, std::string::npos) << path << " holds no " << p_find;
		if (at == std::string::npos)
			return 0;
		at = text.rfind('\n', at);
		at = at == std::string::npos ? 0 : at + 1;
		line = 1 + (int)std::count(text.begin(), text.begin() + at, '\n');
		size_t end = text.find('\n', at);
		text.replace(at, end == std::string::npos ? std::string::npos : end - at, p_text);
	} else {
		text.resize(std::min(p_keep, text.size()));
	}
	FILE *f = fopen(path.c_str(), "wb");
	EXPECT_NE(f, nullptr);
	if (f) {
		fwrite(text.data(), 1, text.size(), f);
		fclose(f);
	}
	return line;
}

bool crashed(const std::string &p_output) {
	return p_output.find("AddressSanitizer") != std::string::npos || p_output.find("runtime error:") != std::string::npos ||
	       p_output.find("LeakSanitizer") != std::string::npos;
}

} // namespace

// A scene file that does not parse stops the start with a report that names
// the file and the line, and a non-zero exit code; nothing crashes or leaks.
TEST_F(DemoGameTest, DamagedMainSceneStopsWithFileAndLine) {
	struct Case {
		const char *what;
		const char *find; // the line holding it is replaced by text, or
		const char *text; // the file is cut to keep bytes
		size_t keep;
		const char *report; // after "res://main.xscn:<line>: "
	} cases[] = {
		{ "unknown value tag", "<real> 4 </real>", "\t\t\t\t<rael> 4 </rael>", 0, "Unrecognized tag in file: rael" },
		{ "cut short", nullptr, nullptr, 1200, "" },
	};
	for (const Case &c : cases) {
		TempDir project("orvane_demo_damaged");
		int line = damaged_copy(project.path(), "main.xscn", c.find, c.text, c.keep);
		std::string report = "res://main.xscn:" + (line ? std::to_string(line) + ": " + c.report : std::string());
		GameProcess game;
		ASSERT_TRUE(game.start({ "-path", project.path() }, "/"));
		EXPECT_EQ(game.wait_exit(START_TIMEOUT_MS), 1) << c.what << "\n"
		                                               << game.output();
		EXPECT_NE(game.output().find(report), std::string::npos) << report << "\n"
		                                                         << game.output();
		EXPECT_NE(game.output().find("Failed loading scene: res://main.xscn"), std::string::npos) << c.what;
		EXPECT_FALSE(crashed(game.output())) << c.what << "\n"
		                                     << game.output();
	}
}

// A script that does not compile is reported with its file and line when the
// scene that uses it loads. The script loader still hands the script back
// (without its functions), so the game runs on: here the gems stop turning,
// the rest plays, and Escape still quits cleanly.
TEST_F(DemoGameTest, DamagedScriptIsReportedWithFileAndLine) {
	TempDir project("orvane_demo_damaged");
	int line = damaged_copy(project.path(), "gem.ov", "time += delta", "\ttime += delta delta");
	GameProcess game;
	ASSERT_TRUE(game.start({ "-path", project.path() }, "/"));
	WindowInfo window = find_window("Gem Run", START_TIMEOUT_MS);
	ASSERT_NE(window.id, 0u) << game.output();
	ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(window.id)));
	EXPECT_TRUE(parse_state(first_state(game)).valid) << game.output();
	xdotool("key Escape");
	EXPECT_EQ(game.wait_exit(30000), 0) << game.output();
	EXPECT_NE(game.output().find("Parse Error: "), std::string::npos) << game.output();
	EXPECT_NE(game.output().find("At: res://gem.ov:" + std::to_string(line) + "."), std::string::npos) << line << "\n"
	                                                                                                   << game.output();
	EXPECT_FALSE(crashed(game.output())) << game.output();
}
