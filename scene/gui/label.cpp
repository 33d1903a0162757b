/*
 * Splits a label's text into a cached list of words and line breaks, then draws that list glyph by
 * glyph with alignment, shadow and partial reveal. The cache also gives the line count, the
 * character total and, without autowrap, the minimum size. Setters that change the text or its
 * wrapping mark it dirty, as do a resize and a theme change, and readers call _ensure_words before
 * using it. Settings that only affect drawing, such as alignment or skipped lines, leave the cache
 * alone and ask for a redraw.
 */
#include "scene/gui/label.h"

#include "servers/visual_server.h"

// Characters between which an automatic wrap may fall, even inside a word.
static bool label_is_breakable(CharType p_c) {
	return (p_c >= 0x2E08 && p_c <= 0xFAFF) || (p_c >= 0xFE30 && p_c <= 0xFE4F);
}

// Without a font every character is 0 wide, so measuring still works but yields nothing.
int Label::_char_width(const Ref<Font> &p_font, CharType p_char) const {
	return p_font.is_valid() ? control_float_to_int(p_font->get_char_size(p_char).width) : 0;
}

// Reads one character as it will be shown: the stored text keeps its case and uppercase is applied
// on each read. An index at or past the end gives 0, which _draw relies on when it asks for the
// character after the last one.
CharType Label::_char_at(int p_idx) const {
	const CharType c = p_idx < text.length() ? text[p_idx] : 0;
	return uppercase ? String::char_uppercase(c) : c;
}

// Measures lines as split by newlines only, ignoring automatic wraps. Spaces count towards the
// width, other characters below 32 do not. The final MAX takes in the last line, which no newline
// closes.
int Label::get_longest_line_width() const {
	Ref<Font> font = get_font("font");
	int widest = 0;
	int line = 0;
	for (int i = 0; i < text.length(); i++) {
		const CharType c = _char_at(i);
		if (c == '\n') {
			widest = MAX(widest, line);
			line = 0;
		} else if (c >= 32) {
			line += _char_width(font, c);
		}
	}
	return MAX(widest, line);
}

// Rebuilds the whole cache in one pass. An entry with first_char >= 0 is a run of characters in
// the text, and a negative one is a break that ends a line. Words store the number of spaces
// before them, so gaps need no entries of their own.
void Label::regenerate_word_cache() {
	words.clear();
	Ref<Font> font = get_font("font");
	// Without autowrap the width never causes a break, as the wrap test below checks autowrap
	// first; it only feeds the cached minimum size.
	const int width = autowrap ? control_float_to_int(get_size().width) : get_longest_line_width();
	const int space_width = _char_width(font, ' ');

	line_count = 1;
	total_characters = 0;
	int word_width = 0;
	int word_start = 0;
	int line_width = 0;
	int spaces = 0;
	int last_width = 0;

	const int len = text.length();
	const int end = len == 0 ? 0 : len + 1; // two virtual spaces close the last word
	for (int i = 0; i <= end; i++) {
		const CharType c = i < len ? _char_at(i) : CharType(' ');
		const bool breakable = label_is_breakable(c);
		bool insert_newline = false;

		if (c < 33) {
			// A word_width above 0 is what marks a word as open. With no font all widths are 0, so
			// no word is ever recorded.
			if (word_width > 0) {
				words.push_back({ word_start, i - word_start, word_width, spaces });
				word_width = 0;
				spaces = 0;
			}
			if (c == '\n') {
				insert_newline = true;
			} else {
				total_characters++;
			}
			// A real space is taken back out of the total, since _draw does not count gaps as
			// revealed characters. A tab also ends a word, but adds neither width nor a space.
			if (i < len && text[i] == ' ') {
				total_characters--;
				// Spaces at the start of the text or after a newline are kept as indentation.
				if (line_width > 0 || words.empty() || words[words.size() - 1].first_char != WordEntry::BREAK_WRAP) {
					spaces++;
					line_width += space_width;
				} else {
					spaces = 0; // spaces right after an automatic wrap are dropped
				}
			}
		} else {
			if (word_width == 0) {
				word_start = i;
			}
			last_width = _char_width(font, c);
			word_width += last_width;
			line_width += last_width;
			total_characters++;
		}

		// Looked up after the push above, so a word closed by this very character already counts.
		// A word too long for the label that stands first on its line has no word before it, so it
		// overflows instead of wrapping, unless it holds breakable characters.
		const bool last_is_word = !words.empty() && words[words.size() - 1].first_char >= 0;
		if (insert_newline || (autowrap && line_width >= width && (last_is_word || breakable))) {
			// The open word is cut before the current character, which starts the next line. With
			// width 50 and three breakable glyphs of 20, the sum reaches 60 at the third: the
			// first two are stored with width 40 and the third opens a new word of 20.
			if (breakable && word_width > 0) {
				words.push_back({ word_start, i - word_start, word_width - last_width, spaces });
				word_width = last_width;
				word_start = i;
			}
			words.push_back({ c == '\n' ? int(WordEntry::BREAK_NEWLINE) : int(WordEntry::BREAK_WRAP), 0, 0, 0 });
			// A word still open moves to the new line whole. With width 50 and 10 per character,
			// "aaa bbb" reaches 50 at the first b, so the break lands before that b and the new
			// line starts at 10.
			line_width = word_width;
			line_count++;
			spaces = 0;
		}
	}

	// With autowrap the height depends on the width given, so no minimum is cached and
	// get_minimum_size answers 1 by 1.
	if (!autowrap) {
		const int lines = (max_lines_visible > 0 && line_count > max_lines_visible) ? max_lines_visible : line_count;
		cached_minimum_size = Size2(width, (font.is_valid() ? font->get_height() : 0.0f) * lines);
	}
	words_dirty = false;
}

