// The GLES2 renderer against real GL: Mesa's software rasterizer on a
// private Xvfb display. Scenes are drawn into a 64x64 render target, read
// back and compared with netpbm goldens under tests/data/images/gles2/
// (exact where the content is nearest-filtered and unlit, within 2/255 per
// channel elsewhere). A KHR_debug callback fails the test on any GL error.
//
// Goldens are (re)written from the actual pictures by running the tests
// with ORVANE_UPDATE_GOLDENS=1, then checked by eye.

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "drivers/gles2/rasterizer_gles2.h"
#include "tests/support/core_test_support.h"
#include "tests/support/gl_driver_allocations.h"
#include "tests/support/image_golden.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/object_test_support.h"
#include "tests/support/x11_test_display.h"

namespace {

// llvmpipe's thread count must not decide a golden.
struct FixedRasterizerThreads {
	FixedRasterizerThreads() { setenv("LP_NUM_THREADS", "1", 1); }
} fixed_threads;

std::vector<std::string> gl_errors;

void GLAPIENTRY on_gl_debug(GLenum p_source, GLenum p_type, GLuint p_id, GLenum p_severity, GLsizei p_length, const GLchar *p_message, const void *p_user) {
	// Compile logs of refused GLSL arrive here too; they are reported by
	// the program cache and tested on their own.
	if (p_type == GL_DEBUG_TYPE_ERROR && p_source != GL_DEBUG_SOURCE_SHADER_COMPILER)
		gl_errors.push_back(p_message);
}

typedef Rasterizer::CanvasItem CI;

class RasterizerGLES2Test : public ::testing::Test {
public:
	X11TestDisplay server;
	Display *display = nullptr;
	Window window = 0;
	Colormap colormap = 0;
	GLXContext context = nullptr;
	RasterizerGLES2 *rasterizer = nullptr;
	RID rt;
	std::vector<CI *> items;
	std::vector<Rasterizer::CanvasLight *> lights;

	void SetUp() override {
		object_test_setup(); // RIDs
		REQUIRE_MACHINE_PROGRAM("Xvfb");
		ASSERT_TRUE(server.start(64, 64));
		display = XOpenDisplay(nullptr);
		ASSERT_NE(display, nullptr);
		GLDriverAllocations driver;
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
		ASSERT_TRUE(rasterizer->is_initialized());
		gl_errors.clear();
		glEnable(GL_DEBUG_OUTPUT);
		glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
		glDebugMessageCallback(on_gl_debug, nullptr);

		rt = rasterizer->render_target_create();
		rasterizer->render_target_set_size(rt, 64, 64);
	}

	// Deletes the items made so far: the next case starts with none.
	void clear_items() {
		for (CI *ci : items)
			delete ci;
		items.clear();
	}

	void TearDown() override {
		clear_items();
		for (Rasterizer::CanvasLight *light : lights)
			delete light;
		if (rasterizer) {
			EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
			EXPECT_TRUE(gl_errors.empty()) << gl_errors.front();
			glDebugMessageCallback(nullptr, nullptr);
			rasterizer->free(rt);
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

	RID make_texture(int p_w, int p_h, uint32_t p_flags, const std::function<Color(int, int)> &p_pixel) {
		Image img;
		img.create(p_w, p_h, false, Image::FORMAT_RGBA);
		for (int y = 0; y < p_h; y++)
			for (int x = 0; x < p_w; x++)
				img.put_pixel(x, y, p_pixel(x, y));
		RID tex = rasterizer->texture_create();
		rasterizer->texture_allocate(tex, p_w, p_h, Image::FORMAT_RGBA, p_flags);
		rasterizer->texture_set_data(tex, img, VisualServer::CUBEMAP_LEFT);
		return tex;
	}

	CI *item(const Rect2 &p_visible = Rect2(0, 0, 64, 64)) {
		CI *ci = new CI;
		ci->visible_rect = p_visible;
		items.push_back(ci);
		return ci;
	}

	// An item drawn under p_transform, its commands under p_extra too
	// (a transform command first, unless p_extra is the identity).
	CI *item_under(const Matrix32 &p_transform, const Matrix32 &p_extra) {
		CI *ci = item();
		ci->draw_transform = p_transform;
		if (p_extra != Matrix32()) {
			CI::CommandTransform *tr = memnew(CI::CommandTransform);
			tr->transform = p_extra;
			ci->commands.push_back(tr);
		}
		return ci;
	}

	static CI::CommandRect *rect_cmd(CI *p_item, const Rect2 &p_rect, const Color &p_color, RID p_texture = RID()) {
		CI::CommandRect *r = memnew(CI::CommandRect);
		r->rect = p_rect;
		r->modulate = p_color;
		r->texture = p_texture;
		p_item->commands.push_back(r);
		return r;
	}

	// A style box with its centre drawn, every margin p_margin.
	static CI::CommandStyle *style_cmd(CI *p_item, const Rect2 &p_rect, RID p_texture, float p_margin, const Color &p_color = Color(1, 1, 1, 1)) {
		CI::CommandStyle *st = memnew(CI::CommandStyle);
		st->rect = p_rect;
		st->texture = p_texture;
		for (float &m : st->margin)
			m = p_margin;
		st->draw_center = true;
		st->color = p_color;
		p_item->commands.push_back(st);
		return st;
	}

	// The items cleared, then an item of its own covering the target with
	// p_texture repeated texel for pixel: a patterned background for
	// pictures that must keep what lies under them.
	void patterned_background(RID p_texture) {
		clear_items();
		CI::CommandRect *pattern = rect_cmd(item(), Rect2(0, 0, 64, 64), Color(1, 1, 1, 1), p_texture);
		pattern->flags = CI::CommandRect::RECT_FLAG_REGION;
		pattern->source = Rect2(0, 0, 64, 64);
	}

	// One frame into the render target; the picture is row 0 = canvas y 0
	// unless p_vflip.
	Image draw(const Color &p_background, const std::function<void()> &p_canvas, bool p_vflip = false) {
		rasterizer->begin_frame();
		rasterizer->set_render_target(rt, false, p_vflip);
		VisualServer::ViewportRect vr;
		vr.x = 0;
		vr.y = 0;
		vr.width = 64;
		vr.height = 64;
		rasterizer->set_viewport(vr);
		rasterizer->clear_viewport(p_background);
		rasterizer->canvas_begin();
		p_canvas();
		Image img;
		rasterizer->capture_viewport(&img);
		rasterizer->set_render_target(RID(), false, false);
		return img;
	}

	Image draw_items(const Color &p_background, const Color &p_modulate = Color(1, 1, 1, 1), Rasterizer::CanvasLight *p_lights = nullptr, bool p_vflip = false) {
		for (size_t i = 0; i + 1 < items.size(); i++)
			items[i]->next_in_z = items[i + 1];
		return draw(
		    p_background, [&]() { rasterizer->canvas_render_items(items.empty() ? nullptr : items[0], 0, p_modulate, p_lights); }, p_vflip);
	}

	// The items on black, drawn a primitive at a time ([0]) and batched
	// ([1]), with the draw calls each took. Batching is left on.
	struct BothWays {
		RGBAPicture pictures[2];
		int calls[2];
	};
	BothWays draw_items_both_ways() {
		BothWays out;
		for (int batching = 0; batching < 2; batching++) {
			rasterizer->set_canvas_batching(batching);
			out.pictures[batching] = image_to_rgba(draw_items(Color(0, 0, 0, 1)));
			out.calls[batching] = rasterizer->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME);
		}
		rasterizer->set_canvas_batching(true);
		return out;
	}

	// The items on black drawn with rectangle runs off, then on: the same
	// pixels, draw calls and nearest-sampled draws both ways. Runs are left on.
	void expect_rect_runs_draw_alike() {
		RGBAPicture pictures[2];
		int calls[2];
		uint32_t texel_draws[2];
		for (int runs = 0; runs < 2; runs++) {
			rasterizer->set_canvas_batch_rect_runs(runs);
			pictures[runs] = image_to_rgba(draw_items(Color(0, 0, 0, 1)));
			calls[runs] = rasterizer->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME);
			texel_draws[runs] = rasterizer->get_canvas_texel_draws();
		}
		rasterizer->set_canvas_batch_rect_runs(true);
		EXPECT_TRUE(pictures[0].rgba == pictures[1].rgba);
		EXPECT_EQ(calls[0], calls[1]);
		EXPECT_EQ(texel_draws[0], texel_draws[1]);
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

#define EXPECT_COLOR_NEAR(m_actual, m_expected)         \
	do {                                                \
		const Color a_ = (m_actual), e_ = (m_expected); \
		EXPECT_NEAR(a_.r, e_.r, 2.5 / 255) << "red";    \
		EXPECT_NEAR(a_.g, e_.g, 2.5 / 255) << "green";  \
		EXPECT_NEAR(a_.b, e_.b, 2.5 / 255) << "blue";   \
	} while (0)

const Color checker_a(1, 0, 0, 1), checker_b(0, 0, 1, 1);

Color checker(int x, int y) {
	return ((x + y) & 1) ? checker_b : checker_a;
}

// A pixel a scene must show, worked out here from the scene's geometry, so
// that a golden written from a wrong picture still fails.
struct Pin {
	int x, y;
	Color color;
};

// Each scene: items built into the fixture, a golden name and a tolerance,
// and its pinned pixels.
struct Scene {
	const char *name;
	int tolerance;
	std::function<Image(RasterizerGLES2Test *)> draw;
	std::vector<Pin> pins;
};

// The 4 x 4 checker sampled bilinearly with repeat at texel coordinates
// (u, v), as a filtered texture without mipmaps answers when magnified.
Color checker_bilinear(float p_u, float p_v) {
	const float u = p_u - 0.5f, v = p_v - 0.5f;
	const int x0 = (int)std::floor(u), y0 = (int)std::floor(v);
	const float fx = u - x0, fy = v - y0;
	auto at = [](int x, int y) { return checker(((x % 4) + 4) % 4, ((y % 4) + 4) % 4); };
	auto mix = [](const Color &a, const Color &b, float t) { return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t); };
	return mix(mix(at(x0, y0), at(x0 + 1, y0), fx), mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx), fy);
}

// The colour a triangle with corner colours interpolates at a pixel centre.
Color triangle_colour(const Point2 p_corner[3], const Color p_colour[3], int p_x, int p_y) {
	const Point2 p(p_x + 0.5f, p_y + 0.5f);
	const Point2 a = p_corner[0], b = p_corner[1], c = p_corner[2];
	const float area = (b - a).cross(c - a);
	const float wa = (b - p).cross(c - p) / area;
	const float wb = (c - p).cross(a - p) / area;
	const float wc = 1.0f - wa - wb;
	return Color(wa * p_colour[0].r + wb * p_colour[1].r + wc * p_colour[2].r, wa * p_colour[0].g + wb * p_colour[1].g + wc * p_colour[2].g,
	             wa * p_colour[0].b + wb * p_colour[1].b + wc * p_colour[2].b);
}

const Point2 triangle_corners[3] = { Point2(4, 4), Point2(60, 10), Point2(20, 60) };
const Color triangle_colours[3] = { Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1) };

TEST_F(RasterizerGLES2Test, ScenesMatchTheirGoldens) {
	const Scene scenes[] = {
		{ "checker_nearest", 0, [](RasterizerGLES2Test *t) {
		     auto *self = t;
		     RID tex = self->make_texture(4, 4, 0, checker);
		     rect_cmd(self->item(), Rect2(8, 8, 48, 32), Color(1, 1, 1, 1), tex);
		     Image img = self->draw_items(Color(0, 0, 0, 1));
		     self->rasterizer->free(tex);
		     return img;
		 },
		  { { 14, 12, checker_a }, { 26, 12, checker_b }, { 26, 20, checker_a }, { 50, 36, checker_a }, { 38, 36, checker_b }, { 2, 2, Color(0, 0, 0) }, { 60, 44, Color(0, 0, 0) } } },
		{ "texture_repeat_filter_mipmaps", 2, [](RasterizerGLES2Test *t) {
		     auto *self = t;
		     RID tex = self->make_texture(4, 4, VisualServer::TEXTURE_FLAGS_DEFAULT, checker);
		     CI::CommandRect *r = rect_cmd(self->item(), Rect2(0, 0, 32, 64), Color(1, 1, 1, 1), tex);
		     r->flags = CI::CommandRect::RECT_FLAG_REGION;
		     r->source = Rect2(0, 0, 12, 24); // three times across, six down
		     // Minified to 2 pixels: the mipmaps average the checker.
		     rect_cmd(self->item(), Rect2(40, 8, 2, 2), Color(1, 1, 1, 1), tex);
		     Image img = self->draw_items(Color(0, 0, 0, 1));
		     self->rasterizer->free(tex);
		     return img;
		 },
		  { { 10, 20, checker_bilinear(10.5f * 12 / 32, 20.5f * 24 / 64) }, { 21, 45, checker_bilinear(21.5f * 12 / 32, 45.5f * 24 / 64) }, { 40, 8, Color(0.5, 0, 0.5) }, { 41, 9, Color(0.5, 0, 0.5) }, { 50, 40, Color(0, 0, 0) } } },
		{ "nine_patch", 0, [](RasterizerGLES2Test *t) {
		     auto *self = t;
		     RID tex = self->make_texture(6, 6, 0, [](int x, int y) {
			     const bool edge_x = x < 2 || x >= 4, edge_y = y < 2 || y >= 4;
			     return edge_x && edge_y ? Color(1, 0, 0, 1) : (edge_x || edge_y ? Color(0, 1, 0, 1) : Color(0, 0, 1, 1));
		     });
		     CI::CommandStyle *s = memnew(CI::CommandStyle);
		     s->rect = Rect2(4, 8, 50, 40);
		     s->texture = tex;
		     for (float &m : s->margin)
			     m = 2;
		     s->color = Color(1, 1, 1, 1);
		     self->item()->commands.push_back(s);
		     Image img = self->draw_items(Color(0, 0, 0, 1));
		     self->rasterizer->free(tex);
		     return img;
		 },
		  { { 4, 8, Color(1, 0, 0) }, { 53, 47, Color(1, 0, 0) }, { 30, 9, Color(0, 1, 0) }, { 4, 30, Color(0, 1, 0) }, { 30, 28, Color(0, 0, 1) }, { 2, 2, Color(0, 0, 0) }, { 30, 50, Color(0, 0, 0) } } },
		{ "vertex_colour_polygon", 2, [](RasterizerGLES2Test *t) {
		     auto *self = t;
		     CI::CommandPolygon *p = memnew(CI::CommandPolygon);
		     for (int i = 0; i < 3; i++) {
			     p->points.push_back(triangle_corners[i]);
			     p->colors.push_back(triangle_colours[i]);
		     }
		     p->count = 3;
		     self->item()->commands.push_back(p);
		     return self->draw_items(Color(0, 0, 0, 1));
		 },
		  { { 28, 24, triangle_colour(triangle_corners, triangle_colours, 28, 24) }, { 40, 12, triangle_colour(triangle_corners, triangle_colours, 40, 12) }, { 20, 50, triangle_colour(triangle_corners, triangle_colours, 20, 50) }, { 60, 60, Color(0, 0, 0) } } },
		{ "circle", 2, [](RasterizerGLES2Test *t) {
		     auto *self = t;
		     CI::CommandCircle *c = memnew(CI::CommandCircle);
		     c->pos = Point2(32, 30);
		     c->radius = 20;
		     c->color = Color(1, 1, 0, 1);
		     self->item()->commands.push_back(c);
		     return self->draw_items(Color(0, 0, 0.5, 1));
		 },
		  { { 32, 30, Color(1, 1, 0) }, { 42, 40, Color(1, 1, 0) }, { 20, 20, Color(1, 1, 0) }, { 48, 46, Color(0, 0, 0.5) }, { 2, 2, Color(0, 0, 0.5) } } },
		{ "clip_and_clip_ignore", 0, [](RasterizerGLES2Test *t) {
		     auto *self = t;
		     CI *ci = self->item();
		     ci->clip = true;
		     ci->clip_owner = ci;
		     ci->draw_clip_rect = Rect2(8, 4, 24, 16);
		     rect_cmd(ci, Rect2(0, 0, 64, 32), Color(1, 0, 0, 1)); // clipped
		     CI::CommandClipIgnore *ignore = memnew(CI::CommandClipIgnore);
		     ignore->ignore = true;
		     ci->commands.push_back(ignore);
		     rect_cmd(ci, Rect2(0, 40, 64, 8), Color(0, 1, 0, 1)); // not clipped
		     CI::CommandClipIgnore *restore = memnew(CI::CommandClipIgnore);
		     restore->ignore = false;
		     ci->commands.push_back(restore);
		     rect_cmd(ci, Rect2(16, 0, 4, 64), Color(0, 0, 1, 1)); // clipped again
		     return self->draw_items(Color(0, 0, 0, 1));
		 },
		  { { 10, 6, Color(1, 0, 0) }, { 17, 10, Color(0, 0, 1) }, { 40, 6, Color(0, 0, 0) }, { 17, 30, Color(0, 0, 0) }, { 2, 44, Color(0, 1, 0) }, { 60, 44, Color(0, 1, 0) } } },
		{ "flipped_render_target", 0, [](RasterizerGLES2Test *t) {
		     auto *self = t;
		     rect_cmd(self->item(), Rect2(0, 0, 32, 16), Color(1, 0, 0, 1));
		     rect_cmd(self->item(), Rect2(32, 48, 32, 16), Color(0, 1, 0, 1));
		     return self->draw_items(Color(0, 0, 0, 1), Color(1, 1, 1, 1), nullptr, true);
		 },
		  { { 10, 60, Color(1, 0, 0) }, { 10, 5, Color(0, 0, 0) }, { 40, 5, Color(0, 1, 0) }, { 40, 60, Color(0, 0, 0) } } },
	};
	for (const Scene &scene : scenes) {
		SCOPED_TRACE(scene.name);
		clear_items();
		Image img = scene.draw(this);
		EXPECT_TRUE(golden(img, scene.name, scene.tolerance));
		ASSERT_FALSE(scene.pins.empty());
		for (const Pin &pin : scene.pins) {
			SCOPED_TRACE(std::to_string(pin.x) + "," + std::to_string(pin.y));
			EXPECT_COLOR_NEAR(image_pixel(img, pin.x, pin.y), pin.color);
		}
	}
}

