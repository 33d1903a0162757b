// The 3D positional sound server over the real audio server: the levels a
// voice receives (distance, cones, direction), the room a source is in, and
// the guards against bad rates, equal distances and freed default rooms.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math/face3.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "tests/servers/audio/capture_audio_driver.h"
#include "tests/support/object_test_support.h"

namespace {

typedef SpatialSoundServer SS;

// Each test gets a new audio server and a spatial server on top of it, with one space and one
// listener. The listener is never moved, so the positions the tests use are also offsets from the
// listener.
class SpatialSoundServerSWTest : public ObjectTest {
protected:
	CaptureAudio *audio = nullptr;
	SpatialSoundServerSW *ss = nullptr;
	RID space, listener, sample;

	void SetUp() override {
		ObjectTest::SetUp();
		audio = new CaptureAudio();
		ss = memnew(SpatialSoundServerSW);
		ss->init();
		space = ss->space_create();
		listener = ss->listener_create();
		ss->listener_set_space(listener, space);
		// The 44100 samples outlast the few 64-frame blocks a test mixes, so the voice is still
		// playing when its channel is read.
		sample = audio->pcm16(std::vector<int16_t>(44100, 1000));
	}
	void TearDown() override {
		// Teardown runs against the setup: the spatial server goes first, and the sample is freed
		// while the audio server that owns it can still be reached through audio.
		ss->finish();
		memdelete(ss);
		audio->server->free(sample);
		delete audio;
		ObjectTest::TearDown();
	}

