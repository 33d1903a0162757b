// GraphNode: rows and ports, slots and their stored properties, the minimum
// size, and the drag and close gestures.

#include <gtest/gtest.h>

#include "scene/gui/graph_node.h"
#include "tests/scene/gui/text_test_kit.h"
#include "tests/support/core_test_support.h"

namespace {

class GraphNodeTest : public TextControlTest {
protected:
	TextSignalLog log;
	Ref<ImageTexture> close_icon;

	void SetUp() override {
		TextControlTest::SetUp();
		register_once<Container>();
		register_once<GraphNode>();
		theme->set_stylebox("frame", "GraphNode", margins(4, 20, 6, 5));
		theme->set_font("title_font", "GraphNode", font);
		theme->set_constant("separation", "GraphNode", 1);
		theme->set_constant("port_offset", "GraphNode", 3);
		theme->set_constant("close_offset", "GraphNode", 18);
		close_icon = Ref<ImageTexture>(memnew(ImageTexture));
		close_icon->create(10, 10, Image::FORMAT_RGBA);
		theme->set_icon("close", "GraphNode", close_icon);
	}
	void TearDown() override {
		close_icon = Ref<ImageTexture>();
		TextControlTest::TearDown();
	}
	// A node with rows of the given minimum heights.
	GraphNode *node(std::initializer_list<float> p_heights, float w = 100) {
		GraphNode *n = rect<GraphNode>(win, "node", 0, 0, w, 10);
		for (float h : p_heights) {
			Control *row = memnew(Control);
			row->set_custom_minimum_size(Size2(30, h));
			n->add_child(row);
		}
		settle();
		return n;
	}
};

TEST_F(GraphNodeTest, PortsAreNumberedAmongTheEnabledSides) {
	GraphNode *n = node({ 10, 20, 30 });
	const Color red(1, 0, 0), green(0, 1, 0);
	n->set_slot(0, false, 0, Color(1, 1, 1), true, 7, red);
	n->set_slot(2, true, 3, green, true, 4, green);
	n->set_slot(5, true, 1, red, false, 0, red); // no such row: no port
	EXPECT_EQ(n->get_connection_input_count(), 1);
	EXPECT_EQ(n->get_connection_output_count(), 2);
	// Rows at 0, 10 + 1 and 11 + 20 below the frame's top margin (20).
	EXPECT_EQ(n->get_connection_input_pos(0), Vector2(3, 20 + 31 + 15));
	EXPECT_EQ(n->get_connection_input_type(0), 3);
	EXPECT_EQ(n->get_connection_output_pos(0), Vector2(97, 20 + 5));
	EXPECT_EQ(n->get_connection_output_type(1), 4);
	EXPECT_EQ(n->get_connection_output_color(0), red);
	EXPECT_TRUE(n->is_slot_enabled_left(5));

	// A non-control child and a top-level control take no row number.
	Node *plain = memnew(Node);
	n->add_child(plain);
	n->move_child(plain, 0);
	Control *top = memnew(Control);
	top->set_as_toplevel(true);
	n->add_child(top);
	n->move_child(top, 1);
	settle();
	EXPECT_EQ(n->get_connection_output_count(), 2);

	ErrorCapture errors;
	EXPECT_EQ(n->get_connection_output_pos(2), Vector2());
	EXPECT_EQ(n->get_connection_input_color(1), Color(0, 0, 0, 1));
	n->set_slot(-1, true, 0, red, true, 0, red);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_idx out of size (conn_output_cache.size()).", "Index p_idx out of size (conn_input_cache.size()).", "Condition ' p_idx<0 ' is true." }));

	// Setting the defaults removes the entry.
	n->set_slot(2, false, 0, Color(1, 1, 1, 1), false, 0, Color(1, 1, 1, 1));
	EXPECT_EQ(n->get_connection_input_count(), 0);
	EXPECT_EQ(n->get_slot_color_left(2), Color(1, 1, 1, 1));
}

TEST_F(GraphNodeTest, LayoutMinimumSizeAndSlotProperties) {
	GraphNode *n = node({ 0, 20 });
	n->set_title("abc");
	// The first row has no height: the second gets no gap above it, but the
	// minimum height counts one.
	EXPECT_EQ(n->get_child(1)->cast_to<Control>()->get_pos(), Point2(4, 20));
	EXPECT_EQ(n->get_minimum_size(), Size2(30 + 10, 20 + 1 + 25));
	n->set_show_close_button(true);
	EXPECT_EQ(n->get_minimum_size(), Size2(3 * ADV + 1 + 10 + 10, 20 + 1 + 25));

	bool valid = false;
	n->set("slot/1/right_enabled", true, &valid);
	EXPECT_TRUE(valid);
	n->set("slot/1/right_color", Color(0, 0, 1), &valid);
	EXPECT_TRUE(n->is_slot_enabled_right(1));
	EXPECT_EQ(Color(n->get("slot/1/right_color")), Color(0, 0, 1));
	n->set("slot/x/left_type", 9, &valid); // no digits: row 0
	EXPECT_EQ(n->get_slot_type_left(0), 9);
	n->set("slot/1/bogus", 1, &valid);
	EXPECT_FALSE(valid);
	List<PropertyInfo> props;
	n->get_property_list(&props);
	int slot_props = 0;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (String(E->get().name).begins_with("slot/")) {
			slot_props++;
		}
	}
	EXPECT_EQ(slot_props, 12);
}

TEST_F(GraphNodeTest, DraggingRaisingAndClosing) {
	GraphNode *n = node({ 10 });
	log.watch(n, "raise_request", false);
	log.watch(n, "dragged", true, 2);
	log.watch(n, "close_request", false);
	log.watch(n, "offset_changed", false);
	button(50, 5, true, BUTTON_LEFT, BUTTON_MASK_LEFT); // on the title, above the rows
	motion(60, 10, 10, 5, BUTTON_MASK_LEFT);
	button(60, 10, false);
	EXPECT_EQ(n->get_offset(), Vector2(10, 5));
	std::vector<std::string> got = log.take();
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[0], "raise_request");
	EXPECT_EQ(got[1], "offset_changed");
	EXPECT_EQ(got[2], "dragged:0,0,10,5");

	n->set_show_close_button(true);
	settle(); // the close button's place is known once drawn
	const Rect2 r = n->get_close_button_rect();
	ASSERT_NE(r.size, Size2());
	button(int(r.pos.x) + 2, int(r.pos.y) + 2, true, BUTTON_LEFT, BUTTON_MASK_LEFT);
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "close_request" }));
}

} // namespace
