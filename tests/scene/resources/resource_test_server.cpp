/*
 * Stands in for a visual server by keeping what it is told in plain records that tests can
 * inspect. Each create call takes a RID from one shared owner and files a record under its id in
 * the map for that kind; later calls look the record up there, and free removes it. Creating and
 * changing calls append their name to the call log before checking their arguments, so a refused
 * call is logged too but leaves the records as they were. Canvas drawing goes to a command list
 * instead, and RIDs found in none of the maps are passed to VisualServerRaster when freed.
 */
#include "tests/scene/resources/resource_test_server.h"

// Turns a name into its UTF-8 text, so the parameter maps are keyed by content and can be searched
// with an ordinary std::string.
static std::string _test_server_key(const StringName &p_name) {
	return String(p_name).utf8().get_data();
}

// Looks a record up without creating one, which operator[] on the map would do. A null result
// means the RID is unknown or belongs to another kind, and callers turn it into a refusal. The
// pointer leads into the map, so writes through it change the stored record.
template <class M>
static typename M::mapped_type *_test_server_find(M &p_map, RID p_rid) {
	auto it = p_map.find(p_rid.get_id());
	return it == p_map.end() ? nullptr : &it->second;
}

// RIDs of every kind come from the same owner and point at the same dummy, so a RID carries no
// type of its own. Its kind is decided by which map holds its id.
RID ResourceTestServer::_make() {
	return owner.make_rid(&dummy);
}

// Counts exact matches in the call log: after texture_create, free, free, count("free") is 2.
// Except for texture_get_data, the getters in this file do not log, so asking for their names
// gives 0.
int ResourceTestServer::count(const std::string &p_call) const {
	int n = 0;
	for (const std::string &c : calls)
		n += c == p_call;
	return n;
}

// Adds up the records not yet freed, which lets a test compare the number before and after a
// resource's life. It covers the same eight maps that free() erases from, so a new kind of record
// has to be added in both places.
int ResourceTestServer::live() const {
	return (int)(textures.size() + shaders.size() + materials.size() + environments.size() + scenarios.size() + baked_lights.size() + rooms.size() + canvases.size());
}

// ---------------------------------------------------------------------------
// Textures

RID ResourceTestServer::texture_create() {
	calls.push_back("texture_create");
	RID rid = _make();
	textures[rid.get_id()] = TextureRec();
	return rid;
}

// Calling this again on the same texture replaces size, format and flags and drops the images of
// all sides. A size override survives, since it is kept in separate fields.
void ResourceTestServer::texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) {
	calls.push_back("texture_allocate");
	TextureRec *t = _test_server_find(textures, p_texture);
	CHECK_COND(!t);
	// Until this is set, texture_set_data and texture_get_data refuse the texture.
	t->active = true;
	t->width = p_width;
	t->height = p_height;
	t->format = p_format;
	t->flags = p_flags;
	for (Image &img : t->images)
		img = Image();
}

void ResourceTestServer::texture_set_data(RID p_texture, const Image &p_image, CubeMapSide p_side) {
	calls.push_back("texture_set_data");
	TextureRec *texture = _test_server_find(textures, p_texture);
	CHECK_COND(!texture);
	CHECK_COND(!texture->active);
	CHECK_COND(p_image.empty());
	// The image must have the format given at allocation: an RGB image sent to an RGBA texture is
	// refused and the side keeps its earlier image. The image's size is not compared.
	CHECK_COND(texture->format != p_image.get_format());
	CHECK_INDEX(p_side, 6);
	texture->images[p_side] = p_image;
}

// The one getter here that is logged, so tests can tell whether a resource read its pixels back
// from the server.
Image ResourceTestServer::texture_get_data(RID p_texture, CubeMapSide p_side) {
	calls.push_back("texture_get_data");
	TextureRec *texture = _test_server_find(textures, p_texture);
	CHECK_COND_V(!texture, Image());
	CHECK_COND_V(!texture->active, Image());
	CHECK_INDEX_V(p_side, 6, Image());
	// A side that was allocated but never filled is an error as well, and gives an empty Image.
	CHECK_COND_V(texture->images[p_side].empty(), Image());
	return texture->images[p_side];
}

