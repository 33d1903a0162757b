/*
 * Turns a material described by a fixed set of parameters, textures and flags into generated
 * shader code, and shares one shader among the materials that need the same code. Setters store
 * their value in a FixedMaterial record; plain values also go on to the renderer's material as
 * uniforms, while changes that can alter the code put the record on an update list.
 * _update_fixed_materials drains that list, packs each record into a 32-bit key and, when the key
 * has changed, swaps the shader through a reference-counted cache. Until it runs, a material keeps
 * the shader it had.
 */
#include "core/print_string.h"
#include "servers/visual/rasterizer.h"

// Fixed materials on top of the renderer's own shaders and materials.

static const char *fm_names[VisualServer::FIXED_MATERIAL_PARAM_MAX] = {
	"diffuse",
	"detail",
	"specular",
	"emission",
	"specular_exp",
	"glow",
	"normal",
	"shade_param",
};

// Sampling coordinates by texture-coordinate mode.
static const char *_uv_str[4] = { "UV", "uv_xform", "UV2", "uv_sphere" };

Rasterizer::Rasterizer() {
	for (int i = 0; i < VisualServer::FIXED_MATERIAL_PARAM_MAX; i++) {
		// Index i must mean the same parameter in fm_names and in the FIXED_MATERIAL_PARAM_
		// values. The results, such as fmp_diffuse and fmp_diffuse_tex, must also equal the names
		// spelled out in generate_fixed_material_code, or values would be sent to uniforms that
		// the shader does not declare.
		fixed_param_names[i] = String("fmp_") + fm_names[i];
		fixed_texture_names[i] = String("fmp_") + fm_names[i] + "_tex";
	}
	// Both names appear again as literals in the generated code, so a rename has to be made in
	// both places.
	uv_transform_param_name = "fmp_uv_xform";
	point_size_param_name = "fmp_point_size";
}

Rasterizer::~Rasterizer() {
	// The materials themselves belong to the renderer, which is going away.
	for (Map<RID, FixedMaterial *>::Element *E = fixed_materials.front(); E; E = E->next()) {
		FixedMaterial *fm = E->get();
		// The list node lives inside the record, so it is unlinked before the delete; otherwise
		// the list would be left pointing into freed memory.
		if (fm->dirty_entry.in_list())
			fixed_material_update_list.remove(&fm->dirty_entry);
		memdelete(fm);
	}
	fixed_materials.clear();
}

Rasterizer::FixedMaterial::FixedMaterial()
    : dirty_entry(this) {
	// Each default has the type that fixed_material_set_parameter accepts: a Color for diffuse,
	// specular and emission, a number for the rest. fixed_material_create sends these values to
	// the renderer as they stand.
	params[VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE] = Color(1, 1, 1, 1);
	params[VisualServer::FIXED_MATERIAL_PARAM_DETAIL] = 1.0;
	params[VisualServer::FIXED_MATERIAL_PARAM_SPECULAR] = Color(0, 0, 0, 1);
	params[VisualServer::FIXED_MATERIAL_PARAM_EMISSION] = Color(0, 0, 0, 1);
	params[VisualServer::FIXED_MATERIAL_PARAM_SPECULAR_EXP] = 40;
	params[VisualServer::FIXED_MATERIAL_PARAM_GLOW] = 0;
	params[VisualServer::FIXED_MATERIAL_PARAM_NORMAL] = 1;
	params[VisualServer::FIXED_MATERIAL_PARAM_SHADE_PARAM] = 0;
	for (int i = 0; i < VisualServer::FIXED_MATERIAL_PARAM_MAX; i++)
		texcoord_modes[i] = VisualServer::FIXED_MATERIAL_TEXCOORD_UV;
}

