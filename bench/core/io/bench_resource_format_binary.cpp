// Loading binary resources from disk, beside a plain fread of the same file
// into memory (the least any loader must do). Two shapes: one resource with a
// large real array (bulk reads straight into the array), and a file of many
// small sub-resources (per-resource work: class creation, caching, property
// set). Each loaded result is checked once, before timing, against what was
// saved; the fread reference is checked to deliver the whole file.

#include "core/io/resource_format_binary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "tests/support/bin_test_resource.h"

namespace {

// The resource the tests save and load: its stored properties are whatever
// was set, in the order first set.
using BenchResource = BinTestResource;

const int ARRAY_LEN = 4 << 20; // reals: 16 MiB
const int SUB_COUNT = 20000;

struct Files {
	std::string dir;
	String big, many;
	size_t big_bytes = 0, many_bytes = 0;
};

Files *files = nullptr;

size_t file_size(const String &p_path) {
	FILE *f = fopen(p_path.utf8().get_data(), "rb");
	if (!f)
		return 0;
	fseek(f, 0, SEEK_END);
	size_t n = (size_t)ftell(f);
	fclose(f);
	return n;
}

Files *setup() {
	if (files)
		return files;
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	// Registration is safe without the class database's lock; other
	// benchmarks of this binary may have made it already.
	if (!ObjectTypeDB::type_exists("Object"))
		ObjectTypeDB::register_type<Object>();
	if (!ObjectTypeDB::type_exists("Reference"))
		ObjectTypeDB::register_type<Reference>();
	// Registers the resource class and makes the binary format the only
	// loader and saver.
	BinTestResource::setup();
	_print_line_enabled = false;

	files = new Files;
	char tmpl[] = "/tmp/orvane_bench_res_XXXXXX";
	files->dir = mkdtemp(tmpl);
	files->big = String::utf8((files->dir + "/big.res").c_str());
	files->many = String::utf8((files->dir + "/many.res").c_str());

	Ref<BenchResource> big = Ref<BenchResource>(memnew(BenchResource));
	DVector<real_t> reals;
	reals.resize(ARRAY_LEN);
	{
		DVector<real_t>::Write w = reals.write();
		for (int i = 0; i < ARRAY_LEN; i++)
			w[i] = (real_t)i * 0.5f;
	}
	big->set("data", reals);
	if (ResourceSaver::save(files->big, big) != OK)
		abort();

	Ref<BenchResource> many = Ref<BenchResource>(memnew(BenchResource));
	Array subs;
	for (int i = 0; i < SUB_COUNT; i++) {
		Ref<BenchResource> s = Ref<BenchResource>(memnew(BenchResource));
		s->set("value", i);
		subs.push_back(s);
	}
	many->set("subs", subs);
	if (ResourceSaver::save(files->many, many) != OK)
		abort();

	files->big_bytes = file_size(files->big);
	files->many_bytes = file_size(files->many);

	// Checked once before timing: the loads give back what was saved.
	RES lb = ResourceLoader::load(files->big, "", true);
	DVector<real_t> got = lb.is_valid() ? DVector<real_t>(lb->get("data")) : DVector<real_t>();
	if (got.size() != ARRAY_LEN || got.read()[ARRAY_LEN - 1] != (real_t)(ARRAY_LEN - 1) * 0.5f)
		abort();
	RES lm = ResourceLoader::load(files->many, "", true);
	Array ls = lm.is_valid() ? Array(lm->get("subs")) : Array();
	if (ls.size() != SUB_COUNT || int(RES(ls[SUB_COUNT - 1])->get("value")) != SUB_COUNT - 1)
		abort();
	return files;
}

size_t fread_all(const String &p_path, std::vector<uint8_t> &r_buf) {
	FILE *f = fopen(p_path.utf8().get_data(), "rb");
	if (!f)
		return 0;
	size_t n = fread(r_buf.data(), 1, r_buf.size(), f);
	fclose(f);
	return n;
}

void BM_ResourceBinary_LoadLargeArray(benchmark::State &state) {
	Files *fs = setup();
	for (auto _ : state) {
		RES r = ResourceLoader::load(fs->big, "", true);
		benchmark::DoNotOptimize(r.ptr());
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)fs->big_bytes);
}
BENCHMARK(BM_ResourceBinary_LoadLargeArray)->Unit(benchmark::kMillisecond);

void BM_Fread_LargeArrayFile(benchmark::State &state) {
	Files *fs = setup();
	std::vector<uint8_t> buf(fs->big_bytes);
	if (fread_all(fs->big, buf) != fs->big_bytes)
		abort();
	for (auto _ : state) {
		benchmark::DoNotOptimize(fread_all(fs->big, buf));
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)fs->big_bytes);
}
BENCHMARK(BM_Fread_LargeArrayFile)->Unit(benchmark::kMillisecond);

void BM_ResourceBinary_LoadManySubResources(benchmark::State &state) {
	Files *fs = setup();
	for (auto _ : state) {
		RES r = ResourceLoader::load(fs->many, "", true);
		benchmark::DoNotOptimize(r.ptr());
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)fs->many_bytes);
	state.counters["resources/s"] = benchmark::Counter((double)state.iterations() * (SUB_COUNT + 1), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResourceBinary_LoadManySubResources)->Unit(benchmark::kMillisecond);

void BM_Fread_ManySubResourcesFile(benchmark::State &state) {
	Files *fs = setup();
	std::vector<uint8_t> buf(fs->many_bytes);
	if (fread_all(fs->many, buf) != fs->many_bytes)
		abort();
	for (auto _ : state) {
		benchmark::DoNotOptimize(fread_all(fs->many, buf));
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)fs->many_bytes);
}
BENCHMARK(BM_Fread_ManySubResourcesFile)->Unit(benchmark::kMillisecond);

} // namespace
