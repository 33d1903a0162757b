#ifndef ORVANE_SCENE_GUI_TEXT_EDIT_H
#define ORVANE_SCENE_GUI_TEXT_EDIT_H

// TextEdit: the multi-line text editor.
//
// Index of this file: [SECTION] line store, [SECTION] undo records,
// [SECTION] model, [SECTION] colouring and search, [SECTION] editing
// commands, [SECTION] view and scrolling, [SECTION] input, [SECTION]
// completion, hint and tooltip.
//
// The line store always holds at least one line. A line caches its pixel
// width and the columns where colour-region keys start; both go stale
// together (an edit of the line, or a change of the region list). An edit
// measures its lines at once, so the widest width is kept up to date from a
// count of lines per width; the marks are found when first read.
//
// Undo: an edit lives in one of three places. `pending_op` is the open
// operation that consecutive keystrokes extend (insertions forward, removals
// backward); `undo_stack[0, undo_position)` is done; `undo_stack[undo_position,
// end)` is undone and redoable (undo_position == size: nothing undone). A
// recorded edit first discards the undone part, so `pending_op` is empty
// whenever something is undone. Operations of one complex edit carry
// `group_first` on the first and `group_last` on the last; undo and redo take
// a group whole. The history keeps at most "display/text_edit_undo_max_ops"
// operations, dropping the oldest whole groups first.
//
// Notices: "text_changed" and "cursor_changed" are raised by setting a
// pending flag and queueing one deferred emit, so any number of edits before
// the message queue's flush make one signal each.

#include <climits>
#include <deque>
#include <map>
#include <vector>

#include "scene/gui/control.h"

class Timer;
class ScrollBar;

class TextEdit : public Control {
	OV_CLASS(TextEdit, Control);

public:
	enum SearchFlags {
		SEARCH_MATCH_CASE = 1,
		SEARCH_WHOLE_WORDS = 2,
		SEARCH_BACKWARDS = 4,
	};

	enum SelectionMode {
		SELECTION_MODE_NONE,
		SELECTION_MODE_SHIFT,
		SELECTION_MODE_POINTER,
	};

	struct ColorRegion {
		Color color;
		String begin_key;
		String end_key; // may be empty: then the region is line-only
		bool line_only = false;
		bool same_keys = false;
	};

	// Truncated advances of one font, read once per operation (text_edit.cpp).
	struct Advances;

	// [SECTION] line store
	class Text {
	public:
		struct ColorRegionInfo {
			int region_index = 0;
			bool is_end = false;
		};
		// (column where a key starts, what it is), in column order.
		typedef std::vector<std::pair<int, ColorRegionInfo>> RegionMarks;

		struct Line {
			// Pixels; -1: stale. 32 bits: a long line of wide glyphs passes
			// the 8,388,607 a 24-bit field would hold.
			int32_t cached_width = -1;
			bool marked = false;
			bool breakpoint = false;
			// The marks wait for their first read; finding the region state
			// after a line scans its text without keeping them (most such
			// lines are above the view, never drawn). Width and marks go
			// stale together (an edit of the line, a change of the region
			// list); an edit measures its lines at once, the marks come
			// later.
			bool marks_stale = true;
			RegionMarks region_marks;
			String content;
		};

	private:
		const Vector<ColorRegion> *regions = nullptr;
		// key_starts[c]: a colour-region key can start at character c, or c
		// is the backslash that escapes the next one (only symbols, all
		// below 128, do either). Made again after the regions change.
		mutable uint8_t key_starts[128] = {};
		// The characters marked in key_starts, in code order: how many, and
		// the first eight (fewer: the first repeated to fill the places).
		mutable int key_start_count = 0;
		mutable CharType key_start_list[8] = {};
		mutable bool key_starts_stale = true;
		// Line i of the text is pool[order[i]]. Inserting or removing lines
		// moves only the indices in order (a line itself never moves: the
		// pool is a deque); a removed line's slot is reused. A free slot may
		// keep its text's block (and its marks' block) for the next line put
		// there, which then costs no allocation: at most as many free slots
		// keep blocks as there are lines in the text (set_text alone keeps
		// every old line's until its new text is in), so the spare memory
		// stays below the text's own.
		mutable std::deque<Line> pool;
		std::vector<uint32_t> order;
		std::vector<uint32_t> free_slots;
		// At least the number of free slots whose line still holds a block.
		int kept_blocks = 0;
		Line &_at(int p_line) const { return pool[order[p_line]]; }
		Ref<Font> font;
		int tab_size = 4;

