/*
 * Checks how Spatial nodes store local transforms, derive global ones, and tell their subtree
 * about moves, visibility and world changes. LogSpatial turns the notifications it receives into
 * text lines in a shared scene log, and the tests compare those lines with exact lists, so both
 * the order and the number of entries matter. Transform changes are queued and reach the nodes
 * only at flush(), which is why many tests flush and clear the log before the step they measure.
 * Global transforms, in contrast, are also read before a flush and must already be right.
 */
#include "scene/3d/spatial.h"
#include "tests/scene/3d/tree_3d_test.h"

#include <cmath>
#include <functional>
#include <random>

namespace {

// A Spatial that writes the notifications 29 and 41 to 44 into the scene log
// as "<number> <name>".
class LogSpatial : public Spatial {
	OV_CLASS(LogSpatial, Spatial);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_TRANSFORM_CHANGED || (p_what >= NOTIFICATION_ENTER_WORLD && p_what <= NOTIFICATION_LOCAL_TRANSFORM_CHANGED))
			scene_log().push_back(std::to_string(p_what) + " " + String(get_name()).utf8().get_data());
		// Runs after the log entry is written, so a hook that moves nodes cannot put their entries
		// ahead of this one. An empty std::function throws when called, hence the test.
		if (on_notification)
			on_notification(p_what);
	}

public:
	std::function<void(int)> on_notification;
	LogSpatial() {}
};

// Compares entry by entry with an absolute tolerance, so the same eps is stricter, relative to the
// value, for large origins than for small ones.
bool near_transform(const Transform &a, const Transform &b, float eps) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++)
			if (std::fabs(a.basis[i][j] - b.basis[i][j]) > eps)
				return false;
		if (std::fabs(a.origin[i] - b.origin[i]) > eps)
			return false;
	}
	return true;
}

class SpatialTest : public Tree3DTest {
protected:
	void SetUp() override {
		Tree3DTest::SetUp();
		// SetUp runs before every test while the type may still be registered from an earlier one,
		// so it is registered only when absent.
		if (!ObjectTypeDB::type_exists("LogSpatial"))
			ObjectTypeDB::register_type<LogSpatial>();
	}
	std::vector<std::string> log29() { return scene_log_filter("29 "); }
};

TEST_F(SpatialTest, LocalFormsFollowWhicheverWasWrittenLast) {
	Spatial *s = memnew(Spatial);
	const Vector3 r(0.3f, -0.7f, 1.1f);
	s->set_rotation(r);
	Matrix3 expected;
	expected.set_euler(r);
	const Transform t = s->get_transform();
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 3; j++)
			EXPECT_FLOAT_EQ(t.basis[i][j], expected[i][j]);
	// Row 0 is (cos y cos z, -cos y sin z, sin y).
	EXPECT_NEAR(t.basis[0][2], std::sin(r.y), 1e-6);
	EXPECT_NEAR(s->get_scale().x, 1, 1e-6);

	// The rows are neither orthogonal nor of unit length, and the determinant is -3, so no set of
	// angles and scales could rebuild this matrix. Exact equality therefore shows that the written
	// matrix itself is kept.
	Transform exact(Matrix3(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 10)), Vector3(1, 2, 3));
	s->set_transform(exact);
	EXPECT_EQ(s->get_transform(), exact);

	// Scale along the axes, one of them mirrored: lengths come back positive.
	s->set_transform(Transform(Matrix3(Vector3(2, 0, 0), Vector3(0, -3, 0), Vector3(0, 0, 4)), Vector3()));
	EXPECT_EQ(s->get_scale(), Vector3(2, 3, 4));
	s->set_transform(Transform(Matrix3(Vector3(2, 0, 0), Vector3(0, 3, 0), Vector3(0, 0, 4)), Vector3()));
	// The scale has to be divided out before the angles are read; a pure scale of (2, 3, 4) must
	// give exactly zero angles.
	EXPECT_EQ(s->get_rotation(), Vector3());

	// Writing the scale keeps the rotation read from the matrix.
	s->set_rotation(Vector3(0, 0.5f, 0));
	s->set_scale(Vector3(2, 2, 2));
	EXPECT_NEAR(s->get_rotation().y, 0.5f, 1e-6);
	EXPECT_NEAR(s->get_transform().basis.get_scale().x, 2, 1e-5);

	s->set_rotation(Vector3(Math_PI / 2, 0, 0));
	const Vector3 deg = s->_get_rotation_deg();
	// Expects the product of the same float factors instead of a literal 90, so rounding in the
	// conversion does not count as an error.
	EXPECT_FLOAT_EQ(deg.x, (float)(Math_PI / 2) * 57.2957763671875f);
	s->_set_rotation_deg(Vector3(0, 90, 0));
	EXPECT_FLOAT_EQ(s->get_rotation().y, 90 * 0.01745329424738884f);
	memdelete(s);
}

