// The objects of a 3D space: filed by creation whatever order they enter in,
// each once.

#include <gtest/gtest.h>

#include "servers/physics/body_sw.h"
#include "servers/physics/space_sw.h"
#include "tests/support/object_test_support.h"

#include <vector>

namespace {

class SpaceObjectsSW : public ObjectTest {};

TEST_F(SpaceObjectsSW, ObjectsAreFiledByCreationAndEachOnce) {
	SpaceSW *space = memnew(SpaceSW);
	std::vector<BodySW *> bodies;
	for (int i = 0; i < 6; i++) {
		bodies.push_back(memnew(BodySW));
		bodies.back()->set_mode(PhysicsServer::BODY_MODE_STATIC);
	}
	const auto filed = [space]() {
		std::vector<CollisionObjectSW *> out;
		for (const SpaceSW::ObjectSet::Element *E = space->get_objects().front(); E; E = E->next())
			out.push_back(E->get());
		return out;
	};
	const std::vector<CollisionObjectSW *> all(bodies.begin(), bodies.end());
	// Newest last (the common case), then older ones between them, then the
	// oldest before all.
	for (int i : { 2, 4, 5, 3, 1, 0 })
		bodies[i]->set_space(space);
	EXPECT_EQ(filed(), all);
	{
		ErrorCapture errors;
		space->add_object(bodies[5]);
		space->add_object(bodies[1]);
		EXPECT_EQ(errors.count(), 2u);
	}
	EXPECT_EQ(filed(), all);
	// A body that leaves and comes back takes its old place.
	bodies[3]->set_space(nullptr);
	bodies[3]->set_space(space);
	EXPECT_EQ(filed(), all);
	for (BodySW *b : bodies) {
		b->set_space(nullptr);
		memdelete(b);
	}
	EXPECT_TRUE(space->get_objects().empty());
	memdelete(space);
}

} // namespace
