// RayCast on the real 3D physics server in a stepped tree: the nearest of
// three bodies below it, its parent body left out through an exception,
// exceptions by RID and by node, switching on and off in and out of the
// tree, the hit kept across misses and freed colliders, areas never hit,
// bodies hit whatever their layers, and the zero-length ray.

#include "tests/scene/3d/area_ray_test.h"

#include <cmath>
#include <functional>

namespace {

class RayCastTest : public AreaRayTest {
protected:
	StaticBody *parent = nullptr;
	StaticBody *near_body = nullptr;
	StaticBody *mid_body = nullptr;
	StaticBody *far_body = nullptr;
	RayCast *ray = nullptr;

	// The ray hangs from a body whose box holds its origin and looks ten
	// units down at three unit boxes centred at y = -2, -4 and -6 (added far
	// first, so the nearest is not the first one the space holds).
	void SetUp() override {
		AreaRayTest::SetUp();
		far_body = with_box<StaticBody>(root(), "far", Vector3(0, -6, 0), Vector3(0.5f, 0.5f, 0.5f));
		mid_body = with_box<StaticBody>(root(), "mid", Vector3(0, -4, 0), Vector3(0.5f, 0.5f, 0.5f));
		near_body = with_box<StaticBody>(root(), "near", Vector3(0, -2, 0), Vector3(0.5f, 0.5f, 0.5f));
		parent = with_box<StaticBody>(root(), "parent", Vector3(), Vector3(0.5f, 0.5f, 0.5f));
		ray = add<RayCast>(parent, "ray");
		ray->set_cast_to(Vector3(0, -10, 0));
	}
	std::string hit() const {
		if (!ray->is_colliding()) {
			return "miss";
		}
		const Vector3 p = ray->get_collision_point();
		const Vector3 n = ray->get_collision_normal();
		char buf[128];
		snprintf(buf, sizeof(buf), "%s/%d (%g,%g,%g) (%g,%g,%g)", area_test_text(ray->get_collider()).c_str(), ray->get_collider_shape(),
		         p.x + 0.0, p.y + 0.0, p.z + 0.0, n.x + 0.0, n.y + 0.0, n.z + 0.0);
		return buf;
	}
};

TEST_F(RayCastTest, HitsTheNearestBodyOnceItsParentIsExcepted) {
	EXPECT_FALSE(ray->is_enabled());
	EXPECT_EQ(ray->get_cast_to(), Vector3(0, -10, 0));
	step();
	EXPECT_EQ(hit(), "miss"); // not enabled: no cast

	ray->set_enabled(true);
	EXPECT_TRUE(ray->is_fixed_processing());
	step();
	// From inside its parent's box the ray meets that box at its start.
	EXPECT_EQ(area_test_text(ray->get_collider()), "parent");
	ray->add_exception(parent);
	step();
	EXPECT_EQ(hit(), "near/0 (0,-1.5,0) (0,1,0)");

	ray->add_exception_rid(near_body->get_rid());
	step();
	EXPECT_EQ(hit(), "mid/0 (0,-3.5,0) (0,1,0)");
	ray->remove_exception(near_body);
	step();
	EXPECT_EQ(hit(), "near/0 (0,-1.5,0) (0,1,0)");

	// The same RID twice, removed once, is excluded no more; clearing drops
	// the parent's exception too.
	ray->add_exception(near_body);
	ray->add_exception(near_body);
	ray->remove_exception_rid(near_body->get_rid());
	step();
	EXPECT_EQ(hit(), "near/0 (0,-1.5,0) (0,1,0)");
	ray->clear_exceptions();
	step();
	EXPECT_EQ(area_test_text(ray->get_collider()), "parent");

	// Objects that are no collision objects are ignored silently; a null
	// one is an error.
	ray->add_exception(parent);
	Spatial *plain = add<Spatial>(root(), "plain");
	ErrorCapture errors;
	ray->add_exception(plain);
	ray->remove_exception(plain);
	ray->add_exception(nullptr);
	ray->remove_exception(nullptr);
	EXPECT_EQ(errors.texts(), SignalLog({ "Parameter ' p_object ' is null.", "Parameter ' p_object ' is null." }));
	step();
	EXPECT_EQ(hit(), "near/0 (0,-1.5,0) (0,1,0)");
}

TEST_F(RayCastTest, MissesKeepTheLastHitAndFreedCollidersReadAsNull) {
	ray->add_exception(parent);
	ray->set_enabled(true);
	step();
	ASSERT_EQ(hit(), "near/0 (0,-1.5,0) (0,1,0)");

	// Short of every body: a miss that keeps the hit's values.
	ray->set_cast_to(Vector3(0, -1, 0));
	step();
	EXPECT_FALSE(ray->is_colliding());
	EXPECT_EQ(area_test_text(ray->get_collider()), "near");
	EXPECT_EQ(ray->get_collision_point(), Vector3(0, -1.5f, 0));
	EXPECT_EQ(ray->get_collision_normal(), Vector3(0, 1, 0));

	// Non-finite end points are refused.
	{
		ErrorCapture errors;
		ray->set_cast_to(Vector3(NAN, 0, 0));
		ray->set_cast_to(Vector3(0, -INFINITY, 0));
		EXPECT_EQ(errors.count(), 2u);
		EXPECT_EQ(ray->get_cast_to(), Vector3(0, -1, 0));
	}

	ray->set_cast_to(Vector3(0, -10, 0));
	step();
	ASSERT_TRUE(ray->is_colliding());
	memdelete(near_body);
	near_body = nullptr;
	EXPECT_TRUE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), nullptr);
	step();
	EXPECT_EQ(hit(), "mid/0 (0,-3.5,0) (0,1,0)");
}

