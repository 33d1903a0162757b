#pragma once

// SampleLibrary: Samples under names, each with a volume in decibels and a
// pitch scale that the sample players apply.
//
// The map is ordered by the names' text, so every listing (and a saved
// library's property order) is the same from one run to the next; the
// interned names' own order follows their addresses, which do not repeat.
//
// Stored form: one property per entry, "samples/<name>", whose value is a
// Dictionary {"sample": Sample, "pitch": real, "db": real}. A bare Sample as
// the value is read as {sample, 0 dB, pitch 1}; nil removes the entry; any
// other value makes an entry without a sample.

#include "core/map.h"
#include "core/resource.h"
#include "scene/resources/sample.h"

class SampleLibrary : public Resource {
	OV_CLASS(SampleLibrary, Resource);

public:
	struct SampleData {
		Ref<Sample> sample;
		float volume_db = 0;
		float pitch_scale = 1;
	};

private:
	struct NameOrder {
		bool operator()(const StringName &p_a, const StringName &p_b) const { return String(p_a) < String(p_b); }
	};
	Map<StringName, SampleData, NameOrder> sample_map;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	// Replaces an entry of the same name whole (volume and pitch reset).
	void add_sample(const StringName &p_name, const Ref<Sample> &p_sample);
	bool has_sample(const StringName &p_name) const;
	void remove_sample(const StringName &p_name);
	Ref<Sample> get_sample(const StringName &p_name) const;
	void get_sample_list(List<StringName> *p_samples) const;
	// The name at that position in map order; empty past either end.
	StringName get_sample_idx(int p_idx) const;

	void sample_set_volume_db(const StringName &p_name, float p_db);
	float sample_get_volume_db(const StringName &p_name) const;
	void sample_set_pitch_scale(const StringName &p_name, float p_pitch);
	float sample_get_pitch_scale(const StringName &p_name) const;

	SampleLibrary() {}
};

// The hint text of the sample players' editor property "play/play": every
// name of the library, in its order, each after a comma, so the first choice
// is the empty name (empty without a library).
String sample_library_play_hint(const Ref<SampleLibrary> &p_library);
