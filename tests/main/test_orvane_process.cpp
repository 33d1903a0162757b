// The orvane executable end to end: a real process on a private Xvfb, its
// exit code and what it prints. ORVANE_BINARY is the built executable. Each
// run gets a temporary home folder (the engine writes its user data there),
// and a run that outlives its time limit is killed with everything it
// started, so an alert nobody closes cannot hold the tests up.

#include "main/builtin_images.gen.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/pack_builder.h"
#include "tests/support/remote_debug_test_host.h"
#include "tests/support/remote_fs_test_server.h"
#include "tests/support/string_test_util.h"
#include "tests/support/x11_test_display.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Last: its macros (None, Status, ...) would clash with names above.
#include <X11/Xlib.h>

namespace {

struct RunResult {
	int exit_code = -1; // -1: killed or did not start
	bool timed_out = false;
	bool ended = false; // sent SIGTERM by run_orvane_ended
	std::string out;
	std::string err;
};

// Output kept per stream; a runaway process cannot fill the disk or memory.
const size_t OUTPUT_CAP = 1 << 20;
const int RUN_TIMEOUT_SEC = 60;

// Sound goes to ALSA's null device: no sound card is needed, and the audio
// server and driver thread still run as in a real game. One file per test
// process, removed at exit.
const std::string &null_sound_config() {
	static std::string path;
	if (path.empty()) {
		char tmpl[] = "/tmp/orvane_null_asound_XXXXXX";
		int fd = mkstemp(tmpl);
		if (fd >= 0) {
			const char text[] = "pcm.!default {\n  type null\n}\n";
			if (write(fd, text, sizeof(text) - 1) == (ssize_t)sizeof(text) - 1)
				path = tmpl;
			close(fd);
			atexit([]() { unlink(null_sound_config().c_str()); });
		}
	}
	return path;
}

// The home folder of every run: one per test process, removed at exit, so
// runs never write into the real home.
const std::string &temporary_home() {
	static std::string path;
	if (path.empty()) {
		char tmpl[] = "/tmp/orvane_home_XXXXXX";
		if (mkdtemp(tmpl)) {
			path = tmpl;
			atexit([]() {
				std::string cmd = "rm -rf '" + temporary_home() + "'";
				if (system(cmd.c_str()) != 0) {
				}
			});
		}
	}
	return path;
}

// A run of the engine on pipes; with p_end_on, the run is ended with SIGTERM
// (as a shell or a service manager ends a game) once its standard output
// holds that text.
RunResult run_orvane_ended(const std::vector<std::string> &p_args, const std::string &p_cwd,
                           const std::vector<std::string> &p_env, const char *p_binary, const std::string &p_end_on) {
	RunResult r;
	const std::string sound = "ALSA_CONFIG_PATH=" + null_sound_config();
	const std::string home = "HOME=" + temporary_home();
	int out_pipe[2], err_pipe[2];
	if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
		return r;
	pid_t pid = fork();
	if (pid == 0) {
		// A group of its own: the time limit ends the engine and whatever
		// it started (an alert window's program) together.
		setpgid(0, 0);
		dup2(out_pipe[1], 1);
		dup2(err_pipe[1], 2);
		close(out_pipe[0]);
		close(err_pipe[0]);
		if (chdir(p_cwd.c_str()) != 0)
			_exit(126);
		putenv(strdup(sound.c_str()));
		putenv(strdup(home.c_str()));
		// Mesa's software driver keeps one-time shader-compiler allocations
		// that only its globals point at; unloaded at exit with the display,
		// they would fail the engine's leak check. Preloaded, it stays.
		static const char *driver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
		if (access(driver, R_OK) == 0) {
			setenv("LD_PRELOAD", driver, 1);
			const char *asan = getenv("ASAN_OPTIONS");
			setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0").c_str(), 1);
		}
		for (const std::string &e : p_env)
			putenv(strdup(e.c_str()));
		std::vector<char *> argv;
		argv.push_back(const_cast<char *>(p_binary));
		for (const std::string &a : p_args)
			argv.push_back(const_cast<char *>(a.c_str()));
		argv.push_back(nullptr);
		execv(p_binary, argv.data());
		_exit(127);
	}
	if (pid > 0)
		setpgid(pid, pid); // also here: the limit may strike before the child runs
	close(out_pipe[1]);
	close(err_pipe[1]);
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_TIMEOUT_SEC);
	pollfd fds[2] = { { out_pipe[0], POLLIN, 0 }, { err_pipe[0], POLLIN, 0 } };
	std::string *bufs[2] = { &r.out, &r.err };
	int open_fds = 2;
	while (open_fds > 0 && std::chrono::steady_clock::now() < deadline) {
		if (poll(fds, 2, 200) < 0)
			break;
		for (int i = 0; i < 2; i++) {
			if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
				continue;
			char buf[4096];
			ssize_t n = read(fds[i].fd, buf, sizeof(buf));
			if (n <= 0) {
				close(fds[i].fd);
				fds[i].fd = -1;
				open_fds--;
			} else if (bufs[i]->size() < OUTPUT_CAP) {
				bufs[i]->append(buf, (size_t)n);
			}
		}
		if (!p_end_on.empty() && !r.ended && r.out.find(p_end_on) != std::string::npos) {
			kill(pid, SIGTERM);
			r.ended = true;
		}
	}
	for (pollfd &p : fds) {
		if (p.fd >= 0)
			close(p.fd);
	}
	int status = 0;
	if (open_fds > 0) {
		r.timed_out = true;
		kill(-pid, SIGKILL);
	}
	waitpid(pid, &status, 0);
	if (open_fds == 0 && WIFEXITED(status))
		r.exit_code = WEXITSTATUS(status);
	return r;
}

RunResult run_orvane(const std::vector<std::string> &p_args, const std::string &p_cwd,
                     const std::vector<std::string> &p_env = {}, const char *p_binary = ORVANE_BINARY) {
	return run_orvane_ended(p_args, p_cwd, p_env, p_binary, std::string());
}

// A main loop that reports what the tests look at: the window it got, the
// fixed step, the keys and buttons as they arrive with the input state's
// view (the event has already updated it when the main loop hears of it),
// and, at the end, how many fixed steps and frames ran. It asks to quit
// after PROBE_STEPS fixed steps, a second and a half at the default 60 steps
// per second: long enough for one frame-rate report with "-v". A script on
// the disk, outside every project, so that it serves runs from a folder, a
// pack or a remote file server alike.
const int PROBE_STEPS = 90;

const std::string &probe_script() {
	static std::string path;
	if (path.empty()) {
		path = temporary_home() + "/probe.ov";
		std::ofstream f(path);
		f << "extends MainLoop\n"
		     "var steps = 0\n"
		     "var idles = 0\n"
		     "func _initialize():\n"
		     "\tprint(\"probe: first frame after \", OS.get_ticks_msec(), \" ms\")\n"
		     "\tvar size = OS.get_window_size()\n"
		     "\tvar pos = OS.get_window_position()\n"
		     "\tvar fs = \"\"\n"
		     "\tif OS.is_window_fullscreen():\n"
		     "\t\tfs = \" fullscreen\"\n"
		     "\tprint(\"probe: window \", int(size.x), \"x\", int(size.y), \" at \", int(pos.x), \",\", int(pos.y), fs)\n"
		     "func _iteration(delta):\n"
		     "\tif steps == 0:\n"
		     "\t\tprint(\"probe: fixed step \", \"%.6f\" % delta, \" s\")\n"
		     "\tsteps += 1\n"
		     "\treturn steps >= " << PROBE_STEPS << "\n"
		     "func _idle(delta):\n"
		     "\tidles += 1\n"
		     "func _input_event(ev):\n"
		     "\tif ev.type == InputEvent.KEY and not ev.is_echo():\n"
		     "\t\tvar state = \"released\"\n"
		     "\t\tif ev.pressed:\n"
		     "\t\t\tstate = \"pressed\"\n"
		     "\t\tprint(\"probe: key \", ev.scancode, \" \", state, \", held \", int(Input.is_key_pressed(ev.scancode)))\n"
		     "\telif ev.type == InputEvent.MOUSE_BUTTON:\n"
		     "\t\tvar state = \"released\"\n"
		     "\t\tif ev.pressed:\n"
		     "\t\t\tstate = \"pressed\"\n"
		     "\t\tprint(\"probe: button \", ev.button_index, \" \", state, \" at \", ev.x, \",\", ev.y, \", held \", int(Input.is_mouse_button_pressed(ev.button_index)))\n"
		     "func _finalize():\n"
		     "\tprint(\"probe: \", steps, \" fixed steps, \", idles, \" frames\")\n";
	}
	return path;
}

