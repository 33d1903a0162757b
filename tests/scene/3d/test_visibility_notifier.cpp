#include "core/method_bind.h"
#include "scene/3d/camera.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/scenario_fx.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/animation/animation_player.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/3d/tree_3d_test.h"

#include <functional>

namespace {

// A notifier whose hooks and signals write "<what> <camera name>" lines
// into the scene log.
class LoggedNotifier : public VisibilityNotifier {
	OV_CLASS(LoggedNotifier, VisibilityNotifier);

	static std::string name_of(Object *p_camera) { return String(p_camera->cast_to<Node>()->get_name()).utf8().get_data(); }

protected:
	void _screen_enter() override { scene_log().push_back("_screen_enter"); }
	void _screen_exit() override { scene_log().push_back("_screen_exit"); }
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("_on_enter_camera"), &LoggedNotifier::_on_enter_camera);
		ObjectTypeDB::bind_method(_MD("_on_exit_camera"), &LoggedNotifier::_on_exit_camera);
		ObjectTypeDB::bind_method(_MD("_on_enter_screen"), &LoggedNotifier::_on_enter_screen);
		ObjectTypeDB::bind_method(_MD("_on_exit_screen"), &LoggedNotifier::_on_exit_screen);
	}

public:
	void _on_enter_camera(Object *p_camera) { scene_log().push_back("enter_camera " + name_of(p_camera)); }
	void _on_exit_camera(Object *p_camera) { scene_log().push_back("exit_camera " + name_of(p_camera)); }
	void _on_enter_screen() { scene_log().push_back("enter_screen"); }
	void _on_exit_screen() { scene_log().push_back("exit_screen"); }

	LoggedNotifier() {
		connect("enter_camera", this, "_on_enter_camera");
		connect("exit_camera", this, "_on_exit_camera");
		connect("enter_screen", this, "_on_enter_screen");
		connect("exit_screen", this, "_on_exit_screen");
	}
};

class VisibilityNotifierTest : public Tree3DTest {
protected:
	void SetUp() override {
		Tree3DTest::SetUp();
		register_3d_test_types();
		if (!ObjectTypeDB::type_exists("LoggedNotifier"))
			ObjectTypeDB::register_type<LoggedNotifier>();
	}
	typedef std::vector<std::string> Log;
};

