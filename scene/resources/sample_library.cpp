/*
 * Keeps named samples with their volume and pitch, and turns each entry into a stored property and
 * back. _get_property_list names the entries, _get packs one into a dictionary and _set rebuilds
 * it, so the three must agree on the "samples/" prefix, and the last two on the keys. The volume
 * and pitch setters work only on names already in the map.
 */
#include "scene/resources/sample_library.h"

#include "core/object_type_db.h"

// The entry name of a stored property: between "samples/" and the next "/".
static bool _library_entry_name(const StringName &p_name, StringName &r_entry) {
	String name = p_name;
	if (!name.begins_with("samples/"))
		return false;
	r_entry = name.get_slicec('/', 1);
	return true;
}

// False means that the name is not an entry's or that its dictionary lacks a key. The entry is
// built in a local and stored last, so a refused dictionary leaves the old one in place. Nil
// returns true even when there was nothing to erase.
bool SampleLibrary::_set(const StringName &p_name, const Variant &p_value) {
	StringName entry_name;
	if (!_library_entry_name(p_name, entry_name))
		return false;

	if (p_value.get_type() == Variant::NIL) {
		sample_map.erase(entry_name);
		return true;
	}

	SampleData entry;
	if (p_value.get_type() == Variant::OBJECT) {
		entry.sample = Ref<Sample>(p_value);
	} else if (p_value.get_type() == Variant::DICTIONARY) {
		Dictionary d = p_value;
		CHECK_COND_V(!d.has("sample"), false);
		CHECK_COND_V(!d.has("pitch"), false);
		CHECK_COND_V(!d.has("db"), false);
		entry.sample = Ref<Sample>(d["sample"]);
		entry.pitch_scale = d["pitch"];
		entry.volume_db = d["db"];
	}
	sample_map[entry_name] = entry;
	return true;
}

bool SampleLibrary::_get(const StringName &p_name, Variant &r_ret) const {
	StringName entry_name;
	if (!_library_entry_name(p_name, entry_name))
		return false;
	const Map<StringName, SampleData, NameOrder>::Element *E = sample_map.find(entry_name);
	if (!E)
		return false;
	// An entry set from a bare Sample also reads back as a dictionary, with pitch 1 and 0 dB
	// unless changed since.
	Dictionary d;
	d["sample"] = E->get().sample;
	d["pitch"] = E->get().pitch_scale;
	d["db"] = E->get().volume_db;
	r_ret = d;
	return true;
}

void SampleLibrary::_get_property_list(List<PropertyInfo> *p_list) const {
	for (const Map<StringName, SampleData, NameOrder>::Element *E = sample_map.front(); E; E = E->next()) {
		p_list->push_back(PropertyInfo(Variant::DICTIONARY, "samples/" + String(E->key()), PROPERTY_HINT_RESOURCE_TYPE, "Sample", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK));
	}
}

// Refuses a null sample, whereas _set can store an entry without one.
void SampleLibrary::add_sample(const StringName &p_name, const Ref<Sample> &p_sample) {
	CHECK_COND(p_sample.is_null());
	SampleData entry;
	entry.sample = p_sample;
	sample_map[p_name] = entry;
}

bool SampleLibrary::has_sample(const StringName &p_name) const {
	return sample_map.has(p_name);
}

void SampleLibrary::remove_sample(const StringName &p_name) {
	sample_map.erase(p_name);
}

// Null can mean a missing name or an entry stored without a sample; has_sample tells the two
// apart.
Ref<Sample> SampleLibrary::get_sample(const StringName &p_name) const {
	CHECK_COND_V(!sample_map.has(p_name), Ref<Sample>());
	return sample_map[p_name].sample;
}

void SampleLibrary::get_sample_list(List<StringName> *p_samples) const {
	for (const Map<StringName, SampleData, NameOrder>::Element *E = sample_map.front(); E; E = E->next()) {
		p_samples->push_back(E->key());
	}
}

// Walks from the front, so the cost grows with the position. Adding or removing a name can shift
// the positions of others.
StringName SampleLibrary::get_sample_idx(int p_idx) const {
	int i = 0;
	for (const Map<StringName, SampleData, NameOrder>::Element *E = sample_map.front(); E; E = E->next(), i++) {
		if (i == p_idx)
			return E->key();
	}
	return StringName();
}

void SampleLibrary::sample_set_volume_db(const StringName &p_name, float p_db) {
	// Indexing the map with a new name would add an entry, so an unknown name has to be turned
	// away first.
	CHECK_COND(!sample_map.has(p_name));
	sample_map[p_name].volume_db = p_db;
}

float SampleLibrary::sample_get_volume_db(const StringName &p_name) const {
	// A fresh entry also has volume 0, so this result alone does not show that the name is
	// missing.
	CHECK_COND_V(!sample_map.has(p_name), 0);
	return sample_map[p_name].volume_db;
}

void SampleLibrary::sample_set_pitch_scale(const StringName &p_name, float p_pitch) {
	CHECK_COND(!sample_map.has(p_name));
	sample_map[p_name].pitch_scale = p_pitch;
}

float SampleLibrary::sample_get_pitch_scale(const StringName &p_name) const {
	CHECK_COND_V(!sample_map.has(p_name), 0);
	return sample_map[p_name].pitch_scale;
}

// The entries are not registered as properties here, since their names are known only at run time.
void SampleLibrary::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("add_sample", "name", "sample:Sample"), &SampleLibrary::add_sample);
	ObjectTypeDB::bind_method(_MD("get_sample:Sample", "name"), &SampleLibrary::get_sample);
	ObjectTypeDB::bind_method(_MD("has_sample", "name"), &SampleLibrary::has_sample);
	ObjectTypeDB::bind_method(_MD("remove_sample", "name"), &SampleLibrary::remove_sample);
	ObjectTypeDB::bind_method(_MD("sample_set_volume_db", "name", "db"), &SampleLibrary::sample_set_volume_db);
	ObjectTypeDB::bind_method(_MD("sample_get_volume_db", "name"), &SampleLibrary::sample_get_volume_db);
	ObjectTypeDB::bind_method(_MD("sample_set_pitch_scale", "name", "pitch"), &SampleLibrary::sample_set_pitch_scale);
	ObjectTypeDB::bind_method(_MD("sample_get_pitch_scale", "name"), &SampleLibrary::sample_get_pitch_scale);
}

// The names "jump" and "step" give ",jump,step".
String sample_library_play_hint(const Ref<SampleLibrary> &p_library) {
	String hint;
	if (p_library.is_null())
		return hint;
	List<StringName> names;
	p_library->get_sample_list(&names);
	for (const List<StringName>::Element *E = names.front(); E; E = E->next())
		hint += "," + String(E->get());
	return hint;
}
