// GraphEdit: the connection list, the scroll range, connection drags between
// ports through the top layer, dropped connections and the curve.

#include <gtest/gtest.h>

#include "scene/gui/graph_edit.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/scroll_bar.h"
#include "tests/scene/gui/text_test_kit.h"
#include "tests/support/core_test_support.h"

namespace {

// Records connection requests: from, from_port, to, to_port.
class RequestLog : public Object {
	OV_CLASS(RequestLog, Object);

public:
	std::vector<std::string> lines;
	void on(const String &p_from, int p_from_port, const String &p_to, int p_to_port, const String &p_what) {
		lines.push_back(std::string(p_what.utf8().get_data()) + " " + p_from.utf8().get_data() + ":" + std::to_string(p_from_port) + " " + p_to.utf8().get_data() + ":" + std::to_string(p_to_port));
	}
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("on"), &RequestLog::on); }
};

class GraphEditTest : public TextControlTest {
protected:
	Ref<ImageTexture> port_icon;
	RequestLog requests;
	GraphEdit *edit = nullptr;

	void SetUp() override {
		TextControlTest::SetUp();
		register_once<Container>();
		register_once<GraphNode>();
		register_once<GraphEdit>();
		register_once<GraphEditFilter>();
		register_once<RequestLog>();
		register_once<HScrollBar>();
		register_once<VScrollBar>();
		theme->set_stylebox("frame", "GraphNode", margins(4, 20, 6, 5));
		theme->set_constant("port_offset", "GraphNode", 3);
		port_icon = Ref<ImageTexture>(memnew(ImageTexture));
		port_icon->create(10, 10, Image::FORMAT_RGBA); // grab radius 5
		theme->set_icon("port", "GraphNode", port_icon);
		edit = rect<GraphEdit>(win, "graph", 0, 0, 300, 200);
		for (const char *s : { "connection_request", "disconnection_request" }) {
			Vector<Variant> binds;
			binds.push_back(String(s));
			edit->connect(s, &requests, "on", binds);
		}
	}
	void TearDown() override {
		port_icon = Ref<ImageTexture>();
		TextControlTest::TearDown();
	}
	// A node of one 10-pixel row whose slot has ports of the given types
	// (-1: none), 60 wide, at the given offset.
	GraphNode *graph_node(const char *p_name, const Vector2 &p_offset, int p_in, int p_out) {
		GraphNode *n = memnew(GraphNode);
		n->set_name(p_name);
		Control *row = memnew(Control);
		row->set_custom_minimum_size(Size2(50, 10));
		n->add_child(row);
		edit->add_child(n);
		n->set_size(Size2(60, 35));
		n->set_offset(p_offset);
		n->set_slot(0, p_in >= 0, MAX(p_in, 0), Color(1, 0, 0), p_out >= 0, MAX(p_out, 0), Color(0, 1, 0));
		settle();
		return n;
	}
	// Output port 0's centre in surface coordinates: (57, 25) from the offset.
	static Point2 out_port(const Vector2 &p_offset) { return p_offset + Vector2(57, 25); }
	static Point2 in_port(const Vector2 &p_offset) { return p_offset + Vector2(3, 25); }
	void drag(const Point2 &p_from, const Point2 &p_to) {
		button(p_from.x, p_from.y, true, BUTTON_LEFT, BUTTON_MASK_LEFT);
		motion(p_to.x, p_to.y, p_to.x - p_from.x, p_to.y - p_from.y, BUTTON_MASK_LEFT);
		button(p_to.x, p_to.y, false);
	}
};

TEST_F(GraphEditTest, TheConnectionListKeepsOneOfEach) {
	EXPECT_EQ(edit->connect_node("a", 0, "b", 1), OK);
	EXPECT_EQ(edit->connect_node("a", 0, "b", 1), OK);
	edit->connect_node("a", 1, "b", 1);
	EXPECT_TRUE(edit->is_node_connected("a", 0, "b", 1));
	Array list = edit->call("get_connection_list");
	ASSERT_EQ(list.size(), 2);
	EXPECT_EQ(String(Dictionary(list[1])["from"]), "a");
	EXPECT_EQ(int(Dictionary(list[1])["from_port"]), 1);
	edit->disconnect_node("a", 0, "b", 1);
	edit->disconnect_node("a", 0, "b", 1);
	EXPECT_FALSE(edit->is_node_connected("a", 0, "b", 1));
	EXPECT_TRUE(edit->is_node_connected("a", 1, "b", 1));
}

