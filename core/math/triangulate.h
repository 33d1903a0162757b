/*
 * Ear-clipping triangulation of one simple polygon.
 *
 * The contour is a closed ring of points in either orientation; the result is
 * a list of index triples into that contour, every triangle with a positive
 * signed area (counter-clockwise with y up). The working list of still
 * unclipped vertices is kept in positive order, so a clockwise contour is
 * walked backwards.
 *
 * No holes, no self-intersections, one contour: the hole-aware partitions are
 * in triangulator.h. Every run terminates: each failed ear attempt spends one
 * unit of a budget of twice the remaining vertex count, and each cut resets
 * it, so a contour of n points costs at most n * 2n ear tests.
 */
#ifndef ORVANE_CORE_MATH_TRIANGULATE_H
#define ORVANE_CORE_MATH_TRIANGULATE_H

#include "core/math/math_2d.h"
#include "core/vector.h"

class Triangulate {
public:
	// Signed area by the shoelace sum x[p]*y[q] - y[p]*x[q], accumulated in
	// single precision. Positive for a counter-clockwise contour.
	static real_t get_area(const Vector<Vector2> &p_contour);

	// True when P lies inside triangle ABC or on its border; ABC must be in
	// positive order.
	static bool is_inside_triangle(real_t Ax, real_t Ay, real_t Bx, real_t By, real_t Cx, real_t Cy,
			real_t Px, real_t Py);

	// True when the corner at working positions u, v, w (indices into V, whose
	// first p_nv entries are the remaining contour indices) is an ear: its
	// doubled area is at least 0.00001 and no other remaining vertex lies in
	// it or on its border.
	static bool snip(const Vector<Vector2> &p_contour, int u, int v, int w, int p_nv, const int *V);

	// Appends 3 * (n - 2) indices to r_result and returns true when the whole
	// contour was cut into ears. On false the triangles found before the
	// failure stay appended; nothing is appended for fewer than three points
	// or a point that is not finite.
	static bool triangulate(const Vector<Vector2> &p_contour, Vector<int> &r_result);
};

#endif // ORVANE_CORE_MATH_TRIANGULATE_H
