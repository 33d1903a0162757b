/*
 * Keeps environment settings behind RIDs and turns a scene drawn off screen into the picture on
 * the target. end_scene asks _env_needs_framebuffer whether the scene goes through the framebuffer
 * at all, and if so calls _env_post_process after both render lists. That runs luminance, then
 * glow, then the composite, in this order because each step samples what the earlier ones wrote.
 * All passes share copy_shader, so conditionals are set before a bind, uniforms after it, and the
 * conditionals are switched off again for the next user. The adapted luminance outlives the frame
 * in ViewportData.
 */
#include "drivers/gles2/rasterizer_gles2.h"

// Environments and the post-processing that runs at the end of a scene
// drawn into the scene framebuffer: HDR luminance reduction and exposure
// adaptation, glow extraction and blur, and the composite into the target.
// Every pass draws one quad from client memory with the copy program.

#include <GL/glew.h>

#include "core/globals.h"

typedef CopyShaderGLES2 EnvCS;

/* ENVIRONMENTS */

RasterizerGLES2::Environment::Environment() {
	// With every effect off, a new environment gives _env_needs_framebuffer no reason to use the
	// framebuffer, and the effect parameters below stay idle until their effect is enabled.
	for (int i = 0; i < VisualServer::ENV_FX_MAX; i++)
		fx_enabled[i] = false;
	bg_param[VisualServer::ENV_BG_PARAM_CANVAS_MAX_LAYER] = 0;
	bg_param[VisualServer::ENV_BG_PARAM_COLOR] = Color(0, 0, 0);
	bg_param[VisualServer::ENV_BG_PARAM_TEXTURE] = RID();
	bg_param[VisualServer::ENV_BG_PARAM_CUBEMAP] = RID();
	bg_param[VisualServer::ENV_BG_PARAM_ENERGY] = 1.0;
	bg_param[VisualServer::ENV_BG_PARAM_SCALE] = 1.0;
	bg_param[VisualServer::ENV_BG_PARAM_GLOW] = 0.0;

	// Parameters are Variants and are converted where a pass reads them. This one becomes the int
	// loop count in _process_glow_bloom: 1 means one vertical and one horizontal blur.
	fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLUR_PASSES] = 1;
	fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLUR_SCALE] = 1.0;
	fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLUR_STRENGTH] = 1.0;
	fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLUR_BLEND_MODE] = 0;
	fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLOOM] = 0.0;
	fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLOOM_TRESHOLD] = 0.5;
	fx_param[VisualServer::ENV_FX_PARAM_DOF_BLUR_PASSES] = 1;
	fx_param[VisualServer::ENV_FX_PARAM_DOF_BLUR_BEGIN] = 100.0;
	fx_param[VisualServer::ENV_FX_PARAM_DOF_BLUR_RANGE] = 10.0;
	fx_param[VisualServer::ENV_FX_PARAM_HDR_TONEMAPPER] = 0;
	fx_param[VisualServer::ENV_FX_PARAM_HDR_EXPOSURE] = 0.4;
	fx_param[VisualServer::ENV_FX_PARAM_HDR_WHITE] = 1.0;
	fx_param[VisualServer::ENV_FX_PARAM_HDR_GLOW_TRESHOLD] = 0.95;
	fx_param[VisualServer::ENV_FX_PARAM_HDR_GLOW_SCALE] = 0.2;
	// Minimum and maximum luminance go to the one-texel reduction step, together with the adjust
	// speed below and the frame's time step.
	fx_param[VisualServer::ENV_FX_PARAM_HDR_MIN_LUMINANCE] = 0.4;
	fx_param[VisualServer::ENV_FX_PARAM_HDR_MAX_LUMINANCE] = 8.0;
	fx_param[VisualServer::ENV_FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED] = 0.5;
	fx_param[VisualServer::ENV_FX_PARAM_FOG_BEGIN] = 100.0;
	fx_param[VisualServer::ENV_FX_PARAM_FOG_BEGIN_COLOR] = Color(0, 0, 0);
	fx_param[VisualServer::ENV_FX_PARAM_FOG_END_COLOR] = Color(0, 0, 0);
	fx_param[VisualServer::ENV_FX_PARAM_FOG_ATTENUATION] = 1.0;
	fx_param[VisualServer::ENV_FX_PARAM_FOG_BG] = true;
	fx_param[VisualServer::ENV_FX_PARAM_BCS_BRIGHTNESS] = 1.0;
	fx_param[VisualServer::ENV_FX_PARAM_BCS_CONTRAST] = 1.0;
	fx_param[VisualServer::ENV_FX_PARAM_BCS_SATURATION] = 1.0;
}

