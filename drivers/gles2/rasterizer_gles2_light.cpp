#include "drivers/gles2/rasterizer_gles2.h"
#include "drivers/gles2/rasterizer_gles2_lanes.h"

// Lights, light instances, sampled lights and the shadow-map pool.
//
// Shadow buffers are made once by `init` and lent to light instances for one
// frame; the casters of a pass are added between `begin_shadow_map` and
// `end_shadow_map`, which draws them into the lent buffer.

#include <GL/glew.h>

#include <cmath>


#include "core/globals.h"
#include "core/math/math_funcs.h"

// Reports a condition whose text is not the C++ expression tested.
#define LIGHT_REPORT(m_text) _err_print_error(__FUNCTION__, __FILE__, __LINE__, m_text)

/* LIGHTS */

RasterizerGLES2::Light::Light() {
	vars[VisualServer::LIGHT_PARAM_SPOT_ATTENUATION] = 1.0;
	vars[VisualServer::LIGHT_PARAM_SPOT_ANGLE] = 45;
	vars[VisualServer::LIGHT_PARAM_RADIUS] = 1.0;
	vars[VisualServer::LIGHT_PARAM_ENERGY] = 1.0;
	vars[VisualServer::LIGHT_PARAM_ATTENUATION] = 1.0;
	vars[VisualServer::LIGHT_PARAM_SHADOW_DARKENING] = 0.0;
	vars[VisualServer::LIGHT_PARAM_SHADOW_Z_OFFSET] = 0.2;
	vars[VisualServer::LIGHT_PARAM_SHADOW_Z_SLOPE_SCALE] = 1.4;
	vars[VisualServer::LIGHT_PARAM_SHADOW_ESM_MULTIPLIER] = 60.0;
	vars[VisualServer::LIGHT_PARAM_SHADOW_BLUR_PASSES] = 1.0;
	colors[VisualServer::LIGHT_COLOR_DIFFUSE] = Color(1, 1, 1, 1);
	colors[VisualServer::LIGHT_COLOR_SPECULAR] = Color(1, 1, 1, 1);
	colors[2] = Color(0, 0, 0, 1);
}

RID RasterizerGLES2::light_create(VisualServer::LightType p_type) {
	Light *light = memnew(Light);
	light->type = p_type;
	return light_owner.make_rid(light);
}

VisualServer::LightType RasterizerGLES2::light_get_type(RID p_light) {
	Light *light = light_owner.get(p_light);
	CHECK_COND_V(!light, VisualServer::LIGHT_OMNI);
	return light->type;
}

void RasterizerGLES2::light_set_color(RID p_light, VisualServer::LightColor p_kind, const Color &p_color) {
	Light *light = light_owner.get(p_light);
	CHECK_COND(!light);
	const int p_type = (int)p_kind;
	CHECK_INDEX(p_type, 3);
	light->colors[p_type] = p_color;
}

Color RasterizerGLES2::light_get_color(RID p_light, VisualServer::LightColor p_kind) {
	Light *light = light_owner.get(p_light);
	CHECK_COND_V(!light, Color());
	const int p_type = (int)p_kind;
	CHECK_INDEX_V(p_type, 3, Color());
	return light->colors[p_type];
}

void RasterizerGLES2::light_set_shadow(RID p_light, bool p_enabled) {
	Light *light = light_owner.get(p_light);
	CHECK_COND(!light);
	light->shadow_enabled = p_enabled;
}

bool RasterizerGLES2::light_has_shadow(RID p_light) {
	Light *light = light_owner.get(p_light);
	CHECK_COND_V(!light, false);
	return light->shadow_enabled;
}

void RasterizerGLES2::light_set_volumetric(RID p_light, bool p_enabled) {
	Light *light = light_owner.get(p_light);
	CHECK_COND(!light);
	light->volumetric_enabled = p_enabled;
}

bool RasterizerGLES2::light_is_volumetric(RID p_light) {
	Light *light = light_owner.get(p_light);
	CHECK_COND_V(!light, false);
	return light->volumetric_enabled;
}

void RasterizerGLES2::light_set_projector(RID p_light, RID p_texture) {
	Light *light = light_owner.get(p_light);
	CHECK_COND(!light);
	light->projector = p_texture;
}

RID RasterizerGLES2::light_get_projector(RID p_light) {
	Light *light = light_owner.get(p_light);
	CHECK_COND_V(!light, RID());
	return light->projector;
}

void RasterizerGLES2::light_set_var(RID p_light, VisualServer::LightParam p_var, float p_value) {
	Light *light = light_owner.get(p_light);
	CHECK_COND(!light);
	CHECK_INDEX(p_var, VisualServer::LIGHT_PARAM_MAX);
	light->vars[p_var] = p_value;
}