TEST_F(VisibilityNotifierTest, SignalsFollowTheCurrentCamerasFrustum) {
	Camera *cam = add<Camera>(root(), "Cam");
	cam->make_current();
	LoggedNotifier *n = add<LoggedNotifier>(root(), "N", Vector3(0, 0, -10));
	EXPECT_EQ(n->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	EXPECT_FALSE(n->is_on_screen());
	EXPECT_TRUE(scene_log().empty()); // nothing until the world's pass
	frame();
	EXPECT_EQ(scene_log(), (Log{ "enter_screen", "_screen_enter", "enter_camera Cam" }));
	EXPECT_TRUE(n->is_on_screen());

	// Behind the camera: out.
	scene_log().clear();
	n->set_translation(Vector3(0, 0, 10));
	frame();
	EXPECT_EQ(scene_log(), (Log{ "exit_camera Cam", "exit_screen", "_screen_exit" }));

	// A box grown back into view from where it stands.
	scene_log().clear();
	n->set_aabb(AABB(Vector3(-1, -1, -30), Vector3(2, 2, 2)));
	frame();
	EXPECT_EQ(scene_log(), (Log{ "enter_screen", "_screen_enter", "enter_camera Cam" }));

	// The camera gives up the current role: its notifiers hear it leave.
	scene_log().clear();
	cam->clear_current();
	EXPECT_EQ(scene_log(), (Log{ "exit_camera Cam", "exit_screen", "_screen_exit" }));
	cam->make_current();
	frame();
	scene_log().clear();

	// Leaving the world emits the exits during the removal.
	root()->remove_child(n);
	EXPECT_EQ(scene_log(), (Log{ "exit_camera Cam", "exit_screen", "_screen_exit" }));
	memdelete(n);
}

// A viewport that changes its 3D world takes its current camera and its
// notifiers (and its world environment) along: none of them stays behind in the world it left (a
// notifier there would still see the camera, and a freed camera would be
// read by that world's pass), and none registers twice in the new one.
TEST_F(VisibilityNotifierTest, AViewportsWorldChangeTakesCameraAndNotifiersAlong) {
	Viewport *sub = memnew(Viewport);
	sub->set_name("Sub");
	root()->add_child(sub);
	Camera *cam = add<Camera>(sub, "Cam");
	cam->make_current();
	LoggedNotifier *n = add<LoggedNotifier>(sub, "N", Vector3(0, 0, -10));
	// A watcher in the root's world only: it sees the camera only while the
	// camera is registered there.
	LoggedNotifier *watcher = add<LoggedNotifier>(root(), "Watcher", Vector3(0, 0, -10));
	// The environment node gives its environment to the world it is in.
	Ref<Environment> env = memnew(Environment);
	WorldEnvironment *we = memnew(WorldEnvironment);
	we->set_environment(env);
	sub->add_child(we);
	frame();
	EXPECT_EQ(scene_log(), (Log{ "enter_screen", "_screen_enter", "enter_camera Cam", "enter_screen", "_screen_enter", "enter_camera Cam" }));
	EXPECT_TRUE(n->is_on_screen());
	EXPECT_TRUE(watcher->is_on_screen());

	Ref<World> given = memnew(World);
	struct Step {
		const char *what;
		std::function<void()> change;
		bool watcher_sees; // the camera is in the root's world
	};
	const Step steps[] = {
		{ "own world", [&] { sub->set_use_own_world(true); }, false },
		{ "back", [&] { sub->set_use_own_world(false); }, true },
		{ "given world", [&] { sub->set_world(given); }, false },
		{ "own over given", [&] { sub->set_use_own_world(true); }, false },
		{ "given again", [&] { sub->set_use_own_world(false); }, false },
		{ "none given", [&] { sub->set_world(Ref<World>()); }, true },
	};
	for (const Step &step : steps) {
		ErrorCapture errors;
		step.change();
		frame();
		EXPECT_EQ(errors.count(), 0u) << step.what << ": " << (errors.count() ? errors.get()[0].error : "");
		EXPECT_TRUE(n->is_on_screen()) << step.what;
		EXPECT_EQ(watcher->is_on_screen(), step.watcher_sees) << step.what;
		EXPECT_EQ(sub->get_camera(), cam) << step.what;
		EXPECT_EQ(sub->find_world()->get_environment(), env) << step.what;
		EXPECT_EQ(root()->find_world()->get_environment().is_valid(), step.watcher_sees) << step.what;
	}

	// Away from the root's world, the camera and the notifier are freed;
	// the root's world then runs its pass with neither.
	sub->set_use_own_world(true);
	frame();
	EXPECT_FALSE(watcher->is_on_screen());
	sub->remove_child(cam);
	memdelete(cam);
	sub->remove_child(n);
	memdelete(n);
	ErrorCapture errors;
	watcher->set_translation(Vector3(0, 0, -12));
	frame();
	EXPECT_FALSE(watcher->is_on_screen());
	EXPECT_EQ(errors.count(), 0u);
}

TEST_F(VisibilityNotifierTest, EnablerFreezesWhatItFoundWhileOffScreen) {
	Camera *cam = add<Camera>(root(), "Cam");
	cam->make_current();
	Spatial *scene = add<Spatial>(root(), "Scene");
	scene->set_filename("res://level.scn");
	RigidBody *character = add<RigidBody>(scene, "Character");
	character->set_mode(RigidBody::MODE_CHARACTER);
	RigidBody *restless = add<RigidBody>(scene, "Restless");
	restless->set_can_sleep(false);
	RigidBody *sleeper = add<RigidBody>(scene, "Sleeper"); // may sleep by itself: left alone
	RigidBody *kinematic = add<RigidBody>(scene, "Kinematic");
	kinematic->set_mode(RigidBody::MODE_KINEMATIC);
	kinematic->set_can_sleep(false);
	AnimationPlayer *player = memnew(AnimationPlayer);
	player->set_active(false);
	scene->add_child(player);
	Spatial *instanced = add<Spatial>(scene, "Instanced");
	instanced->set_filename("res://other.scn");
	RigidBody *inner = add<RigidBody>(instanced, "Inner");
	inner->set_mode(RigidBody::MODE_CHARACTER);

	VisibilityEnabler *e = memnew(VisibilityEnabler);
	e->set_translation(Vector3(0, 0, 10)); // behind the camera
	scene->add_child(e);
	EXPECT_EQ(e->get_controlled_count(), 3);
	EXPECT_TRUE(character->is_sleeping());
	EXPECT_TRUE(restless->is_sleeping());
	EXPECT_FALSE(sleeper->is_sleeping());
	EXPECT_FALSE(kinematic->is_sleeping());
	EXPECT_FALSE(inner->is_sleeping());
	EXPECT_FALSE(player->is_active());
	EXPECT_EQ(character->get_mode(), RigidBody::MODE_CHARACTER);

	frame();
	EXPECT_TRUE(character->is_sleeping());
	e->set_translation(Vector3(0, 0, -10));
	frame();
	EXPECT_FALSE(character->is_sleeping());
	EXPECT_TRUE(player->is_active()); // made active even though it was not when found
	e->set_translation(Vector3(0, 0, 10));
	frame();
	EXPECT_TRUE(character->is_sleeping());
	EXPECT_FALSE(player->is_active());

	// A watched node that leaves while off screen is woken and forgotten; its
	// one-shot connection is gone without a report.
	ErrorCapture errors;
	scene->remove_child(character);
	EXPECT_FALSE(character->is_sleeping());
	EXPECT_EQ(e->get_controlled_count(), 2);
	EXPECT_FALSE(character->is_connected("exit_tree", e, "_node_removed"));
	EXPECT_EQ(errors.count(), 0u);
	memdelete(character);

	// The enabler leaving off screen wakes the rest.
	scene->remove_child(e);
	EXPECT_FALSE(restless->is_sleeping());
	EXPECT_TRUE(player->is_active());
	EXPECT_EQ(e->get_controlled_count(), 0);
	EXPECT_FALSE(restless->is_connected("exit_tree", e, "_node_removed"));
	EXPECT_EQ(errors.count(), 0u);
	memdelete(e);

	// A watched node whose connection someone else cut: neither the enabler
	// hearing of it nor the enabler leaving tries to cut it again.
	VisibilityEnabler *g = memnew(VisibilityEnabler);
	g->set_translation(Vector3(0, 0, 10));
	scene->add_child(g);
	const int watched = g->get_controlled_count(); // restless among them
	ASSERT_TRUE(restless->is_connected("exit_tree", g, "_node_removed"));
	restless->disconnect("exit_tree", g, "_node_removed");
	g->call("_node_removed", restless);
	EXPECT_EQ(g->get_controlled_count(), watched - 1);
	RigidBody *late = add<RigidBody>(scene, "Late");
	late->set_mode(RigidBody::MODE_CHARACTER);
	VisibilityEnabler *h = memnew(VisibilityEnabler);
	h->set_translation(Vector3(0, 0, 10));
	scene->add_child(h);
	ASSERT_TRUE(late->is_connected("exit_tree", h, "_node_removed"));
	late->disconnect("exit_tree", h, "_node_removed");
	scene->remove_child(h);
	EXPECT_EQ(h->get_controlled_count(), 0);
	EXPECT_EQ(errors.count(), 0u) << (errors.count() ? errors.get()[0].error : "");
	memdelete(h);
	scene->remove_child(g);
	memdelete(g);

	// Index errors.
	VisibilityEnabler *f = memnew(VisibilityEnabler);
	f->set_enabler((VisibilityEnabler::Enabler)2, false);
	EXPECT_FALSE(f->is_enabler_enabled((VisibilityEnabler::Enabler)-1));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_enabler out of size (ENABLER_MAX).", "Index p_enabler out of size (ENABLER_MAX)." }));
	memdelete(f);
}

} // namespace
