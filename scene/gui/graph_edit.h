#ifndef ORVANE_SCENE_GUI_GRAPH_EDIT_H
#define ORVANE_SCENE_GUI_GRAPH_EDIT_H

// GraphEdit: the surface of a node-graph editor.
//
// Its GraphNode children are the boxes; each sits at its graph-space offset
// minus the scroll values. The surface keeps a list of connections (source
// node and output port, destination node and input port, by node name) and
// draws them, with the preview of a dragged connection, on a transparent top
// layer that covers the surface, stays above every node and takes the mouse
// only near ports. It never connects or disconnects by itself: a finished
// drag emits "connection_request", picking up a connection (when
// `right_disconnects` is set) emits "disconnection_request", and the owner
// decides. Connections whose nodes are gone are dropped at the next draw of
// the top layer.

#include "scene/gui/control.h"

class GraphEdit;
class GraphNode;
class HScrollBar;
class VScrollBar;

// The top layer: takes the mouse only where the surface reports a port.
class GraphEditFilter : public Control {
	OV_CLASS(GraphEditFilter, Control);

public:
	// The surface it belongs to, by instance ID: either may be freed first.
	uint32_t owner_edit_id = 0;
	bool has_point(const Point2 &p_point) const override;
	GraphEditFilter() { _set_custom_has_point(); }
};

class GraphEdit : public Control {
	OV_CLASS(GraphEdit, Control);

public:
	struct Connection {
		StringName from;
		StringName to;
		int from_port = 0;
		int to_port = 0;
		bool operator==(const Connection &p_o) const { return from == p_o.from && to == p_o.to && from_port == p_o.from_port && to_port == p_o.to_port; }
	};

private:
	// The top layer and its scroll bars are ordinary children that a game
	// can free or take away, so they are held by instance ID and used only
	// while they are still inside the surface.
	uint32_t h_scroll_id = 0;
	uint32_t v_scroll_id = 0;
	uint32_t top_layer_id = 0;
	bool is_connecting = false;
	String drag_from_node;
	bool drag_from_output = false;
	int drag_from_port = 0;
	int drag_port_type = 0;
	Color drag_color = Color(0, 0, 0, 1);
	bool drag_has_target = false;
	Vector2 drag_end;
	String drag_target_node;
	int drag_target_port = 0;
	bool right_disconnects = false;
	bool updating_scroll = false;
	List<Connection> connections;

	template <class T>
	T *_widget(uint32_t p_id) const;
	GraphEditFilter *_top_layer() const { return _widget<GraphEditFilter>(top_layer_id); }
	void _update_top_layer() const;
	float _grab_radius() const;
	GraphNode *_graph_node(const StringName &p_name) const;
	void _update_scroll();
	void _update_scroll_offset();
	void _scroll_moved(double p_value);
	void _graph_node_moved(Node *p_node);
	void _graph_node_raised(Node *p_node);
	void _top_layer_input(const InputEvent &p_ev);
	void _top_layer_draw();
	void _draw_cos_line(const Vector2 &p_from, const Vector2 &p_to, const Color &p_color);
	Array _get_connection_list() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	bool _filter_input(const Point2 &p_point) const;
	void _input_event(const InputEvent &p_ev);

	void add_child_notify(Node *p_child) override;
	void remove_child_notify(Node *p_child) override;

	Error connect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port);
	bool is_node_connected(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) const;
	void disconnect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port);
	void clear_connections();
	void get_connection_list(List<Connection> *r_connections) const;
	void set_right_disconnects(bool p_enable) { right_disconnects = p_enable; }
	bool is_right_disconnects_enabled() const { return right_disconnects; }

	// Null once the part has been freed or taken out of the surface.
	HScrollBar *get_h_scroll_bar() const;
	VScrollBar *get_v_scroll_bar() const;
	Control *get_top_layer() const;
	bool is_connecting_now() const { return is_connecting; }

	GraphEdit();
};

#endif // ORVANE_SCENE_GUI_GRAPH_EDIT_H
