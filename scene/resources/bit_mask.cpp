#include "scene/resources/bit_mask.h"

#include "core/io/image_loader.h"
#include "core/object_type_db.h"

#include <cmath>

// Nearest integer with halves away from zero. Values beyond the int range
// (and NaN) give INT32_MIN, which every index check refuses.
static int _bitmap_round(real_t p_v) {
	if (!(p_v > -2e9 && p_v < 2e9))
		return INT32_MIN;
	return p_v > 0 ? (int)(p_v + 0.5) : (int)(p_v - 0.5);
}

// Truncation toward zero, clamped to the int range (NaN gives 0).
static int _bitmap_trunc(double p_v) {
	if (std::isnan(p_v))
		return 0;
	if (p_v <= (double)INT32_MIN)
		return INT32_MIN;
	if (p_v >= (double)INT32_MAX)
		return INT32_MAX;
	return (int)p_v;
}

void BitMap::create(const Size2 &p_size) {
	// clang-format off
	CHECK_COND(p_size.width<1);
	CHECK_COND(p_size.height<1);
	// clang-format on
	int w = _bitmap_trunc(p_size.width);
	int h = _bitmap_trunc(p_size.height);
	CHECK_COND((int64_t)w * h > MAX_CELLS);
	width = w;
	height = h;
	bitmask.resize(((int64_t)width * height) / 8 + 1);
	if (bitmask.size())
		memset(&bitmask[0], 0, bitmask.size()); // writing through [] unshares first
}

void BitMap::create_from_image_alpha(const Image &p_image) {
	CHECK_COND(p_image.empty());
	Image img = p_image;
	img.convert(Image::FORMAT_INTENSITY);
	// clang-format off
	CHECK_COND(img.get_format()!=Image::FORMAT_INTENSITY);
	// clang-format on
	create(Size2(img.get_width(), img.get_height()));
	if (width != img.get_width() || height != img.get_height())
		return; // create refused the size and reported it

	DVector<uint8_t> data = img.get_data();
	DVector<uint8_t>::Read r = data.read();
	uint8_t *w = &bitmask[0];
	int64_t cells = (int64_t)width * height;
	for (int64_t n = 0; n < cells && n < data.size(); n++) {
		if (r[n])
			w[n >> 3] |= 1 << (n & 7);
	}
}

void BitMap::set_bit(const Point2 &p_pos, bool p_value) {
	int x = _bitmap_round(p_pos.x);
	int y = _bitmap_round(p_pos.y);
	CHECK_INDEX(x, width);
	CHECK_INDEX(y, height);
	int64_t n = (int64_t)y * width + x;
	// Storage restored from a file is checked on load; this guards the rest.
	CHECK_INDEX(n >> 3, bitmask.size());
	uint8_t &b = bitmask[n >> 3];
	if (p_value)
		b |= 1 << (n & 7);
	else
		b &= ~(1 << (n & 7));
}

bool BitMap::get_bit(const Point2 &p_pos) const {
	int x = _bitmap_round(p_pos.x);
	int y = _bitmap_round(p_pos.y);
	CHECK_INDEX_V(x, width, false);
	CHECK_INDEX_V(y, height, false);
	int64_t n = (int64_t)y * width + x;
	CHECK_INDEX_V(n >> 3, bitmask.size(), false);
	return (bitmask[n >> 3] >> (n & 7)) & 1;
}

void BitMap::set_bit_rect(const Rect2 &p_rect, bool p_value) {
	int64_t x = _bitmap_trunc(p_rect.pos.x);
	int64_t y = _bitmap_trunc(p_rect.pos.y);
	int64_t w = _bitmap_trunc(p_rect.size.x);
	int64_t h = _bitmap_trunc(p_rect.size.y);
	if (x > width || x + w < 0 || y + h < 0 || y > height)
		return;
	int64_t x0 = MAX(x, (int64_t)0);
	int64_t y0 = MAX(y, (int64_t)0);
	int64_t x1 = MIN(x + w, (int64_t)width);
	int64_t y1 = MIN(y + h, (int64_t)height);
	if (x0 >= x1 || y0 >= y1)
		return;
	uint8_t *data = &bitmask[0];
	for (int64_t i = x0; i < x1; i++) {
		for (int64_t j = y0; j < y1; j++) {
			int64_t n = j * width + i;
			if ((n >> 3) >= bitmask.size())
				continue;
			if (p_value)
				data[n >> 3] |= 1 << (n & 7);
			else
				data[n >> 3] &= ~(1 << (n & 7));
		}
	}
}

