// Small scenes of the 3D engine against stored end states (our own
// goldens: poses after 240 steps, made by this engine and checked once for
// sense: the spheres lie in the box, the chain hangs, the ragdoll lies on
// the floor; the stack and the pyramid stand, which BoxPilesStandAndSleep
// checks by itself), and a determinism hash equal across fresh servers built
// after different allocations (so that nothing depends on addresses).
// Set ORVANE_PRINT_GOLDENS=1 to print the tables after a deliberate change
// of the solver.

#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "tests/servers/physics/physics_3d_world.h"
#include "tests/support/child_process.h"
#include "tests/support/object_test_support.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using PS3 = PhysicsServer;

class Physics3DScenes : public ObjectTest {};

enum Scene3DKind {
	SCENE3D_SPHERES, // 12 spheres dropped into a box
	SCENE3D_CHAIN,   // 5 hinged links hung from the static body, let fall from the horizontal
	SCENE3D_RAGDOLL, // 3 capsules on cone-twists dropped on a floor
	SCENE3D_STACK10, // 10 unit boxes stacked on a slab
	SCENE3D_PYRAMID20, // 210 unit boxes in 20 layers, 0.05 apart in a layer
	SCENE3D_KINDS
};

// The pyramid is left out of the determinism hashes: its 210 boxes cost
// seconds under the sanitizers and add no kind of contact the others lack.
const int SCENE3D_HASHED = SCENE3D_PYRAMID20;

template <class W>
std::vector<RID> build_scene_3d(W &w, Scene3DKind p_kind) {
	w.ps->area_set_param(w.space, PS3::AREA_PARAM_LINEAR_DAMP, 0.1f);
	w.ps->area_set_param(w.space, PS3::AREA_PARAM_ANGULAR_DAMP, 1.0f);
	std::vector<RID> moving;
	switch (p_kind) {
		case SCENE3D_SPHERES: {
			w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(2, 0.25f, 2)), Vector3(0, -0.25f, 0));
			w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(0.25f, 2, 2)), Vector3(-1.75f, 2, 0));
			w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(0.25f, 2, 2)), Vector3(1.75f, 2, 0));
			w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(2, 2, 0.25f)), Vector3(0, 2, -1.75f));
			w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(2, 2, 0.25f)), Vector3(0, 2, 1.75f));
			RID ball = w.sphere(0.4f);
			for (int i = 0; i < 12; i++)
				moving.push_back(w.sleeper(ball, Vector3(-0.6f + (i % 3) * 0.6f + (i / 3) * 0.05f, 0.6f + (i / 3) * 0.9f, -0.3f + (i % 2) * 0.6f)));
		} break;
		case SCENE3D_CHAIN: {
			RID link = w.box(Vector3(0.5f, 0.1f, 0.1f));
			for (int i = 0; i < 5; i++) {
				RID b = w.sleeper(link, Vector3(0.5f + i, 0, 0));
				w.ps->joint_create_hinge(b, Transform(Matrix3(), Vector3(-0.5f, 0, 0)), i ? moving.back() : RID(), i ? Transform(Matrix3(), Vector3(0.5f, 0, 0)) : Transform());
				moving.push_back(b);
			}
		} break;
		case SCENE3D_RAGDOLL: {
			w.body(PS3::BODY_MODE_STATIC, w.plane(), Vector3());
			RID limb = w.capsule(0.15f, 0.5f);
			for (int i = 0; i < 3; i++) {
				RID b = w.body(PS3::BODY_MODE_RIGID, limb, Vector3(i * 0.8f, 2 + 0.2f * i, 0), Matrix3(Vector3(0, 1, 0), Math_PI / 2));
				w.ps->body_set_state(b, PS3::BODY_STATE_CAN_SLEEP, true);
				if (i) {
					Transform joint_world(Matrix3(), Vector3(i * 0.8f - 0.4f, 2 + 0.2f * i - 0.1f, 0));
					w.ps->joint_create_cone_twist(b, w.xform(b).affine_inverse() * joint_world, moving.back(), w.xform(moving.back()).affine_inverse() * joint_world);
				}
				moving.push_back(b);
			}
		} break;
		case SCENE3D_STACK10: {
			w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(10, 0.5f, 10)), Vector3(0, -0.5f, 0));
			RID cube = w.box(Vector3(0.5f, 0.5f, 0.5f));
			for (int i = 0; i < 10; i++)
				moving.push_back(w.sleeper(cube, Vector3(0, 0.5f + i, 0)));
		} break;
		case SCENE3D_PYRAMID20: {
			w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(30, 0.5f, 30)), Vector3(0, -0.5f, 0));
			RID cube = w.box(Vector3(0.5f, 0.5f, 0.5f));
			for (int layer = 0; layer < 20; layer++) {
				int n = 20 - layer;
				for (int i = 0; i < n; i++)
					moving.push_back(w.sleeper(cube, Vector3((i - (n - 1) * 0.5f) * 1.05f, 0.5f + layer, 0)));
			}
		} break;
		default:
			break;
	}
	return moving;
}

