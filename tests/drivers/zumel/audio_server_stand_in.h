/*
 * Holds samples, event streams and mixer channels in plain memory, so that a test can set them
 * through the audio interfaces and read them back. The server contains the mixer and, in its
 * constructor, gives it a pointer back and a sample check, so a channel is handed out only for a
 * sample the server still has. Samples and streams are heap records reached by RID and deleted in
 * free. Setters given an unknown RID or a dead channel do nothing. Streams are updated only when a
 * test calls mix_chunk, and only those made active before it.
 */
#pragma once

// An audio server that keeps samples and event streams and a 64-channel
// mixer that records what its channels are told, for the tracker's engine
// adapters. It stands in for the software mixer until that is part of the
// build. `mix_chunk` does what the mixing thread does for event streams:
// walks the active streams, under the lock, and calls each one's update.

#include <vector>

#include "core/rid.h"
#include "servers/audio/audio_server_sw.h"

class StandInMixer : public AudioMixer {
public:
	// Freeing a channel only clears live. The other values stay until the slot is handed out
	// again, but the getters hide them and answer with defaults.
	struct Channel {
		bool live = false;
		RID sample;
		float volume = 0, pan = 0, chorus = 0, reverb = 0;
		ReverbRoomType room = REVERB_SMALL;
		int mix_rate = 0;
	};
	Channel channels[64];
	AudioServer *server = nullptr;
	// Set by the server's constructor; while it is null, channel_alloc refuses every sample.
	bool (*sample_exists)(AudioServer *, RID) = nullptr;

	// The bound is tested before the array is read, so an index of 64 or more counts as dead.
	bool ok(ChannelID c) const { return c < 64 && channels[c].live; }

	ChannelID channel_alloc(RID p_sample) override {
		if (!sample_exists || !sample_exists(server, p_sample)) {
			return INVALID_CHANNEL;
		}
		// Takes the lowest free slot: with 0 and 2 live, the next is 1 and then 3. A freed number
		// is soon used again, so an old id may come to mean another sound.
		for (ChannelID i = 0; i < 64; i++) {
			if (!channels[i].live) {
				// Clears what the slot's previous user had set.
				channels[i] = Channel();
				channels[i].live = true;
				channels[i].sample = p_sample;
				return i;
			}
		}
		return INVALID_CHANNEL;
	}
	void channel_set_volume(ChannelID c, float v) override {
		if (ok(c)) {
			// Volume is held to 0 to 3: -0.5 becomes 0 and 5 becomes 3. Pan, chorus and reverb are
			// kept as given.
			channels[c].volume = v < 0 ? 0 : (v > 3 ? 3 : v);
		}
	}
	// Only the first pan value is kept; the getters for depth and height answer 0.
	void channel_set_pan(ChannelID c, float p, float, float) override {
		if (ok(c)) {
			channels[c].pan = p;
		}
	}
	void channel_set_filter(ChannelID, FilterType, float, float, float) override {}
	void channel_set_chorus(ChannelID c, float v) override {
		if (ok(c)) {
			channels[c].chorus = v;
		}
	}
	void channel_set_reverb(ChannelID c, ReverbRoomType r, float v) override {
		if (ok(c)) {
			channels[c].room = r;
			channels[c].reverb = v;
		}
	}
	void channel_set_mix_rate(ChannelID c, int r) override {
		if (ok(c)) {
			channels[c].mix_rate = r;
		}
	}
	void channel_set_positional(ChannelID, bool) override {}
	float channel_get_volume(ChannelID c) const override { return ok(c) ? channels[c].volume : 0; }
	float channel_get_pan(ChannelID c) const override { return ok(c) ? channels[c].pan : 0; }
	float channel_get_pan_depth(ChannelID) const override { return 0; }
	float channel_get_pan_height(ChannelID) const override { return 0; }
	FilterType channel_get_filter_type(ChannelID) const override { return FILTER_NONE; }
	float channel_get_filter_cutoff(ChannelID) const override { return 0; }
	float channel_get_filter_resonance(ChannelID) const override { return 0; }
	float channel_get_filter_gain(ChannelID) const override { return 0; }
	float channel_get_chorus(ChannelID c) const override { return ok(c) ? channels[c].chorus : 0; }
	ReverbRoomType channel_get_reverb_type(ChannelID c) const override { return ok(c) ? channels[c].room : REVERB_SMALL; }
	float channel_get_reverb(ChannelID c) const override { return ok(c) ? channels[c].reverb : 0; }
	int channel_get_mix_rate(ChannelID c) const override { return ok(c) ? channels[c].mix_rate : 0; }
	bool channel_is_positional(ChannelID) const override { return false; }
	bool channel_is_valid(ChannelID c) const override { return ok(c); }
	void channel_free(ChannelID c) override {
		if (ok(c)) {
			channels[c].live = false;
		}
	}
	void set_mixer_volume(float) override {}
	int live_count() const {
		int n = 0;
		for (const Channel &c : channels) {
			n += c.live;
		}
		return n;
	}
};

class StandInAudioServer : public AudioServerSW {
public:
	struct Sample {
		SampleFormat format;
		bool stereo;
		int length;
		int mix_rate = 44100;
		SampleLoopFormat loop = SAMPLE_LOOP_NONE;
		int loop_begin = 0, loop_end = 0;
		DVector<uint8_t> data;
	};
	// The EventStream is borrowed: free deletes this record and leaves the stream object to its
	// creator.
	struct Stream {
		EventStream *stream;
		bool active = false;
	};

