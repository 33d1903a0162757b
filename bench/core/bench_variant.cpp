// Variant against outside references, each beside its own reference so the
// report reads as a ratio:
// - copying a Variant of int, Vector2, String and Transform against
//   std::variant over the same types (Transform is a heap copy in Variant and
//   in place in std::variant);
// - Variant::evaluate of int+int, real*real, Vector2+Vector2 and
//   String+String against Lua 5.4 doing a+b (a..b for text) through its C API
//   on a fresh pair of values each time (Lua has no Vector2: its reference
//   is one float add);
// - Dictionary insert and lookup of 10k String keys against
//   std::unordered_map<std::u32string, int>;
// - Array::sort of 100k ints against std::sort over the same Variants with
//   the same "<" and over plain ints.

#include "core/array.h"
#include "core/dictionary.h"
#include "core/variant.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace {

typedef std::variant<int, Vector2, std::u32string, Transform> StdVariant;

template <class T>
void copy_variant(benchmark::State &state, const T &p_value) {
	Variant src = p_value;
	for (auto _ : state) {
		Variant dst = src;
		benchmark::DoNotOptimize(dst);
	}
}

template <class T>
void copy_std(benchmark::State &state, const T &p_value) {
	StdVariant src = p_value;
	for (auto _ : state) {
		StdVariant dst = src;
		benchmark::DoNotOptimize(dst);
	}
}

const Transform XF(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(1, 2, 3));

void BM_Variant_Copy_Int(benchmark::State &state) { copy_variant(state, 42); }
void BM_StdVariant_Copy_Int(benchmark::State &state) { copy_std(state, 42); }
void BM_Variant_Copy_Vector2(benchmark::State &state) { copy_variant(state, Vector2(1, 2)); }
void BM_StdVariant_Copy_Vector2(benchmark::State &state) { copy_std(state, Vector2(1, 2)); }
void BM_Variant_Copy_String(benchmark::State &state) { copy_variant(state, String("a string of moderate size")); }
void BM_StdVariant_Copy_String(benchmark::State &state) { copy_std(state, std::u32string(U"a string of moderate size")); }
void BM_Variant_Copy_Transform(benchmark::State &state) { copy_variant(state, XF); }
void BM_StdVariant_Copy_Transform(benchmark::State &state) { copy_std(state, XF); }

BENCHMARK(BM_Variant_Copy_Int);
BENCHMARK(BM_StdVariant_Copy_Int);
BENCHMARK(BM_Variant_Copy_Vector2);
BENCHMARK(BM_StdVariant_Copy_Vector2);
BENCHMARK(BM_Variant_Copy_String);
BENCHMARK(BM_StdVariant_Copy_String);
BENCHMARK(BM_Variant_Copy_Transform);
BENCHMARK(BM_StdVariant_Copy_Transform);

void evaluate(benchmark::State &state, Variant::Operator p_op, const Variant &p_a, const Variant &p_b) {
	Variant res;
	bool valid = false;
	for (auto _ : state) {
		Variant::evaluate(p_op, p_a, p_b, res, valid);
		benchmark::DoNotOptimize(res);
	}
}

void BM_Variant_Evaluate_IntAdd(benchmark::State &state) { evaluate(state, Variant::OP_ADD, 3, 4); }
void BM_Variant_Evaluate_RealMul(benchmark::State &state) { evaluate(state, Variant::OP_MULTIPLY, 1.5, 2.5); }
void BM_Variant_Evaluate_Vector2Add(benchmark::State &state) { evaluate(state, Variant::OP_ADD, Vector2(1, 2), Vector2(3, 4)); }
void BM_Variant_Evaluate_StringAdd(benchmark::State &state) { evaluate(state, Variant::OP_ADD, "hello ", "world"); }

struct LuaState {
	lua_State *L = luaL_newstate();
	~LuaState() { lua_close(L); }
};

void BM_Lua_IntAdd(benchmark::State &state) {
	LuaState ls;
	for (auto _ : state) {
		lua_pushinteger(ls.L, 3);
		lua_pushinteger(ls.L, 4);
		lua_arith(ls.L, LUA_OPADD);
		benchmark::DoNotOptimize(lua_tointeger(ls.L, -1));
		lua_pop(ls.L, 1);
	}
}

void BM_Lua_RealMul(benchmark::State &state) {
	LuaState ls;
	for (auto _ : state) {
		lua_pushnumber(ls.L, 1.5);
		lua_pushnumber(ls.L, 2.5);
		lua_arith(ls.L, LUA_OPMUL);
		benchmark::DoNotOptimize(lua_tonumber(ls.L, -1));
		lua_pop(ls.L, 1);
	}
}

void BM_Lua_FloatAdd(benchmark::State &state) {
	LuaState ls;
	for (auto _ : state) {
		lua_pushnumber(ls.L, 1.0);
		lua_pushnumber(ls.L, 3.0);
		lua_arith(ls.L, LUA_OPADD);
		benchmark::DoNotOptimize(lua_tonumber(ls.L, -1));
		lua_pop(ls.L, 1);
	}
}

