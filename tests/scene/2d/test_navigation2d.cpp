// 2D navigation: NavigationPolygon (stored form, outlines to convex pieces),
// the Navigation2D graph (cells, joins, bad polygons), the path search and
// funnel on hand-built polygons with exact points, the closest point and
// owner queries, the heap open list against the plain list on random grids,
// and NavigationPolygonInstance in a running tree with its debug drawing.

#include "scene/2d/navigation2d.h"
#include "scene/2d/navigation_polygon.h"

#include "core/math/geometry.h"
#include "core/print_string.h"
#include "scene/main/scene_main_loop.h"
#include "tests/scene/2d/tree_2d_test.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

template <class T>
void register_nav2d_type() {
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_type<T>();
}

struct Print2DCapture {
	PrintHandlerList handler;
	std::vector<std::string> lines;
	static void _print(void *p_self, const String &p_text) { static_cast<Print2DCapture *>(p_self)->lines.push_back(p_text.utf8().get_data()); }
	Print2DCapture() {
		handler.callback = _print;
		handler.user_data = this;
		add_print_handler(&handler);
	}
	~Print2DCapture() { remove_print_handler(&handler); }
};

DVector<Vector2> ring(const std::vector<Vector2> &p_points) {
	DVector<Vector2> d;
	for (const Vector2 &v : p_points)
		d.push_back(v);
	return d;
}

Ref<NavigationPolygon> polys_of(const std::vector<Vector2> &p_verts, const std::vector<std::vector<int>> &p_polys) {
	Ref<NavigationPolygon> np = memnew(NavigationPolygon);
	np->set_vertices(ring(p_verts));
	for (const auto &poly : p_polys) {
		Vector<int> p;
		for (int i : poly)
			p.push_back(i);
		np->add_polygon(p);
	}
	return np;
}

// Squares of side p_side, one polygon each, corners shared.
Ref<NavigationPolygon> cells_of(const std::vector<std::pair<int, int>> &p_cells, float p_side, bool p_reversed = false) {
	std::vector<Vector2> verts;
	std::vector<std::vector<int>> polys;
	auto vertex = [&](int x, int y) {
		const Vector2 v(x * p_side, y * p_side);
		for (size_t i = 0; i < verts.size(); i++)
			if (verts[i] == v)
				return (int)i;
		verts.push_back(v);
		return (int)verts.size() - 1;
	};
	for (const auto &c : p_cells) {
		std::vector<int> q = { vertex(c.first, c.second), vertex(c.first + 1, c.second), vertex(c.first + 1, c.second + 1), vertex(c.first, c.second + 1) };
		if (p_reversed)
			q = { q[3], q[2], q[1], q[0] };
		polys.push_back(q);
	}
	return polys_of(verts, polys);
}

std::vector<Vector2> pts(const Vector<Vector2> &p_path) {
	std::vector<Vector2> out;
	for (int i = 0; i < p_path.size(); i++)
		out.push_back(p_path[i]);
	return out;
}

double area(const Ref<NavigationPolygon> &p_np) {
	const DVector<Vector2> v = p_np->get_vertices();
	double total = 0;
	for (int i = 0; i < p_np->get_polygon_count(); i++) {
		const Vector<int> p = p_np->get_polygon(i);
		for (int k = 0; k < p.size(); k++) {
			const Vector2 a = v[p[k]];
			const Vector2 b = v[p[(k + 1) % p.size()]];
			total += 0.5 * ((double)a.x * b.y - (double)b.x * a.y);
		}
	}
	return total;
}

class Navigation2DTest : public Tree2DTest {
protected:
	Navigation2D *nav = nullptr;
	void SetUp() override {
		Tree2DTest::SetUp();
		register_nav2d_type<NavigationPolygon>();
		register_nav2d_type<Navigation2D>();
		register_nav2d_type<NavigationPolygonInstance>();
		nav = memnew(Navigation2D);
	}
	void TearDown() override {
		if (nav && !nav->get_parent())
			memdelete(nav);
		Tree2DTest::TearDown();
	}
};