float RasterizerGLES2::light_get_var(RID p_light, VisualServer::LightParam p_var) {
	Light *light = light_owner.get(p_light);
	CHECK_COND_V(!light, 0);
	CHECK_INDEX_V(p_var, VisualServer::LIGHT_PARAM_MAX, 0);
	return light->vars[p_var];
}

void RasterizerGLES2::light_set_operator(RID p_light, VisualServer::LightOp p_op) {
}

VisualServer::LightOp RasterizerGLES2::light_get_operator(RID p_light) {
	return VisualServer::LightOp(0);
}

void RasterizerGLES2::light_omni_set_shadow_mode(RID p_light, VisualServer::LightOmniShadowMode p_mode) {
	Light *light = light_owner.get(p_light);
	CHECK_COND(!light);
	light->omni_shadow_mode = p_mode;
}

VisualServer::LightOmniShadowMode RasterizerGLES2::light_omni_get_shadow_mode(RID p_light) {
	Light *light = light_owner.get(p_light);
	CHECK_COND_V(!light, VisualServer::LIGHT_OMNI_SHADOW_DEFAULT);
	return light->omni_shadow_mode;
}

void RasterizerGLES2::light_directional_set_shadow_mode(RID p_light, VisualServer::LightDirectionalShadowMode p_mode) {
	Light *light = light_owner.get(p_light);
	CHECK_COND(!light);
	light->directional_shadow_mode = p_mode;
}

VisualServer::LightDirectionalShadowMode RasterizerGLES2::light_directional_get_shadow_mode(RID p_light) {
	Light *light = light_owner.get(p_light);
	CHECK_COND_V(!light, VisualServer::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL);
	return light->directional_shadow_mode;
}

void RasterizerGLES2::light_directional_set_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param, float p_value) {
	Light *light = light_owner.get(p_light);
	CHECK_COND(!light);
	// Three parameters; an unchecked index would write past the record.
	CHECK_INDEX(p_param, 3);
	light->directional_shadow_param[p_param] = p_value;
}

float RasterizerGLES2::light_directional_get_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param) {
	Light *light = light_owner.get(p_light);
	CHECK_COND_V(!light, 0);
	CHECK_INDEX_V(p_param, 3, 0);
	return light->directional_shadow_param[p_param];
}

AABB RasterizerGLES2::light_get_aabb(RID p_light) {
	Light *light = light_owner.get(p_light);
	CHECK_COND_V(!light, AABB());
	const float r = light->vars[VisualServer::LIGHT_PARAM_RADIUS];
	switch (light->type) {
		case VisualServer::LIGHT_OMNI:
			return AABB(Vector3(-r, -r, -r), Vector3(r, r, r) * 2);
		case VisualServer::LIGHT_SPOT: {
			const float s = std::tan(Math::deg2rad(light->vars[VisualServer::LIGHT_PARAM_SPOT_ANGLE])) * r;
			return AABB(Vector3(-s, -s, -r), Vector3(s * 2, s * 2, r));
		}
		case VisualServer::LIGHT_DIRECTIONAL:
			return AABB();
	}
	FAIL_NOW_V(AABB());
}

void RasterizerGLES2::_free_light(RID p_rid) {
	Light *light = light_owner.get(p_rid);
	CHECK_COND(!light);
	// Instances still naming the light lose their base instead of keeping a
	// pointer to freed memory; readers skip them.
	List<RID> instances;
	light_instance_owner.get_owned_list(&instances);
	for (List<RID>::Element *E = instances.front(); E; E = E->next()) {
		LightInstance *li = light_instance_owner.get(E->get());
		if (li->light == p_rid)
			li->base = nullptr;
	}
	light_owner.free(p_rid);
	memdelete(light);
}

/* LIGHT INSTANCES */

RID RasterizerGLES2::light_instance_create(RID p_light) {
	Light *light = light_owner.get(p_light);
	CHECK_COND_V(!light, RID());
	LightInstance *li = memnew(LightInstance);
	li->light = p_light;
	li->base = light;
	return light_instance_owner.make_rid(li);
}

void RasterizerGLES2::light_instance_set_transform(RID p_light_instance, const Transform &p_transform) {
	LightInstance *lighti = light_instance_owner.get(p_light_instance);
	CHECK_COND(!lighti);
	lighti->transform = p_transform;
}