void ResourceTestServer::texture_set_flags(RID p_texture, uint32_t p_flags) {
	calls.push_back("texture_set_flags");
	TextureRec *t = _test_server_find(textures, p_texture);
	CHECK_COND(!t);
	// The whole set is replaced; a flag missing from p_flags is switched off.
	t->flags = p_flags;
}

uint32_t ResourceTestServer::texture_get_flags(RID p_texture) {
	TextureRec *t = _test_server_find(textures, p_texture);
	CHECK_COND_V(!t, 0);
	return t->flags;
}

uint32_t ResourceTestServer::texture_get_width(RID p_texture) {
	TextureRec *t = _test_server_find(textures, p_texture);
	CHECK_COND_V(!t, 0);
	// An override of 0 means none is set. A texture allocated 64 wide with an override of 100
	// reports 100, while the stored width stays 64.
	return t->override_w ? t->override_w : t->width;
}

uint32_t ResourceTestServer::texture_get_height(RID p_texture) {
	TextureRec *t = _test_server_find(textures, p_texture);
	CHECK_COND_V(!t, 0);
	return t->override_h ? t->override_h : t->height;
}

void ResourceTestServer::texture_set_size_override(RID p_texture, int p_width, int p_height) {
	calls.push_back("texture_set_size_override");
	TextureRec *texture = _test_server_find(textures, p_texture);
	CHECK_COND(!texture);
	// Each side must lie in 1 to 16384. As 0 is refused, an override can be replaced but not
	// removed through this call.
	CHECK_COND(p_width <= 0 || p_width > 16384);
	CHECK_COND(p_height <= 0 || p_height > 16384);
	texture->override_w = p_width;
	texture->override_h = p_height;
}

// Only stores who is to be called and how, for tests to read; nothing is invoked here.
void ResourceTestServer::texture_set_reload_hook(RID p_texture, uint32_t p_owner_id, const StringName &p_method) {
	calls.push_back("texture_set_reload_hook");
	TextureRec *t = _test_server_find(textures, p_texture);
	CHECK_COND(!t);
	t->hook_owner = p_owner_id;
	t->hook_method = p_method;
}

// ---------------------------------------------------------------------------
// Shaders

RID ResourceTestServer::shader_create(ShaderMode p_mode) {
	calls.push_back("shader_create");
	RID rid = _make();
	// Indexing the map creates the record, and the mode is then written into it.
	shaders[rid.get_id()].mode = p_mode;
	return rid;
}

// The three sources are stored as text without being compiled, so the getters return exactly what
// was sent. Offsets are kept in the order vertex, fragment, light.
void ResourceTestServer::shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs, int p_fragment_ofs, int p_light_ofs) {
	calls.push_back("shader_set_code");
	ShaderRec *shader = _test_server_find(shaders, p_shader);
	CHECK_COND(!shader);
	shader->vertex = p_vertex;
	shader->fragment = p_fragment;
	shader->light = p_light;
	shader->ofs[0] = p_vertex_ofs;
	shader->ofs[1] = p_fragment_ofs;
	shader->ofs[2] = p_light_ofs;
}

String ResourceTestServer::shader_get_vertex_code(RID p_shader) {
	ShaderRec *s = _test_server_find(shaders, p_shader);
	CHECK_COND_V(!s, String());
	return s->vertex;
}

String ResourceTestServer::shader_get_fragment_code(RID p_shader) {
	ShaderRec *s = _test_server_find(shaders, p_shader);
	CHECK_COND_V(!s, String());
	return s->fragment;
}

String ResourceTestServer::shader_get_light_code(RID p_shader) {
	ShaderRec *s = _test_server_find(shaders, p_shader);
	CHECK_COND_V(!s, String());
	return s->light;
}

