#pragma once

// What the rendering-resource fuzz targets share: the core, the class
// database with the resources registered, the settings store, a visual
// server that keeps what it is sent (the tests' recording one), the PNG codec, and a private folder
// on disk for the files the loaders read.

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/io/image_loader.h"
#include "core/object_type_db.h"
#include "drivers/png/image_loader_png.h"
#include "drivers/png/resource_saver_png.h"
#include "fuzz/fuzz_core_setup.h"
#include "fuzz/fuzz_resource_setup.h"
#include "scene/resources/baked_light.h"
#include "scene/resources/bit_mask.h"
#include "scene/resources/environment.h"
#include "scene/resources/material.h"
#include "scene/resources/room.h"
#include "scene/resources/shader.h"
#include "scene/resources/texture.h"
#include "tests/scene/resources/resource_test_server.h"

#include <string>

inline void fuzz_render_resources_setup(const char *p_name) {
	static bool done = false;
	if (done)
		return;
	done = true;
	fuzz_core_setup();
	ObjectTypeDB::init();
	RID_OwnerBase::init_rid();
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<Resource>();
	ObjectTypeDB::register_virtual_type<Texture>();
	ObjectTypeDB::register_type<ImageTexture>();
	ObjectTypeDB::register_type<AtlasTexture>();
	ObjectTypeDB::register_type<LargeTexture>();
	ObjectTypeDB::register_type<CubeMap>();
	ObjectTypeDB::register_virtual_type<Shader>();
	ObjectTypeDB::register_type<MaterialShader>();
	ObjectTypeDB::register_virtual_type<Material>();
	ObjectTypeDB::register_type<FixedMaterial>();
	ObjectTypeDB::register_type<ShaderMaterial>();
	ObjectTypeDB::register_type<Environment>();
	ObjectTypeDB::register_type<BakedLight>();
	ObjectTypeDB::register_type<BitMap>();
	ObjectTypeDB::register_type<RoomBounds>();
	new Globals;            // lives for the whole process
	new ResourceTestServer; // lives for the whole process
	static ImageLoaderPNG png;
	ImageLoader::add_image_format_loader(&png);
	static ResourceSaverPNG png_saver;
	fuzz_resource_dir_setup(p_name);
	atexit([]() {
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
}

// The recording server logs every call it is sent, for the tests to read.
// It lives for the whole process, so over millions of inputs that log alone
// would fill the memory: one of these at the top of a target's input
// function forgets it once the input is done.
struct FuzzForgetServerCalls {
	~FuzzForgetServerCalls() {
		ResourceTestServer *vs = static_cast<ResourceTestServer *>(VisualServer::get_singleton());
		if (vs) {
			vs->calls.clear();
			vs->commands.clear();
		}
	}
};

inline String fuzz_path(const std::string &p_name) {
	std::string p = fuzz_resource_dir() + "/" + p_name;
	String s;
	s.parse_utf8(p.c_str(), (int)p.size());
	return s;
}

// A square or oblong PNG in the private folder.
inline void fuzz_write_png(const std::string &p_name, int p_width, int p_height, Image::Format p_format) {
	int bpp = p_format == Image::FORMAT_RGBA ? 4 : 3;
	DVector<uint8_t> data;
	data.resize(p_width * p_height * bpp);
	{
		DVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < data.size(); i++)
			w[i] = (uint8_t)(i * 7);
	}
	Image img(p_width, p_height, 0, p_format, data);
	if (ResourceSaverPNG::save_image(fuzz_path(p_name), img) != OK)
		abort();
}

// get_line's split of a file: lines end at a line feed or a zero byte,
// carriage returns are dropped; the empty read at the very end is no line.
inline std::vector<std::string> fuzz_lines(const uint8_t *p_data, size_t p_size) {
	std::vector<std::string> lines;
	std::string cur;
	for (size_t i = 0; i < p_size; i++) {
		char c = (char)p_data[i];
		if (c == '\n' || c == 0) {
			lines.push_back(cur);
			cur.clear();
		} else if (c != '\r') {
			cur += c;
		}
	}
	if (!cur.empty())
		lines.push_back(cur);
	return lines;
}

// strip_edges on ASCII text: characters of code 32 or less at both ends.
inline std::string fuzz_strip(const std::string &p_s) {
	size_t b = 0, e = p_s.size();
	while (b < e && (unsigned char)p_s[b] <= 32)
		b++;
	while (e > b && (unsigned char)p_s[e - 1] <= 32)
		e--;
	return p_s.substr(b, e - b);
}

inline bool fuzz_is_ascii(const uint8_t *p_data, size_t p_size) {
	for (size_t i = 0; i < p_size; i++) {
		if (p_data[i] >= 0x80)
			return false;
	}
	return true;
}

inline std::string fuzz_utf8(const String &p_s) {
	return p_s.utf8().get_data();
}
