// The demo game (demo/) played end to end: the real orvane process on a
// private Xvfb with Mesa's software GL, its menus steered with key presses
// (xdotool) and its first round played from a recording of held input
// actions (demo/lost_round.replay, "-replay=..."), which the game reads by
// fixed physics steps. The test waits only for what the game prints, draws
// and plays, never for a fixed time, and the round goes the same way on any
// machine, at any load and frame rate: the frames at which the gem is taken
// and the round is lost, and where everything is then, are exact.
//
// The game prints its state on the "print_state" action (P):
//   score=<n> best=<n> playing=<True|False> player=<x>,<y> time_ms=<n>
//   screen=<title|round|over|paused> music=<volume %> hazard=<x>,<y>
//   rounds=<n> frame=<fixed steps of the round> drawn=<frames drawn>
// and a line at each event: "gem taken (<score>) frame=... player=...
// hazard=...", "round over (<score>) ...", "replay over ...".
//
// The game's output is read as a player's terminal would get it, each line
// stamped with the time it came (tests/support/engine_process.h).
//
// The sound goes through ALSA's file plugin into a FIFO that another thread
// drains, stamping each block with the time it came: the driver writes as
// it mixes, so a sound's first samples arrive within a mixing period or two
// of the moment the game started it. Spans of sound are measured by the
// samples played, the device's own clock.

#include "scene/resources/default_theme/default_theme.h"
#include "tests/support/alsa_file_capture.h"
#include "tests/support/engine_process.h"
#include "tests/support/image_golden.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_test_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int START_TIMEOUT_MS = 120000; // a sanitizer build on a loaded machine starts slowly
const int EVENT_TIMEOUT_MS = 60000;  // a step of the game, waited for on a loaded machine
const size_t AUDIO_CAP = 64 << 20;   // about six minutes of 16-bit stereo at 44.1 kHz
const size_t AUDIO_BYTES_PER_MS = 44100 * 4 / 1000;

std::string source_dir() {
	const char *dir = getenv("ORVANE_SOURCE_DIR");
	return dir && dir[0] ? std::string(dir) : std::string("../../..");
}

uint32_t pixel_rgb(const RGBAPicture &p_pic, int p_x, int p_y) {
	const uint8_t *o = &p_pic.rgba[((size_t)p_y * p_pic.width + p_x) * 4];
	return (uint32_t(o[0]) << 16) | (uint32_t(o[1]) << 8) | o[2];
}

// Where two window pictures of the same size differ: how many pixels, the
// box around them and the first one's colours, so that a failing
// comparison says what was drawn differently.
std::string picture_difference(const RGBAPicture &p_a, const RGBAPicture &p_b) {
	if (p_a.width != p_b.width || p_a.height != p_b.height)
		return "sizes differ";
	int count = 0, x0 = p_a.width, y0 = p_a.height, x1 = -1, y1 = -1;
	std::string first;
	for (int y = 0; y < p_a.height; y++) {
		for (int x = 0; x < p_a.width; x++) {
			if (pixel_rgb(p_a, x, y) == pixel_rgb(p_b, x, y))
				continue;
			if (count++ == 0) {
				char text[64];
				snprintf(text, sizeof(text), "; at %d,%d %06x against %06x", x, y, pixel_rgb(p_a, x, y), pixel_rgb(p_b, x, y));
				first = text;
			}
			x0 = std::min(x0, x);
			y0 = std::min(y0, y);
			x1 = std::max(x1, x);
			y1 = std::max(y1, y);
		}
	}
	if (count == 0)
		return "only alpha differs";
	return std::to_string(count) + " pixels differ, within " + std::to_string(x0) + "," + std::to_string(y0) + " to " + std::to_string(x1) + "," + std::to_string(y1) + first;
}

// How many pixels of p_pic hold p_test.
template <typename Test>
int count_pixels(const RGBAPicture &p_pic, Test p_test) {
	int count = 0;
	for (size_t i = 0; i + 3 < p_pic.rgba.size(); i += 4) {
		if (p_test((int)p_pic.rgba[i], (int)p_pic.rgba[i + 1], (int)p_pic.rgba[i + 2]))
			count++;
	}
	return count;
}

// The window's rectangle, read again until p_shown holds for it (the game
// has drawn it), at most EVENT_TIMEOUT_MS; the last reading either way.
RGBAPicture grab_when(unsigned long p_window, int p_x, int p_y, int p_w, int p_h, const std::function<bool(const RGBAPicture &)> &p_shown) {
	const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(EVENT_TIMEOUT_MS);
	RGBAPicture pic = engine_window_grab(p_window, p_x, p_y, p_w, p_h);
	while (!p_shown(pic) && Clock::now() < deadline) {
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		pic = engine_window_grab(p_window, p_x, p_y, p_w, p_h);
	}
	return pic;
}

