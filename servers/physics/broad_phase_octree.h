#pragma once

// The 3D broad phase over the engine's pairing octree. Each element carries
// its object's type as its type bit (areas 1, bodies 2). A static element
// is not pairable and masks nothing; a non-static one is pairable with a
// mask over every type. So static elements pair with every non-static one,
// two static ones never pair, and two elements of one object never pair.
// The octree refuses non-finite and out-of-range boxes at the door.

#include "core/map.h"
#include "core/math/octree.h"
#include "servers/physics/broad_phase_sw.h"

class BroadPhaseOctree : public BroadPhaseSW {
	Octree<CollisionObjectSW, true> octree;
	Map<ID, int> subindices; // the octree keeps them but does not hand them out by id

	PairCallback pair_callback = nullptr;
	void *pair_userdata = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *unpair_userdata = nullptr;

	static void *_pair_callback(void *p_self, OctreeElementID, CollisionObjectSW *p_object_A, int p_subindex_A, OctreeElementID, CollisionObjectSW *p_object_B, int p_subindex_B);
	static void _unpair_callback(void *p_self, OctreeElementID, CollisionObjectSW *p_object_A, int p_subindex_A, OctreeElementID, CollisionObjectSW *p_object_B, int p_subindex_B, void *p_pair);

public:
	ID create(CollisionObjectSW *p_object, int p_subindex = 0) override;
	void move(ID p_id, const AABB &p_aabb) override;
	void set_static(ID p_id, bool p_static) override;
	void remove(ID p_id) override;

	CollisionObjectSW *get_object(ID p_id) const override;
	bool is_static(ID p_id) const override;
	int get_subindex(ID p_id) const override;

	int cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices = nullptr) override;
	int cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices = nullptr) override;

	void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) override;
	void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) override;

	void update() override {}

	// The octree's structural walk and its live pair count (tests, fuzzing).
	bool check_consistency() const { return octree.check_consistency(); }
	int get_pair_count() const { return octree.get_pair_count(); }

	static BroadPhaseSW *_create();
	BroadPhaseOctree();
};
