/*
 * Carries baked lighting data between its callers (scripts, resource files, the property editor)
 * and one visual server object that lives exactly as long as the resource. Setters for bulk data
 * pass straight through to the server, while lightmap edits change a local list first and then go
 * through one shared routine that sends that list again. The same list is exposed in two forms: a
 * flat array for saving, and numbered per-entry properties for editing, with one blank entry at
 * the end for appending. Binding ties both forms, and the plain bake settings, to their accessors
 * by name.
 */
#include "scene/resources/baked_light.h"

#include "core/object_type_db.h"

// A generation size component truncated toward zero; non-finite and
// out-of-range values (from files or scripts) become 0.
static int _lightmap_gen_component(real_t p_v) {
	// Written as a negated range test so that NaN, which fails every comparison, also takes the
	// zero path. The limit stays below the largest 32-bit int (2147483647), so the cast below is
	// always defined. For example 256.9 gives 256, -3.7 gives -3 and 3e9 gives 0.
	if (!(p_v > -2e9 && p_v < 2e9))
		return 0;
	return (int)p_v;
}

void BakedLight::set_mode(Mode p_mode) {
	// The server's mode type holds 0 and 1 only.
	CHECK_INDEX(p_mode, 2);
	// Reached only by values that passed the check, so a refused mode leaves both the member and
	// the server as they were.
	mode = p_mode;
	VisualServer::get_singleton()->baked_light_set_mode(baked_light, VisualServer::BakedLightMode(p_mode));
}

// Only HDR8 scales the lightmaps, by 8; RGB and HDR16 both send a multiplier of 1. The multiplier
// is derived from the format on each call, so the two can't drift apart as long as the format is
// changed only here.
void BakedLight::set_format(Format p_format) {
	format = p_format;
	VisualServer::get_singleton()->baked_light_set_lightmap_multiplier(baked_light, format == FORMAT_HDR8 ? 8.0 : 1.0);
}

void BakedLight::set_octree(const DVector<uint8_t> &p_octree) {
	VisualServer::get_singleton()->baked_light_set_octree(baked_light, p_octree);
}

// Asks the server on each call, so the result reflects what the server holds now and not
// necessarily the array last passed to the setter.
DVector<uint8_t> BakedLight::get_octree() const {
	return VisualServer::get_singleton()->baked_light_get_octree(baked_light);
}

// Depends on the octree already being set, so code that fills a baked light by hand should follow
// the order in which the properties are registered.
void BakedLight::set_light(const DVector<uint8_t> &p_light) {
	VisualServer::get_singleton()->baked_light_set_light(baked_light, p_light);
}

DVector<uint8_t> BakedLight::get_light() const {
	return VisualServer::get_singleton()->baked_light_get_light(baked_light);
}

void BakedLight::set_sampler_octree(const DVector<int> &p_sampler_octree) {
	VisualServer::get_singleton()->baked_light_set_sampler_octree(baked_light, p_sampler_octree);
}

DVector<int> BakedLight::get_sampler_octree() const {
	return VisualServer::get_singleton()->baked_light_get_sampler_octree(baked_light);
}

// Changes the stored flag only; nothing is sent to the server. BAKE_MAX itself is refused, as it
// is the array size and not a flag.
void BakedLight::set_bake_flag(BakeFlags p_flag, bool p_enable) {
	CHECK_INDEX(p_flag, BAKE_MAX);
	flags[p_flag] = p_enable;
}

// An index out of range reads as false, the same as a flag that is off.
bool BakedLight::get_bake_flag(BakeFlags p_flag) const {
	CHECK_INDEX_V(p_flag, BAKE_MAX, false);
	return flags[p_flag];
}

// Rebuilds the server's list from the local one, and so must run after every change to the
// entries. Clearing first drops ids that no longer exist: after erasing entry 1 of 3, the former
// entry 2 is sent with id 1 and id 2 is gone.
void BakedLight::_update_lightmaps() {
	VisualServer::get_singleton()->baked_light_clear_lightmaps(baked_light);
	for (int i = 0; i < lightmaps.size(); i++) {
		const Ref<Texture> &tex = lightmaps[i].texture;
		// An entry without a texture is still sent, with an empty RID, so every id keeps matching
		// its list index.
		VisualServer::get_singleton()->baked_light_add_lightmap(baked_light, tex.is_valid() ? tex->get_rid() : RID(), i);
	}
}

