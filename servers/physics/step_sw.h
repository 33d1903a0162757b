#pragma once

// One step of one 3D space: force integration, islands, constraint setup and
// solving, velocity integration, sleeping. Islands are built depth first;
// a 64-bit stamp in the bodies and constraints marks what this step
// already placed, so nothing is cleared between steps. The
// depth-first walk keeps its own stack (reused from step to step), since a
// pile of a few thousand bodies would overflow a physics thread's stack by
// recursion.

#include "servers/physics/body_pair_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics/space_sw.h"

#include <vector>

class StepSW {
public:
	// Beside each constraint to solve, what the ordering before the
	// passes asks of it, noted while its set-up had it in the cache (so
	// that ordering a pile's island reads no constraint): its bodies that
	// impulses move (null for none), whether it has more than two bodies
	// (then its own array is asked instead), whether it is a contact pair
	// that collided (solved in a batch when its group holds another), and
	// then its contacts taking part.
	// The step's own records (SolveTag, Frame, SolveUnit) are made in
	// place with every field stored after: made empty, not cleared first.
	struct SolveTag {
		BodySW *moving[2];
		bool wide;
		bool batched;
		uint8_t slots;
		SolveTag() {}
	};

private:
	uint64_t _step = 1;
	const SpaceSW *stepping = nullptr; // the space being stepped

	struct Frame {
		BodySW *body;
		int next; // the body's next constraint entry to look at
		ConstraintSW *c; // constraint whose bodies are being walked, or null
		BodySW *other; // c's other body, while it is still to be looked at (two-body constraints)
		int own; // the body's index in c
		int next_body;
		Frame() {}
	};
	std::vector<Frame> stack;

	// This step's active bodies in the order of the space's list, and what
	// the island walk placed, in the order placed: each island is a run of
	// bodies and a run of constraints (the moved areas' pairs follow as
	// runs of one). Walking these arrays instead of the intrusive lists
	// lets each loop fetch the bodies and constraints a few places ahead;
	// the order they are handled in is the lists' order, unchanged.
	std::vector<BodySW *> active;
	std::vector<BodySW *> placed_bodies;
	std::vector<ConstraintSW *> placed_constraints;
	struct Island {
		size_t body_begin, body_end;
		size_t constraint_begin, constraint_end;
	};
	std::vector<Island> islands;

	// The constraints to solve this step, island after island, and where
	// each island's run ends: the solver's passes walk an array. Every
	// constraint that was set up is solved, whatever its setup answered,
	// except those whose solve its setup found would do nothing. Every
	// array here is reused from step to step.
	std::vector<ConstraintSW *> solving;
	std::vector<size_t> island_ends;
	std::vector<SolveTag> solving_tags;

	// An island's passes walk units: a constraint solved alone, or a batch
	// of contact pairs solved at once (single null). The batches are kept
	// from step to step and only ever added to, so that a step makes none
	// once the piles have stopped growing; the lanes of a batch without a
	// pair all use batch_spare.
	struct SolveUnit {
		ConstraintSW *single;
		uint32_t batch;
		bool narrow; // batch is in narrow_batches
		SolveUnit() {}
	};
	std::vector<SolveUnit> units;
	std::vector<BodyPairSW::Batch> batches;
	std::vector<BodyPairSW::NarrowBatch> narrow_batches;
	size_t batch_count = 0, narrow_count = 0;
	size_t single_pairs = 0; // contact pairs that collided among the units solved alone
	bool any_wide = false; // a constraint with more than two bodies among them
	BodyPairSW::BatchSpare batch_spare;
	// By constraint, its group; by group, how many it holds, a later group
	// that may have room, and the most contacts any of its pairs has taking
	// part (the slots its batch will run over).
	std::vector<uint32_t> group_of, group_fill, group_next, group_slots;
	std::vector<ConstraintSW *> ordered;
	std::vector<uint8_t> ordered_batched; // beside ordered, its tags' batched
	// For grouping by height (see _group_by_height), by constraint.
	std::vector<uint32_t> order_after, order_height, bucket_head, bucket_link;
	std::vector<uint8_t> order_waiting;
	std::vector<uint64_t> bucket_full;
	uint32_t _group_in_order(ConstraintSW **p_island, SolveTag *p_tags, size_t p_count);
	uint32_t _group_by_height(const SolveTag *p_tags, size_t p_count);
	void _size_order_arrays(size_t p_count);
	void _order_island(ConstraintSW **p_island, SolveTag *p_tags, size_t p_count);
	// The passes of an island whose units are all constraints solved
	// alone, by wave rather than pass after pass (see
	// _solve_singles_by_wave): by (pass, unit), its wave, then the
	// (pass, unit)s in wave order, where each wave begins; by unit,
	// whether it still takes part and its moving bodies (two places each).
	std::vector<uint32_t> wave_of, wave_order, wave_begin;
	std::vector<uint8_t> unit_live;
	std::vector<BodySW *> unit_moving;
	size_t _solve_singles_by_wave(int p_iterations, float p_delta);

	// The arrays above are sized from the space's object count before a
	// step: a pile that is still building (its pairs growing step by step)
	// then finds them large enough, with room for this many constraints a
	// body.
	static constexpr size_t CONSTRAINTS_AHEAD = 4;
	void _reserve_for(size_t p_objects);

	void _populate_island(BodySW *p_body);
	void _setup_island(const Island &p_island, float p_delta);
	void _solve_island(ConstraintSW **p_island, SolveTag *p_tags, size_t p_count, int p_iterations, float p_delta);
	void _check_suspend(const Island &p_island, float p_delta);

public:
	void step(SpaceSW *p_space, float p_delta, int p_iterations);
	uint64_t get_step_counter() const { return _step; }
	StepSW() {}
};
