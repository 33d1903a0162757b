// Lights, shadow maps and environments of the GLES2 renderer. Storage is
// tested without GL; the shadow pool, shadow passes, sampled-light uploads
// and the post-processing chain run on Mesa's software rasterizer on a
// private Xvfb display, read back and compared with the formulas computed
// here. A KHR_debug callback fails the test on any GL error.

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "tests/support/core_test_support.h"
#include "tests/support/gl_driver_allocations.h"
#include "tests/support/image_golden.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/object_test_support.h"
#include "tests/support/x11_test_display.h"

namespace {

typedef VisualServer VS;

/* STORAGE, WITHOUT GL */

class GLES2LightStorageTest : public ::testing::Test {
public:
	// Each test gets a fresh renderer from SetUp and frees the handles it made before TearDown
	// deletes that renderer.
	RasterizerGLES2 *rasterizer = nullptr;
	void SetUp() override {
		object_test_setup();
		// Only the constructor runs here. init(), which GLES2LightTest::start calls with a GL
		// context current, is left out, so tests on this fixture have to stay with calls that need
		// no context.
		rasterizer = memnew(RasterizerGLES2(false, true, true, false));
	}
	// There is no finish() before the delete, since it belongs to the init() that this fixture
	// does not call.
	void TearDown() override { memdelete(rasterizer); }
};

TEST_F(GLES2LightStorageTest, NewLightHoldsTheDefaults) {
	RID light = rasterizer->light_create(VS::LIGHT_SPOT);
	EXPECT_EQ(rasterizer->light_get_type(light), VS::LIGHT_SPOT);
	// The values stand in enumeration order, because the loop below uses the position as the
	// LightParam. A parameter added to the enumeration without a value here would be compared with
	// 0, as the language zero-fills the rest of the array.
	const float vars[VS::LIGHT_PARAM_MAX] = { 1.0, 45.0, 1.0, 1.0, 1.0, 0.0, 0.2f, 1.4f, 60.0, 1.0 };
	for (int i = 0; i < VS::LIGHT_PARAM_MAX; i++)
		EXPECT_FLOAT_EQ(rasterizer->light_get_var(light, (VS::LightParam)i), vars[i]) << i;
	EXPECT_EQ(rasterizer->light_get_color(light, VS::LIGHT_COLOR_DIFFUSE), Color(1, 1, 1, 1));
	EXPECT_EQ(rasterizer->light_get_color(light, VS::LIGHT_COLOR_SPECULAR), Color(1, 1, 1, 1));
	// The third colour slot is reached by number through a cast; it starts as opaque black, while
	// diffuse and specular start white.
	EXPECT_EQ(rasterizer->light_get_color(light, (VS::LightColor)2), Color(0, 0, 0, 1));
	EXPECT_FALSE(rasterizer->light_has_shadow(light));
	EXPECT_FALSE(rasterizer->light_is_volumetric(light));
	EXPECT_EQ(rasterizer->light_directional_get_shadow_mode(light), VS::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL);
	EXPECT_FLOAT_EQ(rasterizer->light_directional_get_shadow_param(light, VS::LIGHT_DIRECTIONAL_SHADOW_PARAM_MAX_DISTANCE), 0.0);
	EXPECT_FLOAT_EQ(rasterizer->light_directional_get_shadow_param(light, VS::LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_SPLIT_WEIGHT), 0.5);
	EXPECT_FLOAT_EQ(rasterizer->light_directional_get_shadow_param(light, VS::LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_ZOFFSET_SCALE), 2.0);
	rasterizer->light_set_operator(light, VS::LIGHT_OPERATOR_SUB);
	EXPECT_EQ(rasterizer->light_get_operator(light), VS::LightOp(0));
	EXPECT_TRUE(rasterizer->is_light(light));
	rasterizer->free(light);
	// The handle stops resolving as soon as the light is freed, so is_light can be asked about a
	// handle whose light is gone.
	EXPECT_FALSE(rasterizer->is_light(light));
}

TEST_F(GLES2LightStorageTest, IndicesAndHandlesAreCheckedBeforeUse) {
	RID light = rasterizer->light_create(VS::LIGHT_DIRECTIONAL);
	ErrorCapture errors;
	// 10 equals LIGHT_PARAM_MAX and is therefore the first index past the table. The getter has to
	// answer with something after its report, and that answer is 0.
	EXPECT_EQ(rasterizer->light_get_var(light, (VS::LightParam)10), 0);
	EXPECT_EQ(errors.texts().back(), "Index p_var out of size (VisualServer::LIGHT_PARAM_MAX).");
	rasterizer->light_set_color(light, (VS::LightColor)3, Color(1, 0, 0));
	EXPECT_EQ(errors.texts().back(), "Index p_type out of size (3).");
	// Index 2 is the last one inside the three colour slots: it must be stored and read back,
	// where 3 just above is refused.
	rasterizer->light_set_color(light, (VS::LightColor)2, Color(1, 0, 0));
	EXPECT_EQ(rasterizer->light_get_color(light, (VS::LightColor)2), Color(1, 0, 0));
	// Directional parameters and split indices address fixed arrays.
	errors.clear();
	// 3 is the one value past the table that the enumeration can hold.
	rasterizer->light_directional_set_shadow_param(light, (VS::LightDirectionalShadowParam)3, 7);
	EXPECT_EQ(rasterizer->light_directional_get_shadow_param(light, (VS::LightDirectionalShadowParam)3), 0);
	// One report comes from the setter and one from the getter, which shows that both directions
	// check the index for themselves.
	EXPECT_EQ(errors.count(), 2u);
	RID instance = rasterizer->light_instance_create(light);
	errors.clear();
	// Four splits are stored, at indices 0 to 3. Both ends are tried, because a check against the
	// upper bound alone would let -1 write in front of the arrays.
	rasterizer->light_instance_set_shadow_transform(instance, 4, CameraMatrix(), Transform(), 0, 10);
	rasterizer->light_instance_set_shadow_transform(instance, -1, CameraMatrix(), Transform(), 0, 10);
	EXPECT_EQ(errors.count(), 2u);
	rasterizer->light_instance_set_shadow_transform(instance, 3, CameraMatrix(), Transform(Matrix3(), Vector3(1, 2, 3)), 0, 50);
	// The split is stored as the reciprocal of its far distance: far 50 gives 1 / 50 = 0.02. Code
	// that reads shadow_split must compare against inverse distances.
	EXPECT_FLOAT_EQ(rasterizer->get_light_instance(instance)->shadow_split[3], 0.02);
	EXPECT_EQ(rasterizer->get_light_instance(instance)->custom_transform[3].origin, Vector3(1, 2, 3));

	// Unknown handles: the owner's report, then the operation's own.
	errors.clear();
	// A default RID belongs to no object. The getters below each answer it with a fixed fallback,
	// so callers must not take the returned value as proof that the handle exists.
	RID none;
	EXPECT_EQ(rasterizer->light_get_type(none), VS::LIGHT_OMNI);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !elem ' is true. returned: __null", "Condition ' !light ' is true. returned: VisualServer::LIGHT_OMNI" }));
	EXPECT_EQ(rasterizer->light_instance_create(none), RID());
	// The fallbacks differ by purpose: a size of 1 for an unknown instance, and 0 passes, which
	// makes a loop over the passes do nothing.
	EXPECT_EQ(rasterizer->light_instance_get_shadow_size(none, 0), 1);
	EXPECT_EQ(rasterizer->light_instance_get_shadow_passes(none), 0);
	EXPECT_EQ(rasterizer->light_get_aabb(none), AABB());

	RID spot = rasterizer->light_create(VS::LIGHT_SPOT);
	RID spot_instance = rasterizer->light_instance_create(spot);
	errors.clear();
	// Split transforms belong to directional lights. On a spot instance the call must report and
	// leave the arrays untouched, which the shadow_split of 0 below confirms: a stored far of 50
	// would have made it 0.02.
	rasterizer->light_instance_set_shadow_transform(spot_instance, 0, CameraMatrix(), Transform(Matrix3(), Vector3(1, 2, 3)), 0, 50);
	EXPECT_EQ(errors.texts().back(), "Condition ' lighti->base->type!=VisualServer::LIGHT_DIRECTIONAL ' is true.");
	EXPECT_EQ(rasterizer->get_light_instance(spot_instance)->shadow_split[0], 0);
	// An instance that has been lent no shadow buffer reports an error and answers 256, a fixed
	// size and not one derived from a buffer.
	EXPECT_EQ(rasterizer->light_instance_get_shadow_size(spot_instance, 0), 256);
	EXPECT_EQ(errors.texts().back(), "Condition ' !lighti->near_shadow_buffer ' is true. returned: 256");

	// Instances are freed ahead of the lights they point to. The opposite order is covered by
	// FreeingALightFirstLeavesItsInstancesWithoutBase.
	for (RID r : { spot_instance, instance, spot, light })
		rasterizer->free(r);
}

TEST_F(GLES2LightStorageTest, BoxesShadowTypesAndPasses) {
	// The shadow mode counts for directional lights alone. The spot row therefore carries the
	// four-split mode on purpose: it must still give a simple shadow in 1 pass, as the omni light
	// gives its dual paraboloid in 2 whatever the mode.
	const struct {
		VS::LightType type;
		VS::LightDirectionalShadowMode mode;
		Rasterizer::ShadowType shadow;
		int passes;
	} cases[] = {
		{ VS::LIGHT_SPOT, VS::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS, Rasterizer::SHADOW_SIMPLE, 1 },
		{ VS::LIGHT_OMNI, VS::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL, Rasterizer::SHADOW_DUAL_PARABOLOID, 2 },
		{ VS::LIGHT_DIRECTIONAL, VS::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL, Rasterizer::SHADOW_ORTHOGONAL, 1 },
		{ VS::LIGHT_DIRECTIONAL, VS::LIGHT_DIRECTIONAL_SHADOW_PERSPECTIVE, Rasterizer::SHADOW_PSM, 1 },
		{ VS::LIGHT_DIRECTIONAL, VS::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS, Rasterizer::SHADOW_PSSM, 2 },
		{ VS::LIGHT_DIRECTIONAL, VS::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS, Rasterizer::SHADOW_PSSM, 4 },
	};
	for (const auto &c : cases) {
		RID light = rasterizer->light_create(c.type);
		rasterizer->light_directional_set_shadow_mode(light, c.mode);
		RID instance = rasterizer->light_instance_create(light);
		// The shadow type selects the kind of map and the pass count tells the caller how often to
		// run begin_shadow_map and end_shadow_map; frame() in the lit scene tests loops over
		// exactly this count.
		EXPECT_EQ(rasterizer->light_instance_get_shadow_type(instance, false), c.shadow) << c.type << " " << c.mode;
		EXPECT_EQ(rasterizer->light_instance_get_shadow_passes(instance), c.passes) << c.type << " " << c.mode;
		rasterizer->free(instance);
		rasterizer->free(light);
	}

	RID spot = rasterizer->light_create(VS::LIGHT_SPOT);
	rasterizer->light_set_var(spot, VS::LIGHT_PARAM_RADIUS, 10);
	// The default spot angle is 45 degrees, so at its end a cone of length 10 reaches tan(45) * 10
	// = 10 to each side. With z starting at -10 and a depth of 10, the box ends at the light
	// itself.
	EXPECT_EQ(rasterizer->light_get_aabb(spot).pos, Vector3(-10, -10, -10));
	const Vector3 size = rasterizer->light_get_aabb(spot).size;
	// The width goes through trigonometry, so it is compared with a tolerance; the depth is the
	// radius itself and is compared more tightly.
	EXPECT_NEAR(size.x, 20, 1e-4);
	EXPECT_NEAR(size.y, 20, 1e-4);
	EXPECT_FLOAT_EQ(size.z, 10);
	RID omni = rasterizer->light_create(VS::LIGHT_OMNI);
	rasterizer->light_set_var(omni, VS::LIGHT_PARAM_RADIUS, 3);
	EXPECT_EQ(rasterizer->light_get_aabb(omni), AABB(Vector3(-3, -3, -3), Vector3(6, 6, 6)));
	RID directional = rasterizer->light_create(VS::LIGHT_DIRECTIONAL);
	{
		ErrorCapture errors;
		// A directional light has no bounds to give. The empty box is its ordinary answer, so no
		// error may come with it.
		EXPECT_EQ(rasterizer->light_get_aabb(directional), AABB());
		EXPECT_EQ(errors.count(), 0u);
	}
	for (RID r : { spot, omni, directional })
		rasterizer->free(r);
}

TEST_F(GLES2LightStorageTest, FreeingALightFirstLeavesItsInstancesWithoutBase) {
	RID light = rasterizer->light_create(VS::LIGHT_OMNI);
	RID a = rasterizer->light_instance_create(light);
	RID other_light = rasterizer->light_create(VS::LIGHT_SPOT);
	RID b = rasterizer->light_instance_create(other_light);
	rasterizer->free(light);
	// Freeing a light must clear the base pointer of the instances made from it and of no others:
	// instance a loses its base while b, made from another light, keeps its own.
	EXPECT_EQ(rasterizer->get_light_instance(a)->base, nullptr);
	EXPECT_NE(rasterizer->get_light_instance(b)->base, nullptr);
	ErrorCapture errors;
	// Read through the freed light under ASan if the pointer had stayed.
	EXPECT_EQ(rasterizer->light_instance_get_shadow_type(a, false), Rasterizer::SHADOW_NONE);
	// Without a base there is no type to derive passes from, so the count drops to 0, while the
	// untouched spot instance still answers 1.
	EXPECT_EQ(rasterizer->light_instance_get_shadow_passes(a), 0);
	EXPECT_EQ(rasterizer->light_instance_get_shadow_passes(b), 1);
	// An instance that has lost its light is still a live object and has to be freed by its owner
	// like any other.
	rasterizer->free(a);
	rasterizer->free(b);
	rasterizer->free(other_light);
}

TEST_F(GLES2LightStorageTest, NewEnvironmentHoldsTheDefaults) {
	RID env = rasterizer->environment_create();
	EXPECT_TRUE(rasterizer->is_environment(env));
	EXPECT_EQ(rasterizer->environment_get_background(env), VS::ENV_BG_DEFAULT_COLOR);
	for (int i = 0; i < VS::ENV_FX_MAX; i++)
		EXPECT_FALSE(rasterizer->environment_is_fx_enabled(env, (VS::EnvironmentFx)i));
	// A bare Variant() marks a parameter without a default: the ambient colour and energy stay nil
	// until someone sets them, so a reader has to cope with a nil value there.
	const struct {
		VS::EnvironmentFxParam param;
		Variant value;
	} fx[] = {
		{ VS::ENV_FX_PARAM_AMBIENT_LIGHT_COLOR, Variant() },
		{ VS::ENV_FX_PARAM_AMBIENT_LIGHT_ENERGY, Variant() },
		{ VS::ENV_FX_PARAM_GLOW_BLUR_PASSES, 1 },
		{ VS::ENV_FX_PARAM_GLOW_BLOOM_TRESHOLD, 0.5 },
		{ VS::ENV_FX_PARAM_HDR_EXPOSURE, 0.4 },
		{ VS::ENV_FX_PARAM_HDR_WHITE, 1.0 },
		{ VS::ENV_FX_PARAM_HDR_MIN_LUMINANCE, 0.4 },
		{ VS::ENV_FX_PARAM_HDR_MAX_LUMINANCE, 8.0 },
		{ VS::ENV_FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED, 0.5 },
		{ VS::ENV_FX_PARAM_FOG_BEGIN, 100.0 },
		{ VS::ENV_FX_PARAM_FOG_BG, true },
		{ VS::ENV_FX_PARAM_BCS_SATURATION, 1.0 },
	};
	for (const auto &f : fx) {
		const Variant v = rasterizer->environment_fx_get_param(env, f.param);
		// The type is checked next to the value, so that the integer 1 of the blur passes could
		// not turn into a real 1.0 unnoticed.
		EXPECT_EQ(v.get_type(), f.value.get_type()) << f.param;
		EXPECT_EQ(v, f.value) << f.param;
	}
	EXPECT_EQ(rasterizer->environment_get_background_param(env, VS::ENV_BG_PARAM_COLOR), Variant(Color(0, 0, 0, 1)));
	EXPECT_EQ(rasterizer->environment_get_background_param(env, VS::ENV_BG_PARAM_CANVAS_MAX_LAYER).get_type(), Variant::INT);

	// One setter of each kind is read back, to show that background, effect switches, effect
	// parameters and background parameters are stored independently of one another.
	rasterizer->environment_set_background(env, VS::ENV_BG_CANVAS);
	rasterizer->environment_set_enable_fx(env, VS::ENV_FX_GLOW, true);
	rasterizer->environment_fx_set_param(env, VS::ENV_FX_PARAM_GLOW_BLOOM, 0.25);
	rasterizer->environment_set_background_param(env, VS::ENV_BG_PARAM_ENERGY, 2.0);
	EXPECT_EQ(rasterizer->environment_get_background(env), VS::ENV_BG_CANVAS);
	EXPECT_TRUE(rasterizer->environment_is_fx_enabled(env, VS::ENV_FX_GLOW));
	EXPECT_EQ(rasterizer->environment_fx_get_param(env, VS::ENV_FX_PARAM_GLOW_BLOOM), Variant(0.25));
	EXPECT_EQ(rasterizer->environment_get_background_param(env, VS::ENV_BG_PARAM_ENERGY), Variant(2.0));

	ErrorCapture errors;
	// The index is tested before the lookup.
	rasterizer->environment_set_background(RID(), (VS::EnvironmentBG)6);
	// The list holds a single report although the handle is empty too. A lookup made first would
	// have added its own error.
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Index p_bg out of size (VisualServer::ENV_BG_MAX)." });
	EXPECT_EQ(rasterizer->environment_fx_get_param(env, (VS::EnvironmentFxParam)27), Variant());
	EXPECT_EQ(errors.texts().back(), "Index p_param out of size (VisualServer::ENV_FX_PARAM_MAX).");
	EXPECT_FALSE(rasterizer->environment_is_fx_enabled(env, (VS::EnvironmentFx)8));
	rasterizer->environment_set_background_param(env, (VS::EnvironmentBGParam)7, 1);
	// Four calls with an index out of range have been made since the capture began, through two
	// setters and two getters, and each must report exactly once.
	EXPECT_EQ(errors.count(), 4u);
	rasterizer->free(env);
	// ENV_BG_MAX lies outside the valid backgrounds, so it can serve as the answer for an
	// environment that no longer exists without being mistaken for a real mode.
	EXPECT_EQ(rasterizer->environment_get_background(env), VS::ENV_BG_MAX);
	EXPECT_EQ(errors.texts().back(), "Condition ' !env ' is true. returned: VisualServer::ENV_BG_MAX");
}

/* REAL GL */

// llvmpipe's thread count must not decide a picture.
struct FixedRasterizerThreads {
	// This is the constructor of a global object, so the variable is set before main and thus
	// before a test creates a GL context. The last argument makes it replace a value inherited
	// from the shell.
	FixedRasterizerThreads() { setenv("LP_NUM_THREADS", "1", 1); }
} fixed_threads;

// The list is global because GL calls back through a plain function pointer. start() empties it
// and TearDown() requires that it is still empty.
std::vector<std::string> gl_errors;

// GLAPIENTRY is part of the signature GL expects; the calling convention must match on platforms
// where it is not the default one.
void GLAPIENTRY on_gl_debug(GLenum p_source, GLenum p_type, GLuint p_id, GLenum p_severity, GLsizei p_length, const GLchar *p_message, const void *p_user) {
	// Performance hints, notices and other messages that are not errors are dropped, as are
	// messages from the shader compiler. The text is copied into a string, because the driver's
	// buffer need not outlive the callback.
	if (p_type == GL_DEBUG_TYPE_ERROR && p_source != GL_DEBUG_SOURCE_SHADER_COMPILER)
		gl_errors.push_back(p_message);
}

// Tests fill this structure by position, as in { 1024, 1, 3, true }, so the order of the members
// must not change without changing those lists.
struct Settings {
	int max_shadow_buffer_size = 1024;
	int framebuffer_shrink = 1;
	int shadow_filter = 1;
	bool fp16 = true;
};

class GLES2LightTest : public ::testing::Test {
public:
	// The server is a member of the fixture and so outlives the X connection: TearDown() closes
	// the connection first, and the server goes when the fixture is destroyed.
	X11TestDisplay server;
	Display *display = nullptr;
	Window window = 0;
	Colormap colormap = 0;
	GLXContext context = nullptr;
	// This is set only when the fixture had to create the settings singleton itself. Otherwise it
	// stays null and TearDown() leaves the existing singleton alone.
	Globals *own_globals = nullptr;
	OS::VideoMode old_mode;
	RasterizerGLES2 *rasterizer = nullptr;
	RID rt;

