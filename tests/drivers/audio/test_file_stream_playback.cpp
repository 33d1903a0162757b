// The file-backed stream playbacks (Ogg Vorbis and Opus) as a stream player
// drives them: files made in the test from sox tones by oggenc and opusenc,
// decoded through mix and compared with oggdec (bit for bit) and with
// opusdec at 48 kHz without dither (above 70 dB SNR; the library dithers);
// loop seams, starts and seeks, the end, bad files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "core/io/file_access_memory.h"
#include "core/io/file_access_pack.h"
#include "drivers/opus/audio_stream_opus.h"
#include "drivers/unix/file_access_unix.h"
#include "drivers/vorbis/audio_stream_ogg_vorbis.h"
#include "tests/drivers/audio/stream_files.h"
#include "tests/support/core_test_support.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/object_test_support.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_dir.h"

using namespace compressed_audio;

// Decodes through mix in calls of p_chunk frames until the playback stops or
// p_max_frames are there. r_calls: the count each call returned.
static Pcm mix_all(AudioStreamPlayback *p_pb, int p_max_frames, int p_chunk = 4096, std::vector<int> *r_calls = nullptr) {
	Pcm out;
	out.rate = p_pb->get_mix_rate();
	out.channels = p_pb->get_channels();
	std::vector<int16_t> buf;
	while (out.frames() < p_max_frames && p_pb->is_playing()) {
		buf.assign((size_t)p_chunk * out.channels, 0);
		int n = p_pb->mix(buf.data(), p_chunk);
		if (r_calls)
			r_calls->push_back(n);
		if (n <= 0)
			break;
		out.samples.insert(out.samples.end(), buf.begin(), buf.begin() + (size_t)n * out.channels);
	}
	return out;
}

struct StreamFormat {
	const char *name;
	Format format;
	std::function<const std::string &(StreamFiles &)> file;
	std::function<const Pcm &(StreamFiles &)> reference;
	std::function<const std::string &(StreamFiles &)> empty_file;
	std::function<Ref<FileStreamPlayback>()> make;
	int rate;
	// oggdec reads through the same call: equal samples. opusdec decodes
	// through another one.
	bool bit_exact;
	const char *read_error_prefix;
};

static const StreamFormat stream_formats[] = {
	{ "Vorbis", Format::VORBIS, [](StreamFiles &f) -> const std::string & { return f.vorbis; }, [](StreamFiles &f) -> const Pcm & { return f.vorbis_ref; }, [](StreamFiles &f) -> const std::string & { return f.vorbis_empty; }, []() { return Ref<FileStreamPlayback>(memnew(AudioStreamPlaybackOGGVorbis)); }, 44100, true, "Error reading OGG Vorbis File: " },
	{ "Opus", Format::OPUS, [](StreamFiles &f) -> const std::string & { return f.opus; }, [](StreamFiles &f) -> const Pcm & { return f.opus_ref; }, [](StreamFiles &f) -> const std::string & { return f.opus_empty; }, []() { return Ref<FileStreamPlayback>(memnew(AudioStreamPlaybackOpus)); }, 48000, false, "Error reading Opus File: " },
};

class FileStreamPlaybackTest : public ::testing::TestWithParam<StreamFormat> {
protected:
	StreamFiles *files = nullptr;

	void SetUp() override {
		object_test_setup(); // playbacks are objects
		REQUIRE_MACHINE_PROGRAM("sox");
		REQUIRE_MACHINE_PROGRAM(encoder_program(GetParam().format));
		REQUIRE_MACHINE_PROGRAM(decoder_program(GetParam().format));
		files = &StreamFiles::get();
		ASSERT_NE(GetParam().file(*files), "");
		ASSERT_GT(GetParam().reference(*files).frames(), 0);
	}

	Ref<FileStreamPlayback> open(const std::string &p_path) {
		Ref<FileStreamPlayback> pb = GetParam().make();
		EXPECT_EQ(pb->set_file(StreamFiles::to_string(p_path)), OK);
		return pb;
	}
	Ref<FileStreamPlayback> open() { return open(GetParam().file(*files)); }
	const Pcm &reference() { return GetParam().reference(*files); }

