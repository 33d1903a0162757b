#pragma once

// The interface between a 3D space and its broad phase. Elements are
// registered per (collision object, shape index) under ids counted from 1
// and never reused; the broad phase reports through two callbacks when the
// boxes of two elements of different objects start and stop overlapping
// (touching faces do not overlap), and answers box and segment culls into
// the caller's arrays. The spaces use the loose grid
// (broad_phase_loose_grid.h); the octree one (broad_phase_octree.h) gives the
// same pairs and is what the grid is tested against.

#include "core/math/aabb.h"

class CollisionObjectSW;

class BroadPhaseSW {
public:
	typedef BroadPhaseSW *(*CreateFunction)();
	// Set by the server's constructor; every new space takes its broad phase from it.
	static CreateFunction create_func;

	typedef uint32_t ID;

	// Returns the pair's user data, kept with the pair and handed to the unpair callback.
	typedef void *(*PairCallback)(CollisionObjectSW *A, int p_subindex_A, CollisionObjectSW *B, int p_subindex_B, void *p_userdata);
	typedef void (*UnpairCallback)(CollisionObjectSW *A, int p_subindex_A, CollisionObjectSW *B, int p_subindex_B, void *p_data, void *p_userdata);

	virtual ID create(CollisionObjectSW *p_object, int p_subindex = 0) = 0;
	virtual void move(ID p_id, const AABB &p_aabb) = 0;
	virtual void set_static(ID p_id, bool p_static) = 0;
	virtual void remove(ID p_id) = 0;

	virtual CollisionObjectSW *get_object(ID p_id) const = 0;
	virtual bool is_static(ID p_id) const = 0;
	virtual int get_subindex(ID p_id) const = 0;

	virtual int cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices = nullptr) = 0;
	virtual int cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices = nullptr) = 0;

	virtual void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) = 0;
	virtual void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) = 0;

	virtual void update() = 0;

	virtual ~BroadPhaseSW() {}
};
