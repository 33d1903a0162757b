/*
 * Out-of-line AABB operations: merging, intersection, axes, edges and the
 * plane, segment and ray tests. The edge table lists the bottom face (edges
 * 0..3, y = pos.y), the top face (4..7) and the vertical edges (8..11).
 */
#include "core/math/aabb.h"

#include "core/math/segment_box_clip.h"
#include "core/ustring.h"

#include <cmath>

// Only one component is written, so the result is a unit vector because a default Vector3 starts
// at zero.
static Vector3 _axis_unit(int p_axis) {
	Vector3 axis;
	axis[p_axis] = 1;
	return axis;
}

// Works on corners, since sizes alone say nothing about the gap between boxes: x from 0 size 2
// merged with x from 5 size 1 gives pos 0, size 6. A zero box is not neutral here, as it pulls the
// origin into the result.
void AABB::merge_with(const AABB &p_aabb) {
	Vector3 beg_1 = pos;
	Vector3 beg_2 = p_aabb.pos;
	Vector3 end_1 = beg_1 + size;
	Vector3 end_2 = beg_2 + p_aabb.size;

	Vector3 min, max;
	min.x = (beg_1.x < beg_2.x) ? beg_1.x : beg_2.x;
	min.y = (beg_1.y < beg_2.y) ? beg_1.y : beg_2.y;
	min.z = (beg_1.z < beg_2.z) ? beg_1.z : beg_2.z;
	max.x = (end_1.x > end_2.x) ? end_1.x : end_2.x;
	max.y = (end_1.y > end_2.y) ? end_1.y : end_2.y;
	max.z = (end_1.z > end_2.z) ? end_1.z : end_2.z;

	pos = min;
	size = max - min;
}

AABB AABB::merge(const AABB &p_with) const {
	AABB aabb = *this;
	aabb.merge_with(p_with);
	return aabb;
}

AABB AABB::intersection(const AABB &p_aabb) const {
	Vector3 src_min = pos;
	Vector3 src_max = pos + size;
	Vector3 dst_min = p_aabb.pos;
	Vector3 dst_max = p_aabb.pos + p_aabb.size;

	Vector3 min, max;
	for (int i = 0; i < 3; i++) {
		// Strict comparisons let touching boxes through: 0..2 against 2..5 gives min 2, max 2 and
		// a size of 0 on that axis. One separated axis is enough for a miss.
		if (src_min[i] > dst_max[i] || src_max[i] < dst_min[i]) {
			return AABB();
		}
		min[i] = (src_min[i] > dst_min[i]) ? src_min[i] : dst_min[i];
		max[i] = (src_max[i] < dst_max[i]) ? src_max[i] : dst_max[i];
	}
	return AABB(min, max - min);
}

AABB AABB::expand(const Vector3 &p_vector) const {
	AABB aabb = *this;
	aabb.expand_to(p_vector);
	return aabb;
}

// The size grows by twice p_by so that the centre stays put: 1..3 grown by 0.5 becomes 0.5..3.5. A
// negative p_by shrinks the box, and a side shorter than twice that amount ends up negative.
AABB AABB::grow(real_t p_by) const {
	AABB aabb = *this;
	aabb.pos -= Vector3(p_by, p_by, p_by);
	aabb.size += Vector3(p_by, p_by, p_by) * 2.0;
	return aabb;
}

Vector3 AABB::get_longest_axis() const {
	return _axis_unit(get_longest_axis_index());
}

// Ties go to the lower index because the comparisons are strict: size (2, 5, 5) gives 1, and a
// cube gives 0 here and in get_shortest_axis_index().
int AABB::get_longest_axis_index() const {
	int axis = 0;
	real_t max_size = size.x;
	if (size.y > max_size) {
		axis = 1;
		max_size = size.y;
	}
	if (size.z > max_size) {
		axis = 2;
	}
	return axis;
}

real_t AABB::get_longest_axis_size() const {
	return size[get_longest_axis_index()];
}

