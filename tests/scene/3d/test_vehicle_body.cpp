// The ray-cast vehicle on the real 3D physics engine: a chassis box on four
// wheels over a static floor whose top is the plane y = 0, stepped by fixed
// steps in the order of the main loop (query flush, the tree's fixed step,
// the server step). Expected values are worked out by hand from the model:
// the default space has gravity 9.80665 and linear damping 0.1, which the
// server applies after the vehicle's impulses as v' = v (1 - 0.1 h) + g h.

#include "scene/3d/physics_body.h"
#include "scene/3d/vehicle_body.h"
#include "scene/resources/box_shape.h"
#include "tests/scene/3d/tree_3d_test.h"
#include "tests/support/fake_physics_states_3d.h"

#include <cmath>

namespace {

constexpr float H = 1 / 60.0f;
constexpr float G = 9.80665f;
constexpr float LINEAR_DAMP = 0.1f;

// The car of the tests: wheels 2 apart across, 3 apart along Z (front at
// +Z steers), mounted at the chassis origin's height. The chassis box is 7
// long: a shorter one (4) has too little yaw inertia for the side friction
// and wobbles in turns (see vehicle_body.h).
constexpr float HALF_TRACK = 1;
constexpr float HALF_BASE = 1.5f;

struct CarSetup {
	float stiffness = 49;
	float rest = 0.15f;
	float radius = 0.5f;
	float mass = 40;
	float height = 0.7f; // of the chassis origin at the start
};

bool finite(const Transform &p_t) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (!std::isfinite(p_t.basis[i][j])) {
				return false;
			}
		}
		if (!std::isfinite(p_t.origin[i])) {
			return false;
		}
	}
	return true;
}

// A ground plane for the step run by hand: rays from above y = height hit
// it with the given normal (which need not be the plane's).
class FakeGroundState : public FakeSpaceState3D {
	OV_CLASS(FakeGroundState, FakeSpaceState3D);

public:
	float height = 0;
	Vector3 normal = Vector3(0, 1, 0);
	uint32_t collider_id = 0;

	bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override {
		if (p_from.y < height || p_to.y > height || p_from.y == p_to.y) {
			return false;
		}
		const float t = (p_from.y - height) / (p_from.y - p_to.y);
		r_result.position = p_from + (p_to - p_from) * t;
		r_result.position.y = height;
		r_result.normal = normal;
		r_result.collider_id = collider_id;
		return true;
	}
};

// A wheel that frees a node when the step moves it, as a script's
// notification handler may.
class FreeingWheel : public VehicleWheel {
	OV_CLASS(FreeingWheel, VehicleWheel);

public:
	Node *victim = nullptr;

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_LOCAL_TRANSFORM_CHANGED && victim) {
			Node *v = victim;
			victim = nullptr;
			memdelete(v);
		}
	}
};

class VehicleBodyTest : public Tree3DTest {
protected:
	void SetUp() override {
		Tree3DTest::SetUp();
		ps->init();
		if (!ObjectTypeDB::type_exists("StaticBody")) {
			ObjectTypeDB::register_type<StaticBody>();
		}
		if (!ObjectTypeDB::type_exists("RigidBody")) {
			ObjectTypeDB::register_type<RigidBody>();
		}
		if (!ObjectTypeDB::type_exists("KinematicBody")) {
			ObjectTypeDB::register_type<KinematicBody>();
		}
		if (!ObjectTypeDB::type_exists("VehicleBody")) {
			ObjectTypeDB::register_type<VehicleBody>();
		}
		if (!ObjectTypeDB::type_exists("VehicleWheel")) {
			ObjectTypeDB::register_type<VehicleWheel>();
		}
		if (!ObjectTypeDB::type_exists("FreeingWheel")) {
			ObjectTypeDB::register_type<FreeingWheel>();
		}
	}
	void TearDown() override {
		end_tree();
		ps->finish();
		Tree3DTest::TearDown();
	}

	// Fixed steps as the main loop makes them.
	void step(int p_count = 1) {
		for (int i = 0; i < p_count; i++) {
			ps->flush_queries();
			tree->iteration(H);
			ps->step(H);
			MessageQueue::get_singleton()->flush();
		}
	}

	// The next step's query flush alone: the vehicles copy the transform
	// the server step just made.
	void follow() { ps->flush_queries(); }

