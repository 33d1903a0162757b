#include <GL/glew.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>

#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "drivers/gles2/rasterizer_gles2.h"

// The forward pass: end_scene and the walk over one sorted render list,
// binding per element only what differs from the element before, and the
// per-element set-up and draw calls it uses.

typedef MaterialShaderGLES2 MS;

static const GLenum gl_primitive[7] = { GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_LINE_LOOP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN };

static inline float srgb_to_linear(float p_x) {
	return p_x < 0.04045 ? p_x * 0.0773993808 : std::pow((p_x + 0.055) * 0.9478672986, 2.4);
}

bool RasterizerGLES2::_env_fx(VisualServer::EnvironmentFx p_fx) const {
	return current_env && current_env->fx_enabled[p_fx];
}

Color RasterizerGLES2::_scene_color(const Color &p_color) const {
	return _convert_color(p_color);
}

// The first texture unit that material textures may not take: the last
// four hold the shadow map, the skeleton, and the baked-light textures.
int RasterizerGLES2::_material_texture_unit_limit() const {
	return max_texture_units - 4;
}

// A fixed material of the Lambert model whose specular colour is black and
// untextured adds nothing with its specular term: its programs leave the
// term out (NO_SPECULAR). Only while the material still draws with the
// shader its fixed settings made.
bool RasterizerGLES2::_material_without_specular(const Material *p_material) const {
	const FixedMaterial *fm = get_fixed_material(p_material->self);
	if (!fm || !fm->current_key.is_valid())
		return false;
	const FixedMaterialShaderKey &key = fm->current_key;
	if (key.get_light_shader() != VisualServer::FIXED_MATERIAL_LIGHT_SHADER_LAMBERT || key.has_texture(VisualServer::FIXED_MATERIAL_PARAM_SPECULAR))
		return false;
	const FixedMaterialShader *fms = get_fixed_material_shader(key);
	if (!fms || fms->shader != p_material->shader)
		return false;
	const Variant &specular = fm->params[VisualServer::FIXED_MATERIAL_PARAM_SPECULAR];
	if (specular.get_type() != Variant::COLOR)
		return false;
	const Color c = specular;
	return c.r == 0 && c.g == 0 && c.b == 0;
}

// A fixed material of the Lambert model whose diffuse and emission are
// single colours (no texture, detail texture or colour array): its light
// products are the same in every pixel of a draw, so they are made once on
// the CPU (FLAT_DIFFUSE), from the colours the material hands its program.
// Only while the material still draws with the shader its fixed settings
// made.
bool RasterizerGLES2::_material_flat_colors(const Material *p_material, Color &r_diffuse, Color &r_emission) const {
	const FixedMaterial *fm = get_fixed_material(p_material->self);
	if (!fm || !fm->current_key.is_valid())
		return false;
	const FixedMaterialShaderKey &key = fm->current_key;
	if (key.get_light_shader() != VisualServer::FIXED_MATERIAL_LIGHT_SHADER_LAMBERT || key.uses_color_array())
		return false;
	for (int param : { VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE, VisualServer::FIXED_MATERIAL_PARAM_DETAIL, VisualServer::FIXED_MATERIAL_PARAM_EMISSION }) {
		if (key.has_texture(param))
			return false;
	}
	const FixedMaterialShader *fms = get_fixed_material_shader(key);
	if (!fms || fms->shader != p_material->shader)
		return false;
	Color *out[2] = { &r_diffuse, &r_emission };
	const int params[2] = { VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE, VisualServer::FIXED_MATERIAL_PARAM_EMISSION };
	for (int i = 0; i < 2; i++) {
		const Map<StringName, Material::UniformData>::Element *E = p_material->shader_params.find(fixed_param_names[params[i]]);
		if (!E || E->get().index < 0 || E->get().value.get_type() != Variant::COLOR)
			return false;
		*out[i] = _scene_color(E->get().value);
	}
	return true;
}

static bool is_finite(const Color &p_c) {
	return std::isfinite(p_c.r) && std::isfinite(p_c.g) && std::isfinite(p_c.b);
}

static bool is_zero(const Color &p_c) {
	return p_c.r == 0 && p_c.g == 0 && p_c.b == 0;
}

// The terms of a material's program that its constants make identities,
// left out of its variant, so the picture is the same to the bit:
// - r_white_diffuse: a fixed material's diffuse colour is exactly
//   (1, 1, 1, 1) as the program would be given it: each product by it is
//   the other factor.
// - r_no_ambient, r_no_emission: a product that is zero in every channel
//   (+0 or -0) is not added (x + 0 is x, but for the sign of a zero, which
//   no target keeps). The pass factor is 0 in an additive draw and 1 in a
//   first one, and an additive draw is given no ambient light: the ambient
//   product (factor * ambient) * diffuse is zero in each additive draw of a
//   finite diffuse, and in a first one too where the pass's ambient light
//   is zero in every channel (none, or black), and the emission product
//   factor * emission is zero without emission, or in an additive draw of
//   a finite one.
// Only for a material drawn with the code its fixed settings made (a
// user's code can make its colours anything), or, for the ambient, with no
// code at all (the program's own diffuse 0.9; its emission of 0 the GL
// compiler drops itself), lit per pixel or per vertex. An emission texture
// keeps its add (a float texel can be infinite, and inf * 0 is NaN), and so
// does the ambient of a diffuse multiplied by a texture or colour array,
// except in the programs of flat colours.
void RasterizerGLES2::_material_identity_terms(const Material *p_material, bool p_fragment_light, bool p_additive, bool &r_white_diffuse, bool &r_no_ambient, bool &r_no_emission) const {
	r_white_diffuse = r_no_ambient = r_no_emission = false;
	if (flat_colors) {
		const bool dark = pass_ambient.x == 0 && pass_ambient.y == 0 && pass_ambient.z == 0;
		r_no_ambient = (p_additive || dark) && is_finite(flat_diffuse) && std::isfinite(pass_ambient.x) && std::isfinite(pass_ambient.y) && std::isfinite(pass_ambient.z);
		r_no_emission = is_zero(flat_emission) || (p_additive && is_finite(flat_emission));
	}
	const Shader *shader = p_material->shader_cache;
	if (!shader || !shader->valid) {
		r_no_ambient = p_additive;
		return;
	}
	const FixedMaterial *fm = get_fixed_material(p_material->self);
	if (!fm || !fm->current_key.is_valid())
		return;
	const FixedMaterialShader *fms = get_fixed_material_shader(fm->current_key);
	if (!fms || fms->shader != p_material->shader)
		return;
	const Map<StringName, Material::UniformData>::Element *E = p_material->shader_params.find(fixed_param_names[VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE]);
	if (E && E->get().index >= 0 && E->get().value.get_type() == Variant::COLOR) {
		const Color d = _scene_color(E->get().value);
		r_white_diffuse = d.r == 1 && d.g == 1 && d.b == 1 && d.a == 1;
	}
	E = p_material->shader_params.find(fixed_param_names[VisualServer::FIXED_MATERIAL_PARAM_EMISSION]);
	if (!flat_colors && !fm->current_key.has_texture(VisualServer::FIXED_MATERIAL_PARAM_EMISSION) && E && E->get().index >= 0 && E->get().value.get_type() == Variant::COLOR) {
		const Color e = _scene_color(E->get().value);
		r_no_emission = is_zero(e) || (p_additive && is_finite(e));
	}
}

bool RasterizerGLES2::_setup_material(Material *p_material, bool p_opaque_pass, bool p_fragment_light, bool p_additive) {
	if (p_material->flags[VisualServer::MATERIAL_FLAG_DOUBLE_SIDED])
		glDisable(GL_CULL_FACE);
	else
		glEnable(GL_CULL_FACE);
	if (p_material->line_width != 0)
		glLineWidth(p_material->line_width);

	material_shader.set_conditional(MS::USE_SHADOW_PASS, shadow != nullptr);
	material_shader.set_conditional(MS::USE_SHADOW_PCF, shadow_filter == 1 || shadow_filter == 2);
	material_shader.set_conditional(MS::USE_SHADOW_PCF_HQ, shadow_filter == 2);
	material_shader.set_conditional(MS::USE_SHADOW_ESM, shadow_filter == 3);
	material_shader.set_conditional(MS::USE_LIGHTMAP_ON_UV2, p_material->flags[VisualServer::MATERIAL_FLAG_LIGHTMAP_ON_UV2]);
	material_shader.set_conditional(MS::USE_COLOR_ATTRIB_SRGB_TO_LINEAR, p_material->flags[VisualServer::MATERIAL_FLAG_COLOR_ARRAY_SRGB] && _env_fx(VisualServer::ENV_FX_SRGB));
	material_shader.set_conditional(MS::ENABLE_CLIP_ALPHA, p_opaque_pass && p_material->depth_draw_mode == VisualServer::MATERIAL_DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA && p_material->shader_cache && p_material->shader_cache->has_alpha);
	const bool no_specular = !shadow && _material_without_specular(p_material);
	material_shader.set_conditional(MS::NO_SPECULAR, no_specular);
	flat_colors = !shadow && (p_fragment_light || vertex_flat_colors) && _material_flat_colors(p_material, flat_diffuse, flat_emission);
	material_shader.set_conditional(MS::FLAT_DIFFUSE, flat_colors);
	// N.L from the vertices: only for the Lambert code of flat colours
	// without specular, whose normal is the one the vertices give (no
	// normal map turns it per pixel).
	bool face_normals = pass_face_normals && face_normals_from_vertices && flat_colors && no_specular;
	if (face_normals) {
		const FixedMaterial *fm = get_fixed_material(p_material->self);
		face_normals = fm && !fm->current_key.has_texture(VisualServer::FIXED_MATERIAL_PARAM_NORMAL);
	}
	material_shader.set_conditional(MS::FACE_NORMALS, face_normals);
	// Culled, one side of the faces is drawn (the walk gives the program
	// which, face_side), and the vertices may make the whole colour.
	material_shader.set_conditional(MS::ONE_SIDE_DRAWN, face_normals && face_colors_from_vertices && !p_material->flags[VisualServer::MATERIAL_FLAG_DOUBLE_SIDED]);
	// Culled, a fixed material lit per pixel has its vertices turn the
	// normals to the side drawn (face_side): its code writes no normal in
	// the vertex stage, and without a normal map it has no tangents.
	bool side_from_culling = false;
	if (sides_from_culling && !shadow && p_fragment_light && !p_material->flags[VisualServer::MATERIAL_FLAG_DOUBLE_SIDED]) {
		const FixedMaterial *fm = get_fixed_material(p_material->self);
		side_from_culling = fm && !fm->current_key.has_texture(VisualServer::FIXED_MATERIAL_PARAM_NORMAL);
	}
	material_shader.set_conditional(MS::SIDE_FROM_CULLING, side_from_culling);
	bool white_diffuse = false, no_ambient = false, no_emission = false;
	if (!shadow && identity_terms_left_out)
		_material_identity_terms(p_material, p_fragment_light, p_additive, white_diffuse, no_ambient, no_emission);
	material_shader.set_conditional(MS::WHITE_DIFFUSE, white_diffuse);
	material_shader.set_conditional(MS::NO_AMBIENT, no_ambient);
	material_shader.set_conditional(MS::NO_EMISSION, no_emission);

	if (!shadow) {
		const bool depth_test = !p_material->flags[VisualServer::MATERIAL_FLAG_ONTOP];
		const bool depth_write = p_material->depth_draw_mode != VisualServer::MATERIAL_DEPTH_DRAW_NEVER && (p_material->depth_draw_mode == VisualServer::MATERIAL_DEPTH_DRAW_ALWAYS || p_opaque_pass);
		if (current_depth_mask != depth_write) {
			current_depth_mask = depth_write;
			glDepthMask(depth_write);
		}
		if (current_depth_test != depth_test) {
			current_depth_test = depth_test;
			if (depth_test)
				glEnable(GL_DEPTH_TEST);
			else
				glDisable(GL_DEPTH_TEST);
		}
		material_shader.set_conditional(MS::USE_FOG, _env_fx(VisualServer::ENV_FX_FOG));
	}

	bool rebind;
	Shader *shader = p_material->shader_cache;
	if (shader && shader->valid) {
		if (p_material->synced_shader_version != shader->version)
			_update_material_shader_params(p_material);
		material_shader.set_custom_shader(shader->custom_code_id);
		rebind = material_shader.bind();

		int texcoord = 0;
		const int unit_limit = _material_texture_unit_limit();
		for (Map<StringName, Material::UniformData>::Element *E = p_material->shader_params.front(); E; E = E->next()) {
			Material::UniformData &ud = E->get();
			if (ud.index < 0)
				continue;
			if (ud.is_texture) {
				// Past the last free unit a texture would land on the shadow
				// map's or the baked light's unit: it is not bound.
				if (texcoord >= unit_limit)
					continue;
				const int loc = material_shader.get_custom_uniform_location(ud.index);
				RID rid = ud.value;
				Texture *t = rid.is_valid() && texture_owner.owns(rid) ? texture_owner.get(rid) : nullptr;
				if (rid.is_valid() && !t)
					ud.value = RID();
				glActiveTexture(GL_TEXTURE0 + texcoord);
				glUniform1i(loc, texcoord);
				if (!t) {
					glBindTexture(GL_TEXTURE_2D, white_tex);
				} else {
					if (t->render_target)
						t->render_target->last_pass = frame;
					if (E->key() == shader->first_texture_uniform) {
						restore_tex_unit = texcoord;
						restore_tex_id = t->tex_id;
					}
					_texture_make_mipmaps(t);
					glBindTexture(t->target, t->tex_id);
				}
				texcoord++;
			} else if (ud.value.get_type() == Variant::COLOR) {
				material_shader.set_custom_uniform(ud.index, _scene_color(ud.value));
			} else {
				material_shader.set_custom_uniform(ud.index, ud.value);
			}
		}
		glActiveTexture(GL_TEXTURE0);

		if (shader->uses_texscreen && framebuffer.active) {
			const Vector2 mult(viewport.width / (float)framebuffer.width, viewport.height / (float)framebuffer.height);
			material_shader.set_uniform(MS::TEXSCREEN_SCREEN_MULT, mult);
			material_shader.set_uniform(MS::TEXSCREEN_SCREEN_CLAMP, Color(0, 0, mult.x, mult.y));
			material_shader.set_uniform(MS::TEXSCREEN_TEX, texcoord);
			glActiveTexture(GL_TEXTURE0 + texcoord);
			glBindTexture(GL_TEXTURE_2D, framebuffer.sample_color);
			glActiveTexture(GL_TEXTURE0);
		}
		if (shader->uses_screen_uv)
			material_shader.set_uniform(MS::SCREEN_UV_MULT, Vector2(1.0 / viewport.width, 1.0 / viewport.height));
		if (shader->uses_time) {
			material_shader.set_uniform(MS::TIME, (float)std::fmod(last_time, (double)shader_time_rollback));
			draw_next_frame = true;
		}
	} else {
		material_shader.set_custom_shader(0);
		rebind = material_shader.bind();
	}

	if (shadow) {
		const Light *light = shadow->base;
		float z_offset = light->vars[VisualServer::LIGHT_PARAM_SHADOW_Z_OFFSET];
		float z_slope_scale = light->vars[VisualServer::LIGHT_PARAM_SHADOW_Z_SLOPE_SCALE];
		if (light->type == VisualServer::LIGHT_DIRECTIONAL && shadow_pass > 0) {
			const float scale = std::pow(light->directional_shadow_param[VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_ZOFFSET_SCALE], (float)shadow_pass);
			z_offset *= scale;
			z_slope_scale *= scale;
		}
		material_shader.set_uniform(MS::SHADOW_Z_OFFSET, z_offset);
		material_shader.set_uniform(MS::SHADOW_Z_SLOPE_SCALE, z_slope_scale);
		if (light->type == VisualServer::LIGHT_OMNI)
			material_shader.set_uniform(MS::DUAL_PARABOLOID, shadow->dp);
	}

	if (_env_fx(VisualServer::ENV_FX_FOG)) {
		const Color col_begin = _scene_color(current_env->fx_param[VisualServer::ENV_FX_PARAM_FOG_BEGIN_COLOR]);
		const Color col_end = _scene_color(current_env->fx_param[VisualServer::ENV_FX_PARAM_FOG_END_COLOR]);
		material_shader.set_uniform(MS::FOG_PARAMS, Vector3(current_env->fx_param[VisualServer::ENV_FX_PARAM_FOG_BEGIN], camera_z_far, current_env->fx_param[VisualServer::ENV_FX_PARAM_FOG_ATTENUATION]));
		material_shader.set_uniform(MS::FOG_COLOR_BEGIN, Vector3(col_begin.r, col_begin.g, col_begin.b));
		material_shader.set_uniform(MS::FOG_COLOR_END, Vector3(col_end.r, col_end.g, col_end.b));
	}
	return rebind;
}

