/*
 * Starts named samples on a ring of server voices and lets callers adjust each sound through the
 * id that play returned. play copies the library entry and the current defaults into a Voice
 * record, sends them to AudioServer and packs serial and index into the id. Per-voice calls pass
 * that id through _resolve, and the setters then update record and server together, which is why
 * getters can read the record alone. The defaults can be written by methods or as "default/"
 * properties, both ending in the same fields. A library has to be set before play can start
 * anything.
 */
#include "scene/audio/sample_player.h"

#include <cmath>

#include "core/object_type_db.h"
#include "servers/audio_server.h"

// The factor is ln(10)/20, so 20 dB gives exp(2.3026) = 10 and -6 dB gives about 0.501. An input
// of -inf gives 0.
double SamplePlayer::db_to_linear(double p_db) {
	return std::exp(p_db * 0.11512925464970228);
}

// The factor is 20/ln(10), the inverse of the one above: 0.5 gives about -6.02 dB. A negative
// input gives NaN.
double SamplePlayer::linear_to_db(double p_linear) {
	return std::log(p_linear) * 8.685889638065037;
}

// Resets the record only and tells the server nothing, so a caller that wants silence has to call
// voice_stop itself. Serial 0 is what makes ids handed out earlier go stale. sample_mix_rate and
// filter_gain are left as they were; play writes both before it marks the voice active.
void SamplePlayer::Voice::clear() {
	serial = 0;
	active = false;
	mix_rate = 44100;
	volume = 1;
	pan = 0;
	pan_depth = 0;
	pan_height = 0;
	filter_type = FILTER_NONE;
	filter_cutoff = 0;
	filter_resonance = 0;
	chorus_send = 0;
	reverb_room = REVERB_HALL;
	reverb_send = 0;
}

SamplePlayer::Voice::Voice() {
	// Without an audio server the RID stays invalid, and the destructor then has nothing to free.
	if (AudioServer::get_singleton())
		voice_rid = AudioServer::get_singleton()->voice_create();
	clear();
}

SamplePlayer::Voice::~Voice() {
	// The server is looked up again because it may be gone by the time the record is deleted.
	if (voice_rid.is_valid() && AudioServer::get_singleton())
		AudioServer::get_singleton()->free(voice_rid);
}

// Unpacks an id and checks it in a fixed order: index, then serial, then active flag. For example,
// id 327682 is 0x00050002, so it names voice 2 and is accepted only while that record still holds
// serial 5. p_function is the caller's name, so that the error points at the public method and not
// at this helper.
SamplePlayer::Voice *SamplePlayer::_resolve(VoiceID p_voice, const char *p_function, const char *p_inactive_text) const {
	const uint32_t index = p_voice & 0xFFFF;
	// This has to come before the lookup: after the pool shrinks, ids of removed voices still
	// carry their old index.
	if (index >= (uint32_t)voices.size()) {
		_err_print_error(p_function, __FILE__, __LINE__, "Index voice out of size (voices.size()).");
		return nullptr;
	}
	Voice *v = voices[index];
	// Testing the serial before the active flag keeps old ids quiet when their voice has moved on;
	// only an id whose serial still matches can reach the inactive error below.
	if (v->serial != (p_voice >> 16))
		return nullptr; // stale: the voice was reused or cleared since
	if (!v->active) {
		_err_print_error(p_function, __FILE__, __LINE__, p_inactive_text);
		return nullptr;
	}
	return v;
}

// The inactive-voice reports, with the neutral answer each kind of call gives.
static const char *const SP_INACTIVE_SET = "Condition ' !v.active ' is true.";
static const char *const SP_INACTIVE_GET = "Condition ' !v.active ' is true. returned: 0";
static const char *const SP_INACTIVE_BOOL = "Condition ' !v.active ' is true. returned: false";

// Voices already started keep playing with the settings they have; the new library is consulted by
// the next play. A null library is accepted and makes play return INVALID_VOICE_ID without an
// error.
void SamplePlayer::set_sample_library(const Ref<SampleLibrary> &p_library) {
	library = p_library;
}