TEST_F(SpatialTest, ChangesAreCoalescedAndDeliveredParentFirst) {
	// P with children A (with A1) and B, and a top-level T with child T1.
	LogSpatial *p = add<LogSpatial>(root(), "P");
	LogSpatial *a = add<LogSpatial>(p, "A");
	LogSpatial *a1 = add<LogSpatial>(a, "A1");
	LogSpatial *b = add<LogSpatial>(p, "B");
	LogSpatial *t = add<LogSpatial>(p, "T");
	add<LogSpatial>(t, "T1");
	t->set_as_toplevel(true);
	flush();
	// Drops whatever building the tree has logged, leaving only the moves below.
	scene_log().clear();

	for (int i = 0; i < 10; i++)
		p->translate(Vector3(1, 0, 0));
	flush();
	// Ten moves give one entry per node. T and T1 are absent because a top-level node does not
	// follow P, so nothing below it changes either.
	EXPECT_EQ(log29(), (std::vector<std::string>{ "29 P", "29 B", "29 A", "29 A1" }));
	EXPECT_EQ(a1->get_global_transform().origin, Vector3(10, 0, 0));
	EXPECT_EQ(t->get_global_transform().origin, Vector3());

	// Nodes queued by a later change come first; one already queued keeps
	// its place.
	scene_log().clear();
	b->translate(Vector3(0, 1, 0));
	a->translate(Vector3(0, 1, 0));
	b->translate(Vector3(0, 1, 0));
	flush();
	// B is queued first, then A with its subtree goes in front of it. The second move of B finds
	// it already queued and does not bring it forward.
	EXPECT_EQ(log29(), (std::vector<std::string>{ "29 A", "29 A1", "29 B" }));

	// The ignored node is not queued; its subtree still is, and its global
	// transform is still right.
	scene_log().clear();
	a->set_ignore_transform_notification(true);
	p->translate(Vector3(0, 0, 1));
	flush();
	EXPECT_EQ(log29(), (std::vector<std::string>{ "29 P", "29 B", "29 A1" }));
	// Each part comes from a different move: x 10 from the ten steps of P, y 1 from A itself, z 1
	// from the last step of P. B moved twice on y, so it has 2 there.
	EXPECT_EQ(a->get_global_transform().origin, Vector3(10, 1, 1));
	EXPECT_EQ(b->get_global_transform().origin, Vector3(10, 2, 1));
}

TEST_F(SpatialTest, ANodeChangedDuringAFlushWaitsForTheNextOne) {
	LogSpatial *a = add<LogSpatial>(root(), "A");
	LogSpatial *b = add<LogSpatial>(root(), "B");
	flush();
	scene_log().clear();
	// A moves itself and B from its own notification: B, still waiting, is
	// told in the same flush; A is queued again for the next one.
	int moves = 1;
	a->on_notification = [&](int p_what) {
		// The && only counts down on a transform notification, so others do not use up the single
		// move. Without the counter A would queue itself again at each flush.
		if (p_what == Spatial::NOTIFICATION_TRANSFORM_CHANGED && moves-- > 0) {
			a->translate(Vector3(1, 0, 0));
			b->translate(Vector3(1, 0, 0));
		}
	};
	// B must be moved before A: the later change is delivered first, so B is still waiting when
	// A's hook runs. In the other order B would already have been told and would be queued again.
	b->translate(Vector3(1, 0, 0));
	a->translate(Vector3(1, 0, 0));
	flush();
	EXPECT_EQ(log29(), (std::vector<std::string>{ "29 A", "29 B" }));
	scene_log().clear();
	flush();
	EXPECT_EQ(log29(), (std::vector<std::string>{ "29 A" }));
	// The hook holds references to locals of this test, while the node outlives them in the tree.
	// It is cleared so that no later notification can call it.
	a->on_notification = nullptr;
}

