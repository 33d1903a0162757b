// The built-in test programs ("orvane -test NAME") end to end: each runs on
// a copy of a small project (tests/data/builtin_programs/) on a private
// Xvfb, and what it printed, its exit code and what it drew are checked.
// The printing programs are compared with their whole expected text (error
// reports have their colours and "At:" lines taken out first); the drawing
// ones with a few pixels, or with what they print per frame.

#include "core/object_type_db.h"
#include "core/os/main_loop.h"
#include "main/tests/test_physics.h"
#include "main/tests/test_physics_2d.h"
#include "tests/support/alsa_file_capture.h"
#include "tests/support/core_test_support.h"
#include "tests/support/engine_process.h"
#include "tests/support/image_golden.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/object_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_test_display.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int START_TIMEOUT_MS = 120000; // a sanitizer build on a loaded machine starts slowly
const int RUN_TIMEOUT_MS = 60000;

std::string source_dir() {
	const char *dir = getenv("ORVANE_SOURCE_DIR");
	return dir && dir[0] ? std::string(dir) : std::string("../../..");
}

std::string fixture_dir() {
	return source_dir() + "/tests/data/builtin_programs";
}

std::string read_text(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

bool contains(const std::string &p_text, const std::string &p_part) {
	return p_text.find(p_part) != std::string::npos;
}

// The output without colour escapes and without the lines that name the
// engine's own source places ("   At: file:line."), which move with every
// edit of those files.
std::string plain(const std::string &p_out) {
	std::string noesc;
	for (size_t i = 0; i < p_out.size(); i++) {
		if (p_out[i] == '\x1b') {
			while (i < p_out.size() && !isalpha((unsigned char)p_out[i]))
				i++;
			continue;
		}
		noesc += p_out[i];
	}
	std::string out;
	std::istringstream lines(noesc);
	std::string line;
	while (std::getline(lines, line)) {
		if (line.find("   At: ") == 0)
			continue;
		out += line + "\n";
	}
	return out;
}

// A copy of the fixture project in a fresh folder: the programs write into
// it (the io test saves test_data/rock.xml, ov_bytecode its .ovc file).
struct Project {
	TempDir dir{ "orvane_builtin" };
	Project() {
		const std::string cmd = "cp -r '" + fixture_dir() + "/.' '" + dir.path() + "'";
		EXPECT_EQ(system(cmd.c_str()), 0);
	}
	std::string path() const { return dir.path(); }
};

struct Finished {
	int exit_code = -1;
	std::string out; // plain()
};

Finished run_to_end(const std::vector<std::string> &p_args, const std::string &p_cwd) {
	EngineProcess engine;
	Finished f;
	if (!engine.start(p_args, p_cwd))
		return f;
	f.exit_code = engine.wait_exit(RUN_TIMEOUT_MS + START_TIMEOUT_MS);
	f.out = plain(engine.output());
	return f;
}

class BuiltinProgramsTest : public ::testing::Test {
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

X11TestDisplay *BuiltinProgramsTest::display = nullptr;

} // namespace

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>

namespace {

// Asks the window to close, as a window manager does (WM_DELETE_WINDOW).
bool request_close(unsigned long p_window) {
	Display *dpy = XOpenDisplay(nullptr);
	if (!dpy)
		return false;
	XEvent ev = {};
	ev.xclient.type = ClientMessage;
	ev.xclient.window = p_window;
	ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
	ev.xclient.format = 32;
	ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
	ev.xclient.data.l[1] = CurrentTime;
	const bool sent = XSendEvent(dpy, p_window, False, NoEventMask, &ev) != 0;
	XFlush(dpy);
	XCloseDisplay(dpy);
	return sent;
}

} // namespace

namespace {

struct PrintCase {
	std::vector<std::string> args;
	std::string expected; // a file of tests/data/builtin_programs/expected/, or the text itself
	int exit_code;
};

std::string expected_text(const std::string &p_expected) {
	if (p_expected.size() > 4 && p_expected.compare(p_expected.size() - 4, 4, ".txt") == 0)
		return read_text(fixture_dir() + "/expected/" + p_expected);
	return p_expected;
}

// The blocks of a bytecode listing, one per function ("== function" to the
// next): the functions of a script follow the order of interned names,
// which the run does not fix.
std::multiset<std::string> listing_blocks(const std::string &p_text) {
	std::multiset<std::string> blocks;
	std::string block;
	std::istringstream lines(p_text);
	std::string line;
	while (std::getline(lines, line)) {
		if (line.compare(0, 12, "== function ") == 0 || line == "** CLASS **") {
			if (!block.empty())
				blocks.insert(block);
			block.clear();
		}
		block += line + "\n";
	}
	if (!block.empty())
		blocks.insert(block);
	return blocks;
}

} // namespace

// The programs that print their report and end without running a frame:
// the whole report, in order, and the exit code (0 unless a check failed
// or the input had an error).
TEST_F(BuiltinProgramsTest, PrintingProgramsWriteTheirWholeReport) {
	const PrintCase cases[] = {
		{ { "-test", "string" }, "string.txt", 0 },
		{ { "-test", "math" }, "BOOT SPLASH IS : \nNUM: -128\n", 0 },
		{ { "-test", "shaderlang", "light.shader" }, "shaderlang.txt", 0 },
		{ { "-test", "shaderlang", "bad.shader" }, "shaderlang_error.txt", 0 },
		{ { "-test", "ov_tokenizer", "listing.ov" }, "ov_tokenizer.txt", 0 },
		{ { "-test", "ov_parser", "listing.ov" }, "ov_parser.txt", 0 },
		// A token error ends the dump at its line: the tokenizer never
		// reaches the end of the file after one.
		{ { "-test", "ov_tokenizer", "token_error.ov" }, "\t(7): '='\n\t(9): ERROR: Unexpected EOL at String.\n", 1 },
		{ { "-test", "ov_parser", "parse_error.ov" }, "Parse Error:\n1:7:Expected identifier for argument.\n", 1 },
		{ { "-test", "ov_compiler", "parse_error2.ov" }, "Parse Error:\n3:0:Error parsing expression, misplaced: '\\n'\n", 1 },
		{ { "-test", "ov_compiler", "compile_error.ov" }, "Compile Error:\n4:0:Identifier not found: undeclared_name\n", 1 },
		{ { "-test", "ov_parser", "missing.ov" }, "ERROR: test: Could not open file: missing.ov\n", 1 },
		// An unknown name (selection is case-sensitive) starts nothing: a
		// failed start.
		{ { "-test", "String" }, "BOOT SPLASH IS : \n", 1 },
	};
	for (const PrintCase &c : cases) {
		Project project;
		Finished f = run_to_end(c.args, project.path());
		const std::string label = c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : "");
		EXPECT_EQ(f.exit_code, c.exit_code) << label << "\n"
		                                    << f.out;
		const std::string expected = expected_text(c.expected);
		EXPECT_FALSE(expected.empty()) << label;
		EXPECT_TRUE(contains(f.out, expected)) << label << "\nexpected:\n"
		                                       << expected << "\ngot:\n"
		                                       << f.out;
	}
}

