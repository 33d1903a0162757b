#pragma once

// An area of a 3D space: it never moves by itself or pushes anything. It
// offers gravity and damping to the bodies that overlap it (when its
// override mode is not DISABLED), and it reports the bodies and monitorable
// areas that enter and leave it to its two receivers, in one batch per
// query flush. Events are counted per shape couple since the last report:
// +1 per start, -1 per end, so only the net change is sent.
//
// The area is static in the broad phase exactly while it is not
// monitorable, so a non-monitorable area never pairs with a static body or
// another non-monitorable area. Areas are not hit by rays until made ray
// pickable.

#include "core/map.h"
#include "core/self_list.h"
#include "core/set.h"
#include "core/string_db.h"
#include "servers/physics/collision_object_sw.h"
#include "servers/physics/constraint_sw.h"

class BodySW;

class AreaSW : public CollisionObjectSW {
	PhysicsServer::AreaSpaceOverrideMode space_override_mode = PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED;
	float gravity = 9.80665f;
	Vector3 gravity_vector = Vector3(0, -1, 0);
	bool gravity_is_point = false;
	float gravity_distance_scale = 0;
	float point_attenuation = 1;
	float linear_damp = 0.1f;
	float angular_damp = 1;
	int priority = 0;
	bool monitorable = false;

	uint32_t monitor_callback_id = 0;
	StringName monitor_callback_method;
	uint32_t area_monitor_callback_id = 0;
	StringName area_monitor_callback_method;

	SelfList<AreaSW> monitor_query_list;
	SelfList<AreaSW> moved_list;

	struct BodyKey {
		RID rid;
		uint32_t instance_id = 0;
		uint32_t body_shape = 0;
		uint32_t area_shape = 0;

		_FORCE_INLINE_ bool operator<(const BodyKey &p_key) const {
			if (rid != p_key.rid)
				return rid < p_key.rid;
			if (body_shape != p_key.body_shape)
				return body_shape < p_key.body_shape;
			return area_shape < p_key.area_shape;
		}

		BodyKey() {}
		BodyKey(CollisionObjectSW *p_object, uint32_t p_body_shape, uint32_t p_area_shape)
		    : rid(p_object->get_self()), instance_id(p_object->get_instance_id()), body_shape(p_body_shape), area_shape(p_area_shape) {}
	};

	struct BodyState {
		int state = 0;
	};

	typedef Map<BodyKey, BodyState> EventMap;
	EventMap monitored_bodies;
	EventMap monitored_areas;

	ConstraintSet constraints;

	// False while the area leaves its space: a pair destroyed then records
	// nothing, so no event can link the area into a space it has left.
	bool queue_events = true;

	void _shapes_changed() override {}
	void _queue_monitor_update();
	void _report(EventMap &r_events, uint32_t &r_receiver, const StringName &p_method);

public:
	void set_monitor_callback(uint32_t p_id, const StringName &p_method);
	_FORCE_INLINE_ bool has_monitor_callback() const { return monitor_callback_id != 0; }
	void set_area_monitor_callback(uint32_t p_id, const StringName &p_method);
	_FORCE_INLINE_ bool has_area_monitor_callback() const { return area_monitor_callback_id != 0; }

	void add_body_to_query(BodySW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void remove_body_from_query(BodySW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void add_area_to_query(AreaSW *p_area, uint32_t p_other_shape, uint32_t p_self_shape);
	void remove_area_from_query(AreaSW *p_area, uint32_t p_other_shape, uint32_t p_self_shape);

	void set_param(PhysicsServer::AreaParameter p_param, const Variant &p_value);
	Variant get_param(PhysicsServer::AreaParameter p_param) const;

	void set_space_override_mode(PhysicsServer::AreaSpaceOverrideMode p_mode);
	PhysicsServer::AreaSpaceOverrideMode get_space_override_mode() const { return space_override_mode; }

	_FORCE_INLINE_ float get_gravity() const { return gravity; }
	_FORCE_INLINE_ Vector3 get_gravity_vector() const { return gravity_vector; }
	_FORCE_INLINE_ bool is_gravity_point() const { return gravity_is_point; }
	_FORCE_INLINE_ float get_gravity_distance_scale() const { return gravity_distance_scale; }
	_FORCE_INLINE_ float get_point_attenuation() const { return point_attenuation; }
	_FORCE_INLINE_ float get_linear_damp() const { return linear_damp; }
	_FORCE_INLINE_ float get_angular_damp() const { return angular_damp; }
	_FORCE_INLINE_ void set_priority(int p_priority) { priority = p_priority; }
	_FORCE_INLINE_ int get_priority() const { return priority; }

	_FORCE_INLINE_ void add_constraint(ConstraintSW *p_constraint) { constraints.insert(p_constraint); }
	_FORCE_INLINE_ void remove_constraint(ConstraintSW *p_constraint) { constraints.erase(p_constraint); }
	_FORCE_INLINE_ const ConstraintSet &get_constraints() const { return constraints; }

	void set_monitorable(bool p_monitorable);
	_FORCE_INLINE_ bool is_monitorable() const { return monitorable; }

	// False (with an error) when the transform is refused.
	bool set_transform(const Transform &p_transform);
	void set_space(SpaceSW *p_space) override;

	// Delivers the recorded events. A receiver may free anything, this area
	// included (the server defers frees until the flush ends), or change the
	// receivers: the events are taken out first and the receiver is looked
	// up again before every call.
	void call_queries();

	SelfList<AreaSW> &get_moved_link() { return moved_list; }
	SelfList<AreaSW> &get_monitor_query_link() { return monitor_query_list; }

	AreaSW();
	~AreaSW();
};
