#pragma once

// The two constraints that stand for a possible overlap involving an area:
// one shape of a body with one shape of an area, or of two areas. Their
// setup runs the exact overlap test and, when the state changes, enters or
// leaves the body's list of overriding areas and records enter and exit
// events in the watching areas. They never push: setup returns false and
// solve does nothing. A pair destroyed while overlapping acts as an exit.

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class AreaPair2DSW : public Constraint2DSW {
	Body2DSW *body;
	Area2DSW *area;
	int body_shape;
	int area_shape;
	bool colliding = false;

public:
	bool setup(float p_step) override;
	void solve(float p_step) override {}

	AreaPair2DSW(Body2DSW *p_body, int p_body_shape, Area2DSW *p_area, int p_area_shape);
	~AreaPair2DSW();
};

class Area2Pair2DSW : public Constraint2DSW {
	Area2DSW *area_a;
	Area2DSW *area_b;
	int shape_a;
	int shape_b;
	bool colliding = false;

	void _record(bool p_enter);

public:
	bool setup(float p_step) override;
	void solve(float p_step) override {}

	Area2Pair2DSW(Area2DSW *p_area_a, int p_shape_a, Area2DSW *p_area_b, int p_shape_b);
	~Area2Pair2DSW();
};
