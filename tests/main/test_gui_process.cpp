// The GUI controls end to end: the real orvane process runs a small test
// project on a private Xvfb, xdotool (and xclip for the selections) drives it
// through the X server, and the project's script prints one line per signal:
//   <frame>:<node>:<signal>:<arguments>
// Each table below is one project (tests/data/gui_projects/<name>.ov over the
// shared rig.ov, engine.cfg and main.xscn) and one process. A step is an
// input action and the log lines it must cause, in order, without the frame
// number. After each action the driver presses F12 and waits for the
// project's "SYNC" answer (two frames after the key), so it waits on output,
// not on guessed sleeps; everything printed in between belongs to the step.
// The only pauses are those a case is about (an idle time, a tooltip or
// submenu delay) and the gap that keeps two clicks from being a double
// click. F11 moves the project to its next page of controls, F9 asks it for
// state input cannot show, F10 quits.
//
// A table may run a second engine process, the peer, on the same display:
// its steps are marked "peer:", and the driver raises and focuses the window
// a step goes to before acting.
//
// The expected lines are written from how the controls must behave, not from
// what they printed.

#include "scene/resources/default_theme/default_theme.h"
#include "tests/support/child_process.h"
#include "tests/support/engine_process.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/x11_test_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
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
	// xdotool arguments, "{W}" standing for the engine's window;
	//   "xclip-in:<text>"   another client takes the clipboard (the
	//                       "CLIPBOARD" selection) with the text, which may
	//                       be empty;
	//   "xclip-in-primary:<text>"  the same with the PRIMARY selection;
	//   "no-owner:<selection>"     the selection is left without an owner;
	// or a check made after the sync:
	//   "xclip-out:<text>"  the clipboard holds the text;
	//   "xclip-out-primary:<text>"  PRIMARY holds the text;
	//   "pixel:<x>,<y>:<default theme image>"  the window's pixel there is
	//                       the flat centre colour of that style box image;
	//   "pointer:<x>,<y>"   the pointer is there, in window coordinates;
	//   "cursor:<image>"    the X server shows that image of the cursor
	//                       theme at the pointer.
	// "peer:" before any of them sends the step to the peer process.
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

// The flat centre colour (0xRRGGBB) of a default theme image; 0xFFFFFFFF
// for a name the theme does not have.
uint32_t theme_centre_colour(const std::string &p_image) {
	int count = 0;
	const DefaultThemeImage *images = get_default_theme_images(&count);
	for (int i = 0; i < count; i++) {
		if (p_image == images[i].name)
			return images[i].center_rgb;
	}
	return 0xFFFFFFFFu;
}

std::string hex_colour(uint32_t p_rgb) {
	char buf[16];
	snprintf(buf, sizeof(buf), "%06x", p_rgb);
	return buf;
}

// The images the engine's cursor shapes load from the theme, which a
// "cursor:" check tells apart.
const std::vector<std::string> CURSOR_IMAGES = { "left_ptr", "xterm", "hand2", "cross", "watch", "left_ptr_watch", "fleur", "hand1", "X_cursor",
	                                             "sb_v_double_arrow", "sb_h_double_arrow", "size_bdiag", "size_fdiag", "question_arrow" };

// The xclip selection argument an "xclip-in" or "xclip-out" action names
// (after p_prefix), and the length of the action's part before the text.
std::string xclip_selection(const std::string &p_action, const std::string &p_prefix, size_t &r_text_at) {
	if (p_action.rfind(p_prefix + "-primary:", 0) == 0) {
		r_text_at = p_prefix.size() + 9;
		return "primary";
	}
	r_text_at = p_prefix.size() + 1;
	return "clipboard";
}

// One engine process running one table's project.
class GuiProject {
	TempDir dir{ "orvane_gui_project" };
	EngineProcess engine;
	std::string title;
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

	// Gives this window the keyboard and puts it above the peer's.
	bool take_focus() {
		const std::string id = std::to_string(window.id);
		return xdotool("windowraise " + id + " windowfocus --sync " + id);
	}

public:
	// The project folder; "{P}" in an expected line stands for it.
	const std::string &path() const { return dir.path(); }

	// Writes p_text to p_name in the project folder, making the folders on
	// the way.
	bool write(const std::string &p_name, const std::string &p_text) {
		std::string full = dir.path(p_name);
		std::string cmd = "mkdir -p " + shell_quote(full.substr(0, full.rfind('/')));
		if (system(cmd.c_str()) != 0)
			return false;
		FILE *f = fopen(full.c_str(), "wb");
		if (!f)
			return false;
		bool ok = fwrite(p_text.data(), 1, p_text.size(), f) == p_text.size();
		return fclose(f) == 0 && ok;
	}

	// Writes the project (the rig plus p_table.ov as its main script, its
	// window titled p_title) and starts the engine on it.
	bool launch(const std::string &p_table, const std::string &p_title) {
		const std::string data = test_source_dir() + "/tests/data/gui_projects/";
		for (const char *name : { "main.xscn", "rig.ov" }) {
			if (!copy_file(data + name, dir.path(name)))
				return false;
		}
		if (!copy_file(data + p_table + ".ov", dir.path("main.ov")))
			return false;
		std::vector<uint8_t> cfg = TempDir::read(data + "engine.cfg");
		title = p_title;
		if (cfg.empty() || !write("engine.cfg", replace_all(std::string(cfg.begin(), cfg.end()), "name=\"GUI Test\"", "name=\"" + p_title + "\"")))
			return false;
		return engine.start({ "-path", dir.path() }, "/");
	}

