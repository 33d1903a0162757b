/*
 * Keeps the state of one 2D body and carries it through a step. integrate_forces gathers gravity
 * and damping from the areas around it and updates the velocities, and integrate_velocities then
 * turns the velocities, with the biased ones added, into a new transform. Mass and inertia changes
 * are queued in the space and worked out by update_inertias, which has to run before the step
 * relies on them. Changes from outside come in through set_state and set_param, which refuse
 * values that are not finite. While call_queries runs, one shared direct state object gives the
 * callback access to the body.
 */
#include "servers/physics_2d/body_2d_sw.h"

#include "core/math/math_funcs.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

#include <cfloat>
#include <cmath>
#include <cstring>

// Only queues the work, so several changes in a row cost one computation. Outside a space nothing
// is queued; set_space asks again on entry.
void Body2DSW::_update_inertia() {
	if (get_space() && !inertia_update_list.in_list())
		get_space()->body_add_to_inertia_update_list(&inertia_update_list);
}

void Body2DSW::update_inertias() {
	switch (mode) {
		case Physics2DServer::BODY_MODE_STATIC:
		case Physics2DServer::BODY_MODE_KINEMATIC: {
			// Zero inverses stand for an infinite mass: a force or an impulse multiplied by them
			// changes no velocity.
			_inv_inertia = 0;
			_inv_mass = 0;
		} break;
		case Physics2DServer::BODY_MODE_CHARACTER: {
			// A character is pushed like any mass but no torque turns it.
			_inv_inertia = 0;
			_inv_mass = 1.0f / mass;
		} break;
		case Physics2DServer::BODY_MODE_RIGID: {
			// Mass spread over the shapes by the area of their cached
			// world bounds (margin included).
			float total_area = 0;
			for (int i = 0; i < get_shape_count(); i++)
				total_area += get_shape_aabb(i).get_area();
			float inertia = 0;
			for (int i = 0; i < get_shape_count(); i++) {
				const Shape2DSW *shape = get_shape(i);
				float area = get_shape_aabb(i).get_area();
				// With a mass of 6 and two shapes of areas 1 and 2, the parts are 2 and 4.
				float mass_part = area * mass / total_area;
				Matrix32 mtx = get_shape_transform(i);
				Vector2 scale = mtx.get_scale();
				// Parallel axis rule: the shape's own moment plus its mass times the squared
				// distance of its origin from the body's. A part of mass 4 at distance 3 adds 36.
				inertia += shape->get_moment_of_inertia(mass_part, scale) + mass_part * mtx.get_origin().length_squared();
			}
			// 0 or NaN (no shapes, zero areas) gives no rotation.
			_inv_inertia = (inertia != 0 && std::isfinite(inertia)) ? 1.0f / inertia : 0;
			// An inertia so small that its inverse overflows also counts as no rotation.
			if (!std::isfinite(_inv_inertia))
				_inv_inertia = 0;
			_inv_mass = mass ? 1.0f / mass : 0;
		} break;
	}
}

// Keeps the flag and the space's active list in step. Without a space only the flag changes, and
// set_space links the body later if the flag is set.
void Body2DSW::set_active(bool p_active) {
	if (active == p_active)
		return;
	active = p_active;
	if (!p_active) {
		if (get_space())
			get_space()->body_remove_from_active_list(&active_list);
	} else {
		if (mode == Physics2DServer::BODY_MODE_STATIC)
			return; // marked active, but a static body is never stepped
		if (get_space())
			get_space()->body_add_to_active_list(&active_list);
	}
}