struct Pose3D {
	float x, y, z;
};

// Poses after 240 steps of 1/60 s.
const Pose3D goldens_spheres[12] = {
#include "tests/servers/physics/golden_poses_spheres.inc"
};
const Pose3D goldens_chain[5] = {
#include "tests/servers/physics/golden_poses_chain.inc"
};
const Pose3D goldens_ragdoll[3] = {
#include "tests/servers/physics/golden_poses_ragdoll.inc"
};
const Pose3D goldens_stack10[10] = {
#include "tests/servers/physics/golden_poses_stack10.inc"
};
const Pose3D goldens_pyramid20[210] = {
#include "tests/servers/physics/golden_poses_pyramid20.inc"
};

TEST_F(Physics3DScenes, ScenesEndWhereTheGoldensSay) {
	struct Case {
		Scene3DKind kind;
		const Pose3D *golden;
		float tolerance;
	} cases[] = { { SCENE3D_SPHERES, goldens_spheres, 1e-3f }, { SCENE3D_CHAIN, goldens_chain, 1e-3f }, { SCENE3D_RAGDOLL, goldens_ragdoll, 1e-3f },
		      { SCENE3D_STACK10, goldens_stack10, 1e-3f }, { SCENE3D_PYRAMID20, goldens_pyramid20, 1e-3f } };
	bool print = getenv("ORVANE_PRINT_GOLDENS") != nullptr;
	for (const Case &c : cases) {
		Physics3DWorld w;
		std::vector<RID> moving = build_scene_3d(w, c.kind);
		w.steps(240);
		for (size_t i = 0; i < moving.size(); i++) {
			Vector3 p = w.pos(moving[i]);
			if (print) {
				printf("{ %.6ff, %.6ff, %.6ff },\n", p.x, p.y, p.z);
				continue;
			}
			EXPECT_NEAR(p.x, c.golden[i].x, c.tolerance) << c.kind << " " << i;
			EXPECT_NEAR(p.y, c.golden[i].y, c.tolerance) << c.kind << " " << i;
			EXPECT_NEAR(p.z, c.golden[i].z, c.tolerance) << c.kind << " " << i;
		}
		if (print)
			printf("--\n");
		EXPECT_TRUE(w.ps->check_invariants());
	}
}

TEST_F(Physics3DScenes, SpheresStayInTheBoxAndTheChainStaysJoined) {
	Physics3DWorld w;
	std::vector<RID> balls = build_scene_3d(w, SCENE3D_SPHERES);
	w.steps(600);
	int sleeping = 0;
	for (RID b : balls) {
		Vector3 p = w.pos(b);
		EXPECT_LT(std::fabs(p.x), 1.5f);
		EXPECT_LT(std::fabs(p.z), 1.5f);
		EXPECT_GT(p.y, 0.35f);
		sleeping += w.sleeping(b);
	}
	EXPECT_EQ(sleeping, 12);

	// The widest pivot gap of the swinging chain, step by step over steps
	// 301 to 600. The links' boxes overlap at each pivot and their
	// contacts push against the hinges, so the gap at any one step is the
	// chaos of a five-link pendulum: moving the start by 1e-6 moves the
	// gap at step 600 between 0.005 and 0.03. Its mean over the swing and
	// its worst are what a hinge that holds keeps small.
	Physics3DWorld w2;
	std::vector<RID> links = build_scene_3d(w2, SCENE3D_CHAIN);
	w2.steps(300);
	float worst = 0, sum = 0;
	for (int s = 0; s < 300; s++) {
		w2.steps(1);
		float gap = 0;
		for (size_t i = 0; i < links.size(); i++) {
			Vector3 a = w2.xform(links[i]).xform(Vector3(-0.5f, 0, 0));
			Vector3 b = i ? w2.xform(links[i - 1]).xform(Vector3(0.5f, 0, 0)) : Vector3();
			gap = std::max(gap, a.distance_to(b));
		}
		worst = std::max(worst, gap);
		sum += gap;
	}
	EXPECT_LT(sum / 300, 0.05f);
	EXPECT_LT(worst, 0.3f);
	EXPECT_LT(w2.pos(links.back()).y, -2.0f); // it fell from the horizontal and swings below
}

