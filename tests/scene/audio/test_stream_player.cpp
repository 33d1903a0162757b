// StreamPlayer and SpatialStreamPlayer with a test stream: the ring sized
// from the playback (and refused for rates and sizes a player cannot
// serve), the update that decodes into it, the frames the mixing side reads
// across a loop seam, draining at the end, and what each player activates.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/message_queue.h"
#include "scene/3d/spatial_stream_player.h"
#include "scene/audio/stream_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/scene/2d/canvas_recording_server.h"
#include "tests/scene/audio/sound_scene_test.h"
#include "tests/servers/audio/capture_audio_driver.h"
#include "tests/support/audio_test_servers.h"
#include "tests/support/core_test_support.h"
#include "tests/support/scene_test_support.h"

namespace {

typedef std::vector<std::string> Log;

// A mono stream of `length` frames whose frame i holds the value i + 1, at
// `rate` Hz; loops to `restart` frames. Records the room each mix was given.
class RampPlayback : public AudioStreamPlayback {
	OV_CLASS(RampPlayback, AudioStreamPlayback);

public:
	int length = 1000;
	int rate = 44100;
	int channels = 1;
	int minimum = 0;
	int restart = 0;
	int pos = 0;
	int loops = 0;
	bool playing = false;
	bool loop = false;
	std::vector<int> rooms;

	void play(float p_from) override {
		playing = true;
		pos = p_from > 0 ? (int)(p_from * rate) : 0;
	}
	void stop() override { playing = false; }
	bool is_playing() const override { return playing; }
	void set_loop(bool p_enable) override { loop = p_enable; }
	bool has_loop() const override { return loop; }
	void set_loop_restart_time(float p_time) override { restart = (int)(p_time * rate); }
	int get_loop_count() const override { return loops; }
	float get_pos() const override { return (float)pos / rate; }
	void seek_pos(float p_time) override { pos = (int)(p_time * rate); }
	int mix(int16_t *p_buffer, int p_frames) override {
		rooms.push_back(p_frames);
		int n = 0;
		while (playing && n < p_frames) {
			if (pos >= length) {
				if (!loop) {
					playing = false;
					break;
				}
				pos = restart;
				loops++;
			}
			for (int c = 0; c < channels; c++)
				p_buffer[n * channels + c] = (int16_t)(pos + 1);
			pos++;
			n++;
		}
		return n;
	}
	float get_length() const override { return (float)length / rate; }
	String get_stream_name() const override { return String(); }
	int get_channels() const override { return channels; }
	int get_mix_rate() const override { return rate; }
	int get_minimum_buffer_size() const override { return minimum; }
};

class RampStream : public AudioStream {
	OV_CLASS(RampStream, AudioStream);

public:
	// Settings given to every playback made.
	int length = 1000, rate = 44100, channels = 1, minimum = 0;
	Ref<RampPlayback> last;

	Ref<AudioStreamPlayback> instance_playback() override {
		Ref<RampPlayback> p = memnew(RampPlayback);
		p->length = length;
		p->rate = rate;
		p->channels = channels;
		p->minimum = minimum;
		last = p;
		return p;
	}
};

// Gives the test access to the node's server stream and update.
class ProbeStreamPlayer : public StreamPlayer {
	OV_CLASS(ProbeStreamPlayer, StreamPlayer);

public:
	RID rid() const { return stream_rid; }
	AudioServer::AudioStream *server_stream() { return &internal_stream; }
};

class StreamPlayerTest : public SoundSceneTest {
protected:
	Ref<RampStream> stream;

