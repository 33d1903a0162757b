// The WAV loader: files made by sox compared value by value with sox's own
// decode, the loop of a sampler chunk, and a table of malformed files that
// must each end in an error without a resource.

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "scene/io/resource_format_wav.h"
#include "scene/resources/sample.h"
#include "tests/support/audio_test_servers.h"
#include "tests/support/core_test_support.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/object_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Low byte first, as RIFF stores its numbers: 0x12345678 goes out as 78 56 34 12, whatever the
// host's byte order.
void put32(Bytes &p_out, uint32_t p_v) {
	for (int i = 0; i < 4; i++)
		p_out.push_back((uint8_t)(p_v >> (8 * i)));
}

void put16(Bytes &p_out, uint16_t p_v) {
	p_out.push_back((uint8_t)p_v);
	p_out.push_back((uint8_t)(p_v >> 8));
}

// Copies exactly four characters of p_id, so "fmt " needs its trailing space. p_declared lets the
// header state a size other than the body's; it is 64 bits wide so that 0xFFFFFFF0 stays positive
// and only a negative value means "use the real size". No pad byte is added after an odd body:
// callers that want one push it themselves.
void chunk(Bytes &p_out, const char *p_id, const Bytes &p_body, int64_t p_declared = -1) {
	p_out.insert(p_out.end(), p_id, p_id + 4);
	put32(p_out, p_declared < 0 ? (uint32_t)p_body.size() : (uint32_t)p_declared);
	p_out.insert(p_out.end(), p_body.begin(), p_body.end());
}

// The 16-byte body of a format chunk. Byte rate and frame size are derived: 8000 Hz, 2 channels
// and 16 bits give 32000 bytes per second and 4 bytes per frame. Tag 1 is PCM.
Bytes fmt(uint16_t p_tag, uint16_t p_channels, uint32_t p_rate, uint16_t p_bits) {
	Bytes b;
	put16(b, p_tag);
	put16(b, p_channels);
	put32(b, p_rate);
	put32(b, p_rate * p_channels * (p_bits / 8));
	put16(b, (uint16_t)(p_channels * (p_bits / 8)));
	put16(b, p_bits);
	return b;
}

Bytes riff(const Bytes &p_chunks) {
	Bytes out = { 'R', 'I', 'F', 'F' };
	// The form size counts "WAVE" and the chunks but not the 8 bytes before them. The first chunk
	// therefore starts at byte 12, the base of the byte positions in the expected messages below.
	put32(out, (uint32_t)(p_chunks.size() + 4));
	out.insert(out.end(), { 'W', 'A', 'V', 'E' });
	out.insert(out.end(), p_chunks.begin(), p_chunks.end());
	return out;
}

// A sampler chunk whose first loop has this type, start and end.
Bytes smpl(uint32_t p_type, uint32_t p_start, uint32_t p_end) {
	// The loop count lands at offset 28 and the loop record at offset 36, making 60 bytes in all.
	// A test below cuts and patches the body by these offsets, so the field order must stay.
	Bytes b;
	for (int i = 0; i < 7; i++)
		put32(b, 0);
	put32(b, 1); // loop count
	put32(b, 0); // sampler data
	put32(b, 0); // the loop's identifier
	put32(b, p_type);
	put32(b, p_start);
	put32(b, p_end);
	put32(b, 0); // fraction
	put32(b, 0); // play count
	return b;
}

// Gives each test its own audio server and temporary directory. Ref<Sample> locals of a test body
// are released before TearDown deletes the server, so a test should not keep a sample in a fixture
// member.
class WavLoaderTest : public ObjectTest {
protected:
	TestAudioServer *server = nullptr;
	ResourceFormatLoaderWAV loader;
	TempDir dir{ "orvane_wav" };

	void SetUp() override {
		ObjectTest::SetUp();
		// SetUp runs before each test, while the type may still be registered from an earlier one.
		if (!ObjectTypeDB::type_exists("Sample"))
			ObjectTypeDB::register_type<Sample>();
		server = memnew(TestAudioServer);
	}
	void TearDown() override {
		memdelete(server);
		ObjectTest::TearDown();
	}

