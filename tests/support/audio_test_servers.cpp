/*
 * Answers sound calls from maps keyed by RID number, with no mixing and no clock behind them: a
 * voice that was started stays active until a call ends it. The namespace helpers build the log
 * lines, send the refusals and hold the voice rules, and the two spatial servers get most of their
 * bodies from one macro over those helpers. In the audio server a refused call leaves no line in
 * `calls`. The spatial servers log first and check afterwards, so there a refused call is still in
 * the log; `source_create` is the exception and logs only a source it made. Tests that compare
 * call sequences depend on this difference.
 */
#include "tests/support/audio_test_servers.h"

#include <sstream>

#include "core/error_macros.h"

namespace {

// Ends the recursion of the template below once no values are left. It has to stand before that
// template, whose last step calls it with the stream alone.
void put(std::ostringstream &) {}

// Writes one value and hands the rest to itself, so each value gets exactly one space before it
// and the line has none at its end.
template <class T, class... R>
void put(std::ostringstream &p_out, const T &p_first, const R &...p_rest) {
	// The stream keeps its default format: a bool comes out as 1 or 0 and a float with up to six
	// significant digits, so -6.0f is written as "-6". Expected texts in tests rely on this.
	p_out << ' ' << p_first;
	put(p_out, p_rest...);
}

// Builds the text of one logged call: line("voice_set_pan", 3, 0.5f, 0.f, 0.f) gives
// "voice_set_pan 3 0.5 0 0".
template <class... A>
std::string line(const char *p_name, const A &...p_args) {
	std::ostringstream out;
	out << p_name;
	put(out, p_args...);
	return out.str();
}

// Copies the matching lines and keeps their order; an empty prefix matches every line. The match
// is on characters, not words: "voice_play 1" also finds "voice_play 12 4", and a space after the
// number narrows it to voice 1.
std::vector<std::string> filter(const std::vector<std::string> &p_calls, const std::string &p_prefix) {
	std::vector<std::string> out;
	for (const std::string &c : p_calls) {
		// A call shorter than the prefix compares as unequal, so no length check is needed first.
		if (c.compare(0, p_prefix.size(), p_prefix) == 0)
			out.push_back(c);
	}
	return out;
}

// The file and line passed on are those of this helper, the same for each report. The function
// name and the text are what tell reports apart, so callers must pass their own name.
void report(const char *p_function, const char *p_text) {
	_err_print_error(p_function, __FILE__, __LINE__, p_text);
}

// The source behaviour both spatial servers share.
TestSoundSource *find_source(std::map<uint32_t, TestSoundSource> &p_sources, RID p_source, const char *p_function, const char *p_text) {
	// An invalid RID and one that was never a source, or was freed, get the same report and null.
	// The pointer returned leads into the map, whose nodes do not move when others are added; it
	// holds until this source is erased.
	auto it = p_sources.find(p_source.get_id());
	if (!p_source.is_valid() || it == p_sources.end()) {
		report(p_function, p_text);
		return nullptr;
	}
	return &it->second;
}

// Accepts 0 to size - 1, so a new source, which has one voice, accepts only voice 0. The size is
// cast to int to keep the comparison signed. The pitch and volume setters call this just for its
// report and ignore the result.
bool voice_ok(const TestSoundSource &p_src, int p_voice, const char *p_function) {
	if (p_voice < 0 || p_voice >= (int)p_src.voice_active.size()) {
		report(p_function, "Index p_voice out of size (source->voices.size()).");
		return false;
	}
	return true;
}

// A count of zero or less is refused and the old voices stay. Otherwise the voices below the new
// count keep their active flags, added ones start inactive and those above it are dropped, playing
// or not.
void set_polyphony(TestSoundSource &p_src, int p_count, const char *p_function) {
	if (p_count <= 0) {
		report(p_function, "Condition ' p_voice_count<=0 ' is true.");
		return;
	}
	// Too many voices is reported but not refused: 40 gives one report and then 32 voices.
	if (p_count > 32) {
		report(p_function, "Voices will be clipped to 32");
		p_count = 32;
	}
	// `last_voice` is left as it was, even when it now lies past the end. The modulo in
	// `play_sample` brings it back: after voice 7 and a cut to 4 voices, the next is (7 + 1) % 4 =
	// 0.
	p_src.voice_count = p_count;
	p_src.voice_active.resize(p_count, false);
}

// Starts a voice and returns its index, or -1 when refused. A voice of -2 asks for the one after
// the last started, going round: a new source set to 3 voices gives 1, 2, 0, 1, as `last_voice`
// starts at 0. With a single voice it is 0 each time.
int play_sample(TestSoundSource &p_src, int p_voice, const char *p_function) {
	int to_play = p_voice;
	if (to_play == -2) {
		// The empty case avoids a modulo by zero; the 0 it yields is then refused by the range
		// check below.
		to_play = p_src.voice_active.empty() ? 0 : (p_src.last_voice + 1) % (int)p_src.voice_active.size();
	}
	// Negative values other than -2 end here too. `last_voice` is not touched by a refusal, so the
	// round goes on from where it was.
	if (to_play < 0 || to_play >= (int)p_src.voice_active.size()) {
		report(p_function, "Index to_play out of size (source->voices.size()).");
		return -1;
	}
	// A voice that is already active is taken again without a report, as a restart.
	p_src.voice_active[to_play] = true;
	p_src.last_voice = to_play;
	return to_play;
}

} // namespace