// Waits until the next p_ms of sound have been played (bounded), and gives
// the largest magnitude among them.
int peak_of_next(AlsaFileCapture &p_audio, int p_ms) {
	const size_t from = p_audio.byte_count();
	const size_t to = from + (size_t)p_ms * AUDIO_BYTES_PER_MS;
	const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(EVENT_TIMEOUT_MS);
	while (p_audio.byte_count() < to && Clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	const std::vector<int16_t> values = p_audio.samples();
	int peak = 0;
	for (size_t i = from / 2; i < std::min(values.size(), to / 2); i++)
		peak = std::max(peak, std::abs((int)values[i]));
	return peak;
}

// The flat centre colour of a default theme image ("panel_bg_png").
uint32_t theme_centre(const char *p_name) {
	int count = 0;
	const DefaultThemeImage *images = get_default_theme_images(&count);
	for (int i = 0; i < count; i++) {
		if (strcmp(images[i].name, p_name) == 0)
			return images[i].center_rgb;
	}
	ADD_FAILURE() << "no theme image " << p_name;
	return 0;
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

struct GameState {
	bool valid = false;
	int score = -1, best = -1;
	std::string playing, screen;
	int x = 0, y = 0;
	int time_ms = 0;
	int music = -1;
	int hazard_x = 0, hazard_y = 0;
	int rounds = -1;
	int frame = -1;
	int drawn = -1;
};

GameState parse_state(const std::string &p_line) {
	GameState s;
	char playing[16] = {}, screen[16] = {};
	if (sscanf(p_line.c_str(), "score=%d best=%d playing=%15s player=%d,%d time_ms=%d screen=%15s music=%d hazard=%d,%d rounds=%d frame=%d drawn=%d", &s.score, &s.best,
	           playing, &s.x, &s.y, &s.time_ms, screen, &s.music, &s.hazard_x, &s.hazard_y, &s.rounds, &s.frame, &s.drawn) == 13) {
		s.valid = true;
		s.playing = playing;
		s.screen = screen;
	}
	return s;
}

// The part of the title screen the golden holds: the menu.
const int MENU_X = 232, MENU_Y = 140, MENU_W = 176, MENU_H = 120;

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

	static GameState state_now(EngineProcess &p_game) {
		xdotool("key p");
		return parse_state(p_game.wait_for_line("score=", EVENT_TIMEOUT_MS));
	}

	// The state once the game has run its first frame: its scene is running
	// and takes input from then on.
	static GameState first_state(EngineProcess &p_game) {
		if (p_game.wait_for_line("Gem Run: first frame", START_TIMEOUT_MS).empty())
			return GameState();
		return state_now(p_game);
	}

	// The scripted game, from the project folder or a pack: the title screen
	// (against its golden, with the music playing), the music turned down
	// with the slider, Return on "Play", the recorded round (a gem taken,
	// its sound recorded, then the first hazard met: "Round over" and the
	// list of lost rounds), a new round, the pause popup (Resume, then
	// Quit).
	void play_game(std::vector<std::string> p_args, const std::string &p_cwd) {
		p_args.push_back("-replay=res://lost_round.replay");
		// Declared first, so the engine has ended before the drain stops.
		AlsaFileCapture audio{ AUDIO_CAP };
		ASSERT_TRUE(audio.make_dir() && audio.start_fifo_device());
		EngineProcess game;
		ASSERT_TRUE(game.start(p_args, p_cwd, audio.config_path()));

		EngineWindow window = find_engine_window("Gem Run", START_TIMEOUT_MS);
		ASSERT_NE(window.id, 0u) << "no window titled Gem Run\n"
		                         << game.output();
		EXPECT_EQ(window.width, 640);
		EXPECT_EQ(window.height, 480);
		ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(window.id)));
		// Out of the way of the buttons.
		xdotool("mousemove 630 470");

		GameState s = first_state(game);
		ASSERT_TRUE(s.valid) << game.output();
		EXPECT_EQ(s.screen, "title");
		EXPECT_EQ(s.score, 0);
		EXPECT_EQ(s.best, 0);
		EXPECT_EQ(s.playing, "False");
		EXPECT_EQ(s.music, 80);
		EXPECT_EQ(s.rounds, 0);

		// The title screen, once drawn: the panel's flat colour around the
		// menu, the "Quit" button's left of its text, the heading's colour,
		// and the menu (text included) against the golden.
		// The heading in the game's theme colour (1, 0.85, 0.45): the
		// glyphs' solid pixels hold it.
		auto heading_colour = [](int r, int g, int b) { return r >= 253 && std::abs(g - 217) <= 2 && std::abs(b - 115) <= 2; };
		RGBAPicture heading = grab_when(window.id, 280, 148, 80, 18, [&](const RGBAPicture &p) { return count_pixels(p, heading_colour) > 10; });
		EXPECT_GT(count_pixels(heading, heading_colour), 10);
		RGBAPicture screen = engine_window_grab(window.id, 0, 0, 640, 480);
		ASSERT_EQ(screen.width, 640) << "the window could not be read";
		EXPECT_EQ(pixel_rgb(screen, 20, 20), theme_centre("panel_bg_png"));
		EXPECT_EQ(pixel_rgb(screen, 620, 460), theme_centre("panel_bg_png"));
		EXPECT_EQ(pixel_rgb(screen, 250, 202), theme_centre("button_normal_png"));
		RGBAPicture menu = engine_window_grab(window.id, MENU_X, MENU_Y, MENU_W, MENU_H);
		EXPECT_TRUE(matches_golden(rgba_to_image(menu), "demo/title_menu.pam", 8));
		// The help under the menu is rich text: "gems" and "hazards" in
		// their own colours.
		RGBAPicture help = engine_window_grab(window.id, 120, 350, 400, 60);
		EXPECT_GT(count_pixels(help, [](int r, int g, int b) { return r >= 253 && std::abs(g - 216) <= 2 && std::abs(b - 74) <= 2; }), 10) << "no gem-coloured text in the help";
		EXPECT_GT(count_pixels(help, [](int r, int g, int b) { return r >= 253 && std::abs(g - 106) <= 2 && std::abs(b - 74) <= 2; }), 10) << "no hazard-coloured text in the help";

		// Nothing moves on the title screen, so the game idles there in
		// low-processor mode: no frame is drawn while the music plays (the
		// state key changes nothing on screen) until the slider moves.
		GameState idle = state_now(game);
		EXPECT_GT(peak_of_next(audio, 400), 300) << "no music on the title screen";
		s = state_now(game);
		EXPECT_EQ(s.drawn, idle.drawn) << "the unchanged title screen was drawn again";

		// The slider (two steps down from "Play") turns the music off. Once
		// the change has reached the device (half a second of sound later)
		// the next 300 ms are silent.
		xdotool("key Down Down");
		for (int i = 0; i < 10; i++)
			xdotool("key Left");
		s = state_now(game);
		EXPECT_EQ(s.music, 0) << game.output();
		EXPECT_GT(s.drawn, idle.drawn) << "the moved slider was not drawn";
		xdotool("key Up Up");
		peak_of_next(audio, 500);
		EXPECT_LT(peak_of_next(audio, 300), 50) << "the music still plays at volume 0";

		// Return on "Play" starts the round, which the recording plays:
		// left along the row into the gem at (-64,-19), whose sound follows
		// the pickup. How soon is printed, not checked: a loaded machine
		// delays the sound thread as it delays everything else (on an idle
		// one it is within a few 12 ms periods).
		xdotool("key Return");
		EngineLine pickup = game.wait_for("gem taken (", EVENT_TIMEOUT_MS);
		ASSERT_EQ(pickup.text, "gem taken (1) frame=15 player=-55,0 hazard=-192,-69") << game.output();
		peak_of_next(audio, 300);
		Clock::time_point onset;
		ASSERT_TRUE(audio.onset_after(pickup.when - std::chrono::milliseconds(150), 3000, &onset)) << "no gem sound recorded";
		printf("gem sound: onset %lld ms after the pickup was printed\n", (long long)std::chrono::duration_cast<std::chrono::milliseconds>(onset - pickup.when).count());

		// ... then up, into the first hazard: the round is lost at the same
		// step on any machine, and "Round over" shows.
		EXPECT_EQ(game.wait_for_line("round over (", EVENT_TIMEOUT_MS), "round over (1) frame=46 player=-146,-19 hazard=-156,-41") << game.output();
		s = state_now(game);
		ASSERT_TRUE(s.valid) << game.output();
		EXPECT_EQ(s.screen, "over") << game.output();
		EXPECT_EQ(s.playing, "False");
		EXPECT_EQ(s.score, 1);
		EXPECT_EQ(s.best, 1);
		EXPECT_EQ(s.rounds, 1);
		EXPECT_EQ(s.frame, 46);
		auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
		RGBAPicture message = grab_when(window.id, 220, 120, 200, 30, [&](const RGBAPicture &p) { return count_pixels(p, white) > 30; });
		EXPECT_GT(count_pixels(message, white), 30) << "no \"Round over\" text";
		// Under it, the list of lost rounds: one row, selected, in white on
		// the selection's colour, over the list's own background.
		const uint32_t selection = theme_centre("selection_oof_png");
		auto selected = [selection](int r, int g, int b) { return (uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b)) == selection; };
		RGBAPicture rounds = grab_when(window.id, 250, 160, 140, 140, [&](const RGBAPicture &p) { return count_pixels(p, selected) > 200; });
		EXPECT_EQ(pixel_rgb(rounds, 130, 130), theme_centre("tree_bg_png"));
		EXPECT_GT(count_pixels(rounds, [](int r, int g, int b) { return r >= 250 && g >= 250 && b >= 250; }), 20) << "no selected row text";
		EXPECT_GT(count_pixels(rounds, selected), 200) << "no selected row";

		// Return starts the next round: the score starts again, the best stays.
		xdotool("key Return");
		s = state_now(game);
		EXPECT_EQ(s.screen, "round") << game.output();
		EXPECT_EQ(s.score, 0);
		EXPECT_GE(s.best, 1);
		EXPECT_EQ(s.rounds, 1);

		// Escape pauses: while ten frames are drawn the round stands still.
		// "Resume" (focused) goes on; Escape again, Down to "Quit", Return:
		// the game ends with code 0.
		xdotool("key Escape");
		s = state_now(game);
		EXPECT_EQ(s.screen, "paused") << game.output();
		const GameState paused = s;
		for (int i = 0; i < 1000 && s.valid && s.drawn < paused.drawn + 10; i++)
			s = state_now(game);
		EXPECT_GE(s.drawn, paused.drawn + 10) << game.output();
		EXPECT_EQ(s.time_ms, paused.time_ms) << "the round went on under the popup";
		EXPECT_EQ(s.frame, paused.frame) << "the round went on under the popup";
		xdotool("key Return");
		s = state_now(game);
		EXPECT_EQ(s.screen, "round") << game.output();
		xdotool("key Escape");
		s = state_now(game);
		EXPECT_EQ(s.screen, "paused") << game.output();
		xdotool("key Down Return");
		EXPECT_EQ(game.wait_exit(30000), 0) << game.output();
	}
};

