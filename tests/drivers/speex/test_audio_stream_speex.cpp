// Speex streams made here from sox tones by speexenc, decoded through the
// playback's mix and compared with speexdec's decode of the same file; the
// loop seam; header checks and the trim arithmetic on files edited byte by
// byte (each edited page gets its checksum back, so libogg takes it).

#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/object_type_db.h"
#include "drivers/speex/audio_stream_speex.h"
#include "tests/support/compressed_audio_fixtures.h"
#include "tests/support/core_test_support.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/object_test_support.h"
#include "tests/support/temp_dir.h"

namespace ca = compressed_audio;

namespace {

// One encoded file and speexdec's decode of it.
struct SpeexFixture {
	const char *name;
	int rate;
	std::vector<std::string> encoder_args;
	std::vector<std::string> decoder_args;
	int samples_per_frame; // the mode's frame
	int frames_per_packet;
	double seconds;
	std::vector<uint8_t> bytes;
	ca::Pcm reference;
};

Vector<uint8_t> to_vector(const std::vector<uint8_t> &p_bytes) {
	Vector<uint8_t> v;
	v.resize((int)p_bytes.size());
	if (!p_bytes.empty()) {
		memcpy(v.ptr(), p_bytes.data(), p_bytes.size());
	}
	return v;
}

// Plays from the start and mixes p_chunk frames at a time until the playback
// stops or p_max_frames were delivered. Every call's count is checked against
// the room given.
ca::Pcm mix_all(AudioStreamPlayback *p_playback, int p_chunk, int p_max_frames) {
	ca::Pcm out;
	out.rate = p_playback->get_mix_rate();
	out.channels = p_playback->get_channels();
	std::vector<int16_t> buf((size_t)p_chunk * out.channels);
	p_playback->play(0);
	while (p_playback->is_playing() && out.frames() < p_max_frames) {
		const int n = p_playback->mix(buf.data(), p_chunk);
		EXPECT_GE(n, 0);
		EXPECT_LE(n, p_chunk);
		out.samples.insert(out.samples.end(), buf.begin(), buf.begin() + (size_t)n * out.channels);
	}
	return out;
}

Vector<uint8_t> bytes_of(const Variant &p_value) {
	Vector<uint8_t> v = p_value;
	return v;
}

// An Ogg page of a file: where it starts and how long it is.
struct PageSpan {
	size_t offset;
	size_t header_len;
	size_t body_len;
};

std::vector<PageSpan> ogg_pages(const std::vector<uint8_t> &p_bytes) {
	std::vector<PageSpan> pages;
	size_t at = 0;
	while (at + 27 <= p_bytes.size() && memcmp(&p_bytes[at], "OggS", 4) == 0) {
		const size_t segments = p_bytes[at + 26];
		size_t body = 0;
		for (size_t i = 0; i < segments; i++) {
			body += p_bytes[at + 27 + i];
		}
		pages.push_back({ at, 27 + segments, body });
		at += 27 + segments + body;
	}
	return pages;
}

void set_page_checksum(std::vector<uint8_t> &p_bytes, const PageSpan &p_page) {
	ogg_page page;
	page.header = &p_bytes[p_page.offset];
	page.header_len = (long)p_page.header_len;
	page.body = &p_bytes[p_page.offset + p_page.header_len];
	page.body_len = (long)p_page.body_len;
	ogg_page_checksum_set(&page);
}

void put_le32(std::vector<uint8_t> &p_bytes, size_t p_at, int32_t p_value) {
	for (int i = 0; i < 4; i++) {
		p_bytes[p_at + i] = uint8_t(uint32_t(p_value) >> (8 * i));
	}
}

void put_le64(std::vector<uint8_t> &p_bytes, size_t p_at, int64_t p_value) {
	for (int i = 0; i < 8; i++) {
		p_bytes[p_at + i] = uint8_t(uint64_t(p_value) >> (8 * i));
	}
}

// Byte offsets of the Speex header's fields inside its packet.
enum SpeexHeaderField {
	HEADER_VERSION_ID = 28,
	HEADER_RATE = 36,
	HEADER_MODE = 40,
	HEADER_MODE_BITSTREAM_VERSION = 44,
	HEADER_CHANNELS = 48,
	HEADER_FRAMES_PER_PACKET = 64,
};

class SpeexStreamTest : public ObjectTest {
protected:
	static std::unique_ptr<TempDir> dir;
	static std::vector<SpeexFixture> fixtures;

