/*
 * Lays out child controls as rows inside a frame and gives each row an optional input port on the
 * left and output port on the right. Slots are stored by row number, while ports are numbered
 * among the enabled ones, and the port lists are rebuilt on the first query after a layout or slot
 * change. Dragging with the mouse changes just the stored offset and emits signals; GraphEdit
 * listens to them and sets the actual position and stacking.
 */
#include "scene/gui/graph_node.h"

// Compares with a freshly built slot, so the defaults are defined in one place. set_slot uses this
// to decide whether an entry is worth storing.
bool GraphNode::Slot::is_default() const {
	const Slot d;
	return enable_left == d.enable_left && type_left == d.type_left && color_left == d.color_left && enable_right == d.enable_right && type_right == d.type_right && color_right == d.color_right;
}

// Calls p_func(row, row number) for every row in child order.
template <class F>
void GraphNode::_for_each_row(F p_func) const {
	// Children that are not controls, and top-level controls, take no row number. With a label, a
	// timer and a button as children, the label is row 0 and the button row 1. Hidden controls
	// still count. Layout, minimum size, ports and properties all number rows through this walk,
	// which is what keeps slot keys and rows in step.
	int n = 0;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = get_child(i)->cast_to<Control>();
		if (!c || c->is_set_as_toplevel()) {
			continue;
		}
		p_func(c, n++);
	}
}

// Returns a copy, with default values for a row that has no entry, and never adds one to the map.
GraphNode::Slot GraphNode::_get_slot(int p_idx) const {
	const Map<int, Slot>::Element *E = slot_map.find(p_idx);
	return E ? E->get() : Slot();
}

// Gives each row the full content width and its own minimum height. The centres it records are
// measured from the top of the content area, without the frame's offset, which _draw adds.
// _connpos_update advances its vertical position by the same steps, so the two must be changed
// together or the icons and the grab points drift apart.
void GraphNode::_resort() {
	const int sep = get_constant("separation");
	Ref<StyleBox> sb = get_stylebox("frame");
	const Size2 sb_min = sb.is_valid() ? sb->get_minimum_size() : Size2();
	const Point2 sb_ofs = sb.is_valid() ? sb->get_offset() : Point2();
	const int w = control_float_to_int(get_size().width - sb_min.width);
	row_centers.clear();
	int vofs = 0;
	_for_each_row([&](Control *p_row, int) {
		const int h = control_float_to_int(p_row->get_combined_minimum_size().height);
		fit_child_in_rect(p_row, Rect2(sb_ofs.x, sb_ofs.y + vofs, w, h));
		row_centers.push_back(control_float_to_int(h * 0.5f + vofs));
		if (vofs > 0) {
			vofs += sep;
		}
		vofs += h;
	});
	update();
	// Output ports lie at the right edge and port heights depend on the rows, so a new layout
	// makes the cached positions stale.
	ports_dirty = true;
}

// The width is the larger of the title line and the widest row, the height is the sum of the rows,
// and the frame's own minimum is added to both. A title 80 wide with a separation of 4 and a 16
// wide close icon needs 100, so a 120 wide row decides. Rows of 20, 30 and 10 with that separation
// add up to 68. Missing theme items count as zero.
Size2 GraphNode::get_minimum_size() const {
	Ref<Font> font = get_font("title_font");
	const int sep = get_constant("separation");
	Size2 ms(font.is_valid() ? font->get_string_size(title).width : 0.0f, 0);
	if (show_close) {
		Ref<Texture> close = get_icon("close");
		ms.x += sep + (close.is_valid() ? close->get_width() : 0);
	}
	_for_each_row([&](Control *p_row, int p_n) {
		const Size2 s = p_row->get_combined_minimum_size();
		ms.y += control_float_to_int(s.height);
		ms.x = MAX(ms.x, control_float_to_int(s.width));
		if (p_n > 0) {
			ms.y += sep;
		}
	});
	Ref<StyleBox> sb = get_stylebox("frame");
	return ms + (sb.is_valid() ? sb->get_minimum_size() : Size2());
}

