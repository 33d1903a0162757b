// Variant against outside references, each beside its own reference so the
// report reads as a ratio:
// - copying a Variant of int, Vector2, String and Transform against
//   std::variant over the same types (Transform is a heap copy in Variant and
//   in place in std::variant);
// - Variant::evaluate of int+int, real*real and String+String against Lua 5.4
//   doing a+b (a..b for text) through its C API on a fresh pair of values
//   each time;
// - Variant::evaluate of Vector2+Vector2 against the same add on a
//   std::variant of int, double, Vector2 and std::u32string through
//   std::visit: both find the two kinds at run time, add component-wise and
//   store a dynamic result (Lua has no two-component value of its own);
// - Dictionary insert and lookup of 10k String keys against
//   std::unordered_map<std::u32string, int>;
// - Array::sort of 100k ints against std::sort over the same Variants with
//   the same "<" and over plain ints.
// Before timing, each benchmark checks that its side and its reference give
// the same answer (the copied value, the sum, the map's contents, the sorted
// order) and stops with an error otherwise.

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

std::u32string u32(const String &p_s) {
	std::u32string out;
	for (int i = 0; i < p_s.length(); i++) {
		out += (char32_t)p_s[i];
	}
	return out;
}

// A value as the std::variant side holds it.
template <class T>
T std_form(const T &p_value) { return p_value; }
std::u32string std_form(const String &p_value) { return u32(p_value); }

// Both copies hold the value they were copied from.
template <class T>
bool copies_agree(const T &p_value) {
	const Variant src = p_value;
	const Variant dst = src;
	const StdVariant std_src = std_form(p_value);
	const StdVariant std_dst = std_src;
	return (T)dst == p_value && std::get<decltype(std_form(p_value))>(std_dst) == std_form(p_value);
}

#define CHECK_AGREE(m_state, m_cond)                                  \
	if (!(m_cond)) {                                                  \
		m_state.SkipWithError("the engine and its reference disagree"); \
		return;                                                       \
	}

template <class T>
void copy_variant(benchmark::State &state, const T &p_value) {
	CHECK_AGREE(state, copies_agree(p_value));
	Variant src = p_value;
	for (auto _ : state) {
		Variant dst = src;
		benchmark::DoNotOptimize(dst);
	}
}

