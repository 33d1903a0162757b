/*
 * Adapts the octree to the broad phase interface: calls are forwarded by element id, and the
 * octree's pair events come back through two static functions that recover the object from the
 * pointer registered in the constructor. The subindex of each live id is also kept in a map here,
 * so creation and removal must update both. Elements start static, and set_static makes them
 * pairable.
 */
#include "servers/physics/broad_phase_octree.h"

#include "servers/physics/collision_object_sw.h"

// Null until a factory such as _create is assigned, which must happen before anything calls
// through it.
BroadPhaseSW::CreateFunction BroadPhaseSW::create_func = nullptr;

void *BroadPhaseOctree::_pair_callback(void *p_self, OctreeElementID, CollisionObjectSW *p_object_A, int p_subindex_A, OctreeElementID, CollisionObjectSW *p_object_B, int p_subindex_B) {
	BroadPhaseOctree *self = static_cast<BroadPhaseOctree *>(p_self);
	// With no callback set, the pair carries null as its data.
	if (!self->pair_callback)
		return nullptr;
	return self->pair_callback(p_object_A, p_subindex_A, p_object_B, p_subindex_B, self->pair_userdata);
}

void BroadPhaseOctree::_unpair_callback(void *p_self, OctreeElementID, CollisionObjectSW *p_object_A, int p_subindex_A, OctreeElementID, CollisionObjectSW *p_object_B, int p_subindex_B, void *p_pair) {
	BroadPhaseOctree *self = static_cast<BroadPhaseOctree *>(p_self);
	if (!self->unpair_callback)
		return;
	self->unpair_callback(p_object_A, p_subindex_A, p_object_B, p_subindex_B, p_pair, self->unpair_userdata);
}

BroadPhaseSW::ID BroadPhaseOctree::create(CollisionObjectSW *p_object, int p_subindex) {
	// Starts with an empty box, not pairable and with a zero pair mask, so is_static is true until
	// set_static(id, false).
	ID id = octree.create(p_object, AABB(), p_subindex, false, 1 << p_object->get_type(), 0);
	if (id)
		subindices[id] = p_subindex;
	return id;
}

void BroadPhaseOctree::move(ID p_id, const AABB &p_aabb) {
	octree.move(p_id, p_aabb);
}

void BroadPhaseOctree::set_static(ID p_id, bool p_static) {
	CollisionObjectSW *it = octree.get(p_id);
	CHECK_COND(!it);
	// The type stays a single bit (type 2 gives 4). A static element gets an empty mask, a moving
	// one the low 20 bits, so a type of 20 or above would fall outside it.
	octree.set_pairable(p_id, !p_static, 1 << it->get_type(), p_static ? 0 : 0xFFFFF);
}

void BroadPhaseOctree::remove(ID p_id) {
	// The octree drops the element's pair records (and reports the
	// overlapping ones) before it lets the element go.
	octree.erase(p_id);
	// Erased last, so get_subindex still answers for this id during the unpair callbacks.
	subindices.erase(p_id);
}

CollisionObjectSW *BroadPhaseOctree::get_object(ID p_id) const {
	CollisionObjectSW *it = octree.get(p_id);
	CHECK_COND_V(!it, __null);
	return it;
}

bool BroadPhaseOctree::is_static(ID p_id) const {
	// An unknown id reads as static.
	CHECK_COND_V(!octree.has_element(p_id), true);
	return !octree.is_pairable(p_id);
}

int BroadPhaseOctree::get_subindex(ID p_id) const {
	const Map<ID, int>::Element *E = subindices.find(p_id);
	CHECK_COND_V(!E, -1);
	return E->get();
}

int BroadPhaseOctree::cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices) {
	if (!octree.has_root() || p_max_results <= 0)
		return 0;
	// The full mask lets every type bit through, static elements included.
	return octree.cull_segment(p_from, p_to, p_results, p_max_results, p_result_indices, 0xFFFFFFFF);
}

int BroadPhaseOctree::cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices) {
	if (!octree.has_root() || p_max_results <= 0)
		return 0;
	return octree.cull_aabb(p_aabb, p_results, p_max_results, p_result_indices, 0xFFFFFFFF);
}

void BroadPhaseOctree::set_pair_callback(PairCallback p_pair_callback, void *p_userdata) {
	// Only stored: pairs already made are not reported again to a new callback.
	pair_callback = p_pair_callback;
	pair_userdata = p_userdata;
}

void BroadPhaseOctree::set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) {
	unpair_callback = p_unpair_callback;
	unpair_userdata = p_userdata;
}

BroadPhaseSW *BroadPhaseOctree::_create() {
	return memnew(BroadPhaseOctree);
}

BroadPhaseOctree::BroadPhaseOctree()
    : octree(1.0) {
	// The octree holds this raw pointer, so the object must stay at its address; a copy's events
	// would reach the original.
	octree.set_pair_callback(_pair_callback, this);
	octree.set_unpair_callback(_unpair_callback, this);
}
