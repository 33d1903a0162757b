// FLTK's side of the drawn-frame benchmarks (bench_drawn_frames.cpp), in a
// file of its own: FLTK's headers bring X11's names, which clash with the
// engine's, so this file includes nothing of the engine and stays out of the
// unity batches. The content generators are here too (standard library only),
// so both sides draw the same bytes.
//
// - Fl_Text_Editor with a style buffer: four styles (plain, the keyword
//   "var", strings, "#" comments), restyled line by line from the buffer's
//   modify callback, the way an FLTK program colours code.
// - Fl_Help_View with the BBCode log turned into HTML (b, i, font color, a).
// - Fl_Text_Display following a log that grows by appends.
// - Fl_Tree of 10,000 items, flat or one chain, moved by the Down key.

#include "bench/scene/gui/drawn_frame_rig.h"

#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/Fl_Tree.H>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// [SECTION] the content both sides show

std::string drawn_code_text(int p_lines) {
	std::string s;
	for (int i = 0; i < p_lines; i++)
		s += "\tvar value_" + std::to_string(i) + " = compute(\"text\", " + std::to_string(i % 97) + ") # note\n";
	return s;
}

std::string drawn_log_line(int p_index) {
	return "line " + std::to_string(p_index) + " of the log\n";
}

// About 1 MB of log lines with a few tags each; as HTML, the same lines with
// the tags turned into their HTML forms and a <br> per line.
std::string drawn_bbcode_log(bool p_html, int *r_lines) {
	std::string s;
	size_t bbcode_size = 0;
	int i = 0;
	for (; bbcode_size < 1000000; i++) {
		const std::string t = std::to_string(i), ms = std::to_string(i % 1000), host = std::to_string(i % 17);
		const std::string bb = "[b]INFO[/b] [color=teal]t=" + t + "[/color] request served in [i]" + ms + " ms[/i] from [url=host]host " + host + "[/url]\n";
		bbcode_size += bb.size();
		if (p_html)
			s += "<b>INFO</b> <font color=\"#008080\">t=" + t + "</font> request served in <i>" + ms + " ms</i> from <a href=\"host\">host " + host + "</a><br>\n";
		else
			s += bb;
	}
	if (r_lines)
		*r_lines = i;
	return s;
}

namespace {

const int W = 1280;
const int H = 720;
// DejaVu Sans at this size through Xft fits as many lines in the text
// widgets as our TextEdit's rows (the default font's 13 px plus 4 px of
// spacing); each pair checks that both show the same lines.
const int TEXT_SIZE = 14;

// [SECTION] an empty window

} // namespace

void drawn_fltk_empty_frame(benchmark::State &state) {
	DrawnFltkWindow fl;
	if (!fl.open(W, H)) {
		state.SkipWithError("no display");
		return;
	}
	fl.show();
	for (auto _ : state) {
		fl.window()->redraw();
		fl.frame();
	}
}

namespace {

// [SECTION] Fl_Text_Editor with a style buffer

// A text display or editor that tells which lines it shows.
template <class Base>
class Viewed : public Base {
public:
	Viewed(int p_x, int p_y, int p_w, int p_h)
	    : Base(p_x, p_y, p_w, p_h) {}
	DrawnView view() const {
		DrawnView v;
		v.first = this->mTopLineNum - 1;
		v.last = v.first + this->mNVisibleLines - 1;
		v.count = this->mNBufferLines + 1;
		return v;
	}
};
typedef Viewed<Fl_Text_Editor> ViewEditor;
typedef Viewed<Fl_Text_Display> ViewDisplay;

const Fl_Text_Display::Style_Table_Entry CODE_STYLES[] = {
	{ FL_BLACK, FL_HELVETICA, TEXT_SIZE, 0 },      // A: plain
	{ FL_DARK_RED, FL_HELVETICA, TEXT_SIZE, 0 },   // B: keyword
	{ FL_DARK_GREEN, FL_HELVETICA, TEXT_SIZE, 0 }, // C: string
	{ FL_DARK3, FL_HELVETICA, TEXT_SIZE, 0 },      // D: comment
};

void style_code(const char *p_text, int p_length, char *r_style) {
	int i = 0;
	while (i < p_length) {
		const char c = p_text[i];
		if (c == '#') {
			while (i < p_length && p_text[i] != '\n')
				r_style[i++] = 'D';
		} else if (c == '"') {
			r_style[i++] = 'C';
			while (i < p_length && p_text[i] != '"' && p_text[i] != '\n')
				r_style[i++] = 'C';
			if (i < p_length && p_text[i] == '"')
				r_style[i++] = 'C';
		} else if (isalpha((unsigned char)c) || c == '_') {
			const int start = i;
			while (i < p_length && (isalnum((unsigned char)p_text[i]) || p_text[i] == '_'))
				i++;
			const char style = (i - start == 3 && strncmp(p_text + start, "var", 3) == 0) ? 'B' : 'A';
			memset(r_style + start, style, i - start);
		} else {
			r_style[i++] = 'A';
		}
	}
}

struct CodePane {
	Fl_Text_Buffer text, style; // outlive the editor, which the window frees
	DrawnFltkWindow fl;
	ViewEditor *editor = nullptr;

