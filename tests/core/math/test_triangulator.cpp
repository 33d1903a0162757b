/*
 * Exercises polygon operations that read a TriangulatorPoly or a list of them and append pieces to
 * an output list, returning 1 on success and 0 on failure. Polygons are built by make_poly and
 * turned back into points by points_of and pieces_of, so small cases compare vertex by vertex,
 * including start vertex and piece order. Bigger cases rest on piece counts, convexity and signed
 * area, which cutting must preserve. Near the end, one table of operations is run over non-finite
 * and random rings.
 */
#include "core/math/triangulator.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

// GoogleTest finds PrintTo through the namespace of its argument type, and that lookup does not
// enter an unnamed namespace, so the function has to stay at global scope beside Vector2.
static void PrintTo(const Vector2 &p_v, std::ostream *os) {
	*os << "(" << p_v.x << ", " << p_v.y << ")";
}

namespace {

typedef std::vector<Vector2> Points;

// Init has to come first: it sizes the storage that the loop writes, and it clears the hole flag,
// so a SetHole call made earlier would be lost. An empty point list gives a polygon with no
// points.
TriangulatorPoly make_poly(const Points &p_points, bool p_hole = false) {
	TriangulatorPoly poly;
	poly.Init((int)p_points.size());
	for (int i = 0; i < (int)p_points.size(); i++) {
		poly[i] = p_points[i];
	}
	poly.SetHole(p_hole);
	return poly;
}

Points points_of(const TriangulatorPoly &p_poly) {
	Points out;
	for (int i = 0; i < p_poly.GetNumPoints(); i++) {
		out.push_back(p_poly[i]);
	}
	return out;
}

std::vector<Points> pieces_of(const List<TriangulatorPoly> &p_list) {
	std::vector<Points> out;
	for (const List<TriangulatorPoly>::Element *E = p_list.front(); E; E = E->next()) {
		out.push_back(points_of(E->get()));
	}
	return out;
}

// Signed area in double; exact for the small integer coordinates used here.
double area_of(const TriangulatorPoly &p_poly) {
	double area = 0;
	const int n = p_poly.GetNumPoints();
	for (int i = 0; i < n; i++) {
		const Vector2 &a = p_poly[i];
		const Vector2 &b = p_poly[(i + 1) % n];
		area += (double)a.x * b.y - (double)a.y * b.x;
	}
	return area * 0.5;
}

double area_of(const List<TriangulatorPoly> &p_list) {
	double area = 0;
	for (const List<TriangulatorPoly>::Element *E = p_list.front(); E; E = E->next()) {
		area += area_of(E->get());
	}
	return area;
}

// Tests the turn at each corner; adding n before the modulo keeps the previous index from going
// negative at i = 0. IsReflex is false for a straight corner, so collinear points do not make a
// piece count as non-convex.
bool is_convex_piece(const TriangulatorPoly &p_poly) {
	TriangulatorPartition tp;
	const int n = p_poly.GetNumPoints();
	for (int i = 0; i < n; i++) {
		if (tp.IsReflex(p_poly[(i + n - 1) % n], p_poly[i], p_poly[(i + 1) % n])) {
			return false;
		}
	}
	return true;
}

const Points kSquare = { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } };
const Points kClockwiseSquare = { { 0, 0 }, { 0, 4 }, { 4, 4 }, { 4, 0 } };
const Points kHoleCW = { { 1, 1 }, { 1, 3 }, { 3, 3 }, { 3, 1 } };
const Points kHoleCCW = { { 1, 1 }, { 3, 1 }, { 3, 3 }, { 1, 3 } };
const Points kTriangle = { { 0, 0 }, { 1, 0 }, { 0, 1 } };
const Points kLShape = { { 0, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 0, 2 } };
// Merge vertex at (2, 2): not y-monotone.
const Points kNotch = { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 3, 4 }, { 2, 2 }, { 1, 4 }, { 0, 4 } };

// The hole flag is set whatever the winding of p_hole, which lets a test tell whether an operation
// goes by the flag or by orientation.
List<TriangulatorPoly> square_with_hole(const Points &p_hole) {
	List<TriangulatorPoly> polys;
	polys.push_back(make_poly(kSquare));
	polys.push_back(make_poly(p_hole, true));
	return polys;
}

} // namespace

/* TriangulatorPoly */