void RasterizerGLES2::_setup_light(uint16_t p_light) {
	if (p_light == 0xFFFF || shadow)
		return;
	CHECK_INDEX(p_light, light_instance_count);
	const LightInstance *li = light_instances[p_light];
	const Light *light = li->base;
	CHECK_COND(!light);

	Color diffuse = light->colors[VisualServer::LIGHT_COLOR_DIFFUSE];
	Color specular = light->colors[VisualServer::LIGHT_COLOR_SPECULAR];
	if (_env_fx(VisualServer::ENV_FX_SRGB)) {
		for (Color *c : { &diffuse, &specular }) {
			c->r = srgb_to_linear(c->r);
			c->g = srgb_to_linear(c->g);
			c->b = srgb_to_linear(c->b);
		}
	}

	Vector3 direction, position;
	if (light->type == VisualServer::LIGHT_DIRECTIONAL || light->type == VisualServer::LIGHT_SPOT) {
		direction = camera_transform_inverse.basis.xform(-li->transform.basis.get_axis(2));
		if (direction.length() > 0)
			direction.normalize();
	}
	if (light->type == VisualServer::LIGHT_OMNI || light->type == VisualServer::LIGHT_SPOT)
		position = camera_transform_inverse.xform(li->transform.origin);

	if (li->near_shadow_buffer) {
		glActiveTexture(GL_TEXTURE0 + max_texture_units - 1);
		glBindTexture(GL_TEXTURE_2D, li->near_shadow_buffer->depth);
		glActiveTexture(GL_TEXTURE0);
		material_shader.set_uniform(MS::SHADOW_MATRIX, li->shadow_projection[0]);
		material_shader.set_uniform(MS::SHADOW_TEXEL_SIZE, Vector2(1.0, 1.0) / li->near_shadow_buffer->size);
		material_shader.set_uniform(MS::SHADOW_TEXTURE, max_texture_units - 1);
		if (shadow_filter == 3)
			material_shader.set_uniform(MS::ESM_MULTIPLIER, light->vars[VisualServer::LIGHT_PARAM_SHADOW_ESM_MULTIPLIER]);
		if (light->type == VisualServer::LIGHT_DIRECTIONAL) {
			if (light->directional_shadow_mode == VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS) {
				material_shader.set_uniform(MS::SHADOW_MATRIX2, li->shadow_projection[1]);
				material_shader.set_uniform(MS::LIGHT_PSSM_SPLIT, Vector3(li->shadow_split[0], li->shadow_split[1], li->shadow_split[2]));
			} else if (light->directional_shadow_mode == VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS) {
				material_shader.set_uniform(MS::SHADOW_MATRIX2, li->shadow_projection[1]);
				material_shader.set_uniform(MS::SHADOW_MATRIX3, li->shadow_projection[2]);
				material_shader.set_uniform(MS::SHADOW_MATRIX4, li->shadow_projection[3]);
				material_shader.set_uniform(MS::LIGHT_PSSM_SPLIT, Vector3(li->shadow_split[0], li->shadow_split[1], li->shadow_split[2]));
			}
		}
		material_shader.set_uniform(MS::SHADOW_DARKENING, light->vars[VisualServer::LIGHT_PARAM_SHADOW_DARKENING]);
	}

	material_shader.set_uniform(MS::LIGHT_POS, position);
	material_shader.set_uniform(MS::LIGHT_DIRECTION, direction);
	material_shader.set_uniform(MS::LIGHT_ATTENUATION, Vector3(light->vars[VisualServer::LIGHT_PARAM_ENERGY], light->vars[VisualServer::LIGHT_PARAM_RADIUS], light->vars[VisualServer::LIGHT_PARAM_ATTENUATION]));
	material_shader.set_uniform(MS::LIGHT_SPOT_ATTENUATION, Vector3(std::cos(Math::deg2rad(light->vars[VisualServer::LIGHT_PARAM_SPOT_ANGLE])), light->vars[VisualServer::LIGHT_PARAM_SPOT_ATTENUATION], 0));
	current_light_diffuse = Vector3(diffuse.r, diffuse.g, diffuse.b);
	material_shader.set_uniform(MS::LIGHT_DIFFUSE, current_light_diffuse);
	material_shader.set_uniform(MS::LIGHT_SPECULAR, Vector3(specular.r, specular.g, specular.b));
}

// Blends the morph targets of p_surface into skinned_buffer (full stride
// when bones and weights follow, else the morph stride).
Error RasterizerGLES2::_blend_morphs(const Surface *p_surface, const float *p_weights, bool p_keep_bones) {
	for (int i = 0; i < p_surface->morph_target_count; i++) {
		CHECK_COND_V(p_surface->morph_format != p_surface->morph_targets_local[i].configured_format, ERR_INVALID_DATA);
	}
	const int stride = p_keep_bones ? p_surface->stride : p_surface->morph_stride;
	const int count = p_surface->array_len;
	float w0 = 1.0;
	if (p_surface->mesh && p_surface->mesh->morph_target_mode == VisualServer::MORPH_MODE_NORMALIZED) {
		for (int j = 0; j < p_surface->morph_target_count; j++)
			w0 -= p_weights[j];
	}
	int c0 = (int)(w0 * 255);
	c0 = c0 < 0 ? 0 : (c0 > 255 ? 255 : c0);

	static const int float_arrays[5][2] = { { VisualServer::ARRAY_VERTEX, 3 }, { VisualServer::ARRAY_NORMAL, 3 }, { VisualServer::ARRAY_TANGENT, 3 }, { VisualServer::ARRAY_TEX_UV, 2 }, { VisualServer::ARRAY_TEX_UV2, 2 } };
	const uint8_t *src = p_surface->array_local;
	uint8_t *dst = skinned_buffer;
	for (int v = 0; v < count; v++) {
		const uint8_t *sv = src + v * p_surface->stride;
		uint8_t *dv = dst + v * stride;
		for (const auto &fa : float_arrays) {
			const Surface::ArrayData &ad = p_surface->array[fa[0]];
			if (!ad.size)
				continue;
			const float *s = (const float *)(sv + ad.ofs);
			float *d = (float *)(dv + ad.ofs);
			for (int k = 0; k < fa[1]; k++)
				d[k] = s[k] * w0;
			if (fa[0] == VisualServer::ARRAY_TANGENT && ad.count > 3)
				d[3] = s[3]; // the binormal sign is not blended
			for (int j = 0; j < p_surface->morph_target_count; j++) {
				const float *m = (const float *)(p_surface->morph_targets_local[j].array + v * p_surface->morph_stride + ad.ofs);
				for (int k = 0; k < fa[1]; k++)
					d[k] += m[k] * p_weights[j];
			}
		}
		const Surface::ArrayData &col = p_surface->array[VisualServer::ARRAY_COLOR];
		if (col.size) {
			// Base colour scaled by the base weight; the targets' colours are
			// not blended (their weights sum with the base to one at most).
			for (int k = 0; k < 4; k++)
				dv[col.ofs + k] = (uint8_t)((sv[col.ofs + k] * c0) >> 8);
		}
		if (p_keep_bones) {
			const Surface::ArrayData &b = p_surface->array[VisualServer::ARRAY_BONES];
			const Surface::ArrayData &w = p_surface->array[VisualServer::ARRAY_WEIGHTS];
			if (b.size)
				memcpy(dv + b.ofs, sv + b.ofs, b.size);
			if (w.size)
				memcpy(dv + w.ofs, sv + w.ofs, w.size);
		}
	}
	return OK;
}

Error RasterizerGLES2::_setup_geometry(const Geometry *p_geometry, const Skeleton *p_skeleton, const float *p_morphs) {
	const Surface *surf = nullptr;
	if (p_geometry->type == Geometry::GEOMETRY_SURFACE)
		surf = static_cast<const Surface *>(p_geometry);
	else if (p_geometry->type == Geometry::GEOMETRY_MULTISURFACE)
		surf = static_cast<const MultiMeshSurface *>(p_geometry)->surface;
	if (!surf)
		return OK;

	if (surf->format != surf->configured_format) {
		if (OS::get_singleton() && OS::get_singleton()->is_stdout_verbose()) {
			print_line("has format: " + itos(surf->format));
			print_line("configured format: " + itos(surf->configured_format));
		}
		EXPLAIN("Missing arrays (not set) in surface");
		CHECK_COND_V(surf->format != surf->configured_format, ERR_UNCONFIGURED);
	}

	const uint8_t *base = nullptr;
	int stride = surf->stride;
	if (!surf->array_local) {
		glBindBuffer(GL_ARRAY_BUFFER, surf->vertex_id);
	} else {
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		base = surf->array_local;
		const bool can_skin = p_skeleton && (surf->format & VisualServer::ARRAY_FORMAT_BONES) && (surf->format & VisualServer::ARRAY_FORMAT_WEIGHTS) && surf->max_bone < p_skeleton->bones.size();
		const int len = surf->array_len;
		if (p_morphs && surf->morph_target_count && skinned_buffer_size >= len * surf->stride && skinned_buffer_size >= len * surf->morph_stride) {
			_skinned_copies_clear(); // the blend takes the buffer from its start
			const Error err = _blend_morphs(surf, p_morphs, can_skin);
			if (err != OK)
				return err;
			base = skinned_buffer;
			stride = surf->morph_stride;
			if (can_skin) {
				int skinned_stride = surf->stride;
				const uint8_t *skinned = _skin_surface(surf, p_skeleton, true, skinned_stride);
				if (skinned) {
					base = skinned;
					stride = skinned_stride;
				} else {
					stride = surf->stride;
				}
			}
		} else if (can_skin) {
			int skinned_stride = surf->stride;
			const uint8_t *skinned = _skinned_copy(surf, p_skeleton, skinned_stride);
			if (skinned) {
				base = skinned;
				stride = skinned_stride;
			}
		}
	}

	for (int i = 0; i < VisualServer::ARRAY_MAX - 1; i++) {
		const Surface::ArrayData &ad = surf->array[i];
		if (ad.size && ad.bind) {
			glEnableVertexAttribArray(i);
			// Handed over as four components where the program reads three
			// and the fourth lies in the vertex: a normal packed as three
			// bytes and a zero, and a position of three floats with more of
			// the vertex after it. The program's vec3 normal drops the
			// fourth byte and its position takes w as 1, never from the
			// array, so every vertex is the same; a software vertex fetch
			// reads each in one aligned load a vertex, where three bytes
			// take a two-byte and a one-byte load and three floats a load
			// each.
			GLint components = ad.count;
			if (attributes_widened && ad.count == 3) {
				if (ad.datatype == GL_BYTE && ad.size == 4)
					components = 4;
				else if (i == VisualServer::ARRAY_VERTEX && ad.datatype == GL_FLOAT && int(ad.ofs) + 16 <= stride)
					components = 4;
			}
			// With a bound buffer the "pointer" is an offset into it and base
			// is null: add as integers, since null plus an offset is undefined.
			glVertexAttribPointer(i, components, ad.datatype, ad.normalize, stride, reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(base) + ad.ofs));
		} else {
			glDisableVertexAttribArray(i);
			if (i == VisualServer::ARRAY_COLOR) {
				const float white[4] = { 1, 1, 1, 1 };
				glVertexAttrib4fv(i, white);
			}
		}
	}

	if (surf->primitive == VisualServer::PRIMITIVE_POINTS) {
		glEnable(GL_POINT_SPRITE);
		glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
	} else {
		glDisable(GL_POINT_SPRITE);
		glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
	}
	return OK;
}

void RasterizerGLES2::_draw_primitive(int p_points, const Vector3 *p_vertices, const Vector3 *p_normals, const Color *p_colors, const Vector3 *p_uvs, const Plane *p_tangents) {
	CHECK_COND(!p_vertices);
	CHECK_COND(p_points < 1 || p_points > 4);
	static const int quad_order[6] = { 0, 1, 2, 2, 3, 0 };
	const int count = p_points == 4 ? 6 : p_points;
	Vector3 vertices[6], normals[6], uvs[6];
	Color colors[6];
	Plane tangents[6];
	for (int i = 0; i < count; i++) {
		const int src = p_points == 4 ? quad_order[i] : i;
		vertices[i] = p_vertices[src];
		if (p_normals)
			normals[i] = p_normals[src];
		if (p_colors)
			colors[i] = p_colors[src];
		if (p_uvs)
			uvs[i] = p_uvs[src];
		if (p_tangents)
			tangents[i] = p_tangents[src];
	}
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	static_assert(sizeof(Vector3) == 12 && sizeof(Color) == 16 && sizeof(Plane) == 16, "tightly packed client arrays");
	glEnableVertexAttribArray(VisualServer::ARRAY_VERTEX);
	glVertexAttribPointer(VisualServer::ARRAY_VERTEX, 3, GL_FLOAT, false, 0, vertices);
	auto optional = [](int p_attrib, const void *p_given, int p_size, const void *p_local) {
		if (p_given) {
			glEnableVertexAttribArray(p_attrib);
			glVertexAttribPointer(p_attrib, p_size, GL_FLOAT, false, 0, p_local);
		} else {
			glDisableVertexAttribArray(p_attrib);
		}
	};
	optional(VisualServer::ARRAY_NORMAL, p_normals, 3, normals);
	optional(VisualServer::ARRAY_TANGENT, p_tangents, 4, tangents);
	optional(VisualServer::ARRAY_COLOR, p_colors, 4, colors);
	optional(VisualServer::ARRAY_TEX_UV, p_uvs, 3, uvs);
	static const GLenum modes[5] = { 0, GL_POINTS, GL_LINES, GL_TRIANGLES, GL_TRIANGLES };
	glDrawArrays(modes[p_points], 0, count);
}