// Packs everything that shapes the generated code into 32 bits: two bits of coordinate mode per
// parameter in 0-15, texture presence from 16, light shader in 24-25, flags in 26-30. Parameter
// values are left out, so materials that differ only in colour share a shader. For example, alpha
// on, light shader 1 and a texture on parameter 2 with mode 3 give 0x85040030: bits 31, 26, 24 and
// 18, plus 3 << 4 = 0x30. generate_fixed_material_code tests the same bits, so a change of layout
// must be made in both.
Rasterizer::FixedMaterialShaderKey Rasterizer::FixedMaterial::get_key() const {
	uint32_t k = 0;
	if (use_alpha)
		k |= 1u << 26;
	if (use_color_array)
		k |= 1u << 27;
	if (use_point_size)
		k |= 1u << 28;
	if (use_xy_normalmap)
		k |= 1u << 30;
	if (discard_alpha)
		k |= 1u << 29;
	k |= ((uint32_t)light_shader & 3) << 24;
	// Set in every key built here, so even a material with no flags and no textures gets a nonzero
	// key.
	k |= 1u << 31;
	uint32_t texcoords = 0;
	for (int i = 0; i < VisualServer::FIXED_MATERIAL_PARAM_MAX; i++) {
		// The mode counts only when the parameter has a texture. Changing it on an untextured
		// parameter leaves the key, and so the shader, as it was.
		if (textures[i].is_valid()) {
			k |= 1u << (16 + i);
			// Out-of-range modes are stored as given; only the 16 bits of the
			// field survive, and the generator reads two bits per parameter.
			texcoords |= (uint32_t)texcoord_modes[i] << (i * 2);
		}
	}
	k |= texcoords & 0xFFFF;
	FixedMaterialShaderKey key;
	key.key = k;
	return key;
}