class TempDir {
	std::string path;

public:
	TempDir() {
		char tmpl[] = "/tmp/orvane_main_XXXXXX";
		char *p = mkdtemp(tmpl);
		path = p ? p : "";
	}
	~TempDir() {
		if (!path.empty()) {
			std::string cmd = "rm -rf '" + path + "'";
			if (system(cmd.c_str()) != 0) {
			}
		}
	}
	const std::string &get() const { return path; }
	void write(const std::string &p_name, const std::string &p_text) const {
		std::ofstream f(path + "/" + p_name);
		f << p_text;
	}
	void write(const std::string &p_name, const std::vector<uint8_t> &p_bytes) const {
		std::ofstream f(path + "/" + p_name, std::ios::binary);
		f.write((const char *)p_bytes.data(), (std::streamsize)p_bytes.size());
	}
};

bool contains(const std::string &p_text, const std::string &p_part) {
	return p_text.find(p_part) != std::string::npos;
}

// Closes the next window titled "ALERT!" on the display as soon as it shows
// (the user pressing its button), and leaves p_marker behind when it did.
void close_alert_when_shown(const std::string &p_display, const std::string &p_marker) {
	unlink(p_marker.c_str());
	std::string cmd = "(DISPLAY=" + p_display +
	                  " timeout 30 xdotool search --sync --name '^ALERT!$' windowkill && touch '" + p_marker + "')"
	                                                                                                           " >/dev/null 2>&1 &";
	if (system(cmd.c_str()) != 0) {
	}
}

bool wait_for_file(const std::string &p_path) {
	for (int i = 0; i < 50 && access(p_path.c_str(), F_OK) != 0; i++)
		usleep(100000);
	return access(p_path.c_str(), F_OK) == 0;
}

} // namespace

namespace {

const char *HELP_TEXT =
    "Orvane Engine v2.0.alpha.custom_build\n"
    "Usage: " ORVANE_BINARY " [options] [scene]\n"
    "Options:\n"
    "\t-path [dir] : Path to a game, containing engine.cfg\n"
    "\t-test [test] : Run a test.\n"
    "\t\t(string, containers, math, render, particles, multimesh, gui, io, shaderlang)\n"
    "\t-r WIDTHxHEIGHT\t : Request Window Resolution\n"
    "\t-p XxY\t : Request Window Position\n"
    "\t-f\t\t : Request Fullscreen\n"
    "\t-mx\t\t Request Maximized\n"
    "\t-vd DRIVER\t : Video Driver (GLES2)\n"
    "\t-ad DRIVER\t : Audio Driver (" ORVANE_AUDIO_DRIVERS ")\n"
    "\t-rthread <mode>\t : Render Thread Mode ('unsafe', 'safe', 'separate).)\n"
    "\t-s,-script [script] : Run a script.\n"
    "\t-d,-debug : Debug (local stdout debugger).\n"
    "\t-rdebug ADDRESS : Remote debug (<ip>:<port> host address).\n"
    "\t-fdelay [msec]: Simulate high CPU load (delay each frame by [msec]).\n"
    "\t-timescale [scale]: Scale the game's time (2 runs it twice as fast).\n"
    "\t-bp : breakpoint list as source::line comma separated pairs, no spaces (%20,%2C,etc instead).\n"
    "\t-v : Verbose stdout mode\n"
    "\t-lang [locale]: Use a specific locale\n"
    "\t-rfs <host/ip>[:<port>] : Remote FileSystem.\n"
    "\t-rfs_pass <password> : Password for Remote FileSystem.\n";

class OrvaneProcessTest : public ::testing::Test {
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
		ASSERT_NE(display, nullptr) << "Xvfb did not start";
	}
};

X11TestDisplay *OrvaneProcessTest::display = nullptr;

const char *PROJECT_CFG =
    "[application]\n"
    "name=\"Process Test\"\n"
    "[display]\n"
    "width=320\n"
    "height=200\n";

} // namespace

TEST_F(OrvaneProcessTest, SetupFailuresPrintHelpAndExit255) {
	TempDir empty; // no engine.cfg here nor above (/tmp)
	struct Case {
		std::vector<std::string> args;
		const char *before_help; // printed ahead of the help text
	} cases[] = {
		{ { "-h" }, "" },
		{ { "--help" }, "" },
		{ {}, "error: Couldn't load game path '.'\n" },
		{ { "-r", "1280" }, "Invalid -r argument: 1280\n" },
		{ { "-r", "0x720" }, "Invalid -r resolution, x and y must be >0\n" },
		{ { "-r", "-800x600" }, "Invalid -r resolution, x and y must be >0\n" },
		{ { "-r" }, "Invalid -r argument, needs resolution\n" },
		{ { "-p", "100" }, "Invalid -p argument: 100\n" },
		{ { "-rdebug", "localhost" }, "Invalid debug host string\n" },
		{ { "-lang" }, "Invalid -lang argument, needs language code\n" },
		{ { "-fdelay", "-5" }, "Invalid -fdelay argument: -5\n" },
		{ { "-timescale" }, "" },
		{ { "-ad", "nosuchdriver", "-h" }, "" },
		// The console debugger made before the failure is freed too.
		{ { "-d", "-bp", "res://a.ov:3", "-h" }, "" },
	};
	for (const Case &c : cases) {
		RunResult r = run_orvane(c.args, empty.get());
		std::string label = c.args.empty() ? "(none)" : c.args[0];
		// 255 and not LeakSanitizer's code: the failure path freed everything.
		EXPECT_EQ(r.exit_code, 255) << label << "\n"
		                            << r.err;
		EXPECT_EQ(r.out, std::string(c.before_help) + HELP_TEXT) << label;
	}
}

TEST_F(OrvaneProcessTest, RemoteFileSystemThatCannotConnectFailsSetUp) {
	TempDir project;
	project.write("engine.cfg", PROJECT_CFG);
	struct Case {
		std::vector<std::string> args;
		const char *message;
	} cases[] = {
		{ { "-rfs", "127.0.0.1:1", "-rfs_pass", "word" }, "Could not connect to remotefs: 127.0.0.1:1\n" },
		{ { "-rfs", "127.0.0.1" }, "Could not connect to remotefs: 127.0.0.1:6010\n" },
		// Ports past 16 bits are refused, not wrapped (70000 reached 4464).
		{ { "-rfs", "127.0.0.1:70000" }, "Remote file system port 70000 is outside 1 to 65535.\nCould not connect to remotefs: 127.0.0.1:70000\n" },
		{ { "-rfs", "127.0.0.1:-1" }, "Remote file system port -1 is outside 1 to 65535.\nCould not connect to remotefs: 127.0.0.1:-1\n" },
	};
	for (const Case &c : cases) {
		RunResult r = run_orvane(c.args, project.get());
		EXPECT_EQ(r.exit_code, 255) << c.args[1];
		EXPECT_TRUE(contains(r.err, c.message)) << r.err;
	}
}

// The project comes from a file server on a loopback port: the run starts in
// an empty folder, so its settings can only have come over the connection.
// The password, given on the command line or in the environment, is sent but
// never printed.
TEST_F(OrvaneProcessTest, RemoteFileSystemServesTheProject) {
	TempDir project, empty;
	project.write("engine.cfg", PROJECT_CFG);
	const std::string secret = "s3cret-w0rd";
	struct Case {
		std::vector<std::string> args;
		std::vector<std::string> env;
		const char *server_pass;
		int exit_code;
	} cases[] = {
		{ { "-rfs_pass", secret }, {}, "s3cret-w0rd", 0 },
		{ {}, { "ORVANE_RFS_PASS=" + secret }, "s3cret-w0rd", 0 },
		{ { "-rfs_pass", secret }, {}, "another", 255 },
	};
	for (const Case &c : cases) {
		RemoteFSTestServer server(project.get(), c.server_pass);
		ASSERT_NE(server.port(), 0);
		std::string where = "127.0.0.1:" + std::to_string(server.port());
		std::vector<std::string> args = { "-rfs", where };
		args.insert(args.end(), c.args.begin(), c.args.end());
		args.insert(args.end(), { "-script", probe_script() });
		RunResult r = run_orvane(args, empty.get(), c.env);
		EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
		EXPECT_EQ(server.handshake_password(), secret);
		EXPECT_FALSE(contains(r.out, secret) || contains(r.err, secret));
		if (c.exit_code == 0) {
			std::vector<std::string> paths = server.opened_paths();
			EXPECT_NE(std::find(paths.begin(), paths.end(), "res://engine.cfg"), paths.end());
			EXPECT_TRUE(contains(r.out, "probe: window 320x200 at ")) << r.out;
		} else {
			EXPECT_TRUE(contains(r.err, "Could not connect to remotefs: 127.0.0.1:" + std::to_string(server.port()) + "\n")) << r.err;
		}
	}
}