// The goldens of the box piles were taken only once they rested as a pile
// should: this holds them to it. Every box sits on the one below with a
// resting overlap of about the penetration allowance (0.01), the position
// bias pushing apart only what lies deeper; so the top box stands at its
// stacked height less at most one allowance and a quarter per contact
// below it, has not wandered sideways by a quarter of a box, and the pile
// sleeps. A stack that lost its warm start fell over within 300 steps.
TEST_F(Physics3DScenes, BoxPilesStandAndSleep) {
	struct Case {
		Scene3DKind kind;
		float stacked_top; // height of the top box's centre with no overlap
		int contacts_below; // contacts between the top box and the slab
	} cases[] = { { SCENE3D_STACK10, 9.5f, 10 }, { SCENE3D_PYRAMID20, 19.5f, 20 } };
	for (const Case &c : cases) {
		Physics3DWorld w;
		std::vector<RID> boxes = build_scene_3d(w, c.kind);
		w.steps(600);
		float allowance = w.ps->space_get_param(w.space, PS3::SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION);
		Vector3 top = w.pos(boxes.back());
		EXPECT_LE(top.y, c.stacked_top) << c.kind;
		EXPECT_GT(top.y, c.stacked_top - c.contacts_below * allowance * 1.25f) << c.kind;
		EXPECT_LT(Vector3(top.x, 0, top.z).length(), 0.25f) << c.kind;
		int sleeping = 0;
		for (RID b : boxes)
			sleeping += w.sleeping(b);
		EXPECT_EQ(sleeping, int(boxes.size())) << c.kind;
	}
}

// Small piles, each built twice: from the slab up and from the top box down
// to the slab. The broad phase makes a pair with the body added later as A,
// so the second build turns every contact pair the other way round, and the
// pile must come to rest alike: every box asleep by the given step and still
// asleep and in place a second later, no box carried sideways by more than
// the given drift, and the top box at its stacked height less at most an
// allowance and a quarter per contact below it. The pressed piles start
// with every box a little into the one below, within the allowance, so
// nothing needs to move at all. A pair that lets a new point take the slot
// of a stored one of about the same depth drops the stored impulses turn by
// turn: every stack here, built either way, then stays awake, and the one
// of ten drifts by more than a tenth. Contacts that leave the step at its
// first pass let the pressed pyramids built from the slab up creep: 0.03 to
// 0.09 sideways, and the one of ten stays awake.
TEST_F(Physics3DScenes, SmallPilesComeToRestEitherWayRound) {
	struct Case {
		const char *name;
		int layers;
		bool pyramid; // layers boxes at the bottom, one fewer on each layer above, 0.05 apart
		int rest_by;
		float drift;
		float pressed = 0; // each box starts this much into the one below
	} cases[] = {
		{ "stack of 2", 2, false, 50, 0.005f },
		{ "stack of 5", 5, false, 50, 0.01f },
		{ "stack of 10", 10, false, 75, 0.06f },
		{ "pyramid of 3", 3, true, 50, 0.005f },
		{ "pyramid of 6", 6, true, 50, 0.02f },
		{ "pyramid of 10", 10, true, 60, 0.025f },
		{ "pressed pyramid of 6", 6, true, 60, 0.02f, 0.003f },
		{ "pressed pyramid of 10", 10, true, 60, 0.025f, 0.003f },
		{ "pressed pyramid of 14", 14, true, 70, 0.025f, 0.003f },
	};
	for (const Case &c : cases) {
		for (bool top_down : { false, true }) {
			SCOPED_TRACE(std::string(c.name) + (top_down ? ", built from the top down" : ", built from the slab up"));
			Physics3DWorld w;
			w.ps->area_set_param(w.space, PS3::AREA_PARAM_LINEAR_DAMP, 0.1f);
			w.ps->area_set_param(w.space, PS3::AREA_PARAM_ANGULAR_DAMP, 1.0f);
			std::vector<Vector3> start;
			for (int layer = 0; layer < c.layers; layer++) {
				int n = c.pyramid ? c.layers - layer : 1;
				for (int i = 0; i < n; i++)
					start.push_back(Vector3((i - (n - 1) * 0.5f) * 1.05f, 0.5f + layer - c.pressed * (layer + 1), 0));
			}
			RID cube = w.box(Vector3(0.5f, 0.5f, 0.5f));
			RID slab_shape = w.box(Vector3(10, 0.5f, 10));
			if (!top_down)
				w.body(PS3::BODY_MODE_STATIC, slab_shape, Vector3(0, -0.5f, 0));
			std::vector<RID> boxes(start.size());
			for (size_t k = 0; k < start.size(); k++) {
				size_t i = top_down ? start.size() - 1 - k : k;
				boxes[i] = w.sleeper(cube, start[i]);
			}
			if (top_down)
				w.body(PS3::BODY_MODE_STATIC, slab_shape, Vector3(0, -0.5f, 0));

			int asleep_since = 0;
			for (int s = 1; s <= c.rest_by; s++) {
				w.step();
				bool all = true;
				for (RID b : boxes)
					all = all && w.sleeping(b);
				asleep_since = all ? (asleep_since ? asleep_since : s) : 0;
			}
			std::vector<Vector3> rest;
			for (RID b : boxes)
				rest.push_back(w.pos(b));
			w.steps(60);
			float drift = 0;
			bool still = true;
			for (size_t i = 0; i < boxes.size(); i++) {
				Vector3 p = w.pos(boxes[i]);
				still = still && w.sleeping(boxes[i]) && p == rest[i];
				drift = std::max(drift, Vector3(p.x - start[i].x, 0, p.z - start[i].z).length());
			}
			float allowance = w.ps->space_get_param(w.space, PS3::SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION);
			float top = w.pos(boxes.back()).y;
			EXPECT_GT(asleep_since, 0);
			EXPECT_TRUE(still);
			EXPECT_LT(drift, c.drift);
			EXPECT_LE(top, start.back().y);
			EXPECT_GT(top, start.back().y - c.layers * allowance * 1.25f);
		}
	}
}

