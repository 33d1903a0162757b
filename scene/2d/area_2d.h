#pragma once

// Area2D: one area of the 2D physics server. It carries the gravity and
// damping the server applies to bodies inside it, and monitors which
// bodies and other areas overlap it.
//
// Monitoring: the server reports each overlapping pair of shapes through
// two callbacks (_body_inout, _area_inout). The area keeps one record per
// overlapping object, by instance ID (ascending): a pair count, whether the
// object is a node in the tree, and its shape pairs as a sorted array. For
// an object that is a node, the record holds connections from its
// "enter_tree" and "exit_tree" signals to the area's tree callbacks, made
// with the record and removed with it.
//
// Signal handlers may free anything, the area included, switch monitoring
// or take the area out of the tree. Records are found again by ID after
// every emission; an area that freed itself returns at once; monitoring
// cannot be switched inside a monitor callback (`locked`), and an area
// taken out of the tree there clears its records as soon as the callback
// ends.

#include "scene/2d/collision_object_2d.h"

class Area2D : public CollisionObject2D {
	OV_CLASS(Area2D, CollisionObject2D);

public:
	enum SpaceOverride : int {
		SPACE_OVERRIDE_DISABLED,
		SPACE_OVERRIDE_COMBINE,
		SPACE_OVERRIDE_REPLACE,
	};

private:
	struct ShapePair {
		int body_shape = 0;
		int area_shape = 0;
		bool operator<(const ShapePair &p_sp) const {
			return body_shape == p_sp.body_shape ? area_shape < p_sp.area_shape : body_shape < p_sp.body_shape;
		}
	};
	// Records of bodies and of areas have the same form: (other shape, own
	// shape) pairs.
	struct ObjectState {
		int pair_count = 0; // pairs reported in and not yet out
		bool in_tree = false;
		Vector<ShapePair> shapes; // sorted, no duplicates; only for nodes
	};
	typedef Map<uint32_t, ObjectState> ObjectMap;

	// What differs between the body and the area monitors: the map, the
	// signals and the tree callbacks.
	struct MonitorKind {
		ObjectMap Area2D::*map;
		StringName enter, exit, enter_shape, exit_shape;
		StringName enter_tree_method, exit_tree_method;
	};
	enum { KIND_BODY, KIND_AREA };

	SpaceOverride space_override = SPACE_OVERRIDE_DISABLED;
	Vector2 gravity_vec;
	float gravity = 0;
	bool gravity_is_point = false;
	float gravity_distance_scale = 0;
	float linear_damp = 0.1f;
	float angular_damp = 1;
	uint32_t collision_mask = 1;
	uint32_t layer_mask = 1;
	int priority = 0;
	bool monitoring = false;
	bool monitorable = false;
	bool locked = false; // only while a monitor callback runs
	bool clear_pending = false; // left the tree inside a monitor callback
	ObjectMap body_map;
	ObjectMap area_map;

	MonitorKind _kind(int p_kind) const;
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
	void set_gravity_is_point(bool p_enabled);
	bool is_gravity_a_point() const { return gravity_is_point; }
	void set_gravity_distance_scale(float p_scale);
	float get_gravity_distance_scale() const { return gravity_distance_scale; }
	void set_gravity_vector(const Vector2 &p_vec);
	Vector2 get_gravity_vector() const { return gravity_vec; }
	void set_gravity(float p_gravity);
	float get_gravity() const { return gravity; }
	void set_linear_damp(float p_linear_damp);
	float get_linear_damp() const { return linear_damp; }
	void set_angular_damp(float p_angular_damp);
	float get_angular_damp() const { return angular_damp; }
	// The server gets the real value; the node keeps it truncated.
	void set_priority(float p_priority);
	float get_priority() const { return priority; }

	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	void set_layer_mask(uint32_t p_mask);
	uint32_t get_layer_mask() const { return layer_mask; }
	// Bits 0 to 31; any other index is an error and changes nothing.
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;
	void set_layer_mask_bit(int p_bit, bool p_value);
	bool get_layer_mask_bit(int p_bit) const;

	void set_enable_monitoring(bool p_enable);
	bool is_monitoring_enabled() const { return monitoring; }
	void set_monitorable(bool p_enable);
	bool is_monitorable() const { return monitorable; }

	Array get_overlapping_bodies() const;
	Array get_overlapping_areas() const;
	bool overlaps_body(Node *p_body) const;
	bool overlaps_area(Node *p_area) const;

	Area2D();
	~Area2D();
};