// The owner maps the new RID to a heap object; _free_environment is the counterpart that releases
// both.
RID RasterizerGLES2::environment_create() {
	return environment_owner.make_rid(memnew(Environment));
}

// The mode is range-checked before the RID is looked up, and a bad mode or unknown RID leaves the
// environment unchanged. The new mode shows the next time end_scene runs with this environment.
void RasterizerGLES2::environment_set_background(RID p_environment, VisualServer::EnvironmentBG p_bg) {
	CHECK_INDEX(p_bg, VisualServer::ENV_BG_MAX);
	Environment *env = environment_owner.get(p_environment);
	CHECK_COND(!env);
	env->bg_mode = p_bg;
}

// An unknown RID yields ENV_BG_MAX, which the setter refuses as a mode, so a caller can tell it
// from a stored one.
VisualServer::EnvironmentBG RasterizerGLES2::environment_get_background(RID p_environment) {
	const Environment *env = environment_owner.get(p_environment);
	CHECK_COND_V(!env, VisualServer::ENV_BG_MAX);
	return env->bg_mode;
}

// p_param indexes a fixed array, so it is checked before anything is written. The value's type and
// range are not checked here: it is stored as given and converted only when a pass reads it.
void RasterizerGLES2::environment_set_background_param(RID p_environment, VisualServer::EnvironmentBGParam p_param, const Variant &p_value) {
	CHECK_INDEX(p_param, VisualServer::ENV_BG_PARAM_MAX);
	Environment *env = environment_owner.get(p_environment);
	CHECK_COND(!env);
	env->bg_param[p_param] = p_value;
}

// Both a parameter out of range and an unknown RID return an empty Variant, the same as a
// parameter that holds nothing.
Variant RasterizerGLES2::environment_get_background_param(RID p_environment, VisualServer::EnvironmentBGParam p_param) {
	CHECK_INDEX_V(p_param, VisualServer::ENV_BG_PARAM_MAX, Variant());
	const Environment *env = environment_owner.get(p_environment);
	CHECK_COND_V(!env, Variant());
	return env->bg_param[p_param];
}

// Only flips the flag: the effect's parameters keep their values while it is off, so enabling it
// again brings back the earlier look.
void RasterizerGLES2::environment_set_enable_fx(RID p_environment, VisualServer::EnvironmentFx p_effect, bool p_enabled) {
	CHECK_INDEX(p_effect, VisualServer::ENV_FX_MAX);
	Environment *env = environment_owner.get(p_environment);
	CHECK_COND(!env);
	env->fx_enabled[p_effect] = p_enabled;
}

bool RasterizerGLES2::environment_is_fx_enabled(RID p_environment, VisualServer::EnvironmentFx p_effect) {
	CHECK_INDEX_V(p_effect, VisualServer::ENV_FX_MAX, false);
	const Environment *env = environment_owner.get(p_environment);
	CHECK_COND_V(!env, false);
	return env->fx_enabled[p_effect];
}

// Follows the same rules as environment_set_background_param. Values read as int, such as the blur
// passes, the blend mode and the tonemapper, lose any fraction in the conversion.
void RasterizerGLES2::environment_fx_set_param(RID p_environment, VisualServer::EnvironmentFxParam p_param, const Variant &p_value) {
	CHECK_INDEX(p_param, VisualServer::ENV_FX_PARAM_MAX);
	Environment *env = environment_owner.get(p_environment);
	CHECK_COND(!env);
	env->fx_param[p_param] = p_value;
}

Variant RasterizerGLES2::environment_fx_get_param(RID p_environment, VisualServer::EnvironmentFxParam p_param) {
	CHECK_INDEX_V(p_param, VisualServer::ENV_FX_PARAM_MAX, Variant());
	const Environment *env = environment_owner.get(p_environment);
	CHECK_COND_V(!env, Variant());
	return env->fx_param[p_param];
}