// "-rdebug" connects the game to a debugging host on a loopback port, which
// then gets the performance monitors once a second; a host that cannot be
// reached leaves the game running without a debugger.
TEST_F(OrvaneProcessTest, RemoteDebuggerConnectsAndReportsPerformance) {
	TempDir project;
	project.write("engine.cfg", PROJECT_CFG);
	{
		RemoteDebugTestHost host;
		ASSERT_NE(host.port(), 0);
		RunResult r = run_orvane({ "-rdebug", host.address(), "-script", probe_script() }, project.get());
		EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
		EXPECT_FALSE(contains(r.out, "Remote Debugger: Unable to connect")) << r.out;
		std::vector<RemoteDebugTestHost::Message> reports = host.received("performance");
		ASSERT_FALSE(reports.empty()) << r.out;
		ASSERT_EQ(reports[0].values.size(), 1u);
		ASSERT_EQ(reports[0].values[0].get_type(), Variant::ARRAY);
		Array monitors = reports[0].values[0];
		ASSERT_EQ(monitors.size(), 27);
		for (int i = 0; i < monitors.size(); i++)
			EXPECT_EQ(monitors[i].get_type(), Variant::REAL) << i;
		EXPECT_GT((double)monitors[0], 0.0); // frames per second
		EXPECT_EQ(host.protocol_fault(), "");
	}
	{
		// A port held by a socket that never listens.
		int fd = ::socket(AF_INET, SOCK_STREAM, 0);
		ASSERT_GE(fd, 0);
		struct sockaddr_in addr;
		memset(&addr, 0, sizeof(addr));
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof(addr);
		ASSERT_EQ(::bind(fd, (struct sockaddr *)&addr, sizeof(addr)), 0);
		ASSERT_EQ(::getsockname(fd, (struct sockaddr *)&addr, &len), 0);
		std::string where = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
		RunResult r = run_orvane({ "-rdebug", where, "-script", probe_script() }, project.get());
		::close(fd);
		EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
		EXPECT_TRUE(contains(r.out, "Remote Debugger: Unable to connect\n")) << r.out;
		EXPECT_TRUE(contains(r.out, "probe: 90 fixed steps, ")) << r.out;
	}
	for (const char *port : { "70000", "0" }) {
		// Refused, not wrapped to 16 bits: the game runs without a debugger.
		RunResult r = run_orvane({ "-rdebug", std::string("127.0.0.1:") + port, "-script", probe_script() }, project.get());
		EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
		EXPECT_TRUE(contains(r.err, std::string("Remote debugger port ") + port + " is outside 1 to 65535.\n")) << r.err;
		EXPECT_FALSE(contains(r.out, "Remote Debugger: Unable to connect")) << r.out;
		EXPECT_TRUE(contains(r.out, "probe: 90 fixed steps, ")) << r.out;
	}
}

// The budget of printed text sent to the debugging host comes from the
// project's settings, although the debugger connects before they are read.
TEST_F(OrvaneProcessTest, RemoteDebuggerOutputBudgetComesFromTheProject) {
	const std::string overflow = "[output overflow, print less text!]";
	struct Case {
		const char *settings;
		bool overflows;
	} cases[] = {
		{ "", false }, // 2,048 characters a second: the test's lines fit
		{ "[debug]\nmax_remote_stdout_chars_per_second=8\n", true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.settings);
		TempDir project;
		project.write("engine.cfg", std::string(PROJECT_CFG) + c.settings);
		RemoteDebugTestHost host;
		ASSERT_NE(host.port(), 0);
		RunResult r = run_orvane({ "-rdebug", host.address(), "-script", probe_script() }, project.get());
		EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
		std::string sent;
		for (const RemoteDebugTestHost::Message &m : host.received("output")) {
			for (const Variant &v : m.values) {
				if (v.get_type() == Variant::ARRAY) {
					Array lines = v;
					for (int i = 0; i < lines.size(); i++)
						sent += u8(String(lines[i]));
				} else {
					sent += u8(String(v));
				}
			}
		}
		EXPECT_FALSE(sent.empty());
		EXPECT_EQ(contains(sent, overflow), c.overflows) << sent;
	}
}

// A clean run leaks nothing, with the GL driver loaded and unloaded as in a
// user's run (without the preload the other runs use): the driver's one-time
// allocations are the driver's.
TEST_F(OrvaneProcessTest, CleanRunLeaksNothing) {
	TempDir project;
	project.write("engine.cfg", PROJECT_CFG);
	RunResult r = run_orvane({ "-script", probe_script() }, project.get(), { "LD_PRELOAD=", "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0" });
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_FALSE(contains(r.err, "LeakSanitizer")) << r.err;
	EXPECT_TRUE(contains(r.out, "probe: 90 fixed steps, ")) << r.out;
}

TEST_F(OrvaneProcessTest, ProjectRunsFramesAndQuits) {
	TempDir project;
	project.write("engine.cfg", PROJECT_CFG);
	struct Case {
		std::vector<std::string> args;
		std::vector<std::string> expect; // parts of standard output
		std::vector<std::string> absent;
	} cases[] = {
		{ { "-script", probe_script() },
		  { "probe: window 320x200 at ", "probe: fixed step 0.016667 s\n",
		    "probe: 90 fixed steps, ", "BOOT SPLASH: \n" },
		  { "FAIL", "FPS: ", "Initializing audio failed." } },
		{ { "-script", probe_script(), "-r", "400x300" }, { "probe: window 400x300 at " }, {} },
		{ { "-p", "100x50", "-script", probe_script() }, { "probe: window 320x200 at 100,50\n" }, {} },
		{ { "-script", probe_script(), "-f" }, { " fullscreen\n" }, {} },
		{ { "-script", probe_script(), "-timescale", "2" }, { "probe: fixed step 0.033333 s\n", "probe: 90 fixed steps, " }, {} },
		// Quiet: the engine's prints are off, the script's among them.
		{ { "-script", probe_script(), "-quiet" }, {}, { "BOOT SPLASH", "probe: " } },
		{ { "-script", probe_script(), "-v" }, { "FPS: " }, {} },
		{ { "-script", probe_script(), "-nowindow" }, { "probe: 90 fixed steps, " }, {} },
		{ { "-script", probe_script(), "-fdelay", "40" }, { "probe: 90 fixed steps, " }, {} },
		{ { "-path", project.get(), "-script", probe_script() }, { "probe: 90 fixed steps, " }, {} },
	};
	for (const Case &c : cases) {
		RunResult r = run_orvane(c.args, c.args[0] == "-path" ? "/" : project.get());
		std::string label = c.args[0] + " " + c.args.back();
		EXPECT_EQ(r.exit_code, 0) << label << "\n"
		                          << r.out << r.err;
		for (const std::string &e : c.expect)
			EXPECT_TRUE(contains(r.out, e)) << label << ": " << e << "\n"
			                                << r.out;
		for (const std::string &a : c.absent)
			EXPECT_FALSE(contains(r.out, a)) << label << ": " << a << "\n"
			                                 << r.out;
	}
}

