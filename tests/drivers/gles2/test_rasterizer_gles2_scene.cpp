// The 3D side of the GLES2 renderer: the material program compiled by the
// real GLSL compiler (Mesa's llvmpipe on a private Xvfb display), fixed
// materials and the shaders they generate, and the scene render list.

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/sanitizer_build.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "tests/support/core_test_support.h"
#include "tests/support/image_golden.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/object_test_support.h"
#include "tests/support/x11_test_display.h"

#if defined(ORVANE_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

typedef MaterialShaderGLES2 MS;
typedef RasterizerGLES2::RenderList RenderList;
typedef RenderList::Element Element;

std::vector<std::string> scene_gl_errors;

void GLAPIENTRY on_scene_gl_debug(GLenum p_source, GLenum p_type, GLuint p_id, GLenum p_severity, GLsizei p_length, const GLchar *p_message, const void *p_user) {
	if (p_type == GL_DEBUG_TYPE_ERROR && p_source != GL_DEBUG_SOURCE_SHADER_COMPILER)
		scene_gl_errors.push_back(p_message);
}

class RasterizerGLES2SceneTest : public ::testing::Test {
public:
	X11TestDisplay server;
	Display *display = nullptr;
	Window window = 0;
	Colormap colormap = 0;
	GLXContext context = nullptr;
	RasterizerGLES2 *rasterizer = nullptr;

	void SetUp() override {
		setenv("LP_NUM_THREADS", "1", 1);
		object_test_setup();
		REQUIRE_MACHINE_PROGRAM("Xvfb");
		ASSERT_TRUE(server.start(64, 64));
		display = XOpenDisplay(nullptr);
		ASSERT_NE(display, nullptr);
#if defined(ORVANE_ASAN)
		// Mesa's one-time allocations belong to the driver.
		__lsan_disable();
#endif
		int attributes[] = { GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, None };
		XVisualInfo *visual = glXChooseVisual(display, DefaultScreen(display), attributes);
		ASSERT_NE(visual, nullptr);
		const Window root = RootWindow(display, visual->screen);
		colormap = XCreateColormap(display, root, visual->visual, AllocNone);
		XSetWindowAttributes swa = {};
		swa.colormap = colormap;
		window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput, visual->visual, CWColormap, &swa);
		XMapWindow(display, window);
		context = glXCreateContext(display, visual, nullptr, True);
		XFree(visual);
		ASSERT_NE(context, nullptr);
		ASSERT_TRUE(glXMakeCurrent(display, window, context));
		rasterizer = memnew(RasterizerGLES2(false, true, true, false));
		rasterizer->init();
#if defined(ORVANE_ASAN)
		__lsan_enable();
#endif
		ASSERT_TRUE(rasterizer->is_initialized());
		scene_gl_errors.clear();
		glEnable(GL_DEBUG_OUTPUT);
		glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
		glDebugMessageCallback(on_scene_gl_debug, nullptr);
	}

	void TearDown() override {
		if (rasterizer) {
			EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
			EXPECT_TRUE(scene_gl_errors.empty()) << scene_gl_errors.front();
			glDebugMessageCallback(nullptr, nullptr);
			rasterizer->finish();
			memdelete(rasterizer);
		}
		if (display) {
			glXMakeCurrent(display, None, nullptr);
			if (context)
				glXDestroyContext(display, context);
			if (window)
				XDestroyWindow(display, window);
			if (colormap)
				XFreeColormap(display, colormap);
			XCloseDisplay(display);
		}
	}

	// Binds the material program with exactly p_conditionals on (plus the
	// renderer's start-up ones) and the given custom code.
	::testing::AssertionResult compiles(const std::vector<MS::Conditionals> &p_conditionals, uint32_t p_custom = 0) {
		MS &ms = rasterizer->get_material_shader();
		for (int i = 0; i < MS::CONDITIONAL_MAX; i++)
			if (i != MS::USE_GLES_OVER_GL && i != MS::USE_DEPTH_SHADOWS)
				ms.set_conditional((MS::Conditionals)i, false);
		for (MS::Conditionals c : p_conditionals)
			ms.set_conditional(c, true);
		ms.set_custom_shader(p_custom);
		ErrorCapture errors;
		ms.bind();
		if (!ms.is_bound_ok()) {
			std::string all;
			for (const std::string &t : errors.texts())
				all += t + "\n";
			return ::testing::AssertionFailure() << "variant failed:\n"
			                                     << all;
		}
		return ::testing::AssertionSuccess();
	}
};

typedef VisualServer VS;

// Scenes drawn into a 64x64 render target through a camera at z = 2 looking
// down -z with a 90 degree field of view: a quad from -1 to 1 in the z = 0
// plane fills the middle 32x32 pixels.
class RasterizerGLES2DrawTest : public RasterizerGLES2SceneTest {
public:
	RID rt;
	std::vector<RID> owned;
	// The frame draw_each draws: 64x64 into rt, or larger into a target of
	// that size made at its first use.
	int frame_size = 64;
	RID big_rt;
	// The projection begin_view sets.
	CameraMatrix view_projection;

	// A mesh of one lit surface of triangles, drawn with p_material.
	RID lit_mesh(const DVector<Vector3> &p_v, const DVector<Vector3> &p_n, const DVector<int> &p_idx, RID p_material) {
		Array a;
		a.resize(VS::ARRAY_MAX);
		a[VS::ARRAY_VERTEX] = p_v;
		a[VS::ARRAY_NORMAL] = p_n;
		a[VS::ARRAY_INDEX] = p_idx;
		RID mesh = own(rasterizer->mesh_create());
		rasterizer->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, a, Array(), false);
		rasterizer->mesh_surface_set_material(mesh, 0, p_material, false);
		return mesh;
	}

	void SetUp() override {
		RasterizerGLES2SceneTest::SetUp();
		if (HasFatalFailure() || IsSkipped())
			return;
		rt = rasterizer->render_target_create();
		rasterizer->render_target_set_size(rt, 64, 64);
		view_projection.set_perspective(90, 1, 0.5, 10);
	}
	void TearDown() override {
		if (rasterizer) {
			for (size_t i = owned.size(); i-- > 0;)
				rasterizer->free(owned[i]);
			rasterizer->free(rt);
			if (big_rt.is_valid())
				rasterizer->free(big_rt);
		}
		RasterizerGLES2SceneTest::TearDown();
	}
	RID own(RID p_rid) {
		owned.push_back(p_rid);
		return p_rid;
	}

	// The grey plane (diffuse 0.4) under a sun 60 degrees off its normal
	// and an omni light at p_at (radius p_radius, exponent 1), the instance
	// listing the omni light.
	struct SunAndOmni {
		RID mesh, sun_i, omni, omni_i;
		Rasterizer::InstanceData instance;
	};
	// A sun at 60 degrees to the plane, two omni lights of one radius (an
	// attenuation exponent of 1) listed by the instance, and an
	// environment of an ambient light of energy 1.
	struct LitByThree {
		RID sun, sun_i, omni, omni_i[2], env;
		Vector3 omni_at[2] = { Vector3(0, 0, 1), Vector3(0.5, 0.25, 1.5) };
		Rasterizer::InstanceData instance;
	};
	void lit_by_three(const Color &p_ambient, float p_radius, LitByThree &r_scene) {
		r_scene.sun = own(rasterizer->light_create(VS::LIGHT_DIRECTIONAL));
		r_scene.sun_i = own(rasterizer->light_instance_create(r_scene.sun));
		rasterizer->light_instance_set_transform(r_scene.sun_i, Transform(Matrix3(Vector3(1, 0, 0), Math::deg2rad(60.0)), Vector3()));
		r_scene.omni = own(rasterizer->light_create(VS::LIGHT_OMNI));
		rasterizer->light_set_var(r_scene.omni, VS::LIGHT_PARAM_RADIUS, p_radius);
		rasterizer->light_set_var(r_scene.omni, VS::LIGHT_PARAM_ATTENUATION, 1);
		for (int i = 0; i < 2; i++) {
			r_scene.omni_i[i] = own(rasterizer->light_instance_create(r_scene.omni));
			rasterizer->light_instance_set_transform(r_scene.omni_i[i], Transform(Matrix3(), r_scene.omni_at[i]));
			r_scene.instance.light_instances.push_back(r_scene.omni_i[i]);
		}
		r_scene.env = own(rasterizer->environment_create());
		rasterizer->environment_set_enable_fx(r_scene.env, VS::ENV_FX_AMBIENT_LIGHT, true);
		rasterizer->environment_fx_set_param(r_scene.env, VS::ENV_FX_PARAM_AMBIENT_LIGHT_COLOR, p_ambient);
		rasterizer->environment_fx_set_param(r_scene.env, VS::ENV_FX_PARAM_AMBIENT_LIGHT_ENERGY, 1.0);
	}
	void sun_and_omni(const Vector3 &p_at, float p_radius, SunAndOmni &r_scene) {
		RID material = own(rasterizer->fixed_material_create());
		rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.4, 0.4, 0.4, 1));
		r_scene.mesh = quad(material);
		RID sun = own(rasterizer->light_create(VS::LIGHT_DIRECTIONAL));
		r_scene.sun_i = own(rasterizer->light_instance_create(sun));
		rasterizer->light_instance_set_transform(r_scene.sun_i, Transform(Matrix3(Vector3(1, 0, 0), Math::deg2rad(60.0)), Vector3()));
		r_scene.omni = own(rasterizer->light_create(VS::LIGHT_OMNI));
		rasterizer->light_set_var(r_scene.omni, VS::LIGHT_PARAM_RADIUS, p_radius);
		rasterizer->light_set_var(r_scene.omni, VS::LIGHT_PARAM_ATTENUATION, 1);
		r_scene.omni_i = own(rasterizer->light_instance_create(r_scene.omni));
		rasterizer->light_instance_set_transform(r_scene.omni_i, Transform(Matrix3(), p_at));
		r_scene.instance.light_instances.push_back(r_scene.omni_i);
	}

	RID texture(int p_w, int p_h, const std::function<Color(int, int)> &p_pixel) {
		Image img;
		img.create(p_w, p_h, false, Image::FORMAT_RGBA);
		for (int y = 0; y < p_h; y++)
			for (int x = 0; x < p_w; x++)
				img.put_pixel(x, y, p_pixel(x, y));
		RID tex = own(rasterizer->texture_create());
		rasterizer->texture_allocate(tex, p_w, p_h, Image::FORMAT_RGBA, 0);
		rasterizer->texture_set_data(tex, img, VS::CUBEMAP_LEFT);
		return tex;
	}

	// The quad, clockwise as the camera sees it (the front face), with UV
	// (0, 0) at the top left; p_rect its extent in the z = 0 plane, p_mesh
	// a mesh to add it to as one more surface.
	RID quad(RID p_material, const Rect2 &p_rect = Rect2(-1, -1, 2, 2), RID p_mesh = RID()) {
		Array a;
		a.resize(VS::ARRAY_MAX);
		DVector<Vector3> v, n;
		DVector<Vector2> uv;
		DVector<int> idx;
		const Vector2 lo = p_rect.pos, hi = p_rect.pos + p_rect.size;
		const Vector3 corners[4] = { Vector3(lo.x, hi.y, 0), Vector3(hi.x, hi.y, 0), Vector3(hi.x, lo.y, 0), Vector3(lo.x, lo.y, 0) };
		const Vector2 uvs[4] = { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) };
		for (int i = 0; i < 4; i++) {
			v.push_back(corners[i]);
			n.push_back(Vector3(0, 0, 1));
			uv.push_back(uvs[i]);
		}
		for (int i : { 0, 1, 2, 0, 2, 3 })
			idx.push_back(i);
		a[VS::ARRAY_VERTEX] = v;
		a[VS::ARRAY_NORMAL] = n;
		a[VS::ARRAY_TEX_UV] = uv;
		a[VS::ARRAY_INDEX] = idx;
		RID mesh = p_mesh.is_valid() ? p_mesh : own(rasterizer->mesh_create());
		rasterizer->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, a, Array(), false);
		rasterizer->mesh_surface_set_material(mesh, rasterizer->mesh_get_surface_count(mesh) - 1, p_material, false);
		return mesh;
	}

	Image draw(const std::vector<RID> &p_lights, const std::vector<RID> &p_meshes, Rasterizer::InstanceData *p_instance, RID p_env = RID()) {
		std::vector<std::pair<RID, Rasterizer::InstanceData *>> each;
		for (RID m : p_meshes)
			each.push_back({ m, p_instance });
		return draw_each(p_lights, each, p_env);
	}
	// Each mesh with its own instance.
	Image draw_each(const std::vector<RID> &p_lights, const std::vector<std::pair<RID, Rasterizer::InstanceData *>> &p_meshes, RID p_env = RID()) {
		begin_view(p_env);
		for (RID l : p_lights)
			rasterizer->add_light(l);
		for (const std::pair<RID, Rasterizer::InstanceData *> &m : p_meshes)
			rasterizer->add_mesh(m.first, m.second);
		rasterizer->end_scene();
		return end_view();
	}
	// A frame's scene begun in the view of the frame's size, camera at
	// (0, 0, 2) looking down -z; the elements are added after.
	void begin_view(RID p_env = RID()) {
		rasterizer->begin_frame();
		if (frame_size != 64 && !big_rt.is_valid()) {
			big_rt = rasterizer->render_target_create();
			rasterizer->render_target_set_size(big_rt, frame_size, frame_size);
		}
		rasterizer->set_render_target(frame_size == 64 ? rt : big_rt, false, false);
		VisualServer::ViewportRect vr;
		vr.x = 0;
		vr.y = 0;
		vr.width = frame_size;
		vr.height = frame_size;
		rasterizer->set_viewport(vr);
		Transform camera;
		camera.origin = Vector3(0, 0, 2);
		rasterizer->set_camera(camera, view_projection, false);
		{
			ErrorCapture no_viewport_data;
			rasterizer->begin_scene(RID(), p_env, VS::SCENARIO_DEBUG_DISABLED);
		}
		rasterizer->set_viewport(vr);
	}
	// The picture of the scene ended since begin_view.
	Image end_view() {
		Image img;
		rasterizer->capture_viewport(&img);
		rasterizer->set_render_target(RID(), false, false);
		return img;
	}

	::testing::AssertionResult golden(const Image &p_image, const std::string &p_name, int p_tolerance) {
		const std::string name = "gles2/" + p_name + ".pam";
		if (getenv("ORVANE_UPDATE_GOLDENS")) {
			write_pam(image_fixture_path(name), image_to_rgba(p_image));
			return ::testing::AssertionSuccess();
		}
		return matches_golden(p_image, name, p_tolerance);
	}
};

#define EXPECT_RGB_NEAR(m_actual, m_expected)                        \
	do {                                                             \
		const Color a_ = (m_actual), e_ = (m_expected);              \
		EXPECT_NEAR(a_.r, e_.r, 2.5 / 255) << "red " << #m_actual;   \
		EXPECT_NEAR(a_.g, e_.g, 2.5 / 255) << "green " << #m_actual; \
		EXPECT_NEAR(a_.b, e_.b, 2.5 / 255) << "blue " << #m_actual;  \
	} while (0)

const Color background(0.3, 0.3, 0.3);

TEST_F(RasterizerGLES2DrawTest, UnlitTexturedQuad) {
	RID tex = texture(2, 2, [](int x, int y) { return ((x + y) & 1) ? Color(0, 0, 1, 1) : Color(1, 0, 0, 1); });
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_texture(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, tex);
	rasterizer->material_set_flag(material, VS::MATERIAL_FLAG_UNSHADED, true);
	RID mesh = quad(material);
	Rasterizer::InstanceData instance;
	const Image img = draw({}, { mesh }, &instance);
	EXPECT_TRUE(golden(img, "scene_unlit_textured_quad", 0));
	EXPECT_RGB_NEAR(image_pixel(img, 2, 2), background);
	EXPECT_RGB_NEAR(image_pixel(img, 20, 20), Color(1, 0, 0));
	EXPECT_RGB_NEAR(image_pixel(img, 42, 20), Color(0, 0, 1));
	EXPECT_RGB_NEAR(image_pixel(img, 20, 42), Color(0, 0, 1));
	EXPECT_EQ(rasterizer->get_render_info(VS::INFO_DRAW_CALLS_IN_FRAME), 1);
	EXPECT_EQ(rasterizer->get_render_info(VS::INFO_VERTICES_IN_FRAME), 4);
}

// What an instance draws follows its handles from frame to frame, the
// renderer keeping what it found the frame before: a material set on the
// surface, the instance's own material over it and taken off, another mesh
// drawn with the same instance data, a freed material (the default one is
// drawn, with the lookup's report) and a freed mesh (its handle is
// reported and nothing is added).
TEST_F(RasterizerGLES2DrawTest, AnInstanceDrawsWhatItsHandlesNameAfterTheyChange) {
	auto flat = [&](const Color &p_colour) {
		RID m = rasterizer->fixed_material_create();
		rasterizer->fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, p_colour);
		rasterizer->material_set_flag(m, VS::MATERIAL_FLAG_UNSHADED, true);
		return m;
	};
	const Color red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1), yellow(1, 1, 0);
	RID red_m = own(flat(red)), blue_m = own(flat(blue)), yellow_m = own(flat(yellow));
	RID green_m = flat(green); // freed below
	RID mesh = quad(red_m);
	owned.pop_back(); // freed below
	RID other = quad(yellow_m);
	Rasterizer::InstanceData instance;
	const RenderList &opaque = rasterizer->get_opaque_render_list();

	// The default material's record, as an element without a material
	// of its own takes it.
	Rasterizer::InstanceData plain;
	draw({}, { quad(RID()) }, &plain);
	ASSERT_EQ(opaque.element_count, 1);
	const void *default_material = opaque.elements[0]->material;

	struct Step {
		const char *name;
		std::function<void()> change;
		RID mesh;
		int elements;
		bool reports;
		Color centre;
		bool default_material;
	};
	const Step steps[] = {
		{ "the surface's material", [] {}, mesh, 1, false, red, false },
		{ "another material set on the surface", [&] { rasterizer->mesh_surface_set_material(mesh, 0, green_m, false); }, mesh, 1, false, green, false },
		{ "another mesh with the same instance data", [] {}, other, 1, false, yellow, false },
		{ "the first mesh again", [] {}, mesh, 1, false, green, false },
		{ "the instance's own material", [&] { instance.material_override = blue_m; }, mesh, 1, false, blue, false },
		{ "the instance's own material taken off", [&] { instance.material_override = RID(); }, mesh, 1, false, green, false },
		{ "the surface's material freed", [&] { rasterizer->free(green_m); }, mesh, 1, true, Color(), true },
		{ "the mesh freed", [&] { rasterizer->free(mesh); }, mesh, 0, true, Color(), false },
		{ "the other mesh after the frees", [] {}, other, 1, false, yellow, false },
	};
	for (const Step &step : steps) {
		SCOPED_TRACE(step.name);
		step.change();
		begin_view();
		bool reports;
		{
			ErrorCapture lookups;
			rasterizer->add_mesh(step.mesh, &instance);
			reports = !lookups.get().empty();
		}
		rasterizer->end_scene();
		const Image img = end_view();
		EXPECT_EQ(reports, step.reports);
		ASSERT_EQ(opaque.element_count, step.elements);
		if (!step.elements)
			continue;
		if (step.default_material) {
			EXPECT_EQ((const void *)opaque.elements[0]->material, default_material);
		} else {
			EXPECT_NE((const void *)opaque.elements[0]->material, default_material);
			EXPECT_RGB_NEAR(image_pixel(img, 32, 32), step.centre);
		}
	}
}