void Body2DSW::set_param(Physics2DServer::BodyParameter p_param, float p_value) {
	// Every parameter reaches the body's velocity in the step, and through
	// its contacts and joints the velocities of the bodies it touches: a
	// value that is not finite is refused and the stored one kept. The
	// mass makes its own checks, in their order.
	if (p_param != Physics2DServer::BODY_PARAM_MASS) {
		CHECK_COND(!std::isfinite(p_value));
	}
	switch (p_param) {
		case Physics2DServer::BODY_PARAM_BOUNCE:
			bounce = p_value;
			break;
		case Physics2DServer::BODY_PARAM_FRICTION:
			friction = p_value;
			break;
		case Physics2DServer::BODY_PARAM_MASS: {
			// A NaN or infinite mass would turn every impulse into NaN.
			// clang-format off
			CHECK_COND(p_value<=0);
			// clang-format on
			CHECK_COND(!std::isfinite(p_value));
			// Below about 2.9e-39 the inverse mass is infinite, and the
			// first impulse would turn the body's velocity into NaN.
			CHECK_COND(!std::isfinite(1.0f / p_value));
			mass = p_value;
			// Both inverses depend on the mass, so they are left to update_inertias; until it runs
			// the body keeps the old ones.
			_update_inertia();
		} break;
		case Physics2DServer::BODY_PARAM_GRAVITY_SCALE:
			gravity_scale = p_value;
			break;
		// A negative damping is accepted and has a meaning: integrate_forces then takes the
		// damping of the area instead.
		case Physics2DServer::BODY_PARAM_LINEAR_DAMP:
			linear_damp = p_value;
			break;
		case Physics2DServer::BODY_PARAM_ANGULAR_DAMP:
			angular_damp = p_value;
			break;
		default: {
		}
	}
}

float Body2DSW::get_param(Physics2DServer::BodyParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::BODY_PARAM_BOUNCE:
			return bounce;
		case Physics2DServer::BODY_PARAM_FRICTION:
			return friction;
		case Physics2DServer::BODY_PARAM_MASS:
			return mass;
		case Physics2DServer::BODY_PARAM_GRAVITY_SCALE:
			return gravity_scale;
		case Physics2DServer::BODY_PARAM_LINEAR_DAMP:
			return linear_damp;
		case Physics2DServer::BODY_PARAM_ANGULAR_DAMP:
			return angular_damp;
		default: {
		}
	}
	return 0;
}

void Body2DSW::set_mode(Physics2DServer::BodyMode p_mode) {
	Physics2DServer::BodyMode prev = mode;
	mode = p_mode;
	switch (p_mode) {
		case Physics2DServer::BODY_MODE_STATIC:
		case Physics2DServer::BODY_MODE_KINEMATIC: {
			// A static or kinematic body may have a scaled transform, which needs the affine
			// inverse; for the other modes set_state removes the scale.
			_set_inv_transform(get_transform().affine_inverse());
			// Set at once rather than left to the queued update, so that nothing moves the body in
			// between.
			_inv_mass = 0;
			_set_static(p_mode == Physics2DServer::BODY_MODE_STATIC);
			// A kinematic body without contacts to report has nothing to do until it is given a
			// target, so it stays inactive. One that reports contacts has to be stepped to collect
			// them.
			set_active(p_mode == Physics2DServer::BODY_MODE_KINEMATIC && contacts.size());
			linear_velocity = Vector2();
			angular_velocity = 0;
			// Asks set_state to place the body directly the next time. Setting the same mode again
			// does not ask for it.
			if (mode == Physics2DServer::BODY_MODE_KINEMATIC && prev != mode)
				first_time_kinematic = true;
		} break;
		case Physics2DServer::BODY_MODE_RIGID:
		case Physics2DServer::BODY_MODE_CHARACTER: {
			_inv_mass = mass > 0 ? (1.0f / mass) : 0;
			_set_static(false);
		} break;
	}
	_update_inertia();
}

// Neighbours are woken because a body asleep against the old shape may have lost its support.
void Body2DSW::_shapes_changed() {
	_update_inertia();
	wakeup_neighbours();
}