// The five blend modes at 50% over a known background, per pixel.
TEST_F(RasterizerGLES2Test, BlendModesMatchTheirEquations) {
	const Color bg(0.2, 0.4, 0.6, 1);
	const Color src(1, 0.5, 0, 0.5);
	struct Case {
		VisualServer::MaterialBlendMode mode;
		Color expected;
	} cases[] = {
		{ VisualServer::MATERIAL_BLEND_MODE_MIX, Color(0.6, 0.45, 0.3) },
		{ VisualServer::MATERIAL_BLEND_MODE_ADD, Color(0.7, 0.65, 0.6) },
		{ VisualServer::MATERIAL_BLEND_MODE_SUB, Color(0, 0.15, 0.6) },
		{ VisualServer::MATERIAL_BLEND_MODE_MUL, Color(0.2, 0.2, 0) },
		{ VisualServer::MATERIAL_BLEND_MODE_PREMULT_ALPHA, Color(1, 0.7, 0.3) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.mode);
		clear_items();
		CI *ci = item();
		ci->blend_mode = c.mode;
		rect_cmd(ci, Rect2(16, 16, 32, 32), src);
		Image img = draw_items(bg);
		EXPECT_COLOR_NEAR(image_pixel(img, 32, 32), c.expected);
		EXPECT_COLOR_NEAR(image_pixel(img, 2, 2), bg);
	}
}

TEST_F(RasterizerGLES2Test, ModulateMultipliesShadedItemsOnly) {
	rect_cmd(item(), Rect2(0, 0, 32, 64), Color(1, 1, 1, 1));
	CI *unshaded = item();
	unshaded->blend_mode = VisualServer::MATERIAL_BLEND_MODE_ADD; // never modulated
	rect_cmd(unshaded, Rect2(32, 0, 32, 64), Color(0.5, 0.5, 0.5, 1));
	Image img = draw_items(Color(0, 0, 0, 1), Color(1, 0.5, 0.25, 1));
	EXPECT_COLOR_NEAR(image_pixel(img, 10, 10), Color(1, 0.5, 0.25));
	EXPECT_COLOR_NEAR(image_pixel(img, 50, 10), Color(0.5, 0.5, 0.5));
}

// A 2D light over a grey floor, with and without an occluder segment.
TEST_F(RasterizerGLES2Test, LightAndOccluderShadowMatchTheirGoldens) {
	RID light_tex = make_texture(8, 8, VisualServer::TEXTURE_FLAG_FILTER, [](int x, int y) { return Color(1, 1, 1, 1); });
	rect_cmd(item(), Rect2(0, 0, 64, 64), Color(0.25, 0.25, 0.25, 1));

	Rasterizer::CanvasLight *light = new Rasterizer::CanvasLight;
	lights.push_back(light);
	light->texture = light_tex;
	light->color = Color(1, 0.5, 0.25, 1);
	light->light_rect = Rect2(-24, -24, 48, 48);
	light->light_transform = Matrix32(0, Vector2(32, 32));
	// Viewport to the texture's unit square.
	light->shader_transform = Matrix32(Vector2(1.0 / 48, 0), Vector2(0, 1.0 / 48), Vector2(-8.0 / 48, -8.0 / 48));
	light->shader_position = Vector2(32, 32);

	Image lit = draw_items(Color(0, 0, 0, 1), Color(1, 1, 1, 1), light);
	EXPECT_TRUE(golden(lit, "light", 2));

	RID occluder = rasterizer->canvas_light_occluder_create();
	DVector<Vector2> segment;
	segment.push_back(Vector2(24, 22));
	segment.push_back(Vector2(40, 22));
	rasterizer->canvas_light_occluder_set_polylines(occluder, segment);
	Rasterizer::CanvasLightOccluderInstance occ;
	occ.rasterizer_occluder = occluder;

	light->shadow_buffer_size = 256;
	light->shadow_buffer = rasterizer->canvas_light_shadow_buffer_create(256);
	ASSERT_TRUE(light->shadow_buffer.is_valid());
	const float far = light->light_rect.size.length() * 1.1;
	Image shadowed = draw(Color(0, 0, 0, 1), [&]() {
		rasterizer->canvas_light_shadow_buffer_update(light->shadow_buffer, light->light_transform.affine_inverse(), light->item_mask, far * 0.001, far, &occ, &light->shadow_matrix);
		VisualServer::ViewportRect vr;
		vr.width = 64;
		vr.height = 64;
		rasterizer->set_viewport(vr);
		rasterizer->canvas_begin();
		rasterizer->canvas_render_items(items[0], 0, Color(1, 1, 1, 1), light);
	});
	EXPECT_TRUE(golden(shadowed, "light_occluder_shadow", 2));
	// Behind the segment (towards canvas y 0) the floor keeps its own grey.
	EXPECT_COLOR_NEAR(image_pixel(shadowed, 32, 12), Color(0.25, 0.25, 0.25));
	EXPECT_COLOR_NEAR(image_pixel(shadowed, 32, 44), image_pixel(lit, 32, 44));

	rasterizer->free(light->shadow_buffer);
	rasterizer->free(occluder);
	rasterizer->free(light_tex);
}

TEST_F(RasterizerGLES2Test, WindowCaptureIsTopRowFirst) {
	rasterizer->begin_frame();
	rasterizer->set_render_target(RID(), false, false);
	rasterizer->set_base_framebuffer(0, Vector2(64, 64));
	VisualServer::ViewportRect vr;
	vr.width = 64;
	vr.height = 64;
	rasterizer->set_viewport(vr);
	rasterizer->clear_viewport(Color(0, 0, 1, 1));
	rasterizer->canvas_begin();
	rasterizer->canvas_draw_rect(Rect2(0, 0, 64, 8), 0, Rect2(), RID(), Color(1, 0, 0, 1));
	Image img;
	rasterizer->capture_viewport(&img);
	EXPECT_COLOR_NEAR(image_pixel(img, 5, 0), Color(1, 0, 0));
	EXPECT_COLOR_NEAR(image_pixel(img, 5, 63), Color(0, 0, 1));
}

TEST_F(RasterizerGLES2Test, TextureSizesAndFormatsAreCheckedBeforeUse) {
	RID tex = rasterizer->texture_create();
	rasterizer->texture_allocate(tex, 300, 200, Image::FORMAT_RGBA, VisualServer::TEXTURE_FLAG_MIPMAPS);
	EXPECT_EQ(rasterizer->get_texture(tex)->alloc_width, 512);
	EXPECT_EQ(rasterizer->get_texture(tex)->alloc_height, 256);
	EXPECT_EQ(rasterizer->texture_get_width(tex), 300);
	rasterizer->texture_allocate(tex, 300, 200, Image::FORMAT_RGBA, 0);
	EXPECT_EQ(rasterizer->get_texture(tex)->alloc_width, 300);

	struct Bad {
		int w, h;
	} bad[] = { { 0, 4 }, { 4, 0 }, { -1, 4 }, { rasterizer->get_max_texture_size() + 1, 4 }, { 4, 16385 * 4 }, { 0x7fffffff, 1 } };
	for (const Bad &b : bad) {
		ErrorCapture errors;
		rasterizer->texture_allocate(tex, b.w, b.h, Image::FORMAT_RGBA, VisualServer::TEXTURE_FLAG_MIPMAPS);
		EXPECT_EQ(errors.count(), 1u) << b.w << "x" << b.h;
		EXPECT_EQ(rasterizer->texture_get_width(tex), 300) << "nothing stored";
	}

	ErrorCapture errors;
	Image rgb;
	rgb.create(4, 4, false, Image::FORMAT_RGB);
	rasterizer->texture_set_data(tex, rgb, VisualServer::CUBEMAP_LEFT);
	rasterizer->texture_set_data(tex, Image(), VisualServer::CUBEMAP_LEFT);
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.texts()[0], "Condition ' texture->format != p_image.get_format() ' is true.");

	// Alpha detection: a half-transparent texel makes it blended for good.
	Image rgba;
	rgba.create(4, 4, false, Image::FORMAT_RGBA);
	rgba.put_pixel(1, 1, Color(1, 1, 1, 0.5));
	rasterizer->texture_set_data(tex, rgba, VisualServer::CUBEMAP_LEFT);
	EXPECT_TRUE(rasterizer->texture_has_alpha(tex));
	EXPECT_EQ(rasterizer->get_render_info(VisualServer::INFO_TEXTURE_MEM_USED), 300 * 200 * 4);
	EXPECT_EQ(rasterizer->get_render_info(VisualServer::INFO_VIDEO_MEM_USED), 300 * 200 * 4);
	rasterizer->free(tex);
	EXPECT_EQ(rasterizer->get_render_info(VisualServer::INFO_TEXTURE_MEM_USED), 0);
}

// Wrap follows the flags, except that storage without mipmaps and of a
// size that is not a power of two only clamps; mirrored wins over repeat.
TEST_F(RasterizerGLES2Test, TextureWrapFollowsFlagsAndSize) {
	const uint32_t repeat = VisualServer::TEXTURE_FLAG_REPEAT, mirror = VisualServer::TEXTURE_FLAG_MIRRORED_REPEAT;
	const struct {
		int w;
		uint32_t flags;
		GLint wrap;
	} cases[] = {
		{ 6, repeat, GL_CLAMP_TO_EDGE },
		{ 8, repeat, GL_REPEAT },
		{ 8, repeat | mirror, GL_MIRRORED_REPEAT },
		{ 8, 0, GL_CLAMP_TO_EDGE },
		{ 6, repeat | VisualServer::TEXTURE_FLAG_MIPMAPS, GL_REPEAT }, // stored as 8
	};
	for (const auto &c : cases) {
		RID tex = make_texture(c.w, 4, c.flags, checker);
		GLint wrap = 0;
		glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
		EXPECT_EQ(wrap, c.wrap) << c.w << " " << c.flags;
		rasterizer->free(tex);
	}
}

// Reloading video memory rebuilds textures from their kept images and the
// render target, and draws the same picture.
TEST_F(RasterizerGLES2Test, ReloadVramDrawsTheSamePicture) {
	RID tex = make_texture(4, 4, 0, checker);
	rect_cmd(item(), Rect2(0, 0, 64, 64), Color(1, 1, 1, 1), tex);
	Image before = draw_items(Color(0, 0, 0, 1));
	rasterizer->reload_vram();
	EXPECT_TRUE(rasterizer->get_keep_copies());
	Image after = draw_items(Color(0, 0, 0, 1));
	EXPECT_EQ(image_to_rgba(before).rgba, image_to_rgba(after).rgba);
	EXPECT_EQ(rasterizer->get_render_info(VisualServer::INFO_TEXTURE_MEM_USED), 4 * 4 * 4);
	rasterizer->free(tex);
}

TEST_F(RasterizerGLES2Test, RenderTargetTextureGoesOnlyWithItsTarget) {
	RID tex = rasterizer->render_target_get_texture(rt);
	ASSERT_TRUE(rasterizer->is_texture(tex));
	{
		ErrorCapture errors;
		rasterizer->free(tex);
		EXPECT_EQ(errors.count(), 1u);
	}
	EXPECT_TRUE(rasterizer->is_texture(tex));
	EXPECT_EQ(rasterizer->texture_get_width(tex), 64);
	rasterizer->render_target_set_size(rt, 0, 10);
	EXPECT_FALSE(rasterizer->get_texture(tex)->active);
	rasterizer->render_target_set_size(rt, 64, 64);
	EXPECT_TRUE(rasterizer->get_texture(tex)->active);

	RID other = rasterizer->render_target_create();
	RID other_tex = rasterizer->render_target_get_texture(other);
	rasterizer->render_target_set_size(other, 16, 16);
	rasterizer->free(other);
	EXPECT_FALSE(rasterizer->is_texture(other_tex));
	rasterizer->free(other); // a second free finds nothing
}

// Client arrays are never read past their ends: bad commands are refused
// and draw nothing.
TEST_F(RasterizerGLES2Test, BadPrimitivesAndPolygonsAreRefused) {
	CI *ci = item();
	CI::CommandPrimitive *too_many = memnew(CI::CommandPrimitive);
	for (int i = 0; i < 5; i++)
		too_many->points.push_back(Point2(i * 10, 5));
	ci->commands.push_back(too_many);
	CI::CommandPrimitive *short_colours = memnew(CI::CommandPrimitive);
	short_colours->points.push_back(Point2(0, 0));
	short_colours->points.push_back(Point2(60, 0));
	short_colours->points.push_back(Point2(0, 60));
	short_colours->colors.push_back(Color(1, 0, 0, 1));
	short_colours->colors.push_back(Color(1, 0, 0, 1));
	ci->commands.push_back(short_colours);
	CI::CommandPolygon *bad_index = memnew(CI::CommandPolygon);
	bad_index->points.push_back(Point2(0, 0));
	bad_index->points.push_back(Point2(60, 0));
	bad_index->points.push_back(Point2(0, 60));
	bad_index->indices.push_back(0);
	bad_index->indices.push_back(1);
	bad_index->indices.push_back(7);
	bad_index->count = 3;
	ci->commands.push_back(bad_index);
	CI::CommandPolygon *bad_count = memnew(CI::CommandPolygon);
	bad_count->points = bad_index->points;
	bad_count->count = 6;
	ci->commands.push_back(bad_count);

	ErrorCapture errors;
	Image img = draw_items(Color(0, 0, 0, 1));
	EXPECT_EQ(errors.count(), 4u);
	EXPECT_COLOR_NEAR(image_pixel(img, 5, 5), Color(0, 0, 0));

	// One colour for many points is a single colour, not a short array.
	const Vector<Point2> triangle = short_colours->points;
	for (CI *c : items)
		delete c;
	items.clear();
	CI::CommandPrimitive *single = memnew(CI::CommandPrimitive);
	single->points = triangle;
	single->colors.push_back(Color(0, 1, 0, 1));
	item()->commands.push_back(single);
	img = draw_items(Color(0, 0, 0, 1));
	EXPECT_COLOR_NEAR(image_pixel(img, 5, 5), Color(0, 1, 0));
}

// A variant whose GLSL does not compile is kept as failed and never made
// current: bind answers false every time, without compiling again, so the
// caller skips its draw instead of drawing with a stale program.
class BrokenFamily : public ShaderGLES2 {
public:
	String get_shader_name() const override { return "BrokenFamily"; }
	void init() override {
		static const char *conditionals[] = { "#define A\n" };
		static const char *uniforms[] = { "u" };
		static const AttributePair attributes[] = { { "vertex", 0 } };
		setup(conditionals, 1, uniforms, 1, attributes, 1, nullptr, 0, "attribute vec4 vertex;\nvoid main() { gl_Position = undeclared; }\n", "void main() { gl_FragColor = vec4(1.0); }\n", 1, 1);
	}
	void set_a(bool p_on) { _set_conditional(0, p_on); }
};

TEST_F(RasterizerGLES2Test, FailedVariantIsNeverBound) {
	BrokenFamily family;
	family.init();
	ErrorCapture errors;
	EXPECT_FALSE(family.bind());
	EXPECT_FALSE(family.is_bound_ok());
	EXPECT_GE(errors.count(), 1u);
	EXPECT_FALSE(family.bind());
	EXPECT_EQ(family.get_compile_count(), 1);
	EXPECT_EQ(family.get_uniform_location(0), -1);
	family.set_a(true);
	EXPECT_FALSE(family.bind());
	EXPECT_EQ(family.get_compile_count(), 2);
	family.finish();
}

// A family of 40 conditionals whose uniform exists only with the 36th's
// define in: a mask of 32 bits would fold that conditional onto the 4th.
class WideFamily : public ShaderGLES2 {
public:
	static constexpr int COUNT = 40;
	String get_shader_name() const override { return "WideFamily"; }
	void init() override {
		static std::string texts[COUNT];
		static const char *conditionals[COUNT];
		for (int i = 0; i < COUNT; i++) {
			texts[i] = "#define C" + std::to_string(i) + "\n";
			conditionals[i] = texts[i].c_str();
		}
		static const char *uniforms[] = { "u" };
		static const AttributePair attributes[] = { { "vertex", 0 } };
		setup(conditionals, COUNT, uniforms, 1, attributes, 1, nullptr, 0, "attribute vec4 vertex;\nvoid main() { gl_Position = vertex; }\n",
				"#ifdef C35\nuniform vec4 u;\n#endif\nvoid main() {\n#ifdef C35\n\tgl_FragColor = u;\n#else\n\tgl_FragColor = vec4(1.0);\n#endif\n}\n", 1, 1);
	}
	void set(int p_which, bool p_on) { _set_conditional(p_which, p_on); }
};