	// Goes through a real file, so opening and seeking are tested too. Each call overwrites the
	// same x.wav, which lets the tests call it in a loop.
	Ref<Sample> load_bytes(const Bytes &p_file, Error &r_err) {
		std::string path = dir.path("x.wav");
		TempDir::write(path, p_file);
		return loader.load(dir.spath("x.wav"), "", &r_err);
	}

	// The stored samples as signed numbers, channels interleaved: a stereo sample yields two
	// values per frame. In 8-bit data the byte 0x80 becomes -128; in 16-bit data the bytes 34 12
	// become 0x1234.
	std::vector<int> values(const Ref<Sample> &p_sample) {
		std::vector<int> out;
		DVector<uint8_t> d = p_sample->get_data();
		if (p_sample->get_format() == Sample::FORMAT_PCM8) {
			for (int i = 0; i < d.size(); i++)
				out.push_back((int8_t)d[i]);
		} else {
			for (int i = 0; i + 1 < d.size(); i += 2)
				out.push_back((int16_t)(d[i] | (d[i + 1] << 8)));
		}
		return out;
	}

	// Returns the status from system(), 0 on success. The command goes through the shell, which is
	// why callers put paths in quotes.
	static int run(const std::string &p_command) {
		return system((p_command + " 2>/dev/null").c_str());
	}
};

