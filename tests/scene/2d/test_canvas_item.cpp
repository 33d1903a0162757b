// Canvas items and 2D nodes in a running scene tree, checked through what
// reaches the visual server: the order of a redraw's commands, coalesced
// updates, visibility propagation, transform propagation (one notification
// per item per flush), sibling order and z.

#include "scene/2d/node_2d.h"

#include "core/message_queue.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "tests/scene/2d/canvas_recording_server.h"
#include "tests/scene/2d/tree_2d_test.h"
#include "tests/support/scene_test_support.h"
#include "tests/support/test_script_language.h"

namespace {

// Runs canvas items and 2D nodes in a real SceneTree against a recording visual server and
// compares two records: the log2d() lines written by node, signal and script callbacks, and the
// command strings in vs->calls. A typical test builds a branch, lets frame() settle the pending
// transform, sort and redraw work, empties one or both records, makes a change and compares the
// exact sequence that follows. Emptying matters because entering the tree already produces entries
// of its own. CanvasOrderTest goes one stage further and reads what the rasterizer was given to
// draw.
typedef std::vector<std::string> Log;

// The log shared by every DrawNode of a test.
Log &log2d() {
	// Lives as long as the process, so entries written while one test tears down its tree would
	// still be there for the next; Canvas2DTest::SetUp clears it for that reason.
	static Log log;
	return log;
}

// A Node2D that logs its canvas notifications and draws one rectangle whose
// width says who drew it (1: the node itself).
class DrawNode : public Node2D {
	OV_CLASS(DrawNode, Node2D);

protected:
	void _notification(int p_what) {
		std::string n = String(get_name()).utf8().get_data();
		switch (p_what) {
			case NOTIFICATION_DRAW:
				log2d().push_back("draw " + n);
				// Issued before on_draw, so a DrawNode's first command in a redraw is this 1 by 1
				// rectangle, and expected command lists have to start with it.
				draw_rect(Rect2(0, 0, 1, 1), Color(1, 1, 1));
				// Still inside NOTIFICATION_DRAW, so the hook may call the draw_* methods, which
				// are refused outside a redraw.
				if (on_draw)
					on_draw(this);
				break;
			case NOTIFICATION_TRANSFORM_CHANGED:
				log2d().push_back("xform " + n);
				break;
			case NOTIFICATION_VISIBILITY_CHANGED:
				log2d().push_back("visibility " + n);
				break;
			case NOTIFICATION_ENTER_CANVAS:
				log2d().push_back("enter_canvas " + n);
				break;
			case NOTIFICATION_EXIT_CANVAS:
				log2d().push_back("exit_canvas " + n);
				break;
			case NOTIFICATION_LOCAL_TRANSFORM_CHANGED:
				log2d().push_back("local " + n);
				break;
		}
	}

public:
	std::function<void(DrawNode *)> on_draw;

	// An empty name skips set_name. The default lets CanvasOrderTest::item() create nodes without
	// naming them, since it tells them apart by width.
	explicit DrawNode(const char *p_name = "") {
		if (p_name[0])
			set_name(p_name);
	}
};

// Receives "draw" and draws a rectangle of width 2 into the emitting item.
class DrawReceiver : public Object {
	OV_CLASS(DrawReceiver, Object);

public:
	// Must be set before the signal can fire: on_draw() uses it without a null check.
	CanvasItem *target = nullptr;
	void on_draw() {
		log2d().push_back("signal");
		target->draw_rect(Rect2(0, 0, 2, 2), Color(1, 1, 1));
	}
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("on_draw"), &DrawReceiver::on_draw); }
};

// Frees its target when told to, as a watcher of a signal may.
class NodeFreer : public Object {
	OV_CLASS(NodeFreer, Object);

public:
	Node *target = nullptr;
	int calls = 0;
	void free_target() {
		// Counted before the delete so that a test can check the signal arrived exactly once. The
		// target pointer is not reset, so one freer serves one emission.
		calls++;
		memdelete(target);
	}
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("free_target"), &NodeFreer::free_target); }
};

