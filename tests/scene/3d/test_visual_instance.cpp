/*
 * Checks what visual and geometry nodes tell the visual server, by comparing the server's recorded
 * calls with whole expected lists, so that a missing, extra or reordered call fails. A typical
 * test builds nodes, clears the shared record, makes a change and reads back the records of one
 * instance through the fixture's filter. Changes of place go out only at a flush or a frame, so
 * those tests step the tree before they look. A node still outside the tree, or taken out of it,
 * is freed by the test itself.
 */
#include "scene/3d/baked_light_instance.h"
#include "scene/3d/room_instance.h"
#include "scene/3d/visual_instance.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/3d/tree_3d_test.h"

namespace {

class VisualInstanceTest : public Tree3DTest {
protected:
	void SetUp() override {
		Tree3DTest::SetUp();
		register_3d_test_types();
	}
	std::string rid(const VisualInstance *p_vi) { return std::to_string(p_vi->get_instance().get_id()); }
	// The records of one instance, name and arguments without the id.
	std::vector<std::string> calls_of(const VisualInstance *p_vi, const std::string &p_prefix = "") {
		std::vector<std::string> out;
		const std::string id = "(" + rid(p_vi);
		for (const std::string &c : vs->calls) {
			size_t open = c.find('(');
			// The character after the id must close or continue the argument list. With id 1,
			// "instance_set_room(12,0)" matches "(1" but goes on with '2', so it is skipped. Only
			// the first argument counts: a record that merely passes this instance as a later
			// argument is left out.
			if (c.compare(open, id.size(), id) != 0 || (c[open + id.size()] != ',' && c[open + id.size()] != ')'))
				continue;
			// This is a plain text prefix, so "instance_geometry_set_baked_light" lets the sampler
			// and texture index calls through as well. A test that expects one record for it also
			// shows that neither of those was sent.
			if (c.compare(0, p_prefix.size(), p_prefix) != 0)
				continue;
			std::string args = c.substr(open + id.size());
			// For id 7, "instance_set_room(7,0)" leaves ",0)" in args and becomes
			// "instance_set_room 0". A record without further arguments leaves ")" and becomes the
			// bare name.
			out.push_back(c.substr(0, open) + (args == ")" ? "" : " " + args.substr(1, args.size() - 2)));
		}
		return out;
	}
};

TEST_F(VisualInstanceTest, NewGeometryDefaults) {
	TestGeometry *g = memnew(TestGeometry);
	// Indexed by the flag's number, so a new flag needs an entry here, or the loop reads past the
	// end.
	const bool expected[] = { true, false, false, true, true, false, false, false };
	for (int f = 0; f < GeometryInstance::FLAG_MAX; f++)
		EXPECT_EQ(g->get_flag((GeometryInstance::Flags)f), expected[f]) << f;
	EXPECT_EQ(g->get_draw_range_begin(), 0);
	EXPECT_EQ(g->get_draw_range_end(), 0);
	EXPECT_EQ(g->get_extra_cull_margin(), 0);
	EXPECT_EQ(g->get_baked_light_texture_id(), 0);
	EXPECT_TRUE(g->get_material_override().is_null());
	EXPECT_EQ(g->get_layer_mask(), 1u);
	EXPECT_EQ(vs->instance_get_object_instance_ID(g->get_instance()), g->get_instance_ID());
	// Nothing was cleared before this, so the list is everything recorded for the instance since
	// its construction. The getters above add nothing to it.
	EXPECT_EQ(calls_of(g), (std::vector<std::string>{ "instance_geometry_set_baked_light_texture_index 0" }));
	memdelete(g);
}

TEST_F(VisualInstanceTest, WorldScenarioAndTransformFollowTheNode) {
	Spatial *p = add<Spatial>(root(), "P");
	TestGeometry *g = memnew(TestGeometry);
	vs->calls.clear();
	// The node is added by hand rather than with add(), so that the record can be cleared between
	// its creation and its entry.
	p->add_child(g);
	const std::string scenario = std::to_string(root()->find_world()->get_scenario().get_id());
	// The wide prefix would show a transform too: entry sends the scenario at once, while the
	// place waits for the flush below.
	EXPECT_EQ(calls_of(g, "instance_set_"), (std::vector<std::string>{ "instance_set_scenario " + scenario }));
	flush();
	EXPECT_EQ(calls_of(g, "instance_set_transform"), (std::vector<std::string>{ "instance_set_transform (0,0,0)" }));

	// Three moves in one frame: one call with the final place.
	vs->calls.clear();
	p->translate(Vector3(1, 0, 0));
	g->translate(Vector3(0, 1, 0));
	p->translate(Vector3(1, 0, 0));
	frame();
	// The parent ends at (2,0,0) and the child's own offset is (0,1,0), which gives (2,1,0).
	EXPECT_EQ(calls_of(g, "instance_set_transform"), (std::vector<std::string>{ "instance_set_transform (2,1,0)" }));

	// Ignored: the server keeps the last place sent.
	vs->calls.clear();
	g->set_ignore_transform_notification(true);
	p->translate(Vector3(1, 0, 0));
	frame();
	EXPECT_TRUE(calls_of(g, "instance_set_transform").empty());
	EXPECT_EQ(vs->instance_get_transform(g->get_instance()).origin, Vector3(2, 1, 0));

	vs->calls.clear();
	p->remove_child(g);
	// No prefix here: these four are all the recorded calls on leaving the tree, in this order,
	// and each one drops a link by sending the empty id.
	EXPECT_EQ(calls_of(g), (std::vector<std::string>{
	                               "instance_set_scenario 0",
	                               "instance_set_room 0",
	                               "instance_attach_skeleton 0",
	                               "instance_geometry_set_baked_light_sampler 0",
	                       }));
	memdelete(g);
}

TEST_F(VisualInstanceTest, VisibilityCombinesTheFlagAndTheAncestors) {
	Spatial *p = add<Spatial>(root(), "P");
	TestGeometry *g = add<TestGeometry>(p, "G");
	vs->calls.clear();
	p->hide();
	// The arguments are the flag's number and its new state. The child's own flag is still on;
	// what is sent is that flag combined with the hidden parent.
	EXPECT_EQ(calls_of(g), (std::vector<std::string>{ "instance_geometry_set_flag 0,0" }));
	vs->calls.clear();
	g->set_flag(GeometryInstance::FLAG_VISIBLE, false);
	g->set_flag(GeometryInstance::FLAG_VISIBLE, true);
	// Each set_flag sends two calls: the value as given, then the value combined with the
	// ancestors. Under the hidden parent, turning the flag on gives 0,1 and then 0,0, so the order
	// matters: the last call must be the combined one.
	EXPECT_EQ(calls_of(g), (std::vector<std::string>{ "instance_geometry_set_flag 0,0", "instance_geometry_set_flag 0,0", "instance_geometry_set_flag 0,1", "instance_geometry_set_flag 0,0" }));
	vs->calls.clear();
	p->show();
	EXPECT_EQ(calls_of(g), (std::vector<std::string>{ "instance_geometry_set_flag 0,1" }));
	g->set_flag(GeometryInstance::FLAG_VISIBLE, false);
	p->hide();
	p->show();
	// Showing the parent again must not override the node's own flag, which is off. The state is
	// read from the server, whatever calls led to it.
	EXPECT_FALSE(vs->instance_geometry_get_flag(g->get_instance(), VisualServer::INSTANCE_FLAG_VISIBLE));
}

TEST_F(VisualInstanceTest, SettersForwardAndRefuseBadValues) {
	TestGeometry *g = add<TestGeometry>(root(), "G");
	vs->calls.clear();
	ErrorCapture errors;
	// 8 equals FLAG_MAX, the first number past the valid flags; -1 is the first one below them.
	g->set_flag((GeometryInstance::Flags)8, true);
	EXPECT_FALSE(g->get_flag((GeometryInstance::Flags)-1));
	g->set_extra_cull_margin(-1);
	// Zero is the smallest margin accepted, so it must reach the server while -1 leaves no call.
	g->set_extra_cull_margin(0);
	g->set_draw_range_begin(10);
	// Each range setter sends both ends, giving 10,0 and then 10,5. A begin beyond the end is
	// passed on as it is.
	g->set_draw_range_end(5);
	Ref<Material> m = memnew(Material);
	g->set_material_override(m);
	// Setting the same material again sends it again; the setter does not filter repeats.
	g->set_material_override(m);
	g->set_layer_mask(6);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{
	                                  "Index p_flag out of size (FLAG_MAX).",
	                                  "Index p_flag out of size (FLAG_MAX).",
	                                  "Condition ' p_margin<0 ' is true.",
	                          }));
	const std::string mat = std::to_string(m->get_rid().get_id());
	EXPECT_EQ(calls_of(g), (std::vector<std::string>{
	                               "instance_set_extra_visibility_margin 0",
	                               "instance_geometry_set_draw_range 10,0",
	                               "instance_geometry_set_draw_range 10,5",
	                               "instance_geometry_set_material_override " + mat,
	                               "instance_geometry_set_material_override " + mat,
	                               "instance_set_layer_mask 6",
	                       }));
}

