/*
 * Checks shaders, materials, environments, baked lights, bit masks and room bounds by comparing
 * what each resource answers with what a recording test server received. Records are looked up by
 * the resource's handle and held by reference, so later calls show up in them, and the server's
 * call list shows when nothing was sent. Invalid input has to leave the earlier state alone, and
 * captured errors are counted to prove that it was noticed. The last part builds a sample of each
 * kind, saves and loads it in two formats, and compares both the stored properties and the server
 * records.
 */
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "tests/scene/resources/resource_fixture.h"
#include "tests/support/bin_test_resource.h"
#include "tests/support/temp_dir.h"

#include <functional>

namespace {

// Counts how often a signal fires. The method has to be bound, because connect finds it by its
// name.
struct SignalCounter : public Object {
	OV_CLASS(SignalCounter, Object);

public:
	int n = 0;
	void bump() { n++; }
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("bump"), &SignalCounter::bump); }
};

class ResourcesTest : public RenderResourceTest {
protected:
	void SetUp() override {
		RenderResourceTest::SetUp();
		// Type registration outlives a single test, so it is done only the first time.
		if (!ObjectTypeDB::type_exists("SignalCounter"))
			ObjectTypeDB::register_type<SignalCounter>();
	}
	// The names of the class's own part of the property list (after its
	// category entry), in order.
	static std::vector<std::string> own_properties(Object *p_object, const String &p_category) {
		// The property list is flat, with section entries between the classes. Collecting starts
		// after the section with the wanted name and stops at the next section, so properties of
		// base and derived classes stay out; the script's own entries are dropped too.
		List<PropertyInfo> props;
		p_object->get_property_list(&props);
		std::vector<std::string> names;
		bool in = false;
		for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
			if ((E->get().usage & PROPERTY_USAGE_SECTION) && E->get().name == p_category) {
				in = true;
				continue;
			}
			if (in && (E->get().usage & PROPERTY_USAGE_SECTION))
				break;
			if (in && !E->get().name.begins_with("script/"))
				names.push_back(E->get().name.utf8().get_data());
		}
		return names;
	}
	Ref<ImageTexture> texture(int p_size = 4) {
		Ref<ImageTexture> t = memnew(ImageTexture);
		t->create_from_image(make_image(p_size, p_size));
		return t;
	}
};

// --- Shader ---------------------------------------------------------------

TEST_F(ResourcesTest, ShaderParametersMapToProperties) {
	Ref<Shader> s = memnew(MaterialShader);
	EXPECT_EQ(s->get_mode(), Shader::MODE_MATERIAL);
	EXPECT_EQ(Ref<Shader>(memnew(CanvasItemShader))->get_mode(), Shader::MODE_CANVAS_ITEM);
	s->set_code("uniform texture t;\n", "uniform color c;\n", "", 3, 4);
	// The two numbers given to set_code are the fragment and light offsets; the vertex offset is
	// always 0.
	EXPECT_EQ(vs->shaders[s->get_rid().get_id()].ofs[0], 0);
	EXPECT_EQ(vs->shaders[s->get_rid().get_id()].ofs[1], 3);
	List<PropertyInfo> params;
	s->get_param_list(&params);
	ASSERT_EQ(params.size(), 2);
	// Vertex parameters come before fragment ones. A texture parameter appears as an object with
	// the class name as its hint, and its property name carries the "shader_param/" prefix.
	EXPECT_EQ(params.front()->get().name, "shader_param/t");
	EXPECT_EQ(params.front()->get().type, Variant::OBJECT);
	EXPECT_EQ(params.front()->get().hint_string, "Texture");
	EXPECT_TRUE(s->has_param("shader_param/t"));
	EXPECT_FALSE(s->has_param("t"));

	s->set_code("uniform float f;\n", "", "");
	// Checked before the has_param calls, as those need a current map. New code only marks the map
	// stale.
	EXPECT_TRUE(s->param_map_stale);
	EXPECT_TRUE(s->has_param("shader_param/f"));
	EXPECT_FALSE(s->has_param("shader_param/t"));
	EXPECT_EQ(String(s->param_for_property("shader_param/f")), "f");
}

TEST_F(ResourcesTest, ShaderCodeDictionaryAndDefaultTextures) {
	Ref<Shader> s = memnew(MaterialShader);
	s->set_code("V", "F", "L", 2, 2);
	Dictionary d = s->call("_get_code");
	EXPECT_EQ(d.size(), 6);
	EXPECT_EQ(String(d["fragment"]), "F");
	// Saved as 0 although 2 was set above: the offsets aren't kept in the dictionary.
	EXPECT_EQ((int)d["fragment_ofs"], 0);

	vs->clear_calls();
	// Sent to the server even though there is nothing to remove.
	s->set_default_texture_param("nothing", Ref<Texture>());
	EXPECT_EQ(vs->count("shader_set_default_texture_param"), 1);
	Ref<ImageTexture> t1 = texture(), t2 = texture();
	s->set_default_texture_param("a", t1);
	s->set_default_texture_param("b", t2);
	d = s->call("_get_code");
	// A flat list of name and texture, two entries for each of "a" and "b". The null texture set
	// for "nothing" adds none.
	EXPECT_EQ(Array(d["default_tex"]).size(), 4);

	Ref<Shader> copy = memnew(MaterialShader);
	Dictionary no_light;
	no_light["vertex"] = "v2";
	no_light["fragment"] = "f2";
	// Three elements can't be pairs. The list is dropped whole, so even the complete pair "a"
	// isn't set, while the code beside it is still taken.
	Array odd;
	odd.push_back("a");
	odd.push_back(t1);
	odd.push_back("b");
	no_light["default_tex"] = odd;
	copy->call("_set_code", no_light);
	EXPECT_EQ(copy->get_vertex_code(), "v2");
	EXPECT_EQ(copy->get_light_code(), "");
	EXPECT_TRUE(copy->get_default_texture_param("a").is_null());

	ErrorCapture errors;
	// Without fragment code the dictionary is refused before anything is changed, so the vertex
	// code stays "v2".
	Dictionary no_fragment;
	no_fragment["vertex"] = "zzz";
	copy->call("_set_code", no_fragment);
	EXPECT_EQ(copy->get_vertex_code(), "v2");
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' !p_string.has(\"fragment\") ' is true.");
}

