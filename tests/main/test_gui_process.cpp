// The GUI controls end to end: the real orvane process runs a small test
// project on a private Xvfb, xdotool (and xclip for the clipboard) drives it
// through the X server, and the project's script prints one line per signal:
//   <frame>:<node>:<signal>:<arguments>
// Each table below is one project (tests/data/gui_projects/<name>.ov over the
// shared rig.ov, engine.cfg and main.xscn) and one process. A step is an
// input action and the log lines it must cause, in order, without the frame
// number. After each action the driver presses F12 and waits for the
// project's "SYNC" answer (two frames after the key), so it waits on output,
// never on a guessed sleep; everything printed in between belongs to the
// step. F11 moves the project to its next page of controls, F10 quits.
//
// The expected lines are written from how the controls must behave, not from
// what they printed.

#include "tests/support/child_process.h"
#include "tests/support/engine_process.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/x11_test_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const int START_TIMEOUT_MS = 120000; // a sanitizer build on a loaded machine starts slowly
const int STEP_TIMEOUT_MS = 30000;
// The X11 layer counts two left presses this close in time and place as a
// double click; steps with a left press keep further apart than that unless
// the step itself clicks twice.
const int DOUBLE_CLICK_GAP_MS = 450;

struct GuiStep {
	// xdotool arguments, "{W}" standing for the engine's window; or
	// "xclip-in:<text>" to own the clipboard with the text, or
	// "xclip-out:<text>" to check the clipboard holds the text.
	std::string action;
	std::vector<std::string> expect;
};

std::string replace_all(std::string p_text, const std::string &p_what, const std::string &p_with) {
	for (size_t at = p_text.find(p_what); at != std::string::npos; at = p_text.find(p_what, at + p_with.size()))
		p_text.replace(at, p_what.size(), p_with);
	return p_text;
}

std::string shell_quote(const std::string &p_text) {
	return "'" + replace_all(p_text, "'", "'\\''") + "'";
}

// What a program printed on its standard output.
std::string program_output(const std::string &p_command) {
	std::string out;
	FILE *f = popen(p_command.c_str(), "r");
	if (!f)
		return out;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		out.append(buf, n);
	pclose(f);
	return out;
}

std::string joined(const std::vector<std::string> &p_lines) {
	std::string text;
	for (const std::string &l : p_lines)
		text += "    " + l + "\n";
	return text.empty() ? "    (nothing)\n" : text;
}

// One engine process running one table's project.
class GuiProject {
	TempDir dir{ "orvane_gui_project" };
	EngineProcess engine;
	EngineWindow window;
	std::chrono::steady_clock::time_point last_left_press;

	static bool copy_file(const std::string &p_from, const std::string &p_to) {
		std::vector<uint8_t> bytes = TempDir::read(p_from);
		if (bytes.empty())
			return false;
		FILE *f = fopen(p_to.c_str(), "wb");
		if (!f)
			return false;
		bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
		return fclose(f) == 0 && ok;
	}

	// Reads the step's output up to the next "SYNC": the log lines without
	// their frame numbers, and the engine's error reports.
	bool read_until_sync(std::vector<std::string> &r_log, std::vector<std::string> &r_errors) {
		std::string line;
		while (engine.read_line(line, STEP_TIMEOUT_MS)) {
			if (line.rfind("SYNC ", 0) == 0)
				return true;
			size_t colon = line.find(':');
			bool numbered = colon != std::string::npos && colon > 0 && line.find_first_not_of("0123456789") == colon;
			if (numbered)
				r_log.push_back(line.substr(colon + 1));
			else if (line.find("ERROR") != std::string::npos || engine_output_crashed(line))
				r_errors.push_back(line);
		}
		return false;
	}

public:
	// Writes the project (the rig plus p_table.ov as its main script) and
	// starts the engine on it; true once the project answers F12.
	bool start(const std::string &p_table) {
		const std::string data = test_source_dir() + "/tests/data/gui_projects/";
		for (const char *name : { "engine.cfg", "main.xscn", "rig.ov" }) {
			if (!copy_file(data + name, dir.path(name)))
				return false;
		}
		if (!copy_file(data + p_table + ".ov", dir.path("main.ov")))
			return false;
		if (!engine.start({ "-path", dir.path() }, "/"))
			return false;
		window = find_engine_window("GUI Test", START_TIMEOUT_MS);
		if (!window.id || !xdotool("windowfocus --sync " + std::to_string(window.id)))
			return false;
		// F12 until the first answer: the scene runs and takes input.
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
		while (std::chrono::steady_clock::now() < deadline) {
			xdotool("key F12");
			if (!engine.wait_for_line("SYNC ", 300).empty()) {
				// F12 may have been pressed more than once before the first
				// answer; a few frames later every answer is there.
				engine.discard_for(500);
				return true;
			}
		}
		return false;
	}

