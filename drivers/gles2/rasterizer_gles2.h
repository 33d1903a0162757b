#pragma once

// The GLES2 renderer.
//
// Null implementation standing in for the real renderer (storage, scene and
// canvas passes, shaders): a frame is the viewport cleared to the clear colour
// and then presented through the OS object's buffer swap, so a window shows
// that frames are being drawn. It needs the GL context current on the calling
// thread.

#include "servers/visual/rasterizer.h"

class RasterizerGLES2 : public Rasterizer {
	static RasterizerGLES2 *_singleton;

	// Textures and meshes keep what they uploaded (for reloading lost video
	// memory); the fourth option replaces the image copies with reload hooks.
	bool keep_copies;
	bool use_reload_hooks;

	bool initialized = false;
	int frames_drawn = 0;

public:
	static RasterizerGLES2 *get_singleton() { return _singleton; }

	void init() override;
	void finish() override;
	void begin_frame(const Color &p_clear_color) override;
	void end_frame() override;

	bool is_initialized() const { return initialized; }
	bool get_keep_copies() const { return keep_copies; }
	bool get_use_reload_hooks() const { return use_reload_hooks; }
	int get_frames_drawn() const { return frames_drawn; }

	// The first and third option are accepted and have no effect.
	RasterizerGLES2(bool p_compress_arrays = false, bool p_keep_copies = true, bool p_default_fragment_lighting = true, bool p_use_reload_hooks = false);
	~RasterizerGLES2();
};
