// Calling a built-in method by name through Variant::call, each beside its
// floor (the same operation as a direct C++ call) and, for the text methods,
// Lua 5.4 calling the string library by name through its C API
// (lua_getfield on the string table + lua_call), which is what `s:len()` and
// `s:find("c")` do at run time:
// - String.length / s:len();
// - String.find with its `from` argument left out, so the default is filled
//   in / s:find("c", 1, true) with its `plain` flag (no pattern matching,
//   like the engine's find);
// - Vector2.dot, Array.push_back, Transform.xform of a Vector3 and
//   Variant::construct of a Vector2 from two floats (floors only: Lua has no
//   such values of its own).
// The method names are interned once before the loop, as a compiled script
// holds them. Before timing, each benchmark checks that the call gives the
// floor's answer (and Lua's, where it runs) and stops with an error
// otherwise.

#include "core/array.h"
#include "core/variant.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

// A named namespace: the benchmark sources are compiled in batches.
namespace variant_call_bench {

void ensure_registered() {
	static bool done = false;
	if (!done) {
		register_variant_methods();
		done = true;
	}
}

#define CALL_AGREES(m_state, m_cond)                                  \
	if (!(m_cond)) {                                                  \
		m_state.SkipWithError("the engine and its reference disagree"); \
		return;                                                       \
	}

const char *const TEXT = "the quick brown fox jumps over the lazy dog";

// One call through the table, as a script's call instruction makes it.
Variant call(Variant &p_self, const StringName &p_name, std::initializer_list<Variant> p_args) {
	const Variant *ptrs[5];
	int n = 0;
	for (const Variant &v : p_args) {
		ptrs[n++] = &v;
	}
	Variant::CallError err;
	return p_self.call(p_name, ptrs, n, err);
}

struct LuaState {
	lua_State *L = luaL_newstate();
	LuaState() {
		luaL_openlibs(L);
		lua_getglobal(L, "string"); // stays at index 1
		lua_pushstring(L, TEXT); // index 2
	}
	~LuaState() { lua_close(L); }

	// s:len()
	lua_Integer len() {
		lua_getfield(L, 1, "len");
		lua_pushvalue(L, 2);
		lua_call(L, 1, 1);
		lua_Integer r = lua_tointeger(L, -1);
		lua_pop(L, 1);
		return r;
	}
	// s:find(what, 1, true): the first index, 1-based; 0 when absent.
	lua_Integer find(const char *p_what) {
		lua_getfield(L, 1, "find");
		lua_pushvalue(L, 2);
		lua_pushstring(L, p_what);
		lua_pushinteger(L, 1);
		lua_pushboolean(L, 1);
		lua_call(L, 4, 2);
		lua_Integer r = lua_isnil(L, -2) ? 0 : lua_tointeger(L, -2);
		lua_pop(L, 2);
		return r;
	}
};

void BM_VariantCall_StringLength(benchmark::State &state) {
	ensure_registered();
	Variant s = TEXT;
	const StringName name = "length";
	LuaState ls;
	CALL_AGREES(state, call(s, name, {}) == Variant(String(TEXT).length()) && ls.len() == String(TEXT).length());
	const Variant *args[1] = {};
	Variant::CallError err;
	for (auto _ : state) {
		Variant r = s.call(name, args, 0, err);
		benchmark::DoNotOptimize(r);
	}
}

void BM_Direct_StringLength(benchmark::State &state) {
	String s = TEXT;
	for (auto _ : state) {
		benchmark::DoNotOptimize(s);
		int n = s.length();
		benchmark::DoNotOptimize(n);
	}
}

void BM_Lua_StringLen(benchmark::State &state) {
	LuaState ls;
	for (auto _ : state) {
		benchmark::DoNotOptimize(ls.len());
	}
}

void BM_VariantCall_StringFindDefault(benchmark::State &state) {
	ensure_registered();
	Variant s = TEXT;
	const StringName name = "find";
	const Variant what = "lazy";
	LuaState ls;
	const int direct = String(TEXT).find("lazy", 0);
	CALL_AGREES(state, call(s, name, { what }) == Variant(direct) && ls.find("lazy") == direct + 1);
	const Variant *args[1] = { &what };
	Variant::CallError err;
	for (auto _ : state) {
		Variant r = s.call(name, args, 1, err);
		benchmark::DoNotOptimize(r);
	}
}

void BM_Direct_StringFind(benchmark::State &state) {
	String s = TEXT;
	String what = "lazy";
	for (auto _ : state) {
		benchmark::DoNotOptimize(s);
		int i = s.find(what, 0);
		benchmark::DoNotOptimize(i);
	}
}

void BM_Lua_StringFind(benchmark::State &state) {
	LuaState ls;
	for (auto _ : state) {
		benchmark::DoNotOptimize(ls.find("lazy"));
	}
}

void BM_VariantCall_Vector2Dot(benchmark::State &state) {
	ensure_registered();
	Variant v = Vector2(1.5, 2);
	const Variant w = Vector2(3, -4);
	const StringName name = "dot";
	CALL_AGREES(state, call(v, name, { w }) == Variant(Vector2(1.5, 2).dot(Vector2(3, -4))));
	const Variant *args[1] = { &w };
	Variant::CallError err;
	for (auto _ : state) {
		Variant r = v.call(name, args, 1, err);
		benchmark::DoNotOptimize(r);
	}
}

void BM_Direct_Vector2Dot(benchmark::State &state) {
	Vector2 v(1.5, 2), w(3, -4);
	for (auto _ : state) {
		benchmark::DoNotOptimize(v);
		benchmark::DoNotOptimize(w);
		Variant r = v.dot(w);
		benchmark::DoNotOptimize(r);
	}
}

// Both arrays are emptied every 4096 appends, outside the timing.
void BM_VariantCall_ArrayPushBack(benchmark::State &state) {
	ensure_registered();
	Variant a = Array();
	const StringName name = "push_back";
	const Variant item = 7;
	call(a, name, { item });
	CALL_AGREES(state, Array(a).size() == 1 && Array(a)[0] == item);
	const Variant *args[1] = { &item };
	Variant::CallError err;
	int n = 0;
	for (auto _ : state) {
		a.call(name, args, 1, err);
		if (++n == 4096) {
			state.PauseTiming();
			Array(a).clear();
			n = 0;
			state.ResumeTiming();
		}
	}
}

void BM_Direct_ArrayPushBack(benchmark::State &state) {
	Array a;
	const Variant item = 7;
	int n = 0;
	for (auto _ : state) {
		a.push_back(item);
		if (++n == 4096) {
			state.PauseTiming();
			a.clear();
			n = 0;
			state.ResumeTiming();
		}
	}
}

const Transform XF(Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1), Vector3(1, 2, 3));