// ---------------------------------------------------------------------------
// NavigationPolygon
// ---------------------------------------------------------------------------

TEST_F(Navigation2DTest, OutlinesBecomeConvexPiecesWithSharedCorners) {
	Ref<NavigationPolygon> np = memnew(NavigationPolygon);
	int changed = 0;
	// A square given clockwise comes out with positive area, corners 0..3.
	np->add_outline(ring({ Vector2(0, 0), Vector2(0, 10), Vector2(10, 10), Vector2(10, 0) }));
	np->add_outline(ring({ Vector2(50, 50), Vector2(60, 60) })); // too short: ignored
	np->make_polygons_from_outlines();
	ASSERT_EQ(np->get_polygon_count(), 1);
	EXPECT_EQ(np->get_polygon(0).size(), 4);
	EXPECT_EQ(np->get_vertices().size(), 4);
	EXPECT_DOUBLE_EQ(area(np), 100);
	(void)changed;

	// A hole: pieces cover the ring between, every index valid, no vertex
	// twice, and the hole's corners among the vertices.
	np->clear_outlines();
	np->add_outline(ring({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10) }));
	np->add_outline(ring({ Vector2(3, 3), Vector2(7, 3), Vector2(7, 7), Vector2(3, 7) }));
	np->make_polygons_from_outlines();
	EXPECT_GT(np->get_polygon_count(), 1);
	EXPECT_DOUBLE_EQ(area(np), 84);
	const DVector<Vector2> v = np->get_vertices();
	EXPECT_EQ(v.size(), 8);
	for (int i = 0; i < np->get_polygon_count(); i++)
		for (int idx : std::vector<int>(np->get_polygon(i).ptr(), np->get_polygon(i).ptr() + np->get_polygon(i).size()))
			EXPECT_TRUE(idx >= 0 && idx < v.size());

	// Three nested squares: the innermost is land again.
	np->add_outline(ring({ Vector2(4, 4), Vector2(6, 4), Vector2(6, 6), Vector2(4, 6) }));
	np->make_polygons_from_outlines();
	EXPECT_DOUBLE_EQ(area(np), 88);
}

// Outlines that touch another at a point of its border: the nesting is taken
// from a point of the outline off the other's border, so the touching point
// counts for nothing. Two squares that share a corner are two areas, whichever
// corner either outline starts at, and so are a square and a triangle whose
// corner lies on its side.
TEST_F(Navigation2DTest, OutlinesTouchingAtOnePointKeepTheirNesting) {
	const std::vector<Vector2> a = { Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10) };
	const std::vector<Vector2> b = { Vector2(10, 10), Vector2(20, 10), Vector2(20, 20), Vector2(10, 20) };
	struct Case {
		const char *name;
		std::vector<std::vector<Vector2>> outlines;
		double area;
		int vertices;
	};
	const Case cases[] = {
		{ "second starts at the shared corner", { a, b }, 200, 7 },
		{ "second starts elsewhere", { a, { b[1], b[2], b[3], b[0] } }, 200, 7 },
		{ "first starts at the shared corner", { { a[2], a[3], a[0], a[1] }, b }, 200, 7 },
		{ "a corner on the other's side", { a, { Vector2(10, 5), Vector2(20, 0), Vector2(20, 10) } }, 150, 7 },
	};
	for (const Case &c : cases) {
		Ref<NavigationPolygon> np = memnew(NavigationPolygon);
		for (const auto &o : c.outlines)
			np->add_outline(ring(o));
		Print2DCapture out;
		np->make_polygons_from_outlines();
		EXPECT_TRUE(out.lines.empty()) << c.name;
		EXPECT_DOUBLE_EQ(area(np), c.area) << c.name;
		EXPECT_EQ(np->get_vertices().size(), c.vertices) << c.name;
	}
}