	StaticBody *add_floor() {
		StaticBody *floor = memnew(StaticBody);
		Ref<BoxShape> box = memnew(BoxShape);
		box->set_extents(Vector3(200, 1, 200));
		floor->add_shape(box);
		floor->set_translation(Vector3(0, -1, 0));
		root()->add_child(floor);
		return floor;
	}

	VehicleWheel *add_wheel(VehicleBody *p_car, const Vector3 &p_pos, const CarSetup &p_setup, bool p_steer) {
		VehicleWheel *w = memnew(VehicleWheel);
		w->set_translation(p_pos);
		w->set_suspension_stiffness(p_setup.stiffness);
		w->set_suspension_rest_length(p_setup.rest);
		w->set_radius(p_setup.radius);
		w->set_use_as_steering(p_steer);
		p_car->add_child(w);
		return w;
	}

	// Front left, front right, rear left, rear right.
	VehicleBody *add_car(const CarSetup &p_setup = CarSetup()) {
		VehicleBody *car = memnew(VehicleBody);
		Ref<BoxShape> box = memnew(BoxShape);
		box->set_extents(Vector3(1.2f, 0.2f, 3.5f));
		car->add_shape(box);
		car->set_mass(p_setup.mass);
		car->set_translation(Vector3(0, p_setup.height, 0));
		root()->add_child(car);
		add_wheel(car, Vector3(HALF_TRACK, 0, HALF_BASE), p_setup, true);
		add_wheel(car, Vector3(-HALF_TRACK, 0, HALF_BASE), p_setup, true);
		add_wheel(car, Vector3(HALF_TRACK, 0, -HALF_BASE), p_setup, false);
		add_wheel(car, Vector3(-HALF_TRACK, 0, -HALF_BASE), p_setup, false);
		return car;
	}

	Transform xform(VehicleBody *p_car) const { return ps->body_get_state(p_car->get_rid(), PhysicsServer::BODY_STATE_TRANSFORM); }
	Vector3 velocity(VehicleBody *p_car) const { return ps->body_get_state(p_car->get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY); }
	Vector3 angular(VehicleBody *p_car) const { return ps->body_get_state(p_car->get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY); }
};

// The rest height of the hard points: each wheel carries a quarter of the
// weight, k (rest - len) m = m g / 4, and the ray, which starts one radius
// above the hard point, reports its hit distance scaled by L / (L + r).
TEST_F(VehicleBodyTest, SettlesOnItsSpringsAtTheHandHeight) {
	add_floor();
	CarSetup setup;
	VehicleBody *car = add_car(setup);
	ASSERT_EQ(car->get_wheel_count(), 4);
	step(300);

	const float len = setup.rest - G / (4 * setup.stiffness);
	const float ray = setup.rest + setup.radius;
	const float hard_point_height = (len + setup.radius) * (ray + setup.radius) / ray - setup.radius; // 0.5615
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		const VehicleWheel *w = car->get_wheel(i);
		EXPECT_TRUE(w->raycast_info.is_in_contact);
		EXPECT_NEAR(w->raycast_info.hard_point_ws.y, hard_point_height, 2e-3);
		EXPECT_NEAR(w->raycast_info.suspension_length, len, 2e-3);
		EXPECT_NEAR(w->suspension_force, setup.mass * G / 4, 0.5);
		EXPECT_EQ(w->skid_info, 1);
		EXPECT_EQ(w->raycast_info.contact_normal_ws, Vector3(0, 1, 0));
		// The wheel node shows the suspension: its centre hangs len below
		// the mount.
		EXPECT_NEAR(w->get_transform().origin.y, -len, 2e-3);
	}
	// The node follows the server.
	follow();
	EXPECT_EQ(car->get_global_transform(), xform(car));
}

// The engine force pushes every wheel in contact along the chassis' +Z:
// 4 F h / m per step, then the space's damping. The wheels roll with it.
TEST_F(VehicleBodyTest, AcceleratesByTheEngineForceAndTheWheelsRoll) {
	add_floor();
	VehicleBody *car = add_car();
	step(120);
	const float z0 = xform(car).origin.z;
	float v = velocity(car).z;
	ASSERT_NEAR(v, 0, 1e-3);

	const float force = 10;
	car->set_engine_force(force);
	for (int i = 0; i < 60; i++) {
		v = (v + 4 * force * H / car->get_mass()) * (1 - H * LINEAR_DAMP);
	}
	step(60);
	EXPECT_NEAR(velocity(car).z, v, 0.01 * v); // about 0.95
	EXPECT_NEAR(velocity(car).x, 0, 1e-4);
	const float travelled = xform(car).origin.z - z0;
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		const VehicleWheel *w = car->get_wheel(i);
		EXPECT_TRUE(w->raycast_info.is_in_contact);
		EXPECT_EQ(w->skid_info, 1);
		// Rolling without slip: the spin is the distance over the radius
		// (the spin reads the velocity one step before the server moves).
		EXPECT_NEAR(w->rotation, travelled / w->get_radius(), 0.03 * travelled / w->get_radius());
	}
}

