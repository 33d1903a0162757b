// A body's constraint list, which the island walk reads in creation order:
// against an ordered model through adds, removals out of order, re-adds and
// index changes, from a moving body's room or from none (a static body's)
// into the shared blocks and back;
// and what a body does when the heap will not let its list grow. Contact
// pairs solved as one batch, and two side by side, against the same pairs
// solved one by one, with a contact sitting out a step among those that
// take part.

#include <gtest/gtest.h>

#include "servers/physics/body_pair_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics/joints/pin_joint_sw.h"
#include "servers/physics/shape_sw.h"
#include "servers/physics/space_sw.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"

#include <algorithm>
#include <cmath>

#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

struct StubConstraint : ConstraintSW {
	bool setup(float) override { return false; }
	void solve(float) override {}
};

// The live entries, oldest first, as (constraint, index).
std::vector<std::pair<ConstraintSW *, int>> list_walk(const ConstraintList &p_list) {
	std::vector<std::pair<ConstraintSW *, int>> out;
	for (int i = 0; i < p_list.slots(); i++) {
		const ConstraintList::Entry &e = p_list.ptr()[i];
		if (e.constraint)
			out.emplace_back(e.constraint, e.index);
	}
	return out;
}

std::vector<std::pair<ConstraintSW *, int>> model_walk(const std::map<uint64_t, std::pair<ConstraintSW *, int>> &p_model) {
	std::vector<std::pair<ConstraintSW *, int>> out;
	for (const auto &kv : p_model)
		out.push_back(kv.second);
	return out;
}

TEST(ConstraintList, KeepsCreationOrderThroughAnyAddsAndRemovals) {
	// Sizes on both sides of a moving body's room and of several blocks,
	// with that room and with none; each run adds in creation order,
	// removes at random (oldest, newest and in between), adds some back
	// (out of creation order), changes indices.
	for (const int room_size : { int(ConstraintList::ROOM), 0 })
	for (int count : { 3, 12, 13, 40, 300 }) {
		SCOPED_TRACE(testing::Message() << count << " constraints, room for " << room_size);
		std::vector<std::unique_ptr<StubConstraint>> made;
		for (int i = 0; i < count; i++)
			made.emplace_back(new StubConstraint);
		ConstraintList::Entry room[ConstraintList::ROOM];
		ConstraintList list(room_size ? room : nullptr, room_size);
		std::map<uint64_t, std::pair<ConstraintSW *, int>> model;
		std::mt19937 rng{ uint32_t(count) };
		for (int i = 0; i < count; i++) {
			ASSERT_TRUE(list.set(made[i].get(), i & 1));
			model[made[i]->get_serial()] = { made[i].get(), i & 1 };
		}
		auto check = [&](int p_round) {
			ASSERT_EQ(list_walk(list), model_walk(model)) << "after round " << p_round;
			ASSERT_EQ(list.size(), int(model.size()));
			ASSERT_EQ(list.empty(), model.empty());
			if (model.empty())
				EXPECT_EQ(list.front(), nullptr);
			else
				EXPECT_EQ(list.front()->key(), model.begin()->second.first);
		};
		// Rounds that mostly remove (the holes close up), then rounds that
		// mostly add back, in random order, so that old constraints go in
		// between newer ones.
		for (int round = 0; round < 8 * count; round++) {
			StubConstraint *c = made[rng() % made.size()].get();
			bool removing = (round / count) % 2 == 0;
			if (rng() % 4 != 0 ? removing : !removing) {
				list.erase(c);
				model.erase(c->get_serial());
			} else {
				// Adds one that is not there, changes the index of one that is.
				int index = int(rng() % 2);
				ASSERT_TRUE(list.set(c, index));
				model[c->get_serial()] = { c, index };
			}
			check(round);
		}
		// Emptied from the front, as freeing a body does with its joints.
		while (list.front()) {
			model.erase(list.front()->key()->get_serial());
			list.erase(list.front()->key());
			ASSERT_EQ(list_walk(list), model_walk(model));
		}
		EXPECT_TRUE(model.empty());
		EXPECT_EQ(list.slots(), 0);
	}
}

