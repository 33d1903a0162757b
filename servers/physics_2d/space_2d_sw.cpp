/*
 * Answers point, ray and shape queries against the objects of a 2D physics space, works out how
 * far a body can move, and makes and frees the constraints for pairs the broad phase reports. A
 * query culls through the broad phase into the two result arrays held by the space, then filters
 * the candidates and tests their shapes exactly. Each cull writes over those arrays, so results
 * must be used up before the next cull. One-way bodies pass an extra test of direction and depth
 * before they may block or report a contact. Body pairs live in slots reserved ahead of need,
 * while pairs with an area come from the heap, so the two kinds are freed differently.
 */
#include "servers/physics_2d/space_2d_sw.h"

#include "core/slot_allocator.h"
#include "servers/physics_2d/area_pair_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

#include <cmath>

// An object passes a query's filter when its layer meets the query's mask
// and its kind is in the type mask (areas bit 16, bodies 1 << mode).
static inline bool _space2d_can_collide(CollisionObject2DSW *p_object, uint32_t p_layer_mask, uint32_t p_type_mask) {
	if ((p_object->get_layer_mask() & p_layer_mask) == 0)
		return false;
	// Areas must be answered before the cast below, which takes whatever is left to be a body. A
	// body of mode 2, for example, needs the bit of value 4 in the type mask.
	if (p_object->get_type() == CollisionObject2DSW::TYPE_AREA)
		return p_type_mask & Physics2DDirectSpaceState::TYPE_MASK_AREA;
	Body2DSW *body = static_cast<Body2DSW *>(p_object);
	return (1 << body->get_mode()) & p_type_mask;
}

// The object pointer is looked up from the instance id and not kept by the physics object, so an
// id of 0 gives a null collider while rid, shape and metadata are still filled in.
static inline void _space2d_fill_shape_result(Physics2DDirectSpaceState::ShapeResult &r, CollisionObject2DSW *p_obj, int p_shape) {
	r.collider_id = p_obj->get_instance_id();
	r.collider = r.collider_id ? ObjectDB::get_instance(r.collider_id) : nullptr;
	r.rid = p_obj->get_self();
	r.shape = p_shape;
	r.metadata = p_obj->get_shape_metadata(p_shape);
}

// The one-way settings a candidate imposes on contact collection.
static inline void _space2d_one_way(CollisionObject2DSW *p_obj, Vector2 &r_dir, float &r_depth) {
	if (p_obj->get_type() == CollisionObject2DSW::TYPE_BODY) {
		const Body2DSW *b = static_cast<const Body2DSW *>(p_obj);
		r_dir = b->get_one_way_collision_direction();
		r_depth = b->get_one_way_collision_max_depth();
	} else {
		// An area gets a zero direction, which _rest_cbk_result reads as no one-way filter. Both
		// values are written in either branch because callers reuse one collector for many
		// candidates, and the settings of the previous one would otherwise stay in force.
		r_dir = Vector2();
		r_depth = 0;
	}
}

static inline bool _space2d_has_one_way(CollisionObject2DSW *p_obj) {
	return p_obj->get_type() == CollisionObject2DSW::TYPE_BODY && static_cast<Body2DSW *>(p_obj)->is_using_one_way_collision();
}

// Whether a shape cast by p_motion comes onto a one-way object's shape from
// the side it holds: it moves along the object's direction and, at p_safe
// (the fraction of the motion it makes touching nothing), lies wholly before
// the shape along that direction, so that it has passed none of it. Such a
// shape is held wherever it comes down on the top, also near an edge, where
// the least-penetration axis of the swept contact test is the edge's side and
// its contacts are refused. A max depth of 0 still takes nothing. Concave
// shapes have no range of their own and keep to the contact test.
static bool _space2d_lands_on_one_way(const Shape2DSW *p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, real_t p_safe, real_t p_margin, CollisionObject2DSW *p_obj, const Shape2DSW *p_obj_shape, const Matrix32 &p_obj_xform) {
	if (p_shape->is_concave() || p_obj_shape->is_concave())
		return false;
	Vector2 dir;
	float depth = 0;
	_space2d_one_way(p_obj, dir, depth);
	// Written as a negated comparison so that a NaN depth is refused along with zero and negative
	// ones; the test of the motion below does the same.
	if (!(depth > 0))
		return false;
	dir = dir.normalized();
	if (!(p_motion.dot(dir) > 0))
		return false;
	Matrix32 at = p_xform;
	at.cols[2] += p_motion * p_safe;
	// Both shapes are reduced to ranges along the direction. With direction (0, 1), a platform
	// whose top is at y = 100 and a shape whose lowest point is at y = 99.9 with a margin of 0.08,
	// 99.98 is not past 100.001 and the shape lands. With its lowest point at 101 it has already
	// entered the platform, and the caller falls back to the contact test.
	real_t min_a, max_a, min_b, max_b;
	p_shape->project_rangev(dir, at, min_a, max_a);
	p_obj_shape->project_rangev(dir, p_obj_xform, min_b, max_b);
	// The tolerance (px) takes a shape resting on the top to rounding.
	return max_a + p_margin <= min_b + 0.001f;
}

// Common entry check of the queries: they answer only when the state could
// be had from the server (see is_space_state_available), so that a state
// kept from an earlier step refuses as the server would. NaN or infinite
// inputs then meet nothing.
#define OV_SPACE_QUERY_CHECK_V(m_ret)                                                        \
	do {                                                                                     \
		if (!space->get_server() || !space->get_server()->is_space_state_available(space)) { \
			PRINT_ERROR(Physics2DServerSW::SPACE_STATE_UNAVAILABLE);                         \
			return m_ret;                                                                    \
		}                                                                                    \
	} while (0)

