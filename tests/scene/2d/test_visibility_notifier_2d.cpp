// VisibilityNotifier2D and VisibilityEnabler2D in a running scene tree on the
// real raster server (recording its canvas calls), with the World2D's grid
// indexer: notifiers come into and go out of view as the root viewport's
// visible rectangle moves, and enablers switch the nodes they collected.

#include "scene/2d/visibility_notifier_2d.h"

#include "scene/2d/particles_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/animation/animation_player.h"
#include "scene/main/canvas_layer.h"
#include "tests/scene/2d/tree_2d_test.h"

#include <cmath>
#include <functional>
#include <set>

namespace {

typedef std::vector<std::string> Log;

std::string name_of(const Object *p_object) {
	const Node *n = p_object ? p_object->cast_to<Node>() : nullptr;
	return n ? std::string(String(n->get_name()).utf8().get_data()) : std::string("?");
}

// Receives the notifier's signals (with the signal's name bound as the last
// argument) and writes them into the shared scene log, with the viewport's
// name where there is one. An optional hook runs after each record.
class SignalLog : public Object {
	OV_CLASS(SignalLog, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("on0", "tag"), &SignalLog::on0);
		ObjectTypeDB::bind_method(_MD("on1", "viewport", "tag"), &SignalLog::on1);
	}

public:
	std::function<void(const std::string &)> hook;

	void on0(const String &p_tag) {
		record(String(p_tag).utf8().get_data());
	}
	void on1(Object *p_viewport, const String &p_tag) {
		record(std::string(p_tag.utf8().get_data()) + " " + name_of(p_viewport));
	}
	void record(const std::string &p_text) {
		scene_log().push_back(p_text);
		if (hook) {
			hook(p_text);
		}
	}

	void watch(Object *p_notifier, const std::string &p_prefix = "") {
		for (const char *s : { "enter_screen", "exit_screen" }) {
			Vector<Variant> binds;
			binds.push_back(String((p_prefix + s).c_str()));
			p_notifier->connect(s, this, "on0", binds);
		}
		for (const char *s : { "enter_viewport", "exit_viewport" }) {
			Vector<Variant> binds;
			binds.push_back(String((p_prefix + s).c_str()));
			p_notifier->connect(s, this, "on1", binds);
		}
	}
};

// A notifier that logs its two screen hooks.
class HookNotifier : public VisibilityNotifier2D {
	OV_CLASS(HookNotifier, VisibilityNotifier2D);

protected:
	void _screen_enter() override { scene_log().push_back("_screen_enter"); }
	void _screen_exit() override { scene_log().push_back("_screen_exit"); }
};

class VisibilityNotifier2DTest : public Tree2DTest {
protected:
	SignalLog *signals = nullptr;

	void SetUp() override {
		Tree2DTest::SetUp();
		static bool registered = false;
		if (!registered) {
			registered = true;
			ObjectTypeDB::register_type<VisibilityNotifier2D>();
			ObjectTypeDB::register_type<VisibilityEnabler2D>();
			ObjectTypeDB::register_type<HookNotifier>();
			ObjectTypeDB::register_type<RigidBody2D>();
			ObjectTypeDB::register_type<AnimationPlayer>();
			ObjectTypeDB::register_type<Particles2D>();
			ObjectTypeDB::register_type<SignalLog>();
			if (!ObjectTypeDB::type_exists("CanvasLayer"))
				ObjectTypeDB::register_type<CanvasLayer>();
		}
		signals = memnew(SignalLog);
	}
	void TearDown() override {
		memdelete(signals);
		Tree2DTest::TearDown();
	}
	// Shows the canvas from p_from on: the visible rectangle becomes
	// (p_from, 320 x 240).
	void look_at(const Vector2 &p_from) { root()->set_canvas_transform(Matrix32(0, -p_from)); }
};

