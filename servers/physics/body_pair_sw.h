#pragma once

// The contact constraint between one shape of body A and one shape of
// body B whose broad-phase boxes overlap. Up to four contacts persist
// across steps in A's and B's local frames, with their accumulated
// impulses, so each step starts warm. All geometry of setup is relative to
// A's origin (the narrow phase sees A at the origin), which keeps precision
// far from the world origin.

#include "servers/physics/body_sw.h"
#include "servers/physics/constraint_sw.h"

// A space keeps its pairs at the start of a cache line, and the pair's own
// state takes the 92 bytes after the constraint's 48, a contact's set-up
// and batch fields the 176 after that: a pair of one contact (spheres, a
// sphere on a box) is five lines of memory, all the step reads of most
// pairs.
class BodyPairSW : public ConstraintSW {
public:
	// Four floats handled as one (SSE on x86-64, NEON on ARM); element-wise
	// arithmetic rounds as the scalar operations do. A Vector3 lives in the
	// first three, the fourth is 0. Aligned as a float, so that the pair
	// may live at any float-aligned address (its loads are unaligned ones,
	// as fast as aligned ones on the cores we run on).
	typedef float SolverLane __attribute__((vector_size(16), aligned(4)));

private:
	enum {
		MAX_CONTACTS = 4
	};
	BodySW *A;
	BodySW *B;
	BodySW *_arr[2]; // the constraint's body array: A, B

	int shape_A;
	int shape_B;

	// What the set-up, the contact matching and a batch's making read of
	// a contact comes first: its points, offsets, impulses and the terms
	// set-up makes, 176 bytes; the terms only a pair solved alone reads
	// come last. Which contacts take part in a step's passes is the
	// pair's `solving`.
	struct Contact {
		Vector3 normal;
		Vector3 local_A, local_B;
		Vector3 rA, rB; // offsets from A's and B's origins, world axes
		float acc_normal_impulse = 0;  // accumulated normal impulse (Pn)
		float acc_bias_impulse = 0;    // accumulated normal impulse for position bias (Pnb)
		float mass_normal = 0;
		float bias = 0;
		float bounce = 0;
		SolverLane acc_tangent_impulse = {}; // accumulated tangent impulse (Pt): x, y, z, 0
		// Terms of this step's solve that depend only on the geometry,
		// as lanes (x, y, z, 0) that solve reads directly: the normal, the
		// lever arms about the normal and the turn a unit impulse along
		// the normal gives each body (made by setup, which needs them for
		// the effective mass); both offsets with their components turned
		// round (y, z, x and z, x, y: the cross products' operands), the
		// columns of the matrices of the turn any impulse j gives them
		// (turn_matrix j = I (r x j)), and the columns of the matrix whose
		// quadratic form is the impulse a unit tangential velocity needs
		// (inverse masses plus both lever-arm inertia terms), made by the
		// first solve after setup (a batch makes its own).
		struct Terms {
			SolverLane normal;
			SolverLane rA_x_n, rB_x_n;
			SolverLane turn_A, turn_B;
			SolverLane rA_yzx, rA_zxy, rB_yzx, rB_zxy;
			SolverLane turn_matrix_A[3], turn_matrix_B[3];
			SolverLane tangent_k[3];
		} terms;
	};

	// The pair's own state comes before its contacts, so that a set-up
	// reads it from the lines of the bodies' pointers and the first
	// contact.
	SpaceSW *space;
	Vector3 offset_B; // B's origin minus A's origin
	Vector3 sep_axis;
	int reference_face = 0; // the narrow phase's choice of face, kept from step to step
	int contact_count = 0;
	bool collided = false;
	bool first_pass = false; // no solve yet since the last setup
	bool lever_terms = false; // the contacts' turned offsets, turn matrices and tangent masses made
	bool least_deep_reported = false; // a full set whose depths no search could rank, said once
	// The contacts that take part in the next pass (bit i for contact i):
	// setup's active ones, less those that needed no impulse in a pass
	// after the first.
	unsigned solving = 0;

	// While the narrow phase reports points: the stored contacts whose
	// depths are already worked out (bit i for slot i) into stored_depths,
	// for choosing which one a new point replaces (only a full set asks).
	// A contact whose known_points bit is set has its depth there as well.
	uint16_t known_depths = 0;
	// From validate_contacts to the end of setup: the stored contacts
	// whose world points are already worked out, kept in rA (A's) and rB
	// (B's, from A's origin, until setup makes it an offset from B's
	// origin). validate_contacts sets the bit of each contact it keeps; a
	// point the narrow phase recycles into a slot or adds leaves it clear,
	// and one that replaces the least deep of a full set brings the points
	// the search worked out. They are the sums setup would make again.
	uint16_t known_points = 0;

