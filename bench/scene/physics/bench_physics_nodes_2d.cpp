// The node side of 2D physics, beside Box2D:
// - BM_RigidBody2D_ContactPass: 1,000 monitored rigid bodies in a settled
//   pile, one force-integration callback each per step (contact pass,
//   signals to a counter, copy-back of transform and velocities). The pile's
//   contacts are Box2D's own after it settled the same boxes, so the first
//   pass must emit one "body_enter" per (monitored body, touching body):
//   checked once against Box2D's touching contacts.
//   BM_Box2D_PileStep_Listener / BM_Box2D_PileStep: the same settled pile
//   stepped by Box2D with and without a b2ContactListener that counts
//   Begin/EndContact; their difference is Box2D's dispatch.
// - BM_Area2D_Crossing: 1,000 bodies entering and leaving an area (one add
//   and one remove report each, with the four signals each pair gives).
// - BM_RayCast2D_Step: 1,000 enabled ray nodes cast in one fixed step of
//   the tree, each down onto its own static box of a 40-wide grid, beside
//   BM_Box2D_RayCast: b2World::RayCast of the same segments against the
//   same boxes with a closest-hit callback. Both must hit 1,000 times.
// - BM_CollisionObject2D_FreeWithShapeChildren/N: freeing a body with N
//   shape children, beside BM_Node2D_FreeWithChildren/N, a plain 2D node
//   with N plain children: the nodes must add no work that grows faster
//   than the tree's own (the server's own freeing of a body's N shapes is
//   part of the figure).

#include "bench/scene/bench_scene_servers.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/ray_cast_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/scene_string_names.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

const int PILE_BODIES = 1000;

// Counts the signals it receives.
class PhysicsBenchCounter : public Object {
	OV_CLASS(PhysicsBenchCounter, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("on1", "a"), &PhysicsBenchCounter::on1);
		ObjectTypeDB::bind_method(_MD("on4", "a", "b", "c", "d"), &PhysicsBenchCounter::on4);
	}

public:
	int64_t enters = 0;
	int64_t others = 0;
	void on1(Object *p_a) { enters++; }
	void on4(int p_a, Object *p_b, int p_c, int p_d) { others++; }
	void watch(Object *p_emitter) {
		p_emitter->connect("body_enter", this, "on1");
		p_emitter->connect("body_exit", this, "on1");
		p_emitter->connect("body_enter_shape", this, "on4");
		p_emitter->connect("body_exit_shape", this, "on4");
	}
};

template <class T>
void register_physics_bench_type() {
	if (!ObjectTypeDB::type_exists(T::get_type_static())) {
		ObjectTypeDB::register_type<T>();
	}
}
template <class T>
void register_physics_bench_virtual_type() {
	if (!ObjectTypeDB::type_exists(T::get_type_static())) {
		ObjectTypeDB::register_virtual_type<T>();
	}
}

// The servers a scene tree needs (see bench_scene_servers) and the types.
// Each benchmark makes its own tree on whichever servers are current.
void physics_bench_servers() {
	SceneStringNames::create();
	bench_scene_servers();
	static bool done = false;
	if (done) {
		return;
	}
	done = true;
	register_physics_bench_virtual_type<CanvasItem>();
	register_physics_bench_type<::World>();
	register_physics_bench_type<::World2D>();
	register_physics_bench_type<Node2D>();
	register_physics_bench_virtual_type<Shape2D>();
	register_physics_bench_type<RectangleShape2D>();
	register_physics_bench_virtual_type<CollisionObject2D>();
	register_physics_bench_virtual_type<PhysicsBody2D>();
	register_physics_bench_type<StaticBody2D>();
	register_physics_bench_type<RigidBody2D>();
	register_physics_bench_type<Area2D>();
	register_physics_bench_type<CollisionShape2D>();
	register_physics_bench_type<RayCast2D>();
	register_physics_bench_type<PhysicsBenchCounter>();
}

struct PhysicsBenchTree {
	SceneTree *tree;
	PhysicsBenchTree() {
		physics_bench_servers();
		tree = memnew(SceneTree);
		tree->init();
	}
	~PhysicsBenchTree() {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
	}
	Node *root() { return tree->get_root(); }
};

// The direct state of one body of the pile.
class PileBodyState : public Physics2DDirectBodyState {
	OV_CLASS(PileBodyState, Physics2DDirectBodyState);

public:
	struct Contact {
		uint32_t id;
		int local_shape;
		int collider_shape;
	};
	std::vector<Contact> contacts;
	Matrix32 transform;
	Vector2 velocity;