// Finds parameters by scanning the stored text line by line instead of compiling it. "uniform
// color tint;" loses its semicolon, splits into three words and yields a COLOR property named
// "tint". Results are appended to p_out_list, which is not cleared first, and a uniform declared
// in two of the sources is listed twice.
void ResourceTestServer::shader_get_param_list(RID p_shader, List<PropertyInfo> *p_out_list) {
	ShaderRec *s = _test_server_find(shaders, p_shader);
	CHECK_COND(!s);
	// The newlines between the parts keep the last line of one source from running into the first
	// line of the next.
	Vector<String> lines = (s->vertex + "\n" + s->fragment + "\n" + s->light).split("\n");
	for (int i = 0; i < lines.size(); i++) {
		Vector<String> words = lines[i].strip_edges().replace(";", "").split(" ", false);
		// Exactly three words are needed, so a line such as "uniform float x = 1;" with five is
		// skipped, as are blank lines and other code. Repeated spaces do no harm, because empty
		// words are dropped in the split.
		if (words.size() != 3 || words[0] != "uniform")
			continue;
		// REAL is the starting type and stays for any type word not handled below, such as
		// "float".
		PropertyInfo pi(Variant::REAL, words[2]);
		if (words[1] == "color")
			pi.type = Variant::COLOR;
		else if (words[1] == "vec3")
			pi.type = Variant::VECTOR3;
		else if (words[1] == "texture" || words[1] == "cubemap") {
			// Textures are listed as RIDs, with the hint naming the resource class that fits.
			pi.type = Variant::_RID;
			pi.hint = PROPERTY_HINT_RESOURCE_TYPE;
			pi.hint_string = words[1] == "texture" ? "Texture" : "CubeMap";
		}
		p_out_list->push_back(pi);
	}
}

void ResourceTestServer::shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) {
	calls.push_back("shader_set_default_texture_param");
	ShaderRec *s = _test_server_find(shaders, p_shader);
	CHECK_COND(!s);
	// A valid RID must be a texture this server still holds. An invalid one removes the default,
	// which does nothing if there was none.
	if (p_texture.is_valid()) {
		CHECK_COND(!_test_server_find(textures, p_texture));
		s->default_textures[_test_server_key(p_name)] = p_texture;
	} else {
		s->default_textures.erase(_test_server_key(p_name));
	}
}

// ---------------------------------------------------------------------------
// Materials

RID ResourceTestServer::material_create() {
	calls.push_back("material_create");
	RID rid = _make();
	materials[rid.get_id()] = MaterialRec();
	return rid;
}

RID ResourceTestServer::fixed_material_create() {
	calls.push_back("fixed_material_create");
	RID rid = _make();
	// Fixed materials share the map with plain ones, so the material_* calls work on both. The
	// fixed flag is what opens the fixed_material_* calls.
	MaterialRec &m = materials[rid.get_id()];
	m.fixed = true;
	// Server-side starting values that differ from the resource's, so tests
	// see whether the resource sent its own.
	m.fparams[FIXED_MATERIAL_PARAM_DIFFUSE] = Color(0.8, 0.8, 0.8);
	m.fparams[FIXED_MATERIAL_PARAM_SPECULAR_EXP] = 25;
	m.point_size = 2.0f;
	return rid;
}

void ResourceTestServer::material_set_shader(RID p_material, RID p_shader) {
	calls.push_back("material_set_shader");
	MaterialRec *m = _test_server_find(materials, p_material);
	CHECK_COND(!m);
	// The shader RID is stored unchecked, so an invalid one simply leaves the material without a
	// shader.
	m->shader = p_shader;
}

void ResourceTestServer::material_set_param(RID p_material, const StringName &p_name, const Variant &p_value) {
	calls.push_back("material_set_param");
	MaterialRec *material = _test_server_find(materials, p_material);
	CHECK_COND(!material);
	// Setting nil removes the parameter, so nil is never stored and a nil from material_get_param
	// on a known material means that nothing is set.
	if (p_value.get_type() == Variant::NIL)
		material->params.erase(_test_server_key(p_name));
	else
		material->params[_test_server_key(p_name)] = p_value;
}