TEST_F(WavLoaderTest, FilesMadeBySoxMatchItsOwnDecode) {
	REQUIRE_MACHINE_PROGRAM("sox");
	struct Case {
		int bits;
		int channels;
		int rate;
		const char *encoding;
	};
	// 8-bit cases are unsigned because WAV stores that width with an offset of 128, while wider
	// samples are signed.
	const Case cases[] = {
		{ 8, 1, 22050, "unsigned-integer" },
		{ 8, 2, 8000, "unsigned-integer" },
		{ 16, 1, 44100, "signed-integer" },
		{ 16, 2, 48000, "signed-integer" },
		{ 24, 1, 32000, "signed-integer" },
		{ 32, 2, 11025, "signed-integer" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels");
		std::string wav = dir.path("s.wav"), raw = dir.path("s.raw");
		char cmd[512];
		// In the stereo cases each channel gets its own tone, so swapped channels would show up as
		// mismatches.
		snprintf(cmd, sizeof(cmd), "sox -n -r %d -c %d -b %d -e %s -t wavpcm '%s' synth 0.05 sine 440 sine 1230 vol 0.9", c.rate, c.channels, c.bits, c.encoding, wav.c_str());
		ASSERT_EQ(run(cmd), 0);
		// sox decodes to 32-bit values; the loader keeps the top 8 bits of
		// 8-bit files and the top 16 of wider ones.
		snprintf(cmd, sizeof(cmd), "sox '%s' -t raw -e signed-integer -b 32 -L '%s'", wav.c_str(), raw.c_str());
		ASSERT_EQ(run(cmd), 0);
		Bytes ref = TempDir::read(raw);

		// Starts as FAILED so that OK can only come from the loader; the tests of refused files
		// start from OK for the same reason.
		Error err = FAILED;
		Ref<Sample> s = loader.load(dir.spath("s.wav"), "", &err);
		ASSERT_EQ(err, OK);
		ASSERT_TRUE(s.is_valid());
		EXPECT_EQ(s->get_format(), c.bits == 8 ? Sample::FORMAT_PCM8 : Sample::FORMAT_PCM16);
		EXPECT_EQ(s->is_stereo(), c.channels == 2);
		EXPECT_EQ(s->get_mix_rate(), c.rate);
		EXPECT_EQ(s->get_loop_format(), Sample::LOOP_NONE);
		std::vector<int> got = values(s);
		// Each reference value takes 4 bytes. This must stop the test on a difference, since the
		// loop below indexes ref by the size of got.
		ASSERT_EQ(got.size() * 4, ref.size());
		EXPECT_EQ(s->get_length() * c.channels, (int)got.size());
		int mismatches = 0;
		for (size_t i = 0; i < got.size(); i++) {
			// The top byte is shifted as unsigned because shifting it as an int could run into the
			// sign bit.
			int32_t v = (int32_t)(ref[i * 4] | ref[i * 4 + 1] << 8 | ref[i * 4 + 2] << 16 | (uint32_t)ref[i * 4 + 3] << 24);
			// The low bits are cut off, not rounded: 0x12345678 is expected as 0x12 from an 8-bit
			// file and as 0x1234 from a wider one.
			int expected = c.bits == 8 ? (v >> 24) : (v >> 16);
			// Counted rather than expected one by one, so a wrong decode gives one failure with a
			// total instead of one per sample.
			mismatches += got[i] != expected;
		}
		EXPECT_EQ(mismatches, 0);
	}
}

TEST_F(WavLoaderTest, SamplerLoopAfterTheData) {
	REQUIRE_MACHINE_PROGRAM("sox");
	ASSERT_EQ(run("sox -n -r 44100 -c 1 -b 16 -t wavpcm '" + dir.path("l.wav") + "' synth 0.01 sine 440"), 0);
	Bytes base = TempDir::read(dir.path("l.wav"));
	ASSERT_GT(base.size(), 12u);
	const uint32_t types[] = { 0, 1 };
	for (uint32_t type : types) {
		// Drops the 12 bytes of RIFF header, so that riff() can write a new one whose size
		// includes the added sampler chunk.
		Bytes file(base.begin() + 12, base.end());
		chunk(file, "smpl", smpl(type, 10, 400));
		Error err = FAILED;
		Ref<Sample> s = load_bytes(riff(file), err);
		ASSERT_EQ(err, OK);
		EXPECT_EQ(s->get_loop_format(), type == 0 ? Sample::LOOP_FORWARD : Sample::LOOP_PING_PONG);
		EXPECT_EQ(s->get_loop_begin(), 10);
		EXPECT_EQ(s->get_loop_end(), 400);
		// The loop has to reach the audio server as well as the resource.
		EXPECT_EQ(server->samples[s->get_rid().get_id()].loop_begin, 10);
		// 0.01 seconds at 44100 Hz are 441 frames, so the loop end of 400 lies inside the sound.
		EXPECT_EQ(s->get_length(), 441);
	}
}

TEST_F(WavLoaderTest, ValueConversionAndFrameCounts) {
	struct Case {
		uint16_t channels, bits;
		Bytes data;
		std::vector<int> expected;
	};
	// 8-bit values lose their offset: 255 - 128 = 127. Wider ones keep their top two bytes: FF FF
	// 80 becomes 0x80FF, which is -32513. An incomplete last frame is dropped, and a file left
	// with no frame at all still loads, as an empty sample.
	const Case cases[] = {
		{ 1, 8, { 128, 255, 0 }, { 0, 127, -128 } },
		{ 1, 24, { 0x56, 0x34, 0x12, 0xFF, 0xFF, 0x80 }, { 0x1234, -32513 } },
		{ 1, 32, { 1, 2, 0x34, 0x12 }, { 0x1234 } },
		{ 2, 16, { 1, 0, 2, 0, 3, 0, 4, 0, 5, 0 }, { 1, 2, 3, 4 } }, // 10 bytes: 2 frames
		{ 2, 16, { 1, 0, 2 }, {} },                                  // shorter than a frame
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.data.size());
		Bytes chunks;
		chunk(chunks, "fmt ", fmt(1, c.channels, 12345, c.bits));
		chunk(chunks, "data", c.data);
		Error err = FAILED;
		Ref<Sample> s = load_bytes(riff(chunks), err);
		ASSERT_EQ(err, OK);
		ASSERT_TRUE(s.is_valid());
		EXPECT_EQ(s->get_mix_rate(), 12345);
		EXPECT_EQ(values(s), c.expected);
	}
	// A "fmt " chunk of 18 bytes is read like one of 16.
	Bytes chunks;
	// The two extra bytes must be skipped by the chunk's declared size, or the data header would
	// be looked for too early. The single data byte 130 then decodes to 130 - 128 = 2.
	Bytes f = fmt(1, 1, 8000, 8);
	f.push_back(0);
	f.push_back(0);
	chunk(chunks, "fmt ", f);
	chunk(chunks, "data", { 130 });
	Error err = FAILED;
	Ref<Sample> s = load_bytes(riff(chunks), err);
	EXPECT_EQ(err, OK);
	EXPECT_EQ(values(s), std::vector<int>({ 2 }));
}

