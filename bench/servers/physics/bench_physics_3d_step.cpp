// Whole steps of the 3D physics engine on named scenes, each beside Bullet
// 3.24 (btDiscreteDynamicsWorld over btDbvtBroadphase with the sequential
// impulse solver, 8 iterations, stepSimulation(dt, 0): one step) running the
// same scene with the same settings: dt 1/60, g 9.80665, friction 1,
// bounce 0, sleep thresholds 0.1 and 0.13962634 after 0.5 s, damping 0.1
// linear and 1 angular (Bullet applies (1 - d)^dt, so it gets
// d = 1 - (1 - dt d0)^(1/dt)).
//   stack10      10 unit boxes on a static slab, 600 steps
//   pyramid20    210 unit boxes in 20 layers, 600 steps
//   spheres1000  1000 spheres of radius 0.5 dropped into a box of 5 slabs, 1200 steps
//   hinge50      50 links of 0.2 x 0.2 x 1, the top one hinged to the static body, let fall from the horizontal, 600 steps
//   ragdolls20   20 ragdolls of 11 capsules and 10 cone-twists (swing pi/4, twist pi/2) dropped on a slab, 600 steps
//   growth/n     n spheres (100 to 5,000) dropped in a lattice on a slab, 120 steps (see BM_Growth3D)
//   dense_hulls/n  two hulls of n points (3,000 to 30,000) on a unit sphere, one dropped on the other, 120 steps (see BM_DenseHulls3D)
//   dense_hulls_ellipsoid/n  the same on an ellipsoid of half axes 1.6, 1.1 and 1
//   dense_hulls_capsule/n, dense_hulls_noisy/n, dense_hulls_disc/n  the same on a capsule, a bumpy sphere, a flat disc
//   dense_hulls_cylinder/n, dense_hulls_lens/n, dense_hulls_slab/n  the same on a cylinder, a thin lens, a flat box with bulging sides
//   dense_hulls_leaning/n  a tall thin hull stood tilted on a flat one, toppling onto it, 120 steps (see BM_DenseHullScenes3D)
//   dense_hulls_crossed/n  a long hull dropped across another at right angles, 120 steps
//   growth_replay/n  ours only, the growth scene with the broad phase's work taken out (opt-in, see BM_Growth3DReplay)
//
// One iteration is the steps of a freshly built scene (building not timed);
// each step is timed alone: median_us and p95_us are over all steps, by
// the wall clock; cpu_median_us and cpu_p95_us are the same steps by the
// thread's own CPU clock, which a machine shared with other work disturbs
// far less (a step runs on the calling thread in both engines). The
// resting state after the last step is reported beside it: sleeping
// bodies, bodies that left the scene, and per scene: the top box's drift
// from its start and its height error (stack10), the boxes moved more than
// 0.05 (pyramid20, with the top box's drop and the largest sideways
// displacement), the deepest overlap of two spheres or a sphere and a
// wall (spheres1000), the widest gap at a hinge pivot (hinge50), the widest
// gap at a cone-twist pivot (ragdolls20). allocs_per_step counts heap
// allocations of our engine over the second half of a run (0 in sanitized
// builds).

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include "core/os/memory.h"
#include "servers/physics/broad_phase_loose_grid.h"
#include "servers/physics/physics_server_sw.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

size_t bench_physics2d_alloc_count();
extern btScalar gDeactivationTime;

namespace {

using PS3B = PhysicsServer;

// When set, the broad phase of the spaces B3DOurs makes from now on.
BroadPhaseSW::CreateFunction b3d_broad_phase_override = nullptr;

const float b3d_dt = 1.0f / 60;
const float b3d_g = 9.80665f;

enum B3DShapeKind {
	B3D_BOX,
	B3D_SPHERE,
	B3D_CAPSULE, // along the body's Z: radius, distance between the centres
	B3D_HULL, // the convex hull of points
};

struct B3DShape {
	B3DShapeKind kind;
	Vector3 size; // box half extents; sphere (r); capsule (r, h)
	const DVector<Vector3> *points = nullptr; // a hull's
};

// What a scene asks of an engine. Bodies are numbered in creation order.
struct B3DEngine {
	bool can_sleep = true; // for the bodies made from now on
	virtual ~B3DEngine() {}
	virtual int body(const B3DShape &p_shape, bool p_dynamic, const Transform &p_xform) = 0;
	// Local pivots and frames; a negative B is the static world.
	virtual void hinge(int p_a, const Transform &p_frame_a, int p_b, const Transform &p_frame_b) = 0;
	virtual void cone(int p_a, const Transform &p_frame_a, int p_b, const Transform &p_frame_b, float p_swing, float p_twist) = 0;
	virtual void step() = 0;
	virtual Transform xform(int p_body) const = 0;
	virtual bool sleeping(int p_body) const = 0;
	// Pairs the broad phase keeps (ours) or contact manifolds (Bullet's).
	virtual int pairs() = 0;
};

struct B3DOurs : B3DEngine {
	PhysicsServerSW *ps;
	RID space;
	std::vector<RID> bodies;

