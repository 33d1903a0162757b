// The node side of 3D physics. One level, run three ways from the same
// description (fresh each iteration; building is not timed):
//   a static floor; 500 rigid unit boxes in 100 columns of 5; 20 kinematic
//   characters (spheres of radius 0.4) walking circles between the columns,
//   each calling `move` once a frame and sliding the rest once along the
//   wall it met; 50 monitored areas (boxes of half size 1) spread over the
//   floor, one monitor callback that counts reports. 300 frames of 1/60 s.
// - BM_PhysicsNodes3D_Level: StaticBody, RigidBody and KinematicBody nodes
//   in a SceneTree, a frame being the main loop's order: the server's query
//   flush (each rigid body's "_direct_state_changed", copy-back of its
//   transform), the tree's fixed step (the characters' `move`), the
//   server's step, the idle step. The areas are server areas (no area node
//   here).
// - BM_PhysicsServer3D_Level: the same level on PhysicsServerSW directly:
//   no force-integration callbacks, the characters' queries (collide_shape,
//   cast_motion, rest_info) made by hand as `move` makes them. The node
//   layer's own cost is the difference between the two.
// - BM_Bullet_Level: the same level in Bullet 3.24 for reference
//   (btDiscreteDynamicsWorld, sequential impulse solver, 8 iterations;
//   characters as ghost objects swept with convexSweepTest, areas as ghost
//   objects whose overlaps are read each frame).
// Each reports the thread's CPU ms per frame (mean and median over the 300
// frames).
//
// BM_KinematicMove_NearbyShapes/N: one `move` of a sphere of radius 0.5 by
// 0.1 (there and back) with N tiny static spheres inside the box its
// queries cull by, none in its way: the narrow phase runs once per nearby
// shape and query, so the time must grow linearly with N (10, 100, 1000).
// BM_Bullet_SweepNearbyShapes/N: Bullet's convexSweepTest of the same
// sphere and motion among the same shapes.

#include "bench/scene/bench_scene_servers.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/3d/physics_body.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/sphere_shape.h"
#include "scene/scene_string_names.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace {

const int LEVEL_FRAMES = 300;
const int LEVEL_COLUMNS = 10; // per side: 100 columns
const int LEVEL_STACK = 5;
const int LEVEL_CHARACTERS = 20;
const int LEVEL_AREAS = 50;
const float LEVEL_DT = 1.0f / 60;
const float CHARACTER_RADIUS = 0.4f;
const float CHARACTER_SPEED = 3; // units per second

// Column c's base, 3 apart, centred on the origin.
Vector3 column_pos(int p_c) {
	return Vector3((p_c % LEVEL_COLUMNS) * 3.0f - 13.5f, 0, (p_c / LEVEL_COLUMNS) * 3.0f - 13.5f);
}
// Character i walks a circle of radius 4 around its centre, between columns.
Vector3 character_centre(int p_i) {
	return Vector3((p_i % 5) * 6.0f - 12, 0.5f, (p_i / 5) * 6.0f - 9);
}
Vector3 character_start(int p_i) {
	return character_centre(p_i) + Vector3(4, 0, 0);
}
// The walk's motion this frame: along the circle's tangent.
Vector3 character_motion(int p_i, const Vector3 &p_at) {
	Vector3 d = p_at - character_centre(p_i);
	d.y = 0;
	Vector3 tangent(-d.z, 0, d.x);
	const float len = tangent.length();
	tangent = len > 0 ? tangent / len : Vector3(1, 0, 0);
	return tangent * (CHARACTER_SPEED * LEVEL_DT);
}
Vector3 area_pos(int p_a) {
	return Vector3((p_a % 10) * 3.0f - 15, 1, (p_a / 10) * 6.0f - 12);
}

// Counts area reports.
class LevelAreaCounter : public Object {
	OV_CLASS(LevelAreaCounter, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("_report", "status", "rid", "id", "body_shape", "area_shape"), &LevelAreaCounter::_report);
	}

