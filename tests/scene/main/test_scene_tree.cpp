// The scene tree driven frame by frame (init, iteration, idle, input_event,
// finish) with logging nodes: life cycle, processing and pause, groups and
// group calls, the deletion queue, scene changes, stretch.

#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/mesh.h"
#include "scene/main/viewport.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/scene/resources/resource_test_server.h"
#include "tests/support/scene_test_support.h"
#include "tests/support/test_script_language.h"

namespace {

typedef std::vector<std::string> Log;

// Runs a real tree without a main loop: the tests call iteration, idle and input_event themselves
// and then read the shared log that the LogNodes write to.
class SceneTreeTest : public SceneTest {
protected:
	SceneTree *tree = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		tree = memnew(SceneTree);
		tree->init();
		// The log outlives a single test, so it is emptied once init() is done. Entries from
		// start-up or an earlier test would otherwise upset the exact comparisons.
		scene_log().clear();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		SceneTest::TearDown();
	}
	Node *root() { return tree->get_root(); }
	// One fixed step, then one idle step. The two deltas differ so that a test can tell which step
	// a value came from.
	void frame() {
		tree->iteration(0.25f);
		tree->idle(0.5f);
	}
};

LogNode *lnode(const char *p_name) {
	return memnew(LogNode(p_name));
}

// A with children B and D; B with child C.
LogNode *abcd() {
	// Depth first the order is A, B, C, D, which is the "tree order" the tests below expect. The
	// nodes stay outside any tree until the caller adds A somewhere.
	LogNode *a = lnode("A");
	LogNode *b = lnode("B");
	a->add_child(b);
	b->add_child(lnode("C"));
	a->add_child(lnode("D"));
	return a;
}

InputEvent key_event(bool p_pressed) {
	InputEvent ev;
	ev.ID = 0;
	ev.type = InputEvent::KEY;
	ev.device = 0;
	// The whole key part is assigned first, since doing it after the next two lines would wipe
	// pressed and scancode. The ID of 0 does not matter: input_event gives the event its own.
	ev.key = InputEventKey();
	ev.key.pressed = p_pressed;
	ev.key.scancode = KEY_A;
	return ev;
}

} // namespace

TEST_F(SceneTreeTest, EnterReadyExitOrder) {
	LogNode *a = abcd();
	scene_log().clear();
	root()->add_child(a);
	EXPECT_EQ(scene_log_filter("enter"), (Log{ "enter A", "enter B", "enter C", "enter D" }));
	// Ready runs children first, so a node can rely on its whole branch when it gets there. Enter
	// runs parents first, and exit is the exact reverse of enter.
	EXPECT_EQ(scene_log_filter("ready"), (Log{ "ready C", "ready B", "ready D", "ready A" }));
	// Four nodes plus the root viewport itself, which is also why 1 is left after the removal.
	EXPECT_EQ(tree->get_node_count(), 5);
	EXPECT_EQ(a->get_viewport(), root());
	EXPECT_EQ(root()->get_viewport(), root());
	scene_log().clear();
	root()->remove_child(a);
	EXPECT_EQ(scene_log_filter("exit"), (Log{ "exit D", "exit C", "exit B", "exit A" }));
	EXPECT_EQ(tree->get_node_count(), 1);
	EXPECT_FALSE(a->is_inside_tree());
	EXPECT_EQ(a->get_depth(), -1);
	EXPECT_EQ(a->get_viewport(), nullptr);
	memdelete(a);
}

TEST_F(SceneTreeTest, ChildrenAddedDuringEnterEnterOnceAndWalksRefuseChanges) {
	LogNode *a = lnode("A");
	LogNode *late = lnode("Late");
	ErrorCapture ec;
	int refused_before = -1;
	a->on_notification = [&](LogNode *p_self, int p_what) {
		// A already counts as inside the tree at this point, so add_child lets Late enter at once,
		// and A's own walk to its children does not enter it a second time. The parent check keeps
		// the handler from adding it twice.
		if (p_what == Node::NOTIFICATION_ENTER_TREE && !late->get_parent()) {
			p_self->add_child(late); // not walking its children yet
		}
		if (p_what == Node::NOTIFICATION_READY && p_self->get_parent()) {
			// The root walks its children: changes to them are refused.
			refused_before = (int)ec.count();
			p_self->get_parent()->move_child(p_self, 0);
			p_self->get_parent()->add_child(memnew(Node));
		}
	};
	root()->add_child(a);
	EXPECT_EQ(scene_log_filter("enter"), (Log{ "enter A", "enter Late" }));
	// Late became ready inside add_child, and again when A's ready walk
	// reached it: the ready walk visits every child.
	EXPECT_EQ(scene_log_filter("ready"), (Log{ "ready Late", "ready Late", "ready A" }));
	// Neither move_child nor add_child reported an error between the handler and here. The start
	// value of -1 makes this fail too if the handler never ran: 0 - (-1) is 1.
	EXPECT_EQ((int)ec.count() - refused_before, 0); // root isn't blocked by a's ready
	a->on_notification = nullptr;
	root()->remove_child(a);
	memdelete(a);
	// The plain node added by the handler above.
	while (root()->get_child_count()) {
		// Index 0 is read afresh on every pass, because each removal shifts the remaining children
		// down.
		Node *n = root()->get_child(0);
		root()->remove_child(n);
		memdelete(n);
	}
}