// Beside the sort flags of an element drawn: a particle system in one
// batch (its program takes the corners in camera space).
static const uint8_t DRAW_FLAG_PARTICLES_BATCH = 4;

// The quad every particle is drawn with, its corners in the order of
// _draw_primitive's two triangles (0, 1, 2) and (2, 3, 0).
static const Vector3 particle_corners[4] = { Vector3(-1, 1, 0), Vector3(1, 1, 0), Vector3(1, -1, 0), Vector3(-1, -1, 0) };
static const Vector3 particle_uvs[4] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0) };

bool RasterizerGLES2::_particles_draw_batched(const Geometry *p_geometry, const Material *p_material) const {
	if (!particles_batched || p_geometry->type != Geometry::GEOMETRY_PARTICLES)
		return false;
	const Shader *shader = p_material->shader_cache;
	return !(shader && shader->valid && shader->uses_model_space);
}

// Whether every fragment the bound program makes for p_material has the
// same colour and alpha, whichever quad it belongs to: an unlit per-pixel
// program (no light, shadow, fog or baked light reaches it, and it reads no
// interpolated value) running a fixed material with no texture and no
// colour array, whose code then reads only its uniforms. Without blending
// the draw's result is then the same in any order of its quads: a pixel
// ends with that colour exactly when one of its fragments survives its own
// discard and passes the depth test against the depth there before the
// draw (with GL_LEQUAL the nearest such fragment always passes, ties with
// that depth included), and the depth written is the least of those
// fragments' depths; neither the depth test nor the writes (on or off)
// make any of this depend on the order. Each quad's triangles keep their
// corners, so each fragment's own depth and coverage are the same.
bool RasterizerGLES2::_particle_fragments_alike(const Material *p_material) const {
	const uint64_t v = material_shader.get_version();
	const auto on = [v](MS::Conditionals p_c) { return (v >> p_c) & 1; };
	if (!on(MS::SHADELESS) || !on(MS::USE_FRAGMENT_LIGHTING))
		return false;
	for (MS::Conditionals c : { MS::USE_VERTEX_LIGHTING, MS::USE_SHADOW_PASS, MS::USE_DUAL_PARABOLOID, MS::LIGHT_TYPE_DIRECTIONAL, MS::LIGHT_TYPE_OMNI, MS::LIGHT_TYPE_SPOT, MS::LIGHT_USE_SHADOW, MS::ENABLE_AMBIENT_LIGHTMAP, MS::ENABLE_AMBIENT_OCTREE, MS::ENABLE_AMBIENT_DP_SAMPLER }) {
		if (on(c))
			return false;
	}
	const FixedMaterial *fm = get_fixed_material(p_material->self);
	if (!fm || !fm->current_key.is_valid() || fm->current_key.uses_color_array())
		return false;
	for (int param = 0; param < VisualServer::FIXED_MATERIAL_PARAM_MAX; param++) {
		if (fm->current_key.has_texture(param))
			return false;
	}
	const FixedMaterialShader *fms = get_fixed_material_shader(fm->current_key);
	return fms && fms->shader == p_material->shader && material_shader.is_bound_ok();
}

// Whether a draw's picture is the same in any order of its fragments,
// whatever they are, as GL stands now:
// - each channel blends to the destination plus (or minus) a term of the
//   fragment's own: destination factor one, a source factor that reads
//   nothing of the destination. A pixel then ends at its value before the
//   draw and the sum of the terms, held within 0..1: once at a bound,
//   terms of the one sign keep it there, in any order. (A float target
//   rounds the sum in its own order, within that rounding.)
// - no depth is written (the test off, or the writes masked), so each
//   fragment is tested against the depth before the draw;
// - no stencil test.
bool RasterizerGLES2::_particle_blend_commutes() {
	if (!glIsEnabled(GL_BLEND) || glIsEnabled(GL_STENCIL_TEST))
		return false;
	GLboolean depth_writes = GL_TRUE;
	glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
	if (depth_writes && glIsEnabled(GL_DEPTH_TEST))
		return false;
	GLint src[2] = {}, dst[2] = {}, equation[2] = {};
	glGetIntegerv(GL_BLEND_SRC_RGB, &src[0]);
	glGetIntegerv(GL_BLEND_SRC_ALPHA, &src[1]);
	glGetIntegerv(GL_BLEND_DST_RGB, &dst[0]);
	glGetIntegerv(GL_BLEND_DST_ALPHA, &dst[1]);
	glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation[0]);
	glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equation[1]);
	for (int k = 0; k < 2; k++) {
		if (dst[k] != GL_ONE || (equation[k] != GL_FUNC_ADD && equation[k] != GL_FUNC_REVERSE_SUBTRACT))
			return false;
		switch (src[k]) {
			case GL_ZERO:
			case GL_ONE:
			case GL_SRC_COLOR:
			case GL_ONE_MINUS_SRC_COLOR:
			case GL_SRC_ALPHA:
			case GL_ONE_MINUS_SRC_ALPHA:
				break;
			default: // the destination's own factors, a constant colour
				return false;
		}
	}
	return true;
}

// Corners 0, 1, 2, 3 go round the quad in the pass's front-face winding.
// The batch gives each triangle the other way round, (1, 0, 2) and
// (3, 2, 0), and draws with the front face turned over (see
// _draw_particles): each triangle keeps its facing, and llvmpipe, which
// turns every triangle of the pass's winding into the other before
// setting it up, sets up these same corners in this same order without
// that step.
static const int particle_quad_order[6] = { 1, 0, 2, 3, 2, 0 };

// The uvs of a quad's two triangles' corners, in particle_quad_order.
static const float particle_triangle_uvs[2][6] = {
	{ 1, 0, 0, 0, 1, 1 },
	{ 0, 1, 1, 1, 0, 0 },
};

// The corners of each drawn particle's quad in draw order, in camera space,
// as prepare turned them (see ParticleSystemDrawInfoSW::batch_corners),
// three a triangle, two triangles a quad: their corners in
// particle_quad_order. With p_keep (batch_keep, or a copy of it), a
// triangle whose bit there is clear is left out, and r_uvs (when given)
// takes the uvs of the corners written. A corner is its position with w = 1 (four floats, which
// llvmpipe fetches in fewer steps than three), then the normal (NORMAL) and
// the colour (COLOR), packed; each field is one store of four floats whose
// last lane overlaps the next field or corner, which a later store writes
// (past the last corner the buffer, eleven floats a corner, has room).
template <bool NORMAL, bool COLOR, bool EXTRA>
__attribute__((always_inline)) inline int RasterizerGLES2::_particle_batch_fill(float *r_vertices, float *r_tangents, float *r_uvs, const ParticleSystemDrawInfoSW *p_info, int p_amount, bool p_tangents, bool p_nearest_first, const uint8_t *p_keep, uint32_t &r_left_out) {
	const int stride = 4 + (NORMAL ? 3 : 0) + (COLOR ? 4 : 0);
	float *v = r_vertices;
	float *tangent = r_tangents;
	float *uv = r_uvs;
	const ParticleSystemDrawInfoSW::ParticleDrawInfo *const *order = p_info->draw_info_order;
	const int step = p_nearest_first ? -1 : 1;
	if (p_nearest_first)
		order += p_amount - 1;
	const bool all_active = p_info->all_active;
	int quads = 0;
	for (int k = 0; k < p_amount; k++, order += step) {
		const ptrdiff_t i = *order - p_info->draw_info;
		// In depth order the quads lie anywhere in the tables: when all
		// are active no flag is read.
		if (!all_active && !p_info->batch_active[i])
			continue;
		quads++;
		// A corner's fourth float is the next corner's first (past the
		// last quad the table has room for it).
		// The normal and colour are read once for the four corners (the
		// stores into the batch could otherwise be taken to change them).
		const float *quad = &p_info->batch_corners[i * 12];
		const ParticleSystemDrawInfoSW::BatchAxes &axes = p_info->batch_axes[i];
		float normal[4], color[4];
		if (NORMAL)
			memcpy(normal, axes.normal, 16);
		if (COLOR)
			memcpy(color, &p_info->batch_colors[i].r, 16);
		const int keep_bits = p_keep ? p_keep[i] : 3;
		// A triangle left out is written all the same, where the next
		// one then goes; the count of those written is taken from where
		// the corners end.
#pragma GCC unroll 2
		for (int t = 0; t < 2; t++) {
			const int kept = (keep_bits >> t) & 1;
#pragma GCC unroll 3
			for (int n = 0; n < 3; n++) {
				memcpy(v + n * stride, quad + particle_quad_order[t * 3 + n] * 3, 16);
				v[n * stride + 3] = 1.0f;
				if (NORMAL)
					memcpy(v + n * stride + 4, normal, 16);
				if (COLOR)
					memcpy(v + n * stride + (NORMAL ? 7 : 4), color, 16);
			}
			v += kept * 3 * stride;
			if (EXTRA && p_tangents) {
				float right[4];
				memcpy(right, axes.right, 16);
				for (int n = 0; n < 3; n++)
					memcpy(tangent + n * 4, right, 16);
				tangent += kept * 12;
			}
			if (EXTRA && uv) {
				memcpy(uv, particle_triangle_uvs[t], 24);
				uv += kept * 6;
			}
		}
	}
	const int triangles = int((v - r_vertices) / (3 * stride));
	r_left_out += 2 * quads - triangles;
	return triangles;
}

// Whether each fragment of the bound program for p_material is written
// wherever it passes the depth test: no blending, no discard (the
// program's own, the alpha clip's or the dual paraboloid's).
bool RasterizerGLES2::_particle_fragments_kept(const Material *p_material, bool p_blending) const {
	if (p_blending || glIsEnabled(GL_BLEND))
		return false;
	const Shader *shader = p_material->shader_cache;
	if (!shader || !shader->valid || shader->uses_discard)
		return false;
	const uint64_t v = material_shader.get_version();
	for (MS::Conditionals c : { MS::ENABLE_CLIP_ALPHA, MS::USE_DUAL_PARABOLOID, MS::USE_SHADOW_PASS }) {
		if ((v >> c) & 1)
			return false;
	}
	return material_shader.is_bound_ok();
}

// A batch of quads whose fragments are all alike (drawn nearest first, see
// _particle_fragments_alike) draws the same picture without a quad whose
// every pixel centre it may cover is surely covered by a quad surely
// nearer: there, the nearer quad's fragment is drawn or turned away by the
// depth before the draw (with GL_LESS or GL_LEQUAL) and the farther one's
// after it, in either order; and its colour, and the least depth written,
// are the same without it. A quad left out so is hidden by nearer ones
// down to one that is drawn. So does a batch of fragments of their own
// colours, each written wherever it passes (_particle_fragments_kept),
// where the depth test is on and writes: each pixel ends with the colour
// of its first (GL_LESS) or last (GL_LEQUAL) fragment of the least depth
// there if that passes the depth before the draw, and with that depth, in
// any order of the quads; a fragment surely farther than another is never
// that one, and leaving it out changes neither the least depth nor which
// fragment has it (p_fragments_alike false). The quads looked at are
// those of at most COVER_SPAN centres each way whose centres prepare
// worked out (ParticleSystemDrawInfoSW's batch_sure), on a grid of the
// nearest depth that surely covers each centre, over the box of their
// centres (not when that box is much larger than the quads). Returns batch_keep with the
// triangles of such quads cleared, or batch_keep itself.
const uint8_t *RasterizerGLES2::_particle_keep_unhidden(const ParticleSystemDrawInfoSW *p_info, int p_amount, bool p_fragments_alike) {
	const uint8_t *keep = p_info->batch_keep;
	if (glIsEnabled(GL_STENCIL_TEST))
		return keep;
	if (!p_fragments_alike) {
		GLboolean depth_writes = GL_FALSE;
		glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
		if (!depth_writes || !glIsEnabled(GL_DEPTH_TEST))
			return keep;
	}
	if (glIsEnabled(GL_DEPTH_TEST)) {
		GLint func = GL_ALWAYS;
		glGetIntegerv(GL_DEPTH_FUNC, &func);
		GLfloat range[2] = { 0, 1 };
		glGetFloatv(GL_DEPTH_RANGE, range);
		if ((func != GL_LESS && func != GL_LEQUAL) || !(range[0] < range[1]))
			return keep;
	}
	enum { SPAN = ParticleSystemDrawInfoSW::COVER_SPAN };
	// The quads looked at, and each one's first centre's place in the
	// grid; the others at -1.
	const bool all_active = p_info->all_active;
	int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN, quads = 0;
	for (int i = 0; i < p_amount; i++) {
		if (!(keep[i] & 4) || !(all_active || p_info->batch_active[i]))
			continue;
		const int x = p_info->batch_cell_x[i], y = p_info->batch_cell_y[i], span = p_info->batch_span[i];
		x0 = MIN(x0, x);
		y0 = MIN(y0, y);
		x1 = MAX(x1, x + (span & 15));
		y1 = MAX(y1, y + (span >> 4));
		quads++;
	}
	if (quads < 2)
		return keep;
	const int64_t width = int64_t(x1) - x0 + 1, cells = width * (int64_t(y1) - y0 + 1);
	if (cells > 16 * int64_t(quads) + 4096)
		return keep;
	if (cells > particle_nearest_capacity) {
		float *grid = (float *)memrealloc(particle_nearest, sizeof(float) * cells);
		CHECK_COND_V(!grid, keep);
		particle_nearest = grid;
		particle_nearest_capacity = cells;
	}
	float *nearest = particle_nearest;
	for (int64_t k = 0; k < cells; k++)
		nearest[k] = INFINITY;
	// Surely nearer: by more than GL's depths may stray from those worked
	// out here (its own products, its mix across a triangle, its depth
	// buffer's steps). The mix strays with the depths' spread across the
	// quad, a share of it on top of a fixed step each side.
	const float apart = 1.0f / (1 << 17), spread_share = 1.0f / 256;
	int32_t *at = particle_cell_at;
	for (int i = 0; i < p_amount; i++) {
		if (!(keep[i] & 4) || !(all_active || p_info->batch_active[i])) {
			at[i] = -1;
			continue;
		}
		at[i] = int32_t((p_info->batch_cell_y[i] - y0) * width + (p_info->batch_cell_x[i] - x0));
		const float lo = p_info->batch_depth_lo[i], hi = p_info->batch_depth_hi[i];
		const float far = hi + (hi - lo) * spread_share;
		for (uint64_t sure = p_info->batch_sure[i]; sure; sure &= sure - 1) {
			const int bit = __builtin_ctzll(sure);
			float &depth = nearest[at[i] + (bit % SPAN) + (bit / SPAN) * width];
			depth = far < depth ? far : depth;
		}
	}
	memcpy(particle_keep, keep, p_amount);
	for (int i = 0; i < p_amount; i++) {
		if (at[i] < 0)
			continue;
		const float lo = p_info->batch_depth_lo[i], hi = p_info->batch_depth_hi[i];
		const float near = lo - (hi - lo) * spread_share - apart;
		const int span = p_info->batch_span[i];
		const int columns = (span & 15) + 1, rows = (span >> 4) + 1;
		bool hidden = true;
		for (int dy = 0; dy < rows && hidden; dy++) {
			const float *grid = nearest + at[i] + dy * width;
			for (int dx = 0; dx < columns; dx++)
				hidden &= grid[dx] < near;
		}
		if (hidden)
			particle_keep[i] &= ~3;
	}
	return particle_keep;
}