TEST_F(GraphEditTest, TheScrollRangeIsTheGraphGrownByTheSurface) {
	edit->set_size(Size2(400, 300));
	GraphNode *n = graph_node("n", Vector2(1000, 1000), 0, 0);
	n->set_size(Size2(100, 50));
	settle();
	edit->get_top_layer()->update();
	settle();
	EXPECT_EQ(edit->get_h_scroll_bar()->get_min(), -400);
	EXPECT_EQ(edit->get_h_scroll_bar()->get_max(), 1500);
	EXPECT_EQ(edit->get_h_scroll_bar()->get_page(), 400);
	EXPECT_EQ(edit->get_v_scroll_bar()->get_min(), -300);
	EXPECT_EQ(edit->get_v_scroll_bar()->get_max(), 1350);
	EXPECT_TRUE(edit->get_h_scroll_bar()->is_visible());
}

TEST_F(GraphEditTest, DragsBetweenPortsRequestConnectionsOutputFirst) {
	const Vector2 ao(10, 10), bo(150, 60);
	graph_node("a", ao, -1, 4);
	graph_node("b", bo, 4, -1);
	graph_node("c", Vector2(150, 120), 7, -1);
	EXPECT_TRUE(edit->_filter_input(out_port(ao) + Vector2(4, 0)));
	EXPECT_FALSE(edit->_filter_input(out_port(ao) + Vector2(5, 0))); // strictly inside the radius

	drag(out_port(ao), in_port(bo) + Vector2(2, 2));
	drag(in_port(bo), out_port(ao) + Vector2(-1, 1));
	drag(out_port(ao), in_port(Vector2(150, 120))); // another type never snaps
	drag(out_port(ao), in_port(bo) + Vector2(6, 0)); // too far
	EXPECT_EQ(requests.lines, (std::vector<std::string>{ "connection_request a:0 b:0", "connection_request a:0 b:0" }));
	EXPECT_FALSE(edit->is_connecting_now());
}

TEST_F(GraphEditTest, RightDisconnectsPicksAnExistingConnectionUp) {
	const Vector2 ao(10, 10), bo(150, 60), co(150, 130);
	graph_node("a", ao, -1, 4);
	graph_node("b", bo, 4, -1);
	graph_node("c", co, 4, -1);
	edit->connect_node("a", 0, "b", 0);
	drag(in_port(bo), in_port(bo)); // flag clear: a new drag from the input
	EXPECT_TRUE(requests.lines.empty());
	edit->set_right_disconnects(true);
	drag(in_port(bo), in_port(co));
	EXPECT_EQ(requests.lines, (std::vector<std::string>{ "disconnection_request a:0 b:0", "connection_request a:0 c:0" }));
}

// Connections of removed nodes are dropped at the next draw; a drag whose
// source vanished ends there instead of blanking every later draw.
TEST_F(GraphEditTest, VanishedNodesDropConnectionsAndEndTheDrag) {
	const Vector2 ao(10, 10), bo(150, 60);
	GraphNode *a = graph_node("a", ao, -1, 4);
	graph_node("b", bo, 4, -1);
	GraphNode *c = graph_node("c", Vector2(10, 120), -1, 4);
	edit->connect_node("a", 0, "b", 0);
	edit->connect_node("c", 0, "b", 0);
	button(out_port(ao).x, out_port(ao).y, true, BUTTON_LEFT, BUTTON_MASK_LEFT);
	EXPECT_TRUE(edit->is_connecting_now());
	edit->remove_child(a);
	memdelete(a);
	{
		ErrorCapture errors;
		edit->get_top_layer()->update();
		settle();
		EXPECT_FALSE(errors.texts().empty());
	}
	EXPECT_FALSE(edit->is_connecting_now());
	EXPECT_FALSE(edit->is_node_connected("a", 0, "b", 0));
	EXPECT_TRUE(edit->is_node_connected("c", 0, "b", 0));
	// The remaining connection was still drawn: 20 segments.
	VisualServerRaster::CanvasItem *ci = server->get_canvas_item(edit->get_top_layer()->get_canvas_item());
	ASSERT_NE(ci, nullptr);
	int lines = 0;
	for (int i = 0; i < ci->commands.size(); i++) {
		lines += ci->commands[i]->type == Rasterizer::CanvasItem::Command::TYPE_LINE;
	}
	EXPECT_EQ(lines, 20);
	button(0, 0, false);
	(void)c;
}