// ---- audio server ----

std::vector<std::string> TestAudioServer::calls_with(const std::string &p_prefix) const {
	return filter(calls, p_prefix);
}

// Refuses stereo IMA-ADPCM before a RID is made, so the refusal leaves neither a record nor a log
// line. The caller gets an empty RID.
RID TestAudioServer::sample_create(SampleFormat p_format, bool p_stereo, int p_length) {
	if (p_format == SAMPLE_FORMAT_IMA_ADPCM && p_stereo) {
		// The explanation and its flag are set before the report they belong to, and the flag is
		// lowered straight after so that a later report does not find it still raised.
		_err_set_last_error("IMA-ADPCM and STEREO are not a valid combination for sample format.");
		_err_error_exists = true;
		report(__FUNCTION__, "Method/Function Failed, returning: RID()");
		_err_error_exists = false;
		return RID();
	}
	// The RIDs all point at the one `dummy` value; what counts is the number, which is the key
	// into the maps. Samples, voices and streams share this owner, and `free` relies on their
	// numbers not clashing.
	RID rid = owner.make_rid(&dummy);
	SampleRec &s = samples[rid.get_id()];
	s.format = p_format;
	s.stereo = p_stereo;
	s.length = p_length;
	log(line("sample_create", rid.get_id(), (int)p_format, p_stereo, p_length));
	return rid;
}

// Stores the bytes only when they fit the format and length given at creation. An unknown sample
// is passed over without a report, while empty or wrongly sized data is reported; in each of these
// cases the earlier data stays.
void TestAudioServer::sample_set_data(RID p_sample, const DVector<uint8_t> &p_bytes) {
	auto it = samples.find(p_sample.get_id());
	if (it == samples.end())
		return;
	if (p_bytes.size() == 0) {
		report(__FUNCTION__, "Condition ' buff_size==0 ' is true.");
		return;
	}
	SampleRec &s = it->second;
	int64_t ch = s.stereo ? 2 : 1;
	// Sizes in bytes: 100 frames of PCM16 stereo need 100 * 2 * 2 = 400. ADPCM packs two values
	// into a byte, rounds an odd length up and adds 4: length 5 needs (5 + 1) / 2 + 4 = 7. It
	// leaves out `ch` because `sample_create` refuses it in stereo.
	int64_t size = s.format == SAMPLE_FORMAT_PCM8 ? s.length * ch : s.format == SAMPLE_FORMAT_PCM16 ? s.length * ch * 2
	                                                                                                : (s.length + s.length % 2) / 2 + 4;
	if (p_bytes.size() != size) {
		report(__FUNCTION__, "Sample buffer size does not match sample size.");
		return;
	}
	s.data = p_bytes;
	log(line("sample_set_data", p_sample.get_id(), p_bytes.size()));
}

// The const getters search with `find`, since operator[] would insert and cannot be used on a
// const map. An unknown sample gives an empty vector here and a default or 0 in the others, with
// no report.
const DVector<uint8_t> TestAudioServer::sample_get_data(RID p_sample) const {
	auto it = samples.find(p_sample.get_id());
	return it == samples.end() ? DVector<uint8_t>() : it->second.data;
}

