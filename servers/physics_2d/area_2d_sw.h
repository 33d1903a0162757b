#pragma once

// An area of a 2D space: it never moves by itself or pushes anything. It
// offers gravity and damping to the bodies that overlap it (when its
// override mode is not DISABLED), and it reports the bodies and monitorable
// areas that enter and leave it to its two receivers, in one batch per
// query flush. Events are counted per shape couple since the last report:
// +1 per start, -1 per end, so only the net change is sent.
//
// The area is static in the broad phase exactly while it is not
// monitorable, so a non-monitorable area never pairs with a static body or
// another non-monitorable area.

#include "core/self_list.h"
#include "core/set.h"
#include "core/string_db.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class Body2DSW;

class Area2DSW : public CollisionObject2DSW {
	Physics2DServer::AreaSpaceOverrideMode space_override_mode = Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED;
	float gravity = 9.80665f;
	Vector2 gravity_vector = Vector2(0, -1);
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

	SelfList<Area2DSW> monitor_query_list;
	SelfList<Area2DSW> moved_list;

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
		BodyKey(CollisionObject2DSW *p_object, uint32_t p_body_shape, uint32_t p_area_shape)
		    : rid(p_object->get_self()), instance_id(p_object->get_instance_id()), body_shape(p_body_shape), area_shape(p_area_shape) {}
	};

	struct BodyState {
		int state = 0;
	};

	typedef Map<BodyKey, BodyState> EventMap;
	EventMap monitored_bodies;
	EventMap monitored_areas;

	Set<Constraint2DSW *, Constraint2DSWCmp> constraints;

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

	void add_body_to_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void remove_body_from_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void add_area_to_query(Area2DSW *p_area, uint32_t p_other_shape, uint32_t p_self_shape);
	void remove_area_from_query(Area2DSW *p_area, uint32_t p_other_shape, uint32_t p_self_shape);

	void set_param(Physics2DServer::AreaParameter p_param, const Variant &p_value);
	Variant get_param(Physics2DServer::AreaParameter p_param) const;

	void set_space_override_mode(Physics2DServer::AreaSpaceOverrideMode p_mode);
	Physics2DServer::AreaSpaceOverrideMode get_space_override_mode() const { return space_override_mode; }

	_FORCE_INLINE_ float get_gravity() const { return gravity; }
	_FORCE_INLINE_ Vector2 get_gravity_vector() const { return gravity_vector; }
	_FORCE_INLINE_ bool is_gravity_point() const { return gravity_is_point; }
	_FORCE_INLINE_ float get_gravity_distance_scale() const { return gravity_distance_scale; }
	_FORCE_INLINE_ float get_point_attenuation() const { return point_attenuation; }
	_FORCE_INLINE_ float get_linear_damp() const { return linear_damp; }
	_FORCE_INLINE_ float get_angular_damp() const { return angular_damp; }
	_FORCE_INLINE_ void set_priority(int p_priority) { priority = p_priority; }
	_FORCE_INLINE_ int get_priority() const { return priority; }

	_FORCE_INLINE_ void add_constraint(Constraint2DSW *p_constraint) { constraints.insert(p_constraint); }
	_FORCE_INLINE_ void remove_constraint(Constraint2DSW *p_constraint) { constraints.erase(p_constraint); }
	_FORCE_INLINE_ const Set<Constraint2DSW *, Constraint2DSWCmp> &get_constraints() const { return constraints; }

	void set_monitorable(bool p_monitorable);
	_FORCE_INLINE_ bool is_monitorable() const { return monitorable; }

	void set_transform(const Matrix32 &p_transform);
	void set_space(Space2DSW *p_space) override;

	// Delivers the recorded events. A receiver may free anything, this area
	// included (the server defers frees until the flush ends), or change the
	// receivers: the events are taken out first and the receiver is looked
	// up again before every call.
	void call_queries();

	SelfList<Area2DSW> &get_moved_link() { return moved_list; }
	SelfList<Area2DSW> &get_monitor_query_link() { return monitor_query_list; }

	Area2DSW();
	~Area2DSW();
};