// A multimesh's instances are each drawn only where their box reaches the
// view: of a row of quarter-size red quads, those off the screen to the
// sides and the one behind the camera send no triangle to GL (counted by a
// query of the primitives generated), and the picture holds the ones in
// view; the frame's statistics still count every instance. Instances moved
// by a program that writes the vertex are all drawn, since their boxes tell
// nothing.
TEST_F(RasterizerGLES2DrawTest, MultimeshInstancesOutOfViewAreNotDrawn) {
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(1, 0, 0, 1));
	rasterizer->material_set_flag(material, VS::MATERIAL_FLAG_UNSHADED, true);
	RID mesh = quad(material, Rect2(-0.25, -0.25, 0.5, 0.5));
	RID mm = own(rasterizer->multimesh_create());
	rasterizer->multimesh_set_mesh(mm, mesh);
	// x = -1 and x = 1 in view (the view spans -2 to 2 at z = 0), -6 and 6
	// beside it, and one at the camera's back.
	const Vector3 at[5] = { Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(-6, 0, 0), Vector3(6, 0, 0), Vector3(0, 0, 5) };
	rasterizer->multimesh_set_instance_count(mm, 5);
	for (int i = 0; i < 5; i++)
		rasterizer->multimesh_instance_set_transform(mm, i, Transform(Matrix3(), at[i]));
	rasterizer->multimesh_set_aabb(mm, AABB(Vector3(-7, -1, -1), Vector3(14, 2, 7)));
	Rasterizer::InstanceData instance;
	GLuint query = 0, triangles = 0;
	glGenQueries(1, &query);
	auto frame = [&]() {
		begin_view();
		rasterizer->add_multimesh(mm, &instance);
		glBeginQuery(GL_PRIMITIVES_GENERATED, query);
		rasterizer->end_scene();
		glEndQuery(GL_PRIMITIVES_GENERATED);
		glGetQueryObjectuiv(query, GL_QUERY_RESULT, &triangles);
		return end_view();
	};
	const Image img = frame();
	EXPECT_EQ(triangles, 4u);
	EXPECT_EQ(rasterizer->get_render_info(VS::INFO_DRAW_CALLS_IN_FRAME), 5);
	EXPECT_EQ(rasterizer->get_render_info(VS::INFO_VERTICES_IN_FRAME), 20);
	// The quads at x = -1 and 1 land 16 pixels either side of the middle.
	EXPECT_RGB_NEAR(image_pixel(img, 16, 32), Color(1, 0, 0));
	EXPECT_RGB_NEAR(image_pixel(img, 48, 32), Color(1, 0, 0));
	EXPECT_RGB_NEAR(image_pixel(img, 32, 32), background);
	EXPECT_RGB_NEAR(image_pixel(img, 2, 32), background);

	RID shader = own(rasterizer->shader_create(VS::SHADER_MATERIAL));
	rasterizer->shader_set_code(shader, "VERTEX = VERTEX;", "DIFFUSE = vec3(1, 0, 0);", "", 0, 0, 0);
	RID moving = own(rasterizer->material_create());
	rasterizer->material_set_shader(moving, shader);
	rasterizer->material_set_flag(moving, VS::MATERIAL_FLAG_UNSHADED, true);
	rasterizer->mesh_surface_set_material(mesh, 0, moving, false);
	const Image moved = frame();
	EXPECT_EQ(triangles, 10u);
	EXPECT_RGB_NEAR(image_pixel(moved, 16, 32), Color(1, 0, 0));
	glDeleteQueries(1, &query);
}

// Alpha below one half is discarded; above it the quad blends over the
// background.
TEST_F(RasterizerGLES2DrawTest, FixedMaterialWithAlphaAndDiscard) {
	RID tex = texture(2, 1, [](int x, int y) { return x == 0 ? Color(1, 1, 1, 0.2) : Color(1, 0, 0, 0.7); });
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_texture(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, tex);
	rasterizer->fixed_material_set_flag(material, VS::FIXED_MATERIAL_FLAG_USE_ALPHA, true);
	rasterizer->fixed_material_set_flag(material, VS::FIXED_MATERIAL_FLAG_DISCARD_ALPHA, true);
	rasterizer->material_set_flag(material, VS::MATERIAL_FLAG_UNSHADED, true);
	RID mesh = quad(material);
	Rasterizer::InstanceData instance;
	const Image img = draw({}, { mesh }, &instance);
	EXPECT_TRUE(golden(img, "scene_alpha_discard", 2));
	EXPECT_RGB_NEAR(image_pixel(img, 20, 32), background);
	const float a = 0.7;
	EXPECT_RGB_NEAR(image_pixel(img, 44, 32), Color(1 * a + 0.3 * (1 - a), 0.3 * (1 - a), 0.3 * (1 - a)));
}

// Lambert: the diffuse colour times the light colour times N.L, with N.L
// computed here from the light's angle.
TEST_F(RasterizerGLES2DrawTest, LambertPlaneUnderADirectionalLight) {
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(1, 0.5, 0.25, 1));
	RID mesh = quad(material);
	RID light = own(rasterizer->light_create(VS::LIGHT_DIRECTIONAL));
	rasterizer->light_set_color(light, VS::LIGHT_COLOR_DIFFUSE, Color(0.8, 1, 1));
	RID li = own(rasterizer->light_instance_create(light));
	const float angle = Math::deg2rad(60.0);
	rasterizer->light_instance_set_transform(li, Transform(Matrix3(Vector3(1, 0, 0), angle), Vector3()));
	Rasterizer::InstanceData instance;
	for (bool fragment : { true, false }) {
		rasterizer->set_fragment_lighting(fragment);
		const Image img = draw({ li }, { mesh }, &instance);
		const float ndotl = std::cos(angle);
		SCOPED_TRACE(fragment ? "per fragment" : "per vertex");
		EXPECT_RGB_NEAR(image_pixel(img, 32, 32), Color(0.8 * ndotl, 0.5 * ndotl, 0.25 * ndotl));
		EXPECT_RGB_NEAR(image_pixel(img, 2, 2), background);
	}
}

// A directional light and an omni light on one plane: the first element
// draws the directional term, the second adds the omni term
// (attenuation (1 - d/r)^k times energy) with blending GL_ONE, GL_ONE.
TEST_F(RasterizerGLES2DrawTest, LightsOnOneElementAddUp) {
	SunAndOmni scene;
	sun_and_omni(Vector3(0, 0, 1), 4, scene);
	const RID mesh = scene.mesh, sun_i = scene.sun_i, omni_i = scene.omni_i;
	Rasterizer::InstanceData &instance = scene.instance;

	const Image img = draw({ sun_i, omni_i }, { mesh }, &instance);
	const RasterizerGLES2::RenderList &opaque = rasterizer->get_opaque_render_list();
	ASSERT_EQ(opaque.element_count, 2);
	EXPECT_EQ(opaque.elements[0]->view, opaque.elements[1]->view) << "one view and drawn-once flag per geometry";
	const float omni_term = std::pow(1.0 - 1.0 / 4.0, 1.0);
	EXPECT_RGB_NEAR(image_pixel(img, 32, 32), Color(0.4 * (0.5 + omni_term), 0.4 * (0.5 + omni_term), 0.4 * (0.5 + omni_term)));

	// A light listed by the instance but not added to the scene lights
	// nothing; a fifth directional light is refused.
	const Image sun_only = draw({ sun_i }, { mesh }, &instance);
	EXPECT_EQ(rasterizer->get_opaque_render_list().element_count, 1);
	EXPECT_RGB_NEAR(image_pixel(sun_only, 32, 32), Color(0.2, 0.2, 0.2));

	ErrorCapture errors;
	const Image five = draw({ sun_i, sun_i, sun_i, sun_i, sun_i }, { mesh }, &instance);
	ASSERT_FALSE(errors.texts().empty());
	EXPECT_EQ(errors.texts().back(), "Condition ' directional_light_count >= RenderList::MAX_LIGHTS ' is true.");
	EXPECT_EQ(rasterizer->get_opaque_render_list().element_count, 4);
}

// The specular term is left out of the programs of a fixed material whose
// specular colour is black, and drawn (Blinn's term, N.H to the specular
// exponent) as soon as the colour is not black or another shader draws the
// material. A directional light at 60 degrees: N.L = 0.5, N.H = cos 30.
TEST_F(RasterizerGLES2DrawTest, TheSpecularTermIsLeftOutOnlyWhereItAddsNothing) {
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.4, 0.4, 0.4, 1));
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_SPECULAR_EXP, 2);
	RID mesh = quad(material);
	RID sun = own(rasterizer->light_create(VS::LIGHT_DIRECTIONAL));
	RID sun_i = own(rasterizer->light_instance_create(sun));
	rasterizer->light_instance_set_transform(sun_i, Transform(Matrix3(Vector3(1, 0, 0), Math::deg2rad(60.0)), Vector3()));
	RID user = own(rasterizer->shader_create(VS::SHADER_MATERIAL));
	rasterizer->shader_set_code(user, "", "DIFFUSE = vec3(0.4, 0.4, 0.4); SPECULAR = vec3(0.25, 0.25, 0.25); SPEC_EXP = 2.0;", "", 0, 0, 0);
	RID fixed_shader;

	struct Case {
		const char *name;
		std::function<void()> setup;
		float specular; // the colour the term is drawn with
		bool left_out;
	};
	const std::vector<Case> cases = {
		{ "black", [] {}, 0, true },
		{ "grey", [&] { rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_SPECULAR, Color(0.5, 0.5, 0.5, 1)); }, 0.5, false },
		{ "red only", [&] { rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_SPECULAR, Color(0.5, 0, 0, 1)); }, -1, false },
		{ "black again", [&] { rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_SPECULAR, Color(0, 0, 0, 1)); }, 0, true },
		{ "a user shader on the black material", [&] { fixed_shader = rasterizer->material_get_shader(material); rasterizer->material_set_shader(material, user); }, 0.25, false },
	};
	Rasterizer::InstanceData instance;
	const float ndotl = 0.5, ndoth = std::cos(Math::deg2rad(30.0));
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		c.setup();
		const Image img = draw({ sun_i }, { mesh }, &instance);
		const Color got = image_pixel(img, 32, 32);
		if (c.specular >= 0) {
			const float v = 0.4 * ndotl + c.specular * ndoth * ndoth;
			EXPECT_RGB_NEAR(got, Color(v, v, v));
		} else {
			EXPECT_NEAR(got.r, 0.4 * ndotl + 0.5 * ndoth * ndoth, 2.5 / 255);
			EXPECT_NEAR(got.g, 0.4 * ndotl, 2.5 / 255);
		}
		EXPECT_EQ(bool(rasterizer->get_material_shader().get_version() & (1u << MS::NO_SPECULAR)), c.left_out);
	}
	rasterizer->material_set_shader(material, fixed_shader);
}

// A fixed material whose diffuse and emission are single colours gets its
// light products made once a draw (FLAT_DIFFUSE). Two such materials on one
// program side by side, under a coloured sun (N.L 0.5, energy 0.8), the
// ambient light and an omni light's additive pass, then under two omni
// lights alone (the second's additive pass on the first's program): each
// pixel is ambient * diffuse + the lights' terms + emission as computed
// here (ambient and emission in the first pass only), and the same bytes
// as the general program gives the same colours through a white texture. A material with a texture or
// colour array, another light model or a user shader keeps the general
// program.
TEST_F(RasterizerGLES2DrawTest, FlatColouredMaterialsGetTheirLightProductsMadeOnceADraw) {
	const Color diffuse[2] = { Color(0.4, 0.6, 0.8, 1), Color(0.8, 0.4, 0.2, 1) };
	const Color emission[2] = { Color(0.1, 0, 0, 1), Color(0, 0.1, 0, 1) };
	const Color sun_colour(1, 0.5, 0.25), ambient(0.2, 0.2, 0.2);
	const float sun_energy = 0.8, omni_radius = 4;
	RID materials[2];
	RID mesh;
	for (int i = 0; i < 2; i++) {
		materials[i] = own(rasterizer->fixed_material_create());
		rasterizer->fixed_material_set_parameter(materials[i], VS::FIXED_MATERIAL_PARAM_DIFFUSE, diffuse[i]);
		rasterizer->fixed_material_set_parameter(materials[i], VS::FIXED_MATERIAL_PARAM_EMISSION, emission[i]);
		mesh = quad(materials[i], Rect2(i ? 0.25 : -1.75, -0.75, 1.5, 1.5), mesh);
	}
	LitByThree scene;
	lit_by_three(ambient, omni_radius, scene);
	rasterizer->light_set_color(scene.sun, VS::LIGHT_COLOR_DIFFUSE, sun_colour);
	rasterizer->light_set_var(scene.sun, VS::LIGHT_PARAM_ENERGY, sun_energy);
	const RID sun_i = scene.sun_i, env = scene.env;
	const RID *omni_i = scene.omni_i;
	const Vector3 *omni_at = scene.omni_at;
	Rasterizer::InstanceData &instance = scene.instance;
	MS &ms = rasterizer->get_material_shader();
	const uint64_t flat_bit = (uint64_t)1 << MS::FLAT_DIFFUSE;

	RID white = texture(1, 1, [](int, int) { return Color(1, 1, 1, 1); });
	for (bool with_sun : { true, false }) {
		SCOPED_TRACE(with_sun ? "sun and omni" : "two omni lights");
		const std::vector<RID> lights = with_sun ? std::vector<RID>{ sun_i, omni_i[0] } : std::vector<RID>{ omni_i[0], omni_i[1] };
		const Image flat = draw(lights, { mesh }, &instance, env);
		EXPECT_TRUE(ms.get_version() & flat_bit);
		EXPECT_EQ(rasterizer->get_opaque_render_list().element_count, 4) << "two surfaces, each lit in two passes";
		for (int i = 0; i < 2; i++) {
			SCOPED_TRACE(i);
			const int px = i ? 48 : 16, py = 32;
			// The pixel's centre on the plane (16 pixels a unit).
			const Vector3 at(-2 + (px + 0.5) / 16.0, 2 - (py + 0.5) / 16.0, 0);
			const Vector3 d(diffuse[i].r, diffuse[i].g, diffuse[i].b);
			Vector3 v = Vector3(ambient.r, ambient.g, ambient.b) * d + Vector3(emission[i].r, emission[i].g, emission[i].b);
			if (with_sun)
				v += Vector3(sun_colour.r, sun_colour.g, sun_colour.b) * d * (0.5 * sun_energy);
			for (int k = 0; k < (with_sun ? 1 : 2); k++) {
				const float len = (omni_at[k] - at).length();
				v += d * ((omni_at[k].z - at.z) / len * (1 - len / omni_radius));
			}
			EXPECT_RGB_NEAR(image_pixel(flat, px, py), Color(v.x, v.y, v.z));
		}

		for (RID m : materials)
			rasterizer->fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, white);
		const Image textured = draw(lights, { mesh }, &instance, env);
		EXPECT_FALSE(ms.get_version() & flat_bit);
		const RGBAPicture a = image_to_rgba(flat), b = image_to_rgba(textured);
		EXPECT_TRUE(a.rgba == b.rgba) << "the general program gives other bytes";
		for (RID m : materials)
			rasterizer->fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, RID());
	}

	// One material alone, changed case by case.
	RID one = quad(materials[0]);
	RID user = own(rasterizer->shader_create(VS::SHADER_MATERIAL));
	rasterizer->shader_set_code(user, "", "DIFFUSE = vec3(0.4, 0.6, 0.8);", "", 0, 0, 0);
	RID fixed_shader = rasterizer->material_get_shader(materials[0]);
	struct Case {
		const char *name;
		std::function<void()> setup;
		bool flat;
	};
	const std::vector<Case> cases = {
		{ "single colours", [] {}, true },
		{ "colour array", [&] { rasterizer->fixed_material_set_flag(materials[0], VS::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY, true); }, false },
		{ "detail texture", [&] { rasterizer->fixed_material_set_flag(materials[0], VS::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY, false); rasterizer->fixed_material_set_texture(materials[0], VS::FIXED_MATERIAL_PARAM_DETAIL, white); }, false },
		{ "emission texture", [&] { rasterizer->fixed_material_set_texture(materials[0], VS::FIXED_MATERIAL_PARAM_DETAIL, RID()); rasterizer->fixed_material_set_texture(materials[0], VS::FIXED_MATERIAL_PARAM_EMISSION, white); }, false },
		{ "specular texture", [&] { rasterizer->fixed_material_set_texture(materials[0], VS::FIXED_MATERIAL_PARAM_EMISSION, RID()); rasterizer->fixed_material_set_texture(materials[0], VS::FIXED_MATERIAL_PARAM_SPECULAR, white); }, true },
		{ "wrap light model", [&] { rasterizer->fixed_material_set_texture(materials[0], VS::FIXED_MATERIAL_PARAM_SPECULAR, RID()); rasterizer->fixed_material_set_light_shader(materials[0], VS::FIXED_MATERIAL_LIGHT_SHADER_WRAP); }, false },
		{ "a user shader", [&] { rasterizer->fixed_material_set_light_shader(materials[0], VS::FIXED_MATERIAL_LIGHT_SHADER_LAMBERT); rasterizer->begin_frame(); fixed_shader = rasterizer->material_get_shader(materials[0]); rasterizer->material_set_shader(materials[0], user); }, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		c.setup();
		draw({ sun_i }, { one }, &instance, env);
		EXPECT_EQ(bool(ms.get_version() & flat_bit), c.flat);
	}
	rasterizer->material_set_shader(materials[0], fixed_shader);
}