TEST_F(SpatialTest, LocalNotificationAndErrorsOutsideTheTree) {
	LogSpatial *s = memnew(LogSpatial);
	s->set_name("S");
	s->set_notify_local_transform(true);
	s->set_translation(Vector3(1, 2, 3));
	s->look_at_from_pos(Vector3(), Vector3(0, 0, -1), Vector3(0, 1, 0));
	// One entry for each write, sent at once without a flush. look_at_from_pos changes both origin
	// and basis but still counts as one write.
	EXPECT_EQ(scene_log(), (std::vector<std::string>{ "44 S", "44 S" }));

	ErrorCapture errors;
	EXPECT_EQ(s->get_global_transform(), Transform());
	EXPECT_TRUE(s->get_world().is_null());
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{
	                                     "Condition ' !is_inside_tree() ' is true. returned: Transform()",
	                                     "Condition ' !is_inside_world() ' is true. returned: Ref<World>()",
	                             }));
	memdelete(s);
}

TEST_F(SpatialTest, TopLevelKeepsTheGlobalTransform) {
	Spatial *p = add<Spatial>(root(), "P", Vector3(5, 0, 0));
	p->set_scale(Vector3(2, 2, 2));
	Spatial *c = add<Spatial>(p, "C", Vector3(1, 1, 1));
	const Transform g = c->get_global_transform();
	// P has scale 2 and sits at x 5, so C's local (1, 1, 1) is (7, 2, 2) globally. From here on
	// that global value is stored as C's local transform.
	c->set_as_toplevel(true);
	EXPECT_TRUE(near_transform(c->get_global_transform(), g, 1e-6f));
	EXPECT_EQ(c->get_transform(), c->get_global_transform());
	p->translate(Vector3(0, 3, 0));
	EXPECT_TRUE(near_transform(c->get_global_transform(), g, 1e-6f));
	// Back under P, which has moved meanwhile, the local transform must be worked out anew against
	// P's present position for the global one to stay put.
	c->set_as_toplevel(false);
	EXPECT_TRUE(near_transform(c->get_global_transform(), g, 1e-5f));
	p->translate(Vector3(0, 1, 0));
	// translate() works along the node's own scaled axes: one unit on a node of scale 2 moves it,
	// and C with it, by 2.
	EXPECT_TRUE(near_transform(c->get_global_transform(), Transform(g.basis, g.origin + Vector3(0, 2, 0)), 1e-5f));

	// Requested outside the tree, applied on entering: G x local.
	Spatial *d = memnew(Spatial);
	d->set_translation(Vector3(1, 0, 0));
	d->set_as_toplevel(true);
	EXPECT_EQ(d->get_transform().origin, Vector3(1, 0, 0));
	p->add_child(d);
	EXPECT_TRUE(near_transform(d->get_transform(), p->get_global_transform() * Transform(Matrix3(), Vector3(1, 0, 0)), 1e-6f));

	// With the editor hint the option is only recorded.
	tree->set_editor_hint(true);
	Spatial *e = memnew(Spatial);
	e->set_as_toplevel(true);
	p->add_child(e);
	EXPECT_TRUE(near_transform(e->get_global_transform(), p->get_global_transform(), 1e-6f));
	tree->set_editor_hint(false);
}

