/*
 * Turns mouse events on the top layer into connection signals, and redraws the layer from the
 * nodes' port positions and the connection list. Press, motion and release pass through
 * _top_layer_input, which fills the drag fields that _top_layer_draw later reads for the preview.
 * Node moves, resizes and list changes don't paint anything themselves: they ask the layer for a
 * redraw, and that draw first recomputes the scroll ranges and node positions. Signal handlers run
 * in the middle of these methods and may free nodes, the layer or the surface, so widgets are
 * looked up again at each use.
 */
#include "scene/gui/graph_edit.h"

#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/scroll_bar.h"
#include "servers/visual_server.h"

#include <cmath>

// The ID is resolved on each call, so a layer that outlives its surface gets null here and takes
// no mouse input at all.
bool GraphEditFilter::has_point(const Point2 &p_point) const {
	Object *o = owner_edit_id ? ObjectDB::get_instance(owner_edit_id) : nullptr;
	GraphEdit *edit = o ? o->cast_to<GraphEdit>() : nullptr;
	return edit && edit->_filter_input(p_point);
}

// The scroll bars sit inside the top layer, not directly under the surface, so the test has to
// accept any descendant. A widget that is alive but moved elsewhere in the tree gives null, just
// like a freed one, and callers must check for it.
template <class T>
T *GraphEdit::_widget(uint32_t p_id) const {
	Object *o = p_id ? ObjectDB::get_instance(p_id) : nullptr;
	T *w = o ? o->cast_to<T>() : nullptr;
	return w && is_a_parent_of(w) ? w : nullptr;
}

HScrollBar *GraphEdit::get_h_scroll_bar() const {
	return _widget<HScrollBar>(h_scroll_id);
}

VScrollBar *GraphEdit::get_v_scroll_bar() const {
	return _widget<VScrollBar>(v_scroll_id);
}

Control *GraphEdit::get_top_layer() const {
	return _top_layer();
}

void GraphEdit::_update_top_layer() const {
	if (GraphEditFilter *layer = _top_layer()) {
		layer->update();
	}
}

// Half the icon's width, so a 12 pixel icon is grabbed within 6 pixels of its centre. Without an
// icon the radius is 0, and since the hit tests use a strict "less than", no port can then be
// grabbed.
float GraphEdit::_grab_radius() const {
	Ref<Texture> port = get_icon("port", "GraphNode");
	return port.is_valid() ? port->get_width() * 0.5f : 0.0f;
}

// has_node is asked first so that an unknown name simply gives null. A child of that name that is
// not a GraphNode gives null too.
GraphNode *GraphEdit::_graph_node(const StringName &p_name) const {
	Node *n = has_node(NodePath(String(p_name))) ? get_node(NodePath(String(p_name))) : nullptr;
	return n ? n->cast_to<GraphNode>() : nullptr;
}

// A duplicate is accepted with OK and not stored, so the list holds each connection once;
// disconnect_node relies on that. Neither the nodes nor the port numbers are checked here: an
// entry naming an absent node lasts until the next draw of the top layer.
Error GraphEdit::connect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) {
	if (is_node_connected(p_from, p_from_port, p_to, p_to_port)) {
		return OK;
	}
	Connection c;
	c.from = p_from;
	c.from_port = p_from_port;
	c.to = p_to;
	c.to_port = p_to_port;
	connections.push_back(c);
	_update_top_layer();
	return OK;
}

bool GraphEdit::is_node_connected(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) const {
	for (const List<Connection>::Element *E = connections.front(); E; E = E->next()) {
		const Connection &c = E->get();
		if (c.from == p_from && c.from_port == p_from_port && c.to == p_to && c.to_port == p_to_port) {
			return true;
		}
	}
	return false;
}

// Stops at the first match, because erasing invalidates E and connect_node stores no second copy.
// If nothing matches, no redraw is requested.
void GraphEdit::disconnect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) {
	for (List<Connection>::Element *E = connections.front(); E; E = E->next()) {
		const Connection &c = E->get();
		if (c.from == p_from && c.from_port == p_from_port && c.to == p_to && c.to_port == p_to_port) {
			connections.erase(E);
			_update_top_layer();
			return;
		}
	}
}

