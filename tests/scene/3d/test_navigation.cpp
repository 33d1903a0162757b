// 3D navigation: the NavigationMesh resource (stored form, create_from_mesh,
// the outline mesh), the Navigation graph (ids, LINK/UNLINK, joins through
// the pending list, keys and the cells beyond the old key range), the path
// search and string pulling on hand-built corridors with exact points, the
// point queries, the heap open list against the plain list (on random grids
// and driven directly), and NavigationMeshInstance in a running tree.

#include "scene/3d/navigation.h"
#include "scene/3d/navigation_mesh.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/navigation_mesh_instance.h"

#include "core/print_string.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/3d/tree_3d_test.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

template <class T>
void register_nav_type() {
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_type<T>();
}

// Collects what print_line prints while it lives.
struct PrintCapture {
	PrintHandlerList handler;
	std::vector<std::string> lines;
	static void _print(void *p_self, const String &p_text) { static_cast<PrintCapture *>(p_self)->lines.push_back(p_text.utf8().get_data()); }
	PrintCapture() {
		handler.callback = _print;
		handler.user_data = this;
		add_print_handler(&handler);
	}
	~PrintCapture() { remove_print_handler(&handler); }
};

typedef std::vector<std::pair<int, int>> Cells;

// Unit squares on y = 0, one quad polygon per cell (x, z) with the corners
// shared through one vertex array. `reversed` lists each quad the other way.
Ref<NavigationMesh> squares(const Cells &p_cells, bool p_reversed = false) {
	Ref<NavigationMesh> nm = memnew(NavigationMesh);
	DVector<Vector3> verts;
	std::vector<std::pair<int, int>> corners;
	auto vertex = [&](int x, int z) {
		for (size_t i = 0; i < corners.size(); i++)
			if (corners[i] == std::make_pair(x, z))
				return (int)i;
		corners.push_back({ x, z });
		verts.push_back(Vector3(x, 0, z));
		return (int)corners.size() - 1;
	};
	std::vector<Vector<int>> polys;
	for (const auto &c : p_cells) {
		Vector<int> p;
		const int q[4] = { vertex(c.first, c.second), vertex(c.first, c.second + 1), vertex(c.first + 1, c.second + 1), vertex(c.first + 1, c.second) };
		for (int k = 0; k < 4; k++)
			p.push_back(q[p_reversed ? 3 - k : k]);
		polys.push_back(p);
	}
	nm->set_vertices(verts);
	for (const Vector<int> &p : polys)
		nm->add_polygon(p);
	return nm;
}

Ref<NavigationMesh> mesh_of(const std::vector<Vector3> &p_verts, const std::vector<std::vector<int>> &p_polys) {
	Ref<NavigationMesh> nm = memnew(NavigationMesh);
	DVector<Vector3> verts;
	for (const Vector3 &v : p_verts)
		verts.push_back(v);
	nm->set_vertices(verts);
	for (const auto &poly : p_polys) {
		Vector<int> p;
		for (int i : poly)
			p.push_back(i);
		nm->add_polygon(p);
	}
	return nm;
}

std::vector<Vector3> points(const Vector<Vector3> &p_path) {
	std::vector<Vector3> out;
	for (int i = 0; i < p_path.size(); i++)
		out.push_back(p_path[i]);
	return out;
}

::testing::AssertionResult near_points(const std::vector<Vector3> &p_got, const std::vector<Vector3> &p_want) {
	bool ok = p_got.size() == p_want.size();
	for (size_t i = 0; ok && i < p_got.size(); i++)
		ok = p_got[i].distance_to(p_want[i]) < 1e-4f;
	if (ok)
		return ::testing::AssertionSuccess();
	std::string s = "got";
	for (const Vector3 &v : p_got)
		s += " (" + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z) + ")";
	return ::testing::AssertionFailure() << s;
}

class NavigationTest : public Tree3DTest {
protected:
	Navigation *nav = nullptr;
	void SetUp() override {
		Tree3DTest::SetUp();
		register_3d_test_types();
		register_nav_type<Mesh>();
		register_nav_type<NavigationMesh>();
		register_nav_type<Navigation>();
		register_nav_type<NavigationMeshInstance>();
		nav = memnew(Navigation);
	}
	void TearDown() override {
		if (nav && !nav->get_parent())
			memdelete(nav);
		Tree3DTest::TearDown();
	}
};

// ---------------------------------------------------------------------------
// NavigationMesh
// ---------------------------------------------------------------------------

TEST_F(NavigationTest, MeshStoredFormAndPolygonAccess) {
	Ref<NavigationMesh> nm = memnew(NavigationMesh);
	EXPECT_EQ(nm->get_polygon_count(), 0);
	EXPECT_EQ(Array(nm->get("polygons")).size(), 0);
	for (int i = 0; i < 5; i++)
		nm->add_polygon(Vector<int>());
	Array stored;
	Vector<int> a;
	a.push_back(4);
	a.push_back(-1);
	a.push_back(9); // kept unchecked
	stored.push_back(a);
	stored.push_back("not an array");
	nm->set("polygons", stored);
	ASSERT_EQ(nm->get_polygon_count(), 2);
	EXPECT_EQ(Array(nm->get("polygons"))[0], Variant(a));
	EXPECT_EQ(nm->get_polygon(1).size(), 0);

	ErrorCapture errors;
	EXPECT_EQ(nm->get_polygon(2).size(), 0);
	EXPECT_EQ(nm->get_polygon(-1).size(), 0);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_idx out of size (polygons.size()).", "Index p_idx out of size (polygons.size())." }));

	List<PropertyInfo> props;
	nm->get_property_list(&props);
	int found = 0;
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "vertices" || E->get().name == "polygons") {
			EXPECT_EQ(E->get().usage, (uint32_t)(PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK));
			found++;
		}
	}
	EXPECT_EQ(found, 2);
}

TEST_F(NavigationTest, CreateFromMeshTakesWholeIndexedTriangles) {
	Ref<Mesh> mesh = memnew(Mesh);
	auto surface = [&](Mesh::PrimitiveType p_type, int p_vcount, const std::vector<int> &p_indices) {
		Array arr;
		arr.resize(Mesh::ARRAY_MAX);
		DVector<Vector3> v;
		for (int i = 0; i < p_vcount; i++)
			v.push_back(Vector3(i, 0, i % 2));
		arr[Mesh::ARRAY_VERTEX] = v;
		if (!p_indices.empty()) {
			DVector<int> ind;
			for (int i : p_indices)
				ind.push_back(i);
			arr[Mesh::ARRAY_INDEX] = ind;
		}
		mesh->add_surface(p_type, arr);
	};
	surface(Mesh::PRIMITIVE_TRIANGLES, 4, { 0, 1, 2, 0, 2, 3 });
	surface(Mesh::PRIMITIVE_LINES, 2, {});
	surface(Mesh::PRIMITIVE_TRIANGLES, 3, {}); // no index array: nothing
	// The trailing two indices form no triangle and are not read as one.
	surface(Mesh::PRIMITIVE_TRIANGLES, 3, { 2, 1, 0, 0, 1 });
	ASSERT_EQ(mesh->get_surface_count(), 4);

	Ref<NavigationMesh> nm = memnew(NavigationMesh);
	nm->add_polygon(Vector<int>());
	nm->create_from_mesh(mesh);
	EXPECT_EQ(nm->get_vertices().size(), 7);
	ASSERT_EQ(nm->get_polygon_count(), 3);
	const int want[3][3] = { { 0, 1, 2 }, { 0, 2, 3 }, { 6, 5, 4 } };
	for (int i = 0; i < 3; i++) {
		const Vector<int> p = nm->get_polygon(i);
		ASSERT_EQ(p.size(), 3);
		for (int k = 0; k < 3; k++)
			EXPECT_EQ(p[k], want[i][k]);
	}

	ErrorCapture errors;
	nm->create_from_mesh(Ref<Mesh>());
	EXPECT_EQ(nm->get_polygon_count(), 0);
	EXPECT_EQ(nm->get_vertices().size(), 0);
	EXPECT_EQ(errors.count(), 1u);
}