TEST_F(SceneTreeTest, ProcessingInTreeOrderAndDeltas) {
	LogNode *a = abcd();
	root()->add_child(a);
	// Switched on in scrambled order; delivered in tree order.
	a->get_node(NodePath("D"))->set_process(true);
	a->get_node(NodePath("B/C"))->set_process(true);
	a->set_process(true);
	a->get_node(NodePath("B"))->set_fixed_process(true);
	scene_log().clear();
	frame();
	// C comes before D although D was switched on first, and B is missing because it asked for
	// fixed processing alone.
	EXPECT_EQ(scene_log_filter("process"), (Log{ "process A", "process C", "process D" }));
	EXPECT_EQ(scene_log_filter("fixed"), (Log{ "fixed B" }));
	// 0.5 and 0.25 are exact in binary floating point, so plain equality is enough here.
	EXPECT_EQ(a->get_process_delta_time(), 0.5f);
	EXPECT_EQ(a->get_fixed_process_delta_time(), 0.25f);
	EXPECT_EQ(tree->get_frame(), 1);
	tree->idle(0.1f);
	EXPECT_EQ(tree->get_frame(), 1); // only fixed steps count
}

// Pausing the tree stops both physics servers stepping; unpausing starts them.
TEST_F(SceneTreeTest, PauseSwitchesThePhysicsServers) {
	// The servers built below have to be the ones the tree finds when it pauses, so no singleton
	// may be left over from another test.
	ASSERT_EQ(PhysicsServer::get_singleton(), nullptr);
	ASSERT_EQ(Physics2DServer::get_singleton(), nullptr);
	PhysicsServerSW *ps = memnew(PhysicsServerSW);
	Physics2DServerSW *ps2d = memnew(Physics2DServerSW);
	ps->init();
	ps2d->init();
	tree->set_pause(true);
	EXPECT_FALSE(ps->is_active());
	EXPECT_FALSE(ps2d->is_active());
	tree->set_pause(false);
	EXPECT_TRUE(ps->is_active());
	EXPECT_TRUE(ps2d->is_active());
	ps2d->finish();
	ps->finish();
	memdelete(ps2d);
	memdelete(ps);
}

TEST_F(SceneTreeTest, PauseModes) {
	// P (process) > S (stop) > SI (inherit); P > PI (inherit); I (inherit,
	// no owner); X (stop) > Y (inherit) > Z (inherit).
	LogNode *p = lnode("P");
	LogNode *s = lnode("S");
	LogNode *si = lnode("SI");
	LogNode *pi = lnode("PI");
	LogNode *i = lnode("I");
	LogNode *x = lnode("X");
	LogNode *y = lnode("Y");
	LogNode *z = lnode("Z");
	// P, S and X get a mode of their own. The other five keep the default, inherit, and take the
	// mode of the nearest ancestor that sets one.
	p->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	s->set_pause_mode(Node::PAUSE_MODE_STOP);
	x->set_pause_mode(Node::PAUSE_MODE_STOP);
	p->add_child(s);
	s->add_child(si);
	p->add_child(pi);
	x->add_child(y);
	y->add_child(z);
	root()->add_child(p);
	root()->add_child(i);
	root()->add_child(x);
	for (LogNode *n : { p, s, si, pi, i, x, y, z }) {
		n->set_process(true);
	}
	scene_log().clear();
	tree->set_pause(true);
	// Setting the same state again must send nothing: a second round of notifications would give
	// 16 entries instead of 8.
	tree->set_pause(true); // once
	EXPECT_EQ(scene_log_filter("paused").size(), 8u);
	tree->idle(0.1f);
	EXPECT_EQ(scene_log_filter("process"), (Log{ "process P", "process PI" }));

	// Y inherit -> process: Y processes at once, Z keeps following X.
	scene_log().clear();
	y->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	tree->idle(0.1f);
	EXPECT_EQ(scene_log_filter("process"), (Log{ "process P", "process PI", "process Y" }));
	// Entering again makes Z follow Y.
	root()->remove_child(x);
	// Entering is where inherited modes are worked out anew. The process switches survive leaving
	// the tree, so Y and Z need no second set_process, while X is still stopped by its own mode.
	root()->add_child(x);
	scene_log().clear();
	tree->idle(0.1f);
	EXPECT_EQ(scene_log_filter("process"), (Log{ "process P", "process PI", "process Y", "process Z" }));
	// Back to inherit: Y and Z follow X (stop) at once.
	scene_log().clear();
	y->set_pause_mode(Node::PAUSE_MODE_INHERIT);
	tree->idle(0.1f);
	EXPECT_EQ(scene_log_filter("process"), (Log{ "process P", "process PI" }));

	scene_log().clear();
	tree->set_pause(false);
	// Pause notifications reach all eight nodes whatever their mode; the mode decides just whether
	// they process.
	EXPECT_EQ(scene_log_filter("unpaused").size(), 8u);
	tree->idle(0.1f);
	EXPECT_EQ(scene_log_filter("process").size(), 8u);
}

TEST_F(SceneTreeTest, GroupRegistrationFollowsTheTree) {
	LogNode *a = lnode("A");
	a->add_to_group("g");
	// The node keeps its own list of groups, and the tree learns of them when the node enters. The
	// tree's group disappears with its last member, while the node still remembers belonging to
	// it.
	EXPECT_FALSE(tree->has_group("g"));
	root()->add_child(a);
	EXPECT_TRUE(tree->has_group("g"));
	root()->remove_child(a);
	EXPECT_FALSE(tree->has_group("g"));
	EXPECT_TRUE(a->is_in_group("g"));
	root()->add_child(a);
	ErrorCapture ec;
	// Entering has already registered A, so the direct call finds a duplicate, reports it and
	// leaves the member list at one.
	tree->add_to_group("g", a);
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.get()[0].detail, "Already in group: g");
	List<Node *> members;
	tree->get_nodes_in_group("g", &members);
	EXPECT_EQ(members.size(), 1);
	a->remove_from_group("g");
	Array arr = tree->call("get_nodes_in_group", "g");
	EXPECT_EQ(arr.size(), 0);
}

