// Drawn frames of the text and list controls beside FLTK 1.3's widgets, both
// drawing real pixels on one X display (see drawn_frame_rig.h for what a
// frame includes on each side), 1280 x 720, the default theme on ours. Run
// under a display with, for example,
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench_scene --benchmark_filter=Drawn
// (without one a private Xvfb is started). Each pair is checked once to show
// the same content before it is timed, and skips with the reason if not.
//
// - The floor: an empty window's frame (ours: the clear, the swap and the
//   waits; FLTK: the window's background), and beside them the same window
//   cleared and swapped by a bare GL program, to tell what the engine adds
//   from what OpenGL on this display costs.
// - TextEdit with 100,000 lines of code and colouring (the keyword "var",
//   strings, "#" comments) beside Fl_Text_Editor with a style buffer of the
//   same four styles: the frame after set_text; a key typed at line 50,000
//   and the next frame; a full frame scrolled to the top, middle and bottom.
// - RichTextLabel with the 1 MB BBCode log, following its end, beside
//   Fl_Help_View with the same log as HTML: loading it and the first frame at
//   the bottom; a full frame at the bottom (FLTK's overlaps lines there, see
//   bench_drawn_frames_fltk.cpp).
// - RichTextLabel with 10,000 add_text calls, following, a frame after every
//   100, beside Fl_Text_Display with the same lines appended and the view
//   moved to the end before each frame; then a full frame at the bottom.
// - Tree of 10,000 items, flat and as one chain, beside Fl_Tree: a full frame
//   at the top and at the bottom; 1,000 Down keys from the root, each
//   followed by a frame.
// - ItemList of 10,000 items in one column beside Fl_Hold_Browser with its
//   rows given our pitch: a full frame at the top and at the bottom, the
//   item there selected.
// - A Panel of 240 Buttons (12 x 20, the default theme's textured boxes)
//   beside 240 Fl_Buttons with the GTK+ scheme's box in a flat group.
// - The floor under each full frame of ours ("Floor..."): the frame's GL
//   clears and draws recorded and replayed by a bare GL program (see
//   DrawnGlRecording), checked once to draw our picture; ours above it is
//   the engine's own work, and where the floor itself is above FLTK's frame
//   the GL fills cost more than the X server's.
// The draws and vertices GL was given (gl_draws, gl_vertices) stand beside
// our frames and their floors.

#include "bench/scene/gui/drawn_frame_rig.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/os/keyboard.h"
#include "scene/gui/button.h"
#include "scene/gui/item_list.h"
#include "scene/gui/panel.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/text_edit.h"
#include "scene/gui/tree.h"

std::string drawn_code_text(int p_lines);
std::string drawn_log_line(int p_index);
std::string drawn_bbcode_log(bool p_html, int *r_lines);

void drawn_fltk_empty_frame(benchmark::State &state);
void drawn_fltk_code_set_text(benchmark::State &state);
void drawn_fltk_code_keystroke(benchmark::State &state);
void drawn_fltk_code_scroll(benchmark::State &state, int p_top_line);
DrawnView drawn_fltk_code_view(int p_top_line);
std::string drawn_fltk_code_line_after_key();
void drawn_fltk_help_load_bottom(benchmark::State &state);
void drawn_fltk_help_frame_bottom(benchmark::State &state);
DrawnView drawn_fltk_help_view();
void drawn_fltk_log_append_follow(benchmark::State &state);
void drawn_fltk_log_frame_bottom(benchmark::State &state);
DrawnView drawn_fltk_log_view();
void drawn_fltk_tree_frame(benchmark::State &state, bool p_deep, bool p_bottom);
void drawn_fltk_tree_down_keys(benchmark::State &state, bool p_deep);
DrawnView drawn_fltk_tree_view(bool p_deep, bool p_bottom);
int drawn_fltk_tree_after_downs(bool p_deep, int p_steps);
void drawn_fltk_list_frame(benchmark::State &state, int p_pitch, bool p_bottom);
DrawnView drawn_fltk_list_view(int p_pitch, bool p_bottom);
void drawn_fltk_buttons_frame(benchmark::State &state);
int drawn_fltk_buttons_shown();

namespace {

const int DRAWN_W = 1280;
const int DRAWN_H = 720;
const int DRAWN_CODE_LINES = 100000;
const int DRAWN_LOG_LINES = 10000;
const int DRAWN_TREE_ITEMS = 10000;

// A pair's check, run once per process whichever of its two benchmarks runs
// first; the reason for a mismatch is kept for both.
struct DrawnCheck {
	bool done = false;
	std::string failure;