// A flat material's program leaves out the add of a light product that is
// zero in every channel: the ambient and emission products of an additive
// draw (the pass factor is 0), the ambient product of a first draw under
// no ambient light or a black one, and the emission product of a material
// without emission (NO_AMBIENT, NO_EMISSION; the bits of the
// last draw's program). The pixels are the lights' terms computed here and
// the same bytes as the general program gives through a white texture. An
// infinite emission keeps its add in an additive draw (inf * 0 is NaN).
TEST_F(RasterizerGLES2DrawTest, ZeroLightProductsAreLeftOutOfFlatPrograms) {
	const Color diffuse(0.3, 0.4, 0.5, 1), ambient(0.1, 0.1, 0.1);
	const float omni_radius = 4;
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, diffuse);
	RID mesh = quad(material);
	LitByThree scene;
	lit_by_three(ambient, omni_radius, scene);
	const RID sun_i = scene.sun_i, env = scene.env;
	const RID *omni_i = scene.omni_i;
	const Vector3 *omni_at = scene.omni_at;
	Rasterizer::InstanceData &instance = scene.instance;
	MS &ms = rasterizer->get_material_shader();
	RID white = texture(1, 1, [](int, int) { return Color(1, 1, 1, 1); });

	enum Ambient {
		AMBIENT_LIT,
		AMBIENT_OFF,
		AMBIENT_BLACK,
	};
	struct Case {
		const char *name;
		Color emission;
		bool sun, omni[2];
		Ambient ambient;
		bool no_ambient, no_emission; // the last draw's program
	};
	const float inf = std::numeric_limits<float>::infinity();
	const std::vector<Case> cases = {
		{ "no emission, the sun", Color(0, 0, 0, 1), true, { false, false }, AMBIENT_LIT, false, true },
		{ "emission, the sun", Color(0.1, 0.05, 0, 1), true, { false, false }, AMBIENT_LIT, false, false },
		{ "emission, the sun and an omni light", Color(0.1, 0.05, 0, 1), true, { true, false }, AMBIENT_LIT, true, true },
		{ "emission, two omni lights", Color(0, 0.1, 0.05, 1), false, { true, true }, AMBIENT_LIT, true, true },
		{ "infinite emission, the sun and an omni light", Color(inf, 0, 0, 1), true, { true, false }, AMBIENT_LIT, true, false },
		{ "no emission, the sun, no ambient light", Color(0, 0, 0, 1), true, { false, false }, AMBIENT_OFF, true, true },
		{ "emission, the sun, a black ambient light", Color(0.1, 0.05, 0, 1), true, { false, false }, AMBIENT_BLACK, true, false },
	};
	const int px = 40, py = 24;
	const Vector3 at(-2 + (px + 0.5) / 16.0, 2 - (py + 0.5) / 16.0, 0);
	const Vector3 d(diffuse.r, diffuse.g, diffuse.b);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_EMISSION, c.emission);
		rasterizer->environment_set_enable_fx(env, VS::ENV_FX_AMBIENT_LIGHT, c.ambient != AMBIENT_OFF);
		rasterizer->environment_fx_set_param(env, VS::ENV_FX_PARAM_AMBIENT_LIGHT_COLOR, c.ambient == AMBIENT_BLACK ? Color(0, 0, 0) : ambient);
		std::vector<RID> lights;
		if (c.sun)
			lights.push_back(sun_i);
		for (int k = 0; k < 2; k++) {
			if (c.omni[k])
				lights.push_back(omni_i[k]);
		}
		draw(lights, { mesh }, &instance, env); // takes the new emission in
		const Image flat = draw(lights, { mesh }, &instance, env);
		// One material change, and one more where the light's type changes
		// (the sun's pass, then the omni light's), whatever programs the
		// first and the additive passes take.
		EXPECT_EQ(rasterizer->get_render_info(VS::INFO_MATERIAL_CHANGES_IN_FRAME), c.sun && (c.omni[0] || c.omni[1]) ? 2 : 1);
		const uint64_t version = ms.get_version();
		EXPECT_TRUE(version & ((uint64_t)1 << MS::FLAT_DIFFUSE));
		EXPECT_EQ(bool(version & ((uint64_t)1 << MS::NO_AMBIENT)), c.no_ambient);
		EXPECT_EQ(bool(version & ((uint64_t)1 << MS::NO_EMISSION)), c.no_emission);
		if (!std::isfinite(c.emission.r))
			continue;
		const Vector3 a = c.ambient == AMBIENT_LIT ? Vector3(ambient.r, ambient.g, ambient.b) : Vector3();
		Vector3 v = a * d + Vector3(c.emission.r, c.emission.g, c.emission.b);
		if (c.sun)
			v += d * 0.5;
		for (int k = 0; k < 2; k++) {
			if (!c.omni[k])
				continue;
			const float len = (omni_at[k] - at).length();
			v += d * ((omni_at[k].z - at.z) / len * (1 - len / omni_radius));
		}
		EXPECT_RGB_NEAR(image_pixel(flat, px, py), Color(v.x, v.y, v.z));

		rasterizer->fixed_material_set_texture(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, white);
		const Image textured = draw(lights, { mesh }, &instance, env);
		EXPECT_FALSE(ms.get_version() & ((uint64_t)1 << MS::FLAT_DIFFUSE));
		EXPECT_TRUE(image_to_rgba(flat).rgba == image_to_rgba(textured).rgba) << "the general program gives other bytes";
		rasterizer->fixed_material_set_texture(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, RID());
	}
}

// A program leaves out the terms its material's constants make identities:
// the product by a fixed material's diffuse of exactly (1, 1, 1, 1)
// (WHITE_DIFFUSE), the emission add of a material without emission or of
// an additive draw, and the ambient add of the default material's
// additive draws (NO_EMISSION, NO_AMBIENT; the bits of the last draw's
// program). Textured, so not the programs of flat colours. Each picture is
// the same to the byte as with no term left out, and a pixel is the
// lights' terms computed here. A diffuse white but in one channel or in
// its alpha (drawn half over the clear black), an infinite emission in an
// additive draw (inf * 0 is NaN), an emission texture in an additive draw
// or a user's code keep their terms.
TEST_F(RasterizerGLES2DrawTest, ProgramsLeaveOutTheTermsTheirConstantsMakeIdentities) {
	const Color texel(0.8, 0.6, 0.4, 1), ambient(0.1, 0.1, 0.1);
	const float omni_radius = 4;
	RID tex = texture(1, 1, [&](int, int) { return texel; });
	RID white = texture(1, 1, [](int, int) { return Color(1, 1, 1, 1); });
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_texture(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, tex);
	RID mesh = quad(material);
	RID plain = quad(RID()); // the default material: diffuse 0.9
	RID user = own(rasterizer->shader_create(VS::SHADER_MATERIAL));
	rasterizer->shader_set_code(user, "", "uniform color fmp_diffuse; DIFFUSE = vec3(0.8, 0.6, 0.4) * fmp_diffuse.rgb;", "", 0, 0, 0);
	LitByThree scene;
	lit_by_three(ambient, omni_radius, scene);
	MS &ms = rasterizer->get_material_shader();

	const float inf = std::numeric_limits<float>::infinity();
	enum Kind {
		FIXED,
		EMISSION_TEXTURE,
		HALF_OVER, // drawn with its alpha over the background
		USER_CODE,
		DEFAULT_MATERIAL,
	};
	struct Case {
		const char *name;
		Kind kind;
		Color diffuse, emission;
		bool sun, omni;
		bool white, no_emission, no_ambient; // the last draw's program
	};
	const Color none(0, 0, 0, 1), glow(0.1, 0.05, 0, 1);
	// The user's code last: the material keeps it.
	const std::vector<Case> cases = {
		{ "white, no emission, the sun", FIXED, Color(1, 1, 1, 1), none, true, false, true, true, false },
		{ "white, emission, the sun", FIXED, Color(1, 1, 1, 1), glow, true, false, true, false, false },
		{ "white, emission, the sun and an omni light", FIXED, Color(1, 1, 1, 1), glow, true, true, true, true, false },
		{ "white but green, the sun", FIXED, Color(1, 0.5, 1, 1), none, true, false, false, true, false },
		{ "white but half transparent, the sun", HALF_OVER, Color(1, 1, 1, 0.5), none, true, false, false, true, false },
		{ "infinite emission, the sun and an omni light", FIXED, Color(1, 1, 1, 1), Color(inf, 0, 0, 1), true, true, true, false, false },
		{ "emission texture, the sun and an omni light", EMISSION_TEXTURE, Color(1, 1, 1, 1), glow, true, true, true, false, false },
		{ "a user's code of a white uniform", USER_CODE, Color(1, 1, 1, 1), none, true, false, false, false, false },
		{ "the default material, the sun and an omni light", DEFAULT_MATERIAL, Color(0.9, 0.9, 0.9, 1), none, true, true, false, false, true },
		{ "the default material, the sun", DEFAULT_MATERIAL, Color(0.9, 0.9, 0.9, 1), none, true, false, false, false, false },
	};
	// Near the quad's corner, where no channel reaches 1.
	const int px = 46, py = 17;
	const Vector3 at(-2 + (px + 0.5) / 16.0, 2 - (py + 0.5) / 16.0, 0);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, c.diffuse);
		rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_EMISSION, c.emission);
		rasterizer->fixed_material_set_texture(material, VS::FIXED_MATERIAL_PARAM_EMISSION, c.kind == EMISSION_TEXTURE ? white : RID());
		rasterizer->fixed_material_set_flag(material, VS::FIXED_MATERIAL_FLAG_USE_ALPHA, c.kind == HALF_OVER);
		if (c.kind == USER_CODE) {
			rasterizer->begin_frame(); // the fixed settings' own shader first
			rasterizer->material_set_shader(material, user);
		}
		std::vector<RID> lights;
		if (c.sun)
			lights.push_back(scene.sun_i);
		if (c.omni)
			lights.push_back(scene.omni_i[0]);
		RID drawn = c.kind == DEFAULT_MATERIAL ? plain : mesh;
		draw(lights, { drawn }, &scene.instance, scene.env); // takes the new settings in
		const Image left_out = draw(lights, { drawn }, &scene.instance, scene.env);
		const uint64_t version = ms.get_version();
		EXPECT_FALSE(version & ((uint64_t)1 << MS::FLAT_DIFFUSE));
		EXPECT_EQ(bool(version & ((uint64_t)1 << MS::WHITE_DIFFUSE)), c.white);
		EXPECT_EQ(bool(version & ((uint64_t)1 << MS::NO_EMISSION)), c.no_emission);
		EXPECT_EQ(bool(version & ((uint64_t)1 << MS::NO_AMBIENT)), c.no_ambient);

		rasterizer->set_identity_terms_left_out(false);
		const Image kept = draw(lights, { drawn }, &scene.instance, scene.env);
		rasterizer->set_identity_terms_left_out(true);
		EXPECT_FALSE(ms.get_version() & (((uint64_t)1 << MS::WHITE_DIFFUSE) | ((uint64_t)1 << MS::NO_EMISSION) | ((uint64_t)1 << MS::NO_AMBIENT)));
		EXPECT_TRUE(image_to_rgba(left_out).rgba == image_to_rgba(kept).rgba) << "leaving the terms out gives other bytes";

		if (!std::isfinite(c.emission.r))
			continue;
		const Vector3 d = c.kind == DEFAULT_MATERIAL ? Vector3(0.9, 0.9, 0.9) : Vector3(texel.r * c.diffuse.r, texel.g * c.diffuse.g, texel.b * c.diffuse.b);
		Vector3 v = Vector3(ambient.r, ambient.g, ambient.b) * d + Vector3(c.emission.r, c.emission.g, c.emission.b);
		if (c.sun)
			v += d * 0.5;
		if (c.omni) {
			const float len = (scene.omni_at[0] - at).length();
			v += d * ((scene.omni_at[0].z - at.z) / len * (1 - len / omni_radius));
		}
		if (c.kind == HALF_OVER)
			v *= c.diffuse.a; // over the clear black
		EXPECT_RGB_NEAR(image_pixel(left_out, px, py), Color(v.x, v.y, v.z));
	}
}

// Where flat varyings are offered, the per-pixel programs of flat colours
// take the light's and the draw's values through them (DRAW_VALUES_FLAT):
// the same bytes as the uniforms give, for a sun of energy 0.8 with an
// omni light's additive pass, two omni lights, fog, and an omni light
// fading by a power of 2. The sun's term is checked in a pixel.
TEST_F(RasterizerGLES2DrawTest, DrawValuesThroughFlatVaryingsGiveTheBytesOfUniforms) {
	MS &ms = rasterizer->get_material_shader();
	const uint64_t varyings_bit = (uint64_t)1 << MS::DRAW_VALUES_FLAT;
	if (!(ms.get_version() & varyings_bit))
		GTEST_SKIP() << "no flat varyings on this GL";
	const Color diffuse(0.3, 0.4, 0.5, 1), emission(0.05, 0, 0.1, 1), ambient(0.1, 0.1, 0.1);
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, diffuse);
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_EMISSION, emission);
	RID mesh = quad(material);
	LitByThree scene;
	lit_by_three(ambient, 4, scene);
	rasterizer->light_set_var(scene.sun, VS::LIGHT_PARAM_ENERGY, 0.8);
	struct Case {
		const char *name;
		bool sun, fog;
		float omni_power;
	};
	const std::vector<Case> cases = {
		{ "the sun and an omni light", true, false, 1 },
		{ "two omni lights", false, false, 1 },
		{ "the sun and an omni light, fog", true, true, 1 },
		{ "two omni lights, fog", false, true, 1 },
		{ "the sun and an omni light fading by a power of 2", true, false, 2 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		rasterizer->environment_set_enable_fx(scene.env, VS::ENV_FX_FOG, c.fog);
		rasterizer->environment_fx_set_param(scene.env, VS::ENV_FX_PARAM_FOG_BEGIN, 1.0);
		rasterizer->light_set_var(scene.omni, VS::LIGHT_PARAM_ATTENUATION, c.omni_power);
		std::vector<RID> lights = { scene.omni_i[0] };
		lights.insert(lights.begin(), c.sun ? scene.sun_i : scene.omni_i[1]);
		draw(lights, { mesh }, &scene.instance, scene.env); // takes the new settings in
		const Image varyings = draw(lights, { mesh }, &scene.instance, scene.env);
		EXPECT_TRUE(ms.get_version() & varyings_bit);
		EXPECT_TRUE(ms.get_version() & ((uint64_t)1 << MS::FLAT_DIFFUSE));
		ms.set_conditional(MS::DRAW_VALUES_FLAT, false);
		const Image uniforms = draw(lights, { mesh }, &scene.instance, scene.env);
		EXPECT_FALSE(ms.get_version() & varyings_bit);
		ms.set_conditional(MS::DRAW_VALUES_FLAT, true);
		EXPECT_TRUE(image_to_rgba(varyings).rgba == image_to_rgba(uniforms).rgba) << "flat varyings give other bytes";
	}
	// The sun alone: ambient, emission and N.L 0.5 at energy 0.8.
	rasterizer->environment_set_enable_fx(scene.env, VS::ENV_FX_FOG, false);
	const Image sun = draw({ scene.sun_i }, { mesh }, &scene.instance, scene.env);
	EXPECT_TRUE(ms.get_version() & varyings_bit);
	const Vector3 d(diffuse.r, diffuse.g, diffuse.b);
	const Vector3 v = Vector3(ambient.r, ambient.g, ambient.b) * d + Vector3(emission.r, emission.g, emission.b) + d * (0.5 * 0.8);
	EXPECT_RGB_NEAR(image_pixel(sun, 32, 32), Color(v.x, v.y, v.z));
}

// A surface holds face normals when each of its triangles carries one
// normal at its three corners, as packed; only those take N.L from their
// vertices under a directional light.
TEST_F(RasterizerGLES2DrawTest, SurfacesOfOneNormalATriangleAreFound) {
	struct Case {
		const char *name;
		VS::PrimitiveType primitive;
		bool indexed, normals;
		Vector3 last_normal; // the last corner's; the others (0, 0, 1)
		bool face_normals;
	};
	const std::vector<Case> cases = {
		{ "indexed, one normal", VS::PRIMITIVE_TRIANGLES, true, true, Vector3(0, 0, 1), true },
		{ "as given, one normal", VS::PRIMITIVE_TRIANGLES, false, true, Vector3(0, 0, 1), true },
		{ "indexed, a corner apart", VS::PRIMITIVE_TRIANGLES, true, true, Vector3(0, 0.6, 0.8), false },
		{ "as given, a corner apart", VS::PRIMITIVE_TRIANGLES, false, true, Vector3(0, 0.6, 0.8), false },
		{ "no normals", VS::PRIMITIVE_TRIANGLES, false, false, Vector3(0, 0, 1), false },
		{ "a strip", VS::PRIMITIVE_TRIANGLE_STRIP, false, true, Vector3(0, 0, 1), false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Two triangles; the second one's last corner takes last_normal.
		const Vector3 corners[4] = { Vector3(-1, 1, 0), Vector3(1, 1, 0), Vector3(1, -1, 0), Vector3(-1, -1, 0) };
		const int order[6] = { 0, 1, 2, 0, 2, 3 };
		DVector<Vector3> v, n;
		DVector<int> idx;
		for (int i = 0; i < (c.indexed ? 4 : 6); i++) {
			v.push_back(corners[c.indexed ? i : order[i]]);
			n.push_back(i == (c.indexed ? 3 : 5) ? c.last_normal : Vector3(0, 0, 1));
		}
		for (int i : order)
			idx.push_back(i);
		Array a;
		a.resize(VS::ARRAY_MAX);
		a[VS::ARRAY_VERTEX] = v;
		if (c.normals)
			a[VS::ARRAY_NORMAL] = n;
		if (c.indexed)
			a[VS::ARRAY_INDEX] = idx;
		RID mesh = own(rasterizer->mesh_create());
		rasterizer->mesh_add_surface(mesh, c.primitive, a, Array(), false);
		ASSERT_EQ(rasterizer->mesh_get_surface_count(mesh), 1);
		EXPECT_EQ(rasterizer->get_surface_face_normals(mesh, 0), c.face_normals);
	}
}

// Under a directional light the per-pixel programs take a face-normal
// surface's N.L from its vertices (FACE_NORMALS): the picture is the one
// the normalized normal of each pixel gives, within 1 a channel, first or
// additive, with fog, double-sided, and for the element's second
// directional light, and for a multimesh; where one side of the faces is
// drawn the vertices also make the whole colour, the same bytes. The sun's
// term is checked in a pixel.
TEST_F(RasterizerGLES2DrawTest, FaceNormalsTakeNDotLFromTheirVertices) {
	MS &ms = rasterizer->get_material_shader();
	const uint64_t face_bit = (uint64_t)1 << MS::FACE_NORMALS, one_side_bit = (uint64_t)1 << MS::ONE_SIDE_DRAWN;
	const Color diffuse(0.3, 0.4, 0.5, 1), emission(0.05, 0, 0.1, 1), ambient(0.1, 0.1, 0.1);
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, diffuse);
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_EMISSION, emission);
	// No specular: its half vector differs from pixel to pixel.
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_SPECULAR, Color(0, 0, 0, 1));
	RID mesh = quad(material);
	ASSERT_TRUE(rasterizer->get_surface_face_normals(mesh, 0));
	LitByThree scene;
	lit_by_three(ambient, 4, scene);
	rasterizer->light_set_var(scene.sun, VS::LIGHT_PARAM_ENERGY, 0.8);
	RID low_sun = own(rasterizer->light_instance_create(scene.sun));
	rasterizer->light_instance_set_transform(low_sun, Transform(Matrix3(Vector3(0, 1, 0), Math::deg2rad(-70.0)), Vector3()));
	struct Case {
		const char *name;
		std::vector<RID> lights;
		bool fog, double_sided;
	};
	const std::vector<Case> cases = {
		{ "the sun", { scene.sun_i }, false, false },
		{ "the sun and an omni light", { scene.sun_i, scene.omni_i[0] }, false, false },
		{ "the sun, fog", { scene.sun_i }, true, false },
		{ "the sun, double-sided", { scene.sun_i }, false, true },
		{ "two suns", { scene.sun_i, low_sun }, false, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		rasterizer->environment_set_enable_fx(scene.env, VS::ENV_FX_FOG, c.fog);
		rasterizer->environment_fx_set_param(scene.env, VS::ENV_FX_PARAM_FOG_BEGIN, 1.0);
		rasterizer->material_set_flag(material, VS::MATERIAL_FLAG_DOUBLE_SIDED, c.double_sided);
		draw(c.lights, { mesh }, &scene.instance, scene.env); // takes the new settings in
		const Image from_vertices = draw(c.lights, { mesh }, &scene.instance, scene.env);
		if (c.lights.size() == 1) {
			EXPECT_TRUE(ms.get_version() & face_bit);
			// One side drawn: the vertices make the whole colour too.
			EXPECT_EQ(bool(ms.get_version() & one_side_bit), !c.double_sided);
		}
		rasterizer->set_face_colors_from_vertices(false);
		const Image colour_per_pixel = draw(c.lights, { mesh }, &scene.instance, scene.env);
		EXPECT_FALSE(ms.get_version() & one_side_bit);
		rasterizer->set_face_colors_from_vertices(true);
		rasterizer->set_face_normals_from_vertices(false);
		const Image per_pixel = draw(c.lights, { mesh }, &scene.instance, scene.env);
		EXPECT_FALSE(ms.get_version() & face_bit);
		rasterizer->set_face_normals_from_vertices(true);
		// The colour made at the vertices is the pixels' own arithmetic:
		// the same bytes.
		EXPECT_EQ(image_to_rgba(from_vertices).rgba, image_to_rgba(colour_per_pixel).rgba);
		const std::vector<uint8_t> a = image_to_rgba(from_vertices).rgba, b = image_to_rgba(per_pixel).rgba;
		ASSERT_EQ(a.size(), b.size());
		int worst = 0;
		for (size_t i = 0; i < a.size(); i++)
			worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
		EXPECT_LE(worst, 1);
	}
	// The sun alone: ambient, emission and N.L 0.5 at energy 0.8.
	rasterizer->environment_set_enable_fx(scene.env, VS::ENV_FX_FOG, false);
	rasterizer->material_set_flag(material, VS::MATERIAL_FLAG_DOUBLE_SIDED, false);
	const Image sun = draw({ scene.sun_i }, { mesh }, &scene.instance, scene.env);
	EXPECT_TRUE(ms.get_version() & face_bit);
	const Vector3 d(diffuse.r, diffuse.g, diffuse.b);
	const Vector3 v = Vector3(ambient.r, ambient.g, ambient.b) * d + Vector3(emission.r, emission.g, emission.b) + d * (0.5 * 0.8);
	EXPECT_RGB_NEAR(image_pixel(sun, 32, 32), Color(v.x, v.y, v.z));

	// A multimesh of the quad takes N.L from its vertices too: two
	// half-size instances, at x = -1 as it is and at x = 1 turned 40
	// degrees about y (N.L 0.5 cos 40), lit as each pixel's normal lights
	// them.
	RID mm = own(rasterizer->multimesh_create());
	rasterizer->multimesh_set_mesh(mm, mesh);
	rasterizer->multimesh_set_instance_count(mm, 2);
	const float turn = Math::deg2rad(40.0);
	Transform plain(Matrix3(), Vector3(-1, 0, 0)), turned(Matrix3(Vector3(0, 1, 0), turn), Vector3(1, 0, 0));
	plain.basis.scale(Vector3(0.5, 0.5, 0.5));
	turned.basis.scale(Vector3(0.5, 0.5, 0.5));
	rasterizer->multimesh_instance_set_transform(mm, 0, plain);
	rasterizer->multimesh_instance_set_transform(mm, 1, turned);
	rasterizer->multimesh_set_aabb(mm, AABB(Vector3(-2, -1, -1), Vector3(4, 2, 2)));
	auto draw_mm = [&]() {
		begin_view(scene.env);
		rasterizer->add_light(scene.sun_i);
		rasterizer->add_multimesh(mm, &scene.instance);
		rasterizer->end_scene();
		return end_view();
	};
	draw_mm();
	const Image mm_from_vertices = draw_mm();
	EXPECT_TRUE(ms.get_version() & face_bit);
	rasterizer->set_face_normals_from_vertices(false);
	const Image mm_per_pixel = draw_mm();
	rasterizer->set_face_normals_from_vertices(true);
	const std::vector<uint8_t> a = image_to_rgba(mm_from_vertices).rgba, b = image_to_rgba(mm_per_pixel).rgba;
	ASSERT_EQ(a.size(), b.size());
	int worst = 0;
	for (size_t i = 0; i < a.size(); i++)
		worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
	EXPECT_LE(worst, 1);
	EXPECT_RGB_NEAR(image_pixel(mm_from_vertices, 16, 32), Color(v.x, v.y, v.z));
	const Vector3 t = Vector3(ambient.r, ambient.g, ambient.b) * d + Vector3(emission.r, emission.g, emission.b) + d * (0.5 * std::cos(turn) * 0.8);
	EXPECT_RGB_NEAR(image_pixel(mm_from_vertices, 48, 32), Color(t.x, t.y, t.z));
}

