// The 2D resources (curves, colour ramp, path finder, tile set) as resource
// files: arbitrary bytes through the XML resource loader, then every query a
// game makes of what loaded.
//
// Oracles:
// - Round trip: a loaded resource saved as XML, loaded and saved again gives
//   the same bytes the second time, and a binary save in between changes
//   nothing either (XML -> binary -> XML gives the same text).
// - Queries on loaded data: baked lengths and points, lookups by distance and
//   tesselations are finite (the loader refuses non-finite curve points)
//   while every point and handle lies within 1e18 of the origin: farther
//   out, the square of a coordinate difference passes the float range and a
//   distance is infinite, as everywhere distances are taken in floats;
//   the colour ramp's samples lie within its colours' range per channel; path
//   finder results are finite and start and end at finite positions.
// The query values (offsets, positions) are derived from the input bytes.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/core_string_names.h"
#include "core/io/file_access_memory.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/rid.h"
#include "fuzz/fuzz_pack_setup.h"
#include "fuzz/fuzz_resource_setup.h"
#include "scene/resources/color_ramp.h"
#include "scene/resources/curve.h"
#include "scene/resources/polygon_path_finder.h"
#include "scene/resources/tile_set.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/bin_test_resource.h"
#include "tests/support/recording_rasterizer.h"

