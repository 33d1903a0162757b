/*
 * Tests a tree of planes that sorts points into inside and outside leaves, with trees built from a
 * box, from faces, from raw node lists and from dictionaries. A walk starts at the last node and
 * follows the under or over link until it meets a leaf, so the order of the node list matters
 * throughout. The box is checked before the walk, and points outside it never reach the nodes.
 * Input that cannot form a usable tree leaves the object empty with one report, while bad plane or
 * child indices are only found during a walk. An ErrorCapture is created just before the step
 * whose reports are to be counted.
 */
#include "core/math/bsp_tree.h"

#include "core/math/geometry.h"
#include "tests/core/math/geometry_test_shapes.h"
#include "tests/support/array_test_util.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The arguments run plane, under, over, whereas the dictionary form stores over, under, plane. A
// link is either an index into the node list or one of the two LEAF constants.
BSP_Tree::Node node(int p_plane, int p_under, int p_over) {
	BSP_Tree::Node n;
	n.plane = p_plane;
	n.under = p_under;
	n.over = p_over;
	return n;
}

} // namespace

TEST(BSPTree, FromAABB) {
	BSP_Tree t;
	t.from_aabb(AABB(Vector3(0, 0, 0), Vector3(1, 2, 3)));
	Vector<Plane> planes = t.get_planes();
	ASSERT_EQ(planes.size(), 6);
	// Normals point outward, the maximum side before the minimum side on each axis. For a minimum
	// side the distance is the negated coordinate, which is 0 here.
	const Plane expected[6] = {
		Plane(Vector3(1, 0, 0), 1), Plane(Vector3(-1, 0, 0), 0),
		Plane(Vector3(0, 1, 0), 2), Plane(Vector3(0, -1, 0), 0),
		Plane(Vector3(0, 0, 1), 3), Plane(Vector3(0, 0, -1), 0)
	};
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(planes[i].normal, expected[i].normal);
		EXPECT_EQ(planes[i].d, expected[i].d);
	}
	Vector<BSP_Tree::Node> nodes = t.get_nodes();
	ASSERT_EQ(nodes.size(), 6);
	EXPECT_EQ(nodes[0].under, BSP_Tree::LEAF_INSIDE);
	// The nodes form a chain: the walk begins at node 5 and steps down through the under links,
	// and being over a plane ends it outside. Only a point under or on all six planes gets to the
	// inside leaf below node 0.
	EXPECT_EQ(nodes[5].under, 4);
	EXPECT_EQ(nodes[5].over, BSP_Tree::LEAF_OUTSIDE);

	struct Case {
		Vector3 p;
		bool inside;
	};
	const Case cases[] = {
		{ Vector3(0.5, 1, 1.5), true },
		{ Vector3(1.5, 1, 1), false },
		{ Vector3(0, 0, 0), true }, // surface points are inside
		{ Vector3(1, 2, 3), true },
		{ Vector3(0.5, 2, 1), true },
		{ Vector3(0.5, -0.001f, 1), false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(t.point_is_inside(c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;
	}
}

TEST(BSPTree, ClosedCube) {
	// The second argument is the error radius, which the dictionary test reads back as 0.5.
	BSP_Tree t(make_cube_faces(Vector3(0, 0, 0), 1), 0.5);
	EXPECT_GT(t.get_nodes().size(), 0);
	EXPECT_EQ(t.get_planes().size(), 6); // coplanar triangles share a plane
	EXPECT_TRUE(t.point_is_inside(Vector3(0, 0, 0)));
	EXPECT_TRUE(t.point_is_inside(Vector3(0.9, -0.9, 0.5)));
	EXPECT_FALSE(t.point_is_inside(Vector3(2, 0, 0)));

	const Vector3 pts[3] = { Vector3(0, 0, 0), Vector3(5, 5, 5), Vector3(-3, 0, 0) };
	// The batch query returns how many of the points are inside, not which ones; only the origin
	// qualifies.
	EXPECT_EQ(t.get_points_inside(pts, 3), 1);
}

TEST(BSPTree, FacesWithoutVolumeReport) {
	struct Case {
		const char *name;
		DVector<Face3> faces;
	};
	// The first triangle has three points in a line and the second repeats a point. All of them
	// have z = 0, so even their combined box would be flat.
	DVector<Face3> degenerate;
	degenerate.push_back(Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)));
	degenerate.push_back(Face3(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 5, 0)));
	// Two triangles form a proper square, but y is 0 throughout, so the box around it has no
	// volume and the faces cannot enclose anything.
	DVector<Face3> flat;
	flat.push_back(Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 1)));
	flat.push_back(Face3(Vector3(1, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 0)));
	const Case cases[] = {
		{ "no faces", DVector<Face3>() },
		{ "every face degenerate", degenerate },
		{ "one flat square", flat },
	};
	for (const Case &c : cases) {
		// The capture comes before the tree because the constructor itself reports, and a new one
		// per case starts the count at zero.
		ErrorCapture errors;
		BSP_Tree t(c.faces);
		ASSERT_EQ(errors.count(), 1u) << c.name;
		EXPECT_EQ(errors.texts()[0], "Condition ' aabb.has_no_area() ' is true.") << c.name;
		EXPECT_EQ(t.get_nodes().size(), 0) << c.name;
		// This point lies on the flat square, yet it is not inside: without nodes there is no walk
		// to reach an inside leaf.
		EXPECT_FALSE(t.point_is_inside(Vector3(0.5, 0, 0.5))) << c.name;
	}
}

