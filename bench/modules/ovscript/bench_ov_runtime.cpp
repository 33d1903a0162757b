// The script interpreter beside the outside reference Lua 5.4 (the library
// behind the lua5.4 program, run in-process), on the same programs: recursive
// fib, an arithmetic loop, string building, dictionary fill and lookup,
// method calls on an object, member access and reads, array sort, native
// calls and yield/resume; then the recursion, numeric loop (as a range loop
// and as a `while`), method calls and member reads at full size, and a plain
// script call with the same loop without it. Each pair returns a checksum;
// the two are compared once before timing, and a pair that disagrees reports
// an error instead of a time. Then the workloads of the kinds of code games
// run (bench/modules/ovscript/games, also run as whole processes by
// scripts/script-vs-lua.sh), each at the three sizes its file gives.

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/os/memory.h"
#include "modules/ovscript/ov_script.h"
#include "modules/ovscript/register_types.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const ov_source = R"(extends Reference

var counter = 0

class Acc:
	var total = 0
	func add(v):
		total = (total + v) % 1000003

func fib(n):
	if n < 2:
		return n
	return fib(n - 1) + fib(n - 2)

func b_fib(n):
	return fib(n)

func b_arith(n):
	var s = 0
	for i in range(n):
		s = (s + i % 1000 * i % 7) % 1000003
	return s

# Within 32 bits for any n, so both languages count alike.
func b_loop(n):
	var s = 0
	for i in range(n):
		s = (s + i % 1000 * 7 + i % 13) % 1000003
	return s

# b_loop as a `while` loop, beside Lua's `while`.
func b_while(n):
	var s = 0
	var i = 0
	while i < n:
		s = (s + i % 1000 * 7 + i % 13) % 1000003
		i += 1
	return s

func b_string(n):
	var s = ""
	for i in range(n):
		s += str(i % 10)
	return s.length()

func b_dict(n):
	var d = {}
	for i in range(n):
		d[i] = i * 2
	var s = 0
	for i in range(n):
		s = (s + d[i]) % 1000003
	return s

# b_dict with the dictionary taken out: a local written and read instead,
# so the two figures differ by what the dictionary costs.
func b_dict_loops(n):
	var d = 0
	for i in range(n):
		d = i * 2
	var s = 0
	for i in range(n):
		s = (s + d) % 1000003
	return s

# A range loop with nothing in its body: what one step costs, beside Lua's
# numeric `for`.
func b_range_loop(n):
	for i in range(n):
		pass
	return n

# b_dict with an array in place of the dictionary: the same index writes and
# reads with no hashing, chaining or per-key entries (Lua keeps these keys in
# its table's array part), so its figure bounds what the dictionary's table
# costs beyond plain indexed storage.
func b_dict_array(n):
	var d = []
	d.resize(n)
	for i in range(n):
		d[i] = i * 2
	var s = 0
	for i in range(n):
		s = (s + d[i]) % 1000003
	return s

func b_methods(n):
	var o = Acc.new()
	for i in range(n):
		o.add(i)
	return o.total

func b_member(n):
	counter = 0
	for i in range(n):
		counter = (counter + i) % 1000003
	return counter

func b_member_read(n):
	var o = Acc.new()
	o.total = 7
	counter = 3
	var s = 0
	for i in range(n):
		s = (s + o.total + counter) % 1000003
	return s

func b_sort(n):
	var a = []
	var x = 12345
	for i in range(n):
		x = (x * 1103 + 12345) % 65536
		a.push_back(x)
	a.sort()
	var s = 0
	for i in range(0, n, 7):
		s = (s + a[i] * (i % 13)) % 1000003
	return s

func b_native(n):
	var s = 0.0
	for i in range(n):
		s = fmod(s + sqrt(i) + abs(-i), 1000003.0)
	return int(s)

func producer(n):
	var i = 0
	while i < n:
		yield()
		i += 1
	return i

func b_yield(n):
	var st = producer(n)
	var count = 0
	while typeof(st) == 18:
		st = st.resume()
		count += 1
	return count + st

# A call of a function that hands its argument back, and the same loop
# without the call: the two differ by what a script call costs.
func pass_on(v):
	return v

func b_calls(n):
	var s = 0
	for i in range(n):
		s = pass_on(i)
	return s

func b_calls_loop(n):
	var s = 0
	for i in range(n):
		s = i
	return s
)";

const char *const lua_source = R"(
local function fib(n)
	if n < 2 then return n end
	return fib(n - 1) + fib(n - 2)
end
function b_fib(n) return fib(n) end

function b_arith(n)
	local s = 0
	for i = 0, n - 1 do s = (s + i % 1000 * i % 7) % 1000003 end
	return s
end

function b_loop(n)
	local s = 0
	for i = 0, n - 1 do s = (s + i % 1000 * 7 + i % 13) % 1000003 end
	return s
