// Index and count setters of multimeshes, skeletons and particles from the
// input, with indices and counts in range, just outside and far outside
// (negative, huge), and values that are NaN or infinite; particles are then
// simulated and their draw list prepared, as a frame would.
// Oracles: no crash or overrun (ASan); a model of each record (instance
// transforms and colours, bone matrices, particle variables, phases and
// attractors) agrees with what the getters return after every call; a
// refused call changes nothing.

#include "core/rid.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "fuzz/fuzz_core_setup.h"

#include <cmath>
#include <cstring>
#include <vector>

// Replays each input as a list of operations on one multimesh, one skeleton and one particle
// system with an instance, all made anew in a rasterizer that the whole process shares. An
// operation byte picks a setter and the following bytes give its operands. Beside each modelled
// setter call, local vectors and counters are updated only if the arguments should be accepted.
// After every operation all getters are compared with that model, so a refused call that still
// writes, or a write that strays into a neighbouring record, shows up at once.
typedef VisualServer VS;

static void fail(const char *p_what) {
	fprintf(stderr, "geometry_setters: %s\n", p_what);
	abort();
}

// Bytes 0 to 253 give steps of 1/16, which a float holds exactly: 0 is -8, 136 is 0.5 and 253 is
// 7.8125. Byte 254 takes the next float raw, so infinities and denormals can come in as well.
static float number(FuzzReader &in) {
	const uint8_t k = in.u8();
	if (k == 255)
		return NAN;
	if (k == 254)
		return in.f32();
	return ((int)k - 128) / 16.0f;
}

// The top three bits choose the kind of index, so five eighths of the byte values land in range.
// With p_size 5, byte 2 gives -3, byte 33 gives 6 and byte 101 gives 101 % 5 = 1. For an empty
// record the last case gives 0 to 3, all of them outside.
static int index_of(FuzzReader &in, int p_size) {
	const uint8_t k = in.u8();
	switch (k >> 5) {
		case 0:
			return -1 - (k & 3);
		case 1:
			return p_size + (k & 3);
		case 2:
			return (k & 1) ? 0x7FFFFFFF : (int)0x80000000;
		default:
			return p_size > 0 ? k % p_size : k % 4;
	}
}

// Bitwise equality: NaN stored is NaN read back.
static bool same(float p_a, float p_b) {
	// This also tells 0 from -0, so a getter must return the stored bits unchanged.
	return memcmp(&p_a, &p_b, sizeof(float)) == 0;
}

static bool same(const Transform &p_a, const Transform &p_b) {
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			if (!same((float)p_a.basis[r][c], (float)p_b.basis[r][c]))
				return false;
		}
		if (!same((float)p_a.origin[r], (float)p_b.origin[r]))
			return false;
	}
	return true;
}

static RasterizerGLES2 *rasterizer;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	RID_OwnerBase::init_rid();
	rasterizer = new RasterizerGLES2(false, true, true, false);
	return 0;
}