void GraphEdit::clear_connections() {
	connections.clear();
	_update_top_layer();
}

// The caller's list is emptied first and then receives copies, so changing it does not touch the
// surface. The pointer must not be null.
void GraphEdit::get_connection_list(List<Connection> *r_connections) const {
	r_connections->clear();
	for (const List<Connection>::Element *E = connections.front(); E; E = E->next()) {
		r_connections->push_back(E->get());
	}
}

// The script-facing form of the list: one dictionary per connection, with the node names as plain
// strings.
Array GraphEdit::_get_connection_list() const {
	Array arr;
	for (const List<Connection>::Element *E = connections.front(); E; E = E->next()) {
		Dictionary d;
		d["from"] = String(E->get().from);
		d["from_port"] = E->get().from_port;
		d["to"] = String(E->get().to);
		d["to_port"] = E->get().to_port;
		arr.push_back(d);
	}
	return arr;
}

void GraphEdit::add_child_notify(Node *p_child) {
	Control::add_child_notify(p_child);
	if (GraphEditFilter *layer = _top_layer()) {
		// The new child was added after the layer and would cover it. The raise is deferred so
		// that the child order is not changed while the addition is still being notified.
		layer->call_deferred("raise");
	}
	GraphNode *gn = p_child->cast_to<GraphNode>();
	if (gn) {
		// The node is bound as an argument because its signals carry none, and the handlers need
		// to know which node sent them.
		Vector<Variant> binds;
		binds.push_back(gn);
		gn->connect("offset_changed", this, "_graph_node_moved", binds);
		gn->connect("raise_request", this, "_graph_node_raised", binds);
		// Nothing moves in this call: it requests a layer redraw, and the _update_scroll at the
		// start of that draw gives the new node its position.
		_graph_node_moved(gn);
		gn->set_stop_mouse(false);
	}
}

void GraphEdit::remove_child_notify(Node *p_child) {
	Control::remove_child_notify(p_child);
	// While the surface is freed its children go first to last, and the top
	// layer, unless raised since, is the first of them.
	GraphEditFilter *layer = _top_layer();
	if (layer && p_child != layer) {
		layer->call_deferred("raise");
	}
	// Mirrors the two connects in add_child_notify, so a node taken out of the surface no longer
	// reports to it. Connections that name the node stay in the list here.
	GraphNode *gn = p_child->cast_to<GraphNode>();
	if (gn) {
		gn->disconnect("offset_changed", this, "_graph_node_moved");
		gn->disconnect("raise_request", this, "_graph_node_raised");
	}
}

// Only requests a redraw. The node's new position is set when _top_layer_draw runs _update_scroll,
// so several offset changes before one draw cost a single recalculation.
void GraphEdit::_graph_node_moved(Node *p_node) {
	GraphNode *gn = p_node ? p_node->cast_to<GraphNode>() : nullptr;
	if (!gn) {
		PRINT_ERROR("Condition ' !gn ' is true.");
		return;
	}
	_update_top_layer();
}

void GraphEdit::_graph_node_raised(Node *p_node) {
	GraphNode *gn = p_node ? p_node->cast_to<GraphNode>() : nullptr;
	if (!gn) {
		PRINT_ERROR("Condition ' !gn ' is true.");
		return;
	}
	// The order matters: the node goes to the front first and the layer then goes above it. The
	// other way round, the node would cover the connections and the port grab areas.
	gn->raise();
	if (GraphEditFilter *layer = _top_layer()) {
		layer->raise();
	}
}