	B3DOurs() {
		ps = memnew(PhysicsServerSW);
		if (b3d_broad_phase_override)
			BroadPhaseSW::create_func = b3d_broad_phase_override;
		ps->init();
		space = ps->space_create();
		ps->space_set_active(space, true);
		ps->area_set_param(space, PS3B::AREA_PARAM_GRAVITY, b3d_g);
		ps->area_set_param(space, PS3B::AREA_PARAM_LINEAR_DAMP, 0.1f);
		ps->area_set_param(space, PS3B::AREA_PARAM_ANGULAR_DAMP, 1.0f);
		ps->space_set_param(space, PS3B::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD, 0.1f);
		ps->space_set_param(space, PS3B::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD, 0.13962634f);
		ps->space_set_param(space, PS3B::SPACE_PARAM_BODY_TIME_TO_SLEEP, 0.5f);
	}
	~B3DOurs() override {
		ps->finish();
		memdelete(ps);
	}
	int body(const B3DShape &p_shape, bool p_dynamic, const Transform &p_xform) override {
		RID s;
		switch (p_shape.kind) {
			case B3D_BOX:
				s = ps->shape_create(PS3B::SHAPE_BOX);
				ps->shape_set_data(s, p_shape.size);
				break;
			case B3D_SPHERE:
				s = ps->shape_create(PS3B::SHAPE_SPHERE);
				ps->shape_set_data(s, p_shape.size.x);
				break;
			case B3D_CAPSULE: {
				s = ps->shape_create(PS3B::SHAPE_CAPSULE);
				Dictionary d;
				d["radius"] = p_shape.size.x;
				d["height"] = p_shape.size.y;
				ps->shape_set_data(s, d);
			} break;
			case B3D_HULL:
				s = ps->shape_create(PS3B::SHAPE_CONVEX_POLYGON);
				ps->shape_set_data(s, *p_shape.points);
				break;
		}
		RID b = ps->body_create(p_dynamic ? PS3B::BODY_MODE_RIGID : PS3B::BODY_MODE_STATIC, false);
		ps->body_add_shape(b, s, Transform());
		ps->body_set_state(b, PS3B::BODY_STATE_TRANSFORM, p_xform);
		ps->body_set_state(b, PS3B::BODY_STATE_CAN_SLEEP, can_sleep);
		ps->body_set_space(b, space);
		bodies.push_back(b);
		return int(bodies.size()) - 1;
	}
	// Jointed bodies do not collide with each other, as Bullet's
	// addConstraint(c, true) makes it.
	void except(int p_a, int p_b) {
		if (p_b < 0)
			return;
		ps->body_add_collision_exception(bodies[p_a], bodies[p_b]);
		ps->body_add_collision_exception(bodies[p_b], bodies[p_a]);
	}
	void hinge(int p_a, const Transform &p_fa, int p_b, const Transform &p_fb) override {
		ps->joint_create_hinge(bodies[p_a], p_fa, p_b < 0 ? RID() : bodies[p_b], p_fb);
		except(p_a, p_b);
	}
	void cone(int p_a, const Transform &p_fa, int p_b, const Transform &p_fb, float p_swing, float p_twist) override {
		RID j = ps->joint_create_cone_twist(bodies[p_a], p_fa, p_b < 0 ? RID() : bodies[p_b], p_fb);
		ps->cone_twist_joint_set_param(j, PS3B::CONE_TWIST_JOINT_SWING_SPAN, p_swing);
		ps->cone_twist_joint_set_param(j, PS3B::CONE_TWIST_JOINT_TWIST_SPAN, p_twist);
		ps->cone_twist_joint_set_param(j, PS3B::CONE_TWIST_JOINT_SOFTNESS, 1.0f);
		except(p_a, p_b);
	}
	void step() override {
		ps->sync();
		ps->flush_queries();
		ps->step(b3d_dt);
	}
	Transform xform(int p_body) const override { return ps->body_get_state(bodies[p_body], PS3B::BODY_STATE_TRANSFORM); }
	bool sleeping(int p_body) const override { return ps->body_get_state(bodies[p_body], PS3B::BODY_STATE_SLEEPING); }
	int pairs() override { return ps->get_process_info(PS3B::INFO_COLLISION_PAIRS); }
};

btTransform b3d_bt(const Transform &p_t) {
	const Matrix3 &m = p_t.basis;
	return btTransform(btMatrix3x3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]),
	                   btVector3(p_t.origin.x, p_t.origin.y, p_t.origin.z));
}

Transform b3d_ours(const btTransform &p_t) {
	const btMatrix3x3 &m = p_t.getBasis();
	const btVector3 &o = p_t.getOrigin();
	return Transform(Matrix3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]), Vector3(o.x(), o.y(), o.z()));
}

struct B3DBullet : B3DEngine {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &config };
	std::vector<std::unique_ptr<btCollisionShape>> shapes;
	std::vector<std::unique_ptr<btDefaultMotionState>> states;
	std::vector<std::unique_ptr<btRigidBody>> bodies;
	std::vector<std::unique_ptr<btTypedConstraint>> joints;
	btRigidBody *fixed = nullptr;

	B3DBullet() {
		world.setGravity(btVector3(0, -b3d_g, 0));
		world.getSolverInfo().m_numIterations = 8;
		gDeactivationTime = 0.5f;
		fixed = new btRigidBody(0, nullptr, nullptr);
		fixed->setWorldTransform(btTransform::getIdentity());
	}
	~B3DBullet() override {
		for (auto &j : joints)
			world.removeConstraint(j.get());
		for (auto &b : bodies)
			world.removeRigidBody(b.get());
		joints.clear();
		bodies.clear();
		delete fixed;
	}
	int body(const B3DShape &p_shape, bool p_dynamic, const Transform &p_xform) override {
		btCollisionShape *s = nullptr;
		switch (p_shape.kind) {
			case B3D_BOX:
				s = new btBoxShape(btVector3(p_shape.size.x, p_shape.size.y, p_shape.size.z));
				break;
			case B3D_SPHERE:
				s = new btSphereShape(p_shape.size.x);
				break;
			case B3D_CAPSULE:
				s = new btCapsuleShapeZ(p_shape.size.x, p_shape.size.y);
				break;
			case B3D_HULL: {
				btConvexHullShape *hull = new btConvexHullShape();
				for (int i = 0; i < p_shape.points->size(); i++) {
					const Vector3 &v = (*p_shape.points)[i];
					hull->addPoint(btVector3(v.x, v.y, v.z), false);
				}
				hull->recalcLocalAabb();
				s = hull;
			} break;
		}
		shapes.emplace_back(s);
		btScalar mass = p_dynamic ? 1 : 0;
		btVector3 inertia(0, 0, 0);
		if (p_dynamic)
			s->calculateLocalInertia(mass, inertia);
		states.emplace_back(new btDefaultMotionState(b3d_bt(p_xform)));
		btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), s, inertia);
		btRigidBody *b = new btRigidBody(info);
		b->setFriction(1);
		b->setRestitution(0);
		b->setSleepingThresholds(0.1f, 0.13962634f);
		// Bullet damps by (1 - d)^dt.
		auto damp = [](double d0) { return btScalar(1.0 - std::pow(1.0 - b3d_dt * d0, 1.0 / b3d_dt)); };
		b->setDamping(damp(0.1), damp(1.0));
		if (!can_sleep)
			b->setActivationState(DISABLE_DEACTIVATION);
		world.addRigidBody(b);
		bodies.emplace_back(b);
		return int(bodies.size()) - 1;
	}
	btRigidBody &other(int p_b) { return p_b < 0 ? *fixed : *bodies[p_b]; }
	void hinge(int p_a, const Transform &p_fa, int p_b, const Transform &p_fb) override {
		btHingeConstraint *h = new btHingeConstraint(*bodies[p_a], other(p_b), b3d_bt(p_fa), b3d_bt(p_fb));
		joints.emplace_back(h);
		world.addConstraint(h, true);
	}
	void cone(int p_a, const Transform &p_fa, int p_b, const Transform &p_fb, float p_swing, float p_twist) override {
		btConeTwistConstraint *c = new btConeTwistConstraint(*bodies[p_a], other(p_b), b3d_bt(p_fa), b3d_bt(p_fb));
		c->setLimit(p_swing, p_swing, p_twist, 1.0f, 0.3f, 1.0f);
		joints.emplace_back(c);
		world.addConstraint(c, true);
	}
	void step() override { world.stepSimulation(b3d_dt, 0); }
	Transform xform(int p_body) const override { return b3d_ours(bodies[p_body]->getWorldTransform()); }
	bool sleeping(int p_body) const override { return bodies[p_body]->getActivationState() == ISLAND_SLEEPING; }
	int pairs() override { return dispatcher.getNumManifolds(); }
};

enum B3DSceneId {
	B3D_STACK10,
	B3D_PYRAMID20,
	B3D_SPHERES1000,
	B3D_HINGE50,
	B3D_RAGDOLLS20,
	B3D_SCENES
};

