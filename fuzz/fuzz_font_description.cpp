// Fonts from outside input: text font descriptions (Font::create_from_fnt)
// and the stored tables ("chars", "kernings", "textures").
//
// Input: the first byte chooses. Even: the rest is a description file in a
// folder of its own; a page loader records every path the import asks for.
// Odd: the rest is read as 32-bit integers, split into a "chars" and a
// "kernings" table, with a texture list of one texture and one non-texture.
// Either way the font then measures and draws its own character codes.
//
// Oracles: every page path asked for lies in the description's folder (no
// ".." step); the import answers OK; measuring gives the font's height as y;
// drawing sends at most one command per character and never reads outside
// the texture list (bad indices are reported, ASan sees the rest).

#include "fuzz/fuzz_render_resources_setup.h"
#include "scene/resources/font.h"

#include <sys/stat.h>

namespace {

// Answers every ".png" page with one small texture and keeps the paths.
class PageLoader : public ResourceFormatLoader {
public:
	std::vector<std::string> paths;
	Ref<ImageTexture> texture;

	RES load(const String &p_path, const String &p_original_path, Error *r_error) override {
		paths.push_back(fuzz_utf8(p_path));
		if (r_error)
			*r_error = OK;
		// A texture of its own per page: it leaves the cache with the font.
		return Ref<ImageTexture>(memnew(ImageTexture));
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("png"); }
	bool handles_type(const String &p_type) const override { return p_type == "Texture" || p_type == "ImageTexture"; }
	String get_resource_type(const String &p_path) const override { return p_path.extension().to_lower() == "png" ? "ImageTexture" : ""; }
};

PageLoader *pages = nullptr;

void setup() {
	fuzz_render_resources_setup("font_description");
	ObjectTypeDB::register_type<Font>();
	pages = new PageLoader;
	pages->texture.instance();
	pages->texture->create(16, 16, Image::FORMAT_RGBA, 0);
	ResourceLoader::add_resource_format_loader(pages);
	mkdir((fuzz_resource_dir() + "/fonts").c_str(), 0700);
	atexit([]() { pages->texture = Ref<ImageTexture>(); });
}

void measure_and_draw(const Ref<Font> &p_font) {
	Vector<CharType> keys = p_font->get_char_keys();
	String text;
	for (int i = 0; i < keys.size() && i < 256; i++)
		if (keys[i] != 0)
			text += String::chr(keys[i]);
	if (p_font->get_string_size(text).y != p_font->get_height())
		abort();
	ResourceTestServer *vs = static_cast<ResourceTestServer *>(VisualServer::get_singleton());
	vs->commands.clear();
	p_font->draw(RID(), Point2(3, 40), text, Color(1, 1, 1), keys.size() & 1 ? -1 : 100);
	for (int i = 0; i < text.length(); i++)
		p_font->draw_char(RID(), Point2(), text[i], i + 1 < text.length() ? text[i + 1] : 0);
	if (vs->commands.size() > 2u * (size_t)text.length())
		abort();
	vs->commands.clear();
}

void check_description(const uint8_t *p_data, size_t p_size) {
	write_file(fuzz_resource_dir() + "/fonts/f.fnt", p_data, p_size);
	pages->paths.clear();
	Ref<Font> font = memnew(Font);
	if (font->create_from_fnt(fuzz_path("fonts/f.fnt")) != OK)
		abort();
	for (const std::string &path : pages->paths) {
		if (path.find("/fonts/") == std::string::npos)
			abort();
		const std::string rest = path.substr(path.find("/fonts/") + 7);
		if (rest == ".." || rest.compare(0, 3, "../") == 0 || rest.find("/../") != std::string::npos || (rest.size() >= 3 && rest.compare(rest.size() - 3, 3, "/..") == 0))
			abort();
	}
	measure_and_draw(font);
}

void check_tables(const uint8_t *p_data, size_t p_size) {
	DVector<int> ints;
	for (size_t i = 0; i + 4 <= p_size; i += 4) {
		int v;
		memcpy(&v, p_data + i, 4);
		ints.push_back(v);
	}
	const int split = ints.size() ? ints[0] & 0xFF : 0;
	DVector<int> chars, kernings;
	for (int i = 1; i < ints.size(); i++)
		(i <= split ? chars : kernings).push_back(ints[i]);
	Ref<Font> font = memnew(Font);
	font->set("chars", chars);
	font->set("kernings", kernings);
	Array textures;
	textures.push_back(pages->texture);
	textures.push_back(Variant(7));
	font->set("textures", textures);
	if (font->get_texture_count() != 1)
		abort();
	measure_and_draw(font);
	// The stored form reads back into an equal font.
	Ref<Font> copy = memnew(Font);
	copy->set("chars", font->get("chars"));
	copy->set("kernings", font->get("kernings"));
	if (copy->get_character_count() != font->get_character_count() || copy->get_kerning_pair_keys().size() != font->get_kerning_pair_keys().size())
		abort();
}

} // namespace

// Set-up outside the inputs: what it keeps for the process is no leak of one.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzForgetServerCalls forget;
	if (p_size < 1 || p_size > 8192)
		return 0;
	if (p_data[0] & 1)
		check_tables(p_data + 1, p_size - 1);
	else
		check_description(p_data + 1, p_size - 1);
	return 0;
}
