/*
 * Keeps the renderer's GL-side records and the per-frame bookkeeping around them. Callers hold
 * RIDs; the methods look the record up in the owner for its kind, and free asks the owners in turn
 * what a handle names. init needs a current GL context and comes first, since it queries the
 * limits that later sizes are checked against. Shaders are translated late: setters queue them,
 * begin_frame or a query works the queue off, and a version number tells materials when to rebuild
 * their parameters. After a lost context reload_vram rebuilds GL objects from the records.
 */
#include "drivers/gles2/rasterizer_gles2.h"

// Set-up, frame, texture, shader and material storage, framebuffers and
// render targets, release and reload. Canvas drawing is in
// rasterizer_gles2_canvas.cpp.

#include <GL/glew.h>

#include <cmath>
#include <cstring>

#include "core/globals.h"
#include "core/object.h"
#include "core/os/os.h"
#include "core/print_string.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ itself when the address sanitizer is on. Clang is asked through
// __has_feature, in a nested test because a compiler without that macro could not parse the call.
#define ORVANE_GLES2_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_GLES2_LEAK_CHECKED 1
#endif
#endif
#ifdef ORVANE_GLES2_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

RasterizerGLES2 *RasterizerGLES2::_singleton = nullptr;

// The software GL driver sets up its mipmap generator on the first
// glGenerateMipmap (and, in a process that never makes mipmaps, somewhere
// later) and never frees it; the driver is unloaded before the leak check
// runs, so the check can neither name nor suppress the two blocks (112
// bytes). Under the leak check a generation for a scratch texture runs at
// set-up with the check paused on this thread (nothing of the engine is
// allocated in it); otherwise no mipmaps are made before a texture needs
// them.
static void _set_up_mipmap_generator_unchecked() {
#ifdef ORVANE_GLES2_LEAK_CHECKED
	// Levels to make (a 1x1 texture has none, and sets nothing up).
	uint8_t texels[8 * 8 * 3];
	memset(texels, 0, sizeof(texels));
	GLuint scratch = 0;
	glGenTextures(1, &scratch);
	glBindTexture(GL_TEXTURE_2D, scratch);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
	__lsan_disable();
	glGenerateMipmap(GL_TEXTURE_2D);
	__lsan_enable();
	glBindTexture(GL_TEXTURE_2D, 0);
	glDeleteTextures(1, &scratch);
#endif
}

/* SET-UP AND FRAME */

void RasterizerGLES2::set_instanced_arrays(bool p_enabled) {
	// Asking for instancing is not enough: both extensions must be there, one for the per-instance
	// vertex attributes and one for the instanced draw calls. init calls this once glewInit has
	// filled in the GLEW flags.
	use_instanced_arrays = p_enabled && GLEW_ARB_instanced_arrays && GLEW_ARB_draw_instanced;
}

// Reads the project settings and takes the CPU-side buffers. The GL half of the set-up waits for
// init.
RasterizerGLES2::RasterizerGLES2(bool p_compress_arrays, bool p_keep_copies, bool p_default_fragment_lighting, bool p_use_reload_hooks)
    : keep_copies(p_keep_copies), use_reload_hooks(p_use_reload_hooks) {
	_singleton = this;

	// The element limit is held between 1024 and 64000: a setting of 100 gives 1024, one of 100000
	// gives 64000.
	int elements = GLOBAL_DEF("rasterizer/max_render_elements", 4096);
	if (elements > 64000)
		elements = 64000;
	if (elements <= 1023)
		elements = 1024;
	max_render_elements = elements;
	// Stored before the two init calls below, so that both lists start out with the clamped limit.
	RenderList::max_elements = elements;
	opaque_render_list.init();
	alpha_render_list.init();

	// The setting is in kilobytes, the buffer in bytes, held between 256 KB and 16 MB: 100 gives
	// 262144, 2048 gives 2097152 and 20000 gives 16777216. The range is tested before the
	// multiplication, so skel_kb * 1024 cannot overflow an int.
	const int skel_kb = GLOBAL_DEF("rasterizer/skeleton_buffer_size_kb", 2048);
	if (skel_kb <= 255)
		skinned_buffer_size = 262144;
	else if (skel_kb <= 16384)
		skinned_buffer_size = skel_kb * 1024;
	else
		skinned_buffer_size = 16777216;
	skinned_buffer = memnew_arr(uint8_t, skinned_buffer_size);

	fragment_lighting = GLOBAL_DEF("rasterizer/use_fragment_lighting", true);
	read_depth_supported = true;
	shadow_filter = GLOBAL_DEF("rasterizer/shadow_filter", 1);
	// The order in the enum hint fixes the meaning of the number: 1 is PCF5, 2 PCF13 and 3 ESM,
	// the values begin_frame compares shadow_filter with. Without a Globals object no hint is
	// registered.
	if (Globals::get_singleton())
		Globals::get_singleton()->set_custom_property_info("rasterizer/shadow_filter", PropertyInfo(Variant::INT, "rasterizer/shadow_filter", PROPERTY_HINT_ENUM, "None,PCF5,PCF13,ESM"));
	use_fp16_fb = GLOBAL_DEF("rasterizer/fp16_framebuffer", true);
	use_shadow_mapping = true;
	// The setting asks for trilinear filtering and the member for the cheaper choice, hence the
	// negation. _texture_min_filter reads it.
	use_fast_texture_filter = !(bool)GLOBAL_DEF("rasterizer/trilinear_mipmap_filter", true);
}

// The scratch arrays are released with memfree, each only if it was made; skinned_buffer comes
// from memnew_arr in the constructor and so needs memdelete_arr. Deleting GL objects is the work
// of finish, which has to run while the context is still current.
RasterizerGLES2::~RasterizerGLES2() {
	_canvas_batch_release();
	if (instance_scratch)
		memfree(instance_scratch);
	if (instance_order_scratch)
		memfree(instance_order_scratch);
	if (instance_depth_scratch)
		memfree(instance_depth_scratch);
	if (particle_batch)
		memfree(particle_batch);
	for (void *batch_array : { (void *)particle_batch_tangents, (void *)particle_batch_uvs, (void *)particle_nearest }) {
		if (batch_array)
			memfree(batch_array);
	}
	// A host that never called finish leaves the built-in shadow buffer: its
	// record goes here, its GL objects with the context.
	if (canvas_light_shadow_owner.owns(canvas_shadow_blur)) {
		// The record is fetched before the handle is freed, because the owner can no longer look
		// it up afterwards.
		CanvasLightShadow *cls = canvas_light_shadow_owner.get(canvas_shadow_blur);
		canvas_light_shadow_owner.free(canvas_shadow_blur);
		memdelete(cls);
	}
	// Shadow buffer records left by a host that never called finish.
	for (int i = 0; i < near_shadow_buffers.size(); i++)
		memdelete(near_shadow_buffers[i]);
	memdelete_arr(skinned_buffer);
	// A newer rasterizer may have taken over the pointer; only the one still registered clears it.
	if (_singleton == this)
		_singleton = nullptr;
}

void RasterizerGLES2::_create_white_tex() {
	uint8_t white[8 * 8 * 3];
	memset(white, 255, sizeof(white));
	glGenTextures(1, &white_tex);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, white_tex);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, white);
	// Every texel is white, so any filter reads 1.0; the nearest texel of
	// the one level is the cheapest read, and untextured canvas drawing
	// (flat rectangles, lines, polygons) samples it per pixel. Read without
	// a mipmapped filter, it needs no mipmaps.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glBindTexture(GL_TEXTURE_2D, 0);
}

// Needs a current GL context. Limits are queried before the objects whose sizes depend on them,
// and the shader conditionals are set after each shader's own init. If GLEW fails, the method
// returns before any of the GL objects below are made.
void RasterizerGLES2::init() {
	Memory::keep_freed_heap();
	const GLenum res = glewInit();
	if (res != GLEW_OK) {
		PRINT_ERROR("Condition ' res!=0 ' is true.");
		return;
	}
	// GLEW can leave an error behind while it probes entry points.
	while (glGetError() != GL_NO_ERROR) {
	}

	glEnable(GL_DEPTH_TEST);
	// LEQUAL lets a surface drawn again at exactly the same depth pass, which repeated passes over
	// the same geometry need; LESS would reject it.
	glDepthFunc(GL_LEQUAL);
	glFrontFace(GL_CW);
	glDisable(GL_DITHER);

	scene_pass = 1;
	// A second init (a host that restarts its visual server) replaces the
	// built-in materials instead of leaking them.
	if (material_owner.owns(default_material))
		free(default_material);
	default_material = create_default_material();
	material_shader.init();
	canvas_shader.init();
	copy_shader.init();
	canvas_shadow_shader.init();
	material_shader.set_conditional(MaterialShaderGLES2::USE_GLES_OVER_GL, true);
	// Flat varyings: a program reads a uniform in every pixel, a flat
	// varying once from the triangle's set-up. Their four vec4s fit beside
	// the others of a flat-colour program (at most twelve) in sixteen.
	GLint varying_floats = 0;
	glGetIntegerv(GL_MAX_VARYING_FLOATS, &varying_floats);
	material_shader.set_conditional(MaterialShaderGLES2::DRAW_VALUES_FLAT, GLEW_EXT_gpu_shader4 && varying_floats >= 64);
	set_instanced_arrays(true);
	canvas_shader.set_conditional(CanvasShaderGLES2::USE_GLES_OVER_GL, true);
	copy_shader.set_conditional(CopyShaderGLES2::USE_GLES_OVER_GL, true);
	canvas_shadow_shader.set_conditional(CanvasShadowShaderGLES2::USE_GLES_OVER_GL, true);

	// A blank record has fbo 0, so the _update_framebuffer call at the end builds the buffers
	// instead of comparing sizes.
	framebuffer = FrameBuffer();

	glClearColor(0, 0, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

	_create_white_tex();
	_set_up_mipmap_generator_unchecked();

	read_depth_supported = true;

	// Starts at 1, meaning no anisotropy, which stays if the query fails because the extension is
	// absent.
	GLfloat max_aniso = 1;
	glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &max_aniso);
	anisotropic_level = max_aniso;
	const float aniso_setting = GLOBAL_DEF("rasterizer/anisotropic_filter_level", 4.0);
	// The lower of setting and driver limit wins: with a setting of 4, a driver limit of 16 gives
	// 4 and a limit of 2 gives 2.
	if (aniso_setting <= max_aniso)
		anisotropic_level = aniso_setting;
	use_half_float = true;

	glGetIntegerv(GL_SUBPIXEL_BITS, &particle_subpixel_bits);
	glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &max_texture_units);
	// Must come before the canvas shadow buffer and _update_framebuffer below: the first is
	// created at this size and the second refuses window sizes above it.
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
	initialized = true;
	// A second init (a host that restarts its visual server) replaces the
	// built-in buffer instead of leaking it.
	if (canvas_light_shadow_owner.owns(canvas_shadow_blur))
		free(canvas_shadow_blur);
	canvas_shadow_blur = canvas_light_shadow_buffer_create(max_texture_size);

	_init_shadow_buffers();

	canvas_shadow_shader.set_conditional(CanvasShadowShaderGLES2::USE_DEPTH_SHADOWS, !use_rgba_shadows);
	material_shader.set_conditional(MaterialShaderGLES2::USE_DEPTH_SHADOWS, !use_rgba_shadows);
	if (material_owner.owns(shadow_mat))
		free(shadow_mat);
	if (material_owner.owns(overdraw_material))
		free(overdraw_material);
	shadow_mat = material_create();
	// A direct pointer into the record that shadow_mat names. It is only good while that material
	// lives, so finish clears it together with the handle.
	shadow_mat_ptr = material_owner.get(shadow_mat);
	overdraw_material = create_overdraw_debug_material();
	// The copy shader has to know when the buffers are not half float, since 8-bit channels cannot
	// hold values above 1.
	copy_shader.set_conditional(CopyShaderGLES2::USE_8BIT_HDR, !use_fp16_fb);
	canvas_shader.set_conditional(CanvasShaderGLES2::USE_DEPTH_SHADOWS, read_depth_supported);
	canvas_shader.set_conditional(CanvasShaderGLES2::USE_PIXEL_SNAP, GLOBAL_DEF("rasterizer/use_pixel_snap", false));

	render_info.texture_mem = 0;
	current_rt = nullptr;

	glGenBuffers(1, &gui_quad_buffer);
	glBindBuffer(GL_ARRAY_BUFFER, gui_quad_buffer);
	glBufferData(GL_ARRAY_BUFFER, 128, nullptr, GL_DYNAMIC_DRAW);
	glBindBuffer(GL_ARRAY_BUFFER, 0);

	shader_time_rollback = (int)GLOBAL_DEF("rasterizer/shader_time_rollback", 300);

	using_canvas_bg = false;
	_update_framebuffer();
}

