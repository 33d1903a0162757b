// Settings: a read through GLOBAL_DEF beside a std::unordered_map lookup; an
// engine.cfg of 10k lines loaded beside reading it with std::getline into a
// map; the static pool's alloc/free beside malloc/free, on 1 and 4 threads.

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/os/memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <unordered_map>

#include <unistd.h>

namespace {

const int SETTING_COUNT = 200;

Globals *settings() {
	static Globals *g = nullptr;
	static std::once_flag once;
	std::call_once(once, []() {
		if (!CoreStringNames::singleton)
			CoreStringNames::create();
		g = memnew(Globals);
		for (int i = 0; i < SETTING_COUNT; i++) {
			g->set("section" + itos(i % 10) + "/key" + itos(i), i);
		}
		g->set("display/width", 1024);
	});
	return g;
}

void BM_GlobalDef_Lookup(benchmark::State &state) {
	settings();
	for (auto _ : state) {
		Variant v = GLOBAL_DEF("display/width", 640);
		benchmark::DoNotOptimize(v);
	}
}
BENCHMARK(BM_GlobalDef_Lookup);

void BM_StdUnorderedMap_Lookup(benchmark::State &state) {
	settings(); // same process state
	std::unordered_map<std::string, Variant> map;
	for (int i = 0; i < SETTING_COUNT; i++) {
		map["section" + std::to_string(i % 10) + "/key" + std::to_string(i)] = i;
	}
	map["display/width"] = 1024;
	for (auto _ : state) {
		auto it = map.find("display/width");
		Variant v = it != map.end() ? it->second : Variant(640);
		benchmark::DoNotOptimize(v);
	}
}
BENCHMARK(BM_StdUnorderedMap_Lookup);

// A generated engine.cfg: 100 sections of 100 keys, values of mixed kinds.
const std::string &cfg_path() {
	static std::string path;
	static std::once_flag once;
	std::call_once(once, []() {
		path = "/tmp/orvane_bench_" + std::to_string(getpid()) + ".cfg";
		std::ofstream out(path, std::ios::trunc);
		for (int s = 0; s < 100; s++) {
			out << "[section" << s << "]\n";
			for (int k = 0; k < 99; k++) {
				switch (k % 4) {
					case 0: out << "int" << k << "=" << k * 7 << "\n"; break;
					case 1: out << "real" << k << "=" << k << ".25\n"; break;
					case 2: out << "text" << k << "=\"value " << k << "\" ; note\n"; break;
					default: out << "list" << k << "=[1, \"two\", 3.5]\n"; break;
				}
			}
		}
		atexit([]() { unlink(cfg_path().c_str()); });
	});
	return path;
}

void BM_Globals_LoadCfg10k(benchmark::State &state) {
	// Into the one store (a second store would take over the singleton):
	// after the first pass every line replaces an existing setting.
	Globals *g = settings();
	String path = cfg_path().c_str();
	for (auto _ : state) {
		benchmark::DoNotOptimize(g->_load_settings(path));
	}
	state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Globals_LoadCfg10k)->Unit(benchmark::kMillisecond);

void BM_StdGetline_ReadCfg10k(benchmark::State &state) {
	const std::string &path = cfg_path();
	for (auto _ : state) {
		std::ifstream in(path);
		std::unordered_map<std::string, std::string> map;
		std::string line, section;
		while (std::getline(in, line)) {
			if (line.empty()) {
				continue;
			}
			if (line[0] == '[') {
				section = line.substr(1, line.size() - 2) + "/";
				continue;
			}
			size_t eq = line.find('=');
			if (eq != std::string::npos) {
				map[section + line.substr(0, eq)] = line.substr(eq + 1);
			}
		}
		benchmark::DoNotOptimize(map.size());
	}
	state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_StdGetline_ReadCfg10k)->Unit(benchmark::kMillisecond);

void BM_StaticPool_AllocFree(benchmark::State &state) {
	for (auto _ : state) {
		void *p = Memory::alloc_static(64, "");
		benchmark::DoNotOptimize(p);
		Memory::free_static(p);
	}
}
BENCHMARK(BM_StaticPool_AllocFree)->Threads(1)->Threads(4);

void BM_Malloc_AllocFree(benchmark::State &state) {
	for (auto _ : state) {
		void *p = malloc(64);
		benchmark::DoNotOptimize(p);
		free(p);
	}
}
BENCHMARK(BM_Malloc_AllocFree)->Threads(1)->Threads(4);

} // namespace
