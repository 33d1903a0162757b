// The "_bundled" dictionary of PackedScene: the writer's layout, the reader's
// round trip, its missing-key reports and its refusal of bundles whose counts
// or indices do not fit (the tables then stay as they were).

#include "scene/resources/packed_scene.h"

#include "tests/support/object_test_support.h"

namespace {

DVector<int> ints(std::initializer_list<int> p_values) {
	DVector<int> a;
	for (int v : p_values) {
		a.push_back(v);
	}
	return a;
}

DVector<String> strings(std::initializer_list<const char *> p_values) {
	DVector<String> a;
	for (const char *v : p_values) {
		a.push_back(String(v));
	}
	return a;
}

std::vector<int> to_std(const Variant &p_array) {
	const DVector<int> a = p_array;
	std::vector<int> out;
	for (int i = 0; i < a.size(); i++) {
		out.push_back(a[i]);
	}
	return out;
}

// The example bundle: a root (name 0, class 1) with one property (name 2,
// value 0) and one group (name 3); a child (name 4, class 5) that instances
// the scene in value 1; a connection from the child to the root with one
// bound value.
Dictionary example_bundle() {
	Dictionary d;
	// Eight names and, below, three values: 8 and 3 are the first indices past each table, which
	// the refusal cases make use of.
	d["names"] = strings({ "Root", "Node", "editor_description", "enemies", "Child", "Node2D", "done", "_on_done" });
	Array v;
	v.push_back("first");
	v.push_back(Variant()); // stands where a sub-scene reference goes
	v.push_back(42);
	d["variants"] = v;
	d["node_count"] = 2;
	// Record 0 takes ten integers: -1, -1, 1, 0, -1, then 1 property (2, 0), then 1 group (3).
	// Record 1 follows directly: 0, 0, 5, 4, 1, 0, 0. Because the length depends on the two
	// counts, a record can be found only by reading the ones before it.
	d["nodes"] = ints({ -1, -1, 1, 0, -1, 1, 2, 0, 1, 3, 0, 0, 5, 4, 1, 0, 0 });
	d["conn_count"] = 1;
	// From node 1 to node 0, signal 6, method 7, the flags, then 1 bind: value 2, the 42.
	d["conns"] = ints({ 1, 0, 6, 7, Object::CONNECT_PERSIST, 1, 2 });
	d["version"] = 1;
	return d;
}

class PackedSceneBundleTest : public ObjectTest {
protected:
	Ref<PackedScene> scene;
	void SetUp() override {
		ObjectTest::SetUp();
		scene = Ref<PackedScene>(memnew(PackedScene));
	}
};

TEST_F(PackedSceneBundleTest, ReadsTheExampleIntoFourTables) {
	scene->_set_bundled_scene(example_bundle());

	ASSERT_EQ(scene->get_names().size(), 8);
	EXPECT_EQ(String(scene->get_names()[4]), "Child");
	ASSERT_EQ(scene->get_variants().size(), 3);
	EXPECT_EQ(scene->get_variants()[2], Variant(42));

	const Vector<PackedScene::NodeData> &nodes = scene->get_nodes();
	ASSERT_EQ(nodes.size(), 2);
	EXPECT_EQ(nodes[0].parent, -1);
	EXPECT_EQ(nodes[0].owner, -1);
	EXPECT_EQ(nodes[0].type, 1);
	EXPECT_EQ(nodes[0].name, 0);
	EXPECT_EQ(nodes[0].instance, -1);
	ASSERT_EQ(nodes[0].properties.size(), 1);
	EXPECT_EQ(nodes[0].properties[0].name, 2);
	EXPECT_EQ(nodes[0].properties[0].value, 0);
	ASSERT_EQ(nodes[0].groups.size(), 1);
	EXPECT_EQ(nodes[0].groups[0], 3);
	EXPECT_EQ(nodes[1].parent, 0);
	EXPECT_EQ(nodes[1].owner, 0);
	// Only the index is checked on reading: value 1 is an empty Variant and no scene, yet the
	// record is accepted. It is instancing that looks at the value itself.
	EXPECT_EQ(nodes[1].instance, 1);
	EXPECT_EQ(nodes[1].properties.size(), 0);
	EXPECT_EQ(nodes[1].groups.size(), 0);

	const Vector<PackedScene::ConnectionData> &conns = scene->get_connections();
	ASSERT_EQ(conns.size(), 1);
	EXPECT_EQ(conns[0].from, 1);
	EXPECT_EQ(conns[0].to, 0);
	EXPECT_EQ(conns[0].signal, 6);
	EXPECT_EQ(conns[0].method, 7);
	EXPECT_EQ(conns[0].flags, int(Object::CONNECT_PERSIST));
	ASSERT_EQ(conns[0].binds.size(), 1);
	EXPECT_EQ(conns[0].binds[0], 2);
}

TEST_F(PackedSceneBundleTest, WritesTheLayoutItReadsAndRoundTrips) {
	const Dictionary in = example_bundle();
	scene->_set_bundled_scene(in);
	const Dictionary out = scene->_get_bundled_scene();

	EXPECT_EQ(out["names"].get_type(), Variant::STRING_ARRAY);
	EXPECT_EQ(out["variants"].get_type(), Variant::ARRAY);
	EXPECT_EQ(out["node_count"].get_type(), Variant::INT);
	EXPECT_EQ(out["nodes"].get_type(), Variant::INT_ARRAY);
	EXPECT_EQ(out["conns"].get_type(), Variant::INT_ARRAY);
	EXPECT_EQ(out["version"], Variant(1));
	EXPECT_EQ(to_std(out["nodes"]), to_std(in["nodes"]));
	EXPECT_EQ(to_std(out["conns"]), to_std(in["conns"]));
	EXPECT_EQ(int(out["node_count"]), 2);
	EXPECT_EQ(int(out["conn_count"]), 1);

	const char *expected[] = { "names", "variants", "node_count", "nodes", "conn_count", "conns", "version" };
	// The size check together with the loop makes this the exact set of keys, so an added key
	// fails the test.
	EXPECT_EQ(out.size(), 7);
	for (const char *key : expected) {
		EXPECT_TRUE(out.has(key)) << key;
	}

	Ref<PackedScene> again = Ref<PackedScene>(memnew(PackedScene));
	again->_set_bundled_scene(out);
	const Dictionary out2 = again->_get_bundled_scene();
	EXPECT_EQ(to_std(out2["nodes"]), to_std(out["nodes"]));
	EXPECT_EQ(to_std(out2["conns"]), to_std(out["conns"]));
	EXPECT_EQ(DVector<String>(out2["names"]).size(), 8);
	EXPECT_EQ(Array(out2["variants"]).size(), 3);
}

TEST_F(PackedSceneBundleTest, EmptySceneWritesZeroCountsAndEmptyArrays) {
	const Dictionary out = scene->_get_bundled_scene();
	EXPECT_EQ(int(out["node_count"]), 0);
	EXPECT_EQ(int(out["conn_count"]), 0);
	// The keys and types stay even with nothing to write, since the reader refuses a bundle that
	// lacks one of the six keys it needs.
	EXPECT_EQ(out["nodes"].get_type(), Variant::INT_ARRAY);
	EXPECT_TRUE(to_std(out["nodes"]).empty());
	EXPECT_TRUE(to_std(out["conns"]).empty());

	// Filled first, so that the zeros afterwards show the reader emptying its tables. The names
	// are not checked because an empty names array leaves them as they are.
	scene->_set_bundled_scene(example_bundle());
	scene->_set_bundled_scene(out);
	EXPECT_EQ(scene->get_nodes().size(), 0);
	EXPECT_EQ(scene->get_connections().size(), 0);
	EXPECT_FALSE(scene->can_instance());
}

TEST_F(PackedSceneBundleTest, MissingKeyReportsTheFirstAndChangesNothing) {
	const char *keys[] = { "names", "variants", "node_count", "nodes", "conn_count", "conns" };
	scene->_set_bundled_scene(example_bundle());
	for (const char *key : keys) {
		SCOPED_TRACE(key);
		// Apart from the missing key this is a valid bundle that would be noticed if part of it
		// got in: one node instead of two, and Other instead of Root as name 0.
		Dictionary d = example_bundle();
		d["names"] = strings({ "Other", "Node" });
		d["node_count"] = 1;
		d["nodes"] = ints({ -1, -1, 1, 0, -1, 0, 0 });
		d["conn_count"] = 0;
		// Erased last, because assigning to one of the keys above would put it back.
		d.erase(key);
		ErrorCapture errors;
		scene->_set_bundled_scene(d);
		ASSERT_EQ(errors.count(), 1u);
		// The text repeats the reader's condition word for word, so rewording the check there
		// breaks this line.
		EXPECT_EQ(errors.get()[0].error, "Condition ' !d.has(\"" + std::string(key) + "\") ' is true.");
		EXPECT_EQ(errors.get()[0].function, "_set_bundled_scene");
		EXPECT_EQ(scene->get_nodes().size(), 2);
		EXPECT_EQ(String(scene->get_names()[0]), "Root");
	}
}

TEST_F(PackedSceneBundleTest, EmptyNamesKeepTheTableAndEmptyVariantsClearIt) {
	scene->_set_bundled_scene(example_bundle());
	Dictionary d;
	d["names"] = DVector<String>();
	d["variants"] = Array();
	d["node_count"] = 1;
	// Class 1 and name 4 are in range only because the eight old names stay; checked against the
	// empty array that came in, both would be refused.
	d["nodes"] = ints({ -1, -1, 1, 4, -1, 0, 0 });
	d["conn_count"] = 0;
	d["conns"] = DVector<int>();
	scene->_set_bundled_scene(d);
	EXPECT_EQ(scene->get_names().size(), 8);
	EXPECT_EQ(scene->get_variants().size(), 0);
	ASSERT_EQ(scene->get_nodes().size(), 1);
	EXPECT_EQ(scene->get_nodes()[0].name, 4);
}

TEST_F(PackedSceneBundleTest, CountsBelowTheRecordsReadOnlyThatManyAndTheRestIsIgnored) {
	Dictionary d = example_bundle();
	// Only the first ten integers of nodes are read then, and the seven of the second record are
	// ignored.
	d["node_count"] = 1;
	d["conn_count"] = 0;
	d.erase("version");
	scene->_set_bundled_scene(d);
	EXPECT_EQ(scene->get_nodes().size(), 1);
	EXPECT_EQ(scene->get_connections().size(), 0);

	d = example_bundle();
	d["version"] = 7;
	// 2.9 becomes 2, which the two records satisfy; rounded up to 3 it would go past the array and
	// be refused, leaving the one node read before.
	d["node_count"] = 2.9; // a real count is truncated
	scene->_set_bundled_scene(d);
	EXPECT_EQ(scene->get_nodes().size(), 2);
	EXPECT_EQ(scene->get_connections().size(), 1);
}

// Every way a bundle can promise more than it holds, or point outside a
// table: the reader reports it and keeps the tables it had.
TEST_F(PackedSceneBundleTest, RefusesCountsAndIndicesThatDoNotFit) {
	// A count is measured against what is left of the array: 5 properties need ten integers, so a
	// record with three left is refused. For 0x7fffffff properties the doubled count no longer
	// fits a 32-bit int, so the check must not rely on that product. In the missing group count
	// case record 0 uses nine integers and record 1 the last six, so the array ends just where the
	// group count of record 1 would stand.
	struct Case {
		const char *what;
		int node_count;
		// A std::initializer_list does not own its numbers. They last as long as the cases array
		// only because Case is an aggregate filled in by braces; given a constructor, it would
		// keep lists to arrays that are already gone.
		std::initializer_list<int> nodes;
		int conn_count;
		std::initializer_list<int> conns;
		const char *detail = ""; // of the first report
	};
	// 8 names, 3 values, as in the example.
	const Case cases[] = {
		{ "nodes shorter than one record", 1, { -1, -1, 1, 0, -1, 0 }, 0, {} },
		{ "node count beyond the array", 3, { -1, -1, 1, 0, -1, 0, 0, 0, -1, 1, 0, -1, 0, 0 }, 0, {} },
		{ "negative node count", -1, { -1, -1, 1, 0, -1, 0, 0 }, 0, {} },
		{ "property count beyond the array", 1, { -1, -1, 1, 0, -1, 5, 0, 0, 0 }, 0, {}, "Scene node record 0 ('a') ends inside its 5 properties." },
		{ "negative property count", 1, { -1, -1, 1, 0, -1, -1, 0, 0 }, 0, {}, "Scene node record 0 ('a') has a negative property count (-1)." },
		{ "huge property count", 1, { -1, -1, 1, 0, -1, 0x7fffffff, 0, 0 }, 0, {}, "Scene node record 0 ('a') ends inside its 2147483647 properties." },
		{ "group count beyond the array", 1, { -1, -1, 1, 0, -1, 0, 3, 1 }, 0, {}, "Scene node record 0 ('a') ends inside its 3 groups." },
		{ "negative group count", 1, { -1, -1, 1, 0, -1, 0, -2, 1 }, 0, {}, "Scene node record 0 ('a') has a negative group count (-2)." },
		{ "group count missing", 2, { -1, -1, 1, 0, -1, 1, 2, 0, 0, 0, 0, 5, 4, -1, 0 }, 0, {}, "Scene node record 1 ('e') lacks its group count." },
		{ "parent outside the nodes", 1, { 1, -1, 1, 0, -1, 0, 0 }, 0, {} },
		{ "parent below -1", 1, { -2, -1, 1, 0, -1, 0, 0 }, 0, {} },
		{ "owner outside the nodes", 1, { -1, 5, 1, 0, -1, 0, 0 }, 0, {} },
		{ "type outside the names", 1, { -1, -1, 8, 0, -1, 0, 0 }, 0, {} },
		{ "name outside the names", 1, { -1, -1, 1, -1, -1, 0, 0 }, 0, {} },
		{ "instance outside the values", 1, { -1, -1, 1, 0, 3, 0, 0 }, 0, {} },
		{ "property name outside the names", 1, { -1, -1, 1, 0, -1, 1, 9, 0, 0 }, 0, {} },
		{ "property value outside the values", 1, { -1, -1, 1, 0, -1, 1, 2, 3, 0 }, 0, {} },
		{ "group outside the names", 1, { -1, -1, 1, 0, -1, 0, 1, 100 }, 0, {} },
		{ "conns shorter than one record", 1, { -1, -1, 1, 0, -1, 0, 0 }, 1, { 0, 0, 6, 7, 2 } },
		{ "connection count beyond the array", 1, { -1, -1, 1, 0, -1, 0, 0 }, 2, { 0, 0, 6, 7, 2, 0 } },
		{ "negative connection count", 1, { -1, -1, 1, 0, -1, 0, 0 }, -3, { 0, 0, 6, 7, 2, 0 } },
		{ "bind count beyond the array", 1, { -1, -1, 1, 0, -1, 0, 0 }, 1, { 0, 0, 6, 7, 2, 4, 0 } },
		{ "connection source outside the nodes", 1, { -1, -1, 1, 0, -1, 0, 0 }, 1, { 1, 0, 6, 7, 2, 0 } },
		{ "connection target outside the nodes", 1, { -1, -1, 1, 0, -1, 0, 0 }, 1, { 0, -1, 6, 7, 2, 0 } },
		{ "signal outside the names", 1, { -1, -1, 1, 0, -1, 0, 0 }, 1, { 0, 0, 8, 7, 2, 0 } },
		{ "method outside the names", 1, { -1, -1, 1, 0, -1, 0, 0 }, 1, { 0, 0, 6, -5, 2, 0 } },
		{ "bind outside the values", 1, { -1, -1, 1, 0, -1, 0, 0 }, 1, { 0, 0, 6, 7, 2, 1, 3 } },
	};
	const Dictionary before = example_bundle();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Reloaded for each case, so that one wrongly accepted bundle does not spoil the cases
		// after it.
		scene->_set_bundled_scene(before);
		Dictionary d = example_bundle();
		// Again eight names, so the limits stay the same, but different ones: the reports must
		// quote the incoming names, such as a for name 0, while the scene must still hold Root
		// afterwards.
		d["names"] = strings({ "a", "b", "c", "d", "e", "f", "g", "h" });
		d["node_count"] = c.node_count;
		d["nodes"] = ints(c.nodes);
		d["conn_count"] = c.conn_count;
		d["conns"] = ints(c.conns);
		ErrorCapture errors;
		scene->_set_bundled_scene(d);
		ASSERT_GE(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].detail, c.detail) << errors.get()[0].error;
		const Dictionary after = scene->_get_bundled_scene();
		EXPECT_EQ(to_std(after["nodes"]), to_std(before["nodes"]));
		EXPECT_EQ(to_std(after["conns"]), to_std(before["conns"]));
		EXPECT_EQ(String(scene->get_names()[0]), "Root");
		EXPECT_EQ(scene->get_variants().size(), 3);
	}
}

} // namespace