template <class T>
void RasterizerGLES2::_free_owned(RID_Owner<T> &p_owner) {
	// The handles are copied out first because free() removes each from p_owner, which must not
	// change while it is being walked.
	List<RID> rids;
	p_owner.get_owned_list(&rids);
	rids.sort(); // id order: the same teardown from run to run
	for (List<RID>::Element *E = rids.front(); E; E = E->next()) {
		free(E->get());
	}
}

// Has to run while the GL context is still current, since it deletes GL names. The built-in
// materials and the built-in canvas shadow buffer go first; their handles are then cleared so that
// they are not freed a second time, and the owners are emptied after that.
void RasterizerGLES2::finish() {
	_release_shadow_buffers();
	if (default_material.is_valid())
		free(default_material);
	if (shadow_mat.is_valid())
		free(shadow_mat);
	if (canvas_shadow_blur.is_valid())
		free(canvas_shadow_blur);
	if (overdraw_material.is_valid())
		free(overdraw_material);
	default_material = shadow_mat = canvas_shadow_blur = overdraw_material = RID();
	shadow_mat_ptr = nullptr;
	// What the game left: the visual server frees its own objects first
	// (instances, viewports), then these, users before what they use.
	_free_owned(multimesh_owner);
	_free_owned(immediate_owner);
	_free_owned(particles_owner);
	_free_owned(mesh_owner);
	_free_owned(skeleton_owner);
	_free_owned(light_owner);
	_free_owned(environment_owner);
	// Materials refer to shaders and shaders to their default textures, hence this order of the
	// three.
	_free_owned(material_owner);
	_free_owned(shader_owner);
	_free_owned(texture_owner);
	if (instance_buffer)
		glDeleteBuffers(1, &instance_buffer);
	// Zero marks the buffer as not made, so a second finish skips the deletion.
	instance_buffer = 0;
	if (canvas_batch_vbo)
		glDeleteBuffers(1, &canvas_batch_vbo);
	if (canvas_batch_ibo)
		glDeleteBuffers(1, &canvas_batch_ibo);
	canvas_batch_vbo = canvas_batch_ibo = 0;
	_canvas_batch_release();
	initialized = false;
}

// Puts back the GL state the frame counts on, reads window size and clock, clears the counters,
// then brings derived data up to date: fixed materials, shaders, bone textures. The framebuffer
// check comes first because a resized window needs buffers of the new size before anything is
// drawn.
void RasterizerGLES2::begin_frame() {
	_update_framebuffer();
	glDepthFunc(GL_LEQUAL);
	glFrontFace(GL_CW);
	// What canvas_begin sets and the 3D view reads without setting it
	// itself (a material of line width 0 keeps the width; points drawn
	// without a surface keep the sprite switches): a frame whose canvas
	// draws nothing skips canvas_begin, and the next frame begins as after
	// one.
	glLineWidth(1.0);
	glDisable(GL_POINT_SPRITE);
	glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);

	// At most one filter is on. A value of 0 leaves the three off, which is the None entry of the
	// setting's hint.
	canvas_shader.set_conditional(CanvasShaderGLES2::SHADOW_PCF5, shadow_filter == 1);
	canvas_shader.set_conditional(CanvasShaderGLES2::SHADOW_PCF13, shadow_filter == 2);
	canvas_shader.set_conditional(CanvasShaderGLES2::SHADOW_ESM, shadow_filter == 3);

	if (OS::get_singleton()) {
		const OS::VideoMode vm = OS::get_singleton()->get_video_mode();
		window_size = Vector2(vm.width, vm.height);
		// Microseconds are cut to whole milliseconds before they become seconds: 1234567 gives
		// 1234 and then 1.234. time_delta is the step from the previous frame, so last_time is
		// replaced only after the subtraction.
		const uint64_t msec = OS::get_singleton()->get_ticks_usec() / 1000;
		const double now = msec * 0.001;
		time_delta = now - last_time;
		last_time = now;
	}

	// render_target_renedered_in_frame compares a target's last_pass with this number, so it moves
	// on before the frame's drawing starts.
	frame++;
	// These are per-frame counts and start again at 0; texture_mem is a running total and is left
	// alone.
	render_info.vertex_count = 0;
	render_info.object_count = 0;
	render_info.mat_change_count = 0;
	render_info.shader_change_count = 0;
	render_info.surface_count = 0;
	render_info.draw_calls = 0;

	// Fixed materials first, so that a newly generated shader is translated
	// in this same frame.
	_update_fixed_materials();
	// Each pass takes one shader off the list, whether or not it translates.
	while (shader_update_list.first())
		_update_shader(shader_update_list.first()->self());

	// Bone textures of the hardware skinning path.
	_update_skeleton_textures();
	// Bones may have moved since: the skinned copies begin again.
	_skinned_copies_clear();

	draw_next_frame = false;
}

void RasterizerGLES2::end_frame() {
	if (OS::get_singleton())
		OS::get_singleton()->swap_buffers();
}

// glFlush only hands the queued commands to the driver; unlike glFinish it does not wait for them,
// and no buffers are swapped.
void RasterizerGLES2::flush_frame() {
	glFlush();
}

// A feature without a case here is reported as missing. The answer about the reload hook depends
// on how the rasterizer was constructed.
bool RasterizerGLES2::has_feature(VisualServer::Features p_feature) {
	switch (p_feature) {
		case VisualServer::FEATURE_RESERVED_0:
			return true;
		case VisualServer::FEATURE_NEEDS_RELOAD_HOOK:
			return use_reload_hooks;
		default:
			return false;
	}
}

// The frame counters cover the time since begin_frame, while texture memory is a running total. An
// unknown query gives 0.
int RasterizerGLES2::get_render_info(VisualServer::RenderInfo p_info) {
	switch (p_info) {
		case VisualServer::INFO_OBJECTS_IN_FRAME:
			return render_info.object_count;
		case VisualServer::INFO_VERTICES_IN_FRAME:
			return render_info.vertex_count;
		case VisualServer::INFO_MATERIAL_CHANGES_IN_FRAME:
			return render_info.mat_change_count;
		case VisualServer::INFO_SHADER_CHANGES_IN_FRAME:
			return render_info.shader_change_count;
		case VisualServer::INFO_SURFACE_CHANGES_IN_FRAME:
			return render_info.surface_count;
		case VisualServer::INFO_DRAW_CALLS_IN_FRAME:
			return render_info.draw_calls;
		case VisualServer::INFO_VIDEO_MEM_USED:
			return get_render_info(VisualServer::INFO_TEXTURE_MEM_USED) + get_render_info(VisualServer::INFO_VERTEX_MEM_USED);
		case VisualServer::INFO_TEXTURE_MEM_USED:
			return render_info.texture_mem;
		default:
			return 0;
	}
}

// Repacks an IEEE single into 16 bits: the exponent bias drops from 127 to 15, a difference of
// 112, and the mantissa is cut from 23 to 10 bits without rounding. For 1.0 the stored exponent is
// 127, 127 - 112 = 15, and 15 << 10 gives 0x3C00.
uint16_t RasterizerGLES2::make_half_float(float p_value) {
	union {
		float f;
		uint32_t i;
	} u;
	u.f = p_value;
	const uint32_t x = u.i;
	const uint32_t sign = x >> 31;
	const uint32_t mantissa = x & 0x007FFFFF;
	const uint32_t exponent = x & 0x7F800000;
	// A stored exponent of 143 means 65536 or more, past the largest half float; anything below
	// that is repacked or becomes 0.
	if (exponent < (143u << 23)) {
		// Magnitudes below 2^-14 would need a half-float denormal; they become plain 0 and lose
		// their sign.
		if (exponent <= (112u << 23))
			return 0;
		return (uint16_t)((sign << 15) | (((exponent >> 23) - 112) << 10) | (mantissa >> 13));
	}
	// NaN gets a full mantissa, since an empty one would turn it into infinity. Infinity and
	// finite values that are too large both end as signed infinity below: 70000 gives 0x7C00.
	if (exponent == 0x7F800000 && mantissa != 0)
		return (uint16_t)((sign << 15) | 0x7C00 | 0x3FF);
	return (uint16_t)((sign << 15) | 0x7C00);
}

// Converts to linear light only if the current environment has the sRGB effect on; without an
// environment the colour passes through. Alpha is a coverage, not a light level, so it is not
// converted.
Color RasterizerGLES2::_convert_color(const Color &p_color) const {
	if (!current_env || !current_env->fx_enabled[VisualServer::ENV_FX_SRGB])
		return p_color;
	// The standard sRGB curve: a straight part near black, a power curve above it. An input of 0.5
	// gives ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214.
	auto linear = [](double c) { return (float)(c < 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4)); };
	return Color(linear(p_color.r), linear(p_color.g), linear(p_color.b), p_color.a);
}

/* TEXTURES */

RID RasterizerGLES2::texture_create() {
	// Only a GL name is generated here. Size, format, target and the active mark that
	// texture_set_data asks for come with texture_allocate.
	Texture *texture = memnew(Texture);
	glGenTextures(1, &texture->tex_id);
	return texture_owner.make_rid(texture);
}

// Copies the highest set bit of value - 1 into all lower bits and adds 1: 300 becomes 299, then
// 511, then 512. Subtracting first keeps an exact power as it is, 256 giving 255 and then 256. The
// caller has checked that the value is at least 1; 0 would wrap round to 0.
static int next_power_of_2(int p_value) {
	unsigned int v = (unsigned int)p_value - 1;
	v |= v >> 1;
	v |= v >> 2;
	v |= v >> 4;
	v |= v >> 8;
	v |= v >> 16;
	return (int)(v + 1);
}

// A power of two has a single set bit, so it shares none with value - 1: 64 & 63 is 0, while 48 &
// 47 is 32. The test above zero is needed because 0 would pass the bit test.
static bool is_power_of_2(int p_value) {
	return p_value > 0 && (p_value & (p_value - 1)) == 0;
}

