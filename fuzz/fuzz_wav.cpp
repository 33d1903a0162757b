// WAV files and the stored form of Sample, both from arbitrary bytes.
//
// The first byte chooses the entry:
// - even: the rest is a WAV file read from memory by the WAV loader. It must
//   end, allocate no more than the file could fill (the process's memory is
//   capped by the fuzzer), and either answer OK with a Sample or an error
//   code without one. A Sample that loaded holds exactly the data its format,
//   channels and length call for, or none at all, and its stored form read
//   into a new Sample gives back the same shape and bytes (round trip).
// - odd: the rest builds a stored-form Dictionary (a format name, stereo, a
//   length that may be huge or negative, and the remaining bytes as data).
//   A Sample reading it either takes it whole (the data then equals the bytes
//   given) or keeps nothing: in no case does the server hold a sample larger
//   than the bytes given.
// A WAV file is also walked here on its own, chunk by chunk with the pad
// byte after an odd body: a file whose chunks do not add up to its length
// (one missing final pad byte allowed, and bytes after the RIFF form once
// the data is read) must be refused; one that loads gives
// the frame count of its first data chunk and the loop of its last complete
// sampler chunk.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/core_string_names.h"
#include "core/io/file_access_memory.h"
#include "core/object_type_db.h"
#include "core/rid.h"
#include "fuzz/fuzz_core_setup.h"
#include "scene/io/resource_format_wav.h"
#include "scene/resources/sample.h"
#include "tests/support/audio_test_servers.h"