	// Keeps the style buffer in step and restyles the lines an edit touched.
	static void restyle(int p_pos, int p_inserted, int p_deleted, int, const char *, void *p_pane) {
		CodePane *pane = static_cast<CodePane *>(p_pane);
		if (p_inserted == 0 && p_deleted == 0)
			return;
		if (p_deleted > 0)
			pane->style.remove(p_pos, p_pos + p_deleted);
		if (p_inserted > 0) {
			const std::string placeholder(p_inserted, 'A');
			pane->style.insert(p_pos, placeholder.c_str());
		}
		const int start = pane->text.line_start(p_pos);
		const int end = pane->text.line_end(p_pos + p_inserted);
		char *range = pane->text.text_range(start, end);
		std::string styles(end - start, 'A');
		style_code(range, end - start, &styles[0]);
		free(range);
		pane->style.replace(start, end, styles.c_str());
		pane->editor->redisplay_range(start, end);
	}

	bool open() {
		if (!fl.open(W, H))
			return false;
		editor = new ViewEditor(0, 0, W, H);
		editor->textfont(FL_HELVETICA);
		editor->textsize(TEXT_SIZE);
		editor->buffer(text);
		editor->highlight_data(&style, CODE_STYLES, 4, 'A', nullptr, nullptr);
		text.add_modify_callback(restyle, this);
		fl.show();
		return true;
	}
	~CodePane() {
		text.remove_modify_callback(restyle, this);
	}
};

// A key typed into the focused widget, as FLTK's event loop delivers it.
int fltk_key(Fl_Widget *p_widget, int p_keysym, const char *p_text) {
	Fl::focus(p_widget);
	Fl::e_keysym = p_keysym;
	Fl::e_state = 0;
	Fl::e_text = const_cast<char *>(p_text);
	Fl::e_length = (int)strlen(p_text);
	return p_widget->handle(FL_KEYBOARD);
}

const int CODE_LINES = 100000;

} // namespace

void drawn_fltk_code_set_text(benchmark::State &state) {
	CodePane pane;
	if (!pane.open()) {
		state.SkipWithError("no display");
		return;
	}
	const std::string code = drawn_code_text(CODE_LINES);
	for (auto _ : state) {
		pane.text.text(code.c_str());
		pane.fl.frame();
	}
}

// The editor scrolled so that p_top_line is the first line in view, after
// the same text was set.
DrawnView drawn_fltk_code_view(int p_top_line) {
	CodePane pane;
	if (!pane.open())
		return DrawnView();
	pane.text.text(drawn_code_text(CODE_LINES).c_str());
	pane.editor->scroll(p_top_line + 1, 0);
	pane.fl.frame();
	return pane.editor->view();
}

// The cursor at line 50,000, column 10 (in view), and one key typed.
static void place_code_cursor(CodePane &p_pane) {
	p_pane.text.text(drawn_code_text(CODE_LINES).c_str());
	p_pane.editor->insert_position(p_pane.text.skip_lines(0, CODE_LINES / 2) + 10);
	p_pane.editor->show_insert_position();
	p_pane.fl.frame();
}

std::string drawn_fltk_code_line_after_key() {
	CodePane pane;
	if (!pane.open())
		return std::string();
	place_code_cursor(pane);
	fltk_key(pane.editor, 'x', "x");
	const int start = pane.text.skip_lines(0, CODE_LINES / 2);
	char *line = pane.text.line_text(start);
	const std::string s = line;
	free(line);
	return s;
}