X11TestDisplay *DemoGameTest::display = nullptr;

} // namespace

TEST_F(DemoGameTest, PlaysFromTheProjectFolder) {
	play_game({ "-path", source_dir() + "/demo" }, "/");
}

// From the pack, and with every frame delayed 40 ms (several fixed steps a
// frame): the same round.
TEST_F(DemoGameTest, PlaysFromThePack) {
	TempDir empty("orvane_demo_pack");
	play_game({ "-main_pack", ORVANE_DEMO_PACK, "-fdelay", "40" }, empty.path());
}

// Escape on the title screen quits with code 0.
TEST_F(DemoGameTest, EscapeOnTheTitleScreenQuits) {
	EngineProcess game;
	ASSERT_TRUE(game.start({ "-path", source_dir() + "/demo" }, "/"));
	EngineWindow window = find_engine_window("Gem Run", START_TIMEOUT_MS);
	ASSERT_NE(window.id, 0u) << game.output();
	ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(window.id)));
	EXPECT_EQ(first_state(game).screen, "title") << game.output();
	xdotool("key Escape");
	EXPECT_EQ(game.wait_exit(30000), 0) << game.output();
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

} // namespace

// A file the main scene needs that does not load stops the start with a
// report that names the file, and a non-zero exit code; nothing crashes or
// leaks. The scene itself (a value tag it does not know, cut short) is
// reported with its line; so are the tile set and the theme.
TEST_F(DemoGameTest, DamagedFilesStopTheStartNamingTheFile) {
	struct Case {
		const char *what;
		const char *file;
		const char *find; // the line holding it is replaced by text, or
		const char *text; // the file is cut to keep bytes
		size_t keep;
		const char *report; // names the damaged file
	} cases[] = {
		{ "scene: unknown value tag", "main.xscn", "<real> 4 </real>", "\t\t\t\t<rael> 4 </rael>", 0, "res://main.xscn:%d: Unrecognized tag in file: rael" },
		{ "scene: cut short", "main.xscn", nullptr, nullptr, 1200, "res://main.xscn:" },
		{ "tile set: unknown value tag", "tiles.xml", "name=\"0/region\"", "\t\t<rect3 name=\"0/region\"> 96, 0, 32, 32 </rect3>", 0,
		  "res://tiles.xml:%d: Unrecognized tag in file: rect3" },
		{ "theme: unknown value tag", "theme.xml", "name=\"Label/colors/font_color\"", "\t\t<colour name=\"Label/colors/font_color\"> 1, 1, 1, 1 </colour>", 0,
		  "res://theme.xml:%d: Unrecognized tag in file: colour" },
		{ "sample: cut in its header", "gem.wav", nullptr, nullptr, 30, "Failed loading resource: res://gem.wav" },
		{ "sample: not a WAV file", "lost.wav", "", "not a sound", 0, "Failed loading resource: res://lost.wav" },
		{ "music: not a module", "music.xm", "", "not a module", 0, "Failed loading resource: res://music.xm" },
	};
	for (const Case &c : cases) {
		TempDir project("orvane_demo_damaged");
		int line = damaged_copy(project.path(), c.file, c.find, c.text, c.keep);
		char report[256];
		snprintf(report, sizeof(report), c.report, line);
		EngineProcess game;
		ASSERT_TRUE(game.start({ "-path", project.path() }, "/"));
		EXPECT_EQ(game.wait_exit(START_TIMEOUT_MS), 1) << c.what << "\n"
		                                               << game.output();
		EXPECT_NE(game.output().find(report), std::string::npos) << report << "\n"
		                                                         << game.output();
		EXPECT_NE(game.output().find("Failed loading scene: res://main.xscn"), std::string::npos) << c.what;
		EXPECT_FALSE(engine_output_crashed(game.output())) << c.what << "\n"
		                                                   << game.output();
	}
}