// Maps an engine format to what GL is given, converting the pixels of formats the upload does not
// take as they are. With an empty image only the formats are worked out, which is how
// texture_allocate uses it before there are pixels. When conversion to linear is asked for, most
// colour formats switch to their sRGB twin, so that GL decodes them on sampling.
Image RasterizerGLES2::_get_gl_image_and_format(const Image &p_image, Image::Format p_format, uint32_t p_flags, int &r_gl_format, int &r_gl_internal_format, bool &r_compressed) {
	r_gl_format = 0;
	r_compressed = false;
	Image image = p_image;
	const bool srgb = p_flags & VisualServer::TEXTURE_FLAG_CONVERT_TO_LINEAR;

	// What a format the GL path cannot take is converted to before upload.
	auto convert_to = [&](Image::Format p_to) {
		if (!image.empty())
			image.convert(p_to);
	};
	auto decompress_to = [&](int p_gl) {
		if (!image.empty())
			image.decompress();
		// Set even for an empty image or a failed decompression; texture_set_data finds the latter
		// by testing whether the result is still compressed.
		r_gl_format = p_gl;
	};

	switch (p_format) {
		case Image::FORMAT_GRAYSCALE:
			r_gl_format = GL_LUMINANCE;
			r_gl_internal_format = srgb ? GL_SLUMINANCE : GL_LUMINANCE;
			break;
		case Image::FORMAT_INTENSITY:
			convert_to(Image::FORMAT_RGBA);
			r_gl_format = GL_RGBA;
			r_gl_internal_format = srgb ? GL_SRGB_ALPHA : GL_RGBA;
			break;
		case Image::FORMAT_GRAYSCALE_ALPHA:
			r_gl_format = GL_LUMINANCE_ALPHA;
			r_gl_internal_format = srgb ? GL_SLUMINANCE_ALPHA : GL_LUMINANCE_ALPHA;
			break;
		case Image::FORMAT_RGB:
			r_gl_format = GL_RGB;
			r_gl_internal_format = srgb ? GL_SRGB : GL_RGB;
			break;
		case Image::FORMAT_RGBA:
			r_gl_format = GL_RGBA;
			r_gl_internal_format = srgb ? GL_SRGB_ALPHA : GL_RGBA;
			break;
		// The palette is resolved on the CPU: indexed pixels are expanded to RGB, or to RGBA in
		// the variant with alpha.
		case Image::FORMAT_INDEXED:
			convert_to(Image::FORMAT_RGB);
			r_gl_format = GL_RGB;
			r_gl_internal_format = srgb ? GL_SRGB : GL_RGB;
			break;
		case Image::FORMAT_INDEXED_ALPHA:
			convert_to(Image::FORMAT_RGBA);
			r_gl_format = GL_RGBA;
			r_gl_internal_format = srgb ? GL_SRGB_ALPHA : GL_RGBA;
			break;
		case Image::FORMAT_YUV_422:
		case Image::FORMAT_YUV_444:
			convert_to(Image::FORMAT_RGB);
			r_gl_format = GL_RGB;
			r_gl_internal_format = GL_RGB;
			break;
		// The block formats go to GL as they are. r_gl_format is left at 0 for them and takes the
		// internal format at the end, because glCompressedTexImage2D is handed one format only.
		case Image::FORMAT_BC1:
			r_gl_internal_format = srgb ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT : GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
			r_compressed = true;
			break;
		case Image::FORMAT_BC2:
			r_gl_internal_format = srgb ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT : GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
			r_compressed = true;
			break;
		case Image::FORMAT_BC3:
			r_gl_internal_format = srgb ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
			r_compressed = true;
			break;
		case Image::FORMAT_BC4:
			r_gl_internal_format = GL_COMPRESSED_LUMINANCE_LATC1_EXT;
			r_compressed = true;
			break;
		case Image::FORMAT_BC5:
			r_gl_internal_format = GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT;
			r_compressed = true;
			break;
		// These layouts are unpacked on the CPU, so r_compressed stays false and they are uploaded
		// as ordinary 8-bit texels.
		case Image::FORMAT_PVRTC2:
		case Image::FORMAT_PVRTC2_ALPHA:
		case Image::FORMAT_PVRTC4:
		case Image::FORMAT_PVRTC4_ALPHA:
			decompress_to(GL_RGBA);
			r_gl_internal_format = srgb ? GL_SRGB_ALPHA : GL_RGBA;
			break;
		case Image::FORMAT_ETC:
			decompress_to(GL_RGB);
			r_gl_internal_format = srgb ? GL_SRGB : GL_RGB;
			break;
		case Image::FORMAT_ATC:
			decompress_to(GL_RGB);
			r_gl_internal_format = GL_RGB;
			break;
		case Image::FORMAT_ATC_ALPHA_EXPLICIT:
		case Image::FORMAT_ATC_ALPHA_INTERPOLATED:
			decompress_to(GL_RGBA);
			r_gl_internal_format = GL_RGBA;
			break;
		default:
			r_gl_internal_format = 0;
			FAIL_NOW_V(Image());
	}
	if (r_gl_format == 0)
		r_gl_format = r_gl_internal_format;
	return image;
}

// Indexed by the cube side number, so the order must match VisualServer::CubeMapSide. Negative
// comes before positive on each axis, the reverse of GL's own constants, so adding the side to the
// first constant would pick wrong faces.
static const GLenum cube_side_targets[6] = {
	GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
	GL_TEXTURE_CUBE_MAP_POSITIVE_X,
	GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
	GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
	GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
	GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
};

// Fixes size, format and flags and drops what was known of the old contents; pixels follow through
// texture_set_data. It may be called again on a live texture. width and height keep the requested
// size, while alloc_width and alloc_height are the size meant for GL.
void RasterizerGLES2::texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, unsigned int p_flags) {
	Texture *texture = texture_owner.get(p_texture);
	CHECK_COND(!texture);
	CHECK_COND(texture->render_target);
	// Refused before anything is stored: the power-of-two round-up of a
	// larger size overflows, and the driver cannot hold it anyway.
	const int max_size = max_texture_size > 0 ? max_texture_size : 16384;
	CHECK_COND(p_width < 1 || p_width > max_size);
	CHECK_COND(p_height < 1 || p_height > max_size);
	CHECK_COND(p_format < 0 || p_format >= Image::FORMAT_CUSTOM);
	// A video surface is updated in place with uncompressed rows.
	CHECK_COND((p_flags & VisualServer::TEXTURE_FLAG_VIDEO_SURFACE) && p_format >= Image::FORMAT_BC1 && p_format <= Image::FORMAT_BC5);
	// GL takes only square cube faces.
	CHECK_COND((p_flags & VisualServer::TEXTURE_FLAG_CUBEMAP) && p_width != p_height);

	// Uploads to a video surface replace the base level alone, so mipmaps would go stale; the flag
	// is dropped before it is stored.
	if (p_flags & VisualServer::TEXTURE_FLAG_VIDEO_SURFACE)
		p_flags &= ~VisualServer::TEXTURE_FLAG_MIPMAPS;
	texture->flags = p_flags;
	texture->width = p_width;
	texture->height = p_height;
	texture->format = p_format;
	const GLenum target = (p_flags & VisualServer::TEXTURE_FLAG_CUBEMAP) ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
	if (target != texture->target) {
		// A GL texture keeps the target it was first bound to: another kind
		// needs a new name (and the old storage is gone with the old one).
		glDeleteTextures(1, &texture->tex_id);
		glGenTextures(1, &texture->tex_id);
		// The deleted name took its storage along, so its bytes leave the running total before the
		// size is forgotten.
		render_info.texture_mem -= texture->uploaded_size;
		texture->uploaded_size = 0;
	}
	texture->target = target;

	int gl_format, gl_internal;
	bool compressed;
	_get_gl_image_and_format(Image(), p_format, p_flags, gl_format, gl_internal, compressed);
	texture->gl_format = gl_format;
	texture->gl_internal_format = gl_internal;
	texture->compressed = compressed;

	// Only uncompressed textures with mipmaps are rounded up to powers of two: 100 x 60 becomes
	// 128 x 64. Block data is not scaled, and video rows must match the given size.
	if (compressed || (p_flags & VisualServer::TEXTURE_FLAG_VIDEO_SURFACE) || !(p_flags & VisualServer::TEXTURE_FLAG_MIPMAPS)) {
		texture->alloc_width = p_width;
		texture->alloc_height = p_height;
	} else {
		texture->alloc_width = next_power_of_2(p_width);
		texture->alloc_height = next_power_of_2(p_height);
	}
	// has_alpha and cube_faces only ever gain in texture_set_data, so a new allocation is where
	// they start over.
	texture->has_alpha = false;
	texture->data_size = 0;
	texture->cube_faces = 0;
	// New storage: the canvas's copy of the texels is of the old.
	texture->probe_texels = Vector<uint8_t>();
	texture->probe_width = texture->probe_height = 0;
	texture->probe_opaque = false;
	texture->forget_probe_regions();

	glActiveTexture(GL_TEXTURE0);
	glBindTexture(texture->target, texture->tex_id);
	// Video textures get their storage now because later uploads use glTexSubImage2D, which writes
	// only into existing storage. Other textures get theirs from their first upload.
	if (p_flags & VisualServer::TEXTURE_FLAG_VIDEO_SURFACE) {
		// A cube map has no storage of its own: each face is reserved.
		if (texture->target == GL_TEXTURE_CUBE_MAP) {
			for (int i = 0; i < 6; i++)
				glTexImage2D(cube_side_targets[i], 0, gl_internal, p_width, p_height, 0, gl_format, GL_UNSIGNED_BYTE, nullptr);
		} else {
			glTexImage2D(texture->target, 0, gl_internal, p_width, p_height, 0, gl_format, GL_UNSIGNED_BYTE, nullptr);
		}
	}
	texture->active = true;
}

// GLES2 does not allow repeating a texture whose sides are not powers of two, so without mipmaps
// such a texture is clamped; plain texels with mipmaps were already rounded up by
// texture_allocate. Cube maps are clamped as well, so that a face does not wrap to its own far
// edge.
unsigned int RasterizerGLES2::_texture_wrap(const Texture *texture) const {
	const uint32_t flags = texture->flags;
	const bool mipmapped = (flags & VisualServer::TEXTURE_FLAG_MIPMAPS) && !texture->ignore_mipmaps;
	if (!mipmapped && (!is_power_of_2(texture->alloc_width) || !is_power_of_2(texture->alloc_height)))
		return GL_CLAMP_TO_EDGE;
	if (!(flags & (VisualServer::TEXTURE_FLAG_REPEAT | VisualServer::TEXTURE_FLAG_MIRRORED_REPEAT)) || texture->target == GL_TEXTURE_CUBE_MAP)
		return GL_CLAMP_TO_EDGE;
	// Mirrored repeat wins when both repeat flags are set.
	if (flags & VisualServer::TEXTURE_FLAG_MIRRORED_REPEAT)
		return GL_MIRRORED_REPEAT;
	return GL_REPEAT;
}

// Says that mipmaps are wanted, not that they exist: mipmaps_pending tells whether they still have
// to be made.
bool RasterizerGLES2::_texture_mipmapped(const Texture *texture) const {
	return (texture->flags & VisualServer::TEXTURE_FLAG_MIPMAPS) && !texture->ignore_mipmaps;
}

// While mipmaps are pending the base level is read alone, because a mipmapped filter over missing
// levels makes a GL texture incomplete and it samples as black. Once they are there the filter
// flag no longer matters for minifying.
unsigned int RasterizerGLES2::_texture_min_filter(const Texture *texture) const {
	if (_texture_mipmapped(texture) && !texture->mipmaps_pending)
		return use_fast_texture_filter ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
	return (texture->flags & VisualServer::TEXTURE_FLAG_FILTER) ? GL_LINEAR : GL_NEAREST;
}

// Makes the levels that texture_set_data put off, so an upload replaced before this call costs no
// generation. It binds on whatever texture unit is active and leaves the texture bound there.
void RasterizerGLES2::_texture_make_mipmaps(Texture *p_texture) {
	if (!p_texture->mipmaps_pending)
		return;
	// Cleared before the filter is chosen below, because _texture_min_filter returns a mipmapped
	// one only once nothing is pending.
	p_texture->mipmaps_pending = false;
	glBindTexture(p_texture->target, p_texture->tex_id);
	glGenerateMipmap(p_texture->target);
	glTexParameteri(p_texture->target, GL_TEXTURE_MIN_FILTER, _texture_min_filter(p_texture));
}

unsigned int RasterizerGLES2::_texture_mag_filter(const Texture *texture) const {
	return (texture->flags & VisualServer::TEXTURE_FLAG_FILTER) ? GL_LINEAR : GL_NEAREST;
}

// glTexParameter acts on the bound texture, so this one must already be bound to its target on the
// active unit, as texture_set_data and texture_set_flags do.
void RasterizerGLES2::_apply_texture_sampling(Texture *texture) {
	const uint32_t flags = texture->flags;
	glTexParameteri(texture->target, GL_TEXTURE_MIN_FILTER, _texture_min_filter(texture));
	glTexParameteri(texture->target, GL_TEXTURE_MAG_FILTER, _texture_mag_filter(texture));

	const GLenum wrap = _texture_wrap(texture);
	glTexParameterf(texture->target, GL_TEXTURE_WRAP_S, wrap);
	glTexParameterf(texture->target, GL_TEXTURE_WRAP_T, wrap);

	// Set to 1 when the flag is off, so that a texture whose flag was taken away loses an earlier
	// setting.
	if (use_anisotropic_filter)
		glTexParameterf(texture->target, GL_TEXTURE_MAX_ANISOTROPY_EXT, (flags & VisualServer::TEXTURE_FLAG_ANISOTROPIC_FILTER) ? anisotropic_level : 1.0f);
}