TEST_F(WavLoaderTest, MalformedFilesEndInAnErrorWithoutAResource) {
	Bytes pcm16;
	chunk(pcm16, "fmt ", fmt(1, 1, 8000, 16));
	struct Case {
		const char *name;
		Bytes file;
		Error error;
		const char *detail;
	};
	std::vector<Case> cases;
	cases.push_back({ "truncated RIFF", { 'R', 'I', 'F' }, ERR_FILE_CORRUPT, "" });
	cases.push_back({ "no WAVE", { 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' ' }, ERR_FILE_CORRUPT, "Not a WAV file (no WAVE RIFF Header)" });
	{
		Bytes c;
		chunk(c, "fmt ", fmt(3, 1, 8000, 32));
		chunk(c, "data", Bytes(8, 0));
		cases.push_back({ "float", riff(c), ERR_FILE_UNRECOGNIZED, "" });
	}
	{
		Bytes c;
		// Two channels of 16 bits are accepted under tag 1, so here the tag alone causes the
		// refusal.
		chunk(c, "fmt ", fmt(0xFFFE, 2, 8000, 16));
		chunk(c, "data", Bytes(8, 0));
		cases.push_back({ "extensible", riff(c), ERR_FILE_UNRECOGNIZED, "" });
	}
	{
		Bytes c;
		chunk(c, "fmt ", fmt(1, 6, 8000, 16));
		// 24 bytes are two whole frames of six 16-bit channels, which leaves the channel count as
		// the only reason to refuse.
		chunk(c, "data", Bytes(24, 0));
		cases.push_back({ "six channels", riff(c), ERR_FILE_UNRECOGNIZED, "" });
	}
	{
		Bytes c;
		chunk(c, "fmt ", fmt(1, 1, 8000, 12));
		cases.push_back({ "12 bits", riff(c), ERR_FILE_UNRECOGNIZED, "" });
	}
	{
		Bytes c;
		chunk(c, "data", Bytes(4, 0));
		chunk(c, "fmt ", fmt(1, 1, 8000, 16));
		cases.push_back({ "data before fmt", riff(c), ERR_FILE_CORRUPT, "" });
	}
	{
		Bytes c = pcm16;
		// As a signed 32-bit number this size would be -16, so it also catches a comparison made
		// in the wrong type.
		chunk(c, "data", Bytes(16, 0), 0xFFFFFFF0u);
		cases.push_back({ "data size near 2^32", riff(c), ERR_FILE_CORRUPT, "Premature end of file." });
	}
	{
		Bytes c = pcm16;
		// 13 whole frames are declared and 8 are present, so the shortage is not a matter of a
		// partial frame.
		chunk(c, "data", Bytes(16, 0), 26);
		cases.push_back({ "data past the end", riff(c), ERR_FILE_CORRUPT, "Premature end of file." });
	}
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ErrorCapture errors;
		TestMemoryPool::get()->begin_recording();
		Error err = OK;
		Ref<Sample> s = load_bytes(c.file, err);
		std::vector<size_t> sizes = TestMemoryPool::get()->end_recording();
		EXPECT_TRUE(s.is_null());
		EXPECT_EQ(err, c.error);
		ASSERT_GE(errors.count(), 1u);
		// A load may report several errors; the last one is compared. The assertion above keeps
		// back() off an empty list.
		EXPECT_EQ(errors.get().back().detail, c.detail);
		// The files here are all under 100 bytes, so an allocation of 1 MiB or more would mean
		// that a declared size was used before it was checked against the file.
		for (size_t size : sizes)
			EXPECT_LT(size, 1u << 20);
	}
}

// Data chunks past 2 GiB, in sparse files that really are that long: every
// width is refused before anything is read, as a 16-bit chunk of that size
// always was (the 24- and 32-bit raw buffers once overflowed a 32-bit count).
TEST_F(WavLoaderTest, DataChunksPastTwoGigabytesAreRefusedAtEveryWidth) {
	// Above 2^31 - 1, so negative if held in a signed 32-bit integer. It divides evenly by every
	// frame size used here, from 2 to 8 bytes, including 3 and 6.
	const uint32_t data_size = 0x90000000u; // 2.25 GiB
	for (uint16_t bits : { 16, 24, 32 }) {
		for (uint16_t channels : { 1, 2 }) {
			SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels");
			Bytes c;
			chunk(c, "fmt ", fmt(1, channels, 8000, bits));
			c.insert(c.end(), { 'd', 'a', 't', 'a' });
			put32(c, data_size);
			const Bytes head = riff(c);
			const std::string path = dir.path("big.wav");
			TempDir::write(path, head);
			// Extends the file to its full length without writing the data; the added part reads
			// as zeros.
			ASSERT_EQ(truncate(path.c_str(), (off_t)(head.size() + data_size)), 0);
			ErrorCapture errors;
			Error err = OK;
			Ref<Sample> s = loader.load(dir.spath("big.wav"), "", &err);
			EXPECT_TRUE(s.is_null());
			EXPECT_EQ(err, ERR_OUT_OF_MEMORY);
			ASSERT_GE(errors.count(), 1u);
			EXPECT_EQ(errors.get().back().error, "WAVE data too large for a sample.");
		}
	}
}

