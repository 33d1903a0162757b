// The image resource loader with fuzzed side files and cube lists.
//
// Input: byte 0 picks the file (even: "a.png.flags" beside a PNG, odd: a
// ".cube" list); the rest is the file's bytes.
//
// Oracles, both from models written here on std::string:
//   .flags  the texture's flags equal the flags composed from the model's
//           reading of the key=value lines (last line of a key wins, keys
//           exact, values trimmed and lower-cased, "true" or "1"), with the
//           settings' defaults for absent keys.
//   .cube   for ASCII lists, the load succeeds exactly when the first six
//           lines name existing images that are square, of one size and of
//           one format; a failure is ERR_CANT_OPEN for a missing image and
//           ERR_FILE_CORRUPT for a mismatched one.

#include "fuzz/fuzz_render_resources_setup.h"
#include "scene/io/resource_format_image.h"

#include <map>

namespace {

ResourceFormatLoaderImage *loader = nullptr;

struct Side {
	int size;
	Image::Format format;
	bool square;
};
// The images the lists may name.
const std::map<std::string, Side> images = {
	{ "a.png", { 4, Image::FORMAT_RGB, true } },
	{ "b.png", { 4, Image::FORMAT_RGB, true } },
	{ "c.png", { 8, Image::FORMAT_RGB, true } },
	{ "d.png", { 4, Image::FORMAT_RGBA, true } },
	{ "w.png", { 4, Image::FORMAT_RGB, false } },
};

void setup() {
	fuzz_render_resources_setup("image_resource_loader");
	for (const auto &e : images)
		fuzz_write_png(e.first, e.second.square ? e.second.size : e.second.size * 2, e.second.size, e.second.format);
	loader = new ResourceFormatLoaderImage;
}

uint32_t model_flags(const uint8_t *p_data, size_t p_size) {
	std::map<std::string, bool> keys;
	for (const std::string &line : fuzz_lines(p_data, p_size)) {
		size_t eq = line.find('=');
		if (eq == std::string::npos)
			continue;
		std::string value = fuzz_strip(line.substr(eq + 1));
		for (char &c : value)
			c = (char)tolower((unsigned char)c);
		keys[fuzz_strip(line.substr(0, eq))] = value == "true" || value == "1";
	}
	auto flag = [&](const char *p_key, bool p_default) {
		auto it = keys.find(p_key);
		return it == keys.end() ? p_default : it->second;
	};
	uint32_t flags = 0;
	flags |= flag("filter", true) ? Texture::FLAG_FILTER : 0;
	flags |= flag("gen_mipmaps", true) ? Texture::FLAG_MIPMAPS : 0;
	flags |= flag("repeat", false) ? Texture::FLAG_REPEAT : 0;
	flags |= flag("anisotropic", false) ? Texture::FLAG_ANISOTROPIC_FILTER : 0;
	flags |= flag("tolinear", false) ? Texture::FLAG_CONVERT_TO_LINEAR : 0;
	flags |= flag("mirroredrepeat", false) ? Texture::FLAG_MIRRORED_REPEAT : 0;
	return flags;
}

// OK, ERR_CANT_OPEN or ERR_FILE_CORRUPT, as the loader must answer; false
// when a name holds a "/" or a "\" (it may reach the same files by another
// path; file paths read "\" as "/").
bool model_cube(const uint8_t *p_data, size_t p_size, Error *r_expected) {
	std::vector<std::string> lines = fuzz_lines(p_data, p_size);
	for (int i = 0; i < 6 && i < (int)lines.size(); i++) {
		if (lines[i].find_first_of("/\\") != std::string::npos)
			return false;
	}
	*r_expected = OK;
	const Side *first = nullptr;
	for (int i = 0; i < 6; i++) {
		std::string name = i < (int)lines.size() ? fuzz_strip(lines[i]) : std::string();
		auto it = images.find(name);
		if (it == images.end()) {
			*r_expected = ERR_CANT_OPEN;
			return true;
		}
		const Side &s = it->second;
		if (!s.square || (first && (s.size != first->size || s.format != first->format))) {
			*r_expected = ERR_FILE_CORRUPT;
			return true;
		}
		if (!first)
			first = &s;
	}
	return true;
}

} // namespace

// Set-up outside the inputs: what it keeps for the process is no leak of one.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzForgetServerCalls forget;
	if (p_size < 1 || p_size > 4096)
		return 0;
	const uint8_t *body = p_data + 1;
	size_t body_size = p_size - 1;

	if ((p_data[0] & 1) == 0) {
		write_file(fuzz_resource_dir() + "/a.png.flags", body, body_size);
		Error err;
		Ref<ImageTexture> t = loader->load(fuzz_path("a.png"), "", &err);
		if (t.is_null() || err != OK)
			abort();
		if (fuzz_is_ascii(body, body_size) && t->get_flags() != model_flags(body, body_size))
			abort();
		return 0;
	}

	write_file(fuzz_resource_dir() + "/f.cube", body, body_size);
	Error err = OK;
	Ref<CubeMap> c = loader->load(fuzz_path("f.cube"), "", &err);
	if (c.is_valid() != (err == OK))
		abort();
	Error expected;
	if (fuzz_is_ascii(body, body_size) && model_cube(body, body_size, &expected)) {
		if (err != expected)
			abort();
		if (c.is_valid() && (c->get_width() != c->get_height() || c->get_name() != "f.cube"))
			abort();
	}
	return 0;
}