// Fixture owning the server and the tree of one test. Nodes added to the tree are freed with it in
// TearDown, so tests delete only what they keep outside it or take out of it.
class Canvas2DTest : public SceneTest {
protected:
	RecordingRasterizer rasterizer;
	CanvasRecordingServer *vs = nullptr;
	SceneTree *tree = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		// Type registration belongs to the process, not to the fixture object, so the flag limits
		// it to the first test using this fixture.
		static bool registered = false;
		if (!registered) {
			registered = true;
			ObjectTypeDB::register_type<CanvasItemMaterial>();
			ObjectTypeDB::register_virtual_type<CanvasItem>();
			ObjectTypeDB::register_type<Node2D>();
			ObjectTypeDB::register_type<DrawNode>();
			ObjectTypeDB::register_type<DrawReceiver>();
			ObjectTypeDB::register_type<NodeFreer>();
		}
		// The server has to exist before the tree, because the tree and its nodes create their
		// viewport and canvas items in it.
		vs = memnew(CanvasRecordingServer(&rasterizer));
		tree = memnew(SceneTree);
		tree->init();
		log2d().clear();
	}
	void TearDown() override {
		// The reverse of SetUp. The queue is flushed after the tree is gone but before the server
		// is deleted, so that calls still pending run while there is a server to receive them.
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		memdelete(vs);
		SceneTest::TearDown();
	}
	// One frame as the main loop runs it.
	void frame() {
		// The order shows in the logs: transform notifications go out during iteration, while
		// queued redraws run in the flush after it, so "xform A" comes before "draw A".
		tree->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		tree->idle(1 / 60.0f);
	}
	Log take_log() {
		Log l = log2d();
		log2d().clear();
		return l;
	}
	std::string id(CanvasItem *p_item) { return std::to_string(p_item->get_canvas_item().get_id()); }
};

// The three sources of drawing use rectangles of width 1 (notification), 2 (signal) and 3
// (script), so the server's command list proves the order independently of the text log.
TEST_F(Canvas2DTest, RedrawRunsNotificationSignalThenScript) {
	DrawNode *a = memnew(DrawNode("A"));
	DrawReceiver *rec = memnew(DrawReceiver);
	rec->target = a;
	a->connect("draw", rec, "on_draw");
	Ref<TestScript> script = memnew(TestScript);
	script->add_method("_draw", [&](TestScriptInstance *p_inst, const Variant **, int, Variant::CallError &) {
		log2d().push_back("script");
		a->draw_rect(Rect2(0, 0, 3, 3), Color(1, 1, 1));
		// If this were honoured, the redraw would queue another one and the node would redraw in
		// every frame; the empty log after the second frame() checks that it does not.
		a->update(); // ignored: the redraw is still pending
		return Variant();
	});
	a->set_script(script.get_ref_ptr());
	tree->get_root()->add_child(a);
	EXPECT_EQ(take_log(), Log{ "enter_canvas A" });
	vs->calls.clear();
	// The frame's first transform flush comes before the message queue's.
	frame();
	EXPECT_EQ(take_log(), (Log{ "xform A", "visibility A", "draw A", "signal", "script" }));
	std::string i = id(a);
	EXPECT_EQ(vs->calls, (Log{
	                         "canvas_item_raise(" + i + ")", // a root item, raised in tree order
	                         "canvas_item_clear(" + i + ")",
	                         "canvas_item_add_rect(" + i + ",[(0,0)(1,1)])",
	                         "canvas_item_add_rect(" + i + ",[(0,0)(2,2)])",
	                         "canvas_item_add_rect(" + i + ",[(0,0)(3,3)])",
	                     }));
	frame();
	EXPECT_EQ(take_log(), Log{}); // no second redraw
	// The node lives on until TearDown, but the script's lambda captures this function's locals by
	// reference, so the script is detached before they go out of scope.
	a->set_script(RefPtr());
	memdelete(rec);
}

TEST_F(Canvas2DTest, UpdatesCoalesceAndDrawingOutsideTheRedrawIsRefused) {
	DrawNode *a = memnew(DrawNode("A"));
	a->update(); // outside the tree: nothing queued
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(take_log(), Log{});
	tree->get_root()->add_child(a);
	frame();
	take_log();
	// Three requests within one frame leave a single "draw A", since a redraw already pending
	// absorbs the later ones.
	a->update();
	a->update();
	a->update();
	frame();
	EXPECT_EQ(take_log(), Log{ "draw A" });

	ErrorCapture errors;
	a->draw_rect(Rect2(0, 0, 5, 5), Color());
	Ref<Font> font = memnew(Font);
	// A refused draw_char reports a zero advance, which is why its error text names a return value
	// and that of draw_rect does not.
	EXPECT_EQ(a->draw_char(font, Point2(), "x"), 0);
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].detail, "Drawing is only allowed inside NOTIFICATION_DRAW, _draw() function or 'draw' signal.");
	EXPECT_EQ(errors.get()[0].error, "Method/Function Failed.");
	EXPECT_EQ(errors.get()[1].error, "Method/Function Failed, returning: 0");
	EXPECT_EQ(vs->count("canvas_item_add_rect(" + id(a) + ",[(0,0)(5,5)])"), 0);
}