TEST_F(WavLoaderTest, ChunkSizesThatWrapOrPassTheEndAreRefused) {
	// A chunk size of 2^32 - 8 brings a 32-bit position back onto the same
	// header; the walk must end, and a size past the end of the file means
	// no later chunk can be found.
	Bytes c;
	chunk(c, "fmt ", fmt(1, 1, 8000, 8));
	// This header is at byte 36 and its body at 44; 44 + 4294967288 is 2^32 + 36, which 32 bits
	// would cut back to 36.
	chunk(c, "junk", {}, 0xFFFFFFF8u);
	chunk(c, "data", { 1, 2, 3 });
	ErrorCapture errors;
	Error err = OK;
	Ref<Sample> s = load_bytes(riff(c), err);
	EXPECT_EQ(err, ERR_FILE_CORRUPT);
	EXPECT_TRUE(s.is_null());
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "WAVE chunk 'junk' at byte 36 declares 4294967288 bytes, past the end of the file: its chunk sizes do not add up to the file's length.");
}

// A body of odd size is followed by a pad byte its size does not count.
TEST_F(WavLoaderTest, PadBytesAfterOddChunks) {
	// An odd length: placed first, the chunk's body ends at byte 37, and with the pad byte the
	// next header is at 38.
	const Bytes info(17, 'i');
	struct Case {
		const char *name;
		Bytes chunks;
		int frames;              // -1: refused
		Sample::LoopFormat loop; // with begin 1 and end 2 when not LOOP_NONE
		const char *error;       // the report of a refusal
		Bytes after;             // bytes after the RIFF form
	};
	std::vector<Case> cases;
	{
		Bytes c;
		chunk(c, "INFO", info);
		c.push_back(0);
		chunk(c, "fmt ", fmt(1, 1, 8000, 8));
		chunk(c, "data", { 1, 2, 3, 4 });
		cases.push_back({ "odd chunk before the format and data", c, 4, Sample::LOOP_NONE, "", {} });
	}
	{
		Bytes c;
		chunk(c, "fmt ", fmt(1, 1, 8000, 8));
		chunk(c, "data", { 1, 2, 3 });
		c.push_back(0);
		chunk(c, "smpl", smpl(1, 1, 2));
		cases.push_back({ "odd 8-bit data before a loop", c, 3, Sample::LOOP_PING_PONG, "", {} });
	}
	{
		Bytes c;
		chunk(c, "fmt ", fmt(1, 1, 8000, 8));
		// The loop comes before the data here, so the loader has to keep it until the sample
		// exists.
		chunk(c, "smpl", smpl(0, 1, 2));
		chunk(c, "data", { 1, 2, 3 });
		cases.push_back({ "last odd chunk without its pad byte", c, 3, Sample::LOOP_FORWARD, "", {} });
	}
	{
		Bytes c;
		chunk(c, "fmt ", fmt(1, 1, 8000, 8));
		chunk(c, "data", { 1, 2, 3 });
		c.push_back(0);
		cases.push_back({ "last odd chunk with its pad byte", c, 3, Sample::LOOP_NONE, "", {} });
	}
	{
		// Written without the pad byte: the walk lands inside the next
		// header and reads a size from the data's first bytes.
		Bytes c;
		chunk(c, "INFO", info);
		chunk(c, "fmt ", fmt(1, 1, 8000, 8));
		chunk(c, "data", { 1, 2, 3, 4 });
		// The "fmt " header really starts at 37. Read from 38, the name is "mt " plus the size's
		// low byte 0x10, shown as "?". The size is then 00 00 00 and the format tag's 01, which
		// makes 0x01000000, or 16777216.
		cases.push_back({ "odd chunk without its pad byte", c, -1, Sample::LOOP_NONE, "WAVE chunk 'mt ?' at byte 38 declares 16777216 bytes, past the end of the file: its chunk sizes do not add up to the file's length.", {} });
	}
	{
		Bytes c;
		chunk(c, "fmt ", fmt(1, 1, 8000, 8));
		chunk(c, "data", { 1, 2 });
		// The header begins at 12 + 24 + 10 = 46 and has only 4 of its 8 bytes.
		c.insert(c.end(), { 'L', 'I', 'S', 'T' });
		cases.push_back({ "a header cut short at the end", c, -1, Sample::LOOP_NONE, "WAVE file ends inside a chunk header at byte 46: its chunk sizes do not add up to the file's length.", {} });
	}
	{
		Bytes c;
		chunk(c, "fmt ", fmt(1, 1, 8000, 8));
		chunk(c, "data", { 1, 2, 3 });
		c.push_back(0);
		// Read as a chunk, this would be named "TAGx" with a size of 0x78787878, far past the end
		// of the file, so a walk that went on would fail.
		Bytes tag = { 'T', 'A', 'G' };
		tag.resize(128, 'x');
		cases.push_back({ "a tag after the form", c, 3, Sample::LOOP_NONE, "", tag });
	}
	{
		// A sampler header that lists no loop: the chunk ends before a loop
		// record would, and the data chunk's header follows.
		Bytes header = smpl(1, 1, 2);
		// Keeps the fields before the loop record. Reading a record anyway would take the data
		// chunk's header for loop fields.
		header.resize(36);
		header[28] = 0; // loop count
		Bytes c;
		chunk(c, "fmt ", fmt(1, 1, 8000, 8));
		chunk(c, "smpl", header);
		chunk(c, "data", { 1, 2, 3, 4 });
		cases.push_back({ "a sampler chunk without a loop record", c, 4, Sample::LOOP_NONE, "", {} });
	}
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ErrorCapture errors;
		Error err = FAILED;
		// riff() sets the form size before the extra bytes are added, so they lie outside the
		// form.
		Bytes file = riff(c.chunks);
		file.insert(file.end(), c.after.begin(), c.after.end());
		Ref<Sample> s = load_bytes(file, err);
		if (c.frames < 0) {
			EXPECT_EQ(err, ERR_FILE_CORRUPT);
			EXPECT_TRUE(s.is_null());
			ASSERT_EQ(errors.count(), 1u);
			EXPECT_EQ(errors.get()[0].error, c.error);
			continue;
		}
		EXPECT_EQ(errors.count(), 0u);
		ASSERT_EQ(err, OK);
		ASSERT_TRUE(s.is_valid());
		EXPECT_EQ(s->get_length(), c.frames);
		std::vector<int> expected;
		// The data of each accepted case counts up from 1, so the expected values are -127, -126
		// and so on.
		for (int i = 0; i < c.frames; i++)
			expected.push_back(i + 1 - 128);
		EXPECT_EQ(values(s), expected);
		EXPECT_EQ(s->get_loop_format(), c.loop);
		EXPECT_EQ(s->get_loop_begin(), c.loop == Sample::LOOP_NONE ? 0 : 1);
		EXPECT_EQ(s->get_loop_end(), c.loop == Sample::LOOP_NONE ? 0 : 2);
	}
}