// Rebuilds both port lists in row order. Only enabled sides get an entry, so an index is a port
// number and not a row: with an input on rows 0 and 2 and an output on row 2, the inputs are 0 and
// 1 and the output is 0. A slot whose row has no control yields no port.
void GraphNode::_connpos_update() {
	const int edge = get_constant("port_offset");
	const int sep = get_constant("separation");
	Ref<StyleBox> sb = get_stylebox("frame");
	const float top = sb.is_valid() ? sb->get_margin(MARGIN_TOP) : 0.0f;
	input_ports.clear();
	output_ports.clear();
	int vofs = 0;
	_for_each_row([&](Control *p_row, int p_n) {
		const int h = control_float_to_int(p_row->get_combined_minimum_size().height);
		const int y = control_float_to_int(top + vofs);
		// Whole-number division: a row 25 high has its port 12 below its top.
		const int center = h / 2 + y;
		const Map<int, Slot>::Element *E = slot_map.find(p_n);
		if (E) {
			const Slot &s = E->get();
			if (s.enable_left) {
				input_ports.push_back({ Vector2(edge, center), s.type_left, s.color_left });
			}
			if (s.enable_right) {
				// Outputs are measured from the right edge, so they depend on the current width:
				// at 200 wide with an edge constant of 5, x is 195.
				output_ports.push_back({ Vector2(control_float_to_int(get_size().width - edge), center), s.type_right, s.color_right });
			}
		}
		if (vofs > 0) {
			vofs += sep;
		}
		vofs += h;
	});
	ports_dirty = false;
}

// The six port queries: one body, the list and the report text chosen by
// the caller.
template <class T>
static T graph_port_field(const Vector<GraphNode::ConnCache> &p_ports, int p_idx, const char *p_error, T GraphNode::ConnCache::*p_field, const T &p_neutral) {
	// A bad index is reported and answered with the neutral value, so callers such as GraphEdit
	// can go on drawing with an outdated port number. The member pointer selects which field of
	// the entry is returned.
	if (p_idx < 0 || p_idx >= p_ports.size()) {
		PRINT_ERROR(p_error);
		return p_neutral;
	}
	return p_ports[p_idx].*p_field;
}

static const char *const GRAPH_INPUT_ERROR = "Index p_idx out of size (conn_input_cache.size()).";
static const char *const GRAPH_OUTPUT_ERROR = "Index p_idx out of size (conn_output_cache.size()).";

// Each query refreshes the lists before the index is checked; checking first would test it against
// an old port count. The refresh writes to the caches, which is why the queries are not const.
#define GRAPH_PORT_QUERY(m_name, m_list, m_error, m_type, m_field, m_neutral) \
	m_type GraphNode::m_name(int p_idx) {                                     \
		if (ports_dirty) {                                                    \
			_connpos_update();                                                \
		}                                                                     \
		return graph_port_field<m_type>(m_list, p_idx, m_error, &ConnCache::m_field, m_neutral); \
	}
GRAPH_PORT_QUERY(get_connection_input_pos, input_ports, GRAPH_INPUT_ERROR, Vector2, port_position, Vector2())
GRAPH_PORT_QUERY(get_connection_input_type, input_ports, GRAPH_INPUT_ERROR, int, port_type, 0)
GRAPH_PORT_QUERY(get_connection_input_color, input_ports, GRAPH_INPUT_ERROR, Color, port_color, Color(0, 0, 0, 1))
GRAPH_PORT_QUERY(get_connection_output_pos, output_ports, GRAPH_OUTPUT_ERROR, Vector2, port_position, Vector2())
GRAPH_PORT_QUERY(get_connection_output_type, output_ports, GRAPH_OUTPUT_ERROR, int, port_type, 0)
GRAPH_PORT_QUERY(get_connection_output_color, output_ports, GRAPH_OUTPUT_ERROR, Color, port_color, Color(0, 0, 0, 1))
#undef GRAPH_PORT_QUERY

int GraphNode::get_connection_input_count() {
	// Callers loop up to this count, so it has to refresh the lists just as the queries inside the
	// loop do.
	if (ports_dirty) {
		_connpos_update();
	}
	return input_ports.size();
}

int GraphNode::get_connection_output_count() {
	if (ports_dirty) {
		_connpos_update();
	}
	return output_ports.size();
}

