#include "servers/visual/particle_system_sw.h"

#include <cmath>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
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

__attribute__((flatten)) void ParticleSystemProcessSW::process(const ParticleSystemSW *p_system, const Transform &p_transform, float p_time) {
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

	// An acceleration whose value and randomness are both zero adds a zero
	// to every particle's (at most turning a -0 into +0): its direction,
	// a square root and a division a particle, is not worked out.
	const auto used = [&](int p_var) { return V[p_var] != 0 || R[p_var] != 0; };
	const bool linear_used = used(VisualServer::PARTICLE_LINEAR_ACCELERATION);
	const bool radial_used = used(VisualServer::PARTICLE_RADIAL_ACCELERATION);
	const bool tangential_used = used(VisualServer::PARTICLE_TANGENTIAL_ACCELERATION);

	ParticleData *pdata = &particle_data[0]; // one copy-on-write check, not one per particle
	for (int i = 0; i < count; i++) {
		ParticleData &p = pdata[i];
		float birth_time = (float)i * lifetime / (float)p_system->amount;

		// The step covers (old_time, next_time]: a birth time that falls on a
		// step boundary belongs to exactly one step. An open interval would
		// skip it in both, and with frame steps that divide the lifetime
		// evenly whole sets of particles would never appear.
		bool reborn;
		if (old_time <= next_time)
			reborn = birth_time > old_time && birth_time <= next_time;
		else // the cycle wrapped
			reborn = birth_time > old_time || birth_time <= next_time;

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
			Vector3 accel = p_system->gravity_normal * (V[VisualServer::PARTICLE_GRAVITY] + p.random[0] * R[VisualServer::PARTICLE_GRAVITY]);

			if (linear_used) {
				float linear = V[VisualServer::PARTICLE_LINEAR_ACCELERATION] + p.random[1] * R[VisualServer::PARTICLE_LINEAR_ACCELERATION];
				accel += p.vel.normalized() * linear;
			}

			Vector3 center = p_system->local_coordinates ? Vector3() : p_transform.origin;
			Vector3 offset = p.pos - center;
			if (radial_used) {
				float radial = V[VisualServer::PARTICLE_RADIAL_ACCELERATION] + p.random[2] * R[VisualServer::PARTICLE_RADIAL_ACCELERATION];
				accel += offset.normalized() * radial;
			}
			if (tangential_used) {
				float tangential = V[VisualServer::PARTICLE_TANGENTIAL_ACCELERATION] + p.random[3] * R[VisualServer::PARTICLE_TANGENTIAL_ACCELERATION];
				accel += offset.cross(p_system->gravity_normal).normalized() * tangential;
			}

			for (int j = 0; j < p_system->attractor_count; j++)
				accel += (p.pos - attractor_pos[j]).normalized() * p_system->attractors[j].force;

			p.vel += accel * p_time;

			float damping = V[VisualServer::PARTICLE_DAMPING];
			if (damping != 0) {
				// The randomness scales every particle alike.
				float new_speed = p.vel.length() - damping * (1.0f + R[VisualServer::PARTICLE_DAMPING]) * p_time;
				p.vel = new_speed < 0 ? Vector3() : p.vel.normalized() * new_speed;
			}

			p.rot += (V[VisualServer::PARTICLE_ANGULAR_VELOCITY] + p.random[4] * R[VisualServer::PARTICLE_ANGULAR_VELOCITY]) * p_time;
			p.pos += p.vel * p_time;
		}
	}

	time = std::fmod(old_time + p_time, lifetime);
}

struct _ParticleSorterSW {
	template <class K>
	bool operator()(const K &p_a, const K &p_b) const {
		return p_a.depth > p_b.depth;
	}
};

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
// same order, and a zero vector stays zero.
static inline void lanes_normalize(particle_lanes &r_x, particle_lanes &r_y, particle_lanes &r_z) {
	const particle_lanes l = lanes_sqrt(r_x * r_x + r_y * r_y + r_z * r_z);
	const particle_lanes il = lanes_splat(1.0f) / l;
	const particle_lane_mask nonzero = l != lanes_splat(0.0f);
	r_x = (particle_lanes)((particle_lane_mask)(r_x * il) & nonzero);
	r_y = (particle_lanes)((particle_lane_mask)(r_y * il) & nonzero);
	r_z = (particle_lanes)((particle_lane_mask)(r_z * il) & nonzero);
}

