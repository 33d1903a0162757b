#include "servers/physics/body_sw.h"

#include "core/math/math_funcs.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics/space_sw.h"

#include <cmath>
#include <cstddef>

// Below this a share of mass or a moment counts as nothing.
static constexpr float BODY3D_EPSILON = 1e-12f;

void BodySW::_update_inertia() {
	if (get_space() && !inertia_update_list.in_list())
		get_space()->body_add_to_inertia_update_list(&inertia_update_list);
}

// basis * diag(inverse inertia) * basis transposed. Row i of the product
// is the basis applied to row i of the scaled basis: the same products
// summed in the same order as the matrix product, without the copies.
void BodySW::_update_inertia_tensor() {
	const Matrix3 &b = get_transform().basis;
	for (int i = 0; i < 3; i++)
		_inv_inertia_tensor.rows[i] = b.xform(b.rows[i] * _inv_inertia);
}

void BodySW::update_inertias() {
	switch (mode) {
		case PhysicsServer::BODY_MODE_RIGID: {
			// Mass spread over the shapes by the volume of their world boxes
			// (margin included); equal shares when every box is flat. The
			// moment of a share about the body's axes is the shape's own plus
			// m (|r|^2 - r_i^2) for a shape placed at r.
			int count = get_shape_count();
			float total_area = 0;
			for (int i = 0; i < count; i++)
				total_area += get_shape_aabb(i).get_area();
			Vector3 inertia;
			for (int i = 0; i < count; i++) {
				const ShapeSW *shape = get_shape(i);
				float share = total_area > BODY3D_EPSILON ? get_shape_aabb(i).get_area() / total_area : 1.0f / count;
				float m = share * mass;
				Vector3 r = get_shape_transform(i).origin;
				float r2 = r.length_squared();
				inertia += shape->get_moment_of_inertia(m) + Vector3(r2 - r.x * r.x, r2 - r.y * r.y, r2 - r.z * r.z) * m;
			}
			for (int a = 0; a < 3; a++) {
				float v = inertia[a];
				_inv_inertia[a] = (v > BODY3D_EPSILON && std::isfinite(v)) ? 1.0f / v : 0;
				if (!std::isfinite(_inv_inertia[a]))
					_inv_inertia[a] = 0;
			}
			_inv_mass = mass > 0 ? 1.0f / mass : 0;
		} break;
		case PhysicsServer::BODY_MODE_CHARACTER: {
			_inv_inertia = Vector3();
			_inv_mass = 1.0f / mass;
		} break;
		case PhysicsServer::BODY_MODE_STATIC:
		case PhysicsServer::BODY_MODE_KINEMATIC: {
			_inv_inertia = Vector3();
			_inv_mass = 0;
		} break;
	}
	_update_inertia_tensor();
}

void BodySW::set_active(bool p_active) {
	if (active == p_active)
		return;
	active = p_active;
	if (!p_active) {
		if (get_space() && active_list.in_list())
			get_space()->body_remove_from_active_list(&active_list);
	} else {
		if (mode == PhysicsServer::BODY_MODE_STATIC)
			return; // marked active, but a static body is never stepped
		if (get_space() && !active_list.in_list())
			get_space()->body_add_to_active_list(&active_list);
	}
}

void BodySW::set_param(PhysicsServer::BodyParameter p_param, float p_value) {
	CHECK_COND(!std::isfinite(p_value));
	switch (p_param) {
		case PhysicsServer::BODY_PARAM_BOUNCE:
			bounce = p_value;
			break;
		case PhysicsServer::BODY_PARAM_FRICTION:
			friction = p_value;
			break;
		case PhysicsServer::BODY_PARAM_MASS: {
			// clang-format off
			CHECK_COND(p_value<=0);
			// clang-format on
			// A mass whose inverse is not finite (a denormal) is refused too.
			CHECK_COND(!std::isfinite(1.0f / p_value));
			mass = p_value;
			_update_inertia();
		} break;
		case PhysicsServer::BODY_PARAM_GRAVITY_SCALE:
			gravity_scale = p_value;
			break;
		case PhysicsServer::BODY_PARAM_LINEAR_DAMP:
			linear_damp = p_value;
			break;
		case PhysicsServer::BODY_PARAM_ANGULAR_DAMP:
			angular_damp = p_value;
			break;
		default: {
		}
	}
}