	// Waits for the launched engine's window; true once the project answers
	// F12.
	bool attach() {
		window = find_engine_window(title, START_TIMEOUT_MS);
		if (!window.id || !take_focus())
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

	static bool is_check(const std::string &p_action) {
		return p_action.rfind("xclip-out", 0) == 0 || p_action.rfind("pixel:", 0) == 0 || p_action.rfind("pointer:", 0) == 0 ||
		       p_action.rfind("cursor:", 0) == 0;
	}

	// Performs a step's action (nothing for a check); what went wrong, or
	// an empty text.
	std::string act(const std::string &p_action) {
		if (p_action.rfind("xclip-in", 0) == 0) {
			size_t text_at = 0;
			const std::string selection = xclip_selection(p_action, "xclip-in", text_at);
			std::string cmd = "printf '%s' " + shell_quote(p_action.substr(text_at)) + " | xclip -i -selection " + selection + " 2>/dev/null";
			return system(cmd.c_str()) == 0 ? "" : "xclip -i failed";
		}
		if (p_action.rfind("no-owner:", 0) == 0)
			return clear_selection_owner(p_action.substr(9)) ? "" : "the selection could not be cleared";
		if (is_check(p_action))
			return "";
		bool left_press = p_action.find("click 1") != std::string::npos || p_action.find("mousedown 1") != std::string::npos ||
		                  p_action.find("click --repeat") != std::string::npos;
		if (left_press) {
			auto gap = std::chrono::steady_clock::now() - last_left_press;
			if (gap < std::chrono::milliseconds(DOUBLE_CLICK_GAP_MS))
				std::this_thread::sleep_for(std::chrono::milliseconds(DOUBLE_CLICK_GAP_MS) - gap);
		}
		bool ok = xdotool(replace_all(p_action, "{W}", std::to_string(window.id)));
		if (left_press)
			last_left_press = std::chrono::steady_clock::now();
		return ok ? "" : "xdotool failed";
	}

	// Makes a step's check once the project has synced; what differs, or
	// an empty text.
	std::string check(const std::string &p_action) {
		int x = 0, y = 0;
		char name[64] = {};
		if (p_action.rfind("xclip-out", 0) == 0) {
			size_t text_at = 0;
			const std::string selection = xclip_selection(p_action, "xclip-out", text_at);
			// An owner that never answers must not hang the test.
			std::string got = program_output("timeout 10 xclip -o -selection " + selection + " 2>/dev/null");
			return got == p_action.substr(text_at) ? "" : selection + " holds \"" + got + "\"";
		}
		if (p_action.rfind("cursor:", 0) == 0) {
			std::vector<std::string> shown = shown_theme_cursors(CURSOR_IMAGES);
			std::string names;
			for (const std::string &n : shown)
				names += (names.empty() ? "" : " or ") + n;
			const std::string want = p_action.substr(7);
			return std::find(shown.begin(), shown.end(), want) != shown.end() ? "" : "the cursor shown is " + (names.empty() ? "no theme image" : names);
		}
		if (sscanf(p_action.c_str(), "pixel:%d,%d:%63s", &x, &y, name) == 3) {
			uint32_t want = theme_centre_colour(name), got = engine_window_pixel(window.id, x, y);
			return want != 0xFFFFFFFFu && got == want ? "" : "the pixel is " + hex_colour(got) + ", not " + hex_colour(want);
		}
		if (sscanf(p_action.c_str(), "pointer:%d,%d", &x, &y) == 2) {
			int px = -1, py = -1;
			engine_window_pointer(window.id, px, py);
			return px == x && py == y ? "" : "the pointer is at " + std::to_string(px) + "," + std::to_string(py);
		}
		return "";
	}

	// Runs the steps in order, each checked against its expected lines; the
	// steps marked "peer:" go to p_peer.
	void run(const std::vector<GuiStep> &p_steps, GuiProject *p_peer = nullptr) {
		// The peer, started last, has the keyboard at first.
		GuiProject *focused = p_peer ? p_peer : this;
		for (size_t i = 0; i < p_steps.size(); i++) {
			const GuiStep &step = p_steps[i];
			GuiProject *to = this;
			std::string action = step.action;
			if (p_peer && action.rfind("peer:", 0) == 0) {
				to = p_peer;
				action = action.substr(5);
			}
			if (to != focused) {
				EXPECT_TRUE(to->take_focus()) << "step " << i << " (" << step.action << ")";
				focused = to;
			}
			std::string failure = to->act(action);
			xdotool("key F12");
			std::vector<std::string> log, errors;
			if (!to->read_until_sync(log, errors)) {
				ADD_FAILURE() << "step " << i << " (" << step.action << "): no SYNC came\n"
				              << to->engine.output();
				return;
			}
			if (failure.empty())
				failure = to->check(action);
			EXPECT_EQ(failure, "") << "step " << i << " (" << step.action << ")";
			std::vector<std::string> expect;
			for (const std::string &line : step.expect)
				expect.push_back(replace_all(line, "{P}", to->dir.path()));
			// What a timer of the project prints (a submenu opened by
			// resting on its row) may come after the sync on a slow engine:
			// while what came is the start of what is expected, sync again.
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(STEP_TIMEOUT_MS);
			while (log.size() < expect.size() && std::equal(log.begin(), log.end(), expect.begin()) &&
					std::chrono::steady_clock::now() < deadline) {
				std::this_thread::sleep_for(std::chrono::milliseconds(100));
				xdotool("key F12");
				if (!to->read_until_sync(log, errors))
					break;
			}
			EXPECT_TRUE(log == expect) << "step " << i << " (" << step.action << ")\n  expected:\n"
			                           << joined(expect) << "  got:\n"
			                           << joined(log);
			EXPECT_TRUE(errors.empty()) << "step " << i << " (" << step.action << ") reported:\n"
			                            << joined(errors);
		}
	}

	// Asks the project to quit; the exit code must be 0 and no sanitizer
	// may have spoken.
	void quit() {
		take_focus();
		xdotool("key F10");
		EXPECT_EQ(engine.wait_exit(60000), 0) << engine.output();
		EXPECT_FALSE(engine_output_crashed(engine.output())) << engine.output();
	}

	std::string output() const { return engine.output(); }
};

class GuiProcessTest : public ::testing::Test {
protected:
	static X11TestDisplay *display;
	static TempDir *cursor_themes;
	static std::string old_cursor_path;
	static bool had_cursor_path;