// Builds the source text from the key alone and reads no material. This is what lets the cache
// hand one shader to many materials: anything that alters the text must be in the key, and
// anything that is not in the key must reach the shader as a uniform.
void Rasterizer::generate_fixed_material_code(const FixedMaterialShaderKey &p_key, String &r_vertex, String &r_fragment, String &r_light) {
	const bool use_alpha = p_key.key & (1u << 26);
	const bool use_color_array = p_key.key & (1u << 27);
	const bool use_point_size = p_key.key & (1u << 28);
	const bool discard_alpha = p_key.key & (1u << 29);
	const bool use_xy_normalmap = p_key.key & (1u << 30);

	// Gathered over the textured parameters first, so that each derived coordinate is declared
	// once however many textures sample it, and not at all when none does.
	bool uses_uv_transform = false, uses_sphere = false;
	for (int i = 0; i < VisualServer::FIXED_MATERIAL_PARAM_MAX; i++) {
		if (!p_key.has_texture(i))
			continue;
		const int mode = p_key.get_texcoord_mode(i);
		uses_uv_transform = uses_uv_transform || mode == VisualServer::FIXED_MATERIAL_TEXCOORD_UV_TRANSFORM;
		uses_sphere = uses_sphere || mode == VisualServer::FIXED_MATERIAL_TEXCOORD_SPHERE;
	}
	// Gives the coordinate expression for a parameter by using its mode as an index into _uv_str,
	// so the order of that table has to follow the mode values.
	auto C = [&](int p_param) { return String(_uv_str[p_key.get_texcoord_mode(p_param)]); };

	// Reflects the eye direction about the normal and maps the result's xy to texture coordinates:
	// (0,0) becomes (0.5,-0.5) and (1,1) becomes (1,-1). The text declares variables, so it may
	// appear only once in a shader; the two places that append it have mutually exclusive
	// conditions.
	const String sphere_code = String("vec3 eye_normal = normalize(VERTEX);\n") + "vec3 ref = (eye_normal - 2.0*dot(NORMAL, eye_normal)*NORMAL);\n" + "ref.z+=1.0;\n" + "vec2 uv_sphere = ref.xy*vec2(0.5,0.0-0.5)+vec2(0.5,0.0-0.5);\n";
	// A sphere-mapped normal texture samples the sphere coordinates, which
	// must then be computed before the normal map reads them.
	const bool normal_on_sphere = p_key.has_texture(VisualServer::FIXED_MATERIAL_PARAM_NORMAL) && p_key.get_texcoord_mode(VisualServer::FIXED_MATERIAL_PARAM_NORMAL) == VisualServer::FIXED_MATERIAL_TEXCOORD_SPHERE;

	String code;
	// Comes before the transform below, so uv_xform is computed from the point coordinate when
	// point size is on.
	if (use_point_size)
		code += "UV=POINT_COORD;\n";
	if (uses_uv_transform) {
		code += "uniform mat4 fmp_uv_xform;\n";
		// The fourth component is 1, so the translation part of the matrix moves the coordinates
		// too.
		code += "vec2 uv_xform = (fmp_uv_xform * vec4(UV,0,1)).xy;\n";
	}
	if (normal_on_sphere)
		code += sphere_code;
	if (p_key.has_texture(VisualServer::FIXED_MATERIAL_PARAM_NORMAL)) {
		const String n = C(VisualServer::FIXED_MATERIAL_PARAM_NORMAL);
		code += "uniform float fmp_normal;\n";
		code += "uniform texture fmp_normal_tex;\n";
		// The two-channel form reads x from the w channel and y from the y channel, maps both from
		// 0..1 to -1..1, and rebuilds z from the unit length. A sample with w and y at 0.5 gives
		// (0,0,1).
		if (use_xy_normalmap) {
			code += "vec2 ywnormal=tex( fmp_normal_tex," + n + ").wy * vec2(2.0,2.0) - vec2(1.0,1.0);\n";
			code += "NORMALMAP=vec3(ywnormal,sqrt(1 - (ywnormal.x * ywnormal.x) - (ywnormal.y * ywnormal.y) ));\n";
		} else {
			// Only x and y are expanded to -1..1; z is used as sampled. A texel of (0.5,0.5,1)
			// gives (0,0,1).
			code += "NORMALMAP=tex( fmp_normal_tex," + n + ").xyz * vec3(2.0,2.0,1.0) - vec3(1.0,1.0,0.0);\n";
		}
		code += "NORMALMAP_DEPTH=fmp_normal;\n";
	}
	if (uses_sphere && !normal_on_sphere)
		code += sphere_code;

	// The base colour is the uniform, multiplied by the vertex colour and the diffuse texture
	// where the key asks for them. The detail texture is mixed in after that.
	code += "uniform color fmp_diffuse;\n";
	code += "color diffuse=fmp_diffuse;\n";
	if (use_color_array)
		code += "diffuse*=COLOR;\n";
	if (p_key.has_texture(VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE)) {
		code += "uniform texture fmp_diffuse_tex;\n";
		code += "diffuse*=tex( fmp_diffuse_tex," + C(VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE) + ");\n";
	}
	if (p_key.has_texture(VisualServer::FIXED_MATERIAL_PARAM_DETAIL)) {
		code += "uniform texture fmp_detail_tex;\n";
		code += "uniform float fmp_detail;\n";
		code += "color detail=tex( fmp_detail_tex," + C(VisualServer::FIXED_MATERIAL_PARAM_DETAIL) + ");\n";
		// The blend weight is the detail texture's alpha times fmp_detail, so 0.5 and 1.0 give an
		// even mix. The alpha of the base colour is kept.
		code += "diffuse=vec4(mix(diffuse.rgb,detail.rgb,detail.a*fmp_detail),diffuse.a);\n";
	}
	// Discarding is generated only inside the alpha branch. With alpha off the discard flag still
	// changes the key, but not the text.
	if (use_alpha) {
		code += "DIFFUSE_ALPHA=diffuse;\n";
		if (discard_alpha)
			code += "DISCARD=diffuse.a<0.5;\n";
	} else {
		code += "DIFFUSE=diffuse.rgb;\n";
	}

	code += "uniform color fmp_specular;\n";
	code += "color specular=fmp_specular;\n";
	if (p_key.has_texture(VisualServer::FIXED_MATERIAL_PARAM_SPECULAR)) {
		code += "uniform texture fmp_specular_tex;\n";
		code += "specular*=tex( fmp_specular_tex," + C(VisualServer::FIXED_MATERIAL_PARAM_SPECULAR) + ");\n";
	}
	code += "SPECULAR=specular.rgb;\n";
	code += "uniform float fmp_specular_exp;\n";
	code += "float specular_exp=fmp_specular_exp;\n";
	if (p_key.has_texture(VisualServer::FIXED_MATERIAL_PARAM_SPECULAR_EXP)) {
		code += "uniform texture fmp_specular_exp_tex;\n";
		// The red channel scales the exponent: a uniform of 40 and a sample of 0.5 give 20.
		code += "specular_exp*=tex( fmp_specular_exp_tex," + C(VisualServer::FIXED_MATERIAL_PARAM_SPECULAR_EXP) + ").r;\n";
	}
	code += "SPEC_EXP=specular_exp;\n";
	code += "uniform color fmp_emission;\n";
	code += "color emission=fmp_emission;\n";
	if (p_key.has_texture(VisualServer::FIXED_MATERIAL_PARAM_EMISSION)) {
		code += "uniform texture fmp_emission_tex;\n";
		code += "emission*=tex( fmp_emission_tex," + C(VisualServer::FIXED_MATERIAL_PARAM_EMISSION) + ");\n";
	}
	code += "EMISSION=emission.rgb;\n";
	code += "uniform float fmp_glow;\n";
	code += "float glow=fmp_glow;\n";
	if (p_key.has_texture(VisualServer::FIXED_MATERIAL_PARAM_GLOW)) {
		code += "uniform texture fmp_glow_tex;\n";
		code += "glow*=tex( fmp_glow_tex," + C(VisualServer::FIXED_MATERIAL_PARAM_GLOW) + ").r;\n";
	}
	code += "GLOW=glow;\n";
	// Here the texture replaces the scalar instead of multiplying it, so fmp_shade_param is
	// declared only when this parameter has no texture.
	if (p_key.has_texture(VisualServer::FIXED_MATERIAL_PARAM_SHADE_PARAM)) {
		code += "uniform texture fmp_shade_param_tex;\n";
		code += "SHADE_PARAM=tex( fmp_shade_param_tex," + C(VisualServer::FIXED_MATERIAL_PARAM_SHADE_PARAM) + ").r;\n";
	} else {
		code += "uniform float fmp_shade_param;\n";
		code += "SHADE_PARAM=fmp_shade_param;\n";
	}
	r_fragment = code;

	// The vertex stage gets the exponent straight from the uniform; scaling by a texture happens
	// only in the fragment code.
	r_vertex = String("uniform float ") + "fmp_specular_exp" + ";\n" + "SPEC_EXP=" + "fmp_specular_exp" + ";\n";
	if (use_point_size)
		r_vertex += String("uniform float ") + "fmp_point_size" + ";\n" + "POINT_SIZE=" + "fmp_point_size" + ";\n";

	switch (p_key.get_light_shader()) {
		case VisualServer::FIXED_MATERIAL_LIGHT_SHADER_WRAP:
			// SHADE_PARAM shifts the light past the edge where it would normally end. With 0.5, a
			// dot product of -0.25 gives 0.25 / 1.5, about 0.17, instead of 0; with 0 the term is
			// the plain clamped dot product.
			r_light = String("float NdotL = max(0.0,((dot( NORMAL, LIGHT_DIR )+SHADE_PARAM)/(1.0+SHADE_PARAM)));") + "vec3 half_vec = normalize(LIGHT_DIR + EYE_VEC);" + "float eye_light = max(dot(NORMAL, half_vec),0.0);" + "LIGHT = LIGHT_DIFFUSE * DIFFUSE * NdotL;" + "if (NdotL > 0.0) {" + "\tLIGHT+=LIGHT_SPECULAR * SPECULAR * pow( eye_light, SPECULAR_EXP );" + "};";
			break;
		case VisualServer::FIXED_MATERIAL_LIGHT_SHADER_VELVET:
			// The rim term grows as the normal turns away from the z axis and is scaled by
			// SHADE_PARAM: a z of 0.2 with 0.5 gives 0.4. It is not multiplied by NdotL, so it
			// also lights surfaces that face away from the light.
			r_light = String("float NdotL = max(0.0,dot( NORMAL, LIGHT_DIR ));") + "vec3 half_vec = normalize(LIGHT_DIR + EYE_VEC);" + "float eye_light = max(dot(NORMAL, half_vec),0.0);" + "LIGHT = LIGHT_DIFFUSE * DIFFUSE * NdotL;" + "float rim = (1.0-abs(dot(NORMAL,vec3(0,0,1))))*SHADE_PARAM;" + "LIGHT += LIGHT_DIFFUSE * DIFFUSE * rim;" + "if (NdotL > 0.0) {" + "\tLIGHT+=LIGHT_SPECULAR * SPECULAR * pow( eye_light, SPECULAR_EXP );" + "};";
			break;
		case VisualServer::FIXED_MATERIAL_LIGHT_SHADER_TOON:
			// Both terms are narrow smoothsteps instead of gradients. The diffuse edge lies within
			// 0.05 of SHADE_PARAM, so 0 gives a band from -0.05 to 0.05. The highlight threshold
			// is 1 - SPECULAR_EXP/64: an exponent of 40 gives 0.375 and a band from 0.325 to
			// 0.425.
			r_light = String("float NdotL = dot( NORMAL, LIGHT_DIR );") + "vec3 light_ref = reflect( LIGHT_DIR, NORMAL );" + "float eye_light = clamp( dot( light_ref, vec3(0,0,0)-EYE_VEC), 0.0, 1.0 );" + "float NdotL_diffuse = smoothstep( max( SHADE_PARAM-0.05, 0.0-1.0), min( SHADE_PARAM+0.05, 1.0), NdotL );" + "float spec_radius=clamp((1.0-(SPECULAR_EXP/64.0)),0.0,1.0);" + "float NdotL_specular = smoothstep( max( spec_radius-0.05, 0.0), min( spec_radius+0.05, 1.0), eye_light )*max(NdotL,0);" + "LIGHT = NdotL_diffuse * LIGHT_DIFFUSE*DIFFUSE + NdotL_specular * LIGHT_SPECULAR*SPECULAR;";
			break;
		default:
			r_light = String();
	}
}

