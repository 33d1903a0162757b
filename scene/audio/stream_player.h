#pragma once

// StreamPlayer: plays one AudioStream (music, long sounds) without a place in
// space. SpatialStreamPlayer (scene/3d) is the same machinery mixed through
// a 3D source; both are built on StreamPlayerCore below.
//
// Three threads meet here. The main thread sets the stream, plays and stops.
// The audio server's stream thread calls update about every 5 ms: it decodes
// into the ring as much as fits (one mix call, one copy pass). The mixing
// thread reads the ring, converted to the output rate, and never decodes,
// allocates or takes the node's lock. The stream thread takes the node's lock
// inside its pass over the active streams, which holds the server's locks;
// so the main thread (de)activates the node's stream, which waits for that
// pass, without holding the node's lock.
//
// The ring holds rb_len - 1 frames at most, rb_len being the power of two
// above max(rate * buffering_msec / 1000, the playback's minimum). It is
// sized once per set_stream, from values a file's header gave, so they are
// checked first: a mix rate outside 1..192000 or a ring beyond the largest
// the resampler makes (2^17 frames)
// leaves the node without a ring (silent), and buffering_msec is taken within
// 10..10000. stop and play keep what the ring holds: frames decoded before a
// stop are heard first after the next play.
//
// End of a stream that does not loop: the update that finds the ring drained
// does not stop the node itself (it runs under the server's stream lock, and
// deactivating takes the driver's lock, which the main thread takes first);
// it queues the stop for the main thread, which re-checks that the stream
// still ended and the ring is still empty before stopping.

#include <atomic>

#include "core/os/thread_safe.h"
#include "scene/main/node.h"
#include "servers/audio/audio_stream.h"
#include "servers/audio/audio_rb_resampler.h"
#include "servers/audio_server.h"

class StreamPlayerCore : public ThreadSafe {
	class InternalStream : public AudioServer::AudioStream {
	public:
		StreamPlayerCore *core = nullptr;
		int get_channel_count() const override { return core->playback.is_valid() ? core->playback->get_channels() : 0; }
		void set_mix_rate(int p_rate) override { core->target_mix_rate = p_rate; }
		bool mix(int32_t *p_buffer, int p_frames) override;
		void update() override { core->sp_update(); }
	};

	// The node's stop, queued once per drained end.
	std::atomic<bool> drain_stop_queued{ false };

protected:
	InternalStream internal_stream;
	Ref<AudioStreamPlayback> playback;
	Ref<AudioStream> stream;
	int target_mix_rate = 1; // frames per second the ring is read at
	RID stream_rid;          // the server's handle of internal_stream
	bool paused = false;
	bool autoplay = false;
	bool loop_enabled = false;
	float volume = 1.0;          // linear
	float loop_restart_time = 0; // seconds
	int buffering_msec = 500;
	AudioRBResampler resampler;
	int ring_frames = 0;    // the ring's length, 0 without one
	bool play_flag = false; // the last value written to "stream/play"

	// What makes the two players differ: where the stream is mixed, and the
	// node they belong to.
	virtual void _start_mixing() = 0;
	virtual void _stop_mixing() = 0;
	virtual Node *_get_node() = 0;

	// The stop queued by a drained update; a no-op unless the stream still
	// ended and the ring is still empty.
	void _stop_if_drained();
	void _core_notification(int p_what);

public:
	// Limits on what a playback may ask of the ring.
	static constexpr int MIN_MIX_RATE = 1;
	static constexpr int MAX_MIX_RATE = 192000;
	static constexpr int MIN_BUFFERING_MSEC = 10;
	static constexpr int MAX_BUFFERING_MSEC = 10000;
	static constexpr int MAX_RING_FRAMES = 1 << AudioRBResampler::MAX_RB_BITS;

	void sp_update();

	void set_stream(const Ref<AudioStream> &p_stream);
	Ref<AudioStream> get_stream() const { return stream; }
	void play(float p_from = 0);
	void stop();
	bool is_playing() const;
	void set_paused(bool p_paused);
	bool is_paused() const { return paused; }
	void set_loop(bool p_enable);
	bool has_loop() const { return loop_enabled; }
	void set_volume(float p_volume);
	float get_volume() const { return volume; }
	void set_volume_db(float p_db);
	float get_volume_db() const;
	void set_buffering_msec(int p_msec) { buffering_msec = p_msec; }
	int get_buffering_msec() const { return buffering_msec; }
	void set_loop_restart_time(float p_secs);
	float get_loop_restart_time() const { return loop_restart_time; }
	String get_stream_name() const;
	int get_loop_count() const;
	float get_pos() const;
	void seek_pos(float p_time);
	void set_autoplay(bool p_enable) { autoplay = p_enable; }
	bool has_autoplay() const { return autoplay; }
	float get_length() const;
	void _set_play(bool p_play);
	bool _get_play() const { return play_flag; }