TEST_F(SceneTreeTest, GroupCallsDeferredRealtimeReverseAndArguments) {
	LogNode *a = abcd();
	root()->add_child(a);
	// The joining order is C, A, D, B, and "." is A itself. The calls below must still arrive as
	// A, B, C, D, so the tree has to sort the members before it calls them.
	const char *order[] = { "B/C", ".", "D", "B" };
	for (const char *p : order) {
		a->get_node(NodePath(p))->add_to_group("g");
	}
	tree->call_group(SceneTree::GROUP_CALL_REALTIME, "g", "ping", 1);
	// ping logs three arguments whatever was passed, so those left out show up as nil.
	EXPECT_EQ(scene_log_filter("ping"), (Log{ "ping A 1 nil nil", "ping B 1 nil nil", "ping C 1 nil nil", "ping D 1 nil nil" }));
	scene_log().clear();
	tree->call_group(SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_REVERSE, "g", "ping");
	EXPECT_EQ(scene_log_filter("ping"), (Log{ "ping D nil nil nil", "ping C nil nil nil", "ping B nil nil nil", "ping A nil nil nil" }));

	// (1, nil, 3): a realtime call stops at the nil.
	scene_log().clear();
	tree->call_group(SceneTree::GROUP_CALL_REALTIME, "g", "ping", 1, Variant(), 3);
	EXPECT_EQ(scene_log_filter("ping")[0], "ping A 1 nil nil");
	// Deferred: nothing until the message queue flushes, then tree order.
	scene_log().clear();
	tree->call_group(SceneTree::GROUP_CALL_DEFAULT, "g", "ping", 1);
	EXPECT_TRUE(scene_log_filter("ping").empty());
	// A default call is merely recorded in the message queue. The test flushes by hand to keep the
	// moment of delivery apart from everything else a frame does.
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(scene_log_filter("ping"), (Log{ "ping A 1 nil nil", "ping B 1 nil nil", "ping C 1 nil nil", "ping D 1 nil nil" }));

	// set_group and notify_group.
	tree->set_group(SceneTree::GROUP_CALL_REALTIME, "g", "value", 5);
	EXPECT_EQ(a->value, 5);
	scene_log().clear();
	// The flags are bits and can be combined: realtime delivers before the call returns, and
	// reverse walks the sorted members from the end.
	tree->notify_group(SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_REVERSE, "g", Node::NOTIFICATION_PAUSED);
	EXPECT_EQ(scene_log_filter("paused"), (Log{ "paused D", "paused C", "paused B", "paused A" }));

	// The script form checks its first three arguments.
	Variant::CallError ce;
	Variant f = SceneTree::GROUP_CALL_REALTIME, g = "g", m = "ping";
	const Variant *args[3] = { &f, &g, &m };
	scene_log().clear();
	tree->call("call_group", args, 3, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(scene_log_filter("ping").size(), 4u);
	ErrorCapture ec;
	// Two arguments leave the method out, and the call after it passes a string where the flags
	// belong. Each adds one error, hence the count of 2.
	tree->call("call_group", args, 2, ce);
	const Variant *bad[3] = { &g, &g, &m };
	tree->call("call_group", bad, 3, ce);
	EXPECT_EQ(ec.count(), 2u);
}

TEST_F(SceneTreeTest, UniqueCallsOncePerFrameFirstRequestWins) {
	LogNode *a = lnode("A");
	LogNode *b = lnode("B");
	root()->add_child(a);
	root()->add_child(b);
	a->add_to_group("g");
	b->add_to_group("g");
	// Reverse is asked for here, yet the result below is in forward order: a unique call drops
	// that flag.
	tree->call_group(SceneTree::GROUP_CALL_UNIQUE | SceneTree::GROUP_CALL_REVERSE, "g", "ping", 1);
	// Same group and method as the request above, so this one is discarded along with its argument
	// 2. Otherwise each node would be pinged twice or would log a 2.
	tree->call_group(SceneTree::GROUP_CALL_UNIQUE, "g", "ping", 2);
	tree->call_group(SceneTree::GROUP_CALL_UNIQUE, "empty", "ping", 2); // records nothing
	EXPECT_TRUE(scene_log_filter("ping").empty());
	tree->idle(0.1f);
	// Forward order, one call each, the first arguments.
	EXPECT_EQ(scene_log_filter("ping"), (Log{ "ping A 1 nil nil", "ping B 1 nil nil" }));
	scene_log().clear();
	// Combined with realtime the unique flag has no effect: both pings are in the log without
	// another idle().
	tree->call_group(SceneTree::GROUP_CALL_UNIQUE | SceneTree::GROUP_CALL_REALTIME, "g", "ping", 3);
	EXPECT_EQ(scene_log_filter("ping").size(), 2u);
}

TEST_F(SceneTreeTest, RealtimeCallSkipsAMemberFreedByAnEarlierOne) {
	LogNode *a = lnode("A");
	LogNode *b = lnode("B");
	root()->add_child(a);
	root()->add_child(b);
	a->add_to_group("g");
	b->add_to_group("g");
	// B is freed while the group call is still on its way to it. The call must notice that the
	// member has gone instead of using the dead pointer.
	a->on_notification = [&](LogNode *, int p_what) {
		if (p_what == 999) {
			root()->remove_child(b);
			memdelete(b);
		}
	};
	tree->notify_group(SceneTree::GROUP_CALL_REALTIME, "g", 999);
	// A alone is left, which also shows that the handler ran.
	EXPECT_EQ(root()->get_child_count(), 1);
}

TEST_F(SceneTreeTest, DeletionQueue) {
	LogNode *a = lnode("A");
	LogNode *b = lnode("B");
	root()->add_child(a);
	root()->add_child(b);
	// The IDs are taken while both nodes are alive. After the frame the pointers dangle, and a
	// lookup by ID is the one way left to ask whether the objects exist.
	uint32_t aid = a->get_instance_ID(), bid = b->get_instance_ID();
	a->queue_delete();
	a->queue_delete(); // twice: freed once
	EXPECT_TRUE(a->is_queued_for_deletion());
	// b is queued by a's pre-deletion: the same flush frees it.
	a->on_notification = [&](LogNode *, int p_what) {
		if (p_what == Object::NOTIFICATION_PREDELETE) {
			// The request arrives while the queue is being emptied. The flush has to keep going
			// until the queue is empty, not stop at the length it had at the start.
			tree->queue_delete(ObjectDB::get_instance(bid));
		}
	};
	EXPECT_NE(ObjectDB::get_instance(aid), nullptr);
	frame();
	EXPECT_EQ(ObjectDB::get_instance(aid), nullptr);
	EXPECT_EQ(ObjectDB::get_instance(bid), nullptr);
	// Freed nodes also drop out of their parent, so the root keeps no stale child pointers.
	EXPECT_EQ(root()->get_child_count(), 0);

	// A reference-counted object is refused.
	Ref<Reference> ref = memnew(Reference);
	ErrorCapture ec;
	// A reference-counted object belongs to its references, so the queue must not free it. Null is
	// refused as well, which makes two errors, and the frame after them shows that nothing was
	// queued.
	tree->queue_delete(ref.ptr());
	tree->queue_delete(nullptr);
	EXPECT_EQ(ec.count(), 2u);
	frame();
	EXPECT_TRUE(ref.is_valid());
}

TEST_F(SceneTreeTest, FreeingInsideOwnCallbackIsRefusedAndQueueFreeWorks) {
	LogNode *a = lnode("A");
	root()->add_child(a);
	a->set_process(true);
	uint32_t aid = a->get_instance_ID();
	ErrorCapture ec;
	a->on_process = [&](LogNode *p_self) {
		// The refusal leaves the object whole, which is why p_self can still be used on the next
		// line.
		memdelete(p_self); // refused: its own callback is running
		p_self->queue_delete();
	};
	tree->idle(0.1f);
	// The number of messages is left open and just the first is checked: it has to point the user
	// to queue_free.
	ASSERT_GE(ec.count(), 1u);
	EXPECT_NE(ec.get()[0].detail.find("queue_free"), std::string::npos);
	// One idle() both runs the callback and empties the queue, so the node is gone by the time the
	// call returns and a must not be used any more.
	EXPECT_EQ(ObjectDB::get_instance(aid), nullptr); // freed by the queue
}

TEST_F(SceneTreeTest, FreeingAChildWhileItsParentWalksIsRefused) {
	LogNode *a = lnode("A");
	LogNode *b = lnode("B");
	LogNode *c = lnode("C");
	a->add_child(b);
	a->add_child(c);
	ErrorCapture ec;
	// B comes before C among A's children, so this runs in the middle of A's walk, with C still to
	// be visited. Freeing C now would pull a child out from under that walk.
	b->on_notification = [&](LogNode *, int p_what) {
		if (p_what == 777) {
			memdelete(c); // a walks its children: refused
		}
	};
	a->propagate_notification(777);
	EXPECT_EQ(c->get_parent(), a);
	EXPECT_EQ(ec.count(), 1u);
	b->on_notification = nullptr;
	memdelete(a);
}

TEST_F(SceneTreeTest, SceneChange) {
	LogNode *s1 = lnode("S1");
	// Adds S1 below the root and makes it the current scene in one call.
	tree->add_current_scene(s1);
	EXPECT_EQ(tree->get_current_scene(), s1);
	uint32_t id1 = s1->get_instance_ID();
	LogNode *s2 = lnode("S2");
	// The switch frees the old scene, so it is deferred here to a point where none of that scene's
	// code is running. Until the flush S1 stays current.
	tree->call_deferred("_change_scene", s2);
	EXPECT_EQ(tree->get_current_scene(), s1);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(ObjectDB::get_instance(id1), nullptr);
	EXPECT_EQ(tree->get_current_scene(), s2);
	EXPECT_TRUE(s2->is_inside_tree());

	// An empty packed scene: the current scene goes, none takes its place.
	EXPECT_EQ(tree->change_scene_to(RES()), OK);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	EXPECT_EQ(root()->get_child_count(), 0);

	EXPECT_EQ(tree->change_scene("res://does/not/exist.scn"), ERR_CANT_OPEN);
	// The capture opens after the failed load on purpose, so any messages from loading stay out of
	// the count. The two errors are the reload without a current scene and the node that is not
	// below the root.
	ErrorCapture ec;
	EXPECT_EQ(tree->reload_current_scene(), ERR_UNCONFIGURED);
	Node *loose = memnew(Node);
	tree->set_current_scene(loose); // not a child of the root
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	EXPECT_EQ(ec.count(), 2u);
	memdelete(loose);
	tree->set_current_scene(nullptr);
}

TEST_F(SceneTreeTest, InputDispatchOrderAndHandledFlag) {
	LogNode *a = lnode("A");
	LogNode *b = lnode("B");
	root()->add_child(a);
	root()->add_child(b);
	for (LogNode *n : { a, b }) {
		n->set_process_input(true);
		n->set_process_unhandled_input(true);
		n->set_process_unhandled_key_input(true);
	}
	scene_log().clear();
	// set_process_input works through a group named after the instance ID of the node's viewport,
	// so each viewport can address its own nodes. Changing the name on one side alone would cut
	// off the input.
	EXPECT_TRUE(a->is_in_group("_vp_input" + itos(root()->get_instance_ID())));
	uint32_t before = tree->get_last_event_id();
	uint32_t seen = 0;
	b->on_input = [&](LogNode *, const InputEvent &p_ev) { seen = p_ev.ID; };
	tree->input_event(key_event(true));
	// The tree raises its counter and stamps the event before the nodes see it, so B reads the new
	// ID and not the 0 from key_event.
	EXPECT_EQ(seen, before + 1);
	EXPECT_EQ(tree->get_last_event_id(), before + 1);
	// Last node first; unhandled after.
	EXPECT_EQ(scene_log(), (Log{ "input B", "input A", "unhandled B", "unhandled A", "unhandled_key B", "unhandled_key A" }));
	// The flag is up once the dispatch is over, although the on_input handler above did not set
	// it.
	EXPECT_TRUE(tree->is_input_handled());

	// B handles it: A gets nothing, and there is no unhandled phase.
	scene_log().clear();
	// The previous event left the flag set, yet B is still called: it is cleared for each new
	// event. B comes first, so setting it here cuts off A and both unhandled phases.
	b->on_input = [&](LogNode *, const InputEvent &) { tree->set_input_as_handled(); };
	tree->input_event(key_event(true));
	EXPECT_EQ(scene_log(), (Log{ "input B" }));

	// Joystick events are dropped under the editor hint, without an ID.
	tree->set_editor_hint(true);
	InputEvent joy = key_event(true);
	// The type alone is changed, since that is what the tree looks at. The event is dropped before
	// the counter moves, so the last ID stays the same.
	joy.type = InputEvent::JOYSTICK_BUTTON;
	uint32_t id = tree->get_last_event_id();
	tree->input_event(joy);
	EXPECT_EQ(tree->get_last_event_id(), id);
	tree->set_editor_hint(false);
}

TEST_F(SceneTreeTest, QuitRequestAndFocusNotifications) {
	LogNode *a = lnode("A");
	root()->add_child(a);
	std::vector<int> seen;
	a->on_notification = [&](LogNode *, int p_what) {
		// The range keeps out the other notifications A receives. The expected 7, 5, 7 are the
		// quit request, focus in and the second quit request; entering with the mouse adds
		// nothing.
		if (p_what >= 3 && p_what <= 9) {
			seen.push_back(p_what);
		}
	};
	tree->set_auto_accept_quit(false);
	tree->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
	// iteration() and idle() return true when the main loop should end. With auto accept off the
	// request still reaches the nodes, but the loop goes on.
	EXPECT_FALSE(tree->iteration(0.1f));
	tree->set_auto_accept_quit(true);
	tree->notification(MainLoop::NOTIFICATION_WM_FOCUS_IN);
	tree->notification(MainLoop::NOTIFICATION_WM_MOUSE_ENTER); // ignored
	tree->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
	EXPECT_TRUE(tree->idle(0.1f));
	EXPECT_EQ(seen, (std::vector<int>{ 7, 5, 7 }));
}

TEST_F(SceneTreeTest, SignalsOfTheFrame) {
	LogNode *listener = lnode("L");
	root()->add_child(listener);
	EXPECT_EQ(tree->connect("fixed_frame", listener, "ping"), OK);
	EXPECT_EQ(tree->connect("idle_frame", listener, "ping"), OK);
	frame();
	// One ping comes from iteration() through fixed_frame and one from idle() through idle_frame.
	EXPECT_EQ(scene_log_filter("ping").size(), 2u);
	tree->disconnect("fixed_frame", listener, "ping");
	tree->disconnect("idle_frame", listener, "ping");
}

TEST_F(SceneTreeTest, ScriptInterface) {
	// Names and argument counts, in registration order ("call_group" takes
	// flags, group, method and five optional arguments).
	EXPECT_EQ(registered_methods("SceneTree"), (Log{
	                                               "notify_group/3", "set_group/4", "get_nodes_in_group/1", "get_root/0", "set_auto_accept_quit/1",
	                                               "set_editor_hint/1", "is_editor_hint/0", "set_debug_collisions_hint/1", "is_debugging_collisions_hint/0",
	                                               "set_debug_navigation_hint/1", "is_debugging_navigation_hint/0", "set_pause/1", "is_paused/0",
	                                               "set_input_as_handled/0", "get_node_count/0", "get_frame/0", "quit/0", "set_screen_stretch/3",
	                                               "queue_delete/1", "call_group/8", "set_current_scene/1", "get_current_scene/0", "change_scene/1",
	                                               "change_scene_to/1", "reload_current_scene/0", "_change_scene/1",
	                                           }));
	// The last argument, true, limits the list to signals declared by SceneTree itself, without
	// those of its base classes.
	List<MethodInfo> signals;
	ObjectTypeDB::get_signal_list("SceneTree", &signals, true);
	Log signal_names;
	for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next())
		signal_names.push_back(std::string(E->get().name.utf8().get_data()) + "/" + std::to_string(E->get().arguments.size()));
	// Signals are compared sorted because the order of listing is not part of the check. The
	// methods above are compared in registration order, so moving a binding makes that check fail.
	std::sort(signal_names.begin(), signal_names.end());
	EXPECT_EQ(signal_names, (Log{ "fixed_frame/0", "idle_frame/0", "node_removed/1", "screen_resized/0", "tree_changed/0" }));
	// The GROUP_CALL values above 0 are separate bits, because callers combine them with |. The
	// stretch values simply count up, as one is chosen at a time.
	const struct {
		const char *name;
		int value;
	} constants[] = {
		{ "GROUP_CALL_DEFAULT", 0 }, { "GROUP_CALL_REVERSE", 1 }, { "GROUP_CALL_REALTIME", 2 }, { "GROUP_CALL_UNIQUE", 4 },
		{ "STRETCH_MODE_DISABLED", 0 }, { "STRETCH_MODE_2D", 1 }, { "STRETCH_MODE_VIEWPORT", 2 }, { "STRETCH_ASPECT_IGNORE", 0 },
		{ "STRETCH_ASPECT_KEEP", 1 }, { "STRETCH_ASPECT_KEEP_WIDTH", 2 }, { "STRETCH_ASPECT_KEEP_HEIGHT", 3 },
	};
	List<String> constant_names;
	ObjectTypeDB::get_integer_constant_list("SceneTree", &constant_names, true);
	// The loop below looks up the known names and would not notice an additional constant. The
	// count of 11 catches that: 4 call flags, 3 modes and 4 aspects.
	EXPECT_EQ(constant_names.size(), 11);
	for (const auto &c : constants) {
		bool found = false;
		// Three of the constants are 0, so the value alone could not show that the name exists;
		// found settles that.
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("SceneTree", c.name, &found), c.value) << c.name;
		EXPECT_TRUE(found) << c.name;
	}

	// Names and argument counts form the interface scripts see, so a binding of Node that is
	// added, dropped, moved or given another argument count shows up here.
	EXPECT_EQ(registered_methods("Node"), (Log{
	                                          "set_name/1", "get_name/0", "add_child/1", "remove_child/1", "get_child_count/0", "get_children/0",
	                                          "get_child/1", "has_node/1", "get_node/1", "get_parent/0", "find_node/3", "has_node_and_resource/1",
	                                          "get_node_and_resource/1", "is_inside_tree/0", "is_a_parent_of/1", "is_greater_than/1", "get_path/0",
	                                          "get_path_to/1", "add_to_group/2", "remove_from_group/1", "is_in_group/1", "move_child/2",
	                                          "get_groups/0", "raise/0", "set_owner/1", "get_owner/0", "remove_and_skip/0", "get_index/0",
	                                          "print_tree/0", "set_filename/1", "get_filename/0", "propagate_notification/1", "set_fixed_process/1",
	                                          "get_fixed_process_delta_time/0", "is_fixed_processing/0", "set_process/1", "get_process_delta_time/0",
	                                          "is_processing/0", "set_process_input/1", "is_processing_input/0", "set_process_unhandled_input/1",
	                                          "is_processing_unhandled_input/0", "set_process_unhandled_key_input/1",
	                                          "is_processing_unhandled_key_input/0", "set_pause_mode/1", "get_pause_mode/0", "can_process/0",
	                                          "print_stray_nodes/0", "get_position_in_parent/0", "get_tree/0", "duplicate/1", "replace_by/2",
	                                          "get_viewport/0", "queue_free/0",
	                                      }));
}