TEST(ConstraintList, AListThatGaveBackItsBlockLeavesItForTheNext) {
	// Two bodies in turn with more constraints than a room holds: the second
	// takes the blocks the first gave back and sees only its own entries.
	std::vector<std::unique_ptr<StubConstraint>> made;
	for (int i = 0; i < 100; i++)
		made.emplace_back(new StubConstraint);
	for (int body = 0; body < 2; body++) {
		ConstraintList list;
		for (int i = body; i < 100; i += 2)
			ASSERT_TRUE(list.set(made[i].get(), body));
		std::vector<std::pair<ConstraintSW *, int>> walk = list_walk(list);
		ASSERT_EQ(walk.size(), 50u);
		for (size_t k = 0; k < walk.size(); k++)
			EXPECT_EQ(walk[k], std::make_pair(static_cast<ConstraintSW *>(made[body + 2 * k].get()), body));
	}
}

TEST(ConstraintList, AConstraintNoListHasRoomForBelongsToNeitherBody) {
	// A hub body takes constraints, with the heap refusing, until its list
	// must grow and cannot (the shared store may still hold blocks of the
	// first sizes): that refusal is reported and the list keeps what it had.
	// Then a contact pair and a joint between a second body, which has
	// room, and the full hub: the second body gives each back, so neither
	// holds it (a joint only one body held would outlive the other body's
	// free; the server deletes a joint that is not registered).
	std::vector<std::unique_ptr<StubConstraint>> made;
	std::unique_ptr<BodySW> hub(new BodySW), other(new MovingBodySW);
	const std::string refusal = "Condition ' !constraint_map.set(p_constraint, p_pos) ' is true. returned: false";
	{
		ErrorCapture errors;
		ScopedAllocFailure refuse;
		bool refused = false;
		for (int i = 0; i < 100000 && !refused; i++) {
			made.emplace_back(new StubConstraint);
			refused = !hub->add_constraint(made.back().get(), 0);
		}
		ASSERT_TRUE(refused);
		const int held = int(made.size()) - 1;
		EXPECT_EQ(hub->get_constraint_map().size(), held);
		EXPECT_EQ(list_walk(hub->get_constraint_map()).back().first, made[held - 1].get());
		std::vector<std::string> texts = errors.texts();
		EXPECT_EQ(std::count(texts.begin(), texts.end(), refusal), 1);
		{
			BodyPairSW pair(other.get(), 0, hub.get(), 0);
			EXPECT_TRUE(other->get_constraint_map().empty());
		}
		{
			PinJointSW pin(other.get(), Vector3(), hub.get(), Vector3());
			EXPECT_FALSE(pin.is_registered());
			EXPECT_TRUE(other->get_constraint_map().empty());
		}
		texts = errors.texts();
		EXPECT_EQ(std::count(texts.begin(), texts.end(), refusal), 3);
		EXPECT_EQ(hub->get_constraint_map().size(), held);
	}
	// With the heap back, the list grows, and a joint belongs to both.
	EXPECT_TRUE(hub->add_constraint(made.back().get(), 0));
	EXPECT_EQ(hub->get_constraint_map().size(), int(made.size()));
	PinJointSW pin(other.get(), Vector3(), hub.get(), Vector3());
	EXPECT_TRUE(pin.is_registered());
	EXPECT_EQ(other->get_constraint_map().size(), 1);
	pin.unregister();
}

// Boxes on a static floor, each touching only the floor, so that their
// pairs share no moving body: upright and sliding (four contacts), on an
// edge and bouncing (two), on a corner (one), heavy and at rest within the
// penetration allowance (needs nothing after the first pass), and two more
// for a batch with lanes to spare. Built the same way every time.
struct BatchScene {
	SpaceSW *space = memnew(SpaceSW);
	BoxShapeSW floor_shape, box_shape;
	std::vector<BodySW *> bodies; // the floor first
	std::vector<BodyPairSW *> pairs;

	BodySW *add(PhysicsServer::BodyMode p_mode, ShapeSW *p_shape, const Transform &p_xform) {
		BodySW *b = memnew(BodySW);
		b->set_mode(p_mode);
		b->add_shape(p_shape);
		b->set_state(PhysicsServer::BODY_STATE_TRANSFORM, p_xform);
		b->set_space(space);
		b->update_inertias();
		bodies.push_back(b);
		return b;
	}