float BodySW::get_param(PhysicsServer::BodyParameter p_param) const {
	switch (p_param) {
		case PhysicsServer::BODY_PARAM_BOUNCE:
			return bounce;
		case PhysicsServer::BODY_PARAM_FRICTION:
			return friction;
		case PhysicsServer::BODY_PARAM_MASS:
			return mass;
		case PhysicsServer::BODY_PARAM_GRAVITY_SCALE:
			return gravity_scale;
		case PhysicsServer::BODY_PARAM_LINEAR_DAMP:
			return linear_damp;
		case PhysicsServer::BODY_PARAM_ANGULAR_DAMP:
			return angular_damp;
		default: {
		}
	}
	return 0;
}

void BodySW::set_mode(PhysicsServer::BodyMode p_mode) {
	PhysicsServer::BodyMode prev = mode;
	mode = p_mode;
	switch (p_mode) {
		case PhysicsServer::BODY_MODE_STATIC:
		case PhysicsServer::BODY_MODE_KINEMATIC: {
			_set_inv_transform(get_transform().affine_inverse());
			_inv_mass = 0;
			// Its inertia too, now: the update waits for a space, and a body
			// outside every space may still be joined to one inside. With
			// the identity it was made with, such a kinematic body took a
			// joint's turns and fed them back until they were NaN.
			_inv_inertia = Vector3();
			_update_inertia_tensor();
			_set_static(p_mode == PhysicsServer::BODY_MODE_STATIC);
			if (p_mode == PhysicsServer::BODY_MODE_STATIC && active_list.in_list() && get_space())
				get_space()->body_remove_from_active_list(&active_list);
			set_active(p_mode == PhysicsServer::BODY_MODE_KINEMATIC && contacts.size());
			linear_velocity = Vector3();
			angular_velocity = Vector3();
			if (mode == PhysicsServer::BODY_MODE_KINEMATIC && prev != mode)
				first_time_kinematic = true;
		} break;
		case PhysicsServer::BODY_MODE_RIGID:
		case PhysicsServer::BODY_MODE_CHARACTER: {
			_inv_mass = mass > 0 ? (1.0f / mass) : 0;
			_set_static(false);
			// A body listed as active but left out of the list while static.
			if (active && get_space() && !active_list.in_list())
				get_space()->body_add_to_active_list(&active_list);
		} break;
	}
	_update_inertia();
}

void BodySW::_shapes_changed() {
	_update_inertia();
	wakeup_neighbours();
}

void BodySW::set_linear_velocity(const Vector3 &p_velocity) {
	CHECK_COND(!_sw3d_finite(p_velocity));
	linear_velocity = p_velocity;
}

void BodySW::set_angular_velocity(const Vector3 &p_velocity) {
	CHECK_COND(!_sw3d_finite(p_velocity));
	angular_velocity = p_velocity;
}

void BodySW::set_applied_force(const Vector3 &p_force) {
	CHECK_COND(!_sw3d_finite(p_force));
	applied_force = p_force;
}

void BodySW::set_applied_torque(const Vector3 &p_torque) {
	CHECK_COND(!_sw3d_finite(p_torque));
	applied_torque = p_torque;
}

// A force or an impulse that would take the sums it joins past the float
// range is refused as a value that is not finite is: an infinite force
// made an infinite velocity, and that NaN at the first contact.
void BodySW::add_force(const Vector3 &p_force, const Vector3 &p_pos) {
	CHECK_COND(!_sw3d_finite(p_force) || !_sw3d_finite(p_pos));
	const Vector3 force = applied_force + p_force;
	const Vector3 torque = applied_torque + p_pos.cross(p_force);
	CHECK_COND(!_sw3d_finite(force) || !_sw3d_finite(torque));
	applied_force = force;
	applied_torque = torque;
}