// Each check of the string test is counted, and the totals follow them.
TEST_F(BuiltinProgramsTest, StringTestRunsEveryCheck) {
	Project project;
	Finished f = run_to_end({ "-test", "string" }, project.path());
	EXPECT_EQ(f.exit_code, 0) << f.out;
	for (int i = 1; i <= 28; i++)
		EXPECT_TRUE(contains(f.out, "\n\nTest " + std::to_string(i) + ": ")) << i;
	EXPECT_FALSE(contains(f.out, "FAILED")) << f.out;
	EXPECT_TRUE(contains(f.out, "\tmatch: true\n\t3 captures:\nname:password\nname\npassword\n")) << f.out;
	EXPECT_TRUE(contains(f.out, "Passed 28 of 28 tests\n")) << f.out;
}

// The bytecode listing of a script and of its base script, compared as
// blocks (one per function): the order of a script's functions is that of
// interned names.
TEST_F(BuiltinProgramsTest, CompilerListsEveryFunctionUpTheBaseChain) {
	Project project;
	Finished f = run_to_end({ "-test", "ov_compiler", "listing.ov" }, project.path());
	EXPECT_EQ(f.exit_code, 0) << f.out;
	const std::string expected = expected_text("ov_compiler.txt");
	const size_t from = f.out.find("** CLASS **");
	ASSERT_NE(from, std::string::npos) << f.out;
	std::string listing = f.out.substr(from);
	const size_t tail = listing.find("freed code id");
	if (tail != std::string::npos)
		listing.erase(tail);
	const std::multiset<std::string> blocks = listing_blocks(listing);
	EXPECT_EQ(blocks, listing_blocks(expected)) << listing;
	// Two classes: the script, then the script it extends.
	EXPECT_EQ(blocks.count("** CLASS **\n"), 2u);
}

