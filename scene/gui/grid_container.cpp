#include "scene/gui/grid_container.h"

#include <vector>

#include "scene/scene_string_names.h"

// One measuring pass: the cells of the visible children in child order, and
// per column (row) the widest (tallest) truncated minimum and whether any
// child there expands. Columns and rows are numbered densely from 0, so each
// is an index into plain arrays. A column count below 1 (the setter stores
// any int) lays out as one column rather than dividing by zero.
struct GridContainer::Cells {
	std::vector<uint32_t> ids;
	std::vector<int> col, row;
	std::vector<int64_t> widths, heights;
	std::vector<char> expand_cols, expand_rows;
	int expand_col_count = 0, expand_row_count = 0;
	int max_col = 0, max_row = 0;
	int64_t width = 0, height = 0;
};

void GridContainer::_measure(Cells &r_cells) const {
	const int cols = MAX(columns, 1);
	const int hsep = get_constant(SceneStringNames::singleton->hseparation);
	const int vsep = get_constant(SceneStringNames::singleton->vseparation);
	const int count = get_child_count();
	r_cells.ids.reserve(count);
	r_cells.col.reserve(count);
	r_cells.row.reserve(count);
	int k = 0;
	for (int i = 0; i < count; i++) {
		Node *n = get_child(i);
		const Control *c = n->is_gui_control() ? static_cast<const Control *>(n) : nullptr;
		if (!c || !c->is_visible()) {
			continue;
		}
		const int row = k / cols, col = k % cols;
		k++;
		const Size2 ms = c->get_combined_minimum_size();
		const int w = control_float_to_int(ms.x), h = control_float_to_int(ms.y);
		// Cells come in order: a column or row seen for the first time is
		// the next index.
		if (col == int(r_cells.widths.size())) {
			r_cells.widths.push_back(w);
			r_cells.expand_cols.push_back(0);
		} else {
			r_cells.widths[col] = MAX(r_cells.widths[col], (int64_t)w);
		}
		if (row == int(r_cells.heights.size())) {
			r_cells.heights.push_back(h);
			r_cells.expand_rows.push_back(0);
		} else {
			r_cells.heights[row] = MAX(r_cells.heights[row], (int64_t)h);
		}
		r_cells.max_col = MAX(r_cells.max_col, col);
		r_cells.max_row = MAX(r_cells.max_row, row);
		if ((c->get_h_size_flags() & SIZE_EXPAND) && !r_cells.expand_cols[col]) {
			r_cells.expand_cols[col] = 1;
			r_cells.expand_col_count++;
		}
		if ((c->get_v_size_flags() & SIZE_EXPAND) && !r_cells.expand_rows[row]) {
			r_cells.expand_rows[row] = 1;
			r_cells.expand_row_count++;
		}
		r_cells.ids.push_back(c->get_instance_ID());
		r_cells.col.push_back(col);
		r_cells.row.push_back(row);
	}
	for (int64_t w : r_cells.widths) {
		r_cells.width += w;
	}
	for (int64_t h : r_cells.heights) {
		r_cells.height += h;
	}
	r_cells.width += (int64_t)hsep * r_cells.max_col;
	r_cells.height += (int64_t)vsep * r_cells.max_row;
}

Size2 GridContainer::get_minimum_size() const {
	Cells cells;
	_measure(cells);
	return Size2(cells.width, cells.height);
}

void GridContainer::_notification(int p_what) {
	if (p_what != NOTIFICATION_SORT_CHILDREN) {
		return;
	}
	const int hsep = get_constant(SceneStringNames::singleton->hseparation);
	const int vsep = get_constant(SceneStringNames::singleton->vseparation);
	const Size2 size = get_size();
	Cells cells;
	_measure(cells);
	const int64_t col_share = cells.expand_col_count == 0 ? 0 : control_float_to_int((size.x - cells.width) / size_t(cells.expand_col_count));
	const int64_t row_share = cells.expand_row_count == 0 ? 0 : control_float_to_int((size.y - cells.height) / size_t(cells.expand_row_count));
	int64_t x = 0, y = 0;
	for (size_t i = 0; i < cells.ids.size(); i++) {
		const int col = cells.col[i], row = cells.row[i];
		if (col == 0) {
			x = 0;
			if (row > 0) {
				y += cells.heights[row - 1] + vsep + (cells.expand_rows[row - 1] ? row_share : 0);
			}
		}
		const int64_t w = cells.widths[col] + (cells.expand_cols[col] ? col_share : 0);
		const int64_t h = cells.heights[row] + (cells.expand_rows[row] ? row_share : 0);
		// Placing a child may run scripts that free its siblings.
		Object *o = ObjectDB::get_instance(cells.ids[i]);
		Control *c = o ? o->cast_to<Control>() : nullptr;
		if (c && c->get_parent() == this) {
			fit_child_in_rect(c, Rect2(x, y, w, h));
		}
		x += cells.widths[col] + hsep + (cells.expand_cols[col] ? col_share : 0);
	}
}

void GridContainer::set_columns(int p_columns) {
	columns = p_columns;
	queue_sort();
}

void GridContainer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_columns", "columns"), &GridContainer::set_columns);
	ObjectTypeDB::bind_method(_MD("get_columns"), &GridContainer::get_columns);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "columns", PROPERTY_HINT_RANGE, "1,1024,1"), "set_columns", "get_columns");
}

GridContainer::GridContainer() {
	set_stop_mouse(false);
}
