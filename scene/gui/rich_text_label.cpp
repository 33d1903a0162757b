#include "scene/gui/rich_text_label.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/io/resource_loader.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/scroll_bar.h"
#include "servers/visual_server.h"

// ---------------------------------------------------------------------------
// item tree
// ---------------------------------------------------------------------------

static_assert(sizeof(RichTextLabel::Children) == 16, "Children: a pointer and a count");
static_assert(sizeof(void *) != 8 || sizeof(RichTextLabel::Item) == 64, "Item: 40 bytes of header and a 24-byte field");

void RichTextLabel::Children::push_back(Item *p_item) {
	if (count == 0) {
		one = p_item;
	} else if (count == 1) {
		Item **moved = new Item *[4];
		moved[0] = one;
		heap = moved;
	} else if (count >= 4 && (count & (count - 1)) == 0) {
		// Full at a power of two: double.
		Item **moved = new Item *[count * 2];
		memcpy(moved, heap, count * sizeof(Item *));
		delete[] heap;
		heap = moved;
	}
	if (count >= 1) {
		heap[count] = p_item;
	}
	count++;
}

void RichTextLabel::Children::clear() {
	if (count > 1) {
		delete[] heap;
	}
	one = nullptr;
	count = 0;
}

RichTextLabel::Item::Item(ItemType p_type) :
		type(p_type) {
	switch (p_type) {
		case ITEM_TEXT: new (&text) TextRun; break;
		case ITEM_IMAGE: new (&image) Ref<Texture>; break;
		case ITEM_FONT: new (&font) Ref<Font>; break;
		case ITEM_COLOR: new (&color) Color; break;
		case ITEM_ALIGN: align = ALIGN_LEFT; break;
		case ITEM_INDENT: level = 0; break;
		case ITEM_LIST: list_type = LIST_NUMBERS; break;
		case ITEM_META: new (&meta) Variant; break;
		default: line = 0; break; // the main item, newlines, underlines
	}
}

RichTextLabel::Item::~Item() {
	switch (type) {
		case ITEM_IMAGE: image.~Ref<Texture>(); break;
		case ITEM_FONT: font.~Ref<Font>(); break;
		case ITEM_META: meta.~Variant(); break;
		default: break; // the other fields need no destruction
	}
}

// Items live in blocks, handed out in order and all freed together by
// clear(): no walk of the tree (however deep) and one allocation per block
// instead of one per item. Blocks double from 8 records up to 2048, so a
// label of a few items stays small. Most items hold nothing to release
// (text, newlines, colours, a single child): only those that do are listed
// for destruction, so that clear() does not read every record again.

static bool rtl_holds_reference(RichTextLabel::ItemType p_type) {
	return p_type == RichTextLabel::ITEM_IMAGE || p_type == RichTextLabel::ITEM_FONT || p_type == RichTextLabel::ITEM_META;
}

RichTextLabel::Item *RichTextLabel::_new_item(ItemType p_type) {
	if (item_blocks.empty() || items_in_last_block == _item_block_size(item_blocks.size() - 1)) {
		item_blocks.emplace_back(new ItemSlot[_item_block_size(item_blocks.size())]);
		items_in_last_block = 0;
	}
	Item *item = new (&item_blocks.back()[items_in_last_block++]) Item(p_type);
	if (rtl_holds_reference(p_type)) {
		items_to_destroy.push_back(item);
	}
	return item;
}

void RichTextLabel::_free_items() {
	for (Item *item : items_to_destroy) {
		item->~Item();
	}
	items_to_destroy.clear();
	item_blocks.clear();
	items_in_last_block = 0;
	text_blocks.clear();
}

// p_chars characters at the end of the newest text block, or of a new block
// of at least p_room characters when they do not fit.
CharType *RichTextLabel::_text_space(int p_chars, int p_room) {
	if (text_blocks.empty() || text_blocks.back().size - text_blocks.back().used < p_chars) {
		const size_t n = text_blocks.size();
		TextBlock b;
		b.size = MAX(p_room, n >= 8 ? 65536 : 256 << n);
		b.chars.reset(new CharType[b.size]);
		text_blocks.push_back(std::move(b));
	}
	TextBlock &b = text_blocks.back();
	CharType *at = b.chars.get() + b.used;
	b.used += p_chars;
	return at;
}

void RichTextLabel::_text_append(TextRun &r_run, const CharType *p_chars, int p_len) {
	if (p_len <= 0) {
		return;
	}
	if (p_len > INT32_MAX / 2 - r_run.len) {
		PRINT_ERROR("Text item too long: the text added is dropped.");
		return;
	}
	const int len = r_run.len + p_len;
	if (r_run.len > 0 && !text_blocks.empty()) {
		TextBlock &b = text_blocks.back();
		if (r_run.chars + r_run.len == b.chars.get() + b.used && b.size - b.used >= p_len) {
			// The run ends where the block's free room starts: grow in place.
			memcpy(b.chars.get() + b.used, p_chars, p_len * sizeof(CharType));
			b.used += p_len;
			r_run.len = len;
			return;
		}
	}
	// A new run takes only its size; a run that grows moves to room for
	// twice its new size.
	CharType *at = _text_space(len, r_run.len > 0 ? 2 * len : len);
	if (r_run.len > 0) {
		memcpy(at, r_run.chars, r_run.len * sizeof(CharType));
	}
	memcpy(at + r_run.len, p_chars, p_len * sizeof(CharType));
	r_run.chars = at;
	r_run.len = len;
}

void RichTextLabel::_invalidate_current_line() {
	const int last = int(lines.size()) - 1;
	if (first_dirty_line >= last) {
		first_dirty_line = last;
		update();
	}
}

void RichTextLabel::_add_item(Item *p_item, bool p_enter) {
	p_item->parent = current_item;
	p_item->sibling_index = int(current_item->subitems.size());
	current_item->subitems.push_back(p_item);
	if (current_item->subitems.size() == 2 && current_item != main_item && !rtl_holds_reference(current_item->type)) {
		// Its children moved to an array of their own: to be freed.
		items_to_destroy.push_back(current_item);
	}
	p_item->index = next_item_index++;
	if (p_enter) {
		current_item = p_item;
	}
	if (!lines.back().from) {
		lines.back().from = p_item;
	}
	_invalidate_current_line();
}

RichTextLabel::Item *RichTextLabel::_get_next_item(Item *p_item) const {
	if (!p_item->subitems.empty()) {
		return p_item->subitems.front();
	}
	for (Item *it = p_item; it->parent; it = it->parent) {
		const Children &siblings = it->parent->subitems;
		if (it->sibling_index + 1 < int(siblings.size())) {
			return siblings[it->sibling_index + 1];
		}
	}
	return nullptr;
}

// The font of the nearest font item at or above p_item, or null: the
// item's own reference, so the walk copies nothing.
static const Ref<Font> *rtl_find_font(const RichTextLabel::Item *p_item) {
	for (const RichTextLabel::Item *it = p_item; it; it = it->parent) {
		if (it->type == RichTextLabel::ITEM_FONT) {
			return &it->font;
		}
	}
	return nullptr;
}

Ref<Font> RichTextLabel::_find_font(Item *p_item) const {
	const Ref<Font> *font = rtl_find_font(p_item);
	return font ? *font : Ref<Font>();
}

Color RichTextLabel::_find_color(Item *p_item, const Color &p_default) const {
	for (Item *it = p_item; it; it = it->parent) {
		if (it->type == ITEM_COLOR) {
			return it->color;
		}
	}
	return p_default;
}

bool RichTextLabel::_find_underline(Item *p_item) const {
	for (Item *it = p_item; it; it = it->parent) {
		if (it->type == ITEM_UNDERLINE) {
			return true;
		}
	}
	return false;
}