int BitMap::get_true_bit_count() const {
	int count = 0;
	for (int i = 0; i < bitmask.size(); i++)
		count += __builtin_popcount(bitmask[i]);
	return count;
}

Dictionary BitMap::_get_data() const {
	Dictionary d;
	d["size"] = get_size();
	DVector<uint8_t> bytes;
	bytes.resize(bitmask.size());
	{
		DVector<uint8_t>::Write w = bytes.write();
		for (int i = 0; i < bitmask.size(); i++)
			w[i] = bitmask[i];
	}
	d["data"] = bytes;
	return d;
}

// Saved data comes from files: the size must be one create accepts and the
// bytes exactly the storage that size has, or nothing changes.
void BitMap::_set_data(const Dictionary &p_d) {
	CHECK_COND(!p_d.has("size"));
	CHECK_COND(!p_d.has("data"));
	Size2 size = p_d["size"];
	DVector<uint8_t> bytes = p_d["data"];
	CHECK_COND(!(size.width >= 1 && size.height >= 1 && size.width < 2e9 && size.height < 2e9));
	int w = (int)size.width;
	int h = (int)size.height;
	CHECK_COND((int64_t)w * h > MAX_CELLS);
	int64_t expected = ((int64_t)w * h) / 8 + 1;
	if (bytes.size() != expected) {
		EXPLAIN("Bit map data holds " + itos(bytes.size()) + " bytes; its size needs " + itos(expected) + ".");
		CHECK_COND(bytes.size() != expected);
	}
	width = w;
	height = h;
	bitmask.resize(bytes.size());
	DVector<uint8_t>::Read r = bytes.read();
	for (int i = 0; i < bytes.size(); i++)
		bitmask[i] = r[i];
}

void BitMap::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("create", "size"), &BitMap::create);
	ObjectTypeDB::bind_method(_MD("create_from_image_alpha", "image"), &BitMap::create_from_image_alpha);
	ObjectTypeDB::bind_method(_MD("set_bit", "pos", "bit"), &BitMap::set_bit);
	ObjectTypeDB::bind_method(_MD("get_bit", "pos"), &BitMap::get_bit);
	ObjectTypeDB::bind_method(_MD("set_bit_rect", "p_rect", "bit"), &BitMap::set_bit_rect);
	ObjectTypeDB::bind_method(_MD("get_true_bit_count"), &BitMap::get_true_bit_count);
	ObjectTypeDB::bind_method(_MD("get_size"), &BitMap::get_size);
	ObjectTypeDB::bind_method(_MD("_set_data"), &BitMap::_set_data);
	ObjectTypeDB::bind_method(_MD("_get_data"), &BitMap::_get_data);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_data", "_get_data");
}

// ---------------------------------------------------------------------------
// ResourceFormatLoaderBitMap

RES ResourceFormatLoaderBitMap::load(const String &p_path, const String &p_original_path, Error *r_error) {
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;
	Ref<BitMap> mask = memnew(BitMap);
	Image image;
	Error err = ImageLoader::load_image(p_path, &image);
	if (err) {
		EXPLAIN("Failed loading image for BitMap: " + p_path);
		CHECK_COND_V(err, RES());
	}
	mask->create_from_image_alpha(image);
	if (r_error)
		*r_error = OK;
	return mask;
}

void ResourceFormatLoaderBitMap::get_recognized_extensions(List<String> *p_extensions) const {
	ImageLoader::get_recognized_extensions(p_extensions);
}

bool ResourceFormatLoaderBitMap::handles_type(const String &p_type) const {
	return p_type == "BitMap";
}

String ResourceFormatLoaderBitMap::get_resource_type(const String &p_path) const {
	String ext = p_path.extension().to_lower();
	List<String> extensions;
	ImageLoader::get_recognized_extensions(&extensions);
	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		if (E->get() == ext)
			return "BitMap";
	}
	return "";
}