	void SetUp() override {
		SoundSceneTest::SetUp();
		static bool registered = false;
		if (!registered) {
			registered = true;
			if (!ObjectTypeDB::type_exists("Spatial"))
				ObjectTypeDB::register_type<Spatial>();
			ObjectTypeDB::register_type<StreamPlayer>();
			ObjectTypeDB::register_type<ProbeStreamPlayer>();
			ObjectTypeDB::register_type<SpatialStreamPlayer>();
			ObjectTypeDB::register_virtual_type<AudioStream>();
			ObjectTypeDB::register_virtual_type<AudioStreamPlayback>();
			ObjectTypeDB::register_type<RampStream>();
			ObjectTypeDB::register_type<RampPlayback>();
		}
		stream = Ref<RampStream>(memnew(RampStream));
	}
	void TearDown() override {
		stream.unref();
		SoundSceneTest::TearDown();
	}
	// p_frames frames read by the mixing side, as 16-bit values (mono).
	static std::vector<int> read(AudioServer::AudioStream *p_stream, int p_frames) {
		std::vector<int32_t> buf(p_frames * p_stream->get_channel_count(), 0x7fffffff);
		if (!p_stream->mix(buf.data(), p_frames))
			return {};
		std::vector<int> out;
		for (int i = 0; i < p_frames; i++)
			out.push_back(buf[i * p_stream->get_channel_count()] >> 16);
		return out;
	}
};

TEST_F(StreamPlayerTest, RingSizedFromThePlaybackAndRefusedBeyondLimits) {
	ProbeStreamPlayer *p = memnew(ProbeStreamPlayer);
	root()->add_child(p);
	struct Case {
		int rate, channels, minimum, msec;
		int room; // frames offered to the first mix; -1: no ring
		int errors;
	};
	const Case cases[] = {
		{ 44100, 1, 0, 500, 32767, 0 },
		{ 22050, 2, 0, 500, 16383, 0 },
		{ 44100, 1, 0, 100, 8191, 0 },
		{ 44100, 1, 40000, 100, 65535, 0 },
		{ 44100, 3, 0, 500, -1, 1 }, // the ring takes 1, 2, 4 or 6 channels
		{ 0, 1, 0, 500, -1, 1 },
		{ 1000000000, 1, 0, 500, -1, 1 },
		{ 44100, 1, 1 << 20, 500, -1, 1 },
		{ 11025, 1, 0, 1000000, 131071, 0 }, // buffering taken as 10 s
		{ 44100, 1, 0, 1000000, -1, 1 },     // 10 s at 44100 Hz passes 2^17 frames
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.rate);
		stream->rate = c.rate;
		stream->channels = c.channels;
		stream->minimum = c.minimum;
		p->set_buffering_msec(c.msec);
		ErrorCapture errors;
		p->set_stream(stream);
		EXPECT_EQ(errors.count(), (size_t)c.errors);
		p->play();
		if (c.room < 0) {
			EXPECT_TRUE(stream->last->rooms.empty());
		} else {
			ASSERT_FALSE(stream->last->rooms.empty());
			EXPECT_EQ(stream->last->rooms[0], c.room);
		}
		p->stop();
	}
	memdelete(p);
}

TEST_F(StreamPlayerTest, PlayActivatesAndReadsAcrossTheLoopSeam) {
	ProbeStreamPlayer *p = memnew(ProbeStreamPlayer);
	stream->length = 100;
	stream->rate = 44100; // the output rate: frames pass unchanged
	p->set_loop(true);
	p->set_loop_restart_time(40 / 44100.0f);
	p->set_stream(stream);
	{
		ErrorCapture errors;
		p->play();
		EXPECT_EQ(errors.texts(), Log({ "Condition ' !is_inside_tree() ' is true." }));
	}
	root()->add_child(p);
	as->calls.clear();
	p->set_volume_db(-6);
	p->play();
	const std::string rid = std::to_string(p->rid().get_id());
	EXPECT_EQ(as->calls_with("stream_set_active"), Log({ "stream_set_active " + rid + " 1" }));
	EXPECT_TRUE(p->is_playing());
	EXPECT_TRUE(stream->last->loop);
	EXPECT_EQ(stream->last->restart, 40);

	// The ring was filled at play; the reader starts one frame in.
	std::vector<int> got = read(p->server_stream(), 300);
	std::vector<int> expected;
	int v = 2;
	for (int i = 0; i < 300; i++) {
		expected.push_back(v);
		v = v == 100 ? 41 : v + 1;
	}
	EXPECT_EQ(got, expected);
	EXPECT_GT(p->get_loop_count(), 0);

	p->stop();
	EXPECT_EQ(as->calls_with("stream_set_active").back(), "stream_set_active " + rid + " 0");
	EXPECT_FALSE(p->is_playing());
	memdelete(p);
}

