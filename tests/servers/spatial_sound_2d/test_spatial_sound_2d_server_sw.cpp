// The 2D positional sound server over the real audio server: objects and
// their failures, the per-frame levels a voice receives (attenuation, pan,
// filter, rate) and the stream mix.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "tests/servers/audio/capture_audio_driver.h"
#include "tests/support/object_test_support.h"

namespace {

typedef SpatialSound2DServer SS2D;

class SpatialSound2DServerSWTest : public ObjectTest {
protected:
	CaptureAudio *audio = nullptr;
	SpatialSound2DServerSW *ss = nullptr;
	RID space, listener, sample;

	void SetUp() override {
		ObjectTest::SetUp();
		audio = new CaptureAudio();
		ss = memnew(SpatialSound2DServerSW);
		ss->init();
		space = ss->space_create();
		listener = ss->listener_create();
		ss->listener_set_space(listener, space);
		sample = audio->pcm16(std::vector<int16_t>(44100, 1000));
	}
	void TearDown() override {
		ss->finish();
		memdelete(ss);
		audio->server->free(sample);
		delete audio;
		ObjectTest::TearDown();
	}

	RID source_at(float x, float y) {
		RID s = ss->source_create(space);
		ss->source_set_transform(s, Matrix32(0, Vector2(x, y)));
		return s;
	}
	// One frame: the update, then a block mixed so the commands apply.
	void frame() {
		ss->update(1.0f / 60);
		audio->driver.process(64);
	}
	AudioServer *as() { return audio->server; }
};

TEST_F(SpatialSound2DServerSWTest, VoicesGetTheListenersLevelsAndPan) {
	struct Case {
		const char *name;
		float x, y;
		float volume, pan_x, pan_y, filter_gain;
	} cases[] = {
		{ "50 to the right", 50, 0, 1 - 49.0f / 99, 50.0f / 128, 0, (float)std::pow(10.0, -24 * (49.0 / 99) / 20) },
		{ "200 to the right: silent, clamped to the maximum distance", 200, 0, 0, 100.0f / 128, 0, (float)std::pow(10.0, -24.0 / 20) },
		{ "50 to the left", -50, 0, 1 - 49.0f / 99, -50.0f / 128, 0, (float)std::pow(10.0, -24 * (49.0 / 99) / 20) },
		{ "inside the minimum distance, slightly in front", 0, 0.5f, 1, 0, -1.0f / 128, 1 },
		// Exactly on the listener: counts as 0.1 away, so it weighs 1.
		{ "on the listener", 0, 0, 1, 0, 0, 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID s = source_at(c.x, c.y);
		EXPECT_EQ(ss->source_play_sample(s, sample, 44100), 0);
		EXPECT_TRUE(ss->source_is_voice_active(s, 0)); // requested, before any update
		frame();
		ASSERT_TRUE(ss->source_is_voice_active(s, 0));
		// The audio server's voice of this source is the newest one: read it
		// through the mixer's channel of the only playing voice.
		AudioMixer *mixer = as()->get_mixer();
		AudioMixer::ChannelID ch = AudioMixer::INVALID_CHANNEL;
		for (uint32_t id = 0; id < (1u << 12) && ch == AudioMixer::INVALID_CHANNEL; id++)
			if (mixer->channel_is_valid(id))
				ch = id;
		ASSERT_NE(ch, (AudioMixer::ChannelID)AudioMixer::INVALID_CHANNEL);
		EXPECT_NEAR(mixer->channel_get_volume(ch), c.volume, 1e-5);
		EXPECT_NEAR(mixer->channel_get_pan(ch), c.pan_x, 1e-6);
		EXPECT_NEAR(mixer->channel_get_pan_depth(ch), c.pan_y, 1e-6);
		EXPECT_EQ(mixer->channel_get_mix_rate(ch), 44100);
		EXPECT_EQ(mixer->channel_get_filter_type(ch), AudioMixer::FILTER_HIGH_SHELF);
		EXPECT_NEAR(mixer->channel_get_filter_gain(ch), c.filter_gain, 1e-5);
		EXPECT_FLOAT_EQ(mixer->channel_get_filter_cutoff(ch), 5000);
		ss->free(s);
		audio->driver.process(64);
	}
}

TEST_F(SpatialSound2DServerSWTest, TwoListenersWeighByTheirDistance) {
	RID second = ss->listener_create();
	ss->listener_set_space(second, space);
	ss->listener_set_transform(second, Matrix32(0, Vector2(40, 0)));
	RID s = source_at(10, 0); // 10 from the first listener, 30 from the second
	ss->source_play_sample(s, sample, 44100);
	frame();
	AudioMixer *mixer = as()->get_mixer();
	AudioMixer::ChannelID ch = AudioMixer::INVALID_CHANNEL;
	for (uint32_t id = 0; id < (1u << 12) && ch == AudioMixer::INVALID_CHANNEL; id++)
		if (mixer->channel_is_valid(id))
			ch = id;
	ASSERT_NE(ch, (AudioMixer::ChannelID)AudioMixer::INVALID_CHANNEL);
	const float att1 = 1 - 9.0f / 99, att2 = 1 - 29.0f / 99;
	EXPECT_NEAR(mixer->channel_get_volume(ch), 0.25f * att1 + 0.75f * att2, 1e-5);
	// Right of the first listener, left of the second: 0.25 * 10/128 - 0.75 * 30/128.
	EXPECT_NEAR(mixer->channel_get_pan(ch), 0.25f * 10 / 128 - 0.75f * 30 / 128, 1e-5);
	ss->free(s);
	ss->free(second);
}

TEST_F(SpatialSound2DServerSWTest, NoValidRateMeansNoPlay) {
	// Without listeners the pitch factor is 0: the voice must not start at
	// full volume, untracked.
	RID other = ss->space_create();
	RID s = ss->source_create(other);
	ss->source_play_sample(s, sample, 44100);
	{
		ErrorCapture errors;
		frame();
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Invalid mix rate for voice (0) check for invalid pitch_scale param.");
	}
	EXPECT_FALSE(ss->source_is_voice_active(s, 0));
	std::vector<int32_t> out = audio->driver.process(512);
	for (int32_t v : out)
		ASSERT_EQ(v, 0);
	ss->free(other);
}

TEST_F(SpatialSound2DServerSWTest, EqualMinimumAndMaximumDistances) {
	// Equal minimum and maximum distances would divide 0 by 0.
	RID near = source_at(5, 0), far = source_at(20, 0);
	for (RID s : { near, far }) {
		ss->source_set_param(s, SS2D::SOURCE_PARAM_ATTENUATION_MIN_DISTANCE, 10);
		ss->source_set_param(s, SS2D::SOURCE_PARAM_ATTENUATION_MAX_DISTANCE, 10);
		ss->source_play_sample(s, sample, 44100);
	}
	frame();
	AudioMixer *mixer = as()->get_mixer();
	std::vector<float> volumes;
	for (uint32_t id = 0; id < (1u << 12); id++)
		if (mixer->channel_is_valid(id))
			volumes.push_back(mixer->channel_get_volume(id));
	ASSERT_EQ(volumes.size(), 2u);
	EXPECT_FLOAT_EQ(volumes[0] + volumes[1], 1); // one at 1, one at 0, no NaN
	ss->free(near);
	ss->free(far);
}

TEST_F(SpatialSound2DServerSWTest, ObjectsAndTheirFailures) {
	ErrorCapture errors;
	EXPECT_EQ(ss->room_get_param(space, SS2D::ROOM_PARAM_VOLUME_SCALE_DB), 0);
	EXPECT_EQ(ss->room_get_reverb(space), SS2D::ROOM_REVERB_HALL);
	errors.clear();
	EXPECT_EQ(ss->room_get_level(space), 0);
	ss->room_set_param(space, (SS2D::RoomParam)9, 1);
	ss->room_set_param(space, (SS2D::RoomParam)-1, 1);
	std::vector<std::string> t = errors.texts();
	ASSERT_EQ(t.size(), 4u);
	EXPECT_EQ(t[1], "Condition ' !room ' is true. returned: 0");
	EXPECT_EQ(t[2], "Index p_param out of size (ROOM_PARAM_MAX).");
	errors.clear();

	RID s = ss->source_create(space);
	EXPECT_EQ(ss->source_get_polyphony(s), 1);
	EXPECT_EQ(ss->source_play_sample(s, sample, 44100), 0);
	EXPECT_EQ(ss->source_play_sample(s, sample, 44100), 0);
	ss->source_set_polyphony(s, 3);
	EXPECT_EQ(ss->source_play_sample(s, sample, 44100), 1);
	EXPECT_EQ(ss->source_play_sample(s, sample, 44100), 2);
	EXPECT_EQ(ss->source_play_sample(s, sample, 44100), 0);
	ss->source_set_polyphony(s, 0);
	ss->source_set_polyphony(s, 40);
	t = errors.texts();
	ASSERT_EQ(t.size(), 2u);
	EXPECT_EQ(t[0], "Condition ' p_voice_count<=0 ' is true.");
	EXPECT_EQ(t[1], "Voices will be clipped to 32");
	EXPECT_EQ(ss->source_get_polyphony(s), 32);
	ss->source_set_polyphony(s, 2);
	errors.clear();
	EXPECT_FALSE(ss->source_is_voice_active(s, 2));
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Index p_voice out of size (source->voices.size()).");

	ss->source_set_transform(s, Matrix32(0, Vector2(3, 4)).scaled(Vector2(2, 2)));
	EXPECT_FLOAT_EQ(ss->source_get_transform(s).cols[0].length(), 1);

	RID room = ss->room_create();
	ss->room_set_space(room, space);
	EXPECT_EQ(ss->room_get_space(room), space);
	// Space RIDs stand for the default room.
	ss->room_set_param(space, SS2D::ROOM_PARAM_REVERB_SEND, 0.5f);
	EXPECT_FLOAT_EQ(ss->room_get_param(space, SS2D::ROOM_PARAM_REVERB_SEND), 0.5f);

	// The update reads every source's default room: it goes with its space
	// only, and the update keeps working.
	RID default_room = ss->get_default_room(space);
	errors.clear();
	ss->free(default_room);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' room->default_of.is_valid() ' is true.");
	EXPECT_EQ(ss->room_get_space(default_room), space);
	ss->source_play_sample(s, sample, 44100, 0);
	frame();
	EXPECT_TRUE(ss->source_is_voice_active(s, 0));

	ss->free(space);
	errors.clear();
	EXPECT_EQ(ss->source_get_polyphony(s), -1); // freed with its space
	EXPECT_EQ(ss->room_get_space(room), RID()); // survives in no space
	ss->free(listener);
	ss->free(listener);
	EXPECT_EQ(errors.texts().back(), "Attempt to free invalid ID");
	ss->free(room);
	space = ss->space_create();
	listener = ss->listener_create();
}

// A stream of one fixed frame that counts its calls.
class FixedStream : public AudioServer::AudioStream {
public:
	int channels;
	int32_t value;
	bool deliver = true;
	int updates = 0;
	int get_channel_count() const override { return channels; }
	void set_mix_rate(int p_rate) override {}
	bool mix(int32_t *p_buffer, int p_frames) override {
		for (int i = 0; i < p_frames * channels; i++)
			p_buffer[i] = value;
		return deliver;
	}
	void update() override { updates++; }
	FixedStream(int p_channels, int32_t p_value) :
			channels(p_channels), value(p_value) {}
};

TEST_F(SpatialSound2DServerSWTest, StreamsArePannedFilteredAndSummed) {
	std::vector<int32_t> buf(2 * 256, 77);
	EXPECT_FALSE(ss->internal_buffer_mix(buf.data(), 256)); // no streams: untouched
	EXPECT_EQ(buf[0], 77);

	FixedStream mono(1, 256 << 16);
	RID s = ss->source_create(space);
	ss->source_set_audio_stream(s, &mono);
	// Before any update: pan (0, 0), volume 1, a flat shelf: both gains 32768.
	ASSERT_TRUE(ss->internal_buffer_mix(buf.data(), 256));
	for (int i = 128; i < 256; i++) {
		EXPECT_NEAR(buf[i * 2], 256 * 32768, 32768) << i;
		EXPECT_EQ(buf[i * 2], buf[i * 2 + 1]) << i;
	}

	// Far to the right: the update pans the stream there.
	ss->source_set_transform(s, Matrix32(0, Vector2(1000, 0)));
	ss->source_set_param(s, SS2D::SOURCE_PARAM_ATTENUATION_MAX_DISTANCE, 0); // no attenuation
	ss->update(0);
	const SpatialSound2DServerSW::StreamMixState *m = ss->get_stream_mix(s);
	EXPECT_FLOAT_EQ(m->pan.x, 1);
	EXPECT_FLOAT_EQ(m->volume, 1);
	ASSERT_TRUE(ss->internal_buffer_mix(buf.data(), 256));
	EXPECT_EQ(buf[2 * 200], 0);
	EXPECT_NEAR(buf[2 * 200 + 1], 256 * 65536, 65536);

	// A stream that delivers nothing adds silence, not its old frames.
	mono.deliver = false;
	ASSERT_TRUE(ss->internal_buffer_mix(buf.data(), 256));
	for (int32_t v : buf)
		ASSERT_EQ(v, 0);

	// Three channels: nothing added, the call still mixes.
	FixedStream three(3, 1 << 20);
	ss->source_set_audio_stream(s, &three);
	ASSERT_TRUE(ss->internal_buffer_mix(buf.data(), 256));
	for (int32_t v : buf)
		ASSERT_EQ(v, 0);

	ss->source_set_audio_stream(s, nullptr);
	EXPECT_FALSE(ss->internal_buffer_mix(buf.data(), 256));
	ss->free(s);
}

// The server's stream into the audio server is active only while a source
// streams: an idle server leaves the audio server's stream thread asleep.
TEST_F(SpatialSound2DServerSWTest, ItsStreamIsActiveOnlyWhileASourceStreams) {
	struct Peek : SpatialSound2DServerSW {
		static RID stream(SpatialSound2DServerSW *p_server) { return p_server->*(&Peek::internal_audio_stream_rid); }
	};
	const RID stream = Peek::stream(ss);
	ASSERT_TRUE(stream.is_valid());
	EXPECT_FALSE(audio->server->stream_is_active(stream));

	FixedStream mono(1, 1 << 16);
	RID a = ss->source_create(space);
	RID b = ss->source_create(space);
	ss->source_set_audio_stream(a, &mono);
	EXPECT_TRUE(audio->server->stream_is_active(stream));
	ss->source_set_audio_stream(b, &mono);
	ss->source_set_audio_stream(a, nullptr);
	EXPECT_TRUE(audio->server->stream_is_active(stream)) << "b still streams";
	ss->free(b);
	EXPECT_FALSE(audio->server->stream_is_active(stream));
	ss->free(a);
}

// A source's stream changes while the audio server's stream thread updates
// the streaming sources: the change and the thread's reads are ordered by
// the server's lock (the thread sanitizer's run of this test reports any
// access outside it). The thread is woken by each mixed block.
TEST_F(SpatialSound2DServerSWTest, StreamChangesWhileTheStreamThreadUpdates) {
	struct CountingStream : AudioServer::AudioStream {
		std::atomic<int> updates{ 0 };
		int get_channel_count() const override { return 1; }
		void set_mix_rate(int p_rate) override {}
		bool mix(int32_t *p_buffer, int p_frames) override {
			memset(p_buffer, 0, sizeof(int32_t) * p_frames);
			return true;
		}
		void update() override { updates++; }
	};
	CountingStream kept, toggled;
	RID a = ss->source_create(space);
	RID b = ss->source_create(space);
	ss->source_set_audio_stream(a, &kept);
	for (int i = 0; i < 200; i++) {
		ss->source_set_audio_stream(b, i % 2 ? nullptr : &toggled);
		audio->driver.process(64);
	}
	// The thread ran meanwhile; wait for one more update after the last
	// change, then stop streaming before the streams go.
	const int seen = kept.updates.load();
	audio->driver.process(64);
	for (int spins = 0; kept.updates.load() == seen && spins < 100000000; spins++) {
		std::this_thread::yield();
	}
	EXPECT_GT(kept.updates.load(), seen);
	ss->free(a);
	ss->free(b);
}

} // namespace