TEST_F(Navigation2DTest, FailedPartitionChangesNothing) {
	Ref<NavigationPolygon> np = polys_of({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }, { { 0, 1, 2 } });
	Print2DCapture out;
	// An outline point that is not finite fails before anything is tried.
	for (const DVector<Vector2> &bad : { ring({ Vector2(0, 0), Vector2(1, 0), Vector2(1, NAN) }), ring({ Vector2(0, 0), Vector2(INFINITY, 0), Vector2(1, 1) }) }) {
		np->clear_outlines();
		np->add_outline(bad);
		np->make_polygons_from_outlines();
	}
	EXPECT_EQ(out.lines, (std::vector<std::string>{ "convex partition failed!", "convex partition failed!" }));
	EXPECT_EQ(np->get_polygon_count(), 1);
	EXPECT_EQ(np->get_vertices().size(), 3);
}

TEST_F(Navigation2DTest, PolygonStoredFormAndOutlineEdits) {
	Ref<NavigationPolygon> np = memnew(NavigationPolygon);
	np->add_outline(ring({ Vector2(1, 1) }));
	np->add_outline_at_index(ring({ Vector2(2, 2) }), 0);
	np->add_outline_at_index(ring({ Vector2(3, 3) }), 2);
	EXPECT_EQ(np->get_outline(0)[0], Vector2(2, 2));
	EXPECT_EQ(np->get_outline(2)[0], Vector2(3, 3));
	np->remove_outline(1);
	EXPECT_EQ(np->get_outline_count(), 2);

	Ref<NavigationPolygon> copy = memnew(NavigationPolygon);
	for (const char *name : { "vertices", "polygons", "outlines" })
		copy->set(name, np->get(name));
	EXPECT_EQ(Array(copy->get("outlines")).size(), 2);
	EXPECT_EQ(DVector<Vector2>(Array(copy->get("outlines"))[1])[0], Vector2(3, 3));

	ErrorCapture errors;
	np->set_outline(5, ring({}));
	np->remove_outline(-1);
	EXPECT_EQ(np->get_outline(2).size(), 0);
	EXPECT_EQ(np->get_polygon(0).size(), 0);
	np->add_outline_at_index(ring({}), 9);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_idx out of size (outlines.size()).", "Index p_idx out of size (outlines.size()).", "Index p_idx out of size (outlines.size()).", "Index p_idx out of size (polygons.size()).", "Index p_pos out of size (size()+1)." }));
}

// ---------------------------------------------------------------------------
// The graph and the queries
// ---------------------------------------------------------------------------

TEST_F(Navigation2DTest, CellsWindingAndBadPolygons) {
	Print2DCapture out;
	ErrorCapture errors;
	// (10.2, 5) and (10.9, 5.7) share a cell; 9.99 and 10 do not.
	const int a = nav->navpoly_create(polys_of({ Vector2(0, 0), Vector2(10.2f, 5), Vector2(0, 10) }, { { 0, 1, 2 } }), Matrix32());
	nav->navpoly_create(polys_of({ Vector2(0, 0), Vector2(10.9f, 5.7f), Vector2(20, 0) }, { { 0, 1, 2 } }), Matrix32());
	nav->navpoly_create(polys_of({ Vector2(0, 10), Vector2(9.99f, 5), Vector2(-5, 20) }, { { 0, 1, 2 } }), Matrix32());
	const Navigation2D::Polygon &pa = nav->get_navpoly_map()[a].polygons[0];
	EXPECT_NE(pa.edges[0].connected, nullptr);
	EXPECT_EQ(pa.edges[1].connected, nullptr);

	// Winding: (0,0),(1,0),(0,1) is not clockwise, its mirror is.
	const int w = nav->navpoly_create(polys_of({ Vector2(100, 100), Vector2(101, 100), Vector2(100, 101) }, { { 0, 1, 2 }, { 0, 2, 1 } }), Matrix32());
	EXPECT_FALSE(nav->get_navpoly_map()[w].polygons[0].clockwise);
	EXPECT_TRUE(nav->get_navpoly_map()[w].polygons.back().clockwise);

	// Out-of-range indices and cells beyond 32 bits leave their polygon out.
	const int bad = nav->navpoly_create(polys_of({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(3e9f, 0), Vector2(NAN, 0) }, { { 0, 1, 5 }, { 0, 1, 3 }, { 0, 1, 4 }, { 0, 1, 2 } }), Matrix32());
	EXPECT_EQ(nav->get_navpoly_map()[bad].polygons.size(), 1u);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>(3, "Condition ' !valid ' is true. Continuing..:")));
	EXPECT_EQ(nav->navpoly_create(Ref<NavigationPolygon>(), Matrix32()), -1);

	nav->navpoly_set_transform(w, Matrix32());
	EXPECT_EQ(out.lines, (std::vector<std::string>(5, "LINK")));
	for (const auto &id : { 1, 2, 3, 4, 5 })
		nav->navpoly_remove(id);
	EXPECT_EQ(nav->get_connection_map().size(), 0);
}

