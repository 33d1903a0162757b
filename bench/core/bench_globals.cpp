// Settings: a read through GLOBAL_DEF beside a std::unordered_map lookup; an
// engine.cfg of 10k lines loaded beside reading it with std::getline and a
// small std-based value reader into a map of parsed values (both sides parse
// every value; checked once to agree); the static pool's alloc/free beside
// malloc/free, on 1 and 4 threads.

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
#include <vector>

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

bool loaders_agree();

void BM_Globals_LoadCfg10k(benchmark::State &state) {
	if (!loaders_agree()) {
		state.SkipWithError("the reference and the engine read different values");
		return;
	}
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

// The outside reference: std::getline and a small std-based reader of the
// value forms the generated file uses (integers, reals, quoted strings with a
// trailing comment, flat lists), storing parsed values as the engine does.
struct RefValue {
	enum Kind { INT, REAL, STRING, LIST } kind = INT;
	long i = 0;
	double r = 0;
	std::string s;
	std::vector<RefValue> list;
};

std::string ref_trim(const std::string &p_s) {
	size_t b = p_s.find_first_not_of(" \t\r");
	size_t e = p_s.find_last_not_of(" \t\r");
	return b == std::string::npos ? std::string() : p_s.substr(b, e - b + 1);
}

RefValue ref_parse(const std::string &p_text) {
	RefValue v;
	if (!p_text.empty() && p_text[0] == '"') {
		v.kind = RefValue::STRING;
		v.s = p_text.substr(1, p_text.find_last_of('"') - 1);
	} else if (!p_text.empty() && p_text[0] == '[') {
		v.kind = RefValue::LIST;
		std::string body = p_text.substr(1, p_text.find_last_of(']') - 1);
		size_t from = 0;
		bool quoted = false;
		for (size_t i = 0; i <= body.size(); i++) {
			if (i < body.size() && body[i] == '"') {
				quoted = !quoted;
			}
			if (i == body.size() || (body[i] == ',' && !quoted)) {
				v.list.push_back(ref_parse(ref_trim(body.substr(from, i - from))));
				from = i + 1;
			}
		}
	} else if (p_text.find('.') != std::string::npos) {
		v.kind = RefValue::REAL;
		v.r = strtod(p_text.c_str(), nullptr);
	} else {
		v.i = strtol(p_text.c_str(), nullptr, 10);
	}
	return v;
}

void ref_read_cfg(const std::string &p_path, std::unordered_map<std::string, RefValue> &r_map) {
	std::ifstream in(p_path);
	std::string line, section;
	while (std::getline(in, line)) {
		bool quoted = false;
		for (size_t i = 0; i < line.size(); i++) {
			if (line[i] == '"') {
				quoted = !quoted;
			} else if (line[i] == ';' && !quoted) {
				line.resize(i);
				break;
			}
		}
		line = ref_trim(line);
		if (line.empty()) {
			continue;
		}
		if (line[0] == '[') {
			section = line.substr(1, line.size() - 2) + "/";
			continue;
		}
		size_t eq = line.find('=');
		if (eq != std::string::npos) {
			r_map[section + ref_trim(line.substr(0, eq))] = ref_parse(ref_trim(line.substr(eq + 1)));
		}
	}
}

bool same_as_engine(const RefValue &p_ref, const Variant &p_value) {
	switch (p_ref.kind) {
		case RefValue::INT:
			return p_value.get_type() == Variant::INT && (int)p_value == p_ref.i;
		case RefValue::REAL:
			return p_value.get_type() == Variant::REAL && (double)p_value == p_ref.r;
		case RefValue::STRING:
			return p_value.get_type() == Variant::STRING && String(p_value) == String(p_ref.s.c_str());
		case RefValue::LIST: {
			if (p_value.get_type() != Variant::ARRAY) {
				return false;
			}
			Array a = p_value;
			if (a.size() != (int)p_ref.list.size()) {
				return false;
			}
			for (int i = 0; i < a.size(); i++) {
				if (!same_as_engine(p_ref.list[i], a[i])) {
					return false;
				}
			}
			return true;
		}
	}
	return false;
}

// Once, before timing: the engine's store and the reference's map hold the
// same keys with the same values.
bool loaders_agree() {
	static bool checked = false;
	static bool agree = false;
	if (checked) {
		return agree;
	}
	checked = true;
	std::unordered_map<std::string, RefValue> ref;
	ref_read_cfg(cfg_path(), ref);
	Globals *g = settings();
	g->_load_settings(cfg_path().c_str());
	agree = ref.size() == 100 * 99; // sections times keys
	for (const auto &kv : ref) {
		String key = kv.first.c_str();
		agree = agree && g->has(key) && same_as_engine(kv.second, g->get(key));
	}
	return agree;
}

void BM_StdGetline_ReadCfg10k(benchmark::State &state) {
	if (!loaders_agree()) {
		state.SkipWithError("the reference and the engine read different values");
		return;
	}
	const std::string &path = cfg_path();
	for (auto _ : state) {
		std::unordered_map<std::string, RefValue> map;
		ref_read_cfg(path, map);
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