// Makes the checks that can refuse the image first, then stores the copy, then uploads. The format
// must be the one allocated, while the size of a plain image may differ, as it is scaled.
// Uploading again replaces the image of that side.
void RasterizerGLES2::texture_set_data(RID p_texture, const Image &p_image, VisualServer::CubeMapSide p_side) {
	Texture *texture = texture_owner.get(p_texture);
	CHECK_COND(!texture);
	CHECK_COND(!texture->active);
	CHECK_COND(texture->render_target);
	CHECK_COND(texture->format != p_image.get_format());
	CHECK_COND(p_image.empty());
	CHECK_INDEX(p_side, 6);

	const bool video = texture->flags & VisualServer::TEXTURE_FLAG_VIDEO_SURFACE;
	int gl_format, gl_internal;
	bool compressed;
	Image img = _get_gl_image_and_format(p_image, p_image.get_format(), texture->flags, gl_format, gl_internal, compressed);
	// A format the translation had to expand but could not (no registered
	// decompressor) is still compressed: its levels are smaller than what
	// GL reads for the uncompressed format, so nothing is uploaded.
	CHECK_COND(img.empty());
	CHECK_COND(!compressed && img.is_compressed());
	// More than one level is uploaded only if the texture wants mipmaps and the image brings them;
	// otherwise the base level goes up alone.
	const int upload_levels = ((texture->flags & VisualServer::TEXTURE_FLAG_MIPMAPS) && img.get_mipmaps()) ? img.get_mipmaps() + 1 : 1;
	if (compressed) {
		// GL reads whole 4x4 blocks: a level whose stored size is not that
		// of its blocks (sides that are not multiples of 4) is refused here
		// rather than handed over short.
		const int block_bytes = (img.get_format() == Image::FORMAT_BC1 || img.get_format() == Image::FORMAT_BC4) ? 8 : 16;
		int bw = img.get_width(), bh = img.get_height();
		for (int i = 0; i < upload_levels; i++) {
			int ofs, size;
			img.get_mipmap_offset_and_size(i, ofs, size);
			// Partial blocks count as whole ones: a 10 x 6 BC1 level is 3 x 2 blocks of 8 bytes,
			// so it must hold 48.
			CHECK_COND(size != ((bw + 3) / 4) * ((bh + 3) / 4) * block_bytes);
			bw = MAX(1, bw >> 1);
			bh = MAX(1, bh >> 1);
		}
	}

	// Compares with the allocated size, not the requested one, so an image for a rounded-up
	// texture is scaled here. Block data is left out by the format test.
	if ((img.get_width() != texture->alloc_width || img.get_height() != texture->alloc_height) && img.get_format() <= Image::FORMAT_INDEXED_ALPHA)
		img.resize(texture->alloc_width, texture->alloc_height, Image::INTERPOLATE_BILINEAR);
	// A video surface's storage was reserved at the allocated size: an image
	// of another size would write past it.
	if (video)
		CHECK_COND(img.get_width() != texture->alloc_width || img.get_height() != texture->alloc_height);
	// A compressed image keeps its own size, which a cube face must square.
	if (texture->target == GL_TEXTURE_CUBE_MAP)
		CHECK_COND(img.get_width() != img.get_height());

	// Kept only once the upload is certain, so a refused image never
	// replaces the copy a reload would rebuild from.
	if (keep_copies && !video && (!use_reload_hooks || !texture->reload_owner))
		texture->images[p_side] = p_image;

	// Only ALPHA_BLEND sets the mark, any other result leaves it as it was, and video frames are
	// not examined.
	if (!video && img.detect_alpha() == Image::ALPHA_BLEND)
		texture->has_alpha = true;

	const GLenum upload_target = texture->target == GL_TEXTURE_CUBE_MAP ? cube_side_targets[p_side] : GL_TEXTURE_2D;
	DVector<uint8_t> data = img.get_data();
	texture->data_size = data.size();

	glActiveTexture(GL_TEXTURE0);
	glBindTexture(texture->target, texture->tex_id);

	// A compressed image that brings one level is shown without mipmaps, as none will be generated
	// for it. Both marks have to be settled before the sampling call, which reads them.
	texture->ignore_mipmaps = compressed && img.get_mipmaps() == 0;
	texture->mipmaps_pending = false;
	_apply_texture_sampling(texture);

	const int levels = ((texture->flags & VisualServer::TEXTURE_FLAG_MIPMAPS) && img.get_mipmaps()) ? img.get_mipmaps() + 1 : 1;
	int w = img.get_width();
	int h = img.get_height();
	int total = 0;
	DVector<uint8_t>::Read r = data.read();
	// Levels go up from the largest, each side halving and stopping at 1: 8 x 2 is followed by 4 x
	// 1, 2 x 1 and 1 x 1.
	for (int i = 0; i < levels; i++) {
		int ofs, size;
		img.get_mipmap_offset_and_size(i, ofs, size);
		if (compressed) {
			glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
			glCompressedTexImage2D(upload_target, i, gl_format, w, h, 0, size, &r.ptr()[ofs]);
		} else {
			// Rows are tightly packed. With the default alignment of 4, GL would step 12 bytes for
			// a row of 3 RGB texels instead of 9.
			glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
			if (video)
				glTexSubImage2D(upload_target, i, 0, 0, w, h, gl_format, GL_UNSIGNED_BYTE, &r.ptr()[ofs]);
			else
				glTexImage2D(upload_target, i, gl_internal, w, h, 0, gl_format, GL_UNSIGNED_BYTE, &r.ptr()[ofs]);
		}
		total += size;
		w = MAX(1, w >> 1);
		h = MAX(1, h >> 1);
	}
	render_info.texture_mem += total - texture->uploaded_size;
	texture->uploaded_size = total;

	// The canvas's probe of flat regions reads what GL holds: one level, 8
	// bits per channel stored as given (no sRGB decoding), the texture's own
	// size.
	texture->probe_texels = Vector<uint8_t>();
	texture->probe_width = texture->probe_height = 0;
	texture->probe_opaque = false;
	texture->forget_probe_regions();
	const Image::Format probe_format = img.get_format();
	const int probe_bytes = probe_format == Image::FORMAT_RGBA ? 4 : 3;
	const int texels = img.get_width() * img.get_height();
	// The copy is made only where it equals what GL samples: a single 2D level of plain 8-bit
	// texels without sRGB decoding, and no more than TEXEL_PROBE_MAX of them. The last test makes
	// sure the source holds as many bytes as the loop below reads.
	const bool probe = !video && !compressed && levels == 1 && texture->target == GL_TEXTURE_2D && (probe_format == Image::FORMAT_RGBA || probe_format == Image::FORMAT_RGB) && (gl_internal == GL_RGBA || gl_internal == GL_RGB) && texels <= TEXEL_PROBE_MAX && data.size() >= texels * probe_bytes;
	// Without the copy (an allocation that failed, too) the canvas samples.
	if (probe && texture->probe_texels.resize(texels * 4) == OK) {
		uint8_t *dst = texture->probe_texels.ptr();
		const uint8_t *src = r.ptr();
		bool opaque = true;
		// The copy has 4 bytes per texel whatever the source: RGB gets an alpha of 255 and so
		// counts as opaque. One texel with a lower alpha is enough to clear probe_opaque.
		for (int i = 0; i < texels; i++) {
			memcpy(dst + i * 4, src + i * probe_bytes, probe_bytes);
			if (probe_bytes == 3)
				dst[i * 4 + 3] = 255;
			opaque = opaque && dst[i * 4 + 3] == 255;
		}
		texture->probe_opaque = opaque;
		texture->probe_width = img.get_width();
		texture->probe_height = img.get_height();
	}

	// A cube map is complete (and can have mipmaps made) once every face
	// has its image.
	texture->cube_faces |= 1 << p_side;
	// One bit per face: after five faces the cube still waits, and 0x3F means that all six are in.
	// A 2D texture is complete at once.
	const bool complete = texture->target != GL_TEXTURE_CUBE_MAP || texture->cube_faces == 0x3F;
	// Mipmaps are wanted but the image brought none. They are only marked as pending;
	// _texture_make_mipmaps does the work, and until then the filter set here reads the base
	// level.
	if (levels == 1 && _texture_mipmapped(texture) && complete) {
		texture->mipmaps_pending = true;
		glTexParameteri(texture->target, GL_TEXTURE_MIN_FILTER, _texture_min_filter(texture));
	}
}

// Returns the copy kept at upload, not a read-back from GL. If none has been kept, as with
// keep_copies off, the result is an empty image.
Image RasterizerGLES2::texture_get_data(RID p_texture, VisualServer::CubeMapSide p_side) {
	Texture *texture = texture_owner.get(p_texture);
	CHECK_COND_V(!texture, Image());
	CHECK_COND_V(!texture->active, Image());
	CHECK_COND_V(texture->data_size == 0, Image());
	CHECK_COND_V(texture->render_target, Image());
	CHECK_INDEX_V(p_side, 6, Image());
	return texture->images[p_side];
}

// A render target's texture has a single level and is clamped, so only the filter flag is let
// through for it.
void RasterizerGLES2::texture_set_flags(RID p_texture, unsigned int p_flags) {
	Texture *texture = texture_owner.get(p_texture);
	CHECK_COND(!texture);
	if (texture->render_target)
		p_flags &= VisualServer::TEXTURE_FLAG_FILTER;
	// The cube map flag cannot be changed here, because it decided the GL target at allocation.
	texture->flags = p_flags | (texture->flags & VisualServer::TEXTURE_FLAG_CUBEMAP);
	if (!texture->tex_id)
		return; // an unsized render target has no GL texture yet
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(texture->target, texture->tex_id);
	_apply_texture_sampling(texture);
}

unsigned int RasterizerGLES2::texture_get_flags(RID p_texture) {
	Texture *texture = texture_owner.get(p_texture);
	CHECK_COND_V(!texture, 0);
	return texture->flags;
}

Image::Format RasterizerGLES2::texture_get_format(RID p_texture) {
	Texture *texture = texture_owner.get(p_texture);
	CHECK_COND_V(!texture, Image::FORMAT_GRAYSCALE);
	return texture->format;
}

// The requested or overridden size, which can be smaller than the storage: a plain texture 100
// pixels wide with mipmaps reports 100 while GL holds 128.
int RasterizerGLES2::texture_get_width(RID p_texture) {
	Texture *texture = texture_owner.get(p_texture);
	CHECK_COND_V(!texture, 0);
	return texture->width;
}

int RasterizerGLES2::texture_get_height(RID p_texture) {
	Texture *texture = texture_owner.get(p_texture);
	CHECK_COND_V(!texture, 0);
	return texture->height;
}

// Tells what uploads have found since the last texture_allocate; the format alone does not decide
// it.
bool RasterizerGLES2::texture_has_alpha(RID p_texture) {
	Texture *texture = texture_owner.get(p_texture);
	CHECK_COND_V(!texture, 0);
	return texture->has_alpha;
}

// Changes only the size that is reported. The GL storage and the alloc sizes stay as they are, and
// nothing is uploaded again.
void RasterizerGLES2::texture_set_size_override(RID p_texture, int p_width, int p_height) {
	Texture *texture = texture_owner.get(p_texture);
	CHECK_COND(!texture);
	CHECK_COND(texture->render_target);
	// clang-format off
	CHECK_COND(p_width<=0 || p_width>16384);
	CHECK_COND(p_height<=0 || p_height>16384);
	// clang-format on
	texture->width = p_width;
	texture->height = p_height;
}

// Registers the object and method that reload_vram calls to fill the texture again. Passing 0 as
// the object takes the hook away.
void RasterizerGLES2::texture_set_reload_hook(RID p_texture, unsigned int p_object_id, const StringName &p_method) {
	Texture *texture = texture_owner.get(p_texture);
	CHECK_COND(!texture);
	CHECK_COND(texture->render_target);
	texture->reload_owner = p_object_id;
	texture->reload_method = p_method;
	// With a hook in place the kept copies are redundant, so their memory is given back;
	// texture_set_data stores none while the hook stays.
	if (p_object_id && use_reload_hooks && keep_copies) {
		for (int i = 0; i < 6; i++)
			texture->images[i] = Image();
	}
}

/* SHADERS */

RID RasterizerGLES2::shader_create(VisualServer::ShaderMode p_mode) {
	Shader *shader = memnew(Shader);
	shader->mode = p_mode;
	// The handle must exist before shader_set_mode can look the record up. That call also gives
	// the shader its code slot and queues it; the test after it covers a mode that was refused.
	RID rid = shader_owner.make_rid(shader);
	shader_set_mode(rid, p_mode);
	if (!shader->dirty_entry.in_list())
		shader_update_list.add(&shader->dirty_entry);
	return rid;
}

