#pragma once

// Loads image files as textures for ResourceLoader.
//
// Any file an image loader recognises becomes an ImageTexture whose flags
// come from the project settings, overridden key by key by an optional side
// file "<image path>.flags" of "key=value" lines. A file with the extension
// "cube" lists six image files, one a line (left, right, bottom, top, front,
// back), relative to the list's folder, and becomes a CubeMap; the six must
// be square and of one size and format, as the cube texture needs.

#include "core/io/resource_loader.h"
#include "core/map.h"

class ResourceFormatLoaderImage : public ResourceFormatLoader {
	bool debug_load_times = false; // "debug/image_load_times", read once

public:
	// The key=value lines of a side file: the key trimmed and compared
	// exactly, the value trimmed and lower-cased, true only for "true" or
	// "1"; a later line wins; lines without "=" are ignored.
	static Map<String, bool> parse_flags(const String &p_text);
	// Composes the texture flags from parsed side-file keys and the settings.
	static uint32_t compose_flags(const Map<String, bool> &p_keys);

	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;

	ResourceFormatLoaderImage();
};