TEST(TriangulatorPoly, Orientation) {
	struct Case {
		Points points;
		int orientation;
	} cases[] = {
		{ kTriangle, 1 },
		{ { { 0, 1 }, { 1, 0 }, { 0, 0 } }, -1 },
		{ { { 0, 0 }, { 1, 1 }, { 2, 2 } }, 0 },
		{ {}, 0 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(make_poly(c.points).GetOrientation(), c.orientation);
	}
}

TEST(TriangulatorPoly, SetOrientationInvertsOnlyWhenNeeded) {
	TriangulatorPoly poly = make_poly(kClockwiseSquare);
	poly.SetOrientation(TriangulatorPoly::ORIENTATION_CW);
	EXPECT_EQ(points_of(poly), kClockwiseSquare);
	poly.SetOrientation(TriangulatorPoly::ORIENTATION_CCW);
	EXPECT_EQ(points_of(poly), (Points{ { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 } }));

	const Points collinear = { { 0, 0 }, { 1, 1 }, { 2, 2 } };
	TriangulatorPoly degenerate = make_poly(collinear);
	// Orientation 0 does not match the target, yet the order is left alone: reversing collinear
	// points could not give them a winding.
	degenerate.SetOrientation(TriangulatorPoly::ORIENTATION_CW);
	EXPECT_EQ(points_of(degenerate), collinear);
}

TEST(TriangulatorPoly, InitClearsTheHoleFlagAndCopiesAreDeep) {
	TriangulatorPoly hole = make_poly(kHoleCW, true);
	TriangulatorPoly copy(hole);
	TriangulatorPoly assigned;
	assigned = hole;
	// Re-initialising the source after copying shows that the copies own their storage, since
	// shared storage would change here. The two new points read as (0, 0).
	hole.Init(2);
	EXPECT_FALSE(hole.IsHole());
	EXPECT_EQ(points_of(hole), (Points{ { 0, 0 }, { 0, 0 } }));
	EXPECT_TRUE(copy.IsHole());
	EXPECT_EQ(points_of(copy), kHoleCW);
	EXPECT_TRUE(assigned.IsHole());
	EXPECT_EQ(points_of(assigned), kHoleCW);

	// Self-assignment must not release the points before copying them.
	assigned = assigned;
	EXPECT_EQ(points_of(assigned), kHoleCW);

	ErrorCapture errors;
	// A negative count is reported and leaves the polygon empty, not with its former points: the
	// count is 0 and the pointer null.
	assigned.Init(-1);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' p_num_points < 0 ' is true." });
	EXPECT_EQ(assigned.GetNumPoints(), 0);
	EXPECT_EQ(assigned.GetPoints(), nullptr);
}

/* Predicates */

TEST(TriangulatorPartition, Predicates) {
	TriangulatorPartition tp;
	// The turn a, b, c has cross product 2 * 1 - 0 * 1 = 2, a left turn, and a, c, b gives -2. For
	// a, b, d it is 0, which is neither convex nor reflex, so one predicate is not the negation of
	// the other.
	const Vector2 a(0, 0), b(2, 0), c(1, 1), d(3, 0);
	EXPECT_TRUE(tp.IsConvex(a, b, c));
	EXPECT_FALSE(tp.IsReflex(a, b, c));
	EXPECT_TRUE(tp.IsReflex(a, c, b));
	EXPECT_FALSE(tp.IsConvex(a, b, d));
	EXPECT_FALSE(tp.IsReflex(a, b, d));

	EXPECT_TRUE(tp.IsInside(Vector2(0, 0), Vector2(4, 0), Vector2(0, 4), Vector2(1, 1)));
	EXPECT_TRUE(tp.IsInside(Vector2(0, 0), Vector2(4, 0), Vector2(0, 4), Vector2(2, 0)));
	EXPECT_FALSE(tp.IsInside(Vector2(0, 0), Vector2(4, 0), Vector2(0, 4), Vector2(3, 3)));

	// Corner (4,0) of the counter-clockwise square (convex) and the reflex
	// corner (1,1) of the L shape.
	EXPECT_TRUE(tp.InCone(Vector2(0, 0), Vector2(4, 0), Vector2(4, 4), Vector2(3, 1)));
	EXPECT_FALSE(tp.InCone(Vector2(0, 0), Vector2(4, 0), Vector2(4, 4), Vector2(5, 1)));
	EXPECT_TRUE(tp.InCone(Vector2(2, 1), Vector2(1, 1), Vector2(1, 2), Vector2(0, 0)));
	// At a reflex corner the cone is everything but the gap of the notch: (0, 0) lies on the solid
	// side, while (2, 2) lies in the quarter that the L shape leaves out.
	EXPECT_FALSE(tp.InCone(Vector2(2, 1), Vector2(1, 1), Vector2(1, 2), Vector2(2, 2)));

	EXPECT_EQ(tp.Normalize(Vector2(0, 0)), Vector2(0, 0));
	EXPECT_EQ(tp.Normalize(Vector2(3, 4)), Vector2(0.6f, 0.8f));
	EXPECT_FLOAT_EQ(tp.Distance(Vector2(1, 1), Vector2(4, 5)), 5.0f);
}

TEST(TriangulatorPartition, Intersects) {
	// Segments that share an end point give 0 even when they overlap, so polygon edges that meet
	// at a vertex do not count as crossing. An end that touches the middle of the other segment
	// does count, as does a collinear overlap with no common end.
	struct Case {
		const char *name;
		Vector2 p11, p12, p21, p22;
		int result;
	} cases[] = {
		{ "crossing", { 0, 0 }, { 2, 2 }, { 0, 2 }, { 2, 0 }, 1 },
		{ "end touches the other segment", { 0, 0 }, { 2, 0 }, { 1, 0 }, { 1, 3 }, 1 },
		{ "collinear overlap", { 0, 0 }, { 2, 0 }, { 1, 0 }, { 3, 0 }, 1 },
		{ "disjoint", { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 }, 0 },
		{ "shared end point", { 0, 0 }, { 2, 0 }, { 2, 0 }, { 2, 2 }, 0 },
		{ "shared end point, overlapping", { 0, 0 }, { 2, 0 }, { 0, 0 }, { 1, 0 }, 0 },
		{ "same segment reversed", { 0, 0 }, { 2, 0 }, { 2, 0 }, { 0, 0 }, 0 },
	};
	TriangulatorPartition tp;
	for (const auto &c : cases) {
		EXPECT_EQ(tp.Intersects(c.p11, c.p12, c.p21, c.p22), c.result) << c.name;
	}
}

/* RemoveHoles */

TEST(TriangulatorPartition, RemoveHolesBridgesToTheClosestDirection) {
	TriangulatorPartition tp;
	List<TriangulatorPoly> in = square_with_hole(kHoleCW);
	List<TriangulatorPoly> out;
	ASSERT_EQ(tp.RemoveHoles(&in, &out), 1);
	ASSERT_EQ(out.size(), 1);
	EXPECT_FALSE(out.front()->get().IsHole());
	// The bridge runs from (4, 4) to (3, 3) and back, so both points occur twice and the ring has
	// 4 + 4 + 2 = 10 points. Walked in both directions, the bridge adds no area: 16 - 4 = 12.
	EXPECT_EQ(points_of(out.front()->get()),
			(Points{ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 3, 3 }, { 3, 1 }, { 1, 1 }, { 1, 3 }, { 3, 3 }, { 4, 4 }, { 0, 4 } }));
	EXPECT_EQ(area_of(out), 12.0);
}