void SamplePlayer::set_polyphony(int p_voice_count) {
	// The lower bound keeps the pool from becoming empty, which play relies on when it takes a
	// remainder by the pool size. A refused count leaves the pool unchanged.
	if (p_voice_count < 1 || p_voice_count > 0xFFFE) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_voice_count <1 || p_voice_count >0xFFFE ' is true.");
		return;
	}
	// Records removed from the end free their server voices, sounding or not.
	while (voices.size() > p_voice_count) {
		// The vector holds raw pointers, so the record is deleted before its slot is dropped;
		// resizing first would lose the pointer. Trimming from the end keeps the indexes of the
		// remaining voices, and with them their ids, valid.
		memdelete(voices[voices.size() - 1]);
		voices.resize(voices.size() - 1);
	}
	// New records start with serial 0, so an id from a voice removed earlier at the same index is
	// stale here rather than naming the new one.
	while (voices.size() < p_voice_count)
		voices.push_back(memnew(Voice));
}

SamplePlayer::VoiceID SamplePlayer::play(const String &p_name, bool p_unique) {
	// All the checks come before the serial and the ring position move, so a refused play uses up
	// no voice and leaves the sounds in progress alone.
	if (library.is_null())
		return INVALID_VOICE_ID;
	if (!library->has_sample(p_name)) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !library->has_sample(p_name) ' is true. returned: INVALID_VOICE_ID");
		return INVALID_VOICE_ID;
	}
	Ref<Sample> sample = library->get_sample(p_name);
	const float vol_db = library->sample_get_volume_db(p_name);
	const float pitch = library->sample_get_pitch_scale(p_name);
	AudioServer *as = AudioServer::get_singleton();
	CHECK_NULL_V(as, INVALID_VOICE_ID);
	// An entry of the stored form may lack its sample: there is nothing to
	// start then.
	CHECK_COND_V(sample.is_null(), INVALID_VOICE_ID);

	// Raised before use, so the first play of a new player carries serial 1.
	play_serial++;
	// The remainder wraps the ring and also brings the position back in range after the pool has
	// shrunk: with last_voice 7 and 4 voices left, the next index is 8 % 4 = 0. In a new pool of 4
	// the first play takes voice 1, and voice 0 comes up on the fourth.
	last_voice = (last_voice + 1) % (uint32_t)voices.size();
	const uint32_t index = last_voice;
	Voice &v = *voices[index];
	// From here until the end of the setup the record is inactive, and the id of the sound it held
	// before no longer matches.
	v.clear();
	const int sample_rate = sample->get_mix_rate();
	// The library pitch and the default pitch multiply, and the result is cut to whole Hz: 1.5 * 1
	// * 44100 gives 66150.
	v.mix_rate = (int)((long double)pitch * (long double)default_pitch_scale * (long double)sample_rate);
	// Kept apart from mix_rate as the base for set_pitch_scale and get_pitch_scale, which work
	// relative to the sample's own rate.
	v.sample_mix_rate = sample_rate;
	v.serial = play_serial;
	// Adding decibels multiplies the linear volumes: an entry at -6 dB with a default of -6 dB
	// plays at -12 dB, about 0.251.
	v.volume = db_to_linear(vol_db + default_volume_db);
	v.pan = default_pan;
	v.pan_depth = default_pan_depth;
	v.pan_height = default_pan_height;
	v.filter_type = default_filter_type;
	v.filter_cutoff = default_filter_cutoff;
	v.filter_resonance = default_filter_resonance;
	v.filter_gain = default_filter_gain;
	v.chorus_send = default_chorus_send;
	v.reverb_room = default_reverb_room;
	v.reverb_send = default_reverb_send;

	// Voices are reused, so each play sends the whole set of values again; otherwise a filter or
	// reverb chosen for an earlier sound could carry over to this one.
	as->voice_play(v.voice_rid, sample->get_rid());
	as->voice_set_mix_rate(v.voice_rid, v.mix_rate);
	as->voice_set_volume(v.voice_rid, v.volume);
	as->voice_set_pan(v.voice_rid, v.pan, v.pan_depth, v.pan_height);
	// The filter type is passed on by number, so both FilterType enums have to keep the same
	// order. The same holds for the reverb rooms.
	as->voice_set_filter(v.voice_rid, AudioServer::FilterType(v.filter_type), v.filter_cutoff, v.filter_resonance, v.filter_gain);
	as->voice_set_chorus(v.voice_rid, v.chorus_send);
	as->voice_set_reverb(v.voice_rid, AudioServer::ReverbRoomType(v.reverb_room), v.reverb_send);
	v.active = true;

	if (p_unique) {
		// The new voice is skipped by index because it is already active at this point. The others
		// are cleared, not just marked inactive, so their ids go stale silently, whereas an id
		// ended by stop reports an error.
		for (int i = 0; i < voices.size(); i++) {
			if ((uint32_t)i == index || !voices[i]->active)
				continue;
			as->voice_stop(voices[i]->voice_rid);
			voices[i]->clear();
		}
	}
	// The cast comes first because a 16-bit serial would otherwise be promoted to signed int, and
	// shifting 32768 or more by 16 does not fit there. Serial 5 on voice 2 gives 327682.
	return ((VoiceID)play_serial << 16) | index;
}