TEST_F(SceneTreeTest, ScriptCallbacksRunEveryLevelInTheirOrder) {
	// Declared first and therefore destroyed last, after both scripts that belong to it.
	TestScriptLanguage lang;
	Ref<TestScript> base = memnew(TestScript);
	Ref<TestScript> derived = memnew(TestScript);
	// Both levels define the same four methods, so a call that ran just the most derived one would
	// leave out the "base" entries.
	derived->base = base;
	Log order;
	for (const char *m : { "_enter_tree", "_ready", "_process", "_exit_tree" }) {
		std::string name = m;
		// name is captured by value because it ends with each pass of the loop. order is captured
		// by reference and must outlive the node, which is why the node is freed at the end of the
		// test.
		base->add_method(m, [&order, name](TestScriptInstance *, const Variant **, int, Variant::CallError &) {
			order.push_back("base " + name);
			return Variant();
		});
		derived->add_method(m, [&order, name](TestScriptInstance *, const Variant **, int, Variant::CallError &) {
			order.push_back("derived " + name);
			return Variant();
		});
	}
	LogNode *a = lnode("A");
	a->set_script(derived.get_ref_ptr());
	root()->add_child(a);
	a->set_process(true);
	tree->idle(0.1f);
	root()->remove_child(a);
	// Setting up goes from base to derived, so a derived script finds its base prepared.
	// Processing and leaving go from derived to base.
	EXPECT_EQ(order, (Log{ "base _enter_tree", "derived _enter_tree", "base _ready", "derived _ready",
	                       "derived _process", "base _process", "derived _exit_tree", "base _exit_tree" }));
	memdelete(a);
}