TEST_F(NavigationTest, DebugMeshDrawsOutlinesOnlyAndIsBuiltOnce) {
	const std::vector<Vector3> sq = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(0, 0, 1), Vector3(2, 0, 0), Vector3(2, 0, 1) };
	auto lines = [](Ref<NavigationMesh> p_nm) {
		Ref<Mesh> m = p_nm->get_debug_mesh();
		if (m->get_surface_count() == 0)
			return -1;
		EXPECT_EQ(m->surface_get_primitive_type(0), Mesh::PRIMITIVE_LINES);
		return DVector<Vector3>(m->surface_get_arrays(0)[Mesh::ARRAY_VERTEX]).size() / 2;
	};
	// Two triangles or one quad: the four sides, not the diagonal.
	EXPECT_EQ(lines(mesh_of(sq, { { 0, 1, 2 }, { 0, 2, 3 } })), 4);
	EXPECT_EQ(lines(mesh_of(sq, { { 0, 1, 2, 3 } })), 4);
	// Two quads sharing a side: six outer sides; an index outside the
	// vertices skips its triangle.
	EXPECT_EQ(lines(mesh_of(sq, { { 0, 1, 2, 3 }, { 1, 4, 5, 2 }, { 0, 1, 99 } })), 6);

	Ref<NavigationMesh> nm = mesh_of(sq, { { 0, 1, 2, 3 } });
	Ref<Mesh> first = nm->get_debug_mesh();
	nm->add_polygon(Vector<int>());
	EXPECT_EQ(nm->get_debug_mesh(), first);
	// No polygons: a mesh without lines (the mesh takes no empty surface).
	EXPECT_EQ(lines(Ref<NavigationMesh>(memnew(NavigationMesh))), -1);
}

// ---------------------------------------------------------------------------
// Registration and the graph
// ---------------------------------------------------------------------------

TEST_F(NavigationTest, IdsAndLinkOutputFollowRegistrations) {
	PrintCapture out;
	Ref<NavigationMesh> nm = squares({ { 0, 0 } });
	EXPECT_EQ(nav->navmesh_create(nm, Transform()), 1);
	EXPECT_EQ(nav->navmesh_create(nm, Transform()), 2);
	nav->navmesh_remove(1);
	EXPECT_EQ(nav->navmesh_create(nm, Transform()), 3);
	EXPECT_EQ(out.lines, (std::vector<std::string>{ "LINK", "LINK", "UNLINK", "LINK" }));

	out.lines.clear();
	nav->navmesh_set_transform(2, Transform()); // unchanged: nothing
	EXPECT_TRUE(out.lines.empty());
	nav->navmesh_set_transform(2, Transform(Matrix3(), Vector3(5, 0, 0)));
	EXPECT_EQ(out.lines, (std::vector<std::string>{ "UNLINK", "LINK" }));

	ErrorCapture errors;
	nav->navmesh_remove(1);
	nav->navmesh_set_transform(7, Transform());
	EXPECT_EQ(nav->navmesh_create(Ref<NavigationMesh>(), Transform()), -1);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !navmesh_map.has(p_id) ' is true.", "Condition ' !navmesh_map.has(p_id) ' is true.", "Condition ' p_mesh.is_null() ' is true. returned: -1" }));

	// A mesh without vertices stays registered and unlinked.
	errors.clear();
	out.lines.clear();
	const int empty = nav->navmesh_create(Ref<NavigationMesh>(memnew(NavigationMesh)), Transform());
	nav->navmesh_set_transform(empty, Transform(Matrix3(), Vector3(1, 0, 0)));
	nav->navmesh_remove(empty);
	EXPECT_EQ(out.lines, (std::vector<std::string>{ "LINK", "LINK" }));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !nm.linked ' is true.", "Condition ' !nm.linked ' is true." }));

	nav->navmesh_remove(2);
	nav->navmesh_remove(3);
	EXPECT_EQ(nav->get_connection_map().size(), 0);
}

TEST_F(NavigationTest, ThirdPolygonOnAnEdgeWaitsAndIsPromoted) {
	// Three triangles on the edge (0,0,0)-(1,0,0), each its own mesh.
	auto tri = [](float p_z) { return mesh_of({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0.5f, 0, p_z) }, { { 0, 1, 2 } }); };
	const int a = nav->navmesh_create(tri(1), Transform());
	const int b = nav->navmesh_create(tri(-1), Transform());
	const int c = nav->navmesh_create(tri(2), Transform());
	auto poly = [&](int p_id) { return &nav->get_navmesh_map()[p_id].polygons[0]; };
	EXPECT_EQ(poly(a)->edges[0].connected, poly(b));
	EXPECT_EQ(poly(c)->edges[0].connected, nullptr);
	EXPECT_NE(poly(c)->edges[0].pending_element, nullptr);

	nav->navmesh_remove(a);
	EXPECT_EQ(poly(b)->edges[0].connected, poly(c));
	EXPECT_EQ(poly(c)->edges[0].connected, poly(b));
	EXPECT_EQ(poly(c)->edges[0].pending_element, nullptr);
	nav->navmesh_remove(b);
	nav->navmesh_remove(c);
	EXPECT_EQ(nav->get_connection_map().size(), 0);
}

TEST_F(NavigationTest, BadPolygonsAreLeftOutAndTheRestLinks) {
	ErrorCapture errors;
	// An index equal to the vertex count, and a vertex no key can hold.
	Ref<NavigationMesh> nm = mesh_of({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(NAN, 0, 0), Vector3(3e7f, 0, 0) },
	                                 { { 0, 1, 2 }, { 0, 1, 5 }, { 0, 1, 3 }, { 0, 1, 4 }, {}, { 0, 2, 1 } });
	const int id = nav->navmesh_create(nm, Transform());
	EXPECT_EQ(errors.texts(), (std::vector<std::string>(3, "Condition ' !valid ' is true. Continuing..:")));
	const Navigation::NavMesh &m = nav->get_navmesh_map()[id];
	ASSERT_EQ(m.polygons.size(), 3u);
	// The polygon without indices stays, with no edges and centre 0.
	EXPECT_EQ(m.polygons[1].edges.size(), 0);
	EXPECT_EQ(m.polygons[1].center, Vector3());
	// Winding with up (0, 1, 0): (0,0,0),(1,0,0),(1,0,1) turns one way,
	// its mirror the other.
	EXPECT_FALSE(m.polygons[0].clockwise);
	EXPECT_TRUE(m.polygons.back().clockwise);
}