// A transform or a velocity that is not finite is refused and the body
// keeps what it had: its joints and contacts would spread it to the bodies
// it touches, static ones included.
void Body2DSW::set_state(Physics2DServer::BodyState p_state, const Variant &p_variant) {
	switch (p_state) {
		case Physics2DServer::BODY_STATE_TRANSFORM: {
			const Matrix32 value = p_variant;
			CHECK_COND(!_sw2d_finite(value));
			if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
				// Only the target is stored. integrate_forces derives the velocity that leads
				// there, and integrate_velocities puts the body in place.
				new_transform = value;
				set_active(true);
				// The first target after becoming kinematic is a placement, not a movement. Taken
				// as a movement, a jump of 600 units in a step of 1/60 would give a velocity of
				// 36000 to whatever the body touches.
				if (first_time_kinematic) {
					_set_transform(value);
					_set_inv_transform(get_transform().affine_inverse());
					first_time_kinematic = false;
				}
			} else if (mode == Physics2DServer::BODY_MODE_STATIC) {
				_set_transform(value);
				_set_inv_transform(get_transform().affine_inverse());
				wakeup_neighbours();
			} else {
				Matrix32 t = value;
				// Scale and skew are removed, which lets the plain inverse below stand for the
				// affine one.
				t.orthonormalize();
				new_transform = get_transform(); // used as the old transform by continuous detection
				// Setting the pose the body already has leaves the switch before wakeup, so
				// repeating it does not keep a sleeping body awake.
				if (new_transform == t)
					break;
				_set_transform(t);
				_set_inv_transform(get_transform().inverse());
			}
			wakeup();
		} break;
		case Physics2DServer::BODY_STATE_LINEAR_VELOCITY: {
			const Vector2 v = p_variant;
			CHECK_COND(!_sw2d_finite(v));
			linear_velocity = v;
			wakeup();
		} break;
		case Physics2DServer::BODY_STATE_ANGULAR_VELOCITY: {
			const float w = p_variant;
			CHECK_COND(!std::isfinite(w));
			angular_velocity = w;
			wakeup();
		} break;
		case Physics2DServer::BODY_STATE_SLEEPING: {
			// Sleep requests are ignored for these modes: a static body is not stepped, and a
			// kinematic one decides in integrate_velocities.
			if (mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC)
				break;
			bool do_sleep = p_variant;
			if (do_sleep) {
				// The velocities are cleared so that the body starts from rest when something
				// wakes it.
				linear_velocity = Vector2();
				angular_velocity = 0;
				set_active(false);
			} else {
				set_active(true);
			}
		} break;
		case Physics2DServer::BODY_STATE_CAN_SLEEP: {
			can_sleep = p_variant;
			// A body already asleep is woken, or it would stay asleep although it no longer may.
			if (mode == Physics2DServer::BODY_MODE_RIGID && !active && !can_sleep)
				set_active(true);
		} break;
	}
}

Variant Body2DSW::get_state(Physics2DServer::BodyState p_state) const {
	switch (p_state) {
		case Physics2DServer::BODY_STATE_TRANSFORM:
			return get_transform();
		case Physics2DServer::BODY_STATE_LINEAR_VELOCITY:
			return linear_velocity;
		case Physics2DServer::BODY_STATE_ANGULAR_VELOCITY:
			return angular_velocity;
		case Physics2DServer::BODY_STATE_SLEEPING:
			return !is_active();
		case Physics2DServer::BODY_STATE_CAN_SLEEP:
			return can_sleep;
	}
	return Variant();
}

void Body2DSW::set_space(Space2DSW *p_space) {
	if (get_space()) {
		// Comes first, while the body is still in its space with its constraints, through which
		// the neighbours are found.
		wakeup_neighbours();
		if (inertia_update_list.in_list())
			get_space()->body_remove_from_inertia_update_list(&inertia_update_list);
		if (active_list.in_list())
			get_space()->body_remove_from_active_list(&active_list);
		if (direct_state_query_list.in_list())
			get_space()->body_remove_from_state_query_list(&direct_state_query_list);
	}
	_set_space(p_space);
	if (get_space()) {
		// A request made outside a space was not queued, so the inertia is asked for again here.
		// The active flag has also outlived the change and is turned back into a place in the
		// list.
		_update_inertia();
		if (active)
			get_space()->body_add_to_active_list(&active_list);
	}
}

