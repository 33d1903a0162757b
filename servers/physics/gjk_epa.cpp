/*
 * Finds the closest points of two convex shapes that are apart, or one contact of two that
 * overlap, using nothing of the shapes but their support points. GJK walks a simplex of up to four
 * vertices through the Minkowski difference of the shapes towards the origin. If the origin turns
 * out to be inside, EPA completes that simplex to a tetrahedron and grows it face by face until
 * the nearest face stops moving outward. EPA must run after GJK on the same GJK object, whose
 * vertices and difference it borrows. Each vertex keeps its search direction, so Distance and
 * Penetration can rebuild a point on each shape from the final weights. The two functions at the
 * end start the search from the offset between the shapes' origins and turn down results that are
 * not finite.
 */
#include "servers/physics/gjk_epa.h"

#include "servers/physics/shape_sw.h"

namespace GjkEpa2 {

// GJK
static constexpr unsigned GJK_MAX_ITERATIONS = 128;
static constexpr real_t GJK_MIN_DISTANCE = 0.0001f;   // |closest| below it: the origin is inside
static constexpr real_t GJK_DUPLICATED_EPS = 0.0001f; // squared distance to a recent support point
static constexpr real_t GJK_ACCURACY = 0.0001f;       // relative progress

// EPA
static constexpr unsigned EPA_MAX_ITERATIONS = 255;
static constexpr real_t EPA_ACCURACY = 0.0001f;   // least progress; least face normal length
static constexpr real_t EPA_PLANE_EPS = 0.00001f; // how far behind a face a point may lie
static constexpr real_t EPA_INSIDE_EPS = 0.01f;   // measures at or above minus this become 0

// Index steps around a triangle without a modulo: imd3 and i1m3 give (i + 1) % 3, i2m3 gives (i +
// 2) % 3. Edge i runs from vertex i to vertex i1m3[i], so edge 2 runs from vertex 2 back to vertex
// 0.
static const unsigned imd3[] = { 1, 2, 0 };
static const unsigned i1m3[] = { 1, 2, 0 };
static const unsigned i2m3[] = { 2, 0, 1 };

// The scalar triple product: six times the signed volume of the tetrahedron the three vectors span
// with the origin. Swapping two arguments flips the sign.
static _FORCE_INLINE_ real_t det(const Vector3 &p_x, const Vector3 &p_y, const Vector3 &p_z) {
	return p_x.dot(p_y.cross(p_z));
}

/* MinkowskiDiff */

Vector3 MinkowskiDiff::support_A(const Vector3 &p_dir) const {
	// The direction goes into the shape's frame and is made unit length again, since a scaled
	// basis changes its length; the point found goes back to world space.
	return transform_A.xform(shapes[0]->get_support(_sw3d_normalized(transform_A.basis.xform_inv(p_dir))));
}

Vector3 MinkowskiDiff::support_B(const Vector3 &p_dir) const {
	return transform_B.xform(shapes[1]->get_support(_sw3d_normalized(transform_B.basis.xform_inv(p_dir))));
}

/* GJK */

// The closest point of segment (a, b) to the origin.
static real_t projectorigin(const Vector3 &p_a, const Vector3 &p_b, real_t *r_weights, unsigned &r_mask) {
	// All three overloads return the squared distance from the origin, or -1 for a degenerate
	// simplex. Bit i of r_mask says that vertex i is needed for the closest point, and r_weights
	// holds its share. Example: a = (-1, 2, 0), b = (3, 2, 0) gives l = 16 and t = 4 / 16 = 0.25,
	// so weights 0.75 and 0.25, mask 3, and squared distance 4 at (0, 2, 0).
	Vector3 d = p_b - p_a;
	real_t l = d.length_squared();
	// Written as a negated comparison so that NaN is refused along with zero length.
	if (!(l > 0)) {
		return -1;
	}
	real_t t = -p_a.dot(d) / l;
	if (t >= 1) {
		r_weights[0] = 0;
		r_weights[1] = 1;
		r_mask = 2;
		return p_b.length_squared();
	}
	if (t <= 0) {
		r_weights[0] = 1;
		r_weights[1] = 0;
		r_mask = 1;
		return p_a.length_squared();
	}
	r_weights[0] = 1 - t;
	r_weights[1] = t;
	r_mask = 3;
	return (p_a + d * t).length_squared();
}

// The closest point of triangle (a, b, c) to the origin.
static real_t projectorigin(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c, real_t *r_weights, unsigned &r_mask) {
	const Vector3 *vt[] = { &p_a, &p_b, &p_c };
	const Vector3 dl[] = { p_a - p_b, p_b - p_c, p_c - p_a };
	const Vector3 n = dl[0].cross(dl[1]);
	const real_t l = n.length_squared();
	if (!(l > 0)) {
		return -1;
	}
	real_t mindist = -1;
	real_t subw[2] = { 0, 0 };
	unsigned subm = 0;
	for (unsigned i = 0; i < 3; i++) {
		// Positive when the origin lies outside edge i, in the plane of the triangle. Only such
		// edges can hold the closest point; of two, the nearer wins.
		if (vt[i]->dot(dl[i].cross(n)) > 0) {
			const unsigned j = imd3[i];
			const real_t subd = projectorigin(*vt[i], *vt[j], subw, subm);
			if (mindist < 0 || subd < mindist) {
				mindist = subd;
				// Translates the segment's two mask bits to this triangle's vertices. For edge 2
				// (c to a), i = 2 and j = 0, so a segment mask of 3 becomes 4 + 1 = 5, and b gets
				// weight 0.
				r_mask = ((subm & 1) ? 1 << i : 0) + ((subm & 2) ? 1 << j : 0);
				r_weights[i] = subw[0];
				r_weights[j] = subw[1];
				r_weights[imd3[j]] = 0;
			}
		}
	}
	if (mindist < 0) {
		// The origin projects inside the triangle.
		const real_t d = p_a.dot(n);
		const real_t s = _sw3d_sqrt(l);
		// The foot of the perpendicular from the origin. Since n is not unit length, the division
		// is by its squared length.
		const Vector3 p = n * (d / l);
		mindist = p.length_squared();
		r_mask = 7;
		// Each weight is the area of the triangle formed by the foot and the opposite edge, over
		// the whole area. The last is taken as the remainder so that the three sum to 1.
		r_weights[0] = dl[1].cross(p_b - p).length() / s;
		r_weights[1] = dl[2].cross(p_c - p).length() / s;
		r_weights[2] = 1 - (r_weights[0] + r_weights[1]);
	}
	return mindist;
}

// The closest point of tetrahedron (a, b, c, d) to the origin.
static real_t projectorigin(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c, const Vector3 &p_d, real_t *r_weights, unsigned &r_mask) {
	const Vector3 *vt[] = { &p_a, &p_b, &p_c, &p_d };
	const Vector3 dl[] = { p_a - p_d, p_b - p_d, p_c - p_d };
	const real_t vl = det(dl[0], dl[1], dl[2]);
	// True when the origin is on d's side of face abc, or on it. The loop below looks only at the
	// three faces that meet at d, so an origin beyond abc has to be refused here.
	const bool ng = (vl * p_a.dot((p_b - p_c).cross(p_a - p_b))) <= 0;
	if (!(ng && std::fabs(vl) > 0)) {
		return -1;
	}
	real_t mindist = -1;
	real_t subw[3] = { 0, 0, 0 };
	unsigned subm = 0;
	for (unsigned i = 0; i < 3; i++) {
		const unsigned j = imd3[i];
		// Positive when the origin is outside the face made by vertices i, j and d; multiplying by
		// vl makes the test independent of the tetrahedron's winding.
		const real_t s = vl * p_d.dot(dl[i].cross(dl[j]));
		if (s > 0) {
			const real_t subd = projectorigin(*vt[i], *vt[j], p_d, subw, subm);
			if (mindist < 0 || subd < mindist) {
				mindist = subd;
				// The third vertex of the sub-triangle is d, so its bit 4 becomes bit 8. For i = 1
				// and j = 2, a sub-mask of 5 becomes 2 + 8 = 10: vertices b and d.
				r_mask = ((subm & 1) ? 1 << i : 0) + ((subm & 2) ? 1 << j : 0) + ((subm & 4) ? 8 : 0);
				r_weights[i] = subw[0];
				r_weights[j] = subw[1];
				r_weights[imd3[j]] = 0;
				r_weights[3] = subw[2];
			}
		}
	}
	if (mindist < 0) {
		// The origin is inside.
		mindist = 0;
		r_mask = 15;
		// Each weight is the signed volume with the origin put in that vertex's place, over the
		// whole. For a = (1, 0, 1), b = (0, 1, 1), c = (-1, -1, 1), d = (0, 0, -1), vl is 6 and
		// the weights are 1/6, 1/6, 1/6 and 1/2.
		r_weights[0] = det(p_c, p_b, p_d) / vl;
		r_weights[1] = det(p_a, p_c, p_d) / vl;
		r_weights[2] = det(p_b, p_a, p_d) / vl;
		r_weights[3] = 1 - (r_weights[0] + r_weights[1] + r_weights[2]);
	}
	return mindist;
}

GJK::GJK() {
	for (int i = 0; i < 4; i++) {
		vertex_slots[i] = sSV();
		free_slots[i] = nullptr;
	}
	simplex_pair[0].rank = 0;
	simplex_pair[1].rank = 0;
}

// p_dir must not be zero, as it is divided by its length. The unit direction is stored with the
// point because the point alone does not tell which point of each shape it came from.
void GJK::supportvertex(const Vector3 &p_dir, sSV &r_vertex) const {
	r_vertex.dir = p_dir / p_dir.length();
	r_vertex.point = difference.support(r_vertex.dir);
}

// Takes a slot off the free stack, so the simplex must hold fewer than four vertices. The weight
// stays 0 until a projection or the caller sets it.
void GJK::pushvertex(sSimplexRec &r_simplex, const Vector3 &p_dir) {
	r_simplex.weights[r_simplex.rank] = 0;
	r_simplex.verts[r_simplex.rank] = free_slots[--free_count];
	supportvertex(p_dir, *r_simplex.verts[r_simplex.rank++]);
}

// Undoes the latest push: the slot goes back on top of the stack and is the next one handed out.
void GJK::popvertex(sSimplexRec &r_simplex) {
	free_slots[free_count++] = r_simplex.verts[--r_simplex.rank];
}

// Each pass adds the support point opposite to the closest point so far, projects the origin on
// the enlarged simplex and copies the vertices still needed to the other of two records. GJK_VALID
// at the end means the shapes are apart.
GJK::eStatus GJK::Evaluate(const MinkowskiDiff &p_difference, const Vector3 &p_guess) {
	real_t sqdist = 0;
	real_t alpha = 0;
	Vector3 lastw[4];
	unsigned clastw = 0;

	// The first vertex taken is slot 3.
	free_slots[0] = &vertex_slots[0];
	free_slots[1] = &vertex_slots[1];
	free_slots[2] = &vertex_slots[2];
	free_slots[3] = &vertex_slots[3];
	free_count = 4;
	current_index = 0;
	status = GJK_VALID;
	difference = p_difference;
	distance = 0;
	iterations = 0;
	simplex_pair[0].rank = 0;
	closest = p_guess;

	const real_t sqrl = closest.length_squared();
	// Shapes with coinciding origins give a zero guess, which has no direction; the x axis stands
	// in.
	pushvertex(simplex_pair[0], sqrl > 0 ? -closest : Vector3(1, 0, 0));
	simplex_pair[0].weights[0] = 1;
	closest = simplex_pair[0].verts[0]->point;
	lastw[0] = lastw[1] = lastw[2] = lastw[3] = closest;

	do {
		const unsigned next = 1 - current_index;
		sSimplexRec &cs = simplex_pair[current_index];
		sSimplexRec &ns = simplex_pair[next];

		const real_t rl = closest.length();
		if (rl < GJK_MIN_DISTANCE) {
			status = GJK_INSIDE;
			break;
		}

		pushvertex(cs, -closest);
		const Vector3 &w = cs.verts[cs.rank - 1]->point;
		bool found = false;
		// A squared distance below 0.0001 means within 0.01 of one of the last four support
		// points. Looking back further than one point also stops a search that circles among the
		// same few.
		for (unsigned i = 0; i < 4; i++) {
			if ((w - lastw[i]).length_squared() < GJK_DUPLICATED_EPS) {
				found = true;
				break;
			}
		}
		if (found) {
			// No new support point: the simplex is as close as it gets.
			popvertex(cs);
			break;
		}
		clastw = (clastw + 1) & 3;
		lastw[clastw] = w;

		// w is the point of the difference furthest against closest, so omega bounds the true
		// distance from below, while rl bounds it from above. The search stops once the best bound
		// is within 0.0001 of rl, relatively: with rl = 2, at a gap of 0.0002 or less.
		const real_t omega = closest.dot(w) / rl;
		alpha = omega > alpha ? omega : alpha;
		if (((rl - alpha) - (GJK_ACCURACY * rl)) <= 0) {
			// Converged.
			popvertex(cs);
			break;
		}

		real_t weights[4] = { 0, 0, 0, 0 };
		unsigned mask = 0;
		switch (cs.rank) {
			case 2:
				sqdist = projectorigin(cs.verts[0]->point, cs.verts[1]->point, weights, mask);
				break;
			case 3:
				sqdist = projectorigin(cs.verts[0]->point, cs.verts[1]->point, cs.verts[2]->point, weights, mask);
				break;
			case 4:
				sqdist = projectorigin(cs.verts[0]->point, cs.verts[1]->point, cs.verts[2]->point, cs.verts[3]->point, weights, mask);
				break;
		}
		if (sqdist >= 0) {
			ns.rank = 0;
			closest = Vector3();
			current_index = next;
			// Kept vertices move by pointer to the other record and the rest give up their slots,
			// so the four slots serve both records. At most three are kept while the search goes
			// on, which leaves one free for the next push.
			for (unsigned i = 0, ni = cs.rank; i < ni; i++) {
				if (mask & (1 << i)) {
					ns.verts[ns.rank] = cs.verts[i];
					ns.weights[ns.rank++] = weights[i];
					closest += cs.verts[i]->point * weights[i];
				} else {
					free_slots[free_count++] = cs.verts[i];
				}
			}
			if (mask == 15) {
				status = GJK_INSIDE;
			}
		} else {
			// A degenerate simplex (or NaN): keep the previous one.
			popvertex(cs);
			break;
		}
		// The 128th reduction ends the search as failed, so input that never converges cannot loop
		// for ever.
		status = (++iterations < GJK_MAX_ITERATIONS) ? status : GJK_FAILED;
	} while (status == GJK_VALID);

	result_simplex = &simplex_pair[current_index];
	switch (status) {
		case GJK_VALID:
			distance = closest.length();
			break;
		case GJK_INSIDE:
			distance = 0;
			break;
		default:
			break;
	}
	return status;
}

// Adds vertices by recursion until there are four that span a volume. On success the added
// vertices stay in the simplex; on failure each push has been undone and the simplex is as it was.
bool GJK::EncloseOrigin() {
	sSimplexRec &s = *result_simplex;
	switch (s.rank) {
		case 1: {
			for (int i = 0; i < 3; i++) {
				Vector3 axis;
				axis[i] = 1;
				pushvertex(s, axis);
				if (EncloseOrigin()) {
					return true;
				}
				popvertex(s);
				pushvertex(s, -axis);
				if (EncloseOrigin()) {
					return true;
				}
				popvertex(s);
			}
		} break;
		case 2: {
			const Vector3 d = s.verts[1]->point - s.verts[0]->point;
			for (int i = 0; i < 3; i++) {
				Vector3 axis;
				axis[i] = 1;
				const Vector3 p = d.cross(axis);
				// An axis parallel to the segment gives a zero cross product, which supportvertex
				// cannot normalize. For d = (2, 0, 0) the x axis is skipped, while y and z give
				// (0, 0, 2) and (0, -2, 0).
				if (p.length_squared() > 0) {
					pushvertex(s, p);
					if (EncloseOrigin()) {
						return true;
					}
					popvertex(s);
					pushvertex(s, -p);
					if (EncloseOrigin()) {
						return true;
					}
					popvertex(s);
				}
			}
		} break;
		case 3: {
			const Vector3 n = (s.verts[1]->point - s.verts[0]->point).cross(s.verts[2]->point - s.verts[0]->point);
			if (n.length_squared() > 0) {
				pushvertex(s, n);
				if (EncloseOrigin()) {
					return true;
				}
				popvertex(s);
				pushvertex(s, -n);
				if (EncloseOrigin()) {
					return true;
				}
				popvertex(s);
			}
		} break;
		case 4: {
			// Four vertices are accepted on a non-zero volume alone; flat ones send the search
			// back to try another direction.
			if (std::fabs(det(s.verts[0]->point - s.verts[3]->point, s.verts[1]->point - s.verts[3]->point, s.verts[2]->point - s.verts[3]->point)) > 0) {
				return true;
			}
		} break;
	}
	return false;
}

/* EPA */

static _FORCE_INLINE_ void _list_append(EPA::sFaceList &r_list, EPA::sFace *p_face) {
	// Inserts at the head: links[0] is the previous face, links[1] the next. Both links are
	// overwritten, so a face must be removed from its old list first.
	p_face->links[0] = nullptr;
	p_face->links[1] = r_list.first;
	if (r_list.first) {
		r_list.first->links[0] = p_face;
	}
	r_list.first = p_face;
	r_list.count++;
}

static _FORCE_INLINE_ void _list_remove(EPA::sFaceList &r_list, EPA::sFace *p_face) {
	if (p_face->links[1]) {
		p_face->links[1]->links[0] = p_face->links[0];
	}
	if (p_face->links[0]) {
		p_face->links[0]->links[1] = p_face->links[1];
	}
	if (p_face == r_list.first) {
		r_list.first = p_face->links[1];
	}
	r_list.count--;
}

// Records both directions at once: across edge p_ea of p_fa lies p_fb, entered through its edge
// p_eb, and the reverse.
static _FORCE_INLINE_ void _link_faces(EPA::sFace *p_fa, unsigned p_ea, EPA::sFace *p_fb, unsigned p_eb) {
	p_fa->adjacent_edge[p_ea] = (uint8_t)p_eb;
	p_fa->adjacent[p_ea] = p_fb;
	p_fb->adjacent_edge[p_eb] = (uint8_t)p_ea;
	p_fb->adjacent[p_eb] = p_fa;
}

EPA::EPA() {
	normal = Vector3();
	for (int i = 0; i < MAX_VERTICES; i++) {
		vertex_slots[i] = sSV();
	}
	// Slot 0 ends up first in the spare list.
	for (int i = MAX_FACES - 1; i >= 0; i--) {
		_list_append(spare_faces, &face_slots[i]);
	}
	answer.rank = 0;
}

// Moves a face from the spare list to the hull and fills in its plane. When the face is flat or
// puts the origin outside, it goes back to the spare list, status gives the reason and the result
// is null. p_forced skips the second check, for the faces of the first tetrahedron.
EPA::sFace *EPA::makeface(sSV *p_a, sSV *p_b, sSV *p_c, bool p_forced) {
	if (!spare_faces.first) {
		status = EPA_OUT_OF_FACES;
		return nullptr;
	}
	sFace *face = spare_faces.first;
	_list_remove(spare_faces, face);
	_list_append(hull_faces, face);
	face->mark = 0;
	face->verts[0] = p_a;
	face->verts[1] = p_b;
	face->verts[2] = p_c;
	face->normal = (p_b->point - p_a->point).cross(p_c->point - p_a->point);
	const real_t l = face->normal.length();
	const bool well_formed = l > EPA_ACCURACY;

	// Each product is positive when the origin projects to the inner side of that edge. Divided by
	// the normal's length, the smallest is the distance to the edge times the edge's length: 0.5
	// outside an edge 2 long gives -1. Anything from -0.01 up is stored as 0, so 0 marks a face
	// the origin projects into.
	real_t m0 = p_a->point.dot(face->normal.cross(p_a->point - p_b->point));
	real_t m1 = p_b->point.dot(face->normal.cross(p_b->point - p_c->point));
	real_t m2 = p_c->point.dot(face->normal.cross(p_c->point - p_a->point));
	real_t m = m0 < m1 ? m0 : m1;
	m = m < m2 ? m : m2;
	face->measure = m / (well_formed ? l : 1);
	if (face->measure >= -EPA_INSIDE_EPS) {
		face->measure = 0;
	}

	if (well_formed) {
		face->offset = p_a->point.dot(face->normal) / l;
		face->normal /= l;
		if (p_forced || face->offset >= -EPA_PLANE_EPS) {
			return face;
		}
		status = EPA_NON_CONVEX;
	} else {
		status = EPA_DEGENERATED;
	}
	_list_remove(hull_faces, face);
	_list_append(spare_faces, face);
	return nullptr;
}

// Needs a hull that is not empty. Starting from the newest face, another replaces it only if it is
// nearer to the origin and its measure is no worse.
EPA::sFace *EPA::bestface() {
	sFace *minf = hull_faces.first;
	real_t mind = minf->offset * minf->offset;
	real_t maxm = minf->measure;
	for (sFace *f = minf->links[1]; f; f = f->links[1]) {
		const real_t sqd = f->offset * f->offset;
		if (f->measure >= maxm && sqd < mind) {
			minf = f;
			mind = sqd;
			maxm = f->measure;
		}
	}
	return minf;
}

// Floods over the faces that see the new point, starting across an edge of the best face. Faces
// that see it are dropped; at each edge where visibility ends, a new face joins the edge to the
// point. False means the hull can no longer be closed, and the caller gives up on it.
bool EPA::expand(unsigned p_pass, sSV *p_w, sFace *p_face, unsigned p_edge, sHorizon &r_horizon) {
	if (p_face->mark == p_pass) {
		return false;
	}
	const unsigned e1 = i1m3[p_edge];
	if ((p_face->normal.dot(p_w->point) - p_face->offset) < -EPA_PLANE_EPS) {
		// The face does not see the new point: its edge is on the horizon.
		sFace *nf = makeface(p_face->verts[e1], p_face->verts[p_edge], p_w, false);
		if (!nf) {
			return false;
		}
		// The new face runs along the shared edge in reverse, so its edge 0 meets the old face.
		// The fixed order of the recursion walks the horizon in sequence, which lets edge 1 of one
		// new face meet edge 2 of the next.
		_link_faces(nf, 0, p_face, p_edge);
		if (r_horizon.newest) {
			_link_faces(r_horizon.newest, 1, nf, 2);
		} else {
			r_horizon.first = nf;
		}
		r_horizon.newest = nf;
		r_horizon.count++;
		return true;
	}
	const unsigned e2 = i2m3[p_edge];
	p_face->mark = (uint8_t)p_pass;
	if (expand(p_pass, p_w, p_face->adjacent[e1], p_face->adjacent_edge[e1], r_horizon) &&
	    expand(p_pass, p_w, p_face->adjacent[e2], p_face->adjacent_edge[e2], r_horizon)) {
		_list_remove(hull_faces, p_face);
		_list_append(spare_faces, p_face);
		return true;
	}
	return false;
}

EPA::eStatus EPA::Evaluate(GJK &r_gjk, const Vector3 &p_guess) {
	GJK::sSimplexRec &simplex = *r_gjk.result_simplex;
	iterations = 0;
	// A simplex of one vertex means the origin practically coincides with it: the shapes just
	// touch, and the fallback below answers.
	if (simplex.rank > 1 && r_gjk.EncloseOrigin()) {
		// Faces left from an earlier run go back first; the count of 4 below proves that all four
		// new faces were made only if the list starts empty.
		while (hull_faces.first) {
			sFace *f = hull_faces.first;
			_list_remove(hull_faces, f);
			_list_append(spare_faces, f);
		}
		status = EPA_VALID;
		next_vertex = 0;

		// Orient the tetrahedron so that its faces look outward.
		if (det(simplex.verts[0]->point - simplex.verts[3]->point, simplex.verts[1]->point - simplex.verts[3]->point, simplex.verts[2]->point - simplex.verts[3]->point) < 0) {
			// Exchanging two vertices reverses the winding of all four faces; the weights move
			// along with their vertices.
			sSV *sv = simplex.verts[0];
			simplex.verts[0] = simplex.verts[1];
			simplex.verts[1] = sv;
			real_t w = simplex.weights[0];
			simplex.weights[0] = simplex.weights[1];
			simplex.weights[1] = w;
		}

		sFace *tetra[] = {
			makeface(simplex.verts[0], simplex.verts[1], simplex.verts[2], true),
			makeface(simplex.verts[1], simplex.verts[0], simplex.verts[3], true),
			makeface(simplex.verts[2], simplex.verts[1], simplex.verts[3], true),
			makeface(simplex.verts[0], simplex.verts[2], simplex.verts[3], true),
		};
		if (hull_faces.count == 4) {
			sFace *best = bestface();
			// A copy, not a pointer: the slot of the best face is recycled when the hull grows
			// past it.
			sFace outer = *best;
			unsigned pass = 0;
			// The six edges of the tetrahedron, each joined once. Edge 0 of the first face, for
			// example, runs from vertex 0 to 1, and edge 0 of the second from 1 to 0.
			_link_faces(tetra[0], 0, tetra[1], 0);
			_link_faces(tetra[0], 1, tetra[2], 0);
			_link_faces(tetra[0], 2, tetra[3], 0);
			_link_faces(tetra[1], 1, tetra[3], 2);
			_link_faces(tetra[1], 2, tetra[2], 1);
			_link_faces(tetra[2], 2, tetra[3], 1);
			status = EPA_VALID;
			for (; iterations < EPA_MAX_ITERATIONS; iterations++) {
				if (next_vertex >= (unsigned)MAX_VERTICES) {
					status = EPA_OUT_OF_VERTICES;
					break;
				}
				sHorizon horizon;
				sSV *w = &vertex_slots[next_vertex++];
				bool valid = true;
				// A fresh face has mark 0 and passes count from 1, so no new face looks visited.
				// The iteration limit of 255 keeps the pass number within the mark's eight bits.
				best->mark = (uint8_t)(++pass);
				r_gjk.supportvertex(best->normal, *w);
				// How far the difference reaches beyond the face. With an offset of 0.5 and a
				// support point at 0.50005, the gain of 0.00005 is under the threshold and the
				// face counts as part of the surface.
				const real_t wdist = best->normal.dot(w->point) - best->offset;
				if (!(wdist > EPA_ACCURACY)) {
					status = EPA_ACCURACY_REACHED;
					break;
				}
				for (unsigned j = 0; j < 3 && valid; j++) {
					valid &= expand(pass, w, best->adjacent[j], best->adjacent_edge[j], horizon);
				}
				if (!valid || horizon.count < 3) {
					status = EPA_INVALID_HULL;
					break;
				}
				// Closes the ring of new faces. Only then is the best face released, as its links
				// were needed to start the three expansions.
				_link_faces(horizon.newest, 1, horizon.first, 2);
				_list_remove(hull_faces, best);
				_list_append(spare_faces, best);
				best = bestface();
				if (best->measure >= outer.measure) {
					outer = *best;
				}
			}

			// The best face so far, whatever ended the loop.
			const Vector3 projection = outer.normal * outer.offset;
			normal = outer.normal;
			depth = outer.offset;
			answer.rank = 3;
			answer.verts[0] = outer.verts[0];
			answer.verts[1] = outer.verts[1];
			answer.verts[2] = outer.verts[2];
			// The weights are the areas of the three triangles around the projected origin, scaled
			// to sum to 1. The answer's vertices point into this object and into r_gjk, so both
			// must outlive its use.
			answer.weights[0] = (outer.verts[1]->point - projection).cross(outer.verts[2]->point - projection).length();
			answer.weights[1] = (outer.verts[2]->point - projection).cross(outer.verts[0]->point - projection).length();
			answer.weights[2] = (outer.verts[0]->point - projection).cross(outer.verts[1]->point - projection).length();
			const real_t sum = answer.weights[0] + answer.weights[1] + answer.weights[2];
			answer.weights[0] /= sum;
			answer.weights[1] /= sum;
			answer.weights[2] /= sum;
			return status;
		}
	}

	// No enclosing tetrahedron: depth 0 along the guess.
	status = EPA_FALLBACK;
	// Shapes whose origins coincide leave no direction here either, so the x axis is used. The
	// single vertex with weight 1 lets the caller rebuild a point in the same way as from a face.
	normal = -p_guess;
	const real_t nl = normal.length();
	if (nl > 0) {
		normal = normal / nl;
	} else {
		normal = Vector3(1, 0, 0);
	}
	depth = 0;
	answer.rank = 1;
	answer.verts[0] = simplex.verts[0];
	answer.weights[0] = 1;
	return status;
}

static void _init_results(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, sResults &r_results, MinkowskiDiff &r_difference) {
	r_results.witnesses[0] = Vector3();
	r_results.witnesses[1] = Vector3();
	// The starting status is also the answer Penetration leaves when GJK finds the shapes apart.
	r_results.status = sResults::RESULT_SEPARATED;
	r_difference.shapes[0] = p_shape_A;
	r_difference.shapes[1] = p_shape_B;
	r_difference.transform_A = p_transform_A;
	r_difference.transform_B = p_transform_B;
}

bool Distance(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, const Vector3 &p_guess, sResults &r_results) {
	MinkowskiDiff difference;
	_init_results(p_shape_A, p_transform_A, p_shape_B, p_transform_B, r_results, difference);
	GJK gjk;
	GJK::eStatus gjk_status = gjk.Evaluate(difference, p_guess);
	if (gjk_status == GJK::GJK_VALID) {
		Vector3 w0, w1;
		for (unsigned i = 0; i < gjk.result_simplex->rank; i++) {
			const real_t p = gjk.result_simplex->weights[i];
			// The same weights blend the points of both shapes, B being asked in the opposite
			// direction. The normal runs from B's point to A's: with points (1, 0, 0) and (3, 0,
			// 0) it is (-1, 0, 0) and the distance 2.
			w0 += difference.support_A(gjk.result_simplex->verts[i]->dir) * p;
			w1 += difference.support_B(-gjk.result_simplex->verts[i]->dir) * p;
		}
		r_results.witnesses[0] = w0;
		r_results.witnesses[1] = w1;
		r_results.normal = w0 - w1;
		r_results.distance = r_results.normal.length();
		r_results.normal /= r_results.distance > GJK_MIN_DISTANCE ? r_results.distance : 1;
		return true;
	}
	r_results.status = gjk_status == GJK::GJK_INSIDE ? sResults::RESULT_PENETRATING : sResults::RESULT_GJK_FAILED;
	return false;
}

bool Penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, const Vector3 &p_guess, sResults &r_results) {
	MinkowskiDiff difference;
	_init_results(p_shape_A, p_transform_A, p_shape_B, p_transform_B, r_results, difference);
	GJK gjk;
	// Evaluate negates its guess, so passing it negated makes the first search direction run from
	// A towards B.
	GJK::eStatus gjk_status = gjk.Evaluate(difference, -p_guess);
	if (gjk_status == GJK::GJK_VALID) {
		return false;
	}
	if (gjk_status == GJK::GJK_FAILED) {
		r_results.status = sResults::RESULT_GJK_FAILED;
		return false;
	}
	EPA epa;
	// The returned status is not looked at: a stopped expansion still gives its best face, and the
	// fallback gives a contact of depth 0 with two equal points.
	epa.Evaluate(gjk, -p_guess);
	Vector3 w0;
	for (unsigned i = 0; i < epa.answer.rank; i++) {
		w0 += difference.support_A(epa.answer.verts[i]->dir) * epa.answer.weights[i];
	}
	r_results.status = sResults::RESULT_PENETRATING;
	// Unit spheres at x = 0 and x = 1.5 ideally give a normal of (1, 0, 0) and a depth of 0.5: A's
	// point is (1, 0, 0) and B's (0.5, 0, 0). The stored distance is negative, here -0.5, and the
	// stored normal points from B towards A.
	r_results.witnesses[0] = w0;
	r_results.witnesses[1] = w0 - epa.normal * epa.depth;
	r_results.normal = -epa.normal;
	r_results.distance = -epa.depth;
	return true;
}

} // namespace GjkEpa2

