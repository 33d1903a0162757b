// Node outside and inside a tree: children and names, owners, tree order,
// paths, duplication and replacement, groups and switches, the refusals that
// keep the tree a tree.

#include "core/os/memory.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/support/scene_test_support.h"

namespace {

// Builds small node hierarchies by hand and checks links, names, owners and reported errors after
// each operation. Nodes come from make() or LogNode, and child lists are compared as comma-joined
// strings from children_of(). Refused calls are counted through an ErrorCapture, whose entries are
// read in call order, and the order of deletion is read back from the shared scene_log(). Freeing
// a node frees its children too, so a test frees the tops of its loose hierarchies and whatever it
// has cut out of them. Tests that need a tree call init() first, hang nodes below its root, and
// end with finish() before memdelete.
class NodeTest : public SceneTest {};

// Returns a node without a parent. The caller must either free it or add it to a parent, which
// then frees it along with itself.
Node *make(const char *p_name) {
	Node *n = memnew(Node);
	n->set_name(p_name);
	return n;
}

std::string name_of(const Node *p_node) {
	return String(p_node->get_name()).utf8().get_data();
}

// Joins the child names in order, e.g. "A,B,C", or gives "" for a childless node. Each call also
// checks that every child's index and parent pointer agree with its place in the list, so
// comparing the string tests both directions of the link.
std::string children_of(const Node *p_node) {
	std::string s;
	for (int i = 0; i < p_node->get_child_count(); i++) {
		s += (i ? "," : "") + name_of(p_node->get_child(i));
		EXPECT_EQ(p_node->get_child(i)->get_index(), i);
		EXPECT_EQ(p_node->get_child(i)->get_parent(), p_node);
	}
	return s;
}

} // namespace

TEST_F(NodeTest, CounterSchemeNamesCollisionsAndGeneratedNames) {
	Node *p = make("P");
	Node *a = make("A");
	Node *a2 = make("A");
	Node *unnamed = memnew(Node);
	Node *at = memnew(Node);
	p->add_child(a);
	p->add_child(a2);
	p->add_child(unnamed);
	// set_name() would strip the "@", so the unchecked setter is needed to get such a name in. No
	// sibling is called "@x", yet add_child() still replaces it with a generated name.
	at->_set_name_nocheck("@x");
	p->add_child(at);

	std::string n2 = name_of(a2), n3 = name_of(unnamed), n4 = name_of(at);
	EXPECT_EQ(name_of(a), "A");
	// rfind() with position 0 can match only at the start, so this is a prefix test. It is an
	// ASSERT because the parsing below skips those five characters.
	ASSERT_EQ(n2.rfind("@Node", 0), 0u) << n2;
	ASSERT_EQ(n3.rfind("@Node", 0), 0u) << n3;
	ASSERT_EQ(n4.rfind("@Node", 0), 0u) << n4;
	// One process-wide counter: consecutive names, never equal.
	int c2 = atoi(n2.c_str() + 5), c3 = atoi(n3.c_str() + 5), c4 = atoi(n4.c_str() + 5);
	// Nodes made by earlier tests may have advanced the counter, so its start has only a lower
	// bound. The steps between the three names are exact, as nothing else is named in between.
	EXPECT_GE(c2, 2);
	EXPECT_EQ(c3, c2 + 1);
	EXPECT_EQ(c4, c3 + 1);
	memdelete(p);
}

// The renaming scheme is a static switch shared by all nodes, so it has to be turned off again
// before other tests rely on the counter names.
TEST_F(NodeTest, HumanReadableSchemeAndValidateChildName) {
	Node::set_human_readable_collision_renaming(true);
	Node *p = make("P");
	for (int i = 0; i < 3; i++) {
		p->add_child(make("A"));
	}
	p->add_child(memnew(Node));
	Node::set_human_readable_collision_renaming(false);
	EXPECT_EQ(children_of(p), "A,A 2,A 3,Node");
	// The switch is already off here, yet the answer is numbered in the readable style: "A", "A 2"
	// and "A 3" are taken, which leaves "A 4". A free name and an empty one come back unchanged.
	EXPECT_EQ(String(p->validate_child_name("A")), "A 4");
	EXPECT_EQ(String(p->validate_child_name("")), "");
	EXPECT_EQ(String(p->validate_child_name("B")), "B");
	memdelete(p);
}

