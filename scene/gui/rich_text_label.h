#ifndef ORVANE_SCENE_GUI_RICH_TEXT_LABEL_H
#define ORVANE_SCENE_GUI_RICH_TEXT_LABEL_H

// RichTextLabel: formatted text from a tree of items.
//
// The tree's leaves are text, images and newlines; its other items (font,
// colour, underline, alignment, indent, list, meta link) apply to everything
// inside them. Items are only ever appended, so creation index order is
// document order. The tree is cut into line records at newline items; a
// line's alignment and margin come from its first item. Each line is laid
// out once into rows (offset, height and gap count per row) and reused for
// drawing and hit-testing until it goes stale: `first_dirty_line` and every
// line after it are stale. The rows of all lines share one array in line
// order, so laying out appended text touches only the array's tail.
//
// Items are allocated in blocks and freed together (clear() drops them all),
// and so are the characters of text items (the text store below).
// Every walk of the tree (document order, ancestors) is a loop, not a
// recursion, so a deep tree cannot exhaust the stack; the BBCode parser
// also refuses to open more than 512 tags in one call.

#include <memory>
#include <vector>

#include "scene/gui/control.h"

class VScrollBar;

class RichTextLabel : public Control {
	OV_CLASS(RichTextLabel, Control);

public:
	enum Align : int {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
		ALIGN_FILL,
	};

	enum ListType : int {
		LIST_NUMBERS,
		LIST_LETTERS,
		LIST_DOTS,
	};

	enum ItemType {
		ITEM_MAIN,
		ITEM_TEXT,
		ITEM_IMAGE,
		ITEM_NEWLINE,
		ITEM_FONT,
		ITEM_COLOR,
		ITEM_UNDERLINE,
		ITEM_ALIGN,
		ITEM_INDENT,
		ITEM_LIST,
		ITEM_META,
	};

	enum ProcessMode {
		PROCESS_CACHE,
		PROCESS_DRAW,
		PROCESS_POINTER,
	};

	// Opening tags one append_bbcode call keeps open at most; deeper ones
	// read as text.
	static constexpr int MAX_BBCODE_NESTING = 512;

	struct Item;

	// A text item's characters: a range of the label's text store, which
	// never moves what it holds until clear(). No terminating 0.
	struct TextRun {
		const CharType *chars = nullptr;
		int len = 0;

		int length() const { return len; }
		bool empty() const { return len == 0; }
		const CharType *ptr() const { return chars; }
		String str() const { return len ? String(chars, len) : String(); }
		CharString utf8() const { return str().utf8(); }
		String substr(int p_from, int p_chars) const { return str().substr(p_from, p_chars); }
	};

	// The children of an item, in document order. Most containers hold one
	// child, kept in the record itself; from the second on they move to a
	// heap array of 4, 8, 16... pointers. 16 bytes.
	class Children {
		union {
			Item *one;
			Item **heap;
		};
		int count = 0;

	public:
		Children() :
				one(nullptr) {}
		Children(const Children &) = delete;
		Children &operator=(const Children &) = delete;
		~Children() { clear(); }
		int size() const { return count; }
		bool empty() const { return count == 0; }
		Item *operator[](int p_index) const { return count > 1 ? heap[p_index] : one; }
		Item *front() const { return (*this)[0]; }
		Item *back() const { return (*this)[count - 1]; }
		void push_back(Item *p_item);
		void clear();
	};

	// One item: what every kind has, then the kind's own field (only that
	// one exists; the others share its bytes). Owns its children. 64 bytes
	// on 64-bit machines.
	struct Item {
		int index = 0;
		ItemType type; // beside index, so that the pointers pack
		Item *parent = nullptr;
		Children subitems;
		int sibling_index = 0; // position in the parent's subitems
		union {
			TextRun text; // ITEM_TEXT
			Ref<Texture> image; // ITEM_IMAGE
			int line; // ITEM_NEWLINE
			Ref<Font> font; // ITEM_FONT
			Color color; // ITEM_COLOR
			Align align; // ITEM_ALIGN
			int level; // ITEM_INDENT
			ListType list_type; // ITEM_LIST
			Variant meta; // ITEM_META
		};

		explicit Item(ItemType p_type);
		Item(const Item &) = delete;
		Item &operator=(const Item &) = delete;
		~Item();
	};

	// One laid-out row of a line: its offset inside the margin, its height
	// in pixels and its count of word gaps.
	struct Row {
		int offset = 0;
		int height = 0;
		int spaces = 0;
	};

	// A line's rows are rows[first_row, first_row + row_count) of the
	// label's row array. Lines are laid out in order from the first stale
	// one, so the rows of stale lines are always the array's tail.
	struct Line {
		Item *from = nullptr;
		int first_row = 0;
		int row_count = 0;
		int height_cache = 0;
		int height_accum_cache = 0;
		int char_count = 0;
	};