	template <class F>
	bool pass(benchmark::State &state, F p_check) {
		if (!done) {
			done = true;
			failure = drawn_frame_display_ready() ? p_check() : std::string("no X display");
		}
		if (!failure.empty()) {
			state.SkipWithError(failure.c_str());
			return false;
		}
		return true;
	}
};

std::string drawn_view_text(const DrawnView &p_view) {
	return "lines " + std::to_string(p_view.first) + " to " + std::to_string(p_view.last) + " of " + std::to_string(p_view.count);
}

std::string drawn_compare(const char *p_what, const DrawnView &p_ours, const DrawnView &p_fltk) {
	if (p_ours.first == p_fltk.first && p_ours.last == p_fltk.last && p_ours.count == p_fltk.count)
		return std::string();
	return std::string(p_what) + ": ours shows " + drawn_view_text(p_ours) + ", FLTK " + drawn_view_text(p_fltk);
}

InputEvent drawn_key(uint32_t p_scancode, uint32_t p_unicode) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.pressed = true;
	ev.key.scancode = p_scancode;
	ev.key.unicode = p_unicode;
	return ev;
}

// Opens our side for a benchmark, or skips it with the reason.
bool drawn_open(benchmark::State &state, DrawnScene &p_scene) {
	if (p_scene.open(DRAWN_W, DRAWN_H))
		return true;
	state.SkipWithError("no X display or OpenGL context");
	return false;
}

// A frame of ours, made by a scene's setup: what one timed iteration does.
typedef std::function<void()> DrawnFrame;

// Times p_frame, with the GL draws of an iteration beside the time.
void drawn_time_frames(benchmark::State &state, const DrawnFrame &p_frame) {
	p_frame();
	const DrawnGlCount before = drawn_frame_gl_count();
	for (auto _ : state)
		drawn_timed_frame(p_frame);
	drawn_frame_report_draws(state, before);
}

// The floor under a frame of ours: p_setup builds the scene and gives its
// frame, which is drawn, recorded once and closed; a bare GL program then
// replays the recorded clears and draws (see DrawnGlRecording) and is timed.
// The replay is checked to draw our picture: every channel of every pixel
// within 1 of ours (the formats the textures are read back in may round).
template <class S>
void drawn_floor(benchmark::State &state, S p_setup) {
	DrawnGlRecording *recording = nullptr;
	std::vector<unsigned char> ours, replayed;
	{
		DrawnScene scene;
		if (!drawn_open(state, scene))
			return;
		DrawnFrame frame = p_setup(scene);
		frame();
		frame();
		scene.read_back(&ours);
		recording = drawn_gl_record(frame);
		scene.read_back(nullptr);
	}
	if (!recording) {
		state.SkipWithError("the frame could not be recorded");
		return;
	}
	{
		DrawnGlReplay replay;
		if (replay.open(DRAWN_W, DRAWN_H, recording)) {
			replay.frame(&replayed);
			size_t differ = 0;
			for (size_t i = 0; i < ours.size() && i < replayed.size(); i++)
				differ += std::abs(int(ours[i]) - int(replayed[i])) > 1;
			if (ours.size() != replayed.size() || differ) {
				const std::string failure = "the replay differs from our picture in " + std::to_string(differ) + " channels";
				state.SkipWithError(failure.c_str());
			} else {
				drawn_time_frames(state, [&replay] { replay.frame(); });
			}
		} else {
			state.SkipWithError("no X display or OpenGL context");
		}
	}
	drawn_gl_recording_free(recording);
}

// [SECTION] the floor: an empty window

void drawn_empty_frame(benchmark::State &state) {
	DrawnScene scene;
	if (!drawn_open(state, scene))
		return;
	scene.frame();
	for (auto _ : state) {
		scene.root()->update();
		scene.frame();
	}
}

void drawn_bare_gl_frame(benchmark::State &state) {
	DrawnBareGlWindow window;
	if (!window.open(DRAWN_W, DRAWN_H)) {
		state.SkipWithError("no X display or OpenGL context");
		return;
	}
	window.frame();
	for (auto _ : state)
		window.frame();
}

// [SECTION] TextEdit and Fl_Text_Editor

TextEdit *drawn_code_edit(DrawnScene &p_scene) {
	TextEdit *edit = memnew(TextEdit);
	p_scene.root()->add_child(edit);
	edit->set_size(Size2(DRAWN_W, DRAWN_H));
	edit->set_syntax_coloring(true);
	edit->add_keyword_color("var", Color(1, 0.5, 0));
	edit->add_color_region("\"", "\"", Color(0.5, 1, 0.5));
	edit->add_color_region("#", "", Color(0.5, 0.5, 0.5));
	return edit;
}

String drawn_code_string() {
	return String::utf8(drawn_code_text(DRAWN_CODE_LINES).c_str());
}

// The first line in view at the top, middle and bottom.
int drawn_code_top(int p_where, int p_visible_rows) {
	return p_where * (DRAWN_CODE_LINES - p_visible_rows) / 2;
}

