// Canvas layers: the transform kept as a matrix and as offset, rotation and
// scale; attaching the layer's canvas to the viewport found on entering (with
// the stored layer and transform) and detaching it on leaving; the draw order
// of the canvases and the layer transform as the raster server applies them;
// and the canvas item queries and input localisation of items in a layer.

#include "scene/main/canvas_layer.h"

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/input.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/packed_scene.h"
#include "tests/scene/2d/tree_2d_test.h"
#include "tests/support/bin_test_resource.h"
#include "tests/support/temp_dir.h"

#include <cmath>

namespace {

// Draws one rectangle whose width tells the items apart.
class LayerRect2D : public Node2D {
	OV_CLASS(LayerRect2D, Node2D);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_DRAW) {
			draw_rect(Rect2(0, 0, width, 1), Color(1, 1, 1));
		}
	}

public:
	float width = 1;
	explicit LayerRect2D(float p_width = 1)
	    : width(p_width) {}
};

// Node's own enter-tree handling needs a tree; this reaches the layer's.
class HandLayer : public CanvasLayer {
public:
	void enter_by_hand() { _notification(NOTIFICATION_ENTER_TREE); }
};

bool near(const Vector2 &a, const Vector2 &b) {
	return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f;
}

bool near(const Matrix32 &a, const Matrix32 &b) {
	return near(a.cols[0], b.cols[0]) && near(a.cols[1], b.cols[1]) && near(a.cols[2], b.cols[2]);
}

class CanvasLayerTest : public Tree2DTest {
protected:
	void SetUp() override {
		record_canvas = false;
		Tree2DTest::SetUp();
		ObjectTypeDB::register_type<Node2D>();
		ObjectTypeDB::register_type<CanvasLayer>();
		ObjectTypeDB::register_type<LayerRect2D>();
	}

	RID root_vp() { return tree->get_root()->get_viewport(); }

	// The rectangle widths of the items drawn in the last frame, in draw
	// order, with each item's final transform.
	std::vector<std::pair<float, Matrix32>> draw_frame() {
		MessageQueue::get_singleton()->flush();
		rasterizer.clear_frame();
		server->draw();
		std::vector<std::pair<float, Matrix32>> out;
		for (const RecordingRasterizer::CanvasBatch &b : rasterizer.canvas_batches) {
			for (Rasterizer::CanvasItem *ci : b.items) {
				for (int i = 0; i < ci->commands.size(); i++) {
					if (ci->commands[i]->type == Rasterizer::CanvasItem::Command::TYPE_RECT) {
						const auto *r = static_cast<const Rasterizer::CanvasItem::CommandRect *>(ci->commands[i]);
						out.push_back({ r->rect.size.x, ci->draw_transform });
					}
				}
			}
		}
		return out;
	}
};

