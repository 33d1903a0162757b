/*
 * Answers ray, shape, sweep, contact and rest queries against the objects of a physics space, and
 * keeps that space's objects, tuning values and pair constraints. A query validates its input,
 * lets the broad phase write candidates into buffers held by the space, filters them by layer,
 * kind and exclusion set, then asks the exact solver or the shape itself. Those buffers are shared
 * by the queries, so one must finish reading its candidates before another runs on the same space.
 * The broad phase also calls back into the space when two shapes start or stop overlapping, and
 * each such pair becomes a constraint built in a pooled slot. Setup and the query calls drain
 * intrusive lists until they are empty.
 */
#include "servers/physics/space_sw.h"

#include "core/globals.h"
#include "servers/physics/area_pair_sw.h"
#include "servers/physics/body_pair_sw.h"
#include "servers/physics/broad_phase_loose_grid.h"
#include "servers/physics/broad_phase_octree.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/physics_server_sw.h"

#include <cmath>

// An object passes a query's filter when its layer meets the query's mask
// and its kind is in the type mask (areas bit 16, bodies 1 << mode).
static inline bool _space3d_can_collide(CollisionObjectSW *p_object, uint32_t p_layer_mask, uint32_t p_type_mask) {
	if ((p_object->get_layer_mask() & p_layer_mask) == 0)
		return false;
	if (p_object->get_type() == CollisionObjectSW::TYPE_AREA)
		return p_type_mask & PhysicsDirectSpaceState::TYPE_MASK_AREA;
	BodySW *body = static_cast<BodySW *>(p_object);
	return (1 << body->get_mode()) & p_type_mask;
}

// Only bodies carry a velocity at a point; an area reports zero, so callers can fill a result
// without checking the kind first.
static inline Vector3 _space3d_velocity_at(const CollisionObjectSW *p_obj, const Vector3 &p_point) {
	if (p_obj->get_type() != CollisionObjectSW::TYPE_BODY)
		return Vector3();
	return static_cast<const BodySW *>(p_obj)->get_velocity_at(p_point);
}

// Common entry check of the queries: they answer only when the state could
// be had from the server, so that a state kept from an earlier step
// refuses as the server would.
#define OV_SPACE3D_QUERY_CHECK_V(m_ret)                                                      \
	do {                                                                                     \
		if (!space->get_server() || !space->get_server()->is_space_state_available(space)) { \
			PRINT_ERROR(PhysicsServerSW::SPACE_STATE_UNAVAILABLE);                           \
			return m_ret;                                                                    \
		}                                                                                    \
	} while (0)

