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

void RasterizerGLES2::begin_frame(const Color &p_clear_color) {
	if (!initialized)
		return;
	OS *os = OS::get_singleton();
	if (os) {
		Size2 size = os->get_window_size();
		glViewport(0, 0, (GLsizei)size.width, (GLsizei)size.height);
	}
	glClearColor(p_clear_color.r, p_clear_color.g, p_clear_color.b, p_clear_color.a);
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
