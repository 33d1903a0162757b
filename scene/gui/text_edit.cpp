/*
 * Stores a text as lines in pooled slots and edits, colours, scrolls and draws it as an editor
 * control. Ordinary edits go through _insert_text and _remove_text, which record an undo operation
 * and call the _base primitives; undo and redo call the primitives directly, so replaying records
 * nothing. The line store answers widths and colour regions from caches that edits mark stale.
 * Cursor and selection are shared by commands, input and drawing, and code that edits moves the
 * cursor itself: the line first, then the column. Change signals are queued, and edits made before
 * one is sent share it.
 */
#include "scene/gui/text_edit.h"

#include <climits>
#include <cwchar>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/timer.h"
#include "servers/visual_server.h"

// Theme item, method and signal names, interned once: several are read on
// every keystroke or frame.
struct TextEditNames {
	StaticStringName TooltipLabel{ "TooltipLabel" };
	StaticStringName TooltipPanel{ "TooltipPanel" };
	StaticStringName _cursor_changed_emit{ "_cursor_changed_emit" };
	StaticStringName _text_changed_emit{ "_text_changed_emit" };
	StaticStringName brace_mismatch_color{ "brace_mismatch_color" };
	StaticStringName breakpoint_color{ "breakpoint_color" };
	StaticStringName completion{ "completion" };
	StaticStringName completion_existing{ "completion_existing" };
	StaticStringName completion_lines{ "completion_lines" };
	StaticStringName completion_max_width{ "completion_max_width" };
	StaticStringName completion_scroll_color{ "completion_scroll_color" };
	StaticStringName completion_scroll_width{ "completion_scroll_width" };
	StaticStringName completion_selected{ "completion_selected" };
	StaticStringName current_line_color{ "current_line_color" };
	StaticStringName cursor_changed{ "cursor_changed" };
	StaticStringName focus{ "focus" };
	StaticStringName font{ "font" };
	StaticStringName font_color{ "font_color" };
	StaticStringName font_selected_color{ "font_selected_color" };
	StaticStringName line_spacing{ "line_spacing" };
	StaticStringName mark_color{ "mark_color" };
	StaticStringName normal{ "normal" };
	StaticStringName panel{ "panel" };
	StaticStringName request_completion{ "request_completion" };
	StaticStringName selection_color{ "selection_color" };
	StaticStringName tab{ "tab" };
	StaticStringName text_changed{ "text_changed" };
};
static TextEditNames te_names;

// Truncated font advance of p_c before p_next (kerning included); 0 without
// a font.
static int te_advance(const Ref<Font> &p_font, CharType p_c, CharType p_next = 0) {
	return p_font.is_valid() ? control_float_to_int(p_font->get_char_size(p_c, p_next).width) : 0;
}

// Tab stop in pixels: never 0, so a font whose space has no advance cannot
// make a modulo by zero.
static int te_tab_width(const Ref<Font> &p_font, int p_tab_size) {
	// The product is truncated once, after the multiplication: four spaces of 7.6 pixels give 30,
	// while four drawn spaces, truncated one by one, take 4 * 7 = 28. Tab stops and runs of spaces
	// therefore need not line up.
	return MAX(1, control_float_to_int(p_tab_size * (p_font.is_valid() ? p_font->get_char_size(' ').width : 0.0f)));
}

// The truncated advances of one font for the codes below 128, read from it
// once per operation: measuring or drawing many characters then costs one
// table read each rather than a font lookup and a float conversion. A font
// with kerning pairs, codes past the table and operations on fewer
// characters than the table holds take the font's own path, so every width
// equals te_advance's. Built per operation rather than kept: a font may gain
// characters at any time without a word to its users.
struct TextEdit::Advances {
	static constexpr int TABLE = 128;
	// Taken from the caller's Ref without holding a reference, so an Advances must not outlive the
	// font it was made from. It is meant to live for one measuring or drawing operation.
	const Font *font = nullptr;
	bool direct = false; // the table answers codes below TABLE
	int tab_w = 1; // pixels, at least 1
	int tab_mask = -1; // tab_w - 1 when tab_w is a power of two, else -1
	// Filled only when direct is true and otherwise left uninitialised, so a reader has to test
	// direct first. The uniform run is valid under the same condition.
	int table[TABLE];
	// The longest run of codes in [32, TABLE) that share one advance (a
	// fixed-pitch font's printable ASCII): [uniform_lo, uniform_lo +
	// uniform_span), each uniform_adv wide. Eight characters all inside it
	// are measured together. Span 0: no run worth the test.
	int uniform_lo = 0, uniform_span = 0, uniform_adv = 0;

	// p_chars: about how many characters the operation measures.
	Advances(const Ref<Font> &p_font, int p_tab_size, int p_chars = INT_MAX) {
		font = p_font.ptr();
		tab_w = te_tab_width(p_font, p_tab_size);
		tab_mask = (tab_w & (tab_w - 1)) == 0 ? tab_w - 1 : -1;
		// Filling the table costs 128 font lookups, more than measuring a line of, say, 40
		// characters directly. Such an operation leaves direct false, and advance() then asks the
		// font for each character.
		if (p_chars < TABLE) {
			return;
		}
		direct = !font || font->get_kerning_pair_keys().empty();
		if (direct) {
			for (int c = 0; c < TABLE; c++) {
				table[c] = font ? control_float_to_int(font->get_char_size(CharType(c)).width) : 0;
			}
			// Walks the runs of equal advances, jumping from the end of one to the start of the
			// next. A font giving 8 pixels to codes 32 to 126 and 0 to code 127 yields uniform_lo
			// 32, uniform_span 95 and uniform_adv 8. Of two runs of the same length the first
			// stays. Starting at 32 keeps the tab, LF, CR and NUL out of the run, and
			// te_measure_piece counts on that.
			for (int c = 32; c < TABLE;) {
				int e = c + 1;
				while (e < TABLE && table[e] == table[c]) {
					e++;
				}
				if (e - c > uniform_span) {
					uniform_lo = c;
					uniform_span = e - c;
					uniform_adv = table[c];
				}
				c = e;
			}
			if (uniform_span < 16) {
				uniform_span = 0;
			}
		}
	}
	// The advance of p_c before p_next (kerning included).
	int advance(CharType p_c, CharType p_next) const {
		// The comparison is unsigned, so a negative code is also seen as past the table and goes
		// to the font.
		if (direct && uint32_t(p_c) < uint32_t(TABLE)) {
			return table[p_c];
		}
		return font ? control_float_to_int(font->get_char_size(p_c, p_next).width) : 0;
	}
	// The cell of p_c with the pen at p_x: a tab reaches the next stop
	// strictly right of the pen.
	int cell(CharType p_c, CharType p_next, int p_x) const {
		if (p_c != '\t') {
			return advance(p_c, p_next);
		}
		// The remainder without a division where a mask gives the same.
		return tab_w - (p_x >= 0 && tab_mask >= 0 ? p_x & tab_mask : p_x % tab_w);
	}
};

// The bit of keyword_lengths for a word of p_len characters; bit 0 stands
// for every length from 64 on (no word is empty).
static uint64_t te_length_bit(int p_len) {
	// A set bit is only a hint that some keyword has this length, and the lookup in keyword_colors
	// still decides. A word of 5 characters tests bit 5; words of 64 and of 200 characters share
	// bit 0.
	return p_len < 64 ? uint64_t(1) << p_len : 1;
}

// Whether p_text holds p_key at p_at (which the caller knows fits), compared
// in place: the line cache tests keys at every symbol character.
static bool te_matches_at(const String &p_text, int p_at, const String &p_key) {
	const CharType *t = p_text.ptr() + p_at;
	const CharType *k = p_key.ptr();
	for (int i = 0; i < p_key.length(); i++) {
		if (t[i] != k[i]) {
			return false;
		}
	}
	return true;
}

// ---------------------------------------------------------------------------
// [SECTION] line store
// ---------------------------------------------------------------------------

void TextEdit::Text::set(int p_line, const String &p_text) {
	if (p_line < 0 || p_line >= size()) {
		PRINT_ERROR("Index p_line out of size (text.size()).");
		return;
	}
	Line &l = _at(p_line);
	// Has to come while the line still carries its old width: the counts must lose exactly the
	// value they were given, and cached_width is overwritten just below.
	_uncount(l);
	l.content = p_text;
	l.cached_width = -1;
	l.marks_stale = true;
	_measure(l, Advances(font, tab_size, l.content.length()));
	_states_edit(p_line, 1, 1);
}

void TextEdit::Text::insert(int p_line, const String &p_text) {
	insert_empty(p_line, 1);
	_at(p_line).content = p_text;
	lines_filled(p_line, 1);
}

// Asked of the handles only: a string's length lives in its block, and
// reading it for every freed line would cost a cache miss each.
static bool te_holds_block(const TextEdit::Text::Line &p_line) {
	return p_line.content.ptr() != nullptr || p_line.region_marks.capacity() > 0;
}

// A free slot for a fresh line: its old text's block stays when the caller
// overwrites the content whole, and goes otherwise.
inline int TextEdit::Text::_take_slot(bool p_keep_block) {
	if (free_slots.empty()) {
		// The pool is a std::deque, so growing it at the end leaves references to existing lines
		// valid. Only drop_spare_blocks and clear move or destroy lines wholesale.
		pool.emplace_back();
		return int(pool.size()) - 1;
	}
	const uint32_t slot = free_slots.back();
	free_slots.pop_back();
	Line &l = pool[slot];
	if (te_holds_block(l)) {
		kept_blocks = MAX(0, kept_blocks - 1);
		if (!p_keep_block) {
			l = Line();
			return int(slot);
		}
	}
	// A reused slot can still carry the flags and marks of its former line, since neither
	// _free_slot (when it keeps the block) nor clear_keeping_blocks resets them. Without these
	// lines a new line could appear with an old breakpoint. The content is left alone on purpose
	// of p_keep_block: the caller must overwrite it, or the old text shows up again.
	l.cached_width = -1;
	l.marked = false;
	l.breakpoint = false;
	l.marks_stale = true;
	l.region_marks.clear();
	return int(slot);
}

void TextEdit::Text::_free_slot(uint32_t p_slot, int p_limit) {
	Line &l = pool[p_slot];
	_uncount(l);
	// Limits the memory held by free slots. p_limit is the number of lines that remain: removing
	// 900 of 1000 lines passes 100, so freed blocks are kept only while fewer than 100 are held,
	// and the rest are released by assigning an empty Line. The slot itself goes back on the stack
	// in both cases.
	if (kept_blocks < p_limit && te_holds_block(l)) {
		l.cached_width = -1;
		l.marks_stale = true;
		kept_blocks++;
	} else {
		l = Line();
	}
	free_slots.push_back(p_slot);
}

void TextEdit::Text::insert_empty(int p_line, int p_count) {
	if (p_count <= 0) {
		return;
	}
	_states_edit(p_line, p_count, 0);
	// Makes room for all the lines with one shift of the order vector; inserting them one at a
	// time would move the tail once per line. The zeros are placeholders that the loop below
	// replaces at once.
	order.insert(order.begin() + p_line, size_t(p_count), 0);
	for (int i = p_line; i < p_line + p_count; i++) {
		order[i] = uint32_t(_take_slot(false));
	}
}

// About 8 MB of text: more than a core's share of the last-level cache.
static constexpr int TE_PREFETCH_CHARS = 1 << 21;

// Adds lines produced one at a time by p_fill(content, advances, width). p_fill writes the whole
// content, since the slot may still hold an old text, and answers whether another line follows, so
// at least one line is made. It may leave width at -1 to have the line measured here; a width it
// does give is stored and counted as it is, and so must equal what _measure would find. Returns
// the number of lines added.
template <class F>
int TextEdit::Text::insert_filled(int p_line, int p_chars, F p_fill) {
	const Advances adv(font, tab_size, p_chars);
	// Lines added after the last go straight into order; others are
	// gathered first and inserted once.
	const bool at_end = p_line == size();
	std::vector<uint32_t> gathered;
	std::vector<uint32_t> &slots = at_end ? order : gathered;
	const size_t first = slots.size();
	const bool prefetch = p_chars >= TE_PREFETCH_CHARS;
	bool more = true;
	while (more) {
		// The lines taken next are reused slots, away in memory from those
		// just written: their slots are fetched two lines ahead and their
		// text blocks (about to be overwritten) one line ahead. Only a text
		// past the caches gains: below, the hints cost more than they save.
		const size_t spare = prefetch ? free_slots.size() : 0;
		if (spare >= 3) {
			__builtin_prefetch(&pool[free_slots[spare - 3]], 1);
		}
		if (spare >= 2) {
			if (const CharType *block = pool[free_slots[spare - 2]].content.ptr()) {
				for (int at = -16; at < 240; at += 64) {
					__builtin_prefetch(reinterpret_cast<const char *>(block) + at, 1);
				}
			}
		}
		const int slot = _take_slot(true);
		Line &l = pool[slot];
		int width = -1;
		more = p_fill(l.content, adv, width);
		if (width >= 0) {
			l.cached_width = width;
			_count_width(width, 1);
		} else {
			_measure(l, adv);
		}
		slots.push_back(uint32_t(slot));
	}
	const int count = int(slots.size() - first);
	if (!at_end) {
		// One insertion for the whole batch. The region states are adjusted after it, when the
		// final count is known.
		order.insert(order.begin() + p_line, slots.begin(), slots.end());
	}
	_states_edit(p_line, count, 0);
	return count;
}

// Fresh lines are measured at once (the widest width stays known), their
// marks when first read.
void TextEdit::Text::lines_filled(int p_line, int p_count) {
	if (p_count <= 0) {
		return;
	}
	const Advances adv(font, tab_size, p_count == 1 ? _at(p_line).content.length() : INT_MAX);
	for (int i = p_line; i < p_line + p_count; i++) {
		_measure(_at(i), adv);
	}
}

void TextEdit::Text::remove(int p_line) {
	remove_range(p_line, p_line + 1);
}

void TextEdit::Text::remove_range(int p_from, int p_to) {
	if (p_to <= p_from) {
		return;
	}
	// The limit for kept blocks is the number of lines left once the range [p_from, p_to) is gone.
	// The slots are read from order before it is shortened. Nothing here stops a caller from
	// removing the last line; the editor's own removal keeps its first line and removes only those
	// after it.
	const int left = size() - (p_to - p_from);
	for (int i = p_from; i < p_to; i++) {
		_free_slot(order[i], left);
	}
	order.erase(order.begin() + p_from, order.begin() + p_to);
	_states_edit(p_from, 0, p_to - p_from);
}

void TextEdit::Text::_reset_counts() {
	width_counts.clear();
	wide_counts.clear();
	max_width = 0;
	max_width_stale = false;
	all_measured = true;
	_states_reset();
}

void TextEdit::Text::clear() {
	pool.clear();
	order.clear();
	free_slots.clear();
	kept_blocks = 0;
	_reset_counts();
	insert(0, String());
}

void TextEdit::Text::clear_keeping_blocks() {
	// The first line goes last onto the stack of free slots, so that the
	// lines inserted next take the slots in their old order.
	// Every count starts again below, so the lines are not uncounted; nor
	// are they read (each would cost a cache miss): kept_blocks then counts
	// them all, an upper bound until drop_spare_blocks.
	free_slots.insert(free_slots.end(), order.rbegin(), order.rend());
	kept_blocks += int(order.size());
	order.clear();
	_reset_counts();
	insert(0, String());
}

void TextEdit::Text::drop_spare_blocks() {
	if (free_slots.size() > order.size()) {
		// Most slots are free (a short text after a long one): the pool is
		// made again from the lines alone, as a plain clear would leave it.
		std::deque<Line> lines;
		// Lines are moved in text order, so line i ends up in slot i and its entry in order is
		// rewritten to match. A line reference or slot index taken before this point is no longer
		// usable afterwards.
		for (uint32_t &slot : order) {
			lines.push_back(std::move(pool[slot]));
			slot = uint32_t(lines.size() - 1);
		}
		pool.swap(lines);
		std::vector<uint32_t>().swap(free_slots);
		kept_blocks = 0;
		return;
	}
	if (kept_blocks == 0) {
		return;
	}
	for (const uint32_t slot : free_slots) {
		pool[slot] = Line();
	}
	kept_blocks = 0;
}

void TextEdit::Text::clear_caches() {
	// The table of characters that can start a region key is rebuilt at the next search for marks.
	// Widths and marks of free slots are reset along with those of the lines, which is harmless
	// because a slot taken again starts stale anyway.
	key_starts_stale = true;
	for (Line &l : pool) {
		l.cached_width = -1;
		l.marks_stale = true;
	}
	_reset_counts();
	// Must follow _reset_counts, which sets it to true for an empty store. The lines here still
	// exist but have lost their widths, so get_max_width has to measure them before it can answer.
	all_measured = false;
}

// max_width is always at least every counted width, and equal to the widest
// unless max_width_stale (the widest one went away).
void TextEdit::Text::_count_width(int p_width, int p_delta) const {
	if (p_width < 0) {
		return; // kerning can pull a line below 0: never the widest
	}
	uint32_t left;
	if (p_width < WIDTH_COUNTS_MAX) {
		if (p_width >= int(width_counts.size())) {
			width_counts.resize(size_t(p_width) + 1, 0);
		}
		// p_delta is 1 or -1. Converted to unsigned, -1 is the largest value, and adding it wraps
		// round to a subtraction: a count of 3 becomes 2. Widths below WIDTH_COUNTS_MAX are
		// counted in an array indexed by the width, wider ones in a map, so one huge line does not
		// make the array huge.
		left = width_counts[p_width] += uint32_t(p_delta);
	} else {
		uint32_t &c = wide_counts[p_width];
		left = c += uint32_t(p_delta);
		if (left == 0) {
			wide_counts.erase(p_width);
		}
	}
	if (p_delta > 0) {
		max_width = MAX(max_width, p_width);
	} else if (left == 0 && p_width == max_width) {
		// Only the loss of the last line of the widest width makes the maximum doubtful. The
		// search for the next widest is left to get_max_width, so that removing many lines does
		// not repeat it for each.
		max_width_stale = true;
	}
}

// Sets the line's width and adds it to the counts, so the line must not be counted already:
// callers either uncount it first or pass one whose width is -1. Calling it twice would leave a
// width in the counts that nothing takes out.
void TextEdit::Text::_measure(Line &p_line, const Advances &p_adv) const {
	const int len = p_line.content.length();
	const CharType *text = p_line.content.ptr();
	int w = 0;
	if (p_adv.direct) {
		// Four characters at a time while all are in the table and none is
		// a tab (whose width depends on the pen); others one by one.
		for (int i = 0; i < len;) {
			if (i + 4 <= len) {
				const uint32_t c0 = uint32_t(text[i]), c1 = uint32_t(text[i + 1]), c2 = uint32_t(text[i + 2]), c3 = uint32_t(text[i + 3]);
				// TABLE is a power of two, so the OR of the four codes is below it exactly when
				// each of them is. A tab sends the group to the loop below, because its width
				// depends on the sum of all that precedes it.
				if ((c0 | c1 | c2 | c3) < uint32_t(Advances::TABLE) && c0 != '\t' && c1 != '\t' && c2 != '\t' && c3 != '\t') {
					w += (p_adv.table[c0] + p_adv.table[c1]) + (p_adv.table[c2] + p_adv.table[c3]);
					i += 4;
					continue;
				}
			}
			for (const int stop = MIN(i + 4, len); i < stop; i++) {
				w += p_adv.cell(text[i], i + 1 < len ? text[i + 1] : CharType(0), w);
			}
		}
	} else {
		for (int i = 0; i < len; i++) {
			// The running width serves as the pen position that cell() needs for tabs. The last
			// character is measured with 0 as its neighbour, so no kerning is applied across a
			// line's end.
			w += p_adv.cell(text[i], i + 1 < len ? text[i + 1] : CharType(0), w);
		}
	}
	p_line.cached_width = w;
	_count_width(w, 1);
}