// "ov_bytecode" writes the compiled token buffer beside the source, and
// the help lists the nine names it always listed.
TEST_F(BuiltinProgramsTest, BytecodeFileAndHelp) {
	Project project;
	Finished f = run_to_end({ "-test", "ov_bytecode", "listing.ov" }, project.path());
	EXPECT_EQ(f.exit_code, 0) << f.out;
	const std::vector<uint8_t> ovc = TempDir::read(project.path() + "/listing.ovc");
	ASSERT_GE(ovc.size(), 8u);
	EXPECT_EQ(std::string(ovc.begin(), ovc.begin() + 4), "OVSC");
	EXPECT_EQ(ovc[4] | (ovc[5] << 8) | (ovc[6] << 16) | (ovc[7] << 24), 5);

	f = run_to_end({ "-h" }, project.path());
	EXPECT_TRUE(contains(f.out, "\t-test [test] : Run a test.\n\t\t(string, containers, math, render, particles, multimesh, gui, io, shaderlang)\n")) << f.out;
}

// A token error leaves the compiled buffer made earlier as it was, and text
// that is not UTF-8 is named by each of the four script programs instead of
// being run as an empty script; both end with exit code 1.
TEST_F(BuiltinProgramsTest, ScriptProgramsRefuseTokenErrorsAndBrokenText) {
	Project project;
	const std::vector<uint8_t> old_buffer = { 'O', 'V', 'S', 'C', 'o', 'l', 'd' };
	TempDir::write(project.path() + "/token_error.ovc", old_buffer);
	Finished f = run_to_end({ "-test", "ov_bytecode", "token_error.ov" }, project.path());
	EXPECT_EQ(f.exit_code, 1) << f.out;
	EXPECT_TRUE(contains(f.out, "ERROR: test: Token error in token_error.ov, token_error.ovc not written\n")) << f.out;
	EXPECT_EQ(TempDir::read(project.path() + "/token_error.ovc"), old_buffer);

	const std::string broken = "extends Node\nfunc f():\n\treturn \"\xff\xfe\"\n";
	TempDir::write(project.path() + "/latin.ov", std::vector<uint8_t>(broken.begin(), broken.end()));
	for (const char *program : { "ov_tokenizer", "ov_parser", "ov_compiler", "ov_bytecode" }) {
		f = run_to_end({ "-test", program, "latin.ov" }, project.path());
		EXPECT_EQ(f.exit_code, 1) << program << "\n"
		                          << f.out;
		EXPECT_TRUE(contains(f.out, "ERROR: test: Script is not valid UTF-8: latin.ov\n")) << program << "\n"
		                                                                             << f.out;
	}
	struct stat st;
	EXPECT_NE(stat((project.path() + "/latin.ovc").c_str(), &st), 0);
}