int Physics2DDirectSpaceStateSW::intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	// A caller with no room for results is answered before the state check, so it gets 0 without
	// an error being printed.
	if (p_result_max <= 0)
		return 0;
	OV_SPACE_QUERY_CHECK_V(0);
	if (!_sw2d_finite(p_point))
		return 0;
	// The broad phase culls by rectangle, so the point becomes a tiny box centred on it. The box
	// only picks candidates; contains_point below decides with the point itself.
	Rect2 aabb(p_point - Vector2(0.00001f, 0.00001f), Vector2(0.00002f, 0.00002f));
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);
	int cc = 0;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		if (!_space2d_can_collide(col_obj, p_layer_mask, p_object_type_mask))
			continue;
		if (p_exclude.has(col_obj->get_self()))
			continue;
		// This is the one query here that asks for pickable objects; the others report an object
		// whatever that flag says.
		if (!col_obj->is_pickable())
			continue;
		int shape_idx = space->intersection_query_subindex_results[i];
		Shape2DSW *shape = col_obj->get_shape(shape_idx);
		// The point is taken into the shape's own space, since contains_point knows nothing of
		// transforms. The affine inverse is needed because either transform may carry scale, which
		// a plain transpose would not undo.
		Vector2 local_point = (col_obj->get_transform() * col_obj->get_shape_transform(shape_idx)).affine_inverse().xform(p_point);
		if (!shape->contains_point(local_point))
			continue;
		// Results are counted by shape and not by object, so an object with two shapes over the
		// point takes two entries of p_result_max.
		_space2d_fill_shape_result(r_results[cc], col_obj, shape_idx);
		cc++;
		if (cc >= p_result_max)
			break;
	}
	return cc;
}

bool Physics2DDirectSpaceStateSW::intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	// The ray names the step's lock in its report, as it always did; the
	// other queries report the state's window.
	if (space->is_locked()) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' space->locked ' is true. returned: false");
		return false;
	}
	OV_SPACE_QUERY_CHECK_V(false);
	if (!_sw2d_finite(p_from) || !_sw2d_finite(p_to))
		return false;
	Vector2 begin = p_from, end = p_to;
	Vector2 normal = (end - begin).normalized();

	bool collided = false;
	Vector2 res_point, res_normal;
	int res_shape = 0;
	const CollisionObject2DSW *res_obj = nullptr;
	// Hits are ranked by their projection on the ray's direction, not by distance from its start.
	// For a ray from (100, 0) to (300, 0), a hit at x = 150 ranks as 150, not 50. The offset is
	// the same for all hits of one ray, so the order holds, and values may be negative.
	real_t min_d = 1e10;

	// The segment is culled piece by piece from its start: a shape hit before
	// a piece's end overlaps that piece or an earlier one, so once the nearest
	// hit so far lies within the pieces walked, no later piece can beat it.
	// A shape that spans two pieces is tested in both (the same hit).
	real_t length = (end - begin).length();
	real_t piece = space->broadphase->get_segment_piece_length();
	int pieces = 1;
	if (piece > 0 && length > piece) {
		// A ray of 1000 with a piece length of 300 gives ceil(3.33) = 4 pieces of 250. The count
		// stops at 64, after which the pieces get longer instead. The comparison is made on the
		// real number, before the conversion, so a huge quotient never reaches an int it would
		// overflow.
		real_t n = Math::ceil(length / piece);
		pieces = n < 64 ? int(n) : 64;
	}
	// The walk ends when the best hit does not lie beyond the start of the next piece. With pieces
	// of 250 from x = 0, a hit at 200 stops it before the piece starting at 250. A hit at 260,
	// found early because its shape spans both pieces, does not, since another shape may still be
	// hit at 255.
	for (int p = 0; p < pieces && !(collided && p > 0 && min_d <= normal.dot(begin.linear_interpolate(end, real_t(p) / pieces))); p++) {
		// The outer ends are taken as given and not interpolated, so rounding cannot shift the
		// ray's start or finish.
		Vector2 piece_from = p == 0 ? begin : begin.linear_interpolate(end, real_t(p) / pieces);
		Vector2 piece_to = p + 1 == pieces ? end : begin.linear_interpolate(end, real_t(p + 1) / pieces);
		int amount = space->broadphase->cull_segment(piece_from, piece_to, space->intersection_query_results, Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

		for (int i = 0; i < amount; i++) {
			CollisionObject2DSW *col_obj = space->intersection_query_results[i];
			if (!_space2d_can_collide(col_obj, p_layer_mask, p_object_type_mask))
				continue;
			if (p_exclude.has(col_obj->get_self()))
				continue;
			int shape_idx = space->intersection_query_subindex_results[i];
			Matrix32 inv_xform = col_obj->get_shape_inv_transform(shape_idx) * col_obj->get_inv_transform();
			// The whole ray is tested, not the piece. A shape culled in two pieces therefore
			// yields the same hit twice, and the strict comparison below ignores the repeat.
			Vector2 local_from = inv_xform.xform(begin);
			Vector2 local_to = inv_xform.xform(end);
			const Shape2DSW *shape = col_obj->get_shape(shape_idx);
			Vector2 shape_point, shape_normal;
			if (shape->intersect_segment(local_from, local_to, shape_point, shape_normal)) {
				Matrix32 xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
				shape_point = xform.xform(shape_point);
				real_t ld = normal.dot(shape_point);
				if (ld < min_d) {
					min_d = ld;
					res_point = shape_point;
					// A normal must go through the inverse transpose of the shape's transform to
					// stay perpendicular under uneven scale. Applying the transposed basis of
					// inv_xform does that, and normalizing then removes the length the scale left
					// in it.
					res_normal = inv_xform.basis_xform_inv(shape_normal).normalized();
					res_shape = shape_idx;
					res_obj = col_obj;
					collided = true;
				}
			}
		}
	}
	if (!collided)
		return false;
	// r_result is written only from here on, so a ray that hits nothing leaves the caller's
	// structure as it was.
	r_result.collider_id = res_obj->get_instance_id();
	r_result.collider = r_result.collider_id ? ObjectDB::get_instance(r_result.collider_id) : nullptr;
	r_result.normal = res_normal;
	r_result.metadata = res_obj->get_shape_metadata(res_shape);
	r_result.position = res_point;
	r_result.rid = res_obj->get_self();
	r_result.shape = res_shape;
	return true;
}

