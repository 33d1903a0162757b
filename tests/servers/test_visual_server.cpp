// The visual server's base: the operations written once on top of the
// interface (built-in textures, 2D materials, generated meshes, wrappers),
// the singleton and mipmap-policy rules, and the script interface. A server
// that records the interface calls the base makes stands in for the
// implementation, so each test sees exactly what the base asked for.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual/visual_server_wrap_mt.h"
#include "tests/support/object_test_support.h"
#include "tests/support/recording_rasterizer.h"

namespace {

// Records the calls of the base; hands out handles from its own owner.
class BaseOpsServer : public VisualServerRaster {
	RID_Owner<int> owner;

	// The name is recorded before the failure switch is looked at, so a refused creation still
	// shows up in calls. The null payload is enough because the tests compare handles and never
	// look up data behind them.
	RID _make(const char *p_name) {
		calls.push_back(p_name);
		return fail_creation ? RID() : owner.make_rid(nullptr);
	}

public:
	std::vector<std::string> calls;
	bool fail_creation = false;
	// Keyed by the handle's id; a second upload to the same texture replaces the first.
	std::map<uint32_t, Image> texture_data;
	std::vector<Array> surfaces;
	std::vector<bool> alpha_sorts;
	// Kept apart from calls so that a test can compare a material's whole set-up without the
	// texture and material creations that happen in between.
	std::vector<std::string> material_setup;
	std::vector<RID> freed;
	ViewportRect viewport_rect;
	std::vector<std::string> style_boxes;
	float light_param = 0;

	RID texture_create() override { return _make("texture_create"); }
	void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) override {
		calls.push_back("texture_allocate " + std::to_string(p_width) + "x" + std::to_string(p_height) + " format " + std::to_string(p_format) + " flags " + std::to_string(p_flags));
	}
	void texture_set_data(RID p_texture, const Image &p_image, CubeMapSide p_side) override {
		calls.push_back("texture_set_data side " + std::to_string(p_side));
		texture_data[p_texture.get_id()] = p_image;
	}
	RID fixed_material_create() override { return _make("fixed_material_create"); }
	void fixed_material_set_flag(RID p_material, FixedMaterialFlags p_flag, bool p_enabled) override {
		material_setup.push_back("fixed flag " + std::to_string(p_flag) + "=" + std::to_string(p_enabled));
	}
	// The value is stored as its text, so a number reads as 70 and a colour as 0.2,0.2,0.2,1 in
	// the expected lists.
	void fixed_material_set_param(RID p_material, FixedMaterialParam p_param, const Variant &p_value) override {
		material_setup.push_back("fixed param " + std::to_string(p_param) + "=" + std::string(p_value.operator String().utf8().get_data()));
	}
	void fixed_material_set_texture(RID p_material, FixedMaterialParam p_param, RID p_texture) override {
		material_setup.push_back("fixed texture " + std::to_string(p_param) + "=" + std::to_string(p_texture.get_id()));
	}
	void material_set_flag(RID p_material, MaterialFlag p_flag, bool p_enabled) override {
		material_setup.push_back("flag " + std::to_string(p_flag) + "=" + std::to_string(p_enabled));
	}
	void material_set_depth_draw_mode(RID p_material, MaterialDepthDrawMode p_mode) override {
		material_setup.push_back("depth " + std::to_string(p_mode));
	}
	RID mesh_create() override { return _make("mesh_create"); }
	void mesh_add_surface(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alpha_sort) override {
		calls.push_back("mesh_add_surface " + std::to_string(p_primitive));
		surfaces.push_back(p_arrays);
		alpha_sorts.push_back(p_alpha_sort);
	}
	void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material, bool p_owned) override {
		calls.push_back("mesh_surface_set_material " + std::to_string(p_surface) + " owned " + std::to_string(p_owned));
	}
	RID instance_create() override { return _make("instance_create"); }
	void instance_set_base(RID p_instance, RID p_base) override { calls.push_back("instance_set_base " + std::to_string(p_base.get_id())); }
	void instance_set_scenario(RID p_instance, RID p_scenario) override { calls.push_back("instance_set_scenario " + std::to_string(p_scenario.get_id())); }
	void canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width) override {
		calls.push_back("canvas_item_add_line width " + std::to_string(p_width));
	}
	void canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center, const Color &p_modulate) override {
		style_boxes.push_back(std::string(String(Variant(p_topleft)).utf8().get_data()) + " " + String(Variant(p_bottomright)).utf8().get_data() + " center " + std::to_string(p_draw_center));
	}
	// One rectangle serves every viewport: the handle is ignored, so a test can pass an empty RID
	// and still read back what it set. The light parameter below works the same way.
	void viewport_set_rect(RID p_viewport, const ViewportRect &p_rect) override { viewport_rect = p_rect; }
	ViewportRect viewport_get_rect(RID p_viewport) override { return viewport_rect; }
	void light_set_param(RID p_light, LightParam p_param, float p_value) override { light_param = p_value; }
	float light_get_param(RID p_light, LightParam p_param) override { return light_param; }
	// Only notes the handle; owner keeps it, so the order of the frees can be checked afterwards.
	void free(RID p_rid) override { freed.push_back(p_rid); }

	RID make_test_cube() { return _make_test_cube(); }
	void free_internal_rids() { _free_internal_rids(); }
	// Passes empty handles and an empty rectangle, which leaves the margins as the one input that
	// varies.
	void add_style_box(const Vector<float> &p_margins) { _canvas_item_add_style_box(RID(), Rect2(), RID(), p_margins, Color(1, 1, 1)); }

	explicit BaseOpsServer(Rasterizer *p_rasterizer) :
			VisualServerRaster(p_rasterizer) {}
};