// A mirrored instance (its transform turns the faces inside out) turns its
// normals back: one quad drawn as itself on the left and mirrored onto the
// right, one after the other on the same material, is lit alike on both
// sides by the sun, with ambient light, per pixel. Lit per vertex the
// mirrored quad's turned normals face away from the light (no side seen
// turns them back there): ambient light alone. The plain instance's
// program takes its normals as they come (NORMAL_MULT_ONE), the mirrored
// one's turns them.
TEST_F(RasterizerGLES2DrawTest, AMirroredInstanceBesideAPlainOneIsLitAlike) {
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.5, 0.5, 0.5, 1));
	RID mesh = quad(material, Rect2(-1.75, -0.75, 1.5, 1.5));
	LitByThree scene;
	lit_by_three(Color(0.2, 0.2, 0.2), 0.25, scene);
	MS &ms = rasterizer->get_material_shader();
	const uint64_t unit_bit = (uint64_t)1 << MS::NORMAL_MULT_ONE;
	for (bool fragment : { true, false }) {
		SCOPED_TRACE(fragment ? "per pixel" : "per vertex");
		rasterizer->set_fragment_lighting(fragment);
		for (int mirrored_first = 0; mirrored_first < 2; mirrored_first++) {
			SCOPED_TRACE(mirrored_first ? "mirrored first" : "plain first");
			Rasterizer::InstanceData plain, mirrored;
			mirrored.transform.basis.scale(Vector3(-1, 1, 1));
			mirrored.mirror = true;
			std::vector<std::pair<RID, Rasterizer::InstanceData *>> each = { { mesh, &plain }, { mesh, &mirrored } };
			if (mirrored_first)
				std::swap(each[0], each[1]);
			const Image img = draw_each({ scene.sun_i }, each, scene.env);
			// The program of the instance drawn last is left bound.
			EXPECT_EQ(bool(ms.get_version() & unit_bit), bool(mirrored_first));
			// 0.2 of the 0.5 diffuse, and N.L 0.5 of it.
			EXPECT_RGB_NEAR(image_pixel(img, 8, 32), Color(0.35, 0.35, 0.35));
			const float mirrored_lit = fragment ? 0.35 : 0.1;
			EXPECT_RGB_NEAR(image_pixel(img, 56, 32), Color(mirrored_lit, mirrored_lit, mirrored_lit));
		}
	}
	rasterizer->set_fragment_lighting(true);
}

// Through a perspective about the view axis the programs place each vertex
// by the projection's two factors and its z row (PERSPECTIVE_ON_AXIS),
// through an orthogonal projection by its x, y and z rows with w 1
// (AFFINE_PROJECTION): the same bytes as the whole product gives, for a
// quad tilted away from the camera (its depth changing across it) under
// the sun and two omni lights added over it, lit per pixel and per
// vertex. An off-axis frustum keeps the whole product, and shows the quad
// shifted by its centre, checked in two pixels.
TEST_F(RasterizerGLES2DrawTest, ProjectionsPlaceVerticesWithoutTheirZeroTerms) {
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.5, 0.5, 0.5, 1));
	RID mesh = quad(material, Rect2(-0.8, -0.8, 1.6, 1.6));
	LitByThree scene;
	lit_by_three(Color(0.1, 0.1, 0.1), 1.5, scene);
	scene.instance.transform.basis = Matrix3(Vector3(1, 0, 0), Math::deg2rad(-40.0));
	MS &ms = rasterizer->get_material_shader();
	enum Projection {
		PERSPECTIVE,
		PERSPECTIVE_FLIPPED,
		OFF_AXIS,
		ORTHOGONAL,
	};
	struct Case {
		const char *name;
		Projection projection;
		bool on_axis, affine;
	};
	const Case cases[] = {
		{ "a perspective", PERSPECTIVE, true, false },
		{ "a perspective of a horizontal angle", PERSPECTIVE_FLIPPED, true, false },
		{ "an off-axis frustum", OFF_AXIS, false, false },
		{ "an orthogonal projection", ORTHOGONAL, false, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		switch (c.projection) {
			case PERSPECTIVE:
				view_projection.set_perspective(75, 1, 0.5, 10);
				break;
			case PERSPECTIVE_FLIPPED:
				view_projection.set_perspective(75, 1.25, 0.5, 10, true);
				break;
			case OFF_AXIS:
				// The window of [0.25, 1.25] x [-0.5, 0.5] at the near plane.
				view_projection.set_frustum(0.25, 1.25, -0.5, 0.5, 1, 10);
				break;
			case ORTHOGONAL:
				view_projection.set_orthogonal(-1.5, 1.5, -1.5, 1.5, 0.5, 10);
				break;
		}
		EXPECT_EQ(RasterizerGLES2::_projection_on_axis(view_projection), c.on_axis);
		EXPECT_EQ(RasterizerGLES2::_projection_affine(view_projection), c.affine);
		for (bool fragment : { true, false }) {
			SCOPED_TRACE(fragment ? "per pixel" : "per vertex");
			rasterizer->set_fragment_lighting(fragment);
			const std::vector<RID> lights = { scene.sun_i, scene.omni_i[0], scene.omni_i[1] };
			const Image left_out = draw(lights, { mesh }, &scene.instance, scene.env);
			EXPECT_EQ(bool(ms.get_version() & ((uint64_t)1 << MS::PERSPECTIVE_ON_AXIS)), c.on_axis);
			EXPECT_EQ(bool(ms.get_version() & ((uint64_t)1 << MS::AFFINE_PROJECTION)), c.affine);
			rasterizer->set_projection_zeros_left_out(false);
			const Image whole = draw(lights, { mesh }, &scene.instance, scene.env);
			rasterizer->set_projection_zeros_left_out(true);
			EXPECT_FALSE(ms.get_version() & (((uint64_t)1 << MS::PERSPECTIVE_ON_AXIS) | ((uint64_t)1 << MS::AFFINE_PROJECTION)));
			EXPECT_TRUE(image_to_rgba(left_out).rgba == image_to_rgba(whole).rgba) << "the factors alone give other bytes";
			if (c.projection == OFF_AXIS) {
				// The quad's right edge (x 0.8, 2 from the eye on the
				// middle row) lands at 0.4 on the near plane, 0.15 of the
				// window from its left side, 9.6 pixels in: left of it the
				// quad, right of it the background (as in the corner).
				const Color quad_pixel = image_pixel(left_out, 4, 32), beside = image_pixel(left_out, 30, 32);
				EXPECT_RGB_NEAR(beside, image_pixel(left_out, 62, 1));
				EXPECT_GT(std::fabs(quad_pixel.r - beside.r), 0.05);
			}
		}
	}
	rasterizer->set_fragment_lighting(true);
}

// Elements that differ only in their transforms are drawn in runs, each
// with its matrices and its draw alone: the same bytes, frame statistics
// and GL state after the frame as the whole walk gives every element. A
// grid of tiles of one mesh under the sun and two omni lights: all alike
// (a run a light); broken into runs by tiles of another material,
// mirrored, turned to the camera, scaled by their depth, skinned, blended,
// lit by one omni light or by none, with a large plane behind them; lit by
// the omni lights alone, so that the second light's draws mix first and
// additive ones; and four large tiles whose additive draws are each cut to
// the omni light's reach; and tiles of six corners without indices, kept
// as four vertices drawn through indices or drawn as listed. Each with
// per-pixel and per-vertex lighting. A tile lit by the sun alone is
// checked in a pixel.
TEST_F(RasterizerGLES2DrawTest, RunsOfElementsDrawAsTheWholeWalk) {
	const Color diffuse_a(0.5, 0.5, 0.5, 1), ambient(0.1, 0.1, 0.1);
	auto material = [&](const Color &p_diffuse) {
		RID m = own(rasterizer->fixed_material_create());
		rasterizer->fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, p_diffuse);
		return m;
	};
	const RID mat_a = material(diffuse_a), mat_b = material(Color(0.8, 0.4, 0.2, 1)), mat_alpha = material(Color(0.2, 0.6, 0.9, 0.5));
	const RID mat_add = material(Color(0.3, 0.2, 0.1, 1)), mat_plane = material(diffuse_a);
	rasterizer->fixed_material_set_flag(mat_alpha, VS::FIXED_MATERIAL_FLAG_USE_ALPHA, true);
	rasterizer->material_set_blend_mode(mat_add, VS::MATERIAL_BLEND_MODE_ADD);
	const Rect2 tile_rect(-0.2, -0.2, 0.4, 0.4);
	const RID tile_a = quad(mat_a, tile_rect), tile_alpha = quad(mat_alpha, tile_rect), tile_add = quad(mat_add, tile_rect);
	const RID large_tile = quad(mat_a, Rect2(-0.8, -0.8, 1.6, 1.6)), plane = quad(mat_plane, Rect2(-1.9, -1.9, 3.8, 3.8));
	// The tile as six corners without indices: equal at the shared
	// diagonal, so kept as four vertices drawn through their indices, or
	// each of its own UV, so drawn as listed.
	auto listed_tile = [&](bool p_welded) {
		Array a;
		a.resize(VS::ARRAY_MAX);
		DVector<Vector3> v, n;
		DVector<Vector2> uv;
		const Vector2 lo = tile_rect.pos, hi = tile_rect.pos + tile_rect.size;
		const Vector3 corners[4] = { Vector3(lo.x, hi.y, 0), Vector3(hi.x, hi.y, 0), Vector3(hi.x, lo.y, 0), Vector3(lo.x, lo.y, 0) };
		int k = 0;
		for (int i : { 0, 1, 2, 0, 2, 3 }) {
			v.push_back(corners[i]);
			n.push_back(Vector3(0, 0, 1));
			uv.push_back(p_welded ? Vector2(i, 0) : Vector2(k++, 1));
		}
		a[VS::ARRAY_VERTEX] = v;
		a[VS::ARRAY_NORMAL] = n;
		a[VS::ARRAY_TEX_UV] = uv;
		RID mesh = own(rasterizer->mesh_create());
		rasterizer->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, a, Array(), false);
		rasterizer->mesh_surface_set_material(mesh, 0, mat_a, false);
		return mesh;
	};
	const RID welded_tile = listed_tile(true), corners_tile = listed_tile(false);
	// The tile of material a on bone 0, which moves it nowhere.
	RID skinned_tile = own(rasterizer->mesh_create());
	{
		Array a;
		a.resize(VS::ARRAY_MAX);
		DVector<Vector3> v, n;
		DVector<float> bones, weights;
		for (const Vector2 &p : { Vector2(-0.2, 0.2), Vector2(0.2, 0.2), Vector2(0.2, -0.2), Vector2(-0.2, 0.2), Vector2(0.2, -0.2), Vector2(-0.2, -0.2) }) {
			v.push_back(Vector3(p.x, p.y, 0));
			n.push_back(Vector3(0, 0, 1));
			for (int k = 0; k < 4; k++) {
				bones.push_back(0);
				weights.push_back(k == 0 ? 1 : 0);
			}
		}
		a[VS::ARRAY_VERTEX] = v;
		a[VS::ARRAY_NORMAL] = n;
		a[VS::ARRAY_BONES] = bones;
		a[VS::ARRAY_WEIGHTS] = weights;
		rasterizer->mesh_add_surface(skinned_tile, VS::PRIMITIVE_TRIANGLES, a, Array(), false);
		rasterizer->mesh_surface_set_material(skinned_tile, 0, mat_a, false);
	}
	RID skeleton = own(rasterizer->skeleton_create());
	rasterizer->skeleton_resize(skeleton, 1);
	rasterizer->skeleton_bone_set_transform(skeleton, 0, Transform());
	LitByThree scene;
	lit_by_three(ambient, 1.5, scene);

	enum Kind {
		PLAIN,
		OTHER_MATERIAL, // the same mesh, its material overridden
		MIRRORED,
		BILLBOARD, // turned away from the camera by its own basis
		DEPTH_SCALED,
		SKINNED,
		ALPHA,
		ADDED,
		NO_OMNI,
		SECOND_OMNI_ONLY,
	};
	struct Case {
		const char *name;
		bool sun, plane;
		int side; // tiles a row of the grid, over 4 units
		// Tile by tile, row by row from the top left; the rest plain, lit
		// by both omni lights.
		std::vector<std::pair<int, Kind>> odd;
		// The camera set again, elsewhere, after the elements were added.
		bool camera_moved = false;
		// The plain tile's indices: its own, welded corners or none.
		enum { INDEXED, WELDED, LISTED } tile = INDEXED;
	};
	const std::vector<Case> cases = {
		{ "alike", true, false, 8, {}, false },
		{ "the camera moved after the elements were added", true, true, 8, { { 13, MIRRORED } }, true },
		{ "broken", true, true, 8, {
		                               { 3, OTHER_MATERIAL },
		                               { 4, OTHER_MATERIAL },
		                               { 13, MIRRORED },
		                               { 17, BILLBOARD },
		                               { 19, DEPTH_SCALED },
		                               { 21, SKINNED },
		                               { 26, ALPHA },
		                               { 27, ALPHA },
		                               { 28, ADDED },
		                               { 29, ALPHA },
		                               { 30, SKINNED },
		                               { 33, NO_OMNI },
		                               { 34, NO_OMNI },
		                               { 38, SECOND_OMNI_ONLY },
		                               { 45, OTHER_MATERIAL },
		                               { 46, MIRRORED },
		                               { 52, NO_OMNI },
		                               { 58, SECOND_OMNI_ONLY },
		                               { 61, BILLBOARD },
		                           },
		  false },
		{ "the omni lights alone", false, false, 8, { { 10, SECOND_OMNI_ONLY }, { 11, SECOND_OMNI_ONLY }, { 20, SECOND_OMNI_ONLY }, { 27, SECOND_OMNI_ONLY }, { 35, SECOND_OMNI_ONLY }, { 36, SECOND_OMNI_ONLY } }, false },
		{ "large tiles, cut", true, false, 2, {}, false },
		{ "welded corners", true, true, 8, { { 13, MIRRORED }, { 33, NO_OMNI }, { 38, SECOND_OMNI_ONLY } }, false, Case::WELDED },
		{ "listed corners", true, true, 8, { { 13, MIRRORED }, { 33, NO_OMNI }, { 38, SECOND_OMNI_ONLY } }, false, Case::LISTED },
	};
	static const VS::RenderInfo infos[] = { VS::INFO_OBJECTS_IN_FRAME, VS::INFO_VERTICES_IN_FRAME, VS::INFO_MATERIAL_CHANGES_IN_FRAME, VS::INFO_SHADER_CHANGES_IN_FRAME, VS::INFO_SURFACE_CHANGES_IN_FRAME, VS::INFO_DRAW_CALLS_IN_FRAME };
	static const GLenum states[] = { GL_CURRENT_PROGRAM, GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_ARRAY_BUFFER_BINDING, GL_SCISSOR_TEST, GL_BLEND, GL_DEPTH_WRITEMASK, GL_DEPTH_TEST, GL_CULL_FACE, GL_CULL_FACE_MODE, GL_FRONT_FACE, GL_ACTIVE_TEXTURE };
	struct Frame {
		RGBAPicture picture;
		std::vector<int> info;
		std::vector<GLint> state;
		uint32_t run_draws = 0;
	};
	frame_size = 256; // 64 pixels a unit
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const int tiles = c.side * c.side;
		const float step = 4.0f / c.side;
		std::vector<Rasterizer::InstanceData> instances(tiles + 1);
		std::vector<std::pair<RID, Rasterizer::InstanceData *>> each;
		for (int k = 0; k < tiles; k++) {
			Kind kind = PLAIN;
			for (const std::pair<int, Kind> &o : c.odd) {
				if (o.first == k)
					kind = o.second;
			}
			Rasterizer::InstanceData &in = instances[k];
			in.transform.origin = Vector3(-2 + step * (k % c.side + 0.5f), 2 - step * (k / c.side + 0.5f), 0);
			if (kind != NO_OMNI && kind != SECOND_OMNI_ONLY)
				in.light_instances.push_back(scene.omni_i[0]);
			if (kind != NO_OMNI)
				in.light_instances.push_back(scene.omni_i[1]);
			if (kind == MIRRORED) {
				in.transform.basis.scale(Vector3(-1, 1, 1));
				in.mirror = true;
			}
			if (kind == BILLBOARD) {
				in.transform.basis = Matrix3(Vector3(0, 1, 0), Math::deg2rad(60.0));
				in.billboard = true;
			}
			in.depth_scale = kind == DEPTH_SCALED;
			if (kind == SKINNED)
				in.skeleton = skeleton;
			if (kind == OTHER_MATERIAL)
				in.material_override = mat_b;
			RID mesh = c.side == 2 ? large_tile : c.tile == Case::WELDED ? welded_tile : c.tile == Case::LISTED ? corners_tile : tile_a;
			if (kind == ALPHA)
				mesh = tile_alpha;
			else if (kind == ADDED)
				mesh = tile_add;
			else if (kind == SKINNED)
				mesh = skinned_tile;
			each.push_back({ mesh, &in });
		}
		if (c.plane) {
			Rasterizer::InstanceData &behind = instances[tiles];
			behind.transform.origin = Vector3(0, 0, -0.5);
			behind.light_instances = instances[0].light_instances;
			each.push_back({ plane, &behind });
		}
		auto frame = [&](bool p_runs) {
			rasterizer->set_forward_runs(p_runs);
			Frame f;
			const uint32_t before = rasterizer->get_forward_run_draws();
			begin_view(scene.env);
			if (c.sun)
				rasterizer->add_light(scene.sun_i);
			for (RID l : scene.omni_i)
				rasterizer->add_light(l);
			for (const std::pair<RID, Rasterizer::InstanceData *> &m : each)
				rasterizer->add_mesh(m.first, m.second);
			if (c.camera_moved) {
				CameraMatrix projection;
				projection.set_perspective(80, 1, 0.5, 10);
				Transform camera;
				camera.set_look_at(Vector3(0.6, -0.4, 2.4), Vector3(0.2, 0.1, 0), Vector3(0, 1, 0));
				rasterizer->set_camera(camera, projection, false);
			}
			rasterizer->end_scene();
			f.run_draws = rasterizer->get_forward_run_draws() - before;
			for (VS::RenderInfo info : infos)
				f.info.push_back(rasterizer->get_render_info(info));
			for (GLenum state : states) {
				GLint v = 0;
				glGetIntegerv(state, &v);
				f.state.push_back(v);
			}
			GLint box[4];
			glGetIntegerv(GL_SCISSOR_BOX, box);
			f.state.insert(f.state.end(), box, box + 4);
			f.picture = image_to_rgba(end_view());
			rasterizer->set_forward_runs(true);
			return f;
		};
		for (bool fragment : { true, false }) {
			SCOPED_TRACE(fragment ? "per-pixel lighting" : "per-vertex lighting");
			rasterizer->set_fragment_lighting(fragment);
			frame(true); // compiles the programs
			const Frame runs = frame(true), whole = frame(false);
			EXPECT_GT(runs.run_draws, 0u);
			EXPECT_EQ(whole.run_draws, 0u);
			EXPECT_EQ(runs.info, whole.info);
			EXPECT_EQ(runs.state, whole.state);
			EXPECT_TRUE(runs.picture.rgba == whole.picture.rgba) << "runs draw other bytes";
			if (c.odd.empty() || !c.sun || c.camera_moved)
				continue;
			// Tile 33's centre, lit by the sun alone (N.L 0.5) over the
			// ambient.
			const Vector3 lit = Vector3(diffuse_a.r, diffuse_a.g, diffuse_a.b) * (ambient.r + 0.5);
			const int px = 128 + (-1.75 + 0.5 * 1) * 64, py = 128 - (1.75 - 0.5 * 4) * 64;
			const uint8_t *p = &runs.picture.rgba[(py * runs.picture.width + px) * 4];
			for (int ch = 0; ch < 3; ch++)
				EXPECT_NEAR(p[ch], lit[ch] * 255, 2.5) << "channel " << ch;
		}
	}
	rasterizer->set_fragment_lighting(true);
	frame_size = 64;
}