// Built twice, as ParticleSystemDrawInfoSW::prepare is (see there), the
// batch fill inlined into each copy.
_TARGET_CLONES_("avx2") void RasterizerGLES2::_draw_particles(const Particles *p_particles, const ParticleSystemDrawInfoSW *p_info, const Transform *p_view_inverse, bool p_tangents, ParticleSystemDrawInfoSW::Order p_order) {
	const int amount = p_particles->data.amount;
	if (!p_view_inverse) {
		static const Vector3 normals[4] = { Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1) };
		static const Plane tangents[4] = { Plane(Vector3(1, 0, 0), 0), Plane(Vector3(1, 0, 0), 0), Plane(Vector3(1, 0, 0), 0), Plane(Vector3(1, 0, 0), 0) };
		for (int i = 0; i < amount; i++) {
			const ParticleSystemDrawInfoSW::ParticleDrawInfo *d = p_info->draw_info_order[i];
			if (!d->active)
				continue;
			material_shader.set_uniform(MS::WORLD_TRANSFORM, d->transform);
			material_shader.set_uniform(MS::MODELVIEW_TRANSFORM, pass_view_inverse * d->transform);
			glVertexAttrib4fv(VisualServer::ARRAY_COLOR, &d->color.r);
			_draw_primitive(4, particle_corners, normals, nullptr, particle_uvs, tangents);
		}
		return;
	}

	const bool nearest_first = p_order == ParticleSystemDrawInfoSW::ORDER_ROUGH;
	if (amount > particle_batch_capacity) {
		ParticleBatchVertex *vertices = (ParticleBatchVertex *)memrealloc(particle_batch, sizeof(ParticleBatchVertex) * 6 * amount);
		if (vertices)
			particle_batch = vertices;
		float *tangents = (float *)memrealloc(particle_batch_tangents, sizeof(float) * 24 * amount);
		if (tangents)
			particle_batch_tangents = tangents;
		float *uvs = (float *)memrealloc(particle_batch_uvs, sizeof(float) * 12 * amount);
		if (uvs)
			particle_batch_uvs = uvs;
		CHECK_COND(!vertices || !tangents || !uvs);
		if (particle_batch_uvs_pattern) {
			for (int q = particle_batch_capacity; q < amount; q++)
				memcpy(particle_batch_uvs + q * 12, particle_triangle_uvs, sizeof(particle_triangle_uvs));
		}
		particle_batch_capacity = amount;
	}

	// Only the arrays the bound program reads are filled, side by side in
	// each corner: the position, then the normal and the colour when read.
	const uint32_t reads = material_shader.get_read_attributes();
	const bool normals = reads & VisualServer::ARRAY_FORMAT_NORMAL, colors = reads & VisualServer::ARRAY_FORMAT_COLOR;
	const bool read_uvs = reads & VisualServer::ARRAY_FORMAT_TEX_UV;
	// A batch that may leave triangles out writes the uvs of those it
	// keeps; the others find every quad's uvs in place.
	const bool keep = particle_screen_on;
	float *uvs = keep && read_uvs ? particle_batch_uvs : nullptr;
	if (!uvs && read_uvs && !particle_batch_uvs_pattern) {
		for (int q = 0; q < particle_batch_capacity; q++)
			memcpy(particle_batch_uvs + q * 12, particle_triangle_uvs, sizeof(particle_triangle_uvs));
		particle_batch_uvs_pattern = true;
	}
	const uint8_t *keep_bits = keep && particle_screen.cover ? _particle_keep_unhidden(p_info, amount, nearest_first) : keep ? p_info->batch_keep : nullptr;
	float *v = &particle_batch->vertex[0];
	uint32_t left_out = 0;
	int triangles;
	// The fill is built for each set of arrays written, so that its loop
	// asks nothing of the arrays it does not write.
	const bool extra = p_tangents || uvs;
#define PARTICLE_BATCH_FILL(m_normal, m_color) \
	(extra ? _particle_batch_fill<m_normal, m_color, true>(v, particle_batch_tangents, uvs, p_info, amount, p_tangents, nearest_first, keep_bits, left_out) : _particle_batch_fill<m_normal, m_color, false>(v, particle_batch_tangents, uvs, p_info, amount, p_tangents, nearest_first, keep_bits, left_out))
	if (normals && colors)
		triangles = PARTICLE_BATCH_FILL(true, true);
	else if (normals)
		triangles = PARTICLE_BATCH_FILL(true, false);
	else if (colors)
		triangles = PARTICLE_BATCH_FILL(false, true);
	else
		triangles = PARTICLE_BATCH_FILL(false, false);
#undef PARTICLE_BATCH_FILL
	particle_batch_triangles_left_out += left_out;
	if (uvs && left_out)
		particle_batch_uvs_pattern = false;
	if (!triangles)
		return;

	glBindBuffer(GL_ARRAY_BUFFER, 0);
	const GLsizei stride = (4 + (normals ? 3 : 0) + (colors ? 4 : 0)) * sizeof(float);
	glEnableVertexAttribArray(VisualServer::ARRAY_VERTEX);
	glVertexAttribPointer(VisualServer::ARRAY_VERTEX, 4, GL_FLOAT, GL_FALSE, stride, v);
	if (normals) {
		glEnableVertexAttribArray(VisualServer::ARRAY_NORMAL);
		glVertexAttribPointer(VisualServer::ARRAY_NORMAL, 3, GL_FLOAT, GL_FALSE, stride, v + 4);
	} else {
		glDisableVertexAttribArray(VisualServer::ARRAY_NORMAL);
	}
	if (colors) {
		glEnableVertexAttribArray(VisualServer::ARRAY_COLOR);
		glVertexAttribPointer(VisualServer::ARRAY_COLOR, 4, GL_FLOAT, GL_FALSE, stride, v + (normals ? 7 : 4));
	} else {
		glDisableVertexAttribArray(VisualServer::ARRAY_COLOR);
	}
	if (read_uvs) {
		glEnableVertexAttribArray(VisualServer::ARRAY_TEX_UV);
		glVertexAttribPointer(VisualServer::ARRAY_TEX_UV, 2, GL_FLOAT, GL_FALSE, 0, particle_batch_uvs);
	} else {
		glDisableVertexAttribArray(VisualServer::ARRAY_TEX_UV);
	}
	if (p_tangents) {
		glEnableVertexAttribArray(VisualServer::ARRAY_TANGENT);
		glVertexAttribPointer(VisualServer::ARRAY_TANGENT, 4, GL_FLOAT, GL_FALSE, 0, particle_batch_tangents);
	} else {
		glDisableVertexAttribArray(VisualServer::ARRAY_TANGENT);
	}
	glDisableVertexAttribArray(VisualServer::ARRAY_TEX_UV2);
	// The corners of the triangles written, in order: llvmpipe takes them
	// as they come, where indices would make it look each one up. The
	// triangles wind against the pass's front face (see
	// particle_quad_order), which is turned over for this draw alone.
	const GLenum front = current_rt && current_rt_vflip ? GL_CCW : GL_CW;
	glFrontFace(front == GL_CW ? GL_CCW : GL_CW);
	glDrawArrays(GL_TRIANGLES, 0, triangles * 3);
	glFrontFace(front);
	particle_batch_draws++;
	particle_batch_nearest_first += nearest_first;
	particle_batch_index_order += p_order == ParticleSystemDrawInfoSW::ORDER_INDEX;
	// No array but the position is left pointing into the batch: the
	// normal and tangent are those of a quad in its own plane, the colour
	// white, unless an array says otherwise. Client-memory draws follow, so
	// no buffer is left bound.
	for (int attrib : { VisualServer::ARRAY_NORMAL, VisualServer::ARRAY_TANGENT, VisualServer::ARRAY_COLOR, VisualServer::ARRAY_TEX_UV })
		glDisableVertexAttribArray(attrib);
	glVertexAttrib3f(VisualServer::ARRAY_NORMAL, 0, 0, 1);
	glVertexAttrib4f(VisualServer::ARRAY_TANGENT, 1, 0, 0, 0);
	glVertexAttrib4f(VisualServer::ARRAY_COLOR, 1, 1, 1, 1);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void RasterizerGLES2::_render(const Geometry *p_geometry, const GeometryOwner *p_owner, const Transform *p_batch_view_inverse, bool p_batch_tangents, ParticleSystemDrawInfoSW::Order p_batch_order) {
	render_info.object_count++;
	switch (p_geometry->type) {
		case Geometry::GEOMETRY_SURFACE: {
			const Surface *s = static_cast<const Surface *>(p_geometry);
			render_info.vertex_count += s->array_len;
			const GLenum prim = gl_primitive[s->primitive];
			if (s->index_array_len > 0) {
				const GLenum type = s->array_len > 65536 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
				if (s->index_array_local) {
					glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
					glDrawElements(prim, s->index_array_len, type, s->index_array_local);
				} else {
					glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s->index_id);
					glDrawElements(prim, s->index_array_len, type, nullptr);
				}
			} else if (s->weld_index) {
				// The range given, GL need not read the indices to find it.
				glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
				glDrawRangeElements(prim, 0, s->stored_len - 1, s->array_len, GL_UNSIGNED_SHORT, s->weld_index);
			} else {
				glDrawArrays(prim, 0, s->array_len);
			}
			render_info.draw_calls++;
		} break;
		case Geometry::GEOMETRY_IMMEDIATE: {
			const Immediate *imm = static_cast<const Immediate *>(p_geometry);
			if (imm->building)
				return;
			glBindBuffer(GL_ARRAY_BUFFER, 0);
			bool restore = false;
			for (const List<Immediate::Chunk>::Element *E = imm->chunks.front(); E; E = E->next()) {
				const Immediate::Chunk &c = E->get();
				if (c.vertices.size() == 0)
					continue;
				if (c.texture.is_valid() && texture_owner.owns(c.texture)) {
					Texture *t = texture_owner.get(c.texture);
					glActiveTexture(GL_TEXTURE0 + restore_tex_unit);
					_texture_make_mipmaps(t);
					glBindTexture(t->target, t->tex_id);
					restore = true;
				} else if (restore) {
					glActiveTexture(GL_TEXTURE0 + restore_tex_unit);
					glBindTexture(GL_TEXTURE_2D, restore_tex_id);
					restore = false;
				}
				auto attrib = [](int p_attrib, int p_size, int p_count, const void *p_data) {
					if (p_count) {
						glEnableVertexAttribArray(p_attrib);
						glVertexAttribPointer(p_attrib, p_size, GL_FLOAT, false, p_size * 4, p_data);
					} else {
						glDisableVertexAttribArray(p_attrib);
					}
				};
				attrib(VisualServer::ARRAY_NORMAL, 3, c.normals.size(), c.normals.ptr());
				attrib(VisualServer::ARRAY_TANGENT, 4, c.tangents.size(), c.tangents.ptr());
				attrib(VisualServer::ARRAY_COLOR, 4, c.colors.size(), c.colors.ptr());
				if (!c.colors.size()) {
					const float white[4] = { 1, 1, 1, 1 };
					glVertexAttrib4fv(VisualServer::ARRAY_COLOR, white);
				}
				attrib(VisualServer::ARRAY_TEX_UV, 2, c.uvs.size(), c.uvs.ptr());
				attrib(VisualServer::ARRAY_TEX_UV2, 2, c.uvs2.size(), c.uvs2.ptr());
				attrib(VisualServer::ARRAY_VERTEX, 3, c.vertices.size(), c.vertices.ptr());
				glDrawArrays(gl_primitive[c.primitive], 0, c.vertices.size());
			}
			if (restore) {
				glActiveTexture(GL_TEXTURE0 + restore_tex_unit);
				glBindTexture(GL_TEXTURE_2D, restore_tex_id);
			}
			glActiveTexture(GL_TEXTURE0);
		} break;
		case Geometry::GEOMETRY_PARTICLES: {
			CHECK_COND(!p_owner);
			ParticlesInstance *pi = const_cast<ParticlesInstance *>(static_cast<const ParticlesInstance *>(p_owner));
			const Particles *particles = static_cast<const Particles *>(p_geometry);
			// A batch takes its corners turned by the pass's view; the normal
			// and right axis only when the program reads them.
			// The colours likewise only when it reads them.
			const uint32_t reads = material_shader.get_read_attributes();
			const bool axes = p_batch_view_inverse && (p_batch_tangents || (reads & VisualServer::ARRAY_FORMAT_NORMAL));
			const bool colors = p_batch_view_inverse && (reads & VisualServer::ARRAY_FORMAT_COLOR);
			const ParticleSystemDrawInfoSW *info = _prepare_particles(pi, particles, shadow ? shadow->transform : camera_transform, p_batch_order, p_batch_view_inverse, axes, colors, p_batch_view_inverse && particle_screen_on ? &particle_screen : nullptr);
			if (!info)
				return;
			const int amount = particles->data.amount;
			render_info.draw_calls += amount;
			render_info.vertex_count += 4 * amount;
			// Nearest first where the order changes no pixel: the depth test
			// then turns away most hidden fragments before they are shaded
			// and written.
			_draw_particles(particles, info, p_batch_view_inverse, p_batch_tangents, p_batch_order);
		} break;
		case Geometry::GEOMETRY_MULTISURFACE: {
			material_shader.bind_uniforms();
			const MultiMesh *mm = static_cast<const MultiMesh *>(p_owner);
			const Surface *s = static_cast<const MultiMeshSurface *>(p_geometry)->surface;
			if (!mm || !s || mm->elements.size() == 0)
				return;
			// The statistics count every instance, drawn or cut.
			const int count = _multimesh_draw_count(mm);
			render_info.draw_calls += count;
			render_info.vertex_count += count * s->array_len;
			const GLenum prim = gl_primitive[s->primitive];
			const GLenum type = s->array_len > 65536 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
			const void *indices = nullptr;
			if (s->index_array_len > 0) {
				if (s->index_array_local) {
					glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
					indices = s->index_array_local;
				} else {
					glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s->index_id);
				}
			} else if (s->weld_index) {
				glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
				indices = s->weld_index;
			}
			// Column-major, as the elements keep it.
			const GLint instance_loc = use_attribute_instancing || use_instanced_arrays ? -1 : material_shader.get_uniform(MS::INSTANCE_TRANSFORM);
			const InstanceCull &cull = instance_cull;
			const InstanceView &view = instance_view;
			// The matrix handed over for an instance: its own, or (view.on)
			// the modelview times it, each column summed in the order the
			// program's own product sums it.
			const auto hand_over = [&](const float *p_m, float *r_out) {
				if (!view.on) {
					memcpy(r_out, p_m, sizeof(float) * 16);
					return;
				}
				// A column of the product a step: the modelview's four
				// columns times the instance column's four numbers, summed
				// in that order in every lane.
				const float *v = view.modelview;
				const __m128 v0 = _mm_loadu_ps(v), v1 = _mm_loadu_ps(v + 4), v2 = _mm_loadu_ps(v + 8), v3 = _mm_loadu_ps(v + 12);
				for (int c = 0; c < 4; c++) {
					const float *col = p_m + c * 4;
					const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(v0, _mm_set1_ps(col[0])), _mm_mul_ps(v1, _mm_set1_ps(col[1]))), _mm_mul_ps(v2, _mm_set1_ps(col[2]))), _mm_mul_ps(v3, _mm_set1_ps(col[3])));
					_mm_storeu_ps(r_out + c * 4, sum);
				}
			};
			// The instance's world box: the surface's box under the element's
			// transform times the instance's (an affine matrix, column-major).
			auto outside = [&](const float *p_m) {
				if (!cull.plane_count)
					return false;
				Transform t;
				for (int r = 0; r < 3; r++) {
					for (int c = 0; c < 3; c++)
						t.basis[r][c] = p_m[c * 4 + r];
				}
				t.origin = Vector3(p_m[12], p_m[13], p_m[14]);
				return !(cull.world * t).xform(s->aabb).intersects_convex_shape(cull.planes, cull.plane_count);
			};
			// The instances in view, in their order or nearest first.
			if (instance_order_scratch_size < count) {
				int *grown = (int *)memrealloc(instance_order_scratch, sizeof(int) * (size_t)count);
				CHECK_COND(!grown);
				instance_order_scratch = grown;
				instance_order_scratch_size = count;
			}
			int *order = instance_order_scratch;
			int drawn = 0;
			// Where a box holding every instance's lies inside every plane,
			// no instance is outside: none is tested.
			const bool all_in = cull.plane_count && _multimesh_all_in_view(const_cast<MultiMesh *>(mm), s->aabb, cull);
			multimesh_all_in_draws += all_in;
			for (int i = 0; i < count; i++) {
				if (all_in || !outside(mm->elements[i].matrix))
					order[drawn++] = i;
			}
			if (!drawn)
				break;
			if (instance_order.on && _multimesh_nearest_first(const_cast<MultiMesh *>(mm), s, order, drawn))
				multimesh_nearest_first_draws++;
			if (use_instanced_arrays) {
				// One draw for all the instances in view: their matrices,
				// packed, become the per-instance arrays of attributes 8 to
				// 11 (the same floats the constant attributes would hold).
				if (instance_scratch_size < count) {
					float *grown = (float *)memrealloc(instance_scratch, sizeof(float) * 16 * (size_t)count);
					CHECK_COND(!grown);
					instance_scratch = grown;
					instance_scratch_size = count;
				}
				for (int k = 0; k < drawn; k++)
					hand_over(mm->elements[order[k]].matrix, instance_scratch + 16 * k);
				if (!instance_buffer)
					glGenBuffers(1, &instance_buffer);
				glBindBuffer(GL_ARRAY_BUFFER, instance_buffer);
				glBufferData(GL_ARRAY_BUFFER, sizeof(float) * 16 * (size_t)drawn, instance_scratch, GL_STREAM_DRAW);
				for (int k = 0; k < 4; k++) {
					glEnableVertexAttribArray(8 + k);
					glVertexAttribPointer(8 + k, 4, GL_FLOAT, GL_FALSE, sizeof(float) * 16, reinterpret_cast<const void *>(sizeof(float) * 4 * k));
					glVertexAttribDivisorARB(8 + k, 1);
				}
				if (s->index_array_len > 0)
					glDrawElementsInstancedARB(prim, s->index_array_len, type, indices, drawn);
				else if (s->weld_index)
					glDrawElementsInstancedARB(prim, s->array_len, GL_UNSIGNED_SHORT, indices, drawn);
				else
					glDrawArraysInstancedARB(prim, 0, s->array_len, drawn);
				for (int k = 0; k < 4; k++) {
					glVertexAttribDivisorARB(8 + k, 0);
					glDisableVertexAttribArray(8 + k);
				}
				glBindBuffer(GL_ARRAY_BUFFER, s->array_local ? 0 : s->vertex_id);
				break;
			}
			float handed[16];
			for (int k = 0; k < drawn; k++) {
				hand_over(mm->elements[order[k]].matrix, handed);
				const float *m = handed;
				if (use_attribute_instancing) {
					glVertexAttrib4fv(8, &m[0]);
					glVertexAttrib4fv(9, &m[4]);
					glVertexAttrib4fv(10, &m[8]);
					glVertexAttrib4fv(11, &m[12]);
				} else {
					glUniformMatrix4fv(instance_loc, 1, GL_FALSE, m);
				}
				if (s->index_array_len > 0)
					glDrawElements(prim, s->index_array_len, type, indices);
				else if (s->weld_index)
					glDrawRangeElements(prim, 0, s->stored_len - 1, s->array_len, GL_UNSIGNED_SHORT, indices);
				else
					glDrawArrays(prim, 0, s->array_len);
			}
		} break;
		default:
			break;
	}
}