// The query rectangle of a shape at p_xform: its bounds transformed, merged
// with the moved copy when p_motion is given, grown by the margin.
static Rect2 _space2d_query_rect(const Shape2DSW *p_shape, const Matrix32 &p_xform, const Vector2 *p_motion, float p_margin) {
	Rect2 aabb = p_xform.xform(p_shape->get_aabb());
	if (p_motion)
		aabb = aabb.merge(Rect2(aabb.pos + *p_motion, aabb.size));
	return aabb.grow(p_margin);
}

static inline bool _space2d_inputs_finite(const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin) {
	return _sw2d_finite(p_xform) && _sw2d_finite(p_motion) && std::isfinite(p_margin);
}

int Physics2DDirectSpaceStateSW::intersect_shape(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	if (p_result_max <= 0)
		return 0;
	// The shape is resolved before the state check. A space without a server and an unknown RID
	// both end as a null shape and share the error below.
	Shape2DSW *shape = (space->server ? space->server->get_shape(p_shape) : nullptr);
	CHECK_COND_V(!shape, 0);
	OV_SPACE_QUERY_CHECK_V(0);
	if (!_space2d_inputs_finite(p_xform, p_motion, p_margin))
		return 0;
	Rect2 aabb = _space2d_query_rect(shape, p_xform, nullptr, p_margin);
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);
	int cc = 0;
	for (int i = 0; i < amount; i++) {
		if (cc >= p_result_max)
			break;
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		if (!_space2d_can_collide(col_obj, p_layer_mask, p_object_type_mask))
			continue;
		if (p_exclude.has(col_obj->get_self()))
			continue;
		int shape_idx = space->intersection_query_subindex_results[i];
		// No callback is passed, so the solver only answers yes or no. Each shape that collides
		// takes its own entry, and one object can appear several times.
		if (!CollisionSolver2DSW::solve(shape, p_xform, p_motion, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), nullptr, nullptr, nullptr, p_margin))
			continue;
		_space2d_fill_shape_result(r_results[cc], col_obj, shape_idx);
		cc++;
	}
	return cc;
}

// Finds the nearest blocking candidate and returns the two fractions of the motion that enclose
// the first touch. With nothing in the way both are 1 and the result is true. When the result is
// false, as for a shape stuck at its start, the two outputs have not been written and must not be
// read.
bool Physics2DDirectSpaceStateSW::cast_motion(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, float &p_closest_safe, float &p_closest_unsafe, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	Shape2DSW *shape = (space->server ? space->server->get_shape(p_shape) : nullptr);
	CHECK_COND_V(!shape, false);
	OV_SPACE_QUERY_CHECK_V(false);
	if (!_space2d_inputs_finite(p_xform, p_motion, p_margin))
		return false;
	Rect2 aabb = _space2d_query_rect(shape, p_xform, &p_motion, p_margin);
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	float best_safe = 1;
	float best_unsafe = 1;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		if (!_space2d_can_collide(col_obj, p_layer_mask, p_object_type_mask))
			continue;
		if (p_exclude.has(col_obj->get_self()))
			continue;
		int shape_idx = space->intersection_query_subindex_results[i];
		Matrix32 col_obj_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
		Shape2DSW *col_shape = col_obj->get_shape(shape_idx);

		// The sweep over the full motion drops candidates that are never touched, which saves them
		// the eight solves of the search below.
		if (!CollisionSolver2DSW::solve(shape, p_xform, p_motion, col_shape, col_obj_xform, Vector2(), nullptr, nullptr, nullptr, p_margin))
			continue;
		// A one-way object already overlapped at the start is passed over, so a shape on its way
		// through such a body can go on moving. For other objects an overlap here ends the query.
		if (CollisionSolver2DSW::solve(shape, p_xform, Vector2(), col_shape, col_obj_xform, Vector2(), nullptr, nullptr, nullptr, p_margin)) {
			if (_space2d_has_one_way(col_obj))
				continue;
			return false; // stuck at the start
		}

		// Eight halvings narrow the first touch to 1/256 of the motion. For a touch at 0.3 the
		// tries are 0.5, 0.25, 0.375, 0.3125, 0.28125, 0.296875, 0.3046875 and 0.30078125, ending
		// with low = 0.296875 and hi = 0.30078125. Each try sweeps from the start up to ofs, so a
		// thin object that was crossed still counts as touched and the answers stay in order.
		real_t low = 0;
		real_t hi = 1;
		Vector2 mnormal = p_motion.normalized();
		for (int j = 0; j < 8; j++) {
			real_t ofs = (low + hi) * 0.5f;
			// The solver takes the axis through a pointer, so it is set afresh for every try and
			// one try cannot pass its axis on to the next.
			Vector2 sep = mnormal;
			bool collided = CollisionSolver2DSW::solve(shape, p_xform, p_motion * ofs, col_shape, col_obj_xform, Vector2(), nullptr, nullptr, &sep, p_margin);
			if (collided)
				hi = ofs;
			else
				low = ofs;
		}

		if (_space2d_has_one_way(col_obj) && !_space2d_lands_on_one_way(shape, p_xform, p_motion, low, p_margin, col_obj, col_shape, col_obj_xform)) {
			Vector2 cd[2];
			Physics2DServerSW::ContactCollector cbk;
			// One contact is enough to prove that the object holds the shape. A contact is stored
			// as two points, one on each shape, hence the array of two. If the collector stays
			// empty, the one-way object does not block and is skipped.
			cbk.max = 1;
			cbk.amount = 0;
			cbk.ptr = cd;
			_space2d_one_way(col_obj, cbk.valid_dir, cbk.valid_depth);
			Vector2 sep = mnormal;
			bool collided = CollisionSolver2DSW::solve(shape, p_xform, p_motion * (hi + space->contact_max_allowed_penetration), col_shape, col_obj_xform, Vector2(), Physics2DServerSW::_shape_col_cbk, &cbk, &sep, p_margin);
			if (!collided || cbk.amount == 0)
				continue;
		}

		// Both fractions are taken from the same candidate, so they enclose one and the same
		// touch. A candidate that blocks has low of at most 255/256, which always beats the
		// starting 1.
		if (low < best_safe) {
			best_safe = low;
			best_unsafe = hi;
		}
	}
	p_closest_safe = best_safe;
	p_closest_unsafe = best_unsafe;
	return true;
}