Vector2 Body2DSW::_area_gravity(const Area2DSW *p_area) const {
	if (p_area->is_gravity_point()) {
		// For a point area the gravity vector is a place in the area's own coordinates, and v
		// leads from the body to it.
		Vector2 v = p_area->get_transform().xform(p_area->get_gravity_vector()) - get_transform().get_origin();
		if (p_area->get_gravity_distance_scale() > 0) {
			// The pull falls with the square of the scaled distance plus one: gravity 98, scale
			// 0.1 and distance 10 give d = 2 and a pull of 24.5. The one added keeps the divisor
			// from reaching zero, and double keeps the square in range.
			double d = double(v.length()) * p_area->get_gravity_distance_scale() + 1;
			return v.normalized() * float(p_area->get_gravity() / (d * d));
		}
		return v.normalized() * p_area->get_gravity();
	}
	return p_area->get_gravity_vector() * p_area->get_gravity();
}

// Gravity times a heavy mass (past about 3.5e36 at 98), or a huge gravity
// times an ordinary one, is no force a float holds: then its pull is taken
// as it is, and the applied force as the change of velocity it gives, both
// before the damping.
void Body2DSW::_integrate_heavy_force(float p_step) {
	// The mass is left out of the gravity term, where it would cancel: gravity 98 over a step of
	// 1/60 adds about 1.63 for any mass.
	linear_velocity += gravity * p_step + applied_force * (_inv_mass * p_step);
}

void Body2DSW::integrate_forces(float p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC)
		return;
	Area2DSW *def_area = get_space()->get_default_area();
	CHECK_COND(!def_area);

	int ac = areas.size();
	bool stopped = false;
	gravity = Vector2();
	Area2DSW *damp_area = def_area;
	if (ac) {
		// Ascending priority, stable: equal priorities keep their order of entry.
		for (int i = 1; i < ac; i++) {
			// Held as a copy because the shifting below overwrites its slot. The sorted order
			// stays in the body's list, so a later step with the same areas and priorities makes
			// one comparison for each.
			AreaCMP a = areas[i];
			int j = i - 1;
			while (j >= 0 && a.area->get_priority() < areas[j].area->get_priority()) {
				areas.set(j + 1, areas[j]);
				j--;
			}
			areas.set(j + 1, a);
		}
		const AreaCMP *aa = areas.ptr();
		damp_area = aa[ac - 1].area;
		// From the highest priority down, adding up until an area replaces the rest. With
		// priorities 9, 5 and 1 where 5 replaces, 9 and 5 count, while 1 and the default area do
		// not.
		for (int i = ac - 1; i >= 0; i--) {
			gravity += _area_gravity(aa[i].area);
			if (aa[i].area->get_space_override_mode() == Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE) {
				stopped = true;
				break;
			}
		}
	}
	if (!stopped)
		gravity += _area_gravity(def_area);
	gravity *= gravity_scale;

	// Zero is a damping of the body's own, meaning none; only a negative value falls back. Unlike
	// gravity, the area's damping is not summed but comes from the one of highest priority, or
	// from the default area when there is no other.
	area_angular_damp = angular_damp >= 0 ? angular_damp : damp_area->get_angular_damp();
	area_linear_damp = linear_damp >= 0 ? linear_damp : damp_area->get_linear_damp();

	Vector2 motion;
	bool do_motion = false;

	if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
		// Computes the velocities that take the body to its target in one step.
		motion = new_transform.get_origin() - get_transform().get_origin();
		linear_velocity = motion / p_step;
		// The old y axis seen from the new basis. Without a turn it is (0, 1) and atan2 gives 0;
		// otherwise its angle from the y axis is the turn for this step.
		Vector2 v = new_transform.affine_inverse().basis_xform(get_transform().cols[1]);
		angular_velocity = float(std::atan2(v.x, v.y)) / p_step;
		do_motion = true;
	} else {
		// When the body leaves integration to its callback, the velocities stay untouched here.
		// Gravity and damping were still worked out above, so the callback can read them.
		if (!omit_force_integration) {
			Vector2 force = gravity * mass;
			force += applied_force;
			// Not finite: NaN or an infinity in either term, or (harmlessly)
			// two terms that together pass the float range.
			if (__builtin_expect(!(std::fabs(force.x + force.y) <= FLT_MAX), 0)) {
				_integrate_heavy_force(p_step);
				// The pull is already in the velocity; a zero force keeps the line below from
				// adding it twice.
				force = Vector2();
			}
			float torque = applied_torque;

			float damp = 1.0f - p_step * area_linear_damp;
			// A factor below zero would turn the velocity round. With a step of 1/60, a damping of
			// 0.1 keeps about 0.998 of it and any damping above 60 stops the body.
			if (damp < 0)
				damp = 0;
			float angular_damp_factor = 1.0f - p_step * area_angular_damp;
			if (angular_damp_factor < 0)
				angular_damp_factor = 0;

			// Damping acts on the velocity the body came with; the force of this step is added
			// afterwards and is damped from the next step on.
			linear_velocity *= damp;
			angular_velocity *= angular_damp_factor;

			linear_velocity += force * (_inv_mass * p_step);
			angular_velocity += _inv_inertia * torque * p_step;
		}
		if (continuous_cd_mode != Physics2DServer::CCD_MODE_DISABLED) {
			motion = new_transform.get_origin() - get_transform().get_origin();
			do_motion = true;
		}
	}

	// Biased velocities last for one step: integrate_velocities adds them to the movement but not
	// to the stored velocities. Left over, they would move the body again.
	biased_angular_velocity = 0;
	biased_linear_velocity = Vector2();

	if (do_motion)
		_update_shapes_with_motion(motion);

	// Last step's contacts are forgotten only by count; their entries stay and are written over.
	contact_count = 0;
}

