// RayCast2D: the segment it casts each fixed step (through a space state
// that records the query and answers a scripted hit), what a hit and a miss
// leave behind, and its exceptions.

#include "scene/2d/ray_cast_2d.h"

#include "tests/scene/2d/physics_2d_nodes_test.h"

namespace {

class RecordingRaySpace : public Physics2DDirectSpaceState {
	OV_CLASS(RecordingRaySpace, Physics2DDirectSpaceState);

public:
	PhysLog rays;
	bool hit = false;
	RayResult answer;
	int excluded = 0; // size of the last exception set

	bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask,
	                   uint32_t p_object_type_mask) override {
		rays.push_back(phys_text(p_from) + "->" + phys_text(p_to) + " mask " + std::to_string(p_layer_mask) + " types " + std::to_string(p_object_type_mask));
		excluded = p_exclude.size();
		if (hit) {
			r_result = answer;
		}
		return hit;
	}
	int intersect_point(const Vector2 &, ShapeResult *, int, const Set<RID> &, uint32_t, uint32_t) override { return 0; }
	int intersect_shape(const RID &, const Matrix32 &, const Vector2 &, float, ShapeResult *, int, const Set<RID> &, uint32_t, uint32_t) override { return 0; }
	bool cast_motion(const RID &, const Matrix32 &, const Vector2 &, float, float &, float &, const Set<RID> &, uint32_t, uint32_t) override { return false; }
	bool collide_shape(RID, const Matrix32 &, const Vector2 &, float, Vector2 *, int, int &r_count, const Set<RID> &, uint32_t, uint32_t) override {
		r_count = 0;
		return false;
	}
	bool rest_info(RID, const Matrix32 &, const Vector2 &, float, ShapeRestInfo *, const Set<RID> &, uint32_t, uint32_t) override { return false; }
};

class RayCast2DTest : public Physics2DNodesTest {
protected:
	RecordingRaySpace space;
	void SetUp() override {
		Physics2DNodesTest::SetUp();
		rec->space_state = &space;
	}
	void TearDown() override {
		rec->space_state = nullptr;
		Physics2DNodesTest::TearDown();
	}
};

TEST_F(RayCast2DTest, TheRayFollowsTheGlobalTransform) {
	RayCast2D *ray = add<RayCast2D>(root(), "ray", Vector2(10, 0));
	EXPECT_FALSE(ray->is_enabled());
	EXPECT_EQ(ray->get_cast_to(), Vector2(0, 50));
	EXPECT_EQ(ray->get_layer_mask(), 1u);
	EXPECT_EQ(ray->get_collider(), nullptr);
	frame();
	EXPECT_TRUE(space.rays.empty());

	ray->set_enabled(true);
	frame();
	ray->set_cast_to(Vector2());
	frame();
	ray->set_cast_to(Vector2(0, 50));
	ray->set_rot(Math_PI / 2);
	ray->set_scale(Vector2(2, 2));
	ray->set_layer_mask(6);
	frame();
	ASSERT_EQ(space.rays.size(), 3u);
	EXPECT_EQ(space.rays[0], "(10,0)->(10,50) mask 1 types 15");
	EXPECT_EQ(space.rays[1], "(10,0)->(10,0.01) mask 1 types 15");
	// A quarter turn carries +y to +x; the scale stretches it to 100.
	const Vector2 end = ray->get_global_transform().xform(Vector2(0, 50));
	EXPECT_NEAR(end.x, 110, 1e-3);
	EXPECT_NEAR(end.y, 0, 1e-3);
	EXPECT_EQ(space.rays[2], "(10,0)->" + phys_text(end) + " mask 6 types 15");

	ErrorCapture errors;
	ray->set_cast_to(Vector2(NAN, 1));
	EXPECT_EQ(ray->get_cast_to(), Vector2(0, 50));
	EXPECT_EQ(errors.count(), 1u);
}

TEST_F(RayCast2DTest, AMissKeepsTheLastHitButClearsColliding) {
	RayCast2D *ray = add<RayCast2D>(root(), "ray");
	StaticBody2D *wall = add<StaticBody2D>(root(), "wall");
	ray->set_enabled(true);
	space.hit = true;
	space.answer.collider_id = wall->get_instance_ID();
	space.answer.position = Vector2(0, 20);
	space.answer.normal = Vector2(0, -1);
	space.answer.shape = 3;
	frame();
	EXPECT_TRUE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), wall);
	space.hit = false;
	frame();
	EXPECT_FALSE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), wall);
	EXPECT_EQ(ray->get_collision_point(), Vector2(0, 20));
	EXPECT_EQ(ray->get_collision_normal(), Vector2(0, -1));
	EXPECT_EQ(ray->get_collider_shape(), 3);
	memdelete(wall);
	EXPECT_EQ(ray->get_collider(), nullptr);

	space.hit = true;
	space.answer.collider_id = 0;
	frame();
	EXPECT_TRUE(ray->is_colliding());
	ray->set_enabled(false);
	EXPECT_FALSE(ray->is_colliding());
	const size_t casts = space.rays.size();
	frame();
	EXPECT_EQ(space.rays.size(), casts);
}

TEST_F(RayCast2DTest, ExceptionsHoldServerObjects) {
	RayCast2D *ray = add<RayCast2D>(root(), "ray");
	StaticBody2D *wall = add<StaticBody2D>(root(), "wall");
	Node2D *plain = add<Node2D>(root(), "plain");
	ray->set_enabled(true);
	ray->add_exception(wall);
	ray->add_exception(wall);
	ray->add_exception(plain); // ignored without a message
	ray->add_exception_rid(RID());
	frame();
	EXPECT_EQ(space.excluded, 2);
	ray->remove_exception(wall);
	frame();
	EXPECT_EQ(space.excluded, 1);
	ray->clear_exceptions();
	ErrorCapture errors;
	ray->add_exception(nullptr);
	EXPECT_EQ(errors.texts(), PhysLog({ "Parameter ' p_object ' is null." }));

}

} // namespace