	RID source_at(const Vector3 &p_pos) {
		RID s = ss->source_create(space);
		ss->source_set_transform(s, Transform(Matrix3(), p_pos));
		return s;
	}
	void frame() {
		ss->update(1.0f / 60);
		// The levels set by the update are read back from the mixer, so a block has to be mixed
		// before a test looks at them.
		audio->driver.process(64);
	}
	// Returns the lowest valid channel among the 4096 IDs it tries, or INVALID_CHANNEL. It does
	// not notice a second voice, so a test must keep just one sounding.
	AudioMixer::ChannelID only_channel() {
		AudioMixer *mixer = audio->server->get_mixer();
		for (uint32_t id = 0; id < (1u << 12); id++)
			if (mixer->channel_is_valid(id))
				return id;
		return AudioMixer::INVALID_CHANNEL;
	}
};

TEST_F(SpatialSoundServerSWTest, VoicesGetDistanceConesAndDirection) {
	// The excess angle is 90 - 60 = 30 of the 120 degrees left outside the cone. That gives
	// sin(22.5 degrees) = 0.383, so -2.3 of the -6 dB, a factor of about 0.768.
	const float behind_cone = (float)std::pow(10.0, -6 * std::sin(30.0 / 120 * M_PI / 2) / 20); // 90 degrees off a 60-degree cone
	struct Case {
		const char *name;
		Vector3 pos;
		// The volumes follow 1 - (distance - 1) / 99, so 50 away gives 0.505. The cone factor goes
		// into the filter gain alone and leaves the volume as it is.
		float volume, pan, depth, height, cone;
	} cases[] = {
		{ "50 to the right", Vector3(50, 0, 0), 1 - 49.0f / 99, 1, 0, 0, behind_cone },
		{ "10 in front: inside the reception cone", Vector3(0, 0, -10), 1 - 9.0f / 99, 0, 0, -1, 1 },
		// No direction: its cosine to the listener's axis is 0, outside the cone.
		{ "on the listener: weighs 1", Vector3(0, 0, 0), 1, 0, 0, 0, behind_cone },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID s = source_at(c.pos);
		ss->source_play_sample(s, sample, 44100);
		frame();
		AudioMixer *mixer = audio->server->get_mixer();
		AudioMixer::ChannelID ch = only_channel();
		ASSERT_NE(ch, (AudioMixer::ChannelID)AudioMixer::INVALID_CHANNEL);
		EXPECT_NEAR(mixer->channel_get_volume(ch), c.volume, 1e-5);
		EXPECT_NEAR(mixer->channel_get_pan(ch), c.pan, 1e-6);
		EXPECT_NEAR(mixer->channel_get_pan_depth(ch), c.depth, 1e-6);
		EXPECT_NEAR(mixer->channel_get_pan_height(ch), c.height, 1e-6);
		const double att = c.volume;
		// The filter loses up to 24 dB as the attenuation falls to 0. At 50 away that is -24 *
		// 0.495 = -11.9 dB, or 0.255, and the cone's 0.768 brings it to about 0.196.
		const double hf = std::pow(10.0, -24 * (1 - att) / 20);
		EXPECT_NEAR(mixer->channel_get_filter_gain(ch), hf * c.cone, 1e-5);
		EXPECT_EQ(mixer->channel_get_mix_rate(ch), 44100);
		ss->free(s);
		// Mixing a block after the free lets the old channel go; otherwise only_channel could find
		// it again in the next case.
		audio->driver.process(64);
	}
	// A cosine of -1 is 180 degrees, the far end of the range outside the cone, so the whole -6 dB
	// applies.
	EXPECT_FLOAT_EQ(SpatialSoundServerSW::_get_attenuation(-1, 60, -6), (float)std::pow(10.0, -6.0 / 20));
	// A 180-degree cone leaves no range outside it: the result must be 1, not a division by 180 -
	// 180.
	EXPECT_FLOAT_EQ(SpatialSoundServerSW::_get_attenuation(-1, 180, -6), 1);
}

TEST_F(SpatialSoundServerSWTest, TheHighestRoomAroundTheSourceGivesItsAcoustics) {
	// A box of 20 around the origin, as the faces of a convex solid.
	DVector<Face3> faces;
	const Vector3 corners[8] = { Vector3(-10, -10, -10), Vector3(10, -10, -10), Vector3(10, 10, -10), Vector3(-10, 10, -10),
		Vector3(-10, -10, 10), Vector3(10, -10, 10), Vector3(10, 10, 10), Vector3(-10, 10, 10) };
	const int quads[6][4] = { { 0, 3, 2, 1 }, { 4, 5, 6, 7 }, { 0, 1, 5, 4 }, { 2, 3, 7, 6 }, { 1, 2, 6, 5 }, { 0, 4, 7, 3 } };
	for (const auto &q : quads) {
		// Both triangles share the diagonal from q[0] to q[2] and run against the order of the
		// quad's corners. The winding decides which side the tree takes as inside, which the two
		// assertions below check before the box is used.
		faces.push_back(Face3(corners[q[0]], corners[q[2]], corners[q[1]]));
		faces.push_back(Face3(corners[q[0]], corners[q[3]], corners[q[2]]));
	}
	BSP_Tree box(faces);
	ASSERT_TRUE(box.point_is_inside(Vector3(0, 0, 0)));
	ASSERT_FALSE(box.point_is_inside(Vector3(15, 0, 0)));
	RID room = ss->room_create();
	ss->room_set_bounds(room, box);
	ss->room_set_space(room, space);
	ss->room_set_param(room, SS::ROOM_PARAM_VOLUME_SCALE_DB, -20);
	// The bounds move with the room: the box now covers x from 90 to 110, so 100 is inside and 150
	// is outside.
	ss->room_set_transform(room, Transform(Matrix3(), Vector3(100, 0, 0)));

	RID inside = source_at(Vector3(100, 0, 0)); // 100 away: attenuation off
	ss->source_set_param(inside, SS::SOURCE_PARAM_ATTENUATION_MAX_DISTANCE, 0);
	ss->source_play_sample(inside, sample, 44100);
	frame();
	AudioMixer *mixer = audio->server->get_mixer();
	AudioMixer::ChannelID ch = only_channel();
	ASSERT_NE(ch, (AudioMixer::ChannelID)AudioMixer::INVALID_CHANNEL);
	EXPECT_NEAR(mixer->channel_get_volume(ch), 0.1f, 1e-5); // -20 dB from the room

	// The same voice keeps playing, so the change of level on ch shows that the room is looked up
	// again at each update.
	ss->source_set_transform(inside, Transform(Matrix3(), Vector3(150, 0, 0))); // outside it
	frame();
	EXPECT_NEAR(mixer->channel_get_volume(ch), 1, 1e-5); // the default room
	ss->free(inside);
	ss->free(room);
}

TEST_F(SpatialSoundServerSWTest, BadRatesEqualDistancesAndDefaultRooms) {
	RID s = source_at(Vector3(5, 0, 0));
	// A pitch scale of 0 makes the voice's rate 44100 * 0 = 0, which the update must refuse with a
	// single error.
	ss->source_set_param(s, SS::SOURCE_PARAM_PITCH_SCALE, 0);
	ss->source_play_sample(s, sample, 44100);
	{
		ErrorCapture errors;
		frame();
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Invalid mix rate for voice (0) check for invalid pitch_scale param.");
	}
	// Never started: nothing sounds.
	EXPECT_FALSE(ss->source_is_voice_active(s, 0));
	EXPECT_EQ(only_channel(), (AudioMixer::ChannelID)AudioMixer::INVALID_CHANNEL);

	// Equal minimum and maximum distances would divide 0 by 0.
	ss->source_set_param(s, SS::SOURCE_PARAM_PITCH_SCALE, 1);
	// The source is 5 away, nearer than the shared distance of 10, so it is expected at full
	// volume.
	ss->source_set_param(s, SS::SOURCE_PARAM_ATTENUATION_MIN_DISTANCE, 10);
	ss->source_set_param(s, SS::SOURCE_PARAM_ATTENUATION_MAX_DISTANCE, 10);
	ss->source_play_sample(s, sample, 44100);
	frame();
	AudioMixer::ChannelID ch = only_channel();
	ASSERT_NE(ch, (AudioMixer::ChannelID)AudioMixer::INVALID_CHANNEL);
	EXPECT_FLOAT_EQ(audio->server->get_mixer()->channel_get_volume(ch), 1);

	// The update reads the default room: it goes with its space only.
	RID default_room = ss->get_default_room(space);
	{
		ErrorCapture errors;
		ss->free(default_room);
		ASSERT_EQ(errors.count(), 1u);
	}
	frame();
	EXPECT_TRUE(ss->source_is_voice_active(s, 0));
	ss->free(s);
}

} // namespace
