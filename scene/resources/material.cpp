/*
 * Carries material settings from scripts, saved properties and the editor to the visual server. In
 * Material and FixedMaterial a setter checks its input where a range or type applies, updates the
 * local copy and sends the value on, while getters answer from that copy alone. ShaderMaterial
 * instead reads and writes its shader parameters on the server, using the shader to turn property
 * names into parameter names. The subclass constructor creates the server material, the base
 * constructor fills in the shared settings, and the base destructor frees it, so the server has to
 * exist for a material's whole life.
 */
#include "scene/resources/material.h"

#include "core/object_type_db.h"

// Looked up on each call and used without a null test, so the singleton must exist before the
// first material is built and until the last one is destroyed.
static VisualServer *_vs() {
	return VisualServer::get_singleton();
}

// ---------------------------------------------------------------------------
// Material

static const char *_flag_names[Material::FLAG_MAX] = {
	"visible", "double_sided", "invert_faces", "unshaded", "on_top", "lightmap_on_uv2", "colarray_is_srgb"
};

void Material::set_flag(Flag p_flag, bool p_enabled) {
	// The check has to come before the array write, because FLAG_MAX is also the array's length
	// and an index equal to it would already lie outside.
	CHECK_INDEX(p_flag, FLAG_MAX);
	flags[p_flag] = p_enabled;
	// The cast keeps its meaning because the Flag values are defined from the VisualServer
	// constants, not numbered separately.
	_vs()->material_set_flag(material, (VisualServer::MaterialFlag)p_flag, p_enabled);
}

bool Material::get_flag(Flag p_flag) const {
	// An index out of range reads as false, which a caller can't tell from a flag that is off.
	CHECK_INDEX_V(p_flag, FLAG_MAX, false);
	return flags[p_flag];
}

void Material::set_blend_mode(BlendMode p_blend_mode) {
	// BLEND_MODE_COUNT directly follows the premultiplied alpha mode, so a new mode has to go
	// before it in the enum to be accepted here.
	CHECK_INDEX(p_blend_mode, BLEND_MODE_COUNT);
	blend_mode = p_blend_mode;
	_vs()->material_set_blend_mode(material, (VisualServer::MaterialBlendMode)p_blend_mode);
}

void Material::set_depth_draw_mode(DepthDrawMode p_depth_draw_mode) {
	depth_draw_mode = p_depth_draw_mode;
	_vs()->material_set_depth_draw_mode(material, (VisualServer::MaterialDepthDrawMode)p_depth_draw_mode);
}

void Material::set_line_width(float p_width) {
	line_width = p_width;
	_vs()->material_set_line_width(material, p_width);
}