// Finds the hit nearest to p_from by testing each candidate shape in its own local space. r_result
// is written only on a hit, so after a false return it still holds what the caller put there.
bool PhysicsDirectSpaceStateSW::intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	if (!space)
		return false; // a state made outside any space
	CHECK_COND_V(space->locked, false);
	OV_SPACE3D_QUERY_CHECK_V(false);
	if (!_sw3d_finite(p_from) || !_sw3d_finite(p_to))
		return false;
	Vector3 begin = p_from, end = p_to;
	Vector3 dir = end - begin;
	real_t dl = dir.length();
	// A zero-length segment gets a zero direction instead of a division by zero. Each hit then
	// projects to 0, so the first one found is kept.
	Vector3 normal = dl > 0 ? dir / dl : Vector3();

	// The two arrays run in parallel: entry i of the second is the shape index within object i of
	// the first. An object with several shapes can therefore appear more than once.
	int amount = space->broadphase->cull_segment(begin, end, space->intersection_query_results, SpaceSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	bool collided = false;
	Vector3 res_point, res_normal;
	int res_shape = 0;
	const CollisionObjectSW *res_obj = nullptr;
	real_t min_d = 1e10;

	for (int i = 0; i < amount; i++) {
		CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_space3d_can_collide(col_obj, p_layer_mask, p_object_type_mask))
			continue;
		// This flag is honoured by the ray query alone; the shape queries below do not look at it.
		if (!col_obj->is_ray_pickable())
			continue;
		if (p_exclude.has(col_obj->get_self()))
			continue;
		int shape_idx = space->intersection_query_subindex_results[i];
		// The shape's world transform is object times shape, so its inverse takes the two inverses
		// in the opposite order. Swapping them would give wrong local points as soon as either
		// part rotates.
		Transform inv_xform = col_obj->get_shape_inv_transform(shape_idx) * col_obj->get_inv_transform();
		Vector3 local_from = inv_xform.xform(begin);
		Vector3 local_to = inv_xform.xform(end);
		const ShapeSW *shape = col_obj->get_shape(shape_idx);
		Vector3 shape_point, shape_normal;
		if (shape->intersect_segment(local_from, local_to, shape_point, shape_normal)) {
			Transform xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
			shape_point = xform.xform(shape_point);
			// Hits lie on one line, so their projections on the ray direction sort them by
			// distance. The start point adds the same offset to each and need not be subtracted:
			// from x = 5 along +x, hits at x = 7 and x = 9 compare as 7 and 9.
			real_t ld = normal.dot(shape_point);
			if (ld < min_d) {
				min_d = ld;
				res_point = shape_point;
				// Normals need the inverse transpose of the shape's matrix, and xform_inv
				// multiplies by the transpose of the already inverted basis. With a scale of 2 on
				// x, a local normal (0.6, 0.8, 0) becomes (0.3, 0.8, 0), which is about (0.35,
				// 0.94, 0) once normalised.
				Vector3 n = inv_xform.basis.xform_inv(shape_normal);
				real_t nl = n.length();
				res_normal = nl > 0 ? n / nl : Vector3();
				res_shape = shape_idx;
				res_obj = col_obj;
				collided = true;
			}
		}
	}
	if (!collided)
		return false;
	r_result.collider_id = res_obj->get_instance_id();
	// An id of 0 means no object is attached, so the lookup is skipped and the collider is null.
	r_result.collider = r_result.collider_id ? ObjectDB::get_instance(r_result.collider_id) : nullptr;
	r_result.normal = res_normal;
	r_result.position = res_point;
	r_result.rid = res_obj->get_self();
	r_result.shape = res_shape;
	return true;
}

// The margin is added after the transform, so it is in world units and is not scaled with the
// shape.
static AABB _space3d_query_box(const ShapeSW *p_shape, const Transform &p_xform, float p_margin) {
	return p_xform.xform(p_shape->get_aabb()).grow(p_margin);
}

// A NaN or infinity here would spread into the box and each comparison made with it, so the shape
// queries turn such input away before the broad phase sees it.
static inline bool _space3d_inputs_finite(const Transform &p_xform, float p_margin) {
	return _sw3d_finite(p_xform) && std::isfinite(p_margin);
}

// Writes one result per overlapping shape, not per object, in the order the broad phase gives them
// and not by distance. r_results must have room for p_result_max entries; the search stops once
// that many are filled.
int PhysicsDirectSpaceStateSW::intersect_shape(const RID &p_shape, const Transform &p_xform, float p_margin, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	if (!space)
		return 0; // a state made outside any space
	if (p_result_max <= 0)
		return 0;
	ShapeSW *shape = space->server ? space->server->get_shape(p_shape) : nullptr;
	CHECK_COND_V(!shape, 0);
	OV_SPACE3D_QUERY_CHECK_V(0);
	if (!_space3d_inputs_finite(p_xform, p_margin))
		return 0;
	// The box grows by the margin the shape is tested with: near objects
	// within the margin are candidates too.
	AABB aabb = _space3d_query_box(shape, p_xform, p_margin);
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, SpaceSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);
	int cc = 0;
	for (int i = 0; i < amount; i++) {
		if (cc >= p_result_max)
			break;
		CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_space3d_can_collide(col_obj, p_layer_mask, p_object_type_mask))
			continue;
		if (p_exclude.has(col_obj->get_self()))
			continue;
		int shape_idx = space->intersection_query_subindex_results[i];
		// With no callback the solver only answers whether the shapes touch. The margin goes to
		// the query's shape and the other side gets 0, so the gap is not counted twice.
		if (!CollisionSolverSW::solve_static(shape, p_xform, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), nullptr, nullptr, nullptr, p_margin, 0))
			continue;
		ShapeResult &r = r_results[cc];
		r.collider_id = col_obj->get_instance_id();
		r.collider = r.collider_id ? ObjectDB::get_instance(r.collider_id) : nullptr;
		r.rid = col_obj->get_self();
		r.shape = shape_idx;
		cc++;
	}
	return cc;
}

