#pragma once

// The contact constraint between one shape of body A and one shape of
// body B whose broad-phase bounds overlap. Up to two contacts persist
// across steps in A's and B's local frames, with their accumulated
// impulses, so each step starts warm. All geometry of setup is relative to
// A's origin (the narrow phase sees A at the origin), which keeps precision
// far from the world origin.

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

#include <vector>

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
		Vector2 rA, rB; // from each origin to the contact, in world orientation
		// The arms' cross products with the normal and the tangent
		// (normal.tangent()), set by setup: the solver's impulses turn the
		// bodies by them.
		float rnA = 0, rtA = 0, rnB = 0, rtB = 0;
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

	// The iterations of an island made only of contact pairs, run on dense
	// copies: each body's velocities and each active contact's solver data
	// are gathered into arrays, solved there with the same operations in the
	// same order as solve(), and written back, so the result is the same bit
	// for bit; the pairs and bodies, scattered on the heap, are read once
	// instead of once per iteration. Bodies that are static or kinematic are
	// gathered per island like the others, so the next island sees what
	// this one left in them, as it would without the copies.
	struct SolverBody {
		Vector2 linear_velocity;
		float angular_velocity;
		Vector2 biased_linear_velocity;
		float biased_angular_velocity;
		float inv_mass, inv_inertia;
		Body2DSW *body;
		// Body2DSW's own forms, so that one routine solves both.
		_FORCE_INLINE_ Vector2 get_linear_velocity() const { return linear_velocity; }
		_FORCE_INLINE_ float get_angular_velocity() const { return angular_velocity; }
		_FORCE_INLINE_ Vector2 get_biased_linear_velocity() const { return biased_linear_velocity; }
		_FORCE_INLINE_ float get_biased_angular_velocity() const { return biased_angular_velocity; }
		_FORCE_INLINE_ void apply_arm_impulse(const Vector2 &p_j, float p_arm_cross_j) {
			linear_velocity += p_j * inv_mass;
			angular_velocity += inv_inertia * p_arm_cross_j;
		}
		_FORCE_INLINE_ void apply_arm_bias_impulse(const Vector2 &p_j, float p_arm_cross_j) {
			biased_linear_velocity += p_j * inv_mass;
			biased_angular_velocity += inv_inertia * p_arm_cross_j;
		}
	};
	struct SolverContact {
		Vector2 normal;
		float rnA, rtA, rnB, rtB;
		float acc_normal_impulse, acc_tangent_impulse, acc_bias_impulse;
		float mass_normal, mass_tangent, bias, bounce;
		int index; // the contact's slot in its pair
	};
	struct SolverPair {
		BodyPair2DSW *pair;
		int a, b; // slots in the body array
		float friction;
		int first_contact, contact_count;
		int fixed; // 1: A is never moved, 2: B is never moved (both: 3)
	};
	struct SolverScratch {
		std::vector<SolverBody> bodies;
		std::vector<SolverPair> pairs;
		std::vector<SolverContact> contacts;
		uint64_t stamp = 0;
	};
	static void solve_island(Constraint2DSW *const *p_pairs, size_t p_count, int p_iterations, SolverScratch &r_scratch);

	BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B);
	~BodyPair2DSW();
};
