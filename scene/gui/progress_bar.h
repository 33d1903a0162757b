#ifndef ORVANE_SCENE_GUI_PROGRESS_BAR_H
#define ORVANE_SCENE_GUI_PROGRESS_BAR_H

// ProgressBar: a themed background, a fill as wide as the unit value's share
// of the width (drawn only once wider than the fill box's minimum width), and
// the percentage centred over both.

#include "scene/gui/range.h"

class ProgressBar : public Range {
	OV_CLASS(ProgressBar, Range);

	bool percent_visible = true;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_percent_visible(bool p_visible);
	bool is_percent_visible() const { return percent_visible; }
	Size2 get_minimum_size() const override;

	ProgressBar();
};

#endif // ORVANE_SCENE_GUI_PROGRESS_BAR_H