RichTextLabel::Align RichTextLabel::_find_align(Item *p_item) const {
	for (Item *it = p_item; it; it = it->parent) {
		if (it->type == ITEM_ALIGN) {
			return it->align;
		}
	}
	return default_align;
}

bool RichTextLabel::_find_meta(Item *p_item, Variant *r_meta) const {
	for (Item *it = p_item; it; it = it->parent) {
		if (it->type == ITEM_META) {
			if (r_meta) {
				*r_meta = it->meta;
			}
			return true;
		}
	}
	return false;
}

int RichTextLabel::_find_margin(Item *p_item, const Ref<Font> &p_base_font) const {
	int margin = 0;
	for (Item *it = p_item; it; it = it->parent) {
		if (it->type == ITEM_INDENT) {
			Ref<Font> font = _find_font(it);
			if (font.is_null()) {
				font = p_base_font;
			}
			const float space = font.is_valid() ? font->get_char_size(' ').width : 0.0f;
			margin = control_float_to_int(margin + it->level * tab_size * space);
		}
	}
	return margin;
}

// The first index in [p_from, p_to) holding p_a or p_b, or -1. The parser
// and add_text look for one or two characters at a time (String::find would
// make a String of them on every call); four characters are compared a step
// where the machine has the instructions.
static inline int rtl_scan(const CharType *p_text, int p_from, int p_to, CharType p_a, CharType p_b) {
	int i = p_from;
#ifdef __SSE2__
	static_assert(sizeof(CharType) == 4, "four characters to a 16-byte step");
	const __m128i a = _mm_set1_epi32(p_a), b = _mm_set1_epi32(p_b);
	for (; i + 4 <= p_to; i += 4) {
		const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_text + i));
		const int hits = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_cmpeq_epi32(v, a), _mm_cmpeq_epi32(v, b))));
		if (hits) {
			return i + __builtin_ctz(hits);
		}
	}
#endif
	for (; i < p_to; i++) {
		if (p_text[i] == p_a || p_text[i] == p_b) {
			return i;
		}
	}
	return -1;
}

// The first p_char in [p_from, p_to) (p_to -1: the end), or -1.
static int rtl_find_char(const String &p_text, CharType p_char, int p_from, int p_to = -1) {
	return rtl_scan(p_text.ptr(), MAX(p_from, 0), p_to < 0 ? p_text.length() : p_to, p_char, p_char);
}

void RichTextLabel::add_text(const String &p_text) {
	_add_text(p_text, 0, p_text.length(), false);
}

// add_text of p_text's characters [p_from, p_to), without making a String
// of them first. Each piece between newlines is cut as substr would cut it,
// at its first 0 character; with p_stop_at_zero the whole range ends there
// (add_text of a substr of the range). The characters are copied into the
// text store.
void RichTextLabel::_add_text(const String &p_text, int p_from, int p_to, bool p_stop_at_zero) {
	const CharType *chars = p_text.ptr();
	int pos = p_from;
	while (pos < p_to) {
		// The piece ends at the next newline; its text, at its first 0.
		int end = rtl_scan(chars, pos, p_to, '\n', 0);
		int n = -1;
		if (end >= 0 && chars[end] == 0) {
			// A 0 ends the piece's text, and with p_stop_at_zero the range.
			n = end - pos;
			end = p_stop_at_zero ? end : rtl_scan(chars, end, p_to, '\n', '\n');
			if (p_stop_at_zero) {
				p_to = end;
			}
		}
		if (end < 0) {
			end = p_to;
		}
		if (n < 0) {
			n = end - pos;
		}
		if (end > pos) {
			if (!current_item->subitems.empty() && current_item->subitems.back()->type == ITEM_TEXT) {
				_text_append(current_item->subitems.back()->text, chars + pos, n);
				_invalidate_current_line();
			} else {
				Item *item = _new_item(ITEM_TEXT);
				_text_append(item->text, chars + pos, n);
				_add_item(item, false);
			}
		}
		if (end < p_to) {
			Item *nl = _new_item(ITEM_NEWLINE);
			nl->line = int(lines.size());
			lines.emplace_back();
			_add_item(nl, false);
			lines.back().from = nl;
			_invalidate_current_line();
		}
		pos = end + 1;
	}
}

void RichTextLabel::add_image(const Ref<Texture> &p_image) {
	if (p_image.is_null()) {
		PRINT_ERROR("Condition ' p_image.is_null() ' is true.");
		return;
	}
	Item *item = _new_item(ITEM_IMAGE);
	item->image = p_image;
	_add_item(item, false);
}

void RichTextLabel::add_newline() {
	Item *item = _new_item(ITEM_NEWLINE);
	item->line = int(lines.size());
	lines.emplace_back();
	_add_item(item, false);
}

void RichTextLabel::push_font(const Ref<Font> &p_font) {
	if (p_font.is_null()) {
		PRINT_ERROR("Condition ' p_font.is_null() ' is true.");
		return;
	}
	Item *item = _new_item(ITEM_FONT);
	item->font = p_font;
	_add_item(item, true);
}

void RichTextLabel::push_color(const Color &p_color) {
	Item *item = _new_item(ITEM_COLOR);
	item->color = p_color;
	_add_item(item, true);
}

void RichTextLabel::push_underline() {
	_add_item(_new_item(ITEM_UNDERLINE), true);
}

void RichTextLabel::push_meta(const Variant &p_meta) {
	Item *item = _new_item(ITEM_META);
	item->meta = p_meta;
	_add_item(item, true);
}

void RichTextLabel::push_list(ListType p_list) {
	if (uint32_t(p_list) >= 3) {
		PRINT_ERROR("Index p_list out of size (3).");
		return;
	}
	Item *item = _new_item(ITEM_LIST);
	item->list_type = p_list;
	_add_item(item, true);
}

void RichTextLabel::push_align(Align p_align) {
	lines.emplace_back();
	Item *item = _new_item(ITEM_ALIGN);
	item->align = p_align;
	_add_item(item, true);
	Item *nl = _new_item(ITEM_NEWLINE);
	nl->line = int(lines.size()) - 1;
	_add_item(nl, false);
}

void RichTextLabel::push_indent(int p_level) {
	if (p_level < 0) {
		PRINT_ERROR("Condition ' p_level<0 ' is true.");
		return;
	}
	lines.emplace_back();
	Item *item = _new_item(ITEM_INDENT);
	item->level = p_level;
	_add_item(item, true);
	Item *nl = _new_item(ITEM_NEWLINE);
	nl->line = int(lines.size()) - 1;
	_add_item(nl, false);
}

void RichTextLabel::pop() {
	if (!current_item->parent) {
		PRINT_ERROR("Condition ' !current->parent ' is true.");
		return;
	}
	current_item = current_item->parent;
}

void RichTextLabel::clear() {
	main_item->subitems.clear();
	_free_items();
	current_item = main_item;
	lines.clear();
	lines.emplace_back();
	rows.clear();
	first_dirty_line = 0;
	update();
	selection.click_item = nullptr;
	selection.active = false;
	selection.from_item = selection.to_item = nullptr;
	next_item_index = 1;
}

// ---------------------------------------------------------------------------
// layout, drawing and hit-testing
// ---------------------------------------------------------------------------

// One font's measures as layout uses them, all truncated to integers once.
// While the font has no kerning pairs a character's size does not depend
// on the next one, so the sizes of the codes below 256 are kept in a table,
// each filled at its first use: a frame draws a few dozen distinct
// characters, and asking the font for all 256 at every pass took about 7%
// of the label's drawing time.
struct RichTextLabel::FontMetrics {
	static constexpr int UNMEASURED = INT32_MIN;
	const Font *font = nullptr;
	int height = 0;
	int ascent = 0;
	int tab_width = 0; // tab_size spaces
	float space = 0; // advance of a space followed by nothing
	bool table = false;
	mutable int widths[256]; // UNMEASURED until first asked; a tab's is tab_width