void BodySW::apply_external_impulse(const Vector3 &p_pos, const Vector3 &p_j) {
	CHECK_COND(!_sw3d_finite(p_pos) || !_sw3d_finite(p_j));
	const Vector3 velocity = linear_velocity + p_j * _inv_mass;
	const Vector3 angular = angular_velocity + _inv_inertia_tensor.xform(p_pos.cross(p_j));
	CHECK_COND(!_sw3d_finite(velocity) || !_sw3d_finite(angular));
	linear_velocity = velocity;
	angular_velocity = angular;
}

void BodySW::set_state(PhysicsServer::BodyState p_state, const Variant &p_variant) {
	switch (p_state) {
		case PhysicsServer::BODY_STATE_TRANSFORM: {
			Transform value = p_variant;
			CHECK_COND(!is_transform_acceptable(value));
			if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
				new_transform = value;
				set_active(true);
				if (first_time_kinematic) {
					_set_transform(value);
					_set_inv_transform(get_transform().affine_inverse());
					first_time_kinematic = false;
				}
			} else if (mode == PhysicsServer::BODY_MODE_STATIC) {
				_set_transform(value);
				_set_inv_transform(get_transform().affine_inverse());
				wakeup_neighbours();
			} else {
				Transform t = value;
				t.orthonormalize();
				new_transform = get_transform(); // used as the old transform by continuous detection
				if (new_transform == t)
					break;
				_set_transform(t);
				_set_inv_transform(get_transform().inverse());
				_update_inertia_tensor();
			}
			wakeup();
		} break;
		case PhysicsServer::BODY_STATE_LINEAR_VELOCITY: {
			Vector3 v = p_variant;
			CHECK_COND(!_sw3d_finite(v));
			linear_velocity = v;
			wakeup();
		} break;
		case PhysicsServer::BODY_STATE_ANGULAR_VELOCITY: {
			Vector3 v = p_variant;
			CHECK_COND(!_sw3d_finite(v));
			angular_velocity = v;
			wakeup();
		} break;
		case PhysicsServer::BODY_STATE_SLEEPING: {
			if (mode == PhysicsServer::BODY_MODE_STATIC || mode == PhysicsServer::BODY_MODE_KINEMATIC)
				break;
			bool do_sleep = p_variant;
			if (do_sleep) {
				linear_velocity = Vector3();
				angular_velocity = Vector3();
				set_active(false);
			} else {
				set_active(true);
			}
		} break;
		case PhysicsServer::BODY_STATE_CAN_SLEEP: {
			can_sleep = p_variant;
			if (mode == PhysicsServer::BODY_MODE_RIGID && !active && !can_sleep)
				set_active(true);
		} break;
	}
}

Variant BodySW::get_state(PhysicsServer::BodyState p_state) const {
	switch (p_state) {
		case PhysicsServer::BODY_STATE_TRANSFORM:
			return get_transform();
		case PhysicsServer::BODY_STATE_LINEAR_VELOCITY:
			return linear_velocity;
		case PhysicsServer::BODY_STATE_ANGULAR_VELOCITY:
			return angular_velocity;
		case PhysicsServer::BODY_STATE_SLEEPING:
			return !is_active();
		case PhysicsServer::BODY_STATE_CAN_SLEEP:
			return can_sleep;
	}
	return Variant();
}

void BodySW::set_space(SpaceSW *p_space) {
	if (get_space()) {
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
		_update_inertia();
		if (active && mode != PhysicsServer::BODY_MODE_STATIC)
			get_space()->body_add_to_active_list(&active_list);
	}
}

Vector3 BodySW::_area_gravity(const AreaSW *p_area) const {
	if (p_area->is_gravity_point()) {
		Vector3 v = p_area->get_transform().xform(p_area->get_gravity_vector()) - get_transform().origin;
		real_t d = v.length();
		if (d <= 0)
			return Vector3();
		float magnitude = p_area->get_gravity();
		if (p_area->get_gravity_distance_scale() > 0) {
			double f = double(d) * p_area->get_gravity_distance_scale() + 1;
			magnitude = float(p_area->get_gravity() / std::pow(f, 2.0));
		}
		return v / d * magnitude;
	}
	return p_area->get_gravity_vector() * p_area->get_gravity();
}