Variant ResourceTestServer::material_get_param(RID p_material, const StringName &p_name) {
	MaterialRec *m = _test_server_find(materials, p_material);
	CHECK_COND_V(!m, Variant());
	auto it = m->params.find(_test_server_key(p_name));
	return it == m->params.end() ? Variant() : it->second;
}

void ResourceTestServer::material_set_flag(RID p_material, MaterialFlag p_flag, bool p_enabled) {
	calls.push_back("material_set_flag");
	MaterialRec *m = _test_server_find(materials, p_material);
	CHECK_COND(!m);
	// The index is checked before the write, because the flag is used directly as a position in
	// the record.
	CHECK_INDEX(p_flag, MATERIAL_FLAG_MAX);
	m->flags[p_flag] = p_enabled;
}

void ResourceTestServer::material_set_depth_draw_mode(RID p_material, MaterialDepthDrawMode p_mode) {
	calls.push_back("material_set_depth_draw_mode");
	MaterialRec *m = _test_server_find(materials, p_material);
	CHECK_COND(!m);
	m->depth = p_mode;
}

void ResourceTestServer::material_set_blend_mode(RID p_material, MaterialBlendMode p_mode) {
	calls.push_back("material_set_blend_mode");
	MaterialRec *m = _test_server_find(materials, p_material);
	CHECK_COND(!m);
	m->blend = p_mode;
}

void ResourceTestServer::material_set_line_width(RID p_material, float p_width) {
	calls.push_back("material_set_line_width");
	MaterialRec *m = _test_server_find(materials, p_material);
	CHECK_COND(!m);
	m->line_width = p_width;
}

// Gives null both for an unknown RID and for a material made with material_create, so the
// fixed_material_* calls refuse either one with a single check.
static ResourceTestServer::MaterialRec *_test_server_fixed(std::map<uint32_t, ResourceTestServer::MaterialRec> &p_map, RID p_rid) {
	ResourceTestServer::MaterialRec *m = _test_server_find(p_map, p_rid);
	return m && m->fixed ? m : nullptr;
}

void ResourceTestServer::fixed_material_set_flag(RID p_material, FixedMaterialFlags p_flag, bool p_enabled) {
	calls.push_back("fixed_material_set_flag");
	MaterialRec *E = _test_server_fixed(materials, p_material);
	CHECK_COND(!E);
	// Accepts flags 0 to 4.
	CHECK_INDEX(p_flag, 5);
	E->fflags[p_flag] = p_enabled;
}

void ResourceTestServer::fixed_material_set_param(RID p_material, FixedMaterialParam p_parameter, const Variant &p_value) {
	calls.push_back("fixed_material_set_param");
	MaterialRec *E = _test_server_fixed(materials, p_material);
	CHECK_COND(!E);
	// Parameter, texture and texture coordinate mode are kept in separate tables, each indexed by
	// the same parameter and checked against the same limit.
	CHECK_INDEX(p_parameter, FIXED_MATERIAL_PARAM_MAX);
	E->fparams[p_parameter] = p_value;
}

void ResourceTestServer::fixed_material_set_texture(RID p_material, FixedMaterialParam p_parameter, RID p_texture) {
	calls.push_back("fixed_material_set_texture");
	MaterialRec *E = _test_server_fixed(materials, p_material);
	CHECK_COND(!E);
	CHECK_INDEX(p_parameter, FIXED_MATERIAL_PARAM_MAX);
	// Storing an invalid RID is how a texture is taken off its parameter; the entry is
	// overwritten, not erased.
	E->ftextures[p_parameter] = p_texture;
}

void ResourceTestServer::fixed_material_set_light_shader(RID p_material, FixedMaterialLightShader p_shader) {
	calls.push_back("fixed_material_set_light_shader");
	MaterialRec *E = _test_server_fixed(materials, p_material);
	CHECK_COND(!E);
	E->light_shader = p_shader;
}