// With no engine force the brake limits the rolling friction per wheel and
// step: 4 * 0.5 / 40 = 0.05 of speed per step until the car stands.
TEST_F(VehicleBodyTest, BrakesByTheBrakeImpulseAndStops) {
	add_floor();
	VehicleBody *car = add_car();
	step(60);
	car->set_engine_force(40);
	step(60);
	car->set_engine_force(0);
	car->set_brake(0.5f);
	float v = velocity(car).z;
	ASSERT_GT(v, 3);
	for (int i = 0; i < 10; i++) {
		v = (v - 4 * 0.5f / car->get_mass()) * (1 - H * LINEAR_DAMP);
	}
	step(10);
	EXPECT_NEAR(velocity(car).z, v, 0.02);
	// Each wheel asks for the impulse that stops it alone, so the four
	// overshoot: the car stands within one step's brake of rest.
	step(70);
	const float stop = xform(car).origin.z;
	for (int i = 0; i < 60; i++) {
		step(1);
		EXPECT_LE(std::fabs(velocity(car).z), 4 * 0.5f / car->get_mass() + 1e-4);
	}
	EXPECT_NEAR(xform(car).origin.z, stop, 0.02);

	// Coasting (brake 0, and a negative brake likewise) feels no rolling
	// resistance from the tyres: only the space's damping slows the car.
	for (float coast : { 0.0f, -1.0f }) {
		SCOPED_TRACE(coast);
		car->set_brake(coast);
		car->set_engine_force(40);
		step(30);
		car->set_engine_force(0);
		v = velocity(car).z;
		for (int i = 0; i < 30; i++) {
			v *= 1 - H * LINEAR_DAMP;
		}
		step(30);
		EXPECT_NEAR(velocity(car).z, v, 0.01 * v);
	}
}

// Steered front wheels, fixed rear wheels: the rear axle's centre runs on a
// circle of radius L / tan(steer), L the wheelbase. The axis-angle basis
// turns the wheels by -steer about the up axis, so a positive steering
// turns a car running along +Z towards -X.
TEST_F(VehicleBodyTest, SteersOnTheBicycleModelCircle) {
	add_floor();
	VehicleBody *car = add_car();
	step(60);
	const float steer = 0.3f;
	car->set_engine_force(10);
	step(60);
	car->set_steering(steer);
	step(120);

	const float expected = 2 * HALF_BASE / std::tan(steer);
	for (int sample = 0; sample < 5; sample++) {
		SCOPED_TRACE(sample);
		step(12);
		const Transform t = xform(car);
		const Vector3 w = angular(car);
		const Vector3 rear = t.basis.xform(Vector3(0, 0, -HALF_BASE));
		Vector3 v = velocity(car) + w.cross(rear);
		v.y = 0;
		ASSERT_GT(v.length(), 0.5);
		EXPECT_LT(w.y, 0);
		EXPECT_NEAR(v.length() / std::fabs(w.y), expected, 0.05 * expected);
		for (int i = 0; i < 4; i++) {
			EXPECT_TRUE(car->get_wheel(i)->raycast_info.is_in_contact);
		}
	}
	EXPECT_LT(xform(car).origin.x, -1);
	// Only the steering wheels turn: their axle lies at -steer about up.
	const Vector3 front_axle = car->get_wheel(0)->get_transform().basis.get_axis(0);
	const Vector3 rear_axle = car->get_wheel(2)->get_transform().basis.get_axis(0);
	EXPECT_NEAR(front_axle.x, std::cos(steer), 1e-4);
	EXPECT_NEAR(front_axle.z, std::sin(steer), 1e-4);
	EXPECT_NEAR(rear_axle.x, 1, 1e-4);
	EXPECT_NEAR(rear_axle.z, 0, 1e-4);
}

