#ifndef ORVANE_SCENE_GUI_LABEL_H
#define ORVANE_SCENE_GUI_LABEL_H

// Label: one line of text in the theme's "font" and "font_color" of its type.
// FIXME: the full Label (alignment, autowrap, clipping, shadows, visible
// characters) arrives with the text controls; this holds what the tooltip
// needs: a text, the minimum size it takes and its drawing.

#include "scene/gui/control.h"

class Label : public Control {
	OV_CLASS(Label, Control);

	String text;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_text(const String &p_string);
	String get_text() const { return text; }
	Size2 get_minimum_size() const override;

	Label(const String &p_text = String());
};

// The label inside a window's tooltip panel: its look is read under its own
// class name.
class TooltipLabel : public Label {
	OV_CLASS(TooltipLabel, Label);
};

#endif // ORVANE_SCENE_GUI_LABEL_H