	void SetUp() override {
		object_test_setup();
		REQUIRE_MACHINE_PROGRAM("Xvfb");
		ASSERT_TRUE(server.start(64, 64));
		// A null name makes Xlib read the DISPLAY variable, so the private server has to be
		// running before the connection is opened.
		display = XOpenDisplay(nullptr);
		ASSERT_NE(display, nullptr);
		GLDriverAllocations driver;
		int attributes[] = { GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, None };
		XVisualInfo *visual = glXChooseVisual(display, DefaultScreen(display), attributes);
		ASSERT_NE(visual, nullptr);
		const Window root = RootWindow(display, visual->screen);
		// The chosen visual may differ from that of the root window. X then refuses to create the
		// window unless it is given a colormap made for the same visual.
		colormap = XCreateColormap(display, root, visual->visual, AllocNone);
		XSetWindowAttributes swa = {};
		swa.colormap = colormap;
		window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput, visual->visual, CWColormap, &swa);
		XMapWindow(display, window);
		context = glXCreateContext(display, visual, nullptr, True);
		// The visual is needed up to the creation of the context and is freed ahead of the check,
		// so that a failed context does not leak it.
		XFree(visual);
		ASSERT_NE(context, nullptr);
		ASSERT_TRUE(glXMakeCurrent(display, window, context));
		if (!Globals::get_singleton())
			own_globals = memnew(Globals);
		// The scene framebuffer follows the window size.
		old_mode = TestOS::get()->video_mode;
		// The mode matches the X window, the render target of start() and the rectangle of
		// viewport_64(), so one scene pixel falls on one target pixel as long as the framebuffer
		// is not shrunk.
		TestOS::get()->video_mode = OS::VideoMode(64, 64);
	}

	// Settings are read by the constructor and init.
	void start(const Settings &p_settings = Settings()) {
		Globals *g = Globals::get_singleton();
		g->set("rasterizer/max_shadow_buffer_size", p_settings.max_shadow_buffer_size);
		g->set("rasterizer/framebuffer_shrink", p_settings.framebuffer_shrink);
		g->set("rasterizer/shadow_filter", p_settings.shadow_filter);
		g->set("rasterizer/fp16_framebuffer", p_settings.fp16);
		GLDriverAllocations driver;
		rasterizer = memnew(RasterizerGLES2(false, true, true, false));
		rasterizer->init();
		// The debug calls below go through function pointers that GLEW fills in, so they can be
		// made only after init() has succeeded.
		ASSERT_TRUE(rasterizer->is_initialized());
		// Only errors from here on count against the test; whatever init() provoked while probing
		// the driver does not.
		gl_errors.clear();
		glEnable(GL_DEBUG_OUTPUT);
		// Synchronous output makes the driver call back during the faulty GL call and on its
		// thread, so gl_errors needs no lock and a breakpoint in the callback shows the culprit on
		// the stack.
		glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
		glDebugMessageCallback(on_gl_debug, nullptr);
		rt = rasterizer->render_target_create();
		rasterizer->render_target_set_size(rt, 64, 64);
	}

	void TearDown() override {
		// The renderer is null when SetUp() stopped early or the test never reached start(). When
		// it exists it must go first, because its clean-up deletes GL objects and needs the
		// context to be current still.
		if (rasterizer) {
			EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
			// The streamed message is evaluated only when the expectation fails, and then the list
			// has a first element.
			EXPECT_TRUE(gl_errors.empty()) << gl_errors.front();
			glDebugMessageCallback(nullptr, nullptr);
			rasterizer->free(rt);
			rasterizer->finish();
			memdelete(rasterizer);
		}
		// SetUp() may have stopped at any step, so each handle is tested before it is released.
		// The context is detached before it is destroyed, and the connection goes last because the
		// other releases are requests sent through it.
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
		TestOS::get()->video_mode = old_mode;
		// The settings go after the renderer, which was created from them.
		if (own_globals)
			memdelete(own_globals);
	}

	// Selects the 64x64 render target and a viewport covering it. It has to be repeated after work
	// that binds another framebuffer, such as clear_fbo() or a shadow pass.
	void viewport_64() {
		rasterizer->set_render_target(rt, false, false);
		VisualServer::ViewportRect vr;
		vr.x = 0;
		vr.y = 0;
		vr.width = 64;
		vr.height = 64;
		rasterizer->set_viewport(vr);
	}

	RID instance_of(VS::LightType p_type, std::vector<RID> &r_made) {
		RID light = rasterizer->light_create(p_type);
		RID instance = rasterizer->light_instance_create(light);
		// The instance is pushed before its light, so free_all() releases the two in that order.
		// Callers also rely on the layout: after n calls the light of the last one is made[2 * n -
		// 1], as in made[1] and made[3].
		r_made.push_back(instance);
		r_made.push_back(light);
		return instance;
	}

	void free_all(const std::vector<RID> &p_rids) {
		for (RID r : p_rids)
			rasterizer->free(r);
	}

