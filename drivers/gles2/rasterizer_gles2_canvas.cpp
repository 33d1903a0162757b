#include "drivers/gles2/rasterizer_gles2.h"

// Canvas drawing: the canvas state, the primitives, the item walk with its
// materials and lights, occluder geometry and the 2D shadow maps.
//
// Attributes: 0 position, 3 colour, 4 UV. Counts that index client arrays
// are checked against the arrays first: a bad command is refused, never
// read past.
//
// Batching. canvas_render_items plays the commands of an item whose state
// can be shared (no custom shader, no 2D light reaching it) with the batch
// open: rects, nine-patches, triangles, quads and polygons then append their
// vertices to one array, each position put through the item's transform
// (and the extra transform of its commands) on the CPU in the order the
// vertex program would, so the positions are the same floats. The
// following items append too while their state (clip, material, blend
// mode, distance field, modulate) is the one in force; anything that
// changes GL state first draws the batch (_canvas_batch_flush: matrix
// uniforms to identity, one glDrawElements from the stream buffer; a large
// batch by the program variant that leaves the identity products out). Every
// triangle keeps its vertex order and its place in the draw order, and
// constant colours become per-vertex colours of the same value, so the
// pictures are those of one draw per primitive. Two batches of two textures
// may wait at once, drawn in a fixed order, as long as nothing added to the
// one drawn first meets what the other holds (see CanvasBatch). Lines of an
// item placed by translations wait beside the batches and are drawn in one
// call after them, unless a later triangle covers one (see canvas_lines).
// Texel-aligned quads are drawn with the nearest filter (see
// CanvasBatchSampling). What cannot batch (other lines, points, textured
// primitives without UVs, large polygons) draws the batches, uploads the
// item's matrices and draws from client memory as before. Outside an open
// batch every primitive is drawn on its own, as when batching is off.

#include <GL/glew.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/math/math_funcs.h"

typedef CanvasShaderGLES2 CS;

static const Matrix32 identity_2d;

// Pixel coordinates from canvas values, which come from scripts: NaN and
// values past any framebuffer become something GL takes (truncated toward
// zero like a plain conversion, which they would overflow).
static int to_px(float p_value) {
	if (!(p_value == p_value))
		return 0;
	return (int)CLAMP(p_value, -1048576.0f, 1048576.0f);
}

/* CANVAS STATE */

void RasterizerGLES2::_set_mix_blend() {
	glBlendEquation(GL_FUNC_ADD);
	if (current_rt && current_rt_transparent)
		glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
	else
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void RasterizerGLES2::_set_blend_mode(VisualServer::MaterialBlendMode p_mode) {
	switch (p_mode) {
		case VisualServer::MATERIAL_BLEND_MODE_MIX:
			_set_mix_blend();
			break;
		case VisualServer::MATERIAL_BLEND_MODE_ADD:
			glBlendEquation(GL_FUNC_ADD);
			glBlendFunc(GL_SRC_ALPHA, GL_ONE);
			break;
		case VisualServer::MATERIAL_BLEND_MODE_SUB:
			glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
			glBlendFunc(GL_SRC_ALPHA, GL_ONE);
			break;
		case VisualServer::MATERIAL_BLEND_MODE_MUL:
			glBlendEquation(GL_FUNC_ADD);
			glBlendFunc(GL_DST_COLOR, GL_ZERO);
			break;
		case VisualServer::MATERIAL_BLEND_MODE_PREMULT_ALPHA:
			glBlendEquation(GL_FUNC_ADD);
			glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
			break;
		default:
			break;
	}
}

void RasterizerGLES2::canvas_begin() {
	if (using_canvas_bg) {
		glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.fbo);
		glColorMask(1, 1, 1, 0);
	}
	glDisable(GL_CULL_FACE);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_SCISSOR_TEST);
	glDisable(GL_POINT_SPRITE);
	glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
	glEnable(GL_BLEND);
	canvas_blend_enabled = true;
	_set_mix_blend();
	glLineWidth(1.0);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	for (int i = 0; i <= 8; i++)
		glDisableVertexAttribArray(i);

	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, white_tex);
	canvas_last_texture = RID();
	canvas_texture_lagging = false;

	canvas_shader.unbind();
	canvas_shader.set_custom_shader(0);
	canvas_shader.set_conditional(CS::USE_MODULATE, false);
	canvas_shader.bind();
	canvas_shader.set_uniform(CS::TEXTURE, 0);
	glVertexAttrib4f(3, 1, 1, 1, 1);
	canvas_use_modulate = false;

	// Canvas pixels (origin top left) to clip space; y is flipped except in
	// render targets drawn the other way up.
	const float w = viewport.width > 0 ? viewport.width : 1;
	const float h = viewport.height > 0 ? viewport.height : 1;
	const float s = (current_rt && current_rt_vflip) ? 2.0 : -2.0;
	canvas_transform = Transform();
	canvas_transform.basis.rows[0][0] = 2.0 / w;
	canvas_transform.basis.rows[1][1] = s / h;
	canvas_transform.origin = Vector3(-1.0, -s * 0.5, 0);
	canvas_shader.set_uniform(CS::PROJECTION_MATRIX, canvas_transform);
	canvas_shader.set_uniform(CS::MODELVIEW_MATRIX, identity_2d);
	canvas_shader.set_uniform(CS::EXTRA_MATRIX, identity_2d);

	canvas_texel_width = canvas_texel_height = 0;
	for (CanvasStyleShape &shape : canvas_style_shapes)
		shape.forget();
	canvas_texel_draws = 0;
	canvas_centres_skipped = 0;
	canvas_opaque_draws = 0;
	canvas_in_canvas_draws = 0;
	canvas_mip_width = canvas_mip_height = 0;
	canvas_base_level_draws = 0;
	canvas_opacity = 1.0;
	canvas_blend_mode = VisualServer::MATERIAL_BLEND_MODE_MIX;
	canvas_texscreen_used = false;
	canvas_uses_texpixel_size = false;
	canvas_last_material = nullptr;
}

void RasterizerGLES2::canvas_disable_blending() {
	_canvas_batch_flush();
	glDisable(GL_BLEND);
	canvas_blend_enabled = false;
}

void RasterizerGLES2::canvas_set_opacity(float p_opacity) {
	canvas_opacity = p_opacity;
}

void RasterizerGLES2::canvas_set_blend_mode(VisualServer::MaterialBlendMode p_mode) {
	if (p_mode == canvas_blend_mode)
		return;
	_canvas_batch_flush();
	_set_blend_mode(p_mode);
	canvas_blend_mode = p_mode;
}

void RasterizerGLES2::canvas_begin_rect(const Matrix32 &p_transform) {
	canvas_shader.set_uniform(CS::MODELVIEW_MATRIX, p_transform);
	canvas_shader.set_uniform(CS::EXTRA_MATRIX, identity_2d);
}

void RasterizerGLES2::_set_canvas_scissor(const Rect2 &p_rect) {
	// Window coordinates count y from the bottom. A render target drawn the
	// right way up (canvas y growing upwards in its rows) needs no flip; one
	// drawn flipped counts from its own height, not the window's.
	int y;
	if (current_rt)
		y = current_rt_vflip ? to_px(p_rect.pos.y) : to_px(current_rt->height - (p_rect.pos.y + p_rect.size.height));
	else
		y = to_px(window_size.height - (p_rect.pos.y + p_rect.size.height));
	glScissor(to_px(p_rect.pos.x), y, MAX(0, to_px(p_rect.size.width)), MAX(0, to_px(p_rect.size.height)));
}

void RasterizerGLES2::canvas_set_clip(bool p_enabled, const Rect2 &p_rect) {
	if (p_enabled) {
		glEnable(GL_SCISSOR_TEST);
		_set_canvas_scissor(p_rect);
	} else {
		glDisable(GL_SCISSOR_TEST);
	}
}

void RasterizerGLES2::canvas_end_rect() {
}

void RasterizerGLES2::canvas_set_transform(const Matrix32 &p_transform) {
	if (canvas_batch_open) {
		canvas_batch_extra = p_transform;
		canvas_batch_extra_identity = p_transform == identity_2d;
		canvas_batch_xform_uploaded = false;
		return;
	}
	canvas_shader.set_uniform(CS::EXTRA_MATRIX, p_transform);
}

RasterizerGLES2::Texture *RasterizerGLES2::_bind_canvas_texture_anew(const RID &p_texture) {
	rebind_texpixel_size = false;
	Texture *texture = p_texture.is_valid() ? texture_owner.get(p_texture) : nullptr;
	if (texture && !texture->active)
		texture = nullptr;
	const RID resolved = texture ? p_texture : RID();
	// A waiting batch keeps its texture. The new texture's primitives go to
	// the other batch when that is of this texture or empty (drawn second);
	// else both are drawn first.
	const CanvasBatch &current = canvas_batches[canvas_batch_current];
	const CanvasBatch &other = canvas_batches[canvas_batch_current ^ 1];
	const bool pairs = canvas_batch_open && canvas_batch_pairs;
	if (pairs && other.index_count && other.texture == resolved) {
		canvas_batch_current ^= 1;
	} else if (current.index_count == 0) {
		if (other.index_count) {
			if (pairs)
				canvas_batch_first = canvas_batch_current ^ 1;
			else
				_canvas_batch_flush_triangles();
		}
	} else if (current.texture != resolved) {
		if (pairs && other.index_count == 0) {
			canvas_batch_first = canvas_batch_current;
			canvas_batch_current ^= 1;
		} else {
			_canvas_batch_flush_triangles();
		}
	}
	canvas_texel_width = canvas_texel_height = 0;
	canvas_mip_width = canvas_mip_height = 0;
	if (!texture) {
		_canvas_bind_texture_gl(white_tex);
		canvas_last_texture = RID();
		canvas_batches[canvas_batch_current].texture = RID();
		canvas_batches[canvas_batch_current].texel_width = 0;
		return nullptr;
	}
	if (texture->render_target)
		texture->render_target->last_pass = frame;
	_canvas_bind_texture_gl(texture->tex_id);
	canvas_last_texture = p_texture;
	// Nearest sampling of texel-aligned quads: for a 2D texture whose
	// filters this renderer set (its data was uploaded), read at its
	// reported size, without anisotropy, and not nearest already.
	if (canvas_texel_exact && !texture->render_target && texture->target == GL_TEXTURE_2D && texture->data_size > 0 && texture->alloc_width == texture->width && texture->alloc_height == texture->height && !(use_anisotropic_filter && (texture->flags & VisualServer::TEXTURE_FLAG_ANISOTROPIC_FILTER)) && (_texture_min_filter(texture) != GL_NEAREST || _texture_mag_filter(texture) != GL_NEAREST)) {
		canvas_texel_width = texture->alloc_width;
		canvas_texel_height = texture->alloc_height;
	}
	if (_canvas_mipmaps_skippable(texture)) {
		canvas_mip_width = texture->alloc_width;
		canvas_mip_height = texture->alloc_height;
	}
	CanvasBatch &target = canvas_batches[canvas_batch_current];
	target.texture = p_texture;
	target.texel_width = canvas_texel_width;
	target.texel_height = canvas_texel_height;
	if (canvas_uses_texpixel_size)
		canvas_shader.set_uniform(CS::TEXPIXEL_SIZE, Vector2(1.0 / texture->width, 1.0 / texture->height));
	return texture;
}

// Binds p_name on unit 0 for the canvas texture about to replace
// canvas_last_texture, or, while the batch is open, leaves the binding to
// the batches' draws (see canvas_texture_lagging).
void RasterizerGLES2::_canvas_bind_texture_gl(unsigned int p_name) {
	if (!canvas_batch_open || !canvas_batch_lagging_binds) {
		canvas_texture_lagging = false;
		glBindTexture(GL_TEXTURE_2D, p_name);
		return;
	}
	if (!canvas_texture_lagging) {
		canvas_texture_lagging = true;
		canvas_gl_texture = canvas_last_texture;
	}
}

void RasterizerGLES2::_canvas_normal_set_flip(const Vector2 &p_flip) {
	if (p_flip == normal_flip)
		return;
	normal_flip = p_flip;
	canvas_shader.set_uniform(CS::NORMAL_FLIP, normal_flip);
}

void RasterizerGLES2::_canvas_set_color(const Color &p_color) {
	canvas_color = p_color;
	if (!canvas_batch_open)
		glVertexAttrib4f(3, p_color.r, p_color.g, p_color.b, p_color.a);
}

// The polygon commands index client arrays: every array must cover the
// largest index (or the count when there are no indices). Returns the
// number of points the arrays must hold, or -1 when the command is bad.
static int polygon_points_needed(int p_count, const int *p_indices) {
	if (p_count < 0)
		return -1;
	if (!p_indices)
		return p_count;
	int max_index = -1;
	for (int i = 0; i < p_count; i++) {
		if (p_indices[i] < 0)
			return -1;
		max_index = MAX(max_index, p_indices[i]);
	}
	return max_index + 1;
}

/* BATCHING */

// The four corners' values a lane each.
typedef float canvas_quad_lanes __attribute__((vector_size(16)));
typedef int32_t canvas_quad_mask __attribute__((vector_size(16)));

// Rect2::merge in line, for the boxes a batch keeps for every triangle:
// x0 = MIN(a.x, b.x), x1 = MAX(a.x + a.w, b.x + b.w), the box from x0 to x1
// (y alike), both axes a lane each (the same sums and choices, NaN and
// zeros of either sign included: MIN and MAX take the second where the
// comparison fails, as the lanes' selections do).
__attribute__((always_inline)) static inline Rect2 canvas_box_union(const Rect2 &p_a, const Rect2 &p_b) {
	static_assert(sizeof(Rect2) == sizeof(canvas_quad_lanes), "a box is four floats: position, size");
	canvas_quad_lanes a, b;
	memcpy(&a, &p_a, sizeof(a));
	memcpy(&b, &p_b, sizeof(b));
	const canvas_quad_lanes a_ends = a + __builtin_shufflevector(a, a, 2, 3, 2, 3), b_ends = b + __builtin_shufflevector(b, b, 2, 3, 2, 3);
	const canvas_quad_lanes firsts = a < b ? a : b, lasts = a_ends > b_ends ? a_ends : b_ends;
	const canvas_quad_lanes merged = __builtin_shufflevector(firsts, lasts - firsts, 0, 1, 4, 5);
	Rect2 r;
	memcpy(static_cast<void *>(&r), &merged, sizeof(r));
	return r;
}

// Whether a batch's last kept box p_last takes p_box in (see
// _canvas_batch_keep_box): their union, in r_both, covers at most half as
// much again as the two.
__attribute__((always_inline)) static inline bool canvas_box_merges(const Rect2 &p_last, const Rect2 &p_box, Rect2 &r_both) {
	r_both = canvas_box_union(p_last, p_box);
	return r_both.get_area() <= (p_last.get_area() + p_box.get_area()) * 1.5f;
}

// Whether two boxes in canvas space may share a pixel centre. Boxes that
// only touch along a whole coordinate share none (centres sit at halves).
// NaN compares false: a box with NaN meets everything.
static inline bool boxes_meet(const Rect2 &p_a, const Rect2 &p_b) {
	const float ax0 = p_a.pos.x, ay0 = p_a.pos.y, ax1 = p_a.pos.x + p_a.size.width, ay1 = p_a.pos.y + p_a.size.height;
	const float bx0 = p_b.pos.x, by0 = p_b.pos.y, bx1 = p_b.pos.x + p_b.size.width, by1 = p_b.pos.y + p_b.size.height;
	if (ax1 < bx0 || ay1 < by0 || ax0 > bx1 || ay0 > by1)
		return false;
	const auto touch = [](float p_x, float p_y) { return p_x == p_y && p_x == std::floor(p_x); };
	return !(touch(ax1, bx0) || touch(ay1, by0) || touch(ax0, bx1) || touch(ay0, by1));
}

static inline bool whole_within(float p_value, float p_limit) {
	// The range check first: the conversion is then exact for whole values.
	return std::fabs(p_value) <= p_limit && p_value == (float)(int)p_value;
}

// Lanes of whole values within +-p_limit (at most 2^22): adding 1.5 * 2^23
// rounds a value of that range to the nearest whole one, and taking it off
// again is exact, so a value is whole when the two give it back. NaN fails
// both tests, an infinity the range.
static inline canvas_quad_mask canvas_lanes_whole_within(canvas_quad_lanes p_values, float p_limit) {
	const canvas_quad_lanes magnitude = (canvas_quad_lanes)((canvas_quad_mask)p_values & 0x7fffffff);
	const canvas_quad_lanes rounded = (p_values + 12582912.0f) - 12582912.0f;
	return (magnitude <= p_limit) & (rounded == p_values);
}

// Whether every lane of a comparison's mask (each lane all ones or all
// zeros) is true.
static inline bool canvas_lanes_all(canvas_quad_mask p_mask) {
	uint64_t halves[2];
	memcpy(halves, &p_mask, sizeof(halves));
	return (halves[0] & halves[1]) == ~uint64_t(0);
}