// Gravity times a mass can be no force a float holds: a mass near the
// float range (past about 3.5e37 at 9.8), or an area's strong gravity on a
// heavy body (past 3.4e8 on 1e30 kg). Then the pull is taken as it is,
// with the applied force apart.
// Reached when one of the velocities the step would give is not finite (or
// their sum is not). A pull or a torque that would still take its velocity
// past the float range (areas' gravity times a large scale, a torque on a
// light and small body) is dropped for this step, and only the damping
// applies: an infinite velocity turned NaN at the first contact or joint,
// and the NaN reached every body joined to it.
static inline Vector3 _body3d_damped(const Vector3 &p_velocity, float p_damp) {
	const Vector3 damped = p_velocity * p_damp;
	return _sw3d_finite(damped) ? damped : p_velocity;
}

void BodySW::_integrate_heavy_force(float p_damp, float p_angular_damp, float p_step) {
	const Vector3 force = gravity * mass + applied_force;
	Vector3 velocity;
	if (_sw3d_finite(force))
		velocity = linear_velocity * p_damp + force * (_inv_mass * p_step);
	else
		velocity = linear_velocity * p_damp + (gravity * p_step + applied_force * (_inv_mass * p_step));
	linear_velocity = _sw3d_finite(velocity) ? velocity : _body3d_damped(linear_velocity, p_damp);
	const Vector3 angular = angular_velocity * p_angular_damp + _inv_inertia_tensor.xform(applied_torque) * p_step;
	angular_velocity = _sw3d_finite(angular) ? angular : _body3d_damped(angular_velocity, p_angular_damp);
}

void BodySW::integrate_forces(float p_step) {
	if (mode == PhysicsServer::BODY_MODE_STATIC)
		return;
	AreaSW *def_area = get_space()->get_default_area();
	CHECK_COND(!def_area);

	int ac = areas.size();
	bool stopped = false;
	gravity = Vector3();
	AreaSW *damp_area = def_area;
	if (ac) {
		// Ascending priority, stable: equal priorities keep their order of entry.
		for (int i = 1; i < ac; i++) {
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
		for (int i = ac - 1; i >= 0; i--) {
			gravity += _area_gravity(aa[i].area);
			if (aa[i].area->get_space_override_mode() == PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE) {
				stopped = true;
				break;
			}
		}
	}
	if (!stopped)
		gravity += _area_gravity(def_area);
	gravity *= gravity_scale;

	area_angular_damp = angular_damp >= 0 ? angular_damp : damp_area->get_angular_damp();
	area_linear_damp = linear_damp >= 0 ? linear_damp : damp_area->get_linear_damp();

	Vector3 motion;
	bool do_motion = false;

	if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
		// The velocities that take the body to its target in one step.
		motion = new_transform.origin - get_transform().origin;
		linear_velocity = motion / p_step;
		Matrix3 rot = new_transform.basis.orthonormalized().transposed() * get_transform().basis.orthonormalized();
		Vector3 axis;
		real_t angle = 0;
		rot.get_axis_and_angle(axis, angle);
		real_t al = axis.length();
		axis = al > 0 ? axis / al : Vector3();
		angular_velocity = axis * (angle / p_step);
		if (!_sw3d_finite(angular_velocity))
			angular_velocity = Vector3();
		do_motion = true;
	} else {
		if (!omit_force_integration) {
			Vector3 force = gravity * mass + applied_force;
			Vector3 torque = applied_torque;

			float damp = 1.0f - p_step * area_linear_damp;
			if (damp < 0)
				damp = 0;
			float angular_damp_factor = 1.0f - p_step * area_angular_damp;
			if (angular_damp_factor < 0)
				angular_damp_factor = 0;

			// One test of the sum of the new velocities' components: it is
			// not finite when one of them is not (or when they are near the
			// range, which the out-of-line path then tells apart).
			const Vector3 velocity = linear_velocity * damp + force * (_inv_mass * p_step);
			const Vector3 angular = angular_velocity * angular_damp_factor + _inv_inertia_tensor.xform(torque) * p_step;
			const float velocity_sum = velocity.x + velocity.y + velocity.z + (angular.x + angular.y + angular.z);
			if (__builtin_expect(velocity_sum - velocity_sum == 0, 1)) {
				linear_velocity = velocity;
				angular_velocity = angular;
			} else {
				_integrate_heavy_force(damp, angular_damp_factor, p_step);
			}
		}
		if (continuous_cd) {
			motion = linear_velocity * p_step;
			do_motion = true;
		}
	}

	applied_force = Vector3();
	applied_torque = Vector3();
	biased_angular_velocity = Vector3();
	biased_linear_velocity = Vector3();

	if (do_motion)
		_update_shapes_with_motion(motion);

	contact_count = 0;
}

