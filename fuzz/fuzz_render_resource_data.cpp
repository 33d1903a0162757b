// Saved data of the rendering resources, as files and peers hand it over.
//
// Input: byte 0 picks the target (mod 3).
//   0  BitMap "data": byte 1 a byte count n, then two floats (the size), n
//      storage bytes, then operations (kind, floats) until the input ends.
//      Oracle: a bit-array model decides whether the data is accepted
//      (finite size of at least 1 x 1, at most MAX_CELLS cells, exactly
//      cells / 8 + 1 bytes) and, after every operation, every cell read and
//      the count of set bits.
//   1  BakedLight "lightmaps": one value in the engine's binary encoding.
//      Oracle: an array of at most 2 * MAX_LIGHTMAPS + 1 elements gives
//      size / 2 lightmaps with the truncated sizes; the array form read back
//      has two elements per lightmap.
//   2  Every stored property of one resource kind (byte 1) set from values
//      in the binary encoding (a property index byte, then a value, until
//      the input ends). Oracle: the saved form is a fixed point: a fresh
//      resource given the properties read back reads back the same bytes.

#include "core/io/marshalls.h"
#include "fuzz/fuzz_render_resources_setup.h"

#include <cmath>
#include <functional>

namespace {

void setup() {
	fuzz_render_resources_setup("render_resource_data");
}

// --- BitMap ---------------------------------------------------------------

struct BitModel {
	int w = 0, h = 0;
	std::vector<uint8_t> bytes;

	static int round(float v) {
		if (!(v > -2e9 && v < 2e9))
			return INT32_MIN;
		return v > 0 ? (int)(v + 0.5) : (int)(v - 0.5);
	}
	static int64_t trunc(float v) {
		if (std::isnan(v))
			return 0;
		if (v <= (double)INT32_MIN)
			return INT32_MIN;
		if (v >= (double)INT32_MAX)
			return INT32_MAX;
		return (int64_t)v;
	}
	bool get(int64_t x, int64_t y) const {
		if (x < 0 || x >= w || y < 0 || y >= h)
			return false;
		int64_t n = y * w + x;
		return (bytes[n >> 3] >> (n & 7)) & 1;
	}
	void set(int64_t x, int64_t y, bool v) {
		if (x < 0 || x >= w || y < 0 || y >= h)
			return;
		int64_t n = y * w + x;
		if (v)
			bytes[n >> 3] |= 1 << (n & 7);
		else
			bytes[n >> 3] &= ~(1 << (n & 7));
	}
	int count() const {
		int c = 0;
		for (uint8_t b : bytes)
			c += __builtin_popcount(b);
		return c;
	}
};

void fuzz_bitmap(FuzzReader &in) {
	int n = in.u8();
	float sw = in.f32(), sh = in.f32();
	DVector<uint8_t> data;
	for (int i = 0; i < n; i++)
		data.push_back(in.u8());

	Ref<BitMap> m = memnew(BitMap);
	Dictionary d;
	d["size"] = Vector2(sw, sh);
	d["data"] = data;
	m->call("_set_data", d);

	BitModel model;
	bool accepted = sw >= 1 && sh >= 1 && sw < 2e9 && sh < 2e9 && (int64_t)(int)sw * (int)sh <= BitMap::MAX_CELLS && n == (int64_t)(int)sw * (int)sh / 8 + 1;
	if (accepted) {
		model.w = (int)sw;
		model.h = (int)sh;
		for (int i = 0; i < n; i++)
			model.bytes.push_back(data[i]);
	}
	if (m->get_size() != Size2(model.w, model.h))
		abort();

	while (in.remaining()) {
		uint8_t kind = in.u8() % 3;
		float x = in.f32(), y = in.f32();
		if (kind == 0) {
			if (m->get_bit(Point2(x, y)) != model.get(BitModel::round(x), BitModel::round(y)))
				abort();
		} else if (kind == 1) {
			bool v = in.u8() & 1;
			m->set_bit(Point2(x, y), v);
			model.set(BitModel::round(x), BitModel::round(y), v);
		} else {
			float rw = in.f32(), rh = in.f32();
			bool v = in.u8() & 1;
			m->set_bit_rect(Rect2(x, y, rw, rh), v);
			int64_t rx = BitModel::trunc(x), ry = BitModel::trunc(y), rx2 = rx + BitModel::trunc(rw), ry2 = ry + BitModel::trunc(rh);
			if (!(rx > model.w || rx2 < 0 || ry2 < 0 || ry > model.h)) {
				for (int64_t i = std::max<int64_t>(rx, 0); i < std::min<int64_t>(rx2, model.w); i++)
					for (int64_t j = std::max<int64_t>(ry, 0); j < std::min<int64_t>(ry2, model.h); j++)
						model.set(i, j, v);
			}
		}
		if (m->get_true_bit_count() != model.count())
			abort();
	}
	for (int y = 0; y < model.h && y < 64; y++)
		for (int x = 0; x < model.w && x < 64; x++)
			if (m->get_bit(Point2(x, y)) != model.get(x, y))
				abort();
}

// --- BakedLight -----------------------------------------------------------

int gen_component(real_t v) {
	return (v > -2e9 && v < 2e9) ? (int)v : 0;
}

void fuzz_baked_light(const uint8_t *p_data, int p_size) {
	Variant v;
	if (decode_variant(v, p_data, p_size) != OK || v.get_type() != Variant::ARRAY)
		return;
	Array a = v;
	Ref<BakedLight> b = memnew(BakedLight);
	b->call("_set_lightmap_data", a);
	int expected = a.size() / 2 > BakedLight::MAX_LIGHTMAPS ? 0 : a.size() / 2;
	if (b->get_lightmaps_count() != expected)
		abort();
	for (int i = 0; i < expected; i++) {
		Vector2 s = a[i * 2];
		if (b->get_lightmap_gen_size(i) != Size2(gen_component(s.x), gen_component(s.y)))
			abort();
	}
	Array back = b->call("_get_lightmap_data");
	if (back.size() != expected * 2)
		abort();
}

// --- Saved-form setters ---------------------------------------------------

const char *const kinds[] = { "ImageTexture", "AtlasTexture", "LargeTexture", "CubeMap", "MaterialShader", "FixedMaterial",
	                          "ShaderMaterial", "Environment", "BakedLight", "BitMap", "RoomBounds" };

std::vector<PropertyInfo> stored(Object *p_object) {
	List<PropertyInfo> props;
	p_object->get_property_list(&props);
	std::vector<PropertyInfo> out;
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if ((E->get().usage & PROPERTY_USAGE_STORAGE) && !E->get().name.begins_with("resource/") && !E->get().name.begins_with("script/"))
			out.push_back(E->get());
	}
	return out;
}

