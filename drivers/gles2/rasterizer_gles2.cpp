#include "drivers/gles2/rasterizer_gles2.h"

#include <GL/gl.h>

#include "core/os/os.h"

RasterizerGLES2 *RasterizerGLES2::_singleton = nullptr;

void RasterizerGLES2::init() {
	initialized = true;
}

void RasterizerGLES2::finish() {
	initialized = false;
}

void RasterizerGLES2::begin_frame() {
}

void RasterizerGLES2::set_viewport(const VisualServer::ViewportRect &p_rect) {
	if (!initialized)
		return;
	// GL counts y from the bottom of the window.
	int window_height = OS::get_singleton() ? (int)OS::get_singleton()->get_window_size().height : p_rect.height;
	glViewport(p_rect.x, window_height - (p_rect.y + p_rect.height), p_rect.width, p_rect.height);
}

void RasterizerGLES2::clear_viewport(const Color &p_color) {
	if (!initialized)
		return;
	glClearColor(p_color.r, p_color.g, p_color.b, p_color.a);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void RasterizerGLES2::end_frame() {
	if (!initialized)
		return;
	frames_drawn++;
	if (OS::get_singleton())
		OS::get_singleton()->swap_buffers();
}

RasterizerGLES2::RasterizerGLES2(bool p_compress_arrays, bool p_keep_copies, bool p_default_fragment_lighting, bool p_use_reload_hooks) :
		keep_copies(p_keep_copies), use_reload_hooks(p_use_reload_hooks) {
	_singleton = this;
}

RasterizerGLES2::~RasterizerGLES2() {
	if (_singleton == this)
		_singleton = nullptr;
}
