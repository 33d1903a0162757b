#pragma once

// The contact constraint between one shape of body A and one shape of
// body B whose broad-phase bounds overlap. Up to two contacts persist
// across steps in A's and B's local frames, with their accumulated
// impulses, so each step starts warm. All geometry of setup is relative to
// A's origin (the narrow phase sees A at the origin), which keeps precision
// far from the world origin.

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class BodyPair2DSW : public Constraint2DSW {
	enum {
		MAX_CONTACTS = 2
	};
	Body2DSW *A;
	Body2DSW *B;
	Body2DSW *_arr[2]; // the constraint's body array: A, B

	int shape_A;
	int shape_B;

	Space2DSW *space;

	struct Contact {
		Vector2 position;
		Vector2 normal;
		Vector2 local_A, local_B;
		float acc_normal_impulse = 0;  // accumulated normal impulse (Pn)
		float acc_tangent_impulse = 0; // accumulated tangent impulse (Pt)
		float acc_bias_impulse = 0;    // accumulated normal impulse for position bias (Pnb)
		float mass_normal = 0, mass_tangent = 0;
		float bias = 0;
		float depth = 0;
		bool active = false;
		Vector2 rA, rB;
		bool reused = false;
		float bounce = 0;
	};

	Vector2 offset_B; // B's origin minus A's origin
	Vector2 sep_axis;
	Contact contacts[MAX_CONTACTS];
	int contact_count = 0;
	bool collided = false;
	bool oneway_disabled = false;

	static void _add_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_self);
	void _contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B);

	void _validate_contacts();
	bool _test_ccd(float p_step, Body2DSW *p_A, int p_shape_A, const Matrix32 &p_xform_A, Body2DSW *p_B, int p_shape_B, const Matrix32 &p_xform_B, bool p_swap_result = false);

public:
	bool setup(float p_step) override;
	void solve(float p_step) override;

	BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B);
	~BodyPair2DSW();
};