// The file test runs its steps while it is chosen and ends at the first
// fixed step; without its image it ends at once with the report.
TEST_F(BuiltinProgramsTest, FileTestRunsItsStepsAndEnds) {
	Project project;
	Finished f = run_to_end({ "-test", "io" }, project.path());
	EXPECT_EQ(f.exit_code, 0) << f.out;
	for (const char *line : { "this is test io\n", "Opening current dir ", "entry engine.cfg is dir: False\n", "entry test_data is dir: True\n",
			     "localize paths\nres://algo.xml\n", "res://something/something.xml\nres://somedir/algo.xml\narchive test\ntest done\n" })
		EXPECT_TRUE(contains(f.out, line)) << line << "\n"
		                                   << f.out;
	struct stat st;
	EXPECT_EQ(stat((project.path() + "/test_data/rock.xml").c_str(), &st), 0);

	Project bare;
	ASSERT_EQ(unlink((bare.path() + "/test_data/rock.png").c_str()), 0);
	f = run_to_end({ "-test", "io" }, bare.path());
	EXPECT_TRUE(contains(f.out, "Condition ' texture.is_null() ' is true. returned: __null\n")) << f.out;
	EXPECT_FALSE(contains(f.out, "localize paths")) << f.out;
}

namespace {

const char *WINDOW_TITLE = "Orvane";

// The engine started on a copy of the project, with its window found.
struct Running {
	Project project;
	EngineProcess engine;
	EngineWindow window;