// A script that does not compile is reported with its file and line when the
// scene that uses it loads. The script loader still hands the script back
// (without its functions), so the game runs on: here the gems neither turn
// nor take their shape, the rest plays, and Escape still quits cleanly.
TEST_F(DemoGameTest, DamagedScriptIsReportedWithFileAndLine) {
	TempDir project("orvane_demo_damaged");
	int line = damaged_copy(project.path(), "gem.ov", "shape.set_radius(RADIUS)", "\tshape.set_radius(RADIUS) RADIUS");
	EngineProcess game;
	ASSERT_TRUE(game.start({ "-path", project.path() }, "/"));
	EngineWindow window = find_engine_window("Gem Run", START_TIMEOUT_MS);
	ASSERT_NE(window.id, 0u) << game.output();
	ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(window.id)));
	EXPECT_TRUE(first_state(game).valid) << game.output();
	xdotool("key Escape");
	EXPECT_EQ(game.wait_exit(30000), 0) << game.output();
	EXPECT_NE(game.output().find("Parse Error: "), std::string::npos) << game.output();
	EXPECT_NE(game.output().find("At: res://gem.ov:" + std::to_string(line) + "."), std::string::npos) << line << "\n"
	                                                                                                   << game.output();
	EXPECT_FALSE(engine_output_crashed(game.output())) << game.output();
}

