// The body nodes: what PhysicsBody2D and StaticBody2D send, KinematicBody2D's
// move against a scripted motion test, and RigidBody2D's copy-back and
// contact monitor driven through a direct state whose contacts the test
// writes, with handlers that free and switch things under it.

#include "scene/2d/physics_body_2d.h"

#include "tests/scene/2d/physics_2d_nodes_test.h"

#include <cmath>

namespace {

// The tests build nodes under root(), drive them, and compare text logs with expected lists: rec
// holds the calls that reach the physics server, signals the emitted signals, ErrorCapture the
// error messages. rec->calls is cleared just before many steps, so a log shows the effect of those
// steps alone. Data goes in by two routes: a scripted rec->test_motion answers the kinematic
// body's moves, and a FakeBodyState handed to _direct_state_changed plays the server's callback
// for the rigid body. Signals arrive during that callback, so a handler can change or free nodes
// while the pass is still running.
typedef Physics2DNodesTest PhysicsBody2DTest;

TEST_F(PhysicsBody2DTest, StaticBodyDefaultsAndWhatItSends) {
	StaticBody2D *body = memnew(StaticBody2D);
	EXPECT_EQ(body->get_layer_mask(), 1u);
	EXPECT_EQ(body->get_collision_mask(), 1u);
	EXPECT_EQ(body->get_one_way_collision_direction(), Vector2());
	EXPECT_EQ(body->get_one_way_collision_max_depth(), PhysicsBody2D::DEFAULT_ONE_WAY_MAX_DEPTH);
	EXPECT_EQ(body->get_friction(), 1.0f);
	EXPECT_EQ(body->get_bounce(), 0.0f);
	EXPECT_FALSE(body->is_pickable());
	EXPECT_EQ(rec->body_get_mode(body->get_rid()), Physics2DServer::BODY_MODE_STATIC);

	rec->calls.clear();
	// Starting from mask 1, setting bit 3 gives 1 + 8 = 9, and clearing bit 0 leaves 8. Each
	// change sends the whole mask, not the bit.
	body->set_layer_mask_bit(3, true);
	body->set_layer_mask_bit(0, false);
	// The "layers" property writes both masks, so this one call accounts for two log entries,
	// layer first and then collision, both with 5.
	body->set("layers", 5);
	body->set_constant_linear_velocity(Vector2(3, 0)); // outside the tree: sent at once
	body->set_friction(0);
	body->set_bounce(1);
	EXPECT_EQ(rec->calls, PhysLog({ "body_set_layer_mask(9)", "body_set_layer_mask(8)", "body_set_layer_mask(5)", "body_set_collision_mask(5)",
	                                "body_set_state(1,(3,0))", "body_set_param(1,0)", "body_set_param(0,1)" }));
	EXPECT_EQ(int(body->get("layers")), 5);
	EXPECT_EQ(int(body->get("collision/mask")), 5);

	// Out-of-range values and bits are refused and change nothing.
	ErrorCapture errors;
	rec->calls.clear();
	body->set_friction(1.5);
	body->set_bounce(-0.1f);
	// NaN compares false with both limits, so the range condition lets it through; a separate
	// check has to catch it.
	body->set_friction(NAN);
	body->set_layer_mask_bit(32, true);
	body->set_collision_mask_bit(-1, true);
	// The getter checks the index too: 1000 gives false and the third of the three index errors,
	// after 32 and -1. Bits run from 0 to 31.
	EXPECT_FALSE(body->get_layer_mask_bit(1000));
	EXPECT_EQ(errors.texts(), PhysLog({ "Condition ' p_friction<0 || p_friction>1 ' is true.", "Condition ' p_bounce<0 || p_bounce>1 ' is true.",
	                                    "Condition ' std::isnan(p_friction) ' is true.", "Index p_bit out of size (32).",
	                                    "Index p_bit out of size (32).", "Index p_bit out of size (32)." }));
	EXPECT_TRUE(rec->calls.empty());
	// These are the values set earlier, friction 0 and mask 5, not the defaults of 1, which shows
	// that a refused call does not reset anything.
	EXPECT_EQ(body->get_friction(), 0.0f);
	EXPECT_EQ(body->get_layer_mask(), 5u);
	memdelete(body);
}

TEST_F(PhysicsBody2DTest, CollisionExceptionsNeedTwoBodies) {
	StaticBody2D *a = add<StaticBody2D>(root(), "a");
	KinematicBody2D *b = add<KinematicBody2D>(root(), "b");
	Area2D *area = add<Area2D>(root(), "area");
	Node2D *plain = add<Node2D>(root(), "plain");
	ErrorCapture errors;
	rec->calls.clear();
	// An area has a physics shape of its own but is not a PhysicsBody2D, so it is turned down with
	// the same error as the plain Node2D.
	a->add_collision_exception_with(area);
	a->add_collision_exception_with(plain);
	a->add_collision_exception_with(nullptr);
	EXPECT_TRUE(rec->calls.empty());
	ASSERT_EQ(errors.count(), 3u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' !physics_body ' is true.");
	EXPECT_EQ(errors.get()[0].detail, "Collision exception only works between two objects of PhysicsBody type");
	// Null is caught by its own check ahead of the type check, hence the different message.
	EXPECT_EQ(errors.get()[2].error, "Parameter ' p_node ' is null.");

	a->add_collision_exception_with(b);
	List<RID> exceptions;
	rec->body_get_collision_exceptions(a->get_rid(), &exceptions);
	ASSERT_EQ(exceptions.size(), 1);
	EXPECT_EQ(exceptions.front()->get(), b->get_rid());
	a->remove_collision_exception_with(b);
	// The list still holds b from the first query. Emptying it makes the size of 0 below depend on
	// the second query alone.
	exceptions.clear();
	rec->body_get_collision_exceptions(a->get_rid(), &exceptions);
	EXPECT_EQ(exceptions.size(), 0);
}

// A motion test that stops at a wall x = 40 for the body's own right edge
// starting at x = 0, and finds nothing otherwise.
bool wall_at_40(RID, const Vector2 &p_motion, float, Physics2DServer::MotionResult *r_result) {
	// Only x is looked at, and exactly 40 still counts as free.
	if (p_motion.x <= 40) {
		if (r_result) {
			r_result->motion = p_motion;
			r_result->motion_remainder = Vector2();
		}
		// A free move fills in just the two motion fields. The contact fields keep the values the
		// caller's result started with, which the free-move check further down depends on.
		return false;
	}
	if (r_result) {
		r_result->motion = Vector2(40, 0);
		// Travel and remainder add up to the request: a motion of (100,0) splits into (40,0) and
		// (60,0).
		r_result->motion_remainder = p_motion - Vector2(40, 0);
		r_result->collision_point = Vector2(40, 3);
		r_result->collision_normal = Vector2(-1, 0);
		r_result->collider_velocity = Vector2(0, 2);
		r_result->collider_id = 4000000000u; // names no object
		r_result->collider_shape = 1;
		r_result->collider_metadata = "wall";
	}
	return true;
}

TEST_F(PhysicsBody2DTest, KinematicMoveTakesTheSafePartAndKeepsTheContact) {
	KinematicBody2D *body = add<KinematicBody2D>(root(), "body", Vector2(10, 10));
	EXPECT_FLOAT_EQ(body->get_collision_margin(), 0.08f);
	{
		// The inner scope ends the capture here, so these two expected errors stay out of the
		// capture made at the end of the test.
		ErrorCapture errors;
		EXPECT_EQ(body->get_collision_pos(), Vector2());
		EXPECT_EQ(body->get_collider(), 0u);
		EXPECT_EQ(errors.texts(), PhysLog({ "Condition ' !colliding ' is true. returned: Vector2()", "Condition ' !colliding ' is true. returned: 0" }));
	}
	rec->test_motion = wall_at_40;

	// move() returns the part that was not travelled, 100 - 40 = 60, while the node goes from x =
	// 10 to 10 + 40 = 50.
	EXPECT_EQ(body->move(Vector2(100, 0)), Vector2(60, 0));
	EXPECT_TRUE(body->is_colliding());
	EXPECT_EQ(body->get_global_pos(), Vector2(50, 10));
	EXPECT_EQ(body->get_travel(), Vector2(40, 0));
	EXPECT_EQ(body->get_collision_pos(), Vector2(40, 3));
	EXPECT_EQ(body->get_collision_normal(), Vector2(-1, 0));
	EXPECT_EQ(body->get_collider_velocity(), Vector2(0, 2));
	// The C++ getter hands back the stored id as a number, even though no object has it. The
	// script call below looks the id up instead and gets nil.
	EXPECT_EQ(body->get_collider(), 4000000000u);
	EXPECT_EQ(body->get_collider_shape(), 1);
	EXPECT_EQ(String(body->get_collider_metadata()), "wall");
	EXPECT_EQ(body->call("get_collider").get_type(), Variant::NIL); // nil without an error

	// Reverting takes back the travel of 40, from x = 50 to 10, but leaves the contact readable.
	// The second call has no travel left to undo, so the position stays put.
	body->revert_motion();
	EXPECT_EQ(body->get_global_pos(), Vector2(10, 10));
	EXPECT_TRUE(body->is_colliding());
	body->revert_motion();
	EXPECT_EQ(body->get_global_pos(), Vector2(10, 10));

	// A free move overwrites the contact with the result's initial values.
	EXPECT_EQ(body->move(Vector2(5, 0)), Vector2());
	EXPECT_FALSE(body->is_colliding());
	EXPECT_EQ(body->get_collider_velocity(), Vector2());
	EXPECT_EQ(body->get_global_pos(), Vector2(15, 10));

	// The motion tests start from the server's transform and use the margin.
	body->set_collision_margin(0);
	// 50 is past the wall at 40, so the answer is true, yet the node stays at x = 15: test_move
	// only asks.
	EXPECT_TRUE(body->test_move(Vector2(50, 0)));
	EXPECT_EQ(body->get_global_pos(), Vector2(15, 10));
	EXPECT_EQ(rec->filtered("body_test_motion").back(), "body_test_motion((50,0),0)");

	ErrorCapture errors;
	// Three refusals are counted from here: the NaN motion, the infinite margin, which leaves the
	// margin at 0, and test_move outside the tree.
	EXPECT_EQ(body->move(Vector2(NAN, 0)), Vector2());
	body->set_collision_margin(INFINITY);
	EXPECT_EQ(body->get_collision_margin(), 0.0f);
	root()->remove_child(body);
	EXPECT_FALSE(body->test_move(Vector2(1, 0)));
	EXPECT_EQ(errors.count(), 3u);
	EXPECT_EQ(errors.texts().back(), "Condition ' !is_inside_tree() ' is true. returned: false");
	memdelete(body);
}

TEST_F(PhysicsBody2DTest, KinematicColliderIsLookedUpAgain) {
	KinematicBody2D *body = add<KinematicBody2D>(root(), "body");
	StaticBody2D *wall = add<StaticBody2D>(root(), "wall");
	const uint32_t wall_id = wall->get_instance_ID();
	// The lambda writes through r_result without a null check, so it suits callers that pass a
	// result, as move() does here.
	rec->test_motion = [wall_id](RID, const Vector2 &p_motion, float, Physics2DServer::MotionResult *r_result) {
		r_result->collider_id = wall_id;
		return true;
	};
	body->move(Vector2(1, 0));
	Object *got = body->call("get_collider");
	EXPECT_EQ(got, (Object *)wall);
	memdelete(wall);
	ErrorCapture errors;
	// The body keeps an id rather than a pointer. With the wall freed the lookup finds nothing and
	// gives nil, where a kept pointer would dangle, as got does from here on.
	EXPECT_EQ(body->call("get_collider").get_type(), Variant::NIL);
	EXPECT_EQ(errors.count(), 0u);
}

typedef Physics2DNodesTest RigidBody2DTest;

TEST_F(RigidBody2DTest, DefaultsSettersAndModes) {
	RigidBody2D *body = memnew(RigidBody2D);
	EXPECT_EQ(body->get_mode(), RigidBody2D::MODE_RIGID);
	EXPECT_EQ(body->get_mass(), 1.0f);
	EXPECT_FLOAT_EQ(body->get_weight(), 9.8f);
	EXPECT_EQ(body->get_linear_damp(), -1.0f);
	EXPECT_TRUE(body->is_able_to_sleep());
	EXPECT_FALSE(body->is_contact_monitor_enabled());
	EXPECT_EQ(body->get_max_contacts_reported(), 0);
	EXPECT_EQ(rec->filtered("body_set_force_integration_callback"), PhysLog({ "body_set_force_integration_callback(_direct_state_changed)" }));

	rec->calls.clear();
	// Weight is mass times 9.8, so 19.6 / 9.8 sets a mass of 2. There is no separate weight to
	// keep in step.
	body->set_weight(19.6f);
	EXPECT_FLOAT_EQ(body->get_mass(), 2.0f);
	// -1 is the lowest damping accepted; -1.5 is refused further down.
	body->set_linear_damp(-1);
	// The node's modes are numbered differently from the server's: MODE_RIGID is the node's lowest
	// value but arrives as 2. A plain cast would send the wrong mode. The loop ends on MODE_RIGID,
	// which the later checks expect to find unchanged.
	for (int m : { RigidBody2D::MODE_STATIC, RigidBody2D::MODE_KINEMATIC, RigidBody2D::MODE_CHARACTER, RigidBody2D::MODE_RIGID }) {
		body->set_mode(RigidBody2D::Mode(m));
	}
	EXPECT_EQ(rec->filtered("body_set_mode"), PhysLog({ "body_set_mode(0)", "body_set_mode(1)", "body_set_mode(3)", "body_set_mode(2)" }));

	ErrorCapture errors;
	rec->calls.clear();
	body->set_mass(0);
	body->set_mass(-1);
	// NaN <= 0 is false, so this one is stopped by the isfinite check instead.
	body->set_mass(NAN);
	body->set_linear_damp(-1.5f);
	body->set_mode(RigidBody2D::Mode(7));
	// The body is a valid Object, but the cast to a direct state yields null, so it ends in the
	// same error as the null pointer.
	body->_direct_state_changed(body); // not a direct state
	body->_direct_state_changed(nullptr);
	EXPECT_TRUE(rec->calls.empty());
	EXPECT_EQ(errors.texts(), PhysLog({ "Condition ' p_mass<=0 ' is true.", "Condition ' p_mass<=0 ' is true.", "Condition ' !std::isfinite(p_mass) ' is true.",
	                                    "Condition ' p_linear_damp<-1 ' is true.", "Condition ' p_mode < MODE_RIGID || p_mode > MODE_KINEMATIC ' is true.",
	                                    "Condition ' !direct ' is true.", "Condition ' !direct ' is true." }));
	EXPECT_FLOAT_EQ(body->get_mass(), 2.0f);
	EXPECT_EQ(body->get_mode(), RigidBody2D::MODE_RIGID);
	// From a script, any number reaches the mode's own check.
	errors.clear();
	body->call("set_mode", 9);
	body->call("set_mode", -1);
	EXPECT_EQ(errors.texts(), PhysLog({ "Condition ' p_mode < MODE_RIGID || p_mode > MODE_KINEMATIC ' is true.", "Condition ' p_mode < MODE_RIGID || p_mode > MODE_KINEMATIC ' is true." }));
	EXPECT_EQ(body->get_mode(), RigidBody2D::MODE_RIGID);
	EXPECT_TRUE(rec->calls.empty());
	EXPECT_EQ(body->get_mode(), RigidBody2D::MODE_RIGID);
	errors.clear();
	EXPECT_EQ(body->get_colliding_bodies().size(), 0);
	EXPECT_EQ(errors.texts(), PhysLog({ "Condition ' !contact_monitor ' is true. returned: Array()" }));
	memdelete(body);
}

TEST_F(RigidBody2DTest, TheCallbackCopiesTheStateBackAndVelocitiesGoThroughIt) {
	RigidBody2D *body = add<RigidBody2D>(root(), "body");
	Node2D *child = add<Node2D>(body, "child", Vector2(1, 0));
	FakeBodyState state;
	state.transform = Matrix32(0, Vector2(100, 50));
	state.linear_velocity = Vector2(30, 50);
	state.angular_velocity = 2;
	state.sleeping = true;
	frame(); // the transform notifications of entering the tree
	rec->calls.clear();
	body->_direct_state_changed(&state);
	EXPECT_EQ(body->get_global_pos(), Vector2(100, 50));
	// The child sits at (1,0) in the body's space, so it follows to (100 + 1, 50).
	EXPECT_EQ(child->get_global_pos(), Vector2(101, 50));
	EXPECT_EQ(body->get_linear_velocity(), Vector2(30, 50));
	EXPECT_EQ(body->get_angular_velocity(), 2.0f);
	EXPECT_TRUE(body->is_sleeping());
	// Transform notifications wait for a frame. Without this one the check below would pass before
	// a write-back had its chance to happen.
	frame();
	// The copy did not go back to the server as a transform.
	EXPECT_TRUE(rec->filtered("body_set_state(0").empty());

	// Outside the callback the velocity goes to the server.
	body->set_axis_velocity(Vector2(0, -100));
	// Only the component along the given axis is replaced: y goes from 50 to -100 and x keeps its
	// 30.
	EXPECT_EQ(body->get_linear_velocity(), Vector2(30, -100));
	EXPECT_EQ(rec->filtered("body_set_axis_velocity"), PhysLog({ "body_set_axis_velocity((0,-100))" }));

	// Kinematic mode keeps the node's own transform.
	body->set_mode(RigidBody2D::MODE_KINEMATIC);
	state.transform = Matrix32(0, Vector2(-1, -1));
	// The sleeping flag changes in the same pass as the ignored transform, which shows that the
	// rest of the state is still copied in kinematic mode.
	state.sleeping = false;
	body->_direct_state_changed(&state);
	EXPECT_EQ(body->get_global_pos(), Vector2(100, 50));
	EXPECT_FALSE(body->is_sleeping());
}

// A monitored body, two other bodies and a direct state to feed it.
class ContactMonitorTest : public Physics2DNodesTest {
protected:
	// The handler test sets body and floor to null when a hook frees them, and builds new ones for
	// the next case. wall lives through the whole test.
	RigidBody2D *body = nullptr;
	StaticBody2D *floor = nullptr;
	StaticBody2D *wall = nullptr;
	FakeBodyState state;

	// The base SetUp has to run first, since the lines after it use root() and signals.
	void SetUp() override {
		Physics2DNodesTest::SetUp();
		body = add<RigidBody2D>(root(), "body");
		floor = add<StaticBody2D>(root(), "floor");
		wall = add<StaticBody2D>(root(), "wall");
		body->set_contact_monitor(true);
		signals->watch(body, "body");
	}
	// Runs one physics pass with exactly these contacts. The list replaces the previous one, so a
	// pair that is left out counts as ended and an empty list ends them all.
	void contacts(std::initializer_list<FakeBodyState::Contact> p_contacts) {
		state.contacts = p_contacts;
		body->_direct_state_changed(&state);
	}
	uint32_t id(Object *p_object) { return p_object->get_instance_ID(); }
};

TEST_F(ContactMonitorTest, PairsEnterAndLeaveInTheirOrder) {
	const uint32_t f = id(floor);
	// The first pair with floor sends body_enter and its shape signal; the second pair sends the
	// shape signal alone.
	contacts({ { f, 0, 0 }, { f, 1, 0 } });
	EXPECT_EQ(signals->take(), PhysLog({ "body body_enter floor", "body body_enter_shape floor 0 0", "body body_enter_shape floor 1 0" }));
	// Pair (0,0) is gone but (1,0) remains, so the floor itself does not exit until its last pair
	// ends.
	contacts({ { f, 1, 0 } });
	EXPECT_EQ(signals->take(), PhysLog({ "body body_exit_shape floor 0 0" }));
	EXPECT_EQ(body->get_colliding_bodies().size(), 1);
	contacts({});
	EXPECT_EQ(signals->take(), PhysLog({ "body body_exit floor", "body body_exit_shape floor 1 0" }));
	EXPECT_EQ(body->get_colliding_bodies().size(), 0);

	// Two contact points of one new pair: one enter.
	contacts({ { f, 0, 0 }, { f, 0, 0 } });
	EXPECT_EQ(signals->take(), PhysLog({ "body body_enter floor", "body body_enter_shape floor 0 0" }));
	contacts({});
	EXPECT_EQ(signals->take(), PhysLog({ "body body_exit floor", "body body_exit_shape floor 0 0" }));
}

TEST_F(ContactMonitorTest, ASteadyContactPassAllocatesNothing) {
	// Outside the tree the copy-back notifies no one, so what is recorded is
	// the contact pass alone.
	root()->remove_child(body);
	std::vector<FakeBodyState::Contact> many;
	// Twelve different pairs on two bodies: six shapes of one side against the floor, six of the
	// other against the wall.
	for (int i = 0; i < 6; i++) {
		many.push_back({ id(floor), i, 0 });
		many.push_back({ id(wall), 0, i });
	}
	state.contacts = many;
	body->_direct_state_changed(&state); // pairs enter; the scratch grows
	// Nothing enters in this pass, so it is of the same kind as the recorded one, and growth that
	// such a pass might cause is over before recording starts.
	body->_direct_state_changed(&state);
	TestMemoryPool::get()->begin_recording();
	body->_direct_state_changed(&state);
	EXPECT_TRUE(TestMemoryPool::get()->end_recording().empty());
	EXPECT_EQ(body->get_colliding_bodies().size(), 2);
	root()->add_child(body);
}

TEST_F(ContactMonitorTest, TheOtherNodeLeavingAndEnteringTheTree) {
	contacts({ { id(floor), 0, 0 }, { id(floor), 0, 1 } });
	signals->take();
	// The exits come from the node leaving the tree, with no physics pass in between. The pairs
	// themselves are kept, which is why adding the floor back sends both shape enters without new
	// contacts.
	root()->remove_child(floor);
	EXPECT_EQ(signals->take(), PhysLog({ "body body_exit floor", "body body_exit_shape floor 0 0", "body body_exit_shape floor 0 1" }));
	root()->add_child(floor);
	EXPECT_EQ(signals->take(), PhysLog({ "body body_enter floor", "body body_enter_shape floor 0 0", "body body_enter_shape floor 0 1" }));
	// Switching monitoring off sends nothing; on again, every contact enters anew.
	body->set_contact_monitor(false);
	// Switching off drops the stored pairs, so (0,0) counts as new in the next pass although it
	// was in contact before.
	body->set_contact_monitor(true);
	contacts({ { id(floor), 0, 0 } });
	EXPECT_EQ(signals->take(), PhysLog({ "body body_enter floor", "body body_enter_shape floor 0 0" }));
}

TEST_F(ContactMonitorTest, AnObjectThatIsNoNodeLeavesWithItsLastPair) {
	// A shape resource has an instance id but is no Node, so no signal is sent for it. It still
	// counts as a colliding body until its last pair ends.
	Ref<RectangleShape2D> not_a_node = box();
	contacts({ { not_a_node->get_instance_ID(), 0, 0 } });
	EXPECT_TRUE(signals->take().empty());
	EXPECT_EQ(body->get_colliding_bodies().size(), 1);
	contacts({});
	EXPECT_EQ(body->get_colliding_bodies().size(), 0);
}

TEST_F(ContactMonitorTest, HandlersMayFreeTheBodiesAndSwitchTheMonitor) {
	struct Case {
		const char *name;
		const char *action_on; // the logged entry that runs the action
		int action; // 0 free the body, 1 free the floor, 2 monitor off, 3 monitor off and on, 4 remove the floor from the tree
		PhysLog expected;
		PhysLog expected_after; // a later pass with the floor gone from the contacts
	};
	// The action runs in the middle of a pass over floor and then wall. Freeing or removing the
	// floor puts its exits in the middle and the pass goes on to the wall; freeing the body or
	// switching the monitor ends the signals at once. After "off and on" the wall enters only in
	// the next pass, since the interrupted one adds nothing to the new monitor.
	const Case cases[] = {
		{ "free self", "body body_enter floor", 0, { "body body_enter floor" }, {} },
		{ "free other", "body body_enter_shape floor 0 0", 1, { "body body_enter floor", "body body_enter_shape floor 0 0", "body body_exit floor", "body body_exit_shape floor 0 0", "body body_enter wall", "body body_enter_shape wall 0 0" }, {} },
		{ "monitor off", "body body_enter floor", 2, { "body body_enter floor" }, {} },
		{ "monitor off and on", "body body_enter floor", 3, { "body body_enter floor" }, { "body body_enter wall", "body body_enter_shape wall 0 0" } },
		{ "floor leaves", "body body_enter_shape floor 0 0", 4, { "body body_enter floor", "body body_enter_shape floor 0 0", "body body_exit floor", "body body_exit_shape floor 0 0", "body body_enter wall", "body body_enter_shape wall 0 0" }, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		if (!body) {
			body = add<RigidBody2D>(root(), "body");
			body->set_contact_monitor(true);
			signals->watch(body, "body");
		}
		if (!floor) {
			floor = add<StaticBody2D>(root(), "floor");
		}
		signals->take();
		// The ids are read now because the hook may free the floor before the pass is over.
		const uint32_t f = id(floor), w = id(wall);
		bool done = false;
		signals->hook = [&](const std::string &p_text) {
			if (done || p_text != c.action_on) {
				return;
			}
			// Set before the action, because freeing or removing the floor sends exit signals that
			// call this hook again while it is still running.
			done = true;
			switch (c.action) {
				case 0:
					memdelete(body);
					body = nullptr;
					break;
				case 1:
					memdelete(floor);
					floor = nullptr;
					break;
				case 2:
					body->set_contact_monitor(false);
					break;
				case 3:
					body->set_contact_monitor(false);
					body->set_contact_monitor(true);
					break;
				case 4:
					root()->remove_child(floor);
					break;
			}
		};
		ErrorCapture errors;
		if (body) {
			// The hook may set the member to null during the call, so the call goes through a
			// local copy of the pointer.
			RigidBody2D *b = body;
			state.contacts = { { f, 0, 0 }, { w, 0, 0 } };
			b->_direct_state_changed(&state);
		}
		// The hook captures this round's locals by reference, so it must be gone before they are,
		// and before the later passes send signals.
		signals->hook = nullptr;
		EXPECT_EQ(signals->take(), c.expected);
		if (body) {
			EXPECT_EQ(body->is_contact_monitor_enabled(), c.action != 2);
			// Another pass sees only the wall; then the floor's node comes
			// and goes without reaching a monitor that is gone.
			contacts({ { w, 0, 0 } });
			EXPECT_EQ(signals->take(), c.expected_after);
			if (floor) {
				// In the last case the hook has already taken the floor out, and only a child
				// still in the tree can be removed.
				if (floor->is_inside_tree()) {
					root()->remove_child(floor);
				}
				root()->add_child(floor);
			}
			signals->take();
			// Off and on again empties the stored pairs, so the next case starts without contacts;
			// after "monitor off" it also turns monitoring back on.
			body->set_contact_monitor(false);
			body->set_contact_monitor(true);
		}
		// The capture spans the whole round, so an error from the interrupted pass, the later pass
		// or the floor's coming and going fails the case. The first message is read only if there
		// is one.
		EXPECT_EQ(errors.count(), 0u) << (errors.count() ? errors.texts()[0] : "");
	}
}

} // namespace