const int b3d_scene_steps[B3D_SCENES] = { 600, 600, 1200, 600, 600 };

struct B3DSceneInfo {
	std::vector<int> dynamic;
	std::vector<Transform> start;
	AABB inside; // a dynamic body whose origin leaves it has escaped
	// Joint pivots to measure: body a's local point against body b's (b < 0: a world point).
	struct Pivot {
		int a, b;
		Vector3 local_a, local_b;
	};
	std::vector<Pivot> pivots;
};

void b3d_dynamic(B3DEngine &e, B3DSceneInfo &info, const B3DShape &p_shape, const Transform &p_xform) {
	info.dynamic.push_back(e.body(p_shape, true, p_xform));
	info.start.push_back(p_xform);
}

B3DSceneInfo b3d_build_scene(B3DEngine &e, B3DSceneId p_id) {
	B3DSceneInfo info;
	const B3DShape cube{ B3D_BOX, Vector3(0.5f, 0.5f, 0.5f) };
	switch (p_id) {
		case B3D_STACK10: {
			e.body({ B3D_BOX, Vector3(10, 0.5f, 10) }, false, Transform(Matrix3(), Vector3(0, -0.5f, 0)));
			for (int i = 0; i < 10; i++)
				b3d_dynamic(e, info, cube, Transform(Matrix3(), Vector3(0, 0.5f + i, 0)));
			info.inside = AABB(Vector3(-10, -1, -10), Vector3(20, 30, 20));
		} break;
		case B3D_PYRAMID20: {
			e.body({ B3D_BOX, Vector3(30, 0.5f, 30) }, false, Transform(Matrix3(), Vector3(0, -0.5f, 0)));
			for (int layer = 0; layer < 20; layer++) {
				int n = 20 - layer;
				for (int i = 0; i < n; i++)
					b3d_dynamic(e, info, cube, Transform(Matrix3(), Vector3((i - (n - 1) * 0.5f) * 1.05f, 0.5f + layer, 0)));
			}
			info.inside = AABB(Vector3(-30, -1, -30), Vector3(60, 40, 60));
		} break;
		case B3D_SPHERES1000: {
			// A box of 10 x 10 inside, open at the top.
			e.body({ B3D_BOX, Vector3(6, 0.5f, 6) }, false, Transform(Matrix3(), Vector3(0, -0.5f, 0)));
			e.body({ B3D_BOX, Vector3(0.5f, 10, 6) }, false, Transform(Matrix3(), Vector3(-5.5f, 10, 0)));
			e.body({ B3D_BOX, Vector3(0.5f, 10, 6) }, false, Transform(Matrix3(), Vector3(5.5f, 10, 0)));
			e.body({ B3D_BOX, Vector3(6, 10, 0.5f) }, false, Transform(Matrix3(), Vector3(0, 10, -5.5f)));
			e.body({ B3D_BOX, Vector3(6, 10, 0.5f) }, false, Transform(Matrix3(), Vector3(0, 10, 5.5f)));
			for (int i = 0; i < 1000; i++) {
				int x = i % 8, z = (i / 8) % 8, y = i / 64;
				b3d_dynamic(e, info, { B3D_SPHERE, Vector3(0.5f, 0, 0) }, Transform(Matrix3(), Vector3(-4.2f + x * 1.2f + (y & 1) * 0.3f, 1 + y * 1.2f, -4.2f + z * 1.2f)));
			}
			info.inside = AABB(Vector3(-5, -0.1f, -5), Vector3(10, 40, 10));
		} break;
		case B3D_HINGE50: {
			// Links along +X from the pivot at the origin, hinged about Z.
			const B3DShape link{ B3D_BOX, Vector3(0.5f, 0.1f, 0.1f) };
			for (int i = 0; i < 50; i++) {
				b3d_dynamic(e, info, link, Transform(Matrix3(), Vector3(0.5f + i, 0, 0)));
				Transform fa(Matrix3(), Vector3(-0.5f, 0, 0));
				if (i == 0) {
					e.hinge(info.dynamic[0], fa, -1, Transform());
					info.pivots.push_back({ info.dynamic[0], -1, Vector3(-0.5f, 0, 0), Vector3() });
				} else {
					e.hinge(info.dynamic[i], fa, info.dynamic[i - 1], Transform(Matrix3(), Vector3(0.5f, 0, 0)));
					info.pivots.push_back({ info.dynamic[i], info.dynamic[i - 1], Vector3(-0.5f, 0, 0), Vector3(0.5f, 0, 0) });
				}
			}
			info.inside = AABB(Vector3(-60, -60, -60), Vector3(120, 120, 120));
		} break;
		case B3D_RAGDOLLS20: {
			e.body({ B3D_BOX, Vector3(40, 0.5f, 40) }, false, Transform(Matrix3(), Vector3(0, -0.5f, 0)));
			// Capsules along Z turned to stand along Y; each limb hangs from its parent's end.
			Matrix3 up(Vector3(1, 0, 0), -Math_PI / 2); // local +Z to world +Y
			struct Part {
				int parent;
				Vector3 pos;
				float r, h;
			};
			const Part parts[11] = {
				{ -1, Vector3(0, 1.0f, 0), 0.15f, 0.2f },     // pelvis
				{ 0, Vector3(0, 1.45f, 0), 0.15f, 0.3f },     // spine
				{ 1, Vector3(0, 1.9f, 0), 0.12f, 0.1f },      // head
				{ 1, Vector3(-0.35f, 1.45f, 0), 0.07f, 0.2f }, // upper arms
				{ 1, Vector3(0.35f, 1.45f, 0), 0.07f, 0.2f },
				{ 3, Vector3(-0.35f, 1.0f, 0), 0.06f, 0.2f }, // lower arms
				{ 4, Vector3(0.35f, 1.0f, 0), 0.06f, 0.2f },
				{ 0, Vector3(-0.15f, 0.55f, 0), 0.09f, 0.25f }, // thighs
				{ 0, Vector3(0.15f, 0.55f, 0), 0.09f, 0.25f },
				{ 7, Vector3(-0.15f, 0.05f, 0), 0.07f, 0.25f }, // shins
				{ 8, Vector3(0.15f, 0.05f, 0), 0.07f, 0.25f },
			};
			for (int d = 0; d < 20; d++) {
				Vector3 base((d % 5) * 2.0f - 4, 2 + (d / 5) * 2.5f, (d / 5) * 1.0f);
				int first = int(info.dynamic.size());
				for (int p = 0; p < 11; p++) {
					b3d_dynamic(e, info, { B3D_CAPSULE, Vector3(parts[p].r, parts[p].h, 0) }, Transform(up, base + parts[p].pos));
					if (parts[p].parent < 0)
						continue;
					// The joint sits midway between child and parent, its x axis along the child.
					int child = info.dynamic[first + p], parent = info.dynamic[first + parts[p].parent];
					Vector3 mid = (parts[p].pos + parts[parts[p].parent].pos) * 0.5f;
					Transform joint_world(Matrix3(Vector3(0, 0, 1), Math_PI / 2), base + mid);
					Transform child_world(up, base + parts[p].pos);
					Transform parent_world(up, base + parts[parts[p].parent].pos);
					Transform fa = child_world.affine_inverse() * joint_world;
					Transform fb = parent_world.affine_inverse() * joint_world;
					e.cone(child, fa, parent, fb, Math_PI / 4, Math_PI / 2);
					info.pivots.push_back({ child, parent, fa.origin, fb.origin });
				}
			}
			info.inside = AABB(Vector3(-40, -1, -40), Vector3(80, 40, 80));
		} break;
		default:
			break;
	}
	return info;
}