	static void SetUpTestSuite() {
		// The engine loads its cursors from the theme "default". What that
		// is depends on the desktop packages installed, and it may have no
		// images at all; here it is one of the themes install-deps brings,
		// the same for the engine and for the checks that read the cursor.
		cursor_themes = new TempDir("orvane_cursor_themes");
		EXPECT_EQ(system(("mkdir -p " + shell_quote(cursor_themes->path("default"))).c_str()), 0);
		FILE *f = fopen(cursor_themes->path("default/index.theme").c_str(), "w");
		if (f) {
			fputs("[Icon Theme]\nInherits=whiteglass\n", f);
			fclose(f);
		}
		const char *old_path = getenv("XCURSOR_PATH");
		had_cursor_path = old_path != nullptr;
		old_cursor_path = old_path ? old_path : "";
		setenv("XCURSOR_PATH", (cursor_themes->path() + ":/usr/share/icons").c_str(), 1);
		display = new X11TestDisplay;
		if (!display->start()) {
			delete display;
			display = nullptr;
			return;
		}
		// The letters the tables type beyond ASCII.
		EXPECT_TRUE(bind_spare_keycodes({ U'é', U'ö' }));
	}
	static void TearDownTestSuite() {
		delete display;
		display = nullptr;
		if (had_cursor_path)
			setenv("XCURSOR_PATH", old_cursor_path.c_str(), 1);
		else
			unsetenv("XCURSOR_PATH");
		delete cursor_themes;
		cursor_themes = nullptr;
	}
	void SetUp() override {
		REQUIRE_MACHINE_PROGRAM("Xvfb");
		REQUIRE_MACHINE_PROGRAM("xdotool");
		REQUIRE_MACHINE_PROGRAM("xclip");
		ASSERT_NE(display, nullptr) << "Xvfb did not start";
	}

	// p_files: files written into the project folder first, name then text.
	// p_after: checks made once the process has ended.
	// p_peer_table: the project of a second engine process on the same
	// display, for the steps marked "peer:"; none when empty.
	void run_table(const std::string &p_table, const std::vector<GuiStep> &p_steps, const std::vector<std::pair<std::string, std::string>> &p_files = {},
	               const std::function<void(GuiProject &)> &p_after = nullptr, const std::string &p_peer_table = std::string()) {
		GuiProject project;
		std::unique_ptr<GuiProject> peer;
		for (const auto &f : p_files)
			ASSERT_TRUE(project.write(f.first, f.second)) << f.first;
		// Both processes start together; they take most of a table's time.
		ASSERT_TRUE(project.launch(p_table, "GUI Test")) << project.output();
		if (!p_peer_table.empty()) {
			peer.reset(new GuiProject);
			ASSERT_TRUE(peer->launch(p_peer_table, "GUI Test Peer")) << peer->output();
		}
		ASSERT_TRUE(project.attach()) << project.output();
		if (peer) {
			ASSERT_TRUE(peer->attach()) << peer->output();
		}
		project.run(p_steps, peer.get());
		project.quit();
		if (peer)
			peer->quit();
		if (p_after)
			p_after(project);
	}
};

X11TestDisplay *GuiProcessTest::display = nullptr;
TempDir *GuiProcessTest::cursor_themes = nullptr;
std::string GuiProcessTest::old_cursor_path;
bool GuiProcessTest::had_cursor_path = false;

// One suite per table: each is its own ctest entry with its own Xvfb.
class GuiBaseProcessTest : public GuiProcessTest {};
class GuiButtonsProcessTest : public GuiProcessTest {};
class GuiTextProcessTest : public GuiProcessTest {};
class GuiListsProcessTest : public GuiProcessTest {};

} // namespace