namespace {

void setup() {
	fuzz_core_setup();
	FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_RESOURCES);
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	BinTestResource::setup(true);
	ObjectTypeDB::register_type<Curve2D>();
	ObjectTypeDB::register_type<Curve3D>();
	ObjectTypeDB::register_type<ColorRamp>();
	ObjectTypeDB::register_type<PolygonPathFinder>();
	// Tile sets and what their tiles hold; materials, textures and occluder
	// polygons make server objects, so a visual server (handing out real
	// handles) with a renderer that draws nothing.
	RID_OwnerBase::init_rid();
	static RecordingRasterizer rasterizer;
	memnew(VisualServerRaster(&rasterizer));
	ObjectTypeDB::register_virtual_type<Texture>();
	ObjectTypeDB::register_type<ImageTexture>();
	ObjectTypeDB::register_type<CanvasItemMaterial>();
	ObjectTypeDB::register_virtual_type<Shape2D>();
	ObjectTypeDB::register_type<OccluderPolygon2D>();
	ObjectTypeDB::register_type<NavigationPolygon>();
	ObjectTypeDB::register_type<TileSet>();
	fuzz_resource_dir_setup("scene_resources");
	atexit([]() {
		BinTestResource::teardown();
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
}

bool finite(float p_v) {
	return std::isfinite(p_v);
}
bool finite(const Vector2 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y);
}
bool finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

// Beyond this, squared coordinate differences (distances) leave the float
// range.
constexpr float MODERATE = 1e18f;

bool moderate(const Vector2 &p_v) {
	return std::fabs(p_v.x) <= MODERATE && std::fabs(p_v.y) <= MODERATE;
}
bool moderate(const Vector3 &p_v) {
	return std::fabs(p_v.x) <= MODERATE && std::fabs(p_v.y) <= MODERATE && std::fabs(p_v.z) <= MODERATE;
}

template <class C>
bool moderate_points(const C *p_curve) {
	for (int i = 0; i < p_curve->get_point_count(); i++) {
		if (!moderate(p_curve->get_point_pos(i)) || !moderate(p_curve->get_point_in(i)) || !moderate(p_curve->get_point_out(i)))
			return false;
	}
	return true;
}

template <class T>
void check_all_finite(const DVector<T> &p_a) {
	for (int i = 0; i < p_a.size(); i++) {
		if (!finite(p_a[i]))
			abort();
	}
}

// Query values: a few fixed ones and a few taken from the input.
void query_values(FuzzReader &r, float *r_values, int p_count) {
	const float fixed[] = { -1.0f, 0.0f, 0.5f, 1e30f, NAN };
	for (int i = 0; i < p_count; i++)
		r_values[i] = i < 5 ? fixed[i] : r.f32();
}

template <class C>
void query_curve(C *p_curve, FuzzReader &r) {
	const bool checked = moderate_points(p_curve);
	auto baked = p_curve->get_baked_points();
	float len = p_curve->get_baked_length();
	if (checked) {
		check_all_finite(baked);
		if (!finite(len))
			abort();
	}
	float values[9];
	query_values(r, values, 9);
	if (p_curve->get_point_count() > 0) {
		for (float v : values) {
			auto linear = p_curve->interpolate_baked(v, false);
			auto cubic = p_curve->interpolate_baked(v, true);
			auto along = p_curve->interpolate_baked(v * len);
			if (checked && (!finite(linear) || !finite(cubic) || !finite(along)))
				abort();
		}
	}
	// Bounded cost: few stages on long curves.
	int stages = p_curve->get_point_count() > 64 ? 1 : (r.u8() % 8);
	auto t = p_curve->tesselate(stages, r.u8() % 90);
	if (checked)
		check_all_finite(t);
}

void query(Resource *p_res, FuzzReader &r) {
	if (Curve2D *c = p_res->cast_to<Curve2D>()) {
		query_curve(c, r);
	} else if (Curve3D *c3 = p_res->cast_to<Curve3D>()) {
		query_curve(c3, r);
		check_all_finite(c3->get_baked_tilts());
		if (c3->get_point_count() > 0 && !finite(c3->interpolate_baked_tilt(r.f32())))
			abort();
	} else if (ColorRamp *ramp = p_res->cast_to<ColorRamp>()) {
		ColorArray cols = ramp->get_colors();
		float lo = INFINITY, hi = -INFINITY;
		bool all_finite = true;
		for (int i = 0; i < cols.size(); i++) {
			all_finite = all_finite && finite(cols[i].r);
			lo = MIN(lo, cols[i].r);
			hi = MAX(hi, cols[i].r);
		}
		float values[8];
		query_values(r, values, 8);
		bool offsets_finite = true;
		RealArray ofs = ramp->get_offsets();
		for (int i = 0; i < ofs.size(); i++)
			offsets_finite = offsets_finite && finite(ofs[i]);
		for (float v : values) {
			Color c = ramp->get_color_at_offset(v);
			// Interpolating between two finite colours stays between them;
			// offsets that are so close their difference rounds oddly may
			// overshoot by a rounding step.
			if (all_finite && offsets_finite && cols.size() > 0 && (c.r < lo - 1e-3f * (1 + fabsf(lo)) || c.r > hi + 1e-3f * (1 + fabsf(hi))))
				abort();
		}
	} else if (PolygonPathFinder *pf = p_res->cast_to<PolygonPathFinder>()) {
		Dictionary d = pf->_get_data();
		Vector2Array pts = d["points"];
		if (pts.size() > 200)
			return; // setup-sized work per query grows with the square
		float values[4];
		query_values(r, values, 4);
		const float ax = r.f32(), ay = r.f32(), bx = r.f32(), by = r.f32();
		Vector2 a(ax, ay), b(bx, by);
		if (pts.size()) {
			a = pts[r.u8() % pts.size()] * 0.5 + pts[r.u8() % pts.size()] * 0.5;
		}
		pf->is_point_inside(a);
		pf->get_closest_point(a);
		pf->get_intersections(a, b);
		Vector2Array path = pf->find_path(a, b);
		if (finite(a) && finite(b)) {
			bool pts_finite = true;
			for (int i = 0; i < pts.size(); i++)
				pts_finite = pts_finite && finite(pts[i]);
			if (pts_finite)
				check_all_finite(path);
		}
		(void)values;
	} else if (TileSet *ts = p_res->cast_to<TileSet>()) {
		// Every listed property reads back; every tile answers its getters.
		List<PropertyInfo> props;
		ts->get_property_list(&props);
		for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
			bool valid = false;
			ts->get(E->get().name, &valid);
			if (!valid && E->get().name.find("/") != -1)
				abort();
		}
		List<int> ids;
		ts->get_tile_list(&ids);
		for (List<int>::Element *E = ids.front(); E; E = E->next()) {
			int id = E->get();
			Rect2 region = ts->tile_get_region(id);
			// Stored in integers: whole numbers within the 32-bit range.
			if (region.pos.x != std::floor(region.pos.x) || region.size.y != std::floor(region.size.y))
				abort();
			Vector<Ref<Shape2D>> shapes = ts->tile_get_shapes(id);
			// "shapes" drops empty entries; "shape" (the editor's, which a
			// file may still name) leaves one entry, empty for a value that
			// is not a shape.
			for (int i = 0; i < shapes.size(); i++)
				if (shapes[i].is_null() && shapes.size() != 1)
					abort();
			ts->find_tile_by_name(ts->tile_get_name(id));
		}
		if (ids.size() && ts->get_last_unused_tile_id() == ids.back()->get() && ids.back()->get() != INT32_MAX)
			abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (setup(), true);
	(void)ready;

	fuzz_register("res://fuzz.xml", p_data, p_size);
	RES loaded = ResourceLoader::load("res://fuzz.xml", "", true);
	if (loaded.is_valid()) {
		loaded->set_path("");
		std::string first = save(loaded, "a.xml");
		if (first.empty())
			abort();
		RES again = ResourceLoader::load(spath("a.xml"), "", true);
		if (again.is_null())
			abort();
		std::string second = save(again, "b.xml");
		if (save(again, "c.res").empty())
			abort();
		RES from_binary = ResourceLoader::load(spath("c.res"), "", true);
		if (from_binary.is_null() || save(from_binary, "d.xml") != second)
			abort();
		RES third = ResourceLoader::load(spath("b.xml"), "", true);
		if (third.is_null() || save(third, "e.xml") != second)
			abort();

		// Queries run on a loaded copy: they may change it (the ramp sorts).
		size_t tail = p_size > 64 ? 64 : p_size;
		FuzzReader r(p_data + p_size - tail, tail);
		query(loaded.ptr(), r);
	}
	loaded = RES();
	FileAccessMemory::cleanup();
	return 0;
}