// The sweep covers every position between start and end, so its range is the union of the ranges
// at both ends. A shape spanning 0 to 1 on the axis, moved by 3 along it, spans 3 to 4 at the end
// and 0 to 4 as a sweep. The motion is stored in the shape's local space, hence the turn by the
// basis first.
void MotionShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	Vector3 cast = p_transform.basis.xform(motion);
	real_t mina, maxa, minb, maxb;
	Transform ofsb = p_transform;
	ofsb.origin += cast;
	shape->project_range(p_normal, p_transform, mina, maxa);
	shape->project_range(p_normal, ofsb, minb, maxb);
	r_min = MIN(mina, minb);
	r_max = MAX(maxa, maxb);
}

// The farthest point of the sweep is the shape's own farthest point, carried to the end of the
// motion when the motion heads towards p_normal and left at the start otherwise. Both vectors are
// in local space.
Vector3 MotionShapeSW::get_support(const Vector3 &p_normal) const {
	Vector3 support = shape->get_support(p_normal);
	if (p_normal.dot(motion) > 0)
		support += motion;
	return support;
}

// Fills the rest record from the closest points of two separated shapes. The normal points from B
// to A: with A at (0, 2, 0) and B at (0, 1, 0) it is (0, 1, 0). Coinciding points give a zero
// normal.
static void _space3d_record_rest(PhysicsDirectSpaceState::ShapeRestInfo *r_info, const CollisionObjectSW *p_obj, int p_shape, const Vector3 &p_point_A, const Vector3 &p_point_B) {
	r_info->point = p_point_B;
	Vector3 n = p_point_A - p_point_B;
	real_t nl = n.length();
	r_info->normal = nl > 0 ? n / nl : Vector3();
	r_info->rid = p_obj->get_self();
	r_info->collider_id = p_obj->get_instance_id();
	r_info->shape = p_shape;
	r_info->linear_velocity = _space3d_velocity_at(p_obj, p_point_B);
}