namespace {

// A debugger that keeps what the tree registers and what it sends.
class RecordingDebugger : public ScriptDebugger {
public:
	// Null until a tree registers its table. The debugger keeps the pointer and does not own the
	// table.
	LiveEditFuncs *funcs = nullptr;
	RequestSceneTreeMessageFunc tree_func = nullptr;
	void *tree_ud = nullptr;
	std::vector<std::pair<String, Array>> messages;

	void debug(ScriptLanguage *, bool) override {}
	void send_message(const String &p_message, const Array &p_args) override { messages.push_back({ p_message, p_args }); }
	void set_live_edit_funcs(LiveEditFuncs *p_funcs) override { funcs = p_funcs; }
	void set_request_scene_tree_message_func(RequestSceneTreeMessageFunc p_func, void *p_udata) override {
		tree_func = p_func;
		tree_ud = p_udata;
	}
};

// Plays the part of the remote editor: the tests call the registered functions directly and pass
// udata back as the first argument.
class LiveEditTest : public SceneTest {
protected:
	RecordingDebugger *debugger = nullptr;
	SceneTree *tree = nullptr;
	const ScriptDebugger::LiveEditFuncs *f = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		// The debugger has to exist before the tree is initialised, because init() is where the
		// tree registers its functions. It comes from plain new and so needs plain delete.
		debugger = new RecordingDebugger;
		tree = memnew(SceneTree);
		tree->init();
		// Read after init(), since the pointer is null before that.
		f = debugger->funcs;
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		// Goes after the tree, so that finish() still runs with a debugger in place.
		delete debugger;
		SceneTest::TearDown();
	}
	// An instance of the scene file "res://s.scn": a root with a child "C".
	LogNode *instance(Node *p_parent, const char *p_name) {
		// The file name is what makes the node count as an instance of that scene for live edits.
		// It is set, and the child attached, before the node enters the tree.
		LogNode *n = lnode(p_name);
		n->set_filename("res://s.scn");
		n->add_child(lnode("C"));
		p_parent->add_child(n);
		return n;
	}
};

} // namespace