class VisualServerBaseTest : public ObjectTest {
protected:
	// Set only when the fixture had to create Globals; TearDown deletes it in that case and
	// otherwise leaves the existing one alone.
	Globals *own_globals = nullptr;
	RecordingRasterizer rasterizer;
	BaseOpsServer *vs = nullptr;

	void SetUp() override {
		ObjectTest::SetUp();
		if (!Globals::get_singleton())
			own_globals = memnew(Globals);
		// Globals has to exist by now, because constructing a visual server reads the mipmap
		// policy setting from it.
		vs = memnew(BaseOpsServer(&rasterizer));
	}
	void TearDown() override {
		// A test that deletes vs, or hands it to a wrapper that does, must set it to null or it
		// would be deleted twice here.
		if (vs)
			memdelete(vs);
		// Clears the policy so that a value set by one test does not reach the next when Globals
		// outlives the fixture.
		Globals::get_singleton()->set("render/mipmap_policy", Variant());
		if (own_globals)
			memdelete(own_globals);
		ObjectTest::TearDown();
	}

	// Calls a method by its script name, the way a script would, so argument conversion and
	// default values take part. The outcome is left in r_error for the caller to check.
	Variant call(const char *p_method, std::vector<Variant> p_args, Variant::CallError &r_error) {
		std::vector<const Variant *> ptrs;
		// The reference matters: ptrs must point at the elements of p_args, which live until the
		// call returns, and not at a loop copy.
		for (const Variant &a : p_args)
			ptrs.push_back(&a);
		return vs->call(p_method, ptrs.data(), (int)ptrs.size(), r_error);
	}
};