// Finds how far the shape can travel along p_motion, as two fractions: the last one found free and
// the first one found touching. Both are 1 if nothing is in the way. A shape already touching at
// its start returns false with the fractions unwritten, though r_info may by then hold an earlier
// candidate.
bool PhysicsDirectSpaceStateSW::cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion, float p_margin, float &r_closest_safe, float &r_closest_unsafe, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask, ShapeRestInfo *r_info) {
	if (!space)
		return false; // a state made outside any space
	ShapeSW *shape = space->server ? space->server->get_shape(p_shape) : nullptr;
	CHECK_COND_V(!shape, false);
	OV_SPACE3D_QUERY_CHECK_V(false);
	if (!_space3d_inputs_finite(p_xform, p_margin) || !_sw3d_finite(p_motion))
		return false;
	AABB aabb = p_xform.xform(shape->get_aabb());
	// The boxes at the start and the end are merged so that objects lying between them become
	// candidates too.
	aabb = aabb.merge(AABB(aabb.pos + p_motion, aabb.size));
	aabb = aabb.grow(p_margin);
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, SpaceSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	float best_safe = 1;
	float best_unsafe = 1;
	bool best_first = true;
	Vector3 closest_A, closest_B;
	Transform xform_inv = p_xform.affine_inverse();
	MotionShapeSW mshape;
	mshape.shape = shape;
	// MotionShapeSW turns its motion by the shape's basis, so the world motion is brought into
	// local space here and comes out unchanged there.
	mshape.motion = xform_inv.basis.xform(p_motion);
	real_t ml = p_motion.length();
	Vector3 mnormal = ml > 0 ? p_motion / ml : Vector3();

	for (int i = 0; i < amount; i++) {
		CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_space3d_can_collide(col_obj, p_layer_mask, p_object_type_mask))
			continue;
		if (p_exclude.has(col_obj->get_self()))
			continue;
		int shape_idx = space->intersection_query_subindex_results[i];
		Transform col_obj_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
		const ShapeSW *col_shape = col_obj->get_shape(shape_idx);

		Vector3 point_A, point_B;
		Vector3 sep_axis = mnormal;
		// The bisection below leaves a shortened motion in mshape, so the full one is restored for
		// each candidate. Otherwise a later object could be judged by an earlier one's partial
		// sweep.
		mshape.motion = xform_inv.basis.xform(p_motion);
		if (CollisionSolverSW::solve_distance(&mshape, p_xform, col_shape, col_obj_xform, point_A, point_B, aabb, &sep_axis))
			continue; // the whole sweep misses it

		sep_axis = mnormal;
		// This also seeds point_A and point_B with the closest points at the start, which remain
		// in use if no trial step below turns out free.
		if (!CollisionSolverSW::solve_distance(shape, p_xform, col_shape, col_obj_xform, point_A, point_B, aabb, &sep_axis))
			return false; // touching where it starts

		real_t low = 0;
		real_t hi = 1;
		// Eight halvings narrow the contact to 1/256 of the motion, with low always free and hi
		// always touching. For a contact at 0.3 the trials 0.5, 0.25, 0.375, 0.3125 and so on end
		// with low = 0.296875 and hi = 0.30078125.
		for (int j = 0; j < 8; j++) {
			real_t ofs = (low + hi) * 0.5f;
			mshape.motion = xform_inv.basis.xform(p_motion * ofs);
			Vector3 lA, lB;
			// The axis is passed by address and the solver may change it, so each trial starts
			// again from the direction of motion.
			sep_axis = mnormal;
			if (CollisionSolverSW::solve_distance(&mshape, p_xform, col_shape, col_obj_xform, lA, lB, aabb, &sep_axis)) {
				point_A = lA;
				point_B = lB;
				low = ofs;
			} else {
				hi = ofs;
			}
		}

		if (low < best_safe) {
			// Both fractions are taken from the same object, so they bracket a single contact.
			best_safe = low;
			best_unsafe = hi;
			if (r_info) {
				closest_A = point_A;
				closest_B = point_B;
				_space3d_record_rest(r_info, col_obj, shape_idx, closest_A, closest_B);
				best_first = false;
			}
		} else if (r_info && (best_first || (point_A.distance_squared_to(point_B) < closest_A.distance_squared_to(closest_B) && low <= best_safe))) {
			// Two objects can stop at the same safe fraction; the later one then takes over the
			// record only when its points are closer together.
			closest_A = point_A;
			closest_B = point_B;
			_space3d_record_rest(r_info, col_obj, shape_idx, closest_A, closest_B);
			best_first = false;
		}
	}
	r_closest_safe = best_safe;
	r_closest_unsafe = best_unsafe;
	return true;
}

// Collects contact points over the candidates through the server's callback, which fills the
// caller's array by way of cbk. The return value tells whether anything touched, and the count
// comes from the callback.
bool PhysicsDirectSpaceStateSW::collide_shape(RID p_shape, const Transform &p_shape_xform, float p_margin, Vector3 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	if (!space)
		return false; // a state made outside any space
	if (p_result_max <= 0)
		return false;
	ShapeSW *shape = space->server ? space->server->get_shape(p_shape) : nullptr;
	CHECK_COND_V(!shape, false);
	OV_SPACE3D_QUERY_CHECK_V(false);
	// The count is set only from here on; the returns above leave the caller's value as it was.
	r_result_count = 0;
	if (!_space3d_inputs_finite(p_shape_xform, p_margin))
		return false;
	AABB aabb = _space3d_query_box(shape, p_shape_xform, p_margin);
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, SpaceSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	bool collided = false;
	PhysicsServerSW::ContactPairBuffer cbk;
	cbk.capacity = p_result_max;
	cbk.count = 0;
	cbk.points = r_results;
	for (int i = 0; i < amount; i++) {
		CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_space3d_can_collide(col_obj, p_layer_mask, p_object_type_mask))
			continue;
		if (p_exclude.has(col_obj->get_self()))
			continue;
		int shape_idx = space->intersection_query_subindex_results[i];
		if (CollisionSolverSW::solve_static(shape, p_shape_xform, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), PhysicsServerSW::_shape_col_cbk, &cbk, nullptr, p_margin, 0))
			collided = true;
	}
	r_result_count = cbk.count;
	return collided;
}

