// Packing a node tree and instancing it back: what is stored (owned nodes,
// stored properties, persistent groups and connections, only the changes of a
// sub-scene instance), that names and values are shared, that instancing
// rebuilds an equal tree, and that every bad record fails the whole call with
// nothing left behind (the sanitizer's leak check sees every node).

#include "scene/resources/packed_scene.h"

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/main/node.h"
#include "tests/support/bin_test_resource.h"
#include "tests/support/object_test_support.h"
#include "tests/support/temp_dir.h"

#include <string>

namespace {

// A node with one property of each storage rule that packing knows.
class PackTestNode : public Node {
	OV_CLASS(PackTestNode, Node);

public:
	int count = 0;   // skipped when zero
	float ratio = 1; // skipped when one
	String label;
	int transient = 0; // never stored for a sub-scene instance

	void set_count(int p_v) { count = p_v; }
	int get_count() const { return count; }
	void set_ratio(float p_v) { ratio = p_v; }
	float get_ratio() const { return ratio; }
	void set_label(const String &p_v) { label = p_v; }
	String get_label() const { return label; }
	void set_transient(int p_v) { transient = p_v; }
	int get_transient() const { return transient; }
	// Takes two arguments while poked carries none, so a connection to it has to bind both values.
	void ping(const Variant &, const Variant &) {}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_count", "v"), &PackTestNode::set_count);
		ObjectTypeDB::bind_method(_MD("get_count"), &PackTestNode::get_count);
		ObjectTypeDB::bind_method(_MD("set_ratio", "v"), &PackTestNode::set_ratio);
		ObjectTypeDB::bind_method(_MD("get_ratio"), &PackTestNode::get_ratio);
		ObjectTypeDB::bind_method(_MD("set_label", "v"), &PackTestNode::set_label);
		ObjectTypeDB::bind_method(_MD("get_label"), &PackTestNode::get_label);
		ObjectTypeDB::bind_method(_MD("set_transient", "v"), &PackTestNode::set_transient);
		ObjectTypeDB::bind_method(_MD("get_transient"), &PackTestNode::get_transient);
		ObjectTypeDB::bind_method(_MD("ping", "a", "b"), &PackTestNode::ping);
		// The order of the add_property calls is the order in which packing stores the values, and
		// the tests index by it: count, ratio, label, transient.
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "count", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_count", "get_count");
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "ratio", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE), "set_ratio", "get_ratio");
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "label"), "set_label", "get_label");
		// Neither skip flag is set here, so a plain node stores transient even at zero.
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "transient", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NO_INSTANCE_STATE), "set_transient", "get_transient");
		ObjectTypeDB::add_signal(get_type_static(), MethodInfo("poked"));
	}
};

// A class known by name but without a creation function.
class PackAbstractNode : public Node {
	OV_CLASS(PackAbstractNode, Node);
};

// Names the child, hangs it under the parent and then sets the owner, which by that time is an
// ancestor of the child. A null owner leaves the node unowned, and packing then leaves it out. The
// pointer passed in comes back as a plain Node, so callers cast it to the class they have just
// created.
Node *add(Node *p_parent, Node *p_child, const char *p_name, Node *p_owner) {
	p_child->set_name(p_name);
	p_parent->add_child(p_child);
	if (p_owner) {
		p_child->set_owner(p_owner);
	}
	return p_child;
}