// Properties refer to their setter and getter by string, so renaming a bound method means changing
// the add_property calls that name it as well.
void Material::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_flag", "flag", "enable"), &Material::set_flag);
	ObjectTypeDB::bind_method(_MD("get_flag", "flag"), &Material::get_flag);
	ObjectTypeDB::bind_method(_MD("set_blend_mode", "mode"), &Material::set_blend_mode);
	ObjectTypeDB::bind_method(_MD("get_blend_mode"), &Material::get_blend_mode);
	ObjectTypeDB::bind_method(_MD("set_line_width", "width"), &Material::set_line_width);
	ObjectTypeDB::bind_method(_MD("get_line_width"), &Material::get_line_width);
	ObjectTypeDB::bind_method(_MD("set_depth_draw_mode", "mode"), &Material::set_depth_draw_mode);
	ObjectTypeDB::bind_method(_MD("get_depth_draw_mode"), &Material::get_depth_draw_mode);

	// One setter and getter pair serves all the flags: the last argument is the index handed to
	// them as the flag. The name at position i must therefore describe the flag whose value is i;
	// swapping two names would make each checkbox change the other flag.
	for (int i = 0; i < FLAG_MAX; i++)
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::BOOL, String("flags/") + _flag_names[i]), "set_flag", "get_flag", i);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "params/blend_mode", PROPERTY_HINT_ENUM, "Mix,Add,Sub,PMAlpha"), "set_blend_mode", "get_blend_mode");
	// An enum hint matches labels to values by position, so this list has to stay in the order of
	// the DepthDrawMode values.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "params/depth_draw", PROPERTY_HINT_ENUM, "Always,Opaque Only,Pre-Pass Alpha,Never"), "set_depth_draw_mode", "get_depth_draw_mode");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "params/line_width", PROPERTY_HINT_RANGE, "0.1,32.0,0.1"), "set_line_width", "get_line_width");

	BIND_CONSTANT(FLAG_VISIBLE);
	BIND_CONSTANT(FLAG_DOUBLE_SIDED);
	BIND_CONSTANT(FLAG_INVERT_FACES);
	BIND_CONSTANT(FLAG_UNSHADED);
	BIND_CONSTANT(FLAG_ONTOP);
	BIND_CONSTANT(FLAG_LIGHTMAP_ON_UV2);
	BIND_CONSTANT(FLAG_COLOR_ARRAY_SRGB);
	BIND_CONSTANT(FLAG_MAX);
	BIND_CONSTANT(DEPTH_DRAW_ALWAYS);
	BIND_CONSTANT(DEPTH_DRAW_OPAQUE_ONLY);
	BIND_CONSTANT(DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA);
	BIND_CONSTANT(DEPTH_DRAW_NEVER);
	BIND_CONSTANT(BLEND_MODE_MIX);
	BIND_CONSTANT(BLEND_MODE_ADD);
	BIND_CONSTANT(BLEND_MODE_SUB);
	BIND_CONSTANT(BLEND_MODE_MUL);
	BIND_CONSTANT(BLEND_MODE_PREMULT_ALPHA);
}

// Takes over the RID, which the subclass creates in its initializer list before this body runs.
// The field defaults in the class are in place by then too, so the values sent below are the ones
// the getters return.
Material::Material(const RID &p_material)
    : material(p_material) {
	// The server material starts from defaults of its own; send ours so the
	// server agrees with the copy from the start.
	for (int i = 0; i < FLAG_MAX; i++)
		_vs()->material_set_flag(material, (VisualServer::MaterialFlag)i, flags[i]);
	_vs()->material_set_blend_mode(material, (VisualServer::MaterialBlendMode)blend_mode);
	_vs()->material_set_depth_draw_mode(material, (VisualServer::MaterialDepthDrawMode)depth_draw_mode);
	_vs()->material_set_line_width(material, line_width);
}

// Runs after the subclass destructor, so textures or a shader held by the subclass have been let
// go before the server material is freed.
Material::~Material() {
	_vs()->free(material);
}

// ---------------------------------------------------------------------------
// FixedMaterial

static const char *_param_names[FixedMaterial::PARAM_MAX] = {
	"diffuse", "detail", "specular", "emission", "specular_exp", "glow", "normal", "shade_param"
};

// Decides which type set_parameter accepts: a Color for these three, a number for the other five.
// A new colour parameter must be added here or its Color values will be refused.
static bool _is_color_param(int p_param) {
	return p_param == FixedMaterial::PARAM_DIFFUSE || p_param == FixedMaterial::PARAM_SPECULAR || p_param == FixedMaterial::PARAM_EMISSION;
}

void FixedMaterial::set_parameter(Parameter p_parameter, const Variant &p_value) {
	CHECK_INDEX(p_parameter, PARAM_MAX);
	if (_is_color_param(p_parameter)) {
		// A number for a colour slot ends here: 0.5 for PARAM_DIFFUSE gives the text "diffuse
		// expects Color", and both the copy and the server keep the previous colour.
		if (p_value.get_type() != Variant::COLOR) {
			EXPLAIN(String(_param_names[p_parameter]) + " expects Color");
			CHECK_COND(p_value.get_type() != Variant::COLOR);
		}
	} else if (p_value.get_type() != Variant::INT && p_value.get_type() != Variant::REAL) {
		// Integers pass as well as reals, and the value is stored in the type it came in, so
		// get_parameter can return either. The constructor itself stores 40 and 0 as integers.
		EXPLAIN(String(_param_names[p_parameter]) + " expects scalar");
		CHECK_COND(p_value.get_type() != Variant::INT && p_value.get_type() != Variant::REAL);
	}
	param[p_parameter] = p_value;
	_vs()->fixed_material_set_param(material, (VisualServer::FixedMaterialParam)p_parameter, p_value);
}