void ResourceTestServer::fixed_material_set_texcoord_mode(RID p_material, FixedMaterialParam p_parameter, FixedMaterialTexCoordMode p_mode) {
	calls.push_back("fixed_material_set_texcoord_mode");
	MaterialRec *E = _test_server_fixed(materials, p_material);
	CHECK_COND(!E);
	CHECK_INDEX(p_parameter, FIXED_MATERIAL_PARAM_MAX);
	E->texcoord[p_parameter] = p_mode;
}

void ResourceTestServer::fixed_material_set_uv_transform(RID p_material, const Transform &p_transform) {
	calls.push_back("fixed_material_set_uv_transform");
	MaterialRec *E = _test_server_fixed(materials, p_material);
	CHECK_COND(!E);
	E->uv = p_transform;
}

void ResourceTestServer::fixed_material_set_point_size(RID p_material, float p_size) {
	calls.push_back("fixed_material_set_point_size");
	MaterialRec *E = _test_server_fixed(materials, p_material);
	CHECK_COND(!E);
	E->point_size = p_size;
}

// ---------------------------------------------------------------------------
// Environments and scenarios

RID ResourceTestServer::environment_create() {
	calls.push_back("environment_create");
	RID rid = _make();
	// Background, its parameters, effect switches and effect parameters start from the defaults of
	// EnvironmentRec, and each has its own setter below.
	environments[rid.get_id()] = EnvironmentRec();
	return rid;
}

void ResourceTestServer::environment_set_background(RID p_environment, EnvironmentBG p_bg) {
	calls.push_back("environment_set_background");
	EnvironmentRec *env = _test_server_find(environments, p_environment);
	CHECK_COND(!env);
	CHECK_INDEX(p_bg, ENV_BG_MAX);
	env->bg = p_bg;
}

void ResourceTestServer::environment_set_background_param(RID p_environment, EnvironmentBGParam p_param, const Variant &p_value) {
	calls.push_back("environment_set_background_param");
	EnvironmentRec *env = _test_server_find(environments, p_environment);
	CHECK_COND(!env);
	CHECK_INDEX(p_param, ENV_BG_PARAM_MAX);
	env->bg_params[p_param] = p_value;
}

void ResourceTestServer::environment_set_enable_fx(RID p_environment, EnvironmentFx p_effect, bool p_enabled) {
	calls.push_back("environment_set_enable_fx");
	EnvironmentRec *env = _test_server_find(environments, p_environment);
	CHECK_COND(!env);
	CHECK_INDEX(p_effect, ENV_FX_MAX);
	// Only the switch changes. Effect parameters are stored apart, so they can be set before an
	// effect is enabled and outlast its being disabled.
	env->fx[p_effect] = p_enabled;
}

void ResourceTestServer::environment_fx_set_param(RID p_environment, EnvironmentFxParam p_param, const Variant &p_value) {
	calls.push_back("environment_fx_set_param");
	EnvironmentRec *env = _test_server_find(environments, p_environment);
	CHECK_COND(!env);
	CHECK_INDEX(p_param, ENV_FX_PARAM_MAX);
	env->fx_params[p_param] = p_value;
}

RID ResourceTestServer::scenario_create() {
	calls.push_back("scenario_create");
	RID rid = _make();
	// A scenario's whole record is the RID of its environment, invalid until one is set.
	scenarios[rid.get_id()] = RID();
	return rid;
}

void ResourceTestServer::scenario_set_environment(RID p_scenario, RID p_environment) {
	calls.push_back("scenario_set_environment");
	// The pointer tells whether the scenario exists, and the RID behind it which environment it
	// uses. Passing an invalid environment therefore detaches the current one and is not an error.
	RID *scenario = _test_server_find(scenarios, p_scenario);
	CHECK_COND(!scenario);
	*scenario = p_environment;
}

// ---------------------------------------------------------------------------
// Canvas drawing

RID ResourceTestServer::canvas_create() {
	calls.push_back("canvas_create");
	RID rid = _make();
	// The 0 is just a value to go with the key; what counts is that the id is present, for live()
	// and free().
	canvases[rid.get_id()] = 0;
	return rid;
}