// The title screen and the first round's held last frame (the recording
// ends with the round on, and the world holds that frame) under the three
// render thread modes: drawn behind the call queue on the main thread
// ("safe") and on a render thread of its own ("separate"), the frames are
// those drawn with no queue at all ("unsafe"), pixel for pixel. A render
// thread may show a frame a little later than the game says it is drawn,
// so the other modes' window is read until it matches, for at most
// EVENT_TIMEOUT_MS; a frame drawn differently never does. Each run then
// quits through the pause popup with code 0.
TEST_F(DemoGameTest, RenderThreadModesDrawTheSameFrames) {
	const char *modes[] = { "unsafe", "safe", "separate" };
	RGBAPicture title, held;
	auto heading_colour = [](int r, int g, int b) { return r >= 253 && std::abs(g - 217) <= 2 && std::abs(b - 115) <= 2; };
	for (int m = 0; m < 3; m++) {
		SCOPED_TRACE(modes[m]);
		EngineProcess game;
		ASSERT_TRUE(game.start({ "-rthread", modes[m], "-path", source_dir() + "/demo", "-replay=res://first_round.replay" }, "/"));
		EngineWindow window = find_engine_window("Gem Run", START_TIMEOUT_MS);
		ASSERT_NE(window.id, 0u) << game.output();
		ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(window.id)));
		xdotool("mousemove 630 470");
		GameState s = first_state(game);
		ASSERT_TRUE(s.valid) << game.output();
		EXPECT_EQ(s.screen, "title");
		if (m == 0) {
			grab_when(window.id, 280, 148, 80, 18, [&](const RGBAPicture &p) { return count_pixels(p, heading_colour) > 10; });
			title = engine_window_grab(window.id, 0, 0, 640, 480);
			ASSERT_EQ(title.width, 640) << "the window could not be read";
			EXPECT_EQ(pixel_rgb(title, 20, 20), theme_centre("panel_bg_png"));
		} else {
			RGBAPicture shot = grab_when(window.id, 0, 0, 640, 480, [&](const RGBAPicture &p) { return p.rgba == title.rgba; });
			EXPECT_TRUE(shot.rgba == title.rgba) << "the title screen differs from the one drawn unsafe: " << picture_difference(shot, title);
		}

		xdotool("key Return");
		ASSERT_EQ(game.wait_for_line("replay over", EVENT_TIMEOUT_MS), "replay over frame=71 player=81,-140 hazard=-126,-18") << game.output();
		if (m == 0) {
			held = engine_window_grab(window.id, 0, 0, 640, 480);
			ASSERT_EQ(held.width, 640) << "the window could not be read";
			EXPECT_FALSE(held.rgba == title.rgba);
		} else {
			RGBAPicture shot = grab_when(window.id, 0, 0, 640, 480, [&](const RGBAPicture &p) { return p.rgba == held.rgba; });
			EXPECT_TRUE(shot.rgba == held.rgba) << "the round's held frame differs from the one drawn unsafe: " << picture_difference(shot, held) << "\n"
			                                    << game.output();
		}

		xdotool("key Escape");
		s = state_now(game);
		EXPECT_EQ(s.screen, "paused") << game.output();
		xdotool("key Escape");
		EXPECT_EQ(game.wait_exit(30000), 0) << game.output();
	}
}

// The 3D level ("Play 3D", to the right of "Play" on the title screen).
// Its layout is demo/level3d.map, read here as the game's generators read
// it: one character per cell of 2 units, "#" a wall, the level's north-west
// corner at (-14, -10) in x and z. The game prints places on this level as
// x and z in hundredths of a unit, and the state line goes on with
//   level=3d chaser=<distance to the player> hazards=<x>,<z>/...
//   trail=<x>,<z>/...  (where the chaser was every 10 fixed steps)
namespace {

const float LEVEL3D_CELL = 2.0f;
const float LEVEL3D_X0 = -14.0f, LEVEL3D_Z0 = -10.0f;
const float CHASER_RADIUS = 0.4f; // demo/chaser3d.ov

struct Level3DMap {
	std::vector<std::string> rows;