TEST_F(VisualServerBaseTest, MipmapPolicyOutOfRangeBecomesAllow) {
	const struct {
		int setting;
		VisualServer::MipMapPolicy stored;
	} cases[] = {
		{ 2, VisualServer::MIPMAPS_DISALLOW },
		{ 1, VisualServer::MIPMAPS_ALLOW_FOR_PO2 },
		{ 3, VisualServer::MIPMAPS_ALLOW },
		{ -1, VisualServer::MIPMAPS_ALLOW },
	};
	for (const auto &c : cases) {
		// The setting is stored first because the server reads it once, while it is being
		// constructed; each case therefore needs a new server.
		Globals::get_singleton()->set("render/mipmap_policy", c.setting);
		BaseOpsServer server(&rasterizer);
		EXPECT_EQ(server.get_mipmap_policy(), c.stored) << c.setting;
	}
	// The default setting reads as allow; the setter stores what it is given.
	EXPECT_EQ(vs->get_mipmap_policy(), VisualServer::MIPMAPS_ALLOW);
	vs->set_mipmap_policy(VisualServer::MIPMAPS_DISALLOW);
	EXPECT_EQ(vs->get_mipmap_policy(), VisualServer::MIPMAPS_DISALLOW);
}

TEST_F(VisualServerBaseTest, LastBuiltIsTheSingletonAndAnyDestructionClearsIt) {
	// SetUp has already built a server, so it is removed to start from an empty singleton.
	memdelete(vs);
	vs = nullptr;
	EXPECT_EQ(VisualServer::get_singleton(), nullptr);

	VisualServerRaster *raster = memnew(VisualServerRaster(&rasterizer));
	VisualServerWrapMT *wrap = memnew(VisualServerWrapMT(raster, false));
	EXPECT_EQ(VisualServer::get_singleton(), wrap);
	{
		ErrorCapture errors;
		EXPECT_EQ(VisualServer::create(), nullptr);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Condition ' singleton ' is true. returned: __null");
	}
	memdelete(wrap); // deletes the raster server first
	EXPECT_EQ(VisualServer::get_singleton(), nullptr);
	// No server and no factory: nothing to make.
	EXPECT_EQ(VisualServer::create(), nullptr);
}

TEST_F(VisualServerBaseTest, WrapperForwardsEveryCallToTheWrappedServer) {
	// The wrapper takes ownership of the fixture's server, which stays readable through vs until
	// the wrapper is deleted.
	VisualServerWrapMT *wrap = memnew(VisualServerWrapMT(vs, false));
	// The base's operations run on the wrapper and reach the wrapped server
	// through the forwarded virtual calls.
	RID material = wrap->material_2d_get(true, false, false, false);
	EXPECT_TRUE(material.is_valid());
	// One new material takes seven settings: three fixed flags, two material flags, a depth mode
	// and a texture.
	EXPECT_EQ(vs->material_setup.size(), 7u);
	wrap->canvas_item_add_line(RID(), Vector2(), Vector2(), Color(), 2.5);
	EXPECT_EQ(vs->calls.back(), "canvas_item_add_line width 2.500000");
	VisualServer::ViewportRect r;
	r.width = 640;
	wrap->viewport_set_rect(RID(), r);
	EXPECT_EQ(wrap->viewport_get_rect(RID()), r);
	memdelete(wrap); // owns and deletes the wrapped server
	vs = nullptr;
}

TEST_F(VisualServerBaseTest, InstanceCreate2SetsBaseThenScenario) {
	RID base = vs->mesh_create();
	// Drops the mesh_create entry so that the list holds just the calls of instance_create2.
	vs->calls.clear();
	RID instance = vs->instance_create2(base, RID());
	EXPECT_TRUE(instance.is_valid());
	// The empty scenario is still passed on; an invalid RID has id 0, hence the last entry.
	std::vector<std::string> expected = { "instance_create", "instance_set_base " + std::to_string(base.get_id()), "instance_set_scenario 0" };
	EXPECT_EQ(vs->calls, expected);
}