Rasterizer::ShadowType RasterizerGLES2::light_instance_get_shadow_type(RID p_light_instance, bool p_far) {
	LightInstance *lighti = light_instance_owner.get(p_light_instance);
	CHECK_COND_V(!lighti, Rasterizer::SHADOW_NONE);
	CHECK_COND_V(!lighti->base, Rasterizer::SHADOW_NONE);
	switch (lighti->base->type) {
		case VisualServer::LIGHT_OMNI:
			return SHADOW_DUAL_PARABOLOID;
		case VisualServer::LIGHT_SPOT:
			return SHADOW_SIMPLE;
		case VisualServer::LIGHT_DIRECTIONAL:
			switch (lighti->base->directional_shadow_mode) {
				case VisualServer::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL:
					return SHADOW_ORTHOGONAL;
				case VisualServer::LIGHT_DIRECTIONAL_SHADOW_PERSPECTIVE:
					return SHADOW_PSM;
				case VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS:
				case VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS:
					return SHADOW_PSSM;
			}
			break;
	}
	return SHADOW_NONE;
}

int RasterizerGLES2::light_instance_get_shadow_passes(RID p_light_instance) {
	LightInstance *lighti = light_instance_owner.get(p_light_instance);
	CHECK_COND_V(!lighti, 0);
	CHECK_COND_V(!lighti->base, 0);
	switch (lighti->base->type) {
		case VisualServer::LIGHT_OMNI:
			return 2;
		case VisualServer::LIGHT_DIRECTIONAL:
			if (lighti->base->directional_shadow_mode == VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS)
				return 4;
			if (lighti->base->directional_shadow_mode == VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS)
				return 2;
			return 1;
		default:
			return 1;
	}
}

void RasterizerGLES2::light_instance_set_shadow_transform(RID p_light_instance, int p_index, const CameraMatrix &p_projection, const Transform &p_transform, float p_split_near, float p_split_far) {
	LightInstance *lighti = light_instance_owner.get(p_light_instance);
	CHECK_COND(!lighti);
	CHECK_COND(!lighti->base);
	if (lighti->base->type != VisualServer::LIGHT_DIRECTIONAL) {
		LIGHT_REPORT("Condition ' lighti->base->type!=VisualServer::LIGHT_DIRECTIONAL ' is true.");
		return;
	}
	// Four splits at most; the index picks an entry of fixed arrays.
	CHECK_INDEX(p_index, 4);
	lighti->custom_projection[p_index] = p_projection;
	lighti->custom_transform[p_index] = p_transform;
	lighti->shadow_split[p_index] = 1.0 / p_split_far;
}

int RasterizerGLES2::light_instance_get_shadow_size(RID p_light_instance, int p_index) {
	LightInstance *lighti = light_instance_owner.get(p_light_instance);
	CHECK_COND_V(!lighti, 1);
	CHECK_COND_V(!lighti->near_shadow_buffer, 256);
	return lighti->near_shadow_buffer->size / 2;
}

bool RasterizerGLES2::light_instance_get_pssm_shadow_overlap(RID p_light_instance) {
	return shadow_filter > 2;
}

void RasterizerGLES2::_free_light_instance(RID p_rid) {
	LightInstance *li = light_instance_owner.get(p_rid);
	CHECK_COND(!li);
	if (li->near_shadow_buffer) {
		li->near_shadow_buffer->owner = nullptr;
		li->near_shadow_buffer = nullptr;
	}
	// Freed in the middle of its own shadow pass: the pass has nothing left
	// to draw for.
	if (shadow == li)
		shadow = nullptr;
	light_instance_owner.free(p_rid);
	memdelete(li);
}

/* SAMPLED LIGHTS */

RID RasterizerGLES2::sampled_light_dp_create(int p_width, int p_height) {
	// GL refuses other sizes, and the update reads width times height colours.
	CHECK_COND_V(p_width < 1 || p_height < 1 || (max_texture_size > 0 && (p_width > max_texture_size || p_height > max_texture_size)), RID());
	SampledLight *slight = memnew(SampledLight);
	slight->w = p_width;
	slight->h = p_height;
	slight->multiplier = 1.0;
	slight->is_float = float_linear_supported;

	glActiveTexture(GL_TEXTURE0);
	glGenTextures(1, &slight->texture);
	glBindTexture(GL_TEXTURE_2D, slight->texture);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	if (slight->is_float)
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, p_width, p_height, 0, GL_RGBA, GL_FLOAT, nullptr);
	else
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, p_width, p_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	return sampled_light_owner.make_rid(slight);
}

void RasterizerGLES2::sampled_light_dp_update(RID p_sampled_light, const Color *p_colors, float p_multiplier) {
	SampledLight *slight = sampled_light_owner.get(p_sampled_light);
	CHECK_COND(!slight);
	CHECK_NULL(p_colors);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, slight->texture);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	if (slight->is_float) {
		static_assert(sizeof(Color) == 4 * sizeof(float), "colours upload as four floats");
		glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, slight->w, slight->h, GL_RGBA, GL_FLOAT, p_colors);
	} else {
		const int count = slight->w * slight->h * 4;
		Vector<uint8_t> bytes;
		bytes.resize(count);
		uint8_t *dst = bytes.ptr();
		const float *src = &p_colors[0].r;
		for (int i = 0; i < count; i++) {
			const float v = src[i] * 255;
			dst[i] = v < 0 ? 0 : (uint8_t)(MIN(v, 255.0f) + 0.5f);
		}
		glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, slight->w, slight->h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.ptr());
	}
	slight->multiplier = p_multiplier;
}

