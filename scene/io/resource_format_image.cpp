/*
 * Turns an image path into a texture along two routes. load hands a "cube" list to _load_cube,
 * which checks six sides and puts them into one CubeMap; other paths are decoded by ImageLoader,
 * and the texture's flags are composed from the parsed side file and the project settings. Failure
 * is an empty RES, with r_error preset by load before either route starts. The constructor
 * registers the settings with the same defaults that compose_flags passes, and the two sets must
 * stay equal.
 */
#include "scene/io/resource_format_image.h"

#include "core/globals.h"
#include "core/io/image_loader.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "scene/resources/texture.h"

// The first "=" splits a line: " Filter = TRUE" gives the key "Filter" with true, which
// compose_flags will not find under "filter", and "repeat=a=b" gives "repeat" with false.
Map<String, bool> ResourceFormatLoaderImage::parse_flags(const String &p_text) {
	Map<String, bool> keys;
	Vector<String> lines = p_text.split("\n");
	for (int i = 0; i < lines.size(); i++) {
		const String &line = lines[i];
		int eq = line.find("=");
		if (eq == -1)
			continue;
		String key = line.substr(0, eq).strip_edges();
		String value = line.substr(eq + 1, line.length()).strip_edges().to_lower();
		// A value such as "yes" stores false rather than nothing, so the flag is then cleared even
		// where the project setting is true.
		keys[key] = value == "true" || value == "1";
	}
	return keys;
}

// A key of the side file decides its flag both ways; absent, the setting does.
static bool _flag_from(const Map<String, bool> &p_keys, const char *p_key, const char *p_setting, bool p_default) {
	const Map<String, bool>::Element *E = p_keys.find(p_key);
	if (E)
		return E->get();
	// Keys without a project setting stay off unless the side file turns them on.
	if (!p_setting)
		return false;
	return _GLOBAL_DEF(p_setting, p_default);
}

// With no side file and the default settings the result is FLAG_FILTER | FLAG_MIPMAPS; a side file
// line "filter=false" leaves FLAG_MIPMAPS alone.
uint32_t ResourceFormatLoaderImage::compose_flags(const Map<String, bool> &p_keys) {
	uint32_t flags = 0;
	if (_flag_from(p_keys, "filter", "image_loader/filter", true))
		flags |= Texture::FLAG_FILTER;
	if (_flag_from(p_keys, "gen_mipmaps", "image_loader/gen_mipmaps", true))
		flags |= Texture::FLAG_MIPMAPS;
	if (_flag_from(p_keys, "repeat", "image_loader/repeat", false))
		flags |= Texture::FLAG_REPEAT;
	if (_flag_from(p_keys, "anisotropic", nullptr, false))
		flags |= Texture::FLAG_ANISOTROPIC_FILTER;
	if (_flag_from(p_keys, "tolinear", nullptr, false))
		flags |= Texture::FLAG_CONVERT_TO_LINEAR;
	if (_flag_from(p_keys, "mirroredrepeat", nullptr, false))
		flags |= Texture::FLAG_MIRRORED_REPEAT;
	return flags;
}

// The side file read line by line, as get_line splits it.
static Map<String, bool> _read_flags_file(const String &p_path) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	// Having no side file is a normal case: it gives an empty map without a report, and the
	// settings decide.
	if (!f)
		return Map<String, bool>();
	String text;
	while (!f->eof_reached())
		text += f->get_line() + "\n";
	memdelete(f);
	return ResourceFormatLoaderImage::parse_flags(text);
}