end

function b_while(n)
	local s = 0
	local i = 0
	while i < n do
		s = (s + i % 1000 * 7 + i % 13) % 1000003
		i = i + 1
	end
	return s
end

function b_string(n)
	local s = ""
	for i = 0, n - 1 do s = s .. tostring(i % 10) end
	return #s
end

function b_dict(n)
	local d = {}
	for i = 0, n - 1 do d[i] = i * 2 end
	local s = 0
	for i = 0, n - 1 do s = (s + d[i]) % 1000003 end
	return s
end

function b_dict_loops(n)
	local d = 0
	for i = 0, n - 1 do d = i * 2 end
	local s = 0
	for i = 0, n - 1 do s = (s + d) % 1000003 end
	return s
end

function b_range_loop(n)
	for i = 0, n - 1 do end
	return n
end

function b_dict_array(n)
	local d = {}
	for i = 1, n do d[i] = (i - 1) * 2 end
	local s = 0
	for i = 1, n do s = (s + d[i]) % 1000003 end
	return s
end

local Acc = {}
Acc.__index = Acc
function Acc.new() return setmetatable({total = 0}, Acc) end
function Acc:add(v) self.total = (self.total + v) % 1000003 end
function b_methods(n)
	local o = Acc.new()
	for i = 0, n - 1 do o:add(i) end
	return o.total
end

local obj = {counter = 0}
function obj:member(n)
	self.counter = 0
	for i = 0, n - 1 do self.counter = (self.counter + i) % 1000003 end
	return self.counter
end
function b_member(n) return obj:member(n) end

function b_member_read(n)
	local o = Acc.new()
	o.total = 7
	obj.counter = 3
	local s = 0
	for i = 0, n - 1 do s = (s + o.total + obj.counter) % 1000003 end
	return s
end

function b_sort(n)
	local a = {}
	local x = 12345
	for i = 0, n - 1 do
		x = (x * 1103 + 12345) % 65536
		a[#a + 1] = x
	end
	table.sort(a)
	local s = 0
	for i = 0, n - 1, 7 do s = (s + a[i + 1] * (i % 13)) % 1000003 end
	return s
end

local function pass_on(v) return v end
function b_calls(n)
	local s = 0
	for i = 0, n - 1 do s = pass_on(i) end
	return s
end
function b_calls_loop(n)
	local s = 0
	for i = 0, n - 1 do s = i end
	return s
end

function b_native(n)
	local s = 0.0
	for i = 0, n - 1 do s = math.fmod(s + math.sqrt(i) + math.abs(-i), 1000003.0) end
	return math.floor(s)
end

local function producer(n)
	local i = 0
	while i < n do
		coroutine.yield()
		i = i + 1
	end
	return i
end
function b_yield(n)
	local co = coroutine.create(producer)
	local count = 0
	local ok, v = coroutine.resume(co, n)
	while coroutine.status(co) ~= "dead" do
		ok, v = coroutine.resume(co)
		count = count + 1
	end
	return count + v
end
)";

struct Runtimes {
	Variant instance;
	lua_State *lua = nullptr;
	bool ok = false;
};

Runtimes &runtimes() {
	static Runtimes r;
	static bool done = false;
	if (done) {
		return r;
	}
	done = true;
	// The compiler benchmarks, when they ran first, made the class database
	// and the value method tables already.
	if (!CoreStringNames::singleton) {
		ObjectTypeDB::init();
		CoreStringNames::create();
		ObjectTypeDB::register_type<Object>();
		ObjectTypeDB::register_type<Reference>();
		ObjectTypeDB::register_type<Resource>();
		register_variant_methods();
	}
	if (!Globals::get_singleton()) {
		memnew(Globals);
	}
	register_ovscript_types();
	OVScriptLanguage::get_singleton()->init();
	Ref<OVScript> script = memnew(OVScript);
	script->set_source_code(String::utf8(ov_source));
	if (script->reload() != OK) {
		fprintf(stderr, "the benchmark script does not compile\n");
		return r;
	}
	Variant::CallError ce;
	r.instance = script->_new(nullptr, 0, ce);
	r.lua = luaL_newstate();
	luaL_openlibs(r.lua);
	if (luaL_dostring(r.lua, lua_source) != LUA_OK) {
		fprintf(stderr, "the Lua program does not load: %s\n", lua_tostring(r.lua, -1));
		return r;
	}
	r.ok = r.instance.get_type() == Variant::OBJECT;
	return r;
}

int64_t run_ov(const char *p_func, int p_n) {
	Variant ret = runtimes().instance.call(p_func, p_n);
	return (int64_t)ret;
}