	// p_test against the reference from frame p_ref_from on, over p_test's
	// frames: bit for bit, or above 70 dB at no shift. After a seek the Opus
	// decoder needs a few hundred milliseconds to settle on the state a
	// decode from the start has (the library's pre-roll is 80 ms): there the
	// frames from 250 ms on are compared.
	void expect_matches_reference(const Pcm &p_test, int p_ref_from, const char *p_what, bool p_after_seek = false) {
		Pcm ref = reference().slice(p_ref_from, p_test.frames());
		ASSERT_EQ(ref.frames(), p_test.frames()) << p_what;
		if (GetParam().bit_exact) {
			EXPECT_EQ(ref.samples, p_test.samples) << p_what;
			return;
		}
		Pcm test = p_test;
		if (p_after_seek) {
			int settle = GetParam().rate / 4;
			ASSERT_GT(test.frames(), settle + 4800) << p_what;
			ref = ref.slice(settle, -1);
			test = test.slice(settle, -1);
		}
		Alignment a = best_alignment(ref, test, 8);
		EXPECT_EQ(a.shift, 0) << p_what;
		EXPECT_GT(compare(ref, test).snr_db, 70.0) << p_what;

	}

	// Where a pass of the file starts, in frames as frame_counter counts.
	int64_t start_frame(FileStreamPlayback *p_pb) {
		return (int64_t)std::lround(p_pb->get_pos() * p_pb->get_mix_rate());
	}
};

TEST_P(FileStreamPlaybackTest, LayoutHoldsBeforeWhileAndAfterPlaying) {
	Ref<FileStreamPlayback> pb = open();
	for (int stage = 0; stage < 3; stage++) {
		EXPECT_EQ(pb->get_channels(), 2) << stage;
		EXPECT_EQ(pb->get_mix_rate(), GetParam().rate) << stage;
		// mix decodes nothing below 1024 frames of room, so that is the least
		// a ring must hold (a smaller one would stay silent for ever).
		EXPECT_EQ(pb->get_minimum_buffer_size(), 1024) << stage;
		EXPECT_NEAR(pb->get_length(), 3.0, 0.01) << stage;
		EXPECT_EQ(pb->get_stream_name(), "");
		if (stage == 0)
			pb->play(0);
		else
			pb->stop();
	}
	EXPECT_FALSE(pb->is_playing());
}

TEST_P(FileStreamPlaybackTest, DecodesLikeTheReferenceDecoderToTheEnd) {
	Ref<FileStreamPlayback> pb = open();
	std::vector<uint8_t> untouched(4096, 0x55);
	EXPECT_EQ(pb->mix((int16_t *)untouched.data(), 1024), 0); // not started
	EXPECT_EQ(untouched, std::vector<uint8_t>(4096, 0x55));
	pb->play(0);
	ASSERT_TRUE(pb->is_playing());
	std::vector<int> calls;
	Pcm out = mix_all(pb.ptr(), 1 << 30, 4096, &calls);
	EXPECT_EQ(out.frames(), reference().frames());
	expect_matches_reference(out, 0, "whole file");
	// Every call but the last filled its buffer; the last met the end.
	for (size_t i = 0; i + 1 < calls.size(); i++)
		EXPECT_GT(calls[i], 4096 - 1024) << i;
	EXPECT_LT(calls.back(), 4096);
	EXPECT_FALSE(pb->is_playing());
	EXPECT_EQ(pb->get_loop_count(), 1);
	std::vector<int16_t> more(8192);
	EXPECT_EQ(pb->mix(more.data(), 4096), 0);
	// play starts it again.
	pb->play(-1);
	EXPECT_TRUE(pb->is_playing());
	EXPECT_EQ(pb->get_loop_count(), 0);
	expect_matches_reference(mix_all(pb.ptr(), 10000), 0, "played again");
}

