// Musepack streams made here from sox tones by mpcenc, decoded through the
// playback's mix and compared with mpcdec's decode (within one LSB: the two
// round the decoder's floats each their own way); the loop seam; the sample
// conversion; refusals, among them a stream header edited to claim five and
// six channels (its CRC recomputed, so the demuxer takes it).

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <memory>

#include "core/io/file_access_memory.h"
#include "core/io/file_access_pack.h"
#include "core/object_type_db.h"
#include "drivers/mpc/audio_stream_mpc.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/support/compressed_audio_fixtures.h"
#include "tests/support/core_test_support.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/object_test_support.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_dir.h"

namespace ca = compressed_audio;

namespace {

struct MpcFixture {
	const char *name;
	int channels;
	std::string path;
	ca::Pcm reference;
};

// Plays from the start and mixes p_chunk frames at a time until the playback
// stops or p_max_frames were delivered.
ca::Pcm mpc_mix_all(AudioStreamPlayback *p_playback, int p_chunk, int p_max_frames, bool p_play = true) {
	ca::Pcm out;
	out.rate = p_playback->get_mix_rate();
	out.channels = p_playback->get_channels();
	std::vector<int16_t> buf((size_t)p_chunk * out.channels);
	if (p_play) {
		p_playback->play(0);
	}
	while (p_playback->is_playing() && out.frames() < p_max_frames) {
		const int n = p_playback->mix(buf.data(), p_chunk);
		EXPECT_GE(n, 0);
		EXPECT_LE(n, p_chunk);
		out.samples.insert(out.samples.end(), buf.begin(), buf.begin() + (size_t)n * out.channels);
	}
	return out;
}

String to_string(const std::string &p_path) {
	return String::utf8(p_path.c_str());
}

class MpcStreamTest : public ObjectTest {
protected:
	static std::unique_ptr<TempDir> dir;
	static std::vector<MpcFixture> fixtures;

	static void SetUpTestSuite() {
		if (!machine_has_program("mpcenc") || !machine_has_program("mpcdec") || !machine_has_program("sox")) {
			return;
		}
		dir.reset(new TempDir("orvane_mpc"));
		fixtures = { { "stereo", 2, "", {} }, { "mono", 1, "", {} } };
		for (MpcFixture &f : fixtures) {
			ca::Tone tone;
			tone.channels = f.channels;
			tone.seconds = 1.5;
			const std::string mpc = dir->path(std::string(f.name) + ".mpc");
			if (ca::make_encoded_tone(ca::Format::MUSEPACK, tone, mpc, &f.reference))
				f.path = mpc;
		}
	}
	static void TearDownTestSuite() {
		fixtures.clear();
		dir.reset();
	}

	void SetUp() override {
		ObjectTest::SetUp();
		REQUIRE_MACHINE_PROGRAM("mpcenc");
		REQUIRE_MACHINE_PROGRAM("mpcdec");
		REQUIRE_MACHINE_PROGRAM("sox");
		for (const MpcFixture &f : fixtures) {
			ASSERT_FALSE(f.path.empty()) << f.name << ": the encoder or the reference decoder failed";
		}
	}