// The first index from p_from where p_chars holds a character marked in
// p_table (p_len when none). p_list holds the p_count marked characters,
// repeated to fill its eight places: up to eight, eight characters are
// compared with each at once.
template <int N>
static int te_next_key_start_n(const CharType *p_chars, int p_from, int p_len, const CharType *p_list) {
	int i = p_from;
#ifdef __SSE2__
	__m128i keys[N];
	for (int k = 0; k < N; k++) {
		keys[k] = _mm_set1_epi32(p_list[k]);
	}
	for (; i + 8 <= p_len; i += 8) {
		const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_chars + i));
		const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_chars + i + 4));
		__m128i hit = _mm_packs_epi32(_mm_cmpeq_epi32(a, keys[0]), _mm_cmpeq_epi32(b, keys[0]));
		for (int k = 1; k < N; k++) {
			hit = _mm_or_si128(hit, _mm_packs_epi32(_mm_cmpeq_epi32(a, keys[k]), _mm_cmpeq_epi32(b, keys[k])));
		}
		if (const int bits = _mm_movemask_epi8(hit)) {
			// Each comparison result is packed to two bytes per character, so the byte mask has
			// two bits for each: a match at the fourth character sets bits 6 and 7, the lowest set
			// bit is 6, and 6 / 2 = 3 is its offset in the group.
			return i + __builtin_ctz(unsigned(bits)) / 2;
		}
	}
#endif
	for (; i < p_len; i++) {
		for (int k = 0; k < N; k++) {
			if (p_chars[i] == p_list[k]) {
				return i;
			}
		}
	}
	return p_len;
}

static int te_next_key_start(const CharType *p_chars, int p_from, int p_len, const uint8_t *p_table, const CharType *p_list, int p_count) {
	if (p_count <= 4) {
		return te_next_key_start_n<4>(p_chars, p_from, p_len, p_list);
	}
	if (p_count <= 8) {
		return te_next_key_start_n<8>(p_chars, p_from, p_len, p_list);
	}
	// With more than eight starting characters the list holds just the first eight, so the search
	// reads the table, which marks them all. Testing one character at a time is then cheaper than
	// comparing with a long list.
	for (int i = p_from; i < p_len; i++) {
		if (uint32_t(p_chars[i]) < 128 && p_table[p_chars[i]]) {
			return i;
		}
	}
	return p_len;
}

// Calls p_mark(column, region, is_end) for each region key in the text, from left to right, until
// p_mark answers false. The scan jumps between characters that can start a key, so only keys
// beginning with an ASCII symbol character are found. Regions are tried in the order they were
// added, and the first match at a position wins. Whether a mark really opens or closes anything
// depends on the state there, which the callers work out.
template <class F>
void TextEdit::Text::_find_marks(const String &p_text, F p_mark) const {
	const int len = p_text.length();
	const int region_count = regions ? regions->size() : 0;
	if (key_starts_stale) {
		memset(key_starts, 0, sizeof(key_starts));
		key_starts[int('\\')] = 1;
		for (int r = 0; r < region_count; r++) {
			const ColorRegion &cr = (*regions)[r];
			for (const String *key : { &cr.begin_key, &cr.end_key }) {
				const CharType k = key->length() ? (*key)[0] : CharType(0);
				if (uint32_t(k) < 128 && _is_symbol(k)) {
					key_starts[k] = 1;
				}
			}
		}
		// The backslash is always marked: the list is never empty.
		key_start_count = 0;
		for (int c = 0; c < 128; c++) {
			// The list stops at eight entries but the count goes on, which is how
			// te_next_key_start learns that the list is incomplete and the table has to be used.
			if (key_starts[c] && key_start_count < 8) {
				key_start_list[key_start_count] = CharType(c);
			}
			key_start_count += key_starts[c];
		}
		// The comparison loops run over a fixed four or eight entries. Repeating the first
		// character in the unused places keeps them from matching anything new.
		for (int k = key_start_count; k < 8; k++) {
			key_start_list[k] = key_start_list[0];
		}
		key_starts_stale = false;
	}
	const CharType *chars = p_text.ptr();
	for (int i = te_next_key_start(chars, 0, len, key_starts, key_start_list, key_start_count); i < len; i = te_next_key_start(chars, i, len, key_starts, key_start_list, key_start_count)) {
		const CharType c = chars[i];
		if (c == '\\') {
			// A backslash as the last character moves i one past the length. The next search then
			// returns the length and the loop ends, so no bounds test is needed here.
			i += 2; // the escaped character never starts a key
			continue;
		}
		bool found = false;
		for (int r = 0; r < region_count && !found; r++) {
			const ColorRegion &cr = (*regions)[r];
			const int bl = cr.begin_key.length();
			if (bl == 0 || len - i < bl) {
				continue;
			}
			// The begin key is tested first, so a region whose keys are equal, such as a quote,
			// has its closing key reported as a beginning too: the text a "b" gives marks at
			// columns 2 and 4, both with is_end false. Readers of marks therefore look at
			// same_keys to see whether such a mark can close the region.
			if (te_matches_at(p_text, i, cr.begin_key)) {
				if (!p_mark(i, r, false)) {
					return;
				}
				i += bl;
				found = true;
				continue;
			}
			const int el = cr.end_key.length();
			if (el > 0 && len - i >= el && te_matches_at(p_text, i, cr.end_key)) {
				if (!p_mark(i, r, true)) {
					return;
				}
				i += el;
				found = true;
			}
		}
		if (!found) {
			i++;
		}
	}
}

void TextEdit::Text::_update_marks(Line &p_line) const {
	// Found into a scratch list, then stored at their exact count: one block
	// per line with marks, none without.
	thread_local RegionMarks marks;
	marks.clear();
	p_line.marks_stale = false;
	_find_marks(p_line.content, [](int p_column, int p_region, bool p_end) {
		marks.push_back({ p_column, { p_region, p_end } });
		return true;
	});
	if (marks.empty()) {
		RegionMarks().swap(p_line.region_marks);
	} else {
		p_line.region_marks.assign(marks.begin(), marks.end());
	}
}

void TextEdit::Text::_update_line_cache(int p_line) const {
	Line &l = _at(p_line);
	_uncount(l);
	_measure(l, Advances(font, tab_size, l.content.length()));
	_update_marks(l);
}

void TextEdit::Text::_states_reset() {
	// region_states[i] is the index of the region open at the start of line i, or -1, and entry 0
	// is -1 because nothing is open before the text. states_known counts the usable entries,
	// states_dirty is the first doubtful one (INT_MAX for none), and from states_same on the
	// entries still follow from one another as they did before the edit.
	region_states.assign(1, -1);
	states_known = 1;
	states_dirty = INT_MAX;
	states_same = 0;
}

// The stored states move with their lines. Those inside the edited range
// go; the one at the start of the first line after it is kept (moved to its
// new index) to be compared when the states are found again.
void TextEdit::Text::_states_edit(int p_from, int p_new, int p_old) {
	if (states_known - 1 < p_from + p_old) {
		// Nothing is stored past the edited lines.
		states_known = MIN(states_known, p_from + 1);
	} else {
		region_states.resize(states_known);
		if (p_old == 0) {
			// The state at p_from stays; a copy of it stands for the start
			// of the line that now follows the new ones.
			const int kept = region_states[p_from];
			region_states.insert(region_states.begin() + p_from + 1, size_t(p_new), kept);
		} else if (p_new == 0) {
			region_states.erase(region_states.begin() + p_from + 1, region_states.begin() + p_from + 1 + p_old);
		} else if (p_new != p_old) {
			region_states.erase(region_states.begin() + p_from + 1, region_states.begin() + p_from + p_old);
			region_states.insert(region_states.begin() + p_from + 1, size_t(p_new - 1), -1);
		}
		states_known += p_new - p_old;
	}
	// The stored states continue unbroken from the start of the first line
	// after the edited ones; after a removal, from the line after the join
	// (the state at p_from itself is right, but its successor was found from
	// the start of a removed line).
	const int unbroken = p_from + MAX(p_new, 1);
	states_same = states_same > p_from ? MAX(states_same + p_new - p_old, unbroken) : MAX(states_same, unbroken);
	states_dirty = MIN(states_dirty, p_from + 1);
	if (states_dirty >= states_known) {
		states_dirty = INT_MAX;
		states_same = 0;
	}
}

// A line whose marks wait for their first read is scanned without keeping
// them: most lines whose states are needed (those above the view) are never
// drawn.
int TextEdit::Text::_state_after(int p_line, int p_state) const {
	int in_region = p_state;
	// A region limited to its line ends with that line, so a line starts outside it even when the
	// state handed over still names it.
	if (in_region >= 0 && (*regions)[in_region].line_only) {
		in_region = -1;
	}
	// Answers false once inside a line-only region: no key changes the
	// state after that.
	const auto step = [&](int p_region, bool p_end) {
		// Outside a region only a beginning opens one. Inside, only the open region's own key
		// counts, so a line comment's key within a block comment changes nothing. _row_colors
		// applies the same rule while drawing; if the two differed, the colours of a row would
		// depend on which line is at the top of the view.
		if (in_region == -1 && !p_end) {
			in_region = p_region;
		} else if (in_region == p_region && !(*regions)[p_region].line_only && (p_end || (*regions)[p_region].same_keys)) {
			in_region = -1;
		}
		return in_region == -1 || !(*regions)[in_region].line_only;
	};
	if (p_line < 0 || p_line >= size()) {
		PRINT_ERROR("Index p_line out of size (text.size()).");
		return in_region;
	}
	const Line &l = _at(p_line);
	if (l.marks_stale) {
		_find_marks(l.content, [&](int, int p_region, bool p_end) { return step(p_region, p_end); });
		return in_region;
	}
	for (const auto &m : l.region_marks) {
		if (!step(m.second.region_index, m.second.is_end)) {
			break;
		}
	}
	return in_region;
}

int TextEdit::Text::get_region_state(int p_line) const {
	// The index equal to the line count is allowed: it asks for the state after the last line.
	p_line = CLAMP(p_line, 0, size());
	if (states_dirty <= p_line) {
		// Found again from the first doubtful state, until a state at or
		// after states_same equals the stored one, or up to p_line.
		for (int i = states_dirty;; i++) {
			const int state = _state_after(i - 1, region_states[i - 1]);
			if (i >= states_same && region_states[i] == state) {
				states_dirty = INT_MAX;
				break;
			}
			region_states[i] = state;
			if (i + 1 >= states_known) {
				states_dirty = INT_MAX;
				break;
			}
			if (i >= p_line) {
				// The states still differ here: those stored after i are
				// dropped (found again when needed) rather than kept for a
				// comparison that a later edit above could not make.
				states_known = i + 1;
				states_dirty = INT_MAX;
				break;
			}
		}
		states_same = 0;
	}
	if (p_line >= states_known) {
		region_states.resize(size_t(p_line) + 1);
		// Extends the stored states one line at a time from the last known one. Each state needs
		// the one before it, so a first look far down the text reads all the lines above it once.
		for (int i = states_known; i <= p_line; i++) {
			region_states[i] = _state_after(i - 1, region_states[i - 1]);
		}
		states_known = p_line + 1;
	}
	return region_states[p_line];
}

int TextEdit::Text::get_line_width(int p_line) const {
	if (p_line < 0 || p_line >= size()) {
		PRINT_ERROR("Index p_line out of size (text.size()).");
		return -1;
	}
	Line &l = _at(p_line);
	// A negative width means not measured yet. Measuring here also counts the line, which is right
	// because such a line is not in the counts.
	if (l.cached_width < 0) {
		_measure(l, Advances(font, tab_size, l.content.length()));
	}
	return l.cached_width;
}

int TextEdit::Text::get_max_width() const {
	// Needed only after clear_caches, when existing lines have lost their widths. One Advances
	// serves them all, so the table is filled once.
	if (!all_measured) {
		const Advances adv(font, tab_size);
		for (const uint32_t slot : order) {
			if (pool[slot].cached_width < 0) {
				_measure(pool[slot], adv);
			}
		}
		all_measured = true;
	}
	if (max_width_stale) {
		if (!wide_counts.empty()) {
			max_width = wide_counts.rbegin()->first;
		} else {
			// The widest width can only have shrunk since max_width was last right, so the search
			// goes down from it: with widths 120, 80 and 80 and the first line gone, it passes the
			// empty counts from 120 to 81 and stops at 80. An empty array starts at -1 and ends as
			// 0.
			int w = MIN(max_width, int(width_counts.size()) - 1);
			while (w > 0 && width_counts[w] == 0) {
				w--;
			}
			max_width = MAX(w, 0);
		}
		max_width_stale = false;
	}
	return max_width;
}

const TextEdit::Text::RegionMarks &TextEdit::Text::get_color_region_info(int p_line) const {
	static const RegionMarks empty;
	if (p_line < 0 || p_line >= size()) {
		PRINT_ERROR("Index p_line out of size (text.size()).");
		return empty;
	}
	Line &l = _at(p_line);
	if (l.marks_stale) {
		_update_marks(l);
	}
	return l.region_marks;
}

// ---------------------------------------------------------------------------
// [SECTION] character classes
// ---------------------------------------------------------------------------

// The class of each code below 128 (the colouring reads two of every
// character drawn): TE_WORD_CHAR for letters, digits and '_', TE_SYMBOL for
// the other printable marks and the tab. Codes from 128 up are neither.
enum {
	TE_WORD_CHAR = 1,
	TE_SYMBOL = 2,
};
struct TeCharClasses {
	uint8_t of[128] = {};
	constexpr TeCharClasses() {
		for (int c = 0; c < 128; c++) {
			const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
			const bool symbol = c != '_' && ((c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~') || c == '\t');
			of[c] = (word ? TE_WORD_CHAR : 0) | (symbol ? TE_SYMBOL : 0);
		}
	}
};
static constexpr TeCharClasses te_char_classes;

bool TextEdit::_is_symbol(CharType c) {
	return uint32_t(c) < 128 && (te_char_classes.of[c] & TE_SYMBOL);
}

bool TextEdit::_is_completable(CharType c) {
	// Spaces, control characters and codes from 128 up are not symbols, so they count as
	// completable too. Code that gathers a word with this test adds its own test for codes above
	// 32.
	return !_is_symbol(c) || c == '"' || c == '\'';
}

bool TextEdit::_is_word_char(CharType c) {
	// ASCII only: an accented letter ends a word for keyword colouring, whole-word search and the
	// Ctrl+arrow moves alike.
	return uint32_t(c) < 128 && (te_char_classes.of[c] & TE_WORD_CHAR);
}

// ---------------------------------------------------------------------------
// [SECTION] model
// ---------------------------------------------------------------------------

void TextEdit::_text_change_notice() {
	// One queued signal covers all the edits made until it is sent. replacing_text suppresses the
	// notice while a text is being cleared.
	if (text_changed_pending || replacing_text) {
		return;
	}
	if (is_inside_tree()) {
		MessageQueue::get_singleton()->push_call(this, te_names._text_changed_emit.get());
	}
	// Set even outside the tree, where nothing is queued. _notification finds the flag when the
	// control enters the tree and queues the signal then, so a change made before that is still
	// reported once.
	text_changed_pending = true;
}

void TextEdit::_cursor_change_notice() {
	if (cursor_changed_pending) {
		return;
	}
	if (is_inside_tree()) {
		MessageQueue::get_singleton()->push_call(this, te_names._cursor_changed_emit.get());
	}
	cursor_changed_pending = true;
}

void TextEdit::_text_changed_emit() {
	emit_signal(te_names.text_changed.get());
	// Cleared after the signal, not before it: an edit made by a listener finds the flag still set
	// and queues nothing. With the order reversed, a listener that edits the text would cause
	// another signal each time.
	text_changed_pending = false;
}

void TextEdit::_cursor_changed_emit() {
	emit_signal(te_names.cursor_changed.get());
	cursor_changed_pending = false;
}

// r_out becomes p_head's first p_head_len characters, p_pad spaces, p_mid
// and p_tail, made in one block (r_out's own block when it has one of the
// right size class: what it held is overwritten). p_mid is cut at its first
// NUL, as a substring is; the caller says whether it may hold one. False:
// out of memory (r_out is left empty).
static bool te_join(String &r_out, const CharType *p_head, int p_head_len, int p_pad, const CharType *p_mid, int p_mid_len, bool p_mid_nul, const CharType *p_tail, int p_tail_len) {
	if (p_mid_nul && p_mid_len > 0) {
		if (const CharType *nul = wmemchr(p_mid, 0, size_t(p_mid_len))) {
			p_mid_len = int(nul - p_mid);
		}
	}
	// Added up in 64 bits because the parts can together exceed an int, which the test below then
	// refuses. A total of 0 is answered with an empty String, without a block that holds only a
	// terminator.
	const int64_t total = int64_t(p_head_len) + p_pad + p_mid_len + p_tail_len;
	if (total == 0) {
		r_out = String();
		return true;
	}
	// resize may replace r_out's block, so the source pointers must not point into r_out itself.
	// One more character than the total leaves room for the terminating 0.
	if (total >= INT_MAX || r_out.resize(int(total) + 1) != OK) {
		r_out = String();
		return false;
	}
	CharType *d = &r_out[0];
	if (p_head_len) {
		memcpy(d, p_head, sizeof(CharType) * p_head_len);
		d += p_head_len;
	}
	// Padding comes between the head and the inserted piece: head "ab", a pad of 2, piece "x" and
	// tail "c" make "ab  xc".
	for (int i = 0; i < p_pad; i++) {
		*d++ = ' ';
	}
	if (p_mid_len) {
		memcpy(d, p_mid, sizeof(CharType) * p_mid_len);
		d += p_mid_len;
	}
	if (p_tail_len) {
		memcpy(d, p_tail, sizeof(CharType) * p_tail_len);
	}
	d[p_tail_len] = 0;
	return true;
}

// The end of the piece of p_src starting at p_from: the index of the next
// LF, or p_len. r_control is set when the piece holds a CR or a NUL.
static int te_piece_end(const CharType *p_src, int p_from, int p_len, bool &r_control) {
	static_assert(sizeof(CharType) == 4, "four characters to a vector");
	r_control = false;
	int i = p_from;
#ifdef __SSE2__
	// Eight characters at a time: one test for any control character up to
	// CR (codes from 2^31 pass it too, and then match none of the exact
	// tests), then bit masks of the LFs and of the CRs and NULs.
	const __m128i limit = _mm_set1_epi32('\r' + 1);
	const __m128i lf = _mm_set1_epi32('\n');
	const __m128i cr = _mm_set1_epi32('\r');
	const __m128i zero = _mm_setzero_si128();
	const auto mask = [](__m128i p_a, __m128i p_b) {
		return _mm_movemask_ps(_mm_castsi128_ps(p_a)) | (_mm_movemask_ps(_mm_castsi128_ps(p_b)) << 4);
	};
	for (; i + 8 <= p_len; i += 8) {
		const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_src + i));
		const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_src + i + 4));
		if (!_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi32(a, limit), _mm_cmplt_epi32(b, limit)))) {
			continue;
		}
		const int lfs = mask(_mm_cmpeq_epi32(a, lf), _mm_cmpeq_epi32(b, lf));
		const int controls = mask(_mm_or_si128(_mm_cmpeq_epi32(a, cr), _mm_cmpeq_epi32(a, zero)), _mm_or_si128(_mm_cmpeq_epi32(b, cr), _mm_cmpeq_epi32(b, zero)));
		if (lfs) {
			// Bit k of the mask stands for character k of the group, so the lowest set bit is the
			// first LF.
			const int at = __builtin_ctz(unsigned(lfs));
			// Only controls in front of the LF belong to this piece. With an LF at position 2 the
			// mask is binary 11, so a CR at position 1 counts and one at position 5 is left to the
			// next piece.
			r_control = r_control || (controls & ((1 << at) - 1)) != 0;
			return i + at;
		}
		r_control = r_control || controls != 0;
	}
#endif
	for (; i < p_len; i++) {
		const CharType c = p_src[i];
		if (c == '\n') {
			return i;
		}
		r_control = r_control || c == '\r' || c == 0;
	}
	return p_len;
}

// The character after p_src[p_at] on its line, as _measure sees it: 0 at
// the line's end.
static inline CharType te_next_on_line(const CharType *p_src, int p_at, int p_len) {
	return p_at + 1 < p_len && p_src[p_at + 1] != '\n' ? p_src[p_at + 1] : CharType(0);
}