	Vector2 get_total_gravity() const override { return Vector2(0, 98); }
	float get_total_linear_damp() const override { return 0.1f; }
	float get_total_angular_damp() const override { return 1; }
	float get_inverse_mass() const override { return 1; }
	float get_inverse_inertia() const override { return 1; }
	void set_linear_velocity(const Vector2 &p_velocity) override { velocity = p_velocity; }
	Vector2 get_linear_velocity() const override { return velocity; }
	void set_angular_velocity(float) override {}
	float get_angular_velocity() const override { return 0; }
	void set_transform(const Matrix32 &p_transform) override { transform = p_transform; }
	Matrix32 get_transform() const override { return transform; }
	void set_sleep_state(bool) override {}
	bool is_sleeping() const override { return false; }
	int get_contact_count() const override { return (int)contacts.size(); }
	Vector2 get_contact_local_pos(int) const override { return Vector2(); }
	Vector2 get_contact_local_normal(int) const override { return Vector2(); }
	int get_contact_local_shape(int p_idx) const override { return contacts[p_idx].local_shape; }
	RID get_contact_collider(int) const override { return RID(); }
	Vector2 get_contact_collider_pos(int) const override { return Vector2(); }
	uint32_t get_contact_collider_id(int p_idx) const override { return contacts[p_idx].id; }
	int get_contact_collider_shape(int p_idx) const override { return contacts[p_idx].collider_shape; }
	Variant get_contact_collider_shape_metadata(int) const override { return Variant(); }
	Vector2 get_contact_collider_velocity_at_pos(int) const override { return Vector2(); }
	float get_step() const override { return 1 / 60.0f; }
	Physics2DDirectSpaceState *get_space_state() override { return nullptr; }
};

// Counts Box2D's contact begins and ends.
struct CountingListener : public b2ContactListener {
	int64_t begins = 0;
	int64_t ends = 0;
	void BeginContact(b2Contact *) override { begins++; }
	void EndContact(b2Contact *) override { ends++; }
};

// 1,000 unit boxes dropped in columns onto a ground box and settled for
// two seconds. Body 0 is the ground; boxes are 1..PILE_BODIES.
struct Box2DPile {
	std::unique_ptr<b2World> world;
	std::vector<b2Body *> bodies;

	explicit Box2DPile(b2ContactListener *p_listener) {
		world = std::make_unique<b2World>(b2Vec2(0, -10));
		world->SetContactListener(p_listener);
		b2BodyDef ground_def;
		b2Body *ground = world->CreateBody(&ground_def);
		b2PolygonShape ground_box;
		ground_box.SetAsBox(60, 1);
		ground->CreateFixture(&ground_box, 0);
		bodies.push_back(ground);
		b2PolygonShape box;
		box.SetAsBox(0.5f, 0.5f);
		for (int i = 0; i < PILE_BODIES; i++) {
			b2BodyDef def;
			def.type = b2_dynamicBody;
			def.position.Set(-40 + (i % 40) * 2.0f, 2 + (i / 40) * 1.05f);
			b2Body *b = world->CreateBody(&def);
			b->CreateFixture(&box, 1);
			bodies.push_back(b);
		}
		for (int i = 0; i < 120; i++) {
			world->Step(1 / 60.0f, 8, 3);
		}
	}
	int index_of(const b2Body *p_body) const {
		for (size_t i = 0; i < bodies.size(); i++) {
			if (bodies[i] == p_body) {
				return (int)i;
			}
		}
		return -1;
	}
	// The touching pairs, by body index.
	std::vector<std::pair<int, int>> touching() const {
		std::vector<std::pair<int, int>> out;
		for (const b2Contact *c = world->GetContactList(); c; c = c->GetNext()) {
			if (c->IsTouching()) {
				out.push_back({ index_of(c->GetFixtureA()->GetBody()), index_of(c->GetFixtureB()->GetBody()) });
			}
		}
		return out;
	}
};

// The pile as nodes: a static floor and 1,000 monitored rigid bodies whose
// states report the contacts Box2D found.
struct NodePile {
	PhysicsBenchTree t;
	StaticBody2D *floor = nullptr;
	std::vector<RigidBody2D *> bodies;
	std::unique_ptr<PileBodyState[]> states; // objects: not movable
	PhysicsBenchCounter *counter = nullptr;
	int expected_enters = 0;

