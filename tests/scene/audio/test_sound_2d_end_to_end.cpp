// A SamplePlayer2D heard through the real audio server and 2D spatial sound
// server, captured frame by frame: where the sound starts, how it is panned
// and how far it is attenuated, against values computed here from the
// server's distance law (full volume inside the minimum distance, falling
// linearly to 0 at the maximum) and its linear pan law. The sample is a
// constant, which the distance filter (a high shelf) leaves as it is.
// Twice: on a capture driver, block by block, and through the real ALSA
// driver writing to a file plugin, as a game plays it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "drivers/alsa/audio_driver_alsa.h"
#include "scene/2d/sample_player_2d.h"
#include "tests/scene/2d/tree_2d_test.h"
#include "tests/servers/audio/capture_audio_driver.h"
#include "tests/support/alsa_file_capture.h"

namespace {

class Sound2DEndToEndTest : public Tree2DTest {
protected:
	void SetUp() override {
		Tree2DTest::SetUp();
		if (!ObjectTypeDB::type_exists("SamplePlayer2D"))
			ObjectTypeDB::register_type<SamplePlayer2D>();
	}
};

// The left and right output of the last frame of a block, after the
// filter and the volume ramp have settled.
std::pair<int32_t, int32_t> settled(CaptureAudio &p_audio) {
	std::vector<int32_t> out = p_audio.driver.process(2048);
	return std::make_pair(out[2046] >> 8, out[2047] >> 8);
}

// A looping constant of 8000 in a library, as "tone".
Ref<SampleLibrary> constant_tone() {
	Ref<Sample> sample = memnew(Sample);
	sample->create(Sample::FORMAT_PCM16, false, 64);
	DVector<uint8_t> bytes;
	for (int i = 0; i < 64; i++) {
		bytes.push_back(0x40); // 8000 = 0x1F40
		bytes.push_back(0x1F);
	}
	sample->set_data(bytes);
	sample->set_loop_format(Sample::LOOP_FORWARD);
	sample->set_loop_begin(0);
	sample->set_loop_end(64);
	Ref<SampleLibrary> lib = memnew(SampleLibrary);
	lib->add_sample("tone", sample);
	return lib;
}

TEST_F(Sound2DEndToEndTest, OnsetPanAndAttenuation) {
	CaptureAudio audio;
	ss2->init();
	root()->set_as_audio_listener_2d(true);
	// The listener is the centre of the 320 x 240 screen; the pan range its
	// width.
	const Vector2 listener(160, 120);
	const float pan_range = 320;

	SamplePlayer2D *p = memnew(SamplePlayer2D);
	p->set_sample_library(constant_tone());
	p->set_pos(listener + Vector2(-50, 0));
	root()->add_child(p);
	frame();

	// Before the play: silence. The play starts at the next chunk.
	std::vector<int32_t> before = audio.driver.process(512);
	for (int32_t v : before)
		ASSERT_EQ(v, 0);
	EXPECT_EQ(p->play("tone"), 0);
	ss2->update(0);
	std::vector<int32_t> first = audio.driver.process(512);
	EXPECT_NE(first[0], 0); // the sound starts with the chunk

	// 50 units to the left, default distances 1 and 2048 (attenuation
	// scale 1): volume 1 - 49/2047, pan x = -50/320.
	const double att = 1.0 - 49.0 / 2047.0;
	const double px = (1.0 + (-50.0 / pan_range)) * 0.5;
	std::pair<int32_t, int32_t> lr = settled(audio);
	const double left = 8000.0 * 4096.0 * (1 - px) * att / 16.0;
	const double right = 8000.0 * 4096.0 * px * att / 16.0;
	EXPECT_NEAR(lr.first, left, left * 0.002 + 2);
	EXPECT_NEAR(lr.second, right, right * 0.002 + 2);
	EXPECT_GT(lr.first, lr.second); // heard more on the left

	// Ten times as far to the right: quieter, and on the right.
	p->set_pos(listener + Vector2(500, 0));
	frame();
	ss2->update(0);
	audio.driver.process(512);
	lr = settled(audio);
	const double att2 = 1.0 - 499.0 / 2047.0;
	const double px2 = (1.0 + 1.0) * 0.5; // beyond the pan range: fully right
	EXPECT_NEAR(lr.second, 8000.0 * 4096.0 * px2 * att2 / 16.0, 8000.0 * 4096.0 * att2 / 16.0 * 0.002 + 2);
	EXPECT_NEAR(lr.first, 0, 2);

	p->stop_all();
	ss2->update(0);
	memdelete(p);
	end_tree();
	ss2->finish();
}

// The same scene through the ALSA driver's own thread into a file: the
// captured stream is silent up to the onset, holds the panned and
// attenuated level once the filter has settled, and the level after a move
// once the update has reached the sound thread. The 16-bit output is the
// 24-bit mix's upper bits.
TEST_F(Sound2DEndToEndTest, HeardThroughTheAlsaDriver) {
	AlsaFileCapture capture;
	ASSERT_TRUE(capture.make_dir());
	ASSERT_TRUE(capture.use_fifo_device());
	AlsaAudio audio;
	ASSERT_EQ(audio.start(), OK);
	ss2->init();
	root()->set_as_audio_listener_2d(true);
	const Vector2 listener(160, 120);

	SamplePlayer2D *p = memnew(SamplePlayer2D);
	p->set_sample_library(constant_tone());
	p->set_pos(listener + Vector2(-50, 0));
	root()->add_child(p);
	frame();
	EXPECT_EQ(p->play("tone"), 0);
	ss2->update(0);

	// 50 to the left: volume 1 - 49/2047, pan x = -50/320 (see above).
	const double att = 1.0 - 49.0 / 2047.0;
	const double px = (1.0 - 50.0 / 320.0) * 0.5;
	const double left = 8000.0 * 4096.0 * (1 - px) * att / 16.0 / 256.0;
	const double right = 8000.0 * 4096.0 * px * att / 16.0 / 256.0;
	const size_t settle = 4096 * 2; // values: the filter's and ramp's chunk
	capture.wait_until([&](const std::vector<int16_t> &p_s) { return first_sound(p_s) + settle + 2048 * 2 <= p_s.size(); });
	std::vector<int16_t> s = capture.samples();
	const size_t onset = first_sound(s);
	ASSERT_LT(onset, s.size());
	EXPECT_EQ(onset % 2, 0u) << "the sound starts on a whole frame";
	ASSERT_GE(s.size(), onset + settle + 2048 * 2);
	for (size_t i = onset + settle; i < onset + settle + 2048 * 2; i += 2) {
		ASSERT_NEAR(s[i], left, left * 0.002 + 1) << "frame " << (i - onset) / 2;
		ASSERT_NEAR(s[i + 1], right, right * 0.002 + 1) << "frame " << (i - onset) / 2;
	}

	// Moved far to the right: the new level arrives with a later chunk and
	// holds; nothing is heard on the left.
	p->set_pos(listener + Vector2(500, 0));
	frame();
	ss2->update(0);
	const double att2 = 1.0 - 499.0 / 2047.0;
	const double right2 = 8000.0 * 4096.0 * att2 / 16.0 / 256.0;
	auto moved = [&](const std::vector<int16_t> &p_s) {
		size_t n = 0;
		for (size_t i = 0; i + 1 < p_s.size(); i += 2)
			n = (p_s[i] == 0 && std::fabs(p_s[i + 1] - right2) <= right2 * 0.002 + 1) ? n + 1 : 0;
		return n >= 2048;
	};
	capture.wait_until(moved);
	EXPECT_TRUE(moved(capture.samples())) << "no run of 2048 frames at the new level";

	p->stop_all();
	ss2->update(0);
	memdelete(p);
	end_tree();
	ss2->finish();
	audio.finish();
	capture.stop_draining();
}

} // namespace