// Refused once the list holds 4096 entries, before anything is changed. The texture may be empty,
// which lets an entry be created from its size alone, as _set does.
void BakedLight::add_lightmap(const Ref<Texture> &p_texture, const Size2 &p_gen_size) {
	CHECK_COND(lightmaps.size() >= MAX_LIGHTMAPS);
	LightMap lm;
	lm.texture = p_texture;
	lm.gen_width = _lightmap_gen_component(p_gen_size.x);
	lm.gen_height = _lightmap_gen_component(p_gen_size.y);
	lightmaps.push_back(lm);
	_update_lightmaps();
}

// Later entries move down by one, so indices a caller kept from before the call may name another
// lightmap afterwards.
void BakedLight::erase_lightmap(int p_idx) {
	CHECK_INDEX(p_idx, lightmaps.size());
	lightmaps.remove(p_idx);
	_update_lightmaps();
}

void BakedLight::clear_lightmaps() {
	lightmaps.clear();
	_update_lightmaps();
}

// An empty reference is accepted and leaves the entry in place without a texture; use
// erase_lightmap to remove the entry itself.
void BakedLight::set_lightmap_texture(int p_idx, const Ref<Texture> &p_texture) {
	CHECK_INDEX(p_idx, lightmaps.size());
	lightmaps[p_idx].texture = p_texture;
	_update_lightmaps();
}

Ref<Texture> BakedLight::get_lightmap_texture(int p_idx) const {
	CHECK_INDEX_V(p_idx, lightmaps.size(), Ref<Texture>());
	return lightmaps[p_idx].texture;
}

void BakedLight::set_lightmap_gen_size(int p_idx, const Size2 &p_size) {
	CHECK_INDEX(p_idx, lightmaps.size());
	lightmaps[p_idx].gen_width = _lightmap_gen_component(p_size.x);
	lightmaps[p_idx].gen_height = _lightmap_gen_component(p_size.y);
	_update_lightmaps();
}

// Returns the truncated integers, so a size set as (512.7, 256) reads back as (512, 256).
Size2 BakedLight::get_lightmap_gen_size(int p_idx) const {
	CHECK_INDEX_V(p_idx, lightmaps.size(), Size2());
	return Size2(lightmaps[p_idx].gen_width, lightmaps[p_idx].gen_height);
}

// Pairs of (generation size, texture). The array comes from files: a list
// longer than MAX_LIGHTMAPS is refused whole, and an odd array's last
// element, which has no partner, is reported and skipped.
void BakedLight::_set_lightmap_data(Array p_array) {
	// Counts whole pairs: 8192 elements make 4096 pairs and pass, 8193 also pass because the
	// division drops the odd one, and 8194 are refused. The check comes before the list is
	// cleared, so a refused array leaves the current lightmaps intact.
	CHECK_COND(p_array.size() / 2 > MAX_LIGHTMAPS);
	if (p_array.size() & 1) {
		EXPLAIN("The lightmaps array holds " + itos(p_array.size()) + " elements: the last one has no texture and is skipped.");
		PRINT_ERROR("Condition ' p_array.size() & 1 ' is true.");
	}
	lightmaps.clear();
	// The test on i + 1 keeps the texture read inside the array. With 5 elements the loop handles
	// 0 and 2 and stops at 4.
	for (int i = 0; i + 1 < p_array.size(); i += 2) {
		Vector2 size = p_array[i];
		LightMap lm;
		lm.gen_width = _lightmap_gen_component(size.x);
		lm.gen_height = _lightmap_gen_component(size.y);
		lm.texture = p_array[i + 1];
		lightmaps.push_back(lm);
	}
	// Sent once after the loop. Going through add_lightmap instead would send the whole growing
	// list again for every pair.
	_update_lightmaps();
}

// Writes what _set_lightmap_data reads, so the order of size and texture must stay the same in
// both. Entry i lands at elements 2i and 2i + 1, and an empty texture still takes its place to
// keep the pairs aligned.
Array BakedLight::_get_lightmap_data() const {
	Array arr;
	for (int i = 0; i < lightmaps.size(); i++) {
		arr.push_back(Size2(lightmaps[i].gen_width, lightmaps[i].gen_height));
		arr.push_back(lightmaps[i].texture);
	}
	return arr;
}