TEST_F(NodeTest, SetNameStripsSeparatorsAndRefusesEmpty) {
	Node *n = make("N");
	n->set_name("a/b:c@d");
	EXPECT_EQ(name_of(n), "abcd");
	ErrorCapture ec;
	// Nothing is left once the separators are stripped, so the name counts as empty: one error,
	// and the old name stays.
	n->set_name(":/@");
	EXPECT_EQ(name_of(n), "abcd");
	EXPECT_EQ(ec.count(), 1u);
	memdelete(n);
}

TEST_F(NodeTest, AddChildRefusalsLeaveEverythingAsItWas) {
	Node *a = make("A");
	Node *b = make("B");
	Node *c = make("C");
	a->add_child(b);
	b->add_child(c);
	// Four bad calls follow, one error each, so index 1 is the self-add and index 2 the child that
	// already has a parent. The checks after them show that no link was half made, above all that
	// A did not get C as parent.
	ErrorCapture ec;
	a->add_child(nullptr);
	a->add_child(a);
	a->add_child(c); // already has a parent
	c->add_child(a); // a is c's ancestor: a cycle
	ASSERT_EQ(ec.count(), 4u);
	EXPECT_EQ(ec.get()[1].error, "Condition ' p_child==this ' is true.");
	EXPECT_EQ(ec.get()[1].detail, "Can't add child A to itself.");
	EXPECT_EQ(ec.get()[2].detail, "Can't add child, already has a parent");
	EXPECT_EQ(a->get_parent(), nullptr);
	EXPECT_EQ(children_of(a), "B");
	EXPECT_EQ(children_of(b), "C");
	EXPECT_EQ(c->get_child_count(), 0);
	memdelete(a);
}

TEST_F(NodeTest, MoveRaiseRemove) {
	Node *p = make("P");
	for (const char *n : { "A", "B", "C", "D" }) {
		p->add_child(make(n));
	}
	ErrorCapture ec;
	// With four children the valid positions are 0 to 3. Position 4 is refused rather than clamped
	// to the end.
	p->move_child(p->get_child(0), 4);
	EXPECT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.get()[0].detail, "Invalid new child position: 4");
	EXPECT_EQ(children_of(p), "A,B,C,D");
	// The target is the index the child has afterwards: A goes from 0 to 3 and the others close
	// up.
	p->move_child(p->get_child(0), 3);
	EXPECT_EQ(children_of(p), "B,C,D,A");
	// raise() makes a node the last of its siblings: B leaves the front of "B,C,D,A", giving
	// "C,D,A,B".
	p->get_child(0)->raise();
	EXPECT_EQ(children_of(p), "C,D,A,B");
	p->raise(); // no parent: nothing
	Node *d = p->get_child(1);
	p->remove_child(d);
	EXPECT_EQ(children_of(p), "C,A,B");
	EXPECT_EQ(d->get_parent(), nullptr);
	EXPECT_EQ(d->get_index(), -1);
	Node *other = make("O");
	other->add_child(make("Q"));
	// Cleared so that index 0 is the failed move and the failed removal below brings the count to
	// 2.
	ec.clear();
	other->move_child(p->get_child(0), 0);
	EXPECT_EQ(ec.get().at(0).detail, "child is not a child of this node.");
	p->remove_child(d); // not a child
	EXPECT_EQ(ec.count(), 2u);
	memdelete(d);
	memdelete(other);
	memdelete(p);
}