void BM_Lua_StringConcat(benchmark::State &state) {
	LuaState ls;
	for (auto _ : state) {
		lua_pushstring(ls.L, "hello ");
		lua_pushstring(ls.L, "world");
		lua_concat(ls.L, 2);
		benchmark::DoNotOptimize(lua_tostring(ls.L, -1));
		lua_pop(ls.L, 1);
	}
	lua_gc(ls.L, LUA_GCCOLLECT);
}

BENCHMARK(BM_Variant_Evaluate_IntAdd);
BENCHMARK(BM_Lua_IntAdd);
BENCHMARK(BM_Variant_Evaluate_RealMul);
BENCHMARK(BM_Lua_RealMul);
BENCHMARK(BM_Variant_Evaluate_Vector2Add);
BENCHMARK(BM_Lua_FloatAdd);
BENCHMARK(BM_Variant_Evaluate_StringAdd);
BENCHMARK(BM_Lua_StringConcat);

std::vector<std::u32string> std_keys(int p_count) {
	std::vector<std::u32string> keys;
	keys.reserve(p_count);
	for (int i = 0; i < p_count; i++) {
		std::string s = "key_" + std::to_string(i * 7919);
		keys.emplace_back(s.begin(), s.end());
	}
	return keys;
}

std::vector<String> engine_keys(int p_count) {
	std::vector<String> keys;
	keys.reserve(p_count);
	for (int i = 0; i < p_count; i++) {
		keys.push_back(String(("key_" + std::to_string(i * 7919)).c_str()));
	}
	return keys;
}

// Shared: written in place, as the script runtime's dictionaries are. A
// non-shared dictionary copies its whole table before every write.
void BM_Dictionary_Insert10k(benchmark::State &state) {
	std::vector<String> keys = engine_keys(10000);
	std::vector<Variant> vkeys(keys.begin(), keys.end());
	for (auto _ : state) {
		Dictionary d(true);
		for (int i = 0; i < 10000; i++) {
			d[vkeys[i]] = i;
		}
		benchmark::DoNotOptimize(d.size());
	}
}

void BM_StdUnorderedMap_Insert10k(benchmark::State &state) {
	std::vector<std::u32string> keys = std_keys(10000);
	for (auto _ : state) {
		std::unordered_map<std::u32string, int> m;
		for (int i = 0; i < 10000; i++) {
			m[keys[i]] = i;
		}
		benchmark::DoNotOptimize(m.size());
	}
}

void BM_Dictionary_Lookup10k(benchmark::State &state) {
	std::vector<String> keys = engine_keys(10000);
	std::vector<Variant> vkeys(keys.begin(), keys.end());
	Dictionary d(true);
	for (int i = 0; i < 10000; i++) {
		d[vkeys[i]] = i;
	}
	for (auto _ : state) {
		int64_t sum = 0;
		for (int i = 0; i < 10000; i++) {
			sum += (int)*d.getptr(vkeys[i]);
		}
		benchmark::DoNotOptimize(sum);
	}
}

void BM_StdUnorderedMap_Lookup10k(benchmark::State &state) {
	std::vector<std::u32string> keys = std_keys(10000);
	std::unordered_map<std::u32string, int> m;
	for (int i = 0; i < 10000; i++) {
		m[keys[i]] = i;
	}
	for (auto _ : state) {
		int64_t sum = 0;
		for (int i = 0; i < 10000; i++) {
			sum += m.find(keys[i])->second;
		}
		benchmark::DoNotOptimize(sum);
	}
}

BENCHMARK(BM_Dictionary_Insert10k);
BENCHMARK(BM_StdUnorderedMap_Insert10k);
BENCHMARK(BM_Dictionary_Lookup10k);
BENCHMARK(BM_StdUnorderedMap_Lookup10k);

std::vector<int> random_ints(int p_count) {
	std::mt19937 rng(11);
	std::vector<int> v(p_count);
	for (int &x : v) {
		x = (int)(rng() % 1000000);
	}
	return v;
}

void BM_Array_Sort100k(benchmark::State &state) {
	std::vector<int> src = random_ints(100000);
	for (auto _ : state) {
		state.PauseTiming();
		Array a(false);
		a.resize((int)src.size());
		for (size_t i = 0; i < src.size(); i++) {
			a[(int)i] = src[i];
		}
		state.ResumeTiming();
		a.sort();
		benchmark::DoNotOptimize(a.size());
	}
}

void BM_StdSort_Variants100k(benchmark::State &state) {
	std::vector<int> src = random_ints(100000);
	for (auto _ : state) {
		state.PauseTiming();
		std::vector<Variant> v(src.begin(), src.end());
		state.ResumeTiming();
		std::sort(v.begin(), v.end(), [](const Variant &a, const Variant &b) {
			if (a.get_type() == Variant::INT && b.get_type() == Variant::INT) {
				return (int)a < (int)b;
			}
			return a < b;
		});
		benchmark::DoNotOptimize(v.data());
	}
}

void BM_StdSort_Ints100k(benchmark::State &state) {
	std::vector<int> src = random_ints(100000);
	for (auto _ : state) {
		state.PauseTiming();
		std::vector<int> v = src;
		state.ResumeTiming();
		std::sort(v.begin(), v.end());
		benchmark::DoNotOptimize(v.data());
	}
}

BENCHMARK(BM_Array_Sort100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSort_Variants100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSort_Ints100k)->Unit(benchmark::kMillisecond);

} // namespace
