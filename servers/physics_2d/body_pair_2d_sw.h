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
	// Two boxes the narrow phase last found apart, with no contact kept,
	// each at its body's origin and unturned on it: where they stood then,
	// in setup's frame (A's origin), and their gap along sep_axis. While
	// their moves since then cannot close the gap, the narrow phase would
	// find them apart along the same axis again and leave it as it is, so
	// setup answers without it.
	struct KeptApart {
		// A's basis, B's basis and B's origin relative to A's, the padding 0.
		_sw2d_lane placed[3];
		// How far the ends of the boxes' ranges along the axis move, at
		// most, for a unit change of each term of placed.
		_sw2d_lane weight[3];
		uint32_t shapes_A = 0, shapes_B = 0; // the bodies' shapes versions
		real_t scale = 0; // the weighted size of placed: what rounding works on
		real_t gap = 0;   // 0: nothing kept
	};
	KeptApart apart;
	Contact contacts[MAX_CONTACTS];
	int contact_count = 0;
	bool collided = false;
	bool oneway_disabled = false;

	static void _add_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_self);
	void _contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B);

	void _validate_contacts();
	bool _plain_boxes(const Shape2DSW *p_shape_A, const Shape2DSW *p_shape_B) const;
	bool _still_apart() const;
	void _keep_apart(const Shape2DSW *p_shape_A, const Shape2DSW *p_shape_B, const Matrix32 &p_xform_A, const Matrix32 &p_xform_B);
	// Either body lists the other as an exception.
	__attribute__((noinline)) bool _excepted() const;
	// setup past its early answers: the narrow phase, the contacts kept
	// and the one-way check, then the contacts' set-up.
	__attribute__((noinline)) bool _setup_contacts(float p_step);
	// After the guarded road: clears contact r_c's impulses if the next
	// step's warm start of them could move or turn a body past the float
	// range.
	void _bound_warm_start(Contact &r_c) const;
	// solve() once its pass left a velocity that is not finite: the pass
	// again from the velocities it began with, on the guarded road.
	__attribute__((noinline)) void _solve_alone_guarded(real_t p_friction);
	bool _test_ccd(float p_step, Body2DSW *p_A, int p_shape_A, const Matrix32 &p_xform_A, Body2DSW *p_B, int p_shape_B, const Matrix32 &p_xform_B, bool p_swap_result = false);