	// Depth of the shadow map at (x, y), bottom-up, through its framebuffer.
	static float shadow_depth(const RasterizerGLES2::ShadowBuffer *p_sb, int p_x, int p_y) {
		// The depth map has no path to the target picture, so it is read through its own
		// framebuffer. The start value of -1 lies outside the depth range and shows a read that
		// never happened.
		glBindFramebuffer(GL_FRAMEBUFFER, p_sb->fbo);
		float d = -1;
		glReadPixels(p_x, p_y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		return d;
	}

	// Written behind the renderer's back: the whole map is marked as
	// holding more than a clear left.
	static void fill_shadow_depth(RasterizerGLES2::ShadowBuffer *p_sb, float p_depth) {
		// dirty holds a rectangle as left, bottom, right and top. The renderer clears no more than
		// it has to, so without this mark begin_shadow_map could take the map for empty and leave
		// the depth written here in place.
		p_sb->dirty[0] = p_sb->dirty[1] = 0;
		p_sb->dirty[2] = p_sb->dirty[3] = p_sb->size;
		glBindFramebuffer(GL_FRAMEBUFFER, p_sb->fbo);
		glViewport(0, 0, p_sb->size, p_sb->size);
		// A clear obeys the depth mask and the scissor rectangle, and the renderer may have left
		// either one set, so both are opened first.
		glDepthMask(true);
		glDisable(GL_SCISSOR_TEST);
		glClearDepth(p_depth);
		glClear(GL_DEPTH_BUFFER_BIT);
		// The clear depth is lasting GL state. It returns to 1.0, the far plane, so that a later
		// clear does not repeat the test's own value.
		glClearDepth(1.0);
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
	}

	// Reads one texel of a float texture through a framebuffer.
	static Color read_fbo(unsigned int p_fbo, int p_x = 0, int p_y = 0) {
		// Unlike shadow_depth(), this leaves p_fbo bound, so a caller that goes on drawing has to
		// select its target again. Reading as floats keeps values that an 8-bit read would round,
		// such as an adapted luminance checked to 1e-4.
		glBindFramebuffer(GL_FRAMEBUFFER, p_fbo);
		float rgba[4] = { -1, -1, -1, -1 };
		glReadPixels(p_x, p_y, 1, 1, GL_RGBA, GL_FLOAT, rgba);
		return Color(rgba[0], rgba[1], rgba[2], rgba[3]);
	}

	// Leaves the framebuffer bound and the viewport at the given size, which is why composite()
	// calls viewport_64() afterwards.
	static void clear_fbo(unsigned int p_fbo, int p_size_x, int p_size_y, const Color &p_color) {
		glBindFramebuffer(GL_FRAMEBUFFER, p_fbo);
		glViewport(0, 0, p_size_x, p_size_y);
		glDisable(GL_SCISSOR_TEST);
		// The colour mask applies to clears too. A channel still masked from earlier drawing would
		// keep its old content, and the alpha matters here, since the glow reads it.
		glColorMask(1, 1, 1, 1);
		glClearColor(p_color.r, p_color.g, p_color.b, p_color.a);
		glClear(GL_COLOR_BUFFER_BIT);
	}

	// Captures the whole target for one pixel. Tests that probe several points of one picture keep
	// the Image and use the overload below.
	Color target_pixel(int p_x, int p_y) {
		Image img;
		rasterizer->capture_viewport(&img);
		return img.get_pixel(p_x, p_y);
	}

	static Color target_pixel(const Image &p_image, int p_x, int p_y) { return p_image.get_pixel(p_x, p_y); }
};

// The pool is made when the first light asks for a buffer, in the middle of
// a frame: the framebuffer, renderbuffer and texture bound then stay bound.
TEST_F(GLES2LightTest, ShadowPoolIsMadeOnFirstRequestAndLentLargestFirst) {
	start();
	ASSERT_FALSE(rasterizer->use_rgba_shadows) << "Mesa samples depth textures";
	// This is a reference to the renderer's own list, so it fills up when the first request builds
	// the pool and needs no second query.
	const Vector<RasterizerGLES2::ShadowBuffer *> &pool = rasterizer->get_near_shadow_buffers();
	EXPECT_EQ(pool.size(), 0);
	EXPECT_EQ(rasterizer->get_blur_shadow_buffer().size, 0);

	std::vector<RID> made;
	std::vector<RID> instances;
	// Eight instances for seven buffers: the last request in the first round has to go away empty.
	for (int i = 0; i < 8; i++)
		instances.push_back(instance_of(VS::LIGHT_SPOT, made));
	// Objects of the test's own are bound, because a renderer that simply rebound 0 after building
	// its pool would pass unnoticed if 0 had been bound before.
	GLuint fbo = 0, rbo = 0, tex = 0;
	glGenFramebuffers(1, &fbo);
	glGenRenderbuffers(1, &rbo);
	glGenTextures(1, &tex);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glBindRenderbuffer(GL_RENDERBUFFER, rbo);
	glBindTexture(GL_TEXTURE_2D, tex);
	EXPECT_TRUE(rasterizer->shadow_allocate_near(instances[0]));
	GLint bound[3] = {};
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound[0]);
	glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound[1]);
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound[2]);
	EXPECT_EQ(std::vector<GLint>(bound, bound + 3), (std::vector<GLint>{ GLint(fbo), GLint(rbo), GLint(tex) }));
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glBindRenderbuffer(GL_RENDERBUFFER, 0);
	glBindTexture(GL_TEXTURE_2D, 0);
	glDeleteFramebuffers(1, &fbo);
	glDeleteRenderbuffers(1, &rbo);
	glDeleteTextures(1, &tex);

	std::vector<int> sizes;
	for (int i = 0; i < pool.size(); i++)
		sizes.push_back(pool[i]->size);
	// Each buffer has half the edge of the one before, from the configured maximum down to 16.
	EXPECT_EQ(sizes, (std::vector<int>{ 1024, 512, 256, 128, 64, 32, 16 }));
	EXPECT_EQ(rasterizer->get_blur_shadow_buffer().size, 1024);
	for (int i = 1; i < 7; i++)
		EXPECT_TRUE(rasterizer->shadow_allocate_near(instances[i])) << i;
	EXPECT_FALSE(rasterizer->shadow_allocate_near(instances[7]));
	// The size given is half the edge of the lent buffer: the first instance holds the 1024 map
	// and reports 512, the third holds the 256 map and reports 128.
	EXPECT_EQ(rasterizer->light_instance_get_shadow_size(instances[0], 0), 512);
	EXPECT_EQ(rasterizer->light_instance_get_shadow_size(instances[2], 0), 128);
	{
		ErrorCapture errors;
		// An instance that already holds a buffer is refused with an error. Lending it a second
		// one would lose track of the first.
		EXPECT_FALSE(rasterizer->shadow_allocate_near(instances[0]));
		EXPECT_EQ(errors.texts().back(), "Condition ' li->near_shadow_buffer ' is true. returned: false");
	}
	// Freeing an instance gives its buffer back at once.
	rasterizer->free(instances[1]);
	// The handle is dropped from the list as well, so that free_all() does not free it a second
	// time.
	made.erase(std::find(made.begin(), made.end(), instances[1]));
	EXPECT_EQ(pool[1]->owner, nullptr);
	EXPECT_TRUE(rasterizer->shadow_allocate_near(instances[7]));
	// The other six buffers are still lent out, so the last instance can only receive the 512 one
	// that has just become free.
	EXPECT_EQ(rasterizer->get_light_instance(instances[7])->near_shadow_buffer, pool[1]);

	// Handing everything back must cut the link on both sides: the owner in the buffer and the
	// buffer pointer in the instance. The next request then starts from the largest again.
	rasterizer->shadow_clear_near();
	for (int i = 0; i < pool.size(); i++)
		EXPECT_EQ(pool[i]->owner, nullptr);
	EXPECT_EQ(rasterizer->get_light_instance(instances[0])->near_shadow_buffer, nullptr);
	EXPECT_TRUE(rasterizer->shadow_allocate_near(instances[7]));
	EXPECT_EQ(rasterizer->get_light_instance(instances[7])->near_shadow_buffer, pool[0]);
	free_all(made);
}

// A lost context takes the shadow buffers' GL objects with it: reloading
// builds each again at its size, complete and bound to nothing.
TEST_F(GLES2LightTest, ReloadVramRebuildsTheShadowBuffers) {
	start();
	std::vector<RID> made;
	// The pool does not exist before a light asks for a buffer, so one request is made to build
	// it, and the buffer is handed back at once.
	ASSERT_TRUE(rasterizer->shadow_allocate_near(instance_of(VS::LIGHT_SPOT, made)));
	rasterizer->shadow_clear_near();
	const Vector<RasterizerGLES2::ShadowBuffer *> &pool = rasterizer->get_near_shadow_buffers();
	ASSERT_EQ(pool.size(), 7);
	// The addresses of the buffer records are kept across the reload. The loop below reads through
	// them and so relies on the records being refilled in place and not allocated anew.
	std::vector<const RasterizerGLES2::ShadowBuffer *> buffers(pool.ptr(), pool.ptr() + pool.size());
	buffers.push_back(&rasterizer->get_blur_shadow_buffer());
	for (const RasterizerGLES2::ShadowBuffer *sb : buffers) {
		// Deleting the GL objects while the records keep the old names stands in for a lost
		// context: the renderer still holds numbers, but nothing lies behind them.
		glDeleteFramebuffers(1, &sb->fbo);
		glDeleteRenderbuffers(1, &sb->rbo);
		glDeleteTextures(1, &sb->depth);
	}
	rasterizer->reload_vram();
	for (size_t i = 0; i < buffers.size(); i++) {
		const RasterizerGLES2::ShadowBuffer *sb = buffers[i];
		SCOPED_TRACE(i);
		// Entries 0 to 6 are the pool, 1024 >> i giving 1024 down to 16. Entry 7 is the blur
		// buffer, as large as the largest map.
		EXPECT_EQ(sb->size, i < 7 ? 1024 >> i : 1024);
		ASSERT_TRUE(glIsFramebuffer(sb->fbo));
		EXPECT_TRUE(glIsTexture(sb->depth));
		glBindFramebuffer(GL_FRAMEBUFFER, sb->fbo);
		EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
		GLint width = 0;
		glBindTexture(GL_TEXTURE_2D, sb->depth);
		// The width is asked of GL and not of the record, since size would be right even if no
		// storage had been allocated for the texture.
		glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
		EXPECT_EQ(width, sb->size);
	}
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	free_all(made);
}

TEST_F(GLES2LightTest, ShadowPoolFollowsItsSettings) {
	// Halving stops below 16: a maximum of 20 gives one buffer, as the next would be 10, and 15
	// gives none. With a shrink of 2 the first loan is at most 1024 / 2 = 512, with 4 it is 256,
	// though the pool still contains the larger maps.
	const struct {
		Settings settings;
		std::vector<int> pool;
		int first_lent; // -1: none
	} cases[] = {
		{ { 20, 1, 1, true }, { 20 }, 20 },
		{ { 15, 1, 1, true }, {}, -1 },
		// A shrunk scene framebuffer skips the largest buffer.
		{ { 1024, 2, 1, true }, { 1024, 512, 256, 128, 64, 32, 16 }, 512 },
		{ { 1024, 4, 1, true }, { 1024, 512, 256, 128, 64, 32, 16 }, 256 },
	};
	for (const auto &c : cases) {
		// The pool settings take effect when a renderer is made, so each case needs a new one. The
		// pointer is nulled so that TearDown() cannot meet a deleted renderer.
		if (rasterizer) {
			rasterizer->free(rt);
			rasterizer->finish();
			memdelete(rasterizer);
			rasterizer = nullptr;
		}
		start(c.settings);
		std::vector<RID> made;
		RID instance = instance_of(VS::LIGHT_OMNI, made);
		// A negative first_lent stands for an empty pool, where the request must fail cleanly and
		// the instance must go without a buffer.
		EXPECT_EQ(rasterizer->shadow_allocate_near(instance), c.first_lent > 0);
		const Vector<RasterizerGLES2::ShadowBuffer *> &pool = rasterizer->get_near_shadow_buffers();
		std::vector<int> sizes;
		for (int i = 0; i < pool.size(); i++)
			sizes.push_back(pool[i]->size);
		EXPECT_EQ(sizes, c.pool) << c.settings.max_shadow_buffer_size;
		if (c.first_lent > 0) {
			EXPECT_EQ(rasterizer->get_light_instance(instance)->near_shadow_buffer->size, c.first_lent);
		}
		free_all(made);
	}
}

