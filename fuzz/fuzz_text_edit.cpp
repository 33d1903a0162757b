// TextEdit edit sequences with undo and redo, and search with any flags.
//
// Oracle (model): a plain string follows every edit (insertions of any
// characters at any position, CR dropped; removals of any range; line
// replacement; backspace; cut and paste through the clipboard), and the
// control's text must equal it after each step. Edits at positions outside
// the text are refused and must leave it unchanged. Undoing everything must
// give the text the sequence started from, and redoing everything the text
// before the undos; "undo n, redo n" must give back the same text. A search
// must report an occurrence exactly when the text holds one that its flags
// accept, and what it reports must be one.
//
// Drawn in a tree (colouring, bracket matching, tab icons, line numbers, a
// selection, the caret, any size and scroll), the text's commands must be
// the same with the rows' plain characters drawn by runs as with every
// character drawn one at a time.
//
// Input: one operation per byte, followed by its operand bytes.

#include "core/os/os.h"
#include "fuzz/fuzz_gui_setup.h"
#include "scene/gui/text_edit.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/visual/visual_server_raster.h"

#include <cstdio>
#include <vector>

namespace {

void te_fuzz_check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "TextEdit model: %s\n", p_what);
		abort();
	}
}

CharType te_fuzz_char(FuzzReader &r) {
	static const CharType table[] = { 'a', 'b', 'A', ' ', '\t', '\n', '\r', '_', '(', '"', 0, 0xFFFF, 0xE9, 0x4E00 };
	const uint8_t b = r.u8();
	return b < 200 ? table[b % (sizeof(table) / sizeof(table[0]))] : CharType(b);
}

String te_fuzz_string(FuzzReader &r) {
	String s;
	for (int i = 0, n = r.u8() % 9; i < n; i++) {
		s += String::chr(te_fuzz_char(r));
	}
	return s;
}

// Index in the joined text of (line, column) of the control's lines.
int te_fuzz_offset(TextEdit *e, int p_line, int p_column) {
	int pos = 0;
	for (int l = 0; l < p_line; l++) {
		pos += e->get_line(l).length() + 1;
	}
	return pos + p_column;
}