TEST(TriangulatorPartition, RemoveHolesCopiesInputWithoutHoles) {
	TriangulatorPartition tp;
	List<TriangulatorPoly> in;
	in.push_back(make_poly(kSquare));
	in.push_back(make_poly(kTriangle));
	List<TriangulatorPoly> out;
	ASSERT_EQ(tp.RemoveHoles(&in, &out), 1);
	EXPECT_EQ(pieces_of(out), (std::vector<Points>{ kSquare, kTriangle }));

	List<TriangulatorPoly> empty;
	EXPECT_EQ(tp.RemoveHoles(&empty, &out), 1);
	EXPECT_EQ(out.size(), 2);
}

TEST(TriangulatorPartition, RemoveHolesFailsWithoutBridge) {
	TriangulatorPartition tp;
	const Points outside = { { 10, 10 }, { 10, 12 }, { 12, 12 }, { 12, 10 } };
	List<TriangulatorPoly> out;
	// A polygon already in the output shows that a failed call neither clears the list nor leaves
	// partial results in it.
	out.push_back(make_poly(kTriangle));

	List<TriangulatorPoly> in = square_with_hole(outside);
	EXPECT_EQ(tp.RemoveHoles(&in, &out), 0);
	List<TriangulatorPoly> empty_hole = square_with_hole({});
	EXPECT_EQ(tp.RemoveHoles(&empty_hole, &out), 0);
	EXPECT_EQ(pieces_of(out), (std::vector<Points>{ kTriangle }));
}