TEST_F(RasterizerGLES2Test, ConditionalsPastTheThirtySecondHaveBitsOfTheirOwn) {
	WideFamily family;
	family.init();
	struct Case {
		std::vector<int> on;
		bool has_uniform;
	};
	const std::vector<Case> cases = {
		{ {}, false },
		{ { 3 }, false },
		{ { 35 }, true },
		{ { 3, 35 }, true },
		{ { 39 }, false },
		{ { 35 }, true }, // compiled already
	};
	for (const Case &c : cases) {
		uint64_t mask = 0;
		for (int i = 0; i < WideFamily::COUNT; i++)
			family.set(i, false);
		for (int i : c.on) {
			family.set(i, true);
			mask |= (uint64_t)1 << i;
		}
		SCOPED_TRACE(mask);
		family.bind();
		ASSERT_TRUE(family.is_bound_ok());
		EXPECT_EQ(family.get_version(), mask);
		EXPECT_EQ(family.get_uniform_location(0) >= 0, c.has_uniform);
	}
	EXPECT_EQ(family.get_compile_count(), 5);
	family.finish();
}

// A canvas shader's code reaches the canvas program at the next frame; the
// program's prelude gives it round().
TEST_F(RasterizerGLES2Test, CanvasShaderColoursItsItems) {
	RID shader = rasterizer->shader_create(VisualServer::SHADER_CANVAS_ITEM);
	rasterizer->shader_set_code(shader, "VERTEX = VERTEX * round(1.4);", "COLOR = vec4(round(0.4), round(0.6), 0.0, 1.0);", "", 0, 0, 0);
	rasterizer->begin_frame();
	ASSERT_TRUE(rasterizer->get_shader(shader)->valid);

	Rasterizer::CanvasItemMaterial material;
	material.shader = shader;
	CI *ci = item();
	ci->material = &material;
	rect_cmd(ci, Rect2(0, 0, 64, 64), Color(1, 1, 1, 1));
	Image good = draw_items(Color(0, 0, 0, 1));
	EXPECT_COLOR_NEAR(image_pixel(good, 10, 10), Color(0, 1, 0));

	rasterizer->free(shader);
}

// Batching must not change a pixel: random canvases of every command kind,
// textures, blend modes, clips, materials, z lists, lights and back-buffer
// copies, drawn batched and one primitive at a time, compared byte for byte.
struct RandomCanvas {
	std::mt19937 rng;
	RasterizerGLES2Test *t;
	RID textures[3]; // nearest checker, filtered gradient, none
	RID framed; // a flat opaque centre inside a one-texel frame, filtered
	Rasterizer::CanvasItemMaterial materials[3];
	std::vector<Point2> ptr_points; // arrays of the pointer polygons
	std::vector<Color> ptr_colors;
	std::vector<int> ptr_indices;

	RandomCanvas(RasterizerGLES2Test *p_test, uint32_t p_seed, RID p_checker, RID p_gradient, RID p_framed)
	    : rng(p_seed), t(p_test) {
		textures[0] = p_checker;
		textures[1] = p_gradient;
		framed = p_framed;
		materials[0].shading_mode = VisualServer::CANVAS_ITEM_SHADING_NORMAL;
		materials[1].shading_mode = VisualServer::CANVAS_ITEM_SHADING_UNSHADED;
		materials[2].shading_mode = VisualServer::CANVAS_ITEM_SHADING_ONLY_LIGHT;
		// Room for every pointer polygon: never reallocated after this.
		ptr_points.reserve(4096);
		ptr_colors.reserve(4096);
		ptr_indices.reserve(4096);
	}

	int pick(int p_n) { return (int)(rng() % (uint32_t)p_n); }
	float real(float p_from, float p_to) { return std::uniform_real_distribution<float>(p_from, p_to)(rng); }
	Color colour() { return Color(real(0, 1), real(0, 1), real(0, 1), pick(3) ? 1.0f : real(0.2f, 1)); }
	Point2 point() { return Point2(real(-8, 72), real(-8, 72)); }
	RID texture() { return textures[pick(3)]; }

	Matrix32 transform() {
		switch (pick(4)) {
			case 0:
				return Matrix32();
			case 1:
				return Matrix32(0, Vector2(pick(16) - 8, pick(16) - 8));
			case 2:
				return Matrix32(0, Vector2(real(-8, 8), real(-8, 8)));
			default: {
				Matrix32 m(real(-3.2f, 3.2f), Vector2(real(0, 64), real(0, 64)));
				m.scale_basis(Size2(real(0.25f, 2), real(0.25f, 2)));
				return m;
			}
		}
	}

	void add_command(CI *p_item) {
		switch (pick(11)) {
			case 0:
			case 1:
			case 2: {
				CI::CommandRect *r = RasterizerGLES2Test::rect_cmd(p_item, Rect2(point(), Size2(real(1, 40), real(1, 40))), colour(), texture());
				r->flags = pick(32) & ~CI::CommandRect::RECT_FLAG_TILE;
				r->source = Rect2(pick(3), pick(3), 1 + pick(4), 1 + pick(4));
			} break;
			case 3: {
				CI::CommandStyle *st = memnew(CI::CommandStyle);
				st->rect = Rect2(point(), Size2(real(4, 48), real(4, 48)));
				// Framed boxes of margin 2 have a flat centre, drawn as its colour
				// when unmodulated; margins 0 and 1 reach the frame.
				const int texture = pick(3);
				st->texture = texture == 2 ? framed : textures[texture];
				for (float &m : st->margin)
					m = pick(3);
				st->draw_center = pick(4) != 0;
				st->color = pick(2) ? Color(1, 1, 1, 1) : colour();
				p_item->commands.push_back(st);
			} break;
			case 4: {
				CI::CommandPolygon *poly = memnew(CI::CommandPolygon);
				const int points = 3 + pick(5);
				for (int i = 0; i < points; i++) {
					poly->points.push_back(point());
					poly->uvs.push_back(Point2(real(0, 1), real(0, 1)));
				}
				const int colours = pick(3) == 0 ? 0 : (pick(2) ? 1 : points);
				for (int i = 0; i < colours; i++)
					poly->colors.push_back(colour());
				if (pick(2)) {
					for (int i = 0; i < 3 * (1 + pick(3)); i++)
						poly->indices.push_back(pick(points));
					poly->count = poly->indices.size();
				} else {
					poly->count = points; // a last incomplete triangle is dropped
				}
				if (pick(4) == 0)
					poly->uvs.clear(); // a texture without UVs draws on its own
				poly->texture = texture();
				p_item->commands.push_back(poly);
			} break;
			case 5: {
				CI::CommandPolygonPtr *poly = memnew(CI::CommandPolygonPtr);
				const int base = ptr_points.size();
				for (int i = 0; i < 4; i++) {
					ptr_points.push_back(point());
					ptr_colors.push_back(colour());
				}
				const int first = ptr_indices.size();
				const int tri[6] = { 0, 1, 2, 0, 2, 3 };
				for (int i : tri)
					ptr_indices.push_back(i);
				poly->points = &ptr_points[base];
				poly->colors = pick(2) ? &ptr_colors[base] : nullptr;
				poly->indices = &ptr_indices[first];
				poly->count = 6;
				p_item->commands.push_back(poly);
			} break;
			case 6: {
				CI::CommandCircle *c = memnew(CI::CommandCircle);
				c->pos = point();
				c->radius = real(1, 20);
				c->color = colour();
				p_item->commands.push_back(c);
			} break;
			case 7: {
				CI::CommandLine *l = memnew(CI::CommandLine);
				l->from = point();
				l->to = point();
				l->color = colour();
				l->width = 1 + pick(3);
				p_item->commands.push_back(l);
			} break;
			case 8: {
				CI::CommandPrimitive *prim = memnew(CI::CommandPrimitive);
				const int points = 1 + pick(4);
				for (int i = 0; i < points; i++)
					prim->points.push_back(point());
				if (pick(2)) {
					for (int i = 0; i < points; i++)
						prim->uvs.push_back(Point2(real(0, 1), real(0, 1)));
				}
				const int colours = pick(3) == 0 ? 0 : (pick(2) ? 1 : points);
				for (int i = 0; i < colours; i++)
					prim->colors.push_back(colour());
				prim->texture = texture();
				p_item->commands.push_back(prim);
			} break;
			case 9: {
				CI::CommandTransform *tr = memnew(CI::CommandTransform);
				tr->transform = transform();
				p_item->commands.push_back(tr);
			} break;
			default: {
				if (pick(2)) {
					CI::CommandBlendMode *bm = memnew(CI::CommandBlendMode);
					bm->blend_mode = (VisualServer::MaterialBlendMode)(pick(3) ? 0 : pick(5));
					p_item->commands.push_back(bm);
				} else {
					CI::CommandClipIgnore *ci = memnew(CI::CommandClipIgnore);
					ci->ignore = pick(2);
					p_item->commands.push_back(ci);
				}
			} break;
		}
	}

	// Items of one canvas, in z lists of consecutive runs.
	std::vector<std::vector<CI *>> build() {
		std::vector<std::vector<CI *>> lists(1 + pick(3));
		CI *clipper = nullptr;
		const int count = 8 + pick(40);
		for (int i = 0; i < count; i++) {
			CI *ci = new CI;
			t->items.push_back(ci);
			// Runs of look-alike items, as sprites come, with changes mixed in.
			const bool plain = pick(3) != 0;
			ci->draw_transform = transform();
			ci->draw_opacity = pick(3) ? 1.0f : real(0.2f, 1);
			ci->blend_mode = plain ? VisualServer::MATERIAL_BLEND_MODE_MIX : (VisualServer::MaterialBlendMode)pick(5);
			ci->light_mask = 1 + pick(2);
			ci->visible_rect = ci->draw_transform.xform(Rect2(-8, -8, 80, 80));
			if (!plain) {
				if (pick(3) == 0)
					ci->material = &materials[pick(3)];
				ci->distance_field_mode = pick(4) == 0;
				if (pick(4) == 0) {
					ci->copy_to_backbuffer = memnew(CI::CopyToBackbuffer);
					ci->copy_to_backbuffer->full = pick(2);
					ci->copy_to_backbuffer->screen_rect = Rect2(pick(32), pick(32), pick(32), pick(32));
				}
				if (pick(3) == 0) {
					ci->clip = true;
					ci->draw_clip_rect = Rect2(pick(32), pick(32), 8 + pick(48), 8 + pick(48));
					clipper = ci;
				}
			}
			ci->clip_owner = ci->clip ? ci : (pick(2) ? clipper : nullptr);
			const int commands = 1 + pick(4);
			for (int c = 0; c < commands; c++)
				add_command(ci);
			lists[std::min<size_t>(lists.size() - 1, i * lists.size() / count)].push_back(ci);
		}
		for (std::vector<CI *> &list : lists) {
			for (size_t i = 0; i + 1 < list.size(); i++)
				list[i]->next_in_z = list[i + 1];
		}
		return lists;
	}
};

TEST_F(RasterizerGLES2Test, BatchedCanvasesMatchUnbatchedPixelForPixel) {
	RID checker_tex = make_texture(4, 4, 0, checker);
	RID gradient_tex = make_texture(8, 8, VisualServer::TEXTURE_FLAG_FILTER | VisualServer::TEXTURE_FLAG_REPEAT, [](int x, int y) { return Color(x / 7.0, y / 7.0, 0.5, 0.5 + x / 14.0); });
	RID light_tex = make_texture(8, 8, VisualServer::TEXTURE_FLAG_FILTER, [](int x, int y) { return Color(1, x / 7.0, y / 7.0, 1); });
	RID framed_tex = make_texture(8, 8, VisualServer::TEXTURE_FLAG_FILTER, [](int x, int y) { return (x == 0 || y == 0 || x == 7 || y == 7) ? Color(0.9, 0.8, 0.1, 1) : Color(0.25, 0.5, 0.75, 1); });
	Rasterizer::CanvasLight light;
	light.texture = light_tex;
	light.item_mask = 2; // items of light mask 1 stay unlit and batch
	light.color = Color(1, 0.8, 0.6, 1);
	light.light_rect = Rect2(-24, -24, 48, 48);
	light.light_transform = Matrix32(0, Vector2(32, 32));
	light.shader_transform = Matrix32(Vector2(1.0 / 48, 0), Vector2(0, 1.0 / 48), Vector2(-8.0 / 48, -8.0 / 48));
	light.shader_position = Vector2(32, 32);

	int draw_calls[2] = { 0, 0 };
	for (uint32_t seed = 1; seed <= 40; seed++) {
		SCOPED_TRACE(seed);
		clear_items();
		RandomCanvas canvas(this, seed, checker_tex, gradient_tex, framed_tex);
		const std::vector<std::vector<CI *>> lists = canvas.build();
		Rasterizer::CanvasLight *lights = canvas.pick(2) ? &light : nullptr;
		const Color modulate = canvas.pick(2) ? Color(1, 1, 1, 1) : canvas.colour();
		RGBAPicture pictures[2];
		for (int batching = 0; batching < 2; batching++) {
			rasterizer->set_canvas_batching(batching);
			Image img = draw(Color(0.1, 0.2, 0.3, 1), [&]() {
				for (size_t z = 0; z < lists.size(); z++) {
					if (!lists[z].empty())
						rasterizer->canvas_render_items(lists[z][0], (int)z - 1, modulate, lights);
				}
			});
			draw_calls[batching] += rasterizer->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME);
			pictures[batching] = image_to_rgba(img);
		}
		ASSERT_EQ(pictures[0].rgba.size(), (size_t)64 * 64 * 4);
		int differing = 0, first = -1;
		for (size_t i = 0; i < pictures[0].rgba.size(); i += 4) {
			if (memcmp(&pictures[0].rgba[i], &pictures[1].rgba[i], 4) != 0) {
				differing++;
				if (first < 0)
					first = i / 4;
			}
		}
		EXPECT_EQ(differing, 0) << "first at x " << first % 64 << ", y " << first / 64;
	}
	rasterizer->set_canvas_batching(true);
	// The runs of look-alike items did batch.
	EXPECT_LT(draw_calls[1], draw_calls[0]);
	rasterizer->free(checker_tex);
	rasterizer->free(gradient_tex);
	rasterizer->free(light_tex);
	rasterizer->free(framed_tex);
}

// A grid of buttons, each an item with a framed box (one texture) and a
// label of glyph quads inside it (another), on a panel (a third): the
// labels' batch, begun first after the panel, trades places with the boxes'
// so that every box goes under its label and the grid is two batches after
// the panel and the first box, not a draw a button. Where a label reaches into the next button's box they
// cannot trade, and the batches are drawn first. Both pictures are the
// unbatched one, pixel for pixel.
TEST_F(RasterizerGLES2Test, LabelsOverBoxesBatchByTradingPlaces) {
	RID panel_tex = make_texture(8, 8, VisualServer::TEXTURE_FLAG_FILTER, [](int x, int y) { return Color(0.2, 0.25 + x * 0.01, 0.3, 1); });
	RID box_tex = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER, [](int x, int y) { return (x < 2 || y < 2 || x > 13 || y > 13) ? Color(0.9, 0.8, 0.1, 1) : Color(0.1 + x * 0.02, 0.5, 0.6 - y * 0.02, 0.9); });
	RID glyph_tex = make_texture(16, 16, 0, [](int x, int y) { return Color(1, 1, 1, ((x * 7 + y * 3) % 5) / 4.0); });
	for (bool overlapping : { false, true }) {
		SCOPED_TRACE(overlapping ? "labels over the next box" : "labels inside their boxes");
		clear_items();
		CI *panel = item();
		rect_cmd(panel, Rect2(0, 0, 64, 64), Color(1, 1, 1, 1), panel_tex);
		for (int row = 0; row < 4; row++) {
			for (int col = 0; col < 3; col++) {
				CI *button = item();
				const Rect2 box(2 + col * 21, 2 + row * 15, 18, 12);
				style_cmd(button, box, box_tex, 3);
				const int glyphs = overlapping ? 5 : 3;
				for (int g = 0; g < glyphs; g++) {
					CI::CommandRect *r = rect_cmd(button, Rect2(box.pos.x + 3 + g * 4, box.pos.y + 3, 4, 6), Color(0.1, 0.1, 0.1, 1), glyph_tex);
					r->flags = CI::CommandRect::RECT_FLAG_REGION;
					r->source = Rect2(g * 4, 0, 4, 6);
				}
			}
		}
		const BothWays both = draw_items_both_ways();
		EXPECT_TRUE(both.pictures[0].rgba == both.pictures[1].rgba);
		if (overlapping)
			EXPECT_GT(both.calls[1], 6);
		else
			EXPECT_LE(both.calls[1], 4); // the panel, the first box, then the two batches
	}
	rasterizer->free(panel_tex);
	rasterizer->free(box_tex);
	rasterizer->free(glyph_tex);
}

