// A SamplePlayer2D heard through the real audio server and 2D spatial sound
// server, captured frame by frame: where the sound starts, how it is panned
// and how far it is attenuated, against values computed here from the
// server's distance law (full volume inside the minimum distance, falling
// linearly to 0 at the maximum) and its linear pan law. The sample is a
// constant, which the distance filter (a high shelf) leaves as it is.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "scene/2d/sample_player_2d.h"
#include "tests/scene/2d/tree_2d_test.h"
#include "tests/servers/audio/capture_audio_driver.h"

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

TEST_F(Sound2DEndToEndTest, OnsetPanAndAttenuation) {
	CaptureAudio audio;
	ss2->init();
	root()->set_as_audio_listener_2d(true);
	// The listener is the centre of the 320 x 240 screen; the pan range its
	// width.
	const Vector2 listener(160, 120);
	const float pan_range = 320;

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

	SamplePlayer2D *p = memnew(SamplePlayer2D);
	p->set_sample_library(lib);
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
	ss2->finish();
}

} // namespace