namespace {

TestAudioServer *wav_server = nullptr;

void wav_check(bool p_ok) {
	if (!p_ok)
		abort();
}

// The stored form read back into a new Sample gives the same shape and bytes.
void wav_round_trip(const Ref<Sample> &p_sample) {
	Ref<Sample> back = memnew(Sample);
	back->set_stored_data(p_sample->get_stored_data());
	wav_check(back->get_rid().is_valid() == p_sample->get_rid().is_valid());
	if (!back->get_rid().is_valid())
		return;
	wav_check(back->get_format() == p_sample->get_format());
	wav_check(back->is_stereo() == p_sample->is_stereo());
	wav_check(back->get_length() == p_sample->get_length());
	DVector<uint8_t> a = p_sample->get_data(), b = back->get_data();
	wav_check(a.size() == b.size());
	for (int i = 0; i < a.size(); i++)
		wav_check(a[i] == b[i]);
}

uint32_t wav_le32(const uint8_t *p) {
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// What a file's chunks say, read without the loader.
struct WavWalk {
	bool adds_up = false;
	int64_t frames = 0; // of the first data chunk after a playable format; -1 when none
	bool has_loop = false;
	uint32_t loop_type = 0, loop_begin = 0, loop_end = 0;
};

WavWalk wav_walk(const uint8_t *p_data, size_t p_size) {
	WavWalk w;
	w.frames = -1;
	if (p_size < 12 || memcmp(p_data, "RIFF", 4) != 0 || memcmp(p_data + 8, "WAVE", 4) != 0)
		return w;
	// Bytes after the RIFF form's end are not walked once the data is found.
	const uint64_t form_end = 8 + (uint64_t)wav_le32(p_data + 4);
	uint64_t pos = 12;
	int channels = 0, bytes = 0;
	bool fmt_seen = false, data_seen = false;
	while (pos < p_size) {
		if (data_seen && (pos == form_end || pos == form_end + 1))
			break;
		if (p_size - pos < 8)
			return w;
		const uint8_t *head = p_data + pos;
		const uint64_t size = wav_le32(head + 4);
		if (size > p_size - pos - 8)
			return w;
		const uint8_t *body = head + 8;
		if (memcmp(head, "fmt ", 4) == 0 && !fmt_seen) {
			// The loader reads the fields even from a shorter chunk, beyond
			// it; the frame count is then not checked.
			fmt_seen = true;
			if (size >= 16) {
				const int tag = body[0] | body[1] << 8;
				channels = body[2] | body[3] << 8;
				const int bits = body[14] | body[15] << 8;
				bytes = tag == 1 && (channels == 1 || channels == 2) && (bits == 8 || bits == 16 || bits == 24 || bits == 32) ? bits / 8 : 0;
			}
		} else if (memcmp(head, "data", 4) == 0 && !data_seen) {
			data_seen = true;
			if (bytes)
				w.frames = (int64_t)(size / (uint64_t)channels / (uint64_t)bytes);
		} else if (memcmp(head, "smpl", 4) == 0 && size >= 52) {
			// A later sampler chunk overwrites an earlier one's loop; one
			// too short for a loop record holds none and changes nothing.
			w.has_loop = true;
			w.loop_type = wav_le32(body + 40);
			w.loop_begin = wav_le32(body + 44);
			w.loop_end = wav_le32(body + 48);
		}
		pos += 8 + size + (size & 1);
	}
	w.adds_up = true;
	return w;
}

void wav_file(const uint8_t *p_data, size_t p_size) {
	const WavWalk walk = wav_walk(p_data, p_size);
	FileAccessMemory *f = memnew(FileAccessMemory);
	wav_check(f->open_custom(const_cast<uint8_t *>(p_data), (int)p_size) == OK);
	Error err = OK;
	Ref<Sample> s = ResourceFormatLoaderWAV::load_from_file(f, &err);
	memdelete(f);
	if (s.is_null()) {
		wav_check(err == ERR_FILE_CORRUPT || err == ERR_FILE_UNRECOGNIZED || err == ERR_OUT_OF_MEMORY);
		return;
	}
	wav_check(err == OK);
	wav_check(walk.adds_up);
	if (walk.frames > 0)
		wav_check(s->get_length() == walk.frames);
	if (walk.has_loop) {
		wav_check(s->get_loop_format() == (walk.loop_type == 0 ? Sample::LOOP_FORWARD : Sample::LOOP_PING_PONG));
		wav_check(s->get_loop_begin() == (int)walk.loop_begin);
		wav_check(s->get_loop_end() == (int)walk.loop_end);
	} else {
		wav_check(s->get_loop_format() == Sample::LOOP_NONE && s->get_loop_begin() == 0 && s->get_loop_end() == 0);
	}
	DVector<uint8_t> data = s->get_data();
	if (data.size()) {
		const int64_t expected = Sample::get_data_size(s->get_format(), s->is_stereo(), s->get_length());
		wav_check(expected == data.size());
		// Every value came from the file: 8-bit ones one byte each, wider
		// ones at least two.
		wav_check((size_t)data.size() <= p_size);
	}
	wav_round_trip(s);
}

void wav_stored_form(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	static const char *const formats[] = { "pcm8", "pcm16", "ima_adpcm", "PCM8", "" };
	Dictionary d;
	const uint8_t keys = r.u8();
	if (keys & 1)
		d["packing"] = keys & 2 ? "raw" : "zip";
	if (keys & 4)
		d["format"] = formats[r.u8() % 5];
	if (keys & 8)
		d["stereo"] = bool(r.u8() & 1);
	// The two halves are read in order: the operands of | are evaluated in
	// the compiler's order, and the same input must give the same length in
	// every build.
	const uint32_t length_low = r.u16();
	int32_t length = (int32_t)(length_low | (uint32_t)r.u16() << 16);
	if (keys & 16)
		d["length"] = length;
	DVector<uint8_t> bytes;
	while (r.remaining())
		bytes.push_back(r.u8());
	if (keys & 32)
		d["data"] = bytes;

	Ref<Sample> s = memnew(Sample);
	s->set_stored_data(d);
	for (const auto &rec : wav_server->samples) {
		const TestAudioServer::SampleRec &sr = rec.second;
		const int64_t size = Sample::get_data_size(Sample::Format(sr.format), sr.stereo, sr.length);
		wav_check(size <= bytes.size());
	}
	if (s->get_rid().is_valid()) {
		DVector<uint8_t> got = s->get_data();
		wav_check(got.size() == bytes.size());
		for (int i = 0; i < got.size(); i++)
			wav_check(got[i] == bytes[i]);
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	RID_OwnerBase::init_rid();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<Sample>();
	wav_server = memnew(TestAudioServer);
	// Freed at exit, so the leak check sees nothing.
	atexit([]() {
		memdelete(wav_server);
		ObjectTypeDB::cleanup();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1 || p_size > 1 << 20)
		return 0;
	// The test server records every call it takes; nothing here reads the
	// record, and kept across inputs it grows without end.
	wav_server->calls.clear();
	if (p_data[0] & 1)
		wav_stored_form(p_data + 1, p_size - 1);
	else
		wav_file(p_data + 1, p_size - 1);
	return 0;
}
