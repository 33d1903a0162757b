// Animation's stored form from arbitrary bytes: a stream of property writes
// ("tracks/<i>/type", "/path", "/interp", "/keys", "length", "loop") whose
// values are built from the input, wrong types and sizes included (real
// arrays of any length, dictionaries with missing or mismatched "times",
// "values" and "transitions", method keys that are not dictionaries, NaN and
// infinite times), interleaved with the reads a player makes: interpolation
// at a time and the key ranges of a step.
//
// Oracle: round trip. Whatever the writes built, copying its properties in
// list order onto a new animation gives the same properties back (compared
// as text), except for method tracks with NaN key times, whose re-insertion
// by time has no order to follow.

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "scene/resources/animation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

struct AnimFuzzInput {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	bool empty() const { return pos >= size; }
	uint8_t byte() { return pos < size ? data[pos++] : 0; }
	float real() {
		uint8_t kind = byte();
		switch (kind % 8) {
			case 0:
				return std::numeric_limits<float>::quiet_NaN();
			case 1:
				return (kind & 8) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
			case 2: {
				float f = 0;
				uint8_t b[4] = { byte(), byte(), byte(), byte() };
				memcpy(&f, b, 4);
				return f;
			}
			default:
				return (int(byte()) - 64) / 16.0f;
		}
	}
};

Variant anim_fuzz_value(AnimFuzzInput &p_in, int p_depth);

Array anim_fuzz_array(AnimFuzzInput &p_in, int p_depth) {
	Array a;
	int count = p_in.byte() % 6;
	for (int i = 0; i < count; i++)
		a.push_back(anim_fuzz_value(p_in, p_depth + 1));
	return a;
}

RealArray anim_fuzz_reals(AnimFuzzInput &p_in) {
	RealArray r;
	int count = p_in.byte() % 40;
	for (int i = 0; i < count; i++)
		r.push_back(p_in.real());
	return r;
}

Variant anim_fuzz_value(AnimFuzzInput &p_in, int p_depth) {
	uint8_t kind = p_in.byte() % (p_depth > 2 ? 6 : 9);
	switch (kind) {
		case 0:
			return Variant();
		case 1:
			return int(p_in.byte()) - 128;
		case 2:
			return p_in.real();
		case 3:
			return Vector2(p_in.real(), p_in.real());
		case 4:
			return Vector3(p_in.real(), p_in.real(), p_in.real());
		case 5:
			return (p_in.byte() & 1) ? Variant("go") : Variant(Quat(p_in.real(), p_in.real(), p_in.real(), p_in.real()));
		case 6:
			return anim_fuzz_reals(p_in);
		case 7:
			return anim_fuzz_array(p_in, p_depth);
		default: {
			// A keys dictionary or a method key, entries present or not.
			Dictionary d;
			uint8_t present = p_in.byte();
			if (present & 1)
				d["times"] = (present & 32) ? anim_fuzz_value(p_in, p_depth + 1) : Variant(anim_fuzz_reals(p_in));
			if (present & 2)
				d["values"] = anim_fuzz_array(p_in, p_depth);
			if (present & 4)
				d["transitions"] = anim_fuzz_reals(p_in);
			if (present & 8)
				d["cont"] = bool(present & 64);
			if (present & 16) {
				d["method"] = (present & 128) ? Variant("m") : anim_fuzz_value(p_in, p_depth + 1);
				d["args"] = anim_fuzz_value(p_in, p_depth + 1);
			}
			return d;
		}
	}
}

bool anim_has_nan_method_times(const Ref<Animation> &p_anim) {
	for (int t = 0; t < p_anim->get_track_count(); t++) {
		if (p_anim->track_get_type(t) != Animation::TYPE_METHOD)
			continue;
		for (int k = 0; k < p_anim->track_get_key_count(t); k++) {
			if (std::isnan(p_anim->track_get_key_time(t, k)))
				return true;
		}
	}
	return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	static bool done = false;
	if (done)
		return 0;
	done = true;
	fuzz_core_setup();
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<Resource>();
	ObjectTypeDB::register_type<Animation>();
	atexit([]() {
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (LLVMFuzzerInitialize(nullptr, nullptr), true);
	(void)ready;
	AnimFuzzInput in{ p_data, p_size };
	Ref<Animation> anim = memnew(Animation);
	static const char *const kinds[] = { "value", "transform", "method", "bezier" };
	static const char *const fields[] = { "path", "interp", "keys", "key_values", "type", "bogus" };
	int ops = 0;
	while (!in.empty() && ops++ < 64) {
		uint8_t op = in.byte();
		int track = int(in.byte() % 6) - 1;
		String prefix = "tracks/" + itos(track) + "/";
		switch (op % 6) {
			case 0:
				anim->set(prefix + "type", kinds[in.byte() % 4]);
				break;
			case 1:
				anim->set(prefix + fields[in.byte() % 6], anim_fuzz_value(in, 0));
				break;
			case 2:
				anim->set(prefix + "interp", int(in.byte()) - 8);
				break;
			case 3:
				anim->set((in.byte() & 1) ? "length" : "loop", anim_fuzz_value(in, 0));
				break;
			case 4: {
				float time = in.real();
				float delta = in.real();
				List<int> indices;
				anim->value_track_interpolate(track, time);
				Vector3 loc;
				Quat rot;
				Vector3 scale;
				anim->transform_track_interpolate(track, time, &loc, &rot, &scale);
				anim->value_track_get_key_indices(track, time, delta, &indices);
				anim->method_track_get_key_indices(track, time, delta, &indices);
				for (const List<int>::Element *E = indices.front(); E; E = E->next()) {
					if (E->get() < 0 || E->get() >= anim->track_get_key_count(track))
						abort();
				}
			} break;
			default:
				anim->track_insert_key(track, in.real(), anim_fuzz_value(in, 0), in.real());
				break;
		}
	}

	if (anim_has_nan_method_times(anim))
		return 0;
	List<PropertyInfo> props;
	anim->get_property_list(&props);
	Ref<Animation> copy = memnew(Animation);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().usage & PROPERTY_USAGE_STORAGE)
			copy->set(E->get().name, anim->get(E->get().name));
	}
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE))
			continue;
		String a = anim->get(E->get().name);
		String b = copy->get(E->get().name);
		if (a != b)
			abort();
	}
	return 0;
}
