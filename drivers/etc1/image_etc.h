#pragma once

// The ETC1 hooks of Image, over the platform's ETC1 block packer.
//
// ETC1 data: 8 bytes per 4 x 4 tile; within a level the tiles run in rows
// from the top, left to right; levels follow one another from the largest.
// A level side below 8 takes one tile, otherwise side / 4 (sides are powers
// of two). The packer takes and gives R, G, B: alpha is dropped.

#include "core/image.h"

// Installs Image::_image_compress_etc_func and _image_decompress_etc. The
// packer's tables are built at compile time: there is nothing to set up.
void _register_etc1_compress_func();

void _compress_etc(Image *p_img);
void _decompress_etc(Image *p_img);