// The rate is checked before the record is touched, so a refused rate leaves the earlier one. Rate
// and loop setters are not logged; tests read them back through the getters or `samples`.
void TestAudioServer::sample_set_mix_rate(RID p_sample, int p_rate) {
	if (p_rate < 1) {
		report(__FUNCTION__, "Condition ' p_rate<1 ' is true.");
		return;
	}
	samples[p_sample.get_id()].mix_rate = p_rate;
}

int TestAudioServer::sample_get_mix_rate(RID p_sample) const {
	auto it = samples.find(p_sample.get_id());
	return it == samples.end() ? 0 : it->second.mix_rate;
}

void TestAudioServer::sample_set_loop_format(RID p_sample, SampleLoopFormat p_format) {
	samples[p_sample.get_id()].loop_format = p_format;
}

AudioServer::SampleLoopFormat TestAudioServer::sample_get_loop_format(RID p_sample) const {
	auto it = samples.find(p_sample.get_id());
	return it == samples.end() ? SAMPLE_LOOP_NONE : it->second.loop_format;
}

// The begin must name an existing frame: with length 100, 0 to 99 are accepted and 100 is reported
// and ignored. A sample of length 0 accepts no begin.
void TestAudioServer::sample_set_loop_begin(RID p_sample, int p_pos) {
	SampleRec &s = samples[p_sample.get_id()];
	if (p_pos < 0 || p_pos >= s.length) {
		report(__FUNCTION__, "Index p_pos out of size (s->length).");
		return;
	}
	s.loop_begin = p_pos;
}

int TestAudioServer::sample_get_loop_begin(RID p_sample) const {
	auto it = samples.find(p_sample.get_id());
	return it == samples.end() ? 0 : it->second.loop_begin;
}

// Unlike the begin, the end may equal the length, and a larger value is cut to it without a
// report: with length 100, 150 is stored as 100.
void TestAudioServer::sample_set_loop_end(RID p_sample, int p_pos) {
	SampleRec &s = samples[p_sample.get_id()];
	s.loop_end = p_pos < s.length ? p_pos : s.length;
}

int TestAudioServer::sample_get_loop_end(RID p_sample) const {
	auto it = samples.find(p_sample.get_id());
	return it == samples.end() ? 0 : it->second.loop_end;
}

int TestAudioServer::sample_get_length(RID p_sample) const {
	auto it = samples.find(p_sample.get_id());
	return it == samples.end() ? 0 : it->second.length;
}

RID TestAudioServer::voice_create() {
	RID rid = owner.make_rid(&dummy);
	voices[rid.get_id()] = VoiceRec();
	return rid;
}

// Only the voice is checked. The sample's number goes into the log without a lookup, so a test
// sees which sample was asked for even if it has no record here.
void TestAudioServer::voice_play(RID p_voice, RID p_sample) {
	auto it = voices.find(p_voice.get_id());
	if (it == voices.end()) {
		report(__FUNCTION__, "Condition ' !v ' is true.");
		return;
	}
	it->second.active = true;
	log(line("voice_play", p_voice.get_id(), p_sample.get_id()));
}

// This and the other voice settings down to `voice_set_mix_rate` just log their arguments: no
// voice is looked up and no value is kept, so the log is the one place to check them.
void TestAudioServer::voice_set_volume(RID p_voice, float p_volume) {
	log(line("voice_set_volume", p_voice.get_id(), p_volume));
}

void TestAudioServer::voice_set_pan(RID p_voice, float p_pan, float p_depth, float p_height) {
	log(line("voice_set_pan", p_voice.get_id(), p_pan, p_depth, p_height));
}

void TestAudioServer::voice_set_filter(RID p_voice, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) {
	log(line("voice_set_filter", p_voice.get_id(), (int)p_type, p_cutoff, p_resonance, p_gain));
}

void TestAudioServer::voice_set_chorus(RID p_voice, float p_chorus) {
	log(line("voice_set_chorus", p_voice.get_id(), p_chorus));
}

void TestAudioServer::voice_set_reverb(RID p_voice, ReverbRoomType p_room, float p_reverb) {
	log(line("voice_set_reverb", p_voice.get_id(), (int)p_room, p_reverb));
}

void TestAudioServer::voice_set_mix_rate(RID p_voice, int p_rate) {
	log(line("voice_set_mix_rate", p_voice.get_id(), p_rate));
}

// Logged also when the voice was not playing, so a needless stop shows up in the sequence.
void TestAudioServer::voice_stop(RID p_voice) {
	voices[p_voice.get_id()].active = false;
	log(line("voice_stop", p_voice.get_id()));
}