TEST_F(StreamPlayerTest, TheEndDrainsThenStopsOnTheMainThread) {
	ProbeStreamPlayer *p = memnew(ProbeStreamPlayer);
	stream->length = 50;
	p->set_stream(stream);
	root()->add_child(p);
	p->play();
	EXPECT_FALSE(p->is_playing()); // decoding met the end at once
	const std::string rid = std::to_string(p->rid().get_id());
	as->calls.clear();
	p->sp_update(); // frames still in the ring: nothing
	MessageQueue::get_singleton()->flush();
	EXPECT_TRUE(as->calls.empty());
	EXPECT_EQ(read(p->server_stream(), 50).size(), 50u);
	p->sp_update(); // drained: the stop is queued, not done here
	EXPECT_TRUE(as->calls.empty());
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(as->calls, Log({ "stream_set_active " + rid + " 0" }));

	// Paused at the end: no stop until unpaused.
	p->play();
	read(p->server_stream(), 60);
	p->set_paused(true);
	as->calls.clear();
	p->sp_update();
	MessageQueue::get_singleton()->flush();
	EXPECT_TRUE(as->calls.empty());
	p->set_paused(false);
	p->sp_update();
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(as->calls, Log({ "stream_set_active " + rid + " 0" }));
	memdelete(p);
}

TEST_F(StreamPlayerTest, StreamlessCallsAndVolumes) {
	StreamPlayer *p = memnew(StreamPlayer);
	root()->add_child(p);
	ErrorCapture errors;
	p->play();
	p->stop();
	p->seek_pos(3);
	EXPECT_FALSE(p->is_playing());
	EXPECT_EQ(p->get_pos(), 0);
	EXPECT_EQ(p->get_length(), 0);
	EXPECT_EQ(p->get_loop_count(), 0);
	EXPECT_EQ(p->get_stream_name(), "<No Stream>");
	EXPECT_EQ(errors.count(), 0u);
	p->set_volume_db(-79.5);
	EXPECT_EQ(p->get_volume(), 0);
	EXPECT_EQ(p->get_volume_db(), -80);
	p->set_volume_db(-79);
	EXPECT_NEAR(p->get_volume(), 0.000112, 1e-6);
	p->set_volume_db(0);
	EXPECT_EQ(p->get_volume(), 1);
	// "stream/play" outside the tree only stores the flag.
	root()->remove_child(p);
	stream->length = 100000;
	p->set_stream(stream);
	p->set("stream/play", true);
	EXPECT_TRUE(bool(p->get("stream/play")));
	root()->add_child(p);
	EXPECT_FALSE(p->is_playing());
	root()->remove_child(p);
	p->set_autoplay(true);
	root()->add_child(p);
	EXPECT_TRUE(p->is_playing());
	memdelete(p);
}

TEST_F(StreamPlayerTest, SpatialStreamPlayerAttachesToItsSource) {
	SpatialStreamPlayer *p = memnew(SpatialStreamPlayer);
	stream->length = 100000;
	p->set_stream(stream);
	p->set_autoplay(true);
	root()->add_child(p);
	Log calls;
	for (const std::string &c : ss->calls) {
		if (c.compare(0, 10, "source_set") == 0 && c.compare(0, 16, "source_set_param") != 0)
			calls.push_back(c.substr(0, c.find(' ')) + c.substr(c.rfind(' ')));
	}
	EXPECT_EQ(calls, Log({ "source_set_audio_stream stream" }));
	EXPECT_TRUE(as->calls_with("stream_set_active").empty());
	ss->calls.clear();
	root()->remove_child(p);
	ASSERT_EQ(ss->calls.size(), 2u);
	EXPECT_EQ(ss->calls[0].substr(ss->calls[0].rfind(' ')), " none");
	EXPECT_EQ(ss->calls[1].substr(0, 4), "free");

	// An empty stream ends at once: the update that finds the ring drained
	// leaves the detach to the main thread.
	stream->length = 0;
	p->set_stream(stream);
	root()->add_child(p);
	ss->calls.clear();
	p->sp_update();
	EXPECT_TRUE(ss->calls.empty());
	MessageQueue::get_singleton()->flush();
	ASSERT_EQ(ss->calls.size(), 1u);
	EXPECT_EQ(ss->calls[0].substr(ss->calls[0].rfind(' ')), " none");
	memdelete(p);
}