void RasterizerGLES2::_free_environment(RID p_rid) {
	Environment *env = environment_owner.get(p_rid);
	CHECK_COND(!env);
	for (int i = 0; i < VisualServer::ENV_BG_PARAM_MAX; i++)
		env->bg_param[i] = Variant();
	for (int i = 0; i < VisualServer::ENV_FX_PARAM_MAX; i++)
		env->fx_param[i] = Variant();
	// The RID is withdrawn before the memory is deleted, so that it never resolves to a freed
	// object.
	environment_owner.free(p_rid);
	memdelete(env);
}

/* CANVAS BACKGROUND AND SCREEN QUADS */

void RasterizerGLES2::begin_canvas_bg() {
	// The canvas is drawn into the scene framebuffer ahead of the scene. using_canvas_bg then
	// makes _env_needs_framebuffer answer true, so that the scene joins the canvas there and both
	// reach the target in the composite; end_scene clears the flag.
	if (framebuffer.active) {
		using_canvas_bg = true;
		glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.fbo);
		glViewport(0, 0, viewport.width, viewport.height);
	} else {
		using_canvas_bg = false;
	}
}

// The corners run clockwise from the top left, as the triangle fan needs. The uvs below pair with
// them by index, with v = 1 at the top because GL textures start at the bottom row.
static const Vector2 env_quad_positions[4] = { Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1), Vector2(-1, -1) };
static const Vector2 env_quad_uvs[4] = { Vector2(0, 1), Vector2(1, 1), Vector2(1, 0), Vector2(0, 0) };

// Expects no buffer bound to GL_ARRAY_BUFFER, since GL would otherwise take these client pointers
// as offsets into it; _copy_to_texscreen and _env_post_process unbind it first. p_uvs may be a
// caller's local array, because glDrawArrays has read client memory by the time it returns.
void RasterizerGLES2::_draw_copy_quad(const Vector2 *p_uvs, const Vector2 *p_uv2s) {
	glEnableVertexAttribArray(0);
	glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vector2), env_quad_positions);
	glDisableVertexAttribArray(3);
	glEnableVertexAttribArray(4);
	glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(Vector2), p_uvs);
	if (p_uv2s) {
		glEnableVertexAttribArray(5);
		glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, sizeof(Vector2), p_uv2s);
	} else {
		glDisableVertexAttribArray(5);
	}
	glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
	render_info.draw_calls++;
	// Switched off again so that no later draw reads through pointers to arrays that may have gone
	// out of scope.
	glDisableVertexAttribArray(0);
	glDisableVertexAttribArray(4);
	glDisableVertexAttribArray(5);
}

// The scale is part of the divisor because end_scene draws the scene into viewport size / scale
// pixels. With a viewport 800 wide, a framebuffer 1024 wide and scale 2, the scene fills 400
// pixels and sx is 800 / 2048 = 0.390625, which is 400 / 1024. The second uv set stays at 0 to 1.
void RasterizerGLES2::_copy_screen_quad() {
	// Only the part of the framebuffer that the viewport covers is read.
	const float sx = framebuffer.width > 0 ? viewport.width / float(framebuffer.scale * framebuffer.width) : 1;
	const float sy = framebuffer.height > 0 ? viewport.height / float(framebuffer.scale * framebuffer.height) : 1;
	Vector2 uvs[4];
	for (int i = 0; i < 4; i++)
		uvs[i] = Vector2(env_quad_uvs[i].x * sx, env_quad_uvs[i].y * sy);
	_draw_copy_quad(uvs, env_quad_uvs);
}

// Binds the copy program with its current conditionals: false when the
// variant cannot be used, and the pass is skipped.
static bool env_bind_copy(CopyShaderGLES2 &p_copy) {
	// The conditionals set so far choose the variant, so they must be set before this call, and
	// uniforms after it. When a pass is skipped, its target keeps what it held before.
	p_copy.bind();
	return p_copy.is_bound_ok();
}

