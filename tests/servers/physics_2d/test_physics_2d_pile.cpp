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

// A pile 50 boxes tall. Its boxes rock on their neighbours' faces, so the
// narrow phase reports their corners by turns; when a contact it did not
// find again was dropped at once, nine contacts in ten started without
// their impulses every step, and from about step 230 the bottom row sank
// through the floor's top and the lower rows were pushed half a box into
// the walls.
TEST_F(Physics2DPile, TallPileStaysInThePit) {
	const PileCase cases[] = {
		{ 4, 50, 600 },
		{ 2, 50, 600 },
	};
	for (const PileCase &c : cases)
		pile_stays_in_the_pit(c);
}

} // namespace
