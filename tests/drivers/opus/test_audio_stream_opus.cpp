// What the Opus playback adds to the shared file-stream body (see
// tests/drivers/audio/test_file_stream_playback.cpp): positions that count
// the pre-skip, and chained files whose links differ.

#include <gtest/gtest.h>

#include "drivers/opus/audio_stream_opus.h"
#include "tests/drivers/audio/stream_files.h"
#include "tests/support/core_test_support.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/object_test_support.h"

using namespace compressed_audio;

class AudioStreamOpusTest : public ::testing::Test {
protected:
	StreamFiles *files = nullptr;

	void SetUp() override {
		object_test_setup(); // playbacks are objects
		REQUIRE_MACHINE_PROGRAM("sox");
		REQUIRE_MACHINE_PROGRAM("opusenc");
		REQUIRE_MACHINE_PROGRAM("opusdec");
		files = &StreamFiles::get();
		ASSERT_NE(files->opus, "");
		ASSERT_NE(files->opus_mono_then_stereo, "");
	}

	static int pre_skip_of(const std::string &p_path) {
		// The identification header: "OpusHead" at byte 28 of the first
		// page, the pre-skip 10 bytes into it, little-endian.
		std::vector<uint8_t> b = read_file(p_path);
		EXPECT_GT(b.size(), 40u);
		EXPECT_EQ(memcmp(&b[28], "OpusHead", 8), 0);
		return b[38] | (b[39] << 8);
	}
};

TEST_F(AudioStreamOpusTest, PositionsCountThePreSkip) {
	int pre_skip = pre_skip_of(files->opus);
	ASSERT_GT(pre_skip, 0);
	Ref<AudioStreamPlaybackOpus> pb = memnew(AudioStreamPlaybackOpus);
	ASSERT_EQ(pb->set_file(StreamFiles::to_string(files->opus)), OK);
	// 48 kHz whatever rate the header names (the tone was 44100 Hz).
	EXPECT_EQ(pb->get_mix_rate(), 48000);
	pb->play(0);
	EXPECT_FLOAT_EQ(pb->get_pos(), (float)(pre_skip / 48000.0));
	// seek_pos and play(t) take the time as given, without the pre-skip.
	pb->play(2.5f);
	EXPECT_FLOAT_EQ(pb->get_pos(), 2.5f);
	EXPECT_TRUE(pb->is_paused());
	pb->set_paused(false);
	EXPECT_FALSE(pb->is_paused());
}

// The first link sets the layout for good. A later link with another channel
// count stops playback there: its frames would not fit the ring sized for
// the first one (read into a buffer sized for it they overflowed it).
TEST_F(AudioStreamOpusTest, ChainedLinksOfAnotherChannelCountStop) {
	Ref<AudioStreamPlaybackOpus> pb = memnew(AudioStreamPlaybackOpus);
	ASSERT_EQ(pb->set_file(StreamFiles::to_string(files->opus_mono_then_stereo)), OK);
	EXPECT_EQ(pb->get_channels(), 1);
	pb->play(0);
	ErrorCapture errors;
	int total = 0;
	for (int calls = 0; calls < 100 && pb->is_playing(); calls++) {
		// Exactly the room a mono ring offers, so that a stereo write past it
		// is caught by the address checker.
		std::vector<int16_t> buf(4096);
		total += pb->mix(buf.data(), 4096);
	}
	EXPECT_FALSE(pb->is_playing());
	// The whole mono link (1 s), nothing of the stereo one.
	EXPECT_EQ(total, 48000);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "A link of " + files->opus_mono_then_stereo + " has another channel count or rate than the first one; playback stops there.");
	EXPECT_EQ(pb->get_channels(), 1);

	// Links of the same layout play through.
	ASSERT_NE(files->opus_stereo_twice, "");
	Ref<AudioStreamPlaybackOpus> twice = memnew(AudioStreamPlaybackOpus);
	ASSERT_EQ(twice->set_file(StreamFiles::to_string(files->opus_stereo_twice)), OK);
	EXPECT_NEAR(twice->get_length(), 2.0, 0.001);
	twice->play(0);
	errors.clear();
	total = 0;
	while (twice->is_playing()) {
		std::vector<int16_t> buf(2 * 4096);
		total += twice->mix(buf.data(), 4096);
	}
	EXPECT_EQ(total, 96000);
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(twice->get_loop_count(), 1);
}