TEST_F(RayCastTest, SwitchingOnAndOffInAndOutOfTheTree) {
	ray->add_exception(parent);
	ray->set_enabled(true);
	step();
	ASSERT_TRUE(ray->is_colliding());
	// Off: no longer colliding at once, the hit kept; on again: not
	// colliding until the next cast.
	ray->set_enabled(false);
	EXPECT_FALSE(ray->is_colliding());
	EXPECT_FALSE(ray->is_fixed_processing());
	EXPECT_EQ(ray->get_collision_point(), Vector3(0, -1.5f, 0));
	ray->set_enabled(true);
	EXPECT_FALSE(ray->is_colliding());
	step();
	EXPECT_TRUE(ray->is_colliding());

	// Leaving the tree while on stops the casts and keeps the result.
	parent->remove_child(ray);
	EXPECT_FALSE(ray->is_fixed_processing());
	EXPECT_TRUE(ray->is_colliding());
	// Switched off and on outside the tree: nothing starts until it enters.
	ray->set_enabled(false);
	ray->set_enabled(true);
	EXPECT_FALSE(ray->is_fixed_processing());
	root()->add_child(ray);
	EXPECT_TRUE(ray->is_fixed_processing());
	// From the root the ray starts at the world's origin, still inside the
	// parent's box, which stays excepted.
	step();
	EXPECT_EQ(hit(), "near/0 (0,-1.5,0) (0,1,0)");
	// Leaving while off touches nothing.
	ray->set_enabled(false);
	root()->remove_child(ray);
	root()->add_child(ray);
	EXPECT_FALSE(ray->is_fixed_processing());
}

TEST_F(RayCastTest, AreasAreNeverHitBodiesOnEveryLayerAre) {
	ray->add_exception(parent);
	ray->set_enabled(true);
	Area *zone = with_box<Area>(root(), "zone", Vector3(0, -1, 0), Vector3(0.5f, 0.2f, 0.5f));
	zone->set_ray_pickable(true);
	// The near body on a layer of its own only.
	PhysicsServer::get_singleton()->body_set_layer_mask(near_body->get_rid(), 1u << 7);
	step();
	EXPECT_EQ(hit(), "near/0 (0,-1.5,0) (0,1,0)");
	// Excepting the area changes nothing either.
	ray->add_exception(zone);
	step();
	EXPECT_EQ(hit(), "near/0 (0,-1.5,0) (0,1,0)");
}