// A style box found clear of the other batch answers for its own pieces
// only while that batch is unchanged: a label added inside it since, which
// a smaller box inside the first then covers, keeps its place under that
// box as drawn one command at a time. (Two labels beside the first box make
// the labels' union reach round it, so that its pieces would be looked up.)
TEST_F(RasterizerGLES2Test, BoxesFoundClearAnswerOnlyWhileTheOtherBatchStands) {
	RID box_tex = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER, [](int x, int y) { return (x < 3 || y < 3 || x > 12 || y > 12) ? Color(0.9, 0.8, 0.1, 1) : Color(0.1 + x * 0.02, 0.5, 0.6 - y * 0.02, 0.9); });
	RID glyph_tex = make_texture(16, 16, 0, [](int x, int y) { return Color(1, 0.2 + x * 0.05, 1 - y * 0.05, 1); });
	clear_items();
	CI *ci = item();
	const auto label = [&](const Rect2 &p_rect) {
		CI::CommandRect *r = rect_cmd(ci, p_rect, Color(1, 1, 1, 1), glyph_tex);
		r->flags = CI::CommandRect::RECT_FLAG_REGION;
		r->source = Rect2(0, 0, p_rect.size.width, p_rect.size.height);
	};
	style_cmd(ci, Rect2(1, 56, 6, 6), box_tex, 3);
	label(Rect2(1, 1, 4, 6));
	label(Rect2(58, 56, 4, 6));
	style_cmd(ci, Rect2(8, 10, 46, 40), box_tex, 3);
	label(Rect2(20, 20, 12, 8));
	style_cmd(ci, Rect2(16, 18, 20, 14), box_tex, 3);
	const BothWays both = draw_items_both_ways();
	EXPECT_TRUE(both.pictures[0].rgba == both.pictures[1].rgba);
	rasterizer->free(box_tex);
	rasterizer->free(glyph_tex);
}

// A batch whose every triangle writes alpha 1 (an opaque texture or none,
// colours of alpha 1, no modulate below 1) is drawn with blending off: over
// a patterned background the picture is the blended one, byte for byte,
// filtered, stretched and at fractional places. A colour, a texel or a
// modulate below alpha 1 keeps the blending.
TEST_F(RasterizerGLES2Test, OpaqueBatchesDrawUnblendedWithTheBlendedPicture) {
	RID opaque_tex = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER, [](int x, int y) { return Color(0.1 + x * 0.05, 0.9 - y * 0.05, (x ^ y) / 15.0, 1); });
	RID speck_tex = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER, [](int x, int y) { return Color(0.1 + x * 0.05, 0.9 - y * 0.05, 0.5, (x == 9 && y == 3) ? 0.996 : 1); });
	RID checker_tex = make_texture(4, 4, VisualServer::TEXTURE_FLAG_REPEAT, checker);
	struct Case {
		const char *name;
		RID texture; // invalid: a plain rectangle
		Color colour;
		Color modulate;
		bool unblended;
	} cases[] = {
		{ "opaque texture", opaque_tex, Color(1, 1, 1, 1), Color(1, 1, 1, 1), true },
		{ "tinted", opaque_tex, Color(0.3, 0.6, 0.9, 1), Color(1, 1, 1, 1), true },
		{ "plain rectangles", RID(), Color(0.2, 0.7, 0.4, 1), Color(1, 1, 1, 1), true },
		{ "opaque modulate", opaque_tex, Color(1, 1, 1, 1), Color(0.5, 0.8, 1, 1), true },
		{ "translucent colour", opaque_tex, Color(1, 1, 1, 0.99), Color(1, 1, 1, 1), false },
		{ "translucent plain", RID(), Color(0.2, 0.7, 0.4, 0.5), Color(1, 1, 1, 1), false },
		{ "one translucent texel", speck_tex, Color(1, 1, 1, 1), Color(1, 1, 1, 1), false },
		{ "translucent modulate", opaque_tex, Color(1, 1, 1, 1), Color(1, 1, 1, 0.75), false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		patterned_background(checker_tex);
		// After the background's batch, boxes of their own: stretched, at
		// fractional places, one over another.
		CI *boxes = item();
		const Rect2 places[] = { Rect2(3, 5, 40, 30), Rect2(20.5, 17.25, 37.5, 41.75), Rect2(-4, 40, 30, 30) };
		for (const Rect2 &r : places)
			rect_cmd(boxes, r, c.colour, c.texture);
		RGBAPicture pictures[2];
		uint32_t unblended[2];
		for (int off = 0; off < 2; off++) {
			rasterizer->set_canvas_opaque_unblended(off);
			pictures[off] = image_to_rgba(draw_items(Color(0, 0, 0, 1), c.modulate));
			unblended[off] = rasterizer->get_canvas_opaque_draws();
		}
		rasterizer->set_canvas_opaque_unblended(true);
		EXPECT_TRUE(pictures[0].rgba == pictures[1].rgba);
		EXPECT_EQ(unblended[0], 0u);
		// The background's checker is opaque too.
		EXPECT_EQ(unblended[1], c.unblended ? 2u : (c.modulate.a < 1 ? 0u : 1u));
	}
	rasterizer->free(opaque_tex);
	rasterizer->free(speck_tex);
	rasterizer->free(checker_tex);
}

// A style box whose centre is one opaque colour draws that centre as a flat
// quad, or, when the box is opaque and covers the whole viewport, clears the
// viewport to that colour before its edges: the picture is the sampled one,
// byte for byte, at whole and fractional places and sizes, stretched and
// shrunk, over a patterned background, flipped or clipped. The draw calls
// tell which form was taken: the flat centre is a draw of its own, the
// clear draws nothing.
TEST_F(RasterizerGLES2Test, FlatStyleBoxCentresMatchTheSampledPicture) {
	const Color centre(0.251, 0.251, 0.22, 1);
	RID opaque = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER, [&](int x, int y) { return (x == 0 || y == 0 || x == 15 || y == 15) ? Color(0.125, 0.125, 0.094, 1) : centre; });
	RID translucent_frame = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER, [&](int x, int y) { return (x == 0 || y == 0 || x == 15 || y == 15) ? Color(0.9, 0.1, 0.2, 0.5) : centre; });
	RID checker_tex = make_texture(4, 4, VisualServer::TEXTURE_FLAG_REPEAT, checker);
	enum Form { SAMPLED, FLAT_QUAD, CLEAR };
	const Rect2 none;
	struct Case {
		Rect2 box;
		bool opaque_frame;
		bool vflip;
		Rect2 clip; // none when empty
		Form form;
	} cases[] = {
		// A centre of fewer than 4,096 pixels in the viewport is sampled with
		// its edges: a quad of its own would end the batch twice.
		{ Rect2(3, 5, 40, 30), true, false, none, SAMPLED },
		{ Rect2(2.5, 7.25, 50.5, 41.75), true, false, none, SAMPLED },
		{ Rect2(10, 10, 12, 9), true, true, none, SAMPLED },
		{ Rect2(10, 10, 5, 9), true, false, none, SAMPLED }, // the margins overlap
		{ Rect2(0, 0, 64, 64), true, false, Rect2(4, 4, 50, 50), SAMPLED },
		{ Rect2(0, 0, 64, 64), false, false, none, SAMPLED },
		{ Rect2(0, 0, 64, 64), true, false, none, CLEAR },
		{ Rect2(-6.5, -3, 80, 70.25), true, false, none, CLEAR },
		{ Rect2(0, 0, 64, 64), true, true, none, CLEAR },
		{ Rect2(0, 0, 64, 64), true, false, Rect2(0, 0, 64, 64), CLEAR },
		// Centres that fill the viewport's 4,096 pixels: a clip inside it or a
		// translucent frame rule the clear out.
		{ Rect2(-8, -8, 80, 80), true, false, Rect2(4, 4, 50, 50), FLAT_QUAD },
		{ Rect2(-8.5, -5.25, 80, 77.5), false, false, none, FLAT_QUAD },
		{ Rect2(-8, -8, 80, 80), false, true, none, FLAT_QUAD },
		{ Rect2(-8, -7.5, 80, 80), true, false, Rect2(0, 1, 64, 63), FLAT_QUAD }, // the top row is the background's
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "box at " << c.box.pos.x << ", " << c.box.pos.y << " size " << c.box.size.width << " x " << c.box.size.height);
		patterned_background(checker_tex);
		CI *panel = item();
		if (!c.clip.has_no_area()) {
			panel->clip = true;
			panel->clip_owner = panel;
			panel->draw_clip_rect = c.clip;
		}
		style_cmd(panel, c.box, c.opaque_frame ? opaque : translucent_frame, 3);
		Image images[2];
		int calls[2];
		for (int flat = 0; flat < 2; flat++) {
			rasterizer->set_canvas_flat_regions(flat);
			images[flat] = draw_items(Color(0, 0, 0, 1), Color(1, 1, 1, 1), nullptr, c.vflip);
			calls[flat] = rasterizer->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME);
		}
		rasterizer->set_canvas_flat_regions(true);
		EXPECT_TRUE(image_to_rgba(images[0]).rgba == image_to_rgba(images[1]).rgba);
		EXPECT_EQ(calls[1], calls[0] + (c.form == FLAT_QUAD ? 1 : 0));
		if (c.form != SAMPLED) {
			const int x = CLAMP((int)(c.box.pos.x + c.box.size.width / 2), 0, 63);
			const int y = CLAMP((int)(c.box.pos.y + c.box.size.height / 2), 0, 63);
			EXPECT_COLOR_NEAR(image_pixel(images[1], x, c.vflip ? 63 - y : y), centre); // a flipped target reads bottom row first
		}
	}
	rasterizer->free(opaque);
	rasterizer->free(translucent_frame);
	rasterizer->free(checker_tex);
}

// A style box whose centre samples only texels of alpha 0 (of any colour)
// leaves the centre out: over a patterned background the picture is the
// drawn one, byte for byte, for each blend mode that keeps a target under a
// source of alpha 0, modulated or not, at fractional places; a centre that
// reads one visible texel through the filter, and the multiplying mode, are
// drawn.
TEST_F(RasterizerGLES2Test, ClearStyleBoxCentresAreLeftOut) {
	// A 16 x 16 frame one texel wide; inside, alpha 0 with colours that would
	// show if any were blended in; a variant with one faint texel next to
	// the frame, which the filter reaches from inside the margins.
	const auto hollow = [](bool p_speck) {
		return [p_speck](int x, int y) {
			if (x == 0 || y == 0 || x == 15 || y == 15)
				return Color(0.75, 0.25, 0.125, 1);
			if (p_speck && x == 3 && y == 7)
				return Color(1, 1, 1, 0.02);
			return Color((x * 16) / 255.0, (y * 16) / 255.0, 0.5, 0);
		};
	};
	RID clear_tex = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER, hollow(false));
	RID speck_tex = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER, hollow(true));
	RID checker_tex = make_texture(4, 4, VisualServer::TEXTURE_FLAG_REPEAT, checker);
	struct Case {
		RID texture;
		VisualServer::MaterialBlendMode blend;
		Color modulate;
		Rect2 box;
		bool skipped;
	} cases[] = {
		{ clear_tex, VisualServer::MATERIAL_BLEND_MODE_MIX, Color(1, 1, 1, 1), Rect2(3, 5, 40, 30), true },
		{ clear_tex, VisualServer::MATERIAL_BLEND_MODE_MIX, Color(0.5, 1, 0.25, 0.6), Rect2(2.5, 7.25, 50.5, 41.75), true },
		{ clear_tex, VisualServer::MATERIAL_BLEND_MODE_ADD, Color(1, 1, 1, 1), Rect2(0, 0, 64, 64), true },
		{ clear_tex, VisualServer::MATERIAL_BLEND_MODE_SUB, Color(1, 1, 1, 1), Rect2(6, 6, 30, 50), true },
		{ clear_tex, VisualServer::MATERIAL_BLEND_MODE_MUL, Color(1, 1, 1, 1), Rect2(6, 6, 30, 50), false },
		{ speck_tex, VisualServer::MATERIAL_BLEND_MODE_MIX, Color(1, 1, 1, 1), Rect2(3, 5, 40, 30), false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "blend " << c.blend << " box at " << c.box.pos.x << ", " << c.box.pos.y);
		patterned_background(checker_tex);
		CI *panel = item();
		panel->blend_mode = c.blend;
		style_cmd(panel, c.box, c.texture, 4, c.modulate);
		RGBAPicture pictures[2];
		uint32_t skipped[2];
		for (int leave_out = 0; leave_out < 2; leave_out++) {
			rasterizer->set_canvas_flat_regions(leave_out);
			pictures[leave_out] = image_to_rgba(draw_items(Color(0, 0, 0, 1)));
			skipped[leave_out] = rasterizer->get_canvas_centres_skipped();
		}
		rasterizer->set_canvas_flat_regions(true);
		EXPECT_TRUE(pictures[0].rgba == pictures[1].rgba);
		EXPECT_EQ(skipped[0], 0u);
		EXPECT_EQ(skipped[1], c.skipped ? 1u : 0u);
	}
	rasterizer->free(clear_tex);
	rasterizer->free(speck_tex);
	rasterizer->free(checker_tex);
}

// A quad whose corners sit on whole pixels and whose texel coordinates are
// its pixel coordinates plus a whole offset samples each pixel at a texel's
// centre: it is drawn with the nearest filter, which must give the filtered
// picture byte for byte. Every other placement (half pixels, a fractional
// translation, scaled, rotated, flipped, transposed, a texture whose storage
// was resized) keeps the texture's own filters. The batches drawn nearest
// tell which form was taken.
TEST_F(RasterizerGLES2Test, TexelAlignedQuadsSampleNearestWithTheFilteredPicture) {
	// Every texel differs from its neighbours, with alpha from clear to
	// opaque, as a font's glyphs have.
	const auto glyphs = [](int x, int y) {
		const uint32_t h = (uint32_t)(x * 73856093) ^ (uint32_t)(y * 19349663);
		return Color((h & 255) / 255.0, ((h >> 8) & 255) / 255.0, ((h >> 16) & 255) / 255.0, ((x + y) % 5) / 4.0);
	};
	RID mipmapped = make_texture(32, 32, VisualServer::TEXTURE_FLAGS_DEFAULT, glyphs);
	RID filtered = make_texture(12, 10, VisualServer::TEXTURE_FLAG_FILTER, glyphs);
	RID resized = make_texture(12, 10, VisualServer::TEXTURE_FLAGS_DEFAULT, glyphs); // storage 16 x 16
	typedef CI::CommandRect CR;
	struct Case {
		const char *name;
		RID texture;
		Rect2 rect, source;
		int flags;
		Matrix32 item, extra;
		Color modulate;
		bool vflip;
		bool texel; // drawn nearest
	} cases[] = {
		{ "whole pixels", mipmapped, Rect2(3, 4, 20, 24), Rect2(5, 2, 20, 24), 0, Matrix32(), Matrix32(), Color(1, 1, 1, 1), false, true },
		{ "whole translation", mipmapped, Rect2(0, 0, 16, 16), Rect2(8, 8, 16, 16), 0, Matrix32(0, Vector2(7, 30)), Matrix32(), Color(1, 1, 1, 1), false, true },
		{ "whole extra translation", mipmapped, Rect2(1, 1, 16, 16), Rect2(0, 0, 16, 16), 0, Matrix32(0, Vector2(2, 3)), Matrix32(0, Vector2(5, 11)), Color(1, 1, 1, 1), false, true },
		{ "modulated", mipmapped, Rect2(10, 10, 30, 30), Rect2(1, 1, 30, 30), 0, Matrix32(), Matrix32(), Color(0.8, 0.6, 0.4, 0.7), false, true },
		{ "flipped target", mipmapped, Rect2(3, 4, 20, 24), Rect2(5, 2, 20, 24), 0, Matrix32(), Matrix32(), Color(1, 1, 1, 1), true, true },
		{ "across the repeat", mipmapped, Rect2(4, 4, 40, 40), Rect2(-10, 20, 40, 40), 0, Matrix32(), Matrix32(), Color(1, 1, 1, 1), false, true },
		{ "texture without mipmaps", filtered, Rect2(20, 30, 12, 10), Rect2(0, 0, 12, 10), 0, Matrix32(), Matrix32(), Color(1, 1, 1, 1), false, true },
		{ "resized storage", resized, Rect2(20, 30, 12, 10), Rect2(0, 0, 12, 10), 0, Matrix32(), Matrix32(), Color(1, 1, 1, 1), false, false },
		{ "half pixels", mipmapped, Rect2(3.5, 4, 20, 24), Rect2(5, 2, 20, 24), 0, Matrix32(), Matrix32(), Color(1, 1, 1, 1), false, false },
		{ "fractional translation", mipmapped, Rect2(3, 4, 20, 24), Rect2(5, 2, 20, 24), 0, Matrix32(0, Vector2(0.25, 0)), Matrix32(), Color(1, 1, 1, 1), false, false },
		{ "fractional source", mipmapped, Rect2(3, 4, 20, 24), Rect2(5.5, 2, 20, 24), 0, Matrix32(), Matrix32(), Color(1, 1, 1, 1), false, false },
		{ "scaled", mipmapped, Rect2(3, 4, 40, 24), Rect2(5, 2, 20, 24), 0, Matrix32(), Matrix32(), Color(1, 1, 1, 1), false, false },
		{ "quarter turn", mipmapped, Rect2(3, 4, 20, 24), Rect2(5, 2, 20, 24), 0, Matrix32(Vector2(0, 1), Vector2(-1, 0), Vector2(50, 4)), Matrix32(), Color(1, 1, 1, 1), false, false },
		{ "rotated", mipmapped, Rect2(3, 4, 20, 24), Rect2(5, 2, 20, 24), 0, Matrix32(0.5, Vector2(20, 0)), Matrix32(), Color(1, 1, 1, 1), false, false },
		{ "flipped", mipmapped, Rect2(3, 4, 20, 24), Rect2(5, 2, 20, 24), CR::RECT_FLAG_FLIP_H, Matrix32(), Matrix32(), Color(1, 1, 1, 1), false, false },
		{ "transposed", mipmapped, Rect2(3, 4, 20, 20), Rect2(5, 2, 20, 20), CR::RECT_FLAG_TRANSPOSE, Matrix32(), Matrix32(), Color(1, 1, 1, 1), false, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		clear_items();
		CI *ci = item_under(c.item, c.extra);
		CR *r = rect_cmd(ci, c.rect, c.modulate, c.texture);
		r->flags = c.flags | CR::RECT_FLAG_REGION;
		r->source = c.source;
		// A run of small quads placed and scaled alike, as a line of text
		// with empty quads for its spaces, shares the batch; a quad after it,
		// scaled, starts a filtered batch of its own.
		const Size2 scale(c.rect.size.width / c.source.size.width, c.rect.size.height / c.source.size.height);
		for (int i = 0; i < 72; i++) {
			const Size2 size = i % 8 == 3 ? Size2() : Size2(4, 4);
			CR *glyph = rect_cmd(ci, Rect2(c.rect.pos + Vector2(i % 16, 30 + i / 16 * 4) * scale, size * scale), c.modulate, c.texture);
			glyph->flags = c.flags | CR::RECT_FLAG_REGION;
			glyph->source = Rect2(c.source.pos + Vector2(i % 5, i % 3), size);
		}
		CR *scaled = rect_cmd(ci, Rect2(60, 60, 3, 3), Color(1, 1, 1, 1), c.texture);
		scaled->flags = CR::RECT_FLAG_REGION;
		scaled->source = Rect2(0, 0, 2, 2);
		Image images[2];
		uint32_t texel_draws[2];
		for (int exact = 0; exact < 2; exact++) {
			rasterizer->set_canvas_texel_exact(exact);
			images[exact] = draw_items(Color(0.1, 0.3, 0.2, 1), Color(1, 1, 1, 1), nullptr, c.vflip);
			texel_draws[exact] = rasterizer->get_canvas_texel_draws();
		}
		rasterizer->set_canvas_texel_exact(true);
		EXPECT_TRUE(image_to_rgba(images[0]).rgba == image_to_rgba(images[1]).rgba);
		EXPECT_EQ(texel_draws[0], 0u);
		EXPECT_EQ(texel_draws[1], c.texel ? 1u : 0u);
		if (c.texel) {
			// The pixel one in from the quad's corner shows the texel one in
			// from the source's, over the background.
			const Vector2 at = c.item.xform(c.extra.xform(c.rect.pos)) + Vector2(1, 1);
			const int tw = c.texture == mipmapped ? 32 : 12, th = c.texture == mipmapped ? 32 : 10;
			const Color texel = glyphs((((int)c.source.pos.x + 1) % tw + tw) % tw, (((int)c.source.pos.y + 1) % th + th) % th);
			const float a = texel.a * c.modulate.a;
			const Color expected(texel.r * c.modulate.r * a + 0.1 * (1 - a), texel.g * c.modulate.g * a + 0.3 * (1 - a), texel.b * c.modulate.b * a + 0.2 * (1 - a));
			EXPECT_COLOR_NEAR(image_pixel(images[1], (int)at.x, c.vflip ? 63 - (int)at.y : (int)at.y), expected);
		}
	}

	// A style box's corners are aligned and its edges stretched: the few
	// aligned pixels take the filter rather than a draw of their own.
	clear_items();
	style_cmd(item(), Rect2(5, 6, 50, 40), mipmapped, 4);
	Image boxes[2];
	for (int exact = 0; exact < 2; exact++) {
		rasterizer->set_canvas_texel_exact(exact);
		boxes[exact] = draw_items(Color(0.1, 0.3, 0.2, 1));
		EXPECT_EQ(rasterizer->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME), 1);
		EXPECT_EQ(rasterizer->get_canvas_texel_draws(), 0u);
	}
	rasterizer->set_canvas_texel_exact(true);
	EXPECT_TRUE(image_to_rgba(boxes[0]).rgba == image_to_rgba(boxes[1]).rgba);
	rasterizer->free(mipmapped);
	rasterizer->free(filtered);
	rasterizer->free(resized);
}