// --- Materials ------------------------------------------------------------

TEST_F(ResourcesTest, MaterialsSendTheirStartingValues) {
	Ref<ShaderMaterial> sm = memnew(ShaderMaterial);
	EXPECT_TRUE(sm->get_flag(Material::FLAG_VISIBLE));
	EXPECT_TRUE(sm->get_flag(Material::FLAG_LIGHTMAP_ON_UV2));
	EXPECT_EQ(sm->get_depth_draw_mode(), Material::DEPTH_DRAW_OPAQUE_ONLY);
	// The constructor has to send its starting values; otherwise the resource would report flags
	// that the server doesn't have.
	const ResourceTestServer::MaterialRec &srec = vs->materials[sm->get_rid().get_id()];
	EXPECT_TRUE(srec.flags[Material::FLAG_LIGHTMAP_ON_UV2]);
	EXPECT_EQ(srec.depth, 1);

	Ref<FixedMaterial> fm = memnew(FixedMaterial);
	// Copied now because the handle can't be asked for once the material is gone.
	const uint32_t fixed_id = fm->get_rid().get_id();
	const ResourceTestServer::MaterialRec &frec = vs->materials[fixed_id];
	// The types matter as well as the values: this one starts as an integer, the detail parameter
	// as a real.
	EXPECT_EQ(fm->get_parameter(FixedMaterial::PARAM_SPECULAR_EXP).get_type(), Variant::INT);
	EXPECT_EQ((int)fm->get_parameter(FixedMaterial::PARAM_SPECULAR_EXP), 40);
	EXPECT_EQ(fm->get_parameter(FixedMaterial::PARAM_DETAIL).get_type(), Variant::REAL);
	EXPECT_TRUE(fm->get_flag(Material::FLAG_COLOR_ARRAY_SRGB));
	EXPECT_TRUE(frec.flags[Material::FLAG_COLOR_ARRAY_SRGB]);
	// The server's own starting values were replaced by the resource's.
	EXPECT_EQ((int)frec.fparams[FixedMaterial::PARAM_SPECULAR_EXP], 40);
	EXPECT_EQ(Color(frec.fparams[FixedMaterial::PARAM_DIFFUSE]), Color(1, 1, 1));
	EXPECT_FLOAT_EQ(frec.point_size, 1.0f);

	// Freeing the material drops its record (and frec with it).
	fm.unref();
	EXPECT_EQ(vs->materials.count(fixed_id), 0u);
}

TEST_F(ResourcesTest, MaterialChecks) {
	Ref<FixedMaterial> m = memnew(FixedMaterial);
	const ResourceTestServer::MaterialRec &rec = vs->materials[m->get_rid().get_id()];
	ErrorCapture errors;
	// Setter and getter both check the index, and the getter then answers false.
	m->set_flag(Material::Flag(7), true);
	EXPECT_FALSE(m->get_flag(Material::Flag(7)));
	EXPECT_EQ(errors.texts()[0], "Index p_flag out of size (FLAG_MAX).");
	// Large widths are passed on without clamping.
	m->set_line_width(100.0);
	EXPECT_FLOAT_EQ(rec.line_width, 100.0f);

	errors.clear();
	// Three wrong types: a number for a colour, a colour for a number, and a string, which isn't
	// converted even though it reads "2". The glow keeps its old 0.
	m->set_parameter(FixedMaterial::PARAM_DIFFUSE, 1.0);
	m->set_parameter(FixedMaterial::PARAM_GLOW, Color(1, 0, 0));
	m->set_parameter(FixedMaterial::PARAM_GLOW, "2");
	ASSERT_EQ(errors.count(), 3u);
	EXPECT_EQ(errors.get()[0].detail, "diffuse expects Color");
	EXPECT_EQ(errors.get()[1].detail, "glow expects scalar");
	EXPECT_EQ((int)m->get_parameter(FixedMaterial::PARAM_GLOW), 0);
	m->set_parameter(FixedMaterial::PARAM_GLOW, 2);
	// An integer given for a scalar stays an integer on its way to the server.
	EXPECT_EQ(rec.fparams[FixedMaterial::PARAM_GLOW].get_type(), Variant::INT);

	vs->clear_calls();
	// UV is the mode the parameter starts with. Setting the mode it already has sends nothing, so
	// the three calls here cause a single one to the server.
	m->set_texcoord_mode(FixedMaterial::PARAM_DIFFUSE, FixedMaterial::TEXCOORD_UV);
	EXPECT_EQ(vs->count("fixed_material_set_texcoord_mode"), 0);
	m->set_texcoord_mode(FixedMaterial::PARAM_DIFFUSE, FixedMaterial::TEXCOORD_SPHERE);
	m->set_texcoord_mode(FixedMaterial::PARAM_DIFFUSE, FixedMaterial::TEXCOORD_SPHERE);
	EXPECT_EQ(vs->count("fixed_material_set_texcoord_mode"), 1);

	errors.clear();
	// One error each for the negative size, the texture index 8 and the index -1.
	m->set_point_size(-1.0);
	EXPECT_FLOAT_EQ(m->get_point_size(), 1.0f);
	m->set_texture(FixedMaterial::Parameter(8), texture());
	EXPECT_TRUE(m->get_texture(FixedMaterial::Parameter(-1)).is_null());
	EXPECT_EQ(errors.count(), 3u);

	std::vector<std::string> props = own_properties(m.ptr(), "FixedMaterial");
	// The counts fix the inspector's layout: adding or removing a property of either class means
	// changing them here.
	EXPECT_EQ(props.size(), 32u);
	EXPECT_EQ(own_properties(m.ptr(), "Material").size(), 10u);
}