TEST_F(VisibilityNotifier2DTest, ComesIntoViewAtTheNextWorldUpdateAndLeavesAsTheViewMoves) {
	HookNotifier *n = memnew(HookNotifier);
	n->set_pos(Vector2(50, 50));
	signals->watch(n);
	root()->add_child(n);
	// Registered, but the indexer only calls back at its update.
	EXPECT_FALSE(n->is_on_screen());
	EXPECT_TRUE(scene_log().empty());
	frame();
	EXPECT_TRUE(n->is_on_screen());
	EXPECT_EQ(scene_log(), (Log{ "enter_screen", "_screen_enter", "enter_viewport root" }));

	// The view moves away by whole cells: (40..60) lies in cell 0, the view
	// from 1000 on covers cells 10 and above.
	scene_log().clear();
	look_at(Vector2(1000, 1000));
	frame();
	EXPECT_FALSE(n->is_on_screen());
	EXPECT_EQ(scene_log(), (Log{ "exit_viewport root", "exit_screen", "_screen_exit" }));

	// The node follows the view: the move reaches the world through the
	// transform notification, the calls at the next update.
	scene_log().clear();
	n->set_pos(Vector2(1100, 1100));
	frame();
	EXPECT_TRUE(n->is_on_screen());
	EXPECT_EQ(scene_log(), (Log{ "enter_screen", "_screen_enter", "enter_viewport root" }));

	// So does a new rectangle, and a frame with nothing changed calls nothing.
	scene_log().clear();
	n->set_rect(Rect2(500, 500, 10, 10));
	EXPECT_EQ(n->get_rect(), Rect2(500, 500, 10, 10));
	EXPECT_EQ(n->get_item_rect(), Rect2(500, 500, 10, 10));
	frame();
	EXPECT_FALSE(n->is_on_screen());
	frame();
	EXPECT_EQ(scene_log(), (Log{ "exit_viewport root", "exit_screen", "_screen_exit" }));
}

TEST_F(VisibilityNotifier2DTest, RegisteredBoundsCoverTheTransformedCorners) {
	// The view starts at x = 100: cells 1 and up. A notifier at x = 88 spans
	// 78..98 (cell 0) upright; turned by 45 degrees its bounds reach
	// 88 + 10 * sqrt(2) = 102.1, in cell 1.
	look_at(Vector2(100, 0));
	VisibilityNotifier2D *upright = add<VisibilityNotifier2D>(root(), "upright", Vector2(88, 50));
	VisibilityNotifier2D *turned = add<VisibilityNotifier2D>(root(), "turned", Vector2(88, 50));
	turned->set_rot(Math_PI / 4);
	// A negative size is kept as given; its corners still count.
	VisibilityNotifier2D *negative = add<VisibilityNotifier2D>(root(), "negative", Vector2(88, 50));
	negative->set_rect(Rect2(15, 10, -20, -20));
	EXPECT_EQ(negative->get_rect(), Rect2(15, 10, -20, -20));
	frame();
	EXPECT_FALSE(upright->is_on_screen());
	EXPECT_TRUE(turned->is_on_screen());
	EXPECT_TRUE(negative->is_on_screen());

	// Hiding changes nothing.
	turned->hide();
	frame();
	EXPECT_TRUE(turned->is_on_screen());
}