TEST(BSPTree, CorruptTreesFailTheWalk) {
	AABB box(Vector3(-1, -1, -1), Vector3(2, 2, 2));
	Vector<Plane> planes;
	planes.push_back(Plane(Vector3(1, 0, 0), 0));

	struct Case {
		const char *name;
		Vector<BSP_Tree::Node> nodes;
		const char *report;
	};
	Vector<BSP_Tree::Node> bad_plane;
	// There is only one plane, so index 3 is out of range.
	bad_plane.push_back(node(3, BSP_Tree::LEAF_INSIDE, BSP_Tree::LEAF_OUTSIDE));
	Vector<BSP_Tree::Node> bad_child;
	// There is only one node, so child 7 is out of range. It hangs on the under side, so only a
	// point with x at or below 0 runs into it.
	bad_child.push_back(node(0, 7, BSP_Tree::LEAF_OUTSIDE));
	const Case cases[] = {
		{ "plane index beyond the list", bad_plane, "Index plane out of size (plane_count)." },
		{ "child index beyond the list", bad_child, "Condition ' idx<MAX_NODES && idx>=node_count ' is true. returned: false" },
	};
	for (const Case &c : cases) {
		BSP_Tree t(c.nodes, planes, box);
		// Created after the tree, so the counts below cover the queries alone.
		ErrorCapture errors;
		EXPECT_FALSE(t.point_is_inside(Vector3(-0.5, 0, 0))) << c.name;
		ASSERT_EQ(errors.count(), 1u) << c.name;
		EXPECT_EQ(errors.texts()[0], c.report) << c.name;

		errors.clear();
		const Vector3 pts[3] = { Vector3(5, 5, 5), Vector3(-0.5, 0, 0), Vector3(0.5, 0, 0) };
		// One broken walk spoils the whole batch. The first point is dropped by the box and the
		// second fails, after which the call gives up with 0. Had it gone on, the third point
		// would have hit the bad plane index too and made a second report.
		EXPECT_EQ(t.get_points_inside(pts, 3), 0) << c.name;
		EXPECT_EQ(errors.count(), 1u) << c.name;

		// Outside the box the walk never starts.
		errors.clear();
		EXPECT_FALSE(t.point_is_inside(Vector3(5, 5, 5)));
		EXPECT_EQ(errors.count(), 0u);
	}
}

TEST(BSPTree, EmptyTree) {
	BSP_Tree t;
	// The origin lies within the default zero-size box, so the box check alone would not turn it
	// away; a tree without nodes must answer false by itself.
	EXPECT_FALSE(t.point_is_inside(Vector3()));
	const Vector3 pts[1] = { Vector3() };
	EXPECT_EQ(t.get_points_inside(pts, 1), 0);
	EXPECT_EQ(t.get_nodes().size(), 0);
	EXPECT_EQ(t.get_planes().size(), 0);
	EXPECT_EQ(t.get_aabb(), AABB());
}

