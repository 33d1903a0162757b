#pragma once

// The image texture seen from below the scene layer.
//
// The texture file readers and the PNG texture saver live in drivers/, but
// the class they hand out, ImageTexture, is a scene resource, and drivers/
// never include scene/. The scene layer installs these two functions when
// it registers its types and clears them when it unregisters; while they
// are null, the drivers' texture loaders and saver refuse with
// ERR_UNAVAILABLE.
//
// Texture flag values are the visual server's (TEXTURE_FLAG_*).

#include "core/image.h"
#include "core/resource.h"

struct ImageTextureHooks {
	// What a saver needs of an ImageTexture.
	struct Contents {
		int width = 0; // the texture's size, which a size override may change
		int height = 0;
		uint32_t flags = 0;
		Image image; // read back only from a texture with a size
	};

	// A new ImageTexture holding p_image with the flags p_flags.
	typedef RES (*MakeFunc)(const Image &p_image, uint32_t p_flags);
	// Fills r_contents from an ImageTexture (or a class derived from it);
	// false, r_contents untouched, for any other resource.
	typedef bool (*ReadFunc)(const RES &p_texture, Contents *r_contents);

	static MakeFunc make;
	static ReadFunc read;

	// The shared last step of the texture file loaders: p_image (not empty)
	// as a new ImageTexture, r_error OK. Without the hook: null, r_error
	// ERR_UNAVAILABLE, and a report.
	static RES make_texture(const Image &p_image, uint32_t p_flags, Error *r_error);
	// What the texture file loaders hand out: Texture and the classes
	// derived from it.
	static bool is_texture_type(const String &p_type);
};
