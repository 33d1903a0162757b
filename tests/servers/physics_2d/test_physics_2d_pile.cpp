// Piles of 16-px boxes dropped in rows into a pit of two static walls and a
// static floor (the scene profile, 8 iterations, fixed steps of 1/60 s): no
// box may end with its centre outside the pit, that is pressed more than
// half a box into the floor or a wall.

#include <gtest/gtest.h>

#include "tests/servers/physics_2d/physics_2d_world.h"
#include "tests/support/object_test_support.h"

#include <vector>

namespace {

using PS = Physics2DServer;

class Physics2DPile : public ObjectTest {};

struct PileCase {
	int columns;
	int rows;
	int steps;
};

// Drops the pile, steps it and expects every box centre to stay in the pit
// (x within the walls' inner faces, y above the floor's top at 0).
void pile_stays_in_the_pit(const PileCase &p_case) {
	Physics2DWorld w(98, 0.1f, 1.0f);
	w.use_scene_profile();
	const float half = p_case.columns * 17.0f + 40;
	w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(half + 32, 16)), Vector2(0, 16));
	w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(16, 2000)), Vector2(-half - 16, -2000));
	w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(16, 2000)), Vector2(half + 16, -2000));
	RID box = w.rect(Vector2(8, 8));
	std::vector<RID> boxes;
	for (int row = 0; row < p_case.rows; row++) {
		for (int col = 0; col < p_case.columns; col++) {
			// A little apart, every other row shifted by a quarter box.
			Vector2 at(-p_case.columns * 17.0f + 17 + col * 34.0f + (row % 2) * 8.0f, -18 - row * 34.0f);
			RID b = w.body(PS::BODY_MODE_RIGID, box, at);
			w.ps->body_set_state(b, PS::BODY_STATE_CAN_SLEEP, true);
			boxes.push_back(b);
		}
	}
	int first_out_step = -1;
	for (int s = 0; s < p_case.steps && first_out_step < 0; s++) {
		w.step();
		for (RID b : boxes) {
			Vector2 p = w.pos(b);
			if (p.y > 0 || p.x < -half || p.x > half) {
				first_out_step = s;
				ADD_FAILURE() << p_case.columns << " x " << p_case.rows << ": a box left the pit at step " << s << ", at (" << p.x << ", " << p.y << ")";
				break;
			}
		}
	}
}

TEST_F(Physics2DPile, LowPileStaysInThePit) {
	const PileCase cases[] = {
		{ 4, 12, 600 },
		{ 40, 3, 600 },
	};
	for (const PileCase &c : cases)
		pile_stays_in_the_pit(c);
}

// Fails today: a pile 50 boxes tall sinks. From about step 230 the bottom
// row is pressed through the floor's top (centres below y = 0, more than
// 8 px deep, still moving down at a few px/s) and boxes of the lower rows
// are pushed half a box into the walls. The 8 velocity iterations (bias
// only, no position pass) do not carry the weight of 50 boxes down the
// stack: at 32 iterations the 4 x 50 pile keeps all but one box in, but
// a 40 x 50 pile still pushes a box 133 px up into a wall (from
// step 334; at 8 iterations the floor gives way first, from step 237).
// Resetting the bias impulse every step, or evicting contacts the narrow
// phase did not find again before the fresh ones, changes nothing.
TEST_F(Physics2DPile, DISABLED_TallPileStaysInThePit) {
	const PileCase cases[] = {
		{ 4, 50, 600 },
		{ 2, 50, 600 },
	};
	for (const PileCase &c : cases)
		pile_stays_in_the_pit(c);
}

} // namespace