// A side that fails to load leaves r_error at the ERR_CANT_OPEN that load preset. Once the list is
// open, each way out has to free f first.
static RES _load_cube(const String &p_path, Error *r_error) {
	Ref<CubeMap> cubemap = memnew(CubeMap);

	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f) {
		CHECK_COND_V(err, RES());
		return RES();
	}

	// The slash stays in the base, so "sky/day.cube" gives "sky/" and the side names can be
	// appended directly; a path without a slash gives an empty base.
	int slash = p_path.find_last("/");
	String base = slash == -1 ? String() : p_path.substr(0, slash + 1);

	Image first;
	for (int side = 0; side < 6; side++) {
		String name = f->get_line().strip_edges();
		Image image;
		err = ImageLoader::load_image(base + name, &image);
		if (err) {
			memdelete(f);
			CHECK_COND_V(err, RES());
		}
		// One cube texture holds six faces of one square size and one format:
		// a side that differs could not be uploaded and would leave the cube
		// map half made.
		bool fits = image.get_width() == image.get_height();
		if (side == 0)
			first = image;
		else
			fits = fits && image.get_width() == first.get_width() && image.get_format() == first.get_format();
		if (!fits) {
			memdelete(f);
			if (r_error)
				*r_error = ERR_FILE_CORRUPT;
			EXPLAIN("Cube map side " + itos(side) + " is not square or differs in size or format from the first side: " + base + name);
			FAIL_NOW_V(RES());
		}
		cubemap->set_side(CubeMap::Side(side), image);
	}
	memdelete(f);

	cubemap->set_name(p_path.get_file());
	if (r_error)
		*r_error = OK;
	return cubemap;
}

static String _seconds(uint64_t p_usec) {
	return String::num(p_usec * 0.000001);
}

RES ResourceFormatLoaderImage::load(const String &p_path, const String &p_original_path, Error *r_error) {
	if (r_error)
		*r_error = ERR_CANT_OPEN;

	if (p_path.extension() == "cube")
		return _load_cube(p_path, r_error);

	Ref<ImageTexture> texture = memnew(ImageTexture);
	Image image;

	uint64_t begin = debug_load_times ? OS::get_singleton()->get_ticks_usec() : 0;
	Error err = ImageLoader::load_image(p_path, &image);
	if (!err && debug_load_times) {
		print_line("IMAGE: " + itos(image.get_width()) + "x" + itos(image.get_height()));
		print_line("  -load: " + _seconds(OS::get_singleton()->get_ticks_usec() - begin));
	}
	if (err) {
		EXPLAIN("Failed loading image: " + p_path);
		CHECK_COND_V(err, RES());
	}

	// The suffix goes after the full file name: "a.png" is paired with "a.png.flags".
	uint32_t flags = compose_flags(_read_flags_file(p_path + ".flags"));

	begin = debug_load_times ? OS::get_singleton()->get_ticks_usec() : 0;
	texture->create_from_image(image, flags);
	texture->set_name(p_path.get_file());
	if (debug_load_times)
		print_line("  -make texture: " + _seconds(OS::get_singleton()->get_ticks_usec() - begin));

	if (r_error)
		*r_error = OK;
	return texture;
}

void ResourceFormatLoaderImage::get_recognized_extensions(List<String> *p_extensions) const {
	ImageLoader::get_recognized_extensions(p_extensions);
	p_extensions->push_back("cube");
}

bool ResourceFormatLoaderImage::handles_type(const String &p_type) const {
	// Names unknown to the type database are turned away first, so is_type is asked about
	// registered types alone.
	if (!ObjectTypeDB::type_exists(p_type))
		return false;
	return ObjectTypeDB::is_type(p_type, "Texture") || ObjectTypeDB::is_type(p_type, "CubeMap");
}

String ResourceFormatLoaderImage::get_resource_type(const String &p_path) const {
	String ext = p_path.extension().to_lower();
	if (ext == "cube")
		return "CubeMap";
	List<String> extensions;
	ImageLoader::get_recognized_extensions(&extensions);
	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		if (E->get() == ext)
			return "ImageTexture";
	}
	return "";
}

ResourceFormatLoaderImage::ResourceFormatLoaderImage() {
	_GLOBAL_DEF("debug/max_texture_size", 0);
	_GLOBAL_DEF("debug/max_texture_size_alert", false);
	// Kept in a member, so a later change of this setting does not affect a loader that already
	// exists.
	debug_load_times = _GLOBAL_DEF("debug/image_load_times", false);
	_GLOBAL_DEF("image_loader/filter", true);
	_GLOBAL_DEF("image_loader/gen_mipmaps", true);
	_GLOBAL_DEF("image_loader/repeat", false);
}