	bool start(const std::vector<std::string> &p_args, const std::string &p_alsa = std::string()) {
		if (!engine.start(p_args, project.path(), p_alsa))
			return false;
		window = find_engine_window(WINDOW_TITLE, START_TIMEOUT_MS);
		return window.id != 0;
	}
	// The pixel, once it has turned p_ok (the first frames may not be drawn).
	uint32_t pixel_when(int p_x, int p_y, bool (*p_ok)(uint32_t)) {
		uint32_t c = 0xFFFFFFFF;
		for (int i = 0; i < 200; i++) {
			c = engine_window_pixel(window.id, p_x, p_y);
			if (p_ok(c))
				break;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		return c;
	}
	int count_lines(const std::string &p_line) {
		const std::string out = plain(engine.output());
		int n = 0;
		for (size_t at = out.find(p_line); at != std::string::npos; at = out.find(p_line, at + 1))
			n++;
		return n;
	}
	// The frames the engine reports having run wholly after its output was
	// p_from long: with "-v" it prints "FPS: N" at the end of each second,
	// so the first such line may count frames from before.
	int frames_since(size_t p_from) {
		const std::string out = engine.output();
		int n = 0;
		size_t at = out.find("FPS: ", p_from);
		while (at != std::string::npos && (at = out.find("FPS: ", at + 1)) != std::string::npos)
			n += atoi(out.c_str() + at + 5);
		return n;
	}
	// Waits until the engine has run p_frames frames more than it had when
	// its output was p_from long.
	bool wait_frames(size_t p_from, int p_frames) {
		for (int i = 0; i < 600; i++) {
			if (frames_since(p_from) >= p_frames)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		return false;
	}
	// Waits until p_line has been printed p_count times.
	bool wait_count(const std::string &p_line, int p_count) {
		for (int i = 0; i < 600; i++) {
			if (count_lines(p_line) >= p_count)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		return false;
	}
};

// The rectangle of the window against a golden, read again until it matches
// (the first frames may not be drawn yet on a loaded machine), for at most
// a minute; the last reading's verdict.
::testing::AssertionResult window_matches_golden(unsigned long p_window, int p_x, int p_y, int p_w, int p_h, const char *p_golden) {
	::testing::AssertionResult verdict = ::testing::AssertionFailure() << "never read";
	for (int i = 0; i < 600; i++) {
		verdict = matches_golden(rgba_to_image(engine_window_grab(p_window, p_x, p_y, p_w, p_h)), p_golden, 8);
		if (verdict)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	return verdict;
}

bool cylinder_colour(uint32_t c) {
	return abs((int)(c >> 16) - 204) <= 2 && abs((int)((c >> 8) & 0xFF) - 51) <= 2 && abs((int)(c & 0xFF) - 230) <= 2;
}

bool not_black(uint32_t c) {
	return c != 0xFFFFFFFF && c != 0;
}

bool any_read(uint32_t c) {
	return c != 0xFFFFFFFF;
}

int lit_pixels(const RGBAPicture &p_pic) {
	int n = 0;
	for (size_t i = 0; i + 3 < p_pic.rgba.size(); i += 4)
		n += (p_pic.rgba[i] | p_pic.rgba[i + 1] | p_pic.rgba[i + 2]) ? 1 : 0;
	return n;
}

} // namespace

// The render test prints its two lines, draws its cubes lit by the
// directional light, and ends at the first key press.
TEST_F(BuiltinProgramsTest, RenderTestDrawsUntilAKey) {
	REQUIRE_MACHINE_PROGRAM("xdotool");
	Running r;
	ASSERT_TRUE(r.start({ "-test", "render" })) << r.engine.output();
	ASSERT_TRUE(r.wait_count("ERR: 0\n", 1)) << r.engine.output();
	EXPECT_TRUE(contains(plain(r.engine.output()), "INITIALIZING TEST RENDER\nERR: 0\n"));
	// Fifty cubes scattered in front of the camera: some of the window is lit.
	RGBAPicture pic;
	for (int i = 0; i < 100 && lit_pixels(pic) == 0; i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		pic = engine_window_grab(r.window.id, 0, 0, r.window.width, r.window.height);
	}
	EXPECT_GT(lit_pixels(pic), 100);
	ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(r.window.id) + " key space"));
	EXPECT_EQ(r.engine.wait_exit(RUN_TIMEOUT_MS), 0) << r.engine.output();
}

// The hull viewer prints one line per rebuild: the first in init, then one
// per left or right press (a right press at 0 steps still rebuilds).
TEST_F(BuiltinProgramsTest, HullViewerRebuildsOnEveryPress) {
	REQUIRE_MACHINE_PROGRAM("xdotool");
	Running r;
	ASSERT_TRUE(r.start({ "-test", "detailer" })) << r.engine.output();
	ASSERT_TRUE(r.wait_count("ERR: 0\n", 1)) << r.engine.output();
	const std::string w = std::to_string(r.window.id);
	ASSERT_TRUE(xdotool("mousemove --window " + w + " 100 100 click 3 click 1 click 1"));
	EXPECT_TRUE(r.wait_count("ERR: 0\n", 4)) << r.engine.output();
	EXPECT_EQ(r.count_lines("ERR: "), r.count_lines("ERR: 0\n")) << r.engine.output();
}

// The cylinder test prints a verdict every frame; dragging B 120 pixels to
// the left puts its axis 0.8 from A's, so the rounded sides overlap by 0.2.
TEST_F(BuiltinProgramsTest, CylinderTestFollowsTheDrag) {
	REQUIRE_MACHINE_PROGRAM("xdotool");
	Running r;
	ASSERT_TRUE(r.start({ "-test", "misc" })) << r.engine.output();
	ASSERT_TRUE(r.wait_count("collided: 0\n", 3)) << r.engine.output();
	EXPECT_EQ(r.count_lines("depth: "), 0);
	// Cylinder A at the origin, seen from 3 units away, unshaded in its
	// diffuse colour (0.8, 0.2, 0.9); B to its right; the markers shrunk away.
	const uint32_t centre = r.pixel_when(r.window.width / 2, r.window.height / 2, cylinder_colour);
	EXPECT_TRUE(cylinder_colour(centre)) << std::hex << centre;
	EXPECT_TRUE(window_matches_golden(r.window.id, 110, 30, 100, 180, "builtin_misc.pam"));
	const std::string w = std::to_string(r.window.id);
	ASSERT_TRUE(xdotool("mousemove --window " + w + " 200 120 mousedown 1 mousemove --window " + w + " 140 120 mousemove --window " + w +
			" 80 120 mouseup 1"));
	ASSERT_TRUE(r.wait_count("collided: 1\n", 1)) << r.engine.output();
	const std::string out = plain(r.engine.output());
	const size_t at = out.find("depth: ");
	ASSERT_NE(at, std::string::npos);
	EXPECT_NEAR(atof(out.c_str() + at + 7), 0.2, 1e-4) << out.substr(at, 40);
}

// The sound test plays the sample given last on the command line; without
// one it reports the missing sample and plays nothing.
TEST_F(BuiltinProgramsTest, SoundTestPlaysTheSample) {
	AlsaFileCapture audio{ 4 << 20 };
	ASSERT_TRUE(audio.make_dir() && audio.start_fifo_device());
	Running r;
	ASSERT_TRUE(r.start({ "-test", "sound", "tone.wav" }, audio.config_path())) << r.engine.output();
	ASSERT_TRUE(r.wait_count("Sample loaded OK\n", 1)) << r.engine.output();
	// Heard within the run's time limit: a sanitized engine on a loaded
	// machine may take seconds to fill the device.
	bool loud = false;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RUN_TIMEOUT_MS);
	while (!loud && std::chrono::steady_clock::now() < deadline) {
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		for (int16_t v : audio.samples())
			loud = loud || v > 8000 || v < -8000;
	}
	EXPECT_TRUE(loud);