// Pointer, keyboard focus, popups, drag and drop (tests/data/gui_projects/
// base.ov).
TEST_F(GuiBaseProcessTest, PointerFocusPopupsAndDrops) {
	const std::vector<GuiStep> steps = {
		// Page 1: Hover (20,20 120x30), Click (20,60), T1-T3 (200,20/60/100).
		// The busy cursor shows until the pointer first moves.
		{ "cursor:left_ptr_watch", {} },
		// The pointer over a button gives it its hover face and the arrow;
		// away, the normal face.
		{ "pixel:30,35:button_normal_png", {} },
		{ "mousemove --window {W} 80 35", { "Hover:mouse_enter:" } },
		{ "cursor:left_ptr", {} },
		{ "pixel:30,35:button_hover_png", {} },
		{ "mousemove --window {W} 80 300", { "Hover:mouse_exit:" } },
		{ "pixel:30,35:button_normal_png", {} },
		// Resting over Click shows its tooltip at the pointer + (10, 10).
		{ "mousemove --window {W} 80 75", {} },
		{ "sleep 1", {} },
		{ "pixel:91,86:tooltip_bg_png", {} },
		// The press takes the focus; "pressed" comes with the release.
		{ "click 1", { "Click:focus_enter:", "Click:pressed:" } },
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
		// The wheel over Scroll (450,100 200x160) moves its content by an
		// eighth of the page: the height less the horizontal bar's 8 px,
		// reserved even while the bar is hidden.
		{ "mousemove --window {W} 550 180 click 5", {} },
		{ "key F9", { "Scroll:v_scroll:19" } },
		{ "click 5 click 5 click 4", {} },
		{ "key F9", { "Scroll:v_scroll:38" } },
		// Page 3: Opener (20,20) pops Pop (300,200 200x100) up and puts
		// the focus into its line edit; Source (20,300 100x60) gives
		// "gem" to a drag, Target (300,300 100x60) takes it.
		{ "key F11", {} },
		{ "mousemove --window {W} 80 35 click 1", { "Opener:focus_enter:", "Opener:pressed:", "Field:focus_enter:" } },
		// Over the line edit the I-beam shows. Motion outside the open popup
		// is dropped before it can change the cursor.
		{ "mousemove --window {W} 400 235", {} },
		{ "cursor:xterm", {} },
		{ "mousemove --window {W} 80 35", {} },
		{ "cursor:xterm", {} },
		// Escape closes the popup; the focus goes back where it was.
		{ "key Escape", { "Opener:focus_enter:", "Pop:popup_hide:" } },
		{ "click 1", { "Opener:pressed:", "Field:focus_enter:" } },
		// So does a press outside it, which goes nowhere else.
		{ "mousemove --window {W} 700 500 click 1", { "Opener:focus_enter:", "Pop:popup_hide:" } },
		// A press outside that lands on a control closes the popup and then
		// reaches that control: Opener opens it again.
		{ "mousemove --window {W} 80 35 click 1", { "Opener:pressed:", "Field:focus_enter:" } },
		{ "click 1", { "Opener:focus_enter:", "Pop:popup_hide:", "Opener:pressed:", "Field:focus_enter:" } },
		{ "key Escape", { "Opener:focus_enter:", "Pop:popup_hide:" } },
		// A drag starts past 10 px of motion with the left button held, at
		// the press point.
		{ "mousemove --window {W} 50 320 mousedown 1", {} },
		{ "mousemove --window {W} 60 320", {} },
		{ "mousemove --window {W} 61 320", { "Source:get_drag_data:30,20" } },
		{ "mousemove --window {W} 330 325", { "Target:can_drop_data:30,25,gem" } },
		// During the drag the cursor is that of the control under the
		// pointer: Target's pointing hand.
		{ "cursor:hand2", {} },
		{ "mouseup 1", { "Target:drop_data:30,25,gem" } },
		// Split (450,300 300x100): over the 12 px gap after the first child
		// the cursor is the horizontal resize arrow, over a child the arrow.
		{ "mousemove --window {W} 600 350", {} },
		{ "cursor:left_ptr", {} },
		{ "mousemove --window {W} 455 350", {} },
		{ "cursor:sb_h_double_arrow", {} },
		// A press on the gap drags the border; the layout keeps it within
		// the split.
		{ "mousedown 1", {} },
		{ "mousemove --window {W} 495 350", { "Split:dragged:40" } },
		{ "mouseup 1", {} },
		{ "key F9", { "Split:offset:40" } },
		{ "mousemove --window {W} 495 350 mousedown 1", {} },
		// Dragged outside the split, the cursor stays the resize arrow.
		{ "mousemove --window {W} 395 350", { "Split:dragged:-60" } },
		{ "cursor:sb_h_double_arrow", {} },
		{ "mouseup 1", {} },
		{ "key F9", { "Split:offset:0" } },
		// Page 4: the dialog's Close button frees the dialog from its
		// "pressed" handler; the click's dispatch ends without it.
		{ "key F11", {} },
		{ "mousemove --window {W} 350 285 click 1", { "Close:pressed:", "Dlg:free:", "Dlg:exit_tree:", "Main:has_dialog:False" } },
		{ "mousemove --window {W} 350 290 click 1", {} },
		// Page 5: P, Q, R, S (20,20/60/100/140), P with the focus. Tab
		// would give it to Q, but P's exit handler gives it to R first: R
		// keeps it and Q never has it.
		{ "key F11", { "P:focus_enter:" } },
		{ "key Tab", { "P:focus_exit:", "R:focus_enter:" } },
		{ "key F9", { "Main:focus:R" } },
		{ "key Tab", { "R:focus_exit:", "S:focus_enter:" } },
		// From S, Tab wraps to P, which S's exit handler frees: nobody has
		// the focus.
		{ "key Tab", { "S:focus_exit:", "P:exit_tree:" } },
		{ "key F9", { "Main:focus:none" } },
		{ "key Tab", {} },
		// Page 6: with the window's tooltip timer, panel and label freed by
		// a script, pointer motion, resting, clicks and quitting go on.
		{ "key F11", { "Q:exit_tree:", "R:exit_tree:", "S:exit_tree:" } },
		{ "key F9", { "Main:freed:Timer,TooltipPanel" } },
		{ "mousemove --window {W} 80 35", {} },
		{ "sleep 1", {} },
		{ "click 1", { "Late:pressed:" } },
		{ "mousemove --window {W} 300 300", {} },
		// Page 7: warp_mouse puts the X pointer at a control's point.
		{ "key F11", {} },
		{ "key F9", {} },
		{ "pointer:310,220", {} },
	};
	run_table("base", steps);
}