// Runs in the middle of _render_list_forward, before the first material that reads the screen. It
// changes bindings and state the walk tracks, so the walk forgets its previous material, light and
// geometry afterwards and turns blending and the depth test back on.
void RasterizerGLES2::_copy_to_texscreen() {
	glDisable(GL_CULL_FACE);
	// With the depth test off GL writes no depth either, so the scene's depth survives the copy
	// for the elements still to be drawn.
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_SCISSOR_TEST);
	glDisable(GL_POINT_SPRITE);
	glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
	glDisable(GL_BLEND);
	glBlendEquation(GL_FUNC_ADD);
	if (current_rt && current_rt_transparent)
		glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
	else
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	for (int i = 0; i <= 8; i++)
		glDisableVertexAttribArray(i);

	glActiveTexture(GL_TEXTURE0);
	// The copy goes to a second framebuffer because a texture may not be sampled while it is
	// attached to the target being drawn. The viewport is left as the scene set it, so each pixel
	// lands at its own place.
	glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.sample_fbo);
	glBindTexture(GL_TEXTURE_2D, framebuffer.color);
	if (env_bind_copy(copy_shader)) {
		copy_shader.set_uniform(EnvCS::SOURCE, 0);
		_copy_screen_quad();
	}
	glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.fbo);
}

/* POST-PROCESSING */

bool RasterizerGLES2::_env_needs_framebuffer(const Environment *p_env, bool p_texscreen_used) const {
	// Without a framebuffer the answer is false even when effects are enabled, and end_scene then
	// draws straight into the target.
	if (!framebuffer.active)
		return false;
	// These three need it whatever the environment: the canvas already lies in the framebuffer, a
	// screen-reading material needs a texture to copy from, and a scale other than 1 draws at
	// another resolution than the target's.
	if (using_canvas_bg || p_texscreen_used || framebuffer.scale != 1)
		return true;
	if (!p_env)
		return false;
	// Fog and the ambient light are drawn by the scene pass itself; every
	// other effect works on the finished picture. Drawn straight into the
	// target, a scene without them saves a full-screen copy and a clear.
	for (int i = 0; i < VisualServer::ENV_FX_MAX; i++) {
		if (i != VisualServer::ENV_FX_FOG && i != VisualServer::ENV_FX_AMBIENT_LIGHT && p_env->fx_enabled[i])
			return true;
	}
	return false;
}

void RasterizerGLES2::_process_hdr(Environment *p_env, ViewportData *p_vd) {
	FrameBuffer &fb = framebuffer;
	CHECK_COND(!p_vd || fb.luminance.empty());
	glActiveTexture(GL_TEXTURE0);

	// Scene colour to luminance.
	glBindFramebuffer(GL_FRAMEBUFFER, fb.luminance[0].fbo);
	glBindTexture(GL_TEXTURE_2D, fb.color);
	copy_shader.set_conditional(EnvCS::USE_HDR_COPY, true);
	// The whole square level is filled whatever the viewport's shape; the picture is stretched to
	// fit, and _copy_screen_quad leaves out the unused part of the framebuffer.
	glViewport(0, 0, fb.luminance[0].size, fb.luminance[0].size);
	if (env_bind_copy(copy_shader)) {
		copy_shader.set_uniform(EnvCS::SOURCE, 0);
		_copy_screen_quad();
	}
	copy_shader.set_conditional(EnvCS::USE_HDR_COPY, false);

	// Reduce by 3 per level; the one-texel level stores the adapted value.
	copy_shader.set_conditional(EnvCS::USE_HDR_REDUCE, true);
	// Each level samples the one before it, so the order is fixed. PIXEL_SIZE is one texel of the
	// source, not of the target: reading a level of 9 texels a side gives 1/9.
	for (int i = 1; i < fb.luminance.size(); i++) {
		FrameBuffer::Luminance &level = fb.luminance[i];
		const int prev_size = fb.luminance[i - 1].size;
		glBindFramebuffer(GL_FRAMEBUFFER, level.fbo);
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, fb.luminance[i - 1].color);
		glViewport(0, 0, level.size, level.size);
		const bool store = level.size == 1;
		copy_shader.set_conditional(EnvCS::USE_HDR_STORE, store);
		// A skipped last level also skips the swap below, so the viewport keeps the luminance of
		// an earlier frame.
		if (!env_bind_copy(copy_shader))
			continue;
		copy_shader.set_uniform(EnvCS::PIXEL_SIZE, Vector2(1.0 / prev_size, 1.0 / prev_size));
		copy_shader.set_uniform(EnvCS::SOURCE, 0);
		// The luminance stored by the previous frame is put on unit 1 beside the new one on unit
		// 0, so the program has both, along with the elapsed time, the speed and the limits.
		if (store) {
			glActiveTexture(GL_TEXTURE1);
			glBindTexture(GL_TEXTURE_2D, p_vd->lum_color);
			copy_shader.set_uniform(EnvCS::SOURCE_VD_LUM, 1);
			copy_shader.set_uniform(EnvCS::HDR_TIME_DELTA, (float)time_delta);
			copy_shader.set_uniform(EnvCS::HDR_EXP_ADJ_SPEED, (float)p_env->fx_param[VisualServer::ENV_FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED]);
			copy_shader.set_uniform(EnvCS::MIN_LUMINANCE, (float)p_env->fx_param[VisualServer::ENV_FX_PARAM_HDR_MIN_LUMINANCE]);
			copy_shader.set_uniform(EnvCS::MAX_LUMINANCE, (float)p_env->fx_param[VisualServer::ENV_FX_PARAM_HDR_MAX_LUMINANCE]);
			glActiveTexture(GL_TEXTURE0);
			// The bound target becomes the viewport's stored luminance; the
			// old stored pair serves as this level next frame.
			SWAP(level.fbo, p_vd->lum_fbo);
			// Framebuffer and texture are swapped together, or drawing into one would no longer
			// fill the other.
			SWAP(level.color, p_vd->lum_color);
		}
		// The swap exchanged only the stored names. GL still has the former level bound as the
		// target and the old luminance on unit 1, so this draw reads the old value and writes the
		// new one without touching the same texture twice.
		_draw_copy_quad(env_quad_uvs, nullptr);
	}
	copy_shader.set_conditional(EnvCS::USE_HDR_REDUCE, false);
	copy_shader.set_conditional(EnvCS::USE_HDR_STORE, false);
	// Adaptation advances with time, so another frame is asked for even if nothing in the scene
	// moves.
	draw_next_frame = true;
}