// The texel alignment of a quad is told from its corners alone: whole
// pixels and whole texel offsets up to 8192 either way take the nearest
// filter, and a corner past that, or not finite, keeps the texture's own
// filters (drawn off the target, where only the batches tell).
TEST_F(RasterizerGLES2Test, TexelAlignmentHoldsUpTo8192AndNoFurther) {
	RID tex = make_texture(32, 32, VisualServer::TEXTURE_FLAGS_DEFAULT, [](int x, int y) { return Color(x / 31.0, y / 31.0, 0.5, 1); });
	struct Case {
		const char *name;
		Vector2 at;     // the quad's corner
		float source_x; // its texels' first column
		bool texel;
	} cases[] = {
		{ "corner at 8188, reaching 8192", Vector2(8188, 8188), 0, true },
		{ "corner at -8192", Vector2(-8192, 4), 0, true },
		{ "texels at 8188 to 8192", Vector2(4, 4), 8188, true },
		{ "reaching 8193", Vector2(8189, 4), 0, false },
		{ "corner at -8193", Vector2(-8193, 4), 0, false },
		{ "texels reaching 8193", Vector2(4, 4), 8189, false },
		{ "far past the range", Vector2(4e9, 4), 0, false },
		{ "at infinity", Vector2(INFINITY, 4), 0, false },
		{ "not a number", Vector2(NAN, 4), 0, false },
		{ "a negative zero corner", Vector2(-0.0f, 4), 0, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		clear_items();
		CI::CommandRect *r = rect_cmd(item(), Rect2(c.at, Size2(4, 4)), Color(1, 1, 1, 1), tex);
		r->flags = CI::CommandRect::RECT_FLAG_REGION;
		r->source = Rect2(c.source_x, 0, 4, 4);
		draw_items(Color(0, 0, 0, 1));
		EXPECT_EQ(rasterizer->get_canvas_texel_draws(), c.texel ? 1u : 0u);
	}
	rasterizer->free(tex);
}

// A rectangle of an item that is only moved is batched by the path that
// knows its shape (one corner of each pair that shares a value): it must
// decide texel alignment as the four corners do, and draw the same bytes,
// for whole and half pixels, a stretch along one axis alone, whole and half
// moves of the item, and corners that are not finite.
TEST_F(RasterizerGLES2Test, MovedRectanglesBatchAsTheirFourCorners) {
	const auto texels = [](int x, int y) { return Color(x / 15.0, y / 15.0, ((x ^ y) & 3) / 3.0, 0.25 + ((x * 7 + y * 3) % 4) / 4.0); };
	RID tex = make_texture(16, 16, VisualServer::TEXTURE_FLAGS_DEFAULT, texels);
	RID checker_tex = make_texture(4, 4, VisualServer::TEXTURE_FLAG_REPEAT, checker);
	struct Case {
		const char *name;
		Rect2 rect;
		Vector2 moved; // the item's translation
		bool texel;
	} cases[] = {
		{ "whole pixels", Rect2(6, 5, 4, 4), Vector2(), true },
		{ "half a pixel across", Rect2(6.5, 5, 4, 4), Vector2(), false },
		{ "half a pixel down", Rect2(6, 5.5, 4, 4), Vector2(), false },
		{ "stretched across only", Rect2(6, 5, 8, 4), Vector2(), false },
		{ "stretched down only", Rect2(6, 5, 4, 8), Vector2(), false },
		{ "moved by whole pixels", Rect2(6, 5, 4, 4), Vector2(10, -3), true },
		{ "moved by half a pixel across", Rect2(6, 5, 4, 4), Vector2(0.5, 0), false },
		{ "moved by half a pixel down", Rect2(6, 5, 4, 4), Vector2(0, 0.5), false },
		{ "a right edge at infinity", Rect2(6, 5, INFINITY, 4), Vector2(), false },
		{ "a bottom edge not a number", Rect2(6, 5, 4, NAN), Vector2(), false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		patterned_background(checker_tex);
		CI *ci = item();
		ci->draw_transform = Matrix32(0, c.moved);
		for (int i = 0; i < 3; i++) {
			CI::CommandRect *r = rect_cmd(ci, Rect2(c.rect.pos + Vector2(i * 20, i * 14), c.rect.size), Color(1, 0.75, 0.5 + i * 0.25, 1), tex);
			r->flags = CI::CommandRect::RECT_FLAG_REGION;
			r->source = Rect2(i * 4, 4, 4, 4);
		}
		RGBAPicture pictures[2];
		uint32_t texel_draws[2];
		Image images[2];
		for (int fast = 0; fast < 2; fast++) {
			rasterizer->set_canvas_batch_fast_quads(fast);
			images[fast] = draw_items(Color(0, 0, 0, 1));
			pictures[fast] = image_to_rgba(images[fast]);
			texel_draws[fast] = rasterizer->get_canvas_texel_draws();
		}
		rasterizer->set_canvas_batch_fast_quads(true);
		EXPECT_TRUE(pictures[0].rgba == pictures[1].rgba);
		EXPECT_EQ(texel_draws[0], texel_draws[1]);
		EXPECT_EQ(texel_draws[1], c.texel ? 1u : 0u);
		if (c.texel) {
			// The first rectangle's pixel one in from its corner shows the
			// texel one in from its source (1, 5) over the checker.
			const int px = int(c.rect.pos.x + c.moved.x) + 1, py = int(c.rect.pos.y + c.moved.y) + 1;
			const Color texel = texels(1, 5), tint(1, 0.75, 0.5, 1), under = checker(px, py);
			const Color expected(texel.r * tint.r * texel.a + under.r * (1 - texel.a), texel.g * tint.g * texel.a + under.g * (1 - texel.a), texel.b * tint.b * texel.a + under.b * (1 - texel.a));
			EXPECT_COLOR_NEAR(image_pixel(images[1], px, py), expected);
		}
	}
	rasterizer->free(tex);
	rasterizer->free(checker_tex);
}

// Rectangles of regions of one texture in a row (a text's glyphs) are drawn
// as a run, the texture looked up once: the run must end where a rectangle
// of another texture, of other flags or another command comes, and give the
// bytes and the draws of the rectangles drawn one at a time, also under the
// item's opacity and a texture gone from under a rectangle, and where a
// rectangle of another texture or a waiting line lies under glyphs further
// on in the run.
TEST_F(RasterizerGLES2Test, RectangleRunsDrawAsTheirRectangles) {
	const auto texels = [](int x, int y) { return Color(x / 31.0, y / 15.0, ((x ^ y) & 3) / 3.0, 0.25 + ((x * 7 + y * 3) % 4) / 4.0); };
	// Wider than tall: texture coordinates worked out across one side and
	// down the other tell a run that mixes the two up.
	RID glyphs = make_texture(32, 16, VisualServer::TEXTURE_FLAGS_DEFAULT, texels);
	// Every texel of alpha 1: a run of it stays unblended only while its
	// glyphs are opaque too.
	RID opaque_glyphs = make_texture(32, 16, VisualServer::TEXTURE_FLAGS_DEFAULT, [&](int x, int y) { Color t = texels(x, y); t.a = 1; return t; });
	RID other = make_texture(8, 8, VisualServer::TEXTURE_FLAGS_DEFAULT, [](int x, int y) { return Color(1 - x / 7.0, 0.5, y / 7.0, 1); });
	RID checker_tex = make_texture(4, 4, VisualServer::TEXTURE_FLAG_REPEAT, checker);
	RID gone = rasterizer->texture_create(); // never given data
	// Five glyphs along a row; the middle one (index 2) replaced as the case says.
	enum Middle {
		SAME,
		OTHER_TEXTURE,
		NO_TEXTURE,
		TEXTURE_WITHOUT_DATA,
		FLIPPED,
		TILED,
		WHOLE_TEXTURE,
		LINE_BETWEEN,
		MOVED_BETWEEN,
		OTHER_UNDER_LATER, // another texture's rectangle under the last two glyphs, drawn before the middle one
		LINE_UNDER_LATER,  // a line under the last two glyphs alike
	};
	// The glyphs' batch is the one drawn first when the background is of
	// their texture too: then glyphs after a rectangle of another texture
	// that they meet must wait for it.
	struct Case {
		const char *name;
		Middle middle;
		float opacity;
		bool opaque_texture = false;
		// The glyphs side by side (their boxes merge as they join the
		// batch), over a background of the other texture, and a rectangle
		// of that texture over the last glyph after them: it must wait for
		// the glyphs' batch.
		bool other_over_last = false;
		// A background of the glyphs' texture: the run's first glyph joins
		// a batch already begun.
		bool glyph_background = false;
	} cases[] = {
		{ "one run", SAME, 1 },
		{ "one run under the item's opacity", SAME, 0.5 },
		{ "another texture between", OTHER_TEXTURE, 1 },
		{ "no texture between", NO_TEXTURE, 1 },
		{ "a texture without data between", TEXTURE_WITHOUT_DATA, 1 },
		{ "a flipped region between", FLIPPED, 1 },
		{ "a tiled region between", TILED, 0.75 },
		{ "the whole texture between", WHOLE_TEXTURE, 1 },
		{ "a line between", LINE_BETWEEN, 1 },
		{ "a transform between", MOVED_BETWEEN, 1 },
		{ "another texture's rectangle under the later glyphs", OTHER_UNDER_LATER, 1 },
		{ "a line under the later glyphs", LINE_UNDER_LATER, 1 },
		{ "one run of an opaque texture, a translucent glyph in it", SAME, 1, true },
		{ "another texture's rectangle over the last of glyphs side by side", SAME, 1, false, true },
		{ "one run joining its texture's begun batch", SAME, 0.75, false, false, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		patterned_background(c.middle == OTHER_UNDER_LATER || c.glyph_background ? glyphs : (c.other_over_last ? other : checker_tex));
		CI *ci = item();
		ci->draw_transform = Matrix32(0, Vector2(3, 2));
		ci->draw_opacity = c.opacity;
		for (int i = 0; i < 5; i++) {
			const Rect2 at = c.other_over_last ? Rect2(4 + i * 6, 6, 6, 8) : Rect2(4 + i * 9, 6 + (i & 1) * 3, 6, 8);
			const Color tint(1, 0.5 + i * 0.1, 1 - i * 0.2, i == 3 ? 0.5 : 1);
			if (i == 2 && (c.middle == LINE_BETWEEN || c.middle == LINE_UNDER_LATER)) {
				CI::CommandLine *l = memnew(CI::CommandLine);
				l->from = Vector2(c.middle == LINE_BETWEEN ? 0 : 31, 10);
				l->to = Vector2(60, 12);
				l->color = Color(0, 1, 0, 1);
				ci->commands.push_back(l);
			} else if (i == 2 && c.middle == MOVED_BETWEEN) {
				CI::CommandTransform *tr = memnew(CI::CommandTransform);
				tr->transform = Matrix32(0, Vector2(0.5, 7));
				ci->commands.push_back(tr);
			} else if (i == 2 && c.middle == OTHER_UNDER_LATER) {
				// Clear of the glyphs before it and of the middle one, so
				// that only the glyphs after the middle one meet it.
				CI::CommandRect *under = rect_cmd(ci, Rect2(30, 0, 30, 24), Color(1, 1, 1, 1), other);
				under->flags = CI::CommandRect::RECT_FLAG_REGION;
				under->source = Rect2(0, 0, 8, 8);
			}
			RID texture = c.opaque_texture ? opaque_glyphs : glyphs;
			uint8_t flags = CI::CommandRect::RECT_FLAG_REGION;
			if (i == 2) {
				switch (c.middle) {
					case OTHER_TEXTURE: texture = other; break;
					case NO_TEXTURE: texture = RID(); break;
					case TEXTURE_WITHOUT_DATA: texture = gone; break;
					case FLIPPED: flags |= CI::CommandRect::RECT_FLAG_FLIP_H; break;
					case TILED: flags |= CI::CommandRect::RECT_FLAG_TILE; break;
					case WHOLE_TEXTURE: flags = 0; break;
					default: break;
				}
			}
			CI::CommandRect *r = rect_cmd(ci, at, tint, texture);
			r->flags = flags;
			r->source = Rect2(i * 2, 3 + i, 6, 8);
		}
		if (c.other_over_last) {
			CI::CommandRect *over = rect_cmd(ci, Rect2(28, 8, 6, 6), Color(1, 1, 1, 1), other);
			over->flags = CI::CommandRect::RECT_FLAG_REGION;
			over->source = Rect2(1, 1, 6, 6);
		}
		expect_rect_runs_draw_alike();
		if (c.middle == SAME && c.opacity == 1 && !c.opaque_texture) {
			// The first glyph's pixel one in from its corner shows the texel
			// one in from its source (1, 4), tinted, over the checker.
			const Image run = draw_items(Color(0, 0, 0, 1));
			const int px = 4 + 3 + 1, py = 6 + 2 + 1;
			const Color texel = texels(1, 4), tint(1, 0.5, 1, 1), under = checker(px, py);
			const Color expected(texel.r * tint.r * texel.a + under.r * (1 - texel.a), texel.g * tint.g * texel.a + under.g * (1 - texel.a), texel.b * tint.b * texel.a + under.b * (1 - texel.a));
			EXPECT_COLOR_NEAR(image_pixel(run, px, py), expected);
		}
	}
	rasterizer->free(glyphs);
	rasterizer->free(opaque_glyphs);
	rasterizer->free(other);
	rasterizer->free(checker_tex);
	rasterizer->free(gone);
}

// The pieces of a style box that joins a batch already begun go to it in one
// stretch: it must end where the general way draws something first, and give
// the bytes and the draws of the pieces drawn one at a time: a waiting line
// under the second box and a piece needing the filter after a large nearest
// batch.
TEST_F(RasterizerGLES2Test, StyleBoxPiecesInABegunBatchDrawAsOneAtATime) {
	RID box_tex = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER | VisualServer::TEXTURE_FLAG_REPEAT, [](int x, int y) {
		const bool frame = x < 3 || y < 3 || x > 12 || y > 12;
		return frame ? Color(x / 15.0, y / 15.0, 0.5, 0.5 + ((x + y) & 1) * 0.5) : Color(0.3, 0.6, 0.2, 1);
	});
	RID checker_tex = make_texture(4, 4, VisualServer::TEXTURE_FLAG_REPEAT, checker);
	struct Case {
		const char *name;
		Rect2 second;
		bool box_background = false; // else the checker
		bool line_under = false;
	} cases[] = {
		{ "a second box", Rect2(30, 30, 24, 20) },
		{ "a waiting line under the second box", Rect2(30, 30, 24, 20), false, true },
		{ "the second box at half a pixel after a large nearest batch", Rect2(30.5, 30, 24, 20), true },
		{ "the second box at half a pixel", Rect2(30.5, 30, 24, 20) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		patterned_background(c.box_background ? box_tex : checker_tex);
		CI *ci = item();
		style_cmd(ci, Rect2(4, 4, 24, 20), box_tex, 3, Color(1, 0.8, 0.9, 1));
		if (c.line_under) {
			CI::CommandLine *l = memnew(CI::CommandLine);
			l->from = Vector2(28, 40);
			l->to = Vector2(60, 42);
			l->color = Color(0, 1, 0, 1);
			ci->commands.push_back(l);
		}
		style_cmd(ci, c.second, box_tex, 3, Color(0.9, 1, 0.8, 1));
		expect_rect_runs_draw_alike();
	}
	rasterizer->free(box_tex);
	rasterizer->free(checker_tex);
}

// A style box after one of the same texture goes by what was worked out for
// the first one's pieces only where that holds for its own: each must give
// the bytes, the draws and the nearest draws of the pieces drawn one at a
// time, moved by whole pixels, by half a pixel, past the range of texel
// alignment, smaller (its edges then minified), with another texture of the
// same size whose top edge is not alike along it, and in the next frame
// once the texture's texels changed to edges alike along them.
TEST_F(RasterizerGLES2Test, StyleBoxesOfOneShapeDrawAsEachAlone) {
	const Color border(0.125, 0.0625, 0.0625, 1), inside(0.25, 0.1875, 0.1875, 1), notch(0.75, 0.5, 0.25, 1);
	const auto framed = [&](int x, int y) { return (x == 0 || y == 0 || x == 15 || y == 15) ? border : inside; };
	const auto notched = [&](int x, int y) { return (x == 8 && y == 0) ? notch : framed(x, y); };
	RID frame = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER, framed);
	RID other = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER, notched);
	struct Case {
		const char *name;
		Rect2 second;
		bool other_texture;
		uint32_t texel_draws; // of the second box's batch alone, for a check of the case itself
	} cases[] = {
		{ "moved by whole pixels", Rect2(30, 30, 24, 20), false, 1 },
		{ "moved by half a pixel", Rect2(30.5, 30, 24, 20), false, 0 },
		{ "past the range of alignment", Rect2(8180, 30, 24, 20), false, 0 },
		{ "smaller, its edges minified", Rect2(30, 30, 12, 12), false, 0 },
		{ "another texture of the same size", Rect2(30, 30, 24, 20), true, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		clear_items();
		style_cmd(item(), c.second, c.other_texture ? other : frame, 4);
		draw_items(Color(0, 0, 0, 1));
		EXPECT_EQ(rasterizer->get_canvas_texel_draws(), c.texel_draws);
		clear_items();
		CI *ci = item();
		style_cmd(ci, Rect2(4, 4, 24, 20), frame, 4);
		style_cmd(ci, Rect2(4, 30, 24, 20), frame, 4);
		style_cmd(ci, c.second, c.other_texture ? other : frame, 4);
		expect_rect_runs_draw_alike();
	}
	// Texels changed between two frames: the second asks again. (The first
	// box of a frame begins the batch and goes the general way; the second
	// tells.)
	RID changing = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER, notched);
	clear_items();
	CI *ci = item();
	style_cmd(ci, Rect2(4, 4, 24, 20), changing, 4);
	style_cmd(ci, Rect2(30, 30, 24, 20), changing, 4);
	draw_items(Color(0, 0, 0, 1));
	EXPECT_EQ(rasterizer->get_canvas_texel_draws(), 0u);
	Image img;
	img.create(16, 16, false, Image::FORMAT_RGBA);
	for (int y = 0; y < 16; y++)
		for (int x = 0; x < 16; x++)
			img.put_pixel(x, y, framed(x, y));
	rasterizer->texture_set_data(changing, img, VisualServer::CUBEMAP_LEFT);
	draw_items(Color(0, 0, 0, 1));
	EXPECT_EQ(rasterizer->get_canvas_texel_draws(), 1u);
	expect_rect_runs_draw_alike();
	rasterizer->free(changing);
	rasterizer->free(frame);
	rasterizer->free(other);
}

// A batch of many vertices, every position finite, is drawn by the program
// that takes its positions in canvas space as they come (the batch placed
// them there): the picture is the one the modelview and extra products give,
// byte for byte, for text at whole pixels, quads of a turned and scaled item
// under an extra transform and a polygon of many points. A position that is
// not finite, a canvas modulate or a batch of few vertices keeps the
// products.
TEST_F(RasterizerGLES2Test, LargeBatchesTakeTheirPositionsAsPlacedWithTheTransformedPicture) {
	const auto glyph = [](int x, int y) { return Color(x / 15.0, y / 15.0, ((x ^ y) & 3) / 3.0, ((x * 7 + y * 3) % 5) / 4.0); };
	RID glyph_tex = make_texture(16, 16, 0, glyph);
	RID checker_tex = make_texture(4, 4, VisualServer::TEXTURE_FLAG_REPEAT, checker);
	struct Case {
		const char *name;
		int quads;      // 0: the polygon
		Matrix32 item, extra;
		float last_x;   // the last quad's corner, when not 0
		Color modulate;
		bool in_canvas;
	} cases[] = {
		{ "text at whole pixels", 80, Matrix32(), Matrix32(), 0, Color(1, 1, 1, 1), true },
		{ "turned and scaled", 80, Matrix32(0.3, Vector2(20, -6)).scaled(Size2(0.8, 1.1)), Matrix32(0, Vector2(1.5, 2.25)), 0, Color(1, 1, 1, 1), true },
		{ "polygon of many points", 0, Matrix32(0.2, Vector2(3, 1)), Matrix32(), 0, Color(1, 1, 1, 1), true },
		{ "a corner at infinity", 80, Matrix32(), Matrix32(), INFINITY, Color(1, 1, 1, 1), false },
		{ "a corner not a number", 80, Matrix32(), Matrix32(), NAN, Color(1, 1, 1, 1), false },
		{ "canvas modulate", 80, Matrix32(), Matrix32(), 0, Color(0.8, 0.9, 0.7, 1), false },
		{ "few vertices", 60, Matrix32(), Matrix32(), 0, Color(1, 1, 1, 1), false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		patterned_background(checker_tex);
		CI *ci = item_under(c.item, c.extra);
		if (c.quads == 0) {
			// A fan of 300 triangles round a centre, a colour a point.
			CI::CommandPolygon *poly = memnew(CI::CommandPolygon);
			const int rim = 300;
			poly->points.push_back(Point2(30, 30));
			poly->colors.push_back(Color(1, 1, 1, 1));
			for (int i = 0; i < rim; i++) {
				const float a = i * Math_PI * 2 / rim;
				poly->points.push_back(Point2(30, 30) + Vector2(std::cos(a), std::sin(a)) * (20 + (i % 3) * 3));
				poly->colors.push_back(Color(0.2 + (i % 5) * 0.2, 1 - (i % 7) * 0.1, (i % 3) * 0.4, 0.6 + (i % 2) * 0.4));
			}
			for (int i = 0; i < rim; i++) {
				poly->indices.push_back(0);
				poly->indices.push_back(1 + i);
				poly->indices.push_back(1 + (i + 1) % rim);
			}
			poly->count = poly->indices.size();
			ci->commands.push_back(poly);
		}
		CI::CommandRect *last = nullptr;
		for (int i = 0; i < c.quads; i++) {
			last = rect_cmd(ci, Rect2(2 + (i % 10) * 6, 2 + (i / 10) * 6, 4, 4), Color(1, 0.5 + (i % 5) * 0.1, 1 - (i % 7) * 0.1, 1), glyph_tex);
			last->flags = CI::CommandRect::RECT_FLAG_REGION;
			last->source = Rect2((i % 4) * 4, (i / 4 % 4) * 4, 4, 4);
		}
		if (c.last_x != 0)
			last->rect.pos.x = c.last_x;
		RGBAPicture pictures[2];
		uint32_t draws[2];
		Image images[2];
		for (int on = 0; on < 2; on++) {
			rasterizer->set_canvas_in_canvas_program(on);
			images[on] = draw_items(Color(0, 0, 0, 1), c.modulate);
			pictures[on] = image_to_rgba(images[on]);
			draws[on] = rasterizer->get_canvas_in_canvas_draws();
		}
		rasterizer->set_canvas_in_canvas_program(true);
		EXPECT_TRUE(pictures[0].rgba == pictures[1].rgba);
		EXPECT_EQ(draws[0], 0u);
		EXPECT_EQ(draws[1], c.in_canvas ? 1u : 0u);
		if (c.quads && c.item == Matrix32()) {
			// The pixel one in from the corner of quad 13 (at 20, 8) shows
			// the texel one in from its source (4, 12) over the checker.
			const Color texel = glyph(5, 13), tint(1, 0.5 + 3 * 0.1, 1 - 6 * 0.1, 1);
			const Color under = checker(21, 9);
			const float a = texel.a * c.modulate.a;
			const Color expected(texel.r * tint.r * c.modulate.r * a + under.r * c.modulate.r * (1 - a), texel.g * tint.g * c.modulate.g * a + under.g * c.modulate.g * (1 - a), texel.b * tint.b * c.modulate.b * a + under.b * c.modulate.b * (1 - a));
			EXPECT_COLOR_NEAR(image_pixel(images[1], 21, 9), expected);
		}
	}
	rasterizer->free(glyph_tex);
	rasterizer->free(checker_tex);
}


// A program the renderer linked, with its sources.
struct LinkedProgram {
	GLuint program = 0;
	std::string vertex, fragment;
};
std::vector<LinkedProgram> linked_programs() {
	std::vector<LinkedProgram> out;
	for (GLuint id = 1; id < 4096; id++) {
		if (!glIsProgram(id))
			continue;
		GLuint shaders[4];
		GLsizei count = 0;
		glGetAttachedShaders(id, 4, &count, shaders);
		LinkedProgram found;
		found.program = id;
		for (GLsizei i = 0; i < count; i++) {
			GLint type = 0, length = 0;
			glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
			glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
			std::string source(length > 0 ? length : 1, '\0');
			glGetShaderSource(shaders[i], source.size(), nullptr, &source[0]);
			source.resize(strlen(source.c_str()));
			(type == GL_VERTEX_SHADER ? found.vertex : found.fragment) = source;
		}
		out.push_back(found);
	}
	return out;
}

// Positions of a large batch are drawn by the variant that leaves out the
// identity products and reads the projection's scale and offset alone (see
// CANVAS_IN_CANVAS_MIN_VERTICES): it must give the clip coordinates of the
// whole program under identity modelview and extra matrices bit for bit, for
// whole pixels, halves, thirds, negative and zero positions, positions far
// off the target and tiny ones. Both programs are relinked from the sources
// the renderer compiled, with their clip coordinates captured.
TEST_F(RasterizerGLES2Test, PositionsInCanvasSpaceGiveTheClipCoordinatesOfTheWholeProgram) {
	if (!GLEW_VERSION_3_0)
		GTEST_SKIP() << "no transform feedback in this context";
	RID tex = make_texture(16, 16, 0, checker);
	CI *ci = item();
	for (int i = 0; i < 80; i++) {
		CI::CommandRect *r = rect_cmd(ci, Rect2(2 + (i % 10) * 6, 2 + (i / 10) * 6, 4, 4), Color(1, 1, 1, 1), tex);
		r->flags = CI::CommandRect::RECT_FLAG_REGION;
		r->source = Rect2(0, 0, 4, 4);
	}
	draw_items(Color(0, 0, 0, 1));
	ASSERT_GE(rasterizer->get_canvas_in_canvas_draws(), 1u);
	// The canvas program in use, and its variant: the same sources but for
	// the variant's define.
	const std::string define = "#define VERTEX_IN_CANVAS\n";
	const std::vector<LinkedProgram> linked = linked_programs();
	LinkedProgram programs[2];
	for (const LinkedProgram &variant : linked) {
		const size_t at = variant.vertex.find(define);
		if (at == std::string::npos || variant.vertex.find("uniform highp mat4 extra_matrix;") == std::string::npos)
			continue;
		const std::string whole = variant.vertex.substr(0, at) + variant.vertex.substr(at + define.size());
		for (const LinkedProgram &p : linked) {
			if (p.vertex == whole) {
				programs[0] = p;
				programs[1] = variant;
			}
		}
	}
	ASSERT_FALSE(programs[0].vertex.empty());
	ASSERT_FALSE(programs[1].vertex.empty());
	// The projection the renderer gave the whole program for the frame (of
	// the 64 x 64 target: scales that are powers of two), and those of
	// other sizes made as the renderer makes them, either way up.
	struct Projection {
		const char *name;
		GLfloat m[16];
	};
	std::vector<Projection> projections(1);
	projections[0].name = "the frame's";
	glGetUniformfv(programs[0].program, glGetUniformLocation(programs[0].program, "projection_matrix"), projections[0].m);
	const struct {
		const char *name;
		float w, h, s;
	} sizes[] = { { "1280 x 720", 1280, 720, -2 }, { "1000 x 563 the other way up", 1000, 563, 2 }, { "333 x 777", 333, 777, -2 } };
	for (const auto &size : sizes) {
		Projection p = { size.name, { float(2.0 / size.w), 0, 0, 0, 0, float(size.s / size.h), 0, 0, 0, 0, 1, 0, -1, float(-size.s * 0.5), 0, 1 } };
		projections.push_back(p);
	}
	std::vector<float> points;
	const float values[] = { 0, -0.0f, 1, 2, 31, 32, 33, 63, 64, 0.5, 1.5, 31.5, 63.5, -0.5, -1, -7.25, 1.0f / 3, 2.0f / 3, 100.0f / 3, 639.5, 1279, 8191.75, -8192, 1e6, -3e7, 1e-30f, -1e-38f, 4096.125 };
	for (float x : values)
		for (float y : values) {
			points.push_back(x);
			points.push_back(y);
		}
	std::mt19937 random(7);
	std::uniform_real_distribution<float> spread(-100, 1400);
	for (int i = 0; i < 4000; i++)
		points.push_back(spread(random));
	const GLsizei count = points.size() / 2;
	const auto clip_of = [&](const LinkedProgram &p_source, const GLfloat *p_projection, std::vector<float> &r_clip) {
		GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
		const char *vtext = p_source.vertex.c_str(), *ftext = p_source.fragment.c_str();
		glShaderSource(vs, 1, &vtext, nullptr);
		glShaderSource(fs, 1, &ftext, nullptr);
		glCompileShader(vs);
		glCompileShader(fs);
		GLuint program = glCreateProgram();
		glAttachShader(program, vs);
		glAttachShader(program, fs);
		glBindAttribLocation(program, 0, "vertex");
		glBindAttribLocation(program, 3, "color_attrib");
		glBindAttribLocation(program, 4, "uv_attrib");
		const char *captured[] = { "gl_Position" };
		glTransformFeedbackVaryings(program, 1, captured, GL_INTERLEAVED_ATTRIBS);
		glLinkProgram(program);
		GLint linked = 0;
		glGetProgramiv(program, GL_LINK_STATUS, &linked);
		EXPECT_TRUE(linked);
		glUseProgram(program);
		const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
		glUniformMatrix4fv(glGetUniformLocation(program, "projection_matrix"), 1, GL_FALSE, p_projection);
		glUniformMatrix4fv(glGetUniformLocation(program, "modelview_matrix"), 1, GL_FALSE, identity);
		glUniformMatrix4fv(glGetUniformLocation(program, "extra_matrix"), 1, GL_FALSE, identity);
		GLuint buffers[2];
		glGenBuffers(2, buffers);
		glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
		glBufferData(GL_ARRAY_BUFFER, points.size() * sizeof(float), points.data(), GL_STATIC_DRAW);
		glEnableVertexAttribArray(0);
		glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr); // two values, as a batch gives them
		glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[1]);
		glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, count * 4 * sizeof(float), nullptr, GL_STATIC_READ);
		glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[1]);
		glEnable(GL_RASTERIZER_DISCARD);
		glBeginTransformFeedback(GL_POINTS);
		glDrawArrays(GL_POINTS, 0, count);
		glEndTransformFeedback();
		glDisable(GL_RASTERIZER_DISCARD);
		r_clip.assign(count * 4, NAN);
		glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, r_clip.size() * sizeof(float), r_clip.data());
		glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
		glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glDisableVertexAttribArray(0);
		glDeleteBuffers(2, buffers);
		glUseProgram(0);
		glDeleteProgram(program);
		glDeleteShader(vs);
		glDeleteShader(fs);
	};
	for (const Projection &projection : projections) {
		SCOPED_TRACE(projection.name);
		std::vector<float> clip[2];
		clip_of(programs[0], projection.m, clip[0]);
		clip_of(programs[1], projection.m, clip[1]);
		int differing = 0;
		for (GLsizei i = 0; i < count; i++) {
			if (memcmp(&clip[0][i * 4], &clip[1][i * 4], 4 * sizeof(float)) == 0)
				continue;
			if (differing++ < 3)
				ADD_FAILURE() << "position (" << points[i * 2] << ", " << points[i * 2 + 1] << "): whole program (" << clip[0][i * 4] << ", " << clip[0][i * 4 + 1] << ", " << clip[0][i * 4 + 2] << ", " << clip[0][i * 4 + 3] << "), in canvas space (" << clip[1][i * 4] << ", " << clip[1][i * 4 + 1] << ", " << clip[1][i * 4 + 2] << ", " << clip[1][i * 4 + 3] << ")";
		}
		EXPECT_EQ(differing, 0);
	}
	rasterizer->free(tex);
}

