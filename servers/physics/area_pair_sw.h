#pragma once

// The two constraints that stand for a possible overlap involving an area:
// one shape of a body with one shape of an area, or of two areas. Their
// setup runs the exact overlap test and, when the state changes, enters or
// leaves the body's list of overriding areas and records enter and exit
// events in the watching areas. They never push: setup returns false and
// solve does nothing. A pair destroyed while overlapping acts as an exit.

#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/constraint_sw.h"

class AreaPairSW : public ConstraintSW {
	BodySW *body;
	AreaSW *area;
	int body_shape;
	int area_shape;
	bool colliding = false;

public:
	bool setup(float p_step) override;
	void solve(float p_step) override {}

	AreaPairSW(BodySW *p_body, int p_body_shape, AreaSW *p_area, int p_area_shape);
	~AreaPairSW();
};

class Area2PairSW : public ConstraintSW {
	AreaSW *area_a;
	AreaSW *area_b;
	int shape_a;
	int shape_b;
	bool colliding = false;

	void _record(bool p_enter);

public:
	bool setup(float p_step) override;
	void solve(float p_step) override {}

	Area2PairSW(AreaSW *p_area_a, int p_shape_a, AreaSW *p_area_b, int p_shape_b);
	~Area2PairSW();
};