	static void SetUpTestSuite() {
		if (!machine_has_program("speexenc") || !machine_has_program("speexdec") || !machine_has_program("sox")) {
			return;
		}
		dir.reset(new TempDir("orvane_speex"));
		fixtures = {
			{ "narrow", 8000, {}, {}, 160, 1, 2.0, {}, {} },
			{ "narrow_3_per_packet", 8000, { "--nframes", "3" }, {}, 160, 3, 2.0, {}, {} },
			{ "wide", 16000, { "--wideband" }, {}, 320, 1, 2.0, {}, {} },
			{ "ultra_wide", 32000, { "--ultra-wideband" }, {}, 640, 1, 2.0, {}, {} },
			// Several audio pages (speexenc fills pages of about 4 KB).
			{ "narrow_long", 8000, {}, {}, 160, 1, 7.0, {}, {} },
			// Under 1024 bytes: the headers and all the sound arrive in the
			// first slice the playback hands to the Ogg layer.
			{ "narrow_short", 8000, {}, {}, 160, 1, 0.3, {}, {} },
		};
		for (SpeexFixture &f : fixtures) {
			ca::Tone tone;
			tone.rate = f.rate;
			tone.channels = 1;
			tone.seconds = f.seconds;
			tone.freqs = { 440.0 };
			const std::string spx = dir->path(std::string(f.name) + ".spx");
			if (ca::make_encoded_tone(ca::Format::SPEEX, tone, spx, &f.reference, f.encoder_args, f.decoder_args))
				f.bytes = ca::read_file(spx);
		}
	}
	static void TearDownTestSuite() {
		fixtures.clear();
		dir.reset();
	}

	void SetUp() override {
		ObjectTest::SetUp();
		REQUIRE_MACHINE_PROGRAM("speexenc");
		REQUIRE_MACHINE_PROGRAM("speexdec");
		REQUIRE_MACHINE_PROGRAM("sox");
		for (const SpeexFixture &f : fixtures) {
			ASSERT_FALSE(f.bytes.empty()) << f.name << ": the encoder or the reference decoder failed";
		}
	}