// Measures p_src[r_i, p_stop) one by one into r_w, for te_measure_piece:
// answers the end of the piece when it ends there (r_control set when it
// holds a CR or a NUL), else -1 with r_i at p_stop.
static inline int te_measure_by_one(const CharType *p_src, int &r_i, int p_stop, int p_len, const TextEdit::Advances &p_adv, int &r_w, bool &r_control) {
	for (; r_i < p_stop; r_i++) {
		const CharType c = p_src[r_i];
		if (c == '\n') {
			return r_i;
		}
		// A line with a CR or a NUL is cleaned before it is stored, so the width summed up to here
		// is of no use. Only the piece's end is still wanted, and r_control tells the caller to
		// measure the cleaned line.
		if (c == '\r' || c == 0) {
			bool control;
			r_control = true;
			return te_piece_end(p_src, r_i, p_len, control);
		}
		r_w += p_adv.cell(c, te_next_on_line(p_src, r_i, p_len), r_w);
	}
	return -1;
}

// te_piece_end for a font without kerning (p_adv.direct), measuring the
// piece in the same read as _measure would measure the line it becomes:
// r_width is that width, or -1 when the piece holds a CR or a NUL (its line
// is cleaned first, then measured).
static int te_measure_piece(const CharType *p_src, int p_from, int p_len, const TextEdit::Advances &p_adv, bool &r_control, int &r_width) {
	r_control = false;
	r_width = -1;
	int w = 0;
	int i = p_from;
	int end = -1;
#ifdef __SSE2__
	// Eight characters at a time. With a run of one advance: those inside
	// it are counted together. Without: codes from 14 to 127 are summed
	// from the table. The others go one by one: the LF, CR and NUL, a tab
	// (whose width depends on the pen) and codes past the table (whose
	// advance may depend on the next character). Codes from 2^31 are below
	// 14 as signed numbers.
	if (p_adv.uniform_span) {
		const __m128i sign = _mm_set1_epi32(INT_MIN);
		const __m128i lo = _mm_set1_epi32(p_adv.uniform_lo);
		const __m128i span = _mm_set1_epi32(int(uint32_t(p_adv.uniform_span) ^ 0x80000000u));
		const int adv = p_adv.uniform_adv;
		for (; i + 8 <= p_len; i += 8) {
			const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_src + i));
			const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_src + i + 4));
			// c - lo < span, unsigned: compared signed with the sign flipped.
			const __m128i in_a = _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(a, lo), sign), span);
			const __m128i in_b = _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(b, lo), sign), span);
			const unsigned in = unsigned(_mm_movemask_ps(_mm_castsi128_ps(in_a)) | (_mm_movemask_ps(_mm_castsi128_ps(in_b)) << 4));
			if (in == 0xFF) {
				w += 8 * adv;
				continue;
			}
			int k = 0; // characters of the group counted
			// Visits the characters outside the run from left to right. In a group holding three
			// letters, a tab and four letters, the bit for position 3 is set: three advances are
			// added first, so the tab is measured with the pen where it belongs, then k is 4 and
			// the last line adds the remaining four. The order also means that an LF ends the
			// piece before anything after it is counted.
			for (unsigned out = ~in & 0xFFu; out; out &= out - 1) {
				const int p = __builtin_ctz(out);
				w += (p - k) * adv;
				k = p + 1;
				int at = i + p;
				end = te_measure_by_one(p_src, at, at + 1, p_len, p_adv, w, r_control);
				if (end >= 0) {
					r_width = r_control ? -1 : w;
					return end;
				}
			}
			w += (8 - k) * adv;
		}
	} else {
		const __m128i limit = _mm_set1_epi32('\r' + 1);
		const __m128i ascii = _mm_set1_epi32(TextEdit::Advances::TABLE - 1);
		const int *table = p_adv.table;
		for (; i + 8 <= p_len; i += 8) {
			const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_src + i));
			const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_src + i + 4));
			const __m128i odd_a = _mm_or_si128(_mm_cmplt_epi32(a, limit), _mm_cmpgt_epi32(a, ascii));
			const __m128i odd_b = _mm_or_si128(_mm_cmplt_epi32(b, limit), _mm_cmpgt_epi32(b, ascii));
			const unsigned odd = unsigned(_mm_movemask_ps(_mm_castsi128_ps(odd_a)) | (_mm_movemask_ps(_mm_castsi128_ps(odd_b)) << 4));
			const CharType *c = p_src + i;
			if (!odd) {
				w += ((table[c[0]] + table[c[1]]) + (table[c[2]] + table[c[3]])) + ((table[c[4]] + table[c[5]]) + (table[c[6]] + table[c[7]]));
				continue;
			}
			int k = 0; // characters of the group counted
			// Works like the loop over the uniform run, but sums the characters between the
			// exceptional ones from the table, since their advances differ.
			for (unsigned out = odd; out; out &= out - 1) {
				const int p = __builtin_ctz(out);
				for (; k < p; k++) {
					w += table[c[k]];
				}
				k = p + 1;
				int at = i + p;
				end = te_measure_by_one(p_src, at, at + 1, p_len, p_adv, w, r_control);
				if (end >= 0) {
					r_width = r_control ? -1 : w;
					return end;
				}
			}
			for (; k < 8; k++) {
				w += table[c[k]];
			}
		}
	}
#endif
	// Takes what is left over from the groups of eight, or the whole piece without SSE2. An answer
	// of -1 means that the text ended before an LF, so the piece ends at p_len.
	end = te_measure_by_one(p_src, i, p_len, p_len, p_adv, w, r_control);
	r_width = r_control ? -1 : w;
	return end >= 0 ? end : p_len;
}

// A piece holding a CR or a NUL as a line keeps: cut at its first NUL (as a
// substring is), without its CRs.
static String te_clean_piece(const CharType *p_piece, int p_len) {
	if (const CharType *nul = wmemchr(p_piece, 0, size_t(p_len))) {
		p_len = int(nul - p_piece);
	}
	String out;
	int n = 0;
	for (int i = 0; i < p_len; i++) {
		// Counts the characters that stay before the block is made, so it gets its exact size.
		// Every CR goes, wherever it stands in the piece, not just one in front of an LF.
		n += p_piece[i] != '\r';
	}
	if (n == 0 || out.resize(n + 1) != OK) {
		return String();
	}
	CharType *d = &out[0];
	for (int i = 0; i < p_len; i++) {
		if (p_piece[i] != '\r') {
			*d++ = p_piece[i];
		}
	}
	*d = 0;
	return out;
}

// Puts p_text into a line without recording undo; _insert_text and _do_text_op are the ways in.
// The first piece joins the part of the line before p_char, and the last one takes the part after
// it. r_end_line and r_end_char receive the position after the inserted text, or the given
// position unchanged when the insertion is refused with false.
bool TextEdit::_base_insert_text(int p_line, int p_char, const String &p_text, int &r_end_line, int &r_end_char) {
	r_end_line = p_line;
	r_end_char = p_char;
	if (p_line < 0 || p_line >= text.size()) {
		PRINT_ERROR("Index p_line out of size (text.size()).");
		return false;
	}
	if (p_char < 0) {
		PRINT_ERROR("Condition ' p_char<0 ' is true.");
		return false;
	}

	// The text's lines are cut straight from it, each one found, copied and
	// measured in turn while its characters are in the cache. The text may
	// be one of our own lines, which the edit replaces or moves: hold its
	// block.
	const String own = p_text;
	const CharType *src = own.ptr();
	const int src_len = own.length();

	const String &line = text[p_line];
	const int line_len = line.length();
	const int pad = MAX(0, p_char - line_len);
	// For a line of 4 characters and p_char 7, pad is 3, the head is the whole line and the tail
	// is empty. For p_char 2 there is no pad, and head and tail are 2 characters each.
	const int head_len = p_char - pad;
	const int tail_len = line_len - head_len;
	// Copied now, because setting the first line below overwrites the line it comes from.
	const String tail = line.substr(head_len, tail_len);

	// r_out becomes the piece [p_from, p_end) between p_head and the tail
	// (when the piece is the text's last).
	const auto join = [&](String &r_out, const CharType *p_head, int p_head_len, int p_pad, int p_from, int p_end, bool p_control) {
		// Only the text's last piece ends at its length; any other ends at an LF. A text ending in
		// an LF has an empty last piece, so the tail still gets a line of its own.
		const bool last = p_end == src_len;
		if (!p_control) {
			return te_join(r_out, p_head, p_head_len, p_pad, src + p_from, p_end - p_from, false, last ? tail.ptr() : nullptr, last ? tail_len : 0);
		}
		const String piece = te_clean_piece(src + p_from, p_end - p_from);
		return te_join(r_out, p_head, p_head_len, p_pad, piece.ptr(), piece.length(), false, last ? tail.ptr() : nullptr, last ? tail_len : 0);
	};

	bool control = false;
	int end = te_piece_end(src, 0, src_len, control);
	String first;
	join(first, line.ptr(), head_len, pad, 0, end, control);
	// Inserting "X\nY" at column 2 of "abcd" makes this line "abX" and the next one "Ycd". From
	// here on the reference named line shows the new content.
	text.set(p_line, first);
	int n = 1;
	if (end < src_len) {
		n += text.insert_filled(p_line + 1, src_len - end, [&](String &r_content, const Advances &p_adv, int &r_width) {
			// end is shared by all the calls: it still points at the LF found by the call before,
			// and the new piece starts just after it.
			const int from = end + 1;
			if (p_adv.direct) {
				end = te_measure_piece(src, from, src_len, p_adv, control, r_width);
			} else {
				end = te_piece_end(src, from, src_len, control);
				r_width = -1;
			}
			// The last line also holds the tail, measured with it.
			if (!join(r_content, nullptr, 0, 0, from, end, control) || (end == src_len && tail_len > 0)) {
				r_width = -1;
			}
			return end < src_len;
		});
	}
	r_end_line = p_line + n - 1;
	// Taken from the finished line rather than from the piece, so that dropped CRs and a cut at a
	// NUL are allowed for. In the example "Ycd" has 3 characters and the tail 2, so the position
	// is column 1.
	r_end_char = text[r_end_line].length() - tail_len;
	_keep_positions_in_text(); // a split can shorten the cursor's line
	_text_change_notice();
	return true;
}

// The range checks shared by removal and reading; p_returned adds the
// reading form's suffix to the two condition messages.
static bool te_check_range(const TextEdit::Text &p_text, int p_from_line, int p_from_column, int p_to_line, int p_to_column, bool p_returned) {
	// Each line index is checked before its column, since the column test reads that line. A
	// column may equal the line's length, the position after its last character.
	if (p_from_line < 0 || p_from_line >= p_text.size()) {
		PRINT_ERROR("Index p_from_line out of size (text.size()).");
		return false;
	}
	if (p_from_column < 0 || p_from_column >= p_text[p_from_line].length() + 1) {
		PRINT_ERROR("Index p_from_column out of size (text[p_from_line].length()+1).");
		return false;
	}
	if (p_to_line < 0 || p_to_line >= p_text.size()) {
		PRINT_ERROR("Index p_to_line out of size (text.size()).");
		return false;
	}
	if (p_to_column < 0 || p_to_column >= p_text[p_to_line].length() + 1) {
		PRINT_ERROR("Index p_to_column out of size (text[p_to_line].length()+1).");
		return false;
	}
	if (p_to_line < p_from_line) {
		if (p_returned) {
			PRINT_ERROR("Condition ' p_to_line < p_from_line ' is true. returned: String()");
		} else {
			PRINT_ERROR("Condition ' p_to_line < p_from_line ' is true.");
		}
		return false;
	}
	if (p_to_line == p_from_line && p_to_column < p_from_column) {
		if (p_returned) {
			PRINT_ERROR("Condition ' p_to_line == p_from_line && p_to_column<p_from_column ' is true. returned: String()");
		} else {
			PRINT_ERROR("Condition ' p_to_line == p_from_line && p_to_column<p_from_column ' is true.");
		}
		return false;
	}
	return true;
}

bool TextEdit::_base_remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
	if (!te_check_range(text, p_from_line, p_from_column, p_to_line, p_to_column, false)) {
		return false;
	}
	const String head = text[p_from_line].substr(0, p_from_column);
	const String &to = text[p_to_line];
	// Head and tail are copied before any line goes: remove_range frees the slot of the last line,
	// and the reference to it must not be read afterwards. Removing from column 1 of "abc" to
	// column 2 of the next line "def" leaves "a" + "f". Within one line the removed range of lines
	// is empty.
	const String tail = to.substr(p_to_column, to.length() - p_to_column);
	text.remove_range(p_from_line + 1, p_to_line + 1);
	text.set(p_from_line, head + tail);
	_keep_positions_in_text();
	_text_change_notice();
	return true;
}

// An edit that does not move the cursor (the primitives, undo of another
// place) can leave it, or the selection, past the text or past the end of a
// line it shortened: every later read at the cursor would then be out of
// range, and an insertion there would pad the line with spaces.
void TextEdit::_keep_positions_in_text() {
	const int last = text.size() - 1;
	if (cursor.line > last) {
		cursor.line = last;
	}
	cursor.column = CLAMP(cursor.column, 0, text[cursor.line].length());
	// The line test comes first and short-circuits the rest, so the lengths are read only for
	// lines that still exist. The selection is dropped rather than clamped: its columns would no
	// longer bound the text that was selected.
	if (selection.active && (selection.to_line > last || selection.to_column > text[selection.to_line].length() || selection.from_column > text[selection.from_line].length())) {
		selection.active = false;
	}
}

String TextEdit::_base_get_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) const {
	if (!te_check_range(text, p_from_line, p_from_column, p_to_line, p_to_column, true)) {
		return String();
	}
	String ret;
	for (int i = p_from_line; i <= p_to_line; i++) {
		const String &l = text[i];
		const int begin = i == p_from_line ? p_from_column : 0;
		const int end = i == p_to_line ? p_to_column : l.length();
		if (i > p_from_line) {
			ret += "\n";
		}
		ret += l.substr(begin, end - begin);
	}
	return ret;
}

void TextEdit::_insert_text(int p_line, int p_column, const String &p_text, int *r_end_line, int *r_end_column) {
	if (!replacing_text && idle_timer && idle_timer->is_inside_tree()) {
		// Each edit restarts the timer, and its timeout calls _push_current_op. Typing after a
		// pause therefore starts a new undo step instead of extending the old one.
		idle_timer->start();
	}
	_clear_redo();

	// Spaces that pad a line out to the column are part of the insertion, so
	// that undoing it takes them away again.
	String inserted = p_text;
	// Inserting "x" at column 5 of "ab" is turned into inserting three spaces and "x" at column 2.
	// The recorded operation then starts inside the line, and removing it gives back "ab" exactly.
	if (p_line >= 0 && p_line < text.size() && p_column > text[p_line].length()) {
		String pad;
		for (int i = text[p_line].length(); i < p_column; i++) {
			pad += " ";
		}
		inserted = pad + p_text;
		p_column = text[p_line].length();
	}

	int end_line, end_column;
	const bool done = _base_insert_text(p_line, p_column, inserted, end_line, end_column);
	if (r_end_line) {
		*r_end_line = end_line;
	}
	if (r_end_column) {
		*r_end_column = end_column;
	}
	if (!done) {
		return; // a refused insertion records nothing
	}

	const uint32_t version = ++version_counter;
	// An insertion that starts where the pending one ended is added to it. Typing "a" at column 0
	// and "b" at column 1 makes one operation with the text "ab" ending at column 2, which one
	// undo takes away. An insertion anywhere else closes the pending operation and begins a new
	// one.
	if (pending_op.type == TextOperation::TYPE_INSERT && p_line == pending_op.to_line && p_column == pending_op.to_column) {
		pending_op.text += inserted;
		pending_op.to_line = end_line;
		pending_op.to_column = end_column;
		pending_op.version = version;
		return;
	}
	_push_current_op();
	pending_op.type = TextOperation::TYPE_INSERT;
	pending_op.from_line = p_line;
	pending_op.from_column = p_column;
	pending_op.to_line = end_line;
	pending_op.to_column = end_column;
	pending_op.text = inserted;
	pending_op.version = version;
	pending_op.group_first = false;
	pending_op.group_last = false;
}

void TextEdit::_remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
	if (!replacing_text && idle_timer && idle_timer->is_inside_tree()) {
		idle_timer->start();
	}
	_clear_redo();
	if (!te_check_range(text, p_from_line, p_from_column, p_to_line, p_to_column, false)) {
		return; // a refused removal records nothing
	}
	// Has to be read before the removal, since it is the only record from which undo can put the
	// text back.
	const String removed = _base_get_text(p_from_line, p_from_column, p_to_line, p_to_column);
	_base_remove_text(p_from_line, p_from_column, p_to_line, p_to_column);

	const uint32_t version = ++version_counter;
	// Joins removals that run backward, as repeated Backspace does: each new one ends where the
	// pending one starts. The Delete key removes forward from a fixed place, so its presses do not
	// meet this test and remain separate steps.
	if (pending_op.type == TextOperation::TYPE_REMOVE && p_to_line == pending_op.from_line && p_to_column == pending_op.from_column) {
		for (int i = removed.length() - 1; i >= 0; i--) {
			// Characters are pushed back to front, which makes adding text in front of the pending
			// text an append. Prefixing the String at each Backspace would copy all of it each
			// time. The pieces are put together in _push_current_op.
			pending_head_reversed.push_back(removed[i]);
		}
		pending_op.from_line = p_from_line;
		pending_op.from_column = p_from_column;
		pending_op.version = version;
		return;
	}
	_push_current_op();
	pending_op.type = TextOperation::TYPE_REMOVE;
	pending_op.from_line = p_from_line;
	pending_op.from_column = p_from_column;
	pending_op.to_line = p_to_line;
	pending_op.to_column = p_to_column;
	pending_op.text = removed;
	pending_op.version = version;
	pending_op.group_first = false;
	pending_op.group_last = false;
}

void TextEdit::_push_current_op() {
	if (pending_op.type == TextOperation::TYPE_NONE) {
		return;
	}
	// Marks the first operation pushed after _begin_compex_operation as the start of its group.
	// The flag is used up here, so the operations that follow carry no start mark.
	if (complex_op_pending) {
		pending_op.group_first = true;
		complex_op_pending = false;
	}
	if (!pending_head_reversed.empty()) {
		const int head = int(pending_head_reversed.size());
		const int tail = pending_op.text.length();
		String whole;
		if (whole.resize(head + tail + 1) == OK) {
			CharType *d = &whole[0];
			for (int i = 0; i < head; i++) {
				// After "c", "b" and "a" are erased in turn from the end of "abc", the operation's
				// text is "c" and the reversed list holds b, a. Read backward it gives "ab", and
				// the copied tail completes "abc".
				d[i] = pending_head_reversed[size_t(head - 1 - i)];
			}
			if (tail) {
				memcpy(d + head, pending_op.text.ptr(), sizeof(CharType) * tail);
			}
			d[head + tail] = 0;
			pending_op.text = whole;
		}
		pending_head_reversed.clear();
	}
	undo_stack.push_back(pending_op);
	undo_position = int(undo_stack.size());
	pending_op.type = TextOperation::TYPE_NONE;
	pending_op.text = String();
	pending_op.group_first = false;
	_trim_undo_history();
}

// Drops the oldest whole groups while the history is over its limit; the
// newest group always stays, however long.
void TextEdit::_trim_undo_history() {
	while (undo_max_ops > 0 && int(undo_stack.size()) > undo_max_ops && undo_position > 0) {
		// n becomes the length of the oldest group: 1 for a single operation, otherwise up to the
		// one marked group_last. Dropping part of a group would leave a mark without its partner,
		// and undo or redo would then run on into neighbouring steps.
		int n = 1;
		if (undo_stack.front().group_first) {
			while (n < int(undo_stack.size()) && !undo_stack[n - 1].group_last) {
				n++;
			}
			if (!undo_stack[n - 1].group_last) {
				return; // one open group is all there is
			}
		}
		if (n >= int(undo_stack.size()) || n > undo_position) {
			return;
		}
		undo_stack.erase(undo_stack.begin(), undo_stack.begin() + n);
		// Positions count from the front of the stack, so the undo position moves down with the
		// operations that remain.
		undo_position -= n;
	}
}

void TextEdit::_begin_compex_operation() {
	// Closes what was typed so far before the flag is set; otherwise that operation would become
	// the first of the group and be undone with it.
	_push_current_op();
	complex_op_pending = true;
}