void BM_VariantCall_TransformXform(benchmark::State &state) {
	ensure_registered();
	Variant t = XF;
	const Variant p = Vector3(4, 5, 6);
	const StringName name = "xform";
	CALL_AGREES(state, call(t, name, { p }) == Variant(XF.xform(Vector3(4, 5, 6))));
	const Variant *args[1] = { &p };
	Variant::CallError err;
	for (auto _ : state) {
		Variant r = t.call(name, args, 1, err);
		benchmark::DoNotOptimize(r);
	}
}

void BM_Direct_TransformXform(benchmark::State &state) {
	Transform t = XF;
	Vector3 p(4, 5, 6);
	for (auto _ : state) {
		benchmark::DoNotOptimize(t);
		benchmark::DoNotOptimize(p);
		Variant r = t.xform(p);
		benchmark::DoNotOptimize(r);
	}
}

void BM_VariantConstruct_Vector2(benchmark::State &state) {
	ensure_registered();
	const Variant x = 1.5, y = 2.5;
	const Variant *args[2] = { &x, &y };
	Variant::CallError err;
	CALL_AGREES(state, Variant::construct(Variant::VECTOR2, args, 2, err) == Variant(Vector2(1.5, 2.5)));
	for (auto _ : state) {
		Variant r = Variant::construct(Variant::VECTOR2, args, 2, err);
		benchmark::DoNotOptimize(r);
	}
}

void BM_Direct_Vector2FromReals(benchmark::State &state) {
	const Variant x = 1.5, y = 2.5;
	for (auto _ : state) {
		benchmark::DoNotOptimize(x);
		Variant r = Vector2(x, y);
		benchmark::DoNotOptimize(r);
	}
}

BENCHMARK(BM_VariantCall_StringLength);
BENCHMARK(BM_Direct_StringLength);
BENCHMARK(BM_Lua_StringLen);
BENCHMARK(BM_VariantCall_StringFindDefault);
BENCHMARK(BM_Direct_StringFind);
BENCHMARK(BM_Lua_StringFind);
BENCHMARK(BM_VariantCall_Vector2Dot);
BENCHMARK(BM_Direct_Vector2Dot);
BENCHMARK(BM_VariantCall_ArrayPushBack);
BENCHMARK(BM_Direct_ArrayPushBack);
BENCHMARK(BM_VariantCall_TransformXform);
BENCHMARK(BM_Direct_TransformXform);
BENCHMARK(BM_VariantConstruct_Vector2);
BENCHMARK(BM_Direct_Vector2FromReals);

} // namespace variant_call_bench