// The written-out floor of the cells against the library floor in double,
// across signs, whole and near-whole quotients, the 2^24 edge of exact
// floats and the ends of the 32-bit range.
TEST_F(NavigationTest, CellsAreTheFloorOfTheQuotient) {
	std::vector<float> values = { 0.0f, -0.0f, 0.004f, -0.004f, 1.0f, -1.0f, 0.99999994f, -0.99999994f, 16777215.0f, 16777216.0f, -16777217.0f, 2147483520.0f, -2147483648.0f, 2147483648.0f, -2147483904.0f, 3e9f, -3e9f, INFINITY, -INFINITY, NAN };
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> wide(-1e5f, 1e5f);
	for (int i = 0; i < 2000; i++)
		values.push_back(wide(rng));
	for (float cell : { 1.0f, 0.01f }) {
		for (float v : values) {
			const double f = Math::floor(v / cell);
			const bool fits = f >= (double)INT32_MIN && f <= (double)INT32_MAX;
			int32_t got = 12345;
			ASSERT_EQ(navigation_cell(v, cell, got), fits) << v << " / " << cell;
			if (fits) {
				EXPECT_EQ(got, (int32_t)f) << v << " / " << cell;
			}
		}
	}
}

TEST_F(NavigationTest, KeysJoinWithinACellAndDoNotWrapFarAway) {
	// Vertices a hair apart in the same cell join; across a cell boundary not.
	auto pair_joined = [&](float p_ofs) {
		Navigation *n = memnew(Navigation);
		n->navmesh_create(mesh_of({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0.5f, 0, 1) }, { { 0, 1, 2 } }), Transform());
		n->navmesh_create(mesh_of({ Vector3(0, 0, 0) + Vector3(p_ofs, 0, 0), Vector3(1, 0, 0) + Vector3(p_ofs, 0, 0), Vector3(0.5f, 0, -1) }, { { 0, 1, 2 } }), Transform());
		const bool joined = n->get_connection_map().size() == 5;
		memdelete(n);
		return joined;
	};
	EXPECT_TRUE(pair_joined(0.004f));
	EXPECT_FALSE(pair_joined(-0.004f));
	// 2^21 cells apart on x (20971.52 units): distinct keys, no link.
	EXPECT_FALSE(pair_joined(20971.52f));

	// A far mesh keeps its place: points read back are not shifted.
	nav->navmesh_create(squares({ { 0, 0 } }), Transform(Matrix3(), Vector3(15000, 0, 0)));
	EXPECT_NEAR(nav->get_closest_point(Vector3(15000.5f, 0, 0.5f)).x, 15000.5f, 0.02f);
}

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

TEST_F(NavigationTest, PathsThroughHandBuiltCorridors) {
	const Cells L = { { 0, 0 }, { 1, 0 }, { 1, 1 } };
	const Cells serpentine = { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 2 }, { 2, 2 }, { 2, 1 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 4, 1 }, { 4, 2 } };
	struct Case {
		const char *name;
		Cells cells;
		bool reversed;
		Vector3 start, end;
		bool optimize;
		std::vector<Vector3> path;
	};
	const Case cases[] = {
		{ "L optimized", L, false, Vector3(0.1f, 0, 0.9f), Vector3(1.5f, 0, 1.9f), true, { Vector3(0.1f, 0, 0.9f), Vector3(1, 0, 1), Vector3(1.5f, 0, 1.9f) } },
		{ "L optimized, other winding", L, true, Vector3(0.1f, 0, 0.9f), Vector3(1.5f, 0, 1.9f), true, { Vector3(0.1f, 0, 0.9f), Vector3(1, 0, 1), Vector3(1.5f, 0, 1.9f) } },
		{ "L midpoints", L, false, Vector3(0.1f, 0, 0.9f), Vector3(1.5f, 0, 1.9f), false, { Vector3(0.1f, 0, 0.9f), Vector3(1, 0, 0.5f), Vector3(1.5f, 0, 1), Vector3(1.5f, 0, 1.9f) } },
		{ "L midpoints, other winding", L, true, Vector3(0.1f, 0, 0.9f), Vector3(1.5f, 0, 1.9f), false, { Vector3(0.1f, 0, 0.9f), Vector3(1, 0, 0.5f), Vector3(1.5f, 0, 1), Vector3(1.5f, 0, 1.9f) } },
		// Off the surface: the closest points on the nearest triangles.
		{ "ends off the surface", L, false, Vector3(-1, 3, 0.5f), Vector3(1.5f, -2, 2.5f), false, { Vector3(0, 0, 0.5f), Vector3(1, 0, 0.5f), Vector3(1.5f, 0, 1), Vector3(1.5f, 0, 2) } },
		{ "one polygon", L, false, Vector3(1.2f, 0, 0.2f), Vector3(1.8f, 0, 0.7f), true, { Vector3(1.2f, 0, 0.2f), Vector3(1.8f, 0, 0.7f) } },
		// A corner the funnel restarts on is kept twice. Between two corners
		// the crossings of the straight line with the shared edges are kept
		// too (they follow the edges' height on a slope; here they lie on
		// the line).
		{ "serpentine", serpentine, false, Vector3(0.608f, 0, 0.794f), Vector3(4.519f, 0, 2.693f), true, { Vector3(0.608f, 0, 0.794f), Vector3(0.674958f, 0, 1), Vector3(1, 0, 2), Vector3(1, 0, 2), Vector3(2, 0, 2), Vector3(3, 0, 1), Vector3(4, 0, 1), Vector3(4.306557f, 0, 2), Vector3(4.519f, 0, 2.693f) } },
	};
	for (const Case &c : cases) {
		Navigation *n = memnew(Navigation);
		n->navmesh_create(squares(c.cells, c.reversed), Transform());
		EXPECT_TRUE(near_points(points(n->get_simple_path(c.start, c.end, c.optimize)), c.path)) << c.name;
		memdelete(n);
	}
}