// Returns the shader for the key and takes one reference to it, generating the code only on the
// first request. Every successful call has to be matched by one _free_shader with the same key.
RID Rasterizer::_create_shader(const FixedMaterialShaderKey &p_key) {
	CHECK_COND_V(!p_key.is_valid(), RID());
	Map<FixedMaterialShaderKey, FixedMaterialShader>::Element *E = fixed_material_shaders.find(p_key);
	if (E) {
		E->get().refcount++;
		return E->get().shader;
	}
	const RID shader = shader_create(VisualServer::SHADER_MATERIAL);
	String vertex, fragment, light;
	generate_fixed_material_code(p_key, vertex, fragment, light);
	shader_set_code(shader, vertex, fragment, light, 0, 0, 0);
	FixedMaterialShader fms;
	fms.refcount = 1;
	fms.shader = shader;
	fixed_material_shaders[p_key] = fms;
	return shader;
}

// Gives back one reference, and the last one frees the renderer's shader and drops the cache
// entry. An invalid key is ignored, but a valid key must be in the cache.
void Rasterizer::_free_shader(const FixedMaterialShaderKey &p_key) {
	if (!p_key.is_valid())
		return;
	Map<FixedMaterialShaderKey, FixedMaterialShader>::Element *E = fixed_material_shaders.find(p_key);
	CHECK_COND(!E);
	E->get().refcount--;
	if (E->get().refcount == 0) {
		// The entry holds the shader's RID, so the shader is freed before the entry is erased.
		free(E->get().shader);
		fixed_material_shaders.erase(E);
	}
}