	BatchScene() {
		floor_shape.set_data(Vector3(10, 0.5f, 10));
		box_shape.set_data(Vector3(0.5f, 0.5f, 0.5f));
		BodySW *floor = add(PhysicsServer::BODY_MODE_STATIC, &floor_shape, Transform(Matrix3(), Vector3(0, -0.5f, 0)));
		const float edge = 0.5f * (std::cos(0.4f) + std::sin(0.4f));
		const float corner = 0.5f * std::sqrt(3.0f);
		const Matrix3 on_edge(Vector3(0, 0, 1), 0.4f);
		const Matrix3 on_corner = Matrix3(Vector3(1, 0, -1).normalized(), std::atan(std::sqrt(2.0f)));
		const struct {
			Transform xform;
			Vector3 v, w;
			float mass, bounce;
		} boxes[6] = {
			{ Transform(Matrix3(), Vector3(-6, 0.49f, 0)), Vector3(0.3f, -0.5f, 0.1f), Vector3(0.2f, 0.1f, -0.3f), 1, 0 },
			{ Transform(on_edge, Vector3(-3, edge - 0.02f, 0)), Vector3(-0.2f, -1.5f, 0), Vector3(0, 0.5f, 0.7f), 2, 0.5f },
			{ Transform(on_corner, Vector3(0, corner - 0.03f, 0)), Vector3(0.1f, -0.4f, -0.2f), Vector3(0.4f, 0, 0.1f), 1, 0 },
			{ Transform(Matrix3(), Vector3(3, 0.495f, 0)), Vector3(), Vector3(), 5, 0 },
			{ Transform(Matrix3(Vector3(0, 1, 0), 0.3f), Vector3(6, 0.48f, 0)), Vector3(0, -0.2f, 0.6f), Vector3(0, 0.8f, 0), 1, 0 },
			{ Transform(on_edge, Vector3(0, edge - 0.01f, 4)), Vector3(0.5f, -0.3f, 0), Vector3(0.1f, 0.2f, 0.3f), 0.5f, 0 },
		};
		for (const auto &d : boxes) {
			BodySW *b = add(PhysicsServer::BODY_MODE_RIGID, &box_shape, d.xform);
			b->set_param(PhysicsServer::BODY_PARAM_MASS, d.mass);
			b->set_param(PhysicsServer::BODY_PARAM_BOUNCE, d.bounce);
			b->update_inertias();
			b->set_linear_velocity(d.v);
			b->set_angular_velocity(d.w);
			pairs.push_back(memnew(BodyPairSW(b, 0, floor, 0)));
		}
	}
	~BatchScene() {
		for (BodyPairSW *p : pairs)
			memdelete(p);
		for (BodySW *b : bodies) {
			b->clear_shapes();
			b->set_space(nullptr);
			memdelete(b);
		}
		memdelete(space);
	}

	// Every body's velocities and every pair's idleness, as bytes.
	std::vector<unsigned char> state() const {
		std::vector<unsigned char> out;
		auto put = [&](const void *p_data, size_t p_size) {
			const unsigned char *d = static_cast<const unsigned char *>(p_data);
			out.insert(out.end(), d, d + p_size);
		};
		for (const BodySW *b : bodies) {
			const Vector3 v[4] = { b->get_linear_velocity(), b->get_angular_velocity(), b->get_biased_linear_velocity(), b->get_biased_angular_velocity() };
			put(v, sizeof(v));
		}
		for (const BodyPairSW *p : pairs) {
			const bool idle = p->is_solve_idle();
			put(&idle, sizeof(idle));
		}
		return out;
	}
};

class BodyPairBatch : public ObjectTest {};

