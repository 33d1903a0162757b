#include "scene/animation/animation_tree_player.h"

#include "scene/2d/node_2d.h"
#include "scene/3d/spatial.h"
#include "tests/scene/2d/tree_2d_test.h"
#include "tests/support/core_test_support.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

typedef AnimationTreePlayer ATP;

// A node with a float property and a method that method keys call.
class TreeTarget : public Node {
	OV_CLASS(TreeTarget, Node);

public:
	float value = 0;
	std::vector<std::string> calls;
	std::function<void()> on_call;
	std::function<void()> on_set;

	void set_value(float p_value) {
		value = p_value;
		if (on_set)
			on_set();
	}
	float get_value() const { return value; }
	void ping(const Variant &a, const Variant &b, const Variant &c, const Variant &d, const Variant &e) {
		calls.push_back(std::string(String(a).utf8().get_data()));
		if (on_call)
			on_call();
	}

	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_value", "value"), &TreeTarget::set_value);
		ObjectTypeDB::bind_method(_MD("get_value"), &TreeTarget::get_value);
		ObjectTypeDB::bind_method(_MD("ping", "a", "b", "c", "d", "e"), &TreeTarget::ping);
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "value"), "set_value", "get_value");
	}
};

class AnimationTreePlayerTest : public Tree2DTest {
protected:
	ATP *player = nullptr;
	Spatial *spatial = nullptr;
	TreeTarget *target = nullptr;

	void SetUp() override {
		Tree2DTest::SetUp();
		if (!ObjectTypeDB::type_exists("AnimationTreePlayer"))
			ObjectTypeDB::register_type<AnimationTreePlayer>();
		if (!ObjectTypeDB::type_exists("Spatial"))
			ObjectTypeDB::register_type<Spatial>();
		if (!ObjectTypeDB::type_exists("TreeTarget"))
			ObjectTypeDB::register_type<TreeTarget>();
		if (!ObjectTypeDB::type_exists("Animation"))
			ObjectTypeDB::register_type<Animation>();
		player = memnew(ATP);
		player->set_name("tree");
		root()->add_child(player);
		spatial = memnew(Spatial);
		spatial->set_name("S");
		root()->add_child(spatial);
		target = memnew(TreeTarget);
		target->set_name("T");
		root()->add_child(target);
	}

	// A looping animation of length 1 moving S to p_loc over the whole length.
	static Ref<Animation> moving(const Vector3 &p_loc) {
		Ref<Animation> a = memnew(Animation);
		a->set_length(1);
		int t = a->add_track(Animation::TYPE_TRANSFORM);
		a->track_set_path(t, NodePath("S"));
		a->transform_track_insert_key(t, 0, p_loc, Quat(), Vector3(1, 1, 1));
		return a;
	}

	// An animation of length p_length setting T's value from p_from to p_to.
	static Ref<Animation> valued(float p_from, float p_to, float p_length = 1) {
		Ref<Animation> a = memnew(Animation);
		a->set_length(p_length);
		int t = a->add_track(Animation::TYPE_VALUE);
		a->track_set_path(t, NodePath("T:value"));
		a->track_insert_key(t, 0, p_from);
		a->track_insert_key(t, p_length, p_to);
		return a;
	}

	void animation(const char *p_name, const Ref<Animation> &p_anim) {
		player->add_node(ATP::NODE_ANIMATION, p_name);
		player->animation_node_set_animation(p_name, p_anim);
	}

	void frame(float p_delta) {
		tree->idle(p_delta);
		MessageQueue::get_singleton()->flush();
	}

	static std::set<std::string> names(const List<StringName> &p_list) {
		std::set<std::string> out;
		for (const List<StringName>::Element *E = p_list.front(); E; E = E->next())
			out.insert(String(E->get()).utf8().get_data());
		return out;
	}
};