// Every vector helper of the per-particle loop inlined (the normalizations
// were calls of their own): the same operations in the same order. The
// quad's axes are worked out four particles at a time.
__attribute__((flatten)) void ParticleSystemDrawInfoSW::prepare(const ParticleSystemSW *p_system, const ParticleSystemProcessSW *p_process, const Transform &p_system_transform, const Transform &p_camera_transform) {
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
	for (int first = 0; first < amount; first += 4) {
		// Per lane: the position, the quad's up before it is turned to
		// face the eye, its size and its stretch. Lanes past the last
		// particle repeat it and are not stored.
		float pos_x[4], pos_y[4], pos_z[4], up_x[4], up_y[4], up_z[4], sizes[4], stretches[4];
		const int lanes = MIN(4, amount - first);
		for (int k = 0; k < lanes; k++) {
			const int i = first + k;
			ParticleDrawInfo &pdi = draw_info[i];
			const ParticleSystemProcessSW::ParticleData &p = pdata[i];
			pdi.data = const_cast<ParticleSystemProcessSW::ParticleData *>(&p);

			Vector3 pos = p_system->local_coordinates ? p_system_transform.xform(p.pos) : p.pos;
			pdi.transform.origin = pos;
			pdi.depth = -camera_z.dot(pos);

			float f = (float)i / (float)amount;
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

			pos_x[k] = pos.x;
			pos_y[k] = pos.y;
			pos_z[k] = pos.z;
			up_x[k] = up.x;
			up_y[k] = up.y;
			up_z[k] = up.z;
			sizes[k] = size;
			stretches[k] = stretch;

			if (used_phases == 0 || life < phases[0].pos) {
				pdi.color = Color(1, 1, 1, 1);
			} else {
				int ph = 0;
				while (ph + 1 < used_phases && phases[ph + 1].pos <= life)
					ph++;
				if (ph == used_phases - 1) {
					pdi.color = phases[ph].color;
				} else {
					float span = phases[ph + 1].pos - phases[ph].pos;
					if (span <= 0) {
						pdi.color = phases[ph + 1].color;
					} else {
						float t = (life - phases[ph].pos) / span;
						const Color &a = phases[ph].color;
						const Color &b = phases[ph + 1].color;
						pdi.color = Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
					}
				}
			}

			sort_keys[i].depth = pdi.depth;
			sort_keys[i].info = &pdi;
		}
		for (int k = lanes; k < 4; k++) {
			pos_x[k] = pos_x[lanes - 1];
			pos_y[k] = pos_y[lanes - 1];
			pos_z[k] = pos_z[lanes - 1];
			up_x[k] = up_x[lanes - 1];
			up_y[k] = up_y[lanes - 1];
			up_z[k] = up_z[lanes - 1];
			sizes[k] = sizes[lanes - 1];
			stretches[k] = stretches[lanes - 1];
		}

		// normal = (eye - pos).normalized(), side = up.cross(normal),
		// right = side.normalized(), up2 = normal.cross(side).normalized().
		particle_lanes nx = eye_x - lanes_load(pos_x), ny = eye_y - lanes_load(pos_y), nz = eye_z - lanes_load(pos_z);
		lanes_normalize(nx, ny, nz);
		const particle_lanes ux = lanes_load(up_x), uy = lanes_load(up_y), uz = lanes_load(up_z);
		const particle_lanes sx = uy * nz - uz * ny, sy = uz * nx - ux * nz, sz = ux * ny - uy * nx;
		particle_lanes rx = sx, ry = sy, rz = sz;
		lanes_normalize(rx, ry, rz);
		particle_lanes vx = ny * sz - nz * sy, vy = nz * sx - nx * sz, vz = nx * sy - ny * sx;
		lanes_normalize(vx, vy, vz);
		const particle_lanes size = lanes_load(sizes), stretch = lanes_load(stretches);
		const particle_lanes axes[3][3] = {
			{ rx * size, ry * size, rz * size },
			{ vx * size * stretch, vy * size * stretch, vz * size * stretch },
			{ nx * size, ny * size, nz * size },
		};
		for (int k = 0; k < lanes; k++) {
			Matrix3 &basis = draw_info[first + k].transform.basis;
			for (int axis = 0; axis < 3; axis++) {
				basis.rows[0][axis] = axes[axis][0][k];
				basis.rows[1][axis] = axes[axis][1][k];
				basis.rows[2][axis] = axes[axis][2][k];
			}
		}
	}

	if (amount >= 2) {
		SortArray<SortKey, _ParticleSorterSW> sorter;
		sorter.sort(sort_keys, amount);
	}
	for (int i = 0; i < amount; i++)
		draw_info_order[i] = sort_keys[i].info;
}