	struct Selection {
		Item *click_item = nullptr;
		int click_char = 0;
		Item *from_item = nullptr;
		int from_char = 0;
		Item *to_item = nullptr;
		int to_char = 0;
		bool active = false;
		bool enabled = false;
	};

private:
	// Records in item block p_index: 8, 16, ... doubling up to 2048 (128 KB),
	// so that a big text takes few large allocations.
	static int _item_block_size(size_t p_index) { return p_index >= 8 ? 2048 : 8 << p_index; }
	struct ItemSlot {
		alignas(Item) unsigned char bytes[sizeof(Item)];
	};
	std::vector<std::unique_ptr<ItemSlot[]>> item_blocks; // every item but the main one
	int items_in_last_block = 0;
	// The items whose destructor has work (a reference held, or children
	// in an array of their own), each once: the only ones clear() destroys.
	std::vector<Item *> items_to_destroy;
	// The text store: the characters of every text item, in blocks that
	// double from 256 characters up to 64 Ki (256 KB), one allocation for
	// many items instead of a String each. A run longer than that gets a
	// block of its own. Text appended to the newest run grows it in place
	// while its block has room; otherwise the run moves to new room of
	// twice its size, so a run grown a little at a time is copied
	// O(log n) times; the copies it leaves behind stay until clear(), at
	// most about as many characters as the run holds.
	struct TextBlock {
		std::unique_ptr<CharType[]> chars;
		int size = 0;
		int used = 0;
	};
	std::vector<TextBlock> text_blocks;
	CharType *_text_space(int p_chars, int p_room);
	void _text_append(TextRun &r_run, const CharType *p_chars, int p_len);
	Item main_item_record{ ITEM_MAIN };
	Item *main_item = nullptr;
	Item *current_item = nullptr;
	VScrollBar *v_scroll = nullptr;
	bool scroll_bar_shown = false;
	bool scroll_follow = false;
	bool scroll_at_end = false;
	bool scroll_active = true;
	int scroll_bar_width = 0;
	bool updating_scroll = false;
	int next_item_index = 1;
	std::vector<Line> lines;
	std::vector<Row> rows; // every valid line's rows, line after line
	int first_dirty_line = 0;
	int tab_size = 4;
	bool meta_underline = true;
	Align default_align = ALIGN_LEFT;
	Selection selection;
	int visible_characters = -1;
	bool use_bbcode = false;
	String bbcode;

	// Measures of the fonts one pass uses (FontMetrics, in the .cpp), made
	// at the pass's first use of each font. Every pass starts with none, so
	// a font changed between passes is measured again.
	struct FontMetrics;
	// What a layout, drawing or hit-testing pass reads from the theme, once.
	struct PassTheme {
		Ref<Font> base_font;
		Color base_color;
		int separation = 0;
		Color selected_fg;
		Color selection_bg;
	};
	std::vector<std::unique_ptr<FontMetrics>> pass_fonts;
	const FontMetrics &_font_metrics(const Font *p_font);
	const FontMetrics &_font_metrics_find(const Font *p_font);
	PassTheme _pass_theme(bool p_draw);

	void _free_items();
	void _add_item(Item *p_item, bool p_enter);
	Item *_new_item(ItemType p_type);
	void _invalidate_current_line();
	Item *_get_next_item(Item *p_item) const;
	Ref<Font> _find_font(Item *p_item) const;
	Color _find_color(Item *p_item, const Color &p_default) const;
	bool _find_underline(Item *p_item) const;
	Align _find_align(Item *p_item) const;
	bool _find_meta(Item *p_item, Variant *r_meta) const;
	int _find_margin(Item *p_item, const Ref<Font> &p_base_font) const;

	void _add_text(const String &p_text, int p_from, int p_to, bool p_stop_at_zero);
	void _process_line(int &y, int p_width, int p_line, ProcessMode p_mode, const PassTheme &p_theme, const Point2i &p_click_pos = Point2i(), Item **r_click_item = nullptr, int *r_click_char = nullptr, bool *r_outside = nullptr, int p_char_count = 0);
	template <ProcessMode p_mode>
	void _process_line_as(int &y, int p_width, int p_line, const PassTheme &p_theme, const Point2i &p_click_pos, Item **r_click_item, int *r_click_char, bool *r_outside, int p_char_count);
	void _find_click(const Point2i &p_click, Item **r_click_item = nullptr, int *r_click_char = nullptr, bool *r_outside = nullptr);
	void _validate_line_caches();
	void _update_scroll();
	void _scroll_changed(double p_value);
	int _first_visible_line(int p_ofs, int &r_y, int *r_char_count) const;
	void _draw();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(InputEvent p_event);

	void add_text(const String &p_text);
	void add_image(const Ref<Texture> &p_image);
	void add_newline();
	void push_font(const Ref<Font> &p_font);
	void push_color(const Color &p_color);
	void push_underline();
	void push_align(Align p_align);
	void push_indent(int p_level);
	void push_list(ListType p_list);
	void push_meta(const Variant &p_meta);
	void pop();
	void clear();

	void set_meta_underline(bool p_underline) { meta_underline = p_underline; }
	bool is_meta_underlined() const { return meta_underline; }
	void set_scroll_active(bool p_active);
	bool is_scroll_active() const { return scroll_active; }
	void set_scroll_follow(bool p_follow);
	bool is_scroll_following() const { return scroll_follow; }
	VScrollBar *get_v_scroll() const { return v_scroll; }
	void set_tab_size(int p_spaces);
	int get_tab_size() const { return tab_size; }
	void set_selection_enabled(bool p_enabled);
	bool is_selection_enabled() const { return selection.enabled; }
	void selection_copy();
	bool search(const String &p_string, bool p_from_selection = false);
	const Selection &get_selection() const { return selection; }

	Error parse_bbcode(const String &p_bbcode);
	Error append_bbcode(const String &p_bbcode);
	void set_bbcode(const String &p_bbcode);
	String get_bbcode() const { return bbcode; }
	void set_use_bbcode(bool p_enable);
	bool is_using_bbcode() const { return use_bbcode; }

	void set_visible_characters(int p_visible);
	int get_visible_characters() const { return visible_characters; }
	int get_total_character_count() const;
	int get_line_count() const { return int(lines.size()); }
	void set_offset(int p_pixel);
	void scroll_to_line(int p_line);
	int get_content_height(); // the laid-out height of the whole text

	const Item *get_main_item() const { return main_item; }
	const Item *get_current_item() const { return current_item; }

	CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const override;

	RichTextLabel();
	~RichTextLabel();
};


#endif // ORVANE_SCENE_GUI_RICH_TEXT_LABEL_H
