// Text control costs, each beside an outside reference doing the same work
// on its own data structure.
//
// - TextEdit, 100,000 lines of code-like text with syntax colouring on:
//   set_text plus the first frame (layout of the visible rows, the scroll
//   range over every line's width); one keystroke at line 50,000 plus the
//   next frame.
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

#include <string>
#include <vector>

#include <FL/Fl_Text_Buffer.H>

#include "core/message_queue.h"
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

void BM_TextEdit_SetTextFirstFrame(benchmark::State &state) {
	TextWorld w;
	const String text = String::utf8(code_text(LINES).c_str());
	TextEdit *edit = memnew(TextEdit);
	w.win->add_child(edit);
	configure(edit);
	for (auto _ : state) {
		edit->set_text(text);
		w.frame();
	}
	benchmark::DoNotOptimize(edit->get_line_count());
}
BENCHMARK(BM_TextEdit_SetTextFirstFrame)->Unit(benchmark::kMillisecond);

void BM_FltkTextBuffer_SetText(benchmark::State &state) {
	const std::string text = code_text(LINES);
	Fl_Text_Buffer buffer;
	for (auto _ : state) {
		buffer.text(text.c_str());
		benchmark::DoNotOptimize(buffer.count_lines(0, buffer.length()));
	}
}
BENCHMARK(BM_FltkTextBuffer_SetText)->Unit(benchmark::kMillisecond);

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

void BM_TextEdit_KeystrokeAtLine50000(benchmark::State &state) {
	TextWorld w;
	TextEdit *edit = memnew(TextEdit);
	w.win->add_child(edit);
	configure(edit);
	edit->set_text(String::utf8(code_text(LINES).c_str()));
	w.frame();
	edit->cursor_set_line(LINES / 2);
	edit->cursor_set_column(10);
	w.frame();
	for (auto _ : state) {
		edit->insert_text_at_cursor("x");
		w.frame();
	}
	benchmark::DoNotOptimize(edit->get_line(LINES / 2).length());
}
BENCHMARK(BM_TextEdit_KeystrokeAtLine50000)->Unit(benchmark::kMicrosecond);

void BM_FltkTextBuffer_KeystrokeAtLine50000(benchmark::State &state) {
	const std::string text = code_text(LINES);
	Fl_Text_Buffer buffer;
	buffer.text(text.c_str());
	const int pos = buffer.skip_lines(0, LINES / 2) + 10;
	int at = pos;
	for (auto _ : state) {
		buffer.insert(at++, "x");
	}
	benchmark::DoNotOptimize(buffer.length());
}
BENCHMARK(BM_FltkTextBuffer_KeystrokeAtLine50000)->Unit(benchmark::kMicrosecond);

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