// Values go through the visual server, which hands them back to the
// renderer's material_set_param; a renderer driven without one (tests, tools)
// takes them directly.
static void _forward_param(Rasterizer *p_rasterizer, RID p_material, const StringName &p_name, const Variant &p_value) {
	if (VisualServer::get_singleton())
		VisualServer::get_singleton()->material_set_param(p_material, p_name, p_value);
	else
		p_rasterizer->material_set_param(p_material, p_name, p_value);
}

// Creates the renderer's material and its record, which share one RID as their handle. No shader
// is assigned here; the record is queued and gets one at the next _update_fixed_materials.
RID Rasterizer::fixed_material_create() {
	const RID mat = material_create();
	FixedMaterial *fm = memnew(FixedMaterial);
	fm->material = mat;
	fixed_materials[mat] = fm;
	material_set_flag(mat, VisualServer::MATERIAL_FLAG_COLOR_ARRAY_SRGB, true);
	for (int i = 0; i < VisualServer::FIXED_MATERIAL_PARAM_MAX; i++)
		material_set_param(mat, fixed_param_names[i], fm->params[i]);
	fixed_material_update_list.add(&fm->dirty_entry);
	return mat;
}

static void _mark_for_update(SelfList<Rasterizer::FixedMaterial>::List &p_list, Rasterizer::FixedMaterial *p_fm) {
	// A record can be in the list only once, so several setter calls before an update lead to a
	// single key comparison.
	if (!p_fm->dirty_entry.in_list())
		p_list.add(&p_fm->dirty_entry);
}