TEST_F(Navigation2DTest, PathsOverTheLAndPlacementOutsideIt) {
	const std::vector<Vector2> v = { Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10), Vector2(20, 0), Vector2(20, 10), Vector2(20, 20), Vector2(10, 20) };
	struct Case {
		const char *name;
		bool reversed;
		Vector2 start, end;
		bool optimize;
		std::vector<Vector2> path;
	};
	const Case cases[] = {
		{ "optimized", false, Vector2(2, 5), Vector2(15, 18), true, { Vector2(2, 5), Vector2(10, 10), Vector2(15, 18) } },
		{ "optimized, other winding", true, Vector2(2, 5), Vector2(15, 18), true, { Vector2(2, 5), Vector2(10, 10), Vector2(15, 18) } },
		{ "midpoints", false, Vector2(2, 5), Vector2(15, 18), false, { Vector2(2, 5), Vector2(10, 5), Vector2(15, 10), Vector2(15, 18) } },
		{ "midpoints, other winding", true, Vector2(2, 5), Vector2(15, 18), false, { Vector2(2, 5), Vector2(10, 5), Vector2(15, 10), Vector2(15, 18) } },
		{ "straight", false, Vector2(2, 5), Vector2(18, 5), true, { Vector2(2, 5), Vector2(18, 5) } },
		{ "start outside", false, Vector2(-5, 5), Vector2(15, 18), true, { Vector2(0, 5), Vector2(10, 10), Vector2(15, 18) } },
		{ "same polygon", false, Vector2(12, 2), Vector2(18, 8), false, { Vector2(12, 2), Vector2(18, 8) } },
		// Within one unit of the first corner counts as outside.
		{ "truncated offsets", false, Vector2(0.5f, 0.5f), Vector2(5, 5), true, { Vector2(0.5f, 0), Vector2(5, 5) } },
	};
	for (const Case &c : cases) {
		Navigation2D *n = memnew(Navigation2D);
		n->navpoly_create(cells_of({ { 0, 0 }, { 1, 0 }, { 1, 1 } }, 10, c.reversed), Matrix32());
		EXPECT_EQ(pts(n->get_simple_path(c.start, c.end, c.optimize)), c.path) << c.name;
		memdelete(n);
	}
	(void)v;
}

// The L again with its corner cell a polygon of six corners (two more on the
// sides it shares with no one), laid over the numbers a removed polygon set
// gave back: a polygon of more than four edges keeps its links apart from
// the search's blocks.
TEST_F(Navigation2DTest, PathsThroughAPolygonOfSixCorners) {
	const std::vector<Vector2> v = { Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10), Vector2(15, 0), Vector2(20, 0), Vector2(20, 5), Vector2(20, 10), Vector2(20, 20), Vector2(10, 20) };
	const std::vector<std::vector<int>> polys = { { 0, 1, 2, 3 }, { 1, 4, 5, 6, 7, 2 }, { 2, 7, 8, 9 } };
	struct Case {
		const char *name;
		Vector2 start, end;
		bool optimize;
		std::vector<Vector2> path;
	};
	const Case cases[] = {
		{ "through it", Vector2(2, 5), Vector2(15, 18), true, { Vector2(2, 5), Vector2(10, 10), Vector2(15, 18) } },
		{ "through it, midpoints", Vector2(2, 5), Vector2(15, 18), false, { Vector2(2, 5), Vector2(10, 5), Vector2(15, 10), Vector2(15, 18) } },
		{ "from it", Vector2(18, 2), Vector2(2, 5), false, { Vector2(18, 2), Vector2(10, 5), Vector2(2, 5) } },
		{ "into it", Vector2(15, 18), Vector2(18, 2), false, { Vector2(15, 18), Vector2(15, 10), Vector2(18, 2) } },
	};
	for (const Case &c : cases) {
		for (bool plain : { false, true }) {
			Navigation2D *n = memnew(Navigation2D);
			n->set_reference_open_list(plain);
			n->navpoly_remove(n->navpoly_create(cells_of({ { 5, 5 }, { 5, 6 }, { 6, 6 } }, 10), Matrix32()));
			n->navpoly_create(polys_of(v, polys), Matrix32());
			EXPECT_EQ(pts(n->get_simple_path(c.start, c.end, c.optimize)), c.path) << c.name << (plain ? ", plain list" : "");
			memdelete(n);
		}
	}
}

