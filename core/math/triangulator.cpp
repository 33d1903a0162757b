/*
 * Polygon partition algorithms.
 *
 * Shared ground rules:
 * - Outer polygons run counter-clockwise and holes clockwise. The ear-based
 *   algorithms and the dynamic programmes rely on it without checking; the
 *   sweep tells holes apart by orientation alone.
 * - Every loop is bounded by the input size whatever the geometry: ear
 *   clipping makes n - 3 passes, the dynamic programmes walk chords whose
 *   index span strictly shrinks, and the sweep checks every diagonal (two
 *   new vertices) against its 3N vertex array: valid input needs at most N.
 * - Non-finite points are refused up front: NaN answers every comparison
 *   with false, which breaks the orders that the sort and the sweep rely on.
 * - A failure never leaves a partial result behind except where the
 *   operation's contract says so (ear clipping keeps the ears already cut;
 *   the list forms keep the output of the polygons before the failing one).
 */
#include "core/math/triangulator.h"

#include "core/error_macros.h"
#include "core/sort.h"

#include <climits>
#include <cmath>
#include <memory>
#include <new>

// Scratch arrays: heap, never sized on the stack, released on every path.
template <class T>
static std::unique_ptr<T[]> _scratch(int64_t p_count) {
	// A count of zero or less yields null, so callers must settle the empty case first or it reads
	// as a failed allocation. Dividing SIZE_MAX by the element size checks the byte count without
	// computing a product that could itself overflow.
	if (p_count <= 0 || (uint64_t)p_count > (uint64_t)SIZE_MAX / sizeof(T)) {
		return nullptr;
	}
	// A failed allocation comes back as null instead of throwing. Elements of plain types such as
	// int, char and bool are left uninitialised, so each caller fills them before reading.
	return std::unique_ptr<T[]>(new (std::nothrow) T[(size_t)p_count]);
}

static bool _is_finite(const TriangulatorPoly &p_poly) {
	const Vector2 *points = p_poly.GetPoints();
	for (int i = 0; i < p_poly.GetNumPoints(); i++) {
		if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
			return false;
		}
	}
	return true;
}

static bool _is_finite(const List<TriangulatorPoly> &p_polys) {
	for (const List<TriangulatorPoly>::Element *E = p_polys.front(); E; E = E->next()) {
		if (!_is_finite(E->get())) {
			return false;
		}
	}
	return true;
}

/* TriangulatorPoly */

TriangulatorPoly::TriangulatorPoly() :
		points(nullptr), num_points(0), hole(false) {}

TriangulatorPoly::~TriangulatorPoly() {
	delete[] points;
}

TriangulatorPoly::TriangulatorPoly(const TriangulatorPoly &p_src) :
		points(nullptr), num_points(0), hole(p_src.hole) {
	if (p_src.num_points > 0) {
		points = new Vector2[p_src.num_points];
		num_points = p_src.num_points;
		for (int i = 0; i < num_points; i++) {
			points[i] = p_src.points[i];
		}
	}
}

// Self-assignment has to be caught first, because Clear() would delete the very points about to be
// copied. The copy is deep: each object owns its own array and deletes it in the destructor.
TriangulatorPoly &TriangulatorPoly::operator=(const TriangulatorPoly &p_src) {
	if (&p_src == this) {
		return *this;
	}
	Clear();
	hole = p_src.hole;
	if (p_src.num_points > 0) {
		points = new Vector2[p_src.num_points];
		num_points = p_src.num_points;
		for (int i = 0; i < num_points; i++) {
			points[i] = p_src.points[i];
		}
	}
	return *this;
}

// The hole flag is reset along with the points. Init() goes through here, so a polygon that is
// resized becomes a non-hole until the flag is set again; RemoveHoles relies on that for its
// merged rings.
void TriangulatorPoly::Clear() {
	delete[] points;
	points = nullptr;
	num_points = 0;
	hole = false;
}

// The old contents are dropped before the argument is checked, so a negative count still leaves
// the polygon empty. The count is stored after the allocation, which keeps points null whenever
// num_points is 0.
void TriangulatorPoly::Init(int p_num_points) {
	Clear();
	CHECK_COND(p_num_points < 0);
	if (p_num_points == 0) {
		return;
	}
	points = new Vector2[p_num_points]; // Vector2 constructs to (0, 0).
	num_points = p_num_points;
}

void TriangulatorPoly::Triangle(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3) {
	Init(3);
	points[0] = p1;
	points[1] = p2;
	points[2] = p3;
}

void TriangulatorPoly::Invert() {
	if (num_points == 0) {
		return;
	}
	Vector2 *inverted = new Vector2[num_points];
	for (int i = 0; i < num_points; i++) {
		inverted[i] = points[num_points - i - 1];
	}
	delete[] points;
	points = inverted;
}

// The sum is twice the signed area, and just its sign matters. For (0,0), (1,0), (0,1) the terms
// are 0, 1 and 0, so the result is 1 and the ring is counter-clockwise. An empty polygon sums to 0
// and counts as degenerate.
int TriangulatorPoly::GetOrientation() const {
	real_t area = 0;
	for (int i1 = 0; i1 < num_points; i1++) {
		const int i2 = (i1 + 1 == num_points) ? 0 : i1 + 1;
		area += points[i1].x * points[i2].y - points[i1].y * points[i2].x;
	}
	if (area > 0) {
		return ORIENTATION_CCW;
	}
	if (area < 0) {
		return ORIENTATION_CW;
	}
	return ORIENTATION_DEGENERATE;
}

// A degenerate polygon has orientation 0 and is left as it is, since reversing it would not change
// its zero area.
void TriangulatorPoly::SetOrientation(int p_orientation) {
	const int orientation = GetOrientation();
	if (orientation && (orientation != p_orientation)) {
		Invert();
	}
}

/* Predicates */

TriangulatorPartition::PartitionVertex::PartitionVertex() :
		active(false), convex(false), ear(false), angle(0), previous(nullptr), next(nullptr) {}

// The value is twice the signed area of p1, p2, p3, positive for a left turn. For (0,0), (1,0),
// (1,1) it is 1 * 1 - 1 * 0 = 1. Collinear points give 0 and are neither convex here nor reflex in
// IsReflex, so !IsReflex is a weaker test than IsConvex.
bool TriangulatorPartition::IsConvex(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3) const {
	const real_t tmp = (p3.y - p1.y) * (p2.x - p1.x) - (p3.x - p1.x) * (p2.y - p1.y);
	return tmp > 0;
}

bool TriangulatorPartition::IsReflex(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3) const {
	const real_t tmp = (p3.y - p1.y) * (p2.x - p1.x) - (p3.x - p1.x) * (p2.y - p1.y);
	return tmp < 0;
}

// The triangle must be counter-clockwise. A left turn p1, p, p2 means that p lies strictly outside
// edge p1-p2, and likewise for the other two edges. A point exactly on an edge gives 0 and
// therefore counts as inside.
bool TriangulatorPartition::IsInside(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3, const Vector2 &p) const {
	if (IsConvex(p1, p, p2)) {
		return false;
	}
	if (IsConvex(p2, p, p3)) {
		return false;
	}
	if (IsConvex(p3, p, p1)) {
		return false;
	}
	return true;
}

// Tells whether the direction from corner p2 towards p starts inside the polygon, whose interior
// lies left of p1-p2 and p2-p3. A convex corner needs p left of both edges; a reflex or straight
// one spans at least a half plane, so left of either edge is enough. A point on the line of an
// edge is not left of it.
bool TriangulatorPartition::InCone(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3, const Vector2 &p) const {
	if (IsConvex(p1, p2, p3)) {
		return IsConvex(p1, p2, p) && IsConvex(p2, p3, p);
	}
	return IsConvex(p1, p2, p) || IsConvex(p2, p3, p);
}

bool TriangulatorPartition::InCone(const PartitionVertex *v, const Vector2 &p) const {
	return InCone(v->previous->p, v->p, v->next->p, p);
}

int TriangulatorPartition::Intersects(const Vector2 &p11, const Vector2 &p12, const Vector2 &p21, const Vector2 &p22) const {
	// Shared end points never count.
	if ((p11.x == p21.x) && (p11.y == p21.y)) {
		return 0;
	}
	if ((p11.x == p22.x) && (p11.y == p22.y)) {
		return 0;
	}
	if ((p12.x == p21.x) && (p12.y == p21.y)) {
		return 0;
	}
	if ((p12.x == p22.x) && (p12.y == p22.y)) {
		return 0;
	}

	// Each vector is perpendicular to its segment, so the sign of a dot product tells on which
	// side of that segment's line a point lies. For (0,0)-(2,2) against (0,2)-(2,0), dot11 is 4
	// and dot12 is -4: the ends lie on opposite sides. The same holds the other way round, so the
	// segments cross.
	const Vector2 v1ort(p12.y - p11.y, p11.x - p12.x);
	const Vector2 v2ort(p22.y - p21.y, p21.x - p22.x);

	const real_t dot11 = (p11 - p21).dot(v2ort);
	const real_t dot12 = (p12 - p21).dot(v2ort);
	// A product above 0 puts both ends strictly on one side. A zero product, with an end on the
	// other line, does not rule out a crossing, so a chord that passes exactly through a foreign
	// vertex is reported as blocked.
	if (dot11 * dot12 > 0) {
		return 0;
	}

	const real_t dot21 = (p21 - p11).dot(v1ort);
	const real_t dot22 = (p22 - p11).dot(v1ort);
	if (dot21 * dot22 > 0) {
		return 0;
	}

	return 1;
}