void b3d_rest_measure(benchmark::State &state, B3DEngine &e, B3DSceneId p_id, const B3DSceneInfo &info) {
	switch (p_id) {
		case B3D_STACK10: {
			Transform top = e.xform(info.dynamic.back());
			state.counters["top_height_error"] = std::fabs(top.origin.y - 9.5f);
			state.counters["top_drift"] = Vector3(top.origin.x, 0, top.origin.z).length();
		} break;
		case B3D_PYRAMID20: {
			// What moved them: sinking into the boxes below (top_sag, the
			// top box's drop) or sliding and leaning sideways (max_sideways).
			int moved = 0;
			float sideways = 0;
			for (size_t i = 0; i < info.dynamic.size(); i++) {
				Vector3 d = e.xform(info.dynamic[i]).origin - info.start[i].origin;
				moved += d.length() > 0.05f;
				sideways = std::max(sideways, Vector3(d.x, 0, d.z).length());
			}
			state.counters["moved"] = moved;
			state.counters["top_sag"] = info.start.back().origin.y - e.xform(info.dynamic.back()).origin.y;
			state.counters["max_sideways"] = sideways;
		} break;
		case B3D_SPHERES1000: {
			// Spheres in a grid of cells, compared with their neighbours.
			std::vector<Vector3> p;
			for (int b : info.dynamic)
				p.push_back(e.xform(b).origin);
			float worst = 0;
			for (size_t i = 0; i < p.size(); i++) {
				worst = std::max(worst, 0.5f - p[i].y);
				worst = std::max(worst, std::fabs(p[i].x) + 0.5f - 5);
				worst = std::max(worst, std::fabs(p[i].z) + 0.5f - 5);
				for (size_t j = i + 1; j < p.size(); j++) {
					float d2 = p[i].distance_squared_to(p[j]);
					if (d2 < 1)
						worst = std::max(worst, 1 - std::sqrt(d2));
				}
			}
			state.counters["deepest_penetration"] = worst;
		} break;
		case B3D_HINGE50:
		case B3D_RAGDOLLS20: {
			float gap = 0;
			for (const B3DSceneInfo::Pivot &pv : info.pivots) {
				Vector3 a = e.xform(pv.a).xform(pv.local_a);
				Vector3 b = pv.b < 0 ? pv.local_b : e.xform(pv.b).xform(pv.local_b);
				gap = std::max(gap, a.distance_to(b));
			}
			state.counters["max_pivot_gap"] = gap;
		} break;
		default:
			break;
	}
}

double b3d_thread_cpu_seconds() {
	timespec t;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Sorts the step times and stores their median and 95th percentile, in us.
void b3d_time_counters(benchmark::State &state, std::vector<double> &p_times, const char *p_median, const char *p_p95) {
	std::sort(p_times.begin(), p_times.end());
	state.counters[p_median] = p_times.empty() ? 0 : p_times[p_times.size() / 2] * 1e6;
	state.counters[p_p95] = p_times.empty() ? 0 : p_times[std::min(p_times.size() - 1, p_times.size() * 95 / 100)] * 1e6;
}

// The steps' medians and 95th percentiles by both clocks.
void b3d_step_time_counters(benchmark::State &state, std::vector<double> &p_times, std::vector<double> &p_cpu_times) {
	b3d_time_counters(state, p_times, "median_us", "p95_us");
	b3d_time_counters(state, p_cpu_times, "cpu_median_us", "cpu_p95_us");
}

// FNV-1a over the bytes of the transforms of bodies p_from to p_to - 1.
uint64_t b3d_pose_hash(const B3DEngine &e, int p_from, int p_to, uint64_t p_h = 1469598103934665603ULL) {
	for (int b = p_from; b < p_to; b++) {
		Transform t = e.xform(b);
		const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&t);
		for (size_t k = 0; k < sizeof(t); k++)
			p_h = (p_h ^ bytes[k]) * 1099511628211ULL;
	}
	return p_h;
}

template <class E>
double b3d_allocs_per_step(B3DSceneId p_id, int p_steps) {
	E e;
	b3d_build_scene(e, p_id);
	for (int i = 0; i < p_steps / 2; i++)
		e.step();
	size_t before = bench_physics2d_alloc_count();
	for (int i = p_steps / 2; i < p_steps; i++)
		e.step();
	return double(bench_physics2d_alloc_count() - before) / (p_steps - p_steps / 2);
}

// The first step after which every moving body of the pile sleeps and
// stays asleep to the end (0: they never all sleep), in a run of its own.
template <class E>
int b3d_asleep_at(B3DSceneId p_id, int p_steps) {
	E e;
	B3DSceneInfo info = b3d_build_scene(e, p_id);
	int since = 0;
	for (int i = 1; i <= p_steps; i++) {
		e.step();
		bool all = true;
		for (int b : info.dynamic)
			all = all && e.sleeping(b);
		since = all ? (since ? since : i) : 0;
	}
	return since;
}

// Runs p_steps steps, each timed alone by the wall clock and the thread's
// CPU clock.
void b3d_timed_steps(B3DEngine &e, int p_steps, std::vector<double> &r_times, std::vector<double> &r_cpu_times) {
	for (int i = 0; i < p_steps; i++) {
		double cpu_start = b3d_thread_cpu_seconds();
		auto start = std::chrono::steady_clock::now();
		e.step();
		r_times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		r_cpu_times.push_back(b3d_thread_cpu_seconds() - cpu_start);
	}
}

template <class E>
void BM_Scene3D(benchmark::State &state, B3DSceneId p_id, bool p_ours) {
	int steps = b3d_scene_steps[p_id];
	std::vector<double> times, cpu_times;
	times.reserve(size_t(steps) * 2);
	cpu_times.reserve(size_t(steps) * 2);
	int sleeping = 0, escaped = 0;
	for (auto _ : state) {
		state.PauseTiming();
		E *e = new E;
		B3DSceneInfo info = b3d_build_scene(*e, p_id);
		state.ResumeTiming();
		b3d_timed_steps(*e, steps, times, cpu_times);
		state.PauseTiming();
		sleeping = escaped = 0;
		for (int b : info.dynamic) {
			sleeping += e->sleeping(b);
			Vector3 o = e->xform(b).origin;
			escaped += !(std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z) && info.inside.has_point(o));
		}
		b3d_rest_measure(state, *e, p_id, info);
		uint64_t h = 1469598103934665603ULL;
		for (int b : info.dynamic)
			h = b3d_pose_hash(*e, b, b + 1, h);
		state.counters["pose_hash"] = double(h >> 16);
		delete e;
		state.ResumeTiming();
	}
	b3d_step_time_counters(state, times, cpu_times);
	state.counters["sleeping"] = sleeping;
	state.counters["escaped"] = escaped;
	if (p_ours)
		state.counters["allocs_per_step"] = b3d_allocs_per_step<E>(p_id, steps);
	if (p_id == B3D_STACK10 || p_id == B3D_PYRAMID20)
		state.counters["asleep_at"] = b3d_asleep_at<E>(p_id, steps);
}