static uint8_t color_byte(float p_c) {
	const float v = p_c * 255.0f;
	// The negated test sends NaN to 0 along with negatives, since any comparison with NaN is
	// false. Clamping has to come before the cast, because converting an out-of-range float to
	// uint8_t is undefined. The cast truncates: 0.5 becomes 127.5, then 127.
	return !(v > 0) ? 0 : (v >= 255 ? 255 : (uint8_t)v);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader in(p_data, p_size);
	RID mm = rasterizer->multimesh_create();
	RID sk = rasterizer->skeleton_create();
	RID pa = rasterizer->particles_create();
	RID pi = rasterizer->particles_instance_create(pa);
	std::vector<Transform> instances;
	std::vector<Color> colors;
	std::vector<Transform> bones;
	float vars[VS::PARTICLE_VAR_MAX];
	// Variable defaults are read from the rasterizer, whereas the counts below are written out and
	// must be kept equal to its defaults, or the first check fails.
	for (int i = 0; i < VS::PARTICLE_VAR_MAX; i++)
		vars[i] = rasterizer->particles_get_variable(pa, (VS::ParticleVariable)i);
	int amount = 8, phases = 0, attractors = 0;
	// Lowering the attractor count does not clear these, so the model expects a strength to
	// survive when the count shrinks and grows again.
	float attractor_force[4] = { 0, 0, 0, 0 };

	int steps = 0;
	while (in.remaining() && steps++ < 300) {
		const uint8_t op = in.u8();
		switch (op % 12) {
			case 0: {
				const uint8_t k = in.u8();
				// Yields 0 to 39, 0 to -7, or one to four past the limit. Byte 203 gives -3, while
				// 200 gives 0, which is still accepted.
				const int count = k < 200 ? k % 40 : (k < 240 ? -(k & 7) : RasterizerGLES2::MAX_MULTIMESH_INSTANCES + 1 + (k & 3));
				rasterizer->multimesh_set_instance_count(mm, count);
				if (count >= 0 && count <= RasterizerGLES2::MAX_MULTIMESH_INSTANCES) {
					instances.resize(count);
					// Resizing must keep the surviving entries and give new ones a default
					// transform and white.
					colors.resize(count, Color(1, 1, 1, 1));
				}
			} break;
			case 1: {
				const int i = index_of(in, (int)instances.size());
				Transform t(Matrix3(number(in), number(in), number(in), number(in), number(in), number(in), number(in), number(in), number(in)), Vector3(number(in), number(in), number(in)));
				rasterizer->multimesh_instance_set_transform(mm, i, t);
				if (i >= 0 && i < (int)instances.size())
					instances[i] = t;
			} break;
			case 2: {
				const int i = index_of(in, (int)instances.size());
				const Color c(number(in), number(in), number(in), number(in));
				rasterizer->multimesh_instance_set_color(mm, i, c);
				// The expected colour makes the trip through one byte per channel: 0.5 reads back
				// as 127/255, about 0.498.
				if (i >= 0 && i < (int)instances.size())
					colors[i] = Color(color_byte(c.r) / 255.0, color_byte(c.g) / 255.0, color_byte(c.b) / 255.0, color_byte(c.a) / 255.0);
			} break;
			case 3:
				rasterizer->multimesh_set_visible_instances(mm, index_of(in, (int)instances.size()));
				if (RasterizerGLES2::_multimesh_draw_count(rasterizer->get_multimesh(mm)) > (int)instances.size())
					fail("draws more instances than it has");
				break;
			case 4: {
				const uint8_t k = in.u8();
				const int count = k < 200 ? k % 40 : (k < 240 ? -(k & 7) : RasterizerGLES2::MAX_SKELETON_BONES + 1 + (k & 3));
				rasterizer->skeleton_resize(sk, count);
				if (count >= 0 && count <= RasterizerGLES2::MAX_SKELETON_BONES)
					bones.resize(count);
			} break;
			case 5: {
				const int i = index_of(in, (int)bones.size());
				Transform t(Matrix3(number(in), number(in), number(in), number(in), number(in), number(in), number(in), number(in), number(in)), Vector3(number(in), number(in), number(in)));
				rasterizer->skeleton_bone_set_transform(sk, i, t);
				if (i >= 0 && i < (int)bones.size())
					bones[i] = t;
			} break;
			case 6: {
				const int v = in.u8() % 16; // the enum holds 0..15
				const float x = number(in);
				// The operation byte's top bit is free to choose here: 6 sets a variable and 138,
				// also 6 modulo 12, sets a randomness, which is not modelled.
				if (op & 0x80) {
					rasterizer->particles_set_randomness(pa, (VS::ParticleVariable)v, x);
					rasterizer->particles_get_randomness(pa, (VS::ParticleVariable)v);
				} else {
					// A v at or past PARTICLE_VAR_MAX is passed on but left out of the model, so
					// such a call must leave every variable as it was.
					rasterizer->particles_set_variable(pa, (VS::ParticleVariable)v, x);
					if (v >= 0 && v < VS::PARTICLE_VAR_MAX)
						vars[v] = x;
				}
			} break;
			case 7: {
				// Gives -4 to 35, with 34 and 35 replaced by 1030. Amounts below 1 count as
				// refused and leave the model alone.
				const int a = (int)(in.u8() % 40) - 4;
				rasterizer->particles_set_amount(pa, a >= 34 ? 1030 : a);
				if (a >= 1)
					amount = a >= 34 ? 1030 : a;
			} break;
			case 8: {
				const int p = index_of(in, VS::MAX_PARTICLE_COLOR_PHASES);
				rasterizer->particles_set_color_phase_pos(pa, p, number(in));
				rasterizer->particles_set_color_phase_color(pa, p, Color(number(in), 0, 0, 1));
				rasterizer->particles_get_color_phase_pos(pa, p);
				rasterizer->particles_get_color_phase_color(pa, p);
				const int n = index_of(in, 5);
				rasterizer->particles_set_color_phases(pa, n);
				if (n >= 0 && n <= 4)
					phases = n;
			} break;
			case 9: {
				const int n = index_of(in, 5);
				rasterizer->particles_set_attractors(pa, n);
				if (n >= 0 && n <= 4)
					attractors = n;
				// Chosen against the count just set, so the index can fall exactly one past the
				// last active attractor.
				const int i = index_of(in, attractors);
				const float f = number(in);
				rasterizer->particles_set_attractor_strength(pa, i, f);
				rasterizer->particles_set_attractor_pos(pa, i, Vector3(number(in), 0, 0));
				if (i >= 0 && i < attractors)
					attractor_force[i] = f;
			} break;
			case 10: {
				// What a frame does with the particles: one step, then the
				// draw list from a camera.
				RasterizerGLES2::ParticlesInstance *inst = rasterizer->get_particles_instance(pi);
				// Overwrites the frame mark before each prepare, so one left by an earlier
				// operation of this kind has no effect.
				inst->last_process_frame = ~(uint64_t)0;
				const ParticleSystemDrawInfoSW *di = rasterizer->_prepare_particles(inst, rasterizer->get_particles(pa), Transform(Matrix3(), Vector3(0, 0, 10)));
				// A null list is accepted for every amount; only a list returned for an amount
				// outside 1 to MAX_PARTICLES - 1 fails.
				if (di && (amount < 1 || amount >= ParticleSystemSW::MAX_PARTICLES))
					fail("a draw list for an amount it cannot hold");
			} break;
			case 11: {
				const uint8_t k = in.u8();
				rasterizer->particles_instance_set_transform(pi, Transform(Matrix3(), Vector3(number(in), number(in), k)));
			} break;
		}

		// Sizes are compared before the entries, so the loop indexes only what both sides hold.
		if (rasterizer->multimesh_get_instance_count(mm) != (int)instances.size())
			fail("instance count differs from the model");
		for (size_t i = 0; i < instances.size(); i++) {
			if (!same(rasterizer->multimesh_instance_get_transform(mm, i), instances[i]))
				fail("instance transform differs from the model");
			// Plain comparison is enough for colours, as color_byte leaves no NaN in the model.
			if (rasterizer->multimesh_instance_get_color(mm, i) != colors[i])
				fail("instance colour differs from the model");
		}
		if (rasterizer->skeleton_get_bone_count(sk) != (int)bones.size())
			fail("bone count differs from the model");
		for (size_t i = 0; i < bones.size(); i++) {
			if (!same(rasterizer->skeleton_bone_get_transform(sk, i), bones[i]))
				fail("bone differs from the model");
		}
		for (int i = 0; i < VS::PARTICLE_VAR_MAX; i++) {
			if (!same(rasterizer->particles_get_variable(pa, (VS::ParticleVariable)i), vars[i]))
				fail("particle variable differs from the model");
		}
		if (rasterizer->particles_get_amount(pa) != amount || rasterizer->particles_get_color_phases(pa) != phases || rasterizer->particles_get_attractors(pa) != attractors)
			fail("particle counts differ from the model");
		for (int i = 0; i < attractors; i++) {
			if (!same(rasterizer->particles_get_attractor_strength(pa, i), attractor_force[i]))
				fail("attractor strength differs from the model");
		}
	}
	// The instance goes before the particle system it was created from. Freeing all four keeps
	// records from piling up in the shared rasterizer across inputs.
	rasterizer->free(pi);
	rasterizer->free(pa);
	rasterizer->free(sk);
	rasterizer->free(mm);
	return 0;
}