// Whether a textured quad (corners in canvas space) maps pixels to texels by
// a whole translation: every corner on whole pixels, its texel coordinates
// (UV times the storage size) the corner's plus one whole offset. The map of
// each triangle is then that translation, so every pixel centre samples a
// texel centre. Coordinates are kept well inside the range where the
// rasterizer's interpolation stays far closer than a filter weight step to
// the centre. Returns the area of the quad's bounding box in pixels when
// aligned (0 for an empty quad, a space's glyph), else -1.
float RasterizerGLES2::_canvas_quad_texel_area(const Vector2 *p_placed, const Vector2 *p_uvs) const {
	const float limit = 8192;
	const float tw = canvas_texel_width, th = canvas_texel_height;
	const Vector2 *p = p_placed, *uv = p_uvs;
	const canvas_quad_lanes x = { p[0].x, p[1].x, p[2].x, p[3].x }, y = { p[0].y, p[1].y, p[2].y, p[3].y };
	const canvas_quad_lanes u = { uv[0].x * tw, uv[1].x * tw, uv[2].x * tw, uv[3].x * tw };
	const canvas_quad_lanes v = { uv[0].y * th, uv[1].y * th, uv[2].y * th, uv[3].y * th };
	const canvas_quad_lanes du = u - x, dv = v - y;
	// Every corner's offset the first one's (compared as floats: NaN fails).
	const canvas_quad_lanes du0 = { du[0], du[0], du[0], du[0] }, dv0 = { dv[0], dv[0], dv[0], dv[0] };
	const canvas_quad_mask ok = canvas_lanes_whole_within(x, limit) & canvas_lanes_whole_within(y, limit) & canvas_lanes_whole_within(u, limit) & canvas_lanes_whole_within(v, limit) & (du == du0) & (dv == dv0);
	if (!(ok[0] & ok[1] & ok[2] & ok[3]))
		return -1;
	float x0 = limit, y0 = limit, x1 = -limit, y1 = -limit;
	for (int i = 0; i < 4; i++) {
		x0 = MIN(x0, p[i].x);
		y0 = MIN(y0, p[i].y);
		x1 = MAX(x1, p[i].x);
		y1 = MAX(y1, p[i].y);
	}
	return (x1 - x0) * (y1 - y0);
}

// _draw_gui_primitive's batching of one of _draw_textured_quad's quads
// (corners from the top left around, their texture coordinates neither
// flipped nor transposed) under a transform that only moves, where the
// quad's shape is known. Once placed, its corners share their values
// pairwise (0 and 3 across x, 1 and 2 across x, 0 and 1 down y, 2 and 3 down
// y: a product by a zero axis is a zero, which adding leaves the value of),
// and so do the texture coordinates; for finite corners that lets the
// texel-alignment test look at one lane of each pair and the box be taken
// from the pairs, with the answers of the four-corner forms: each of their
// conditions and sums reads values alone, never the sign of a zero.
void RasterizerGLES2::_canvas_batch_moved_quad(const Vector2 *p_coords, const Vector2 *p_uvs) {
	if (_canvas_ready())
		_canvas_batch_moved_quad_in_line(p_coords, p_uvs);
}

// Two points' lanes (x, y, x, y) from memory and back.
static inline canvas_quad_lanes canvas_load_point_pair(const Vector2 *p_points) {
	static_assert(sizeof(Vector2) == 2 * sizeof(float), "a point is two floats");
	canvas_quad_lanes lanes;
	memcpy(&lanes, p_points, sizeof(lanes));
	return lanes;
}

// A quad's four vertices of one colour written from its corners and their
// texture coordinates, two vertices a pair of registers (a vertex's
// position and UV side by side, then its colour).
template <class V>
static inline void canvas_write_quad_vertices(V *r_vertices, const Vector2 *p_points, const Vector2 *p_uvs, const canvas_quad_lanes &p_colour) {
	for (int i = 0; i < 4; i += 2) {
		const canvas_quad_lanes points = canvas_load_point_pair(p_points + i), uvs = canvas_load_point_pair(p_uvs + i);
		const canvas_quad_lanes first = __builtin_shufflevector(points, uvs, 0, 1, 4, 5), second = __builtin_shufflevector(points, uvs, 2, 3, 6, 7);
		memcpy(&r_vertices[i].x, &first, sizeof(first));
		memcpy(&r_vertices[i].r, &p_colour, sizeof(p_colour));
		memcpy(&r_vertices[i + 1].x, &second, sizeof(second));
		memcpy(&r_vertices[i + 1].r, &p_colour, sizeof(p_colour));
	}
}

// Four points under p_xform, each as Matrix32::xform gives it (the same
// products and sums in the same order, two points a register).
static inline void canvas_xform_corners(const Matrix32 &p_xform, const Vector2 *p_points, Vector2 *r_placed) {
	const Vector2 &a = p_xform.cols[0], &b = p_xform.cols[1], &o = p_xform.cols[2];
	const canvas_quad_lanes across = { a.x, a.y, a.x, a.y }, down = { b.x, b.y, b.x, b.y }, origin = { o.x, o.y, o.x, o.y };
	for (int i = 0; i < 4; i += 2) {
		const canvas_quad_lanes pair = canvas_load_point_pair(p_points + i);
		const canvas_quad_lanes xs = __builtin_shufflevector(pair, pair, 0, 0, 2, 2), ys = __builtin_shufflevector(pair, pair, 1, 1, 3, 3);
		const canvas_quad_lanes placed = (across * xs + down * ys) + origin;
		memcpy(static_cast<void *>(r_placed + i), &placed, sizeof(placed));
	}
}

// _canvas_batch_moved_quad's work once the canvas program is known to be
// ready, in line for a run of rectangles.
inline void RasterizerGLES2::_canvas_batch_moved_quad_in_line(const Vector2 *p_coords, const Vector2 *p_uvs, Texture *const *p_span_texture) {
	static const int fan_indices[6] = { 0, 1, 2, 0, 2, 3 };
	Vector2 placed[4];
	canvas_xform_corners(canvas_batch_xform, p_coords, placed);
	const float left = placed[0].x, right = placed[1].x, top = placed[0].y, bottom = placed[2].y;
	const canvas_quad_lanes sides = { left, right, top, bottom };
	// A lane is 0 where its side is finite, else NaN.
	if (!canvas_lanes_all(sides - sides == 0)) {
		_draw_gui_primitive(4, p_coords, nullptr, p_uvs);
		return;
	}
	const float x0 = MIN(left, right), x1 = MAX(left, right), y0 = MIN(top, bottom), y1 = MAX(top, bottom);
	float texel_area = -1;
	if (canvas_texel_width) {
		const float limit = 8192;
		const canvas_quad_lanes texels = { p_uvs[0].x * canvas_texel_width, p_uvs[1].x * canvas_texel_width, p_uvs[0].y * canvas_texel_height, p_uvs[2].y * canvas_texel_height };
		// Across, the right side's offset must be the left's; down, the
		// bottom's the top's.
		const canvas_quad_lanes offsets = texels - sides;
		const canvas_quad_lanes firsts = { offsets[0], offsets[0], offsets[2], offsets[2] };
		if (canvas_lanes_all(canvas_lanes_whole_within(sides, limit) & canvas_lanes_whole_within(texels, limit) & (offsets == firsts)))
			texel_area = (x1 - x0) * (y1 - y0);
		else if (p_span_texture)
			texel_area = *p_span_texture ? _canvas_quad_span_area_of(*p_span_texture, placed, p_uvs) : -1;
		else
			texel_area = _canvas_quad_span_area(placed, p_uvs);
	}
	const bool magnified = canvas_mip_width && (texel_area >= 0 || _canvas_quad_magnified(placed, p_uvs, 4));
	const Rect2 box(x0, y0, x1 - x0, y1 - y0);
	_canvas_batch_append(4, placed, nullptr, p_uvs, fan_indices, 6, texel_area, true, magnified, &box);
}

// Whether a textured quad that is not texel-aligned still samples the same
// nearest as filtered: a rectangle on the screen axes whose texture
// coordinates follow one axis each (u with x, v with y) where, along each
// axis, either pixels map to texels by a whole translation (as in
// _canvas_quad_texel_area: each pixel centre on a texel centre) or the quad
// is magnified and the texels the filter can read are alike all along that
// axis for every line across it. A style box's stretched edges and flat
// centre are such quads. The filter's weights along an axis of equal texels
// sum to that texel, and nearest reads one of the same texels. Only for a
// single-level texture whose texels are kept (see probe_texels). Returns
// the quad's area in pixels, else -1.
float RasterizerGLES2::_canvas_quad_span_area(const Vector2 *p_placed, const Vector2 *p_uvs) {
	if (!canvas_texel_spans || !canvas_last_texture.is_valid())
		return -1;
	const Vector2 *p = p_placed, *uv = p_uvs;
	if (p[0].y != p[1].y || p[2].y != p[3].y || p[0].x != p[3].x || p[1].x != p[2].x)
		return -1;
	if (uv[0].y != uv[1].y || uv[2].y != uv[3].y || uv[0].x != uv[3].x || uv[1].x != uv[2].x)
		return -1;
	Texture *texture = _canvas_span_texture();
	return texture ? _canvas_quad_span_area_of(texture, p_placed, p_uvs) : -1;
}

// The bound texture when quads of it may sample spans (see
// _canvas_quad_span_area), else null.
RasterizerGLES2::Texture *RasterizerGLES2::_canvas_span_texture() {
	if (!canvas_texel_spans || !canvas_last_texture.is_valid())
		return nullptr;
	Texture *texture = texture_owner.get(canvas_last_texture);
	if (!texture || texture->probe_texels.empty() || texture->render_target)
		return nullptr;
	if (texture->flags & (VisualServer::TEXTURE_FLAG_MIPMAPS | VisualServer::TEXTURE_FLAG_ANISOTROPIC_FILTER))
		return nullptr;
	if (texture->probe_width != canvas_texel_width || texture->probe_height != canvas_texel_height)
		return nullptr;
	return texture;
}

// _canvas_quad_span_area past its checks of the bound texture, p_texture
// (what _canvas_span_texture answered).
float RasterizerGLES2::_canvas_quad_span_area_of(Texture *p_texture, const Vector2 *p_placed, const Vector2 *p_uvs) {
	const Vector2 *p = p_placed, *uv = p_uvs;
	if (p[0].y != p[1].y || p[2].y != p[3].y || p[0].x != p[3].x || p[1].x != p[2].x)
		return -1;
	if (uv[0].y != uv[1].y || uv[2].y != uv[3].y || uv[0].x != uv[3].x || uv[1].x != uv[2].x)
		return -1;
	Texture *texture = p_texture;
	const int size[2] = { texture->probe_width, texture->probe_height };
	const float pos[2][2] = { { p[0].x, p[1].x }, { p[0].y, p[3].y } };
	const float tex[2][2] = { { uv[0].x * canvas_texel_width, uv[1].x * canvas_texel_width }, { uv[0].y * canvas_texel_height, uv[3].y * canvas_texel_height } };
	const float limit = 8192;
	int box[4];
	bool aligned[2];
	for (int a = 0; a < 2; a++) {
		const float p0 = pos[a][0], p1 = pos[a][1], t0 = tex[a][0], t1 = tex[a][1];
		if (!(std::fabs(p0) <= limit) || !(std::fabs(p1) <= limit) || !(std::fabs(t0) <= limit) || !(std::fabs(t1) <= limit))
			return -1;
		if (p0 == p1)
			return 0; // no pixel drawn
		aligned[a] = whole_within(p0, limit) && whole_within(p1, limit) && whole_within(t0, limit) && whole_within(t1, limit) && t1 - p1 == t0 - p0;
		const float lo = MIN(t0, t1), hi = MAX(t0, t1);
		int first, last;
		if (aligned[a]) {
			first = (int)lo;
			last = (int)hi - 1;
		} else {
			// Magnified: no pixel step spans more than a texel, so GL
			// samples level 0 with the magnification filter.
			if (!(hi - lo <= std::fabs(p1 - p0)))
				return -1;
			// Bilinear reads one texel past a sample's own either side.
			first = (int)std::floor(lo) - 1;
			last = (int)std::floor(hi) + 1;
		}
		if (first < 0 || last >= size[a]) {
			if (_texture_wrap(texture) != GL_CLAMP_TO_EDGE)
				return -1;
			first = MAX(first, 0);
			last = MIN(last, size[a] - 1);
		}
		if (first > last)
			return -1;
		box[a] = first;
		box[a + 2] = last;
	}
	for (int a = 0; a < 2; a++) {
		if (!aligned[a] && !_texture_span_uniform(texture, box, a))
			return -1;
	}
	return std::fabs((pos[0][1] - pos[0][0]) * (pos[1][1] - pos[1][0]));
}

// Whether, in the kept texels' box p_box (first and last column, first and
// last row), every row (p_axis 0) or every column (p_axis 1) is one texel
// repeated.
bool RasterizerGLES2::_texture_span_uniform(Texture *p_texture, const int *p_box, int p_axis) {
	for (const Texture::ProbeSpan &span : p_texture->probe_spans) {
		if (span.axis == p_axis && span.box[0] == p_box[0] && span.box[1] == p_box[1] && span.box[2] == p_box[2] && span.box[3] == p_box[3])
			return span.uniform;
	}
	const uint8_t *texels = p_texture->probe_texels.ptr();
	const int pw = p_texture->probe_width;
	const auto texel = [&](int x, int y) {
		uint32_t value;
		memcpy(&value, texels + (size_t(y) * pw + x) * 4, 4);
		return value;
	};
	bool uniform = true;
	if (p_axis == 0) {
		for (int y = p_box[1]; y <= p_box[3] && uniform; y++) {
			const uint32_t first = texel(p_box[0], y);
			for (int x = p_box[0] + 1; x <= p_box[2] && uniform; x++)
				uniform = texel(x, y) == first;
		}
	} else {
		for (int y = p_box[1] + 1; y <= p_box[3] && uniform; y++) {
			for (int x = p_box[0]; x <= p_box[2] && uniform; x++)
				uniform = texel(x, y) == texel(x, p_box[1]);
		}
	}
	Texture::ProbeSpan &span = p_texture->probe_spans[p_texture->probe_span_next];
	p_texture->probe_span_next = (p_texture->probe_span_next + 1) % Texture::PROBE_SPANS;
	memcpy(span.box, p_box, sizeof(span.box));
	span.axis = p_axis;
	span.uniform = uniform;
	return uniform;
}

// Whether a magnified batch of this texture may be drawn from its base level
// (see canvas_mip_width): GL magnifies with the magnification filter, here
// linear, on the base level, which is what the minification filter set to
// linear reads.
bool RasterizerGLES2::_canvas_mipmaps_skippable(const Texture *p_texture) const {
	if (!canvas_base_level || !p_texture || !p_texture->active || p_texture->render_target || p_texture->target != GL_TEXTURE_2D)
		return false;
	if (use_anisotropic_filter && (p_texture->flags & VisualServer::TEXTURE_FLAG_ANISOTROPIC_FILTER))
		return false;
	return _texture_mipmapped(p_texture) && _texture_mag_filter(p_texture) == GL_LINEAR;
}

// Whether the triangles of a primitive (a triangle, or a quad as (0, 1, 2)
// and (0, 2, 3); corners in canvas space, which is pixels) map each pixel
// step along x and along y to at most one texel of the bound texture's
// storage. A triangle's map from pixels to texels is affine: with edges
// e1, e2 in pixels and f1, f2 in texels, its derivatives are F E^-1, and
// the footprint GL takes the level of detail from is the longer of its two
// columns. The test is on the columns times det(E), with no division; the
// slack (a level of detail within 1e-5 of zero) only covers rounding of a
// footprint of exactly one texel (a turned sprite at its size). A triangle
// of no area draws no pixel; NaN fails.
bool RasterizerGLES2::_canvas_quad_magnified(const Vector2 *p_placed, const Vector2 *p_uvs, int p_points) const {
	static const int corners[2][3] = { { 0, 1, 2 }, { 0, 2, 3 } };
	const float tw = canvas_mip_width, th = canvas_mip_height;
	for (int t = 0; t < (p_points == 4 ? 2 : 1); t++) {
		const int a = corners[t][0], b = corners[t][1], c = corners[t][2];
		const float e1x = p_placed[b].x - p_placed[a].x, e1y = p_placed[b].y - p_placed[a].y;
		const float e2x = p_placed[c].x - p_placed[a].x, e2y = p_placed[c].y - p_placed[a].y;
		const float f1u = (p_uvs[b].x - p_uvs[a].x) * tw, f1v = (p_uvs[b].y - p_uvs[a].y) * th;
		const float f2u = (p_uvs[c].x - p_uvs[a].x) * tw, f2v = (p_uvs[c].y - p_uvs[a].y) * th;
		const double det = (double)e1x * e2y - (double)e1y * e2x;
		if (det == 0)
			continue;
		// Derivatives times det: d/dx and d/dy of u and v.
		const double ux = (double)f1u * e2y - (double)f2u * e1y, vx = (double)f1v * e2y - (double)f2v * e1y;
		const double uy = (double)f2u * e1x - (double)f1u * e2x, vy = (double)f2v * e1x - (double)f1v * e2x;
		const double limit = det * det * (1 + 1e-5);
		if (!(ux * ux + vx * vx <= limit) || !(uy * uy + vy * vy <= limit))
			return false;
	}
	return true;
}