TEST_F(CanvasLayerTest, ComponentsAndTransformStayConsistent) {
	CanvasLayer *l = memnew(CanvasLayer);
	EXPECT_EQ(l->get_layer(), 1);
	EXPECT_EQ(l->get_offset(), Vector2());
	EXPECT_EQ(l->get_rotation(), 0.0f);
	EXPECT_EQ(l->get_scale(), Vector2(1, 1));
	EXPECT_EQ(l->get_transform(), Matrix32());
	EXPECT_FALSE(l->get_viewport().is_valid());
	EXPECT_EQ(l->get_viewport_size(), Vector2(1, 1));
	EXPECT_TRUE(l->get_world_2d().is_valid());
	EXPECT_TRUE(l->get_world_2d()->get_canvas().is_valid());

	l->set_rotation(Math_PI / 2);
	EXPECT_TRUE(near(l->get_transform(), Matrix32(Vector2(0, -1), Vector2(1, 0), Vector2())));
	// The stored property is in degrees.
	l->set_rotation(0);
	l->set("rotation", 90);
	EXPECT_TRUE(near(l->get_transform(), Matrix32(Vector2(0, -1), Vector2(1, 0), Vector2())));
	EXPECT_NEAR(float(l->get("rotation")), 90.0f, 1e-4f);
	l->set_rotation(0);
	l->set_scale(Vector2(2, 3));
	EXPECT_TRUE(near(l->get_transform(), Matrix32(Vector2(2, 0), Vector2(0, 3), Vector2())));

	// Derived from a set transform: the scale never negative, no skew.
	struct Case {
		Matrix32 set;
		Vector2 offset;
		float rotation;
		Vector2 scale;
	} cases[] = {
		{ Matrix32(Vector2(0, -2), Vector2(2, 0), Vector2(5, 6)), Vector2(5, 6), float(Math_PI / 2), Vector2(2, 2) },
		{ Matrix32(Vector2(-3, 0), Vector2(0, 1), Vector2()), Vector2(), 0.0f, Vector2(3, 1) },
	};
	for (const Case &c : cases) {
		l->set_transform(c.set);
		EXPECT_EQ(l->get_transform(), c.set);
		EXPECT_TRUE(near(l->get_offset(), c.offset));
		EXPECT_NEAR(l->get_rotation(), c.rotation, 1e-5f);
		EXPECT_TRUE(near(l->get_scale(), c.scale));
	}
	// The rotation comes from the y axis, so a skewed x axis keeps only its
	// length.
	l->set_transform(Matrix32(Vector2(1, 0.5f), Vector2(0, 1), Vector2()));
	l->set_offset(Vector2(7, 8));
	EXPECT_TRUE(near(l->get_transform(), Matrix32(Vector2(std::sqrt(1.25f), 0), Vector2(0, 1), Vector2(7, 8))));

	// The range hint is for editing only.
	l->set_layer(500);
	EXPECT_EQ(l->get_layer(), 500);
	EXPECT_EQ(int(l->get("layer")), 500);
	memdelete(l);
}

TEST_F(CanvasLayerTest, AttachesOnEnteringWithStoredValuesAndDetachesOnLeaving) {
	CanvasLayer *l = memnew(CanvasLayer);
	RID canvas = l->get_world_2d()->get_canvas();
	Matrix32 t(Vector2(2, 0), Vector2(0, 2), Vector2(3, 4));
	l->set_transform(t);
	l->set_layer(-3);
	tree->get_root()->add_child(l);
	EXPECT_EQ(l->get_viewport(), root_vp());
	EXPECT_EQ(l->get_viewport_size(), Vector2(320, 240));
	{
		ErrorCapture errors;
		EXPECT_EQ(server->viewport_get_canvas_transform(root_vp(), canvas), t);
		// Changes while attached reach the server at once.
		l->set_offset(Vector2(10, 20));
		EXPECT_TRUE(near(server->viewport_get_canvas_transform(root_vp(), canvas), Matrix32(Vector2(2, 0), Vector2(0, 2), Vector2(10, 20))));
		EXPECT_EQ(errors.count(), 0u);
	}

	tree->get_root()->remove_child(l);
	EXPECT_FALSE(l->get_viewport().is_valid());
	EXPECT_EQ(l->get_viewport_size(), Vector2(1, 1));
	{
		// Detached: the server no longer holds the canvas, and setters only
		// store (a call for a canvas it does not hold would report).
		ErrorCapture errors;
		l->set_layer(2);
		l->set_scale(Vector2(1, 1));
		EXPECT_EQ(errors.count(), 0u);
		server->viewport_get_canvas_transform(root_vp(), canvas);
		EXPECT_NE(errors.count(), 0u);
	}
	tree->get_root()->add_child(l);
	{
		ErrorCapture errors;
		EXPECT_TRUE(near(server->viewport_get_canvas_transform(root_vp(), canvas), Matrix32(Vector2(1, 0), Vector2(0, 1), Vector2(10, 20))));
		EXPECT_EQ(errors.count(), 0u);
	}
}