	// Runs the steps in order, each checked against its expected lines.
	void run(const std::vector<GuiStep> &p_steps) {
		for (size_t i = 0; i < p_steps.size(); i++) {
			const GuiStep &step = p_steps[i];
			std::string failure;
			if (step.action.rfind("xclip-in:", 0) == 0) {
				std::string cmd = "printf '%s' " + shell_quote(step.action.substr(9)) + " | xclip -i -selection clipboard";
				if (system(cmd.c_str()) != 0)
					failure = "xclip -i failed";
			} else if (step.action.rfind("xclip-out:", 0) == 0) {
				std::string got = program_output("xclip -o -selection clipboard 2>/dev/null");
				if (got != step.action.substr(10))
					failure = "the clipboard holds \"" + got + "\"";
			} else {
				bool left_press = step.action.find("click 1") != std::string::npos || step.action.find("mousedown 1") != std::string::npos ||
				                  step.action.find("click --repeat") != std::string::npos;
				if (left_press) {
					auto gap = std::chrono::steady_clock::now() - last_left_press;
					if (gap < std::chrono::milliseconds(DOUBLE_CLICK_GAP_MS))
						std::this_thread::sleep_for(std::chrono::milliseconds(DOUBLE_CLICK_GAP_MS) - gap);
				}
				if (!xdotool(replace_all(step.action, "{W}", std::to_string(window.id))))
					failure = "xdotool failed";
				if (left_press)
					last_left_press = std::chrono::steady_clock::now();
			}
			xdotool("key F12");
			std::vector<std::string> log, errors;
			if (!read_until_sync(log, errors)) {
				ADD_FAILURE() << "step " << i << " (" << step.action << "): no SYNC came\n"
				              << engine.output();
				return;
			}
			EXPECT_EQ(failure, "") << "step " << i << " (" << step.action << ")";
			EXPECT_TRUE(log == step.expect) << "step " << i << " (" << step.action << ")\n  expected:\n"
			                                << joined(step.expect) << "  got:\n"
			                                << joined(log);
			EXPECT_TRUE(errors.empty()) << "step " << i << " (" << step.action << ") reported:\n"
			                            << joined(errors);
		}
	}

	// Asks the project to quit; the exit code must be 0 and no sanitizer
	// may have spoken.
	void quit() {
		xdotool("key F10");
		EXPECT_EQ(engine.wait_exit(60000), 0) << engine.output();
		EXPECT_FALSE(engine_output_crashed(engine.output())) << engine.output();
	}

	const std::string &output() const { return engine.output(); }
};

class GuiProcessTest : public ::testing::Test {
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
		REQUIRE_MACHINE_PROGRAM("xclip");
		ASSERT_NE(display, nullptr) << "Xvfb did not start";
	}

	void run_table(const std::string &p_table, const std::vector<GuiStep> &p_steps) {
		GuiProject project;
		ASSERT_TRUE(project.start(p_table)) << project.output();
		project.run(p_steps);
		project.quit();
	}
};

X11TestDisplay *GuiProcessTest::display = nullptr;

// One suite per table: each is its own ctest entry with its own Xvfb.
class GuiBaseProcessTest : public GuiProcessTest {};

} // namespace

// Pointer, keyboard focus, popups, drag and drop (tests/data/gui_projects/
// base.ov).
TEST_F(GuiBaseProcessTest, PointerFocusPopupsAndDrops) {
	run_table("base", {
	        // Page 1: Hover (20,20 120x30), Click (20,60), T1-T3 (200,20/60/100).
	        { "mousemove --window {W} 80 35", { "Hover:mouse_enter:" } },
	        { "mousemove --window {W} 80 300", { "Hover:mouse_exit:" } },
	        // The press takes the focus; "pressed" comes with the release.
	        { "mousemove --window {W} 80 75 click 1", { "Click:focus_enter:", "Click:pressed:" } },
	        // Tab walks the focusable controls in tree order and wraps.
	        { "key Tab", { "T1:focus_enter:" } },
	        { "key Tab Tab shift+Tab", { "T2:focus_enter:", "T3:focus_enter:", "T2:focus_enter:" } },
	        { "key Tab Tab", { "T3:focus_enter:", "Hover:focus_enter:" } },
	        { "key shift+Tab", { "T3:focus_enter:" } },
	        // Page 2: a 3x3 grid, G5 in the middle has the focus.
	        { "key F11", { "G5:focus_enter:" } },
	        { "key Up", { "G2:focus_enter:" } },
	        { "key Right", { "G3:focus_enter:" } },
	        { "key Down Down", { "G6:focus_enter:", "G9:focus_enter:" } },
	        // Nothing further down or right: the focus stays.
	        { "key Down Right", {} },
	        { "key Left Left Up", { "G8:focus_enter:", "G7:focus_enter:", "G4:focus_enter:" } },
	        { "key Left", {} },
	        // Page 3: Opener (20,20) pops Pop (300,200 200x100) up and puts
	        // the focus into its line edit; Source (20,300 100x60) gives
	        // "gem" to a drag, Target (300,300 100x60) takes it.
	        { "key F11", {} },
	        { "mousemove --window {W} 80 35 click 1", { "Opener:focus_enter:", "Opener:pressed:", "Field:focus_enter:" } },
	        // Escape closes the popup; the focus goes back where it was.
	        { "key Escape", { "Opener:focus_enter:", "Pop:popup_hide:" } },
	        { "click 1", { "Opener:pressed:", "Field:focus_enter:" } },
	        // So does a press outside it, which goes nowhere else.
	        { "mousemove --window {W} 700 500 click 1", { "Opener:focus_enter:", "Pop:popup_hide:" } },
	        // A drag starts past 10 px of motion with the left button held, at
	        // the press point.
	        { "mousemove --window {W} 50 320 mousedown 1", {} },
	        { "mousemove --window {W} 60 320", {} },
	        { "mousemove --window {W} 61 320", { "Source:get_drag_data:30,20" } },
	        { "mousemove --window {W} 330 325", { "Target:can_drop_data:30,25,gem" } },
	        { "mouseup 1", { "Target:drop_data:30,25,gem" } },
	        // Page 4: the dialog's Close button frees the dialog from its
	        // "pressed" handler; the click's dispatch ends without it.
	        { "key F11", {} },
	        { "mousemove --window {W} 350 285 click 1", { "Close:pressed:", "Dlg:free:", "Dlg:exit_tree:", "Main:has_dialog:False" } },
	        { "mousemove --window {W} 350 290 click 1", {} },
	});
}
