#pragma once

// Scenes as real pixels: a scene tree over the raster visual server and the
// GLES2 renderer (Mesa's software rasterizer on a private Xvfb display), the
// root viewport `width` x `height` (64x64 unless the fixture's constructor
// says otherwise), captured after a frame and compared with netpbm goldens
// under tests/data/images/scene/. Everything is nearest-filtered and unlit,
// so the comparison is exact. A KHR_debug callback fails the test on any GL
// error. A few pixels per case are also checked by hand, so the meaning does
// not rest on the golden.
//
// Goldens are (re)written from the actual pictures by running the tests with
// ORVANE_UPDATE_GOLDENS=1, then checked by eye.
//
// ThemePixelRig adds the generated default theme and the helpers the GUI
// pixel tests share: the flat centre colour of a theme image by name, and
// placing a control at a rectangle of the root.

#include "core/message_queue.h"
#include "core/sanitizer_build.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "drivers/png/image_loader_png.h"
#include "scene/2d/node_2d.h"
#include "scene/gui/control.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/image_golden.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/scene_test_support.h"
#include "tests/support/x11_test_display.h"

// The X headers come last and keep their font type under another name: the
// engine has a Font class of its own.
#define Font XFont
#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#undef Font

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(ORVANE_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

// Mesa's one-time allocations belong to the driver.
struct PixelRigDriverAllocations {
#if defined(ORVANE_ASAN)
	PixelRigDriverAllocations() {
		__lsan_disable();
	}
	~PixelRigDriverAllocations() {
		__lsan_enable();
	}
#endif
};

inline std::vector<std::string> pixel_rig_gl_errors;

inline void GLAPIENTRY pixel_rig_on_gl_debug(GLenum p_source, GLenum p_type, GLuint p_id, GLenum p_severity, GLsizei p_length, const GLchar *p_message, const void *p_user) {
	if (p_type == GL_DEBUG_TYPE_ERROR && p_source != GL_DEBUG_SOURCE_SHADER_COMPILER)
		pixel_rig_gl_errors.push_back(p_message);
}

// Other scene tests in the executable register some of the same types.
template <class T>
void pixel_rig_register() {
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_type<T>();
}

// A pixel check beside the golden: where, and the colour as 0xRRGGBB.
struct PixelCheck {
	int x, y;
	uint32_t rgb;
};

// The clear colour, 0.25 grey.
const uint32_t PIXEL_BG = 0x404040;

class ScenePixelRig : public SceneTest {
protected:
	int width = 64;
	int height = 64;
	X11TestDisplay server;
	Display *display = nullptr;
	Window window = 0;
	Colormap colormap = 0;
	GLXContext context = nullptr;
	RasterizerGLES2 *rasterizer = nullptr;
	VisualServerRaster *vs = nullptr;
	PhysicsServerSW *ps = nullptr;
	Physics2DServerSW *ps2 = nullptr;
	SpatialSoundServerSW *ss = nullptr;
	SpatialSound2DServerSW *ss2 = nullptr;
	SceneTree *tree = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		// llvmpipe's thread count must not decide a golden.
		setenv("LP_NUM_THREADS", "1", 1);
		REQUIRE_MACHINE_PROGRAM("Xvfb");
		ASSERT_TRUE(server.start(width, height));
		display = XOpenDisplay(nullptr);
		ASSERT_NE(display, nullptr);
		[[maybe_unused]] PixelRigDriverAllocations driver; // empty outside the sanitized build
		int attributes[] = { GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, None };
		XVisualInfo *visual = glXChooseVisual(display, DefaultScreen(display), attributes);
		ASSERT_NE(visual, nullptr);
		const Window root_window = RootWindow(display, visual->screen);
		colormap = XCreateColormap(display, root_window, visual->visual, AllocNone);
		XSetWindowAttributes swa = {};
		swa.colormap = colormap;
		window = XCreateWindow(display, root_window, 0, 0, width, height, 0, visual->depth, InputOutput, visual->visual, CWColormap, &swa);
		XMapWindow(display, window);
		context = glXCreateContext(display, visual, nullptr, True);
		XFree(visual);
		ASSERT_NE(context, nullptr);
		ASSERT_TRUE(glXMakeCurrent(display, window, context));

		rasterizer = memnew(RasterizerGLES2(false, true, true, false));
		vs = memnew(VisualServerRaster(rasterizer));
		vs->init();
		ASSERT_TRUE(rasterizer->is_initialized());
		pixel_rig_gl_errors.clear();
		glEnable(GL_DEBUG_OUTPUT);
		glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
		glDebugMessageCallback(pixel_rig_on_gl_debug, nullptr);
		vs->set_default_clear_color(Color(0.25, 0.25, 0.25));
		ps = memnew(PhysicsServerSW);
		ps2 = memnew(Physics2DServerSW);
		ss = memnew(SpatialSoundServerSW);
		ss2 = memnew(SpatialSound2DServerSW);
		pixel_rig_register<World>();
		pixel_rig_register<World2D>();
		pixel_rig_register<Node2D>();
		pixel_rig_register<ImageTexture>();
		TestOS::get()->video_mode = OS::VideoMode(width, height);
		tree = memnew(SceneTree);
		tree->init();
	}

	void TearDown() override {
		if (tree) {
			tree->finish();
			memdelete(tree);
		}
		if (ss2)
			memdelete(ss2);
		if (ss)
			memdelete(ss);
		if (ps2)
			memdelete(ps2);
		if (ps)
			memdelete(ps);
		if (vs) {
			EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
			EXPECT_TRUE(pixel_rig_gl_errors.empty()) << pixel_rig_gl_errors.front();
			glDebugMessageCallback(nullptr, nullptr);
			vs->finish();
			memdelete(vs);
		}
		if (rasterizer)
			memdelete(rasterizer);
		TestOS::get()->video_mode = OS::VideoMode();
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
		SceneTest::TearDown();
	}

	Viewport *root() { return tree->get_root(); }

	// A nearest-filtered texture of one colour.
	static Ref<ImageTexture> solid(int p_w, int p_h, const Color &p_color) {
		Image img;
		img.create(p_w, p_h, false, Image::FORMAT_RGBA);
		for (int y = 0; y < p_h; y++)
			for (int x = 0; x < p_w; x++)
				img.put_pixel(x, y, p_color);
		Ref<ImageTexture> t = memnew(ImageTexture);
		t->create_from_image(img, 0);
		return t;
	}
	void step() { tree->iteration(1.0f / 60.0f); }

	// One idle frame (pending redraws and transforms reach the server), then
	// one drawn frame captured from the root viewport.
	RGBAPicture frame() {
		tree->idle(1.0f / 60.0f);
		MessageQueue::get_singleton()->flush();
		root()->queue_screen_capture();
		vs->draw();
		return image_to_rgba(root()->get_screen_capture());
	}

	static uint32_t rgb_at(const RGBAPicture &p_pic, int p_x, int p_y) {
		const uint8_t *p = &p_pic.rgba[(p_y * p_pic.width + p_x) * 4];
		return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
	}

	// Whether any pixel of the rectangle differs from p_rgb.
	static bool has_other_than(const RGBAPicture &p_pic, const Rect2 &p_rect, uint32_t p_rgb) {
		for (int y = int(p_rect.pos.y); y < int(p_rect.pos.y + p_rect.size.y); y++)
			for (int x = int(p_rect.pos.x); x < int(p_rect.pos.x + p_rect.size.x); x++)
				if (rgb_at(p_pic, x, y) != p_rgb)
					return true;
		return false;
	}

	// The bounding box of the pixels of exactly p_rgb; empty when none.
	static Rect2 colour_box(const RGBAPicture &p_pic, uint32_t p_rgb) {
		int x0 = p_pic.width, y0 = p_pic.height, x1 = -1, y1 = -1;
		for (int y = 0; y < p_pic.height; y++)
			for (int x = 0; x < p_pic.width; x++)
				if (rgb_at(p_pic, x, y) == p_rgb) {
					x0 = MIN(x0, x);
					y0 = MIN(y0, y);
					x1 = MAX(x1, x);
					y1 = MAX(y1, y);
				}
		return x1 < 0 ? Rect2() : Rect2(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
	}

	void check(const RGBAPicture &p_pic, const std::string &p_name, const std::vector<PixelCheck> &p_checks) {
		SCOPED_TRACE(p_name);
		ASSERT_EQ(p_pic.width, width);
		ASSERT_EQ(p_pic.height, height);
		for (const PixelCheck &c : p_checks) {
			if (c.x < 0 || c.y < 0 || c.x >= width || c.y >= height) {
				ADD_FAILURE() << "pixel check outside the picture at " << c.x << "," << c.y;
				continue;
			}
			EXPECT_EQ(rgb_at(p_pic, c.x, c.y), c.rgb) << "at " << c.x << "," << c.y;
		}
		const std::string golden = "scene/" + p_name + ".pam";
		if (getenv("ORVANE_UPDATE_GOLDENS"))
			write_pam(image_fixture_path(golden), p_pic);
		else
			EXPECT_TRUE(matches_golden(rgba_to_image(p_pic), golden));
	}
};

class ThemePixelRig : public ScenePixelRig {
protected:
	ImageLoaderPNG png; // installs the PNG decoder the default theme needs

	void SetUp() override {
		ScenePixelRig::SetUp();
		make_default_theme();
	}
	void TearDown() override {
		clear_default_theme();
		ScenePixelRig::TearDown();
	}

	// The flat centre colour of a generated theme image ("panel_bg_png").
	static uint32_t centre_of(const char *p_image) {
		int count = 0;
		const DefaultThemeImage *images = get_default_theme_images(&count);
		for (int i = 0; i < count; i++)
			if (strcmp(images[i].name, p_image) == 0)
				return images[i].center_rgb;
		ADD_FAILURE() << "no theme image " << p_image;
		return 0;
	}

	template <class T>
	T *place(T *p_control, float p_x, float p_y, float p_w, float p_h, Node *p_parent = nullptr) {
		p_control->set_begin(Point2(p_x, p_y));
		p_control->set_end(Point2(p_x + p_w, p_y + p_h));
		(p_parent ? p_parent : root())->add_child(p_control);
		return p_control;
	}

	// The fallback icon's magenta shows nowhere.
	void expect_no_fallback(const RGBAPicture &p_pic) {
		const uint32_t magenta = centre_of("error_icon_png");
		for (int y = 0; y < p_pic.height; y++)
			for (int x = 0; x < p_pic.width; x++)
				ASSERT_NE(rgb_at(p_pic, x, y), magenta) << x << "," << y;
	}
};
