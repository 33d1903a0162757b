#pragma once

// One 3D world: its broad phase, its direct space state, the set of
// objects that live in it, the intrusive work lists the step walks, the
// eight tunables, the counters the server sums for its process info and the
// debug contact points.
//
// Every overlap the broad phase reports becomes a pair object (two bodies:
// a contact pair; a body and an area: an area pair; two areas: an
// area-area pair), owned by the broad phase's pair record and deleted by
// the unpair callback. The space owns none of the objects.
//
// The locked flag marks the step: while it is set the server refuses the
// direct state and every query refuses.

#include "core/set.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/broad_phase_sw.h"
#include "servers/physics/collision_object_sw.h"

#include <atomic>

class SpaceSW;
class PhysicsServerSW;

class PhysicsDirectSpaceStateSW : public PhysicsDirectSpaceState {
	OV_CLASS(PhysicsDirectSpaceStateSW, PhysicsDirectSpaceState);

public:
	SpaceSW *space = nullptr;

	bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override;
	int intersect_shape(const RID &p_shape, const Transform &p_xform, float p_margin, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override;
	bool cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion, float p_margin, float &r_closest_safe, float &r_closest_unsafe, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask, ShapeRestInfo *r_rest_info = nullptr) override;
	bool collide_shape(RID p_shape, const Transform &p_shape_xform, float p_margin, Vector3 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override;
	bool rest_info(RID p_shape, const Transform &p_shape_xform, float p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override;

	PhysicsDirectSpaceStateSW() {}
};

// A shape swept along a motion (in the shape's own frame), for motion
// casts: the collision solver sees one convex shape whose support moves
// to the end of the sweep in the directions that face along the motion.
// It lives on the caller's stack and has no owners.
class MotionShapeSW final : public ShapeSW {
public:
	const ShapeSW *shape = nullptr;
	Vector3 motion;

	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &, int, Vector3 *, int &r_amount) const override { r_amount = 0; }
	bool intersect_segment(const Vector3 &, const Vector3 &, Vector3 &, Vector3 &) const override { return false; }
	Vector3 get_moment_of_inertia(float) const override { return Vector3(); }
	void set_data(const Variant &) override {}
	Variant get_data() const override { return Variant(); }

	MotionShapeSW() : ShapeSW(PhysicsServer::SHAPE_CONVEX_POLYGON) { configure(AABB()); }
};

class SpaceSW {
public:
	enum {
		INTERSECTION_QUERY_MAX = 2048
	};

	typedef Set<CollisionObjectSW *, CollisionObjectSWCmp> ObjectSet;

private:
	PhysicsDirectSpaceStateSW *direct_access;
	RID self;

	BroadPhaseSW *broadphase;
	SelfList<BodySW>::List active_list;
	SelfList<BodySW>::List inertia_update_list;
	SelfList<BodySW>::List state_query_list;
	SelfList<AreaSW>::List monitor_query_list;
	SelfList<AreaSW>::List area_moved_list;

	// The pair objects live in a slot pool the space keeps for its whole
	// life, one slot size for the three kinds, each block as big as those
	// before it together; an ended pair's slot goes to its free list, so
	// contacts that come and go in a busy scene allocate nothing once the
	// blocks cover the most pairs seen at once. The pool's policy needs the
	// pairs' sizes, which only space_sw.cpp knows.
	struct PairSlots;
	PairSlots *pair_slots = nullptr;

	static void *_broadphase_pair(CollisionObjectSW *A, int p_subindex_A, CollisionObjectSW *B, int p_subindex_B, void *p_self);
	static void _broadphase_unpair(CollisionObjectSW *A, int p_subindex_A, CollisionObjectSW *B, int p_subindex_B, void *p_data, void *p_self);

	ObjectSet objects;

	AreaSW *area = nullptr;
	RID static_global_body;
	PhysicsServerSW *server = nullptr; // whose shape table the queries read

	float contact_recycle_radius = 0.01f;
	float contact_max_separation = 0.05f;
	float contact_max_allowed_penetration = 0.01f;
	float constraint_bias = 0.01f;

	CollisionObjectSW *intersection_query_results[INTERSECTION_QUERY_MAX];
	int intersection_query_subindex_results[INTERSECTION_QUERY_MAX];

	float body_linear_velocity_sleep_threshold;
	float body_angular_velocity_sleep_threshold;
	float body_time_to_sleep = 0.5f;
	float reserved = 10;

	// Atomic: a direct state a script kept reads it from the main thread
	// while the physics thread of thread model 2 steps (and is refused
	// there by the sync window).
	std::atomic<bool> locked{ false };

	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;

	Vector<Vector3> contact_debug;
	int contact_debug_count = 0;

