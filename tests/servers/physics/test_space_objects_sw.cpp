// The objects of a 3D space: filed by creation whatever order they enter in,
// each once, and each shape's box in the broad phase.

#include <gtest/gtest.h>

#include "servers/physics/body_sw.h"
#include "servers/physics/space_sw.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

#include <cstring>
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
		EXPECT_EQ(errors.texts(), std::vector<std::string>(2, "Condition ' objects.has(p_object) ' is true."));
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

// Each shape files in the broad phase its placed box grown by 2.5% of its x
// plus y size on each side: the same floats whether its placement is the
// identity (the object's own transform is taken then) or not, through
// placements changed from one to the other, a moved object and a resized
// shape.
TEST_F(SpaceObjectsSW, EachShapeFilesTheGrownBoxOfItsPlacement) {
	SpaceSW *space = memnew(SpaceSW);
	BoxShapeSW box;
	box.set_data(Vector3(0.5f, 1, 2));
	BodySW *body = memnew(BodySW);
	body->set_mode(PhysicsServer::BODY_MODE_STATIC);
	body->set_state(PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(Vector3(0.3f, 0.8f, -0.5f).normalized(), 0.7f), Vector3(-2.5f, 1e3f, 0.25f)));
	body->set_space(space);
	const Transform turned(Matrix3(Vector3(0, 1, 0), 0.4f), Vector3(1, 2, 3));
	body->add_shape(&box);
	body->add_shape(&box, turned);
	const auto expect_filed = [&](const char *p_when) {
		for (int i = 0; i < body->get_shape_count(); i++) {
			AABB placed = (body->get_transform() * body->get_shape_transform(i)).xform(box.get_aabb());
			const AABB expected = placed.grow((placed.size.x + placed.size.y) * 0.025f);
			const AABB filed = body->get_shape_aabb(i);
			EXPECT_EQ(memcmp(&filed, &expected, sizeof(AABB)), 0) << p_when << ", shape " << i << ": " << u8(filed) << " vs " << u8(expected);
		}
	};
	expect_filed("added");
	body->set_shape_transform(0, turned);
	body->set_shape_transform(1, Transform());
	expect_filed("placements swapped");
	body->set_shape_transform(0, Transform());
	expect_filed("both at the identity");
	body->set_state(PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(Vector3(0, 0, 1), -1.2f), Vector3(4, -7, 9)));
	expect_filed("object moved");
	box.set_data(Vector3(1, 0.25f, 3));
	expect_filed("shape resized");
	body->set_space(nullptr);
	body->clear_shapes();
	memdelete(body);
	memdelete(space);
}

} // namespace
