/*
 * Makes audio test files by running command-line tools, and measures how close two 16-bit signals
 * are. make_encoded_tone chains the first half: sox writes a WAV, the format's encoder compresses
 * it and, when a reference is wanted, the decoder's WAV is read back through parse_wav16. Encoder
 * and decoder both go through run_tool, which orders the arguments from one table row, and
 * run_program, which forks, execs and waits. The second half works in memory: best_alignment tries
 * each shift with compare, which measures the frames both signals cover. The intermediate WAV
 * files stay on disk beside the output.
 */
#include "tests/support/compressed_audio_fixtures.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace compressed_audio {

int run_program(const std::vector<std::string> &p_argv, std::string *r_output) {
	if (p_argv.empty())
		return -1;
	int out[2] = { -1, -1 };
	if (r_output && pipe(out) != 0)
		return -1;
	pid_t pid = fork();
	if (pid < 0) {
		if (r_output) {
			close(out[0]);
			close(out[1]);
		}
		return -1;
	}
	if (pid == 0) {
		int null_fd = open("/dev/null", O_RDWR);
		dup2(null_fd, 0);
		if (r_output) {
			// Output and diagnostics share one pipe, so r_output holds them mixed in the order
			// they were written.
			dup2(out[1], 1);
			dup2(out[1], 2);
			close(out[0]);
			close(out[1]);
		} else {
			dup2(null_fd, 1);
			dup2(null_fd, 2);
		}
		std::vector<char *> args;
		for (const std::string &a : p_argv)
			args.push_back(const_cast<char *>(a.c_str()));
		args.push_back(nullptr);
		execvp(args[0], args.data());
		// Reached only when exec fails, so a program that is not in PATH answers 127, not -1.
		// _exit leaves the stdio buffers copied from the parent unflushed; exit would write them a
		// second time.
		_exit(127);
	}
	if (r_output) {
		// The parent has to drop its own write end, or read would never see the end of the output.
		// The pipe is also drained before waitpid: a program that fills it blocks until someone
		// reads, and would never exit.
		close(out[1]);
		r_output->clear();
		char buf[4096];
		ssize_t n;
		while ((n = read(out[0], buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR)) {
			if (n > 0)
				r_output->append(buf, (size_t)n);
		}
		close(out[0]);
	}
	int status = 0;
	while (waitpid(pid, &status, 0) < 0) {
		if (errno != EINTR)
			return -1;
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static std::string number_arg(double p_value) {
	char buf[64];
	// %g drops trailing zeros, so 440.0 becomes "440" and 0.5 stays "0.5".
	snprintf(buf, sizeof(buf), "%.10g", p_value);
	return buf;
}

bool make_tone_wav(const std::string &p_wav_path, const Tone &p_tone) {
	if (p_tone.channels < 1 || p_tone.rate < 1 || p_tone.freqs.empty())
		return false;
	std::vector<std::string> argv = { "sox", "-n", "-r", std::to_string(p_tone.rate), "-c", std::to_string(p_tone.channels), "-b", "16", "-e", "signed-integer", "-t", "wavpcm", p_wav_path, "synth", number_arg(p_tone.seconds) };
	// sox gives the n-th synth channel the n-th sine, and repeats the list
	// when the file has more channels than sines.
	for (double f : p_tone.freqs) {
		argv.push_back("sine");
		argv.push_back(number_arg(f));
	}
	// vol comes after synth in the effect chain, so it scales the finished sines.
	argv.push_back("vol");
	argv.push_back(number_arg(p_tone.amplitude));
	return run_program(argv) == 0;
}

// One row per format: the encoder and decoder programs and their fixed
// options. The input and output names are appended, in that order, after
// the caller's extra options.
struct FormatTools {
	const char *encoder;
	std::vector<std::string> encoder_args;
	const char *decoder;
	std::vector<std::string> decoder_args;
	bool encoder_takes_output_flag; // "-o out in" instead of "in out"
	bool decoder_takes_output_flag;
};

static const FormatTools &tools_of(Format p_format) {
	static const FormatTools table[] = {
		// Vorbis: oggdec writes 16-bit little-endian WAV by default, through
		// the same read call the playback uses.
		{ "oggenc", { "-Q" }, "oggdec", { "-Q" }, true, true },
		// Opus: opusdec would resample to the input's original rate and
		// dither; the playback delivers 48 kHz as decoded.
		{ "opusenc", { "--quiet" }, "opusdec", { "--quiet", "--rate", "48000", "--no-dither" }, false, false },
		{ "speexenc", {}, "speexdec", {}, false, false },
		// mpcenc asks before overwriting unless told.
		{ "mpcenc", { "--silent", "--overwrite" }, "mpcdec", {}, false, false },
	};
	// The enum value is the row index, so the rows must stay in the order of Format.
	return table[(int)p_format];
}

const char *encoder_program(Format p_format) {
	return tools_of(p_format).encoder;
}

const char *decoder_program(Format p_format) {
	return tools_of(p_format).decoder;
}

// With the oggenc row and extra arguments {"-q", "5"} this runs: oggenc -Q -q 5 -o out in. Without
// the flag the two names are positional, input first.
static bool run_tool(const char *p_program, const std::vector<std::string> &p_fixed, const std::vector<std::string> &p_extra, bool p_output_flag, const std::string &p_in, const std::string &p_out) {
	std::vector<std::string> argv = { p_program };
	argv.insert(argv.end(), p_fixed.begin(), p_fixed.end());
	argv.insert(argv.end(), p_extra.begin(), p_extra.end());
	if (p_output_flag) {
		argv.push_back("-o");
		argv.push_back(p_out);
		argv.push_back(p_in);
	} else {
		argv.push_back(p_in);
		argv.push_back(p_out);
	}
	return run_program(argv) == 0;
}

bool encode(Format p_format, const std::string &p_wav_path, const std::string &p_out_path, const std::vector<std::string> &p_extra_args) {
	const FormatTools &t = tools_of(p_format);
	return run_tool(t.encoder, t.encoder_args, p_extra_args, t.encoder_takes_output_flag, p_wav_path, p_out_path);
}

bool reference_decode(Format p_format, const std::string &p_in_path, const std::string &p_wav_path, const std::vector<std::string> &p_extra_args) {
	const FormatTools &t = tools_of(p_format);
	return run_tool(t.decoder, t.decoder_args, p_extra_args, t.decoder_takes_output_flag, p_in_path, p_wav_path);
}

bool make_encoded_tone(Format p_format, const Tone &p_tone, const std::string &p_out_path, Pcm *r_reference,
                       const std::vector<std::string> &p_encoder_args, const std::vector<std::string> &p_decoder_args) {
	const std::string wav = p_out_path + ".wav";
	if (!make_tone_wav(wav, p_tone) || !encode(p_format, wav, p_out_path, p_encoder_args))
		return false;
	if (!r_reference)
		return true;
	const std::string back = p_out_path + "_ref.wav";
	return reference_decode(p_format, p_out_path, back, p_decoder_args) && read_wav16(back, *r_reference);
}

// A negative p_count means up to the end. A negative p_from moves to 0 without shortening p_count:
// slice(-5, 10) gives frames 0 to 9, while slice(90, 50) of 100 frames gives the last 10.
Pcm Pcm::slice(int p_from, int p_count) const {
	Pcm r;
	r.rate = rate;
	r.channels = channels;
	int total = frames();
	if (p_from < 0)
		p_from = 0;
	if (p_from > total)
		p_from = total;
	// Comparing with total - p_from, which cannot be negative here, avoids the overflow that
	// p_from + p_count could cause.
	if (p_count < 0 || p_count > total - p_from)
		p_count = total - p_from;
	r.samples.assign(samples.begin() + (size_t)p_from * channels, samples.begin() + (size_t)(p_from + p_count) * channels);
	return r;
}

// A file that cannot be opened gives an empty vector, which parse_wav16 then rejects as too short.
std::vector<uint8_t> read_file(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const std::string &p_path, const std::vector<uint8_t> &p_bytes) {
	std::ofstream out(p_path, std::ios::binary | std::ios::trunc);
	out.write((const char *)p_bytes.data(), (std::streamsize)p_bytes.size());
	return (bool)out;
}

static uint32_t le32(const uint8_t *p) {
	// Each byte is widened before its shift; a top byte of 0x80 or more shifted by 24 would not
	// fit a signed int.
	return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static uint16_t le16(const uint8_t *p) {
	return (uint16_t)(p[0] | (p[1] << 8));
}

// Walks the chunks in file order and stops at the first data chunk, which must come after the
// format chunk. On failure r_pcm may already hold the channels and rate that were read.
bool parse_wav16(const std::vector<uint8_t> &p_bytes, Pcm &r_pcm) {
	// Positions are 64-bit so that adding a 32-bit chunk size taken from the file cannot wrap
	// round.
	const uint64_t size = p_bytes.size();
	if (size < 12 || memcmp(p_bytes.data(), "RIFF", 4) != 0 || memcmp(p_bytes.data() + 8, "WAVE", 4) != 0)
		return false;
	bool have_format = false;
	uint64_t pos = 12;
	while (pos + 8 <= size) {
		const uint8_t *chunk = p_bytes.data() + pos;
		uint64_t chunk_size = le32(chunk + 4);
		uint64_t body = pos + 8;
		if (memcmp(chunk, "fmt ", 4) == 0) {
			if (chunk_size < 16 || body + 16 > size)
				return false;
			const uint8_t *f = p_bytes.data() + body;
			uint16_t tag = le16(f);
			if (tag != 1 && tag != 0xFFFE) // PCM, extensible
				return false;
			r_pcm.channels = le16(f + 2);
			r_pcm.rate = (int)le32(f + 4);
			if (le16(f + 14) != 16 || r_pcm.channels < 1)
				return false;
			have_format = true;
		} else if (memcmp(chunk, "data", 4) == 0) {
			if (!have_format)
				return false;
			// The loop condition guarantees body <= size, so this cannot go below zero.
			uint64_t avail = size - body;
			if (chunk_size > avail)
				chunk_size = avail;
			// Only whole frames are kept: 10 bytes of stereo are 10 / 4 = 2 frames, so count is 4
			// samples and the last 2 bytes are dropped.
			uint64_t frame_bytes = 2ull * (uint64_t)r_pcm.channels;
			uint64_t count = chunk_size / frame_bytes * (uint64_t)r_pcm.channels;
			r_pcm.samples.resize((size_t)count);
			const uint8_t *d = p_bytes.data() + body;
			for (uint64_t i = 0; i < count; i++)
				r_pcm.samples[(size_t)i] = (int16_t)le16(d + 2 * i);
			return true;
		}
		// RIFF chunks are padded to an even length that the size field leaves out: a 5-byte body
		// takes up 6 bytes.
		pos = body + chunk_size + (chunk_size & 1);
	}
	return false;
}

bool read_wav16(const std::string &p_path, Pcm &r_pcm) {
	return parse_wav16(read_file(p_path), r_pcm);
}

double snr_db(const int16_t *p_ref, const int16_t *p_test, size_t p_count) {
	double signal = 0, noise = 0;
	for (size_t i = 0; i < p_count; i++) {
		double r = p_ref[i];
		double d = r - (double)p_test[i];
		signal += r * r;
		noise += d * d;
	}
	// Tested before the signal, so two silent inputs, or a p_count of 0, count as identical. For
	// scale, a reference of 1000 against 990 everywhere gives 10 log10(1000000 / 100) = 40 dB.
	if (noise == 0)
		return std::numeric_limits<double>::infinity();
	if (signal == 0)
		return -std::numeric_limits<double>::infinity();
	return 10.0 * std::log10(signal / noise);
}

int max_abs_diff(const int16_t *p_ref, const int16_t *p_test, size_t p_count) {
	int worst = 0;
	for (size_t i = 0; i < p_count; i++) {
		// Widened to int first, since the difference can reach 65535 (32767 against -32768).
		int d = std::abs((int)p_ref[i] - (int)p_test[i]);
		if (d > worst)
			worst = d;
	}
	return worst;
}

Comparison compare(const Pcm &p_ref, const Pcm &p_test, int p_shift) {
	Comparison c;
	if (p_ref.channels != p_test.channels || p_ref.channels < 1)
		return c;
	// ref frame i pairs with test frame i + shift.
	int ref_from = p_shift < 0 ? -p_shift : 0;
	// Shift 3 pairs ref frame 0 with test frame 3, and shift -3 pairs ref frame 3 with test frame
	// 0, so neither start is negative.
	int test_from = ref_from + p_shift;
	int n = std::min(p_ref.frames() - ref_from, p_test.frames() - test_from);
	// Without overlap the result keeps frames at 0, as it does for unequal channel counts. Callers
	// must check frames, because snr_db is then 0 as well.
	if (n <= 0)
		return c;
	const int16_t *r = p_ref.samples.data() + (size_t)ref_from * p_ref.channels;
	const int16_t *t = p_test.samples.data() + (size_t)test_from * p_ref.channels;
	size_t count = (size_t)n * p_ref.channels;
	c.snr_db = snr_db(r, t, count);
	c.max_diff = max_abs_diff(r, t, count);
	c.frames = n;
	return c;
}

Alignment best_alignment(const Pcm &p_ref, const Pcm &p_test, int p_max_shift) {
	Alignment best;
	// Starting from -infinity lets a poor but finite SNR win. The comparison is strict, so on a
	// tie the lowest shift stays, and if no shift beats -infinity the result has frames 0.
	best.snr_db = -std::numeric_limits<double>::infinity();
	for (int s = -p_max_shift; s <= p_max_shift; s++) {
		Comparison c = compare(p_ref, p_test, s);
		if (c.frames > 0 && c.snr_db > best.snr_db) {
			best.shift = s;
			best.snr_db = c.snr_db;
			best.frames = c.frames;
		}
	}
	return best;
}

} // namespace compressed_audio