TEST_F(VisibilityNotifier2DTest, TwoViewportsOfOneWorldAndRemovalFromTheTree) {
	// A second viewer of the root's world, registered by hand: the scene
	// tree gives every viewport a world of its own.
	Viewport *other = memnew(Viewport);
	other->set_name("other");
	Ref<World2D> world = root()->find_world_2d();
	world->_register_viewport(other, Rect2(1000, 0, 100, 100));

	look_at(Vector2(1000, 1000));
	VisibilityNotifier2D *n = add<VisibilityNotifier2D>(root(), "n", Vector2(1050, 50));
	signals->watch(n);
	frame();
	EXPECT_EQ(scene_log(), (Log{ "enter_screen", "enter_viewport other" }));

	scene_log().clear();
	look_at(Vector2(1000, 0));
	frame();
	EXPECT_EQ(scene_log(), (Log{ "enter_viewport root" }));

	scene_log().clear();
	world->_update_viewport(other, Rect2(5000, 0, 100, 100));
	frame();
	EXPECT_EQ(scene_log(), (Log{ "exit_viewport other" }));
	EXPECT_TRUE(n->is_on_screen());

	// Seen by both again, then taken out of the tree: both exits and the
	// screen exit come before remove_child returns.
	world->_update_viewport(other, Rect2(1000, 0, 100, 100));
	frame();
	scene_log().clear();
	root()->remove_child(n);
	EXPECT_FALSE(n->is_on_screen());
	ASSERT_EQ(scene_log().size(), 3u);
	EXPECT_EQ(scene_log().back(), "exit_screen");

	// Outside the tree only the rectangle changes.
	scene_log().clear();
	n->set_rect(Rect2(0, 0, 5, 5));
	frame();
	EXPECT_EQ(n->get_rect(), Rect2(0, 0, 5, 5));
	EXPECT_TRUE(scene_log().empty());

	// A viewport leaving the world takes its sightings with it.
	root()->add_child(n);
	n->set_pos(Vector2(1000, 10));
	frame();
	// Viewports are visited in no order the test can rely on.
	ASSERT_EQ(scene_log().size(), 3u);
	EXPECT_EQ(scene_log()[0], "enter_screen");
	EXPECT_EQ(std::set<std::string>(scene_log().begin() + 1, scene_log().end()), (std::set<std::string>{ "enter_viewport other", "enter_viewport root" }));
	scene_log().clear();
	world->_remove_viewport(other);
	EXPECT_EQ(scene_log(), (Log{ "exit_viewport other" }));
	memdelete(other);
}

TEST_F(VisibilityNotifier2DTest, HandlersMayFreeNotifiersDuringTheUpdate) {
	// Three notifiers come into view in one update; the first one's handler
	// frees itself and the third. The update goes on with the survivors and
	// never calls a freed one.
	VisibilityNotifier2D *a = add<VisibilityNotifier2D>(root(), "a", Vector2(10, 10));
	VisibilityNotifier2D *b = add<VisibilityNotifier2D>(root(), "b", Vector2(20, 20));
	VisibilityNotifier2D *c = add<VisibilityNotifier2D>(root(), "c", Vector2(30, 30));
	signals->watch(a, "a ");
	signals->watch(b, "b ");
	signals->watch(c, "c ");
	const uint32_t a_id = a->get_instance_ID(), c_id = c->get_instance_ID();
	bool freed = false;
	signals->hook = [&](const std::string &p_text) {
		if (freed || p_text.compare(0, 2, "b ") == 0)
			return;
		freed = true;
		// Whichever of a and c is told first frees both.
		memdelete(ObjectDB::get_instance(a_id)->cast_to<Node>());
		memdelete(ObjectDB::get_instance(c_id)->cast_to<Node>());
	};
	{
		ErrorCapture errors;
		frame();
		EXPECT_EQ(errors.count(), 0u);
	}
	EXPECT_TRUE(freed);
	EXPECT_EQ(ObjectDB::get_instance(a_id), nullptr);
	EXPECT_EQ(ObjectDB::get_instance(c_id), nullptr);
	EXPECT_TRUE(b->is_on_screen());
	EXPECT_EQ(scene_log_filter("b "), (Log{ "b enter_screen", "b enter_viewport root" }));
	signals->hook = nullptr;

	// A handler of the exit signals may free the notifier being removed.
	scene_log().clear();
	signals->hook = [&](const std::string &p_text) {
		if (p_text == "b exit_viewport root")
			b->queue_delete();
	};
	look_at(Vector2(5000, 5000));
	frame();
	frame();
	EXPECT_EQ(scene_log(), (Log{ "b exit_viewport root", "b exit_screen" }));
}

TEST_F(VisibilityNotifier2DTest, UnderACanvasLayerItWatchesTheLayersOwnWorld) {
	// No viewport registers with a layer's world, so nothing ever sees it.
	CanvasLayer *layer = memnew(CanvasLayer);
	root()->add_child(layer);
	VisibilityNotifier2D *n = add<VisibilityNotifier2D>(layer, "n", Vector2(50, 50));
	VisibilityNotifier2D *plain = add<VisibilityNotifier2D>(root(), "plain", Vector2(50, 50));
	frame();
	EXPECT_FALSE(n->is_on_screen());
	EXPECT_TRUE(plain->is_on_screen());
}