TEST_F(AnimationTreePlayerTest, GraphEditsAndTheirChecks) {
	List<StringName> nodes;
	player->get_node_list(&nodes);
	EXPECT_EQ(names(nodes), std::set<std::string>({ "out" }));
	EXPECT_EQ(player->get_last_error(), ATP::CONNECT_INCOMPLETE);
	EXPECT_EQ(player->node_get_pos("out"), Point2(40, 40));
	EXPECT_EQ(player->node_get_input_count("out"), 1);

	player->add_node(ATP::NODE_ANIMATION, "A");
	EXPECT_EQ(player->connect("A", "out", 0), OK);
	EXPECT_EQ(player->get_last_error(), ATP::CONNECT_OK);

	player->add_node(ATP::NODE_BLEND2, "B");
	EXPECT_EQ(player->connect("B", "out", 0), ERR_UNCONFIGURED);
	EXPECT_EQ(player->connect("A", "B", 0), ERR_UNCONFIGURED); // B's input 1 is empty
	EXPECT_EQ(player->node_get_input_source("B", 0), StringName("A"));
	player->connect("A", "B", 1); // a source feeds one input only
	EXPECT_EQ(player->node_get_input_source("B", 0), StringName());
	EXPECT_TRUE(player->is_connected("A", "B", 1));

	player->add_node(ATP::NODE_TIMESCALE, "T");
	player->connect("T", "out", 0);
	EXPECT_EQ(player->connect("out", "T", 0), ERR_CYCLIC_LINK);
	EXPECT_EQ(player->get_last_error(), ATP::CONNECT_CYCLE);
	player->disconnect("T", 0);
	EXPECT_EQ(player->get_last_error(), ATP::CONNECT_INCOMPLETE);

	ErrorCapture errors;
	EXPECT_EQ(player->connect("A", "A", 0), ERR_INVALID_PARAMETER);
	player->remove_node("out");
	EXPECT_TRUE(player->node_exists("out"));
	player->add_node(ATP::NODE_OUTPUT, "out2");
	player->add_node((ATP::NodeType)42, "X"); // a kind from a stored scene
	EXPECT_FALSE(player->node_exists("X"));
	EXPECT_FALSE(player->is_connected("A", "B", 7));
	EXPECT_EQ(player->oneshot_node_get_fadein_time("B"), 0);
	EXPECT_EQ(player->transition_node_get_current("none"), -1);
	std::vector<std::string> texts = errors.texts();
	ASSERT_EQ(texts.size(), 7u);
	EXPECT_EQ(texts[0], "Condition ' p_src_node==p_dst_node ' is true. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(texts[1], "Condition ' p_node == out_name ' is true.");
	EXPECT_EQ(errors.get()[1].detail, "Node 0 (output) can't be removed.");
	EXPECT_EQ(texts[2], "Condition ' p_type == NODE_OUTPUT ' is true.");
	EXPECT_EQ(texts[3], "Index p_type out of size (NODE_MAX).");
	EXPECT_EQ(texts[4], "Index p_dst_input out of size (dst->inputs.size()).");
	EXPECT_EQ(texts[5], "Condition ' node_map[p_node]->type!=NODE_ONESHOT ' is true. returned: 0");
	EXPECT_EQ(errors.get()[5].detail, "Invalid parameter for node type.");
	EXPECT_EQ(texts[6], "Condition ' !node_map.has(p_node) ' is true. returned: -1");

	// Renames: the same name is always fine; the output keeps its name.
	errors.clear();
	EXPECT_EQ(player->node_rename("nobody", "nobody"), OK); // even without a node
	EXPECT_EQ(player->node_rename("nobody", "other"), ERR_ALREADY_EXISTS);
	EXPECT_EQ(player->node_rename("A", StringName()), ERR_INVALID_DATA);
	EXPECT_EQ(player->node_rename("out", "o"), ERR_INVALID_DATA);
	EXPECT_EQ(player->node_rename("A", "out"), ERR_ALREADY_EXISTS);
	EXPECT_EQ(player->node_rename("A", "C"), OK);
	EXPECT_FALSE(player->node_exists("A"));
	EXPECT_EQ(player->node_get_input_source("B", 1), StringName("C"));
	EXPECT_EQ(errors.count(), 4u) << ::testing::PrintToString(errors.texts());
}

TEST_F(AnimationTreePlayerTest, TransitionInputsStayValidWhenTheyShrink) {
	player->add_node(ATP::NODE_TRANSITION, "X");
	player->transition_node_set_input_count("X", 3);
	player->transition_node_set_input_auto_advance("X", 2, true);
	player->transition_node_set_current("X", 2);
	EXPECT_EQ(player->transition_node_get_current("X"), 2);
	// Deleting an input moves the later ones down, with their flags and the
	// current index.
	player->transition_node_delete_input("X", 0);
	EXPECT_EQ(player->transition_node_get_input_count("X"), 2);
	EXPECT_TRUE(player->transition_node_has_input_auto_advance("X", 1));
	EXPECT_EQ(player->transition_node_get_current("X"), 1);
	player->transition_node_set_input_count("X", 1);
	EXPECT_EQ(player->transition_node_get_current("X"), 0);

	ErrorCapture errors;
	player->transition_node_set_input_count("X", 0);
	player->transition_node_delete_input("X", 0); // the last input stays, silently
	player->transition_node_set_current("X", 5);
	EXPECT_EQ(player->transition_node_get_input_count("X"), 1);
	EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' p_inputs<1 ' is true.", "Index p_current out of size (n->inputs.size())." }));

	// Evaluating after a shrink reads only valid inputs.
	animation("A", moving(Vector3(1, 0, 0)));
	player->transition_node_set_input_count("X", 2);
	animation("B", moving(Vector3(0, 1, 0)));
	player->connect("A", "X", 0);
	player->connect("B", "X", 1);
	player->connect("X", "out", 0);
	player->transition_node_set_current("X", 1);
	player->set_active(true);
	frame(0.1f);
	player->transition_node_delete_input("X", 1);
	player->connect("A", "X", 0);
	frame(0.1f);
	EXPECT_EQ(player->transition_node_get_current("X"), 0);
}

TEST_F(AnimationTreePlayerTest, BlendsWeighTransformTracksAndValueTracksLastWins) {
	animation("A", moving(Vector3(10, 0, 0)));
	animation("B", moving(Vector3(0, 10, 0)));
	player->add_node(ATP::NODE_BLEND2, "blend");
	player->connect("A", "blend", 0);
	player->connect("B", "blend", 1);
	ASSERT_EQ(player->connect("blend", "out", 0), OK);
	player->blend2_node_set_amount("blend", 0.25f);
	player->set_active(true);
	frame(0.1f);
	Vector3 o = spatial->get_transform().origin;
	EXPECT_NEAR(o.x, 7.5f, 1e-5f);
	EXPECT_NEAR(o.y, 2.5f, 1e-5f);
	EXPECT_NEAR(spatial->get_transform().basis.get_scale().x, 1.0f, 1e-5f);

	// A filtered path takes the filter weight: A's track alone, whole.
	player->blend2_node_set_filter_path("blend", NodePath("S"), true);
	frame(0.1f);
	o = spatial->get_transform().origin;
	EXPECT_NEAR(o.x, 10.0f, 1e-5f);
	EXPECT_NEAR(o.y, 0.0f, 1e-5f);

	// Inactive: nothing moves.
	spatial->set_transform(Transform());
	player->set_active(false);
	frame(0.1f);
	EXPECT_EQ(spatial->get_transform().origin, Vector3());
}

TEST_F(AnimationTreePlayerTest, OneShotFadesInAndEnds) {
	animation("main", valued(0, 0, 10));
	animation("shot", valued(100, 100, 1)); // constant 100 for one second
	player->add_node(ATP::NODE_ONESHOT, "os");
	player->connect("main", "os", 0);
	player->connect("shot", "os", 1);
	ASSERT_EQ(player->connect("os", "out", 0), OK);
	player->set_active(true);
	frame(0.1f);
	EXPECT_FALSE(player->oneshot_node_is_active("os"));

	player->oneshot_node_set_fadein_time("os", 0.5f);
	player->oneshot_node_start("os");
	// The start frame has the one-shot at weight 0: only main writes.
	frame(0.1f);
	EXPECT_EQ(target->value, 0);
	EXPECT_TRUE(player->oneshot_node_is_active("os"));
	// After it, the one-shot (later in the chain) writes its value.
	frame(0.1f);
	EXPECT_EQ(target->value, 100);
	for (int i = 0; i < 12; i++)
		frame(0.1f);
	EXPECT_FALSE(player->oneshot_node_is_active("os"));
}

TEST_F(AnimationTreePlayerTest, TransitionCrossFadesAndSeeksRestart) {
	animation("A", moving(Vector3(10, 0, 0)));
	animation("B", moving(Vector3(0, 10, 0)));
	player->add_node(ATP::NODE_TRANSITION, "X");
	player->transition_node_set_input_count("X", 2);
	player->connect("A", "X", 0);
	player->connect("B", "X", 1);
	ASSERT_EQ(player->connect("X", "out", 0), OK);
	player->transition_node_set_xfade_time("X", 1);
	player->set_active(true);
	frame(0.25f);
	EXPECT_NEAR(spatial->get_transform().origin.x, 10, 1e-5f);

	player->transition_node_set_current("X", 1);
	frame(0.25f); // previous input's share: xfade_left / xfade = 1
	EXPECT_NEAR(spatial->get_transform().origin.x, 10, 1e-5f);
	frame(0.25f); // 0.75 left
	EXPECT_NEAR(spatial->get_transform().origin.x, 7.5f, 1e-5f);
	EXPECT_NEAR(spatial->get_transform().origin.y, 2.5f, 1e-5f);
	for (int i = 0; i < 4; i++)
		frame(0.25f);
	EXPECT_NEAR(spatial->get_transform().origin.y, 10, 1e-5f);
	EXPECT_NEAR(spatial->get_transform().origin.x, 0, 1e-5f);
}

TEST_F(AnimationTreePlayerTest, StoredGraphRoundTrips) {
	animation("A", moving(Vector3(1, 0, 0)));
	player->add_node(ATP::NODE_ONESHOT, "os");
	player->oneshot_node_set_fadein_time("os", 0.3f);
	player->oneshot_node_set_mix_mode("os", true);
	player->oneshot_node_set_filter_path("os", NodePath("S"), true);
	player->add_node(ATP::NODE_TRANSITION, "X");
	player->transition_node_set_input_count("X", 3);
	player->transition_node_set_input_auto_advance("X", 2, true);
	player->add_node(ATP::NODE_BLEND4, "b4");
	player->blend4_node_set_amount("b4", Vector2(0.5, 0.25));
	player->node_set_pos("b4", Vector2(7, 8));
	player->connect("A", "X", 2);
	player->connect("X", "os", 1);
	player->set_active(true);

	Dictionary data = player->get("data");
	ATP *copy = memnew(ATP);
	root()->add_child(copy);
	bool valid = false;
	copy->set("data", data, &valid);
	EXPECT_TRUE(valid);
	Dictionary again = copy->get("data");
	EXPECT_EQ(Variant(again).get_construct_string(), Variant(data).get_construct_string());
	EXPECT_TRUE(copy->is_active());
	EXPECT_EQ(copy->transition_node_get_input_count("X"), 3);
	EXPECT_TRUE(copy->transition_node_has_input_auto_advance("X", 2));
	EXPECT_TRUE(copy->oneshot_node_is_path_filtered("os", NodePath("S")));
	EXPECT_EQ(copy->node_get_pos("b4"), Vector2(7, 8));
	EXPECT_TRUE(copy->is_connected("A", "X", 2));

	// Refused stored forms: a bad kind stops at once; a connection list
	// that is not whole triples keeps the nodes and no connection.
	ATP *bad = memnew(ATP);
	root()->add_child(bad);
	ErrorCapture errors;
	Dictionary node;
	node["id"] = "n";
	node["type"] = "Output";
	Array nodes;
	nodes.push_back(node);
	Dictionary d;
	d["nodes"] = nodes;
	bad->set("data", d, &valid);
	EXPECT_FALSE(valid);
	Dictionary blend;
	blend["id"] = "b";
	blend["type"] = "blend3";
	blend["blend"] = 0.5;
	nodes.clear();
	nodes.push_back(blend);
	d["nodes"] = nodes;
	Array conns;
	for (int i = 0; i < 4; i++)
		conns.push_back("b");
	d["connections"] = conns;
	bad->set("data", d, &valid);
	EXPECT_FALSE(valid);
	EXPECT_FLOAT_EQ(bad->blend3_node_get_amount("b"), 0.5f);
	EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' nt==NODE_MAX ' is true. returned: false",
									   "Condition ' connections.size()%3 ' is true. returned: false" }));
}