void RasterizerGLES2::_free_sampled_light(RID p_rid) {
	SampledLight *slight = sampled_light_owner.get(p_rid);
	CHECK_COND(!slight);
	glDeleteTextures(1, &slight->texture);
	sampled_light_owner.free(p_rid);
	memdelete(slight);
}

/* SHADOW BUFFERS */

bool RasterizerGLES2::ShadowBuffer::init(int p_size, bool p_use_depth) {
	size = p_size;
	dirty[0] = dirty[1] = 0;
	dirty[2] = dirty[3] = p_size;
	glGenFramebuffers(1, &fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glGenRenderbuffers(1, &rbo);
	glBindRenderbuffer(GL_RENDERBUFFER, rbo);
	glGenTextures(1, &depth);
	glBindTexture(GL_TEXTURE_2D, depth);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	if (p_use_depth) {
		glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
		glDrawBuffer(GL_NONE);
	} else {
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, depth, 0);
		glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, size, size);
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rbo);
	}
	const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	CHECK_COND_V(status != 0x8CD5, false);
	return true;
}

void RasterizerGLES2::ShadowBuffer::release() {
	if (fbo)
		glDeleteFramebuffers(1, &fbo);
	if (rbo)
		glDeleteRenderbuffers(1, &rbo);
	if (depth)
		glDeleteTextures(1, &depth);
	fbo = rbo = depth = 0;
	size = 0;
	owner = nullptr;
}

bool RasterizerGLES2::_test_depth_shadow_buffer() {
	glActiveTexture(GL_TEXTURE0);
	GLuint fbo, rbo, tex;
	glGenFramebuffers(1, &fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glGenRenderbuffers(1, &rbo);
	glBindRenderbuffer(GL_RENDERBUFFER, rbo);
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 16, 16, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
	// A framebuffer without colour needs no draw buffer to be complete.
	glDrawBuffer(GL_NONE);
	const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	glBindFramebuffer(GL_FRAMEBUFFER, base_framebuffer);
	glDeleteFramebuffers(1, &fbo);
	glDeleteRenderbuffers(1, &rbo);
	glDeleteTextures(1, &tex);
	return status == GL_FRAMEBUFFER_COMPLETE;
}

void RasterizerGLES2::_release_shadow_buffers() {
	for (int i = 0; i < near_shadow_buffers.size(); i++) {
		ShadowBuffer *sb = near_shadow_buffers[i];
		if (sb->owner)
			sb->owner->near_shadow_buffer = nullptr;
		sb->release();
		memdelete(sb);
	}
	near_shadow_buffers.clear();
	blur_shadow_buffer.release();
	shadow = nullptr;
}

void RasterizerGLES2::_init_shadow_buffers() {
	_release_shadow_buffers();
	use_rgba_shadows = !_test_depth_shadow_buffer();
	glBindFramebuffer(GL_FRAMEBUFFER, base_framebuffer);

	shadow_pool_size = GLOBAL_DEF("rasterizer/max_shadow_buffer_size", 1024);
	// GL refuses textures past its limit; the pool starts at the limit.
	if (max_texture_size > 0 && shadow_pool_size > max_texture_size)
		shadow_pool_size = max_texture_size;
	shadow_pool_made = false;

	canvas_shadow_shader.set_conditional(CanvasShadowShaderGLES2::USE_DEPTH_SHADOWS, !use_rgba_shadows);
	material_shader.set_conditional(MaterialShaderGLES2::USE_DEPTH_SHADOWS, !use_rgba_shadows);
}

// Made on the first request for a buffer, not at init: at the default size
// the pool and the blur buffer hold about 9 MB that a game drawing no
// shadowed light never uses, and making them took about 8 ms of the 110 of
// CPU an empty project spent before its first frame. The request comes in
// the middle of a frame, so the bindings the buffers' set-up changes are
// put back.
void RasterizerGLES2::_make_shadow_pool() {
	shadow_pool_made = true;
	GLint framebuffer_was = 0, renderbuffer_was = 0, texture_was = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer_was);
	glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer_was);
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_was);
	if (shadow_pool_size > 15) {
		for (int size = shadow_pool_size; size > 15; size /= 2) {
			ShadowBuffer *sb = memnew(ShadowBuffer);
			if (sb->init(size, !use_rgba_shadows)) {
				near_shadow_buffers.push_back(sb);
			} else {
				sb->release();
				memdelete(sb);
			}
		}
	}
	if (shadow_pool_size > 0)
		blur_shadow_buffer.init(shadow_pool_size, !use_rgba_shadows);
	glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_was);
	glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_was);
	glBindTexture(GL_TEXTURE_2D, texture_was);
}

