#pragma once

// Compressed-audio fixtures for the stream tests, benchmarks and seed
// makers: a tone made by sox, encoded and decoded by the format's own
// command-line tools, read back as 16-bit frames and compared.
//
// Programs run from an argument vector (fork and exec, no shell), so a path
// with spaces or quotes reaches the program as one argument. Nothing here
// uses GoogleTest: benchmarks link it too. Each call answers false (or a
// negative status) when a program is missing or fails; the caller decides
// whether that skips or fails (see machine_requirements.h).
//
// Sample values are signed 16-bit, frames interleaved (frame 0 channel 0,
// frame 0 channel 1, ...), as the playbacks' mix writes them.

#include <cstdint>
#include <string>
#include <vector>

namespace compressed_audio {

// Runs p_argv[0] (looked up in PATH) with the rest as its arguments; its
// standard input is /dev/null, its output and diagnostics go to r_output
// when given, otherwise nowhere. The exit status, or -1 when it could not be
// started or ended on a signal.
int run_program(const std::vector<std::string> &p_argv, std::string *r_output = nullptr);

// A test tone as sox synthesises it: one sine per channel (the list is
// reused from the start when there are more channels than frequencies),
// each at p_amplitude (0..1) of full scale.
struct Tone {
	int rate = 44100;
	int channels = 2;
	double seconds = 1.0;
	std::vector<double> freqs = { 440.0, 660.0 };
	double amplitude = 0.5;
};

// Writes the tone as a 16-bit PCM WAV file (sox -n ... synth).
bool make_tone_wav(const std::string &p_wav_path, const Tone &p_tone);

// The formats whose tools the fixtures know. Each has one encoder and one
// reference decoder command line (see the table in the .cpp).
enum class Format {
	VORBIS,   // oggenc / oggdec
	OPUS,     // opusenc / opusdec --rate 48000 --no-dither
	SPEEX,    // speexenc / speexdec
	MUSEPACK, // mpcenc / mpcdec
};

// The programs a format's fixtures need (encoder, decoder), for
// REQUIRE_MACHINE_PROGRAM.
const char *encoder_program(Format p_format);
const char *decoder_program(Format p_format);

// Encodes a WAV file with the format's encoder; p_extra_args go before the
// input and output names (for instance {"--bitrate", "96"} for opusenc,
// {"--wideband"} for speexenc).
bool encode(Format p_format, const std::string &p_wav_path, const std::string &p_out_path, const std::vector<std::string> &p_extra_args = {});

// Decodes with the format's reference decoder to a 16-bit WAV file.
bool reference_decode(Format p_format, const std::string &p_in_path, const std::string &p_wav_path, const std::vector<std::string> &p_extra_args = {});

struct Pcm;

// The tone written as p_out_path + ".wav" and encoded to p_out_path (with
// p_encoder_args); with r_reference, also decoded by the reference decoder
// (with p_decoder_args) into p_out_path + "_ref.wav" and read back. False
// when a tool failed or its output could not be read.
bool make_encoded_tone(Format p_format, const Tone &p_tone, const std::string &p_out_path, Pcm *r_reference = nullptr,
                       const std::vector<std::string> &p_encoder_args = {}, const std::vector<std::string> &p_decoder_args = {});

struct Pcm {
	int rate = 0;
	int channels = 0;
	std::vector<int16_t> samples; // interleaved

	int frames() const { return channels > 0 ? (int)(samples.size() / (size_t)channels) : 0; }
	// Frames [p_from, p_from + p_count) clipped to what there is.
	Pcm slice(int p_from, int p_count) const;
};

// Reads a 16-bit PCM WAV file (plain or extensible format tag; a data size
// that runs past the file, as streaming writers leave it, is cut to the
// file). False on anything else.
bool read_wav16(const std::string &p_path, Pcm &r_pcm);
// The same from bytes in memory.
bool parse_wav16(const std::vector<uint8_t> &p_bytes, Pcm &r_pcm);

// Whole-file helpers.
std::vector<uint8_t> read_file(const std::string &p_path);
bool write_file(const std::string &p_path, const std::vector<uint8_t> &p_bytes);

// Signal to noise ratio of p_test against p_ref over their first p_count
// samples, in dB: 10 log10(sum ref^2 / sum (ref - test)^2). Identical
// signals answer +infinity; a silent reference with any difference -infinity.
double snr_db(const int16_t *p_ref, const int16_t *p_test, size_t p_count);
// The largest |ref - test| over the first p_count samples.
int max_abs_diff(const int16_t *p_ref, const int16_t *p_test, size_t p_count);

// The whole-frame shift s in [-p_max_shift, p_max_shift] that makes
// p_test[frame + s] match p_ref[frame] best (the highest SNR over the frames
// both cover), with that SNR and the frames compared. Both must have the same
// channel count.
struct Alignment {
	int shift = 0;
	double snr_db = 0;
	int frames = 0;
};
Alignment best_alignment(const Pcm &p_ref, const Pcm &p_test, int p_max_shift);

// SNR and largest difference of p_test against p_ref over the frames both
// cover, after shifting p_test by p_shift frames as in best_alignment.
struct Comparison {
	double snr_db = 0;
	int max_diff = 0;
	int frames = 0;
};
Comparison compare(const Pcm &p_ref, const Pcm &p_test, int p_shift = 0);

} // namespace compressed_audio