// _canvas_batch_add's work, in line where its callers know the counts.
// p_finite_box, when given, is the box of the placed positions, every one of
// them finite (their caller knows both).
inline void RasterizerGLES2::_canvas_batch_append(int p_vertex_count, const Vector2 *p_points, const Color *p_colors, const Vector2 *p_uvs, const int *p_indices, int p_index_count, float p_texel_area, bool p_placed, bool p_magnified, const Rect2 *p_finite_box) {
	// The batch primitives go to stays the current one throughout (drawing
	// the batches leaves it so).
	CanvasBatch &b = canvas_batches[canvas_batch_current];
	if (b.vertex_count + p_vertex_count > CANVAS_BATCH_MAX_VERTICES)
		_canvas_batch_flush_triangles();
	// A batch samples the texture bound when it starts (a direct draw may
	// have bound another since its last primitives).
	if (b.index_count == 0) {
		b.texture = canvas_last_texture;
		b.texel_width = canvas_last_texture.is_valid() ? canvas_texel_width : 0;
		b.texel_height = canvas_texel_height;
		// The white texture, or one whose every texel has alpha 255.
		const Texture *t = b.texture.is_valid() && texture_owner.owns(b.texture) ? texture_owner.get(b.texture) : nullptr;
		b.opaque = !b.texture.is_valid() || (t && t->active && t->probe_opaque);
	}
	// A triangle writes alpha 1 when its colours have alpha 1 and the
	// program multiplies them by nothing of less.
	if (b.opaque) {
		if (canvas_blend_mode != VisualServer::MATERIAL_BLEND_MODE_MIX || canvas_distance_field || (canvas_use_modulate && canvas_modulate.a < 1)) {
			b.opaque = false;
		} else if (p_colors) {
			for (int i = 0; i < p_vertex_count && b.opaque; i++)
				b.opaque = p_colors[i].a >= 1;
		} else {
			b.opaque = canvas_color.a >= 1;
		}
	}
	if (canvas_texel_width && canvas_last_texture.is_valid()) {
		// One batch, one filter. Aligned quads give the same pixels either
		// way, so only a quad that needs the filter ends a nearest batch: one
		// of much aligned area (a run of text) is drawn first; a few small
		// aligned quads (a style box's corners) take the filter instead of a
		// draw of their own.
		if (p_texel_area < 0 && b.sampling == CANVAS_SAMPLING_TEXEL && b.texel_area >= CANVAS_TEXEL_SPLIT_AREA)
			_canvas_batch_flush_triangles();
		_canvas_batch_count_texels(b, p_texel_area);
	}
	if (b.vertex_count + p_vertex_count > b.vertex_capacity) {
		const int capacity = MAX(b.vertex_count + p_vertex_count, MAX(1024, b.vertex_capacity * 2));
		b.vertices = (CanvasBatchVertex *)memrealloc(b.vertices, sizeof(CanvasBatchVertex) * capacity);
		b.vertex_capacity = capacity;
	}
	if (b.index_count + p_index_count > b.index_capacity) {
		const int capacity = MAX(b.index_count + p_index_count, MAX(1536, b.index_capacity * 2));
		b.indices = (uint16_t *)memrealloc(b.indices, sizeof(uint16_t) * capacity);
		b.index_capacity = capacity;
	}
	// The positions go where they are kept now, and the primitive's box in
	// canvas space is taken from them (a flush below empties the batch,
	// which only moves where they start). A placed quad of the current
	// colour whose box is given is written whole where it stays, below.
	const bool one_colour_quad = p_placed && p_finite_box && !p_colors && p_uvs && p_vertex_count == 4;
	CanvasBatchVertex *v = b.vertices + b.vertex_count;
	if (p_placed && !one_colour_quad) {
		for (int i = 0; i < p_vertex_count; i++) {
			v[i].x = p_points[i].x;
			v[i].y = p_points[i].y;
		}
	} else if (!p_placed) {
		// The vertex program's order: the extra transform, then the item's.
		const Matrix32 &xform = canvas_batch_xform;
		for (int i = 0; i < p_vertex_count; i++) {
			Vector2 pos = p_points[i];
			if (!canvas_batch_extra_identity)
				pos = canvas_batch_extra.xform(pos);
			pos = xform.xform(pos);
			v[i].x = pos.x;
			v[i].y = pos.y;
		}
	}
	float spread = 0; // stays 0 while every position is finite, else NaN
	Rect2 box;
	if (p_finite_box) {
		box = *p_finite_box;
	} else {
		float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
		for (int i = 0; i < p_vertex_count; i++) {
			x0 = MIN(x0, v[i].x);
			y0 = MIN(y0, v[i].y);
			x1 = MAX(x1, v[i].x);
			y1 = MAX(y1, v[i].y);
			spread += (v[i].x - v[i].x) + (v[i].y - v[i].y);
		}
		box = Rect2(x0, y0, x1 - x0, y1 - y0);
	}
	const auto meets = [&](const Rect2 &p_box) { return boxes_meet(box, p_box); };
	// Joining the batch drawn first: it must meet nothing of the other.
	// When it does, the two may trade places instead, so that it joins the
	// batch drawn second, as long as what the first holds meets nothing of
	// the other (their order then changes no pixel): a button's label after
	// the next button's box, say, with the labels' batch drawn first.
	const CanvasBatch &other = canvas_batches[canvas_batch_current ^ 1];
	if (canvas_batch_current == canvas_batch_first && other.index_count && meets(other.box) && _canvas_batch_box_meets_known(canvas_batch_current ^ 1, box)) {
		bool apart = !b.boxes_full && b.index_count;
		for (int i = 0; apart && i < b.box_count; i++)
			apart = !_canvas_batch_box_meets(other, b.boxes[i]);
		if (apart)
			canvas_batch_first = canvas_batch_current ^ 1;
		else
			_canvas_batch_flush_triangles();
	}
	if (canvas_line_count && meets(canvas_lines_box)) {
		// A triangle over a waiting line must be drawn after it.
		for (int i = 0; i < canvas_line_count; i++) {
			if (meets(canvas_line_boxes[i])) {
				_canvas_batch_flush();
				break;
			}
		}
	}
	const int base = b.vertex_count;
	if (one_colour_quad) {
		v = b.vertices + base;
	} else if (v != b.vertices + base) {
		// Drawn: the batch starts again at its first vertex.
		memmove(b.vertices + base, v, sizeof(CanvasBatchVertex) * p_vertex_count);
		v = b.vertices + base;
	}
	b.box = b.index_count ? canvas_box_union(b.box, box) : box;
	_canvas_batch_keep_box(b, box);
	if (!(spread == 0))
		b.finite = false;
	b.stamp++;
	const Color *colors = p_colors ? p_colors : &canvas_color;
	const int color_step = p_colors ? 1 : 0;
	if (one_colour_quad) {
		static_assert(offsetof(CanvasBatchVertex, u) == 2 * sizeof(float) && offsetof(CanvasBatchVertex, r) == 4 * sizeof(float), "position, UV, colour");
		const canvas_quad_lanes colour = { canvas_color.r, canvas_color.g, canvas_color.b, canvas_color.a };
		canvas_write_quad_vertices(v, p_points, p_uvs, colour);
	} else {
		for (int i = 0; i < p_vertex_count; i++) {
			const Color &c = colors[i * color_step];
			v[i].r = c.r;
			v[i].g = c.g;
			v[i].b = c.b;
			v[i].a = c.a;
		}
	}
	if (one_colour_quad) {
		// Written with the colours above.
	} else if (p_uvs) {
		for (int i = 0; i < p_vertex_count; i++) {
			v[i].u = p_uvs[i].x;
			v[i].v = p_uvs[i].y;
		}
	} else {
		for (int i = 0; i < p_vertex_count; i++)
			v[i].u = v[i].v = 0;
	}
	uint16_t *index = b.indices + b.index_count;
	if (p_indices) {
		for (int i = 0; i < p_index_count; i++)
			index[i] = (uint16_t)(base + p_indices[i]);
	} else {
		for (int i = 0; i < p_index_count; i++)
			index[i] = (uint16_t)(base + i);
	}
	if (!p_magnified)
		b.base_level = false;
	b.vertex_count += p_vertex_count;
	b.index_count += p_index_count;
}

void RasterizerGLES2::_canvas_batch_add(int p_vertex_count, const Vector2 *p_points, const Color *p_colors, const Vector2 *p_uvs, const int *p_indices, int p_index_count, float p_texel_area, bool p_placed, bool p_magnified) {
	_canvas_batch_append(p_vertex_count, p_points, p_colors, p_uvs, p_indices, p_index_count, p_texel_area, p_placed, p_magnified);
}

// Whether p_box may meet a triangle of p_batch: its union, then its kept
// boxes a group at a time; past the kept boxes, the union alone answers.
bool RasterizerGLES2::_canvas_batch_box_meets(const CanvasBatch &p_batch, const Rect2 &p_box) {
	if (!p_batch.index_count || !boxes_meet(p_box, p_batch.box))
		return false;
	if (p_batch.boxes_full)
		return true;
	for (int g = 0; g * CANVAS_BATCH_BOX_GROUP < p_batch.box_count; g++) {
		if (!boxes_meet(p_box, p_batch.box_groups[g]))
			continue;
		const int end = MIN(p_batch.box_count, (g + 1) * CANVAS_BATCH_BOX_GROUP);
		for (int i = g * CANVAS_BATCH_BOX_GROUP; i < end; i++) {
			if (boxes_meet(p_box, p_batch.boxes[i]))
				return true;
		}
	}
	return false;
}

// _canvas_batch_box_meets, answered without the lookup for a box inside the
// clear box while the batch is as it was when that was found clear. Whether
// two boxes may share a pixel centre only grows with either (their sides'
// order and the touching sides are read as values), so a box inside one
// that meets none of the batch's boxes, group unions or union meets none
// either: the answer is the lookup's.
bool RasterizerGLES2::_canvas_batch_box_meets_known(int p_batch, const Rect2 &p_box) const {
	const CanvasBatch &batch = canvas_batches[p_batch];
	if (canvas_clear_batch == p_batch && batch.stamp == canvas_clear_stamp) {
		const Rect2 &c = canvas_clear_box;
		if (p_box.pos.x >= c.pos.x && p_box.pos.y >= c.pos.y && p_box.pos.x + p_box.size.width <= c.pos.x + c.size.width && p_box.pos.y + p_box.size.height <= c.pos.y + c.size.height)
			return false;
	}
	return _canvas_batch_box_meets(batch, p_box);
}

// Before the pieces of a style box (p_rect and p_margins, of an item that is
// only moved) join the batch drawn first, the box round all of them is
// looked up once against the other batch; found clear, it answers the
// pieces' own lookups (see _canvas_batch_box_meets_known). It is taken from
// the pieces' sides two pixels out, far more than the rounding of the sums
// that place them anywhere in the range allowed (2^18 either way, where a
// float's step is at most 1/32).
void RasterizerGLES2::_canvas_batch_find_clear_box(const Rect2 &p_rect, const float *p_margins) {
	const int other_index = canvas_batch_current ^ 1;
	const CanvasBatch &other = canvas_batches[other_index];
	if (canvas_batch_current != canvas_batch_first || !other.index_count || other.boxes_full)
		return;
	const float x = p_rect.pos.x, y = p_rect.pos.y, w = p_rect.size.width, h = p_rect.size.height;
	const float l = p_margins[0], t = p_margins[1], r = p_margins[2], b = p_margins[3];
	const float xs[4] = { x, x + l, x + w - r, x + w }, ys[4] = { y, y + t, y + h - b, y + h };
	const Vector2 &origin = canvas_batch_xform.cols[2];
	const float limit = 1 << 18;
	float x0 = limit, x1 = -limit, y0 = limit, y1 = -limit;
	for (int i = 0; i < 4; i++) {
		// NaN fails the range and ends the search.
		if (!(std::fabs(xs[i]) <= limit && std::fabs(ys[i]) <= limit && std::fabs(xs[i] + origin.x) <= limit && std::fabs(ys[i] + origin.y) <= limit))
			return;
		x0 = MIN(x0, xs[i]);
		x1 = MAX(x1, xs[i]);
		y0 = MIN(y0, ys[i]);
		y1 = MAX(y1, ys[i]);
	}
	const Rect2 box(x0 + origin.x - 2, y0 + origin.y - 2, (x1 - x0) + 4, (y1 - y0) + 4);
	if (!boxes_meet(box, other.box) || _canvas_batch_box_meets(other, box))
		return;
	canvas_clear_box = box;
	canvas_clear_batch = other_index;
	canvas_clear_stamp = other.stamp;
}

// A sampled primitive joining batch r_batch: p_texel_area of aligned quad
// (a nearest batch's area), or -1 for one that needs the filter. A nearest
// batch of much area is drawn first by the caller (see _canvas_batch_append).
inline void RasterizerGLES2::_canvas_batch_count_texels(CanvasBatch &r_batch, float p_texel_area) {
	if (p_texel_area >= 0) {
		if (r_batch.sampling == CANVAS_SAMPLING_ANY) {
			r_batch.sampling = CANVAS_SAMPLING_TEXEL;
			r_batch.texel_area = 0;
		}
		r_batch.texel_area += p_texel_area;
	} else {
		r_batch.sampling = CANVAS_SAMPLING_FILTERED;
	}
}

// Keeps a triangle's box among the batch's (see CANVAS_BATCH_MAX_BOXES).
// Merging only ever grows the boxes, so a lookup may find a meeting that is
// not there (and draw a batch early), never miss one. A box with NaN is
// kept as it is: it meets everything.
inline void RasterizerGLES2::_canvas_batch_keep_box(CanvasBatch &r_batch, const Rect2 &p_box) {
	if (r_batch.boxes_full)
		return;
	if (r_batch.box_count) {
		Rect2 &last = r_batch.boxes[r_batch.box_count - 1];
		Rect2 both;
		if (canvas_box_merges(last, p_box, both)) {
			last = both;
			Rect2 &group = r_batch.box_groups[(r_batch.box_count - 1) / CANVAS_BATCH_BOX_GROUP];
			group = canvas_box_union(group, p_box);
			return;
		}
	}
	_canvas_batch_add_box(r_batch, p_box);
}

// _canvas_batch_keep_box for a box that does not merge into the last kept.
void RasterizerGLES2::_canvas_batch_add_box(CanvasBatch &r_batch, const Rect2 &p_box) {
	if (r_batch.box_count == CANVAS_BATCH_MAX_BOXES) {
		r_batch.boxes_full = true;
		return;
	}
	const int i = r_batch.box_count++;
	r_batch.boxes[i] = p_box;
	Rect2 &group = r_batch.box_groups[i / CANVAS_BATCH_BOX_GROUP];
	group = (i % CANVAS_BATCH_BOX_GROUP) ? canvas_box_union(group, p_box) : p_box;
}

void RasterizerGLES2::_canvas_batch_flush() {
	_canvas_batch_flush_triangles();
	_canvas_lines_flush();
}

// Draws the waiting batches, the first one first, and binds the canvas
// texture again.
void RasterizerGLES2::_canvas_batch_flush_triangles() {
	RID bound = canvas_texture_lagging ? canvas_gl_texture : canvas_last_texture;
	canvas_texture_lagging = false;
	const int first = canvas_batch_first;
	_canvas_batch_draw(canvas_batches[first], bound);
	_canvas_batch_draw(canvas_batches[first ^ 1], bound);
	canvas_batch_first = canvas_batch_current;
	if (bound != canvas_last_texture) {
		const Texture *texture = canvas_last_texture.is_valid() ? texture_owner.get(canvas_last_texture) : nullptr;
		glBindTexture(GL_TEXTURE_2D, texture && texture->active ? texture->tex_id : white_tex);
	}
}

void RasterizerGLES2::_canvas_batch_draw(CanvasBatch &p_batch, RID &r_bound) {
	const CanvasBatchSampling sampling = p_batch.sampling;
	const bool magnified = p_batch.base_level;
	const bool finite = p_batch.finite;
	p_batch.sampling = CANVAS_SAMPLING_ANY;
	p_batch.base_level = true;
	p_batch.box_count = 0;
	p_batch.boxes_full = false;
	p_batch.finite = true;
	p_batch.stamp++;
	if (p_batch.index_count == 0) {
		p_batch.vertex_count = 0;
		return;
	}
	Texture *texture = p_batch.texture.is_valid() ? texture_owner.get(p_batch.texture) : nullptr;
	if (p_batch.texture != r_bound) {
		glBindTexture(GL_TEXTURE_2D, texture && texture->active ? texture->tex_id : white_tex);
		r_bound = p_batch.texture;
	}
	// Positions are in canvas space already.
	canvas_shader.set_uniform(CS::MODELVIEW_MATRIX, identity_2d);
	canvas_shader.set_uniform(CS::EXTRA_MATRIX, identity_2d);
	canvas_batch_xform_uploaded = false;
	if (!canvas_batch_vbo)
		glGenBuffers(1, &canvas_batch_vbo);
	if (!canvas_batch_ibo)
		glGenBuffers(1, &canvas_batch_ibo);
	glBindBuffer(GL_ARRAY_BUFFER, canvas_batch_vbo);
	glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)p_batch.vertex_count * sizeof(CanvasBatchVertex), p_batch.vertices, GL_STREAM_DRAW);
	const GLsizei stride = sizeof(CanvasBatchVertex);
	glEnableVertexAttribArray(0);
	glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, (const void *)offsetof(CanvasBatchVertex, x));
	glEnableVertexAttribArray(3);
	glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, (const void *)offsetof(CanvasBatchVertex, r));
	glEnableVertexAttribArray(4);
	glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, (const void *)offsetof(CanvasBatchVertex, u));
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, canvas_batch_ibo);
	glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)p_batch.index_count * sizeof(uint16_t), p_batch.indices, GL_STREAM_DRAW);
	// The texture keeps its own filters for every other draw.
	const Texture *texel_texture = (sampling == CANVAS_SAMPLING_TEXEL && p_batch.texel_width && texture && texture->active) ? texture : nullptr;
	const Texture *base_texture = (!texel_texture && magnified && _canvas_mipmaps_skippable(texture)) ? texture : nullptr;
	if (texel_texture) {
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	} else if (base_texture) {
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	} else if (texture && texture->active) {
		_texture_make_mipmaps(texture); // a triangle of the batch may minify it
	}
	// Mixing a source of alpha 1 writes the source, bit for bit, in every
	// channel (alpha too, in either of the mixing functions): an opaque
	// batch is drawn with blending off, which spares the rasterizer reading
	// the target under every pixel.
	// (The texture is asked again: new data may have come since.)
	const bool texture_opaque = texture ? texture->active && texture->probe_opaque : true;
	const bool unblended = p_batch.opaque && texture_opaque && canvas_opaque_unblended && canvas_blend_enabled && canvas_blend_mode == VisualServer::MATERIAL_BLEND_MODE_MIX;
	if (unblended) {
		glDisable(GL_BLEND);
		canvas_opaque_draws++;
	}
	// The variant reads no modulate colour of its own: only without one.
	const bool in_canvas = canvas_in_canvas_program && finite && p_batch.vertex_count >= CANVAS_IN_CANVAS_MIN_VERTICES && !canvas_use_modulate && _canvas_ready() && _canvas_bind_in_canvas_program();
	glDrawElements(GL_TRIANGLES, p_batch.index_count, GL_UNSIGNED_SHORT, nullptr);
	render_info.draw_calls++;
	if (in_canvas) {
		canvas_shader.set_conditional(CS::VERTEX_IN_CANVAS, false);
		canvas_shader.bind();
		canvas_in_canvas_draws++;
	}
	if (unblended)
		glEnable(GL_BLEND);
	if (texel_texture) {
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _texture_min_filter(texel_texture));
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, _texture_mag_filter(texel_texture));
		canvas_texel_draws++;
	} else if (base_texture) {
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _texture_min_filter(base_texture));
		canvas_base_level_draws++;
	}
	// Client-memory draws follow: no buffer bound, and no array left
	// pointing into ours.
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	glDisableVertexAttribArray(3);
	glDisableVertexAttribArray(4);
	p_batch.vertex_count = 0;
	p_batch.index_count = 0;
}

