// The event player node with a recording event stream: settings handed to
// each new playback, play and stop inside the tree only, and the script
// interface.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "scene/audio/event_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/audio/audio_server_sw.h"
#include "tests/support/core_test_support.h"
#include "tests/support/scene_test_support.h"

namespace {

// Drives EventPlayer with a fake stream whose playback keeps the settings it is given and makes no
// sound. The playback's _play and _stop append their names to the one list returned here, and the
// tests read it to see what was started and stopped, and in which order. The fixture empties the
// list and makes the audio server before each test. Settings are tried outside a scene tree,
// playback inside one, and the decibel conversion needs neither tree nor stream.
std::vector<std::string> &calls() {
	static std::vector<std::string> log;
	return log;
}

class RecordingPlayback : public EventStreamPlayback {
	OV_CLASS(RecordingPlayback, EventStreamPlayback);

public:
	bool loop = false;
	float volume = 1, pitch = 1, tempo = 1;
	// Indexed with no range check here, so the player has to refuse a channel such as 300 before
	// it gets this far.
	std::vector<float> channel_volumes = std::vector<float>(300, -1.0f);

protected:
	Error _play() override {
		calls().push_back("_play");
		return OK;
	}
	bool _update(AudioMixer *, uint64_t) override { return false; }
	void _stop() override { calls().push_back("_stop"); }

public:
	void set_paused(bool) override {}
	bool is_paused() const override { return false; }
	void set_loop(bool p_loop) override { loop = p_loop; }
	bool is_loop_enabled() const override { return loop; }
	// Fixed values that differ from 0 and from each other, so a test that reads 7, 2.5 or 1.5
	// through the player knows which getter it reached.
	int get_loop_count() const override { return 7; }
	float get_pos() const override { return 2.5f; }
	void seek_pos(float) override {}
	void set_volume(float p_volume) override { volume = p_volume; }
	float get_volume() const override { return volume; }
	void set_pitch_scale(float p_pitch) override { pitch = p_pitch; }
	float get_pitch_scale() const override { return pitch; }
	void set_tempo_scale(float p_tempo) override { tempo = p_tempo; }
	float get_tempo_scale() const override { return tempo; }
	void set_channel_volume(int p_channel, float p_volume) override { channel_volumes[p_channel] = p_volume; }
	float get_channel_volume(int p_channel) const override { return channel_volumes[p_channel]; }
	float get_last_note_time(int) const override { return 1.5f; }
};

class RecordingStream : public EventStream {
	OV_CLASS(RecordingStream, EventStream);

public:
	int channels = 4;
	// A fresh object on each call, so a new playback starts from its own defaults and gets earlier
	// settings only from the player.
	Ref<EventStreamPlayback> instance_playback() override { return memnew(RecordingPlayback); }
	// Differs from the resource name music set in the first test, which shows that the player
	// reports the resource name when there is one.
	String get_stream_name() const override { return "title"; }
	float get_length() const override { return 3.0f; }
	int get_channel_count() const override { return channels; }
};

class EventPlayerTest : public SceneTest {
protected:
	AudioServerSW *server = nullptr;
	void SetUp() override {
		SceneTest::SetUp();
		server = memnew(AudioServerSW);
		// The list is static and outlives a test, so entries of the test before would otherwise
		// show up in exact comparisons.
		calls().clear();
	}
	void TearDown() override { memdelete(server); }
};

} // namespace