	Contact contacts[MAX_CONTACTS];
	float stored_depths[MAX_CONTACTS] = {};
	// Whether the pair's impulses may pass the float range (see _setup):
	// then it is solved alone, with its rows kept finite, and its lever
	// terms are never left made, so that every pass comes to _solve_guarded.
	// (After the contacts, where it moves none of the fields before.)
	bool guarded = false;
	// Where the narrow phase's climbs over large hulls start in the next
	// step: where the last step's ended (see sat_calculate_penetration).
	// Only pairs of such hulls read it, so it lies after the contacts too.
	int walk_starts[4] = { -1, -1, -1, -1 };

	static void _contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata);
	void contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B);

	void validate_contacts();
	void _stored_points(int p_index, Vector3 &r_global_A, Vector3 &r_global_B) const;
	bool _setup(float p_step);
	void _solve();
	void _solve_guarded();
	void _make_lever_terms();

	// A body's velocities held in lanes for the length of a solve.
	struct SolverBody;
	void _load_bodies(SolverBody &r_a, SolverBody &r_b) const;
	void _store_bodies(const SolverBody &p_a, const SolverBody &p_b);
	template <bool p_guarded = false>
	static void _solve_bias(Contact &c, SolverBody &a, SolverBody &b, unsigned &r_needed, unsigned p_bit);
	template <bool p_guarded = false>
	static void _solve_velocity(Contact &c, SolverBody &a, SolverBody &b, real_t p_friction, unsigned &r_needed, unsigned p_bit);
	void _end_solve(unsigned p_needed, const SolverBody &p_a, const SolverBody &p_b);

	bool _test_ccd(float p_step, BodySW *p_A, int p_shape_A, const Transform &p_xform_A, BodySW *p_B, int p_shape_B, const Transform &p_xform_B);

public:
	bool setup(float p_step) override;
	void solve(float p_step) override;
	// Two collided pairs that share no moving body, each solved as solve
	// solves it, contact by contact side by side: the two chains of
	// dependent operations overlap, and each pair ends as it would alone.
	static void solve_two(BodyPairSW &p_a, BodyPairSW &p_b);

	// Two to eight contact pairs that share no moving body, solved at once:
	// lane i of every term is pair i's, so one operation does a step of
	// all the pairs' rows, with no sums across lanes. Each lane takes the
	// operations of solve in their order, and a row a lane does not take
	// leaves it as it was, so the pairs end each pass as solving them one
	// after the other leaves them, bit for bit. Made from the pairs after
	// their setup, for one block of passes; batch_end hands each pair back
	// its impulses and what its passes left of it. A pass is mostly a
	// chain of dependent operations through a pair's contacts, so where
	// AVX runs eight lanes as one operation a pass of eight took about 1.5
	// times as long as one of four (a pile of spheres landing): five to
	// eight pairs take a batch of eight lanes, two to four one of four.
	template <int N>
	struct BatchLanes {
		// Aligned as four floats: the heap and memnew give no more.
		typedef float Lane __attribute__((vector_size(4 * N), aligned(16)));
		typedef int32_t Mask __attribute__((vector_size(4 * N), aligned(16)));
	};
	template <int N>
	struct BatchContactOf {
		typedef typename BatchLanes<N>::Lane L;
		L normal[3];
		L rA_x_n[3], rB_x_n[3];
		L turn_A[3], turn_B[3];
		L rA[3], rB[3];
		L turn_matrix_A[3][3], turn_matrix_B[3][3]; // [column][component]
		L tangent_k[3][3];
		L mass_normal, bias, bounce;
		L acc_normal, acc_bias, acc_tangent[3];
	};
	// What every pass reads comes first, then the contacts slot by slot:
	// a batch of pairs with one contact each (spheres on spheres) is one
	// run of memory, not a run and a header four slots further on.
	template <int N>
	struct BatchOf {
		enum {
			LANES = N
		};
		// By slot: the lanes whose contact takes part. Slot k of a lane is
		// its pair's k-th contact taking part this step.
		typename BatchLanes<N>::Mask solving[MAX_CONTACTS];
		typename BatchLanes<N>::Lane inv_mass_A, inv_mass_B, friction;
		// By body (A, B) and lane, the body's linear velocity, which its
		// angular, biased linear and biased angular velocities follow
		// (velocity 0 to 3 from there); a lane without a pair points at
		// the spare velocities the batch was begun with.
		Vector3 *velocity[2][N];
		int count; // pairs
		int slots; // the most contacts any of them has taking part
		unsigned placed[N]; // by lane, the contacts its slots hold (as a pair's solving)
		bool first_pass;
		BodyPairSW *pairs[N];
		BatchContactOf<N> contacts[MAX_CONTACTS];
	};
	typedef BatchOf<8> Batch; // five to eight pairs
	typedef BatchOf<4> NarrowBatch; // two to four
	// What the lanes without a pair read and write: any batches solved
	// one after the other may share one.
	struct BatchSpare {
		alignas(16) float f[4 * 4 + 4];
	};
	static void batch_begin(Batch &r_batch, BodyPairSW *const *p_pairs, int p_count, BatchSpare &r_spare);
	static void batch_begin(NarrowBatch &r_batch, BodyPairSW *const *p_pairs, int p_count, BatchSpare &r_spare);
	// One pass; false when every pair has left (needed no impulse).
	static bool batch_solve(Batch &p_batch);
	static bool batch_solve(NarrowBatch &p_batch);
	static void batch_end(const Batch &p_batch);
	static void batch_end(const NarrowBatch &p_batch);