Vector2 TriangulatorPartition::Normalize(const Vector2 &p) const {
	const real_t n = std::sqrt(p.x * p.x + p.y * p.y);
	// Coincident points give a zero vector; returning it unchanged avoids the NaN of 0 / 0, which
	// would upset the comparisons of angles and directions built on this result.
	if (n != 0) {
		return p / n;
	}
	return Vector2(0, 0);
}

real_t TriangulatorPartition::Distance(const Vector2 &p1, const Vector2 &p2) const {
	const real_t dx = p2.x - p1.x;
	const real_t dy = p2.y - p1.y;
	return std::sqrt(dx * dx + dy * dy);
}

// Straight corners count as convex here, unlike in UpdateVertex. The convex partition wants to
// know which corners need a diagonal to resolve them, and a straight one does not.
void TriangulatorPartition::UpdateVertexReflexity(PartitionVertex *v) {
	v->convex = !IsReflex(v->previous->p, v->p, v->next->p);
}

// Reads the current neighbours, so the links must be up to date before the call. A straight corner
// is not convex here and thus no ear, because its triangle would have no area.
void TriangulatorPartition::UpdateVertex(PartitionVertex *v, PartitionVertex *vertices, int numvertices) {
	const PartitionVertex *v1 = v->previous;
	const PartitionVertex *v3 = v->next;

	v->convex = IsConvex(v1->p, v->p, v3->p);

	const Vector2 vec1 = Normalize(v1->p - v->p);
	const Vector2 vec3 = Normalize(v3->p - v->p);
	// The dot product of the two unit vectors is the cosine of the corner: 1 for a needle, 0 for a
	// right angle, -1 for a straight line. A larger angle value therefore means a sharper corner.
	v->angle = vec1.x * vec3.x + vec1.y * vec3.y;

	if (!v->convex) {
		v->ear = false;
		return;
	}

	v->ear = true;
	for (int i = 0; i < numvertices; i++) {
		const Vector2 &q = vertices[i].p;
		// Points are compared by position, not by index. A ring from RemoveHoles contains both
		// ends of each bridge twice, and the twin of a corner lies on the triangle's border, where
		// IsInside would say yes and block a valid ear.
		if (q == v->p || q == v1->p || q == v3->p) {
			continue;
		}
		if (IsInside(v1->p, v->p, v3->p, q)) {
			v->ear = false;
			break;
		}
	}
}

/* Hole removal */

int TriangulatorPartition::RemoveHoles(const List<TriangulatorPoly> *inpolys, List<TriangulatorPoly> *outpolys) {
	CHECK_NULL_V(inpolys, 0);
	CHECK_NULL_V(outpolys, 0);
	if (!_is_finite(*inpolys)) {
		return 0;
	}

	typedef List<TriangulatorPoly>::Element PolyElement;

	bool hasholes = false;
	for (const PolyElement *E = inpolys->front(); E; E = E->next()) {
		if (!E->get().IsHole()) {
			continue;
		}
		// A hole without points has no point to bridge from.
		if (E->get().GetNumPoints() == 0) {
			return 0;
		}
		hasholes = true;
	}

	// Without holes the polygons are passed on unchanged, and an empty input list counts as
	// success.
	if (!hasholes) {
		for (const PolyElement *E = inpolys->front(); E; E = E->next()) {
			outpolys->push_back(E->get());
		}
		return 1;
	}

	// Rounds below erase and append polygons, so they work on a copy. The output list is written
	// after the last hole is gone, which means a failure in between adds nothing to it.
	List<TriangulatorPoly> polys = *inpolys;

	// Each round replaces one hole and one outer polygon by a single outer ring, so there are as
	// many rounds as holes.
	while (true) {
		// The hole point with the largest x; earlier points win ties.
		PolyElement *holeiter = nullptr;
		int holepointindex = 0;
		for (PolyElement *E = polys.front(); E; E = E->next()) {
			const TriangulatorPoly &poly = E->get();
			if (!poly.IsHole()) {
				continue;
			}
			if (!holeiter) {
				holeiter = E;
				holepointindex = 0;
			}
			for (int i = 0; i < poly.GetNumPoints(); i++) {
				if (poly[i].x > holeiter->get()[holepointindex].x) {
					holeiter = E;
					holepointindex = i;
				}
			}
		}
		if (!holeiter) {
			break;
		}

		const Vector2 holepoint = holeiter->get()[holepointindex];

		// The bridge point: right of the hole point, inside the corner's cone,
		// visible, and the one whose direction is closest to +x (the last of
		// equally good candidates wins).
		bool pointfound = false;
		Vector2 bestpolypoint;
		PolyElement *polyiter = nullptr;
		int polypointindex = 0;

		for (PolyElement *E = polys.front(); E; E = E->next()) {
			const TriangulatorPoly &poly = E->get();
			if (poly.IsHole()) {
				continue;
			}
			const int n = poly.GetNumPoints();
			for (int i = 0; i < n; i++) {
				if (poly[i].x <= holepoint.x) {
					continue;
				}
				// The hole point must lie in the interior angle at this corner; otherwise the
				// bridge would leave the corner on the outside of the polygon.
				if (!InCone(poly[(i + n - 1) % n], poly[i], poly[(i + 1) % n], holepoint)) {
					continue;
				}
				const Vector2 polypoint = poly[i];
				if (pointfound) {
					// Both vectors have length 1, so the larger x belongs to the direction closer
					// to the positive x axis. A worse candidate is dropped before the costly
					// visibility test.
					const Vector2 v1 = Normalize(polypoint - holepoint);
					const Vector2 v2 = Normalize(bestpolypoint - holepoint);
					if (v2.x > v1.x) {
						continue;
					}
				}

				bool pointvisible = true;
				for (const PolyElement *E2 = polys.front(); E2 && pointvisible; E2 = E2->next()) {
					const TriangulatorPoly &other = E2->get();
					// Holes need no crossing test. The chosen hole point has the largest x of all
					// hole points, and the bridge runs from there to a strictly larger x, where no
					// hole reaches.
					if (other.IsHole()) {
						continue;
					}
					const int m = other.GetNumPoints();
					for (int i2 = 0; i2 < m; i2++) {
						if (Intersects(holepoint, polypoint, other[i2], other[(i2 + 1) % m])) {
							pointvisible = false;
							break;
						}
					}
				}
				if (pointvisible) {
					pointfound = true;
					bestpolypoint = polypoint;
					polyiter = E;
					polypointindex = i;
				}
			}
		}

		if (!pointfound) {
			return 0;
		}

		const TriangulatorPoly &hole = holeiter->get();
		const TriangulatorPoly &outer = polyiter->get();
		const int holecount = hole.GetNumPoints();
		const int outercount = outer.GetNumPoints();

		// outer[0 .. k], hole from H all the way round back to H, outer[k ..].
		TriangulatorPoly newpoly;
		// The two extra places hold the bridge ends, which occur twice. With 4 outer points,
		// polypointindex 1, 3 hole points and holepointindex 2, the ring is outer 0, 1, hole 2, 0,
		// 1, 2, outer 1, 2, 3: 9 points. Init also clears the hole flag, so the next round sees
		// the ring as an outer polygon.
		newpoly.Init(holecount + outercount + 2);
		int i2 = 0;
		for (int i = 0; i <= polypointindex; i++) {
			newpoly[i2++] = outer[i];
		}
		for (int i = 0; i <= holecount; i++) {
			newpoly[i2++] = hole[(i + holepointindex) % holecount];
		}
		for (int i = polypointindex; i < outercount; i++) {
			newpoly[i2++] = outer[i];
		}

		// The references hole and outer point into these two elements, so the erasing has to wait
		// until newpoly holds copies of all their points.
		polys.erase(holeiter);
		polys.erase(polyiter);
		polys.push_back(newpoly);
	}

	for (const PolyElement *E = polys.front(); E; E = E->next()) {
		outpolys->push_back(E->get());
	}
	return 1;
}

/* Ear clipping */