public:
	bool setup(float p_step) override;
	void solve(float p_step) override;

	// The iterations of islands made only of contact pairs (one, or a run of
	// them: islands share no moving body), run on dense copies: each body's
	// velocities are gathered into an array and each active contact's
	// solver data into its quad's or batch's slots (or, for a pair solved
	// alone, an array of records), solved there with the same operations in
	// the same order for each body as solve(), and written back, so the
	// result is the same bit for bit; the pairs and bodies, scattered on the
	// heap, are read once instead of once per iteration. A body that is
	// static or kinematic is read and never written. Pairs that share no
	// moving body are solved together (SolverQuad, SolverBatch).
	//
	// The solver works on lanes of four floats. A body's velocities are
	// { vx, vy, 0, w }, with its inverse masses { 1/m, 1/m, 0, 1/I } beside
	// them, so that one lane operation moves a body by an impulse and the
	// turn its arm gives. A contact keeps its normal and tangent with each
	// arm's cross products in the same places, and works out the relative
	// velocity along the normal, along the tangent and the biased one along
	// the normal in the lanes 0, 1 and 2 of one lane: every lane rounds as
	// the scalar operation it stands for.
	// The two velocities stay side by side: a batch reads and writes them
	// as one row of eight floats, and the record's alignment keeps that row
	// from straddling two cache lines (the record is 64 bytes: three lanes
	// and the body's pointer, padded).
	struct alignas(32) SolverBody {
		_sw2d_lane velocity;        // { vx, vy, 0, w }
		_sw2d_lane biased_velocity; // the same of the biased velocities
		_sw2d_lane inv_mass;        // { 1/m, 1/m, 0, 1/I }
		Body2DSW *body;
	};
	static_assert(sizeof(SolverBody) == 64, "three lanes and a pointer, padded to 64 bytes");
	struct SolverContact {
		// { nx, ny, nx, rA x n } and { ny, -nx, ny, rA x t }, and B's; the
		// tangent t is (ny, -nx).
		_sw2d_lane normal_A, tangent_A, normal_B, tangent_B;
		_sw2d_lane arms_A, arms_B;        // { r x n, r x t, r x n, 0 }
		_sw2d_lane acc;                   // accumulated { Pn, Pt, Pnb, 0 }
		_sw2d_lane shift;                 // { bounce, -0, -bias, 0 }
		_sw2d_lane mass;                  // { mass_normal, mass_tangent, mass_normal, 0 }
		int index;                        // the contact's slot in its pair
	};
	struct SolverPair {
		BodyPair2DSW *pair;
		int a, b; // slots in the body array
		float friction;
		int contact_count;
		int contact_index[MAX_CONTACTS]; // the active contacts' slots in the pair
		// A pair solved alone has its contacts' records here; a quad's or a
		// batch's are its slots, written from the pair's contacts.
		int first_contact;
		int fixed; // 1: A is never moved, 2: B is never moved (both: 3)
	};
	// Up to BATCH_LANES contact pairs of an island that share no moving
	// body, solved at once: lane i of every term is pair i's, and each lane
	// takes the operations of _bp2d_solve_contact in their order (a lane's
	// float rounds as that lane of the four-float form), so the pairs end
	// each pass as solving them one after the other leaves them, bit for
	// bit. Slot k of a lane is its pair's k-th contact; a lane whose pair
	// has no k-th contact, or whose body the pair never moves, keeps that
	// body's velocities as they were.
	enum {
		BATCH_LANES = 8
	};
	// Aligned as four floats: the vector's memory gives no more.
	typedef float BatchLane __attribute__((vector_size(4 * BATCH_LANES), aligned(16)));
	struct BatchSlot {
		BatchLane nx, ny, tny; // the normal, and the tangent's y (-nx)
		BatchLane rnA, rtA, rnB, rtB;
		BatchLane mass_normal, mass_tangent;
		BatchLane bounce, neg_bias;
		BatchLane acc_normal, acc_tangent, acc_bias;
	};
	struct SolverBatch {
		BatchLane inv_mass_A, inv_inertia_A, inv_mass_B, inv_inertia_B, friction;
		// The bodies each lane reads and writes: a lane without a pair reads
		// a body at rest without mass, and what a lane must not write (a
		// fixed side, a lane without a pair) goes to a slot nothing reads.
		SolverBody *load_A[BATCH_LANES], *load_B[BATCH_LANES];
		SolverBody *store_A[BATCH_LANES], *store_B[BATCH_LANES];
		int pair[BATCH_LANES]; // by lane, the pair's index in the island
		int count;             // pairs
		int slots;             // the most contacts any of them has
		BatchSlot slot[MAX_CONTACTS];
	};
	// Up to QUAD_PAIRS pairs in one set of BATCH_LANES lanes, for the
	// small groups: lane i is pair i's velocities, lane QUAD_PAIRS + i its
	// biased velocities, so that a body's row is one of four rows a side,
	// half the loads, stores and shuffles of a batch, and one pass of the
	// terms covers both velocities. A biased lane runs its velocity lane's
	// terms with a tangent that can take no impulse (no mass, no friction,
	// nothing accumulated, so its impulse is +0) and that is -1 everywhere,
	// so that the tangent's share of each move is -0, which adds as
	// nothing: each lane still takes the operations of _bp2d_solve_contact
	// for its part, in their order, bit for bit.
	enum {
		QUAD_PAIRS = BATCH_LANES / 2
	};
	struct QuadSlot {
		BatchLane nx, ny;                    // the normal
		BatchLane tx, ty;                    // the tangent (ny, -nx); -1 in the biased lanes
		BatchLane rnA, rnB;                  // the arms' cross products with the normal
		BatchLane rtA, rtB;                  // and with the tangent; -1 in the biased lanes
		BatchLane mass_normal, mass_tangent; // mass_tangent is 0 in the biased lanes
		BatchLane shift;                     // the bounce; -bias in the biased lanes
		BatchLane acc_normal, acc_tangent;   // Pn and Pt; Pnb and 0 in the biased lanes
	};
	struct SolverQuad {
		BatchLane inv_mass_A, inv_inertia_A, inv_mass_B, inv_inertia_B;
		BatchLane friction; // 0 in the biased lanes
		SolverBody *load_A[QUAD_PAIRS], *load_B[QUAD_PAIRS];
		SolverBody *store_A[QUAD_PAIRS], *store_B[QUAD_PAIRS];
		int pair[QUAD_PAIRS];
		int count;
		int slots;
		QuadSlot slot[MAX_CONTACTS];
	};
	// A pass's order: groups of pairs, each after the ones it shares a
	// moving body with; a group of one is solved alone, a group of up to
	// QUAD_PAIRS as a quad, a larger one as a batch.
	struct SolverUnit {
		enum Kind {
			ALONE,
			QUAD,
			BATCH
		};
		Kind kind;
		int index; // the pair's, the quad's or the batch's
	};
	struct SolverScratch {
		std::vector<SolverBody> bodies;
		std::vector<SolverPair> pairs;
		std::vector<SolverContact> contacts;
		std::vector<uint32_t> wave;     // by body slot: one more than the last group that moves it
		std::vector<uint32_t> group_of; // by pair
		std::vector<uint32_t> fill;     // by group: pairs, then where it begins
		std::vector<uint32_t> next;     // by group: for a full one, a later one that may have room
		std::vector<int> ordered;       // pairs by group
		std::vector<SolverBatch> batches;
		std::vector<SolverQuad> quads;
		std::vector<SolverUnit> units;
		uint64_t stamp = 0;
	};
	static void solve_island(Constraint2DSW *const *p_pairs, size_t p_count, int p_iterations, SolverScratch &r_scratch);