// Draw calls are appended to commands in the order they arrive, so a test can check the sequence
// as well as the contents. Neither item nor texture is looked up, and fields that a kind of call
// does not use keep the defaults of Command.
void ResourceTestServer::canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose) {
	calls.push_back("canvas_item_add_texture_rect");
	Command c;
	c.what = "texture_rect";
	c.item = p_item;
	c.rect = p_rect;
	c.texture = p_texture;
	c.tile = p_tile;
	c.modulate = p_modulate;
	c.transpose = p_transpose;
	commands.push_back(c);
}

void ResourceTestServer::canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) {
	calls.push_back("canvas_item_add_texture_rect_region");
	Command c;
	c.what = "texture_rect_region";
	// Marks that src was given, which sets this apart from a plain texture rect.
	c.region = true;
	c.item = p_item;
	c.rect = p_rect;
	c.texture = p_texture;
	c.src = p_src_rect;
	c.modulate = p_modulate;
	c.transpose = p_transpose;
	commands.push_back(c);
}

void ResourceTestServer::canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) {
	calls.push_back("canvas_item_add_rect");
	Command c;
	c.what = "rect";
	c.item = p_item;
	c.rect = p_rect;
	// A plain rect has no texture to tint, so its fill colour is kept in the modulate field.
	c.modulate = p_color;
	commands.push_back(c);
}

void ResourceTestServer::canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center, const Color &p_modulate) {
	calls.push_back("canvas_item_add_style_box");
	Command c;
	c.what = "style_box";
	c.item = p_item;
	c.rect = p_rect;
	c.texture = p_texture;
	// The two margins are stored as passed, without being checked against the size of the rect.
	c.topleft = p_topleft;
	c.bottomright = p_bottomright;
	c.draw_center = p_draw_center;
	c.modulate = p_modulate;
	commands.push_back(c);
}

// ---------------------------------------------------------------------------
// Baked lights and rooms

RID ResourceTestServer::baked_light_create() {
	calls.push_back("baked_light_create");
	RID rid = _make();
	baked_lights[rid.get_id()] = BakedLightRec();
	return rid;
}

void ResourceTestServer::baked_light_set_mode(RID p_baked_light, BakedLightMode p_mode) {
	calls.push_back("baked_light_set_mode");
	BakedLightRec *baked_light = _test_server_find(baked_lights, p_baked_light);
	CHECK_COND(!baked_light);
	baked_light->mode = p_mode;
}

void ResourceTestServer::baked_light_set_octree(RID p_baked_light, const DVector<uint8_t> &p_octree) {
	calls.push_back("baked_light_set_octree");
	BakedLightRec *baked_light = _test_server_find(baked_lights, p_baked_light);
	CHECK_COND(!baked_light);
	// Has to be filled before baked_light_set_light, which refuses a light whose octree is empty.
	baked_light->octree = p_octree;
}

DVector<uint8_t> ResourceTestServer::baked_light_get_octree(RID p_baked_light) {
	BakedLightRec *baked_light = _test_server_find(baked_lights, p_baked_light);
	CHECK_COND_V(!baked_light, DVector<uint8_t>());
	return baked_light->octree;
}

void ResourceTestServer::baked_light_set_light(RID p_baked_light, const DVector<uint8_t> &p_light) {
	calls.push_back("baked_light_set_light");
	BakedLightRec *baked_light = _test_server_find(baked_lights, p_baked_light);
	CHECK_COND(!baked_light);
	// Empty data is refused, so a stored light can be replaced but not cleared through this call.
	CHECK_COND(p_light.size() == 0);
	// The light texture is sized from the octree.
	CHECK_COND(baked_light->octree.size() == 0);
	baked_light->light = p_light;
}

DVector<uint8_t> ResourceTestServer::baked_light_get_light(RID p_baked_light) {
	BakedLightRec *baked_light = _test_server_find(baked_lights, p_baked_light);
	CHECK_COND_V(!baked_light, DVector<uint8_t>());
	return baked_light->light;
}

