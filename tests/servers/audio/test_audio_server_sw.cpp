// The real audio server, mixer and kernels through a capture driver: exact
// output for voices (pan, rates, loops, ramps, chunking, filters, IMA ADPCM),
// the command ring, streams, the output clamp and peak, and the driver
// registry and mix clock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "servers/audio/audio_filter_sw.h"
#include "tests/servers/audio/capture_audio_driver.h"
#include "tests/servers/audio/ima_adpcm_reference.h"
#include "tests/support/object_test_support.h"

namespace {

class AudioServerSWTest : public ObjectTest {};

// 64 distinct 16-bit values; the guard frame after them repeats the last.
std::vector<int16_t> ramp_sample() {
	std::vector<int16_t> s(64);
	for (int i = 0; i < 64; i++)
		s[i] = (int16_t)(((i * 7919) % 60001) - 30000);
	return s;
}

// What the server hands the driver for a 24-bit sum inside full scale.
int32_t out_of(int32_t p_sum) {
	return (int32_t)((uint32_t)p_sum << 8);
}

// The dry contribution of a 16-bit value at an integer gain (4096 = 1).
int32_t dry(int32_t p_value, int32_t p_gain) {
	return (p_value * p_gain) >> 4;
}

// Frame p of the sample, reading the guard frame at 64.
int32_t at(const std::vector<int16_t> &s, int p) {
	return p < (int)s.size() ? s[p] : s.back();
}

// Positions a forward or ping-pong loop plays, one source frame per output
// frame: the loop end itself is played, then begin + 1 (or end - 1).
std::vector<int> loop_positions(int p_frames, int p_begin, int p_end, bool p_ping_pong) {
	std::vector<int> out;
	int p = 0, dir = 1;
	for (int k = 0; k < p_frames; k++) {
		out.push_back(p);
		p += dir;
		if (dir > 0 && p > p_end) {
			if (p_ping_pong) {
				p = 2 * p_end - p;
				dir = -1;
			} else {
				p = p - p_end + p_begin;
			}
		} else if (dir < 0 && p < p_begin) {
			p = 2 * p_begin - p;
			dir = 1;
		}
	}
	return out;
}

// Linear resampling at steps that are not a whole frame or half of one,
// from 16-bit and 8-bit sources (8-bit values count 256 times): frame k
// sits at k * step (13 fractional bits, the step truncated) and is
// a + (((b - a) * frac) >> 13) of its neighbours, exactly.
TEST_F(AudioServerSWTest, LinearResamplingIsExactAtAnyStepAndDepth) {
	const std::vector<int16_t> s = ramp_sample();
	for (bool eight_bit : { false, true }) {
		for (int rate : { 30011, 60000, 11025, 44099 }) {
			SCOPED_TRACE(std::string(eight_bit ? "8-bit at " : "16-bit at ") + std::to_string(rate));
			CaptureAudio audio;
			AudioServer *as = audio.server;
			std::vector<int32_t> values(s.size());
			RID sample;
			if (eight_bit) {
				sample = as->sample_create(AS::SAMPLE_FORMAT_PCM8, false, (int)s.size());
				DVector<uint8_t> bytes;
				for (size_t i = 0; i < s.size(); i++) {
					bytes.push_back((uint8_t)(int8_t)(s[i] >> 8));
					values[i] = (s[i] >> 8) * 256;
				}
				as->sample_set_data(sample, bytes);
				as->sample_set_mix_rate(sample, rate);
			} else {
				sample = audio.pcm16(s, rate);
				for (size_t i = 0; i < s.size(); i++)
					values[i] = s[i];
			}
			RID voice = as->voice_create();
			as->voice_play(voice, sample);
			as->voice_set_pan(voice, -1);
			std::vector<int32_t> out = audio.driver.process(300);
			const int64_t step = ((int64_t)rate * 8192) / 44100;
			int compared = 0;
			for (int k = 0; k < 300; k++) {
				const int64_t p = k * step;
				const int idx = (int)(p >> 13), frac = (int)(p & 8191);
				if (idx + 1 >= (int)values.size())
					break;
				const int32_t a = values[idx], b = values[idx + 1];
				ASSERT_EQ(out[k * 2], out_of(dry(a + (((b - a) * frac) >> 13), 4096))) << "frame " << k;
				compared++;
			}
			EXPECT_GT(compared, 40);
			as->free(voice);
			as->free(sample);
		}
	}
}

TEST_F(AudioServerSWTest, VoicesMixExactly) {
	typedef std::function<std::pair<int32_t, int32_t>(const std::vector<int16_t> &, int)> Expect;
	struct Case {
		const char *name;
		int rate;
		AS::SampleLoopFormat loop;
		float pan;
		int frames;
		Expect expect;
	};
	const std::vector<int> forward = loop_positions(300, 10, 20, false);
	const std::vector<int> ping_pong = loop_positions(300, 10, 20, true);
	const Case cases[] = {
		{ "mono at pan 0: half on each side, 64 frames plus the guard frame, then silence", 44100, AS::SAMPLE_LOOP_NONE, 0, 80,
				[](const std::vector<int16_t> &s, int k) {
					int32_t v = k <= 64 ? dry(at(s, k), 2048) : 0;
					return std::make_pair(v, v);
				} },
		{ "pan -1: everything on the left", 44100, AS::SAMPLE_LOOP_NONE, -1, 70,
				[](const std::vector<int16_t> &s, int k) {
					return std::make_pair(k <= 64 ? dry(at(s, k), 4096) : 0, 0);
				} },
		{ "22050 Hz: linear midpoints between the frames", 22050, AS::SAMPLE_LOOP_NONE, 0, 140,
				[](const std::vector<int16_t> &s, int k) {
					if (k > 128)
						return std::make_pair(0, 0);
					int i = k / 2, frac = (k & 1) * 4096;
					int32_t a = at(s, i), b = at(s, i + 1);
					int32_t v = dry(a + (((b - a) * frac) >> 13), 2048);
					return std::make_pair(v, v);
				} },
		{ "forward loop 10..20 repeats every 10 frames", 44100, AS::SAMPLE_LOOP_FORWARD, 0, 300,
				[&forward](const std::vector<int16_t> &s, int k) {
					int32_t v = dry(at(s, forward[k]), 2048);
					return std::make_pair(v, v);
				} },
		{ "ping-pong reflects at 20 and 10", 44100, AS::SAMPLE_LOOP_PING_PONG, 0, 300,
				[&ping_pong](const std::vector<int16_t> &s, int k) {
					int32_t v = dry(at(s, ping_pong[k]), 2048);
					return std::make_pair(v, v);
				} },
	};

	const std::vector<int16_t> s = ramp_sample();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		CaptureAudio audio;
		AudioServer *as = audio.server;
		RID sample = audio.pcm16(s, c.rate);
		as->sample_set_loop_format(sample, c.loop);
		as->sample_set_loop_begin(sample, 10);
		as->sample_set_loop_end(sample, 20);
		RID voice = as->voice_create();
		as->voice_play(voice, sample);
		as->voice_set_pan(voice, c.pan);

		std::vector<int32_t> out = audio.driver.process(c.frames);
		for (int k = 0; k < c.frames; k++) {
			std::pair<int32_t, int32_t> want = c.expect(s, k);
			ASSERT_EQ(out[k * 2], out_of(want.first)) << "frame " << k << " left";
			ASSERT_EQ(out[k * 2 + 1], out_of(want.second)) << "frame " << k << " right";
		}
		as->free(voice);
		as->free(sample);
	}
}