// A loader thread makes a mesh (SurfaceTool.commit, or ResourceLoader.load
// of a saved one: its handle waits for the visual server thread, a pool of
// one handle refilled per mesh) while the main thread waits for it: joined
// at once, and another after some frames. Every render thread model gets
// through; without a render thread the main thread answers the loader's
// waiting call while it waits.
TEST_F(OrvaneProcessTest, ALoaderThreadJoinedByTheMainThreadEndsInEveryRenderThreadModel) {
	TempDir project;
	project.write("engine.cfg", std::string(PROJECT_CFG) + "[core]\nrid_pool_prealloc=1\n");
	project.write("loader.ov",
	              "extends MainLoop\n"
	              "var frames = 0\n"
	              "var loader = Thread.new()\n"
	              "func make_mesh(size):\n"
	              "\tvar st = SurfaceTool.new()\n"
	              "\tst.begin(4)\n"
	              "\tst.add_vertex(Vector3(0, 0, 0))\n"
	              "\tst.add_vertex(Vector3(size, 0, 0))\n"
	              "\tst.add_vertex(Vector3(0, size, 0))\n"
	              "\treturn st.commit()\n"
	              "func surfaces(path):\n"
	              "\tif path == \"\":\n"
	              "\t\treturn make_mesh(1.0).get_surface_count()\n"
	              "\treturn ResourceLoader.load(path).get_surface_count()\n"
	              // Saved in a function of its own, whose end releases the
	              // mesh before any loader starts: in the "unsafe" model a
	              // release on this thread while the last loader runs would
	              // be a call into the renderer from two threads at once.
	              "func save_triangle():\n"
	              "\tResourceSaver.save(\"res://triangle.xml\", make_mesh(2.0))\n"
	              "func _initialize():\n"
	              "\tsave_triangle()\n"
	              "\tloader.start(self, \"surfaces\", \"\")\n"
	              "\tprint(\"built, joined at once: \", loader.wait_to_finish())\n"
	              "\tloader.start(self, \"surfaces\", \"res://triangle.xml\")\n"
	              "\tprint(\"loaded, joined at once: \", loader.wait_to_finish())\n"
	              "\tloader.start(self, \"surfaces\", \"res://triangle.xml\")\n"
	              "func _iteration(delta):\n"
	              "\tframes += 1\n"
	              "\tif frames == 5:\n"
	              "\t\tprint(\"loaded, joined after frames: \", loader.wait_to_finish())\n"
	              "\treturn frames >= 6\n");
	// (Without a wrapper, "unsafe", the loader calls the renderer on a thread
	// with no GL context: the surface is refused, as that model allows.)
	for (const char *model : { "unsafe", "safe", "separate" }) {
		const std::string surfaces = std::string(model) == "unsafe" ? "0" : "1";
		RunResult r = run_orvane({ "-rthread", model, "-script", "res://loader.ov" }, project.get());
		EXPECT_EQ(r.exit_code, 0) << model << "\n"
		                          << r.out << r.err;
		EXPECT_FALSE(r.timed_out) << model;
		for (const char *line : { "built, joined at once: ", "loaded, joined at once: ", "loaded, joined after frames: " })
			EXPECT_TRUE(contains(r.out, line + surfaces + "\n")) << model << ": " << line << "\n"
			                                                    << r.out << r.err;
	}
}

// A loader thread makes a 2D and a 3D shape and asks their data of the
// physics servers (waiting calls) while the main thread waits for it: at
// once, and after some frames, in both wrapped thread models of both physics
// servers (model 0 has no wrapper: other threads must not call the server
// while the main thread steps it), beside the render thread models that
// serve on the main thread
// ("safe") and that do not ("separate"). In model 1 the main thread answers
// the loader's calls while it waits; with "safe" the visual server serves
// the same wait.
TEST_F(OrvaneProcessTest, ALoaderThreadMakingShapesJoinedByTheMainThreadEndsInEveryPhysicsThreadModel) {
	const char *script =
	    "extends MainLoop\n"
	    "var frames = 0\n"
	    "var loader = Thread.new()\n"
	    "func make_shapes(size):\n"
	    "\tvar rect = RectangleShape2D.new()\n"
	    "\trect.set_extents(Vector2(size, 1))\n"
	    "\tvar box = BoxShape.new()\n"
	    "\tbox.set_extents(Vector3(size, 1, 1))\n"
	    "\treturn str(int(Physics2DServer.shape_get_data(rect.get_rid()).x)) + \" \" + str(int(PhysicsServer.shape_get_data(box.get_rid()).x))\n"
	    "func _initialize():\n"
	    "\tloader.start(self, \"make_shapes\", 3)\n"
	    "\tprint(\"joined at once: \", loader.wait_to_finish())\n"
	    "\tloader.start(self, \"make_shapes\", 5)\n"
	    "func _iteration(delta):\n"
	    "\tframes += 1\n"
	    "\tif frames == 5:\n"
	    "\t\tprint(\"joined after frames: \", loader.wait_to_finish())\n"
	    "\treturn frames >= 6\n";
	for (int model : { 1, 2 }) {
		for (const char *rthread : { "safe", "separate" }) {
			SCOPED_TRACE("physics thread model " + std::to_string(model) + ", -rthread " + rthread);
			TempDir project;
			const std::string models = "[physics]\nthread_model=" + std::to_string(model) + "\n[physics_2d]\nthread_model=" + std::to_string(model) + "\n";
			project.write("engine.cfg", std::string(PROJECT_CFG) + models);
			project.write("loader.ov", script);
			RunResult r = run_orvane({ "-rthread", rthread, "-script", "res://loader.ov" }, project.get());
			EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
			EXPECT_FALSE(r.timed_out);
			EXPECT_TRUE(contains(r.out, "joined at once: 3 3\n")) << r.out << r.err;
			EXPECT_TRUE(contains(r.out, "joined after frames: 5 5\n")) << r.out << r.err;
		}
	}
}

TEST_F(OrvaneProcessTest, BreakpointListNeedsADebugger) {
	TempDir project;
	project.write("engine.cfg", PROJECT_CFG);
	// (The report is coloured: its parts are checked apart.)
	const std::string report = "Invalid breakpoint: 'broken', expected file:line format.\n";
	// "source:line" splits at the last colon, so a "res://" source is fine;
	// only the element without a colon is refused, and the run goes on.
	RunResult r = run_orvane({ "-d", "-bp", "res://a.ov:12,broken", "-script", probe_script() }, project.get());
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_TRUE(contains(r.out, report)) << r.out;
	EXPECT_TRUE(contains(r.out, "ERROR: setup: ")) << r.out;
	EXPECT_FALSE(contains(r.out, "res://a.ov")) << r.out;
	EXPECT_TRUE(contains(r.out, "probe: 90 fixed steps, ")) << r.out;

	r = run_orvane({ "-bp", "res://a.ov:12,broken", "-script", probe_script() }, project.get());
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_FALSE(contains(r.out, "Invalid breakpoint")) << r.out;
}

TEST_F(OrvaneProcessTest, ProjectSplashThatDoesNotLoadFallsBackToTheBuiltIn) {
	TempDir project;
	project.write("splash.xyz", "not a picture");
	struct Case {
		const char *path;
		const char *why; // the image loader's line
	} cases[] = {
		{ "res://missing.png", "ERROR OPENING FILE: res://missing.png\n" },
		{ "res://splash.xyz", "NO LOADER?\n" },
	};
	for (const Case &c : cases) {
		// Blanks around the path: the splash path is stripped before use.
		project.write("engine.cfg", std::string("[application]\nboot_splash=\" ") + c.path + " \"\n");
		RunResult r = run_orvane({ "-script", probe_script() }, project.get());
		EXPECT_EQ(r.exit_code, 0) << c.path << "\n"
		                          << r.err;
		EXPECT_TRUE(contains(r.out, std::string("BOOT SPLASH:  ") + c.path + " \nBOOT SPLASH IS : " + c.path + "\n")) << r.out;
		EXPECT_TRUE(contains(r.out, c.why)) << r.out;
		EXPECT_TRUE(contains(r.out, std::string("\xc3\x8bRROR LOADING BOOT LOGO SPLASH :") + c.path + "\n")) << r.out;
		EXPECT_TRUE(contains(r.out, "probe: 90 fixed steps, ")) << r.out;
	}
}

// The custom mouse cursor loads through the resource loader; a path that
// does not load leaves the system cursor without a message of its own.
TEST_F(OrvaneProcessTest, CustomMouseCursorLoadsItsTexture) {
	TempDir project;
	project.write("cursor.png", std::vector<uint8_t>(app_icon_png, app_icon_png + sizeof(app_icon_png)));
	struct Case {
		const char *path;
		bool loads;
	} cases[] = {
		{ "res://cursor.png", true },
		{ "res://missing.png", false },
	};
	for (const Case &c : cases) {
		project.write("engine.cfg", std::string("[display]\ncustom_mouse_cursor=\"") + c.path + "\"\ncustom_mouse_cursor_hotspot=Vector2(3, 4)\n");
		RunResult r = run_orvane({ "-script", probe_script() }, project.get());
		EXPECT_EQ(r.exit_code, 0) << c.path << "\n"
		                          << r.err;
		EXPECT_EQ(contains(r.out, "use custom cursor\nloaded ok\n"), c.loads) << r.out;
		EXPECT_TRUE(contains(r.out, "use custom cursor\n")) << r.out;
	}
}

