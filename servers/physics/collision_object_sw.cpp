#include "servers/physics/collision_object_sw.h"

#include "core/math/octree.h"
#include "servers/physics/space_sw.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static uint64_t _co3d_next_serial() {
	static uint64_t counter = 0; // the engine runs on one thread at a time
	return ++counter;
}

CollisionObjectSW::CollisionObjectSW(Type p_type)
    : type(p_type), serial(_co3d_next_serial()) {
}

bool CollisionObjectSW::is_transform_acceptable(const Transform &p_t) {
#if defined(__SSE2__)
	// Every body asks this every step: the twelve components in three
	// loads, each finite when its magnitude is below infinity (a NaN
	// compares false).
	static_assert(sizeof(Transform) == 12 * sizeof(float), "a transform is twelve floats");
	float f[12];
	memcpy(f, &p_t, sizeof(f));
	const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
	const __m128 inf = _mm_set1_ps(INFINITY);
	__m128 finite = _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(f), magnitude), inf);
	finite = _mm_and_ps(finite, _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(f + 4), magnitude), inf));
	finite = _mm_and_ps(finite, _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(f + 8), magnitude), inf));
	if (_mm_movemask_ps(finite) != 0xf)
		return false;
#else
	for (int i = 0; i < 3; i++) {
		if (!std::isfinite(p_t.basis[i].x) || !std::isfinite(p_t.basis[i].y) || !std::isfinite(p_t.basis[i].z))
			return false;
	}
	if (!std::isfinite(p_t.origin.x) || !std::isfinite(p_t.origin.y) || !std::isfinite(p_t.origin.z))
		return false;
#endif
	double d2 = double(p_t.origin.x) * p_t.origin.x + double(p_t.origin.y) * p_t.origin.y + double(p_t.origin.z) * p_t.origin.z;
	return d2 <= MAX_ORIGIN_DISTANCE * MAX_ORIGIN_DISTANCE;
}

bool CollisionObjectSW::_set_transform(const Transform &p_transform, bool p_update_shapes) {
	if (!is_transform_acceptable(p_transform)) {
		PRINT_ERROR("Object went too far away (more than 10000000 mts from origin), or its transform is not finite.");
		return false;
	}
	transform = p_transform;
	if (p_update_shapes)
		_update_shapes();
	return true;
}

// Adding, replacing or moving one shape files only that shape in the broad
// phase: the others keep their index, transform and box, so filing them
// again would change nothing, and a body filled one shape at a time (a grid
// map's octant has thousands) would cost the square of its shape count.
void CollisionObjectSW::add_shape(ShapeSW *p_shape, const Transform &p_transform) {
	Shape s;
	s.shape = p_shape;
	s.local_aabb = p_shape->get_aabb();
	s.xform = p_transform;
	s.xform_inv = s.xform.affine_inverse();
	s.identity = p_transform == Transform();
	shapes.push_back(s);
	p_shape->add_owner(this);
	_update_shape(shapes.size() - 1);
	_shapes_changed();
}

void CollisionObjectSW::set_shape(int p_index, ShapeSW *p_shape) {
	CHECK_INDEX(p_index, shapes.size());
	shapes[p_index].shape->remove_owner(this);
	shapes[p_index].shape = p_shape;
	shapes[p_index].local_aabb = p_shape->get_aabb();
	p_shape->add_owner(this);
	_update_shape(p_index);
	_shapes_changed();
}

void CollisionObjectSW::set_shape_transform(int p_index, const Transform &p_transform) {
	CHECK_INDEX(p_index, shapes.size());
	shapes[p_index].xform = p_transform;
	shapes[p_index].xform_inv = p_transform.affine_inverse();
	shapes[p_index].identity = p_transform == Transform();
	_update_shape(p_index);
	_shapes_changed();
}

void CollisionObjectSW::_remove_elements_from(int p_index) {
	if (!space)
		return;
	BroadPhaseSW *bp = space->get_broadphase();
	for (int i = p_index; i < shapes.size(); i++) {
		if (shapes[i].bpid == 0)
			continue;
		bp->remove(shapes[i].bpid);
		shapes[i].bpid = 0;
	}
}

void CollisionObjectSW::remove_shape(ShapeSW *p_shape) {
	int first = -1;
	for (int i = 0; i < shapes.size(); i++) {
		if (shapes[i].shape == p_shape) {
			first = i;
			break;
		}
	}
	if (first < 0)
		return;
	// One pass for every entry of the shape: the entries from the first one
	// on lose their elements, the kept ones close up and come back under
	// their new indices at the single update below.
	_remove_elements_from(first);
	int kept = first;
	for (int i = first; i < shapes.size(); i++) {
		if (shapes[i].shape == p_shape) {
			p_shape->remove_owner(this);
			continue;
		}
		if (kept != i)
			shapes.set(kept, shapes[i]);
		kept++;
	}
	shapes.resize(kept);
	_update_shapes();
	_shapes_changed();
}

void CollisionObjectSW::remove_shape(int p_index) {
	CHECK_INDEX(p_index, shapes.size());
	// The entries after it change index: their elements go now and come back
	// under the new indices at once (left out until a later move, a resting
	// body would fall through a static one that lost an earlier shape).
	_remove_elements_from(p_index);
	shapes[p_index].shape->remove_owner(this);
	shapes.remove(p_index);
	_update_shapes();
	_shapes_changed();
}