TEST_F(VisualInstanceTest, TransformedBoxHoldsTheCarriedCorners) {
	TestGeometry *g = add<TestGeometry>(root(), "G", Vector3(10, 0, 0));
	g->aabb = AABB(Vector3(0, 0, 0), Vector3(1, 2, 3));
	g->rotate_y(Math_PI / 2); // the axis-angle matrix: x -> z, z -> -x
	// The turned box spans x from -3 to 0 and z from 0 to 1. With the node's origin at x = 10, x
	// runs from 7 to 10, so the corner is at 7 and the x and z sizes have swapped.
	const AABB b = g->get_transformed_aabb();
	EXPECT_NEAR(b.pos.x, 7, 1e-5);
	EXPECT_NEAR(b.pos.z, 0, 1e-5);
	EXPECT_NEAR(b.size.x, 3, 1e-5);
	EXPECT_NEAR(b.size.y, 2, 1e-5);
	EXPECT_NEAR(b.size.z, 1, 1e-5);
}

TEST_F(VisualInstanceTest, NearestRoomOrSamplerWins) {
	Room *room = add<Room>(root(), "Room");
	room->set_room(memnew(RoomBounds)); // a room base, so the server takes the link
	BakedLightSampler *sampler = add<BakedLightSampler>(room, "Sampler");
	vs->calls.clear();
	TestGeometry *g = add<TestGeometry>(sampler, "G");
	BakedLightSampler *light_like = add<BakedLightSampler>(sampler, "NotGeometry");
	EXPECT_EQ(calls_of(g, "instance_geometry_set_baked_light_sampler"), (std::vector<std::string>{ "instance_geometry_set_baked_light_sampler " + rid(sampler) }));
	EXPECT_TRUE(calls_of(g, "instance_set_room").empty());
	// A node that is not geometry passes over the sampler above it and links to the room further
	// up.
	EXPECT_EQ(calls_of(light_like, "instance_set_room"), (std::vector<std::string>{ "instance_set_room " + rid(room) }));

	// A plain Node breaks the chain.
	Node *plain = memnew(Node);
	room->add_child(plain);
	vs->calls.clear();
	Room *inner = add<Room>(plain, "Inner");
	EXPECT_TRUE(calls_of(inner, "instance_set_room").empty());
}

