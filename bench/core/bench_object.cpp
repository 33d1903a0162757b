// The object model's hot paths beside outside references:
//   call by name        Object::call("add", int) on a bound method, against a
//                       Lua 5.4 C function looked up by name from C
//                       (lua_getfield + lua_call) and a direct virtual call;
//   signal emission     emit_signal to 1/10/100 bound methods, against a
//                       std::vector<std::function<void(Variant)>>;
//   deferred calls      MessageQueue push + flush of 10k calls, against a
//                       std::vector<std::function<void()>> (one calling the
//                       method directly, one calling it by name);
//   reference copies    Ref<T> against std::shared_ptr<T>.
//
// The short references (a one-slot std::function vector runs in a few
// nanoseconds) shift by up to 2x with what ran just before them in the same
// process, so read these pairs from a run with
// --benchmark_enable_random_interleaving=true and repetitions (as `make
// bench` does), or run the pair alone with --benchmark_filter.

#include "core/core_string_names.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/reference.h"
#include "core/string_db.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class BenchBase {
public:
	virtual int add(int p_v) = 0;
	virtual ~BenchBase() {}
};

class BenchTarget : public Object, public BenchBase {
	OV_CLASS(BenchTarget, Object);

public:
	int total = 0;
	int add(int p_v) override {
		total += p_v;
		return total;
	}
	void take(const Variant &p_v) { total += (int)p_v; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("add", "v"), &BenchTarget::add);
		ObjectTypeDB::bind_method(_MD("take", "v"), &BenchTarget::take);
		ObjectTypeDB::add_signal("BenchTarget", MethodInfo("ping", PropertyInfo(Variant::INT, "v")));
	}
};

class BenchRef : public Reference {
	OV_CLASS(BenchRef, Reference);

public:
	int v = 0;
};

struct PlainRef {
	int v = 0;
};

void setup() {
	static std::once_flag once;
	std::call_once(once, []() {
		if (!CoreStringNames::singleton)
			CoreStringNames::create();
		// The engine always runs several threads. A process that never
		// started one lets the C++ library use plain, non-atomic counts in
		// std::shared_ptr, which would make that reference unfairly cheap.
		std::thread([]() {}).join();
		ObjectTypeDB::init();
		ObjectTypeDB::register_type<Object>();
		ObjectTypeDB::register_type<Reference>();
		ObjectTypeDB::register_type<BenchTarget>();
		memnew(MessageQueue);
	});
}

int lua_add(lua_State *L) {
	static int total = 0;
	total += (int)lua_tointeger(L, 1);
	lua_pushinteger(L, total);
	return 1;
}

void BM_ObjectCallByName(benchmark::State &state) {
	setup();
	BenchTarget *t = memnew(BenchTarget);
	StringName name = "add"; // interned once, as scripts hold their names
	Variant arg = 1;
	for (auto _ : state) {
		Variant r = t->call(name, arg);
		benchmark::DoNotOptimize(r);
	}
	memdelete(t);
}
BENCHMARK(BM_ObjectCallByName);

void BM_LuaCallByName(benchmark::State &state) {
	lua_State *L = luaL_newstate();
	lua_pushcfunction(L, lua_add);
	lua_setglobal(L, "add");
	lua_pushglobaltable(L);
	int globals = lua_gettop(L);
	for (auto _ : state) {
		lua_getfield(L, globals, "add");
		lua_pushinteger(L, 1);
		lua_call(L, 1, 1);
		benchmark::DoNotOptimize(lua_tointeger(L, -1));
		lua_pop(L, 1);
	}
	lua_close(L);
}
BENCHMARK(BM_LuaCallByName);

void BM_DirectVirtualCall(benchmark::State &state) {
	setup();
	BenchTarget *t = memnew(BenchTarget);
	BenchBase *b = t;
	benchmark::DoNotOptimize(b);
	for (auto _ : state) {
		benchmark::DoNotOptimize(b->add(1));
	}
	memdelete(t);
}
BENCHMARK(BM_DirectVirtualCall);