void ResourceTestServer::baked_light_set_sampler_octree(RID p_baked_light, const DVector<int> &p_sampler_octree) {
	calls.push_back("baked_light_set_sampler_octree");
	BakedLightRec *baked_light = _test_server_find(baked_lights, p_baked_light);
	CHECK_COND(!baked_light);
	// Unlike the light data, the sampler may be empty and does not depend on the octree.
	baked_light->sampler = p_sampler_octree;
}

DVector<int> ResourceTestServer::baked_light_get_sampler_octree(RID p_baked_light) {
	BakedLightRec *baked_light = _test_server_find(baked_lights, p_baked_light);
	CHECK_COND_V(!baked_light, DVector<int>());
	return baked_light->sampler;
}

void ResourceTestServer::baked_light_set_lightmap_multiplier(RID p_baked_light, float p_multiplier) {
	calls.push_back("baked_light_set_lightmap_multiplier");
	BakedLightRec *baked_light = _test_server_find(baked_lights, p_baked_light);
	CHECK_COND(!baked_light);
	baked_light->multiplier = p_multiplier;
}

void ResourceTestServer::baked_light_add_lightmap(RID p_baked_light, RID p_texture, int p_id) {
	calls.push_back("baked_light_add_lightmap");
	BakedLightRec *baked_light = _test_server_find(baked_lights, p_baked_light);
	CHECK_COND(!baked_light);
	// Entries are kept in call order and ids are not compared: adding id 3 twice leaves two
	// entries. Updating the set means clearing it and adding everything again.
	baked_light->lightmaps.push_back({ p_id, p_texture });
}

void ResourceTestServer::baked_light_clear_lightmaps(RID p_baked_light) {
	calls.push_back("baked_light_clear_lightmaps");
	BakedLightRec *baked_light = _test_server_find(baked_lights, p_baked_light);
	CHECK_COND(!baked_light);
	baked_light->lightmaps.clear();
}

RID ResourceTestServer::room_create() {
	calls.push_back("room_create");
	RID rid = _make();
	// A room starts with a default BSP_Tree, which room_get_bounds returns until bounds are set.
	rooms[rid.get_id()] = BSP_Tree();
	return rid;
}

void ResourceTestServer::room_set_bounds(RID p_room, const BSP_Tree &p_bounds) {
	calls.push_back("room_set_bounds");
	BSP_Tree *room = _test_server_find(rooms, p_room);
	CHECK_COND(!room);
	*room = p_bounds;
}

BSP_Tree ResourceTestServer::room_get_bounds(RID p_room) {
	BSP_Tree *room = _test_server_find(rooms, p_room);
	CHECK_COND_V(!room, BSP_Tree());
	// Returns a copy, so changing the result does not alter the room.
	return *room;
}

// Removes the record of any kind behind a RID, then the RID itself. Records that mention the freed
// RID are not touched: a material keeps the RID of a texture freed before it.
void ResourceTestServer::free(RID p_rid) {
	calls.push_back("free");
	uint32_t id = p_rid.get_id();
	// Each erase gives 1 if the id was in that map and 0 if not, so the sum is the number of kinds
	// that claimed it.
	size_t erased = textures.erase(id) + shaders.erase(id) + materials.erase(id) + environments.erase(id) + scenarios.erase(id) + baked_lights.erase(id) + rooms.erase(id) + canvases.erase(id);
	if (erased == 0) {
		// Made by the real server underneath (canvas items and their
		// materials, viewports): it frees its own records.
		VisualServerRaster::free(p_rid);
		// Returns before owner.free, since this owner did not hand out the RID.
		return;
	}
	// One id must belong to one kind; if two maps had held it, the RID is not released.
	CHECK_COND(erased != 1);
	owner.free(p_rid);
}

// Calls that this class does not override run in VisualServerRaster on top of this rasterizer.
ResourceTestServer::ResourceTestServer()
    : VisualServerRaster(&rasterizer) {
}

ResourceTestServer::~ResourceTestServer() {
}