TEST_F(NodeTest, OwnersFollowTheCut) {
	Node *a = make("A");
	Node *b = make("B");
	Node *c = make("C");
	Node *d = make("D");
	a->add_child(b);
	b->add_child(c);
	c->add_child(d);
	// The owner must be an ancestor but need not be the direct parent: A is C's parent's parent.
	c->set_owner(a);
	d->set_owner(b);
	ErrorCapture ec;
	// An owner that is no ancestor: refused, and the old owner is gone too.
	Node *stranger = make("S");
	d->set_owner(stranger);
	EXPECT_EQ(d->get_owner(), nullptr);
	EXPECT_EQ(ec.count(), 1u);
	d->set_owner(c);
	// Cutting B off clears the owner crossing the cut (C -> A) and keeps the
	// one inside (D -> C).
	a->remove_child(b);
	EXPECT_EQ(c->get_owner(), nullptr);
	EXPECT_EQ(d->get_owner(), c);
	// Deleting an owner leaves the nodes it owned alive, without owner.
	c->remove_child(d);
	EXPECT_EQ(d->get_owner(), nullptr);
	c->add_child(d);
	d->set_owner(b);
	// C leaves B first, so that freeing B does not free C and D with it. C is then freed on its
	// own and takes D along.
	b->remove_child(c);
	memdelete(b);
	memdelete(c);
	memdelete(stranger);
	memdelete(a);
}

TEST_F(NodeTest, PathsAndLookup) {
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *main = make("Main");
	{
		ErrorCapture errors;
		EXPECT_EQ(main->get_tree(), nullptr); // not yet in the tree
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' !data.tree ' is true. returned: __null" });
	}
	Node *a = make("A");
	Node *b = make("B");
	Node *c = make("C");
	tree->get_root()->add_child(main);
	main->add_child(a);
	main->add_child(c);
	a->add_child(b);

	EXPECT_EQ(String(b->get_path()), "/root/Main/A/B");
	// The path climbs from B to the nearest common ancestor, two steps by way of A to Main, and
	// then descends to C.
	EXPECT_EQ(String(b->get_path_to(c)), "../../C");
	EXPECT_EQ(String(main->get_path_to(b)), "A/B");
	EXPECT_EQ(String(b->get_path_to(main)), "../..");
	EXPECT_EQ(String(b->get_path_to(b)), ".");

	// Absolute paths begin with the root's own name, so "/root/Main/C" resolves from B and
	// "/Main/root" does not. Going up from the root, or asking for a name that is not there, gives
	// null.
	struct Case {
		Node *from;
		const char *path;
		Node *expect;
	} cases[] = {
		{ a, ".", a },
		{ a, "../C", c },
		{ main, "A/B", b },
		{ b, "/root/Main/C", c },
		{ b, "/root", tree->get_root() },
		{ b, "/Main/root", nullptr },
		{ tree->get_root(), "..", nullptr },
		{ a, "X", nullptr },
	};
	for (const Case &k : cases) {
		EXPECT_EQ(k.from->_get_node(NodePath(String(k.path))), k.expect) << k.path;
	}
	ErrorCapture ec;
	EXPECT_EQ(a->get_node(NodePath("X")), nullptr);
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.get()[0].detail, "Node not found: X");

	// find_node: owned only by default; depth first.
	b->set_owner(main);
	a->set_owner(main);
	EXPECT_EQ(main->find_node("B"), b);
	EXPECT_EQ(main->find_node("C"), nullptr); // C has no owner
	EXPECT_EQ(main->find_node("C", true, false), c);
	// The second argument limits the search to direct children when false. B is a grandchild of
	// Main, so it is missed even with the owner check off.
	EXPECT_EQ(main->find_node("B", false, false), nullptr);
	// "?" matches any one-character name. A and B both fit and are owned, and A is met first.
	EXPECT_EQ(main->find_node("?"), a);

	// Outside the tree, absolute paths are refused and relative ones work.
	Node *loose = make("L");
	Node *loose_child = make("K");
	loose->add_child(loose_child);
	ec.clear();
	EXPECT_EQ(loose->_get_node(NodePath("/L")), nullptr);
	EXPECT_EQ(ec.count(), 1u);
	EXPECT_EQ(loose->_get_node(NodePath("K")), loose_child);
	// The two nodes share no ancestor, so there is no relative path and the result is empty.
	EXPECT_EQ(String(loose->get_path_to(main)), "");
	memdelete(loose);

	tree->finish();
	memdelete(tree);
}