// Keys "lightmaps/<n>/texture" and "lightmaps/<n>/gen_size"; n may be the
// count, which appends a lightmap.
bool BakedLight::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (!name.begins_with("lightmap"))
		return false;
	// For "lightmaps/3/texture" slice 1 is "3" and slice 2 is "texture".
	int idx = name.get_slicec('/', 1).to_int();
	String what = name.get_slicec('/', 2);
	// clang-format off
	CHECK_COND_V(idx<0, false);
	// An index equal to the count passes because it names the blank entry; anything higher would
	// leave a gap in the list.
	CHECK_COND_V(idx>lightmaps.size(), false);
	// clang-format on

	Ref<Texture> tex;
	// At most one of these two receives a value, and the branches below find out which by testing
	// for a non-empty one.
	Size2 size;
	if (what == "texture")
		tex = p_value;
	else if (what == "gen_size")
		size = p_value;

	if (idx < lightmaps.size()) {
		if (tex.is_valid())
			set_lightmap_texture(idx, tex);
		else if (size != Size2())
			set_lightmap_gen_size(idx, size);
	} else if (tex.is_valid() || size != Size2()) {
		// The half that was not given stays empty. With 2 lightmaps, setting
		// "lightmaps/2/gen_size" to (256, 256) creates entry 2 without a texture; a later
		// "lightmaps/2/texture" then finds it existing and takes the branch above.
		add_lightmap(tex, size);
	}
	return true;
}

bool BakedLight::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (!name.begins_with("lightmap"))
		return false;
	int idx = name.get_slicec('/', 1).to_int();
	String what = name.get_slicec('/', 2);
	// clang-format off
	CHECK_COND_V(idx<0, false);
	// Accepts the same indices as _set, since the property list also offers the entry one past the
	// end.
	CHECK_COND_V(idx>lightmaps.size(), false);
	// clang-format on

	if (what == "texture") {
		// The blank entry reads as a null object. It is answered here because get_lightmap_texture
		// would report that index as out of range.
		r_ret = idx == lightmaps.size() ? Variant(RefPtr()) : Variant(get_lightmap_texture(idx));
		return true;
	}
	if (what == "gen_size") {
		// As with the texture, the blank entry gets its own answer, a zero size.
		r_ret = idx == lightmaps.size() ? Size2() : get_lightmap_gen_size(idx);
		return true;
	}
	return false;
}

