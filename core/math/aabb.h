/*
 * AABB: the axis-aligned 3D box, pos (the smallest corner) plus size.
 *
 * Boundary rules, which culling and the broad phases depend on:
 * - has_point() is inclusive on every face;
 * - intersects() is strict: boxes that only touch do not intersect;
 * - encloses() is strict at the far faces: a box does not enclose itself;
 * - intersection() of touching boxes is a flat box, not the zero box.
 * Corner i (get_endpoint) takes the far x when bit 2 is set, the far y for
 * bit 1 and the far z for bit 0, so corner 0 is pos and corner 7 pos + size.
 * Sizes are expected to be non-negative; nothing enforces it.
 */
#ifndef ORVANE_CORE_MATH_AABB_H
#define ORVANE_CORE_MATH_AABB_H

#include "core/math/plane.h"

struct AABB {
	Vector3 pos;
	Vector3 size;

	constexpr AABB() {}
	constexpr AABB(const Vector3 &p_pos, const Vector3 &p_size)
	    : pos(p_pos), size(p_size) {}

	inline real_t get_area() const { return size.x * size.y * size.z; }
	// True when any side is (nearly) flat.
	inline bool has_no_area() const { return size.x <= CMP_EPSILON || size.y <= CMP_EPSILON || size.z <= CMP_EPSILON; }
	// True when every side is (nearly) flat.
	inline bool has_no_surface() const { return size.x <= CMP_EPSILON && size.y <= CMP_EPSILON && size.z <= CMP_EPSILON; }

	inline bool operator==(const AABB &p_rval) const { return pos == p_rval.pos && size == p_rval.size; }
	inline bool operator!=(const AABB &p_rval) const { return pos != p_rval.pos || size != p_rval.size; }

	inline bool intersects(const AABB &p_aabb) const;
	inline bool encloses(const AABB &p_aabb) const;
	inline bool has_point(const Vector3 &p_point) const;
	// The corner furthest against p_normal: the minimum side where the
	// normal is positive, the maximum side elsewhere (zero included).
	inline Vector3 get_support(const Vector3 &p_normal) const;

	void merge_with(const AABB &p_aabb);
	AABB merge(const AABB &p_with) const;
	AABB intersection(const AABB &p_aabb) const;

	inline void expand_to(const Vector3 &p_vector);
	AABB expand(const Vector3 &p_vector) const;
	AABB grow(real_t p_by) const;

	Vector3 get_longest_axis() const;
	int get_longest_axis_index() const;
	real_t get_longest_axis_size() const;
	Vector3 get_shortest_axis() const;
	int get_shortest_axis_index() const;
	real_t get_shortest_axis_size() const;

	inline Vector3 get_endpoint(int p_point) const;
	// Edge p_edge (0..11) as a directed segment; outputs untouched on a bad
	// index.
	void get_edge(int p_edge, Vector3 &r_from, Vector3 &r_to) const;

	// True when corners lie strictly over the plane and also on or under it.
	bool intersects_plane(const Plane &p_plane) const;
	// Conservative test against a convex region bounded by outward planes.
	inline bool intersects_convex_shape(const Plane *p_planes, int p_plane_count) const;
	// On a hit r_clip is the entry point and r_normal the outward normal of
	// the entry face (zero, and r_clip = p_from, when the segment starts
	// inside). Both outputs may be null.
	bool intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip = nullptr, Vector3 *r_normal = nullptr) const;
	bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_clip = nullptr, Vector3 *r_normal = nullptr) const;

	// pos " - " size, both in Vector3 text form.
	operator String() const;
};

inline bool AABB::intersects(const AABB &p_aabb) const {
	if (pos.x >= (p_aabb.pos.x + p_aabb.size.x)) {
		return false;
	}
	if ((pos.x + size.x) <= p_aabb.pos.x) {
		return false;
	}
	if (pos.y >= (p_aabb.pos.y + p_aabb.size.y)) {
		return false;
	}
	if ((pos.y + size.y) <= p_aabb.pos.y) {
		return false;
	}
	if (pos.z >= (p_aabb.pos.z + p_aabb.size.z)) {
		return false;
	}
	if ((pos.z + size.z) <= p_aabb.pos.z) {
		return false;
	}
	return true;
}