// True only for shapes that are apart. An overlap, a failed search and a result that is not finite
// all return false and leave both output points untouched; concave_distance_callback counts each
// of them as a hit.
bool gjk_epa_calculate_distance(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, Vector3 &r_result_A, Vector3 &r_result_B) {
	GjkEpa2::sResults res;
	// A placement whose basis is (nearly) singular or huge folds the shape
	// flat or overflows the sums: witnesses that are not finite answer
	// nothing.
	if (GjkEpa2::Distance(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_transform_B.origin - p_transform_A.origin, res) && _sw3d_finite(res.witnesses[0]) && _sw3d_finite(res.witnesses[1])) {
		r_result_A = res.witnesses[0];
		r_result_B = res.witnesses[1];
		return true;
	}
	return false;
}

// Reports at most one contact, the deepest found. A null callback still gets the yes or no answer,
// and the callback is not called when the result is false.
bool gjk_epa_calculate_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, bool p_swap) {
	GjkEpa2::sResults res;
	if (!GjkEpa2::Penetration(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_transform_B.origin - p_transform_A.origin, res)) {
		return false;
	}
	if (!_sw3d_finite(res.witnesses[0]) || !_sw3d_finite(res.witnesses[1])) {
		return false; // as for the distance
	}
	if (p_result_callback) {
		if (p_swap) {
			p_result_callback(res.witnesses[1], res.witnesses[0], p_userdata);
		} else {
			p_result_callback(res.witnesses[0], res.witnesses[1], p_userdata);
		}
	}
	return true;
}