TEST_F(NodeTest, TreeOrderComparesDepthFirstPreOrder) {
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *a = make("A");
	Node *b = make("B");
	Node *c = make("C");
	Node *d = make("D");
	tree->get_root()->add_child(a);
	a->add_child(b);
	b->add_child(c);
	a->add_child(d);
	// Pre-order: root, A, B, C, D.
	Node *order[] = { tree->get_root(), a, b, c, d };
	// All 25 pairs are compared, including each node with itself, so the order is shown to be
	// strict: a node is not greater than itself.
	for (int i = 0; i < 5; i++) {
		for (int j = 0; j < 5; j++) {
			EXPECT_EQ(order[i]->is_greater_than(order[j]), i > j) << i << " " << j;
		}
	}
	// Despite the name, any ancestor counts, here a grandparent, but not the node itself.
	EXPECT_TRUE(a->is_a_parent_of(c));
	EXPECT_FALSE(c->is_a_parent_of(a));
	EXPECT_FALSE(a->is_a_parent_of(a));
	EXPECT_EQ(tree->get_root()->get_depth(), 1);
	// Depth counts nodes from the root, which is 1: root, A, B, C gives 4.
	EXPECT_EQ(c->get_depth(), 4);
	tree->finish();
	memdelete(tree);
}

TEST_F(NodeTest, DuplicateCopiesStoredPropertiesAndChildrenNotGroups) {
	LogNode *a = memnew(LogNode("A"));
	LogNode *b = memnew(LogNode("B"));
	a->add_child(b);
	a->value = 7;
	b->value = 9;
	// The group is joined as persistent, and even so the copy must not be in it.
	a->add_to_group("g", true);
	b->set_owner(a);
	Node *dup = a->duplicate();
	ASSERT_NE(dup, nullptr);
	LogNode *da = dup->cast_to<LogNode>();
	ASSERT_NE(da, nullptr);
	EXPECT_EQ(name_of(da), "A");
	EXPECT_EQ(da->value, 7);
	ASSERT_EQ(da->get_child_count(), 1);
	EXPECT_EQ(da->get_child(0)->cast_to<LogNode>()->value, 9);
	// B's owner A is not carried over to the copy: the duplicated child has no owner at all.
	EXPECT_EQ(da->get_child(0)->get_owner(), nullptr);
	EXPECT_FALSE(da->is_in_group("g"));
	memdelete(dup);
	memdelete(a);
}

TEST_F(NodeTest, ReplaceByTakesPlaceChildrenOwnerAndFilename) {
	Node *p = make("P");
	Node *x = make("X");
	Node *y = make("Y");
	Node *k1 = make("K1");
	Node *k2 = make("K2");
	p->add_child(x);
	p->add_child(make("Z"));
	x->add_child(k1);
	x->add_child(k2);
	x->set_owner(p);
	k1->set_owner(p);
	k2->set_owner(x);
	x->set_filename("res://x.scn");

	ErrorCapture ec;
	x->replace_by(nullptr);
	x->replace_by(p); // p has no parent, but it is x's ancestor: a cycle
	EXPECT_EQ(ec.count(), 2u);
	EXPECT_EQ(children_of(p), "X,Z");

	// Y takes X's place among the siblings, not the end of the list. Owners pointing at X move to
	// Y (K2), while those pointing elsewhere stay (K1 keeps P). X ends up without parent or
	// children and has to be freed separately.
	x->replace_by(y);
	EXPECT_EQ(children_of(p), "Y,Z");
	EXPECT_EQ(children_of(y), "K1,K2");
	EXPECT_EQ(y->get_owner(), p);
	EXPECT_EQ(k1->get_owner(), p);
	EXPECT_EQ(k2->get_owner(), y);
	EXPECT_EQ(String(y->get_filename()), "res://x.scn");
	EXPECT_EQ(x->get_parent(), nullptr);
	EXPECT_EQ(x->get_child_count(), 0);
	memdelete(x);
	memdelete(p);
}

TEST_F(NodeTest, RemoveAndSkipMovesOwnedChildrenUp) {
	Node *p = make("P");
	Node *m = make("M");
	Node *owned = make("O");
	Node *free_child = make("F");
	Node *below = make("U");
	p->add_child(m);
	m->add_child(owned);
	m->add_child(free_child);
	owned->add_child(below);
	m->set_owner(p);
	owned->set_owner(p);
	// O has the same owner as M and moves up to P. F has no owner, so it stays below M and is
	// freed with it.
	m->remove_and_skip();
	EXPECT_EQ(children_of(p), "O");
	EXPECT_EQ(owned->get_owner(), p);
	// U was never given an owner; it gets P when its parent O is moved.
	EXPECT_EQ(below->get_owner(), p);
	EXPECT_EQ(children_of(m), "F");
	ErrorCapture ec;
	m->remove_and_skip();
	EXPECT_EQ(ec.count(), 1u);
	memdelete(m);
	memdelete(p);
}