// The stored state of a tree, one line per node in pre-order: path, class,
// owner, stored properties, persistent groups and persistent connections.
void dump(Node *p_root, Node *p_node, std::string &r_out) {
	String line = String(p_root->get_path_to(p_node)) + " " + p_node->get_type();
	line += " owner=" + (p_node->get_owner() ? String(p_root->get_path_to(p_node->get_owner())) : String("-"));
	List<PropertyInfo> plist;
	p_node->get_property_list(&plist);
	for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		// Only the storage flag is tested, not the skip flags: a count of 0 or a ratio of 1 that
		// packing leaves out still gets printed, which shows whether instancing ended up with the
		// default.
		if (E->get().usage & PROPERTY_USAGE_STORAGE) {
			line += " " + E->get().name + "=" + String(p_node->get(E->get().name));
		}
	}
	List<Node::GroupInfo> groups;
	p_node->get_groups(&groups);
	for (const List<Node::GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
		if (E->get().persistent) {
			line += " group:" + String(E->get().name);
		}
	}
	List<MethodInfo> signals;
	p_node->get_signal_list(&signals);
	for (const List<MethodInfo>::Element *S = signals.front(); S; S = S->next()) {
		List<Object::Connection> conns;
		p_node->get_signal_connection_list(S->get().name, &conns);
		for (const List<Object::Connection>::Element *C = conns.front(); C; C = C->next()) {
			// Connections without the persist flag are not packed, so printing them would make a
			// copy differ from its source. The other flags are not printed at all; a test that
			// cares about them has to compare the conns tables.
			if (C->get().flags & Object::CONNECT_PERSIST) {
				line += " " + String(C->get().signal) + "->" + String(p_root->get_path_to(C->get().target->cast_to<Node>())) + "." + String(C->get().method) + "(" + String(Variant(C->get().binds)) + ")";
			}
		}
	}
	r_out += line.utf8().get_data();
	r_out += "\n";
	for (int i = 0; i < p_node->get_child_count(); i++) {
		dump(p_root, p_node->get_child(i), r_out);
	}
}

std::string dump(Node *p_root) {
	std::string out;
	dump(p_root, p_root, out);
	return out;
}

std::vector<int> ints(const Variant &p_array) {
	const DVector<int> a = p_array;
	std::vector<int> out;
	for (int i = 0; i < a.size(); i++) {
		out.push_back(a[i]);
	}
	return out;
}

class PackedSceneTest : public ObjectTest {
protected:
	// The base fixture comes up first and goes down last. Instancing creates nodes from the class
	// names in the scene, so a class that a test expects to get back has to be registered here.
	void SetUp() override {
		ObjectTest::SetUp();
		BinTestResource::setup(true);
		ObjectTypeDB::register_type<Node>();
		ObjectTypeDB::register_type<PackedScene>();
		ObjectTypeDB::register_type<PackTestNode>();
		ObjectTypeDB::register_virtual_type<PackAbstractNode>();
	}
	void TearDown() override {
		BinTestResource::teardown();
		ObjectTest::TearDown();
	}

	static Ref<PackedScene> pack(Node *p_root) {
		Ref<PackedScene> s = memnew(PackedScene);
		// EXPECT rather than ASSERT, because the ASSERT macros return without a value and so
		// cannot be used in a function that returns one.
		EXPECT_EQ(s->pack(p_root), OK);
		return s;
	}
};

TEST_F(PackedSceneTest, ALoneRootPacksIntoOneRecordNameBeforeClass) {
	Node *root = memnew(Node);
	root->set_name("Solo");
	Ref<PackedScene> s = pack(root);
	ASSERT_EQ(s->get_nodes().size(), 1);
	const PackedScene::NodeData &n = s->get_nodes()[0];
	EXPECT_EQ(n.parent, -1);
	EXPECT_EQ(n.owner, -1);
	EXPECT_EQ(n.instance, -1);
	EXPECT_EQ(n.properties.size(), 0);
	EXPECT_EQ(n.groups.size(), 0);
	ASSERT_EQ(s->get_names().size(), 2);
	// The names table grows in the order packing looks names up: the node's name takes index 0 and
	// its class index 1. Swapping the two lookups would renumber the tables.
	EXPECT_EQ(String(s->get_names()[0]), "Solo");
	EXPECT_EQ(String(s->get_names()[1]), "Node");
	EXPECT_EQ(s->get_variants().size(), 0);
	memdelete(root);

	ErrorCapture errors;
	EXPECT_EQ(s->pack(nullptr), ERR_INVALID_PARAMETER);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Parameter ' p_scene ' is null." });
	// The null root is refused before the tables are cleared: the record of Solo is still there.
	EXPECT_EQ(s->get_nodes().size(), 1);
}