TEST_F(VisualServerBaseTest, TextureFromImageUploadsSideZeroOrReportsAFailedCreate) {
	Image image(8, 4, false, Image::FORMAT_RGBA);
	RID texture = vs->texture_create_from_image(image);
	// 7 is the flags value used when the caller gives none; the second half of the test passes 0
	// instead.
	std::vector<std::string> expected = { "texture_create", "texture_allocate 8x4 format " + std::to_string(Image::FORMAT_RGBA) + " flags 7", "texture_set_data side 0" };
	EXPECT_EQ(vs->calls, expected);
	EXPECT_TRUE(vs->texture_data.count(texture.get_id()));

	vs->calls.clear();
	vs->fail_creation = true;
	ErrorCapture errors;
	EXPECT_FALSE(vs->texture_create_from_image(image, 0).is_valid());
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' !texture.is_valid() ' is true. returned: texture");
	// The handle is checked after texture_allocate, so that call is the last one recorded and no
	// upload follows it.
	EXPECT_EQ(vs->calls.back(), "texture_allocate 8x4 format " + std::to_string(Image::FORMAT_RGBA) + " flags 0");
}

TEST_F(VisualServerBaseTest, BuiltInTexturesAreMadeOnceWithTheirPixels) {
	RID test = vs->get_test_texture();
	EXPECT_EQ(vs->get_test_texture(), test);
	const Image &img = vs->texture_data[test.get_id()];
	ASSERT_EQ(img.get_width(), 256);
	ASSERT_EQ(img.get_format(), Image::FORMAT_RGB);
	DVector<uint8_t> data = img.get_data();
	auto px = [&](int x, int y) {
		// Rows follow one another with three bytes per pixel: (2, 2) starts at (2 * 256 + 2) * 3 =
		// 1542.
		int o = (y * 256 + x) * 3;
		return std::vector<int>{ data[o], data[o + 1], data[o + 2] };
	};
	EXPECT_EQ(px(0, 0), (std::vector<int>{ 0, 255, 0 })); // on a grid line
	EXPECT_EQ(px(2, 2), (std::vector<int>{ 253, 2, 2 })); // inside a cell
	EXPECT_EQ(px(255, 255), (std::vector<int>{ 0, 255, 255 }));
	// Inside a cell, red is 255 - (x + y) / 2 in whole numbers, green is x and blue is y: 43 / 2
	// gives 21, so red is 234.
	EXPECT_EQ(px(40, 3), (std::vector<int>{ 255 - 21, 40, 3 }));

	vs->calls.clear();
	RID white = vs->get_white_texture();
	// The second request returns the stored handle, which is why the list below holds a single
	// creation and upload.
	EXPECT_EQ(vs->get_white_texture(), white);
	std::vector<std::string> expected = { "texture_create", "texture_allocate 4x4 format " + std::to_string(Image::FORMAT_RGB) + " flags 7", "texture_set_data side 0" };
	EXPECT_EQ(vs->calls, expected);
	DVector<uint8_t> w = vs->texture_data[white.get_id()].get_data();
	// 4 * 4 pixels of three bytes each make 48.
	ASSERT_EQ(w.size(), 48);
	for (int i = 0; i < w.size(); i++)
		EXPECT_EQ(w[i], 255);
}

TEST_F(VisualServerBaseTest, Material2DIsCachedPerFlagCombination) {
	RID plain = vs->material_2d_get(false, false, false, false);
	// Creating the material has already made the white texture, so this fetches the same handle
	// and adds nothing to material_setup.
	RID white = vs->get_white_texture();
	std::vector<std::string> expected = {
		"fixed flag 0=0", // alpha off
		"fixed flag 1=1", // colour array on
		"fixed flag 3=0", // discard alpha off
		"flag 3=1", // unshaded
		"flag 1=1", // double-sided
		"depth 1", // opaque only
		"fixed texture 0=" + std::to_string(white.get_id()),
	};
	EXPECT_EQ(vs->material_setup, expected);
	EXPECT_EQ(vs->material_2d_get(false, false, false, false), plain);

	std::vector<RID> all;
	// The bits of v map to the four arguments in order, so v = 5 turns on the first and third.
	// Together the values cover each combination once.
	for (int v = 0; v < 16; v++)
		all.push_back(vs->material_2d_get(v & 1, v & 2, v & 4, v & 8));
	for (int v = 0; v < 16; v++) {
		for (int u = 0; u < v; u++)
			EXPECT_NE(all[u], all[v]);
	}
	EXPECT_EQ(all[0], plain);
	int created = 0;
	for (const std::string &c : vs->calls)
		created += c == "fixed_material_create";
	// 16 and not 17: version 0 was made at the top of the test and comes from the cache in the
	// loop.
	EXPECT_EQ(created, 16);
	// The texture is the last setting of a material and the depth mode the one before it; version
	// 15 was the last one created.
	EXPECT_EQ(vs->material_setup[vs->material_setup.size() - 2], "depth 2"); // opaque pre-pass for version 15
}