// A constant sample that loops for ever.
RID constant_loop(CaptureAudio &p_audio, int16_t p_value) {
	RID sample = p_audio.pcm16(std::vector<int16_t>(32, p_value));
	p_audio.server->sample_set_loop_format(sample, AS::SAMPLE_LOOP_FORWARD);
	p_audio.server->sample_set_loop_begin(sample, 0);
	p_audio.server->sample_set_loop_end(sample, 32);
	return sample;
}

TEST_F(AudioServerSWTest, AVolumeChangeRampsLinearlyAcrossOneChunk) {
	CaptureAudio audio;
	AudioServer *as = audio.server;
	RID sample = constant_loop(audio, 10000);
	RID voice = as->voice_create();
	as->voice_play(voice, sample);

	// The first chunk plays at its target level at once.
	std::vector<int32_t> first = audio.driver.process(512);
	for (int k = 0; k < 512; k++)
		ASSERT_EQ(first[k * 2], out_of(dry(10000, 2048))) << k;

	as->voice_set_volume(voice, 0);
	std::vector<int32_t> ramp = audio.driver.process(512);
	// Gain 2048 to 0 over 512 frames: -(2048 << 16) >> 9 per frame.
	for (int k = 0; k < 512; k++) {
		int32_t gain = (2048 * 65536 - k * 262144) >> 16;
		ASSERT_EQ(ramp[k * 2], out_of(dry(10000, gain))) << k;
		ASSERT_EQ(ramp[k * 2 + 1], ramp[k * 2]) << k;
	}
	std::vector<int32_t> after = audio.driver.process(512);
	for (int32_t v : after)
		ASSERT_EQ(v, 0);
	EXPECT_FLOAT_EQ(as->voice_get_volume(voice), 0);
	EXPECT_TRUE(as->voice_is_active(voice)); // silent, still playing
	as->free(voice);
	as->free(sample);
}

