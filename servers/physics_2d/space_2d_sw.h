#pragma once

// One 2D world: its broad phase, its direct space state, the set of
// objects that live in it, the intrusive work lists the step walks, the
// seven tunables, the counters the server sums for its process info and the
// debug contact points.
//
// Every overlap the broad phase reports becomes a pair object (two bodies:
// a contact pair; a body and an area: an area pair; two areas: an
// area-area pair), owned by the broad phase's pair record and deleted by
// the unpair callback. The space owns none of the objects.
//
// The locked flag marks the step: while it is set the server refuses the
// direct state and motion tests, and every query refuses.

#include "core/set.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"
#include "servers/physics_2d/collision_object_2d_sw.h"

#include <atomic>
#include <vector>

class Space2DSW;
class Physics2DServerSW;

class Physics2DDirectSpaceStateSW : public Physics2DDirectSpaceState {
	OV_CLASS(Physics2DDirectSpaceStateSW, Physics2DDirectSpaceState);

public:
	Space2DSW *space = nullptr;

	bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) override;
	int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) override;
	int intersect_shape(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) override;
	bool cast_motion(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, float &p_closest_safe, float &p_closest_unsafe, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) override;
	bool collide_shape(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, Vector2 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) override;
	bool rest_info(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) override;

	Physics2DDirectSpaceStateSW() {}
};

class Space2DSW {
public:
	enum {
		INTERSECTION_QUERY_MAX = 2048
	};

	typedef Set<CollisionObject2DSW *, CollisionObject2DSWCmp> ObjectSet;

private:
	Physics2DDirectSpaceStateSW *direct_access;
	RID self;

	BroadPhase2DSW *broadphase;
	SelfList<Body2DSW>::List active_list;
	uint64_t active_list_changes = 0;
	SelfList<Body2DSW>::List inertia_update_list;
	SelfList<Body2DSW>::List state_query_list;
	SelfList<Area2DSW>::List monitor_query_list;
	SelfList<Area2DSW>::List area_moved_list;

	// Body pairs live in slots the space keeps for its whole life (blocks
	// each as large as those before it together, 64 pairs at first); an
	// ended pair's slot is reused, so a pile whose contacts come and go
	// allocates nothing once the blocks cover the most pairs seen at once
	// (one allocation a pair made a growing pile allocate every step).
	struct BodyPairSlots;
	BodyPairSlots *body_pair_slots = nullptr;
	// The most pairs seen at once, and the pairs the slots and the step's
	// arrays have room for: eight times the most seen, up to PAIRS_PER_BODY
	// for each object in the space, and half as many again whenever the
	// most seen pass seven eighths of it; it grows by half again at least.
	// A pile reaches that room while its first rows land and allocates
	// nothing for its pairs while it forms further (slots that doubled as
	// the pairs came made it grow in its last rows); a sparse world keeps
	// room only for what it has seen.
	int pair_high_water = 0;
	int pair_room = 0;
	int body_pairs = 0; // slots held
	void _reserve_pairs();

	static void *_broadphase_pair(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B, int p_subindex_B, void *p_self);
	static void _broadphase_unpair(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B, int p_subindex_B, void *p_data, void *p_self);

	ObjectSet objects;

	Area2DSW *area = nullptr;
	Physics2DServerSW *server = nullptr; // whose shape table the queries read

	float contact_recycle_radius = 0.01f;
	float contact_max_separation = 0.05f;
	float contact_max_allowed_penetration = 0.01f;
	float constraint_bias = 0.01f;

	CollisionObject2DSW *intersection_query_results[INTERSECTION_QUERY_MAX];
	int intersection_query_subindex_results[INTERSECTION_QUERY_MAX];

	float body_linear_velocity_sleep_treshold = 0.01f;
	float body_angular_velocity_sleep_treshold = 0.13962634f;
	float body_time_to_sleep = 0.5f;

	// Atomic: a direct state a script kept reads it from the main thread
	// while the physics thread of thread model 2 steps (and is refused
	// there by the sync window).
	std::atomic<bool> locked{ false };

	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;

	Vector<Vector2> contact_debug;
	int contact_debug_count = 0;

	friend class Physics2DDirectSpaceStateSW;

public:
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	void set_server(Physics2DServerSW *p_server) { server = p_server; }
	Physics2DServerSW *get_server() const { return server; }
	void set_default_area(Area2DSW *p_area) { area = p_area; }
	Area2DSW *get_default_area() const { return area; }