	RID_Owner<Sample> samples;
	RID_Owner<Stream> streams;
	// The streams whose active flag is set, each once, in the order they were activated. The
	// pointers belong to the records in streams.
	std::vector<Stream *> active;
	StandInMixer mixer;
	bool mixing = false;
	// Activations changed from inside an update, while the walk was on.
	int changes_while_mixing = 0;
	// Goes up in sample_create and down in free, so a test can see whether samples were left
	// behind.
	int live_samples = 0;
	float event_voice_scale = 0.5f;

	// Static, so that its address fits the mixer's plain function pointer. The cast holds because
	// the constructor stores this check together with its own server.
	static bool has_sample(AudioServer *p_server, RID p_sample) { return static_cast<StandInAudioServer *>(p_server)->samples.owns(p_sample); }

	AudioMixer *get_mixer() override { return &mixer; }
	RID sample_create(SampleFormat p_format, bool p_stereo, int p_length) override {
		Sample *s = new Sample;
		s->format = p_format;
		s->stereo = p_stereo;
		s->length = p_length;
		live_samples++;
		return samples.make_rid(s);
	}
	Sample *sample(RID p_rid) { return samples.owns(p_rid) ? samples.get(p_rid) : nullptr; }
	// A stereo PCM16 sample of length 100 takes 100 * 2 * 2 = 400 bytes. Any other format counts
	// one byte per value.
	int sample_bytes(const Sample *s) const { return s->length * (s->stereo ? 2 : 1) * (s->format == SAMPLE_FORMAT_PCM16 ? 2 : 1); }
	void sample_set_data(RID p_rid, const DVector<uint8_t> &p_bytes) override {
		Sample *s = sample(p_rid);
		// Data of any other size is dropped without a report, and the earlier data stays.
		if (s && p_bytes.size() == sample_bytes(s)) {
			s->data = p_bytes;
		}
	}
	const DVector<uint8_t> sample_get_data(RID p_rid) const override {
		Sample *s = const_cast<StandInAudioServer *>(this)->sample(p_rid);
		return s ? s->data : DVector<uint8_t>();
	}
	void sample_set_mix_rate(RID p_rid, int p_rate) override {
		if (Sample *s = sample(p_rid)) {
			s->mix_rate = p_rate;
		}
	}
	void sample_set_loop_format(RID p_rid, SampleLoopFormat p_format) override {
		if (Sample *s = sample(p_rid)) {
			s->loop = p_format;
		}
	}
	void sample_set_loop_begin(RID p_rid, int p_pos) override {
		if (Sample *s = sample(p_rid)) {
			s->loop_begin = p_pos;
		}
	}
	void sample_set_loop_end(RID p_rid, int p_pos) override {
		if (Sample *s = sample(p_rid)) {
			// The end is held to the sample's length: 150 on a sample of length 100 becomes 100.
			// The begin is stored as given.
			s->loop_end = p_pos < s->length ? p_pos : s->length;
		}
	}
	RID event_stream_create(EventStream *p_stream) override {
		Stream *s = new Stream;
		s->stream = p_stream;
		return streams.make_rid(s);
	}
	void stream_set_active(RID p_rid, bool p_active) override {
		if (!streams.owns(p_rid)) {
			return;
		}
		// Adding to or erasing from the list here would invalidate the iterators of the walk in
		// mix_chunk. The request is counted and dropped, and the stream keeps its state.
		if (mixing) {
			changes_while_mixing++;
			return;
		}
		Stream *s = streams.get(p_rid);
		// Without this, activating twice would list the stream twice and update it twice per
		// chunk.
		if (s->active == p_active) {
			return;
		}
		s->active = p_active;
		if (p_active) {
			active.push_back(s);
		} else {
			for (size_t i = 0; i < active.size(); i++) {
				if (active[i] == s) {
					active.erase(active.begin() + long(i));
					break;
				}
			}
		}
	}
	bool stream_is_active(RID p_rid) const override {
		return const_cast<StandInAudioServer *>(this)->streams.owns(p_rid) && const_cast<StandInAudioServer *>(this)->streams.get(p_rid)->active;
	}
	void free(RID p_rid) override {
		if (samples.owns(p_rid)) {
			delete samples.get(p_rid);
			samples.free(p_rid);
			live_samples--;
		} else if (streams.owns(p_rid)) {
			// Outside a walk this takes the stream off the active list, which holds a raw pointer
			// to the record deleted next.
			stream_set_active(p_rid, false);
			delete streams.get(p_rid);
			streams.free(p_rid);
		}
	}
	float get_event_voice_global_volume_scale() const override { return event_voice_scale; }

	void mix_chunk(uint64_t p_usec) {
		// Marks the walk, so that stream_set_active, when called from an update, leaves the list
		// alone.
		mixing = true;
		for (Stream *s : active) {
			s->stream->update(p_usec);
		}
		mixing = false;
	}

	StandInAudioServer() {
		mixer.server = this;
		mixer.sample_exists = &StandInAudioServer::has_sample;
	}
};