void CollisionObjectSW::clear_shapes() {
	if (shapes.empty())
		return;
	_remove_elements_from(0);
	for (int i = 0; i < shapes.size(); i++)
		shapes[i].shape->remove_owner(this);
	shapes.clear();
	_shapes_changed();
}

void CollisionObjectSW::_set_static(bool p_static) {
	if (_static == p_static)
		return;
	_static = p_static;
	if (!space)
		return;
	for (int i = 0; i < shapes.size(); i++) {
		if (shapes[i].bpid > 0)
			space->get_broadphase()->set_static(shapes[i].bpid, _static);
	}
}

void CollisionObjectSW::_unregister_shapes() {
	_remove_elements_from(0);
}

// Files a shape's box, made in its cache, in the broad phase. A box that is
// not finite fails the door too: only those that fail it are asked.
inline void CollisionObjectSW::_file_box(Shape &r_shape, int p_index, BroadPhaseSW *p_bp) {
	const bool passes = OctreeBase::_box_passes_door(r_shape.aabb_cache);
	if (!passes && _unplaced(r_shape))
		return;
	if (r_shape.bpid == 0) {
		r_shape.bpid = p_bp->create(this, p_index);
		p_bp->set_static(r_shape.bpid, _static);
	}
	if (_box_refused_again(r_shape, passes))
		return;
	p_bp->move(r_shape.bpid, r_shape.aabb_cache);
}

void CollisionObjectSW::_update_shape(int p_index) {
	if (!space)
		return;
	BroadPhaseSW *bp = space->get_broadphase();
	// The list is never shared, so its entries are written in place
	// (operator[] would check for a copy on every call of every step).
	Shape &s = shapes.ptr()[p_index];
	AABB shape_aabb = s.identity ? transform.xform(s.local_aabb) : (transform * s.xform).xform(s.local_aabb);
	// grow(g), written out.
	real_t g = (shape_aabb.size.x + shape_aabb.size.y) * 0.025f;
	real_t g2 = g * 2;
	s.aabb_cache = AABB(Vector3(shape_aabb.pos.x - g, shape_aabb.pos.y - g, shape_aabb.pos.z - g),
	                    Vector3(shape_aabb.size.x + g2, shape_aabb.size.y + g2, shape_aabb.size.z + g2));
	_file_box(s, p_index, bp);
}

// A box the broad phase's door refuses leaves its element where it was,
// with a report: a body whose shape stays that large (extents of 1e30, say)
// was refused, and reported, at every step. The first refusal goes to the
// broad phase and is reported; while the shape's boxes keep failing the
// door they are kept from it, and a box that passes clears the mark.
bool CollisionObjectSW::_box_refused_again(Shape &r_shape, bool p_passes) {
	if (p_passes) {
		r_shape.box_refused = false;
		r_shape.unplaced = false;
		return false;
	}
	const bool again = r_shape.box_refused;
	r_shape.box_refused = true;
	return again;
}

// A shape whose box is not finite (placed by a transform of infinities or
// not a number, on the object or in the product of the two) has no place
// to be filed at. Left where the broad phase last had it, it went on
// pairing there, and its contacts were points of no number, which made the
// velocities of its body and of all it touched not numbers too. It loses
// its element instead, and so pairs with nothing and is found by no query,
// until a finite box files it again; the first time is reported.
__attribute__((noinline)) bool CollisionObjectSW::_unplaced(Shape &r_shape) {
	const AABB &b = r_shape.aabb_cache;
	if (std::isfinite(b.pos.x) && std::isfinite(b.pos.y) && std::isfinite(b.pos.z) && std::isfinite(b.size.x) && std::isfinite(b.size.y) && std::isfinite(b.size.z)) {
		r_shape.unplaced = false;
		return false;
	}
	if (r_shape.bpid != 0) {
		space->get_broadphase()->remove(r_shape.bpid);
		r_shape.bpid = 0;
	}
	if (!r_shape.unplaced) {
		r_shape.unplaced = true;
		PRINT_ERROR("A shape's box is not finite (its placement holds infinities or values that are not numbers): it collides with nothing until placed again.");
	}
	return true;
}

void CollisionObjectSW::_update_shapes() {
	if (!space)
		return;
	for (int i = 0; i < shapes.size(); i++)
		_update_shape(i);
}

void CollisionObjectSW::_update_shapes_with_motion(const Vector3 &p_motion) {
	if (!space)
		return;
	BroadPhaseSW *bp = space->get_broadphase();
	for (int i = 0; i < shapes.size(); i++) {
		Shape &s = shapes[i];
		AABB shape_aabb = (transform * s.xform).xform(s.local_aabb);
		shape_aabb = shape_aabb.merge(AABB(shape_aabb.pos + p_motion, shape_aabb.size));
		s.aabb_cache = shape_aabb;
		_file_box(s, i, bp);
	}
}

void CollisionObjectSW::_set_space(SpaceSW *p_space) {
	if (space) {
		space->remove_object(this);
		for (int i = 0; i < shapes.size(); i++) {
			if (shapes[i].bpid) {
				space->get_broadphase()->remove(shapes[i].bpid);
				shapes[i].bpid = 0;
			}
		}
	}
	space = p_space;
	if (space) {
		space->add_object(this);
		_update_shapes();
	}
}

void CollisionObjectSW::_shape_changed() {
	Shape *entries = shapes.ptr();
	for (int i = 0; i < shapes.size(); i++)
		entries[i].local_aabb = entries[i].shape->get_aabb();
	_update_shapes();
	_shapes_changed();
}