void SamplePlayer::stop(VoiceID p_voice) {
	Voice *v = _resolve(p_voice, __FUNCTION__, SP_INACTIVE_SET);
	if (!v)
		return;
	AudioServer::get_singleton()->voice_stop(v->voice_rid);
	v->active = false; // the serial stays: the id now draws the error
}

// Unlike stop, this clears the records, so later calls with the old ids do nothing and report
// nothing. Voices that are already inactive are skipped and keep their serial.
void SamplePlayer::stop_all() {
	for (int i = 0; i < voices.size(); i++) {
		if (!voices[i]->active)
			continue;
		AudioServer::get_singleton()->voice_stop(voices[i]->voice_rid);
		voices[i]->clear();
	}
}

// The record's flag alone is not enough: it stays true when a sample runs out by itself, since
// only stop and clear reset it. The server is therefore asked whether the voice is still sounding.
bool SamplePlayer::is_voice_active(VoiceID p_voice) const {
	Voice *v = _resolve(p_voice, __FUNCTION__, SP_INACTIVE_BOOL);
	return v && AudioServer::get_singleton()->voice_is_active(v->voice_rid);
}

// Stops at the first voice the server reports as sounding. The record's flag is tested first,
// which spares a server call for voices never started or already stopped.
bool SamplePlayer::is_active() const {
	for (int i = 0; i < voices.size(); i++) {
		if (voices[i]->active && AudioServer::get_singleton()->voice_is_active(voices[i]->voice_rid))
			return true;
	}
	return false;
}

// The rate is absolute and replaces the one worked out by play, so get_pitch_scale changes with
// it. No range is applied.
void SamplePlayer::set_mix_rate(VoiceID p_voice, int p_mix_rate) {
	if (Voice *v = _resolve(p_voice, __FUNCTION__, SP_INACTIVE_SET)) {
		v->mix_rate = p_mix_rate;
		AudioServer::get_singleton()->voice_set_mix_rate(v->voice_rid, v->mix_rate);
	}
}

void SamplePlayer::set_pitch_scale(VoiceID p_voice, float p_pitch_scale) {
	if (Voice *v = _resolve(p_voice, __FUNCTION__, SP_INACTIVE_SET)) {
		// Scales the sample's own rate, not the current one, so repeated calls do not add up: 2 on
		// a 44100 Hz sample gives 88200 however often it is set. The library and default pitch
		// used by play are replaced, and the fraction of a Hz is dropped.
		v->mix_rate = v->sample_mix_rate * p_pitch_scale;
		AudioServer::get_singleton()->voice_set_mix_rate(v->voice_rid, v->mix_rate);
	}
}