template <class T>
void copy_std(benchmark::State &state, const T &p_value) {
	CHECK_AGREE(state, copies_agree(p_value));
	StdVariant src = std_form(p_value);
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
void BM_StdVariant_Copy_String(benchmark::State &state) { copy_std(state, String("a string of moderate size")); }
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

// The reference of Vector2+Vector2: a dynamically typed add over a
// std::variant, the kinds found at run time by std::visit; pairs it does not
// add give the empty state, as an unaccepted pair leaves Variant's result.
typedef std::variant<std::monostate, int, double, Vector2, std::u32string> StdValue;

struct StdAdd {
	StdValue operator()(int a, int b) const { return a + b; }
	StdValue operator()(double a, double b) const { return a + b; }
	StdValue operator()(const Vector2 &a, const Vector2 &b) const { return Vector2(a.x + b.x, a.y + b.y); }
	StdValue operator()(const std::u32string &a, const std::u32string &b) const { return a + b; }
	template <class A, class B>
	StdValue operator()(const A &, const B &) const { return std::monostate(); }
};

StdValue std_add(const StdValue &p_a, const StdValue &p_b) {
	return std::visit(StdAdd(), p_a, p_b);
}

Variant evaluated(Variant::Operator p_op, const Variant &p_a, const Variant &p_b) {
	Variant res;
	bool valid = false;
	Variant::evaluate(p_op, p_a, p_b, res, valid);
	return valid ? res : Variant();
}

struct LuaState {
	lua_State *L = luaL_newstate();
	~LuaState() { lua_close(L); }
};

// What Lua gives for the pair, as a Variant: the top of the stack after the
// pushes and the operation of p_op.
Variant lua_result(Variant::Operator p_op, const Variant &p_a, const Variant &p_b) {
	LuaState ls;
	const Variant *operands[2] = { &p_a, &p_b };
	for (const Variant *v : operands) {
		switch (v->get_type()) {
			case Variant::INT:
				lua_pushinteger(ls.L, (int)*v);
				break;
			case Variant::REAL:
				lua_pushnumber(ls.L, (double)*v);
				break;
			default:
				lua_pushstring(ls.L, String(*v).utf8().get_data());
				break;
		}
	}
	if (p_a.get_type() == Variant::STRING) {
		lua_concat(ls.L, 2);
		String s;
		s.parse_utf8(lua_tostring(ls.L, -1));
		return s;
	}
	lua_arith(ls.L, p_op == Variant::OP_ADD ? LUA_OPADD : LUA_OPMUL);
	if (lua_isinteger(ls.L, -1)) {
		return (int)lua_tointeger(ls.L, -1);
	}
	return lua_tonumber(ls.L, -1);
}

void evaluate(benchmark::State &state, Variant::Operator p_op, const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() == Variant::VECTOR2) {
		const StdValue ref = std_add(Vector2(p_a), Vector2(p_b));
		CHECK_AGREE(state, std::holds_alternative<Vector2>(ref) && evaluated(p_op, p_a, p_b) == Variant(std::get<Vector2>(ref)));
	} else {
		CHECK_AGREE(state, evaluated(p_op, p_a, p_b) == lua_result(p_op, p_a, p_b));
	}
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

void BM_Lua_IntAdd(benchmark::State &state) {
	CHECK_AGREE(state, evaluated(Variant::OP_ADD, 3, 4) == lua_result(Variant::OP_ADD, 3, 4));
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
	CHECK_AGREE(state, evaluated(Variant::OP_MULTIPLY, 1.5, 2.5) == lua_result(Variant::OP_MULTIPLY, 1.5, 2.5));
	LuaState ls;
	for (auto _ : state) {
		lua_pushnumber(ls.L, 1.5);
		lua_pushnumber(ls.L, 2.5);
		lua_arith(ls.L, LUA_OPMUL);
		benchmark::DoNotOptimize(lua_tonumber(ls.L, -1));
		lua_pop(ls.L, 1);
	}
}

void BM_StdVisit_Vector2Add(benchmark::State &state) {
	const StdValue a = Vector2(1, 2);
	const StdValue b = Vector2(3, 4);
	const StdValue check = std_add(a, b);
	CHECK_AGREE(state, std::holds_alternative<Vector2>(check) && Variant(std::get<Vector2>(check)) == evaluated(Variant::OP_ADD, Vector2(1, 2), Vector2(3, 4)));
	StdValue res;
	for (auto _ : state) {
		benchmark::DoNotOptimize(a);
		benchmark::DoNotOptimize(b);
		res = std_add(a, b);
		benchmark::DoNotOptimize(res);
	}
}

void BM_Lua_StringConcat(benchmark::State &state) {
	CHECK_AGREE(state, evaluated(Variant::OP_ADD, "hello ", "world") == lua_result(Variant::OP_ADD, "hello ", "world"));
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
BENCHMARK(BM_StdVisit_Vector2Add);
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

// Both maps hold the 10k keys with their index as value.
bool maps_agree() {
	std::vector<String> keys = engine_keys(10000);
	std::vector<std::u32string> skeys = std_keys(10000);
	Dictionary d(true);
	std::unordered_map<std::u32string, int> m;
	for (int i = 0; i < 10000; i++) {
		d[keys[i]] = i;
		m[skeys[i]] = i;
	}
	if (d.size() != (int)m.size()) {
		return false;
	}
	for (int i = 0; i < 10000; i++) {
		const Variant *v = d.getptr(keys[i]);
		if (!v || u32(keys[i]) != skeys[i] || (int)*v != m.at(skeys[i])) {
			return false;
		}
	}
	return true;
}

// Shared, as the script runtime's dictionaries are (bench_dictionary.cpp
// fills non-shared ones too).
void BM_Dictionary_Insert10k(benchmark::State &state) {
	CHECK_AGREE(state, maps_agree());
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
	CHECK_AGREE(state, maps_agree());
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
	CHECK_AGREE(state, maps_agree());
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
	CHECK_AGREE(state, maps_agree());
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

bool variant_less(const Variant &a, const Variant &b) {
	if (a.get_type() == Variant::INT && b.get_type() == Variant::INT) {
		return (int)a < (int)b;
	}
	return a < b;
}

// Array::sort, std::sort over Variants and std::sort over ints give one
// order.
bool sorts_agree() {
	std::vector<int> src = random_ints(100000);
	Array a(false);
	std::vector<Variant> v(src.begin(), src.end());
	for (int x : src) {
		a.push_back(x);
	}
	a.sort();
	std::sort(v.begin(), v.end(), variant_less);
	std::sort(src.begin(), src.end());
	for (size_t i = 0; i < src.size(); i++) {
		if ((int)a[(int)i] != src[i] || (int)v[i] != src[i]) {
			return false;
		}
	}
	return a.size() == (int)src.size();
}

void BM_Array_Sort100k(benchmark::State &state) {
	CHECK_AGREE(state, sorts_agree());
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
	CHECK_AGREE(state, sorts_agree());
	std::vector<int> src = random_ints(100000);
	for (auto _ : state) {
		state.PauseTiming();
		std::vector<Variant> v(src.begin(), src.end());
		state.ResumeTiming();
		std::sort(v.begin(), v.end(), variant_less);
		benchmark::DoNotOptimize(v.data());
	}
}

void BM_StdSort_Ints100k(benchmark::State &state) {
	CHECK_AGREE(state, sorts_agree());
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