	static Ref<AudioStreamPlaybackMPC> playback_of(const std::string &p_path) {
		Ref<AudioStreamMPC> stream = memnew(AudioStreamMPC);
		stream->set_file(to_string(p_path));
		return stream->instance_playback();
	}
};

std::unique_ptr<TempDir> MpcStreamTest::dir;
std::vector<MpcFixture> MpcStreamTest::fixtures;

// Stereo and mono at 44100 Hz: the shape the playback reports, then every
// frame within one LSB of mpcdec's, with no shift and no frame missing.
TEST_F(MpcStreamTest, DecodesLikeTheReferenceDecoder) {
	for (const MpcFixture &f : fixtures) {
		SCOPED_TRACE(f.name);
		Ref<AudioStreamPlaybackMPC> pb = playback_of(f.path);
		EXPECT_EQ(pb->get_channels(), f.channels);
		EXPECT_EQ(pb->get_mix_rate(), 44100);
		EXPECT_EQ(pb->get_minimum_buffer_size(), 9216 / f.channels);
		EXPECT_EQ(pb->get_file(), to_string(f.path));

		const ca::Pcm got = mpc_mix_all(pb.ptr(), 8192, 1 << 20);
		EXPECT_FALSE(pb->is_playing());
		EXPECT_EQ(pb->get_channels(), f.channels);
		ASSERT_EQ(f.reference.channels, f.channels);
		EXPECT_EQ(got.frames(), f.reference.frames());
		const ca::Comparison c = ca::compare(f.reference, got);
		EXPECT_LE(c.max_diff, 1);
		EXPECT_EQ(c.frames, f.reference.frames());
	}
}

// The room test: stereo needs more than 2304 frames, mono more than 4608;
// a call stops once that little room is left.
TEST_F(MpcStreamTest, DecodesOnlyWithRoomForAWholeFrame) {
	for (const MpcFixture &f : fixtures) {
		SCOPED_TRACE(f.name);
		const int headroom = 4608 / f.channels;
		Ref<AudioStreamPlaybackMPC> pb = playback_of(f.path);
		std::vector<int16_t> buf((size_t)(headroom + 1 + 1152) * f.channels, 0x5555);
		EXPECT_EQ(pb->mix(buf.data(), headroom + 1), 0); // not playing
		pb->play(0);
		ASSERT_TRUE(pb->is_playing());
		EXPECT_EQ(pb->mix(buf.data(), headroom), 0);
		EXPECT_EQ(buf[0], 0x5555);
		const int n = pb->mix(buf.data(), headroom + 1);
		EXPECT_GT(n, 0);
		EXPECT_LE(n, headroom + 1);
		EXPECT_GE(headroom + 1 - n, 0);
		EXPECT_LE(headroom + 1 - n, headroom);
		for (size_t i = (size_t)n * f.channels; i < buf.size(); i++) {
			ASSERT_EQ(buf[i], 0x5555) << "written past the frames returned";
		}
		pb->stop();
		EXPECT_FALSE(pb->is_playing());
	}
}

// Looping goes back to the file's start in the same call: the looped output
// is the single pass repeated, nothing lost at the seam.
TEST_F(MpcStreamTest, LoopsWithoutAGap) {
	const MpcFixture &f = fixtures[0];
	Ref<AudioStreamPlaybackMPC> once = playback_of(f.path);
	const ca::Pcm pass = mpc_mix_all(once.ptr(), 5000, 1 << 20);
	ASSERT_GT(pass.frames(), 0);

	Ref<AudioStreamPlaybackMPC> looped = playback_of(f.path);
	looped->set_loop(true);
	EXPECT_TRUE(looped->has_loop());
	const ca::Pcm got = mpc_mix_all(looped.ptr(), 5000, pass.frames() * 5 / 2);
	EXPECT_TRUE(looped->is_playing());
	ASSERT_GE(got.frames(), pass.frames() * 5 / 2);
	for (int k = 0; k < 2; k++) {
		const ca::Comparison c = ca::compare(pass, got.slice(k * pass.frames(), pass.frames()));
		EXPECT_EQ(c.max_diff, 0) << "pass " << k;
		EXPECT_EQ(c.frames, pass.frames());
	}
	EXPECT_EQ(looped->get_loop_count(), 0);
	EXPECT_EQ(looped->get_pos(), 0.0f);
	EXPECT_EQ(looped->get_length(), 0.0f);
	// Stopped, it plays again from the start.
	looped->stop();
	looped->set_loop(false);
	EXPECT_EQ(ca::compare(pass, mpc_mix_all(looped.ptr(), 5000, 1 << 20)).max_diff, 0);
}

TEST(MpcStream, FloatToSample) {
	struct Case {
		float value;
		int16_t sample;
	};
	const Case cases[] = {
		{ 1.0f, 32767 },
		{ -1.0f, -32767 },
		{ 1.5f, 32767 },
		{ -2.0f, -32768 },
		{ 0.00001f, 0 },
		{ -0.00001f, 0 },
		{ 0.5f, 16384 },   // 16383.5 rounds away from zero
		{ -0.5f, -16384 }, // -16383.5 likewise
		{ 1e30f, 32767 },
		{ -1e30f, -32768 },
		{ INFINITY, 32767 },
		{ -INFINITY, -32768 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(AudioStreamPlaybackMPC::float_to_sample(c.value), c.sample) << c.value;
	}
}

// The stream header's channel count rewritten (SV8: "MPCK", then the "SH"
// packet: key, size, CRC-32 of the rest, version, two variable-length
// numbers, then 16 bits whose third nibble is channels - 1).
std::vector<uint8_t> with_channels(std::vector<uint8_t> p_bytes, int p_channels) {
	EXPECT_EQ(std::string(p_bytes.begin(), p_bytes.begin() + 6), "MPCKSH");
	size_t at = 6;
	size_t size = 0;
	while (p_bytes[at] & 0x80) {
		size = (size << 7) | (p_bytes[at++] & 0x7f);
	}
	size = (size << 7) | p_bytes[at++];
	const size_t end = 4 + size;
	const size_t crc_at = at;
	size_t field = crc_at + 4 + 1; // past the CRC and the version
	for (int varint = 0; varint < 2; varint++) {
		while (p_bytes[field++] & 0x80) {
		}
	}
	p_bytes[field + 1] = uint8_t((p_bytes[field + 1] & 0x0f) | ((p_channels - 1) << 4));
	const uLong crc = crc32(0, &p_bytes[crc_at + 4], uInt(end - crc_at - 4));
	for (int i = 0; i < 4; i++) {
		p_bytes[crc_at + i] = uint8_t(crc >> (24 - 8 * i));
	}
	return p_bytes;
}

// A frame holds 1152 samples per channel, and the room a call leaves is
// 4608 / channels frames: only one and two channels fit. A file claiming
// more is refused when the playback reads it, and never plays; the shape
// stays what it was.
TEST_F(MpcStreamTest, RefusesMoreThanTwoChannels) {
	const std::vector<uint8_t> original = ca::read_file(fixtures[0].path);
	for (int channels : { 3, 5, 6, 16 }) {
		SCOPED_TRACE(channels);
		const std::string path = dir->path("channels_" + std::to_string(channels) + ".mpc");
		ASSERT_TRUE(ca::write_file(path, with_channels(original, channels)));
		ErrorCapture errors;
		Ref<AudioStreamPlaybackMPC> pb = playback_of(path);
		// The demuxer of the library at hand already refuses such a header;
		// the playback's own check stands behind it.
		ASSERT_EQ(errors.count(), 1u);
		const std::string report = errors.get()[0].error;
		EXPECT_TRUE(report == "Condition ' !demux ' is true." ||
				report == "Musepack streams of " + std::to_string(channels) + " channels are not supported (only 1 or 2).")
				<< report;
		EXPECT_EQ(pb->get_channels(), 1);
		EXPECT_EQ(pb->get_mix_rate(), 44100);
		EXPECT_EQ(pb->get_minimum_buffer_size(), 9216);
		pb->play(0);
		EXPECT_FALSE(pb->is_playing());
		std::vector<int16_t> buf(8192 * 16);
		EXPECT_EQ(pb->mix(buf.data(), 8192), 0);
	}
	// The control: two channels written the same way play.
	const std::string path = dir->path("channels_2.mpc");
	ASSERT_TRUE(ca::write_file(path, with_channels(original, 2)));
	EXPECT_EQ(mpc_mix_all(playback_of(path).ptr(), 8192, 1 << 20).frames(), fixtures[0].reference.frames());
}

// A file replaced after the playback read its shape: frames of another
// channel count are refused rather than written into a ring sized for the
// first.
TEST_F(MpcStreamTest, FileChangedUnderThePlayback) {
	const std::string path = dir->path("changing.mpc");
	ASSERT_TRUE(ca::write_file(path, ca::read_file(fixtures[1].path))); // mono
	Ref<AudioStreamPlaybackMPC> pb = playback_of(path);
	EXPECT_EQ(pb->get_channels(), 1);
	ASSERT_TRUE(ca::write_file(path, ca::read_file(fixtures[0].path))); // stereo
	ErrorCapture errors;
	pb->play(0);
	EXPECT_FALSE(pb->is_playing());
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' stream_info.channels!=channel_count || stream_info.sample_freq!=mix_rate ' is true. returned: ERR_FILE_UNRECOGNIZED" });
}

// Paths that cannot be read, an empty file and one that is not Musepack:
// each report in order, and nothing plays.
TEST_F(MpcStreamTest, BadFiles) {
	const std::string empty = dir->path("empty.mpc"), text = dir->path("text.mpc");
	ASSERT_TRUE(ca::write_file(empty, {}));
	ASSERT_TRUE(ca::write_file(text, std::vector<uint8_t>(5000, 'x')));
	struct Case {
		std::string path;
		std::vector<std::string> set_file_reports, play_reports;
	};
	const Case cases[] = {
		{ dir->path("missing.mpc"),
				{ "Method/Function Failed, returning: err", "Condition ' err!=OK ' is true." },
				{ "Method/Function Failed, returning: err", "Condition ' err!=OK ' is true." } },
		{ empty,
				{ "Method/Function Failed, returning: ERR_INVALID_DATA", "Condition ' err!=OK ' is true." },
				{ "Method/Function Failed, returning: ERR_INVALID_DATA", "Condition ' err!=OK ' is true." } },
		{ text,
				{ "Condition ' !demux ' is true." },
				{ "Condition ' !demux ' is true. returned: ERR_CANT_CREATE" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		ErrorCapture errors;
		Ref<AudioStreamPlaybackMPC> pb = playback_of(c.path);
		EXPECT_EQ(errors.texts(), c.set_file_reports);
		errors.clear();
		pb->play(0);
		EXPECT_EQ(errors.texts(), c.play_reports);
		EXPECT_FALSE(pb->is_playing());
		std::vector<int16_t> buf(8192);
		EXPECT_EQ(pb->mix(buf.data(), 8192), 0);
	}
}

// A file cut short: playing ends by itself, looping or not.
TEST_F(MpcStreamTest, TruncatedFileEnds) {
	const std::vector<uint8_t> original = ca::read_file(fixtures[0].path);
	for (size_t keep : { original.size() / 2, original.size() - 7, (size_t)40 }) {
		const std::string path = dir->path("cut.mpc");
		ASSERT_TRUE(ca::write_file(path, std::vector<uint8_t>(original.begin(), original.begin() + keep)));
		for (bool loop : { false, true }) {
			SCOPED_TRACE(std::to_string(keep) + (loop ? " looping" : ""));
			ErrorCapture errors;
			Ref<AudioStreamPlaybackMPC> pb = playback_of(path);
			pb->set_loop(loop);
			pb->play(0);
			const ca::Pcm got = mpc_mix_all(pb.ptr(), 8192, 4 * fixtures[0].reference.frames(), false);
			EXPECT_LE(got.frames(), loop ? 4 * fixtures[0].reference.frames() + 8192 : fixtures[0].reference.frames());
			if (!loop) {
				EXPECT_FALSE(pb->is_playing());
			}
		}
	}
}

// The same file served from a pack and from a memory file plays, looping, as
// it does from the disk, and reads no byte past its end (which a memory file
// would report).
TEST_F(MpcStreamTest, PackAndMemoryFilesPlayAsTheDisk) {
	const MpcFixture &f = fixtures[0];
	Ref<AudioStreamPlaybackMPC> disk = playback_of(f.path);
	disk->set_loop(true);
	const ca::Pcm want = mpc_mix_all(disk.ptr(), 5000, f.reference.frames() * 5 / 2);

	const std::vector<uint8_t> bytes = ca::read_file(f.path);
	PackBuilder pack;
	pack.add("res://tone.mpc", std::string(bytes.begin(), bytes.end()));
	TempDir::write(dir->path("tone.pck"), pack.build());
	PackedData *packs = memnew(PackedData);
	ASSERT_EQ(packs->add_pack(dir->spath("tone.pck")), OK);
	Vector<uint8_t> memory;
	memory.resize((int)bytes.size());
	memcpy(memory.ptr(), bytes.data(), bytes.size());
	FileAccessMemory::register_file("/orvane_mpc_memory/tone.mpc", memory);

	for (const char *source : { "pack", "memory" }) {
		SCOPED_TRACE(source);
		const bool in_memory = std::string(source) == "memory";
		if (in_memory) {
			FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_FILESYSTEM);
		}
		ErrorCapture errors;
		Ref<AudioStreamMPC> stream = memnew(AudioStreamMPC);
		stream->set_file(in_memory ? "/orvane_mpc_memory/tone.mpc" : "res://tone.mpc");
		Ref<AudioStreamPlayback> pb = stream->instance_playback();
		pb->set_loop(true);
		const ca::Pcm got = mpc_mix_all(pb.ptr(), 5000, f.reference.frames() * 5 / 2);
		if (in_memory) {
			FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
		}
		EXPECT_EQ(errors.texts(), std::vector<std::string>{});
		ASSERT_EQ(got.frames(), want.frames());
		const ca::Comparison c = ca::compare(want, got);
		EXPECT_EQ(c.max_diff, 0);
		EXPECT_EQ(c.frames, want.frames());
	}
	memdelete(packs);
	FileAccessMemory::cleanup();
}

// A stream header cut short inside its fourth packet, read from the disk, from
// a memory file and from a pack: the demuxer refuses it each time and nothing
// plays. (A memory file moves its position past the end on every short read;
// the demuxer took that for progress and never returned.)
using MpcCutHeader = ObjectTest;

TEST_F(MpcCutHeader, RefusedFromEverySource) {
	static const uint8_t cut[] = {
		'M', 'P', 'C', 'K', 'S', 'H', 0x0d, 0x8c, 0x4a, 0x2e, 0x6c, 0x08, 0xd6, 0x11, 0x00, 0x0d,
		0x1b, 'R', 'G', 0x0c, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 'E', 'I', 0x07,
		0x71, 0x01, 0x1e, 0x01, 'S', 'O', 0x01, 0x00, 0x00, 0x10, 0x08, 0x95
	};
	const std::vector<uint8_t> bytes(cut, cut + sizeof(cut));
	TempDir dir("orvane_mpc_cut");
	const std::string disk = dir.path("cut.mpc");
	ASSERT_TRUE(ca::write_file(disk, bytes));
	Vector<uint8_t> memory;
	memory.resize((int)bytes.size());
	memcpy(memory.ptr(), bytes.data(), bytes.size());
	FileAccessMemory::register_file("/orvane_mpc_cut/cut.mpc", memory);
	PackBuilder pack;
	pack.add("res://cut.mpc", std::string(bytes.begin(), bytes.end()));
	TempDir::write(dir.path("cut.pck"), pack.build());
	PackedData *packs = memnew(PackedData);
	ASSERT_EQ(packs->add_pack(dir.spath("cut.pck")), OK);

	struct Case {
		const char *source;
		String path;
		bool memory;
	};
	const Case cases[] = {
		{ "disk", to_string(disk), false },
		{ "memory", "/orvane_mpc_cut/cut.mpc", true },
		{ "pack", "res://cut.mpc", false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.source);
		if (c.memory) {
			FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_FILESYSTEM);
		}
		ErrorCapture errors;
		Ref<AudioStreamMPC> stream = memnew(AudioStreamMPC);
		stream->set_file(c.path);
		Ref<AudioStreamPlayback> pb = stream->instance_playback();
		pb->play(0);
		const std::vector<std::string> texts = errors.texts();
		if (c.memory) {
			FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
		}
		EXPECT_EQ(texts, (std::vector<std::string>{ "Condition ' !demux ' is true.", "Condition ' !demux ' is true. returned: ERR_CANT_CREATE" }));
		EXPECT_FALSE(pb->is_playing());
		std::vector<int16_t> buf(8192);
		EXPECT_EQ(pb->mix(buf.data(), 4096), 0);
	}
	memdelete(packs);
	FileAccessMemory::cleanup();
}

TEST_F(MpcStreamTest, Loader) {
	ResourceFormatLoaderAudioStreamMPC loader;
	List<String> ext;
	loader.get_recognized_extensions(&ext);
	ASSERT_EQ(ext.size(), 1);
	EXPECT_EQ(ext.front()->get(), "mpc");
	EXPECT_TRUE(loader.handles_type("AudioStream"));
	EXPECT_TRUE(loader.handles_type("AudioStreamMPC"));
	EXPECT_FALSE(loader.handles_type("AudioStreamSpeex"));
	EXPECT_EQ(loader.get_resource_type("a/b.MPC"), "AudioStreamMPC");
	EXPECT_EQ(loader.get_resource_type("a/b.mp3"), "");
	// Loading never opens the file.
	Error err = FAILED;
	Ref<AudioStreamMPC> missing = loader.load(to_string(dir->path("nothing.mpc")), "", &err);
	EXPECT_EQ(err, OK);
	ASSERT_TRUE(missing.is_valid());
	Error err2 = FAILED;
	Ref<AudioStreamMPC> stream = loader.load(to_string(fixtures[0].path), "", &err2);
	EXPECT_EQ(err2, OK);
	ASSERT_TRUE(stream.is_valid());
	EXPECT_EQ(stream->get_file(), to_string(fixtures[0].path));
	// Two playbacks of one resource are independent.
	Ref<AudioStreamPlayback> a = stream->instance_playback(), b = stream->instance_playback();
	a->play(0);
	b->play(0);
	a->stop();
	EXPECT_FALSE(a->is_playing());
	EXPECT_TRUE(b->is_playing());
}

} // namespace

namespace {

// The property a scene stores: "file", a file hint for "mpc", stored and
// shown and skipped when empty (flags 519), served by set_file and get_file.
TEST_F(MpcStreamTest, FileProperty) {
	if (!ObjectTypeDB::type_exists("AudioStreamPlaybackMPC")) {
		ObjectTypeDB::register_virtual_type<AudioStream>();
		ObjectTypeDB::register_virtual_type<AudioStreamPlayback>();
		ObjectTypeDB::register_type<AudioStreamPlaybackMPC>();
	}
	Ref<AudioStreamPlaybackMPC> pb = memnew(AudioStreamPlaybackMPC);
	pb->set("file", to_string(fixtures[1].path));
	EXPECT_EQ(pb->get_file(), to_string(fixtures[1].path));
	EXPECT_EQ(String(pb->get("file")), to_string(fixtures[1].path));
	EXPECT_EQ(pb->get_channels(), 1);
	List<PropertyInfo> props;
	pb->get_property_list(&props);
	bool found = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "file") {
			found = true;
			EXPECT_EQ(E->get().type, Variant::STRING);
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_FILE);
			EXPECT_EQ(E->get().hint_string, "mpc");
			EXPECT_EQ(E->get().usage, 519u);
		}
	}
	EXPECT_TRUE(found);
}

} // namespace