// Bytes after the RIFF form (a tag some tools append) are not chunks of the
// file: past the data, the walk stops where a chunk ends the form. A form size
// that falls on no chunk's end or ends before the data (a streaming
// writer's) is not used.
TEST_F(WavLoaderTest, BytesPastTheRiffFormAreNotChunks) {
	Bytes tag = { 'T', 'A', 'G' };
	tag.resize(128, 'x');
	struct Case {
		const char *name;
		Bytes chunks;
		int64_t form_size; // -1: the chunks' own
		Bytes after;
		Sample::LoopFormat loop;
	};
	std::vector<Case> cases;
	{
		Bytes c;
		chunk(c, "fmt ", fmt(1, 1, 8000, 8));
		chunk(c, "data", { 1, 2, 3 });
		c.push_back(0);
		chunk(c, "smpl", smpl(0, 1, 2));
		cases.push_back({ "a tag after the form", c, -1, tag, Sample::LOOP_FORWARD });
	}
	{
		Bytes c;
		chunk(c, "fmt ", fmt(1, 1, 8000, 8));
		chunk(c, "data", { 1, 2, 3 });
		// The form ends at byte 47, right after the third data byte. Stepping over a pad byte
		// would lead to 48, one byte into the tag, so the end has to be recognised without it.
		cases.push_back({ "a tag after a last odd chunk the form ends without its pad byte", c, -1, tag, Sample::LOOP_NONE });
	}
	{
		Bytes c;
		chunk(c, "fmt ", fmt(1, 1, 8000, 8));
		chunk(c, "data", { 1, 2, 3 });
		c.push_back(0);
		chunk(c, "smpl", smpl(1, 1, 2));
		// 8 + 30 = 38 falls inside the data chunk, which starts at 36. The size is ignored and the
		// loop after the data is still found.
		cases.push_back({ "a form size inside the data", c, 30, {}, Sample::LOOP_PING_PONG });
	}
	{
		Bytes c;
		chunk(c, "fmt ", fmt(1, 1, 8000, 8));
		chunk(c, "data", { 1, 2, 3 });
		// 8 + 28 = 36 is exactly where the format chunk ends, yet the data after it must still
		// load.
		cases.push_back({ "a form size that ends at the format chunk", c, 28, {}, Sample::LOOP_NONE });
	}
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Bytes file = riff(c.chunks);
		// Overwrites the form size that riff() wrote at bytes 4 to 7, low byte first.
		if (c.form_size >= 0) {
			for (int i = 0; i < 4; i++)
				file[4 + i] = (uint8_t)(c.form_size >> (8 * i));
		}
		file.insert(file.end(), c.after.begin(), c.after.end());
		ErrorCapture errors;
		Error err = FAILED;
		Ref<Sample> s = load_bytes(file, err);
		EXPECT_EQ(errors.count(), 0u);
		ASSERT_EQ(err, OK);
		ASSERT_TRUE(s.is_valid());
		EXPECT_EQ(values(s), std::vector<int>({ 1 - 128, 2 - 128, 3 - 128 }));
		EXPECT_EQ(s->get_loop_format(), c.loop);
	}
}