// The top layer and its scroll bars are plain children: freeing the surface
// frees them first to last, and a game may free or take them out itself.
TEST_F(GraphEditTest, TheTopLayerAndItsBarsMayGoFirst) {
	// Freed before the deferred raise: the top layer is still the first
	// child, and the nodes after it are removed once it is gone.
	GraphEdit *loose = memnew(GraphEdit);
	GraphNode *n = memnew(GraphNode);
	loose->add_child(n);
	memdelete(loose);
	settle();

	// The layer freed by the game: the surface keeps its connections and
	// takes nodes, moves and drags without it.
	graph_node("a", Vector2(10, 10), -1, 4);
	Control *layer = edit->get_top_layer();
	ASSERT_NE(layer, nullptr);
	edit->remove_child(layer);
	memdelete(layer);
	EXPECT_EQ(edit->get_top_layer(), nullptr);
	EXPECT_EQ(edit->get_h_scroll_bar(), nullptr);
	EXPECT_EQ(edit->get_v_scroll_bar(), nullptr);
	GraphNode *b = graph_node("b", Vector2(150, 60), 4, -1);
	b->set_offset(Vector2(160, 70));
	b->emit_signal("raise_request");
	EXPECT_EQ(edit->connect_node("a", 0, "b", 0), OK);
	edit->disconnect_node("a", 0, "b", 0);
	edit->connect_node("a", 0, "b", 0);
	edit->set_size(Size2(320, 220));
	motion(100, 100, 5, 5, BUTTON_MASK_MIDDLE);
	settle();
	EXPECT_TRUE(edit->is_node_connected("a", 0, "b", 0));
	edit->remove_child(b);
	memdelete(b);
	settle();

	// A layer taken out outlives its surface and then takes no mouse.
	GraphEdit *other = memnew(GraphEdit);
	Control *kept = other->get_top_layer();
	other->remove_child(kept);
	memdelete(other);
	EXPECT_FALSE(kept->has_point(Point2(1, 1)));
	memdelete(kept);
	settle();
}

TEST_F(GraphEditTest, TheCurveEasesFromEndToEnd) {
	const Vector2 ao(0, 0), bo(100 + 6, 50);
	graph_node("a", ao, -1, 4);
	graph_node("b", bo, 4, -1);
	edit->set_size(Size2(0, 0));
	edit->connect_node("a", 0, "b", 0);
	settle();
	VisualServerRaster::CanvasItem *ci = server->get_canvas_item(edit->get_top_layer()->get_canvas_item());
	std::vector<std::pair<Vector2, Vector2>> segs;
	for (int i = 0; i < ci->commands.size(); i++) {
		if (ci->commands[i]->type == Rasterizer::CanvasItem::Command::TYPE_LINE) {
			const auto *l = static_cast<const Rasterizer::CanvasItem::CommandLine *>(ci->commands[i]);
			segs.push_back({ l->from, l->to });
		}
	}
	ASSERT_EQ(segs.size(), 20u);
	const Vector2 from = out_port(ao), to = in_port(bo);
	EXPECT_EQ(segs[0].first, from);
	EXPECT_NEAR(segs[9].second.x, (from.x + to.x) / 2, 1e-3);
	EXPECT_NEAR(segs[9].second.y, (from.y + to.y) / 2, 1e-3);
	EXPECT_NEAR(segs[19].second.x, to.x, 1e-3);
	EXPECT_NEAR(segs[19].second.y, to.y, 1e-3);
}

} // namespace