void TextEdit::_end_compex_operation() {
	_push_current_op();
	if (undo_stack.empty()) {
		PRINT_ERROR("Condition ' undo_stack.size() == 0 ' is true.");
		return;
	}
	TextOperation &last = undo_stack.back();
	// When the last operation is also the group's first, the group holds just that one and needs
	// no marks: its start mark is taken off. A longer group gets an end mark on its last
	// operation.
	if (last.group_first) {
		last.group_first = false;
	} else {
		last.group_last = true;
	}
}

void TextEdit::_clear_redo() {
	if (undo_position == int(undo_stack.size())) {
		return;
	}
	_push_current_op();
	// With five operations and two of them undone the position is 3, and entries 3 and 4 go. They
	// were recorded against a text that the new edit is about to change, so their positions would
	// no longer fit.
	undo_stack.erase(undo_stack.begin() + undo_position, undo_stack.end());
	undo_position = int(undo_stack.size());
}

void TextEdit::_do_text_op(const TextOperation &p_op, bool p_reverse) {
	if (p_op.type == TextOperation::TYPE_NONE) {
		PRINT_ERROR("Condition ' p_op.type==TextOperation::TYPE_NONE ' is true.");
		return;
	}
	// Redoing an insertion and undoing a removal both insert the recorded text; the other two
	// combinations remove the recorded range. The end reached by an insertion is compared with the
	// recorded one, and a difference is reported as an error without reverting anything.
	if ((p_op.type == TextOperation::TYPE_INSERT) != p_reverse) {
		int check_line, check_column;
		if (!_base_insert_text(p_op.from_line, p_op.from_column, p_op.text, check_line, check_column)) {
			return;
		}
		if (check_line != p_op.to_line) {
			PRINT_ERROR("Condition ' check_line != p_op.to_line ' is true.");
		} else if (check_column != p_op.to_column) {
			PRINT_ERROR("Condition ' check_column != p_op.to_column ' is true.");
		}
	} else {
		_base_remove_text(p_op.from_line, p_op.from_column, p_op.to_line, p_op.to_column);
	}
}

void TextEdit::undo() {
	// Text still being typed is closed first, so it becomes the step that this call undoes.
	_push_current_op();
	if (undo_position == 0) {
		return; // empty, or everything undone
	}
	undo_position--;
	_do_text_op(undo_stack[undo_position], true);
	// Steps are undone from newest to oldest, so a group is entered at its last operation and runs
	// back to its first. undo_position ends on the oldest operation undone, which is where a redo
	// starts again.
	if (undo_stack[undo_position].group_last) {
		while (!undo_stack[undo_position].group_first && undo_position > 0) {
			undo_position--;
			_do_text_op(undo_stack[undo_position], true);
		}
	}
	const TextOperation &op = undo_stack[undo_position];
	cursor_set_line(op.from_line);
	cursor_set_column(op.from_column);
	update();
}

void TextEdit::redo() {
	_push_current_op();
	if (undo_position == int(undo_stack.size())) {
		return;
	}
	_do_text_op(undo_stack[undo_position], false);
	// The mirror of undo: a group is entered at its first operation and run forward to its last.
	// During the loop undo_position names the operation just redone, and it moves past it only
	// after the cursor has been placed.
	if (undo_stack[undo_position].group_first) {
		while (!undo_stack[undo_position].group_last && undo_position + 1 < int(undo_stack.size())) {
			undo_position++;
			_do_text_op(undo_stack[undo_position], false);
		}
	}
	const TextOperation &op = undo_stack[undo_position];
	cursor_set_line(op.from_line);
	cursor_set_column(op.from_column);
	undo_position++;
	update();
}

void TextEdit::clear_undo_history() {
	saved_version = 0;
	pending_op.type = TextOperation::TYPE_NONE;
	pending_op.text = String();
	// Goes with the pending operation: characters left here would be put in front of the next
	// removed text.
	pending_head_reversed.clear();
	undo_stack.clear();
	undo_position = 0;
}

void TextEdit::_clear(bool p_keep_blocks) {
	clear_undo_history();
	if (p_keep_blocks) {
		text.clear_keeping_blocks();
	} else {
		text.clear();
	}
	cursor.column = 0;
	cursor.line = 0;
	cursor.x_offset = 0;
	cursor.line_offset = 0;
	cursor.wanted_x = 0;
	// A selection kept over a new text would name lines it lacks.
	selection.active = false;
	selection.mode = SELECTION_MODE_NONE;
}

void TextEdit::clear() {
	replacing_text = true;
	_clear();
	replacing_text = false;
}

void TextEdit::set_text(const String &p_text) {
	const String new_text = p_text; // may be our own text
	replacing_text = true;
	_clear(true); // the new lines reuse the old ones' blocks
	// Lowered before the insertion, so that the new text is announced with a text_changed notice.
	// Clearing alone queues none.
	replacing_text = false;
	_insert_text_at_cursor(new_text);
	text.drop_spare_blocks();
	// The insertion above was recorded like typing; dropping it means that undo cannot empty a
	// freshly set text.
	clear_undo_history();
	cursor.column = 0;
	cursor.line = 0;
	cursor.x_offset = 0;
	cursor.line_offset = 0;
	cursor.wanted_x = 0;
	cursor_set_line(0);
	cursor_set_column(0);
	update();
	replacing_text = false;
}

void TextEdit::_insert_text_at_cursor(const String &p_text) {
	int new_line, new_column;
	// Leaves the selection alone, unlike insert_text_at_cursor, which replaces it. The line is set
	// before the column because cursor_set_line picks a column of its own from wanted_x, and
	// because the column is clamped to the line it is set on.
	_insert_text(cursor.line, cursor.column, p_text, &new_line, &new_column);
	cursor_set_line(new_line);
	cursor_set_column(new_column);
	update();
}

void TextEdit::set_syntax_coloring(bool p_enabled) {
	syntax_coloring = p_enabled;
	update();
}

// ---------------------------------------------------------------------------
// [SECTION] colouring and search
// ---------------------------------------------------------------------------

void TextEdit::add_keyword_color(const String &p_keyword, const Color &p_color) {
	keyword_colors[p_keyword] = p_color;
	const int len = p_keyword.length();
	// Drawing skips the lookup for words whose length has no bit here, so a keyword added without
	// this line might never be coloured. Bits are only added; clear_colors resets them along with
	// the keywords.
	keyword_lengths |= te_length_bit(len);
	update();
}

void TextEdit::add_color_region(const String &p_begin_key, const String &p_end_key, const Color &p_color, bool p_line_only) {
	ColorRegion r;
	r.begin_key = p_begin_key;
	r.end_key = p_end_key;
	r.color = p_color;
	// Without an end key nothing could close the region, so it is made to end with its line.
	r.line_only = p_line_only || p_end_key.empty();
	r.same_keys = p_begin_key == p_end_key;
	color_regions.push_back(r);
	// Marks and states hold region indices found with the old list, and the set of key starts
	// changes too, so all of them are found again.
	text.clear_caches();
	update();
}

void TextEdit::set_symbol_color(const Color &p_color) {
	symbol_color = p_color;
	update();
}

void TextEdit::set_custom_bg_color(const Color &p_color) {
	custom_bg_color = p_color;
	update();
}

void TextEdit::clear_colors() {
	keyword_colors.clear();
	keyword_lengths = 0;
	color_regions.clear();
	// Stored marks and states are indices into color_regions. Dropping them here keeps later
	// drawing from reading a region that is gone.
	text.clear_caches();
	custom_bg_color = Color(0, 0, 0, 0);
}

String TextEdit::get_word_under_cursor() const {
	const String &s = text[cursor.line];
	int begin = cursor.column;
	while (begin > 0 && _is_word_char(s[begin - 1])) {
		begin--;
	}
	int end = cursor.column;
	while (end < s.length() && _is_word_char(s[end])) {
		end++;
	}
	// Answers only when the cursor is strictly inside a word: in "foo bar", columns 1 and 2 give
	// "foo", while columns 0 and 3, at its ends, give an empty string.
	if (begin == cursor.column || end == cursor.column) {
		return String();
	}
	return s.substr(begin, end - begin);
}

bool TextEdit::search(const String &p_key, uint32_t p_search_flags, int p_from_line, int p_from_column, int &r_line, int &r_column) const {
	// This and the two range checks return before r_line and r_column are written. Only a search
	// that ran through the whole text without a match sets both to -1.
	if (p_key.length() == 0) {
		return false;
	}
	if (p_from_line < 0 || p_from_line >= text.size()) {
		PRINT_ERROR("Index p_from_line out of size (text.size()).");
		return false;
	}
	if (p_from_column < 0 || p_from_column >= text[p_from_line].length() + 1) {
		PRINT_ERROR("Index p_from_column out of size (text[p_from_line].length()+1).");
		return false;
	}
	const bool match_case = p_search_flags & SEARCH_MATCH_CASE;
	const bool whole_words = p_search_flags & SEARCH_WHOLE_WORDS;
	const bool backwards = p_search_flags & SEARCH_BACKWARDS;
	const int klen = p_key.length();

	const auto rejected = [&](const String &p_line, int p_pos) {
		if (!whole_words) {
			return false;
		}
		// For whole words, neither neighbour of the match may be a word character. Looking for
		// "car" in "scar car", the match at 1 is rejected because of the s before it; the forward
		// search resumes at column 2 and accepts the match at 5.
		if (p_pos > 0 && _is_word_char(p_line[p_pos - 1])) {
			return true;
		}
		return p_pos + klen < p_line.length() && _is_word_char(p_line[p_pos + klen]);
	};

	int line = p_from_line;
	// One pass more than there are lines: the first line is visited once from the start column and
	// once more at the end, after wrapping round the text. With a single line that makes two
	// passes over it.
	const int passes = text.size() + 1;
	for (int i = 0; i < passes; i++) {
		if (line < 0) {
			line = text.size() - 1;
		}
		if (line == text.size()) {
			line = 0;
		}
		const String &s = text[line];
		int pos = -1;
		if (backwards) {
			// The last pass, back on the first line, takes the whole line.
			int from = i == 0 ? p_from_column : (i == passes - 1 ? s.length() : s.length() - 1);
			// A negative start would mean "the last possible start" to rfind.
			while (from >= 0) {
				pos = match_case ? s.rfind(p_key, from) : s.rfindn(p_key, from);
				if (pos == -1 || !rejected(s, pos)) {
					break;
				}
				from = pos - 1;
				// Reset because the loop can end with from below 0, and the rejected position must
				// not be taken for a result.
				pos = -1;
			}
		} else {
			// The last pass, back on the first line, searches it from its
			// start: a wrapped search sees the part before the start column.
			int from = i == 0 ? p_from_column : 0;
			while (true) {
				pos = match_case ? s.find(p_key, from) : s.findn(p_key, from);
				if (pos == -1 || !rejected(s, pos)) {
					break;
				}
				from = pos + 1; // a rejected match does not end the line
			}
		}
		if (pos != -1) {
			r_line = line;
			r_column = pos;
			return true;
		}
		line += backwards ? -1 : 1;
	}
	r_line = -1;
	r_column = -1;
	return false;
}

IntArray TextEdit::_search_bind(const String &p_key, uint32_t p_search_flags, int p_from_line, int p_from_column) const {
	int line, column;
	IntArray result;
	if (search(p_key, p_search_flags, p_from_line, p_from_column, line, column)) {
		// The column comes first and the line second. An empty array means that nothing was found.
		result.push_back(column);
		result.push_back(line);
	}
	return result;
}

// ---------------------------------------------------------------------------
// [SECTION] editing commands
// ---------------------------------------------------------------------------

void TextEdit::insert_text_at_cursor(const String &p_text) {
	if (selection.active) {
		// Moved to the start of the selection before the text goes: that position survives the
		// removal, while one at the selection's end may not exist afterwards.
		cursor_set_line(selection.from_line);
		cursor_set_column(selection.from_column);
		_remove_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
		selection.active = false;
		selection.mode = SELECTION_MODE_NONE;
	}
	_insert_text_at_cursor(p_text);
	update();
}

void TextEdit::insert_at(const String &p_text, int p_line) {
	// The column comes first here on purpose of the line: it sets wanted_x to 0, from which
	// cursor_set_line then finds the start of the new line. The text goes in at column 0 with an
	// LF after it, so the line that was there moves down.
	cursor_set_column(0);
	cursor_set_line(p_line);
	_insert_text(p_line, 0, p_text + "\n");
}

void TextEdit::set_line(int p_line, const String &p_text) {
	if (p_line < 0 || p_line >= text.size()) {
		return;
	}
	_remove_text(p_line, 0, p_line, text[p_line].length());
	_insert_text(p_line, 0, p_text);
	if (cursor.line == p_line) {
		cursor.column = MIN(cursor.column, p_text.length());
	}
}

void TextEdit::select(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
	const int last = text.size() - 1;
	p_from_line = CLAMP(p_from_line, 0, last);
	p_to_line = CLAMP(p_to_line, 0, last);
	p_from_column = CLAMP(p_from_column, 0, text[p_from_line].length());
	p_to_column = CLAMP(p_to_column, 0, text[p_to_line].length());

	selection.from_line = p_from_line;
	selection.from_column = p_from_column;
	selection.to_line = p_to_line;
	selection.to_column = p_to_column;
	selection.active = true;
	if (p_from_line == p_to_line) {
		if (p_from_column == p_to_column) {
			selection.active = false;
		} else if (p_from_column > p_to_column) {
			SWAP(selection.from_column, selection.to_column);
		}
	} else if (p_from_line > p_to_line) {
		SWAP(selection.from_line, selection.to_line);
		SWAP(selection.from_column, selection.to_column);
	}
	update();
}

void TextEdit::select_all() {
	const int last = text.size() - 1;
	if (last == 0 && text[0].length() == 0) {
		return;
	}
	selection.active = true;
	selection.from_line = 0;
	selection.from_column = 0;
	selection.to_line = last;
	selection.to_column = text[last].length();
	selection.mode = SELECTION_MODE_NONE;
	update();
}

void TextEdit::deselect() {
	selection.active = false;
	update();
}

#define TE_SELECTION_GETTER(m_name, m_field)                                          \
	int TextEdit::m_name() const {                                                    \
		if (!selection.active) {                                                      \
			PRINT_ERROR("Condition ' !selection.active ' is true. returned: -1"); \
			return -1;                                                                \
		}                                                                             \
		return selection.m_field;                                                     \
	}
TE_SELECTION_GETTER(get_selection_from_line, from_line)
TE_SELECTION_GETTER(get_selection_from_column, from_column)
TE_SELECTION_GETTER(get_selection_to_line, to_line)
TE_SELECTION_GETTER(get_selection_to_column, to_column)
#undef TE_SELECTION_GETTER

String TextEdit::get_selection_text() const {
	if (!selection.active) {
		return String();
	}
	return _base_get_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
}

void TextEdit::copy() {
	if (selection.active) {
		OS::get_singleton()->set_clipboard(get_selection_text());
	}
}

void TextEdit::cut() {
	if (!selection.active) {
		return;
	}
	OS::get_singleton()->set_clipboard(get_selection_text());
	cursor_set_line(selection.from_line);
	cursor_set_column(selection.from_column);
	_remove_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
	selection.active = false;
	selection.mode = SELECTION_MODE_NONE;
	update();
}

// Does not look at readonly itself; _key_input tests it before calling. A selection is replaced by
// the clipboard text.
void TextEdit::paste() {
	const String clip = OS::get_singleton()->get_clipboard();
	if (selection.active) {
		cursor_set_line(selection.from_line);
		cursor_set_column(selection.from_column);
		_remove_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
		selection.active = false;
		selection.mode = SELECTION_MODE_NONE;
	}
	_insert_text_at_cursor(clip);
	update();
}

void TextEdit::backspace_at_cursor() {
	if (readonly) {
		return;
	}
	if (cursor.column == 0 && cursor.line == 0) {
		return;
	}
	const int prev_line = cursor.column ? cursor.line : cursor.line - 1;
	const int prev_column = cursor.column ? cursor.column - 1 : text[cursor.line - 1].length();
	if (auto_brace_completion && cursor.column > 0 && _is_pair_left_symbol(text[cursor.line][cursor.column - 1])) {
		_consume_backspace_for_pair_symbol(prev_line, prev_column);
	} else {
		_remove_text(prev_line, prev_column, cursor.line, cursor.column);
	}
	cursor_set_line(prev_line);
	cursor_set_column(prev_column);
}

void TextEdit::_pre_shift_selection() {
	// The anchor is the cursor's place before the first Shift move and stays put while such moves
	// follow one another. Once _key_input resets the mode, after any other key, the next Shift
	// move anchors afresh.
	if (!selection.active || selection.mode != SELECTION_MODE_SHIFT) {
		selection.anchor_line = cursor.line;
		selection.anchor_column = cursor.column;
		selection.active = true;
		selection.mode = SELECTION_MODE_SHIFT;
	}
}

void TextEdit::_post_shift_selection() {
	if (selection.active && selection.mode == SELECTION_MODE_SHIFT) {
		select(selection.anchor_line, selection.anchor_column, cursor.line, cursor.column);
		update();
	}
	// Tells the end of _key_input that this key extended the selection, so the mode is kept for
	// the next Shift move.
	selection.shift_applied = true;
}