// The L again with its corner cell a polygon of six corners (two more on the
// sides it shares with no one), laid over the numbers a removed mesh of
// squares gave back: a polygon of more than four edges keeps its links
// apart from the search's blocks.
TEST_F(NavigationTest, PathsThroughAPolygonOfSixCorners) {
	const std::vector<Vector3> verts = { Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(1, 0, 0), Vector3(2, 0, 1), Vector3(2, 0, 0.5f), Vector3(2, 0, 0), Vector3(1.5f, 0, 0), Vector3(1, 0, 2), Vector3(2, 0, 2) };
	const std::vector<std::vector<int>> polys = { { 0, 1, 2, 3 }, { 3, 2, 4, 5, 6, 7 }, { 2, 8, 9, 4 } };
	struct Case {
		const char *name;
		Vector3 start, end;
		bool optimize;
		std::vector<Vector3> path;
	};
	const Case cases[] = {
		{ "through it", Vector3(0.1f, 0, 0.9f), Vector3(1.5f, 0, 1.9f), true, { Vector3(0.1f, 0, 0.9f), Vector3(1, 0, 1), Vector3(1.5f, 0, 1.9f) } },
		{ "through it, midpoints", Vector3(0.1f, 0, 0.9f), Vector3(1.5f, 0, 1.9f), false, { Vector3(0.1f, 0, 0.9f), Vector3(1, 0, 0.5f), Vector3(1.5f, 0, 1), Vector3(1.5f, 0, 1.9f) } },
		{ "from it", Vector3(1.8f, 0, 0.2f), Vector3(0.5f, 0, 0.5f), false, { Vector3(1.8f, 0, 0.2f), Vector3(1, 0, 0.5f), Vector3(0.5f, 0, 0.5f) } },
		{ "into it", Vector3(1.5f, 0, 1.9f), Vector3(1.8f, 0, 0.2f), false, { Vector3(1.5f, 0, 1.9f), Vector3(1.5f, 0, 1), Vector3(1.8f, 0, 0.2f) } },
	};
	for (const Case &c : cases) {
		for (bool plain : { false, true }) {
			Navigation *n = memnew(Navigation);
			n->set_reference_open_list(plain);
			n->navmesh_remove(n->navmesh_create(squares({ { 5, 5 }, { 5, 6 }, { 6, 6 } }), Transform()));
			n->navmesh_create(mesh_of(verts, polys), Transform());
			EXPECT_TRUE(near_points(points(n->get_simple_path(c.start, c.end, c.optimize)), c.path)) << c.name << (plain ? ", plain list" : "");
			memdelete(n);
		}
	}
}

TEST_F(NavigationTest, PathAcrossTwoMeshesAroundAPillarAndThroughDisabledMeshes) {
	// A ring of eight squares around a missing centre cell (the pillar),
	// split into two meshes that meet at shared edges.
	const int left = nav->navmesh_create(squares({ { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 2 } }), Transform());
	const int right = nav->navmesh_create(squares({ { 2, 2 }, { 2, 1 }, { 2, 0 }, { 1, 0 } }), Transform());
	const Vector3 from(0.5f, 0, 1.5f);
	const Vector3 to(2.5f, 0, 1.5f);
	// Over the top of the pillar, by its two corners; the funnel restarts
	// on the first one and keeps it twice.
	const std::vector<Vector3> around = { from, Vector3(1, 0, 2), Vector3(1, 0, 2), Vector3(2, 0, 2), to };
	EXPECT_TRUE(near_points(points(nav->get_simple_path(from, to)), around));

	// Without the right mesh the end lands on the left one.
	nav->navmesh_remove(right);
	std::vector<Vector3> path = points(nav->get_simple_path(from, to));
	ASSERT_FALSE(path.empty());
	EXPECT_EQ(path.back(), Vector3(2, 0, 2));

	// Two meshes that share no edge: no path.
	Navigation *apart = memnew(Navigation);
	apart->navmesh_create(squares({ { 0, 0 } }), Transform());
	apart->navmesh_create(squares({ { 0, 0 } }), Transform(Matrix3(), Vector3(3, 0, 0)));
	EXPECT_TRUE(apart->get_simple_path(Vector3(0.5f, 0, 0.5f), Vector3(3.5f, 0, 0.5f)).empty());
	memdelete(apart);

	// Registered again: the way round is back.
	nav->navmesh_create(squares({ { 2, 2 }, { 2, 1 }, { 2, 0 }, { 1, 0 } }), Transform());
	EXPECT_TRUE(near_points(points(nav->get_simple_path(from, to)), around));
	(void)left;
}

TEST_F(NavigationTest, EmptyGraphAndNonFiniteQueries) {
	EXPECT_TRUE(nav->get_simple_path(Vector3(), Vector3(1, 0, 1)).empty());
	EXPECT_EQ(nav->get_closest_point(Vector3(1, 1, 1)), Vector3());
	EXPECT_EQ(nav->get_closest_point_normal(Vector3(1, 1, 1)), Vector3());
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(1, 1, 1)), nullptr);
	EXPECT_EQ(nav->get_closest_point_to_segment(Vector3(0, 1, 0), Vector3(0, -1, 0)), Vector3());

	nav->navmesh_create(squares({ { 0, 0 }, { 1, 0 } }), Transform());
	EXPECT_TRUE(nav->get_simple_path(Vector3(NAN, 0, 0), Vector3(1, 0, 1)).empty());
	EXPECT_EQ(nav->get_closest_point(Vector3(INFINITY, 0, 0)), Vector3());
	const Vector3 s = nav->get_closest_point_to_segment(Vector3(NAN, 1, 0), Vector3(INFINITY, -1, 0));
	EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
}

// A query point whose squared distances leave float's range answers the
// mesh's nearest point, over the index as over every polygon, and so do the
// ends of a path from it; a point that is not finite answers nothing. (A
// 4x4 floor of squares from (0, 0, 0) to (4, 0, 4), and a tilted one in 3D.)
TEST_F(NavigationTest, FarQueryPointsAnswerTheNearestPointOfTheMesh) {
	Cells cells;
	for (int x = 0; x < 4; x++)
		for (int z = 0; z < 4; z++)
			cells.push_back({ x, z });
	const Ref<NavigationMesh> floor = squares(cells);
	Navigation *scan = memnew(Navigation);
	scan->set_reference_open_list(true);
	for (Navigation *n : { nav, scan }) {
		n->navmesh_create(floor, Transform());
		n->navmesh_create(floor, Transform(Matrix3(Vector3(1, 0, 0), 0.5f), Vector3(10, 3, 0)));
	}
	const Vector3 tilted_far_corner = Transform(Matrix3(Vector3(1, 0, 0), 0.5f), Vector3(10, 3, 0)).xform(Vector3(4, 0, 4));
	struct Case {
		Vector3 from;
		Vector3 nearest;
	} cases[] = {
		{ Vector3(-1e20f, 0, -1e20f), Vector3(0, 0, 0) },
		{ Vector3(-1e20f, 0, 1e20f), Vector3(0, 0, 4) },
		{ Vector3(-2e15f, 0, 1.5f), Vector3(0, 0, 1.5f) },
		{ Vector3(-3e38f, -3e38f, 2.0f), Vector3(0, 0, 2) },
		{ Vector3(1e25f, 0, 1e25f), Vector3(tilted_far_corner.x, tilted_far_corner.y, tilted_far_corner.z) },
		// Straight below the first floor: the point under it.
		{ Vector3(2.5f, -1e30f, 1.25f), Vector3(2.5f, 0, 1.25f) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.from.x) + " " + std::to_string(c.from.y) + " " + std::to_string(c.from.z));
		for (Navigation *n : { nav, scan }) {
			const Vector3 got = n->get_closest_point(c.from);
			// (The mesh's corners sit on the 0.01 key grid.)
			EXPECT_LT(got.distance_to(c.nearest), 0.01f) << got.x << " " << got.y << " " << got.z;
			EXPECT_EQ(got, nav->get_closest_point(c.from));
			EXPECT_EQ(n->get_closest_point_normal(c.from), nav->get_closest_point_normal(c.from));
		}
	}
	const std::vector<Vector3> path = points(nav->get_simple_path(Vector3(-1e20f, 0, 1e20f), Vector3(3.5f, 0, 0.5f)));
	ASSERT_GE(path.size(), 2u);
	EXPECT_EQ(path.front(), Vector3(0, 0, 4));
	EXPECT_EQ(path.back(), Vector3(3.5f, 0, 0.5f));

	for (const Vector3 &bad : { Vector3(NAN, 0, 0), Vector3(0, INFINITY, 0), Vector3(-INFINITY, NAN, 1) }) {
		for (Navigation *n : { nav, scan }) {
			EXPECT_EQ(n->get_closest_point(bad), Vector3());
			EXPECT_EQ(n->get_closest_point_normal(bad), Vector3());
			EXPECT_EQ(n->get_closest_point_owner(bad), nullptr);
			EXPECT_TRUE(n->get_simple_path(bad, Vector3(1, 0, 1)).empty());
			EXPECT_TRUE(n->get_simple_path(Vector3(1, 0, 1), bad).empty());
			EXPECT_EQ(n->get_closest_point_to_segment(bad, Vector3(1, 1, 1)), Vector3());
		}
	}
	memdelete(scan);
}