Variant FixedMaterial::get_parameter(Parameter p_parameter) const {
	// A bad index gives an empty Variant, a type that no valid slot holds after construction.
	CHECK_INDEX_V(p_parameter, PARAM_MAX, Variant());
	return param[p_parameter];
}

void FixedMaterial::set_texture(Parameter p_parameter, Ref<Texture> p_texture) {
	CHECK_INDEX(p_parameter, PARAM_MAX);
	// The stored reference keeps the texture alive while the server knows it only by its RID.
	texture_param[p_parameter] = p_texture;
	// A null reference is a valid argument: it sends an empty RID, which takes the texture off
	// this slot.
	_vs()->fixed_material_set_texture(material, (VisualServer::FixedMaterialParam)p_parameter, p_texture.is_null() ? RID() : p_texture->get_rid());
}

Ref<Texture> FixedMaterial::get_texture(Parameter p_parameter) const {
	CHECK_INDEX_V(p_parameter, PARAM_MAX, Ref<Texture>());
	return texture_param[p_parameter];
}

void FixedMaterial::set_texcoord_mode(Parameter p_parameter, TexCoordMode p_mode) {
	CHECK_INDEX(p_parameter, PARAM_MAX);
	CHECK_INDEX(p_mode, TEXCOORD_MAX);
	// Skipping the call is correct only because the constructor has already sent UV for each slot,
	// matching the zero-initialized array. Without that first send, setting UV on a new material
	// would never reach the server.
	if (p_mode == texture_texcoord[p_parameter])
		return;
	texture_texcoord[p_parameter] = p_mode;
	// Unlike the enums in Material, those of FixedMaterial are numbered from zero on their own, so
	// this cast and the similar ones in this class rely on the server's enums keeping the same
	// order.
	_vs()->fixed_material_set_texcoord_mode(material, (VisualServer::FixedMaterialParam)p_parameter, (VisualServer::FixedMaterialTexCoordMode)p_mode);
}

FixedMaterial::TexCoordMode FixedMaterial::get_texcoord_mode(Parameter p_parameter) const {
	// A bad index reports UV, the mode each slot starts with.
	CHECK_INDEX_V(p_parameter, PARAM_MAX, TEXCOORD_UV);
	return texture_texcoord[p_parameter];
}

void FixedMaterial::set_fixed_flag(FixedFlag p_flag, bool p_value) {
	CHECK_INDEX(p_flag, FLAG_FIXED_MAX);
	fixed_flags[p_flag] = p_value;
	_vs()->fixed_material_set_flag(material, (VisualServer::FixedMaterialFlags)p_flag, p_value);
}

bool FixedMaterial::get_fixed_flag(FixedFlag p_flag) const {
	CHECK_INDEX_V(p_flag, FLAG_FIXED_MAX, false);
	return fixed_flags[p_flag];
}

void FixedMaterial::set_uv_transform(const Transform &p_transform) {
	uv_transform = p_transform;
	_vs()->fixed_material_set_uv_transform(material, p_transform);
}

void FixedMaterial::set_light_shader(LightShader p_shader) {
	light_shader = p_shader;
	_vs()->fixed_material_set_light_shader(material, (VisualServer::FixedMaterialLightShader)p_shader);
}

void FixedMaterial::set_point_size(float p_size) {
	// The condition describes the failure: -1 is refused and leaves the old size in place, while 0
	// is accepted.
	CHECK_COND(p_size < 0);
	point_size = p_size;
	_vs()->fixed_material_set_point_size(material, p_size);
}