TEST_F(Canvas2DTest, DrawCommandsReachTheServer) {
	DrawNode *a = memnew(DrawNode("A"));
	// A glyph of a texture without an image: the string's texture draws
	// nothing, while draw_char goes to the server directly.
	Ref<Font> font = memnew(Font);
	font->add_texture(Ref<Texture>(memnew(ImageTexture)));
	// The glyph is 2 by 3 with an alignment of (1,2) and an advance of 4. Drawn at (1,1) with
	// ascent 5, it lands at x = 1 + 1 = 2 and y = 1 - 5 + 2 = -2, which gives the expected
	// [(2,-2)(2,3)].
	font->add_char('a', 0, Rect2(0, 0, 2, 3), Vector2(1, 2), 4);
	font->set_ascent(5);
	Ref<StyleBoxFlat> box = memnew(StyleBoxFlat);
	// Created before the frame because the hook below runs inside frame(), and that is where the
	// two expected errors are raised.
	ErrorCapture errors;
	a->on_draw = [&](DrawNode *p_n) {
		p_n->draw_line(Point2(0, 0), Point2(4, 0), Color(), 2);
		p_n->draw_circle(Point2(1, 1), 3, Color());
		Vector<Point2> pts;
		pts.push_back(Point2(0, 0));
		pts.push_back(Point2(1, 0));
		pts.push_back(Point2(0, 1));
		p_n->draw_colored_polygon(pts, Color(1, 0, 0));
		// Without rotation the scale (2,3) becomes the axes (2,0) and (0,3), with (5,6) as origin.
		// The rectangle of the style box is still sent in local coordinates, so it stays
		// [(1,2)(3,4)].
		p_n->draw_set_transform(Point2(5, 6), 0, Size2(2, 3));
		p_n->draw_style_box(box, Rect2(1, 2, 3, 4));
		p_n->draw_string(font, Point2(7, 8), "hi");
		EXPECT_EQ(p_n->draw_char(font, Point2(), "ab"), 0); // two characters
		p_n->draw_char(font, Point2(1, 1), "a", "");
		p_n->draw_texture(Ref<Texture>(), Point2());
	};
	tree->get_root()->add_child(a);
	frame();
	std::string i = id(a);
	EXPECT_EQ(vs->filtered("canvas_item_add"), (Log{
	                                               "canvas_item_add_rect(" + i + ",[(0,0)(1,1)])",
	                                               "canvas_item_add_line(" + i + ",(0,0)(4,0),2)",
	                                               "canvas_item_add_circle(" + i + ",(1,1),3)",
	                                               "canvas_item_add_polygon(" + i + ",3,1,0)",
	                                               "canvas_item_add_set_transform(" + i + ",(2,0)(0,3)(5,6))",
	                                               "canvas_item_add_rect(" + i + ",[(1,2)(3,4)])",
	                                               "canvas_item_add_texture_rect_region(" + i + ",[(2,-2)(2,3)][(0,0)(2,3)])",
	                                           }));
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' p_char.length()!=1 ' is true. returned: 0");
	EXPECT_EQ(errors.get()[1].error, "Condition ' p_texture.is_null() ' is true.");
}

TEST_F(Canvas2DTest, MovingTheRootNotifiesEachItemOnce) {
	// A chain of four and a fan of three under the root item.
	DrawNode *root = memnew(DrawNode("R"));
	Node2D *parent = root;
	// Indexes used below: 0 is the root R, 1 to 4 are the chain C0 to C3 with the leaf at 4, and 5
	// to 7 are the fan F0 to F2.
	std::vector<DrawNode *> all{ root };
	for (int i = 0; i < 4; i++) {
		DrawNode *c = memnew(DrawNode(("C" + std::to_string(i)).c_str()));
		parent->add_child(c);
		parent = c;
		all.push_back(c);
	}
	for (int i = 0; i < 3; i++) {
		DrawNode *f = memnew(DrawNode(("F" + std::to_string(i)).c_str()));
		root->add_child(f);
		all.push_back(f);
	}
	tree->get_root()->add_child(root);
	frame();
	take_log();

	// Three changes before one frame: each of the eight items must still be notified once, not
	// three times.
	root->set_pos(Vector2(10, 0));
	root->set_rot(0.5);
	root->set_pos(Vector2(20, 0));
	frame();
	Log log = take_log();
	for (DrawNode *n : all) {
		std::string name = String(n->get_name()).utf8().get_data();
		EXPECT_EQ(std::count(log.begin(), log.end(), "xform " + name), 1) << name;
	}
	// With one "xform" per item already counted, equal sizes mean that nothing else was logged;
	// moving an item does not redraw it.
	EXPECT_EQ(log.size(), all.size());
	Node2D *leaf = all[4];
	EXPECT_EQ(leaf->get_global_pos(), Vector2(20, 0)); // the chain has no offsets
	// Read back without a frame in between, so the global transform is brought up to date on
	// demand. The root's turn of 0.5 maps the local (0,1) to an x of sin(0.5), about 0.479, so the
	// leaf is at about 20.479.
	all[1]->set_pos(Vector2(0, 1));
	EXPECT_NEAR(leaf->get_global_pos().x, 20 + std::sin(0.5f), 1e-5);

	// A top-level item ignores its parent's moves.
	all[5]->set_as_toplevel(true);
	// Becoming top-level produces entries of its own, which must not be mixed with those of the
	// move below.
	take_log();
	root->set_pos(Vector2(30, 0));
	frame();
	log = take_log();
	EXPECT_EQ(std::count(log.begin(), log.end(), "xform F0"), 0);
	EXPECT_EQ(all[5]->get_global_transform(), all[5]->get_transform());
}