// ---------------------------------------------------------------------------
// Point queries
// ---------------------------------------------------------------------------

TEST_F(NavigationTest, PointQueriesNormalsOwnersAndSegments) {
	Node *owner = memnew(Node);
	// Two floors: y = 0 without owner, y = 2 owned.
	nav->navmesh_create(mesh_of({ Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0) }, { { 0, 1, 2 } }), Transform());
	nav->navmesh_create(mesh_of({ Vector3(0, 2, 0), Vector3(1, 2, 0), Vector3(0, 2, 1) }, { { 0, 1, 2 } }), Transform(), owner);

	EXPECT_EQ(nav->get_closest_point(Vector3(0.25f, 0.5f, 0.25f)), Vector3(0.25f, 0, 0.25f));
	EXPECT_EQ(nav->get_closest_point_normal(Vector3(0.25f, 0.5f, 0.25f)), Vector3(0, -1, 0));
	EXPECT_EQ(nav->get_closest_point_normal(Vector3(0.25f, 1.8f, 0.25f)), Vector3(0, 1, 0));
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(0.25f, 0.5f, 0.25f)), nullptr);
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(0.25f, 1.8f, 0.25f)), owner);

	// A segment through both floors: the crossing nearer to its start.
	EXPECT_EQ(nav->get_closest_point_to_segment(Vector3(0.25f, 3, 0.25f), Vector3(0.25f, -1, 0.25f)), Vector3(0.25f, 2, 0.25f));
	EXPECT_EQ(nav->get_closest_point_to_segment(Vector3(0.25f, -1, 0.25f), Vector3(0.25f, 3, 0.25f)), Vector3(0.25f, 0, 0.25f));
	// Missing everything: the nearest outline point, unless collision only.
	EXPECT_EQ(nav->get_closest_point_to_segment(Vector3(3, 0, -1), Vector3(3, 0, 1)), Vector3(1, 0, 0));
	EXPECT_EQ(nav->get_closest_point_to_segment(Vector3(3, 0, -1), Vector3(3, 0, 1), true), Vector3());

	// An owner freed while registered answers null, not a dangling pointer.
	memdelete(owner);
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(0.25f, 1.8f, 0.25f)), nullptr);
}

// Two floors of one mesh lie in one leaf of the index, so the crossing
// query meets them in the leaf's order, not by distance: a long segment
// through both, starting some units away, answers the crossing nearer to
// its start whichever floor is listed first, and whichever way it runs.
TEST_F(NavigationTest, SegmentsThroughFloorsOfOneMeshAnswerTheNearerCrossing) {
	const std::vector<Vector3> verts = { Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0, -1, 1), Vector3(1, -1, 0) };
	struct Case {
		std::vector<std::vector<int>> polys;
		Vector3 from, to, crossing;
	} cases[] = {
		{ { { 0, 1, 2 }, { 3, 4, 5 } }, Vector3(0.25f, 4, 0.25f), Vector3(0.25f, -20, 0.25f), Vector3(0.25f, 0, 0.25f) },
		{ { { 3, 4, 5 }, { 0, 1, 2 } }, Vector3(0.25f, 4, 0.25f), Vector3(0.25f, -20, 0.25f), Vector3(0.25f, 0, 0.25f) },
		{ { { 0, 1, 2 }, { 3, 4, 5 } }, Vector3(0.25f, -5, 0.25f), Vector3(0.25f, 20, 0.25f), Vector3(0.25f, -1, 0.25f) },
		{ { { 3, 4, 5 }, { 0, 1, 2 } }, Vector3(0.25f, -5, 0.25f), Vector3(0.25f, 20, 0.25f), Vector3(0.25f, -1, 0.25f) },
	};
	for (const Case &c : cases) {
		Navigation *n = memnew(Navigation);
		n->navmesh_create(mesh_of(verts, c.polys), Transform());
		for (bool collide : { false, true })
			EXPECT_EQ(n->get_closest_point_to_segment(c.from, c.to, collide), c.crossing) << c.polys[0][0] << " " << c.from.y << " " << collide;
		memdelete(n);
	}
}

// ---------------------------------------------------------------------------
// The heap open list against the plain list
// ---------------------------------------------------------------------------

// The heap and the bounding-box skips against the plain list and full scans.
TEST_F(NavigationTest, HeapSearchGivesThePlainListPathsOnRandomGrids) {
	// Thousands of LINK lines say nothing here.
	const bool printing = _print_line_enabled;
	_print_line_enabled = false;
	std::mt19937 rng(12345);
	std::uniform_real_distribution<float> unit(0, 1);
	int routes = 0;
	for (int round = 0; round < 40; round++) {
		const int n = 4 + round % 9;
		Cells cells;
		for (int x = 0; x < n; x++)
			for (int z = 0; z < n; z++)
				if (unit(rng) > 0.3f)
					cells.push_back({ x, z });
		if (cells.empty())
			continue;
		Navigation *heap = memnew(Navigation);
		Navigation *plain = memnew(Navigation);
		plain->set_reference_open_list(true);
		// Each cell its own mesh half of the time, so ids order the scan.
		const bool split = round % 2;
		for (Navigation *nv : { heap, plain }) {
			if (split)
				for (const auto &c : cells)
					nv->navmesh_create(squares({ c }, c.first % 2), Transform());
			else
				nv->navmesh_create(squares(cells, round % 3 == 0), Transform());
		}
		for (int q = 0; q < 10; q++) {
			// Ends on, above, below and beside the grid.
			const Vector3 a(unit(rng) * (n + 2) - 1, unit(rng) * 2 - 1, unit(rng) * (n + 2) - 1);
			const Vector3 b(unit(rng) * n, 0, unit(rng) * n);
			EXPECT_EQ(heap->get_closest_point(a), plain->get_closest_point(a));
			EXPECT_EQ(heap->get_closest_point_normal(a), plain->get_closest_point_normal(a));
			for (bool opt : { false, true }) {
				const std::vector<Vector3> want = points(plain->get_simple_path(a, b, opt));
				EXPECT_EQ(points(heap->get_simple_path(a, b, opt)), want) << "round " << round << " query " << q;
				routes += want.size() > 2;
			}
		}
		memdelete(heap);
		memdelete(plain);
	}
	_print_line_enabled = printing;
	EXPECT_GT(routes, 100); // the grids were not all trivial
}