	bool load() {
		std::string text = read_text(source_dir() + "/demo/level3d.map");
		size_t at = 0;
		while (at < text.size()) {
			size_t end = text.find('\n', at);
			if (end == std::string::npos)
				end = text.size();
			if (end > at)
				rows.push_back(text.substr(at, end - at));
			at = end + 1;
		}
		return !rows.empty();
	}
	bool wall_at(int p_x, int p_z) const {
		return p_z < 0 || p_z >= (int)rows.size() || p_x < 0 || p_x >= (int)rows[p_z].size() || rows[p_z][p_x] == '#';
	}
	// The centre of the one cell marked p_mark, in units.
	bool find(char p_mark, float *r_x, float *r_z) const {
		for (size_t z = 0; z < rows.size(); z++) {
			size_t x = rows[z].find(p_mark);
			if (x != std::string::npos) {
				*r_x = LEVEL3D_X0 + LEVEL3D_CELL * (x + 0.5f);
				*r_z = LEVEL3D_Z0 + LEVEL3D_CELL * (z + 0.5f);
				return true;
			}
		}
		return false;
	}
	// How far the point (in units) is from the nearest wall cell (0 inside one).
	float wall_distance(float p_x, float p_z) const {
		float best = 1e9f;
		for (int z = 0; z < (int)rows.size(); z++) {
			for (int x = 0; x < (int)rows[z].size(); x++) {
				if (!wall_at(x, z))
					continue;
				const float x0 = LEVEL3D_X0 + LEVEL3D_CELL * x, z0 = LEVEL3D_Z0 + LEVEL3D_CELL * z;
				const float dx = std::max({ x0 - p_x, 0.0f, p_x - (x0 + LEVEL3D_CELL) });
				const float dz = std::max({ z0 - p_z, 0.0f, p_z - (z0 + LEVEL3D_CELL) });
				best = std::min(best, std::sqrt(dx * dx + dz * dz));
			}
		}
		return best;
	}
};

// The places "<x>,<z>/<x>,<z>/..." after p_key= in p_line, in units.
std::vector<std::pair<float, float>> places_after(const std::string &p_line, const std::string &p_key) {
	std::vector<std::pair<float, float>> out;
	size_t at = p_line.find(" " + p_key + "=");
	if (at == std::string::npos)
		return out;
	at += p_key.size() + 2;
	const size_t end = std::min(p_line.find(' ', at), p_line.size());
	while (at < end) {
		int x = 0, z = 0;
		if (sscanf(p_line.c_str() + at, "%d,%d", &x, &z) != 2)
			break;
		out.push_back({ x / 100.0f, z / 100.0f });
		const size_t next = p_line.find('/', at);
		if (next == std::string::npos || next > end)
			break;
		at = next + 1;
	}
	return out;
}

int int_after(const std::string &p_line, const std::string &p_key) {
	const size_t at = p_line.find(" " + p_key + "=");
	return at == std::string::npos ? -1 : atoi(p_line.c_str() + at + p_key.size() + 2);
}

// p_pic shrunk by p_factor each way, each pixel the mean of its block.
RGBAPicture shrunk(const RGBAPicture &p_pic, int p_factor) {
	RGBAPicture out;
	out.width = p_pic.width / p_factor;
	out.height = p_pic.height / p_factor;
	out.rgba.resize((size_t)out.width * out.height * 4);
	for (int y = 0; y < out.height; y++) {
		for (int x = 0; x < out.width; x++) {
			for (int c = 0; c < 4; c++) {
				int sum = 0;
				for (int j = 0; j < p_factor; j++) {
					for (int i = 0; i < p_factor; i++)
						sum += p_pic.rgba[((size_t)(y * p_factor + j) * p_pic.width + x * p_factor + i) * 4 + c];
				}
				out.rgba[((size_t)y * out.width + x) * 4 + c] = uint8_t((sum + p_factor * p_factor / 2) / (p_factor * p_factor));
			}
		}
	}
	return out;
}

bool has_error_line(const std::string &p_output) {
	return p_output.find("ERROR") != std::string::npos;
}

// The game started on its title screen with p_replay, then "Play 3D".
void start_level3d(EngineProcess &p_game, const std::string &p_replay, EngineWindow *r_window) {
	ASSERT_TRUE(p_game.start({ "-path", source_dir() + "/demo", "-replay=" + p_replay }, "/"));
	*r_window = find_engine_window("Gem Run", START_TIMEOUT_MS);
	ASSERT_NE(r_window->id, 0u) << p_game.output();
	ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(r_window->id)));
	xdotool("mousemove 630 470");
	ASSERT_FALSE(p_game.wait_for_line("Gem Run: first frame", START_TIMEOUT_MS).empty()) << p_game.output();
	xdotool("key p");
	ASSERT_EQ(parse_state(p_game.wait_for_line("score=", EVENT_TIMEOUT_MS)).screen, "title") << p_game.output();
	xdotool("key Right Return");
}

// Escape pauses the round, Escape on the popup quits with code 0.
void quit_through_pause(EngineProcess &p_game) {
	xdotool("key Escape p");
	EXPECT_EQ(parse_state(p_game.wait_for_line("screen=paused", EVENT_TIMEOUT_MS)).screen, "paused") << p_game.output();
	xdotool("key Escape");
	EXPECT_EQ(p_game.wait_exit(30000), 0) << p_game.output();
	EXPECT_FALSE(engine_output_crashed(p_game.output())) << p_game.output();
}

} // namespace