TEST_F(CanvasLayerTest, EnteringWithoutViewportReportsAndStaysDetached) {
	HandLayer *l = memnew(HandLayer);
	l->set_layer(4);
	{
		ErrorCapture errors;
		l->enter_by_hand();
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Condition ' !vp ' is true.");
	}
	EXPECT_FALSE(l->get_viewport().is_valid());
	EXPECT_EQ(l->get_viewport_size(), Vector2(1, 1));
	EXPECT_EQ(l->get_layer(), 4);
	memdelete(l);
}

TEST_F(CanvasLayerTest, CanvasesDrawInLayerOrderWithTheLayerTransform) {
	Viewport *root = tree->get_root();
	// Added in the opposite of their draw order: layer 2, then 1, then -1,
	// then the viewport's own content (layer 0).
	CanvasLayer *front = memnew(CanvasLayer);
	front->set_layer(2);
	front->set_offset(Vector2(100, 0));
	front->add_child(memnew(LayerRect2D(4)));
	root->add_child(front);
	CanvasLayer *mid = memnew(CanvasLayer);
	mid->add_child(memnew(LayerRect2D(3)));
	root->add_child(mid);
	CanvasLayer *back = memnew(CanvasLayer);
	back->set_layer(-1);
	back->set_scale(Vector2(2, 2));
	back->add_child(memnew(LayerRect2D(1)));
	root->add_child(back);
	root->add_child(memnew(LayerRect2D(2)));
	root->set_canvas_transform(Matrix32(0.0f, Vector2(0, 50)));

	std::vector<std::pair<float, Matrix32>> frame = draw_frame();
	ASSERT_EQ(frame.size(), 4u);
	std::vector<float> order;
	for (auto &f : frame)
		order.push_back(f.first);
	EXPECT_EQ(order, (std::vector<float>{ 1, 2, 3, 4 }));
	// A layer's items ignore the viewport's canvas transform.
	EXPECT_TRUE(near(frame[0].second, Matrix32(Vector2(2, 0), Vector2(0, 2), Vector2())));
	EXPECT_TRUE(near(frame[1].second, Matrix32(0.0f, Vector2(0, 50))));
	EXPECT_TRUE(near(frame[2].second, Matrix32()));
	EXPECT_TRUE(near(frame[3].second, Matrix32(0.0f, Vector2(100, 0))));

	// A layer change while attached reorders at once.
	back->set_layer(3);
	frame = draw_frame();
	ASSERT_EQ(frame.size(), 4u);
	EXPECT_EQ(frame[3].first, 1);
}

TEST_F(CanvasLayerTest, ItemQueriesAndInputLocalisationGoThroughTheLayer) {
	Viewport *root = tree->get_root();
	Matrix32 F(0.0f, Vector2(1, 1));
	root->set_global_canvas_transform(F);
	Matrix32 V(0.0f, Vector2(0, 30));
	root->set_canvas_transform(V);
	CanvasLayer *layer = memnew(CanvasLayer);
	layer->set_offset(Vector2(10, 0));
	layer->set_scale(Vector2(2, 2));
	Matrix32 L = layer->get_transform();
	Node2D *holder = memnew(Node2D); // a plain node between keeps the link
	Node *plain = memnew(Node);
	LayerRect2D *item = memnew(LayerRect2D);
	item->set_pos(Vector2(5, 0));
	LayerRect2D *child = memnew(LayerRect2D);
	child->set_pos(Vector2(0, 3));
	item->add_child(child);
	plain->add_child(item);
	layer->add_child(plain);
	root->add_child(layer);
	root->add_child(holder);

	RID layer_canvas = layer->get_world_2d()->get_canvas();
	RID root_canvas = root->find_world_2d()->get_canvas();
	// The root item of the chain holds the layer.
	EXPECT_EQ(item->get_canvas(), layer_canvas);
	EXPECT_EQ(item->get_canvas_transform(), L);
	EXPECT_EQ(item->get_viewport_transform(), F * L);
	EXPECT_EQ(item->get_world_2d(), layer->get_world_2d());
	EXPECT_TRUE(near(item->get_global_transform_with_canvas(), L * item->get_transform()));
	EXPECT_EQ(item->get_canvas_group_name(), "root_canvas" + itos(layer_canvas.get_id()));
	// A child item asks its own (empty) link for the canvas and transforms,
	// and the root of its chain for the world.
	EXPECT_EQ(child->get_canvas(), root_canvas);
	EXPECT_EQ(child->get_canvas_transform(), V);
	EXPECT_EQ(child->get_viewport_transform(), F * V);
	EXPECT_EQ(child->get_world_2d(), layer->get_world_2d());
	EXPECT_TRUE(near(child->get_global_transform_with_canvas(), L * item->get_transform() * child->get_transform()));
	// Outside any layer, the viewport's.
	EXPECT_EQ(holder->get_canvas(), root_canvas);
	EXPECT_EQ(holder->get_canvas_transform(), V);

	// Canvas position (31, 2) is item-local ((31 - 10) / 2 - 5, 2 / 2).
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.mouse_button.x = 31;
	ev.mouse_button.y = 2;
	ev.mouse_button.global_x = 31;
	ev.mouse_button.global_y = 2;
	InputEvent loc = item->make_input_local(ev);
	EXPECT_EQ(loc.mouse_button.x, 5);
	EXPECT_EQ(loc.mouse_button.y, 1);
	EXPECT_EQ(loc.mouse_button.global_x, 5);

	// Moved out of the layer, the item takes the viewport's canvas again.
	plain->remove_child(item);
	root->add_child(item);
	EXPECT_EQ(item->get_canvas(), root_canvas);
	EXPECT_EQ(item->get_canvas_transform(), V);
	EXPECT_EQ(item->get_world_2d(), root->find_world_2d());
}