// Binds the variant of the bound canvas program whose positions are in
// canvas space already (see CANVAS_IN_CANVAS_MIN_VERTICES), with the
// projection it reads; the program's other uniforms keep their values for
// the draws after. False, with the program as it was, when the variant
// cannot be drawn with.
bool RasterizerGLES2::_canvas_bind_in_canvas_program() {
	canvas_shader.set_conditional(CS::VERTEX_IN_CANVAS, true);
	canvas_shader.bind();
	if (_canvas_ready()) {
		canvas_shader.set_uniform(CS::PROJECTION_MATRIX, canvas_transform);
		return true;
	}
	canvas_shader.set_conditional(CS::VERTEX_IN_CANVAS, false);
	canvas_shader.bind();
	return false;
}

// Draws the waiting lines: positions in canvas space, a colour per vertex,
// the white texture (the batch's texture is bound again after). The
// texture coordinates (all 0: the white texel) go as an array too, so the
// lines hand the GL the same arrays as the triangle batches: a software GL
// compiles its vertex fetch anew for every new set of arrays, and the first
// lines of a game (a list's guides, say) would pay that mid-frame.
void RasterizerGLES2::_canvas_lines_flush() {
	if (canvas_line_count == 0)
		return;
	canvas_shader.set_uniform(CS::MODELVIEW_MATRIX, identity_2d);
	canvas_shader.set_uniform(CS::EXTRA_MATRIX, identity_2d);
	canvas_batch_xform_uploaded = false;
	glBindTexture(GL_TEXTURE_2D, white_tex);
	glLineWidth(canvas_lines_width);
	const GLsizei stride = sizeof(CanvasBatchVertex);
	glEnableVertexAttribArray(0);
	glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, &canvas_lines[0].x);
	glEnableVertexAttribArray(3);
	glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, &canvas_lines[0].r);
	glEnableVertexAttribArray(4);
	glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, &canvas_lines[0].u);
	for (int i = 1; i <= 2; i++)
		glDisableVertexAttribArray(i);
	glDrawArrays(GL_LINES, 0, canvas_line_count * 2);
	render_info.draw_calls++;
	glDisableVertexAttribArray(3);
	glDisableVertexAttribArray(4);
	canvas_line_count = 0;
	const Texture *texture = canvas_last_texture.is_valid() ? texture_owner.get(canvas_last_texture) : nullptr;
	glBindTexture(GL_TEXTURE_2D, texture && texture->active ? texture->tex_id : white_tex);
}

// Adds a line of the playing item to the waiting lines; false when it must
// be drawn on its own (a transform that is not a translation, a position
// that is not finite).
bool RasterizerGLES2::_canvas_batch_line(const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width) {
	const Matrix32 &item = canvas_batch_xform;
	if (item.cols[0] != Vector2(1, 0) || item.cols[1] != Vector2(0, 1))
		return false;
	if (!canvas_batch_extra_identity && (canvas_batch_extra.cols[0] != Vector2(1, 0) || canvas_batch_extra.cols[1] != Vector2(0, 1)))
		return false;
	const Vector2 a = _canvas_batch_point(p_from), b = _canvas_batch_point(p_to);
	if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
		return false;
	if (canvas_line_count == CANVAS_MAX_PENDING_LINES || (canvas_line_count && p_width != canvas_lines_width))
		_canvas_batch_flush();
	canvas_lines_width = p_width;
	// What a line of this width can light: half its width and a pixel
	// around the segment.
	const float reach = p_width * 0.5f + 1;
	const Rect2 box(MIN(a.x, b.x) - reach, MIN(a.y, b.y) - reach, std::fabs(b.x - a.x) + 2 * reach, std::fabs(b.y - a.y) + 2 * reach);
	canvas_lines_box = canvas_line_count ? canvas_lines_box.merge(box) : box;
	canvas_line_boxes[canvas_line_count] = box;
	CanvasBatchVertex *v = canvas_lines + canvas_line_count * 2;
	const Vector2 ends[2] = { a, b };
	for (int i = 0; i < 2; i++) {
		v[i].x = ends[i].x;
		v[i].y = ends[i].y;
		v[i].u = v[i].v = 0;
		v[i].r = p_color.r;
		v[i].g = p_color.g;
		v[i].b = p_color.b;
		v[i].a = p_color.a;
	}
	canvas_line_count++;
	return true;
}

void RasterizerGLES2::_canvas_batch_direct() {
	_canvas_batch_flush();
	if (!canvas_batch_xform_uploaded) {
		canvas_shader.set_uniform(CS::MODELVIEW_MATRIX, canvas_batch_xform);
		canvas_shader.set_uniform(CS::EXTRA_MATRIX, canvas_batch_extra);
		canvas_batch_xform_uploaded = true;
	}
}

void RasterizerGLES2::_canvas_batch_release() {
	for (CanvasBatch &b : canvas_batches) {
		if (b.vertices)
			memfree(b.vertices);
		if (b.indices)
			memfree(b.indices);
		b.vertices = nullptr;
		b.indices = nullptr;
		b.vertex_count = b.vertex_capacity = 0;
		b.index_count = b.index_capacity = 0;
		b.box_count = 0;
		b.boxes_full = false;
		b.stamp++;
	}
}

/* FLAT REGIONS */

// A style box's centre is most of a panel's pixels, and sampling it (a
// filtered texture read per pixel) costs a software rasterizer several times
// a flat fill. When every texel the samples can reach is one opaque colour,
// each sample returns that colour exactly (a filter's weights over equal
// texels sum to the texel), so the centre is drawn as a quad of that colour
// with the white texture: the same bytes. Opaque, it needs no blending
// either (source alpha 1 with ONE_MINUS_SRC_ALPHA keeps the source exactly),
// which lets the rasterizer skip what the quad covers (a clear before it).

// The texels that sampling p_region (in texels) can read, as r_box (first
// and last column, first and last row); false when that cannot be told from
// the kept texels. Bilinear filtering reads one texel past a sample's own on
// each side, so the box runs one beyond the region; past the texture's edge
// they are the edge's texels when the texture clamps, and the answer is no
// when it wraps.
bool RasterizerGLES2::_texture_region_texels(Texture *p_texture, const Rect2 &p_region, int *r_box) {
	if (p_texture->probe_texels.empty() || p_texture->render_target)
		return false;
	// Mipmaps and anisotropic filtering read wider footprints; a texture
	// whose storage was resized has other texels than its reported size.
	if (p_texture->flags & (VisualServer::TEXTURE_FLAG_MIPMAPS | VisualServer::TEXTURE_FLAG_ANISOTROPIC_FILTER))
		return false;
	const int pw = p_texture->probe_width, ph = p_texture->probe_height;
	if (pw != p_texture->width || ph != p_texture->height || pw != p_texture->alloc_width || ph != p_texture->alloc_height)
		return false;
	const float a = p_region.pos.x, b = p_region.pos.y;
	const float c = p_region.pos.x + p_region.size.width, d = p_region.pos.y + p_region.size.height;
	if (!(p_region.size.width > 0) || !(p_region.size.height > 0) || !std::isfinite(c) || !std::isfinite(d) || !std::isfinite(a) || !std::isfinite(b))
		return false;
	if (a < -2 || b < -2 || c > pw + 2 || d > ph + 2)
		return false;
	int x0 = (int)std::floor(a) - 1, y0 = (int)std::floor(b) - 1;
	int x1 = (int)std::floor(c) + 1, y1 = (int)std::floor(d) + 1;
	if (x0 < 0 || y0 < 0 || x1 >= pw || y1 >= ph) {
		if (_texture_wrap(p_texture) != GL_CLAMP_TO_EDGE)
			return false;
		x0 = MAX(x0, 0);
		y0 = MAX(y0, 0);
		x1 = MIN(x1, pw - 1);
		y1 = MIN(y1, ph - 1);
	}
	r_box[0] = x0;
	r_box[1] = y0;
	r_box[2] = x1;
	r_box[3] = y1;
	return true;
}

// Whether every texel that sampling p_region (in texels) can read is the
// same colour with alpha 255; r_color is that colour.
bool RasterizerGLES2::_texture_region_opaque_flat(Texture *p_texture, const Rect2 &p_region, Color &r_color) {
	int box[4];
	if (!_texture_region_texels(p_texture, p_region, box))
		return false;
	const int pw = p_texture->probe_width;
	const int x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
	int *cached = p_texture->probe_region;
	if (cached[0] != x0 || cached[1] != y0 || cached[2] != x1 || cached[3] != y1) {
		const uint8_t *texels = p_texture->probe_texels.ptr();
		uint32_t first;
		memcpy(&first, texels + (y0 * pw + x0) * 4, 4);
		bool flat = texels[(y0 * pw + x0) * 4 + 3] == 255;
		for (int y = y0; y <= y1 && flat; y++) {
			for (int x = x0; x <= x1; x++) {
				uint32_t texel;
				memcpy(&texel, texels + (y * pw + x) * 4, 4);
				if (texel != first) {
					flat = false;
					break;
				}
			}
		}
		cached[0] = x0;
		cached[1] = y0;
		cached[2] = x1;
		cached[3] = y1;
		p_texture->probe_region_flat = flat;
		p_texture->probe_region_rgba = first;
	}
	if (!p_texture->probe_region_flat)
		return false;
	uint8_t rgba[4];
	memcpy(rgba, &p_texture->probe_region_rgba, 4);
	r_color = Color(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, 1.0f);
	return true;
}

// Whether every texel that sampling p_region can read has alpha 0: then
// every sample is (r, g, b, 0) (a filter's weights over texels of alpha 0
// sum to alpha 0), whatever the colours.
bool RasterizerGLES2::_texture_region_clear(Texture *p_texture, const Rect2 &p_region) {
	int box[4];
	if (!_texture_region_texels(p_texture, p_region, box))
		return false;
	int *cached = p_texture->probe_clear_region;
	if (cached[0] != box[0] || cached[1] != box[1] || cached[2] != box[2] || cached[3] != box[3]) {
		const uint8_t *texels = p_texture->probe_texels.ptr();
		const int pw = p_texture->probe_width;
		bool clear = true;
		for (int y = box[1]; y <= box[3] && clear; y++) {
			for (int x = box[0]; x <= box[2]; x++) {
				if (texels[(y * pw + x) * 4 + 3] != 0) {
					clear = false;
					break;
				}
			}
		}
		memcpy(cached, box, sizeof(box));
		p_texture->probe_region_clear = clear;
	}
	return p_texture->probe_region_clear;
}

// A style box whose centre samples only texels of alpha 0 (a focus frame,
// a hollow border) changes no pixel there: the colour times the texture has
// alpha 0 whatever the modulate, and mixing, adding or subtracting a source
// of alpha 0 leaves every channel of the target as it was, bit for bit. So
// the centre is not drawn: at a control's size it is most of the box's
// pixels, each a filtered read and a blend. Only for the plain program of an
// open batch (no light pass, no custom code) without a distance field.
bool RasterizerGLES2::_canvas_center_invisible(Texture *p_texture, const Rect2 &p_src_region) {
	if (!canvas_flat_regions || !canvas_batch_open || canvas_distance_field)
		return false;
	if (canvas_blend_mode != VisualServer::MATERIAL_BLEND_MODE_MIX && canvas_blend_mode != VisualServer::MATERIAL_BLEND_MODE_ADD && canvas_blend_mode != VisualServer::MATERIAL_BLEND_MODE_SUB)
		return false;
	return _texture_region_clear(p_texture, p_src_region);
}

// Draws a style box's centre as its flat colour when that gives the
// sampled picture: the plain program of an open batch (no light pass, no
// custom code, no distance field, no canvas modulate), mixing, an unmodulated
// box, and an opaque flat region. False (nothing drawn) otherwise.
bool RasterizerGLES2::_canvas_flat_center_allowed(const Color &p_modulate) const {
	if (!canvas_flat_regions || !canvas_batch_open || canvas_use_modulate || canvas_distance_field || canvas_blend_mode != VisualServer::MATERIAL_BLEND_MODE_MIX)
		return false;
	return p_modulate == Color(1, 1, 1, 1) && canvas_opacity == 1.0f;
}

bool RasterizerGLES2::_canvas_draw_flat_center(Texture *p_texture, const Rect2 &p_rect, const Rect2 &p_src_region, const Color &p_modulate) {
	if (!_canvas_flat_center_allowed(p_modulate))
		return false;
	if (!(p_rect.size.width > 0) || !(p_rect.size.height > 0))
		return false;
	// The quad of its own ends the batch before and after it: for a small
	// centre (a button's) those draws cost more than its sampled, blended
	// pixels, and it is sampled with its edges.
	const Vector2 a = _canvas_batch_point(p_rect.pos), b = _canvas_batch_point(p_rect.pos + p_rect.size);
	const Vector2 c = _canvas_batch_point(Vector2(p_rect.pos.x + p_rect.size.width, p_rect.pos.y)), d = _canvas_batch_point(Vector2(p_rect.pos.x, p_rect.pos.y + p_rect.size.height));
	const float x0 = MAX(MIN(MIN(a.x, b.x), MIN(c.x, d.x)), 0.0f), x1 = MIN(MAX(MAX(a.x, b.x), MAX(c.x, d.x)), (float)viewport.width);
	const float y0 = MAX(MIN(MIN(a.y, b.y), MIN(c.y, d.y)), 0.0f), y1 = MIN(MAX(MAX(a.y, b.y), MAX(c.y, d.y)), (float)viewport.height);
	if (!((x1 - x0) * (y1 - y0) >= CANVAS_FLAT_MIN_AREA) || x1 <= x0 || y1 <= y0)
		return false;
	Color flat;
	if (!_texture_region_opaque_flat(p_texture, p_src_region, flat))
		return false;
	// The edges drawn so far sample the style box's texture.
	_bind_canvas_texture(RID());
	const bool blend = canvas_blend_enabled;
	if (blend) {
		_canvas_batch_flush();
		glDisable(GL_BLEND);
	}
	const Color color = canvas_color;
	_canvas_set_color(flat);
	_draw_quad(p_rect);
	if (blend) {
		_canvas_batch_flush();
		glEnable(GL_BLEND);
	}
	_canvas_set_color(color);
	return true;
}