TEST_P(FileStreamPlaybackTest, MixDeclinesLessThan1024FramesOfRoom) {
	Ref<FileStreamPlayback> pb = open();
	pb->play(0);
	float pos = pb->get_pos();
	std::vector<int16_t> buf(2 * 4096);
	EXPECT_EQ(pb->mix(buf.data(), 1023), 0);
	EXPECT_EQ(pb->get_pos(), pos);
	int n = pb->mix(buf.data(), 1024);
	EXPECT_GT(n, 0);
	EXPECT_LE(n, 1024);
	EXPECT_NEAR(pb->get_pos(), pos + (float)n / GetParam().rate, 1e-6);
}

TEST_P(FileStreamPlaybackTest, LoopSeams) {
	const int total = reference().frames();
	struct Case {
		float restart;
	} cases[] = { { 0.0f }, { 1.0f } };
	for (const Case &c : cases) {
		Ref<FileStreamPlayback> pb = open();
		pb->set_loop(true);
		pb->set_loop_restart_time(c.restart);
		pb->play(0);
		int64_t origin = start_frame(pb.ptr());
		std::vector<int> calls;
		Pcm out = mix_all(pb.ptr(), total * 2 + 20000, 4096, &calls);
		ASSERT_TRUE(pb->is_playing()) << c.restart;
		// No call came back short: the buffer is filled across each seam.
		for (int n : calls)
			EXPECT_GT(n, 4096 - 1024) << c.restart;
		// The second pass starts at the restart frame of the file (for Opus
		// that is counted with the pre-skip, which the decoder's own
		// positions leave out).
		int64_t restart_frame = (int64_t)(GetParam().rate * c.restart) + (c.restart != 0 ? origin : 0);
		int second_len = total - (int)restart_frame;
		EXPECT_EQ(pb->get_loop_count(), out.frames() >= total + second_len ? 2 : 1);
		Pcm first = out.slice(0, total);
		Pcm second = out.slice(total, second_len);
		expect_matches_reference(first, 0, "first pass");
		Pcm own_first_from_restart = first.slice((int)restart_frame, second_len);
		// The second pass decodes from a seek; it must give the same frames.
		Comparison cmp = compare(own_first_from_restart, second);
		EXPECT_EQ(cmp.frames, second_len) << c.restart;
		if (GetParam().bit_exact || c.restart == 0) {
			EXPECT_EQ(cmp.max_diff, 0) << c.restart;
		} else {
			int settle = GetParam().rate / 4;
			Comparison settled = compare(own_first_from_restart.slice(settle, -1), second.slice(settle, -1));
			EXPECT_GT(settled.snr_db, 70.0) << c.restart;
		}
		// One call across the seam: the position counts on from the restart
		// frame.
		pb->stop();
		pb->play(0);
		const int room = total + 3000;
		std::vector<int16_t> buf((size_t)2 * room);
		int n = pb->mix(buf.data(), room);
		EXPECT_GT(n, room - 1024);
		int64_t seam_start = c.restart != 0 ? restart_frame : origin;
		EXPECT_NEAR(pb->get_pos(), (double)(seam_start + (n - total)) / GetParam().rate, 1e-5) << c.restart;
		EXPECT_EQ(pb->get_loop_count(), 1);
	}
}

// A restart time the decoder cannot seek to (past the end, negative, NaN,
// huge, as a script may set) is refused at the seam: the call still fills
// its buffer from the start of the file, and playback ends after it.
TEST_P(FileStreamPlaybackTest, RefusedRestartTimes) {
	const int total = reference().frames();
	for (float restart : { 100.0f, -1.0f, NAN, 1e30f }) {
		Ref<FileStreamPlayback> pb = open();
		pb->set_loop(true);
		pb->set_loop_restart_time(restart);
		pb->play(0);
		ErrorCapture errors;
		const int room = total + 8192;
		std::vector<int16_t> buf((size_t)2 * room);
		int n = pb->mix(buf.data(), room);
		EXPECT_GT(n, room - 1024) << restart;
		EXPECT_FALSE(pb->is_playing()) << restart;
		EXPECT_EQ(pb->get_loop_count(), 1) << restart;
		ASSERT_EQ(errors.count(), 1u) << restart;
		EXPECT_EQ(errors.texts()[0], "loop restart time rejected");
		// After the seam, the start of the file again.
		Pcm out;
		out.rate = GetParam().rate;
		out.channels = 2;
		out.samples.assign(buf.begin() + (size_t)2 * total, buf.begin() + (size_t)2 * n);
		expect_matches_reference(out, 0, "after a refused restart");
		std::vector<int16_t> more(2 * 4096);
		EXPECT_EQ(pb->mix(more.data(), 4096), 0);
	}
	// seek_pos refuses the same times and keeps the position.
	Ref<FileStreamPlayback> pb = open();
	pb->play(0);
	float pos = pb->get_pos();
	for (float t : { 100.0f, -1.0f, NAN, 1e30f }) {
		ErrorCapture errors;
		pb->seek_pos(t);
		EXPECT_EQ(errors.count(), 1u) << t;
		EXPECT_EQ(pb->get_pos(), pos) << t;
		EXPECT_TRUE(pb->is_playing());
	}
}