int64_t run_lua(const char *p_func, int p_n) {
	lua_State *L = runtimes().lua;
	lua_getglobal(L, p_func);
	lua_pushinteger(L, p_n);
	if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
		lua_pop(L, 1);
		return -1;
	}
	int64_t v = (int64_t)lua_tointeger(L, -1);
	lua_pop(L, 1);
	return v;
}

// Whether both languages give the same checksum for the workload; checked
// once per workload.
bool same_checksum(benchmark::State &state, const char *p_func, int p_n) {
	if (!runtimes().ok) {
		state.SkipWithError("set-up failed");
		return false;
	}
	int64_t a = run_ov(p_func, p_n);
	int64_t b = run_lua(p_func, p_n);
	if (a != b) {
		std::string msg = std::string(p_func) + ": checksums differ: OVScript " + std::to_string(a) + ", Lua " + std::to_string(b);
		state.SkipWithError(msg.c_str());
		return false;
	}
	state.counters["checksum"] = (double)a;
	return true;
}

void BM_OVScript(benchmark::State &state, const char *p_func, int p_n) {
	if (!same_checksum(state, p_func, p_n)) {
		return;
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(run_ov(p_func, p_n));
	}
}

void BM_Lua(benchmark::State &state, const char *p_func, int p_n) {
	if (!same_checksum(state, p_func, p_n)) {
		return;
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(run_lua(p_func, p_n));
	}
}

#define OV_WORKLOAD(m_name, m_func, m_n)                                                \
	BENCHMARK_CAPTURE(BM_OVScript, m_name, m_func, m_n)->Unit(benchmark::kMillisecond); \
	BENCHMARK_CAPTURE(BM_Lua, m_name, m_func, m_n)->Unit(benchmark::kMillisecond);

OV_WORKLOAD(fib, "b_fib", 24)
OV_WORKLOAD(arith_loop, "b_arith", 1000000)
OV_WORKLOAD(string_build, "b_string", 20000)
OV_WORKLOAD(dict_fill_lookup, "b_dict", 100000)
OV_WORKLOAD(dict_loops_alone, "b_dict_loops", 100000)
OV_WORKLOAD(dict_as_array, "b_dict_array", 100000)
OV_WORKLOAD(range_loop_alone_1e6, "b_range_loop", 1000000)
// b_dict with a table small enough to stay in the core's own caches (about
// 70 KB, against 7 MB at 10^5 keys): set beside dict_fill_lookup, what the
// large table's memory traffic costs per key.
OV_WORKLOAD(dict_fill_lookup_1e3, "b_dict", 1000)
OV_WORKLOAD(method_calls, "b_methods", 200000)
OV_WORKLOAD(member_access, "b_member", 1000000)
OV_WORKLOAD(array_sort, "b_sort", 100000)
OV_WORKLOAD(native_calls, "b_native", 300000)
OV_WORKLOAD(yield_resume, "b_yield", 100000)
// The four hot paths at full size: recursion, a numeric loop, method calls
// and member reads (of another object and of the script's own member).
OV_WORKLOAD(fib_27, "b_fib", 27)
OV_WORKLOAD(numeric_loop_1e7, "b_loop", 10000000)
OV_WORKLOAD(while_loop_1e7, "b_while", 10000000)
// The two loops at a size that callgrind counts in seconds.
OV_WORKLOAD(numeric_loop_1e6, "b_loop", 1000000)
OV_WORKLOAD(while_loop_1e6, "b_while", 1000000)
OV_WORKLOAD(method_calls_1e6, "b_methods", 1000000)
OV_WORKLOAD(member_reads_1e6, "b_member_read", 1000000)
// A script call alone: calls_1e6 less calls_loop_alone_1e6 is 10^6 calls.
OV_WORKLOAD(calls_1e6, "b_calls", 1000000)
OV_WORKLOAD(calls_loop_alone_1e6, "b_calls_loop", 1000000)

// The game workloads. NAME.ov (without its `extends` line, which each runner
// gives: Reference here, MainLoop in the whole processes) and NAME.lua both
// define run(n), which returns a checksum; the .ov file's "# sizes:" line
// holds the three sizes. Each workload has its own script instance and its
// own Lua state, made at its first run.
struct GameWorkload {
	Variant instance;
	lua_State *lua = nullptr;
	bool ok = false;
	std::map<int, bool> checked; // size -> the checksums agreed
	std::map<int, int64_t> checksum; // size -> the agreed checksum
};