TEST_F(GLES2LightTest, ShadowPassesClearTheirAtlasRectangle) {
	start();
	// Rectangles in a 1024 map, bottom-up: a point inside and one outside.
	const struct {
		// Omni pass 0 owns the upper half of the map and pass 1 the lower; the second of two
		// splits also has the lower half. With four splits the probes place pass 0 at the top
		// left, pass 2 at the top right and pass 3 at the bottom right.
		VS::LightType type;
		VS::LightDirectionalShadowMode mode;
		int pass;
		int in_x, in_y, out_x, out_y;
	} cases[] = {
		{ VS::LIGHT_OMNI, VS::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL, 0, 10, 1000, 10, 10 },
		{ VS::LIGHT_OMNI, VS::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL, 1, 10, 10, 10, 1000 },
		{ VS::LIGHT_DIRECTIONAL, VS::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS, 1, 1000, 10, 1000, 1000 },
		{ VS::LIGHT_DIRECTIONAL, VS::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS, 0, 10, 1000, 1000, 1000 },
		{ VS::LIGHT_DIRECTIONAL, VS::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS, 2, 1000, 1000, 10, 1000 },
		{ VS::LIGHT_DIRECTIONAL, VS::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS, 3, 1000, 10, 10, 10 },
	};
	for (const auto &c : cases) {
		std::vector<RID> made;
		RID instance = instance_of(c.type, made);
		rasterizer->light_directional_set_shadow_mode(made[1], c.mode);
		// The mode is set on made[1], the light behind the instance, before the pass begins, since
		// it decides how the map is divided.
		ASSERT_TRUE(rasterizer->shadow_allocate_near(instance));
		RasterizerGLES2::ShadowBuffer *sb = rasterizer->get_light_instance(instance)->near_shadow_buffer;
		ASSERT_EQ(sb->size, 1024);
		// The map is filled with 0.25 and no caster is drawn, so afterwards 1.0 means cleared by
		// this pass and 0.25 means left alone. A clear that overran its rectangle would wipe the
		// splits drawn before it.
		fill_shadow_depth(sb, 0.25);
		rasterizer->begin_shadow_map(instance, c.pass);
		rasterizer->end_shadow_map();
		EXPECT_EQ(rasterizer->get_shadow(), nullptr);
		EXPECT_FLOAT_EQ(shadow_depth(sb, c.in_x, c.in_y), 1.0) << c.type << " " << c.mode << " pass " << c.pass;
		EXPECT_NEAR(shadow_depth(sb, c.out_x, c.out_y), 0.25, 1e-4) << c.type << " " << c.mode << " pass " << c.pass;
		// The buffer goes back to the pool so that the next case is lent the 1024 map again, which
		// its coordinates assume.
		rasterizer->shadow_clear_near();
		free_all(made);
	}
}

TEST_F(GLES2LightTest, ShadowPassSetsItsCameraAndAlwaysEnds) {
	start();
	std::vector<RID> made;
	RID omni = instance_of(VS::LIGHT_OMNI, made);
	rasterizer->light_set_var(made[1], VS::LIGHT_PARAM_RADIUS, 4);
	RID spot = instance_of(VS::LIGHT_SPOT, made);
	// The list holds instance and light in pairs, so index 3 is the light of the second pair, the
	// spot.
	RID spot_light = made[3];
	RID unlent = instance_of(VS::LIGHT_SPOT, made);
	ASSERT_TRUE(rasterizer->shadow_allocate_near(omni));
	ASSERT_TRUE(rasterizer->shadow_allocate_near(spot));

	for (int pass = 0; pass < 2; pass++) {
		rasterizer->begin_shadow_map(omni, pass);
		EXPECT_EQ(rasterizer->get_shadow_pass(), pass);
		rasterizer->end_shadow_map();
		// dp carries the reciprocal of the radius, 1 / 4 = 0.25, and a sign that tells the two
		// paraboloid halves apart: -1 in pass 0 and 1 in pass 1.
		EXPECT_EQ(rasterizer->get_light_instance(omni)->dp, Vector2(0.25, pass == 0 ? -1 : 1));
	}

	// The near plane grows with the radius but does not shrink in proportion: radius 100 gives
	// 0.5, which is 100 / 200, while radius 2 gives 0.05 and not 0.01.
	const struct {
		float radius, near;
	} spots[] = { { 2, 0.05f }, { 100, 0.5f } };
	for (const auto &s : spots) {
		rasterizer->light_set_var(spot_light, VS::LIGHT_PARAM_RADIUS, s.radius);
		rasterizer->begin_shadow_map(spot, 0);
		rasterizer->end_shadow_map();
		CameraMatrix expected;
		// The field of view is twice the spot angle, which is measured from the axis: the default
		// 45 gives 90 degrees. The far plane is the radius.
		expected.set_perspective(90, 1, s.near, s.radius);
		const CameraMatrix &got = rasterizer->get_light_instance(spot)->projection;
		for (int i = 0; i < 4; i++)
			for (int j = 0; j < 4; j++)
				EXPECT_NEAR(got.columns[i][j], expected.columns[i][j], 1e-4) << s.radius;
	}

	ErrorCapture errors;
	// A second begin is refused and the first pass goes on.
	rasterizer->begin_shadow_map(spot, 0);
	rasterizer->begin_shadow_map(omni, 1);
	EXPECT_EQ(errors.texts().back(), "Condition ' shadow ' is true.");
	// The refused begin must not replace the pass in progress, or the end below would close a pass
	// whose buffer was never set up.
	EXPECT_EQ(rasterizer->get_shadow(), rasterizer->get_light_instance(spot));
	rasterizer->end_shadow_map();

	// Failed passes still leave shadow mode.
	rasterizer->begin_shadow_map(unlent, 0);
	rasterizer->end_shadow_map();
	EXPECT_EQ(errors.texts().back(), "Condition ' !sb ' is true.");
	EXPECT_EQ(rasterizer->get_shadow(), nullptr);
	// The radius is the far plane of the spot's projection, so a radius of 0 leaves nothing to
	// project and the pass gives up with an error.
	rasterizer->light_set_var(spot_light, VS::LIGHT_PARAM_RADIUS, 0);
	rasterizer->begin_shadow_map(spot, 0);
	rasterizer->end_shadow_map();
	EXPECT_EQ(errors.texts().back(), "Condition ' far<=0 ' is true.");
	EXPECT_EQ(rasterizer->get_shadow(), nullptr);
	GLint bound = -1;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
	EXPECT_EQ(bound, 0) << "the base framebuffer is bound again";
	// A pass that fails still has to give back the colour mask; channels left masked would be
	// missing from whatever is drawn next.
	GLboolean mask[4];
	glGetBooleanv(GL_COLOR_WRITEMASK, mask);
	EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);

	// Split indices address four entries.
	errors.clear();
	rasterizer->begin_shadow_map(spot, 4);
	EXPECT_EQ(rasterizer->get_shadow(), nullptr);
	rasterizer->end_shadow_map();
	// A pass index out of range is the one failure here that never enters shadow mode, so the
	// matching end finds nothing to close and adds its own report.
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_pass out of size (4).", "Condition ' !shadow ' is true." }));
	free_all(made);
}

TEST_F(GLES2LightTest, EsmBlurRunsTheTruncatedPassCount) {
	// Shadow filter 3 selects the exponential maps, whose blur runs at the end of a shadow pass.
	start({ 1024, 1, 3, true });
	// The question is answered from the filter alone, so even an empty handle gets true.
	EXPECT_TRUE(rasterizer->light_instance_get_pssm_shadow_overlap(RID()));
	std::vector<RID> made;
	RID spot = instance_of(VS::LIGHT_SPOT, made);
	ASSERT_TRUE(rasterizer->shadow_allocate_near(spot));
	// Each blur pass takes two draws, and the fractional parameter is cut off and not rounded: 2.7
	// runs 2 passes and so 4 draws, where rounding would give 6.
	const struct {
		float passes;
		int draws;
	} cases[] = { { 2.7f, 4 }, { 0, 0 }, { 1, 2 } };
	for (const auto &c : cases) {
		rasterizer->light_set_var(made[1], VS::LIGHT_PARAM_SHADOW_BLUR_PASSES, c.passes);
		// Starts a new count of draw calls. No caster is added between begin and end, so the
		// figure read afterwards belongs to the blur alone.
		rasterizer->begin_frame();
		rasterizer->begin_shadow_map(spot, 0);
		rasterizer->end_shadow_map();
		EXPECT_EQ(rasterizer->get_render_info(VS::INFO_DRAW_CALLS_IN_FRAME), c.draws) << c.passes;
		// A cleared map blurs to the far plane.
		EXPECT_NEAR(shadow_depth(rasterizer->get_light_instance(spot)->near_shadow_buffer, 100, 100), 1.0, 2e-3);
	}
	free_all(made);
}

TEST_F(GLES2LightTest, SampledLightsUploadTheirColours) {
	start();
	// The storage format is chosen when the light is created, from this flag. Switching it between
	// the two calls gives one texture of each kind on a single driver.
	rasterizer->float_linear_supported = false;
	RID bytes = rasterizer->sampled_light_dp_create(2, 1);
	rasterizer->float_linear_supported = true;
	RID floats = rasterizer->sampled_light_dp_create(2, 1);
	ASSERT_FALSE(rasterizer->get_sampled_light(bytes)->is_float);
	ASSERT_TRUE(rasterizer->get_sampled_light(floats)->is_float);
	// The colours reach below 0 and above 1 on purpose, to show where the two formats part: bytes
	// have to clamp, floats have to keep the values.
	const Color colors[2] = { Color(-0.5, 0.0, 0.5, 2.0), Color(0.25, 1.0, 3.5, 1.0) };
	rasterizer->sampled_light_dp_update(bytes, colors, 2.5);
	rasterizer->sampled_light_dp_update(floats, colors, 1.5);
	// The multiplier is kept beside the texture and is not worked into the texels; the stored
	// values below are the plain colours.
	EXPECT_FLOAT_EQ(rasterizer->get_sampled_light(bytes)->multiplier, 2.5);

	uint8_t stored[8] = {};
	glBindTexture(GL_TEXTURE_2D, rasterizer->get_sampled_light(bytes)->texture);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, stored);
	// Channels are clamped to 0..1 and then rounded: 0.5 * 255 = 127.5 becomes 128 and 0.25 * 255
	// = 63.75 becomes 64, where cutting off would give 127 and 63. The 2.0 and 3.5 end at 255, the
	// -0.5 at 0.
	EXPECT_EQ(std::vector<int>(stored, stored + 8), (std::vector<int>{ 0, 0, 128, 255, 64, 255, 255, 255 }));
	float stored_f[8] = {};
	glBindTexture(GL_TEXTURE_2D, rasterizer->get_sampled_light(floats)->texture);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, stored_f);
	EXPECT_EQ(std::vector<float>(stored_f, stored_f + 8), (std::vector<float>{ -0.5, 0.0, 0.5, 2.0, 0.25, 1.0, 3.5, 1.0 }));

	ErrorCapture errors;
	// A width or height that is zero or negative yields an empty handle and creates no texture.
	EXPECT_EQ(rasterizer->sampled_light_dp_create(0, 4), RID());
	EXPECT_EQ(rasterizer->sampled_light_dp_create(4, -1), RID());
	rasterizer->free(bytes);
	rasterizer->free(floats);
	// Updating a light that has been freed must stop at the lookup and not write into a texture
	// that is gone.
	rasterizer->sampled_light_dp_update(bytes, colors, 1);
	EXPECT_EQ(errors.texts().back(), "Condition ' !slight ' is true.");
}

TEST_F(GLES2LightTest, PostProcessingRunsOnlyWhenAnEffectNeedsIt) {
	start();
	ASSERT_TRUE(rasterizer->get_framebuffer().active);
	RID env = rasterizer->environment_create();
	RasterizerGLES2::Environment *e = rasterizer->get_environment(env);
	// A scene may have no environment at all, so a null pointer has to be accepted and needs no
	// framebuffer.
	EXPECT_FALSE(rasterizer->_env_needs_framebuffer(nullptr, false));
	EXPECT_FALSE(rasterizer->_env_needs_framebuffer(e, false));
	EXPECT_TRUE(rasterizer->_env_needs_framebuffer(e, true)) << "a material reads the screen";
	rasterizer->environment_set_enable_fx(env, VS::ENV_FX_FOG, true);
	EXPECT_FALSE(rasterizer->_env_needs_framebuffer(e, false)) << "fog is drawn in the scene pass";
	rasterizer->environment_set_enable_fx(env, VS::ENV_FX_AMBIENT_LIGHT, true);
	EXPECT_FALSE(rasterizer->_env_needs_framebuffer(e, false)) << "so is the ambient light";
	rasterizer->environment_set_enable_fx(env, VS::ENV_FX_GLOW, true);
	EXPECT_TRUE(rasterizer->_env_needs_framebuffer(e, false));
	// Glow and ambient light are switched off again, which leaves fog alone, known from above to
	// need no framebuffer. The true result at the end can then come only from the canvas
	// background.
	rasterizer->environment_set_enable_fx(env, VS::ENV_FX_GLOW, false);
	rasterizer->environment_set_enable_fx(env, VS::ENV_FX_AMBIENT_LIGHT, false);

	viewport_64();
	rasterizer->begin_canvas_bg();
	EXPECT_TRUE(rasterizer->is_using_canvas_bg());
	GLint bound = -1;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
	// Once a canvas background has begun, drawing goes into the scene framebuffer, so that picture
	// has to be carried on to the render target even without an effect.
	EXPECT_EQ((unsigned int)bound, rasterizer->get_framebuffer().fbo);
	EXPECT_TRUE(rasterizer->_env_needs_framebuffer(e, false));
	rasterizer->free(env);
}