/* SHADOW PASSES */

void RasterizerGLES2::shadow_clear_near() {
	for (int i = 0; i < near_shadow_buffers.size(); i++) {
		ShadowBuffer *sb = near_shadow_buffers[i];
		if (sb->owner && sb->owner->near_shadow_buffer) {
			sb->owner->near_shadow_buffer = nullptr;
			sb->owner = nullptr;
		}
	}
}

bool RasterizerGLES2::shadow_allocate_near(RID p_light_instance) {
	if (!use_shadow_mapping || !use_framebuffers)
		return false;
	LightInstance *li = light_instance_owner.get(p_light_instance);
	CHECK_COND_V(!li, false);
	CHECK_COND_V(li->near_shadow_buffer, false);
	if (!shadow_pool_made)
		_make_shadow_pool();

	// A shrunk scene framebuffer gets proportionally smaller maps.
	int skip = 0;
	if (framebuffer.active) {
		for (int s = framebuffer.scale; s > 1; s /= 2)
			skip++;
	}
	for (int i = skip; i < near_shadow_buffers.size(); i++) {
		ShadowBuffer *sb = near_shadow_buffers[i];
		if (sb->owner)
			continue;
		sb->owner = li;
		li->near_shadow_buffer = sb;
		return true;
	}
	return false;
}

bool RasterizerGLES2::shadow_allocate_far(RID p_light_instance) {
	return false;
}

void RasterizerGLES2::begin_shadow_map(RID p_light_instance, int p_pass) {
	CHECK_COND(shadow);
	// Passes index the four split entries of an instance.
	CHECK_INDEX(p_pass, 4);
	shadow = light_instance_owner.get(p_light_instance);
	shadow_pass = p_pass;
	CHECK_COND(!shadow);
	opaque_render_list.clear();
	alpha_render_list.clear();
	light_instance_count = 0;
	element_order = 0;
	glCullFace(GL_FRONT);
	cull_front = true;
}