DrawnView drawn_code_view(TextEdit *p_edit) {
	DrawnView v;
	v.first = p_edit->get_v_scroll();
	v.last = v.first + p_edit->get_visible_rows() - 1;
	v.count = p_edit->get_line_count();
	return v;
}

DrawnCheck drawn_code_check;
int drawn_code_rows = 0; // rows in view, found by the check

// The same lines in view at the top, middle and bottom, and the same line
// after a key typed at line 50,000.
std::string drawn_code_compare() {
	DrawnScene scene;
	if (!scene.open(DRAWN_W, DRAWN_H))
		return "no OpenGL context";
	TextEdit *edit = drawn_code_edit(scene);
	edit->set_text(drawn_code_string());
	scene.frame();
	drawn_code_rows = edit->get_visible_rows();
	for (int where = 0; where < 3; where++) {
		edit->set_v_scroll(drawn_code_top(where, edit->get_visible_rows()));
		scene.frame();
		const DrawnView ours = drawn_code_view(edit);
		const std::string failure = drawn_compare("TextEdit", ours, drawn_fltk_code_view(ours.first));
		if (!failure.empty())
			return failure;
	}
	edit->cursor_set_line(DRAWN_CODE_LINES / 2);
	edit->cursor_set_column(10);
	edit->_input_event(drawn_key(KEY_X, 'x'));
	scene.frame();
	const std::string ours = edit->get_line(DRAWN_CODE_LINES / 2).utf8().get_data();
	const std::string fltk = drawn_fltk_code_line_after_key();
	if (ours != fltk)
		return "after a key at line 50,000 ours has \"" + ours + "\", FLTK \"" + fltk + "\"";
	return std::string();
}

void drawn_text_edit_set_text(benchmark::State &state) {
	if (!drawn_code_check.pass(state, drawn_code_compare))
		return;
	DrawnScene scene;
	if (!drawn_open(state, scene))
		return;
	TextEdit *edit = drawn_code_edit(scene);
	const String text = drawn_code_string();
	for (auto _ : state) {
		edit->set_text(text);
		scene.frame();
	}
}

void drawn_text_edit_keystroke(benchmark::State &state) {
	if (!drawn_code_check.pass(state, drawn_code_compare))
		return;
	DrawnScene scene;
	if (!drawn_open(state, scene))
		return;
	TextEdit *edit = drawn_code_edit(scene);
	edit->set_text(drawn_code_string());
	scene.frame();
	edit->cursor_set_line(DRAWN_CODE_LINES / 2);
	edit->cursor_set_column(10);
	scene.frame();
	const InputEvent key = drawn_key(KEY_X, 'x');
	for (auto _ : state) {
		edit->_input_event(key);
		scene.frame();
	}
}

// The code scrolled to the top, middle or bottom, drawn in full.
DrawnFrame drawn_text_edit_at(DrawnScene &p_scene, int p_where) {
	TextEdit *edit = drawn_code_edit(p_scene);
	edit->set_text(drawn_code_string());
	p_scene.frame();
	const int top = drawn_code_top(p_where, edit->get_visible_rows());
	return [&p_scene, edit, top] {
		edit->set_v_scroll(top);
		edit->update();
		p_scene.frame();
	};
}

void drawn_text_edit_scroll(benchmark::State &state, int p_where) {
	if (!drawn_code_check.pass(state, drawn_code_compare))
		return;
	DrawnScene scene;
	if (!drawn_open(state, scene))
		return;
	drawn_time_frames(state, drawn_text_edit_at(scene, p_where));
}

void floor_text_edit_scroll(benchmark::State &state, int p_where) {
	if (drawn_code_check.pass(state, drawn_code_compare))
		drawn_floor(state, [p_where](DrawnScene &p_scene) { return drawn_text_edit_at(p_scene, p_where); });
}

void pair_fltk_text_editor_set_text(benchmark::State &state) {
	if (drawn_code_check.pass(state, drawn_code_compare))
		drawn_fltk_code_set_text(state);
}

void pair_fltk_text_editor_keystroke(benchmark::State &state) {
	if (drawn_code_check.pass(state, drawn_code_compare))
		drawn_fltk_code_keystroke(state);
}

void pair_fltk_text_editor_scroll(benchmark::State &state, int p_where) {
	if (!drawn_code_check.pass(state, drawn_code_compare))
		return;
	drawn_fltk_code_scroll(state, drawn_code_top(p_where, drawn_code_rows));
}

// [SECTION] RichTextLabel, Fl_Help_View and Fl_Text_Display

RichTextLabel *drawn_log_label(DrawnScene &p_scene) {
	RichTextLabel *label = memnew(RichTextLabel);
	p_scene.root()->add_child(label);
	label->set_size(Size2(DRAWN_W, DRAWN_H));
	label->set_scroll_follow(true);
	return label;
}