// Takes a linear factor, where 1 leaves the level unchanged, and replaces the mix of library and
// default volume that play stored.
void SamplePlayer::set_volume(VoiceID p_voice, float p_volume) {
	if (Voice *v = _resolve(p_voice, __FUNCTION__, SP_INACTIVE_SET)) {
		v->volume = p_volume;
		AudioServer::get_singleton()->voice_set_volume(v->voice_rid, v->volume);
	}
}

void SamplePlayer::set_volume_db(VoiceID p_voice, float p_db) {
	if (Voice *v = _resolve(p_voice, __FUNCTION__, SP_INACTIVE_SET)) {
		// The record holds only the linear value, so get_volume_db converts back and may differ
		// from p_db by rounding.
		v->volume = db_to_linear(p_db);
		AudioServer::get_singleton()->voice_set_volume(v->voice_rid, v->volume);
	}
}

void SamplePlayer::set_pan(VoiceID p_voice, float p_pan, float p_depth, float p_height) {
	if (Voice *v = _resolve(p_voice, __FUNCTION__, SP_INACTIVE_SET)) {
		v->pan = p_pan;
		v->pan_depth = p_depth;
		v->pan_height = p_height;
		AudioServer::get_singleton()->voice_set_pan(v->voice_rid, v->pan, v->pan_depth, v->pan_height);
	}
}

// All four values are replaced together; leaving out the gain sends 0 and does not keep the
// earlier one.
void SamplePlayer::set_filter(VoiceID p_voice, FilterType p_filter, float p_cutoff, float p_resonance, float p_gain) {
	if (Voice *v = _resolve(p_voice, __FUNCTION__, SP_INACTIVE_SET)) {
		v->filter_type = p_filter;
		v->filter_cutoff = p_cutoff;
		v->filter_resonance = p_resonance;
		v->filter_gain = p_gain;
		AudioServer::get_singleton()->voice_set_filter(v->voice_rid, AudioServer::FilterType(p_filter), p_cutoff, p_resonance, p_gain);
	}
}

void SamplePlayer::set_chorus(VoiceID p_voice, float p_send) {
	if (Voice *v = _resolve(p_voice, __FUNCTION__, SP_INACTIVE_SET)) {
		v->chorus_send = p_send;
		AudioServer::get_singleton()->voice_set_chorus(v->voice_rid, p_send);
	}
}

void SamplePlayer::set_reverb(VoiceID p_voice, ReverbRoomType p_room, float p_send) {
	if (Voice *v = _resolve(p_voice, __FUNCTION__, SP_INACTIVE_SET)) {
		v->reverb_room = p_room;
		v->reverb_send = p_send;
		AudioServer::get_singleton()->voice_set_reverb(v->voice_rid, AudioServer::ReverbRoomType(p_room), p_send);
	}
}

// The per-voice getters: the field of a resolved voice, else 0.
#define SAMPLE_PLAYER_GETTER(m_type, m_name, m_expr)                       \
	m_type SamplePlayer::m_name(VoiceID p_voice) const {                   \
		const Voice *v = _resolve(p_voice, __FUNCTION__, SP_INACTIVE_GET); \
		return v ? (m_type)(m_expr) : (m_type)0;                           \
	}

// The expression is evaluated only after v is known to be non-null, so it may use v freely. For
// the enum getters the neutral 0 reads as FILTER_NONE or REVERB_SMALL, which a caller cannot tell
// from a real answer. The pitch scale is the current rate over the sample's rate, 66150 / 44100 =
// 1.5, with a test that avoids dividing by 0.
SAMPLE_PLAYER_GETTER(int, get_mix_rate, v->mix_rate)
SAMPLE_PLAYER_GETTER(float, get_pitch_scale, v->sample_mix_rate ? (float)v->mix_rate / (float)v->sample_mix_rate : 0.0f)
SAMPLE_PLAYER_GETTER(float, get_volume, v->volume)
SAMPLE_PLAYER_GETTER(float, get_volume_db, linear_to_db(v->volume))
SAMPLE_PLAYER_GETTER(float, get_pan, v->pan)
SAMPLE_PLAYER_GETTER(float, get_pan_depth, v->pan_depth)
SAMPLE_PLAYER_GETTER(float, get_pan_height, v->pan_height)
SAMPLE_PLAYER_GETTER(SamplePlayer::FilterType, get_filter_type, v->filter_type)
SAMPLE_PLAYER_GETTER(float, get_filter_cutoff, v->filter_cutoff)
SAMPLE_PLAYER_GETTER(float, get_filter_resonance, v->filter_resonance)
SAMPLE_PLAYER_GETTER(float, get_filter_gain, v->filter_gain)
SAMPLE_PLAYER_GETTER(float, get_chorus, v->chorus_send)
SAMPLE_PLAYER_GETTER(SamplePlayer::ReverbRoomType, get_reverb_room, v->reverb_room)
SAMPLE_PLAYER_GETTER(float, get_reverb, v->reverb_send)