TEST_F(ResourcesTest, ShaderMaterialParameters) {
	Ref<ShaderMaterial> m = memnew(ShaderMaterial);
	const ResourceTestServer::MaterialRec &rec = vs->materials[m->get_rid().get_id()];
	bool valid = true;
	// With no shader set there are no known parameters, so the property is refused and nothing
	// reaches the server.
	m->set("shader_param/x", 1.0, &valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(rec.params.empty());

	Ref<Shader> s = memnew(MaterialShader);
	s->set_code("uniform float a;\nuniform float b;\n", "", "");
	m->set_shader(s);
	// Setting the same shader twice must not connect twice to its "changed" signal.
	m->set_shader(s);
	EXPECT_EQ(rec.shader, s->get_rid());
	List<Object::Connection> conns;
	s->get_signal_connection_list("changed", &conns);
	EXPECT_EQ(conns.size(), 1);

	m->set("shader_param/a", 2.5, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ((double)rec.params.at("a"), 2.5);
	EXPECT_EQ((double)m->get("shader_param/a"), 2.5);
	m->set("shader_param/zz", 1, &valid);
	EXPECT_FALSE(valid);
	// The "param/" prefix passes a name to the server without checking it against the shader,
	// unlike "shader_param/". It can only be written; reading it back fails.
	m->set("param/zz", 3, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ((int)rec.params.at("zz"), 3);
	m->get("param/zz", &valid);
	EXPECT_FALSE(valid);

	List<String> options;
	m->get_argument_options("set_shader_param", 0, &options);
	ASSERT_EQ(options.size(), 2);
	// The names are offered in quotes, and only for the first argument.
	EXPECT_EQ(options.front()->get(), "\"a\"");
	options.clear();
	m->get_argument_options("set_shader_param", 1, &options);
	EXPECT_EQ(options.size(), 0);

	// The shader is changed while the material holds it, and the new parameter is accepted at
	// once.
	s->set_code("uniform color c;\n", "", "");
	m->set("shader_param/c", Color(1, 0, 0), &valid);
	EXPECT_TRUE(valid);

	m->set_shader(Ref<Shader>());
	// The list is filled by appending, so the earlier connection has to be cleared before counting
	// again.
	conns.clear();
	s->get_signal_connection_list("changed", &conns);
	EXPECT_EQ(conns.size(), 0);
	EXPECT_EQ(rec.shader, RID());
}

// --- Environment ----------------------------------------------------------

TEST_F(ResourcesTest, EnvironmentDefaultsAndChecks) {
	Ref<Environment> e = memnew(Environment);
	const ResourceTestServer::EnvironmentRec &rec = vs->environments[e->get_rid().get_id()];
	EXPECT_EQ(e->get_background(), Environment::BG_DEFAULT_COLOR);
	// The starting background reaches the server as well.
	EXPECT_EQ(rec.bg, 1);
	EXPECT_EQ(e->get("fog/bg"), Variant(true));
	// The value types are checked because a property's type decides how it is stored. Two
	// parameters start with no value at all.
	EXPECT_EQ(e->get("hdr/tonemapper").get_type(), Variant::INT);
	EXPECT_EQ(e->get("glow/blur_scale").get_type(), Variant::INT);
	EXPECT_EQ(e->get("background/canvas_max_layer").get_type(), Variant::NIL);
	EXPECT_EQ(e->get("glow/blur_blend_mode").get_type(), Variant::NIL);
	EXPECT_EQ(rec.fx_params[Environment::FX_PARAM_HDR_EXPOSURE], Variant(0.4));

	vs->clear_calls();
	ErrorCapture errors;
	// 6, 27 and 8 lie past the end of their enums and -1 before the start. Each call reports an
	// error, and none gets as far as the server.
	e->set_background(Environment::BG(6));
	e->set_background(Environment::BG(-1));
	EXPECT_TRUE(e->fx_get_param(Environment::FxParam(27)).get_type() == Variant::NIL);
	EXPECT_FALSE(e->is_fx_enabled(Environment::Fx(8)));
	EXPECT_TRUE(vs->calls.empty());
	EXPECT_EQ(e->get_background(), Environment::BG_DEFAULT_COLOR);
	ASSERT_EQ(errors.count(), 4u);
	EXPECT_EQ(errors.texts()[0], "Index p_bg out of size (BG_MAX).");
	EXPECT_EQ(errors.texts()[2], "Index p_param out of size (FX_PARAM_MAX).");

	// Background parameters aren't checked for type, unlike those of a fixed material.
	e->set_background_param(Environment::BG_PARAM_COLOR, "not a colour");
	EXPECT_EQ(String(e->get_background_param(Environment::BG_PARAM_COLOR)), "not a colour");
	e->set("hdr/tonemapper", 2);
	EXPECT_EQ(e->get("hdr/tonemapper").get_type(), Variant::INT);
	e->set("ambient_light/enabled", true);
	EXPECT_TRUE(rec.fx[Environment::FX_AMBIENT_LIGHT]);
	EXPECT_EQ(own_properties(e.ptr(), "Environment").size(), 43u);
}

// --- BakedLight -----------------------------------------------------------

TEST_F(ResourcesTest, BakedLightLightmapList) {
	Ref<BakedLight> b = memnew(BakedLight);
	const ResourceTestServer::BakedLightRec &rec = vs->baked_lights[b->get_rid().get_id()];
	std::vector<std::string> dyn;
	List<PropertyInfo> props;
	b->get_property_list(&props);
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name.begins_with("lightmaps/"))
			dyn.push_back(E->get().name.utf8().get_data());
	}
	// The list offers one slot more than there are lightmaps. With none, that is slot 0, which
	// gives an editor somewhere to put the first.
	EXPECT_EQ(dyn, (std::vector<std::string>{ "lightmaps/0/gen_size", "lightmaps/0/texture" }));

	b->set_format(BakedLight::FORMAT_HDR8);
	// Of the two formats only HDR8 scales the light, by 8; going to HDR16 has to bring the
	// multiplier back to 1.
	EXPECT_FLOAT_EQ(rec.multiplier, 8.0f);
	b->set_format(BakedLight::FORMAT_HDR16);
	EXPECT_FLOAT_EQ(rec.multiplier, 1.0f);

	Ref<ImageTexture> t0 = texture(), t1 = texture();
	b->add_lightmap(t0, Size2(300.9, -1.7));
	// The size is cut towards zero: -1.7 becomes -1, where rounding down would give -2.
	EXPECT_EQ(b->get_lightmap_gen_size(0), Size2(300, -1));
	b->add_lightmap(t1, Size2(64, 64));
	vs->clear_calls();
	b->erase_lightmap(0);
	// Erasing clears the server's list and sends the remaining lightmaps again, so that t1 moves
	// from index 1 to 0 on both sides.
	EXPECT_EQ(vs->calls, (std::vector<std::string>{ "baked_light_clear_lightmaps", "baked_light_add_lightmap" }));
	ASSERT_EQ(rec.lightmaps.size(), 1u);
	EXPECT_EQ(rec.lightmaps[0].first, 0);
	EXPECT_EQ(rec.lightmaps[0].second, t1->get_rid());

	bool valid = false;
	// One lightmap is left, so index 1 equals the count and a texture set there is appended.
	b->set("lightmaps/1/texture", t0, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(b->get_lightmaps_count(), 2);
	b->set("lightmaps/1/gen_size", Vector2(64, 32), &valid);
	EXPECT_EQ(b->get_lightmap_gen_size(1), Size2(64, 32));
	// A zero size is accepted as a property but leaves the stored size as it was.
	b->set("lightmaps/1/gen_size", Vector2(), &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(b->get_lightmap_gen_size(1), Size2(64, 32));
	// Index 2 equals the count and reads as an empty slot, not as an error.
	EXPECT_EQ(b->get("lightmaps/2/gen_size"), Variant(Vector2()));

	ErrorCapture errors;
	// Index 5 is past the slot for appending (2) and would leave a gap; -1 is refused too.
	b->set("lightmaps/5/texture", t0, &valid);
	EXPECT_FALSE(valid);
	b->get("lightmaps/-1/gen_size", &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' idx>lightmaps.size() ' is true. returned: false",
										"Condition ' idx<0 ' is true. returned: false" }));
}

TEST_F(ResourcesTest, BakedLightArrayFormIsChecked) {
	Ref<BakedLight> b = memnew(BakedLight);
	Ref<ImageTexture> t = texture();
	// A flat list of size and texture in turn. A null texture is kept as an entry, so the count
	// stays 2.
	Array a;
	a.push_back(Vector2(128, 128));
	a.push_back(t);
	a.push_back(Vector2(64, 32));
	a.push_back(Variant());
	vs->clear_calls();
	b->call("_set_lightmap_data", a);
	EXPECT_EQ(vs->count("baked_light_clear_lightmaps"), 1);
	EXPECT_EQ(b->get_lightmaps_count(), 2);
	EXPECT_TRUE(b->get_lightmap_texture(1).is_null());
	Array back = b->call("_get_lightmap_data");
	EXPECT_EQ(back.size(), 4);

	ErrorCapture errors;
	// Five elements leave a size without its texture, and the whole list is refused.
	a.push_back(Vector2(1, 1)); // stray element
	b->call("_set_lightmap_data", a);
	EXPECT_EQ(b->get_lightmaps_count(), 2);
	EXPECT_EQ(errors.count(), 1u);

	Array nan_size;
	// Neither value can be converted to an integer, so both come out as 0. The lightmap itself is
	// kept, which leaves a count of 1.
	nan_size.push_back(Vector2(NAN, 1e30));
	nan_size.push_back(t);
	b->call("_set_lightmap_data", nan_size);
	EXPECT_EQ(b->get_lightmap_gen_size(0), Size2(0, 0));

	Array huge;
	// One pair more than allowed. The list from before, with its one lightmap, stays.
	huge.resize((BakedLight::MAX_LIGHTMAPS + 1) * 2);
	b->call("_set_lightmap_data", huge);
	EXPECT_EQ(b->get_lightmaps_count(), 1);
}

// --- BitMap ---------------------------------------------------------------

TEST_F(ResourcesTest, BitMapCellsAndRectangles) {
	Ref<BitMap> m = memnew(BitMap);
	m->create(Size2(3, 3));
	// Nine bits, rounded up to two bytes.
	EXPECT_EQ(Dictionary(m->call("_get_data"))["data"].operator DVector<uint8_t>().size(), 2);
	// Sizes are cut down to whole cells, not rounded.
	m->create(Size2(2.9, 2.9));
	EXPECT_EQ(m->get_size(), Size2(2, 2));

	m->create(Size2(10, 10));
	m->set_bit(Point2(3, 1), true);
	DVector<uint8_t> data = Dictionary(m->call("_get_data"))["data"];
	// Bits are numbered along the rows: 1 * 10 + 3 = 13, which is bit 5 of byte 1.
	EXPECT_EQ(data[1], 1 << 5);
	EXPECT_TRUE(m->get_bit(Point2(-0.4, 0)) == false);
	// Cell positions are rounded, halves away from zero: 2.5 is column 3, the one set above. In
	// the same way -0.4 is column 0, while the -0.5 further down becomes -1 and is refused.
	EXPECT_TRUE(m->get_bit(Point2(2.5, 1)));

	m->create(Size2(4, 4));
	// Covers -5 to 1 in both directions; clipped to the mask, 2 x 2 cells remain.
	m->set_bit_rect(Rect2(-5, -5, 7, 7), true);
	EXPECT_EQ(m->get_true_bit_count(), 4);
	m->set_bit_rect(Rect2(10, 0, 2, 2), true);
	// Position and size are cut to (1, 2) and (1, 1), which adds one cell. The rectangle before it
	// lies wholly outside and adds none.
	m->set_bit_rect(Rect2(1.9, 2, 1.9, 1), true);
	EXPECT_EQ(m->get_true_bit_count(), 5);
	// Only has to return without harm; the count isn't checked afterwards.
	m->set_bit_rect(Rect2(NAN, 0, 1e30, -1e30), true);

	ErrorCapture errors;
	EXPECT_FALSE(m->get_bit(Point2(-0.5, 0)));
	EXPECT_FALSE(m->get_bit(Point2(NAN, 0)));
	m->create(Size2(0.5, 4));
	// 4.9e9 cells, more than 32 bits can count. Both refused sizes leave the 4 x 4 mask in place.
	m->create(Size2(70000, 70000));
	EXPECT_EQ(m->get_size(), Size2(4, 4));
	ASSERT_EQ(errors.count(), 4u);
	EXPECT_EQ(errors.texts()[0], "Index x out of size (width).");
	EXPECT_EQ(errors.get()[2].function, "create");
	EXPECT_EQ(errors.texts()[2], "Condition ' p_size.width<1 ' is true.");
}

TEST_F(ResourcesTest, BitMapSavedFormIsValidated) {
	Ref<BitMap> a = memnew(BitMap);
	a->create(Size2(3, 3));
	a->set_bit(Point2(2, 2), true);
	Ref<BitMap> b = memnew(BitMap);
	b->call("_set_data", a->call("_get_data"));
	EXPECT_EQ(b->get_size(), Size2(3, 3));
	EXPECT_TRUE(b->get_bit(Point2(2, 2)));

	struct Case {
		Variant size;
		int bytes;
	};
	// A 3 x 3 mask needs exactly two bytes. The last row isn't a vector at all.
	const Case cases[] = {
		{ Vector2(3, 3), 1 }, // too short
		{ Vector2(3, 3), 3 }, // too long
		{ Vector2(NAN, 3), 2 },
		{ Vector2(0, 3), 1 },
		{ Vector2(1e9, 1e9), 2 }, // more cells than a mask may hold
		{ 5, 2 },
	};
	ErrorCapture errors;
	for (const Case &c : cases) {
		Dictionary d;
		d["size"] = c.size;
		DVector<uint8_t> bytes;
		bytes.resize(c.bytes);
		d["data"] = bytes;
		b->call("_set_data", d);
		// The good mask set before the loop has to survive each refusal, bits included.
		EXPECT_EQ(b->get_size(), Size2(3, 3));
		EXPECT_TRUE(b->get_bit(Point2(2, 2)));
	}
	Dictionary missing;
	missing["size"] = Vector2(3, 3);
	b->call("_set_data", missing);
	// Six rows and the dictionary without "data", one error each.
	EXPECT_EQ(errors.count(), 7u);
}

TEST_F(ResourcesTest, BitMapFromImageAlpha) {
	Ref<BitMap> m = memnew(BitMap);
	// RGB has no alpha, so each pixel counts as opaque and all nine bits are set, although the
	// image is filled with 0.
	m->create_from_image_alpha(make_image(3, 3, Image::FORMAT_RGB, 0));
	EXPECT_EQ(m->get_true_bit_count(), 9);
	ErrorCapture errors;
	m->create_from_image_alpha(Image());
	Image compressed(4, 4, 0, Image::FORMAT_BC1, DVector<uint8_t>());
	DVector<uint8_t> bc;
	// A 4 x 4 BC1 image is a single block of 8 bytes. Compressed data can't be turned into an
	// intensity image, which is what the last error reports.
	bc.resize(8);
	m->create_from_image_alpha(Image(4, 4, 0, Image::FORMAT_BC1, bc));
	EXPECT_EQ(m->get_size(), Size2(3, 3));
	EXPECT_GE(errors.count(), 2u);
	EXPECT_EQ(errors.texts().back(), "Condition ' img.get_format()!=Image::FORMAT_INTENSITY ' is true.");
}

// --- RoomBounds -----------------------------------------------------------

TEST_F(ResourcesTest, RoomBoundsRebuildAndValidate) {
	Ref<RoomBounds> r = memnew(RoomBounds);
	SignalCounter *c = memnew(SignalCounter);
	r->connect("changed", c, "bump");
	EXPECT_EQ(r->get_rid(), r->call("get_rid").operator RID());
	vs->clear_calls();
	// There is no geometry to build from, so there must be neither a server call nor a signal.
	r->regenerate_bsp();
	EXPECT_TRUE(vs->calls.empty());
	EXPECT_EQ(c->n, 0);

	DVector<Face3> tri;
	tri.push_back(Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)));
	// Only stores the faces. The server hears of them when the tree is rebuilt, and that rebuild
	// signals the change once.
	r->set_geometry_hint(tri);
	EXPECT_TRUE(vs->calls.empty());
	r->regenerate_bsp();
	EXPECT_EQ(vs->count("room_set_bounds"), 1);
	EXPECT_EQ(c->n, 1);
	r->regenerate_bsp_cubic();
	// The cubic rebuild also changes the hint: more than the single triangle is left in it.
	EXPECT_GT(r->get_geometry_hint().size(), 1);
	EXPECT_GT(r->get_bounds().get_error_radius(), 0);
	c->n = 0;

	AABB box(Vector3(-1, -1, -1), Vector3(2, 2, 2));
	BSP_Tree cube;
	cube.from_aabb(box);
	r->set_bounds(cube);
	EXPECT_EQ(c->n, 1);
	EXPECT_EQ(r->get_bounds().get_nodes().size(), cube.get_nodes().size());
	EXPECT_TRUE(RoomBounds::is_tree_well_formed(cube));

	// A child above its parent is refused, though the tree has no cycle.
	Vector<BSP_Tree::Node> up;
	// Node 0 has node 1 as its child, and node 1 has two leaves. Following the links does end, but
	// the child's index is above its parent's.
	up.push_back({ 0, 1, BSP_Tree::LEAF_OUTSIDE });
	up.push_back({ 0, BSP_Tree::LEAF_INSIDE, BSP_Tree::LEAF_OUTSIDE });
	Vector<Plane> planes;
	planes.push_back(Plane(Vector3(0, 1, 0), 0));
	BSP_Tree above(up, planes, box);
	// Makes sure the constructor kept both nodes, so that the check below judges the tree as
	// written.
	ASSERT_EQ(above.get_nodes().size(), 2);
	EXPECT_FALSE(RoomBounds::is_tree_well_formed(above));
	ErrorCapture errors;
	vs->clear_calls();
	r->set_bounds(above);
	// No new signal since the cube was set. The server isn't called either, and the cube stays the
	// current tree.
	EXPECT_EQ(c->n, 1);
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(vs->count("room_set_bounds"), 0);
	EXPECT_EQ(r->get_bounds().get_nodes().size(), cube.get_nodes().size());
	memdelete(c);
}