// A scene of one Node named p_name, with the script at p_script when given.
std::string one_node_scene(const std::string &p_name, const std::string &p_script) {
	const bool scripted = !p_script.empty();
	std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
	                  "<resource_file type=\"PackedScene\" subresource_count=\"2\" version=\"2.0\" version_name=\"Orvane Engine v2.0.alpha.custom_build\">\n";
	if (scripted)
		out += "\t<ext_resource path=\"" + p_script + "\" type=\"OVScript\" index=\"0\"></ext_resource>\n";
	out += "\t<main_resource>\n\t\t<dictionary name=\"_bundled\" shared=\"false\">\n"
	       "\t\t\t<string> \"conn_count\" </string>\n\t\t\t<int> 0 </int>\n"
	       "\t\t\t<string> \"conns\" </string>\n\t\t\t<int_array  len=\"0\"> </int_array>\n"
	       "\t\t\t<string> \"names\" </string>\n";
	out += scripted ? "\t\t\t<string_array  len=\"3\">\n" : "\t\t\t<string_array  len=\"2\">\n";
	out += "\t\t\t\t<string> \"" + p_name + "\" </string>\n\t\t\t\t<string> \"Node\" </string>\n";
	if (scripted)
		out += "\t\t\t\t<string> \"script/script\" </string>\n";
	out += "\t\t\t</string_array>\n\t\t\t<string> \"node_count\" </string>\n\t\t\t<int> 1 </int>\n\t\t\t<string> \"nodes\" </string>\n";
	out += scripted ? "\t\t\t<int_array  len=\"9\"> -1, -1, 1, 0, -1, 1, 2, 0, 0 </int_array>\n" : "\t\t\t<int_array  len=\"7\"> -1, -1, 1, 0, -1, 0, 0 </int_array>\n";
	out += "\t\t\t<string> \"variants\" </string>\n";
	out += scripted ? "\t\t\t<array  len=\"1\" shared=\"false\">\n\t\t\t\t<resource  external=\"0\"></resource>\n\t\t\t</array>\n" : "\t\t\t<array  len=\"0\" shared=\"false\">\n\t\t\t</array>\n";
	out += "\t\t\t<string> \"version\" </string>\n\t\t\t<int> 1 </int>\n\t\t</dictionary>\n\t</main_resource>\n</resource_file>\n";
	return out;
}

// Runs a project named p_name whose main scene is one node carrying
// p_script, with p_args after the project's path.
RunResult run_scripted_scene(TempDir &p_project, const std::string &p_script, const std::string &p_name, const std::vector<std::string> &p_args = {}) {
	p_project.write("main.ov", p_script);
	p_project.write("main.xscn", one_node_scene("Main", "res://main.ov"));
	p_project.write("engine.cfg", "[application]\nmain_scene=\"res://main.xscn\"\nname=\"" + p_name + "\"\n");
	std::vector<std::string> args = { "-path", p_project.get() };
	args.insert(args.end(), p_args.begin(), p_args.end());
	return run_orvane(args, "/");
}

// Autoloads join the root, named after their setting, before the main
// scene, in settings order: a script of a node type (instanced, then given
// the script) and a scene. A missing path and a script that is not a node
// are reported and skipped. "-level" takes its argument, which is then not
// taken for the scene to run.
TEST_F(OrvaneProcessTest, AutoloadsJoinTheRootBeforeTheMainScene) {
	TempDir project;
	project.write("main.ov", "extends Node\nfunc _ready():\n\tfor n in get_tree().get_root().get_children():\n\t\tprint(\"root child: \", n.get_name())\n\tget_tree().quit()\n");
	project.write("main.xscn", one_node_scene("Main", "res://main.ov"));
	project.write("auto.ov", "extends Node\nfunc _ready():\n\tprint(\"autoload ready: \", get_name())\n");
	project.write("auto_scene.xscn", one_node_scene("Thing", ""));
	project.write("ref.ov", "extends Reference\n");
	project.write("engine.cfg", "[application]\nmain_scene=\"res://main.xscn\"\n"
	                            "[autoload]\nAutoScript=\"res://auto.ov\"\nAutoScene=\"res://auto_scene.xscn\"\n"
	                            "Missing=\"res://missing.ov\"\nNotANode=\"res://ref.ov\"\n");
	for (const char *level : { "-level", "-l" }) {
		RunResult r = run_orvane({ "-path", project.get(), level, "res://no_such_scene.xscn" }, "/");
		EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
		EXPECT_TRUE(contains(r.out, "autoload ready: AutoScript\n")) << r.out;
		EXPECT_TRUE(contains(r.out, "root child: AutoScript\nroot child: AutoScene\nroot child: Main\n")) << r.out;
		EXPECT_TRUE(contains(r.out + r.err, "Can't autoload: res://missing.ov")) << r.out << r.err;
		EXPECT_TRUE(contains(r.out + r.err, "Script does not inherit a Node: res://ref.ov")) << r.out << r.err;
	}
}

// Scripts reach the core through its singletons and creatable classes.
TEST_F(OrvaneProcessTest, ScriptsUseTheCoreObjects) {
	TempDir project;
	RunResult r = run_scripted_scene(project,
	                                 "extends Node\n"
	                                 "func _ready():\n"
	                                 "\tprint(\"level: \", OS.get_custom_level())\n"
	                                 "\tvar f = File.new()\n"
	                                 "\tf.open(\"user://note.txt\", File.WRITE)\n"
	                                 "\tf.store_var([1, \"two\"])\n"
	                                 "\tf.close()\n"
	                                 "\tf.open(\"user://note.txt\", File.READ)\n"
	                                 "\tprint(\"read: \", f.get_var())\n"
	                                 "\tprint(\"b64: \", Marshalls.utf8_to_base64(\"foobar\"))\n"
	                                 "\tprint(\"uv84: \", Geometry.get_uv84_normal_bit(Vector3(0, 1, 0)))\n"
	                                 "\tprint(\"dir: \", Directory.new().dir_exists(\"res://\"))\n"
	                                 "\tget_tree().quit()\n",
	                                 "core_objects_test", { "-level", "seven" });
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_TRUE(contains(r.out, "level: seven\nread: 1, two\nb64: Zm9vYmFy\nuv84: 24\ndir: True\n")) << r.out << r.err;
}

// What a game prints reaches a pipe line by line while it runs, as a driver
// program or a log reader needs, and nothing printed is lost when the game
// is ended with SIGTERM (which flushes nothing).
TEST_F(OrvaneProcessTest, PrintedLinesReachAPipeWhileTheGameRuns) {
	TempDir project;
	project.write("main.ov", "extends Node\n"
	                         "var frames = 0\n"
	                         "func _ready():\n\tprint(\"first line\")\n\tset_process(true)\n"
	                         "func _process(delta):\n\tframes += 1\n\tif frames == 3:\n\t\tprint(\"still running\")\n");
	project.write("main.xscn", one_node_scene("Main", "res://main.ov"));
	project.write("engine.cfg", "[application]\nmain_scene=\"res://main.xscn\"\nname=\"pipe_test\"\n");
	RunResult r = run_orvane_ended({ "-path", project.get() }, "/", {}, ORVANE_BINARY, "still running\n");
	EXPECT_TRUE(r.ended) << r.out << r.err;
	EXPECT_FALSE(r.timed_out);
	EXPECT_TRUE(contains(r.out, "first line\nstill running\n")) << r.out << r.err;
}

// A script's ray casts that hit, in 3D and in 2D: the answers' keys live as
// long as the engine and leave nothing to report after its memory is gone.
TEST_F(OrvaneProcessTest, RayCastHitsLeaveNoReportAtExit) {
	TempDir project;
	RunResult r = run_scripted_scene(project,
	                                 "extends Node\n"
	                                 "var steps = 0\n"
	                                 "var spatial\n"
	                                 "var flat\n"
	                                 "func _ready():\n"
	                                 "\tspatial = StaticBody.new()\n"
	                                 "\tspatial.add_shape(BoxShape.new())\n"
	                                 "\tadd_child(spatial)\n"
	                                 "\tflat = StaticBody2D.new()\n"
	                                 "\tvar square = RectangleShape2D.new()\n"
	                                 "\tflat.add_shape(square)\n"
	                                 "\tadd_child(flat)\n"
	                                 "\tset_fixed_process(true)\n"
	                                 "func _fixed_process(delta):\n"
	                                 "\tsteps += 1\n"
	                                 "\tif steps < 3:\n"
	                                 "\t\treturn\n"
	                                 "\tvar hit = spatial.get_world().get_direct_space_state().intersect_ray(Vector3(0, 0, 5), Vector3(0, 0, -5))\n"
	                                 "\tprint(\"3d hit: \", hit.size(), \" at \", hit.position)\n"
	                                 "\tvar hit2 = flat.get_world_2d().get_direct_space_state().intersect_ray(Vector2(-50, 0), Vector2(50, 0))\n"
	                                 "\tprint(\"2d hit: \", hit2.size(), \" at \", hit2.position)\n"
	                                 "\tget_tree().quit()\n",
	                                 "ray_cast_test");
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_TRUE(contains(r.out, "3d hit: 6 at 0, 0, 1\n")) << r.out << r.err;
	EXPECT_TRUE(contains(r.out, "2d hit: 7 at -10,0\n")) << r.out << r.err;
	EXPECT_FALSE(contains(r.out + r.err, "free_static")) << r.out << r.err;
}