// The log's last line is in view when the bar is at its end.
DrawnView drawn_log_view(RichTextLabel *p_label, int p_lines) {
	DrawnView v;
	v.count = p_lines;
	const ScrollBar *bar = p_label->get_v_scroll();
	v.last = bar->get_val() + bar->get_page() >= bar->get_max() ? p_lines - 1 : -1;
	return v;
}

DrawnCheck drawn_help_check;

std::string drawn_help_compare() {
	DrawnScene scene;
	if (!scene.open(DRAWN_W, DRAWN_H))
		return "no OpenGL context";
	RichTextLabel *label = drawn_log_label(scene);
	int lines = 0;
	label->parse_bbcode(String::utf8(drawn_bbcode_log(false, &lines).c_str()));
	scene.frame();
	// The text ends with a line break, which opens one more, empty line.
	if (label->get_line_count() != lines + 1)
		return "RichTextLabel made " + std::to_string(label->get_line_count()) + " lines of " + std::to_string(lines);
	return drawn_compare("RichTextLabel", drawn_log_view(label, lines), drawn_fltk_help_view());
}

void drawn_rich_text_load_bottom(benchmark::State &state) {
	if (!drawn_help_check.pass(state, drawn_help_compare))
		return;
	DrawnScene scene;
	if (!drawn_open(state, scene))
		return;
	RichTextLabel *label = drawn_log_label(scene);
	const std::string log = drawn_bbcode_log(false, nullptr);
	const String text = String::utf8(log.c_str());
	for (auto _ : state) {
		label->parse_bbcode(text);
		scene.frame();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * log.size());
}

void drawn_rich_text_frame_bottom(benchmark::State &state) {
	if (!drawn_help_check.pass(state, drawn_help_compare))
		return;
	DrawnScene scene;
	if (!drawn_open(state, scene))
		return;
	RichTextLabel *label = drawn_log_label(scene);
	label->parse_bbcode(String::utf8(drawn_bbcode_log(false, nullptr).c_str()));
	scene.frame();
	for (auto _ : state) {
		label->update();
		scene.frame();
	}
}

void pair_fltk_help_view_load_bottom(benchmark::State &state) {
	if (drawn_help_check.pass(state, drawn_help_compare))
		drawn_fltk_help_load_bottom(state);
}

void pair_fltk_help_view_frame_bottom(benchmark::State &state) {
	if (drawn_help_check.pass(state, drawn_help_compare))
		drawn_fltk_help_frame_bottom(state);
}

// 10,000 add_text calls, a frame after every 100.
void drawn_log_fill(DrawnScene &p_scene, RichTextLabel *p_label) {
	p_label->clear();
	for (int i = 0; i < DRAWN_LOG_LINES; i++) {
		p_label->add_text(String::utf8(drawn_log_line(i).c_str()));
		if (i % 100 == 99)
			p_scene.frame();
	}
}

DrawnCheck drawn_log_check;

// Both end in view at the last log line (and the empty line after it).
std::string drawn_log_compare() {
	DrawnScene scene;
	if (!scene.open(DRAWN_W, DRAWN_H))
		return "no OpenGL context";
	RichTextLabel *label = drawn_log_label(scene);
	drawn_log_fill(scene, label);
	const DrawnView fltk = drawn_fltk_log_view();
	DrawnView ours = drawn_log_view(label, label->get_line_count());
	if (ours.last != ours.count - 1 || fltk.last < fltk.count - 1 || ours.count != fltk.count)
		return drawn_compare("RichTextLabel log", ours, fltk);
	return std::string();
}

void drawn_rich_text_add_text_follow(benchmark::State &state) {
	if (!drawn_log_check.pass(state, drawn_log_compare))
		return;
	DrawnScene scene;
	if (!drawn_open(state, scene))
		return;
	RichTextLabel *label = drawn_log_label(scene);
	for (auto _ : state)
		drawn_log_fill(scene, label);
}

void drawn_rich_text_log_frame_bottom(benchmark::State &state) {
	if (!drawn_log_check.pass(state, drawn_log_compare))
		return;
	DrawnScene scene;
	if (!drawn_open(state, scene))
		return;
	RichTextLabel *label = drawn_log_label(scene);
	drawn_log_fill(scene, label);
	for (auto _ : state) {
		label->update();
		scene.frame();
	}
}

void pair_fltk_log_append_follow(benchmark::State &state) {
	if (drawn_log_check.pass(state, drawn_log_compare))
		drawn_fltk_log_append_follow(state);
}

void pair_fltk_log_frame_bottom(benchmark::State &state) {
	if (drawn_log_check.pass(state, drawn_log_compare))
		drawn_fltk_log_frame_bottom(state);
}

// [SECTION] Tree and Fl_Tree

