/*
 * Ear clipping: V holds the contour indices of the vertices not yet cut off,
 * in positive order, in its first nv entries. A cut removes the middle vertex
 * of three consecutive entries and shifts the tail down one place. The scan
 * for the next ear resumes at the same position, which then holds the cut
 * vertex's successor.
 */
#include "core/math/triangulate.h"

#include "core/error_macros.h"

#include <cmath>
#include <memory>
#include <new>

real_t Triangulate::get_area(const Vector<Vector2> &p_contour) {
	const int n = p_contour.size();
	CHECK_COND_V(n == 0, 0);
	const Vector2 *c = p_contour.ptr();

	real_t A = 0.0f;
	for (int p = n - 1, q = 0; q < n; p = q++) {
		A += c[p].cross(c[q]);
	}
	return A * 0.5f;
}

bool Triangulate::is_inside_triangle(real_t Ax, real_t Ay, real_t Bx, real_t By, real_t Cx, real_t Cy,
		real_t Px, real_t Py) {
	const real_t ax = Cx - Bx, ay = Cy - By;
	const real_t bx = Ax - Cx, by = Ay - Cy;
	const real_t cx = Bx - Ax, cy = By - Ay;
	const real_t apx = Px - Ax, apy = Py - Ay;
	const real_t bpx = Px - Bx, bpy = Py - By;
	const real_t cpx = Px - Cx, cpy = Py - Cy;

	const real_t a_cross_bp = ax * bpy - ay * bpx;
	const real_t c_cross_ap = cx * apy - cy * apx;
	const real_t b_cross_cp = bx * cpy - by * cpx;

	return a_cross_bp >= 0.0f && b_cross_cp >= 0.0f && c_cross_ap >= 0.0f;
}

bool Triangulate::snip(const Vector<Vector2> &p_contour, int u, int v, int w, int p_nv, const int *V) {
	CHECK_NULL_V(V, false);
	CHECK_COND_V(p_nv < 3 || p_nv > p_contour.size(), false);
	CHECK_COND_V(u < 0 || u >= p_nv || v < 0 || v >= p_nv || w < 0 || w >= p_nv, false);

	const Vector2 *c = p_contour.ptr();
	const real_t Ax = c[V[u]].x, Ay = c[V[u]].y;
	const real_t Bx = c[V[v]].x, By = c[V[v]].y;
	const real_t Cx = c[V[w]].x, Cy = c[V[w]].y;

	// Reflex corners, collinear triples and slivers are never ears. Written as
	// "not at least" so that a NaN area is refused as well.
	if (!(((Bx - Ax) * (Cy - Ay)) - ((By - Ay) * (Cx - Ax)) >= 0.00001f)) {
		return false;
	}

	for (int p = 0; p < p_nv; p++) {
		if ((p == u) || (p == v) || (p == w)) {
			continue;
		}
		const Vector2 &P = c[V[p]];
		if (is_inside_triangle(Ax, Ay, Bx, By, Cx, Cy, P.x, P.y)) {
			return false;
		}
	}
	return true;
}

bool Triangulate::triangulate(const Vector<Vector2> &p_contour, Vector<int> &r_result) {
	const int n = p_contour.size();
	if (n < 3) {
		return false;
	}

	// A non-finite point makes every orientation test meaningless; refuse the
	// contour before cutting anything.
	const Vector2 *c = p_contour.ptr();
	for (int i = 0; i < n; i++) {
		if (!std::isfinite(c[i].x) || !std::isfinite(c[i].y)) {
			return false;
		}
	}

	// Scratch list on the heap: the contour size comes from scripts and files.
	std::unique_ptr<int[]> V(new (std::nothrow) int[n]);
	if (!V) {
		return false;
	}

	if (get_area(p_contour) > 0.0f) {
		for (int v = 0; v < n; v++) {
			V[v] = v;
		}
	} else {
		for (int v = 0; v < n; v++) {
			V[v] = (n - 1) - v;
		}
	}

	int nv = n;
	// Failed ear attempts allowed before giving up; reset after every cut.
	int budget = 2 * nv;
	int v = nv - 1;

	while (true) {
		int u = v;
		if (u >= nv) {
			u = 0;
		}
		v = u + 1;
		if (v >= nv) {
			v = 0;
		}
		int w = v + 1;
		if (w >= nv) {
			w = 0;
		}

		if (snip(p_contour, u, v, w, nv, V.get())) {
			r_result.push_back(V[u]);
			r_result.push_back(V[v]);
			r_result.push_back(V[w]);

			for (int s = v, t = v + 1; t < nv; s++, t++) {
				V[s] = V[t];
			}
			nv--;
			budget = 2 * nv;
			if (nv == 2) {
				return true;
			}
		} else if (--budget == 0) {
			return false; // No ear left: self-intersecting or degenerate contour.
		}
	}
}
