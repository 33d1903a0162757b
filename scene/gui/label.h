#ifndef ORVANE_SCENE_GUI_LABEL_H
#define ORVANE_SCENE_GUI_LABEL_H

// Label: a read-only text in one font and colour, in lines split at line
// feeds and, with autowrap, at the control's width.
//
// The layout lives in a word cache, rebuilt lazily while `words_dirty` is
// set: an array of entries read in order as a sequence of lines, each line
// zero or more words closed by one break entry, except the last line, which
// has no closing break. A word is a run of characters of code 33 or above;
// its width is the sum of its characters' widths, a character's width being
// its font advance without kerning truncated toward zero (0 when the font
// lacks it). Spaces are not stored: each word counts the spaces before it
// on its line. Kerning is applied only when a character is drawn, so the
// drawn width of a line can differ slightly from the cached one used to
// align it.
//
// `total_characters` counts every character that is neither a space nor a
// line feed, plus two virtual spaces that close the last word (one for an
// empty text): "Hello" counts 7. The reveal (`visible_characters`) counts
// drawn characters in reading order from the first drawn line.

#include "scene/gui/control.h"

class Label : public Control {
	OV_CLASS(Label, Control);

public:
	enum Align : int {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
		ALIGN_FILL,
	};

	enum VAlign : int {
		VALIGN_TOP,
		VALIGN_CENTER,
		VALIGN_BOTTOM,
		VALIGN_FILL,
	};

	// One entry of the word cache: a word, or a line break when `first_char`
	// is one of the markers.
	struct WordEntry {
		enum {
			BREAK_NEWLINE = -1, // a line feed in the text
			BREAK_WRAP = -2, // an automatic wrap
		};
		int first_char = 0; // index in `text` of the word's first character, or a marker
		int char_count = 0; // 0 for a break
		int width = 0; // pixels; 0 for a break
		int spaces_before = 0; // spaces between the previous word of the line and this one
	};

private:
	Align align = ALIGN_LEFT;
	VAlign valign = VALIGN_TOP;
	String text;
	bool autowrap = false;
	bool clip_text = false;
	Size2 cached_minimum_size; // of the last build without autowrap
	int line_count = 0; // 1 plus the number of breaks, after a build
	bool uppercase = false;
	bool words_dirty = true;
	float percent_visible = 1;
	Vector<WordEntry> words;
	int total_characters = 0;
	int visible_characters = -1; // -1: all
	int lines_skipped = 0;
	int max_lines_visible = -1; // -1: no limit

	int _char_width(const Ref<Font> &p_font, CharType p_char) const;
	CharType _char_at(int p_idx) const; // upper-cased when asked; 0 past the end
	int get_longest_line_width() const;
	void regenerate_word_cache();
	void _ensure_words() {
		if (words_dirty) {
			regenerate_word_cache();
		}
	}
	void _draw();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	Size2 get_minimum_size() const override;

	void set_align(Align p_align);
	Align get_align() const { return align; }
	void set_valign(VAlign p_align);
	VAlign get_valign() const { return valign; }
	// By value: a caller that gives its text up hands over its share.
	void set_text(String p_string);
	String get_text() const { return text; }
	void set_autowrap(bool p_autowrap);
	bool has_autowrap() const { return autowrap; }
	void set_clip_text(bool p_clip);
	bool is_clipping_text() const { return clip_text; }
	void set_uppercase(bool p_uppercase);
	bool is_uppercase() const { return uppercase; }
	int get_line_height() const;
	int get_line_count() const;
	int get_total_character_count() const;
	void set_visible_characters(int p_amount);
	int get_visible_characters() const { return visible_characters; }
	void set_percent_visible(float p_percent);
	float get_percent_visible() const { return percent_visible; }
	void set_lines_skipped(int p_lines);
	int get_lines_skipped() const { return lines_skipped; }
	void set_max_lines_visible(int p_lines);
	int get_max_lines_visible() const { return max_lines_visible; }

	// For tests: the word cache after a rebuild when dirty.
	const Vector<WordEntry> &get_word_cache() {
		_ensure_words();
		return words;
	}

	Label(const String &p_text = String());
};

// The label inside a window's tooltip panel: its look is read under its own
// class name.
class TooltipLabel : public Label {
	OV_CLASS(TooltipLabel, Label);
};


#endif // ORVANE_SCENE_GUI_LABEL_H