void Body2DSW::integrate_velocities(float p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC)
		return;

	// Placed before the kinematic return, so that kinematic bodies get their callback as well.
	if (fi_callback && !direct_state_query_list.in_list())
		get_space()->body_add_to_state_query_list(&direct_state_query_list);

	if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
		_set_transform(new_transform, false);
		_set_inv_transform(new_transform.affine_inverse());
		// A body that has reached its target is stepped once more: that step measures a motion of
		// zero and ends here. One that reports contacts stays active.
		if (contacts.size() == 0 && linear_velocity == Vector2() && angular_velocity == 0)
			set_active(false); // stopped moving: deactivate
		return;
	}

	float total_angular_velocity = angular_velocity + biased_angular_velocity;
	Vector2 total_linear_velocity = linear_velocity + biased_linear_velocity;

	const float turn = total_angular_velocity * p_step;
	Vector2 pos = get_transform().get_origin() + total_linear_velocity * p_step;
	// The four floats of the two axes are compared as bits, so that even a difference in the sign
	// of a zero counts. The origin is not among them.
	uint32_t basis[4];
	memcpy(basis, &get_transform().cols[0], sizeof(basis));
	uint32_t turn_bits;
	memcpy(&turn_bits, &turn, sizeof(turn_bits));
	// A body that does not turn can skip the trigonometry if this very basis is known to come out
	// of it unchanged. The sign of the zero turn must match too, since +0 and -0 compare equal but
	// can lead to different bits.
	const bool still = turn == 0 && (turn_bits & 0x80000000u) == unturned_sign && memcmp(basis, unturned_basis, sizeof(basis)) == 0;
	Matrix32 t;
	if (still) {
		t = get_transform();
		t.cols[2] = pos;
	} else {
		t = Matrix32(get_transform().get_rotation() - turn, pos);
		// Remembered only when rebuilding at zero turn gave back the same bits, so the short way
		// above yields exactly what the long way would. A basis that changes when rebuilt is
		// worked out again in each step.
		if (turn == 0 && memcmp(basis, &t.cols[0], sizeof(basis)) == 0) {
			memcpy(unturned_basis, basis, sizeof(basis));
			unturned_sign = turn_bits & 0x80000000u;
		}
	}

	// The flag is false for the bodies whose shapes integrate_forces updates together with their
	// motion; kinematic bodies pass false above for the same reason.
	_set_transform(t, continuous_cd_mode == Physics2DServer::CCD_MODE_DISABLED);
	_set_inv_transform(get_transform().inverse());

	if (continuous_cd_mode != Physics2DServer::CCD_MODE_DISABLED)
		new_transform = get_transform();
}

