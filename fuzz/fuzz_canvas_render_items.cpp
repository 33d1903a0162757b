// Canvas item lists generated from the input and drawn into a 64x64
// render target: every command kind (lines, rects with every flag,
// nine-patches, primitives with any number of points, colours and UVs,
// polygons whose indices, colours and UVs may not cover their points,
// circles, transforms, blend modes, clip-ignore), clips, opacities, blend
// modes, modulate colours, transforms with NaN and infinite parts, textures
// that are missing, freed or render targets, and a light with a shadow
// buffer and occluders.
// Oracles: no crash or overrun (ASan); GL reports no error; drawing the
// same list twice gives the same pixels, the second time without the
// program variant of positions in canvas space and with every texture
// change bound at once.

#include "fuzz/fuzz_gl_setup.h"

#include <cmath>
#include <vector>

typedef Rasterizer::CanvasItem CI;

static void fail(const char *p_what) {
	fprintf(stderr, "canvas_render_items: %s\n", p_what);
	abort();
}

static RID render_target;
static RID other_target; // a texture source: sampling the target being drawn is undefined
static RID texture;
static RID freed_texture;
static RID shadow_buffer;
static RID occluder;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	RasterizerGLES2 *r = fuzz_gl_setup();
	render_target = r->render_target_create();
	r->render_target_set_size(render_target, 64, 64);
	other_target = r->render_target_create();
	r->render_target_set_size(other_target, 16, 16);
	texture = r->texture_create();
	r->texture_allocate(texture, 5, 3, Image::FORMAT_RGBA, VisualServer::TEXTURE_FLAGS_DEFAULT);
	Image img;
	img.create(5, 3, false, Image::FORMAT_RGBA);
	img.put_pixel(1, 1, Color(1, 0, 0, 0.5));
	r->texture_set_data(texture, img, VisualServer::CUBEMAP_LEFT);
	freed_texture = r->texture_create();
	r->free(freed_texture);
	shadow_buffer = r->canvas_light_shadow_buffer_create(128);
	occluder = r->canvas_light_occluder_create();
	DVector<Vector2> lines;
	lines.push_back(Vector2(20, 20));
	lines.push_back(Vector2(40, 25));
	lines.push_back(Vector2(10, 50));
	r->canvas_light_occluder_set_polylines(occluder, lines);
	return 0;
}

static float number(FuzzReader &in) {
	const uint8_t k = in.u8();
	switch (k & 15) {
		case 0:
			return NAN;
		case 1:
			return INFINITY;
		case 2:
			return -1e30f;
		case 3:
			return in.f32();
		default:
			return (float)(in.i16() % 200) * 0.5f;
	}
}

static Vector2 vec(FuzzReader &in) {
	const float x = number(in);
	return Vector2(x, number(in));
}

static Color color(FuzzReader &in) {
	return Color(in.u8() / 255.0, in.u8() / 255.0, in.u8() / 255.0, in.u8() / 255.0);
}

static RID pick_texture(FuzzReader &in) {
	switch (in.u8() % 5) {
		case 0:
			return texture;
		case 1:
			return freed_texture;
		case 2:
			return RasterizerGLES2::get_singleton()->render_target_get_texture(other_target);
		default:
			return RID();
	}
}

template <class T>
static Vector<T> array(FuzzReader &in, int p_max, T (*p_make)(FuzzReader &)) {
	Vector<T> v;
	const int n = in.u8() % (p_max + 1);
	for (int i = 0; i < n; i++)
		v.push_back(p_make(in));
	return v;
}

static int index_value(FuzzReader &in) {
	return (int)(in.u8() % 12) - (in.u8() == 255 ? 1000 : 0);
}

static CI::Command *make_command(FuzzReader &in) {
	switch (in.u8() % 10) {
		case 0: {
			CI::CommandLine *c = memnew(CI::CommandLine);
			c->from = vec(in);
			c->to = vec(in);
			c->color = color(in);
			c->width = number(in);
			return c;
		}
		case 1: {
			CI::CommandRect *c = memnew(CI::CommandRect);
			c->rect = Rect2(vec(in), vec(in));
			c->source = Rect2(vec(in), vec(in));
			// A region alone (a glyph) often, so that rectangles come in runs.
			const uint8_t flags = in.u8();
			c->flags = flags >= 0xc0 ? uint8_t(CI::CommandRect::RECT_FLAG_REGION) : flags;
			c->texture = pick_texture(in);
			c->modulate = color(in);
			return c;
		}
		case 2: {
			CI::CommandStyle *c = memnew(CI::CommandStyle);
			c->rect = Rect2(vec(in), vec(in));
			for (float &m : c->margin)
				m = number(in);
			c->draw_center = in.u8() & 1;
			c->texture = pick_texture(in);
			c->color = color(in);
			return c;
		}
		case 3: {
			CI::CommandPrimitive *c = memnew(CI::CommandPrimitive);
			c->points = array<Point2>(in, 6, vec);
			c->colors = array<Color>(in, 6, color);
			c->uvs = array<Point2>(in, 6, vec);
			c->texture = pick_texture(in);
			return c;
		}
		case 4: {
			CI::CommandPolygon *c = memnew(CI::CommandPolygon);
			c->points = array<Point2>(in, 10, vec);
			c->colors = array<Color>(in, 10, color);
			c->uvs = array<Point2>(in, 10, vec);
			c->indices = array<int>(in, 12, index_value);
			c->count = (int)(in.u8() % 16) - 2;
			c->texture = pick_texture(in);
			return c;
		}
		case 5: {
			CI::CommandCircle *c = memnew(CI::CommandCircle);
			c->pos = vec(in);
			c->radius = number(in);
			c->color = color(in);
			return c;
		}
		case 6: {
			CI::CommandTransform *c = memnew(CI::CommandTransform);
			c->transform = Matrix32(vec(in), vec(in), vec(in));
			return c;
		}
		case 7: {
			CI::CommandBlendMode *c = memnew(CI::CommandBlendMode);
			c->blend_mode = (VisualServer::MaterialBlendMode)(in.u8() % 7);
			return c;
		}
		default: {
			CI::CommandClipIgnore *c = memnew(CI::CommandClipIgnore);
			c->ignore = in.u8() & 1;
			return c;
		}
	}
}