		// How many measured lines have each width: width_counts[w] for
		// w < WIDTH_COUNTS_MAX, wide_counts beyond (rare). The widest line
		// is then found without walking the lines, also after the widest
		// one shrinks. Stale lines are not counted; all_measured is false
		// while some may be stale (after clear_caches).
		static constexpr int WIDTH_COUNTS_MAX = 1 << 16;
		mutable std::vector<uint32_t> width_counts;
		mutable std::map<int, uint32_t> wide_counts;
		mutable int max_width = 0; // widest counted width, when !max_width_stale
		mutable bool max_width_stale = false;
		mutable bool all_measured = true;

		// region_states[i]: the colour region open at the start of line i
		// (-1: none), stored for i < states_known. Those below states_dirty
		// are right; the others were found before edits of lines below
		// states_same (the lines from there on are as they were), so where
		// a state found again at or after states_same equals the stored one,
		// every stored state after it is right too: an edit costs the lines
		// from it down to where the region state stops changing. A reading
		// that stops before that point drops the states after it.
		mutable std::vector<int> region_states{ -1 };
		mutable int states_known = 1;
		mutable int states_dirty = INT_MAX; // INT_MAX: none
		mutable int states_same = 0;

		// Lines [p_from, p_from + p_old) became p_new lines.
		void _states_edit(int p_from, int p_new, int p_old);
		void _states_reset();
		// The state at the start of line p_line + 1, from the one at its start.
		int _state_after(int p_line, int p_state) const;

		void _update_line_cache(int p_line) const;
		int _take_slot(bool p_keep_block);
		void _reset_counts();
		// A removed or cleared line's slot: free for reuse, keeping its
		// blocks while the free slots holding blocks are fewer than p_limit.
		void _free_slot(uint32_t p_slot, int p_limit);
		void _count_width(int p_width, int p_delta) const;
		void _measure(Line &p_line, const Advances &p_adv) const;
		// Calls p_mark(int column, int region, bool is_end) for each
		// colour-region key of p_text, in column order, until it answers
		// false: the marks of a line holding p_text.
		template <class F>
		void _find_marks(const String &p_text, F p_mark) const;
		void _update_marks(Line &p_line) const;
		void _uncount(const Line &p_line) const {
			if (p_line.cached_width >= 0) {
				_count_width(p_line.cached_width, -1);
			}
		}

	public:
		void set_color_regions(const Vector<ColorRegion> *p_regions) {
			regions = p_regions;
			clear_caches();
		}
		// A line measured with another font (or none) must be measured again.
		void set_font(const Ref<Font> &p_font) {
			if (font != p_font) {
				font = p_font;
				clear_caches();
			}
		}
		void set_tab_size(int p_tab_size) { tab_size = p_tab_size; }

		int size() const { return int(order.size()); }
		const String &operator[](int p_line) const { return _at(p_line).content; }
		Line &get_line(int p_line) { return _at(p_line); }
		const Line &get_line(int p_line) const { return _at(p_line); }

