// SamplePlayer against the stand-in audio server: voice ids (serials, stale
// ids, inactive voices), the voice chosen by each play, the server calls and
// their order, the defaults, the polyphony and the editor property.

#include <gtest/gtest.h>

#include <cmath>

#include "scene/audio/sample_player.h"
#include "tests/support/audio_test_servers.h"
#include "tests/support/core_test_support.h"
#include "tests/support/scene_test_support.h"

namespace {

class SamplePlayerTest : public SceneTest {
protected:
	TestAudioServer *server = nullptr;
	Ref<SampleLibrary> lib;
	Ref<Sample> a, slow;

	void SetUp() override {
		SceneTest::SetUp();
		if (!ObjectTypeDB::type_exists("SamplePlayer"))
			ObjectTypeDB::register_type<SamplePlayer>();
		server = memnew(TestAudioServer);
		a = Ref<Sample>(memnew(Sample));
		a->create(Sample::FORMAT_PCM16, false, 4);
		slow = Ref<Sample>(memnew(Sample));
		slow->create(Sample::FORMAT_PCM8, false, 4);
		slow->set_mix_rate(22050);
		lib = Ref<SampleLibrary>(memnew(SampleLibrary));
		lib->add_sample("a", a);
		lib->add_sample("slow", slow);
	}
	void TearDown() override {
		lib.unref();
		a.unref();
		slow.unref();
		memdelete(server);
		SceneTest::TearDown();
	}
	// The caller owns the node and must delete it while the server lives, as its voices are server
	// voices.
	SamplePlayer *player(int p_voices = 1) {
		SamplePlayer *p = memnew(SamplePlayer);
		p->set_sample_library(lib);
		p->set_polyphony(p_voices);
		return p;
	}
};

TEST_F(SamplePlayerTest, IdsCarryTheSerialAndTheVoiceIndex) {
	SamplePlayer *p = player();
	ErrorCapture errors;
	SamplePlayer::VoiceID first = p->play("a");
	// Serial 1, index 0: 1 << 16 = 65536. With a single voice the next play reuses index 0 under
	// serial 2, giving 131072.
	EXPECT_EQ(first, 65536u);
	SamplePlayer::VoiceID second = p->play("a");
	EXPECT_EQ(second, 131072u);
	// The first id is stale: every call ignores it without a report.
	EXPECT_EQ(p->get_volume(first), 0);
	EXPECT_FALSE(p->is_voice_active(first));
	p->set_volume(first, 0.5);
	p->stop(first);
	EXPECT_EQ(errors.count(), 0u);
	// Still the default 1, so the 0.5 written through the stale id did not land on the voice that
	// took its place.
	EXPECT_EQ(p->get_volume(second), 1);

	// A stopped voice's id draws the inactive report; a second stop too.
	p->stop(second);
	// The first stop keeps the serial, so the id still matches and this call gets as far as the
	// inactive check.
	p->stop(second);
	EXPECT_EQ(p->get_mix_rate(second), 0);
	EXPECT_FALSE(p->is_voice_active(second));
	EXPECT_EQ(errors.texts(), std::vector<std::string>({
	                              "Condition ' !v.active ' is true.",
	                              "Condition ' !v.active ' is true. returned: 0",
	                              "Condition ' !v.active ' is true. returned: false",
	                          }));
	errors.clear();
	// An index past the pool is refused with a report.
	EXPECT_EQ(p->get_volume(SamplePlayer::INVALID_VOICE_ID), 0);
	EXPECT_EQ(p->get_volume(65536 + 1), 0);
	EXPECT_EQ(errors.count(), 2u);
	memdelete(p);
}

TEST_F(SamplePlayerTest, PlaysTakeTheNextVoiceAndTheSerialWraps) {
	SamplePlayer *p = player(3);
	std::vector<uint32_t> indexes;
	for (int i = 0; i < 4; i++)
		indexes.push_back(p->play("a") & 0xFFFF);
	EXPECT_EQ(indexes, std::vector<uint32_t>({ 1, 2, 0, 1 }));

	// Failed plays advance nothing.
	{
		ErrorCapture errors;
		EXPECT_EQ(p->play("missing"), SamplePlayer::INVALID_VOICE_ID);
		EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' !library->has_sample(p_name) ' is true. returned: INVALID_VOICE_ID" }));
		p->set_sample_library(Ref<SampleLibrary>());
		EXPECT_EQ(p->play("a"), SamplePlayer::INVALID_VOICE_ID);
		EXPECT_EQ(errors.count(), 1u);
		p->set_sample_library(lib);
	}
	// Four plays used serials 1 to 4 and ended on voice 1, so the fifth gets serial 5 and voice 2;
	// the refused plays used up neither.
	EXPECT_EQ(p->play("a"), (5u << 16) | 2u);

	// Uses up serials 6 to 65535, so the next play would be 65536, which leaves 0 in 16 bits.
	for (int i = 5; i < 65535; i++) {
		p->play("a");
		if (server->calls.size() > 10000)
			server->calls.clear();
	}
	SamplePlayer::VoiceID wrapped = p->play("a");
	EXPECT_EQ(wrapped >> 16, 0u);
	EXPECT_EQ(p->play("a") >> 16, 1u);
	memdelete(p);
}

TEST_F(SamplePlayerTest, ScriptsSeeIdsFromSerial32768AsNegativeNumbers) {
	SamplePlayer *p = player();
	// Uses serials 1 to 32767. The next one is 32768, and 32768 << 16 = 0x80000000 sets the sign
	// bit of a 32-bit int.
	for (int i = 1; i < 32768; i++) {
		p->play("a");
		if (server->calls.size() > 10000)
			server->calls.clear();
	}
	Variant id = p->call("play", "a");
	EXPECT_EQ(id.get_type(), Variant::INT);
	EXPECT_EQ(int(id), (int)0x80000000);
	EXPECT_EQ(float(p->call("get_volume", id)), 1.0f);
	p->call("set_volume", id, 0.5);
	// The negative number given to the script and the unsigned id name the same voice.
	EXPECT_EQ(p->get_volume(0x80000000u), 0.5f);
	ErrorCapture errors;
	EXPECT_EQ(int(p->call("play", "missing")), -1);
	EXPECT_EQ(errors.count(), 1u);
	memdelete(p);
}

TEST_F(SamplePlayerTest, PlaySendsTheVoiceSettingsInOrder) {
	SamplePlayer *p = player();
	lib->sample_set_volume_db("a", -6);
	p->set_default_pan(0.5, -0.25, 0.125);
	p->set_default_filter(SamplePlayer::FILTER_PEAK, 1000, 2, 1.5);
	p->set_default_chorus(0.25);
	p->set_default_reverb(SamplePlayer::REVERB_SMALL, 0.75);
	server->calls.clear();
	SamplePlayer::VoiceID id = p->play("a");
	// One call to start the voice and six for its settings; the later test of unique play counts
	// on these seven.
	ASSERT_EQ(server->calls.size(), 7u);
	std::vector<std::string> names;
	for (const std::string &c : server->calls)
		names.push_back(c.substr(0, c.find(' ')));
	EXPECT_EQ(names, std::vector<std::string>({ "voice_play", "voice_set_mix_rate", "voice_set_volume", "voice_set_pan", "voice_set_filter", "voice_set_chorus", "voice_set_reverb" }));
	EXPECT_EQ(server->calls[0].substr(server->calls[0].rfind(' ') + 1), std::to_string(a->get_rid().get_id()));
	// The factor is ln(10) / 20, so -6 dB comes to about 0.501.
	EXPECT_EQ(p->get_volume(id), (float)std::exp(-6 * 0.11512925464970228));
	EXPECT_NEAR(p->get_volume_db(id), -6, 1e-5);
	EXPECT_EQ(p->get_pan_depth(id), -0.25f);
	EXPECT_EQ(p->get_filter_type(id), SamplePlayer::FILTER_PEAK);
	EXPECT_EQ(p->get_filter_gain(id), 1.5f);
	EXPECT_EQ(p->get_reverb_room(id), SamplePlayer::REVERB_SMALL);
	EXPECT_EQ(p->get_reverb(id), 0.75f);
	EXPECT_EQ(p->get_chorus(id), 0.25f);
	memdelete(p);
}

TEST_F(SamplePlayerTest, PitchAndMixRates) {
	SamplePlayer *p = player();
	p->set_default_pitch_scale(2);
	SamplePlayer::VoiceID id = p->play("slow");
	// The sample's own rate times the pitch: 22050 * 2 = 44100.
	EXPECT_EQ(p->get_mix_rate(id), 44100);
	EXPECT_EQ(p->get_pitch_scale(id), 2);
	p->set_default_pitch_scale(0.99999f);
	id = p->play("a");
	// 44100 * 0.99999 is about 44099.56.
	EXPECT_EQ(p->get_mix_rate(id), 44099); // truncated, not rounded
	p->set_default_pitch_scale(1);
	id = p->play("a");
	server->calls.clear();
	p->set_pitch_scale(id, 0.5);
	EXPECT_EQ(p->get_mix_rate(id), 22050);
	// A pitch change goes out as a mix rate, 44100 * 0.5 = 22050.
	ASSERT_EQ(server->calls.size(), 1u);
	EXPECT_EQ(server->calls[0].substr(0, 18), "voice_set_mix_rate");
	EXPECT_EQ(server->calls[0].substr(server->calls[0].rfind(' ') + 1), "22050");
	p->set_mix_rate(id, 11025);
	// The pitch is read back from the mix rate: 11025 / 44100 = 0.25.
	EXPECT_EQ(p->get_pitch_scale(id), 0.25);

	// Filters: the gain defaults to 0.
	p->set_filter(id, SamplePlayer::FILTER_PEAK, 1000, 1, 2);
	EXPECT_EQ(p->get_filter_gain(id), 2);
	p->set_filter(id, SamplePlayer::FILTER_LOWPASS, 1000, 1);
	// The gain of 2 from the call before is not carried over.
	EXPECT_EQ(p->get_filter_gain(id), 0);
	EXPECT_EQ(server->calls.back().substr(server->calls.back().rfind(' ') + 1), "0");

	// No guard on a volume of 0.
	p->set_volume(id, 0);
	EXPECT_TRUE(std::isinf(p->get_volume_db(id)) && p->get_volume_db(id) < 0);
	p->set_default_volume(0);
	EXPECT_TRUE(std::isinf(p->get_default_volume_db()));
	EXPECT_EQ(p->get_default_volume(), 0);
	memdelete(p);
}

TEST_F(SamplePlayerTest, UniquePlayStopAllAndActivity) {
	SamplePlayer *p = player(3);
	SamplePlayer::VoiceID x = p->play("a");
	SamplePlayer::VoiceID y = p->play("a");
	EXPECT_TRUE(p->is_active());
	server->calls.clear();
	SamplePlayer::VoiceID z = p->play("a", true);
	// Both others stopped after the new voice started; their ids are stale.
	ASSERT_EQ(server->calls.size(), 9u);
	// Seven calls start the new voice, so the two stops are entries 7 and 8.
	EXPECT_EQ(server->calls[7].substr(0, 10), "voice_stop");
	EXPECT_EQ(server->calls[8].substr(0, 10), "voice_stop");
	ErrorCapture errors;
	p->stop(x);
	p->stop(y);
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_TRUE(p->is_voice_active(z));

	// A sound that ended by itself: still resolvable, only the activity says so.
	server->calls.clear();
	// Ends the sounds on the server alone, without telling the player, as a sample running out
	// would.
	for (auto &v : server->voices)
		v.second.active = false;
	EXPECT_FALSE(p->is_voice_active(z));
	EXPECT_FALSE(p->is_active());
	EXPECT_EQ(p->get_volume(z), 1);

	p->stop_all(); // z is still active in the player
	// x and y were stopped by the unique play, so z is the only voice left to stop.
	EXPECT_EQ(server->calls_with("voice_stop").size(), 1u);
	p->stop(z); // stale after stop_all: silent
	EXPECT_EQ(errors.count(), 0u);
	memdelete(p);
}

TEST_F(SamplePlayerTest, PolyphonyChanges) {
	SamplePlayer *p = player(4);
	ErrorCapture errors;
	// 0 and 65535 lie just outside the accepted 1 to 65534.
	p->set_polyphony(0);
	p->set_polyphony(65535);
	EXPECT_EQ(p->get_polyphony(), 4);
	EXPECT_EQ(errors.texts(), std::vector<std::string>(2, "Condition ' p_voice_count <1 || p_voice_count >0xFFFE ' is true."));
	errors.clear();
	std::vector<SamplePlayer::VoiceID> ids;
	for (int i = 0; i < 4; i++)
		ids.push_back(p->play("a")); // indexes 1, 2, 3, 0
	size_t voices_before = server->voices.size();
	p->set_polyphony(2);
	// Each voice owns one voice on the server, and shrinking frees those of the dropped indexes 2
	// and 3.
	EXPECT_EQ(server->voices.size(), voices_before - 2);
	EXPECT_EQ(p->get_volume(ids[0]), 1); // index 1 stays
	EXPECT_EQ(p->get_volume(ids[1]), 0); // index 2 is gone
	EXPECT_EQ(errors.count(), 1u);
	// The next play follows the last voice modulo the new count.
	EXPECT_EQ(p->play("a") & 0xFFFF, 1u);
	p->set_polyphony(65534);
	EXPECT_EQ(p->get_polyphony(), 65534);
	memdelete(p);
	EXPECT_EQ(server->voices.size(), 0u); // every server voice freed
}

TEST_F(SamplePlayerTest, EditorAndStoredProperties) {
	SamplePlayer *p = memnew(SamplePlayer);
	bool valid = false;
	p->set("play/play", "a", &valid); // no library: ignored
	// A known property reports valid even when its value is ignored.
	EXPECT_TRUE(valid);
	EXPECT_EQ(String(p->get("play/play")), "");
	EXPECT_EQ(server->calls_with("voice_play").size(), 0u);

	p->set("config/samples", lib);
	p->set("config/polyphony", 2);
	EXPECT_EQ(p->get_polyphony(), 2);
	p->set("play/play", "a");
	EXPECT_EQ(String(p->get("play/play")), "a");
	EXPECT_EQ(server->calls_with("voice_play").size(), 1u);
	p->set("play/play", "");
	// Of the two voices only the playing one is sent a stop.
	EXPECT_EQ(server->calls_with("voice_stop").size(), 1u);
	{
		ErrorCapture errors;
		p->set("play/play", "missing");
		EXPECT_EQ(String(p->get("play/play")), "missing");
		EXPECT_EQ(errors.count(), 1u);
	}
	p->set("default/filter/type", 5);
	p->set("default/filter/cutoff", 123.5);
	p->set("default/pitch_scale", 100.0); // no range applied
	EXPECT_EQ(p->get_default_filter_type(), SamplePlayer::FILTER_PEAK);
	EXPECT_EQ(p->get_default_filter_cutoff(), 123.5f);
	EXPECT_EQ(float(p->get("default/pitch_scale")), 100.0f);
	p->set("default/unknown", 1, &valid);
	EXPECT_FALSE(valid);

	List<PropertyInfo> props;
	p->get_property_list(&props);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		std::string n = String(E->get().name).utf8().get_data();
		if (n.compare(0, 5, "play/") == 0) {
			EXPECT_EQ(E->get().usage, (uint32_t)PROPERTY_USAGE_EDITOR);
			// The helper's hint has its first character cut off and a comma put in its place, so
			// the player's hint must be the same list and begin with a comma.
			EXPECT_EQ(E->get().hint_string, "," + String(sample_library_play_hint(lib)).substr(1, 1000));
		}
		// Keeps the names with a slash and leaves out the process/ and script/ groups, which are
		// not the player's own.
		if (n.find('/') != std::string::npos && n.compare(0, 8, "process/") != 0 && n.compare(0, 7, "script/") != 0)
			names.push_back(n);
	}
	EXPECT_EQ(names, std::vector<std::string>({ "play/play", "config/polyphony", "config/samples", "default/volume_db", "default/pitch_scale", "default/pan", "default/depth", "default/height", "default/filter/type", "default/filter/cutoff", "default/filter/resonance", "default/filter/gain", "default/reverb_room", "default/reverb_send", "default/chorus_send" }));
	memdelete(p);
}

} // namespace