#undef SAMPLE_PLAYER_GETTER

void SamplePlayer::set_default_pan(float p_pan, float p_depth, float p_height) {
	// Defaults are copied into a voice when play starts it, so a change here reaches later plays
	// and not the sounds in progress.
	default_pan = p_pan;
	default_pan_depth = p_depth;
	default_pan_height = p_height;
}

// Leaving out the gain stores 0, although the field starts at 1.
void SamplePlayer::set_default_filter(FilterType p_filter, float p_cutoff, float p_resonance, float p_gain) {
	default_filter_type = p_filter;
	default_filter_cutoff = p_cutoff;
	default_filter_resonance = p_resonance;
	default_filter_gain = p_gain;
}

void SamplePlayer::set_default_reverb(ReverbRoomType p_room, float p_send) {
	default_reverb_room = p_room;
	default_reverb_send = p_send;
}

// The "default/" properties: one row each, written straight into the field
// (no range applied) and read straight from it.
struct SamplePlayer::DefaultProperty {
	// Null in the last row, which is how the loops over the table find its end.
	const char *name;
	Variant::Type type;
	PropertyHint hint;
	const char *hint_text;
	float SamplePlayer::*real_field; // null for the two int fields
	// The two enum fields cannot be reached through a pointer to a float member, so their rows
	// carry a pair of functions instead; both are null in the float rows.
	Variant (*get_int)(const SamplePlayer *);
	void (*set_int)(SamplePlayer *, int);
};

// The table is built on the first call and lives as long as the program, so the returned pointer
// stays valid. _set, _get and _get_property_list all walk it, and one new row is enough to add a
// default to all three.
const SamplePlayer::DefaultProperty *SamplePlayer::_default_properties() {
	// The names in an enum hint stand for 0, 1, 2 and so on, so they have to follow the enum's
	// order: Lowpass comes second and matches FILTER_LOWPASS = 1.
	static const DefaultProperty props[] = {
		{ "default/volume_db", Variant::REAL, PROPERTY_HINT_RANGE, "-80,24,0.01", &SamplePlayer::default_volume_db, nullptr, nullptr },
		{ "default/pitch_scale", Variant::REAL, PROPERTY_HINT_RANGE, "0.01,48,0.01", &SamplePlayer::default_pitch_scale, nullptr, nullptr },
		{ "default/pan", Variant::REAL, PROPERTY_HINT_RANGE, "-1,1,0.01", &SamplePlayer::default_pan, nullptr, nullptr },
		{ "default/depth", Variant::REAL, PROPERTY_HINT_RANGE, "-1,1,0.01", &SamplePlayer::default_pan_depth, nullptr, nullptr },
		{ "default/height", Variant::REAL, PROPERTY_HINT_RANGE, "-1,1,0.01", &SamplePlayer::default_pan_height, nullptr, nullptr },
		{ "default/filter/type", Variant::INT, PROPERTY_HINT_ENUM, "Disabled,Lowpass,Bandpass,Highpass,Notch,Peak,BandLimit,LowShelf,HighShelf", nullptr,
		  [](const SamplePlayer *p) { return Variant((int)p->default_filter_type); },
		  [](SamplePlayer *p, int v) { p->default_filter_type = FilterType(v); } },
		{ "default/filter/cutoff", Variant::REAL, PROPERTY_HINT_RANGE, "20,16384.0,0.01", &SamplePlayer::default_filter_cutoff, nullptr, nullptr },
		{ "default/filter/resonance", Variant::REAL, PROPERTY_HINT_RANGE, "0,4,0.01", &SamplePlayer::default_filter_resonance, nullptr, nullptr },
		{ "default/filter/gain", Variant::REAL, PROPERTY_HINT_RANGE, "0,2,0.01", &SamplePlayer::default_filter_gain, nullptr, nullptr },
		{ "default/reverb_room", Variant::INT, PROPERTY_HINT_ENUM, "Small,Medium,Large,Hall", nullptr,
		  [](const SamplePlayer *p) { return Variant((int)p->default_reverb_room); },
		  [](SamplePlayer *p, int v) { p->default_reverb_room = ReverbRoomType(v); } },
		{ "default/reverb_send", Variant::REAL, PROPERTY_HINT_RANGE, "0,1,0.01", &SamplePlayer::default_reverb_send, nullptr, nullptr },
		{ "default/chorus_send", Variant::REAL, PROPERTY_HINT_RANGE, "0,1,0.01", &SamplePlayer::default_chorus_send, nullptr, nullptr },
		{ nullptr, Variant::NIL, PROPERTY_HINT_NONE, nullptr, nullptr, nullptr, nullptr },
	};
	return props;
}

