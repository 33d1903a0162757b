#ifndef ORVANE_SCENE_GUI_GRID_CONTAINER_H
#define ORVANE_SCENE_GUI_GRID_CONTAINER_H

// GridContainer: visible children fill cells left to right, then top to
// bottom, `columns` to a row; each column is as wide as its widest child and
// each row as tall as its tallest, "hseparation" and "vseparation" apart.
// Columns (rows) with an expanding child share the spare space equally in
// whole pixels; what truncation drops stays at the right (bottom).

#include "scene/gui/container.h"

class GridContainer : public Container {
	OV_CLASS(GridContainer, Container);

	int columns = 1;

	struct Cells;
	void _measure(Cells &r_cells) const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_columns(int p_columns);
	int get_columns() const { return columns; }
	Size2 get_minimum_size() const override;

	GridContainer();
};

#endif // ORVANE_SCENE_GUI_GRID_CONTAINER_H