// One step of every pair, set up alike in both scenes: one scene solves its
// pairs alone, the other in a batch of the first p_first and one of the
// rest (none when p_first is 6: then an eight-lane batch's upper lanes
// hold pairs). After every pass the velocities match, and so do which
// pairs left. Returns the contacts taking part in box 0's pair (its batch
// lane's placed mask).
template <class B>
unsigned step_both_ways(BatchScene &r_one_by_one, BatchScene &r_batched, std::vector<B> &r_batches, int p_step, int p_first = 4) {
	const float dt = 1.0f / 60;
	BodyPairSW::BatchSpare spare;
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(r_one_by_one.pairs[i]->setup(dt), r_batched.pairs[i]->setup(dt));
		EXPECT_TRUE(r_batched.pairs[i]->has_collided()) << "box " << i;
	}
	EXPECT_EQ(r_one_by_one.state(), r_batched.state()) << "step " << p_step << " set-up";
	const int batch_count = p_first < 6 ? 2 : 1;
	BodyPairSW::batch_begin(r_batches[0], r_batched.pairs.data(), p_first, spare);
	if (batch_count == 2)
		BodyPairSW::batch_begin(r_batches[1], r_batched.pairs.data() + p_first, 6 - p_first, spare);
	bool live[2] = { true, batch_count == 2 };
	for (int pass = 0; pass < 8; pass++) {
		for (BodyPairSW *p : r_one_by_one.pairs) {
			if (!p->is_solve_idle())
				p->solve(dt);
		}
		for (int b = 0; b < 2; b++) {
			if (live[b])
				live[b] = BodyPairSW::batch_solve(r_batches[b]);
		}
		for (int b = 0; b < batch_count; b++)
			BodyPairSW::batch_end(r_batches[b]);
		EXPECT_EQ(r_one_by_one.state(), r_batched.state()) << "step " << p_step << " pass " << pass;
	}
	return r_batches[0].placed[0];
}

TEST_F(BodyPairBatch, SolvesAsThePairsOneAfterTheOtherToTheBit) {
	// Two steps (the second starts warm from the impulses the first kept),
	// with the pairs in batches of four lanes (four pairs and two) and in
	// batches of eight (the same, and all six in one).
	auto both_steps = [](auto p_batch, int p_first) {
		SCOPED_TRACE(testing::Message() << decltype(p_batch)::LANES << " lanes, first batch " << p_first);
		BatchScene one_by_one, batched;
		std::vector<decltype(p_batch)> batches(2);
		for (int step = 0; step < 2; step++) {
			step_both_ways(one_by_one, batched, batches, step, p_first);
			EXPECT_TRUE(one_by_one.pairs[3]->is_solve_idle());
			EXPECT_FALSE(one_by_one.pairs[0]->is_solve_idle());
		}
		EXPECT_EQ(one_by_one.pairs[0]->get_contact_count(), 4);
		EXPECT_EQ(one_by_one.pairs[1]->get_contact_count(), 2);
		EXPECT_EQ(one_by_one.pairs[2]->get_contact_count(), 1);
	};
	both_steps(BodyPairSW::NarrowBatch(), 4);
	both_steps(BodyPairSW::Batch(), 4);
	both_steps(BodyPairSW::Batch(), 6);
}

// Two pairs solved side by side against the same pairs solved one after
// the other, over two steps of eight passes: after every pass the
// velocities match, and so do which pairs left. The couples join pairs
// with as many contacts and with different counts (four with two, one
// with four), a pair that needs nothing after its first pass with one
// that goes on, and the bouncing pair with another.
TEST_F(BodyPairBatch, TwoPairsSideBySideSolveAsOneAfterTheOther) {
	const float dt = 1.0f / 60;
	const int couplings[][3][2] = {
		{ { 0, 1 }, { 2, 3 }, { 4, 5 } },
		{ { 2, 0 }, { 3, 4 }, { 1, 5 } },
	};
	for (const auto &couples : couplings) {
		SCOPED_TRACE(testing::Message() << "first couple " << couples[0][0] << " " << couples[0][1]);
		BatchScene one_by_one, side_by_side;
		for (int step = 0; step < 2; step++) {
			for (int i = 0; i < 6; i++)
				EXPECT_EQ(one_by_one.pairs[i]->setup(dt), side_by_side.pairs[i]->setup(dt));
			for (int pass = 0; pass < 8; pass++) {
				for (BodyPairSW *p : one_by_one.pairs) {
					if (!p->is_solve_idle())
						p->solve(dt);
				}
				for (const auto &couple : couples) {
					BodyPairSW *a = side_by_side.pairs[couple[0]], *b = side_by_side.pairs[couple[1]];
					if (!a->is_solve_idle() && !b->is_solve_idle())
						BodyPairSW::solve_two(*a, *b);
					else if (!a->is_solve_idle())
						a->solve(dt);
					else if (!b->is_solve_idle())
						b->solve(dt);
				}
				EXPECT_EQ(one_by_one.state(), side_by_side.state()) << "step " << step << " pass " << pass;
			}
		}
		EXPECT_TRUE(one_by_one.pairs[3]->is_solve_idle());
		EXPECT_FALSE(one_by_one.pairs[0]->is_solve_idle());
	}
}

