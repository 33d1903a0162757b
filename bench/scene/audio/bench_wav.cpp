// Loading a WAV file: 20 seconds of 16-bit stereo at 44100 Hz (3.5 MB) made
// by sox, read by the WAV loader into a Sample, beside sox decoding the same
// file to raw 16-bit values. Both are checked once to give the same values.
// Bytes per second are the file's size over the time.
//
// The sox side runs the program each time, so its figure includes starting
// a process; the file is large enough that decoding dominates.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "scene/io/resource_format_wav.h"
#include "scene/resources/sample.h"
#include "tests/support/audio_test_servers.h"

namespace {

struct BenchWavFixture {
	std::string dir, wav, raw;
	size_t file_size = 0;
	bool ok = false;
	TestAudioServer *server = nullptr;

	BenchWavFixture() {
		char tmpl[] = "/tmp/orvane_bench_wav_XXXXXX";
		if (!mkdtemp(tmpl))
			return;
		dir = tmpl;
		wav = dir + "/music.wav";
		raw = dir + "/music.raw";
		std::string make = "sox -n -r 44100 -c 2 -b 16 -t wavpcm '" + wav + "' synth 20 sine 440 sine 660 vol 0.8 2>/dev/null";
		if (system(make.c_str()) != 0)
			return;
		FILE *f = fopen(wav.c_str(), "rb");
		if (!f)
			return;
		fseek(f, 0, SEEK_END);
		file_size = (size_t)ftell(f);
		fclose(f);
		if (!ObjectTypeDB::type_exists("Sample"))
			ObjectTypeDB::register_type<Sample>();
		server = memnew(TestAudioServer);
		ok = true;
	}
	~BenchWavFixture() {
		if (!dir.empty()) {
			std::string rm = "rm -rf '" + dir + "'";
			(void)system(rm.c_str());
		}
	}
	int sox_decode() const {
		std::string cmd = "sox '" + wav + "' -t raw -e signed-integer -b 16 -L '" + raw + "' 2>/dev/null";
		return system(cmd.c_str());
	}
};

// The fixture's audio server is made again when it is no longer the
// current one: other benchmarks in this executable make servers of their
// own, and may run in between (random interleaving); the samples loaded
// would go to theirs.
BenchWavFixture &bench_wav_fixture() {
	static BenchWavFixture f;
	if (f.ok && AudioServer::get_singleton() != f.server) {
		memdelete(f.server);
		f.server = memnew(TestAudioServer);
	}
	return f;
}

// The loader's values and sox's, once.
bool bench_wav_same_values() {
	BenchWavFixture &f = bench_wav_fixture();
	if (f.sox_decode() != 0)
		return false;
	Ref<Sample> s = ResourceFormatLoaderWAV().load(String::utf8(f.wav.c_str()));
	if (s.is_null())
		return false;
	DVector<uint8_t> data = s->get_data();
	FILE *r = fopen(f.raw.c_str(), "rb");
	if (!r)
		return false;
	std::vector<uint8_t> ref((size_t)data.size() + 1);
	const size_t got = fread(ref.data(), 1, ref.size(), r);
	fclose(r);
	if (got != (size_t)data.size())
		return false;
	for (int i = 0; i < data.size(); i++) {
		if (ref[i] != data[i])
			return false;
	}
	return true;
}

void BM_WavLoader(benchmark::State &state) {
	BenchWavFixture &f = bench_wav_fixture();
	if (!f.ok || !bench_wav_same_values()) {
		state.SkipWithError("sox is missing or the loader and sox disagree");
		return;
	}
	ResourceFormatLoaderWAV loader;
	const String path = String::utf8(f.wav.c_str());
	for (auto _ : state) {
		Ref<Sample> s = loader.load(path);
		benchmark::DoNotOptimize(s.ptr());
		f.server->calls.clear();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.file_size));
}
BENCHMARK(BM_WavLoader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoxDecodeWav(benchmark::State &state) {
	BenchWavFixture &f = bench_wav_fixture();
	if (!f.ok) {
		state.SkipWithError("sox is missing");
		return;
	}
	for (auto _ : state) {
		if (f.sox_decode() != 0) {
			state.SkipWithError("sox failed");
			return;
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.file_size));
}
// Wall time: the work happens in the child process.
BENCHMARK(BM_SoxDecodeWav)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