int TriangulatorPartition::Triangulate_EC(const TriangulatorPoly *poly, List<TriangulatorPoly> *triangles) {
	CHECK_NULL_V(poly, 0);
	CHECK_NULL_V(triangles, 0);

	const int numvertices = poly->GetNumPoints();
	if (numvertices < 3) {
		return 0;
	}
	if (!_is_finite(*poly)) {
		return 0;
	}
	if (numvertices == 3) {
		triangles->push_back(*poly);
		return 1;
	}

	std::unique_ptr<PartitionVertex[]> vertices = _scratch<PartitionVertex>(numvertices);
	if (!vertices) {
		return 0;
	}
	for (int i = 0; i < numvertices; i++) {
		vertices[i].active = true;
		vertices[i].p = poly->GetPoint(i);
		vertices[i].next = &vertices[(i == numvertices - 1) ? 0 : i + 1];
		vertices[i].previous = &vertices[(i == 0) ? numvertices - 1 : i - 1];
	}
	// This needs a pass of its own: UpdateVertex follows the links of a vertex and compares it
	// with the points of all the others, so the whole ring must be filled in first.
	for (int i = 0; i < numvertices; i++) {
		UpdateVertex(&vertices[i], vertices.get(), numvertices);
	}

	TriangulatorPoly triangle;
	// Each pass cuts one vertex and the last three form the final triangle, so n points give n - 2
	// triangles. For n = 5 there are two passes and one closing triangle.
	for (int i = 0; i < numvertices - 3; i++) {
		// The sharpest ear; the first of equal ones.
		PartitionVertex *ear = nullptr;
		for (int j = 0; j < numvertices; j++) {
			if (!vertices[j].active || !vertices[j].ear) {
				continue;
			}
			if (!ear || vertices[j].angle > ear->angle) {
				ear = &vertices[j];
			}
		}
		if (!ear) {
			return 0;
		}

		triangle.Triangle(ear->previous->p, ear->p, ear->next->p);
		triangles->push_back(triangle);

		// The ear is unlinked from its neighbours but keeps its own previous and next, which the
		// updates below still use to reach them. Just these two corners have changed their angle,
		// so the others are not recomputed.
		ear->active = false;
		ear->previous->next = ear->next;
		ear->next->previous = ear->previous;

		// After the last cut three vertices remain and are emitted as they stand, so their ear
		// state is no longer needed.
		if (i == numvertices - 4) {
			break;
		}

		UpdateVertex(ear->previous, vertices.get(), numvertices);
		UpdateVertex(ear->next, vertices.get(), numvertices);
	}

	// Any active vertex will do, since its two neighbours are the other two that remain.
	for (int i = 0; i < numvertices; i++) {
		if (vertices[i].active) {
			triangle.Triangle(vertices[i].previous->p, vertices[i].p, vertices[i].next->p);
			triangles->push_back(triangle);
			break;
		}
	}
	return 1;
}

int TriangulatorPartition::Triangulate_EC(const List<TriangulatorPoly> *inpolys, List<TriangulatorPoly> *triangles) {
	CHECK_NULL_V(inpolys, 0);
	CHECK_NULL_V(triangles, 0);

	List<TriangulatorPoly> outpolys;
	if (!RemoveHoles(inpolys, &outpolys)) {
		return 0;
	}
	for (const List<TriangulatorPoly>::Element *E = outpolys.front(); E; E = E->next()) {
		if (!Triangulate_EC(&E->get(), triangles)) {
			return 0;
		}
	}
	return 1;
}

/* Hertel-Mehlhorn convex partition */

int TriangulatorPartition::ConvexPartition_HM(const TriangulatorPoly *poly, List<TriangulatorPoly> *parts) {
	CHECK_NULL_V(poly, 0);
	CHECK_NULL_V(parts, 0);
	if (!_is_finite(*poly)) {
		return 0;
	}

	const int n = poly->GetNumPoints();
	bool hasreflex = false;
	for (int i11 = 0; i11 < n; i11++) {
		const int i12 = (i11 == 0) ? n - 1 : i11 - 1;
		const int i13 = (i11 == n - 1) ? 0 : i11 + 1;
		if (IsReflex(poly->GetPoint(i12), poly->GetPoint(i11), poly->GetPoint(i13))) {
			hasreflex = true;
			break;
		}
	}
	if (!hasreflex) {
		parts->push_back(*poly);
		return 1;
	}

	// The method starts from a triangulation and removes each diagonal whose two end corners stay
	// convex without it. It gives convex pieces but not necessarily the fewest;
	// ConvexPartition_OPT minimises their number.
	List<TriangulatorPoly> triangles;
	if (!Triangulate_EC(poly, &triangles)) {
		return 0;
	}

	typedef List<TriangulatorPoly>::Element PolyElement;
	for (PolyElement *iter1 = triangles.front(); iter1; iter1 = iter1->next()) {
		TriangulatorPoly *poly1 = &iter1->get();
		for (int i11 = 0; i11 < poly1->GetNumPoints(); i11++) {
			const int n1 = poly1->GetNumPoints();
			const Vector2 d1 = poly1->GetPoint(i11);
			const int i12 = (i11 + 1) % n1;
			const Vector2 d2 = poly1->GetPoint(i12);

			// The same edge, reversed, in a later piece.
			PolyElement *iter2 = nullptr;
			TriangulatorPoly *poly2 = nullptr;
			int i21 = 0, i22 = 0;
			// Neighbouring counter-clockwise pieces run along their common edge in opposite
			// directions, hence the search for d2 followed by d1. Exact comparison works because
			// all pieces carry copies of the same input points. Looking forward is enough, as any
			// pair is met from its earlier piece.
			for (PolyElement *E = iter1->next(); E && !iter2; E = E->next()) {
				TriangulatorPoly *candidate = &E->get();
				const int n2 = candidate->GetNumPoints();
				for (int i = 0; i < n2; i++) {
					if (d2 != candidate->GetPoint(i)) {
						continue;
					}
					const int next = (i + 1) % n2;
					if (d1 != candidate->GetPoint(next)) {
						continue;
					}
					iter2 = E;
					poly2 = candidate;
					i21 = i;
					i22 = next;
					break;
				}
			}
			if (!iter2) {
				continue;
			}
			const int n2 = poly2->GetNumPoints();

			// Both ends of the diagonal must stay convex without it.
			Vector2 p1 = poly1->GetPoint((i11 == 0) ? n1 - 1 : i11 - 1);
			Vector2 p2 = poly1->GetPoint(i11);
			Vector2 p3 = poly2->GetPoint((i22 == n2 - 1) ? 0 : i22 + 1);
			if (!IsConvex(p1, p2, p3)) {
				continue;
			}
			// This is the other end, d2: its predecessor comes from poly2 and its successor from
			// poly1. IsConvex is strict, so a diagonal is also kept where removing it would leave
			// a straight corner.
			p1 = poly2->GetPoint((i21 == 0) ? n2 - 1 : i21 - 1);
			p2 = poly1->GetPoint(i12);
			p3 = poly1->GetPoint((i12 == n1 - 1) ? 0 : i12 + 1);
			if (!IsConvex(p1, p2, p3)) {
				continue;
			}

			TriangulatorPoly newpoly;
			// The two shared corners would otherwise be counted twice. Merging A, B, C with B, A,
			// D over edge A-B takes B, C from the first piece and A, D from the second, which
			// gives the ring B, C, A, D with 3 + 3 - 2 = 4 corners.
			newpoly.Init(n1 + n2 - 2);
			int k = 0;
			for (int j = i12; j != i11; j = (j + 1) % n1) {
				newpoly[k++] = poly1->GetPoint(j);
			}
			for (int j = i22; j != i21; j = (j + 1) % n2) {
				newpoly[k++] = poly2->GetPoint(j);
			}

			// poly2 points into this element, so its corners have to be copied before the erase.
			// One piece disappears with each merge, which also bounds the number of restarts of
			// the edge walk.
			triangles.erase(iter2);
			*poly1 = newpoly;
			i11 = -1; // Walk the merged piece's edges from the start.
		}
	}

	for (const PolyElement *E = triangles.front(); E; E = E->next()) {
		parts->push_back(E->get());
	}
	return 1;
}

int TriangulatorPartition::ConvexPartition_HM(const List<TriangulatorPoly> *inpolys, List<TriangulatorPoly> *parts) {
	CHECK_NULL_V(inpolys, 0);
	CHECK_NULL_V(parts, 0);

	List<TriangulatorPoly> outpolys;
	if (!RemoveHoles(inpolys, &outpolys)) {
		return 0;
	}
	for (const List<TriangulatorPoly>::Element *E = outpolys.front(); E; E = E->next()) {
		if (!ConvexPartition_HM(&E->get(), parts)) {
			return 0;
		}
	}
	return 1;
}

/* Minimum-weight triangulation */

