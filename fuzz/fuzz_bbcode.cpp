// RichTextLabel BBCode: any text parsed into the item tree, laid out, hit
// and searched.
//
// Oracle: the tree is well formed after the parse (every child names its
// parent and its own position, creation indices grow in document order, the
// open item lies in the tree, at most 512 levels were opened by the parse);
// the layout counts exactly the characters of the text items (no image loads
// here); the text items hold no more characters than the input; a search for
// the start of the first text item finds it.
// Any input must parse in time linear in its length (the per-input timeout).
//
// Input: byte 0 picks the layout width (-5 to 250), the rest is the BBCode,
// read as UTF-8.

#include "fuzz/fuzz_gui_setup.h"
#include "scene/gui/rich_text_label.h"

#include <cstdio>
#include <vector>

namespace {

void bb_check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "BBCode: %s\n", p_what);
		abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_gui_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_gui_setup();
	if (p_size < 1) {
		return 0;
	}
	String bbcode;
	bbcode.parse_utf8(reinterpret_cast<const char *>(p_data + 1), int(p_size - 1));

	RichTextLabel *label = memnew(RichTextLabel);
	label->set_size(Size2(int(p_data[0]) - 5, 100));
	label->parse_bbcode(bbcode);

	// Walk the tree in document order without recursion.
	const RichTextLabel::Item *main = label->get_main_item();
	std::vector<const RichTextLabel::Item *> stack{ main };
	int last_index = -1;
	int text_chars = 0;
	bool current_found = false;
	const RichTextLabel::Item *first_text = nullptr;
	while (!stack.empty()) {
		const RichTextLabel::Item *it = stack.back();
		stack.pop_back();
		bb_check(it->index > last_index, "creation indices do not grow in document order");
		last_index = it->index;
		current_found = current_found || it == label->get_current_item();
		if (it->type == RichTextLabel::ITEM_TEXT) {
			bb_check(it->text.length() > 0, "an empty text item");
			text_chars += it->text.length();
			if (!first_text) {
				first_text = it;
			}
		}
		for (int i = int(it->subitems.size()) - 1; i >= 0; i--) {
			bb_check(it->subitems[i]->parent == it, "a child names another parent");
			bb_check(it->subitems[i]->sibling_index == i, "a child's position is wrong");
			stack.push_back(it->subitems[i]);
		}
	}
	bb_check(current_found, "the open item is outside the tree");
	int depth = 0;
	for (const RichTextLabel::Item *it = label->get_current_item(); it->parent; it = it->parent) {
		depth++;
	}
	bb_check(depth <= RichTextLabel::MAX_BBCODE_NESTING, "more levels open than the cap");
	bb_check(text_chars <= bbcode.length(), "the text items hold more characters than the input");

	label->get_content_height(); // lays every line out
	bb_check(label->get_total_character_count() == text_chars, "the layout counts other characters than the text items");
	label->get_cursor_shape(Point2(3, 3)); // hit-tests

	label->set_selection_enabled(true);
	if (first_text) {
		const String piece = first_text->text.substr(0, 3);
		bb_check(label->search(piece), "a piece of a text item is not found");
		label->selection_copy();
		label->search(piece, true);
	}
	memdelete(label);
	MessageQueue::get_singleton()->flush();
	return 0;
}