// The heap against the plain list driven alike, as a search drives them: a
// pick, then new polygons appended at no less than the picked cost (often
// the same: ties go to the earlier entry), polygons reached already made
// cheaper, the pick removed. Thousands stay open at once, so the heap grows
// past its first room several times and runs many levels deep.
TEST(NavigationOpenListTest, HeapPicksWhatThePlainListPicks) {
	std::mt19937 rng(98);
	for (int round = 0; round < 3; round++) {
		const uint32_t count = 4000;
		std::vector<real_t> cost(count + 1, 0);
		std::vector<uint64_t> heap_open(count + 1, 0);
		std::vector<uint64_t> plain_open(count + 1, 0);
		std::vector<char> state(count + 1, 0); // 0 unreached, 1 open, 2 expanded
		NavigationOpenList<false, sizeof(uint64_t)> heap;
		NavigationOpenList<true, sizeof(uint64_t)> plain;
		heap.reset(heap_open.data(), count + 1);
		plain.reset(plain_open.data(), count + 1);
		const auto cost_of = [&](uint32_t p_n) { return cost[p_n]; };
		// Costs on a coarse ladder, so that many tie.
		const auto ladder = [&](real_t p_from) { return p_from + real_t(rng() % (round + 2)) * real_t(0.5); };
		bool heap_top = false;
		bool plain_top = false;
		uint32_t next = 1;
		const auto reach = [&](real_t p_base) {
			const uint32_t n = next++;
			cost[n] = ladder(p_base);
			state[n] = 1;
			heap.append_first(n, cost[n], heap_top);
			plain.append_first(n, cost[n], plain_top);
		};
		reach(0);
		int picks = 0;
		for (;;) {
			uint32_t from_heap = 0;
			uint32_t from_plain = 0;
			const bool h = !heap.is_empty() && heap.pick(cost_of, from_heap);
			const bool p = !plain.is_empty() && plain.pick(cost_of, from_plain);
			ASSERT_EQ(h, p) << "round " << round << " pick " << picks;
			if (!h)
				break;
			ASSERT_EQ(from_heap, from_plain) << "round " << round << " pick " << picks;
			ASSERT_EQ(state[from_heap], 1);
			heap_top = plain_top = true;
			const real_t base = cost[from_heap];
			// Early on more new ones than picks, so that the open set grows.
			const uint32_t fresh = picks < 2500 ? rng() % 4 : rng() % 2;
			for (uint32_t k = 0; k < fresh && next <= count; k++)
				reach(base);
			for (int k = 0; k < 2; k++) {
				const uint32_t n = 1 + rng() % (next - 1);
				if (state[n] == 0 || cost[n] <= base)
					continue;
				const real_t cut = real_t(0.5) * real_t(1 + rng() % 3);
				cost[n] = MAX(base, cost[n] - cut);
				heap.cost_changed(n, cost[n], heap_top);
				plain.cost_changed(n, cost[n], plain_top);
			}
			heap.remove(from_heap, cost_of, heap_top);
			plain.remove(from_plain, cost_of, plain_top);
			state[from_heap] = 2;
			picks++;
		}
		EXPECT_EQ(picks, (int)next - 1) << "round " << round; // every polygon reached was expanded once
	}
}

// The index against the full scans, on meshes made to tie: random triangles
// and quads with corners on a half-unit lattice (stacked floors, slopes,
// shared and overlapping edges, slivers, polygons of 1 and 2 corners), each
// mesh with its own owner, some moved and some removed again, and query
// points and segments on the lattice (on edges and corners, where several
// triangles are equally near) or anywhere near it. Every answer must be the
// same to the bit, owners and normals included.
TEST_F(NavigationTest, IndexAnswersWhatTheFullScansAnswer) {
	const bool printing = _print_line_enabled;
	_print_line_enabled = false;
	std::mt19937 rng(2027);
	std::uniform_int_distribution<int> lattice(-6, 12);
	std::uniform_real_distribution<float> unit(0, 1);
	auto lat = [&]() { return lattice(rng) * 0.5f; };
	auto point = [&]() { return unit(rng) < 0.5f ? Vector3(lat(), lat() * 0.5f, lat()) : Vector3(unit(rng) * 9 - 3, unit(rng) * 4 - 2, unit(rng) * 9 - 3); };
	int crossings = 0;
	int changed_owner = 0;
	for (int round = 0; round < 30; round++) {
		Navigation *fast = memnew(Navigation);
		Navigation *scan = memnew(Navigation);
		scan->set_reference_open_list(true);
		std::vector<Node *> owners;
		std::vector<int> ids;
		const int meshes = 1 + round % 6;
		for (int m = 0; m < meshes; m++) {
			std::vector<Vector3> verts;
			std::vector<std::vector<int>> polys;
			const float floor = (round + m) % 3 == 0 ? 1.5f : 0.0f;
			const int count = 2 + (int)(unit(rng) * 12);
			for (int k = 0; k < count; k++) {
				const int corners = k % 7 == 6 ? 1 + k % 2 : 3 + (int)(unit(rng) * 2);
				std::vector<int> poly;
				const Vector3 o(lat(), floor, lat());
				for (int c = 0; c < corners; c++) {
					const float slope = m % 2 ? 0.5f : 0.0f;
					const Vector3 v = c == 0 ? o : o + Vector3((c == 1 || c == 2) ? 0.5f * (1 + k % 3) : 0, 0, c >= 2 ? 0.5f * (1 + k % 2) : 0);
					verts.push_back(Vector3(v.x, v.y + slope * v.x, v.z));
					poly.push_back((int)verts.size() - 1);
				}
				polys.push_back(poly);
			}
			owners.push_back(memnew(Node));
			const Transform xf(Matrix3(), Vector3(0, 0, m % 3 == 2 ? 0.5f : 0));
			const Ref<NavigationMesh> nm = mesh_of(verts, polys);
			ids.push_back(fast->navmesh_create(nm, xf, owners.back()));
			EXPECT_EQ(scan->navmesh_create(nm, xf, owners.back()), ids.back());
		}
		// Unlinks and relinks go through the index too.
		if (round % 3 == 1) {
			fast->navmesh_remove(ids[0]);
			scan->navmesh_remove(ids[0]);
			fast->navmesh_set_transform(ids.back(), Transform(Matrix3(), Vector3(1, 0, 0)));
			scan->navmesh_set_transform(ids.back(), Transform(Matrix3(), Vector3(1, 0, 0)));
		}
		for (int q = 0; q < 60; q++) {
			const Vector3 a = point();
			const Vector3 b = q % 4 == 0 ? a + Vector3(0, -4, 0) : point();
			EXPECT_EQ(fast->get_closest_point(a), scan->get_closest_point(a)) << round << " " << q;
			EXPECT_EQ(fast->get_closest_point_normal(a), scan->get_closest_point_normal(a)) << round << " " << q;
			Object *owner = fast->get_closest_point_owner(a);
			EXPECT_EQ(owner, scan->get_closest_point_owner(a)) << round << " " << q;
			changed_owner += owner != owners[0];
			for (bool collide : { false, true }) {
				const Vector3 s = fast->get_closest_point_to_segment(a, b, collide);
				EXPECT_EQ(s, scan->get_closest_point_to_segment(a, b, collide)) << round << " " << q;
				crossings += collide && s != Vector3();
			}
			for (bool opt : { false, true })
				EXPECT_EQ(points(fast->get_simple_path(a, b, opt)), points(scan->get_simple_path(a, b, opt))) << round << " " << q;
		}
		memdelete(fast);
		memdelete(scan);
		for (Node *o : owners)
			memdelete(o);
	}
	_print_line_enabled = printing;
	// The cases were not all one kind.
	EXPECT_GT(crossings, 100);
	EXPECT_GT(changed_owner, 100);
}