// Microseconds of CPU a body-step, the mean of the steps' CPU times.
static double b3d_mean_us_per_body_step(const std::vector<double> &p_cpu_times, int p_bodies) {
	double sum = 0;
	for (double t : p_cpu_times)
		sum += t;
	return p_cpu_times.empty() ? 0 : sum / double(p_cpu_times.size()) * 1e6 / p_bodies;
}

// Growth with the body count: n spheres of radius 0.5 in a lattice of
// 10 x 10 per layer, 1.5 apart, dropped on a slab wide enough for all of
// them (a layer lands on the one below), 120 steps, with sleeping off so
// that every body is simulated in every step. The cost per body should stay
// flat from 100 to 5,000 bodies.
// us_per_body_step is the median step over the body count (cpu_: by the
// thread's CPU clock); cpu_mean_us_per_body_step is the mean of all 120
// steps (the median step of the larger scenes falls while most of their
// layers still fall freely, the late steps have more of them landed);
// allocs_per_step counts our engine's allocations in steps 60 to 120,
// while everything still moves, and allocs_all_steps those of all 120
// steps (a pile that builds allocates as its pairs double).
// pairs_per_body is taken after the last step: the broad phase's pairs
// (ours) or the contact manifolds (Bullet's) over the body count; at 100
// bodies the lattice is one layer and no sphere touches another, from 500
// on the layers land on each other. pose_hash hashes the spheres' poses
// after the last step, as BM_Scene3D does.
void b3d_growth_build(B3DEngine &e, int n) {
	e.can_sleep = false;
	e.body({ B3D_BOX, Vector3(10, 0.5f, 10) }, false, Transform(Matrix3(), Vector3(0, -0.5f, 0)));
	for (int i = 0; i < n; i++) {
		int x = i % 10, z = (i / 10) % 10, y = i / 100;
		e.body({ B3D_SPHERE, Vector3(0.5f, 0, 0) }, true, Transform(Matrix3(), Vector3(-6.75f + x * 1.5f + (y & 1) * 0.1f, 1 + y * 1.5f, -6.75f + z * 1.5f)));
	}
}

template <class E>
void BM_Growth3D(benchmark::State &state, bool p_ours) {
	const int n = int(state.range(0));
	const int steps = 120;
	std::vector<double> times, cpu_times;
	times.reserve(size_t(steps) * 2);
	cpu_times.reserve(size_t(steps) * 2);
	double allocs = 0, allocs_all = 0;
	for (auto _ : state) {
		state.PauseTiming();
		E *e = new E;
		b3d_growth_build(*e, n);
		state.ResumeTiming();
		size_t before = 0;
		const size_t first = bench_physics2d_alloc_count();
		for (int i = 0; i < steps; i++) {
			if (i == steps / 2)
				before = bench_physics2d_alloc_count();
			double cpu_start = b3d_thread_cpu_seconds();
			auto start = std::chrono::steady_clock::now();
			e->step();
			times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
			cpu_times.push_back(b3d_thread_cpu_seconds() - cpu_start);
		}
		allocs = double(bench_physics2d_alloc_count() - before) / (steps - steps / 2);
		allocs_all = double(bench_physics2d_alloc_count() - first);
		state.counters["pairs_per_body"] = double(e->pairs()) / n;
		state.counters["pose_hash"] = double(b3d_pose_hash(*e, 1, n + 1) >> 16);
		state.PauseTiming();
		delete e;
		state.ResumeTiming();
	}
	const double cpu_mean = b3d_mean_us_per_body_step(cpu_times, n);
	std::sort(times.begin(), times.end());
	std::sort(cpu_times.begin(), cpu_times.end());
	double median = times.empty() ? 0 : times[times.size() / 2];
	double cpu_median = cpu_times.empty() ? 0 : cpu_times[cpu_times.size() / 2];
	state.counters["median_us"] = median * 1e6;
	state.counters["us_per_body_step"] = median * 1e6 / n;
	state.counters["cpu_us_per_body_step"] = cpu_median * 1e6 / n;
	state.counters["cpu_mean_us_per_body_step"] = cpu_mean;
	if (p_ours) {
		state.counters["allocs_per_step"] = allocs;
		state.counters["allocs_all_steps"] = allocs_all;
	}
}

// The growth rows with the broad phase taken out, to measure how much of the
// step it is: one run records every pair and unpair callback of its broad
// phase with the broad-phase call that made it (create, move, set_static,
// remove, counted from 0), and a second run of the same scene gets them
// back, in the same order at the same calls, from a broad phase that does
// nothing else. The space, the contacts and the solve see exactly what
// they saw, so the pose hash must equal the growth row's. Opt-in: only
// registered when ORVANE_BENCH_BROADPHASE_REPLAY is set. When it names a
// path, the log of size n is kept in <path>.<n>: read when it exists,
// else recorded and written, so that a profiler run on a written log sees
// only the replayed steps.
struct B3DPairEvent {
	uint32_t call;
	uint32_t id_a, id_b;
	int32_t sub_a, sub_b;
	int32_t pair; // -1: a pair; else an unpair, and the index of its pair event
};

std::vector<B3DPairEvent> b3d_pair_log;

struct B3DRecordingBroadPhase : BroadPhaseLooseGrid {
	uint32_t calls = 0;
	PairCallback real_pair = nullptr;
	void *real_pair_userdata = nullptr;
	UnpairCallback real_unpair = nullptr;
	void *real_unpair_userdata = nullptr;
	std::map<std::pair<CollisionObjectSW *, int>, uint32_t> ids;
	std::map<std::pair<uint32_t, uint32_t>, int32_t> open_pairs;

