#pragma once

// DirectDraw Surface files ("dds"): the first surface with its mipmap
// chain. The BC layouts stay compressed (FORMAT_BC1 to FORMAT_BC5); the
// uncompressed layouts become the 8-bit formats as they are read.
//
// Layout of the file: a 128-byte header of little-endian 32-bit words
// (magic "DDS ", header size 124, flags, height, width, pitch or linear
// size, depth, mipmap count, 11 reserved words, the pixel format words:
// size, flags, FourCC, bits per pixel, red, green, blue and alpha masks,
// then 5 capability words), followed by the levels, largest first; the
// indexed layout puts its 256 palette entries of 4 bytes before them.
//
// Every size the header implies is checked against the file's length, in
// 64 bits, before anything is allocated. Level sides halve rounding down,
// never below 1, as in Image's own size rule.
//
// As a resource loader it hands the image back as an ImageTexture with the
// default flags, made through the hook the scene layer installs
// (core/io/texture_hooks.h).

#include "core/image.h"
#include "core/io/resource_loader.h"
#include "core/list.h"
#include "core/os/file_access.h"

class ResourceFormatDDS : public ResourceFormatLoader {
public:
	// The image of load_image as an ImageTexture; null on failure, with
	// r_error as load_image sets it (ERR_UNAVAILABLE while no scene layer
	// has installed the texture hook).
	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	// r_error: ERR_CANT_OPEN while the file cannot be opened, then
	// ERR_FILE_CORRUPT for every other failure, OK on success. A failure
	// returns the empty image; the file is closed on every way out.
	Image load_image(const String &p_path, Error *r_error = nullptr) const;
	// The reading itself, from the start of an open file (left open).
	static Image load_from_file(FileAccess *p_file, const String &p_path, Error *r_error);

	void get_recognized_extensions(List<String> *p_extensions) const override;
	// Texture and the classes derived from it.
	bool handles_type(const String &p_type) const override;
	// "ImageTexture" for a path whose extension is dds in any case.
	String get_resource_type(const String &p_path) const override;
};
