// The sample store, the channel mixer on its own (ids, parameters, chunk
// sizes, the guards against bad rates, loops and pans), the reverb and the
// biquad designer.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "servers/audio/audio_filter_sw.h"
#include "servers/audio/audio_mixer_sw.h"
#include "servers/audio/reverb_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "tests/servers/audio/ima_adpcm_reference.h"
#include "tests/servers/audio/mixer_kernel_reference.h"
#include "tests/support/object_test_support.h"

namespace {

class AudioMixerSWTest : public ObjectTest {
protected:
	SampleManagerMallocSW *samples = nullptr;
	void SetUp() override {
		ObjectTest::SetUp();
		samples = memnew(SampleManagerMallocSW);
	}
	void TearDown() override {
		memdelete(samples);
		ObjectTest::TearDown();
	}

	RID pcm8(const std::vector<int8_t> &p_values) {
		RID s = samples->sample_create(AS::SAMPLE_FORMAT_PCM8, false, (int)p_values.size());
		DVector<uint8_t> bytes;
		for (int8_t v : p_values)
			bytes.push_back((uint8_t)v);
		samples->sample_set_data(s, bytes);
		return s;
	}
};

TEST_F(AudioMixerSWTest, SampleSizesGuardFramesAndLoopPoints) {
	struct Case {
		AS::SampleFormat format;
		bool stereo;
		int length;
		int bytes;
	} cases[] = {
		{ AS::SAMPLE_FORMAT_PCM16, true, 3, 12 },
		{ AS::SAMPLE_FORMAT_IMA_ADPCM, false, 5, 7 },
		{ AS::SAMPLE_FORMAT_IMA_ADPCM, false, 4, 6 },
		{ AS::SAMPLE_FORMAT_PCM8, false, 0, 0 },
		{ AS::SAMPLE_FORMAT_PCM8, true, 10, 20 },
	};
	for (const Case &c : cases) {
		RID s = samples->sample_create(c.format, c.stereo, c.length);
		ASSERT_TRUE(s.is_valid());
		EXPECT_EQ(samples->sample_get_data(s).size(), c.bytes);
		EXPECT_EQ(samples->sample_get_mix_rate(s), 44100);
		samples->free(s);
	}

	RID s = samples->sample_create(AS::SAMPLE_FORMAT_PCM16, true, 3);
	DVector<uint8_t> bytes;
	for (int i = 0; i < 12; i++)
		bytes.push_back((uint8_t)(i + 1));
	{
		ErrorCapture errors;
		DVector<uint8_t> short_bytes = bytes;
		short_bytes.resize(11);
		samples->sample_set_data(s, short_bytes);
		samples->sample_set_data(s, DVector<uint8_t>());
		std::vector<std::string> t = errors.texts();
		ASSERT_EQ(t.size(), 2u);
		EXPECT_EQ(t[0], "Condition ' s->length_bytes!=buff_size ' is true.");
		EXPECT_EQ(errors.get()[0].detail, "Sample buffer size does not match sample size.");
		EXPECT_EQ(t[1], "Condition ' buff_size==0 ' is true.");
	}
	samples->sample_set_data(s, bytes);
	const uint8_t *data = (const uint8_t *)samples->sample_get_data_ptr(s);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(data[12 + i], data[8 + i]) << "guard frame repeats the last frame";
	DVector<uint8_t> back = samples->sample_get_data(s);
	ASSERT_EQ(back.size(), 12);
	for (int i = 0; i < 12; i++)
		EXPECT_EQ(back[i], bytes[i]);

	samples->sample_set_loop_end(s, 99);
	EXPECT_EQ(samples->sample_get_loop_end(s), 3);
	samples->sample_set_loop_end(s, -5);
	EXPECT_EQ(samples->sample_get_loop_end(s), -5);
	samples->sample_set_loop_begin(s, 2);
	{
		ErrorCapture errors;
		samples->sample_set_loop_begin(s, 3);
		samples->sample_set_mix_rate(s, 0);
		std::vector<std::string> t = errors.texts();
		ASSERT_EQ(t.size(), 2u);
		EXPECT_EQ(t[0], "Index p_pos out of size (s->length).");
		EXPECT_EQ(t[1], "Condition ' p_rate<1 ' is true.");
	}
	EXPECT_EQ(samples->sample_get_loop_begin(s), 2);
	samples->free(s);
}

TEST_F(AudioMixerSWTest, BadSampleRequestsAreRefused) {
	ErrorCapture errors;
	EXPECT_FALSE(samples->sample_create(AS::SAMPLE_FORMAT_IMA_ADPCM, true, 100).is_valid());
	// A negative length would zero the guard before the block; a huge one
	// overflows the block size.
	EXPECT_FALSE(samples->sample_create(AS::SAMPLE_FORMAT_PCM8, false, -5).is_valid());
	EXPECT_FALSE(samples->sample_create(AS::SAMPLE_FORMAT_PCM16, true, INT_MAX).is_valid());
	EXPECT_FALSE(samples->sample_create(AS::SAMPLE_FORMAT_PCM8, false, INT_MAX - 15).is_valid());
	std::vector<std::string> t = errors.texts();
	ASSERT_EQ(t.size(), 4u);
	EXPECT_EQ(t[0], "Condition ' p_format == AS::SAMPLE_FORMAT_IMA_ADPCM && p_stereo ' is true. returned: RID()");
	EXPECT_EQ(errors.get()[0].detail, "IMA-ADPCM and STEREO are not a valid combination for sample format.");
	EXPECT_EQ(t[1], "Condition ' length_bytes < 0 ' is true. returned: RID()");
}

TEST_F(AudioMixerSWTest, LeakedSamplesAreReportedAndFreed) {
	SampleManagerMallocSW *store = memnew(SampleManagerMallocSW);
	RID a = store->sample_create(AS::SAMPLE_FORMAT_PCM8, false, 10);
	store->sample_set_description(a, "first");
	store->sample_create(AS::SAMPLE_FORMAT_PCM16, false, 4);
	ErrorCapture errors;
	memdelete(store);
	std::vector<std::string> t = errors.texts();
	ASSERT_EQ(t.size(), 2u);
	EXPECT_EQ(t[0], "Leaked sample of size: 10 description: first");
	EXPECT_EQ(t[1], "Leaked sample of size: 8 description: ");
}

// The check value wraps back to 1 before its 26 bits run out: ids made
// after 2^26 allocations still validate and can be freed.
TEST_F(AudioMixerSWTest, ChannelIdsStayValidPastTheCheckValuesEnd) {
	RID s = pcm8({ 1, 2, 3 });
	AudioMixerSW mixer(samples, 10, 44100, AudioMixerSW::MIX_STEREO);
	mixer.set_next_check_value((1u << 26) - 3);
	const uint32_t checks[] = { (1u << 26) - 3, (1u << 26) - 2, 1, 2 };
	std::vector<AudioMixer::ChannelID> ids;
	for (uint32_t check : checks) {
		AudioMixer::ChannelID id = mixer.channel_alloc(s);
		EXPECT_EQ(id >> 6, check);
		EXPECT_TRUE(mixer.channel_is_valid(id)) << check;
		ids.push_back(id);
	}
	for (AudioMixer::ChannelID id : ids) {
		mixer.channel_free(id);
		EXPECT_FALSE(mixer.channel_is_valid(id));
	}
}

TEST_F(AudioMixerSWTest, ChannelIdsCheckValuesAndParameters) {
	RID s = pcm8({ 1, 2, 3 });
	AudioMixerSW mixer(samples, 10, 44100, AudioMixerSW::MIX_STEREO);
	EXPECT_FALSE(mixer.channel_is_valid(AudioMixer::INVALID_CHANNEL));
	EXPECT_FALSE(mixer.channel_is_valid(0));
	std::vector<AudioMixer::ChannelID> ids;
	for (int i = 0; i < 64; i++)
		ids.push_back(mixer.channel_alloc(s));
	EXPECT_EQ(ids[0], 64u); // slot 0, check 1
	EXPECT_EQ(ids[1], 129u); // slot 1, check 2
	EXPECT_EQ(mixer.channel_alloc(s), (AudioMixer::ChannelID)AudioMixer::INVALID_CHANNEL);
	mixer.channel_free(ids[5]);
	AudioMixer::ChannelID again = mixer.channel_alloc(s);
	EXPECT_EQ(again & 63, 5u);
	EXPECT_NE(again, ids[5]);
	EXPECT_FALSE(mixer.channel_is_valid(ids[5]));

	AudioMixer::ChannelID c = ids[0];
	mixer.channel_set_volume(c, 5);
	EXPECT_FLOAT_EQ(mixer.channel_get_volume(c), 3);
	mixer.channel_set_volume(c, -1);
	EXPECT_FLOAT_EQ(mixer.channel_get_volume(c), 0);
	mixer.channel_set_volume(c, NAN);
	EXPECT_FLOAT_EQ(mixer.channel_get_volume(c), 0);
	// Pans outside -1..1 would overflow the 16-bit kernel gain; NaN would
	// reach the integer conversion.
	mixer.channel_set_pan(c, 10, NAN, -7);
	EXPECT_FLOAT_EQ(mixer.channel_get_pan(c), 1);
	EXPECT_FLOAT_EQ(mixer.channel_get_pan_depth(c), 0);
	EXPECT_FLOAT_EQ(mixer.channel_get_pan_height(c), -1);
	mixer.channel_set_reverb(c, AudioMixer::REVERB_SMALL, 1e9f);
	EXPECT_FLOAT_EQ(mixer.channel_get_reverb(c), 1);
	EXPECT_EQ(mixer.channel_get_reverb_type(c), AudioMixer::REVERB_SMALL);
	EXPECT_EQ(mixer.channel_get_reverb_type(ids[5]), AudioMixer::REVERB_HALL);
	mixer.channel_set_filter(c, AudioMixer::FILTER_NONE, 123, 4, 5);
	EXPECT_FLOAT_EQ(mixer.channel_get_filter_cutoff(c), 123);
	EXPECT_FLOAT_EQ(mixer.channel_get_filter_gain(c), 5);
	// A rate of 0 would make the step 0 (a division by zero) and is ignored.
	mixer.channel_set_mix_rate(c, 0);
	mixer.channel_set_mix_rate(c, -100);
	EXPECT_EQ(mixer.channel_get_mix_rate(c), 44100);
	samples->free(s);
}

TEST_F(AudioMixerSWTest, FilterChangesRampOrResetByType) {
	RID s = pcm8({ 1, 2, 3 });
	AudioMixerSW mixer(samples, 10, 44100, AudioMixerSW::MIX_STEREO);
	AudioMixer::ChannelID c = mixer.channel_alloc(s);
	const AudioMixerSW::Channel *ch = mixer.get_channel(c);
	mixer.channel_set_filter(c, AudioMixer::FILTER_LOWPASS, 1000, 1, 0);
	EXPECT_EQ(ch->filter_coefs.b0, ch->old_filter_coefs.b0);
	AudioFilterSW::Coeffs first = ch->filter_coefs;
	mixer.channel_set_filter(c, AudioMixer::FILTER_LOWPASS, 2000, 1, 0);
	EXPECT_EQ(ch->old_filter_coefs.b0, first.b0); // ramps from the old set
	EXPECT_NE(ch->filter_coefs.b0, first.b0);
	AudioFilterSW::Coeffs second = ch->filter_coefs;
	mixer.channel_set_filter(c, AudioMixer::FILTER_LOWPASS, 2000, 1, 0); // same values: no restart
	EXPECT_EQ(ch->old_filter_coefs.b0, first.b0);
	mixer.channel_set_filter(c, AudioMixer::FILTER_HIPASS, 2000, 1, 0);
	EXPECT_EQ(ch->old_filter_coefs.b0, ch->filter_coefs.b0);
	EXPECT_NE(ch->filter_coefs.b0, second.b0);
	samples->free(s);
}

TEST_F(AudioMixerSWTest, ChunkSizesAndStepTimes) {
	struct Case {
		int latency, rate, chunk;
		uint64_t usecs;
	} cases[] = {
		{ 10, 44100, 512, 11609 },
		{ 20, 44100, 1024, 23219 },
		{ 10, 48000, 512, 10666 },
		{ 0, 44100, 64, 1451 }, // below 1 ms: 1 ms
		{ 100000, 44100, 8192, 185759 }, // above 100 ms: 100 ms, so latency x rate cannot overflow
	};
	for (const Case &c : cases) {
		AudioMixerSW mixer(samples, c.latency, c.rate, AudioMixerSW::MIX_STEREO);
		EXPECT_EQ(mixer.get_chunk_size(), c.chunk) << c.latency;
		EXPECT_EQ(mixer.get_step_usecs(), c.usecs) << c.latency;
	}
	EXPECT_EQ(AudioMixerSW::chunk_bits_for(10, 44100), 9);
	EXPECT_EQ(AudioMixerSW::chunk_bits_for(0, 44100), 0);

	int32_t buf[2 * 600];
	AudioMixerSW mixer(samples, 10, 44100, AudioMixerSW::MIX_STEREO);
	EXPECT_EQ(mixer.mix(buf, 0), 0);
	EXPECT_EQ(mixer.mix(buf, 100), 1);
	EXPECT_EQ(mixer.mix(buf, 412), 0);
	EXPECT_EQ(mixer.mix(buf, 1), 1);
}

TEST_F(AudioMixerSWTest, An8BitSampleOf100FramesPlays101FramesThenStops) {
	std::vector<int8_t> v(100);
	for (int i = 0; i < 100; i++)
		v[i] = (int8_t)(i - 50);
	RID s = pcm8(v);
	AudioMixerSW mixer(samples, 10, 44100, AudioMixerSW::MIX_STEREO, false, AudioMixerSW::INTERPOLATION_RAW);
	AudioMixer::ChannelID c = mixer.channel_alloc(s);
	mixer.channel_set_pan(c, -1, 0, 0);
	std::vector<int32_t> buf(1024);
	mixer.mix(buf.data(), 512);
	for (int k = 0; k < 101; k++)
		ASSERT_EQ(buf[k * 2], (v[k < 100 ? k : 99] * 256 * 4096) >> 4) << k;
	for (int k = 101; k < 512; k++)
		ASSERT_EQ(buf[k * 2], 0) << k;
	EXPECT_FALSE(mixer.channel_is_valid(c));
	samples->free(s);
}

TEST_F(AudioMixerSWTest, SlowRatesStillAdvanceAndFastRatesStayInsideTheLoop) {
	std::vector<int8_t> v(30);
	for (int i = 0; i < 30; i++)
		v[i] = (int8_t)(i + 1);
	RID s = pcm8(v);
	AudioMixerSW mixer(samples, 10, 44100, AudioMixerSW::MIX_STEREO, false, AudioMixerSW::INTERPOLATION_RAW);

	// 1 Hz gives a step of 8192 / 44100 = 0: it would divide by zero.
	AudioMixer::ChannelID slow = mixer.channel_alloc(s);
	mixer.channel_set_mix_rate(slow, 1);
	std::vector<int32_t> buf(1024);
	mixer.mix(buf.data(), 512);
	EXPECT_TRUE(mixer.channel_is_valid(slow));
	EXPECT_EQ(mixer.get_channel(slow)->increment, 1);
	mixer.channel_free(slow);

	// A step of 5 frames over a loop of 2: each wrap must land inside it,
	// never past the loop end (and the guard area).
	for (AS::SampleLoopFormat loop : { AS::SAMPLE_LOOP_FORWARD, AS::SAMPLE_LOOP_PING_PONG }) {
		samples->sample_set_loop_format(s, loop);
		samples->sample_set_loop_begin(s, 10);
		samples->sample_set_loop_end(s, 12);
		AudioMixer::ChannelID fast = mixer.channel_alloc(s);
		mixer.channel_set_mix_rate(fast, 44100 * 5);
		mixer.channel_set_pan(fast, -1, 0, 0);
		for (int chunk = 0; chunk < 4; chunk++) {
			mixer.mix(buf.data(), 512);
			ASSERT_TRUE(mixer.channel_is_valid(fast)) << loop;
			int start = chunk == 0 ? 3 : 0; // the first frames walk in from 0
			for (int k = start; k < 512; k++) {
				int frame = (buf[k * 2] >> 16) - 1; // (i + 1) * 256 * 4096 >> 4
				ASSERT_GE(frame, 10) << k;
				ASSERT_LE(frame, 12) << k;
			}
		}
		mixer.channel_free(fast);
	}
	samples->free(s);
}

TEST_F(AudioMixerSWTest, AnImaAdpcmPingPongLoopPlaysForwardFromTheSavedState) {
	const int frames = ima_reference_frames;
	RID s = samples->sample_create(AS::SAMPLE_FORMAT_IMA_ADPCM, false, frames);
	DVector<uint8_t> bytes;
	bytes.resize(frames / 2 + 4);
	{
		DVector<uint8_t>::Write w = bytes.write();
		memset(w.ptr(), 0, frames / 2 + 4);
		memcpy(w.ptr(), ima_reference_codes, sizeof(ima_reference_codes));
	}
	samples->sample_set_data(s, bytes);
	samples->sample_set_loop_format(s, AS::SAMPLE_LOOP_PING_PONG);
	samples->sample_set_loop_begin(s, 100);
	samples->sample_set_loop_end(s, 200);
	AudioMixerSW mixer(samples, 10, 44100, AudioMixerSW::MIX_STEREO, false, AudioMixerSW::INTERPOLATION_LINEAR);
	AudioMixer::ChannelID c = mixer.channel_alloc(s);
	EXPECT_EQ(mixer.get_channel(c)->adpcm.last_nibble, -1);
	EXPECT_EQ(mixer.get_channel(c)->adpcm.loop_pos, 2147483647);
	mixer.channel_set_pan(c, -1, 0, 0);
	std::vector<int32_t> buf(2 * 512);
	mixer.mix(buf.data(), 512);
	// 0..200, then 100..200 again and again: forward, from the decoder state
	// saved when frame 100 was first decoded.
	for (int k = 0; k < 512; k++) {
		int p = k <= 200 ? k : 100 + (k - 201) % 101;
		ASSERT_EQ(buf[k * 2], ima_reference_pcm[p] * 256) << k;
	}
	samples->free(s);
}

TEST_F(AudioMixerSWTest, ReverbSendsReachTheRoomAndItsTailKeepsRinging) {
	std::vector<int8_t> v(200, 100);
	RID s = pcm8(v);
	AudioMixerSW mixer(samples, 10, 44100, AudioMixerSW::MIX_STEREO, true, AudioMixerSW::INTERPOLATION_LINEAR);
	AudioMixer::ChannelID c = mixer.channel_alloc(s);
	mixer.channel_set_reverb(c, AudioMixer::REVERB_SMALL, 0.00001f); // does not count
	std::vector<int32_t> buf(2 * 512 * 8);
	mixer.mix(buf.data(), 512);
	EXPECT_FALSE(mixer.is_reverb_room_enabled(AudioMixer::REVERB_SMALL));
	mixer.channel_free(c);
	c = mixer.channel_alloc(s);
	mixer.channel_set_reverb(c, AudioMixer::REVERB_SMALL, 1);
	mixer.mix(buf.data(), 512 * 8);
	EXPECT_TRUE(mixer.is_reverb_room_enabled(AudioMixer::REVERB_SMALL));
	EXPECT_FALSE(mixer.channel_is_valid(c)); // the sample ended long ago
	mixer.mix(buf.data(), 512);
	bool tail = false;
	for (int32_t x : buf)
		tail |= x != 0;
	EXPECT_TRUE(tail);
	samples->free(s);
}

// Every PCM kernel against the plain loop over frames of
// mixer_kernel_reference.h, filtered kernels with the identity section.
// Volumes and ramps are arbitrary 32-bit words, steps go both ways, starts
// fall anywhere in a frame, and runs end short of and past whole passes.
TEST(AudioMixerKernels, MatchAPlainLoopForEveryKindOfVoice) {
	uint32_t seed = 20270101;
	auto next = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		return seed;
	};
	const int SOURCE_FRAMES = 8192, ORIGIN = 4096; // room on both sides of the run's frame 0
	std::vector<int16_t> s16(SOURCE_FRAMES * 2);
	std::vector<int8_t> s8(SOURCE_FRAMES * 2);
	for (size_t i = 0; i < s16.size(); i++) {
		const uint32_t r = next();
		// Full-scale extremes among the random values.
		s16[i] = (int16_t)(i % 7 == 0 ? (r & 1 ? 32767 : -32768) : (r >> 16));
		s8[i] = (int8_t)(i % 7 == 0 ? (r & 1 ? 127 : -128) : (r >> 24));
	}
	const int32_t steps[] = { 8192, 4096, 8191, 11213, 30001, -5003, -8192 };
	const int amounts[] = { 1, 4, 7, 259, 600 };
	const int32_t starts[] = { 0, 4095, 8191 };
	// Six choices, one bit each.
	for (int kind = 0; kind < 64; kind++) {
		const MixerKernelShape shape = mixer_kernel_shape(kind);
		const bool filter = mixer_kernel_filtered(kind);
		const AudioMixerSW::KernelFunc kernel = mixer_kernel_of(shape, filter);
		ASSERT_NE(kernel, nullptr);
		const int stride = shape.stereo ? 2 : 1;
		const void *src = shape.depth == 8 ? (const void *)(s8.data() + ORIGIN * stride) : (const void *)(s16.data() + ORIGIN * stride);
		for (int32_t step : steps) {
			for (int amount : amounts) {
				for (int32_t start : starts) {
					SCOPED_TRACE(std::to_string(shape.depth) + " bits, " + (shape.stereo ? "stereo" : "mono") + ", " + std::to_string(shape.outputs) + " outputs" +
							(filter ? ", filter" : "") + (shape.send ? ", send" : "") + (shape.linear ? ", linear" : ", raw") + ", step " + std::to_string(step) +
							", " + std::to_string(amount) + " frames from " + std::to_string(start));
					AudioMixerSW::ResamplerState st = {};
					st.amount = amount;
					st.increment = step;
					st.pos = start;
					for (int k = 0; k < 4; k++) {
						st.vol[k] = (int32_t)next();
						st.vol_inc[k] = k == 1 ? 0 : (int32_t)next() >> (next() % 24);
						st.reverb_vol[k] = (int32_t)next();
						st.reverb_vol_inc[k] = (int32_t)next() >> (next() % 24);
					}
					AudioMixerSW::FilterHistory hl, hr;
					st.filter_l = &hl;
					st.filter_r = &hr;
					st.coefs.b0 = 1;
					std::vector<int32_t> dry((size_t)amount * shape.outputs), send((size_t)amount * shape.outputs);
					for (size_t i = 0; i < dry.size(); i++) {
						dry[i] = (int32_t)next();
						send[i] = (int32_t)next();
					}
					std::vector<int32_t> want_dry = dry, want_send = send;
					st.reverb_buffer = send.data();
					const AudioMixerSW::ResamplerState want = mixer_kernel_reference(shape, src, st, want_dry.data(), want_send.data());
					kernel(src, dry.data(), &st);
					ASSERT_EQ(dry, want_dry);
					ASSERT_EQ(send, want_send);
					EXPECT_EQ(st.amount, -1);
					EXPECT_EQ(st.pos, want.pos);
					for (int k = 0; k < shape.outputs; k++) {
						EXPECT_EQ(st.vol[k], want.vol[k]);
						EXPECT_EQ(st.reverb_vol[k], want.reverb_vol[k]);
					}
				}
			}
		}
	}
}