// A wheel asked for more than its grip slides: skid_info is the budget
// (suspension force * friction_slip * h) over the impulse, whose forward
// share counts half. Once the demand is gone the wheel grips again.
TEST_F(VehicleBodyTest, ReportsSkidWhileSliding) {
	add_floor();
	VehicleBody *car = add_car();
	const float slip = 0.05f;
	for (int i = 0; i < 4; i++) {
		car->get_wheel(i)->set_friction_slip(slip);
	}
	step(120);
	const float force = 200;
	car->set_engine_force(force);
	step(1);
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		const VehicleWheel *w = car->get_wheel(i);
		ASSERT_TRUE(w->raycast_info.is_in_contact);
		EXPECT_LT(w->skid_info, 1);
		EXPECT_NEAR(w->skid_info, w->suspension_force * slip / (0.5f * force), 1e-3);
	}
	car->set_engine_force(0);
	step(2);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(car->get_wheel(i)->skid_info, 1);
	}
}

// The side friction removes 0.4 of each wheel's sliding speed against the
// chassis mass and the ground's inverse mass: with four wheels, 1.6 of the
// sideways speed relative to the ground in one step on ground that does not
// move (static, kinematic, another vehicle: no inverse mass), and
// 1.6 / (1 + m / M) on a rigid body of mass M, whose velocity counts too.
TEST_F(VehicleBodyTest, SideFrictionAgainstTheGround) {
	enum Kind { STATIC, KINEMATIC, VEHICLE, RIGID };
	struct Case {
		const char *name;
		Kind kind;
		float ground_mass;
		float ground_vx, car_vx;
	};
	const Case cases[] = {
		{ "static", STATIC, 0, 0, 0.5f },
		{ "kinematic", KINEMATIC, 0, 0, 0.5f },
		{ "another vehicle", VEHICLE, 40, 0, 0.5f },
		{ "rigid of the car's mass", RIGID, 40, 0, 0.5f },
		{ "heavier rigid", RIGID, 120, 0, 0.5f },
		{ "rigid sliding under the car", RIGID, 40, 0.5f, 0 },
	};
	const float car_mass = 40;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// A slab 0.5 thick on a frictionless floor, the car on the slab.
		StaticBody *floor = add_floor();
		floor->set_friction(0);
		Ref<BoxShape> slab_shape = memnew(BoxShape);
		slab_shape->set_extents(Vector3(6, 0.25f, 8));
		PhysicsBody *slab = nullptr;
		RigidBody *rigid = nullptr;
		switch (c.kind) {
			case STATIC: slab = memnew(StaticBody); break;
			case KINEMATIC: slab = memnew(KinematicBody); break;
			case VEHICLE: slab = memnew(VehicleBody); break;
			case RIGID:
				rigid = memnew(RigidBody);
				rigid->set_mass(c.ground_mass);
				rigid->set_friction(0);
				slab = rigid;
				break;
		}
		slab->add_shape(slab_shape);
		slab->set_translation(Vector3(0, 0.25f, 0));
		root()->add_child(slab);
		CarSetup setup;
		setup.height = 1.2f;
		VehicleBody *car = add_car(setup);
		step(120);
		ASSERT_TRUE(car->get_wheel(0)->raycast_info.is_in_contact);
		ASSERT_EQ(static_cast<Object *>(car->get_wheel(0)->raycast_info.ground_object), static_cast<Object *>(slab));

		ps->body_set_state(car->get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(c.car_vx, 0, 0));
		if (rigid) {
			rigid->set_linear_velocity(Vector3(c.ground_vx, 0, 0));
		}
		const float share = c.kind == RIGID ? 1 / (1 + car_mass / c.ground_mass) : 1;
		const float expected = (c.car_vx - 1.6f * share * (c.car_vx - c.ground_vx)) * (1 - H * LINEAR_DAMP);
		step(1);
		EXPECT_NEAR(velocity(car).x, expected, 3e-3);
		memdelete(car);
		memdelete(slab);
		memdelete(floor);
	}
}