Vector3 AABB::get_shortest_axis() const {
	return _axis_unit(get_shortest_axis_index());
}

int AABB::get_shortest_axis_index() const {
	int axis = 0;
	real_t min_size = size.x;
	if (size.y < min_size) {
		axis = 1;
		min_size = size.y;
	}
	if (size.z < min_size) {
		axis = 2;
	}
	return axis;
}

real_t AABB::get_shortest_axis_size() const {
	return size[get_shortest_axis_index()];
}

void AABB::get_edge(int p_edge, Vector3 &r_from, Vector3 &r_to) const {
	CHECK_INDEX(p_edge, 12);
	const Vector3 p = pos;
	const Vector3 e = pos + size;
	// The directions form closed loops: the bottom edges run head to tail in the order 0, 3, 2, 1
	// and the top ones in the order 4, 5, 6, 7. Edges 8..11 all run upward from pos.y.
	switch (p_edge) {
		case 0:
			r_from = Vector3(e.x, p.y, p.z);
			r_to = Vector3(p.x, p.y, p.z);
			break;
		case 1:
			r_from = Vector3(e.x, p.y, e.z);
			r_to = Vector3(e.x, p.y, p.z);
			break;
		case 2:
			r_from = Vector3(p.x, p.y, e.z);
			r_to = Vector3(e.x, p.y, e.z);
			break;
		case 3:
			r_from = Vector3(p.x, p.y, p.z);
			r_to = Vector3(p.x, p.y, e.z);
			break;
		case 4:
			r_from = Vector3(p.x, e.y, p.z);
			r_to = Vector3(e.x, e.y, p.z);
			break;
		case 5:
			r_from = Vector3(e.x, e.y, p.z);
			r_to = Vector3(e.x, e.y, e.z);
			break;
		case 6:
			r_from = Vector3(e.x, e.y, e.z);
			r_to = Vector3(p.x, e.y, e.z);
			break;
		case 7:
			r_from = Vector3(p.x, e.y, e.z);
			r_to = Vector3(p.x, e.y, p.z);
			break;
		case 8:
			r_from = Vector3(p.x, p.y, e.z);
			r_to = Vector3(p.x, e.y, e.z);
			break;
		case 9:
			r_from = Vector3(p.x, p.y, p.z);
			r_to = Vector3(p.x, e.y, p.z);
			break;
		case 10:
			r_from = Vector3(e.x, p.y, p.z);
			r_to = Vector3(e.x, e.y, p.z);
			break;
		case 11:
			r_from = Vector3(e.x, p.y, e.z);
			r_to = Vector3(e.x, e.y, e.z);
			break;
	}
}

// Counting on-plane corners as under makes contact one-sided. For a box with y in 0..2 and a +y
// normal, the plane at y = 0 intersects (bottom corners under, top ones over), while the plane at
// y = 2 does not, as no corner is over it.
bool AABB::intersects_plane(const Plane &p_plane) const {
	const Vector3 e = pos + size;
	const Vector3 points[8] = {
		Vector3(pos.x, pos.y, pos.z),
		Vector3(pos.x, pos.y, e.z),
		Vector3(pos.x, e.y, pos.z),
		Vector3(pos.x, e.y, e.z),
		Vector3(e.x, pos.y, pos.z),
		Vector3(e.x, pos.y, e.z),
		Vector3(e.x, e.y, pos.z),
		Vector3(e.x, e.y, e.z),
	};

	bool over = false;
	bool under = false;
	for (int i = 0; i < 8; i++) {
		// A corner on the plane counts as under.
		if (p_plane.distance_to(points[i]) > 0) {
			over = true;
		} else {
			under = true;
		}
	}
	return under && over;
}

static bool _aabb_finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