TEST_F(VisibilityNotifier2DTest, RepeatedOrUnmatchedCallsAreRefused) {
	VisibilityNotifier2D *n = memnew(VisibilityNotifier2D);
	signals->watch(n);
	ErrorCapture errors;
	n->_exit_viewport(root());
	n->_enter_viewport(root());
	n->_enter_viewport(root());
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{
	                              "Condition ' !viewports.has(p_viewport) ' is true.",
	                              "Condition ' viewports.has(p_viewport) ' is true.",
	                          }));
	EXPECT_EQ(scene_log().size(), 2u); // one enter_screen, one enter_viewport
	n->_exit_viewport(root());
	memdelete(n);
}

// --- VisibilityEnabler2D ------------------------------------------------------

class VisibilityEnabler2DTest : public VisibilityNotifier2DTest {
protected:
	// A scene file's root with an enabler and one node of each kind below
	// it, laid out off screen; the view starts away from it.
	Node2D *scene = nullptr;
	VisibilityEnabler2D *enabler = nullptr;
	RigidBody2D *character = nullptr, *sleepy = nullptr, *restless = nullptr, *kinematic = nullptr;
	AnimationPlayer *player = nullptr;
	Particles2D *particles = nullptr;
	Node2D *sub_scene = nullptr;
	Particles2D *sub_particles = nullptr;

	void build(const std::function<void(VisibilityEnabler2D *)> &p_setup = nullptr) {
		look_at(Vector2(5000, 5000));
		scene = memnew(Node2D);
		scene->set_name("scene");
		scene->set_filename("res://level.scn");
		enabler = add<VisibilityEnabler2D>(scene, "enabler", Vector2(50, 50));
		if (p_setup)
			p_setup(enabler);
		character = add<RigidBody2D>(scene, "character");
		character->set_mode(RigidBody2D::MODE_CHARACTER);
		sleepy = add<RigidBody2D>(scene, "sleepy");
		restless = add<RigidBody2D>(scene, "restless");
		restless->set_can_sleep(false);
		kinematic = add<RigidBody2D>(scene, "kinematic");
		kinematic->set_mode(RigidBody2D::MODE_KINEMATIC);
		kinematic->set_can_sleep(false);
		Node *holder = add<Node2D>(scene, "holder");
		player = memnew(AnimationPlayer);
		holder->add_child(player);
		Ref<Animation> idle = memnew(Animation);
		idle->set_loop(true);
		player->add_animation("idle", idle);
		player->play("idle");
		particles = add<Particles2D>(holder, "particles");
		sub_scene = add<Node2D>(scene, "sub");
		sub_scene->set_filename("res://sub.scn");
		sub_particles = add<Particles2D>(sub_scene, "sub_particles");
	}
	// What each node's switch says: "on", "off".
	Log states() const {
		auto s = [](bool p_on) { return std::string(p_on ? "on" : "off"); };
		return Log{ s(!character->is_sleeping()), s(!sleepy->is_sleeping()), s(!restless->is_sleeping()), s(!kinematic->is_sleeping()),
			        s(player->is_active()), s(particles->is_emitting()), s(sub_particles->is_emitting()) };
	}
};