// A chain of 50,000 nested Node2Ds enters, draws its first frame and leaves
// in time linear in its depth (each first draw asks whether the item is
// visible, which once walked every ancestor); visibility still follows a
// hidden ancestor.
TEST_F(Canvas2DTest, AChainOfFiftyThousandNode2DsDrawsAndLeaves) {
	const int depth = 50000;
	Node2D *top = memnew(Node2D);
	Node2D *c = top;
	std::vector<Node2D *> chain;
	for (int i = 0; i < depth; i++) {
		Node2D *child = memnew(Node2D);
		c->add_child(child);
		chain.push_back(child);
		c = child;
	}
	{
		ErrorCapture errors; // the queue, too small for every item, refuses some
		tree->get_root()->add_child(top);
		frame();
		frame();
	}
	EXPECT_TRUE(c->is_visible());
	// Hiding the middle item has to reach the far end of the chain, while the item directly above
	// it stays visible. No frame is run, so the answer must be right immediately.
	chain[depth / 2]->hide();
	EXPECT_FALSE(c->is_visible());
	EXPECT_TRUE(chain[depth / 2 - 1]->is_visible());
	chain[depth / 2]->show();
	EXPECT_TRUE(c->is_visible());
	tree->get_root()->remove_child(top);
	// Nothing is hidden at this point: an item outside the tree does not count as visible.
	EXPECT_FALSE(c->is_visible());
	memdelete(top);
	MessageQueue::get_singleton()->flush();
}

TEST_F(Canvas2DTest, BlockedItemsGoStaleButAreNotQueued) {
	DrawNode *a = memnew(DrawNode("A"));
	DrawNode *b = memnew(DrawNode("B"));
	a->add_child(b);
	tree->get_root()->add_child(a);
	frame();
	take_log();
	// B asks for local notifications and is blocked as well; the block wins, so the expected log
	// has no line for B even though B itself moves.
	b->set_block_transform_notify(true);
	b->set_notify_local_transform(true);
	a->set_notify_local_transform(true);
	a->set_pos(Vector2(5, 5));
	b->set_pos(Vector2(1, 0));
	// Although B is never notified, its cached global transform must be marked stale: (5,5) +
	// (1,0) gives (6,5). Code that blocks notifications can still rely on reading the current
	// value.
	EXPECT_EQ(b->get_global_pos(), Vector2(6, 5));
	frame();
	EXPECT_EQ(take_log(), (Log{ "local A", "xform A" }));
}

TEST_F(Canvas2DTest, HidingPropagatesAndHiddenItemsDrawNothing) {
	DrawNode *a = memnew(DrawNode("A"));
	DrawNode *b = memnew(DrawNode("B"));
	DrawNode *c = memnew(DrawNode("C"));
	a->add_child(b);
	b->add_child(c);
	tree->get_root()->add_child(a);
	frame();
	take_log();

	c->hide();
	// Visibility notifications are sent during hide() itself, so no frame is needed before reading
	// the log.
	EXPECT_EQ(take_log(), Log{ "visibility C" });
	a->hide();
	EXPECT_EQ(take_log(), (Log{ "visibility A", "visibility B" })); // C is hidden itself
	EXPECT_FALSE(b->is_visible());
	b->update();
	vs->calls.clear();
	frame();
	EXPECT_EQ(take_log(), Log{});
	// A redraw of a hidden item still runs as far as clearing its old commands, then stops before
	// the notification. A sends nothing because only B was asked to update.
	EXPECT_EQ(vs->calls, Log{ "canvas_item_clear(" + id(b) + ")" });

	// Showing A makes A and B visible again and redraws both. The walk passes over C, whose own
	// hidden flag is still set.
	a->show();
	frame();
	EXPECT_EQ(take_log(), (Log{ "visibility A", "visibility B", "draw A", "draw B" }));
	EXPECT_FALSE(c->is_visible());
}