TEST_F(AudioServerSWTest, ARequestOf5000FramesRunsChunksOf4096And904) {
	const std::vector<int16_t> s = ramp_sample();
	std::vector<int32_t> whole, split;
	for (int pass = 0; pass < 2; pass++) {
		CaptureAudio audio;
		AudioServer *as = audio.server;
		RID sample = audio.pcm16(s);
		as->sample_set_loop_format(sample, AS::SAMPLE_LOOP_FORWARD);
		as->sample_set_loop_begin(sample, 0);
		as->sample_set_loop_end(sample, 63);
		RID voice = as->voice_create();
		as->voice_play(voice, sample);
		if (pass == 0) {
			whole = audio.driver.process(5000);
		} else {
			split = audio.driver.process(4096);
			std::vector<int32_t> rest = audio.driver.process(904);
			split.insert(split.end(), rest.begin(), rest.end());
		}
		EXPECT_DOUBLE_EQ(as->get_output_delay(), (pass == 0 ? 5000 : 904) / 44100.0);
		as->free(voice);
		as->free(sample);
	}
	ASSERT_EQ(whole.size(), 10000u);
	EXPECT_EQ(whole, split);
	// The second chunk starts at value 8192, where the loop model says.
	std::vector<int> pos = loop_positions(5000, 0, 63, false);
	for (int k : { 0, 4095, 4096, 4999 })
		EXPECT_EQ(whole[k * 2], out_of(dry(at(s, pos[k]), 2048))) << k;
}

TEST_F(AudioServerSWTest, FiltersStayWithinOneStepOfADoublePrecisionBiquad) {
	struct Case {
		AS::FilterType type;
		AudioFilterSW::Mode mode;
		float cutoff, resonance, gain;
	} cases[] = {
		{ AS::FILTER_LOWPASS, AudioFilterSW::LOWPASS, 2000, 1.5f, 0 },
		{ AS::FILTER_HIPASS, AudioFilterSW::HIGHPASS, 500, 0.7f, 0 },
		{ AS::FILTER_BANDPASS, AudioFilterSW::BANDPASS, 3000, 2, 0 },
		{ AS::FILTER_NOTCH, AudioFilterSW::NOTCH, 1000, 1, 0 },
		{ AS::FILTER_PEAK, AudioFilterSW::PEAK, 4000, 1, 2 },
		{ AS::FILTER_HIGH_SHELF, AudioFilterSW::HIGHSHELF, 6000, 1, 0.5f },
	};
	std::vector<int16_t> s(400);
	uint32_t seed = 12345;
	for (int16_t &v : s) {
		seed = seed * 1103515245u + 12345u;
		v = (int16_t)((int32_t)(seed >> 16) % 20000 - 10000);
	}
	for (const Case &c : cases) {
		SCOPED_TRACE((int)c.type);
		CaptureAudio audio;
		AudioServer *as = audio.server;
		RID sample = audio.pcm16(s);
		RID voice = as->voice_create();
		as->voice_play(voice, sample);
		as->voice_set_pan(voice, -1);
		as->voice_set_filter(voice, c.type, c.cutoff, c.resonance, c.gain);
		std::vector<int32_t> out = audio.driver.process(400);

		AudioFilterSW f;
		f.set_mode(c.mode);
		f.set_cutoff(c.cutoff);
		f.set_resonance(c.resonance);
		f.set_gain(c.gain);
		f.set_sampling_rate(44100);
		AudioFilterSW::Coeffs k;
		f.prepare_coefficients(&k);
		double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
		for (int i = 0; i < 400; i++) {
			double x = s[i];
			double y = k.b0 * x + k.b1 * x1 + k.b2 * x2 + k.a1 * y1 + k.a2 * y2;
			x2 = x1;
			x1 = x;
			y2 = y1;
			y1 = y;
			// Pan -1 at unity: the filtered value times 256, in the upper 24 bits.
			double got = (double)(out[i * 2] >> 8) / 256.0;
			ASSERT_NEAR(got, y, 1.0) << "frame " << i;
			ASSERT_EQ(out[i * 2 + 1], 0);
		}
		as->free(voice);
		as->free(sample);
	}
}