public:
	int64_t reports = 0;
	void _report(int, RID, int, int, int) { reports++; }
};

// The current 3D server (see bench_scene_servers), started.
PhysicsServerSW *level_servers() {
	SceneStringNames::create();
	bench_scene_servers();
	static bool done = false;
	if (!done) {
		done = true;
		if (!ObjectTypeDB::type_exists(::World::get_type_static()))
			ObjectTypeDB::register_type<::World>();
		if (!ObjectTypeDB::type_exists(Spatial::get_type_static()))
			ObjectTypeDB::register_type<Spatial>();
		if (!ObjectTypeDB::type_exists(Shape::get_type_static()))
			ObjectTypeDB::register_virtual_type<Shape>();
		if (!ObjectTypeDB::type_exists(BoxShape::get_type_static()))
			ObjectTypeDB::register_type<BoxShape>();
		if (!ObjectTypeDB::type_exists(SphereShape::get_type_static()))
			ObjectTypeDB::register_type<SphereShape>();
		if (!ObjectTypeDB::type_exists(CollisionObject::get_type_static()))
			ObjectTypeDB::register_virtual_type<CollisionObject>();
		if (!ObjectTypeDB::type_exists(PhysicsBody::get_type_static()))
			ObjectTypeDB::register_virtual_type<PhysicsBody>();
		if (!ObjectTypeDB::type_exists(StaticBody::get_type_static()))
			ObjectTypeDB::register_type<StaticBody>();
		if (!ObjectTypeDB::type_exists(RigidBody::get_type_static()))
			ObjectTypeDB::register_type<RigidBody>();
		if (!ObjectTypeDB::type_exists(KinematicBody::get_type_static()))
			ObjectTypeDB::register_type<KinematicBody>();
		if (!ObjectTypeDB::type_exists(LevelAreaCounter::get_type_static()))
			ObjectTypeDB::register_type<LevelAreaCounter>();
	}
	// The scene's nodes use the current server, which the first one made
	// stays.
	PhysicsServerSW *ps = static_cast<PhysicsServerSW *>(PhysicsServer::get_singleton());
	ps->init(); // opens the query window; keeps what an earlier call made
	return ps;
}

// The level's areas on the server, in p_space, reporting to p_counter.
struct LevelAreas {
	PhysicsServer *ps;
	RID shape;
	std::vector<RID> areas;
	LevelAreas(PhysicsServer *p_ps, RID p_space, Object *p_counter) :
			ps(p_ps) {
		shape = ps->shape_create(PhysicsServer::SHAPE_BOX);
		ps->shape_set_data(shape, Vector3(1, 1, 1));
		for (int a = 0; a < LEVEL_AREAS; a++) {
			RID area = ps->area_create();
			ps->area_add_shape(area, shape, Transform());
			ps->area_set_transform(area, Transform(Matrix3(), area_pos(a)));
			ps->area_set_monitor_callback(area, p_counter, "_report");
			ps->area_set_space(area, p_space);
			areas.push_back(area);
		}
	}
	~LevelAreas() {
		for (RID a : areas)
			ps->free(a);
		ps->free(shape);
	}
};

struct FrameTimes {
	std::vector<double> us;
	void report(benchmark::State &p_state) const {
		std::vector<double> sorted = us;
		std::sort(sorted.begin(), sorted.end());
		double sum = 0;
		for (double v : us)
			sum += v;
		p_state.counters["mean_ms_per_frame"] = sum / us.size() / 1000;
		p_state.counters["median_ms_per_frame"] = sorted[sorted.size() / 2] / 1000;
	}
};

// The thread's own CPU time: the 15 cores are shared, and wall time would
// count the waits for them.
double thread_cpu_us() {
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return ts.tv_sec * 1e6 + ts.tv_nsec * 1e-3;
}

template <class F>
double time_us(F p_f) {
	const double t0 = thread_cpu_us();
	p_f();
	return thread_cpu_us() - t0;
}

// ---------------------------------------------------------------------------
// Through the nodes