/* Ear clipping and Hertel-Mehlhorn */

TEST(TriangulatorPartition, TriangulateECCutsTheFirstOfEqualEars) {
	TriangulatorPartition tp;
	TriangulatorPoly square = make_poly(kSquare);
	List<TriangulatorPoly> out;
	ASSERT_EQ(tp.Triangulate_EC(&square, &out), 1);
	// The first piece is the ear at index 0, written as previous, ear, next; what remains is a
	// triangle. The four corners are equally good ears, so this order pins the tie-break.
	EXPECT_EQ(pieces_of(out), (std::vector<Points>{
									  { { 0, 4 }, { 0, 0 }, { 4, 0 } },
									  { { 0, 4 }, { 4, 0 }, { 4, 4 } },
							  }));

	// A triangle comes back as a copy, hole flag included.
	TriangulatorPoly triangle = make_poly(kTriangle, true);
	out.clear();
	ASSERT_EQ(tp.Triangulate_EC(&triangle, &out), 1);
	ASSERT_EQ(out.size(), 1);
	EXPECT_TRUE(out.front()->get().IsHole());
	EXPECT_EQ(points_of(out.front()->get()), kTriangle);
}

TEST(TriangulatorPartition, TriangulateECFailures) {
	TriangulatorPartition tp;
	TriangulatorPoly clockwise = make_poly(kClockwiseSquare);
	TriangulatorPoly two = make_poly({ { 0, 0 }, { 1, 1 } });
	List<TriangulatorPoly> out;
	// Read as counter-clockwise, the clockwise square has no convex corner to cut, and two points
	// enclose nothing. Neither input is reoriented for the caller.
	EXPECT_EQ(tp.Triangulate_EC(&clockwise, &out), 0);
	EXPECT_EQ(tp.Triangulate_EC(&two, &out), 0);
	EXPECT_EQ(out.size(), 0);
}

TEST(TriangulatorPartition, ListFormsJoinHoles) {
	TriangulatorPartition tp;
	List<TriangulatorPoly> in = square_with_hole(kHoleCW);

	List<TriangulatorPoly> triangles;
	ASSERT_EQ(tp.Triangulate_EC(&in, &triangles), 1);
	// Joining the hole gives a ring of 10 points, hence 10 - 2 = 8 triangles. The convex partition
	// below reads the same input list, so this call must leave it unchanged.
	EXPECT_EQ(triangles.size(), 8);
	EXPECT_EQ(area_of(triangles), 12.0);

	List<TriangulatorPoly> parts;
	ASSERT_EQ(tp.ConvexPartition_HM(&in, &parts), 1);
	ASSERT_EQ(parts.size(), 4);
	for (const List<TriangulatorPoly>::Element *E = parts.front(); E; E = E->next()) {
		EXPECT_EQ(E->get().GetNumPoints(), 4);
		EXPECT_EQ(area_of(E->get()), 3.0);
		EXPECT_TRUE(is_convex_piece(E->get()));
	}
}

TEST(TriangulatorPartition, ListFormKeepsOutputBeforeTheFailingPolygon) {
	TriangulatorPartition tp;
	List<TriangulatorPoly> in;
	in.push_back(make_poly(kSquare));
	in.push_back(make_poly(kClockwiseSquare));
	in.push_back(make_poly(kTriangle));

	List<TriangulatorPoly> triangles;
	EXPECT_EQ(tp.Triangulate_EC(&in, &triangles), 0);
	// The square's two triangles stay, the clockwise polygon fails and the last one adds nothing.
	// Results are not rolled back, so after a 0 the caller may find pieces in the list.
	EXPECT_EQ(triangles.size(), 2);

	List<TriangulatorPoly> parts;
	EXPECT_EQ(tp.ConvexPartition_HM(&in, &parts), 0);
	EXPECT_EQ(pieces_of(parts), (std::vector<Points>{ kSquare }));
}

