#pragma once

// One constraint row between two bodies, for the joints: a linear row
// along a world direction through two offsets, or an angular row about a
// world axis. The angular parts are kept in each body's own frame with the
// principal inverse inertia applied, and m_Adiag is the row's effective
// inverse mass. A row that neither body can answer (m_Adiag not above a
// small epsilon, or not finite) is inactive: the joints skip it instead of
// dividing by it.

#include "core/math/matrix3.h"
#include "core/math/vector3.h"

#include <cmath>

class JacobianEntrySW {
public:
	static constexpr real_t DIAG_EPSILON = 1e-10f;

	Vector3 m_linearAxis;
	Vector3 m_angularA;
	Vector3 m_angularB;
	Vector3 m_invAngularA;
	Vector3 m_invAngularB;
	real_t m_Adiag = 0;

	JacobianEntrySW() {}

	// Linear row.
	JacobianEntrySW(const Matrix3 &p_world2A, const Matrix3 &p_world2B, const Vector3 &p_rel_pos1, const Vector3 &p_rel_pos2, const Vector3 &p_jointAxis, const Vector3 &p_inertiaInvA, real_t p_massInvA, const Vector3 &p_inertiaInvB, real_t p_massInvB)
	    : m_linearAxis(p_jointAxis) {
		m_angularA = p_world2A.xform(p_rel_pos1.cross(m_linearAxis));
		m_angularB = p_world2B.xform(p_rel_pos2.cross(-m_linearAxis));
		m_invAngularA = p_inertiaInvA * m_angularA;
		m_invAngularB = p_inertiaInvB * m_angularB;
		m_Adiag = p_massInvA + m_invAngularA.dot(m_angularA) + p_massInvB + m_invAngularB.dot(m_angularB);
	}

	// Angular row.
	JacobianEntrySW(const Vector3 &p_jointAxis, const Matrix3 &p_world2A, const Matrix3 &p_world2B, const Vector3 &p_inertiaInvA, const Vector3 &p_inertiaInvB) {
		m_angularA = p_world2A.xform(p_jointAxis);
		m_angularB = p_world2B.xform(-p_jointAxis);
		m_invAngularA = p_inertiaInvA * m_angularA;
		m_invAngularB = p_inertiaInvB * m_angularB;
		m_Adiag = m_invAngularA.dot(m_angularA) + m_invAngularB.dot(m_angularB);
	}

	_FORCE_INLINE_ bool is_active() const { return m_Adiag > DIAG_EPSILON && std::isfinite(m_Adiag); }
	real_t getDiagonal() const { return m_Adiag; }
};