void RasterizerGLES2::_process_glow_bloom(Environment *p_env, ViewportData *p_vd) {
	FrameBuffer &fb = framebuffer;
	// p_vd is null when the scene is composited without HDR, and then the glow copy uses no
	// luminance or tone mapping uniforms. With HDR, _process_hdr must have run first, since
	// lum_color is this frame's value only after its swap.
	const bool hdr = p_vd && p_env->fx_enabled[VisualServer::ENV_FX_HDR];
	glActiveTexture(GL_TEXTURE0);
	glBindFramebuffer(GL_FRAMEBUFFER, fb.blur[0].fbo);
	glBindTexture(GL_TEXTURE_2D, fb.color);
	copy_shader.set_conditional(EnvCS::USE_GLOW_COPY, true);
	copy_shader.set_conditional(EnvCS::USE_HDR, hdr);
	glViewport(0, 0, fb.blur_size, fb.blur_size);
	if (env_bind_copy(copy_shader)) {
		if (hdr) {
			glActiveTexture(GL_TEXTURE2);
			glBindTexture(GL_TEXTURE_2D, p_vd->lum_color);
			copy_shader.set_uniform(EnvCS::HDR_SOURCE, 2);
			copy_shader.set_uniform(EnvCS::TONEMAP_EXPOSURE, (float)p_env->fx_param[VisualServer::ENV_FX_PARAM_HDR_EXPOSURE]);
			copy_shader.set_uniform(EnvCS::TONEMAP_WHITE, (float)p_env->fx_param[VisualServer::ENV_FX_PARAM_HDR_WHITE]);
			copy_shader.set_uniform(EnvCS::HDR_GLOW_TRESHOLD, (float)p_env->fx_param[VisualServer::ENV_FX_PARAM_HDR_GLOW_TRESHOLD]);
			copy_shader.set_uniform(EnvCS::HDR_GLOW_SCALE, (float)p_env->fx_param[VisualServer::ENV_FX_PARAM_HDR_GLOW_SCALE]);
			// Back to unit 0: the blur loop below binds its sources on whichever unit is active
			// and samples unit 0.
			glActiveTexture(GL_TEXTURE0);
		}
		copy_shader.set_uniform(EnvCS::BLOOM, (float)p_env->fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLOOM]);
		copy_shader.set_uniform(EnvCS::BLOOM_TRESHOLD, (float)p_env->fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLOOM_TRESHOLD]);
		copy_shader.set_uniform(EnvCS::SOURCE, 0);
		_copy_screen_quad();
	}
	copy_shader.set_conditional(EnvCS::USE_GLOW_COPY, false);
	copy_shader.set_conditional(EnvCS::USE_HDR, false);

	const int passes = p_env->fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLUR_PASSES];
	const Vector2 pixel(1.0 / fb.blur_size, 1.0 / fb.blur_size);
	const float scale = p_env->fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLUR_SCALE];
	const float strength = p_env->fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLUR_STRENGTH];
	// The two blur textures take turns as source and target, because neither can be both at once.
	// A pass always ends in blur 0, which the composite reads: 2 passes go 0 to 1, 1 to 0, 0 to 1,
	// 1 to 0. A count of 0 or less skips the loop and leaves the glow unblurred.
	for (int i = 0; i < passes; i++) {
		for (int axis = 0; axis < 2; axis++) {
			// Vertical from blur 0 into blur 1, then horizontal back.
			glBindFramebuffer(GL_FRAMEBUFFER, fb.blur[axis == 0 ? 1 : 0].fbo);
			glBindTexture(GL_TEXTURE_2D, fb.blur[axis == 0 ? 0 : 1].color);
			copy_shader.set_conditional(EnvCS::BLUR_V_PASS, axis == 0);
			copy_shader.set_conditional(EnvCS::BLUR_H_PASS, axis == 1);
			if (!env_bind_copy(copy_shader))
				continue;
			copy_shader.set_uniform(EnvCS::SOURCE, 0);
			copy_shader.set_uniform(EnvCS::PIXEL_SIZE, pixel);
			copy_shader.set_uniform(EnvCS::PIXEL_SCALE, scale);
			copy_shader.set_uniform(EnvCS::BLUR_MAGNITUDE, strength);
			_draw_copy_quad(env_quad_uvs, nullptr);
		}
	}
	copy_shader.set_conditional(EnvCS::BLUR_V_PASS, false);
	copy_shader.set_conditional(EnvCS::BLUR_H_PASS, false);
	copy_shader.set_conditional(EnvCS::USE_HDR, false);
}