// The scene framebuffer filled with one colour, then the post-processing of
// p_env composited into the 64x64 render target; its centre pixel.
class GLES2PostTest : public GLES2LightTest {
public:
	RID env, vd;
	// Kept apart from SetUp() so that a test can choose its settings before the renderer exists.
	void begin(const Settings &p_settings = Settings()) {
		start(p_settings);
		env = rasterizer->environment_create();
		vd = rasterizer->viewport_data_create();
	}
	void TearDown() override {
		if (rasterizer) {
			// Both handles belong to the renderer, so they are freed here, before the base fixture
			// deletes it.
			rasterizer->free(env);
			rasterizer->free(vd);
		}
		GLES2LightTest::TearDown();
	}
	// Runs one round of post-processing without drawing a scene. The scene framebuffer is cleared
	// first and the target selected after that, as the clear leaves its own framebuffer and
	// viewport in force. The alpha of p_scene is kept and serves as the glow amount.
	Color composite(const Color &p_scene) {
		const RasterizerGLES2::FrameBuffer &fb = rasterizer->get_framebuffer();
		clear_fbo(fb.fbo, fb.width, fb.height, p_scene);
		viewport_64();
		rasterizer->_env_post_process(rasterizer->get_environment(env), rasterizer->get_viewport_data(vd));
		return target_pixel(32, 32);
	}
};

// Both arguments are copied once, because composite() renders on every evaluation and the HDR
// state moves on with each frame. The tolerance is two and a half steps of an 8-bit channel; alpha
// is not compared.
#define EXPECT_RGB_NEAR(m_actual, m_expected)           \
	do {                                                \
		const Color a_ = (m_actual), e_ = (m_expected); \
		EXPECT_NEAR(a_.r, e_.r, 2.5 / 255) << "red";    \
		EXPECT_NEAR(a_.g, e_.g, 2.5 / 255) << "green";  \
		EXPECT_NEAR(a_.b, e_.b, 2.5 / 255) << "blue";   \
	} while (0)

// The standard sRGB transfer curve: a straight piece near black and a power curve above it.
float srgb(float c) {
	return c < 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

TEST_F(GLES2PostTest, CompositeAppliesBcsAndSrgb) {
	begin();
	const Color scene(0.2, 0.4, 0.6, 0.3);
	Color plain = composite(scene);
	// With no effect enabled the composite has to be a plain copy, which gives the later
	// comparisons their footing.
	EXPECT_RGB_NEAR(plain, scene);
	EXPECT_EQ(plain.a, 1.0) << "alpha is forced to 1";

	rasterizer->environment_set_enable_fx(env, VS::ENV_FX_SRGB, true);
	EXPECT_RGB_NEAR(composite(scene), Color(srgb(0.2), srgb(0.4), srgb(0.6)));
	rasterizer->environment_set_enable_fx(env, VS::ENV_FX_SRGB, false);

	rasterizer->environment_set_enable_fx(env, VS::ENV_FX_BCS, true);
	rasterizer->environment_fx_set_param(env, VS::ENV_FX_PARAM_BCS_BRIGHTNESS, 1.5);
	rasterizer->environment_fx_set_param(env, VS::ENV_FX_PARAM_BCS_CONTRAST, 0.5);
	rasterizer->environment_fx_set_param(env, VS::ENV_FX_PARAM_BCS_SATURATION, 0.0);
	// Brightness 0.3 0.6 0.9; contrast toward 0.5: 0.4 0.55 0.7; no saturation: the mean.
	const float mean = (0.4 + 0.55 + 0.7) * 0.33333;
	// The mean is 0.55. It also pins the order of the steps: contrast before brightness would give
	// 0.525, 0.675 and 0.825 with a mean of 0.675, far outside the tolerance.
	EXPECT_RGB_NEAR(composite(scene), Color(mean, mean, mean));
	EXPECT_EQ(rasterizer->get_framebuffer().luminance.size(), 5);
}

TEST_F(GLES2PostTest, GlowIsExtractedBlurredAndBlended) {
	begin();
	rasterizer->environment_set_enable_fx(env, VS::ENV_FX_GLOW, true);
	// The scene's alpha is its glow amount; a uniform picture blurs to itself.
	const struct {
		int passes;
		int mode;
		float expected;
	} cases[] = {
		{ 1, VS::ENV_FX_BLUR_BLEND_MODE_ADDITIVE, 0.25f + 0.125f },
		{ 0, VS::ENV_FX_BLUR_BLEND_MODE_ADDITIVE, 0.25f + 0.125f },
		{ 2, VS::ENV_FX_BLUR_BLEND_MODE_SCREEN, 0.25f + 0.125f - 0.25f * 0.125f },
	};
	for (const auto &c : cases) {
		rasterizer->environment_fx_set_param(env, VS::ENV_FX_PARAM_GLOW_BLUR_PASSES, c.passes);
		rasterizer->environment_fx_set_param(env, VS::ENV_FX_PARAM_GLOW_BLUR_BLEND_MODE, c.mode);
		const Color got = composite(Color(0.25, 0.25, 0.25, 0.5));
		EXPECT_NEAR(got.r, c.expected, 2.5 / 255) << c.passes << " " << c.mode;
		EXPECT_NEAR(got.b, c.expected, 2.5 / 255) << c.passes << " " << c.mode;
	}
	// Bloom adds where the mean reaches the threshold, and only there.
	rasterizer->environment_fx_set_param(env, VS::ENV_FX_PARAM_GLOW_BLUR_BLEND_MODE, 0);
	rasterizer->environment_fx_set_param(env, VS::ENV_FX_PARAM_GLOW_BLOOM, 0.5);
	// The alpha is 0, so this glow comes from bloom alone. The mean 0.6 lies above the default
	// threshold of 0.5 and adds 0.6 * 0.5 = 0.3; the 0.4 in the next check lies below it and stays
	// unchanged.
	EXPECT_NEAR(composite(Color(0.6, 0.6, 0.6, 0)).r, 0.6 + 0.3, 2.5 / 255);
	EXPECT_NEAR(composite(Color(0.4, 0.4, 0.4, 0)).r, 0.4, 2.5 / 255);
}

TEST_F(GLES2PostTest, HdrExposureAdaptsTowardTheMeasuredLuminance) {
	begin();
	RasterizerGLES2::ViewportData *data = rasterizer->get_viewport_data(vd);
	const std::vector<int> chain = [&]() {
		std::vector<int> sizes;
		for (int i = 0; i < rasterizer->get_framebuffer().luminance.size(); i++)
			sizes.push_back(rasterizer->get_framebuffer().luminance[i].size);
		return sizes;
	}();
	// Each level has a third of the edge of the one before, down to a single texel that holds the
	// luminance of the whole picture.
	EXPECT_EQ(chain, (std::vector<int>{ 81, 27, 9, 3, 1 }));
	rasterizer->environment_set_enable_fx(env, VS::ENV_FX_HDR, true);
	// The time step and the default adjust speed multiply to 0.1 * 0.5 = 0.05, the share of the
	// gap closed in each frame.
	rasterizer->set_time_delta(0.1);
	// Measured luminance of grey 0.5 is 0.5; 5 % of the way from 0.9 per frame.
	float stored = 0.9;
	// The adapted luminance lives in a 1x1 framebuffer of the viewport data and carries over from
	// frame to frame, so it is seeded before the first composite.
	clear_fbo(data->lum_fbo, 1, 1, Color(stored, stored, 0, 1));
	for (int frame = 0; frame < 2; frame++) {
		const Color got = composite(Color(0.5, 0.5, 0.5, 1));
		// Traced: 0.9 moves to 0.88 in the first frame and to 0.861 in the second. The exposure
		// 0.4 divided by that turns grey 0.5 into about 0.227 and then 0.232.
		stored += (0.5 - stored) * 0.1 * 0.5;
		EXPECT_NEAR(read_fbo(data->lum_fbo).r, stored, 1e-4) << frame;
		EXPECT_NEAR(got.r, 0.5 * 0.4 / stored, 2.5 / 255) << frame;
	}
	// Clamped to the luminance range.
	rasterizer->environment_fx_set_param(env, VS::ENV_FX_PARAM_HDR_MIN_LUMINANCE, 0.95);
	composite(Color(0.5, 0.5, 0.5, 1));
	// Adaptation alone would go down to about 0.843; the raised minimum lifts the stored value to
	// 0.95.
	EXPECT_NEAR(read_fbo(data->lum_fbo).r, 0.95, 1e-4);
	// As exposure goes on adapting with time, the renderer has to ask for another frame even if
	// nothing in the scene changes.
	EXPECT_TRUE(rasterizer->needs_to_draw_next_frame());

	// Reinhardt with its white point.
	rasterizer->environment_fx_set_param(env, VS::ENV_FX_PARAM_HDR_TONEMAPPER, VS::ENV_FX_HDR_TONE_MAPPER_REINHARDT);
	// The minimum must come down again, or the luminance of 0.5 seeded next would be raised to
	// 0.95. With a time step of 0 the seed then stays as it is.
	rasterizer->environment_fx_set_param(env, VS::ENV_FX_PARAM_HDR_MIN_LUMINANCE, 0.4);
	clear_fbo(data->lum_fbo, 1, 1, Color(0.5, 0.5, 0, 1));
	rasterizer->set_time_delta(0);
	const float lp0 = 0.4 / 0.5 * 0.5;
	// With white at 1 the two brackets cancel, so lp is 0.4 and the expected pixel 0.5 * 0.4 =
	// 0.2. Plain exposure would give 0.5 * 0.4 / 0.5 = 0.4, so the two tone mappers cannot be
	// confused here.
	const float lp = lp0 * (1 + lp0 / 1.0) / (1 + lp0);
	EXPECT_NEAR(composite(Color(0.5, 0.5, 0.5, 1)).g, 0.5 * lp, 2.5 / 255);
}

TEST_F(GLES2PostTest, ScreenCopyAndLuminanceDebugView) {
	begin();
	const RasterizerGLES2::FrameBuffer &fb = rasterizer->get_framebuffer();
	clear_fbo(fb.fbo, fb.width, fb.height, Color(0.25, 0.5, 0.75, 1));
	// The copy's destination is emptied first, so the colours read back later can only have
	// arrived through _copy_to_texscreen().
	clear_fbo(fb.sample_fbo, fb.width, fb.height, Color(0, 0, 0, 0));
	viewport_64();
	rasterizer->_copy_to_texscreen();
	GLint bound = -1;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
	EXPECT_EQ((unsigned int)bound, fb.fbo) << "the scene framebuffer is bound again";
	const Color copied = read_fbo(fb.sample_fbo, 40, 20);
	EXPECT_RGB_NEAR(copied, Color(0.25, 0.5, 0.75));

	// The first tile of the HDR debug view is luminance level 0.
	Globals::get_singleton()->set("rasterizer/debug_hdr", true);
	rasterizer->environment_set_enable_fx(env, VS::ENV_FX_HDR, true);
	const Color tile = composite(Color(0.5, 0.5, 0.5, 1));
	// The settings object may outlive this test, so the switch is turned off again before the
	// results are checked.
	Globals::get_singleton()->set("rasterizer/debug_hdr", false);
	// The tile shows the luminance in red and nothing in blue, which tells it from the ordinary
	// grey picture, where both channels would be equal.
	EXPECT_NEAR(tile.r, 0.5, 2.5 / 255);
	EXPECT_NEAR(tile.b, 0.0, 2.5 / 255);
}

/* LIT AND SHADOWED PIXELS */

// A plane at z = 0 seen from (0, 0, 4) with a 90 degree perspective, so the
// pixel (x, y) of the 64x64 target shows the world point below; a cube of
// edge 0.5 at (0, 0, 1) can stand between a light and the plane. Colours
// are compared with the material's light terms computed here; there is no
// ambient light, so a shadowed point is black.
class GLES2LitSceneTest : public GLES2LightTest {
public:
	// Holds the handles in the order of their creation. end() frees them backwards, so instances
	// go before their lights and meshes before the material they use.
	std::vector<RID> owned;
	RID vd, material, plane, cube;

	void begin(const Settings &p_settings = Settings()) {
		start(p_settings);
		vd = own(rasterizer->viewport_data_create());
		// The material has to exist before the meshes, because box_mesh() assigns it to the
		// surface it builds.
		material = own(rasterizer->fixed_material_create());
		rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.5, 0.75, 1.0, 1));
		// At a distance of 4 a 90 degree view covers 4 to each side, so an edge of 8 just fills
		// the picture. The 32 cells make each square 0.25 wide.
		plane = own(box_mesh({ Vector3(0, 0, 1) }, Vector3(), 8, 32));
		const std::vector<Vector3> sides = { Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0) };
		cube = own(box_mesh(sides, Vector3(0, 0, 1), 0.5));
	}

	void end() {
		// The index is unsigned, so it is tested and then lowered; a loop that waited for it to
		// fall below 0 would never end.
		for (size_t i = owned.size(); i-- > 0;)
			rasterizer->free(owned[i]);
		owned.clear();
	}

	void TearDown() override {
		// The objects are released while the renderer still exists; the base fixture deletes it
		// next.
		if (rasterizer)
			end();
		GLES2LightTest::TearDown();
	}

	// Passes the handle through, so that creation and registration fit into one expression.
	RID own(RID p_rid) {
		owned.push_back(p_rid);
		return p_rid;
	}

	// One square of edge p_size per normal, centred p_size / 2 from p_center
	// along it (0 for a single face), clockwise seen from outside, cut into
	// p_cells by p_cells squares: spot shadow coordinates are divided per
	// vertex, so a large receiver needs small triangles.
	RID box_mesh(const std::vector<Vector3> &p_normals, const Vector3 &p_center, float p_size, int p_cells = 1) {
		DVector<Vector3> v, n;
		DVector<int> idx;
		const float h = p_size * 0.5;
		for (const Vector3 &normal : p_normals) {
			// The helper axis must not be parallel to the normal, or the cross product would be
			// zero and the face would collapse. Faces that look along y therefore take z as their
			// up direction.
			const Vector3 up = std::fabs(normal.y) > 0.5 ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
			const Vector3 right = up.cross(normal);
			const Vector3 c = p_center + (p_normals.size() > 1 ? normal * h : Vector3());
			// A box pushes each face outward by half an edge, whereas a single normal stands for a
			// flat square that passes through p_center itself.
			const Vector3 origin = c + (-right + up) * h; // the top left corner
			const float step = p_size / p_cells;
			for (int j = 0; j < p_cells; j++) {
				for (int i = 0; i < p_cells; i++) {
					const Vector3 tl = origin + right * (i * step) - up * (j * step);
					// Counts the vertices before this square is added, as its indices start there.
					// Neighbouring squares share no vertices, so the 32 by 32 plane has 4096 of
					// them.
					const int base = v.size();
					for (const Vector3 &corner : { tl, tl + right * step, tl + right * step - up * step, tl - up * step }) {
						v.push_back(corner);
						n.push_back(normal);
					}
					// Corners run top left, top right, bottom right, bottom left, so both
					// triangles, 0 1 2 and 0 2 3, keep the clockwise order.
					for (int k : { 0, 1, 2, 0, 2, 3 })
						idx.push_back(base + k);
				}
			}
		}
		Array a;
		a.resize(VS::ARRAY_MAX);
		a[VS::ARRAY_VERTEX] = v;
		a[VS::ARRAY_NORMAL] = n;
		a[VS::ARRAY_INDEX] = idx;
		RID mesh = rasterizer->mesh_create();
		rasterizer->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, a, Array(), false);
		rasterizer->mesh_surface_set_material(mesh, 0, material, false);
		return mesh;
	}

	// World point of the plane under the centre of pixel (x, y).
	static Vector3 plane_point(int p_x, int p_y) {
		// Row 0 is the top of the picture, so y is turned round. Pixel (24, 32) gives (-0.94,
		// -0.06) and pixel (40, 24) gives (1.06, 0.94), the points near (-1, 0) and (1, 1) that
		// the shadow tests probe.
		return Vector3(((p_x + 0.5) / 32.0 - 1.0) * 4.0, (1.0 - (p_y + 0.5) / 32.0) * 4.0, 0);
	}

	// One frame: the shadow passes of p_instance when its light casts
	// shadows (the cube, moved by p_cube_xform, is the only caster), then
	// the plane and the cube; with p_cubes, that multimesh in the cube's
	// place.
	Image frame(RID p_instance, bool p_with_cube, RID p_env = RID(), const Transform &p_cube_xform = Transform(), RID p_cubes = RID()) {
		rasterizer->begin_frame();
		viewport_64();
		CameraMatrix projection;
		projection.set_perspective(90, 1, 0.5, 20);
		Transform camera;
		camera.origin = Vector3(0, 0, 4);
		rasterizer->set_camera(camera, projection, false);
		Rasterizer::InstanceData instance;
		// The buffers of the frame before are handed back first. The single light is then lent the
		// same largest map each time, which the test of partial clears depends on.
		rasterizer->shadow_clear_near();
		const RasterizerGLES2::LightInstance *li = rasterizer->get_light_instance(p_instance);
		// Directional lights reach every instance without being listed.
		if (li->base->type != VS::LIGHT_DIRECTIONAL)
			instance.light_instances.push_back(p_instance);
		// Copied after the light list is filled, so the cube is lit by the same lights as the
		// plane. Both structures are passed by address and live to the end of the frame.
		Rasterizer::InstanceData cube_instance = instance;
		cube_instance.transform = p_cube_xform;
		const auto add_cube = [&]() {
			if (p_cubes.is_valid())
				rasterizer->add_multimesh(p_cubes, &cube_instance);
			else
				rasterizer->add_mesh(cube, &cube_instance);
		};
		// The test of the switch comes first, so a light without shadows never takes a buffer. If
		// no buffer is to be had, the scene is drawn with the light unshadowed.
		if (li->base->shadow_enabled && rasterizer->shadow_allocate_near(p_instance)) {
			for (int pass = 0; pass < rasterizer->light_instance_get_shadow_passes(p_instance); pass++) {
				rasterizer->begin_shadow_map(p_instance, pass);
				// Without the cube the passes still run and leave an empty map, so a frame without
				// it tests the shadow path too and not just an unshadowed light.
				if (p_with_cube)
					add_cube();
				rasterizer->end_shadow_map();
			}
		}
		rasterizer->begin_scene(vd, p_env, VS::SCENARIO_DEBUG_DISABLED);
		// The shadow passes have drawn into their own maps with their own viewports, so the target
		// is selected again before the scene.
		viewport_64();
		rasterizer->add_light(p_instance);
		rasterizer->add_mesh(plane, &instance);
		if (p_with_cube)
			add_cube();
		rasterizer->end_scene();
		Image img;
		rasterizer->capture_viewport(&img);
		// The target is released, so the next frame, or the freeing of the target, starts from no
		// selection.
		rasterizer->set_render_target(RID(), false, false);
		return img;
	}
};