TEST_F(SpatialTest, PlainNodesBreakTheChain) {
	LogSpatial *p = add<LogSpatial>(root(), "P", Vector3(4, 0, 0));
	Node *plain = memnew(Node);
	p->add_child(plain);
	LogSpatial *c = add<LogSpatial>(plain, "C", Vector3(1, 0, 0));
	flush();
	scene_log().clear();
	p->translate(Vector3(1, 0, 0));
	flush();
	EXPECT_EQ(log29(), (std::vector<std::string>{ "29 P" }));
	// The plain Node ends the chain of Spatials, so C's global transform is its local one, and P's
	// x of 5 is not added.
	EXPECT_EQ(c->get_global_transform().origin, Vector3(1, 0, 0));
	EXPECT_EQ(c->get_parent_spatial(), nullptr);

	// Asked for an ancestor across the break: the product of the locals
	// below it, with the report.
	LogSpatial *d = add<LogSpatial>(c, "D", Vector3(0, 2, 0));
	ErrorCapture errors;
	EXPECT_EQ(c->get_relative_transform(p), Transform());
	// The step at C fails and yields the identity, so C's own x of 1 is missing too: the result is
	// (0, 2, 0), not (1, 2, 0).
	EXPECT_EQ(d->get_relative_transform(p).origin, Vector3(0, 2, 0));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !data.parent ' is true. returned: Transform()", "Condition ' !data.parent ' is true. returned: Transform()" }));
}

TEST_F(SpatialTest, RelativeTransforms) {
	Spatial *g = add<Spatial>(root(), "G", Vector3(1, 0, 0));
	Spatial *p = add<Spatial>(g, "P", Vector3(0, 2, 0));
	p->rotate_y(0.5f);
	Spatial *c = add<Spatial>(p, "C", Vector3(0, 0, 3));
	EXPECT_EQ(c->get_relative_transform(c), Transform());
	EXPECT_EQ(c->get_relative_transform(p), c->get_transform());
	// P is rotated, so the order of the factors matters. G's own offset must not appear, since the
	// result is expressed in G's space.
	EXPECT_EQ(c->get_relative_transform(g), p->get_transform() * c->get_transform());
}

TEST_F(SpatialTest, VisibilityIsInheritedAndToldOnlyOnChange) {
	LogSpatial *p = add<LogSpatial>(root(), "P");
	LogSpatial *c = add<LogSpatial>(p, "C");
	LogSpatial *h = add<LogSpatial>(p, "H");
	h->hide();
	scene_log().clear();

	p->hide();
	// H is missing because it was hidden already: its effective visibility does not change when P
	// is hidden.
	EXPECT_EQ(scene_log_filter("43"), (std::vector<std::string>{ "43 P", "43 C" }));
	EXPECT_FALSE(c->is_visible());
	// is_visible() takes the ancestors into account, while is_hidden() reports only the node's own
	// flag, which hiding P leaves alone.
	EXPECT_FALSE(c->is_hidden());

	scene_log().clear();
	c->hide();
	c->show();
	EXPECT_TRUE(scene_log_filter("43").empty());
	p->show();
	EXPECT_EQ(scene_log_filter("43"), (std::vector<std::string>{ "43 P", "43 C" }));

	// Outside the tree hide notifies and show does not.
	LogSpatial *o = memnew(LogSpatial);
	o->set_name("O");
	scene_log().clear();
	o->hide();
	o->show();
	EXPECT_EQ(scene_log_filter("43"), (std::vector<std::string>{ "43 O" }));
	memdelete(o);
}

TEST_F(SpatialTest, WorldIsAnnouncedAroundTheDerivedHandlers) {
	LogSpatial *s = memnew(LogSpatial);
	s->set_name("S");
	root()->add_child(s);
	EXPECT_TRUE(s->is_inside_world());
	EXPECT_EQ(s->get_world(), root()->find_world());
	root()->remove_child(s);
	EXPECT_FALSE(s->is_inside_world());
	EXPECT_EQ(scene_log_filter("4"), (std::vector<std::string>{ "41 S", "42 S" }));
	memdelete(s);
}

TEST_F(SpatialTest, LookAtDegenerateCasesGiveZeroColumns) {
	Spatial *s = add<Spatial>(root(), "S", Vector3(1, 1, 1));
	ErrorCapture errors;
	s->look_at(Vector3(1, 1, 1), Vector3(0, 1, 0));
	// The third column is the direction from target to eye. With both at the same point it has no
	// length, and it must come out as zero, not NaN.
	EXPECT_EQ(s->get_transform().basis.get_axis(2), Vector3());
	s->look_at_from_pos(Vector3(), Vector3(0, 5, 0), Vector3(0, 1, 0));
	// Looking straight along the up vector makes the cross product that gives the side axis
	// vanish.
	EXPECT_EQ(s->get_transform().basis.get_axis(0), Vector3());
	EXPECT_TRUE(errors.texts().empty());

	s->look_at_from_pos(Vector3(), Vector3(0, 0, -5), Vector3(0, 1, 0));
	EXPECT_TRUE(near_transform(s->get_global_transform(), Transform(), 1e-6f));
}