// Maps graph space to surface space. An offset of (300, 120) with scroll values (100, 20) puts the
// node at (200, 100). A missing scroll bar counts as a scroll of 0.
void GraphEdit::_update_scroll_offset() {
	HScrollBar *h = get_h_scroll_bar();
	VScrollBar *v = get_v_scroll_bar();
	const Vector2 scroll(h ? h->get_val() : 0.0, v ? v->get_val() : 0.0);
	for (int i = 0; i < get_child_count(); i++) {
		GraphNode *gn = get_child(i)->cast_to<GraphNode>();
		if (gn) {
			gn->set_pos(gn->get_offset() - scroll);
		}
	}
}

// Derives both scroll ranges from the rectangle around the nodes, padded by one surface size on
// each side so that the content can be scrolled out of view in any direction. With one 200x100
// node at (100, 50) on an 800x600 surface, the union with the origin is 300x150, so the horizontal
// bar runs from -800 to 1100 with a page of 800, and the vertical one from -600 to 750 with a page
// of 600.
void GraphEdit::_update_scroll() {
	if (updating_scroll) {
		return;
	}
	// Setting the ranges can change the bars' values and so run signal handlers; the flag makes a
	// nested call return at once. It must be cleared on every way out below.
	updating_scroll = true;
	Rect2 screen;
	for (int i = 0; i < get_child_count(); i++) {
		GraphNode *gn = get_child(i)->cast_to<GraphNode>();
		if (gn) {
			screen = screen.merge(Rect2(gn->get_offset(), gn->get_size()));
		}
	}
	const Size2 size = get_size();
	screen.pos -= size;
	screen.size += size * 2.0;

	const auto fit = [](ScrollBar *p_bar, double p_min, double p_max, double p_page) {
		if (!p_bar) {
			return;
		}
		p_bar->set_min(p_min);
		p_bar->set_max(p_max);
		p_bar->set_page(p_page);
		if (p_bar->get_page() >= p_bar->get_max() - p_bar->get_min()) {
			p_bar->hide();
		} else {
			p_bar->show();
		}
	};
	fit(get_h_scroll_bar(), screen.pos.x, screen.pos.x + screen.size.x, size.x);
	fit(get_v_scroll_bar(), screen.pos.y, screen.pos.y + screen.size.y, size.y);
	// Needed even when neither bar changed its value: a node whose offset changed gets its new
	// position here, without any "value_changed" signal.
	_update_scroll_offset();
	updating_scroll = false;
}

// Serves both bars, so the passed value is ignored and both values are read again from the bars.
// The connections are drawn from node positions, hence the redraw after the move.
void GraphEdit::_scroll_moved(double p_value) {
	_update_scroll_offset();
	_update_top_layer();
}

// Calls p_func(node, port index, centre in surface coordinates, type,
// colour) for the output (p_outputs) or input ports of every GraphNode child,
// front-most node first, until it returns true; returns whether it did.
template <class F>
static bool graph_edit_walk_ports(const GraphEdit *p_edit, bool p_outputs, F p_func) {
	// Later children are drawn over earlier ones, so walking backwards meets the front-most node
	// first.
	for (int i = p_edit->get_child_count() - 1; i >= 0; i--) {
		GraphNode *gn = p_edit->get_child(i)->cast_to<GraphNode>();
		if (!gn) {
			continue;
		}
		const int count = p_outputs ? gn->get_connection_output_count() : gn->get_connection_input_count();
		for (int j = 0; j < count; j++) {
			// Ports are reported relative to their node. Adding the node's position gives surface
			// coordinates, which are also the layer's, since the layer fills the surface, so they
			// compare directly with mouse positions.
			const Vector2 pos = (p_outputs ? gn->get_connection_output_pos(j) : gn->get_connection_input_pos(j)) + gn->get_pos();
			const int type = p_outputs ? gn->get_connection_output_type(j) : gn->get_connection_input_type(j);
			const Color color = p_outputs ? gn->get_connection_output_color(j) : gn->get_connection_input_color(j);
			if (p_func(gn, j, pos, type, color)) {
				return true;
			}
		}
	}
	return false;
}