// Gathers contact points from all candidates into one collector, which writes straight into
// r_results. Contacts come as pairs of points, so the array must hold twice p_result_max vectors.
// r_result_count is set only after the input checks; a call refused by them leaves it alone.
bool Physics2DDirectSpaceStateSW::collide_shape(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, Vector2 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	if (p_result_max <= 0)
		return false;
	Shape2DSW *shape = (space->server ? space->server->get_shape(p_shape) : nullptr);
	CHECK_COND_V(!shape, false);
	OV_SPACE_QUERY_CHECK_V(false);
	if (!_space2d_inputs_finite(p_shape_xform, p_motion, p_margin))
		return false;
	Rect2 aabb = _space2d_query_rect(shape, p_shape_xform, &p_motion, p_margin);
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	bool collided = false;
	r_result_count = 0;
	Physics2DServerSW::ContactCollector cbk;
	cbk.max = p_result_max;
	cbk.amount = 0;
	cbk.ptr = r_results;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		if (!_space2d_can_collide(col_obj, p_layer_mask, p_object_type_mask))
			continue;
		if (p_exclude.has(col_obj->get_self()))
			continue;
		_space2d_one_way(col_obj, cbk.valid_dir, cbk.valid_depth);
		int shape_idx = space->intersection_query_subindex_results[i];
		// A hit by the solver does not settle the answer, as the one-way settings can leave the
		// collector empty. The amount is not reset between candidates, so once a contact is stored
		// the result stays true.
		if (CollisionSolver2DSW::solve(shape, p_shape_xform, p_motion, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), Physics2DServerSW::_shape_col_cbk, &cbk, nullptr, p_margin))
			collided = cbk.amount > 0;
	}
	r_result_count = cbk.amount;
	return collided;
}

// Carries the search for the deepest contact across solver calls. The caller sets object, shape
// and the valid_ fields before each candidate, while the best_ fields last for the whole search. A
// best_len of 0 means nothing was found, and best_object is then null.
struct _RestCallbackData2D {
	const CollisionObject2DSW *object = nullptr;
	const CollisionObject2DSW *best_object = nullptr;
	int shape = 0;
	int best_shape = 0;
	Vector2 best_contact;
	Vector2 best_normal;
	float best_len = 0;
	Vector2 valid_dir;
	float valid_depth = 0;
};

static void _rest_cbk_result(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata) {
	_RestCallbackData2D *rd = static_cast<_RestCallbackData2D *>(p_userdata);
	if (rd->valid_dir != Vector2()) {
		// The two tests apply only to one-way bodies: the contact may be no deeper than the
		// allowed depth, and the way from B to A must lie close to the body's direction. With unit
		// vectors the limit of about 0.785 on the dot product admits some 38 degrees to either
		// side.
		if (p_point_A.distance_squared_to(p_point_B) > rd->valid_depth * rd->valid_depth)
			return;
		if (rd->valid_dir.dot((p_point_A - p_point_B).normalized()) < Math_PI * 0.25)
			return;
	}
	// The vector runs from the tested shape's point to the other object's, which is the way out.
	// With a floor top at y = 100 and the shape reaching down to 103, it is (0, -3): length 3 and
	// normal (0, -1).
	Vector2 contact_rel = p_point_B - p_point_A;
	float len = contact_rel.length();
	// Keeps the first of equally deep contacts. As best_len starts at 0, this also turns away a
	// contact of zero length, which the division below could not take.
	if (len <= rd->best_len)
		return;
	rd->best_len = len;
	rd->best_contact = p_point_B;
	rd->best_normal = contact_rel / len;
	rd->best_object = rd->object;
	rd->best_shape = rd->shape;
}

// Needs a finished search with best_len above 0, because best_object is read without a check. The
// velocity is that of the body at the contact point, so for a turning body it differs from point
// to point; an area reports zero.
static void _space2d_fill_rest(Physics2DDirectSpaceState::ShapeRestInfo *r_info, const _RestCallbackData2D &p_rcd) {
	r_info->point = p_rcd.best_contact;
	r_info->normal = p_rcd.best_normal;
	r_info->rid = p_rcd.best_object->get_self();
	r_info->collider_id = p_rcd.best_object->get_instance_id();
	r_info->shape = p_rcd.best_shape;
	r_info->metadata = p_rcd.best_object->get_shape_metadata(p_rcd.best_shape);
	if (p_rcd.best_object->get_type() == CollisionObject2DSW::TYPE_BODY)
		r_info->linear_velocity = static_cast<const Body2DSW *>(p_rcd.best_object)->get_velocity_at(p_rcd.best_contact);
	else
		r_info->linear_velocity = Vector2();
}

bool Physics2DDirectSpaceStateSW::rest_info(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	Shape2DSW *shape = (space->server ? space->server->get_shape(p_shape) : nullptr);
	CHECK_COND_V(!shape, false);
	OV_SPACE_QUERY_CHECK_V(false);
	if (!_space2d_inputs_finite(p_shape_xform, p_motion, p_margin))
		return false;
	Rect2 aabb = _space2d_query_rect(shape, p_shape_xform, &p_motion, p_margin);
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	_RestCallbackData2D rcd;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		if (!_space2d_can_collide(col_obj, p_layer_mask, p_object_type_mask))
			continue;
		if (p_exclude.has(col_obj->get_self()))
			continue;
		_space2d_one_way(col_obj, rcd.valid_dir, rcd.valid_depth);
		int shape_idx = space->intersection_query_subindex_results[i];
		rcd.object = col_obj;
		rcd.shape = shape_idx;
		// The solver's return value is not used: the callback does the collecting, and a hit whose
		// contacts are all refused must count as no contact.
		CollisionSolver2DSW::solve(shape, p_shape_xform, p_motion, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), _rest_cbk_result, &rcd, nullptr, p_margin);
	}
	if (rcd.best_len == 0)
		return false;
	// r_info may be null when the caller only wants to know whether there is a contact.
	if (r_info)
		_space2d_fill_rest(r_info, rcd);
	return true;
}