TEST_F(CanvasLayerTest, SavedSceneKeepsLayerOffsetRotationAndScale) {
	ObjectTypeDB::register_type<PackedScene>();
	BinTestResource::setup(true);
	TempDir dir;
	CanvasLayer *l = memnew(CanvasLayer);
	l->set_name("Layer");
	l->set_layer(-2);
	l->set_offset(Vector2(3, 4));
	l->set("rotation", 30);
	l->set_scale(Vector2(2, 0.5f));
	Ref<PackedScene> s = memnew(PackedScene);
	ASSERT_EQ(s->pack(l), OK);
	for (const char *file : { "layer.scn", "layer.xscn" }) {
		SCOPED_TRACE(file);
		const String path = dir.path(file).c_str();
		ASSERT_EQ(ResourceSaver::save(path, s), OK);
		const Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(loaded.is_valid());
		Node *n = loaded->instance();
		ASSERT_NE(n, nullptr);
		CanvasLayer *copy = n->cast_to<CanvasLayer>();
		ASSERT_NE(copy, nullptr);
		EXPECT_EQ(copy->get_layer(), -2);
		EXPECT_EQ(copy->get_offset(), Vector2(3, 4));
		EXPECT_NEAR(float(copy->get("rotation")), 30.0f, 1e-4f);
		EXPECT_EQ(copy->get_scale(), Vector2(2, 0.5f));
		EXPECT_TRUE(near(copy->get_transform(), l->get_transform()));
		memdelete(n);
	}
	memdelete(l);
	BinTestResource::teardown();
}

TEST_F(CanvasLayerTest, ScriptCallsReachTheLayersOwnMethods) {
	CanvasLayer *l = memnew(CanvasLayer);
	tree->get_root()->add_child(l);
	// By name, "get_viewport" is the layer's: the server handle, not the node.
	EXPECT_EQ(RID(l->call("get_viewport")), root_vp());
	EXPECT_EQ(static_cast<Object *>(l->call("get_world_2d")), l->get_world_2d().ptr());
	l->call("set_rotation", Math_PI);
	EXPECT_NEAR(float(l->call("_get_rotationd")), 180.0f, 1e-3f);
	EXPECT_TRUE(ObjectTypeDB::is_type("CanvasLayer", "Node"));
	List<PropertyInfo> props;
	l->get_property_list(&props);
	bool has_transform = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		has_transform = has_transform || E->get().name == "transform";
	}
	EXPECT_FALSE(has_transform); // saved as its components
}

} // namespace
