#ifndef ORVANE_SCENE_RESOURCES_FONT_H
#define ORVANE_SCENE_RESOURCES_FONT_H

// Font: text drawing into canvas items.
// FIXME: stand-in until the theme and font resources land. It draws nothing
// and records each drawing call (what, text or character, position), so the
// canvas item's text commands can be checked.

#include "core/color.h"
#include "core/math/math_2d.h"
#include "core/resource.h"

class Font : public Resource {
	OV_CLASS(Font, Resource);

public:
	struct Call {
		String what; // "draw" or "draw_char"
		RID item;
		Point2 pos;
		String text; // the text, or the character and the next one
		int clip_w = -1;
	};
	Vector<Call> calls;

	virtual void draw(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate = Color(1, 1, 1), int p_clip_w = -1) const {
		Call c;
		c.what = "draw";
		c.item = p_canvas_item;
		c.pos = p_pos;
		c.text = p_text;
		c.clip_w = p_clip_w;
		const_cast<Font *>(this)->calls.push_back(c);
	}
	// The horizontal advance of the character; the stand-in has no glyphs.
	virtual float draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next = 0, const Color &p_modulate = Color(1, 1, 1)) const {
		Call c;
		c.what = "draw_char";
		c.item = p_canvas_item;
		c.pos = p_pos;
		c.text = String::chr(p_char) + (p_next ? String::chr(p_next) : String());
		const_cast<Font *>(this)->calls.push_back(c);
		return 0;
	}

	Font() {}
};

#endif // ORVANE_SCENE_RESOURCES_FONT_H