// Space

int Space2DSW::_cull_aabb_for_body(Body2DSW *p_body, const Rect2 &p_aabb) {
	// Culls into the shared arrays, then filters them in place so that the first entries, as many
	// as the return value says, are other bodies that p_body can hit. An exception set on either
	// of the two bodies is enough to drop the pair.
	int amount = broadphase->cull_aabb(p_aabb, intersection_query_results, INTERSECTION_QUERY_MAX, intersection_query_subindex_results);
	for (int i = 0; i < amount; i++) {
		bool keep = true;
		CollisionObject2DSW *obj = intersection_query_results[i];
		if (obj == p_body)
			keep = false;
		else if (obj->get_type() == CollisionObject2DSW::TYPE_AREA)
			keep = false;
		else if (!p_body->masks_meet(obj))
			keep = false;
		else if (static_cast<Body2DSW *>(obj)->has_exception(p_body->get_self()) || p_body->has_exception(obj->get_self()))
			keep = false;
		else if (obj->is_shape_set_as_trigger(intersection_query_subindex_results[i]))
			keep = false;
		if (!keep) {
			// A dropped entry trades places with the last one, in both arrays so that objects and
			// shape indices stay matched. Of 5 entries, dropping index 1 moves entry 4 there, cuts
			// the amount to 4 and steps i back, so that the newcomer is checked too. The order of
			// the candidates is not kept.
			if (i < amount - 1) {
				SWAP(intersection_query_results[i], intersection_query_results[amount - 1]);
				SWAP(intersection_query_subindex_results[i], intersection_query_subindex_results[amount - 1]);
			}
			amount--;
			i--;
		}
	}
	return amount;
}

