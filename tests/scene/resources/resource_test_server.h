/*
 * Records what rendering resources send to the visual server, so that a test can check both the
 * sequence of calls and the state they leave. The create calls return handles, the setters work on
 * public maps keyed by a plain number instead of an RID, and canvas drawing goes to one ordered
 * list of commands. The call log, the commands and the records are separate stores, and a test may
 * read them directly or through the server's own getters.
 */
#pragma once

// A visual server for the rendering-resource tests: the raster server's
// do-nothing bodies, with the texture, shader, material, environment,
// scenario, canvas, baked-light and room operations keeping real records, so
// a test can read back what a resource sent. Every recorded call is also
// logged by name, in order, for tests of what was (or was not) sent.
//
// It refuses what the real server refuses where the resources' behaviour
// depends on it (uploads to unallocated textures, empty images, format
// mismatches, handles that name nothing).

#include <map>
#include <string>
#include <vector>

#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

class ResourceTestServer : public VisualServerRaster {
public:
	// The six image slots match the sides of a cube map, which texture_set_data and
	// texture_get_data take as an argument. The defaults describe a texture before any allocation:
	// inactive, 0 by 0, with no size override and no hook.
	struct TextureRec {
		bool active = false;
		int width = 0;
		int height = 0;
		Image::Format format = Image::FORMAT_GRAYSCALE;
		uint32_t flags = 0;
		Image images[6];
		int override_w = 0;
		int override_h = 0;
		uint32_t hook_owner = 0;
		StringName hook_method;
	};
	struct ShaderRec {
		ShaderMode mode = SHADER_MATERIAL;
		String vertex, fragment, light;
		int ofs[3] = {};
		std::map<std::string, RID> default_textures;
	};
	struct MaterialRec {
		// The list sets the first flag and clears the next six. The language fills further
		// elements with false, so the enum may grow, but a MATERIAL_FLAG_MAX below seven would not
		// compile.
		bool flags[MATERIAL_FLAG_MAX] = { true, false, false, false, false, false, false };
		int blend = 0;
		int depth = 1;
		float line_width = 1.0f;
		RID shader;
		std::map<std::string, Variant> params;
		bool fixed = false;
		// This array, ftextures and texcoord have one slot for each fixed material parameter, so a
		// single FixedMaterialParam value indexes all three.
		Variant fparams[FIXED_MATERIAL_PARAM_MAX];
		RID ftextures[FIXED_MATERIAL_PARAM_MAX];
		int texcoord[FIXED_MATERIAL_PARAM_MAX] = {};
		bool fflags[5] = {};
		Transform uv;
		int light_shader = 0;
		float point_size = 1.0f;
	};
	struct EnvironmentRec {
		int bg = ENV_BG_KEEP;
		// Variants start as NIL, so a parameter that was never set can be told from one set to
		// zero or false.
		Variant bg_params[ENV_BG_PARAM_MAX];
		bool fx[ENV_FX_MAX] = {};
		Variant fx_params[ENV_FX_PARAM_MAX];
	};
	struct BakedLightRec {
		int mode = 0;
		float multiplier = 1.0f;
		DVector<uint8_t> octree, light;
		DVector<int> sampler;
		// A vector of pairs keeps the order of its entries and can hold the same id twice, where a
		// map would merge the two.
		std::vector<std::pair<int, RID>> lightmaps; // (id, texture)
	};
	// One flat record serves every kind of drawing call. Read what first: a field that does not
	// belong to that kind, such as topleft for a plain rectangle, carries no meaning.
	struct Command {
		// "texture_rect", "texture_rect_region", "rect" (colour in
		// modulate) or "style_box" (margins in topleft and bottomright).
		std::string what;
		Vector2 topleft, bottomright;
		bool draw_center = false;
		bool region = false;
		RID item;
		Rect2 rect;
		RID texture;
		Rect2 src;
		bool tile = false;
		Color modulate;
		bool transpose = false;
	};

	std::vector<std::string> calls;
	std::vector<Command> commands;   // rectangle and texture drawing, in order
	bool wants_reload_hooks = false; // answer of has_feature(FEATURE_NEEDS_RELOAD_HOOK)

	// std::map keeps references to its records valid while others are added, so a test may hold
	// one record and create more textures. Indexing with [] adds a default record for an unknown
	// number, while find and at do not.
	std::map<uint32_t, TextureRec> textures;
	std::map<uint32_t, ShaderRec> shaders;
	std::map<uint32_t, MaterialRec> materials;
	std::map<uint32_t, EnvironmentRec> environments;
	std::map<uint32_t, RID> scenarios; // -> environment
	std::map<uint32_t, BakedLightRec> baked_lights;
	std::map<uint32_t, BSP_Tree> rooms;
	std::map<uint32_t, int> canvases;

	int count(const std::string &p_call) const;
	// Empties the call log alone. Commands and records stay, so a test can set up a resource,
	// clear, and then check just the calls of its next step.
	void clear_calls() { calls.clear(); }
	int live() const;