int TriangulatorPartition::Triangulate_OPT(const TriangulatorPoly *poly, List<TriangulatorPoly> *triangles) {
	CHECK_NULL_V(poly, 0);
	CHECK_NULL_V(triangles, 0);

	const int n = poly->GetNumPoints();
	if (n < 3) {
		return 0;
	}
	if (!_is_finite(*poly)) {
		return 0;
	}
	const Vector2 *points = poly->GetPoints();

	// Triangular table: row j holds the chords (i, j) for i < j, packed one
	// row after the other; state(j, i) is entry j * (j - 1) / 2 + i.
	std::unique_ptr<DPTriangleState[]> table = _scratch<DPTriangleState>((int64_t)n * (n - 1) / 2);
	if (!table) {
		return 0;
	}
	// For n = 4 the table has 6 entries, and state(3, 1) is entry 3 * 2 / 2 + 1 = 4. Callers must
	// pass the larger index first and keep i below j. The casts keep the product out of int range
	// limits for large n.
	auto state = [&table](int j, int i) -> DPTriangleState & {
		return table[(size_t)j * (size_t)(j - 1) / 2 + (size_t)i];
	};

	for (int i = 0; i < n - 1; i++) {
		const Vector2 &p1 = points[i];
		for (int j = i + 1; j < n; j++) {
			DPTriangleState &s = state(j, i);
			s.visible = true;
			s.weight = 0;
			s.bestvertex = -1;
			if (j == i + 1) {
				continue;
			}
			const Vector2 &p2 = points[j];

			const Vector2 &pi_prev = points[(i == 0) ? n - 1 : i - 1];
			const Vector2 &pi_next = points[i + 1];
			// A chord is usable when it leaves both of its ends into the interior and meets no
			// side. The cone tests come first because they take constant time, while the crossing
			// test walks the whole ring.
			if (!InCone(pi_prev, p1, pi_next, p2)) {
				s.visible = false;
				continue;
			}
			const Vector2 &pj_prev = points[j - 1];
			const Vector2 &pj_next = points[(j == n - 1) ? 0 : j + 1];
			if (!InCone(pj_prev, p2, pj_next, p1)) {
				s.visible = false;
				continue;
			}
			for (int k = 0; k < n; k++) {
				if (Intersects(p1, p2, points[k], points[(k == n - 1) ? 0 : k + 1])) {
					s.visible = false;
					break;
				}
			}
		}
	}
	// The closing edge is a side of the polygon, visible whatever was found.
	state(n - 1, 0).visible = true;
	state(n - 1, 0).weight = 0;
	state(n - 1, 0).bestvertex = -1;

	// Chords are solved by increasing index span, so both parts (i, k) and (k, j) of a chord are
	// finished before it asks for their weights.
	for (int gap = 2; gap < n; gap++) {
		for (int i = 0; i < n - gap; i++) {
			const int j = i + gap;
			if (!state(j, i).visible) {
				continue;
			}
			int bestvertex = -1;
			real_t minweight = 0;
			for (int k = i + 1; k < j; k++) {
				if (!state(k, i).visible || !state(j, k).visible) {
					continue;
				}
				// A chord's own length is added by its parent, and polygon sides cost nothing. In
				// the unit square, chord (0, 3) can choose apex 1 with diagonal 1-3 or apex 2 with
				// diagonal 0-2. Both cost about 1.414, and the strict comparison keeps apex 1.
				const real_t d1 = (k <= i + 1) ? 0 : Distance(points[i], points[k]);
				const real_t d2 = (j <= k + 1) ? 0 : Distance(points[k], points[j]);
				const real_t weight = state(k, i).weight + state(j, k).weight + d1 + d2;
				if (bestvertex == -1 || weight < minweight) {
					bestvertex = k;
					minweight = weight;
				}
			}
			// One visible chord without an apex ends the whole run. This happens before any
			// triangle is appended, so the output list is untouched.
			if (bestvertex == -1) {
				return 0;
			}
			state(j, i).bestvertex = bestvertex;
			state(j, i).weight = minweight;
		}
	}

	// Breadth first from the closing chord. Every apex lies strictly inside
	// its chord, so the chords shrink and the walk ends.
	List<Diagonal> diagonals;
	diagonals.push_back({ 0, n - 1 });
	TriangulatorPoly triangle;
	while (!diagonals.empty()) {
		const Diagonal diagonal = diagonals.front()->get();
		diagonals.pop_front();
		const int bestvertex = state(diagonal.index2, diagonal.index1).bestvertex;
		if (bestvertex == -1) {
			return 0;
		}
		// The indices satisfy index1 < bestvertex < index2, so the triangle follows the ring and
		// inherits its counter-clockwise direction.
		triangle.Triangle(points[diagonal.index1], points[bestvertex], points[diagonal.index2]);
		triangles->push_back(triangle);
		if (bestvertex > (diagonal.index1 + 1)) {
			diagonals.push_back({ diagonal.index1, bestvertex });
		}
		if (diagonal.index2 > (bestvertex + 1)) {
			diagonals.push_back({ bestvertex, diagonal.index2 });
		}
	}
	return 1;
}

/* Minimum convex partition */

void TriangulatorPartition::UpdateState(int a, int b, int64_t w, int i, int j, DPState2 **dpstates) {
	// Weights are summed in 64 bits: a chord that never got a solution keeps
	// the weight INT_MAX, and a sum through it must lose, not wrap around.
	DPState2 &state = dpstates[a][b];
	List<Diagonal> *pairs = &state.pairs;
	const int64_t w2 = state.weight;
	if (w > w2) {
		return;
	}

	const Diagonal newdiagonal = { i, j };
	// A cheaper solution makes the recorded pairs worthless, so they are dropped. The cast cannot
	// lose anything, since w is below the stored int weight.
	if (w < w2) {
		pairs->clear();
		pairs->push_front(newdiagonal);
		state.weight = (int)w;
	} else {
		// Among equally cheap pairs just the narrowest ones are kept. With (2, 4) stored, (3, 4)
		// replaces it and (3, 5) is then ignored, while (5, 6) is put in front of (3, 4). Both
		// indices therefore fall strictly from front to back, an order that the scans in TypeA and
		// TypeB and the pruning depend on.
		if (!pairs->empty() && (i <= pairs->front()->get().index1)) {
			return;
		}
		while (!pairs->empty() && (pairs->front()->get().index2 >= j)) {
			pairs->pop_front();
		}
		pairs->push_front(newdiagonal);
	}
}

// Tries apex j for chord (i, k), extending the solution of (i, j). Chord (j, k) is kept as a
// diagonal and costs 1, unless it is a side. Chord (i, j) is dropped when the corners at j and i
// stay free of reflex angles without it. The recorded pair is (top, j), and top differs from j
// exactly when (i, j) was dropped.
void TriangulatorPartition::TypeA(int i, int j, int k, PartitionVertex *vertices, DPState2 **dpstates) {
	if (!dpstates[i][j].visible) {
		return;
	}
	int top = j;
	int64_t w = dpstates[i][j].weight;
	if (k - j > 1) {
		if (!dpstates[j][k].visible) {
			return;
		}
		w += (int64_t)dpstates[j][k].weight + 1;
	}
	if (j - i > 1) {
		const List<Diagonal> &pairs = dpstates[i][j].pairs;
		const List<Diagonal>::Element *lastiter = nullptr;
		// Walking from the back meets the smallest indices first, and the walk stops at the first
		// pair that would make the corner at j reflex. lastiter is then the last pair that fits at
		// j, and it alone is tested at i. If either corner fails, (i, j) stays a diagonal and
		// costs 1.
		for (const List<Diagonal>::Element *iter = pairs.back(); iter; iter = iter->prev()) {
			if (IsReflex(vertices[iter->get().index2].p, vertices[j].p, vertices[k].p)) {
				break;
			}
			lastiter = iter;
		}
		if (!lastiter) {
			w++;
		} else if (IsReflex(vertices[k].p, vertices[i].p, vertices[lastiter->get().index1].p)) {
			w++;
		} else {
			// In a convex ring of 4, chord (0, 2) holds the pair (1, 1). For apex 2 of chord (0,
			// 3) the corners at 2 and 0 are both convex, so top becomes 1 and the pair (1, 2) is
			// stored at weight 0: no diagonal is needed.
			top = lastiter->get().index1;
		}
	}
	UpdateState(i, k, w, top, j, dpstates);
}