// Decides for GraphEditFilter::has_point whether the layer claims the mouse. It must accept the
// same spots as the press branch of _top_layer_input: a port refused here would never receive the
// press that starts a drag.
bool GraphEdit::_filter_input(const Point2 &p_point) const {
	const float radius = _grab_radius();
	const auto hit = [&](GraphNode *, int, const Vector2 &p_pos, int, const Color &) { return p_point.distance_to(p_pos) < radius; };
	// Front-most node first, outputs before inputs within a node.
	for (int i = get_child_count() - 1; i >= 0; i--) {
		GraphNode *gn = get_child(i)->cast_to<GraphNode>();
		if (!gn) {
			continue;
		}
		for (int j = 0; j < gn->get_connection_output_count(); j++) {
			if (hit(gn, j, gn->get_connection_output_pos(j) + gn->get_pos(), 0, Color())) {
				return true;
			}
		}
		for (int j = 0; j < gn->get_connection_input_count(); j++) {
			if (hit(gn, j, gn->get_connection_input_pos(j) + gn->get_pos(), 0, Color())) {
				return true;
			}
		}
	}
	return false;
}

// A small state machine: a left press on a port starts a drag, motion looks for a target, and
// release ends the drag and may request a connection. The layer's "input_event" signal calls it.
void GraphEdit::_top_layer_input(const InputEvent &p_ev) {
	const float radius = _grab_radius();
	if (p_ev.type == InputEvent::MOUSE_BUTTON && p_ev.mouse_button.button_index == BUTTON_LEFT && p_ev.mouse_button.pressed) {
		const Point2 mpos(p_ev.mouse_button.x, p_ev.mouse_button.y);
		for (int i = get_child_count() - 1; i >= 0; i--) {
			GraphNode *gn = get_child(i)->cast_to<GraphNode>();
			if (!gn) {
				continue;
			}
			for (int j = 0; j < gn->get_connection_output_count(); j++) {
				const Vector2 pos = gn->get_connection_output_pos(j) + gn->get_pos();
				if (mpos.distance_to(pos) < radius) {
					is_connecting = true;
					drag_from_node = gn->get_name();
					drag_from_port = j;
					drag_from_output = true;
					drag_port_type = gn->get_connection_output_type(j);
					drag_color = gn->get_connection_output_color(j);
					drag_has_target = false;
					// The preview starts with zero length at the port's centre and grows with the
					// first motion.
					drag_end = pos;
					return;
				}
			}
			for (int j = 0; j < gn->get_connection_input_count(); j++) {
				const Vector2 pos = gn->get_connection_input_pos(j) + gn->get_pos();
				if (mpos.distance_to(pos) >= radius) {
					continue;
				}
				// Picks up an existing connection by its input end: the drag continues from the
				// connection's source output, as if it had been pulled from there. With several
				// connections on this input, the first in the list whose source node still exists
				// is taken.
				if (right_disconnects) {
					const StringName name = gn->get_name();
					for (const List<Connection>::Element *E = connections.front(); E; E = E->next()) {
						// Copied, not referenced: the handler of the signal below will often call
						// disconnect_node, which erases this very list element.
						const Connection c = E->get();
						GraphNode *fr = c.to == name && c.to_port == j ? _graph_node(c.from) : nullptr;
						if (!fr) {
							continue;
						}
						drag_from_node = c.from;
						drag_from_output = true;
						drag_from_port = c.from_port;
						drag_port_type = fr->get_connection_output_type(c.from_port);
						drag_color = fr->get_connection_output_color(c.from_port);
						drag_has_target = false;
						drag_end = pos;
						// The ID is read before the signal because the object may not exist
						// afterwards. The drag fields are filled in before it as well, so nothing
						// from the node or the list element is needed later.
						const uint32_t id = get_instance_ID();
						emit_signal("disconnection_request", String(c.from), c.from_port, String(c.to), c.to_port);
						if (ObjectDB::get_instance(id) != this) {
							return; // a handler freed the surface
						}
						// The handler may have removed the source node, so the drag begins only if
						// that node can still be found. The return that follows is taken either
						// way, since E and gn may no longer be valid.
						if (_graph_node(drag_from_node)) {
							is_connecting = true;
						}
						return;
					}
				}
				// Reached when picking up is disabled or no usable connection ends at this port: a
				// new drag starts backwards, from the input towards some output.
				is_connecting = true;
				drag_from_node = gn->get_name();
				drag_from_port = j;
				drag_from_output = false;
				drag_port_type = gn->get_connection_input_type(j);
				drag_color = gn->get_connection_input_color(j);
				drag_has_target = false;
				drag_end = pos;
				return;
			}
		}
	} else if (p_ev.type == InputEvent::MOUSE_MOTION && is_connecting) {
		const Point2 mpos(p_ev.mouse_motion.x, p_ev.mouse_motion.y);
		// The target is searched afresh on each motion, so moving off a port also drops it, and a
		// release there requests nothing.
		drag_has_target = false;
		drag_end = mpos;
		_update_top_layer();
		// Looks at the opposite side from the start: a drag from an output tests inputs, and the
		// reverse. The port types must be equal and the pointer within the grab radius; the line
		// end then snaps to the port's centre. The starting node is not excluded.
		graph_edit_walk_ports(this, !drag_from_output, [&](GraphNode *p_node, int p_port, const Vector2 &p_pos, int p_type, const Color &) {
			if (p_type != drag_port_type || mpos.distance_to(p_pos) >= radius) {
				return false;
			}
			drag_has_target = true;
			drag_end = p_pos;
			drag_target_node = p_node->get_name();
			drag_target_port = p_port;
			return true;
		});
	} else if (p_ev.type == InputEvent::MOUSE_BUTTON && p_ev.mouse_button.button_index == BUTTON_LEFT && !p_ev.mouse_button.pressed) {
		// The outcome is saved before the drag state is reset, and the signal goes out last, so a
		// handler sees the surface idle and nothing is read after it returns.
		const bool emit = is_connecting && drag_has_target;
		is_connecting = false;
		_update_top_layer();
		if (emit) {
			// The signal names the output side first whichever way the drag went. Dragging from
			// input 1 of "B" to output 0 of "A" sends ("A", 0, "B", 1), the same as the opposite
			// drag.
			if (drag_from_output) {
				emit_signal("connection_request", drag_from_node, drag_from_port, drag_target_node, drag_target_port);
			} else {
				emit_signal("connection_request", drag_target_node, drag_target_port, drag_from_node, drag_from_port);
			}
		}
	}
}