// --- Saved form round trip -------------------------------------------------

struct RoundTrip {
	const char *name;
	std::function<Ref<Resource>(ResourcesTest *)> make;
};

// Runs one test for each kind name. The file savers and loaders are set up for the test and taken
// down before the base fixture.
class ResourceRoundTrip : public ResourcesTest, public ::testing::WithParamInterface<const char *> {
protected:
	TempDir dir{ "orvane_rres_rt" };

	void SetUp() override {
		ResourcesTest::SetUp();
		BinTestResource::setup(true);
	}
	void TearDown() override {
		BinTestResource::teardown();
		ResourcesTest::TearDown();
	}

	// Builds a sample with values that mostly differ from the starting ones, since a property lost
	// on saving would otherwise come back as its default unnoticed. An unknown name gives null,
	// which stops the test at its first check.
	Ref<Resource> make(const std::string &p_kind) {
		if (p_kind == "ImageTexture") {
			Ref<ImageTexture> t = memnew(ImageTexture);
			t->create_from_image(make_image(8, 4, Image::FORMAT_RGB, 9), 5);
			t->set_size_override(Size2(16, 0));
			t->set_lossy_storage_quality(0.5);
			return t;
		}
		if (p_kind == "AtlasTexture") {
			Ref<AtlasTexture> a = memnew(AtlasTexture);
			a->set_atlas(texture(8));
			a->set_region(Rect2(1, 2, 3, 4));
			a->set_margin(Rect2(1, 1, 2, 2));
			return a;
		}
		if (p_kind == "LargeTexture") {
			Ref<LargeTexture> l = memnew(LargeTexture);
			l->add_piece(Point2(0, 0), texture(4));
			l->add_piece(Point2(4, 0), texture(4));
			l->set_size(Size2(8, 4));
			return l;
		}
		if (p_kind == "CubeMap") {
			Ref<CubeMap> c = memnew(CubeMap);
			c->set_flags(3);
			// Each side has its own fill value, 0 to 150, so that swapped sides would show when
			// the images are compared.
			for (int i = 0; i < 6; i++)
				c->set_side(CubeMap::Side(i), make_image(4, 4, Image::FORMAT_RGB, (uint8_t)(i * 30)));
			c->set_storage(CubeMap::STORAGE_COMPRESS_LOSSLESS);
			return c;
		}
		if (p_kind == "MaterialShader") {
			Ref<Shader> s = memnew(MaterialShader);
			s->set_code("uniform float a;\n", "uniform texture t;\n", "L");
			s->set_default_texture_param("t", texture());
			return s;
		}
		if (p_kind == "FixedMaterial") {
			Ref<FixedMaterial> m = memnew(FixedMaterial);
			m->set_flag(Material::FLAG_DOUBLE_SIDED, true);
			m->set_blend_mode(Material::BLEND_MODE_ADD);
			m->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(1, 0, 0));
			m->set_parameter(FixedMaterial::PARAM_GLOW, 2);
			m->set_texture(FixedMaterial::PARAM_NORMAL, texture());
			m->set_texcoord_mode(FixedMaterial::PARAM_NORMAL, FixedMaterial::TEXCOORD_UV2);
			m->set_point_size(3);
			return m;
		}
		if (p_kind == "ShaderMaterial") {
			Ref<ShaderMaterial> m = memnew(ShaderMaterial);
			Ref<Shader> s = memnew(MaterialShader);
			s->set_code("uniform float a;\n", "", "");
			// The shader has to be set for "shader_param/a" to exist as a property and be saved.
			m->set_shader(s);
			m->set_shader_param("a", 0.25);
			m->set_line_width(3);
			return m;
		}
		if (p_kind == "Environment") {
			Ref<Environment> e = memnew(Environment);
			e->set_background(Environment::BG_COLOR);
			e->set_background_param(Environment::BG_PARAM_COLOR, Color(0, 1, 0));
			e->set_enable_fx(Environment::FX_FOG, true);
			e->fx_set_param(Environment::FX_PARAM_HDR_TONEMAPPER, 2);
			return e;
		}
		if (p_kind == "BakedLight") {
			Ref<BakedLight> b = memnew(BakedLight);
			b->set_mode(BakedLight::MODE_LIGHTMAPS);
			b->set_format(BakedLight::FORMAT_HDR8);
			DVector<uint8_t> oct;
			oct.push_back(1);
			oct.push_back(2);
			b->set_octree(oct);
			b->set_light(oct);
			b->add_lightmap(texture(), Size2(32, 16));
			b->set_bake_flag(BakedLight::BAKE_SPECULAR, true);
			return b;
		}
		if (p_kind == "BitMap") {
			Ref<BitMap> m = memnew(BitMap);
			m->create(Size2(5, 3));
			// The last cell: 2 * 5 + 4 = 14, a bit in the second and last byte.
			m->set_bit(Point2(4, 2), true);
			return m;
		}
		if (p_kind == "RoomBounds") {
			Ref<RoomBounds> r = memnew(RoomBounds);
			BSP_Tree t;
			t.from_aabb(AABB(Vector3(), Vector3(1, 2, 3)));
			r->set_bounds(t);
			DVector<Face3> hint;
			hint.push_back(Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)));
			r->set_geometry_hint(hint);
			return r;
		}
		return Ref<Resource>();
	}

	// Compares size, format and then the bytes one by one. Two empty images are alike, which the
	// unused sides of a plain texture rely on.
	static bool same_image(const Image &p_a, const Image &p_b) {
		if (p_a.get_width() != p_b.get_width() || p_a.get_height() != p_b.get_height() || p_a.get_format() != p_b.get_format())
			return false;
		DVector<uint8_t> a = p_a.get_data(), b = p_b.get_data();
		if (a.size() != b.size())
			return false;
		for (int i = 0; i < a.size(); i++) {
			if (a[i] != b[i])
				return false;
		}
		return true;
	}
	// A looser equality for saved values, chosen by type: images by their content, reals at the
	// precision in which they are stored.
	static bool same(const Variant &p_a, const Variant &p_b) {
		if (p_a.get_type() == Variant::IMAGE)
			return p_b.get_type() == Variant::IMAGE && same_image(p_a, p_b);
		// Reals are stored in 32 bits.
		if (p_a.get_type() == Variant::REAL)
			return p_b.get_type() == Variant::REAL && (float)(double)p_a == (float)(double)p_b;
		// The loaded object is a new one, so only its class, or its absence on both sides, can be
		// compared.
		if (p_a.get_type() == Variant::OBJECT || p_b.get_type() == Variant::OBJECT) {
			Object *a = p_a;
			Object *b = p_b;
			return (a == nullptr) == (b == nullptr) && (!a || a->get_type() == b->get_type());
		}
		if (p_a.get_type() == Variant::DICTIONARY || p_a.get_type() == Variant::ARRAY)
			return p_a.get_type() == p_b.get_type(); // holds objects; compared by the server state
		return p_a == p_b;
	}
};

