#pragma once

// The interface between a 2D space and its broad phase. Elements are
// registered per (collision object, shape index) under ids counted from 1;
// the broad phase reports through two callbacks when the bounding
// rectangles of two elements of different objects start and stop
// overlapping, and answers rectangle and segment culls into the caller's
// arrays. Its one implementation is the hash grid.

#include "core/math/math_2d.h"

class CollisionObject2DSW;

class BroadPhase2DSW {
public:
	typedef BroadPhase2DSW *(*CreateFunction)();
	// Set by the server's constructor; every new space takes its broad phase from it.
	static CreateFunction create_func;

	typedef uint32_t ID;

	// Returns the pair's user data, kept with the pair and handed to the unpair callback.
	typedef void *(*PairCallback)(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B, int p_subindex_B, void *p_userdata);
	typedef void (*UnpairCallback)(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B, int p_subindex_B, void *p_data, void *p_userdata);

	virtual ID create(CollisionObject2DSW *p_object, int p_subindex = 0) = 0;
	virtual void move(ID p_id, const Rect2 &p_aabb) = 0;
	virtual void set_static(ID p_id, bool p_static) = 0;
	virtual void remove(ID p_id) = 0;

	virtual CollisionObject2DSW *get_object(ID p_id) const = 0;
	virtual bool is_static(ID p_id) const = 0;
	virtual int get_subindex(ID p_id) const = 0;

	virtual int cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices = nullptr) = 0;
	virtual int cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices = nullptr) = 0;
	// A length worth cutting long segment culls into, so that a caller after
	// the first hit along the segment can stop at the first piece that has
	// one; 0 when cutting gains nothing.
	virtual real_t get_segment_piece_length() const { return 0; }
	// A hint that p_id is about to be moved: its record (p_lists false), or
	// the lists its record names (true, a little later), may be fetched from
	// memory ahead of the move. It changes nothing.
	virtual void prefetch(ID p_id, bool p_lists) const {}

	virtual void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) = 0;
	virtual void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) = 0;

	virtual void update() = 0;

	virtual ~BroadPhase2DSW() {}
};