bool TextEdit::_is_pair_symbol(CharType c) {
	return c == '"' || c == '\'' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

bool TextEdit::_is_pair_left_symbol(CharType c) {
	return c == '"' || c == '\'' || c == '(' || c == '[' || c == '{';
}

CharType TextEdit::_get_right_pair_symbol(CharType c) {
	switch (c) {
		case '"': return '"';
		case '\'': return '\'';
		case '(': return ')';
		case '[': return ']';
		case '{': return '}';
		default: return 0;
	}
}

void TextEdit::_consume_pair_symbol(CharType p_char) {
	const String ch = String::chr(p_char);
	const CharType right = _get_right_pair_symbol(p_char);
	const String right_s = right ? String::chr(right) : String();
	if (selection.active) {
		_begin_compex_operation();
		_insert_text(selection.from_line, selection.from_column, ch);
		// The opening character shifts the selection's end by one only when both ends share a
		// line. Wrapping columns 2 to 5 with brackets puts "(" at 2 and ")" at 6, and the cursor
		// goes to 6, before the closing one. Both insertions form one undo group.
		const int same_line = selection.from_line == selection.to_line ? 1 : 0;
		_insert_text(selection.to_line, selection.to_column + same_line, right_s);
		_end_compex_operation();
		cursor_set_line(selection.to_line);
		cursor_set_column(selection.to_column + same_line);
		selection.active = false;
		update();
		return;
	}
	const String &line = text[cursor.line];
	const int new_column = cursor.column + 1;
	// A quote directly after a word character is taken for an apostrophe, as in don't, and is
	// inserted without a partner.
	if ((p_char == '\'' || p_char == '"') && cursor.column > 0 && _is_word_char(line[cursor.column - 1])) {
		insert_text_at_cursor(ch);
		cursor_set_column(new_column);
		return;
	}
	if (cursor.column < line.length()) {
		const CharType at = line[cursor.column];
		if (_is_word_char(at)) {
			insert_text_at_cursor(ch);
			cursor_set_column(new_column);
			return;
		}
		const bool closing = p_char == '\'' || p_char == '"' || p_char == ')' || p_char == ']' || p_char == '}';
		// Typing a closing character in front of the same one steps over it, so typing both halves
		// of a pair gives the same text as letting the second be added.
		if (closing && at == p_char) {
			cursor_set_column(new_column);
			return;
		}
	}
	// Typing "(" at the end of foo gives foo() with the cursor between the brackets. A closing
	// bracket has no right partner, so right_s is empty and only the character itself goes in.
	insert_text_at_cursor(ch + right_s);
	cursor_set_column(new_column);
}

void TextEdit::_consume_backspace_for_pair_symbol(int p_from_line, int p_from_column) {
	int end_column = cursor.column;
	const String &line = text[cursor.line];
	// When the character before the cursor and the one after it form an empty pair, both go:
	// Backspace inside () removes the two brackets. At the line's end there is no partner to look
	// at.
	if (cursor.column > 0 && cursor.column < line.length() && _get_right_pair_symbol(line[cursor.column - 1]) == line[cursor.column]) {
		end_column++;
	}
	_remove_text(p_from_line, p_from_column, cursor.line, end_column);
}

String TextEdit::get_text() const {
	String ret;
	for (int i = 0; i < text.size(); i++) {
		if (i > 0) {
			ret += "\n";
		}
		ret += text[i];
	}
	return ret;
}

String TextEdit::get_line(int p_line) const {
	if (p_line < 0 || p_line >= text.size()) {
		return String();
	}
	return text[p_line];
}

int TextEdit::get_char_count() const {
	int total = 0;
	for (int i = 0; i < text.size(); i++) {
		// Counts the LF between lines but none after the last, so the sum matches the length of
		// get_text: lines "ab" and "c" give 4.
		total += text[i].length() + (i > 0 ? 1 : 0);
	}
	return total;
}

String TextEdit::get_text_for_completion() const {
	String ret;
	for (int i = 0; i < text.size(); i++) {
		if (i > 0) {
			ret += "\n";
		}
		if (i == cursor.line) {
			const String &l = text[i];
			const int c = CLAMP(cursor.column, 0, l.length());
			// Puts a single marker character at the cursor, so that whoever reads the text can
			// find the cursor in it without being told its position.
			ret += l.substr(0, c) + String::chr(0xFFFF) + l.substr(c, l.length() - c);
		} else {
			ret += text[i];
		}
	}
	return ret;
}

void TextEdit::set_line_as_marked(int p_line, bool p_marked) {
	if (p_line < 0 || p_line >= text.size()) {
		PRINT_ERROR("Index p_line out of size (text.size()).");
		return;
	}
	text.get_line(p_line).marked = p_marked;
	update();
}

void TextEdit::set_line_as_breakpoint(int p_line, bool p_breakpoint) {
	if (p_line < 0 || p_line >= text.size()) {
		PRINT_ERROR("Index p_line out of size (text.size()).");
		return;
	}
	text.get_line(p_line).breakpoint = p_breakpoint;
	update();
}

bool TextEdit::is_line_set_as_breakpoint(int p_line) const {
	if (p_line < 0 || p_line >= text.size()) {
		PRINT_ERROR("Index p_line out of size (text.size()).");
		return false;
	}
	return text.get_line(p_line).breakpoint;
}

void TextEdit::get_breakpoints(List<int> *p_breakpoints) const {
	for (int i = 0; i < text.size(); i++) {
		if (text.get_line(i).breakpoint) {
			p_breakpoints->push_back(i);
		}
	}
}

// ---------------------------------------------------------------------------
// [SECTION] view and scrolling
// ---------------------------------------------------------------------------

void TextEdit::_update_caches() {
	cache.style_normal = get_stylebox(te_names.normal.get());
	cache.style_focus = get_stylebox(te_names.focus.get());
	cache.font = get_font(te_names.font.get());
	cache.font_color = get_color(te_names.font_color.get());
	cache.font_selected_color = get_color(te_names.font_selected_color.get());
	cache.selection_color = get_color(te_names.selection_color.get());
	cache.mark_color = get_color(te_names.mark_color.get());
	cache.current_line_color = get_color(te_names.current_line_color.get());
	cache.breakpoint_color = get_color(te_names.breakpoint_color.get());
	cache.brace_mismatch_color = get_color(te_names.brace_mismatch_color.get());
	cache.line_spacing = get_constant(te_names.line_spacing.get());
	cache.tab_icon = get_icon(te_names.tab.get());
	// The line store measures with the same font that drawing and cursor placement use. With
	// another one the horizontal scroll range would not fit the drawn text.
	text.set_font(cache.font);
}

int TextEdit::get_row_height() const {
	// No font measures as height 0; a row is never thinner than a pixel.
	const float h = cache.font.is_valid() ? cache.font->get_height() : 0.0f;
	// The lower bound matters because this height is a divisor in get_visible_rows, _get_mouse_pos
	// and the scroll bar sums. A font 16.8 high with a spacing of 1 gives rows of 17.
	return MAX(1, control_float_to_int(h + cache.line_spacing));
}

int TextEdit::get_visible_rows() const {
	int h = control_float_to_int(cache.size.height);
	h = control_float_to_int(h - (cache.style_normal.is_valid() ? cache.style_normal->get_minimum_size().height : 0.0f));
	// Counts whole rows only: 100 pixels at 18 a row are 5 rows, and the 10 pixels left over stay
	// empty.
	return MAX(0, h / get_row_height());
}

static float te_margin(const Ref<StyleBox> &p_style, Margin p_margin) {
	return p_style.is_valid() ? p_style->get_margin(p_margin) : 0.0f;
}

static Size2 te_min_size(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_minimum_size() : Size2();
}

void TextEdit::_update_scrollbars() {
	if (!h_scroll || !v_scroll) {
		return;
	}
	const Size2 size = get_size();
	const Size2 hmin = h_scroll->get_combined_minimum_size();
	const Size2 vmin = v_scroll->get_combined_minimum_size();
	const float top = te_margin(cache.style_normal, MARGIN_TOP);
	const float bottom = te_margin(cache.style_normal, MARGIN_BOTTOM);

	v_scroll->set_begin(Point2(size.width - vmin.width, top));
	v_scroll->set_end(Point2(size.width, size.height - top - bottom));
	h_scroll->set_begin(Point2(0, size.height - hmin.height));
	h_scroll->set_end(Point2(size.width - vmin.width, size.height));

	const int visible_rows = get_visible_rows();
	const int total_rows = text.size();
	const int visible_width = control_float_to_int(size.width - te_min_size(cache.style_normal).width);
	int total_width = control_float_to_int(text.get_max_width() + vmin.width);
	if (show_line_numbers) {
		total_width += cache.line_number_w;
	}

	// Each bar takes room that may make the other necessary. With 11 rows where 10 fit, text 295
	// wide in 300 and a vertical bar of 12, the text would fit by itself, but 295 exceeds 288 and
	// so the horizontal bar is shown too. The other test does the same for the rows that a
	// horizontal bar covers.
	bool use_hscroll = true, use_vscroll = true;
	if (total_rows <= visible_rows && total_width <= visible_width) {
		use_hscroll = use_vscroll = false;
	} else {
		if (total_rows > visible_rows) {
			use_hscroll = total_width > visible_width - control_float_to_int(vmin.width);
		}
		if (total_width > visible_width) {
			use_vscroll = total_rows > visible_rows - control_float_to_int(1 + (hmin.height - 1) / get_row_height());
		}
	}

	// Setting a bar's value can emit value_changed, which calls _scroll_moved. The flag keeps that
	// from copying back an offset from a bar that has not been given its new range yet.
	scrollbars_updating = true;
	if (use_vscroll) {
		v_scroll->show();
		v_scroll->set_max(total_rows);
		v_scroll->set_page(visible_rows);
		v_scroll->set_val(cursor.line_offset);
	} else {
		cursor.line_offset = 0;
		v_scroll->hide();
	}
	if (use_hscroll) {
		h_scroll->show();
		h_scroll->set_max(total_width);
		h_scroll->set_page(visible_width);
		h_scroll->set_val(cursor.x_offset);
	} else {
		h_scroll->hide();
	}
	scrollbars_updating = false;
}

void TextEdit::_scroll_moved(double p_value) {
	if (scrollbars_updating) {
		return;
	}
	// A hidden bar may hold an old value, so only visible bars move the view.
	if (h_scroll->is_visible()) {
		cursor.x_offset = control_float_to_int(h_scroll->get_val());
	}
	if (v_scroll->is_visible()) {
		cursor.line_offset = control_float_to_int(v_scroll->get_val());
	}
	update();
}

int TextEdit::get_v_scroll() const {
	return control_float_to_int(v_scroll->get_val());
}

void TextEdit::set_v_scroll(int p_scroll) {
	v_scroll->set_val(p_scroll);
	// Set directly as well, since _scroll_moved takes the offset only from a visible bar.
	cursor.line_offset = p_scroll;
}

int TextEdit::get_h_scroll() const {
	return control_float_to_int(h_scroll->get_val());
}

void TextEdit::set_h_scroll(int p_scroll) {
	h_scroll->set_val(p_scroll);
}

void TextEdit::adjust_viewport_to_cursor() {
	if (cursor.line_offset > cursor.line) {
		cursor.line_offset = cursor.line;
	}
	int visible_width = control_float_to_int(cache.size.width - te_min_size(cache.style_normal).width - cache.line_number_w);
	if (v_scroll && v_scroll->is_visible()) {
		visible_width -= control_float_to_int(v_scroll->get_combined_minimum_size().width);
	}
	visible_width -= 20; // kept free right of the cursor

	int visible_rows = get_visible_rows();
	if (h_scroll && h_scroll->is_visible()) {
		visible_rows = control_float_to_int(visible_rows - (h_scroll->get_combined_minimum_size().height - 1) / get_row_height());
	}
	if (cursor.line >= cursor.line_offset + visible_rows) {
		cursor.line_offset = cursor.line - visible_rows + 1;
	}
	// Catches a view without room for a single row: with visible_rows 0 the step above puts the
	// offset one past the cursor's line, and this brings it back.
	if (cursor.line < cursor.line_offset) {
		cursor.line_offset = cursor.line;
	}
	const int cursor_x = get_column_x_offset(cursor.column, text[cursor.line]);
	// With the cursor at 500, offset 0 and 300 usable pixels, the offset becomes 201. Moving left,
	// the view starts exactly at the cursor.
	if (cursor_x > cursor.x_offset + visible_width) {
		cursor.x_offset = cursor_x - visible_width + 1;
	}
	if (cursor_x < cursor.x_offset) {
		cursor.x_offset = cursor_x;
	}
	update();
}

void TextEdit::set_show_line_numbers(bool p_show) {
	show_line_numbers = p_show;
	update();
}

Control::CursorShape TextEdit::get_cursor_shape(const Point2 &p_pos) const {
	if (completion_active && completion_rect.has_point(p_pos)) {
		return CURSOR_ARROW;
	}
	return CURSOR_IBEAM;
}

// When false, each character is drawn by the one-at-a-time path. It should look the same as
// drawing in runs, so it can serve as a check on them.
bool TextEdit::draw_row_runs = true;

// The colouring of the drawn rows: the region and the skip of its end key
// run on from row to row, and so does the colour while a key is skipped;
// the rest starts again on each row (words never run across rows).
struct TextEdit::RowColors {
	int in_region = -1;
	int end_skip = 0;
	// Points into the cached theme colours, the regions or the keyword map, and so is good only
	// while none of these change, that is, within one frame.
	const Color *color = nullptr;
	// The row being walked.
	const CharType *chars = nullptr;
	int len = 0;
	const Text::RegionMarks *marks = nullptr;
	size_t mark_idx = 0;
	int next_mark = INT_MAX; // the column of the mark at mark_idx, INT_MAX past the last
	bool prev_is_char = false;
	bool in_keyword = false;
	const Color *keyword_color = nullptr;
	String word; // the word being looked up among the keywords

	void start_row(const CharType *p_chars, int p_len, const Text::RegionMarks *p_marks) {
		chars = p_chars;
		len = p_len;
		marks = p_marks;
		mark_idx = 0;
		next_mark = marks && !marks->empty() ? (*marks)[0].first : INT_MAX;
		prev_is_char = false;
		in_keyword = false;
	}
};

// The colours of the characters [p_from, p_to) of the row, walked in order
// from the row's start: r_colors[j - p_from] for character j.
void TextEdit::_row_colors(RowColors &r_state, int p_from, int p_to, const Color **r_colors) const {
	RowColors &s = r_state;
	if (!syntax_coloring) {
		for (int j = p_from; j < p_to; j++) {
			r_colors[j - p_from] = &cache.font_color;
		}
		return;
	}
	const Vector<ColorRegion> &regions = color_regions; // read only: no copy-on-write test per read
	const CharType *chars = s.chars;
	const int len = s.len;
	for (int j = p_from; j < p_to; j++) {
		const CharType c = chars[j];
		bool colour_done = false;
		if (s.end_skip > 0) {
			s.end_skip--;
			if (s.end_skip > 0) {
				colour_done = true;
			} else {
				s.in_region = -1;
			}
		}
		if (!colour_done) {
			const Color *color = &cache.font_color;
			const bool is_char = _is_word_char(c);
			const bool is_sym = _is_symbol(c);
			if (j == 0 && s.in_region >= 0 && regions[s.in_region].line_only) {
				s.in_region = -1;
			}
			// Passes marks that lie before this character, such as those skipped over while an end
			// key was being coloured.
			while (s.next_mark < j) {
				s.mark_idx++;
				s.next_mark = s.mark_idx < s.marks->size() ? (*s.marks)[s.mark_idx].first : INT_MAX;
			}
			if (is_sym && s.next_mark == j) {
				const Text::ColorRegionInfo &cri = (*s.marks)[s.mark_idx].second;
				const ColorRegion &cr = regions[cri.region_index];
				if (s.in_region == -1) {
					if (!cri.is_end) {
						s.in_region = cri.region_index;
					}
				} else if (s.in_region == cri.region_index && !cr.line_only) {
					if (cri.is_end || cr.same_keys) {
						s.end_skip = cr.end_key.length();
					}
				}
			}
			if (!is_char) {
				s.in_keyword = false;
			}
			// A keyword is looked up only at the start of a word outside any region, so the int in
			// print is not matched. The word is read to the line's end, not just to p_to: one that
			// crosses a block boundary is looked up whole, and in_keyword carries its colour into
			// the next block.
			if (s.in_region == -1 && !s.in_keyword && is_char && !s.prev_is_char) {
				int to = j;
				while (to < len && _is_word_char(chars[to])) {
					to++;
				}
				// Only a word of a keyword's length is looked up, copied
				// into one block kept across the frame.
				const int word_len = to - j;
				const Color *kc = nullptr;
				if ((keyword_lengths & te_length_bit(word_len)) && s.word.resize(word_len + 1) == OK) {
					CharType *w = &s.word[0];
					memcpy(w, chars + j, sizeof(CharType) * word_len);
					w[word_len] = 0;
					kc = keyword_colors.getptr(s.word);
				}
				if (kc) {
					s.in_keyword = true;
					s.keyword_color = kc;
				}
			}
			// A region wins over a keyword, a keyword over the symbol colour, and what remains
			// takes the font colour.
			if (s.in_region >= 0) {
				color = &regions[s.in_region].color;
			} else if (s.in_keyword) {
				color = s.keyword_color;
			} else if (is_sym) {
				color = &symbol_color;
			}
			s.color = color;
			s.prev_is_char = is_char;
		}
		r_colors[j - p_from] = s.color;
	}
}

// The pen of a drawn row and what its glyph loop reads.
struct TeRowPen {
	FontGlyphRun *glyphs = nullptr;
	const TextEdit::Advances *adv = nullptr;
	const CharType *chars = nullptr;
	int len = 0;
	int x0 = 0; // the row's column 0
	int left = 0, right = 0; // a character is drawn when it starts at left or after and ends before right
	int baseline = 0;
	bool tab_icons = false; // tabs are drawn as an icon
	// For each code below Advances::TABLE, for the whole frame: the
	// character that add_char gathers for it, or null; and whether add_char
	// is asked when it is null (not below 32, which draw no glyph, nor when
	// add_char would add nothing).
	const Font::Character *const *gathered = nullptr;
	const bool *asked = nullptr;
	int char_x = 0; // the pen, from x0
	bool clipped = false; // a character reached the right edge: the rest of the row is not drawn
};

// The out-of-line steps of te_draw_plain, for what is not in its tables.
__attribute__((noinline)) static int te_cell_apart(const TextEdit::Advances &p_adv, CharType p_c, CharType p_next, int p_x) {
	return p_adv.cell(p_c, p_next, p_x);
}

__attribute__((noinline)) static void te_add_char_apart(FontGlyphRun &r_glyphs, const Point2 &p_pos, CharType p_c, CharType p_next, const Color &p_modulate) {
	r_glyphs.add_char(p_pos, p_c, p_next, p_modulate);
}

// Draws the characters from p_from up to p_to in their colours (p_colors[0]
// for p_from), none of them selected, under the caret or a bracket's mark.
// Stops at a tab when tabs are drawn as an icon, and at the first character
// that reaches the right edge (clipped). Returns where it stopped.
__attribute__((noinline)) static int te_draw_plain(TeRowPen &p_pen, int p_from, int p_to, const Color *const *p_colors) {
	FontGlyphRun &glyphs = *p_pen.glyphs;
	const TextEdit::Advances &adv = *p_pen.adv;
	// The advances of codes below the table's end but the tab, when the
	// font has them there.
	const int *table = adv.direct ? adv.table : nullptr;
	const CharType *chars = p_pen.chars;
	const int len = p_pen.len;
	const int x0 = p_pen.x0, left = p_pen.left, right = p_pen.right;
	const float baseline = p_pen.baseline;
	const bool tab_icons = p_pen.tab_icons;
	const Font::Character *const *gathered = p_pen.gathered;
	const bool *asked = p_pen.asked;
	int char_x = p_pen.char_x;
	int j = p_from;
	for (; j < p_to; j++) {
		const CharType c = chars[j];
		if (c == '\t' && tab_icons) {
			break;
		}
		const bool tabled = uint32_t(c) < uint32_t(TextEdit::Advances::TABLE);
		int w;
		if (table && tabled && c != '\t') {
			w = table[c];
		} else {
			// The neighbour is read from the whole row, past p_to if need be, so kerning does not
			// depend on where a run was cut.
			w = te_cell_apart(adv, c, j + 1 < len ? chars[j + 1] : CharType(0), char_x);
		}
		// A character that starts left of the visible area is not drawn, but the pen still moves
		// past it. At the right edge the pen stays put, since nothing further in the row is drawn.
		if (x0 + char_x >= left) {
			if (x0 + char_x + w >= right) {
				p_pen.clipped = true;
				break;
			}
			const Font::Character *g = tabled ? gathered[c] : nullptr;
			if (g) {
				glyphs.add_gathered(Point2(x0 + char_x, baseline), *g, *p_colors[j - p_from]);
			} else if (tabled ? asked[c] : c > 31) {
				te_add_char_apart(glyphs, Point2(x0 + char_x, baseline), c, j + 1 < len ? chars[j + 1] : CharType(0), *p_colors[j - p_from]);
			}
		}
		char_x += w;
	}
	p_pen.char_x = char_x;
	return j;
}

void TextEdit::_draw() {
	RID ci = get_canvas_item();
	VisualServer *vs = VisualServer::get_singleton();
	const Ref<Font> &font = cache.font;
	const Ref<StyleBox> &normal = cache.style_normal;

	// Counts the digits of the line count plus one, so 99 lines already take three. The column is
	// one digit wider than the numbers, which leaves a gap: with digits of 8 pixels it is (3 + 1)
	// * 8 = 32.
	int digits = 1;
	for (int n = text.size() + 1; n >= 10; n /= 10) {
		digits++;
	}
	int number_w = 0;
	if (show_line_numbers) {
		cache.line_number_w = control_float_to_int((digits + 1) * te_advance(font, '0'));
		number_w = digits;
	} else {
		cache.line_number_w = 0;
	}

	// Comes after line_number_w is set, as the scroll range includes it, and before the rows, as
	// it can reset cursor.line_offset.
	_update_scrollbars();

	const int left = control_float_to_int(te_margin(normal, MARGIN_LEFT) + cache.line_number_w);
	const int right = control_float_to_int(cache.size.width - te_margin(normal, MARGIN_RIGHT));
	if (normal.is_valid()) {
		draw_style_box(normal, Rect2(Point2(), cache.size));
	}
	if (has_focus() && cache.style_focus.is_valid()) {
		draw_style_box(cache.style_focus, Rect2(Point2(), cache.size));
	}
	if (font.is_null()) {
		return;
	}

	const int ascent = control_float_to_int(font->get_ascent());
	const int visible_rows = get_visible_rows();
	const int row_h = get_row_height();
	const Advances adv(font, tab_size);
	RowColors colors;
	colors.color = &cache.font_color;

	if (syntax_coloring) {
		if (custom_bg_color.a > 0.01) {
			const Point2 so = normal.is_valid() ? normal->get_offset() : Point2();
			const Point2 ofs(control_float_to_int(so.x) / 2, control_float_to_int(so.y) / 2);
			vs->canvas_item_add_rect(ci, Rect2(ofs, get_size() - te_min_size(normal) + ofs), custom_bg_color);
		}
		// The state carried over the lines above the view, cached per line.
		colors.in_region = text.get_region_state(cursor.line_offset);
	}

	// Bracket matching on the cursor line: an opening bracket at the cursor
	// is matched forward, a closing one before it backward.
	BraceMatch open_match, close_match;
	if (brace_matching) {
		_match_braces(open_match, close_match);
	}

	Point2i cursor_pos;
	const bool tab_icons = draw_tabs && cache.tab_icon.is_valid();
	// The glyphs go to the server a run at a time; anything else drawn in
	// between waits for the glyphs before it.
	FontGlyphRun glyphs(font.ptr(), ci);
	const Font::Character *gathered[Advances::TABLE] = {};
	bool asked[Advances::TABLE] = {};
	for (int c = 32; c < Advances::TABLE; c++) {
		const Font::Character *fc = nullptr;
		const FontGlyphRun::CharUse use = glyphs.char_use(CharType(c), fc);
		gathered[c] = use == FontGlyphRun::CHAR_GATHERED ? fc : nullptr;
		asked[c] = use == FontGlyphRun::CHAR_OTHER;
	}
	for (int i = 0; i < visible_rows; i++) {
		const int line = i + cursor.line_offset;
		if (line < 0 || line >= text.size()) {
			continue;
		}
		glyphs.flush();
		const String &str = text[line];
		const CharType *chars = str.ptr();
		const int len = str.length();
		const int x0 = left - cursor.x_offset;
		const int y = i * row_h + cache.line_spacing / 2;
		const int baseline = y + ascent;

		if (cache.line_number_w) {
			// The number, zero-padded to number_w digits (at most 10 each).
			char reversed[12];
			// The digits are produced from the last to the first and then turned round behind the
			// zeros: line index 6 with a width of 3 gives 007.
			int n = 0;
			for (int v = line + 1; v > 0; v /= 10) {
				reversed[n++] = char('0' + v % 10);
			}
			char digits_text[24];
			int k = 0;
			for (int pad = number_w - n; pad > 0 && k < 11; pad--) {
				digits_text[k++] = '0';
			}
			while (n > 0) {
				digits_text[k++] = reversed[--n];
			}
			digits_text[k] = 0;
			const String num(digits_text);
			Color c = cache.font_color;
			c.a *= 0.4;
			font->draw(ci, Point2(te_margin(normal, MARGIN_LEFT), baseline), num, c);
		}
		const Text::Line &tl = text.get_line(line);
		const Rect2 row_rect(left, y, right - left, row_h);
		if (tl.marked) {
			vs->canvas_item_add_rect(ci, row_rect, cache.mark_color);
		}
		if (tl.breakpoint) {
			vs->canvas_item_add_rect(ci, row_rect, cache.breakpoint_color);
		}
		if (line == cursor.line) {
			vs->canvas_item_add_rect(ci, row_rect, cache.current_line_color);
		}

		colors.start_row(chars, len, syntax_coloring ? &text.get_color_region_info(line) : nullptr);
		TeRowPen pen;
		pen.glyphs = &glyphs;
		pen.adv = &adv;
		pen.chars = chars;
		pen.len = len;
		pen.x0 = x0;
		pen.left = left;
		pen.right = right;
		pen.baseline = baseline;
		pen.tab_icons = tab_icons;
		pen.gathered = gathered;
		pen.asked = asked;
		// The characters drawn one at a time: the selected ones
		// [sel_from, sel_to), and the caret's and the brackets' marks.
		int sel_from = INT_MAX, sel_to = INT_MIN;
		if (selection.active) {
			sel_from = line > selection.from_line ? INT_MIN : (line == selection.from_line ? selection.from_column : INT_MAX);
			sel_to = line < selection.to_line ? INT_MAX : (line == selection.to_line ? selection.to_column : INT_MIN);
		}
		// Room for the five entries added below: the caret, and the bracket and its partner for
		// each of the two matches. Another kind of mark needs a larger array.
		int marked[5];
		int mark_count = 0;
		if (line == cursor.line) {
			marked[mark_count++] = cursor.column;
		}
		if (brace_matching) {
			if (open_match.active && open_match.found && line == open_match.line) {
				marked[mark_count++] = open_match.column;
			}
			if (open_match.active && line == cursor.line) {
				marked[mark_count++] = cursor.column;
			}
			if (close_match.active && close_match.found && line == close_match.line) {
				marked[mark_count++] = close_match.column;
			}
			if (close_match.active && line == cursor.line) {
				marked[mark_count++] = cursor.column - 1;
			}
		}
		// The first column from p_from drawn one at a time (INT_MAX: none).
		const auto next_one_at_a_time = [&](int p_from) {
			if (!draw_row_runs) {
				return p_from;
			}
			int at = INT_MAX;
			if (p_from < sel_to && sel_from < sel_to) {
				at = MAX(p_from, sel_from);
			}
			for (int m = 0; m < mark_count; m++) {
				if (marked[m] >= p_from && marked[m] < at) {
					at = marked[m];
				}
			}
			return at;
		};
		// The colours are found a block of characters at a time, for every
		// character of the row: the state runs on to the next row.
		static constexpr int BLOCK = 256;
		const Color *block_colors[BLOCK];
		int one_at = next_one_at_a_time(0);
		// Once a row is clipped, its remaining characters are still walked for their colours when
		// colouring is on, because a region opened off screen goes on in the next row. Without
		// colouring the row ends there.
		for (int block = 0; block < len && !(pen.clipped && !syntax_coloring); block += BLOCK) {
			const int block_end = MIN(len, block + BLOCK);
			_row_colors(colors, block, block_end, block_colors);
			for (int j = block; j < block_end && !pen.clipped;) {
				const int to = MIN(block_end, one_at);
				if (j < to) {
					// Comes back at the end of the run, at a clipped character or at a tab that is
					// drawn as an icon. In the last case j falls through to the code below, which
					// draws the icon.
					j = te_draw_plain(pen, j, to, block_colors + (j - block));
					if (j == to || pen.clipped) {
						continue;
					}
				}
				// Character j alone: selected, marked, or a tab's icon.
				const CharType c = chars[j];
				const Color &color = *block_colors[j - block];
				int &char_x = pen.char_x;
				const int w = adv.cell(c, j + 1 < len ? chars[j + 1] : CharType(0), char_x);
				// Worked out again only after the present stop has been reached, so a tab icon in
				// the middle of a run leaves it as it is.
				if (j >= one_at) {
					one_at = next_one_at_a_time(j + 1);
				}
				if (x0 + char_x < left) {
					char_x += w;
					j++;
					continue;
				}
				if (x0 + char_x + w >= right) {
					pen.clipped = true;
					continue;
				}
				const bool selected = j >= sel_from && j < sel_to;
				if (selected) {
					glyphs.flush();
					vs->canvas_item_add_rect(ci, Rect2(x0 + char_x, y, w, row_h), cache.selection_color);
				}
				Color draw_color = selected ? cache.font_selected_color : color;
				if (brace_matching) {
					const Point2 pen_at(x0 + char_x, baseline);
					const auto underline = [&](bool p_mismatch) {
						// The mark is an underscore drawn at the bracket's own position. A bracket
						// without a partner takes the mismatch colour for both the mark and
						// itself, unless it is selected: selected text keeps its own colour.
						glyphs.add_char(pen_at, '_', 0, selected ? cache.font_selected_color : (p_mismatch ? cache.brace_mismatch_color : color));
						if (p_mismatch && !selected) {
							draw_color = cache.brace_mismatch_color;
						}
					};
					if (open_match.active && open_match.found && line == open_match.line && j == open_match.column) {
						underline(false);
					}
					if (open_match.active && line == cursor.line && j == cursor.column) {
						underline(!open_match.found);
					}
					if (close_match.active && close_match.found && line == close_match.line && j == close_match.column) {
						underline(false);
					}
					if (close_match.active && line == cursor.line && j == cursor.column - 1) {
						underline(!close_match.found);
					}
				}
				if (c > 31) {
					glyphs.add_char(Point2(x0 + char_x, baseline), c, j + 1 < len ? chars[j + 1] : CharType(0), draw_color);
				} else if (c == '\t' && tab_icons) {
					glyphs.flush();
					const int icon_y = y + (row_h - cache.tab_icon->get_height()) / 2;
					cache.tab_icon->draw(ci, Point2(x0 + char_x, icon_y), draw_color);
				}
				if (line == cursor.line && j == cursor.column) {
					glyphs.flush();
					// The caret's place is kept for the completion box and the code hint, which
					// are drawn after the rows and so lie over them.
					cursor_pos = Point2i(x0 + char_x, y);
					vs->canvas_item_add_rect(ci, Rect2(cursor_pos.x, cursor_pos.y, 1, row_h), cache.font_color);
				}
				char_x += w;
				j++;
			}
		}
		// A cursor at the end of its line has no character to be drawn with, so its caret goes
		// where the pen stopped. This also covers empty lines.
		if (!pen.clipped && line == cursor.line && cursor.column >= len) {
			glyphs.flush();
			cursor_pos = Point2i(x0 + pen.char_x, y);
			vs->canvas_item_add_rect(ci, Rect2(cursor_pos.x, cursor_pos.y, 1, row_h), cache.font_color);
		}
	}
	glyphs.flush();

	if (completion_active) {
		_draw_completion(cursor_pos);
	}
	if (!code_hint.empty()) {
		_draw_code_hint(cursor_pos);
	}
}

// Finds the partner of an opening bracket at the cursor (forward) and of a
// closing bracket before it (backward), skipping quoted runs; a run of
// backslashes of odd length escapes the character after it.
void TextEdit::_match_braces(BraceMatch &r_open, BraceMatch &r_close) const {
	static const CharType opening[] = { '[', '{', '(' };
	static const CharType closing[] = { ']', '}', ')' };
	const String &l = text[cursor.line];
	const auto kind = [](const CharType *p_set, CharType c) {
		for (int k = 0; k < 3; k++) {
			if (p_set[k] == c) {
				return k;
			}
		}
		return -1;
	};
	const auto escaped = [](const String &p_line, int p_at) {
		int n = 0;
		for (int i = p_at - 1; i >= 0 && p_line[i] == '\\'; i--) {
			n++;
		}
		// An odd number of backslashes escapes: one before a quote does, two are an escaped
		// backslash followed by a real quote.
		return n % 2 == 1;
	};
	const int ok = cursor.column < l.length() ? kind(opening, l[cursor.column]) : -1;
	if (ok >= 0) {
		r_open.active = true;
		// Counts only brackets of the same kind. From the first bracket of (a(b)c) the depth goes
		// to 2 at column 2, back to 1 at 4 and to 0 at 6, the partner. Brackets of the other kinds
		// are ignored even when they are out of order.
		int depth = 1;
		for (int i = cursor.line, from = cursor.column + 1; i < text.size() && !r_open.found; i++, from = 0) {
			const String &s = text[i];
			for (int j = from; j < s.length(); j++) {
				const CharType c = s[j];
				if (c == '"' || c == '\'') {
					const CharType q = c;
					// Runs to the closing quote on the same line, and the outer loop then steps
					// past it. A quote left open swallows the rest of its line only; the next line
					// starts outside quotes.
					for (j++; j < s.length() && !(s[j] == q && !escaped(s, j)); j++) {
					}
					continue;
				}
				if (c == opening[ok]) {
					depth++;
				} else if (c == closing[ok] && --depth == 0) {
					r_open.found = true;
					r_open.line = i;
					r_open.column = j;
					break;
				}
			}
		}
	}
	const int ck = cursor.column > 0 && cursor.column - 1 < l.length() ? kind(closing, l[cursor.column - 1]) : -1;
	if (ck >= 0) {
		r_close.active = true;
		int depth = 1;
		for (int i = cursor.line; i >= 0 && !r_close.found; i--) {
			const String &s = text[i];
			// On the cursor's line the search starts two columns back, just before the bracket
			// itself, which is at one column back. Lines above are read from their ends.
			for (int j = i == cursor.line ? cursor.column - 2 : s.length() - 1; j >= 0; j--) {
				const CharType c = s[j];
				if ((c == '"' || c == '\'') && !escaped(s, j)) {
					const CharType q = c;
					for (j--; j >= 0 && !(s[j] == q && !escaped(s, j)); j--) {
					}
					continue;
				}
				if (c == closing[ck]) {
					depth++;
				} else if (c == opening[ck] && --depth == 0) {
					r_close.found = true;
					r_close.line = i;
					r_close.column = j;
					break;
				}
			}
		}
	}
}

void TextEdit::_draw_completion(const Point2i &p_cursor_pos) {
	const Ref<Font> &font = cache.font;
	Ref<StyleBox> csb = get_stylebox(te_names.completion.get());
	Ref<StyleBox> csel = get_stylebox(te_names.completion_selected.get());
	const int maxlines = get_constant(te_names.completion_lines.get());
	const int cmax = control_float_to_int(get_constant(te_names.completion_max_width.get()) * te_advance(font, 'x'));
	int scrollw = get_constant(te_names.completion_scroll_width.get());
	const Color scrollc = get_color(te_names.completion_scroll_color.get());
	const int row_h = get_row_height();
	const int count = completion_options.size();
	const int lines = MIN(count, maxlines);
	if (lines <= 0) {
		return;
	}
	const int h = lines * row_h;
	const int typed_w = control_float_to_int(font->get_string_size(completion_typed).width);

	int w = 0;
	// Measuring a long list at each draw would be slow, so past 49 options the box takes the full
	// width without looking at them.
	if (count > 49) {
		w = cmax;
	} else {
		for (int i = 0; i < count; i++) {
			const int ow = control_float_to_int(font->get_string_size(completion_options[i]).width);
			w = MAX(w, ow < cmax ? ow : cmax);
		}
	}
	const Size2 cmin = te_min_size(csb);
	const Point2 cofs = csb.is_valid() ? csb->get_offset() : Point2();
	const int th = control_float_to_int(h + cmin.height);
	int y;
	// The box goes below the cursor's row, or above it when it would pass the control's bottom
	// edge: in a control 300 high, with the cursor at 200, rows of 18 and a box of 90, 308 is too
	// much and the box starts at 110.
	if (p_cursor_pos.y + row_h + th > get_size().height) {
		y = control_float_to_int(p_cursor_pos.y - th);
	} else {
		y = control_float_to_int(p_cursor_pos.y + cofs.y + row_h);
	}
	int x;
	if (p_cursor_pos.x - typed_w + w + scrollw > get_size().width) {
		x = control_float_to_int(get_size().width - w - scrollw);
	} else {
		// Moved left by the width of what is typed, so that the typed part of each option stands
		// right under the typed text.
		x = control_float_to_int(p_cursor_pos.x - typed_w);
	}
	// In the control's coordinates. _mouse_button and get_cursor_shape test the pointer against
	// it, so it must be stored even when the box has no style.
	completion_rect = Rect2(x, y, w + 2, h);
	if (count <= maxlines) {
		scrollw = 0;
	}
	if (csb.is_valid()) {
		const Point2 cofs_i(control_float_to_int(cofs.x), control_float_to_int(cofs.y));
		const Size2 cmin_i(control_float_to_int(cmin.width), control_float_to_int(cmin.height));
		draw_style_box(csb, Rect2(completion_rect.pos - cofs_i, completion_rect.size + cmin_i + Size2(scrollw, 0)));
	}
	// Keeps the chosen option near the middle. Of 20 options with 7 shown, index 10 gives 10 - 3 =
	// 7 as the first, index 1 gives -2 and becomes 0, and index 19 gives 16 and is held at 13, so
	// the last row is filled.
	int first = completion_index - lines / 2;
	first = first < 0 ? 0 : MIN(first, count - lines);
	if (csel.is_valid()) {
		draw_style_box(csel, Rect2(completion_rect.pos.x, completion_rect.pos.y + (completion_index - first) * row_h, completion_rect.size.x, row_h));
	}
	Color existing = get_color(te_names.completion_existing.get());
	existing.a = 0.2;
	draw_rect(Rect2(completion_rect.pos, Size2(typed_w, completion_rect.size.height)), existing);

	for (int i = 0; i < lines; i++) {
		const int l = first + i;
		if (l < 0 || l >= count) {
			PRINT_ERROR("Condition ' l < 0 || l>= completion_options.size() ' is true. Continuing..:");
			continue;
		}
		Color c = cache.font_color;
		for (int r = 0; r < color_regions.size(); r++) {
			// An option that begins with a region's opening key, such as a quoted string, takes
			// that region's colour. If several match, the last one added wins.
			if (completion_options[l].begins_with(color_regions[r].begin_key)) {
				c = color_regions[r].color;
			}
		}
		draw_string(font, Point2(completion_rect.pos.x, completion_rect.pos.y + i * row_h + font->get_ascent()), completion_options[l], c, control_float_to_int(completion_rect.size.x));
	}
	if (scrollw) {
		const float rh = completion_rect.size.height;
		draw_rect(Rect2(completion_rect.pos.x + completion_rect.size.x, completion_rect.pos.y + rh * first / count, scrollw, rh * maxlines / count), scrollc);
	}
	// A click is turned into an option by adding its row to this.
	completion_first_shown = first;
}

void TextEdit::_draw_code_hint(const Point2i &p_cursor_pos) {
	Ref<StyleBox> sb = get_stylebox(te_names.panel.get(), te_names.TooltipPanel.get());
	const Ref<Font> &font = cache.font;
	const Color color = get_color(te_names.font_color.get(), te_names.TooltipLabel.get());
	const Vector<String> lines = code_hint.split("\n");
	const int n = lines.size();
	const String marker = String::chr(0xFFFF);
	const auto width = [&](const String &p_s) { return control_float_to_int(font->get_string_size(p_s).width); };

	int max_w = 0;
	for (int i = 0; i < n; i++) {
		max_w = MAX(max_w, width(lines[i].replace(marker, "")));
	}
	const int spacing = (n - 1) * cache.line_spacing;
	const int first_marker = n > 0 ? lines[0].find(marker) : -1;
	const int offset = first_marker >= 0 ? width(lines[0].substr(0, first_marker)) : 0;
	const Size2 size(max_w, n * font->get_height() + spacing);
	const Size2 minsize = size + te_min_size(sb);
	// -65535 means that the hint has not been placed yet; set_code_hint stores it. The first draw
	// puts the marked part under the cursor, and the hint then stays there while arguments are
	// typed instead of following the cursor.
	if (code_hint_x == -65535) {
		code_hint_x = control_float_to_int(p_cursor_pos.x - offset);
	}
	const Point2 hint_ofs(code_hint_x, p_cursor_pos.y - minsize.y);
	if (sb.is_valid()) {
		draw_style_box(sb, Rect2(hint_ofs, minsize));
	}
	const Point2 sb_ofs = sb.is_valid() ? sb->get_offset() : Point2();
	for (int i = 0; i < n; i++) {
		const String &l = lines[i];
		const int s_i = i * cache.line_spacing;
		const int first = l.find(marker);
		const int last = l.rfind(marker);
		int begin = 0, end = 0;
		// The part between the first and the last marker is underlined. Widths are taken without
		// the markers: for f(|a|, b), with | as the marker, the line runs from the width of "f("
		// to that of "f(a".
		if (first >= 0) {
			begin = width(l.substr(0, first));
			end = width(l.substr(0, last).replace(marker, ""));
		}
		draw_string(font, hint_ofs + sb_ofs + Vector2(0, font->get_height() * i + font->get_ascent() + s_i), l.replace(marker, ""), color);
		if (end > 0) {
			const Vector2 b = hint_ofs + sb_ofs + Vector2(begin, font->get_height() * i + font->get_height() + s_i - 1);
			draw_line(b, b + Vector2(end - begin, 0), color, 1);
		}
	}
}

// ---------------------------------------------------------------------------
// [SECTION] input
// ---------------------------------------------------------------------------

int TextEdit::get_column_x_offset(int p_column, const String &p_line) const {
	const int len = p_line.length();
	// Only the characters before the column are measured, so a small column does not pay for
	// filling the table. A column past the end gives the x of the line's end.
	const Advances adv(cache.font, tab_size, MIN(p_column, len));
	const CharType *s = p_line.ptr();
	int x = 0;
	for (int i = 0; i < p_column && i < len; i++) {
		x += adv.cell(s[i], i + 1 < len ? s[i + 1] : CharType(0), x);
	}
	return x;
}

int TextEdit::get_char_pos_for(int p_px, const String &p_line) const {
	const int len = p_line.length();
	const Advances adv(cache.font, tab_size, len);
	const CharType *s = p_line.ptr();
	int x = 0;
	for (int i = 0; i < len; i++) {
		const int w = adv.cell(s[i], i + 1 < len ? s[i + 1] : CharType(0), x);
		// The inverse of get_column_x_offset, with the border at the middle of each cell: for a
		// cell 10 wide starting at 20, pixel 24 gives its own column and 25 the next. Pixels past
		// the text give the line's length.
		if (p_px < x + w / 2) {
			return i;
		}
		x += w;
	}
	return len;
}

void TextEdit::cursor_set_line(int p_line) {
	// Stops a call that arrives while another is still placing the cursor.
	if (setting_line) {
		return;
	}
	setting_line = true;
	p_line = CLAMP(p_line, 0, text.size() - 1);
	cursor.line = p_line;
	// The column comes from the remembered x, not from the old column, so moving down through a
	// short line and on to a long one returns to the same place. A caller that wants a given
	// column sets it after the line.
	cursor.column = get_char_pos_for(cursor.wanted_x, text[cursor.line]);
	adjust_viewport_to_cursor();
	setting_line = false;
	_cursor_change_notice();
}

void TextEdit::cursor_set_column(int p_column) {
	p_column = MAX(p_column, 0);
	cursor.column = MIN(p_column, text[cursor.line].length());
	// A column chosen outright becomes the place that later moves up and down aim for.
	cursor.wanted_x = get_column_x_offset(cursor.column, text[cursor.line]);
	adjust_viewport_to_cursor();
	_cursor_change_notice();
}

bool TextEdit::_get_mouse_pos(const Point2i &p_mouse, int &r_row, int &r_col) const {
	int row = (p_mouse.y - control_float_to_int(te_margin(cache.style_normal, MARGIN_TOP))) / get_row_height();
	// Integer division rounds toward 0, so a point 5 pixels above the first row would otherwise
	// count as row 0.
	if (p_mouse.y - te_margin(cache.style_normal, MARGIN_TOP) < 0) {
		row = -1; // above the first row, also within a row's height of it
	}
	if (row < 0 || row >= get_visible_rows()) {
		return false;
	}
	row += cursor.line_offset;
	// Below the last line but still inside the view, the answer is the end of the text, so a click
	// in the empty part puts the cursor there.
	if (row >= text.size()) {
		r_row = text.size() - 1;
		r_col = text[r_row].length();
		return true;
	}
	const int px = control_float_to_int(p_mouse.x - cache.line_number_w - te_margin(cache.style_normal, MARGIN_LEFT)) + cursor.x_offset;
	r_row = row;
	r_col = get_char_pos_for(px, text[row]);
	return true;
}

void TextEdit::_mouse_button(const InputEventMouseButton &p_mb) {
	const Point2i pos(p_mb.x, p_mb.y);
	if (completion_active && completion_rect.has_point(Point2(pos.x, pos.y))) {
		if (!p_mb.pressed) {
			return;
		}
		if (p_mb.button_index == BUTTON_WHEEL_UP && completion_index > 0) {
			completion_index--;
		} else if (p_mb.button_index == BUTTON_WHEEL_DOWN && completion_index < completion_options.size() - 1) {
			completion_index++;
		} else if (p_mb.button_index == BUTTON_LEFT) {
			// With option 7 shown first, rows of 18 and a click 40 pixels down, 40 / 18 is 2 and
			// option 9 is chosen. The clamp covers the pixels past the last row.
			completion_index = CLAMP(completion_first_shown + int(pos.y - completion_rect.pos.y) / get_row_height(), 0, completion_options.size() - 1);
		} else {
			return;
		}
		completion_current = completion_options[completion_index];
		update();
		if (p_mb.button_index == BUTTON_LEFT && p_mb.doubleclick) {
			_confirm_completion();
		}
		return;
	}
	// Reached by any button event outside the box, releases and the wheel included: each closes
	// the box and the hint.
	_cancel_completion();
	_cancel_code_hint();

	if (p_mb.pressed) {
		if (p_mb.button_index == BUTTON_WHEEL_UP) {
			v_scroll->set_val(v_scroll->get_val() - 3);
		} else if (p_mb.button_index == BUTTON_WHEEL_DOWN) {
			v_scroll->set_val(v_scroll->get_val() + 3);
		} else if (p_mb.button_index == BUTTON_LEFT) {
			int row, col;
			if (!_get_mouse_pos(pos, row, col)) {
				return;
			}
			// Kept because the cursor moves next: a Shift click selects from here, and the
			// triple-click test compares the line.
			const int prev_line = cursor.line, prev_col = cursor.column;
			cursor_set_line(row);
			cursor_set_column(col);
			if (p_mb.mod.shift && (cursor.column != prev_col || cursor.line != prev_line)) {
				if (!selection.active) {
					selection.active = true;
					selection.mode = SELECTION_MODE_POINTER;
					selection.from_column = prev_col;
					selection.from_line = prev_line;
					selection.to_column = cursor.column;
					selection.to_line = cursor.line;
					if (selection.from_line > selection.to_line || (selection.from_line == selection.to_line && selection.from_column > selection.to_column)) {
						SWAP(selection.from_column, selection.to_column);
						SWAP(selection.from_line, selection.to_line);
						selection.anchor_at_start = false;
					} else {
						selection.anchor_at_start = true;
					}
					selection.anchor_line = prev_line;
					selection.anchor_column = prev_col;
				} else {
					// A Shift click outside the selection extends the nearer end. Inside it, the
					// end opposite the anchor moves: with the anchor at the start the selection is
					// cut off at the click, otherwise it begins there.
					const bool before_start = cursor.line < selection.from_line || (cursor.line == selection.from_line && cursor.column <= selection.from_column);
					const bool after_end = cursor.line > selection.to_line || (cursor.line == selection.to_line && cursor.column >= selection.to_column);
					if (before_start) {
						selection.from_column = cursor.column;
						selection.from_line = cursor.line;
					} else if (after_end || selection.anchor_at_start) {
						selection.to_column = cursor.column;
						selection.to_line = cursor.line;
					} else {
						selection.from_column = cursor.column;
						selection.from_line = cursor.line;
					}
					if (selection.from_line == selection.to_line && selection.to_column < selection.from_column) {
						SWAP(selection.from_column, selection.to_column);
					}
				}
				update();
			} else {
				selection.anchor_line = row;
				selection.anchor_column = col;
				selection.active = false;
				// A plain click fixes the anchor and turns on the mode in which _input_event lets
				// a drag select from that anchor.
				selection.mode = SELECTION_MODE_POINTER;
			}

			if (!p_mb.doubleclick) {
				const uint64_t now = OS::get_singleton()->get_ticks_msec();
				// A further press on the same line within 600 ms of a double click selects the
				// whole line. Zeroing the time keeps the press after that from counting as another
				// one.
				if (now - last_double_click_msec < 600 && cursor.line == prev_line) {
					select(cursor.line, 0, cursor.line, text[cursor.line].length());
					last_double_click_msec = 0;
				}
			} else {
				const String &s = text[cursor.line];
				if (s.length()) {
					const int c = CLAMP(cursor.column, 0, s.length());
					if (c == s.length() || s[c] > 32) {
						// The selection grows both ways over characters of the same class, symbols
						// or not, and stops at blanks. A double click on the a of foo(bar) selects
						// columns 4 to 7, the word bar. At the line's end there is no character,
						// and the text to the left is taken as non-symbols.
						const bool symbol = c < s.length() && _is_symbol(s[c]);
						int beg = c, end = c;
						while (beg > 0 && s[beg - 1] > 32 && _is_symbol(s[beg - 1]) == symbol) {
							beg--;
						}
						while (end < s.length() && s[end] > 32 && _is_symbol(s[end]) == symbol) {
							end++;
						}
						if (end > beg) {
							select(cursor.line, beg, cursor.line, end);
						}
					}
					last_double_click_msec = OS::get_singleton()->get_ticks_msec();
				}
			}
			update();
		}
	} else {
		selection.mode = SELECTION_MODE_NONE;
		// Runs the handler that shows the virtual keyboard, for platforms that have one, also when
		// the control already had the focus.
		notification(NOTIFICATION_FOCUS_ENTER);
	}
}

void TextEdit::_type_char(CharType p_char) {
	if (p_char < 32 || readonly) {
		return;
	}
	if (!code_hint.empty() && p_char == ')') {
		_cancel_code_hint();
	}
	if (auto_brace_completion && _is_pair_symbol(p_char)) {
		_consume_pair_symbol(p_char);
	} else {
		_insert_text_at_cursor(String::chr(p_char));
	}
}

void TextEdit::_remove_selection_for_typing() {
	selection.active = false;
	update();
	// The selection's fields stay readable after active is cleared; only the flag decides whether
	// they mean anything.
	_remove_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
	cursor_set_line(selection.from_line);
	cursor_set_column(selection.from_column);
	update();
}

void TextEdit::_shift_tab_selection(bool p_unindent) {
	const String old = _base_get_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
	String changed;
	if (!p_unindent) {
		// The tab goes in at the selection's own start, not at the start of its first line, and
		// after each LF within it: "a" and "b" on two lines become a tab and "a", a tab and "b".
		// Unindenting takes one tab or space off each piece.
		changed = "\t" + old.replace("\n", "\n\t");
	} else {
		const Vector<String> lines = old.split("\n");
		for (int i = 0; i < lines.size(); i++) {
			String l = lines[i];
			if (l.length() && (l[0] == '\t' || l[0] == ' ')) {
				l = l.substr(1, l.length() - 1);
			}
			changed += (i ? "\n" : "") + l;
		}
	}
	// Nothing to take off: leaving now avoids an undo step and a change notice for an edit without
	// effect.
	if (changed == old) {
		return;
	}
	const int from_line = selection.from_line, from_column = selection.from_column;
	cursor_set_line(from_line);
	cursor_set_column(from_column);
	// The removal and the insertion form one group, so a single undo restores the old indentation.
	// The changed text is selected again afterwards, ready for another Tab.
	_begin_compex_operation();
	_remove_text(from_line, from_column, selection.to_line, selection.to_column);
	_insert_text_at_cursor(changed);
	_end_compex_operation();
	select(from_line, from_column, cursor.line, cursor.column);
}

void TextEdit::_key_input(const InputEventKey &p_key) {
	const bool shift = p_key.mod.shift, alt = p_key.mod.alt, ctrl = p_key.mod.control, meta = p_key.mod.meta;
	uint32_t scancode = p_key.scancode;
	const CharType unicode = CharType(p_key.unicode);

	// 1. The completion box takes its keys.
	if (completion_active) {
		if (readonly) {
			return;
		}
		if (!ctrl && !meta) {
			bool consumed = false;
			if (!alt) {
				const int count = completion_options.size();
				// The option to move to, or -1. Keys that move within the list only set it, and
				// the common code below does the rest.
				int to = -1;
				consumed = true;
				switch (scancode) {
					case KEY_TAB:
					case KEY_RETURN:
						_confirm_completion();
						accept_event();
						return;
					case KEY_BACKSPACE:
						backspace_at_cursor();
						_update_completion_candidates();
						accept_event();
						return;
					case KEY_UP: to = MAX(completion_index - 1, 0); break;
					case KEY_DOWN: to = MIN(completion_index + 1, count - 1); break;
					case KEY_PAGEUP: to = MAX(completion_index - get_constant(te_names.completion_lines.get()), 0); break;
					case KEY_PAGEDOWN: to = MIN(completion_index + get_constant(te_names.completion_lines.get()), count - 1); break;
					case KEY_HOME:
						if (completion_index > 0) {
							to = 0;
						} else {
							// Home on the first option, like End on the last, has nothing to do in
							// the box. Left unconsumed, it closes the box and goes on to move the
							// cursor.
							consumed = false;
						}
						break;
					case KEY_END:
						if (completion_index < count - 1) {
							to = count - 1;
						} else {
							consumed = false;
						}
						break;
					case KEY_SHIFT: accept_event(); return;
					default: consumed = false; break;
				}
				if (consumed) {
					if (to >= 0 && to < count) {
						completion_index = to;
						completion_current = completion_options[to];
						update();
					}
					accept_event();
					return;
				}
			}
			if (unicode > 32) {
				const String &l = text[cursor.line];
				// Typing the character that already follows steps over it instead of doubling it.
				// In each case the options are filtered again by the longer typed text, which can
				// close the box.
				if (cursor.column < l.length() && l[cursor.column] == unicode) {
					cursor_set_column(cursor.column + 1);
				} else if (auto_brace_completion && _is_pair_symbol(unicode)) {
					_consume_pair_symbol(unicode);
				} else {
					_insert_text_at_cursor(String::chr(unicode));
				}
				_update_completion_candidates();
				accept_event();
				return;
			}
		}
		// A key the box has no use for closes it and then does its ordinary work below.
		_cancel_completion();
	}

	// 2. Insert remaps.
	if (scancode == KEY_INSERT && ctrl && !shift && !alt && !meta) {
		scancode = KEY_C;
	} else if (scancode == KEY_INSERT && shift && !ctrl && !alt && !meta) {
		scancode = KEY_V;
		if (!selection.active) {
			if (!readonly) {
				paste();
			}
			accept_event();
			return;
		}
	}
	const bool ctrl_copy = scancode == KEY_C && ctrl && !shift && !alt;

	// 3. With a selection.
	if (selection.active) {
		// Read-only text is still copied.
		if (readonly && !ctrl_copy) {
			return;
		}
		if (!readonly) {
			switch (scancode) {
				case KEY_BACKSPACE:
				case KEY_DELETE:
					_remove_selection_for_typing();
					accept_event();
					return;
				case KEY_TAB:
					_shift_tab_selection(shift);
					accept_event();
					return;
				case KEY_C:
				case KEY_X:
					if (!(ctrl && !shift) || alt) {
						_remove_selection_for_typing();
					}
					break;
				case KEY_LEFT:
				case KEY_UP:
				case KEY_RIGHT:
				case KEY_DOWN:
					// With Alt these do not move the cursor (step 4 ignores them
					// or types), so the selection stays.
					if (alt) {
						break;
					}
					[[fallthrough]];
				case KEY_HOME:
				case KEY_END:
				case KEY_PAGEUP:
				case KEY_PAGEDOWN:
					// A cursor move without Shift drops the selection whatever
					// else is held: Ctrl+End after Ctrl+A must not leave the
					// whole text selected for the next letter to replace.
					if (!shift) {
						selection.active = false;
						selection.mode = SELECTION_MODE_NONE;
						update();
					}
					break;
				default:
					if (unicode >= 32 && !ctrl && !alt && !meta) {
						// A quote or an opening bracket leaves the selection in place, because
						// _consume_pair_symbol will put the pair around it. Any other character
						// replaces the selection: it is removed here and the character is typed in
						// step 4.
						const bool keep = auto_brace_completion && (unicode == '"' || unicode == '\'' || _is_pair_left_symbol(unicode));
						if (!keep) {
							_remove_selection_for_typing();
						}
					}
					break;
			}
		}
	}

	// 4. The key table.
	selection.shift_applied = false;
	bool consumed = true;
	// The anchor has to be taken before the cursor moves and the selection made after it, so the
	// cursor keys below wrap their moves in these two.
	const auto shift_pre = [&]() {
		if (shift) {
			_pre_shift_selection();
		}
	};
	const auto shift_post = [&]() {
		if (shift) {
			_post_shift_selection();
		}
	};
	const auto typing = [&]() {
		if (unicode < 32 || readonly) {
			consumed = false;
			return;
		}
		_type_char(unicode);
	};
	const auto is_letter_key = [&](uint32_t p_key) { return p_key == KEY_A || p_key == KEY_C || p_key == KEY_U || p_key == KEY_V || p_key == KEY_X || p_key == KEY_Z; };

	switch (scancode) {
		case KEY_SPACE:
			if (ctrl) {
				if (completion_enabled) {
					query_code_comple();
				} else {
					consumed = false;
				}
			} else {
				typing();
			}
			break;
		case KEY_ESCAPE:
			if (!code_hint.empty()) {
				_cancel_code_hint();
			}
			break;
		case KEY_TAB:
			if (readonly || selection.active) {
				break;
			}
			if (!shift) {
				// Tab inserts a tab character. With Shift it goes back one, but only when a tab
				// stands right before the cursor.
				_insert_text_at_cursor("\t");
			} else if (cursor.column > 0 && text[cursor.line][cursor.column - 1] == '\t') {
				backspace_at_cursor();
			}
			break;
		case KEY_BACKSPACE:
			backspace_at_cursor(); // refuses read-only text itself
			break;
		case KEY_RETURN:
		case KEY_ENTER: {
			if (readonly) {
				break;
			}
			String ins = "\n";
			const String &l = text[cursor.line];
			// The new line starts with as many tabs as the present one, spaces not included. The
			// string is complete before the insertion, which changes the line being read.
			for (int i = 0; i < l.length() && l[i] == '\t'; i++) {
				ins += "\t";
			}
			_insert_text_at_cursor(ins);
			// Closes the undo step, so each entered line can be undone by itself.
			_push_current_op();
		} break;
		case KEY_DELETE: {
			if (readonly) {
				break;
			}
			const int last = text.size() - 1;
			if (cursor.line == last && cursor.column >= text[last].length()) {
				break;
			}
			int next_line = cursor.line, next_column = cursor.column + 1;
			// At a line's end the character to delete is the line break: the removal reaches to
			// column 0 of the next line and joins the two. The test above has already ruled out
			// the end of the text.
			if (cursor.column >= text[cursor.line].length()) {
				next_line++;
				next_column = 0;
			}
			_remove_text(cursor.line, cursor.column, next_line, next_column);
			update();
		} break;
		case KEY_HOME: {
			shift_pre();
			const String &l = text[cursor.line];
			int first = 0;
			while (first < l.length() && (l[first] == ' ' || l[first] == '\t')) {
				first++;
			}
			// Switches between the first character that is not a blank and column 0: on a line
			// with one leading tab, Home goes from column 3 to 1, and pressed again to 0.
			cursor_set_column(cursor.column == first ? 0 : first);
			if (ctrl) {
				cursor_set_line(0);
			}
			shift_post();
			_cancel_completion();
			_cancel_code_hint();
		} break;
		case KEY_END:
			shift_pre();
			if (ctrl) {
				cursor_set_line(text.size() - 1);
			}
			// Set after the line, since with Ctrl it is the last line's length that counts.
			cursor_set_column(text[cursor.line].length());
			shift_post();
			_cancel_completion();
			_cancel_code_hint();
			break;
		case KEY_LEFT:
		case KEY_RIGHT: {
			shift_pre();
			if (alt) {
				consumed = false; // typing of a character below 32
				break;
			}
			const String &l = text[cursor.line];
			if (scancode == KEY_LEFT) {
				if (ctrl) {
					int c = cursor.column;
					// Skips what is not a word, then the word itself: from the end of a line
					// holding foo, two spaces and bar, the cursor goes from 8 to 5 and then to 0.
					// It stays on its line, while a plain Left at column 0 goes to the end of the
					// line above.
					while (c > 0 && !_is_word_char(l[c - 1])) {
						c--;
					}
					while (c > 0 && _is_word_char(l[c - 1])) {
						c--;
					}
					cursor_set_column(c);
				} else if (cursor.column == 0) {
					if (cursor.line > 0) {
						cursor_set_line(cursor.line - 1);
						cursor_set_column(text[cursor.line].length());
					}
				} else {
					cursor_set_column(cursor.column - 1);
				}
			} else {
				if (ctrl) {
					int c = cursor.column;
					while (c < l.length() && !_is_word_char(l[c])) {
						c++;
					}
					while (c < l.length() && _is_word_char(l[c])) {
						c++;
					}
					cursor_set_column(c);
				} else if (cursor.column >= l.length()) {
					if (cursor.line < text.size() - 1) {
						cursor_set_line(cursor.line + 1);
						cursor_set_column(0);
					}
				} else {
					cursor_set_column(cursor.column + 1);
				}
			}
			shift_post();
		} break;
		case KEY_UP:
		case KEY_DOWN:
			if (alt) {
				if (ctrl) {
					consumed = false;
				} else {
					typing();
				}
				break;
			}
			shift_pre();
			// cursor_set_line clamps, so moving past the first or last line needs no test here.
			cursor_set_line(cursor.line + (scancode == KEY_UP ? -1 : 1));
			shift_post();
			_cancel_code_hint();
			update();
			break;
		case KEY_PAGEUP:
		case KEY_PAGEDOWN:
			shift_pre();
			cursor_set_line(cursor.line + (scancode == KEY_PAGEUP ? -1 : 1) * get_visible_rows());
			shift_post();
			_cancel_completion();
			_cancel_code_hint();
			break;
		default:
			if (is_letter_key(scancode)) {
				if (!ctrl) {
					typing();
					break;
				}
				if (scancode == KEY_Z) {
					// Read-only text is not changed by undo or redo.
					if (!readonly) {
						if (shift) {
							redo();
						} else {
							undo();
						}
					}
					break;
				}
				if (scancode == KEY_U) {
					if (shift) {
						consumed = false;
						break;
					}
					if (!readonly) {
						const int from = selection.active ? selection.from_line : cursor.line;
						const int to = selection.active ? selection.to_line : cursor.line;
						// Takes a leading # off each selected line, or off the cursor's line. Only
						// characters within lines go, so the line numbers from..to stay right
						// during the loop.
						for (int i = from; i <= to; i++) {
							if (text[i].length() && text[i][0] == '#') {
								_remove_text(i, 0, i, 1);
							}
						}
						update();
					}
					break;
				}
				if (shift || alt) {
					consumed = false;
					break;
				}
				if (scancode == KEY_A) {
					select_all();
				} else if (scancode == KEY_C) {
					if (selection.active) {
						OS::get_singleton()->set_clipboard(get_selection_text());
						clipboard_whole_line = false;
					} else {
						OS::get_singleton()->set_clipboard(text[cursor.line]);
						clipboard_whole_line = true;
					}
				} else if (scancode == KEY_X) {
					if (readonly) {
						break; // nothing of read-only text is removed
					}
					if (selection.active) {
						OS::get_singleton()->set_clipboard(get_selection_text());
						cursor_set_line(selection.from_line);
						cursor_set_column(selection.from_column);
						_remove_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
						selection.active = false;
						selection.mode = SELECTION_MODE_NONE;
						clipboard_whole_line = false;
					} else {
						OS::get_singleton()->set_clipboard(text[cursor.line]);
						cursor_set_column(0);
						_remove_text(cursor.line, 0, cursor.line, text[cursor.line].length());
						backspace_at_cursor();
						update();
						cursor_set_line(cursor.line + 1);
						clipboard_whole_line = true;
					}
				} else if (scancode == KEY_V) {
					if (readonly) {
						break;
					}
					String clip = OS::get_singleton()->get_clipboard();
					if (selection.active) {
						selection.active = false;
						_remove_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
						cursor_set_line(selection.from_line);
						cursor_set_column(selection.from_column);
					} else if (clipboard_whole_line) {
						// A line copied without a selection comes back as a line: inserted at
						// column 0 with an LF, it pushes the cursor's line down instead of
						// splitting it.
						cursor_set_column(0);
						clip += "\n";
					}
					_insert_text_at_cursor(clip);
					update();
				}
				break;
			}
			if (ctrl) {
				// Ctrl with a key that has no entry here is left unaccepted, and no character is
				// typed for it.
				consumed = false;
			} else {
				typing();
			}
			break;
	}

	if (consumed) {
		accept_event();
	}
	// Only a Shift move keeps the mode. Anything else ends the chain, so the next one takes a new
	// anchor.
	if (!consumed || !selection.shift_applied) {
		selection.mode = SELECTION_MODE_NONE;
	}
}

void TextEdit::_input_event(InputEvent p_event) {
	switch (p_event.type) {
		case InputEvent::MOUSE_BUTTON:
			_mouse_button(p_event.mouse_button);
			break;
		case InputEvent::MOUSE_MOTION: {
			const InputEventMouseMotion &mm = p_event.mouse_motion;
			// The mode is set by the press in the text and cleared by the release, so moving with
			// the button held after a press elsewhere selects nothing.
			if ((mm.button_mask & BUTTON_MASK_LEFT) && selection.mode == SELECTION_MODE_POINTER) {
				int row, col;
				if (_get_mouse_pos(Point2i(mm.x, mm.y), row, col)) {
					select(selection.anchor_line, selection.anchor_column, row, col);
					cursor_set_line(row);
					cursor_set_column(col);
					update();
				}
			}
		} break;
		case InputEvent::KEY:
			if (p_event.key.pressed) {
				_key_input(p_event.key);
			}
			break;
	}
}

// ---------------------------------------------------------------------------
// [SECTION] completion, hint and tooltip
// ---------------------------------------------------------------------------

void TextEdit::set_completion(bool p_enabled, const Vector<String> &p_prefixes) {
	completion_prefixes.clear();
	completion_enabled = p_enabled;
	for (int i = 0; i < p_prefixes.size(); i++) {
		completion_prefixes.insert(p_prefixes[i]);
	}
}

void TextEdit::query_code_comple() {
	const String &l = text[cursor.line];
	const int ofs = MIN(cursor.column, l.length());
	if (ofs < 0) {
		return;
	}
	bool in_quote = false;
	for (int i = 0; i < ofs; i++) {
		if (l[i] == '"' || l[i] == '\'') {
			in_quote = !in_quote;
		}
	}
	// Asks for options inside quotes, after a character that can belong to a word, or after one of
	// the registered prefixes. The signal carries no data: the options are handed over through
	// code_complete.
	if (ofs > 0 && (in_quote || _is_completable(l[ofs - 1]) || completion_prefixes.has(String::chr(l[ofs - 1])))) {
		emit_signal(te_names.request_completion.get());
	}
}

void TextEdit::code_complete(const Vector<String> &p_strings) {
	completion_candidates = p_strings;
	completion_active = true;
	// Emptied so that no earlier choice influences the new list: the first matching option is
	// chosen.
	completion_current = "";
	completion_index = 0;
	_update_completion_candidates();
}

void TextEdit::_update_completion_candidates() {
	const String &l = text[cursor.line];
	const int cofs = CLAMP(cursor.column, 0, l.length());

	bool in_quote = false;
	int first_quote = -1;
	// Walking left from the cursor, an odd number of quotes means that it is inside a string.
	// first_quote is the nearest one, so for a = "fo the typed text is "fo, opening quote
	// included, and an option has to begin with the quote to match.
	for (int c = cofs - 1; c >= 0; c--) {
		if (l[c] == '"' || l[c] == '\'') {
			in_quote = !in_quote;
			if (first_quote == -1) {
				first_quote = c;
			}
		}
	}
	const bool close = cofs == 0 || (first_quote == cofs - 1 && !in_quote);

	String typed;
	bool after_keyword = false;
	if (in_quote) {
		typed = l.substr(first_quote, cofs - first_quote);
	} else if (cofs > 0) {
		if (l[cofs - 1] == ' ') {
			int c = cofs - 1;
			while (c >= 0 && l[c] == ' ') {
				c--;
			}
			const int end = c + 1;
			while (c >= 0 && l[c] > 32 && _is_completable(l[c])) {
				c--;
			}
			// After a space, the word before it is looked up among the keywords: behind a keyword
			// the box may stay open with nothing typed, and it then offers all the candidates.
			after_keyword = keyword_colors.has(l.substr(c + 1, end - c - 1));
		} else {
			for (int c = cofs - 1; c >= 0; c--) {
				const CharType ch = l[c];
				if (ch <= 32 || !_is_completable(ch)) {
					break;
				}
				typed = String::chr(ch) + typed;
				if (ch == '"' || ch == '\'') {
					break;
				}
			}
		}
	}
	update();

	if (close) {
		_cancel_completion();
		return;
	}
	if (!after_keyword && typed.empty()) {
		// With nothing typed and no keyword before, the box stays only right after a registered
		// prefix character.
		if (cofs == 0 || !completion_prefixes.has(String::chr(l[cofs - 1]))) {
			_cancel_completion();
			return;
		}
	}

	completion_options.clear();
	completion_index = 0;
	completion_typed = typed;
	int best = 0;
	for (int i = 0; i < completion_candidates.size(); i++) {
		const String &cand = completion_candidates[i];
		if (!cand.begins_with(typed)) {
			continue;
		}
		completion_options.push_back(cand);
		const int m = MIN(completion_current.length(), cand.length());
		if (best > m) {
			continue;
		}
		int j = 0;
		// Keeps the highlight on what was chosen before the list was filtered again: the option
		// sharing the longest beginning with completion_current wins. With get_node chosen and
		// get_name and get_node left, the lengths are 5 and 8, so the second is picked. Without a
		// common beginning it is the first.
		while (j < m && completion_current[j] == cand[j]) {
			j++;
		}
		if (j > best) {
			best = j;
			completion_index = completion_options.size() - 1;
		}
	}
	if (completion_options.empty()) {
		_cancel_completion();
		return;
	}
	completion_current = completion_options[completion_index];
	// The only option left is already typed in full, so there is nothing to complete.
	if (completion_options.size() == 1 && completion_options[0] == typed) {
		_cancel_completion();
	}
	completion_enabled = true;
}

void TextEdit::_confirm_completion() {
	// Only the part not typed yet is inserted: for "pri" and the option "print(" it is "nt(".
	const String rest = completion_current.substr(completion_typed.length(), completion_current.length() - completion_typed.length());
	const String &l = text[cursor.line];
	// When the text after the cursor already reads like the rest, the cursor just steps over it
	// and nothing is inserted twice.
	if (cursor.column + rest.length() <= l.length() && l.substr(cursor.column, rest.length()) == rest) {
		cursor_set_column(cursor.column + rest.length());
	} else {
		insert_text_at_cursor(rest);
		if (rest.ends_with("(") && auto_brace_completion) {
			insert_text_at_cursor(")");
			// Puts the cursor back between the two brackets, so that the arguments can be typed.
			cursor.column--;
		}
	}
	_cancel_completion();
	update();
}

void TextEdit::_cancel_completion() {
	if (!completion_active) {
		return;
	}
	completion_active = false;
	update();
}

void TextEdit::set_code_hint(const String &p_hint) {
	code_hint = p_hint;
	code_hint_x = -65535;
	update();
}

void TextEdit::_cancel_code_hint() {
	code_hint = "";
	update();
}

void TextEdit::set_tooltip_request_func(Object *p_obj, const StringName &p_function, const Variant &p_udata) {
	// Kept as an instance ID rather than a pointer: the object may be freed while it is
	// registered, and get_tooltip looks it up each time and falls back to the ordinary tooltip
	// when it is gone.
	tooltip_target = p_obj ? p_obj->get_instance_ID() : 0;
	tooltip_method = p_function;
	tooltip_data = p_udata;
}

String TextEdit::get_tooltip(const Point2 &p_pos) const {
	Object *target = tooltip_target ? ObjectDB::get_instance(tooltip_target) : nullptr;
	int row, col;
	if (!target || !_get_mouse_pos(Point2i(control_float_to_int(p_pos.x), control_float_to_int(p_pos.y)), row, col)) {
		return Control::get_tooltip(p_pos);
	}
	const String &s = text[row];
	if (s.length() == 0) {
		return Control::get_tooltip(p_pos);
	}
	int beg = CLAMP(col, 0, s.length());
	if (beg < s.length() && s[beg] <= 32) {
		return Control::get_tooltip(p_pos);
	}
	const bool symbol = beg < s.length() && _is_symbol(s[beg]);
	int end = beg;
	while (beg > 0 && s[beg - 1] > 32 && _is_symbol(s[beg - 1]) == symbol) {
		beg--;
	}
	// Here end is the index of the last character, not the one after it, hence the + 1 in the
	// length below: over bar in foo(bar), beg is 4, end is 6 and three characters are taken.
	while (end + 1 < s.length() && s[end + 1] > 32 && _is_symbol(s[end + 1]) == symbol) {
		end++;
	}
	const String word = s.substr(beg, end - beg + 1);
	return target->call(tooltip_method, word, tooltip_data);
}

// ---------------------------------------------------------------------------
// notifications, registration, construction
// ---------------------------------------------------------------------------

void TextEdit::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			_update_caches();
			// Changes made outside the tree only set the flags, since nothing could be queued
			// then. They are reported now, once each.
			if (cursor_changed_pending) {
				MessageQueue::get_singleton()->push_call(this, te_names._cursor_changed_emit.get());
			}
			if (text_changed_pending) {
				MessageQueue::get_singleton()->push_call(this, te_names._text_changed_emit.get());
			}
			break;
		case NOTIFICATION_RESIZED:
			// Drawing and scrolling read this copy, so it must be current before the view is
			// fitted to the cursor.
			cache.size = get_size();
			adjust_viewport_to_cursor();
			break;
		case NOTIFICATION_THEME_CHANGED:
			// Drawing belongs to the redraw callback: drawing here would add a
			// second frame to the item's commands.
			_update_caches();
			update();
			break;
		case NOTIFICATION_DRAW:
			_draw();
			break;
		case NOTIFICATION_FOCUS_ENTER:
			if (OS::get_singleton()->has_virtual_keyboard()) {
				OS::get_singleton()->show_virtual_keyboard(get_text(), get_global_rect());
			}
			break;
		case NOTIFICATION_FOCUS_EXIT:
			if (OS::get_singleton()->has_virtual_keyboard()) {
				OS::get_singleton()->hide_virtual_keyboard();
			}
			break;
	}
}