// State shared between rest_info and its contact callback. The caller sets object and shape before
// each solve, since the callback is not told which candidate it is working on; the best_ fields
// are the deepest contact so far.
struct _RestCallbackData3D {
	const CollisionObjectSW *object = nullptr;
	const CollisionObjectSW *best_object = nullptr;
	int shape = 0;
	int best_shape = 0;
	Vector3 best_contact;
	Vector3 best_normal;
	float best_len = 0;
};

// Keeps a contact only when it is deeper than the best so far, so on equal depth the first one
// stays.
static void _space3d_rest_cbk_result(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
	_RestCallbackData3D *rd = static_cast<_RestCallbackData3D *>(p_userdata);
	Vector3 contact_rel = p_point_B - p_point_A;
	float len = contact_rel.length();
	// Written as a negated comparison so that a NaN length is refused as well. Since best_len
	// starts at 0, a zero length is refused too, which keeps the division below valid.
	if (!(len > rd->best_len))
		return;
	rd->best_len = len;
	rd->best_contact = p_point_B;
	rd->best_normal = contact_rel / len;
	rd->best_object = rd->object;
	rd->best_shape = rd->shape;
}

// Reports the single deepest contact among the candidates, with the velocity of the other object
// at that point. r_info may be null when only the yes or no matters.
bool PhysicsDirectSpaceStateSW::rest_info(RID p_shape, const Transform &p_shape_xform, float p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	if (!space)
		return false; // a state made outside any space
	ShapeSW *shape = space->server ? space->server->get_shape(p_shape) : nullptr;
	CHECK_COND_V(!shape, false);
	OV_SPACE3D_QUERY_CHECK_V(false);
	if (!_space3d_inputs_finite(p_shape_xform, p_margin))
		return false;
	AABB aabb = _space3d_query_box(shape, p_shape_xform, p_margin);
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, SpaceSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	_RestCallbackData3D rcd;
	for (int i = 0; i < amount; i++) {
		CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_space3d_can_collide(col_obj, p_layer_mask, p_object_type_mask))
			continue;
		if (p_exclude.has(col_obj->get_self()))
			continue;
		int shape_idx = space->intersection_query_subindex_results[i];
		rcd.object = col_obj;
		rcd.shape = shape_idx;
		CollisionSolverSW::solve_static(shape, p_shape_xform, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), _space3d_rest_cbk_result, &rcd, nullptr, p_margin, 0);
	}
	// A length of 0 means the callback never accepted a contact, so best_object is still null and
	// must not be read.
	if (rcd.best_len == 0)
		return false;
	if (r_info) {
		r_info->point = rcd.best_contact;
		r_info->normal = rcd.best_normal;
		r_info->rid = rcd.best_object->get_self();
		r_info->collider_id = rcd.best_object->get_instance_id();
		r_info->shape = rcd.best_shape;
		r_info->linear_velocity = _space3d_velocity_at(rcd.best_object, rcd.best_contact);
	}
	return true;
}

// Space