// A style box that covers the whole viewport with an opaque texture hides
// everything drawn before it. When its centre is flat, the viewport is
// cleared to the centre's colour before the edges are drawn and the centre
// is not drawn: a clear is the cheapest fill there is. The nine parts tile
// the box (shared edges give every pixel to one part), so each pixel is an
// edge's opaque texel, as before, or the centre's colour. Only for a clear
// that is the viewport's: no clip inside it, the viewport the whole
// framebuffer, every channel written, the box placed by translations alone.
bool RasterizerGLES2::_canvas_clear_under_style_box(Texture *p_texture, const Rect2 &p_rect, const Rect2 &p_src_region, const Color &p_modulate) {
	if (!p_texture->probe_opaque || !_canvas_flat_center_allowed(p_modulate) || using_canvas_bg)
		return false;
	const Matrix32 &item = canvas_batch_xform;
	const Matrix32 &extra = canvas_batch_extra;
	if (item.cols[0] != Vector2(1, 0) || item.cols[1] != Vector2(0, 1) || extra.cols[0] != Vector2(1, 0) || extra.cols[1] != Vector2(0, 1))
		return false;
	// The corners as the batch computes them: the extra offset, then the
	// item's.
	const float x0 = (p_rect.pos.x + extra.cols[2].x) + item.cols[2].x;
	const float y0 = (p_rect.pos.y + extra.cols[2].y) + item.cols[2].y;
	const float x1 = ((p_rect.pos.x + p_rect.size.width) + extra.cols[2].x) + item.cols[2].x;
	const float y1 = ((p_rect.pos.y + p_rect.size.height) + extra.cols[2].y) + item.cols[2].y;
	if (!(x0 <= 0) || !(y0 <= 0) || !(x1 >= viewport.width) || !(y1 >= viewport.height))
		return false;
	const float l = p_src_region.pos.x, t = p_src_region.pos.y;
	const float r = p_texture->width - (p_src_region.pos.x + p_src_region.size.width);
	const float b = p_texture->height - (p_src_region.pos.y + p_src_region.size.height);
	// Margins that overlap leave no centre of their own.
	if (!(p_rect.size.width - l - r > 0) || !(p_rect.size.height - t - b > 0))
		return false;
	if (current_rt) {
		if (viewport.x != 0 || viewport.y != 0 || viewport.width != current_rt->width || viewport.height != current_rt->height)
			return false;
	} else if (viewport.x != 0 || viewport.y != 0 || viewport.width != window_size.width || viewport.height != window_size.height) {
		return false;
	}
	// A clip that holds the whole viewport clips nothing of the box.
	const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
	GLint clip[4] = { 0, 0, 0, 0 };
	if (scissor) {
		glGetIntegerv(GL_SCISSOR_BOX, clip);
		if (clip[0] > 0 || clip[1] > 0 || clip[0] + clip[2] < viewport.width || clip[1] + clip[3] < viewport.height)
			return false;
	}
	Color flat;
	if (!_texture_region_opaque_flat(p_texture, p_src_region, flat))
		return false;
	// What waits in the batch is under the box: it is drawn, then cleared.
	_canvas_batch_flush();
	// The viewport is the framebuffer; a window larger than it was told
	// keeps the rest.
	glEnable(GL_SCISSOR_TEST);
	glScissor(0, 0, viewport.width, viewport.height);
	glClearColor(flat.r, flat.g, flat.b, flat.a);
	glClear(GL_COLOR_BUFFER_BIT);
	if (scissor)
		glScissor(clip[0], clip[1], clip[2], clip[3]);
	else
		glDisable(GL_SCISSOR_TEST);
	return true;
}

/* PRIMITIVES */

// A primitive drawn on its own may minify the bound canvas texture (its
// magnification is only worked out for batches).
void RasterizerGLES2::_canvas_direct_draw_mipmaps() {
	if (!canvas_last_texture.is_valid() || !texture_owner.owns(canvas_last_texture))
		return;
	Texture *texture = texture_owner.get(canvas_last_texture);
	if (texture->active && texture->mipmaps_pending)
		_texture_make_mipmaps(texture);
}

void RasterizerGLES2::_draw_gui_primitive(int p_points, const Vector2 *p_vertices, const Color *p_colors, const Vector2 *p_uvs) {
	static const GLenum prim[5] = { GL_POINTS, GL_POINTS, GL_LINES, GL_TRIANGLES, GL_TRIANGLE_FAN };
	// A fan of four is the triangles (0, 1, 2) and (0, 2, 3).
	static const int fan_indices[6] = { 0, 1, 2, 0, 2, 3 };
	CHECK_COND(p_points < 1 || p_points > 4);
	if (!_canvas_ready())
		return;
	if (canvas_batch_open) {
		// With a texture bound and no UVs, GL samples at attribute 4's
		// current value: such a primitive is drawn on its own.
		if (p_points >= 3 && (p_uvs || !canvas_last_texture.is_valid())) {
			// Placed as _canvas_batch_point places them.
			Vector2 placed[4];
			const Matrix32 &xform = canvas_batch_xform;
			if (canvas_batch_extra_identity) {
				for (int i = 0; i < p_points; i++)
					placed[i] = xform.xform(p_vertices[i]);
			} else {
				for (int i = 0; i < p_points; i++)
					placed[i] = xform.xform(canvas_batch_extra.xform(p_vertices[i]));
			}
			float texel_area = (canvas_texel_width && p_points == 4 && p_uvs) ? _canvas_quad_texel_area(placed, p_uvs) : -1;
			if (texel_area < 0 && canvas_texel_width && p_points == 4 && p_uvs)
				texel_area = _canvas_quad_span_area(placed, p_uvs);
			// A quad sampled nearest (texel-aligned, or a span) maps each
			// pixel step to at most one texel of the same storage:
			// magnified, without working it out.
			const bool magnified = canvas_mip_width && p_uvs && (texel_area >= 0 || _canvas_quad_magnified(placed, p_uvs, p_points));
			if (p_points == 4)
				_canvas_batch_append(4, placed, p_colors, p_uvs, fan_indices, 6, texel_area, true, magnified);
			else
				_canvas_batch_append(3, placed, p_colors, p_uvs, fan_indices, 3, texel_area, true, magnified);
			return;
		}
		_canvas_batch_direct();
		if (!p_colors)
			glVertexAttrib4f(3, canvas_color.r, canvas_color.g, canvas_color.b, canvas_color.a);
	}
	glEnableVertexAttribArray(0);
	glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vector2), p_vertices);
	if (p_colors) {
		glEnableVertexAttribArray(3);
		glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Color), p_colors);
	} else {
		glDisableVertexAttribArray(3);
	}
	if (p_uvs) {
		glEnableVertexAttribArray(4);
		glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(Vector2), p_uvs);
	} else {
		glDisableVertexAttribArray(4);
	}
	_canvas_direct_draw_mipmaps();
	glDrawArrays(prim[p_points], 0, p_points);
	render_info.draw_calls++;
}

void RasterizerGLES2::_draw_quad(const Rect2 &p_rect) {
	const Vector2 coords[4] = {
		Vector2(p_rect.pos.x, p_rect.pos.y),
		Vector2(p_rect.pos.x + p_rect.size.width, p_rect.pos.y),
		Vector2(p_rect.pos.x + p_rect.size.width, p_rect.pos.y + p_rect.size.height),
		Vector2(p_rect.pos.x, p_rect.pos.y + p_rect.size.height),
	};
	_draw_gui_primitive(4, coords, nullptr, nullptr);
}

// A rectangle's corners: top-left, top-right, bottom-right, bottom-left.
__attribute__((always_inline)) static inline void canvas_rect_corners(const Rect2 &p_rect, Vector2 *r_coords) {
	r_coords[0] = Vector2(p_rect.pos.x, p_rect.pos.y);
	r_coords[1] = Vector2(p_rect.pos.x + p_rect.size.width, p_rect.pos.y);
	r_coords[2] = Vector2(p_rect.pos.x + p_rect.size.width, p_rect.pos.y + p_rect.size.height);
	r_coords[3] = Vector2(p_rect.pos.x, p_rect.pos.y + p_rect.size.height);
}

// A textured rectangle's corners, from the top left around, and their
// texture coordinates.
__attribute__((always_inline)) static inline void canvas_textured_quad_corners(const Rect2 &p_rect, const Rect2 &p_src_region, const Size2 &p_tex_size, bool p_flip_h, bool p_flip_v, bool p_transpose, Vector2 *r_coords, Vector2 *r_uvs) {
	const float uL = p_src_region.pos.x / p_tex_size.width;
	const float uR = (p_src_region.pos.x + p_src_region.size.width) / p_tex_size.width;
	const float vT = p_src_region.pos.y / p_tex_size.height;
	const float vB = (p_src_region.pos.y + p_src_region.size.height) / p_tex_size.height;
	// Corners: top-left, top-right, bottom-right, bottom-left.
	r_uvs[0] = Vector2(uL, vT);
	r_uvs[1] = Vector2(uR, vT);
	r_uvs[2] = Vector2(uR, vB);
	r_uvs[3] = Vector2(uL, vB);
	if (p_transpose)
		SWAP(r_uvs[1], r_uvs[3]);
	if (p_flip_h) {
		SWAP(r_uvs[0], r_uvs[1]);
		SWAP(r_uvs[2], r_uvs[3]);
	}
	if (p_flip_v) {
		SWAP(r_uvs[1], r_uvs[2]);
		SWAP(r_uvs[0], r_uvs[3]);
	}
	canvas_rect_corners(p_rect, r_coords);
}

void RasterizerGLES2::_draw_textured_quad(const Rect2 &p_rect, const Rect2 &p_src_region, const Size2 &p_tex_size, bool p_flip_h, bool p_flip_v, bool p_transpose) {
	Vector2 coords[4], uvs[4];
	canvas_textured_quad_corners(p_rect, p_src_region, p_tex_size, p_flip_h, p_flip_v, p_transpose, coords, uvs);
	if (canvas_batch_open && !(p_transpose || p_flip_h || p_flip_v) && canvas_batch_fast_quads && _canvas_batch_moves_only())
		_canvas_batch_moved_quad(coords, uvs);
	else
		_draw_gui_primitive(4, coords, nullptr, uvs);
}

void RasterizerGLES2::canvas_draw_line(const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width) {
	const float width = p_width > 0 && p_width <= 1024 ? p_width : 1.0;
	if (canvas_batch_open) {
		if (_canvas_ready() && _canvas_batch_line(p_from, p_to, Color(p_color.r, p_color.g, p_color.b, p_color.a * canvas_opacity), width))
			return;
		_canvas_batch_direct();
	}
	if (canvas_last_texture.is_valid() || rebind_texpixel_size) {
		rebind_texpixel_size = false;
		glBindTexture(GL_TEXTURE_2D, white_tex);
		canvas_last_texture = RID();
		canvas_texel_width = canvas_texel_height = 0;
		canvas_mip_width = canvas_mip_height = 0;
	}
	if (!_canvas_ready())
		return;
	glVertexAttrib4f(3, p_color.r, p_color.g, p_color.b, p_color.a * canvas_opacity);
	glLineWidth(width);
	const float verts[6] = { p_from.x, p_from.y, 0, p_to.x, p_to.y, 0 };
	glEnableVertexAttribArray(0);
	glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, verts);
	for (int i = 1; i <= 4; i++)
		glDisableVertexAttribArray(i);
	glDrawArrays(GL_LINES, 0, 2);
	render_info.draw_calls++;
}

void RasterizerGLES2::canvas_draw_rect(const Rect2 &p_rect, int p_flags, const Rect2 &p_source, RID p_texture, const Color &p_modulate) {
	_canvas_set_color(Color(p_modulate.r, p_modulate.g, p_modulate.b, p_modulate.a * canvas_opacity));
	Texture *texture = _bind_canvas_texture(p_texture);
	if (!texture) {
		_draw_quad(p_rect);
		return;
	}
	typedef CanvasItem::CommandRect CR;
	const bool flip_h = p_flags & CR::RECT_FLAG_FLIP_H;
	const bool flip_v = p_flags & CR::RECT_FLAG_FLIP_V;
	const bool transpose = p_flags & CR::RECT_FLAG_TRANSPOSE;
	const Size2 tex_size(texture->width, texture->height);
	const Rect2 source = (p_flags & CR::RECT_FLAG_REGION) ? p_source : Rect2(Point2(), tex_size);
	if (canvas_batch_open && !(transpose || flip_h || flip_v) && canvas_batch_fast_quads && _canvas_batch_moves_only()) {
		// _draw_textured_quad's work, in line for the batch.
		Vector2 coords[4], uvs[4];
		canvas_textured_quad_corners(p_rect, source, tex_size, false, false, false, coords, uvs);
		_canvas_batch_moved_quad(coords, uvs);
	} else {
		_draw_textured_quad(p_rect, source, tex_size, flip_h, flip_v, transpose);
	}
}

// Draws rectangles of regions of one texture, neither flipped nor
// transposed (a run of text's glyphs), of an item that is only moved, into
// the open batch: the first of p_commands and those after it of the same
// texture and flags, up to p_count. Each is what canvas_draw_rect makes of
// it, the texture bound and looked up once for the run. Returns how many
// commands were drawn (at least the first).
int RasterizerGLES2::_canvas_batch_rect_run(CanvasItem::Command *const *p_commands, int p_count) {
	typedef CanvasItem::CommandRect CR;
	const CR *first = static_cast<const CR *>(p_commands[0]);
	canvas_draw_rect(first->rect, first->flags, first->source, first->texture, first->modulate);
	const RID texture_rid = first->texture;
	if (!texture_rid.is_valid() || texture_rid != canvas_last_texture || rebind_texpixel_size)
		return 1;
	const Texture *texture = texture_owner.get_or_null(texture_rid);
	if (!texture)
		return 1;
	const Size2 tex_size(texture->width, texture->height);
	const float opacity = canvas_opacity;
	int drawn = 1;
	while (drawn < p_count) {
		drawn = _canvas_batch_rect_stretch(p_commands, drawn, p_count, texture_rid, tex_size, opacity);
		if (drawn == p_count)
			break;
		// The rectangle that ended the stretch, the general way.
		const CanvasItem::Command *c = p_commands[drawn];
		if (c->type != CanvasItem::Command::TYPE_RECT)
			break;
		const CR *rect = static_cast<const CR *>(c);
		if (rect->flags != CR::RECT_FLAG_REGION || rect->texture != texture_rid)
			break;
		const Color &m = rect->modulate;
		canvas_color = Color(m.r, m.g, m.b, m.a * opacity);
		drawn++;
		if (!_canvas_ready())
			continue; // as _canvas_batch_moved_quad leaves it
		Vector2 coords[4], uvs[4];
		canvas_textured_quad_corners(rect->rect, rect->source, tex_size, false, false, false, coords, uvs);
		_canvas_batch_moved_quad_in_line(coords, uvs);
	}
	return drawn;
}

