// Software skinning: a client-memory surface of N vertices (position,
// optionally normal and tangent, colour and UV; four bones with one to four
// non-zero weights) skinned by a 32-bone skeleton into the renderer's
// skinned buffer, beside a plain scalar loop doing the same sums over
// separate float arrays (the reference: what straightforward code does
// without the interleaved layout or the eight specialised variants). The
// two are checked once to give the same vertices. Counter: vertices per
// millisecond.

#include "core/rid.h"
#include "drivers/gles2/rasterizer_gles2.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

typedef VisualServer VS;

const int BONES = 32;

// The same vertices twice: as an engine surface and as plain arrays.
struct SkinSetup {
	RasterizerGLES2 *rasterizer = nullptr;
	RID mesh, skeleton;
	const RasterizerGLES2::Surface *surface = nullptr;
	std::vector<float> pos, nrm, tan; // 3, 3, 4 floats per vertex
	std::vector<int> bones;           // 4 per vertex
	std::vector<float> weights;       // 4 per vertex
	std::vector<float> matrices;      // 16 per bone, column-major
	std::vector<float> out;           // 10 floats per vertex
	int n = 0;
	bool tangents = false;

	SkinSetup(int p_n, bool p_normal_tangent) {
		n = p_n;
		tangents = p_normal_tangent;
		static bool rid_ready = false;
		if (!rid_ready) {
			RID_OwnerBase::init_rid();
			rid_ready = true;
		}
		rasterizer = memnew(RasterizerGLES2(false, false, true, false));
		std::mt19937 rng(3);
		std::uniform_real_distribution<float> u(-1, 1);
		DVector<Vector3> p, nn;
		DVector<real_t> t, b, w;
		DVector<Color> c;
		DVector<Vector2> uv;
		for (int i = 0; i < n; i++) {
			const Vector3 v(u(rng), u(rng), u(rng));
			const Vector3 vn(u(rng), u(rng), u(rng));
			p.push_back(v);
			nn.push_back(vn);
			pos.insert(pos.end(), { (float)v.x, (float)v.y, (float)v.z });
			nrm.insert(nrm.end(), { (float)vn.x, (float)vn.y, (float)vn.z });
			for (int k = 0; k < 4; k++) {
				const float x = k == 3 ? 1.0f : u(rng);
				t.push_back(x);
				tan.push_back(x);
			}
			c.push_back(Color(1, 1, 1, 1));
			uv.push_back(Vector2(u(rng), u(rng)));
			const int used = 1 + i % 4;
			for (int k = 0; k < 4; k++) {
				const int bone = (i * 7 + k * 5) % BONES;
				const float weight = k < used ? 1.0f / used : 0.0f;
				b.push_back(bone);
				w.push_back(weight);
				bones.push_back(bone);
				weights.push_back(weight);
			}
		}
		Array a;
		a.resize(VS::ARRAY_MAX);
		a[VS::ARRAY_VERTEX] = p;
		if (tangents) {
			a[VS::ARRAY_NORMAL] = nn;
			a[VS::ARRAY_TANGENT] = t;
		}
		a[VS::ARRAY_COLOR] = c;
		a[VS::ARRAY_TEX_UV] = uv;
		a[VS::ARRAY_BONES] = b;
		a[VS::ARRAY_WEIGHTS] = w;
		mesh = rasterizer->mesh_create();
		rasterizer->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, a, Array(), false);
		surface = rasterizer->get_mesh(mesh)->surfaces[0];

		skeleton = rasterizer->skeleton_create();
		rasterizer->skeleton_resize(skeleton, BONES);
		for (int i = 0; i < BONES; i++) {
			const Transform xf(Matrix3(Vector3(u(rng), u(rng), u(rng)).normalized(), u(rng) * 3), Vector3(u(rng), u(rng), u(rng)));
			rasterizer->skeleton_bone_set_transform(skeleton, i, xf);
			const float *m = rasterizer->get_skeleton(skeleton)->bones[i].mtx;
			matrices.insert(matrices.end(), m, m + 16);
		}
		out.resize((size_t)n * 10);
	}

	~SkinSetup() {
		rasterizer->free(skeleton);
		rasterizer->free(mesh);
		memdelete(rasterizer);
	}

	const uint8_t *skin_engine(int &r_stride) {
		return rasterizer->_skin_surface(surface, rasterizer->get_skeleton(skeleton), false, r_stride);
	}

	// The reference: per vertex, the weighted sum of the bone transforms of
	// position, normal and tangent, read from and written to plain arrays.
	void skin_scalar() {
		for (int i = 0; i < n; i++) {
			float acc[10] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
			const float *p = &pos[i * 3];
			for (int k = 0; k < 4; k++) {
				const float w = weights[i * 4 + k];
				if (w == 0)
					break;
				const float *m = &matrices[bones[i * 4 + k] * 16];
				for (int r = 0; r < 3; r++)
					acc[r] += w * (m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
				if (tangents) {
					const float *nn = &nrm[i * 3];
					const float *t = &tan[i * 4];
					for (int r = 0; r < 3; r++) {
						acc[3 + r] += w * (m[r] * nn[0] + m[4 + r] * nn[1] + m[8 + r] * nn[2]);
						acc[6 + r] += w * (m[r] * t[0] + m[4 + r] * t[1] + m[8 + r] * t[2]);
					}
				}
			}
			if (tangents)
				acc[9] = tan[i * 4 + 3];
			memcpy(&out[(size_t)i * 10], acc, sizeof(acc));
		}
	}

	// Both give the same positions (and normals and tangents).
	bool agree() {
		int stride = 0;
		const uint8_t *skinned = skin_engine(stride);
		if (!skinned)
			return false;
		skin_scalar();
		for (int i = 0; i < n; i++) {
			float v[10];
			memcpy(v, skinned + (size_t)i * stride, tangents ? 40 : 12);
			for (int c = 0; c < (tangents ? 10 : 3); c++) {
				if (std::fabs(v[c] - out[(size_t)i * 10 + c]) > 1e-4f)
					return false;
			}
		}
		return true;
	}
};

SkinSetup &skin_setup(int p_n, bool p_normal_tangent) {
	static SkinSetup *setups[2][2] = {};
	SkinSetup *&s = setups[p_n > 10000][p_normal_tangent];
	if (!s) {
		s = new SkinSetup(p_n, p_normal_tangent);
		if (!s->agree()) {
			fprintf(stderr, "bench_skinning: the engine and the scalar loop disagree\n");
			abort();
		}
	}
	return *s;
}

void BM_Skinning_Engine(benchmark::State &state) {
	SkinSetup &s = skin_setup(state.range(0), state.range(1));
	int stride = 0;
	for (auto _ : state) {
		const uint8_t *out = s.skin_engine(stride);
		benchmark::DoNotOptimize(out);
		benchmark::ClobberMemory();
	}
	state.counters["vertices_per_ms"] = benchmark::Counter((double)s.n * state.iterations() / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Skinning_Engine)->ArgsProduct({ { 10000, 30000 }, { 0, 1 } })->Unit(benchmark::kMicrosecond);

void BM_Skinning_ScalarLoop(benchmark::State &state) {
	SkinSetup &s = skin_setup(state.range(0), state.range(1));
	for (auto _ : state) {
		s.skin_scalar();
		benchmark::DoNotOptimize(s.out.data());
		benchmark::ClobberMemory();
	}
	state.counters["vertices_per_ms"] = benchmark::Counter((double)s.n * state.iterations() / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Skinning_ScalarLoop)->ArgsProduct({ { 10000, 30000 }, { 0, 1 } })->Unit(benchmark::kMicrosecond);

} // namespace