// Reaches only the bodies that share a constraint with this one, not those beyond them. E.index is
// this body's own place in the constraint and is passed over; only rigid bodies are woken.
void Body2DSW::wakeup_neighbours() {
	for (const Body2DConstraintList::Entry &E : constraints) {
		const Constraint2DSW *c = E.constraint;
		Body2DSW **n = c->get_body_ptr();
		int bc = c->get_body_count();
		for (int i = 0; i < bc; i++) {
			if (i == E.index)
				continue;
			Body2DSW *b = n[i];
			if (b->mode != Physics2DServer::BODY_MODE_RIGID)
				continue;
			if (!b->is_active())
				b->set_active(true);
		}
	}
}

void Body2DSW::call_queries() {
	if (!fi_callback)
		return;
	Physics2DDirectBodyStateSW *dbs = Physics2DDirectBodyStateSW::singleton;
	CHECK_COND(!dbs);

	Object *obj = ObjectDB::get_instance(fi_callback->id);
	if (!obj) {
		// The receiver is gone, so the callback is removed and the body is no longer queued for
		// it. This deletes fi_callback, which must not be read afterwards.
		set_force_integration_callback(0, StringName());
		return;
	}
	// Copies: the callback may replace or remove itself.
	StringName method = fi_callback->method;
	Variant udata = fi_callback->udata;
	// The state object is shared by all bodies and points at this one only during the call. It is
	// reset below, so a script that keeps it finds its accessors refusing instead of reading
	// another body.
	dbs->body = this;
	Variant v = dbs;
	const Variant *vp[2] = { &v, &udata };
	Variant::CallError ce;
	// Without user data the method is called with one argument, so it need not declare a second.
	int argc = (udata.get_type() == Variant::NIL) ? 1 : 2;
	obj->call(method, vp, argc, ce);
	dbs->body = nullptr;
}

bool Body2DSW::sleep_test(float p_step) {
	// Bodies that forces do not move never stand in the way of sleep.
	if (mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC)
		return true;
	if (mode == Physics2DServer::BODY_MODE_CHARACTER)
		return !active;
	if (!can_sleep)
		return false;
	// The linear speed is compared squared, which saves a square root.
	if (std::fabs(angular_velocity) < get_space()->get_body_angular_velocity_sleep_treshold() &&
	    linear_velocity.length_squared() < get_space()->get_body_linear_velocity_sleep_treshold() * get_space()->get_body_linear_velocity_sleep_treshold()) {
		still_time += p_step;
		// The time must be passed, not just reached: with a limit of 0.5 and steps of 0.125, four
		// still steps give 0.5 and the fifth allows sleep. One faster step starts the count again.
		return still_time > get_space()->get_body_time_to_sleep();
	}
	still_time = 0;
	return false;
}

// Replaces the whole record, so a pointer to the old one is dead after this call. An id of 0 only
// removes it.
void Body2DSW::set_force_integration_callback(uint32_t p_id, const StringName &p_method, const Variant &p_udata) {
	if (fi_callback) {
		memdelete(fi_callback);
		fi_callback = nullptr;
	}
	if (p_id != 0) {
		fi_callback = memnew(ForceIntegrationCallback);
		fi_callback->id = p_id;
		fi_callback->method = p_method;
		fi_callback->udata = p_udata;
	}
}

void Body2DSW::set_max_contacts_reported(int p_size) {
	CHECK_COND(p_size < 0);
	contacts.resize(p_size);
	// Old entries are blanked too, and the count goes to 0, so nothing recorded under the former
	// size can be read.
	for (int i = 0; i < p_size; i++)
		contacts.set(i, Contact());
	contact_count = 0;
	// A kinematic body that reports contacts has to be stepped even when it does not move.
	if (mode == Physics2DServer::BODY_MODE_KINEMATIC && p_size)
		set_active(true);
}