	// The width of a code below 256 (only while table is set).
	int latin(CharType p_char) const {
		int &w = widths[int(p_char)];
		if (w == UNMEASURED) {
			w = control_float_to_int(font->get_char_size(p_char).width);
		}
		return w;
	}

	// The char size of p_char followed by p_next.
	int width(CharType p_char, CharType p_next) const {
		if (table && uint32_t(p_char) < 256) {
			return latin(p_char);
		}
		return control_float_to_int(font->get_char_size(p_char, p_next).width);
	}
};

// A label uses a handful of fonts: the last one found answers most calls,
// without a call.
inline const RichTextLabel::FontMetrics &RichTextLabel::_font_metrics(const Font *p_font) {
	if (!pass_fonts.empty() && pass_fonts.back()->font == p_font) {
		return *pass_fonts.back();
	}
	return _font_metrics_find(p_font);
}

const RichTextLabel::FontMetrics &RichTextLabel::_font_metrics_find(const Font *p_font) {
	for (int i = int(pass_fonts.size()) - 2; i >= 0; i--) {
		if (pass_fonts[i]->font == p_font) {
			if (i != int(pass_fonts.size()) - 1) {
				std::swap(pass_fonts[i], pass_fonts.back());
			}
			return *pass_fonts.back();
		}
	}
	std::unique_ptr<FontMetrics> m(new FontMetrics);
	m->font = p_font;
	m->height = control_float_to_int(p_font->get_height());
	m->ascent = control_float_to_int(p_font->get_ascent());
	m->space = p_font->get_char_size(' ').width;
	m->tab_width = control_float_to_int(tab_size * m->space);
	m->table = p_font->get_kerning_pair_keys().empty();
	std::fill(std::begin(m->widths), std::end(m->widths), FontMetrics::UNMEASURED);
	// Every pass gives a tab tab_size spaces, whatever the font says of it.
	m->widths[int('\t')] = m->tab_width;
	pass_fonts.push_back(std::move(m));
	return *pass_fonts.back();
}

RichTextLabel::PassTheme RichTextLabel::_pass_theme(bool p_draw) {
	pass_fonts.clear(); // fonts may have changed since the last pass
	PassTheme t;
	t.base_font = get_font("normal_font");
	t.base_color = get_color("default_color");
	t.separation = get_constant("line_separation");
	if (p_draw) {
		t.selected_fg = get_color("font_color_selected");
		t.selection_bg = get_color("selection_color");
	}
	return t;
}

void RichTextLabel::_process_line(int &y, int p_width, int p_line, ProcessMode p_mode, const PassTheme &p_theme, const Point2i &p_click_pos, Item **r_click_item, int *r_click_char, bool *r_outside, int p_char_count) {
	switch (p_mode) {
		case PROCESS_CACHE: _process_line_as<PROCESS_CACHE>(y, p_width, p_line, p_theme, p_click_pos, r_click_item, r_click_char, r_outside, p_char_count); break;
		case PROCESS_DRAW: _process_line_as<PROCESS_DRAW>(y, p_width, p_line, p_theme, p_click_pos, r_click_item, r_click_char, r_outside, p_char_count); break;
		case PROCESS_POINTER: _process_line_as<PROCESS_POINTER>(y, p_width, p_line, p_theme, p_click_pos, r_click_item, r_click_char, r_outside, p_char_count); break;
	}
}

