// The ring between a stream decoder and the mixer: sizes, exact frames at
// equal rates, the fade-out when the writer falls behind, and bad set-ups.

#include <gtest/gtest.h>

#include <vector>

#include "servers/audio/audio_rb_resampler.h"
#include "tests/support/core_test_support.h"

namespace {

void write_frames(AudioRBResampler &p_rb, int p_channels, int p_frames, int p_first) {
	int16_t *w = p_rb.get_write_buffer();
	for (int i = 0; i < p_frames; i++)
		for (int c = 0; c < p_channels; c++)
			w[i * p_channels + c] = (int16_t)((p_first + i) * 10 + c);
	p_rb.write((uint32_t)p_frames);
}

TEST(AudioRBResampler, SetUpSizesTheRingAndRefusesBadChannelsAndRates) {
	AudioRBResampler rb;
	EXPECT_FALSE(rb.is_ready());
	{
		ErrorCapture errors;
		EXPECT_EQ(rb.setup(3, 44100, 44100, 100), ERR_INVALID_PARAMETER);
		EXPECT_EQ(rb.setup(5, 44100, 44100, 100), ERR_INVALID_PARAMETER);
		// A rate of 0 would divide the step by zero.
		EXPECT_EQ(rb.setup(2, 0, 44100, 100), ERR_INVALID_PARAMETER);
		EXPECT_EQ(rb.setup(2, 44100, 0, 100), ERR_INVALID_PARAMETER);
		ASSERT_EQ(errors.count(), 4u);
		EXPECT_EQ(errors.texts()[0], "Condition ' p_channels!=1 && p_channels!=2 && p_channels!=4 && p_channels!=6 ' is true. returned: ERR_INVALID_PARAMETER");
	}
	EXPECT_FALSE(rb.is_ready());
	for (int c : { 1, 2, 4, 6 })
		EXPECT_EQ(rb.setup(c, 44100, 44100, 10), OK) << c;

	ASSERT_EQ(rb.setup(2, 44100, 44100, 500, 1024), OK);
	EXPECT_EQ(rb.get_writable_frames(), 32767); // desired 22050: 32768 frames
	ASSERT_EQ(rb.setup(2, 44100, 44100, 100, 40000), OK);
	EXPECT_EQ(rb.get_writable_frames(), 65535);
	// Above 2^17 frames the position would not fit 31 bits: capped.
	ASSERT_EQ(rb.setup(1, 44100, 44100, 100000), OK);
	EXPECT_EQ(rb.get_writable_frames(), (1 << 17) - 1);

	ASSERT_EQ(rb.setup(2, 44100, 44100, 0, 2048), OK); // 4096 frames
	int16_t *buf = rb.get_write_buffer();
	EXPECT_EQ(rb.get_writable_frames(), 4095);
	write_frames(rb, 2, 4095, 0);
	EXPECT_EQ(rb.get_writable_frames(), 0);
	{
		ErrorCapture errors;
		rb.write(4096);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Condition ' p_frames >= rb_len ' is true.");
	}
	// The same size again keeps the arrays but empties them.
	ASSERT_EQ(rb.setup(2, 44100, 44100, 0, 2048), OK);
	EXPECT_EQ(rb.get_write_buffer(), buf);
	EXPECT_EQ(rb.get_writable_frames(), 4095);
	rb.clear();
	EXPECT_EQ(rb.get_channel_count(), 0);
	int32_t out[4] = { 7, 7, 7, 7 };
	EXPECT_FALSE(rb.mix(out, 2));
	EXPECT_EQ(out[0], 7);
}

TEST(AudioRBResampler, EqualRatesGiveTheFramesBackAndAnUnderrunFadesOut) {
	AudioRBResampler rb;
	ASSERT_EQ(rb.setup(2, 44100, 44100, 0, 100), OK); // 128 frames
	int32_t out[2 * 64];
	EXPECT_FALSE(rb.mix(out, 64)); // empty: untouched

	write_frames(rb, 2, 10, 1); // ring frames 0..9 hold 10..100 (frame k: k + 1)
	ASSERT_TRUE(rb.mix(out, 64));
	// 11 frames, from ring frames 1 to 11 (10 and 11 not written: 0), faded
	// from full level down to 23/256; the rest silence.
	for (int j = 0; j < 11; j++) {
		int ring = j + 1;
		int16_t v = ring < 10 ? (int16_t)((ring + 1) * 10) : 0;
		int32_t full = (int32_t)((uint32_t)v << 16);
		int32_t mul = (11 - j) * 256 / 11;
		ASSERT_EQ(out[j * 2], mul * (full >> 8)) << j;
	}
	EXPECT_EQ((11 - 10) * 256 / 11, 23);
	for (int j = 11; j < 64; j++)
		ASSERT_EQ(out[j * 2], 0) << j;
	// The reader consumed what was there: 10 frames.
	EXPECT_EQ(rb.get_writable_frames(), 127);

	// With enough frames the output is exact, one frame past where the last
	// call stopped.
	write_frames(rb, 2, 100, 11);
	ASSERT_TRUE(rb.mix(out, 32));
	for (int j = 0; j < 32; j++) {
		// Ring frame k holds (k + 1) * 10; the offset stood at frame 11, so
		// output j is ring frame 12 + j.
		int16_t v = (int16_t)((12 + j + 1) * 10);
		ASSERT_EQ(out[j * 2], (int32_t)((uint32_t)v << 16)) << j;
		ASSERT_EQ(out[j * 2 + 1], (int32_t)((uint32_t)(int16_t)(v + 1) << 16)) << j;
	}
}

TEST(AudioRBResampler, HalfRateProducesMidpoints) {
	AudioRBResampler rb;
	ASSERT_EQ(rb.setup(1, 22050, 44100, 0, 100), OK);
	write_frames(rb, 1, 50, 0); // frame k: 10 k
	int32_t out[40];
	ASSERT_TRUE(rb.mix(out, 40));
	// Increment 4096: output j sits at (j + 1) / 2 frames.
	for (int j = 0; j < 40; j++) {
		int32_t want = ((j + 1) * 10) / 2; // frame k holds 10 k
		ASSERT_EQ(out[j] >> 16, want) << j;
	}
}

} // namespace