// Walks the characters from the tree's fixed step.
class LevelWalker : public Node {
	OV_CLASS(LevelWalker, Node);

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_FIXED_PROCESS)
			return;
		for (size_t i = 0; i < characters.size(); i++) {
			KinematicBody *k = characters[i];
			const Vector3 rest = k->move(character_motion(int(i), k->get_global_transform().origin));
			if (k->is_colliding()) {
				const Vector3 n = k->get_collision_normal();
				k->move(rest - n * n.dot(rest));
				collisions++;
			}
		}
	}

public:
	std::vector<KinematicBody *> characters;
	int64_t collisions = 0;
};

void BM_PhysicsNodes3D_Level(benchmark::State &state) {
	PhysicsServerSW *ps = level_servers();
	if (!ObjectTypeDB::type_exists(LevelWalker::get_type_static()))
		ObjectTypeDB::register_type<LevelWalker>();
	FrameTimes times;
	int64_t reports = 0, collisions = 0;
	for (auto _ : state) {
		state.PauseTiming();
		SceneTree *tree = memnew(SceneTree);
		tree->init();
		Node *root = tree->get_root();
		Ref<BoxShape> floor_shape = memnew(BoxShape);
		floor_shape->set_extents(Vector3(60, 1, 60));
		Ref<BoxShape> unit = memnew(BoxShape);
		unit->set_extents(Vector3(0.5f, 0.5f, 0.5f));
		Ref<SphereShape> ball = memnew(SphereShape);
		ball->set_radius(CHARACTER_RADIUS);
		StaticBody *floor = memnew(StaticBody);
		floor->add_shape(floor_shape);
		floor->set_translation(Vector3(0, -1, 0));
		root->add_child(floor);
		for (int c = 0; c < LEVEL_COLUMNS * LEVEL_COLUMNS; c++) {
			for (int h = 0; h < LEVEL_STACK; h++) {
				RigidBody *b = memnew(RigidBody);
				b->add_shape(unit);
				b->set_translation(column_pos(c) + Vector3(0, 0.5f + h, 0));
				root->add_child(b);
			}
		}
		LevelWalker *walker = memnew(LevelWalker);
		for (int i = 0; i < LEVEL_CHARACTERS; i++) {
			KinematicBody *k = memnew(KinematicBody);
			k->add_shape(ball);
			k->set_translation(character_start(i));
			root->add_child(k);
			walker->characters.push_back(k);
		}
		root->add_child(walker);
		walker->set_fixed_process(true);
		LevelAreaCounter *counter = memnew(LevelAreaCounter);
		std::unique_ptr<LevelAreas> areas = std::make_unique<LevelAreas>(ps, root->cast_to<Viewport>()->get_world()->get_space(), counter);
		// The first transform flush places the bodies (in the query window,
		// where the characters' first moves are answered).
		ps->sync();
		ps->flush_queries();
		tree->iteration(0);
		state.ResumeTiming();

		for (int f = 0; f < LEVEL_FRAMES; f++) {
			times.us.push_back(time_us([&] {
				ps->sync();
				ps->flush_queries();
				tree->iteration(LEVEL_DT);
				ps->step(LEVEL_DT);
				MessageQueue::get_singleton()->flush();
				tree->idle(LEVEL_DT);
			}));
		}

		state.PauseTiming();
		reports += counter->reports;
		collisions += walker->collisions;
		areas.reset();
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		memdelete(counter);
		state.ResumeTiming();
	}
	times.report(state);
	state.counters["area_reports"] = double(reports) / state.iterations();
	state.counters["character_hits"] = double(collisions) / state.iterations();
}
BENCHMARK(BM_PhysicsNodes3D_Level)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---------------------------------------------------------------------------
// The same on the server directly

// One kinematic move of a single-shape body, as KinematicBody::move makes
// it (depenetration attempts, the cast, the rest query), on the server.
struct ServerCharacter {
	RID body;
	RID shape;
	Transform xform;
	bool colliding = false;
	Vector3 normal;