TEST_P(FileStreamPlaybackTest, PlayFromATime) {
	Ref<FileStreamPlayback> pb = open();
	pb->play(1.5f);
	EXPECT_NEAR(pb->get_pos(), 1.5, 1e-6);
	Pcm out = mix_all(pb.ptr(), 20000);
	int from = (int)(GetParam().rate * 1.5f);
	expect_matches_reference(out, from, "from 1.5 s", true);

	// Beyond the end the seek is refused and play starts at the beginning.
	pb->play(0);
	const int64_t origin = start_frame(pb.ptr());
	ErrorCapture errors;
	pb->play(500.0f);
	ASSERT_TRUE(pb->is_playing());
	EXPECT_EQ(start_frame(pb.ptr()), origin);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], GetParam().bit_exact ? "Condition ' !ok ' is true." : "Seek time over stream size.");
	expect_matches_reference(mix_all(pb.ptr(), 20000), 0, "refused seek");

	// seek_pos while stopped does nothing.
	pb->stop();
	errors.clear();
	pb->seek_pos(1.0f);
	EXPECT_FALSE(pb->is_playing());
	EXPECT_EQ(errors.count(), 0u);
}

TEST_P(FileStreamPlaybackTest, FilesThatCannotPlay) {
	TempDir dir;
	std::string garbage = dir.path("garbage.bin");
	std::vector<uint8_t> bytes(5000);
	for (size_t i = 0; i < bytes.size(); i++)
		bytes[i] = (uint8_t)(i * 37 + 11);
	write_file(garbage, bytes);
	// The other format's file.
	std::string other = GetParam().bit_exact ? files->opus : files->vorbis;
	// Headers cut short.
	std::vector<uint8_t> whole = read_file(GetParam().file(*files));
	std::string cut = dir.path("cut");
	write_file(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + 100));

	struct Case {
		std::string path;
		Error error;
		const char *report;
	} cases[] = {
		{ dir.path("missing"), ERR_FILE_CANT_OPEN, "Condition ' err ' is true. returned: err" },
		{ garbage, ERR_FILE_UNRECOGNIZED, "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED" },
		{ other, ERR_FILE_UNRECOGNIZED, "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED" },
		{ cut, ERR_FILE_CORRUPT, nullptr },
	};
	for (const Case &c : cases) {
		ErrorCapture errors;
		Ref<FileStreamPlayback> pb = GetParam().make();
		Error err = pb->set_file(StreamFiles::to_string(c.path));
		if (c.report) {
			EXPECT_EQ(err, c.error) << c.path;
			ASSERT_EQ(errors.count(), 1u) << c.path;
			EXPECT_EQ(errors.texts()[0], c.report) << c.path;
		} else {
			EXPECT_NE(err, OK) << c.path;
		}
		errors.clear();
		pb->play(0);
		EXPECT_FALSE(pb->is_playing());
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Condition ' !stream_valid ' is true. returned: ERR_UNCONFIGURED");
		EXPECT_EQ(pb->get_length(), 0.0f);
		std::vector<int16_t> buf(2 * 2048);
		EXPECT_EQ(pb->mix(buf.data(), 2048), 0);
	}
}