// Works in three stages: push the body out of what it overlaps, cast its shapes along the motion,
// then look for the contact at the blocked position. It works on a copy of the transform and
// leaves moving the body to the caller. r_result may be null; the return value tells whether a
// contact was found.
bool Space2DSW::test_body_motion(Body2DSW *p_body, const Vector2 &p_motion, float p_margin, Physics2DServer::MotionResult *r_result) {
	if (!_sw2d_finite(p_motion) || !std::isfinite(p_margin)) {
		if (r_result) {
			r_result->motion = Vector2();
			r_result->motion_remainder = Vector2();
		}
		return false;
	}
	Rect2 body_aabb;
	for (int i = 0; i < p_body->get_shape_count(); i++) {
		if (i == 0)
			body_aabb = p_body->get_shape_aabb(i);
		else
			body_aabb = body_aabb.merge(p_body->get_shape_aabb(i));
	}
	body_aabb = body_aabb.grow(p_margin);

	Matrix32 body_transform = p_body->get_transform();

	{
		// Recovery: push out of what it already penetrates, 0.4 of the way per attempt.
		const int max_results = 32;
		int recover_attempts = 4;
		Vector2 sr[max_results * 2];
		do {
			Physics2DServerSW::ContactCollector cbk;
			cbk.max = max_results;
			cbk.amount = 0;
			cbk.ptr = sr;
			bool collided = false;
			// Culled anew on each attempt, since the last push moved the rectangle and may have
			// brought other bodies within reach.
			int amount = _cull_aabb_for_body(p_body, body_aabb);
			for (int j = 0; j < p_body->get_shape_count(); j++) {
				if (p_body->is_shape_set_as_trigger(j))
					continue;
				Matrix32 body_shape_xform = body_transform * p_body->get_shape_transform(j);
				Shape2DSW *body_shape = p_body->get_shape(j);
				for (int i = 0; i < amount; i++) {
					const CollisionObject2DSW *col_obj = intersection_query_results[i];
					int shape_idx = intersection_query_subindex_results[i];
					_space2d_one_way(const_cast<CollisionObject2DSW *>(col_obj), cbk.valid_dir, cbk.valid_depth);
					if (CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), Physics2DServerSW::_shape_col_cbk, &cbk, nullptr, p_margin))
						collided = cbk.amount > 0;
				}
			}
			if (!collided)
				break;
			// The pushes of all contacts are summed, so each gives only part of its depth; two
			// equal contacts on one side already make 0.8 of it. A single contact of depth 10
			// shrinks to 6, 3.6, 2.16 and about 1.3 over the four attempts, so some overlap can
			// remain.
			Vector2 recover_motion;
			for (int i = 0; i < cbk.amount; i++)
				recover_motion += (sr[i * 2 + 1] - sr[i * 2 + 0]) * 0.4f;
			// Opposite pushes can cancel out, as in a tight gap. The body would not move, and a
			// further attempt would only find the same contacts.
			if (recover_motion == Vector2())
				break;
			// The transform and the rectangle must move together, or the later culls would search
			// around the old place.
			body_transform.cols[2] += recover_motion;
			body_aabb.pos += recover_motion;
			recover_attempts--;
		} while (recover_attempts);
	}

	float safe = 1.0f;
	float unsafe = 1.0f;
	int best_shape = -1;

	{
		// Cast: the fraction of the motion each shape can make.
		Rect2 motion_aabb = body_aabb;
		// The rectangle covers both ends of the motion and the space between, so bodies passed on
		// the way are candidates as well.
		motion_aabb.pos += p_motion;
		motion_aabb = motion_aabb.merge(body_aabb);
		int amount = _cull_aabb_for_body(p_body, motion_aabb);
		for (int j = 0; j < p_body->get_shape_count() && amount > 0; j++) {
			if (p_body->is_shape_set_as_trigger(j))
				continue;
			Matrix32 body_shape_xform = body_transform * p_body->get_shape_transform(j);
			Shape2DSW *body_shape = p_body->get_shape(j);
			bool stuck = false;
			float best_safe = 1;
			float best_unsafe = 1;
			for (int i = 0; i < amount; i++) {
				CollisionObject2DSW *col_obj = intersection_query_results[i];
				int shape_idx = intersection_query_subindex_results[i];
				Matrix32 col_obj_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
				Shape2DSW *col_shape = col_obj->get_shape(shape_idx);
				// The cast uses a margin of 0, unlike the recovery before it and the contact
				// search after it. A body that is merely within the margin at the start therefore
				// does not make the shape stuck.
				if (!CollisionSolver2DSW::solve(body_shape, body_shape_xform, p_motion, col_shape, col_obj_xform, Vector2(), nullptr, nullptr, nullptr, 0))
					continue;
				if (CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), col_shape, col_obj_xform, Vector2(), nullptr, nullptr, nullptr, 0)) {
					if (_space2d_has_one_way(col_obj))
						continue;
					stuck = true;
					break;
				}
				real_t low = 0;
				real_t hi = 1;
				Vector2 mnormal = p_motion.normalized();
				for (int k = 0; k < 8; k++) {
					real_t ofs = (low + hi) * 0.5f;
					Vector2 sep = mnormal;
					if (CollisionSolver2DSW::solve(body_shape, body_shape_xform, p_motion * ofs, col_shape, col_obj_xform, Vector2(), nullptr, nullptr, &sep, 0))
						hi = ofs;
					else
						low = ofs;
				}
				if (_space2d_has_one_way(col_obj) && !_space2d_lands_on_one_way(body_shape, body_shape_xform, p_motion, low, 0, col_obj, col_shape, col_obj_xform)) {
					Vector2 cd[2];
					Physics2DServerSW::ContactCollector cbk;
					cbk.max = 1;
					cbk.amount = 0;
					cbk.ptr = cd;
					_space2d_one_way(col_obj, cbk.valid_dir, cbk.valid_depth);
					Vector2 sep = mnormal;
					bool collided = CollisionSolver2DSW::solve(body_shape, body_shape_xform, p_motion * (hi + contact_max_allowed_penetration), col_shape, col_obj_xform, Vector2(), Physics2DServerSW::_shape_col_cbk, &cbk, &sep, 0);
					if (!collided || cbk.amount == 0)
						continue;
				}
				if (low < best_safe) {
					best_safe = low;
					best_unsafe = hi;
				}
			}
			// One stuck shape holds the whole body. With both fractions at 0 the contact search
			// below runs at the recovered position, and no later shape could lower the result.
			if (stuck) {
				safe = 0;
				unsafe = 0;
				best_shape = j;
				break;
			}
			// The exact comparison is sound: eight halvings leave a blocked shape with at most
			// 255/256, so 1 can only be the untouched starting value.
			if (best_safe == 1.0f)
				continue;
			if (best_safe < safe) {
				safe = best_safe;
				unsafe = best_unsafe;
				best_shape = j;
			}
		}
	}

	bool collided = false;
	if (safe < 1) {
		// Rest: the deepest contact at the first blocked position.
		Matrix32 ugt = body_transform;
		// The unsafe fraction is used because at the safe one the shape touches nothing, and there
		// might be no contact to report. Only the shape that stopped first is tested.
		ugt.cols[2] += p_motion * unsafe;
		_RestCallbackData2D rcd;
		Matrix32 body_shape_xform = ugt * p_body->get_shape_transform(best_shape);
		Shape2DSW *body_shape = p_body->get_shape(best_shape);
		body_aabb.pos += p_motion * unsafe;
		int amount = _cull_aabb_for_body(p_body, body_aabb);
		for (int i = 0; i < amount; i++) {
			CollisionObject2DSW *col_obj = intersection_query_results[i];
			int shape_idx = intersection_query_subindex_results[i];
			_space2d_one_way(col_obj, rcd.valid_dir, rcd.valid_depth);
			rcd.object = col_obj;
			rcd.shape = shape_idx;
			CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), _rest_cbk_result, &rcd, nullptr, p_margin);
		}
		if (rcd.best_len != 0) {
			if (r_result) {
				r_result->collider_rid = rcd.best_object->get_self();
				r_result->collider_id = rcd.best_object->get_instance_id();
				r_result->collider_shape = rcd.best_shape;
				r_result->collision_normal = rcd.best_normal;
				r_result->collision_point = rcd.best_contact;
				r_result->collider_metadata = rcd.best_object->get_shape_metadata(rcd.best_shape);
				// The cast needs no check of the type, as _cull_aabb_for_body has already removed
				// the areas.
				r_result->collider_velocity = static_cast<const Body2DSW *>(rcd.best_object)->get_velocity_at(rcd.best_contact);
				// The remainder covers only the requested motion, while the recovery push is added
				// to the motion made. With a motion of (10, 0), safe = 0.25 and a push of (0, -1),
				// the motion is (2.5, -1) and the remainder (7.5, 0).
				r_result->motion = safe * p_motion;
				r_result->motion_remainder = p_motion - safe * p_motion;
				r_result->motion += (body_transform.get_origin() - p_body->get_transform().get_origin());
			}
			collided = true;
		}
	}
	// Reached when nothing blocked the cast, and also when it was blocked but the search met no
	// acceptable contact. Either way the full motion and the recovery push are reported.
	if (!collided && r_result) {
		r_result->motion = p_motion + (body_transform.get_origin() - p_body->get_transform().get_origin());
		r_result->motion_remainder = Vector2();
	}
	return collided;
}