TEST_F(RayCastTest, BodiesOfEveryModeAreHit) {
	area_test_register<RigidBody>();
	area_test_register<KinematicBody>();
	ray->add_exception(parent);
	ray->set_enabled(true);
	memdelete(near_body);
	near_body = nullptr;
	struct Case {
		const char *name;
		std::function<PhysicsBody *()> make;
	} cases[] = {
		{ "static", [&] { return with_box<StaticBody>(root(), "target", Vector3(0, -2, 0), Vector3(0.5f, 0.5f, 0.5f)); } },
		{ "kinematic", [&] { return with_box<KinematicBody>(root(), "target", Vector3(0, -2, 0), Vector3(0.5f, 0.5f, 0.5f)); } },
		{ "rigid", [&] {
			 RigidBody *b = with_box<RigidBody>(root(), "target", Vector3(0, -2, 0), Vector3(0.5f, 0.5f, 0.5f));
			 b->set_gravity_scale(0);
			 return b;
		 } },
		{ "character", [&] {
			 RigidBody *b = with_box<RigidBody>(root(), "target", Vector3(0, -2, 0), Vector3(0.5f, 0.5f, 0.5f));
			 b->set_gravity_scale(0);
			 b->set_mode(RigidBody::MODE_CHARACTER);
			 return b;
		 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		PhysicsBody *target = c.make();
		step();
		EXPECT_EQ(hit(), "target/0 (0,-1.5,0) (0,1,0)");
		memdelete(target);
		step();
		EXPECT_EQ(hit(), "mid/0 (0,-3.5,0) (0,1,0)");
	}

	// A server body that no node owns: colliding, with no collider.
	Ref<BoxShape> shape = box(Vector3(0.5f, 0.5f, 0.5f));
	const RID bare = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
	ps->body_add_shape(bare, shape->get_rid(), Transform());
	ps->body_set_state(bare, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(0, -2, 0)));
	ps->body_set_space(bare, root()->get_world()->get_space());
	step();
	EXPECT_EQ(hit(), "null/0 (0,-1.5,0) (0,1,0)");
	ps->free(bare);
}

TEST_F(RayCastTest, TheRayFollowsTheGlobalTransformAndAZeroEndPointLooksUp) {
	ray->add_exception(parent);
	ray->set_enabled(true);
	// Turned a quarter about z, the ray's -y points along +x, towards a box
	// at x = 3.
	StaticBody *side = with_box<StaticBody>(root(), "side", Vector3(3, 0, 0), Vector3(0.5f, 0.5f, 0.5f));
	ray->set_rotation(Vector3(0, 0, Math_PI / 2));
	step();
	ASSERT_TRUE(ray->is_colliding());
	EXPECT_EQ(area_test_text(ray->get_collider()), "side");
	EXPECT_NEAR(ray->get_collision_point().x, 2.5f, 1e-4f);
	EXPECT_NEAR(ray->get_collision_normal().x, -1, 1e-4f);
	memdelete(side);
	ray->set_rotation(Vector3());

	// A box whose bottom is 0.005 above the ray's origin: a zero end point
	// casts 0.01 up and reaches it; 0.001 along z is used as it is.
	StaticBody *lid = with_box<StaticBody>(root(), "lid", Vector3(0, 0.505f, 0), Vector3(0.5f, 0.5f, 0.5f));
	ray->add_exception(lid); // not yet
	ray->set_cast_to(Vector3());
	step();
	EXPECT_EQ(hit(), "miss");
	ray->remove_exception(lid);
	step();
	ASSERT_TRUE(ray->is_colliding());
	EXPECT_EQ(area_test_text(ray->get_collider()), "lid");
	EXPECT_NEAR(ray->get_collision_point().y, 0.005f, 1e-5f);
	ray->set_cast_to(Vector3(0, 0, 0.001f));
	step();
	EXPECT_EQ(hit(), "miss");
}

} // namespace