TEST_F(NodeTest, GroupsAndSwitchesOutsideTheTree) {
	Node *n = make("N");
	n->add_to_group("g", true);
	n->add_to_group("g", false); // keeps the first flag
	n->set_process(true);
	n->set_process(true);
	n->set_process_input(true);
	List<Node::GroupInfo> groups;
	n->get_groups(&groups);
	int found = 0;
	for (List<Node::GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
		if (E->get().name == "g") {
			EXPECT_TRUE(E->get().persistent);
			found++;
		}
		// find() returns 0 when the name starts with the text. Processing joins its group at once,
		// even outside a tree, whereas the input group waits until the node enters one.
		EXPECT_NE(E->get().name.find("_vp_input"), 0); // joined only inside a tree
	}
	EXPECT_EQ(found, 1);
	EXPECT_TRUE(n->is_in_group("idle_process"));
	EXPECT_EQ(n->get_process_delta_time(), 0.0f);
	// The four calls from here to can_process() are refused outside a tree or for their arguments,
	// and four errors are expected in all.
	ErrorCapture ec;
	n->add_to_group(StringName());
	n->remove_from_group("missing");
	n->queue_delete(); // outside a tree
	EXPECT_FALSE(n->can_process());
	ASSERT_EQ(ec.count(), 4u);
	EXPECT_EQ(ec.get()[0].error, "Condition ' !p_identifier.operator String().length() ' is true.");
	// A script can send the tree notifications by hand; outside a tree they
	// must find nothing to join rather than a null tree.
	n->notification(Node::NOTIFICATION_ENTER_TREE);
	n->notification(Node::NOTIFICATION_EXIT_TREE);
	EXPECT_FALSE(n->is_inside_tree());
	memdelete(n);
}

TEST_F(NodeTest, MakeBindsStopsAtFirstNil) {
	// The first Nil ends the list, so the 3 after it is dropped and only the 1 remains. A Nil can
	// therefore not be passed on as a bind in the middle.
	Vector<Variant> v = Node::make_binds(1, Variant(), 3);
	ASSERT_EQ(v.size(), 1);
	EXPECT_EQ((int)v[0], 1);
	EXPECT_EQ(Node::make_binds().size(), 0);
}

TEST_F(NodeTest, DeletingDeletesChildrenFirstToLastDepthFirst) {
	LogNode *a = memnew(LogNode("A"));
	LogNode *b = memnew(LogNode("B"));
	LogNode *c = memnew(LogNode("C"));
	LogNode *d = memnew(LogNode("D"));
	a->add_child(b);
	b->add_child(c);
	a->add_child(d);
	scene_log().clear();
	memdelete(a);
	// A node logs before its children, and a child's whole subtree comes before the next sibling:
	// C, below B, precedes D.
	EXPECT_EQ(scene_log_filter("predelete"), (std::vector<std::string>{ "predelete A", "predelete B", "predelete C", "predelete D" }));
}

TEST_F(NodeTest, DeepChainsDoNotOverflowTheStack) {
	// Deep enough to overflow a recursion of one frame per level under the
	// sanitizers' larger frames.
	const int depth = 100000;
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *top = make("T");
	Node *n = top;
	for (int i = 0; i < depth; i++) {
		Node *c = memnew(Node);
		n->add_child(c);
		n = c;
	}
	// The chain is built loose and attached in one go, so entering the tree has to walk all 100001
	// nodes at once. Notifying, removing and freeing below walk the same chain.
	tree->get_root()->add_child(top);
	// The two extra are the root and T. The last node's depth is the same sum, since the root has
	// depth 1.
	EXPECT_EQ(tree->get_node_count(), depth + 2);
	EXPECT_EQ(n->get_depth(), depth + 2);
	EXPECT_TRUE(n->is_greater_than(top));
	tree->get_root()->propagate_notification(12345);
	tree->get_root()->remove_child(top);
	EXPECT_EQ(tree->get_node_count(), 1);
	memdelete(top);
	tree->finish();
	memdelete(tree);
}