void drawn_fltk_code_keystroke(benchmark::State &state) {
	CodePane pane;
	if (!pane.open()) {
		state.SkipWithError("no display");
		return;
	}
	place_code_cursor(pane);
	for (auto _ : state) {
		fltk_key(pane.editor, 'x', "x");
		pane.fl.frame();
	}
}

void drawn_fltk_code_scroll(benchmark::State &state, int p_top_line) {
	CodePane pane;
	if (!pane.open()) {
		state.SkipWithError("no display");
		return;
	}
	pane.text.text(drawn_code_text(CODE_LINES).c_str());
	pane.editor->scroll(p_top_line + 1, 0);
	pane.fl.frame();
	for (auto _ : state) {
		pane.editor->scroll(p_top_line + 1, 0);
		pane.editor->redraw();
		pane.fl.frame();
	}
}

// [SECTION] Fl_Help_View with the log as HTML
//
// The log is about 170,000 px tall, past X11's 16-bit coordinates: at the
// bottom Fl_Help_View draws the lines 65,536 px above over the ones in view
// (seen in a screenshot), so its frame there is not the same picture as
// ours; the figure is kept for what it costs.

namespace {

struct HelpPane {
	DrawnFltkWindow fl;
	Fl_Help_View *view = nullptr;

	bool open() {
		if (!fl.open(W, H))
			return false;
		view = new Fl_Help_View(0, 0, W, H);
		view->textfont(FL_HELVETICA);
		view->textsize(TEXT_SIZE);
		fl.show();
		return true;
	}
	void load_bottom(const std::string &p_html) {
		view->value(p_html.c_str());
		view->topline(view->size() - view->h());
		fl.frame();
	}
};

} // namespace

// Loaded and scrolled to the bottom: the last log line's top pixel against
// the document's height, as lines of the document's own pitch.
DrawnView drawn_fltk_help_view() {
	HelpPane pane;
	if (!pane.open())
		return DrawnView();
	int lines = 0;
	pane.load_bottom(drawn_bbcode_log(true, &lines));
	DrawnView v;
	v.count = lines;
	// Fl_Help_View keeps the view's last pixel at the document's end when
	// scrolled down fully; the last line is the one drawn there.
	v.last = pane.view->topline() + pane.view->h() >= pane.view->size() ? lines - 1 : -1;
	return v;
}

void drawn_fltk_help_load_bottom(benchmark::State &state) {
	HelpPane pane;
	if (!pane.open()) {
		state.SkipWithError("no display");
		return;
	}
	const std::string html = drawn_bbcode_log(true, nullptr);
	for (auto _ : state)
		pane.load_bottom(html);
	state.SetBytesProcessed(int64_t(state.iterations()) * html.size());
}

void drawn_fltk_help_frame_bottom(benchmark::State &state) {
	HelpPane pane;
	if (!pane.open()) {
		state.SkipWithError("no display");
		return;
	}
	pane.load_bottom(drawn_bbcode_log(true, nullptr));
	for (auto _ : state) {
		pane.view->redraw();
		pane.fl.frame();
	}
}

// [SECTION] Fl_Text_Display following appends

namespace {

const int LOG_LINES = 10000;

struct LogPane {
	Fl_Text_Buffer text;
	DrawnFltkWindow fl;
	ViewDisplay *display = nullptr;

	bool open() {
		if (!fl.open(W, H))
			return false;
		display = new ViewDisplay(0, 0, W, H);
		display->textfont(FL_HELVETICA);
		display->textsize(TEXT_SIZE);
		display->buffer(text);
		fl.show();
		return true;
	}
	void to_end() {
		display->insert_position(text.length());
		display->show_insert_position();
	}
	// 10,000 appends; every 100, the view moved to the end and a frame. (Moving
	// it after every append costs FLTK about ten times more; ours follows
	// when it lays out, before a frame.)
	void fill() {
		text.text("");
		for (int i = 0; i < LOG_LINES; i++) {
			text.append(drawn_log_line(i).c_str());
			if (i % 100 == 99) {
				to_end();
				fl.frame();
			}
		}
	}
};

} // namespace

DrawnView drawn_fltk_log_view() {
	LogPane pane;
	if (!pane.open())
		return DrawnView();
	pane.fill();
	return pane.display->view();
}

void drawn_fltk_log_append_follow(benchmark::State &state) {
	LogPane pane;
	if (!pane.open()) {
		state.SkipWithError("no display");
		return;
	}
	for (auto _ : state)
		pane.fill();
}

