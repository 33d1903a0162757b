// Text measuring, theme lookups and building the default theme.
//
// - Font::get_string_size over 12 characters (a list row's label) and 1,000
//   characters of text in the default theme's normal font (characters per
//   second), beside the least any bitmap font does: a flat table of 256
//   advances summed in a loop.
// - Font::draw of 100 characters into a canvas item (characters per second),
//   beside the same glyph rectangles sent to the server directly (the
//   spaces, which have no image, sent nowhere).
// - A colour lookup that misses in 0 to 4 owner themes (each holds the
//   type, not the item) and hits in the default theme, as a control's theme
//   chain does; and a plain hit and miss in one theme. Beside the same chain
//   over two-level absl::flat_hash_maps keyed by the interned names'
//   addresses, the least a two-level table costs.
// - make_default_theme followed by clear_default_theme: the start-up cost.
// Both answers are checked once to agree before timing.

#include <benchmark/benchmark.h>

#include <absl/container/flat_hash_map.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "core/message_queue.h"
#include "drivers/png/image_loader_png.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/theme.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

namespace {

// The renderer-less server and the PNG decoder the default theme needs, with
// the theme made on them; made for each benchmark and freed at its end (the
// drawn-scene benchmarks in this executable make and clear a default theme
// and servers of their own, which may run in between).
struct ThemeBenchWorld {
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs = nullptr;
	ImageLoaderPNG png;
	ThemeBenchWorld() {
		vs = memnew(VisualServerRaster(&rasterizer));
		make_default_theme();
	}
	~ThemeBenchWorld() {
		clear_default_theme();
		MessageQueue::get_singleton()->flush();
		memdelete(vs);
	}
	ThemeBenchWorld(const ThemeBenchWorld &) = delete;
	ThemeBenchWorld &operator=(const ThemeBenchWorld &) = delete;
};

String bench_text(int p_length = 1000) {
	const char *sentence = "The quick brown fox jumps over the lazy dog; 0123456789. ";
	String s;
	while (s.length() < p_length)
		s += sentence;
	return s.substr(0, p_length);
}

void BM_Font_GetStringSize(benchmark::State &state) {
	ThemeBenchWorld world;
	Ref<Font> font = Theme::get_default()->get_font("normal", "Fonts");
	const String text = bench_text(state.range(0));
	for (auto _ : state) {
		benchmark::DoNotOptimize(text.ptr());
		benchmark::DoNotOptimize(font->get_string_size(text));
	}
	state.SetItemsProcessed(state.iterations() * text.length());
}
BENCHMARK(BM_Font_GetStringSize)->Arg(12)->Arg(1000);

void BM_FlatAdvanceTable_Sum(benchmark::State &state) {
	ThemeBenchWorld world;
	Ref<Font> font = Theme::get_default()->get_font("normal", "Fonts");
	std::array<float, 256> advances{};
	for (int c = 0; c < 256; c++)
		advances[c] = font->get_char_size(c).x;
	const String text = bench_text(state.range(0));
	const CharType *s = text.ptr();
	const int len = text.length();
	auto sum = [&]() {
		float w = 0;
		for (int i = 0; i < len; i++)
			w += (uint32_t)s[i] < 256 ? advances[s[i]] : 0;
		return w;
	};
	if (sum() != font->get_string_size(text).x)
		std::abort();
	for (auto _ : state) {
		benchmark::DoNotOptimize(s);
		benchmark::DoNotOptimize(sum());
	}
	state.SetItemsProcessed(state.iterations() * len);
}
BENCHMARK(BM_FlatAdvanceTable_Sum)->Arg(12)->Arg(1000);

// Drawing 100 characters into one canvas item of the server, cleared each
// time; beside the same glyph rectangles sent straight to the server, the
// least any font's drawing does.
void BM_Font_Draw(benchmark::State &state) {
	ThemeBenchWorld world;
	Ref<Font> font = Theme::get_default()->get_font("normal", "Fonts");
	const String text = bench_text().substr(0, 100);
	const RID item = world.vs->canvas_item_create();
	for (auto _ : state) {
		world.vs->canvas_item_clear(item);
		font->draw(item, Point2(0, 20), text);
	}
	world.vs->free(item);
	state.SetItemsProcessed(state.iterations() * text.length());
}
BENCHMARK(BM_Font_Draw);

void BM_DirectGlyphRects_Draw(benchmark::State &state) {
	ThemeBenchWorld world;
	Ref<Font> font = Theme::get_default()->get_font("normal", "Fonts");
	const String text = bench_text().substr(0, 100);
	struct Glyph {
		Rect2 dst, src;
	};
	std::vector<Glyph> glyphs;
	float x = 0;
	for (int i = 0; i < text.length(); i++) {
		const Font::Character c = font->get_character(text[i]);
		if (c.rect.size.x > 0)
			glyphs.push_back({ Rect2(x + c.h_align, 20 - font->get_ascent() + c.v_align, c.rect.size.x, c.rect.size.y), c.rect });
		x += c.advance;
	}
	const RID tex = font->get_texture(0)->get_rid();
	const RID item = world.vs->canvas_item_create();
	for (auto _ : state) {
		world.vs->canvas_item_clear(item);
		for (const Glyph &g : glyphs)
			world.vs->canvas_item_add_texture_rect_region(item, g.dst, tex, g.src, Color(1, 1, 1), false);
	}
	world.vs->free(item);
	state.SetItemsProcessed(state.iterations() * text.length());
}
BENCHMARK(BM_DirectGlyphRects_Draw);

// The owner chain: themes that hold the type "Button" but not the item.
struct OwnerChain {
	std::vector<Ref<Theme>> owners;
	StringName name = "font_color";
	StringName type = "Button";
	explicit OwnerChain(int p_owners) {
		for (int i = 0; i < p_owners; i++) {
			Ref<Theme> t = memnew(Theme);
			t->set_color("other", "Button", Color(1, 0, 0));
			t->set_constant("gap", "Label", i);
			owners.push_back(t);
		}
	}
	Color lookup(const Theme *p_default) const {
		for (const Ref<Theme> &t : owners)
			if (t->has_color(name, type))
				return t->get_color(name, type);
		return p_default->get_color(name, type);
	}
};

void BM_Theme_ColorThroughOwners(benchmark::State &state) {
	ThemeBenchWorld world;
	const OwnerChain chain((int)state.range(0));
	const Ref<Theme> def = Theme::get_default();
	for (auto _ : state)
		benchmark::DoNotOptimize(chain.lookup(def.ptr()));
}
BENCHMARK(BM_Theme_ColorThroughOwners)->DenseRange(0, 4);

// The same tables as two-level absl maps keyed by the names' addresses.
using AbslColors = absl::flat_hash_map<const void *, absl::flat_hash_map<const void *, Color>>;

AbslColors absl_copy(const Theme *p_theme) {
	AbslColors m;
	List<StringName> types;
	p_theme->get_type_list(&types);
	for (const List<StringName>::Element *t = types.front(); t; t = t->next()) {
		List<StringName> items;
		p_theme->get_color_list(t->get(), &items);
		auto &inner = m[t->get().data_unique_pointer()];
		for (const List<StringName>::Element *i = items.front(); i; i = i->next())
			inner[i->get().data_unique_pointer()] = p_theme->get_color(i->get(), t->get());
	}
	return m;
}

Color absl_lookup(const AbslColors &p_map, const void *p_name, const void *p_type) {
	auto t = p_map.find(p_type);
	if (t == p_map.end())
		return Color(0, 0, 0, 1);
	auto i = t->second.find(p_name);
	return i == t->second.end() ? Color(0, 0, 0, 1) : i->second;
}

void BM_AbslTwoLevel_ColorThroughOwners(benchmark::State &state) {
	ThemeBenchWorld world;
	const OwnerChain chain((int)state.range(0));
	const Ref<Theme> def = Theme::get_default();
	std::vector<AbslColors> owners;
	for (const Ref<Theme> &t : chain.owners)
		owners.push_back(absl_copy(t.ptr()));
	const AbslColors def_map = absl_copy(def.ptr());
	const void *name = chain.name.data_unique_pointer();
	const void *type = chain.type.data_unique_pointer();
	auto lookup = [&]() {
		for (const AbslColors &o : owners) {
			auto t = o.find(type);
			if (t != o.end() && t->second.contains(name))
				return t->second.at(name);
		}
		return absl_lookup(def_map, name, type);
	};
	if (lookup() != chain.lookup(def.ptr()))
		std::abort();
	for (auto _ : state)
		benchmark::DoNotOptimize(lookup());
}
BENCHMARK(BM_AbslTwoLevel_ColorThroughOwners)->DenseRange(0, 4);

// Arg 0: a hit; 1: a miss (an item the type lacks).
void BM_Theme_HitOrMiss(benchmark::State &state) {
	ThemeBenchWorld world;
	const Ref<Theme> def = Theme::get_default();
	const StringName name = state.range(0) ? "missing" : "font_color";
	const StringName type = "Button";
	for (auto _ : state)
		benchmark::DoNotOptimize(def->get_color(name, type));
}
BENCHMARK(BM_Theme_HitOrMiss)->Arg(0)->Arg(1);

void BM_AbslTwoLevel_HitOrMiss(benchmark::State &state) {
	ThemeBenchWorld world;
	const Ref<Theme> def = Theme::get_default();
	const AbslColors map = absl_copy(def.ptr());
	const StringName name = state.range(0) ? "missing" : "font_color";
	const StringName type = "Button";
	if (absl_lookup(map, name.data_unique_pointer(), type.data_unique_pointer()) != def->get_color(name, type))
		std::abort();
	for (auto _ : state)
		benchmark::DoNotOptimize(absl_lookup(map, name.data_unique_pointer(), type.data_unique_pointer()));
}
BENCHMARK(BM_AbslTwoLevel_HitOrMiss)->Arg(0)->Arg(1);

void BM_MakeDefaultTheme(benchmark::State &state) {
	ThemeBenchWorld world;
	for (auto _ : state) {
		make_default_theme();
		clear_default_theme();
	}
}
BENCHMARK(BM_MakeDefaultTheme)->Unit(benchmark::kMillisecond);

} // namespace
