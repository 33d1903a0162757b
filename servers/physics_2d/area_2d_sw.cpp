/*
 * Counts the overlaps that start and end for one 2D area and hands the net changes to its two
 * receivers. The four query methods below change a counter per shape couple and link the area into
 * its space's monitor list; call_queries later empties the two maps through _report. Moves and
 * receiver changes also link the area into the space's moved list. Both lists belong to the space,
 * so their links are undone before the area changes space. Settings that decide what the area
 * pairs with unregister its shapes first and hand them back through _shape_changed afterwards.
 */
#include "servers/physics_2d/area_2d_sw.h"

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

#include <cmath>

void Area2DSW::_queue_monitor_update() {
	CHECK_COND(!get_space());
	if (!monitor_query_list.in_list())
		get_space()->area_add_to_monitor_query_list(&monitor_query_list);
}

// The area joins the moved list once, however often it moves before that list is emptied. The
// inverse is the affine one because the matrix is stored as given, with any scale it carries.
void Area2DSW::set_transform(const Matrix32 &p_transform) {
	if (get_space() && !moved_list.in_list())
		get_space()->area_add_to_moved_list(&moved_list);
	_set_transform(p_transform);
	_set_inv_transform(p_transform.affine_inverse());
}

// Both links are taken out while get_space() still answers the old space; after _set_space they
// could no longer be removed from the right lists.
void Area2DSW::set_space(Space2DSW *p_space) {
	if (get_space()) {
		if (monitor_query_list.in_list())
			get_space()->area_remove_from_monitor_query_list(&monitor_query_list);
		if (moved_list.in_list())
			get_space()->area_remove_from_moved_list(&moved_list);
	}
	// Counts not reported yet concern the old space and are dropped, so no exit is sent for them.
	monitored_bodies.clear();
	monitored_areas.clear();
	// The pairs destroyed while leaving would record exits and link this
	// area into the monitor list of the space it is leaving (which may be
	// about to be deleted): nothing is recorded meanwhile.
	queue_events = false;
	_set_space(p_space);
	queue_events = true;
}

// Only a change between disabled and enabled goes through the shapes. A change from one enabled
// mode to another is just stored, since integrate_forces of the bodies reads the mode afresh in
// each step.
void Area2DSW::set_space_override_mode(Physics2DServer::AreaSpaceOverrideMode p_mode) {
	bool do_override = p_mode != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED;
	if (do_override == (space_override_mode != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED)) {
		space_override_mode = p_mode;
		return;
	}
	// The old mode stays in place until the shapes are unregistered, so whatever ends with them
	// still sees the mode it began under.
	_unregister_shapes();
	space_override_mode = p_mode;
	_shape_changed();
}

void Area2DSW::set_param(Physics2DServer::AreaParameter p_param, const Variant &p_value) {
	// Gravity and damping reach every body inside: a value that is not
	// finite is refused and the stored one kept.
	if (p_param == Physics2DServer::AREA_PARAM_GRAVITY_VECTOR) {
		CHECK_COND(!_sw2d_finite(Vector2(p_value)));
	} else if (p_param != Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT) {
		CHECK_COND(!std::isfinite(real_t(p_value)));
	}
	// Storing is enough: bodies read gravity, damping and priority from the area each time they
	// integrate forces, so a new value counts from their next step. An unknown parameter changes
	// nothing.
	switch (p_param) {
		case Physics2DServer::AREA_PARAM_GRAVITY:
			gravity = p_value;
			break;
		case Physics2DServer::AREA_PARAM_GRAVITY_VECTOR:
			gravity_vector = p_value;
			break;
		case Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT:
			gravity_is_point = p_value;
			break;
		case Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE:
			gravity_distance_scale = p_value;
			break;
		case Physics2DServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION:
			point_attenuation = p_value;
			break;
		case Physics2DServer::AREA_PARAM_LINEAR_DAMP:
			linear_damp = p_value;
			break;
		case Physics2DServer::AREA_PARAM_ANGULAR_DAMP:
			angular_damp = p_value;
			break;
		case Physics2DServer::AREA_PARAM_PRIORITY:
			priority = p_value;
			break;
		default: {
		}
	}
}

Variant Area2DSW::get_param(Physics2DServer::AreaParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::AREA_PARAM_GRAVITY:
			return gravity;
		case Physics2DServer::AREA_PARAM_GRAVITY_VECTOR:
			return gravity_vector;
		case Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT:
			return gravity_is_point;
		case Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE:
			return gravity_distance_scale;
		case Physics2DServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION:
			return point_attenuation;
		case Physics2DServer::AREA_PARAM_LINEAR_DAMP:
			return linear_damp;
		case Physics2DServer::AREA_PARAM_ANGULAR_DAMP:
			return angular_damp;
		case Physics2DServer::AREA_PARAM_PRIORITY:
			return priority;
		default: {
		}
	}
	return Variant();
}