void GraphNode::_draw() {
	Ref<StyleBox> sb = get_stylebox("frame");
	Ref<Texture> port = get_icon("port");
	Ref<Texture> close = get_icon("close");
	const int close_offset = get_constant("close_offset");
	const int title_offset = get_constant("title_offset");
	const int edge = get_constant("port_offset");
	Ref<Font> font = get_font("title_font");
	const Color title_color = get_color("title_color");
	const Point2 sb_ofs = sb.is_valid() ? sb->get_offset() : Point2();
	const Size2 sb_min = sb.is_valid() ? sb->get_minimum_size() : Size2();
	const Size2 size = get_size();

	Point2 icofs;
	if (port.is_valid()) {
		// Shifts by half the icon so that it is centred on the port point.
		icofs = Point2(control_float_to_int(-port->get_width() * 0.5f), control_float_to_int(-port->get_height() * 0.5f));
	}
	// The row centres start at the top of the content area, so the frame's offset is added here
	// once for all icons. With a 10 high icon, an offset of 24 and a row centre of 15, the icon's
	// top is at 34 and its middle at 39, which is 24 + 15.
	icofs.y = control_float_to_int(sb_ofs.y + icofs.y);

	if (sb.is_valid()) {
		draw_style_box(sb, Rect2(Point2(), size));
	}
	int w = control_float_to_int(size.width - sb_min.width);
	// The title gives up the width of the close icon, so a long title is cut off before it reaches
	// the button.
	if (show_close && close.is_valid()) {
		w -= close->get_width();
	}
	if (font.is_valid()) {
		draw_string(font, Point2(sb_ofs.x, title_offset + font->get_ascent() - font->get_height()), title, title_color, w);
	}
	if (show_close && close.is_valid()) {
		// Places the icon in the space taken from the title, at the right end of the content.
		// close_offset marks the icon's bottom edge, as its height is subtracted.
		const Point2 cpos(sb_ofs.x + w, close_offset - close->get_height());
		draw_texture(close, cpos);
		// _input_event tests clicks against this rectangle, so the clickable area is the one drawn
		// last. Emptying it in the other case turns the button off.
		close_button_rect = Rect2(cpos, close->get_size());
	} else {
		close_button_rect = Rect2();
	}
	if (port.is_null()) {
		return;
	}
	for (const Map<int, Slot>::Element *E = slot_map.front(); E; E = E->next()) {
		const int r = E->key();
		// Slots may be set for rows that don't exist, or before the first layout has recorded any
		// centres. They stay in the map and are skipped here.
		if (r < 0 || r >= row_centers.size()) {
			continue;
		}
		const Slot &s = E->get();
		if (s.enable_left) {
			port->draw(get_canvas_item(), icofs + Point2(edge, row_centers[r]), s.color_left);
		}
		if (s.enable_right) {
			port->draw(get_canvas_item(), icofs + Point2(control_float_to_int(size.width - edge), row_centers[r]), s.color_right);
		}
	}
}

// A left press either asks to close or starts a drag, and motion then changes the offset. Nothing
// here moves or raises the control itself: that is left to whoever listens to the signals.
void GraphNode::_input_event(const InputEvent &p_ev) {
	if (p_ev.type == InputEvent::MOUSE_BUTTON && p_ev.mouse_button.button_index == BUTTON_LEFT) {
		const Point2 pos(p_ev.mouse_button.x, p_ev.mouse_button.y);
		if (p_ev.mouse_button.pressed) {
			// An empty rectangle means that no close button is drawn. The return keeps a click on
			// the button from also starting a drag.
			if (close_button_rect.size != Size2() && close_button_rect.has_point(pos)) {
				emit_signal("close_request");
				return;
			}
			// The drag state is complete before "raise_request" goes out, since its handler runs
			// immediately.
			drag_accumulated = Vector2();
			is_dragging = true;
			drag_start_offset = offset;
			emit_signal("raise_request");
		} else {
			// Cleared before the signal, so a handler finds the drag already finished. A press and
			// release without motion still emits "dragged", so "from" and "to" can be equal.
			is_dragging = false;
			emit_signal("dragged", drag_start_offset, offset);
		}
	} else if (p_ev.type == InputEvent::MOUSE_MOTION && is_dragging) {
		// The offset is always the starting point plus the whole motion so far: from (100, 50),
		// steps of (5, 0) and (3, 2) lead to (108, 52). If a handler of "offset_changed" adjusts
		// the offset, for example to snap it to a grid, the small steps are therefore not lost.
		drag_accumulated += Vector2(p_ev.mouse_motion.relative_x, p_ev.mouse_motion.relative_y);
		set_offset(drag_start_offset + drag_accumulated);
	}
}

void GraphNode::set_title(const String &p_title) {
	title = p_title;
	// The title's width is part of the minimum size, so a longer title may widen the node.
	minimum_size_changed();
	update();
}

