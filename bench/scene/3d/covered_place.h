#pragma once

// Where a frame's drawing lies on the screen, for the particle rows of both
// sides (bench_visual_nodes_3d.cpp and bench_visual_nodes_3d_irrlicht.cpp):
// a software rasterizer bins each triangle into every 64x64 tile its box
// meets, so two pictures of as many pixels cost alike only where their
// triangles sit alike about the tiles' seams. No engine or Irrlicht names,
// so that both files can include it.

// The mean column and row (from the left and from the bottom, in pixels) of
// the pixels of the current context's last frame that are not the
// background colour p_background (RGB); both 0 when nothing is covered.
struct CoveredPlace {
	double mean_x = 0;
	double mean_y = 0;
};
CoveredPlace covered_place(int p_width, int p_height, const unsigned char p_background[3]);