// The same receiver with another method keeps its counts and its pairs. Another receiver must
// learn of the present overlaps from the start, which is why the shapes are registered anew.
void Area2DSW::set_monitor_callback(uint32_t p_id, const StringName &p_method) {
	if (p_id == monitor_callback_id) {
		monitor_callback_method = p_method;
		return;
	}
	_unregister_shapes();
	monitor_callback_id = p_id;
	monitor_callback_method = p_method;
	// Cleared after the shapes are unregistered, so exits recorded by that are dropped too and the
	// new receiver gets no exit for an enter it never saw.
	monitored_bodies.clear();
	monitored_areas.clear();
	_shape_changed();
	if (get_space() && !moved_list.in_list())
		get_space()->area_add_to_moved_list(&moved_list);
}

// Works as set_monitor_callback does, for the receiver that hears of other areas.
void Area2DSW::set_area_monitor_callback(uint32_t p_id, const StringName &p_method) {
	if (p_id == area_monitor_callback_id) {
		area_monitor_callback_method = p_method;
		return;
	}
	_unregister_shapes();
	area_monitor_callback_id = p_id;
	area_monitor_callback_method = p_method;
	monitored_bodies.clear();
	monitored_areas.clear();
	_shape_changed();
	if (get_space() && !moved_list.in_list())
		get_space()->area_add_to_moved_list(&moved_list);
}

void Area2DSW::set_monitorable(bool p_monitorable) {
	if (monitorable == p_monitorable)
		return;
	monitorable = p_monitorable;
	_set_static(!monitorable);
}

void Area2DSW::add_body_to_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	if (!queue_events)
		return;
	// A key met for the first time starts at 0. Enter, exit, enter gives 1, 0, 1 and one report of
	// an entry; enter then exit gives 0 and none. The key holds copies of the handle and the
	// instance id, so reporting never reads the body itself.
	monitored_bodies[BodyKey(p_body, p_body_shape, p_area_shape)].state++;
	if (!monitor_query_list.in_list())
		_queue_monitor_update();
}

void Area2DSW::remove_body_from_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	if (!queue_events)
		return;
	// For an overlap already reported as begun the count starts again at 0, so its end leaves -1,
	// which _report sends as a removal.
	monitored_bodies[BodyKey(p_body, p_body_shape, p_area_shape)].state--;
	if (!monitor_query_list.in_list())
		_queue_monitor_update();
}

void Area2DSW::add_area_to_query(Area2DSW *p_area, uint32_t p_other_shape, uint32_t p_self_shape) {
	if (!queue_events)
		return;
	// The other area takes the body's place in the key, and this area's own shape goes last, as
	// for bodies.
	monitored_areas[BodyKey(p_area, p_other_shape, p_self_shape)].state++;
	if (!monitor_query_list.in_list())
		_queue_monitor_update();
}

void Area2DSW::remove_area_from_query(Area2DSW *p_area, uint32_t p_other_shape, uint32_t p_self_shape) {
	if (!queue_events)
		return;
	monitored_areas[BodyKey(p_area, p_other_shape, p_self_shape)].state--;
	if (!monitor_query_list.in_list())
		_queue_monitor_update();
}

void Area2DSW::_report(EventMap &r_events, uint32_t &r_receiver, const StringName &p_method) {
	if (r_receiver == 0 || r_events.empty())
		return;
	// Taken out first: a receiver that changes the monitor clears the maps.
	EventMap events = r_events;
	// Emptied before the first call, so whatever the calls record belongs to the next report.
	r_events.clear();
	// The receiver and the method arrive as references to members that a callback may replace. The
	// copies let the rest of this batch go to the receiver it was recorded for.
	uint32_t receiver = r_receiver;
	StringName method = p_method;
	// A receiver that no longer exists is forgotten by setting its id to 0, and its events are
	// dropped with the local copy.
	if (!ObjectDB::get_instance(receiver)) {
		r_receiver = 0;
		return;
	}
	Variant res[5];
	const Variant *resptr[5] = { &res[0], &res[1], &res[2], &res[3], &res[4] };
	for (EventMap::Element *E = events.front(); E; E = E->next()) {
		if (E->get().state == 0)
			continue;
		// Looked up again before every call: the previous call may have freed it.
		Object *obj = ObjectDB::get_instance(receiver);
		if (!obj)
			break;
		// Only the sign counts: a state of 2 is still one call.
		res[0] = E->get().state > 0 ? Physics2DServer::AREA_BODY_ADDED : Physics2DServer::AREA_BODY_REMOVED;
		res[1] = E->key().rid;
		res[2] = E->key().instance_id;
		res[3] = E->key().body_shape;
		res[4] = E->key().area_shape;
		Variant::CallError ce;
		obj->call(method, resptr, 5, ce);
	}
}

// Bodies are reported before areas. The arguments are references, so a change that a body callback
// makes to the area receiver already holds for the second report.
void Area2DSW::call_queries() {
	_report(monitored_bodies, monitor_callback_id, monitor_callback_method);
	_report(monitored_areas, area_monitor_callback_id, area_monitor_callback_method);
}

Area2DSW::Area2DSW()
    : CollisionObject2DSW(TYPE_AREA), monitor_query_list(this), moved_list(this) {
	_set_static(true); // not monitorable
}

Area2DSW::~Area2DSW() {
}