	static Ref<AudioStreamPlaybackSpeex> playback_of(const std::vector<uint8_t> &p_bytes) {
		Ref<AudioStreamPlaybackSpeex> pb = memnew(AudioStreamPlaybackSpeex);
		pb->set_data(to_vector(p_bytes));
		return pb;
	}
};

std::unique_ptr<TempDir> SpeexStreamTest::dir;
std::vector<SpeexFixture> SpeexStreamTest::fixtures;

// Each mode, one and three frames per packet: the shape the playback reports
// before, while and after playing, and the decoded tone against speexdec's
// once aligned (speexdec keeps the decoder's look-ahead, the playback trims
// the first page as its granule position says).
TEST_F(SpeexStreamTest, DecodesLikeTheReferenceDecoder) {
	for (const SpeexFixture &f : fixtures) {
		SCOPED_TRACE(f.name);
		Ref<AudioStreamPlaybackSpeex> pb = playback_of(f.bytes);
		ASSERT_TRUE(pb->is_loaded());
		if (f.seconds < 1) {
			ASSERT_LT(f.bytes.size(), 1024u);
		}
		const int packet = f.samples_per_frame * f.frames_per_packet;
		EXPECT_EQ(pb->get_channels(), 1);
		EXPECT_EQ(pb->get_mix_rate(), f.rate);
		EXPECT_EQ(pb->get_minimum_buffer_size(), packet);

		const ca::Pcm got = mix_all(pb.ptr(), 4096, 1 << 20);
		EXPECT_FALSE(pb->is_playing());
		EXPECT_EQ(pb->get_channels(), 1);
		EXPECT_EQ(pb->get_mix_rate(), f.rate);
		EXPECT_EQ(pb->get_minimum_buffer_size(), packet);
		// The file's last granule position is the tone's length.
		const int length = int(f.seconds * f.rate);
		EXPECT_NEAR(got.frames(), length, packet);

		// speexdec drops the decoder's look-ahead from the start; the
		// playback shortens the first frame by what the first page's granule
		// position says, keeping the frame's first samples. Past that first
		// packet the two agree sample for sample.
		const ca::Pcm ref_rest = f.reference.slice(packet, f.reference.frames());
		const ca::Pcm got_rest = got.slice(packet, got.frames());
		const ca::Alignment a = ca::best_alignment(ref_rest, got_rest, 2 * packet);
		EXPECT_GT(a.frames, length - 4 * packet);
		const ca::Comparison c = ca::compare(ref_rest, got_rest, a.shift);
		EXPECT_EQ(c.max_diff, 0) << "shift " << a.shift;
		EXPECT_GT(c.frames, length - 4 * packet);
	}
}

// Room for one packet is not enough; one frame more decodes exactly one.
TEST_F(SpeexStreamTest, DecodesOnlyWithRoomBeyondAPacket) {
	const SpeexFixture &f = fixtures[0];
	Ref<AudioStreamPlaybackSpeex> pb = playback_of(f.bytes);
	std::vector<int16_t> buf(4096, 0x5555);
	EXPECT_EQ(pb->mix(buf.data(), 4096), 0); // not playing
	EXPECT_EQ(buf[0], 0x5555);
	pb->play(0);
	ASSERT_TRUE(pb->is_playing());
	EXPECT_EQ(pb->mix(buf.data(), 160), 0);
	// Later packets of the first page decode whole.
	int total = 0;
	for (int i = 0; i < 6; i++) {
		const int n = pb->mix(buf.data(), 161);
		EXPECT_GT(n, 0);
		EXPECT_LE(n, 160);
		total += n;
		EXPECT_EQ(buf[160], 0x5555) << "wrote past one packet";
	}
	EXPECT_GT(total, 5 * 160 - 1);
	pb->stop();
	EXPECT_FALSE(pb->is_playing());
	EXPECT_EQ(pb->mix(buf.data(), 4096), 0);
}

// Looping restarts at the data's start inside the same call: the looped
// output is the single pass again and again, with nothing lost at the seam.
TEST_F(SpeexStreamTest, LoopsWithoutAGap) {
	for (const SpeexFixture &f : { fixtures[0], fixtures[1] }) {
		SCOPED_TRACE(f.name);
		Ref<AudioStreamPlaybackSpeex> once = playback_of(f.bytes);
		const ca::Pcm pass = mix_all(once.ptr(), 3000, 1 << 20);
		ASSERT_GT(pass.frames(), 0);

		Ref<AudioStreamPlaybackSpeex> looped = playback_of(f.bytes);
		looped->set_loop(true);
		EXPECT_TRUE(looped->has_loop());
		const ca::Pcm got = mix_all(looped.ptr(), 3000, pass.frames() * 5 / 2);
		EXPECT_TRUE(looped->is_playing());
		ASSERT_GE(got.frames(), pass.frames() * 5 / 2);
		for (int k = 0; k < 2; k++) {
			EXPECT_EQ(ca::compare(pass, got.slice(k * pass.frames(), pass.frames())).max_diff, 0) << "pass " << k;
		}
		// Position, length and loop count are not offered.
		EXPECT_EQ(looped->get_loop_count(), 0);
		EXPECT_EQ(looped->get_pos(), 0.0f);
		EXPECT_EQ(looped->get_length(), 0.0f);
	}
}

// Headers the playback refuses, each with its report, and one it takes.
// Nothing plays after a refusal, and the shape stays what it was.
TEST_F(SpeexStreamTest, HeaderChecks) {
	struct Case {
		const char *what;
		int field;
		int32_t value;
		const char *report; // empty: accepted
	};
	const Case cases[] = {
		{ "stereo", HEADER_CHANNELS, 2, "Only MONO speex streams supported\n" },
		// The header parser refuses a mode it does not know itself.
		{ "mode 3", HEADER_MODE, 3, "Cannot read header\n" },
		{ "mode -1", HEADER_MODE, -1, "Cannot read header\n" },
		{ "not a header", 0, 0x20202020, "Cannot read header\n" },
		{ "version 2", HEADER_VERSION_ID, 2, "This file was encoded with Speex bit-stream version 2, which I don't know how to decode\n" },
		{ "newer bit-stream", HEADER_MODE_BITSTREAM_VERSION, 5, "The file was encoded with a newer version of Speex. You need to upgrade in order to play it.\n" },
		{ "older bit-stream", HEADER_MODE_BITSTREAM_VERSION, 3, "The file was encoded with an older version of Speex. You would need to downgrade the version in order to play it.\n" },
		{ "rate 0", HEADER_RATE, 0, "Sampling rate 0 of the Speex header is out of range (1 to 192000)\n" },
		{ "rate 192001", HEADER_RATE, 192001, "Sampling rate 192001 of the Speex header is out of range (1 to 192000)\n" },
		{ "rate -8000", HEADER_RATE, -8000, "Sampling rate -8000 of the Speex header is out of range (1 to 192000)\n" },
		{ "11 frames per packet", HEADER_FRAMES_PER_PACKET, 11, "11 frames per packet in the Speex header is out of range (1 to 10)\n" },
		{ "-1 frames per packet", HEADER_FRAMES_PER_PACKET, -1, "-1 frames per packet in the Speex header is out of range (1 to 10)\n" },
		{ "0 frames per packet is 1", HEADER_FRAMES_PER_PACKET, 0, "" },
		{ "rate 11025", HEADER_RATE, 11025, "" },
	};
	const SpeexFixture &f = fixtures[0];
	const std::vector<PageSpan> pages = ogg_pages(f.bytes);
	ASSERT_GE(pages.size(), 3u);
	const size_t packet_at = pages[0].offset + pages[0].header_len;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<uint8_t> bytes = f.bytes;
		put_le32(bytes, packet_at + c.field, c.value);
		set_page_checksum(bytes, pages[0]);
		TestOS::get()->begin_capture();
		Ref<AudioStreamPlaybackSpeex> pb = playback_of(bytes);
		pb->play(0);
		const std::string printed = TestOS::get()->end_capture();
		if (*c.report) {
			EXPECT_EQ(printed, std::string(c.report) + c.report); // set_data, then play
			EXPECT_FALSE(pb->is_loaded());
			EXPECT_FALSE(pb->is_playing());
			EXPECT_EQ(pb->get_channels(), 1);
			EXPECT_EQ(pb->get_mix_rate(), 1);
			EXPECT_EQ(pb->get_minimum_buffer_size(), 1);
			std::vector<int16_t> buf(4096);
			EXPECT_EQ(pb->mix(buf.data(), 4096), 0);
		} else {
			EXPECT_EQ(printed, "");
			EXPECT_TRUE(pb->is_playing());
			EXPECT_EQ(pb->get_mix_rate(), c.field == HEADER_RATE ? c.value : 8000);
			EXPECT_EQ(pb->get_minimum_buffer_size(), 160);
		}
	}
}