TEST_F(StreamPlayerTest, ALoopingStreamHeardThroughTheServer) {
	// The real server over a capture driver; its stream thread may refill the
	// ring at any time, which changes nothing of what is heard.
	CaptureAudio audio;
	ProbeStreamPlayer *p = memnew(ProbeStreamPlayer); // registers with the real server
	stream->length = 100;
	p->set_loop(true);
	p->set_loop_restart_time(40 / 44100.0f);
	p->set_stream(stream);
	root()->add_child(p);
	p->play();
	std::vector<int32_t> out = audio.driver.process(1024);

	// A mono stream reaches both sides at the stream gain: the global stream
	// scale (1), the server's stream level (0.3) and the node's volume (1)
	// on a unit of 4096, applied to the 16-bit value at 4 bits of headroom.
	const int64_t gain = (int64_t)(1.0f * 0.3f * 1.0f * 4096);
	int v = 2; // the reader starts one frame into the ring
	for (int k = 0; k < 1024; k++) {
		const int32_t add = (int32_t)(((int64_t)(v << 4) * gain) >> 8);
		ASSERT_EQ(out[k * 2], (int32_t)((uint32_t)add << 8)) << k;
		ASSERT_EQ(out[k * 2 + 1], out[k * 2]) << k;
		v = v == 100 ? 41 : v + 1;
	}
	p->stop();
	memdelete(p);
}

// A server stream that, once armed, tells the main thread it is being
// updated and then keeps the stream thread there for a while: the main thread
// acts while the thread is inside its update pass, before the pass reaches
// the streams activated after this one.
class StallingServerStream : public AudioServer::AudioStream {
public:
	std::atomic<bool> armed{ false };
	std::atomic<bool> entered{ false };
	int get_channel_count() const override { return 0; }
	void set_mix_rate(int) override {}
	bool mix(int32_t *, int) override { return false; }
	void update() override {
		if (!armed.exchange(false))
			return;
		entered = true;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
};

TEST_F(StreamPlayerTest, StopsWhileTheStreamThreadUpdates) {
	// The stream thread's pass holds the server's stream lock and takes the
	// node's lock for the node's update; stop and play wait for that pass
	// when they (de)activate, so they must not hold the node's lock then.
	CaptureAudio audio;
	StallingServerStream stall;
	const RID stall_rid = audio.server->audio_stream_create(&stall);
	audio.server->stream_set_active(stall_rid, true); // updated before the node
	ProbeStreamPlayer *p = memnew(ProbeStreamPlayer);
	stream->length = 100;
	p->set_loop(true);
	p->set_stream(stream);
	root()->add_child(p);
	for (int round = 0; round < 3; round++) {
		p->play();
		ASSERT_TRUE(audio.server->stream_is_active(p->rid()));
		stall.armed = true;
		// The stream thread runs when a stream starts and after each mix;
		// this driver mixes only when asked, so a block is mixed until the
		// thread has entered the stalling update.
		while (!stall.entered.exchange(false)) {
			audio.driver.process(64);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		p->stop();
		EXPECT_FALSE(audio.server->stream_is_active(p->rid()));
	}
	memdelete(p);
	audio.server->free(stall_rid);
}

} // namespace
