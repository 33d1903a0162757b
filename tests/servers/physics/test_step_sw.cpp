// A body's constraint list, which the island walk reads in creation order:
// against an ordered model through adds, removals out of order, re-adds and
// index changes, past the inline entries into the shared blocks and back;
// and what a body does when the heap will not let its list grow.

#include <gtest/gtest.h>

#include "servers/physics/body_pair_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics/joints/pin_joint_sw.h"
#include "tests/support/core_test_support.h"

#include <algorithm>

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
	// Sizes on both sides of the inline entries and of several blocks; each
	// run adds in creation order, removes at random (oldest, newest and in
	// between), adds some back (out of creation order), changes indices.
	for (int count : { 3, 12, 13, 40, 300 }) {
		SCOPED_TRACE(count);
		std::vector<std::unique_ptr<StubConstraint>> made;
		for (int i = 0; i < count; i++)
			made.emplace_back(new StubConstraint);
		ConstraintList list;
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
	// Two bodies in turn with more constraints than fit inline: the second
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
	std::unique_ptr<BodySW> hub(new BodySW), other(new BodySW);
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

} // namespace