TEST(ReverbSW, PresetsScaleToTheRateAndTheNetworkIsExact) {
	ReverbSW hall;
	hall.set_mix_rate(48000);
	hall.set_mode(ReverbSW::REVERB_MODE_HALL);
	EXPECT_EQ(hall.get_buffer_size(), (uint32_t)(5562 * 8 * 48000 / 44100) + 1);

	ReverbSW r;
	EXPECT_FALSE(r.process(nullptr, nullptr, 4, 1)); // no buffer yet
	r.set_mix_rate(44100);
	std::vector<int32_t> in(2 * 256, 0), out(2 * 256, 0);
	EXPECT_FALSE(r.process(in.data(), out.data(), 256, 1));
	for (int32_t x : out)
		ASSERT_EQ(x, 0);

	// An all-pass of gain 0 is a pure delay: the echo preset's output is its
	// input 8 frames late (apf1 - apf1_tap at 44100 Hz), negated on the way in.
	ReverbSW echo;
	echo.set_mix_rate(44100);
	echo.set_mode(ReverbSW::REVERB_MODE_DELAY);
	EXPECT_EQ(echo.get_current_params()->apf1_l - echo.get_current_params()->apf1_tap_l, 8);
	EXPECT_EQ(echo.get_current_params()->input_gain_l, -32768);

	ReverbSW rate;
	rate.set_mix_rate(44100);
	rate.set_mode(ReverbSW::REVERB_MODE_ROOM);
	EXPECT_EQ(rate.get_buffer_size(), 1238u * 8 + 1);
	std::vector<int32_t> impulse(2 * 64, 0), wet(2 * 64, 0);
	impulse[0] = 65536 * 256;
	rate.process(impulse.data(), wet.data(), 64, 1);
	rate.set_mode(ReverbSW::REVERB_MODE_ROOM); // unchanged: the tail stays
	rate.set_mix_rate(22050); // changed: restarts from silence
	std::fill(wet.begin(), wet.end(), 0);
	std::fill(impulse.begin(), impulse.end(), 0);
	EXPECT_FALSE(rate.process(impulse.data(), wet.data(), 64, 1));
}