// p_opaque_alpha: every fragment's alpha is 1, so that a source factor of
// its alpha multiplies by one (a unorm product by 1 is exact): adding or
// taking away skips the product.
void RasterizerGLES2::_set_forward_blend(int p_mode, bool p_alpha_pass, bool p_opaque_alpha) {
	const bool skip_alpha = p_alpha_pass && p_opaque_alpha && (p_mode == VisualServer::MATERIAL_BLEND_MODE_ADD || p_mode == VisualServer::MATERIAL_BLEND_MODE_SUB);
	const int key = p_mode | (skip_alpha ? BLEND_WITHOUT_ALPHA : 0);
	if (key == current_blend_mode)
		return;
	current_blend_mode = key;
	const bool transparent_rt = current_rt && current_rt_transparent;
	switch (p_mode) {
		case VisualServer::MATERIAL_BLEND_MODE_MIX:
		case VisualServer::MATERIAL_BLEND_MODE_MUL:
			glBlendEquation(GL_FUNC_ADD);
			if (transparent_rt)
				glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
			else
				glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
			break;
		case VisualServer::MATERIAL_BLEND_MODE_ADD:
			glBlendEquation(GL_FUNC_ADD);
			if (p_alpha_pass && !skip_alpha)
				glBlendFunc(GL_SRC_ALPHA, GL_ONE);
			else
				glBlendFunc(GL_ONE, GL_ONE);
			break;
		case VisualServer::MATERIAL_BLEND_MODE_SUB:
			glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
			glBlendFunc(skip_alpha ? GL_ONE : GL_SRC_ALPHA, GL_ONE);
			break;
		default:
			break;
	}
}

// The scissor the draw of p_e asks for, given the scissor on
// (p_scissoring, p_scissor_rect): r_cut with the rectangle r_rect, else
// r_keep where the scissor on holds all of the element's box and may stay;
// otherwise the scissor goes off.
//
// An additive draw is cut to where its light can reach: lit per pixel,
// the screen box of the part of the element's box in the light's sphere;
// else the light's own box. Past the reach the light adds exactly
// nothing, so the cut changes no pixel: it only saves shading. A scissor
// that changes from draw to draw costs the driver a copy of its whole
// fragment state (a software rasterizer's is tens of kilobytes), more
// than shading a few thousand pixels, so an element's own cut is taken
// only where it leaves out at least SCISSOR_MIN_SAVED pixels of the
// element's screen box; otherwise the scissor on is kept where it holds
// all of the element's box.
void RasterizerGLES2::_forward_scissor(const RenderList *p_list, const RenderList::Element *p_e, bool p_additive, bool p_fragment_light, const int32_t *p_viewport, bool p_scissoring, const int32_t *p_scissor_rect, bool &r_cut, bool &r_keep, int32_t *r_rect) const {
	const LightInstance *li = p_additive && p_e->light < light_instance_count ? light_instances[p_e->light] : nullptr;
	if (!li) {
		// A first draw, or one of no light: nothing to cut it to.
		r_cut = false;
		r_keep = false;
		return;
	}
	Vector2 lo, hi;
	AABB box;
	bool cut = false, keep = false, boxed = false;
	// The element's boxes, as worked out when it was added for this
	// camera, or now.
	bool has_box = false, on_screen = false;
	Vector2 box_lo, box_hi;
	if (p_fragment_light) {
		const RenderList::ScreenBox known = p_list->screen_box_of(p_e, camera_version);
		if (known != RenderList::SCREEN_BOX_UNKNOWN) {
			const RenderList::View *v = p_e->view;
			has_box = known != RenderList::SCREEN_BOX_NONE;
			on_screen = known == RenderList::SCREEN_BOX_ON_SCREEN;
			box = v->world_box;
			box_lo = v->screen_lo;
			box_hi = v->screen_hi;
		} else {
			has_box = _element_world_box(p_e, box);
			on_screen = has_box && _project_box(box, camera_transform_inverse, box_lo, box_hi);
		}
	}
	if (has_box) {
		// The element's own screen box first: one that is smaller than
		// what a cut must save needs no reach worked out.
		int32_t whole[4];
		if (on_screen)
			_screen_rect(box_lo, box_hi, p_viewport, whole);
		else
			memcpy(whole, p_viewport, sizeof(whole));
		const int64_t whole_area = int64_t(whole[2]) * whole[3];
		if (whole_area < SCISSOR_MIN_SAVED) {
			boxed = true;
		} else if (_lit_screen_bounds(li, box, lo, hi)) {
			boxed = true;
			int32_t lit[4];
			_screen_rect(lo, hi, p_viewport, lit);
			cut = whole_area - int64_t(lit[2]) * lit[3] >= SCISSOR_MIN_SAVED;
		}
		if (boxed && !cut && p_scissoring && whole[0] >= p_scissor_rect[0] && whole[1] >= p_scissor_rect[1] && whole[0] + whole[2] <= p_scissor_rect[0] + p_scissor_rect[2] && whole[1] + whole[3] <= p_scissor_rect[1] + p_scissor_rect[3])
			keep = true;
	}
	if (!boxed && li->screen_bounds_valid) {
		lo = li->screen_min;
		hi = li->screen_max;
		cut = true;
	}
	if (cut)
		_screen_rect(lo, hi, p_viewport, r_rect);
	r_cut = cut;
	r_keep = keep;
}

// An instance drawn in a run: the walk gives it the node's own transform
// as it is (no depth scale, no billboard turn), no morph moves its normals
// (which would change FACE_NORMALS), and no sampled or baked light binds
// textures for it (an additive draw takes no baked light).
bool RasterizerGLES2::_forward_run_instance(const InstanceData *p_instance, bool p_additive) {
	return !p_instance->depth_scale && !p_instance->billboard && p_instance->morph_values.size() == 0 && !p_instance->sampled_light.is_valid() && (p_additive || !p_instance->baked_light);
}

// The same answer kept in an element when it is added (RUN_PLAIN and
// RUN_BAKED): _forward_run_instance(i, a) is plain && (a || !baked).
uint8_t RasterizerGLES2::_forward_run_flags(const InstanceData *p_instance) {
	uint8_t flags = 0;
	if (!p_instance->depth_scale && !p_instance->billboard && p_instance->morph_values.size() == 0 && !p_instance->sampled_light.is_valid())
		flags |= RenderList::RUN_PLAIN;
	if (p_instance->baked_light)
		flags |= RenderList::RUN_BAKED;
	return flags;
}

// Whether the element the walk has just drawn (p_e, drawn additively or
// not) may begin a run: a surface, not skinned, its instance as a run's
// are, its program bound and usable.
bool RasterizerGLES2::_forward_run_starts(const RenderList::Element *p_e, bool p_additive) const {
	return forward_runs && p_e->geometry->type == Geometry::GEOMETRY_SURFACE && !(p_e->sort_flags & RenderList::SORT_FLAG_SKELETON) && _forward_run_instance(p_e->instance, p_additive) && material_shader.is_bound_ok();
}

// Draws the run after element p_first of p_list, which the walk has just
// drawn with every state set up; returns the index of the run's last
// element (p_first when there is none). An element joins while the walk
// would set nothing up again for it: the same material, geometry, light,
// light kind, sort flags and winding as the first, drawn additively as the
// first was (a first draw marks its instance drawn, as the walk does), and
// its draw leaving the scissor as it is. (A screen copy the material asks
// for was made before the first element.) Each element then costs the
// walk's two matrices, made here as the walk makes them, and the draw; the
// element buffer the first draw bound stays bound. The frame's statistics
// count each draw as the walk's do. With p_views_made (the pass views
// through the camera the elements were added under) an element that made
// its modelview hands that over as it is: the same product of the same
// two transforms.
int RasterizerGLES2::_forward_run(const RenderList *p_list, int p_first, const Transform &p_view_transform_inverse, bool p_views_made, bool p_additive, bool p_fragment_light, const int32_t *p_viewport, bool p_scissoring, const int32_t *p_scissor_rect) {
	const RenderList::Element *first = p_list->elements[p_first];
	bool *const drawn_flags = p_list->drawn;
	const RenderList::View *const list_views = p_list->views;
	const Surface *s = static_cast<const Surface *>(first->geometry);
	const bool shadow_pass = shadow != nullptr;
	const int world_loc = material_shader.get_uniform_location(MS::WORLD_TRANSFORM);
	const int modelview_loc = material_shader.get_uniform_location(MS::MODELVIEW_TRANSFORM);
	const GLenum prim = gl_primitive[s->primitive];
	const GLenum index_type = s->array_len > 65536 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
	// Each element's draw, as _render issues it for the surface.
	enum class RunDraw : uint8_t { ELEMENTS, RANGE, ARRAYS };
	const RunDraw draw = s->index_array_len > 0 ? RunDraw::ELEMENTS : s->weld_index ? RunDraw::RANGE : RunDraw::ARRAYS;
	const GLsizei draw_count = draw == RunDraw::ELEMENTS ? s->index_array_len : s->array_len;
	const GLuint range_end = GLuint(s->stored_len - 1);
	const void *const indices = draw == RunDraw::ELEMENTS ? static_cast<const void *>(s->index_array_local) : static_cast<const void *>(s->weld_index);
	const PFNGLUNIFORMMATRIX4FVPROC uniform_matrix = glUniformMatrix4fv;
	const PFNGLDRAWRANGEELEMENTSPROC draw_range = glDrawRangeElements;
	const int count = p_list->element_count;
	ShaderGLES2::ColumnLanes view_lanes;
	if (modelview_loc >= 0)
		ShaderGLES2::column_lanes(p_view_transform_inverse, view_lanes);
	float world[FORWARD_RUN_MAX][16], modelview[FORWARD_RUN_MAX][16];
	const float *modelview_of[FORWARD_RUN_MAX];
	// Whether a run's element still reads its instance: for the world
	// matrix, or for a modelview it did not make.
	const uint8_t run_wants = p_additive ? RenderList::RUN_PLAIN : RenderList::RUN_PLAIN | RenderList::RUN_BAKED;
	int last = p_first;
	for (;;) {
		int n = 0;
		while (n < FORWARD_RUN_MAX && last + 1 + n < count) {
			const int at = last + 1 + n;
			if (at + 2 < count)
				__builtin_prefetch(p_list->elements[at + 2]);
			if (at + 1 < count) {
				const RenderList::Element *next = p_list->elements[at + 1];
				if (world_loc >= 0 || !p_views_made || !(next->run_flags & RenderList::RUN_VIEW_MADE))
					__builtin_prefetch(next->instance);
			}
			const RenderList::Element *e = p_list->elements[at];
			if (e->material != first->material || e->geometry != first->geometry || e->geometry_key != first->geometry_key || (e->sort_flags & RenderList::SORT_FLAG_SKELETON) || e->light != first->light || e->light_type != first->light_type || e->sort_flags != first->sort_flags || e->mirror != first->mirror || (e->run_flags & run_wants) != RenderList::RUN_PLAIN)
				break;
			if (!shadow_pass) {
				bool &drawn = drawn_flags[e->view - list_views];
				if (drawn != p_additive)
					break;
				// A first draw is never cut (see _forward_scissor): it
				// leaves the scissor as it is where none is on.
				if (p_additive) {
					bool cut, keep;
					int32_t rect[4];
					_forward_scissor(p_list, e, p_additive, p_fragment_light, p_viewport, p_scissoring, p_scissor_rect, cut, keep, rect);
					const bool unchanged = cut ? p_scissoring && memcmp(rect, p_scissor_rect, sizeof(rect)) == 0 : !p_scissoring || keep;
					if (!unchanged)
						break;
				} else if (p_scissoring) {
					break;
				}
				drawn = true;
			}
			if (world_loc >= 0)
				ShaderGLES2::transform_columns(e->instance->transform, world[n]);
			if (modelview_loc >= 0) {
				if (p_views_made && (e->run_flags & RenderList::RUN_VIEW_MADE)) {
					modelview_of[n] = e->view->modelview;
				} else {
					ShaderGLES2::product_columns(view_lanes, e->instance->transform, modelview[n]);
					modelview_of[n] = modelview[n];
				}
			}
			n++;
		}
		if (!n)
			break;
		// Nothing but the matrices and the draws between the GL calls, whose
		// arguments were all read before the first: a draw leaves little of
		// the surface or of the loader's entry points in the first-level
		// cache for the next one.
		for (int k = 0; k < n; k++) {
			if (k + 2 < n && modelview_loc >= 0)
				__builtin_prefetch(modelview_of[k + 2]);
			if (world_loc >= 0)
				uniform_matrix(world_loc, 1, GL_FALSE, world[k]);
			if (modelview_loc >= 0)
				uniform_matrix(modelview_loc, 1, GL_FALSE, modelview_of[k]);
			if (draw == RunDraw::RANGE)
				draw_range(prim, 0, range_end, draw_count, GL_UNSIGNED_SHORT, indices);
			else if (draw == RunDraw::ELEMENTS)
				glDrawElements(prim, draw_count, index_type, indices);
			else
				glDrawArrays(prim, 0, draw_count);
		}
		render_info.object_count += n;
		render_info.vertex_count += n * s->array_len;
		render_info.draw_calls += n;
		forward_run_draws += n;
		last += n;
		if (n < FORWARD_RUN_MAX)
			break;
	}
	return last;
}