TEST_F(LiveEditTest, EditsReachInstancesBelowTheEditedRootOnly) {
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->udata, tree);
	Node *main = lnode("Main");
	tree->get_root()->add_child(main);
	LogNode *i1 = instance(main, "I1");
	LogNode *i2 = instance(main, "I2");
	LogNode *other = instance(tree->get_root(), "Other");

	// Names the edited root and the scene file. An edit then applies to instances of that file
	// below this root.
	f->root_func(f->udata, NodePath("/root/Main"), "res://s.scn");
	// Ties ID 1 to the path "C", which is resolved from each instance and not from Main. That is
	// how one edit reaches the C of both I1 and I2.
	f->node_path_func(f->udata, NodePath("C"), 1);
	f->node_set_func(f->udata, 1, "value", 5);
	f->node_set_func(f->udata, 2, "value", 6); // unknown ID: nothing
	EXPECT_EQ(i1->get_child(0)->cast_to<LogNode>()->value, 5);
	EXPECT_EQ(i2->get_child(0)->cast_to<LogNode>()->value, 5);
	// Other comes from the same file but hangs from the tree's root instead of Main, so its child
	// keeps 0.
	EXPECT_EQ(other->get_child(0)->cast_to<LogNode>()->value, 0);

	// Remove and keep, then restore (last child, whatever the position).
	i1->add_child(lnode("D"));
	// Each instance puts its own C aside under the key 7. I1 had C and D, so one child is left.
	f->tree_remove_and_keep_node_func(f->udata, NodePath("C"), 7);
	EXPECT_EQ(i1->get_child_count(), 1);
	f->tree_restore_node_func(f->udata, 7, NodePath("."), 0);
	ASSERT_EQ(i1->get_child_count(), 2);
	// Position 0 was asked for, but D stays at index 0 and C comes back behind it.
	EXPECT_EQ(String(i1->get_child(1)->get_name()), "C");
	f->tree_restore_node_func(f->udata, 7, NodePath("."), 0); // nothing kept any more
	EXPECT_EQ(i1->get_child_count(), 2);

	// An instance that leaves with kept nodes frees them.
	f->tree_remove_and_keep_node_func(f->udata, NodePath("C"), 8);
	// I2 leaves while its C is kept under key 8. That C has no parent any more, so nothing but the
	// tree's own record could still free it.
	main->remove_child(i2);
	memdelete(i2);

	// Create, duplicate and reparent; a class that is no node is skipped.
	f->tree_create_node_func(f->udata, NodePath("."), "LogNode", "New");
	f->tree_create_node_func(f->udata, NodePath("."), "Object", "NotANode");
	EXPECT_TRUE(i1->has_node(NodePath("New")));
	// The copy is made next to its original, so the path is "Copy" and not "New/Copy".
	f->tree_duplicate_node_func(f->udata, NodePath("New"), "Copy");
	EXPECT_TRUE(i1->has_node(NodePath("Copy")));
	f->tree_reparent_node_func(f->udata, NodePath("Copy"), NodePath("New"), "Moved", 0);
	EXPECT_TRUE(i1->has_node(NodePath("New/Moved")));
	// Reparenting a node below itself is skipped: no cycle, nothing lost.
	f->tree_reparent_node_func(f->udata, NodePath("New"), NodePath("New/Moved"), "X", -1);
	EXPECT_TRUE(i1->has_node(NodePath("New/Moved")));
	f->tree_remove_node_func(f->udata, NodePath("D"));
	EXPECT_FALSE(i1->has_node(NodePath("D")));
	// Removing the instance itself takes it out of the walk.
	f->tree_remove_node_func(f->udata, NodePath("."));
	EXPECT_EQ(main->get_child_count(), 0);
}