static Image draw(RasterizerGLES2 *r, CI *p_first, const Color &p_modulate, Rasterizer::CanvasLight *p_light, bool p_vflip, Rasterizer::CanvasLightOccluderInstance *p_occluders) {
	r->begin_frame();
	if (p_light && p_light->shadow_buffer.is_valid())
		r->canvas_light_shadow_buffer_update(p_light->shadow_buffer, p_light->light_transform.affine_inverse(), 1, 0.1, 100, p_occluders, &p_light->shadow_matrix);
	r->set_render_target(render_target, false, p_vflip);
	VisualServer::ViewportRect vr;
	vr.width = 64;
	vr.height = 64;
	r->set_viewport(vr);
	r->clear_viewport(Color(0, 0, 0, 1));
	r->canvas_begin();
	r->canvas_render_items(p_first, 0, p_modulate, p_light);
	Image img;
	r->capture_viewport(&img);
	r->set_render_target(RID(), false, false);
	return img;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	RasterizerGLES2 *r = fuzz_gl_setup();
	FuzzReader in(p_data, p_size);
	const int errors_before = fuzz_gl_error_count();

	std::vector<CI *> items;
	const int item_count = 1 + in.u8() % 4;
	for (int i = 0; i < item_count; i++) {
		CI *ci = new CI;
		ci->draw_transform = Matrix32(vec(in), vec(in), vec(in));
		if (in.u8() & 1)
			ci->draw_transform = Matrix32();
		ci->draw_opacity = in.u8() / 255.0;
		ci->blend_mode = (VisualServer::MaterialBlendMode)(in.u8() % 6);
		ci->distance_field_mode = in.u8() & 1;
		ci->light_mask = in.u8() & 3;
		ci->visible_rect = Rect2(vec(in), vec(in));
		const int commands = in.u8() % 8;
		for (int c = 0; c < commands; c++)
			ci->commands.push_back(make_command(in));
		if (!items.empty())
			items.back()->next_in_z = ci;
		items.push_back(ci);
	}
	// Clips point at items of the list.
	for (CI *ci : items) {
		const uint8_t k = in.u8() % (items.size() + 1);
		if (k < items.size()) {
			ci->clip_owner = items[k];
			items[k]->draw_clip_rect = Rect2(vec(in), vec(in));
		}
	}
	const Color modulate = (in.u8() & 1) ? Color(1, 1, 1, 1) : color(in);
	const bool vflip = in.u8() & 1;

	Rasterizer::CanvasLight light;
	Rasterizer::CanvasLightOccluderInstance occ;
	occ.rasterizer_occluder = occluder;
	const bool lit = in.u8() & 1;
	if (lit) {
		light.texture = pick_texture(in);
		light.light_rect = Rect2(-20, -20, 40, 40);
		light.light_transform = Matrix32(number(in) * 0.01f, vec(in));
		light.shader_transform = light.light_transform.affine_inverse();
		light.z_min = -10;
		light.z_max = 10;
		light.mode = (VisualServer::CanvasLightMode)(in.u8() % 4);
		if (in.u8() & 1)
			light.shadow_buffer = shadow_buffer;
		light.shadow_buffer_size = 128;
	}

	// The second time large batches take the modelview and extra products
	// again, moved rectangles the general quad path one command at a time,
	// and every texture change binds at once: the program that leaves the
	// products out, the path that knows a rectangle's shape, the runs of
	// rectangles and the bindings left to the batches must draw the same
	// pixels.
	Image first = draw(r, items[0], modulate, lit ? &light : nullptr, vflip, &occ);
	r->set_canvas_in_canvas_program(false);
	r->set_canvas_batch_fast_quads(false);
	r->set_canvas_batch_rect_runs(false);
	r->set_canvas_batch_lagging_binds(false);
	Image second = draw(r, items[0], modulate, lit ? &light : nullptr, vflip, &occ);
	r->set_canvas_in_canvas_program(true);
	r->set_canvas_batch_fast_quads(true);
	r->set_canvas_batch_rect_runs(true);
	r->set_canvas_batch_lagging_binds(true);
	if (!fuzz_same_image(first, second)) {
		DVector<uint8_t> a = first.get_data(), b = second.get_data();
		for (int i = 0; i < a.size() && i < b.size(); i++) {
			if (a[i] != b[i]) {
				fprintf(stderr, "first difference at pixel %d (%d, %d) channel %d: %d then %d\n", i / 4, (i / 4) % 64, (i / 4) / 64, i % 4, a[i], b[i]);
				break;
			}
		}
		fail("the same list drew different pixels");
	}
	for (CI *ci : items)
		delete ci;
	if (fuzz_gl_error_count() != errors_before)
		fail("GL reported an error");
	return 0;
}