void FixedMaterial::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_parameter", "param", "value"), &FixedMaterial::set_parameter);
	ObjectTypeDB::bind_method(_MD("get_parameter", "param"), &FixedMaterial::get_parameter);
	ObjectTypeDB::bind_method(_MD("set_texture", "param", "texture:Texture"), &FixedMaterial::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture:Texture", "param"), &FixedMaterial::get_texture);
	ObjectTypeDB::bind_method(_MD("set_texcoord_mode", "param", "mode"), &FixedMaterial::set_texcoord_mode);
	ObjectTypeDB::bind_method(_MD("get_texcoord_mode", "param"), &FixedMaterial::get_texcoord_mode);
	ObjectTypeDB::bind_method(_MD("set_fixed_flag", "flag", "value"), &FixedMaterial::set_fixed_flag);
	ObjectTypeDB::bind_method(_MD("get_fixed_flag", "flag"), &FixedMaterial::get_fixed_flag);
	ObjectTypeDB::bind_method(_MD("set_uv_transform", "transform"), &FixedMaterial::set_uv_transform);
	ObjectTypeDB::bind_method(_MD("get_uv_transform"), &FixedMaterial::get_uv_transform);
	ObjectTypeDB::bind_method(_MD("set_light_shader", "shader"), &FixedMaterial::set_light_shader);
	ObjectTypeDB::bind_method(_MD("get_light_shader"), &FixedMaterial::get_light_shader);
	ObjectTypeDB::bind_method(_MD("set_point_size", "size"), &FixedMaterial::set_point_size);
	ObjectTypeDB::bind_method(_MD("get_point_size"), &FixedMaterial::get_point_size);

	const StringName type = get_type_static();
	// Listed in FixedFlag order, since the position becomes the flag passed to set_fixed_flag:
	// index 2 makes "fixed_flags/use_point_size" drive FLAG_USE_POINT_SIZE.
	static const char *flag_names[FLAG_FIXED_MAX] = { "use_alpha", "use_color_array", "use_point_size", "discard_alpha", "use_xy_normalmap" };
	for (int i = 0; i < FLAG_FIXED_MAX; i++)
		ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, String("fixed_flags/") + flag_names[i]), "set_fixed_flag", "get_fixed_flag", i);

	// These entries share set_parameter and get_parameter, and the last argument picks the slot.
	// The declared type has to agree with _is_color_param, or values set through the property
	// would be refused.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::COLOR, "params/diffuse"), "set_parameter", "get_parameter", PARAM_DIFFUSE);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::COLOR, "params/specular", PROPERTY_HINT_COLOR_NO_ALPHA), "set_parameter", "get_parameter", PARAM_SPECULAR);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::COLOR, "params/emission", PROPERTY_HINT_COLOR_NO_ALPHA), "set_parameter", "get_parameter", PARAM_EMISSION);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/specular_exp", PROPERTY_HINT_RANGE, "1,64,0.01"), "set_parameter", "get_parameter", PARAM_SPECULAR_EXP);
	// The property name differs from the slot name here: "params/detail_mix" sets the number in
	// PARAM_DETAIL, while the texture of the same slot appears as "textures/detail".
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/detail_mix", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_parameter", "get_parameter", PARAM_DETAIL);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/normal_depth", PROPERTY_HINT_RANGE, "-4,4,0.01"), "set_parameter", "get_parameter", PARAM_NORMAL);
	// The labels follow the LightShader order, so choosing Velvet stores 2, which is
	// LIGHT_SHADER_VELVET.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "params/shader", PROPERTY_HINT_ENUM, "Lambert,Wrap,Velvet,Toon"), "set_light_shader", "get_light_shader");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/shader_param", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_parameter", "get_parameter", PARAM_SHADE_PARAM);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/glow", PROPERTY_HINT_RANGE, "0,8,0.01"), "set_parameter", "get_parameter", PARAM_GLOW);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/point_size", PROPERTY_HINT_RANGE, "0,1024,1"), "set_point_size", "get_point_size");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::TRANSFORM, "uv_xform"), "set_uv_transform", "get_uv_transform");
	// Each slot gets two properties. For i = 1 they are "textures/detail" for the texture and
	// "textures/detail_tc" for its coordinate mode, both passing 1 as the parameter.
	for (int i = 0; i < PARAM_MAX; i++) {
		String name = String("textures/") + _param_names[i];
		ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, name, PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture", i);
		// The labels stand in TexCoordMode order, so UV2 is 2 and Sphere is 3.
		ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, name + "_tc", PROPERTY_HINT_ENUM, "UV,UV Xform,UV2,Sphere"), "set_texcoord_mode", "get_texcoord_mode", i);
	}

	BIND_CONSTANT(PARAM_DIFFUSE);
	BIND_CONSTANT(PARAM_DETAIL);
	BIND_CONSTANT(PARAM_SPECULAR);
	BIND_CONSTANT(PARAM_EMISSION);
	BIND_CONSTANT(PARAM_SPECULAR_EXP);
	BIND_CONSTANT(PARAM_GLOW);
	BIND_CONSTANT(PARAM_NORMAL);
	BIND_CONSTANT(PARAM_SHADE_PARAM);
	BIND_CONSTANT(PARAM_MAX);
	BIND_CONSTANT(TEXCOORD_SPHERE);
	BIND_CONSTANT(TEXCOORD_UV);
	BIND_CONSTANT(TEXCOORD_UV_TRANSFORM);
	BIND_CONSTANT(TEXCOORD_UV2);
	BIND_CONSTANT(FLAG_USE_ALPHA);
	BIND_CONSTANT(FLAG_USE_COLOR_ARRAY);
	BIND_CONSTANT(FLAG_USE_POINT_SIZE);
	BIND_CONSTANT(FLAG_DISCARD_ALPHA);
}