// The material's light terms for a point of the plane (normal +z).
struct LightTerms {
	// The first three members are filled by position in the tests; the others keep the defaults
	// written here unless a test changes them.
	VS::LightType type;
	Vector3 position, direction; // direction: where a spot points
	float radius = 1, attenuation = 1, energy = 1, spot_angle = 45, spot_exponent = 1;

	float factor(const Vector3 &p_point) const {
		Vector3 l = position - p_point;
		// Limiting the distance to the radius makes the base of the power exactly 0 from there on,
		// so points out of range get no light.
		const float dist = std::min(l.length(), radius);
		l.normalize();
		float att = std::pow(std::max(1.0f - dist / radius, 0.0f), attenuation) * energy;
		if (type == VS::LIGHT_SPOT) {
			const float cutoff = std::cos(Math::deg2rad(spot_angle));
			// Outside the cone the cosine is held at the cutoff, so rim becomes 1 and the light 0;
			// on the axis rim is 0 and the light full. With a 60 degree angle the cutoff is 0.5,
			// so a cosine of 0.75 gives a rim of 0.5 and, at exponent 1, half the light.
			const float scos = std::max((-l).dot(direction), cutoff);
			const float rim = (1 - scos) / (1 - cutoff);
			att *= 1 - std::pow(rim, spot_exponent);
		}
		// The plane's normal is +z, so the z of the unit vector toward the light is already the
		// cosine of the angle of incidence.
		return std::max(l.z, 0.0f) * att;
	}
};

TEST_F(GLES2LitSceneTest, OmniAndSpotLightThePlaneByTheirFormulas) {
	begin();
	LightTerms omni{ VS::LIGHT_OMNI, Vector3(0.5, -0.5, 1.0), Vector3() };
	omni.radius = 3.5;
	omni.attenuation = 2;
	omni.energy = 1.5;
	LightTerms spot{ VS::LIGHT_SPOT, Vector3(-0.5, 0.5, 2.5), Vector3(0.2, -0.2, -1).normalized() };
	spot.radius = 5;
	spot.attenuation = 0.5;
	spot.spot_angle = 35;
	spot.spot_exponent = 2;
	// The two lights differ in position, range and exponents, so a term dropped or swapped in the
	// shader shows at some of the probes.
	for (const LightTerms &t : { omni, spot }) {
		RID light = own(rasterizer->light_create(t.type));
		rasterizer->light_set_var(light, VS::LIGHT_PARAM_RADIUS, t.radius);
		rasterizer->light_set_var(light, VS::LIGHT_PARAM_ATTENUATION, t.attenuation);
		rasterizer->light_set_var(light, VS::LIGHT_PARAM_ENERGY, t.energy);
		rasterizer->light_set_var(light, VS::LIGHT_PARAM_SPOT_ANGLE, t.spot_angle);
		rasterizer->light_set_var(light, VS::LIGHT_PARAM_SPOT_ATTENUATION, t.spot_exponent);
		rasterizer->light_set_color(light, VS::LIGHT_COLOR_DIFFUSE, Color(1, 0.8, 0.6));
		RID li = own(rasterizer->light_instance_create(light));
		Transform xform;
		xform.origin = t.position;
		// A spot shines along the negative z axis of its transform, which looking_at() turns
		// toward the target. An omni light needs its position alone.
		if (t.type == VS::LIGHT_SPOT)
			xform = xform.looking_at(t.position + t.direction, Vector3(0, 1, 0));
		rasterizer->light_instance_set_transform(li, xform);
		const Image img = frame(li, false);
		// Probes across the lit area, its rim and outside the range.
		for (const auto &probe : std::vector<std::pair<int, int>>{ { 32, 32 }, { 36, 36 }, { 24, 28 }, { 20, 40 }, { 44, 20 }, { 10, 54 }, { 2, 2 }, { 60, 60 } }) {
			const float f = t.factor(plane_point(probe.first, probe.second));
			SCOPED_TRACE(std::string(t.type == VS::LIGHT_OMNI ? "omni" : "spot") + " at " + std::to_string(probe.first) + "," + std::to_string(probe.second));
			// Each channel is material times light colour: 0.5 * 1, 0.75 * 0.8 and 1.0 * 0.6. The
			// 8-bit target cannot hold more than 1, so the expectation is cut off there as well.
			EXPECT_RGB_NEAR(target_pixel(img, probe.first, probe.second), Color(std::min(0.5f * f, 1.0f), std::min(0.75f * 0.8f * f, 1.0f), std::min(0.6f * f, 1.0f)));
		}
	}
}

TEST_F(GLES2LitSceneTest, CubeShadowsThePlaneAtEveryFilter) {
	// Shadowed (-1, 0, 0) lies on the line from each light through the cube;
	// (1, 1, 0) is lit. PCF and ESM blur only the shadow's edge.
	for (int filter = 0; filter < 4; filter++) {
		// The filter is a start-up setting, so each one gets a new renderer. end() must come
		// first, since the handles in owned belong to the old one.
		if (rasterizer) {
			end();
			rasterizer->free(rt);
			rasterizer->finish();
			memdelete(rasterizer);
			rasterizer = nullptr;
		}
		begin({ 1024, 1, filter, true });
		for (VS::LightType type : { VS::LIGHT_SPOT, VS::LIGHT_OMNI }) {
			// From (1.5, 0, 2.5) the direction (-1, 0, -1) passes through the cube's centre (0, 0,
			// 1) after 1.5 steps and reaches the plane at (-1, 0, 0) after 2.5.
			LightTerms t{ type, Vector3(1.5, 0, 2.5), Vector3(-1, 0, -1).normalized() };
			t.radius = 6;
			t.spot_angle = 60;
			RID light = own(rasterizer->light_create(type));
			rasterizer->light_set_var(light, VS::LIGHT_PARAM_RADIUS, t.radius);
			rasterizer->light_set_var(light, VS::LIGHT_PARAM_SPOT_ANGLE, t.spot_angle);
			rasterizer->light_set_shadow(light, true);
			// Perspective depth of the cube and of the plane differ by about
			// 0.01 as the spot map stores them: ESM needs a steep curve.
			rasterizer->light_set_var(light, VS::LIGHT_PARAM_SHADOW_ESM_MULTIPLIER, 3000);
			rasterizer->light_set_var(light, VS::LIGHT_PARAM_SHADOW_Z_SLOPE_SCALE, 0.2);
			RID li = own(rasterizer->light_instance_create(light));
			Transform xform;
			xform.origin = t.position;
			if (type == VS::LIGHT_SPOT)
				xform = xform.looking_at(t.position + t.direction, Vector3(0, 1, 0));
			rasterizer->light_instance_set_transform(li, xform);
			const Image img = frame(li, true);
			SCOPED_TRACE(std::string(type == VS::LIGHT_OMNI ? "omni" : "spot") + " filter " + std::to_string(filter));
			EXPECT_RGB_NEAR(target_pixel(img, 24, 32), Color(0, 0, 0));
			// The light colour is left at its default white, so the expected pixel is the
			// material's diffuse colour times the light factor.
			const float f = t.factor(plane_point(40, 24));
			EXPECT_RGB_NEAR(target_pixel(img, 40, 24), Color(0.5 * f, 0.75 * f, 1.0 * f));
			// Without the cube the same point is lit.
			const Image open = frame(li, false);
			const float g = t.factor(plane_point(24, 32));
			// The dark pixel above could also come from a point the light never reaches; the same
			// pixel lit here shows that the cube made it dark.
			EXPECT_RGB_NEAR(target_pixel(open, 24, 32), Color(0.5 * g, 0.75 * g, 1.0 * g));
		}
	}
}