// Rectangles of a run (see _canvas_batch_rect_run) from p_from on, each
// added to the batch as _canvas_batch_moved_quad_in_line adds it, for as
// long as each is a texel-aligned quad of finite corners that needs nothing
// but appending: no batch drawn first, no room made, no start of a batch,
// nothing of the other batch or of the waiting lines under it. What holds
// for every rectangle of such a stretch (the program, the state the batch's
// opacity and sampling read, the placement) is read once. Returns the first
// rectangle not added: the end of the run, or one for the general way (which
// then finds the renderer as if each rectangle before it had gone that way).
int RasterizerGLES2::_canvas_batch_rect_stretch(CanvasItem::Command *const *p_commands, int p_from, int p_count, RID p_texture, const Size2 &p_tex_size, float p_opacity) {
	typedef CanvasItem::CommandRect CR;
	// A run's last rectangle (an icon's, say) is told before anything else
	// is read.
	const CanvasItem::Command *next = p_commands[p_from];
	if (next->type != CanvasItem::Command::TYPE_RECT || static_cast<const CR *>(next)->flags != CR::RECT_FLAG_REGION || static_cast<const CR *>(next)->texture != p_texture)
		return p_from;
	CanvasBatch &b = canvas_batches[canvas_batch_current];
	if (!b.index_count || !canvas_texel_width || !_canvas_batch_moves_only() || !_canvas_ready())
		return p_from;
	const CanvasBatch &other = canvas_batches[canvas_batch_current ^ 1];
	const bool other_first = canvas_batch_current == canvas_batch_first && other.index_count;
	const Rect2 other_box = other.box;
	const bool lines = canvas_line_count != 0;
	const Rect2 lines_box = canvas_lines_box;
	const bool opaque_state = canvas_blend_mode == VisualServer::MATERIAL_BLEND_MODE_MIX && !canvas_distance_field && !(canvas_use_modulate && canvas_modulate.a < 1);
	const bool magnified = canvas_mip_width != 0;
	// The item is only moved: a corner is placed by adding the origin, as
	// canvas_xform_corners places it but for the sign of a zero sum.
	const Vector2 origin = canvas_batch_xform.cols[2];
	const canvas_quad_lanes origin_sides = { origin.x, origin.x, origin.y, origin.y };
	const canvas_quad_lanes tex_sizes = { p_tex_size.width, p_tex_size.width, p_tex_size.height, p_tex_size.height };
	const float tw = canvas_texel_width, th = canvas_texel_height;
	const canvas_quad_lanes texel_sizes = { tw, tw, th, th };
	const float limit = 8192;
	// What the batch and the renderer hold that each rectangle changes is
	// kept here and stored once at the end (the vertex writes would
	// otherwise have it read again for every rectangle).
	int vertex_count = b.vertex_count, index_count = b.index_count;
	const int vertex_room = MIN((int)CANVAS_BATCH_MAX_VERTICES, b.vertex_capacity), index_room = b.index_capacity;
	bool opaque = b.opaque;
	bool texel_sampling = b.sampling != CANVAS_SAMPLING_ANY;
	float texel_area = b.texel_area;
	Rect2 batch_box = b.box;
	canvas_quad_lanes colour = { 0, 0, 0, 0 };
	CanvasBatchVertex *const vertices = b.vertices;
	uint16_t *const indices = b.indices;
	// The batch's last kept box and its group, as _canvas_batch_keep_box
	// grows them, held here while rectangles merge into them and stored
	// before a box is added and at the end.
	bool boxes_full = b.boxes_full;
	int box_count = b.box_count;
	Rect2 last_box, last_group;
	if (box_count) {
		last_box = b.boxes[box_count - 1];
		last_group = b.box_groups[(box_count - 1) / CANVAS_BATCH_BOX_GROUP];
	}
	int i = p_from;
	for (; i < p_count; i++) {
		const CanvasItem::Command *c = p_commands[i];
		if (c->type != CanvasItem::Command::TYPE_RECT)
			break;
		const CR *rect = static_cast<const CR *>(c);
		if (rect->flags != CR::RECT_FLAG_REGION || rect->texture != p_texture)
			break;
		if (vertex_count + 4 > vertex_room || index_count + 6 > index_room)
			break;
		// canvas_textured_quad_corners, the four quotients at once.
		const Rect2 &r = rect->rect, &src = rect->source;
		const canvas_quad_lanes src_sides = { src.pos.x, src.pos.x + src.size.width, src.pos.y, src.pos.y + src.size.height };
		const canvas_quad_lanes uv_sides = src_sides / tex_sizes; // uL, uR, vT, vB
		const canvas_quad_lanes rect_sides = { r.pos.x, r.pos.x + r.size.width, r.pos.y, r.pos.y + r.size.height };
		const canvas_quad_lanes sides = rect_sides + origin_sides;
		const float left = sides[0], right = sides[1], top = sides[2], bottom = sides[3];
		if (!canvas_lanes_all(sides - sides == 0))
			break;
		const canvas_quad_lanes texels = uv_sides * texel_sizes;
		const canvas_quad_lanes offsets = texels - sides;
		const canvas_quad_lanes firsts = { offsets[0], offsets[0], offsets[2], offsets[2] };
		if (!canvas_lanes_all(canvas_lanes_whole_within(sides, limit) & canvas_lanes_whole_within(texels, limit) & (offsets == firsts)))
			break;
		const float x0 = MIN(left, right), x1 = MAX(left, right), y0 = MIN(top, bottom), y1 = MAX(top, bottom);
		const Rect2 box(x0, y0, x1 - x0, y1 - y0);
		if ((other_first && boxes_meet(box, other_box)) || (lines && boxes_meet(box, lines_box)))
			break;
		// Added: what _canvas_batch_append does for it past its checks.
		const Color &m = rect->modulate;
		colour = canvas_quad_lanes{ m.r, m.g, m.b, m.a * p_opacity };
		if (opaque)
			opaque = opaque_state && colour[3] >= 1;
		if (!texel_sampling) {
			texel_sampling = true;
			texel_area = 0;
		}
		texel_area += (x1 - x0) * (y1 - y0);
		batch_box = canvas_box_union(batch_box, box);
		if (!boxes_full) {
			Rect2 both;
			if (box_count && canvas_box_merges(last_box, box, both)) {
				last_box = both;
				last_group = canvas_box_union(last_group, box);
			} else {
				// A new box: what is held goes back first.
				if (box_count) {
					b.boxes[box_count - 1] = last_box;
					b.box_groups[(box_count - 1) / CANVAS_BATCH_BOX_GROUP] = last_group;
				}
				_canvas_batch_add_box(b, box);
				boxes_full = b.boxes_full;
				if (!boxes_full) {
					box_count = b.box_count;
					last_box = b.boxes[box_count - 1];
					last_group = b.box_groups[(box_count - 1) / CANVAS_BATCH_BOX_GROUP];
				}
			}
		}
		const int base = vertex_count;
		CanvasBatchVertex *v = vertices + base;
		// (x, y, u, v) of the corners from the top left, clockwise.
		const canvas_quad_lanes corner_0 = __builtin_shufflevector(sides, uv_sides, 0, 2, 4, 6);
		const canvas_quad_lanes corner_1 = __builtin_shufflevector(sides, uv_sides, 1, 2, 5, 6);
		const canvas_quad_lanes corner_2 = __builtin_shufflevector(sides, uv_sides, 1, 3, 5, 7);
		const canvas_quad_lanes corner_3 = __builtin_shufflevector(sides, uv_sides, 0, 3, 4, 7);
		memcpy(&v[0].x, &corner_0, sizeof(canvas_quad_lanes));
		memcpy(&v[0].r, &colour, sizeof(colour));
		memcpy(&v[1].x, &corner_1, sizeof(canvas_quad_lanes));
		memcpy(&v[1].r, &colour, sizeof(colour));
		memcpy(&v[2].x, &corner_2, sizeof(canvas_quad_lanes));
		memcpy(&v[2].r, &colour, sizeof(colour));
		memcpy(&v[3].x, &corner_3, sizeof(canvas_quad_lanes));
		memcpy(&v[3].r, &colour, sizeof(colour));
		uint16_t *index = indices + index_count;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
		// base, base + 1, base + 2, base, base + 2, base + 3 as whole words:
		// base + 3 fits 16 bits, so no lane carries into the next.
		static_assert(CANVAS_BATCH_MAX_VERTICES <= 65536, "a batch's vertex indices fit 16 bits");
		const uint64_t first_four = 0x0000000200010000ull + (uint64_t)base * 0x0001000100010001ull;
		const uint32_t last_two = 0x00030002u + (uint32_t)base * 0x00010001u;
		memcpy(index, &first_four, sizeof(first_four));
		memcpy(index + 4, &last_two, sizeof(last_two));
#else
		index[0] = (uint16_t)base;
		index[1] = (uint16_t)(base + 1);
		index[2] = (uint16_t)(base + 2);
		index[3] = (uint16_t)base;
		index[4] = (uint16_t)(base + 2);
		index[5] = (uint16_t)(base + 3);
#endif
		vertex_count += 4;
		index_count += 6;
	}
	if (box_count) {
		b.boxes[box_count - 1] = last_box;
		b.box_groups[(box_count - 1) / CANVAS_BATCH_BOX_GROUP] = last_group;
	}
	const int added = i - p_from;
	if (added) {
		canvas_color = Color(colour[0], colour[1], colour[2], colour[3]);
		b.opaque = opaque;
		if (b.sampling == CANVAS_SAMPLING_ANY)
			b.sampling = CANVAS_SAMPLING_TEXEL;
		b.texel_area = texel_area;
		b.box = batch_box;
		b.stamp += added;
		if (!magnified)
			b.base_level = false;
		b.vertex_count = vertex_count;
		b.index_count = index_count;
	}
	return i;
}

void RasterizerGLES2::canvas_draw_style_box(const Rect2 &p_rect, RID p_texture, const float *p_margins, bool p_draw_center, const Color &p_modulate) {
	_canvas_set_color(Color(p_modulate.r, p_modulate.g, p_modulate.b, p_modulate.a * canvas_opacity));
	Texture *texture = _bind_canvas_texture(p_texture);
	CHECK_COND(!texture);
	CHECK_NULL(p_margins);
	const float tw = texture->width, th = texture->height;
	const float l = p_margins[0], t = p_margins[1], r = p_margins[2], b = p_margins[3];
	const float x = p_rect.pos.x, y = p_rect.pos.y, w = p_rect.size.width, h = p_rect.size.height;
	const Size2 ts(tw, th);
	const bool cleared = p_draw_center && _canvas_clear_under_style_box(texture, p_rect, Rect2(l, t, tw - l - r, th - t - b), p_modulate);
	const bool batched = canvas_batch_open && canvas_batch_fast_quads && _canvas_batch_moves_only();
	if (batched)
		_canvas_batch_find_clear_box(p_rect, p_margins);
	const Rect2 rects[8] = {
		Rect2(x, y, l, t),
		Rect2(x + w - r, y, r, t),
		Rect2(x, y + h - b, l, b),
		Rect2(x + w - r, y + h - b, r, b),
		Rect2(x + l, y, w - l - r, t),
		Rect2(x + l, y + h - b, w - l - r, b),
		Rect2(x, y + t, l, h - t - b),
		Rect2(x + w - r, y + t, r, h - t - b),
	};
	const Rect2 sources[8] = {
		Rect2(0, 0, l, t),
		Rect2(tw - r, 0, r, t),
		Rect2(0, th - b, l, b),
		Rect2(tw - r, th - b, r, b),
		Rect2(l, 0, tw - l - r, t),
		Rect2(l, th - b, tw - l - r, b),
		Rect2(0, t, l, th - t - b),
		Rect2(tw - r, t, r, th - t - b),
	};
	if (batched) {
		_canvas_batch_style_pieces(rects, sources, 8, ts);
	} else {
		for (int i = 0; i < 8; i++)
			_draw_textured_quad(rects[i], sources[i], ts);
	}
	const Rect2 centre_src(l, t, tw - l - r, th - t - b);
	if (!p_draw_center || cleared)
		return;
	if (_canvas_center_invisible(texture, centre_src)) {
		canvas_centres_skipped++;
		return;
	}
	const Rect2 centre(x + l, y + t, w - l - r, h - t - b);
	if (_canvas_draw_flat_center(texture, centre, centre_src, p_modulate))
		return;
	if (batched)
		_canvas_batch_style_pieces(&centre, &centre_src, 1, ts);
	else
		_draw_textured_quad(centre, centre_src, ts);
}

void RasterizerGLES2::_canvas_batch_style_pieces(const Rect2 *p_rects, const Rect2 *p_sources, int p_count, const Size2 &p_tex_size) {
	Texture *const span_texture = _canvas_span_texture();
	int i = canvas_batch_rect_runs && _canvas_ready() ? _canvas_batch_style_stretch(p_rects, p_sources, p_count, p_tex_size, span_texture) : 0;
	for (; i < p_count; i++) {
		Vector2 coords[4], uvs[4];
		canvas_textured_quad_corners(p_rects[i], p_sources[i], p_tex_size, false, false, false, coords, uvs);
		if (_canvas_ready())
			_canvas_batch_moved_quad_in_line(coords, uvs, &span_texture);
	}
}

// Pieces of a style box (see _canvas_batch_style_pieces) from the first on,
// each added to the open batch as _canvas_batch_moved_quad_in_line adds it,
// for as long as each needs nothing but appending: the batch begun and with
// room for every piece, finite corners, no quad needing the filter that
// ends a nearest batch, nothing of the other batch drawn first or of the
// waiting lines under it. Returns the first piece not added, which with the
// rest goes the general way (finding the renderer as if the pieces before
// it had gone that way too).
int RasterizerGLES2::_canvas_batch_style_stretch(const Rect2 *p_rects, const Rect2 *p_sources, int p_count, const Size2 &p_tex_size, Texture *p_span_texture) {
	CanvasBatch &b = canvas_batches[canvas_batch_current];
	if (!b.index_count || b.vertex_count + 4 * p_count > MIN((int)CANVAS_BATCH_MAX_VERTICES, b.vertex_capacity) || b.index_count + 6 * p_count > b.index_capacity)
		return 0;
	const int other_index = canvas_batch_current ^ 1;
	const CanvasBatch &other = canvas_batches[other_index];
	const bool other_first = canvas_batch_current == canvas_batch_first && other.index_count;
	const bool sampled = canvas_texel_width && canvas_last_texture.is_valid();
	const bool opaque_colour = canvas_blend_mode == VisualServer::MATERIAL_BLEND_MODE_MIX && !canvas_distance_field && !(canvas_use_modulate && canvas_modulate.a < 1) && canvas_color.a >= 1;
	const canvas_quad_lanes colour = { canvas_color.r, canvas_color.g, canvas_color.b, canvas_color.a };
	const float limit = 8192;
	// The answers kept for the pieces of the last box of this kind, when
	// they were worked out with the same texture, state and coordinates.
	CanvasStyleShape &shape = canvas_style_shapes[p_count == 1];
	const bool keeps = p_count <= (int)(sizeof(shape.pieces) / sizeof(shape.pieces[0]));
	if (keeps) {
		CanvasStyleShape::Key key;
		key.texture = canvas_last_texture.get_id();
		key.span_texture = p_span_texture;
		if (p_span_texture) {
			key.flags = p_span_texture->flags;
			key.generation = p_span_texture->probe_generation;
		}
		key.tex_size[0] = p_tex_size.width;
		key.tex_size[1] = p_tex_size.height;
		key.texel_size[0] = canvas_texel_width;
		key.texel_size[1] = canvas_texel_height;
		key.mip_size[0] = canvas_mip_width;
		key.mip_size[1] = canvas_mip_height;
		if (!(key == shape.key)) {
			shape.forget();
			shape.key = key;
		}
	}
	int i = 0;
	for (; i < p_count; i++) {
		Vector2 coords[4], uvs[4];
		canvas_rect_corners(p_rects[i], coords);
		// _canvas_batch_moved_quad_in_line's checks and texel area.
		Vector2 placed[4];
		canvas_xform_corners(canvas_batch_xform, coords, placed);
		const float left = placed[0].x, right = placed[1].x, top = placed[0].y, bottom = placed[2].y;
		const canvas_quad_lanes sides = { left, right, top, bottom };
		if (!canvas_lanes_all(sides - sides == 0))
			break;
		const float x0 = MIN(left, right), x1 = MAX(left, right), y0 = MIN(top, bottom), y1 = MAX(top, bottom);
		const Rect2 box(x0, y0, x1 - x0, y1 - y0);
		if ((other_first && boxes_meet(box, other.box) && _canvas_batch_box_meets_known(other_index, box)) || (canvas_line_count && boxes_meet(box, canvas_lines_box)))
			break;
		// On whole pixels within the range of alignment every answer below
		// reads the sides only through their differences (exact there) and
		// whether they are whole and in range, which they are.
		const bool whole = keeps && canvas_lanes_all(canvas_lanes_whole_within(sides, limit));
		const Rect2 &src = p_sources[i];
		const float extent[2] = { right - left, bottom - top };
		CanvasStylePiece *piece = whole ? &shape.pieces[i] : nullptr;
		float texel_area = -1;
		bool magnified;
		// The source compared bit for bit: its texture coordinates are kept
		// as they were worked out, the sign of a zero with them.
		static_assert(sizeof(Rect2) == sizeof(piece->source), "a rectangle is four floats");
		if (piece && piece->known && memcmp(piece->source, &src, sizeof(piece->source)) == 0 && piece->extent[0] == extent[0] && piece->extent[1] == extent[1]) {
			memcpy(static_cast<void *>(uvs), piece->uvs, sizeof(uvs));
			texel_area = piece->texel_area;
			magnified = piece->magnified;
		} else {
			canvas_textured_quad_corners(p_rects[i], src, p_tex_size, false, false, false, coords, uvs);
			if (canvas_texel_width) {
				const canvas_quad_lanes texels = { uvs[0].x * canvas_texel_width, uvs[1].x * canvas_texel_width, uvs[0].y * canvas_texel_height, uvs[2].y * canvas_texel_height };
				const canvas_quad_lanes offsets = texels - sides;
				const canvas_quad_lanes firsts = { offsets[0], offsets[0], offsets[2], offsets[2] };
				if (canvas_lanes_all(canvas_lanes_whole_within(sides, limit) & canvas_lanes_whole_within(texels, limit) & (offsets == firsts)))
					texel_area = (x1 - x0) * (y1 - y0);
				else
					texel_area = p_span_texture ? _canvas_quad_span_area_of(p_span_texture, placed, uvs) : -1;
			}
			magnified = canvas_mip_width && (texel_area >= 0 || _canvas_quad_magnified(placed, uvs, 4));
			if (piece) {
				memcpy(piece->source, &src, sizeof(piece->source));
				piece->extent[0] = extent[0];
				piece->extent[1] = extent[1];
				memcpy(static_cast<void *>(piece->uvs), uvs, sizeof(uvs));
				piece->texel_area = texel_area;
				piece->magnified = magnified;
				piece->known = true;
			}
		}
		if (sampled && texel_area < 0 && b.sampling == CANVAS_SAMPLING_TEXEL && b.texel_area >= CANVAS_TEXEL_SPLIT_AREA)
			break; // drawn first: the general way
		// Added: what _canvas_batch_append does for it past its checks.
		if (b.opaque)
			b.opaque = opaque_colour;
		if (sampled)
			_canvas_batch_count_texels(b, texel_area);
		const int base = b.vertex_count;
		CanvasBatchVertex *v = b.vertices + base;
		b.box = canvas_box_union(b.box, box);
		_canvas_batch_keep_box(b, box);
		b.stamp++;
		canvas_write_quad_vertices(v, placed, uvs, colour);
		uint16_t *index = b.indices + b.index_count;
		index[0] = (uint16_t)base;
		index[1] = (uint16_t)(base + 1);
		index[2] = (uint16_t)(base + 2);
		index[3] = (uint16_t)base;
		index[4] = (uint16_t)(base + 2);
		index[5] = (uint16_t)(base + 3);
		if (!magnified)
			b.base_level = false;
		b.vertex_count += 4;
		b.index_count += 6;
	}
	return i;
}

void RasterizerGLES2::canvas_draw_primitive(const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width) {
	const int n = p_points.size();
	CHECK_COND(p_points.size() < 1);
	// One draw takes at most a quad; colours and UVs are per point or
	// absent, so no attribute array is shorter than the points.
	CHECK_COND(n > 4);
	CHECK_COND(p_colors.size() != 0 && p_colors.size() != 1 && p_colors.size() != n);
	CHECK_COND(p_uvs.size() != 0 && p_uvs.size() != n);
	_canvas_set_color(Color(1, 1, 1, canvas_opacity));
	_bind_canvas_texture(p_texture);
	if (p_colors.size() == 1) {
		_canvas_set_color(p_colors[0]);
		_draw_gui_primitive(n, p_points.ptr(), nullptr, p_uvs.size() ? p_uvs.ptr() : nullptr);
	} else {
		_draw_gui_primitive(n, p_points.ptr(), p_colors.size() ? p_colors.ptr() : nullptr, p_uvs.size() ? p_uvs.ptr() : nullptr);
	}
}