private:
	// Both widths' batch_begin, batch_solve and batch_end.
	template <int N>
	static void _batch_begin(BatchOf<N> &r_batch, BodyPairSW *const *p_pairs, int p_count, BatchSpare &r_spare);
	template <int N>
	static bool _batch_solve(BatchOf<N> &p_batch);
	template <int N>
	static void _batch_end(const BatchOf<N> &p_batch);

public:
	// Starts loading what a pass over the batch reads first: its lanes'
	// masks, masses and velocity places, and the start of its first
	// contact (the processor streams the rest in once it is read in order).
	template <class B>
	static _FORCE_INLINE_ void batch_prefetch(const B &p_batch) {
		const char *p = reinterpret_cast<const char *>(&p_batch);
		const char *end = reinterpret_cast<const char *>(&p_batch.contacts[0]) + 128;
		for (; p < end; p += 64)
			__builtin_prefetch(p);
	}
	// Starts loading the velocities of the batch's bodies; their places
	// must be loaded by then (batch_prefetch, a few batches before).
	template <class B>
	static _FORCE_INLINE_ void batch_prefetch_bodies(const B &p_batch) {
		for (int s = 0; s < 2; s++) {
			for (int i = 0; i < p_batch.count; i++) {
				__builtin_prefetch(p_batch.velocity[s][i]);
				__builtin_prefetch(reinterpret_cast<const char *>(p_batch.velocity[s][i] + 4) - 1);
			}
		}
	}

	// Start loading what set-up reads, a stage a turn apart, each reading
	// pointers the stage before fetched: the pair's own state and first
	// contact with both bodies' set-up fields, then the bodies' shape
	// lists, then the shapes.
	_FORCE_INLINE_ void prefetch_setup_contacts() const {
		const char *p = reinterpret_cast<const char *>(this) + 128;
		const char *last = reinterpret_cast<const char *>(&contacts[0].terms.rA_yzx) - 1;
		for (; p < last; p += 64)
			__builtin_prefetch(p);
		__builtin_prefetch(last);
		A->prefetch_setup_fields();
		B->prefetch_setup_fields();
	}
	_FORCE_INLINE_ void prefetch_setup_shapes() const {
		A->prefetch_shapes();
		B->prefetch_shapes();
	}
	// The third stage, from the shape lists: both shapes, whose kinds
	// choose the narrow phase's test.
	_FORCE_INLINE_ void prefetch_setup_shape_objects() const {
		A->prefetch_shape(shape_A);
		B->prefetch_shape(shape_B);
	}

	int get_contact_count() const { return contact_count; }
	// The contacts that take part in the next pass. Four bits at most, so
	// a table of the sixteen counts, a nibble each (nibble m holds the
	// bits set in m): the build's baseline processor has no bit-count
	// instruction, and the builtin is a library call there.
	static constexpr uint64_t SOLVING_COUNTS = 0x4332322132212110ull;
	int get_solving_count() const {
		static_assert(MAX_CONTACTS <= 4, "a pair's contacts fit in a nibble");
		return int((SOLVING_COUNTS >> ((solving & 15u) * 4)) & 15u);
	}
	bool has_collided() const { return collided; }
	bool is_guarded() const { return guarded; }

	BodyPairSW(BodySW *p_A, int p_shape_A, BodySW *p_B, int p_shape_B);
	~BodyPairSW();
};
