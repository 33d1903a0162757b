#pragma once

// BakedLight: pre-computed lighting, as an octree of light samples or as
// lightmap textures, held by one baked light in the visual server.
//
// Bake settings are only stored and saved (no baking happens here). The
// octree, light and sampler-octree arrays are not kept: setters hand them to
// the server and getters read them back, so saving saves what the server
// holds. The mode, the format (as a lightmap multiplier) and the lightmap
// list are stored and mirrored; the server gets the whole list afresh after
// every change, ids equal to the list indices.

#include "core/resource.h"
#include "scene/resources/texture.h"

class BakedLight : public Resource {
	OV_CLASS(BakedLight, Resource);

public:
	enum Mode : int {
		MODE_OCTREE,
		MODE_LIGHTMAPS,
	};

	enum Format : int {
		FORMAT_RGB,
		FORMAT_HDR8,
		FORMAT_HDR16,
	};

	enum BakeFlags : int {
		BAKE_DIFFUSE,
		BAKE_SPECULAR,
		BAKE_TRANSLUCENT,
		BAKE_CONSERVE_ENERGY,
		BAKE_LINEAR_COLOR, // no script constant
		BAKE_MAX,
	};

	// Lightmaps a list may hold; larger lists from files are refused.
	static constexpr int MAX_LIGHTMAPS = 4096;

private:
	struct LightMap {
		int gen_width = 0;
		int gen_height = 0;   // held for baking, never sent
		Ref<Texture> texture; // may be empty
	};

	RID baked_light; // owned
	Mode mode = MODE_OCTREE;
	Vector<LightMap> lightmaps;

	int cell_subdiv = 8;
	int lattice_subdiv = 4;
	float plot_size = 2.5f;
	float energy_multiplier = 2.0f;
	float gamma_adjust = 0.7f;
	float cell_extra_margin = 0.05f;
	float edge_damp = 0.0f;
	float normal_damp = 0.0f;
	float tint = 0.0f;
	float ao_radius = 2.5f;
	float ao_strength = 0.7f;
	float saturation = 1.0f;
	int bounces = 1;
	bool transfer_only_uv2 = false;
	Format format = FORMAT_RGB;
	bool flags[BAKE_MAX] = { true, false, true, false, false };

	void _update_lightmaps();
	void _set_lightmap_data(Array p_array);
	Array _get_lightmap_data() const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_format(Format p_format);
	Format get_format() const { return format; }

	void set_octree(const DVector<uint8_t> &p_octree);
	DVector<uint8_t> get_octree() const;
	void set_light(const DVector<uint8_t> &p_light);
	DVector<uint8_t> get_light() const;
	void set_sampler_octree(const DVector<int> &p_sampler_octree);
	DVector<int> get_sampler_octree() const;

	void set_cell_subdivision(int p_subdiv) { cell_subdiv = p_subdiv; }
	int get_cell_subdivision() const { return cell_subdiv; }
	void set_initial_lattice_subdiv(int p_subdiv) { lattice_subdiv = p_subdiv; }
	int get_initial_lattice_subdiv() const { return lattice_subdiv; }
	void set_bounces(int p_bounces) { bounces = p_bounces; }
	int get_bounces() const { return bounces; }
	void set_plot_size(float p_size) { plot_size = p_size; }
	float get_plot_size() const { return plot_size; }
	void set_energy_multiplier(float p_multiplier) { energy_multiplier = p_multiplier; }
	float get_energy_multiplier() const { return energy_multiplier; }
	void set_gamma_adjust(float p_adjust) { gamma_adjust = p_adjust; }
	float get_gamma_adjust() const { return gamma_adjust; }
	void set_cell_extra_margin(float p_margin) { cell_extra_margin = p_margin; }
	float get_cell_extra_margin() const { return cell_extra_margin; }
	void set_edge_damp(float p_damp) { edge_damp = p_damp; }
	float get_edge_damp() const { return edge_damp; }
	void set_normal_damp(float p_damp) { normal_damp = p_damp; }
	float get_normal_damp() const { return normal_damp; }
	void set_tint(float p_tint) { tint = p_tint; }
	float get_tint() const { return tint; }
	void set_ao_radius(float p_radius) { ao_radius = p_radius; }
	float get_ao_radius() const { return ao_radius; }
	void set_ao_strength(float p_strength) { ao_strength = p_strength; }
	float get_ao_strength() const { return ao_strength; }
	void set_saturation(float p_saturation) { saturation = p_saturation; }
	float get_saturation() const { return saturation; }
	void set_transfer_lightmaps_only_to_uv2(bool p_enable) { transfer_only_uv2 = p_enable; }
	bool get_transfer_lightmaps_only_to_uv2() const { return transfer_only_uv2; }
	void set_bake_flag(BakeFlags p_flag, bool p_enable);
	bool get_bake_flag(BakeFlags p_flag) const;

	void add_lightmap(const Ref<Texture> &p_texture, const Size2 &p_gen_size);
	void erase_lightmap(int p_idx);
	void clear_lightmaps();
	void set_lightmap_texture(int p_idx, const Ref<Texture> &p_texture);
	Ref<Texture> get_lightmap_texture(int p_idx) const;
	void set_lightmap_gen_size(int p_idx, const Size2 &p_size);
	Size2 get_lightmap_gen_size(int p_idx) const;
	int get_lightmaps_count() const { return lightmaps.size(); }

	RID get_rid() const override { return baked_light; }

	BakedLight();
	~BakedLight();
};