// Const for callers, yet it may rebuild the cache, hence the cast. Clipped text can be cut at any
// width, so only its height is demanded.
Size2 Label::get_minimum_size() const {
	if (autowrap) {
		return Size2(1, 1);
	}
	const_cast<Label *>(this)->_ensure_words();
	return Size2(clip_text ? 1 : cached_minimum_size.width, cached_minimum_size.height);
}

// A value out of range is reported and the old alignment stays. Alignment is applied in _draw, so
// the words remain valid.
void Label::set_align(Align p_align) {
	if (p_align < 0 || p_align > 3) {
		PRINT_ERROR("Index p_align out of size (4).");
		return;
	}
	align = p_align;
	update();
}

void Label::set_valign(VAlign p_align) {
	if (p_align < 0 || p_align > 3) {
		PRINT_ERROR("Index p_align out of size (4).");
		return;
	}
	valign = p_align;
	update();
}

void Label::set_text(String p_string) {
	String translated = XL_MESSAGE(std::move(p_string));
	// Compared after translation, because text holds the translated string.
	if (translated == text) {
		return;
	}
	text = std::move(translated);
	words_dirty = true;
	// A partial reveal is kept as a share of the text, so the count must follow the new total: at
	// 0.5, going from 10 to 20 characters raises it from 5 to 10. This needs the rebuild now
	// rather than at the next draw.
	if (percent_visible < 1) {
		regenerate_word_cache();
		visible_characters = int(total_characters * percent_visible);
	}
	update();
	minimum_size_changed();
}

void Label::set_autowrap(bool p_autowrap) {
	words_dirty = true;
	autowrap = p_autowrap;
	minimum_size_changed();
	update();
}

void Label::set_uppercase(bool p_uppercase) {
	words_dirty = true;
	uppercase = p_uppercase;
	minimum_size_changed();
	update();
}

void Label::set_clip_text(bool p_clip) {
	clip_text = p_clip;
	update();
	minimum_size_changed();
}

void Label::set_lines_skipped(int p_lines) {
	lines_skipped = p_lines;
	update();
}

void Label::set_max_lines_visible(int p_lines) {
	max_lines_visible = p_lines;
	update();
}

int Label::get_line_height() const {
	Ref<Font> font = get_font("font");
	return font.is_valid() ? control_float_to_int(font->get_height()) : 0;
}