TEST_F(WavLoaderTest, SoxFilesTheLoaderCannotPlayAreRefused) {
	REQUIRE_MACHINE_PROGRAM("sox");
	// Both are well-formed files from a working encoder, so the refusal comes from the encoding
	// and not from damage.
	const char *encodings[] = { "-e ima-adpcm -b 4", "-e floating-point -b 32" };
	for (const char *e : encodings) {
		SCOPED_TRACE(e);
		ASSERT_EQ(run(std::string("sox -n -r 8000 -c 1 ") + e + " '" + dir.path("r.wav") + "' synth 0.01 sine 440"), 0);
		ErrorCapture errors;
		Error err = OK;
		EXPECT_TRUE(loader.load(dir.spath("r.wav"), "", &err).is_null());
		EXPECT_EQ(err, ERR_FILE_UNRECOGNIZED);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Format not supported for WAVE file (not PCM). Save WAVE files as uncompressed PCM instead.");
	}
}

TEST_F(WavLoaderTest, OpenFailureAndTypes) {
	ErrorCapture errors;
	Error err = OK;
	EXPECT_TRUE(loader.load(dir.spath("none.wav"), "", &err).is_null());
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	ASSERT_GE(errors.count(), 1u);
	// The text of a failed condition macro, compared verbatim with its spacing: changing the
	// condition in the loader changes this string.
	EXPECT_EQ(errors.get().back().error, "Condition ' err!=OK ' is true. returned: RES()");
	// The extension is matched regardless of case, and an extension it does not know gives an
	// empty type name.
	EXPECT_EQ(loader.get_resource_type("a.WAV"), "Sample");
	EXPECT_EQ(loader.get_resource_type("a.ogg"), "");
	EXPECT_TRUE(loader.handles_type("Sample"));
	EXPECT_FALSE(loader.handles_type("AudioStream"));
	List<String> ext;
	loader.get_recognized_extensions(&ext);
	ASSERT_EQ(ext.size(), 1);
	EXPECT_EQ(ext.front()->get(), "wav");
}

} // namespace