	Vector3 move(PhysicsDirectSpaceState *p_dss, const Vector3 &p_motion) {
		colliding = false;
		Set<RID> exclude;
		exclude.insert(body);
		const uint32_t mask = PhysicsDirectSpaceState::TYPE_MASK_COLLISION;
		const float margin = 0.001f;
		Vector3 points[64];
		for (int attempt = 0; attempt < 4; attempt++) {
			int count = 0;
			if (!p_dss->collide_shape(shape, xform, margin, points, 32, count, exclude, 1, mask))
				break;
			Vector3 recover;
			bool all_outside = true;
			for (int pass = 0; pass < 8; pass++) {
				for (int j = 0; j < count; j++) {
					const Vector3 a = points[j * 2], b = points[j * 2 + 1];
					const float d = a.distance_to(b);
					if (!(d > 0.00001f))
						continue;
					const Vector3 n = (b - a) / d;
					recover += n * (MAX(d - n.dot(recover), 0.0f) * 0.4f);
					if (d > 0.5f * margin)
						all_outside = false;
				}
			}
			if (recover == Vector3())
				break;
			xform.origin += recover;
			if (all_outside)
				break;
		}
		float safe = 1, unsafe = 1;
		if (!p_dss->cast_motion(shape, xform, p_motion, 0, safe, unsafe, exclude, 1, mask)) {
			safe = unsafe = 0;
		} else if (safe < 1) {
			safe = safe < 0.01f ? 0.0f : safe - 0.01f;
		}
		if (safe < 1) {
			Transform at = xform;
			at.origin += p_motion * unsafe;
			PhysicsDirectSpaceState::ShapeRestInfo rest;
			if (p_dss->rest_info(shape, at, margin, &rest, exclude, 1, mask)) {
				colliding = true;
				normal = rest.normal;
			}
		}
		xform.origin += p_motion * safe;
		PhysicsServer::get_singleton()->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, xform);
		return p_motion * (1 - safe);
	}
};

void BM_PhysicsServer3D_Level(benchmark::State &state) {
	PhysicsServerSW *ps = level_servers();
	FrameTimes times;
	int64_t reports = 0, collisions = 0;
	for (auto _ : state) {
		state.PauseTiming();
		RID space = ps->space_create();
		ps->space_set_active(space, true);
		RID floor_shape = ps->shape_create(PhysicsServer::SHAPE_BOX);
		ps->shape_set_data(floor_shape, Vector3(60, 1, 60));
		RID unit = ps->shape_create(PhysicsServer::SHAPE_BOX);
		ps->shape_set_data(unit, Vector3(0.5f, 0.5f, 0.5f));
		RID ball = ps->shape_create(PhysicsServer::SHAPE_SPHERE);
		ps->shape_set_data(ball, CHARACTER_RADIUS);
		std::vector<RID> bodies;
		RID floor = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
		ps->body_add_shape(floor, floor_shape, Transform());
		ps->body_set_state(floor, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(0, -1, 0)));
		ps->body_set_space(floor, space);
		bodies.push_back(floor);
		for (int c = 0; c < LEVEL_COLUMNS * LEVEL_COLUMNS; c++) {
			for (int h = 0; h < LEVEL_STACK; h++) {
				RID b = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
				ps->body_add_shape(b, unit, Transform());
				ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), column_pos(c) + Vector3(0, 0.5f + h, 0)));
				ps->body_set_state(b, PhysicsServer::BODY_STATE_CAN_SLEEP, true);
				ps->body_set_space(b, space);
				bodies.push_back(b);
			}
		}
		std::vector<ServerCharacter> characters(LEVEL_CHARACTERS);
		for (int i = 0; i < LEVEL_CHARACTERS; i++) {
			ServerCharacter &k = characters[i];
			k.body = ps->body_create(PhysicsServer::BODY_MODE_KINEMATIC, false);
			k.shape = ball;
			k.xform = Transform(Matrix3(), character_start(i));
			ps->body_add_shape(k.body, ball, Transform());
			ps->body_set_state(k.body, PhysicsServer::BODY_STATE_TRANSFORM, k.xform);
			ps->body_set_space(k.body, space);
			bodies.push_back(k.body);
		}
		LevelAreaCounter *counter = memnew(LevelAreaCounter);
		std::unique_ptr<LevelAreas> areas = std::make_unique<LevelAreas>(ps, space, counter);
		state.ResumeTiming();

		for (int f = 0; f < LEVEL_FRAMES; f++) {
			times.us.push_back(time_us([&] {
				ps->sync();
				ps->flush_queries();
				PhysicsDirectSpaceState *dss = ps->space_get_direct_state(space);
				for (int i = 0; i < LEVEL_CHARACTERS; i++) {
					ServerCharacter &k = characters[i];
					const Vector3 rest = k.move(dss, character_motion(i, k.xform.origin));
					if (k.colliding) {
						k.move(dss, rest - k.normal * k.normal.dot(rest));
						collisions++;
					}
				}
				ps->step(LEVEL_DT);
			}));
		}

		state.PauseTiming();
		reports += counter->reports;
		areas.reset();
		for (RID b : bodies)
			ps->free(b);
		ps->free(floor_shape);
		ps->free(unit);
		ps->free(ball);
		ps->free(space);
		memdelete(counter);
		state.ResumeTiming();
	}
	times.report(state);
	state.counters["area_reports"] = double(reports) / state.iterations();
	state.counters["character_hits"] = double(collisions) / state.iterations();
}
BENCHMARK(BM_PhysicsServer3D_Level)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---------------------------------------------------------------------------
// Bullet