// A code slot belongs to either the canvas or the material shader, so a change of mode frees it
// from the old one before the mode is overwritten, then takes a new one. Post-process shaders get
// no slot. The shader is then queued for translation.
void RasterizerGLES2::shader_set_mode(RID p_shader, VisualServer::ShaderMode p_mode) {
	CHECK_INDEX(p_mode, 3);
	Shader *shader = shader_owner.get(p_shader);
	CHECK_COND(!shader);
	// An unchanged mode returns early only while a slot exists. shader_create and reload_vram pass
	// the mode already stored with no slot held, and so still get one.
	if (shader->custom_code_id) {
		if (p_mode == shader->mode)
			return;
		if (shader->mode == VisualServer::SHADER_CANVAS_ITEM)
			canvas_shader.free_custom_shader(shader->custom_code_id);
		else if (shader->mode == VisualServer::SHADER_MATERIAL)
			material_shader.free_custom_shader(shader->custom_code_id);
		shader->custom_code_id = 0;
	}
	shader->mode = p_mode;
	if (p_mode == VisualServer::SHADER_CANVAS_ITEM)
		shader->custom_code_id = canvas_shader.create_custom_shader();
	else if (p_mode == VisualServer::SHADER_MATERIAL)
		shader->custom_code_id = material_shader.create_custom_shader();
	if (!shader->dirty_entry.in_list())
		shader_update_list.add(&shader->dirty_entry);
}

VisualServer::ShaderMode RasterizerGLES2::shader_get_mode(RID p_shader) {
	Shader *shader = shader_owner.get(p_shader);
	CHECK_COND_V(!shader, VisualServer::SHADER_MATERIAL);
	return shader->mode;
}

// Stores the source and queues the shader; translation happens at the next begin_frame or at an
// earlier query that needs the uniforms. Setting the same three sources again causes no new
// translation.
void RasterizerGLES2::shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs, int p_fragment_ofs, int p_light_ofs) {
	Shader *shader = shader_owner.get(p_shader);
	CHECK_COND(!shader);
	if (shader->vertex_code == p_vertex && shader->fragment_code == p_fragment && shader->light_code == p_light)
		return;
	shader->vertex_code = p_vertex;
	shader->fragment_code = p_fragment;
	shader->light_code = p_light;
	shader->vertex_line_offset = p_vertex_ofs;
	shader->fragment_line_offset = p_fragment_ofs;
	shader->light_line_offset = p_light_ofs;
	if (!shader->dirty_entry.in_list())
		shader_update_list.add(&shader->dirty_entry);
}

String RasterizerGLES2::shader_get_fragment_code(RID p_shader) {
	Shader *shader = shader_owner.get(p_shader);
	CHECK_COND_V(!shader, String());
	return shader->fragment_code;
}

String RasterizerGLES2::shader_get_vertex_code(RID p_shader) {
	Shader *shader = shader_owner.get(p_shader);
	CHECK_COND_V(!shader, String());
	return shader->vertex_code;
}

String RasterizerGLES2::shader_get_light_code(RID p_shader) {
	Shader *shader = shader_owner.get(p_shader);
	CHECK_COND_V(!shader, String());
	return shader->light_code;
}

static CharString define_line(const char *p_line) {
	return String(p_line).ascii();
}

// Translates the three sources, turns what they use into preprocessor lines and hands both to the
// matching built-in shader. A failed translation returns early with valid false and the version
// unchanged, so materials keep the parameters they had.
void RasterizerGLES2::_update_shader(Shader *p_shader) {
	// Off the list before anything can fail: begin_frame repeats until the list is empty, so a
	// shader that does not translate has to leave it too.
	if (p_shader->dirty_entry.in_list())
		shader_update_list.remove(&p_shader->dirty_entry);
	p_shader->valid = false;
	p_shader->uniforms.clear();

	ShaderCompilerGLES2::Flags vertex_flags, fragment_flags, light_flags;
	String vertex_code, vertex_globals, fragment_code, fragment_globals, light_code, light_globals;

	if (p_shader->mode != VisualServer::SHADER_POST_PROCESS) {
		const bool canvas = p_shader->mode == VisualServer::SHADER_CANVAS_ITEM;
		const ShaderLanguage::ShaderType types[3] = {
			canvas ? ShaderLanguage::SHADER_CANVAS_ITEM_VERTEX : ShaderLanguage::SHADER_MATERIAL_VERTEX,
			canvas ? ShaderLanguage::SHADER_CANVAS_ITEM_FRAGMENT : ShaderLanguage::SHADER_MATERIAL_FRAGMENT,
			canvas ? ShaderLanguage::SHADER_CANVAS_ITEM_LIGHT : ShaderLanguage::SHADER_MATERIAL_LIGHT,
		};
		// The three stages fill the same uniforms map, and the first failure ends the update.
		if (shader_precompiler.compile(p_shader->vertex_code, types[0], vertex_code, vertex_globals, vertex_flags, &p_shader->uniforms) != OK)
			return;
		if (shader_precompiler.compile(p_shader->fragment_code, types[1], fragment_code, fragment_globals, fragment_flags, &p_shader->uniforms) != OK)
			return;
		if (shader_precompiler.compile(p_shader->light_code, types[2], light_code, light_globals, light_flags, &p_shader->uniforms) != OK)
			return;
	}
	// Light code runs in the fragment stage, so its globals are declared with the fragment ones.
	fragment_globals += light_globals;

	Vector<StringName> uniform_names;
	p_shader->first_texture_uniform = StringName();
	int first_order = 1048575;
	// _update_material_shader_params walks this map in the same order to number its parameters, so
	// the position of a name in uniform_names is the index used there; the two walks must stay in
	// step. On the way the texture uniform with the lowest order is noted.
	for (Map<StringName, ShaderLanguage::Uniform>::Element *E = p_shader->uniforms.front(); E; E = E->next()) {
		uniform_names.push_back("_" + String(E->key()));
		if (E->get().type == ShaderLanguage::TYPE_TEXTURE && E->get().order < first_order) {
			first_order = E->get().order;
			p_shader->first_texture_uniform = E->key();
		}
	}

	const ShaderCompilerGLES2::Flags &V = vertex_flags, &F = fragment_flags, &L = light_flags;
	Vector<CharString> defines;
	bool uses_time = false;
	if (p_shader->mode == VisualServer::SHADER_MATERIAL) {
		// A varying is switched on if either stage uses it, since the vertex stage has to write
		// what the fragment stage reads.
		if (F.uses_color || V.uses_color)
			defines.push_back(define_line("#define ENABLE_COLOR_INTERP\n"));
		if (F.uses_uv || V.uses_uv)
			defines.push_back(define_line("#define ENABLE_UV_INTERP\n"));
		if (F.uses_uv2 || V.uses_uv2)
			defines.push_back(define_line("#define ENABLE_UV2_INTERP\n"));
		// A normal map is given in tangent space, so it needs the tangents even if the code does
		// not name them.
		if (F.uses_tangent || V.uses_tangent || F.uses_normalmap)
			defines.push_back(define_line("#define ENABLE_TANGENT_INTERP\n"));
		if (F.uses_var1 || V.uses_var1)
			defines.push_back(define_line("#define ENABLE_VAR1_INTERP\n"));
		if (F.uses_var2 || V.uses_var2)
			defines.push_back(define_line("#define ENABLE_VAR2_INTERP\n"));
		if (F.uses_texscreen)
			defines.push_back(define_line("#define ENABLE_TEXSCREEN\n"));
		if (F.uses_screen_uv)
			defines.push_back(define_line("#define ENABLE_SCREEN_UV\n"));
		if (F.uses_discard)
			defines.push_back(define_line("#define ENABLE_DISCARD\n"));
		if (F.uses_normalmap)
			defines.push_back(define_line("#define ENABLE_NORMALMAP\n"));
		if (L.uses_light)
			defines.push_back(define_line("#define USE_LIGHT_SHADER_CODE\n"));
		if (L.uses_time || F.uses_time || V.uses_time) {
			defines.push_back(define_line("#define USE_TIME\n"));
			uses_time = true;
		}
		material_shader.set_custom_shader_code(p_shader->custom_code_id, vertex_code, vertex_globals, fragment_code, light_code, fragment_globals, uniform_names, defines);
	} else if (p_shader->mode == VisualServer::SHADER_CANVAS_ITEM) {
		if (L.uses_time || F.uses_time || V.uses_time) {
			defines.push_back(define_line("#define USE_TIME\n"));
			uses_time = true;
		}
		if (F.uses_normal)
			defines.push_back(define_line("#define NORMAL_USED\n"));
		if (F.uses_normalmap)
			defines.push_back(define_line("#define USE_NORMALMAP\n"));
		if (L.uses_light)
			defines.push_back(define_line("#define USE_LIGHT_SHADER_CODE\n"));
		if (F.uses_var1 || V.uses_var1)
			defines.push_back(define_line("#define ENABLE_VAR1_INTERP\n"));
		if (F.uses_var2 || V.uses_var2)
			defines.push_back(define_line("#define ENABLE_VAR2_INTERP\n"));
		if (F.uses_texscreen)
			defines.push_back(define_line("#define ENABLE_TEXSCREEN\n"));
		if (F.uses_screen_uv)
			defines.push_back(define_line("#define ENABLE_SCREEN_UV\n"));
		if (F.uses_texpixel_size)
			defines.push_back(define_line("#define USE_TEXPIXEL_SIZE\n"));
		if (L.uses_shadow)
			defines.push_back(define_line("#define USE_LIGHT_SHADOW_COLOR\n"));
		if (V.uses_world_vertex)
			defines.push_back(define_line("#define USE_WORLD_VEC\n"));
		canvas_shader.set_custom_shader_code(p_shader->custom_code_id, vertex_code, vertex_globals, fragment_code, light_code, fragment_globals, uniform_names, defines);
	}

	p_shader->valid = true;
	// Reading the screen texture counts as alpha, because such a surface must be drawn after what
	// it reads.
	p_shader->has_alpha = F.writes_diffuse_alpha || F.uses_texscreen;
	p_shader->uses_texscreen = F.uses_texscreen;
	p_shader->uses_screen_uv = F.uses_screen_uv;
	p_shader->writes_vertex = V.writes_vertex;
	p_shader->uses_model_space = V.uses_model_space;
	p_shader->uses_tangents = F.uses_tangent || V.uses_tangent || F.uses_normalmap;
	p_shader->uses_discard = F.uses_discard;
	// A prepass that does not run this shader's code would lay down the wrong depth where vertices
	// are moved or pixels discarded.
	p_shader->allows_depth_prepass = !(V.writes_vertex || F.uses_discard);
	p_shader->uses_normal = F.uses_normal || L.uses_normal;
	p_shader->uses_time = uses_time;
	p_shader->uses_texpixel_size = F.uses_texpixel_size;
	// Raised only on success. Materials compare it with synced_shader_version and rebuild their
	// parameters when the two differ.
	p_shader->version++;
}

// A queued shader is translated first, or the list would describe the old code. The entries are
// added to whatever p_out_list already holds.
void RasterizerGLES2::shader_get_param_list(RID p_shader, List<PropertyInfo> *p_out_list) {
	Shader *shader = shader_owner.get(p_shader);
	CHECK_COND(!shader);
	if (shader->dirty_entry.in_list())
		_update_shader(shader);

	// The uniforms map is keyed by name; a second map keyed by order gives the sequence to report.
	Map<int, StringName> by_order;
	for (Map<StringName, ShaderLanguage::Uniform>::Element *E = shader->uniforms.front(); E; E = E->next())
		by_order[E->get().order] = E->key();

	for (Map<int, StringName>::Element *E = by_order.front(); E; E = E->next()) {
		const ShaderLanguage::Uniform &u = shader->uniforms[E->get()];
		PropertyInfo pi;
		pi.name = E->get();
		// Textures are shown as handles with a hint naming the resource class. Other types follow
		// the type of their default value, apart from the 2 x 2 matrix, which is reported as NIL.
		switch (u.type) {
			case ShaderLanguage::TYPE_TEXTURE:
				pi.type = Variant::_RID;
				pi.hint = PROPERTY_HINT_RESOURCE_TYPE;
				pi.hint_string = "Texture";
				break;
			case ShaderLanguage::TYPE_CUBEMAP:
				pi.type = Variant::_RID;
				pi.hint = PROPERTY_HINT_RESOURCE_TYPE;
				pi.hint_string = "CubeMap";
				break;
			case ShaderLanguage::TYPE_MAT2:
				pi.type = Variant::NIL;
				break;
			default:
				pi.type = u.default_value.get_type();
				break;
		}
		p_out_list->push_back(pi);
	}
}