TEST_F(Navigation2DTest, ClosestPointOwnerAndUnreachableEnds) {
	EXPECT_TRUE(nav->get_simple_path(Vector2(), Vector2(1, 1)).empty());
	EXPECT_EQ(nav->get_closest_point(Vector2(3, 3)), Vector2());
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(3, 3)), nullptr);

	Node *owner = memnew(Node);
	nav->navpoly_create(cells_of({ { 0, 0 } }, 10), Matrix32(), owner);
	nav->navpoly_create(cells_of({ { 0, 0 } }, 10), Matrix32(0, Vector2(30, 0)));
	EXPECT_EQ(nav->get_closest_point(Vector2(5, 5)), Vector2(5, 5));
	EXPECT_EQ(nav->get_closest_point(Vector2(-5, 5)), Vector2(0, 5));
	EXPECT_EQ(nav->get_closest_point(Vector2(0.5f, 0.5f)), Vector2(0.5f, 0));
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(5, 5)), owner);
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(35, 5)), nullptr);
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(-3, 5)), owner);
	// Not connected: no path.
	EXPECT_TRUE(nav->get_simple_path(Vector2(5, 5), Vector2(35, 5)).empty());
	// A freed owner answers null.
	memdelete(owner);
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(5, 5)), nullptr);
	// Non-finite queries find nothing.
	EXPECT_TRUE(nav->get_simple_path(Vector2(NAN, 0), Vector2(5, 5)).empty());
	// A point that is not finite lies in nothing and is placed nowhere.
	for (const Vector2 &p : { Vector2(INFINITY, 0), Vector2(5, INFINITY), Vector2(-INFINITY, 5), Vector2(5, -INFINITY), Vector2(INFINITY, INFINITY) }) {
		const Vector2 c = nav->get_closest_point(p);
		EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
		for (const Vector2 &q : pts(nav->get_simple_path(p, Vector2(5, 5))))
			EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
	}
}

TEST_F(Navigation2DTest, HeapSearchGivesThePlainListPathsOnRandomGrids) {
	// Thousands of LINK lines say nothing here.
	const bool printing = _print_line_enabled;
	_print_line_enabled = false;
	std::mt19937 rng(777);
	std::uniform_real_distribution<float> unit(0, 1);
	int routes = 0;
	for (int round = 0; round < 40; round++) {
		const int n = 4 + round % 9;
		std::vector<std::pair<int, int>> cells;
		for (int x = 0; x < n; x++)
			for (int y = 0; y < n; y++)
				if (unit(rng) > 0.3f)
					cells.push_back({ x, y });
		if (cells.empty())
			continue;
		Navigation2D *heap = memnew(Navigation2D);
		Navigation2D *plain = memnew(Navigation2D);
		plain->set_reference_open_list(true);
		for (Navigation2D *nv : { heap, plain }) {
			if (round % 2)
				for (const auto &c : cells)
					nv->navpoly_create(cells_of({ c }, 8, c.second % 2), Matrix32());
			else
				nv->navpoly_create(cells_of(cells, 8, round % 3 == 0), Matrix32());
		}
		for (int q = 0; q < 10; q++) {
			const Vector2 a(unit(rng) * n * 8, unit(rng) * n * 8);
			const Vector2 b(unit(rng) * n * 8, unit(rng) * n * 8);
			for (bool opt : { false, true }) {
				const std::vector<Vector2> want = pts(plain->get_simple_path(a, b, opt));
				EXPECT_EQ(pts(heap->get_simple_path(a, b, opt)), want) << "round " << round << " query " << q;
				routes += want.size() > 2;
			}
		}
		memdelete(heap);
		memdelete(plain);
	}
	_print_line_enabled = printing;
	EXPECT_GT(routes, 100);
}