btVector3 level_bt(const Vector3 &p_v) {
	return btVector3(p_v.x, p_v.y, p_v.z);
}

struct BulletLevel {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	btDbvtBroadphase broadphase;
	btGhostPairCallback ghost_calls;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &config };
	btBoxShape floor_shape{ btVector3(60, 1, 60) };
	btBoxShape unit{ btVector3(0.5f, 0.5f, 0.5f) };
	btSphereShape ball{ CHARACTER_RADIUS };
	btBoxShape area_shape{ btVector3(1, 1, 1) };
	std::vector<std::unique_ptr<btDefaultMotionState>> states;
	std::vector<std::unique_ptr<btRigidBody>> bodies;
	std::vector<std::unique_ptr<btPairCachingGhostObject>> characters;
	std::vector<std::unique_ptr<btGhostObject>> areas;
	std::vector<int> area_counts;
	int64_t reports = 0;
	int64_t collisions = 0;

	BulletLevel() {
		broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_calls);
		world.setGravity(btVector3(0, -9.80665f, 0));
		world.getSolverInfo().m_numIterations = 8;
		floor_shape.setMargin(0);
		unit.setMargin(0);
		area_shape.setMargin(0);
		add_body(&floor_shape, 0, Vector3(0, -1, 0));
		btVector3 inertia;
		unit.calculateLocalInertia(1, inertia);
		for (int c = 0; c < LEVEL_COLUMNS * LEVEL_COLUMNS; c++) {
			for (int h = 0; h < LEVEL_STACK; h++) {
				btRigidBody *b = add_body(&unit, 1, column_pos(c) + Vector3(0, 0.5f + h, 0));
				b->setDamping(0.1f, 1);
			}
		}
		for (int i = 0; i < LEVEL_CHARACTERS; i++) {
			auto g = std::make_unique<btPairCachingGhostObject>();
			g->setCollisionShape(&ball);
			g->setWorldTransform(btTransform(btQuaternion::getIdentity(), level_bt(character_start(i))));
			g->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
			world.addCollisionObject(g.get(), btBroadphaseProxy::CharacterFilter, btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
			characters.push_back(std::move(g));
		}
		for (int a = 0; a < LEVEL_AREAS; a++) {
			auto g = std::make_unique<btGhostObject>();
			g->setCollisionShape(&area_shape);
			g->setWorldTransform(btTransform(btQuaternion::getIdentity(), level_bt(area_pos(a))));
			g->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
			world.addCollisionObject(g.get(), btBroadphaseProxy::SensorTrigger, btBroadphaseProxy::AllFilter & ~btBroadphaseProxy::SensorTrigger);
			areas.push_back(std::move(g));
			area_counts.push_back(0);
		}
	}
	~BulletLevel() {
		for (auto &g : areas)
			world.removeCollisionObject(g.get());
		for (auto &g : characters)
			world.removeCollisionObject(g.get());
		for (auto &b : bodies)
			world.removeRigidBody(b.get());
	}
	btRigidBody *add_body(btCollisionShape *p_shape, float p_mass, const Vector3 &p_pos) {
		btVector3 inertia(0, 0, 0);
		if (p_mass > 0)
			p_shape->calculateLocalInertia(p_mass, inertia);
		states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), level_bt(p_pos))));
		btRigidBody::btRigidBodyConstructionInfo info(p_mass, states.back().get(), p_shape, inertia);
		bodies.push_back(std::make_unique<btRigidBody>(info));
		world.addRigidBody(bodies.back().get());
		return bodies.back().get();
	}
	// A sweep to the first hit, then the body stops 0.01 of the motion short
	// of it; the rest slides once along the hit normal.
	Vector3 sweep(btPairCachingGhostObject *p_g, const Vector3 &p_motion, bool &r_hit, Vector3 &r_normal) {
		const btTransform from = p_g->getWorldTransform();
		btTransform to = from;
		to.setOrigin(from.getOrigin() + level_bt(p_motion));
		btCollisionWorld::ClosestConvexResultCallback cb(from.getOrigin(), to.getOrigin());
		cb.m_collisionFilterGroup = btBroadphaseProxy::CharacterFilter;
		cb.m_collisionFilterMask = btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter;
		p_g->convexSweepTest(&ball, from, to, cb, 0.001f);
		float safe = 1;
		r_hit = cb.hasHit();
		if (r_hit) {
			safe = std::max(0.0f, float(cb.m_closestHitFraction) - 0.01f);
			r_normal = Vector3(cb.m_hitNormalWorld.x(), cb.m_hitNormalWorld.y(), cb.m_hitNormalWorld.z());
		}
		btTransform moved = from;
		moved.setOrigin(from.getOrigin() + level_bt(p_motion * safe));
		p_g->setWorldTransform(moved);
		return p_motion * (1 - safe);
	}
	void frame() {
		for (int i = 0; i < LEVEL_CHARACTERS; i++) {
			btPairCachingGhostObject *g = characters[i].get();
			const btVector3 o = g->getWorldTransform().getOrigin();
			bool hit = false;
			Vector3 n;
			const Vector3 rest = sweep(g, character_motion(i, Vector3(o.x(), o.y(), o.z())), hit, n);
			if (hit) {
				bool again = false;
				sweep(g, rest - n * n.dot(rest), again, n);
				collisions++;
			}
		}
		world.stepSimulation(LEVEL_DT, 0);
		for (int a = 0; a < LEVEL_AREAS; a++) {
			const int n = areas[a]->getNumOverlappingObjects();
			if (n != area_counts[a])
				reports += std::abs(n - area_counts[a]);
			area_counts[a] = n;
		}
	}
};