// The mirror image of TypeA: it extends the solution of (j, k), pays for (i, j) unless that is a
// side, and scans the pairs from the front. The pair is stored as (j, top), so here the apex is
// index1, and a top other than j means that (j, k) was dropped.
void TriangulatorPartition::TypeB(int i, int j, int k, PartitionVertex *vertices, DPState2 **dpstates) {
	if (!dpstates[j][k].visible) {
		return;
	}
	int top = j;
	int64_t w = dpstates[j][k].weight;
	if (j - i > 1) {
		if (!dpstates[i][j].visible) {
			return;
		}
		w += (int64_t)dpstates[i][j].weight + 1;
	}
	if (k - j > 1) {
		const List<Diagonal> &pairs = dpstates[j][k].pairs;
		const List<Diagonal>::Element *iter = pairs.front();
		if (iter && !IsReflex(vertices[i].p, vertices[j].p, vertices[iter->get().index1].p)) {
			const List<Diagonal>::Element *lastiter = iter;
			for (; iter; iter = iter->next()) {
				if (IsReflex(vertices[i].p, vertices[j].p, vertices[iter->get().index1].p)) {
					break;
				}
				lastiter = iter;
			}
			if (IsReflex(vertices[lastiter->get().index2].p, vertices[k].p, vertices[i].p)) {
				w++;
			} else {
				top = lastiter->get().index2;
			}
		} else {
			w++;
		}
	}
	UpdateState(i, k, w, j, top, dpstates);
}

int TriangulatorPartition::ConvexPartition_OPT(const TriangulatorPoly *poly, List<TriangulatorPoly> *parts) {
	CHECK_NULL_V(poly, 0);
	CHECK_NULL_V(parts, 0);

	const int n = poly->GetNumPoints();
	if (n == 0) {
		return 0;
	}
	if (!_is_finite(*poly)) {
		return 0;
	}
	const Vector2 *points = poly->GetPoints();

	std::unique_ptr<PartitionVertex[]> vertices = _scratch<PartitionVertex>(n);
	std::unique_ptr<DPState2[]> table = _scratch<DPState2>((int64_t)n * n);
	std::unique_ptr<DPState2 *[]> rows = _scratch<DPState2 *>(n);
	if (!vertices || !table || !rows) {
		return 0;
	}
	for (int i = 0; i < n; i++) {
		// Row i starts at entry i * n, which makes dpstates[i][j] work on one flat block. Just the
		// entries with i < j are used as chords. The row pointers are valid as long as table
		// lives.
		rows[i] = &table[(size_t)i * (size_t)n];
	}
	DPState2 **dpstates = rows.get();

	for (int i = 0; i < n; i++) {
		vertices[i].p = points[i];
		vertices[i].active = true;
		vertices[i].previous = &vertices[(i == 0) ? n - 1 : i - 1];
		vertices[i].next = &vertices[(i == n - 1) ? 0 : i + 1];
	}
	for (int i = 1; i < n; i++) {
		UpdateVertexReflexity(&vertices[i]);
	}

	for (int i = 0; i < n - 1; i++) {
		const Vector2 &p1 = points[i];
		for (int j = i + 1; j < n; j++) {
			DPState2 &s = dpstates[i][j];
			s.visible = true;
			// INT_MAX marks a chord without a solution yet; any real partition weighs less and
			// replaces it in UpdateState.
			s.weight = (j == i + 1) ? 0 : INT_MAX;
			if (j == i + 1) {
				continue;
			}
			const Vector2 &p2 = points[j];
			if (!InCone(&vertices[i], p2)) {
				s.visible = false;
				continue;
			}
			if (!InCone(&vertices[j], p1)) {
				s.visible = false;
				continue;
			}
			for (int k = 0; k < n; k++) {
				if (Intersects(p1, p2, points[k], points[(k == n - 1) ? 0 : k + 1])) {
					s.visible = false;
					break;
				}
			}
		}
	}
	// A visible chord across two sides cuts off one triangle and needs no inner diagonal, so its
	// weight is 0 and its apex is i + 1. The two equal indices say that neither part of it is a
	// dropped diagonal.
	for (int i = 0; i < n - 2; i++) {
		const int j = i + 2;
		if (dpstates[i][j].visible) {
			dpstates[i][j].weight = 0;
			dpstates[i][j].pairs.push_back({ i + 1, i + 1 });
		}
	}

	dpstates[0][n - 1].visible = true;
	// The passes below solve chords with at least one non-convex end. Without this setting the
	// root chord (0, n - 1) would be skipped whenever both of its ends are convex, and no solution
	// could be recovered.
	vertices[0].convex = false; // By convention.

	for (int gap = 3; gap < n; gap++) {
		for (int i = 0; i < n - gap; i++) {
			if (vertices[i].convex) {
				continue;
			}
			const int k = i + gap;
			if (!dpstates[i][k].visible) {
				continue;
			}
			if (!vertices[k].convex) {
				for (int j = i + 1; j < k; j++) {
					TypeA(i, j, k, vertices.get(), dpstates);
				}
			} else {
				// With k convex, a diagonal (j, k) to a convex j would resolve no reflex corner,
				// so such apexes are skipped. k - 1 is tried separately whatever its shape,
				// because (k - 1, k) is a side and not a diagonal.
				for (int j = i + 1; j < k - 1; j++) {
					if (vertices[j].convex) {
						continue;
					}
					TypeA(i, j, k, vertices.get(), dpstates);
				}
				TypeA(i, k - 1, k, vertices.get(), dpstates);
			}
		}
		for (int k = gap; k < n; k++) {
			if (vertices[k].convex) {
				continue;
			}
			const int i = k - gap;
			if (vertices[i].convex && dpstates[i][k].visible) {
				// i + 1 is tried whatever its shape, because (i, i + 1) is a side. Further apexes
				// must be non-convex, as i itself is convex.
				TypeB(i, i + 1, k, vertices.get(), dpstates);
				for (int j = i + 2; j < k; j++) {
					if (vertices[j].convex) {
						continue;
					}
					TypeB(i, j, k, vertices.get(), dpstates);
				}
			}
		}
	}

	// Recover the solution, pruning each sub-chord's pairs so that its
	// choice agrees with its parent's. Every pair (p, q) of chord (a, b) has
	// a < p <= q < b, so the chords shrink and both walks end.
	{
		List<Diagonal> diagonals; // Stack: in and out at the front.
		diagonals.push_front({ 0, n - 1 });
		while (!diagonals.empty()) {
			const Diagonal diagonal = diagonals.front()->get();
			diagonals.pop_front();
			const int a = diagonal.index1, b = diagonal.index2;
			if (b - a <= 1) {
				continue;
			}
			const List<Diagonal> &pairs = dpstates[a][b].pairs;
			if (pairs.empty()) {
				return 0;
			}
			if (!vertices[a].convex) {
				// Chords with a non-convex start were solved by TypeA, which stores the apex as
				// index2, so the apex is read from there. Chords with a convex start come from
				// TypeB and have it in index1.
				const Diagonal last = pairs.back()->get();
				const int j = last.index2;
				diagonals.push_front({ j, b });
				if (j - a > 1) {
					if (last.index1 != last.index2) {
						List<Diagonal> &pairs2 = dpstates[a][j].pairs;
						while (true) {
							if (pairs2.empty()) {
								return 0;
							}
							// Unequal indices mean that chord (a, j) was dropped on the assumption
							// that its own pair starts at last.index1. Pairs behind that one are
							// removed until it is the last, because chord (a, j) also starts at a
							// and will be read from the back.
							if (last.index1 != pairs2.back()->get().index1) {
								pairs2.pop_back();
							} else {
								break;
							}
						}
					}
					diagonals.push_front({ a, j });
				}
			} else {
				const Diagonal first = pairs.front()->get();
				const int j = first.index1;
				diagonals.push_front({ a, j });
				if (b - j > 1) {
					if (first.index1 != first.index2) {
						List<Diagonal> &pairs2 = dpstates[j][b].pairs;
						while (true) {
							if (pairs2.empty()) {
								return 0;
							}
							if (first.index2 != pairs2.front()->get().index2) {
								pairs2.pop_front();
							} else {
								break;
							}
						}
					}
					diagonals.push_front({ j, b });
				}
			}
		}
	}

	// Output: each real diagonal starts a piece; the virtual ones inside it
	// only add corners. Pieces are gathered first so that a failure appends
	// nothing.
	List<TriangulatorPoly> pieces;
	List<Diagonal> diagonals; // Queue: in at the back, out at the front.
	diagonals.push_back({ 0, n - 1 });
	while (!diagonals.empty()) {
		const Diagonal diagonal = diagonals.front()->get();
		diagonals.pop_front();
		if (diagonal.index2 - diagonal.index1 <= 1) {
			continue;
		}

		List<int> indices;
		List<Diagonal> diagonals2;
		indices.push_back(diagonal.index1);
		indices.push_back(diagonal.index2);
		diagonals2.push_front(diagonal);

		while (!diagonals2.empty()) {
			const Diagonal inner = diagonals2.front()->get();
			diagonals2.pop_front();
			const int c = inner.index1, d = inner.index2;
			if (d - c <= 1) {
				continue;
			}
			const List<Diagonal> &pairs = dpstates[c][d].pairs;
			if (pairs.empty()) {
				return 0;
			}
			bool ijreal = true;
			bool jkreal = true;
			int j;
			if (!vertices[c].convex) {
				const Diagonal &last = pairs.back()->get();
				j = last.index2;
				if (last.index1 != last.index2) {
					ijreal = false;
				}
			} else {
				const Diagonal &first = pairs.front()->get();
				j = first.index1;
				if (first.index1 != first.index2) {
					jkreal = false;
				}
			}

			// A real chord borders another piece and goes to the outer queue; a dropped one is
			// opened further within the current piece. In a convex ring of 4, chord (0, 3) with
			// pair (1, 2) adds corner 2 and opens (0, 2), whose pair (1, 1) adds corner 1. All
			// four corners end up in one piece, and the queued sides are skipped.
			if (ijreal) {
				diagonals.push_back({ c, j });
			} else {
				diagonals2.push_back({ c, j });
			}
			if (jkreal) {
				diagonals.push_back({ j, d });
			} else {
				diagonals2.push_back({ j, d });
			}
			indices.push_back(j);
		}

		// Corners were collected in the order in which chords were opened. Ascending indices
		// restore the order of the ring and with it the orientation.
		indices.sort();
		TriangulatorPoly newpoly;
		newpoly.Init(indices.size());
		int k = 0;
		for (const List<int>::Element *E = indices.front(); E; E = E->next()) {
			newpoly[k++] = points[E->get()];
		}
		pieces.push_back(newpoly);
	}

	for (const List<TriangulatorPoly>::Element *E = pieces.front(); E; E = E->next()) {
		parts->push_back(E->get());
	}
	return 1;
}