// Lit per vertex, the plane of a single colour under a spot and an omni
// light casting shadows draws with its light products made on the CPU
// within 1 of each channel of the programs that make them in each pixel,
// the shadow applied in each pixel all the same: the cube's shadow is
// black, and a lit point is the light's terms there (the plane's cells
// are small, so the corners' mix is near the point's own).
TEST_F(GLES2LitSceneTest, ShadowsFallOnAPlaneLitPerVertexAsInEachPixel) {
	begin();
	rasterizer->set_fragment_lighting(false);
	// The constant is widened before the shift, because the shader version is a 64-bit set of
	// flags and a position past 31 would be lost in an int.
	const uint64_t flat_bit = (uint64_t)1 << MaterialShaderGLES2::FLAT_DIFFUSE;
	for (VS::LightType type : { VS::LIGHT_SPOT, VS::LIGHT_OMNI }) {
		SCOPED_TRACE(type == VS::LIGHT_OMNI ? "omni" : "spot");
		LightTerms t{ type, Vector3(1.5, 0, 2.5), Vector3(-1, 0, -1).normalized() };
		t.radius = 6;
		t.spot_angle = 60;
		RID light = own(rasterizer->light_create(type));
		rasterizer->light_set_var(light, VS::LIGHT_PARAM_RADIUS, t.radius);
		rasterizer->light_set_var(light, VS::LIGHT_PARAM_SPOT_ANGLE, t.spot_angle);
		rasterizer->light_set_var(light, VS::LIGHT_PARAM_SHADOW_Z_SLOPE_SCALE, 0.2);
		rasterizer->light_set_shadow(light, true);
		RID li = own(rasterizer->light_instance_create(light));
		Transform xform;
		xform.origin = t.position;
		if (type == VS::LIGHT_SPOT)
			xform = xform.looking_at(t.position + t.direction, Vector3(0, 1, 0));
		rasterizer->light_instance_set_transform(li, xform);
		frame(li, true); // compiles the programs
		const Image made = frame(li, true);
		// The version read after a frame tells which program variant the last drawing selected.
		// Without this check and its opposite below, two pictures of one and the same variant
		// could be compared and would agree for nothing.
		EXPECT_TRUE(rasterizer->get_material_shader().get_version() & flat_bit);
		rasterizer->set_vertex_flat_colors(false);
		const Image per_pixel = frame(li, true);
		// Turned back on for the next light; the version checked below is still the one of the
		// frame already drawn.
		rasterizer->set_vertex_flat_colors(true);
		EXPECT_FALSE(rasterizer->get_material_shader().get_version() & flat_bit);
		int worst = 0;
		for (int y = 0; y < made.get_height(); y++) {
			for (int x = 0; x < made.get_width(); x++) {
				const Color a = made.get_pixel(x, y), b = per_pixel.get_pixel(x, y);
				// The difference is turned into 8-bit steps and rounded, since a cut-off would let
				// 1.99 steps pass as 1.
				for (float d : { a.r - b.r, a.g - b.g, a.b - b.b })
					worst = std::max(worst, int(std::lround(std::fabs(d) * 255)));
			}
		}
		EXPECT_LE(worst, 1);
		EXPECT_RGB_NEAR(target_pixel(made, 24, 32), Color(0, 0, 0));
		const float f = t.factor(plane_point(40, 24));
		EXPECT_RGB_NEAR(target_pixel(made, 40, 24), Color(0.5 * f, 0.75 * f, 1.0 * f));
	}
	rasterizer->set_fragment_lighting(true);
}

// A multimesh's instances handed over in camera space, each the camera's
// inverse times the element's transform times its own, made once on the
// CPU, give within 1 of each channel the picture of the program that makes
// those products at every vertex, in the shadow passes (the light's camera)
// and in the scene pass. The element is moved down 1.5 and its two cubes
// up 1.5 (the first, turned about z, back at the cube's place) and 3: each
// shadows the plane where the line from the light through its centre
// meets it, worked out here, and a point between the two is lit.
TEST_F(GLES2LitSceneTest, MultimeshInstancesTurnedOnceOnTheCpuCastTheShadowsOfTheProgramsProduct) {
	begin();
	// Element and instance shifts add up: -1.5 + 1.5 = 0 puts the first cube at its usual place,
	// -1.5 + 3 = 1.5 puts the second above it. A product that left out either transform would move
	// the shadows.
	const Transform element(Matrix3(), Vector3(0, -1.5, 0));
	const Transform instances[2] = { Transform(Matrix3(Vector3(0, 0, 1), 0.6), Vector3(0, 1.5, 0)), Transform(Matrix3(), Vector3(0, 3, 0)) };
	RID cubes = own(rasterizer->multimesh_create());
	rasterizer->multimesh_set_mesh(cubes, cube);
	rasterizer->multimesh_set_instance_count(cubes, 2);
	for (int i = 0; i < 2; i++)
		rasterizer->multimesh_instance_set_transform(cubes, i, instances[i]);
	// The box is set by hand in the multimesh's own space and takes in both cubes, which stand
	// near y = 1.5 and y = 3 and reach from z = 0.75 to 1.25.
	rasterizer->multimesh_set_aabb(cubes, AABB(Vector3(-1, -1, 0), Vector3(2, 5, 2)));
	const uint64_t in_view_bit = (uint64_t)1 << MaterialShaderGLES2::INSTANCE_IN_VIEW;
	for (VS::LightType type : { VS::LIGHT_SPOT, VS::LIGHT_OMNI }) {
		SCOPED_TRACE(type == VS::LIGHT_OMNI ? "omni" : "spot");
		LightTerms t{ type, Vector3(1.5, 0, 2.5), Vector3(-1, 0, -1).normalized() };
		t.radius = 6;
		t.spot_angle = 60;
		RID light = own(rasterizer->light_create(type));
		rasterizer->light_set_var(light, VS::LIGHT_PARAM_RADIUS, t.radius);
		rasterizer->light_set_var(light, VS::LIGHT_PARAM_SPOT_ANGLE, t.spot_angle);
		rasterizer->light_set_var(light, VS::LIGHT_PARAM_SHADOW_Z_SLOPE_SCALE, 0.2);
		rasterizer->light_set_shadow(light, true);
		RID li = own(rasterizer->light_instance_create(light));
		Transform xform;
		xform.origin = t.position;
		if (type == VS::LIGHT_SPOT)
			xform = xform.looking_at(t.position + t.direction, Vector3(0, 1, 0));
		rasterizer->light_instance_set_transform(li, xform);
		frame(li, true, RID(), element, cubes); // compiles the programs
		// The counter runs on across frames, so the difference around one frame is taken: 1 shadow
		// pass plus the scene gives 2 for the spot, 2 passes plus the scene gives 3 for the omni
		// light.
		const uint32_t sorted_before = rasterizer->get_multimesh_nearest_first_draws();
		const Image turned_once = frame(li, true, RID(), element, cubes);
		EXPECT_TRUE(rasterizer->get_material_shader().get_version() & in_view_bit);
		// A map of depth alone takes the instances nearest first, each
		// shadow pass; the scene pass does too (they lie apart). The
		// picture is the one of their own order.
		EXPECT_EQ(rasterizer->get_multimesh_nearest_first_draws() - sorted_before, uint32_t(rasterizer->light_instance_get_shadow_passes(li) + 1));
		rasterizer->set_multimesh_orders_free(false);
		// The order of drawing must not change a single byte, as the program and its inputs are
		// the same; the tolerance of 1 further on is for the comparison of two different programs.
		EXPECT_EQ(image_to_rgba(frame(li, true, RID(), element, cubes)).rgba, image_to_rgba(turned_once).rgba);
		rasterizer->set_multimesh_orders_free(true);
		rasterizer->set_instance_products(false);
		const Image per_vertex = frame(li, true, RID(), element, cubes);
		EXPECT_FALSE(rasterizer->get_material_shader().get_version() & in_view_bit);
		rasterizer->set_instance_products(true);
		int worst = 0;
		for (int y = 0; y < turned_once.get_height(); y++) {
			for (int x = 0; x < turned_once.get_width(); x++) {
				const Color a = turned_once.get_pixel(x, y), b = per_vertex.get_pixel(x, y);
				for (float d : { a.r - b.r, a.g - b.g, a.b - b.b })
					worst = std::max(worst, int(std::lround(std::fabs(d) * 255)));
			}
		}
		EXPECT_LE(worst, 1);
		for (const Transform &own_xform : instances) {
			// The line from the light through the cube's centre, to z = 0,
			// and the plane's pixel there (see plane_point).
			const Vector3 centre = (element * own_xform).xform(Vector3(0, 0, 1));
			const Vector3 ray = centre - t.position;
			// The ray is stretched until it reaches z = 0. For the second cube, centred at (0,
			// 1.5, 1), it is (-1.5, 1.5, -1.5) times 2.5 / 1.5, which lands at (-1, 2.5, 0), pixel
			// (24, 12); the first lands in pixel (24, 32).
			const Vector3 hit = t.position + ray * (-t.position.z / ray.z);
			const int px = (int)std::floor((hit.x / 4.0 + 1.0) * 32.0), py = (int)std::floor((1.0 - hit.y / 4.0) * 32.0);
			SCOPED_TRACE(std::to_string(px) + "," + std::to_string(py));
			EXPECT_RGB_NEAR(target_pixel(turned_once, px, py), Color(0, 0, 0));
		}
		// Pixel (24, 22) lies at about y = 1.19, between the shadows at 0 and 2.5.
		const float f = t.factor(plane_point(24, 22));
		EXPECT_RGB_NEAR(target_pixel(turned_once, 24, 22), Color(0.5 * f, 0.75 * f, 1.0 * f));
	}
}

TEST_F(GLES2LitSceneTest, SplitDirectionalShadowsSampleTheSplitOfTheirDepth) {
	// The plane lies 4 from the camera, so the split distances decide which
	// split it falls in. That split sees the cube; every other split's near
	// plane lies beyond the cube, so its map is empty and lights it all. The
	// depth offset doubles with each split: it starts small enough to keep
	// the cube in front of the plane in the fourth.
	begin();
	const Vector3 dir = Vector3(-1, 0, -1).normalized();
	Transform light_xform;
	// The light's camera stands 5 before the cube's centre along the light. A range of 0.1 to 12
	// contains the cube, while one that begins at 7 starts behind it.
	light_xform.origin = Vector3(0, 0, 1) - dir * 5;
	light_xform = light_xform.looking_at(light_xform.origin + dir, Vector3(0, 1, 0));
	CameraMatrix sees_cube, past_cube;
	sees_cube.set_orthogonal(6, 1, 0.1, 12);
	past_cube.set_orthogonal(6, 1, 7, 20);
	const float lit = -dir.z; // N.L on the plane, energy 1
	const struct {
		VS::LightDirectionalShadowMode mode;
		int splits;
	} modes[] = { { VS::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS, 2 }, { VS::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS, 4 } };
	for (const auto &m : modes) {
		RID light = own(rasterizer->light_create(VS::LIGHT_DIRECTIONAL));
		rasterizer->light_set_shadow(light, true);
		rasterizer->light_directional_set_shadow_mode(light, m.mode);
		rasterizer->light_set_var(light, VS::LIGHT_PARAM_SHADOW_Z_OFFSET, 0.05);
		rasterizer->light_set_var(light, VS::LIGHT_PARAM_SHADOW_Z_SLOPE_SCALE, 0);
		RID li = own(rasterizer->light_instance_create(light));
		rasterizer->light_instance_set_transform(li, light_xform);
		for (int target = 0; target < m.splits; target++) {
			for (int i = 0; i < m.splits; i++) {
				// Splits before the target end at 2, 2.5 and 3, short of the plane at 4; the
				// target is the first that reaches it. For target 2 of four splits the far ends
				// are 2, 2.5, 12 and 13, so they keep rising as a split search needs.
				const float split_far = i < target ? 2 + 0.5 * i : 10 + i;
				rasterizer->light_instance_set_shadow_transform(li, i, i == target ? sees_cube : past_cube, light_xform, 0, split_far);
			}
			const Image img = frame(li, true);
			SCOPED_TRACE(std::to_string(m.splits) + " splits, plane in split " + std::to_string(target));
			EXPECT_RGB_NEAR(target_pixel(img, 24, 32), Color(0, 0, 0));
			// This probe lies in the same split as the shadowed one but beside the cube, so the
			// split's map has to be compared and not just treated as dark.
			EXPECT_RGB_NEAR(target_pixel(img, 40, 24), Color(0.5 * lit, 0.75 * lit, 1.0 * lit));
			// Away from the cube's shadow, every split lights the plane.
			EXPECT_RGB_NEAR(target_pixel(img, 8, 32), Color(0.5 * lit, 0.75 * lit, 1.0 * lit));
		}
	}
}