// Freeing a node detaches and frees its children first to last, each after
// its own detach callbacks, also when those callbacks free, remove or add
// siblings. A child being detached still sees its parent.
TEST_F(NodeTest, FreeingDetachesAndFreesChildrenFirstToLast) {
	enum Action { NONE, FREE_D, REMOVE_D, ADD_F, READD_D };
	struct Case {
		const char *what;
		Action action; // run by B's detach callback
		std::vector<std::string> log;
	};
	// With no interference each child logs its detaching and then its deletion before the next
	// child is touched.
	const std::vector<std::string> plain = { "unparented A", "predelete A", "unparented B", "predelete B", "unparented C", "predelete C", "unparented D", "predelete D", "unparented E", "predelete E" };
	// B's callback runs after "unparented B" is logged and before "predelete B", so its effects
	// appear between the two. A direct memdelete of D logs "predelete D" before "unparented D",
	// the reverse of being freed through the parent. Added or re-added children go to the end, so
	// F, or D when moved, is freed after E.
	const Case cases[] = {
		{ "plain", NONE, plain },
		{ "B frees D", FREE_D, { "unparented A", "predelete A", "unparented B", "predelete D", "unparented D", "predelete B", "unparented C", "predelete C", "unparented E", "predelete E" } },
		{ "B removes D", REMOVE_D, { "unparented A", "predelete A", "unparented B", "unparented D", "predelete B", "unparented C", "predelete C", "unparented E", "predelete E" } },
		{ "B adds F", ADD_F, { "unparented A", "predelete A", "unparented B", "parented F", "predelete B", "unparented C", "predelete C", "unparented D", "predelete D", "unparented E", "predelete E", "unparented F", "predelete F" } },
		{ "B moves D last", READD_D, { "unparented A", "predelete A", "unparented B", "unparented D", "parented D", "predelete B", "unparented C", "predelete C", "unparented E", "predelete E", "unparented D", "predelete D" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Node *p = make("P");
		std::vector<LogNode *> kids;
		for (const char *name : { "A", "B", "C", "D", "E" }) {
			kids.push_back(memnew(LogNode(name)));
			p->add_child(kids.back());
		}
		LogNode *d = kids[3];
		bool saw_parent = true;
		for (LogNode *k : kids) {
			// The hooks run inside memdelete(p), within this pass of the loop, so the captured
			// references are still alive.
			k->on_notification = [&, p](LogNode *n, int what) {
				if (what != Node::NOTIFICATION_UNPARENTED) {
					return;
				}
				// Accumulates over all hooked children, so a single one that has already lost its
				// parent turns the result false.
				saw_parent = saw_parent && n->get_parent() == p;
				// Removing or freeing D in B's callback calls D's own hook while B's is still
				// running. This test stops D there, so the action is not run again.
				if (name_of(n) != "B") {
					return;
				}
				if (c.action == FREE_D) {
					memdelete(d);
				} else if (c.action == REMOVE_D || c.action == READD_D) {
					p->remove_child(d);
					if (c.action == READD_D) {
						p->add_child(d);
					}
				} else if (c.action == ADD_F) {
					p->add_child(memnew(LogNode("F")));
				}
			};
		}
		// Drops the "parented" entries from building the children, so that those left come from
		// B's callback.
		scene_log().clear();
		memdelete(p);
		EXPECT_TRUE(saw_parent);
		std::vector<std::string> got;
		for (const std::string &e : scene_log()) {
			// Each prefix is matched at the start of the entry, so "parented" does not also match
			// "unparented".
			if (e.rfind("unparented", 0) == 0 || e.rfind("predelete", 0) == 0 || e.rfind("parented", 0) == 0) {
				got.push_back(e);
			}
		}
		EXPECT_EQ(got, c.log);
		if (c.action == REMOVE_D) {
			EXPECT_EQ(d->get_parent(), nullptr);
			// The hook holds a pointer to P, which is gone by now, so it is dropped before D's
			// deletion sends more notifications.
			d->on_notification = nullptr;
			memdelete(d); // removed, so not freed with its parent
		}
	}
}