/* Monotone partition */

bool TriangulatorPartition::Below(const Vector2 &p1, const Vector2 &p2) const {
	if (p1.y < p2.y) {
		return true;
	}
	if (p1.y == p2.y) {
		if (p1.x < p2.x) {
			return true;
		}
	}
	return false;
}

bool TriangulatorPartition::VertexSorter::operator()(int p_index1, int p_index2) const {
	const Vector2 &a = vertices[p_index1].p;
	const Vector2 &b = vertices[p_index2].p;
	if (a.y > b.y) {
		return true;
	}
	if (a.y == b.y) {
		if (a.x > b.x) {
			return true;
		}
	}
	return false;
}

bool TriangulatorPartition::ScanLineEdge::IsConvex(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3) {
	const real_t tmp = (p3.y - p1.y) * (p2.x - p1.x) - (p3.x - p1.x) * (p2.y - p1.y);
	return tmp > 0;
}

// Orders edges from left to right. Edges in the tree run downwards, so a point for which
// IsConvex(p1, p2, point) holds lies to their right. The lower of the two start points is tested
// against the edge that starts higher. For (0,4)-(0,0) and (2,3)-(2,1) the test value is 8, so the
// first edge comes first.
bool TriangulatorPartition::ScanLineEdge::operator<(const ScanLineEdge &p_other) const {
	if (p_other.p1.y == p_other.p2.y) {
		if (p1.y == p2.y) {
			return p1.y < p_other.p1.y;
		}
		// The degenerate query edge (p, p) of edge_left_of also arrives here: an edge is ordered
		// before it exactly when p lies strictly to the right of that edge.
		return IsConvex(p1, p2, p_other.p1);
	}
	if (p1.y == p2.y) {
		return !IsConvex(p_other.p1, p_other.p2, p1);
	}
	if (p1.y < p_other.p1.y) {
		return !IsConvex(p_other.p1, p_other.p2, p1);
	}
	return IsConvex(p1, p2, p_other.p1);
}

void TriangulatorPartition::AddDiagonal(MonotoneVertex *vertices, int *numvertices, int index1, int index2,
		char *vertextypes, EdgeHandle *edgeTreeIterators, Set<ScanLineEdge> *edgeTree, int *helpers) {
	// newindex1 becomes the copy of index1 and newindex2 that of index2. After a call the copy of
	// the first vertex is thus at numvertices - 2, which the sweep uses to find it.
	const int newindex1 = (*numvertices)++;
	const int newindex2 = (*numvertices)++;

	vertices[newindex1].p = vertices[index1].p;
	vertices[newindex2].p = vertices[index2].p;

	vertices[newindex2].next = vertices[index2].next;
	vertices[newindex1].next = vertices[index1].next;

	// These back links have to be set while index1 and index2 still hold their old successors,
	// because the lines below overwrite both next fields.
	vertices[vertices[index2].next].previous = newindex2;
	vertices[vertices[index1].next].previous = newindex1;

	vertices[index1].next = newindex2;
	vertices[newindex2].previous = index1;

	vertices[index2].next = newindex1;
	vertices[newindex1].previous = index2;

	// The edges leaving index1 and index2 now leave the copies. The originals
	// give up their handles, so that every edge in the tree has exactly one
	// owner and no handle outlives its edge.
	vertextypes[newindex1] = vertextypes[index1];
	edgeTreeIterators[newindex1] = edgeTreeIterators[index1];
	edgeTreeIterators[index1] = nullptr;
	helpers[newindex1] = helpers[index1];
	if (edgeTreeIterators[newindex1]) {
		// The tree edge stores the index of the vertex it leaves. It is updated in place, which
		// keeps its position in the tree, as the order compares the end points alone and the copy
		// has the same point.
		edgeTreeIterators[newindex1]->get().index = newindex1;
	}
	vertextypes[newindex2] = vertextypes[index2];
	edgeTreeIterators[newindex2] = edgeTreeIterators[index2];
	edgeTreeIterators[index2] = nullptr;
	helpers[newindex2] = helpers[index2];
	if (edgeTreeIterators[newindex2]) {
		edgeTreeIterators[newindex2]->get().index = newindex2;
	}
}

namespace {

// The working state of one sweep, with the checks that keep garbage input
// (self-intersections, overlaps, clockwise outer rings) from reaching outside
// the arrays: such input makes the sweep fail instead.
struct MonotoneSweep {
	TriangulatorPartition *partition;
	TriangulatorPartition::MonotoneVertex *vertices;
	char *vertextypes;
	TriangulatorPartition::EdgeHandle *handles;
	int *helpers;
	Set<TriangulatorPartition::ScanLineEdge> edges;
	int numvertices;
	int maxnumvertices;

	bool valid_index(int p_index) const { return p_index >= 0 && p_index < numvertices; }

	bool add_diagonal(int p_index1, int p_index2) {
		if (!valid_index(p_index1) || !valid_index(p_index2) || p_index1 == p_index2) {
			return false;
		}
		// A diagonal writes two entries. A ring of 4 has room for 12 vertices: with 10 in use the
		// entries 10 and 11 still fit, with 12 in use the call is refused.
		if (numvertices > maxnumvertices - 2) {
			return false;
		}
		partition->AddDiagonal(vertices, &numvertices, p_index1, p_index2, vertextypes, handles, &edges, helpers);
		return true;
	}

	// Inserts the edge leaving p_index. An edge that the order cannot tell
	// from one already in the tree means overlapping or degenerate input.
	bool insert_edge(int p_index) {
		TriangulatorPartition::ScanLineEdge edge;
		edge.index = p_index;
		edge.p1 = vertices[p_index].p;
		edge.p2 = vertices[vertices[p_index].next].p;
		const int size = edges.size();
		TriangulatorPartition::EdgeHandle handle = edges.insert(edge);
		if (!handle || edges.size() == size) {
			return false;
		}
		handles[p_index] = handle;
		return true;
	}

	bool erase_edge(int p_index) {
		if (!valid_index(p_index) || !handles[p_index]) {
			return false;
		}
		edges.erase(handles[p_index]);
		// Clearing the handle makes a second erase of the same edge fail here instead of reaching
		// the tree with an element that is gone.
		handles[p_index] = nullptr;
		return true;
	}

	// The helper of the edge leaving p_index, or -1.
	int helper_of(int p_index) const {
		if (!valid_index(p_index) || !handles[p_index]) {
			return -1;
		}
		const int helper = helpers[p_index];
		return valid_index(helper) ? helper : -1;
	}

	// The edge directly left of vertex p_index: the edge just before the
	// first edge not ordered before the point, or null when no edge is
	// ordered before it. The tree has no lower-bound search of its own, so
	// the point is put in as the degenerate edge (p, p) and taken out again:
	// it lands right after the edges ordered before it, or the insertion
	// finds an edge that the order cannot tell from it, which is then the
	// first edge not ordered before it. Either way the answer is prev().
	TriangulatorPartition::EdgeHandle edge_left_of(int p_index) {
		TriangulatorPartition::ScanLineEdge query;
		query.index = -1;
		query.p1 = vertices[p_index].p;
		query.p2 = vertices[p_index].p;
		const int size = edges.size();
		TriangulatorPartition::EdgeHandle probe = edges.insert(query);
		if (!probe) {
			return nullptr;
		}
		// The neighbour must be read before the probe is erased. The erase depends on the size
		// having grown: if it has not, the probe is a real edge that belongs to some vertex and
		// must stay in the tree.
		TriangulatorPartition::EdgeHandle before = probe->prev();
		if (edges.size() != size) {
			edges.erase(probe);
		}
		if (before && !valid_index(before->get().index)) {
			return nullptr;
		}
		return before;
	}
};

} // namespace