// Not logged, so code that polls a voice does not fill the call sequence. A freed or unknown voice
// counts as inactive, without a report.
bool TestAudioServer::voice_is_active(RID p_voice) const {
	auto it = voices.find(p_voice.get_id());
	return it != voices.end() && it->second.active;
}

// Keeps the bare pointer and never deletes the stream, which must not be null because it is told
// the mix rate at once. The rate is the value at this moment; changing `mix_rate` later does not
// reach streams already registered. The stream starts inactive.
RID TestAudioServer::audio_stream_create(AudioStream *p_stream) {
	RID rid = owner.make_rid(&dummy);
	streams[rid.get_id()].stream = p_stream;
	p_stream->set_mix_rate(mix_rate);
	return rid;
}

// The flag is logged as 1 or 0, and setting the value it already has is logged again.
void TestAudioServer::stream_set_active(RID p_stream, bool p_active) {
	auto it = streams.find(p_stream.get_id());
	if (it == streams.end()) {
		report(__FUNCTION__, "Condition ' !s ' is true.");
		return;
	}
	it->second.active = p_active;
	log(line("stream_set_active", p_stream.get_id(), p_active));
}

bool TestAudioServer::stream_is_active(RID p_stream) const {
	auto it = streams.find(p_stream.get_id());
	return it != streams.end() && it->second.active;
}

void TestAudioServer::stream_set_volume_scale(RID p_stream, float p_scale) {
	auto it = streams.find(p_stream.get_id());
	if (it == streams.end()) {
		report(__FUNCTION__, "Condition ' !s ' is true.");
		return;
	}
	it->second.volume_scale = p_scale;
	log(line("stream_set_volume_scale", p_stream.get_id(), p_scale));
}

// The overload without a scale reads the value back. A registered stream starts at 1, so 0 can
// also mean that the RID is unknown.
float TestAudioServer::stream_set_volume_scale(RID p_stream) const {
	auto it = streams.find(p_stream.get_id());
	return it == streams.end() ? 0.0f : it->second.volume_scale;
}

// The RID does not say what kind it is, so its number is erased from each map; where it is absent,
// that does nothing. Streams lose their record here, not the object it points to.
void TestAudioServer::free(RID p_id) {
	log(line("free", p_id.get_id()));
	samples.erase(p_id.get_id());
	voices.erase(p_id.get_id());
	streams.erase(p_id.get_id());
	owner.free(p_id);
}

// ---- the spatial servers: one body for both through these templates ----

namespace {

// Does the part of `source_create` that both servers share. The caller makes the RID, as each
// server's owner is private, while the maps used here are public. `p_defaults` must hold as many
// values as the server's parameter count, because the parameter methods check an index against
// that count and not against this vector.
template <class S>
RID spatial_source_create(S &p_server, RID p_space, RID p_rid, std::vector<float> p_defaults) {
	if (!p_space.is_valid() || !p_server.spaces.count(p_space.get_id())) {
		// The name is written out because __FUNCTION__ would give this template's name instead of
		// the method's.
		report("source_create", "Condition ' !space ' is true. returned: RID()");
		return RID();
	}
	TestSoundSource &s = p_server.sources[p_rid.get_id()];
	s.space = p_space.get_id();
	s.params = p_defaults;
	// One inactive voice, in step with the initial `voice_count` of 1.
	s.voice_active.assign(1, false);
	p_server.calls.push_back(line("source_create", p_rid.get_id()));
	return p_rid;
}

} // namespace