TEST_F(VisualInstanceTest, BakedLightIsFoundAcrossPlainNodes) {
	BakedLightInstance *bl = add<BakedLightInstance>(root(), "BL");
	Node *plain = memnew(Node);
	bl->add_child(plain);
	TestGeometry *g = memnew(TestGeometry);
	g->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, true); // outside a world: recorded only
	vs->calls.clear();
	plain->add_child(g);
	// The ancestor holds no baked light yet, so the empty id is sent, but the geometry connects to
	// its signal already and hears of a later change.
	EXPECT_EQ(calls_of(g, "instance_geometry_set_baked_light"), (std::vector<std::string>{ "instance_geometry_set_baked_light 0" }));
	EXPECT_TRUE(bl->is_connected("baked_light_changed", g, "_baked_light_changed"));

	// The signal reaches the geometry with the node's instance.
	vs->calls.clear();
	ErrorCapture errors;
	bl->set_baked_light(Ref<BakedLight>(memnew(BakedLight)));
	EXPECT_EQ(calls_of(g, "instance_geometry_set_baked_light"), (std::vector<std::string>{ "instance_geometry_set_baked_light " + rid(bl) }));

	vs->calls.clear();
	bl->set_baked_light(Ref<BakedLight>());
	g->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, false);
	EXPECT_FALSE(bl->is_connected("baked_light_changed", g, "_baked_light_changed"));
	// The first call comes from the signal when the light is cleared, the second from turning the
	// flag off, which also disconnects.
	EXPECT_EQ(calls_of(g, "instance_geometry_set_baked_light"), (std::vector<std::string>{ "instance_geometry_set_baked_light 0", "instance_geometry_set_baked_light 0" }));

	// Without a baked-light ancestor an empty one is sent.
	TestGeometry *lone = memnew(TestGeometry);
	lone->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, true);
	vs->calls.clear();
	root()->add_child(lone);
	EXPECT_EQ(calls_of(lone, "instance_geometry_set_baked_light"), (std::vector<std::string>{ "instance_geometry_set_baked_light 0" }));
}

} // namespace