// Labelled by index in shown order: the root "-1", then 0 to 9,999.
Tree *drawn_tree(DrawnScene &p_scene, bool p_deep) {
	Tree *tree = memnew(Tree);
	p_scene.root()->add_child(tree);
	tree->set_size(Size2(DRAWN_W, DRAWN_H));
	TreeItem *parent = tree->create_item();
	parent->set_text(0, "-1");
	for (int i = 0; i < DRAWN_TREE_ITEMS; i++) {
		TreeItem *it = tree->create_item(parent);
		it->set_text(0, itos(i));
		if (p_deep)
			parent = it;
	}
	return tree;
}

// The root (at the top) or the last item (at the bottom) selected and
// scrolled into view, then drawn. The scroll bars get their range when the
// tree is drawn, so a frame comes first: before it, the bar keeps a new
// range's limit (100) and the view would stop there. (A new tree's bar also
// stands at 1, the value every range starts with, so even the top needs the
// scroll.)
void drawn_tree_at(DrawnScene &p_scene, Tree *p_tree, bool p_bottom) {
	p_scene.frame();
	TreeItem *item = p_tree->get_root();
	while (p_bottom && item->get_next_visible())
		item = item->get_next_visible();
	item->select(0);
	p_tree->ensure_cursor_is_visible();
	p_scene.frame();
}

// Rows in view, whole or cut by an edge (as FLTK's displayed() counts them);
// every row has the root's height.
DrawnView drawn_tree_view(Tree *p_tree) {
	DrawnView v;
	v.count = DRAWN_TREE_ITEMS + 1;
	const int pitch = int(p_tree->get_item_rect(p_tree->get_root(), -1).size.y) + p_tree->get_constant("vseparation");
	float bar = 0;
	for (int i = 0; i < p_tree->get_child_count(); i++) {
		const HScrollBar *h = p_tree->get_child(i)->cast_to<HScrollBar>();
		if (h && h->is_visible())
			bar = h->get_combined_minimum_size().height;
	}
	// The rows go inside the background box's margins.
	const float top = p_tree->get_scroll().y;
	const float bottom = top + p_tree->get_size().height - bar - p_tree->get_stylebox("bg")->get_minimum_size().height;
	int ofs = p_tree->get_item_offset(p_tree->get_root());
	int index = -1;
	bool any = false;
	for (TreeItem *it = p_tree->get_root(); it; it = it->get_next_visible(), ofs += pitch, index++) {
		if (ofs + pitch > top && ofs < bottom) {
			if (!any)
				v.first = index;
			any = true;
			v.last = index;
		}
	}
	return v;
}

int drawn_tree_downs(DrawnScene &p_scene, Tree *p_tree, int p_steps, bool p_frames) {
	const InputEvent down = drawn_key(KEY_DOWN, 0);
	for (int i = 0; i < p_steps; i++) {
		p_tree->_input_event(down);
		if (p_frames)
			p_scene.frame();
	}
	p_scene.frame();
	return p_tree->get_selected() ? p_tree->get_selected()->get_text(0).to_int() : -2;
}

DrawnCheck drawn_tree_checks[2];

// The root first in view at the top, the last item last in view at the
// bottom, and the same item selected after 1,000 Down keys.
std::string drawn_tree_compare(bool p_deep) {
	DrawnScene scene;
	if (!scene.open(DRAWN_W, DRAWN_H))
		return "no OpenGL context";
	Tree *tree = drawn_tree(scene, p_deep);
	drawn_tree_at(scene, tree, false);
	const DrawnView top = drawn_tree_view(tree), fltk_top = drawn_fltk_tree_view(p_deep, false);
	if (top.first != -1 || fltk_top.first != -1 || top.last != fltk_top.last)
		return drawn_compare("Tree at the top", top, fltk_top);
	const int ours = drawn_tree_downs(scene, tree, 1000, false);
	const int fltk = drawn_fltk_tree_after_downs(p_deep, 1000);
	if (ours != fltk)
		return "after 1,000 Down keys ours selects " + std::to_string(ours) + ", FLTK " + std::to_string(fltk);
	drawn_tree_at(scene, tree, true);
	const DrawnView bottom = drawn_tree_view(tree), fltk_bottom = drawn_fltk_tree_view(p_deep, true);
	if (bottom.last != DRAWN_TREE_ITEMS - 1 || fltk_bottom.last != DRAWN_TREE_ITEMS - 1 || bottom.first != fltk_bottom.first)
		return drawn_compare("Tree at the bottom", bottom, fltk_bottom);
	return std::string();
}

bool drawn_tree_check(benchmark::State &state, bool p_deep) {
	return drawn_tree_checks[p_deep].pass(state, [p_deep] { return drawn_tree_compare(p_deep); });
}

