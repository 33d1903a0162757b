// Text control costs, each beside an outside reference doing the same work
// on its own data structure.
//
// - TextEdit, 100,000 lines of code-like text with syntax colouring on:
//   set_text plus the first frame (layout of the visible rows, the scroll
//   range over every line's width), also with a font of varied advances;
//   one keystroke at line 50,000, with and without the next frame; 10,000
//   lines pasted at line 50,000 plus the next frame. For the keystroke and the paste the reference also keeps a
//   style buffer beside its text and restyles the edited lines.
// - TextEdit: a frame scrolled to the top, middle and bottom of the 100,000
//   lines (the colour region state above the view is kept per line).
// - RichTextLabel: a 1 MB BBCode log parsed and laid out (also 100 KB and
//   4 MB), and laid out again after a resize; 10,000 add_text calls with
//   follow on, a frame after every 100 (and 10k and 100k calls with only the
//   layout brought up to date).
// References: FLTK 1.3's text buffer (Fl_Text_Buffer, the store behind
// Fl_Text_Editor: gap buffer, line counting) setting the same text and
// inserting the same keystroke; and the same lines in a std::vector of
// std::string. The RichTextLabel log is set into an Fl_Text_Buffer with a
// style buffer of the same length, the least a styled viewer stores; that
// stores but lays nothing out, so under an X display the log is also given
// as HTML to FLTK's help view (parsed and laid out) and the appended lines
// to FLTK's text display scrolled to the end.

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include <FL/Fl_Text_Buffer.H>

#include "core/message_queue.h"
#include "core/os/os.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/text_edit.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

// bench_rich_text_label_fltk.cpp (FLTK's headers stay out of this file).
bool bench_fltk_display_open();
void *bench_fltk_help_view_make(int p_w, int p_h);
void bench_fltk_help_view_free(void *p_view);
int bench_fltk_help_view_set(void *p_view, const std::string &p_html);
int bench_fltk_text_display_follow(const std::string *p_lines, int p_count, int p_every);
int bench_fltk_help_view_resize(void *p_view, int p_w, int p_h);

namespace {

struct TextWorld {
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs;
	SceneTree *tree;
	Ref<Theme> theme;
	Ref<Font> font;
	Ref<ImageTexture> glyphs;
	Control *win;