// Granule positions come from the file. A first audio page that claims to
// hold a single sample trims more than a whole frame: the frame keeps none
// of its samples rather than moving the write position back before the
// buffer. A last page whose position lies far beyond, or before, the one
// before it keeps each frame within 0 to one frame of samples.
TEST_F(SpeexStreamTest, TrimsStayInsideTheBuffer) {
	const SpeexFixture &f = fixtures[4];
	const std::vector<PageSpan> pages = ogg_pages(f.bytes);
	ASSERT_GE(pages.size(), 5u);
	const ca::Pcm plain = mix_all(playback_of(f.bytes).ptr(), 4096, 1 << 20);
	struct Case {
		const char *what;
		size_t page;
		int64_t granule;
	};
	const Case cases[] = {
		{ "first audio page holds 1 sample", 2, 1 },
		{ "last page 2^32 samples on", pages.size() - 1, (int64_t(1) << 32) + 5 },
		{ "last page at the largest position", pages.size() - 1, INT64_MAX },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<uint8_t> bytes = f.bytes;
		put_le64(bytes, pages[c.page].offset + 6, c.granule);
		set_page_checksum(bytes, pages[c.page]);
		Ref<AudioStreamPlaybackSpeex> pb = playback_of(bytes);
		// Guard samples on both sides of the room mix is given.
		const int room = 4096, guard = 4096;
		std::vector<int16_t> buf(guard + room + guard, 0x5555);
		pb->play(0);
		int total = 0;
		while (pb->is_playing() && total < 1 << 20) {
			const int n = pb->mix(buf.data() + guard, room);
			ASSERT_GE(n, 0);
			ASSERT_LE(n, room);
			total += n;
		}
		for (int i = 0; i < guard; i++) {
			ASSERT_EQ(buf[i], 0x5555) << "written before the buffer at " << i - guard;
		}
		EXPECT_LE(total, plain.frames() + 2 * 160);
		EXPECT_GE(total, plain.frames() - 2 * 160);
	}
}