TEST_F(AnimationTreePlayerTest, DeepStoredChainsAreRefusedNotRecursedInto) {
	// 2,000 time-scale nodes in a row: walking them would recurse that deep.
	Array nodes, conns;
	const int n = 2000;
	for (int i = 0; i < n; i++) {
		Dictionary node;
		node["id"] = "t" + itos(i);
		node["type"] = "timescale";
		node["scale"] = 1.0;
		nodes.push_back(node);
		conns.push_back("t" + itos(i));
		conns.push_back(i == 0 ? String("out") : "t" + itos(i - 1));
		conns.push_back(0);
	}
	Dictionary anim;
	anim["id"] = "A";
	anim["type"] = "animation";
	nodes.push_back(anim);
	conns.push_back("A");
	conns.push_back("t" + itos(n - 1));
	conns.push_back(0);
	Dictionary d;
	d["nodes"] = nodes;
	d["connections"] = conns;
	d["active"] = true;
	ErrorCapture errors;
	bool valid = false;
	player->set("data", d, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(player->get_last_error(), ATP::CONNECT_INCOMPLETE);
	frame(0.1f); // not evaluated
	EXPECT_GT(errors.count(), 0u);
	EXPECT_EQ(errors.texts().back(), "The animation graph is nested deeper than 1024 nodes: it is not evaluated.");
}

TEST_F(AnimationTreePlayerTest, TargetsAndCalleesThatGoAway) {
	// A method key whose callee frees the player: the frame stops there.
	Ref<Animation> a = valued(1, 2, 1);
	a->set_loop(true);
	int m = a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(m, NodePath("T"));
	for (float time : { 0.05f, 0.1f }) {
		Dictionary call;
		call["method"] = "ping";
		Array args;
		for (int i = 0; i < 5; i++)
			args.push_back(time);
		call["args"] = args;
		a->track_insert_key(m, time, call);
	}
	Dictionary short_call;
	short_call["method"] = "ping";
	short_call["args"] = Array();
	a->track_insert_key(m, 0.06f, short_call);
	animation("A", a);
	ASSERT_EQ(player->connect("A", "out", 0), OK);
	player->set_active(true);
	ErrorCapture errors;
	frame(0.2f);
	EXPECT_EQ(target->calls, std::vector<std::string>({ "0.05", "0.1" }));
	EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' call.args.size()!=5 ' is true. Continuing..:" }));

	// The value target is freed: the next frame skips it and rebuilds.
	target->on_call = nullptr;
	memdelete(target);
	target = nullptr;
	frame(0.5f);
	frame(0.5f);

	// A callee that edits the graph under the frame: the calls were taken
	// before it, and the animation they came from may go.
	TreeTarget *t2 = memnew(TreeTarget);
	t2->set_name("T");
	root()->add_child(t2);
	player->recompute_caches();
	player->reset(); // a frame at time 0 that seeks: no keys pass
	frame(0.1f);
	EXPECT_TRUE(t2->calls.empty());
	t2->on_call = [this]() { player->remove_node("A"); };
	a = Ref<Animation>();
	frame(0.2f);
	EXPECT_EQ(t2->calls, std::vector<std::string>({ "0.05", "0.1" }));
	EXPECT_FALSE(player->node_exists("A"));
	EXPECT_EQ(player->get_last_error(), ATP::CONNECT_INCOMPLETE);

	// A spatial with only a value track is not snapped to the origin.
	ATP *p2 = memnew(ATP);
	root()->add_child(p2);
	Ref<Animation> v = memnew(Animation);
	int vt = v->add_track(Animation::TYPE_VALUE);
	v->track_set_path(vt, NodePath("S:custom"));
	v->track_insert_key(vt, 0, true);
	p2->add_node(ATP::NODE_ANIMATION, "V");
	p2->animation_node_set_animation("V", v);
	p2->connect("V", "out", 0);
	Transform moved;
	moved.origin = Vector3(3, 4, 5);
	spatial->set_transform(moved);
	p2->set_active(true);
	frame(0.1f);
	EXPECT_EQ(spatial->get_transform().origin, Vector3(3, 4, 5));
}

// Setters and callees that edit the graph or try to free the player while a
// frame applies what it gathered. Removing the animation node under the walk
// is safe; the player cannot be freed from its own frame (the tree refuses
// while its callback runs): the setter's attempt is refused with a report.
TEST_F(AnimationTreePlayerTest, SettersAndCalleesThatRemoveTheNodeOrFreeThePlayer) {
	struct Case {
		const char *name;
		bool method_key; // else the value setter acts
		bool free_player; // else it removes the animation node
	};
	const Case cases[] = {
		{ "setter removes the node", false, false },
		{ "setter tries to free the player", false, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		if (!player) {
			player = memnew(ATP);
			root()->add_child(player);
		}
		Ref<Animation> a = valued(1, 2, 1);
		a->set_loop(true);
		// A second value track on the same target: the walk must not go on
		// to it through a freed record.
		int second = a->add_track(Animation::TYPE_VALUE);
		a->track_set_path(second, NodePath("T:value"));
		a->track_insert_key(second, 0, 5.0f);
		if (c.method_key) {
			int m = a->add_track(Animation::TYPE_METHOD);
			a->track_set_path(m, NodePath("T"));
			Dictionary call;
			call["method"] = "ping";
			Array args;
			for (int i = 0; i < 5; i++)
				args.push_back(0.0f);
			call["args"] = args;
			a->track_insert_key(m, 0, call);
		}
		animation("A", a);
		ASSERT_EQ(player->connect("A", "out", 0), OK);
		player->set_active(true);
		player->reset(); // the first frame seeks to 0: the method key at 0 passes
		ATP *const p = player;
		const uint32_t id = p->get_instance_ID();
		bool acted = false;
		std::function<void()> act = [p, &c, &acted]() {
			if (acted) {
				return; // once
			}
			acted = true;
			if (c.free_player) {
				memdelete(p); // refused: the player's frame is running
			} else {
				p->remove_node("A");
			}
		};
		(c.method_key ? target->on_call : target->on_set) = act;
		a = Ref<Animation>();
		ErrorCapture errors;
		frame(0.1f);
		target->on_set = nullptr;
		target->on_call = nullptr;
		ASSERT_NE(ObjectDB::get_instance(id), nullptr);
		if (c.free_player) {
			EXPECT_GE(errors.count(), 1u);
			EXPECT_TRUE(player->node_exists("A"));
		} else {
			EXPECT_FALSE(player->node_exists("A"));
		}
		// The frame's second value set still arrived.
		EXPECT_EQ(target->value, 5.0f);
		frame(0.1f);
		memdelete(player);
		player = nullptr;
	}
}

} // namespace