void Rasterizer::fixed_material_set_flag(RID p_material, VisualServer::FixedMaterialFlags p_flag, bool p_enabled) {
	Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	CHECK_COND(!E);
	FixedMaterial &fm = *E->get();
	switch (p_flag) {
		case VisualServer::FIXED_MATERIAL_FLAG_USE_ALPHA:
			fm.use_alpha = p_enabled;
			break;
		case VisualServer::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY:
			fm.use_color_array = p_enabled;
			break;
		case VisualServer::FIXED_MATERIAL_FLAG_USE_POINT_SIZE:
			fm.use_point_size = p_enabled;
			break;
		case VisualServer::FIXED_MATERIAL_FLAG_DISCARD_ALPHA:
			fm.discard_alpha = p_enabled;
			break;
		case VisualServer::FIXED_MATERIAL_FLAG_USE_XY_NORMALMAP:
			fm.use_xy_normalmap = p_enabled;
			break;
		default:
			break;
	}
	// Runs for an unknown flag as well; nothing was stored then, so this call adds no change to
	// the key.
	_mark_for_update(fixed_material_update_list, &fm);
}

bool Rasterizer::fixed_material_get_flag(RID p_material, VisualServer::FixedMaterialFlags p_flag) {
	const Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	// An unknown material reads as false, the same as a flag that is off.
	CHECK_COND_V(!E, false);
	const FixedMaterial &fm = *E->get();
	switch (p_flag) {
		case VisualServer::FIXED_MATERIAL_FLAG_USE_ALPHA:
			return fm.use_alpha;
		case VisualServer::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY:
			return fm.use_color_array;
		case VisualServer::FIXED_MATERIAL_FLAG_USE_POINT_SIZE:
			return fm.use_point_size;
		case VisualServer::FIXED_MATERIAL_FLAG_DISCARD_ALPHA:
			return fm.discard_alpha;
		case VisualServer::FIXED_MATERIAL_FLAG_USE_XY_NORMALMAP:
			return fm.use_xy_normalmap;
		default:
			return false;
	}
}

// Stores the value and sends it on as a uniform. The record is not queued, because no parameter
// value is part of the key.
void Rasterizer::fixed_material_set_parameter(RID p_material, VisualServer::FixedMaterialParam p_parameter, const Variant &p_value) {
	Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	CHECK_COND(!E);
	CHECK_INDEX(p_parameter, VisualServer::FIXED_MATERIAL_PARAM_MAX);
	FixedMaterial &fm = *E->get();
	const bool wants_color = p_parameter == VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE || p_parameter == VisualServer::FIXED_MATERIAL_PARAM_SPECULAR || p_parameter == VisualServer::FIXED_MATERIAL_PARAM_EMISSION;
	// The type is checked before the record or the renderer is touched. Scalars may be INT or REAL
	// and are stored in the type given.
	if (wants_color && p_value.get_type() != Variant::COLOR) {
		EXPLAIN(String(fixed_param_names[p_parameter]) + " expects Color");
		FAIL_NOW();
	}
	if (!wants_color && p_value.get_type() != Variant::INT && p_value.get_type() != Variant::REAL) {
		EXPLAIN(String(fixed_param_names[p_parameter]) + " expects scalar");
		FAIL_NOW();
	}
	fm.params[p_parameter] = p_value;
	_forward_param(this, p_material, fixed_param_names[p_parameter], p_value);
}

Variant Rasterizer::fixed_material_get_parameter(RID p_material, VisualServer::FixedMaterialParam p_parameter) {
	const Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	CHECK_COND_V(!E, Variant());
	CHECK_INDEX_V(p_parameter, VisualServer::FIXED_MATERIAL_PARAM_MAX, Variant());
	// Comes from the record, so it is the last value set here, not one read back from the
	// renderer.
	return E->get()->params[p_parameter];
}