// A quad stretched along an axis over texels that are alike all along it
// (a style box's edges and flat centre, a band of rows), on whole pixels
// across it or stretched there too over texels alike, is drawn with the
// nearest filter, which must give the filtered picture byte for byte. Texels
// that differ along a stretch (or that the filter could read past the edge
// of a repeating texture), a minified quad, a turned or transposed one, keep
// the texture's own filters.
TEST_F(RasterizerGLES2Test, StretchedQuadsOverLikeTexelsSampleNearestWithTheFilteredPicture) {
	// Rows of one colour each, from clear to opaque, as a gradient band.
	const auto rows = [](int, int y) { return Color(y / 15.0, 0.5, 1 - y / 15.0, 0.25 + y * 0.05); };
	const Color border(0.125, 0.0625, 0.0625, 1), inside(0.25, 0.1875, 0.1875, 1);
	const auto framed = [&](int x, int y) { return (x == 0 || y == 0 || x == 15 || y == 15) ? border : inside; };
	RID band = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER, rows);
	RID band_repeat = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER | VisualServer::TEXTURE_FLAG_REPEAT, rows);
	RID frame = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER, framed);
	typedef CI::CommandRect CR;
	const Vector2 no_probe(-1, -1);
	struct Case {
		const char *name;
		RID texture;
		bool style; // a style box of margin 4 over rect, else a rect of source
		Rect2 rect, source;
		int flags;
		Matrix32 item;
		Color modulate;
		bool nearest;
		Vector2 probe; // a canvas pixel of the quad, and the texel it shows
		Color texel;
	} cases[] = {
		{ "along its rows", band, false, Rect2(3, 4, 50, 16), Rect2(0, 0, 16, 16), 0, Matrix32(), Color(1, 1, 1, 1), true, Vector2(30, 9), rows(0, 5) },
		{ "along its rows, a part", band, false, Rect2(3, 4, 40, 10), Rect2(2, 3, 8, 10), 0, Matrix32(), Color(1, 1, 1, 1), true, Vector2(20, 11), rows(0, 10) },
		{ "along its rows at half pixels", band, false, Rect2(3.5, 4, 50, 16), Rect2(0, 0, 16, 16), 0, Matrix32(), Color(1, 1, 1, 1), true, Vector2(30, 9), rows(0, 5) },
		{ "along its rows, flipped", band, false, Rect2(3, 4, 50, 16), Rect2(0, 0, 16, 16), CR::RECT_FLAG_FLIP_H, Matrix32(), Color(1, 1, 1, 1), true, Vector2(30, 9), rows(0, 5) },
		{ "along its rows, modulated", band, false, Rect2(3, 4, 50, 16), Rect2(0, 0, 16, 16), 0, Matrix32(), Color(0.8, 0.6, 0.4, 0.7), true, Vector2(30, 9), rows(0, 5) },
		{ "inside a repeating texture", band_repeat, false, Rect2(3, 4, 40, 10), Rect2(2, 3, 8, 10), 0, Matrix32(), Color(1, 1, 1, 1), true, Vector2(20, 11), rows(0, 10) },
		{ "a style box's edges and flat centre", frame, true, Rect2(5, 6, 50, 40), Rect2(), 0, Matrix32(), Color(1, 1, 1, 1), true, Vector2(30, 26), inside },
		{ "a style box's top edge", frame, true, Rect2(5, 6, 50, 40), Rect2(), 0, Matrix32(), Color(1, 1, 1, 1), true, Vector2(30, 6), border },
		{ "across its rows", band, false, Rect2(3, 4, 16, 40), Rect2(0, 0, 16, 16), 0, Matrix32(), Color(1, 1, 1, 1), false, no_probe, Color() },
		{ "along its rows at half pixels across", band, false, Rect2(3, 4.5, 50, 16), Rect2(0, 0, 16, 16), 0, Matrix32(), Color(1, 1, 1, 1), false, no_probe, Color() },
		{ "to the edges of a repeating texture", band_repeat, false, Rect2(3, 4, 50, 16), Rect2(0, 0, 16, 16), 0, Matrix32(), Color(1, 1, 1, 1), false, no_probe, Color() },
		{ "minified", band, false, Rect2(3, 4, 8, 16), Rect2(0, 0, 16, 16), 0, Matrix32(), Color(1, 1, 1, 1), false, no_probe, Color() },
		{ "transposed", band, false, Rect2(3, 4, 16, 16), Rect2(0, 0, 16, 16), CR::RECT_FLAG_TRANSPOSE, Matrix32(), Color(1, 1, 1, 1), false, no_probe, Color() },
		{ "turned", band, false, Rect2(3, 4, 50, 16), Rect2(0, 0, 16, 16), 0, Matrix32(0.5, Vector2(20, 0)), Color(1, 1, 1, 1), false, no_probe, Color() },
		{ "a style box at half pixels", frame, true, Rect2(5.5, 6, 50, 40), Rect2(), 0, Matrix32(), Color(1, 1, 1, 1), false, no_probe, Color() },
		{ "a style box with a graded centre", band, true, Rect2(5, 6, 50, 40), Rect2(), 0, Matrix32(), Color(1, 1, 1, 1), false, no_probe, Color() },
	};
	const Color background(0.1, 0.3, 0.2, 1);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		clear_items();
		CI *ci = item();
		ci->draw_transform = c.item;
		if (c.style) {
			style_cmd(ci, c.rect, c.texture, 4, c.modulate);
		} else {
			CR *r = rect_cmd(ci, c.rect, c.modulate, c.texture);
			r->flags = c.flags | CR::RECT_FLAG_REGION;
			r->source = c.source;
		}
		Image images[2];
		uint32_t texel_draws[2];
		for (int spans = 0; spans < 2; spans++) {
			rasterizer->set_canvas_texel_spans(spans);
			images[spans] = draw_items(background);
			texel_draws[spans] = rasterizer->get_canvas_texel_draws();
		}
		rasterizer->set_canvas_texel_spans(true);
		EXPECT_TRUE(image_to_rgba(images[0]).rgba == image_to_rgba(images[1]).rgba);
		EXPECT_EQ(texel_draws[0], 0u);
		EXPECT_EQ(texel_draws[1], c.nearest ? 1u : 0u);
		if (c.probe != no_probe) {
			const float a = c.texel.a * c.modulate.a;
			const Color expected(c.texel.r * c.modulate.r * a + background.r * (1 - a), c.texel.g * c.modulate.g * a + background.g * (1 - a), c.texel.b * c.modulate.b * a + background.b * (1 - a));
			EXPECT_COLOR_NEAR(image_pixel(images[1], (int)c.probe.x, (int)c.probe.y), expected);
		}
	}
	rasterizer->free(band);
	rasterizer->free(band_repeat);
	rasterizer->free(frame);
}

