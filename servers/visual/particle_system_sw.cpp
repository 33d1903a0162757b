#include "servers/visual/particle_system_sw.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PARTICLE_EIGHT_LANES 1
#endif

#include "core/error_macros.h"
#include "core/sort.h"

ParticleSystemSW::ParticleSystemSW() {
	static const float defaults[VisualServer::PARTICLE_VAR_MAX] = {
		2.0, // lifetime, seconds
		0.2, // spread
		9.8, // gravity
		0.2, // linear velocity
		0, // angular velocity
		0, // linear acceleration
		0, // radial acceleration
		1.0, // tangential acceleration
		0, // damping
		1.0, // initial size
		0.8, // final size
		0, // initial angle
		1.0, // height
		1.0, // height speed scale
	};
	for (int i = 0; i < VisualServer::PARTICLE_VAR_MAX; i++) {
		particle_vars[i] = defaults[i];
		particle_randomness[i] = 0;
	}
	color_phases[0].pos = 0;
	color_phases[0].color = Color(1, 0, 0, 1);
}

// Condition texts are the checks as written in the interface's contract, so
// they are printed as given rather than built from the code.
#define PARTICLE_FAIL(m_text)                                                        \
	do {                                                                             \
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " m_text " ' is true."); \
		return;                                                                      \
	} while (0)

float ParticleSystemProcessSW::random() {
	random_index(1);
	return (float)(rand_seed & 0xfffff) / (float)0xfffff * 2.0f - 1.0f;
}

uint32_t ParticleSystemProcessSW::random_index(uint32_t p_count) {
	if (rand_seed == 0)
		rand_seed = 719435623;
	else
		rand_seed = 16807u * (rand_seed % 127773u) - 2836u * (rand_seed / 127773u); // wraps
	return rand_seed % p_count;
}

// Built twice, as prepare is (see there).
__attribute__((flatten)) _TARGET_CLONES_("avx2") void ParticleSystemProcessSW::process(const ParticleSystemSW *p_system, const Transform &p_transform, float p_time) {
	valid = false;
	if (p_system->amount <= 0) {
		EXPLAIN("Invalid amount of particles: " + itos(p_system->amount));
		PARTICLE_FAIL("p_system->amount<=0");
	}
	if (p_system->attractor_count < 0 || p_system->attractor_count > VisualServer::MAX_PARTICLE_ATTRACTORS) {
		EXPLAIN("Invalid amount of particle attractors.");
		PARTICLE_FAIL("p_system->attractor_count<0 || p_system->attractor_count>VisualServer::MAX_PARTICLE_ATTRACTORS");
	}
	const float *V = p_system->particle_vars;
	const float *R = p_system->particle_randomness;
	float lifetime = V[VisualServer::PARTICLE_LIFETIME];
	// A non-finite lifetime would make every cycle time NaN.
	if ((double)lifetime < 0.00001 || !std::isfinite(lifetime)) {
		EXPLAIN("Particle system lifetime too small.");
		PARTICLE_FAIL("lifetime<0.00001");
	}

	valid = true;
	int count = p_system->amount > ParticleSystemSW::MAX_PARTICLES ? (int)ParticleSystemSW::MAX_PARTICLES : p_system->amount;

	DVector<Vector3>::Read r = p_system->emission_points.read();
	int point_count = p_system->emission_points.size();

	if (particle_data.size() != count) {
		particle_data.clear();
		time = 0;
		if (particle_data.resize(count) != OK) {
			valid = false;
			return;
		}
	}

	// Reaching the end of the cycle exactly counts as wrapping, so that the
	// particle born at 0 is not skipped.
	float next_time = time + p_time;
	if (next_time >= lifetime)
		next_time = std::fmod(next_time, lifetime);
	float old_time = time;

	Vector3 attractor_pos[VisualServer::MAX_PARTICLE_ATTRACTORS];
	for (int i = 0; i < p_system->attractor_count; i++)
		attractor_pos[i] = p_transform.xform(p_system->attractors[i].pos);

	// An acceleration (or angular velocity) whose value and randomness are
	// both zero adds a zero to every particle's (at most turning a -0 into
	// +0): it is not worked out, and with no acceleration at all the
	// velocity is left as it is.
	const auto used = [&](int p_var) { return V[p_var] != 0 || R[p_var] != 0; };
	const bool gravity_used = used(VisualServer::PARTICLE_GRAVITY);
	const bool linear_used = used(VisualServer::PARTICLE_LINEAR_ACCELERATION);
	const bool radial_used = used(VisualServer::PARTICLE_RADIAL_ACCELERATION);
	const bool tangential_used = used(VisualServer::PARTICLE_TANGENTIAL_ACCELERATION);
	const bool spinning = used(VisualServer::PARTICLE_ANGULAR_VELOCITY);
	const bool accelerated = gravity_used || linear_used || radial_used || tangential_used || p_system->attractor_count > 0;
	const Vector3 center = p_system->local_coordinates ? Vector3() : p_transform.origin;

	ParticleData *pdata = &particle_data[0]; // one copy-on-write check, not one per particle
	const float amount = (float)p_system->amount;
	const float damping = V[VisualServer::PARTICLE_DAMPING];

	// The step covers (old_time, next_time]: a birth time that falls on a
	// step boundary belongs to exactly one step. An open interval would skip
	// it in both, and with frame steps that divide the lifetime evenly whole
	// sets of particles would never appear. Birth times i * lifetime /
	// amount never fall as i rises (a correctly rounded product or quotient
	// by a positive number keeps the order), so the particles born after a
	// time are those from the first index whose birth time is past it, and
	// the reborn ones are one run of indices, or the two ends of the list
	// when the cycle wrapped. They are stepped in index order, which keeps
	// the order of the random draws.
	// The first index whose birth time is past p_after (not at or before
	// it, which a NaN step is for no birth time).
	const auto first_born_after = [&](float p_after, bool p_not_at_or_before) {
		int lo = 0, hi = count;
		while (lo < hi) {
			const int mid = lo + (hi - lo) / 2;
			const float birth_time = (float)mid * lifetime / amount;
			if (p_not_at_or_before ? !(birth_time <= p_after) : birth_time > p_after)
				hi = mid;
			else
				lo = mid + 1;
		}
		return lo;
	};
	const int after_old = first_born_after(old_time, false), after_next = first_born_after(next_time, true);

	const auto step = [&](int i, bool reborn) {
		ParticleData &p = pdata[i];
		if (reborn && !p_system->emitting) {
			p.pos = Vector3();
			p.vel = Vector3();
			p.rot = 0;
			p.active = false;
		} else if (reborn) {
			// The draw order is part of the contract: a seed gives the same
			// particles only when every value is drawn in this order.
			if (point_count > 0) {
				p.pos = r[random_index(point_count)];
			} else {
				float a = random();
				float b = random();
				float c = random();
				const Vector3 &h = p_system->emission_half_extents;
				p.pos = Vector3(c * h.x, b * h.y, a * h.z);
			}
			if (!p_system->local_coordinates)
				p.pos = p_transform.xform(p.pos);

			float angle1 = random() * V[VisualServer::PARTICLE_SPREAD] * Math_PI;
			float angle2 = random() * 62.83185307179586; // 20 pi
			Vector3 direction(std::cos(angle2) * std::sin(angle1), std::sin(angle2) * std::sin(angle1), std::cos(angle1));
			float speed = V[VisualServer::PARTICLE_LINEAR_VELOCITY] + random() * R[VisualServer::PARTICLE_LINEAR_VELOCITY];
			p.vel = direction * speed;
			if (!p_system->local_coordinates)
				p.vel = p_transform.basis.xform(p.vel);
			p.vel += p_system->emission_base_velocity;

			p.rot = V[VisualServer::PARTICLE_INITIAL_ANGLE] + random() * R[VisualServer::PARTICLE_INITIAL_ANGLE];
			p.active = true;
			for (int k = 0; k < 8; k++)
				p.random[k] = random();
		} else if (p.active) {
			if (accelerated) {
				Vector3 accel;
				if (gravity_used)
					accel = p_system->gravity_normal * (V[VisualServer::PARTICLE_GRAVITY] + p.random[0] * R[VisualServer::PARTICLE_GRAVITY]);

				if (linear_used) {
					float linear = V[VisualServer::PARTICLE_LINEAR_ACCELERATION] + p.random[1] * R[VisualServer::PARTICLE_LINEAR_ACCELERATION];
					accel += p.vel.normalized() * linear;
				}

				if (radial_used || tangential_used) {
					Vector3 offset = p.pos - center;
					if (radial_used) {
						float radial = V[VisualServer::PARTICLE_RADIAL_ACCELERATION] + p.random[2] * R[VisualServer::PARTICLE_RADIAL_ACCELERATION];
						accel += offset.normalized() * radial;
					}
					if (tangential_used) {
						float tangential = V[VisualServer::PARTICLE_TANGENTIAL_ACCELERATION] + p.random[3] * R[VisualServer::PARTICLE_TANGENTIAL_ACCELERATION];
						accel += offset.cross(p_system->gravity_normal).normalized() * tangential;
					}
				}

				for (int j = 0; j < p_system->attractor_count; j++)
					accel += (p.pos - attractor_pos[j]).normalized() * p_system->attractors[j].force;

				p.vel += accel * p_time;
			}

			if (damping != 0) {
				// The randomness scales every particle alike.
				float new_speed = p.vel.length() - damping * (1.0f + R[VisualServer::PARTICLE_DAMPING]) * p_time;
				p.vel = new_speed < 0 ? Vector3() : p.vel.normalized() * new_speed;
			}

			if (spinning)
				p.rot += (V[VisualServer::PARTICLE_ANGULAR_VELOCITY] + p.random[4] * R[VisualServer::PARTICLE_ANGULAR_VELOCITY]) * p_time;
			p.pos += p.vel * p_time;
		}
	};
	// Particles that only drift (no acceleration, damping or spin) take the
	// last line of the step alone.
	const bool drifting = !accelerated && damping == 0 && !spinning;
	const auto carry = [&](int p_from, int p_to) {
		if (drifting) {
			for (int i = p_from; i < p_to; i++) {
				ParticleData &p = pdata[i];
				if (p.active)
					p.pos += p.vel * p_time;
			}
		} else {
			for (int i = p_from; i < p_to; i++)
				step(i, false);
		}
	};
	const auto rebirth = [&](int p_from, int p_to) {
		for (int i = p_from; i < p_to; i++)
			step(i, true);
	};
	if (old_time <= next_time) {
		carry(0, after_old);
		rebirth(after_old, after_next);
		carry(after_next, count);
	} else { // the cycle wrapped
		rebirth(0, after_next);
		carry(after_next, after_old);
		rebirth(after_old, count);
	}

	time = std::fmod(old_time + p_time, lifetime);
}

struct _ParticleSorterSW {
	template <class K>
	bool operator()(const K &p_a, const K &p_b) const {
		return p_a.depth > p_b.depth;
	}
};

// Below this many entries the comparison sort is the cheaper.
static const int PARTICLE_RADIX_MIN = 64;

// With every depth distinct there is only one order farthest first, the one
// the comparison sort gives too. The bucket of a depth never decreases as
// the depth decreases, so sorting by bucket leaves only the depths within a
// bucket out of order, for the insertion pass.
bool ParticleSystemDrawInfoSW::_radix_order(int p_amount, float p_nearest, float p_farthest) {
	const float hi = p_farthest;
	const float range = hi - p_nearest;
	const float scale = 65535.0f / range;
	if (!(range > 0) || !std::isfinite(range) || !std::isfinite(scale))
		return false;

	uint32_t counts[2][256];
	memset(counts, 0, sizeof(counts));
	uint32_t *from = radix_keys[0], *to = radix_keys[1];
	for (int i = 0; i < p_amount; i++) {
		const float t = (hi - sort_depths[i]) * scale;
		const uint32_t bucket = t >= 65535.0f ? 65535u : (uint32_t)t;
		from[i] = bucket << 16 | (uint32_t)i;
		counts[0][bucket & 255]++;
		counts[1][bucket >> 8]++;
	}
	// A pass every key shares the byte of is skipped; the last pass run
	// writes the entries and their depths in bucket order at once.
	bool runs[2];
	for (int d = 0; d < 2; d++)
		runs[d] = counts[d][(from[0] >> (16 + 8 * d)) & 255] != (uint32_t)p_amount;
	ParticleDrawInfo **order = draw_info_order;
	float *depth = bucket_depths;
	bool placed = false;
	for (int d = 0; d < 2 && !placed; d++) {
		if (!runs[d])
			continue;
		const int shift = 16 + 8 * d;
		uint32_t *c = counts[d];
		uint32_t sum = 0;
		for (int b = 0; b < 256; b++) {
			const uint32_t n = c[b];
			c[b] = sum;
			sum += n;
		}
		if (d == 1 || !runs[1]) {
			for (int i = 0; i < p_amount; i++) {
				const uint32_t v = from[i];
				const uint32_t at = c[(v >> shift) & 255]++;
				const uint32_t id = v & 0xffff;
				order[at] = &draw_info[id];
				depth[at] = sort_depths[id];
			}
			placed = true;
			break;
		}
		for (int i = 0; i < p_amount; i++) {
			const uint32_t v = from[i];
			to[c[(v >> shift) & 255]++] = v;
		}
		uint32_t *swap = from;
		from = to;
		to = swap;
	}
	if (!placed) {
		for (int i = 0; i < p_amount; i++) {
			const uint32_t id = from[i] & 0xffff;
			order[i] = &draw_info[id];
			depth[i] = sort_depths[id];
		}
	}

	// Farthest first within the buckets; past 4 moves an entry the buckets
	// sorted too little, and the comparison sort takes over. An entry as it
	// is placed has a strictly nearer one after it and one no nearer before
	// it: two equal depths meet there, and send the table to the comparison
	// sort.
	int moves = 0;
	for (int i = 1; i < p_amount; i++) {
		const float d = depth[i];
		if (!(d > depth[i - 1])) {
			if (d == depth[i - 1])
				return false;
			continue;
		}
		ParticleDrawInfo *entry = order[i];
		int k = i;
		do {
			depth[k] = depth[k - 1];
			order[k] = order[k - 1];
			k--;
		} while (k > 0 && depth[k - 1] < d);
		if (k > 0 && depth[k - 1] == d)
			return false;
		depth[k] = d;
		order[k] = entry;
		moves += i - k;
		if (moves > 4 * p_amount)
			return false;
	}
	return true;
}

// Four particles' values side by side, one per lane.
typedef float particle_lanes __attribute__((vector_size(16)));
typedef int32_t particle_lane_mask __attribute__((vector_size(16)));

static inline particle_lanes lanes_load(const float *p_values) {
	particle_lanes v;
	memcpy(&v, p_values, sizeof(v));
	return v;
}

static inline particle_lanes lanes_splat(float p_value) {
	return particle_lanes{ p_value, p_value, p_value, p_value };
}

// The square root of each lane, correctly rounded as the scalar one.
static inline particle_lanes lanes_sqrt(particle_lanes p_v) {
#if defined(__SSE__)
	return (particle_lanes)_mm_sqrt_ps((__m128)p_v);
#else
	return particle_lanes{ std::sqrt(p_v[0]), std::sqrt(p_v[1]), std::sqrt(p_v[2]), std::sqrt(p_v[3]) };
#endif
}

// Vector3::normalize a lane at a time: the same products and sums in the
// same order, and a zero vector stays zero. (No estimate of the reciprocal
// square root: processors of different makers give different estimates,
// and the corners would then differ from one machine to the next.)
static inline void lanes_normalize(particle_lanes &r_x, particle_lanes &r_y, particle_lanes &r_z) {
	const particle_lanes l2 = r_x * r_x + r_y * r_y + r_z * r_z;
	const particle_lanes l = lanes_sqrt(l2);
	const particle_lanes il = lanes_splat(1.0f) / l;
	const particle_lane_mask nonzero = l != lanes_splat(0.0f);
	r_x = (particle_lanes)((particle_lane_mask)(r_x * il) & nonzero);
	r_y = (particle_lanes)((particle_lane_mask)(r_y * il) & nonzero);
	r_z = (particle_lanes)((particle_lane_mask)(r_z * il) & nonzero);
}

// Widens each lane's depth range [r_nearest, r_farthest] by p_depths and
// notes a NaN among them.
static inline void lanes_fold_range(particle_lanes p_depths, particle_lanes &r_nearest, particle_lanes &r_farthest, particle_lane_mask &r_not_a_number) {
	const particle_lane_mask nearer = p_depths < r_nearest;
	const particle_lane_mask farther = p_depths > r_farthest;
	r_nearest = (particle_lanes)((nearer & (particle_lane_mask)p_depths) | (~nearer & (particle_lane_mask)r_nearest));
	r_farthest = (particle_lanes)((farther & (particle_lane_mask)p_depths) | (~farther & (particle_lane_mask)r_farthest));
	r_not_a_number |= p_depths != p_depths;
}

// Four quads' corners and axes seen through a view's inverse (p_view_r a
// lane per row and column, p_view_t per row), each component
// ((r0 a + r1 b) + r2 c) (+ t), the products of a batch draw that turns
// the records' axes itself: a vector's component c is turned by row c, and
// a fourth component (of the normal and right axis) by a row of zeros.
// p_right, p_up and p_normal: the quads' axes scaled, a lane a quad.
// Twelve floats a quad from r_corners on, the axes (with p_axes) at
// r_axes.
static inline void particle_batch_corners(float *r_corners, ParticleSystemDrawInfoSW::BatchAxes *r_axes, int p_lanes, const particle_lanes (&p_view_r)[3][3], const particle_lanes (&p_view_t)[3], bool p_axes, const particle_lanes (&p_right)[3], const particle_lanes (&p_up)[3], const particle_lanes (&p_normal)[3], particle_lanes p_x, particle_lanes p_y, particle_lanes p_z) {
	const auto turn = [&](int p_row, const particle_lanes(&p_v)[3]) {
		return p_view_r[p_row][0] * p_v[0] + p_view_r[p_row][1] * p_v[1] + p_view_r[p_row][2] * p_v[2];
	};
	particle_lanes x[3], y[3], o[3];
	for (int c = 0; c < 3; c++) {
		x[c] = turn(c, p_right);
		y[c] = turn(c, p_up);
		o[c] = p_view_r[c][0] * p_x + p_view_r[c][1] * p_y + p_view_r[c][2] * p_z + p_view_t[c];
	}
	particle_lanes t[12];
	for (int c = 0; c < 3; c++) {
		const particle_lanes top = o[c] + y[c], bottom = o[c] - y[c];
		t[c] = top - x[c];
		t[3 + c] = top + x[c];
		t[6 + c] = bottom + x[c];
		t[9 + c] = bottom - x[c];
	}
	particle_lanes a[8];
	const int groups = p_axes ? 5 : 3;
	if (p_axes) {
		const particle_lanes zero = lanes_splat(0.0f);
		for (int c = 0; c < 3; c++) {
			a[c] = turn(c, p_normal);
			a[4 + c] = x[c];
		}
		a[3] = zero * p_normal[0] + zero * p_normal[1] + zero * p_normal[2];
		a[7] = zero * p_right[0] + zero * p_right[1] + zero * p_right[2];
	}
	static_assert(sizeof(ParticleSystemDrawInfoSW::BatchAxes) == 8 * sizeof(float), "eight floats a quad");
	for (int q = 0; q < groups; q++) {
		particle_lanes *g = q < 3 ? &t[q * 4] : &a[(q - 3) * 4];
		const auto to = [&](int p_quad) {
			return q < 3 ? r_corners + p_quad * 12 + q * 4 : reinterpret_cast<float *>(&r_axes[p_quad]) + (q - 3) * 4;
		};
#if defined(__SSE__)
		__m128 l0 = (__m128)g[0], l1 = (__m128)g[1], l2 = (__m128)g[2], l3 = (__m128)g[3];
		_MM_TRANSPOSE4_PS(l0, l1, l2, l3);
		const __m128 rows[4] = { l0, l1, l2, l3 };
		for (int k = 0; k < p_lanes; k++)
			memcpy(to(k), &rows[k], 16);
#else
		for (int k = 0; k < p_lanes; k++) {
			for (int e = 0; e < 4; e++)
				to(k)[e] = g[e][k];
		}
#endif
	}
}

// The colour at p_life of the first p_used phases.
static inline Color particle_phase_color(const ParticleSystemSW::ColorPhase *p_phases, int p_used, float p_life) {
	if (p_used == 0 || p_life < p_phases[0].pos)
		return Color(1, 1, 1, 1);
	int ph = 0;
	while (ph + 1 < p_used && p_phases[ph + 1].pos <= p_life)
		ph++;
	if (ph == p_used - 1)
		return p_phases[ph].color;
	float span = p_phases[ph + 1].pos - p_phases[ph].pos;
	if (span <= 0)
		return p_phases[ph + 1].color;
	float t = (p_life - p_phases[ph].pos) / span;
	const Color &a = p_phases[ph].color;
	const Color &b = p_phases[ph + 1].color;
	return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

#if defined(PARTICLE_EIGHT_LANES)
typedef float particle_lanes8 __attribute__((vector_size(32)));
typedef int32_t particle_lane_mask8 __attribute__((vector_size(32)));

__attribute__((target("avx2"), always_inline)) static inline particle_lanes8 lanes8_splat(float p_value) {
	return (particle_lanes8)_mm256_set1_ps(p_value);
}

// Vector3::normalize eight lanes at a time, as lanes_normalize does four.
__attribute__((target("avx2"), always_inline)) static inline void lanes8_normalize(particle_lanes8 &r_x, particle_lanes8 &r_y, particle_lanes8 &r_z) {
	const particle_lanes8 l2 = r_x * r_x + r_y * r_y + r_z * r_z;
	const particle_lanes8 l = (particle_lanes8)_mm256_sqrt_ps((__m256)l2);
	const particle_lanes8 il = lanes8_splat(1.0f) / l;
	const particle_lane_mask8 nonzero = l != (particle_lanes8)_mm256_setzero_ps();
	r_x = (particle_lanes8)((particle_lane_mask8)(r_x * il) & nonzero);
	r_y = (particle_lanes8)((particle_lane_mask8)(r_y * il) & nonzero);
	r_z = (particle_lanes8)((particle_lane_mask8)(r_z * il) & nonzero);
}

// Four lane vectors of eight transposed in each half: record k of the
// first four takes lane k of every vector's first half, record k + 4 of
// the second half; rows of four floats written at p_first, the first
// record's, and every p_stride bytes.
__attribute__((target("avx2"), always_inline)) static inline void lanes8_store_rows(void *p_first, size_t p_stride, const particle_lanes8 *p_rows) {
	const __m256 a = (__m256)p_rows[0], b = (__m256)p_rows[1], c = (__m256)p_rows[2], d = (__m256)p_rows[3];
	const __m256 ab_lo = _mm256_unpacklo_ps(a, b), cd_lo = _mm256_unpacklo_ps(c, d);
	const __m256 ab_hi = _mm256_unpackhi_ps(a, b), cd_hi = _mm256_unpackhi_ps(c, d);
	const __m256 rows[4] = {
		_mm256_shuffle_ps(ab_lo, cd_lo, 0x44), _mm256_shuffle_ps(ab_lo, cd_lo, 0xee),
		_mm256_shuffle_ps(ab_hi, cd_hi, 0x44), _mm256_shuffle_ps(ab_hi, cd_hi, 0xee)
	};
	unsigned char *first = static_cast<unsigned char *>(p_first);
	for (int k = 0; k < 4; k++) {
		_mm_storeu_ps(reinterpret_cast<float *>(first + k * p_stride), _mm256_castps256_ps128(rows[k]));
		_mm_storeu_ps(reinterpret_cast<float *>(first + (k + 4) * p_stride), _mm256_extractf128_ps(rows[k], 1));
	}
}

// Four fields of four floats from p_offset bytes into each of eight records
// from p_records on, a lane a record: r_fields[f] holds field f.
__attribute__((target("avx2"), always_inline)) static inline void lanes8_load_fields(const ParticleSystemProcessSW::ParticleData *p_records, size_t p_offset, particle_lanes8 (&r_fields)[4]) {
	static_assert(sizeof(ParticleSystemProcessSW::ParticleData) == 64 && offsetof(ParticleSystemProcessSW::ParticleData, vel) == 12 && offsetof(ParticleSystemProcessSW::ParticleData, rot) == 24 && offsetof(ParticleSystemProcessSW::ParticleData, active) == 28 && offsetof(ParticleSystemProcessSW::ParticleData, random) == 32, "the fields as the lane loads take them");
	const unsigned char *from = reinterpret_cast<const unsigned char *>(p_records) + p_offset;
	__m256 rows[4];
	for (int k = 0; k < 4; k++) {
		const __m128 low = _mm_loadu_ps(reinterpret_cast<const float *>(from + k * 64));
		const __m128 high = _mm_loadu_ps(reinterpret_cast<const float *>(from + (k + 4) * 64));
		rows[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
	}
	const __m256 ab_lo = _mm256_unpacklo_ps(rows[0], rows[1]), ab_hi = _mm256_unpackhi_ps(rows[0], rows[1]);
	const __m256 cd_lo = _mm256_unpacklo_ps(rows[2], rows[3]), cd_hi = _mm256_unpackhi_ps(rows[2], rows[3]);
	r_fields[0] = (particle_lanes8)_mm256_shuffle_ps(ab_lo, cd_lo, 0x44);
	r_fields[1] = (particle_lanes8)_mm256_shuffle_ps(ab_lo, cd_lo, 0xee);
	r_fields[2] = (particle_lanes8)_mm256_shuffle_ps(ab_hi, cd_hi, 0x44);
	r_fields[3] = (particle_lanes8)_mm256_shuffle_ps(ab_hi, cd_hi, 0xee);
}

// p_if where p_mask is set, p_else elsewhere.
__attribute__((target("avx2"), always_inline)) static inline particle_lanes8 lanes8_pick(particle_lane_mask8 p_mask, particle_lanes8 p_if, particle_lanes8 p_else) {
	return (particle_lanes8)((p_mask & (particle_lane_mask8)p_if) | (~p_mask & (particle_lane_mask8)p_else));
}

// Eight lanes, each 0 to 255, as eight bytes at r_to.
__attribute__((target("avx2"), always_inline)) static inline void lanes8_store_bytes(uint8_t *r_to, particle_lane_mask8 p_bytes) {
	const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128((__m256i)p_bytes), _mm256_extracti128_si256((__m256i)p_bytes, 1));
	_mm_storel_epi64(reinterpret_cast<__m128i *>(r_to), _mm_packus_epi16(words, words));
}

// Eight flags (each 0 or 1) as eight bytes at r_to.
__attribute__((target("avx2"), always_inline)) static inline void lanes8_store_flags(bool *r_to, particle_lane_mask8 p_flags) {
	const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128((__m256i)p_flags), _mm256_extracti128_si256((__m256i)p_flags, 1));
	_mm_storel_epi64(reinterpret_cast<__m128i *>(r_to), _mm_packus_epi16(words, words));
}

// particle_phase_color for eight lives at once, the same comparisons and
// operations lane by lane, written as eight colours at r_colors.
__attribute__((target("avx2"), always_inline)) static inline void lanes8_phase_colors(Color *r_colors, const ParticleSystemSW::ColorPhase *p_phases, int p_used, particle_lanes8 p_life) {
	const particle_lanes8 one = lanes8_splat(1.0f);
	particle_lanes8 rgba[4] = { one, one, one, one };
	if (p_used > 0) {
		// The phase each lane stops at: past every following phase at or
		// before its life, as the scalar walk goes.
		particle_lane_mask8 on = ~particle_lane_mask8{};
		particle_lane_mask8 last = p_used == 1 ? on : particle_lane_mask8{};
		particle_lanes8 from_pos = lanes8_splat(p_phases[0].pos), to_pos = from_pos;
		particle_lanes8 from[4], to[4];
		for (int c = 0; c < 4; c++)
			from[c] = to[c] = lanes8_splat(p_phases[0].color[c]);
		if (p_used > 1) {
			to_pos = lanes8_splat(p_phases[1].pos);
			for (int c = 0; c < 4; c++)
				to[c] = lanes8_splat(p_phases[1].color[c]);
		}
		for (int ph = 1; ph < p_used; ph++) {
			on &= lanes8_splat(p_phases[ph].pos) <= p_life;
			from_pos = lanes8_pick(on, lanes8_splat(p_phases[ph].pos), from_pos);
			for (int c = 0; c < 4; c++)
				from[c] = lanes8_pick(on, lanes8_splat(p_phases[ph].color[c]), from[c]);
			if (ph + 1 < p_used) {
				to_pos = lanes8_pick(on, lanes8_splat(p_phases[ph + 1].pos), to_pos);
				for (int c = 0; c < 4; c++)
					to[c] = lanes8_pick(on, lanes8_splat(p_phases[ph + 1].color[c]), to[c]);
			} else {
				last |= on;
			}
		}
		const particle_lanes8 span = to_pos - from_pos;
		const particle_lanes8 t = (p_life - from_pos) / span;
		const particle_lane_mask8 before = p_life < lanes8_splat(p_phases[0].pos), empty = span <= lanes8_splat(0.0f);
		for (int c = 0; c < 4; c++) {
			const particle_lanes8 mixed = lanes8_pick(empty, to[c], from[c] + (to[c] - from[c]) * t);
			rgba[c] = lanes8_pick(before, one, lanes8_pick(last, from[c], mixed));
		}
	}
	static_assert(sizeof(Color) == 4 * sizeof(float), "four floats a colour");
	lanes8_store_rows(r_colors, sizeof(Color), rgba);
}

// particle_batch_corners for eight quads: the same products and sums in
// the same order. p_t: the twelve lanes of the records' transforms, as the
// lane loop builds them (the basis row by row, then the origin).
__attribute__((target("avx2"), always_inline)) static inline particle_lanes8 lanes8_min(particle_lanes8 p_a, particle_lanes8 p_b) {
	return (particle_lanes8)_mm256_min_ps((__m256)p_a, (__m256)p_b);
}

__attribute__((target("avx2"), always_inline)) static inline particle_lanes8 lanes8_max(particle_lanes8 p_a, particle_lanes8 p_b) {
	return (particle_lanes8)_mm256_max_ps((__m256)p_a, (__m256)p_b);
}

__attribute__((target("avx2"), always_inline)) static inline particle_lanes8 lanes8_floor(particle_lanes8 p_a) {
	return (particle_lanes8)_mm256_floor_ps((__m256)p_a);
}

// batch_keep for eight quads whose corners k are (in camera space, c the
// component) top[c] - x[c], top[c] + x[c], bottom[c] + x[c] and
// bottom[c] - x[c] for k = 0..3. Only quads wholly in front of the eye and
// within the viewport across and up are looked at: their triangles are
// then drawn where they are projected (clipping at the near and far planes
// only takes parts away). Of those, only quads that reach at most two
// pixel centres across each way.
//
// The triangles share the diagonal from corner 0 to corner 2, the first on
// corner 1's side of it, the second on corner 3's. A triangle covers a point
// only on its own side (or on the line), so one is left out when every
// centre within reach of the quad lies surely on the other side.
// "Surely": moving the diagonal's ends by at most d changes its edge
// function e(p) = ex (py - y0) - ey (px - x0) by at most
// d (2 |px - x0| + 2 |py - y0| + |ex| + |ey|) + 4 d^2, and a centre within
// reach of the quad's box is at most its width plus d from x0 (its height
// plus d from y0). Corners 1 and 3 must be surely on their sides too, by
// twice as much (they move as well), so that neither triangle can turn
// over. A quad whose box reaches no centre keeps neither.
//
// When the screen asks, for the quads within the viewport reaching at most
// COVER_SPAN centres each way, also the centres they may cover and those
// they surely cover (every edge's function surely on the inside there, by
// the same bound), and the range of their depths (clip z / w at the
// corners: GL's depths across a triangle are those of its corners mixed).
__attribute__((target("avx2"), always_inline)) static inline void particle_batch_keep8(ParticleSystemDrawInfoSW *r_table, int p_first, const ParticleSystemDrawInfoSW::BatchScreen &p_screen, const particle_lanes8 (&p_x)[3], const particle_lanes8 (&p_top)[3], const particle_lanes8 (&p_bottom)[3]) {
	const auto splat = lanes8_splat;
	const float *m = p_screen.projection;
	// Clip-space x, y and w of the four corners.
	particle_lanes8 clip[3][4];
	const int rows[3] = { 0, 1, 3 };
	for (int r = 0; r < 3; r++) {
		const int row = rows[r];
		const particle_lanes8 mx = splat(m[row]), my = splat(m[4 + row]), mz = splat(m[8 + row]), mt = splat(m[12 + row]);
		const particle_lanes8 top = mx * p_top[0] + my * p_top[1] + mz * p_top[2] + mt;
		const particle_lanes8 bottom = mx * p_bottom[0] + my * p_bottom[1] + mz * p_bottom[2] + mt;
		const particle_lanes8 across = mx * p_x[0] + my * p_x[1] + mz * p_x[2];
		clip[r][0] = top - across;
		clip[r][1] = top + across;
		clip[r][2] = bottom + across;
		clip[r][3] = bottom - across;
	}
	const particle_lanes8 zero = (particle_lanes8)_mm256_setzero_ps();
	particle_lane_mask8 inside = ~(particle_lane_mask8)zero;
	particle_lanes8 wx[4], wy[4], depth_lo = zero, depth_hi = zero;
	{
		const particle_lanes8 mx = splat(m[2]), my = splat(m[6]), mz = splat(m[10]), mt = splat(m[14]);
		const particle_lanes8 top = mx * p_top[0] + my * p_top[1] + mz * p_top[2] + mt;
		const particle_lanes8 bottom = mx * p_bottom[0] + my * p_bottom[1] + mz * p_bottom[2] + mt;
		const particle_lanes8 across = mx * p_x[0] + my * p_x[1] + mz * p_x[2];
		const particle_lanes8 clip_z[4] = { top - across, top + across, bottom + across, bottom - across };
		for (int k = 0; k < 4; k++) {
			const particle_lanes8 cx = clip[0][k], cy = clip[1][k], cw = clip[2][k];
			inside &= (cw > zero) & (cx <= cw) & (-cx <= cw) & (cy <= cw) & (-cy <= cw);
			const particle_lanes8 rw = splat(1.0f) / cw;
			wx[k] = cx * rw * splat(p_screen.half_width) + splat(p_screen.x0 + p_screen.half_width);
			wy[k] = cy * rw * splat(p_screen.half_height) + splat(p_screen.y0 + p_screen.half_height);
			const particle_lanes8 z = clip_z[k] * rw;
			depth_lo = k == 0 ? z : lanes8_min(depth_lo, z);
			depth_hi = k == 0 ? z : lanes8_max(depth_hi, z);
		}
	}
	const particle_lanes8 lo_x = lanes8_min(lanes8_min(wx[0], wx[1]), lanes8_min(wx[2], wx[3])), hi_x = lanes8_max(lanes8_max(wx[0], wx[1]), lanes8_max(wx[2], wx[3]));
	const particle_lanes8 lo_y = lanes8_min(lanes8_min(wy[0], wy[1]), lanes8_min(wy[2], wy[3])), hi_y = lanes8_max(lanes8_max(wy[0], wy[1]), lanes8_max(wy[2], wy[3]));
	// The centres i + 0.5, j + 0.5 within reach: i from ceil(lo - d - 0.5)
	// to floor(hi + d - 0.5), and j likewise.
	const float d = p_screen.reach;
	const particle_lanes8 first_i = -lanes8_floor(splat(0.5f + d) - lo_x), last_i = lanes8_floor(hi_x + splat(d - 0.5f));
	const particle_lanes8 first_j = -lanes8_floor(splat(0.5f + d) - lo_y), last_j = lanes8_floor(hi_y + splat(d - 0.5f));
	const particle_lane_mask8 none = (last_i < first_i) | (last_j < first_j);
	const particle_lane_mask8 two_i = last_i > first_i, two_j = last_j > first_j;
	const particle_lane_mask8 small = (last_i - first_i <= splat(1.0f)) & (last_j - first_j <= splat(1.0f));
	const particle_lanes8 ex = wx[2] - wx[0], ey = wy[2] - wy[0];
	const particle_lanes8 abs_ex = (particle_lanes8)((particle_lane_mask8)ex & 0x7fffffff), abs_ey = (particle_lanes8)((particle_lane_mask8)ey & 0x7fffffff);
	const particle_lanes8 bound = splat(d) * (splat(2.0f) * (hi_x - lo_x + hi_y - lo_y + splat(2 * d)) + abs_ex + abs_ey) + splat(4 * d * d);
	const particle_lanes8 side1 = ex * (wy[1] - wy[0]) - ey * (wx[1] - wx[0]);
	const particle_lanes8 side3 = ex * (wy[3] - wy[0]) - ey * (wx[3] - wx[0]);
	const particle_lanes8 twice = bound + bound;
	const particle_lane_mask8 one_up = (side1 > twice) & (side3 < -twice), one_down = (side1 < -twice) & (side3 > twice);
	// e at the (up to) four centres, toward corner 1's side.
	const particle_lanes8 flip = lanes8_pick(one_up, splat(1.0f), splat(-1.0f));
	const particle_lanes8 e00 = flip * (ex * (first_j + splat(0.5f) - wy[0]) - ey * (first_i + splat(0.5f) - wx[0]));
	const particle_lanes8 step_i = -flip * ey, step_j = flip * ex;
	const particle_lanes8 e10 = lanes8_pick(two_i, e00 + step_i, e00);
	const particle_lanes8 e01 = lanes8_pick(two_j, e00 + step_j, e00);
	const particle_lanes8 e11 = lanes8_pick(two_i & two_j, e00 + step_i + step_j, e00);
	const particle_lanes8 lo = lanes8_min(lanes8_min(e00, e10), lanes8_min(e01, e11)), hi = lanes8_max(lanes8_max(e00, e10), lanes8_max(e01, e11));
	// A centre not surely on corner 3's side keeps the first triangle; one
	// not surely on corner 1's side, the second.
	const particle_lane_mask8 looked = inside & small & ~none & (one_up | one_down);
	const particle_lane_mask8 keep_first = ~(inside & none) & (~looked | ~(hi < -bound));
	const particle_lane_mask8 keep_second = ~(inside & none) & (~looked | ~(lo > bound));
	if (!p_screen.cover) {
		lanes8_store_bytes(r_table->batch_keep + p_first, (keep_first & 1) | (keep_second & 2));
		return;
	}
	// The centres (first_i + dx, first_j + dy), dx up to span_i and dy up
	// to span_j, are those the quad may cover. Of them, it surely covers
	// those every edge has surely inside, the corners going round them the
	// way the draw keeps, where neither triangle can turn over: a centre
	// inside the four edges is then inside one of the triangles or on the
	// edge they share, which GL gives to one of them.
	const particle_lanes8 span_i = last_i - first_i, span_j = last_j - first_j;
	const particle_lanes8 widest = splat(float(ParticleSystemDrawInfoSW::COVER_SPAN - 1));
	const particle_lane_mask8 analysed = inside & ~none & (span_i <= widest) & (span_j <= widest);
	// The columns and rows any quad looked at reaches.
	int columns = 0, rows_reached = 0;
	{
		const particle_lanes8 no_span = splat(-1.0f);
		float spans[2][8];
		const particle_lanes8 si = lanes8_pick(analysed, span_i, no_span), sj = lanes8_pick(analysed, span_j, no_span);
		memcpy(spans[0], &si, sizeof(spans[0]));
		memcpy(spans[1], &sj, sizeof(spans[1]));
		for (int k = 0; k < 8; k++) {
			columns = MAX(columns, int(spans[0][k]) + 1);
			rows_reached = MAX(rows_reached, int(spans[1][k]) + 1);
		}
	}
	const particle_lanes8 reach = splat(2.0f) * (hi_x - lo_x + hi_y - lo_y + splat(2 * d));
	particle_lanes8 edge_x[4], edge_y[4], edge_bound[4];
	for (int k = 0; k < 4; k++) {
		const int k1 = (k + 1) & 3;
		edge_x[k] = wx[k1] - wx[k];
		edge_y[k] = wy[k1] - wy[k];
		const particle_lanes8 abs_x = (particle_lanes8)((particle_lane_mask8)edge_x[k] & 0x7fffffff), abs_y = (particle_lanes8)((particle_lane_mask8)edge_y[k] & 0x7fffffff);
		edge_bound[k] = splat(d) * (reach + abs_x + abs_y) + splat(4 * d * d);
	}
	// Centres with every edge's function positive have the corners going
	// round them counter-clockwise, negative clockwise.
	const bool counter_clockwise_kept = p_screen.facing >= 0, clockwise_kept = p_screen.facing <= 0;
	// Rows 0 to 3 in the low word, 4 to 7 in the high one.
	particle_lane_mask8 sure[2] = {};
	for (int dy = 0; dy < rows_reached; dy++) {
		const particle_lanes8 py = first_j + splat(0.5f + dy);
		particle_lanes8 row[4];
		for (int k = 0; k < 4; k++)
			row[k] = edge_x[k] * (py - wy[k]);
		const particle_lane_mask8 row_in = analysed & (splat(float(dy)) <= span_j);
		for (int dx = 0; dx < columns; dx++) {
			const particle_lanes8 px = first_i + splat(0.5f + dx);
			particle_lane_mask8 in = row_in & (splat(float(dx)) <= span_i), out = in;
			for (int k = 0; k < 4; k++) {
				const particle_lanes8 e = row[k] - edge_y[k] * (px - wx[k]);
				in &= e > edge_bound[k];
				out &= e < -edge_bound[k];
			}
			const particle_lane_mask8 covered = (counter_clockwise_kept ? in : particle_lane_mask8{}) | (clockwise_kept ? out : particle_lane_mask8{});
			sure[dy >> 2] |= covered & (int32_t)(uint32_t(1) << (dx + ParticleSystemDrawInfoSW::COVER_SPAN * (dy & 3)));
		}
	}
	// A quad reaching past the near or far plane (by less than GL's own
	// depths may stray from these) may be clipped there: it surely covers
	// nothing.
	const particle_lanes8 clip_margin = splat(1.0f / (1 << 17));
	const particle_lane_mask8 unclipped = (depth_lo > splat(-1.0f) + clip_margin) & (depth_hi < splat(1.0f) - clip_margin);
	const particle_lane_mask8 sure_at_all = unclipped & (one_up | one_down);
	uint32_t sure_words[2][8];
	for (int h = 0; h < 2; h++) {
		const particle_lane_mask8 words = sure[h] & sure_at_all;
		memcpy(sure_words[h], &words, sizeof(sure_words[h]));
	}
	for (int k = 0; k < 8; k++)
		r_table->batch_sure[p_first + k] = sure_words[0][k] | uint64_t(sure_words[1][k]) << 32;
	const particle_lane_mask8 span_bits = ((particle_lane_mask8)_mm256_cvttps_epi32((__m256)span_i) | (particle_lane_mask8)_mm256_slli_epi32(_mm256_cvttps_epi32((__m256)span_j), 4)) & analysed;
	const particle_lane_mask8 bits = (keep_first & 1) | (keep_second & 2) | (analysed & 4);
	lanes8_store_bytes(r_table->batch_keep + p_first, bits);
	lanes8_store_bytes(r_table->batch_span + p_first, span_bits);
	_mm256_storeu_si256(reinterpret_cast<__m256i *>(r_table->batch_cell_x + p_first), _mm256_cvttps_epi32((__m256)first_i));
	_mm256_storeu_si256(reinterpret_cast<__m256i *>(r_table->batch_cell_y + p_first), _mm256_cvttps_epi32((__m256)first_j));
	_mm256_storeu_ps(r_table->batch_depth_lo + p_first, (__m256)depth_lo);
	_mm256_storeu_ps(r_table->batch_depth_hi + p_first, (__m256)depth_hi);
}

__attribute__((target("avx2"), always_inline)) static inline void particle_batch_corners8(float *r_corners, ParticleSystemDrawInfoSW::BatchAxes *r_axes, const Transform &p_view, bool p_normal_and_right, const particle_lanes8 *p_t, const ParticleSystemDrawInfoSW::BatchScreen *p_screen, ParticleSystemDrawInfoSW *r_table, int p_first) {
	// The view's values are broadcast where they are used: kept in
	// registers across the loop they only crowd out the quads' values.
#define view_r(m_row, m_column) ((particle_lanes8)_mm256_broadcast_ss(&p_view.basis.rows[m_row][m_column]))
	particle_lanes8 x[3], top[3], bottom[3];
	for (int c = 0; c < 3; c++) {
		x[c] = view_r(c, 0) * p_t[0] + view_r(c, 1) * p_t[3] + view_r(c, 2) * p_t[6];
		const particle_lanes8 y = view_r(c, 0) * p_t[1] + view_r(c, 1) * p_t[4] + view_r(c, 2) * p_t[7];
		const particle_lanes8 o = view_r(c, 0) * p_t[9] + view_r(c, 1) * p_t[10] + view_r(c, 2) * p_t[11] + (particle_lanes8)_mm256_broadcast_ss(&p_view.origin[c]);
		top[c] = o + y;
		bottom[c] = o - y;
	}
	// Each group of four values stored as soon as it is made: value j is
	// component j % 3 of corner j / 3.
	for (int q = 0; q < 3; q++) {
		particle_lanes8 t[4];
		for (int e = 0; e < 4; e++) {
			const int j = q * 4 + e, corner = j / 3, c = j % 3;
			const particle_lanes8 edge = corner < 2 ? top[c] : bottom[c];
			t[e] = corner == 0 || corner == 3 ? edge - x[c] : edge + x[c];
		}
		lanes8_store_rows(r_corners + q * 4, 12 * sizeof(float), t);
	}
	if (p_screen)
		particle_batch_keep8(r_table, p_first, *p_screen, x, top, bottom);
	if (p_normal_and_right) {
		const particle_lanes8 zero = (particle_lanes8)_mm256_setzero_ps();
		particle_lanes8 a[8];
		for (int c = 0; c < 3; c++) {
			a[c] = view_r(c, 0) * p_t[2] + view_r(c, 1) * p_t[5] + view_r(c, 2) * p_t[8];
			a[4 + c] = x[c];
		}
		a[3] = zero * p_t[2] + zero * p_t[5] + zero * p_t[8];
		a[7] = zero * p_t[0] + zero * p_t[3] + zero * p_t[6];
		lanes8_store_rows(r_axes->normal, sizeof(*r_axes), &a[0]);
		lanes8_store_rows(r_axes->right, sizeof(*r_axes), &a[4]);
	}
#undef view_r
}

// prepare's lane loop for particles in world space not stretched along
// their velocity, eight at a time on processors with AVX2: each lane does
// the operations of the four-lane loop in the same order (no fused
// multiply-add), so every value is the same to the bit. Fills the records
// and depths of the first p_amount / 8 * 8 particles and folds their depths
// into the four-lane range as that loop would, half by half; returns the
// particles done.
// With p_batch_view_inverse, the batch's tables in place of the records
// (see prepare).
// Never inlined: prepare is flattened, and clang would otherwise inline
// this into prepare's copy built without AVX2, whose code cannot hold the
// AVX2 instructions this uses (its back end stops with an error).
__attribute__((target("avx2"), noinline)) static int particle_prepare_eight_lanes(ParticleSystemDrawInfoSW *r_table, float *r_depths, const ParticleSystemProcessSW::ParticleData *p_data, int p_amount, const Vector3 &p_eye, const Vector3 &p_camera_y, const Vector3 &p_camera_z, float p_cycle, const float (&p_sizes)[4], const ParticleSystemSW::ColorPhase *p_phases, int p_used_phases, const Transform *p_batch_view_inverse, bool p_batch_axes, bool p_batch_colors, const ParticleSystemDrawInfoSW::BatchScreen *p_screen, particle_lanes &r_nearest, particle_lanes &r_farthest, particle_lane_mask &r_not_a_number, bool &r_all_active) {
	const auto splat = lanes8_splat;
	ParticleSystemDrawInfoSW::ParticleDrawInfo *r_info = r_table->draw_info;

	const particle_lanes8 eye_x = splat(p_eye.x), eye_y = splat(p_eye.y), eye_z = splat(p_eye.z);
	const particle_lanes8 cz_x = splat(p_camera_z.x), cz_y = splat(p_camera_z.y), cz_z = splat(p_camera_z.z);
	const particle_lanes8 lane_index = { 0, 1, 2, 3, 4, 5, 6, 7 };
	const particle_lanes8 cycle = splat(p_cycle), one = splat(1.0f), amount = splat((float)p_amount);
	const particle_lanes8 v_initial = splat(p_sizes[0]), r_initial = splat(p_sizes[1]), v_final = splat(p_sizes[2]), r_final = splat(p_sizes[3]);
	int first = 0;
	bool all_active = true;
	particle_lanes nearest = r_nearest, farthest = r_farthest;
	particle_lane_mask not_a_number = r_not_a_number;
	for (; first + 8 <= p_amount; first += 8) {
		const ParticleSystemProcessSW::ParticleData *p = p_data + first;
		// The records' fields four at a time: the position (and the
		// velocity's x), then the velocity's y and z, the angle and the
		// flag's word, then the last four random draws.
		particle_lanes8 head[4], middle[4], tail[4];
		lanes8_load_fields(p, offsetof(ParticleSystemProcessSW::ParticleData, pos), head);
		lanes8_load_fields(p, offsetof(ParticleSystemProcessSW::ParticleData, vel) + 4, middle);
		lanes8_load_fields(p, offsetof(ParticleSystemProcessSW::ParticleData, random) + 16, tail);
		const particle_lanes8 px = head[0], py = head[1], pz = head[2];
		const particle_lanes8 depth = -(cz_x * px + cz_y * py + cz_z * pz);
		const particle_lanes8 f = (splat((float)first) + lane_index) / amount;
		const particle_lane_mask8 later = cycle > f;
		const particle_lanes8 before = cycle - f, after = cycle + one - f;
		const particle_lanes8 life = (particle_lanes8)((later & (particle_lane_mask8)before) | (~later & (particle_lane_mask8)after));
		const particle_lanes8 r5 = tail[1], r6 = tail[2];
		const particle_lanes8 initial = v_initial + r5 * r_initial;
		const particle_lanes8 final = v_final + r6 * r_final;
		const particle_lanes8 size = initial + (final - initial) * life;
		const particle_lanes8 stretch = one;
		particle_lanes8 ux = splat(p_camera_y.x), uy = splat(p_camera_y.y), uz = splat(p_camera_y.z);
		memcpy(&r_depths[first], &depth, sizeof(depth));
		// The flags and angles are taken as the positions are; only turned
		// quads (and, without a batch, the entries) are done a lane at a time.
		// The flag is the word's low byte (the rest is padding).
		const particle_lane_mask8 active = (particle_lane_mask8)middle[3] & 0xff;
		const particle_lanes8 rot = middle[2];
		all_active &= _mm256_testz_si256((__m256i)(active == 0), (__m256i)(active == 0)) != 0;
		if (p_batch_view_inverse) {
			lanes8_store_flags(r_table->batch_active + first, active);
			if (p_batch_colors)
				lanes8_phase_colors(r_table->batch_colors + first, p_phases, p_used_phases, life);
		} else {
			// (Lanes are read one at a time only through copies, so that the
			// lane vectors themselves can stay in registers.)
			float depths[8], lives[8];
			memcpy(depths, &depth, sizeof(depths));
			memcpy(lives, &life, sizeof(lives));
			for (int k = 0; k < 8; k++) {
				ParticleSystemDrawInfoSW::ParticleDrawInfo &pdi = r_info[first + k];
				pdi.data = const_cast<ParticleSystemProcessSW::ParticleData *>(p + k);
				pdi.active = p[k].active;
				pdi.depth = depths[k];
				pdi.color = particle_phase_color(p_phases, p_used_phases, lives[k]);
			}
		}
		int turned = _mm256_movemask_ps((__m256)(rot != 0));
		if (turned) {
			float angles[8], up[3][8];
			memcpy(angles, &rot, sizeof(angles));
			memcpy(up[0], &ux, sizeof(up[0]));
			memcpy(up[1], &uy, sizeof(up[1]));
			memcpy(up[2], &uz, sizeof(up[2]));
			while (turned) {
				const int k = __builtin_ctz(turned);
				turned &= turned - 1;
				Vector3 turned_up = p_camera_y;
				turned_up.rotate(p_camera_z, angles[k]);
				for (int c = 0; c < 3; c++)
					up[c][k] = turned_up[c];
			}
			memcpy(&ux, up[0], sizeof(ux));
			memcpy(&uy, up[1], sizeof(uy));
			memcpy(&uz, up[2], sizeof(uz));
		}
		// The range, a half at a time as the four-lane loop takes them.
		const particle_lanes halves[2] = { (particle_lanes)_mm256_castps256_ps128((__m256)depth), (particle_lanes)_mm256_extractf128_ps((__m256)depth, 1) };
		for (int h = 0; h < 2; h++) {
			if (first == 0 && h == 0)
				nearest = farthest = halves[h];
			lanes_fold_range(halves[h], nearest, farthest, not_a_number);
		}

		particle_lanes8 nx = eye_x - px, ny = eye_y - py, nz = eye_z - pz;
		lanes8_normalize(nx, ny, nz);
		const particle_lanes8 sx = uy * nz - uz * ny, sy = uz * nx - ux * nz, sz = ux * ny - uy * nx;
		particle_lanes8 rx = sx, ry = sy, rz = sz;
		lanes8_normalize(rx, ry, rz);
		const particle_lanes8 vx = ny * rz - nz * ry, vy = nz * rx - nx * rz, vz = nx * ry - ny * rx;
		const particle_lanes8 t[12] = {
			rx * size, vx * size * stretch, nx * size,
			ry * size, vy * size * stretch, ny * size,
			rz * size, vz * size * stretch, nz * size,
			px, py, pz
		};
		if (p_batch_view_inverse) {
			particle_batch_corners8(r_table->batch_corners + first * 12, r_table->batch_axes + first, *p_batch_view_inverse, p_batch_axes, t, p_screen, r_table, first);
			continue;
		}
		for (int q = 0; q < 3; q++)
			lanes8_store_rows(reinterpret_cast<float *>(&r_info[first].transform) + q * 4, sizeof(*r_info), &t[q * 4]);
	}
	r_all_active = all_active;
	r_nearest = nearest;
	r_farthest = farthest;
	r_not_a_number = not_a_number;
	return first;
}
#endif

// Slice 0 holds the farthest depths, 255 the nearest; within a slice the
// entries keep their index order. The entries are counted and placed as
// four runs side by side, each with counts of its own: a count is then
// read only after its own run's last entry was placed, not the entry just
// before, which mostly falls in the same or a near slice. Within a slice
// the runs' places follow one another, so the index order holds.
void ParticleSystemDrawInfoSW::_rough_order(int p_amount, float p_nearest, float p_farthest, bool p_usable) {
	const float range = p_farthest - p_nearest;
	const float scale = 255.0f / range;
	if (!p_usable || !(range > 0) || !std::isfinite(range) || !std::isfinite(scale)) {
		for (int i = 0; i < p_amount; i++)
			draw_info_order[i] = &draw_info[i];
		return;
	}
	// No depth lies past the farthest, so t is at least 0 and, below 255,
	// truncates as an unsigned conversion would.
	for (int i = 0; i < p_amount; i++) {
		const float t = (p_farthest - sort_depths[i]) * scale; // 0 farthest, 255 nearest
		rough_slices[i] = t >= 255.0f ? 255 : (uint8_t)(int32_t)t;
	}
	enum { RUNS = 4 };
	// Runs 0 to 2 hold run_length entries, run 3 the rest.
	const int run_length = p_amount / RUNS, last_run = (RUNS - 1) * run_length;
	uint32_t counts[RUNS][256];
	memset(counts, 0, sizeof(counts));
	for (int i = 0; i < run_length; i++) {
		for (int r = 0; r < RUNS; r++)
			counts[r][rough_slices[r * run_length + i]]++;
	}
	for (int i = last_run + run_length; i < p_amount; i++)
		counts[RUNS - 1][rough_slices[i]]++;
	uint32_t sum = 0;
	for (int b = 0; b < 256; b++) {
		for (int r = 0; r < RUNS; r++) {
			const uint32_t n = counts[r][b];
			counts[r][b] = sum;
			sum += n;
		}
	}
	for (int i = 0; i < run_length; i++) {
		for (int r = 0; r < RUNS; r++) {
			const int at = r * run_length + i;
			draw_info_order[counts[r][rough_slices[at]]++] = &draw_info[at];
		}
	}
	for (int i = last_run + run_length; i < p_amount; i++)
		draw_info_order[counts[RUNS - 1][rough_slices[i]]++] = &draw_info[i];
}

// Every vector helper of the per-particle loop inlined. The particles are
// taken four at a time: the quad's axes always side by side in lanes
// (the quad's up is the cross product of its unit normal and right axis,
// of unit length within a few units in the last place),
// and, for particles in world space not stretched along their velocity,
// their depth, life and size too (the lanes do each particle's scalar
// operations in the same order, so these are the same to the bit). A
// second copy is built for processors with AVX2 and chosen when the
// program loads: its three-operand instructions spare most register
// copies; it has no fused multiply-add, so every product and sum rounds as
// in the baseline copy.
__attribute__((flatten)) _TARGET_CLONES_("avx2") void ParticleSystemDrawInfoSW::prepare(const ParticleSystemSW *p_system, const ParticleSystemProcessSW *p_process, const Transform &p_system_transform, const Transform &p_camera_transform, Order p_order, const Transform *p_batch_view_inverse, bool p_batch_axes, bool p_batch_colors, const BatchScreen *p_batch_screen) {
	if (p_process->particle_data.size() != p_system->amount)
		PARTICLE_FAIL("p_process->particle_data.size() != p_system->amount");
	if (p_system->amount <= 0 || p_system->amount >= ParticleSystemSW::MAX_PARTICLES)
		PARTICLE_FAIL("p_system->amount<=0 || p_system->amount>=ParticleSystemSW::MAX_PARTICLES");

	const float *V = p_system->particle_vars;
	const float *R = p_system->particle_randomness;
	float cycle = p_process->time / V[VisualServer::PARTICLE_LIFETIME];

	ParticleSystemSW::ColorPhase phases[VisualServer::MAX_PARTICLE_COLOR_PHASES];
	int used_phases = 0;
	// A phase at or below -1 ends the list.
	while (used_phases < p_system->color_phase_count && used_phases < VisualServer::MAX_PARTICLE_COLOR_PHASES && p_system->color_phases[used_phases].pos > -1) {
		phases[used_phases] = p_system->color_phases[used_phases];
		used_phases++;
	}

	Vector3 camera_z = p_camera_transform.basis.get_axis(2);
	Vector3 camera_y = p_camera_transform.basis.get_axis(1);
	Vector3 eye = p_camera_transform.origin;
	const particle_lanes eye_x = lanes_splat(eye.x), eye_y = lanes_splat(eye.y), eye_z = lanes_splat(eye.z);

	const int amount = p_system->amount;
	const ParticleSystemProcessSW::ParticleData *pdata = p_process->particle_data.ptr();

	// One particle's record but its transform, and its lanes: the
	// position, the quad's up before it is turned to face the eye, its size
	// and its stretch.
	float pos_x[4], pos_y[4], pos_z[4], up_x[4], up_y[4], up_z[4], sizes[4], stretches[4];
	bool every_active = true;
	// A batch writes its own tables (see the header) and no entry.
	const bool batch = p_batch_view_inverse != nullptr;
	// Only the eight-lane loop looks at the quads on the screen.
	const BatchScreen *screen = batch ? p_batch_screen : nullptr;
	if (screen)
		memset(batch_keep, 3, amount);
	const auto fill_one = [&](int p_index, int p_lane) {
		const ParticleSystemProcessSW::ParticleData &p = pdata[p_index];
		every_active &= p.active;

		Vector3 pos = p_system->local_coordinates ? p_system_transform.xform(p.pos) : p.pos;
		const float depth = -camera_z.dot(pos);

		float f = (float)p_index / (float)amount;
		float life = cycle > f ? cycle - f : cycle + 1.0f - f;

		Vector3 up = camera_y;
		float stretch = 1.0;
		if (p_system->height_from_velocity) {
			Vector3 n = camera_z.normalized();
			Vector3 v = p.vel;
			float speed = v.length();
			float c = speed != 0 ? Math::abs(n.dot(v)) / speed : 0;
			if (speed == 0 || c < 0.99999f) {
				up = (v - n * n.dot(v)).normalized();
				float height = V[VisualServer::PARTICLE_HEIGHT] + R[VisualServer::PARTICLE_HEIGHT] * p.random[7];
				float height_speed = V[VisualServer::PARTICLE_HEIGHT_SPEED_SCALE] + R[VisualServer::PARTICLE_HEIGHT_SPEED_SCALE] * p.random[7];
				stretch = 1.0f + (1.0f - c) * (height_speed * speed + height - 1.0f);
			}
		} else if (p.rot != 0) {
			up.rotate(camera_z, p.rot);
		}

		float initial = V[VisualServer::PARTICLE_INITIAL_SIZE] + p.random[5] * R[VisualServer::PARTICLE_INITIAL_SIZE];
		float final = V[VisualServer::PARTICLE_FINAL_SIZE] + p.random[6] * R[VisualServer::PARTICLE_FINAL_SIZE];
		float size = initial + (final - initial) * life;

		pos_x[p_lane] = pos.x;
		pos_y[p_lane] = pos.y;
		pos_z[p_lane] = pos.z;
		up_x[p_lane] = up.x;
		up_y[p_lane] = up.y;
		up_z[p_lane] = up.z;
		sizes[p_lane] = size;
		stretches[p_lane] = stretch;
		sort_depths[p_index] = depth;
		if (batch) {
			batch_active[p_index] = p.active;
			if (p_batch_colors)
				batch_colors[p_index] = particle_phase_color(phases, used_phases, life);
			return;
		}
		ParticleDrawInfo &pdi = draw_info[p_index];
		pdi.data = const_cast<ParticleSystemProcessSW::ParticleData *>(&p);
		pdi.active = p.active;
		pdi.depth = depth;
		pdi.color = particle_phase_color(phases, used_phases, life);
	};

	// The records' transforms are written whole: the basis row by row, then
	// the origin, twelve floats in a row.
	static_assert(sizeof(Transform) == 12 * sizeof(float) && offsetof(Transform, origin) == 9 * sizeof(float), "a transform is twelve floats");
	const bool lane_records = !p_system->local_coordinates && !p_system->height_from_velocity;
	const particle_lanes cz_x = lanes_splat(camera_z.x), cz_y = lanes_splat(camera_z.y), cz_z = lanes_splat(camera_z.z);
	const particle_lanes lane_index = { 0, 1, 2, 3 };
	const float V_initial = V[VisualServer::PARTICLE_INITIAL_SIZE], R_initial = R[VisualServer::PARTICLE_INITIAL_SIZE];
	const float V_final = V[VisualServer::PARTICLE_FINAL_SIZE], R_final = R[VisualServer::PARTICLE_FINAL_SIZE];

	// The view's inverse a lane per row and column, for a batch's corners.
	particle_lanes view_r[3][3], view_t[3];
	if (p_batch_view_inverse) {
		for (int c = 0; c < 3; c++) {
			for (int k = 0; k < 3; k++)
				view_r[c][k] = lanes_splat(p_batch_view_inverse->basis.rows[c][k]);
			view_t[c] = lanes_splat(p_batch_view_inverse->origin[c]);
		}
	}

	// The range of the depths and whether one is NaN, for the sort: a lane
	// each, the scalar comparisons (lanes past the last particle repeat it).
	particle_lanes nearest = lanes_splat(0), farthest = lanes_splat(0);
	particle_lane_mask not_a_number = {};
	int done = 0;
#if defined(PARTICLE_EIGHT_LANES)
	static const bool eight_lanes = __builtin_cpu_supports("avx2");
	if (lane_records && eight_lanes) {
		const float sizes[4] = { V_initial, R_initial, V_final, R_final };
		done = particle_prepare_eight_lanes(this, sort_depths, pdata, amount, eye, camera_y, camera_z, cycle, sizes, phases, used_phases, p_batch_view_inverse, p_batch_axes, p_batch_colors, screen, nearest, farthest, not_a_number, every_active);
	}
#endif
	for (int first = done; first < amount; first += 4) {
		const int lanes = MIN(4, amount - first);
		particle_lanes px, py, pz, ux, uy, uz, size, stretch, depths;
		if (lane_records && lanes == 4) {
			const ParticleSystemProcessSW::ParticleData *p = pdata + first;
			px = particle_lanes{ p[0].pos.x, p[1].pos.x, p[2].pos.x, p[3].pos.x };
			py = particle_lanes{ p[0].pos.y, p[1].pos.y, p[2].pos.y, p[3].pos.y };
			pz = particle_lanes{ p[0].pos.z, p[1].pos.z, p[2].pos.z, p[3].pos.z };
			const particle_lanes depth = -(cz_x * px + cz_y * py + cz_z * pz);
			// f = i / amount, each lane's index converted as the scalar one.
			const particle_lanes f = (lanes_splat((float)first) + lane_index) / lanes_splat((float)amount);
			const particle_lane_mask later = lanes_splat(cycle) > f;
			const particle_lanes before = lanes_splat(cycle) - f, after = lanes_splat(cycle) + lanes_splat(1.0f) - f;
			const particle_lanes life = (particle_lanes)((later & (particle_lane_mask)before) | (~later & (particle_lane_mask)after));
			const particle_lanes r5 = { p[0].random[5], p[1].random[5], p[2].random[5], p[3].random[5] };
			const particle_lanes r6 = { p[0].random[6], p[1].random[6], p[2].random[6], p[3].random[6] };
			const particle_lanes initial = lanes_splat(V_initial) + r5 * lanes_splat(R_initial);
			const particle_lanes final = lanes_splat(V_final) + r6 * lanes_splat(R_final);
			size = initial + (final - initial) * life;
			stretch = lanes_splat(1.0f);
			ux = lanes_splat(camera_y.x);
			uy = lanes_splat(camera_y.y);
			uz = lanes_splat(camera_y.z);
			memcpy(&sort_depths[first], &depth, sizeof(depth));
			depths = depth;
			for (int k = 0; k < 4; k++) {
				every_active &= p[k].active;
				if (batch) {
					batch_active[first + k] = p[k].active;
					if (p_batch_colors)
						batch_colors[first + k] = particle_phase_color(phases, used_phases, life[k]);
				} else {
					ParticleDrawInfo &pdi = draw_info[first + k];
					pdi.data = const_cast<ParticleSystemProcessSW::ParticleData *>(p + k);
					pdi.active = p[k].active;
					pdi.depth = depth[k];
					pdi.color = particle_phase_color(phases, used_phases, life[k]);
				}
				if (p[k].rot != 0) {
					Vector3 up = camera_y;
					up.rotate(camera_z, p[k].rot);
					ux[k] = up.x;
					uy[k] = up.y;
					uz[k] = up.z;
				}
			}
		} else {
			// Lanes past the last particle repeat it and are not stored.
			for (int k = 0; k < 4; k++)
				fill_one(first + MIN(k, lanes - 1), k);
			px = lanes_load(pos_x);
			py = lanes_load(pos_y);
			pz = lanes_load(pos_z);
			ux = lanes_load(up_x);
			uy = lanes_load(up_y);
			uz = lanes_load(up_z);
			size = lanes_load(sizes);
			stretch = lanes_load(stretches);
			for (int k = 0; k < 4; k++)
				depths[k] = sort_depths[first + MIN(k, lanes - 1)];
		}
		if (first == 0)
			nearest = farthest = depths;
		lanes_fold_range(depths, nearest, farthest, not_a_number);

		// normal = (eye - pos).normalized(), side = up.cross(normal),
		// right = side.normalized(), up2 = normal.cross(right), of unit
		// length as the two are (and zero where either is).
		particle_lanes nx = eye_x - px, ny = eye_y - py, nz = eye_z - pz;
		lanes_normalize(nx, ny, nz);
		const particle_lanes sx = uy * nz - uz * ny, sy = uz * nx - ux * nz, sz = ux * ny - uy * nx;
		particle_lanes rx = sx, ry = sy, rz = sz;
		lanes_normalize(rx, ry, rz);
		const particle_lanes vx = ny * rz - nz * ry, vy = nz * rx - nx * rz, vz = nx * ry - ny * rx;
		if (p_batch_view_inverse) {
			// The quad's axes as a record's basis holds them (a column
			// each), then turned as a batch draws them.
			const particle_lanes right[3] = { rx * size, ry * size, rz * size };
			const particle_lanes up[3] = { vx * size * stretch, vy * size * stretch, vz * size * stretch };
			const particle_lanes normal[3] = { nx * size, ny * size, nz * size };
			particle_batch_corners(&batch_corners[first * 12], &batch_axes[first], lanes, view_r, view_t, p_batch_axes, right, up, normal, px, py, pz);
			continue;
		}
		// The twelve floats of each record's transform, a lane a record:
		// rows[c][axis] is axis's component c.
		particle_lanes t[12] = {
			rx * size, vx * size * stretch, nx * size,
			ry * size, vy * size * stretch, ny * size,
			rz * size, vz * size * stretch, nz * size,
			px, py, pz
		};
#if defined(__SSE__)
		for (int q = 0; q < 12; q += 4) {
			__m128 a = (__m128)t[q], b = (__m128)t[q + 1], c = (__m128)t[q + 2], d = (__m128)t[q + 3];
			_MM_TRANSPOSE4_PS(a, b, c, d);
			t[q] = (particle_lanes)a;
			t[q + 1] = (particle_lanes)b;
			t[q + 2] = (particle_lanes)c;
			t[q + 3] = (particle_lanes)d;
		}
		for (int k = 0; k < lanes; k++) {
			float *to = reinterpret_cast<float *>(&draw_info[first + k].transform);
			for (int q = 0; q < 3; q++)
				memcpy(to + q * 4, &t[q * 4 + k], 16);
		}
#else
		for (int k = 0; k < lanes; k++) {
			float *to = reinterpret_cast<float *>(&draw_info[first + k].transform);
			for (int q = 0; q < 12; q++)
				to[q] = t[q][k];
		}
#endif
	}

	all_active = every_active;
	const bool numbers = !(not_a_number[0] | not_a_number[1] | not_a_number[2] | not_a_number[3]);
	float lo = nearest[0], hi = farthest[0];
	for (int k = 1; k < 4; k++) {
		lo = nearest[k] < lo ? nearest[k] : lo;
		hi = farthest[k] > hi ? farthest[k] : hi;
	}
	if (p_order == ORDER_INDEX) {
		for (int i = 0; i < amount; i++)
			draw_info_order[i] = &draw_info[i];
		return;
	}
	if (p_order == ORDER_ROUGH) {
		_rough_order(amount, lo, hi, numbers);
		return;
	}
	if (amount >= PARTICLE_RADIX_MIN && numbers && _radix_order(amount, lo, hi))
		return;
	// Equal depths (or NaN): their order is the one the comparisons give.
	for (int i = 0; i < amount; i++) {
		sort_keys[i].depth = sort_depths[i];
		sort_keys[i].info = &draw_info[i];
	}
	if (amount >= 2) {
		SortArray<SortKey, _ParticleSorterSW> sorter;
		sorter.sort(sort_keys, amount);
	}
	for (int i = 0; i < amount; i++)
		draw_info_order[i] = sort_keys[i].info;
}