// A null handle removes the default, and any other must name a live texture. Queuing the shader
// leads to a higher version, which is what makes materials without a value of their own pick up
// the change.
void RasterizerGLES2::shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) {
	Shader *shader = shader_owner.get(p_shader);
	CHECK_COND(!shader);
	CHECK_COND(p_texture.is_valid() && !texture_owner.owns(p_texture));
	if (p_texture.is_valid())
		shader->default_textures[p_name] = p_texture;
	else
		shader->default_textures.erase(p_name);
	if (!shader->dirty_entry.in_list())
		shader_update_list.add(&shader->dirty_entry);
}

RID RasterizerGLES2::shader_get_default_texture_param(RID p_shader, const StringName &p_name) {
	Shader *shader = shader_owner.get(p_shader);
	CHECK_COND_V(!shader, RID());
	const Map<StringName, RID>::Element *E = shader->default_textures.find(p_name);
	return E ? E->get() : RID();
}

// Translates first if the shader is queued. An unknown name or a shader that did not translate
// gives an empty Variant.
Variant RasterizerGLES2::shader_get_default_param(RID p_shader, const StringName &p_name) {
	Shader *shader = shader_owner.get(p_shader);
	CHECK_COND_V(!shader, Variant());
	if (shader->dirty_entry.in_list())
		_update_shader(shader);
	if (shader->valid && shader->uniforms.has(p_name))
		return shader->uniforms[p_name].default_value;
	return Variant();
}

/* MATERIALS */

RID RasterizerGLES2::material_create() {
	Material *material = memnew(Material);
	material->self = material_owner.make_rid(material);
	return material->self;
}

// Setting the same shader again changes nothing, so the parameters need no rebuild. The new handle
// is not looked up here; material_get_param finds out whether the shader still exists.
void RasterizerGLES2::material_set_shader(RID p_material, RID p_shader) {
	Material *material = material_owner.get(p_material);
	CHECK_COND(!material);
	if (material->shader.get_id() == p_shader.get_id())
		return;
	material->shader = p_shader;
	material->synced_shader_version = 0;
}

RID RasterizerGLES2::material_get_shader(RID p_material) {
	Material *material = material_owner.get(p_material);
	CHECK_COND_V(!material, RID());
	return material->shader;
}

// A known parameter is changed in place and keeps its index. NIL takes a value away, and for an
// unknown name it is ignored.
void RasterizerGLES2::material_set_param(RID p_material, const StringName &p_name, const Variant &p_value) {
	Material *material = material_owner.get(p_material);
	CHECK_COND(!material);
	Map<StringName, Material::UniformData>::Element *E = material->shader_params.find(p_name);
	if (E) {
		if (p_value.get_type() == Variant::NIL) {
			material->shader_params.erase(E);
			// The uniform still needs an entry with the shader's default; the forced version
			// mismatch makes the next sync put it back.
			material->synced_shader_version = 0;
		} else {
			E->get().value = p_value;
			E->get().in_use = true;
		}
		return;
	}
	if (p_value.get_type() == Variant::NIL)
		return;
	Material::UniformData ud;
	ud.in_use = true;
	ud.is_texture = p_value.get_type() == Variant::_RID;
	ud.value = p_value;
	// The index is not known before the shader is looked at. -1 holds the place until
	// _update_material_shader_params sets it, or drops the parameter if the shader has no such
	// uniform.
	ud.index = -1;
	material->shader_params[p_name] = ud;
}

// Rebuilds the parameters to match the shader's uniforms. Values that were set and still fit are
// carried over, names the shader no longer has are dropped, and the rest get defaults.
// shader_cache must point to the live shader before the call.
void RasterizerGLES2::_update_material_shader_params(Material *p_material) const {
	Map<StringName, Material::UniformData> old = p_material->shader_params;
	p_material->shader_params.clear();
	const Shader *shader = p_material->shader_cache;
	int idx = 0;
	for (const Map<StringName, ShaderLanguage::Uniform>::Element *E = shader->uniforms.front(); E; E = E->next(), idx++) {
		const ShaderLanguage::Uniform &u = E->get();
		const bool is_texture = u.type == ShaderLanguage::TYPE_TEXTURE || u.type == ShaderLanguage::TYPE_CUBEMAP;
		Material::UniformData ud;
		ud.index = idx;
		ud.is_texture = is_texture;
		const Map<StringName, Material::UniformData>::Element *O = old.find(E->key());
		if (O && O->get().in_use) {
			ud.value = O->get().value;
			ud.in_use = true;
			const Variant::Type default_type = u.default_value.get_type();
			// An integer given to a real uniform is converted, 2 becoming 2.0. On a non-texture
			// uniform another mismatch falls back to the default and loses its in_use mark, so the
			// value counts as not set.
			if (ud.value.get_type() != default_type) {
				if (ud.value.get_type() == Variant::INT && default_type == Variant::REAL) {
					ud.value = (real_t)ud.value;
				} else if (!is_texture && default_type != Variant::NIL) {
					ud.value = u.default_value;
					ud.in_use = false;
				}
			}
		} else {
			// Nothing was set on the material: a texture takes the shader's default texture if
			// there is one, otherwise the default value from the code is used. in_use stays false,
			// so a later default can replace it.
			const Map<StringName, RID>::Element *D = is_texture ? shader->default_textures.find(E->key()) : nullptr;
			ud.value = D ? Variant(D->get()) : u.default_value;
			ud.in_use = false;
		}
		p_material->shader_params[E->key()] = ud;
	}
	p_material->synced_shader_version = shader->version;
}

// Returns a value only if it was set on this material; where the shader's default applies, the
// result is an empty Variant. Syncing first keeps a value whose type no longer fits from being
// returned.
Variant RasterizerGLES2::material_get_param(RID p_material, const StringName &p_name) {
	Material *material = material_owner.get(p_material);
	CHECK_COND_V(!material, Variant());
	if (material->shader.is_valid()) {
		// The shader may have been freed since it was set. The handle and the cached pointer are
		// then dropped together, because the pointer would dangle.
		if (!shader_owner.owns(material->shader)) {
			material->shader = RID();
			material->shader_cache = nullptr;
		} else {
			Shader *shader = shader_owner.get(material->shader);
			// Refreshed before the sync below, which reads the uniforms through it.
			material->shader_cache = shader;
			if (shader->dirty_entry.in_list())
				_update_shader(shader);
			// A shader that failed to translate has an incomplete uniforms map, so the parameters
			// stay as they were.
			if (shader->valid && shader->version != material->synced_shader_version)
				_update_material_shader_params(material);
		}
	}
	const Map<StringName, Material::UniformData>::Element *E = material->shader_params.find(p_name);
	if (E && E->get().in_use)
		return E->get().value;
	return Variant();
}

void RasterizerGLES2::material_set_flag(RID p_material, VisualServer::MaterialFlag p_flag, bool p_enabled) {
	Material *material = material_owner.get(p_material);
	CHECK_COND(!material);
	CHECK_INDEX(p_flag, VisualServer::MATERIAL_FLAG_MAX);
	material->flags[p_flag] = p_enabled;
}

bool RasterizerGLES2::material_get_flag(RID p_material, VisualServer::MaterialFlag p_flag) {
	Material *material = material_owner.get(p_material);
	CHECK_COND_V(!material, false);
	CHECK_INDEX_V(p_flag, VisualServer::MATERIAL_FLAG_MAX, false);
	return material->flags[p_flag];
}

void RasterizerGLES2::material_set_depth_draw_mode(RID p_material, VisualServer::MaterialDepthDrawMode p_mode) {
	Material *material = material_owner.get(p_material);
	CHECK_COND(!material);
	material->depth_draw_mode = p_mode;
}

VisualServer::MaterialDepthDrawMode RasterizerGLES2::material_get_depth_draw_mode(RID p_material) {
	Material *material = material_owner.get(p_material);
	CHECK_COND_V(!material, VisualServer::MATERIAL_DEPTH_DRAW_ALWAYS);
	return material->depth_draw_mode;
}

void RasterizerGLES2::material_set_blend_mode(RID p_material, VisualServer::MaterialBlendMode p_mode) {
	Material *material = material_owner.get(p_material);
	CHECK_COND(!material);
	material->blend_mode = p_mode;
}

VisualServer::MaterialBlendMode RasterizerGLES2::material_get_blend_mode(RID p_material) {
	Material *material = material_owner.get(p_material);
	CHECK_COND_V(!material, VisualServer::MATERIAL_BLEND_MODE_ADD);
	return material->blend_mode;
}

// A width of 0 is accepted and means that the current GL line width is kept when the material is
// drawn.
void RasterizerGLES2::material_set_line_width(RID p_material, float p_width) {
	Material *material = material_owner.get(p_material);
	CHECK_COND(!material);
	material->line_width = p_width;
}

float RasterizerGLES2::material_get_line_width(RID p_material) {
	Material *material = material_owner.get(p_material);
	CHECK_COND_V(!material, 0);
	return material->line_width;
}

/* FRAMEBUFFERS, RENDER TARGETS AND VIEWPORTS */

// "fp16" buffers use sized formats: desktop GL stores an unsized GL_RGBA of
// half floats as 8 bits per channel, which would clamp HDR values at 1.
static void scene_color_format(bool p_fp16, GLint &r_internal, GLenum &r_type) {
	r_internal = p_fp16 ? GL_RGBA16F : GL_RGBA;
	r_type = p_fp16 ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE;
}

// Deletes what exists and zeroes the record, so it also works on a half-built framebuffer, as when
// _update_framebuffer finds one incomplete.
void RasterizerGLES2::_release_framebuffer() {
	FrameBuffer &fb = framebuffer;
	if (fb.fbo)
		glDeleteFramebuffers(1, &fb.fbo);
	if (fb.depth)
		glDeleteRenderbuffers(1, &fb.depth);
	if (fb.color)
		glDeleteTextures(1, &fb.color);
	// Only complete buffers are added to this list, so the names need no test for 0.
	for (int i = 0; i < fb.luminance.size(); i++) {
		glDeleteTextures(1, &fb.luminance[i].color);
		glDeleteFramebuffers(1, &fb.luminance[i].fbo);
	}
	for (int i = 0; i < 3; i++) {
		if (fb.blur[i].color)
			glDeleteTextures(1, &fb.blur[i].color);
		if (fb.blur[i].fbo)
			glDeleteFramebuffers(1, &fb.blur[i].fbo);
		fb.blur[i].color = 0;
		fb.blur[i].fbo = 0;
	}
	if (fb.sample_color)
		glDeleteTextures(1, &fb.sample_color);
	if (fb.sample_fbo)
		glDeleteFramebuffers(1, &fb.sample_fbo);
	// An empty list and a blur size of 0 make the next _update_framebuffer build both again; with
	// the old size left in place it would skip the blur buffers.
	fb.luminance.clear();
	fb.blur_size = 0;
	fb.fbo = 0;
	fb.depth = 0;
	fb.color = 0;
	fb.sample_fbo = 0;
	fb.sample_color = 0;
}

// Allocates an empty texture and leaves it bound on the active unit, ready to be attached.
// p_filter must not be a mipmapped one, since only level 0 exists.
static void make_color_texture(GLuint &r_tex, int p_w, int p_h, GLint p_internal, GLenum p_format, GLenum p_type, GLenum p_filter) {
	glGenTextures(1, &r_tex);
	glBindTexture(GL_TEXTURE_2D, r_tex);
	glTexImage2D(GL_TEXTURE_2D, 0, p_internal, p_w, p_h, 0, p_format, p_type, nullptr);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, p_filter);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, p_filter);
	glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Read every frame: the name interned once, not looked up from its text
// each time.
static StaticStringName _setting_framebuffer_shrink("rasterizer/framebuffer_shrink");