// Draws half a cosine wave across the rectangle spanned by the two points, as 20 straight segments
// from left to right. The curve is mirrored when the line rises to the right: from (0, 100) to
// (200, 0) it passes (0, 100), (100, 50) and (200, 0). Without the mirroring, such a line would
// join the wrong two corners.
void GraphEdit::_draw_cos_line(const Vector2 &p_from, const Vector2 &p_to, const Color &p_color) {
	const Rect2 r(MIN(p_from.x, p_to.x), MIN(p_from.y, p_to.y), ABS(p_to.x - p_from.x), ABS(p_to.y - p_from.y));
	const float sx = p_to.x > p_from.x ? 1 : -1;
	const float sy = p_to.y > p_from.y ? 1 : -1;
	const bool flip = sx * sy < 0;
	GraphEditFilter *layer = _top_layer();
	Vector2 prev;
	for (int i = 0; i <= 20; i++) {
		const float d = i * 0.05f;
		float c = (1 - std::cos(float(Math_PI) * d)) * 0.5f;
		if (flip) {
			c = 1 - c;
		}
		const Vector2 p = r.pos + Vector2(d * r.size.width, c * r.size.height);
		if (i > 0 && layer) {
			layer->draw_line(prev, p, p_color, 2);
		}
		prev = p;
	}
}