// A basis vector brought to unit length. A body's basis is orthonormal to
// within a few units in the last place after every step, so its vectors'
// squared lengths lie within 1e-4 of 1, where 1 / sqrt(l2) is
// 1.5 - 0.5 l2 to within 3/8 (l2 - 1)^2 < 4e-9, below the float spacing
// at 1: that form takes a multiply and a fused add where the root and the
// division it replaces are the longest waits of a turning body's step.
// Anything farther from unit length (a basis set with a scale, NaN) takes
// the root.
static _FORCE_INLINE_ Vector3 _body3d_unit(const Vector3 &p_v) {
	const real_t l2 = p_v.x * p_v.x + p_v.y * p_v.y + p_v.z * p_v.z;
	if (std::fabs(l2 - 1) < 1e-4f)
		return p_v * (1.5f - 0.5f * l2);
	return _sw3d_normalized(p_v);
}

// Matrix3::orthonormalize (Gram-Schmidt over the columns, in their order),
// inline, with each vector brought to unit length as above.
static _FORCE_INLINE_ void _body3d_orthonormalize(Matrix3 &r_basis) {
	const Vector3 x = _body3d_unit(r_basis.get_axis(0));
	Vector3 y = r_basis.get_axis(1);
	Vector3 z = r_basis.get_axis(2);
	y = _body3d_unit(y - x * (x.dot(y)));
	z = _body3d_unit(z - x * (x.dot(z)) - y * (y.dot(z)));
	r_basis.set_axis(0, x);
	r_basis.set_axis(1, y);
	r_basis.set_axis(2, z);
}

// Matrix3(axis, angle) for a unit axis, inline and in float throughout
// (the float sine and cosine, 1 - cos made once): the rows are written
// once, and nothing waits on a conversion to double and back.
static _FORCE_INLINE_ Matrix3 _body3d_turn(const Vector3 &p_axis, real_t p_phi) {
	const Vector3 axis_sq(p_axis.x * p_axis.x, p_axis.y * p_axis.y, p_axis.z * p_axis.z);
	const real_t cosine = std::cos(p_phi);
	const real_t sine = std::sin(p_phi);
	const real_t versine = real_t(1) - cosine;
	const real_t xy = p_axis.x * p_axis.y * versine, yz = p_axis.y * p_axis.z * versine, zx = p_axis.z * p_axis.x * versine;
	const Vector3 s = p_axis * sine;
	return Matrix3(axis_sq.x + cosine * (real_t(1) - axis_sq.x), xy + s.z, zx - s.y,
	               xy - s.z, axis_sq.y + cosine * (real_t(1) - axis_sq.y), yz + s.x,
	               zx + s.y, yz - s.x, axis_sq.z + cosine * (real_t(1) - axis_sq.z));
}