// Finds the first place whose entry is not below p_rid, in a list that must be sorted. In 2, 5, 9
// the value 5 gives 1, 6 gives 2 and 10 gives 3, which is past the end, so callers test the place
// before reading it.
static int _body2d_exception_pos(const Vector<RID> &p_set, const RID &p_rid) {
	int lo = 0, hi = p_set.size();
	while (lo < hi) {
		int mid = (lo + hi) / 2;
		if (p_set[mid] < p_rid)
			lo = mid + 1;
		else
			hi = mid;
	}
	return lo;
}

void Body2DSW::add_exception(const RID &p_exception) {
	int pos = _body2d_exception_pos(exceptions, p_exception);
	if (pos < exceptions.size() && exceptions[pos] == p_exception)
		return;
	// Inserting at the found place keeps the list sorted and free of duplicates, as the search
	// needs.
	exceptions.insert(pos, p_exception);
}

void Body2DSW::remove_exception(const RID &p_exception) {
	int pos = _body2d_exception_pos(exceptions, p_exception);
	if (pos < exceptions.size() && exceptions[pos] == p_exception)
		exceptions.remove(pos);
}

bool Body2DSW::_listed_exception(const RID &p_exception) const {
	int pos = _body2d_exception_pos(exceptions, p_exception);
	return pos < exceptions.size() && exceptions[pos] == p_exception;
}

Body2DSW::Body2DSW()
    : CollisionObject2DSW(TYPE_BODY), active_list(this), inertia_update_list(this), direct_state_query_list(this) {
	_set_static(false);
}

Body2DSW::~Body2DSW() {
	if (fi_callback)
		memdelete(fi_callback);
}

// Direct body state

Physics2DDirectBodyStateSW *Physics2DDirectBodyStateSW::singleton = nullptr;

// The accessors below start with one of these checks, because the state object has a body only
// while a callback runs.
#define OV_DBS_BODY_V(m_ret) CHECK_COND_V(!body, m_ret)
#define OV_DBS_BODY() CHECK_COND(!body)
// The index is held against contact_count, not the size of the array, so entries left from earlier
// steps cannot be reached. It expects the parameter to be called p_contact_idx.
#define OV_DBS_CONTACT_V(m_ret) \
	OV_DBS_BODY_V(m_ret);       \
	CHECK_INDEX_V(p_contact_idx, body->contact_count, m_ret)

