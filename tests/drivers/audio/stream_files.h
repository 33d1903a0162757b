#pragma once

// The compressed files the stream tests play, made once per process from
// sox tones by the formats' own encoders, with the reference decoders'
// output beside them. A test that needs them calls StreamFiles::get() after
// REQUIRE_MACHINE_PROGRAM for the tools; a file the tools failed to make is
// an empty path, and the test asserts on it.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "core/ustring.h"
#include "tests/support/compressed_audio_fixtures.h"

struct StreamFiles {
	// Removed at exit with everything in it.
	struct Dir {
		std::string root;
		Dir() {
			char tmpl[] = "/tmp/orvane_streams_XXXXXX";
			root = mkdtemp(tmpl) ? tmpl : "";
		}
		~Dir() {
			if (root != "")
				compressed_audio::run_program({ "rm", "-rf", root });
		}
		std::string path(const std::string &p_name) const { return root + "/" + p_name; }
	} dir;

	// 3 s of 440/660 Hz, stereo 44100 Hz.
	std::string vorbis, opus;
	compressed_audio::Pcm vorbis_ref; // oggdec
	compressed_audio::Pcm opus_ref; // opusdec at 48 kHz without dither
	// 1 s mono 440 Hz, then 1 s stereo, as one chained Opus file; and two
	// stereo links of 1 s (of different tones).
	std::string opus_mono_then_stereo, opus_stereo_twice;
	// Headers and no audio at all.
	std::string vorbis_empty, opus_empty;

	static String to_string(const std::string &p_path) {
		String s;
		s.parse_utf8(p_path.c_str(), (int)p_path.size());
		return s;
	}

	static StreamFiles &get() {
		static StreamFiles files;
		static bool made = false;
		if (!made) {
			made = true;
			files.make();
		}
		return files;
	}

private:
	// With r_reference, the reference decoder's output too (the path is
	// empty when either failed).
	std::string encoded(compressed_audio::Format p_format, const std::string &p_name, const compressed_audio::Tone &p_tone, compressed_audio::Pcm *r_reference = nullptr) {
		using namespace compressed_audio;
		std::string out = dir.path(p_name + (p_format == Format::VORBIS ? ".ogg" : ".opus"));
		return make_encoded_tone(p_format, p_tone, out, r_reference) ? out : "";
	}

	std::string concatenated(const std::string &p_name, const std::string &p_a, const std::string &p_b) {
		std::vector<uint8_t> bytes = compressed_audio::read_file(p_a);
		std::vector<uint8_t> second = compressed_audio::read_file(p_b);
		bytes.insert(bytes.end(), second.begin(), second.end());
		std::string out = dir.path(p_name);
		return compressed_audio::write_file(out, bytes) ? out : "";
	}

	// A stereo 44100 Hz WAV header with no frames, encoded.
	std::string empty(compressed_audio::Format p_format, const std::string &p_name) {
		using namespace compressed_audio;
		const uint8_t header[44] = { 'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xac, 0, 0, 0x10, 0xb1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0 };
		std::string wav = dir.path(p_name + ".wav");
		std::string out = dir.path(p_name + (p_format == Format::VORBIS ? ".ogg" : ".opus"));
		if (!write_file(wav, std::vector<uint8_t>(header, header + 44)) || !encode(p_format, wav, out))
			return "";
		return out;
	}

	void make() {
		using namespace compressed_audio;
		Tone tone;
		tone.seconds = 3;
		vorbis = encoded(Format::VORBIS, "music_v", tone, &vorbis_ref);
		opus = encoded(Format::OPUS, "music_o", tone, &opus_ref);

		Tone mono;
		mono.channels = 1;
		mono.freqs = { 440.0 };
		Tone stereo;
		Tone stereo2;
		stereo2.freqs = { 550.0, 330.0 };
		// Each encode picks its own stream serial, as links of a chain must
		// have.
		std::string m = encoded(Format::OPUS, "mono_o", mono);
		std::string s = encoded(Format::OPUS, "stereo_o", stereo);
		std::string s2 = encoded(Format::OPUS, "stereo2_o", stereo2);
		if (m != "" && s != "" && s2 != "") {
			opus_mono_then_stereo = concatenated("mono_then_stereo.opus", m, s);
			opus_stereo_twice = concatenated("stereo_twice.opus", s, s2);
		}
		vorbis_empty = empty(Format::VORBIS, "empty_v");
		opus_empty = empty(Format::OPUS, "empty_o");
	}
};