bool te_fuzz_word(CharType c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether any line holds an occurrence of p_key that the flags accept.
bool te_fuzz_any_match(TextEdit *e, const String &p_key, uint32_t p_flags, int *r_line = nullptr, int *r_column = nullptr) {
	const bool match_case = p_flags & TextEdit::SEARCH_MATCH_CASE;
	const bool whole = p_flags & TextEdit::SEARCH_WHOLE_WORDS;
	const String key = match_case ? p_key : p_key.to_lower();
	for (int l = 0; l < e->get_line_count(); l++) {
		const String line = match_case ? e->get_line(l) : e->get_line(l).to_lower();
		for (int c = 0; c + key.length() <= line.length(); c++) {
			if (r_line && (l != *r_line || c != *r_column)) {
				continue;
			}
			if (line.substr(c, key.length()) != key) {
				continue;
			}
			if (whole && ((c > 0 && te_fuzz_word(line[c - 1])) || (c + key.length() < line.length() && te_fuzz_word(line[c + key.length()])))) {
				continue;
			}
			return true;
		}
	}
	return false;
}

// The commands the item holds: every kind, and a rectangle's every field.
struct TeFuzzCommand {
	int type = 0;
	Rect2 rect, source;
	RID texture;
	Color modulate;
	int flags = 0;
	bool operator==(const TeFuzzCommand &p_o) const {
		return type == p_o.type && rect == p_o.rect && source == p_o.source && texture == p_o.texture && modulate == p_o.modulate && flags == p_o.flags;
	}
};

std::vector<TeFuzzCommand> te_fuzz_commands(TextEdit *e) {
	std::vector<TeFuzzCommand> out;
	VisualServerRaster *vs = static_cast<VisualServerRaster *>(VisualServer::get_singleton());
	VisualServerRaster::CanvasItem *ci = vs->get_canvas_item(e->get_canvas_item());
	for (int i = 0; ci && i < ci->commands.size(); i++) {
		const Rasterizer::CanvasItem::Command *c = ci->commands[i];
		TeFuzzCommand k;
		k.type = c->type;
		if (c->type == Rasterizer::CanvasItem::Command::TYPE_RECT) {
			const auto *r = static_cast<const Rasterizer::CanvasItem::CommandRect *>(c);
			k.rect = r->rect;
			k.source = r->source;
			k.texture = r->texture;
			k.modulate = r->modulate;
			k.flags = r->flags;
		}
		out.push_back(k);
	}
	return out;
}

// The text drawn in a tree with what the input chooses, by runs and one
// character at a time. The tree is made at the input's first draw and kept
// for the others; the editor is in it only while it is drawn. An input
// draws at most TE_FUZZ_DRAWS times (a draw costs as much as many edits);
// later draws read their bytes and draw nothing.
const int TE_FUZZ_DRAWS = 4;

void te_fuzz_draw(TextEdit *e, FuzzReader &r, SceneTree *&r_scene, int &r_draws) {
	const uint8_t flags = r.u8();
	e->clear_colors();
	e->set_syntax_coloring(flags & 1);
	if (flags & 1) {
		e->set_symbol_color(Color(0, 0, 1));
		e->add_keyword_color("ab", Color(1, 0, 0));
		e->add_keyword_color("A_", Color(1, 1, 0));
		e->add_color_region("\"", "\"", Color(0, 1, 0));
		e->add_color_region("(", "", Color(0, 1, 1), true);
		if (flags & 32) {
			e->add_color_region("_", "\t", Color(1, 0, 1));
		}
	}
	e->set_brace_matching(flags & 2);
	e->set_draw_tabs(flags & 4);
	e->set_show_line_numbers(flags & 8);
	const int lines = e->get_line_count();
	const int l0 = r.u8() % lines, l1 = r.u8() % lines;
	const int c0 = r.u8() % (e->get_line(l0).length() + 1), c1 = r.u8() % (e->get_line(l1).length() + 1);
	if (flags & 16) {
		e->select(l0, c0, l1, c1);
	} else {
		e->deselect();
	}
	e->cursor_set_line(l1);
	e->cursor_set_column(c1);
	const float w = 8 + r.u8(), h = 8 + r.u8() % 128;
	const int v_scroll = r.u8() % lines;
	const int h_scroll = r.u8() * 4;
	if (r_draws >= TE_FUZZ_DRAWS) {
		return;
	}
	r_draws++;

	if (!r_scene) {
		r_scene = memnew(SceneTree);
		r_scene->init();
		r_scene->get_root()->set_rect(Rect2(0, 0, 320, 240));
	}
	SceneTree *scene = r_scene;
	scene->get_root()->add_child(e);
	e->set_size(Size2(w, h));
	if (flags & 64) {
		e->grab_focus();
	}
	const auto frame = [&]() {
		e->update();
		scene->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		scene->idle(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
	};
	frame(); // the scroll bars take their sizes
	e->set_v_scroll(v_scroll);
	e->set_h_scroll(h_scroll);
	frame();
	TextEdit::set_draw_row_runs(false);
	frame();
	const std::vector<TeFuzzCommand> one_at_a_time = te_fuzz_commands(e);
	TextEdit::set_draw_row_runs(true);
	frame();
	te_fuzz_check(te_fuzz_commands(e) == one_at_a_time, "the rows drawn by runs differ from them drawn a character at a time");
	scene->get_root()->remove_child(e);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_gui_tree_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_gui_tree_setup();
	FuzzReader r(p_data, p_size);
	TextEdit *e = memnew(TextEdit);
	e->set_text(te_fuzz_string(r));
	String start = e->get_text();
	String model = start;
	SceneTree *scene = nullptr; // made by the first draw
	int draws = 0;

	for (int step = 0; step < 256 && r.remaining(); step++) {
		const int lines = e->get_line_count();
		// Positions mostly inside the text, sometimes just outside it.
		const int line_in = int(r.u8() % (lines + 1));
		const int line = line_in - (r.u8() % 16 == 0 ? 1 : 0);
		const bool line_ok = line >= 0 && line < lines;
		const int len = line_ok ? e->get_line(line).length() : 0;
		const int column_in = int(r.u8() % (len + 2));
		const int column = column_in - (r.u8() % 16 == 0 ? 1 : 0);
		switch (r.u8() % 12) {
			case 0:
			case 1: { // insert
				const String s = te_fuzz_string(r);
				e->_insert_text(line, column, s);
				if (line_ok && column >= 0) {
					String pad;
					for (int i = len; i < column; i++) {
						pad += " ";
					}
					const int at = te_fuzz_offset(e, line, 0) + MIN(column, len);
					model = model.substr(0, at) + pad + s.replace("\r", "") + model.substr(at, model.length() - at);
				}
			} break;
			case 2: { // remove
				const int to_line = line + r.u8() % 3;
				const int to_len = to_line >= 0 && to_line < lines ? e->get_line(to_line).length() : 0;
				const int to_column = r.u8() % (to_len + 2);
				const bool ok = line_ok && to_line < lines && column >= 0 && column <= len && to_column <= to_len && (to_line > line || to_column >= column);
				const int from = ok ? te_fuzz_offset(e, line, column) : 0;
				const int to = ok ? te_fuzz_offset(e, to_line, to_column) : 0;
				e->_remove_text(line, column, to_line, to_column);
				if (ok) {
					model = model.substr(0, from) + model.substr(to, model.length() - to);
				}
			} break;
			case 3: { // replace a line
				const String s = te_fuzz_string(r);
				if (line_ok) {
					const int at = te_fuzz_offset(e, line, 0);
					model = model.substr(0, at) + s.replace("\r", "") + model.substr(at + len, model.length() - at - len);
				}
				e->set_line(line, s);
			} break;
			case 4: { // backspace at a valid cursor
				if (!line_ok || column < 0) {
					break;
				}
				e->cursor_set_line(line);
				e->cursor_set_column(column);
				const int c = e->cursor_get_column();
				if (line > 0 || c > 0) {
					const int at = te_fuzz_offset(e, line, c);
					model = model.substr(0, at - 1) + model.substr(at, model.length() - at);
				}
				e->backspace_at_cursor();
			} break;
			case 5: { // select, then cut or paste
				const int to_line = r.u8() % lines;
				const int to_column = r.u8() % (e->get_line(to_line).length() + 1);
				e->select(line, column, to_line, to_column);
				const bool cut = r.u8() & 1;
				if (e->is_selection_active()) {
					const int from = te_fuzz_offset(e, e->get_selection_from_line(), e->get_selection_from_column());
					const int to = te_fuzz_offset(e, e->get_selection_to_line(), e->get_selection_to_column());
					const String clip = OS::get_singleton()->get_clipboard().replace("\r", "");
					model = model.substr(0, from) + (cut ? String() : clip) + model.substr(to, model.length() - to);
				} else if (!cut) {
					const int at = te_fuzz_offset(e, e->cursor_get_line(), e->cursor_get_column());
					const String clip = OS::get_singleton()->get_clipboard().replace("\r", "");
					model = model.substr(0, at) + clip + model.substr(at, model.length() - at);
				}
				if (cut) {
					e->cut();
				} else {
					e->paste();
				}
			} break;
			case 6: // close the open operation, as the idle timer does
				e->_push_current_op();
				break;
			case 7: { // undo n, redo n
				const String before = e->get_text();
				const int n = 1 + r.u8() % 4;
				for (int i = 0; i < n; i++) {
					e->undo();
				}
				for (int i = 0; i < n; i++) {
					e->redo();
				}
				te_fuzz_check(e->get_text() == before, "undo n then redo n changes the text");
			} break;
			case 8: { // undo everything, redo everything
				const String before = e->get_text();
				for (int i = 0; i < 600; i++) {
					e->undo();
				}
				te_fuzz_check(e->get_text() == start, "undoing everything does not give the start text");
				for (int i = 0; i < 600; i++) {
					e->redo();
				}
				te_fuzz_check(e->get_text() == before, "redoing everything does not give the text back");
			} break;
			case 9: { // search
				const String key = te_fuzz_string(r);
				const uint32_t flags = r.u8() & 7;
				int fl = -1, fc = -1;
				const bool found = e->search(key, flags, line, column, fl, fc);
				if (!line_ok || column < 0 || column > len || key.empty()) {
					te_fuzz_check(!found, "search from a bad position or for nothing found something");
					break;
				}
				te_fuzz_check(found == te_fuzz_any_match(e, key, flags), "search disagrees with a brute-force scan");
				if (found) {
					te_fuzz_check(te_fuzz_any_match(e, key, flags, &fl, &fc), "search reported a position that holds no match");
				}
			} break;
			case 10: { // a new text
				e->set_text(te_fuzz_string(r));
				start = e->get_text();
				model = start;
			} break;
			case 11: // drawn
				te_fuzz_draw(e, r, scene, draws);
				break;
		}
		te_fuzz_check(e->get_text() == model, "the text differs from the model");
		te_fuzz_check(e->get_line_count() >= 1, "the store lost its last line");
	}
	memdelete(e);
	if (scene) {
		scene->finish();
		memdelete(scene);
	}
	MessageQueue::get_singleton()->flush();
	return 0;
}