// The start's polygon shares two edges with the one below it, the nearer
// first: the search's first ring reaches that polygon twice and keeps the
// later, dearer values, so the heap holds an entry of it at the first cost
// that is no longer its own. That entry comes off before the polygon to the
// right, which reaches the end first at its true cost, and must be passed
// over: expanding the polygon below from it would reach the end through
// that polygon instead (the path bending at (10, 0)).
TEST_F(Navigation2DTest, AnEntryLeftByACostChangeIsNeverPicked) {
	// The start's polygon (corners 0-4), the one below it (5-7 and 0-2), the
	// one to the right (8 and 2, 3) and the end's (9 and 6, 8, 2).
	const std::vector<Vector2> v = { Vector2(0, 0), Vector2(10, 0), Vector2(20, 0), Vector2(20, 20), Vector2(0, 20), Vector2(-20, -10), Vector2(20, -10), Vector2(-20, 0), Vector2(30, 0), Vector2(30, -10) };
	const std::vector<std::vector<int>> polys = { { 0, 1, 2, 3, 4 }, { 5, 6, 2, 1, 0, 7 }, { 2, 8, 3 }, { 6, 9, 8, 2 } };
	for (bool plain : { false, true }) {
		Navigation2D *n = memnew(Navigation2D);
		n->set_reference_open_list(plain);
		n->navpoly_create(polys_of(v, polys), Matrix32());
		const std::vector<Vector2> want = { Vector2(2, 2), Vector2(20, 0), Vector2(25, -5) };
		EXPECT_EQ(pts(n->get_simple_path(Vector2(2, 2), Vector2(25, -5), true)), want) << (plain ? "plain list" : "heap");
		memdelete(n);
	}
}