// p_env may be null, as when only a screen-reading material or the canvas called for the
// framebuffer; every effect is then off. p_vd is needed for HDR alone.
void RasterizerGLES2::_env_post_process(Environment *p_env, ViewportData *p_vd) {
	for (int i = 0; i <= 8; i++)
		glDisableVertexAttribArray(i);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	// With blending off, the passes and the composite replace the pixels they cover, whatever the
	// alpha.
	glDisable(GL_BLEND);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_CULL_FACE);
	glDisable(GL_SCISSOR_TEST);
	glDepthMask(false);

	bool hdr = p_env && p_env->fx_enabled[VisualServer::ENV_FX_HDR];
	if (hdr && !p_vd) {
		// The stored luminance lives in the viewport data; without one the
		// scene is composited without tone mapping.
		PRINT_ERROR("Condition ' !p_vd ' is true.");
		hdr = false;
	}
	const bool glow = p_env && p_env->fx_enabled[VisualServer::ENV_FX_GLOW];

	if (hdr) {
		const int tonemapper = p_env->fx_param[VisualServer::ENV_FX_PARAM_HDR_TONEMAPPER];
		copy_shader.set_conditional(EnvCS::USE_LOG_TONEMAPPER, tonemapper == VisualServer::ENV_FX_HDR_TONE_MAPPER_LOG);
		// Auto white is chosen on top of Reinhardt, so that mode turns on both conditionals, while
		// plain Reinhardt turns on this one only. Any mode not named here leaves all three off.
		copy_shader.set_conditional(EnvCS::USE_REINHARDT_TONEMAPPER, tonemapper == VisualServer::ENV_FX_HDR_TONE_MAPPER_REINHARDT || tonemapper == VisualServer::ENV_FX_HDR_TONE_MAPPER_REINHARDT_AUTOWHITE);
		copy_shader.set_conditional(EnvCS::USE_AUTOWHITE, tonemapper == VisualServer::ENV_FX_HDR_TONE_MAPPER_REINHARDT_AUTOWHITE);
		_process_hdr(p_env, p_vd);
	}
	if (glow) {
		_process_glow_bloom(p_env, hdr ? p_vd : nullptr);
		const int mode = p_env->fx_param[VisualServer::ENV_FX_PARAM_GLOW_BLUR_BLEND_MODE];
		// A blend mode that is neither of these leaves both off, and USE_GLOW alone then selects
		// how the glow is added.
		copy_shader.set_conditional(EnvCS::USE_GLOW_SCREEN, mode == VisualServer::ENV_FX_BLUR_BLEND_MODE_SCREEN);
		copy_shader.set_conditional(EnvCS::USE_GLOW_SOFTLIGHT, mode == VisualServer::ENV_FX_BLUR_BLEND_MODE_SOFTLIGHT);
	}

	// Composite into the target.
	if (current_rt) {
		glBindFramebuffer(GL_FRAMEBUFFER, current_rt->fbo);
		glViewport(0, 0, viewport.width, viewport.height);
	} else {
		glBindFramebuffer(GL_FRAMEBUFFER, base_framebuffer);
		// The viewport's y counts from the top of the window and GL's from the bottom. In a window
		// 600 high, a viewport at y 100 with height 200 starts at 600 - (100 + 200) = 300.
		glViewport(viewport.x, (int)(window_size.height - (viewport.y + viewport.height)), viewport.width, viewport.height);
	}
	const bool bcs = p_env && p_env->fx_enabled[VisualServer::ENV_FX_BCS];
	const bool fxaa = p_env && p_env->fx_enabled[VisualServer::ENV_FX_FXAA];
	copy_shader.set_conditional(EnvCS::USE_BCS, bcs);
	copy_shader.set_conditional(EnvCS::USE_SRGB, p_env && p_env->fx_enabled[VisualServer::ENV_FX_SRGB]);
	copy_shader.set_conditional(EnvCS::USE_GLOW, glow);
	copy_shader.set_conditional(EnvCS::USE_HDR, hdr);
	copy_shader.set_conditional(EnvCS::USE_FXAA, fxaa);
	copy_shader.set_conditional(EnvCS::USE_NO_ALPHA, true);
	if (env_bind_copy(copy_shader)) {
		// Texture units must not clash within this draw: the scene is on 0, the glow on 1 and the
		// luminance on 2.
		if (glow) {
			glActiveTexture(GL_TEXTURE1);
			glBindTexture(GL_TEXTURE_2D, framebuffer.blur[0].color);
			copy_shader.set_uniform(EnvCS::GLOW_SOURCE, 1);
		}
		if (hdr) {
			glActiveTexture(GL_TEXTURE2);
			glBindTexture(GL_TEXTURE_2D, p_vd->lum_color);
			copy_shader.set_uniform(EnvCS::HDR_SOURCE, 2);
			copy_shader.set_uniform(EnvCS::TONEMAP_EXPOSURE, (float)p_env->fx_param[VisualServer::ENV_FX_PARAM_HDR_EXPOSURE]);
			copy_shader.set_uniform(EnvCS::TONEMAP_WHITE, (float)p_env->fx_param[VisualServer::ENV_FX_PARAM_HDR_WHITE]);
		}
		if (fxaa)
			copy_shader.set_uniform(EnvCS::PIXEL_SIZE, Vector2(1.0 / viewport.width, 1.0 / viewport.height));
		if (bcs) {
			copy_shader.set_uniform(EnvCS::BCS, Vector3(p_env->fx_param[VisualServer::ENV_FX_PARAM_BCS_BRIGHTNESS], p_env->fx_param[VisualServer::ENV_FX_PARAM_BCS_CONTRAST], p_env->fx_param[VisualServer::ENV_FX_PARAM_BCS_SATURATION]));
		}
		// Bound last so that unit 0 is the active one when the function returns.
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, framebuffer.color);
		copy_shader.set_uniform(EnvCS::SOURCE, 0);
		_copy_screen_quad();
	}

	// The background and screen copies use the same program, and a conditional left on would pick
	// the wrong variant for them. Any conditional newly set for the composite belongs in this list
	// too.
	static const EnvCS::Conditionals cleared[] = { EnvCS::USE_BCS, EnvCS::USE_SRGB, EnvCS::USE_GLOW, EnvCS::USE_HDR, EnvCS::USE_NO_ALPHA, EnvCS::USE_FXAA, EnvCS::USE_GLOW_SCREEN, EnvCS::USE_GLOW_SOFTLIGHT, EnvCS::USE_REINHARDT_TONEMAPPER, EnvCS::USE_AUTOWHITE, EnvCS::USE_LOG_TONEMAPPER };
	for (EnvCS::Conditionals c : cleared)
		copy_shader.set_conditional(c, false);
	material_shader.set_conditional(MaterialShaderGLES2::USE_8BIT_HDR, false);

	// hdr was cleared above when p_vd is null, so the debug view gets valid viewport data here.
	if (hdr && (bool)GLOBAL_DEF("rasterizer/debug_hdr", false))
		_debug_luminances(p_vd);
}