	friend class PhysicsDirectSpaceStateSW;

public:
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	void set_server(PhysicsServerSW *p_server) { server = p_server; }
	PhysicsServerSW *get_server() const { return server; }
	void set_default_area(AreaSW *p_area) { area = p_area; }
	AreaSW *get_default_area() const { return area; }
	void set_static_global_body(const RID &p_body) { static_global_body = p_body; }
	RID get_static_global_body() const { return static_global_body; }

	const SelfList<BodySW>::List &get_active_body_list() const { return active_list; }
	void body_add_to_active_list(SelfList<BodySW> *p_body) { active_list.add(p_body); }
	void body_remove_from_active_list(SelfList<BodySW> *p_body) { active_list.remove(p_body); }
	void body_add_to_inertia_update_list(SelfList<BodySW> *p_body) { inertia_update_list.add(p_body); }
	void body_remove_from_inertia_update_list(SelfList<BodySW> *p_body) { inertia_update_list.remove(p_body); }
	void body_add_to_state_query_list(SelfList<BodySW> *p_body) { state_query_list.add(p_body); }
	void body_remove_from_state_query_list(SelfList<BodySW> *p_body) { state_query_list.remove(p_body); }
	void area_add_to_monitor_query_list(SelfList<AreaSW> *p_area) { monitor_query_list.add(p_area); }
	void area_remove_from_monitor_query_list(SelfList<AreaSW> *p_area) { monitor_query_list.remove(p_area); }
	void area_add_to_moved_list(SelfList<AreaSW> *p_area) { area_moved_list.add(p_area); }
	void area_remove_from_moved_list(SelfList<AreaSW> *p_area) { area_moved_list.remove(p_area); }
	const SelfList<AreaSW>::List &get_moved_area_list() const { return area_moved_list; }

	BroadPhaseSW *get_broadphase() { return broadphase; }

	void add_object(CollisionObjectSW *p_object);
	void remove_object(CollisionObjectSW *p_object);
	const ObjectSet &get_objects() const { return objects; }

	_FORCE_INLINE_ float get_contact_recycle_radius() const { return contact_recycle_radius; }
	_FORCE_INLINE_ float get_contact_max_separation() const { return contact_max_separation; }
	_FORCE_INLINE_ float get_contact_max_allowed_penetration() const { return contact_max_allowed_penetration; }
	_FORCE_INLINE_ float get_constraint_bias() const { return constraint_bias; }
	_FORCE_INLINE_ float get_body_linear_velocity_sleep_treshold() const { return body_linear_velocity_sleep_threshold; }
	_FORCE_INLINE_ float get_body_angular_velocity_sleep_treshold() const { return body_angular_velocity_sleep_threshold; }
	_FORCE_INLINE_ float get_body_time_to_sleep() const { return body_time_to_sleep; }

	void update();
	void setup();
	// Runs the bodies' force-integration callbacks, then the areas' monitor
	// reports. Each element is unlinked before it is called, so a callback
	// that changes the lists never leaves the walk on a stale element.
	void call_queries();

	bool is_locked() const { return locked.load(std::memory_order_relaxed); }
	void lock() { locked.store(true, std::memory_order_relaxed); }
	void unlock() { locked.store(false, std::memory_order_relaxed); }

	void set_param(PhysicsServer::SpaceParameter p_param, float p_value);
	float get_param(PhysicsServer::SpaceParameter p_param) const;

	void set_island_count(int p_island_count) { island_count = p_island_count; }
	int get_island_count() const { return island_count; }
	void set_active_objects(int p_active_objects) { active_objects = p_active_objects; }
	int get_active_objects() const { return active_objects; }
	int get_collision_pairs() const { return collision_pairs; }

	PhysicsDirectSpaceStateSW *get_direct_state() { return direct_access; }

	// The most debug contact points a space keeps: a script's 2^30 would be
	// an allocation of gigabytes.
	static constexpr int MAX_DEBUG_CONTACTS = 1 << 16;
	void set_debug_contacts(int p_amount);
	_FORCE_INLINE_ bool is_debugging_contacts() const { return !contact_debug.empty(); }
	_FORCE_INLINE_ void add_debug_contact(const Vector3 &p_contact) {
		if (contact_debug_count < contact_debug.size())
			contact_debug[contact_debug_count++] = p_contact;
	}
	_FORCE_INLINE_ Vector<Vector3> get_debug_contacts() const { return contact_debug; }
	_FORCE_INLINE_ int get_debug_contact_count() const { return contact_debug_count; }

	// Consistency walk for tests and the fuzz target: the broad phase's own
	// invariants and pair count, the active list against the bodies' flags,
	// every body's constraints naming it at the index its map gives.
	bool check_invariants() const;

	SpaceSW();
	~SpaceSW();
};