// The index against the full scans. Polygons of unit and of tile size,
// thin slivers, degenerate fans (repeated and collinear corners), shapes
// that double back, and polygons of one and two corners, on the integer
// lattice; each registration with its own owner, some moved or removed.
// Query points on the lattice (on corners and edges, where the truncated
// containment test and equal edge distances decide), within a unit of a
// corner, anywhere near, and far away. Every answer must be the same to the
// bit.
TEST_F(Navigation2DTest, IndexAnswersWhatTheFullScansAnswer) {
	const bool printing = _print_line_enabled;
	_print_line_enabled = false;
	std::mt19937 rng(4049);
	std::uniform_int_distribution<int> lattice(-4, 40);
	std::uniform_real_distribution<float> unit(0, 1);
	auto corner = [&]() { return Vector2(lattice(rng), lattice(rng)); };
	int inside = 0;
	int owner_changes = 0;
	for (int round = 0; round < 30; round++) {
		Navigation2D *fast = memnew(Navigation2D);
		Navigation2D *scan = memnew(Navigation2D);
		scan->set_reference_open_list(true);
		std::vector<Node *> owners;
		std::vector<int> ids;
		std::vector<Vector2> seen;
		for (int m = 0; m < 1 + round % 5; m++) {
			std::vector<Vector2> verts;
			std::vector<std::vector<int>> polys;
			for (int k = 0; k < 3 + (int)(unit(rng) * 10); k++) {
				const Vector2 o = corner();
				const float side = k % 3 == 0 ? 1 : 8 * (1 + k % 2);
				std::vector<Vector2> ring;
				switch (k % 6) {
					case 0:
					case 1:
					case 2: // squares, either winding
						ring = { o, o + Vector2(side, 0), o + Vector2(side, side), o + Vector2(0, side) };
						if (k % 2)
							ring = { ring[3], ring[2], ring[1], ring[0] };
						break;
					case 3: // a sliver and a random triangle
						ring = { o, o + Vector2(30, 1), o + Vector2(31, 1) };
						polys.push_back({});
						for (int c = 0; c < 3; c++) {
							verts.push_back(corner());
							polys.back().push_back((int)verts.size() - 1);
						}
						break;
					case 4: // degenerate fans: a repeated corner, a corner between two others
						ring = { o, o + Vector2(side, 0), o + Vector2(side, 0), o + Vector2(side, side) };
						polys.push_back({});
						for (const Vector2 &v : { o + Vector2(4, 0), o, o + Vector2(8, 0), o + Vector2(4, 4) }) {
							verts.push_back(v);
							polys.back().push_back((int)verts.size() - 1);
						}
						break;
					default: // one and two corners, and a bow tie
						ring = { o, o + Vector2(side, side), o + Vector2(side, 0), o + Vector2(0, side) };
						polys.push_back({ (int)verts.size() });
						verts.push_back(o);
						polys.push_back({ (int)verts.size(), (int)verts.size() + 1 });
						verts.push_back(o + Vector2(0, side));
						verts.push_back(o + Vector2(side, side));
						break;
				}
				polys.push_back({});
				for (const Vector2 &v : ring) {
					verts.push_back(v);
					polys.back().push_back((int)verts.size() - 1);
					seen.push_back(v);
				}
			}
			owners.push_back(memnew(Node));
			const Ref<NavigationPolygon> np = polys_of(verts, polys);
			const Matrix32 xf(0, Vector2(m % 2 ? 0.5f : 0, 0));
			ids.push_back(fast->navpoly_create(np, xf, owners.back()));
			scan->navpoly_create(np, xf, owners.back());
		}
		if (round % 3 == 1) {
			fast->navpoly_remove(ids[0]);
			scan->navpoly_remove(ids[0]);
			fast->navpoly_set_transform(ids.back(), Matrix32(0, Vector2(3, 1)));
			scan->navpoly_set_transform(ids.back(), Matrix32(0, Vector2(3, 1)));
		}
		Object *last_owner = nullptr;
		for (int q = 0; q < 80; q++) {
			Vector2 a;
			switch (q % 4) {
				case 0:
					a = corner();
					break;
				case 1: // within a unit of a corner
					a = seen[(size_t)(unit(rng) * seen.size())] + Vector2(unit(rng) * 2 - 1, unit(rng) * 2 - 1);
					break;
				case 2:
					a = Vector2(unit(rng) * 50 - 5, unit(rng) * 50 - 5);
					break;
				default:
					a = Vector2(unit(rng) * 2e4f - 1e4f, unit(rng) * 2e4f - 1e4f);
					break;
			}
			const Vector2 b = corner();
			EXPECT_EQ(fast->get_closest_point(a), scan->get_closest_point(a)) << round << " " << q;
			inside += fast->get_closest_point(a) == a;
			if (fast->get_closest_point(a) != a) {
				// Outside every fan: the nearest point of the snapped edges,
				// worked out here with the geometry library's segment rule.
				float best = 1e20f;
				Vector2 want;
				const auto &regs = fast->get_navpoly_map();
				for (auto M = regs.front(); M; M = M->next())
					for (const auto &p : M->get().polygons)
						for (int i = 0; i < p.edges.size(); i++) {
							const auto &k0 = p.edges[i].vertex_key;
							const auto &k1 = p.edges[(i + 1) % p.edges.size()].vertex_key;
							const Vector2 seg[2] = { Vector2(k0.x(), k0.y()), Vector2(k1.x(), k1.y()) };
							const Vector2 c = Geometry::get_closest_point_to_segment_2d(a, seg);
							if (c.distance_squared_to(a) < best) {
								best = c.distance_squared_to(a);
								want = c;
							}
						}
				EXPECT_EQ(fast->get_closest_point(a), want) << round << " " << q;
			}
			Object *owner = fast->get_closest_point_owner(a);
			EXPECT_EQ(owner, scan->get_closest_point_owner(a)) << round << " " << q;
			owner_changes += owner != last_owner;
			last_owner = owner;
			for (bool opt : { false, true })
				EXPECT_EQ(pts(fast->get_simple_path(a, b, opt)), pts(scan->get_simple_path(a, b, opt))) << round << " " << q;
		}
		memdelete(fast);
		memdelete(scan);
		for (Node *o : owners)
			memdelete(o);
	}
	_print_line_enabled = printing;
	EXPECT_GT(inside, 200);
	EXPECT_GT(owner_changes, 300);
}