static constexpr size_t _space3d_max(size_t a, size_t b) { return a > b ? a : b; }
// One slot holds any of the three pair kinds, aligned for each, and every
// slot starts a cache line: a contact pair's lines are then the fewest its
// layout allows (see BodyPairSW).
static constexpr size_t SPACE3D_PAIR_ALIGN = _space3d_max(64, _space3d_max(alignof(BodyPairSW), _space3d_max(alignof(AreaPairSW), alignof(Area2PairSW))));
// Rounds the largest pair size up to a multiple of the alignment, so that neighbouring slots stay
// aligned. With an alignment of 64, 200 bytes would give (200 + 63) / 64 * 64 = 256.
static constexpr size_t SPACE3D_PAIR_SIZE = (_space3d_max(sizeof(BodyPairSW), _space3d_max(sizeof(AreaPairSW), sizeof(Area2PairSW))) + SPACE3D_PAIR_ALIGN - 1) / SPACE3D_PAIR_ALIGN * SPACE3D_PAIR_ALIGN;
// Each block is as big as all those made before it (128 slots at first, at
// most 64 MiB), so a space whose pairs grow to n asks the heap about log n
// times.
struct SpacePairPolicy : SlotPolicy {
	static constexpr size_t SLOT_SIZE = SPACE3D_PAIR_SIZE;
	static constexpr size_t SLOT_ALIGN = SPACE3D_PAIR_ALIGN;
	static constexpr size_t FIRST_SLOTS = 128;
	// The cap is a number of slots derived from the slot size: at 256 bytes each, 64 MiB holds
	// 262144 of them.
	static constexpr size_t MOST_SLOTS = (size_t(64) << 20) / SPACE3D_PAIR_SIZE;
	// The destructor of the space reads the live count to tell whether any pair outlived it.
	static constexpr bool COUNT_LIVE = true;
	static constexpr const char *NAME = "SpacePairs";
};
struct SpaceSW::PairSlots : SlotAllocator<SpacePairPolicy> {};

// Called by the broad phase when two shapes begin to overlap; what it returns comes back as p_data
// when they part. Sorting the two by type leaves three cases instead of four, and relies on the
// area type having the lower value. The shape indices must be swapped along with their objects.
void *SpaceSW::_broadphase_pair(CollisionObjectSW *A, int p_subindex_A, CollisionObjectSW *B, int p_subindex_B, void *p_self) {
	CollisionObjectSW::Type type_A = A->get_type();
	CollisionObjectSW::Type type_B = B->get_type();
	if (type_A > type_B) {
		SWAP(A, B);
		SWAP(p_subindex_A, p_subindex_B);
		SWAP(type_A, type_B);
	}
	SpaceSW *self = static_cast<SpaceSW *>(p_self);
	// Counted before the slot is requested, so the decrement in the unpair callback balances even
	// for a pair that got no memory.
	self->collision_pairs++;
	void *slot = self->pair_slots->take();
	if (!slot)
		return nullptr; // out of memory: a pair without an object, which its unpair skips
	if (type_A == CollisionObjectSW::TYPE_AREA) {
		AreaSW *area = static_cast<AreaSW *>(A);
		if (type_B == CollisionObjectSW::TYPE_AREA) {
			AreaSW *area_b = static_cast<AreaSW *>(B);
			// The cast to ConstraintSW before the pointer turns into void matters: the unpair
			// callback casts back to exactly that type, and the base need not start at the same
			// address as the whole object.
			return static_cast<ConstraintSW *>(memnew_placement(slot, Area2PairSW(area_b, p_subindex_B, area, p_subindex_A)));
		}
		BodySW *body = static_cast<BodySW *>(B);
		return static_cast<ConstraintSW *>(memnew_placement(slot, AreaPairSW(body, p_subindex_B, area, p_subindex_A)));
	}
	return static_cast<ConstraintSW *>(memnew_placement(slot, BodyPairSW(static_cast<BodySW *>(A), p_subindex_A, static_cast<BodySW *>(B), p_subindex_B)));
}

void SpaceSW::_broadphase_unpair(CollisionObjectSW *, int, CollisionObjectSW *, int, void *p_data, void *p_self) {
	SpaceSW *self = static_cast<SpaceSW *>(p_self);
	self->collision_pairs--;
	ConstraintSW *c = static_cast<ConstraintSW *>(p_data);
	if (c) {
		// Taken before the destructor runs, because finding the start of the whole object needs
		// its dynamic type. The pool must get back the very address it handed out.
		void *slot = dynamic_cast<void *>(c); // the slot starts at the whole object
		c->~ConstraintSW();
		self->pair_slots->give(slot);
	}
}