// Replaces both sides of a row's slot at once. Enabling or disabling a side also renumbers the
// ports below it: with inputs on rows 1 and 3, numbered 0 and 1, enabling an input on row 0 makes
// them 1 and 2. Connections in GraphEdit store port numbers and are not adjusted.
void GraphNode::set_slot(int p_idx, bool p_enable_left, int p_type_left, const Color &p_color_left, bool p_enable_right, int p_type_right, const Color &p_color_right) {
	if (p_idx < 0) {
		PRINT_ERROR("Condition ' p_idx<0 ' is true.");
		return;
	}
	Slot s;
	s.enable_left = p_enable_left;
	s.type_left = p_type_left;
	s.color_left = p_color_left;
	s.enable_right = p_enable_right;
	s.type_right = p_type_right;
	s.color_right = p_color_right;
	// A slot with default values is the same as no entry, since _get_slot returns defaults for a
	// missing row. Erasing it keeps the map to rows that differ.
	if (s.is_default()) {
		slot_map.erase(p_idx);
	} else {
		slot_map[p_idx] = s;
	}
	update();
	ports_dirty = true;
}

// Puts the row back to defaults, with no port on either side if that is what a new slot holds. A
// row without an entry is left as it is.
void GraphNode::clear_slot(int p_idx) {
	slot_map.erase(p_idx);
	update();
	ports_dirty = true;
}

void GraphNode::clear_all_slots() {
	slot_map.clear();
	update();
	ports_dirty = true;
}

// Stores the graph-space position and announces it, even when the value is unchanged. The
// control's own position is set later by GraphEdit, which subtracts the scroll values.
void GraphNode::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	// Read before the signal, because afterwards the object may be gone and calling any method on
	// it would be invalid.
	const uint32_t id = get_instance_ID();
	emit_signal("offset_changed");
	if (ObjectDB::get_instance(id) == this) { // a handler may free the node
		update();
	}
}

void GraphNode::set_show_close_button(bool p_enable) {
	show_close = p_enable;
	update();
}

// "slot/<row>/<field>": the row number and the field, or false.
static bool graph_slot_name(const StringName &p_name, int &r_row, String &r_field) {
	// Splits "slot/2/left_type" into row 2 and the field "left_type". The field is not checked
	// here: _set and _get refuse names they don't know.
	const String name = p_name;
	if (!name.begins_with("slot/")) {
		return false;
	}
	r_row = name.get_slicec('/', 1).to_int();
	r_field = name.get_slicec('/', 2);
	return true;
}

bool GraphNode::_set(const StringName &p_name, const Variant &p_value) {
	int row;
	String field;
	if (!graph_slot_name(p_name, row, field)) {
		return false;
	}
	// Each property holds one field of the slot, so the current slot is read, one field is changed
	// and the whole is written back through set_slot. The other five fields keep their values,
	// whatever order the properties arrive in.
	Slot s = _get_slot(row);
	if (field == "left_enabled") {
		s.enable_left = p_value;
	} else if (field == "left_type") {
		s.type_left = p_value;
	} else if (field == "left_color") {
		s.color_left = p_value;
	} else if (field == "right_enabled") {
		s.enable_right = p_value;
	} else if (field == "right_type") {
		s.type_right = p_value;
	} else if (field == "right_color") {
		s.color_right = p_value;
	} else {
		// Returned before anything is written, so an unknown field leaves the slot as it was.
		return false;
	}
	set_slot(row, s.enable_left, s.type_left, s.color_left, s.enable_right, s.type_right, s.color_right);
	update();
	return true;
}

bool GraphNode::_get(const StringName &p_name, Variant &r_ret) const {
	int row;
	String field;
	if (!graph_slot_name(p_name, row, field)) {
		return false;
	}
	// A row without an entry answers with the default values, so a valid field name always gets a
	// result.
	const Slot s = _get_slot(row);
	if (field == "left_enabled") {
		r_ret = s.enable_left;
	} else if (field == "left_type") {
		r_ret = s.type_left;
	} else if (field == "left_color") {
		r_ret = s.color_left;
	} else if (field == "right_enabled") {
		r_ret = s.enable_right;
	} else if (field == "right_type") {
		r_ret = s.type_right;
	} else if (field == "right_color") {
		r_ret = s.color_right;
	} else {
		return false;
	}
	return true;
}