Vector2 Physics2DDirectBodyStateSW::get_total_gravity() const {
	OV_DBS_BODY_V(Vector2());
	// The value of the last integrate_forces, with the body's gravity scale already applied.
	return body->gravity;
}
float Physics2DDirectBodyStateSW::get_total_angular_damp() const {
	OV_DBS_BODY_V(0);
	return body->area_angular_damp;
}
float Physics2DDirectBodyStateSW::get_total_linear_damp() const {
	OV_DBS_BODY_V(0);
	return body->area_linear_damp;
}
float Physics2DDirectBodyStateSW::get_inverse_mass() const {
	OV_DBS_BODY_V(0);
	return body->_inv_mass;
}
float Physics2DDirectBodyStateSW::get_inverse_inertia() const {
	OV_DBS_BODY_V(0);
	return body->_inv_inertia;
}
void Physics2DDirectBodyStateSW::set_linear_velocity(const Vector2 &p_velocity) {
	OV_DBS_BODY();
	CHECK_COND(!_sw2d_finite(p_velocity));
	body->set_linear_velocity(p_velocity);
}
Vector2 Physics2DDirectBodyStateSW::get_linear_velocity() const {
	OV_DBS_BODY_V(Vector2());
	return body->get_linear_velocity();
}
void Physics2DDirectBodyStateSW::set_angular_velocity(float p_velocity) {
	OV_DBS_BODY();
	CHECK_COND(!std::isfinite(p_velocity));
	body->set_angular_velocity(p_velocity);
}
float Physics2DDirectBodyStateSW::get_angular_velocity() const {
	OV_DBS_BODY_V(0);
	return body->get_angular_velocity();
}
void Physics2DDirectBodyStateSW::set_transform(const Matrix32 &p_transform) {
	OV_DBS_BODY();
	// Goes through set_state, so the finite check and the handling by mode apply: for a kinematic
	// body this usually sets a target rather than a place.
	body->set_state(Physics2DServer::BODY_STATE_TRANSFORM, p_transform);
}
Matrix32 Physics2DDirectBodyStateSW::get_transform() const {
	OV_DBS_BODY_V(Matrix32());
	return body->get_transform();
}
void Physics2DDirectBodyStateSW::set_sleep_state(bool p_enable) {
	OV_DBS_BODY();
	// Sets the flag directly: unlike the sleeping state in set_state, it keeps the velocities.
	body->set_active(!p_enable);
}
bool Physics2DDirectBodyStateSW::is_sleeping() const {
	OV_DBS_BODY_V(false);
	return !body->is_active();
}
int Physics2DDirectBodyStateSW::get_contact_count() const {
	OV_DBS_BODY_V(0);
	return body->contact_count;
}
Vector2 Physics2DDirectBodyStateSW::get_contact_local_pos(int p_contact_idx) const {
	OV_DBS_CONTACT_V(Vector2());
	return body->contacts[p_contact_idx].local_pos;
}
Vector2 Physics2DDirectBodyStateSW::get_contact_local_normal(int p_contact_idx) const {
	OV_DBS_CONTACT_V(Vector2());
	return body->contacts[p_contact_idx].local_normal;
}
int Physics2DDirectBodyStateSW::get_contact_local_shape(int p_contact_idx) const {
	OV_DBS_CONTACT_V(-1);
	return body->contacts[p_contact_idx].local_shape;
}
RID Physics2DDirectBodyStateSW::get_contact_collider(int p_contact_idx) const {
	OV_DBS_CONTACT_V(RID());
	return body->contacts[p_contact_idx].collider;
}
Vector2 Physics2DDirectBodyStateSW::get_contact_collider_pos(int p_contact_idx) const {
	OV_DBS_CONTACT_V(Vector2());
	return body->contacts[p_contact_idx].collider_pos;
}
uint32_t Physics2DDirectBodyStateSW::get_contact_collider_id(int p_contact_idx) const {
	OV_DBS_CONTACT_V(0);
	return body->contacts[p_contact_idx].collider_instance_id;
}
int Physics2DDirectBodyStateSW::get_contact_collider_shape(int p_contact_idx) const {
	OV_DBS_CONTACT_V(0);
	return body->contacts[p_contact_idx].collider_shape;
}
// The metadata of the collider's shape, found through the collider's
// handle in this body's space; nil when the collider or the shape is gone.
Variant Physics2DDirectBodyStateSW::get_contact_collider_shape_metadata(int p_contact_idx) const {
	OV_DBS_CONTACT_V(Variant());
	const Body2DSW::Contact &c = body->contacts[p_contact_idx];
	Space2DSW *space = body->get_space();
	if (!space)
		return Variant();
	const Space2DSW::ObjectSet &objects = space->get_objects();
	// Walks the objects of the space until the handle matches, so the cost grows with their
	// number. The contact holds no pointer to the collider, which may have left since it was
	// recorded.
	for (const Space2DSW::ObjectSet::Element *E = objects.front(); E; E = E->next()) {
		if (E->get()->get_self() == c.collider) {
			// The collider may have lost shapes since the contact was recorded.
			if (c.collider_shape < 0 || c.collider_shape >= E->get()->get_shape_count())
				return Variant();
			return E->get()->get_shape_metadata(c.collider_shape);
		}
	}
	return Variant();
}
Vector2 Physics2DDirectBodyStateSW::get_contact_collider_velocity_at_pos(int p_contact_idx) const {
	OV_DBS_CONTACT_V(Vector2());
	return body->contacts[p_contact_idx].collider_velocity_at_pos;
}
Physics2DDirectSpaceState *Physics2DDirectBodyStateSW::get_space_state() {
	OV_DBS_BODY_V(nullptr);
	CHECK_COND_V(!body->get_space(), nullptr);
	return body->get_space()->get_direct_state();
}

#undef OV_DBS_BODY_V
#undef OV_DBS_BODY
#undef OV_DBS_CONTACT_V
