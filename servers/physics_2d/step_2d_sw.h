#pragma once

// One step of one space: force integration, islands, constraint setup and
// solving, velocity integration, sleeping. Islands are built depth first
// with links stored in the bodies and constraints; a 64-bit stamp marks
// what this step already placed, so nothing is cleared between steps. The
// depth-first walk keeps its own stack (reused from step to step), since a
// pile of a few thousand bodies would overflow a physics thread's stack by
// recursion.

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

#include <vector>

class Step2DSW {
	uint64_t _step = 1;
	const Space2DSW *stepping = nullptr; // the space being stepped
	bool fetch_ahead = false;            // the body walks ask for bodies ahead of their turn

	struct Frame {
		Body2DSW *body;
		int next_constraint; // index in the body's constraint list of the next to look at
		Constraint2DSW *c;   // constraint whose bodies are being walked, or null
		int own_index;       // the body's index in c
		int next_body;
	};
	std::vector<Frame> stack;
	// The constraints with work this step, island after island in island
	// order, and where each island's run ends: the iterations walk an array
	// instead of the islands' links, and skip what setup found idle (pairs
	// whose bounds overlap but whose shapes do not touch). Kept from step to
	// step, so a steady scene allocates nothing here.
	// Every constraint placed this step in the order it was placed (each
	// island's chain is its run backwards), and where each island's run
	// starts, in the order the islands were found.
	std::vector<Constraint2DSW *> placed;
	std::vector<size_t> placed_island_starts;
	// The bodies placed this step in the order they were placed, and where
	// each island's run of them starts (its chain is its run backwards): the
	// sleep test walks these instead of the chains.
	std::vector<Body2DSW *> placed_bodies;
	std::vector<size_t> body_island_starts;
	// The active list as an array, in its order, kept from step to step
	// while the list stays the same (get_active_list_changes): the step's
	// walks read it with the bodies ahead fetched, where the list gave one
	// body only after the one before it had come from memory.
	std::vector<Body2DSW *> active;
	const Space2DSW *active_space = nullptr;
	uint64_t active_changes = 0;
	void _gather_active(Space2DSW *p_space);
	void _make_room(const Space2DSW *p_space);
	std::vector<Constraint2DSW *> solving;
	std::vector<size_t> island_ends;
	std::vector<char> island_only_pairs; // per island: every constraint solved is a contact pair
	BodyPair2DSW::SolverScratch solver_scratch;
	bool dense_islands = true;

	void _populate_island(Body2DSW *p_body, Body2DSW **p_island, Constraint2DSW **p_constraint_island);
	void _setup_island(size_t p_from, size_t p_to, float p_delta);
	void _solve_island(size_t p_from, size_t p_to, int p_iterations, float p_delta);
	void _check_suspend(size_t p_from, size_t p_to, float p_delta);

public:
	void step(Space2DSW *p_space, float p_delta, int p_iterations);
	uint64_t get_step_counter() const { return _step; }
	// Whether islands of contact pairs only are solved on dense copies (the
	// default) or constraint by constraint like the others: both give the
	// same result bit for bit, which tests check by turning it off.
	void set_dense_islands(bool p_dense) { dense_islands = p_dense; }
	Step2DSW() {}
};