	TextWorld() {
		if (!SceneStringNames::singleton) {
			SceneStringNames::create();
		}
		vs = memnew(VisualServerRaster(&rasterizer));
		tree = memnew(SceneTree);
		tree->init();
		// A fixed-metric font: advance 8, height 16, every ASCII glyph.
		font = Ref<Font>(memnew(Font));
		glyphs = Ref<ImageTexture>(memnew(ImageTexture));
		glyphs->create(128, 16, Image::FORMAT_RGBA);
		font->add_texture(glyphs);
		font->set_height(16);
		font->set_ascent(12);
		for (CharType c = 32; c < 127; c++) {
			font->add_char(c, 0, Rect2(c, 0, 8, 16), Vector2(), 8);
		}
		theme = Ref<Theme>(memnew(Theme));
		for (const char *type : { "TextEdit", "RichTextLabel" }) {
			theme->set_font("font", type, font);
			theme->set_font("normal_font", type, font);
			theme->set_font("bold_font", type, font);
			theme->set_font("italics_font", type, font);
			theme->set_font("bold_italics_font", type, font);
			theme->set_font("mono_font", type, font);
		}
		win = memnew(Control);
		tree->get_root()->add_child(win);
		win->set_theme(theme);
	}
	~TextWorld() {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		theme = Ref<Theme>();
		font = Ref<Font>();
		glyphs = Ref<ImageTexture>();
		memdelete(vs);
	}
	// One frame: the queued redraws run.
	void frame() { MessageQueue::get_singleton()->flush(); }
};

std::string code_text(int p_lines) {
	std::string s;
	for (int i = 0; i < p_lines; i++) {
		s += "\tvar value_" + std::to_string(i) + " = compute(\"text\", " + std::to_string(i % 97) + ") # note\n";
	}
	return s;
}

void configure(TextEdit *p_edit) {
	p_edit->set_syntax_coloring(true);
	p_edit->add_keyword_color("var", Color(1, 0.5, 0));
	p_edit->add_color_region("\"", "\"", Color(0.5, 1, 0.5));
	p_edit->add_color_region("#", "", Color(0.5, 0.5, 0.5));
	p_edit->set_size(Size2(800, 600));
}

const int LINES = 100000;

void set_text_first_frame(benchmark::State &state, TextWorld &p_world) {
	const String text = String::utf8(code_text(int(state.range(0))).c_str());
	TextEdit *edit = memnew(TextEdit);
	p_world.win->add_child(edit);
	configure(edit);
	for (auto _ : state) {
		edit->set_text(text);
		p_world.frame();
	}
	benchmark::DoNotOptimize(edit->get_line_count());
}

// At 10,000 and 100,000 lines, to show the growth.
void BM_TextEdit_SetTextFirstFrame(benchmark::State &state) {
	TextWorld w;
	set_text_first_frame(state, w);
}
BENCHMARK(BM_TextEdit_SetTextFirstFrame)->Arg(LINES / 10)->Arg(LINES)->Unit(benchmark::kMillisecond);

// The same with a font whose ASCII advances differ from neighbour to
// neighbour (6 to 10 pixels), as a proportional font's do: no run of equal
// advances measures eight characters together.
void BM_TextEdit_SetTextFirstFrameProportional(benchmark::State &state) {
	TextWorld w;
	for (CharType c = 32; c < 127; c++) {
		w.font->add_char(c, 0, Rect2(c, 0, 8, 16), Vector2(), 6 + c % 5);
	}
	set_text_first_frame(state, w);
}
BENCHMARK(BM_TextEdit_SetTextFirstFrameProportional)->Arg(LINES / 10)->Arg(LINES)->Unit(benchmark::kMillisecond);

void BM_FltkTextBuffer_SetText(benchmark::State &state) {
	const std::string text = code_text(int(state.range(0)));
	Fl_Text_Buffer buffer;
	for (auto _ : state) {
		buffer.text(text.c_str());
		benchmark::DoNotOptimize(buffer.count_lines(0, buffer.length()));
	}
}
BENCHMARK(BM_FltkTextBuffer_SetText)->Arg(LINES / 10)->Arg(LINES)->Unit(benchmark::kMillisecond);

void BM_StdLines_SetText(benchmark::State &state) {
	const std::string text = code_text(LINES);
	for (auto _ : state) {
		std::vector<std::string> lines;
		size_t pos = 0;
		while (pos <= text.size()) {
			size_t end = text.find('\n', pos);
			if (end == std::string::npos) {
				end = text.size();
			}
			lines.emplace_back(text, pos, end - pos);
			pos = end + 1;
		}
		benchmark::DoNotOptimize(lines.size());
	}
}
BENCHMARK(BM_StdLines_SetText)->Unit(benchmark::kMillisecond);

// A keystroke at column 10 of line 50,000; every 100 keystrokes the typed
// text is taken out again outside the timing, so that the line stays the
// length of its neighbours.
const int RETYPE = 100;

TextEdit *keystroke_editor(TextWorld &p_world) {
	TextEdit *edit = memnew(TextEdit);
	p_world.win->add_child(edit);
	configure(edit);
	edit->set_text(String::utf8(code_text(LINES).c_str()));
	p_world.frame();
	edit->cursor_set_line(LINES / 2);
	edit->cursor_set_column(10);
	p_world.frame();
	return edit;
}

void keystroke_loop(benchmark::State &state, TextWorld &p_world, TextEdit *p_edit, bool p_frame) {
	int typed = 0;
	for (auto _ : state) {
		p_edit->insert_text_at_cursor("x");
		if (p_frame) {
			p_world.frame();
		}
		if (++typed == RETYPE) {
			state.PauseTiming();
			p_edit->_remove_text(LINES / 2, 10, LINES / 2, 10 + RETYPE);
			p_edit->cursor_set_column(10);
			p_world.frame();
			typed = 0;
			state.ResumeTiming();
		}
	}
	benchmark::DoNotOptimize(p_edit->get_line(LINES / 2).length());
}

void BM_TextEdit_KeystrokeAtLine50000(benchmark::State &state) {
	TextWorld w;
	keystroke_loop(state, w, keystroke_editor(w), true);
}
BENCHMARK(BM_TextEdit_KeystrokeAtLine50000)->Unit(benchmark::kMicrosecond);

// The edit alone (the model, the undo record, the line's width, the cursor
// and scroll bookkeeping), without the frame.
void BM_TextEdit_KeystrokeAtLine50000NoFrame(benchmark::State &state) {
	TextWorld w;
	keystroke_loop(state, w, keystroke_editor(w), false);
}
BENCHMARK(BM_TextEdit_KeystrokeAtLine50000NoFrame)->Unit(benchmark::kMicrosecond);

// Enter at line 50,000 without the frame: a line split, so every line after
// it moves down one place. Every 100 the new lines are joined again outside
// the timing.
void BM_TextEdit_EnterAtLine50000NoFrame(benchmark::State &state) {
	TextWorld w;
	TextEdit *edit = keystroke_editor(w);
	int typed = 0;
	for (auto _ : state) {
		edit->insert_text_at_cursor("\n");
		if (++typed == RETYPE) {
			state.PauseTiming();
			edit->_remove_text(LINES / 2, 10, LINES / 2 + RETYPE, 0);
			edit->cursor_set_line(LINES / 2);
			edit->cursor_set_column(10);
			w.frame();
			typed = 0;
			state.ResumeTiming();
		}
	}
	benchmark::DoNotOptimize(edit->get_line_count());
}
BENCHMARK(BM_TextEdit_EnterAtLine50000NoFrame)->Unit(benchmark::kMicrosecond);

// What the reference editor does for a keystroke short of drawing: the
// insertion into the text buffer and into the style buffer beside it, a
// style parser over the edited line (strings, "#" comments, the keyword
// "var" and symbols, one style byte per character), and the display's
// bookkeeping (the lines the insertion added, the starts of the 35 visible
// lines). The display widget itself needs an open X display to measure its
// font, so its own calls are not made here.
void fltk_style_line(const char *p_text, int p_len, char *r_style) {
	bool in_string = false, in_comment = false;
	for (int i = 0; i < p_len; i++) {
		const char c = p_text[i];
		char st = 'A';
		if (in_comment) {
			st = 'B';
		} else if (in_string) {
			st = 'C';
			in_string = c != '"';
		} else if (c == '#') {
			in_comment = true;
			st = 'B';
		} else if (c == '"') {
			in_string = true;
			st = 'C';
		} else if (c == 'v' && i + 3 <= p_len && p_text[i + 1] == 'a' && p_text[i + 2] == 'r' && (i == 0 || !isalnum((unsigned char)p_text[i - 1]))) {
			r_style[i++] = 'D';
			r_style[i++] = 'D';
			st = 'D';
		} else if (ispunct((unsigned char)c) && c != '_') {
			st = 'E';
		}
		r_style[i] = st;
	}
}

void fltk_styled_keystroke(Fl_Text_Buffer &p_text, Fl_Text_Buffer &p_style, int p_at, int p_top) {
	p_text.insert(p_at, "x");
	p_style.insert(p_at, "A");
	const int start = p_text.line_start(p_at), end = p_text.line_end(p_at);
	char *line = p_text.text_range(start, end);
	std::string styles(size_t(end - start), 'A');
	fltk_style_line(line, end - start, &styles[0]);
	p_style.replace(start, end, styles.c_str());
	free(line);
	int pos = p_top;
	for (int row = 0; row < 35; row++) {
		pos = p_text.skip_lines(pos, 1);
	}
	benchmark::DoNotOptimize(pos + p_text.count_lines(p_at, p_at + 1));
}

void BM_FltkTextBuffer_KeystrokeAtLine50000(benchmark::State &state) {
	const std::string text = code_text(LINES);
	Fl_Text_Buffer buffer, style;
	buffer.text(text.c_str());
	style.text(std::string(text.size(), 'A').c_str());
	const int pos = buffer.skip_lines(0, LINES / 2) + 10;
	const int top = buffer.skip_lines(0, LINES / 2 - 17);
	int typed = 0;
	for (auto _ : state) {
		fltk_styled_keystroke(buffer, style, pos + typed, top);
		if (++typed == RETYPE) {
			state.PauseTiming();
			buffer.remove(pos, pos + RETYPE);
			style.remove(pos, pos + RETYPE);
			typed = 0;
			state.ResumeTiming();
		}
	}
	benchmark::DoNotOptimize(buffer.length());
}
BENCHMARK(BM_FltkTextBuffer_KeystrokeAtLine50000)->Unit(benchmark::kMicrosecond);

// Pasting 10,000 lines at line 50,000 of the 100,000, with the next frame;
// the paste is undone outside the timing.
std::string paste_text() {
	std::string s;
	for (int i = 0; i < 10000; i++) {
		s += "\tpasted_" + std::to_string(i) + " = \"value\" # pasted\n";
	}
	return s;
}

void BM_TextEdit_Paste10kLines(benchmark::State &state) {
	TextWorld w;
	TextEdit *edit = keystroke_editor(w);
	const String paste = String::utf8(paste_text().c_str());
	OS::get_singleton()->set_clipboard(paste);
	edit->cursor_set_column(0);
	// Both sides end with the same lines: the reference counts 100,000 line
	// breaks and 10,000 more after its paste; the text here has one line
	// more than its breaks.
	edit->paste();
	if (edit->get_line_count() != LINES + 10000 + 1 || edit->get_line(LINES / 2) != String("\tpasted_0 = \"value\" # pasted")) {
		state.SkipWithError("the paste did not give the expected lines");
		return;
	}
	edit->undo();
	for (auto _ : state) {
		edit->paste();
		w.frame();
		state.PauseTiming();
		edit->undo();
		w.frame();
		state.ResumeTiming();
	}
	benchmark::DoNotOptimize(edit->get_line_count());
}
BENCHMARK(BM_TextEdit_Paste10kLines)->Unit(benchmark::kMillisecond);

// The reference inserts the same text and a style run of its length, counts
// its lines and styles them with the parser above.
void BM_FltkTextBuffer_Paste10kLines(benchmark::State &state) {
	const std::string text = code_text(LINES);
	const std::string paste = paste_text();
	Fl_Text_Buffer buffer, style;
	buffer.text(text.c_str());
	style.text(std::string(text.size(), 'A').c_str());
	const int pos = buffer.skip_lines(0, LINES / 2);
	std::string styles(paste.size(), 'A');
	buffer.insert(pos, paste.c_str());
	char *first = buffer.line_text(pos);
	const bool same = buffer.count_lines(0, buffer.length()) == LINES + 10000 && std::string(first) == "\tpasted_0 = \"value\" # pasted";
	free(first);
	if (!same) {
		state.SkipWithError("the paste did not give the expected lines");
		return;
	}
	buffer.remove(pos, pos + int(paste.size()));
	for (auto _ : state) {
		buffer.insert(pos, paste.c_str());
		for (size_t from = 0; from < paste.size();) {
			const size_t end = paste.find('\n', from);
			fltk_style_line(paste.data() + from, int(end - from), &styles[from]);
			from = end + 1;
		}
		style.insert(pos, styles.c_str());
		benchmark::DoNotOptimize(buffer.count_lines(pos, pos + int(paste.size())));
		state.PauseTiming();
		buffer.remove(pos, pos + int(paste.size()));
		style.remove(pos, pos + int(paste.size()));
		state.ResumeTiming();
	}
}
BENCHMARK(BM_FltkTextBuffer_Paste10kLines)->Unit(benchmark::kMillisecond);

void BM_StdLines_KeystrokeAtLine50000(benchmark::State &state) {
	std::vector<std::string> lines(LINES, "\tvar value = compute(\"text\", 42) # note");
	size_t at = 10;
	for (auto _ : state) {
		lines[LINES / 2].insert(at++, 1, 'x');
	}
	benchmark::DoNotOptimize(lines[LINES / 2].size());
}
BENCHMARK(BM_StdLines_KeystrokeAtLine50000)->Unit(benchmark::kMicrosecond);

void BM_TextEdit_ScrollFrame(benchmark::State &state) {
	TextWorld w;
	TextEdit *edit = memnew(TextEdit);
	w.win->add_child(edit);
	configure(edit);
	edit->set_text(String::utf8(code_text(LINES).c_str()));
	w.frame();
	const int line = int(state.range(0)) * (LINES - 40) / 2; // 0: top, 1: middle, 2: bottom
	for (auto _ : state) {
		edit->set_v_scroll(line);
		edit->update();
		w.frame();
	}
}
BENCHMARK(BM_TextEdit_ScrollFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// An edit far above the view (a script's, the view stays at the bottom)
// and the next frame: the region states between the edit and the view are
// found again only down to where they stop changing.
void BM_TextEdit_EditAboveTheViewFrame(benchmark::State &state) {
	TextWorld w;
	TextEdit *edit = memnew(TextEdit);
	w.win->add_child(edit);
	configure(edit);
	edit->set_text(String::utf8(code_text(LINES).c_str()));
	edit->cursor_set_line(LINES - 1);
	w.frame();
	int typed = 0;
	for (auto _ : state) {
		edit->_insert_text(10, 5, "x");
		edit->update();
		w.frame();
		if (++typed == RETYPE) {
			state.PauseTiming();
			edit->_remove_text(10, 5, 10, 5 + RETYPE);
			w.frame();
			typed = 0;
			state.ResumeTiming();
		}
	}
}
BENCHMARK(BM_TextEdit_EditAboveTheViewFrame)->Unit(benchmark::kMicrosecond);

void BM_RichTextLabel_AddText10kFollow(benchmark::State &state) {
	TextWorld w;
	RichTextLabel *label = memnew(RichTextLabel);
	w.win->add_child(label);
	label->set_size(Size2(800, 600));
	label->set_scroll_follow(true);
	for (auto _ : state) {
		label->clear();
		for (int i = 0; i < 10000; i++) {
			label->add_text(String("line ") + itos(i) + " of the log\n");
			if (i % 100 == 99) {
				w.frame();
			}
		}
	}
	benchmark::DoNotOptimize(label->get_line_count());
}
BENCHMARK(BM_RichTextLabel_AddText10kFollow)->Unit(benchmark::kMillisecond);

// The same calls with the layout brought up to date every 100 lines but no
// frame drawn: the label's own share of the run above, next to the buffer
// append below (which neither lays out nor draws). At 10k and 100k lines,
// for the growth.
void BM_RichTextLabel_AddTextLayout(benchmark::State &state) {
	TextWorld w;
	RichTextLabel *label = memnew(RichTextLabel);
	w.win->add_child(label);
	label->set_size(Size2(800, 600));
	label->set_scroll_follow(true);
	const int count = int(state.range(0));
	for (auto _ : state) {
		label->clear();
		for (int i = 0; i < count; i++) {
			label->add_text(String("line ") + itos(i) + " of the log\n");
			if (i % 100 == 99) {
				benchmark::DoNotOptimize(label->get_content_height());
			}
		}
	}
	benchmark::DoNotOptimize(label->get_line_count());
}
BENCHMARK(BM_RichTextLabel_AddTextLayout)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FltkTextBuffer_Append10k(benchmark::State &state) {
	for (auto _ : state) {
		Fl_Text_Buffer buffer;
		for (int i = 0; i < 10000; i++) {
			buffer.append(("line " + std::to_string(i) + " of the log\n").c_str());
		}
		benchmark::DoNotOptimize(buffer.length());
	}
}
BENCHMARK(BM_FltkTextBuffer_Append10k)->Unit(benchmark::kMillisecond);

// The same lines appended to the buffer of an FLTK text display, scrolled to
// the end after every 100: the reference that follows the text as the label
// does (no frame drawn). Skipped without an X display.
void BM_FltkTextDisplay_Append10kFollow(benchmark::State &state) {
	if (!bench_fltk_display_open()) {
		state.SkipWithError("no X display");
		return;
	}
	int top = 0;
	for (auto _ : state) {
		std::vector<std::string> lines(10000);
		for (int i = 0; i < 10000; i++) {
			lines[i] = "line " + std::to_string(i) + " of the log\n";
		}
		top = bench_fltk_text_display_follow(lines.data(), 10000, 100);
		benchmark::DoNotOptimize(top);
	}
	state.counters["top_line"] = top;
}
BENCHMARK(BM_FltkTextDisplay_Append10kFollow)->Unit(benchmark::kMillisecond);

// About 1 MB of log lines with a few tags each.
std::string bbcode_log(size_t p_bytes = 1000000) {
	std::string s;
	for (int i = 0; s.size() < p_bytes; i++) {
		s += "[b]INFO[/b] [color=teal]t=" + std::to_string(i) + "[/color] request served in [i]" + std::to_string(i % 1000) + " ms[/i] from [url=host]host " + std::to_string(i % 17) + "[/url]\n";
	}
	return s;
}

void rich_text_parse_log(benchmark::State &state, size_t p_bytes) {
	TextWorld w;
	const String log = String::utf8(bbcode_log(p_bytes).c_str());
	RichTextLabel *label = memnew(RichTextLabel);
	w.win->add_child(label);
	label->set_size(Size2(800, 600));
	for (auto _ : state) {
		label->parse_bbcode(log);
		benchmark::DoNotOptimize(label->get_content_height());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * log.length());
}

void BM_RichTextLabel_Parse1MBLog(benchmark::State &state) {
	rich_text_parse_log(state, 1000000);
}
BENCHMARK(BM_RichTextLabel_Parse1MBLog)->Unit(benchmark::kMillisecond);

// The same log at 100 KB and 4 MB, for the growth.
void BM_RichTextLabel_ParseLog(benchmark::State &state) {
	rich_text_parse_log(state, size_t(state.range(0)));
}
BENCHMARK(BM_RichTextLabel_ParseLog)->Arg(100000)->Arg(4000000)->Unit(benchmark::kMillisecond);

// The reference stores the same log with its tags stripped into a text
// buffer and fills a style buffer beside it, one style byte per character.
void BM_FltkStyledBuffer_1MBLog(benchmark::State &state) {
	const std::string log = bbcode_log();
	Fl_Text_Buffer text, style;
	for (auto _ : state) {
		std::string plain, styles;
		plain.reserve(log.size());
		styles.reserve(log.size());
		char current = 'A';
		for (size_t i = 0; i < log.size(); i++) {
			if (log[i] == '[') {
				const size_t e = log.find(']', i);
				if (e != std::string::npos) {
					current = log[i + 1] == '/' ? 'A' : char('B' + (log[i + 1] % 4));
					i = e;
					continue;
				}
			}
			plain += log[i];
			styles += current;
		}
		text.text(plain.c_str());
		style.text(styles.c_str());
		benchmark::DoNotOptimize(text.count_lines(0, text.length()));
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * log.size());
}
BENCHMARK(BM_FltkStyledBuffer_1MBLog)->Unit(benchmark::kMillisecond);

// The same log as HTML (bold, a font colour, italics and a link per line, a
// line break for each newline) set into FLTK's help view, which parses it
// and lays it out measuring words with X fonts: the reference that does the
// label's work. Skipped without an X display (run it under xvfb-run).
std::string rich_text_html_log() {
	std::string s;
	for (int i = 0; s.size() < 1000000; i++) {
		s += "<b>INFO</b> <font color=\"teal\">t=" + std::to_string(i) + "</font> request served in <i>" + std::to_string(i % 1000) + " ms</i> from <a href=\"host\">host " + std::to_string(i % 17) + "</a><br>\n";
	}
	return s;
}

void BM_FltkHelpView_1MBLog(benchmark::State &state) {
	if (!bench_fltk_display_open()) {
		state.SkipWithError("no X display");
		return;
	}
	const std::string html = rich_text_html_log();
	void *view = bench_fltk_help_view_make(800, 600);
	int height = 0;
	for (auto _ : state) {
		height = bench_fltk_help_view_set(view, html);
		benchmark::DoNotOptimize(height);
	}
	bench_fltk_help_view_free(view);
	state.SetBytesProcessed(int64_t(state.iterations()) * html.size());
	state.counters["height_px"] = height;
}
BENCHMARK(BM_FltkHelpView_1MBLog)->Unit(benchmark::kMillisecond);

// The 1 MB log laid out again after a resize (800 and 790 pixels wide in
// turn), on both sides: the label marks every line stale and lays them all
// out; the help view formats its document again.
void BM_RichTextLabel_Relayout1MBLog(benchmark::State &state) {
	TextWorld w;
	const String log = String::utf8(bbcode_log().c_str());
	RichTextLabel *label = memnew(RichTextLabel);
	w.win->add_child(label);
	label->set_size(Size2(800, 600));
	label->parse_bbcode(log);
	benchmark::DoNotOptimize(label->get_content_height());
	bool narrow = false;
	for (auto _ : state) {
		narrow = !narrow;
		label->set_size(Size2(narrow ? 790 : 800, 600));
		benchmark::DoNotOptimize(label->get_content_height());
	}
}
BENCHMARK(BM_RichTextLabel_Relayout1MBLog)->Unit(benchmark::kMillisecond);

void BM_FltkHelpView_Relayout1MBLog(benchmark::State &state) {
	if (!bench_fltk_display_open()) {
		state.SkipWithError("no X display");
		return;
	}
	void *view = bench_fltk_help_view_make(800, 600);
	bench_fltk_help_view_set(view, rich_text_html_log());
	bool narrow = false;
	for (auto _ : state) {
		narrow = !narrow;
		benchmark::DoNotOptimize(bench_fltk_help_view_resize(view, narrow ? 790 : 800, 600));
	}
	bench_fltk_help_view_free(view);
}
BENCHMARK(BM_FltkHelpView_Relayout1MBLog)->Unit(benchmark::kMillisecond);

} // namespace