// Nodes from outside whose children lead back to the node itself or to an
// ancestor would make the walk loop forever: such trees are refused.
TEST(BSPTree, CyclicTreesAreRefused) {
	AABB box(Vector3(-1, -1, -1), Vector3(2, 2, 2));
	Vector<Plane> planes;
	planes.push_back(Plane(Vector3(1, 0, 0), 0));
	planes.push_back(Plane(Vector3(0, 1, 0), 0));

	struct Case {
		const char *name;
		std::vector<BSP_Tree::Node> nodes;
		bool accepted;
	};
	// The last node in each list is the root. In "over side loops" the root is node 2, whose under
	// link leads to node 0, whose over link leads back to 2. The two accepted rows set the limits
	// of the check: reaching one child by both links is fine, and node 0 looping on itself does
	// not matter when the root links only to leaves.
	const Case cases[] = {
		{ "self loop", { node(0, 0, BSP_Tree::LEAF_OUTSIDE) }, false },
		{ "back to the root", { node(1, 1, BSP_Tree::LEAF_OUTSIDE), node(0, 0, BSP_Tree::LEAF_OUTSIDE) }, false },
		{ "over side loops", { node(1, BSP_Tree::LEAF_INSIDE, 2), node(0, BSP_Tree::LEAF_INSIDE, BSP_Tree::LEAF_OUTSIDE), node(0, 0, 1) }, false },
		{ "shared child is no cycle", { node(1, BSP_Tree::LEAF_INSIDE, BSP_Tree::LEAF_OUTSIDE), node(0, 0, 0) }, true },
		{ "unreachable loop is harmless", { node(0, 0, 0), node(0, BSP_Tree::LEAF_INSIDE, BSP_Tree::LEAF_OUTSIDE) }, true },
	};
	for (const Case &c : cases) {
		Vector<BSP_Tree::Node> nodes;
		for (const BSP_Tree::Node &n : c.nodes) {
			nodes.push_back(n);
		}
		ErrorCapture errors;
		BSP_Tree t(nodes, planes, box);
		// A refused tree keeps no nodes at all, which is what lets the walks below end.
		EXPECT_EQ(t.get_nodes().size(), c.accepted ? nodes.size() : 0) << c.name;
		EXPECT_EQ(errors.count(), c.accepted ? 0u : 1u) << c.name;
		if (!c.accepted) {
			EXPECT_EQ(errors.texts()[0], "Condition ' !_is_acyclic(p_nodes) ' is true.");
		}
		// Terminates either way.
		t.point_is_inside(Vector3(0.5, 0.5, 0));
		t.point_is_inside(Vector3(-0.5, -0.5, 0));
	}
}

// A convex solid with many faces: each face's plane has all the others under
// it, so the tree is a chain as deep as the face count. It is built without
// recursion and answers like the solid.
TEST(BSPTree, DeepChainFromManyFaces) {
	Geometry::MeshData prism = Geometry::build_convex_mesh(Geometry::build_cylinder_planes(1, 2, 60, Vector3::AXIS_Y));
	DVector<Face3> faces = mesh_to_faces(prism);
	BSP_Tree t(faces);
	// Each of the 60 sides needs a plane of its own; the two end caps come on top, hence a lower
	// bound and not an exact count.
	EXPECT_GE(t.get_nodes().size(), 60);
	EXPECT_TRUE(t.point_is_inside(Vector3(0, 0, 0)));
	EXPECT_TRUE(t.point_is_inside(Vector3(0.9, 0.9, 0)));
	// The distance from the axis is sqrt(0.64 + 0.64), about 1.13, against a radius of 1. The box
	// accepts the point, so the planes have to reject it.
	EXPECT_FALSE(t.point_is_inside(Vector3(0.8, 0, 0.8))); // beyond the round side, inside the box
	EXPECT_FALSE(t.point_is_inside(Vector3(0, 1.5, 0)));
}