void BakedLight::_get_property_list(List<PropertyInfo> *p_list) const {
	// Runs one past the last lightmap to offer the blank entry: 2 lightmaps list entries 0, 1 and
	// 2, and filling in entry 2 makes entry 3 appear the next time the list is built.
	for (int i = 0; i <= lightmaps.size(); i++) {
		String prefix = "lightmaps/" + itos(i) + "/";
		// Editor usage only, because saving goes through the "lightmaps" array; storing these as
		// well would write each lightmap twice.
		p_list->push_back(PropertyInfo(Variant::VECTOR2, prefix + "gen_size", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
		p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture", PROPERTY_USAGE_EDITOR));
	}
}

// The properties further down find their accessors by the names bound here, so renaming a binding
// means changing the matching strings there too.
void BakedLight::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_mode", "mode"), &BakedLight::set_mode);
	ObjectTypeDB::bind_method(_MD("get_mode"), &BakedLight::get_mode);
	ObjectTypeDB::bind_method(_MD("set_octree", "octree"), &BakedLight::set_octree);
	ObjectTypeDB::bind_method(_MD("get_octree"), &BakedLight::get_octree);
	ObjectTypeDB::bind_method(_MD("set_light", "light"), &BakedLight::set_light);
	ObjectTypeDB::bind_method(_MD("get_light"), &BakedLight::get_light);
	ObjectTypeDB::bind_method(_MD("set_sampler_octree", "sampler_octree"), &BakedLight::set_sampler_octree);
	ObjectTypeDB::bind_method(_MD("get_sampler_octree"), &BakedLight::get_sampler_octree);
	ObjectTypeDB::bind_method(_MD("add_lightmap", "texture:Texture", "gen_size"), &BakedLight::add_lightmap);
	ObjectTypeDB::bind_method(_MD("erase_lightmap", "id"), &BakedLight::erase_lightmap);
	ObjectTypeDB::bind_method(_MD("clear_lightmaps"), &BakedLight::clear_lightmaps);
	// Bound despite being private, because the "lightmaps" property reaches this pair by name.
	ObjectTypeDB::bind_method(_MD("_set_lightmap_data", "lightmap_data"), &BakedLight::_set_lightmap_data);
	ObjectTypeDB::bind_method(_MD("_get_lightmap_data"), &BakedLight::_get_lightmap_data);
	ObjectTypeDB::bind_method(_MD("set_cell_subdivision", "cell_subdivision"), &BakedLight::set_cell_subdivision);
	ObjectTypeDB::bind_method(_MD("get_cell_subdivision"), &BakedLight::get_cell_subdivision);
	ObjectTypeDB::bind_method(_MD("set_initial_lattice_subdiv", "cell_subdivision"), &BakedLight::set_initial_lattice_subdiv);
	ObjectTypeDB::bind_method(_MD("get_initial_lattice_subdiv"), &BakedLight::get_initial_lattice_subdiv);
	ObjectTypeDB::bind_method(_MD("set_plot_size", "plot_size"), &BakedLight::set_plot_size);
	ObjectTypeDB::bind_method(_MD("get_plot_size"), &BakedLight::get_plot_size);
	ObjectTypeDB::bind_method(_MD("set_bounces", "bounces"), &BakedLight::set_bounces);
	ObjectTypeDB::bind_method(_MD("get_bounces"), &BakedLight::get_bounces);
	ObjectTypeDB::bind_method(_MD("set_cell_extra_margin", "cell_extra_margin"), &BakedLight::set_cell_extra_margin);
	ObjectTypeDB::bind_method(_MD("get_cell_extra_margin"), &BakedLight::get_cell_extra_margin);
	ObjectTypeDB::bind_method(_MD("set_edge_damp", "edge_damp"), &BakedLight::set_edge_damp);
	ObjectTypeDB::bind_method(_MD("get_edge_damp"), &BakedLight::get_edge_damp);
	ObjectTypeDB::bind_method(_MD("set_normal_damp", "normal_damp"), &BakedLight::set_normal_damp);
	ObjectTypeDB::bind_method(_MD("get_normal_damp"), &BakedLight::get_normal_damp);
	ObjectTypeDB::bind_method(_MD("set_tint", "tint"), &BakedLight::set_tint);
	ObjectTypeDB::bind_method(_MD("get_tint"), &BakedLight::get_tint);
	ObjectTypeDB::bind_method(_MD("set_saturation", "saturation"), &BakedLight::set_saturation);
	ObjectTypeDB::bind_method(_MD("get_saturation"), &BakedLight::get_saturation);
	ObjectTypeDB::bind_method(_MD("set_ao_radius", "ao_radius"), &BakedLight::set_ao_radius);
	ObjectTypeDB::bind_method(_MD("get_ao_radius"), &BakedLight::get_ao_radius);
	ObjectTypeDB::bind_method(_MD("set_ao_strength", "ao_strength"), &BakedLight::set_ao_strength);
	ObjectTypeDB::bind_method(_MD("get_ao_strength"), &BakedLight::get_ao_strength);
	ObjectTypeDB::bind_method(_MD("set_format", "format"), &BakedLight::set_format);
	ObjectTypeDB::bind_method(_MD("get_format"), &BakedLight::get_format);
	ObjectTypeDB::bind_method(_MD("set_transfer_lightmaps_only_to_uv2", "enable"), &BakedLight::set_transfer_lightmaps_only_to_uv2);
	ObjectTypeDB::bind_method(_MD("get_transfer_lightmaps_only_to_uv2"), &BakedLight::get_transfer_lightmaps_only_to_uv2);
	ObjectTypeDB::bind_method(_MD("set_energy_multiplier", "energy_multiplier"), &BakedLight::set_energy_multiplier);
	ObjectTypeDB::bind_method(_MD("get_energy_multiplier"), &BakedLight::get_energy_multiplier);
	ObjectTypeDB::bind_method(_MD("set_gamma_adjust", "gamma_adjust"), &BakedLight::set_gamma_adjust);
	ObjectTypeDB::bind_method(_MD("get_gamma_adjust"), &BakedLight::get_gamma_adjust);
	ObjectTypeDB::bind_method(_MD("set_bake_flag", "flag", "enabled"), &BakedLight::set_bake_flag);
	ObjectTypeDB::bind_method(_MD("get_bake_flag", "flag"), &BakedLight::get_bake_flag);

	const StringName type = get_type_static();
	// Leaves out the editor flag, so the bulk arrays are saved and sent but not offered for
	// editing.
	const uint32_t data_usage = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK;
	// The names in an enum hint stand for 0, 1 and so on, so their order has to follow the enum in
	// the header; the same holds for the format below.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "mode/mode", PROPERTY_HINT_ENUM, "Octree,Lightmaps"), "set_mode", "get_mode");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "baking/format", PROPERTY_HINT_ENUM, "RGB,HDR8,HDR16"), "set_format", "get_format");
	// This range, like the ones below, is only a hint: the setter stores what it is given without
	// clamping, so files and scripts can hold values outside it.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "baking/cell_subdiv", PROPERTY_HINT_RANGE, "4,14,1"), "set_cell_subdivision", "get_cell_subdivision");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "baking/lattice_subdiv", PROPERTY_HINT_RANGE, "1,5,1"), "set_initial_lattice_subdiv", "get_initial_lattice_subdiv");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "baking/light_bounces", PROPERTY_HINT_RANGE, "0,3,1"), "set_bounces", "get_bounces");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "baking/plot_size", PROPERTY_HINT_RANGE, "1.0,16.0,0.01"), "set_plot_size", "get_plot_size");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "baking/energy_mult", PROPERTY_HINT_RANGE, "0.01,4096.0,0.01"), "set_energy_multiplier", "get_energy_multiplier");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "baking/gamma_adjust", PROPERTY_HINT_EXP_EASING), "set_gamma_adjust", "get_gamma_adjust");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "baking/saturation", PROPERTY_HINT_RANGE, "0,8,0.01"), "set_saturation", "get_saturation");
	// Must list the names in BakeFlags order. A flag added to the enum without a name here would
	// leave a null pointer at the end of the array.
	static const char *flag_names[BAKE_MAX] = { "diffuse", "specular", "translucent", "conserve_energy", "linear_color" };
	// All flags share one setter and getter, and the trailing index picks the flag: i = 2
	// registers "baking_flags/translucent", which works on BAKE_TRANSLUCENT.
	for (int i = 0; i < BAKE_MAX; i++)
		ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, String("baking_flags/") + flag_names[i]), "set_bake_flag", "get_bake_flag", i);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "lightmap/use_only_uv2"), "set_transfer_lightmaps_only_to_uv2", "get_transfer_lightmaps_only_to_uv2");
	// The octree before the light: the server sizes the light texture from it.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::RAW_ARRAY, "octree", PROPERTY_HINT_NONE, "", data_usage), "set_octree", "get_octree");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::RAW_ARRAY, "light", PROPERTY_HINT_NONE, "", data_usage), "set_light", "get_light");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT_ARRAY, "sampler_octree", PROPERTY_HINT_NONE, "", data_usage), "set_sampler_octree", "get_sampler_octree");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::ARRAY, "lightmaps", PROPERTY_HINT_NONE, "", data_usage), "_set_lightmap_data", "_get_lightmap_data");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "advanced/cell_margin", PROPERTY_HINT_RANGE, "0.01,0.8,0.01"), "set_cell_extra_margin", "get_cell_extra_margin");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "advanced/edge_damp", PROPERTY_HINT_RANGE, "0.0,8.0,0.1"), "set_edge_damp", "get_edge_damp");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "advanced/normal_damp", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"), "set_normal_damp", "get_normal_damp");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "advanced/light_tint", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"), "set_tint", "get_tint");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "advanced/ao_radius", PROPERTY_HINT_RANGE, "0.0,16.0,0.01"), "set_ao_radius", "get_ao_radius");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "advanced/ao_strength", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"), "set_ao_strength", "get_ao_strength");

	// The Format values are not bound, so scripts pass set_format plain integers.
	BIND_CONSTANT(MODE_OCTREE);
	BIND_CONSTANT(MODE_LIGHTMAPS);
	BIND_CONSTANT(BAKE_DIFFUSE);
	BIND_CONSTANT(BAKE_SPECULAR);
	BIND_CONSTANT(BAKE_TRANSLUCENT);
	BIND_CONSTANT(BAKE_CONSERVE_ENERGY);
	// Gives scripts the exclusive upper bound for a flag index, 5.
	BIND_CONSTANT(BAKE_MAX);
}

// Sends no settings, so changing the default mode or format in the header would also require
// sending the new value from here.
BakedLight::BakedLight() {
	// The new server baked light already matches the defaults above.
	baked_light = VisualServer::get_singleton()->baked_light_create();
}

// Releases the server object made in the constructor. A RID obtained earlier from get_rid no
// longer names a baked light after this.
BakedLight::~BakedLight() {
	VisualServer::get_singleton()->free(baked_light);
}