TEST_F(AudioServerSWTest, ImaAdpcmDecodesLikeAnIndependentDecoder) {
	CaptureAudio audio;
	AudioServer *as = audio.server;
	const int frames = ima_reference_frames;
	RID sample = as->sample_create(AS::SAMPLE_FORMAT_IMA_ADPCM, false, frames);
	ASSERT_EQ(as->sample_get_data(sample).size(), frames / 2 + 4);
	DVector<uint8_t> bytes;
	bytes.resize(frames / 2 + 4);
	{
		DVector<uint8_t>::Write w = bytes.write();
		memset(w.ptr(), 0, frames / 2 + 4);
		memcpy(w.ptr(), ima_reference_codes, sizeof(ima_reference_codes));
	}
	as->sample_set_data(sample, bytes);
	RID voice = as->voice_create();
	as->voice_play(voice, sample);
	as->voice_set_pan(voice, -1);
	std::vector<int32_t> out = audio.driver.process(frames);
	for (int i = 0; i < frames; i++) {
		// A decoded value at unity on the left: value << 8 in the mix, << 16 out.
		ASSERT_EQ(out[i * 2], (int32_t)((uint32_t)(int32_t)ima_reference_pcm[i] << 16)) << "frame " << i;
	}
	as->free(voice);
	as->free(sample);
}

TEST_F(AudioServerSWTest, OutputIsClampedTo24BitsAndThePeakKeepsTheTrueMagnitude) {
	CaptureAudio audio;
	AudioServer *as = audio.server;
	RID plus = constant_loop(audio, 32767);
	RID minus = constant_loop(audio, -32768);
	std::vector<RID> voices;
	for (int i = 0; i < 3; i++) {
		voices.push_back(as->voice_create());
		as->voice_play(voices.back(), i == 2 ? minus : plus);
		as->voice_set_pan(voices.back(), i == 2 ? 1 : -1);
		as->voice_set_volume(voices.back(), 3);
	}
	std::vector<int32_t> out = audio.driver.process(64);
	// Left: two voices at 3 x unity far above full scale; right: one below.
	EXPECT_EQ(out[0], 2147483392); // 8388607 << 8
	EXPECT_EQ(out[1], (int32_t)0x80000000); // -8388608 << 8
	EXPECT_EQ(as->read_output_peak(), (uint32_t)(2 * ((32767 * 12288) >> 4)));
	EXPECT_EQ(as->read_output_peak(), 0u);
	for (RID v : voices)
		as->free(v);
	as->free(plus);
	as->free(minus);
}

// At unity the lowest value, -2^23, is still inside 24 bits: passed
// unclamped, and the peak is its magnitude.
TEST_F(AudioServerSWTest, TheLowestValueInsideFullScalePassesUnclamped) {
	CaptureAudio audio;
	AudioServer *as = audio.server;
	RID minus = constant_loop(audio, -32768);
	RID voice = as->voice_create();
	as->voice_play(voice, minus);
	as->voice_set_pan(voice, -1);
	std::vector<int32_t> out = audio.driver.process(64);
	for (int k = 0; k < 64; k++) {
		ASSERT_EQ(out[k * 2], (int32_t)0x80000000) << "frame " << k;
		ASSERT_EQ(out[k * 2 + 1], 0) << "frame " << k;
	}
	EXPECT_EQ(as->read_output_peak(), 8388608u);
	as->free(voice);
	as->free(minus);
}