int Label::get_line_count() const {
	// Outside the tree the answer is 1 and the cache is not touched.
	if (!is_inside_tree()) {
		return 1;
	}
	const_cast<Label *>(this)->_ensure_words();
	return line_count;
}

int Label::get_total_character_count() const {
	const_cast<Label *>(this)->_ensure_words();
	return total_characters;
}

void Label::set_visible_characters(int p_amount) {
	visible_characters = p_amount;
	// The total may be stale until this call. Revealing 5 of 20 characters then stores 0.25; with
	// a total of 0 the old share is kept, which avoids a division by zero.
	_ensure_words();
	if (total_characters > 0) {
		percent_visible = float(p_amount) / float(total_characters);
	}
	update();
}

void Label::set_percent_visible(float p_percent) {
	if (!(p_percent >= 0 && p_percent < 1)) { // NaN reveals everything too
		visible_characters = -1;
		percent_visible = 1;
	} else {
		_ensure_words();
		// Rounds down: 0.5 of 7 characters reveals 3.
		visible_characters = int(p_percent * total_characters);
		percent_visible = p_percent;
	}
	update();
}

void Label::_draw() {
	RID ci = get_canvas_item();
	VisualServer *vs = VisualServer::get_singleton();
	// Clipped at the control's rectangle: a glyph starting at or past its
	// right edge is not sent at all (a word of millions of letters would
	// otherwise cost a command per letter each frame).
	const bool clipped = clip_text || autowrap;
	if (clipped) {
		vs->canvas_item_set_clip(ci, true);
	}
	_ensure_words();

	const Size2 size = get_size();
	Ref<Font> font = get_font("font");
	const Color font_color = get_color("font_color");
	const Color shadow_color = get_color("font_color_shadow");
	const bool outline = get_constant("shadow_as_outline") != 0;
	const Vector2 shadow_ofs(get_constant("shadow_offset_x"), get_constant("shadow_offset_y"));
	vs->canvas_item_set_distance_field_mode(ci, font.is_valid() && font->is_distance_field_hint());
	if (font.is_null()) {
		return; // nothing to draw with
	}

	// A font of height 0 (or less) still lays out one row per line.
	const int line_height = MAX(1, control_float_to_int(font->get_height()));
	const int space_width = _char_width(font, ' ');

	int lines_visible = control_float_to_int(size.height / line_height);
	lines_visible = MIN(lines_visible, line_count);
	// A negative limit means no limit.
	if (max_lines_visible >= 0 && lines_visible > max_lines_visible) {
		lines_visible = max_lines_visible;
	}

	int vbegin = 0, vsep = 0;
	if (lines_visible > 0) {
		// Height left over once the visible lines are placed. For fill, a height of 100 with three
		// lines of 20 leaves 40, so each of the two gaps gets 20. A single line has no gap and
		// stays at the top.
		const float spare = size.height - lines_visible * line_height;
		switch (valign) {
			case VALIGN_TOP: break;
			case VALIGN_CENTER: vbegin = control_float_to_int(spare * 0.5f); break;
			case VALIGN_BOTTOM: vbegin = control_float_to_int(spare); break;
			case VALIGN_FILL:
				if (lines_visible > 1) {
					vsep = control_float_to_int(spare / (lines_visible - 1));
				}
				break;
		}
	}

	if (words.empty()) {
		return;
	}
	// At least one line is attempted, even when the label is too low for a whole one.
	const int line_end = lines_skipped + MAX(lines_visible, 1);
	if (line_end <= 0) {
		return;
	}

	const int n = words.size();
	int idx = 0;
	int drawn = 0;
	// A negative visible_characters reveals everything.
	const auto revealed = [this](int p_count) { return visible_characters < 0 || p_count < visible_characters; };
	for (int line = 0; line < line_end && idx < n; line++) {
		// The cache has no index of lines, so skipped ones are walked word by word up to their
		// break.
		if (line < lines_skipped) {
			while (idx < n && words[idx].first_char >= 0) {
				idx++;
			}
			idx++; // the closing break
			continue;
		}
		if (words[idx].first_char < 0) { // an empty line
			idx++;
			continue;
		}

		// First pass over the line: its width must be known before the first glyph can be placed.
		// Spaces before the first word are left out of the sum.
		int line_stop = idx;
		int taken = 0, spaces = 0;
		while (line_stop < n && words[line_stop].first_char >= 0) {
			taken += words[line_stop].width;
			if (line_stop != idx) {
				spaces += words[line_stop].spaces_before;
			}
			line_stop++;
		}
		// Only a line ended by an automatic wrap is stretched; the last line of a paragraph keeps
		// its natural spacing.
		const bool can_fill = line_stop < n && words[line_stop].first_char == WordEntry::BREAK_WRAP;
		const int spare = control_float_to_int(size.width - (taken + spaces * space_width));

		float x = 0;
		switch (align) {
			case ALIGN_LEFT:
			case ALIGN_FILL: break;
			case ALIGN_CENTER: x = spare / 2; break;
			case ALIGN_RIGHT: x = spare; break;
		}
		const int y = control_float_to_int(font->get_ascent() + (line - lines_skipped) * line_height) + vbegin + line * vsep;
		const int fill_gap = spaces > 0 ? spare / spaces : 0;

		for (int w = idx; w < line_stop; w++) {
			const WordEntry &we = words[w];
			if (clipped && x >= size.width) {
				// Past the clip's right edge nothing shows: the rest of the
				// line only counts towards the revealed characters.
				drawn += we.char_count;
				continue;
			}
			if (we.spaces_before > 0) {
				x += we.spaces_before * space_width;
				if (can_fill && spaces > 0 && align == ALIGN_FILL) {
					x += fill_gap;
				}
			}
			// The whole word's shadow is sent before its glyphs, so it cannot cover letters of the
			// same word. It advances its own copies of the position and count, leaving x and drawn
			// for the text pass.
			if (shadow_color.a > 0) {
				float xs = x;
				int count = drawn;
				for (int k = 0; k < we.char_count && revealed(count); k++) {
					if (clipped && xs + shadow_ofs.x >= size.width) {
						break;
					}
					const CharType c = _char_at(we.first_char + k);
					const CharType next = _char_at(we.first_char + k + 1);
					const float adv = font->draw_char(ci, Point2(xs, y) + shadow_ofs, c, next, shadow_color);
					// Mirrors the offset to the other three diagonals: an offset of (1, 1) gives
					// copies at all four corners.
					if (outline) {
						font->draw_char(ci, Point2(xs, y) + Vector2(-shadow_ofs.x, shadow_ofs.y), c, next, shadow_color);
						font->draw_char(ci, Point2(xs, y) + Vector2(shadow_ofs.x, -shadow_ofs.y), c, next, shadow_color);
						font->draw_char(ci, Point2(xs, y) + Vector2(-shadow_ofs.x, -shadow_ofs.y), c, next, shadow_color);
					}
					xs += adv;
					count++;
				}
			}
			for (int k = 0; k < we.char_count && revealed(drawn); k++) {
				if (clipped && x >= size.width) {
					// The cut letters count as drawn, so how much of the later lines is revealed
					// does not depend on where the clip falls.
					drawn += we.char_count - k;
					break;
				}
				const CharType c = _char_at(we.first_char + k);
				const CharType next = _char_at(we.first_char + k + 1);
				x += font->draw_char(ci, Point2(x, y), c, next, font_color);
				drawn++;
			}
		}
		idx = line_stop + 1; // past the closing break
	}
}

