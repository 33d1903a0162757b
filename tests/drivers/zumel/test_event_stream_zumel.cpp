// The tracker's engine adapters on an audio server stand-in: voices as mixer
// channels, the clock on mixed time, samples kept by the server, modules
// loaded by extension from real files, and the playback's control.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "drivers/zumel/event_stream_zumel.h"
#include "tests/drivers/zumel/audio_server_stand_in.h"
#include "tests/drivers/zumel/zumel_fixtures.h"
#include "tests/servers/audio/capture_audio_driver.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

class ZumelEngineTest : public ObjectTest {
protected:
	std::unique_ptr<StandInAudioServer> server;
	std::unique_ptr<ZPSampleManagerImpl> samples;

	void SetUp() override {
		ObjectTest::SetUp();
		if (RID_OwnerBase::new_ID() == 0) {
			RID_OwnerBase::init_rid();
		}
		server.reset(new StandInAudioServer);
		samples.reset(new ZPSampleManagerImpl);
	}

	void TearDown() override {
		samples.reset();
		server.reset();
	}
};

struct TickCounter {
	int ticks = 0;
	static void tick(void *p_self) { static_cast<TickCounter *>(p_self)->ticks++; }
};

} // namespace

TEST_F(ZumelEngineTest, MixerVoicesBecomeChannels) {
	ZPMixerImpl mixer(server->get_mixer());
	ZPSample_ID id = samples->create(true, false, 100);
	samples->set_c5_freq(id, 44100);
	{
		ErrorCapture errors;
		for (int v = 0; v < 64; v++) {
			EXPECT_FALSE(mixer.is_voice_active(v));
		}
		mixer.set_voice_volume(3, 100);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Condition ' v.channel==AudioMixer::INVALID_CHANNEL ' is true.");
	}
	mixer.setup_voice(0, id, 500);
	ASSERT_TRUE(mixer.is_voice_active(0));
	const StandInMixer::Channel &ch = server->mixer.channels[0];
	mixer.set_voice_frequency(0, 66976);
	EXPECT_EQ(ch.mix_rate, 44099);
	samples->set_c5_freq(id, 8363);
	mixer.setup_voice(0, id, 0);
	mixer.set_voice_frequency(0, 66976);
	EXPECT_EQ(server->mixer.live_count(), 1);
	EXPECT_EQ(ch.mix_rate, 8362);
	// The player's 0..255 onto the mixer's -1..1, surround in the middle;
	// read back on the 0..255 scale, truncated.
	const int pans[][3] = { { 0, 0, 0 }, { 128, 128, 127 }, { 255, 255, 254 }, { 512, 127, 126 } };
	for (const auto &p : pans) {
		mixer.set_voice_panning(0, p[0]);
		EXPECT_FLOAT_EQ(ch.pan, p[1] / 128.0f - 1.0f) << p[0];
		EXPECT_EQ(mixer.get_voice_panning(0), p[2]) << p[0];
	}
	mixer.process_usecs(0, 1.0f, 1.0f, 1.0f); // voice scale 1 x 0.5
	mixer.set_voice_reverb_send(0, 255);
	mixer.set_voice_volume(0, 512);
	EXPECT_FLOAT_EQ(ch.volume, 0.5f);
	EXPECT_FLOAT_EQ(ch.reverb, 0.5f);
	for (int mode : { 1, 5, 6, 7, 8, 2, 3, 4 }) {
		mixer.set_reverb_mode(ZPMixer::ReverbMode(mode));
		mixer.set_voice_volume(0, 512);
		const AudioMixer::ReverbRoomType expected = mode == 2 ? AudioMixer::REVERB_MEDIUM : (mode == 3 ? AudioMixer::REVERB_LARGE : (mode == 4 ? AudioMixer::REVERB_HALL : AudioMixer::REVERB_SMALL));
		EXPECT_EQ(ch.room, expected) << mode;
	}
	// A sample that has played out: the channel is gone, the voice inactive.
	server->mixer.channel_free(0);
	EXPECT_FALSE(mixer.is_voice_active(0));
	mixer.stop_voice(0);
	samples->destroy(id);
}

