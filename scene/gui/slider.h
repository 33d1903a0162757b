#ifndef ORVANE_SCENE_GUI_SLIDER_H
#define ORVANE_SCENE_GUI_SLIDER_H

// Slider: a Range shown as a grabber on a track, with optional tick marks.
// A press jumps the value linearly to the pressed point; a drag then moves the
// unit value by the displacement over (length - grabber length). Horizontal
// sliders grow to the right, vertical ones upward.

#include "scene/gui/range.h"

class Slider : public Range {
	OV_CLASS(Slider, Range);

	int grab_pos = 0;
	float grab_unit = 0;
	bool grabbing = false;
	int ticks = 0; // 0..MAX_TICKS
	bool mouse_inside = false;
	Orientation orientation;
	float custom_step = -1;
	bool ticks_on_borders = false;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// More tick marks than pixels on any screen draw nothing new, and the
	// count drives a loop per draw.
	static constexpr int MAX_TICKS = 4096;

	void _input_event(const InputEvent &p_event);
	void set_ticks(int p_count);
	int get_ticks() const { return ticks; }
	void set_ticks_on_borders(bool p_enable);
	bool get_ticks_on_borders() const { return ticks_on_borders; }
	void set_custom_step(float p_step) { custom_step = p_step; }
	float get_custom_step() const { return custom_step; }
	Size2 get_minimum_size() const override;

	Slider(Orientation p_orientation = VERTICAL);
};

class HSlider : public Slider {
	OV_CLASS(HSlider, Slider);

public:
	HSlider() :
			Slider(HORIZONTAL) { set_v_size_flags(0); }
};

class VSlider : public Slider {
	OV_CLASS(VSlider, Slider);

public:
	VSlider() :
			Slider(VERTICAL) { set_h_size_flags(0); }
};

#endif // ORVANE_SCENE_GUI_SLIDER_H