// One body for the three passes, made once per pass so that each drops the
// others' branches (laying out a line of a log is mostly those tests).
template <RichTextLabel::ProcessMode p_mode>
void RichTextLabel::_process_line_as(int &y, int p_width, int p_line, const PassTheme &p_theme, const Point2i &p_click_pos, Item **r_click_item, int *r_click_char, bool *r_outside, int p_char_count) {
	RID ci;
	if (r_outside) {
		*r_outside = false;
	}
	if (p_mode == PROCESS_DRAW) {
		ci = get_canvas_item();
		if (r_click_item) {
			*r_click_item = nullptr;
		}
	}
	VisualServer *vs = VisualServer::get_singleton();
	const Font *base_font = p_theme.base_font.ptr();
	Line &l = lines[p_line];
	Item *it = l.from; // null for a line that received no item: one empty row
	const int margin = _find_margin(it, p_theme.base_font);
	const Align align = _find_align(it);
	int row = 0;
	int row_start = margin;
	if (p_mode == PROCESS_CACHE) {
		// The caller put first_row at the end of the row array.
		l.row_count = 0;
		l.char_count = 0;
	} else {
		if (l.row_count == 0) {
			PRINT_ERROR("Index line out of size (l.offset_caches.size()).");
			return;
		}
		if (align != ALIGN_FILL) {
			row_start += rows[l.first_row].offset;
		}
	}
	int x = row_start;
	// Under fill alignment x takes each gap's share of the free width when
	// drawing or hit-testing; the wrap test uses lx, which advances as the
	// layout did, so rows break where they were laid out.
	int lx = x;
	const Ref<Font> *line_font_ref = rtl_find_font(it);
	const Font *line_font = line_font_ref ? line_font_ref->ptr() : base_font;
	int line_height = line_font ? _font_metrics(line_font).height : 0;
	const int separation = p_theme.separation;
	int gaps = 0, gap_width = 0, click_char = 0;
	const auto row_height = [&]() {
		if (p_mode == PROCESS_CACHE) {
			return 0;
		}
		return row < l.row_count ? rows[l.first_row + row].height : 1;
	};
	int h = row_height();
	const bool pointing = p_mode == PROCESS_POINTER && r_click_item;
	const auto in_row = [&]() { return p_click_pos.y >= y && p_click_pos.y <= y + h; };
	const auto report = [&](bool p_outside, Item *p_item) {
		if (r_outside) {
			*r_outside = p_outside;
		}
		*r_click_item = p_item;
		if (r_click_char) {
			*r_click_char = click_char;
		}
	};
	// Ends the row; true when it reported a click.
	const auto row_break = [&](Item *p_current) {
		if (p_mode == PROCESS_CACHE) {
			const int used = x - margin;
			const int free_w = (p_width - margin) - used;
			// Filled in place: a Row built aside and copied in would be
			// read back before its three stores could be forwarded.
			rows.emplace_back();
			Row &r = rows.back();
			switch (align) {
				case ALIGN_LEFT: r.offset = 0; break;
				case ALIGN_CENTER: r.offset = free_w / 2; break;
				case ALIGN_RIGHT: r.offset = free_w; break;
				case ALIGN_FILL: r.offset = free_w + gap_width; break;
			}
			r.height = line_height;
			r.spaces = gaps;
			l.row_count++;
		} else {
			row++;
			const int k = MIN(row, l.row_count - 1);
			row_start = margin + (align == ALIGN_FILL ? 0 : rows[l.first_row + k].offset);
		}
		y += line_height + separation;
		if (p_mode != PROCESS_CACHE) {
			h = row_height();
			if (pointing && in_row() && p_click_pos.x < row_start) {
				report(true, p_current);
				return true;
			}
		}
		line_height = 0;
		gaps = 0;
		gap_width = 0;
		x = p_mode == PROCESS_CACHE ? margin : row_start;
		lx = x;
		return false;
	};

	Item *last = it;
	while (it) {
		last = it;
		if (it->type == ITEM_TEXT) {
			const Ref<Font> *font_ref = rtl_find_font(it);
			const Font *font = font_ref ? font_ref->ptr() : base_font;
			if (!font) {
				break; // nothing to measure with
			}
			const FontMetrics &fm = _font_metrics(font);
			const int fh = fm.height;
			const int ascent = fm.ascent;
			const int tab_w = fm.tab_width;
			Color color;
			bool underline = false;
			if (p_mode == PROCESS_DRAW) {
				color = _find_color(it, p_theme.base_color);
				underline = _find_underline(it) || _find_meta(it, nullptr);
			}
			const CharType *text = it->text.ptr();
			const int len = it->text.length();
			if (p_mode == PROCESS_CACHE) {
				l.char_count += len;
			}
			click_char = 0;
			const auto next_of = [&](int p_i) { return p_i + 1 < len ? text[p_i + 1] : CharType(0); };
			const auto char_w = [&](int p_i) { return text[p_i] == '\t' ? tab_w : fm.width(text[p_i], next_of(p_i)); };
			int pos = 0;
			if (p_mode == PROCESS_CACHE && fm.table) {
				// An item that fits on the row as it stands is laid out by
				// its total width and its count of space runs (a word ends at
				// each), without the walk word by word below. Only when every
				// character is in the table and measured and no width is
				// negative, so that no prefix can be wider than the whole.
				// Written without branches: spaces and word lengths vary
				// too much to predict. A code of 256 or more shows in the
				// bits of high (its table entry read meanwhile is not used).
				uint64_t sum = 0;
				int32_t miss = 0;
				uint32_t high = 0;
				int runs = 0;
				const auto sum_item = [&]() {
					sum = 0;
					miss = 0;
					high = 0;
					runs = 0;
					int prev_space = 0;
					for (int i = 0; i < len; i++) {
						const uint32_t c = uint32_t(text[i]);
						high |= c;
						const int32_t cw = fm.widths[c & 255];
						miss |= cw;
						sum += uint32_t(cw);
						const int space = c == ' ';
						runs += space & ~prev_space;
						prev_space = space;
					}
				};
				sum_item();
				if (miss < 0 && high < 256) {
					// Characters new to this pass: measured (as the walk
					// would measure them), then summed again.
					for (int i = 0; i < len; i++) {
						if (text[i] != '\t') { // its entry is the pass's tab width
							fm.latin(text[i]);
						}
					}
					sum_item();
				}
				if (miss >= 0 && high < 256 && int64_t(lx) + int64_t(sum) <= p_width) {
					gaps += runs;
					if (align == ALIGN_FILL) {
						for (int r = 0; r < runs; r++) {
							gap_width = control_float_to_int(gap_width + fm.space);
						}
					}
					x += int(sum);
					lx += int(sum);
					if (len > 0) {
						line_height = MAX(line_height, fh);
					}
					pos = len;
				}
			}
			while (pos < len) {
				int end = pos, w = 0, a = 0, la = 0;
				bool fill_gap = false;
				// Under fill alignment the spaces of a row with gaps take their
				// share below instead of their own width.
				const bool fill_spaces = p_mode != PROCESS_CACHE && align == ALIGN_FILL && row < l.row_count && rows[l.first_row + row].spaces > 0;
				if (!fill_spaces && fm.table) {
					// Every width counts in full: only the sum is needed. A
					// word is its other characters, then its spaces.
					const auto add = [&](CharType c) { w += c == '\t' ? tab_w : uint32_t(c) < 256 ? fm.latin(c) : fm.width(c, next_of(end)); };
					for (; end < len && text[end] != ' '; end++) {
						add(text[end]);
					}
					if (end < len) {
						const int space = fm.latin(' ');
						for (; end < len && text[end] == ' '; end++) {
							w += space;
						}
					}
					a = la = w;
				} else {
					while (end < len && !(end > pos && text[end - 1] == ' ' && text[end] != ' ')) {
						const int cw = char_w(end);
						w += cw;
						la += cw;
						if (fill_spaces && text[end] == ' ') {
							fill_gap = true;
						} else {
							a += cw;
						}
						end++;
					}
				}
				if (lx + w > p_width) {
					if (p_mode == PROCESS_CACHE && gaps > 0) {
						gaps--;
					}
					if (pointing && in_row() && p_click_pos.x > x) {
						report(true, it);
						return;
					}
					if (row_break(it)) {
						return;
					}
				}
				if (text[end - 1] == ' ') {
					gaps++;
					// Only a filled row's offset reads the gaps' width.
					if (p_mode == PROCESS_CACHE && align == ALIGN_FILL) {
						gap_width = control_float_to_int(gap_width + fm.space);
					}
				}
				if (fill_gap) {
					const int k = MIN(row, l.row_count - 1);
					if (k >= 0 && rows[l.first_row + k].spaces > 0) {
						a += rows[l.first_row + k].offset / rows[l.first_row + k].spaces;
					}
				}
				if ((pointing && r_click_char && in_row()) || p_mode == PROCESS_DRAW) {
					int px = x;
					for (int i = pos; i < end; i++) {
						if (p_mode == PROCESS_POINTER) {
							const int cw = char_w(i);
							if (px < p_click_pos.x - cw / 2) {
								click_char = i;
							}
							px += cw;
							continue;
						}
						const CharType c = text[i];
						const CharType next = next_of(i);
						bool selected = false;
						if (selection.active && selection.from_item && selection.to_item) {
							const int fi = selection.from_item->index, ti = selection.to_item->index;
							const bool after_from = it->index > fi || (it->index == fi && i >= selection.from_char);
							const bool before_to = it->index < ti || (it->index == ti && i <= selection.to_char);
							selected = after_from && before_to;
						}
						const bool visible = visible_characters < 0 || p_char_count < visible_characters;
						int cw = 0;
						const Point2 pen(px, y + h - fh + ascent);
						if (selected) {
							cw = fm.width(c, next);
							vs->canvas_item_add_rect(ci, Rect2(px, y, cw, h), p_theme.selection_bg);
							if (visible) {
								font->draw_char(ci, pen, c, next, p_theme.selected_fg);
							}
						} else if (visible) {
							cw = control_float_to_int(font->draw_char(ci, pen, c, next, color));
						}
						p_char_count++;
						if (c == '\t') {
							cw = tab_w;
						}
						if (underline) {
							Color uc = color;
							uc.a *= 0.5;
							const int u = y + h - fh + ascent + 2;
							vs->canvas_item_add_line(ci, Point2(px, u), Point2(px + cw, u), uc, 1);
						}
						px += cw;
					}
				}
				if (pointing && in_row() && p_click_pos.x >= x && p_click_pos.x < x + a) {
					report(false, it);
					return;
				}
				x += a;
				lx += la;
				line_height = MAX(line_height, fh);
				pos = end;
			}
		} else if (it->type == ITEM_IMAGE) {
			if (p_mode == PROCESS_CACHE) {
				l.char_count++;
			}
			const Ref<Font> *font_ref = rtl_find_font(it);
			const Font *font = font_ref ? font_ref->ptr() : base_font;
			const int descent = font ? control_float_to_int(font->get_descent()) : 0;
			const int iw = it->image->get_width();
			if (lx + iw > p_width) {
				if (p_mode == PROCESS_CACHE && gaps > 0) {
					gaps--;
				}
				if (pointing && in_row() && p_click_pos.x > x) {
					report(true, it);
					return;
				}
				if (row_break(it)) {
					return;
				}
			}
			const bool visible = visible_characters < 0 || p_char_count < visible_characters;
			if (visible && p_mode == PROCESS_DRAW) {
				it->image->draw(ci, Point2(x, y + h - descent - it->image->get_height()));
			}
			p_char_count++;
			if (pointing && in_row() && p_click_pos.x >= x && p_click_pos.x < x + iw) {
				report(false, it);
				return;
			}
			x += iw;
			lx += iw;
			if (descent + it->image->get_height() > line_height) {
				line_height = descent + it->image->get_height();
			}
		} else if (it->type == ITEM_NEWLINE) {
			h = row_height();
		}

		it = _get_next_item(it);
		if (!it) {
			if (pointing && p_click_pos.y > y + h) {
				report(true, last);
				return;
			}
			break;
		}
		if (p_line + 1 < int(lines.size()) && lines[p_line + 1].from == it) {
			if (pointing && in_row()) {
				report(true, last);
				return;
			}
			break;
		}
	}
	row_break(last);
}