// Energy a pile gains can only come from the solver: the position
// correction lifts boxes out of the overlap their landing made but never
// above where they started, just touching, and no impulse may leave bodies
// moving faster than gravity's work allows. So the kinetic energy, moving
// and turning, and the potential energy of the boxes together never pass
// their start, step by step, whether a pile settles or falls down (with 8
// passes a column of 20 topples and its boxes tumble across the slab). A
// warm start that carried a tenth more normal impulse than the contacts had
// accumulated lifted the falling column's energy 17 above its start of
// 1961.
TEST_F(Physics3DScenes, PilesGainNoEnergyWhetherTheySettleOrFall) {
	struct Case {
		const char *name;
		int layers;
		bool pyramid; // layers boxes at the bottom, one fewer on each layer above, 0.05 apart
		int steps;
	} cases[] = {
		{ "column of 20", 20, false, 900 },
		{ "pyramid of 10", 10, true, 300 },
	};
	const float g = 9.80665f;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Physics3DWorld w(g, 0.1f, 1.0f);
		w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(30, 0.5f, 30)), Vector3(0, -0.5f, 0));
		RID cube = w.box(Vector3(0.5f, 0.5f, 0.5f));
		std::vector<RID> boxes;
		for (int layer = 0; layer < c.layers; layer++) {
			int n = c.pyramid ? c.layers - layer : 1;
			for (int i = 0; i < n; i++)
				boxes.push_back(w.sleeper(cube, Vector3((i - (n - 1) * 0.5f) * 1.05f, 0.5f + layer, 0)));
		}
		// A unit cube turns alike about every axis through its centre: its
		// moment of inertia is m / 6 whatever its pose.
		const auto energy = [&]() {
			double e = 0;
			for (RID b : boxes) {
				double m = w.ps->body_get_param(b, PS3::BODY_PARAM_MASS);
				e += 0.5 * m * w.vel(b).length_squared() + 0.5 * (m / 6) * w.ang(b).length_squared() + m * g * w.pos(b).y;
			}
			return e;
		};
		const double start = energy();
		double most = start;
		int most_at = 0;
		for (int s = 1; s <= c.steps; s++) {
			w.step();
			const double e = energy();
			if (e > most) {
				most = e;
				most_at = s;
			}
		}
		EXPECT_LE(most, start * (1 + 1e-5)) << "at step " << most_at;
	}
}