TEST_P(ResourceRoundTrip, SavedAndLoadedAlike) {
	std::string kind = GetParam();
	for (const char *ext : { "res", "xml" }) {
		// Made afresh for each format, so that the first save can't influence the second.
		Ref<Resource> original = make(kind);
		ASSERT_TRUE(original.is_valid());
		String path = dir.spath(kind + "." + ext);
		ASSERT_EQ(ResourceSaver::save(path, original), OK) << ext;
		Error err;
		Ref<Resource> loaded = ResourceLoader::load(path, "", true, &err);
		ASSERT_TRUE(loaded.is_valid()) << ext;
		EXPECT_EQ(loaded->get_type(), original->get_type());

		List<PropertyInfo> props;
		original->get_property_list(&props);
		for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
			// Only what is saved can be expected back. The path says where a resource lives and
			// isn't part of its content.
			if (!(E->get().usage & PROPERTY_USAGE_STORAGE) || E->get().name == "resource/path")
				continue;
			EXPECT_TRUE(same(original->get(E->get().name), loaded->get(E->get().name))) << kind << "." << ext << " " << E->get().name.utf8().get_data();
		}

		// Equal server-side state, handle aside.
		uint32_t a = original->get_rid().get_id(), b = loaded->get_rid().get_id();
		// count picks the blocks that apply to this kind. Indexing the map straight away would add
		// an empty record for a handle of another kind.
		if (vs->materials.count(a)) {
			const ResourceTestServer::MaterialRec &x = vs->materials[a], &y = vs->materials[b];
			for (int i = 0; i < VisualServer::MATERIAL_FLAG_MAX; i++)
				EXPECT_EQ(x.flags[i], y.flags[i]) << i;
			EXPECT_EQ(x.blend, y.blend);
			EXPECT_EQ(x.line_width, y.line_width);
			EXPECT_EQ(x.params.size(), y.params.size());
			for (int i = 0; i < VisualServer::FIXED_MATERIAL_PARAM_MAX; i++) {
				EXPECT_TRUE(x.fparams[i] == y.fparams[i]) << i;
				// The loaded textures have handles of their own, so only whether one is set can be
				// compared.
				EXPECT_EQ(x.ftextures[i].is_valid(), y.ftextures[i].is_valid()) << i;
				EXPECT_EQ(x.texcoord[i], y.texcoord[i]) << i;
			}
			EXPECT_EQ(x.point_size, y.point_size);
		}
		if (vs->environments.count(a)) {
			const ResourceTestServer::EnvironmentRec &x = vs->environments[a], &y = vs->environments[b];
			EXPECT_EQ(x.bg, y.bg);
			for (int i = 0; i < VisualServer::ENV_FX_PARAM_MAX; i++)
				EXPECT_TRUE(same(x.fx_params[i], y.fx_params[i])) << i;
			for (int i = 0; i < VisualServer::ENV_FX_MAX; i++)
				EXPECT_EQ(x.fx[i], y.fx[i]);
		}
		if (vs->baked_lights.count(a)) {
			const ResourceTestServer::BakedLightRec &x = vs->baked_lights[a], &y = vs->baked_lights[b];
			EXPECT_EQ(x.mode, y.mode);
			EXPECT_EQ(x.multiplier, y.multiplier);
			EXPECT_EQ(x.light.size(), y.light.size());
			EXPECT_EQ(x.lightmaps.size(), y.lightmaps.size());
		}
		if (vs->textures.count(a)) {
			const ResourceTestServer::TextureRec &x = vs->textures[a], &y = vs->textures[b];
			EXPECT_EQ(x.flags, y.flags);
			EXPECT_EQ(x.width, y.width);
			// Asked from the server as well as read from the record, so that a size override lost
			// on loading would be noticed.
			EXPECT_EQ(vs->texture_get_width(original->get_rid()), vs->texture_get_width(loaded->get_rid()));
			for (int i = 0; i < 6; i++)
				EXPECT_TRUE(same_image(x.images[i], y.images[i])) << i;
		}
		if (vs->shaders.count(a)) {
			// Compares the number of default textures only, as their handles differ.
			EXPECT_EQ(vs->shaders[a].default_textures.size(), vs->shaders[b].default_textures.size());
		}
		if (vs->rooms.count(a)) {
			EXPECT_EQ(vs->rooms[a].get_nodes().size(), vs->rooms[b].get_nodes().size());
		}
	}
}

// Each name must match a branch in make, so a new kind needs an entry in both places.
INSTANTIATE_TEST_SUITE_P(Kinds, ResourceRoundTrip,
                         ::testing::Values("ImageTexture", "AtlasTexture", "LargeTexture", "CubeMap", "MaterialShader", "FixedMaterial",
                                           "ShaderMaterial", "Environment", "BakedLight", "BitMap", "RoomBounds"));

} // namespace