// True means the name was recognised, not that the value was accepted; an unknown name gives
// false.
bool SamplePlayer::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "play/play") {
		// Without a library the write counts as handled but is dropped, and played_name keeps its
		// old value.
		if (library.is_null())
			return true;
		String played = p_value;
		if (played == "")
			stop_all();
		else
			play(played);
		// Stored even if play refused the name, so reading the property gives the last value
		// written and not what is sounding. The voice id from play is not kept.
		played_name = played;
		return true;
	}
	if (name == "config/samples") {
		Object *o = p_value;
		// A null object, or one of another class, leaves the player without a library.
		library = Ref<SampleLibrary>(o ? o->cast_to<SampleLibrary>() : nullptr);
		return true;
	}
	if (name == "config/polyphony") {
		// A count outside the allowed range is reported there and the old pool stays, while the
		// property still counts as handled.
		set_polyphony(p_value);
		return true;
	}
	for (const DefaultProperty *d = _default_properties(); d->name; d++) {
		if (name == d->name) {
			if (d->real_field)
				this->*(d->real_field) = p_value;
			else
				d->set_int(this, p_value);
			return true;
		}
	}
	return false;
}

bool SamplePlayer::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "play/play") {
		r_ret = played_name;
		return true;
	}
	if (name == "config/samples") {
		r_ret = library;
		return true;
	}
	if (name == "config/polyphony") {
		r_ret = get_polyphony();
		return true;
	}
	for (const DefaultProperty *d = _default_properties(); d->name; d++) {
		if (name == d->name) {
			// Picks the same route as _set: the member pointer if the row has one, else the row's
			// function.
			r_ret = d->real_field ? Variant(this->*(d->real_field)) : d->get_int(this);
			return true;
		}
	}
	return false;
}

void SamplePlayer::_get_property_list(List<PropertyInfo> *p_list) const {
	// The hint is worked out from the current library at each call, so the list has to be fetched
	// again after the library changes.
	p_list->push_back(PropertyInfo(Variant::STRING, "play/play", PROPERTY_HINT_ENUM, sample_library_play_hint(library), PROPERTY_USAGE_EDITOR));
	// The 256 is a limit of the hint only; set_polyphony itself accepts up to 65534.
	p_list->push_back(PropertyInfo(Variant::INT, "config/polyphony", PROPERTY_HINT_RANGE, "1,256,1"));
	p_list->push_back(PropertyInfo(Variant::OBJECT, "config/samples", PROPERTY_HINT_RESOURCE_TYPE, "SampleLibrary"));
	for (const DefaultProperty *d = _default_properties(); d->name; d++)
		p_list->push_back(PropertyInfo(d->type, d->name, d->hint, d->hint_text));
}