// Start offsets of the Ogg pages of a file: a page is "OggS", 22 header
// bytes, a segment count and that many lacing values, then the body.
static std::vector<size_t> ogg_pages(const std::vector<uint8_t> &p_bytes) {
	std::vector<size_t> pages;
	size_t pos = 0;
	while (pos + 27 <= p_bytes.size() && memcmp(&p_bytes[pos], "OggS", 4) == 0) {
		pages.push_back(pos);
		size_t segments = p_bytes[pos + 26];
		if (pos + 27 + segments > p_bytes.size())
			break;
		size_t body = 0;
		for (size_t i = 0; i < segments; i++)
			body += p_bytes[pos + 27 + i];
		pos += 27 + segments + body;
	}
	return pages;
}

TEST_P(FileStreamPlaybackTest, AMissingPageStopsWithAReport) {
	TempDir dir;
	std::vector<uint8_t> bytes = read_file(GetParam().file(*files));
	std::vector<size_t> pages = ogg_pages(bytes);
	ASSERT_GE(pages.size(), 5u);
	// Drop the last page but one (audio, after other audio): the decoder
	// meets a gap.
	size_t drop = pages.size() - 2;
	// The granule position of the page before: frames up to its end.
	uint64_t granule = 0;
	for (int i = 7; i >= 0; i--)
		granule = (granule << 8) | bytes[pages[drop - 1] + 6 + i];
	bytes.erase(bytes.begin() + pages[drop], bytes.begin() + pages[drop + 1]);
	std::string path = dir.path("holed");
	write_file(path, bytes);
	Ref<FileStreamPlayback> pb = open(path);
	pb->play(0);
	ErrorCapture errors;
	Pcm out = mix_all(pb.ptr(), 1 << 30);
	EXPECT_FALSE(pb->is_playing());
	EXPECT_LT(out.frames(), reference().frames());
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' ret<0 ' is true. Breaking..:");
	EXPECT_EQ(errors.get()[0].detail, GetParam().read_error_prefix + path);
	EXPECT_EQ(pb->get_loop_count(), 0);
	// Well before the gap the frames are the reference's.
	ASSERT_GT(granule, 10000u);
	expect_matches_reference(out.slice(0, (int)(granule * 8 / 10)), 0, "before the gap");
}

// A looping file that decodes no frame at all between two restarts must not
// keep mix looping for ever: it stops at the second end.
TEST_P(FileStreamPlaybackTest, LoopingFileWithoutFramesStops) {
	const std::string &empty = GetParam().empty_file(*files);
	ASSERT_NE(empty, "");
	for (bool loop : { false, true }) {
		Ref<FileStreamPlayback> pb = open(empty);
		pb->set_loop(loop);
		pb->play(0);
		ASSERT_TRUE(pb->is_playing());
		ErrorCapture errors;
		std::vector<int16_t> buf(2 * 4096);
		EXPECT_EQ(pb->mix(buf.data(), 4096), 0) << loop;
		EXPECT_FALSE(pb->is_playing()) << loop;
		EXPECT_EQ(pb->get_loop_count(), 1) << loop;
		EXPECT_EQ(errors.count(), loop ? 1u : 0u);
	}
	// The same with a restart time at the very end of a real file.
	Ref<FileStreamPlayback> pb = open();
	pb->set_loop(true);
	pb->set_loop_restart_time(pb->get_length());
	pb->play(0);
	ErrorCapture errors;
	Pcm out = mix_all(pb.ptr(), 1 << 30);
	EXPECT_FALSE(pb->is_playing());
	EXPECT_GE(out.frames(), reference().frames());
	EXPECT_GE(errors.count(), 1u);
}

// What one playback made from a path did: set_file's result, the length, a
// plain play to the end, a looping play from 1 s (which seeks, and reopens at
// each seam), and every report on the way with the path written as "<path>".
struct SourceRun {
	Error err = OK;
	float length = 0;
	Pcm plain, looped;
	int loops = 0;
	std::vector<std::string> reports;
};

