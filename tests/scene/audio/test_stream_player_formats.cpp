// Compressed streams played by a StreamPlayer in a scene tree through the
// real audio server and mixer, captured frame by frame: a Musepack file made
// here by mpcenc (44100 Hz stereo, so the server's resampler passes frames
// through) heard exactly as the playback decodes it, times the stream gain;
// and Speex files at 8000 and 32000 Hz (one packet of 160 or 640 frames as
// the ring's minimum) heard at the tone's level to their end, then silence.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/message_queue.h"
#include "drivers/mpc/audio_stream_mpc.h"
#include "drivers/speex/audio_stream_speex.h"
#include "scene/audio/stream_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/scene/2d/canvas_recording_server.h"
#include "tests/scene/audio/sound_scene_test.h"
#include "tests/servers/audio/capture_audio_driver.h"
#include "tests/support/audio_test_servers.h"
#include "tests/support/compressed_audio_fixtures.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/scene_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ca = compressed_audio;

class StreamPlayerFormatsTest : public SoundSceneTest {
protected:
	TempDir dir{ "orvane_stream_formats" };

	void SetUp() override {
		SoundSceneTest::SetUp();
		if (!ObjectTypeDB::type_exists("StreamPlayer"))
			ObjectTypeDB::register_type<StreamPlayer>();
	}
	// A sox tone encoded by the format's encoder; empty when a tool failed.
	std::string encode(ca::Format p_format, const ca::Tone &p_tone, const char *p_name, const std::vector<std::string> &p_args = {}) {
		const std::string out = dir.path(p_name);
		return ca::make_encoded_tone(p_format, p_tone, out, nullptr, p_args) ? out : "";
	}
};

TEST_F(StreamPlayerFormatsTest, MusepackHeardAsDecoded) {
	REQUIRE_MACHINE_PROGRAM("sox");
	REQUIRE_MACHINE_PROGRAM("mpcenc");
	// Longer than the ring (half a second), so it still plays after the
	// first fill.
	ca::Tone tone;
	tone.seconds = 1.5;
	const std::string path = encode(ca::Format::MUSEPACK, tone, "tone.mpc");
	ASSERT_NE(path, "");
	Ref<AudioStreamMPC> stream = memnew(AudioStreamMPC);
	stream->set_file(String::utf8(path.c_str()));

	// What the playback decodes, mixed straight.
	std::vector<int16_t> decoded;
	{
		Ref<AudioStreamPlayback> pb = stream->instance_playback();
		std::vector<int16_t> buf(2 * 8192);
		pb->play(0);
		while (pb->is_playing()) {
			const int n = pb->mix(buf.data(), 8192);
			decoded.insert(decoded.end(), buf.begin(), buf.begin() + 2 * n);
		}
	}
	ASSERT_GT(decoded.size(), 2u * 4096);

	CaptureAudio audio;
	StreamPlayer *player = memnew(StreamPlayer); // registers with the real server
	player->set_stream(stream);
	tree->get_root()->add_child(player);
	player->play();
	ASSERT_TRUE(player->is_playing());
	const std::vector<int32_t> out = audio.driver.process(4096);
	// The stream gain: the global stream scale (1), the server's stream
	// level (0.3) and the node's volume (1) on a unit of 4096, applied to the
	// 16-bit value at 4 bits of headroom; the reader starts one frame into
	// the ring.
	const int64_t gain = (int64_t)(1.0f * 0.3f * 1.0f * 4096);
	for (int k = 0; k < 4096; k++) {
		for (int c = 0; c < 2; c++) {
			const int v = decoded[(size_t)(k + 1) * 2 + c];
			const int32_t add = (int32_t)(((int64_t)(v * 16) * gain) >> 8);
			ASSERT_EQ(out[k * 2 + c], (int32_t)((uint32_t)add << 8)) << "frame " << k << " channel " << c;
		}
	}
	player->stop();
	memdelete(player);
}

TEST_F(StreamPlayerFormatsTest, SpeexPlaysToItsEndAndStops) {
	REQUIRE_MACHINE_PROGRAM("sox");
	REQUIRE_MACHINE_PROGRAM("speexenc");
	struct Case {
		const char *name;
		int rate;
		std::vector<std::string> args;
	};
	const Case cases[] = {
		{ "narrow.spx", 8000, {} },
		{ "ultra.spx", 32000, { "--ultra-wideband" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ca::Tone tone;
		tone.rate = c.rate;
		tone.channels = 1;
		tone.seconds = 0.3;
		tone.freqs = { 1000.0 };
		tone.amplitude = 0.7;
		const std::string path = encode(ca::Format::SPEEX, tone, c.name, c.args);
		ASSERT_NE(path, "");
		Ref<AudioStreamSpeex> stream = memnew(AudioStreamSpeex);
		stream->set_file(String::utf8(path.c_str()));

		CaptureAudio audio;
		StreamPlayer *player = memnew(StreamPlayer);
		player->set_stream(stream);
		tree->get_root()->add_child(player);
		// The first fill holds the whole 0.3 s: the playback has ended by
		// the time play returns, and the ring plays on.
		player->play();
		EXPECT_FALSE(player->is_playing());
		// In chunks of 1024 frames at 44100 Hz: the tone (its peak near
		// 0.7 x 0.3 of full scale), then silence once the ring drained.
		int32_t peak = 0;
		for (int chunk = 0; chunk < 20; chunk++) {
			for (int32_t v : audio.driver.process(1024))
				peak = std::max(peak, std::abs(v >> 8));
			MessageQueue::get_singleton()->flush();
		}
		for (int32_t v : audio.driver.process(1024))
			ASSERT_EQ(v, 0);
		const int full = (32767 * 16 * (int)(0.3f * 4096)) >> 8;
		EXPECT_GT(peak, full * 0.7 * 0.6);
		EXPECT_LT(peak, full * 0.7 * 1.4);
		memdelete(player);
	}
}

} // namespace