private:
	// solve_island once its passes left a velocity that is not finite (a
	// pair heavy or fast enough to overflow an impulse): the passes again
	// from the velocities and impulses they began with, each pair alone in
	// the island's order, with every impulse kept to the float range; a
	// contact's pass that would still leave a velocity or an impulse that
	// is not finite is dropped, and the contact starts again from none.
	__attribute__((noinline)) static void _solve_guarded(SolverScratch &r_scratch, size_t p_pair_count, size_t p_body_count, int p_iterations);
	static size_t _make_units(SolverScratch &r_scratch, size_t p_pair_count, size_t p_body_count, SolverBody *p_spare, SolverBody *p_sink);
	static void _make_quad(SolverQuad &r_quad, const int *p_pairs, int p_count, const SolverPair *p_pair, SolverBody *p_bodies, SolverBody *p_spare, SolverBody *p_sink);
	static void _solver_body(Body2DSW *p_body, SolverBody &r_solver);
	static void _store(const SolverBody &p_solver, Body2DSW *p_body);
	void _solver_contact(int p_index, SolverContact &r_sc) const;

public:
	BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B);
	~BodyPair2DSW();
};

static _FORCE_INLINE_ bool _bp2d_static_or_kinematic(const Body2DSW *p_body) {
	return p_body->get_mode() <= Physics2DServer::BODY_MODE_KINEMATIC;
}

// The terms of a pair's placement in setup's frame, for two shapes each at
// its body's origin and unturned on it: A's basis, B's basis and B's origin
// less A's (as setup takes it), then two zeros.
static _FORCE_INLINE_ void _bp2d_placed(const Matrix32 &p_A, const Matrix32 &p_B, _sw2d_lane *r_placed) {
	const Vector2 offset = p_B.cols[2] - p_A.cols[2];
	r_placed[0] = _sw2d_lane{ p_A.cols[0].x, p_A.cols[0].y, p_A.cols[1].x, p_A.cols[1].y };
	r_placed[1] = _sw2d_lane{ p_B.cols[0].x, p_B.cols[0].y, p_B.cols[1].x, p_B.cols[1].y };
	r_placed[2] = _sw2d_lane{ offset.x, offset.y, 0, 0 };
}

static _FORCE_INLINE_ real_t _bp2d_weighed(const _sw2d_lane *p_weight, _sw2d_lane p_0, _sw2d_lane p_1, _sw2d_lane p_2) {
	const _sw2d_lane sum = p_weight[0] * p_0 + p_weight[1] * p_1 + p_weight[2] * p_2;
	return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// A box's range along an axis u, as the narrow phase projects it, is
// centre u . origin and half width |u . x| |hx| + |u . y| |hy|: each end
// moves by no more than |ux dx| + |uy dy| for a change d of the origin, and
// |hx| (|ux dx| + |uy dy|) for a change d of the x column (the same for y).
// The rounding of both ranges, of the shifts and of the gap is a few units
// in the last place of the weighted size of the placement, plus the
// shifts; 1e-5 of them is far more.
static constexpr real_t BP2D_ROUNDING = 1e-5f;

// The pair's contacts change only in setup, so none are kept while it
// skips; the shapes, their data and their places on the bodies are as they
// were while neither body's shapes version moved.
_FORCE_INLINE_ bool BodyPair2DSW::_still_apart() const {
	if (A->get_shapes_version() != apart.shapes_A || B->get_shapes_version() != apart.shapes_B ||
	    A->get_continuous_collision_detection_mode() != Physics2DServer::CCD_MODE_DISABLED ||
	    B->get_continuous_collision_detection_mode() != Physics2DServer::CCD_MODE_DISABLED)
		return false;
	_sw2d_lane placed[3];
	_bp2d_placed(A->get_transform(), B->get_transform(), placed);
	const real_t closing = _bp2d_weighed(apart.weight, _sw2d_abs_lane(placed[0] - apart.placed[0]), _sw2d_abs_lane(placed[1] - apart.placed[1]), _sw2d_abs_lane(placed[2] - apart.placed[2]));
	// Not taken for a NaN or an infinity anywhere.
	return closing + BP2D_ROUNDING * (closing + apart.scale) < apart.gap;
}

// The pairs the step skips (filtered out, kept apart) leave here, before
// the narrow phase's registers and frame are set up; the step calls this
// directly for its contact pairs, so that a skip costs no call at all.
inline bool BodyPair2DSW::setup(float p_step) {
	if (!A->masks_meet(B) || ((!A->get_exceptions().empty() || !B->get_exceptions().empty()) && _excepted()) ||
	    (_bp2d_static_or_kinematic(A) && _bp2d_static_or_kinematic(B) && !A->can_report_contacts() && !B->can_report_contacts())) {
		collided = false;
		return false;
	}

	if (apart.gap > 0) {
		if (_still_apart()) {
			collided = false;
			oneway_disabled = false;
			return false;
		}
		apart.gap = 0;
	}
	return _setup_contacts(p_step);
}
