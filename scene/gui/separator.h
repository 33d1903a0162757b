#ifndef ORVANE_SCENE_GUI_SEPARATOR_H
#define ORVANE_SCENE_GUI_SEPARATOR_H

// Separator: one line drawn with the style box "separator", as thick as the
// box's texture, centred across the control. HSeparator and VSeparator are
// the two creatable forms.

#include "scene/gui/control.h"

class Separator : public Control {
	OV_CLASS(Separator, Control);

public:
	enum Orientation {
		HORIZONTAL,
		VERTICAL,
	};

private:
	Orientation orientation;

protected:
	void _notification(int p_what);

public:
	Size2 get_minimum_size() const override;

	Separator(Orientation p_orientation = HORIZONTAL);
};

class HSeparator : public Separator {
	OV_CLASS(HSeparator, Separator);

public:
	HSeparator() :
			Separator(HORIZONTAL) {}
};

class VSeparator : public Separator {
	OV_CLASS(VSeparator, Separator);

public:
	VSeparator() :
			Separator(VERTICAL) {}
};

#endif // ORVANE_SCENE_GUI_SEPARATOR_H