// Lit per vertex, a material of single colours draws with its light
// products made on the CPU (FLAT_DIFFUSE: the corners carry the light times
// the diffuse colour; a first pass adds the ambient and emission products
// as made, or nothing for a zero one, an additive pass neither) and without
// the specular term of its black specular colour (NO_SPECULAR). One pass a
// light still: within 1 of each channel of the programs that multiply and
// add in each pixel, under the sun alone, with one, two and three omni
// lights, the omni lights alone, without ambient light, in fog, with a
// grey specular colour, whose term stays, half transparent (over the black
// background) and unshaded (the diffuse colour as it is, with the ambient
// and emission). The quad's centre pixel lies on
// the diagonal its two triangles share, so its light is that of the
// diagonal's two corners mixed, worked out here.
TEST_F(RasterizerGLES2DrawTest, VertexLightOfFlatColoursIsTheProductsInEachPixelWithinOne) {
	const Color diffuse(0.4, 0.3, 0.2, 1), emission(0.05, 0.02, 0, 1), ambient(0.1, 0.1, 0.1);
	const float radius = 2.5;
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, diffuse);
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_EMISSION, emission);
	RID mesh = quad(material);
	LitByThree scene;
	lit_by_three(ambient, radius, scene);
	const Vector3 omni_at[3] = { scene.omni_at[0], scene.omni_at[1], Vector3(-0.6, -0.4, 1.2) };
	RID third = own(rasterizer->light_instance_create(scene.omni));
	rasterizer->light_instance_set_transform(third, Transform(Matrix3(), omni_at[2]));
	scene.instance.light_instances.push_back(third);
	const RID omni_i[3] = { scene.omni_i[0], scene.omni_i[1], third };
	MS &ms = rasterizer->get_material_shader();
	const uint64_t flat_bit = (uint64_t)1 << MS::FLAT_DIFFUSE, specular_bit = (uint64_t)1 << MS::NO_SPECULAR;

	struct Case {
		const char *name;
		bool sun;
		int omnis;
		bool ambient, fog;
		float specular; // grey, at an exponent of 2
		bool unshaded;
		float alpha;
		const char *golden;
	};
	const std::vector<Case> cases = {
		{ "the sun", true, 0, true, false, 0, false, 1, nullptr },
		{ "the sun and an omni light", true, 1, true, false, 0, false, 1, nullptr },
		{ "the sun and two omni lights", true, 2, true, false, 0, false, 1, nullptr },
		{ "the sun and three omni lights", true, 3, true, false, 0, false, 1, "scene_vertex_lit_four_lights" },
		{ "two omni lights alone", false, 2, true, false, 0, false, 1, nullptr },
		{ "the sun and an omni light, no ambient light", true, 1, false, false, 0, false, 1, nullptr },
		{ "the sun and two omni lights, fog", true, 2, true, true, 0, false, 1, nullptr },
		{ "the sun, a grey specular colour", true, 0, true, false, 0.5, false, 1, nullptr },
		{ "the sun and two omni lights, half transparent", true, 2, true, false, 0, false, 0.5, nullptr },
		{ "unshaded, under the sun", true, 0, true, false, 0, true, 1, nullptr },
	};
	// The corners at either end of the diagonal, and where pixel (32, 32)'s
	// centre lies between them (x = -1 + 2t).
	const Vector3 corner[2] = { Vector3(-1, 1, 0), Vector3(1, -1, 0) };
	const float t = (-2 + 32.5f / 16 + 1) / 2;
	// Toward the sun, and the camera, in view space.
	const Vector3 to_sun(0, -std::sin(Math::deg2rad(60.0)), 0.5), camera(0, 0, 2);
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_SPECULAR_EXP, 2);
	rasterizer->set_fragment_lighting(false);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		rasterizer->environment_set_enable_fx(scene.env, VS::ENV_FX_AMBIENT_LIGHT, c.ambient);
		rasterizer->environment_set_enable_fx(scene.env, VS::ENV_FX_FOG, c.fog);
		rasterizer->environment_fx_set_param(scene.env, VS::ENV_FX_PARAM_FOG_BEGIN, 1.0);
		rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_SPECULAR, Color(c.specular, c.specular, c.specular, 1));
		rasterizer->material_set_flag(material, VS::MATERIAL_FLAG_UNSHADED, c.unshaded);
		rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(diffuse.r, diffuse.g, diffuse.b, c.alpha));
		rasterizer->fixed_material_set_flag(material, VS::FIXED_MATERIAL_FLAG_USE_ALPHA, c.alpha < 1);
		std::vector<RID> lights;
		if (c.sun)
			lights.push_back(scene.sun_i);
		lights.insert(lights.end(), omni_i, omni_i + c.omnis);
		draw(lights, { mesh }, &scene.instance, scene.env); // compiles the programs
		const Image made = draw(lights, { mesh }, &scene.instance, scene.env);
		EXPECT_TRUE(ms.get_version() & flat_bit);
		EXPECT_EQ(bool(ms.get_version() & specular_bit), c.specular == 0);
		rasterizer->set_vertex_flat_colors(false);
		const Image per_pixel = draw(lights, { mesh }, &scene.instance, scene.env);
		rasterizer->set_vertex_flat_colors(true);
		EXPECT_FALSE(ms.get_version() & flat_bit);
		const std::vector<uint8_t> a = image_to_rgba(made).rgba, b = image_to_rgba(per_pixel).rgba;
		ASSERT_EQ(a.size(), b.size());
		int worst = 0;
		for (size_t i = 0; i < a.size(); i++)
			worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
		EXPECT_LE(worst, 1);
		if (c.golden) {
			EXPECT_TRUE(golden(made, c.golden, 1));
		}
		if (c.fog)
			continue;
		const Vector3 d(diffuse.r, diffuse.g, diffuse.b);
		Vector3 v = Vector3(emission.r, emission.g, emission.b);
		if (c.ambient)
			v += Vector3(ambient.r, ambient.g, ambient.b) * d;
		if (c.unshaded)
			v += d;
		else if (c.sun)
			v += d * 0.5;
		for (int k = 0; k < c.omnis; k++) {
			float mixed = 0;
			for (int end = 0; end < 2; end++) {
				const Vector3 l = omni_at[k] - corner[end];
				const float len = l.length();
				mixed += (end ? t : 1 - t) * MAX(l.z / len, 0.0f) * MAX(1 - MIN(len, radius) / radius, 0.0f);
			}
			v += d * mixed;
		}
		// Blinn's term of the sun at the corners (N.H squared), mixed.
		for (int end = 0; end < 2 && c.specular > 0; end++) {
			const Vector3 half = (to_sun + (camera - corner[end]).normalized()).normalized();
			v += Vector3(1, 1, 1) * (c.specular * (end ? t : 1 - t) * half.z * half.z);
		}
		v *= c.alpha;
		EXPECT_RGB_NEAR(image_pixel(made, 32, 32), Color(v.x, v.y, v.z));
	}
	rasterizer->environment_set_enable_fx(scene.env, VS::ENV_FX_FOG, false);
	rasterizer->set_fragment_lighting(true);
}

// Lit per vertex, a textured material's programs leave out the add of a
// zero emission product (no emission, or an additive pass of a finite one)
// and the default material's additive ones the ambient: the same bytes as
// with the terms kept. Under the sun alone N.L is 0.5 at every corner.
TEST_F(RasterizerGLES2DrawTest, ProgramsLitPerVertexLeaveOutTheTermsTheirConstantsMakeZero) {
	const Color texel(0.8, 0.6, 0.4, 1), ambient(0.1, 0.1, 0.1), glow(0.1, 0.05, 0, 1), none(0, 0, 0, 1);
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_texture(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, texture(1, 1, [&](int, int) { return texel; }));
	const RID textured = quad(material), plain = quad(RID());
	LitByThree scene;
	lit_by_three(ambient, 4, scene);
	MS &ms = rasterizer->get_material_shader();
	struct Case {
		const char *name;
		bool plain, omni;
		Color emission;
		bool no_emission, no_ambient; // the last draw's program
	};
	const std::vector<Case> cases = {
		{ "textured, no emission, the sun", false, false, none, true, false },
		{ "textured, emission, the sun", false, false, glow, false, false },
		{ "textured, emission, the sun and an omni light", false, true, glow, true, false },
		{ "the default material, the sun and an omni light", true, true, none, false, true },
	};
	rasterizer->set_fragment_lighting(false);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_EMISSION, c.emission);
		std::vector<RID> lights = { scene.sun_i };
		if (c.omni)
			lights.push_back(scene.omni_i[0]);
		const RID mesh = c.plain ? plain : textured;
		draw(lights, { mesh }, &scene.instance, scene.env); // takes the new settings in
		const Image left_out = draw(lights, { mesh }, &scene.instance, scene.env);
		EXPECT_EQ(bool(ms.get_version() & ((uint64_t)1 << MS::NO_EMISSION)), c.no_emission);
		EXPECT_EQ(bool(ms.get_version() & ((uint64_t)1 << MS::NO_AMBIENT)), c.no_ambient);
		rasterizer->set_identity_terms_left_out(false);
		const Image kept = draw(lights, { mesh }, &scene.instance, scene.env);
		rasterizer->set_identity_terms_left_out(true);
		EXPECT_TRUE(image_to_rgba(left_out).rgba == image_to_rgba(kept).rgba) << "leaving the terms out gives other bytes";
		if (!c.omni) {
			const Vector3 d(texel.r, texel.g, texel.b);
			const Vector3 v = Vector3(ambient.r, ambient.g, ambient.b) * d + Vector3(c.emission.r, c.emission.g, c.emission.b) + d * 0.5;
			EXPECT_RGB_NEAR(image_pixel(left_out, 32, 32), Color(v.x, v.y, v.z));
		}
	}
	rasterizer->set_fragment_lighting(true);
}

// With no directional light, an element's first pass is its first light's:
// one of two planes of one material is lit by two omni lights, the other
// by the second alone, so in the second light's draws a first pass and an
// additive one meet on the same program, in either order; the first omni
// light fades by a power of 2, so the second light's draws start on
// another program. The first pass takes the ambient light (0.2 of the 0.5
// diffuse here) and the additive one none; each omni light is too far to
// add anything to the pixel.
TEST_F(RasterizerGLES2DrawTest, AFirstPassAfterAnAdditiveOneTakesTheAmbientLight) {
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.5, 0.5, 0.5, 1));
	rasterizer->fixed_material_set_texture(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, texture(1, 1, [](int, int) { return Color(1, 1, 1, 1); }));
	const RID planes[2] = { quad(material, Rect2(-1.75, -0.75, 1.5, 1.5)), quad(material, Rect2(0.25, -0.75, 1.5, 1.5)) };
	LitByThree scene;
	lit_by_three(Color(0.2, 0.2, 0.2), 0.25, scene);
	RID squared = own(rasterizer->light_create(VS::LIGHT_OMNI));
	rasterizer->light_set_var(squared, VS::LIGHT_PARAM_RADIUS, 0.25);
	rasterizer->light_set_var(squared, VS::LIGHT_PARAM_ATTENUATION, 2);
	RID first = own(rasterizer->light_instance_create(squared));
	rasterizer->light_instance_set_transform(first, Transform(Matrix3(), scene.omni_at[0]));
	for (int both = 0; both < 2; both++) {
		SCOPED_TRACE(both);
		Rasterizer::InstanceData instances[2];
		instances[both].light_instances.push_back(first);
		for (Rasterizer::InstanceData &in : instances)
			in.light_instances.push_back(scene.omni_i[1]);
		const Image img = draw_each({ first, scene.omni_i[1] }, { { planes[0], &instances[0] }, { planes[1], &instances[1] } }, scene.env);
		EXPECT_EQ(rasterizer->get_opaque_render_list().element_count, 3);
		for (int px : { 8, 56 })
			EXPECT_RGB_NEAR(image_pixel(img, px, 32), Color(0.1, 0.1, 0.1));
	}
}

// A directional light of energy exactly 1 multiplies its light by 1: its
// per-pixel programs leave the multiply out (UNIT_ENERGY). A light of
// another energy keeps it, also when both light one plane, one pass each
// (N.L 0.5 for each sun, diffuse 0.4).
TEST_F(RasterizerGLES2DrawTest, ASunOfEnergyOneLeavesOutItsMultiply) {
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.4, 0.4, 0.4, 1));
	RID mesh = quad(material);
	RID suns[2], sun_i[2];
	for (int i = 0; i < 2; i++) {
		suns[i] = own(rasterizer->light_create(VS::LIGHT_DIRECTIONAL));
		sun_i[i] = own(rasterizer->light_instance_create(suns[i]));
		rasterizer->light_instance_set_transform(sun_i[i], Transform(Matrix3(Vector3(1, 0, 0), Math::deg2rad(60.0)), Vector3()));
	}
	struct Case {
		const char *name;
		float energy[2];
		int lights;
		bool unit; // the last pass's program
	};
	const std::vector<Case> cases = {
		{ "energy 1", { 1, 1 }, 1, true },
		{ "energy 0.75", { 0.75, 1 }, 1, false },
		{ "energy 1.5", { 1.5, 1 }, 1, false },
		{ "1 beside 0.5", { 1, 0.5 }, 2, false },
		{ "0.5 beside 1", { 0.5, 1 }, 2, true },
	};
	Rasterizer::InstanceData instance;
	const uint64_t unit_bit = (uint64_t)1 << MS::UNIT_ENERGY;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<RID> lights;
		float energy = 0;
		for (int i = 0; i < c.lights; i++) {
			rasterizer->light_set_var(suns[i], VS::LIGHT_PARAM_ENERGY, c.energy[i]);
			lights.push_back(sun_i[i]);
			energy += c.energy[i];
		}
		const Image img = draw(lights, { mesh }, &instance);
		const float v = 0.4 * 0.5 * energy;
		EXPECT_RGB_NEAR(image_pixel(img, 32, 32), Color(v, v, v));
		EXPECT_EQ(bool(rasterizer->get_material_shader().get_version() & unit_bit), c.unit);
	}
}