	std::pair<uint32_t, uint32_t> key(uint32_t p_a, uint32_t p_b) { return p_a < p_b ? std::make_pair(p_a, p_b) : std::make_pair(p_b, p_a); }
	static void *_pair(CollisionObjectSW *A, int p_sub_a, CollisionObjectSW *B, int p_sub_b, void *p_self) {
		B3DRecordingBroadPhase *self = static_cast<B3DRecordingBroadPhase *>(p_self);
		uint32_t a = self->ids[{ A, p_sub_a }], b = self->ids[{ B, p_sub_b }];
		self->open_pairs[self->key(a, b)] = int32_t(b3d_pair_log.size());
		b3d_pair_log.push_back({ self->calls, a, b, p_sub_a, p_sub_b, -1 });
		return self->real_pair ? self->real_pair(A, p_sub_a, B, p_sub_b, self->real_pair_userdata) : nullptr;
	}
	static void _unpair(CollisionObjectSW *A, int p_sub_a, CollisionObjectSW *B, int p_sub_b, void *p_data, void *p_self) {
		B3DRecordingBroadPhase *self = static_cast<B3DRecordingBroadPhase *>(p_self);
		uint32_t a = self->ids[{ A, p_sub_a }], b = self->ids[{ B, p_sub_b }];
		b3d_pair_log.push_back({ self->calls, a, b, p_sub_a, p_sub_b, self->open_pairs[self->key(a, b)] });
		if (self->real_unpair)
			self->real_unpair(A, p_sub_a, B, p_sub_b, p_data, self->real_unpair_userdata);
	}
	ID create(CollisionObjectSW *p_object, int p_subindex) override {
		ID id = BroadPhaseLooseGrid::create(p_object, p_subindex);
		ids[{ p_object, p_subindex }] = id;
		calls++;
		return id;
	}
	void move(ID p_id, const AABB &p_aabb) override {
		BroadPhaseLooseGrid::move(p_id, p_aabb);
		calls++;
	}
	void set_static(ID p_id, bool p_static) override {
		BroadPhaseLooseGrid::set_static(p_id, p_static);
		calls++;
	}
	void remove(ID p_id) override {
		BroadPhaseLooseGrid::remove(p_id);
		calls++;
	}
	void set_pair_callback(PairCallback p_callback, void *p_userdata) override {
		real_pair = p_callback;
		real_pair_userdata = p_userdata;
		BroadPhaseLooseGrid::set_pair_callback(_pair, this);
	}
	void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) override {
		real_unpair = p_callback;
		real_unpair_userdata = p_userdata;
		BroadPhaseLooseGrid::set_unpair_callback(_unpair, this);
	}
	static BroadPhaseSW *_create() { return memnew(B3DRecordingBroadPhase); }
};

// Gives the log back; a cull (none is made in these scenes) is counted
// and answers nothing.
struct B3DReplayBroadPhase : BroadPhaseSW {
	uint32_t calls = 0;
	size_t next = 0;
	std::vector<CollisionObjectSW *> objects{ nullptr };
	std::vector<int> subindices{ 0 };
	std::vector<char> statics{ 0 };
	std::vector<void *> pair_data;
	PairCallback pair_callback = nullptr;
	void *pair_userdata = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *unpair_userdata = nullptr;
	static int culls;

	B3DReplayBroadPhase() { pair_data.resize(b3d_pair_log.size()); }
	void _replay() {
		while (next < b3d_pair_log.size() && b3d_pair_log[next].call == calls) {
			const B3DPairEvent &ev = b3d_pair_log[next];
			if (ev.pair < 0)
				pair_data[next] = pair_callback(objects[ev.id_a], ev.sub_a, objects[ev.id_b], ev.sub_b, pair_userdata);
			else
				unpair_callback(objects[ev.id_a], ev.sub_a, objects[ev.id_b], ev.sub_b, pair_data[size_t(ev.pair)], unpair_userdata);
			next++;
		}
		calls++;
	}
	ID create(CollisionObjectSW *p_object, int p_subindex) override {
		objects.push_back(p_object);
		subindices.push_back(p_subindex);
		statics.push_back(1);
		_replay();
		return ID(objects.size() - 1);
	}
	void move(ID, const AABB &) override { _replay(); }
	void set_static(ID p_id, bool p_static) override {
		statics[p_id] = p_static;
		_replay();
	}
	void remove(ID) override { _replay(); }
	CollisionObjectSW *get_object(ID p_id) const override { return objects[p_id]; }
	bool is_static(ID p_id) const override { return statics[p_id]; }
	int get_subindex(ID p_id) const override { return subindices[p_id]; }
	int cull_segment(const Vector3 &, const Vector3 &, CollisionObjectSW **, int, int *) override {
		culls++;
		return 0;
	}
	int cull_aabb(const AABB &, CollisionObjectSW **, int, int *) override {
		culls++;
		return 0;
	}
	void set_pair_callback(PairCallback p_callback, void *p_userdata) override {
		pair_callback = p_callback;
		pair_userdata = p_userdata;
	}
	void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) override {
		unpair_callback = p_callback;
		unpair_userdata = p_userdata;
	}
	void update() override {}
	static BroadPhaseSW *_create() { return memnew(B3DReplayBroadPhase); }
};
int B3DReplayBroadPhase::culls = 0;

bool b3d_pair_log_load(const std::string &p_path) {
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return false;
	b3d_pair_log.clear();
	B3DPairEvent ev;
	while (fread(&ev, sizeof(ev), 1, f) == 1)
		b3d_pair_log.push_back(ev);
	fclose(f);
	return true;
}

void b3d_pair_log_save(const std::string &p_path) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f)
		return;
	fwrite(b3d_pair_log.data(), sizeof(B3DPairEvent), b3d_pair_log.size(), f);
	fclose(f);
}

// The steps of the growth scene of n spheres (built as BM_Growth3D builds
// it), kept apart so that a profiler can be told to count only them.
__attribute__((noinline)) void b3d_growth_replay_steps(B3DOurs &p_engine, int p_steps, std::vector<double> &r_cpu_times) {
	for (int i = 0; i < p_steps; i++) {
		double cpu_start = b3d_thread_cpu_seconds();
		p_engine.step();
		r_cpu_times.push_back(b3d_thread_cpu_seconds() - cpu_start);
	}
}

void BM_Growth3DReplay(benchmark::State &state) {
	const int n = int(state.range(0));
	const int steps = 120;
	std::vector<double> cpu_times;
	const char *path = getenv("ORVANE_BENCH_BROADPHASE_REPLAY");
	const std::string log_path = path && *path && std::string(path) != "1" ? std::string(path) + "." + std::to_string(n) : std::string();
	for (auto _ : state) {
		state.PauseTiming();
		if (log_path.empty() || !b3d_pair_log_load(log_path)) {
			b3d_pair_log.clear();
			b3d_broad_phase_override = B3DRecordingBroadPhase::_create;
			B3DOurs *rec = new B3DOurs;
			b3d_growth_build(*rec, n);
			for (int i = 0; i < steps; i++)
				rec->step();
			delete rec;
			if (!log_path.empty())
				b3d_pair_log_save(log_path);
		}
		b3d_broad_phase_override = B3DReplayBroadPhase::_create;
		B3DReplayBroadPhase::culls = 0;
		B3DOurs *e = new B3DOurs;
		b3d_broad_phase_override = nullptr;
		b3d_growth_build(*e, n);
		state.ResumeTiming();
		b3d_growth_replay_steps(*e, steps, cpu_times);
		state.counters["pose_hash"] = double(b3d_pose_hash(*e, 1, n + 1) >> 16);
		state.PauseTiming();
		delete e;
		state.ResumeTiming();
	}
	state.counters["cpu_mean_us_per_body_step"] = b3d_mean_us_per_body_step(cpu_times, n);
	state.counters["pair_events"] = double(b3d_pair_log.size());
	state.counters["culls"] = B3DReplayBroadPhase::culls;
}