DrawnFrame drawn_tree_frame_at(DrawnScene &p_scene, bool p_deep, bool p_bottom) {
	Tree *tree = drawn_tree(p_scene, p_deep);
	drawn_tree_at(p_scene, tree, p_bottom);
	return [&p_scene, tree] {
		tree->update();
		p_scene.frame();
	};
}

void drawn_tree_frame(benchmark::State &state, bool p_deep, bool p_bottom) {
	if (!drawn_tree_check(state, p_deep))
		return;
	DrawnScene scene;
	if (!drawn_open(state, scene))
		return;
	drawn_time_frames(state, drawn_tree_frame_at(scene, p_deep, p_bottom));
}

void floor_tree_frame(benchmark::State &state, bool p_deep, bool p_bottom) {
	if (drawn_tree_check(state, p_deep))
		drawn_floor(state, [p_deep, p_bottom](DrawnScene &p_scene) { return drawn_tree_frame_at(p_scene, p_deep, p_bottom); });
}

void drawn_tree_down_keys(benchmark::State &state, bool p_deep) {
	if (!drawn_tree_check(state, p_deep))
		return;
	DrawnScene scene;
	if (!drawn_open(state, scene))
		return;
	Tree *tree = drawn_tree(scene, p_deep);
	for (auto _ : state) {
		state.PauseTiming();
		drawn_tree_at(scene, tree, false);
		state.ResumeTiming();
		benchmark::DoNotOptimize(drawn_tree_downs(scene, tree, 1000, true));
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}

void pair_fltk_tree_frame(benchmark::State &state, bool p_deep, bool p_bottom) {
	if (drawn_tree_check(state, p_deep))
		drawn_fltk_tree_frame(state, p_deep, p_bottom);
}

void pair_fltk_tree_down_keys(benchmark::State &state, bool p_deep) {
	if (drawn_tree_check(state, p_deep))
		drawn_fltk_tree_down_keys(state, p_deep);
}

// [SECTION] ItemList and Fl_Hold_Browser

const int DRAWN_LIST_ITEMS = 10000;

// Items "item 0" to "item 9999" in one column, the first (at the top) or
// the last (at the bottom) selected and scrolled into view, then drawn.
ItemList *drawn_list(DrawnScene &p_scene, bool p_bottom) {
	ItemList *list = memnew(ItemList);
	p_scene.root()->add_child(list);
	list->set_size(Size2(DRAWN_W, DRAWN_H));
	list->set_max_columns(1);
	for (int i = 0; i < DRAWN_LIST_ITEMS; i++)
		list->add_item("item " + itos(i));
	const int current = p_bottom ? DRAWN_LIST_ITEMS - 1 : 0;
	list->select(current);
	list->set_current(current);
	list->grab_focus();
	p_scene.frame();
	list->ensure_current_is_visible();
	p_scene.frame();
	return list;
}

// The distance from one row's top to the next.
int drawn_list_pitch(ItemList *p_list) {
	return int(p_list->get_item_layout_rect(1).pos.y - p_list->get_item_layout_rect(0).pos.y);
}

// Rows in view, whole or cut by an edge.
DrawnView drawn_list_view(ItemList *p_list) {
	DrawnView v;
	v.count = p_list->get_item_count();
	const float top = p_list->get_v_scroll()->get_val();
	const float bottom = top + p_list->get_size().height - p_list->get_stylebox("bg")->get_minimum_size().height;
	for (int i = 0; i < v.count; i++) {
		const Rect2 r = p_list->get_item_layout_rect(i);
		if (r.pos.y + r.size.height > top && r.pos.y < bottom) {
			if (v.first < 0)
				v.first = i;
			v.last = i;
		}
	}
	return v;
}

DrawnCheck drawn_list_check;
int drawn_list_row_pitch = 0; // found by the check

// FLTK's rows are given our pitch; both show the same rows at the top and at
// the bottom.
std::string drawn_list_compare() {
	DrawnScene scene;
	if (!scene.open(DRAWN_W, DRAWN_H))
		return "no OpenGL context";
	for (bool bottom : { false, true }) {
		ItemList *list = drawn_list(scene, bottom);
		drawn_list_row_pitch = drawn_list_pitch(list);
		const std::string failure = drawn_compare(bottom ? "ItemList at the bottom" : "ItemList at the top", drawn_list_view(list), drawn_fltk_list_view(drawn_list_row_pitch, bottom));
		memdelete(list);
		if (!failure.empty())
			return failure;
	}
	return std::string();
}

DrawnFrame drawn_list_frame_at(DrawnScene &p_scene, bool p_bottom) {
	ItemList *list = drawn_list(p_scene, p_bottom);
	return [&p_scene, list] {
		list->update();
		p_scene.frame();
	};
}

void drawn_list_frame(benchmark::State &state, bool p_bottom) {
	if (!drawn_list_check.pass(state, drawn_list_compare))
		return;
	DrawnScene scene;
	if (!drawn_open(state, scene))
		return;
	drawn_time_frames(state, drawn_list_frame_at(scene, p_bottom));
}

void floor_list_frame(benchmark::State &state, bool p_bottom) {
	if (drawn_list_check.pass(state, drawn_list_compare))
		drawn_floor(state, [p_bottom](DrawnScene &p_scene) { return drawn_list_frame_at(p_scene, p_bottom); });
}

void pair_fltk_list_frame(benchmark::State &state, bool p_bottom) {
	if (drawn_list_check.pass(state, drawn_list_compare))
		drawn_fltk_list_frame(state, drawn_list_row_pitch, p_bottom);
}

// [SECTION] a themed panel of buttons, and Fl_Buttons

const int DRAWN_BUTTON_COLUMNS = 12;
const int DRAWN_BUTTON_ROWS = 20;
const int DRAWN_BUTTON_W = 100;
const int DRAWN_BUTTON_H = 30;

// A Panel over the window with the default theme's style box, and a grid of
// labelled Buttons (the theme's textured style boxes) inside it, 6 px apart.
Panel *drawn_button_panel(DrawnScene &p_scene) {
	Panel *panel = memnew(Panel);
	p_scene.root()->add_child(panel);
	panel->set_size(Size2(DRAWN_W, DRAWN_H));
	for (int r = 0; r < DRAWN_BUTTON_ROWS; r++) {
		for (int c = 0; c < DRAWN_BUTTON_COLUMNS; c++) {
			Button *b = memnew(Button);
			panel->add_child(b);
			b->set_text("Button " + itos(r * DRAWN_BUTTON_COLUMNS + c));
			b->set_pos(Point2(8 + c * (DRAWN_BUTTON_W + 6), 8 + r * (DRAWN_BUTTON_H + 5)));
			b->set_size(Size2(DRAWN_BUTTON_W, DRAWN_BUTTON_H));
		}
	}
	return panel;
}

// Buttons wholly inside the window.
int drawn_buttons_shown(Panel *p_panel) {
	int shown = 0;
	for (int i = 0; i < p_panel->get_child_count(); i++) {
		const Button *b = p_panel->get_child(i)->cast_to<Button>();
		if (b && Rect2(0, 0, DRAWN_W, DRAWN_H).encloses(b->get_global_rect()))
			shown++;
	}
	return shown;
}

DrawnCheck drawn_buttons_check;

std::string drawn_buttons_compare() {
	DrawnScene scene;
	if (!scene.open(DRAWN_W, DRAWN_H))
		return "no OpenGL context";
	Panel *panel = drawn_button_panel(scene);
	scene.frame();
	const int ours = drawn_buttons_shown(panel), fltk = drawn_fltk_buttons_shown();
	if (ours != DRAWN_BUTTON_ROWS * DRAWN_BUTTON_COLUMNS || ours != fltk)
		return "ours shows " + std::to_string(ours) + " buttons, FLTK " + std::to_string(fltk);
	return std::string();
}

DrawnFrame drawn_buttons_frame_at(DrawnScene &p_scene) {
	Panel *panel = drawn_button_panel(p_scene);
	p_scene.frame();
	return [&p_scene, panel] {
		panel->update();
		for (int i = 0; i < panel->get_child_count(); i++)
			panel->get_child(i)->cast_to<Control>()->update();
		p_scene.frame();
	};
}

void drawn_buttons_frame(benchmark::State &state) {
	if (!drawn_buttons_check.pass(state, drawn_buttons_compare))
		return;
	DrawnScene scene;
	if (!drawn_open(state, scene))
		return;
	drawn_time_frames(state, drawn_buttons_frame_at(scene));
}

void floor_buttons_frame(benchmark::State &state) {
	if (drawn_buttons_check.pass(state, drawn_buttons_compare))
		drawn_floor(state, [](DrawnScene &p_scene) { return drawn_buttons_frame_at(p_scene); });
}

void pair_fltk_buttons_frame(benchmark::State &state) {
	if (drawn_buttons_check.pass(state, drawn_buttons_compare))
		drawn_fltk_buttons_frame(state);
}

} // namespace