// 24 faces whose splits cut one another over and over (found by fuzzing):
// their tree would hold more nodes than a 16-bit link can name.
TEST(BSPTree, TreeFromFacesStopsAtTheNodeLimit) {
	const int16_t coords[24][9] = {
		{ 49, 24848, 0, 2047, 0, 0, 0, 251, 24672 }, { 0, 256, -1, 11287, 4864, 0, 256, 0, 0 },
		{ 0, 0, 0, 0, 0, 0, 0, 0, 0 }, { -4096, 1023, 528, -4096, 1279, 768, -4096, -201, 5 },
		{ 4, 25840, 0, 0, 6, 25855, -25600, 239, -20992 }, { 25600, 0, 25600, 0, 25600, 8448, 0, -1995, 100 },
		{ 100, -25345, 239, 0, 25601, 0, 25600, 0, -24064 }, { 8703, 25600, 0, 0, -1995, 100, 1124, 768, -4096 },
		{ -201, 5, 4, 25840, 0, 0, 6, 25855, -25600 }, { 239, 0, 25600, 0, 25600, 0, 25600, 8448, 0 },
		{ -1995, 100, 100, -25345, 239, 0, 1, 100, 25600 }, { 0, -24064, 8703, 25600, 0, 0, -1995, 100, 96 },
		{ 25855, -32768, -1, 504, -4096, 255, 0, 28928, 20 }, { 0, -4096, 511, 100, 0, 0, 0, 0, 5000 },
		{ 16, 0, -2000, 10432, 67, 24848, 0, 25600, 0 }, { 100, 100, -256, 6513, 0, 512, 2048, 5632, 0 },
		{ 0, 0, 28928, 20, 0, -4096, 511, 464, 0 }, { 25848, 25600, -256, -4196, 0, 256, 100, 0, 100 },
		{ 0, -94, 33, 100, 0, 13568, 25848, 25600, 4 }, { 3, 14320, 1535, 1024, -4096, 100, 0, 1536, -256 },
		{ 100, -4196, 0, 0, 100, 0, 100, 0, 100 }, { 33, 13568, 25848, 25600, -256, -4196, 0, 100, 0 },
		{ 0, 0, 0, 5000, 16, 0, -2000, 10432, 67 }, { 24848, 0, -24064, 8703, 25600, 0, 0, -1995, 100 },
	};
	DVector<Face3> faces;
	// Each row holds three corners in hundredths of a unit, so 24848 becomes 248.48.
	for (const int16_t *c : coords) {
		faces.push_back(Face3(Vector3(c[0] * 0.01f, c[1] * 0.01f, c[2] * 0.01f), Vector3(c[3] * 0.01f, c[4] * 0.01f, c[5] * 0.01f),
				Vector3(c[6] * 0.01f, c[7] * 0.01f, c[8] * 0.01f)));
	}
	ErrorCapture errors;
	BSP_Tree t(faces, 0.1f);
	Vector<BSP_Tree::Node> nodes = t.get_nodes();
	// Reaching the limit stops the growth but does not discard the tree: the nodes made so far are
	// kept and must still form a valid tree.
	EXPECT_EQ(nodes.size(), (int)BSP_Tree::MAX_NODES);
	const std::vector<std::string> texts = errors.texts();
	// The text is searched for among all reports, because neither its position nor the number of
	// reports is fixed.
	EXPECT_NE(std::find(texts.begin(), texts.end(), "Condition ' p_nodes.size() == BSP_Tree::MAX_NODES ' is true. returned: -1"), texts.end());
	// Children come before their parents and every link names a node or a
	// leaf, so each node is reached from the root (the last) exactly once.
	std::vector<int> parents(nodes.size(), 0);
	for (int i = 0; i < nodes.size(); i++) {
		for (int child : { (int)nodes[i].under, (int)nodes[i].over }) {
			if (child == BSP_Tree::LEAF_INSIDE || child == BSP_Tree::LEAF_OUTSIDE)
				continue;
			// Links that always go to a lower index cannot form a cycle. The assertion also keeps
			// the increment below within the bounds of the counter list.
			ASSERT_LT(child, i) << "node " << i;
			parents[child]++;
		}
		ASSERT_LT(nodes[i].plane, t.get_planes().size()) << "node " << i;
	}
	// The loop leaves out the last node because the root has no parent. Exactly one parent for
	// each of the others means that no node is shared or orphaned.
	for (int i = 0; i < nodes.size() - 1; i++) {
		ASSERT_EQ(parents[i], 1) << "node " << i;
	}
	EXPECT_EQ(parents[nodes.size() - 1], 0);

	// The dictionary form keeps the whole tree.
	errors.clear();
	// The braces matter: with round brackets this line would declare a function. The tree holds
	// exactly the maximum number of nodes, which the reader must accept, as only a larger count is
	// refused.
	BSP_Tree back{ Variant(t) };
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(back.get_nodes().size(), nodes.size());
	EXPECT_EQ(back.get_planes().size(), t.get_planes().size());
}