// Any light of energy exactly 1, lit per pixel or per vertex, leaves out
// its multiply too (UNIT_ENERGY); an omni light keeps its fading. An omni
// light alone over the plane, 1 above its middle with radius 4: per pixel
// the middle pixel takes N.L times (1 - d/r) there, per vertex the four
// corners' one value.
TEST_F(RasterizerGLES2DrawTest, ALightOfEnergyOneLeavesOutItsMultiplyInEitherLighting) {
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.4, 0.4, 0.4, 1));
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_SPECULAR, Color(0, 0, 0, 1));
	RID mesh = quad(material);
	const float radius = 4;
	RID omni = own(rasterizer->light_create(VS::LIGHT_OMNI));
	rasterizer->light_set_var(omni, VS::LIGHT_PARAM_RADIUS, radius);
	rasterizer->light_set_var(omni, VS::LIGHT_PARAM_ATTENUATION, 1);
	RID omni_i = own(rasterizer->light_instance_create(omni));
	rasterizer->light_instance_set_transform(omni_i, Transform(Matrix3(), Vector3(0, 0, 1)));
	Rasterizer::InstanceData instance;
	instance.light_instances.push_back(omni_i);
	struct Case {
		const char *name;
		bool fragment;
		float energy;
		bool unit;
	};
	const std::vector<Case> cases = {
		{ "per pixel, energy 1", true, 1, true },
		{ "per pixel, energy 0.5", true, 0.5, false },
		{ "per pixel, energy 2", true, 2, false },
		{ "per vertex, energy 1", false, 1, true },
		{ "per vertex, energy 0.5", false, 0.5, false },
	};
	const uint64_t unit_bit = (uint64_t)1 << MS::UNIT_ENERGY;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		rasterizer->set_fragment_lighting(c.fragment);
		rasterizer->light_set_var(omni, VS::LIGHT_PARAM_ENERGY, c.energy);
		const Image img = draw({ omni_i }, { mesh }, &instance);
		EXPECT_EQ(bool(rasterizer->get_material_shader().get_version() & unit_bit), c.unit);
		// The middle pixel's centre, 1/32 off the middle in x and y; a
		// corner, sqrt(3) from the light.
		const Vector3 at = c.fragment ? Vector3(1.0 / 32, -1.0 / 32, 0) : Vector3(1, 1, 0);
		const float d = at.distance_to(Vector3(0, 0, 1));
		const float v = 0.4 * (1 / d) * (1 - d / radius) * c.energy;
		EXPECT_RGB_NEAR(image_pixel(img, 32, 32), Color(v, v, v));
	}
	rasterizer->set_fragment_lighting(true);
}

// Culled, a fixed material lit per pixel takes normals its vertices turned
// to the side drawn (SIDE_FROM_CULLING) in place of turning each pixel's
// normal by the side it is seen from: the same bytes as the pixel's turn,
// for a plain and a mirrored instance (whose back faces are drawn) side by
// side, under an omni light, under the sun with normals leaning apart
// (no face normals), and both with fog. Double-sided materials, normal
// maps and per-vertex lighting keep the pixel's turn. The omni light's
// term is checked in a pixel of each instance.
TEST_F(RasterizerGLES2DrawTest, NormalsTurnedByTheVerticesGiveThePixelsTurn) {
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.4, 0.4, 0.4, 1));
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_SPECULAR, Color(0, 0, 0, 1));
	RID flat = quad(material, Rect2(-1.75, -0.75, 1.5, 1.5));
	// The same quad, its corners' normals leaning out by 0.3 in x and y.
	RID leaning;
	{
		const Vector3 corners[4] = { Vector3(-1.75, 0.75, 0), Vector3(-0.25, 0.75, 0), Vector3(-0.25, -0.75, 0), Vector3(-1.75, -0.75, 0) };
		const Vector3 lean[4] = { Vector3(-0.3, 0.3, 1), Vector3(0.3, 0.3, 1), Vector3(0.3, -0.3, 1), Vector3(-0.3, -0.3, 1) };
		DVector<Vector3> v, n;
		DVector<int> idx;
		for (int i = 0; i < 4; i++) {
			v.push_back(corners[i]);
			n.push_back(lean[i].normalized());
		}
		for (int i : { 0, 1, 2, 0, 2, 3 })
			idx.push_back(i);
		leaning = lit_mesh(v, n, idx, material);
	}
	ASSERT_FALSE(rasterizer->get_surface_face_normals(leaning, 0));
	LitByThree scene;
	lit_by_three(Color(0.1, 0.1, 0.1), 4, scene);
	RID normal_tex = texture(4, 4, [](int, int) { return Color(0.5, 0.5, 1, 1); });
	Rasterizer::InstanceData plain, mirrored;
	plain.light_instances = scene.instance.light_instances;
	mirrored.light_instances = scene.instance.light_instances;
	mirrored.transform.basis.scale(Vector3(-1, 1, 1));
	mirrored.mirror = true;
	struct Case {
		const char *name;
		RID mesh;
		bool sun, omni, fog, double_sided, normal_map, fragment;
		bool turned; // the last program's
	};
	const std::vector<Case> cases = {
		{ "an omni light", flat, false, true, false, false, false, true, true },
		{ "the sun, leaning normals", leaning, true, false, false, false, false, true, true },
		{ "the sun and an omni light, leaning normals, fog", leaning, true, true, true, false, false, true, true },
		{ "an omni light, fog", flat, false, true, true, false, false, true, true },
		{ "an omni light, double-sided", flat, false, true, false, true, false, true, false },
		{ "an omni light, a normal map", flat, false, true, false, false, true, true, false },
		{ "an omni light, per vertex", flat, false, true, false, false, false, false, false },
	};
	MS &ms = rasterizer->get_material_shader();
	const uint64_t side_bit = (uint64_t)1 << MS::SIDE_FROM_CULLING;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		rasterizer->environment_set_enable_fx(scene.env, VS::ENV_FX_FOG, c.fog);
		rasterizer->environment_fx_set_param(scene.env, VS::ENV_FX_PARAM_FOG_BEGIN, 1.0);
		rasterizer->material_set_flag(material, VS::MATERIAL_FLAG_DOUBLE_SIDED, c.double_sided);
		rasterizer->fixed_material_set_texture(material, VS::FIXED_MATERIAL_PARAM_NORMAL, c.normal_map ? normal_tex : RID());
		rasterizer->set_fragment_lighting(c.fragment);
		std::vector<RID> lights;
		if (c.sun)
			lights.push_back(scene.sun_i);
		if (c.omni)
			lights.push_back(scene.omni_i[0]);
		plain.light_instances.clear();
		mirrored.light_instances.clear();
		if (c.omni) {
			plain.light_instances.push_back(scene.omni_i[0]);
			mirrored.light_instances.push_back(scene.omni_i[0]);
		}
		const std::vector<std::pair<RID, Rasterizer::InstanceData *>> each = { { c.mesh, &plain }, { c.mesh, &mirrored } };
		draw_each(lights, each, scene.env); // takes the new settings in
		const Image turned = draw_each(lights, each, scene.env);
		EXPECT_EQ(bool(ms.get_version() & side_bit), c.turned);
		rasterizer->set_sides_from_culling(false);
		const Image per_pixel = draw_each(lights, each, scene.env);
		EXPECT_FALSE(ms.get_version() & side_bit);
		rasterizer->set_sides_from_culling(true);
		EXPECT_TRUE(image_to_rgba(turned).rgba == image_to_rgba(per_pixel).rgba) << "the vertices' turn gives other bytes";
	}
	// The omni light alone at (0, 0, 1) over the plain quad's middle and
	// the mirrored one's: the ambient light plus N.L times (1 - d/r) at the
	// pixel's centre (1/32 off the quad's middle in x and y).
	rasterizer->environment_set_enable_fx(scene.env, VS::ENV_FX_FOG, false);
	rasterizer->material_set_flag(material, VS::MATERIAL_FLAG_DOUBLE_SIDED, false);
	rasterizer->fixed_material_set_texture(material, VS::FIXED_MATERIAL_PARAM_NORMAL, RID());
	rasterizer->set_fragment_lighting(true);
	const std::vector<std::pair<RID, Rasterizer::InstanceData *>> each = { { flat, &plain }, { flat, &mirrored } };
	const Image img = draw_each({ scene.omni_i[0] }, each, scene.env);
	EXPECT_TRUE(ms.get_version() & side_bit);
	for (int side : { -1, 1 }) {
		SCOPED_TRACE(side);
		const Vector3 at(side + 1.0 / 32, -1.0 / 32, 0);
		const Vector3 to_light = Vector3(0, 0, 1) - at;
		const float d = to_light.length();
		const float v = 0.4 * 0.1 + 0.4 * (1 / d) * (1 - d / 4);
		EXPECT_RGB_NEAR(image_pixel(img, 32 + side * 16, 32), Color(v, v, v));
	}
}

// Positions of three floats and normals packed in three bytes are handed
// to GL as four components (the normal's fourth a zero its vec3 drops,
// the position's the normal's bytes, where the program takes w as 1):
// every pixel is the byte it is with three components, under each light,
// lit per pixel and per vertex, seen from the front and (double-sided)
// from the back. The grid's normals lean every way, to the edges of the
// packed range; its positions lie off the plane, so that a position read
// with its w from the array would move.
TEST_F(RasterizerGLES2DrawTest, AttributesHandedOverAsFourComponentsGiveThePixelsOfThree) {
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.5, 0.45, 0.4, 1));
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_SPECULAR, Color(0.3, 0.3, 0.3, 1));
	RID grid;
	{
		const int side = 9;
		DVector<Vector3> v, n;
		DVector<int> idx;
		for (int y = 0; y < side; y++) {
			for (int x = 0; x < side; x++) {
				const float fx = -1 + 2.0f * x / (side - 1), fy = -1 + 2.0f * y / (side - 1);
				v.push_back(Vector3(fx * 1.4f, fy * 1.4f, 0.1f * fx * fy));
				// From straight out of the plane to lying in it at the rim
				// (components of exactly 1, 0 and -1), and past it.
				const Vector3 lean(fx * 1.6f, -fy * 1.3f, 1 - (fx * fx + fy * fy) * 0.8f);
				n.push_back(lean.normalized());
			}
		}
		for (int y = 0; y + 1 < side; y++) {
			for (int x = 0; x + 1 < side; x++) {
				const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
				for (int i : { c, d, b, c, b, a })
					idx.push_back(i);
			}
		}
		grid = lit_mesh(v, n, idx, material);
	}
	LitByThree scene;
	lit_by_three(Color(0.1, 0.1, 0.1), 3, scene);
	Rasterizer::InstanceData front, back;
	front.light_instances = scene.instance.light_instances;
	back.light_instances = scene.instance.light_instances;
	back.transform.basis = Matrix3(Vector3(0, 1, 0), Math_PI);
	struct Case {
		const char *name;
		bool sun, omni, fragment, double_sided;
	};
	const Case cases[] = {
		{ "the sun, per pixel", true, false, true, false },
		{ "an omni light, per pixel", false, true, true, false },
		{ "the sun and both omni lights, per pixel, both sides", true, true, true, true },
		{ "the sun, per vertex", true, false, false, false },
		{ "the sun and both omni lights, per vertex, both sides", true, true, false, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		rasterizer->set_fragment_lighting(c.fragment);
		rasterizer->material_set_flag(material, VS::MATERIAL_FLAG_DOUBLE_SIDED, c.double_sided);
		std::vector<RID> lights;
		if (c.sun)
			lights.push_back(scene.sun_i);
		if (c.omni) {
			lights.push_back(scene.omni_i[0]);
			lights.push_back(scene.omni_i[1]);
		}
		front.light_instances.clear();
		back.light_instances.clear();
		if (c.omni) {
			front.light_instances = scene.instance.light_instances;
			back.light_instances = scene.instance.light_instances;
		}
		std::vector<std::pair<RID, Rasterizer::InstanceData *>> each = { { grid, &front } };
		if (c.double_sided)
			each.push_back({ grid, &back });
		draw_each(lights, each, scene.env); // compiles the programs
		const RGBAPicture four = image_to_rgba(draw_each(lights, each, scene.env));
		rasterizer->set_attributes_widened(false);
		const RGBAPicture three = image_to_rgba(draw_each(lights, each, scene.env));
		rasterizer->set_attributes_widened(true);
		EXPECT_TRUE(four.rgba == three.rgba) << "four bytes give other pixels than three";
		// The normals shaded the picture: many colours, not one.
		std::set<uint32_t> colours;
		for (size_t i = 0; i + 3 < four.rgba.size(); i += 4)
			colours.insert(uint32_t(four.rgba[i]) | uint32_t(four.rgba[i + 1]) << 8 | uint32_t(four.rgba[i + 2]) << 16);
		EXPECT_GT(colours.size(), 40u);
	}
	rasterizer->set_fragment_lighting(true);
}

// An omni light's additive draw is cut to its box on the screen: a small
// light off the middle, in x and in y, lights every pixel of the plane
// within its radius as the lighting formula gives it here (the sun's N.L of
// one half plus the omni's N.L times 1 - d/r), so a box cut too small or
// mirrored loses lit pixels.
TEST_F(RasterizerGLES2DrawTest, AnOmniLightsAllOfItsReachWhenCutToItsBox) {
	const float radius = 0.5, height = 0.2;
	const Vector3 at(0.45, 0.3, height);
	SunAndOmni scene;
	sun_and_omni(at, radius, scene);

	// In 64x64 the plane's 32x32 pixels are too few for the cut to pay and
	// the omni pass covers the plane; in 256x256 it is cut to the light's
	// reach, about a quarter of the plane: the fragments drawn (a query of
	// the samples passed) fall short of two passes over the plane.
	GLuint query = 0;
	glGenQueries(1, &query);
	for (int size : { 64, 256 }) {
		SCOPED_TRACE(size);
		frame_size = size;
		const int k = size / 64;
		glBeginQuery(GL_SAMPLES_PASSED, query);
		const Image img = draw({ scene.sun_i, scene.omni_i }, { scene.mesh }, &scene.instance);
		glEndQuery(GL_SAMPLES_PASSED);
		GLuint samples = 0;
		glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
		const GLuint plane = 32 * k * 32 * k;
		if (size == 64)
			EXPECT_GE(samples, 2 * plane);
		else
			EXPECT_LT(samples, plane + plane / 2);
		// The plane's pixels (16 k a unit, y up), leaving out its edge pixels.
		int lit = 0, wrong = 0;
		for (int py = 17 * k; py < 47 * k; py++) {
			for (int px = 17 * k; px < 47 * k; px++) {
				const Vector3 p((px + 0.5 - 32 * k) / (16 * k), (32 * k - (py + 0.5)) / (16 * k), 0);
				const float d = p.distance_to(at);
				const float omni_term = d < radius ? (height / d) * (1 - d / radius) : 0;
				const float expected = 0.4 * (0.5 + omni_term);
				lit += omni_term > 0.05;
				const Color c = image_pixel(img, px, py);
				if (std::fabs(c.r - expected) > 3.0 / 255) {
					if (wrong++ < 5)
						ADD_FAILURE() << "pixel " << px << ", " << py << ": " << c.r * 255 << " against " << expected * 255;
				}
			}
		}
		EXPECT_GT(lit, 40 * k * k);
		EXPECT_EQ(wrong, 0);
	}
	glDeleteQueries(1, &query);
	frame_size = 64;
}

// An omni light whose sphere misses the plane's box adds nothing, so the
// plane gets no pass of it while a directional light's pass comes first;
// the picture is the directional light's alone (0.4 lit at 60 degrees).
// Without that pass, or with the sphere reaching the plane, the omni pass
// stays; so does one whose attenuation exponent is 0 (no fading to 0).
TEST_F(RasterizerGLES2DrawTest, AnOmniLightOutOfReachOfAnElementGetsNoPass) {
	// 1.5 above the plane's centre: 0.5 beyond a radius of 1.
	SunAndOmni scene;
	sun_and_omni(Vector3(0, 0, 1.5), 1, scene);
	const RID omni = scene.omni, sun_i = scene.sun_i, omni_i = scene.omni_i;
	struct Case {
		const char *name;
		bool with_sun;
		float radius, exponent;
		int omni_passes;
	};
	const Case cases[] = {
		{ "out of reach", true, 1, 1, 0 },
		{ "out of reach, exponent 2", true, 1, 2, 0 },
		{ "no directional pass to come first", false, 1, 1, 1 },
		{ "reaching the plane", true, 2, 1, 1 },
		{ "exponent 0 does not fade to 0", true, 1, 0, 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		rasterizer->light_set_var(omni, VS::LIGHT_PARAM_RADIUS, c.radius);
		rasterizer->light_set_var(omni, VS::LIGHT_PARAM_ATTENUATION, c.exponent);
		std::vector<RID> lights = { omni_i };
		if (c.with_sun)
			lights.insert(lights.begin(), sun_i);
		const Image img = draw(lights, { scene.mesh }, &scene.instance);
		const RenderList &opaque = rasterizer->get_opaque_render_list();
		int omni_passes = 0;
		for (int i = 0; i < opaque.element_count; i++)
			omni_passes += (opaque.elements[i]->light_type & 3) == VS::LIGHT_OMNI;
		EXPECT_EQ(omni_passes, c.omni_passes);
		EXPECT_EQ(opaque.element_count, int(c.with_sun) + c.omni_passes);
		if (c.with_sun && c.omni_passes == 0) {
			for (int px : { 20, 32, 44 })
				EXPECT_RGB_NEAR(image_pixel(img, px, px), Color(0.2, 0.2, 0.2));
		}
	}
}

// An omni light whose attenuation exponent is 1 is drawn without the power
// (LINEAR_ATTENUATION) and lights the plane as one with the power does:
// energy times (h / d) (1 - d / r)^k along a row of the plane, h the light's
// height above it. Any other exponent keeps the power, and so does a light
// set back to 1 after another value.
TEST_F(RasterizerGLES2DrawTest, TheAttenuationPowerIsLeftOutOnlyForAnExponentOfOne) {
	RID material = own(rasterizer->fixed_material_create());
	rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.4, 0.4, 0.4, 1));
	RID mesh = quad(material);
	RID omni = own(rasterizer->light_create(VS::LIGHT_OMNI));
	const float radius = 1, height = 0.2, energy = 1.5;
	rasterizer->light_set_var(omni, VS::LIGHT_PARAM_RADIUS, radius);
	rasterizer->light_set_var(omni, VS::LIGHT_PARAM_ENERGY, energy);
	RID omni_i = own(rasterizer->light_instance_create(omni));
	const Vector3 at(0, 0, height);
	rasterizer->light_instance_set_transform(omni_i, Transform(Matrix3(), at));
	Rasterizer::InstanceData instance;
	instance.light_instances.push_back(omni_i);

	struct Case {
		float exponent;
		bool left_out;
	};
	const Case cases[] = { { 1, true }, { 2, false }, { 0.5, false }, { 1, true } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.exponent);
		rasterizer->light_set_var(omni, VS::LIGHT_PARAM_ATTENUATION, c.exponent);
		const Image img = draw({ omni_i }, { mesh }, &instance);
		EXPECT_EQ(bool(rasterizer->get_material_shader().get_version() & (1u << MS::LINEAR_ATTENUATION)), c.left_out);
		for (int px : { 32, 36, 40, 44, 47 }) {
			const Vector3 p((px + 0.5 - 32) / 16, -0.5 / 16, 0);
			const float d = p.distance_to(at);
			const float v = 0.4 * energy * (height / d) * std::pow(std::max(1 - d / radius, 0.0f), c.exponent);
			SCOPED_TRACE(px);
			EXPECT_RGB_NEAR(image_pixel(img, px, 32), Color(v, v, v));
		}
	}
}