// Box 0 lies flat and barely in (depth 0.001), with four contacts. Before
// the second step it tips by 0.003 rad about a horizontal diagonal, so one
// corner of its bottom face rises about 0.002 and clears the floor: that
// contact stays stored (well within the separation allowed) but sits the
// step out, while the other three take part. Each corner in turn: for some
// the contact sitting out lies between two that take part, so a batch's
// slots skip it. The passes match the pair solved alone, and so does the
// third step's warm start, which applies the impulses each contact kept
// (a slot handed back to the wrong contact moves them).
TEST_F(BodyPairBatch, AContactSittingOutKeepsTheImpulsesOfTheOthers) {
	const Vector3 axes[4] = { Vector3(1, 0, 1), Vector3(1, 0, -1), Vector3(-1, 0, -1), Vector3(-1, 0, 1) };
	bool hole_between = false;
	for (const Vector3 &axis : axes) {
		SCOPED_TRACE(testing::Message() << "axis " << axis.x << " " << axis.z);
		BatchScene one_by_one, batched;
		std::vector<BodyPairSW::NarrowBatch> batches(2);
		auto place = [&](const Matrix3 &p_basis) {
			for (BatchScene *scene : { &one_by_one, &batched })
				scene->bodies[1]->set_state(PhysicsServer::BODY_STATE_TRANSFORM, Transform(p_basis, Vector3(-6, 0.499f, 0)));
		};
		place(Matrix3());
		EXPECT_EQ(step_both_ways(one_by_one, batched, batches, 0), 0xfu);
		place(Matrix3(axis.normalized(), 0.003f));
		const unsigned placed = step_both_ways(one_by_one, batched, batches, 1);
		EXPECT_EQ(one_by_one.pairs[0]->get_contact_count(), 4);
		EXPECT_EQ(__builtin_popcount(placed), 3) << "placed " << placed;
		// Below the lowest contact taking part filled in, a gap is one
		// sitting out above it.
		const unsigned filled = placed | ((placed & (0u - placed)) - 1);
		hole_between |= (filled & (filled + 1)) != 0;
		const float dt = 1.0f / 60;
		for (int i = 0; i < 6; i++)
			EXPECT_EQ(one_by_one.pairs[i]->setup(dt), batched.pairs[i]->setup(dt));
		EXPECT_EQ(one_by_one.state(), batched.state()) << "the third step's warm start";
	}
	EXPECT_TRUE(hole_between);
}

// A batch takes as many slots as its pair with the most contacts taking
// part: here the two boxes on an edge (two each) beside the one on a
// corner (one), while the boxes lying flat (four) are solved alone. In a
// batch of four lanes and in one of eight, over two steps, the velocities
// match the pairs solved one after the other after every pass.
TEST_F(BodyPairBatch, ABatchOfPairsOfTwoContactsAtMostSolvesBoth) {
	auto both_steps = [](auto p_batch) {
		SCOPED_TRACE(testing::Message() << decltype(p_batch)::LANES << " lanes");
		const float dt = 1.0f / 60;
		BatchScene one_by_one, batched;
		std::vector<decltype(p_batch)> batches(1);
		BodyPairSW *const in_batch[3] = { batched.pairs[1], batched.pairs[2], batched.pairs[5] };
		const int alone[3] = { 0, 3, 4 };
		for (int step = 0; step < 2; step++) {
			for (int i = 0; i < 6; i++)
				EXPECT_EQ(one_by_one.pairs[i]->setup(dt), batched.pairs[i]->setup(dt));
			BodyPairSW::BatchSpare spare;
			BodyPairSW::batch_begin(batches[0], in_batch, 3, spare);
			EXPECT_EQ(batches[0].slots, 2) << "step " << step;
			bool live = true;
			for (int pass = 0; pass < 8; pass++) {
				for (BodyPairSW *p : one_by_one.pairs) {
					if (!p->is_solve_idle())
						p->solve(dt);
				}
				for (int i : alone) {
					if (!batched.pairs[i]->is_solve_idle())
						batched.pairs[i]->solve(dt);
				}
				if (live)
					live = BodyPairSW::batch_solve(batches[0]);
				BodyPairSW::batch_end(batches[0]);
				EXPECT_EQ(one_by_one.state(), batched.state()) << "step " << step << " pass " << pass;
			}
		}
		EXPECT_EQ(one_by_one.pairs[1]->get_contact_count(), 2);
		EXPECT_EQ(one_by_one.pairs[5]->get_contact_count(), 2);
	};
	both_steps(BodyPairSW::NarrowBatch());
	both_steps(BodyPairSW::Batch());
}