static SourceRun run_from(Ref<FileStreamPlayback> p_pb, const String &p_path, int p_max_frames) {
	SourceRun r;
	ErrorCapture errors;
	r.err = p_pb->set_file(p_path);
	r.length = p_pb->get_length();
	p_pb->play(0);
	r.plain = mix_all(p_pb.ptr(), p_max_frames);
	p_pb->set_loop(true);
	p_pb->play(1.0f);
	r.looped = mix_all(p_pb.ptr(), p_max_frames * 5 / 2);
	r.loops = p_pb->get_loop_count();
	const std::string path(p_path.utf8().get_data());
	for (const CapturedError &e : errors.get()) {
		std::string text = e.error + " | " + e.detail;
		for (size_t at = text.find(path); at != std::string::npos; at = text.find(path))
			text.replace(at, path.size(), "<path>");
		r.reports.push_back(text);
	}
	return r;
}

// The file cut at the edges of its first pages, inside them, in the middle
// and near the end, served from the disk, from memory and from a pack: each
// cut plays from memory and from the pack exactly as from the disk (the same
// result, length, frames, loop count and reports), or is refused the same way.
// A memory file reports its end as soon as its position stands at it, which
// made the decoder's seek to the end look refused (an Opus file ending on a
// page edge would not open), and it warns on every read that runs short.
TEST_P(FileStreamPlaybackTest, MemoryAndPackFilesPlayAsTheDisk) {
	const std::vector<uint8_t> whole = read_file(GetParam().file(*files));
	const std::vector<size_t> pages = ogg_pages(whole);
	ASSERT_GE(pages.size(), 5u);
	std::vector<size_t> cuts = { 0, 1, 27, whole.size() / 2, whole.size() - 100, whole.size() - 1, whole.size() };
	for (size_t i = 1; i < 4; i++) {
		for (size_t at : { pages[i] - 1, pages[i], pages[i] + 1, (pages[i] + pages[i + 1]) / 2 })
			cuts.push_back(at);
	}
	std::sort(cuts.begin(), cuts.end());
	cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
	const int max_frames = reference().frames() + 10000;

	TempDir dir;
	PackBuilder pack;
	for (size_t cut : cuts)
		pack.add("res://cut" + std::to_string(cut), std::string(whole.begin(), whole.begin() + cut));
	TempDir::write(dir.path("cuts.pck"), pack.build());
	PackedData *packs = memnew(PackedData);
	ASSERT_EQ(packs->add_pack(dir.spath("cuts.pck")), OK);

	for (size_t cut : cuts) {
		SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
		const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
		const std::string disk = dir.path("cut" + std::to_string(cut));
		ASSERT_TRUE(write_file(disk, bytes));
		const SourceRun want = run_from(GetParam().make(), StreamFiles::to_string(disk), max_frames);

		Vector<uint8_t> memory;
		memory.resize((int)cut);
		if (cut > 0)
			memcpy(memory.ptr(), bytes.data(), cut);
		const String memory_path = "/orvane_stream_memory/cut" + itos((int64_t)cut);
		FileAccessMemory::register_file(memory_path, memory);
		FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_FILESYSTEM);
		const SourceRun from_memory = run_from(GetParam().make(), memory_path, max_frames);
		FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
		const SourceRun from_pack = run_from(GetParam().make(), StreamFiles::to_string("res://cut" + std::to_string(cut)), max_frames);

		for (const SourceRun *got : { &from_memory, &from_pack }) {
			SCOPED_TRACE(got == &from_memory ? "memory" : "pack");
			EXPECT_EQ(got->err, want.err);
			EXPECT_EQ(got->length, want.length);
			EXPECT_EQ(got->reports, want.reports);
			EXPECT_EQ(got->loops, want.loops);
			EXPECT_EQ(got->plain.frames(), want.plain.frames());
			EXPECT_TRUE(got->plain.samples == want.plain.samples);
			EXPECT_EQ(got->looped.frames(), want.looped.frames());
			EXPECT_TRUE(got->looped.samples == want.looped.samples);
		}
		// The whole file plays to its end from every source.
		if (cut == whole.size()) {
			EXPECT_EQ(want.err, OK);
			EXPECT_EQ(want.plain.frames(), reference().frames());
			EXPECT_EQ(want.reports, std::vector<std::string>{});
		}
	}
	memdelete(packs);
	FileAccessMemory::cleanup();
}