// Writes the methods whose text is the same in both classes, as members of each, so that
// `SourceParam` means the class's own type and __FUNCTION__ the method's own name. Setters and
// plays log, then look up; getters and `source_is_voice_active` do not log. `source_set_param`
// checks the index before the source, so a call wrong in both gives one report, about the index.
// Playing on an unknown source returns -1. The pitch and volume setters check the voice but store
// nothing.
#define SPATIAL_SOURCE_BODIES(m_class, m_param_count)                                                                                       \
	std::vector<std::string> m_class::calls_with(const std::string &p_prefix) const {                                                       \
		return filter(calls, p_prefix);                                                                                                     \
	}                                                                                                                                       \
	RID m_class::space_create() {                                                                                                           \
		RID rid = owner.make_rid(&dummy);                                                                                                   \
		spaces[rid.get_id()] = true;                                                                                                        \
		return rid;                                                                                                                         \
	}                                                                                                                                       \
	RID m_class::listener_create() {                                                                                                        \
		return owner.make_rid(&dummy);                                                                                                      \
	}                                                                                                                                       \
	void m_class::source_set_polyphony(RID p_source, int p_voice_count) {                                                                   \
		calls.push_back(line("source_set_polyphony", p_source.get_id(), p_voice_count));                                                    \
		if (TestSoundSource *s = find_source(sources, p_source, __FUNCTION__, "Condition ' !source ' is true."))                            \
			set_polyphony(*s, p_voice_count, __FUNCTION__);                                                                                 \
	}                                                                                                                                       \
	int m_class::source_get_polyphony(RID p_source) const {                                                                                 \
		auto it = sources.find(p_source.get_id());                                                                                          \
		return it == sources.end() ? 0 : it->second.voice_count;                                                                            \
	}                                                                                                                                       \
	void m_class::source_set_param(RID p_source, SourceParam p_param, float p_value) {                                                      \
		calls.push_back(line("source_set_param", p_source.get_id(), (int)p_param, p_value));                                                \
		if ((int)p_param < 0 || (int)p_param >= m_param_count) {                                                                            \
			report(__FUNCTION__, "Index p_param out of size (SOURCE_PARAM_MAX).");                                                          \
			return;                                                                                                                         \
		}                                                                                                                                   \
		if (TestSoundSource *s = find_source(sources, p_source, __FUNCTION__, "Condition ' !source ' is true."))                            \
			s->params[p_param] = p_value;                                                                                                   \
	}                                                                                                                                       \
	float m_class::source_get_param(RID p_source, SourceParam p_param) const {                                                              \
		auto it = sources.find(p_source.get_id());                                                                                          \
		return it == sources.end() || (int)p_param >= m_param_count ? 0.0f : it->second.params[p_param];                                    \
	}                                                                                                                                       \
	int m_class::source_play_sample(RID p_source, RID p_sample, int p_mix_rate, int p_voice) {                                              \
		calls.push_back(line("source_play_sample", p_source.get_id(), p_sample.get_id(), p_mix_rate, p_voice));                             \
		TestSoundSource *s = find_source(sources, p_source, __FUNCTION__, "Condition ' !source ' is true. returned: SOURCE_INVALID_VOICE"); \
		return s ? play_sample(*s, p_voice, __FUNCTION__) : -1;                                                                             \
	}                                                                                                                                       \
	void m_class::source_voice_set_pitch_scale(RID p_source, int p_voice, float p_pitch_scale) {                                            \
		calls.push_back(line("source_voice_set_pitch_scale", p_source.get_id(), p_voice, p_pitch_scale));                                   \
		if (TestSoundSource *s = find_source(sources, p_source, __FUNCTION__, "Condition ' !source ' is true."))                            \
			voice_ok(*s, p_voice, __FUNCTION__);                                                                                            \
	}                                                                                                                                       \
	void m_class::source_voice_set_volume_scale_db(RID p_source, int p_voice, float p_volume) {                                             \
		calls.push_back(line("source_voice_set_volume_scale_db", p_source.get_id(), p_voice, p_volume));                                    \
		if (TestSoundSource *s = find_source(sources, p_source, __FUNCTION__, "Condition ' !source ' is true."))                            \
			voice_ok(*s, p_voice, __FUNCTION__);                                                                                            \
	}                                                                                                                                       \
	bool m_class::source_is_voice_active(RID p_source, int p_voice) const {                                                                 \
		auto it = sources.find(p_source.get_id());                                                                                          \
		if (it == sources.end()) {                                                                                                          \
			report(__FUNCTION__, "Condition ' !source ' is true. returned: false");                                                         \
			return false;                                                                                                                   \
		}                                                                                                                                   \
		if (!voice_ok(it->second, p_voice, __FUNCTION__))                                                                                   \
			return false;                                                                                                                   \
		return it->second.voice_active[p_voice];                                                                                            \
	}                                                                                                                                       \
	void m_class::source_stop_voice(RID p_source, int p_voice) {                                                                            \
		calls.push_back(line("source_stop_voice", p_source.get_id(), p_voice));                                                             \
		TestSoundSource *s = find_source(sources, p_source, __FUNCTION__, "Condition ' !source ' is true.");                                \
		if (s && voice_ok(*s, p_voice, __FUNCTION__))                                                                                       \
			s->voice_active[p_voice] = false;                                                                                               \
	}

