#ifndef ORVANE_SCENE_GUI_GRAPH_NODE_H
#define ORVANE_SCENE_GUI_GRAPH_NODE_H

// GraphNode: one titled box of a node graph, its control children stacked as
// rows, each row able to carry an input port on the left edge and an output
// port on the right.
//
// A row is a child Control that is not top level, visible or not; rows are
// numbered in child order and slots are keyed by that number. A row without
// a slot entry behaves as the default slot, and an entry equal to the
// default is never stored. Ports are numbered among the enabled sides only:
// input port k is the k-th row from the top whose slot enables its left side.
// The port cache goes stale with every layout and slot change and is rebuilt
// by the next port query.
//
// `offset` is the node's place in graph space; the graph surface positions
// the node from it. Dragging changes `offset`, never the position directly.

#include "core/map.h"
#include "scene/gui/container.h"

class GraphNode : public Container {
	OV_CLASS(GraphNode, Container);

public:
	struct Slot {
		bool enable_left = false;
		int type_left = 0;
		Color color_left = Color(1, 1, 1, 1);
		bool enable_right = false;
		int type_right = 0;
		Color color_right = Color(1, 1, 1, 1);
		bool is_default() const;
	};

	struct ConnCache {
		Vector2 port_position; // the port's centre, node coordinates
		int port_type = 0;
		Color port_color;
	};

private:
	String title;
	bool show_close = false;
	Vector2 offset;
	Rect2 close_button_rect;
	Vector<int> row_centers;
	Vector<ConnCache> input_ports;
	Vector<ConnCache> output_ports;
	Map<int, Slot> slot_map;
	bool ports_dirty = true;
	Vector2 drag_start_offset;
	Vector2 drag_accumulated;
	bool is_dragging = false;

	template <class F>
	void _for_each_row(F p_func) const;
	Slot _get_slot(int p_idx) const;
	void _resort();
	void _connpos_update();
	void _draw();

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_ev);

	void set_title(const String &p_title);
	String get_title() const { return title; }
	void set_slot(int p_idx, bool p_enable_left, int p_type_left, const Color &p_color_left, bool p_enable_right, int p_type_right, const Color &p_color_right);
	void clear_slot(int p_idx);
	void clear_all_slots();
	bool is_slot_enabled_left(int p_idx) const { return _get_slot(p_idx).enable_left; }
	int get_slot_type_left(int p_idx) const { return _get_slot(p_idx).type_left; }
	Color get_slot_color_left(int p_idx) const { return _get_slot(p_idx).color_left; }
	bool is_slot_enabled_right(int p_idx) const { return _get_slot(p_idx).enable_right; }
	int get_slot_type_right(int p_idx) const { return _get_slot(p_idx).type_right; }
	Color get_slot_color_right(int p_idx) const { return _get_slot(p_idx).color_right; }
	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }
	void set_show_close_button(bool p_enable);
	bool is_close_button_visible() const { return show_close; }

	int get_connection_input_count();
	int get_connection_output_count();
	Vector2 get_connection_input_pos(int p_idx);
	int get_connection_input_type(int p_idx);
	Color get_connection_input_color(int p_idx);
	Vector2 get_connection_output_pos(int p_idx);
	int get_connection_output_type(int p_idx);
	Color get_connection_output_color(int p_idx);

	Size2 get_minimum_size() const override;
	Rect2 get_close_button_rect() const { return close_button_rect; }

	GraphNode();
};

#endif // ORVANE_SCENE_GUI_GRAPH_NODE_H
