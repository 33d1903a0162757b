#include "servers/visual/particle_system_sw.h"

#include <cmath>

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

// Every vector helper of the per-particle loop inlined (the normalizations
// were calls of their own): the same operations in the same order.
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

	const ParticleSystemProcessSW::ParticleData *pdata = p_process->particle_data.ptr();
	for (int i = 0; i < p_system->amount; i++) {
		ParticleDrawInfo &pdi = draw_info[i];
		const ParticleSystemProcessSW::ParticleData &p = pdata[i];
		pdi.data = const_cast<ParticleSystemProcessSW::ParticleData *>(&p);

		Vector3 pos = p_system->local_coordinates ? p_system_transform.xform(p.pos) : p.pos;
		pdi.transform.origin = pos;
		pdi.depth = -camera_z.dot(pos);

		float f = (float)i / (float)p_system->amount;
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

		Vector3 normal = (eye - pos).normalized();
		Vector3 side = up.cross(normal);
		Vector3 right = side.normalized();
		Vector3 up2 = normal.cross(side).normalized();

		float initial = V[VisualServer::PARTICLE_INITIAL_SIZE] + p.random[5] * R[VisualServer::PARTICLE_INITIAL_SIZE];
		float final = V[VisualServer::PARTICLE_FINAL_SIZE] + p.random[6] * R[VisualServer::PARTICLE_FINAL_SIZE];
		float size = initial + (final - initial) * life;

		pdi.transform.basis.set_axis(0, right * size);
		pdi.transform.basis.set_axis(1, up2 * size * stretch);
		pdi.transform.basis.set_axis(2, normal * size);

		if (used_phases == 0 || life < phases[0].pos) {
			pdi.color = Color(1, 1, 1, 1);
		} else {
			int k = 0;
			while (k + 1 < used_phases && phases[k + 1].pos <= life)
				k++;
			if (k == used_phases - 1) {
				pdi.color = phases[k].color;
			} else {
				float span = phases[k + 1].pos - phases[k].pos;
				if (span <= 0) {
					pdi.color = phases[k + 1].color;
				} else {
					float t = (life - phases[k].pos) / span;
					const Color &a = phases[k].color;
					const Color &b = phases[k + 1].color;
					pdi.color = Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
				}
			}
		}

		sort_keys[i].depth = pdi.depth;
		sort_keys[i].info = &pdi;
	}

	if (p_system->amount >= 2) {
		SortArray<SortKey, _ParticleSorterSW> sorter;
		sorter.sort(sort_keys, p_system->amount);
	}
	for (int i = 0; i < p_system->amount; i++)
		draw_info_order[i] = sort_keys[i].info;
}