// No ground: the rays miss, the suspension rests at its rest length with no
// force, and a spinning wheel slows by 1 % per step. A body without wheels
// is a plain rigid body whose node follows the server.
TEST_F(VehicleBodyTest, WheelsInTheAirAndABodyWithoutWheels) {
	CarSetup setup;
	VehicleBody *car = add_car(setup);
	VehicleBody *bare = memnew(VehicleBody);
	bare->set_translation(Vector3(10, 0, 0));
	root()->add_child(bare);

	// The first server step queues the bodies for the callback.
	step(1);
	VehicleWheel *w = car->get_wheel(0);
	w->delta_rotation = 1;
	step(1);
	const VehicleWheel::RaycastInfo &ri = w->raycast_info;
	EXPECT_FALSE(ri.is_in_contact);
	EXPECT_EQ(ri.ground_object, nullptr);
	EXPECT_FLOAT_EQ(ri.suspension_length, setup.rest);
	EXPECT_EQ(w->suspension_force, 0);
	EXPECT_EQ(ri.contact_normal_ws, Vector3(0, 1, 0));
	EXPECT_NEAR(ri.contact_point_ws.distance_to(ri.hard_point_ws + Vector3(0, -(setup.rest + setup.radius), 0)), 0, 1e-5);
	EXPECT_FLOAT_EQ(w->rotation, 1);
	EXPECT_FLOAT_EQ(w->delta_rotation, 0.99f);
	step(1);
	EXPECT_FLOAT_EQ(w->rotation, 1.99f);

	step(10);
	follow();
	EXPECT_EQ(bare->get_global_transform(), ps->body_get_state(bare->get_rid(), PhysicsServer::BODY_STATE_TRANSFORM).operator Transform());
	EXPECT_LT(bare->get_global_transform().origin.y, -0.1);
}