// The clip of a segment whose ends are finite but further apart than a float
// reaches (from y = -2e38 to 2e38), in double: in float its length is
// infinite, every slab's entry reads as 0 and the point as NaN.
static bool _aabb_long_segment_clip(const AABB &p_box, const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip, Vector3 *r_normal) {
	double min;
	int axis;
	double sign;
	if (!segment_box_clip<Vector3, 3, double>(p_from, p_to, p_box.pos, p_box.size, min, axis, sign)) {
		return false;
	}
	if (r_normal) {
		Vector3 normal;
		// A start inside the box leaves sign at 0, so this same write yields the zero normal.
		normal[axis] = sign;
		*r_normal = normal;
	}
	if (r_clip) {
		// A double cannot place the point either beside ends this far: the
		// entry lies on its face, and within the box's other slabs.
		for (int i = 0; i < 3; i++) {
			const double begin = p_box.pos[i], end = begin + double(p_box.size[i]);
			double at = double(p_from[i]) + (double(p_to[i]) - double(p_from[i])) * min;
			if (sign != 0 && i == axis) {
				// A negative sign means the outward normal points down the axis, so the entry is
				// on the low face.
				at = sign < 0 ? begin : end;
			} else if (sign != 0) {
				at = at < begin ? begin : (at > end ? end : at);
			}
			(*r_clip)[i] = real_t(at);
		}
	}
	return true;
}

bool AABB::intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip, Vector3 *r_normal) const {
	real_t min;
	int axis;
	real_t sign;
	// The difference is tested first, so an ordinary segment pays for one check only. Ends that
	// are themselves infinite or NaN stay on the normal path.
	if (__builtin_expect(!_aabb_finite(p_to - p_from), 0) && _aabb_finite(p_from) && _aabb_finite(p_to)) {
		return _aabb_long_segment_clip(*this, p_from, p_to, r_clip, r_normal);
	}
	if (!segment_box_clip<Vector3, 3>(p_from, p_to, pos, size, min, axis, sign)) {
		return false;
	}

	Vector3 rel = p_to - p_from;
	if (r_normal) {
		Vector3 normal;
		normal[axis] = sign;
		*r_normal = normal;
	}
	if (r_clip) {
		*r_clip = p_from + rel * min;
	}
	return true;
}

// Slab test: near is the latest entry and far the earliest exit, both in multiples of p_dir, which
// need not be a unit vector. For the box 0..1 on each axis, a ray from (-2, 0.5, 0.5) along +x
// gets near 2 and far 3, so r_clip is (0, 0.5, 0.5) and r_normal is -x.
bool AABB::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_clip, Vector3 *r_normal) const {
	Vector3 c1, c2;
	Vector3 end = pos + size;
	real_t near = -1e20;
	real_t far = 1e20;
	int axis = 0;

	for (int i = 0; i < 3; i++) {
		if (p_dir[i] == 0) {
			// Parallel to this slab: inside it or a miss.
			if ((p_from[i] < pos[i]) || (p_from[i] > end[i])) {
				return false;
			}
		} else {
			c1[i] = (pos[i] - p_from[i]) / p_dir[i];
			c2[i] = (end[i] - p_from[i]) / p_dir[i];

			// With a negative direction the ray meets the far face first; after the swap c1 is the
			// entry and c2 the exit.
			if (c1[i] > c2[i]) {
				real_t tmp = c1[i];
				c1[i] = c2[i];
				c2[i] = tmp;
			}
			// Strict, so a ray that enters exactly through an edge reports the lower of the two
			// axes.
			if (c1[i] > near) {
				near = c1[i];
				axis = i;
			}
			if (c2[i] < far) {
				far = c2[i];
			}
			// Equal near and far still count as a hit, so grazing an edge passes. A negative far
			// means the box lies wholly behind the start.
			if ((near > far) || (far < 0)) {
				return false;
			}
		}
	}

	if (r_clip) {
		*r_clip = p_from + p_dir * near;
	}
	if (r_normal) {
		Vector3 normal;
		normal[axis] = p_dir[axis] > 0 ? -1 : 1;
		*r_normal = normal;
	}
	return true;
}

AABB::operator String() const {
	return String(pos) + " - " + String(size);
}