// The bound names are what scripts call, so renaming one breaks them even when the C++ method
// stays. DEFVAL values fill the last parameters and repeat the defaults declared in the header;
// the two have to be changed together.
void SamplePlayer::_bind_methods() {
	const StringName cls = get_type_static();
	ObjectTypeDB::bind_method(_MD("set_sample_library", "library:SampleLibrary"), &SamplePlayer::set_sample_library);
	ObjectTypeDB::bind_method(_MD("get_sample_library:SampleLibrary"), &SamplePlayer::get_sample_library);
	ObjectTypeDB::bind_method(_MD("set_polyphony", "max_voices"), &SamplePlayer::set_polyphony);
	ObjectTypeDB::bind_method(_MD("get_polyphony"), &SamplePlayer::get_polyphony);
	ObjectTypeDB::bind_method(_MD("play", "name", "unique"), &SamplePlayer::play, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("stop", "voice"), &SamplePlayer::stop);
	ObjectTypeDB::bind_method(_MD("stop_all"), &SamplePlayer::stop_all);
	ObjectTypeDB::bind_method(_MD("set_mix_rate", "voice", "hz"), &SamplePlayer::set_mix_rate);
	ObjectTypeDB::bind_method(_MD("set_pitch_scale", "voice", "ratio"), &SamplePlayer::set_pitch_scale);
	ObjectTypeDB::bind_method(_MD("set_volume", "voice", "volume"), &SamplePlayer::set_volume);
	ObjectTypeDB::bind_method(_MD("set_volume_db", "voice", "db"), &SamplePlayer::set_volume_db);
	ObjectTypeDB::bind_method(_MD("set_pan", "voice", "pan", "depth", "height"), &SamplePlayer::set_pan, DEFVAL(0), DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("set_filter", "voice", "type", "cutoff_hz", "resonance", "gain"), &SamplePlayer::set_filter, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("set_chorus", "voice", "send"), &SamplePlayer::set_chorus);
	ObjectTypeDB::bind_method(_MD("set_reverb", "voice", "room_type", "send"), &SamplePlayer::set_reverb);
	ObjectTypeDB::bind_method(_MD("get_mix_rate", "voice"), &SamplePlayer::get_mix_rate);
	ObjectTypeDB::bind_method(_MD("get_pitch_scale", "voice"), &SamplePlayer::get_pitch_scale);
	ObjectTypeDB::bind_method(_MD("get_volume", "voice"), &SamplePlayer::get_volume);
	ObjectTypeDB::bind_method(_MD("get_volume_db", "voice"), &SamplePlayer::get_volume_db);
	ObjectTypeDB::bind_method(_MD("get_pan", "voice"), &SamplePlayer::get_pan);
	ObjectTypeDB::bind_method(_MD("get_pan_depth", "voice"), &SamplePlayer::get_pan_depth);
	ObjectTypeDB::bind_method(_MD("get_pan_height", "voice"), &SamplePlayer::get_pan_height);
	ObjectTypeDB::bind_method(_MD("get_filter_type", "voice"), &SamplePlayer::get_filter_type);
	ObjectTypeDB::bind_method(_MD("get_filter_cutoff", "voice"), &SamplePlayer::get_filter_cutoff);
	ObjectTypeDB::bind_method(_MD("get_filter_resonance", "voice"), &SamplePlayer::get_filter_resonance);
	ObjectTypeDB::bind_method(_MD("get_filter_gain", "voice"), &SamplePlayer::get_filter_gain);
	ObjectTypeDB::bind_method(_MD("get_chorus", "voice"), &SamplePlayer::get_chorus);
	ObjectTypeDB::bind_method(_MD("get_reverb_room", "voice"), &SamplePlayer::get_reverb_room);
	ObjectTypeDB::bind_method(_MD("get_reverb", "voice"), &SamplePlayer::get_reverb);
	ObjectTypeDB::bind_method(_MD("set_default_pitch_scale", "ratio"), &SamplePlayer::set_default_pitch_scale);
	// Shares one decibel field with set_default_volume_db, so the later call wins. A volume of 0.5
	// is stored as about -6.02.
	ObjectTypeDB::bind_method(_MD("set_default_volume", "volume"), &SamplePlayer::set_default_volume);
	ObjectTypeDB::bind_method(_MD("set_default_volume_db", "db"), &SamplePlayer::set_default_volume_db);
	ObjectTypeDB::bind_method(_MD("set_default_pan", "pan", "depth", "height"), &SamplePlayer::set_default_pan, DEFVAL(0), DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("set_default_filter", "type", "cutoff_hz", "resonance", "gain"), &SamplePlayer::set_default_filter, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("set_default_chorus", "send"), &SamplePlayer::set_default_chorus);
	ObjectTypeDB::bind_method(_MD("set_default_reverb", "room_type", "send"), &SamplePlayer::set_default_reverb);
	ObjectTypeDB::bind_method(_MD("get_default_pitch_scale"), &SamplePlayer::get_default_pitch_scale);
	ObjectTypeDB::bind_method(_MD("get_default_volume"), &SamplePlayer::get_default_volume);
	ObjectTypeDB::bind_method(_MD("get_default_volume_db"), &SamplePlayer::get_default_volume_db);
	ObjectTypeDB::bind_method(_MD("get_default_pan"), &SamplePlayer::get_default_pan);
	ObjectTypeDB::bind_method(_MD("get_default_pan_depth"), &SamplePlayer::get_default_pan_depth);
	ObjectTypeDB::bind_method(_MD("get_default_pan_height"), &SamplePlayer::get_default_pan_height);
	ObjectTypeDB::bind_method(_MD("get_default_filter_type"), &SamplePlayer::get_default_filter_type);
	ObjectTypeDB::bind_method(_MD("get_default_filter_cutoff"), &SamplePlayer::get_default_filter_cutoff);
	ObjectTypeDB::bind_method(_MD("get_default_filter_resonance"), &SamplePlayer::get_default_filter_resonance);
	ObjectTypeDB::bind_method(_MD("get_default_filter_gain"), &SamplePlayer::get_default_filter_gain);
	ObjectTypeDB::bind_method(_MD("get_default_chorus"), &SamplePlayer::get_default_chorus);
	ObjectTypeDB::bind_method(_MD("get_default_reverb_room"), &SamplePlayer::get_default_reverb_room);
	ObjectTypeDB::bind_method(_MD("get_default_reverb"), &SamplePlayer::get_default_reverb);
	ObjectTypeDB::bind_method(_MD("is_active"), &SamplePlayer::is_active);
	ObjectTypeDB::bind_method(_MD("is_voice_active", "voice"), &SamplePlayer::is_voice_active);

	BIND_CONSTANT(FILTER_NONE);
	BIND_CONSTANT(FILTER_LOWPASS);
	BIND_CONSTANT(FILTER_BANDPASS);
	BIND_CONSTANT(FILTER_HIPASS);
	BIND_CONSTANT(FILTER_NOTCH);
	BIND_CONSTANT(FILTER_PEAK);
	BIND_CONSTANT(FILTER_BANDLIMIT);
	BIND_CONSTANT(FILTER_LOW_SHELF);
	BIND_CONSTANT(FILTER_HIGH_SHELF);
	BIND_CONSTANT(REVERB_SMALL);
	BIND_CONSTANT(REVERB_MEDIUM);
	BIND_CONSTANT(REVERB_LARGE);
	BIND_CONSTANT(REVERB_HALL);
	// 0xFFFFFFFF read as a signed 32-bit int is -1, the form in which scripts receive a refused
	// play.
	ObjectTypeDB::bind_integer_constant(cls, "INVALID_VOICE_ID", -1);
}

SamplePlayer::SamplePlayer() {
	// The pool starts with one voice, so play has something to take before set_polyphony is ever
	// called.
	voices.push_back(memnew(Voice));
}

SamplePlayer::~SamplePlayer() {
	// The vector would drop only the pointers; deleting each record is what frees its server
	// voice.
	for (int i = 0; i < voices.size(); i++)
		memdelete(voices[i]);
}