void SpaceSW::add_object(CollisionObjectSW *p_object) {
	// The set orders objects by creation, so a new one usually goes last:
	// placed there with no search. One already in stays as it is.
	const int count = objects.size();
	objects.insert_after(objects.back(), p_object);
	const bool was_in = objects.size() == count;
	// An unchanged size shows that the object was already present, which spares a separate search
	// beforehand. The error is reported and the set is left alone.
	if (was_in) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' objects.has(p_object) ' is true.");
	}
}

void SpaceSW::remove_object(CollisionObjectSW *p_object) {
	CHECK_COND(!objects.has(p_object));
	objects.erase(p_object);
}

// Empties the list of bodies waiting for new inertias and restarts the count of debug contacts.
// The debug array keeps its size.
void SpaceSW::setup() {
	contact_debug_count = 0;
	while (inertia_update_list.first()) {
		inertia_update_list.first()->self()->update_inertias();
		inertia_update_list.remove(inertia_update_list.first());
	}
}

void SpaceSW::update() {
	broadphase->update();
}

void SpaceSW::call_queries() {
	while (state_query_list.first()) {
		BodySW *b = state_query_list.first()->self();
		// Each entry leaves the list before its callback runs, so a body that queues itself again
		// meanwhile is not lost: the loop goes on until the list is empty. Bodies are handled
		// before areas, and areas follow the same order of steps.
		state_query_list.remove(state_query_list.first());
		b->call_queries();
	}
	while (monitor_query_list.first()) {
		AreaSW *a = monitor_query_list.first()->self();
		monitor_query_list.remove(monitor_query_list.first());
		a->call_queries();
	}
}

// Stores a tuning value after refusing NaN and infinities; the range is not checked further. An
// unknown parameter is ignored without an error.
void SpaceSW::set_param(PhysicsServer::SpaceParameter p_param, float p_value) {
	// Every body and contact of the space reads these.
	CHECK_COND(!std::isfinite(p_value));
	switch (p_param) {
		case PhysicsServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			contact_recycle_radius = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			contact_max_separation = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION:
			contact_max_allowed_penetration = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
			body_linear_velocity_sleep_threshold = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
			body_angular_velocity_sleep_threshold = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			body_time_to_sleep = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_RESERVED:
			reserved = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			constraint_bias = p_value;
			break;
		default: {
		}
	}
}

float SpaceSW::get_param(PhysicsServer::SpaceParameter p_param) const {
	switch (p_param) {
		case PhysicsServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			return contact_recycle_radius;
		case PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			return contact_max_separation;
		case PhysicsServer::SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION:
			return contact_max_allowed_penetration;
		case PhysicsServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
			return body_linear_velocity_sleep_threshold;
		case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
			return body_angular_velocity_sleep_threshold;
		case PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			return body_time_to_sleep;
		case PhysicsServer::SPACE_PARAM_RESERVED:
			return reserved;
		case PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			return constraint_bias;
		default: {
		}
	}
	// An unknown parameter reads as 0, which a caller cannot tell from a stored 0.
	return 0;
}

void SpaceSW::set_debug_contacts(int p_amount) {
	CHECK_COND(p_amount < 0);
	if (p_amount > MAX_DEBUG_CONTACTS) {
		// The limit is spelled out in the text, so it has to be changed along with the constant.
		PRINT_ERROR("Too many debug contacts; keeping 65536.");
		p_amount = MAX_DEBUG_CONTACTS;
	}
	contact_debug.resize(p_amount);
	// Shrinking must not leave the count past the end of the array: 100 recorded contacts with a
	// new size of 40 become 40.
	contact_debug_count = MIN(contact_debug_count, p_amount);
}