	NodePile() {
		counter = memnew(PhysicsBenchCounter);
		floor = memnew(StaticBody2D);
		t.root()->add_child(floor);
		for (int i = 0; i < PILE_BODIES; i++) {
			RigidBody2D *body = memnew(RigidBody2D);
			body->set_contact_monitor(true);
			body->set_max_contacts_reported(8);
			t.root()->add_child(body);
			counter->watch(body);
			bodies.push_back(body);
		}
		states.reset(new PileBodyState[PILE_BODIES]);
		Box2DPile pile(nullptr);
		auto node_id = [&](int p_index) { return p_index == 0 ? floor->get_instance_ID() : bodies[p_index - 1]->get_instance_ID(); };
		for (const std::pair<int, int> &t : pile.touching()) {
			for (int side = 0; side < 2; side++) {
				const int self = side ? t.second : t.first;
				const int other = side ? t.first : t.second;
				if (self == 0) {
					continue; // the floor is not monitored
				}
				// Two contact points per touching pair of boxes, as a
				// manifold gives.
				states[self - 1].contacts.push_back({ node_id(other), 0, 0 });
				states[self - 1].contacts.push_back({ node_id(other), 0, 0 });
				expected_enters++;
			}
		}
		for (int i = 0; i < PILE_BODIES; i++) {
			const b2Vec2 p = pile.bodies[i + 1]->GetPosition();
			states[i].transform = Matrix32(0, Vector2(p.x * 10, -p.y * 10));
		}
	}
	void step() {
		for (int i = 0; i < PILE_BODIES; i++) {
			bodies[i]->_direct_state_changed(&states[i]);
		}
	}
	~NodePile() {
		for (RigidBody2D *body : bodies) {
			memdelete(body);
		}
		memdelete(floor);
		memdelete(counter);
	}
};

void BM_RigidBody2D_ContactPass(benchmark::State &state) {
	NodePile pile;
	pile.step(); // every pair enters
	static bool checked = false;
	if (!checked) {
		checked = true;
		if (pile.counter->enters != pile.expected_enters || pile.expected_enters == 0) {
			fprintf(stderr, "contact pass: %lld enters, Box2D's pile has %d\n", (long long)pile.counter->enters, pile.expected_enters);
			abort();
		}
	}
	for (auto _ : state) {
		pile.step();
	}
	state.counters["pairs"] = pile.expected_enters;
}
BENCHMARK(BM_RigidBody2D_ContactPass)->Unit(benchmark::kMicrosecond);

void BM_Box2D_PileStep_Listener(benchmark::State &state) {
	CountingListener listener;
	Box2DPile pile(&listener);
	for (auto _ : state) {
		pile.world->Step(1 / 60.0f, 8, 3);
	}
	benchmark::DoNotOptimize(listener.begins);
	state.counters["pairs"] = (double)pile.touching().size();
}
BENCHMARK(BM_Box2D_PileStep_Listener)->Unit(benchmark::kMicrosecond);

void BM_Box2D_PileStep(benchmark::State &state) {
	Box2DPile pile(nullptr);
	for (auto _ : state) {
		pile.world->Step(1 / 60.0f, 8, 3);
	}
}
BENCHMARK(BM_Box2D_PileStep)->Unit(benchmark::kMicrosecond);

void BM_Area2D_Crossing(benchmark::State &state) {
	PhysicsBenchTree t;
	PhysicsBenchCounter *counter = memnew(PhysicsBenchCounter);
	Area2D *area = memnew(Area2D);
	t.root()->add_child(area);
	counter->watch(area);
	std::vector<StaticBody2D *> bodies;
	for (int i = 0; i < PILE_BODIES; i++) {
		bodies.push_back(memnew(StaticBody2D));
		t.root()->add_child(bodies.back());
	}
	for (auto _ : state) {
		for (StaticBody2D *body : bodies) {
			area->_body_inout(Physics2DServer::AREA_BODY_ADDED, body->get_rid(), body->get_instance_ID(), 0, 0);
		}
		for (StaticBody2D *body : bodies) {
			area->_body_inout(Physics2DServer::AREA_BODY_REMOVED, body->get_rid(), body->get_instance_ID(), 0, 0);
		}
	}
	if (counter->enters != int64_t(state.iterations()) * 2 * PILE_BODIES) {
		fprintf(stderr, "area crossing: %lld enter and exit signals\n", (long long)counter->enters);
		abort();
	}
	state.SetItemsProcessed(state.iterations() * PILE_BODIES);
	for (StaticBody2D *body : bodies) {
		memdelete(body);
	}
	memdelete(area);
	memdelete(counter);
}
BENCHMARK(BM_Area2D_Crossing)->Unit(benchmark::kMicrosecond);