void BM_Bullet_Level(benchmark::State &state) {
	FrameTimes times;
	int64_t reports = 0, collisions = 0;
	for (auto _ : state) {
		state.PauseTiming();
		auto level = std::make_unique<BulletLevel>();
		state.ResumeTiming();
		for (int f = 0; f < LEVEL_FRAMES; f++) {
			times.us.push_back(time_us([&] { level->frame(); }));
		}
		state.PauseTiming();
		reports += level->reports;
		collisions += level->collisions;
		level.reset();
		state.ResumeTiming();
	}
	times.report(state);
	state.counters["area_reports"] = double(reports) / state.iterations();
	state.counters["character_hits"] = double(collisions) / state.iterations();
}
BENCHMARK(BM_Bullet_Level)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---------------------------------------------------------------------------
// One move among N nearby shapes

// Tiny spheres in the four edge tubes of the box the move's queries cull
// by (|y|, |z| in 0.4..0.5 at x in -0.5..0.6): inside the box, at least
// 0.56 from the path's axis, so none is touched by the sphere of 0.5.
std::vector<Vector3> nearby_points(int p_n) {
	std::vector<Vector3> out;
	uint32_t seed = 12345;
	auto next = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 8) / float(1 << 24);
	};
	for (int i = 0; i < p_n; i++) {
		const float x = -0.5f + 1.1f * next();
		const float y = (0.4f + 0.1f * next()) * (i & 1 ? 1 : -1);
		const float z = (0.4f + 0.1f * next()) * (i & 2 ? 1 : -1);
		out.push_back(Vector3(x, y, z));
	}
	return out;
}