// Builds the offscreen buffers at the window size divided by the shrink setting, or leaves them if
// that size is unchanged. Because of that early return, the blur and luminance settings are read
// only when the main buffer is built again.
void RasterizerGLES2::_update_framebuffer() {
	if (!use_framebuffers || !OS::get_singleton())
		return;
	FrameBuffer &fb = framebuffer;
	int scale = GLOBAL_DEF(_setting_framebuffer_shrink.get(), 1);
	// A divisor below 1 would divide by zero or mirror the size.
	if (scale < 1)
		scale = 1;
	const OS::VideoMode vm = OS::get_singleton()->get_video_mode();
	const int w = vm.width / scale;
	const int h = vm.height / scale;

	if (fb.fbo) {
		if (w == fb.width && h == fb.height)
			return;
		_release_framebuffer();
	}
	// A window without area or one beyond the driver's limit turns the offscreen buffers off; a
	// later size that fits turns them on again.
	if (w < 1 || h < 1 || w > max_texture_size || h > max_texture_size) {
		fb.active = false;
		return;
	}

	GLint internal;
	GLenum type;
	scene_color_format(use_fp16_fb, internal, type);

	fb.width = w;
	fb.height = h;
	fb.active = true;
	fb.scale = scale;

	glActiveTexture(GL_TEXTURE0);
	glGenFramebuffers(1, &fb.fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
	glGenRenderbuffers(1, &fb.depth);
	glBindRenderbuffer(GL_RENDERBUFFER, fb.depth);
	glRenderbufferStorage(GL_RENDERBUFFER, use_depth24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, w, h);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fb.depth);
	make_color_texture(fb.color, w, h, internal, GL_RGBA, type, GL_NEAREST);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fb.color, 0);
	// The status is read while the new buffer is bound. The base framebuffer is bound again before
	// the result is acted on, so the failure path leaves it bound too.
	GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	glBindFramebuffer(GL_FRAMEBUFFER, base_framebuffer);
	if (status != GL_FRAMEBUFFER_COMPLETE) {
		_release_framebuffer();
		fb.active = false;
		PRINT_WARNING("Could not create framebuffer!!");
		return;
	}

	// A second colour buffer of the same size and format, without depth. GL gives undefined
	// results when a texture is read while it is drawn into, so sampling the scene needs a
	// separate one.
	glGenFramebuffers(1, &fb.sample_fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, fb.sample_fbo);
	make_color_texture(fb.sample_color, w, h, internal, GL_RGBA, type, GL_NEAREST);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fb.sample_color, 0);
	status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	glBindFramebuffer(GL_FRAMEBUFFER, base_framebuffer);
	if (status != GL_FRAMEBUFFER_COMPLETE) {
		_release_framebuffer();
		fb.active = false;
		PRINT_WARNING("Could not create framebuffer!!");
		return;
	}

	int blur_size = GLOBAL_DEF("rasterizer/blur_buffer_size", 256);
	blur_size = CLAMP(blur_size, 1, max_texture_size);
	if (blur_size != fb.blur_size) {
		fb.blur_size = blur_size;
		for (int i = 0; i < 3; i++) {
			glGenFramebuffers(1, &fb.blur[i].fbo);
			glBindFramebuffer(GL_FRAMEBUFFER, fb.blur[i].fbo);
			// Linear filtering, unlike the nearest filtering of the other buffers here, lets a
			// read between texels blend its neighbours.
			make_color_texture(fb.blur[i].color, blur_size, blur_size, internal, GL_RGBA, type, GL_LINEAR);
			glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fb.blur[i].color, 0);
			status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
			glBindFramebuffer(GL_FRAMEBUFFER, base_framebuffer);
			CHECK_CONTINUE(status != 0x8CD5);
		}
	}

	int lum_size = GLOBAL_DEF("rasterizer/luminance_buffer_size", 81);
	lum_size = MIN(lum_size, max_texture_size);
	if (!fb.luminance.empty() && fb.luminance[0].size == lum_size)
		return;
	for (int i = 0; i < fb.luminance.size(); i++) {
		glDeleteTextures(1, &fb.luminance[i].color);
		glDeleteFramebuffers(1, &fb.luminance[i].fbo);
	}
	fb.luminance.clear();
	if (lum_size < 1)
		return;
	// viewport_data_create chooses its format by the same rule; change both together.
	GLint lum_internal = use_fp16_fb ? (float_supported ? GL_RG32F : GL_RG16F) : GL_RGBA;
	GLenum lum_format = use_fp16_fb ? GL_RG : GL_RGBA;
	GLenum lum_type = use_fp16_fb ? (float_supported ? GL_FLOAT : GL_HALF_FLOAT) : GL_UNSIGNED_BYTE;
	// Each level is a third of the last until the division gives 0: 81, 27, 9, 3, 1. Other sizes
	// also end at 1 or 2, 100 giving 33, 11, 3 and 1.
	for (int s = lum_size; s != 0; s /= 3) {
		FrameBuffer::Luminance lb;
		lb.size = s;
		glGenFramebuffers(1, &lb.fbo);
		glBindFramebuffer(GL_FRAMEBUFFER, lb.fbo);
		make_color_texture(lb.color, s, s, lum_internal, lum_format, lum_type, GL_NEAREST);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, lb.color, 0);
		status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
		glBindFramebuffer(GL_FRAMEBUFFER, base_framebuffer);
		// The names are deleted here because lb is a local that is not added to the list, so
		// _release_framebuffer would not know of them.
		if (status != GL_FRAMEBUFFER_COMPLETE) {
			glDeleteTextures(1, &lb.color);
			glDeleteFramebuffers(1, &lb.fbo);
		}
		CHECK_CONTINUE(status != 0x8CD5);
		fb.luminance.push_back(lb);
	}
}

// Gives a viewport a 1 x 1 luminance buffer of its own that lasts until the handle is freed. If it
// is incomplete only a warning is printed, and the handle is returned all the same.
RID RasterizerGLES2::viewport_data_create() {
	ViewportData *vd = memnew(ViewportData);
	glActiveTexture(GL_TEXTURE0);
	glGenFramebuffers(1, &vd->lum_fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, vd->lum_fbo);
	GLint lum_internal = use_fp16_fb ? (float_supported ? GL_RG32F : GL_RG16F) : GL_RGBA;
	GLenum lum_format = use_fp16_fb ? GL_RG : GL_RGBA;
	GLenum lum_type = use_fp16_fb ? (float_supported ? GL_FLOAT : GL_HALF_FLOAT) : GL_UNSIGNED_BYTE;
	make_color_texture(vd->lum_color, 1, 1, lum_internal, lum_format, lum_type, GL_NEAREST);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, vd->lum_color, 0);
	const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	glBindFramebuffer(GL_FRAMEBUFFER, base_framebuffer);
	if (status != GL_FRAMEBUFFER_COMPLETE)
		PRINT_WARNING("Can't create framebuffer for vd");
	return viewport_data_owner.make_rid(vd);
}

// Creates the target and the texture it is sampled through, without GL objects: these come with
// render_target_set_size. The texture's render_target pointer is what makes texture_allocate,
// texture_set_data and free refuse it.
RID RasterizerGLES2::render_target_create() {
	RenderTarget *rt = memnew(RenderTarget);
	Texture *texture = memnew(Texture);
	texture->target = GL_TEXTURE_2D;
	texture->ignore_mipmaps = true;
	texture->render_target = rt;
	texture->active = false;
	texture->tex_id = 0;
	rt->texture_ptr = texture;
	rt->texture = texture_owner.make_rid(texture);
	return render_target_owner.make_rid(rt);
}

// rt->color and the tex_id of the texture record are one GL name, so it is deleted once and zeroed
// in both places. Sizes of 0 tell render_target_set_size that there is nothing to delete.
static void delete_render_target_objects(RasterizerGLES2::RenderTarget *rt) {
	if (rt->fbo)
		glDeleteFramebuffers(1, &rt->fbo);
	if (rt->depth)
		glDeleteRenderbuffers(1, &rt->depth);
	if (rt->color)
		glDeleteTextures(1, &rt->color);
	rt->fbo = 0;
	rt->depth = 0;
	rt->color = 0;
	rt->width = 0;
	rt->height = 0;
	rt->texture_ptr->tex_id = 0;
	rt->texture_ptr->active = false;
}

// Makes the GL objects again at the new size; a size without area just deletes them, which is how
// free uses it. The old objects are gone before the limit is checked, so a refused size leaves the
// target without storage.
void RasterizerGLES2::render_target_set_size(RID p_render_target, int p_width, int p_height) {
	RenderTarget *rt = render_target_owner.get(p_render_target);
	CHECK_COND(!rt);
	if (p_width == rt->width && p_height == rt->height)
		return;
	if (rt->width != 0 && rt->height != 0)
		delete_render_target_objects(rt);
	if (p_width <= 0 || p_height <= 0)
		return;
	CHECK_COND(p_width > max_texture_size || p_height > max_texture_size);

	rt->width = p_width;
	rt->height = p_height;
	glActiveTexture(GL_TEXTURE0);
	glGenFramebuffers(1, &rt->fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, rt->fbo);
	glGenRenderbuffers(1, &rt->depth);
	glBindRenderbuffer(GL_RENDERBUFFER, rt->depth);
	glRenderbufferStorage(GL_RENDERBUFFER, use_depth24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, p_width, p_height);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rt->depth);
	// texture_set_flags may have stored the flag before any GL texture existed, so it is applied
	// when the texture is made.
	const GLenum filter = (rt->texture_ptr->flags & VisualServer::TEXTURE_FLAG_FILTER) ? GL_LINEAR : GL_NEAREST;
	make_color_texture(rt->color, p_width, p_height, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, filter);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt->color, 0);

	Texture *texture = rt->texture_ptr;
	// The texture's handle stays the same across sizes; only the GL name behind it changes, so
	// holders of the handle need no update.
	texture->tex_id = rt->color;
	texture->active = true;
	texture->width = p_width;
	texture->height = p_height;
	texture->alloc_width = p_width;
	texture->alloc_height = p_height;

	const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	// On failure the target goes back to being unsized, and set_render_target then refuses it for
	// its fbo of 0.
	if (status != GL_FRAMEBUFFER_COMPLETE) {
		delete_render_target_objects(rt);
		PRINT_WARNING("Could not create framebuffer!!");
	}
	glBindFramebuffer(GL_FRAMEBUFFER, base_framebuffer);
}

RID RasterizerGLES2::render_target_get_texture(RID p_render_target) {
	RenderTarget *rt = render_target_owner.get(p_render_target);
	CHECK_COND_V(!rt, RID());
	return rt->texture;
}

bool RasterizerGLES2::render_target_renedered_in_frame(RID p_render_target) {
	RenderTarget *rt = render_target_owner.get(p_render_target);
	CHECK_COND_V(!rt, false);
	return rt->last_pass == frame;
}

// A null handle goes back to the base framebuffer. A target must have been given a size first; a
// refused one leaves the previous binding in place. current_rt then steers the viewport, scissor
// and read-back methods below.
void RasterizerGLES2::set_render_target(RID p_render_target, bool p_transparent_bg, bool p_vflip) {
	if (!p_render_target.is_valid()) {
		glBindFramebuffer(GL_FRAMEBUFFER, base_framebuffer);
		current_rt = nullptr;
		current_rt_vflip = false;
		return;
	}
	RenderTarget *rt = render_target_owner.get(p_render_target);
	CHECK_COND(!rt);
	CHECK_COND(rt->fbo == 0);
	glBindFramebuffer(GL_FRAMEBUFFER, rt->fbo);
	current_rt = rt;
	current_rt_transparent = p_transparent_bg;
	// Stored negated: p_vflip false sets current_rt_vflip, and true clears it.
	current_rt_vflip = !p_vflip;
}

void RasterizerGLES2::set_viewport(const VisualServer::ViewportRect &p_rect) {
	viewport = p_rect;
	// The rectangle counts from the top of the window, GL from the bottom: in a window 600 high, y
	// 10 and height 100 give 600 - (10 + 100) = 490. In a render target the viewport starts at the
	// corner.
	if (current_rt)
		glViewport(0, 0, p_rect.width, p_rect.height);
	else
		glViewport(p_rect.x, (int)(window_size.height - (p_rect.y + p_rect.height)), p_rect.width, p_rect.height);
}

