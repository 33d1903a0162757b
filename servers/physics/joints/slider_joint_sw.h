#pragma once

// Body B slides along frame A's x axis and, within limits, turns about it.
// Three linear rows along frame A's world axes (the slider axis first), an
// orthogonal angular correction that keeps the two x axes together, and
// one angular row about the slider axis. Each row takes its softness,
// restitution and damping from one of six sets. A lower limit above the
// upper one means no limit; the default angular limits (0, 0) lock the turn.

#include "servers/physics/joints/joint_sw.h"

class SliderJointSW : public JointSW {
	Transform m_frameInA;
	Transform m_frameInB;

	real_t m_lowerLinLimit = 1;
	real_t m_upperLinLimit = -1;
	real_t m_lowerAngLimit = 0;
	real_t m_upperAngLimit = 0;

	real_t m_softnessDirLin, m_restitutionDirLin, m_dampingDirLin;
	real_t m_softnessDirAng, m_restitutionDirAng, m_dampingDirAng;
	real_t m_softnessLimLin, m_restitutionLimLin, m_dampingLimLin;
	real_t m_softnessLimAng, m_restitutionLimAng, m_dampingLimAng;
	real_t m_softnessOrthoLin, m_restitutionOrthoLin, m_dampingOrthoLin;
	real_t m_softnessOrthoAng, m_restitutionOrthoAng, m_dampingOrthoAng;

	bool m_solveLinLim = false;
	bool m_solveAngLim = false;

	JacobianEntrySW m_jacLin[3];
	real_t m_jacLinDiagABInv[3] = {};

	Transform m_calculatedTransformA;
	Transform m_calculatedTransformB;

	Vector3 m_sliderAxis;
	Vector3 m_realPivotAInW;
	Vector3 m_realPivotBInW;
	Vector3 m_projPivotInW;
	Vector3 m_delta;
	Vector3 m_depth;
	Vector3 m_relPosA;
	Vector3 m_relPosB;

	real_t m_angDepth = 0;
	real_t m_kAngle = 0;

	void initParams();

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_SLIDER; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	void calculateTransforms();
	void testLinLimits();
	void testAngLimits();
	Vector3 getAncorInA();
	Vector3 getAncorInB() const { return m_frameInB.origin; }
	bool is_linear_limit_active() const { return m_solveLinLim; }
	bool is_angular_limit_active() const { return m_solveAngLim; }
	real_t get_linear_depth() const { return m_depth[0]; }
	real_t get_angular_depth() const { return m_angDepth; }

	void set_param(PhysicsServer::SliderJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::SliderJointParam p_param) const;

	SliderJointSW(BodySW *rbA, BodySW *rbB, const Transform &frameInA, const Transform &frameInB);
};