// Degenerate wheels do not divide by zero: a radius of 0 does not roll, a
// ray without length (a zero direction, or rest + radius <= 0) never
// touches. The car keeps finite transforms and nothing is reported.
TEST_F(VehicleBodyTest, DegenerateWheelsStayFinite) {
	struct Case {
		const char *name;
		float radius, rest;
		bool zero_direction;
		bool ceiling; // which a ray pointing up would reach
		bool expect_contact;
	};
	const Case cases[] = {
		{ "radius 0", 0, 0.5f, false, false, true },
		{ "negative radius", -0.1f, 0.6f, false, false, true },
		{ "zero direction", 0.5f, 0.15f, true, false, false },
		{ "rest + radius below 0", 0.5f, -2, false, true, false },
		{ "rest + 2 radius = 0", 0.5f, -1, false, false, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		StaticBody *floor = add_floor();
		CarSetup setup;
		setup.radius = c.radius;
		setup.rest = c.rest;
		setup.height = 0.5f;
		VehicleBody *car = add_car(setup);
		StaticBody *ceiling = nullptr;
		if (c.ceiling) {
			ceiling = add_floor();
			ceiling->set_translation(Vector3(0, 2.2f, 0));
		}
		if (c.zero_direction) {
			// Re-entering re-mounts a wheel (and moves it to the list's end).
			VehicleWheel *wheels[4];
			for (int i = 0; i < 4; i++) {
				wheels[i] = car->get_wheel(i);
			}
			for (VehicleWheel *w : wheels) {
				const Vector3 pos = w->get_translation();
				car->remove_child(w);
				w->set_transform(Transform(Matrix3(Vector3(1, 0, 0), Vector3(), Vector3(0, 0, 1)), pos));
				car->add_child(w);
				ASSERT_EQ(w->wheel_direction, Vector3());
			}
		}
		ErrorCapture errors;
		car->set_engine_force(20);
		step(60);
		EXPECT_EQ(errors.count(), 0u);
		EXPECT_TRUE(finite(xform(car)));
		EXPECT_TRUE(finite(car->get_global_transform()));
		for (int i = 0; i < 4; i++) {
			SCOPED_TRACE(i);
			const VehicleWheel *w = car->get_wheel(i);
			EXPECT_TRUE(finite(w->get_transform()));
			EXPECT_EQ(w->raycast_info.is_in_contact, c.expect_contact);
			EXPECT_TRUE(std::isfinite(w->rotation));
			if (c.radius <= 0) {
				EXPECT_EQ(w->rotation, 0);
			}
			if (!c.expect_contact) {
				EXPECT_EQ(w->suspension_force, 0);
			}
		}
		memdelete(car);
		memdelete(floor);
		if (ceiling) {
			memdelete(ceiling);
		}
	}
}

// One wheel over a hand-made ground, the step called directly: the
// suspension length from the scaled hit distance, the factor 10 for a
// normal almost across the suspension, the travel limit, and the capped
// force applied while the uncapped one is kept. Rest 0.15, radius 0.5,
// mass 40, the mount 0.5 above the ground unless the case moves it.
TEST_F(VehicleBodyTest, SuspensionOfOneWheelByHand) {
	const float rest = 0.15f, radius = 0.5f, mass = 40;
	// Level ground 0.5 below the mount: the ray starts 1 above the ground
	// and is 1.15 long, so d = 1 / 1.15 * 0.65.
	const float level_len = 0.65f / 1.15f - radius;
	struct Case {
		const char *name;
		float mount_height;
		Vector3 normal;
		float stiffness, max_force, travel;
		float length, clipped, applied;
	};
	const Case cases[] = {
		{ "level", 0.5f, Vector3(0, 1, 0), 5.88f, 6000, 5, level_len, 1, 5.88f * (rest - level_len) * mass },
		{ "normal across the suspension", 0.5f, Vector3(1, 0, 0), 5.88f, 6000, 5, level_len, 10, 10 * 5.88f * (rest - level_len) * mass },
		{ "capped force", 0.5f, Vector3(0, 1, 0), 49, 50, 5, level_len, 1, 50 },
		{ "hit at the ray's start", -radius, Vector3(0, 1, 0), 5.88f, 6000, 5, -radius, 1, 5.88f * (rest + radius) * mass },
		{ "travel limit", 0.5f, Vector3(0, 1, 0), 5.88f, 6000, 0.05f, rest - 0.05f, 1, 5.88f * 0.05f * mass },
	};
	VehicleBody *car = memnew(VehicleBody);
	root()->add_child(car);
	VehicleWheel *w = memnew(VehicleWheel);
	car->add_child(w);
	FakeGroundState ground;
	StaticBody *floor = memnew(StaticBody);
	root()->add_child(floor);
	ground.collider_id = floor->get_instance_ID();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		w->set_suspension_stiffness(c.stiffness);
		w->set_suspension_max_force(c.max_force);
		w->set_suspension_travel(c.travel);
		ground.normal = c.normal;
		FakeBodyState3D state;
		state.space = &ground;
		state.transform.origin = Vector3(0, c.mount_height, 0);
		car->_direct_state_changed(&state);

		const VehicleWheel::RaycastInfo &ri = w->raycast_info;
		ASSERT_TRUE(ri.is_in_contact);
		EXPECT_EQ(static_cast<Object *>(ri.ground_object), static_cast<Object *>(floor));
		EXPECT_NEAR(ri.suspension_length, c.length, 1e-5);
		EXPECT_FLOAT_EQ(w->clipped_inv_contact_dot_suspension, c.clipped);
		EXPECT_EQ(w->suspension_relative_velocity, 0);
		const float force = c.clipped * c.stiffness * (rest - c.length) * mass;
		EXPECT_NEAR(w->suspension_force, force, 1e-3 * force);
		// The first impulse is the suspension's, along the normal at the
		// contact point.
		ASSERT_GE(state.impulses.size(), 1u);
		EXPECT_NEAR(state.impulses[0].second.distance_to(c.normal * c.applied * H), 0, 1e-4 * c.applied);
		EXPECT_NEAR(state.impulses[0].first.distance_to(Vector3(0, -c.mount_height, 0)), 0, 1e-5);
	}
	// A suspension extending fast pulls rather than pushes: its force is 0,
	// so is its grip, and a sideways slide makes it skid entirely (skid 0),
	// which takes its side impulse away; only the (zero) suspension impulse
	// is applied.
	{
		w->set_suspension_stiffness(5.88f);
		w->set_suspension_max_force(6000);
		w->set_suspension_travel(5);
		ground.normal = Vector3(0, 1, 0);
		FakeBodyState3D state;
		state.space = &ground;
		state.transform.origin = Vector3(0, 0.5f, 0);
		state.linear = Vector3(1, 5, 0);
		car->_direct_state_changed(&state);
		ASSERT_TRUE(w->raycast_info.is_in_contact);
		EXPECT_EQ(w->suspension_force, 0);
		EXPECT_EQ(w->skid_info, 0);
		ASSERT_EQ(state.impulses.size(), 1u);
		EXPECT_EQ(state.impulses[0].second, Vector3());
	}
	// A hit on something that is no physics body stands on no ground object.
	Node *other = memnew(Node);
	ground.collider_id = other->get_instance_ID();
	FakeBodyState3D state;
	state.space = &ground;
	state.transform.origin = Vector3(0, 0.5f, 0);
	car->_direct_state_changed(&state);
	EXPECT_TRUE(w->raycast_info.is_in_contact);
	EXPECT_EQ(w->raycast_info.ground_object, nullptr);
	memdelete(other);
	memdelete(floor);
}