std::string read_text(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The folder of the workloads: the repository's, or the one the
// ORVANE_GAMES_DIR environment variable names (workloads kept outside it,
// measured by the same rows).
std::string games_dir() {
	const char *dir = getenv("ORVANE_GAMES_DIR");
	return dir && *dir ? std::string(dir) : std::string(ORVANE_GAMES_DIR);
}

GameWorkload &game(const std::string &p_name) {
	static std::map<std::string, GameWorkload> workloads;
	std::map<std::string, GameWorkload>::iterator found = workloads.find(p_name);
	if (found != workloads.end()) {
		return found->second;
	}
	GameWorkload &w = workloads[p_name];
	if (!runtimes().ok) {
		return w;
	}
	const std::string base = games_dir() + "/" + p_name;
	Ref<OVScript> script = memnew(OVScript);
	script->set_source_code(String::utf8(("extends Reference\n" + read_text(base + ".ov")).c_str()));
	if (script->reload() != OK) {
		fprintf(stderr, "%s.ov does not compile\n", p_name.c_str());
		return w;
	}
	Variant::CallError ce;
	w.instance = script->_new(nullptr, 0, ce);
	w.lua = luaL_newstate();
	luaL_openlibs(w.lua);
	if (luaL_dostring(w.lua, read_text(base + ".lua").c_str()) != LUA_OK) {
		fprintf(stderr, "%s.lua does not load: %s\n", p_name.c_str(), lua_tostring(w.lua, -1));
		return w;
	}
	w.ok = w.instance.get_type() == Variant::OBJECT;
	return w;
}

int64_t run_game_ov(GameWorkload &p_w, int p_n) {
	return (int64_t)p_w.instance.call("run", p_n);
}

int64_t run_game_lua(GameWorkload &p_w, int p_n) {
	lua_getglobal(p_w.lua, "run");
	lua_pushinteger(p_w.lua, p_n);
	if (lua_pcall(p_w.lua, 1, 1, 0) != LUA_OK) {
		lua_pop(p_w.lua, 1);
		return -1;
	}
	int64_t v = (int64_t)lua_tointeger(p_w.lua, -1);
	lua_pop(p_w.lua, 1);
	return v;
}

// Compares the two checksums at the workload's first timing at this size.
bool game_checked(benchmark::State &state, GameWorkload &p_w, const std::string &p_name, int p_n) {
	if (!p_w.ok) {
		state.SkipWithError("set-up failed");
		return false;
	}
	std::map<int, bool>::iterator c = p_w.checked.find(p_n);
	if (c == p_w.checked.end()) {
		const int64_t a = run_game_ov(p_w, p_n);
		const int64_t b = run_game_lua(p_w, p_n);
		c = p_w.checked.insert(std::make_pair(p_n, a == b)).first;
		p_w.checksum[p_n] = a;
		if (a != b) {
			fprintf(stderr, "%s(%d): checksums differ: OVScript %lld, Lua %lld\n", p_name.c_str(), p_n, (long long)a, (long long)b);
		}
	}
	if (!c->second) {
		state.SkipWithError("checksums differ");
		return false;
	}
	// Every row carries the counter the other workloads' rows carry: the
	// CSV report stops the run (a failed check, abort) when one row of a
	// run has a counter another lacks.
	state.counters["checksum"] = (double)p_w.checksum[p_n];
	return true;
}

// Registers BM_OVScript/game_NAME_SIZE and BM_Lua/game_NAME_SIZE for every
// workload of the folder, in name order.
int register_games() {
	std::vector<std::string> names;
	const std::string folder = games_dir();
	if (DIR *dir = opendir(folder.c_str())) {
		while (dirent *e = readdir(dir)) {
			const std::string file = e->d_name;
			if (file.size() > 3 && file.compare(file.size() - 3, 3, ".ov") == 0) {
				names.push_back(file.substr(0, file.size() - 3));
			}
		}
		closedir(dir);
	}
	std::sort(names.begin(), names.end());
	for (const std::string &name : names) {
		std::istringstream lines(read_text(folder + "/" + name + ".ov"));
		std::string line;
		std::vector<int> sizes;
		while (std::getline(lines, line)) {
			if (line.compare(0, 9, "# sizes: ") == 0) {
				std::istringstream words(line.substr(9));
				int n;
				while (words >> n) {
					sizes.push_back(n);
				}
			}
		}
		for (int n : sizes) {
			const std::string row = "game_" + name + "_" + std::to_string(n);
			benchmark::RegisterBenchmark(("BM_OVScript/" + row).c_str(), [name, n](benchmark::State &state) {
				GameWorkload &w = game(name);
				if (!game_checked(state, w, name, n)) {
					return;
				}
				for (auto _ : state) {
					benchmark::DoNotOptimize(run_game_ov(w, n));
				}
			})->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark(("BM_Lua/" + row).c_str(), [name, n](benchmark::State &state) {
				GameWorkload &w = game(name);
				if (!game_checked(state, w, name, n)) {
					return;
				}
				for (auto _ : state) {
					benchmark::DoNotOptimize(run_game_lua(w, n));
				}
			})->Unit(benchmark::kMillisecond);
		}
	}
	return (int)names.size();
}

[[maybe_unused]] const int games_registered = register_games();

} // namespace