// A watcher of the visibility signals that frees the item's parent ends the
// walk: the item and its children are gone and nothing touches them again.
TEST_F(Canvas2DTest, WatcherFreeingTheParentEndsTheVisibilityWalk) {
	struct Case {
		const char *signal;
		bool showing;
	};
	const Case cases[] = { { "hide", false }, { "visibility_changed", false }, { "visibility_changed", true } };
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.signal) + (c.showing ? " on show" : " on hide"));
		DrawNode *parent = memnew(DrawNode("P"));
		DrawNode *item = memnew(DrawNode("A"));
		DrawNode *child = memnew(DrawNode("B"));
		parent->add_child(item);
		item->add_child(child);
		tree->get_root()->add_child(parent);
		// show() sends nothing for an item that is already shown, so the showing case has to start
		// hidden and settle in the frame below.
		if (c.showing)
			item->hide();
		frame();
		take_log();
		// The pointers dangle once the watcher has run, so the ids are taken now and looked up in
		// ObjectDB afterwards.
		uint32_t item_id = item->get_instance_ID();
		uint32_t child_id = child->get_instance_ID();
		NodeFreer freer;
		freer.target = parent;
		item->connect(c.signal, &freer, "free_target");
		if (c.showing)
			item->show();
		else
			item->hide();
		EXPECT_EQ(freer.calls, 1);
		EXPECT_EQ(ObjectDB::get_instance(item_id), nullptr);
		EXPECT_EQ(ObjectDB::get_instance(child_id), nullptr);
		// B was never told; the branch only left the canvas.
		EXPECT_EQ(take_log(), (Log{ "visibility A", "exit_canvas B", "exit_canvas A", "exit_canvas P" }));
		// Runs whatever was queued for the freed branch, which must not reach the deleted nodes.
		frame();
	}
}

// The same for a watcher of "draw": the redraw stops once the item is gone.
TEST_F(Canvas2DTest, DrawWatcherFreeingTheParentEndsTheRedraw) {
	DrawNode *parent = memnew(DrawNode("P"));
	DrawNode *item = memnew(DrawNode("A"));
	parent->add_child(item);
	tree->get_root()->add_child(parent);
	frame();
	take_log();
	uint32_t item_id = item->get_instance_ID();
	NodeFreer freer;
	freer.target = parent;
	item->connect("draw", &freer, "free_target");
	// The emission happens inside the queued redraw, so the parent is deleted while frame() is
	// flushing the message queue, not during update().
	item->update();
	frame();
	EXPECT_EQ(freer.calls, 1);
	EXPECT_EQ(ObjectDB::get_instance(item_id), nullptr);
	EXPECT_EQ(take_log(), (Log{ "draw A", "exit_canvas A", "exit_canvas P" }));
	frame();
}

TEST_F(Canvas2DTest, ServerStateAndZ) {
	DrawNode *a = memnew(DrawNode("A"));
	tree->get_root()->add_child(a);
	std::string i = id(a);
	vs->calls.clear();
	ErrorCapture errors;
	// Both ends of the range are accepted, so 4096 and -4096 are sent; 4097 is refused before it
	// reaches the server and leaves no command.
	a->set_z(4096);
	a->set_z(-4096);
	a->set_z(4097);
	a->set_z(-4096);            // unchanged: still sent
	a->set_z_as_relative(true); // unchanged: not sent
	a->set_z_as_relative(false);
	// Valid modes are 0 to 4, so 5 is one past the end and is reported instead of sent.
	a->set_blend_mode(CanvasItem::BlendMode(5));
	a->set_blend_mode(CanvasItem::BLEND_MODE_ADD);
	// Opacity is not clamped: the server receives the 2 as given.
	a->set_opacity(2);
	// The inverse view of the draw-behind-parent flag: on top false already means behind parent
	// true, so the next call changes nothing and sends nothing.
	a->call("_set_on_top", false);
	a->set_draw_behind_parent(true); // unchanged
	EXPECT_EQ(vs->calls, (Log{
	                         "canvas_item_set_z(" + i + ",4096)",
	                         "canvas_item_set_z(" + i + ",-4096)",
	                         "canvas_item_set_z(" + i + ",-4096)",
	                         "canvas_item_set_z_as_relative_to_parent(" + i + ",false)",
	                         "canvas_item_set_blend_mode(" + i + ",1)",
	                         "canvas_item_set_opacity(" + i + ",2)",
	                         "canvas_item_set_on_top(" + i + ",false)",
	                     }));
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' p_z>VisualServer::CANVAS_ITEM_Z_MAX ' is true.");
	EXPECT_EQ(errors.get()[1].error, "Index p_blend_mode out of size (5).");
	EXPECT_EQ(a->get_z(), -4096);
}

TEST_F(Canvas2DTest, ChildItemsFollowNodeOrderInTheServer) {
	DrawNode *p = memnew(DrawNode("P"));
	DrawNode *a = memnew(DrawNode("A"));
	DrawNode *b = memnew(DrawNode("B"));
	p->add_child(a);
	p->add_child(b);
	tree->get_root()->add_child(p);
	vs->calls.clear();
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(vs->filtered("canvas_item_raise"), (Log{ "canvas_item_raise(" + id(a) + ")", "canvas_item_raise(" + id(b) + ")" }));
	vs->calls.clear();
	// This already gives the order B, A, and moving A to index 1 confirms it. Each move asks for a
	// sort, but a single sort runs at the flush, so there are two raises rather than four.
	p->move_child(b, 0);
	p->move_child(a, 1); // one sort for both moves
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(vs->filtered("canvas_item_raise"), (Log{ "canvas_item_raise(" + id(b) + ")", "canvas_item_raise(" + id(a) + ")" }));
	// Reordering only raises the items; their parent in the server is not set again.
	EXPECT_EQ(vs->count("canvas_item_set_parent(" + id(a) + "," + id(p) + ")"), 0);
	// Only items at the root of a canvas join its group. A is drawn under P, so its group name is
	// empty.
	EXPECT_EQ(a->get_canvas_group_name(), "");
	EXPECT_NE(p->get_canvas_group_name(), "");
}

