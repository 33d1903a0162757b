/*
 * Keeps a collision object's list of shapes in step with the broad phase of the space it is in. A
 * shape entry holds the id of its broad-phase element in bpid, 0 while it has none, and that
 * element carries the entry's index as its subindex. Edits therefore follow one path: elements
 * whose index would change are removed, the list is altered, and _update_shapes creates what is
 * missing and moves everything to its current bounds. Without a space the edits touch only the
 * list, and _set_space registers the shapes later.
 */
#include "servers/physics_2d/collision_object_2d_sw.h"

#include "servers/physics_2d/space_2d_sw.h"

// Counts up before returning, so the first serial is 1 and 0 is never the serial of an early
// object.
static uint64_t _co2d_next_serial() {
	static uint64_t counter = 0; // the engine runs on one thread at a time
	return ++counter;
}

CollisionObject2DSW::CollisionObject2DSW(Type p_type)
    : type(p_type), serial(_co2d_next_serial()) {
}

void CollisionObject2DSW::add_shape(Shape2DSW *p_shape, const Matrix32 &p_transform) {
	Shape s;
	s.shape = p_shape;
	s.local_aabb = p_shape->get_aabb();
	s.xform = p_transform;
	s.xform_inv = s.xform.affine_inverse();
	s.xform_identity = p_transform == Matrix32();
	shapes.push_back(s);
	p_shape->add_owner(this);
	_update_shapes();
	_shapes_edited();
}

// The entry keeps its index and its bpid, so the existing element is moved to the new shape's
// bounds instead of being created again.
void CollisionObject2DSW::set_shape(int p_index, Shape2DSW *p_shape) {
	CHECK_INDEX(p_index, shapes.size());
	shapes[p_index].shape->remove_owner(this);
	shapes[p_index].shape = p_shape;
	shapes[p_index].local_aabb = p_shape->get_aabb();
	p_shape->add_owner(this);
	_update_shapes();
	_shapes_edited();
}

void CollisionObject2DSW::set_shape_metadata(int p_index, const Variant &p_metadata) {
	CHECK_INDEX(p_index, shapes.size());
	shapes[p_index].metadata = p_metadata;
}

void CollisionObject2DSW::set_shape_transform(int p_index, const Matrix32 &p_transform) {
	CHECK_INDEX(p_index, shapes.size());
	shapes[p_index].xform = p_transform;
	shapes[p_index].xform_inv = p_transform.affine_inverse();
	shapes[p_index].xform_identity = p_transform == Matrix32();
	_update_shapes();
	_shapes_edited();
}

void CollisionObject2DSW::remove_shape(Shape2DSW *p_shape) {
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
	// Removing A from A, B, A, C: first is 0, B is copied to 0 and C to 1, kept ends at 2 and the
	// resize drops the rest. remove_owner runs once per dropped entry, matching the one add_owner
	// each entry made.
	int kept = first;
	for (int i = first; i < shapes.size(); i++) {
		if (shapes[i].shape == p_shape) {
			p_shape->remove_owner(this);
			continue;
		}
		if (kept != i)
			shapes[kept] = shapes[i];
		kept++;
	}
	shapes.resize(kept);
	_update_shapes();
	_shapes_edited();
}

void CollisionObject2DSW::clear_shapes() {
	if (shapes.empty())
		return;
	// Must come before the clear, because the ids to remove are stored in the entries.
	_remove_elements_from(0);
	for (int i = 0; i < shapes.size(); i++)
		shapes[i].shape->remove_owner(this);
	shapes.clear();
	_shapes_edited();
}

void CollisionObject2DSW::_remove_elements_from(int p_index) {
	if (!space)
		return;
	BroadPhase2DSW *bp = space->get_broadphase();
	for (int i = p_index; i < shapes.size(); i++) {
		if (shapes[i].bpid == 0)
			continue;
		bp->remove(shapes[i].bpid);
		// Zero makes the next _update_shapes create a fresh element under the entry's index at
		// that time.
		shapes[i].bpid = 0;
	}
}

void CollisionObject2DSW::remove_shape(int p_index) {
	CHECK_INDEX(p_index, shapes.size());
	// The entries after it change index: their elements go now and come back
	// under the new indices at the _update_shapes below (leaving them out
	// until some later move would let a resting body fall through a static
	// one that lost an earlier shape).
	_remove_elements_from(p_index);
	shapes[p_index].shape->remove_owner(this);
	shapes.remove(p_index);
	_update_shapes();
	_shapes_edited();
}