// The counts are the bounds for parameter indexes, 0 to 4 here and 0 to 6 for the other server.
// They must match the lengths of the default lists in the two `source_create` methods below.
SPATIAL_SOURCE_BODIES(TestSpatialSound2DServer, 5)
SPATIAL_SOURCE_BODIES(TestSpatialSoundServer, 7)

#undef SPATIAL_SOURCE_BODIES

RID TestSpatialSound2DServer::source_create(RID p_space) {
	RID rid = owner.make_rid(&dummy);
	// Five values, placed by parameter index: `source_get_param` for index 3 gives 100 until it is
	// set.
	return spatial_source_create(*this, p_space, rid, { 0, 1, 1, 100, 1 });
}

// The log shows just the origin, as in "source_set_transform 5 10 20"; a rotation or scale has to
// be read from `transforms`, which is filled for known sources only.
void TestSpatialSound2DServer::source_set_transform(RID p_source, const Matrix32 &p_transform) {
	calls.push_back(line("source_set_transform", p_source.get_id(), p_transform.get_origin().x, p_transform.get_origin().y));
	if (find_source(sources, p_source, __FUNCTION__, "Condition ' !source ' is true."))
		transforms[p_source.get_id()] = p_transform;
}

// Erases the number from both maps, since it may be a source or a space. A listener has a record
// in neither, so for it only the owner's part matters.
void TestSpatialSound2DServer::free(RID p_id) {
	calls.push_back(line("free", p_id.get_id()));
	sources.erase(p_id.get_id());
	spaces.erase(p_id.get_id());
	owner.free(p_id);
}

RID TestSpatialSoundServer::source_create(RID p_space) {
	RID rid = owner.make_rid(&dummy);
	// The first five defaults equal those of the 2D server; indexes 5 and 6 start at 180 and -6.
	return spatial_source_create(*this, p_space, rid, { 0, 1, 1, 100, 1, 180, -6 });
}

void TestSpatialSoundServer::source_set_transform(RID p_source, const Transform &p_transform) {
	// Three coordinates follow the source's number here, against two in the 2D server's line.
	calls.push_back(line("source_set_transform", p_source.get_id(), p_transform.origin.x, p_transform.origin.y, p_transform.origin.z));
	if (find_source(sources, p_source, __FUNCTION__, "Condition ' !source ' is true."))
		transforms[p_source.get_id()] = p_transform;
}

// Attaches a stream, or detaches with null. The log says "stream" or "none" rather than the
// pointer, whose value would change from run to run and could not be compared with a table.
void TestSpatialSoundServer::source_set_audio_stream(RID p_source, AudioServer::AudioStream *p_stream) {
	calls.push_back(line("source_set_audio_stream", p_source.get_id(), p_stream ? "stream" : "none"));
	TestSoundSource *s = find_source(sources, p_source, __FUNCTION__, "Condition ' !source ' is true.");
	if (!s)
		return;
	// Null is stored as well, which is how an earlier stream is let go. The source does not own
	// what it points to.
	s->stream = p_stream;
	// The stream takes the rate of the audio server in use, or 44100 when a test runs without one.
	if (p_stream)
		p_stream->set_mix_rate(AudioServer::get_singleton() ? AudioServer::get_singleton()->get_default_mix_rate() : 44100);
}

// The room calls are logged and nothing more: the room is not looked up, the parameter's range is
// not checked and no value is kept, so tests can judge them by the log alone.
void TestSpatialSoundServer::room_set_param(RID p_room, RoomParam p_param, float p_value) {
	calls.push_back(line("room_set_param", p_room.get_id(), (int)p_param, p_value));
}

void TestSpatialSoundServer::room_set_reverb(RID p_room, RoomReverb p_reverb) {
	calls.push_back(line("room_set_reverb", p_room.get_id(), (int)p_reverb));
}

void TestSpatialSoundServer::room_set_force_params_to_all_sources(RID p_room, bool p_force) {
	// The flag is written as 1 or 0 after the room's number.
	calls.push_back(line("room_set_force_params_to_all_sources", p_room.get_id(), p_force));
}

// Logged before anything is erased, also for a number that neither map holds, such as a
// listener's.
void TestSpatialSoundServer::free(RID p_id) {
	calls.push_back(line("free", p_id.get_id()));
	sources.erase(p_id.get_id());
	spaces.erase(p_id.get_id());
	owner.free(p_id);
}