// Expected numbering: Root is record 0 and A is record 1. Stray has no owner, so it is left out
// together with what is below it, which takes Deep along even though Root owns it.
TEST_F(PackedSceneTest, StoresOwnedNodesStoredPropertiesPersistentGroupsAndConnections) {
	PackTestNode *root = memnew(PackTestNode);
	root->set_name("Root");
	root->set_label("shared");
	root->add_to_group("keep", true);
	root->add_to_group("drop", false);
	PackTestNode *a = (PackTestNode *)add(root, memnew(PackTestNode), "A", root);
	a->set_count(1);
	a->set_ratio(1.0f);
	a->set_label("shared");
	a->add_to_group("A", true); // a group named like a node: one names entry
	Node *stray = add(root, memnew(Node), "Stray", nullptr);
	Node *deep = add(stray, memnew(Node), "Deep", root); // owned, but below a stray
	a->connect("poked", root, "ping", varray(1, 1.0), Object::CONNECT_PERSIST);
	a->connect("poked", root, "set_label", Vector<Variant>(), 0); // not persistent
	// Deep gets no record, so this persistent connection has no target index to store. Packing
	// drops it with the one warning checked below, while the non-persistent connection above is
	// left out without a report.
	a->connect("poked", deep, "queue_free", Vector<Variant>(), Object::CONNECT_PERSIST);

	ErrorCapture errors;
	Ref<PackedScene> s = pack(root);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Connection to node outside scene??");
	EXPECT_EQ(errors.get()[0].type, HANDLER_TYPE_WARNING);

	ASSERT_EQ(s->get_nodes().size(), 2);
	const PackedScene::NodeData &r = s->get_nodes()[0];
	const PackedScene::NodeData &n = s->get_nodes()[1];
	EXPECT_EQ(n.parent, 0);
	EXPECT_EQ(n.owner, 0);
	// count 1 is stored, ratio 1.0 skipped as one; label shares its value
	// with the root's.
	std::vector<std::string> stored;
	for (int i = 0; i < n.properties.size(); i++) {
		stored.push_back(String(s->get_names()[n.properties[i].name]).utf8().get_data());
	}
	EXPECT_EQ(stored, (std::vector<std::string>{ "count", "label", "transient" }));
	// Root has count 0 and ratio 1, both skipped, so label is its first stored property; in A
	// count comes before it, so there it is at 1. Equal value indices mean that both records point
	// at one entry of the values table.
	EXPECT_EQ(n.properties[1].value, r.properties[0].value);
	ASSERT_EQ(r.groups.size(), 1);
	EXPECT_EQ(String(s->get_names()[r.groups[0]]), "keep");
	ASSERT_EQ(n.groups.size(), 1);
	EXPECT_EQ(n.groups[0], n.name);

	ASSERT_EQ(s->get_connections().size(), 1);
	const PackedScene::ConnectionData &c = s->get_connections()[0];
	EXPECT_EQ(c.from, 1);
	EXPECT_EQ(c.to, 0);
	EXPECT_EQ(c.flags, int(Object::CONNECT_PERSIST));
	EXPECT_LT(c.method, c.signal); // the method is named first
	ASSERT_EQ(c.binds.size(), 2);
	EXPECT_NE(c.binds[0], c.binds[1]); // 1 and 1.0 are two values
	EXPECT_EQ(s->get_variants()[c.binds[1]].get_type(), Variant::REAL);

	// Packing again into the same scene gives the same tables.
	const Dictionary first = s->_get_bundled_scene();
	EXPECT_EQ(s->pack(root), OK);
	EXPECT_EQ(ints(s->_get_bundled_scene()["nodes"]), ints(first["nodes"]));
	EXPECT_EQ(ints(s->_get_bundled_scene()["conns"]), ints(first["conns"]));
	memdelete(root);
}

TEST_F(PackedSceneTest, InstanceRebuildsTheTreeAndPacksBackToEqualTables) {
	PackTestNode *root = memnew(PackTestNode);
	root->set_name("Root");
	root->set_count(3);
	root->add_to_group("g", true);
	PackTestNode *a = (PackTestNode *)add(root, memnew(PackTestNode), "A", root);
	a->set_label("hello");
	Node *b = add(a, memnew(Node), "B", root);
	add(b, memnew(PackTestNode), "B", root); // a repeated name, kept as is
	a->connect("poked", root, "ping", varray("x", 2), Object::CONNECT_PERSIST);
	a->connect("poked", b, "queue_free", Vector<Variant>(), Object::CONNECT_PERSIST | Object::CONNECT_DEFERRED);
	Ref<PackedScene> s = pack(root);

	Node *copy = s->instance();
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(dump(copy), dump(root) + "");
	// The scene was never saved, so it has no path to hand on as the root's filename; compare the
	// sub-scene test, where the root does get one.
	EXPECT_EQ(copy->get_filename(), "");

	const Ref<PackedScene> again = pack(copy);
	EXPECT_EQ(ints(again->_get_bundled_scene()["nodes"]), ints(s->_get_bundled_scene()["nodes"]));
	EXPECT_EQ(ints(again->_get_bundled_scene()["conns"]), ints(s->_get_bundled_scene()["conns"]));
	memdelete(copy);
	memdelete(root);
}

