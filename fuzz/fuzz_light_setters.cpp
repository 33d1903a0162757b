// Sequences of light, light-instance, shadow-map and environment calls with
// indices, counts and handles from the input: parameter and colour indices
// past their arrays, split and pass indices out of range (negative too),
// lights freed before their instances, instances freed while they hold a
// shadow map or while their own shadow pass is open, a pool exhausted by
// more shadowed instances than buffers.
// Oracles: a model of every light's parameters, colours and directional
// parameters and of every environment's switches agrees with the getters
// after each call (refused indices change nothing); `end_shadow_map`
// always leaves shadow mode; no buffer is lent to two instances; GL reports
// no error; ASan sees no use of a freed record.

#include "fuzz/fuzz_gl_setup.h"

#include <vector>

typedef VisualServer VS;

static void fail(const char *p_what) {
	fprintf(stderr, "light_setters: %s\n", p_what);
	abort();
}

struct LightModel {
	RID rid;
	float vars[VS::LIGHT_PARAM_MAX];
	Color colors[3];
	float dparam[3];
};

static bool same(float a, float b) {
	return a == b || (a != a && b != b);
}

static void check_light(RasterizerGLES2 *r, const LightModel &m) {
	for (int i = 0; i < VS::LIGHT_PARAM_MAX; i++) {
		if (!same(r->light_get_var(m.rid, (VS::LightParam)i), m.vars[i]))
			fail("a light parameter differs from the model");
	}
	for (int i = 0; i < 3; i++) {
		const Color c = r->light_get_color(m.rid, (VS::LightColor)i);
		if (!same(c.r, m.colors[i].r) || !same(c.a, m.colors[i].a))
			fail("a light colour differs from the model");
		if (!same(r->light_directional_get_shadow_param(m.rid, (VS::LightDirectionalShadowParam)i), m.dparam[i]))
			fail("a directional parameter differs from the model");
	}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_gl_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	RasterizerGLES2 *r = fuzz_gl_setup();
	FuzzReader in(p_data, p_size);
	const int errors_before = fuzz_gl_error_count();

	std::vector<LightModel> lights;
	std::vector<RID> instances;
	RID env = r->environment_create();
	bool fx[VS::ENV_FX_MAX] = {};

	int steps = 0;
	while (in.remaining() && steps++ < 200) {
		const uint8_t op = in.u8() % 15;
		const uint8_t pick = in.u8();
		LightModel *light = lights.empty() ? nullptr : &lights[pick % lights.size()];
		RID instance = instances.empty() ? RID() : instances[pick % instances.size()];
		switch (op) {
			case 0: {
				if (lights.size() >= 8)
					break;
				const VS::LightType type = (VS::LightType)(in.u8() % 3);
				LightModel m;
				m.rid = r->light_create(type);
				for (int i = 0; i < VS::LIGHT_PARAM_MAX; i++)
					m.vars[i] = r->light_get_var(m.rid, (VS::LightParam)i);
				for (int i = 0; i < 3; i++) {
					m.colors[i] = r->light_get_color(m.rid, (VS::LightColor)i);
					m.dparam[i] = r->light_directional_get_shadow_param(m.rid, (VS::LightDirectionalShadowParam)i);
				}
				lights.push_back(m);
			} break;
			case 1:
				// Freed while instances may still name it.
				if (light) {
					r->free(light->rid);
					lights.erase(lights.begin() + (pick % lights.size()));
				}
				break;
			case 2:
				if (light) {
					const int index = in.u8() % 16;
					const float value = in.f32();
					r->light_set_var(light->rid, (VS::LightParam)index, value);
					if (index < VS::LIGHT_PARAM_MAX)
						light->vars[index] = value;
					check_light(r, *light);
				}
				break;
			case 3:
				if (light) {
					const int index = in.u8() % 4;
					const Color c(in.f32(), 0, 0, in.f32());
					r->light_set_color(light->rid, (VS::LightColor)index, c);
					if (index < 3)
						light->colors[index] = c;
					check_light(r, *light);
				}
				break;
			case 4:
				if (light) {
					const int index = in.u8() % 4;
					const float value = in.f32();
					r->light_directional_set_shadow_param(light->rid, (VS::LightDirectionalShadowParam)index, value);
					if (index < 3)
						light->dparam[index] = value;
					check_light(r, *light);
				}
				break;
			case 5:
				if (light)
					r->light_directional_set_shadow_mode(light->rid, (VS::LightDirectionalShadowMode)(in.u8() % 4));
				break;
			case 6:
				if (instances.size() < 12) {
					RID li = r->light_instance_create(light ? light->rid : RID());
					if (li.is_valid())
						instances.push_back(li);
				}
				break;
			case 7:
				if (instance.is_valid()) {
					r->free(instance);
					instances.erase(instances.begin() + (pick % instances.size()));
				}
				break;
			case 8: {
				const int split = (int)(int8_t)in.u8() % 8;
				r->light_instance_set_shadow_transform(instance, split, CameraMatrix(), Transform(), 0, in.f32());
			} break;
			case 9:
				r->shadow_allocate_near(instance);
				break;
			case 10:
				r->shadow_clear_near();
				break;
			case 11: {
				const int pass = (int)(int8_t)in.u8() % 8;
				r->begin_shadow_map(instance, pass);
				// Sometimes freed inside its own pass.
				if ((in.u8() & 7) == 0 && instance.is_valid()) {
					r->free(instance);
					instances.erase(instances.begin() + (pick % instances.size()));
				}
				r->end_shadow_map();
				if (r->get_shadow())
					fail("end_shadow_map left shadow mode on");
			} break;
			case 12:
				r->light_instance_get_shadow_type(instance, false);
				r->light_instance_get_shadow_passes(instance);
				r->light_instance_get_shadow_size(instance, 0);
				break;
			case 13: {
				const int effect = in.u8() % 16;
				const bool on = in.u8() & 1;
				r->environment_set_enable_fx(env, (VS::EnvironmentFx)effect, on);
				if (effect < VS::ENV_FX_MAX)
					fx[effect] = on;
				for (int i = 0; i < VS::ENV_FX_MAX; i++) {
					if (r->environment_is_fx_enabled(env, (VS::EnvironmentFx)i) != fx[i])
						fail("an effect switch differs from the model");
				}
			} break;
			case 14: {
				const int param = in.u8() % 32;
				const float value = in.f32();
				r->environment_fx_set_param(env, (VS::EnvironmentFxParam)param, value);
				const Variant got = r->environment_fx_get_param(env, (VS::EnvironmentFxParam)param);
				if (param < VS::ENV_FX_PARAM_MAX ? !same((float)got, value) : got.get_type() != Variant::NIL)
					fail("an effect parameter differs from what was set");
			} break;
		}
		// No buffer is lent twice.
		const Vector<RasterizerGLES2::ShadowBuffer *> &pool = r->get_near_shadow_buffers();
		for (int i = 0; i < pool.size(); i++) {
			if (pool[i]->owner && pool[i]->owner->near_shadow_buffer != pool[i])
				fail("a lent buffer and its owner disagree");
		}
	}

	for (const LightModel &m : lights)
		check_light(r, m);
	r->shadow_clear_near();
	for (RID li : instances)
		r->free(li);
	for (const LightModel &m : lights)
		r->free(m.rid);
	r->free(env);
	if (fuzz_gl_error_count() != errors_before)
		fail("GL reported an error");
	return 0;
}