// Moving a wheel calls out to its handlers, which may free the ground under
// the wheels or another wheel; the step carries on with what is left,
// touching nothing freed.
TEST_F(VehicleBodyTest, HandlersFreeNodesWhileTheWheelsMove) {
	enum Victim { FLOOR, WHEEL };
	for (Victim victim : { FLOOR, WHEEL }) {
		SCOPED_TRACE(int(victim));
		StaticBody *floor = add_floor();
		VehicleBody *car = add_car();
		step(30);
		FreeingWheel *w = memnew(FreeingWheel);
		w->set_translation(Vector3(0, 0, HALF_BASE));
		w->set_notify_local_transform(true);
		car->add_child(w);
		w->victim = victim == FLOOR ? static_cast<Node *>(floor) : static_cast<Node *>(car->get_wheel(0));
		// Freed while the wheel list is walked: the wheels after the first
		// still find the server's floor body (freed after the flush) but no
		// node on it.
		step(1);
		EXPECT_EQ(car->get_wheel_count(), victim == WHEEL ? 4 : 5);
		for (int i = 0; i < car->get_wheel_count(); i++) {
			SCOPED_TRACE(i);
			const VehicleWheel::RaycastInfo &ri = car->get_wheel(i)->raycast_info;
			EXPECT_EQ(ri.ground_object, victim == WHEEL ? static_cast<PhysicsBody *>(floor) : nullptr);
		}
		step(2);
		for (int i = 0; i < car->get_wheel_count(); i++) {
			EXPECT_EQ(car->get_wheel(i)->raycast_info.is_in_contact, victim == WHEEL);
		}
		memdelete(car);
		if (victim != FLOOR) {
			memdelete(floor);
		}
	}
}

// A mass the server refuses is refused by the node with the server's text,
// and the two keep agreeing.
TEST_F(VehicleBodyTest, RefusesMassesTheServerRefuses) {
	VehicleBody *car = memnew(VehicleBody);
	root()->add_child(car);
	EXPECT_EQ(car->get_mass(), 40);
	EXPECT_EQ(ps->body_get_param(car->get_rid(), PhysicsServer::BODY_PARAM_MASS), 40);
	const struct {
		float mass;
		const char *error;
	} cases[] = {
		{ 0, "Condition ' p_value<=0 ' is true." },
		{ -5, "Condition ' p_value<=0 ' is true." },
		{ NAN, "Condition ' !std::isfinite(p_value) ' is true." },
		{ INFINITY, "Condition ' !std::isfinite(p_value) ' is true." },
		{ 1e-40f, "Condition ' !std::isfinite(1.0f / p_value) ' is true." },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.mass);
		ErrorCapture errors;
		car->set("body/mass", c.mass);
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ c.error });
		EXPECT_EQ(car->get_mass(), 40);
		EXPECT_EQ(ps->body_get_param(car->get_rid(), PhysicsServer::BODY_PARAM_MASS), 40);
	}
	ErrorCapture errors;
	car->set_mass(25);
	car->set_friction(0.5f);
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(ps->body_get_param(car->get_rid(), PhysicsServer::BODY_PARAM_MASS), 25);
	EXPECT_EQ(ps->body_get_param(car->get_rid(), PhysicsServer::BODY_PARAM_FRICTION), 0.5f);
}

// Scripts can call the step by name with anything; only a direct body state
// runs it.
TEST_F(VehicleBodyTest, DirectStateChangedRefusesOtherArguments) {
	add_floor();
	VehicleBody *car = add_car();
	step(10);
	const Transform before = car->get_global_transform();
	const float rotation = car->get_wheel(0)->rotation;
	Node *stranger = memnew(Node);
	// Objects of any other class and null reach the step and are refused
	// there; a value of another kind is refused by the binding.
	const struct {
		Variant arg;
		bool reaches_step;
	} cases[] = {
		{ Variant(), true },
		{ Variant(stranger), true },
		{ Variant(car), true },
		{ Variant(5), false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(Variant::get_type_name(c.arg.get_type()).utf8().get_data());
		ErrorCapture errors;
		const Variant *argp[1] = { &c.arg };
		Variant::CallError ce;
		car->call("_direct_state_changed", argp, 1, ce);
		if (c.reaches_step) {
			EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
			EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' !state ' is true." });
		} else {
			EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_ARGUMENT);
		}
		EXPECT_EQ(car->get_global_transform(), before);
		EXPECT_EQ(car->get_wheel(0)->rotation, rotation);
	}
	memdelete(stranger);
}