// A bundle over the names {Root, Node, Child, NoSuchClass, PackAbstractNode,
// ping, poked} and the given values.
Dictionary bundle(int p_node_count, std::initializer_list<int> p_nodes, int p_conn_count = 0, std::initializer_list<int> p_conns = {}, const Array &p_values = Array()) {
	Dictionary d;
	DVector<String> names;
	for (const char *n : { "Root", "Node", "Child", "NoSuchClass", "PackAbstractNode", "ping", "poked" }) {
		names.push_back(n);
	}
	d["names"] = names;
	d["variants"] = p_values;
	d["node_count"] = p_node_count;
	DVector<int> nodes;
	// A node record is parent, owner, class, name, sub-scene value, a property count with that
	// many name and value pairs, and a group count with that many names. With no properties or
	// groups it takes 7 integers: -1, -1, 1, 0, -1, 0, 0 is a root of class Node called Root.
	for (int v : p_nodes) {
		nodes.push_back(v);
	}
	d["nodes"] = nodes;
	d["conn_count"] = p_conn_count;
	DVector<int> conns;
	// A connection record is source node, target node, signal, method, flags and a bind count
	// followed by that many value indices.
	for (int v : p_conns) {
		conns.push_back(v);
	}
	d["conns"] = conns;
	return d;
}