void drawn_fltk_log_frame_bottom(benchmark::State &state) {
	LogPane pane;
	if (!pane.open()) {
		state.SkipWithError("no display");
		return;
	}
	pane.fill();
	for (auto _ : state) {
		pane.display->redraw();
		pane.fl.frame();
	}
}

// [SECTION] Fl_Tree

namespace {

const int TREE_ITEMS = 10000;
// Rows as tall as ours (the default font's 13 px, 4 px of separation and the
// row's own margins: 21 px).
const int TREE_LINE_SPACING = 2;

struct TreePane {
	DrawnFltkWindow fl;
	Fl_Tree *tree = nullptr;
	Fl_Tree_Item *last = nullptr;

	// Labelled by index, as ours: the root "-1", then 0 to 9,999.
	bool open(bool p_deep) {
		if (!fl.open(W, H))
			return false;
		tree = new Fl_Tree(0, 0, W, H);
		tree->item_labelfont(FL_HELVETICA);
		tree->item_labelsize(TEXT_SIZE);
		tree->root_label("-1");
		tree->selectmode(FL_TREE_SELECT_SINGLE);
		tree->linespacing(TREE_LINE_SPACING);
		Fl_Tree_Item *parent = tree->root();
		for (int i = 0; i < TREE_ITEMS; i++) {
			Fl_Tree_Item *it = tree->add(parent, std::to_string(i).c_str());
			if (p_deep)
				parent = it;
			last = it;
		}
		fl.show();
		return true;
	}
	void at_bottom() {
		tree->select_only(last, 0);
		tree->set_item_focus(last);
		tree->show_item_bottom(last);
		fl.frame();
	}
	void home() {
		tree->select_only(tree->root(), 0);
		tree->set_item_focus(tree->root());
		tree->show_item_top(tree->root());
		fl.frame();
	}
	static int label(Fl_Tree_Item *p_item) {
		return p_item && p_item->label() ? atoi(p_item->label()) : -2;
	}
	DrawnView view() {
		DrawnView v;
		v.count = TREE_ITEMS + 1;
		bool any = false;
		for (Fl_Tree_Item *it = tree->first_visible_item(); it; it = tree->next_item(it, FL_Down, true)) {
			if (!tree->displayed(it))
				continue;
			if (!any)
				v.first = label(it);
			any = true;
			v.last = label(it);
		}
		return v;
	}
};

} // namespace

DrawnView drawn_fltk_tree_view(bool p_deep, bool p_bottom) {
	TreePane pane;
	if (!pane.open(p_deep))
		return DrawnView();
	if (p_bottom)
		pane.at_bottom();
	else
		pane.home();
	return pane.view();
}

void drawn_fltk_tree_frame(benchmark::State &state, bool p_deep, bool p_bottom) {
	TreePane pane;
	if (!pane.open(p_deep)) {
		state.SkipWithError("no display");
		return;
	}
	if (p_bottom)
		pane.at_bottom();
	else
		pane.home();
	for (auto _ : state) {
		pane.tree->redraw();
		pane.fl.frame();
	}
}

// From the root, p_steps Down keys, each followed by a frame when asked; the
// label of the item with the keyboard focus. (In FLTK's single selection mode
// the arrow keys move the focus box and leave the selection; ours moves the
// selected row. Either way two rows are redrawn and the view follows.)
static int tree_downs(TreePane &p_pane, int p_steps, bool p_frames) {
	for (int i = 0; i < p_steps; i++) {
		fltk_key(p_pane.tree, FL_Down, "");
		if (p_frames)
			p_pane.fl.frame();
	}
	p_pane.fl.frame();
	return TreePane::label(p_pane.tree->get_item_focus());
}

int drawn_fltk_tree_after_downs(bool p_deep, int p_steps) {
	TreePane pane;
	if (!pane.open(p_deep))
		return -2;
	pane.home();
	return tree_downs(pane, p_steps, false);
}