// A page lost to corruption (its checksum no longer matches, so the Ogg layer
// drops it) leaves a gap of its own samples, and one packet more where the
// next page's granule position counts the lost samples as its own; every
// page after it still plays, the last one included.
TEST_F(SpeexStreamTest, APageLostToCorruptionLeavesOnlyItsGap) {
	const SpeexFixture &f = fixtures[4];
	const std::vector<PageSpan> pages = ogg_pages(f.bytes);
	ASSERT_GE(pages.size(), 5u);
	const ca::Pcm plain = mix_all(playback_of(f.bytes).ptr(), 4096, 1 << 20);
	auto granule = [&](size_t p_page) {
		int64_t g = 0;
		for (int i = 7; i >= 0; i--)
			g = (g << 8) | f.bytes[pages[p_page].offset + 6 + i];
		return g;
	};
	for (size_t lost = 3; lost + 1 < pages.size(); lost++) {
		SCOPED_TRACE(lost);
		std::vector<uint8_t> bytes = f.bytes;
		bytes[pages[lost].offset + pages[lost].header_len + 10] ^= 0x55;
		const int gap = int(granule(lost) - granule(lost - 1));
		const ca::Pcm got = mix_all(playback_of(bytes).ptr(), 4096, 1 << 20);
		EXPECT_LE(got.frames(), plain.frames() - gap);
		EXPECT_GE(got.frames(), plain.frames() - gap - f.samples_per_frame * f.frames_per_packet);
		// The last page's tone is there (the decoder predicts from what it
		// decoded before, so after a gap it gives other samples, at 0.6 to
		// 1 of the level).
		const size_t tail = 160 * 10;
		ASSERT_GE(got.samples.size(), tail);
		auto tail_power = [&](const ca::Pcm &p_pcm) {
			double sum = 0;
			for (size_t i = p_pcm.samples.size() - tail; i < p_pcm.samples.size(); i++)
				sum += double(p_pcm.samples[i]) * p_pcm.samples[i];
			return sum / tail;
		};
		EXPECT_GT(tail_power(got), 0.25 * tail_power(plain));
		EXPECT_LT(tail_power(got), 4 * tail_power(plain));
	}
}

// Bad and short data: a file that is not Ogg, the header page alone, the
// file cut in the middle of an audio page. Each sets up or not, and playing
// ends by itself.
TEST_F(SpeexStreamTest, BadAndShortData) {
	const SpeexFixture &f = fixtures[0];
	const std::vector<PageSpan> pages = ogg_pages(f.bytes);
	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
		bool loads;
	};
	std::vector<uint8_t> text(3000, 'x');
	const Case cases[] = {
		{ "not Ogg", text, false },
		{ "header page only", std::vector<uint8_t>(f.bytes.begin(), f.bytes.begin() + pages[1].offset), true },
		{ "cut in an audio page", std::vector<uint8_t>(f.bytes.begin(), f.bytes.begin() + pages[2].offset + pages[2].header_len + 40), true },
		{ "empty", {}, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		for (bool loop : { false, true }) {
			Ref<AudioStreamPlaybackSpeex> pb = playback_of(c.bytes);
			EXPECT_EQ(pb->is_loaded(), c.loads);
			pb->set_loop(loop);
			TestOS::get()->begin_capture();
			const ca::Pcm got = mix_all(pb.ptr(), 4096, 1 << 16);
			TestOS::get()->end_capture();
			EXPECT_FALSE(pb->is_playing());
			EXPECT_EQ(got.frames(), 0);
		}
	}
}