// Where no pixel steps more than a texel of a mipmapped texture along
// either screen axis (a sprite at its size or larger, turned or not), GL
// magnifies: the batch is drawn with linear minification, which must give
// the mipmapped picture byte for byte. A batch with one triangle that
// minifies anywhere (reduced, sheared, a storage larger than the drawn
// size), a texture whose magnification is nearest, or a polygon keeps the
// mipmaps. The batches drawn from the base level tell which was taken.
// A texture's mipmaps are made by the first draw that may minify it, not by
// its upload: drawn at its size it keeps its one level; drawn at an eighth,
// its levels are made first and that picture is read from them. Each 8x8
// block of the texture is black but for its middle 2x2 texels, so a block's
// one texel in the 2x2 level is 4/64 white (16 of 255 once rounded at each
// halving), while the base level read between those middle texels is white.
TEST_F(RasterizerGLES2Test, MipmapsAreMadeByTheFirstDrawThatMayMinify) {
	const auto middles = [](int x, int y) {
		const bool middle = (x % 8 == 3 || x % 8 == 4) && (y % 8 == 3 || y % 8 == 4);
		return middle ? Color(1, 1, 1, 1) : Color(0, 0, 0, 1);
	};
	RID tex = make_texture(16, 16, VisualServer::TEXTURE_FLAGS_DEFAULT, middles);
	const auto levels = [&]() {
		GLint width = 0;
		glBindTexture(GL_TEXTURE_2D, rasterizer->get_texture(tex)->tex_id);
		glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &width);
		glBindTexture(GL_TEXTURE_2D, 0);
		return width ? 2 : 1; // is there a second level?
	};
	EXPECT_EQ(levels(), 1) << "none made by the upload";

	rect_cmd(item(), Rect2(8, 8, 16, 16), Color(1, 1, 1, 1), tex);
	Image at_size = draw_items(Color(0, 0, 0));
	EXPECT_EQ(levels(), 1) << "none made for a draw at its size";
	EXPECT_COLOR_NEAR(image_pixel(at_size, 8 + 3, 8 + 4), Color(1, 1, 1));
	EXPECT_COLOR_NEAR(image_pixel(at_size, 8 + 2, 8 + 4), Color(0, 0, 0));

	clear_items();
	CI *reduced = item();
	reduced->draw_transform = Matrix32(Vector2(0.125, 0), Vector2(0, 0.125), Vector2(40, 40));
	rect_cmd(reduced, Rect2(0, 0, 16, 16), Color(1, 1, 1, 1), tex);
	Image small = draw_items(Color(0, 0, 0));
	EXPECT_EQ(levels(), 2) << "made for a draw that minifies";
	for (int y = 40; y < 42; y++)
		for (int x = 40; x < 42; x++)
			EXPECT_COLOR_NEAR(image_pixel(small, x, y), Color(16 / 255.0, 16 / 255.0, 16 / 255.0));
	rasterizer->free(tex);
}

TEST_F(RasterizerGLES2Test, MagnifiedMipmappedBatchesSampleTheBaseLevel) {
	// Neighbouring texels differ, so the coarser levels differ from the
	// base everywhere.
	const auto texels = [](int x, int y) {
		const uint32_t h = (uint32_t)(x * 73856093) ^ (uint32_t)(y * 19349663);
		return Color((h & 255) / 255.0, ((h >> 8) & 255) / 255.0, ((h >> 16) & 255) / 255.0, 0.25 + ((x + y) % 4) / 4.0);
	};
	RID mipmapped = make_texture(16, 16, VisualServer::TEXTURE_FLAGS_DEFAULT, texels);
	RID resized = make_texture(12, 10, VisualServer::TEXTURE_FLAGS_DEFAULT, texels); // storage 16 x 16
	RID unfiltered = make_texture(16, 16, VisualServer::TEXTURE_FLAG_MIPMAPS | VisualServer::TEXTURE_FLAG_REPEAT, texels);
	RID plain = make_texture(16, 16, VisualServer::TEXTURE_FLAG_FILTER, texels);
	const Color background(0.1, 0.3, 0.2, 1);
	struct Sprite {
		Vector2 scale; // 0: none
		float angle;
		Matrix32 xform(const Vector2 &p_origin) const {
			const float c = std::cos(angle), s = std::sin(angle);
			return Matrix32(Vector2(c, s) * scale.x, Vector2(-s, c) * scale.y, p_origin);
		}
	};
	struct Case {
		const char *name;
		RID texture;
		Size2 size; // drawn, centred on the item's origin
		Sprite first, second;
		Vector2 shear; // added to the first sprite's y axis
		bool polygon;
		bool base; // drawn from the base level
	} cases[] = {
		{ "at its size, between pixels", mipmapped, Size2(16, 16), { Vector2(1, 1), 0 }, {}, Vector2(), false, true },
		{ "turned", mipmapped, Size2(16, 16), { Vector2(1, 1), 0.5 }, {}, Vector2(), false, true },
		{ "turned past a quarter", mipmapped, Size2(16, 16), { Vector2(1, 1), 2.0 }, {}, Vector2(), false, true },
		{ "enlarged and turned", mipmapped, Size2(16, 16), { Vector2(1.5, 1.5), 1.0 }, {}, Vector2(), false, true },
		{ "stretched along one axis", mipmapped, Size2(16, 16), { Vector2(2, 1), 0.3 }, {}, Vector2(), false, true },
		{ "two turned sprites", mipmapped, Size2(16, 16), { Vector2(1, 1), 0.7 }, { Vector2(1.2, 1), -0.4 }, Vector2(), false, true },
		{ "resized storage drawn at the storage size", resized, Size2(16, 16), { Vector2(1, 1), 0.5 }, {}, Vector2(), false, true },
		{ "reduced", mipmapped, Size2(16, 16), { Vector2(0.5, 0.5), 0.5 }, {}, Vector2(), false, false },
		{ "slightly reduced along one axis", mipmapped, Size2(16, 16), { Vector2(1, 0.95), 0.2 }, {}, Vector2(), false, false },
		{ "sheared", mipmapped, Size2(16, 16), { Vector2(1, 1), 0 }, {}, Vector2(0.5, 0), false, false },
		{ "one reduced sprite among two", mipmapped, Size2(16, 16), { Vector2(1, 1), 0.7 }, { Vector2(0.6, 0.6), 0.1 }, Vector2(), false, false },
		{ "storage larger than drawn", resized, Size2(12, 10), { Vector2(1, 1), 0.5 }, {}, Vector2(), false, false },
		{ "nearest magnification", unfiltered, Size2(16, 16), { Vector2(1, 1), 0.5 }, {}, Vector2(), false, false },
		{ "no mipmaps", plain, Size2(16, 16), { Vector2(1, 1), 0.5 }, {}, Vector2(), false, false },
		{ "polygon", mipmapped, Size2(16, 16), { Vector2(1, 1), 0.5 }, {}, Vector2(), true, false },
	};
	const Vector2 origins[2] = { Vector2(20.3, 21.6), Vector2(44.7, 42.2) };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		clear_items();
		Matrix32 first = c.first.xform(origins[0]);
		first.cols[1] += c.shear;
		const Rect2 rect(-c.size.width / 2, -c.size.height / 2, c.size.width, c.size.height);
		CI *a = item();
		a->draw_transform = first;
		if (c.polygon) {
			CI::CommandPolygon *poly = memnew(CI::CommandPolygon);
			poly->points.push_back(rect.pos);
			poly->points.push_back(rect.pos + Vector2(rect.size.width, 0));
			poly->points.push_back(rect.pos + rect.size);
			poly->uvs.push_back(Vector2(0, 0));
			poly->uvs.push_back(Vector2(1, 0));
			poly->uvs.push_back(Vector2(1, 1));
			poly->colors.push_back(Color(1, 1, 1, 1));
			poly->count = 3;
			poly->texture = c.texture;
			a->commands.push_back(poly);
		} else {
			rect_cmd(a, rect, Color(1, 1, 1, 1), c.texture);
		}
		if (c.second.scale != Vector2()) {
			CI *b = item();
			b->draw_transform = c.second.xform(origins[1]);
			rect_cmd(b, rect, Color(1, 1, 1, 1), c.texture);
		}
		Image images[2];
		uint32_t base_draws[2];
		for (int base = 0; base < 2; base++) {
			rasterizer->set_canvas_base_level(base);
			images[base] = draw_items(background);
			base_draws[base] = rasterizer->get_canvas_base_level_draws();
			EXPECT_EQ(rasterizer->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME), 1);
		}
		rasterizer->set_canvas_base_level(true);
		EXPECT_TRUE(image_to_rgba(images[0]).rgba == image_to_rgba(images[1]).rgba);
		EXPECT_EQ(base_draws[0], 0u);
		EXPECT_EQ(base_draws[1], c.base ? 1u : 0u);
		if (c.base && c.texture == mipmapped) {
			// The pixel at the first sprite's origin: the base level's
			// bilinear sample there, over the background.
			const Vector2 centre = Vector2((int)origins[0].x, (int)origins[0].y) + Vector2(0.5, 0.5);
			const Vector2 local = first.affine_inverse().xform(centre);
			const float s = local.x + 8 - 0.5f, t = local.y + 8 - 0.5f;
			const int x0 = (int)std::floor(s), y0 = (int)std::floor(t);
			const float fx = s - x0, fy = t - y0;
			Color sample(0, 0, 0, 0);
			const float weights[4] = { (1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy };
			for (int i = 0; i < 4; i++) {
				const Color texel = texels((x0 + (i & 1) + 16) % 16, (y0 + (i >> 1) + 16) % 16);
				sample = Color(sample.r + texel.r * weights[i], sample.g + texel.g * weights[i], sample.b + texel.b * weights[i], sample.a + texel.a * weights[i]);
			}
			const float al = sample.a;
			const Color expected(sample.r * al + background.r * (1 - al), sample.g * al + background.g * (1 - al), sample.b * al + background.b * (1 - al));
			EXPECT_COLOR_NEAR(image_pixel(images[1], (int)centre.x, (int)centre.y), expected);
		}
	}
	rasterizer->free(mipmapped);
	rasterizer->free(resized);
	rasterizer->free(unfiltered);
	rasterizer->free(plain);
}