void GraphEdit::_top_layer_draw() {
	// Must come first: it places the nodes from their offsets, and the line ends below are
	// computed from those positions.
	_update_scroll();
	if (is_connecting) {
		GraphNode *from = nullptr;
		Node *fromn = get_node(NodePath(drag_from_node));
		if (!fromn) {
			PRINT_ERROR("Condition ' !fromn ' is true.");
		} else if (!(from = fromn->cast_to<GraphNode>())) {
			PRINT_ERROR("Condition ' !from ' is true.");
		}
		if (!from) {
			// The source is gone: the drag ends here rather than blank every
			// later draw until the button is released.
			is_connecting = false;
		} else {
			// The start is asked for again on each draw, so the preview follows a node that moves
			// during the drag. The colour is the one saved when the drag began.
			const Vector2 start = (drag_from_output ? from->get_connection_output_pos(drag_from_port) : from->get_connection_input_pos(drag_from_port)) + from->get_pos();
			Color color = drag_color;
			// Brightens the preview while a release would request a connection, for example from
			// 0.5 to 0.9 in each channel. Alpha is left alone.
			if (drag_has_target) {
				color.r += 0.4;
				color.g += 0.4;
				color.b += 0.4;
			}
			_draw_cos_line(start, drag_end, color);
		}
	}
	for (List<Connection>::Element *E = connections.front(); E;) {
		// Read before the body because erasing the entry makes E unusable.
		List<Connection>::Element *next = E->next();
		const Connection &c = E->get();
		Node *fromn = get_node(NodePath(String(c.from)));
		Node *ton = get_node(NodePath(String(c.to)));
		GraphNode *gfrom = fromn ? fromn->cast_to<GraphNode>() : nullptr;
		GraphNode *gto = ton ? ton->cast_to<GraphNode>() : nullptr;
		if (!gfrom || !gto) {
			connections.erase(E); // its nodes are gone
		} else {
			// Only the nodes decide whether an entry stays. For a port number its node doesn't
			// have, the query reports an error and gives a zero position, so that line end falls
			// on the node's top-left corner.
			const Vector2 a = gfrom->get_connection_output_pos(c.from_port) + gfrom->get_pos();
			const Vector2 b = gto->get_connection_input_pos(c.to_port) + gto->get_pos();
			_draw_cos_line(a, b, gfrom->get_connection_output_color(c.from_port));
		}
		E = next;
	}
}

void GraphEdit::_input_event(const InputEvent &p_ev) {
	if (p_ev.type != InputEvent::MOUSE_MOTION) {
		return;
	}
	const InputEventMouseMotion &mm = p_ev.mouse_motion;
	Input *input = Input::get_singleton();
	// Pans with the middle button, or with the left button while space is held. The motion is
	// subtracted so that the content follows the pointer: moving 10 to the right takes a scroll
	// value of 100 to 90, which puts each node 10 further right.
	if ((mm.button_mask & BUTTON_MASK_MIDDLE) || ((mm.button_mask & BUTTON_MASK_LEFT) && input && input->is_key_pressed(KEY_SPACE))) {
		if (HScrollBar *h = get_h_scroll_bar()) {
			h->set_val(h->get_val() - mm.relative_x);
		}
		if (VScrollBar *v = get_v_scroll_bar()) {
			v->set_val(v->get_val() - mm.relative_y);
		}
	}
}

void GraphEdit::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			// Lays the horizontal bar along the bottom edge and the vertical one along the right
			// edge, each as thick as its minimum size. Margins with ANCHOR_END count inwards from
			// the far edge, so the bars follow a resize by themselves.
			if (HScrollBar *h = get_h_scroll_bar()) {
				const Size2 hmin = h->get_combined_minimum_size();
				h->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_BEGIN, 0);
				h->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0);
				h->set_anchor_and_margin(MARGIN_TOP, ANCHOR_END, hmin.height);
				h->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0);
			}
			if (VScrollBar *v = get_v_scroll_bar()) {
				const Size2 vmin = v->get_combined_minimum_size();
				v->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_END, vmin.width);
				v->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0);
				v->set_anchor_and_margin(MARGIN_TOP, ANCHOR_BEGIN, 0);
				v->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0);
			}
		} break;
		case NOTIFICATION_DRAW:
			// Nodes scrolled past the border would otherwise be painted over neighbouring
			// controls.
			VisualServer::get_singleton()->canvas_item_set_clip(get_canvas_item(), true);
			break;
		case NOTIFICATION_RESIZED:
			// The surface size sets both the page and the padding of the scroll ranges, so they
			// are recomputed.
			_update_scroll();
			_update_top_layer();
			break;
	}
}

