/*
 * Builds textures for the file loaders through a hook that stays null until the scene layer sets
 * it.
 */
#include "core/io/texture_hooks.h"

#include "core/error_macros.h"
#include "core/object_type_db.h"

ImageTextureHooks::MakeFunc ImageTextureHooks::make = nullptr;
ImageTextureHooks::ReadFunc ImageTextureHooks::read = nullptr;

RES ImageTextureHooks::make_texture(const Image &p_image, uint32_t p_flags, Error *r_error) {
	if (!make) {
		if (r_error) {
			*r_error = ERR_UNAVAILABLE;
		}
		EXPLAIN("Image textures are made once the scene types are registered.");
		FAIL_NOW_V(RES());
	}
	// The hook has no error result of its own: a null texture is what becomes ERR_CANT_CREATE.
	RES texture = make(p_image, p_flags);
	if (r_error) {
		*r_error = texture.is_valid() ? OK : ERR_CANT_CREATE;
	}
	return texture;
}

bool ImageTextureHooks::is_texture_type(const String &p_type) {
	return ObjectTypeDB::type_exists(p_type) && ObjectTypeDB::is_type(p_type, "Texture");
}