// A shape set as a trigger, on either body of a pair, touches without
// pushing: the pair finds its contacts, but the passes leave the box
// falling into the floor as it came. Without one, they stop the fall.
TEST_F(BodyPairBatch, ATriggerShapeOnEitherBodyPushesNothing) {
	const struct {
		const char *name;
		int trigger_body; // in BatchScene::bodies: the floor 0, the first box 1
		bool pushes;
	} cases[] = { { "no trigger", -1, true }, { "box", 1, false }, { "floor", 0, false } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		BatchScene scene;
		if (c.trigger_body >= 0)
			scene.bodies[c.trigger_body]->set_shape_as_trigger(0, true);
		BodySW *box = scene.bodies[1];
		BodyPairSW *pair = scene.pairs[0];
		const Vector3 v = box->get_linear_velocity(), w = box->get_angular_velocity();
		const float dt = 1.0f / 60;
		EXPECT_TRUE(pair->setup(dt));
		EXPECT_TRUE(pair->has_collided());
		EXPECT_EQ(pair->get_contact_count(), 4);
		for (int pass = 0; pass < 8 && !pair->is_solve_idle(); pass++)
			pair->solve(dt);
		if (c.pushes) {
			EXPECT_GT(box->get_linear_velocity().y, -0.05f);
		} else {
			EXPECT_EQ(box->get_linear_velocity(), v);
			EXPECT_EQ(box->get_angular_velocity(), w);
			EXPECT_TRUE(pair->is_solve_idle());
		}
	}
}

} // namespace

// Boxes of 1e12 give depths that the search for the least deep of a full
// contact set never ranks (it starts at 1e10). The narrow phase finds the
// same points every step, and the pair says so once, not once per point and
// step for as long as it lasts.
TEST_F(BodyPairBatch, AnUnrankableFullContactSetIsReportedOncePerPair) {
	SpaceSW *space = memnew(SpaceSW);
	BoxShapeSW huge;
	huge.set_data(Vector3(1e12f, 1e12f, 1e12f));
	BodySW *bodies[2];
	for (int i = 0; i < 2; i++) {
		bodies[i] = memnew(BodySW);
		bodies[i]->set_mode(i ? PhysicsServer::BODY_MODE_RIGID : PhysicsServer::BODY_MODE_STATIC);
		bodies[i]->add_shape(&huge);
		bodies[i]->set_state(PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(Vector3(1, 1, 0).normalized(), i * 0.3f), Vector3(0, i, 0)));
		bodies[i]->set_space(space);
	}
	{
		BodyPairSW pair(bodies[1], 0, bodies[0], 0);
		ErrorCapture errors;
		for (int step = 0; step < 60; step++)
			pair.setup(1.0f / 60);
		EXPECT_EQ(pair.get_contact_count(), 4);
		EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' least_deep==-1 ' is true." }));
	}
	for (BodySW *b : bodies) {
		b->clear_shapes();
		b->set_space(nullptr);
		memdelete(b);
	}
	memdelete(space);
}

// A pair's set-up on its own: a box lying on a larger one. Both bodies
// report their contacts, each with the other body's velocity at the
// point; and a bounce aims the solve at the closing speed reversed,
// whichever body has it.
struct LyingBox {
	SpaceSW *space = memnew(SpaceSW);
	BoxShapeSW base_shape, box_shape;
	BodySW *base = memnew(BodySW);
	BodySW *box = memnew(BodySW);