// The level's first frame (the recording ends at once and the world holds
// it): against its golden (the window shrunk four times each way), and in
// the window itself: the sky's colour in the top corners, the lit player
// (blue) in the middle where the camera looks, and its shadow: beside the
// player the floor is much darker than the same floor in the sun.
TEST_F(DemoGameTest, Level3DFirstFrame) {
	EngineProcess game;
	EngineWindow window;
	start_level3d(game, "res://level3d_first_frame.replay", &window);
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_FALSE(game.wait_for_line("replay over", EVENT_TIMEOUT_MS).empty()) << game.output();
	xdotool("key p");
	const std::string line = game.wait_for_line("score=", EVENT_TIMEOUT_MS);
	EXPECT_NE(line.find(" level=3d "), std::string::npos) << line;
	EXPECT_FALSE(has_error_line(game.output())) << game.output();

	RGBAPicture frame = engine_window_grab(window.id, 0, 0, 640, 480);
	ASSERT_EQ(frame.width, 640) << "the window could not be read";
	// The sky: demo/level3d_env.xml's background (0.55, 0.72, 0.9).
	for (int x : { 4, 635 }) {
		const uint32_t sky = pixel_rgb(frame, x, 4);
		EXPECT_NEAR(int(sky >> 16), 140, 3) << x;
		EXPECT_NEAR(int((sky >> 8) & 0xFF), 184, 3) << x;
		EXPECT_NEAR(int(sky & 0xFF), 230, 3) << x;
	}
	// The player: blue, lit, at the middle of the picture.
	auto blue = [](int r, int g, int b) { return b > 150 && b > r + 80; };
	RGBAPicture middle = engine_window_grab(window.id, 300, 200, 40, 60);
	EXPECT_GT(count_pixels(middle, blue), 300) << "no lit player in the middle";
	// Around it, floor pixels (grey-green: no channel far from the others)
	// in the player's shadow: darker than 0.6 of the brightest floor pixel.
	RGBAPicture around = engine_window_grab(window.id, 240, 160, 160, 160);
	int brightest = 0;
	auto floor_like = [](int r, int g, int b) { return std::abs(r - g) < 40 && std::abs(g - b) < 50 && !(b > r + 80); };
	for (size_t i = 0; i + 3 < around.rgba.size(); i += 4) {
		const int r = around.rgba[i], g = around.rgba[i + 1], b = around.rgba[i + 2];
		if (floor_like(r, g, b))
			brightest = std::max(brightest, r + g + b);
	}
	EXPECT_GT(count_pixels(around, [&](int r, int g, int b) { return floor_like(r, g, b) && (r + g + b) * 10 < brightest * 6; }), 50) << "no shadow beside the player";
	EXPECT_TRUE(matches_golden(rgba_to_image(shrunk(frame, 4)), "demo/level3d_first_frame.pam", 8));
	quit_through_pause(game);
}