namespace {

void expect_same_tree(const BSP_Tree &p_a, const BSP_Tree &p_b) {
	Vector<BSP_Tree::Node> na = p_a.get_nodes(), nb = p_b.get_nodes();
	// A failed size check leaves this helper at once, so the loop never indexes past the shorter
	// list.
	ASSERT_EQ(na.size(), nb.size());
	for (int i = 0; i < na.size(); i++) {
		EXPECT_EQ(na[i].plane, nb[i].plane) << i;
		EXPECT_EQ(na[i].under, nb[i].under) << i;
		EXPECT_EQ(na[i].over, nb[i].over) << i;
	}
	Vector<Plane> pa = p_a.get_planes(), pb = p_b.get_planes();
	ASSERT_EQ(pa.size(), pb.size());
	for (int i = 0; i < pa.size(); i++) {
		EXPECT_EQ(pa[i].normal, pb[i].normal) << i;
		EXPECT_EQ(pa[i].d, pb[i].d) << i;
	}
	EXPECT_EQ(p_a.get_aabb(), p_b.get_aabb());
	EXPECT_EQ(p_a.get_error_radius(), p_b.get_error_radius());
}

// The dictionary form of a one-node tree: plane x = 0.5 in the unit box.
Dictionary one_node_dictionary() {
	Dictionary d;
	d["error_radius"] = 0.25;
	DVector<real_t> planes;
	// Four reals make one plane: the normal's x, y and z, then the distance.
	for (real_t v : { 1.0f, 0.0f, 0.0f, 0.5f })
		planes.push_back(v);
	d["planes"] = planes;
	DVector<int> nodes;
	// Over comes first, so points beyond x = 0.5 are outside and the others inside. The last value
	// is the index of the only plane.
	for (int v : { (int)BSP_Tree::LEAF_OUTSIDE, (int)BSP_Tree::LEAF_INSIDE, 0 })
		nodes.push_back(v);
	d["nodes"] = nodes;
	d["aabb"] = AABB(Vector3(0, 0, 0), Vector3(1, 1, 1));
	return d;
}

} // namespace

TEST(BSPTree, DictionaryForm) {
	BSP_Tree cube(make_cube_faces(Vector3(0, 0, 0), 1), 0.5);
	Dictionary d = Variant(cube);
	EXPECT_EQ(d.size(), 4);
	EXPECT_EQ(d["error_radius"], Variant(0.5));
	EXPECT_EQ(d["aabb"], Variant(cube.get_aabb()));
	EXPECT_EQ(d["planes"].get_type(), Variant::REAL_ARRAY);
	EXPECT_EQ(d["nodes"].get_type(), Variant::INT_ARRAY);
	EXPECT_EQ(DVector<real_t>(d["planes"]).size(), cube.get_planes().size() * 4);

	// Nodes are written over, under, plane.
	DVector<int> nodes = d["nodes"];
	// The root is the last node and takes three integers, so it fills the final three places of
	// the array.
	BSP_Tree::Node root = cube.get_nodes()[cube.get_nodes().size() - 1];
	EXPECT_EQ(nodes[nodes.size() - 3], root.over);
	EXPECT_EQ(nodes[nodes.size() - 2], root.under);
	EXPECT_EQ(nodes[nodes.size() - 1], root.plane);

	ErrorCapture errors;
	BSP_Tree back{ Variant(d) };
	EXPECT_EQ(errors.count(), 0u);
	expect_same_tree(cube, back);
	EXPECT_TRUE(back.point_is_inside(Vector3(0, 0, 0)));

	BSP_Tree one{ Variant(one_node_dictionary()) };
	EXPECT_EQ(one.get_error_radius(), 0.25f);
	EXPECT_TRUE(one.point_is_inside(Vector3(0.25, 0.5, 0.5)));
	EXPECT_FALSE(one.point_is_inside(Vector3(0.75, 0.5, 0.5)));
}