TEST_F(VisualServerBaseTest, SphereMeshHasSixVerticesPerCellOnTheRadius) {
	// One cell is two triangles, so 6 vertices. The 4 by 8 sphere below has 32 cells and 32 * 6 =
	// 192 vertices.
	vs->make_sphere_mesh(1, 1, 3);
	ASSERT_EQ(vs->surfaces.size(), 1u);
	EXPECT_EQ(DVector<Vector3>(vs->surfaces[0][VisualServer::ARRAY_VERTEX]).size(), 6);

	vs->make_sphere_mesh(4, 8, 2);
	ASSERT_EQ(vs->surfaces.size(), 2u);
	const Array &a = vs->surfaces[1];
	ASSERT_EQ(a.size(), (int)VisualServer::ARRAY_MAX);
	DVector<Vector3> v = a[VisualServer::ARRAY_VERTEX];
	DVector<Vector3> n = a[VisualServer::ARRAY_NORMAL];
	ASSERT_EQ(v.size(), 192);
	ASSERT_EQ(n.size(), 192);
	for (int i = 0; i < v.size(); i++) {
		EXPECT_NEAR(v[i].length(), 2.0, 1e-5);
		// The centre is at the origin, so a vertex divided by the radius 2 must equal its unit
		// normal.
		EXPECT_NEAR((v[i] / 2 - n[i]).length(), 0.0, 1e-6);
	}
	// The vertices are written out per triangle, so the index slot stays empty.
	EXPECT_EQ(a[VisualServer::ARRAY_INDEX].get_type(), Variant::NIL);
	EXPECT_FALSE(vs->alpha_sorts[1]);
}

TEST_F(VisualServerBaseTest, MeshDataFacesBecomeFlatShadedFans) {
	Geometry::MeshData md;
	// The points lie on a curve in the plane z = 1 and all differ, so a position in the output
	// identifies the index it came from.
	for (int i = 0; i < 5; i++)
		md.vertices.push_back(Vector3(i, i * i, 1));
	// A face of n indices becomes n - 2 triangles that share its first vertex: 5 indices give 9
	// corners, 3 give 3, and 2 give none.
	const struct {
		std::vector<int> indices;
		std::vector<int> corners; // vertex indices emitted in order
	} cases[] = {
		{ { 0, 1, 2 }, { 0, 1, 2 } },
		{ { 0, 1, 2, 3, 4 }, { 0, 1, 2, 0, 2, 3, 0, 3, 4 } },
		{ { 0, 1 }, {} },
	};
	for (const auto &c : cases) {
		Geometry::MeshData one = md;
		Geometry::MeshData::Face f;
		f.plane = Plane(Vector3(0, 0, 1), 1);
		for (int i : c.indices)
			f.indices.push_back(i);
		one.faces.push_back(f);
		vs->surfaces.clear();
		vs->mesh_add_surface_from_mesh_data(RID(), one);
		// The two-index face still adds a surface, whose vertex and normal arrays are empty.
		ASSERT_EQ(vs->surfaces.size(), 1u);
		DVector<Vector3> v = vs->surfaces[0][VisualServer::ARRAY_VERTEX];
		DVector<Vector3> n = vs->surfaces[0][VisualServer::ARRAY_NORMAL];
		ASSERT_EQ(v.size(), (int)c.corners.size());
		for (size_t i = 0; i < c.corners.size(); i++) {
			EXPECT_EQ(v[i], md.vertices[c.corners[i]]);
			// The normal comes from the face's plane and is repeated for each corner, which gives
			// the flat shading.
			EXPECT_EQ(n[i], Vector3(0, 0, 1));
		}
	}

	// An index past the vertex list is refused instead of read.
	Geometry::MeshData bad = md;
	Geometry::MeshData::Face f;
	f.indices.push_back(0);
	f.indices.push_back(1);
	// The list has five vertices, so 5 is the first index out of range. The whole surface is
	// dropped, not just this face.
	f.indices.push_back(5);
	bad.faces.push_back(f);
	vs->surfaces.clear();
	ErrorCapture errors;
	vs->mesh_add_surface_from_mesh_data(RID(), bad);
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_TRUE(vs->surfaces.empty());
}