TEST_F(AudioServerSWTest, VoiceLifecycleThroughTheCommandRing) {
	CaptureAudio audio;
	AudioServer *as = audio.server;
	RID sample = audio.pcm16(std::vector<int16_t>(3000, 1000));
	RID voice = as->voice_create();
	EXPECT_FALSE(as->voice_is_active(voice));

	// Active at once, before the mixing thread saw the command.
	as->voice_play(voice, sample);
	EXPECT_TRUE(as->voice_is_active(voice));
	as->voice_set_mix_rate(voice, 22050);
	as->voice_set_reverb(voice, AS::REVERB_LARGE, 0.25f);
	as->voice_set_chorus(voice, 0.5f);
	as->voice_set_positional(voice, true);
	as->voice_set_filter(voice, AS::FILTER_NOTCH, 1000, 2, 0);
	audio.driver.process(16);
	EXPECT_EQ(as->voice_get_mix_rate(voice), 22050);
	EXPECT_EQ(as->voice_get_reverb_type(voice), AS::REVERB_LARGE);
	EXPECT_FLOAT_EQ(as->voice_get_reverb(voice), 0.25f);
	EXPECT_FLOAT_EQ(as->voice_get_chorus(voice), 0.5f);
	EXPECT_TRUE(as->voice_is_positional(voice));
	EXPECT_EQ(as->voice_get_filter_type(voice), AS::FILTER_NOTCH);
	EXPECT_FLOAT_EQ(as->voice_get_filter_cutoff(voice), 1000);

	// The fx scale applies to playing voices and to voices played later.
	as->set_fx_global_volume_scale(0.5f);
	audio.driver.process(16);
	EXPECT_FLOAT_EQ(as->voice_get_volume(voice), 0.5f);

	as->voice_stop(voice);
	EXPECT_TRUE(as->voice_is_active(voice));
	audio.driver.process(16);
	EXPECT_FALSE(as->voice_is_active(voice));
	EXPECT_FLOAT_EQ(as->voice_get_volume(voice), 0); // the mixer no longer knows its channel

	as->voice_play(voice, sample);
	audio.driver.process(16);
	EXPECT_FLOAT_EQ(as->voice_get_volume(voice), 0.5f);

	// The sample ends by itself: the next chunk's clean-up notices.
	audio.driver.process(44100 / 10);
	EXPECT_FALSE(as->voice_is_active(voice));

	// Playing a handle that is no sample: active until a command ends it.
	RID other = as->voice_create();
	as->voice_play(other, voice);
	audio.driver.process(16);
	EXPECT_TRUE(as->voice_is_active(other));

	{
		ErrorCapture errors;
		EXPECT_FALSE(as->voice_is_active(RID()));
		EXPECT_FLOAT_EQ(as->voice_get_pan(sample), 0);
		EXPECT_EQ(as->voice_get_reverb_type(sample), AS::REVERB_SMALL);
		std::vector<std::string> t = errors.texts();
		ASSERT_EQ(t.size(), 6u);
		EXPECT_EQ(t[1], "Condition ' !v ' is true. returned: false");
		EXPECT_EQ(t[3], "Condition ' !v ' is true. returned: 0");
		EXPECT_EQ(t[5], "Condition ' !v ' is true. returned: REVERB_SMALL");
	}

	// Freeing a playing voice frees its channel; its queued commands drop.
	as->voice_play(voice, sample);
	audio.driver.process(16);
	as->voice_set_volume(voice, 1);
	as->free(voice);
	audio.driver.process(16);
	as->free(other);
	as->free(sample);
	EXPECT_FALSE(audio.samples->is_sample(sample));
}

TEST_F(AudioServerSWTest, AFullRingDropsTheCommandAndReportsItOnlyWhenVerbose) {
	VoiceRBSW ring;
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::CMD_STOP;
	ErrorCapture errors;
	for (int i = 0; i < 1023; i++)
		ASSERT_TRUE(ring.push_command(cmd)) << i;
	EXPECT_FALSE(ring.push_command(cmd));
	EXPECT_EQ(errors.count(), 0u);
	object_test_set_verbose(true);
	EXPECT_FALSE(ring.push_command(cmd));
	object_test_set_verbose(false);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' ((write_pos+1)%VOICE_RB_SIZE)==read_pos ' is true.");
	EXPECT_EQ(errors.get()[0].detail, "Audio Ring Buffer Full (too many commands");
	VoiceRBSW::Command got;
	int popped = 0;
	while (ring.pop_command(&got))
		popped++;
	EXPECT_EQ(popped, 1023);
	EXPECT_TRUE(ring.push_command(cmd));
}