int TriangulatorPartition::MonotonePartition(const List<TriangulatorPoly> *inpolys, List<TriangulatorPoly> *monotonePolys) {
	CHECK_NULL_V(inpolys, 0);
	CHECK_NULL_V(monotonePolys, 0);
	if (!_is_finite(*inpolys)) {
		return 0;
	}

	typedef List<TriangulatorPoly>::Element PolyElement;

	int64_t total = 0;
	for (const PolyElement *E = inpolys->front(); E; E = E->next()) {
		total += E->get().GetNumPoints();
	}
	// No points means nothing to partition, which counts as success. It has to be settled here,
	// since _scratch answers a zero count with null.
	if (total == 0) {
		return 1;
	}
	// Keeps the tripled vertex count below within the range of int.
	if (total > INT_MAX / 3) {
		return 0;
	}
	const int numvertices = (int)total;
	// Each diagonal adds two vertices and a valid input needs at most one
	// diagonal per vertex.
	const int maxnumvertices = numvertices * 3;

	std::unique_ptr<MonotoneVertex[]> vertices = _scratch<MonotoneVertex>(maxnumvertices);
	std::unique_ptr<int[]> priority = _scratch<int>(numvertices);
	std::unique_ptr<char[]> vertextypes = _scratch<char>(maxnumvertices);
	std::unique_ptr<EdgeHandle[]> handles = _scratch<EdgeHandle>(maxnumvertices);
	std::unique_ptr<int[]> helpers = _scratch<int>(maxnumvertices);
	if (!vertices || !priority || !vertextypes || !handles || !helpers) {
		return 0;
	}
	// Scratch memory for these types comes without values. A null handle is what marks a vertex as
	// having no edge in the tree, and -1 is refused by valid_index.
	for (int i = 0; i < maxnumvertices; i++) {
		handles[i] = nullptr;
		helpers[i] = -1;
		vertextypes[i] = VERTEX_REGULAR;
	}

	int polystartindex = 0;
	for (const PolyElement *E = inpolys->front(); E; E = E->next()) {
		const TriangulatorPoly &poly = E->get();
		const int n = poly.GetNumPoints();
		if (n == 0) {
			continue;
		}
		const int polyendindex = polystartindex + n - 1;
		for (int i = 0; i < n; i++) {
			MonotoneVertex &v = vertices[polystartindex + i];
			v.p = poly[i];
			v.previous = (i == 0) ? polyendindex : polystartindex + i - 1;
			v.next = (i == n - 1) ? polystartindex : polystartindex + i + 1;
		}
		polystartindex = polyendindex + 1;
	}

	// Sweep order: from the largest y down, ties by the larger x. Finite
	// coordinates make this a strict total order on distinct points, which
	// the unguarded insertion pass of the sort depends on.
	for (int i = 0; i < numvertices; i++) {
		priority[i] = i;
	}
	SortArray<int, VertexSorter> sorter;
	sorter.compare = VertexSorter(vertices.get());
	sorter.sort(priority.get(), numvertices);

	for (int i = 0; i < numvertices; i++) {
		const MonotoneVertex &v = vertices[i];
		const MonotoneVertex &vprev = vertices[v.previous];
		const MonotoneVertex &vnext = vertices[v.next];
		// Types follow from whether both neighbours lie below or above the vertex, and then from
		// the turn. The triple vnext, vprev, v is a rotation of vprev, v, vnext and so has the
		// same sign. Two neighbours below give a start at a convex corner and a split otherwise;
		// two above give an end or a merge.
		if (Below(vprev.p, v.p) && Below(vnext.p, v.p)) {
			vertextypes[i] = IsConvex(vnext.p, vprev.p, v.p) ? VERTEX_START : VERTEX_SPLIT;
		} else if (Below(v.p, vprev.p) && Below(v.p, vnext.p)) {
			vertextypes[i] = IsConvex(vnext.p, vprev.p, v.p) ? VERTEX_END : VERTEX_MERGE;
		} else {
			vertextypes[i] = VERTEX_REGULAR;
		}
	}

	MonotoneSweep sweep;
	sweep.partition = this;
	sweep.vertices = vertices.get();
	sweep.vertextypes = vertextypes.get();
	sweep.handles = handles.get();
	sweep.helpers = helpers.get();
	sweep.numvertices = numvertices;
	sweep.maxnumvertices = maxnumvertices;

	for (int i = 0; i < numvertices; i++) {
		const int vindex = priority[i];
		// vindex2 is the vertex that owns the edge leaving the current point. A diagonal drawn
		// from vindex moves that edge to the first of the two new copies, and the cases below then
		// switch vindex2 to it.
		int vindex2 = vindex;
		bool ok = true;

		switch (vertextypes[vindex]) {
			case VERTEX_START: {
				ok = sweep.insert_edge(vindex);
				helpers[vindex] = vindex;
			} break;
			case VERTEX_END: {
				const int p = vertices[vindex].previous;
				const int helper = sweep.helper_of(p);
				if (helper < 0) {
					ok = false;
					break;
				}
				if (vertextypes[helper] == VERTEX_MERGE) {
					ok = sweep.add_diagonal(vindex, helper);
				}
				// The previous vertex is read again because the diagonal may have changed it: if
				// the helper was that vertex, its copy has taken its place and now holds the
				// edge's handle.
				ok = ok && sweep.erase_edge(vertices[vindex].previous);
			} break;
			case VERTEX_SPLIT: {
				EdgeHandle e = sweep.edge_left_of(vindex);
				// The left edge's helper is visible from a split vertex, so the diagonal goes
				// there whatever type the helper has.
				if (!e || !sweep.add_diagonal(vindex, helpers[e->get().index])) {
					ok = false;
					break;
				}
				vindex2 = sweep.numvertices - 2;
				// The edge's index is read afresh, since AddDiagonal changes it when the edge
				// belonged to the helper. An index remembered from before would update the wrong
				// vertex.
				helpers[e->get().index] = vindex;
				ok = sweep.insert_edge(vindex2);
				helpers[vindex2] = vindex2;
			} break;
			case VERTEX_MERGE: {
				const int p = vertices[vindex].previous;
				const int helper = sweep.helper_of(p);
				if (helper < 0) {
					ok = false;
					break;
				}
				if (vertextypes[helper] == VERTEX_MERGE) {
					if (!sweep.add_diagonal(vindex, helper)) {
						ok = false;
						break;
					}
					vindex2 = sweep.numvertices - 2;
				}
				// The edge that ends at the merge vertex leaves the tree first; then the edge to
				// its left is looked up and receives this vertex as its helper. A later vertex
				// that meets a merge helper draws the diagonal to it.
				if (!sweep.erase_edge(vertices[vindex].previous)) {
					ok = false;
					break;
				}
				EdgeHandle e = sweep.edge_left_of(vindex);
				if (!e) {
					ok = false;
					break;
				}
				const int helper2 = helpers[e->get().index];
				if (sweep.valid_index(helper2) && vertextypes[helper2] == VERTEX_MERGE) {
					// This second diagonal starts from vindex2, the copy that carries the outgoing
					// edge if the first diagonal has already split the vertex.
					ok = sweep.add_diagonal(vindex2, helper2);
				}
				helpers[e->get().index] = vindex2;
			} break;
			case VERTEX_REGULAR: {
				if (Below(vertices[vindex].p, vertices[vertices[vindex].previous].p)) {
					// Interior to the right: the edge above ends here and the
					// edge below starts.
					const int p = vertices[vindex].previous;
					const int helper = sweep.helper_of(p);
					if (helper < 0) {
						ok = false;
						break;
					}
					if (vertextypes[helper] == VERTEX_MERGE) {
						if (!sweep.add_diagonal(vindex, helper)) {
							ok = false;
							break;
						}
						vindex2 = sweep.numvertices - 2;
					}
					if (!sweep.erase_edge(vertices[vindex].previous)) {
						ok = false;
						break;
					}
					ok = sweep.insert_edge(vindex2);
					helpers[vindex2] = vindex;
				} else {
					// Here the interior lies to the left, so no edge starts or ends in the tree.
					// The vertex just resolves a waiting merge helper of the edge on its left and
					// becomes the new helper.
					EdgeHandle e = sweep.edge_left_of(vindex);
					if (!e) {
						ok = false;
						break;
					}
					const int helper = helpers[e->get().index];
					if (sweep.valid_index(helper) && vertextypes[helper] == VERTEX_MERGE) {
						ok = sweep.add_diagonal(vindex, helper);
					}
					helpers[e->get().index] = vindex;
				}
			} break;
		}

		if (!ok) {
			return 0;
		}
	}

	// Each diagonal splits one ring into two (or joins two); next and
	// previous stay inverse permutations, so every walk below closes.
	const int finalcount = sweep.numvertices;
	for (int i = 0; i < finalcount; i++) {
		// Each vertex must be the predecessor of its successor. That makes next a permutation, so
		// a walk from i returns to i; otherwise the ring walks below might not end.
		const int next = vertices[i].next;
		if (next < 0 || next >= finalcount || vertices[next].previous != i) {
			return 0;
		}
	}

	std::unique_ptr<bool[]> used = _scratch<bool>(finalcount);
	if (!used) {
		return 0;
	}
	for (int i = 0; i < finalcount; i++) {
		used[i] = false;
	}

	TriangulatorPoly mpoly;
	for (int i = 0; i < finalcount; i++) {
		if (used[i]) {
			continue;
		}
		int size = 1;
		// The ring is walked twice, because Init needs the size before any point can be stored.
		for (int j = vertices[i].next; j != i; j = vertices[j].next) {
			size++;
		}
		mpoly.Init(size);
		mpoly[0] = vertices[i].p;
		used[i] = true;
		used[vertices[i].next] = true;
		size = 1;
		for (int j = vertices[i].next; j != i; j = vertices[j].next) {
			mpoly[size++] = vertices[j].p;
			used[vertices[j].next] = true;
		}
		monotonePolys->push_back(mpoly);
	}
	return 1;
}

