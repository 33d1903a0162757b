#include "scene/gui/grid_container.h"

#include <map>
#include <set>
#include <vector>

// One measuring pass: the cells of the visible children in child order, and
// per column (row) the widest (tallest) truncated minimum and whether any
// child there expands. A column count below 1 (the setter stores any int)
// lays out as one column rather than dividing by zero.
struct GridContainer::Cells {
	std::vector<uint32_t> ids;
	std::vector<int> col, row;
	std::map<int, int64_t> widths, heights;
	std::set<int> expand_cols, expand_rows;
	int max_col = 0, max_row = 0;
	int64_t width = 0, height = 0;
};

void GridContainer::_measure(Cells &r_cells) const {
	const int cols = MAX(columns, 1);
	const int hsep = get_constant("hseparation");
	const int vsep = get_constant("vseparation");
	int k = 0;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = get_child(i)->cast_to<Control>();
		if (!c || !c->is_visible()) {
			continue;
		}
		const int row = k / cols, col = k % cols;
		k++;
		const Size2 ms = c->get_combined_minimum_size();
		const int w = control_float_to_int(ms.x), h = control_float_to_int(ms.y);
		auto wit = r_cells.widths.find(col);
		r_cells.widths[col] = wit == r_cells.widths.end() ? w : MAX(wit->second, (int64_t)w);
		auto hit = r_cells.heights.find(row);
		r_cells.heights[row] = hit == r_cells.heights.end() ? h : MAX(hit->second, (int64_t)h);
		r_cells.max_col = MAX(r_cells.max_col, col);
		r_cells.max_row = MAX(r_cells.max_row, row);
		if (c->get_h_size_flags() & SIZE_EXPAND) {
			r_cells.expand_cols.insert(col);
		}
		if (c->get_v_size_flags() & SIZE_EXPAND) {
			r_cells.expand_rows.insert(row);
		}
		r_cells.ids.push_back(c->get_instance_ID());
		r_cells.col.push_back(col);
		r_cells.row.push_back(row);
	}
	for (const auto &e : r_cells.widths) {
		r_cells.width += e.second;
	}
	for (const auto &e : r_cells.heights) {
		r_cells.height += e.second;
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
	const int hsep = get_constant("hseparation");
	const int vsep = get_constant("vseparation");
	const Size2 size = get_size();
	Cells cells;
	_measure(cells);
	const int64_t col_share = cells.expand_cols.empty() ? 0 : control_float_to_int((size.x - cells.width) / cells.expand_cols.size());
	const int64_t row_share = cells.expand_rows.empty() ? 0 : control_float_to_int((size.y - cells.height) / cells.expand_rows.size());
	int64_t x = 0, y = 0;
	for (size_t i = 0; i < cells.ids.size(); i++) {
		const int col = cells.col[i], row = cells.row[i];
		if (col == 0) {
			x = 0;
			if (row > 0) {
				y += cells.heights[row - 1] + vsep + (cells.expand_rows.count(row - 1) ? row_share : 0);
			}
		}
		const int64_t w = cells.widths[col] + (cells.expand_cols.count(col) ? col_share : 0);
		const int64_t h = cells.heights[row] + (cells.expand_rows.count(row) ? row_share : 0);
		// Placing a child may run scripts that free its siblings.
		Object *o = ObjectDB::get_instance(cells.ids[i]);
		Control *c = o ? o->cast_to<Control>() : nullptr;
		if (c && c->get_parent() == this) {
			fit_child_in_rect(c, Rect2(x, y, w, h));
		}
		x += cells.widths[col] + hsep + (cells.expand_cols.count(col) ? col_share : 0);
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