// A stream of fixed values; counts its calls.
class TestStream : public AudioServer::AudioStream {
public:
	int channels;
	std::vector<int32_t> frame; // one frame of values
	bool deliver = true;
	int mixes = 0, rate = 0;
	std::atomic<int> updates{ 0 }; // counted on the stream thread
	std::atomic<bool> mt{ true };
	int get_channel_count() const override { return channels; }
	void set_mix_rate(int p_rate) override { rate = p_rate; }
	bool mix(int32_t *p_buffer, int p_frames) override {
		mixes++;
		for (int i = 0; i < p_frames; i++)
			for (int c = 0; c < channels; c++)
				p_buffer[i * channels + c] = frame[c % frame.size()];
		return deliver;
	}
	void update() override { updates++; }
	bool can_update_mt() const override { return mt; }
	explicit TestStream(int p_channels, std::vector<int32_t> p_frame)
	    : channels(p_channels), frame(std::move(p_frame)) {}
};

TEST_F(AudioServerSWTest, StreamsAreScaledFoldedAndSkipped) {
	CaptureAudio audio;
	AudioServer *as = audio.server;
	TestStream mono(1, { 65536 });
	TestStream quad(4, { 1048576, 0, 1048576, 0 });
	TestStream silent(2, { 1 << 30 });
	silent.deliver = false;
	// Six channels would not fit the scratch buffer: never mixed.
	TestStream six(6, { 1 << 20 });
	TestStream *all[] = { &mono, &quad, &silent, &six };
	std::vector<RID> rids;
	for (TestStream *s : all) {
		rids.push_back(as->audio_stream_create(s));
		EXPECT_EQ(s->rate, 44100);
		EXPECT_FALSE(as->stream_is_active(rids.back()));
		as->stream_set_active(rids.back(), true);
		as->stream_set_active(rids.back(), true); // once in the list
	}
	std::vector<int32_t> out = audio.driver.process(4096);
	// ((65536 >> 12) * 1228) >> 8 = 76 from the mono stream on both sides;
	// ((2 * 1048576 >> 13) * 1228) >> 8 = 1228 from the quad one on the left.
	EXPECT_EQ(out[0], out_of(76 + 1228));
	EXPECT_EQ(out[1], out_of(76));
	EXPECT_EQ(out[8190], out_of(76 + 1228));
	EXPECT_EQ(mono.mixes, 1);
	EXPECT_EQ(silent.mixes, 1);
	EXPECT_EQ(six.mixes, 0);

	// Gains in 64 bits: a scale of a million clamps instead of wrapping.
	as->stream_set_volume_scale(rids[0], 1e6f);
	EXPECT_FLOAT_EQ(as->stream_set_volume_scale(rids[0]), 1e6f);
	as->stream_set_active(rids[1], false);
	out = audio.driver.process(8);
	EXPECT_EQ(out[0], out_of(8388607));

	// Updates: the main thread's pass takes the streams that refuse the
	// stream thread. The mix above woke the stream thread, whose pass may
	// still be running with mono counted as its own; the first pass here
	// waits for it on the streams' lock, so the count is settled after it.
	mono.mt = false;
	as->update();
	int before = mono.updates.load();
	as->update();
	EXPECT_EQ(mono.updates, before + 1);

	for (RID r : rids)
		as->free(r);
	EXPECT_FALSE(as->stream_is_active(rids[0]));
}