// Long segments hovering over a floor with holes, where every edge below is
// as near as the next: the index (which cuts a long segment in pieces)
// answers the earliest such point, as the full scan does.
TEST_F(NavigationTest, LongSegmentsOverAFloorAnswerWhatTheScanAnswers) {
	std::mt19937 rng(7);
	Cells cells;
	for (int x = 0; x < 24; x++)
		for (int z = 0; z < 24; z++)
			if (rng() % 4 != 0)
				cells.push_back({ x, z });
	const Ref<NavigationMesh> floor = squares(cells);
	Navigation *scan = memnew(Navigation);
	scan->set_reference_open_list(true);
	nav->navmesh_create(floor, Transform());
	scan->navmesh_create(floor, Transform());
	std::uniform_real_distribution<float> place(-2, 26);
	for (int q = 0; q < 200; q++) {
		const float y = q % 3 == 0 ? 0.5f : (q % 3 == 1 ? 0.0f : -0.25f);
		const Vector3 a(place(rng), y, place(rng));
		const Vector3 b(place(rng), q % 5 == 0 ? -y : y, place(rng));
		EXPECT_EQ(nav->get_closest_point_to_segment(a, b), scan->get_closest_point_to_segment(a, b)) << q;
	}
	memdelete(scan);
}

// Segments crossing meshes large enough that the crossings are looked up in
// their records' cells: polygons on a half-unit lattice whose boxes reach
// over their neighbours' cells (long strips, slopes, stacked floors, a few
// spanning the whole mesh, slivers and polygons of 1 and 2 corners), meshes
// moved, removed and side by side, and short segments straight down or
// slanted through lattice points, edges and corners (where crossings tie),
// beside long ones. Every answer must be the full scan's to the bit.
TEST_F(NavigationTest, SegmentsThroughLargeMeshesAnswerWhatTheScanAnswers) {
	const bool printing = _print_line_enabled;
	_print_line_enabled = false;
	std::mt19937 rng(4242);
	std::uniform_real_distribution<float> unit(0, 1);
	const auto lat = [&](int p_lo, int p_hi) { return std::uniform_int_distribution<int>(p_lo, p_hi)(rng) * 0.5f; };
	struct Shape {
		int polygons;
		float longest; // a strip's length, in lattice steps
		int spanning; // polygons across the whole mesh
		float scale; // of every coordinate
		int spread; // lattice steps the corners are drawn over
	} shapes[] = {
		{ 80, 1, 0, 1, 30 },
		{ 200, 6, 0, 1, 30 },
		{ 150, 2, 3, 1, 30 },
		{ 300, 12, 1, 1, 60 },
		{ 120, 2, 0, 1000, 30 },
		{ 64, 1, 2, 0.01f, 30 },
		{ 200, 60, 0, 1, 30 }, // strips of very different lengths: no cells
	};
	int crossings = 0;
	for (const Shape &shape : shapes) {
		Navigation *fast = memnew(Navigation);
		Navigation *scan = memnew(Navigation);
		scan->set_reference_open_list(true);
		std::vector<int> ids;
		for (int m = 0; m < 3; m++) {
			std::vector<Vector3> verts;
			std::vector<std::vector<int>> polys;
			for (int k = 0; k < shape.polygons; k++) {
				const bool spanning = k < shape.spanning;
				const int corners = k % 23 == 22 ? 1 + k % 2 : 3 + k % 2;
				const float floor = k % 5 == 0 ? 1.5f : 0.0f;
				const float slope = k % 7 == 0 ? 0.5f : 0.0f;
				const Vector3 o = spanning ? Vector3(-1, 0.75f, -1) : Vector3(lat(0, shape.spread), floor, lat(0, shape.spread));
				const float sx = spanning ? 18 : 0.5f * (1 + int(unit(rng) * shape.longest));
				const float sz = spanning ? 18 : (k % 3 ? 0.5f : 0.5f * (1 + int(unit(rng) * shape.longest)));
				std::vector<int> poly;
				for (int c = 0; c < corners; c++) {
					const Vector3 v = o + Vector3(c == 1 || c == 2 ? sx : 0, 0, c >= 2 ? sz : 0);
					verts.push_back(Vector3(v.x, v.y + slope * v.z, v.z) * shape.scale);
					poly.push_back((int)verts.size() - 1);
				}
				polys.push_back(poly);
			}
			const Ref<NavigationMesh> nm = mesh_of(verts, polys);
			const Transform xf(Matrix3(), Vector3(m == 2 ? 20 : 0, 0, 0) * shape.scale);
			ids.push_back(fast->navmesh_create(nm, xf));
			scan->navmesh_create(nm, xf);
		}
		// Unlinks and relinks rebuild and drop the cells.
		fast->navmesh_remove(ids[1]);
		scan->navmesh_remove(ids[1]);
		fast->navmesh_set_transform(ids[2], Transform(Matrix3(), Vector3(3.25f, 0, 0.5f) * shape.scale));
		scan->navmesh_set_transform(ids[2], Transform(Matrix3(), Vector3(3.25f, 0, 0.5f) * shape.scale));
		const int e = shape.spread + 12; // lattice steps over the meshes
		const auto anywhere = [&]() { return Vector3(unit(rng) * (e * 0.5f + 1) - 1, unit(rng) * 3 - 0.5f, unit(rng) * (e * 0.5f + 1) - 1); };
		for (int q = 0; q < 400; q++) {
			const Vector3 a = (q % 2 ? Vector3(lat(-2, e), lat(-1, 4), lat(-2, e)) : anywhere()) * shape.scale;
			Vector3 b;
			if (q % 4 < 2) {
				b = a - Vector3(0, 3, 0) * shape.scale;
			} else if (q % 4 == 2) {
				b = a + Vector3(lat(-2, 2), -3, lat(-2, 2)) * shape.scale;
			} else {
				b = anywhere() * shape.scale;
			}
			for (bool collide : { false, true }) {
				const Vector3 s = fast->get_closest_point_to_segment(a, b, collide);
				EXPECT_EQ(s, scan->get_closest_point_to_segment(a, b, collide)) << shape.polygons << " " << q << " " << collide;
				crossings += collide && s != Vector3();
			}
		}
		memdelete(fast);
		memdelete(scan);
	}
	_print_line_enabled = printing;
	EXPECT_GT(crossings, 500);
}