// An invalid RID takes the texture away, which clears its bit in the key and leads to a new
// shader. Replacing one valid texture with another leaves the key alone, so only the uniform
// changes.
void Rasterizer::fixed_material_set_texture(RID p_material, VisualServer::FixedMaterialParam p_parameter, RID p_texture) {
	Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	if (!E)
		print_line("Not found: " + itos(p_material.get_id()));
	CHECK_COND(!E);
	CHECK_INDEX(p_parameter, VisualServer::FIXED_MATERIAL_PARAM_MAX);
	FixedMaterial &fm = *E->get();
	fm.textures[p_parameter] = p_texture;
	_forward_param(this, p_material, fixed_texture_names[p_parameter], p_texture);
	_mark_for_update(fixed_material_update_list, &fm);
}

RID Rasterizer::fixed_material_get_texture(RID p_material, VisualServer::FixedMaterialParam p_parameter) {
	const Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	CHECK_COND_V(!E, RID());
	CHECK_INDEX_V(p_parameter, VisualServer::FIXED_MATERIAL_PARAM_MAX, RID());
	return E->get()->textures[p_parameter];
}

void Rasterizer::fixed_material_set_texcoord_mode(RID p_material, VisualServer::FixedMaterialParam p_parameter, VisualServer::FixedMaterialTexCoordMode p_mode) {
	Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	CHECK_COND(!E);
	CHECK_INDEX(p_parameter, VisualServer::FIXED_MATERIAL_PARAM_MAX);
	FixedMaterial &fm = *E->get();
	// Kept even while the parameter has no texture, and takes effect once one is set.
	fm.texcoord_modes[p_parameter] = p_mode;
	_mark_for_update(fixed_material_update_list, &fm);
}

VisualServer::FixedMaterialTexCoordMode Rasterizer::fixed_material_get_texcoord_mode(RID p_material, VisualServer::FixedMaterialParam p_parameter) {
	const Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	CHECK_COND_V(!E, VisualServer::FIXED_MATERIAL_TEXCOORD_UV);
	CHECK_INDEX_V(p_parameter, VisualServer::FIXED_MATERIAL_PARAM_MAX, VisualServer::FIXED_MATERIAL_TEXCOORD_UV);
	return E->get()->texcoord_modes[p_parameter];
}

// The transform is a uniform and not part of the key, so nothing is queued. The copy in the record
// is what _update_fixed_materials sends again after a change of shader.
void Rasterizer::fixed_material_set_uv_transform(RID p_material, const Transform &p_transform) {
	Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	CHECK_COND(!E);
	_forward_param(this, p_material, uv_transform_param_name, p_transform);
	E->get()->uv_transform = p_transform;
}

Transform Rasterizer::fixed_material_get_uv_transform(RID p_material) {
	const Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	CHECK_COND_V(!E, Transform());
	return E->get()->uv_transform;
}

void Rasterizer::fixed_material_set_light_shader(RID p_material, VisualServer::FixedMaterialLightShader p_shader) {
	Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	CHECK_COND(!E);
	E->get()->light_shader = p_shader;
	_mark_for_update(fixed_material_update_list, E->get());
}

VisualServer::FixedMaterialLightShader Rasterizer::fixed_material_get_light_shader(RID p_material) {
	const Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	CHECK_COND_V(!E, VisualServer::FIXED_MATERIAL_LIGHT_SHADER_LAMBERT);
	return E->get()->light_shader;
}

// The generated code reads the size only while the point size flag is on. The record keeps it
// regardless, so turning the flag on later sends the stored value along with the new shader.
void Rasterizer::fixed_material_set_point_size(RID p_material, float p_size) {
	Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	CHECK_COND(!E);
	_forward_param(this, p_material, point_size_param_name, p_size);
	E->get()->point_size = p_size;
}

float Rasterizer::fixed_material_get_point_size(RID p_material) {
	const Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	CHECK_COND_V(!E, 1.0);
	return E->get()->point_size;
}