void RasterizerGLES2::canvas_draw_polygon(int p_count, const int *p_indices, const Vector2 *p_points, const Vector2 *p_uvs, const Color *p_colors, RID p_texture, bool p_singlecolor) {
	CHECK_COND(p_count < 0);
	if (p_count == 0)
		return;
	CHECK_NULL(p_points);
	if (p_singlecolor) {
		CHECK_NULL(p_colors);
		const Color &c = p_colors[0];
		_canvas_set_color(Color(c.r, c.g, c.b, c.a * canvas_opacity));
		if (!canvas_batch_open)
			glDisableVertexAttribArray(3);
	} else if (!p_colors) {
		_canvas_set_color(Color(1, 1, 1, canvas_opacity));
		if (!canvas_batch_open)
			glDisableVertexAttribArray(3);
	}
	Texture *texture = _bind_canvas_texture(p_texture);
	if (!_canvas_ready())
		return;
	if (canvas_batch_open) {
		const Color *colors = p_singlecolor ? nullptr : p_colors;
		const Vector2 *uvs = texture ? p_uvs : nullptr;
		// GL_TRIANGLES drops an incomplete last triangle; so does the batch.
		const int count = p_count - p_count % 3;
		const int points = polygon_points_needed(count, p_indices);
		if ((uvs || !texture) && points >= 0 && points <= CANVAS_BATCH_MAX_POLYGON) {
			_canvas_batch_add(points, p_points, colors, uvs, p_indices, count);
			return;
		}
		_canvas_batch_direct();
		if (!colors) {
			glVertexAttrib4f(3, canvas_color.r, canvas_color.g, canvas_color.b, canvas_color.a);
			glDisableVertexAttribArray(3);
		}
	}
	glEnableVertexAttribArray(0);
	glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vector2), p_points);
	if (!p_singlecolor && p_colors) {
		glEnableVertexAttribArray(3);
		glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Color), p_colors);
	}
	if (texture && p_uvs) {
		glEnableVertexAttribArray(4);
		glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(Vector2), p_uvs);
	} else {
		glDisableVertexAttribArray(4);
	}
	_canvas_direct_draw_mipmaps();
	if (p_indices)
		glDrawElements(GL_TRIANGLES, p_count, GL_UNSIGNED_INT, p_indices);
	else
		glDrawArrays(GL_TRIANGLES, 0, p_count);
	render_info.draw_calls++;
}

/* CANVAS ITEMS */

void RasterizerGLES2::_canvas_item_render_commands(CanvasItem *p_item, CanvasItem *p_current_clip, bool &r_reclip, bool p_lit) {
	typedef CanvasItem CI;
	const int cc = p_item->commands.size();
	for (int i = 0; i < cc; i++) {
		CI::Command *c = p_item->commands[i];
		switch (c->type) {
			case CI::Command::TYPE_LINE: {
				CI::CommandLine *line = static_cast<CI::CommandLine *>(c);
				canvas_draw_line(line->from, line->to, line->color, line->width);
			} break;
			case CI::Command::TYPE_RECT: {
				CI::CommandRect *rect = static_cast<CI::CommandRect *>(c);
				if (!p_lit && rect->flags == CI::CommandRect::RECT_FLAG_REGION && canvas_batch_open && canvas_batch_rect_runs && canvas_batch_fast_quads && _canvas_batch_moves_only()) {
					i += _canvas_batch_rect_run(p_item->commands.begin() + i, cc - i) - 1;
					break;
				}
				if (p_lit)
					_canvas_normal_set_flip(Vector2((rect->flags & CI::CommandRect::RECT_FLAG_FLIP_H) ? -1 : 1, (rect->flags & CI::CommandRect::RECT_FLAG_FLIP_V) ? -1 : 1));
				canvas_draw_rect(rect->rect, rect->flags, rect->source, rect->texture, rect->modulate);
			} break;
			case CI::Command::TYPE_STYLE: {
				CI::CommandStyle *style = static_cast<CI::CommandStyle *>(c);
				if (p_lit)
					_canvas_normal_set_flip(Vector2(1, 1));
				canvas_draw_style_box(style->rect, style->texture, style->margin, style->draw_center != 0, style->color);
			} break;
			case CI::Command::TYPE_PRIMITIVE: {
				CI::CommandPrimitive *prim = static_cast<CI::CommandPrimitive *>(c);
				if (p_lit)
					_canvas_normal_set_flip(Vector2(1, 1));
				canvas_draw_primitive(prim->points, prim->colors, prim->uvs, prim->texture, prim->width);
			} break;
			case CI::Command::TYPE_POLYGON: {
				CI::CommandPolygon *poly = static_cast<CI::CommandPolygon *>(c);
				if (p_lit)
					_canvas_normal_set_flip(Vector2(1, 1));
				const int *indices = poly->indices.size() ? poly->indices.ptr() : nullptr;
				const int points = poly->points.size();
				const int count = poly->count;
				// Indices, colours and UVs must fit the points: 0, 1 or one
				// colour per point, 0 or one UV per point.
				if (poly->indices.size() && count > poly->indices.size()) {
					PRINT_ERROR("Condition ' count > indices.size() ' is true.");
					break;
				}
				const int needed = polygon_points_needed(count, indices);
				if (needed < 0 || needed > points || (poly->colors.size() > 1 && poly->colors.size() < points) || (poly->uvs.size() && poly->uvs.size() < points)) {
					PRINT_ERROR("Condition ' polygon arrays do not cover its indices ' is true.");
					break;
				}
				canvas_draw_polygon(count, indices, poly->points.ptr(), poly->uvs.size() ? poly->uvs.ptr() : nullptr, poly->colors.size() ? poly->colors.ptr() : nullptr, poly->texture, poly->colors.size() == 1);
			} break;
			case CI::Command::TYPE_POLYGON_PTR: {
				CI::CommandPolygonPtr *poly = static_cast<CI::CommandPolygonPtr *>(c);
				if (p_lit)
					_canvas_normal_set_flip(Vector2(1, 1));
				// The caller keeps these arrays sized to its own indices.
				canvas_draw_polygon(poly->count, poly->indices, poly->points, poly->uvs, poly->colors, poly->texture, false);
			} break;
			case CI::Command::TYPE_CIRCLE: {
				CI::CommandCircle *circle = static_cast<CI::CommandCircle *>(c);
				static const int numpoints = 32;
				Vector2 points[numpoints + 1];
				points[numpoints] = circle->pos;
				int indices[numpoints * 3];
				for (int j = 0; j < numpoints; j++) {
					const float a = j * Math_PI * 2.0 / numpoints;
					points[j] = circle->pos + Vector2(Math::sin(a), Math::cos(a)) * circle->radius;
					indices[j * 3 + 0] = j;
					indices[j * 3 + 1] = (j + 1) % numpoints;
					indices[j * 3 + 2] = numpoints;
				}
				canvas_draw_polygon(numpoints * 3, indices, points, nullptr, &circle->color, RID(), true);
			} break;
			case CI::Command::TYPE_TRANSFORM: {
				CI::CommandTransform *tr = static_cast<CI::CommandTransform *>(c);
				canvas_set_transform(tr->transform);
			} break;
			case CI::Command::TYPE_BLEND_MODE: {
				CI::CommandBlendMode *bm = static_cast<CI::CommandBlendMode *>(c);
				canvas_set_blend_mode(bm->blend_mode);
			} break;
			case CI::Command::TYPE_CLIP_IGNORE: {
				CI::CommandClipIgnore *ci = static_cast<CI::CommandClipIgnore *>(c);
				if (p_current_clip && ci->ignore != r_reclip) {
					_canvas_batch_flush();
					if (ci->ignore) {
						glDisable(GL_SCISSOR_TEST);
						r_reclip = true;
					} else {
						glEnable(GL_SCISSOR_TEST);
						_set_canvas_scissor(p_current_clip->draw_clip_rect);
						r_reclip = false;
					}
				}
			} break;
		}
	}
}

void RasterizerGLES2::_copy_screen_to_sample(int p_x, int p_y, int p_w, int p_h) {
	glActiveTexture(GL_TEXTURE0 + max_texture_units - 1);
	glBindTexture(GL_TEXTURE_2D, framebuffer.sample_color);
	if (p_w > 0 && p_h > 0) {
		// Clamped to the sample buffer: the copy must not reach past it.
		const int x0 = CLAMP(p_x, 0, framebuffer.width);
		const int y0 = CLAMP(p_y, 0, framebuffer.height);
		const int x1 = CLAMP(p_x + p_w, 0, framebuffer.width);
		const int y1 = CLAMP(p_y + p_h, 0, framebuffer.height);
		if (x1 > x0 && y1 > y0) {
			glReadBuffer(current_rt ? GL_COLOR_ATTACHMENT0 : GL_BACK);
			glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x0, y0, x1 - x0, y1 - y0);
		}
	}
	canvas_texscreen_used = true;
	glActiveTexture(GL_TEXTURE0);
}

void RasterizerGLES2::_canvas_item_setup_shader_params(CanvasItemMaterial *p_material, Shader *p_shader) {
	if (canvas_shader.bind())
		rebind_texpixel_size = true;
	p_material->shader_version = p_shader->version;
	if (p_shader->uses_texscreen && framebuffer.active) {
		const float y = window_size.height - (viewport.height + viewport.y);
		const float W = framebuffer.width, H = framebuffer.height;
		canvas_shader.set_uniform(CS::TEXSCREEN_SCREEN_MULT, Vector2(viewport.width / W, viewport.height / H));
		canvas_shader.set_uniform(CS::TEXSCREEN_SCREEN_CLAMP, Color(viewport.x / W, y / H, (viewport.x + viewport.width) / W, (y + viewport.height) / H));
		canvas_shader.set_uniform(CS::TEXSCREEN_TEX, max_texture_units - 1);
		if (framebuffer.scale == 1 && !canvas_texscreen_used)
			_copy_screen_to_sample(viewport.x, (int)y, viewport.width, viewport.height);
		else {
			glActiveTexture(GL_TEXTURE0 + max_texture_units - 1);
			glBindTexture(GL_TEXTURE_2D, framebuffer.sample_color);
			glActiveTexture(GL_TEXTURE0);
		}
	}
	if (p_shader->uses_screen_uv)
		canvas_shader.set_uniform(CS::SCREEN_UV_MULT, Vector2(1.0 / viewport.width, 1.0 / viewport.height));
	canvas_uses_texpixel_size = p_shader->uses_texpixel_size;
}

void RasterizerGLES2::_canvas_item_setup_shader_uniforms(CanvasItemMaterial *p_material, Shader *p_shader) {
	int texcoord = 1;
	int i = 0;
	for (Map<StringName, ShaderLanguage::Uniform>::Element *E = p_shader->uniforms.front(); E; E = E->next(), i++) {
		const ShaderLanguage::Uniform &u = E->get();
		const Map<StringName, Variant>::Element *V = p_material->shader_params.find(E->key());
		if (u.type == ShaderLanguage::TYPE_TEXTURE || u.type == ShaderLanguage::TYPE_CUBEMAP) {
			RID rid;
			if (V && V->get().get_type() == Variant::_RID)
				rid = V->get();
			if (!rid.is_valid()) {
				const Map<StringName, RID>::Element *D = p_shader->default_textures.find(E->key());
				if (D)
					rid = D->get();
			}
			if (!rid.is_valid())
				continue;
			// Units past the reserved light, shadow and screen units are not
			// handed out.
			if (texcoord >= max_texture_units - 3)
				continue;
			glActiveTexture(GL_TEXTURE0 + texcoord);
			Texture *t = texture_owner.get(rid);
			if (t && t->active) {
				_texture_make_mipmaps(t);
				glBindTexture(t->target, t->tex_id);
			} else
				glBindTexture(GL_TEXTURE_2D, white_tex);
			const int loc = canvas_shader.get_custom_uniform_location(i);
			if (loc >= 0)
				glUniform1i(loc, texcoord);
			texcoord++;
		} else {
			canvas_shader.set_custom_uniform(i, V ? V->get() : u.default_value);
		}
	}
	if (texcoord > 1)
		glActiveTexture(GL_TEXTURE0);
	if (p_shader->uses_time) {
		const double rollback = shader_time_rollback > 0 ? shader_time_rollback : 300;
		canvas_shader.set_uniform(CS::TIME, (float)Math::fmod(last_time, rollback));
		draw_next_frame = true;
	}
}

// Whether an item's base pass may join a batch: it draws with the plain
// canvas program and no light pass follows it. A light could follow when
// one reaches the item, whatever blend mode its commands leave.
bool RasterizerGLES2::_canvas_item_batchable(const CanvasItem *p_item, const CanvasItemMaterial *p_material, bool p_unshaded, int p_z, const CanvasLight *p_lights) const {
	if (p_material && p_material->shader.is_valid())
		return false;
	if (p_unshaded)
		return true;
	for (const CanvasLight *light = p_lights; light; light = light->next_visible) {
		if ((p_item->light_mask & light->item_mask) && p_z >= light->z_min && p_z <= light->z_max && p_item->visible_rect.intersects_transformed(light->light_transform, light->light_rect))
			return false;
	}
	return true;
}