// The stream thread sleeps until there is work: one pass when an audio
// stream becomes active, then exactly one after each block mixed while it
// is, and none without (it used to wake every 5 ms whatever played).
TEST_F(AudioServerSWTest, StreamThreadRunsOncePerMixedBlock) {
	CaptureAudio audio;
	AudioServer *as = audio.server;
	TestStream stream(2, { 1 << 20 });
	// Bounded waits on the thread's own count.
	auto updates_reach = [&](int p_count) {
		for (int i = 0; i < 20000 && stream.updates.load() < p_count; i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return stream.updates.load();
	};
	RID rid = as->audio_stream_create(&stream);
	as->stream_set_active(rid, true);
	ASSERT_EQ(updates_reach(1), 1);
	for (int k = 1; k <= 30; k++) {
		audio.driver.process(512);
		ASSERT_EQ(updates_reach(k + 1), k + 1) << "after block " << k;
	}
	// Left alone, and mixing with no audio stream active: no pass. (The
	// fixed code cannot fail this; the old poller would have run ten times.)
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_EQ(stream.updates.load(), 31);
	as->stream_set_active(rid, false);
	for (int k = 0; k < 10; k++)
		audio.driver.process(512);
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(stream.updates.load(), 31);
	as->free(rid);
}

class CountingEventStream : public AudioServer::EventStream {
public:
	std::vector<uint64_t> steps;
	void update(uint64_t p_usec) override { steps.push_back(p_usec); }
};

TEST_F(AudioServerSWTest, EventStreamsRunOncePerMixerStep) {
	CaptureAudio audio;
	AudioServer *as = audio.server;
	CountingEventStream events;
	RID rid = as->event_stream_create(&events);
	as->stream_set_active(rid, true);
	audio.driver.process(100); // one step of 512 frames
	audio.driver.process(412); // still inside it
	audio.driver.process(1); // the next one
	ASSERT_EQ(events.steps.size(), 2u);
	EXPECT_EQ(events.steps[0], 11609u); // 512 / 44100 s
	EXPECT_EQ(as->get_mixer(), as->get_mixer());
	as->free(rid);
}

TEST_F(AudioServerSWTest, SettingsAndTheMixClock) {
	CaptureAudio audio;
	AudioServer *as = audio.server;
	EXPECT_TRUE(audio.driver.started);
	EXPECT_EQ(as->get_default_channel_count(), 2);
	EXPECT_EQ(as->get_default_mix_rate(), 44100);
	EXPECT_FLOAT_EQ(as->get_event_voice_global_volume_scale(), 0.5f);
	EXPECT_FLOAT_EQ(as->get_stream_global_volume_scale(), 1.0f);
	as->set_event_voice_global_volume_scale(0.25f);
	EXPECT_FLOAT_EQ(as->get_event_voice_global_volume_scale(), 0.25f);

	for (int i = 0; i < 3; i++)
		audio.driver.process(1024);
	audio.driver.process(1024, false); // mixes without moving the clock
	EXPECT_EQ(audio.driver.get_mix_amount(), 3072u);
	double t = as->get_mix_time();
	EXPECT_GE(t, 3072.0 / 44100.0);
	EXPECT_LT(t, 3072.0 / 44100.0 + 60.0);

	std::vector<int32_t> none = audio.driver.process(0);
	EXPECT_TRUE(none.empty());
	EXPECT_EQ(as->get_output_delay(), 0.0);
}

TEST_F(AudioServerSWTest, TheDriverRegistryHoldsTenDrivers) {
	// The registry is process-wide: fill what is left of it.
	std::vector<CaptureAudioDriver *> made;
	while (AudioDriverManagerSW::get_driver_count() < 10) {
		made.push_back(new CaptureAudioDriver());
		AudioDriverManagerSW::add_driver(made.back());
	}
	CaptureAudioDriver extra;
	{
		ErrorCapture errors;
		AudioDriverManagerSW::add_driver(&extra);
		EXPECT_EQ(AudioDriverManagerSW::get_driver(-1), nullptr);
		EXPECT_EQ(AudioDriverManagerSW::get_driver(10), nullptr);
		std::vector<std::string> t = errors.texts();
		ASSERT_EQ(t.size(), 3u);
		EXPECT_EQ(t[0], "Condition ' driver_count>=MAX_DRIVERS ' is true.");
		EXPECT_EQ(t[1], "Index p_driver out of size (driver_count).");
	}
	EXPECT_EQ(AudioDriverManagerSW::get_driver_count(), 10);
	for (int i = 0; i < 10; i++)
		EXPECT_NE(AudioDriverManagerSW::get_driver(i), &extra);
	// The registry keeps pointers for the process's life; so do these.
}

} // namespace