// ---------------------------------------------------------------------------
// NavigationPolygonInstance
// ---------------------------------------------------------------------------

TEST_F(Navigation2DTest, InstanceRegistersThroughNode2DParentsOnly) {
	Navigation2D *n = add<Navigation2D>(root(), "nav", Vector2(100, 0));
	Node2D *mid = add<Node2D>(n, "mid", Vector2(10, 0));
	NavigationPolygonInstance *inst = memnew(NavigationPolygonInstance);
	inst->set_pos(Vector2(0, 20));
	inst->set_navigation_polygon(cells_of({ { 0, 0 } }, 10));
	mid->add_child(inst);
	ASSERT_EQ(inst->get_navigation(), n);
	ASSERT_NE(inst->get_nav_id(), -1);
	EXPECT_EQ(n->get_navpoly_map()[inst->get_nav_id()].xform.get_origin(), Vector2(10, 20));
	EXPECT_EQ(n->get_closest_point_owner(Vector2(15, 25)), inst);

	// Moves follow at the transform flush.
	mid->set_pos(Vector2(30, 0));
	frame();
	EXPECT_EQ(n->get_navpoly_map()[inst->get_nav_id()].xform.get_origin(), Vector2(30, 20));

	// Off and on: a new id; the same resource again: nothing.
	const int id = inst->get_nav_id();
	inst->set_enabled(false);
	EXPECT_EQ(inst->get_nav_id(), -1);
	EXPECT_EQ(n->get_navpoly_count(), 0);
	inst->set_enabled(true);
	EXPECT_GT(inst->get_nav_id(), id);
	const int id2 = inst->get_nav_id();
	inst->set_navigation_polygon(inst->get_navigation_polygon());
	EXPECT_EQ(inst->get_nav_id(), id2);
	inst->set_navigation_polygon(Ref<NavigationPolygon>());
	EXPECT_EQ(inst->get_nav_id(), -1);
	EXPECT_EQ(n->get_navpoly_count(), 0);

	// Below a plain Node: not found.
	inst->set_navigation_polygon(cells_of({ { 0, 0 } }, 10));
	mid->remove_child(inst);
	EXPECT_EQ(inst->get_navigation(), nullptr);
	Node *plain = memnew(Node);
	n->add_child(plain);
	plain->add_child(inst);
	EXPECT_EQ(inst->get_navigation(), nullptr);
	EXPECT_EQ(inst->get_nav_id(), -1);
	EXPECT_EQ(n->get_navpoly_count(), 0);
}

TEST_F(Navigation2DTest, InstanceDrawsItsFansInTheDebugColours) {
	tree->set_debug_navigation_hint(true);
	NavigationPolygonInstance *inst = memnew(NavigationPolygonInstance);
	inst->set_navigation_polygon(cells_of({ { 0, 0 }, { 1, 0 } }, 10));
	root()->add_child(inst);
	vs->calls.clear();
	frame();
	const std::vector<std::string> drawn = vs->filtered("canvas_item_add_triangle_array");
	ASSERT_EQ(drawn.size(), 1u);

	// A bad index stops the drawing with the index report.
	Ref<NavigationPolygon> bad = polys_of({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }, { { 0, 1, 7 } });
	inst->set_navigation_polygon(bad);
	ErrorCapture errors;
	vs->calls.clear();
	inst->update();
	frame();
	EXPECT_TRUE(vs->filtered("canvas_item_add_triangle_array").empty());
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index idx out of size (vsize)." }));
}

} // namespace