// Without a space only the flag is stored; _update_shapes hands it to the elements when it creates
// them.
void CollisionObject2DSW::_set_static(bool p_static) {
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

void CollisionObject2DSW::_unregister_shapes() {
	if (!space)
		return;
	for (int i = 0; i < shapes.size(); i++) {
		if (shapes[i].bpid > 0) {
			space->get_broadphase()->remove(shapes[i].bpid);
			shapes[i].bpid = 0;
		}
	}
}

// The world rectangle of a local rectangle under a placement: the bounds
// of its four transformed corners.
static inline Rect2 _co2d_xform_rect(const Matrix32 &p_xform, const Rect2 &p_rect) {
	Vector2 x = p_xform.cols[0] * p_rect.size.x;
	Vector2 y = p_xform.cols[1] * p_rect.size.y;
	Vector2 pos = p_xform.xform(p_rect.pos);
	// Starts from the first corner with no size, so the world origin is not drawn in. A 4 by 2
	// rectangle at the origin turned by columns (0, 1) and (-1, 0) has edges (0, 4) and (-2, 0),
	// giving position (-2, 0) and size 2 by 4.
	Rect2 r(pos, Vector2());
	r.expand_to(pos + x);
	r.expand_to(pos + y);
	r.expand_to(pos + x + y);
	return r;
}

void CollisionObject2DSW::prefetch_elements(bool p_lists) const {
	if (!space)
		return;
	const BroadPhase2DSW *bp = space->get_broadphase();
	for (int i = 0; i < shapes.size(); i++) {
		if (shapes[i].bpid)
			bp->prefetch(shapes[i].bpid, p_lists);
	}
}

void CollisionObject2DSW::_update_shapes() {
	if (!space)
		return;
	BroadPhase2DSW *bp = space->get_broadphase();
	Shape *entries = _writable_shapes();
	if (!entries)
		return;
	for (int i = 0, n = shapes.size(); i < n; i++) {
		Shape &s = entries[i];
		if (s.bpid == 0) {
			s.bpid = bp->create(this, i);
			// The flag is set before the first move gives the element bounds, so two static
			// elements are not paired on entry.
			bp->set_static(s.bpid, _static);
		}
		Rect2 shape_aabb = _co2d_xform_rect(s.placed_by(transform), s.local_aabb);
		// The margin comes from both sides together: 16 by 16 gives 0.8, and a flat 40 by 0 shape
		// still gets 1.
		real_t g = (shape_aabb.size.x + shape_aabb.size.y) * 0.025f;
		s.aabb_cache = shape_aabb.grow(g);
		bp->move(s.bpid, s.aabb_cache);
	}
}

void CollisionObject2DSW::_update_shapes_with_motion(const Vector2 &p_motion) {
	if (!space)
		return;
	BroadPhase2DSW *bp = space->get_broadphase();
	Shape *entries = _writable_shapes();
	if (!entries)
		return;
	for (int i = 0, n = shapes.size(); i < n; i++) {
		Shape &s = entries[i];
		if (s.bpid == 0) {
			s.bpid = bp->create(this, i);
			bp->set_static(s.bpid, _static);
		}
		Rect2 shape_aabb = _co2d_xform_rect(s.placed_by(transform), s.local_aabb);
		// Covers the start, the end and all between: a box from x 0 to 16 moving by 10 spans 0 to
		// 26. No margin is added here, and transform stays as it is.
		shape_aabb = shape_aabb.merge(Rect2(shape_aabb.pos + p_motion, shape_aabb.size));
		s.aabb_cache = shape_aabb;
		bp->move(s.bpid, s.aabb_cache);
	}
}

// The old space is left completely before the pointer changes, since its broad phase owns the ids.
// A null p_space only leaves.
void CollisionObject2DSW::_set_space(Space2DSW *p_space) {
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

void CollisionObject2DSW::_shape_changed() {
	// One shape may stand in several entries, so every local box is read again before
	// _update_shapes places them.
	for (int i = 0; i < shapes.size(); i++)
		shapes[i].local_aabb = shapes[i].shape->get_aabb();
	_update_shapes();
	_shapes_edited();
}
