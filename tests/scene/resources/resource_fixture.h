/*
 * Splits what lasts for the whole process from what is rebuilt around each test. Classes and the
 * PNG loader are registered once behind a static flag, while SetUp creates a new server each time
 * and TearDown deletes it, so records and logged calls do not carry over between tests. An
 * existing Globals is borrowed, and one is created only when there is none.
 */
#pragma once

// The fixture of the rendering-resource tests: the class database with these
// resources registered, the project settings, the PNG image loader, and a
// fresh ResourceTestServer as the visual server for each test.

#include "core/globals.h"
#include "core/io/image_loader.h"
#include "core/object_type_db.h"
#include "drivers/png/image_loader_png.h"
#include "scene/resources/baked_light.h"
#include "scene/resources/bit_mask.h"
#include "scene/resources/environment.h"
#include "scene/resources/material.h"
#include "scene/resources/room.h"
#include "scene/resources/shader.h"
#include "scene/resources/texture.h"
#include "tests/scene/resources/resource_test_server.h"
#include "tests/support/object_test_support.h"

inline void render_resources_register() {
	static bool done = false;
	if (done)
		return;
	done = true;
	ObjectTypeDB::register_virtual_type<Texture>();
	ObjectTypeDB::register_type<ImageTexture>();
	ObjectTypeDB::register_type<AtlasTexture>();
	ObjectTypeDB::register_type<LargeTexture>();
	ObjectTypeDB::register_type<CubeMap>();
	ObjectTypeDB::register_virtual_type<Shader>();
	ObjectTypeDB::register_type<MaterialShader>();
	ObjectTypeDB::register_type<CanvasItemShader>();
	ObjectTypeDB::register_virtual_type<Material>();
	ObjectTypeDB::register_type<FixedMaterial>();
	ObjectTypeDB::register_type<ShaderMaterial>();
	ObjectTypeDB::register_type<Environment>();
	ObjectTypeDB::register_type<BakedLight>();
	ObjectTypeDB::register_type<BitMap>();
	ObjectTypeDB::register_type<RoomBounds>();
	// Static because ImageLoader is given its address, which has to stay valid after this function
	// returns.
	static ImageLoaderPNG png;
	ImageLoader::add_image_format_loader(&png);
}

class RenderResourceTest : public ObjectTest {
protected:
	// Set only when SetUp found no Globals, so it also tells TearDown whether there is one to
	// delete.
	Globals *own_globals = nullptr;
	ResourceTestServer *vs = nullptr;

	void SetUp() override {
		ObjectTest::SetUp();
		if (!Globals::get_singleton())
			own_globals = memnew(Globals);
		render_resources_register();
		vs = memnew(ResourceTestServer);
	}
	void TearDown() override {
		// The server goes first, while the Globals and the object system that were set up before
		// it still exist.
		memdelete(vs);
		if (own_globals)
			memdelete(own_globals);
		ObjectTest::TearDown();
	}

	// A width x height image of one format with every byte p_fill.
	static Image make_image(int p_width, int p_height, Image::Format p_format = Image::FORMAT_RGBA, uint8_t p_fill = 0x80) {
		// Formats not named here count as 1 byte per pixel. A 4 x 2 RGB image gets 4 * 2 * 3 = 24
		// bytes.
		int bpp = p_format == Image::FORMAT_RGBA ? 4 : p_format == Image::FORMAT_RGB           ? 3
		                                           : p_format == Image::FORMAT_GRAYSCALE_ALPHA ? 2
		                                                                                       : 1;
		DVector<uint8_t> data;
		data.resize(p_width * p_height * bpp);
		DVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < data.size(); i++)
			w[i] = p_fill;
		// Gives up the write access before the data is handed to Image.
		w = DVector<uint8_t>::Write();
		return Image(p_width, p_height, 0, p_format, data);
	}
};