void BM_KinematicMove_NearbyShapes(benchmark::State &state) {
	PhysicsServerSW *ps = level_servers();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *root = tree->get_root();
	const RID space = root->cast_to<Viewport>()->get_world()->get_space();
	RID tiny = ps->shape_create(PhysicsServer::SHAPE_SPHERE);
	ps->shape_set_data(tiny, 0.01f);
	std::vector<RID> shapes;
	for (const Vector3 &p : nearby_points(int(state.range(0)))) {
		RID b = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
		ps->body_add_shape(b, tiny, Transform());
		ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), p));
		ps->body_set_space(b, space);
		shapes.push_back(b);
	}
	Ref<SphereShape> ball = memnew(SphereShape);
	ball->set_radius(0.5f);
	KinematicBody *k = memnew(KinematicBody);
	k->add_shape(ball);
	root->add_child(k);
	// One query window, never closed: no step runs here.
	ps->sync();
	ps->flush_queries();
	tree->iteration(0);
	int64_t hits = 0;
	for (auto _ : state) {
		k->move(Vector3(0.1f, 0, 0));
		hits += k->is_colliding();
		k->move(Vector3(-0.1f, 0, 0));
		hits += k->is_colliding();
	}
	state.SetItemsProcessed(state.iterations() * 2);
	state.counters["hits"] = double(hits);
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	for (RID b : shapes)
		ps->free(b);
	ps->free(tiny);
}
BENCHMARK(BM_KinematicMove_NearbyShapes)->Arg(10)->Arg(100)->Arg(1000);

void BM_Bullet_SweepNearbyShapes(benchmark::State &state) {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher(&config);
	btDbvtBroadphase broadphase;
	btCollisionWorld world(&dispatcher, &broadphase, &config);
	btSphereShape tiny(0.01f);
	btSphereShape ball(0.5f);
	std::vector<std::unique_ptr<btCollisionObject>> objects;
	for (const Vector3 &p : nearby_points(int(state.range(0)))) {
		auto o = std::make_unique<btCollisionObject>();
		o->setCollisionShape(&tiny);
		o->setWorldTransform(btTransform(btQuaternion::getIdentity(), level_bt(p)));
		world.addCollisionObject(o.get());
		objects.push_back(std::move(o));
	}
	world.updateAabbs();
	btTransform at = btTransform::getIdentity();
	int64_t hits = 0;
	for (auto _ : state) {
		for (float dir : { 0.1f, -0.1f }) {
			btTransform to = at;
			to.setOrigin(at.getOrigin() + btVector3(dir, 0, 0));
			btCollisionWorld::ClosestConvexResultCallback cb(at.getOrigin(), to.getOrigin());
			world.convexSweepTest(&ball, at, to, cb, 0.001f);
			hits += cb.hasHit();
			at = to;
		}
	}
	state.SetItemsProcessed(state.iterations() * 2);
	state.counters["hits"] = double(hits);
	for (auto &o : objects)
		world.removeCollisionObject(o.get());
}
BENCHMARK(BM_Bullet_SweepNearbyShapes)->Arg(10)->Arg(100)->Arg(1000);

} // namespace
