#pragma once

// What the raster visual server asks of a renderer. So far a frame is only a
// clear and a buffer swap: the drawing operations join this interface with
// the real renderer.

#include "core/color.h"

class Rasterizer {
public:
	virtual void init() = 0;
	virtual void finish() = 0;

	// Opens a frame and clears it to p_clear_color.
	virtual void begin_frame(const Color &p_clear_color) = 0;
	// Ends the frame and presents it (the GL context swaps buffers).
	virtual void end_frame() = 0;

	// Counters of the last frame and memory in bytes, by the visual server's
	// render info codes; 0 for what the renderer does not count.
	virtual int get_render_info(int p_info) { return 0; }

	Rasterizer() {}
	virtual ~Rasterizer() {}
};