// Two dense hulls: n points on a unit sphere each (every point on the
// hull), one resting on a slab and one dropped onto it from 1 above,
// sleeping off, 120 steps (the second lands at about step 35 and rests on
// the first from then on). The step times are as BM_Scene3D's; contacts
// is the pair count after the last step (ours: the broad phase's pairs,
// Bullet's: its manifolds), and top_y the top hull's height (resting at
// about 2: a hull that sank through the other or the slab ends far lower).
// The clouds (p_kind): B3D_CLOUD_SPHERE; B3D_CLOUD_ELLIPSOID, points on an
// ellipsoid of half axes 1.6, 1.1 and 1 (long facets across the contact,
// inner balls far smaller than the hulls); B3D_CLOUD_CAPSULE, a capsule's
// surface along X (radius 0.6, 0.8 from the middle to a cap's centre);
// B3D_CLOUD_NOISY, the sphere with radii spread over 0.97..1.03 (a bumpy
// hull with points inside it); B3D_CLOUD_DISC, an ellipsoid flattened to
// half axes 1.3, 0.35 and 1.3; B3D_CLOUD_CYLINDER, a cylinder's surface
// along Y (radius 1, 0.5 from the middle to a cap, the caps' share of the
// area on them); B3D_CLOUD_LENS, an ellipsoid of half axes 1.3, 0.12 and
// 1.3 (a flatter disc); B3D_CLOUD_SLAB, the surface of a box of half
// extents 1.3, 0.3 and 1.3, each point pushed out from its side by up to
// 0.005 (sides of many nearly coplanar faces). The lower hull starts its
// reach plus 0.1 above the slab (1 for the sphere) and the upper one at
// three reaches plus 0.2 (3 for the sphere).
enum B3DCloud {
	B3D_CLOUD_SPHERE,
	B3D_CLOUD_ELLIPSOID,
	B3D_CLOUD_CAPSULE,
	B3D_CLOUD_NOISY,
	B3D_CLOUD_DISC,
	B3D_CLOUD_CYLINDER,
	B3D_CLOUD_LENS,
	B3D_CLOUD_SLAB,
	B3D_CLOUDS,
};

void b3d_dense_points(DVector<Vector3> &r_points, int p_count, uint32_t p_seed, int p_kind) {
	std::mt19937 rng(p_seed);
	std::normal_distribution<float> g;
	std::uniform_real_distribution<float> u(0, 1);
	for (int i = 0; i < p_count; i++) {
		Vector3 p = Vector3(g(rng), g(rng), g(rng)).normalized();
		if (p_kind == B3D_CLOUD_ELLIPSOID) {
			p *= Vector3(1.6f, 1.1f, 1);
		} else if (p_kind == B3D_CLOUD_CAPSULE) {
			// The caps' share of the area, the rest on the side.
			const float r = 0.6f, h = 0.8f;
			if (u(rng) < r / (r + h)) {
				p = p * r + Vector3(p.x < 0 ? -h : h, 0, 0);
			} else {
				const float a = u(rng) * float(2 * Math_PI);
				p = Vector3((u(rng) * 2 - 1) * h, std::cos(a) * r, std::sin(a) * r);
			}
		} else if (p_kind == B3D_CLOUD_NOISY) {
			p *= 0.97f + 0.06f * u(rng);
		} else if (p_kind == B3D_CLOUD_DISC) {
			p *= Vector3(1.3f, 0.35f, 1.3f);
		} else if (p_kind == B3D_CLOUD_CYLINDER) {
			const float r = 1, h = 0.5f;
			const float a = u(rng) * float(2 * Math_PI);
			if (u(rng) < r / (r + 2 * h)) {
				const float rr = r * std::sqrt(u(rng));
				p = Vector3(std::cos(a) * rr, u(rng) < 0.5f ? -h : h, std::sin(a) * rr);
			} else {
				p = Vector3(std::cos(a) * r, (u(rng) * 2 - 1) * h, std::sin(a) * r);
			}
		} else if (p_kind == B3D_CLOUD_LENS) {
			p *= Vector3(1.3f, 0.12f, 1.3f);
		} else if (p_kind == B3D_CLOUD_SLAB) {
			// A side by its area, a point on it, pushed out along its normal.
			const Vector3 e(1.3f, 0.3f, 1.3f);
			const float areas[3] = { e.y * e.z, e.x * e.z, e.x * e.y };
			float pick = u(rng) * (areas[0] + areas[1] + areas[2]);
			int axis = pick < areas[0] ? 0 : pick < areas[0] + areas[1] ? 1 : 2;
			p = Vector3((u(rng) * 2 - 1) * e.x, (u(rng) * 2 - 1) * e.y, (u(rng) * 2 - 1) * e.z);
			p[axis] = (u(rng) < 0.5f ? -1 : 1) * (e[axis] + 0.005f * u(rng));
		}
		r_points.push_back(p);
	}
}

// Runs a dense-hull scene: each iteration a new world of the slab and the
// two hulls p_place adds (it answers the upper one), p_steps steps timed;
// reports the step times, the upper hull's final height and the contacts.
template <class E, class P>
void b3d_dense_hull_steps(benchmark::State &state, int p_steps, P p_place) {
	std::vector<double> times, cpu_times;
	float top_y = 0;
	int contacts = 0;
	for (auto _ : state) {
		state.PauseTiming();
		E *e = new E;
		e->can_sleep = false;
		e->body({ B3D_BOX, Vector3(10, 0.5f, 10) }, false, Transform(Matrix3(), Vector3(0, -0.5f, 0)));
		const int top = p_place(*e);
		state.ResumeTiming();
		b3d_timed_steps(*e, p_steps, times, cpu_times);
		state.PauseTiming();
		top_y = e->xform(top).origin.y;
		contacts = e->pairs();
		delete e;
		state.ResumeTiming();
	}
	b3d_step_time_counters(state, times, cpu_times);
	state.counters["top_y"] = top_y;
	state.counters["contacts"] = contacts;
}

template <class E>
void BM_DenseHulls3D(benchmark::State &state, int p_kind) {
	const int n = int(state.range(0));
	const int steps = 120;
	static std::map<int, DVector<Vector3>> clouds[B3D_CLOUDS][2];
	for (int k = 0; k < 2; k++) {
		if (clouds[p_kind][k][n].size() == 0)
			b3d_dense_points(clouds[p_kind][k][n], n, k + 1, p_kind);
	}
	const real_t reach[B3D_CLOUDS] = { 1, 1.6f, 1.4f, 1.03f, 1.3f, 1.12f, 1.3f, 1.87f };
	const real_t low_y = p_kind == B3D_CLOUD_SPHERE ? 1 : reach[p_kind] + 0.1f;
	const real_t high_y = p_kind == B3D_CLOUD_SPHERE ? 3 : reach[p_kind] * 3 + 0.2f;
	b3d_dense_hull_steps<E>(state, steps, [&](E &e) {
		e.body({ B3D_HULL, Vector3(), &clouds[p_kind][0][n] }, true, Transform(Matrix3(Vector3(0.3f, 1, 0.2f).normalized(), 0.7f), Vector3(0, low_y, 0)));
		return e.body({ B3D_HULL, Vector3(), &clouds[p_kind][1][n] }, true, Transform(Matrix3(Vector3(1, 0.1f, 0.5f).normalized(), 1.3f), Vector3(0.1f, high_y, 0.05f)));
	});
}

