// The compressed-audio fixture helpers the stream tests stand on: the tone
// sox writes reads back with the frames, rate and channels asked for, and
// the comparison finds a shift planted in a copy.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/compressed_audio_fixtures.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/temp_dir.h"

using namespace compressed_audio;

TEST(CompressedAudioFixtures, ToneReadsBackAsAsked) {
	REQUIRE_MACHINE_PROGRAM("sox");
	TempDir dir;
	Tone tone;
	tone.rate = 44100;
	tone.channels = 2;
	tone.seconds = 0.25;
	tone.freqs = { 441.0, 882.0 };
	ASSERT_TRUE(make_tone_wav(dir.path("t.wav"), tone));
	Pcm pcm;
	ASSERT_TRUE(read_wav16(dir.path("t.wav"), pcm));
	EXPECT_EQ(pcm.rate, 44100);
	EXPECT_EQ(pcm.channels, 2);
	EXPECT_EQ(pcm.frames(), 11025);
	// Frame 25 is a quarter period of 441 Hz into the left channel (its peak,
	// half of full scale) and half a period of 882 Hz into the right.
	EXPECT_NEAR(pcm.samples[25 * 2], 16383, 2);
	EXPECT_NEAR(pcm.samples[25 * 2 + 1], 0, 2);
}

TEST(CompressedAudioFixtures, AlignmentFindsAPlantedShift) {
	Pcm ref;
	ref.rate = 8000;
	ref.channels = 2;
	for (int i = 0; i < 4000; i++) {
		ref.samples.push_back((int16_t)(10000 * std::sin(i * 0.05) + 3000 * std::sin(i * 0.31)));
		ref.samples.push_back((int16_t)(8000 * std::sin(i * 0.021)));
	}
	for (int planted : { -37, 0, 12 }) {
		// test frame i + planted holds ref frame i.
		Pcm test = ref.slice(planted < 0 ? -planted : 0, -1);
		if (planted > 0) {
			test.samples.insert(test.samples.begin(), (size_t)planted * 2, 0);
		}
		Alignment a = best_alignment(ref, test, 64);
		EXPECT_EQ(a.shift, planted);
		EXPECT_TRUE(std::isinf(a.snr_db));
		Comparison c = compare(ref, test, planted + 1);
		EXPECT_LT(c.snr_db, 30.0);
		EXPECT_GT(c.max_diff, 100);
	}
	// One sample off by one LSB.
	Pcm off = ref;
	off.samples[101] += 1;
	Comparison c = compare(ref, off);
	EXPECT_EQ(c.max_diff, 1);
	EXPECT_EQ(c.frames, 4000);
	EXPECT_GT(c.snr_db, 90.0);
}

TEST(CompressedAudioFixtures, ArgumentsReachTheProgramUnsplit) {
	REQUIRE_MACHINE_PROGRAM("sox");
	TempDir dir;
	// A name with a space and a quote must stay one argument.
	std::string odd = dir.path("a b'c.wav");
	Tone tone;
	tone.seconds = 0.01;
	ASSERT_TRUE(make_tone_wav(odd, tone));
	Pcm pcm;
	ASSERT_TRUE(read_wav16(odd, pcm));
	EXPECT_EQ(pcm.frames(), 441);
	std::string out;
	EXPECT_NE(run_program({ "sox", "--no-such-option" }, &out), 0);
	EXPECT_NE(out, "");
	EXPECT_EQ(run_program({ "/nonexistent/program" }), 127);
}

TEST(CompressedAudioFixtures, WavParserRefusesWhatItCannotRead) {
	Pcm pcm;
	std::vector<uint8_t> bytes = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E' };
	EXPECT_FALSE(parse_wav16(bytes, pcm)); // no chunks
	// An 8-bit format.
	std::vector<uint8_t> fmt8 = bytes;
	const uint8_t chunk[] = { 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x40, 0x1f, 0, 0, 1, 0, 8, 0 };
	fmt8.insert(fmt8.end(), std::begin(chunk), std::end(chunk));
	EXPECT_FALSE(parse_wav16(fmt8, pcm));
	// 16-bit with a data size past the end: cut to the bytes there are.
	std::vector<uint8_t> cut = bytes;
	const uint8_t chunk16[] = { 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0xff, 0xff, 0xff, 0xff, 1, 0, 2, 0, 3 };
	cut.insert(cut.end(), std::begin(chunk16), std::end(chunk16));
	ASSERT_TRUE(parse_wav16(cut, pcm));
	EXPECT_EQ(pcm.samples, (std::vector<int16_t>{ 1, 2 }));
}