// Whether p_projection is a perspective about the view axis, as
// CameraMatrix::set_perspective makes one: its x row holds only its
// factor of x, its y row only its factor of y, and its w row is -z. A
// program may then place a vertex by those factors alone
// (PERSPECTIVE_ON_AXIS): every term it leaves out is a product by zero,
// and -z is z times -1. An off-axis frustum, an orthogonal projection or a
// value that is not a number keeps the whole product.
bool RasterizerGLES2::_projection_on_axis(const CameraMatrix &p_projection) {
	const real_t(&c)[4][4] = p_projection.columns;
	return c[1][0] == 0 && c[2][0] == 0 && c[3][0] == 0 &&
	       c[0][1] == 0 && c[2][1] == 0 && c[3][1] == 0 &&
	       c[0][3] == 0 && c[1][3] == 0 && c[2][3] == -1 && c[3][3] == 0;
}

// Whether p_projection's w row is (0, 0, 0, 1), as an orthogonal
// projection's is: w is then 1 for every finite position (AFFINE_PROJECTION).
bool RasterizerGLES2::_projection_affine(const CameraMatrix &p_projection) {
	const real_t(&c)[4][4] = p_projection.columns;
	return c[0][3] == 0 && c[1][3] == 0 && c[2][3] == 0 && c[3][3] == 1;
}