// Two more pairs of dense hulls, n points each on an ellipsoid (every
// point on the hull), on the slab of BM_DenseHulls3D, reported alike:
// B3D_SCENE_LEANING, a spindle of half axes 0.2, 1.4 and 0.2 stood on a
// flat hull of half axes 1.8, 0.15 and 1.8, tilted by 0.35 about Z, its
// foot on the flat one's top, so that it topples onto it (its tip, then a
// long side, on a broad face; top_y is the spindle's height, about 0.5
// lying on the flat hull); B3D_SCENE_CROSSED, a hull of half axes 1.6, 0.4
// and 0.5 resting on the slab and a second one turned along Z dropped
// across it from 0.1 above, which tips until one end rests on the slab
// (long curved sides crossing; top_y about 1.05, the upper hull's long
// axis rising about 0.5 in Bullet's run and ours). Bullet's hulls keep its
// default margin of 0.04, which holds each a little higher.
enum B3DHullScene {
	B3D_SCENE_LEANING,
	B3D_SCENE_CROSSED,
};

void b3d_ellipsoid_points(DVector<Vector3> &r_points, int p_count, uint32_t p_seed, const Vector3 &p_half) {
	std::mt19937 rng(p_seed);
	std::normal_distribution<float> g;
	for (int i = 0; i < p_count; i++) {
		r_points.push_back(Vector3(g(rng), g(rng), g(rng)).normalized() * p_half);
	}
}

template <class E>
void BM_DenseHullScenes3D(benchmark::State &state, int p_scene) {
	const int n = int(state.range(0));
	const int steps = 120;
	const bool leaning = p_scene == B3D_SCENE_LEANING;
	const Vector3 half_low = leaning ? Vector3(1.8f, 0.15f, 1.8f) : Vector3(1.6f, 0.4f, 0.5f);
	const Vector3 half_top = leaning ? Vector3(0.2f, 1.4f, 0.2f) : Vector3(1.6f, 0.4f, 0.5f);
	static std::map<int, DVector<Vector3>> clouds[2][2];
	for (int k = 0; k < 2; k++) {
		if (clouds[p_scene][k][n].size() == 0)
			b3d_ellipsoid_points(clouds[p_scene][k][n], n, 11 + k, k ? half_top : half_low);
	}
	b3d_dense_hull_steps<E>(state, steps, [&](E &e) {
		e.body({ B3D_HULL, Vector3(), &clouds[p_scene][0][n] }, true, Transform(Matrix3(), Vector3(0, half_low.y + 0.01f, 0)));
		Transform top_at;
		if (leaning) {
			// Tilted about Z by 0.35, its lowest point just above the flat
			// hull's top.
			top_at.basis = Matrix3(Vector3(0, 0, 1), 0.35f);
			const real_t sx = half_top.x * std::sin(0.35f), cy = half_top.y * std::cos(0.35f);
			const real_t foot = std::sqrt(sx * sx + cy * cy);
			top_at.origin = Vector3(0.3f, 2 * half_low.y + 0.02f + foot, 0.1f);
		} else {
			top_at.basis = Matrix3(Vector3(0, 1, 0), float(Math_PI / 2));
			top_at.origin = Vector3(0.1f, 2 * half_low.y + half_top.y + 0.1f, -0.05f);
		}
		return e.body({ B3D_HULL, Vector3(), &clouds[p_scene][1][n] }, true, top_at);
	});
}

int register_scenes_3d() {
	const char *names[B3D_SCENES] = { "stack10", "pyramid20", "spheres1000", "hinge50", "ragdolls20" };
	for (int i = 0; i < B3D_SCENES; i++) {
		B3DSceneId id = B3DSceneId(i);
		std::string n = names[i];
		benchmark::RegisterBenchmark(("BM_Physics3D_" + n).c_str(), BM_Scene3D<B3DOurs>, id, true)->Unit(benchmark::kMillisecond)->Iterations(1);
		benchmark::RegisterBenchmark(("BM_Bullet3D_" + n).c_str(), BM_Scene3D<B3DBullet>, id, false)->Unit(benchmark::kMillisecond)->Iterations(1);
	}
	for (int n : { 100, 500, 1000, 2000, 5000 }) {
		benchmark::RegisterBenchmark("BM_Physics3D_growth", BM_Growth3D<B3DOurs>, true)->Arg(n)->Unit(benchmark::kMillisecond)->Iterations(1);
		benchmark::RegisterBenchmark("BM_Bullet3D_growth", BM_Growth3D<B3DBullet>, false)->Arg(n)->Unit(benchmark::kMillisecond)->Iterations(1);
	}
	for (int n : { 3000, 10000, 20000, 30000 }) {
		const char *clouds[B3D_CLOUDS] = { "", "_ellipsoid", "_capsule", "_noisy", "_disc", "_cylinder", "_lens", "_slab" };
		for (int kind = 0; kind < B3D_CLOUDS; kind++) {
			const std::string suffix = clouds[kind];
			benchmark::RegisterBenchmark(("BM_Physics3D_dense_hulls" + suffix).c_str(), BM_DenseHulls3D<B3DOurs>, kind)->Arg(n)->Unit(benchmark::kMillisecond)->Iterations(1);
			benchmark::RegisterBenchmark(("BM_Bullet3D_dense_hulls" + suffix).c_str(), BM_DenseHulls3D<B3DBullet>, kind)->Arg(n)->Unit(benchmark::kMillisecond)->Iterations(1);
		}
	}
	for (int n : { 3000, 10000, 30000 }) {
		const char *scenes[2] = { "_leaning", "_crossed" };
		for (int scene = 0; scene < 2; scene++) {
			const std::string suffix = scenes[scene];
			benchmark::RegisterBenchmark(("BM_Physics3D_dense_hulls" + suffix).c_str(), BM_DenseHullScenes3D<B3DOurs>, scene)->Arg(n)->Unit(benchmark::kMillisecond)->Iterations(1);
			benchmark::RegisterBenchmark(("BM_Bullet3D_dense_hulls" + suffix).c_str(), BM_DenseHullScenes3D<B3DBullet>, scene)->Arg(n)->Unit(benchmark::kMillisecond)->Iterations(1);
		}
	}
	if (getenv("ORVANE_BENCH_BROADPHASE_REPLAY")) {
		for (int n : { 100, 500, 1000, 2000, 5000 })
			benchmark::RegisterBenchmark("BM_Physics3D_growth_replay", BM_Growth3DReplay)->Arg(n)->Unit(benchmark::kMillisecond)->Iterations(1);
	}
	return 0;
}

const int bench_scenes_3d_registered = register_scenes_3d();

} // namespace