// The screen box of an omni light is its sphere's: seen from 3 units, a
// sphere of radius 1 straight ahead spans tan(asin(1 / 3)) each way (the
// projection's scale is 1 at 90 degrees), not the wider box of its cube.
// With the eye in the sphere, or the sphere beside the eye, there is no box
// and the light's draws are not cut.
TEST_F(RasterizerGLES2DrawTest, AnOmniLightsScreenBoxIsItsSpheres) {
	RID material = own(rasterizer->fixed_material_create());
	RID mesh = quad(material);
	RID omni = own(rasterizer->light_create(VS::LIGHT_OMNI));
	rasterizer->light_set_var(omni, VS::LIGHT_PARAM_RADIUS, 1);
	RID omni_i = own(rasterizer->light_instance_create(omni));
	struct Case {
		Vector3 at;
		bool boxed;
	};
	const float half = std::tan(std::asin(1.0 / 3.0));
	for (const Case &c : std::vector<Case>{ { Vector3(0, 0, -1), true }, { Vector3(0, 0, 2.5), false }, { Vector3(3, 0, 2), false } }) {
		SCOPED_TRACE(c.at.z);
		rasterizer->light_instance_set_transform(omni_i, Transform(Matrix3(), c.at));
		Rasterizer::InstanceData instance;
		instance.light_instances.push_back(omni_i);
		draw({ omni_i }, { mesh }, &instance);
		const RasterizerGLES2::LightInstance *li = rasterizer->get_light_instance(omni_i);
		ASSERT_TRUE(li);
		ASSERT_EQ(li->screen_bounds_valid, c.boxed);
		if (c.boxed) {
			EXPECT_NEAR(li->screen_min.x, -half, 1e-4);
			EXPECT_NEAR(li->screen_min.y, -half, 1e-4);
			EXPECT_NEAR(li->screen_max.x, half, 1e-4);
			EXPECT_NEAR(li->screen_max.y, half, 1e-4);
		}
	}
}

// A spot light's screen box is its box's eight corners taken to view space
// and projected one by one (Transform::xform, then CameraMatrix::xform), to
// the same floats; a corner behind the near plane leaves the light
// without a box. Turned and moved lights put every corner in a different
// place, so a corner taken for another, or a term summed out of its order,
// shows.
TEST_F(RasterizerGLES2DrawTest, ASpotLightsScreenBoxIsItsBoxProjected) {
	RID material = own(rasterizer->fixed_material_create());
	RID mesh = quad(material);
	RID spot = own(rasterizer->light_create(VS::LIGHT_SPOT));
	rasterizer->light_set_var(spot, VS::LIGHT_PARAM_RADIUS, 1.5);
	rasterizer->light_set_var(spot, VS::LIGHT_PARAM_SPOT_ANGLE, 35);
	RID spot_i = own(rasterizer->light_instance_create(spot));
	// The camera begin_view sets, turned upside down as the renderer turns
	// it for a render target (the picture is read back bottom row first).
	CameraMatrix projection;
	projection.set_perspective(90, 1, 0.5, 10);
	Transform camera;
	camera.origin = Vector3(0, 0, 2);
	for (int i = 0; i < 3; i++)
		camera.basis.rows[i][1] = -camera.basis.rows[i][1];
	const Transform camera_inverse = camera.inverse();
	struct Case {
		Vector3 axis;
		float angle;
		Vector3 at;
		bool boxed;
	};
	const Case cases[] = {
		{ Vector3(0, 1, 0), 0, Vector3(0, 0, -2), true },
		{ Vector3(1, 0.3f, 0).normalized(), 0.7f, Vector3(0.4f, -0.3f, -1.5f), true },
		{ Vector3(0.2f, 1, -0.5f).normalized(), 2.1f, Vector3(-1.1f, 0.6f, -3.3f), true },
		{ Vector3(0, 1, 0), 3.0f, Vector3(0.3f, 0.2f, 0.5f), false }, // turned back: it reaches the near plane
	};
	const AABB box = rasterizer->light_get_aabb(spot);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.at.z);
		const Transform placed(Matrix3(c.axis, c.angle), c.at);
		rasterizer->light_instance_set_transform(spot_i, placed);
		Rasterizer::InstanceData instance;
		instance.light_instances.push_back(spot_i);
		draw({ spot_i }, { mesh }, &instance);
		const RasterizerGLES2::LightInstance *li = rasterizer->get_light_instance(spot_i);
		ASSERT_TRUE(li);
		const Transform to_view = camera_inverse * placed;
		bool boxed = true;
		Vector2 lo, hi;
		for (int i = 0; i < 8 && boxed; i++) {
			const Vector3 v = to_view.xform(box.get_endpoint(i));
			boxed = v.z <= -0.5f;
			const Vector3 p = projection.xform(v);
			lo = i == 0 ? Vector2(p.x, p.y) : Vector2(MIN(lo.x, p.x), MIN(lo.y, p.y));
			hi = i == 0 ? Vector2(p.x, p.y) : Vector2(MAX(hi.x, p.x), MAX(hi.y, p.y));
		}
		ASSERT_EQ(boxed, c.boxed);
		ASSERT_EQ(li->screen_bounds_valid, c.boxed);
		if (c.boxed) {
			EXPECT_EQ(li->screen_min.x, lo.x);
			EXPECT_EQ(li->screen_min.y, lo.y);
			EXPECT_EQ(li->screen_max.x, hi.x);
			EXPECT_EQ(li->screen_max.y, hi.y);
		}
	}
}

// Every combination the forward, shadow and instancing passes choose: each
// light type with each shadow filter and split mode, both lighting paths,
// each ambient source, fog, glow, HDR, skinning and instancing.
TEST_F(RasterizerGLES2SceneTest, MaterialProgramCompilesTheVariantsThePassesUse) {
	const std::vector<std::vector<MS::Conditionals>> variants = {
		{},
		{ MS::USE_FRAGMENT_LIGHTING, MS::SHADELESS },
		{ MS::USE_VERTEX_LIGHTING, MS::SHADELESS },
		{ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_DIRECTIONAL },
		{ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_OMNI, MS::USE_FOG },
		{ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_OMNI, MS::USE_FOG, MS::NO_SPECULAR },
		{ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_SPOT, MS::USE_FOG, MS::USE_GLOW, MS::USE_8BIT_HDR },
		{ MS::USE_VERTEX_LIGHTING, MS::LIGHT_TYPE_DIRECTIONAL },
		{ MS::USE_VERTEX_LIGHTING, MS::LIGHT_TYPE_OMNI, MS::USE_FOG },
		{ MS::USE_VERTEX_LIGHTING, MS::LIGHT_TYPE_SPOT, MS::LIGHT_USE_SHADOW, MS::USE_SHADOW_PCF },
		{ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_DIRECTIONAL, MS::LIGHT_USE_SHADOW },
		{ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_DIRECTIONAL, MS::LIGHT_USE_SHADOW, MS::LIGHT_USE_PSSM, MS::USE_SHADOW_PCF },
		{ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_DIRECTIONAL, MS::LIGHT_USE_SHADOW, MS::LIGHT_USE_PSSM, MS::LIGHT_USE_PSSM4, MS::USE_SHADOW_PCF, MS::USE_SHADOW_PCF_HQ },
		{ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_DIRECTIONAL, MS::LIGHT_USE_SHADOW, MS::LIGHT_USE_PSSM, MS::LIGHT_USE_PSSM4, MS::USE_SHADOW_ESM },
		{ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_DIRECTIONAL, MS::LIGHT_USE_SHADOW, MS::LIGHT_USE_PSSM, MS::USE_SHADOW_ESM },
		{ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_OMNI, MS::LIGHT_USE_SHADOW, MS::USE_SHADOW_ESM },
		{ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_SPOT, MS::LIGHT_USE_SHADOW, MS::USE_SHADOW_PCF, MS::USE_SHADOW_PCF_HQ },
		{ MS::USE_SHADOW_PASS },
		{ MS::USE_SHADOW_PASS, MS::USE_DUAL_PARABOLOID },
		{ MS::USE_FRAGMENT_LIGHTING, MS::ENABLE_AMBIENT_LIGHTMAP },
		{ MS::USE_FRAGMENT_LIGHTING, MS::ENABLE_AMBIENT_LIGHTMAP, MS::USE_LIGHTMAP_ON_UV2 },
		{ MS::USE_FRAGMENT_LIGHTING, MS::ENABLE_AMBIENT_OCTREE },
		{ MS::USE_FRAGMENT_LIGHTING, MS::ENABLE_AMBIENT_DP_SAMPLER, MS::ENABLE_CLIP_ALPHA },
		{ MS::USE_FRAGMENT_LIGHTING, MS::USE_SKELETON },
		{ MS::USE_FRAGMENT_LIGHTING, MS::USE_ATTRIBUTE_INSTANCING },
		{ MS::USE_FRAGMENT_LIGHTING, MS::USE_TEXTURE_INSTANCING },
		{ MS::USE_FRAGMENT_LIGHTING, MS::USE_UNIFORM_INSTANCING },
	};
	for (size_t i = 0; i < variants.size(); i++)
		EXPECT_TRUE(compiles(variants[i])) << "variant " << i;

	// Without depth textures shadows are read from packed colour.
	rasterizer->get_material_shader().set_conditional(MS::USE_DEPTH_SHADOWS, false);
	EXPECT_TRUE(compiles({ MS::USE_SHADOW_PASS }));
	EXPECT_TRUE(compiles({ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_DIRECTIONAL, MS::LIGHT_USE_SHADOW, MS::USE_SHADOW_ESM }));
	rasterizer->get_material_shader().unbind();
}

// Material shaders of the shading language land in the material program
// (whose prelude gives the user shader round() and texpos()); each
// fixed-material combination generates a shader that compiles there
// under both lighting paths.
TEST_F(RasterizerGLES2SceneTest, GeneratedAndUserShadersCompileInTheMaterialProgram) {
	RID user = rasterizer->shader_create(VisualServer::SHADER_MATERIAL);
	rasterizer->shader_set_code(user, "VAR1 = vec4(SRC_VERTEX, 1.0);", "uniform texture t; DIFFUSE_ALPHA = tex(t, UV) * COLOR + VAR1 + vec4(texpos(VERTEX), round(0.4)); NORMALMAP = vec3(0.0, 0.0, 1.0); DISCARD = DIFFUSE_ALPHA.a < 0.1;",
	                            "LIGHT = LIGHT_DIFFUSE * DIFFUSE * max(dot(NORMAL, LIGHT_DIR), 0.0);", 0, 0, 0);

	struct Case {
		const char *name;
		std::function<void(RID)> setup;
	};
	RID tex = rasterizer->texture_create();
	rasterizer->texture_allocate(tex, 4, 4, Image::FORMAT_RGBA, 0);
	const std::vector<Case> cases = {
		{ "default", [](RID) {} },
		{ "alpha and discard", [&](RID m) { rasterizer->fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_ALPHA, true); rasterizer->fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_DISCARD_ALPHA, true); } },
		{ "colour array and point size", [&](RID m) { rasterizer->fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY, true); rasterizer->fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_POINT_SIZE, true); } },
		{ "every texture on UV transform", [&](RID m) { for (int i = 0; i < VS::FIXED_MATERIAL_PARAM_MAX; i++) { rasterizer->fixed_material_set_texture(m, (VS::FixedMaterialParam)i, tex); rasterizer->fixed_material_set_texcoord_mode(m, (VS::FixedMaterialParam)i, VS::FIXED_MATERIAL_TEXCOORD_UV_TRANSFORM); } } },
		{ "diffuse on UV2, detail on sphere", [&](RID m) { rasterizer->fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, tex); rasterizer->fixed_material_set_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, VS::FIXED_MATERIAL_TEXCOORD_UV2); rasterizer->fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_DETAIL, tex); rasterizer->fixed_material_set_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_DETAIL, VS::FIXED_MATERIAL_TEXCOORD_SPHERE); } },
		{ "normal map on sphere", [&](RID m) { rasterizer->fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_NORMAL, tex); rasterizer->fixed_material_set_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_NORMAL, VS::FIXED_MATERIAL_TEXCOORD_SPHERE); } },
		{ "XY normal map", [&](RID m) { rasterizer->fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_NORMAL, tex); rasterizer->fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_XY_NORMALMAP, true); } },
		{ "wrap", [&](RID m) { rasterizer->fixed_material_set_light_shader(m, VS::FIXED_MATERIAL_LIGHT_SHADER_WRAP); } },
		{ "velvet", [&](RID m) { rasterizer->fixed_material_set_light_shader(m, VS::FIXED_MATERIAL_LIGHT_SHADER_VELVET); } },
		{ "toon", [&](RID m) { rasterizer->fixed_material_set_light_shader(m, VS::FIXED_MATERIAL_LIGHT_SHADER_TOON); } },
	};
	std::vector<RID> materials;
	for (const Case &c : cases) {
		RID m = rasterizer->fixed_material_create();
		c.setup(m);
		materials.push_back(m);
	}
	rasterizer->begin_frame();

	std::vector<RID> shaders = { user };
	for (RID m : materials)
		shaders.push_back(rasterizer->material_get_shader(m));
	for (size_t i = 0; i < shaders.size(); i++) {
		const char *name = i == 0 ? "user" : cases[i - 1].name;
		const RasterizerGLES2::Shader *s = rasterizer->get_shader(shaders[i]);
		ASSERT_NE(s, nullptr) << name;
		ASSERT_TRUE(s->valid) << name;
		EXPECT_TRUE(compiles({ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_OMNI }, s->custom_code_id)) << name;
		EXPECT_TRUE(compiles({ MS::USE_VERTEX_LIGHTING, MS::LIGHT_TYPE_SPOT }, s->custom_code_id)) << name;
	}
	rasterizer->get_material_shader().unbind();
	for (RID m : materials)
		rasterizer->free(m);
	rasterizer->free(user);
	rasterizer->free(tex);
}

TEST_F(RasterizerGLES2SceneTest, FixedMaterialsShareOneShaderPerKey) {
	rasterizer->begin_frame(); // settles the overdraw material
	const int base_count = rasterizer->get_fixed_material_shader_count();
	RID a = rasterizer->fixed_material_create();
	RID b = rasterizer->fixed_material_create();
	rasterizer->begin_frame();
	const Rasterizer::FixedMaterial *fa = rasterizer->get_fixed_material(a);
	ASSERT_NE(fa, nullptr);
	EXPECT_EQ(fa->current_key.key, 1u << 31) << "a new fixed material has only the valid bit";
	EXPECT_EQ(rasterizer->material_get_shader(a), rasterizer->material_get_shader(b));
	EXPECT_EQ(rasterizer->get_fixed_material_shader(fa->current_key)->refcount, 2);
	EXPECT_EQ(rasterizer->get_fixed_material_shader_count(), base_count + 1);
	EXPECT_TRUE(rasterizer->material_get_flag(a, VS::MATERIAL_FLAG_COLOR_ARRAY_SRGB));
	EXPECT_EQ(rasterizer->fixed_material_get_parameter(a, VS::FIXED_MATERIAL_PARAM_DIFFUSE), Variant(Color(1, 1, 1, 1)));
	EXPECT_EQ(rasterizer->fixed_material_get_parameter(a, VS::FIXED_MATERIAL_PARAM_SPECULAR_EXP), Variant(40));
	EXPECT_EQ(rasterizer->fixed_material_get_parameter(a, VS::FIXED_MATERIAL_PARAM_NORMAL), Variant(1));

	const Rasterizer::FixedMaterialShaderKey first = fa->current_key;
	rasterizer->fixed_material_set_flag(b, VS::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY, true);
	rasterizer->begin_frame();
	EXPECT_NE(rasterizer->material_get_shader(a), rasterizer->material_get_shader(b));
	EXPECT_EQ(rasterizer->get_fixed_material_shader(first)->refcount, 1);

	// Parameters are values, never code.
	const RID shader_a = rasterizer->material_get_shader(a);
	rasterizer->fixed_material_set_parameter(a, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(1, 0, 0, 1));
	rasterizer->begin_frame();
	EXPECT_EQ(rasterizer->material_get_shader(a), shader_a);
	EXPECT_EQ(rasterizer->material_get_param(a, "fmp_diffuse"), Variant(Color(1, 0, 0, 1)));

	const RID shader_b = rasterizer->material_get_shader(b);
	rasterizer->free(a);
	rasterizer->free(b);
	EXPECT_FALSE(rasterizer->is_shader(shader_a));
	EXPECT_FALSE(rasterizer->is_shader(shader_b));
	EXPECT_EQ(rasterizer->get_fixed_material_shader_count(), base_count);
}

// A game that loads a level again makes its fixed materials anew, and each
// new shader compiles its own variants. Freeing the last material of a
// shader takes the variants and their GL programs with it, so the count of
// programs held does not grow from one load to the next; a bind that still
// names the freed code binds nothing.
TEST_F(RasterizerGLES2SceneTest, FreedShadersTakeTheirCompiledVariantsAlong) {
	MS &ms = rasterizer->get_material_shader();
	rasterizer->begin_frame(); // settles the overdraw material
	ASSERT_TRUE(compiles({ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_DIRECTIONAL }));
	const int base_count = ms.get_variant_count();
	uint32_t last_code = 0;
	for (int load = 0; load < 3; load++) {
		RID m = rasterizer->fixed_material_create();
		rasterizer->begin_frame();
		const RasterizerGLES2::Shader *s = rasterizer->get_shader(rasterizer->material_get_shader(m));
		ASSERT_NE(s, nullptr);
		ASSERT_TRUE(s->valid);
		last_code = s->custom_code_id;
		std::vector<GLuint> programs;
		for (const std::vector<MS::Conditionals> &variant : std::vector<std::vector<MS::Conditionals>>{ { MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_DIRECTIONAL }, { MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_OMNI, MS::USE_FOG } }) {
			ASSERT_TRUE(compiles(variant, last_code));
			GLint program = 0;
			glGetIntegerv(GL_CURRENT_PROGRAM, &program);
			programs.push_back(program);
		}
		EXPECT_EQ(ms.get_variant_count(), base_count + 2) << "load " << load;

		// The second variant is still bound while its shader goes.
		rasterizer->free(m);
		EXPECT_EQ(ms.get_variant_count(), base_count) << "load " << load;
		EXPECT_FALSE(ms.is_bound_ok());
		for (GLuint program : programs)
			EXPECT_FALSE(glIsProgram(program)) << "load " << load << ", program " << program;
	}

	ErrorCapture errors;
	ms.set_custom_shader(last_code);
	EXPECT_FALSE(ms.bind());
	EXPECT_FALSE(ms.is_bound_ok());
	EXPECT_GE(errors.count(), 1u);
	ms.set_custom_shader(0);
	EXPECT_TRUE(compiles({ MS::USE_FRAGMENT_LIGHTING, MS::LIGHT_TYPE_DIRECTIONAL }));
	ms.unbind();
}