// The model: random trees, local edits and reparenting; after every flush
// each global transform is the product of the locals up its Spatial chain.
TEST_F(SpatialTest, GlobalTransformsMatchTheProductOfLocals) {
	// The fixed seed makes a failing run repeatable with the same build.
	std::mt19937 rng(1234);
	std::uniform_real_distribution<float> u(-1, 1);
	std::vector<Spatial *> nodes;
	for (int i = 0; i < 1000; i++) {
		Spatial *s = memnew(Spatial);
		// The empty() test comes first so that the modulo by nodes.size() never divides by zero.
		// About one node in eight goes directly under the root, the others under a random earlier
		// node.
		Node *parent = nodes.empty() || rng() % 8 == 0 ? (Node *)root() : (Node *)nodes[rng() % nodes.size()];
		parent->add_child(s);
		nodes.push_back(s);
	}
	auto random_transform = [&]() {
		Transform t;
		t.basis.set_euler(Vector3(u(rng) * 3, u(rng) * 3, u(rng) * 3));
		// Factors stay between 0.7 and 1.3, so no basis is flattened or mirrored by them.
		t.basis.scale(Vector3(1 + u(rng) * 0.3f, 1 + u(rng) * 0.3f, 1 + u(rng) * 0.3f));
		t.origin = Vector3(u(rng), u(rng), u(rng));
		return t;
	};
	for (int round = 0; round < 30; round++) {
		for (int k = 0; k < 40; k++) {
			Spatial *s = nodes[rng() % nodes.size()];
			switch (rng() % 5) {
				case 0: s->set_transform(random_transform()); break;
				case 1: s->set_rotation(Vector3(u(rng), u(rng), u(rng))); break;
				case 2: s->set_scale(Vector3(1 + u(rng) * 0.3f, 1, 1)); break;
				case 3: s->translate(Vector3(u(rng), u(rng), u(rng))); break;
				case 4: {
					// Reparent under a node that is not inside s's subtree.
					Spatial *to = nodes[rng() % nodes.size()];
					// Either case would make a node its own ancestor. The break leaves only the
					// switch, so this edit is skipped and the round goes on.
					if (to == s || s->is_a_parent_of(to))
						break;
					// The node must be detached before it gets a new parent. Its local transform
					// stays as it is, so its global one changes with the parent.
					s->get_parent()->remove_child(s);
					to->add_child(s);
				} break;
			}
		}
		// Read some in random order before the flush, the rest after.
		for (int k = 0; k < 50; k++)
			nodes[rng() % nodes.size()]->get_global_transform();
		flush();
		for (Spatial *s : nodes) {
			Transform expected;
			// Each ancestor is multiplied on the left, so the outermost ends up first. The walk
			// stops at the first parent that is not a Spatial, here the root.
			for (Spatial *n = s; n; n = n->get_parent_spatial())
				expected = n->get_transform() * expected;
			ASSERT_TRUE(near_transform(s->get_global_transform(), expected, 1e-5f));
		}
	}
}

TEST_F(SpatialTest, DeepChainsAreWalkedWithoutRecursion) {
	// Deep enough that one stack frame per node could exhaust the stack, yet a float still holds
	// 100000 exactly, so the origins can be compared for equality.
	const int depth = 100000;
	Spatial *top = memnew(Spatial);
	Spatial *n = top;
	for (int i = 0; i < depth; i++) {
		Spatial *c = memnew(Spatial);
		c->set_translation(Vector3(0, 1, 0));
		n->add_child(c);
		n = c;
	}
	root()->add_child(top);
	EXPECT_EQ(n->get_global_transform().origin, Vector3(0, depth, 0));
	top->translate(Vector3(1, 0, 0));
	// Read again before any flush: moving the top must already count for a node 100000 levels
	// below whose global transform has been read once.
	EXPECT_EQ(n->get_global_transform().origin, Vector3(1, depth, 0));
	flush();
	root()->remove_child(top);
	memdelete(top);
}

} // namespace