// The lines of a batched item wait and are drawn in one call after its
// triangles, unless a triangle after them covers one: the picture is the one
// drawn a primitive at a time, byte for byte, and the draw calls show which
// lines waited.
TEST_F(RasterizerGLES2Test, WaitingLinesKeepThePictureOfTheirOrder) {
	RID tex = make_texture(8, 8, VisualServer::TEXTURE_FLAG_FILTER, [](int x, int y) { return Color(x / 7.0, y / 7.0, 0.5, 0.5 + x / 14.0); });
	struct Line {
		Vector2 from, to;
		float width;
	};
	struct Case {
		const char *name;
		Matrix32 item;
		std::vector<Line> lines; // each followed by a quad at the next place
		std::vector<Rect2> quads;
		int calls; // batched
	} cases[] = {
		// A tree's rows: a line beside each row's text.
		{ "beside the quads", Matrix32(0, Vector2(2, 1)), { { { 2, 4 }, { 2, 12 }, 1 }, { { 2, 12 }, { 8, 12 }, 1 }, { { 2, 20 }, { 8, 20 }, 1 } }, { Rect2(12, 2, 20, 8), Rect2(12, 10, 20, 8), Rect2(12, 18, 20, 8) }, 2 },
		// Each quad covers the line before it: drawn in order.
		{ "under the quads", Matrix32(), { { { 0, 5 }, { 40, 5 }, 1 }, { { 0, 15 }, { 40, 15 }, 1 } }, { Rect2(10, 0, 10, 10), Rect2(10, 10, 10, 10) }, 4 },
		// A line reaches half its width and a pixel more: the first quad
		// starts past that and joins the batch, the second meets the second
		// line and draws the batch and both lines first.
		{ "near, then over", Matrix32(), { { { 10, 5.5 }, { 30, 5.5 }, 1 }, { { 10, 20.5 }, { 30, 20.5 }, 1 } }, { Rect2(10, 7.5, 20, 4), Rect2(10, 21, 20, 4) }, 3 },
		// A width of its own draws the lines waiting before it.
		{ "wide lines", Matrix32(0, Vector2(0.5, 0.25)), { { { 4, 40 }, { 60, 44 }, 3 }, { { 4, 50 }, { 60, 50 }, 3 }, { { 4, 56 }, { 60, 56 }, 1 } }, { Rect2(4, 2, 20, 10), Rect2(30, 2, 20, 10), Rect2(4, 14, 8, 8) }, 4 },
		// Rotated: every line is drawn on its own.
		{ "rotated item", Matrix32(0.3, Vector2(10, 0)), { { { 0, 5 }, { 40, 5 }, 1 }, { { 0, 30 }, { 40, 30 }, 1 } }, { Rect2(0, 10, 10, 10), Rect2(0, 40, 10, 10) }, 4 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		clear_items();
		CI *ci = item();
		ci->draw_transform = c.item;
		for (size_t i = 0; i < c.lines.size(); i++) {
			CI::CommandLine *l = memnew(CI::CommandLine);
			l->from = c.lines[i].from;
			l->to = c.lines[i].to;
			l->width = c.lines[i].width;
			l->color = Color(0.9, 0.2 + i * 0.3, 0.1, 0.6);
			ci->commands.push_back(l);
			if (i < c.quads.size())
				rect_cmd(ci, c.quads[i], Color(1, 1, 1, 0.8), tex);
		}
		const BothWays drawn = draw_items_both_ways();
		EXPECT_TRUE(drawn.pictures[0].rgba == drawn.pictures[1].rgba);
		EXPECT_EQ(drawn.calls[0], (int)(c.lines.size() + c.quads.size()));
		EXPECT_EQ(drawn.calls[1], c.calls);
	}
	rasterizer->free(tex);
}

// Rows of an icon and a few glyphs alternate two textures: both batches wait
// and each is drawn once, unless a primitive joining the batch drawn first
// meets one of the other's, which draws both first. The picture is the one
// drawn a primitive at a time, byte for byte.
TEST_F(RasterizerGLES2Test, AlternatingTexturesDrawAsTwoBatches) {
	RID icons = make_texture(4, 4, 0, checker);
	RID glyphs = make_texture(8, 8, VisualServer::TEXTURE_FLAG_FILTER, [](int x, int y) { return Color(x / 7.0, y / 7.0, 0.5, 0.5 + x / 14.0); });
	struct Case {
		const char *name;
		Vector2 icon_offset; // from the row's start
		bool pairs;
		int calls;
	} cases[] = {
		{ "icons beside the text", Vector2(0, 0), true, 2 },
		// Touching along a whole coordinate shares no pixel.
		{ "icons touching the text", Vector2(2, 0), true, 2 },
		// Each icon reaches up into the row before: both batches are drawn
		// before it, from the second row on.
		{ "icons over the row before", Vector2(12, -4), true, 16 },
		{ "one batch at a time", Vector2(0, 0), false, 16 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		clear_items();
		CI *ci = item();
		for (int row = 0; row < 8; row++) {
			rect_cmd(ci, Rect2(Vector2(2, 8 * row) + c.icon_offset, Size2(6, 6)), Color(1, 1, 1, 0.9), icons);
			for (int k = 0; k < 3; k++) {
				CI::CommandRect *g = rect_cmd(ci, Rect2(10 + 6 * k, 8 * row, 5, 7), Color(0.9, 0.9, 1, 0.8), glyphs);
				g->flags = CI::CommandRect::RECT_FLAG_REGION;
				g->source = Rect2(k, 0, 5, 7);
			}
		}
		rasterizer->set_canvas_batch_pairs(c.pairs);
		const BothWays drawn = draw_items_both_ways();
		rasterizer->set_canvas_batch_pairs(true);
		EXPECT_TRUE(drawn.pictures[0].rgba == drawn.pictures[1].rgba);
		EXPECT_EQ(drawn.calls[0], 32);
		EXPECT_EQ(drawn.calls[1], c.calls);
	}
	rasterizer->free(icons);
	rasterizer->free(glyphs);
}

// A thousand sprites of one texture: one draw, the same picture.
TEST_F(RasterizerGLES2Test, SpritesOfOneTextureDrawInAHandfulOfCalls) {
	RID tex = make_texture(4, 4, 0, checker);
	for (int i = 0; i < 1000; i++) {
		CI *ci = item(Rect2((i * 7) % 60, (i * 13) % 60, 4, 4));
		ci->draw_transform = Matrix32(0, Vector2((i * 7) % 60, (i * 13) % 60));
		rect_cmd(ci, Rect2(0, 0, 4, 4), Color(1, 1, 1, 1), tex);
	}
	const BothWays drawn = draw_items_both_ways();
	EXPECT_EQ(drawn.calls[0], 1000);
	EXPECT_LE(drawn.calls[1], 4);
	EXPECT_TRUE(drawn.pictures[0].rgba == drawn.pictures[1].rgba);
	rasterizer->free(tex);
}

TEST(ShaderGLES2LogTest, LineNumbersInParenthesesAreShifted) {
	// Fragment code from line 98, two conditionals on, no custom code: the
	// compiler counts three extra lines.
	EXPECT_EQ(ShaderGLES2::fix_log_lines("0(12) : error C0000: x (y)", 95), String("0(107) : error C0000: x (y)"));
	EXPECT_EQ(ShaderGLES2::fix_log_lines("() and (3)", 10), String("(10) and (13)"));
}

// The columns of a product made four rows a step are the bits of the
// product's own columns: random turns, scales, shears and far origins
// (where rounding shows), a mirror, and infinities and NaNs.
TEST(ShaderGLES2ColumnsTest, ProductColumnsAreTheColumnsOfTheProduct) {
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> unit(-1, 1);
	const auto random_transform = [&]() {
		Transform t;
		for (int r = 0; r < 3; r++)
			t.basis.rows[r] = Vector3(unit(rng), unit(rng), unit(rng)) * std::exp2(unit(rng) * 8);
		t.origin = Vector3(unit(rng), unit(rng), unit(rng)) * 1e4f;
		return t;
	};
	std::vector<std::pair<Transform, Transform>> pairs;
	for (int i = 0; i < 200; i++)
		pairs.emplace_back(random_transform(), random_transform());
	Transform mirror;
	mirror.basis.scale(Vector3(-1, 1, 1));
	pairs.emplace_back(mirror, random_transform());
	Transform odd = random_transform();
	odd.basis.rows[1].y = INFINITY;
	odd.origin.z = NAN;
	pairs.emplace_back(odd, random_transform());
	pairs.emplace_back(random_transform(), odd);
	for (const auto &p : pairs) {
		float product[16], columns[16];
		ShaderGLES2::transform_columns(p.first * p.second, product);
		ShaderGLES2::product_columns(p.first, p.second, columns);
		EXPECT_EQ(memcmp(product, columns, sizeof(product)), 0) << String(p.first).utf8().get_data() << " times " << String(p.second).utf8().get_data();
	}
}

// A screen box's scissor: each edge rounded outward to whole pixels, then
// a pixel more, within the viewport's lower edges. Edges on whole pixels
// (where rounding up must not add one), inside pixels, clamped to the
// viewport, zeros of either sign, a box turned inside out, and a side too
// long for a float to hold each pixel.
TEST(RasterizerGLES2ScreenRectTest, EdgesRoundOutwardAPixelPastTheBox) {
	const struct {
		Vector2 lo, hi;
		int32_t viewport[4];
		int32_t rect[4];
	} cases[] = {
		{ Vector2(-1, -1), Vector2(1, 1), { 10, 20, 64, 48 }, { 10, 20, 65, 49 } },
		{ Vector2(-5, -2), Vector2(3, 7), { 10, 20, 64, 48 }, { 10, 20, 65, 49 } },
		{ Vector2(0, 0), Vector2(0.5, 0.5), { 10, 20, 64, 48 }, { 41, 43, 18, 14 } },
		{ Vector2(0.01, -0.01), Vector2(0.26, 0.51), { 10, 20, 64, 48 }, { 41, 42, 11, 16 } },
		{ Vector2(-0.0f, -0.0f), Vector2(-0.0f, 0.0f), { 10, 20, 64, 48 }, { 41, 43, 2, 2 } },
		{ Vector2(0.5, 0.5), Vector2(0, 0), { 10, 20, 64, 48 }, { 57, 55, 0, 0 } },
		{ Vector2(-1, -0.3), Vector2(0.1, 0.3), { 0, 0, 1 << 25, 7 }, { 0, 1, 18454939, 5 } },
	};
	for (const auto &c : cases) {
		int32_t rect[4];
		RasterizerGLES2::_screen_rect(c.lo, c.hi, c.viewport, rect);
		EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), std::vector<int32_t>(c.rect, c.rect + 4)) << "from " << c.lo.x << ", " << c.lo.y << " to " << c.hi.x << ", " << c.hi.y << " in " << c.viewport[2] << " x " << c.viewport[3];
	}
}

TEST(RasterizerGLES2HalfFloatTest, PacksLikeTheHalfFormat) {
	const struct {
		float value;
		uint16_t half;
	} cases[] = { { 1.0f, 0x3C00 }, { -2.0f, 0xC000 }, { 65504.0f, 0x7BFF }, { 70000.0f, 0x7C00 }, { 1e-5f, 0 }, { -0.0f, 0 }, { INFINITY, 0x7C00 }, { NAN, 0x7FFF } };
	for (const auto &c : cases)
		EXPECT_EQ(RasterizerGLES2::make_half_float(c.value), c.half) << c.value;
}

} // namespace

namespace {

// Shader and material storage make no GL call: no display needed.
class RasterizerGLES2StorageTest : public ::testing::Test {
public:
	RasterizerGLES2 *rasterizer = nullptr;
	void SetUp() override {
		object_test_setup();
		rasterizer = memnew(RasterizerGLES2(false, true, true, false));
	}
	void TearDown() override { memdelete(rasterizer); }
};

TEST_F(RasterizerGLES2StorageTest, ShaderCodeIsTranslatedOncePerFrameStart) {
	RID shader = rasterizer->shader_create(VisualServer::SHADER_MATERIAL);
	rasterizer->shader_set_code(shader, "", "uniform float k = 2.0; DIFFUSE = vec3(k);", "", 0, 0, 0);
	rasterizer->shader_set_code(shader, "", "uniform float k = 2.0; DIFFUSE = vec3(k);", "", 3, 4, 5);
	// Translated at the query that needs it, once.
	EXPECT_EQ(rasterizer->shader_get_default_param(shader, "k"), Variant(2.0));
	EXPECT_EQ(rasterizer->get_shader(shader)->version, 2u);
	EXPECT_EQ(rasterizer->get_shader(shader)->fragment_line_offset, 0);
	EXPECT_EQ(rasterizer->get_shader(shader)->version, 2u);

	{
		ErrorCapture errors;
		rasterizer->shader_set_code(shader, "", "DIFFUSE = undefined_name;", "", 0, 0, 0);
		EXPECT_EQ(rasterizer->shader_get_default_param(shader, "k"), Variant());
		EXPECT_FALSE(rasterizer->get_shader(shader)->valid);
		EXPECT_EQ(rasterizer->get_shader(shader)->version, 2u);
	}
	rasterizer->free(shader);
	EXPECT_FALSE(rasterizer->is_shader(shader));
}

TEST_F(RasterizerGLES2StorageTest, ParameterListNamesTypesAndHints) {
	RID shader = rasterizer->shader_create(VisualServer::SHADER_CANVAS_ITEM);
	rasterizer->shader_set_code(shader, "", "uniform float k = 2.0; uniform texture t; uniform cubemap c; uniform vec3 v; COLOR = tex(t, UV) * k + texcube(c, v);", "", 0, 0, 0);
	List<PropertyInfo> params;
	rasterizer->shader_get_param_list(shader, &params);
	ASSERT_EQ(params.size(), 4);
	std::vector<std::string> seen;
	for (List<PropertyInfo>::Element *E = params.front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		seen.push_back(pi.name.utf8().get_data());
		if (pi.name == "t") {
			EXPECT_EQ(pi.type, Variant::_RID);
			EXPECT_EQ(pi.hint_string, "Texture");
		} else if (pi.name == "c") {
			EXPECT_EQ(pi.hint_string, "CubeMap");
		} else if (pi.name == "k") {
			EXPECT_EQ(pi.type, Variant::REAL);
		}
	}
	EXPECT_EQ(seen, (std::vector<std::string>{ "k", "t", "c", "v" }));
	rasterizer->free(shader);
}

TEST_F(RasterizerGLES2StorageTest, MaterialParametersMatchTheShaderUniforms) {
	RID shader = rasterizer->shader_create(VisualServer::SHADER_MATERIAL);
	rasterizer->shader_set_code(shader, "", "uniform float k = 2.0; uniform vec3 v = vec3(1.0, 2.0, 3.0); DIFFUSE = v * k;", "", 0, 0, 0);
	RID material = rasterizer->material_create();
	rasterizer->material_set_shader(material, shader);
	rasterizer->material_set_param(material, "k", 3);
	rasterizer->material_set_param(material, "v", "wrong type");
	rasterizer->material_set_param(material, "unknown", 1.0);
	EXPECT_EQ(rasterizer->material_get_param(material, "k").get_type(), Variant::REAL);
	EXPECT_EQ(rasterizer->material_get_param(material, "k"), Variant(3.0));
	EXPECT_EQ(rasterizer->material_get_param(material, "v"), Variant()) << "reverted to the default, not reported";
	EXPECT_EQ(rasterizer->material_get_param(material, "unknown"), Variant()) << "dropped by the match";
	rasterizer->material_set_param(material, "k", Variant());
	EXPECT_EQ(rasterizer->material_get_param(material, "k"), Variant());

	// Bad handles answer the neutral values.
	ErrorCapture errors;
	EXPECT_EQ(rasterizer->material_get_blend_mode(RID()), VisualServer::MATERIAL_BLEND_MODE_ADD);
	EXPECT_EQ(rasterizer->material_get_depth_draw_mode(RID()), VisualServer::MATERIAL_DEPTH_DRAW_ALWAYS);
	rasterizer->material_set_flag(material, (VisualServer::MaterialFlag)7, true);
	EXPECT_EQ(errors.texts().back(), "Index p_flag out of size (VisualServer::MATERIAL_FLAG_MAX).");
	rasterizer->free(material);
	rasterizer->free(shader);
}

TEST(RasterizerGLES2FeatureTest, FeaturesAndRenderInfo) {
	object_test_setup();
	RasterizerGLES2 hooks(false, true, true, true);
	EXPECT_TRUE(hooks.has_feature(VisualServer::FEATURE_RESERVED_0));
	EXPECT_TRUE(hooks.has_feature(VisualServer::FEATURE_NEEDS_RELOAD_HOOK));
	EXPECT_FALSE(hooks.has_feature(VisualServer::FEATURE_RESERVED_1));
	EXPECT_EQ(hooks.get_skinned_buffer_size(), 2048 * 1024);
	EXPECT_EQ(hooks.get_max_render_elements(), 4096);
	EXPECT_EQ(hooks.get_render_info(VisualServer::INFO_VIDEO_MEM_USED), 0);
}

} // namespace