void TextEdit::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event"), &TextEdit::_input_event);
	// This method, the two emit methods and _push_current_op are called by name, through signal
	// connections and the message queue. Renaming one means changing both places.
	ObjectTypeDB::bind_method(_MD("_scroll_moved"), &TextEdit::_scroll_moved);
	ObjectTypeDB::bind_method(_MD("_cursor_changed_emit"), &TextEdit::_cursor_changed_emit);
	ObjectTypeDB::bind_method(_MD("_text_changed_emit"), &TextEdit::_text_changed_emit);
	ObjectTypeDB::bind_method(_MD("_push_current_op"), &TextEdit::_push_current_op);
	ObjectTypeDB::bind_method(_MD("set_text", "text"), &TextEdit::set_text);
	ObjectTypeDB::bind_method(_MD("insert_text_at_cursor", "text"), &TextEdit::insert_text_at_cursor);
	ObjectTypeDB::bind_method(_MD("get_line_count"), &TextEdit::get_line_count);
	ObjectTypeDB::bind_method(_MD("get_text"), &TextEdit::get_text);
	ObjectTypeDB::bind_method(_MD("get_line", "line"), &TextEdit::get_line);
	ObjectTypeDB::bind_method(_MD("cursor_set_column", "column"), &TextEdit::cursor_set_column);
	ObjectTypeDB::bind_method(_MD("cursor_set_line", "line"), &TextEdit::cursor_set_line);
	ObjectTypeDB::bind_method(_MD("cursor_get_column"), &TextEdit::cursor_get_column);
	ObjectTypeDB::bind_method(_MD("cursor_get_line"), &TextEdit::cursor_get_line);
	ObjectTypeDB::bind_method(_MD("set_readonly", "enable"), &TextEdit::set_readonly);
	ObjectTypeDB::bind_method(_MD("set_wrap", "enable"), &TextEdit::set_wrap);
	ObjectTypeDB::bind_method(_MD("set_max_chars", "amount"), &TextEdit::set_max_chars);
	ObjectTypeDB::bind_method(_MD("cut"), &TextEdit::cut);
	ObjectTypeDB::bind_method(_MD("copy"), &TextEdit::copy);
	ObjectTypeDB::bind_method(_MD("paste"), &TextEdit::paste);
	ObjectTypeDB::bind_method(_MD("select_all"), &TextEdit::select_all);
	ObjectTypeDB::bind_method(_MD("select", "from_line", "from_column", "to_line", "to_column"), &TextEdit::select);
	ObjectTypeDB::bind_method(_MD("is_selection_active"), &TextEdit::is_selection_active);
	ObjectTypeDB::bind_method(_MD("get_selection_from_line"), &TextEdit::get_selection_from_line);
	ObjectTypeDB::bind_method(_MD("get_selection_from_column"), &TextEdit::get_selection_from_column);
	ObjectTypeDB::bind_method(_MD("get_selection_to_line"), &TextEdit::get_selection_to_line);
	ObjectTypeDB::bind_method(_MD("get_selection_to_column"), &TextEdit::get_selection_to_column);
	ObjectTypeDB::bind_method(_MD("get_selection_text"), &TextEdit::get_selection_text);
	ObjectTypeDB::bind_method(_MD("get_word_under_cursor"), &TextEdit::get_word_under_cursor);
	ObjectTypeDB::bind_method(_MD("search", "key", "flags", "from_line", "from_column"), &TextEdit::_search_bind);
	ObjectTypeDB::bind_method(_MD("undo"), &TextEdit::undo);
	ObjectTypeDB::bind_method(_MD("redo"), &TextEdit::redo);
	ObjectTypeDB::bind_method(_MD("clear_undo_history"), &TextEdit::clear_undo_history);
	ObjectTypeDB::bind_method(_MD("set_syntax_coloring", "enable"), &TextEdit::set_syntax_coloring);
	ObjectTypeDB::bind_method(_MD("is_syntax_coloring_enabled"), &TextEdit::is_syntax_coloring_enabled);
	ObjectTypeDB::bind_method(_MD("add_keyword_color", "keyword", "color"), &TextEdit::add_keyword_color);
	ObjectTypeDB::bind_method(_MD("add_color_region", "begin_key", "end_key", "color", "line_only"), &TextEdit::add_color_region, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("set_symbol_color", "color"), &TextEdit::set_symbol_color);
	ObjectTypeDB::bind_method(_MD("set_custom_bg_color", "color"), &TextEdit::set_custom_bg_color);
	ObjectTypeDB::bind_method(_MD("clear_colors"), &TextEdit::clear_colors);

	const StringName cls = get_type_static();
	ObjectTypeDB::bind_integer_constant(cls, "SEARCH_MATCH_CASE", SEARCH_MATCH_CASE);
	ObjectTypeDB::bind_integer_constant(cls, "SEARCH_WHOLE_WORDS", SEARCH_WHOLE_WORDS);
	ObjectTypeDB::bind_integer_constant(cls, "SEARCH_BACKWARDS", SEARCH_BACKWARDS);
	ObjectTypeDB::add_signal(cls, MethodInfo("cursor_changed"));
	ObjectTypeDB::add_signal(cls, MethodInfo("text_changed"));
	ObjectTypeDB::add_signal(cls, MethodInfo("request_completion"));
}