// Buttons, ranges and dialogs (tests/data/gui_projects/buttons.ov).
TEST_F(GuiButtonsProcessTest, ButtonsRangesAndDialogs) {
	const std::vector<GuiStep> steps = {
		// Page 1: Plain (20,20 120x30); check boxes A, B, C (200,20/50/80
		// 150x30) in a button group; Menu (400,20 100x30).
		// A plain button activates on the release over it only.
		{ "mousemove --window {W} 80 35 mousedown 1", {} },
		{ "mouseup 1", { "Plain:pressed:" } },
		{ "mousedown 1 mousemove --window {W} 80 300 mouseup 1", {} },
		{ "mousemove --window {W} 80 35 mousedown 1 mousemove --window {W} 80 300", {} },
		{ "mousemove --window {W} 80 35 mouseup 1", { "Plain:pressed:" } },
		// Two "ui_accept" keys held together activate it once, when the
		// last comes up.
		{ "keydown space keydown Return keyup Return", {} },
		{ "keyup space", { "Plain:pressed:" } },
		// Group members act on the press; the others are released without
		// a signal, and the pressed member stays pressed.
		{ "mousemove --window {W} 250 65 mousedown 1", { "B:pressed:", "B:toggled:True" } },
		{ "mouseup 1", {} },
		{ "mousemove --window {W} 250 35 click 1", { "A:pressed:", "A:toggled:True" } },
		{ "click 1", { "A:pressed:", "A:toggled:True" } },
		// The menu's accelerator works with the menu closed; modifiers
		// must match exactly.
		{ "key ctrl+s", { "MenuPop:item_pressed:7" } },
		{ "key ctrl+shift+s", {} },
		// The menu opens as the button goes down; the release of that
		// click picks nothing until the pointer has moved.
		{ "mousemove --window {W} 430 35 mousedown 1",
		  { "Menu:about_to_show:", "MenuPop:about_to_show:", "Menu:pressed:", "Menu:released:" } },
		{ "mouseup 1", {} },
		{ "key Escape", { "MenuPop:popup_hide:" } },
		// Pressed on the button, dragged onto "Open" and released there.
		{ "mousemove --window {W} 430 35 mousedown 1",
		  { "Menu:about_to_show:", "MenuPop:about_to_show:", "Menu:pressed:", "Menu:released:" } },
		{ "mousemove --window {W} 430 68", {} },
		{ "mouseup 1", { "MenuPop:item_pressed:1", "MenuPop:popup_hide:" } },
		// Opt (20,150 120x30) opens its list below itself on the release
		// (rows of 13 + 4 px from y 190); picking the selected item again
		// tells nothing.
		{ "mousemove --window {W} 80 165 click 1", {} },
		{ "mousemove --window {W} 60 213 click 1", { "Opt:item_selected:1" } },
		{ "mousemove --window {W} 80 165 click 1", {} },
		{ "mousemove --window {W} 60 213 click 1", {} },
		{ "mousemove --window {W} 80 165 click 1", {} },
		{ "mousemove --window {W} 60 230 click 1", { "Opt:item_selected:2" } },
		// Arr (20,220 340x30): X, Y and Z 100 px long, 8 px apart. A click
		// selects, also the selected button again; the arrows step along the
		// row and stop at its ends.
		{ "mousemove --window {W} 70 235 click 1", { "Arr:button_selected:0" } },
		{ "mousemove --window {W} 180 235 click 1", { "Arr:button_selected:1" } },
		{ "click 1", { "Arr:button_selected:1" } },
		{ "key Right Right", { "Arr:button_selected:2" } },
		{ "key Left Left Left", { "Arr:button_selected:1", "Arr:button_selected:0" } },
		// Page 2: Bar (20,20 16x200; 0-100, page 20, at 1); Slide
		// (100,20 200x16) and Spin (100,60 120x30) share 5-50, step 1, at
		// 20. Linking tells only the range that joined; a change tells
		// both, in the order they were made.
		{ "key F11", { "Spin:value_changed:1", "Slide:value_changed:5", "Spin:value_changed:5", "Slide:value_changed:20", "Spin:value_changed:20" } },
		// The wheel moves a scroll bar by a quarter page.
		{ "mousemove --window {W} 28 120 click 5", { "Bar:value_changed:6" } },
		{ "click 5 click 5", { "Bar:value_changed:11", "Bar:value_changed:16" } },
		{ "click 4", { "Bar:value_changed:11" } },
		// A slider by its step, up for more.
		{ "mousemove --window {W} 200 28 click 4", { "Slide:value_changed:21", "Spin:value_changed:21" } },
		{ "click 5 click 5", { "Slide:value_changed:20", "Spin:value_changed:20", "Slide:value_changed:19", "Spin:value_changed:19" } },
		// Text that is no number reads as 0, which the range keeps at its
		// minimum.
		{ "mousemove --window {W} 130 75 click 1", {} },
		{ "key End shift+Home", {} },
		{ "type abc", {} },
		{ "key Return", { "Slide:value_changed:5", "Spin:value_changed:5" } },
		{ "key End shift+Home", {} },
		{ "type 42", {} },
		{ "key Return", { "Slide:value_changed:42", "Spin:value_changed:42" } },
		// A press on the lower half of the arrows steps down; a drag of
		// more than 2 px captures the pointer, 20 px up adds
		// 0.1 x 20^1.8 steps (kept at the maximum), and the release puts
		// the pointer back where the drag began.
		{ "mousemove --window {W} 215 82 mousedown 1", { "Slide:value_changed:41", "Spin:value_changed:41" } },
		{ "mousemove --window {W} 215 77", {} },
		{ "mousemove_relative -- 0 -20", { "Slide:value_changed:50", "Spin:value_changed:50" } },
		{ "mouseup 1", {} },
		{ "pointer:215,77", {} },
		// The pointer shows again with the shape it had, also once it moves
		// on over the same control.
		{ "cursor:left_ptr", {} },
		{ "mousemove --window {W} 216 78", {} },
		{ "cursor:left_ptr", {} },
		// Page 3: an accept dialog, shown. Escape closes it; Return on its
		// OK button closes it, then confirms.
		{ "key F11", {} },
		{ "key Escape", { "Acc:popup_hide:" } },
		{ "key F9", {} },
		{ "key Return", { "Acc:popup_hide:", "Acc:confirmed:" } },
		// Page 4: a confirmation dialog with an "apply" button left of its
		// OK button (293,328 48x24); the extra button does not close it.
		{ "key F11", {} },
		{ "mousemove --window {W} 317 340 click 1", { "Conf:custom_action:apply" } },
		{ "key Escape", { "Conf:popup_hide:" } },
		// Page 5: a save dialog over the sandbox, filter "Images".
		{ "key F11", {} },
		// Hidden files are left out, folders come first, names sort
		// without regard to case, the filter ignores case. The file name
		// has the focus.
		{ "key F9", { "Files:rows:../,sub/,B.png,SHOT.PNG", "Files:dir:{P}/sandbox", "Files:focus:LineEdit" } },
		// A name that leaves the folder is refused; nothing is emitted.
		{ "type ../escape", {} },
		{ "key Return", {} },
		{ "key F9", { "Files:rows:../,sub/,B.png,SHOT.PNG", "Files:dir:{P}/sandbox", "Files:focus:Button,Invalid file name." } },
		{ "key Escape", {} },
		{ "key F9", { "Files:rows:../,sub/,B.png,SHOT.PNG", "Files:dir:{P}/sandbox", "Files:focus:LineEdit" } },
		// Into sub/ from the list.
		{ "key shift+Tab Down Return", {} },
		{ "key F9", { "Files:rows:../,old.png", "Files:dir:{P}/sandbox/sub", "Files:focus:Tree" } },
		// "Create Folder" (before the list in focus order) with a name
		// that leaves the folder: refused, nothing made (checked below).
		{ "key shift+Tab space", {} },
		{ "key F9", { "Files:rows:../,old.png", "Files:dir:{P}/sandbox/sub", "Files:focus:LineEdit,Create Folder" } },
		{ "type ../evil", {} },
		{ "key Return", {} },
		{ "key F9", { "Files:rows:../,old.png", "Files:dir:{P}/sandbox/sub", "Files:focus:Button,Could not create folder." } },
		{ "key Escape", {} },
		{ "key F9", { "Files:rows:../,old.png", "Files:dir:{P}/sandbox/sub", "Files:focus:Button" } },
		// On to the file name: "shot" is saved as a PNG in sub/.
		{ "key Tab Tab End shift+Home", {} },
		{ "type shot", {} },
		{ "key Return", { "Files:file_selected:{P}/sandbox/sub/shot.png", "Files:popup_hide:" } },
		// Page 6: a radio group freed by its member's "pressed" handler
		// (Doom, 20,20): the activation stops there, without "toggled".
		{ "key F11", { "Spin2:value_changed:50" } },
		{ "mousemove --window {W} 60 35 click 1", { "D1:pressed:", "Doom:exit_tree:" } },
		// Spin2 (20,100 120x30) freed in the middle of a drag: the pointer
		// is set free.
		{ "mousemove --window {W} 135 122 mousedown 1", { "Spin2:value_changed:49" } },
		{ "mousemove --window {W} 135 117", {} },
		{ "key F9", { "Spin2:exit_tree:", "Main:mouse_mode:0" } },
		{ "mouseup 1", {} },
	};
	run_table("buttons", steps,
	          { { "sandbox/a.txt", "a" }, { "sandbox/B.png", "b" }, { "sandbox/SHOT.PNG", "s" }, { "sandbox/.hidden", "h" }, { "sandbox/sub/old.png", "o" } },
	          [](GuiProject &p_project) {
		          // The refused names made nothing, in the sandbox or around it.
		          EXPECT_EQ(program_output("cd " + shell_quote(p_project.path()) + " && find . | LC_ALL=C sort"),
		                    ".\n./engine.cfg\n./main.ov\n./main.xscn\n./rig.ov\n./sandbox\n./sandbox/.hidden\n./sandbox/B.png\n./sandbox/SHOT.PNG\n./sandbox/a.txt\n./sandbox/sub\n./sandbox/sub/old.png\n");
	          });
}