TEST_F(VisibilityEnabler2DTest, SwitchesItsSceneOffWhileUnseenAndOnInView) {
	build();
	const Log all_on = { "on", "on", "on", "on", "on", "on", "on" };
	EXPECT_EQ(states(), all_on);
	root()->add_child(scene);
	// The character, the restless rigid body, the player and the emitter;
	// not the body that may sleep, the kinematic one, or the sub-scene.
	EXPECT_EQ(enabler->get_controlled_count(), 4);
	EXPECT_EQ(states(), (Log{ "off", "on", "off", "on", "off", "off", "on" }));
	EXPECT_FALSE(player->is_processing());

	look_at(Vector2());
	frame();
	EXPECT_EQ(states(), all_on);
	EXPECT_TRUE(player->is_processing());
	EXPECT_TRUE(particles->is_processing());

	look_at(Vector2(5000, 5000));
	frame();
	EXPECT_EQ(states(), (Log{ "off", "on", "off", "on", "off", "off", "on" }));

	// A controlled node leaving the tree while off is switched back on and
	// is no longer controlled when it returns.
	Node *holder = particles->get_parent();
	holder->remove_child(particles);
	EXPECT_TRUE(particles->is_emitting());
	EXPECT_EQ(enabler->get_controlled_count(), 3);
	holder->add_child(particles);
	look_at(Vector2());
	frame();
	look_at(Vector2(5000, 5000));
	frame();
	EXPECT_TRUE(particles->is_emitting());

	// Leaving the tree off screen leaves everything on and connected to
	// nothing: a later exit of the nodes calls nothing.
	root()->remove_child(scene);
	EXPECT_EQ(states(), all_on);
	EXPECT_EQ(enabler->get_controlled_count(), 0);
	EXPECT_FALSE(character->is_connected("exit_tree", enabler, "_node_removed"));
	memdelete(scene);
}

TEST_F(VisibilityEnabler2DTest, FlagsChooseTheKindsAndTheParentProcessing) {
	build([](VisibilityEnabler2D *e) {
		e->set_enabler(VisibilityEnabler2D::ENABLER_FREEZE_BODIES, false);
		e->set_enabler(VisibilityEnabler2D::ENABLER_PAUSE_ANIMATIONS, false);
		e->set_enabler(VisibilityEnabler2D::ENABLER_PARENT_PROCESS, true);
		e->set_enabler(VisibilityEnabler2D::ENABLER_PARENT_FIXED_PROCESS, true);
	});
	scene->set_process(true);
	scene->set_fixed_process(true);
	root()->add_child(scene);
	EXPECT_EQ(enabler->get_controlled_count(), 1); // the emitter
	EXPECT_EQ(states(), (Log{ "on", "on", "on", "on", "on", "off", "on" }));
	EXPECT_FALSE(scene->is_processing());
	EXPECT_FALSE(scene->is_fixed_processing());

	look_at(Vector2());
	frame();
	EXPECT_TRUE(scene->is_processing());
	EXPECT_TRUE(scene->is_fixed_processing());

	// Kind flags count only when collecting; parent flags at every switch.
	enabler->set_enabler(VisibilityEnabler2D::ENABLER_PAUSE_PARTICLES, false);
	enabler->set_enabler(VisibilityEnabler2D::ENABLER_PARENT_PROCESS, false);
	look_at(Vector2(5000, 5000));
	frame();
	EXPECT_FALSE(particles->is_emitting());
	EXPECT_TRUE(scene->is_processing());
	EXPECT_FALSE(scene->is_fixed_processing());

	// Out-of-range indexes are refused with the index text.
	ErrorCapture errors;
	enabler->set_enabler(VisibilityEnabler2D::Enabler(5), true);
	EXPECT_FALSE(enabler->is_enabler_enabled(VisibilityEnabler2D::Enabler(-1)));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_enabler out of size (ENABLER_MAX).", "Index p_enabler out of size (ENABLER_MAX)." }));
	// The properties reach the flags by index.
	EXPECT_EQ(enabler->get("enabler/fixed_process_parent"), Variant(true));
	enabler->set("enabler/pause_animations", true);
	EXPECT_TRUE(enabler->is_enabler_enabled(VisibilityEnabler2D::ENABLER_PAUSE_ANIMATIONS));
}

TEST_F(VisibilityEnabler2DTest, WithoutAFileTheSearchStartsAtTheTopAndTheEditorCollectsNothing) {
	build();
	scene->set_filename("");
	// The topmost node is the root viewport: the sub-scene is still skipped.
	root()->add_child(scene);
	EXPECT_EQ(enabler->get_controlled_count(), 4);
	root()->remove_child(scene);

	tree->set_editor_hint(true);
	root()->add_child(scene);
	EXPECT_EQ(enabler->get_controlled_count(), 0);
	root()->remove_child(scene);
	tree->set_editor_hint(false);
	memdelete(scene);
}

} // namespace