void RasterizerGLES2::end_shadow_map() {
	CHECK_COND(!shadow);

	// Every way out leaves shadow mode, so a failed pass cannot send the
	// next scene's geometry into a shadow map.
	auto leave_shadow_mode = [this]() {
		shadow = nullptr;
		glBindFramebuffer(GL_FRAMEBUFFER, current_rt ? current_rt->fbo : base_framebuffer);
		glColorMask(1, 1, 1, 1);
		glDisable(GL_SCISSOR_TEST);
	};

	glDisable(GL_BLEND);
	glDisable(GL_SCISSOR_TEST);
	glDisable(GL_DITHER);
	glEnable(GL_DEPTH_TEST);
	glDepthMask(true);

	ShadowBuffer *sb = shadow->near_shadow_buffer;
	if (!sb) {
		LIGHT_REPORT("Condition ' !sb ' is true.");
		leave_shadow_mode();
		return;
	}
	if (!shadow->base) {
		LIGHT_REPORT("Condition ' !shadow->base ' is true.");
		leave_shadow_mode();
		return;
	}
	glBindFramebuffer(GL_FRAMEBUFFER, sb->fbo);
	if (!use_rgba_shadows)
		glColorMask(0, 0, 0, 0);

	const Light *light = shadow->base;
	const int S = sb->size;
	const int H = S / 2;
	Transform camera;
	CameraMatrix projection;
	Rect2i rect;
	bool reverse_cull = false;
	bool has_rect = true;

	switch (light->type) {
		case VisualServer::LIGHT_OMNI: {
			material_shader.set_conditional(MaterialShaderGLES2::USE_DUAL_PARABOLOID, true);
			camera = shadow->transform;
			shadow->dp = Vector2(1.0 / light->vars[VisualServer::LIGHT_PARAM_RADIUS], shadow_pass == 0 ? -1.0 : 1.0);
			reverse_cull = shadow_pass == 1;
			rect = shadow_pass == 0 ? Rect2i(0, H, S, H) : Rect2i(0, 0, S, H);
			glViewport(rect.pos.x, rect.pos.y, rect.size.x, rect.size.y);
			glScissor(rect.pos.x, rect.pos.y, rect.size.x, rect.size.y);
			glEnable(GL_SCISSOR_TEST);
			shadow->projection = CameraMatrix();
		} break;
		case VisualServer::LIGHT_SPOT: {
			const float far = light->vars[VisualServer::LIGHT_PARAM_RADIUS];
			if (far <= 0) {
				LIGHT_REPORT("Condition ' far<=0 ' is true.");
				leave_shadow_mode();
				return;
			}
			float near = far * 0.005;
			if (near < 0.05)
				near = 0.05;
			projection.set_perspective(light->vars[VisualServer::LIGHT_PARAM_SPOT_ANGLE] * 2.0, 1.0, near, far);
			shadow->projection = projection;
			camera = shadow->transform;
			rect = Rect2i(0, 0, S, S);
			glViewport(0, 0, S, S);
		} break;
		case VisualServer::LIGHT_DIRECTIONAL: {
			camera = shadow->custom_transform[shadow_pass];
			projection = shadow->custom_projection[shadow_pass];
			bool split = true;
			if (light->directional_shadow_mode == VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS) {
				rect = shadow_pass == 0 ? Rect2i(0, H, S, H) : (shadow_pass == 1 ? Rect2i(0, 0, S, H) : Rect2i());
			} else if (light->directional_shadow_mode == VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS) {
				static const int corners[4][2] = { { 0, 1 }, { 0, 0 }, { 1, 1 }, { 1, 0 } };
				rect = Rect2i(corners[shadow_pass][0] * H, corners[shadow_pass][1] * H, H, H);
			} else {
				camera = shadow->custom_transform[0];
				projection = shadow->custom_projection[0];
				rect = Rect2i(0, 0, S, S);
				split = false;
			}
			glViewport(rect.pos.x, rect.pos.y, rect.size.x, rect.size.y);
			if (split) {
				glScissor(rect.pos.x, rect.pos.y, rect.size.x, rect.size.y);
				glEnable(GL_SCISSOR_TEST);
			}
		} break;
		default:
			has_rect = false;
	}

	const Transform camera_inverse = camera.affine_inverse();
	// The pass's rectangle, as its box (x0, y0, x1, y1).
	const int32_t pass_box[4] = { rect.pos.x, rect.pos.y, rect.pos.x + rect.size.x, rect.pos.y + rect.size.y };
	if (has_rect) {
		// Only the texels of the rectangle that may differ from a clear's
		// are cleared: the map ends as a whole clear would leave it.
		int32_t *d = sb->dirty;
		const int32_t x0 = MAX(d[0], pass_box[0]), y0 = MAX(d[1], pass_box[1]);
		const int32_t x1 = MIN(d[2], pass_box[2]), y1 = MIN(d[3], pass_box[3]);
		if (x0 < x1 && y0 < y1) {
			glScissor(x0, y0, x1 - x0, y1 - y0);
			glEnable(GL_SCISSOR_TEST);
			glClearColor(1, 1, 1, 1);
			glClearDepth(1.0);
			glClear(use_rgba_shadows ? (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT) : GL_DEPTH_BUFFER_BIT);
		}
		if (d[0] >= pass_box[0] && d[1] >= pass_box[1] && d[2] <= pass_box[2] && d[3] <= pass_box[3])
			d[0] = d[1] = d[2] = d[3] = 0;
		glDisable(GL_SCISSOR_TEST);
		// What this pass may draw over joins the box; an ESM blur below
		// writes its whole rectangle.
		int32_t reach[4];
		if (shadow_filter == 3 || !_shadow_pass_reach(camera_inverse, projection, pass_box, reach))
			memcpy(reach, pass_box, sizeof(reach));
		if (reach[0] < reach[2] && reach[1] < reach[3]) {
			if (d[0] >= d[2] || d[1] >= d[3]) {
				memcpy(d, reach, sizeof(reach));
			} else {
				d[0] = MIN(d[0], reach[0]);
				d[1] = MIN(d[1], reach[1]);
				d[2] = MAX(d[2], reach[2]);
				d[3] = MAX(d[3], reach[3]);
			}
		}
	}

	opaque_render_list.sort_mat_geom();
	_render_list_forward(&opaque_render_list, camera, camera_inverse, projection, reverse_cull, false, false);
	material_shader.set_conditional(MaterialShaderGLES2::USE_DUAL_PARABOLOID, false);

	if (shadow_filter == 3 && has_rect) {
		typedef CopyShaderGLES2 CS;
		copy_shader.set_conditional(CS::USE_RGBA_DEPTH, use_rgba_shadows);
		copy_shader.set_conditional(CS::USE_HIGHP_SOURCE, !use_rgba_shadows);
		const Vector2 pixel(1.0 / S, 1.0 / S);
		const int passes = (int)light->vars[VisualServer::LIGHT_PARAM_SHADOW_BLUR_PASSES];

		glDisable(GL_BLEND);
		glDisable(GL_CULL_FACE);
		glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
		for (int i = 0; i <= 8; i++)
			glDisableVertexAttribArray(i);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
		glDisable(GL_SCISSOR_TEST);
		if (use_rgba_shadows) {
			glDisable(GL_DEPTH_TEST);
		} else {
			// The blur writes depth.
			glEnable(GL_DEPTH_TEST);
			glDepthFunc(GL_ALWAYS);
			glDepthMask(true);
		}
		glActiveTexture(GL_TEXTURE0);

		const float x = rect.pos.x, y = rect.pos.y, w = rect.size.x, h = rect.size.y;
		const Vector2 src_uv[4] = { Vector2(x, y + h) / S, Vector2(x + w, y + h) / S, Vector2(x + w, y) / S, Vector2(x, y) / S };
		const float bs = blur_shadow_buffer.size > 0 ? blur_shadow_buffer.size : S;
		const Vector2 blur_uv[4] = { Vector2(x, y + h) / bs, Vector2(x + w, y + h) / bs, Vector2(x + w, y) / bs, Vector2(x, y) / bs };
		for (int i = 0; i < passes; i++) {
			glBindFramebuffer(GL_FRAMEBUFFER, blur_shadow_buffer.fbo);
			glBindTexture(GL_TEXTURE_2D, sb->depth);
			copy_shader.set_conditional(CS::SHADOW_BLUR_V_PASS, true);
			copy_shader.set_conditional(CS::SHADOW_BLUR_H_PASS, false);
			if (copy_shader.bind() || copy_shader.is_bound_ok()) {
				copy_shader.set_uniform(CS::SOURCE, 0);
				copy_shader.set_uniform(CS::PIXEL_SIZE, pixel);
				copy_shader.set_uniform(CS::PIXEL_SCALE, 1.0f);
				_draw_copy_quad(src_uv, nullptr);
			}

			glBindFramebuffer(GL_FRAMEBUFFER, sb->fbo);
			glBindTexture(GL_TEXTURE_2D, blur_shadow_buffer.depth);
			copy_shader.set_conditional(CS::SHADOW_BLUR_V_PASS, false);
			copy_shader.set_conditional(CS::SHADOW_BLUR_H_PASS, true);
			if (copy_shader.bind() || copy_shader.is_bound_ok()) {
				copy_shader.set_uniform(CS::SOURCE, 0);
				copy_shader.set_uniform(CS::PIXEL_SIZE, pixel);
				copy_shader.set_uniform(CS::PIXEL_SCALE, 1.0f);
				_draw_copy_quad(blur_uv, nullptr);
			}
		}
		glDepthFunc(GL_LEQUAL);
		copy_shader.set_conditional(CS::USE_RGBA_DEPTH, false);
		copy_shader.set_conditional(CS::USE_HIGHP_SOURCE, false);
		copy_shader.set_conditional(CS::SHADOW_BLUR_V_PASS, false);
		copy_shader.set_conditional(CS::SHADOW_BLUR_H_PASS, false);
	}

	leave_shadow_mode();
}

