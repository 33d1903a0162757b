/*
 * Forwards voice control of a 3D sample player to the source its base class owns. The polyphony is
 * kept in the node and sent again on each entry into a world, since every entry makes a new
 * source. Pitch, volume and stop calls for a single voice are not kept: without a source they do
 * nothing. Playing and stopping all voices go through the shared positional_sample_voices
 * templates, and the "play/play" property drives those two from the editor.
 */
#include "scene/3d/spatial_sample_player.h"

#include "core/object_type_db.h"
#include "scene/audio/positional_sample_voices.h"
#include "servers/spatial_sound_server.h"

void SpatialSamplePlayer::_notification(int p_what) {
	// After the base made the source.
	if (p_what == NOTIFICATION_ENTER_WORLD && source_rid.is_valid())
		SpatialSoundServer::get_singleton()->source_set_polyphony(source_rid, polyphony);
}

// A count that polyphony_ok turns down leaves both the stored value and the source as they were.
void SpatialSamplePlayer::set_polyphony(int p_voice_count) {
	if (!positional_sample_voices::polyphony_ok(p_voice_count, __FUNCTION__, __FILE__))
		return;
	polyphony = p_voice_count;
	// Outside a world the count is only stored; _notification sends it once a source exists.
	if (source_rid.is_valid())
		SpatialSoundServer::get_singleton()->source_set_polyphony(source_rid, polyphony);
}

// p_voice goes through as given, NEXT_VOICE included; the template is told which server to use by
// its type argument.
int SpatialSamplePlayer::play(const String &p_sample, int p_voice) {
	return positional_sample_voices::play<SpatialSoundServer>(source_rid, library, p_sample, p_voice, 0);
}

void SpatialSamplePlayer::voice_set_pitch_scale(int p_voice, float p_pitch_scale) {
	if (source_rid.is_valid())
		SpatialSoundServer::get_singleton()->source_voice_set_pitch_scale(source_rid, p_voice, p_pitch_scale);
}

void SpatialSamplePlayer::voice_set_volume_scale_db(int p_voice, float p_volume_db) {
	if (source_rid.is_valid())
		SpatialSoundServer::get_singleton()->source_voice_set_volume_scale_db(source_rid, p_voice, p_volume_db);
}

// Without a source the answer is false and the server is not asked.
bool SpatialSamplePlayer::is_voice_active(int p_voice) const {
	return source_rid.is_valid() && SpatialSoundServer::get_singleton()->source_is_voice_active(source_rid, p_voice);
}

void SpatialSamplePlayer::stop_voice(int p_voice) {
	if (source_rid.is_valid())
		SpatialSoundServer::get_singleton()->source_stop_voice(source_rid, p_voice);
}

// Passes the stored count, which is the one the source was last given.
void SpatialSamplePlayer::stop_all() {
	positional_sample_voices::stop_all<SpatialSoundServer>(source_rid, polyphony);
}

// Returning false leaves any other property name to the rest of the property lookup.
bool SpatialSamplePlayer::_set(const StringName &p_name, const Variant &p_value) {
	if (String(p_name) != "play/play")
		return false;
	// Without a library the name counts as handled, but nothing plays and played_name keeps its
	// old value.
	if (library.is_null())
		return true;
	String name = p_value;
	if (name != "")
		play(name, NEXT_VOICE);
	else
		stop_all();
	// Stored whatever play returned, so _get reports the last name assigned, not whether it is
	// still sounding.
	played_name = name;
	return true;
}

bool SpatialSamplePlayer::_get(const StringName &p_name, Variant &r_ret) const {
	if (String(p_name) != "play/play")
		return false;
	r_ret = played_name;
	return true;
}

// The hint is built from the current library on each call, so the choices follow a change of
// library.
void SpatialSamplePlayer::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::STRING, "play/play", PROPERTY_HINT_ENUM, sample_library_play_hint(library), PROPERTY_USAGE_EDITOR));
}

void SpatialSamplePlayer::_bind_methods() {
	const StringName cls = get_type_static();
	ObjectTypeDB::bind_method(_MD("set_sample_library", "library:SampleLibrary"), &SpatialSamplePlayer::set_sample_library);
	ObjectTypeDB::bind_method(_MD("get_sample_library:SampleLibrary"), &SpatialSamplePlayer::get_sample_library);
	ObjectTypeDB::bind_method(_MD("set_polyphony", "voices"), &SpatialSamplePlayer::set_polyphony);
	ObjectTypeDB::bind_method(_MD("get_polyphony"), &SpatialSamplePlayer::get_polyphony);
	ObjectTypeDB::bind_method(_MD("play", "sample", "voice"), &SpatialSamplePlayer::play, DEFVAL(NEXT_VOICE));
	ObjectTypeDB::bind_method(_MD("voice_set_pitch_scale", "voice", "ratio"), &SpatialSamplePlayer::voice_set_pitch_scale);
	ObjectTypeDB::bind_method(_MD("voice_set_volume_scale_db", "voice", "db"), &SpatialSamplePlayer::voice_set_volume_scale_db);
	ObjectTypeDB::bind_method(_MD("is_voice_active", "voice"), &SpatialSamplePlayer::is_voice_active);
	ObjectTypeDB::bind_method(_MD("stop_voice", "voice"), &SpatialSamplePlayer::stop_voice);
	ObjectTypeDB::bind_method(_MD("stop_all"), &SpatialSamplePlayer::stop_all);

	BIND_CONSTANT(INVALID_VOICE);
	BIND_CONSTANT(NEXT_VOICE);

	// The range only shapes the editor's field; polyphony_ok decides what the setter accepts.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "config/polyphony", PROPERTY_HINT_RANGE, "1,64,1"), "set_polyphony", "get_polyphony");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "config/samples", PROPERTY_HINT_RESOURCE_TYPE, "SampleLibrary"), "set_sample_library", "get_sample_library");
}
