#ifndef ORVANE_SCENE_RESOURCES_STYLE_BOX_H
#define ORVANE_SCENE_RESOURCES_STYLE_BOX_H

// StyleBox: a box drawn behind GUI elements, one kind per subclass.
// FIXME: stand-in until the theme resources land. It draws nothing and
// records the rectangles it is asked to draw.

#include "core/math/math_2d.h"
#include "core/resource.h"

class StyleBox : public Resource {
	OV_CLASS(StyleBox, Resource);

public:
	Vector<Rect2> drawn;

	virtual void draw(RID p_canvas_item, const Rect2 &p_rect) const { const_cast<StyleBox *>(this)->drawn.push_back(p_rect); }

	StyleBox() {}
};

#endif // ORVANE_SCENE_RESOURCES_STYLE_BOX_H