void RichTextLabel::_validate_line_caches() {
	const int count = int(lines.size());
	if (first_dirty_line >= count) {
		return;
	}
	const int width = control_float_to_int(get_size().width - scroll_bar_width);
	const PassTheme theme = _pass_theme(false);
	if (first_dirty_line > 0) {
		const Line &valid = lines[first_dirty_line - 1];
		rows.resize(valid.first_row + valid.row_count);
	} else {
		rows.clear();
	}
	for (int i = first_dirty_line; i < count; i++) {
		int y = 0;
		lines[i].first_row = int(rows.size());
		_process_line(y, width, i, PROCESS_CACHE, theme);
		lines[i].height_cache = y;
		lines[i].height_accum_cache = y + (i > 0 ? lines[i - 1].height_accum_cache : 0);
	}
	const int total = count ? lines.back().height_accum_cache : 0;
	first_dirty_line = count;

	updating_scroll = true;
	v_scroll->set_max(total);
	v_scroll->set_page(get_size().height);
	if (scroll_follow && scroll_at_end) {
		v_scroll->set_val(total - get_size().height);
	}
	updating_scroll = false;
}

void RichTextLabel::_update_scroll() {
	const int total = lines.empty() ? 0 : lines.back().height_accum_cache;
	const bool needed = total > get_size().height && scroll_active;
	if (needed && !scroll_bar_shown) {
		scroll_bar_shown = true;
		first_dirty_line = 0;
		scroll_bar_width = control_float_to_int(v_scroll->get_combined_minimum_size().width);
		v_scroll->show();
		v_scroll->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_END, scroll_bar_width);
		_validate_line_caches();
	} else if (!needed && scroll_bar_shown) {
		scroll_bar_shown = false;
		v_scroll->hide();
		scroll_bar_width = 0;
		_validate_line_caches();
	}
}

void RichTextLabel::_scroll_changed(double p_value) {
	if (updating_scroll) {
		return;
	}
	scroll_at_end = scroll_follow && p_value >= v_scroll->get_max() - v_scroll->get_page();
	update();
}

// The first line whose bottom is at or below p_ofs (a binary search: the
// accumulated heights grow with the line index), with its top in view
// coordinates; -1 when none.
int RichTextLabel::_first_visible_line(int p_ofs, int &r_y, int *r_char_count) const {
	int lo = 0, hi = int(lines.size());
	while (lo < hi) {
		const int mid = (lo + hi) / 2;
		if (lines[mid].height_accum_cache >= p_ofs) {
			hi = mid;
		} else {
			lo = mid + 1;
		}
	}
	if (lo >= int(lines.size())) {
		return -1;
	}
	r_y = (lines[lo].height_accum_cache - lines[lo].height_cache) - p_ofs;
	if (r_char_count) {
		*r_char_count = 0;
		for (int i = 0; i < lo; i++) {
			*r_char_count += lines[i].char_count;
		}
	}
	return lo;
}

void RichTextLabel::_draw() {
	_validate_line_caches();
	_update_scroll();
	RID ci = get_canvas_item();
	VisualServer *vs = VisualServer::get_singleton();
	vs->canvas_item_set_clip(ci, true);
	const Size2 size = get_size();
	if (has_focus()) {
		Ref<StyleBox> focus = get_stylebox("focus");
		if (focus.is_valid()) {
			vs->canvas_item_add_clip_ignore(ci, true);
			draw_style_box(focus, Rect2(Point2(), size));
			vs->canvas_item_add_clip_ignore(ci, false);
		}
	}
	const int ofs = control_float_to_int(v_scroll->get_val());
	int y = 0, char_count = 0;
	// The count of earlier lines matters only under a reveal limit.
	int from = _first_visible_line(ofs, y, visible_characters >= 0 ? &char_count : nullptr);
	if (from < 0) {
		return;
	}
	const PassTheme theme = _pass_theme(true);
	const int width = control_float_to_int(size.width - scroll_bar_width);
	for (int i = from; y < size.height && i < int(lines.size()); i++) {
		_process_line(y, width, i, PROCESS_DRAW, theme, Point2i(), nullptr, nullptr, nullptr, char_count);
		char_count += lines[i].char_count;
	}
}

void RichTextLabel::_find_click(const Point2i &p_click, Item **r_click_item, int *r_click_char, bool *r_outside) {
	if (r_click_item) {
		*r_click_item = nullptr;
	}
	const int ofs = control_float_to_int(v_scroll->get_val());
	int y = 0;
	int from = _first_visible_line(ofs, y, nullptr);
	if (from < 0) {
		return;
	}
	const PassTheme theme = _pass_theme(false);
	const int width = control_float_to_int(get_size().width - scroll_bar_width);
	for (int i = from; y < get_size().height && i < int(lines.size()); i++) {
		_process_line(y, width, i, PROCESS_POINTER, theme, p_click, r_click_item, r_click_char, r_outside);
		if (r_click_item && *r_click_item) {
			return;
		}
	}
}

int RichTextLabel::get_total_character_count() const {
	int total = 0;
	for (const Line &l : lines) {
		total += l.char_count;
	}
	return total;
}

int RichTextLabel::get_content_height() {
	_validate_line_caches();
	return lines.empty() ? 0 : lines.back().height_accum_cache;
}

void RichTextLabel::set_offset(int p_pixel) {
	v_scroll->set_val(p_pixel);
}

void RichTextLabel::scroll_to_line(int p_line) {
	if (p_line < 0 || p_line >= int(lines.size())) {
		PRINT_ERROR("Index p_line out of size (lines.size()).");
		return;
	}
	_validate_line_caches();
	v_scroll->set_val(lines[p_line].height_accum_cache);
}

void RichTextLabel::set_tab_size(int p_spaces) {
	tab_size = p_spaces;
	first_dirty_line = 0;
	update();
}

void RichTextLabel::set_visible_characters(int p_visible) {
	visible_characters = p_visible;
	update();
}

void RichTextLabel::set_scroll_active(bool p_active) {
	if (scroll_active == p_active) {
		return;
	}
	scroll_active = p_active;
	update();
}

void RichTextLabel::set_scroll_follow(bool p_follow) {
	scroll_follow = p_follow;
	if (!v_scroll->is_visible() || v_scroll->get_val() >= v_scroll->get_max() - v_scroll->get_page()) {
		scroll_at_end = true;
	}
}

// ---------------------------------------------------------------------------
// BBCode
// ---------------------------------------------------------------------------

// Whether p_text[p_from, p_to) equals p_word, of p_word_len characters
// (p_prefix: starts with it), without copying the tag: an unrecognised tag
// can be as long as the text.
static bool rtl_tag_is_n(const String &p_text, int p_from, int p_to, const char *p_word, int p_word_len, bool p_prefix) {
	const int tl = p_to - p_from;
	if (p_prefix ? tl < p_word_len : tl != p_word_len) {
		return false;
	}
	const CharType *t = p_text.ptr() + p_from;
	for (int i = 0; i < p_word_len; i++) {
		if (t[i] != CharType(p_word[i])) {
			return false;
		}
	}
	return true;
}