TEST_F(ZumelEngineTest, ClockRunsOnMixedTime) {
	ZPMixerImpl mixer(server->get_mixer());
	TickCounter counter;
	mixer.set_callback(&TickCounter::tick, &counter);
	mixer.set_callback_interval(20000);
	std::vector<int> ticks_per_chunk;
	for (int chunk = 0; chunk < 8; chunk++) {
		const int before = counter.ticks;
		mixer.process_usecs(11610, 1, 1, 1);
		ticks_per_chunk.push_back(counter.ticks - before);
	}
	// A tick at once, then one in each chunk that crosses a multiple of
	// 20000 us of mixed time.
	EXPECT_EQ(ticks_per_chunk, (std::vector<int>{ 1, 1, 0, 1, 0, 1, 1, 0 }));
	counter.ticks = 0;
	for (int i = 0; i < 10; i++) {
		mixer.process_usecs(10000, 1, 1, 2.0f);
	}
	EXPECT_EQ(counter.ticks, 10);

	// Scales from scripts: 0, huge, NaN and negative are brought to
	// 0.001..16, so the reload never truncates to 0 (which would spin).
	struct {
		float scale;
		int ticks;
	} scales[] = { { 1e30f, 13 }, { INFINITY, 13 }, { 0.0f, 1 }, { -3.0f, 1 }, { NAN, 1 } };
	for (const auto &s : scales) {
		ZPMixerImpl fresh(server->get_mixer());
		fresh.set_callback(&TickCounter::tick, &counter);
		fresh.set_callback_interval(20000);
		counter.ticks = 0;
		fresh.process_usecs(15000, 1, 1, s.scale);
		EXPECT_EQ(counter.ticks, s.ticks) << s.scale;
	}
}

TEST_F(ZumelEngineTest, SamplesLiveInTheServer) {
	ZPSample_ID id = samples->create(false, true, 4);
	ASSERT_TRUE(samples->check(id));
	EXPECT_EQ(server->live_samples, 1);
	samples->set_c5_freq(id, 22050);
	samples->set_loop_type(id, ZP_LOOP_BIDI);
	samples->set_loop_begin(id, 1);
	samples->set_loop_end(id, 9);
	const StandInAudioServer::Sample *s = server->sample(samples->get_rid(id));
	EXPECT_EQ(s->mix_rate, 22050);
	EXPECT_EQ(s->loop, AudioServer::SAMPLE_LOOP_PING_PONG);
	EXPECT_EQ(s->loop_end, 4);
	// Nested locks: the data goes back at the outermost unlock only.
	ASSERT_TRUE(samples->lock_data(id));
	ASSERT_TRUE(samples->lock_data(id));
	int8_t *data = static_cast<int8_t *>(samples->get_data(id));
	ASSERT_NE(data, nullptr);
	data[0] = 5;
	samples->set_data(id, 3, int16_t(-7 * 256), 1);
	samples->unlock_data(id);
	EXPECT_EQ(s->data.size(), 0);
	EXPECT_NE(samples->get_data(id), nullptr);
	samples->unlock_data(id);
	ASSERT_EQ(s->data.size(), 8);
	EXPECT_EQ(int8_t(s->data.read()[0]), 5);
	EXPECT_EQ(int8_t(s->data.read()[7]), -7);
	EXPECT_EQ(samples->get_data(id, 3, 1), -7 * 256);
	{
		ErrorCapture errors;
		samples->unlock_data(id);
		EXPECT_EQ(samples->get_data(id), nullptr);
		samples->destroy(id);
		EXPECT_EQ(samples->get_loop_type(id), ZP_LOOP_NONE);
		const std::vector<std::string> expected = {
			"Condition ' sd->locks==0 ' is true.",
			"Condition ' sd->locks==0 ' is true. returned: 0",
			"Condition ' !valid.has(sd) ' is true. returned: ZP_LOOP_NONE",
		};
		EXPECT_EQ(errors.texts(), expected);
	}
	EXPECT_EQ(server->live_samples, 0);
}