INSTANTIATE_TEST_SUITE_P(Formats, FileStreamPlaybackTest, ::testing::ValuesIn(stream_formats), [](const ::testing::TestParamInfo<StreamFormat> &p_info) { return std::string(p_info.param.name); });

// The loaders keep the path only: loading never opens the file.
TEST(AudioStreamFileLoaders, ExtensionsTypesAndLoading) {
	object_test_setup();
	ResourceFormatLoaderAudioStreamOGGVorbis vorbis;
	ResourceFormatLoaderAudioStreamOpus opus;
	struct Case {
		ResourceFormatLoader *loader;
		const char *extension;
		const char *type;
		std::vector<const char *> handled;
		const char *upper_path;
		const char *other_path;
	} cases[] = {
		{ &vorbis, "ogg", "AudioStreamOGGVorbis", { "AudioStream", "AudioStreamOGG", "AudioStreamOGGVorbis" }, "res://m/a.OGG", "res://m/a.oga" },
		{ &opus, "opus", "AudioStreamOpus", { "AudioStream", "AudioStreamOpus" }, "res://m/a.OPUS", "res://m/a.ogg" },
	};
	for (const Case &c : cases) {
		List<String> ext;
		c.loader->get_recognized_extensions(&ext);
		ASSERT_EQ(ext.size(), 1);
		EXPECT_EQ(ext.front()->get(), c.extension);
		for (const char *t : c.handled)
			EXPECT_TRUE(c.loader->handles_type(t)) << t;
		EXPECT_FALSE(c.loader->handles_type("Sample"));
		EXPECT_FALSE(c.loader->handles_type("AudioStreamSpeex"));
		EXPECT_EQ(c.loader->get_resource_type(c.upper_path), c.type);
		EXPECT_EQ(c.loader->get_resource_type(c.other_path), "");

		Error err = FAILED;
		RES res = c.loader->load("/nonexistent/x", "", &err);
		EXPECT_EQ(err, OK);
		ASSERT_TRUE(res.is_valid());
		EXPECT_EQ(res->get_type(), c.type);
		// The playback comes back even though the file is missing, and
		// refuses to play.
		Ref<AudioStream> stream = res;
		ErrorCapture errors;
		Ref<AudioStreamPlayback> pb = stream->instance_playback();
		ASSERT_TRUE(pb.is_valid());
		pb->play(0);
		EXPECT_FALSE(pb->is_playing());
		ASSERT_EQ(errors.count(), 2u);
		EXPECT_EQ(errors.texts()[0], "Condition ' err ' is true. returned: err");
		EXPECT_EQ(errors.texts()[1], "Condition ' !stream_valid ' is true. returned: ERR_UNCONFIGURED");
	}
}

// Two players of one resource hold independent playbacks.
TEST(AudioStreamFileLoaders, EachPlaybackIsIndependent) {
	object_test_setup();
	REQUIRE_MACHINE_PROGRAM("sox");
	REQUIRE_MACHINE_PROGRAM("oggenc");
	StreamFiles &files = StreamFiles::get();
	ASSERT_NE(files.vorbis, "");
	Ref<AudioStreamOGGVorbis> stream = memnew(AudioStreamOGGVorbis);
	stream->set_file(StreamFiles::to_string(files.vorbis));
	Ref<AudioStreamPlayback> a = stream->instance_playback();
	Ref<AudioStreamPlayback> b = stream->instance_playback();
	a->play(0);
	b->play(1.0f);
	std::vector<int16_t> buf(2 * 4096);
	EXPECT_GT(a->mix(buf.data(), 4096), 0);
	b->stop();
	EXPECT_TRUE(a->is_playing());
	EXPECT_FALSE(b->is_playing());
	EXPECT_LT(a->get_pos(), 0.1f);
}