void RasterizerGLES2::_render_list_forward(RenderList *p_render_list, const Transform &p_view_transform, const Transform &p_view_transform_inverse, const CameraMatrix &p_projection, bool p_reverse_cull, bool p_fragment_light, bool p_alpha_pass) {
	if (current_rt && current_rt_vflip)
		glFrontFace(GL_CCW);

	const bool shadow_pass = shadow != nullptr;
	pass_view_inverse = p_view_transform_inverse;
	material_shader.set_conditional(MS::USE_VERTEX_LIGHTING, !(shadow_pass || p_fragment_light));
	material_shader.set_conditional(MS::USE_FRAGMENT_LIGHTING, !shadow_pass && p_fragment_light);
	material_shader.set_conditional(MS::USE_SKELETON, false);
	const bool on_axis = projection_zeros_left_out && _projection_on_axis(p_projection);
	material_shader.set_conditional(MS::PERSPECTIVE_ON_AXIS, on_axis);
	material_shader.set_conditional(MS::AFFINE_PROJECTION, !on_axis && projection_zeros_left_out && _projection_affine(p_projection));

	bool stores_glow = false;
	if (shadow_pass) {
		static const MS::Conditionals off[] = { MS::LIGHT_TYPE_DIRECTIONAL, MS::LIGHT_TYPE_OMNI, MS::LIGHT_TYPE_SPOT, MS::LIGHT_USE_SHADOW, MS::LIGHT_USE_PSSM, MS::LIGHT_USE_PSSM4, MS::LINEAR_ATTENUATION, MS::SHADELESS, MS::ENABLE_AMBIENT_OCTREE, MS::ENABLE_AMBIENT_LIGHTMAP, MS::UNIT_ENERGY };
		for (MS::Conditionals c : off)
			material_shader.set_conditional(c, false);
	} else {
		stores_glow = _env_fx(VisualServer::ENV_FX_GLOW) && !p_alpha_pass;
	}

	glDisable(GL_BLEND);
	// (_setup_material sets FACE_NORMALS for each element it sets up.)
	pass_face_normals = false;
	// Whether the program asked for takes its normals as they come
	// (NORMAL_MULT_ONE).
	bool normal_mult_one = material_shader.get_version() & ((uint64_t)1 << MS::NORMAL_MULT_ONE);
	const Material *prev_material = nullptr;
	uint16_t prev_light = 0x777E;
	uint8_t prev_light_type = 0xEF;
	const Geometry *prev_geometry_key = nullptr;
	const Skeleton *prev_skeleton = nullptr;
	uint8_t prev_sort_flags = 0xFF;
	const BakedLightData *prev_baked_light = nullptr;
	RID prev_lightmap_texture;
	bool have_blend = false;
	bool prev_had_baked = false;

	// Additive draws of an omni or spot light are scissored to the light's
	// box on the screen (see _light_screen_bounds), in the pixels of the
	// viewport the pass draws into.
	GLint pass_viewport[4] = { 0, 0, 0, 0 };
	if (!shadow_pass)
		glGetIntegerv(GL_VIEWPORT, pass_viewport);
	bool scissoring = false;
	GLint scissor_rect[4] = { 0, 0, 0, 0 };
	GLint pass_depth_bits = 0; // asked at the first multimesh drawn nearest first
	// Whether the pass's pixels are sampled at their centres, asked at its
	// first particle batch (see particle_screen).
	bool screen_known = false, screen_centres = false;
	// The ambient light the bound program holds, and the made-on-the-CPU
	// products it was last given (FLAT_DIFFUSE).
	Vector3 program_ambient;
	Vector3 program_flat[3];
	bool program_flat_set = false;
	// The bound program's normal and first-pass factors, which most draws
	// share: set again only when they change (each uniform call costs
	// the driver a new constant buffer at the next draw).
	float program_normal_mult = 0, program_const_light_mult = 0, program_face_side = 0;
	bool program_mults_set = false;
	bool unit_energy = material_shader.get_version() & ((uint64_t)1 << MS::UNIT_ENERGY);
	pass_ambient = Vector3();
	if (!shadow_pass && _env_fx(VisualServer::ENV_FX_AMBIENT_LIGHT)) {
		const Color c = _scene_color(current_env->fx_param[VisualServer::ENV_FX_PARAM_AMBIENT_LIGHT_COLOR]);
		const float energy = current_env->fx_param[VisualServer::ENV_FX_PARAM_AMBIENT_LIGHT_ENERGY];
		pass_ambient = Vector3(c.r, c.g, c.b) * energy;
	}
	// Whether the material set up last was set up for an additive draw
	// (the programs of flat colours differ by it).
	bool prev_additive = false;
	// The pass's frustum, for the instances of multimeshes; a
	// dual-paraboloid shadow pass has none (its projection is done in the
	// program).
	Plane frustum[6];
	int frustum_planes = 0;
	if (!(material_shader.get_version() & ((uint64_t)1 << MS::USE_DUAL_PARABOLOID))) {
		const Vector<Plane> planes = p_projection.get_projection_planes(p_view_transform);
		for (int k = 0; k < planes.size() && k < 6; k++)
			frustum[frustum_planes++] = planes[k];
	}

	// Whether the elements' own modelviews (RUN_VIEW_MADE) are this
	// pass's: a scene pass through the camera they were added under.
	const bool views_made = !shadow_pass && element_views_version == camera_version && memcmp(&p_view_transform_inverse, &camera_transform_inverse, sizeof(Transform)) == 0;

	const int element_count = p_render_list->element_count;
	for (int i = 0; i < element_count; i++) {
		RenderList::Element *e = p_render_list->elements[i];
		// The walk waits mostly on loads of records that lie apart (the
		// sort orders the elements, the scene keeps the instances): the
		// element after next and the next one's instance are fetched ahead.
		if (i + 2 < element_count)
			__builtin_prefetch(p_render_list->elements[i + 2]);
		if (i + 1 < element_count) {
			const char *next = reinterpret_cast<const char *>(p_render_list->elements[i + 1]->instance);
			__builtin_prefetch(next);
			__builtin_prefetch(next + 64);
		}
		Material *material = const_cast<Material *>(e->material);
		const InstanceData *inst = e->instance;
		bool additive = false;
		bool rebind = false;
		const BakedLightData *baked_light = nullptr;
		bool uses_octree = false, uses_lightmap = false, uses_sampled = false;
		float sampled_multiplier = 1.0;

		if (!shadow_pass) {
			if (texscreen_used && !texscreen_copied && material->shader_cache && material->shader_cache->valid && material->shader_cache->uses_texscreen) {
				if (scissoring) {
					glDisable(GL_SCISSOR_TEST);
					scissoring = false;
				}
				texscreen_copied = true;
				_copy_to_texscreen();
				glEnable(GL_BLEND);
				glDepthMask(GL_TRUE);
				glEnable(GL_DEPTH_TEST);
				glDisable(GL_SCISSOR_TEST);
				prev_sort_flags = 0xFF;
				prev_light = 0x777E;
				prev_skeleton = nullptr;
				prev_light_type = 0xEF;
				prev_geometry_key = nullptr;
				prev_material = nullptr;
			}

			if (e->light_type != prev_light_type) {
				if (material->flags[VisualServer::MATERIAL_FLAG_UNSHADED] || current_debug == VisualServer::SCENARIO_DEBUG_SHADELESS) {
					static const MS::Conditionals off[] = { MS::LIGHT_TYPE_DIRECTIONAL, MS::LIGHT_TYPE_OMNI, MS::LIGHT_TYPE_SPOT, MS::LIGHT_USE_SHADOW, MS::LIGHT_USE_PSSM, MS::LIGHT_USE_PSSM4, MS::LINEAR_ATTENUATION };
					for (MS::Conditionals c : off)
						material_shader.set_conditional(c, false);
					material_shader.set_conditional(MS::SHADELESS, true);
				} else {
					material_shader.set_conditional(MS::LIGHT_TYPE_DIRECTIONAL, (e->light_type & 3) == 0);
					material_shader.set_conditional(MS::LIGHT_TYPE_OMNI, (e->light_type & 3) == 1);
					material_shader.set_conditional(MS::LIGHT_TYPE_SPOT, (e->light_type & 3) == 2);
					material_shader.set_conditional(MS::LIGHT_USE_SHADOW, e->light_type & 0x8);
					material_shader.set_conditional(MS::LIGHT_USE_PSSM, e->light_type & 0x10);
					material_shader.set_conditional(MS::LIGHT_USE_PSSM4, e->light_type & 0x20);
					material_shader.set_conditional(MS::LINEAR_ATTENUATION, e->light_type & 0x4);
					material_shader.set_conditional(MS::SHADELESS, false);
				}
				rebind = true;
			}
			// A light of energy exactly 1 multiplies its light by 1: its
			// programs, per pixel or per vertex, leave the multiply out.
			const bool unit = (e->light_type & 3) != 3 && e->light < light_instance_count && light_instances[e->light]->base->vars[VisualServer::LIGHT_PARAM_ENERGY] == 1.0f;
			if (unit != unit_energy) {
				material_shader.set_conditional(MS::UNIT_ENERGY, unit);
				unit_energy = unit;
				rebind = true;
			}

			int blend_mode;
			bool &drawn = p_render_list->drawn_of(e);
			if (drawn) {
				if (stores_glow)
					material_shader.set_conditional(MS::USE_GLOW, false);
				additive = true;
				blend_mode = VisualServer::MATERIAL_BLEND_MODE_ADD;
				if (!have_blend) {
					glEnable(GL_BLEND);
					if (!(current_rt && current_rt_transparent))
						glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
					have_blend = true;
				}
			} else {
				drawn = true;
				if (stores_glow)
					material_shader.set_conditional(MS::USE_GLOW, true);
				blend_mode = material->blend_mode;
				if (!p_alpha_pass && have_blend) {
					glDisable(GL_BLEND);
					glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
					have_blend = false;
				} else if (p_alpha_pass && !have_blend) {
					glEnable(GL_BLEND);
					if (!(current_rt && current_rt_transparent))
						glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
					have_blend = true;
				}
			}
			if (have_blend) {
				// In the alpha pass (which stores no glow) a program whose
				// code writes no alpha leaves the alpha it starts with, 1.
				const bool opaque_alpha = p_alpha_pass && material->shader_cache && material->shader_cache->valid && !material->shader_cache->has_alpha;
				_set_forward_blend(blend_mode, p_alpha_pass, opaque_alpha);
			}

			material_shader.set_conditional(MS::ENABLE_AMBIENT_OCTREE, false);
			material_shader.set_conditional(MS::ENABLE_AMBIENT_LIGHTMAP, false);
			material_shader.set_conditional(MS::ENABLE_AMBIENT_DP_SAMPLER, false);
			if (inst->sampled_light.is_valid() && sampled_light_owner.owns(inst->sampled_light)) {
				const SampledLight *sl = sampled_light_owner.get(inst->sampled_light);
				uses_sampled = true;
				material_shader.set_conditional(MS::ENABLE_AMBIENT_DP_SAMPLER, true);
				glActiveTexture(GL_TEXTURE0 + max_texture_units - 3);
				glBindTexture(GL_TEXTURE_2D, sl->texture);
				glActiveTexture(GL_TEXTURE0);
				sampled_multiplier = sl->multiplier;
			} else if (!additive && inst->baked_light) {
				baked_light = inst->baked_light;
				if (baked_light->mode == VisualServer::BAKED_LIGHT_OCTREE) {
					if (baked_light->octree_texture.is_valid() && inst->baked_light_octree_xform) {
						uses_octree = true;
						material_shader.set_conditional(MS::ENABLE_AMBIENT_OCTREE, true);
						if (baked_light != prev_baked_light) {
							_bind_texture_on_unit(baked_light->octree_texture, max_texture_units - 3);
							if (baked_light->light_texture.is_valid())
								_bind_texture_on_unit(baked_light->light_texture, max_texture_units - 4);
						}
					}
				} else {
					const Map<int, RID>::Element *E = baked_light->lightmaps.find(inst->baked_lightmap_id);
					if (E) {
						const RID tex = E->get();
						if (baked_light != prev_baked_light || tex != prev_lightmap_texture) {
							_bind_texture_on_unit(tex, max_texture_units - 3);
							prev_lightmap_texture = tex;
						}
						if (tex.is_valid()) {
							uses_lightmap = true;
							material_shader.set_conditional(MS::ENABLE_AMBIENT_LIGHTMAP, true);
						}
					}
				}
			}
			const bool has_baked = baked_light != nullptr;
			if (has_baked != prev_had_baked)
				rebind = true;
			prev_had_baked = has_baked;
		}

		// A particle system drawn in one batch takes the variant whose
		// corners come in camera space.
		static_assert((DRAW_FLAG_PARTICLES_BATCH & (RenderList::SORT_FLAG_SKELETON | RenderList::SORT_FLAG_INSTANCING)) == 0, "a bit of its own");
		const bool particles_batch = _particles_draw_batched(e->geometry, material);
		const uint8_t draw_flags = e->sort_flags | (particles_batch ? DRAW_FLAG_PARTICLES_BATCH : 0);
		if (draw_flags != prev_sort_flags) {
			const bool instancing = draw_flags & RenderList::SORT_FLAG_INSTANCING;
			const bool attributes = use_attribute_instancing || use_instanced_arrays;
			material_shader.set_conditional(MS::USE_UNIFORM_INSTANCING, instancing && !attributes);
			material_shader.set_conditional(MS::USE_ATTRIBUTE_INSTANCING, instancing && attributes);
			material_shader.set_conditional(MS::USE_TEXTURE_INSTANCING, false);
			material_shader.set_conditional(MS::USE_VIEW_SPACE_VERTICES, particles_batch);
		}
		// A multimesh's instances reach the program in camera space, save
		// where the ambient octree reads their world positions.
		const bool instances_in_view = (draw_flags & RenderList::SORT_FLAG_INSTANCING) && instance_products && !uses_octree;
		material_shader.set_conditional(MS::INSTANCE_IN_VIEW, instances_in_view);

		// A triangle of one normal has one N.L under a directional light
		// (see FACE_NORMALS); skinning and morphs move the normals apart.
		// A multimesh's instances each turn a triangle's corners by one
		// matrix, so its surface's face normals stay one a triangle.
		const Surface *drawn_surface = e->geometry->type == Geometry::GEOMETRY_SURFACE ? static_cast<const Surface *>(e->geometry) : e->geometry->type == Geometry::GEOMETRY_MULTISURFACE ? static_cast<const MultiMeshSurface *>(e->geometry)->surface : nullptr;
		const bool face_normals = !shadow_pass && p_fragment_light && (e->light_type & 3) == 0 && e->light != 0xFFFF && !(e->sort_flags & RenderList::SORT_FLAG_SKELETON) && drawn_surface && drawn_surface->face_normals && !inst->morph_values.size();
		if (face_normals != pass_face_normals) {
			pass_face_normals = face_normals;
			rebind = true;
		}
		// An element that is not mirrored multiplies its normals by 1: its
		// program leaves the products out (another program of the same
		// material, as for an additive draw below).
		const bool normals_step = e->mirror == normal_mult_one;
		if (normals_step) {
			normal_mult_one = !e->mirror;
			material_shader.set_conditional(MS::NORMAL_MULT_ONE, normal_mult_one);
		}

		// The material step. Flat colours' programs also differ between a
		// first and an additive draw of the same material; setting those up
		// again is no material change in the frame's statistics.
		const bool material_step = draw_flags != prev_sort_flags || material != prev_material || rebind;
		if (material_step || additive != prev_additive || normals_step) {
			rebind = _setup_material(material, !p_alpha_pass, p_fragment_light, additive);
			if (material_step)
				render_info.mat_change_count++;
		} else {
			rebind = false;
		}

		const Skeleton *skeleton = e->skeleton();
		if (skeleton != prev_skeleton || e->geometry_key != prev_geometry_key) {
			const float *morphs = inst->morph_values.size() ? inst->morph_values.ptr() : nullptr;
			const Error err = _setup_geometry(e->geometry, skeleton, morphs);
			render_info.surface_count++;
			if (err != OK) {
				// Not drawn; the next element binds its own arrays.
				prev_geometry_key = nullptr;
				prev_material = material;
				prev_additive = additive;
				continue;
			}
		}

		if ((i == 0 || e->light != prev_light || rebind) && e->light != 0xFFFF)
			_setup_light(e->light);

		if (uses_octree && (rebind || baked_light != prev_baked_light)) {
			material_shader.set_uniform(MS::AMBIENT_OCTREE_INVERSE_TRANSFORM, *inst->baked_light_octree_xform);
			material_shader.set_uniform(MS::AMBIENT_OCTREE_LATTICE_SIZE, baked_light->octree_lattice_size);
			material_shader.set_uniform(MS::AMBIENT_OCTREE_LATTICE_DIVIDE, baked_light->octree_lattice_divide);
			material_shader.set_uniform(MS::AMBIENT_OCTREE_STEPS, baked_light->octree_steps);
			material_shader.set_uniform(MS::AMBIENT_OCTREE_TEX, max_texture_units - 3);
			if (baked_light->light_texture.is_valid()) {
				material_shader.set_uniform(MS::AMBIENT_OCTREE_LIGHT_TEX, max_texture_units - 4);
				material_shader.set_uniform(MS::AMBIENT_OCTREE_LIGHT_PIX_SIZE, baked_light->light_tex_pixel_size);
			} else {
				material_shader.set_uniform(MS::AMBIENT_OCTREE_LIGHT_TEX, max_texture_units - 3);
				material_shader.set_uniform(MS::AMBIENT_OCTREE_LIGHT_PIX_SIZE, baked_light->octree_tex_pixel_size);
			}
			material_shader.set_uniform(MS::AMBIENT_OCTREE_MULTIPLIER, baked_light->texture_multiplier);
			material_shader.set_uniform(MS::AMBIENT_OCTREE_PIX_SIZE, baked_light->octree_tex_pixel_size);
		}
		if (uses_lightmap && (rebind || baked_light != prev_baked_light)) {
			material_shader.set_uniform(MS::AMBIENT_LIGHTMAP, max_texture_units - 3);
			material_shader.set_uniform(MS::AMBIENT_LIGHTMAP_MULTIPLIER, baked_light->lightmap_multiplier);
		}
		if (uses_sampled) {
			material_shader.set_uniform(MS::AMBIENT_DP_SAMPLER_MULTIPLIER, sampled_multiplier);
			material_shader.set_uniform(MS::AMBIENT_DP_SAMPLER, max_texture_units - 3);
		}

		const bool cull = e->mirror != p_reverse_cull;
		if (cull != cull_front) {
			glCullFace(cull ? GL_FRONT : GL_BACK);
			cull_front = cull;
		}

		// A first pass takes the ambient light, an additive one none, also
		// when one follows the other on the same program.
		const Vector3 ambient = additive ? Vector3() : pass_ambient;
		if (rebind || i == 0) {
			material_shader.set_uniform(MS::CAMERA_INVERSE_TRANSFORM, p_view_transform_inverse);
			material_shader.set_uniform(MS::PROJECTION_TRANSFORM, p_projection);
			if (!shadow_pass) {
				material_shader.set_uniform(MS::AMBIENT_LIGHT, ambient);
				program_ambient = ambient;
			}
			program_flat_set = false;
			program_mults_set = false;
			render_info.shader_change_count++;
		} else if (!shadow_pass && memcmp(&ambient, &program_ambient, sizeof(Vector3)) != 0) {
			material_shader.set_uniform(MS::AMBIENT_LIGHT, ambient);
			program_ambient = ambient;
		}

		Transform world = inst->transform;
		if (inst->depth_scale) {
			float scale;
			if (p_projection.columns[3][3] != 0)
				scale = 2.0 * std::fabs(0.5 / p_projection.columns[1][1]);
			else
				scale = -camera_plane.distance_to(world.origin); // the distance, turned to face the camera
			world.basis.scale(Vector3(scale, scale, scale));
		}
		if (inst->billboard) {
			// The quad's face (+z) turns toward the camera: the node's -z
			// looks along the camera's view, so that the node's +x is the
			// camera's right and a texture reads left to right.
			const Vector3 scale = world.basis.get_scale();
			world.set_look_at(world.origin, world.origin - p_view_transform.basis.get_axis(2), p_view_transform.basis.get_axis(1));
			world.basis.scale(scale);
		}
		// A batch's corners are in camera space: from there the camera's
		// own transform leads to the world.
		material_shader.set_uniform(MS::WORLD_TRANSFORM, particles_batch ? p_view_transform : world);
		material_shader.set_uniform(MS::MODELVIEW_TRANSFORM, p_view_transform_inverse * world);
		const float normal_mult = e->mirror ? -1.0f : 1.0f;
		const float const_light_mult = additive ? 0.0f : 1.0f;
		if (!program_mults_set || normal_mult != program_normal_mult) {
			material_shader.set_uniform(MS::NORMAL_MULT, normal_mult);
			program_normal_mult = normal_mult;
		}
		if (!program_mults_set || const_light_mult != program_const_light_mult) {
			material_shader.set_uniform(MS::CONST_LIGHT_MULT, const_light_mult);
			program_const_light_mult = const_light_mult;
		}
		// Culling the front faces leaves their backs (ONE_SIDE_DRAWN,
		// SIDE_FROM_CULLING).
		const float face_side = cull ? -1.0f : 1.0f;
		if (!program_mults_set || face_side != program_face_side) {
			material_shader.set_uniform(MS::FACE_SIDE, face_side);
			program_face_side = face_side;
		}
		program_mults_set = true;
		if (flat_colors) {
			// In the program's own order: (light * diffuse) * NdotL,
			// (const_light_mult * ambient) * diffuse, const_light_mult * emission.
			const Vector3 d(flat_diffuse.r, flat_diffuse.g, flat_diffuse.b);
			const Vector3 products[3] = {
				e->light != 0xFFFF ? current_light_diffuse * d : Vector3(),
				(program_ambient * const_light_mult) * d,
				Vector3(flat_emission.r, flat_emission.g, flat_emission.b) * const_light_mult,
			};
			static const MS::Uniforms uniforms[3] = { MS::FLAT_LIGHT_DIFFUSE, MS::FLAT_AMBIENT, MS::FLAT_EMISSION };
			for (int k = 0; k < 3; k++) {
				if (!program_flat_set || memcmp(&products[k], &program_flat[k], sizeof(Vector3)) != 0) {
					material_shader.set_uniform(uniforms[k], products[k]);
					program_flat[k] = products[k];
				}
			}
			program_flat_set = true;
		}

		if (!shadow_pass) {
			bool cut, keep;
			GLint rect[4];
			_forward_scissor(p_render_list, e, additive, p_fragment_light, pass_viewport, scissoring, scissor_rect, cut, keep, rect);
			if (cut) {
				if (!scissoring || memcmp(rect, scissor_rect, sizeof(rect)) != 0) {
					glScissor(rect[0], rect[1], rect[2], rect[3]);
					memcpy(scissor_rect, rect, sizeof(rect));
				}
				if (!scissoring)
					glEnable(GL_SCISSOR_TEST);
				scissoring = true;
			} else if (scissoring && !keep) {
				glDisable(GL_SCISSOR_TEST);
				scissoring = false;
			}
		}

		if (particles_batch) {
			const Shader *shader = material->shader_cache;
			// (Blending is asked of GL itself: a screen copy leaves it on.)
			ParticleSystemDrawInfoSW::Order order = ParticleSystemDrawInfoSW::ORDER_DEPTH;
			if (particle_orders_free && !shadow_pass) {
				if (!have_blend && _particle_fragments_alike(material) && !glIsEnabled(GL_BLEND))
					order = ParticleSystemDrawInfoSW::ORDER_ROUGH;
				else if (_particle_blend_commutes())
					order = ParticleSystemDrawInfoSW::ORDER_INDEX;
			}
			// Triangles that cover no pixel centre are left out where each
			// pixel is one sample at its centre and the corners are drawn
			// where the projection puts them (not in a shadow or wireframe
			// pass, nor by vertex code that moves them).
			if (!screen_known) {
				screen_known = true;
				GLint sample_buffers = 1;
				if (!shadow_pass && current_debug != VisualServer::SCENARIO_DEBUG_WIREFRAME && pass_viewport[2] > 0 && pass_viewport[3] > 0)
					glGetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
				screen_centres = sample_buffers == 0;
				if (screen_centres) {
					ParticleSystemDrawInfoSW::BatchScreen &ps = particle_screen;
					for (int c = 0; c < 4; c++) {
						for (int r = 0; r < 4; r++)
							ps.projection[c * 4 + r] = p_projection.columns[c][r];
					}
					ps.x0 = pass_viewport[0];
					ps.y0 = pass_viewport[1];
					ps.half_width = pass_viewport[2] * 0.5f;
					ps.half_height = pass_viewport[3] * 0.5f;
					// GL's snap to its subpixel grid (a corner rounded or
					// cut to it moves less than one step of it), taken no
					// finer than 1/256, and a few units in the last place
					// of the window's largest coordinate for the arithmetic.
					const float snap = std::ldexp(1.0f, -MIN(MAX(particle_subpixel_bits, 0), 8));
					const float extent = MAX(std::fabs(ps.x0) + pass_viewport[2], std::fabs(ps.y0) + pass_viewport[3]);
					ps.reach = snap + std::ldexp(extent, -20);
				}
			}
			particle_screen_on = particle_triangles_left_out && screen_centres && !(shader && shader->valid && shader->writes_vertex);
			// (See _particle_keep_unhidden.)
			particle_screen.cover = order == ParticleSystemDrawInfoSW::ORDER_ROUGH || (order == ParticleSystemDrawInfoSW::ORDER_DEPTH && !shadow_pass && _particle_fragments_kept(material, have_blend));
			particle_screen.facing = 0;
			if (particle_screen.cover && glIsEnabled(GL_CULL_FACE)) {
				// The quads whose corners go round in the pass's front
				// winding are drawn facing front (see particle_quad_order).
				GLint culled = GL_BACK;
				glGetIntegerv(GL_CULL_FACE_MODE, &culled);
				const int front = current_rt && current_rt_vflip ? 1 : -1; // counter-clockwise: 1
				particle_screen.facing = culled == GL_BACK ? front : -front;
				particle_screen.cover = culled != GL_FRONT_AND_BACK;
			}
			_render(e->geometry, e->owner, &p_view_transform_inverse, shader && shader->valid && shader->uses_tangents, order);
			particle_screen_on = false;
		} else {
			if (e->geometry->type == Geometry::GEOMETRY_MULTISURFACE) {
				// Instances are cut by their boxes where the vertices keep to
				// them: no skinning, no program moving them.
				const Shader *shader = material->shader_cache;
				const bool boxed = !skeleton && !(shader && shader->valid && shader->writes_vertex);
				instance_cull.plane_count = boxed ? frustum_planes : 0;
				for (int k = 0; k < instance_cull.plane_count; k++)
					instance_cull.planes[k] = frustum[k];
				instance_cull.world = world;
				// Nearest first where no order changes a pixel: a shadow
				// map of depth alone keeps the least depth at each texel
				// whatever the order; a first, unblended draw that tests
				// and writes depth keeps the nearest fragment, and the
				// order decides only between fragments of equal depth,
				// which _multimesh_nearest_first rules out.
				const bool depth_only = shadow_pass && !use_rgba_shadows;
				const bool nearest_wins = !shadow_pass && !p_alpha_pass && !additive && !have_blend && current_depth_test && current_depth_mask && current_debug != VisualServer::SCENARIO_DEBUG_WIREFRAME;
				instance_order.on = multimesh_orders_free && boxed && (depth_only || nearest_wins);
				if (instance_order.on) {
					instance_order.apart = !depth_only;
					instance_order.view = p_view_transform_inverse * world;
					instance_order.projection = p_projection;
					instance_order.width = pass_viewport[2];
					instance_order.height = pass_viewport[3];
					if (instance_order.apart && !pass_depth_bits)
						glGetIntegerv(GL_DEPTH_BITS, &pass_depth_bits);
					instance_order.depth_bits = pass_depth_bits;
				}
				instance_view.on = instances_in_view;
				if (instances_in_view) {
					const Transform modelview = p_view_transform_inverse * world;
					float *m = instance_view.modelview;
					for (int c = 0; c < 3; c++) {
						for (int r = 0; r < 3; r++)
							m[c * 4 + r] = modelview.basis[r][c];
						m[c * 4 + 3] = 0;
					}
					m[12] = modelview.origin.x;
					m[13] = modelview.origin.y;
					m[14] = modelview.origin.z;
					m[15] = 1;
				}
			}
			_render(e->geometry, e->owner);
			instance_cull.plane_count = 0;
			instance_view.on = false;
			instance_order.on = false;
		}

		prev_material = material;
		prev_additive = additive;
		prev_light = e->light;
		prev_light_type = e->light_type;
		prev_skeleton = skeleton;
		prev_geometry_key = e->geometry_key;
		prev_sort_flags = draw_flags;
		prev_baked_light = baked_light;

		if (!particles_batch && _forward_run_starts(e, additive))
			i = _forward_run(p_render_list, i, p_view_transform_inverse, views_made, additive, p_fragment_light, pass_viewport, scissoring, scissor_rect);
	}
	if (scissoring)
		glDisable(GL_SCISSOR_TEST);
	// Only a batch's own program takes its corners in camera space.
	material_shader.set_conditional(MS::USE_VIEW_SPACE_VERTICES, false);
	pass_face_normals = false;

	if (current_rt && current_rt_vflip)
		glFrontFace(GL_CW);
}