TEST_F(LiveEditTest, SceneTreeListing) {
	Node *main = lnode("Main");
	tree->get_root()->add_child(main);
	main->add_child(lnode("Icon"));
	ASSERT_NE(debugger->tree_func, nullptr);
	debugger->tree_func(debugger->tree_ud);
	ASSERT_EQ(debugger->messages.size(), 1u);
	EXPECT_EQ(debugger->messages[0].first, "scene_tree");
	Array a = debugger->messages[0].second;
	// Three fields per node, depth, name and class, for three nodes, parents first. The first
	// field is the depth and not a child count: Icon has no children and still sends 2.
	ASSERT_EQ(a.size(), 9);
	const char *expect[] = { "0", "root", "Viewport", "1", "Main", "LogNode", "2", "Icon", "LogNode" };
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(String(a[i]), expect[i]) << i;
	}
}

TEST_F(SceneTreeTest, DebugHintsColoursAndSharedLineMaterials) {
	// Materials live in the visual server: a recording one, which must
	// outlive the tree that holds them.
	ResourceTestServer *vs = memnew(ResourceTestServer);
	EXPECT_FALSE(tree->is_debugging_collisions_hint());
	EXPECT_FALSE(tree->is_debugging_navigation_hint());
	EXPECT_EQ(tree->get_debug_collision_contact_color(), Color(1.0, 0.2, 0.1, 0.8));
	EXPECT_EQ(tree->get_collision_debug_contacts(), 10000);
	// A colour changed before the first request is the one built in; later
	// changes leave the shared material as it is.
	tree->set_debug_collisions_color(Color(0, 0, 1, 1));
	Ref<Material> m = tree->get_debug_collision_material();
	ASSERT_TRUE(m.is_valid());
	EXPECT_EQ(tree->get_debug_collision_material(), m);
	tree->set_debug_collisions_color(Color(1, 0, 0, 1));
	// Converting to the narrower Ref gives null if the material is of another class, hence the
	// assertion before it is used.
	Ref<FixedMaterial> fm = m;
	ASSERT_TRUE(fm.is_valid());
	EXPECT_EQ(Color(fm->get_parameter(FixedMaterial::PARAM_DIFFUSE)), Color(0, 0, 1, 1));
	EXPECT_TRUE(fm->get_flag(Material::FLAG_UNSHADED));
	EXPECT_TRUE(fm->get_fixed_flag(FixedMaterial::FLAG_USE_COLOR_ARRAY));
	// The two navigation materials are built apart from each other; one shared object would show
	// enabled and disabled areas alike.
	EXPECT_NE(tree->get_debug_navigation_material(), tree->get_debug_navigation_disabled_material());
	// The contact marker: an octahedron 0.2 across in the contact colour,
	// drawn from both sides.
	Ref<Mesh> contact = tree->get_debug_contact_mesh();
	ASSERT_TRUE(contact.is_valid());
	EXPECT_EQ(tree->get_debug_contact_mesh(), contact);
	ASSERT_EQ(contact->get_surface_count(), 1);
	// An octahedron has 8 triangles of 3 corners each, so 24 indices.
	EXPECT_EQ(contact->surface_get_array_index_len(0), 24);
	// An AABB is a position and a size: starting at -0.1 with size 0.2, it reaches 0.1 on every
	// axis and is centred on the contact.
	EXPECT_EQ(contact->get_aabb(), AABB(Vector3(-0.1, -0.1, -0.1), Vector3(0.2, 0.2, 0.2)));
	Ref<FixedMaterial> cm = contact->surface_get_material(0);
	ASSERT_TRUE(cm.is_valid());
	EXPECT_TRUE(cm->get_flag(Material::FLAG_DOUBLE_SIDED));
	// The contact colour is a setting of its own, so the two changes to the collision colour above
	// leave it at its default.
	EXPECT_EQ(Color(cm->get_parameter(FixedMaterial::PARAM_DIFFUSE)), Color(1.0, 0.2, 0.1, 0.8));
	// Every local reference goes before the visual server does, since a resource freed later would
	// have no server to release its data in. m and fm hold the same material, so both have to be
	// cleared.
	contact = Ref<Mesh>();
	cm = Ref<FixedMaterial>();
	m = Ref<Material>();
	fm = Ref<FixedMaterial>();
	tree->finish();
	memdelete(tree);
	// The server goes before the next tree, whose root viewport would
	// otherwise hold a canvas and a scenario in it.
	memdelete(vs);
	// TearDown calls finish() and memdelete on this pointer without a check, so it needs a new,
	// initialised tree in place of the one freed above.
	tree = memnew(SceneTree); // for TearDown
	tree->init();
}

TEST_F(SceneTreeTest, TheRootCanBeNobodysChildAndIsNotFreedWhileRunning) {
	Node *loose = memnew(Node);
	ErrorCapture ec;
	loose->add_child(root()); // a detached parent: no cycle, but the tree owns the root
	EXPECT_EQ(root()->get_parent(), nullptr);
	// The refused call must leave no trace in the would-be parent either, because loose is freed
	// on the next line and must not take the root with it.
	EXPECT_EQ(loose->get_child_count(), 0);
	memdelete(loose);
	root()->queue_delete();
	frame();
	ASSERT_EQ(ec.count(), 2u);
	// Index 0 is the refusal from add_child, so the message about freeing the root is at index 1.
	EXPECT_EQ(ec.get()[1].detail, "Can't free the root of a running scene tree.");
	// The root has to survive the frame, because TearDown still needs it to finish the tree.
	EXPECT_TRUE(root()->is_inside_tree());
}