void BM_CollisionObject2D_FreeWithShapeChildren(benchmark::State &state) {
	PhysicsBenchTree t;
	Ref<RectangleShape2D> shape;
	shape.instance();
	const int n = (int)state.range(0);
	for (auto _ : state) {
		state.PauseTiming();
		StaticBody2D *body = memnew(StaticBody2D);
		t.root()->add_child(body);
		for (int i = 0; i < n; i++) {
			CollisionShape2D *child = memnew(CollisionShape2D);
			body->add_child(child);
			child->set_shape(shape);
		}
		body->_update_shapes_from_children();
		state.ResumeTiming();
		memdelete(body);
	}
	state.SetComplexityN(n);
}
// A fixed count: the untimed building of each body costs far more than the
// timed free, and would otherwise run for minutes.
BENCHMARK(BM_CollisionObject2D_FreeWithShapeChildren)->RangeMultiplier(2)->Range(25, 200)->Iterations(100)->Complexity()->Unit(benchmark::kMicrosecond);

// The same tree of plain 2D nodes: what freeing N children costs the scene
// tree itself.
void BM_Node2D_FreeWithChildren(benchmark::State &state) {
	PhysicsBenchTree t;
	const int n = (int)state.range(0);
	for (auto _ : state) {
		state.PauseTiming();
		Node2D *parent = memnew(Node2D);
		t.root()->add_child(parent);
		for (int i = 0; i < n; i++) {
			parent->add_child(memnew(Node2D));
		}
		state.ResumeTiming();
		memdelete(parent);
	}
	state.SetComplexityN(n);
}
BENCHMARK(BM_Node2D_FreeWithChildren)->RangeMultiplier(2)->Range(25, 200)->Iterations(100)->Complexity()->Unit(benchmark::kMicrosecond);

const int RAYS = 1000;

// Ray i starts 10 above the centre of box i (half size 4) and ends 10
// below it.
Vector2 ray_box_centre(int p_i) {
	return Vector2((p_i % 40) * 20.0f, (p_i / 40) * 40.0f + 20);
}

void BM_RayCast2D_Step(benchmark::State &state) {
	PhysicsBenchTree t;
	Ref<RectangleShape2D> shape;
	shape.instance();
	shape->set_extents(Vector2(4, 4));
	std::vector<RayCast2D *> rays;
	for (int i = 0; i < RAYS; i++) {
		StaticBody2D *box = memnew(StaticBody2D);
		box->set_pos(ray_box_centre(i));
		box->add_shape(shape);
		t.root()->add_child(box);
		RayCast2D *ray = memnew(RayCast2D);
		ray->set_pos(ray_box_centre(i) - Vector2(0, 10));
		ray->set_cast_to(Vector2(0, 20));
		ray->set_enabled(true);
		t.root()->add_child(ray);
		rays.push_back(ray);
	}
	t.tree->iteration(1 / 60.0f);
	int hits = 0;
	for (RayCast2D *ray : rays) {
		hits += ray->is_colliding() && ray->get_collision_point().y == ray->get_global_pos().y + 6;
	}
	if (hits != RAYS) {
		fprintf(stderr, "ray casts: %d of %d hit their box's top\n", hits, RAYS);
		abort();
	}
	for (auto _ : state) {
		t.tree->iteration(1 / 60.0f);
	}
	state.SetItemsProcessed(state.iterations() * RAYS);
}
BENCHMARK(BM_RayCast2D_Step)->Unit(benchmark::kMicrosecond);

struct ClosestHit : public b2RayCastCallback {
	bool hit = false;
	b2Vec2 point;
	float ReportFixture(b2Fixture *, const b2Vec2 &p_point, const b2Vec2 &, float p_fraction) override {
		hit = true;
		point = p_point;
		return p_fraction;
	}
};

void BM_Box2D_RayCast(benchmark::State &state) {
	b2World world(b2Vec2(0, 0));
	b2PolygonShape box;
	box.SetAsBox(4, 4);
	for (int i = 0; i < RAYS; i++) {
		b2BodyDef def;
		const Vector2 c = ray_box_centre(i);
		def.position.Set(c.x, c.y);
		world.CreateBody(&def)->CreateFixture(&box, 0);
	}
	world.Step(1 / 60.0f, 8, 3); // builds the tree
	int hits = 0;
	for (auto _ : state) {
		hits = 0;
		for (int i = 0; i < RAYS; i++) {
			const Vector2 c = ray_box_centre(i);
			ClosestHit cb;
			world.RayCast(&cb, b2Vec2(c.x, c.y - 10), b2Vec2(c.x, c.y + 10));
			hits += cb.hit && std::fabs(cb.point.y - (c.y - 4)) < 1e-3f;
		}
	}
	if (hits != RAYS) {
		fprintf(stderr, "Box2D ray casts: %d of %d hit their box's top\n", hits, RAYS);
		abort();
	}
	state.SetItemsProcessed(state.iterations() * RAYS);
}
BENCHMARK(BM_Box2D_RayCast)->Unit(benchmark::kMicrosecond);

} // namespace