TEST(TriangulatorPartition, ConvexPartitionHM) {
	TriangulatorPartition tp;
	// Cutting from (0, 0) to (1, 1) splits the L shape into two pieces of area 1.5. A polygon with
	// no points succeeds with one empty piece, whereas ConvexPartition_OPT returns 0 for it.
	struct Case {
		const char *name;
		Points polygon;
		std::vector<Points> parts;
	} cases[] = {
		{ "convex stays whole", kSquare, { kSquare } },
		{ "L shape", kLShape,
				{ { { 0, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 } }, { { 0, 2 }, { 0, 0 }, { 1, 1 }, { 1, 2 } } } },
		{ "no points", {}, { {} } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TriangulatorPoly poly = make_poly(c.polygon);
		List<TriangulatorPoly> parts;
		ASSERT_EQ(tp.ConvexPartition_HM(&poly, &parts), 1);
		EXPECT_EQ(pieces_of(parts), c.parts);
	}

	TriangulatorPoly clockwise = make_poly({ { 0, 0 }, { 0, 2 }, { 1, 2 }, { 1, 1 }, { 2, 1 }, { 2, 0 } });
	List<TriangulatorPoly> parts;
	EXPECT_EQ(tp.ConvexPartition_HM(&clockwise, &parts), 0);
	EXPECT_EQ(parts.size(), 0);
}

/* Optimal algorithms */

TEST(TriangulatorPartition, TriangulateOPT) {
	TriangulatorPartition tp;
	// Both diagonals of the square are equally long, so the tie-break decides: edge 0-3 takes apex
	// 1, not 2, and the pieces are 0, 1, 3 and 1, 2, 3.
	struct Case {
		const char *name;
		Points polygon;
		int result;
		std::vector<Points> triangles;
	} cases[] = {
		{ "triangle", kTriangle, 1, { kTriangle } },
		{ "square: the smaller apex wins the tie", kSquare, 1,
				{ { { 0, 0 }, { 4, 0 }, { 0, 4 } }, { { 4, 0 }, { 4, 4 }, { 0, 4 } } } },
		{ "clockwise square", kClockwiseSquare, 0, {} },
		{ "two points", { { 0, 0 }, { 1, 0 } }, 0, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TriangulatorPoly poly = make_poly(c.polygon);
		List<TriangulatorPoly> out;
		EXPECT_EQ(tp.Triangulate_OPT(&poly, &out), c.result);
		EXPECT_EQ(pieces_of(out), c.triangles);
	}
}

TEST(TriangulatorPartition, TriangulateOPTPicksTheShortDiagonal) {
	// A flat hexagon: the least total length avoids the long diagonals.
	TriangulatorPartition tp;
	TriangulatorPoly poly = make_poly({ { 0, 0 }, { 10, 0 }, { 11, 1 }, { 10, 2 }, { 0, 2 }, { -1, 1 } });
	List<TriangulatorPoly> out;
	ASSERT_EQ(tp.Triangulate_OPT(&poly, &out), 1);
	// Six corners give 6 - 2 = 4 triangles. The area is 20 for the middle rectangle plus 1 for
	// each pointed end, 22 in all, and ear clipping has to cover the same.
	EXPECT_EQ(out.size(), 4);
	EXPECT_EQ(area_of(out), area_of(poly));
	List<TriangulatorPoly> ec;
	ASSERT_EQ(tp.Triangulate_EC(&poly, &ec), 1);
	EXPECT_EQ(area_of(ec), area_of(poly));
}

TEST(TriangulatorPartition, ConvexPartitionOPT) {
	TriangulatorPartition tp;
	const Points pentagon = { { 0, 0 }, { 4, 0 }, { 5, 3 }, { 2, 5 }, { -1, 3 } };
	// A return of 1 does not promise pieces: one and two points succeed with none, while no points
	// and a plain triangle return 0. The L shape is cut along the same diagonal as by
	// ConvexPartition_HM, but its pieces come in another order, so the expected lists cannot be
	// shared.
	struct Case {
		const char *name;
		Points polygon;
		int result;
		std::vector<Points> parts;
	} cases[] = {
		{ "triangle", kTriangle, 0, {} },
		{ "square", kSquare, 1, { kSquare } },
		{ "convex pentagon", pentagon, 1, { pentagon } },
		{ "L shape", kLShape, 1,
				{ { { 0, 0 }, { 1, 1 }, { 1, 2 }, { 0, 2 } }, { { 0, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 } } } },
		{ "one point", { { 1, 1 } }, 1, {} },
		{ "two points", { { 0, 0 }, { 1, 0 } }, 1, {} },
		{ "no points", {}, 0, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TriangulatorPoly poly = make_poly(c.polygon);
		List<TriangulatorPoly> out;
		EXPECT_EQ(tp.ConvexPartition_OPT(&poly, &out), c.result);
		EXPECT_EQ(pieces_of(out), c.parts);
	}
}

TEST(TriangulatorPartition, ConvexPartitionOPTIsNeverWorseThanHM) {
	TriangulatorPartition tp;
	const Points comb = { { 0, 0 }, { 9, 0 }, { 9, 4 }, { 8, 4 }, { 7, 1 }, { 6, 4 }, { 5, 1 }, { 4, 4 }, { 3, 1 },
		{ 2, 4 }, { 1, 1 }, { 0, 4 } };
	TriangulatorPoly poly = make_poly(comb);
	List<TriangulatorPoly> opt, hm;
	ASSERT_EQ(tp.ConvexPartition_OPT(&poly, &opt), 1);
	ASSERT_EQ(tp.ConvexPartition_HM(&poly, &hm), 1);
	// The bound is inclusive because both methods may reach the same count; a fixed number of
	// pieces is not required.
	EXPECT_LE(opt.size(), hm.size());
	EXPECT_EQ(area_of(opt), area_of(poly));
	for (const List<TriangulatorPoly>::Element *E = opt.front(); E; E = E->next()) {
		EXPECT_TRUE(is_convex_piece(E->get()));
	}
}

/* Monotone partition */

TEST(TriangulatorPartition, MonotoneSquare) {
	TriangulatorPartition tp;
	List<TriangulatorPoly> in;
	in.push_back(make_poly(kSquare));
	List<TriangulatorPoly> pieces;
	ASSERT_EQ(tp.MonotonePartition(&in, &pieces), 1);
	EXPECT_EQ(pieces_of(pieces), (std::vector<Points>{ kSquare }));

	List<TriangulatorPoly> triangles;
	// Both triangles are counter-clockwise and share the diagonal from (4, 0) to (0, 4). The
	// single-polygon form below has to give the same list.
	ASSERT_EQ(tp.Triangulate_MONO(&in, &triangles), 1);
	EXPECT_EQ(pieces_of(triangles), (std::vector<Points>{
											{ { 4, 4 }, { 0, 4 }, { 4, 0 } },
											{ { 4, 0 }, { 0, 4 }, { 0, 0 } },
									}));

	TriangulatorPoly square = make_poly(kSquare);
	List<TriangulatorPoly> single;
	ASSERT_EQ(tp.Triangulate_MONO(&square, &single), 1);
	EXPECT_EQ(pieces_of(single), pieces_of(triangles));

	TriangulatorPoly triangle = make_poly(kTriangle);
	List<TriangulatorPoly> one;
	ASSERT_EQ(tp.TriangulateMonotone(&triangle, &one), 1);
	EXPECT_EQ(pieces_of(one), (std::vector<Points>{ kTriangle }));
}

TEST(TriangulatorPartition, MonotoneWithHole) {
	TriangulatorPartition tp;
	List<TriangulatorPoly> in = square_with_hole(kHoleCW);
	List<TriangulatorPoly> pieces;
	ASSERT_EQ(tp.MonotonePartition(&in, &pieces), 1);
	ASSERT_EQ(pieces.size(), 2);
	// Two cuts join the hole to the outer ring, and each adds its two end points to the total: 4 +
	// 4 + 2 * 2 = 12 corners, six to a piece. Triangulated, that makes 2 * (6 - 2) = 8 triangles.
	EXPECT_EQ(pieces.front()->get().GetNumPoints(), 6);
	EXPECT_EQ(pieces.back()->get().GetNumPoints(), 6);
	EXPECT_EQ(area_of(pieces), 12.0);

	List<TriangulatorPoly> triangles;
	ASSERT_EQ(tp.Triangulate_MONO(&in, &triangles), 1);
	EXPECT_EQ(triangles.size(), 8);
	EXPECT_EQ(area_of(triangles), 12.0);

	// Counter-clockwise, the "hole" is just a second polygon.
	List<TriangulatorPoly> ccw = square_with_hole(kHoleCCW);
	pieces.clear();
	ASSERT_EQ(tp.MonotonePartition(&ccw, &pieces), 1);
	// The inner ring still has its hole flag set, so MonotonePartition goes by winding here, not
	// by the flag.
	EXPECT_EQ(pieces_of(pieces), (std::vector<Points>{ kSquare, kHoleCCW }));
}

TEST(TriangulatorPartition, MonotoneMergeVertex) {
	TriangulatorPartition tp;
	TriangulatorPoly notch = make_poly(kNotch);
	List<TriangulatorPoly> in;
	in.push_back(notch);

	List<TriangulatorPoly> pieces;
	ASSERT_EQ(tp.MonotonePartition(&in, &pieces), 1);
	EXPECT_EQ(pieces.size(), 2);

	List<TriangulatorPoly> out;
	// TriangulateMonotone needs input that is already monotone, so the notch fails there and adds
	// nothing, while Triangulate_MONO accepts it.
	EXPECT_EQ(tp.TriangulateMonotone(&notch, &out), 0);
	EXPECT_EQ(out.size(), 0);

	ASSERT_EQ(tp.Triangulate_MONO(&in, &out), 1);
	// Seven corners give 7 - 2 = 5 triangles, and the notch takes 2 off the square's 16.
	EXPECT_EQ(out.size(), 5);
	EXPECT_EQ(area_of(out), 14.0);
}

TEST(TriangulatorPartition, MonotoneFailures) {
	TriangulatorPartition tp;
	List<TriangulatorPoly> in;
	in.push_back(make_poly(kClockwiseSquare));
	List<TriangulatorPoly> out;
	EXPECT_EQ(tp.MonotonePartition(&in, &out), 0);
	EXPECT_EQ(tp.Triangulate_MONO(&in, &out), 0);

	TriangulatorPoly same = make_poly({ { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 1 } });
	TriangulatorPoly two = make_poly({ { 0, 0 }, { 1, 1 } });
	EXPECT_EQ(tp.TriangulateMonotone(&same, &out), 0);
	EXPECT_EQ(tp.TriangulateMonotone(&two, &out), 0);
	EXPECT_EQ(out.size(), 0);

	List<TriangulatorPoly> empty;
	EXPECT_EQ(tp.MonotonePartition(&empty, &out), 1);
	EXPECT_EQ(out.size(), 0);

	// Two copies of one square put the same edges on the sweep line twice.
	List<TriangulatorPoly> twice;
	twice.push_back(make_poly(kSquare));
	twice.push_back(make_poly(kSquare));
	EXPECT_EQ(tp.MonotonePartition(&twice, &out), 0);
	EXPECT_EQ(out.size(), 0);
}

/* Bad input: every operation refuses it or stays consistent */

namespace {

// One algorithm under a common signature, so the loops below can treat single-polygon and list
// forms alike; run passes on the algorithm's own 1 or 0.
struct Operation {
	const char *name;
	// Runs the operation on one polygon (wrapped in a list for list forms).
	std::function<int(TriangulatorPartition &, const TriangulatorPoly &, List<TriangulatorPoly> *)> run;
};

std::vector<Operation> operations() {
	// The lambdas that use as_list copy it, because they outlive this function and a reference
	// would dangle. They build a new list per run, so no call sees what another did to its input.
	auto as_list = [](const TriangulatorPoly &p) {
		List<TriangulatorPoly> l;
		l.push_back(p);
		return l;
	};
	return {
		{ "Triangulate_EC", [](TriangulatorPartition &tp, const TriangulatorPoly &p, List<TriangulatorPoly> *o) { return tp.Triangulate_EC(&p, o); } },
		{ "Triangulate_EC list", [as_list](TriangulatorPartition &tp, const TriangulatorPoly &p, List<TriangulatorPoly> *o) { List<TriangulatorPoly> l = as_list(p); return tp.Triangulate_EC(&l, o); } },
		{ "ConvexPartition_HM", [](TriangulatorPartition &tp, const TriangulatorPoly &p, List<TriangulatorPoly> *o) { return tp.ConvexPartition_HM(&p, o); } },
		{ "ConvexPartition_HM list", [as_list](TriangulatorPartition &tp, const TriangulatorPoly &p, List<TriangulatorPoly> *o) { List<TriangulatorPoly> l = as_list(p); return tp.ConvexPartition_HM(&l, o); } },
		{ "Triangulate_OPT", [](TriangulatorPartition &tp, const TriangulatorPoly &p, List<TriangulatorPoly> *o) { return tp.Triangulate_OPT(&p, o); } },
		{ "ConvexPartition_OPT", [](TriangulatorPartition &tp, const TriangulatorPoly &p, List<TriangulatorPoly> *o) { return tp.ConvexPartition_OPT(&p, o); } },
		{ "MonotonePartition", [as_list](TriangulatorPartition &tp, const TriangulatorPoly &p, List<TriangulatorPoly> *o) { List<TriangulatorPoly> l = as_list(p); return tp.MonotonePartition(&l, o); } },
		{ "TriangulateMonotone", [](TriangulatorPartition &tp, const TriangulatorPoly &p, List<TriangulatorPoly> *o) { return tp.TriangulateMonotone(&p, o); } },
		{ "Triangulate_MONO", [](TriangulatorPartition &tp, const TriangulatorPoly &p, List<TriangulatorPoly> *o) { return tp.Triangulate_MONO(&p, o); } },
		{ "RemoveHoles", [as_list](TriangulatorPartition &tp, const TriangulatorPoly &p, List<TriangulatorPoly> *o) { List<TriangulatorPoly> l = as_list(p); return tp.RemoveHoles(&l, o); } },
	};
}

} // namespace

TEST(TriangulatorPartition, NonFiniteInputFailsWithNothingAppended) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const TriangulatorPoly polys[] = {
		make_poly({ { 0, 0 }, { 4, 0 }, { nan, 4 }, { 0, 4 } }),
		make_poly({ { 0, 0 }, { inf, 0 }, { 0, 4 } }),
		make_poly({ { nan, nan }, { nan, nan }, { nan, nan }, { nan, nan }, { nan, nan } }),
	};
	TriangulatorPartition tp;
	for (const Operation &op : operations()) {
		for (const TriangulatorPoly &poly : polys) {
			// A fresh list per run ties a leftover piece to the operation named in the message.
			// Even RemoveHoles, which copies hole-free polygons, has to refuse these inputs.
			List<TriangulatorPoly> out;
			EXPECT_EQ(op.run(tp, poly, &out), 0) << op.name;
			EXPECT_EQ(out.size(), 0) << op.name;
		}
	}
}

// Random rings on a small grid: duplicate points, collinear runs,
// self-intersections and both orientations. Every operation must return (no
// hang, no stray access under the sanitizers), and on success its pieces must
// add up to the input's signed area: every step of every algorithm cuts along
// a chord between ring vertices, which keeps the shoelace sum whatever the
// geometry. The coordinates are small integers, so the sums are exact.
TEST(TriangulatorPartition, GarbageRingsTerminateAndKeepArea) {
	TriangulatorPartition tp;
	const std::vector<Operation> ops = operations();
	// The fixed seed makes a run repeatable, so the round number in a failure message leads back
	// to its ring. The shift in next drops the low 8 bits, which have short periods in a generator
	// that wraps at a power of two.
	uint32_t state = 2024;
	auto next = [&state](int p_range) {
		state = state * 1664525u + 1013904223u;
		return (int)((state >> 8) % (uint32_t)p_range);
	};
	int successes = 0;
	for (int round = 0; round < 400; round++) {
		const int n = 3 + next(10);
		Points points;
		for (int i = 0; i < n; i++) {
			points.push_back(Vector2((real_t)(next(7) - 3), (real_t)(next(7) - 3)));
		}
		const TriangulatorPoly poly = make_poly(points);
		for (const Operation &op : ops) {
			List<TriangulatorPoly> out;
			if (op.run(tp, poly, &out)) {
				successes++;
				EXPECT_EQ(area_of(out), area_of(poly)) << op.name << " round " << round;
			}
		}
	}
	// Without this, a run in which nothing succeeded would pass with no area ever compared.
	EXPECT_GT(successes, 0);
}

TEST(TriangulatorPartition, NullArgumentsFail) {
	TriangulatorPartition tp;
	TriangulatorPoly square = make_poly(kSquare);
	List<TriangulatorPoly> list;
	ErrorCapture errors;
	EXPECT_EQ(tp.Triangulate_EC(&square, nullptr), 0);
	// The cast picks the overload, because a bare nullptr fits both the polygon and the list form.
	EXPECT_EQ(tp.Triangulate_EC((const TriangulatorPoly *)nullptr, &list), 0);
	EXPECT_EQ(tp.ConvexPartition_HM((const List<TriangulatorPoly> *)nullptr, &list), 0);
	EXPECT_EQ(tp.RemoveHoles(nullptr, &list), 0);
	EXPECT_EQ(tp.MonotonePartition(nullptr, &list), 0);
	EXPECT_EQ(list.size(), 0);
	// One error is expected per call, five in all, and the output list stays empty.
	EXPECT_EQ(errors.count(), 5u);
	EXPECT_EQ(errors.texts()[0], "Parameter ' triangles ' is null.");
}