TEST_F(OrvaneProcessTest, FrameDelaySlowsFramesNotSteps) {
	TempDir project;
	project.write("engine.cfg", PROJECT_CFG);
	auto frames_of = [](const std::string &p_out) {
		size_t at = p_out.find("fixed steps, ");
		return at == std::string::npos ? -1 : atoi(p_out.c_str() + at + strlen("fixed steps, "));
	};
	RunResult slow = run_orvane({ "-script", probe_script(), "-fdelay", "100" }, project.get());
	ASSERT_EQ(slow.exit_code, 0) << slow.err;
	// 1.5 s of steps at 100 ms per frame: about 15 frames (the cap of eight
	// steps per frame keeps the step count at 90).
	int frames = frames_of(slow.out);
	EXPECT_GT(frames, 5);
	EXPECT_LT(frames, 40);
}

TEST_F(OrvaneProcessTest, FailedStartExitsNonZero) {
	TempDir project;
	struct Case {
		const char *cfg;
		std::vector<std::string> args;
		const char *message; // on either stream
	} cases[] = {
		{ PROJECT_CFG, { "-test", "nosuchtest" }, "" },
		{ PROJECT_CFG, { "-script", "res://main.ov" }, "Can't load script: res://main.ov" },
		{ PROJECT_CFG, { "-script", "res://not_a_loop.ov" }, "Can't load script 'res://not_a_loop.ov', it does not inherit from a MainLoop type" },
		// A script whose _init cannot run (it needs an argument) gives no
		// instance: the loop has nothing to run.
		{ PROJECT_CFG, { "-script", "res://bad_init.ov" }, "The main loop's script could not be instanced: res://bad_init.ov" },
		{ PROJECT_CFG, { "-script", "res://bad_tree_init.ov" }, "The main loop's script could not be instanced: res://bad_tree_init.ov" },
		// A scene that does not load ends the start of the scene tree.
		{ PROJECT_CFG, { "level1.scn" }, "Failed loading scene: res://level1.scn" },
		{ "[application]\nmain_scene=\"res://missing.scn\"\n", {}, "Failed loading scene: res://missing.scn" },
		{ "[application]\nmain_loop_type=\"Reference\"\n", {}, "Invalid MainLoop type" },
	};
	project.write("not_a_loop.ov", "extends Reference\n");
	project.write("bad_init.ov", "extends MainLoop\nfunc _init(needed):\n\tpass\nfunc _iteration(delta):\n\treturn true\n");
	project.write("bad_tree_init.ov", "extends SceneTree\nfunc _init(needed):\n\tpass\n");
	for (const Case &c : cases) {
		project.write("engine.cfg", c.cfg);
		RunResult r = run_orvane(c.args, project.get());
		EXPECT_EQ(r.exit_code, 1) << c.message << "\n"
		                          << r.out << r.err;
		EXPECT_TRUE(contains(r.out + r.err, c.message)) << r.out << r.err;
	}
}

// "-script" runs a script extending MainLoop as the main loop: its
// callbacks run, and its _iteration ends the run.
TEST_F(OrvaneProcessTest, ScriptedMainLoopRuns) {
	TempDir project;
	project.write("engine.cfg", PROJECT_CFG);
	project.write("main.ov",
	              "extends MainLoop\n"
	              "var steps = 0\n"
	              "func _initialize():\n"
	              "\tprint(\"script loop starts\")\n"
	              "func _iteration(delta):\n"
	              "\tsteps += 1\n"
	              "\treturn steps >= 3\n"
	              "func _finalize():\n"
	              "\tprint(\"script loop ran \", steps, \" steps\")\n");
	RunResult r = run_orvane({ "-script", "res://main.ov" }, project.get());
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_TRUE(contains(r.out, "script loop starts")) << r.out << r.err;
	EXPECT_TRUE(contains(r.out, "script loop ran 3 steps")) << r.out << r.err;
}

// Asks the window titled p_title to close, as a window manager does
// (WM_DELETE_WINDOW), p_delay_ms after it appears; false when it never does.
// A window destroyed between XQueryTree and the read of its name gives
// BadWindow, which Xlib's default handler answers by ending the test program;
// during the walk it only means that window is gone.
static int ignore_vanished_window(Display *, XErrorEvent *) {
	return 0;
}

static bool request_window_close(const std::string &p_display, const std::string &p_title, int p_timeout_ms, int p_delay_ms) {
	Display *dpy = XOpenDisplay(p_display.c_str());
	if (!dpy) {
		return false;
	}
	int (*old_handler)(Display *, XErrorEvent *) = XSetErrorHandler(ignore_vanished_window);
	bool sent = false;
	for (int waited = 0; waited < p_timeout_ms && !sent; waited += 100) {
		Window root_return, parent_return, *children = nullptr;
		unsigned int count = 0;
		if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent_return, &children, &count)) {
			for (unsigned int i = 0; i < count && !sent; i++) {
				char *name = nullptr;
				if (XFetchName(dpy, children[i], &name) && name) {
					if (p_title == name) {
						usleep(p_delay_ms * 1000);
						XEvent ev = {};
						ev.xclient.type = ClientMessage;
						ev.xclient.window = children[i];
						ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
						ev.xclient.format = 32;
						ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
						ev.xclient.data.l[1] = CurrentTime;
						XSendEvent(dpy, children[i], False, NoEventMask, &ev);
						XFlush(dpy);
						sent = true;
					}
					XFree(name);
				}
			}
			if (children) {
				XFree(children);
			}
		}
		if (!sent) {
			usleep(100000);
		}
	}
	XCloseDisplay(dpy);
	XSetErrorHandler(old_handler);
	return sent;
}

// The default main loop is a scene tree: it runs frames under the window
// titled after the project, and a close request from the window manager
// ends it with a clean exit.
TEST_F(OrvaneProcessTest, SceneTreeRunsAndQuitsOnCloseRequest) {
	TempDir project;
	project.write("engine.cfg", PROJECT_CFG);
	bool sent = false;
	std::thread closer([&]() {
		// A second and a half of frames first.
		sent = request_window_close(display->name(), "Process Test", 30000, 1500);
	});
	RunResult r = run_orvane({ "-v" }, project.get());
	closer.join();
	EXPECT_TRUE(sent) << "no window titled Process Test appeared";
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_TRUE(contains(r.out, "FPS: ")) << r.out;
	EXPECT_FALSE(contains(r.out + r.err, "Failed loading scene")) << r.out << r.err;
}

TEST_F(OrvaneProcessTest, UnknownMainLoopTypeShowsAnAlert) {
	REQUIRE_MACHINE_PROGRAM("xdotool");
	REQUIRE_MACHINE_PROGRAM("xmessage");
	TempDir project;
	project.write("engine.cfg", "[application]\nmain_loop_type=\"NoSuchLoop\"\n");
	// The alert waits for the user; here the user closes it. The window
	// only exists if the alert was shown.
	std::string marker = project.get() + "/alert_seen";
	std::string cmd = "(DISPLAY=" + display->name() +
	                  " timeout 30 xdotool search --sync --name '^ALERT!$' windowkill && touch '" + marker + "')"
	                                                                                                         " >/dev/null 2>&1 &";
	ASSERT_EQ(system(cmd.c_str()), 0);
	RunResult r = run_orvane({}, project.get());
	EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
	// The helper may still be finishing: give it a moment.
	for (int i = 0; i < 50 && access(marker.c_str(), F_OK) != 0; i++)
		usleep(100000);
	EXPECT_EQ(access(marker.c_str(), F_OK), 0) << "no window titled ALERT! appeared";
}