// The recorded calls and what the raster server then draws agree.
class CanvasOrderTest : public Tree2DTest {
protected:
	void SetUp() override {
		Tree2DTest::SetUp();
		// Canvas2DTest may have registered the type earlier in the same process, or not at all
		// when this fixture runs alone, so the registry is asked.
		if (!ObjectTypeDB::type_exists("DrawNode"))
			ObjectTypeDB::register_type<DrawNode>();
	}
	// The widest rectangle of each item drawn in one frame, in draw order.
	std::vector<float> drawn_widths() {
		// The frame brings redraws and sorting up to date first; the recorded batches are then
		// dropped so that the result holds just the draw that follows.
		frame();
		rasterizer.clear_frame();
		server->draw();
		std::vector<float> out;
		for (const RecordingRasterizer::CanvasBatch &b : rasterizer.canvas_batches) {
			for (Rasterizer::CanvasItem *ci : b.items) {
				float w = 0;
				// Each DrawNode also draws its 1 by 1 rectangle, so the maximum picks the width
				// given to item(), provided that is at least 1. The type is checked before the
				// cast because a list may hold other commands.
				for (int i = 0; i < ci->commands.size(); i++)
					if (ci->commands[i]->type == Rasterizer::CanvasItem::Command::TYPE_RECT)
						w = MAX(w, static_cast<const Rasterizer::CanvasItem::CommandRect *>(ci->commands[i])->rect.size.x);
				out.push_back(w);
			}
		}
		return out;
	}
	DrawNode *item(Node *p_parent, float p_width) {
		DrawNode *n = memnew(DrawNode);
		// The width is captured by value: the hook runs at a later redraw, after item() has
		// returned.
		n->on_draw = [p_width](DrawNode *p_n) { p_n->draw_rect(Rect2(0, 0, p_width, p_width), Color(1, 1, 1)); };
		p_parent->add_child(n);
		return n;
	}
};

TEST_F(CanvasOrderTest, MovedChildrenAreRaisedAndDrawnInTheNewOrder) {
	DrawNode *p = item(root(), 2);
	DrawNode *a = item(p, 3);
	DrawNode *b = item(p, 4);
	DrawNode *c = item(p, 5);
	EXPECT_EQ(drawn_widths(), (std::vector<float>{ 2, 3, 4, 5 }));
	vs->calls.clear();
	p->move_child(c, 0);
	// Step by step: A B C becomes C A B with the move above, then C B A with this one, so the
	// widths after the parent's 2 are 5, 4, 3.
	p->move_child(a, 2);
	// Ids are saved as text now because B is deleted below and its handle is still needed to find
	// the "free" call.
	std::string ids[] = { std::to_string(c->get_canvas_item().get_id()), std::to_string(b->get_canvas_item().get_id()), std::to_string(a->get_canvas_item().get_id()) };
	EXPECT_EQ(drawn_widths(), (std::vector<float>{ 2, 5, 4, 3 }));
	EXPECT_EQ(vs->filtered("canvas_item_raise"), (std::vector<std::string>{ "canvas_item_raise(" + ids[0] + ")", "canvas_item_raise(" + ids[1] + ")", "canvas_item_raise(" + ids[2] + ")" }));
	p->remove_child(b);
	memdelete(b);
	EXPECT_EQ(drawn_widths(), (std::vector<float>{ 2, 5, 3 }));
	EXPECT_EQ(vs->count("free(" + ids[1] + ")"), 1);
}

TEST_F(Canvas2DTest, FormerRootItemDoesNotRaiseItselfAsAChild) {
	DrawNode *p = memnew(DrawNode("P"));
	DrawNode *a = memnew(DrawNode("A"));
	DrawNode *b = memnew(DrawNode("B"));
	p->add_child(a);
	p->add_child(b);
	tree->get_root()->add_child(p);
	a->set_as_toplevel(true);
	EXPECT_NE(a->get_canvas_group_name(), "");
	frame();
	// Going back under the parent re-enters the canvas, which is why the last log entry is
	// "enter_canvas A", and it must also take A out of the group of root items.
	a->set_as_toplevel(false);
	EXPECT_EQ(a->get_canvas_group_name(), "");
	EXPECT_EQ(take_log().back(), "enter_canvas A");
	// The roots of the canvas re-raise themselves: A is no longer one.
	vs->calls.clear();
	// A realtime group call runs at once, so the raises can be counted without a flush.
	tree->call_group(SceneTree::GROUP_CALL_REALTIME, p->get_canvas_group_name(), "_raise_self");
	EXPECT_EQ(vs->count("canvas_item_raise(" + id(a) + ")"), 0);
	EXPECT_EQ(vs->count("canvas_item_raise(" + id(p) + ")"), 1);
}