void BodySW::integrate_velocities(float p_step) {
	if (mode == PhysicsServer::BODY_MODE_STATIC)
		return;

	if (fi_callback && !direct_state_query_list.in_list())
		get_space()->body_add_to_state_query_list(&direct_state_query_list);

	if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
		_set_transform(new_transform, false);
		_set_inv_transform(get_transform().affine_inverse());
		if (contacts.size() == 0 && linear_velocity == Vector3() && angular_velocity == Vector3())
			set_active(false); // stopped moving: deactivate
		return;
	}

	if (axis_lock != PhysicsServer::BODY_AXIS_LOCK_DISABLED) {
		int axis = axis_lock - 1;
		for (int i = 0; i < 3; i++) {
			if (i == axis) {
				linear_velocity[i] = 0;
				biased_linear_velocity[i] = 0;
			} else {
				angular_velocity[i] = 0;
				biased_angular_velocity[i] = 0;
			}
		}
	}

	Vector3 total_angular_velocity = angular_velocity + biased_angular_velocity;
	Transform t = get_transform();
	const Vector3 &tw = total_angular_velocity;
	real_t w = _sw3d_sqrt(tw.x * tw.x + tw.y * tw.y + tw.z * tw.z);
	const bool turned = w != 0;
	if (turned) {
		t.basis = _body3d_turn(total_angular_velocity * (real_t(1) / w), -w * p_step) * t.basis;
		_body3d_orthonormalize(t.basis);
	}
	t.origin += (linear_velocity + biased_linear_velocity) * p_step;

	_set_transform(t); // refused beyond the distance limit: the body stays
	// inverse(), written out.
	const Transform &now = get_transform();
	const Vector3 *r = now.basis.rows;
	Transform inv(Matrix3(r[0].x, r[1].x, r[2].x, r[0].y, r[1].y, r[2].y, r[0].z, r[1].z, r[2].z));
	inv.origin = inv.basis.xform(-now.origin);
	_set_inv_transform(inv);
	// The tensor follows the basis (and the inverse inertia, which changes
	// only with an update of both): a body that did not turn keeps it.
	if (turned)
		_update_inertia_tensor();
}

void BodySW::wakeup_neighbours() {
	const ConstraintList::Entry *entries = constraint_map.ptr();
	for (int k = 0; k < constraint_map.slots(); k++) {
		const ConstraintList::Entry *E = &entries[k];
		const ConstraintSW *c = E->key();
		if (!c)
			continue;
		BodySW **n = c->get_body_ptr();
		int bc = c->get_body_count();
		for (int i = 0; i < bc; i++) {
			if (i == E->get())
				continue;
			BodySW *b = n[i];
			if (b->mode != PhysicsServer::BODY_MODE_RIGID)
				continue;
			if (!b->is_active())
				b->set_active(true);
		}
	}
}

void BodySW::call_queries() {
	if (!fi_callback)
		return;
	PhysicsDirectBodyStateSW *dbs = PhysicsDirectBodyStateSW::singleton;
	CHECK_COND(!dbs);

	Object *obj = ObjectDB::get_instance(fi_callback->id);
	if (!obj) {
		set_force_integration_callback(0, StringName());
		return;
	}
	// Copies: the callback may replace or remove itself.
	StringName method = fi_callback->method;
	Variant udata = fi_callback->udata;
	dbs->body = this;
	Variant v = dbs;
	const Variant *vp[2] = { &v, &udata };
	Variant::CallError ce;
	int argc = (udata.get_type() == Variant::NIL) ? 1 : 2;
	obj->call(method, vp, argc, ce);
	dbs->body = nullptr;
}

bool BodySW::sleep_test(float p_step) {
	if (mode == PhysicsServer::BODY_MODE_STATIC || mode == PhysicsServer::BODY_MODE_KINEMATIC)
		return true;
	if (mode == PhysicsServer::BODY_MODE_CHARACTER)
		return !active;
	if (!can_sleep)
		return false;
	float lin = get_space()->get_body_linear_velocity_sleep_treshold();
	if (angular_velocity.length() < get_space()->get_body_angular_velocity_sleep_treshold() && linear_velocity.length_squared() < lin * lin) {
		still_time += p_step;
		return still_time > get_space()->get_body_time_to_sleep();
	}
	still_time = 0;
	return false;
}