// Setter changes that affect the code take effect here, so this has to run before anything relies
// on the new shaders.
void Rasterizer::_update_fixed_materials() {
	while (fixed_material_update_list.first()) {
		FixedMaterial *fm = fixed_material_update_list.first()->self();
		const FixedMaterialShaderKey key = fm->get_key();
		// Compares with the key of the shader in use, not with the last request. Turning a flag on
		// and off again between two updates gives the same key and costs no shader work.
		if (key != fm->current_key) {
			_free_shader(fm->current_key);
			const RID shader = _create_shader(key);
			fm->current_key = key;
			// Must come before the values below, since those are matched against the uniforms of
			// the shader the material has at that moment.
			material_set_shader(fm->material, shader);
			// Values whose uniforms only some keys declare were dropped by
			// the parameter match of the previous shader.
			if (fm->textures[VisualServer::FIXED_MATERIAL_PARAM_DETAIL].is_valid())
				material_set_param(fm->material, fixed_param_names[VisualServer::FIXED_MATERIAL_PARAM_DETAIL], fm->params[VisualServer::FIXED_MATERIAL_PARAM_DETAIL]);
			if (fm->textures[VisualServer::FIXED_MATERIAL_PARAM_NORMAL].is_valid())
				material_set_param(fm->material, fixed_param_names[VisualServer::FIXED_MATERIAL_PARAM_NORMAL], fm->params[VisualServer::FIXED_MATERIAL_PARAM_NORMAL]);
			material_set_param(fm->material, uv_transform_param_name, fm->uv_transform);
			if (fm->use_point_size)
				material_set_param(fm->material, point_size_param_name, fm->point_size);
		}
		// Done whether or not the key changed. The loop keeps taking the first entry, so it would
		// not end if one stayed in the list.
		fixed_material_update_list.remove(&fm->dirty_entry);
	}
}

// Drops the record and its shader reference but does not free the renderer's material itself. A
// RID without a record, such as that of a plain material, is passed over without an error.
void Rasterizer::_free_fixed_material(const RID &p_material) {
	Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	if (!E)
		return;
	FixedMaterial *fm = E->get();
	// Uses the key the reference was taken with. get_key could already include changes still
	// waiting for an update, and so name a shader this material never acquired.
	_free_shader(fm->current_key);
	if (fm->dirty_entry.in_list())
		fixed_material_update_list.remove(&fm->dirty_entry);
	memdelete(fm);
	fixed_materials.erase(E);
}

// A plain material without a record, so the fixed_material_ calls reject its RID.
RID Rasterizer::create_default_material() {
	return material_create();
}

RID Rasterizer::create_overdraw_debug_material() {
	const RID mat = fixed_material_create();
	fixed_material_set_parameter(mat, VisualServer::FIXED_MATERIAL_PARAM_SPECULAR, Color(0, 0, 0, 1));
	// With additive blending each layer adds this dark colour, so brightness shows how often a
	// pixel is drawn: five layers add up to about (0.5, 0.5, 1.0).
	fixed_material_set_parameter(mat, VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.1, 0.1, 0.2, 1.0));
	fixed_material_set_parameter(mat, VisualServer::FIXED_MATERIAL_PARAM_EMISSION, Color(0, 0, 0, 1));
	fixed_material_set_flag(mat, VisualServer::FIXED_MATERIAL_FLAG_USE_ALPHA, true);
	material_set_flag(mat, VisualServer::MATERIAL_FLAG_UNSHADED, true);
	material_set_blend_mode(mat, VisualServer::MATERIAL_BLEND_MODE_ADD);
	return mat;
}

// Null when no live material uses the key. The pointer refers to the cache entry itself, so it is
// good only until the last reference is released.
const Rasterizer::FixedMaterialShader *Rasterizer::get_fixed_material_shader(const FixedMaterialShaderKey &p_key) const {
	const Map<FixedMaterialShaderKey, FixedMaterialShader>::Element *E = fixed_material_shaders.find(p_key);
	return E ? &E->get() : nullptr;
}

// Null for an unknown RID. The record stays owned by this class and is deleted by
// _free_fixed_material or the destructor, so the pointer must not be kept beyond that.
const Rasterizer::FixedMaterial *Rasterizer::get_fixed_material(RID p_material) const {
	const Map<RID, FixedMaterial *>::Element *E = fixed_materials.find(p_material);
	return E ? E->get() : nullptr;
}