		void set(int p_line, const String &p_text);
		// Inserts fresh lines before p_line (0 to size()).
		void insert(int p_line, const String &p_text);
		// Inserts p_count fresh empty lines before p_line; the caller fills
		// their content, then calls lines_filled with the same range.
		void insert_empty(int p_line, int p_count);
		void lines_filled(int p_line, int p_count);
		// Inserts fresh lines before p_line, each filled by
		// p_fill(String &r_content, const Advances &p_adv, int &r_width),
		// which answers whether another follows, and measured at once (while
		// its characters are still in the cache); answers how many. p_fill
		// may give the line's width as p_adv measures it (-1: measured
		// here). r_content may hold an old line's text in a block kept for
		// reuse: p_fill overwrites it whole. p_chars: about how many
		// characters the lines hold.
		template <class F>
		int insert_filled(int p_line, int p_chars, F p_fill);
		void remove(int p_line);
		void remove_range(int p_from, int p_to); // lines [p_from, p_to)
		void clear(); // one empty line
		// As clear, with every line's block kept for the lines inserted next;
		// drop_spare_blocks afterwards frees what they did not take.
		void clear_keeping_blocks();
		void drop_spare_blocks();
		void clear_caches();

		int get_line_width(int p_line) const;
		int get_max_width() const;
		const RegionMarks &get_color_region_info(int p_line) const;
		// The colour region open where line p_line starts (-1: none).
		int get_region_state(int p_line) const;
	};

	// [SECTION] undo records
	struct TextOperation {
		enum Type {
			TYPE_NONE,
			TYPE_INSERT,
			TYPE_REMOVE,
		};
		Type type = TYPE_NONE;
		int from_line = 0, from_column = 0;
		int to_line = 0, to_column = 0;
		String text;
		uint32_t version = 0;
		bool group_first = false;
		bool group_last = false;
	};

	struct Cursor {
		int wanted_x = 0; // pixels: kept across vertical moves
		int line = 0;
		int column = 0;
		int x_offset = 0; // horizontal scroll, pixels
		int line_offset = 0; // first visible line
	};

	struct Selection {
		SelectionMode mode = SELECTION_MODE_NONE;
		int anchor_line = 0, anchor_column = 0;
		bool shift_applied = false;
		bool active = false;
		int from_line = 0, from_column = 0;
		int to_line = 0, to_column = 0;
		bool anchor_at_start = false;
	};

	struct Cache {
		Ref<Texture> tab_icon;
		Ref<StyleBox> style_normal;
		Ref<StyleBox> style_focus;
		Ref<Font> font;
		Color font_color;
		Color font_selected_color;
		Color selection_color;
		Color mark_color;
		Color breakpoint_color;
		Color current_line_color;
		Color brace_mismatch_color;
		int line_spacing = 1;
		int line_number_w = 1;
		Size2 size = Size2(1, 1);
	};

	static bool _is_symbol(CharType c);
	static bool _is_completable(CharType c);
	static bool _is_word_char(CharType c);

private:
	Cursor cursor;
	Selection selection;
	Cache cache;

	TextOperation pending_op;
	// A pending removal grows backward (backspaces): what each removal
	// takes off before pending_op.text is appended here reversed, character
	// by character, and put in front of the text once, when the operation
	// is pushed. Prepending each piece would copy the whole text every
	// time: a burst of n backspaces would cost n^2.
	std::vector<CharType> pending_head_reversed;
	std::deque<TextOperation> undo_stack;
	int undo_position = 0; // == undo_stack.size(): nothing undone
	int undo_max_ops = 0; // from the project setting

	Color symbol_color;
	HashMap<String, Color> keyword_colors;
	// Bit n set: some keyword is n characters long (bit 0: 64 or more), so
	// that the drawing looks up only words of a keyword's length.
	uint64_t keyword_lengths = 0;
	Color custom_bg_color;
	Vector<ColorRegion> color_regions;

	// Completion and hint.
	Set<String> completion_prefixes;
	bool completion_enabled = false;
	Vector<String> completion_candidates;
	Vector<String> completion_options;
	bool completion_active = false;
	String completion_current;
	String completion_typed;
	int completion_index = 0;
	Rect2 completion_rect;
	int completion_first_shown = 0;
	String code_hint;
	int code_hint_x = -65535;