std::string encoded(const Variant &p_value) {
	int len = 0;
	if (encode_variant(p_value, nullptr, len) != OK)
		return "?";
	std::string out(len, '\0');
	encode_variant(p_value, (uint8_t *)&out[0], len);
	return out;
}

void fuzz_setters(FuzzReader &in) {
	const char *kind = kinds[in.u8() % (sizeof(kinds) / sizeof(kinds[0]))];
	Ref<Resource> r = Ref<Resource>(ObjectTypeDB::instance(kind)->cast_to<Resource>());
	if (r.is_null())
		abort();
	std::vector<PropertyInfo> props = stored(r.ptr());
	while (in.remaining() > 1) {
		const PropertyInfo &p = props[in.u8() % props.size()];
		Variant value;
		int used = 0;
		if (decode_variant(value, in.data + in.pos, (int)in.remaining(), &used) != OK)
			break;
		in.pos += used;
		r->set(p.name, value);
	}

	// Read back, apply to a fresh resource in list order, read back again.
	std::vector<PropertyInfo> first_props = stored(r.ptr());
	std::vector<Variant> first;
	for (const PropertyInfo &p : first_props)
		first.push_back(r->get(p.name));
	Ref<Resource> copy = Ref<Resource>(ObjectTypeDB::instance(kind)->cast_to<Resource>());
	for (size_t i = 0; i < first_props.size(); i++)
		copy->set(first_props[i].name, first[i]);
	std::vector<PropertyInfo> second_props = stored(copy.ptr());
	if (second_props.size() != first_props.size())
		abort();
	for (size_t i = 0; i < first_props.size(); i++) {
		// Light data is refused by the server without an octree: what it held
		// depends on the order the values arrived in.
		if (String(kind) == "BakedLight" && first_props[i].name == "light")
			continue;
		if (encoded(first[i]) != encoded(copy->get(first_props[i].name)))
			abort();
	}
}

} // namespace

// Set-up outside the inputs: what it keeps for the process is no leak of one.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzForgetServerCalls forget;
	if (p_size < 1 || p_size > 16384)
		return 0;
	FuzzReader in(p_data + 1, p_size - 1);
	switch (p_data[0] % 3) {
		case 0:
			fuzz_bitmap(in);
			break;
		case 1:
			fuzz_baked_light(p_data + 1, (int)p_size - 1);
			break;
		default:
			fuzz_setters(in);
			break;
	}
	return 0;
}
