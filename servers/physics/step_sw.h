#pragma once

// One step of one 3D space: force integration, islands, constraint setup and
// solving, velocity integration, sleeping. Islands are built depth first
// with links stored in the bodies and constraints; a 64-bit stamp marks
// what this step already placed, so nothing is cleared between steps. The
// depth-first walk keeps its own stack (reused from step to step), since a
// pile of a few thousand bodies would overflow a physics thread's stack by
// recursion.

#include "servers/physics/body_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics/space_sw.h"

#include <vector>

class StepSW {
	uint64_t _step = 1;
	const SpaceSW *stepping = nullptr; // the space being stepped

	struct Frame {
		BodySW *body;
		const ConstraintMap::Element *E; // next constraint to look at
		ConstraintSW *c;                                               // constraint whose bodies are being walked, or null
		int next_body;
	};
	std::vector<Frame> stack;

	// The constraints to solve this step, island after island in chain
	// order, and where each island's run ends: the solver's passes walk an
	// array instead of chasing the island links. Every constraint that was
	// set up is solved, whatever its setup answered, except those whose
	// solve its setup found would do nothing. Both arrays are reused from
	// step to step.
	std::vector<ConstraintSW *> solving;
	std::vector<size_t> island_ends;

	void _populate_island(BodySW *p_body, BodySW **p_island, ConstraintSW **p_constraint_island);
	void _setup_island(ConstraintSW *p_island, float p_delta);
	void _solve_island(ConstraintSW **p_island, size_t p_count, int p_iterations, float p_delta);
	void _check_suspend(BodySW *p_island, float p_delta);

public:
	void step(SpaceSW *p_space, float p_delta, int p_iterations);
	uint64_t get_step_counter() const { return _step; }
	StepSW() {}
};