TEST(AudioFilterSW, DesignsStableSectionsOfTheRightShape) {
	AudioFilterSW f;
	AudioFilterSW::Coeffs k;
	f.set_sampling_rate(44100);
	f.set_mode(AudioFilterSW::LOWPASS);
	f.set_cutoff(1000);
	f.set_resonance(0.7f);
	f.prepare_coefficients(&k);
	EXPECT_FLOAT_EQ(k.b0, k.b2);
	EXPECT_FLOAT_EQ(k.b0, k.b1 / 2);
	EXPECT_NEAR(f.get_response(0, k), 1.0, 1e-5);

	f.set_mode(AudioFilterSW::NOTCH);
	f.prepare_coefficients(&k);
	EXPECT_FLOAT_EQ(k.b0, k.b2);
	EXPECT_FLOAT_EQ(k.b1, -k.a1);

	f.set_mode(AudioFilterSW::PEAK);
	f.set_gain(1);
	f.prepare_coefficients(&k);
	for (float hz : { 10.0f, 1000.0f, 15000.0f })
		EXPECT_NEAR(f.get_response(hz, k), 1.0, 1e-4) << hz;

	// Resonant cutoffs near or past Nyquist would put the poles outside the
	// unit circle (radius 1.076 at 22562 Hz): the cutoff stops at 0.49 of the rate.
	for (AudioFilterSW::Mode mode : { AudioFilterSW::LOWPASS, AudioFilterSW::HIGHPASS, AudioFilterSW::BANDPASS }) {
		for (float cutoff : { 21000.0f, 22000.0f, 30000.0f, NAN }) {
			f.set_mode(mode);
			f.set_cutoff(cutoff);
			f.set_resonance(8);
			f.prepare_coefficients(&k);
			// Complex poles: radius^2 = -a2 with the sign-reversed storage.
			ASSERT_TRUE(std::isfinite(k.a1) && std::isfinite(k.b0));
			EXPECT_LT(-k.a2, 1.0f) << mode << " " << cutoff;
		}
	}
	// A cut of the peak filter stays stable, even at low frequencies and for
	// gains near 0; its centre passes gain^2 (a power of gain^4), as a boost's
	// does.
	f.set_mode(AudioFilterSW::PEAK);
	f.set_resonance(0.5f);
	for (float cutoff : { 100.0f, 1000.0f, 21000.0f }) {
		for (float gain : { 0.5f, 0.01f, 0.0f }) {
			f.set_cutoff(cutoff);
			f.set_gain(gain);
			f.prepare_coefficients(&k);
			// Real or complex, both poles of z^2 - a1 z - a2 within the circle.
			double disc = (double)k.a1 * k.a1 + 4.0 * k.a2;
			double radius = disc < 0 ? std::sqrt(-(double)k.a2) : (std::fabs(k.a1) + std::sqrt(disc)) / 2;
			EXPECT_LT(radius, 1.0) << cutoff << " " << gain;
			double g = std::max(gain, 0.001f);
			EXPECT_NEAR(f.get_response(cutoff, k), g * g * g * g, 1e-3 * g * g * g * g + 1e-9) << cutoff << " " << gain;
		}
	}

	// A rate that is not a positive finite number designs at 44100 Hz rather
	// than dividing by it.
	{
		AudioFilterSW::Coeffs at_44100, odd;
		f.set_mode(AudioFilterSW::LOWPASS);
		f.set_cutoff(1000);
		f.set_sampling_rate(44100);
		f.prepare_coefficients(&at_44100);
		for (float rate : { INFINITY, -INFINITY, NAN, 0.0f }) {
			f.set_sampling_rate(rate);
			f.prepare_coefficients(&odd);
			EXPECT_EQ(memcmp(&odd, &at_44100, sizeof(odd)), 0) << rate;
		}
		// Below 2 Hz the lowest cutoff, 1 Hz, is past the rate's Nyquist
		// limit: the limit wins and the sections stay stable.
		for (AudioFilterSW::Mode mode : { AudioFilterSW::LOWPASS, AudioFilterSW::HIGHSHELF, AudioFilterSW::PEAK }) {
			f.set_mode(mode);
			f.set_sampling_rate(1.5f);
			f.set_resonance(20);
			f.prepare_coefficients(&odd);
			double disc = (double)odd.a1 * odd.a1 + 4.0 * odd.a2;
			double radius = disc < 0 ? std::sqrt(-(double)odd.a2) : (std::fabs(odd.a1) + std::sqrt(disc)) / 2;
			EXPECT_LE(radius, 1.0 + 1e-6) << mode;
		}
		f.set_sampling_rate(44100);
		f.set_resonance(0.5f);
	}

	// The band limit's lower edge takes a logarithm: 0 or less designs at 1 Hz.
	f.set_mode(AudioFilterSW::BANDLIMIT);
	f.set_cutoff(5000);
	f.set_resonance(0);
	f.prepare_coefficients(&k);
	EXPECT_TRUE(std::isfinite(k.b0) && std::isfinite(k.a1) && std::isfinite(k.a2));
	// Its edges given the wrong way round (the lower above the upper, or an
	// upper edge below 1 Hz) design the same band as the right way round,
	// not an unstable section.
	{
		AudioFilterSW::Coeffs right_way, wrong_way;
		f.set_cutoff(12000);
		f.set_resonance(3000);
		f.prepare_coefficients(&right_way);
		f.set_cutoff(3000);
		f.set_resonance(12000);
		f.prepare_coefficients(&wrong_way);
		EXPECT_EQ(memcmp(&right_way, &wrong_way, sizeof(right_way)), 0);
		EXPECT_LT(-wrong_way.a2, 1.0f);
		f.set_cutoff(-1e9f);
		f.set_resonance(100);
		f.prepare_coefficients(&wrong_way);
		ASSERT_TRUE(std::isfinite(wrong_way.b0) && std::isfinite(wrong_way.a1) && std::isfinite(wrong_way.a2));
		EXPECT_LT(std::fabs(wrong_way.a2), 1.0f);
	}

	// The processor filters every stride-th float only.
	AudioFilterSW::Processor p;
	f.set_mode(AudioFilterSW::LOWPASS);
	f.set_cutoff(1000);
	f.set_resonance(1);
	p.set_filter(&f);
	p.update_coeffs();
	float buf[8] = { 1, 7, 1, 7, 1, 7, 1, 7 };
	p.process(buf, 4, 2);
	for (int i = 1; i < 8; i += 2)
		EXPECT_EQ(buf[i], 7);
	EXPECT_NE(buf[0], 1);
}

} // namespace