TEST_F(Canvas2DTest, Node2DValuesAndDirectTransforms) {
	Node2D *n = memnew(Node2D);
	EXPECT_EQ(n->get_transform(), Matrix32());
	n->set_scale(Vector2(0, 2));
	// A zero scale is replaced by 0.00001, which keeps the axis from collapsing and the transform
	// invertible.
	EXPECT_EQ(n->get_scale(), Vector2(0.00001, 2));
	n->set_scale(Vector2(1, 1));
	n->set_rot(7);
	EXPECT_EQ(n->get_rot(), 7);
	// An angle set directly is kept as given, here 7. Going through a transform derives it from
	// the axes again, which yields the equivalent 7 - 2π, about 0.717.
	n->set_transform(n->get_transform());
	EXPECT_NEAR(n->get_rot(), 7 - 2 * Math_PI, 1e-5);

	n->set_transform(Matrix32(Vector2(-1, 0), Vector2(0, 1), Vector2()));
	// Scale is read as the lengths of the axes, so the mirroring is lost: (-1,0) has length 1 and
	// the angle reads 0. The next set_pos rebuilds the axes from these values and the node is no
	// longer mirrored.
	EXPECT_EQ(n->get_scale(), Vector2(1, 1));
	EXPECT_EQ(n->get_rot(), 0);
	n->set_pos(Vector2(3, 4));
	EXPECT_EQ(n->get_transform(), Matrix32(Vector2(1, 0), Vector2(0, 1), Vector2(3, 4)));
	// The same when the read-back angle and scale are those the node's axes
	// were last built from: the mirrored axes are still replaced.
	Node2D *k = memnew(Node2D);
	k->set_rot(0);
	k->set_transform(Matrix32(Vector2(-1, 0), Vector2(0, 1), Vector2()));
	k->set_pos(Vector2(3, 4));
	EXPECT_EQ(k->get_transform(), Matrix32(Vector2(1, 0), Vector2(0, 1), Vector2(3, 4)));
	memdelete(k);

	n->set_pos(Vector2());
	n->set_rot(Math_PI / 2);
	n->set_scale(Vector2(2, 2));
	Vector2 before = n->get_pos();
	// Turned by 90 degrees, the local x axis points to (0,-1). By default the scale is ignored, so
	// the node moves 10; the scaled call below moves 10 * 2 = 20 more, for -30 in total.
	n->move_x(10);
	EXPECT_NEAR((n->get_pos() - before).y, -10, 1e-4);
	n->move_x(10, true);
	EXPECT_NEAR((n->get_pos() - before).y, -30, 1e-4);

	Node2D *m = memnew(Node2D);
	// Angles are measured from the positive y axis: (0,5) lies straight on it and (5,0) is a
	// quarter turn away.
	EXPECT_NEAR(m->get_angle_to(Vector2(0, 5)), 0, 1e-6);
	EXPECT_NEAR(m->get_angle_to(Vector2(5, 0)), Math_PI / 2, 1e-6);
	EXPECT_EQ(m->get_item_rect(), Rect2(-32, -32, 64, 64));
	m->call("_set_rotd", 90);
	EXPECT_NEAR(m->get_rot(), Math_PI / 2, 1e-6);

	ErrorCapture errors;
	Array two;
	two.push_back(Vector2());
	two.push_back(0);
	m->edit_set_state(two);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' state.size() != 3 ' is true.");
	memdelete(m);
	memdelete(n);
}

TEST_F(Canvas2DTest, RelativeTransformAndGlobalSetters) {
	Node2D *a = memnew(Node2D);
	Node2D *b = memnew(Node2D);
	Node2D *c = memnew(Node2D);
	a->add_child(b);
	b->add_child(c);
	tree->get_root()->add_child(a);
	a->set_pos(Vector2(10, 0));
	b->set_pos(Vector2(0, 5));
	c->set_pos(Vector2(1, 1));
	EXPECT_EQ(c->get_relative_transform(c), Matrix32());
	EXPECT_EQ(c->get_relative_transform(b), c->get_transform());
	// The transforms between the two nodes are combined without a's own: (0,5) + (1,1) = (1,6).
	EXPECT_EQ(c->get_relative_transform(a).get_origin(), Vector2(1, 6));
	// The parents add up to (10,5), so a global position of (0,0) needs the local (-10,-5), and
	// the global (20,20) below needs (10,15).
	c->set_global_pos(Vector2(0, 0));
	EXPECT_EQ(c->get_pos(), Vector2(-10, -5));
	c->set_global_transform(Matrix32(Vector2(1, 0), Vector2(0, 1), Vector2(20, 20)));
	EXPECT_EQ(c->get_pos(), Vector2(10, 15));
	EXPECT_EQ(c->get_global_pos(), Vector2(20, 20));
}

} // namespace