// The same for a 0-terminated p_word, without measuring it first.
static bool rtl_tag_is_z(const String &p_text, int p_from, int p_to, const char *p_word) {
	const CharType *t = p_text.ptr() + p_from;
	const int tl = p_to - p_from;
	for (int i = 0; i < tl; i++) {
		if (!p_word[i] || t[i] != CharType(p_word[i])) {
			return false;
		}
	}
	return !p_word[MAX(tl, 0)];
}

// The same for a literal, whose length is known here.
template <int N>
static bool rtl_tag_is(const String &p_text, int p_from, int p_to, const char (&p_word)[N], bool p_prefix = false) {
	return rtl_tag_is_n(p_text, p_from, p_to, p_word, N - 1, p_prefix);
}

// The named colour p_text[p_from, p_to) (read as substr would cut it, up to
// a 0 character), if it is one.
// r_hint: the entry that matched last, tried first (a log names the same
// colours again and again); -1 at first.
static bool rtl_named_color(const String &p_text, int p_from, int p_to, Color &r_color, int &r_hint) {
	static const struct {
		const char *name;
		int len;
		uint32_t rgb;
	} colors[] = {
		{ "aqua", 4, 0x00FFFF }, { "black", 5, 0x000000 }, { "blue", 4, 0x0000FF }, { "fuchsia", 7, 0xFF00FF },
		{ "gray", 4, 0x808080 }, { "grey", 4, 0x808080 }, { "green", 5, 0x008000 }, { "lime", 4, 0x00FF00 },
		{ "maroon", 6, 0x800000 }, { "navy", 4, 0x000080 }, { "olive", 5, 0x808000 }, { "purple", 6, 0x800080 },
		{ "red", 3, 0xFF0000 }, { "silver", 6, 0xC0C0C0 }, { "teal", 4, 0x008080 }, { "white", 5, 0xFFFFFF },
		{ "yellow", 6, 0xFFFF00 },
	};
	constexpr int count = int(sizeof(colors) / sizeof(colors[0]));
	const int zero = rtl_find_char(p_text, 0, p_from, p_to);
	const int to = zero == -1 ? p_to : zero;
	for (int k = -1; k < count; k++) {
		const int i = k < 0 ? r_hint : k;
		if (i < 0 || (k >= 0 && i == r_hint)) {
			continue;
		}
		const auto &c = colors[i];
		if (rtl_tag_is_n(p_text, p_from, to, c.name, c.len, false)) {
			r_color = Color(((c.rgb >> 16) & 0xFF) / 255.0f, ((c.rgb >> 8) & 0xFF) / 255.0f, (c.rgb & 0xFF) / 255.0f);
			r_hint = i;
			return true;
		}
	}
	return false;
}

Error RichTextLabel::append_bbcode(const String &p_bbcode) {
	const int len = p_bbcode.length();
	// Open tag names, newest last: the literals below, so a name is compared
	// by address and nothing is allocated per tag.
	std::vector<const char *> stack;
	static const char tag_b[] = "b";
	static const char tag_i[] = "i";
	static const char tag_indent[] = "indent";
	static const char tag_img[] = "img";
	bool in_bold = false, in_italics = false;
	int indent_level = 0;
	Ref<Font> normal_font = get_font("normal_font");
	Ref<Font> bold_font = get_font("bold_font");
	Ref<Font> italics_font = get_font("italics_font");
	Ref<Font> bold_italics_font = get_font("bold_italics_font");
	Ref<Font> mono_font = get_font("mono_font");
	const Color base_color = get_color("default_color");

	// The next "]" is looked up once per position it can answer for, so a
	// run of "[" before one far "]" is not quadratic.
	int next_close = -2;
	const auto find_close = [&](int p_from) {
		if (next_close == -2 || (next_close != -1 && next_close < p_from)) {
			next_close = rtl_find_char(p_bbcode, ']', p_from);
		}
		return next_close;
	};
	const auto find_open = [&](int p_from) {
		const int b = rtl_find_char(p_bbcode, '[', p_from);
		return b == -1 ? len : b;
	};
	// add_text of the substring [p_from, p_to), which ends at a 0 character.
	const auto add_range = [&](int p_from, int p_to) { _add_text(p_bbcode, p_from, p_to, true); };
	// The substring [p_from, p_to) as a link's meta. The links of a log
	// repeat: one equal to the previous link shares its String (strings are
	// copy-on-write) instead of allocating another, and its Variant, so that
	// each link costs one count increment.
	int color_hint = -1; // see rtl_named_color
	String last_meta;
	Variant last_meta_value = last_meta;
	const auto meta_text = [&](int p_from, int p_to) -> const Variant & {
		const int zero = rtl_find_char(p_bbcode, 0, p_from, p_to);
		const int n = (zero == -1 ? p_to : zero) - p_from;
		if (n <= 0 || n != last_meta.length() || memcmp(last_meta.ptr(), p_bbcode.ptr() + p_from, n * sizeof(CharType)) != 0) {
			last_meta = p_bbcode.substr(p_from, p_to - p_from);
			last_meta_value = last_meta;
		}
		return last_meta_value;
	};

	int pos = 0;
	while (pos < len) {
		const int b = find_open(pos);
		if (b > pos) {
			add_range(pos, b);
		}
		if (b == len) {
			break;
		}
		const int e = find_close(b + 1);
		if (e == -1) {
			add_range(b, len);
			break;
		}
		const int t0 = b + 1; // the tag is [t0, e)
		const bool closing = e > t0 && p_bbcode[t0] == '/';
		if (closing && !stack.empty()) {
			const char *top = stack.back();
			if (top == tag_b) {
				in_bold = false;
			} else if (top == tag_i) {
				in_italics = false;
			} else if (top == tag_indent) {
				indent_level--;
			}
			if (rtl_tag_is_z(p_bbcode, t0 + 1, e, top)) {
				stack.pop_back();
				pos = e + 1;
				if (top != tag_img) {
					pop();
				}
			} else {
				add_range(b, b + 1);
				pos = b + 1;
			}
			continue;
		}

		// Opening tags beyond the nesting cap read as text.
		const bool may_open = !closing && int(stack.size()) < MAX_BBCODE_NESTING;
		const char *name = nullptr;
		if (!may_open) {
			// fall through to the literal bracket below
		} else if (rtl_tag_is(p_bbcode, t0, e, tag_b)) {
			in_bold = true;
			push_font(in_italics ? bold_italics_font : bold_font);
			name = tag_b;
		} else if (rtl_tag_is(p_bbcode, t0, e, tag_i)) {
			in_italics = true;
			push_font(in_bold ? bold_italics_font : italics_font);
			name = tag_i;
		} else if (rtl_tag_is(p_bbcode, t0, e, "code")) {
			push_font(mono_font);
			name = "code";
		} else if (rtl_tag_is(p_bbcode, t0, e, "u")) {
			push_underline();
			name = "u";
		} else if (rtl_tag_is(p_bbcode, t0, e, "s")) {
			push_underline();
			name = "s";
		} else if (rtl_tag_is(p_bbcode, t0, e, "center")) {
			push_align(ALIGN_CENTER);
			name = "center";
		} else if (rtl_tag_is(p_bbcode, t0, e, "fill")) {
			push_align(ALIGN_FILL);
			name = "fill";
		} else if (rtl_tag_is(p_bbcode, t0, e, "right")) {
			push_align(ALIGN_RIGHT);
			name = "right";
		} else if (rtl_tag_is(p_bbcode, t0, e, "ul")) {
			push_list(LIST_DOTS);
			name = "ul";
		} else if (rtl_tag_is(p_bbcode, t0, e, "ol")) {
			push_list(LIST_NUMBERS);
			name = "ol";
		} else if (rtl_tag_is(p_bbcode, t0, e, tag_indent)) {
			indent_level++;
			push_indent(indent_level);
			name = tag_indent;
		} else if (rtl_tag_is(p_bbcode, t0, e, "url")) {
			const int end = find_open(e + 1);
			push_meta(meta_text(e + 1, end));
			name = "url";
		} else if (rtl_tag_is(p_bbcode, t0, e, "url=", true)) {
			push_meta(meta_text(t0 + 4, e));
			name = "url";
		} else if (rtl_tag_is(p_bbcode, t0, e, tag_img)) {
			const int end = find_open(e + 1);
			Ref<Texture> texture = ResourceLoader::load(p_bbcode.substr(e + 1, end - e - 1), "Texture");
			if (texture.is_valid()) {
				add_image(texture);
			}
			stack.push_back(tag_img);
			pos = end;
			continue;
		} else if (rtl_tag_is(p_bbcode, t0, e, "color=", true)) {
			Color color = base_color;
			if (e > t0 + 6 && p_bbcode[t0 + 6] == '#') {
				color = Color::html(p_bbcode.substr(t0 + 6, e - t0 - 6));
			} else if (!rtl_named_color(p_bbcode, t0 + 6, e, color, color_hint)) {
				color = base_color;
			}
			push_color(color);
			name = "color";
		} else if (rtl_tag_is(p_bbcode, t0, e, "font=", true)) {
			Ref<Font> font = ResourceLoader::load(p_bbcode.substr(t0 + 5, e - t0 - 5), "Font");
			push_font(font.is_valid() ? font : normal_font);
			name = "font";
		}
		if (!name) {
			add_range(b, b + 1);
			pos = b + 1;
			continue;
		}
		stack.push_back(name);
		pos = e + 1;
	}
	return OK;
}

