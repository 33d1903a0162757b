// RichTextLabel built by calls rather than BBCode: add_text (with newlines),
// every push, pop, newline, add_image and clear in any order, laid out at
// widths -5 to 5 (and 100) between them.
//
// Oracle (model): a stack of the kinds pushed since the last clear (a
// negative indent and a missing font are refused). pop on an empty stack is
// refused and changes nothing; otherwise the open item
// (get_current_item) is always the item of the stack's top kind, exactly as
// deep as the stack, and every item on its parent chain is listed by its
// parent at its own position. The layout counts exactly the characters
// added since the last clear (newlines are items, not characters; an image
// is one).
// Nothing may leak (LSan) or touch freed memory.
//
// Input: one operation per byte followed by its operand bytes.

#include "fuzz/fuzz_gui_setup.h"
#include "scene/gui/rich_text_label.h"

#include <cstdio>
#include <vector>

namespace {

void rts_check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "RichTextLabel stack: %s\n", p_what);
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
	FuzzReader r(p_data, p_size);
	RichTextLabel *label = memnew(RichTextLabel);
	label->set_size(Size2(100, 100));
	Ref<ImageTexture> image = memnew(ImageTexture);
	image->create(4, 4, Image::FORMAT_RGBA);
	std::vector<RichTextLabel::ItemType> stack;
	int chars = 0;

	for (int step = 0; step < 256 && r.remaining(); step++) {
		const uint8_t op = r.u8();
		switch (op % 12) {
			case 0: {
				String s;
				const int len = r.u8() % 9;
				for (int i = 0; i < len; i++) {
					const CharType c = CharType("ab \n\t.\xe9"[r.u8() % 7] & 0xFF);
					s += c;
					chars += c != '\n';
				}
				label->add_text(s);
			} break;
			case 1: { // refused without a font (no theme here gives one)
				const Ref<Font> font = label->get_font("normal_font");
				label->push_font(font);
				if (font.is_valid()) {
					stack.push_back(RichTextLabel::ITEM_FONT);
				}
			} break;
			case 2:
				label->push_color(Color(r.u8() / 255.0, 0, 0));
				stack.push_back(RichTextLabel::ITEM_COLOR);
				break;
			case 3:
				label->push_underline();
				stack.push_back(RichTextLabel::ITEM_UNDERLINE);
				break;
			case 4:
				label->push_align(RichTextLabel::Align(r.u8() % 4));
				stack.push_back(RichTextLabel::ITEM_ALIGN);
				break;
			case 5: { // a negative level is refused
				const int level = int(r.u8() % 8) - 2;
				label->push_indent(level);
				if (level >= 0) {
					stack.push_back(RichTextLabel::ITEM_INDENT);
				}
			} break;
			case 6:
				label->push_list(RichTextLabel::ListType(r.u8() % 3));
				stack.push_back(RichTextLabel::ITEM_LIST);
				break;
			case 7:
				label->push_meta(int(r.u8()));
				stack.push_back(RichTextLabel::ITEM_META);
				break;
			case 8:
			case 9:
				label->pop();
				if (!stack.empty()) {
					stack.pop_back();
				}
				break;
			case 10:
				if (op & 0x80) {
					label->clear();
					stack.clear();
					chars = 0;
				} else if (op & 0x40) {
					label->add_image(image);
					chars++; // an image counts as one character
				} else {
					label->add_newline();
				}
				break;
			case 11: { // a layout at a small or negative width
				const int w = (op & 0x80) ? 100 : int(r.u8() % 11) - 5;
				label->set_size(Size2(w, 100));
				label->get_content_height();
				const int x = r.u8() % 8;
				label->get_cursor_shape(Point2(x, r.u8() % 8));
			} break;
		}
		// The open item against the model.
		const RichTextLabel::Item *cur = label->get_current_item();
		rts_check(cur, "no open item");
		rts_check(cur->type == (stack.empty() ? RichTextLabel::ITEM_MAIN : stack.back()), "the open item is not the last one pushed");
		size_t depth = 0;
		for (const RichTextLabel::Item *it = cur; it->parent; it = it->parent) {
			const RichTextLabel::Item *p = it->parent;
			rts_check(it->sibling_index >= 0 && it->sibling_index < int(p->subitems.size()) && p->subitems[it->sibling_index] == it, "an open item its parent does not list");
			depth++;
		}
		rts_check(depth == stack.size(), "the open item is not as deep as the pushes");
		rts_check(cur == label->get_main_item() || depth > 0, "a nested open item that is the root");
	}
	label->set_size(Size2(100, 100));
	label->get_content_height();
	rts_check(label->get_total_character_count() == chars, "the layout counts other characters than were added");
	memdelete(label);
	MessageQueue::get_singleton()->flush();
	return 0;
}
