// ".theme" files through ResourceFormatLoaderTheme::load, and style-box side
// indices.
//
// Input: the first byte chooses. 0xFF: the rest is a list of (side, value)
// byte pairs applied to each style box kind with sides -5..9. Otherwise the
// rest is a theme file (loaded with a small default theme when the byte is
// even, without one when odd), beside a PNG and itself, so "icon(f.theme)"
// names the file being loaded.
//
// Oracles. Theme files: a theme with OK, or null with ERR_FILE_CORRUPT and
// the explanation "<path>:<N>: " with N a line of the file. A loaded theme's
// item properties read back and written into a new theme list the same names.
// Style boxes: refused sides change nothing, accepted ones store the value; a
// flat box never sends more than 4 * 4096 + 1 rectangles.

#include "fuzz/fuzz_render_resources_setup.h"
#include "scene/io/resource_format_image.h"
#include "scene/resources/theme.h"

namespace {

ResourceFormatLoaderTheme *loader = nullptr;
std::string last_detail;
ErrorHandlerList handler;
Ref<Theme> default_theme;

void record(void *, const char *, const char *, int, const char *, const char *p_detail, ErrorHandlerType) {
	last_detail = p_detail ? p_detail : "";
}

void setup() {
	fuzz_render_resources_setup("theme_text");
	ObjectTypeDB::register_virtual_type<StyleBox>();
	ObjectTypeDB::register_type<StyleBoxEmpty>();
	ObjectTypeDB::register_type<StyleBoxTexture>();
	ObjectTypeDB::register_type<StyleBoxFlat>();
	ObjectTypeDB::register_type<StyleBoxImageMask>();
	ObjectTypeDB::register_type<Font>();
	ObjectTypeDB::register_type<Theme>();
	loader = new ResourceFormatLoaderTheme;
	ResourceLoader::add_resource_format_loader(new ResourceFormatLoaderImage);
	ResourceLoader::add_resource_format_loader(loader);
	fuzz_write_png("i.png", 8, 8, Image::FORMAT_RGBA);
	default_theme.instance();
	default_theme->set_font("font", "Button", Ref<Font>(memnew(Font)));
	default_theme->set_color("font_color", "Button", Color(1, 1, 1));
	default_theme->set_stylebox("normal", "Button", Ref<StyleBox>(memnew(StyleBoxFlat)));
	handler.callback = record;
	add_error_handler(&handler);
	atexit([]() {
		Theme::set_default(Ref<Theme>());
		default_theme = Ref<Theme>();
	});
}

std::vector<std::string> item_names(const Ref<Theme> &p_theme) {
	List<PropertyInfo> props;
	p_theme->get_property_list(&props);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next())
		if (e->get().name.find("/") != -1 && !e->get().name.begins_with("resource/") && !e->get().name.begins_with("script/"))
			names.push_back(fuzz_utf8(e->get().name));
	return names;
}

void check_theme(const uint8_t *p_data, size_t p_size, bool p_with_default) {
	Theme::set_default(p_with_default ? default_theme : Ref<Theme>());
	write_file(fuzz_resource_dir() + "/f.theme", p_data, p_size);
	last_detail.clear();
	Error err = OK;
	Ref<Theme> t = loader->load(fuzz_path("f.theme"), "", &err);
	if (t.is_valid() != (err == OK))
		abort();
	if (t.is_null()) {
		if (err != ERR_FILE_CORRUPT)
			abort();
		const std::string prefix = fuzz_resource_dir() + "/f.theme:";
		if (last_detail.compare(0, prefix.size(), prefix) != 0)
			abort();
		size_t at = prefix.size();
		long line = 0;
		while (at < last_detail.size() && isdigit((unsigned char)last_detail[at]))
			line = line * 10 + (last_detail[at++] - '0');
		if (line < 1 || line > (long)fuzz_lines(p_data, p_size).size() + 1 || last_detail.compare(at, 2, ": ") != 0)
			abort();
		return;
	}
	// Every item property reads back, and writing them all into a new theme
	// gives the same list.
	const std::vector<std::string> names = item_names(t);
	Ref<Theme> copy = memnew(Theme);
	for (const std::string &n : names) {
		bool valid = false;
		const Variant v = t->get(String(n.c_str()), &valid);
		if (!valid)
			abort();
		copy->set(String(n.c_str()), v, &valid);
		if (!valid)
			abort();
	}
	if (item_names(copy) != names)
		abort();
}

void check_style_boxes(const uint8_t *p_data, size_t p_size) {
	Ref<StyleBoxTexture> tex = memnew(StyleBoxTexture);
	Ref<StyleBoxFlat> flat = memnew(StyleBoxFlat);
	Ref<StyleBoxImageMask> mask = memnew(StyleBoxImageMask);
	StyleBox *boxes[3] = { tex.ptr(), flat.ptr(), mask.ptr() };
	for (size_t i = 0; i + 1 < p_size; i += 2) {
		const int side = int(p_data[i] % 15) - 5;
		const float value = float((int8_t)p_data[i + 1]);
		const bool ok = side >= 0 && side < 4;
		// Refused sides report; the reports are expected here.
		for (StyleBox *b : boxes) {
			b->set_default_margin(side, value);
			if (b->get_default_margin(side) != (ok ? value : 0))
				abort();
			if (ok && value >= 0 && b->get_margin(side) != value)
				abort();
		}
		tex->set_margin_size(side, value);
		tex->set_expand_margin_size(side, value);
		mask->set_expand_margin_size(side, value);
		const float stored = ok ? value : 0;
		if (tex->get_margin_size(side) != stored || tex->get_expand_margin_size(side) != stored || mask->get_expand_margin_size(side) != stored)
			abort();
		flat->set_border_size(int((int8_t)p_data[i + 1]) * 16000000);
	}
	ResourceTestServer *vs = static_cast<ResourceTestServer *>(VisualServer::get_singleton());
	vs->commands.clear();
	flat->draw(RID(), Rect2(0, 0, 1e9, 1e9));
	if (vs->commands.size() > 4u * StyleBoxFlat::MAX_BORDER_RINGS + 1)
		abort();
	vs->commands.clear();
	mask->test_mask(Point2(p_size, -1), Rect2(0, 0, 10, 10));
	(void)tex->get_minimum_size();
	(void)tex->get_center_size();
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
	if (p_data[0] == 0xFF)
		check_style_boxes(p_data + 1, p_size - 1);
	else
		check_theme(p_data + 1, p_size - 1, (p_data[0] & 1) == 0);
	return 0;
}