Error RichTextLabel::parse_bbcode(const String &p_bbcode) {
	clear();
	return append_bbcode(p_bbcode);
}

void RichTextLabel::set_bbcode(const String &p_bbcode) {
	bbcode = p_bbcode;
	if (is_inside_tree() && use_bbcode) {
		parse_bbcode(p_bbcode);
	}
}

void RichTextLabel::set_use_bbcode(bool p_enable) {
	if (use_bbcode == p_enable) {
		return;
	}
	use_bbcode = p_enable;
	if (p_enable && is_inside_tree()) {
		parse_bbcode(bbcode);
	}
}

// ---------------------------------------------------------------------------
// input, selection and search
// ---------------------------------------------------------------------------

void RichTextLabel::_input_event(InputEvent p_event) {
	switch (p_event.type) {
		case InputEvent::KEY: {
			const InputEventKey &k = p_event.key;
			if (!k.pressed) {
				break;
			}
			if (k.scancode == KEY_C || k.scancode == KEY_INSERT) {
				if (k.mod.control) {
					selection_copy();
					accept_event();
				}
				break;
			}
			double to = v_scroll->get_val();
			const Ref<Font> font = get_font("normal_font");
			const double step = font.is_valid() ? font->get_height() : 0;
			switch (k.scancode) {
				case KEY_HOME: to = 0; break;
				case KEY_END: to = v_scroll->get_max(); break;
				case KEY_UP: to -= step; break;
				case KEY_DOWN: to += step; break;
				case KEY_PAGEUP: to -= v_scroll->get_page(); break;
				case KEY_PAGEDOWN: to += v_scroll->get_page(); break;
				default: return;
			}
			if (v_scroll->is_visible()) {
				v_scroll->set_val(to);
			}
			accept_event();
		} break;
		case InputEvent::MOUSE_BUTTON: {
			if (first_dirty_line < int(lines.size())) {
				break;
			}
			const InputEventMouseButton &b = p_event.mouse_button;
			if (b.button_index == BUTTON_LEFT) {
				if (b.pressed && !b.doubleclick) {
					Item *item = nullptr;
					int ch = 0;
					bool outside = false;
					_find_click(Point2i(b.x, b.y), &item, &ch, &outside);
					if (!item) {
						break;
					}
					Variant meta;
					if (!outside && _find_meta(item, &meta)) {
						emit_signal("meta_clicked", meta);
					} else if (selection.enabled) {
						selection.click_item = item;
						selection.click_char = ch;
					}
				} else if (!b.pressed) {
					selection.click_item = nullptr;
				}
			} else if ((b.button_index == BUTTON_WHEEL_UP || b.button_index == BUTTON_WHEEL_DOWN) && scroll_active) {
				const double d = v_scroll->get_page() * 0.125;
				v_scroll->set_val(v_scroll->get_val() + (b.button_index == BUTTON_WHEEL_UP ? -d : d));
			}
		} break;
		case InputEvent::MOUSE_MOTION: {
			if (first_dirty_line < int(lines.size()) || !selection.click_item) {
				break;
			}
			Item *item = nullptr;
			int ch = 0;
			_find_click(Point2i(p_event.mouse_motion.x, p_event.mouse_motion.y), &item, &ch);
			if (!item) {
				break;
			}
			selection.from_item = selection.click_item;
			selection.from_char = selection.click_char;
			selection.to_item = item;
			selection.to_char = ch;
			bool swap = item->index < selection.click_item->index || (item == selection.click_item && ch < selection.click_char);
			if (swap) {
				SWAP(selection.from_item, selection.to_item);
				SWAP(selection.from_char, selection.to_char);
			}
			if (selection.from_item == selection.to_item && selection.from_char == selection.to_char) {
				selection.active = false;
			} else {
				selection.active = true;
				update();
			}
		} break;
	}
}

Control::CursorShape RichTextLabel::get_cursor_shape(const Point2 &p_pos) const {
	if (!meta_underline || selection.click_item || first_dirty_line < int(lines.size())) {
		return CURSOR_ARROW;
	}
	Item *item = nullptr;
	int ch = 0;
	const_cast<RichTextLabel *>(this)->_find_click(Point2i(control_float_to_int(p_pos.x), control_float_to_int(p_pos.y)), &item, &ch);
	return item && _find_meta(item, nullptr) ? CURSOR_POINTING_HAND : CURSOR_ARROW;
}

void RichTextLabel::selection_copy() {
	if (!selection.enabled || !selection.active || !selection.from_item || !selection.to_item) {
		return;
	}
	String text;
	for (Item *it = selection.from_item; it; it = _get_next_item(it)) {
		if (it->type == ITEM_TEXT) {
			const TextRun &t = it->text;
			int from = 0, to = t.length() - 1;
			if (it == selection.from_item) {
				from = selection.from_char;
			}
			if (it == selection.to_item) {
				to = selection.to_char;
			}
			text += t.substr(from, to - from + 1);
		} else if (it->type == ITEM_NEWLINE) {
			text += "\n";
		}
		if (it == selection.to_item) {
			break;
		}
	}
	if (!text.empty()) {
		OS::get_singleton()->set_clipboard(text);
	}
}

bool RichTextLabel::search(const String &p_string, bool p_from_selection) {
	if (!selection.enabled) {
		PRINT_ERROR("Condition ' !selection.enabled ' is true. returned: false");
		return false;
	}
	Item *it = main_item;
	int char_pos = 0;
	if (p_from_selection && selection.active && selection.to_item) {
		it = selection.to_item;
		char_pos = selection.to_char + 1;
	}
	int line_passed = -1;
	while (it) {
		if (it->type == ITEM_TEXT) {
			const int p = it->text.str().find(p_string, char_pos);
			if (p != -1) {
				selection.from_item = selection.to_item = it;
				selection.from_char = p;
				selection.to_char = p + p_string.length() - 1;
				selection.active = true;
				update();
				int target;
				if (line_passed >= 0) {
					target = line_passed - 2;
				} else {
					target = int(lines.size()) - 3;
					for (Item *n = _get_next_item(it); n; n = _get_next_item(n)) {
						if (n->type == ITEM_NEWLINE) {
							target = n->line - 2;
							break;
						}
					}
				}
				// A match near the top would ask for a line above the first:
				// the view goes to the top instead.
				scroll_to_line(MAX(0, target));
				return true;
			}
		} else if (it->type == ITEM_NEWLINE) {
			line_passed = it->line;
		}
		char_pos = 0;
		it = _get_next_item(it);
	}
	return false;
}