TEST_F(ZumelEngineTest, ModulesLoadByExtensionAndPlay) {
	TempDir dir("zumel");
	TempDir::write(dir.path("song.IT"), zumel_fixture::write_it().bytes);
	TempDir::write(dir.path("song.xm"), zumel_fixture::write_xm().bytes);
	TempDir::write(dir.path("song.s3m"), zumel_fixture::write_s3m().bytes);
	TempDir::write(dir.path("song.mod"), zumel_fixture::write_mod().bytes);
	TempDir::write(dir.path("song.mid"), zumel_fixture::write_mod().bytes);
	ResourceFormatLoaderZumel loader;
	EXPECT_EQ(loader.get_resource_type("x/a.S3M"), "EventStreamZumel");
	EXPECT_EQ(loader.get_resource_type("x/a.wav"), "");
	EXPECT_TRUE(loader.handles_type("EventStream"));
	Error err;
	EXPECT_TRUE(loader.load(dir.spath("song.mid"), "", &err).is_null());
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	{
		ErrorCapture errors;
		EXPECT_TRUE(loader.load(dir.spath("missing.it"), "", &err).is_null());
		EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	}
	for (const char *name : { "song.xm", "song.s3m", "song.mod" }) {
		EXPECT_TRUE(loader.load(dir.spath(name), "", &err).is_valid()) << name;
		EXPECT_EQ(err, OK) << name;
	}
	Ref<EventStreamZumel> module = loader.load(dir.spath("song.IT"), "", &err);
	ASSERT_TRUE(module.is_valid());
	EXPECT_EQ(module->get_stream_name(), "Fixture Song");
	EXPECT_EQ(module->get_length(), 1.0f);
	EXPECT_EQ(module->get_channel_count(), 64);
	EXPECT_EQ(module->get_save_type(), "EventStream");
	// The compressed samples reached the server.
	const ZPSample_ID packed = module->get_song()->get_sample(2)->get_sample_data();
	EXPECT_EQ(server->sample(samples->get_rid(packed))->data.size(), 40000);

	Ref<EventStreamPlayback> playback = module->instance_playback();
	EXPECT_EQ(playback->get_loop_count(), 0);
	EXPECT_EQ(playback->get_last_note_time(0), -1.0f);
	playback->set_channel_volume(3, 0.5f);
	EXPECT_FLOAT_EQ(playback->get_channel_volume(3), 0.5f);
	playback->set_channel_volume(3, 1.0f);
	EXPECT_FLOAT_EQ(playback->get_channel_volume(3), 0.99609375f);
	playback->set_channel_volume(64, 1.0f);
	playback->set_paused(true);
	EXPECT_FALSE(playback->is_paused());
	EXPECT_EQ(playback->play(), OK);
	EXPECT_TRUE(playback->is_playing());
	EXPECT_EQ(playback->get_loop_count(), 1);
	server->mix_chunk(11610);
	EXPECT_GT(server->mixer.live_count(), 0);
	EXPECT_EQ(playback->get_last_note_time(0), 0.0f);
	// Orders 0 and 1 (64 + 32 rows at speed 5, tempo 140): a little over 9 s
	// of song. Without loop, the playback ends at the wrap: its voices are
	// silenced on the mixing thread, the stream deactivated afterwards.
	int chunks = 0;
	while (playback->is_playing() && chunks < 2000) {
		server->mix_chunk(11610);
		chunks++;
	}
	EXPECT_FALSE(playback->is_playing());
	EXPECT_GT(chunks, 700);
	EXPECT_LT(chunks, 900);
	EXPECT_EQ(server->changes_while_mixing, 0);
	EXPECT_EQ(server->mixer.live_count(), 0);
	EXPECT_NEAR(playback->get_pos(), (chunks + 1) * 0.01161, 0.001);
	playback->stop();
	EXPECT_TRUE(server->active.empty());

	// Looping: the loop count rises at each wrap and play goes on.
	playback->set_loop(true);
	EXPECT_EQ(playback->play(), OK);
	EXPECT_EQ(playback->get_loop_count(), 2);
	for (int i = 0; i < 2 * 900; i++) {
		server->mix_chunk(11610);
	}
	EXPECT_TRUE(playback->is_playing());
	EXPECT_EQ(playback->get_loop_count(), 4);
	{
		ErrorCapture errors(true);
		playback->seek_pos(3);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "seek_pos unimplemented.");
	}
	playback->stop();
	EXPECT_EQ(server->mixer.live_count(), 0);
	playback = Ref<EventStreamPlayback>();
	module = Ref<EventStreamZumel>();
	EXPECT_EQ(server->live_samples, 4 + 2 + 1 + 2 - 9 + 0);
}

// Through the real audio server and its mixer, on a capture driver: the
// module sounds while it plays, in both channels (its pans are hard left and
// right), and is silent after stop.
TEST(ZumelRealServerTest, AModulePlaysThroughTheMixer) {
	object_test_setup();
	CaptureAudio audio;
	ZPSampleManagerImpl samples;
	TempDir dir("zumel_real");
	TempDir::write(dir.path("song.mod"), zumel_fixture::write_mod_song());
	ResourceFormatLoaderZumel loader;
	Error err;
	Ref<EventStreamZumel> module = loader.load(dir.spath("song.mod"), "", &err);
	ASSERT_TRUE(module.is_valid());
	Ref<EventStreamPlayback> playback = module->instance_playback();
	audio.server->lock();
	EXPECT_EQ(playback->play(), OK);
	audio.server->unlock();
	int64_t left = 0, right = 0;
	for (int chunk = 0; chunk < 40; chunk++) {
		const std::vector<int32_t> out = audio.driver.process(512);
		for (size_t i = 0; i < out.size(); i += 2) {
			left += std::abs(int64_t(out[i]) >> 8);
			right += std::abs(int64_t(out[i + 1]) >> 8);
		}
	}
	EXPECT_GT(left, 0);
	EXPECT_GT(right, 0);
	audio.server->lock();
	playback->stop();
	audio.server->unlock();
	// A chunk for the stopped channels to ramp out, then silence.
	audio.driver.process(512);
	const std::vector<int32_t> after = audio.driver.process(512);
	for (int32_t v : after) {
		ASSERT_EQ(v, 0);
	}
	playback = Ref<EventStreamPlayback>();
	module = Ref<EventStreamZumel>();
}
