// Transform, Matrix3 and Quat hot paths beside glm doing the same work.
//
// Each pair runs over the same pre-generated inputs. The glm side is written
// to match the engine's arithmetic, not glm's most convenient form: a
// Transform is a 3x3 basis plus an origin, so its glm twin composes a mat3 and
// a vec3 rather than multiplying full mat4s.

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <vector>

#include "core/math/transform.h"

namespace {

// Times transform composition, basis and quaternion products, point transforms and slerp, each
// once with engine types and once with glm. One lazily built, read-only Inputs object feeds every
// benchmark, and its arrays are parallel: index i holds the same value on both sides, so a pair
// differs only in the arithmetic. Binary operations take element i and its neighbour i + 1,
// wrapped by a mask, and each result goes to DoNotOptimize so the compiler has to produce it.
constexpr int COUNT = 1024;

struct Inputs {
	std::vector<Transform> xforms;
	std::vector<Quat> quats;
	std::vector<Vector3> points;
	std::vector<real_t> weights;

	std::vector<glm::mat3> g_bases;
	std::vector<glm::vec3> g_origins;
	std::vector<glm::quat> g_quats;
	std::vector<glm::vec3> g_points;

	Inputs() {
		uint32_t seed = 12345;
		auto rnd = [&seed](real_t lo, real_t hi) {
			// Maps the scaled random number linearly onto lo..hi: a fraction of 0.25 with rnd(-10,
			// 10) gives -10 + 20 * 0.25 = -5. Each call advances the captured seed, so adding or
			// moving a draw changes all later inputs.
			return lo + (hi - lo) * (Math::rand_from_seed(&seed) * Math::RANDOM_MAX_INV);
		};
		for (int i = 0; i < COUNT; i++) {
			Vector3 axis(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1));
			// The axis-angle constructors of Matrix3 and Quat below both need a unit axis.
			axis.normalize();
			// The scale makes the basis more than a pure rotation. C++ leaves the evaluation order
			// of these rnd arguments open, so the glm twins are copied from the finished values
			// instead of being drawn again.
			Transform t(Matrix3(axis, rnd(-3, 3)).scaled(Vector3(rnd(0.5, 2), rnd(0.5, 2), rnd(0.5, 2))), Vector3(rnd(-10, 10), rnd(-10, 10), rnd(-10, 10)));
			xforms.push_back(t);
			Quat q(axis, rnd(-3, 3));
			quats.push_back(q);
			points.push_back(Vector3(rnd(-10, 10), rnd(-10, 10), rnd(-10, 10)));
			weights.push_back(rnd(0, 1));

			// glm is column-major: m[c][r]; the engine's basis is row-major.
			glm::mat3 m;
			for (int c = 0; c < 3; c++) {
				for (int r = 0; r < 3; r++) {
					// Row 0, column 2 of the engine's basis lands in m[2][0]. Without the swap glm
					// would hold the transpose, and the pairs would compute different products.
					m[c][r] = t.basis[r][c];
				}
			}
			g_bases.push_back(m);
			g_origins.push_back(glm::vec3(t.origin.x, t.origin.y, t.origin.z));
			// glm's constructor takes w first.
			g_quats.push_back(glm::quat(q.w, q.x, q.y, q.z));
			g_points.push_back(glm::vec3(points.back().x, points.back().y, points.back().z));
		}
	}
};

const Inputs &inputs() {
	// Built on the first call, which each benchmark makes before its timing loop, so generation is
	// never timed.
	static Inputs in;
	return in;
}

void BM_Transform_Compose(benchmark::State &state) {
	const Inputs &in = inputs();
	for (auto _ : state) {
		Transform acc;
		for (int i = 0; i < COUNT; i++) {
			// The mask wraps the last index, 1024 & 1023 = 0, and works only while COUNT is a
			// power of two. Each product overwrites acc, so nothing accumulates.
			acc = in.xforms[i] * in.xforms[(i + 1) & (COUNT - 1)];
			benchmark::DoNotOptimize(acc);
		}
	}
	state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_Transform_Compose);

void BM_Glm_Transform_Compose(benchmark::State &state) {
	const Inputs &in = inputs();
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++) {
			const int j = (i + 1) & (COUNT - 1);
			glm::mat3 basis = in.g_bases[i] * in.g_bases[j];
			// The right-hand origin passes through the left basis, then the left origin is added:
			// with a basis scaling by 2 and origins 1 and 3 along x, 2 * 3 + 1 = 7.
			glm::vec3 origin = in.g_bases[i] * in.g_origins[j] + in.g_origins[i];
			benchmark::DoNotOptimize(basis);
			// Both halves are consumed, otherwise the unused one could be optimised away.
			benchmark::DoNotOptimize(origin);
		}
	}
	state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_Glm_Transform_Compose);

void BM_Matrix3_Compose(benchmark::State &state) {
	const Inputs &in = inputs();
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++) {
			Matrix3 m = in.xforms[i].basis * in.xforms[(i + 1) & (COUNT - 1)].basis;
			benchmark::DoNotOptimize(m);
		}
	}
	state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_Matrix3_Compose);

void BM_Glm_Mat3_Compose(benchmark::State &state) {
	const Inputs &in = inputs();
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++) {
			glm::mat3 m = in.g_bases[i] * in.g_bases[(i + 1) & (COUNT - 1)];
			benchmark::DoNotOptimize(m);
		}
	}
	state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_Glm_Mat3_Compose);

void BM_Quat_Compose(benchmark::State &state) {
	const Inputs &in = inputs();
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++) {
			Quat q = in.quats[i] * in.quats[(i + 1) & (COUNT - 1)];
			benchmark::DoNotOptimize(q);
		}
	}
	state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_Quat_Compose);

void BM_Glm_Quat_Compose(benchmark::State &state) {
	const Inputs &in = inputs();
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++) {
			glm::quat q = in.g_quats[i] * in.g_quats[(i + 1) & (COUNT - 1)];
			benchmark::DoNotOptimize(q);
		}
	}
	state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_Glm_Quat_Compose);

void BM_Transform_Xform(benchmark::State &state) {
	const Inputs &in = inputs();
	// One fixed transform serves all points; the glm twin must use the same index.
	const Transform &t = in.xforms[7];
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++) {
			Vector3 p = t.xform(in.points[i]);
			benchmark::DoNotOptimize(p);
		}
	}
	state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_Transform_Xform);

void BM_Glm_Transform_Xform(benchmark::State &state) {
	const Inputs &in = inputs();
	const glm::mat3 &basis = in.g_bases[7];
	const glm::vec3 &origin = in.g_origins[7];
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++) {
			glm::vec3 p = basis * in.g_points[i] + origin;
			benchmark::DoNotOptimize(p);
		}
	}
	state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_Glm_Transform_Xform);

void BM_Quat_Slerp(benchmark::State &state) {
	const Inputs &in = inputs();
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++) {
			Quat q = in.quats[i].slerp(in.quats[(i + 1) & (COUNT - 1)], in.weights[i]);
			benchmark::DoNotOptimize(q);
		}
	}
	state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_Quat_Slerp);

void BM_Glm_Quat_Slerp(benchmark::State &state) {
	const Inputs &in = inputs();
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++) {
			// glm::slerp also takes the shorter arc and blends linearly
			// near equality.
			glm::quat q = glm::slerp(in.g_quats[i], in.g_quats[(i + 1) & (COUNT - 1)], in.weights[i]);
			benchmark::DoNotOptimize(q);
		}
	}
	state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_Glm_Quat_Slerp);

} // namespace