TEST_F(VisualServerBaseTest, TestCubeHasThirtySixIndexedVerticesAndItsMaterial) {
	vs->make_test_cube();
	ASSERT_EQ(vs->surfaces.size(), 1u);
	const Array &a = vs->surfaces[0];
	DVector<Vector3> v = a[VisualServer::ARRAY_VERTEX];
	DVector<Vector3> n = a[VisualServer::ARRAY_NORMAL];
	DVector<real_t> t = a[VisualServer::ARRAY_TANGENT];
	DVector<Vector3> uv = a[VisualServer::ARRAY_TEX_UV];
	DVector<int> idx = a[VisualServer::ARRAY_INDEX];
	// Six faces of two triangles make 36 vertices. None are shared, so the index array simply
	// counts up, and each vertex has four tangent values.
	ASSERT_EQ(v.size(), 36);
	ASSERT_EQ(t.size(), 36 * 4);
	ASSERT_EQ(idx.size(), 36);
	for (int i = 0; i < 36; i++)
		EXPECT_EQ(idx[i], i);
	EXPECT_EQ(v[0], Vector3(1, 1, 1));
	EXPECT_EQ(v[1], Vector3(1, 1, -1));
	EXPECT_EQ(v[2], Vector3(1, -1, -1));
	EXPECT_EQ(n[0], Vector3(1, 0, 0));
	EXPECT_EQ(uv[0], Vector3(0, 0, 0));
	EXPECT_EQ(uv[1], Vector3(0, 1, 0));
	// Texture coordinates are stored as Vector3 with z left at 0.
	EXPECT_EQ(uv[2], Vector3(1, 1, 0));
	// Face 4 (negative y) starts at (-1, -1, 1); its normal points down.
	EXPECT_EQ(v[24], Vector3(-1, -1, 1));
	EXPECT_EQ(n[24], Vector3(0, -1, 0));
	// Each face has 6 vertices, so face 4 starts at vertex 24 and its tangent at 24 * 4 = 96. The
	// value at 99 is the fourth component.
	EXPECT_EQ(t[24 * 4 + 0], -1); // normal.y
	EXPECT_EQ(t[24 * 4 + 3], 1);

	// The cube's material has already caused this texture to be made, so this is the same handle
	// and not a new one.
	RID texture = vs->get_test_texture();
	std::vector<std::string> expected = {
		"fixed texture 0=" + std::to_string(texture.get_id()),
		"fixed param 4=70",
		"fixed param 3=0.2,0.2,0.2,1",
		"fixed param 0=1,1,1,1",
		"fixed param 2=1,1,1,1",
	};
	EXPECT_EQ(vs->material_setup, expected);
	EXPECT_EQ(vs->calls.back(), "mesh_surface_set_material 0 owned 0");
}

TEST_F(VisualServerBaseTest, StyleBoxTakesExactlyFourMargins) {
	// One margin too few and one too many: both are reported once and neither reaches
	// canvas_item_add_style_box.
	for (int count : { 3, 5 }) {
		Vector<float> margins;
		margins.resize(count);
		ErrorCapture errors;
		vs->add_style_box(margins);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Condition ' p_margins.size()!=4 ' is true.");
	}
	EXPECT_TRUE(vs->style_boxes.empty());
	Vector<float> margins;
	for (float m : { 1, 2, 3, 4 })
		margins.push_back(m);
	vs->add_style_box(margins);
	ASSERT_EQ(vs->style_boxes.size(), 1u);
	// The first two margins become the top-left vector and the last two the bottom-right one; the
	// centre is drawn.
	EXPECT_EQ(vs->style_boxes[0], "1,2 3,4 center 1");
}

