#ifndef ORVANE_SCENE_GUI_BOX_CONTAINER_H
#define ORVANE_SCENE_GUI_BOX_CONTAINER_H

// BoxContainer: children in a row (HBoxContainer) or a column
// (VBoxContainer), "separation" apart; spare length goes to the children
// with SIZE_EXPAND in proportion to their stretch ratios, in whole pixels, the
// last expanding child ending at the far edge. A child counts for the
// minimum size by its own hidden flag, for the layout by its visibility.

#include "scene/gui/container.h"

class MarginContainer;

class BoxContainer : public Container {
	OV_CLASS(BoxContainer, Container);

public:
	enum AlignMode : int {
		ALIGN_BEGIN,
		ALIGN_CENTER,
		ALIGN_END,
	};

private:
	bool vertical;
	AlignMode align = ALIGN_BEGIN;

	void _resort();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void add_spacer(bool p_begin = false);
	void set_alignment(AlignMode p_align);
	AlignMode get_alignment() const { return align; }
	Size2 get_minimum_size() const override;

	BoxContainer(bool p_vertical = false);
};

class HBoxContainer : public BoxContainer {
	OV_CLASS(HBoxContainer, BoxContainer);

public:
	HBoxContainer() :
			BoxContainer(false) {}
};

class VBoxContainer : public BoxContainer {
	OV_CLASS(VBoxContainer, BoxContainer);

public:
	MarginContainer *add_margin_child(const String &p_label, Control *p_control, bool p_expand = false);

	VBoxContainer() :
			BoxContainer(true) {}
};

#endif // ORVANE_SCENE_GUI_BOX_CONTAINER_H