// Typing through X input, the X selections, and undo (tests/data/gui_projects/
// text.ov), with a second engine window on the same display at the end for
// the clipboard between two processes. F9 prints the TextEdit's text, cursor
// and selection.
TEST_F(GuiTextProcessTest, TypingClipboardAndUndo) {
	const std::vector<GuiStep> steps = {
		// Line (20,20 300x30, at most 10 characters).
		{ "mousemove --window {W} 170 35 click 1", {} },
		// UTF-8 through the X keyboard: one "text_changed" per character.
		{ "type héllo", { "Line:text_changed:h", "Line:text_changed:hé", "Line:text_changed:hél", "Line:text_changed:héll", "Line:text_changed:héllo" } },
		{ "key BackSpace", { "Line:text_changed:héll" } },
		// Cut to the X clipboard and to PRIMARY, read back by another
		// client.
		{ "key shift+Home", {} },
		{ "key ctrl+x", { "Line:text_changed:" } },
		{ "xclip-out:héll", {} },
		{ "xclip-out-primary:héll", {} },
		{ "key ctrl+v", { "Line:text_changed:héll" } },
		// Text another client put on the clipboard.
		{ "xclip-in:wörld", {} },
		{ "key ctrl+v", { "Line:text_changed:héllwörld" } },
		// At the limit a character is refused, and still signalled.
		{ "type ab", { "Line:text_changed:héllwörlda", "Line:text_changed:héllwörlda" } },
		// Ctrl+Z gives back the text before the last insertion.
		{ "key ctrl+z", { "Line:text_changed:héllwörld" } },
		{ "key Return", { "Line:text_entered:héllwörld" } },
		// Text (20,80 500x300): a click below the text puts the cursor at
		// its end.
		{ "mousemove --window {W} 270 300 click 1", {} },
		// A pause longer than the idle time closes the edit being typed:
		// Ctrl+Z then takes back only what came after it.
		{ "type abc", {} },
		{ "sleep 1", {} },
		{ "type def", {} },
		{ "key ctrl+z", {} },
		{ "key F9", { "Text:text:abc", "Text:cursor:0,3" } },
		{ "key ctrl+z", {} },
		{ "key F9", { "Text:text:", "Text:cursor:0,0" } },
		// Without a pause one Ctrl+Z takes back the whole run.
		{ "type --args 1 xyz key ctrl+z", {} },
		{ "key F9", { "Text:text:", "Text:cursor:0,0" } },
		// Return repeats the line's leading tabs.
		{ "key Tab", {} },
		{ "type 'if x:'", {} },
		{ "key Return", {} },
		{ "type y", {} },
		{ "key F9", { "Text:text:\\tif x:\\n\\ty", "Text:cursor:1,2" } },
		// Tab on a selection indents every line of it. (The first Home
		// stops after the indentation.)
		{ "key Home Home shift+Up", {} },
		{ "key F9", { "Text:text:\\tif x:\\n\\ty", "Text:cursor:0,0", "Text:selection:0,0,1,0" } },
		{ "key Tab", {} },
		{ "key F9", { "Text:text:\\t\\tif x:\\n\\t\\ty", "Text:cursor:1,1", "Text:selection:0,0,1,1" } },
		// Copy to the X clipboard.
		{ "key ctrl+c", {} },
		{ "xclip-out:\t\tif x:\n\t", {} },
		// A pasted CR LF keeps only the LF. (Down without modifiers ends
		// the selection.)
		{ "key Down End", {} },
		{ "xclip-in:a\r\nb", {} },
		{ "key ctrl+v", {} },
		{ "key F9", { "Text:text:\\t\\tif x:\\n\\t\\tya\\nb", "Text:cursor:2,1" } },
		// A triple click selects the line.
		{ "mousemove --window {W} 200 91 click --repeat 3 --delay 80 1", {} },
		{ "key F9", { "Text:text:\\t\\tif x:\\n\\t\\tya\\nb", "Text:cursor:0,7", "Text:selection:0,0,0,7" } },
		// Page 2: Ro (20,20 300x100), read-only, "abc". A selection can be
		// copied; typing, pasting, cutting and undoing change nothing.
		{ "key F11", {} },
		{ "mousemove --window {W} 170 70 click 1", {} },
		{ "key ctrl+a ctrl+c", {} },
		{ "xclip-out:abc", {} },
		{ "xclip-in:zzz", {} },
		{ "key ctrl+v ctrl+x ctrl+z q", {} },
		{ "key Right ctrl+x ctrl+v BackSpace Return", {} },
		{ "key F9", { "Ro:text:abc" } },
		{ "xclip-out:zzz", {} },
		// Rich (20,150 400x100; "hello world" is 61 px wide in its font): a
		// drag from the first letter to the last selects both ends
		// included; Ctrl+C copies the selection.
		{ "mousemove --window {W} 21 158 mousedown 1 mousemove --window {W} 50 158 mousemove --window {W} 78 158 mouseup 1", {} },
		{ "key ctrl+c", {} },
		{ "xclip-out:hello world", {} },
		// Paste (20,300 300x30). With the clipboard held empty by another
		// client, or held by nobody, a paste reads PRIMARY.
		{ "mousemove --window {W} 170 315 click 1", {} },
		{ "xclip-in:", {} },
		{ "xclip-in-primary:one", {} },
		{ "key ctrl+v", { "Paste:text_changed:one" } },
		{ "no-owner:CLIPBOARD", {} },
		{ "xclip-in-primary:two", {} },
		{ "key ctrl+v", { "Paste:text_changed:onetwo" } },
		// A second engine window on page 1: text copied in its line edit is
		// pasted here, the peer answering the request for its selection
		// while this process waits.
		{ "peer:mousemove --window {W} 170 35 click 1", {} },
		{ "peer:type peer", { "Line:text_changed:p", "Line:text_changed:pe", "Line:text_changed:pee", "Line:text_changed:peer" } },
		{ "peer:key shift+Home ctrl+c", {} },
		{ "key ctrl+v", { "Paste:text_changed:onetwopeer" } },
		// And back: copied here, pasted into the peer's text edit.
		{ "key shift+Home ctrl+c", {} },
		{ "peer:mousemove --window {W} 270 300 click 1", {} },
		{ "peer:key ctrl+v", {} },
		{ "peer:key F9", { "Text:text:onetwopeer", "Text:cursor:0,10" } },
	};
	run_table("text", steps, {}, nullptr, "text");
}

