// Sound through the real audio server and mixer, captured frame by frame: a
// WAV file made by sox, loaded by the WAV loader, named in a library and
// played by a SamplePlayer; and a StreamPlayer's ring read by the server.
// The captured values are computed here from the file and the mixer's gain
// law (gain 4096 is unity; a pan of -1 puts everything on the left).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "scene/audio/sample_player.h"
#include "scene/io/resource_format_wav.h"
#include "tests/servers/audio/capture_audio_driver.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/scene_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

class AudioEndToEndTest : public SceneTest {
protected:
	TempDir dir{ "orvane_audio_e2e" };
	void SetUp() override {
		SceneTest::SetUp();
		if (!ObjectTypeDB::type_exists("SamplePlayer"))
			ObjectTypeDB::register_type<SamplePlayer>();
		if (!ObjectTypeDB::type_exists("Sample"))
			ObjectTypeDB::register_type<Sample>();
	}
};

TEST_F(AudioEndToEndTest, SamplePlayerHeardThroughTheServer) {
	REQUIRE_MACHINE_PROGRAM("sox");
	const std::string wav = dir.path("beep.wav");
	ASSERT_EQ(system(("sox -n -r 44100 -c 1 -b 16 -t wavpcm '" + wav + "' synth 300s sine 1000 vol 0.7 2>/dev/null").c_str()), 0);
	// The file's values as sox decodes them.
	const std::string raw = dir.path("beep.raw");
	ASSERT_EQ(system(("sox '" + wav + "' -t raw -e signed-integer -b 16 -L '" + raw + "' 2>/dev/null").c_str()), 0);
	std::vector<uint8_t> bytes = TempDir::read(raw);
	std::vector<int32_t> values;
	for (size_t i = 0; i + 1 < bytes.size(); i += 2)
		values.push_back((int16_t)(bytes[i] | bytes[i + 1] << 8));
	const int n = (int)values.size();
	ASSERT_GT(n, 200);
	ASSERT_LT(n, 500);

	CaptureAudio audio;
	{
		Ref<Sample> sample = ResourceFormatLoaderWAV().load(dir.spath("beep.wav"));
		ASSERT_TRUE(sample.is_valid());
		Ref<SampleLibrary> lib = memnew(SampleLibrary);
		lib->add_sample("beep", sample);
		lib->sample_set_volume_db("beep", -6);
		SamplePlayer *player = memnew(SamplePlayer);
		player->set_sample_library(lib);
		player->set_default_pan(-1);

		// Nothing plays before the play: silence.
		std::vector<int32_t> before = audio.driver.process(64);
		for (int32_t v : before)
			ASSERT_EQ(v, 0);

		SamplePlayer::VoiceID id = player->play("beep");
		EXPECT_TRUE(player->is_voice_active(id));
		// The server mixes in chunks of 512 frames and starts voices at a
		// chunk's start: the 64 frames asked before came from a chunk whose
		// other 448 frames are still to be handed out.
		const int onset = 512 - 64;
		std::vector<int32_t> out = audio.driver.process(1024);
		const float volume = (float)std::exp(-6 * 0.11512925464970228);
		const int32_t gain = (int32_t)(4096.0f * volume + 0.5f);
		EXPECT_EQ(gain, 2053);
		for (int i = 0; i < 1024; i++) {
			// From the onset on, the file's values; the frame past the end
			// repeats the last one, then silence.
			const int k = i - onset;
			const int32_t v = k < 0 ? 0 : k < n ? values[k]
			                                    : (k == n ? values[n - 1] : 0);
			ASSERT_EQ(out[i * 2], (int32_t)((uint32_t)((v * gain) >> 4) << 8)) << "left " << i;
			ASSERT_EQ(out[i * 2 + 1], 0) << "right " << i;
		}
		// The server ended the voice by itself; the player still resolves it.
		audio.driver.process(512);
		EXPECT_FALSE(player->is_voice_active(id));
		EXPECT_FLOAT_EQ(player->get_volume(id), volume);
		memdelete(player);
	}
}

} // namespace