// Poses and velocities of the scene's moving bodies after p_steps, on the
// server of thread model p_model (-1: the engine without any wrapper).
template <class W>
uint64_t scene_hash_in(W &w, Scene3DKind p_kind, int p_steps) {
	std::vector<RID> moving = build_scene_3d(w, p_kind);
	w.steps(p_steps);
	uint64_t h = 1469598103934665603ULL;
	for (RID b : moving) {
		Transform t = w.xform(b);
		Vector3 v = w.vel(b);
		h = physics_3d_fnv1a(h, &t, sizeof(t));
		h = physics_3d_fnv1a(h, &v, sizeof(v));
	}
	return h;
}

uint64_t scene_hash_3d(Scene3DKind p_kind, int p_steps, int p_model = -1) {
	if (p_model < 0) {
		Physics3DWorld w;
		return scene_hash_in(w, p_kind, p_steps);
	}
	Physics3DScopedGlobals globals;
	Globals::get_singleton()->set("physics/thread_model", p_model);
	uint64_t h;
	{
		Physics3DThreadedWorld w;
		h = scene_hash_in(w, p_kind, p_steps);
	}
	Globals::get_singleton()->set("physics/thread_model", 0);
	return h;
}

TEST_F(Physics3DScenes, ResultsDoNotDependOnWhereThingsLiveInMemory) {
	for (int k = 0; k < SCENE3D_HASHED; k++) {
		uint64_t first = scene_hash_3d(Scene3DKind(k), 120);
		// Other allocations in between move every later object elsewhere.
		std::vector<std::unique_ptr<char[]>> noise;
		for (int i = 0; i < 200; i++)
			noise.emplace_back(new char[size_t(16 + i * 37)]);
		uint64_t second = scene_hash_3d(Scene3DKind(k), 120);
		EXPECT_EQ(first, second) << k;
	}
}

// Every thread model steps the same engine with the same calls in the same
// order: the bare server (0), the wrapper on the main thread (1), the
// physics thread (2), whose calls made outside the sync window are queued
// and whose reads wait for the step before them.
TEST_F(Physics3DScenes, ThreadModelsEndInTheSameState) {
	for (int k = 0; k < SCENE3D_HASHED; k++) {
		uint64_t bare = scene_hash_3d(Scene3DKind(k), 120);
		for (int model : { 0, 1, 2 })
			EXPECT_EQ(scene_hash_3d(Scene3DKind(k), 120, model), bare) << k << " model " << model;
	}
}

// Run by the next test in a process of its own (fresh addresses under ASLR).
TEST_F(Physics3DScenes, PrintHashesForAFreshProcess) {
	if (!getenv("ORVANE_PHYSICS3D_HASHES"))
		GTEST_SKIP();
	for (int k = 0; k < SCENE3D_HASHED; k++)
		for (int model : { 0, 1, 2 })
			printf("physics3d-hash %d %d %016" PRIx64 "\n", k, model, scene_hash_3d(Scene3DKind(k), 120, model));
	fflush(stdout);
}

TEST_F(Physics3DScenes, HashesAreEqualInAFreshProcess) {
	char exe[4096];
	ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	ASSERT_GT(n, 0);
	exe[n] = 0;
	setenv("ORVANE_PHYSICS3D_HASHES", "1", 1);
	ChildProcess child;
	bool started = child.start({ exe, "--gtest_filter=Physics3DScenes.PrintHashesForAFreshProcess" });
	unsetenv("ORVANE_PHYSICS3D_HASHES");
	ASSERT_TRUE(started);
	uint64_t here[SCENE3D_HASHED];
	for (int k = 0; k < SCENE3D_HASHED; k++)
		here[k] = scene_hash_3d(Scene3DKind(k), 120);
	int seen = 0;
	std::string line;
	while (seen < SCENE3D_HASHED * 3 && child.read_line(line, 120000)) {
		int k = -1, model = -1;
		unsigned long long h = 0;
		if (sscanf(line.c_str(), "physics3d-hash %d %d %llx", &k, &model, &h) != 3)
			continue;
		ASSERT_GE(k, 0);
		ASSERT_LT(k, SCENE3D_HASHED);
		EXPECT_EQ(uint64_t(h), here[k]) << k << " model " << model;
		seen++;
	}
	EXPECT_EQ(seen, SCENE3D_HASHED * 3);
	child.stop();
}

} // namespace

