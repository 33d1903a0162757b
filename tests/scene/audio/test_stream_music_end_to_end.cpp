// Music through the whole engine path: an Ogg Vorbis file made by sox and
// oggenc, loaded by its loader, played by a StreamPlayer in a scene tree,
// decoded on the audio server's stream thread into the player's ring, mixed
// by the real server and written by the ALSA driver to a file plugin (its
// FIFO drained by the test, which paces the driver). What comes out must be
// oggdec's decode of the same file, found at some onset, at the server's
// stream level: the server reads the ring at the file's own rate, so no
// resampling changes the values.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "core/message_queue.h"
#include "drivers/alsa/audio_driver_alsa.h"
#include "drivers/vorbis/audio_stream_ogg_vorbis.h"
#include "scene/audio/stream_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/scene/2d/canvas_recording_server.h"
#include "tests/support/alsa_file_capture.h"
#include "tests/support/audio_test_servers.h"
#include "tests/support/compressed_audio_fixtures.h"
#include "tests/support/core_test_support.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/scene_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace compressed_audio;

class StreamMusicEndToEndTest : public SceneTest {};

TEST_F(StreamMusicEndToEndTest, OggVorbisMusicHeardThroughAlsa) {
	REQUIRE_MACHINE_PROGRAM("sox");
	REQUIRE_MACHINE_PROGRAM("oggenc");
	REQUIRE_MACHINE_PROGRAM("oggdec");
	TempDir dir{ "orvane_music_e2e" };
	Tone tone;
	tone.seconds = 2;
	tone.freqs = { 440.0, 550.0 };
	Pcm ref;
	ASSERT_TRUE(make_encoded_tone(Format::VORBIS, tone, dir.path("music.ogg"), &ref));
	ASSERT_EQ(ref.frames(), 88200);

	static bool registered = false;
	if (!registered) {
		registered = true;
		ObjectTypeDB::register_type<StreamPlayer>();
		if (!ObjectTypeDB::type_exists("AudioStream"))
			ObjectTypeDB::register_virtual_type<AudioStream>();
		if (!ObjectTypeDB::type_exists("AudioStreamPlayback"))
			ObjectTypeDB::register_virtual_type<AudioStreamPlayback>();
		ObjectTypeDB::register_type<AudioStreamOGGVorbis>();
		ObjectTypeDB::register_virtual_type<AudioStreamPlaybackOGGVorbis>();
	}

	// Up to 4 s of output.
	AlsaFileCapture capture((size_t)4 * 44100 * 4);
	ASSERT_TRUE(capture.make_dir());
	ASSERT_TRUE(capture.use_fifo_device());
	AlsaAudio audio;
	ASSERT_EQ(audio.start(), OK);
	ASSERT_EQ(audio.driver->get_mix_rate(), 44100);
	RecordingRasterizer rasterizer;
	CanvasRecordingServer *vs = memnew(CanvasRecordingServer(&rasterizer));
	Physics2DServerSW *ps2 = memnew(Physics2DServerSW);
	PhysicsServerSW *ps = memnew(PhysicsServerSW);
	TestSpatialSound2DServer *ss2 = memnew(TestSpatialSound2DServer);
	TestSpatialSoundServer *ss = memnew(TestSpatialSoundServer);
	SceneTree *tree = memnew(SceneTree);
	tree->init();

	{
		ResourceFormatLoaderAudioStreamOGGVorbis loader;
		Ref<AudioStream> music = loader.load(dir.spath("music.ogg"));
		ASSERT_TRUE(music.is_valid());
		StreamPlayer *player = memnew(StreamPlayer);
		tree->get_root()->add_child(player);
		player->set_stream(music);
		player->play(0);
		EXPECT_TRUE(player->is_playing());
		// Until the whole file and some silence after it came out (bounded:
		// a broken path fails instead of hanging).
		const size_t want = (size_t)(88200 + 44100) * 4;
		for (int i = 0; i < 20000 && capture.byte_count() < want; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
			MessageQueue::get_singleton()->flush();
		}
		player->stop();
		tree->get_root()->remove_child(player);
		memdelete(player);
	}
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	memdelete(ss);
	memdelete(ss2);
	memdelete(ps);
	memdelete(ps2);
	memdelete(vs);
	audio.finish();
	// The driver has stopped writing: the FIFO can close.
	capture.stop_draining();

	Pcm out;
	out.rate = 44100;
	out.channels = 2;
	out.samples = capture.samples();
	ASSERT_GE(out.frames(), 88200);
	// The server mixes streams at 0.3 of their level (its stream volume).
	Pcm expect = ref;
	for (int16_t &v : expect.samples)
		v = (int16_t)std::lround(v * 0.3);
	// The onset: the first frame that is not silent. The tone starts at 0,
	// so the file's first frame may be silent too: the best shift near it.
	const int onset = (int)(first_sound(out.samples) / 2);
	const int from = std::max(0, onset - 128);
	Alignment a = best_alignment(expect.slice(0, 44100), out.slice(from, 44100 + 256), 128);
	const int start = from + a.shift;
	// The first frame out is the ring's guard frame and the server fades a
	// stream out over its last frames: compare what lies between.
	const int tail = 256;
	Comparison c = compare(expect.slice(1, 88200 - 1 - tail), out.slice(start + 1, 88200 - 1 - tail));
	EXPECT_EQ(c.frames, 88200 - 1 - tail);
	// The server's gain is 0.3 in fixed point (0.2996 measured): a few
	// steps at the peaks, far above what one frame off would give (25 dB).
	EXPECT_LE(c.max_diff, 8);
	EXPECT_GT(c.snr_db, 55.0);
	// Then, past the frame after the last, silence: the player stopped at the
	// end of the file.
	Pcm after = out.slice(start + 88200 + 2, -1);
	EXPECT_EQ(after.samples, std::vector<int16_t>(after.samples.size(), 0));
}

} // namespace