// Joining a body: the mount is the wheel's local transform at that moment,
// direction its -Y, axle its +X; only direct children of a vehicle join,
// in the order they enter the tree.
TEST_F(VehicleBodyTest, WheelsJoinTheirParentVehicle) {
	VehicleBody *car = memnew(VehicleBody);
	root()->add_child(car);
	VehicleWheel *a = memnew(VehicleWheel);
	VehicleWheel *b = memnew(VehicleWheel);
	// The axis-angle basis of 90 degrees about Z turns by -90 degrees: its
	// +Y column is +X and its +X column -Y.
	a->set_transform(Transform(Matrix3(Vector3(0, 0, 1), Math_PI / 2), Vector3(1, 2, 3)));
	car->add_child(a);
	car->add_child(b);
	ASSERT_EQ(car->get_wheel_count(), 2);
	EXPECT_EQ(car->get_wheel(0), a);
	EXPECT_EQ(car->get_wheel(1), b);
	EXPECT_EQ(a->chassis_connection_point, Vector3(1, 2, 3));
	EXPECT_NEAR(a->wheel_direction.distance_to(Vector3(-1, 0, 0)), 0, 1e-6);
	EXPECT_NEAR(a->wheel_axle.distance_to(Vector3(0, -1, 0)), 0, 1e-6);
	EXPECT_EQ(b->wheel_direction, Vector3(0, -1, 0));
	EXPECT_EQ(b->wheel_axle, Vector3(1, 0, 0));

	car->remove_child(a);
	ASSERT_EQ(car->get_wheel_count(), 1);
	EXPECT_EQ(car->get_wheel(0), b);
	memdelete(a);

	// Under a plain Spatial, or a grandchild of the vehicle: inert.
	Spatial *holder = memnew(Spatial);
	VehicleWheel *c = memnew(VehicleWheel);
	holder->add_child(c);
	car->add_child(holder);
	root()->add_child(memnew(VehicleWheel));
	EXPECT_EQ(car->get_wheel_count(), 1);
	c->set_translation(Vector3(0, 5, 0));
	step(3);
	EXPECT_EQ(c->get_translation(), Vector3(0, 5, 0));

	// Freeing the vehicle's wheel takes it out of the list.
	memdelete(b);
	EXPECT_EQ(car->get_wheel_count(), 0);
	step(1);
}

// The settings, through the stored properties (scene files use these names).
TEST_F(VehicleBodyTest, WheelSettingsThroughProperties) {
	VehicleWheel *w = memnew(VehicleWheel);
	EXPECT_FLOAT_EQ(w->get("suspension/travel"), 5.0f);
	w->set("suspension/travel", 0.3f);
	EXPECT_FLOAT_EQ(w->get_suspension_travel(), 0.3f);
	const struct {
		const char *name;
		Variant value;
	} settings[] = {
		{ "type/traction", true },
		{ "type/steering", true },
		{ "wheel/radius", 0.25f },
		{ "wheel/rest_length", 0.4f },
		{ "wheel/friction_slip", 2.5f },
		{ "suspension/stiffness", 20.0f },
		{ "suspension/max_force", 100.0f },
		{ "damping/compression", 0.5f },
		{ "damping/relaxation", 0.75f },
	};
	for (const auto &s : settings) {
		SCOPED_TRACE(s.name);
		bool valid = false;
		w->set(s.name, s.value, &valid);
		EXPECT_TRUE(valid);
		EXPECT_EQ(w->get(s.name), s.value);
	}
	EXPECT_EQ(w->get_radius(), 0.25f);
	EXPECT_EQ(w->get_suspension_max_force(), 100.0f);
	memdelete(w);

	VehicleBody *car = memnew(VehicleBody);
	car->set("motion/engine_force", 12.5f);
	car->set("motion/brake", 0.25f);
	car->set("motion/steering", -0.5f);
	car->set("body/friction", 0.75f);
	EXPECT_EQ(car->get_engine_force(), 12.5f);
	EXPECT_EQ(car->get_brake(), 0.25f);
	EXPECT_EQ(car->get_steering(), -0.5f);
	EXPECT_EQ(car->get_friction(), 0.75f);
	memdelete(car);
}

} // namespace