// Menus, trees, item lists and tabs (tests/data/gui_projects/lists.ov).
TEST_F(GuiListsProcessTest, MenusTreesItemListsAndTabs) {
	const std::vector<GuiStep> steps = {
		// Page 1: Menu (20,20 100x30); its menu: Open (1), a separator,
		// Gone (2, disabled), Save (3, Ctrl+S), More (4, a submenu).
		{ "mousemove --window {W} 70 35 click 1", {} },
		// Up and Down skip separators and disabled rows and stop at the
		// ends; Return picks.
		{ "key Down Down Down Down Up Return", { "Pop:item_pressed:3", "Pop:popup_hide:" } },
		// The accelerator, the menu closed, then open.
		{ "key ctrl+s", { "Pop:item_pressed:3" } },
		{ "click 1", {} },
		{ "key ctrl+s", { "Pop:item_pressed:3", "Pop:popup_hide:" } },
		// Return on a submenu row picks the row; the submenu stays shut.
		{ "click 1", {} },
		{ "key Down Down Down Return", { "Pop:item_pressed:4", "Pop:popup_hide:" } },
		// Resting on "More" (rows of 13 + 4 px from y 60: More at 128)
		// opens its submenu after 0.3 s; the submenu takes the keys, and
		// picking in it closes it alone.
		{ "click 1", {} },
		{ "mousemove --window {W} 60 134 sleep 1", { "Sub:about_to_show:" } },
		{ "key Down Return", { "Sub:item_pressed:10", "Sub:popup_hide:" } },
		{ "key Escape", { "Pop:popup_hide:" } },
		// Page 2: Tree (20,20 360x300), multiple selection, rows 21 px
		// high from y 24: Fruits, Apple, Pear, Plum (24 px), Veg, Kale;
		// column 0 from x 24 (fold area 24-36 for the top level, 36-48
		// below), column 1 from x 200.
		{ "key F11", {} },
		{ "mousemove --window {W} 104 53 click 1", { "Tree:cell_selected:", "Tree:multi_selected:Apple,0,True" } },
		// Control adds and takes away single cells; the cursor stays.
		{ "mousemove --window {W} 104 74 keydown ctrl click 1 keyup ctrl", { "Tree:multi_selected:Pear,0,True" } },
		{ "mousemove --window {W} 104 53 keydown ctrl click 1 keyup ctrl", { "Tree:multi_selected:Apple,0,False" } },
		// Shift selects every cell from the cursor's row to this one.
		{ "mousemove --window {W} 104 97 keydown shift click 1 keyup shift",
		  { "Tree:multi_selected:Apple,0,True", "Tree:multi_selected:Apple,1,True", "Tree:multi_selected:Pear,1,True", "Tree:multi_selected:Plum,0,True",
		    "Tree:multi_selected:Plum,1,True" } },
		// A plain click keeps one cell, in tree order.
		{ "mousemove --window {W} 104 140 click 1",
		  { "Tree:multi_selected:Apple,0,False", "Tree:multi_selected:Apple,1,False", "Tree:multi_selected:Pear,0,False", "Tree:multi_selected:Pear,1,False",
		    "Tree:multi_selected:Plum,0,False", "Tree:multi_selected:Plum,1,False", "Tree:cell_selected:", "Tree:multi_selected:Kale,0,True" } },
		// The fold area collapses and opens a branch.
		{ "mousemove --window {W} 30 32 click 1", { "Tree:item_collapsed:Fruits" } },
		{ "click 1", { "Tree:item_collapsed:Fruits" } },
		// A text cell: the first click moves the cursor there, the second
		// opens the editor; Return stores what was typed over the text.
		{ "mousemove --window {W} 240 53 click 1", { "Tree:cell_selected:", "Tree:multi_selected:Apple,1,True", "Tree:multi_selected:Kale,0,False" } },
		{ "click 1", {} },
		{ "type green", {} },
		{ "key Return", { "Tree:item_edited:" } },
		// A number cell opens its editor at the first click.
		{ "mousemove --window {W} 240 74 click 1", { "Tree:multi_selected:Apple,1,False", "Tree:cell_selected:", "Tree:multi_selected:Pear,1,True" } },
		{ "type 7", {} },
		{ "key Return", { "Tree:item_edited:" } },
		// Its arrows at the right end: the upper half adds a step.
		{ "mousemove --window {W} 370 70 click 1", { "Tree:item_edited:" } },
		// A check cell flips on a click in its box.
		{ "mousemove --window {W} 209 97 click 1",
		  { "Tree:multi_selected:Pear,1,False", "Tree:cell_selected:", "Tree:multi_selected:Plum,1,True", "Tree:item_edited:" } },
		{ "key F9", { "Tree:cells:green,8,True" } },
		// A press on the number and a drag of more than 2 px capture the
		// pointer; moving up raises the value (8 + 0.1 x 10^1.8, kept at
		// the maximum 10); the release puts the pointer back where the
		// drag began.
		{ "mousemove --window {W} 240 74 mousedown 1", { "Tree:cell_selected:", "Tree:multi_selected:Pear,1,True", "Tree:multi_selected:Plum,1,False" } },
		{ "mousemove --window {W} 240 69", {} },
		{ "mousemove_relative -- 0 -10", { "Tree:item_edited:" } },
		{ "mouseup 1", {} },
		{ "pointer:240,69", {} },
		{ "key F9", { "Tree:cells:green,10,True" } },
		// Keys: in multiple selection the arrows move the cursor alone;
		// Return edits the cursor cell, or activates the row when the cell
		// has no editor; Space selects and deselects.
		{ "key Up", { "Tree:cell_selected:" } },
		{ "key Return", {} },
		{ "type plum", {} },
		{ "key Return", { "Tree:item_edited:" } },
		{ "key Down Down", { "Tree:cell_selected:", "Tree:cell_selected:" } },
		{ "key space", { "Tree:multi_selected:Plum,1,True" } },
		{ "key space", { "Tree:multi_selected:Plum,1,False" } },
		{ "key Return", { "Tree:item_activated:" } },
		{ "key F9", { "Tree:cells:plum,10,True" } },
		// Page 3: List (20,20 200x150), ten items in one column, with the
		// focus and no current item.
		{ "key F11", {} },
		{ "key Down", { "List:item_selected:0" } },
		// Page Down moves four rows, or as many as there are.
		{ "key Next", { "List:item_selected:4" } },
		{ "key Next Next", { "List:item_selected:8", "List:item_selected:9" } },
		{ "key Next", {} },
		{ "key Prior", { "List:item_selected:5" } },
		{ "key Prior Prior", { "List:item_selected:1", "List:item_selected:0" } },
		{ "key Return", { "List:item_activated:0" } },
		// Page 4: Tabs (20,20 400x30: One, Two, Three); Book (20,100
		// 400x200: Red, Green, Blue), its menu button at the right end of
		// the row. The container tells of its first page.
		{ "key F11", { "Book:tab_changed:0" } },
		{ "mousemove --window {W} 100 35 click 1", { "Tabs:tab_changed:1" } },
		// A click on the current tab tells again.
		{ "click 1", { "Tabs:tab_changed:1" } },
		{ "mousemove --window {W} 140 35 click 1", { "Tabs:tab_changed:2" } },
		{ "mousemove --window {W} 45 35 click 1", { "Tabs:tab_changed:0" } },
		{ "mousemove --window {W} 110 115 click 1", { "Book:tab_changed:1" } },
		{ "mousemove --window {W} 160 115 click 1", { "Book:tab_changed:2" } },
		// The menu button opens the container's menu, which takes the
		// keys.
		{ "mousemove --window {W} 410 110 click 1", { "Book:pre_popup_pressed:", "BookMenu:about_to_show:" } },
		{ "key Down Return", { "BookMenu:item_pressed:5", "BookMenu:popup_hide:" } },
		// Page 5: the menu button Doomed (20,20 100x30) is freed by its
		// menu's handler while the menu dispatches the click on "Boom"; the
		// tree in Holder (20,100 300x200; one row at y 104-121) by its
		// selection handler. Both dispatches end quietly (the process runs
		// under ASan).
		{ "key F11", {} },
		{ "mousemove --window {W} 70 35 click 1", {} },
		{ "mousemove --window {W} 60 66 click 1", { "DoomedPop:item_pressed:1", "Doomed:exit_tree:", "Main:has_menu:False" } },
		{ "mousemove --window {W} 100 112 click 1", { "Doomed2:cell_selected:", "Doomed2:exit_tree:", "Holder:exit_tree:", "Main:has_tree:False" } },
		{ "click 1", {} },
	};
	run_table("lists", steps);
}