// The recorded round (demo/level3d_chase.replay: up into the gem two cells
// north of the start, then still): after its fixed steps the player has
// taken the gem; the chaser, which starts behind a wall (the straight line
// to the player crosses it), has come closer along a trail that keeps off
// the walls, round the wall's end to where it sees the player (a chaser
// walking straight at the player would stand at the wall); every hazard is
// still on the floor inside the outer walls.
TEST_F(DemoGameTest, Level3DRecordedRound) {
	Level3DMap map;
	ASSERT_TRUE(map.load()) << "no demo/level3d.map";
	EngineProcess game;
	EngineWindow window;
	start_level3d(game, "res://level3d_chase.replay", &window);
	ASSERT_FALSE(HasFatalFailure());
	const std::string pickup = game.wait_for_line("gem taken (", EVENT_TIMEOUT_MS);
	EXPECT_EQ(pickup.rfind("gem taken (1) frame=", 0), 0u) << game.output();
	ASSERT_FALSE(game.wait_for_line("replay over", EVENT_TIMEOUT_MS).empty()) << game.output();
	xdotool("key p");
	const std::string line = game.wait_for_line("score=", EVENT_TIMEOUT_MS);
	const GameState s = parse_state(line);
	ASSERT_TRUE(s.valid) << line;
	EXPECT_EQ(s.score, 1) << line;
	EXPECT_EQ(s.screen, "round") << line;
	EXPECT_NE(line.find(" level=3d "), std::string::npos) << line;
	EXPECT_FALSE(has_error_line(game.output())) << game.output();

	float px, pz, cx, cz;
	ASSERT_TRUE(map.find('P', &px, &pz) && map.find('C', &cx, &cz));
	const float start_distance = std::hypot(px - cx, pz - cz);
	const int distance_cm = int_after(line, "chaser");
	ASSERT_GE(distance_cm, 0) << line;
	EXPECT_LT(distance_cm / 100.0f, start_distance - 1.0f) << line;
	const std::vector<std::pair<float, float>> trail = places_after(line, "trail");
	ASSERT_GE(trail.size(), 5u) << line;
	EXPECT_NEAR(trail[0].first, cx, 0.01f);
	EXPECT_NEAR(trail[0].second, cz, 0.01f);
	// The straight way from the chaser's start to the player's crosses a
	// wall; the trail, walked in steps of 5 cm, keeps its radius off them.
	auto sees = [&](float p_ax, float p_az, float p_bx, float p_bz) {
		for (int i = 0; i <= 100; i++) {
			if (map.wall_distance(p_ax + (p_bx - p_ax) * i / 100, p_az + (p_bz - p_az) * i / 100) == 0)
				return false;
		}
		return true;
	};
	EXPECT_FALSE(sees(cx, cz, px, pz)) << "the level no longer puts a wall between the chaser and the player";
	EXPECT_TRUE(sees(trail.back().first, trail.back().second, s.x / 100.0f, s.y / 100.0f)) << "the chaser has not come round the wall\n"
	                                                                                       << line;
	for (size_t i = 1; i < trail.size(); i++) {
		const float ax = trail[i - 1].first, az = trail[i - 1].second, bx = trail[i].first, bz = trail[i].second;
		const int steps = 1 + int(std::hypot(bx - ax, bz - az) / 0.05f);
		for (int k = 0; k <= steps; k++) {
			const float x = ax + (bx - ax) * k / steps, z = az + (bz - az) * k / steps;
			ASSERT_GT(map.wall_distance(x, z), CHASER_RADIUS - 0.05f) << "the chaser's trail meets a wall at " << x << "," << z << "\n"
			                                                          << line;
		}
	}
	const std::vector<std::pair<float, float>> hazards = places_after(line, "hazards");
	EXPECT_EQ(hazards.size(), 2u) << line;
	const float x_min = LEVEL3D_X0 + LEVEL3D_CELL, x_max = LEVEL3D_X0 + LEVEL3D_CELL * (map.rows[0].size() - 1);
	const float z_min = LEVEL3D_Z0 + LEVEL3D_CELL, z_max = LEVEL3D_Z0 + LEVEL3D_CELL * (map.rows.size() - 1);
	for (const auto &h : hazards) {
		EXPECT_TRUE(h.first > x_min && h.first < x_max && h.second > z_min && h.second < z_max) << "a hazard left the level: " << h.first << "," << h.second;
	}
	quit_through_pause(game);
}

// A lost round of the 3D level, then Return: the next round is played on a
// level as its scene has it, not on what is left of the last one (the game
// swaps in a level made ahead, outside the tree): the player back at its
// start, the chaser far from it again with its trail starting where the
// chaser starts, two hazards, the score at 0 beside the one lost round, and
// no error. The first round holds its first frame (the recording ends at
// once); Resume plays it on, the player standing still, until the chaser or
// a hazard ends it. Quitting then frees the levels kept outside the tree
// (the sanitizer's leak check sees any that is not).
TEST_F(DemoGameTest, Level3DNextRoundStartsOnAFreshLevel) {
	Level3DMap map;
	ASSERT_TRUE(map.load()) << "no demo/level3d.map";
	float px, pz, cx, cz;
	ASSERT_TRUE(map.find('P', &px, &pz) && map.find('C', &cx, &cz));
	EngineProcess game;
	EngineWindow window;
	start_level3d(game, "res://level3d_first_frame.replay", &window);
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_FALSE(game.wait_for_line("replay over", EVENT_TIMEOUT_MS).empty()) << game.output();
	xdotool("key Escape");
	ASSERT_EQ(state_now(game).screen, "paused") << game.output();
	xdotool("key Return");
	ASSERT_FALSE(game.wait_for_line("round over (0)", EVENT_TIMEOUT_MS).empty()) << game.output();
	xdotool("key Return");
	// Asked again until a fixed step of the new round has put the chaser's
	// start on its trail.
	std::string line;
	GameState s;
	for (int i = 0; i < 1000 && (i == 0 || (s.valid && s.frame == 0)); i++) {
		xdotool("key p");
		line = game.wait_for_line("score=", EVENT_TIMEOUT_MS);
		s = parse_state(line);
	}
	ASSERT_TRUE(s.valid) << line;
	EXPECT_EQ(s.screen, "round") << line;
	EXPECT_EQ(s.score, 0) << line;
	EXPECT_EQ(s.rounds, 1) << line;
	EXPECT_NEAR(s.x / 100.0f, px, 0.05f) << line;
	EXPECT_NEAR(s.y / 100.0f, pz, 0.05f) << line;
	const std::vector<std::pair<float, float>> trail = places_after(line, "trail");
	ASSERT_FALSE(trail.empty()) << line;
	EXPECT_NEAR(trail[0].first, cx, 0.01f) << line;
	EXPECT_NEAR(trail[0].second, cz, 0.01f) << line;
	// The last round ended with the chaser at the player; this one's chaser
	// has the width of the level to walk (a few steps of it walked so far).
	EXPECT_GT(int_after(line, "chaser") / 100.0f, std::hypot(px - cx, pz - cz) - 1.0f) << line;
	EXPECT_EQ(places_after(line, "hazards").size(), 2u) << line;
	EXPECT_FALSE(has_error_line(game.output())) << game.output();
	quit_through_pause(game);
}