TextEdit::TextEdit() {
	symbol_color = Color(0, 0, 0);
	// The line store keeps a pointer to this member and reads the regions through it, which works
	// because both live in the same control.
	text.set_color_regions(&color_regions);
	text.set_tab_size(4);
	clear();
	set_focus_mode(FOCUS_ALL);
	_update_caches();
	cache.size = Size2(1, 1);
	// Set after _update_caches, which would overwrite it with the theme's value. The theme is read
	// again when the control enters the tree.
	cache.line_spacing = 1;
	cache.line_number_w = 1;
	text.clear();

	h_scroll = memnew(HScrollBar);
	v_scroll = memnew(VScrollBar);
	add_child(h_scroll);
	add_child(v_scroll);
	h_scroll->connect("value_changed", this, "_scroll_moved");
	v_scroll->connect("value_changed", this, "_scroll_moved");

	custom_bg_color = Color(0, 0, 0, 0);

	idle_timer = memnew(Timer);
	add_child(idle_timer);
	// One shot, started again by each edit: it fires only after a pause and then closes the
	// pending undo step.
	idle_timer->set_one_shot(true);
	idle_timer->set_wait_time(GLOBAL_DEF("display/text_edit_idle_detect_sec", 3));
	idle_timer->connect("timeout", this, "_push_current_op");
	// The history's cap, in operations; whole groups go first.
	undo_max_ops = MAX(1, int(GLOBAL_DEF("display/text_edit_undo_max_ops", 10000)));
}

TextEdit::~TextEdit() {
}
