// VideoPlayer driving a small test stream in a running scene tree: what it
// calls on the stream and when, its texture and minimum size, the drawn
// rectangle and the size line, and the volume conversions.

#include <gtest/gtest.h>

#include <cmath>

#include "scene/2d/node_2d.h"
#include "scene/gui/video_player.h"
#include "tests/scene/2d/tree_2d_test.h"
#include "tests/support/core_test_support.h"

namespace {

typedef std::vector<std::string> Log;

// Plays pictures of 4 x 2 pixels, one per pop; records every call.
class TestVideoStream : public VideoStream {
	OV_CLASS(TestVideoStream, VideoStream);

public:
	Log calls;
	bool playing = false;
	int popped = 0;

	void stop() override {
		calls.push_back("stop");
		playing = false;
	}
	void play() override {
		calls.push_back("play");
		playing = true;
	}
	bool is_playing() const override { return playing; }
	void set_paused(bool p_paused) override { calls.push_back(p_paused ? "set_paused 1" : "set_paused 0"); }
	void set_loop(bool p_enable) override { calls.push_back(p_enable ? "set_loop 1" : "set_loop 0"); }
	float get_pos() const override { return popped * 0.5f; }
	int get_pending_frame_count() const override { return 1; }
	void pop_frame(Ref<ImageTexture> p_frame) override {
		calls.push_back("pop_frame");
		popped++;
		p_frame->create_from_image(Image(4, 2, false, Image::FORMAT_RGBA), 0);
	}
	Image peek_frame() const override { return Image(); }
	void set_audio_track(int p_idx) override {}
	void update(float p_delta) override { calls.push_back("update " + std::to_string((int)std::lround(p_delta * 60))); }
};

class VideoPlayerTest : public Tree2DTest {
protected:
	// The real canvas server: controls set custom rectangles.
	VideoPlayerTest() { record_canvas = false; }

	void SetUp() override {
		Tree2DTest::SetUp();
		if (!ObjectTypeDB::type_exists("Control"))
			ObjectTypeDB::register_type<Control>();
		if (!ObjectTypeDB::type_exists("VideoPlayer")) {
			ObjectTypeDB::register_type<VideoPlayer>();
			ObjectTypeDB::register_virtual_type<VideoStream>();
			ObjectTypeDB::register_type<TestVideoStream>();
		}
	}
	Ref<TestVideoStream> make_stream() { return Ref<TestVideoStream>(memnew(TestVideoStream)); }
};

TEST_F(VideoPlayerTest, NewPlayerAndVolumes) {
	VideoPlayer *v = memnew(VideoPlayer);
	EXPECT_EQ(v->get_stream_name(), "<No Stream>");
	EXPECT_EQ(v->get_stream_pos(), 0);
	EXPECT_FALSE(v->is_playing());
	EXPECT_TRUE(v->has_expand());
	EXPECT_EQ(v->get_volume(), 1);
	EXPECT_EQ(v->get_minimum_size(), Size2());
	struct Case {
		float db;
		float volume;
	};
	const Case cases[] = { { 0, 1 }, { -6, (float)std::exp(-6 * 0.11512925464970228) }, { -79, (float)std::exp(-79 * 0.11512925464970228) }, { -79.5, 0 } };
	for (const Case &c : cases) {
		v->set_volume_db(c.db);
		EXPECT_EQ(v->get_volume(), c.volume) << c.db;
	}
	EXPECT_EQ(v->get_volume_db(), -80);
	v->set_volume(0.5);
	EXPECT_NEAR(v->get_volume_db(), -6.0206, 1e-4);
	v->set_volume(2);
	EXPECT_EQ(v->get_volume(), 2);
	EXPECT_NEAR(v->get_volume_db(), 6.0206, 1e-4);
	// Outside the tree play reports, stop is silent.
	v->set_stream(make_stream());
	ErrorCapture errors;
	v->play();
	v->stop();
	EXPECT_EQ(errors.texts(), Log({ "Condition ' !is_inside_tree() ' is true." }));
	memdelete(v);
}

TEST_F(VideoPlayerTest, PlaysFramesIntoItsTextureAndDrawsThem) {
	VideoPlayer *v = memnew(VideoPlayer);
	v->set_size(Size2(40, 30));
	Ref<TestVideoStream> s = make_stream();
	s->set_name("clip");
	v->set_stream(s);
	EXPECT_EQ(s->calls, Log({ "set_loop 0", "set_paused 0" }));
	EXPECT_EQ(v->get_stream_name(), "clip");
	v->set_expand(false);
	root()->add_child(v);
	frame();
	EXPECT_EQ(s->calls.size(), 2u); // nothing before play

	v->play();
	EXPECT_TRUE(v->is_processing());
	testing::internal::CaptureStdout();
	frame();
	frame();
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(s->calls, Log({ "set_loop 0", "set_paused 0", "play", "update 1", "pop_frame", "update 1", "pop_frame" }));
	EXPECT_EQ(v->get_minimum_size(), Size2(4, 2));
	EXPECT_EQ(v->get_stream_pos(), 1.0f);
	// One redraw after the first picture: one size line, at the texture's size.
	EXPECT_EQ(out, "drawing with size 4.000000, 2.000000\n");

	// With "expand" the picture covers the control.
	v->set_expand(true);
	testing::internal::CaptureStdout();
	frame();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "drawing with size 40.000000, 30.000000\n");
	EXPECT_EQ(v->get_minimum_size(), Size2());

	// Paused: the stream is told and nothing more is pulled.
	s->calls.clear();
	s->popped = 0;
	v->set_paused(true);
	EXPECT_FALSE(v->is_processing());
	frame();
	EXPECT_EQ(s->calls, Log({ "set_paused 1" }));
	v->set_paused(false);
	s->playing = false; // the stream ended by itself
	frame();
	EXPECT_EQ(s->calls, Log({ "set_paused 1", "set_paused 0" }));

	// A new stream starts from an empty texture: nothing is drawn.
	s->calls.clear();
	s->playing = true;
	v->set_stream(s);
	EXPECT_EQ(s->calls, Log({ "stop", "set_loop 0", "set_paused 0" }));
	EXPECT_FALSE(v->is_processing());
	EXPECT_EQ(v->get_minimum_size(), Size2());
	testing::internal::CaptureStdout();
	v->update();
	frame();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	memdelete(v);
}

TEST_F(VideoPlayerTest, AutoplayOnEveryEntryUnlessEditing) {
	VideoPlayer *v = memnew(VideoPlayer);
	Ref<TestVideoStream> s = make_stream();
	v->set_stream(s);
	v->set_autoplay(true);
	root()->add_child(v);
	EXPECT_TRUE(s->playing);
	root()->remove_child(v);
	s->playing = false;
	tree->set_editor_hint(true);
	root()->add_child(v);
	EXPECT_FALSE(s->playing);
	tree->set_editor_hint(false);
	memdelete(v);
}

} // namespace