// The pixels of p_viewport (x, y, width, height) that the screen box from
// p_lo to p_hi (in normalized device coordinates) covers, a pixel wider on
// each side for rounding; as glScissor takes them.
void RasterizerGLES2::_screen_rect(const Vector2 &p_lo, const Vector2 &p_hi, const int32_t *p_viewport, int32_t *r_rect) {
	static_assert(sizeof(GLint) == sizeof(int32_t), "GL takes the rectangle as it is");
	// The four edges at once, (x0, y0, x1, y1). Clamped, an edge lands
	// between 0 and the viewport's side, where the floor is the truncation
	// and the ceiling one more where that falls short (the integer is
	// exact as a float). An edge that is not a number, or a side out of
	// that range, takes the library's rounding below.
	const __m128 ndc = _mm_setr_ps(p_lo.x, p_lo.y, p_hi.x, p_hi.y);
	const __m128 side = _mm_cvtepi32_ps(_mm_setr_epi32(p_viewport[2], p_viewport[3], p_viewport[2], p_viewport[3]));
	const __m128 half = _mm_set1_ps(0.5f);
	const __m128 edge = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_max_ps(_mm_min_ps(ndc, _mm_set1_ps(1.0f)), _mm_set1_ps(-1.0f)), half), half), side);
	const __m128 in_range = _mm_and_ps(_mm_cmpge_ps(edge, _mm_setzero_ps()), _mm_cmplt_ps(edge, _mm_set1_ps(16777216.0f)));
	int x0, y0, x1, y1;
	if (_mm_movemask_ps(in_range) == 0xF && !_mm_movemask_ps(_mm_cmpunord_ps(ndc, ndc))) {
		const __m128i down = _mm_cvttps_epi32(edge);
		// Where the truncation falls short, the mask is -1: taking it away
		// adds one.
		const __m128i up = _mm_sub_epi32(down, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(down), edge)));
		alignas(16) int32_t d[4], u[4];
		_mm_store_si128(reinterpret_cast<__m128i *>(d), down);
		_mm_store_si128(reinterpret_cast<__m128i *>(u), up);
		x0 = MAX(d[0] - 1, 0);
		y0 = MAX(d[1] - 1, 0);
		x1 = u[2] + 1;
		y1 = u[3] + 1;
	} else {
		x0 = MAX((int)std::floor((CLAMP(p_lo.x, -1.0f, 1.0f) * 0.5f + 0.5f) * p_viewport[2]) - 1, 0);
		y0 = MAX((int)std::floor((CLAMP(p_lo.y, -1.0f, 1.0f) * 0.5f + 0.5f) * p_viewport[3]) - 1, 0);
		x1 = (int)std::ceil((CLAMP(p_hi.x, -1.0f, 1.0f) * 0.5f + 0.5f) * p_viewport[2]) + 1;
		y1 = (int)std::ceil((CLAMP(p_hi.y, -1.0f, 1.0f) * 0.5f + 0.5f) * p_viewport[3]) + 1;
	}
	r_rect[0] = p_viewport[0] + x0;
	r_rect[1] = p_viewport[1] + y0;
	r_rect[2] = MAX(x1 - x0, 0);
	r_rect[3] = MAX(y1 - y0, 0);
}

void RasterizerGLES2::_bind_texture_on_unit(RID p_texture, int p_unit) {
	if (!texture_owner.owns(p_texture))
		return;
	Texture *t = texture_owner.get(p_texture);
	glActiveTexture(GL_TEXTURE0 + p_unit);
	_texture_make_mipmaps(t);
	glBindTexture(t->target, t->tex_id);
	glActiveTexture(GL_TEXTURE0);
}

void RasterizerGLES2::_draw_tex_bg() {
	glDepthMask(GL_TRUE);
	glEnable(GL_DEPTH_TEST);
	glDisable(GL_CULL_FACE);
	glDisable(GL_BLEND);
	glColorMask(1, 1, 1, 1);

	const bool texture_mode = current_env->bg_mode == VisualServer::ENV_BG_TEXTURE;
	const RID rid = current_env->bg_param[texture_mode ? VisualServer::ENV_BG_PARAM_TEXTURE : VisualServer::ENV_BG_PARAM_CUBEMAP];
	if (!texture_owner.owns(rid))
		return;
	Texture *t = texture_owner.get(rid);
	glActiveTexture(GL_TEXTURE0);
	_texture_make_mipmaps(t);
	glBindTexture(t->target, t->tex_id);

	typedef CopyShaderGLES2 CS;
	copy_shader.set_conditional(CS::USE_ENERGY, true);
	copy_shader.set_conditional(CS::USE_CUBEMAP, !texture_mode);
	copy_shader.set_conditional(CS::USE_CUSTOM_ALPHA, true);
	copy_shader.bind();
	copy_shader.set_uniform(texture_mode ? CS::SOURCE : CS::SOURCE_CUBE, 0);
	float energy = current_env->bg_param[VisualServer::ENV_BG_PARAM_ENERGY];
	if (_env_fx(VisualServer::ENV_FX_HDR) && !use_fp16_fb)
		energy *= 0.25;
	copy_shader.set_uniform(CS::ENERGY, energy);
	copy_shader.set_uniform(CS::CUSTOM_ALPHA, (float)current_env->bg_param[VisualServer::ENV_BG_PARAM_GLOW]);

	Vector3 corners[4] = { Vector3(-1, -1, 1), Vector3(1, -1, 1), Vector3(1, 1, 1), Vector3(-1, 1, 1) };
	Vector3 coords[4] = { Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 0) };
	const float scale = current_env->bg_param[VisualServer::ENV_BG_PARAM_SCALE];
	if (texture_mode) {
		const float vp_aspect = viewport.width / (float)viewport.height;
		const float tex_aspect = t->width / (float)t->height;
		for (int i = 0; i < 4; i++) {
			if (vp_aspect > tex_aspect)
				coords[i].y = (coords[i].y - 0.5) * tex_aspect / vp_aspect + 0.5;
			else
				coords[i].x = (coords[i].x - 0.5) * vp_aspect / tex_aspect + 0.5;
			coords[i].x *= scale;
			coords[i].y *= scale;
		}
	} else {
		float w, h;
		camera_projection.get_viewport_size(w, h);
		const float n = camera_projection.get_z_near();
		for (int i = 0; i < 4; i++) {
			Vector3 dir(scale * w * (2 * coords[i].x - 1), scale * h * (1 - 2 * coords[i].y), -n);
			dir = camera_transform.basis.xform(dir);
			if (dir.length() > 0)
				dir.normalize();
			coords[i] = Vector3(dir.x, dir.y, -dir.z);
		}
	}
	_draw_primitive(4, corners, nullptr, nullptr, coords, nullptr);

	copy_shader.set_conditional(CS::USE_ENERGY, false);
	copy_shader.set_conditional(CS::USE_RGBE, false);
	copy_shader.set_conditional(CS::USE_CUBEMAP, false);
	copy_shader.set_conditional(CS::USE_CUSTOM_ALPHA, false);
}

void RasterizerGLES2::_reset_forward_blend() {
	glBlendEquation(GL_FUNC_ADD);
	if (current_rt && current_rt_transparent)
		glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
	else
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glDisable(GL_BLEND);
	current_blend_mode = VisualServer::MATERIAL_BLEND_MODE_MIX;
}

// Read every frame: the name interned once, not looked up from its text
// each time.
static StaticStringName _setting_debug_shadow_maps("rasterizer/debug_shadow_maps");

void RasterizerGLES2::end_scene() {
	glEnable(GL_BLEND);
	glDepthMask(GL_TRUE);
	glEnable(GL_DEPTH_TEST);
	glDisable(GL_SCISSOR_TEST);

	const bool use_fb = _env_needs_framebuffer(current_env, texscreen_used);

	if (use_fb) {
		glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.fbo);
		glViewport(0, 0, viewport.width / framebuffer.scale, viewport.height / framebuffer.scale);
		glScissor(0, 0, viewport.width / framebuffer.scale, viewport.height / framebuffer.scale);
		material_shader.set_conditional(MS::USE_8BIT_HDR, !use_fp16_fb && _env_fx(VisualServer::ENV_FX_HDR));
	} else if (current_rt) {
		glScissor(0, 0, viewport.width, viewport.height);
	} else {
		glScissor(viewport.x, (int)(window_size.height - (viewport.y + viewport.height)), viewport.width, viewport.height);
	}

	glEnable(GL_SCISSOR_TEST);
	glClearDepth(1.0);

	bool draw_tex_background = false;
	if (current_debug == VisualServer::SCENARIO_DEBUG_OVERDRAW) {
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	} else if (current_rt && current_rt_transparent) {
		glClearColor(0, 0, 0, 0);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	} else if (!current_env) {
		glClearColor(0.3, 0.3, 0.3, 0.0);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	} else {
		switch (current_env->bg_mode) {
			case VisualServer::ENV_BG_KEEP:
			case VisualServer::ENV_BG_CANVAS:
				glClear(GL_DEPTH_BUFFER_BIT);
				break;
			case VisualServer::ENV_BG_DEFAULT_COLOR:
			case VisualServer::ENV_BG_COLOR: {
				Color bgcolor;
				if (current_env->bg_mode == VisualServer::ENV_BG_COLOR)
					bgcolor = current_env->bg_param[VisualServer::ENV_BG_PARAM_COLOR];
				else
					bgcolor = Globals::get_singleton() ? (Color)Globals::get_singleton()->get("render/default_clear_color") : Color();
				bgcolor = _scene_color(bgcolor);
				const float a = use_fb ? (float)current_env->bg_param[VisualServer::ENV_BG_PARAM_GLOW] : 1.0f;
				glClearColor(bgcolor.r, bgcolor.g, bgcolor.b, a);
				glClearDepth(1.0);
				glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			} break;
			case VisualServer::ENV_BG_TEXTURE:
			case VisualServer::ENV_BG_CUBEMAP:
				glClear(GL_DEPTH_BUFFER_BIT);
				draw_tex_background = true;
				break;
			default:
				break;
		}
	}

	glDisable(GL_SCISSOR_TEST);
	current_depth_test = true;
	current_depth_mask = true;
	texscreen_copied = false;

	_reset_forward_blend();

	opaque_render_list.sort_mat_light_type_flags();
	_render_list_forward(&opaque_render_list, camera_transform, camera_transform_inverse, camera_projection, false, fragment_lighting, false);

	if (draw_tex_background)
		_draw_tex_bg();

	_reset_forward_blend();

	material_shader.set_conditional(MS::USE_GLOW, false);
	if (_env_fx(VisualServer::ENV_FX_GLOW))
		glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);

	alpha_render_list.sort_z();
	_render_list_forward(&alpha_render_list, camera_transform, camera_transform_inverse, camera_projection, false, fragment_lighting, true);

	glColorMask(1, 1, 1, 1);
	glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

	if (use_fb) {
		_env_post_process(current_env, current_vd);
		material_shader.set_conditional(MS::USE_8BIT_HDR, false);
	}

	current_env = nullptr;
	current_debug = VisualServer::SCENARIO_DEBUG_DISABLED;

	if (GLOBAL_DEF(_setting_debug_shadow_maps.get(), false))
		_debug_shadows();

	if (using_canvas_bg) {
		using_canvas_bg = false;
		glColorMask(1, 1, 1, 1);
	}
}