void RasterizerGLES2::canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_lights) {
	CanvasItem *current_clip = nullptr;
	Shader *shader_cache = nullptr;
	bool rebind_shader = true;
	bool reset_modulate = false;
	bool prev_distance_field = false;
	// The state the last item left (program, uniforms, blend, scissor) is the
	// one a batchable item sets up, with the unshaded flag below.
	bool batch_state = false;
	bool batch_unshaded = false;

	canvas_opacity = 1.0;
	canvas_use_modulate = p_modulate != Color(1, 1, 1, 1);
	canvas_modulate = p_modulate;
	canvas_shader.set_conditional(CS::USE_MODULATE, canvas_use_modulate);
	canvas_shader.set_conditional(CS::USE_DISTANCE_FIELD, false);
	canvas_distance_field = false;

	for (CanvasItem *ci = p_item_list; ci; ci = ci->next_in_z) {
		// The next item's fields are asked for while this one plays: the
		// walk through thousands of items is bound by memory reads.
		if (const CanvasItem *next = ci->next_in_z) {
			for (size_t offset = 0; offset < sizeof(CanvasItem); offset += 64)
				__builtin_prefetch(reinterpret_cast<const char *>(next) + offset);
		}
		CanvasItem *material_owner = ci->material_source ? ci->material_source : ci;
		CanvasItemMaterial *material = material_owner->material;
		const bool unshaded = (material && material->shading_mode == VisualServer::CANVAS_ITEM_SHADING_UNSHADED) || ci->blend_mode != VisualServer::MATERIAL_BLEND_MODE_MIX;
		const bool batchable = canvas_batching && _canvas_item_batchable(ci, material, unshaded, p_z, p_lights);
		const bool draws_base = unshaded || (p_modulate.a > 0.001 && (!material || material->shading_mode != VisualServer::CANVAS_ITEM_SHADING_ONLY_LIGHT));

		// An item that needs the state in force skips its set-up: its
		// triangles join the batch of the items before it.
		// (A blend mode outside the table would leave GL's blend state
		// unknown.)
		if (batchable && batch_state && unshaded == batch_unshaded && !ci->viewport_draw && !ci->copy_to_backbuffer && ci->distance_field_mode == prev_distance_field && ci->clip_owner == current_clip && material == canvas_last_material && ci->blend_mode == canvas_blend_mode && ci->blend_mode >= VisualServer::MATERIAL_BLEND_MODE_MIX && ci->blend_mode <= VisualServer::MATERIAL_BLEND_MODE_PREMULT_ALPHA) {
			canvas_opacity = ci->draw_opacity;
			canvas_batch_xform = ci->draw_transform;
			canvas_batch_extra = identity_2d;
			canvas_batch_extra_identity = true;
			canvas_batch_xform_uploaded = false;
			bool reclip = false;
			if (draws_base) {
				canvas_batch_open = true;
				_canvas_item_render_commands(ci, current_clip, reclip, false);
				canvas_batch_open = false;
			}
			if (reclip) {
				_canvas_batch_flush();
				glEnable(GL_SCISSOR_TEST);
				_set_canvas_scissor(current_clip->draw_clip_rect);
			}
			continue;
		}
		_canvas_batch_flush();

		if (ci->viewport_draw) {
			CanvasItem::ViewportDraw *vd = ci->viewport_draw;
			if (draw_viewport_func)
				draw_viewport_func(vd->server, vd->viewport, vd->rect);
			memdelete(vd);
			ci->viewport_draw = nullptr;
			canvas_last_material = nullptr;
			canvas_use_modulate = p_modulate != Color(1, 1, 1, 1);
			canvas_modulate = p_modulate;
			canvas_shader.set_conditional(CS::USE_MODULATE, canvas_use_modulate);
			canvas_shader.set_conditional(CS::USE_DISTANCE_FIELD, false);
			canvas_distance_field = false;
			prev_distance_field = false;
			reset_modulate = true;
			rebind_shader = true;
		}

		if (prev_distance_field != ci->distance_field_mode) {
			canvas_shader.set_conditional(CS::USE_DISTANCE_FIELD, ci->distance_field_mode);
			canvas_distance_field = ci->distance_field_mode;
			prev_distance_field = ci->distance_field_mode;
			rebind_shader = true;
		}

		if (current_clip != ci->clip_owner) {
			current_clip = ci->clip_owner;
			if (current_clip) {
				glEnable(GL_SCISSOR_TEST);
				_set_canvas_scissor(current_clip->draw_clip_rect);
			} else {
				glDisable(GL_SCISSOR_TEST);
			}
		}

		if (ci->copy_to_backbuffer && framebuffer.active && framebuffer.scale == 1) {
			const CanvasItem::CopyToBackbuffer *cb = ci->copy_to_backbuffer;
			int x, y, w, h;
			if (cb->full) {
				x = viewport.x;
				y = (int)(window_size.height - (viewport.y + viewport.height));
				w = viewport.width;
				h = viewport.height;
			} else {
				x = to_px(viewport.x + cb->screen_rect.pos.x);
				y = to_px(window_size.height - viewport.y - (cb->screen_rect.pos.y + cb->screen_rect.size.height));
				w = to_px(cb->screen_rect.size.width);
				h = to_px(cb->screen_rect.size.height);
			}
			_copy_screen_to_sample(x, y, w, h);
		}

		if (material != canvas_last_material || rebind_shader) {
			Shader *shader = nullptr;
			if (material && material->shader.is_valid()) {
				shader = shader_owner.get(material->shader);
				if (shader && !shader->valid)
					shader = nullptr;
			}
			if (shader) {
				canvas_shader.set_custom_shader(shader->custom_code_id);
				_canvas_item_setup_shader_params(material, shader);
			} else {
				canvas_shader.set_custom_shader(0);
				canvas_shader.bind();
				canvas_uses_texpixel_size = false;
			}
			canvas_shader.set_uniform(CS::PROJECTION_MATRIX, canvas_transform);
			if (canvas_use_modulate)
				reset_modulate = true;
			canvas_last_material = material;
			shader_cache = shader;
		}

		if (material && shader_cache)
			_canvas_item_setup_shader_uniforms(material, shader_cache);

		if (unshaded) {
			canvas_shader.set_uniform(CS::MODULATE, Color(1, 1, 1, 1));
			reset_modulate = true;
		} else if (reset_modulate) {
			canvas_shader.set_uniform(CS::MODULATE, canvas_modulate);
			reset_modulate = false;
		}

		canvas_shader.set_uniform(CS::MODELVIEW_MATRIX, ci->draw_transform);
		canvas_shader.set_uniform(CS::EXTRA_MATRIX, identity_2d);
		bool reclip = false;

		_set_blend_mode(ci->blend_mode);
		canvas_blend_mode = ci->blend_mode;
		canvas_opacity = ci->draw_opacity;

		if (draws_base) {
			if (batchable) {
				canvas_batch_xform = ci->draw_transform;
				canvas_batch_extra = identity_2d;
				canvas_batch_extra_identity = true;
				canvas_batch_xform_uploaded = true;
				canvas_batch_open = true;
			}
			_canvas_item_render_commands(ci, current_clip, reclip, false);
			canvas_batch_open = false;
		}

		if (canvas_blend_mode == VisualServer::MATERIAL_BLEND_MODE_MIX && p_lights && !unshaded) {
			bool light_used = false;
			VisualServer::CanvasLightMode mode = VisualServer::CANVAS_LIGHT_MODE_ADD;
			for (CanvasLight *light = p_lights; light; light = light->next_visible) {
				if (!(ci->light_mask & light->item_mask) || p_z < light->z_min || p_z > light->z_max || !ci->visible_rect.intersects_transformed(light->light_transform, light->light_rect))
					continue;
				if (!light_used || light->mode != mode) {
					mode = light->mode;
					switch (mode) {
						case VisualServer::CANVAS_LIGHT_MODE_ADD:
							glBlendEquation(GL_FUNC_ADD);
							glBlendFunc(GL_SRC_ALPHA, GL_ONE);
							break;
						case VisualServer::CANVAS_LIGHT_MODE_SUB:
							glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
							glBlendFunc(GL_SRC_ALPHA, GL_ONE);
							break;
						case VisualServer::CANVAS_LIGHT_MODE_MIX:
							glBlendEquation(GL_FUNC_ADD);
							glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
							break;
						default:
							break;
					}
				}
				if (!light_used) {
					canvas_shader.set_conditional(CS::USE_LIGHTING, true);
					canvas_shader.set_conditional(CS::USE_MODULATE, false);
					normal_flip = Vector2(1, 1);
				}
				CanvasLightShadow *cls = nullptr;
				if (light->shadow_buffer.is_valid() && (ci->light_mask & light->item_shadow_mask))
					cls = canvas_light_shadow_owner.get(light->shadow_buffer);
				const bool has_shadow = cls != nullptr;
				canvas_shader.set_conditional(CS::USE_SHADOWS, has_shadow);

				if (canvas_shader.bind()) {
					if (material && shader_cache) {
						_canvas_item_setup_shader_params(material, shader_cache);
						_canvas_item_setup_shader_uniforms(material, shader_cache);
					}
					canvas_shader.set_uniform(CS::MODELVIEW_MATRIX, ci->draw_transform);
					canvas_shader.set_uniform(CS::EXTRA_MATRIX, identity_2d);
					canvas_shader.set_uniform(CS::PROJECTION_MATRIX, canvas_transform);
					if (canvas_use_modulate)
						canvas_shader.set_uniform(CS::MODULATE, canvas_modulate);
					canvas_shader.set_uniform(CS::NORMAL_FLIP, Vector2(1, 1));
					canvas_shader.set_uniform(CS::SHADOWPIXEL_SIZE, 1.0f / (light->shadow_buffer_size > 0 ? light->shadow_buffer_size : 1));
				}
				if (!_canvas_ready()) {
					light_used = true;
					continue; // the lit variant did not compile: skip the pass
				}
				canvas_shader.set_uniform(CS::LIGHT_MATRIX, light->shader_transform);
				canvas_shader.set_uniform(CS::LIGHT_POS, light->shader_position);
				canvas_shader.set_uniform(CS::LIGHT_COLOR, Color(light->color.r * light->energy, light->color.g * light->energy, light->color.b * light->energy, light->color.a));
				canvas_shader.set_uniform(CS::LIGHT_HEIGHT, light->height);
				canvas_shader.set_uniform(CS::LIGHT_LOCAL_MATRIX, light->light_transform.affine_inverse());

				if (has_shadow) {
					glActiveTexture(GL_TEXTURE0 + max_texture_units - 3);
					glBindTexture(GL_TEXTURE_2D, read_depth_supported ? cls->depth : cls->rgba);
					canvas_shader.set_uniform(CS::SHADOW_TEXTURE, max_texture_units - 3);
					canvas_shader.set_uniform(CS::SHADOW_MATRIX, light->shadow_matrix);
					canvas_shader.set_uniform(CS::SHADOW_ESM_MULTIPLIER, light->shadow_esm_multiplier);
					canvas_shader.set_uniform(CS::LIGHT_SHADOW_COLOR, light->shadow_color);
				}

				glActiveTexture(GL_TEXTURE0 + max_texture_units - 2);
				canvas_shader.set_uniform(CS::LIGHT_TEXTURE, max_texture_units - 2);
				Texture *t = texture_owner.get(light->texture);
				if (t && t->active) {
					_texture_make_mipmaps(t);
					glBindTexture(t->target, t->tex_id);
				} else
					glBindTexture(GL_TEXTURE_2D, white_tex);
				glActiveTexture(GL_TEXTURE0);

				_canvas_item_render_commands(ci, current_clip, reclip, true);
				light_used = true;
			}

			if (light_used) {
				canvas_shader.set_conditional(CS::USE_LIGHTING, false);
				canvas_shader.set_conditional(CS::USE_MODULATE, canvas_use_modulate);
				canvas_shader.set_conditional(CS::USE_SHADOWS, false);
				canvas_shader.bind();
				if (material && shader_cache) {
					_canvas_item_setup_shader_params(material, shader_cache);
					_canvas_item_setup_shader_uniforms(material, shader_cache);
				}
				canvas_shader.set_uniform(CS::MODELVIEW_MATRIX, ci->draw_transform);
				canvas_shader.set_uniform(CS::EXTRA_MATRIX, identity_2d);
				canvas_shader.set_uniform(CS::PROJECTION_MATRIX, canvas_transform);
				if (canvas_use_modulate)
					canvas_shader.set_uniform(CS::MODULATE, canvas_modulate);
				_set_mix_blend();
			}
		}

		if (reclip) {
			_canvas_batch_flush();
			glEnable(GL_SCISSOR_TEST);
			_set_canvas_scissor(current_clip->draw_clip_rect);
		}
		rebind_shader = false;
		batch_state = batchable;
		batch_unshaded = unshaded;
	}

	_canvas_batch_flush();
	if (current_clip)
		glDisable(GL_SCISSOR_TEST);
}

/* LIGHTS AND OCCLUDER SHADOWS */

RID RasterizerGLES2::canvas_light_occluder_create() {
	return canvas_occluder_owner.make_rid(memnew(CanvasOccluder));
}

void RasterizerGLES2::canvas_light_occluder_set_polylines(RID p_occluder, const DVector<Vector2> &p_lines) {
	CanvasOccluder *co = canvas_occluder_owner.get(p_occluder);
	CHECK_COND(!co);
	co->lines = p_lines;
	const int n = p_lines.size() & ~1; // an odd last point is ignored
	// More than 16384 segments number their vertices past 16 bits.
	const bool wide = n / 2 > 16384;
	if (n != co->len || wide != co->index_32) {
		if (co->index_id)
			glDeleteBuffers(1, &co->index_id);
		if (co->vertex_id)
			glDeleteBuffers(1, &co->vertex_id);
		co->index_id = 0;
		co->vertex_id = 0;
		co->len = 0;
	}
	if (n == 0)
		return;

	const int segments = n / 2;
	Vector<float> vertices;
	vertices.resize(segments * 12);
	Vector<uint16_t> idx16;
	Vector<uint32_t> idx32;
	if (wide)
		idx32.resize(segments * 6);
	else
		idx16.resize(segments * 6);
	{
		DVector<Vector2>::Read r = p_lines.read();
		float *vw = &vertices[0];
		for (int i = 0; i < segments; i++) {
			const Vector2 &from = r[i * 2 + 0];
			const Vector2 &to = r[i * 2 + 1];
			const float quad[12] = { from.x, from.y, 16384, to.x, to.y, 16384, to.x, to.y, -16384, from.x, from.y, -16384 };
			memcpy(&vw[i * 12], quad, sizeof(quad));
			const uint32_t k = i * 4;
			const uint32_t tri[6] = { k, k + 1, k + 2, k + 2, k + 3, k };
			for (int j = 0; j < 6; j++) {
				if (wide)
					idx32[i * 6 + j] = tri[j];
				else
					idx16[i * 6 + j] = (uint16_t)tri[j];
			}
		}
	}
	const GLsizeiptr vbytes = (GLsizeiptr)vertices.size() * sizeof(float);
	const GLsizeiptr ibytes = wide ? (GLsizeiptr)idx32.size() * 4 : (GLsizeiptr)idx16.size() * 2;
	const void *idata = wide ? (const void *)idx32.ptr() : (const void *)idx16.ptr();

	if (co->vertex_id) {
		glBindBuffer(GL_ARRAY_BUFFER, co->vertex_id);
		glBufferSubData(GL_ARRAY_BUFFER, 0, vbytes, vertices.ptr());
	} else {
		glGenBuffers(1, &co->vertex_id);
		glBindBuffer(GL_ARRAY_BUFFER, co->vertex_id);
		glBufferData(GL_ARRAY_BUFFER, vbytes, vertices.ptr(), GL_STATIC_DRAW);
	}
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	if (co->index_id) {
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, co->index_id);
		glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, ibytes, idata);
	} else {
		glGenBuffers(1, &co->index_id);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, co->index_id);
		glBufferData(GL_ELEMENT_ARRAY_BUFFER, ibytes, idata, GL_STATIC_DRAW);
	}
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	co->len = n;
	co->index_32 = wide;
}

void RasterizerGLES2::_free_canvas_light_shadow_gl(CanvasLightShadow *p_cls) {
	if (p_cls->fbo)
		glDeleteFramebuffers(1, &p_cls->fbo);
	if (p_cls->rbo)
		glDeleteRenderbuffers(1, &p_cls->rbo);
	if (p_cls->depth)
		glDeleteTextures(1, &p_cls->depth);
	p_cls->fbo = 0;
	p_cls->rbo = 0;
	p_cls->depth = 0;
	p_cls->rgba = 0;
}

RID RasterizerGLES2::canvas_light_shadow_buffer_create(int p_size) {
	CHECK_COND_V(p_size < 1, RID());
	CanvasLightShadow *cls = memnew(CanvasLightShadow);
	cls->size = MIN(p_size, max_texture_size);
	cls->height = 16;

	glActiveTexture(GL_TEXTURE0);
	glGenFramebuffers(1, &cls->fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, cls->fbo);
	glGenRenderbuffers(1, &cls->rbo);
	glBindRenderbuffer(GL_RENDERBUFFER, cls->rbo);
	glGenTextures(1, &cls->depth);
	glBindTexture(GL_TEXTURE_2D, cls->depth);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	if (read_depth_supported) {
		glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, cls->size, cls->height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, cls->depth, 0);
		glDrawBuffer(GL_NONE);
		glReadBuffer(GL_NONE);
	} else {
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, cls->size, cls->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, cls->depth, 0);
		cls->rgba = cls->depth;
		glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, cls->size, cls->height);
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, cls->rbo);
	}
	const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	glBindFramebuffer(GL_FRAMEBUFFER, base_framebuffer);
	if (status != GL_FRAMEBUFFER_COMPLETE) {
		// What was made for the incomplete buffer is deleted, not leaked.
		_free_canvas_light_shadow_gl(cls);
		memdelete(cls);
	}
	CHECK_COND_V(status != 0x8CD5, RID());
	return canvas_light_shadow_owner.make_rid(cls);
}

void RasterizerGLES2::canvas_light_shadow_buffer_update(RID p_buffer, const Matrix32 &p_light_transform, int p_item_mask, float p_near, float p_far, CanvasLightOccluderInstance *p_occluders, CameraMatrix *p_shadow_matrix) {
	CanvasLightShadow *cls = canvas_light_shadow_owner.get(p_buffer);
	CHECK_COND(!cls);
	// A range the projection cannot express (from scripts: zero, negative
	// or non-finite) draws nothing rather than a degenerate matrix.
	CHECK_COND(!(p_near > 0) || !(p_far > p_near) || !std::isfinite(p_far));

	glDisable(GL_BLEND);
	canvas_blend_enabled = false;
	glDisable(GL_SCISSOR_TEST);
	glDisable(GL_DITHER);
	glDisable(GL_CULL_FACE);
	glDepthFunc(GL_LEQUAL);
	glEnable(GL_DEPTH_TEST);
	glDepthMask(true);
	glBindFramebuffer(GL_FRAMEBUFFER, cls->fbo);
	if (!use_rgba_shadows)
		glColorMask(0, 0, 0, 0);
	glEnableVertexAttribArray(0);
	canvas_shadow_shader.bind();
	const bool ready = canvas_shadow_shader.is_bound_ok();

	glViewport(0, 0, cls->size, cls->height);
	glClearDepth(1.0f);
	glClearColor(1, 1, 1, 1);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

	VisualServer::CanvasOccluderPolygonCullMode cull = VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_DISABLED;

	for (int i = 0; i < 4 && ready; i++) {
		CameraMatrix projection;
		const real_t e = p_near * Math::tan(Math::deg2rad(45.0));
		projection.set_frustum(-e, e, -e, e, p_near, p_far);
		const Vector3 target = Matrix3(Vector3(0, 0, Math_PI * 2 * (i / 4.0))).xform(Vector3(0, 1, 0));
		projection = projection * CameraMatrix(Transform().looking_at(target, Vector3(0, 0, -1)).affine_inverse());

		canvas_shadow_shader.set_uniform(CanvasShadowShaderGLES2::PROJECTION_MATRIX, projection);
		canvas_shadow_shader.set_uniform(CanvasShadowShaderGLES2::LIGHT_MATRIX, p_light_transform);
		if (i == 0 && p_shadow_matrix)
			*p_shadow_matrix = projection;

		glViewport(0, (cls->height / 4) * i, cls->size, cls->height / 4);

		for (CanvasLightOccluderInstance *instance = p_occluders; instance; instance = instance->next) {
			if (!canvas_occluder_owner.owns(instance->rasterizer_occluder)) {
				canvas_occluder_owner.get(instance->rasterizer_occluder); // reports the bad handle
				continue;
			}
			CanvasOccluder *co = canvas_occluder_owner.get(instance->rasterizer_occluder);
			if (co->len == 0 || !(p_item_mask & instance->light_mask))
				continue;
			canvas_shadow_shader.set_uniform(CanvasShadowShaderGLES2::WORLD_MATRIX, instance->canvas_transform);
			if (instance->cull_mode != cull) {
				cull = instance->cull_mode;
				switch (cull) {
					case VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_DISABLED:
						glDisable(GL_CULL_FACE);
						break;
					case VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE:
						glEnable(GL_CULL_FACE);
						glCullFace(GL_FRONT);
						break;
					case VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_COUNTER_CLOCKWISE:
						glEnable(GL_CULL_FACE);
						glCullFace(GL_BACK);
						break;
				}
			}
			glBindBuffer(GL_ARRAY_BUFFER, co->vertex_id);
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, co->index_id);
			glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
			glDrawElements(GL_TRIANGLES, co->len * 3, co->index_32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
		}
	}

	glDisableVertexAttribArray(0);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	glBindFramebuffer(GL_FRAMEBUFFER, current_rt ? current_rt->fbo : base_framebuffer);
	glColorMask(1, 1, 1, 1);
}

void RasterizerGLES2::canvas_debug_viewport_shadows(CanvasLight *p_lights_cull) {
	canvas_begin();
	int y = 10;
	for (CanvasLight *light = p_lights_cull; light; light = light->next_shadowed) {
		if (!light->shadow_buffer.is_valid())
			continue;
		CanvasLightShadow *cls = canvas_light_shadow_owner.get(light->shadow_buffer);
		if (!cls)
			continue;
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, read_depth_supported ? cls->depth : cls->rgba);
		canvas_last_texture = RID(); // the white texture is no longer bound
		rebind_texpixel_size = true;
		_draw_textured_quad(Rect2(10, y, viewport.width - 20, 10), Rect2(0, 0, cls->size, 10), Size2(cls->size, 10));
		y += 20;
	}
}