/* DEBUG VIEWS */

// Moves a 128 by 128 debug tile p_step to the right, down a row when the
// next tile would pass the viewport width.
static void env_advance_tile(Vector2 &r_pos, float p_step, float p_width) {
	// With a step of 64 and a width of 800, x runs from 0 to 640, where the tile ends at 768. The
	// next would be at 704 and end at 832, so it goes to x = 0, one row down.
	r_pos.x += p_step;
	if (r_pos.x + 128 > p_width) {
		r_pos.x = 0;
		r_pos.y += 128;
	}
}

void RasterizerGLES2::_debug_luminances(ViewportData *p_vd) {
	typedef CanvasShaderGLES2 CVS;
	canvas_shader.set_conditional(CVS::DEBUG_ENCODED_32, !use_fp16_fb);
	canvas_begin();
	glDisable(GL_BLEND);
	canvas_shader.bind();
	if (_canvas_ready()) {
		const Vector2 points[4] = { Vector2(0, 0), Vector2(128, 0), Vector2(128, 128), Vector2(0, 128) };
		const Vector2 uvs[4] = { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) };
		Vector2 pos;
		// The viewport's stored luminance comes as one extra tile after the levels. Only that last
		// index reads p_vd, and it exists only when p_vd is given.
		const int count = framebuffer.luminance.size() + (p_vd ? 1 : 0);
		for (int i = 0; i < count; i++) {
			Transform t;
			t.origin = Vector3(pos.x, pos.y, 0);
			canvas_shader.set_uniform(CVS::MODELVIEW_MATRIX, t);
			glActiveTexture(GL_TEXTURE0);
			glBindTexture(GL_TEXTURE_2D, i < framebuffer.luminance.size() ? framebuffer.luminance[i].color : p_vd->lum_color);
			_draw_gui_primitive(4, points, nullptr, uvs);
			env_advance_tile(pos, 64, viewport.width);
		}
	}
	canvas_shader.set_conditional(CVS::DEBUG_ENCODED_32, false);
	// The tiles bound their textures directly through GL, so the canvas's record of its last
	// texture is dropped and the next canvas draw binds its own.
	canvas_last_texture = RID();
}