// ---------------------------------------------------------------------------
// NavigationMeshInstance
// ---------------------------------------------------------------------------

TEST_F(NavigationTest, InstanceRegistersWithTheNearestNavigationAndFollowsMoves) {
	Ref<NavigationMesh> nm = squares({ { 0, 0 } });
	Navigation *outer = add<Navigation>(root(), "outer");
	Navigation *inner = add<Navigation>(outer, "inner", Vector3(100, 0, 0));
	Spatial *mid = add<Spatial>(inner, "mid", Vector3(1, 0, 0));
	NavigationMeshInstance *inst = memnew(NavigationMeshInstance);
	inst->set_translation(Vector3(0, 0, 2));
	inst->set_navigation_mesh(nm);
	mid->add_child(inst);

	ASSERT_EQ(inst->get_navigation(), inner);
	ASSERT_NE(inst->get_nav_id(), -1);
	EXPECT_EQ(outer->get_navmesh_map().size(), 0);
	// Registered under mid's transform times its own, in inner's space.
	EXPECT_EQ(inner->get_navmesh_map()[inst->get_nav_id()].xform.origin, Vector3(1, 0, 2));
	EXPECT_EQ(inner->get_closest_point_owner(Vector3(1.5f, 0, 2.5f)), inst);

	// A move reaches the registration at the next transform flush; a move
	// of the Navigation itself relinks nothing.
	PrintCapture out;
	mid->set_translation(Vector3(3, 0, 0));
	flush();
	EXPECT_EQ(inner->get_navmesh_map()[inst->get_nav_id()].xform.origin, Vector3(3, 0, 2));
	out.lines.clear();
	inner->set_translation(Vector3(7, 0, 0));
	flush();
	EXPECT_TRUE(out.lines.empty());

	// Disabled: gone from the graph; enabled again: back under a new id.
	const int first_id = inst->get_nav_id();
	inst->set_enabled(false);
	EXPECT_EQ(inst->get_nav_id(), -1);
	EXPECT_TRUE(inner->get_simple_path(Vector3(3.5f, 0, 2.5f), Vector3(3.6f, 0, 2.6f)).empty());
	inst->set_enabled(true);
	EXPECT_GT(inst->get_nav_id(), first_id);
	EXPECT_EQ(inner->get_simple_path(Vector3(3.5f, 0, 2.5f), Vector3(3.6f, 0, 2.6f)).size(), 2);

	// The same mesh again changes nothing; another re-registers; null
	// leaves it unregistered.
	const int id = inst->get_nav_id();
	inst->set_navigation_mesh(nm);
	EXPECT_EQ(inst->get_nav_id(), id);
	inst->set_navigation_mesh(squares({ { 0, 0 }, { 1, 0 } }));
	EXPECT_GT(inst->get_nav_id(), id);
	EXPECT_EQ(inner->get_navmesh_map().size(), 1);
	inst->set_navigation_mesh(Ref<NavigationMesh>());
	EXPECT_EQ(inst->get_nav_id(), -1);
	EXPECT_EQ(inner->get_navmesh_map().size(), 0);

	// Leaving the tree unregisters and forgets the navigation node.
	inst->set_navigation_mesh(nm);
	mid->remove_child(inst);
	EXPECT_EQ(inst->get_nav_id(), -1);
	EXPECT_EQ(inst->get_navigation(), nullptr);
	EXPECT_EQ(inner->get_navmesh_map().size(), 0);
	// Outside the tree set_enabled only changes the flag.
	inst->set_enabled(false);
	mid->add_child(inst);
	EXPECT_EQ(inst->get_nav_id(), -1);
	EXPECT_EQ(inst->get_navigation(), inner);
	inst->set_enabled(true);
	EXPECT_NE(inst->get_nav_id(), -1);
}

TEST_F(NavigationTest, InstanceBelowAPlainNodeFindsNoNavigation) {
	Navigation *n = add<Navigation>(root(), "nav");
	Node *plain = memnew(Node);
	n->add_child(plain);
	NavigationMeshInstance *inst = memnew(NavigationMeshInstance);
	inst->set_navigation_mesh(squares({ { 0, 0 } }));
	plain->add_child(inst);
	EXPECT_EQ(inst->get_navigation(), nullptr);
	EXPECT_EQ(inst->get_nav_id(), -1);
	EXPECT_EQ(n->get_navmesh_map().size(), 0);
}

// In navigation debug mode the instance shows its mesh's outline through one
// MeshInstance child made at tree entry, in the navigation material, or the
// disabled one while the node is disabled; the child goes when the node
// leaves, and without debug mode none is made.
TEST_F(NavigationTest, DebugModeShowsTheOutlineInOneChild) {
	register_nav_type<MeshInstance>();
	Navigation *n = add<Navigation>(root(), "nav");
	Ref<NavigationMesh> mesh = squares({ { 0, 0 } });
	NavigationMeshInstance *plain = memnew(NavigationMeshInstance);
	plain->set_navigation_mesh(mesh);
	n->add_child(plain);
	EXPECT_EQ(plain->get_child_count(), 0);

	tree->set_debug_navigation_hint(true);
	NavigationMeshInstance *inst = memnew(NavigationMeshInstance);
	inst->set_navigation_mesh(mesh);
	inst->set_enabled(false);
	for (int round = 0; round < 2; round++) {
		n->add_child(inst);
		ASSERT_EQ(inst->get_child_count(), 1) << round;
		MeshInstance *view = inst->get_child(0)->cast_to<MeshInstance>();
		ASSERT_NE(view, nullptr);
		EXPECT_EQ(view->get_mesh(), mesh->get_debug_mesh());
		EXPECT_EQ(view->get_material_override(), tree->get_debug_navigation_disabled_material());
		inst->set_enabled(true);
		EXPECT_EQ(view->get_material_override(), tree->get_debug_navigation_material());
		inst->set_enabled(false);
		n->remove_child(inst);
		EXPECT_EQ(inst->get_child_count(), 0) << round;
	}
	memdelete(inst);
	tree->set_debug_navigation_hint(false);
}

} // namespace