// The box of texels (x0, y0, x1, y1) of the pass rectangle p_rect (a box
// likewise) that the casters in the render list can draw on: the union of
// their world boxes seen through an orthographic light, a texel wider on
// each side for rounding; empty when nothing is drawn. False when that
// cannot be told: a perspective or dual-paraboloid pass (there the depth
// offset the program adds moves the corners across the map), or a caster
// other than a surface whose vertices keep to their box.
bool RasterizerGLES2::_shadow_pass_reach(const Transform &p_camera_inverse, const CameraMatrix &p_projection, const int32_t *p_rect, int32_t *r_box) const {
	if (material_shader.get_version() & ((uint64_t)1 << MaterialShaderGLES2::USE_DUAL_PARABOLOID))
		return false;
	// Affine: the last row is (0, 0, 0, 1), so no divide.
	if (p_projection.columns[0][3] != 0 || p_projection.columns[1][3] != 0 || p_projection.columns[2][3] != 0 || p_projection.columns[3][3] != 1)
		return false;
	const float w = p_rect[2] - p_rect[0], h = p_rect[3] - p_rect[1];
	// Each corner through the light's camera and its projection with
	// Transform::xform's and CameraMatrix::xform's arithmetic written out,
	// the eight corners of a box at once, a lane each, in two rows of four
	// (as _project_box places them): every sum in the products' order, so
	// each lane is the float a corner projected on its own gives. The last
	// row being (0, 0, 0, 1), the divide by w is one by 1 for a finite
	// corner, and a corner that is not finite makes x and y not finite.
	const Matrix3 &b = p_camera_inverse.basis;
	const Vector3 &o = p_camera_inverse.origin;
	const real_t(&m)[4][4] = p_projection.columns;
	const __m128 zero = _mm_setzero_ps();
	__m128 lo = _mm_set1_ps(INFINITY), hi = _mm_set1_ps(-INFINITY); // lanes (x, y, x, y)
	for (int i = 0; i < opaque_render_list.element_count; i++) {
		// A multimesh's box is the one its owner gives, which need not
		// hold every instance: only a surface's own box is taken.
		const RenderList::Element *e = opaque_render_list.elements[i];
		AABB box;
		if (e->geometry->type != Geometry::GEOMETRY_SURFACE || !_element_world_box(e, box))
			return false;
		const Vector3 cl = box.pos, ch = box.pos + box.size;
		// Lane k takes y from bit 1 and z from bit 0 of k; x is the low
		// corner's in the first row and the high one's in the second.
		const __m128 y = _mm_setr_ps(cl.y, cl.y, ch.y, ch.y);
		const __m128 z = _mm_setr_ps(cl.z, ch.z, cl.z, ch.z);
		__m128 bad = zero;
		for (int r = 0; r < 2; r++) {
			const __m128 x = _mm_set1_ps(r ? ch.x : cl.x);
			__m128 vx, vy, vz;
			lanes_xform(b, o, x, y, z, vx, vy, vz);
			const __m128 px = lanes_row(m[0][0], vx, m[1][0], vy, m[2][0], vz, m[3][0]);
			const __m128 py = lanes_row(m[0][1], vx, m[1][1], vy, m[2][1], vz, m[3][1]);
			// p - p is 0 for a finite p and NaN otherwise.
			bad = _mm_or_ps(bad, _mm_cmpneq_ps(_mm_sub_ps(px, px), zero));
			bad = _mm_or_ps(bad, _mm_cmpneq_ps(_mm_sub_ps(py, py), zero));
			lo = _mm_min_ps(lo, _mm_min_ps(_mm_unpacklo_ps(px, py), _mm_unpackhi_ps(px, py)));
			hi = _mm_max_ps(hi, _mm_max_ps(_mm_unpacklo_ps(px, py), _mm_unpackhi_ps(px, py)));
		}
		if (_mm_movemask_ps(bad))
			return false;
	}
	// The two pairs folded: only zeros of two signs could tie apart, and
	// those land on the same texel.
	lo = _mm_min_ps(lo, _mm_movehl_ps(lo, lo));
	hi = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));
	alignas(16) float lanes[8];
	_mm_store_ps(lanes, lo);
	_mm_store_ps(lanes + 4, hi);
	const float lo_x = lanes[0], lo_y = lanes[1], hi_x = lanes[4], hi_y = lanes[5];
	if (!(lo_x <= hi_x)) {
		r_box[0] = r_box[1] = r_box[2] = r_box[3] = 0;
		return true;
	}
	const auto texel = [](float p_ndc, float p_size) { return (CLAMP(p_ndc, -1.0f, 1.0f) * 0.5f + 0.5f) * p_size; };
	r_box[0] = p_rect[0] + MAX((int)std::floor(texel(lo_x, w)) - 1, 0);
	r_box[1] = p_rect[1] + MAX((int)std::floor(texel(lo_y, h)) - 1, 0);
	r_box[2] = p_rect[0] + MIN((int)std::ceil(texel(hi_x, w)) + 1, (int)w);
	r_box[3] = p_rect[1] + MIN((int)std::ceil(texel(hi_y, h)) + 1, (int)h);
	return true;
}

void RasterizerGLES2::_debug_shadows() {
	typedef CanvasShaderGLES2 CS;
	canvas_begin();
	glDisable(GL_BLEND);
	if (!_canvas_ready())
		return;
	Vector2 pos;
	const Vector2 uvs[4] = { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) };
	auto tile = [&](const ShadowBuffer &p_sb) {
		if (pos.x + 128 > viewport.width && pos.x > 0) {
			pos.x = 0;
			pos.y += 128;
		}
		Transform t;
		t.origin = Vector3(pos.x, pos.y, 0);
		canvas_shader.set_uniform(CS::MODELVIEW_MATRIX, t);
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, p_sb.depth);
		const Vector2 points[4] = { Vector2(0, 0), Vector2(128, 0), Vector2(128, 128), Vector2(0, 128) };
		_draw_gui_primitive(4, points, nullptr, uvs);
		pos.x += 128;
	};
	for (int i = 0; i < near_shadow_buffers.size(); i++) {
		if (near_shadow_buffers[i]->owner)
			tile(*near_shadow_buffers[i]);
	}
	if (shadow_filter == 3)
		tile(blur_shadow_buffer);
	canvas_last_texture = RID();
}