void RasterizerGLES2::_debug_samplers() {
	typedef CanvasShaderGLES2 CVS;
	canvas_shader.set_conditional(CVS::DEBUG_ENCODED_32, false);
	canvas_begin();
	glDisable(GL_BLEND);
	// The tiles pass no colours, so attribute 3 gets a constant white for when its array is off.
	glVertexAttrib4f(3, 1, 1, 1, 1);
	canvas_shader.bind();
	if (!_canvas_ready())
		return;
	const Vector2 points[4] = { Vector2(0, 0), Vector2(128, 0), Vector2(128, 128), Vector2(0, 128) };
	const Vector2 uvs[4] = { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) };
	Vector2 pos;
	List<RID> samplers;
	sampled_light_owner.get_owned_list(&samplers);
	// One tile for each sampled light that exists, whether or not an instance uses it; with none
	// the loop draws nothing.
	for (List<RID>::Element *E = samplers.front(); E; E = E->next()) {
		Transform t;
		t.origin = Vector3(pos.x, pos.y, 0);
		canvas_shader.set_uniform(CVS::MODELVIEW_MATRIX, t);
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, sampled_light_owner.get(E->get())->texture);
		_draw_gui_primitive(4, points, nullptr, uvs);
		env_advance_tile(pos, 64, viewport.width);
	}
	canvas_last_texture = RID();
}
