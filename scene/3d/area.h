#pragma once

// Area: one area of the 3D physics server. It carries the gravity and
// damping the server applies to bodies inside its shapes, and monitors
// which bodies and which other areas overlap it. Every setting is stored
// and sent to the server at once, in or out of the tree; nothing is read
// back from the server.
//
// Monitoring: the server reports each overlapping pair of shapes, once per
// query flush, through two callbacks called by name (_body_inout,
// _area_inout). The area keeps one record per overlapping object, keyed by
// instance ID (walked in ascending order): the pairs reported in minus
// those reported out, whether the object is a node inside the tree, and its
// shape pairs as a sorted set. For an object that is a node the record
// holds connections from its "enter_tree" and "exit_tree" signals to the
// area's tree callbacks, made with the record and removed with it, so the
// whole-object signals speak only of nodes inside the tree.
//
// Signal handlers may free anything, the area included, and may take nodes
// or the area out of the tree. After every emission the object and its
// record are found again by ID, and an area that was freed returns at once;
// the walks over pairs and records go over copies. Monitoring and
// monitorability cannot be switched inside a monitor callback (`locked`);
// an area taken out of the tree there drops its records as soon as the
// callback ends.

#include "core/map.h"
#include "core/vset.h"
#include "scene/3d/collision_object.h"

class Area : public CollisionObject {
	OV_CLASS(Area, CollisionObject);

public:
	enum SpaceOverride : int {
		SPACE_OVERRIDE_DISABLED,
		SPACE_OVERRIDE_COMBINE,
		SPACE_OVERRIDE_REPLACE,
	};

private:
	// One overlapping pair: (the other object's shape, this area's shape),
	// ordered by the first, then the second. The indices are the server's,
	// which count only the list entries that hold a shape.
	struct ShapePair {
		int other_shape = 0;
		int self_shape = 0;
		bool operator<(const ShapePair &p_sp) const {
			return other_shape == p_sp.other_shape ? self_shape < p_sp.self_shape : other_shape < p_sp.other_shape;
		}
	};
	// The records of bodies and of areas have the same form.
	struct ObjectState {
		int contact_count = 0; // pairs reported in minus pairs reported out
		bool in_tree = false; // a node inside the tree, as last seen
		VSet<ShapePair> shapes; // only for objects that were nodes when reported
	};
	typedef Map<uint32_t, ObjectState> ObjectMap;

	// What differs between the body and the area monitors.
	struct MonitorKind {
		ObjectMap Area::*map;
		StringName enter, exit, enter_shape, exit_shape;
		StringName enter_tree_method, exit_tree_method;
		// Areas also emit their shape signals for objects that are no live
		// nodes (with a null object); bodies only for nodes in the tree.
		bool shape_signals_without_node;
	};
	enum { KIND_BODY, KIND_AREA };

	SpaceOverride space_override = SPACE_OVERRIDE_DISABLED;
	Vector3 gravity_vec;
	float gravity = 0;
	bool gravity_point = false;
	float gravity_distance_scale = 0;
	float angular_damp = 1;
	float linear_damp = 0.1f;
	int priority = 0;
	bool monitoring = false;
	bool monitorable = false;
	bool locked = false; // only while a monitor callback runs
	bool clear_pending = false; // left the tree inside a monitor callback
	ObjectMap body_map;
	ObjectMap area_map;

	MonitorKind _kind(int p_kind) const;
	// Emits a shape signal for p_pair, its indices in the two nodes' lists.
	void _emit_shape(const StringName &p_signal, uint32_t p_id, Object *p_object, const ShapePair &p_pair);
	void _inout(int p_kind, int p_status, uint32_t p_instance, int p_other_shape, int p_self_shape);
	void _tree_changed(int p_kind, uint32_t p_id, bool p_entered);
	void _clear_monitoring();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _body_inout(int p_status, const RID &p_body, uint32_t p_instance, int p_body_shape, int p_area_shape);
	void _area_inout(int p_status, const RID &p_area, uint32_t p_instance, int p_area_shape, int p_self_shape);
	void _body_enter_tree(uint32_t p_id) { _tree_changed(KIND_BODY, p_id, true); }
	void _body_exit_tree(uint32_t p_id) { _tree_changed(KIND_BODY, p_id, false); }
	void _area_enter_tree(uint32_t p_id) { _tree_changed(KIND_AREA, p_id, true); }
	void _area_exit_tree(uint32_t p_id) { _tree_changed(KIND_AREA, p_id, false); }

	void set_space_override_mode(SpaceOverride p_mode);
	SpaceOverride get_space_override_mode() const { return space_override; }
	void set_gravity_is_point(bool p_enable);
	bool is_gravity_a_point() const { return gravity_point; }
	void set_gravity_distance_scale(float p_scale);
	float get_gravity_distance_scale() const { return gravity_distance_scale; }
	// The point gravity pulls towards while it is a point.
	void set_gravity_vector(const Vector3 &p_vec);
	Vector3 get_gravity_vector() const { return gravity_vec; }
	void set_gravity(float p_gravity);
	float get_gravity() const { return gravity; }
	void set_angular_damp(float p_angular_damp);
	float get_angular_damp() const { return angular_damp; }
	void set_linear_damp(float p_linear_damp);
	float get_linear_damp() const { return linear_damp; }
	// The server gets the real value; the node keeps it truncated toward
	// zero. Non-finite values are refused.
	void set_priority(float p_priority);
	float get_priority() const { return priority; }

	void set_enable_monitoring(bool p_enable);
	bool is_monitoring_enabled() const { return monitoring; }
	void set_monitorable(bool p_enable);
	bool is_monitorable() const { return monitorable; }

	// Every recorded object that still exists, in or out of the tree.
	Array get_overlapping_bodies() const;
	Array get_overlapping_areas() const;
	// Whether the node has a record and is inside the tree.
	bool overlaps_body(Node *p_body) const;
	bool overlaps_area(Node *p_area) const;

	Area();
	~Area();
};
