#pragma once

// Materials: resources that own one material in the visual server.
//
// Every setter keeps a copy of the value (for the getter, the property list
// and saving) and then forwards it to the server. Each constructor sends its
// starting values to the server as well, so a new material and one saved and
// loaded again (which calls every setter) draw alike.
//
//   Material        the flags, blend mode, depth-draw mode and line width
//                   every material shares; owns the server material that
//                   its subclass created.
//   FixedMaterial   the fixed pipeline: eight parameters with a texture and
//                   a texture-coordinate mode each, five switches, a UV
//                   transform, a lighting model and a point size.
//   ShaderMaterial  draws with a Shader; its parameter values live only in
//                   the server material and show as "shader_param/<name>".

#include "core/resource.h"
#include "scene/resources/shader.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

class Material : public Resource {
	OV_CLASS(Material, Resource);

public:
	enum Flag : int {
		FLAG_VISIBLE = VisualServer::MATERIAL_FLAG_VISIBLE,
		FLAG_DOUBLE_SIDED = VisualServer::MATERIAL_FLAG_DOUBLE_SIDED,
		FLAG_INVERT_FACES = VisualServer::MATERIAL_FLAG_INVERT_FACES,
		FLAG_UNSHADED = VisualServer::MATERIAL_FLAG_UNSHADED,
		FLAG_ONTOP = VisualServer::MATERIAL_FLAG_ONTOP,
		FLAG_LIGHTMAP_ON_UV2 = VisualServer::MATERIAL_FLAG_LIGHTMAP_ON_UV2,
		FLAG_COLOR_ARRAY_SRGB = VisualServer::MATERIAL_FLAG_COLOR_ARRAY_SRGB,
		FLAG_MAX = VisualServer::MATERIAL_FLAG_MAX,
	};

	enum BlendMode : int {
		BLEND_MODE_MIX = VisualServer::MATERIAL_BLEND_MODE_MIX,
		BLEND_MODE_ADD = VisualServer::MATERIAL_BLEND_MODE_ADD,
		BLEND_MODE_SUB = VisualServer::MATERIAL_BLEND_MODE_SUB,
		BLEND_MODE_MUL = VisualServer::MATERIAL_BLEND_MODE_MUL,
		BLEND_MODE_PREMULT_ALPHA = VisualServer::MATERIAL_BLEND_MODE_PREMULT_ALPHA,
		BLEND_MODE_COUNT, // the range set_blend_mode accepts
	};

	enum DepthDrawMode : int {
		DEPTH_DRAW_ALWAYS = VisualServer::MATERIAL_DEPTH_DRAW_ALWAYS,
		DEPTH_DRAW_OPAQUE_ONLY = VisualServer::MATERIAL_DEPTH_DRAW_OPAQUE_ONLY,
		DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA = VisualServer::MATERIAL_DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA,
		DEPTH_DRAW_NEVER = VisualServer::MATERIAL_DEPTH_DRAW_NEVER,
	};

private:
	BlendMode blend_mode = BLEND_MODE_MIX;
	bool flags[FLAG_MAX] = { true, false, false, false, false, true, false };
	float line_width = 1.0f;
	DepthDrawMode depth_draw_mode = DEPTH_DRAW_OPAQUE_ONLY;

protected:
	RID material; // owned; created by the subclass
	static void _bind_methods();

public:
	void set_flag(Flag p_flag, bool p_enabled);
	bool get_flag(Flag p_flag) const;
	void set_blend_mode(BlendMode p_blend_mode);
	BlendMode get_blend_mode() const { return blend_mode; }
	void set_depth_draw_mode(DepthDrawMode p_depth_draw_mode);
	DepthDrawMode get_depth_draw_mode() const { return depth_draw_mode; }
	void set_line_width(float p_width);
	float get_line_width() const { return line_width; }

	RID get_rid() const override { return material; }
	String get_save_type() const override { return "Material"; }
	String get_base_extension() const override { return "mtl"; }

	explicit Material(const RID &p_material = RID());
	virtual ~Material();
};

class FixedMaterial : public Material {
	OV_CLASS(FixedMaterial, Material);

public:
	enum Parameter : int {
		PARAM_DIFFUSE,
		PARAM_DETAIL,
		PARAM_SPECULAR,
		PARAM_EMISSION,
		PARAM_SPECULAR_EXP,
		PARAM_GLOW,
		PARAM_NORMAL,
		PARAM_SHADE_PARAM,
		PARAM_MAX,
	};

	enum TexCoordMode : int {
		TEXCOORD_UV,
		TEXCOORD_UV_TRANSFORM,
		TEXCOORD_UV2,
		TEXCOORD_SPHERE,
		TEXCOORD_MAX,
	};

	enum FixedFlag : int {
		FLAG_USE_ALPHA,
		FLAG_USE_COLOR_ARRAY,
		FLAG_USE_POINT_SIZE,
		FLAG_DISCARD_ALPHA,
		FLAG_USE_XY_NORMALMAP,
		FLAG_FIXED_MAX,
	};

	enum LightShader : int {
		LIGHT_SHADER_LAMBERT,
		LIGHT_SHADER_WRAP,
		LIGHT_SHADER_VELVET,
		LIGHT_SHADER_TOON,
	};

private:
	Variant param[PARAM_MAX];
	Ref<Texture> texture_param[PARAM_MAX];
	TexCoordMode texture_texcoord[PARAM_MAX] = {};
	LightShader light_shader = LIGHT_SHADER_LAMBERT;
	bool fixed_flags[FLAG_FIXED_MAX] = {};
	float point_size = 1.0f;
	Transform uv_transform;

protected:
	static void _bind_methods();

public:
	void set_parameter(Parameter p_parameter, const Variant &p_value);
	Variant get_parameter(Parameter p_parameter) const;
	void set_texture(Parameter p_parameter, Ref<Texture> p_texture);
	Ref<Texture> get_texture(Parameter p_parameter) const;
	void set_texcoord_mode(Parameter p_parameter, TexCoordMode p_mode);
	TexCoordMode get_texcoord_mode(Parameter p_parameter) const;
	void set_fixed_flag(FixedFlag p_flag, bool p_value);
	bool get_fixed_flag(FixedFlag p_flag) const;
	void set_uv_transform(const Transform &p_transform);
	Transform get_uv_transform() const { return uv_transform; }
	void set_light_shader(LightShader p_shader);
	LightShader get_light_shader() const { return light_shader; }
	void set_point_size(float p_size);
	float get_point_size() const { return point_size; }

	FixedMaterial();
	~FixedMaterial();
};

class ShaderMaterial : public Material {
	OV_CLASS(ShaderMaterial, Material);

	Ref<Shader> shader;

	void _shader_changed() {}

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void set_shader(const Ref<Shader> &p_shader);
	Ref<Shader> get_shader() const { return shader; }
	void set_shader_param(const StringName &p_param, const Variant &p_value);
	Variant get_shader_param(const StringName &p_param) const;

	void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

	ShaderMaterial();
	~ShaderMaterial();
};