void Label::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_DRAW: _draw(); break;
		// Wrapping depends on the width, so the words are rebuilt when next needed.
		case NOTIFICATION_RESIZED: words_dirty = true; break;
		case NOTIFICATION_THEME_CHANGED:
			words_dirty = true;
			update();
			break;
	}
}

// The property entries further down name their setters and getters by string, so these must match
// the names bound here. visible_characters is reachable through methods only, while
// percent_visible is also a property.
void Label::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_align", "align"), &Label::set_align);
	ObjectTypeDB::bind_method(_MD("get_align"), &Label::get_align);
	ObjectTypeDB::bind_method(_MD("set_valign", "valign"), &Label::set_valign);
	ObjectTypeDB::bind_method(_MD("get_valign"), &Label::get_valign);
	ObjectTypeDB::bind_method(_MD("set_text", "text"), &Label::set_text);
	ObjectTypeDB::bind_method(_MD("get_text"), &Label::get_text);
	ObjectTypeDB::bind_method(_MD("set_autowrap", "enable"), &Label::set_autowrap);
	ObjectTypeDB::bind_method(_MD("has_autowrap"), &Label::has_autowrap);
	ObjectTypeDB::bind_method(_MD("set_clip_text", "enable"), &Label::set_clip_text);
	ObjectTypeDB::bind_method(_MD("is_clipping_text"), &Label::is_clipping_text);
	ObjectTypeDB::bind_method(_MD("set_uppercase", "enable"), &Label::set_uppercase);
	ObjectTypeDB::bind_method(_MD("is_uppercase"), &Label::is_uppercase);
	ObjectTypeDB::bind_method(_MD("get_line_height"), &Label::get_line_height);
	ObjectTypeDB::bind_method(_MD("get_line_count"), &Label::get_line_count);
	ObjectTypeDB::bind_method(_MD("get_total_character_count"), &Label::get_total_character_count);
	ObjectTypeDB::bind_method(_MD("set_visible_characters", "amount"), &Label::set_visible_characters);
	ObjectTypeDB::bind_method(_MD("get_visible_characters"), &Label::get_visible_characters);
	ObjectTypeDB::bind_method(_MD("set_percent_visible", "percent_visible"), &Label::set_percent_visible);
	ObjectTypeDB::bind_method(_MD("get_percent_visible"), &Label::get_percent_visible);
	ObjectTypeDB::bind_method(_MD("set_lines_skipped", "lines_skipped"), &Label::set_lines_skipped);
	ObjectTypeDB::bind_method(_MD("get_lines_skipped"), &Label::get_lines_skipped);
	ObjectTypeDB::bind_method(_MD("set_max_lines_visible", "lines_visible"), &Label::set_max_lines_visible);
	ObjectTypeDB::bind_method(_MD("get_max_lines_visible"), &Label::get_max_lines_visible);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_MULTILINE_TEXT, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_TRANSLATABLE), "set_text", "get_text");
	// The setter accepts 0 to 3, matching the four names in the hint.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right,Fill"), "set_align", "get_align");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "valign", PROPERTY_HINT_ENUM, "Top,Center,Bottom,Fill"), "set_valign", "get_valign");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "autowrap"), "set_autowrap", "has_autowrap");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "clip_text"), "set_clip_text", "is_clipping_text");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "uppercase"), "set_uppercase", "is_uppercase");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "percent_visible", PROPERTY_HINT_RANGE, "0,1,0.001"), "set_percent_visible", "get_percent_visible");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "lines_skipped", PROPERTY_HINT_RANGE, "0,999,1"), "set_lines_skipped", "get_lines_skipped");
	// The range starts at -1 so that the no-limit value can be chosen.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "max_lines_visible", PROPERTY_HINT_RANGE, "-1,999,1"), "set_max_lines_visible", "get_max_lines_visible");

	static const struct {
		const char *name;
		int value;
	} constants[] = {
		{ "ALIGN_LEFT", ALIGN_LEFT },
		{ "ALIGN_CENTER", ALIGN_CENTER },
		{ "ALIGN_RIGHT", ALIGN_RIGHT },
		{ "ALIGN_FILL", ALIGN_FILL },
		{ "VALIGN_TOP", VALIGN_TOP },
		{ "VALIGN_CENTER", VALIGN_CENTER },
		{ "VALIGN_BOTTOM", VALIGN_BOTTOM },
		{ "VALIGN_FILL", VALIGN_FILL },
	};
	for (const auto &c : constants) {
		ObjectTypeDB::bind_integer_constant(cls, c.name, c.value);
	}
}

Label::Label(const String &p_text) {
	set_v_size_flags(0);
	set_ignore_mouse(true);
	// Goes through the setter, so the initial text is translated like any later one.
	set_text(p_text);
}