// glClear ignores the viewport but obeys the scissor, so the scissor is what limits the clear to
// the rectangle. Only colour is cleared; depth is left alone. The test is switched off at the end,
// or it would cut later draws.
void RasterizerGLES2::clear_viewport(const Color &p_color) {
	if (current_rt || using_canvas_bg)
		glScissor(0, 0, viewport.width, viewport.height);
	else
		glScissor(viewport.x, (int)(window_size.height - (viewport.y + viewport.height)), viewport.width, viewport.height);
	glEnable(GL_SCISSOR_TEST);
	glClearColor(p_color.r, p_color.g, p_color.b, p_color.a);
	glClear(GL_COLOR_BUFFER_BIT);
	glDisable(GL_SCISSOR_TEST);
}

// Reads back the viewport that was set last, so it has to run before another one is set. A
// viewport without area is refused and p_image stays as it is.
void RasterizerGLES2::capture_viewport(Image *p_image) {
	CHECK_NULL(p_image);
	const int w = viewport.width;
	const int h = viewport.height;
	CHECK_COND(w <= 0 || h <= 0);
	DVector<uint8_t> pixels;
	pixels.resize(w * h * 4);
	{
		DVector<uint8_t>::Write wr = pixels.write();
		// Rows of 4-byte texels already end on this alignment, so no padding is written and w * h
		// * 4 bytes are enough.
		glPixelStorei(GL_PACK_ALIGNMENT, 4);
		if (current_rt) {
			glReadBuffer(GL_COLOR_ATTACHMENT0);
			glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, wr.ptr());
		} else {
			glReadPixels(viewport.x, (int)(window_size.height - (viewport.y + h)), w, h, GL_RGBA, GL_UNSIGNED_BYTE, wr.ptr());
			uint8_t *p = wr.ptr();
			const int stride = w * 4;
			// GL delivers the bottom row first, so rows are swapped end for end: with 5 rows, 0
			// and 4 then 1 and 3 trade places and row 2 stays. A render target's rows are kept in
			// GL's order.
			for (int i = 0; i < h / 2; i++) {
				uint8_t *a = p + i * stride;
				uint8_t *b = p + (h - 1 - i) * stride;
				for (int j = 0; j < stride; j++) {
					const uint8_t t = a[j];
					a[j] = b[j];
					b[j] = t;
				}
			}
		}
	}
	// The inner scope has closed the write access before the array is handed to the image.
	p_image->create(w, h, 0, Image::FORMAT_RGBA, pixels);
}

void RasterizerGLES2::restore_framebuffer() {
	glBindFramebuffer(GL_FRAMEBUFFER, base_framebuffer);
}

// Names the framebuffer that is bound whenever a target is left; it is not bound here. A width of
// 0 keeps the window size, and with an OS object begin_frame sets that size again from the video
// mode.
void RasterizerGLES2::set_base_framebuffer(unsigned int p_framebuffer, Vector2 p_size) {
	base_framebuffer = p_framebuffer;
	if (p_size.x != 0)
		window_size = p_size;
}

/* RELEASE AND RELOAD */

std::atomic<uint32_t> RasterizerGLES2::freed_handles{ 0 };

// Finds the kind of a handle by asking the owners in turn; one that none of them knows falls
// through without an error here. In the branches written out below the record is fetched before
// its handle is freed, and deleted last.
void RasterizerGLES2::free(RID p_rid) {
	// Whatever it names, no record found before is taken on trust again.
	uint32_t frees = freed_handles.load(std::memory_order_relaxed);
	// Adds 1 but stops at FOUND_NONE, so the counter cannot wrap round. A failed exchange reloads
	// frees, and the loop tries again with the new value.
	while (frees != FOUND_NONE && !freed_handles.compare_exchange_weak(frees, frees + 1, std::memory_order_relaxed)) {
	}
	if (texture_owner.owns(p_rid)) {
		Texture *texture = texture_owner.get(p_rid);
		// A render target's texture goes with its render target; freeing it
		// here would leave the target with a dangling record.
		CHECK_COND(texture->render_target);
		render_info.texture_mem -= texture->uploaded_size;
		texture_owner.free(p_rid);
		if (texture->tex_id)
			glDeleteTextures(1, &texture->tex_id);
		memdelete(texture);
	} else if (shader_owner.owns(p_rid)) {
		Shader *shader = shader_owner.get(p_rid);
		// The mode says which built-in shader holds the code slot; post-process shaders have none.
		if (shader->custom_code_id && shader->mode == VisualServer::SHADER_CANVAS_ITEM)
			canvas_shader.free_custom_shader(shader->custom_code_id);
		else if (shader->custom_code_id && shader->mode == VisualServer::SHADER_MATERIAL)
			material_shader.free_custom_shader(shader->custom_code_id);
		// A queued record has to leave the list first, or begin_frame would follow a pointer to
		// deleted memory.
		if (shader->dirty_entry.in_list())
			shader_update_list.remove(&shader->dirty_entry);
		shader_owner.free(p_rid);
		memdelete(shader);
	} else if (material_owner.owns(p_rid)) {
		Material *material = material_owner.get(p_rid);
		CHECK_COND(!material);
		_free_fixed_material(p_rid);
		material_owner.free(p_rid);
		memdelete(material);
	} else if (viewport_data_owner.owns(p_rid)) {
		ViewportData *vd = viewport_data_owner.get(p_rid);
		CHECK_COND(!vd);
		glDeleteFramebuffers(1, &vd->lum_fbo);
		glDeleteTextures(1, &vd->lum_color);
		viewport_data_owner.free(p_rid);
		memdelete(vd);
	} else if (render_target_owner.owns(p_rid)) {
		RenderTarget *rt = render_target_owner.get(p_rid);
		CHECK_COND(!rt);
		// A size of 0 deletes the GL objects. If this target was the current one, current_rt is
		// cleared and the base framebuffer bound before the record goes.
		render_target_set_size(p_rid, 0, 0);
		if (current_rt == rt) {
			current_rt = nullptr;
			glBindFramebuffer(GL_FRAMEBUFFER, base_framebuffer);
		}
		// The texture record is removed directly, since free itself refuses the texture of a
		// render target.
		texture_owner.free(rt->texture);
		memdelete(rt->texture_ptr);
		render_target_owner.free(p_rid);
		memdelete(rt);
	} else if (canvas_occluder_owner.owns(p_rid)) {
		CanvasOccluder *co = canvas_occluder_owner.get(p_rid);
		if (co->index_id)
			glDeleteBuffers(1, &co->index_id);
		if (co->vertex_id)
			glDeleteBuffers(1, &co->vertex_id);
		canvas_occluder_owner.free(p_rid);
		memdelete(co);
	} else if (light_owner.owns(p_rid)) {
		_free_light(p_rid);
	} else if (light_instance_owner.owns(p_rid)) {
		_free_light_instance(p_rid);
	} else if (sampled_light_owner.owns(p_rid)) {
		_free_sampled_light(p_rid);
	} else if (environment_owner.owns(p_rid)) {
		_free_environment(p_rid);
	} else if (canvas_light_shadow_owner.owns(p_rid)) {
		CanvasLightShadow *cls = canvas_light_shadow_owner.get(p_rid);
		_free_canvas_light_shadow_gl(cls);
		canvas_light_shadow_owner.free(p_rid);
		memdelete(cls);
	} else if (_free_geometry_storage(p_rid)) {
		// Meshes, multimeshes, immediates, particles, skeletons.
	}
}

// Rebuilds GL objects after the context was lost and needs the new one to be current. RIDs and
// records stay valid while the GL names behind them are replaced. Old names are mostly forgotten
// rather than deleted, since they mean nothing in the new context.
void RasterizerGLES2::reload_vram() {
	glEnable(GL_DEPTH_TEST);
	glDepthFunc(GL_LEQUAL);
	glFrontFace(GL_CW);
	glClearColor(0, 0, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

	_create_white_tex();
	// The batch buffers are made again at the next canvas draw.
	canvas_batch_vbo = canvas_batch_ibo = 0;

	List<RID> textures;
	texture_owner.get_owned_list(&textures);
	// Off during the loop, since texture_set_data is passed the kept copies themselves and need
	// not store them again.
	keep_copies = false;
	for (List<RID>::Element *E = textures.front(); E; E = E->next()) {
		RID rid = E->get();
		Texture *t = texture_owner.get(rid);
		CHECK_CONTINUE(!t);
		t->data_size = 0;
		t->active = false;
		// Targets have their own loop below, which also renews the names in their texture records.
		if (t->render_target)
			continue;
		glGenTextures(1, &t->tex_id);
		if (t->width < 1 || t->height < 1)
			continue; // never allocated
		texture_allocate(rid, t->width, t->height, t->format, t->flags);
		bool had_data = false;
		for (int i = 0; i < 6; i++) {
			if (t->images[i].empty())
				continue;
			// Uploads keep texture_mem right: the previous size is subtracted.
			texture_set_data(rid, t->images[i], (VisualServer::CubeMapSide)i);
			had_data = true;
		}
		// Without a kept copy the owner is asked to fill the texture, provided the object still
		// exists. Its method is passed the texture's handle.
		if (!had_data && t->reload_owner) {
			Object *owner = ObjectDB::get_instance(t->reload_owner);
			if (owner)
				owner->call(t->reload_method, rid);
		}
	}
	keep_copies = true;

	List<RID> targets;
	render_target_owner.get_owned_list(&targets);
	for (List<RID>::Element *E = targets.front(); E; E = E->next()) {
		RenderTarget *rt = render_target_owner.get(E->get());
		const int w = rt->width;
		const int h = rt->height;
		// With sizes and names at 0, render_target_set_size sees a new target: it neither returns
		// early nor deletes names from the lost context. w and h carry the size across.
		rt->width = 0;
		rt->height = 0;
		rt->fbo = 0;
		rt->color = 0;
		rt->depth = 0;
		render_target_set_size(E->get(), w, h);
	}

	// An fbo of 0 makes the next begin_frame build the buffers again. The blur size and luminance
	// list are reset as well, so that their old names are not taken for live ones.
	if (framebuffer.fbo) {
		framebuffer.fbo = 0;
		framebuffer.depth = 0;
		framebuffer.color = 0;
		framebuffer.sample_fbo = 0;
		framebuffer.sample_color = 0;
		for (int i = 0; i < 3; i++) {
			framebuffer.blur[i].fbo = 0;
			framebuffer.blur[i].color = 0;
		}
		framebuffer.blur_size = 0;
		framebuffer.luminance.clear();
	}

	// The shadow buffers' old names are gone with the context: forget them
	// (never delete them, they may name new objects) and build each again
	// at its own size; the blur buffer matches the largest.
	const bool shadow_depth = !use_rgba_shadows;
	for (int i = 0; i < near_shadow_buffers.size(); i++) {
		ShadowBuffer *sb = near_shadow_buffers[i];
		sb->fbo = sb->rbo = sb->depth = 0;
		sb->init(sb->size, shadow_depth);
	}
	if (near_shadow_buffers.size() || blur_shadow_buffer.size) {
		const int blur_size = near_shadow_buffers.size() ? near_shadow_buffers[0]->size : blur_shadow_buffer.size;
		blur_shadow_buffer.fbo = blur_shadow_buffer.rbo = blur_shadow_buffer.depth = 0;
		blur_shadow_buffer.init(blur_size, shadow_depth);
	}
	glBindFramebuffer(GL_FRAMEBUFFER, base_framebuffer);

	// The cached programs belong to the lost context, so they are dropped before the custom
	// shaders are registered again.
	material_shader.clear_caches();
	canvas_shader.clear_caches();
	copy_shader.clear_caches();
	canvas_shadow_shader.clear_caches();

	List<RID> shaders;
	shader_owner.get_owned_list(&shaders);
	for (List<RID>::Element *E = shaders.front(); E; E = E->next()) {
		Shader *s = shader_owner.get(E->get());
		// Without a slot, shader_set_mode takes a new one although the mode is unchanged. It also
		// queues the shader, whose stored source is then translated at the next begin_frame.
		s->custom_code_id = 0;
		s->version = 1;
		s->valid = false;
		shader_set_mode(E->get(), s->mode);
	}

	_reload_geometry_storage();

	List<RID> materials;
	material_owner.get_owned_list(&materials);
	for (List<RID>::Element *E = materials.front(); E; E = E->next()) {
		Material *m = material_owner.get(E->get());
		// The handle is taken out and put back because material_set_shader ignores one that is
		// already set. The synced version ends at 0, so the parameters are rebuilt once the shader
		// has been translated.
		m->synced_shader_version = 0;
		const RID shader = m->shader;
		m->shader = RID();
		material_set_shader(E->get(), shader);
	}
}