void GraphEdit::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("connect_node:Error", "from", "from_port", "to", "to_port"), &GraphEdit::connect_node);
	ObjectTypeDB::bind_method(_MD("is_node_connected", "from", "from_port", "to", "to_port"), &GraphEdit::is_node_connected);
	ObjectTypeDB::bind_method(_MD("disconnect_node", "from", "from_port", "to", "to_port"), &GraphEdit::disconnect_node);
	ObjectTypeDB::bind_method(_MD("get_connection_list"), &GraphEdit::_get_connection_list);
	ObjectTypeDB::bind_method(_MD("set_right_disconnects", "enable"), &GraphEdit::set_right_disconnects);
	ObjectTypeDB::bind_method(_MD("is_right_disconnects_enabled"), &GraphEdit::is_right_disconnects_enabled);
	// The underscored methods are reached by name, through the connect calls in this class or by
	// the engine, so a rename has to be made in both places.
	ObjectTypeDB::bind_method(_MD("_graph_node_moved"), &GraphEdit::_graph_node_moved);
	ObjectTypeDB::bind_method(_MD("_graph_node_raised"), &GraphEdit::_graph_node_raised);
	ObjectTypeDB::bind_method(_MD("_top_layer_input"), &GraphEdit::_top_layer_input);
	ObjectTypeDB::bind_method(_MD("_top_layer_draw"), &GraphEdit::_top_layer_draw);
	ObjectTypeDB::bind_method(_MD("_scroll_moved"), &GraphEdit::_scroll_moved);
	ObjectTypeDB::bind_method(_MD("_input_event"), &GraphEdit::_input_event);

	const StringName cls = get_type_static();
	// The "slot" arguments carry port numbers, which count enabled ports, not rows. If a node's
	// rows 0 and 2 have outputs, row 2 is output 1.
	ObjectTypeDB::add_signal(cls, MethodInfo("connection_request", PropertyInfo(Variant::STRING, "from"), PropertyInfo(Variant::INT, "from_slot"), PropertyInfo(Variant::STRING, "to"), PropertyInfo(Variant::INT, "to_slot")));
	ObjectTypeDB::add_signal(cls, MethodInfo("disconnection_request", PropertyInfo(Variant::STRING, "from"), PropertyInfo(Variant::INT, "from_slot"), PropertyInfo(Variant::STRING, "to"), PropertyInfo(Variant::INT, "to_slot")));
}

GraphEdit::GraphEdit() {
	GraphEditFilter *layer = memnew(GraphEditFilter);
	layer->owner_edit_id = get_instance_ID();
	// Stored before add_child, because add_child_notify already looks the layer up through this
	// ID.
	top_layer_id = layer->get_instance_ID();
	add_child(layer);
	layer->set_stop_mouse(false);
	layer->set_area_as_parent_rect(0);
	layer->connect("draw", this, "_top_layer_draw");
	layer->connect("input_event", this, "_top_layer_input");

	// The bars are children of the layer rather than of the surface, so they rise above the nodes
	// together with it and are not among the children searched for graph nodes.
	HScrollBar *h = memnew(HScrollBar);
	h->set_name("_h_scroll");
	h_scroll_id = h->get_instance_ID();
	layer->add_child(h);
	VScrollBar *v = memnew(VScrollBar);
	v->set_name("_v_scroll");
	v_scroll_id = v->get_instance_ID();
	layer->add_child(v);
	updating_scroll = false;
	is_connecting = false;
	right_disconnects = false;
	h->connect("value_changed", this, "_scroll_moved");
	v->connect("value_changed", this, "_scroll_moved");
}
