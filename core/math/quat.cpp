/*
 * Quaternion construction, products and the spherical interpolations.
 */
#include "core/math/quat.h"

#include "core/ustring.h"

Quat::Quat(const Vector3 &p_axis, real_t p_angle) {
	real_t d = p_axis.length();
	if (d == 0) {
		x = y = z = w = 0;
		return;
	}
	// The negated half angle gives Matrix3(axis, angle)'s sense of turn.
	real_t s = Math::sin(-p_angle * 0.5) / d;
	x = p_axis.x * s;
	y = p_axis.y * s;
	z = p_axis.z * s;
	w = Math::cos(-p_angle * 0.5);
}

real_t Quat::length() const {
	return Math::sqrt(length_squared());
}

void Quat::normalize() {
	*this = *this * (real_t(1.0) / length());
}

Quat Quat::normalized() const {
	return *this * (real_t(1.0) / length());
}

void Quat::set_euler(const Vector3 &p_euler) {
	// euler.x turns about y (yaw), euler.y about x (pitch), euler.z about z.
	real_t half_yaw = p_euler.x * 0.5;
	real_t half_pitch = p_euler.y * 0.5;
	real_t half_roll = p_euler.z * 0.5;
	real_t cos_yaw = Math::cos(half_yaw);
	real_t sin_yaw = Math::sin(half_yaw);
	real_t cos_pitch = Math::cos(half_pitch);
	real_t sin_pitch = Math::sin(half_pitch);
	real_t cos_roll = Math::cos(half_roll);
	real_t sin_roll = Math::sin(half_roll);

	x = cos_roll * sin_pitch * cos_yaw + sin_roll * cos_pitch * sin_yaw;
	y = cos_roll * cos_pitch * sin_yaw - sin_roll * sin_pitch * cos_yaw;
	z = sin_roll * cos_pitch * cos_yaw - cos_roll * sin_pitch * sin_yaw;
	w = cos_roll * cos_pitch * cos_yaw + sin_roll * sin_pitch * sin_yaw;
}

Quat Quat::slerp(const Quat &p_to, const real_t &p_t) const {
	Quat to1;
	real_t cosom = dot(p_to);
	// Take the shorter arc.
	if (cosom < 0.0) {
		cosom = -cosom;
		to1 = -p_to;
	} else {
		to1 = p_to;
	}

	real_t scale0, scale1;
	if (cosom < 0.99999) {
		// sin((1 - t) w) / sin w and sin(t w) / sin w, with sin w taken as
		// sqrt(1 - cos^2 w) and the first sine expanded, so that one acos,
		// one sine-cosine pair and one sqrt do the work of an acos and three
		// sines.
		double omega = Math::acos(cosom);
		double sinom = Math::sqrt(1.0 - double(cosom) * double(cosom));
		double t_omega = p_t * omega;
		double sin_t = Math::sin(t_omega);
		double cos_t = Math::cos(t_omega);
		scale0 = cos_t - cosom * sin_t / sinom;
		scale1 = sin_t / sinom;
	} else {
		// Nearly equal rotations: a linear blend, not renormalized.
		scale0 = 1.0 - p_t;
		scale1 = p_t;
	}
	return Quat(
	    scale0 * x + scale1 * to1.x,
	    scale0 * y + scale1 * to1.y,
	    scale0 * z + scale1 * to1.z,
	    scale0 * w + scale1 * to1.w);
}

Quat Quat::slerpni(const Quat &p_to, const real_t &p_t) const {
	const Quat &from = *this;
	float dot = from.dot(p_to);
	if (Math::abs(dot) > 0.9999f) {
		return from;
	}
	real_t theta = Math::acos(dot);
	real_t sin_t = real_t(1.0) / Math::sin(theta);
	real_t new_factor = Math::sin(p_t * theta) * sin_t;
	real_t inv_factor = Math::sin((1.0f - p_t) * theta) * sin_t;
	return Quat(
	    inv_factor * from.x + new_factor * p_to.x,
	    inv_factor * from.y + new_factor * p_to.y,
	    inv_factor * from.z + new_factor * p_to.z,
	    inv_factor * from.w + new_factor * p_to.w);
}

Quat Quat::cubic_slerp(const Quat &p_q, const Quat &p_pre, const Quat &p_post, const real_t &p_t) const {
	real_t t2 = (1.0 - p_t) * p_t * 2;
	Quat sp = slerp(p_q, p_t);
	Quat sq = p_pre.slerpni(p_post, p_t);
	return sp.slerpni(sq, t2);
}

Quat::operator String() const {
	return String::num(x) + "," + String::num(y) + "," + String::num(z) + "," + String::num(w);
}