	// Binds the script interface on a node class that derives from both
	// its node base and StreamPlayerCore.
	template <class T>
	static void bind_stream_player_methods();

	StreamPlayerCore();
	virtual ~StreamPlayerCore();
};

// The script-visible methods of a node class built on StreamPlayerCore, as
// the class's own members (the class database binds members of the class
// itself).
#define STREAM_PLAYER_METHODS                             \
public:                                                   \
	void set_stream(const Ref<AudioStream> &p_stream) {   \
		StreamPlayerCore::set_stream(p_stream);           \
	}                                                     \
	Ref<AudioStream> get_stream() const {                 \
		return StreamPlayerCore::get_stream();            \
	}                                                     \
	void play(float p_from = 0) {                         \
		StreamPlayerCore::play(p_from);                   \
	}                                                     \
	void stop() {                                         \
		StreamPlayerCore::stop();                         \
	}                                                     \
	bool is_playing() const {                             \
		return StreamPlayerCore::is_playing();            \
	}                                                     \
	void set_paused(bool p_paused) {                      \
		StreamPlayerCore::set_paused(p_paused);           \
	}                                                     \
	bool is_paused() const {                              \
		return StreamPlayerCore::is_paused();             \
	}                                                     \
	void set_loop(bool p_enable) {                        \
		StreamPlayerCore::set_loop(p_enable);             \
	}                                                     \
	bool has_loop() const {                               \
		return StreamPlayerCore::has_loop();              \
	}                                                     \
	void set_volume(float p_volume) {                     \
		StreamPlayerCore::set_volume(p_volume);           \
	}                                                     \
	float get_volume() const {                            \
		return StreamPlayerCore::get_volume();            \
	}                                                     \
	void set_volume_db(float p_db) {                      \
		StreamPlayerCore::set_volume_db(p_db);            \
	}                                                     \
	float get_volume_db() const {                         \
		return StreamPlayerCore::get_volume_db();         \
	}                                                     \
	void set_buffering_msec(int p_msec) {                 \
		StreamPlayerCore::set_buffering_msec(p_msec);     \
	}                                                     \
	int get_buffering_msec() const {                      \
		return StreamPlayerCore::get_buffering_msec();    \
	}                                                     \
	void set_loop_restart_time(float p_secs) {            \
		StreamPlayerCore::set_loop_restart_time(p_secs);  \
	}                                                     \
	float get_loop_restart_time() const {                 \
		return StreamPlayerCore::get_loop_restart_time(); \
	}                                                     \
	String get_stream_name() const {                      \
		return StreamPlayerCore::get_stream_name();       \
	}                                                     \
	int get_loop_count() const {                          \
		return StreamPlayerCore::get_loop_count();        \
	}                                                     \
	float get_pos() const {                               \
		return StreamPlayerCore::get_pos();               \
	}                                                     \
	void seek_pos(float p_time) {                         \
		StreamPlayerCore::seek_pos(p_time);               \
	}                                                     \
	void set_autoplay(bool p_enable) {                    \
		StreamPlayerCore::set_autoplay(p_enable);         \
	}                                                     \
	bool has_autoplay() const {                           \
		return StreamPlayerCore::has_autoplay();          \
	}                                                     \
	float get_length() const {                            \
		return StreamPlayerCore::get_length();            \
	}                                                     \
	void _set_play(bool p_play) {                         \
		StreamPlayerCore::_set_play(p_play);              \
	}                                                     \
	bool _get_play() const {                              \
		return StreamPlayerCore::_get_play();             \
	}                                                     \
	void _stop_if_drained() {                             \
		StreamPlayerCore::_stop_if_drained();             \
	}                                                     \
                                                          \
private:

class StreamPlayer : public Node, public StreamPlayerCore {
	OV_CLASS(StreamPlayer, Node);
	STREAM_PLAYER_METHODS

protected:
	void _start_mixing() override;
	void _stop_mixing() override;
	Node *_get_node() override { return this; }
	void _notification(int p_what) { _core_notification(p_what); }
	static void _bind_methods();

public:
	StreamPlayer() {}
};