// Debug check that the space, its broad phase and its bodies agree with each other. It stops at
// the first mismatch, prints it and returns false; it repairs nothing.
bool SpaceSW::check_invariants() const {
	// At most one of these casts succeeds. With another kind of broad phase both are null, and the
	// two checks that need them are skipped.
	BroadPhaseOctree *octree = dynamic_cast<BroadPhaseOctree *>(broadphase);
	BroadPhaseLooseGrid *grid = dynamic_cast<BroadPhaseLooseGrid *>(broadphase);
	if ((octree && !octree->check_consistency()) || (grid && !grid->check_consistency())) {
		PRINT_ERROR("space: broad phase inconsistent");
		return false;
	}
	if ((octree && octree->get_pair_count() != collision_pairs) || (grid && grid->get_pair_count() != collision_pairs)) {
		PRINT_ERROR("space: pair count out of step with the broad phase");
		return false;
	}
	for (const ObjectSet::Element *E = objects.front(); E; E = E->next()) {
		const CollisionObjectSW *o = E->get();
		if (o->get_space() != this) {
			PRINT_ERROR("space: object does not know its space");
			return false;
		}
		if (o->get_type() != CollisionObjectSW::TYPE_BODY)
			continue;
		BodySW *b = const_cast<BodySW *>(static_cast<const BodySW *>(o));
		bool in_active = b->get_active_link().in_list();
		// A static body does not belong in the active list, even when its own flag says active.
		bool should = b->is_active() && b->get_mode() != PhysicsServer::BODY_MODE_STATIC;
		if (in_active != should) {
			PRINT_ERROR("space: active list out of step with a body's flag");
			return false;
		}
		if (!CollisionObjectSW::is_transform_acceptable(b->get_transform())) {
			PRINT_ERROR("space: a body's transform is not finite");
			return false;
		}
		const ConstraintList &list = b->get_constraint_map();
		for (int k = 0; k < list.slots(); k++) {
			const ConstraintList::Entry *C = &list.ptr()[k];
			// Serials must rise strictly over the slots, empty ones included, so this comparison
			// comes before the skip for a null key.
			if (k > 0 && !(list.ptr()[k - 1].serial < C->serial)) {
				PRINT_ERROR("space: a body's constraints are out of creation order");
				return false;
			}
			const ConstraintSW *c = C->key();
			if (!c)
				continue;
			if (C->serial != c->get_serial()) {
				PRINT_ERROR("space: a constraint entry's serial is not its constraint's");
				return false;
			}
			// The mapped value is the body's position in the constraint's own array: the second
			// body of a pair has 1, and entry 1 must be this body. Constraints that list no bodies
			// are exempt.
			if (c->get_body_count() && (C->get() >= c->get_body_count() || c->get_body_ptr()[C->get()] != b)) {
				PRINT_ERROR("space: constraint does not name its body at the mapped index");
				return false;
			}
		}
	}
	return true;
}

// Builds the parts in the order they depend on each other: the pair pool exists before the broad
// phase that can ask for pairs, and the callbacks are set before any object can be added.
SpaceSW::SpaceSW() {
	pair_slots = memnew(PairSlots);
	body_linear_velocity_sleep_threshold = float(GLOBAL_DEF("physics/sleep_threshold_linear", 0.1));
	// The default is 8 degrees in radians, about 0.14.
	body_angular_velocity_sleep_threshold = float(GLOBAL_DEF("physics/sleep_threshold_angular", (8.0 / 180.0 * Math_PI)));
	// A registered factory decides the kind of broad phase; without one the loose grid is used.
	broadphase = BroadPhaseSW::create_func ? BroadPhaseSW::create_func() : BroadPhaseLooseGrid::_create();
	broadphase->set_pair_callback(_broadphase_pair, this);
	broadphase->set_unpair_callback(_broadphase_unpair, this);
	direct_access = memnew(PhysicsDirectSpaceStateSW);
	direct_access->space = this;
}

SpaceSW::~SpaceSW() {
	// The broad phase goes first, while the pair pool still exists, since its unpair callback
	// hands slots back to that pool.
	memdelete(broadphase);
	memdelete(direct_access);
	// Every pair has ended by now (its objects left the space first); a
	// pair still alive would be a body's dangling constraint, so its block
	// is kept rather than freed under it.
	// (The pool keeps its blocks itself while a slot is live.)
	const int64_t live_pairs = pair_slots->get_live_slots();
	memdelete(pair_slots);
	// The count was read before the pool was deleted and is checked last, so the early return of
	// the macro skips no cleanup.
	CHECK_COND(live_pairs != 0);
}