inline bool AABB::encloses(const AABB &p_aabb) const {
	Vector3 src_min = pos;
	Vector3 src_max = pos + size;
	Vector3 dst_min = p_aabb.pos;
	Vector3 dst_max = p_aabb.pos + p_aabb.size;

	return src_min.x <= dst_min.x && src_max.x > dst_max.x &&
	       src_min.y <= dst_min.y && src_max.y > dst_max.y &&
	       src_min.z <= dst_min.z && src_max.z > dst_max.z;
}

inline bool AABB::has_point(const Vector3 &p_point) const {
	if (p_point.x < pos.x) {
		return false;
	}
	if (p_point.y < pos.y) {
		return false;
	}
	if (p_point.z < pos.z) {
		return false;
	}
	if (p_point.x > pos.x + size.x) {
		return false;
	}
	if (p_point.y > pos.y + size.y) {
		return false;
	}
	if (p_point.z > pos.z + size.z) {
		return false;
	}
	return true;
}

inline Vector3 AABB::get_support(const Vector3 &p_normal) const {
	Vector3 half_extents = size * 0.5;
	Vector3 ofs = pos + half_extents;
	return Vector3(
	           (p_normal.x > 0) ? -half_extents.x : half_extents.x,
	           (p_normal.y > 0) ? -half_extents.y : half_extents.y,
	           (p_normal.z > 0) ? -half_extents.z : half_extents.z) +
	       ofs;
}

inline void AABB::expand_to(const Vector3 &p_vector) {
	Vector3 begin = pos;
	Vector3 end = pos + size;

	if (p_vector.x < begin.x) {
		begin.x = p_vector.x;
	}
	if (p_vector.y < begin.y) {
		begin.y = p_vector.y;
	}
	if (p_vector.z < begin.z) {
		begin.z = p_vector.z;
	}
	if (p_vector.x > end.x) {
		end.x = p_vector.x;
	}
	if (p_vector.y > end.y) {
		end.y = p_vector.y;
	}
	if (p_vector.z > end.z) {
		end.z = p_vector.z;
	}
	pos = begin;
	size = end - begin;
}

inline Vector3 AABB::get_endpoint(int p_point) const {
	switch (p_point) {
		case 0:
			return Vector3(pos.x, pos.y, pos.z);
		case 1:
			return Vector3(pos.x, pos.y, pos.z + size.z);
		case 2:
			return Vector3(pos.x, pos.y + size.y, pos.z);
		case 3:
			return Vector3(pos.x, pos.y + size.y, pos.z + size.z);
		case 4:
			return Vector3(pos.x + size.x, pos.y, pos.z);
		case 5:
			return Vector3(pos.x + size.x, pos.y, pos.z + size.z);
		case 6:
			return Vector3(pos.x + size.x, pos.y + size.y, pos.z);
		case 7:
			return Vector3(pos.x + size.x, pos.y + size.y, pos.z + size.z);
	}
	FAIL_NOW_V(Vector3());
}

inline bool AABB::intersects_convex_shape(const Plane *p_planes, int p_plane_count) const {
	Vector3 half_extents = size * 0.5;
	Vector3 ofs = pos + half_extents;

	for (int i = 0; i < p_plane_count; i++) {
		const Plane &p = p_planes[i];
		// The corner furthest against the outward normal (get_support): if
		// even that one is over the plane, the whole box is outside.
		Vector3 point(
		    (p.normal.x > 0) ? -half_extents.x : half_extents.x,
		    (p.normal.y > 0) ? -half_extents.y : half_extents.y,
		    (p.normal.z > 0) ? -half_extents.z : half_extents.z);
		point += ofs;
		if (p.distance_to(point) > 0) {
			return false;
		}
	}
	return true;
}

#endif