TEST_F(EventPlayerTest, SettingsReachEachNewPlayback) {
	EventPlayer *player = memnew(EventPlayer);
	EXPECT_EQ(player->get_stream_name(), "<No Stream>");
	EXPECT_EQ(player->get_length(), 0.0f);
	player->set_loop(true);
	player->set_volume(0.25f);
	player->set_pitch_scale(2.0f);
	player->set_channel_volume(2, 0.5f);
	{
		ErrorCapture errors;
		player->set_channel_volume(300, 1);
		player->set_channel_volume(-1, 1);
		EXPECT_EQ(player->get_channel_volume(300), 0.0f);
		// Two refused writes and one refused read, which falls back to 0, make three reports.
		EXPECT_EQ(errors.count(), 3u);
	}
	Ref<RecordingStream> stream = memnew(RecordingStream);
	stream->set_name("music");
	player->set_stream(stream);
	EXPECT_EQ(player->get_stream_name(), "music");
	EXPECT_EQ(player->get_length(), 3.0f);
	EXPECT_EQ(player->get_loop_count(), 7);
	EXPECT_EQ(player->get_pos(), 2.5f);
	EXPECT_EQ(player->get_channel_last_note_time(0), 1.5f);
	EXPECT_EQ(player->get_pitch_scale(), 2.0f);

	// play refuses outside the tree; _set_play only records.
	{
		ErrorCapture errors;
		player->play();
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Condition ' !is_inside_tree() ' is true.");
	}
	player->set("stream/play", true);
	EXPECT_TRUE(bool(player->get("stream/play")));
	// Neither the refused play nor the recorded property has started the playback.
	EXPECT_TRUE(calls().empty());
	memdelete(player);
}

TEST_F(EventPlayerTest, PlaysInsideTheTreeAndStopsOnExit) {
	// The tree's worlds report the servers this test does not make.
	ErrorCapture quiet;
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	EventPlayer *player = memnew(EventPlayer);
	Ref<RecordingStream> stream = memnew(RecordingStream);
	player->set_stream(stream);
	// Has to come before add_child, as entering the tree is what starts an autoplay.
	player->set_autoplay(true);
	tree->get_root()->add_child(player);
	EXPECT_TRUE(player->is_playing());
	EXPECT_EQ(calls(), (std::vector<std::string>{ "_play" }));
	// Play while playing starts over.
	player->play();
	EXPECT_EQ(calls(), (std::vector<std::string>{ "_play", "_stop", "_play" }));
	// A new stream (even the same one) stops the music and makes a new
	// playback, stopped.
	player->set_stream(stream);
	EXPECT_FALSE(player->is_playing());
	player->play();
	tree->get_root()->remove_child(player);
	EXPECT_FALSE(player->is_playing());
	EXPECT_EQ(calls().back(), "_stop");
	memdelete(player);
	tree->finish();
	memdelete(tree);
}

TEST_F(EventPlayerTest, VolumeInDecibels) {
	EventPlayer *player = memnew(EventPlayer);
	player->set_volume_db(-79);
	// -79 is the lowest level tried that still converts: 10^(-3.95) is about 0.000112.
	EXPECT_FLOAT_EQ(player->get_volume(), float(std::pow(10.0, -79.0 / 20)));
	player->set_volume_db(-79.5f);
	EXPECT_EQ(player->get_volume(), 0.0f);
	// -79.5 is not kept: the volume became exactly 0, and 0 reads back as -80 instead of minus
	// infinity.
	EXPECT_EQ(player->get_volume_db(), -80.0f);
	player->set_volume_db(6);
	EXPECT_NEAR(player->get_volume_db(), 6.0f, 1e-5);
	// Each entry is a name and its argument count, and the order counts too, so a changed
	// signature or registration order fails here.
	const std::vector<std::string> expected = {
		"set_stream/1",
		"get_stream/0",
		"play/0",
		"stop/0",
		"is_playing/0",
		"set_paused/1",
		"is_paused/0",
		"set_loop/1",
		"has_loop/0",
		"set_volume/1",
		"get_volume/0",
		"set_pitch_scale/1",
		"get_pitch_scale/0",
		"set_tempo_scale/1",
		"get_tempo_scale/0",
		"set_volume_db/1",
		"get_volume_db/0",
		"get_stream_name/0",
		"get_loop_count/0",
		"get_pos/0",
		"seek_pos/1",
		"set_autoplay/1",
		"has_autoplay/0",
		"set_channel_volume/2",
		"get_channel_volumeidx/1",
		"get_length/0",
		"get_channel_last_note_time/1",
		"_set_play/1",
		"_get_play/0",
	};
	EXPECT_EQ(registered_methods("EventPlayer"), expected);
	memdelete(player);
}