static constexpr size_t SPACE2D_PAIR_ALIGN = alignof(BodyPair2DSW) > 16 ? alignof(BodyPair2DSW) : 16;
// Rounds the size up to a multiple of the alignment, so that slots laid end to end all stay
// aligned. A pair of 200 bytes at alignment 16 would take 13 * 16 = 208.
static constexpr size_t SPACE2D_PAIR_SIZE = (sizeof(BodyPair2DSW) + SPACE2D_PAIR_ALIGN - 1) / SPACE2D_PAIR_ALIGN * SPACE2D_PAIR_ALIGN;
struct Space2DBodyPairPolicy : SlotPolicy {
	static constexpr size_t SLOT_SIZE = SPACE2D_PAIR_SIZE;
	static constexpr size_t SLOT_ALIGN = SPACE2D_PAIR_ALIGN;
	static constexpr size_t FIRST_SLOTS = 64;
	// Bounds the slots by memory and not by a fixed number: 64 MiB divided by the slot size, which
	// for slots of 208 bytes would be 322638 pairs.
	static constexpr size_t MOST_SLOTS = (size_t(64) << 20) / SPACE2D_PAIR_SIZE;
	static constexpr const char *NAME = "Space2DBodyPairs";
};
struct Space2DSW::BodyPairSlots : SlotAllocator<Space2DBodyPairPolicy> {
	// Room for p_slots pairs in all, p_live of them held now: the slots
	// still missing are taken (growing the blocks now, not while pairs
	// come) and given back last first, so that they come out again in the
	// order they were taken.
	void reserve(int p_slots, int p_live) {
		std::vector<void *> taken;
		// The clamp matters when more pairs are live than slots are asked for: a negative
		// difference turned into size_t would become an enormous request.
		taken.reserve(size_t(MAX(p_slots - p_live, 0)));
		for (int i = p_live; i < p_slots; i++) {
			void *slot = take();
			if (!slot)
				break; // the heap refuses: the slots grow as the pairs come
			taken.push_back(slot);
		}
		for (size_t i = taken.size(); i-- > 0;)
			give(taken[i]);
	}
};

// Called by the broad phase when two shapes start to overlap. The pointer it returns comes back as
// p_data in _broadphase_unpair, which has to free it in the way that matches how it was made here.
void *Space2DSW::_broadphase_pair(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B, int p_subindex_B, void *p_self) {
	CollisionObject2DSW::Type type_A = A->get_type();
	CollisionObject2DSW::Type type_B = B->get_type();
	// Sorts the two so that an area, if there is one, is in A. The shape indices must be swapped
	// along with the objects. After this, an A that is not an area means two bodies.
	if (type_A > type_B) {
		SWAP(A, B);
		SWAP(p_subindex_A, p_subindex_B);
		SWAP(type_A, type_B);
	}
	Space2DSW *self = static_cast<Space2DSW *>(p_self);
	// Counts pairs of every kind, and does so before a slot is asked for. A pair that gets none is
	// still counted, which matches the unpair side, where the count drops before the null check.
	self->collision_pairs++;
	self->pair_high_water = MAX(self->pair_high_water, self->collision_pairs);
	if (type_A == CollisionObject2DSW::TYPE_AREA) {
		Area2DSW *area = static_cast<Area2DSW *>(A);
		if (type_B == CollisionObject2DSW::TYPE_AREA) {
			Area2DSW *area_b = static_cast<Area2DSW *>(B);
			return memnew(Area2Pair2DSW(area_b, p_subindex_B, area, p_subindex_A));
		}
		Body2DSW *body = static_cast<Body2DSW *>(B);
		return memnew(AreaPair2DSW(body, p_subindex_B, area, p_subindex_A));
	}
	void *slot = self->body_pair_slots->take();
	if (!slot)
		return nullptr; // out of memory: a pair without an object, which its unpair skips
	// Counts the slots in use, not the pairs reported, because _reserve_pairs passes it on as the
	// number already held.
	self->body_pairs++;
	return memnew_placement(slot, BodyPair2DSW(static_cast<Body2DSW *>(A), p_subindex_A, static_cast<Body2DSW *>(B), p_subindex_B));
}

void Space2DSW::_broadphase_unpair(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B, int p_subindex_B, void *p_data, void *p_self) {
	Space2DSW *self = static_cast<Space2DSW *>(p_self);
	self->collision_pairs--;
	Constraint2DSW *c = static_cast<Constraint2DSW *>(p_data);
	// The arguments are not sorted here, so either of them may be the area. Such pairs came from
	// memnew; body pairs did not and must not reach memdelete.
	if (A->get_type() == CollisionObject2DSW::TYPE_AREA || B->get_type() == CollisionObject2DSW::TYPE_AREA) {
		memdelete(c);
		return;
	}
	if (!c)
		return; // made when the blocks could not grow
	BodyPair2DSW *bp = static_cast<BodyPair2DSW *>(c);
	// The destructor has to run before the slot is given back, since from then on the slot may be
	// handed to another pair.
	bp->~BodyPair2DSW();
	self->body_pair_slots->give(bp);
	self->body_pairs--;
}

void Space2DSW::add_object(CollisionObject2DSW *p_object) {
	// The macro's condition is the failure: an object that is already in the set is refused, and
	// remove_object likewise refuses one that is not.
	CHECK_COND(objects.has(p_object));
	objects.insert(p_object);
}

void Space2DSW::remove_object(CollisionObject2DSW *p_object) {
	CHECK_COND(!objects.has(p_object));
	objects.erase(p_object);
}

void Space2DSW::_reserve_pairs() {
	const int most = pair_high_water;
	// The guess from the number of objects is capped at eight times the most pairs seen so far, so
	// many objects that hardly touch do not claim much memory. Before the first pair the cap is 0.
	int want = MIN(PAIRS_PER_BODY * objects.size(), most * 8);
	// With room for 64, a peak of 60 is over 64 - 8 = 56, so at least 96 are wanted. Growing at
	// this point leaves spare slots before the room runs out.
	if (most > pair_room - pair_room / 8)
		want = MAX(want, pair_room + pair_room / 2); // seven eighths full
	if (want <= pair_room)
		return;
	// Grows by at least half and to no less than 64, so that a slowly rising peak does not cause a
	// small reservation on every call.
	pair_room = MAX(MAX(want, pair_room + pair_room / 2), 64);
	body_pair_slots->reserve(pair_room, body_pairs);
}