namespace {

TEST_F(Canvas2DTest, DeepChainGlobalTransformNeedsNoRecursion) {
	Node2D *top = memnew(Node2D);
	Node2D *parent = top;
	for (int i = 0; i < 4000; i++) {
		Node2D *c = memnew(Node2D);
		c->set_pos(Vector2(1, 0));
		parent->add_child(c);
		parent = c;
	}
	tree->get_root()->add_child(top);
	EXPECT_EQ(parent->get_global_pos(), Vector2(4000, 0));
	// One move at the top makes 4000 cached transforms below it stale, and the next read at the
	// leaf must pick up the change without a frame.
	top->set_pos(Vector2(0, 5));
	EXPECT_EQ(parent->get_global_pos(), Vector2(4000, 5));
}

} // namespace

#include "scene/resources/shader.h"

namespace {

// The material's state lives in the visual server: shading mode, shader
// (canvas-item shaders only) and parameters, by method and by property.
TEST_F(Canvas2DTest, CanvasItemMaterialKeepsItsStateInTheServer) {
	Ref<CanvasItemMaterial> m = memnew(CanvasItemMaterial);
	// Points straight at the server's own record, so each check below sees what the server holds
	// rather than a copy in the resource. It may be used only while the material is alive.
	const Rasterizer::CanvasItemMaterial *rec = vs->get_canvas_item_material(m->get_rid());
	ASSERT_NE(rec, nullptr);

	m->set_shading_mode(CanvasItemMaterial::SHADING_ONLY_LIGHT);
	EXPECT_EQ(rec->shading_mode, VisualServer::CANVAS_ITEM_SHADING_ONLY_LIGHT);
	m->set("shader/shading_mode", (int)CanvasItemMaterial::SHADING_UNSHADED);
	EXPECT_EQ(rec->shading_mode, VisualServer::CANVAS_ITEM_SHADING_UNSHADED);
	EXPECT_EQ(int(m->get("shader/shading_mode")), (int)CanvasItemMaterial::SHADING_UNSHADED);

	Ref<CanvasItemShader> canvas_shader = memnew(CanvasItemShader);
	m->set_shader(canvas_shader);
	EXPECT_EQ(rec->shader, canvas_shader->get_rid());
	EXPECT_EQ(Ref<Shader>(m->get("shader/shader")), Ref<Shader>(canvas_shader));
	{
		// A material shader is refused; the canvas shader stays.
		ErrorCapture errors;
		m->set_shader(Ref<Shader>(memnew(MaterialShader)));
		EXPECT_EQ(errors.count(), 1u);
		EXPECT_EQ(m->get_shader(), Ref<Shader>(canvas_shader));
		EXPECT_EQ(rec->shader, canvas_shader->get_rid());
	}
	m->set_shader_param("tint", Color(1, 0, 0));
	EXPECT_EQ(m->get_shader_param("tint"), Variant(Color(1, 0, 0)));
	EXPECT_EQ(rec->shader_params["tint"], Variant(Color(1, 0, 0)));
	// Parameters set by their older property name reach the server too.
	m->set("param/gain", 2.5);
	EXPECT_EQ(m->get_shader_param("gain"), Variant(2.5));

	List<PropertyInfo> props;
	m->get_property_list(&props);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		names.push_back(E->get().name.utf8().get_data());
	EXPECT_NE(std::find(names.begin(), names.end(), "shader/shader"), names.end());
	EXPECT_NE(std::find(names.begin(), names.end(), "shader/shading_mode"), names.end());

	// An item drawing with it hands the material's handle to the server.
	Node2D *n = memnew(Node2D);
	tree->get_root()->add_child(n);
	vs->calls.clear();
	n->set_material(m);
	EXPECT_EQ(vs->filtered("canvas_item_set_material"), (Log{ "canvas_item_set_material(" + id(n) + "," + std::to_string(m->get_rid().get_id()) + ")" }));
	EXPECT_EQ(n->get_material(), m);
	// Sends the null handle 0 and also drops the node's reference, so that m is the last owner
	// when the material is released at the end.
	n->set_material(Ref<CanvasItemMaterial>());
	EXPECT_EQ(vs->filtered("canvas_item_set_material").back(), "canvas_item_set_material(" + id(n) + ",0)");
	memdelete(n);

	// Freed with the resource.
	RID rid = m->get_rid();
	m = Ref<CanvasItemMaterial>();
	EXPECT_EQ(vs->get_canvas_item_material(rid), nullptr);
}

} // namespace