// Offers six properties for each existing row, such as "slot/0/left_enabled", whether or not the
// row has an entry in the map. Slots set for rows without a control are not listed. The field
// names must match those compared in _set and _get.
void GraphNode::_get_property_list(List<PropertyInfo> *p_list) const {
	static const struct {
		const char *field;
		Variant::Type type;
	} fields[] = {
		{ "left_enabled", Variant::BOOL }, { "left_type", Variant::INT }, { "left_color", Variant::COLOR },
		{ "right_enabled", Variant::BOOL }, { "right_type", Variant::INT }, { "right_color", Variant::COLOR },
	};
	_for_each_row([&](Control *, int p_n) {
		const String base = "slot/" + itos(p_n) + "/";
		for (const auto &f : fields) {
			p_list->push_back(PropertyInfo(f.type, base + f.field));
		}
	});
}

// Drawing uses the row centres that the sort branch records, so ports appear at the rows of the
// latest sort.
void GraphNode::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		_draw();
	} else if (p_what == NOTIFICATION_SORT_CHILDREN) {
		_resort();
	}
}

void GraphNode::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_title", "title"), &GraphNode::set_title);
	ObjectTypeDB::bind_method(_MD("get_title"), &GraphNode::get_title);
	ObjectTypeDB::bind_method(_MD("_input_event"), &GraphNode::_input_event);
	ObjectTypeDB::bind_method(_MD("set_slot", "idx", "enable_left", "type_left", "color_left", "enable_right", "type_right", "color_right"), &GraphNode::set_slot);
	ObjectTypeDB::bind_method(_MD("clear_slot", "idx"), &GraphNode::clear_slot);
	ObjectTypeDB::bind_method(_MD("clear_all_slots"), &GraphNode::clear_all_slots);
	ObjectTypeDB::bind_method(_MD("is_slot_enabled_left", "idx"), &GraphNode::is_slot_enabled_left);
	ObjectTypeDB::bind_method(_MD("get_slot_type_left", "idx"), &GraphNode::get_slot_type_left);
	ObjectTypeDB::bind_method(_MD("get_slot_color_left", "idx"), &GraphNode::get_slot_color_left);
	ObjectTypeDB::bind_method(_MD("is_slot_enabled_right", "idx"), &GraphNode::is_slot_enabled_right);
	ObjectTypeDB::bind_method(_MD("get_slot_type_right", "idx"), &GraphNode::get_slot_type_right);
	ObjectTypeDB::bind_method(_MD("get_slot_color_right", "idx"), &GraphNode::get_slot_color_right);
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &GraphNode::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &GraphNode::get_offset);
	ObjectTypeDB::bind_method(_MD("get_connection_output_count"), &GraphNode::get_connection_output_count);
	ObjectTypeDB::bind_method(_MD("get_connection_input_count"), &GraphNode::get_connection_input_count);
	ObjectTypeDB::bind_method(_MD("get_connection_output_pos", "idx"), &GraphNode::get_connection_output_pos);
	ObjectTypeDB::bind_method(_MD("get_connection_output_type", "idx"), &GraphNode::get_connection_output_type);
	ObjectTypeDB::bind_method(_MD("get_connection_output_color", "idx"), &GraphNode::get_connection_output_color);
	ObjectTypeDB::bind_method(_MD("get_connection_input_pos", "idx"), &GraphNode::get_connection_input_pos);
	ObjectTypeDB::bind_method(_MD("get_connection_input_type", "idx"), &GraphNode::get_connection_input_type);
	ObjectTypeDB::bind_method(_MD("get_connection_input_color", "idx"), &GraphNode::get_connection_input_color);
	ObjectTypeDB::bind_method(_MD("set_show_close_button", "show"), &GraphNode::set_show_close_button);
	ObjectTypeDB::bind_method(_MD("is_close_button_visible"), &GraphNode::is_close_button_visible);

	const StringName cls = get_type_static();
	// The accessor names must match methods bound above. The slot properties are not declared here
	// because their number depends on the rows; _get_property_list supplies them.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::STRING, "title"), "set_title", "get_title");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "show_close"), "set_show_close_button", "is_close_button_visible");
	ObjectTypeDB::add_signal(cls, MethodInfo("offset_changed"));
	// "from" and "to" are graph-space offsets, at the start and at the end of the drag.
	ObjectTypeDB::add_signal(cls, MethodInfo("dragged", PropertyInfo(Variant::VECTOR2, "from"), PropertyInfo(Variant::VECTOR2, "to")));
	ObjectTypeDB::add_signal(cls, MethodInfo("raise_request"));
	ObjectTypeDB::add_signal(cls, MethodInfo("close_request"));
}

GraphNode::GraphNode() {
}