// The indices in these cases fit their tables, so the reader lets them through and instancing has
// to catch them. In the first, record 1 names itself as parent: 1 is below the node count of 2 but
// not below its own position. In the owner case, record 1 names record 2, which is built later. A
// root has no record before it, so even owner 0 is refused.
TEST_F(PackedSceneTest, BadRecordsFailTheWholeCallAndFreeWhatWasBuilt) {
	Array not_a_scene;
	not_a_scene.push_back(7);
	struct Case {
		const char *what;
		Dictionary bundle;
		const char *error; // the last report
	};
	const Case cases[] = {
		{ "parent not below the record", bundle(2, { -1, -1, 1, 0, -1, 0, 0, 1, 0, 1, 2, -1, 0, 0 }), "Index n.parent out of size (i)." },
		{ "root with an owner", bundle(1, { -1, 0, 1, 0, -1, 0, 0 }), "Index n.owner out of size (i)." },
		{ "owner not below the record", bundle(3, { -1, -1, 1, 0, -1, 0, 0, 0, 2, 1, 2, -1, 0, 0, 0, 0, 1, 2, -1, 0, 0 }), "Index n.owner out of size (i)." },
		{ "parent whose class made no node", bundle(3, { -1, -1, 1, 0, -1, 0, 0, 0, 0, 3, 2, -1, 0, 0, 1, 0, 1, 2, -1, 0, 0 }), "Condition ' !ret_nodes[n.parent] ' is true. returned: __null" },
		{ "sub-scene value that is no scene", bundle(2, { -1, -1, 1, 0, -1, 0, 0, 0, 0, 1, 2, 0, 0, 0 }, 0, {}, not_a_scene), "Condition ' !sdata.is_valid() ' is true. returned: __null" },
		{ "root whose class made no node", bundle(1, { -1, -1, 3, 0, -1, 0, 0 }), "Condition ' !ret_nodes[0] ' is true. returned: __null" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Ref<PackedScene> s = memnew(PackedScene);
		s->_set_bundled_scene(c.bundle);
		// Shows that the reader took the bundle, so the failure below comes from instancing and
		// not from an empty scene.
		ASSERT_TRUE(s->can_instance());
		ErrorCapture errors;
		EXPECT_EQ(s->instance(), nullptr);
		ASSERT_GE(errors.count(), 1u);
		// Creating an unknown class may report on its own first, so only the last report is
		// compared.
		EXPECT_EQ(errors.get().back().error, c.error);
		EXPECT_EQ(errors.get().back().function, "instance");
	}

	Ref<PackedScene> empty = memnew(PackedScene);
	ErrorCapture errors;
	EXPECT_FALSE(empty->can_instance());
	EXPECT_EQ(empty->instance(), nullptr);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' nc==0 ' is true. returned: __null" });
}

// In a, record 1 has sub-scene value 0, which is b, and record 1 of b leads back to a. The cycle
// has to be noticed in an inner call, and that failure has to travel out until the outermost call
// returns null.
TEST_F(PackedSceneTest, SubSceneCyclesFailInsteadOfRecursing) {
	Ref<PackedScene> a = memnew(PackedScene);
	Ref<PackedScene> b = memnew(PackedScene);
	Array holds_b, holds_a;
	holds_b.push_back(b);
	holds_a.push_back(a);
	// Root, then a child instancing the other scene.
	a->_set_bundled_scene(bundle(2, { -1, -1, 1, 0, -1, 0, 0, 0, 0, 1, 2, 0, 0, 0 }, 0, {}, holds_b));
	b->_set_bundled_scene(bundle(2, { -1, -1, 1, 0, -1, 0, 0, 0, 0, 1, 2, 0, 0, 0 }, 0, {}, holds_a));
	{
		ErrorCapture errors;
		EXPECT_EQ(a->instance(), nullptr);
		EXPECT_GE(errors.count(), 1u);
	}
	// A scene holding itself.
	Ref<PackedScene> self = memnew(PackedScene);
	Array holds_self;
	holds_self.push_back(self);
	self->_set_bundled_scene(bundle(2, { -1, -1, 1, 0, -1, 0, 0, 0, 0, 1, 2, 0, 0, 0 }, 0, {}, holds_self));
	{
		ErrorCapture errors;
		EXPECT_EQ(self->instance(), nullptr);
		EXPECT_GE(errors.count(), 1u);
	}
	// The scenes hold each other: break the rings so they can go.
	a->clear();
	b->clear();
	self->clear();
}

// The connection 1, 0, 6, 5, 0, 0 runs from the empty slot to the root, with poked as signal and
// ping as method. An empty slot is tolerated as an owner or a connection source; the same slot as
// a parent, or as the root, fails the call, as the bad record cases show.
TEST_F(PackedSceneTest, RecordsThatMakeNoNodeOrCannotBeCreated) {
	// Root; an unknown class (no node, its connection skipped); a child owned
	// by that empty slot (no owner); an abstract class (a plain Node stands
	// in, with a warning).
	const Dictionary d = bundle(4,
	                            { -1, -1, 1, 0, -1, 0, 0,
	                              0, 0, 3, 2, -1, 0, 0,
	                              0, 1, 1, 2, -1, 0, 0,
	                              0, 0, 4, 2, -1, 0, 0 },
	                            1, { 1, 0, 6, 5, 0, 0 });
	Ref<PackedScene> s = memnew(PackedScene);
	s->_set_bundled_scene(d);
	ErrorCapture errors;
	Node *root = s->instance();
	ASSERT_NE(root, nullptr);
	ASSERT_EQ(root->get_child_count(), 2);
	EXPECT_EQ(root->get_child(0)->get_owner(), nullptr);
	EXPECT_EQ(root->get_child(1)->get_type(), "Node");
	EXPECT_EQ(root->get_child(1)->get_owner(), root);
	bool warned = false;
	for (const CapturedError &e : errors.get()) {
		warned |= e.error == "Warning node of type PackAbstractNode does not exist." && e.type == HANDLER_TYPE_WARNING;
	}
	EXPECT_TRUE(warned);
	memdelete(root);
}

// A sub-scene saved to a file: its root with a label, a count, a group and a
// child of its own.
Ref<PackedScene> save_sub_scene(const std::string &p_path) {
	PackTestNode *sub = memnew(PackTestNode);
	sub->set_name("Sub");
	sub->set_label("inner");
	sub->set_count(5);
	sub->add_to_group("subgroup", true);
	add(sub, memnew(Node), "Inside", sub);
	Ref<PackedScene> packed = memnew(PackedScene);
	EXPECT_EQ(packed->pack(sub), OK);
	memdelete(sub);
	EXPECT_EQ(ResourceSaver::save(p_path.c_str(), packed), OK);
	// The loaded scene is returned rather than the packed one because it came from a file, and
	// instancing hands that path to the root as its filename.
	return ResourceLoader::load(p_path.c_str());
}

TEST_F(PackedSceneTest, ASubSceneInstanceStoresOnlyWhatDiffersFromItsScene) {
	TempDir dir;
	const Ref<PackedScene> sub = save_sub_scene(dir.path("sub.scn"));
	ASSERT_TRUE(sub.is_valid());

	Node *outer = memnew(Node);
	outer->set_name("Outer");
	Node *inst = sub->instance();
	ASSERT_NE(inst, nullptr);
	EXPECT_EQ(inst->get_filename(), String(dir.path("sub.scn").c_str()));
	// Records the values as the sub-scene left them, so it has to run before the override. Packing
	// compares against this record: label went from inner to outer and is stored, count is still 5
	// and is not. Recorded after the set call, outer would count as unchanged and be lost.
	inst->generate_instance_state();
	inst->set("label", "outer");
	add(outer, inst, "Inst", outer);

	Ref<PackedScene> s = pack(outer);
	ASSERT_EQ(s->get_nodes().size(), 2); // "Inside" belongs to the sub-scene
	const PackedScene::NodeData &n = s->get_nodes()[1];
	ASSERT_GE(n.instance, 0);
	EXPECT_EQ(Ref<PackedScene>(s->get_variants()[n.instance]), sub);
	ASSERT_EQ(n.properties.size(), 1);
	EXPECT_EQ(String(s->get_names()[n.properties[0].name]), "label");
	EXPECT_EQ(n.groups.size(), 0); // "subgroup" comes with the sub-scene

	// The call has to record the instance state after building the sub-scene and before applying
	// the stored label, otherwise the state checked further down would already read outer.
	Node *copy = s->instance(true);
	ASSERT_NE(copy, nullptr);
	Node *ci = copy->get_child(0);
	EXPECT_EQ(String(ci->get("label")), "outer");
	EXPECT_EQ(int(ci->get("count")), 5);
	ASSERT_EQ(ci->get_child_count(), 1);
	EXPECT_EQ(String(ci->get_child(0)->get_name()), "Inside");
	// The state recorded is the one before the override.
	EXPECT_EQ(String(ci->get_instance_state()["label"]), "inner");
	EXPECT_EQ(dump(copy), dump(outer));
	memdelete(copy);
	memdelete(outer);
}

TEST_F(PackedSceneTest, SavedInBothFormatsLoadsAndInstancesTheSameTree) {
	TempDir dir;
	const Ref<PackedScene> sub = save_sub_scene(dir.path("sub.scn"));

	PackTestNode *root = memnew(PackTestNode);
	root->set_name("Root");
	root->set_count(2);
	root->add_to_group("persistent", true);
	root->add_to_group("runtime", false);
	PackTestNode *a = (PackTestNode *)add(root, memnew(PackTestNode), "A", root);
	a->set_ratio(0.5f);
	a->connect("poked", root, "ping", varray(Vector2(1, 2), "bound"), Object::CONNECT_PERSIST);
	Node *inst = sub->instance();
	inst->generate_instance_state();
	inst->set("count", 9);
	add(root, inst, "Inst", root);
	// Taken before NotOwned is added, since the dump visits unowned children too while packing
	// leaves them out.
	const std::string expected = dump(root);
	add(root, memnew(Node), "NotOwned", nullptr);
	Ref<PackedScene> s = pack(root);

	for (const char *file : { "scene.scn", "scene.xscn" }) {
		SCOPED_TRACE(file);
		const String path = dir.path(file).c_str();
		ASSERT_EQ(ResourceSaver::save(path, s), OK);
		const Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(loaded.is_valid());
		// Equal integers only prove that the indices survived; the dump below proves that the
		// names and values behind them did too.
		EXPECT_EQ(ints(loaded->_get_bundled_scene()["nodes"]), ints(s->_get_bundled_scene()["nodes"]));
		EXPECT_EQ(ints(loaded->_get_bundled_scene()["conns"]), ints(s->_get_bundled_scene()["conns"]));
		Node *copy = loaded->instance();
		ASSERT_NE(copy, nullptr);
		EXPECT_EQ(dump(copy), expected);
		memdelete(copy);
	}
	memdelete(root);
}

} // namespace