TEST_F(OrvaneProcessTest, XEventsReachTheInputStateAndTheMainLoop) {
	REQUIRE_MACHINE_PROGRAM("xdotool");
	TempDir project;
	project.write("engine.cfg", PROJECT_CFG);
	// xdotool waits for the window, focuses it and sends a key and a click
	// while the test loop runs (-fdelay 400 stretches its 90 steps to about
	// five seconds).
	std::string cmd = "(DISPLAY=" + display->name() +
	                  " timeout 30 xdotool search --sync --name '^Orvane$' windowfocus --sync %1 key a"
	                  " mousemove --window %1 20 30 click 1) >/dev/null 2>&1 &";
	ASSERT_EQ(system(cmd.c_str()), 0);
	RunResult r = run_orvane({ "-script", probe_script(), "-fdelay", "400" }, project.get());
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_TRUE(contains(r.out, "probe: key 65 pressed, held 1\n")) << r.out;
	EXPECT_TRUE(contains(r.out, "probe: key 65 released, held 0\n")) << r.out;
	EXPECT_TRUE(contains(r.out, "probe: button 1 pressed at 20,30, held 1\n")) << r.out;
	EXPECT_TRUE(contains(r.out, "probe: button 1 released at 20,30, held 0\n")) << r.out;
}

// A window size the display cannot carry or the GL cannot draw, from the
// settings or the command line, is reported and replaced by the default
// size; the game runs.
TEST_F(OrvaneProcessTest, BadWindowSizesFallBackToTheDefault) {
	TempDir project;
	struct Case {
		const char *width; // settings values, as written in engine.cfg
		const char *height;
		std::vector<std::string> args;
		const char *report; // part of the report
	} cases[] = {
		{ "32768", "32768", {}, "Window size 32768x32768 cannot be drawn (1 to 32767 pixels a side); using 800x600." },
		{ "40000", "300", {}, "Window size 40000x300 cannot be drawn" },
		{ "0", "0", {}, "Window size 0x0 cannot be drawn" },
		{ "-5", "-5", {}, "Window size -5x-5 cannot be drawn" },
		{ "-5", "300", {}, "Window size -5x300 cannot be drawn" },
		{ "\"wide\"", "300", {}, "Window size 0x300 cannot be drawn" },
		// Within what X carries, beyond what the software GL draws; the
		// two largest sizes crashed the software GL when the window was
		// made before the limit was known.
		{ "30000", "30000", {}, "Window size 30000x30000 cannot be drawn" },
		{ "32766", "32766", {}, "Window size 32766x32766 cannot be drawn" },
		{ "32767", "300", {}, "Window size 32767x300 cannot be drawn" },
		{ "320", "200", { "-r", "2147483647x2147483647" }, "Window size 2147483647x2147483647 cannot be drawn" },
		{ "320", "200", { "-r", "40000x300" }, "Window size 40000x300 cannot be drawn" },
	};
	for (const Case &c : cases) {
		std::string label = std::string(c.width) + "x" + c.height + (c.args.empty() ? "" : " " + c.args[1]);
		project.write("engine.cfg", std::string("[display]\nwidth=") + c.width + "\nheight=" + c.height + "\n");
		std::vector<std::string> args = { "-script", probe_script() };
		args.insert(args.end(), c.args.begin(), c.args.end());
		RunResult r = run_orvane(args, project.get());
		EXPECT_EQ(r.exit_code, 0) << label << "\n"
		                          << r.out << r.err;
		EXPECT_TRUE(contains(r.out + r.err, c.report)) << label << "\n"
		                                               << r.out << r.err;
		EXPECT_TRUE(contains(r.out, "probe: window 800x600 at ")) << label << "\n"
		                                                                << r.out;
		EXPECT_TRUE(contains(r.out, "probe: 90 fixed steps, ")) << label << "\n"
		                                                              << r.out;
	}
}

// An alert shows its window and prints its text on standard error too, so a
// run without anyone at the screen still says why it stopped.
TEST_F(OrvaneProcessTest, DriverNamesThatDoNotExistAlertOnScreenAndStandardError) {
	REQUIRE_MACHINE_PROGRAM("xdotool");
	REQUIRE_MACHINE_PROGRAM("xmessage");
	TempDir project;
	project.write("engine.cfg", PROJECT_CFG);
	struct Case {
		std::vector<std::string> args;
		const char *alert; // on standard error
		int exit_code;
	} cases[] = {
		// The video driver falls back to the first one; the game runs.
		{ { "-vd", "nosuchvideo", "-script", probe_script() }, "ALERT!: Invalid Video Driver: nosuchvideo\n", 0 },
		// No audio driver of that name: set-up fails.
		{ { "-ad", "nosuchaudio", "-script", probe_script() }, "ALERT!: Invalid Audio Driver: nosuchaudio\n", 255 },
	};
	const std::string marker = project.get() + "/alert_seen";
	for (const Case &c : cases) {
		close_alert_when_shown(display->name(), marker);
		RunResult r = run_orvane(c.args, project.get());
		EXPECT_FALSE(r.timed_out) << c.args[1];
		EXPECT_EQ(r.exit_code, c.exit_code) << c.args[1] << "\n"
		                                    << r.out << r.err;
		EXPECT_TRUE(contains(r.err, c.alert)) << r.err;
		EXPECT_TRUE(wait_for_file(marker)) << c.args[1] << ": no window titled ALERT! appeared";
	}
}

// A game shipped as a pack: named with -main_pack, found as data.pck or
// data.pcz in the game directory, or appended to a copy of the executable.
// Each carries its own window size, which the built-in test prints.
TEST_F(OrvaneProcessTest, GamesRunFromPacks) {
	auto cfg = [](int w, int h) {
		return std::string("[display]\nwidth=") + std::to_string(w) + "\nheight=" + std::to_string(h) + "\n";
	};
	TempDir dir;
	PackBuilder main_pack, data_pack, exe_pack;
	main_pack.add("res://engine.cfg", cfg(300, 150));
	data_pack.add("res://engine.cfg", cfg(310, 160));
	exe_pack.add("res://engine.cfg", cfg(330, 180));
	dir.write("main.pck", main_pack.build());
	const std::string d = dir.get();
	ASSERT_EQ(system(("mkdir '" + d + "/game' '" + d + "/zipgame' '" + d + "/exe'").c_str()), 0);
	dir.write("game/data.pck", data_pack.build());
	dir.write("zipgame/engine.cfg", cfg(320, 170));
	ASSERT_EQ(system(("cd '" + d + "/zipgame' && zip -q data.pcz engine.cfg && rm engine.cfg").c_str()), 0);

	// The executable is large (hundreds of MB in a sanitized build): read
	// in one call rather than a character at a time.
	std::ifstream in(ORVANE_BINARY, std::ios::binary | std::ios::ate);
	std::vector<uint8_t> exe((size_t)std::max<std::streamoff>(in.tellg(), 0));
	in.seekg(0);
	ASSERT_TRUE(in.read((char *)exe.data(), (std::streamsize)exe.size()));
	ASSERT_GT(exe.size(), 0u);
	dir.write("exe/game", exe_pack.build(exe));
	const std::string game = d + "/exe/game";
	ASSERT_EQ(chmod(game.c_str(), 0755), 0);

	struct Case {
		std::vector<std::string> args;
		std::string cwd;
		std::string binary;
		const char *window;
	} cases[] = {
		{ { "-main_pack", d + "/main.pck", "-script", probe_script() }, d, ORVANE_BINARY, "window 300x150" },
		{ { "-script", probe_script() }, d + "/game", ORVANE_BINARY, "window 310x160" },
		{ { "-script", probe_script() }, d + "/zipgame", ORVANE_BINARY, "window 320x170" },
		{ { "-script", probe_script() }, d + "/exe", game, "window 330x180" },
	};
	for (const Case &c : cases) {
		RunResult r = run_orvane(c.args, c.cwd, {}, c.binary.c_str());
		EXPECT_EQ(r.exit_code, 0) << c.window << "\n"
		                          << r.out << r.err;
		EXPECT_TRUE(contains(r.out, std::string("probe: ") + c.window)) << r.out;
	}
}