	LyingBox(PhysicsServer::BodyMode p_base_mode) {
		base_shape.set_data(Vector3(4, 0.5f, 4));
		box_shape.set_data(Vector3(0.5f, 0.5f, 0.5f));
		const struct {
			BodySW *body;
			PhysicsServer::BodyMode mode;
			ShapeSW *shape;
			Vector3 origin;
			float mass;
		} made[2] = { { base, p_base_mode, &base_shape, Vector3(0.3f, 0, -0.2f), 50 }, { box, PhysicsServer::BODY_MODE_RIGID, &box_shape, Vector3(0, 0.995f, 0), 1 } };
		for (const auto &m : made) {
			m.body->set_mode(m.mode);
			m.body->add_shape(m.shape);
			m.body->set_state(PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), m.origin));
			m.body->set_space(space);
			if (m.mode == PhysicsServer::BODY_MODE_RIGID)
				m.body->set_param(PhysicsServer::BODY_PARAM_MASS, m.mass);
			m.body->update_inertias();
		}
	}
	~LyingBox() {
		for (BodySW *b : { base, box }) {
			b->clear_shapes();
			b->set_space(nullptr);
			memdelete(b);
		}
		memdelete(space);
	}
};

TEST_F(BodyPairBatch, SetupReportsEachContactWithTheOtherBodysVelocityThere) {
	LyingBox scene(PhysicsServer::BODY_MODE_RIGID);
	const Vector3 v_box(-0.4f, -1, 0.3f), w_box(0.2f, 0.5f, -0.1f);
	const Vector3 v_base(1, 0.2f, -0.5f), w_base(0.3f, -0.4f, 0.2f);
	scene.box->set_linear_velocity(v_box);
	scene.box->set_angular_velocity(w_box);
	scene.base->set_linear_velocity(v_base);
	scene.base->set_angular_velocity(w_base);
	scene.box->set_max_contacts_reported(8);
	scene.base->set_max_contacts_reported(8);
	BodyPairSW pair(scene.box, 0, scene.base, 0);
	ASSERT_TRUE(pair.setup(1.0f / 60));
	ASSERT_EQ(pair.get_contact_count(), 4);
	// Points are from the box's origin; the base's lever arm is from its own.
	const Vector3 offset = scene.base->get_transform().origin - scene.box->get_transform().origin;
	ASSERT_EQ(scene.box->get_contact_count(), 4);
	ASSERT_EQ(scene.base->get_contact_count(), 4);
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(testing::Message() << "contact " << i);
		const BodySW::Contact &on_box = scene.box->get_contact(i);
		const Vector3 base_there = w_base.cross(on_box.collider_pos - offset) + v_base;
		EXPECT_LT(on_box.collider_velocity_at_pos.distance_to(base_there), 1e-5f);
		const BodySW::Contact &on_base = scene.base->get_contact(i);
		const Vector3 box_there = w_box.cross(on_base.collider_pos) + v_box;
		EXPECT_LT(on_base.collider_velocity_at_pos.distance_to(box_there), 1e-5f);
	}
}

TEST_F(BodyPairBatch, ABounceSendsTheBoxBackAtTheSpeedItCameIn) {
	const struct {
		float box_bounce, base_bounce, rebound;
	} cases[] = {
		{ 1, 0, 3 },
		{ 0, 1, 3 },
		{ 0.5f, 0, 1.5f },
		{ 0, 0, 0 },
	};
	for (const auto &k : cases) {
		SCOPED_TRACE(testing::Message() << "bounces " << k.box_bounce << " and " << k.base_bounce);
		LyingBox scene(PhysicsServer::BODY_MODE_STATIC);
		scene.box->set_param(PhysicsServer::BODY_PARAM_BOUNCE, k.box_bounce);
		scene.base->set_param(PhysicsServer::BODY_PARAM_BOUNCE, k.base_bounce);
		scene.box->set_linear_velocity(Vector3(0, -3, 0));
		BodyPairSW pair(scene.box, 0, scene.base, 0);
		ASSERT_TRUE(pair.setup(1.0f / 60));
		for (int pass = 0; pass < 16; pass++)
			pair.solve(1.0f / 60);
		EXPECT_NEAR(scene.box->get_linear_velocity().y, k.rebound, 0.1f);
	}
}