	bool replacing_text = false;
	Text text;
	uint32_t version_counter = 0;
	uint32_t saved_version = 0;
	int max_chars = 0;
	bool readonly = false;
	bool syntax_coloring = false;
	int tab_size = 4;
	bool setting_line = false;
	bool wrap = false;
	bool draw_tabs = false;
	bool cursor_changed_pending = false;
	bool text_changed_pending = false;
	bool show_line_numbers = false;
	bool auto_brace_completion = false;
	bool brace_matching = false;
	bool clipboard_whole_line = false;
	uint64_t last_double_click_msec = 0;

	Timer *idle_timer = nullptr;
	ScrollBar *h_scroll = nullptr;
	ScrollBar *v_scroll = nullptr;
	bool scrollbars_updating = false;

	// The word tooltip's owner, held by ID: it may be freed while set.
	uint32_t tooltip_target = 0;
	StringName tooltip_method;
	Variant tooltip_data;

	bool complex_op_pending = false;

	// [SECTION] model
	bool _base_insert_text(int p_line, int p_char, const String &p_text, int &r_end_line, int &r_end_char);
	bool _base_remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column);
	void _text_change_notice();
	void _keep_positions_in_text();
	void _cursor_change_notice();
	void _clear_redo();
	void _do_text_op(const TextOperation &p_op, bool p_reverse);
	void _trim_undo_history();
	void _clear(bool p_keep_blocks = false);
	void _text_changed_emit();
	void _cursor_changed_emit();

	// [SECTION] colouring and search
	IntArray _search_bind(const String &p_key, uint32_t p_search_flags, int p_from_line, int p_from_column) const;

	// [SECTION] editing commands
	static bool _is_pair_symbol(CharType c);
	static bool _is_pair_left_symbol(CharType c);
	static CharType _get_right_pair_symbol(CharType c);
	void _consume_backspace_for_pair_symbol(int p_from_line, int p_from_column);
	void _remove_selection_for_typing();

	// [SECTION] view and scrolling
	struct BraceMatch {
		bool active = false; // a bracket to match stands at the cursor
		bool found = false;
		int line = 0, column = 0; // its partner, when found
	};
	void _match_braces(BraceMatch &r_open, BraceMatch &r_close) const;
	void _update_caches();
	void _update_scrollbars();
	void _scroll_moved(double p_value);
	void _draw();
	// The rows' plain characters are drawn by runs (off only to compare the
	// commands with every character drawn one at a time, see _draw).
	static bool draw_row_runs;
	// The colouring's walk over a drawn row, carried from row to row.
	struct RowColors;
	void _row_colors(RowColors &r_state, int p_from, int p_to, const Color **r_colors) const;
	void _draw_completion(const Point2i &p_cursor_pos);
	void _draw_code_hint(const Point2i &p_cursor_pos);

	// [SECTION] input
	bool _get_mouse_pos(const Point2i &p_mouse, int &r_row, int &r_col) const;
	void _key_input(const InputEventKey &p_key);
	void _mouse_button(const InputEventMouseButton &p_mb);
	void _type_char(CharType p_char);
	void _shift_tab_selection(bool p_unindent);

	// [SECTION] completion
	void _update_completion_candidates();
	void _confirm_completion();
	void _cancel_completion();
	void _cancel_code_hint();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// [SECTION] model
	void _insert_text(int p_line, int p_column, const String &p_text, int *r_end_line = nullptr, int *r_end_column = nullptr);
	void _remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column);
	void _insert_text_at_cursor(const String &p_text);
	String _base_get_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) const;
	void _push_current_op();
	void _begin_compex_operation();
	void _end_compex_operation();

	void set_text(const String &p_text);
	void clear();
	void undo();
	void redo();
	void clear_undo_history();
	uint32_t get_version() const { return pending_op.version; }
	uint32_t get_saved_version() const { return saved_version; }
	void tag_saved_version() { saved_version = get_version(); }
	int get_undo_stack_size() const { return int(undo_stack.size()); }

	int get_line_count() const { return text.size(); }
	void set_readonly(bool p_readonly) { readonly = p_readonly; }
	bool is_readonly() const { return readonly; }
	void set_wrap(bool p_wrap) { wrap = p_wrap; }
	void set_max_chars(int p_max_chars) { max_chars = p_max_chars; }
	static void set_draw_row_runs(bool p_enabled) { draw_row_runs = p_enabled; }
	void set_draw_tabs(bool p_draw) { draw_tabs = p_draw; }
	bool is_drawing_tabs() const { return draw_tabs; }
	void set_syntax_coloring(bool p_enabled);
	bool is_syntax_coloring_enabled() const { return syntax_coloring; }
	void set_auto_brace_completion(bool p_enabled) { auto_brace_completion = p_enabled; }

	// [SECTION] colouring and search
	void add_keyword_color(const String &p_keyword, const Color &p_color);
	void add_color_region(const String &p_begin_key, const String &p_end_key, const Color &p_color, bool p_line_only = false);
	void set_symbol_color(const Color &p_color);
	void set_custom_bg_color(const Color &p_color);
	void clear_colors();
	String get_word_under_cursor() const;
	bool search(const String &p_key, uint32_t p_search_flags, int p_from_line, int p_from_column, int &r_line, int &r_column) const;
	const Text &get_text_store() const { return text; }

	// [SECTION] editing commands
	void insert_text_at_cursor(const String &p_text);
	void insert_at(const String &p_text, int p_line);
	void set_line(int p_line, const String &p_text);
	void select(int p_from_line, int p_from_column, int p_to_line, int p_to_column);
	void select_all();
	void deselect();
	bool is_selection_active() const { return selection.active; }
	int get_selection_from_line() const;
	int get_selection_from_column() const;
	int get_selection_to_line() const;
	int get_selection_to_column() const;
	String get_selection_text() const;
	void cut();
	void copy();
	void paste();
	void backspace_at_cursor();
	void _pre_shift_selection();
	void _post_shift_selection();
	void _consume_pair_symbol(CharType p_char);
	String get_text() const;
	String get_line(int p_line) const;
	int get_char_count() const;
	String get_text_for_completion() const;
	void set_line_as_marked(int p_line, bool p_marked);
	void set_line_as_breakpoint(int p_line, bool p_breakpoint);
	bool is_line_set_as_breakpoint(int p_line) const;
	void get_breakpoints(List<int> *p_breakpoints) const;

	// [SECTION] view and scrolling
	int get_visible_rows() const;
	int get_row_height() const;
	int get_v_scroll() const;
	void set_v_scroll(int p_scroll);
	int get_h_scroll() const;
	void set_h_scroll(int p_scroll);
	void adjust_viewport_to_cursor();
	void set_show_line_numbers(bool p_show);
	// Underlines the bracket at the cursor and its partner (off by default).
	void set_brace_matching(bool p_enabled) {
		brace_matching = p_enabled;
		update();
	}
	CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const override;
	const Cursor &get_cursor() const { return cursor; }
	const Selection &get_selection() const { return selection; }

	// [SECTION] input
	void cursor_set_line(int p_line);
	void cursor_set_column(int p_column);
	int cursor_get_line() const { return cursor.line; }
	int cursor_get_column() const { return cursor.column; }
	int get_char_pos_for(int p_px, const String &p_line) const;
	int get_column_x_offset(int p_column, const String &p_line) const;
	void _input_event(InputEvent p_event);

	// [SECTION] completion, hint and tooltip
	void set_completion(bool p_enabled, const Vector<String> &p_prefixes);
	void query_code_comple();
	void code_complete(const Vector<String> &p_strings);
	bool is_completion_active() const { return completion_active; }
	String get_completion_current() const { return completion_current; }
	void set_code_hint(const String &p_hint);
	String get_code_hint() const { return code_hint; }
	void set_tooltip_request_func(Object *p_obj, const StringName &p_function, const Variant &p_udata);
	String get_tooltip(const Point2 &p_pos) const override;

	TextEdit();
	~TextEdit();
};

#endif // ORVANE_SCENE_GUI_TEXT_EDIT_H