// Ours first, FLTK's next, pair by pair. Wall-clock time: the X server's work
// happens in its own process.
BENCHMARK(drawn_empty_frame)->Name("Drawn/Empty/Frame")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(drawn_fltk_empty_frame)->Name("Drawn/FltkEmpty/Frame")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(drawn_bare_gl_frame)->Name("Drawn/BareGlEmpty/Frame")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(drawn_text_edit_set_text)->Name("Drawn/TextEdit/SetText")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pair_fltk_text_editor_set_text)->Name("Drawn/FltkTextEditor/SetText")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(drawn_text_edit_keystroke)->Name("Drawn/TextEdit/KeyAtLine50000")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(pair_fltk_text_editor_keystroke)->Name("Drawn/FltkTextEditor/KeyAtLine50000")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawn_text_edit_scroll, top, 0)->Name("Drawn/TextEdit/Frame/top")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pair_fltk_text_editor_scroll, top, 0)->Name("Drawn/FltkTextEditor/Frame/top")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(floor_text_edit_scroll, top, 0)->Name("Drawn/FloorTextEdit/Frame/top")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawn_text_edit_scroll, middle, 1)->Name("Drawn/TextEdit/Frame/middle")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pair_fltk_text_editor_scroll, middle, 1)->Name("Drawn/FltkTextEditor/Frame/middle")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(floor_text_edit_scroll, middle, 1)->Name("Drawn/FloorTextEdit/Frame/middle")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawn_text_edit_scroll, bottom, 2)->Name("Drawn/TextEdit/Frame/bottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pair_fltk_text_editor_scroll, bottom, 2)->Name("Drawn/FltkTextEditor/Frame/bottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(floor_text_edit_scroll, bottom, 2)->Name("Drawn/FloorTextEdit/Frame/bottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(drawn_rich_text_load_bottom)->Name("Drawn/RichTextLabel/Log1MB/LoadAtBottom")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pair_fltk_help_view_load_bottom)->Name("Drawn/FltkHelpView/Log1MB/LoadAtBottom")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(drawn_rich_text_frame_bottom)->Name("Drawn/RichTextLabel/Log1MB/FrameAtBottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(pair_fltk_help_view_frame_bottom)->Name("Drawn/FltkHelpView/Log1MB/FrameAtBottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(drawn_rich_text_add_text_follow)->Name("Drawn/RichTextLabel/AddText10kFollow")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pair_fltk_log_append_follow)->Name("Drawn/FltkTextDisplay/Append10kFollow")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(drawn_rich_text_log_frame_bottom)->Name("Drawn/RichTextLabel/Log10k/FrameAtBottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(pair_fltk_log_frame_bottom)->Name("Drawn/FltkTextDisplay/Log10k/FrameAtBottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawn_tree_frame, flat_top, false, false)->Name("Drawn/Tree/Frame/flat_top")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pair_fltk_tree_frame, flat_top, false, false)->Name("Drawn/FltkTree/Frame/flat_top")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(floor_tree_frame, flat_top, false, false)->Name("Drawn/FloorTree/Frame/flat_top")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawn_tree_frame, flat_bottom, false, true)->Name("Drawn/Tree/Frame/flat_bottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pair_fltk_tree_frame, flat_bottom, false, true)->Name("Drawn/FltkTree/Frame/flat_bottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(floor_tree_frame, flat_bottom, false, true)->Name("Drawn/FloorTree/Frame/flat_bottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawn_tree_frame, deep_top, true, false)->Name("Drawn/Tree/Frame/deep_top")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pair_fltk_tree_frame, deep_top, true, false)->Name("Drawn/FltkTree/Frame/deep_top")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(floor_tree_frame, deep_top, true, false)->Name("Drawn/FloorTree/Frame/deep_top")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawn_tree_frame, deep_bottom, true, true)->Name("Drawn/Tree/Frame/deep_bottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pair_fltk_tree_frame, deep_bottom, true, true)->Name("Drawn/FltkTree/Frame/deep_bottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(floor_tree_frame, deep_bottom, true, true)->Name("Drawn/FloorTree/Frame/deep_bottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawn_tree_down_keys, flat, false)->Name("Drawn/Tree/Down1000/flat")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pair_fltk_tree_down_keys, flat, false)->Name("Drawn/FltkTree/Down1000/flat")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(drawn_tree_down_keys, deep, true)->Name("Drawn/Tree/Down1000/deep")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pair_fltk_tree_down_keys, deep, true)->Name("Drawn/FltkTree/Down1000/deep")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(drawn_list_frame, top, false)->Name("Drawn/ItemList/Frame/top")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pair_fltk_list_frame, top, false)->Name("Drawn/FltkHoldBrowser/Frame/top")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(floor_list_frame, top, false)->Name("Drawn/FloorItemList/Frame/top")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawn_list_frame, bottom, true)->Name("Drawn/ItemList/Frame/bottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pair_fltk_list_frame, bottom, true)->Name("Drawn/FltkHoldBrowser/Frame/bottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(floor_list_frame, bottom, true)->Name("Drawn/FloorItemList/Frame/bottom")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(drawn_buttons_frame)->Name("Drawn/ButtonPanel/Frame")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(pair_fltk_buttons_frame)->Name("Drawn/FltkButtons/Frame")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(floor_buttons_frame)->Name("Drawn/FloorButtonPanel/Frame")->UseRealTime()->Unit(benchmark::kMicrosecond);