	Running bare;
	ASSERT_TRUE(bare.start({ "-test", "sound" })) << bare.engine.output();
	EXPECT_TRUE(bare.wait_count("Condition ' sample.is_null() ' is true.\n", 1)) << bare.engine.output();
	EXPECT_EQ(bare.count_lines("Sample loaded OK"), 0);
}

// The GUI test is a scene tree of every kind of control: it draws the
// panel and ends when the window is asked to close, as a window manager
// does.
TEST_F(BuiltinProgramsTest, GuiTestDrawsAndClosesWithTheWindow) {
	Running r;
	ASSERT_TRUE(r.start({ "-test", "gui", "-r", "800x600" })) << r.engine.output();
	// The default theme's panel fills the window.
	const uint32_t panel = r.pixel_when(5, r.window.height - 5, not_black);
	EXPECT_TRUE(not_black(panel)) << std::hex << panel;
	// The option button, the tree with its check, range and choice cells and
	// the two sprites over it (nothing moves once drawn).
	EXPECT_TRUE(window_matches_golden(r.window.id, 225, 175, 160, 290, "builtin_gui.pam"));
	ASSERT_TRUE(request_close(r.window.id));
	EXPECT_EQ(r.engine.wait_exit(RUN_TIMEOUT_MS), 0) << r.engine.output();
}

// Pixels of one colour band: each channel within p_tolerance of p_rgb's.
int pixels_near(const RGBAPicture &p_pic, uint32_t p_rgb, int p_tolerance) {
	int n = 0;
	for (size_t i = 0; i + 3 < p_pic.rgba.size(); i += 4) {
		bool near = true;
		for (int c = 0; c < 3; c++)
			near = near && abs((int)p_pic.rgba[i + c] - (int)((p_rgb >> (16 - 8 * c)) & 0xFF)) <= p_tolerance;
		n += near ? 1 : 0;
	}
	return n;
}

// What an endless program draws, from a grab of the whole window.
struct Drawn {
	const char *name;
	const char *what;
	std::function<bool(const RGBAPicture &)> seen;
};

// The programs that never end by themselves draw what they are for, run
// frames without an error report, and keep running when the window is asked
// to close. The clear colour is (0.3, 0.3, 0.3), 0x4C4C4C; the boot splash
// stands on (224, 224, 224).
TEST_F(BuiltinProgramsTest, EndlessProgramsDrawRunWithoutErrorsAndOutliveTheWindow) {
	const Drawn programs[] = {
		// Nothing but the boot splash, which it leaves standing: the corners
		// in its background colour, a framed picture between them.
		{ "image", "the boot splash", [](const RGBAPicture &p) {
			 const uint8_t *corner = &p.rgba[0];
			 return corner[0] == 224 && corner[1] == 224 && corner[2] == 224 && pixels_near(p, 0xE0E0E0, 0) < p.width * p.height * 3 / 4 &&
			        pixels_near(p, 0xE0E0E0, 0) > p.width * p.height / 8;
		 } },
		// A thousand white-ish particles over the clear colour (it draws
		// nothing unless its viewport shows its own scenario on the screen).
		{ "particles", "white particles", [](const RGBAPicture &p) { return pixels_near(p, 0xE0E0E0, 0x1F) > 500 && pixels_near(p, 0x4C4C4C, 0) > p.width * p.height / 2; } },
		// Bodies of every kind in their colours over the clear colour: the
		// blue spheres and capsules, the red boxes, the purple hulls (built
		// from a copy of the cylinder's points).
		{ "physics", "the bodies", [](const RGBAPicture &p) {
			 return pixels_near(p, 0x4A63F7, 0x30) + pixels_near(p, 0x394CBE, 0x30) > 300 && pixels_near(p, 0xD42A2A, 0x30) > 100 &&
			        pixels_near(p, 0xB42DCA, 0x30) > 50 && pixels_near(p, 0x4C4C4C, 0) > p.width * p.height / 4;
		 } },
		{ "physics_2d", "its frames", [](const RGBAPicture &p) { return !p.rgba.empty(); } },
	};
	for (const Drawn &d : programs) {
		SCOPED_TRACE(d.name);
		Running r;
		ASSERT_TRUE(r.start({ "-v", "-test", d.name })) << r.engine.output();
		RGBAPicture pic;
		bool seen = false;
		for (int i = 0; i < 600 && !seen; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
			pic = engine_window_grab(r.window.id, 0, 0, r.window.width, r.window.height);
			seen = !pic.rgba.empty() && d.seen(pic);
		}
		EXPECT_TRUE(seen) << "never showed " << d.what;
		const size_t closed_at = r.engine.output().size();
		ASSERT_TRUE(request_close(r.window.id));
		EXPECT_TRUE(r.wait_frames(closed_at, 30)) << "stopped running frames";
		EXPECT_EQ(r.count_lines("ERROR"), 0) << plain(r.engine.output());
		EXPECT_EQ(r.engine.wait_exit(0), -1) << "ended by itself";
	}
}

// Missing inputs are reported and the programs go on: the file test without
// its archive reads an empty one; the image test without its picture asks
// no resize of the empty image and runs on.
TEST_F(BuiltinProgramsTest, MissingInputsAreReportedAndTheProgramsGoOn) {
	Project no_archive;
	ASSERT_EQ(unlink((no_archive.path() + "/test_data/archive.zip").c_str()), 0);
	Finished f = run_to_end({ "-test", "io" }, no_archive.path());
	EXPECT_EQ(f.exit_code, 0) << f.out;
	EXPECT_TRUE(contains(f.out, "Could not open test_data/archive.zip\narchive test\ntest done\n")) << f.out;

	Running r;
	ASSERT_EQ(unlink((r.project.path() + "/as1.png").c_str()), 0);
	ASSERT_TRUE(r.start({ "-v", "-test", "image" })) << r.engine.output();
	ASSERT_NE(r.pixel_when(1, 1, any_read), 0xFFFFFFFFu);
	EXPECT_TRUE(r.wait_frames(0, 30)) << "stopped running frames";
	const std::string out = plain(r.engine.output());
	EXPECT_FALSE(contains(out, "Sanitizer") || contains(out, "runtime error")) << out;
	EXPECT_FALSE(contains(out, "Condition ' empty() ' is true.")) << out; // no resize asked of it
	EXPECT_EQ(r.engine.wait_exit(0), -1) << "ended by itself\n"
	                                     << out;
}

// The physics tests' callbacks are bound, so a script may call them with
// anything: a state of the wrong kind is reported and ignored.
using BuiltinProgramCallbacksTest = ObjectTest;

TEST_F(BuiltinProgramCallbacksTest, PhysicsCallbacksRefuseAnotherKindOfState) {
	if (!ObjectTypeDB::type_exists("MainLoop"))
		ObjectTypeDB::register_type<MainLoop>();
	MainLoop *loops[] = { TestPhysics::test(), TestPhysics2D::test() };
	const char *methods[] = { "body_changed_transform", "_body_moved" };
	Object not_a_state;
	for (int i = 0; i < 2; i++) {
		ErrorCapture errors;
		loops[i]->call(methods[i], Variant(&not_a_state), RID());
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Parameter ' state ' is null." }) << methods[i];
		memdelete(loops[i]);
	}
}

// The 2D physics test's bodies fall onto its floor: after a while the
// window shows their pictures below where they started.
TEST_F(BuiltinProgramsTest, Physics2DBodiesFallOntoTheFloor) {
	Running r;
	// The floor lies between 340 and 410 pixels down: a window tall enough.
	ASSERT_TRUE(r.start({ "-test", "physics_2d", "-r", "640x480" })) << r.engine.output();
	RGBAPicture pic;
	int lit_below = 0;
	for (int i = 0; i < 300 && lit_below < 50; i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		pic = engine_window_grab(r.window.id, 0, 250, r.window.width, r.window.height - 250);
		lit_below = 0;
		for (size_t p = 0; p + 3 < pic.rgba.size(); p += 4)
			lit_below += (pic.rgba[p] > 200 && pic.rgba[p + 1] > 200 && pic.rgba[p + 2] > 200) ? 1 : 0;
	}
	// The white crosses and borders of the pictures, below row 250.
	EXPECT_GE(lit_below, 50);
}

// The script printers on the script compiler's fuzz seeds (broken scripts
// among them): each run ends with a report or an error, never with a
// sanitizer report or a signal.
TEST_F(BuiltinProgramsTest, ScriptPrintersEndOnTheFuzzSeeds) {
	Project project;
	std::vector<std::string> seeds;
	for (const char *dir : { "ov_parser", "ov_tokenizer" }) {
		const std::string cmd = "ls -1 '" + source_dir() + "/fuzz/corpus/" + dir + "'";
		FILE *ls = popen(cmd.c_str(), "r");
		ASSERT_NE(ls, nullptr);
		char name[512];
		while (fgets(name, sizeof(name), ls)) {
			std::string n(name);
			while (!n.empty() && (n.back() == '\n' || n.back() == '\r'))
				n.pop_back();
			if (!n.empty())
				seeds.push_back(source_dir() + "/fuzz/corpus/" + dir + "/" + n);
		}
		pclose(ls);
	}
	ASSERT_FALSE(seeds.empty());
	for (const std::string &seed : seeds) {
		for (const char *test : { "ov_tokenizer", "ov_parser", "ov_compiler" }) {
			Finished f = run_to_end({ "-test", test, seed }, project.path());
			EXPECT_TRUE(f.exit_code == 0 || f.exit_code == 1) << test << " " << seed << ": " << f.exit_code << "\n"
			                                                  << f.out;
			EXPECT_FALSE(contains(f.out, "Sanitizer") || contains(f.out, "runtime error")) << test << " " << seed << "\n"
			                                                                           << f.out;
		}
	}
}