// A project run by its main scene: the scene file (XML, as the editor saves
// it) holds a scripted root whose exported variable the scene overrides, and
// a Timer whose persistent connection with a bound value reaches the script,
// which prints and quits.
TEST_F(OrvaneProcessTest, MainSceneRunsItsScriptsAndQuits) {
	TempDir project;
	project.write("engine.cfg", std::string("[application]\nname=\"Scenes\"\nmain_scene=\"res://main.xscn\"\n"));
	project.write("main.ov", std::string(
	                             "extends Node\n"
	                             "\n"
	                             "export var greeting = \"unset\"\n"
	                             "\n"
	                             "func _ready():\n"
	                             "\tprint(greeting, \" from \", get_name(), \" with \", get_child_count(), \" children\")\n"
	                             "\n"
	                             "func _on_timeout(tag):\n"
	                             "\tprint(\"timeout \", tag, \" after \", get_node(\"Clock\").get_wait_time())\n"
	                             "\tget_tree().quit()\n"));
	project.write("main.xscn", std::string(
	                               "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
	                               "<resource_file type=\"PackedScene\" subresource_count=\"2\" version=\"2.0\" version_name=\"Orvane Engine v2.0.alpha.custom_build\">\n"
	                               "\t<ext_resource path=\"res://main.ov\" type=\"OVScript\" index=\"0\"></ext_resource>\n"
	                               "\t<main_resource>\n"
	                               "\t\t<dictionary name=\"_bundled\" shared=\"false\">\n"
	                               "\t\t\t<string> \"conn_count\" </string>\n"
	                               "\t\t\t<int> 1 </int>\n"
	                               "\t\t\t<string> \"conns\" </string>\n"
	                               "\t\t\t<int_array  len=\"7\"> \t\t\t\t1, 0, 8, 9, 2, 1, 5 </int_array>\n"
	                               "\t\t\t<string> \"names\" </string>\n"
	                               "\t\t\t<string_array  len=\"10\">\n"
	                               "\t\t\t\t<string> \"Main\" </string>\n"
	                               "\t\t\t\t<string> \"Node\" </string>\n"
	                               "\t\t\t\t<string> \"script/script\" </string>\n"
	                               "\t\t\t\t<string> \"greeting\" </string>\n"
	                               "\t\t\t\t<string> \"Clock\" </string>\n"
	                               "\t\t\t\t<string> \"Timer\" </string>\n"
	                               "\t\t\t\t<string> \"wait_time\" </string>\n"
	                               "\t\t\t\t<string> \"autostart\" </string>\n"
	                               "\t\t\t\t<string> \"timeout\" </string>\n"
	                               "\t\t\t\t<string> \"_on_timeout\" </string>\n"
	                               "\t\t\t</string_array>\n"
	                               "\t\t\t<string> \"node_count\" </string>\n"
	                               "\t\t\t<int> 2 </int>\n"
	                               "\t\t\t<string> \"nodes\" </string>\n"
	                               "\t\t\t<int_array  len=\"22\"> \t\t\t\t-1, -1, 1, 0, -1, 2, 2, 0, 3, 1, 0, 0, 0, 5, 4, -1, 2, 6, 2, 7, 3, 0 </int_array>\n"
	                               "\t\t\t<string> \"variants\" </string>\n"
	                               "\t\t\t<array  len=\"6\" shared=\"false\">\n"
	                               "\t\t\t\t<resource  external=\"0\"></resource>\n"
	                               "\t\t\t\t<string> \"hello\" </string>\n"
	                               "\t\t\t\t<real> 0.25 </real>\n"
	                               "\t\t\t\t<bool> True </bool>\n"
	                               "\t\t\t\t<int> 0 </int>\n"
	                               "\t\t\t\t<string> \"tick\" </string>\n"
	                               "\t\t\t</array>\n"
	                               "\t\t\t<string> \"version\" </string>\n"
	                               "\t\t\t<int> 1 </int>\n"
	                               "\t\t</dictionary>\n"
	                               "\n"
	                               "\t</main_resource>\n"
	                               "</resource_file>\n"));
	RunResult r = run_orvane({}, project.get());
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_TRUE(contains(r.out, "hello from Main with 1 children\ntimeout tick after 0.25\n")) << r.out << r.err;
}

// X11 events travel through the input state and the scene tree to the root
// viewport, which makes them local (here a 2D stretch of 2: the window is
// twice the game's size) and hands them to a scripted node's _input and,
// unhandled, _unhandled_input.
TEST_F(OrvaneProcessTest, XInputReachesAScriptedNodeThroughTheRootViewport) {
	REQUIRE_MACHINE_PROGRAM("xdotool");
	TempDir project;
	project.write("engine.cfg", std::string("[application]\nname=\"Viewport Input\"\nmain_scene=\"res://main.xscn\"\n"
	                                        "[display]\nwidth=160\nheight=100\ntest_width=320\ntest_height=200\n"
	                                        "stretch_mode=\"2d\"\nstretch_aspect=\"ignore\"\n"));
	project.write("main.ov", std::string(
	                             "extends Node\n"
	                             "\n"
	                             "var waited = 0.0\n"
	                             "\n"
	                             "func _ready():\n"
	                             "\tset_process(true)\n"
	                             "\tset_process_input(true)\n"
	                             "\tset_process_unhandled_input(true)\n"
	                             "\n"
	                             "func _process(delta):\n"
	                             "\twaited += delta\n"
	                             "\tif waited > 20:\n"
	                             "\t\tprint(\"gave up\")\n"
	                             "\t\tget_tree().quit()\n"
	                             "\n"
	                             "func _input(ev):\n"
	                             "\tif ev.type == 1:\n"
	                             "\t\tprint(\"key \", ev.scancode, \" \", ev.pressed)\n"
	                             "\telif ev.type == 3:\n"
	                             "\t\tprint(\"button \", ev.button_index, \" \", ev.pressed, \" at \", ev.x, \",\", ev.y)\n"
	                             "\n"
	                             "func _unhandled_input(ev):\n"
	                             "\tif ev.type == 3 and not ev.pressed:\n"
	                             "\t\tprint(\"unhandled release at \", ev.x, \",\", ev.y)\n"
	                             "\t\tget_tree().quit()\n"));
	project.write("main.xscn", std::string(
	                               "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
	                               "<resource_file type=\"PackedScene\" subresource_count=\"2\" version=\"2.0\" version_name=\"Orvane Engine v2.0.alpha.custom_build\">\n"
	                               "\t<ext_resource path=\"res://main.ov\" type=\"OVScript\" index=\"0\"></ext_resource>\n"
	                               "\t<main_resource>\n"
	                               "\t\t<dictionary name=\"_bundled\" shared=\"false\">\n"
	                               "\t\t\t<string> \"conn_count\" </string>\n"
	                               "\t\t\t<int> 0 </int>\n"
	                               "\t\t\t<string> \"conns\" </string>\n"
	                               "\t\t\t<int_array  len=\"0\"> \t\t\t\t </int_array>\n"
	                               "\t\t\t<string> \"names\" </string>\n"
	                               "\t\t\t<string_array  len=\"3\">\n"
	                               "\t\t\t\t<string> \"Main\" </string>\n"
	                               "\t\t\t\t<string> \"Node\" </string>\n"
	                               "\t\t\t\t<string> \"script/script\" </string>\n"
	                               "\t\t\t</string_array>\n"
	                               "\t\t\t<string> \"node_count\" </string>\n"
	                               "\t\t\t<int> 1 </int>\n"
	                               "\t\t\t<string> \"nodes\" </string>\n"
	                               "\t\t\t<int_array  len=\"9\"> \t\t\t\t-1, -1, 1, 0, -1, 1, 2, 0, 0 </int_array>\n"
	                               "\t\t\t<string> \"variants\" </string>\n"
	                               "\t\t\t<array  len=\"1\" shared=\"false\">\n"
	                               "\t\t\t\t<resource  external=\"0\"></resource>\n"
	                               "\t\t\t</array>\n"
	                               "\t\t\t<string> \"version\" </string>\n"
	                               "\t\t\t<int> 1 </int>\n"
	                               "\t\t</dictionary>\n"
	                               "\n"
	                               "\t</main_resource>\n"
	                               "</resource_file>\n"));
	// xdotool waits for the window, focuses it, sends a key and then a click
	// at window (40, 60), which the game sees at (20, 30).
	std::string cmd = "(DISPLAY=" + display->name() +
	                  " timeout 30 xdotool search --sync --name '^Viewport Input$' windowfocus --sync %1 sleep 0.5 key a"
	                  " mousemove --window %1 40 60 sleep 0.3 click 1) >/dev/null 2>&1 &";
	ASSERT_EQ(system(cmd.c_str()), 0);
	RunResult r = run_orvane({}, project.get());
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_TRUE(contains(r.out, "key 65 True\nkey 65 False\n")) << r.out << r.err;
	EXPECT_TRUE(contains(r.out, "button 1 True at 20,30\nbutton 1 False at 20,30\nunhandled release at 20,30\n")) << r.out << r.err;
	EXPECT_FALSE(contains(r.out, "gave up")) << r.out;
}
