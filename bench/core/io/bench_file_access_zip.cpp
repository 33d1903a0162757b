// Opening an entry of a zip pack and seeking back inside it, beside the
// unzip tool extracting the same entry (unzip -p, a process per extraction).
// Both are checked once, before timing, to give the same bytes.

#include "core/io/file_access_zip.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const size_t ENTRY_SIZE = 256 * 1024;

struct ZipFixture {
	std::string dir;
	PackedData *pd = nullptr;
	std::vector<uint8_t> plain;

	ZipFixture() {
		char tmpl[] = "/tmp/orvane_bench_zip_XXXXXX";
		dir = mkdtemp(tmpl);
		for (size_t i = 0; i < ENTRY_SIZE; i++) {
			plain.push_back((uint8_t)("resource data line "[i % 19] + (i % 4096 == 0)));
		}
		FILE *f = fopen((dir + "/entry.bin").c_str(), "wb");
		fwrite(plain.data(), 1, plain.size(), f);
		fclose(f);
		std::string cmd = "cd '" + dir + "' && zip -q -X -6 data.zip entry.bin";
		if (system(cmd.c_str()) != 0) {
			abort();
		}
		pd = memnew(PackedData);
		pd->add_pack_source(ZipArchive::get_singleton());
		String path;
		path.parse_utf8((dir + "/data.zip").c_str());
		if (pd->add_pack(path) != OK) {
			abort();
		}
	}
	~ZipFixture() {
		memdelete(pd);
		std::string cmd = "rm -rf '" + dir + "'";
		(void)system(cmd.c_str());
	}

	std::vector<uint8_t> unzip_tool() const {
		std::vector<uint8_t> out;
		FILE *p = popen(("unzip -p '" + dir + "/data.zip' entry.bin").c_str(), "r");
		uint8_t buf[65536];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
			out.insert(out.end(), buf, buf + n);
		}
		pclose(p);
		return out;
	}
};

ZipFixture &fixture() {
	static ZipFixture fx;
	return fx;
}

std::vector<uint8_t> engine_read() {
	FileAccess *f = FileAccess::open("res://entry.bin", FileAccess::READ);
	std::vector<uint8_t> out(f->get_len());
	out.resize((size_t)f->get_buffer(out.data(), (int)out.size()));
	memdelete(f);
	return out;
}

void BM_ZipEntry_OpenAndRead(benchmark::State &state) {
	ZipFixture &fx = fixture();
	if (engine_read() != fx.plain || fx.unzip_tool() != fx.plain) {
		abort();
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(engine_read());
	}
	state.SetBytesProcessed(state.iterations() * ENTRY_SIZE);
}
BENCHMARK(BM_ZipEntry_OpenAndRead)->Unit(benchmark::kMillisecond);

// Read the last 4 KiB, then seek back to the middle and read 4 KiB there: a
// backward seek in a deflated entry starts the entry over.
void BM_ZipEntry_BackwardSeek(benchmark::State &state) {
	ZipFixture &fx = fixture();
	FileAccess *f = FileAccess::open("res://entry.bin", FileAccess::READ);
	std::vector<uint8_t> buf(4096);
	f->seek(ENTRY_SIZE / 2);
	f->get_buffer(buf.data(), 4096);
	if (!std::equal(buf.begin(), buf.end(), fx.plain.begin() + ENTRY_SIZE / 2)) {
		abort();
	}
	for (auto _ : state) {
		f->seek(ENTRY_SIZE - 4096);
		f->get_buffer(buf.data(), 4096);
		f->seek(ENTRY_SIZE / 2);
		benchmark::DoNotOptimize(f->get_buffer(buf.data(), 4096));
	}
	memdelete(f);
}
BENCHMARK(BM_ZipEntry_BackwardSeek)->Unit(benchmark::kMillisecond);

void BM_UnzipTool_Extract(benchmark::State &state) {
	ZipFixture &fx = fixture();
	for (auto _ : state) {
		benchmark::DoNotOptimize(fx.unzip_tool());
	}
	state.SetBytesProcessed(state.iterations() * ENTRY_SIZE);
}
BENCHMARK(BM_UnzipTool_Extract)->Unit(benchmark::kMillisecond);

} // namespace