TEST_F(VisualServerBaseTest, InternalResourcesAreFreedInOrder) {
	RID white = vs->get_white_texture();
	// The number in the name is the version: the first two flags are bits 1 and 2, which makes 3.
	RID m3 = vs->material_2d_get(true, true, false, false);
	RID m0 = vs->material_2d_get(false, false, false, false);
	vs->free_internal_rids();
	// Version 3 was made before version 0 but is freed after it, so materials go by version number
	// and not by age. The test texture was never requested, so it has no entry.
	std::vector<RID> expected = { white, m0, m3 };
	EXPECT_EQ(vs->freed, expected);
}

TEST_F(VisualServerBaseTest, ScriptInterfaceWrappersAndDefaults) {
	Variant::CallError err;
	call("viewport_set_rect", { RID(), Rect2(1.9, -1.9, 10.5, 20.99) }, err);
	ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(vs->viewport_rect.x, 1);
	// Conversion to whole numbers cuts towards zero: -1.9 becomes -1, not -2, and 20.99 becomes
	// 20.
	EXPECT_EQ(vs->viewport_rect.y, -1);
	EXPECT_EQ(vs->viewport_rect.width, 10);
	EXPECT_EQ(vs->viewport_rect.height, 20);
	EXPECT_EQ(Rect2(call("viewport_get_rect", { RID() }, err)), Rect2(1, -1, 10, 20));

	call("canvas_item_add_line", { RID(), Vector2(), Vector2(1, 1), Color() }, err);
	ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
	// The width was left out of the call, so the script default of 1 is filled in.
	EXPECT_EQ(vs->calls.back(), "canvas_item_add_line width 1.000000");

	Array arrays;
	arrays.resize(VisualServer::ARRAY_MAX);
	call("mesh_add_surface", { RID(), VisualServer::PRIMITIVE_TRIANGLES, arrays, Array() }, err);
	ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
	ASSERT_EQ(vs->alpha_sorts.size(), 1u);
	EXPECT_TRUE(vs->alpha_sorts[0]); // the default -1 converts to true

	call("light_set_var", { RID(), VisualServer::LIGHT_PARAM_ENERGY, 2.0 }, err);
	EXPECT_EQ(float(call("light_get_var", { RID(), VisualServer::LIGHT_PARAM_ENERGY }, err)), 2.0f);

	call("texture_create_from_image", { Image(2, 2, false, Image::FORMAT_RGB) }, err);
	ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
	// The upload is the last call and the allocation the one before it; the script call also gets
	// flags 7 by default.
	EXPECT_EQ(vs->calls[vs->calls.size() - 2], "texture_allocate 2x2 format " + std::to_string(Image::FORMAT_RGB) + " flags 7");

	// instance_create takes no arguments, so one is already too many.
	call("instance_create", { RID() }, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_TOO_MANY_ARGUMENTS);

	// Only registered operations and constants have script names.
	EXPECT_TRUE(ObjectTypeDB::has_method("VisualServer", "canvas_item_add_style_box"));
	EXPECT_FALSE(ObjectTypeDB::has_method("VisualServer", "instance_create2"));
	EXPECT_FALSE(ObjectTypeDB::has_method("VisualServer", "material_2d_get"));
	bool found = false;
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("VisualServer", "INSTANCE_GEOMETRY_MASK", &found), 30);
	EXPECT_TRUE(found);
	// The returned number is ignored; found is what tells a missing constant from one with a real
	// value.
	ObjectTypeDB::get_integer_constant("VisualServer", "ARRAY_TEX_UV2", &found);
	EXPECT_FALSE(found);
}

} // namespace