// The server material is created first and the base constructor sends the shared settings to it,
// so the body only has to deal with what is specific to the fixed pipeline.
FixedMaterial::FixedMaterial()
    : Material(_vs()->fixed_material_create()) {
	// All eight slots need a value of the right type before the loop below, which sends them
	// straight to the server without the type check in set_parameter.
	param[PARAM_DIFFUSE] = Color(1, 1, 1);
	param[PARAM_SPECULAR] = Color(0, 0, 0);
	param[PARAM_EMISSION] = Color(0, 0, 0);
	param[PARAM_SPECULAR_EXP] = 40;
	param[PARAM_GLOW] = 0;
	param[PARAM_NORMAL] = 1;
	param[PARAM_SHADE_PARAM] = 0.5;
	param[PARAM_DETAIL] = 1.0;

	// The base constructor has already sent false for this flag, so the change goes through
	// set_flag to update the copy and the server together. A ShaderMaterial keeps the base
	// default.
	set_flag(FLAG_COLOR_ARRAY_SRGB, true);

	// The server's fixed material has starting values of its own; send ours
	// (no textures, UV coordinates everywhere) so both sides agree.
	for (int i = 0; i < PARAM_MAX; i++) {
		VisualServer::FixedMaterialParam p = (VisualServer::FixedMaterialParam)i;
		_vs()->fixed_material_set_param(material, p, param[i]);
		_vs()->fixed_material_set_texture(material, p, RID());
		_vs()->fixed_material_set_texcoord_mode(material, p, VisualServer::FIXED_MATERIAL_TEXCOORD_UV);
	}
	for (int i = 0; i < FLAG_FIXED_MAX; i++)
		_vs()->fixed_material_set_flag(material, (VisualServer::FixedMaterialFlags)i, false);
	_vs()->fixed_material_set_uv_transform(material, uv_transform);
	_vs()->fixed_material_set_light_shader(material, (VisualServer::FixedMaterialLightShader)light_shader);
	_vs()->fixed_material_set_point_size(material, point_size);
}

// Drops the textures and values while the server material still exists, as ~Material frees it only
// afterwards.
FixedMaterial::~FixedMaterial() {
	for (int i = 0; i < PARAM_MAX; i++) {
		texture_param[i] = Ref<Texture>();
		param[i] = Variant();
	}
}

// ---------------------------------------------------------------------------
// ShaderMaterial

void ShaderMaterial::set_shader(const Ref<Shader> &p_shader) {
	// The old shader has to be disconnected before the assignment below, which gives up the
	// reference to it. Setting the same shader again disconnects and reconnects it, leaving a
	// single connection.
	if (shader.is_valid())
		shader->disconnect("changed", this, "_shader_changed");
	shader = p_shader;
	// A null shader is allowed and sends an empty RID, clearing the shader on the server.
	_vs()->material_set_shader(material, shader.is_valid() ? shader->get_rid() : RID());
	if (shader.is_valid())
		shader->connect("changed", this, "_shader_changed");
}