TEST_F(GLES2LitSceneTest, ShadowMapsClearedInPartHoldWhatAWholeClearLeaves) {
	// A directional light's map is cleared only where casters drew since it
	// was last cleared. The cube casts at one place, then moves (or is
	// gone): the map and the picture must be those of the same frame drawn
	// into a map cleared whole, texel for texel, the old shadow gone.
	begin();
	const Vector3 dir = Vector3(-1, 0, -1).normalized();
	Transform light_xform;
	light_xform.origin = Vector3(0, 0, 1) - dir * 5;
	light_xform = light_xform.looking_at(light_xform.origin + dir, Vector3(0, 1, 0));
	CameraMatrix ortho;
	ortho.set_orthogonal(6, 1, 0.1, 12);
	RID light = own(rasterizer->light_create(VS::LIGHT_DIRECTIONAL));
	rasterizer->light_set_shadow(light, true);
	rasterizer->light_set_var(light, VS::LIGHT_PARAM_SHADOW_Z_OFFSET, 0.05);
	rasterizer->light_set_var(light, VS::LIGHT_PARAM_SHADOW_Z_SLOPE_SCALE, 0);
	RID li = own(rasterizer->light_instance_create(light));
	rasterizer->light_instance_set_transform(li, light_xform);
	rasterizer->light_instance_set_shadow_transform(li, 0, ortho, light_xform, 0, 20);
	// Copies the whole depth map of the light's current buffer. It has to be called before the
	// next frame, as frame() draws over the map.
	const auto map_of = [&](std::vector<float> &r_depths) {
		const RasterizerGLES2::ShadowBuffer *sb = rasterizer->get_light_instance(li)->near_shadow_buffer;
		ASSERT_NE(sb, nullptr);
		r_depths.assign(size_t(sb->size) * sb->size, -1.0f);
		glBindFramebuffer(GL_FRAMEBUFFER, sb->fbo);
		glReadPixels(0, 0, sb->size, sb->size, GL_DEPTH_COMPONENT, GL_FLOAT, r_depths.data());
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
	};
	const Transform left(Matrix3(), Vector3(-1, 0.5, 0)), right(Matrix3(), Vector3(1, -0.5, 0));
	const struct {
		Transform first, then;
		bool then_cube;
	} cases[] = { { left, right, true }, { right, left, true }, { left, left, false }, { right, Transform(), true } };
	// The cases cover a shadow that moves either way, one that disappears with its cube, and one
	// that moves to the middle of the map.
	for (const auto &c : cases) {
		SCOPED_TRACE("cube from " + std::to_string(c.first.origin.x) + " to " + std::to_string(c.then.origin.x) + (c.then_cube ? "" : " (gone)"));
		std::vector<float> first, tracked, whole;
		frame(li, true, RID(), c.first);
		map_of(first);
		const Image tracked_picture = frame(li, c.then_cube, RID(), c.then);
		map_of(tracked);
		RasterizerGLES2::ShadowBuffer *sb = rasterizer->get_light_instance(li)->near_shadow_buffer;
		// The cube's box reaches a small part of the map: the clear was cut.
		EXPECT_LT(int64_t(sb->dirty[2] - sb->dirty[0]) * (sb->dirty[3] - sb->dirty[1]), int64_t(sb->size) * sb->size / 4);
		// Marking the whole map as dirty forces the next frame to clear all of it. The same scene
		// is then drawn again into the same buffer and serves as the reference.
		sb->dirty[0] = sb->dirty[1] = 0;
		sb->dirty[2] = sb->dirty[3] = sb->size;
		const Image whole_picture = frame(li, c.then_cube, RID(), c.then);
		map_of(whole);
		ASSERT_EQ(tracked.size(), whole.size());
		size_t differing = 0, cast_first = 0, cast_then = 0;
		for (size_t i = 0; i < whole.size(); i++) {
			// The depths are compared bit for bit, since the same geometry is drawn both times; a
			// remnant of the first cube's shadow would show as a differing texel.
			differing += memcmp(&tracked[i], &whole[i], sizeof(float)) != 0;
			// A cleared map holds 1.0, so a smaller depth means that a caster drew there.
			cast_first += first[i] < 1.0f;
			cast_then += whole[i] < 1.0f;
		}
		EXPECT_EQ(differing, 0u);
		EXPECT_GT(cast_first, 0u) << "the first frame's cube drew into the map";
		// When the cube is gone the reference map must be empty; as no texel differs, the partly
		// cleared map is then empty too.
		EXPECT_EQ(cast_then > 0, c.then_cube);
		const DVector<uint8_t> a = tracked_picture.get_data(), b = whole_picture.get_data();
		ASSERT_EQ(a.size(), b.size());
		EXPECT_EQ(memcmp(a.read().ptr(), b.read().ptr(), a.size()), 0) << "the pictures differ";
	}
}

// The environment's background and effects through end_scene: a plane of
// edge 4 (pixels 16 to 47) lit straight from above at energy 0.5, so its
// pixels are half the material's diffuse colour, on a background.
class GLES2EnvSceneTest : public GLES2LitSceneTest {
public:
	RID env, sun;

	void begin_env() {
		begin();
		// Replaces the large plane of begin(), which stays in owned and is freed with the rest. An
		// edge of 4 covers half the picture and leaves a border in which the background shows.
		plane = own(box_mesh({ Vector3(0, 0, 1) }, Vector3(), 4, 16));
		env = own(rasterizer->environment_create());
		RID light = own(rasterizer->light_create(VS::LIGHT_DIRECTIONAL));
		rasterizer->light_set_var(light, VS::LIGHT_PARAM_ENERGY, 0.5);
		// The light casts no shadow, so frame() runs no shadow pass for it and the picture depends
		// on the environment and this one light.
		sun = own(rasterizer->light_instance_create(light));
		Transform xform;
		xform.origin = Vector3(0, 0, 5);
		rasterizer->light_instance_set_transform(sun, xform.looking_at(Vector3(0, 0, 0), Vector3(0, 1, 0)));
	}

	// A texture of one colour makes the expected pixel independent of filtering, stretching and
	// orientation. The handle goes into owned, so a case that creates one has nothing to clean up.
	RID uniform_texture(const Color &p_color) {
		Image img;
		img.create(4, 4, false, Image::FORMAT_RGBA);
		for (int y = 0; y < 4; y++)
			for (int x = 0; x < 4; x++)
				img.put_pixel(x, y, p_color);
		RID tex = own(rasterizer->texture_create());
		rasterizer->texture_allocate(tex, 4, 4, Image::FORMAT_RGBA, 0);
		rasterizer->texture_set_data(tex, img, VisualServer::CUBEMAP_LEFT);
		return tex;
	}
};

float srgb_to_linear(float c) {
	return c < 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Fog at a point of the plane: begins 2 from the camera, full at its far
// plane 20; one colour, so the pixel moves linearly toward it.
Color fogged(const Color &p_lit, const Vector3 &p_point, const Color &p_fog) {
	// The plane's centre is about 4 from the camera: (4 - 2) / 18 = 0.11 of the way, which takes a
	// red of 0.25 to about 0.33 against a fog red of 1. The 18 is the camera's far distance of 20
	// less the start at 2.
	const float a = (p_point.distance_to(Vector3(0, 0, 4)) - 2) / 18;
	return Color(p_lit.r + (p_fog.r - p_lit.r) * a, p_lit.g + (p_fog.g - p_lit.g) * a, p_lit.b + (p_fog.b - p_lit.b) * a);
}

TEST_F(GLES2EnvSceneTest, BackgroundAndEffectsOfTheEnvironment) {
	const Color bg(0.2, 0.4, 0.6), lit(0.25, 0.375, 0.5), texel(0.25, 0.5, 0.125), fog(1, 0.5, 0);
	// The material colour is made linear, halved by the light's energy and converted back. A
	// channel of 0.5 ends near 0.36, where halving the stored value would give 0.25.
	const auto lin_lit = [](float d) { return srgb(srgb_to_linear(d) * 0.5f); };
	struct Probe {
		int x, y;
		Color expected;
	};
	const struct {
		const char *name;
		// The set-up receives the fixture as an argument and runs after begin_env(), because the
		// environment it changes is created anew for each case.
		std::function<void(GLES2EnvSceneTest *)> setup;
		std::vector<Probe> probes;
	} cases[] = {
		{ "colour", [&](GLES2EnvSceneTest *) {}, { { 2, 2, bg }, { 32, 32, lit } } },
		{ "colour in sRGB", [&](GLES2EnvSceneTest *t) { t->rasterizer->environment_set_enable_fx(t->env, VS::ENV_FX_SRGB, true); },
		  // The clear colour converts there and back; light adds in linear space.
		  { { 2, 2, bg }, { 32, 32, Color(lin_lit(0.5), lin_lit(0.75), lin_lit(1.0)) } } },
		{ "texture", [&](GLES2EnvSceneTest *t) {
		     t->rasterizer->environment_set_background(t->env, VS::ENV_BG_TEXTURE);
		     t->rasterizer->environment_set_background_param(t->env, VS::ENV_BG_PARAM_TEXTURE, t->uniform_texture(texel));
		     // The energy scales the background alone: texel (0.25, 0.5, 0.125) doubles to (0.5,
		     // 1.0, 0.25), while the plane in the middle keeps its lit colour.
		     t->rasterizer->environment_set_background_param(t->env, VS::ENV_BG_PARAM_ENERGY, 2.0);
		 },
		  { { 2, 2, Color(0.5, 1.0, 0.25) }, { 60, 40, Color(0.5, 1.0, 0.25) }, { 32, 32, lit } } },
		{ "fog", [&](GLES2EnvSceneTest *t) {
		     t->rasterizer->environment_set_enable_fx(t->env, VS::ENV_FX_FOG, true);
		     t->rasterizer->environment_fx_set_param(t->env, VS::ENV_FX_PARAM_FOG_BEGIN, 2.0);
		     // Begin and end colour are the same, so the pixel depends only on how much fog there
		     // is and not on a blend between two fog colours.
		     t->rasterizer->environment_fx_set_param(t->env, VS::ENV_FX_PARAM_FOG_BEGIN_COLOR, fog);
		     t->rasterizer->environment_fx_set_param(t->env, VS::ENV_FX_PARAM_FOG_END_COLOR, fog);
		 },
		  { { 32, 32, fogged(lit, plane_point(32, 32), fog) }, { 18, 18, fogged(lit, plane_point(18, 18), fog) }, { 45, 20, fogged(lit, plane_point(45, 20), fog) } } },
		{ "HDR", [&](GLES2EnvSceneTest *t) {
		     // The frame's time comes from the clock, so the luminance range
		     // is closed to fix the exposure: 0.4 over 0.8.
		     t->rasterizer->environment_set_enable_fx(t->env, VS::ENV_FX_HDR, true);
		     // The minimum and maximum are equal, so the luminance is held at 0.8 whatever is
		     // measured. The factor 0.4 / 0.8 = 0.5 halves background and plane alike.
		     t->rasterizer->environment_fx_set_param(t->env, VS::ENV_FX_PARAM_HDR_MIN_LUMINANCE, 0.8);
		     t->rasterizer->environment_fx_set_param(t->env, VS::ENV_FX_PARAM_HDR_MAX_LUMINANCE, 0.8);
		 },
		  { { 2, 2, Color(0.1, 0.2, 0.3) }, { 32, 32, Color(0.125, 0.1875, 0.25) } } },
	};
	for (const auto &c : cases) {
		if (rasterizer) {
			end();
			rasterizer->free(rt);
			rasterizer->finish();
			memdelete(rasterizer);
			rasterizer = nullptr;
		}
		begin_env();
		// Every case starts from the plain colour background; the set-up below may replace it, as
		// the texture case does.
		rasterizer->environment_set_background(env, VS::ENV_BG_COLOR);
		rasterizer->environment_set_background_param(env, VS::ENV_BG_PARAM_COLOR, bg);
		c.setup(this);
		const Image img = frame(sun, false, env);
		for (const Probe &p : c.probes) {
			SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
			EXPECT_RGB_NEAR(target_pixel(img, p.x, p.y), p.expected);
		}
	}
}

TEST_F(GLES2EnvSceneTest, GlowSpreadsFromAGlowingBackgroundOverThePlane) {
	begin_env();
	rasterizer->environment_set_background(env, VS::ENV_BG_COLOR);
	rasterizer->environment_set_background_param(env, VS::ENV_BG_PARAM_COLOR, Color(0.2, 0.1, 0.3));
	rasterizer->environment_set_background_param(env, VS::ENV_BG_PARAM_GLOW, 1.0);
	// The reference has the glow amount of the background already set but the effect still off, so
	// the two pictures differ by the glow effect alone.
	const Image plain = frame(sun, false, env);
	rasterizer->environment_set_enable_fx(env, VS::ENV_FX_GLOW, true);
	const Image glowing = frame(sun, false, env);
	// The background glows on itself; the plane's edge catches some of it;
	// its centre lies beyond the blur.
	EXPECT_GT(target_pixel(glowing, 2, 2).b, target_pixel(plain, 2, 2).b + 0.1);
	// Column 16 is the first one the plane covers, so extra blue there must have spread from the
	// background beside it. The centre is 16 pixels from the nearest edge and must not change.
	EXPECT_GT(target_pixel(glowing, 16, 32).b, target_pixel(plain, 16, 32).b + 0.02);
	EXPECT_RGB_NEAR(target_pixel(glowing, 32, 32), target_pixel(plain, 32, 32));
}

} // namespace