	const SelfList<Body2DSW>::List &get_active_body_list() const { return active_list; }
	void body_add_to_active_list(SelfList<Body2DSW> *p_body) {
		active_list.add(p_body);
		active_list_changes++;
	}
	void body_remove_from_active_list(SelfList<Body2DSW> *p_body) {
		active_list.remove(p_body);
		active_list_changes++;
	}
	// How often the active list has changed: the step keeps a copy of it as
	// an array while this stays the same.
	uint64_t get_active_list_changes() const { return active_list_changes; }
	void body_add_to_inertia_update_list(SelfList<Body2DSW> *p_body) { inertia_update_list.add(p_body); }
	void body_remove_from_inertia_update_list(SelfList<Body2DSW> *p_body) { inertia_update_list.remove(p_body); }
	void body_add_to_state_query_list(SelfList<Body2DSW> *p_body) { state_query_list.add(p_body); }
	void body_remove_from_state_query_list(SelfList<Body2DSW> *p_body) { state_query_list.remove(p_body); }
	void area_add_to_monitor_query_list(SelfList<Area2DSW> *p_area) { monitor_query_list.add(p_area); }
	void area_remove_from_monitor_query_list(SelfList<Area2DSW> *p_area) { monitor_query_list.remove(p_area); }
	void area_add_to_moved_list(SelfList<Area2DSW> *p_area) { area_moved_list.add(p_area); }
	void area_remove_from_moved_list(SelfList<Area2DSW> *p_area) { area_moved_list.remove(p_area); }
	const SelfList<Area2DSW>::List &get_moved_area_list() const { return area_moved_list; }

	BroadPhase2DSW *get_broadphase() { return broadphase; }
	const BroadPhase2DSW *get_broadphase() const { return broadphase; }

	void add_object(CollisionObject2DSW *p_object);
	void remove_object(CollisionObject2DSW *p_object);
	const ObjectSet &get_objects() const { return objects; }

	_FORCE_INLINE_ float get_contact_recycle_radius() const { return contact_recycle_radius; }
	_FORCE_INLINE_ float get_contact_max_separation() const { return contact_max_separation; }
	_FORCE_INLINE_ float get_contact_max_allowed_penetration() const { return contact_max_allowed_penetration; }
	_FORCE_INLINE_ float get_constraint_bias() const { return constraint_bias; }
	_FORCE_INLINE_ float get_body_linear_velocity_sleep_treshold() const { return body_linear_velocity_sleep_treshold; }
	_FORCE_INLINE_ float get_body_angular_velocity_sleep_treshold() const { return body_angular_velocity_sleep_treshold; }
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

	void set_param(Physics2DServer::SpaceParameter p_param, float p_value);
	float get_param(Physics2DServer::SpaceParameter p_param) const;

	void set_island_count(int p_island_count) { island_count = p_island_count; }
	int get_island_count() const { return island_count; }
	void set_active_objects(int p_active_objects) { active_objects = p_active_objects; }
	int get_active_objects() const { return active_objects; }
	int get_collision_pairs() const { return collision_pairs; }
	// A box in a pile of boxes has about 3.2 to 3.7 pairs: the bodies it
	// touches and those whose bounds meet its corners.
	static constexpr int PAIRS_PER_BODY = 5;
	// How many pairs the step's arrays should have room for.
	int get_pair_room() const { return pair_room; }

	Physics2DDirectSpaceStateSW *get_direct_state() { return direct_access; }

	// The most debug contact points a space keeps: a script's 2^30 would be
	// an allocation of gigabytes.
	static constexpr int MAX_DEBUG_CONTACTS = 1 << 16;
	void set_debug_contacts(int p_amount);
	_FORCE_INLINE_ bool is_debugging_contacts() const { return !contact_debug.empty(); }
	_FORCE_INLINE_ void add_debug_contact(const Vector2 &p_contact) {
		if (contact_debug_count < contact_debug.size())
			contact_debug[contact_debug_count++] = p_contact;
	}
	_FORCE_INLINE_ Vector<Vector2> get_debug_contacts() const { return contact_debug; }
	_FORCE_INLINE_ int get_debug_contact_count() const { return contact_debug_count; }

	int _cull_aabb_for_body(Body2DSW *p_body, const Rect2 &p_aabb);
	bool test_body_motion(Body2DSW *p_body, const Vector2 &p_motion, float p_margin, Physics2DServer::MotionResult *r_result);

	// Consistency walk for tests and the fuzz target: the broad phase's own
	// invariants, the active list against the bodies' flags, every body's
	// constraints naming it at the index its map gives.
	bool check_invariants() const;

	Space2DSW();
	~Space2DSW();
};