void BodySW::set_force_integration_callback(uint32_t p_id, const StringName &p_method, const Variant &p_udata) {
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

void BodySW::set_max_contacts_reported(int p_size) {
	CHECK_COND(p_size < 0);
	if (p_size > MAX_CONTACTS_REPORTED) {
		PRINT_ERROR("Too many contacts reported; keeping 65536.");
		p_size = MAX_CONTACTS_REPORTED;
	}
	contacts.resize(p_size);
	for (int i = 0; i < p_size; i++)
		contacts.set(i, Contact());
	contact_count = 0;
	if (mode == PhysicsServer::BODY_MODE_KINEMATIC && p_size)
		set_active(true);
}

static int _body3d_exception_pos(const Vector<RID> &p_set, const RID &p_rid) {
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

void BodySW::add_exception(const RID &p_exception) {
	int pos = _body3d_exception_pos(exceptions, p_exception);
	if (pos < exceptions.size() && exceptions[pos] == p_exception)
		return;
	exceptions.insert(pos, p_exception);
}

void BodySW::remove_exception(const RID &p_exception) {
	int pos = _body3d_exception_pos(exceptions, p_exception);
	if (pos < exceptions.size() && exceptions[pos] == p_exception)
		exceptions.remove(pos);
}

bool BodySW::_has_exception(const RID &p_exception) const {
	int pos = _body3d_exception_pos(exceptions, p_exception);
	return pos < exceptions.size() && exceptions[pos] == p_exception;
}

BodySW::BodySW()
    : BodySW(nullptr, 0) {}

BodySW::BodySW(ConstraintList::Entry *p_room, int p_capacity)
    : CollisionObjectSW(TYPE_BODY), active_list(this), inertia_update_list(this), direct_state_query_list(this), constraint_map(p_room, p_capacity) {
	// The contact batches read each velocity as four floats: the fourth must
	// still lie inside the body.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
	static_assert(offsetof(BodySW, linear_velocity) + 4 * sizeof(float) <= sizeof(BodySW) && offsetof(BodySW, angular_velocity) + 4 * sizeof(float) <= sizeof(BodySW) &&
			      offsetof(BodySW, biased_linear_velocity) + 4 * sizeof(float) <= sizeof(BodySW) && offsetof(BodySW, biased_angular_velocity) + 4 * sizeof(float) <= sizeof(BodySW),
		      "a velocity is the last field of the body");
#pragma GCC diagnostic pop
	_set_static(false);
}

BodySW::~BodySW() {
	if (fi_callback)
		memdelete(fi_callback);
}

// Direct body state

PhysicsDirectBodyStateSW *PhysicsDirectBodyStateSW::singleton = nullptr;

PhysicsDirectBodyStateSW::PhysicsDirectBodyStateSW() {
	singleton = this;
}

PhysicsDirectBodyStateSW::~PhysicsDirectBodyStateSW() {
	if (singleton == this)
		singleton = nullptr;
}

#define OV_DBS3_BODY_V(m_ret) CHECK_COND_V(!body, m_ret)
#define OV_DBS3_BODY() CHECK_COND(!body)
#define OV_DBS3_CONTACT_V(m_ret) \
	OV_DBS3_BODY_V(m_ret);       \
	CHECK_INDEX_V(p_contact_idx, body->contact_count, m_ret)

Vector3 PhysicsDirectBodyStateSW::get_total_gravity() const {
	OV_DBS3_BODY_V(Vector3());
	return body->gravity;
}
float PhysicsDirectBodyStateSW::get_total_angular_damp() const {
	OV_DBS3_BODY_V(0);
	return body->area_angular_damp;
}
float PhysicsDirectBodyStateSW::get_total_linear_damp() const {
	OV_DBS3_BODY_V(0);
	return body->area_linear_damp;
}
float PhysicsDirectBodyStateSW::get_inverse_mass() const {
	OV_DBS3_BODY_V(0);
	return body->_inv_mass;
}
Vector3 PhysicsDirectBodyStateSW::get_inverse_inertia() const {
	OV_DBS3_BODY_V(Vector3());
	return body->_inv_inertia;
}
Matrix3 PhysicsDirectBodyStateSW::get_inverse_inertia_tensor() const {
	OV_DBS3_BODY_V(Matrix3());
	return body->_inv_inertia_tensor;
}
void PhysicsDirectBodyStateSW::set_linear_velocity(const Vector3 &p_velocity) {
	OV_DBS3_BODY();
	body->set_linear_velocity(p_velocity);
}
Vector3 PhysicsDirectBodyStateSW::get_linear_velocity() const {
	OV_DBS3_BODY_V(Vector3());
	return body->get_linear_velocity();
}
void PhysicsDirectBodyStateSW::set_angular_velocity(const Vector3 &p_velocity) {
	OV_DBS3_BODY();
	body->set_angular_velocity(p_velocity);
}
Vector3 PhysicsDirectBodyStateSW::get_angular_velocity() const {
	OV_DBS3_BODY_V(Vector3());
	return body->get_angular_velocity();
}
void PhysicsDirectBodyStateSW::set_transform(const Transform &p_transform) {
	OV_DBS3_BODY();
	body->set_state(PhysicsServer::BODY_STATE_TRANSFORM, p_transform);
}
Transform PhysicsDirectBodyStateSW::get_transform() const {
	OV_DBS3_BODY_V(Transform());
	return body->get_transform();
}
void PhysicsDirectBodyStateSW::add_force(const Vector3 &p_force, const Vector3 &p_pos) {
	OV_DBS3_BODY();
	body->add_force(p_force, p_pos);
}
void PhysicsDirectBodyStateSW::apply_impulse(const Vector3 &p_pos, const Vector3 &p_j) {
	OV_DBS3_BODY();
	body->apply_external_impulse(p_pos, p_j);
}
void PhysicsDirectBodyStateSW::set_sleep_state(bool p_enable) {
	OV_DBS3_BODY();
	body->set_active(!p_enable);
}
bool PhysicsDirectBodyStateSW::is_sleeping() const {
	OV_DBS3_BODY_V(false);
	return !body->is_active();
}
int PhysicsDirectBodyStateSW::get_contact_count() const {
	OV_DBS3_BODY_V(0);
	return body->contact_count;
}
Vector3 PhysicsDirectBodyStateSW::get_contact_local_pos(int p_contact_idx) const {
	OV_DBS3_CONTACT_V(Vector3());
	return body->contacts[p_contact_idx].local_pos;
}
Vector3 PhysicsDirectBodyStateSW::get_contact_local_normal(int p_contact_idx) const {
	OV_DBS3_CONTACT_V(Vector3());
	return body->contacts[p_contact_idx].local_normal;
}
int PhysicsDirectBodyStateSW::get_contact_local_shape(int p_contact_idx) const {
	OV_DBS3_CONTACT_V(-1);
	return body->contacts[p_contact_idx].local_shape;
}
RID PhysicsDirectBodyStateSW::get_contact_collider(int p_contact_idx) const {
	OV_DBS3_CONTACT_V(RID());
	return body->contacts[p_contact_idx].collider;
}
Vector3 PhysicsDirectBodyStateSW::get_contact_collider_pos(int p_contact_idx) const {
	OV_DBS3_CONTACT_V(Vector3());
	return body->contacts[p_contact_idx].collider_pos;
}
uint32_t PhysicsDirectBodyStateSW::get_contact_collider_id(int p_contact_idx) const {
	OV_DBS3_CONTACT_V(0);
	return body->contacts[p_contact_idx].collider_instance_id;
}
int PhysicsDirectBodyStateSW::get_contact_collider_shape(int p_contact_idx) const {
	OV_DBS3_CONTACT_V(0);
	return body->contacts[p_contact_idx].collider_shape;
}
Vector3 PhysicsDirectBodyStateSW::get_contact_collider_velocity_at_pos(int p_contact_idx) const {
	OV_DBS3_CONTACT_V(Vector3());
	return body->contacts[p_contact_idx].collider_velocity_at_pos;
}
PhysicsDirectSpaceState *PhysicsDirectBodyStateSW::get_space_state() {
	OV_DBS3_BODY_V(nullptr);
	CHECK_COND_V(!body->get_space(), nullptr);
	return body->get_space()->get_direct_state();
}

#undef OV_DBS3_BODY_V
#undef OV_DBS3_BODY
#undef OV_DBS3_CONTACT_V