void BM_EmitSignal(benchmark::State &state) {
	setup();
	BenchTarget *src = memnew(BenchTarget);
	std::vector<BenchTarget *> targets;
	for (int i = 0; i < state.range(0); i++) {
		targets.push_back(memnew(BenchTarget));
		src->connect("ping", targets.back(), "take");
	}
	StringName ping = "ping";
	Variant arg = 1;
	for (auto _ : state) {
		src->emit_signal(ping, arg);
	}
	memdelete(src);
	for (BenchTarget *t : targets)
		memdelete(t);
}
BENCHMARK(BM_EmitSignal)->Arg(1)->Arg(10)->Arg(100);

void BM_StdFunctionVector(benchmark::State &state) {
	setup();
	std::vector<BenchTarget *> targets;
	std::vector<std::function<void(Variant)>> slots;
	for (int i = 0; i < state.range(0); i++) {
		targets.push_back(memnew(BenchTarget));
		BenchTarget *t = targets.back();
		slots.push_back([t](Variant p_v) { t->take(p_v); });
	}
	Variant arg = 1;
	for (auto _ : state) {
		for (auto &f : slots)
			f(arg);
	}
	for (BenchTarget *t : targets)
		memdelete(t);
}
BENCHMARK(BM_StdFunctionVector)->Arg(1)->Arg(10)->Arg(100);

constexpr int kDeferred = 10000;

void BM_MessageQueuePushFlush(benchmark::State &state) {
	setup();
	BenchTarget *t = memnew(BenchTarget);
	MessageQueue *mq = MessageQueue::get_singleton();
	StringName name = "add";
	Variant arg = 1;
	for (auto _ : state) {
		for (int i = 0; i < kDeferred; i++)
			mq->push_call(t, name, arg);
		mq->flush();
	}
	state.SetItemsProcessed(state.iterations() * kDeferred);
	memdelete(t);
}
BENCHMARK(BM_MessageQueuePushFlush);

void BM_StdFunctionQueueDirect(benchmark::State &state) {
	setup();
	BenchTarget *t = memnew(BenchTarget);
	std::vector<std::function<void()>> queue;
	for (auto _ : state) {
		for (int i = 0; i < kDeferred; i++)
			queue.push_back([t]() { t->add(1); });
		for (auto &f : queue)
			f();
		queue.clear();
	}
	state.SetItemsProcessed(state.iterations() * kDeferred);
	memdelete(t);
}
BENCHMARK(BM_StdFunctionQueueDirect);

void BM_StdFunctionQueueByName(benchmark::State &state) {
	setup();
	BenchTarget *t = memnew(BenchTarget);
	StringName name = "add";
	std::vector<std::function<void()>> queue;
	for (auto _ : state) {
		for (int i = 0; i < kDeferred; i++)
			queue.push_back([t, name]() { t->call(name, 1); });
		for (auto &f : queue)
			f();
		queue.clear();
	}
	state.SetItemsProcessed(state.iterations() * kDeferred);
	memdelete(t);
}
BENCHMARK(BM_StdFunctionQueueByName);

void BM_RefCopy(benchmark::State &state) {
	setup();
	Ref<BenchRef> r = memnew(BenchRef);
	for (auto _ : state) {
		Ref<BenchRef> copy = r;
		benchmark::DoNotOptimize(copy.ptr());
	}
}
BENCHMARK(BM_RefCopy);

void BM_SharedPtrCopy(benchmark::State &state) {
	setup();
	std::shared_ptr<PlainRef> r = std::make_shared<PlainRef>();
	for (auto _ : state) {
		std::shared_ptr<PlainRef> copy = r;
		benchmark::DoNotOptimize(copy.get());
	}
}
BENCHMARK(BM_SharedPtrCopy);

} // namespace