void drawn_fltk_tree_down_keys(benchmark::State &state, bool p_deep) {
	TreePane pane;
	if (!pane.open(p_deep)) {
		state.SkipWithError("no display");
		return;
	}
	for (auto _ : state) {
		state.PauseTiming();
		pane.home();
		state.ResumeTiming();
		benchmark::DoNotOptimize(tree_downs(pane, 1000, true));
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}

// [SECTION] Fl_Hold_Browser

namespace {

const int LIST_ITEMS = 10000;

// A browser whose rows are p_pitch apart, as our list's.
class PitchBrowser : public Fl_Hold_Browser {
	int pitch;

public:
	PitchBrowser(int p_pitch)
	    : Fl_Hold_Browser(0, 0, W, H), pitch(p_pitch) {}
	int item_height(void *) const override { return pitch; }
	int item_quick_height(void *) const override { return pitch; }
	DrawnView view() const {
		DrawnView v;
		v.count = size();
		for (int i = 1; i <= size(); i++) {
			if (displayed(i)) {
				if (v.first < 0)
					v.first = i - 1;
				v.last = i - 1;
			}
		}
		return v;
	}
};

struct ListPane {
	DrawnFltkWindow fl;
	PitchBrowser *browser = nullptr;

	// "item 0" to "item 9999", the first or last selected and in view.
	bool open(int p_pitch, bool p_bottom) {
		if (!fl.open(W, H))
			return false;
		browser = new PitchBrowser(p_pitch);
		browser->textfont(FL_HELVETICA);
		browser->textsize(TEXT_SIZE);
		for (int i = 0; i < LIST_ITEMS; i++)
			browser->add(("item " + std::to_string(i)).c_str());
		fl.show();
		const int line = p_bottom ? LIST_ITEMS : 1;
		browser->select(line);
		if (p_bottom)
			browser->bottomline(line);
		else
			browser->topline(line);
		fl.frame();
		return true;
	}
};

} // namespace

DrawnView drawn_fltk_list_view(int p_pitch, bool p_bottom) {
	ListPane pane;
	if (!pane.open(p_pitch, p_bottom))
		return DrawnView();
	return pane.browser->view();
}

void drawn_fltk_list_frame(benchmark::State &state, int p_pitch, bool p_bottom) {
	ListPane pane;
	if (!pane.open(p_pitch, p_bottom)) {
		state.SkipWithError("no display");
		return;
	}
	for (auto _ : state) {
		pane.browser->redraw();
		pane.fl.frame();
	}
}

// [SECTION] a panel of Fl_Buttons
//
// The same grid as ours: 12 x 20 buttons of 100 x 30, 6 px apart across and
// 5 down from (8, 8), labelled "Button 0" on, in a group that fills the
// window with a flat box; the buttons have the GTK+ scheme's up box, FLTK's
// shaded look nearest to our theme's.

namespace {

const int BUTTON_COLUMNS = 12;
const int BUTTON_ROWS = 20;

struct ButtonPane {
	DrawnFltkWindow fl;
	Fl_Group *panel = nullptr;
	std::vector<std::string> labels; // the buttons keep pointers to them

	bool open() {
		if (!fl.open(W, H))
			return false;
		panel = new Fl_Group(0, 0, W, H);
		panel->box(FL_FLAT_BOX);
		labels.resize(BUTTON_COLUMNS * BUTTON_ROWS);
		for (int r = 0; r < BUTTON_ROWS; r++) {
			for (int c = 0; c < BUTTON_COLUMNS; c++) {
				const int i = r * BUTTON_COLUMNS + c;
				labels[i] = "Button " + std::to_string(i);
				Fl_Button *b = new Fl_Button(8 + c * 106, 8 + r * 35, 100, 30, labels[i].c_str());
				b->box(FL_GTK_UP_BOX);
				b->labelfont(FL_HELVETICA);
				b->labelsize(TEXT_SIZE);
			}
		}
		panel->end();
		fl.show();
		return true;
	}
};

} // namespace

int drawn_fltk_buttons_shown() {
	ButtonPane pane;
	if (!pane.open())
		return -1;
	int shown = 0;
	for (int i = 0; i < pane.panel->children(); i++) {
		const Fl_Widget *b = pane.panel->child(i);
		if (b->x() >= 0 && b->y() >= 0 && b->x() + b->w() <= W && b->y() + b->h() <= H)
			shown++;
	}
	return shown;
}

void drawn_fltk_buttons_frame(benchmark::State &state) {
	ButtonPane pane;
	if (!pane.open()) {
		state.SkipWithError("no display");
		return;
	}
	for (auto _ : state) {
		pane.fl.window()->redraw();
		pane.fl.frame();
	}
}
