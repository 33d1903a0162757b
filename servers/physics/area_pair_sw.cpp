/*
 * Each pair keeps in colliding the last overlap result it acted on, and setup compares a fresh
 * test with it. Constructors register the pair with both objects, setup then acts on changes, and
 * destructors undo a standing overlap before unregistering.
 */
#include "servers/physics/area_pair_sw.h"

#include "servers/physics/collision_solver_sw.h"

// The null arguments leave out the contact callback and its user data, so only the yes or no
// answer comes back.
static bool _ap3d_overlap(CollisionObjectSW *p_a, int p_shape_a, CollisionObjectSW *p_b, int p_shape_b) {
	return CollisionSolverSW::solve_static(p_a->get_shape(p_shape_a), p_a->get_transform() * p_a->get_shape_transform(p_shape_a),
	                                       p_b->get_shape(p_shape_b), p_b->get_transform() * p_b->get_shape_transform(p_shape_b), nullptr, nullptr);
}

bool AreaPairSW::setup(float p_step) {
	bool result = _ap3d_overlap(body, body_shape, area, area_shape);
	// Acting only on a change keeps the area's event counts balanced: results of false, true,
	// true, false give one enter and one exit.
	if (result == colliding)
		return false;
	bool overriding = area->get_space_override_mode() != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED;
	if (result) {
		if (overriding)
			body->add_area(area);
		if (area->has_monitor_callback())
			area->add_body_to_query(body, body_shape, area_shape);
	} else {
		if (overriding)
			body->remove_area(area);
		if (area->has_monitor_callback())
			area->remove_body_from_query(body, body_shape, area_shape);
	}
	colliding = result;
	return false;
}

AreaPairSW::AreaPairSW(BodySW *p_body, int p_body_shape, AreaSW *p_area, int p_area_shape) {
	solve_idle = true;
	body = p_body;
	area = p_area;
	body_shape = p_body_shape;
	area_shape = p_area_shape;
	body->add_constraint(this, 0);
	area->add_constraint(this);
	if (p_body->get_mode() == PhysicsServer::BODY_MODE_KINEMATIC)
		p_body->set_active(true);
}

AreaPairSW::~AreaPairSW() {
	// Only a pair that entered has anything to undo; an exit without its enter would unbalance the
	// counts.
	if (colliding) {
		if (area->get_space_override_mode() != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED)
			body->remove_area(area);
		if (area->has_monitor_callback())
			area->remove_body_from_query(body, body_shape, area_shape);
	}
	body->remove_constraint(this);
	area->remove_constraint(this);
}

// Each direction is decided separately: the watcher needs a callback and the watched area must be
// monitorable, so one, both or neither may record. The watched area's shape goes first, the
// watcher's own second.
void Area2PairSW::_record(bool p_enter) {
	if (area_b->has_area_monitor_callback() && area_a->is_monitorable()) {
		if (p_enter)
			area_b->add_area_to_query(area_a, shape_a, shape_b);
		else
			area_b->remove_area_from_query(area_a, shape_a, shape_b);
	}
	if (area_a->has_area_monitor_callback() && area_b->is_monitorable()) {
		if (p_enter)
			area_a->add_area_to_query(area_b, shape_b, shape_a);
		else
			area_a->remove_area_from_query(area_b, shape_b, shape_a);
	}
}

bool Area2PairSW::setup(float p_step) {
	bool result = _ap3d_overlap(area_a, shape_a, area_b, shape_b);
	if (result == colliding)
		return false;
	_record(result);
	colliding = result;
	return false;
}

Area2PairSW::Area2PairSW(AreaSW *p_area_a, int p_shape_a, AreaSW *p_area_b, int p_shape_b) {
	solve_idle = true;
	area_a = p_area_a;
	area_b = p_area_b;
	shape_a = p_shape_a;
	shape_b = p_shape_b;
	area_a->add_constraint(this);
	area_b->add_constraint(this);
}

Area2PairSW::~Area2PairSW() {
	if (colliding)
		_record(false);
	area_a->remove_constraint(this);
	area_b->remove_constraint(this);
}