void Space2DSW::setup() {
	contact_debug_count = 0;
	_reserve_pairs();
	// Each body is unlinked after its update, and the loop ends only because the front of the list
	// keeps changing.
	while (inertia_update_list.first()) {
		inertia_update_list.first()->self()->update_inertias();
		inertia_update_list.remove(inertia_update_list.first());
	}
}

void Space2DSW::update() {
	broadphase->update();
}

void Space2DSW::call_queries() {
	while (state_query_list.first()) {
		Body2DSW *b = state_query_list.first()->self();
		// The body is unlinked before its callback runs, so the callback meets a list that no
		// longer holds it. The front is read afresh each time round, and whatever is queued
		// meanwhile is handled in the same pass. Areas follow once the bodies are done.
		state_query_list.remove(state_query_list.first());
		b->call_queries();
	}
	while (monitor_query_list.first()) {
		Area2DSW *a = monitor_query_list.first()->self();
		monitor_query_list.remove(monitor_query_list.first());
		a->call_queries();
	}
}

void Space2DSW::set_param(Physics2DServer::SpaceParameter p_param, float p_value) {
	// Every body and contact of the space reads these.
	CHECK_COND(!std::isfinite(p_value));
	switch (p_param) {
		case Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			contact_recycle_radius = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			contact_max_separation = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION:
			contact_max_allowed_penetration = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
			body_linear_velocity_sleep_treshold = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
			body_angular_velocity_sleep_treshold = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			body_time_to_sleep = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			constraint_bias = p_value;
			break;
		// A parameter not listed is ignored without an error, and get_param answers 0 for it.
		default: {
		}
	}
}

float Space2DSW::get_param(Physics2DServer::SpaceParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			return contact_recycle_radius;
		case Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			return contact_max_separation;
		case Physics2DServer::SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION:
			return contact_max_allowed_penetration;
		case Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
			return body_linear_velocity_sleep_treshold;
		case Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
			return body_angular_velocity_sleep_treshold;
		case Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			return body_time_to_sleep;
		case Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			return constraint_bias;
		default: {
		}
	}
	return 0;
}

void Space2DSW::set_debug_contacts(int p_amount) {
	CHECK_COND(p_amount < 0);
	if (p_amount > MAX_DEBUG_CONTACTS) {
		PRINT_ERROR("Too many debug contacts; keeping 65536.");
		p_amount = MAX_DEBUG_CONTACTS;
	}
	contact_debug.resize(p_amount);
	// The count must not exceed the array. With 100 contacts recorded, shrinking the array to 40
	// cuts the count to 40.
	contact_debug_count = MIN(contact_debug_count, p_amount);
}

bool Space2DSW::check_invariants() const {
	// The broad phase may come from create_func and be of another type. The cast then gives null
	// and only the checks on the objects run.
	BroadPhase2DHashGrid *grid = dynamic_cast<BroadPhase2DHashGrid *>(broadphase);
	if (grid && !grid->check_invariants())
		return false;
	if (grid && grid->get_pair_count() < 0)
		return false;
	for (const ObjectSet::Element *E = objects.front(); E; E = E->next()) {
		const CollisionObject2DSW *o = E->get();
		if (o->get_space() != this) {
			PRINT_ERROR("space: object does not know its space");
			return false;
		}
		if (o->get_type() != CollisionObject2DSW::TYPE_BODY)
			continue;
		Body2DSW *b = const_cast<Body2DSW *>(static_cast<const Body2DSW *>(o));
		bool in_active = b->get_active_link().in_list();
		// The active list must hold exactly the bodies that are active and not static, so a body
		// missing from it fails just as one wrongly left in it does.
		bool should = b->is_active() && b->get_mode() != Physics2DServer::BODY_MODE_STATIC;
		if (in_active != should) {
			PRINT_ERROR("space: active list out of step with a body's flag");
			return false;
		}
		const Body2DConstraintList &list = b->get_constraint_map();
		for (int i = 0; i < list.size(); i++) {
			const Constraint2DSW *c = list[i].constraint;
			// Serials must rise strictly, which rules out the same constraint appearing twice as
			// well as a wrong order.
			if (i > 0 && !(list[i - 1].serial < list[i].serial)) {
				PRINT_ERROR("space: a body's constraints out of creation order");
				return false;
			}
			// The index is checked against the body count before it is used to read the body
			// array. A constraint that reports no bodies is tested for its serial only.
			if (list[i].serial != c->get_serial() || (c->get_body_count() && (list[i].index >= c->get_body_count() || c->get_body_ptr()[list[i].index] != b))) {
				PRINT_ERROR("space: constraint does not name its body at the mapped index");
				return false;
			}
		}
	}
	return true;
}

Space2DSW::Space2DSW() {
	// The slots are made before the callbacks are registered, because _broadphase_pair takes from
	// them as soon as two bodies meet.
	body_pair_slots = memnew(BodyPairSlots);
	broadphase = BroadPhase2DSW::create_func ? BroadPhase2DSW::create_func() : BroadPhase2DHashGrid::_create();
	broadphase->set_pair_callback(_broadphase_pair, this);
	broadphase->set_unpair_callback(_broadphase_unpair, this);
	direct_access = memnew(Physics2DDirectSpaceStateSW);
	direct_access->space = this;
}

Space2DSW::~Space2DSW() {
	// The broad phase goes first and the slots last, so that any unpair call made while it is torn
	// down still finds the allocator it gives its slot back to.
	memdelete(broadphase);
	memdelete(direct_access);
	memdelete(body_pair_slots);
}
