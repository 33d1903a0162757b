// The Ogg Vorbis and Opus playbacks' mix beside the plain decode loop that
// oggdec and opusdec run (open the file with the library, read 16-bit
// frames until the end; opusdec --no-dither's reading, without dither), on
// the same 10-second stereo file of pink noise made by sox (44100 Hz) and
// encoded by oggenc (quality 3) or opusenc (96 kbit/s). Figures: frames per
// second ("items_per_second"), and for the playback the worst single mix
// call of 4096 frames and the first fill of 32767 frames right after play
// (what a stream player decodes under its lock at most), in microseconds of
// the thread's CPU time, to be read against the audio server's 5 ms update
// period.
// Checked once: both sides decode the same number of frames, and the
// Vorbis frames are equal.

#include <benchmark/benchmark.h>

#include <opus/opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

#include "drivers/opus/audio_stream_opus.h"
#include "drivers/vorbis/audio_stream_ogg_vorbis.h"
#include "tests/support/compressed_audio_fixtures.h"

namespace {

struct StreamBenchFiles {
	std::string dir, vorbis, opus;

	StreamBenchFiles() {
		using namespace compressed_audio;
		char tmpl[] = "/tmp/orvane_stream_bench_XXXXXX";
		if (!mkdtemp(tmpl))
			abort();
		dir = tmpl;
		std::string wav = dir + "/noise.wav";
		vorbis = dir + "/noise.ogg";
		opus = dir + "/noise.opus";
		if (run_program({ "sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "10", "pinknoise", "vol", "0.3" }) != 0 || !encode(Format::VORBIS, wav, vorbis, { "-q", "3" }) || !encode(Format::OPUS, wav, opus, { "--bitrate", "96" })) {
			fprintf(stderr, "stream benchmark: sox, oggenc or opusenc failed\n");
			abort();
		}
	}
	~StreamBenchFiles() { compressed_audio::run_program({ "rm", "-rf", dir }); }

	static StreamBenchFiles &get() {
		static StreamBenchFiles files;
		return files;
	}
};

String bench_stream_path(const std::string &p_path) {
	String s;
	s.parse_utf8(p_path.c_str(), (int)p_path.size());
	return s;
}

// CPU time of this thread, in microseconds: a single call's cost stays
// readable on a busy machine, where wall time would count other programs.
double thread_cpu_us() {
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Whole file through mix in 4096-frame calls; r_worst_us: the slowest call.
int64_t playback_decode(FileStreamPlayback *p_pb, std::vector<int16_t> *r_out, double &r_worst_us) {
	std::vector<int16_t> buf(2 * 4096);
	int64_t frames = 0;
	p_pb->play(0);
	while (p_pb->is_playing()) {
		double t0 = thread_cpu_us();
		int n = p_pb->mix(buf.data(), 4096);
		r_worst_us = std::max(r_worst_us, thread_cpu_us() - t0);
		if (r_out)
			r_out->insert(r_out->end(), buf.begin(), buf.begin() + 2 * n);
		frames += n;
	}
	return frames;
}

int64_t vorbisfile_decode(const std::string &p_path, std::vector<int16_t> *r_out) {
	OggVorbis_File vf;
	if (ov_fopen(p_path.c_str(), &vf) != 0)
		abort();
	std::vector<int16_t> buf(2 * 4096);
	int64_t frames = 0;
	int link = 0;
	long b;
	while ((b = ov_read(&vf, (char *)buf.data(), (int)(buf.size() * 2), 0, 2, 1, &link)) > 0) {
		if (r_out)
			r_out->insert(r_out->end(), buf.begin(), buf.begin() + b / 2);
		frames += b / 4;
	}
	ov_clear(&vf);
	return frames;
}

int64_t opusfile_decode(const std::string &p_path) {
	int err = 0;
	OggOpusFile *of = op_open_file(p_path.c_str(), &err);
	if (!of)
		abort();
	op_set_dither_enabled(of, 0);
	std::vector<int16_t> buf(2 * 4096);
	int64_t frames = 0;
	int n;
	while ((n = op_read(of, buf.data(), (int)buf.size(), nullptr)) > 0)
		frames += n;
	op_free(of);
	return frames;
}

template <class T>
void check_once(const std::string &p_path, bool p_vorbis) {
	static bool checked = false;
	if (checked)
		return;
	checked = true;
	Ref<T> pb = memnew(T);
	if (pb->set_file(bench_stream_path(p_path)) != OK)
		abort();
	std::vector<int16_t> ours, ref;
	double worst = 0;
	int64_t a = playback_decode(pb.ptr(), &ours, worst);
	int64_t b = p_vorbis ? vorbisfile_decode(p_path, &ref) : opusfile_decode(p_path);
	if (a != b || (p_vorbis && ours != ref)) {
		fprintf(stderr, "stream benchmark: the playback and the library disagree (%lld vs %lld frames)\n", (long long)a, (long long)b);
		abort();
	}
}

template <class T>
void playback_mix(benchmark::State &p_state, const std::string &p_path, bool p_vorbis) {
	check_once<T>(p_path, p_vorbis);
	Ref<T> pb = memnew(T);
	if (pb->set_file(bench_stream_path(p_path)) != OK)
		abort();
	double worst_call = 0, worst_first_fill = 0;
	std::vector<int16_t> fill(2 * 32767);
	int64_t frames = 0;
	for (auto _ : p_state) {
		frames += playback_decode(pb.ptr(), nullptr, worst_call);
		// The first fill of a player's ring, file opening included (not in
		// the frame rate).
		p_state.PauseTiming();
		double t0 = thread_cpu_us();
		pb->play(0);
		benchmark::DoNotOptimize(pb->mix(fill.data(), 32767));
		worst_first_fill = std::max(worst_first_fill, thread_cpu_us() - t0);
		pb->stop();
		p_state.ResumeTiming();
	}
	p_state.SetItemsProcessed(frames);
	p_state.counters["worst_mix_4096_us"] = worst_call;
	p_state.counters["worst_first_fill_us"] = worst_first_fill;
}

void BM_VorbisPlaybackMix(benchmark::State &p_state) {
	playback_mix<AudioStreamPlaybackOGGVorbis>(p_state, StreamBenchFiles::get().vorbis, true);
}
BENCHMARK(BM_VorbisPlaybackMix)->Unit(benchmark::kMillisecond);

void BM_VorbisfilePlainDecode(benchmark::State &p_state) {
	const std::string &path = StreamBenchFiles::get().vorbis;
	int64_t frames = 0;
	for (auto _ : p_state)
		frames += vorbisfile_decode(path, nullptr);
	p_state.SetItemsProcessed(frames);
}
BENCHMARK(BM_VorbisfilePlainDecode)->Unit(benchmark::kMillisecond);

void BM_OpusPlaybackMix(benchmark::State &p_state) {
	playback_mix<AudioStreamPlaybackOpus>(p_state, StreamBenchFiles::get().opus, false);
}
BENCHMARK(BM_OpusPlaybackMix)->Unit(benchmark::kMillisecond);

void BM_OpusfilePlainDecode(benchmark::State &p_state) {
	const std::string &path = StreamBenchFiles::get().opus;
	int64_t frames = 0;
	for (auto _ : p_state)
		frames += opusfile_decode(path);
	p_state.SetItemsProcessed(frames);
}
BENCHMARK(BM_OpusfilePlainDecode)->Unit(benchmark::kMillisecond);

} // namespace