// The resource reads the whole file through its loader; a path that cannot
// be read still gives the resource, whose playbacks never play.
TEST_F(SpeexStreamTest, LoaderAndResource) {
	ResourceFormatLoaderAudioStreamSpeex loader;
	List<String> ext;
	loader.get_recognized_extensions(&ext);
	ASSERT_EQ(ext.size(), 1);
	EXPECT_EQ(ext.front()->get(), "spx");
	EXPECT_TRUE(loader.handles_type("AudioStream"));
	EXPECT_TRUE(loader.handles_type("AudioStreamSpeex"));
	EXPECT_FALSE(loader.handles_type("AudioStreamOGGVorbis"));
	EXPECT_EQ(loader.get_resource_type("a/b.SPX"), "AudioStreamSpeex");
	EXPECT_EQ(loader.get_resource_type("a/b.ogg"), "");

	const std::string path = dir->path("narrow.spx");
	Error err = FAILED;
	Ref<AudioStreamSpeex> stream = loader.load(String::utf8(path.c_str()), "", &err);
	EXPECT_EQ(err, OK);
	ASSERT_TRUE(stream.is_valid());
	EXPECT_EQ(stream->get_data().size(), (int)fixtures[0].bytes.size());
	// Two playbacks of one resource are independent.
	Ref<AudioStreamPlayback> a = stream->instance_playback(), b = stream->instance_playback();
	a->play(0);
	b->play(0);
	a->stop();
	EXPECT_TRUE(b->is_playing());
	EXPECT_EQ(mix_all(b.ptr(), 4096, 1 << 20).frames(), mix_all(a.ptr(), 4096, 1 << 20).frames());

	ErrorCapture errors;
	err = FAILED;
	Ref<AudioStreamSpeex> missing = loader.load(String::utf8(dir->path("nothing.spx").c_str()), "", &err);
	EXPECT_EQ(err, OK);
	ASSERT_TRUE(missing.is_valid());
	EXPECT_EQ(missing->get_data().size(), 0);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' err != OK ' is true." });
	Ref<AudioStreamPlayback> pb = missing->instance_playback();
	pb->play(0);
	EXPECT_FALSE(pb->is_playing());
}

// The "_bundled" property carries the name and the whole file; both keys are
// needed to set it, and setting it does not reload.
TEST_F(SpeexStreamTest, BundledProperty) {
	Ref<AudioStreamPlaybackSpeex> pb = playback_of(fixtures[0].bytes);
	Dictionary d = pb->_get_bundled();
	EXPECT_EQ(d.size(), 2);
	EXPECT_EQ(String(d["filename"]), "");
	EXPECT_EQ(bytes_of(d["data"]).size(), (int)fixtures[0].bytes.size());

	Ref<AudioStreamPlaybackSpeex> other = memnew(AudioStreamPlaybackSpeex);
	ErrorCapture errors;
	Dictionary only_data;
	only_data["data"] = d["data"];
	other->_set_bundled(only_data);
	Dictionary only_name;
	only_name["filename"] = "x.spx";
	other->_set_bundled(only_name);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !dict.has(\"filename\") ' is true.", "Condition ' !dict.has(\"data\") ' is true." }));
	EXPECT_EQ(bytes_of(other->_get_bundled()["data"]).size(), 0);

	d["filename"] = "music.spx";
	other->_set_bundled(d);
	EXPECT_EQ(String(other->_get_bundled()["filename"]), "music.spx");
	EXPECT_FALSE(other->is_loaded());
	other->play(0);
	EXPECT_TRUE(other->is_playing());
}

} // namespace

namespace {

// "_bundled" as the class database serves it: a dictionary with no hint,
// neither stored nor shown (flags 128).
TEST_F(SpeexStreamTest, BundledPropertyBinding) {
	if (!ObjectTypeDB::type_exists("AudioStreamPlaybackSpeex")) {
		ObjectTypeDB::register_virtual_type<AudioStream>();
		ObjectTypeDB::register_virtual_type<AudioStreamPlayback>();
		ObjectTypeDB::register_type<AudioStreamPlaybackSpeex>();
	}
	Ref<AudioStreamPlaybackSpeex> pb = playback_of(fixtures[0].bytes);
	Dictionary d = pb->get("_bundled");
	EXPECT_EQ(bytes_of(d["data"]).size(), (int)fixtures[0].bytes.size());
	List<PropertyInfo> props;
	pb->get_property_list(&props);
	bool found = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "_bundled") {
			found = true;
			EXPECT_EQ(E->get().type, Variant::DICTIONARY);
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_NONE);
			EXPECT_EQ(E->get().usage, 128u);
		}
	}
	EXPECT_TRUE(found);
}

} // namespace
