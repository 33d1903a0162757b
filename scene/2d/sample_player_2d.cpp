/*
 * Forwards voice control to the spatial sound server through source_rid, which the base class
 * creates. Polyphony is the setting kept here and sent again on entering the tree; pitch, volume
 * and stop calls go straight to the server and are lost while there is no source. The editor's
 * "play/play" property is served by _set() and _get() on top of play() and stop_all().
 */
#include "scene/2d/sample_player_2d.h"

#include "core/object_type_db.h"
#include "scene/audio/positional_sample_voices.h"
#include "servers/spatial_sound_2d_server.h"

void SamplePlayer2D::_notification(int p_what) {
	// After the base made the source.
	if (p_what == NOTIFICATION_ENTER_TREE && source_rid.is_valid())
		SpatialSound2DServer::get_singleton()->source_set_polyphony(source_rid, polyphony);
}

// A refused count changes neither the node nor the server. The check is needed although the
// property has a range hint, since scripts can call this directly.
void SamplePlayer2D::set_polyphony(int p_voice_count) {
	if (!positional_sample_voices::polyphony_ok(p_voice_count, __FUNCTION__, __FILE__))
		return;
	// Stored even without a source; the enter-tree handler sends it once one exists.
	polyphony = p_voice_count;
	if (source_rid.is_valid())
		SpatialSound2DServer::get_singleton()->source_set_polyphony(source_rid, polyphony);
}

int SamplePlayer2D::play(const String &p_sample, int p_voice) {
	return positional_sample_voices::play<SpatialSound2DServer>(source_rid, library, p_sample, p_voice, random_pitch_scale);
}

void SamplePlayer2D::voice_set_pitch_scale(int p_voice, float p_pitch_scale) {
	if (source_rid.is_valid())
		SpatialSound2DServer::get_singleton()->source_voice_set_pitch_scale(source_rid, p_voice, p_pitch_scale);
}

void SamplePlayer2D::voice_set_volume_scale_db(int p_voice, float p_volume_db) {
	if (source_rid.is_valid())
		SpatialSound2DServer::get_singleton()->source_voice_set_volume_scale_db(source_rid, p_voice, p_volume_db);
}

bool SamplePlayer2D::is_voice_active(int p_voice) const {
	return source_rid.is_valid() && SpatialSound2DServer::get_singleton()->source_is_voice_active(source_rid, p_voice);
}

void SamplePlayer2D::stop_voice(int p_voice) {
	if (source_rid.is_valid())
		SpatialSound2DServer::get_singleton()->source_stop_voice(source_rid, p_voice);
}

void SamplePlayer2D::stop_all() {
	// Passes the node's own copy of the polyphony, which set_polyphony() and the enter-tree
	// handler keep in step with the server.
	positional_sample_voices::stop_all<SpatialSound2DServer>(source_rid, polyphony);
}

// Setting the property is an action: a sample name plays it on the next voice, an empty name stops
// the voices. True means the property was handled, not that something sounded.
bool SamplePlayer2D::_set(const StringName &p_name, const Variant &p_value) {
	if (String(p_name) != "play/play")
		return false;
	// Without a library the value is accepted but dropped, so _get() keeps reporting the earlier
	// name.
	if (library.is_null())
		return true;
	String name = p_value;
	if (name != "")
		play(name, NEXT_VOICE);
	else
		stop_all();
	// Recorded whatever play() returned, so this is the last name requested.
	played_name = name;
	return true;
}

bool SamplePlayer2D::_get(const StringName &p_name, Variant &r_ret) const {
	if (String(p_name) != "play/play")
		return false;
	r_ret = played_name;
	return true;
}

void SamplePlayer2D::_get_property_list(List<PropertyInfo> *p_list) const {
	// Listed at run time because the choices come from the current library; the usage flag offers
	// it to the editor only.
	p_list->push_back(PropertyInfo(Variant::STRING, "play/play", PROPERTY_HINT_ENUM, sample_library_play_hint(library), PROPERTY_USAGE_EDITOR));
}

void SamplePlayer2D::_bind_methods() {
	const StringName cls = get_type_static();
	ObjectTypeDB::bind_method(_MD("set_sample_library", "library:SampleLibrary"), &SamplePlayer2D::set_sample_library);
	ObjectTypeDB::bind_method(_MD("get_sample_library:SampleLibrary"), &SamplePlayer2D::get_sample_library);
	ObjectTypeDB::bind_method(_MD("set_polyphony", "max_voices"), &SamplePlayer2D::set_polyphony);
	ObjectTypeDB::bind_method(_MD("get_polyphony"), &SamplePlayer2D::get_polyphony);
	// Scripts may leave the voice out and get NEXT_VOICE.
	ObjectTypeDB::bind_method(_MD("play", "sample", "voice"), &SamplePlayer2D::play, DEFVAL(NEXT_VOICE));
	ObjectTypeDB::bind_method(_MD("voice_set_pitch_scale", "voice", "ratio"), &SamplePlayer2D::voice_set_pitch_scale);
	ObjectTypeDB::bind_method(_MD("voice_set_volume_scale_db", "voice", "db"), &SamplePlayer2D::voice_set_volume_scale_db);
	ObjectTypeDB::bind_method(_MD("is_voice_active", "voice"), &SamplePlayer2D::is_voice_active);
	ObjectTypeDB::bind_method(_MD("stop_voice", "voice"), &SamplePlayer2D::stop_voice);
	ObjectTypeDB::bind_method(_MD("stop_all"), &SamplePlayer2D::stop_all);
	ObjectTypeDB::bind_method(_MD("set_random_pitch_scale", "val"), &SamplePlayer2D::set_random_pitch_scale);
	ObjectTypeDB::bind_method(_MD("get_random_pitch_scale"), &SamplePlayer2D::get_random_pitch_scale);

	BIND_CONSTANT(INVALID_VOICE);
	BIND_CONSTANT(NEXT_VOICE);

	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "config/polyphony", PROPERTY_HINT_RANGE, "1,64,1"), "set_polyphony", "get_polyphony");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "config/samples", PROPERTY_HINT_RESOURCE_TYPE, "SampleLibrary"), "set_sample_library", "get_sample_library");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "config/pitch_random", PROPERTY_HINT_NONE), "set_random_pitch_scale", "get_random_pitch_scale");
}