TEST(BSPTree, DictionaryWithPlaneValues) {
	Dictionary d = one_node_dictionary();
	Array planes;
	// Planes may also come as an array of plane values instead of a flat list of reals.
	planes.push_back(Plane(Vector3(1, 0, 0), 0.5));
	d["planes"] = planes;
	BSP_Tree t{ Variant(d) };
	ASSERT_EQ(t.get_planes().size(), 1);
	EXPECT_EQ(t.get_planes()[0].d, 0.5f);
	EXPECT_TRUE(t.point_is_inside(Vector3(0.25, 0.5, 0.5)));

	// Node values keep their low 16 bits.
	DVector<int> nodes;
	// In the order over, under, plane, these wrap to 0xFFFE, 0xFFFF and 0, which are the outside
	// leaf, the inside leaf and the first plane.
	for (int v : { 0x1FFFE, 0x2FFFF, 0x10000 })
		nodes.push_back(v);
	d["nodes"] = nodes;
	BSP_Tree wrapped{ Variant(d) };
	ASSERT_EQ(wrapped.get_nodes().size(), 1);
	EXPECT_EQ(wrapped.get_nodes()[0].over, BSP_Tree::LEAF_OUTSIDE);
	EXPECT_EQ(wrapped.get_nodes()[0].under, BSP_Tree::LEAF_INSIDE);
	EXPECT_EQ(wrapped.get_nodes()[0].plane, 0);
}

// Dictionaries from outside: missing keys, truncated arrays and trees whose
// walk would never end are reported and give the empty tree.
TEST(BSPTree, BadDictionariesAreRefused) {
	struct Case {
		const char *name;
		Variant value;
		const char *report;
	};
	// Both helpers start from a fresh valid dictionary and spoil a single key, so the report can
	// only stem from that key.
	auto without = [](const char *p_key) {
		Dictionary d = one_node_dictionary();
		d.erase(p_key);
		return Variant(d);
	};
	auto with = [](const char *p_key, const Variant &p_value) {
		Dictionary d = one_node_dictionary();
		d[p_key] = p_value;
		return Variant(d);
	};
	auto ints = [](std::initializer_list<int> p_values) { return Variant(dv(p_values)); };
	Dictionary none;
	// Three keys are missing here, yet only the nodes are reported: that check comes first and
	// ends the reading.
	none["aabb"] = AABB();
	DVector<int> too_many;
	// One node more than allowed, still a multiple of three, so the size check passes and the node
	// limit is what refuses it.
	too_many.resize((BSP_Tree::MAX_NODES + 1) * 3);
	DVector<real_t> five;
	for (int i = 0; i < 5; i++)
		five.push_back(0);
	const int O = BSP_Tree::LEAF_OUTSIDE;
	const Case cases[] = {
		{ "not a dictionary", Variant(7), "Condition ' !d.has(\"nodes\") ' is true." },
		{ "nodes checked first", Variant(none), "Condition ' !d.has(\"nodes\") ' is true." },
		{ "no planes", without("planes"), "Condition ' !d.has(\"planes\") ' is true." },
		{ "no box", without("aabb"), "Condition ' !d.has(\"aabb\") ' is true." },
		{ "no error radius", without("error_radius"), "Condition ' !d.has(\"error_radius\") ' is true." },
		{ "truncated nodes", with("nodes", ints({ O, O, 0, O })), "Condition ' src_nodes.size()%3 ' is true." },
		{ "truncated planes", with("planes", Variant(five)), "Condition ' plane_count%4 ' is true." },
		{ "too many nodes", with("nodes", Variant(too_many)), "Condition ' node_count > MAX_NODES ' is true." },
		{ "self loop", with("nodes", ints({ O, 0, 0 })), "Condition ' !_is_acyclic(read_nodes) ' is true." },
		{ "loop to the root", with("nodes", ints({ O, 1, 0, O, 0, 0 })), "Condition ' !_is_acyclic(read_nodes) ' is true." },
	};
	for (const Case &c : cases) {
		// Adds the case name to any failure in this round, so the checks below need no message of
		// their own.
		SCOPED_TRACE(c.name);
		ErrorCapture errors;
		BSP_Tree t(c.value);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], c.report);
		EXPECT_EQ(t.get_nodes().size(), 0);
		EXPECT_EQ(t.get_planes().size(), 0);
		EXPECT_EQ(t.get_aabb(), AABB());
		// The unspoiled dictionary puts this point inside, so a false answer shows that no part of
		// the refused one was kept.
		EXPECT_FALSE(t.point_is_inside(Vector3(0.25, 0.5, 0.5)));
	}
}