void RichTextLabel::set_selection_enabled(bool p_enabled) {
	selection.enabled = p_enabled;
	if (p_enabled) {
		set_focus_mode(FOCUS_ALL);
	} else {
		if (selection.active) {
			selection.active = false;
			update();
		}
		set_focus_mode(FOCUS_NONE);
	}
}

// ---------------------------------------------------------------------------
// notifications, registration, construction
// ---------------------------------------------------------------------------

void RichTextLabel::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			if (use_bbcode) {
				parse_bbcode(bbcode);
			}
			first_dirty_line = 0;
			update();
			break;
		case NOTIFICATION_RESIZED:
			first_dirty_line = 0;
			update();
			break;
		case NOTIFICATION_THEME_CHANGED:
			if (is_inside_tree() && use_bbcode) {
				parse_bbcode(bbcode);
			}
			break;
		case NOTIFICATION_DRAW:
			_draw();
			break;
	}
}

void RichTextLabel::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event"), &RichTextLabel::_input_event);
	ObjectTypeDB::bind_method(_MD("_scroll_changed"), &RichTextLabel::_scroll_changed);
	ObjectTypeDB::bind_method(_MD("add_text", "text"), &RichTextLabel::add_text);
	ObjectTypeDB::bind_method(_MD("add_image", "image:Texture"), &RichTextLabel::add_image);
	ObjectTypeDB::bind_method(_MD("newline"), &RichTextLabel::add_newline);
	ObjectTypeDB::bind_method(_MD("push_font", "font"), &RichTextLabel::push_font);
	ObjectTypeDB::bind_method(_MD("push_color", "color"), &RichTextLabel::push_color);
	ObjectTypeDB::bind_method(_MD("push_align", "align"), &RichTextLabel::push_align);
	ObjectTypeDB::bind_method(_MD("push_indent", "level"), &RichTextLabel::push_indent);
	ObjectTypeDB::bind_method(_MD("push_list", "type"), &RichTextLabel::push_list);
	ObjectTypeDB::bind_method(_MD("push_meta", "data"), &RichTextLabel::push_meta);
	ObjectTypeDB::bind_method(_MD("push_underline"), &RichTextLabel::push_underline);
	ObjectTypeDB::bind_method(_MD("pop"), &RichTextLabel::pop);
	ObjectTypeDB::bind_method(_MD("clear"), &RichTextLabel::clear);
	ObjectTypeDB::bind_method(_MD("set_meta_underline", "enable"), &RichTextLabel::set_meta_underline);
	ObjectTypeDB::bind_method(_MD("is_meta_underlined"), &RichTextLabel::is_meta_underlined);
	ObjectTypeDB::bind_method(_MD("set_scroll_active", "active"), &RichTextLabel::set_scroll_active);
	ObjectTypeDB::bind_method(_MD("is_scroll_active"), &RichTextLabel::is_scroll_active);
	ObjectTypeDB::bind_method(_MD("set_scroll_follow", "follow"), &RichTextLabel::set_scroll_follow);
	ObjectTypeDB::bind_method(_MD("is_scroll_following"), &RichTextLabel::is_scroll_following);
	ObjectTypeDB::bind_method(_MD("get_v_scroll"), &RichTextLabel::get_v_scroll);
	ObjectTypeDB::bind_method(_MD("set_tab_size", "spaces"), &RichTextLabel::set_tab_size);
	ObjectTypeDB::bind_method(_MD("get_tab_size"), &RichTextLabel::get_tab_size);
	ObjectTypeDB::bind_method(_MD("set_selection_enabled", "enabled"), &RichTextLabel::set_selection_enabled);
	ObjectTypeDB::bind_method(_MD("is_selection_enabled"), &RichTextLabel::is_selection_enabled);
	ObjectTypeDB::bind_method(_MD("parse_bbcode", "bbcode"), &RichTextLabel::parse_bbcode);
	ObjectTypeDB::bind_method(_MD("append_bbcode", "bbcode"), &RichTextLabel::append_bbcode);
	ObjectTypeDB::bind_method(_MD("set_bbcode", "text"), &RichTextLabel::set_bbcode);
	ObjectTypeDB::bind_method(_MD("get_bbcode"), &RichTextLabel::get_bbcode);
	ObjectTypeDB::bind_method(_MD("set_visible_characters", "amount"), &RichTextLabel::set_visible_characters);
	ObjectTypeDB::bind_method(_MD("get_visible_characters"), &RichTextLabel::get_visible_characters);
	ObjectTypeDB::bind_method(_MD("get_total_character_count"), &RichTextLabel::get_total_character_count);
	ObjectTypeDB::bind_method(_MD("set_use_bbcode", "enable"), &RichTextLabel::set_use_bbcode);
	ObjectTypeDB::bind_method(_MD("is_using_bbcode"), &RichTextLabel::is_using_bbcode);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_signal(cls, MethodInfo("meta_clicked", PropertyInfo(Variant::NIL, "meta")));
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "bbcode/enabled"), "set_use_bbcode", "is_using_bbcode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::STRING, "bbcode/bbcode", PROPERTY_HINT_MULTILINE_TEXT), "set_bbcode", "get_bbcode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "visible_characters", PROPERTY_HINT_RANGE, "-1,128000,1"), "set_visible_characters", "get_visible_characters");

	static const struct {
		const char *name;
		int value;
	} constants[] = {
		{ "ALIGN_LEFT", ALIGN_LEFT }, { "ALIGN_CENTER", ALIGN_CENTER }, { "ALIGN_RIGHT", ALIGN_RIGHT }, { "ALIGN_FILL", ALIGN_FILL },
		{ "LIST_NUMBERS", LIST_NUMBERS }, { "LIST_LETTERS", LIST_LETTERS }, { "LIST_DOTS", LIST_DOTS },
		{ "ITEM_MAIN", ITEM_MAIN }, { "ITEM_TEXT", ITEM_TEXT }, { "ITEM_IMAGE", ITEM_IMAGE }, { "ITEM_NEWLINE", ITEM_NEWLINE },
		{ "ITEM_FONT", ITEM_FONT }, { "ITEM_COLOR", ITEM_COLOR }, { "ITEM_UNDERLINE", ITEM_UNDERLINE }, { "ITEM_ALIGN", ITEM_ALIGN },
		{ "ITEM_INDENT", ITEM_INDENT }, { "ITEM_LIST", ITEM_LIST }, { "ITEM_META", ITEM_META },
	};
	for (const auto &c : constants) {
		ObjectTypeDB::bind_integer_constant(cls, c.name, c.value);
	}
}

RichTextLabel::RichTextLabel() {
	main_item = &main_item_record;
	current_item = main_item;
	lines.emplace_back();
	lines.back().from = main_item;

	v_scroll = memnew(VScrollBar);
	v_scroll->set_h_size_flags(0);
	add_child(v_scroll);
	v_scroll->set_drag_slave(NodePath(".."));
	v_scroll->set_step(1);
	v_scroll->set_anchor_and_margin(MARGIN_TOP, ANCHOR_BEGIN, 0);
	v_scroll->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0);
	v_scroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0);
	v_scroll->connect("value_changed", this, "_scroll_changed");
	v_scroll->set_step(1);
	v_scroll->hide();
}

RichTextLabel::~RichTextLabel() {
	_free_items();
}