	// Textures
	RID texture_create() override;
	void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) override;
	void texture_set_data(RID p_texture, const Image &p_image, CubeMapSide p_side) override;
	Image texture_get_data(RID p_texture, CubeMapSide p_side) override;
	void texture_set_flags(RID p_texture, uint32_t p_flags) override;
	uint32_t texture_get_flags(RID p_texture) override;
	uint32_t texture_get_width(RID p_texture) override;
	uint32_t texture_get_height(RID p_texture) override;
	void texture_set_size_override(RID p_texture, int p_width, int p_height) override;
	void texture_set_reload_hook(RID p_texture, uint32_t p_owner_id, const StringName &p_method) override;
	void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override;
	void canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center, const Color &p_modulate) override;

	// Shaders: "uniform <type> <name>" lines of the code are the parameters,
	// in code order (types: float, color, vec3, texture, cubemap).
	RID shader_create(ShaderMode p_mode) override;
	void shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs, int p_fragment_ofs, int p_light_ofs) override;
	String shader_get_vertex_code(RID p_shader) override;
	String shader_get_fragment_code(RID p_shader) override;
	String shader_get_light_code(RID p_shader) override;
	void shader_get_param_list(RID p_shader, List<PropertyInfo> *p_out_list) override;
	void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) override;

	// Materials
	RID material_create() override;
	void material_set_shader(RID p_material, RID p_shader) override;
	void material_set_param(RID p_material, const StringName &p_name, const Variant &p_value) override;
	Variant material_get_param(RID p_material, const StringName &p_name) override;
	void material_set_flag(RID p_material, MaterialFlag p_flag, bool p_enabled) override;
	void material_set_depth_draw_mode(RID p_material, MaterialDepthDrawMode p_mode) override;
	void material_set_blend_mode(RID p_material, MaterialBlendMode p_mode) override;
	void material_set_line_width(RID p_material, float p_width) override;
	RID fixed_material_create() override;
	void fixed_material_set_flag(RID p_material, FixedMaterialFlags p_flag, bool p_enabled) override;
	void fixed_material_set_param(RID p_material, FixedMaterialParam p_param, const Variant &p_value) override;
	void fixed_material_set_texture(RID p_material, FixedMaterialParam p_param, RID p_texture) override;
	void fixed_material_set_light_shader(RID p_material, FixedMaterialLightShader p_shader) override;
	void fixed_material_set_texcoord_mode(RID p_material, FixedMaterialParam p_param, FixedMaterialTexCoordMode p_mode) override;
	void fixed_material_set_uv_transform(RID p_material, const Transform &p_transform) override;
	void fixed_material_set_point_size(RID p_material, float p_size) override;

	// Environments and scenarios
	RID environment_create() override;
	void environment_set_background(RID p_environment, EnvironmentBG p_bg) override;
	void environment_set_background_param(RID p_environment, EnvironmentBGParam p_param, const Variant &p_value) override;
	void environment_set_enable_fx(RID p_environment, EnvironmentFx p_effect, bool p_enabled) override;
	void environment_fx_set_param(RID p_environment, EnvironmentFxParam p_param, const Variant &p_value) override;
	RID scenario_create() override;
	void scenario_set_environment(RID p_scenario, RID p_environment) override;

	// Canvas drawing
	RID canvas_create() override;
	void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose) override;
	void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) override;
	// A run is recorded as its regions, one call each.
	void canvas_item_add_texture_rect_regions(RID p_item, RID p_texture, const CanvasTextureRegion *p_regions, int p_count) override {
		// The qualified name runs the VisualServer body itself, past VisualServerRaster and
		// without virtual dispatch. An unqualified call would enter this override again and never
		// end.
		VisualServer::canvas_item_add_texture_rect_regions(p_item, p_texture, p_regions, p_count);
	}

	// Baked lights and rooms
	RID baked_light_create() override;
	void baked_light_set_mode(RID p_baked_light, BakedLightMode p_mode) override;
	void baked_light_set_octree(RID p_baked_light, const DVector<uint8_t> &p_octree) override;
	DVector<uint8_t> baked_light_get_octree(RID p_baked_light) override;
	void baked_light_set_light(RID p_baked_light, const DVector<uint8_t> &p_light) override;
	DVector<uint8_t> baked_light_get_light(RID p_baked_light) override;
	void baked_light_set_sampler_octree(RID p_baked_light, const DVector<int> &p_sampler_octree) override;
	DVector<int> baked_light_get_sampler_octree(RID p_baked_light) override;
	void baked_light_set_lightmap_multiplier(RID p_baked_light, float p_multiplier) override;
	void baked_light_add_lightmap(RID p_baked_light, RID p_texture, int p_id) override;
	void baked_light_clear_lightmaps(RID p_baked_light) override;
	RID room_create() override;
	void room_set_bounds(RID p_room, const BSP_Tree &p_bounds) override;
	BSP_Tree room_get_bounds(RID p_room) override;

	void free(RID p_rid) override;
	// Both conditions must hold: while wants_reload_hooks is false, as it starts, no feature is
	// claimed, and once it is true the reload hook is the single one.
	bool has_feature(Features p_feature) override { return p_feature == FEATURE_NEEDS_RELOAD_HOOK && wants_reload_hooks; }

	ResourceTestServer();
	~ResourceTestServer();

private:
	// As a member of the derived class it is built after the VisualServerRaster base and destroyed
	// before it, so neither the base constructor nor the base destructor may use it.
	RecordingRasterizer rasterizer;
	// The payload is a mere int because the real records live in the maps above and not behind the
	// handle.
	RID_Owner<int> owner;
	int dummy = 0;
	RID _make();
};