TEST_F(RasterizerGLES2SceneTest, FixedMaterialRefusesWrongValuesAndHandles) {
	RID m = rasterizer->fixed_material_create();
	RID plain = rasterizer->material_create();
	ErrorCapture errors;

	rasterizer->fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, 0.5);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Method/Function Failed.");
	EXPECT_EQ(errors.get()[0].detail, "fmp_diffuse expects Color");
	rasterizer->fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_GLOW, Color(1, 1, 1));
	EXPECT_EQ(errors.get().back().detail, "fmp_glow expects scalar");
	EXPECT_EQ(rasterizer->fixed_material_get_parameter(m, VS::FIXED_MATERIAL_PARAM_GLOW), Variant(0));

	errors.clear();
	rasterizer->fixed_material_set_parameter(m, (VS::FixedMaterialParam)8, 1.0);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Index p_parameter out of size (VisualServer::FIXED_MATERIAL_PARAM_MAX)." });
	errors.clear();
	rasterizer->fixed_material_set_texture(plain, VS::FIXED_MATERIAL_PARAM_DIFFUSE, RID());
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' !E ' is true." });
	EXPECT_EQ(rasterizer->fixed_material_get_point_size(plain), 1.0);
	EXPECT_EQ(rasterizer->fixed_material_get_uv_transform(plain), Transform());
	EXPECT_FALSE(rasterizer->fixed_material_get_flag(m, (VS::FixedMaterialFlags)5));

	rasterizer->free(plain);
	rasterizer->free(m);
}

// The generated texts of a few keys, piece by piece.
TEST(FixedMaterialCodeTest, KeysGenerateTheirTexts) {
	String vertex, fragment, light;
	Rasterizer::FixedMaterialShaderKey key;
	key.key = 1u << 31;
	Rasterizer::generate_fixed_material_code(key, vertex, fragment, light);
	EXPECT_EQ(fragment, "uniform color fmp_diffuse;\ncolor diffuse=fmp_diffuse;\nDIFFUSE=diffuse.rgb;\nuniform color fmp_specular;\ncolor specular=fmp_specular;\nSPECULAR=specular.rgb;\n"
	                    "uniform float fmp_specular_exp;\nfloat specular_exp=fmp_specular_exp;\nSPEC_EXP=specular_exp;\nuniform color fmp_emission;\ncolor emission=fmp_emission;\n"
	                    "EMISSION=emission.rgb;\nuniform float fmp_glow;\nfloat glow=fmp_glow;\nGLOW=glow;\nuniform float fmp_shade_param;\nSHADE_PARAM=fmp_shade_param;\n");
	EXPECT_EQ(vertex, "uniform float fmp_specular_exp;\nSPEC_EXP=fmp_specular_exp;\n");
	EXPECT_EQ(light, "");

	// Discard without alpha changes the key, not the text.
	String f2;
	key.key = (1u << 31) | (1u << 29);
	Rasterizer::generate_fixed_material_code(key, vertex, f2, light);
	EXPECT_EQ(f2, fragment);

	// Alpha with discard.
	key.key = (1u << 31) | (1u << 29) | (1u << 26);
	Rasterizer::generate_fixed_material_code(key, vertex, fragment, light);
	EXPECT_NE(fragment.find("DIFFUSE_ALPHA=diffuse;\nDISCARD=diffuse.a<0.5;\n"), -1);

	// A diffuse texture in sphere mode samples the sphere coordinates after
	// computing them; so does a normal texture in sphere mode.
	key.key = (1u << 31) | (1u << (16 + VS::FIXED_MATERIAL_PARAM_DIFFUSE)) | (3u << (2 * VS::FIXED_MATERIAL_PARAM_DIFFUSE));
	Rasterizer::generate_fixed_material_code(key, vertex, fragment, light);
	EXPECT_NE(fragment.find("diffuse*=tex( fmp_diffuse_tex,uv_sphere);\n"), -1);
	EXPECT_LT(fragment.find("vec2 uv_sphere"), fragment.find("tex( fmp_diffuse_tex"));
	key.key = (1u << 31) | (1u << (16 + VS::FIXED_MATERIAL_PARAM_NORMAL)) | (3u << (2 * VS::FIXED_MATERIAL_PARAM_NORMAL));
	Rasterizer::generate_fixed_material_code(key, vertex, fragment, light);
	EXPECT_NE(fragment.find("NORMALMAP=tex( fmp_normal_tex,uv_sphere).xyz"), -1);
	EXPECT_LT(fragment.find("vec2 uv_sphere"), fragment.find("NORMALMAP="));

	key.key = (1u << 31) | (1u << 28) | (1u << 24);
	Rasterizer::generate_fixed_material_code(key, vertex, fragment, light);
	EXPECT_EQ(fragment.find("UV=POINT_COORD;\n"), 0);
	EXPECT_EQ(vertex, "uniform float fmp_specular_exp;\nSPEC_EXP=fmp_specular_exp;\nuniform float fmp_point_size;\nPOINT_SIZE=fmp_point_size;\n");
	EXPECT_EQ(light.find("float NdotL = max(0.0,((dot( NORMAL, LIGHT_DIR )+SHADE_PARAM)/(1.0+SHADE_PARAM)));vec3 half_vec"), 0);
	EXPECT_NE(light.find("if (NdotL > 0.0) {\tLIGHT+="), -1);
}

// Sort orders over hand-made elements. Materials and geometries are told
// apart by address, as the pass binds them; equal elements keep the order
// in which the scene added them.
struct SortFixture {
	RenderList list;
	std::vector<RasterizerGLES2::Material> materials;
	std::vector<RasterizerGLES2::Geometry> geometries;
	SortFixture(int p_count)
	    : materials(4), geometries(4, RasterizerGLES2::Geometry(RasterizerGLES2::Geometry::GEOMETRY_SURFACE)) {
		RenderList::max_elements = p_count;
		list.init();
	}
	Element *add(int p_material, int p_geometry, uint16_t p_light, uint8_t p_light_type, uint8_t p_flags, float p_depth) {
		Element *e = list.add_element();
		e->material = &materials[p_material];
		e->geometry = e->geometry_key = &geometries[p_geometry];
		e->light = p_light;
		e->light_type = p_light_type;
		e->sort_flags = p_flags;
		e->depth = p_depth;
		e->order = list.element_count - 1;
		return e;
	}
	std::vector<uint32_t> order() const {
		std::vector<uint32_t> r;
		for (int i = 0; i < list.element_count; i++)
			r.push_back(list.elements[i]->order);
		return r;
	}
};

TEST(RenderListOrderTest, OpaqueGroupsByFlagsThenLightKindThenLightThenMaterial) {
	SortFixture f(1024);
	const RasterizerGLES2::Material *m0 = &f.materials[0], *m1 = &f.materials[1];
	const bool m0_first = m0 < m1;
	const int lo = m0_first ? 0 : 1, hi = 1 - lo;
	struct Row {
		int material, geometry;
		uint16_t light;
		uint8_t light_type, flags;
	};
	const Row rows[] = {
		{ lo, 0, 0xFFFF, 3, RenderList::SORT_FLAG_INSTANCING }, // 0: instanced, last group
		{ hi, 0, 1, 0x41, 0 },                                  // 1: omni light 1
		{ lo, 0, 0, 0, 0 },                                     // 2: directional light 0
		{ lo, 1, 0, 0, RenderList::SORT_FLAG_SKELETON },        // 3: skinned
		{ hi, 1, 1, 0x41, 0 },                                  // 4: same as 1 but other geometry
		{ lo, 0, 1, 0x41, 0 },                                  // 5: omni light 1, lower material
		{ hi, 0, 1, 0x41, 0 },                                  // 6: tie with 1: order of addition
	};
	for (const Row &r : rows)
		f.add(r.material, r.geometry, r.light, r.light_type, r.flags, 0);
	f.list.sort_mat_light_type_flags();
	const bool g0_first = &f.geometries[0] < &f.geometries[1];
	std::vector<uint32_t> expected = { 2, 5 };
	if (g0_first)
		expected.insert(expected.end(), { 1, 6, 4 });
	else
		expected.insert(expected.end(), { 4, 1, 6 });
	expected.insert(expected.end(), { 3, 0 });
	EXPECT_EQ(f.order(), expected);
}

TEST(RenderListOrderTest, AlphaIsBackToFrontAndShadowIgnoresLights) {
	SortFixture f(1024);
	f.add(0, 0, 0, 0, 0, 1.0);
	f.add(0, 0, 0, 0, 0, 5.0);
	f.add(0, 0, 0, 0, 0, -2.0);
	f.add(0, 0, 0, 0, 0, 5.0);
	f.list.sort_z();
	EXPECT_EQ(f.order(), (std::vector<uint32_t>{ 1, 3, 0, 2 }));

	SortFixture s(1024);
	const int lo = &s.materials[0] < &s.materials[1] ? 0 : 1;
	s.add(1 - lo, 0, 0, 0, RenderList::SORT_FLAG_SKELETON, 0);
	s.add(lo, 0, 5, 0x41, 0, 0);
	s.add(1 - lo, 0, 0, 0, 0, 0);
	s.add(lo, 0, 0, 3, 0, 0);
	s.list.sort_mat_geom();
	EXPECT_EQ(s.order(), (std::vector<uint32_t>{ 1, 3, 0, 2 }));
}

// The opaque sort against a whole sort by the full order (key, program,
// material, geometry, order of addition), over lists shaped as frames
// make them (each instance's elements in turn, its lights in the scene's
// order), over lists whose keys only rise (in runs of a key, as one
// light's or a shadow pass's list) and over shuffled ones, with few sort
// keys and with more than the grouping takes.
TEST(RenderListOrderTest, OpaqueSortPutsEveryElementWhereAWholeSortDoes) {
	enum Keys {
		INTERLEAVED, // each element's key in turn, as a frame adds its lights
		SHUFFLED,    // in no order of key
		RISING,      // in runs of a key, each run's key above the last
	};
	struct Case {
		const char *name;
		int elements;
		int lights; // distinct light keys
		Keys keys;
		bool keep_order; // the order of addition rises through the list
	};
	const Case cases[] = {
		{ "one light, in order", 300, 1, INTERLEAVED, true },
		{ "three lights, a frame's shape", 900, 3, INTERLEAVED, true },
		{ "few keys, shuffled", 700, 4, SHUFFLED, true },
		{ "orders out of place", 500, 3, INTERLEAVED, false },
		{ "more keys than groups", 900, RenderList::SORT_GROUPS_MAX + 20, SHUFFLED, true },
		{ "two elements", 2, 2, SHUFFLED, false },
		{ "keys rising", 600, 5, RISING, true },
		{ "keys rising, orders out of place", 400, 3, RISING, false },
		{ "one key", 200, 1, RISING, false },
	};
	RasterizerGLES2::Shader *programs[3] = { nullptr, reinterpret_cast<RasterizerGLES2::Shader *>(uintptr_t(64)), reinterpret_cast<RasterizerGLES2::Shader *>(uintptr_t(128)) };
	uint32_t seed = 12345;
	auto next = [&seed](uint32_t p_mod) {
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 8) % p_mod;
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		SortFixture f(1024);
		for (size_t m = 0; m < f.materials.size(); m++)
			f.materials[m].shader_cache = programs[m % 3];
		std::vector<uint32_t> orders(c.elements);
		for (int i = 0; i < c.elements; i++)
			orders[i] = i;
		if (!c.keep_order) {
			for (int i = c.elements - 1; i > 0; i--)
				std::swap(orders[i], orders[next(i + 1)]);
		}
		for (int i = 0; i < c.elements; i++) {
			int light = i % c.lights;
			if (c.keys == SHUFFLED)
				light = next(c.lights);
			else if (c.keys == RISING)
				light = i * c.lights / c.elements;
			const uint8_t type = light == 0 ? 0 : 0x41;
			const uint8_t flags = c.keys != RISING && next(8) == 0 ? RenderList::SORT_FLAG_SKELETON : 0;
			Element *e = f.add(next(4), next(4), uint16_t(light), type, flags, 0);
			e->order = orders[i];
		}
		std::vector<Element *> expected(f.list.elements, f.list.elements + f.list.element_count);
		std::sort(expected.begin(), expected.end(), [](const Element *a, const Element *b) {
			if (a->sort_key() != b->sort_key())
				return a->sort_key() < b->sort_key();
			if (a->material->shader_cache != b->material->shader_cache)
				return uintptr_t(a->material->shader_cache) < uintptr_t(b->material->shader_cache);
			if (a->material != b->material)
				return uintptr_t(a->material) < uintptr_t(b->material);
			if (a->geometry_key != b->geometry_key)
				return uintptr_t(a->geometry_key) < uintptr_t(b->geometry_key);
			return a->order < b->order;
		});
		f.list.sort_mat_light_type_flags();
		const std::vector<Element *> sorted(f.list.elements, f.list.elements + f.list.element_count);
		EXPECT_EQ(sorted, expected);
	}
	RenderList::max_elements = 4096;
}

TEST(RenderListOrderTest, FullListRefusesFurtherElements) {
	SortFixture f(2);
	Element *first = f.list.add_element();
	EXPECT_NE(first, nullptr);
	EXPECT_NE(f.list.add_copy(first), nullptr);
	EXPECT_EQ(f.list.add_element(), nullptr);
	EXPECT_EQ(f.list.add_copy(first), nullptr);
	f.list.clear();
	EXPECT_NE(f.list.add_element(), nullptr);
	RenderList::max_elements = 4096;
}

// A further light's copy shares its element's view, boxes and drawn-once
// flag; the boxes stamped on a view hold for the camera and the filling of
// the list they were worked out in, not for the element a later filling
// hands the same view to.
TEST(RenderListOrderTest, AViewsBoxesHoldOnlyForTheFillingAndCameraThatStampedThem) {
	SortFixture f(3);
	Element *e = f.add(0, 0, 0, 0, 0, 0);
	RenderList::View *v = e->view;
	v->box_generation = f.list.generation;
	v->box_camera_version = 7;
	v->screen_box = RenderList::SCREEN_BOX_ON_SCREEN;
	Element *copy = f.list.add_copy(e);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->view, v);
	EXPECT_EQ(f.list.screen_box_of(copy, 7), RenderList::SCREEN_BOX_ON_SCREEN);
	f.list.drawn_of(e) = true;
	EXPECT_TRUE(f.list.drawn_of(copy));
	Element *other = f.add(1, 1, 0, 0, 0, 0);
	EXPECT_NE(other->view, v);
	EXPECT_FALSE(f.list.drawn_of(other));
	EXPECT_EQ(f.list.screen_box_of(other, 7), RenderList::SCREEN_BOX_UNKNOWN);
	EXPECT_EQ(f.list.screen_box_of(e, 8), RenderList::SCREEN_BOX_UNKNOWN) << "another camera";

	f.list.clear();
	Element *again = f.add(1, 1, 0, 0, 0, 0);
	ASSERT_EQ(again->view, v) << "the view handed out again";
	EXPECT_FALSE(f.list.drawn_of(again));
	EXPECT_EQ(f.list.screen_box_of(again, 7), RenderList::SCREEN_BOX_UNKNOWN);
	RenderList::max_elements = 4096;
}

// Instances into the lists: which list, which light marking, which copies.
TEST_F(RasterizerGLES2SceneTest, GeometryGoesToItsListWithItsLightMarking) {
	RasterizerGLES2::Geometry geometry(RasterizerGLES2::Geometry::GEOMETRY_SURFACE);
	geometry.type = RasterizerGLES2::Geometry::GEOMETRY_SURFACE;
	Rasterizer::InstanceData instance;
	instance.transform.origin = Vector3(0, 0, -5);

	RID alpha_shader = rasterizer->shader_create(VS::SHADER_MATERIAL);
	rasterizer->shader_set_code(alpha_shader, "", "DIFFUSE_ALPHA = vec4(1.0, 1.0, 1.0, 0.5);", "", 0, 0, 0);
	RID ontop = rasterizer->material_create();
	rasterizer->material_set_flag(ontop, VS::MATERIAL_FLAG_ONTOP, true);
	RID unshaded = rasterizer->material_create();
	rasterizer->material_set_flag(unshaded, VS::MATERIAL_FLAG_UNSHADED, true);
	RID prepass = rasterizer->material_create();
	rasterizer->material_set_shader(prepass, alpha_shader);
	rasterizer->material_set_depth_draw_mode(prepass, VS::MATERIAL_DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA);
	rasterizer->begin_frame();

	CameraMatrix projection;
	projection.set_perspective(60, 1, 0.1, 100);
	rasterizer->set_camera(Transform(), projection, false);

	struct Case {
		const char *name;
		RID material;
		int opaque, alpha;
		uint8_t light_type;
	};
	const Case cases[] = {
		{ "default material, no light", RID(), 1, 0, 3 },
		{ "on top goes to the alpha list", ontop, 0, 1, 3 },
		{ "unshaded", unshaded, 1, 0, 0x7F },
		{ "pre-pass alpha: an alpha element plus an unlit opaque copy", prepass, 1, 1, 3 },
	};
	ErrorCapture lookups; // scenes without viewport data report its lookup
	for (const Case &c : cases) {
		rasterizer->begin_scene(RID(), RID(), VS::SCENARIO_DEBUG_DISABLED);
		geometry.material = c.material;
		rasterizer->add_geometry(&geometry, &instance);
		const RenderList &opaque = rasterizer->get_opaque_render_list(), &alpha = rasterizer->get_alpha_render_list();
		EXPECT_EQ(opaque.element_count, c.opaque) << c.name;
		EXPECT_EQ(alpha.element_count, c.alpha) << c.name;
		const Element *e = alpha.element_count ? alpha.elements[0] : opaque.elements[0];
		EXPECT_EQ(e->light_type, c.light_type) << c.name;
		EXPECT_EQ(e->light, 0xFFFF) << c.name;
		// Its own drawn-once flag, not set (a pre-pass copy has another).
		ASSERT_NE(e->view, nullptr) << c.name;
		EXPECT_FALSE((alpha.element_count ? alpha : opaque).drawn_of(e)) << c.name;
		if (opaque.element_count && alpha.element_count) {
			EXPECT_NE(opaque.elements[0]->view, alpha.elements[0]->view) << c.name;
		}
		EXPECT_FLOAT_EQ(e->depth, 5.0) << c.name;
	}

	// Overdraw view: every geometry uses the overdraw material.
	rasterizer->begin_scene(RID(), RID(), VS::SCENARIO_DEBUG_OVERDRAW);
	geometry.material = unshaded;
	rasterizer->add_geometry(&geometry, &instance);
	const RenderList &alpha = rasterizer->get_alpha_render_list();
	ASSERT_EQ(alpha.element_count, 1) << "the overdraw material adds";
	rasterizer->begin_scene(RID(), RID(), VS::SCENARIO_DEBUG_DISABLED);

	// Orthogonal cameras order by plane distance, negative behind.
	rasterizer->set_camera(Transform(), projection, true);
	instance.transform.origin = Vector3(3, 0, 2);
	geometry.material = RID();
	rasterizer->add_geometry(&geometry, &instance);
	EXPECT_FLOAT_EQ(rasterizer->get_opaque_render_list().elements[0]->depth, -2.0);

	rasterizer->free(ontop);
	rasterizer->free(unshaded);
	rasterizer->free(prepass);
	rasterizer->free(alpha_shader);
}

} // namespace