/* Monotone triangulation */

int TriangulatorPartition::TriangulateMonotone(const TriangulatorPoly *inPoly, List<TriangulatorPoly> *triangles) {
	CHECK_NULL_V(inPoly, 0);
	CHECK_NULL_V(triangles, 0);

	const int numpoints = inPoly->GetNumPoints();
	if (numpoints < 3) {
		return 0;
	}
	if (!_is_finite(*inPoly)) {
		return 0;
	}
	if (numpoints == 3) {
		triangles->push_back(*inPoly);
		return 1;
	}
	const Vector2 *points = inPoly->GetPoints();

	int topindex = 0;
	int bottomindex = 0;
	for (int i = 1; i < numpoints; i++) {
		if (Below(points[i], points[bottomindex])) {
			bottomindex = i;
		}
		if (Below(points[topindex], points[i])) {
			topindex = i;
		}
	}
	// All points equal: no polygon at all.
	if (topindex == bottomindex) {
		return 0;
	}

	// Monotone in y: strictly down from top to bottom, strictly up back.
	for (int i = topindex; i != bottomindex;) {
		const int i2 = (i + 1 == numpoints) ? 0 : i + 1;
		// Below is strict, so two equal neighbours are refused along with a chain that turns back.
		// Both chains being strictly ordered is what makes the merge below yield a sorted
		// sequence.
		if (!Below(points[i2], points[i])) {
			return 0;
		}
		i = i2;
	}
	for (int i = bottomindex; i != topindex;) {
		const int i2 = (i + 1 == numpoints) ? 0 : i + 1;
		if (!Below(points[i], points[i2])) {
			return 0;
		}
		i = i2;
	}

	std::unique_ptr<char[]> vertextypes = _scratch<char>(numpoints); // Chain: 1 left, -1 right.
	std::unique_ptr<int[]> priority = _scratch<int>(numpoints);
	std::unique_ptr<int[]> stack = _scratch<int>(numpoints);
	if (!vertextypes || !priority || !stack) {
		return 0;
	}

	// Merge the two chains into one top-to-bottom order.
	priority[0] = topindex;
	vertextypes[topindex] = 0;
	int leftindex = (topindex + 1 == numpoints) ? 0 : topindex + 1;
	int rightindex = (topindex == 0) ? numpoints - 1 : topindex - 1;
	int i = 1;
	// Forward from the top runs the left chain of a counter-clockwise ring, backward the right
	// one. Each step takes the higher of the two next points, and a chain that has reached the
	// bottom is finished. The bottom itself is left out and appended after the loop, so i must
	// keep its value there.
	for (; i < numpoints - 1; i++) {
		bool takeright;
		if (leftindex == bottomindex) {
			takeright = true;
		} else if (rightindex == bottomindex) {
			takeright = false;
		} else {
			takeright = Below(points[leftindex], points[rightindex]);
		}
		if (takeright) {
			priority[i] = rightindex;
			vertextypes[rightindex] = -1;
			rightindex = (rightindex == 0) ? numpoints - 1 : rightindex - 1;
		} else {
			priority[i] = leftindex;
			vertextypes[leftindex] = 1;
			leftindex = (leftindex + 1 == numpoints) ? 0 : leftindex + 1;
		}
	}
	priority[i] = bottomindex;
	vertextypes[bottomindex] = 0;

	TriangulatorPoly triangle;
	int stackptr = 0;
	stack[0] = priority[0];
	stack[1] = priority[1];
	stackptr = 2;

	for (i = 2; i < numpoints - 1; i++) {
		const int vindex = priority[i];
		// The stack holds vertices that still await triangles; above its lowest entry they all
		// belong to one chain. A vertex on the opposite chain sees them all and forms a fan with
		// them. The last two sequence entries then start the new stack. The chain decides the
		// order of the corners, so that triangles come out counter-clockwise.
		if (vertextypes[vindex] != vertextypes[stack[stackptr - 1]]) {
			for (int j = 0; j < stackptr - 1; j++) {
				if (vertextypes[vindex] == 1) {
					triangle.Triangle(points[stack[j + 1]], points[stack[j]], points[vindex]);
				} else {
					triangle.Triangle(points[stack[j]], points[stack[j + 1]], points[vindex]);
				}
				triangles->push_back(triangle);
			}
			stack[0] = priority[i - 1];
			stack[1] = priority[i];
			stackptr = 2;
		} else {
			// On the same chain, triangles are cut from the top of the stack as long as the corner
			// is convex. stackptr now indexes the last vertex taken off, and stackptr - 1 the next
			// candidate.
			stackptr--;
			while (stackptr > 0) {
				if (vertextypes[vindex] == 1) {
					if (!IsConvex(points[vindex], points[stack[stackptr - 1]], points[stack[stackptr]])) {
						break;
					}
					triangle.Triangle(points[vindex], points[stack[stackptr - 1]], points[stack[stackptr]]);
				} else {
					if (!IsConvex(points[vindex], points[stack[stackptr]], points[stack[stackptr - 1]])) {
						break;
					}
					triangle.Triangle(points[vindex], points[stack[stackptr]], points[stack[stackptr - 1]]);
				}
				triangles->push_back(triangle);
				stackptr--;
			}
			// Puts back the last vertex taken off and adds the new one. From stack a, b a
			// successful cut leaves a, v; a reflex corner leaves a, b, v.
			stackptr++;
			stack[stackptr] = vindex;
			stackptr++;
		}
	}

	// The bottom vertex closes a fan with whatever remains. The chain is read from stack[j + 1]
	// because stack[0] may be the top vertex, of type 0, or belong to the other chain.
	const int vindex = priority[i];
	for (int j = 0; j < stackptr - 1; j++) {
		if (vertextypes[stack[j + 1]] == 1) {
			triangle.Triangle(points[stack[j]], points[stack[j + 1]], points[vindex]);
		} else {
			triangle.Triangle(points[stack[j + 1]], points[stack[j]], points[vindex]);
		}
		triangles->push_back(triangle);
	}
	return 1;
}

int TriangulatorPartition::Triangulate_MONO(const List<TriangulatorPoly> *inpolys, List<TriangulatorPoly> *triangles) {
	CHECK_NULL_V(inpolys, 0);
	CHECK_NULL_V(triangles, 0);

	List<TriangulatorPoly> monotone;
	// MonotonePartition appends its pieces after all checks have passed, so a failure here leaves
	// no triangles behind. One in the loop below keeps those of the earlier pieces.
	if (!MonotonePartition(inpolys, &monotone)) {
		return 0;
	}
	for (const List<TriangulatorPoly>::Element *E = monotone.front(); E; E = E->next()) {
		if (!TriangulateMonotone(&E->get(), triangles)) {
			return 0;
		}
	}
	return 1;
}

int TriangulatorPartition::Triangulate_MONO(const TriangulatorPoly *poly, List<TriangulatorPoly> *triangles) {
	CHECK_NULL_V(poly, 0);
	CHECK_NULL_V(triangles, 0);

	// The polygon is wrapped in a list and partitioned like any other input, so it must run
	// counter-clockwise: the sweep goes by orientation and does not look at the hole flag.
	List<TriangulatorPoly> polys;
	polys.push_back(*poly);
	return Triangulate_MONO(&polys, triangles);
}