// Takes the bare parameter name without a property prefix, and does not check it against the
// shader's parameter list.
void ShaderMaterial::set_shader_param(const StringName &p_param, const Variant &p_value) {
	_vs()->material_set_param(material, p_param, p_value);
}

Variant ShaderMaterial::get_shader_param(const StringName &p_param) const {
	return _vs()->material_get_param(material, p_param);
}

// The result tells the caller whether the name was handled here; false means that nothing was
// changed.
bool ShaderMaterial::_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "shader/shader") {
		set_shader(p_value);
		return true;
	}
	// Parameter names can be resolved only through a shader, so when properties are restored
	// "shader/shader" must be set before any parameter; values that arrive earlier are turned
	// down.
	if (shader.is_null())
		return false;
	StringName param = shader->param_for_property(p_name);
	// An empty result means the shader does not know this property name. A name with the "param/"
	// prefix is then still accepted by cutting off those six characters: "param/tint" sets "tint",
	// whether or not the shader lists it.
	if (param == StringName()) {
		String name = p_name;
		if (name.begins_with("param/"))
			param = name.substr(6, name.length());
	}
	if (param == StringName())
		return false;
	_vs()->material_set_param(material, param, p_value);
	return true;
}

// Reads back only names that the shader resolves; the "param/" form accepted by _set has no
// counterpart here.
bool ShaderMaterial::_get(const StringName &p_name, Variant &r_ret) const {
	if (p_name == "shader/shader") {
		r_ret = shader;
		return true;
	}
	if (shader.is_null())
		return false;
	StringName param = shader->param_for_property(p_name);
	if (param == StringName())
		return false;
	r_ret = _vs()->material_get_param(material, param);
	return true;
}

void ShaderMaterial::_get_property_list(List<PropertyInfo> *p_list) const {
	// Listed ahead of the parameters, so going through the list in order sets the shader before
	// the values that depend on it.
	p_list->push_back(PropertyInfo(Variant::OBJECT, "shader/shader", PROPERTY_HINT_RESOURCE_TYPE, "MaterialShader,MaterialShaderGraph"));
	if (shader.is_valid())
		shader->get_param_list(p_list);
}

void ShaderMaterial::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	String f = p_function;
	// Suggestions apply only to the first argument, the parameter name, and need a shader to list
	// them.
	if ((f == "get_shader_param" || f == "set_shader_param") && p_idx == 0 && shader.is_valid()) {
		List<PropertyInfo> params;
		shader->get_param_list(&params);
		// The shader lists property names, but the two methods expect bare ones, so the prefix is
		// removed and quotes are added: shader_param/tint is offered as "tint" with its quotes.
		for (List<PropertyInfo>::Element *E = params.front(); E; E = E->next())
			r_options->push_back("\"" + E->get().name.replace_first("shader_param/", "") + "\"");
	}
	// Called in every case, so the base class can add its own suggestions for other functions and
	// arguments.
	Material::get_argument_options(p_function, p_idx, r_options);
}

void ShaderMaterial::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_shader", "shader:Shader"), &ShaderMaterial::set_shader);
	ObjectTypeDB::bind_method(_MD("get_shader:Shader"), &ShaderMaterial::get_shader);
	ObjectTypeDB::bind_method(_MD("set_shader_param", "param", "value:var"), &ShaderMaterial::set_shader_param);
	ObjectTypeDB::bind_method(_MD("get_shader_param:var", "param"), &ShaderMaterial::get_shader_param);
	// Has to be bound although its body is empty, because set_shader connects the "changed" signal
	// to it by this name.
	ObjectTypeDB::bind_method(_MD("_shader_changed"), &ShaderMaterial::_shader_changed);
}

// Starts with no shader, so until set_shader is called the only property it handles itself is
// "shader/shader".
ShaderMaterial::ShaderMaterial()
    : Material(_vs()->material_create()) {
}

ShaderMaterial::~ShaderMaterial() {
	shader = Ref<Shader>();
}
