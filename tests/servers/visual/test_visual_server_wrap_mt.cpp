// The visual server's thread wrapper in front of a recording server: every
// forwarded call, from the wrapper's own table, made with sample arguments
// from another thread, must arrive on the server thread with the same
// arguments, in submission order, and calls that return a value must hand
// back the recording server's answer. Then the lifecycle (calls queued
// before init, finish with work queued, calls after finish), the handle
// pools, draw collapsing, and the queue under load: a burst larger than the
// ring, many producers, more waiting callers than sync slots.

#include <gtest/gtest.h>

#include "core/bind/core_bind.h"
#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "servers/visual/visual_server_wrap_mt.h"
#include "tests/support/object_test_support.h"
#include "tests/support/recording_visual_server.h"
#include "tests/support/visual_server_call_table.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::vector<VswEntry> &vsw_entries = VswTable::entries();
const size_t VSW_ENTRY_COUNT = vsw_entries.size();

// Holds the server thread inside a chosen call until opened, so that calls
// pile up behind it.
struct VswGate {
	std::mutex mutex;
	std::condition_variable cv;
	bool open = true;
	std::string at;
	std::atomic<bool> reached{ false };

	void close(const std::string &p_at) {
		std::lock_guard<std::mutex> lock(mutex);
		open = false;
		at = p_at;
		reached = false;
	}
	void release() {
		std::lock_guard<std::mutex> lock(mutex);
		open = true;
		cv.notify_all();
	}
	void wait_reached() {
		while (!reached.load())
			std::this_thread::yield();
	}
	static VswGate &get() {
		static VswGate gate;
		return gate;
	}
	static void on_call(const char *p_name) {
		VswGate &g = get();
		std::unique_lock<std::mutex> lock(g.mutex);
		if (g.open || g.at != p_name)
			return;
		g.reached = true;
		g.cv.wait(lock, [&] { return g.open; });
	}
};

// Lines printed with print_line, from any thread (print handlers run under
// the global lock).
struct VswPrintedLines {
	PrintHandlerList handler;
	std::vector<std::string> lines;

	static void _print(void *p_user, const String &p_line) {
		static_cast<VswPrintedLines *>(p_user)->lines.push_back(vsw_text(p_line));
	}
	VswPrintedLines() {
		handler.callback = _print;
		handler.user_data = this;
		add_print_handler(&handler);
	}
	~VswPrintedLines() { remove_print_handler(&handler); }
	int count(const std::string &p_line) {
		_global_lock();
		int n = 0;
		for (const std::string &l : lines)
			n += l == p_line;
		_global_unlock();
		return n;
	}
	std::vector<std::string> take() {
		_global_lock();
		std::vector<std::string> out;
		out.swap(lines);
		_global_unlock();
		return out;
	}
};

class VisualServerWrapMTTest : public ObjectTest {
protected:
	Globals *own_globals = nullptr;
	RecordingVisualServer *fake = nullptr;
	VisualServerWrapMT *wrap = nullptr;

	void SetUp() override {
		ObjectTest::SetUp();
		if (!Globals::get_singleton())
			own_globals = memnew(Globals);
		VswGate::get().release();
	}
	void TearDown() override {
		VswGate::get().release();
		if (wrap) {
			memdelete(wrap);
			wrap = nullptr;
		}
		if (own_globals)
			memdelete(own_globals);
		ObjectTest::TearDown();
	}
	// A wrapper around a fresh recording server; init() as the platform
	// calls it, the start-up lines silenced.
	void make(bool p_render_thread, bool p_init = true) {
		fake = memnew(RecordingVisualServer);
		fake->on_call = VswGate::on_call;
		wrap = memnew(VisualServerWrapMT(fake, p_render_thread));
		if (p_init) {
			VswPrintedLines silence;
			wrap->init();
		}
	}
	// Every call queued so far has run.
	// With a render thread, a waiting call (logged as "has_changed").
	void settle() {
		if (wrap->has_render_thread())
			wrap->has_changed();
		else
			wrap->sync();
	}
	// Runs p_body on a thread of its own while this thread plays the main
	// loop's part: sync() without a render thread, nothing with one.
	void on_other_thread(const std::function<void()> &p_body) {
		std::atomic<bool> done{ false };
		std::thread t([&] {
			p_body();
			done = true;
		});
		while (!done.load()) {
			if (!wrap->has_render_thread())
				wrap->sync();
			std::this_thread::yield();
		}
		t.join();
		if (!wrap->has_render_thread())
			wrap->sync();
	}
	std::vector<RecordingVisualServer::Call> calls_named(const std::string &p_name) {
		std::vector<RecordingVisualServer::Call> out;
		for (const RecordingVisualServer::Call &c : fake->calls())
			if (c.name == p_name)
				out.push_back(c);
		return out;
	}
};

TEST_F(VisualServerWrapMTTest, TheTableHoldsEveryPlainForwarder) {
	// 99 resource, 94 particle/light/room, 107 scene and 77 canvas calls,
	// and free; has_feature, the two pooled creators and the six lifecycle
	// calls are written by hand.
	EXPECT_EQ(VSW_ENTRY_COUNT, 99u + 94u + 107u + 77u + 1u);
	int waiting = 0;
	for (const VswEntry &e : vsw_entries)
		waiting += e.kind != VSW_PUSH;
	EXPECT_EQ(waiting, 160 + 2);
}

// The table drives the forwarders and the tests above alike, so it is
// checked here against a few forwarders' kinds and argument counts written
// out from the interface, and each of these forwarders against its kind: a
// push returns before its call has run (the render thread is held), a
// waiting call only once it has.
TEST_F(VisualServerWrapMTTest, ForwardersHaveTheKindsAndArgumentCountsOfTheInterface) {
	const struct {
		const char *name;
		VswKind kind;
		int args;
	} expected[] = {
		{ "texture_allocate", VSW_PUSH, 5 },
		{ "texture_set_reload_hook", VSW_PUSH, 3 }, // declared const, yet queued
		{ "shader_set_code", VSW_PUSH, 7 },
		{ "canvas_item_add_triangle_array_ptr", VSW_PUSH, 7 },
		{ "free", VSW_PUSH, 1 },
		{ "material_create", VSW_RET, 0 },
		{ "texture_get_data", VSW_RET, 2 },
		{ "camera_is_using_vertical_aspect", VSW_RET, 2 },
		{ "instances_cull_ray", VSW_RET, 3 },
		{ "shader_get_param_list", VSW_SYNC, 2 },
		{ "custom_shade_model_get_param_info", VSW_SYNC, 2 },
	};
	make(true);
	VswPrintedLines silence; // "post" and "wait" of one-argument calls
	for (const auto &x : expected) {
		SCOPED_TRACE(x.name);
		auto found = std::find_if(vsw_entries.begin(), vsw_entries.end(), [&](const VswEntry &e) { return std::string(e.name) == x.name; });
		ASSERT_NE(found, vsw_entries.end());
		EXPECT_EQ(found->kind, x.kind);
		EXPECT_EQ(found->args, x.args);
		if (x.kind == VSW_PUSH) {
			VswGate::get().close("cursor_set_visible");
			wrap->cursor_set_visible(true, 0);
			VswGate::get().wait_reached();
			found->call(wrap, 0); // returns with the render thread held
			EXPECT_EQ(fake->count(x.name), 0);
			VswGate::get().release();
			settle();
		} else {
			found->call(wrap, 0);
		}
		EXPECT_EQ(fake->count(x.name), 1);
	}
}

// Each forwarder from another thread, in both thread models: same
// arguments, on the server thread, in submission order, and the server's
// answer handed back.
TEST_F(VisualServerWrapMTTest, EveryForwarderRunsOnTheServerThreadInOrder) {
	for (bool render_thread : { false, true }) {
		SCOPED_TRACE(render_thread ? "render thread" : "no render thread");
		make(render_thread);
		Thread::ID server = wrap->get_server_thread_id();
		if (render_thread) {
			EXPECT_NE(server, Thread::get_caller_ID());
			EXPECT_NE(server, 0u);
		} else {
			EXPECT_EQ(server, Thread::get_caller_ID());
		}
		fake->clear_log();

		std::vector<std::string> answers(VSW_ENTRY_COUNT);
		Thread::ID caller = 0;
		{
			VswPrintedLines silence; // "post" and "wait" of one-argument calls
			on_other_thread([&] {
				caller = Thread::get_caller_ID();
				for (size_t i = 0; i < VSW_ENTRY_COUNT; i++)
					answers[i] = vsw_entries[i].call(wrap, 0);
			});
		}
		EXPECT_NE(caller, server);
		settle();

		std::vector<RecordingVisualServer::Call> calls = fake->calls();
		ASSERT_EQ(calls.size(), VSW_ENTRY_COUNT + (render_thread ? 1 : 0));
		for (size_t i = 0; i < VSW_ENTRY_COUNT; i++) {
			const VswEntry &e = vsw_entries[i];
			EXPECT_EQ(calls[i].name, e.name);
			EXPECT_EQ(calls[i].thread, server) << e.name;
			EXPECT_EQ(calls[i].args, e.sent(0)) << e.name;
			EXPECT_EQ(answers[i], e.answer()) << e.name;
		}
		wrap->finish();
		memdelete(wrap);
		wrap = nullptr;
	}
}

TEST_F(VisualServerWrapMTTest, OnTheServerThreadCallsRunAtOnceWithoutQueuing) {
	make(false);
	fake->clear_log();
	VswPrintedLines printed;
	RID shader = vsw_sample<RID>(1);
	EXPECT_EQ(wrap->shader_get_mode(shader), vsw_sample<VisualServer::ShaderMode>(vsw_seed("shader_get_mode")));
	wrap->canvas_item_set_z(shader, 3);
	ASSERT_EQ(fake->calls().size(), 2u);
	EXPECT_EQ(fake->calls()[1].args, "#1001, 3");
	EXPECT_EQ(fake->calls()[0].thread, Thread::get_caller_ID());
	EXPECT_TRUE(printed.take().empty()); // no "post", no "wait"

	// Another thread's call waits for the next sync.
	std::atomic<bool> ran{ false };
	std::thread t([&] {
		wrap->canvas_item_set_z(shader, 4);
		ran = true;
	});
	t.join();
	EXPECT_TRUE(ran.load());
	EXPECT_EQ(fake->calls().size(), 2u);
	wrap->sync();
	ASSERT_EQ(fake->calls().size(), 3u);
	EXPECT_EQ(fake->calls()[2].args, "#1001, 4");
	EXPECT_EQ(fake->calls()[2].thread, Thread::get_caller_ID());
	wrap->sync(); // nothing queued
	EXPECT_EQ(fake->calls().size(), 3u);
}

// The wrapper stands in for the visual server: it answers type queries as
// "VisualServer" and registers no class of its own; C++ casts still find it.
TEST_F(VisualServerWrapMTTest, TypeQueriesAnswerVisualServer) {
	make(false);
	EXPECT_EQ(vsw_text(wrap->get_type()), "VisualServer");
	EXPECT_EQ(vsw_text(String(wrap->get_type_name())), "VisualServer");
	EXPECT_EQ(vsw_text(wrap->get_save_type()), "VisualServer");
	EXPECT_TRUE(wrap->is_type("VisualServer"));
	EXPECT_TRUE(wrap->is_type("Object"));
	EXPECT_FALSE(wrap->is_type("VisualServerWrapMT"));
	EXPECT_FALSE(ObjectTypeDB::type_exists("VisualServerWrapMT"));
	EXPECT_EQ(static_cast<VisualServer *>(wrap)->cast_to<VisualServerWrapMT>(), wrap);
	EXPECT_EQ(static_cast<VisualServer *>(fake)->cast_to<VisualServerWrapMT>(), nullptr);
}

TEST_F(VisualServerWrapMTTest, OneArgumentAnswersPrintPostAndWait) {
	make(true);
	VswPrintedLines printed;
	RID rid = vsw_sample<RID>(1);
	wrap->shader_get_mode(rid); // one argument
	settle();
	EXPECT_EQ(printed.count("post"), 1);
	EXPECT_EQ(printed.count("wait"), 1);
	printed.take();
	wrap->material_get_param(rid, StringName("x")); // two
	wrap->material_create(); // none
	settle();
	EXPECT_TRUE(printed.take().empty());
}

TEST_F(VisualServerWrapMTTest, StartUpRunsEarlierCallsAfterTheServersInit) {
	make(true, false);
	RID item = vsw_sample<RID>(2);
	wrap->canvas_item_set_z(item, 1); // before init: queued, every thread queues
	wrap->canvas_item_set_z(item, 2);
	EXPECT_TRUE(fake->calls().empty());
	VswPrintedLines printed;
	wrap->init();
	std::vector<std::string> lines = printed.take();
	EXPECT_EQ(lines, (std::vector<std::string>{ "CREATING RENDER THREAD", "STARTING RENDER THREAD", "DONE RENDER THREAD" }));
	settle();
	std::vector<RecordingVisualServer::Call> calls = fake->calls();
	ASSERT_GE(calls.size(), 3u);
	EXPECT_EQ(calls[0].name, "init");
	EXPECT_EQ(calls[1].args, "#1002, 1");
	EXPECT_EQ(calls[2].args, "#1002, 2");
	for (const RecordingVisualServer::Call &c : calls)
		EXPECT_EQ(c.thread, wrap->get_server_thread_id());
	// sync changes nothing with a render thread.
	size_t n = fake->calls().size();
	wrap->sync();
	EXPECT_EQ(fake->calls().size(), n);
}

// With a render thread the main loop runs at most one frame ahead of it: a
// draw() queues its frame and returns while the frame before is drawn, and
// waits first when that frame is still undrawn. Every frame queued is drawn
// (a frame counter counts drawn frames), each after what was queued before.
TEST_F(VisualServerWrapMTTest, TheMainLoopRunsAtMostOneFrameAheadOfTheRenderThread) {
	make(true);
	VswGate::get().close("cursor_set_visible");
	wrap->cursor_set_visible(true, 0);
	VswGate::get().wait_reached(); // the render thread is held
	wrap->draw(); // one frame ahead: returns at once
	std::atomic<int> drawn_when_returned{ -1 };
	std::thread main_loop([&] {
		wrap->draw(); // waits for the frame before
		drawn_when_returned = fake->count("draw");
	});
	VswGate::get().release();
	main_loop.join();
	EXPECT_GE(drawn_when_returned.load(), 1);
	settle();
	EXPECT_EQ(fake->count("draw"), 2);
	// Frames in a row, the render thread free: each drawn, and no draw()
	// returns before the frame before it is.
	for (int frame = 3; frame <= 40; frame++) {
		wrap->canvas_item_set_z(vsw_sample<RID>(1), frame);
		wrap->draw();
		EXPECT_GE(fake->count("draw"), frame - 1);
	}
	settle();
	EXPECT_EQ(fake->count("draw"), 40);
	// A frame is drawn after everything queued before it.
	std::vector<RecordingVisualServer::Call> calls = fake->calls();
	ASSERT_GE(calls.size(), 3u);
	EXPECT_EQ(calls[calls.size() - 3].name, "canvas_item_set_z");
	EXPECT_EQ(calls[calls.size() - 2].name, "draw");
}

TEST_F(VisualServerWrapMTTest, HasFeatureAnswersAtOnceOnTheCallingThread) {
	make(true);
	VswGate::get().close("cursor_set_visible");
	wrap->cursor_set_visible(true, 0);
	VswGate::get().wait_reached(); // the render thread is held
	EXPECT_TRUE(wrap->has_feature(VisualServer::FEATURE_NEEDS_RELOAD_HOOK));
	std::vector<RecordingVisualServer::Call> feature = calls_named("has_feature");
	ASSERT_EQ(feature.size(), 1u);
	EXPECT_EQ(feature[0].thread, Thread::get_caller_ID());
	VswGate::get().release();
}

TEST_F(VisualServerWrapMTTest, QueuedArgumentsAreCopies) {
	make(true);
	VswGate::get().close("cursor_set_visible");
	wrap->cursor_set_visible(true, 0);
	VswGate::get().wait_reached();
	String name = "first";
	wrap->custom_shade_model_set_name(1, name);
	name = "second";
	// A shared array is copied when queued: what the caller adds afterwards
	// is not seen by the queued call.
	Array shared(true);
	shared.push_back(1);
	wrap->mesh_add_surface(vsw_sample<RID>(1), VisualServer::PRIMITIVE_TRIANGLES, shared, Array(), false);
	shared.push_back(2);
	VswGate::get().release();
	settle();
	std::vector<RecordingVisualServer::Call> named = calls_named("custom_shade_model_set_name");
	ASSERT_EQ(named.size(), 1u);
	EXPECT_EQ(named[0].args, "1, \"first\"");
	std::vector<RecordingVisualServer::Call> surface = calls_named("mesh_add_surface");
	ASSERT_EQ(surface.size(), 1u);
	Array expected;
	expected.push_back(1);
	EXPECT_EQ(surface[0].args, RecordingVisualServer::args_text(vsw_sample<RID>(1), VisualServer::PRIMITIVE_TRIANGLES, expected, Array(), false));
}

TEST_F(VisualServerWrapMTTest, PoolsHandOutBatchesMadeOnTheServerThread) {
	make(true);
	fake->clear_log();
	std::vector<RID> textures, meshes;
	on_other_thread([&] {
		for (int i = 0; i < 6; i++)
			textures.push_back(wrap->texture_create());
		meshes.push_back(wrap->mesh_create());
	});
	std::vector<RecordingVisualServer::Call> made = calls_named("texture_create");
	ASSERT_EQ(made.size(), 10u); // two batches of 5
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(vsw_describe(textures[i]), made[i].args) << i; // oldest first
	for (const RecordingVisualServer::Call &c : made)
		EXPECT_EQ(c.thread, wrap->get_server_thread_id());
	EXPECT_EQ(calls_named("mesh_create").size(), 20u);
	EXPECT_EQ(vsw_describe(meshes[0]), calls_named("mesh_create")[0].args);

	// finish releases the handles never handed out on the server, before it
	// finishes; the render thread has ended when finish returns.
	wrap->finish();
	std::vector<RecordingVisualServer::Call> calls = fake->calls();
	ASSERT_FALSE(calls.empty());
	EXPECT_EQ(calls.back().name, "finish");
	EXPECT_EQ(calls_named("free").size(), 4u + 19u);
	std::vector<RecordingVisualServer::Call> freed = calls_named("free");
	EXPECT_EQ(freed.front().args, made[6].args);
	EXPECT_EQ(freed.front().thread, calls.back().thread);
}

TEST_F(VisualServerWrapMTTest, PoolsAreBypassedOnTheServerThread) {
	make(false);
	fake->clear_log();
	RID t = wrap->texture_create();
	EXPECT_EQ(calls_named("texture_create").size(), 1u);
	EXPECT_EQ(vsw_describe(t), calls_named("texture_create")[0].args);
	wrap->finish();
	EXPECT_TRUE(calls_named("free").empty()); // nothing was pooled
}

TEST_F(VisualServerWrapMTTest, APoolSizeBelowOneMakesOneHandleARefill) {
	Globals::get_singleton()->set("render/thread_textures_prealloc", 0);
	Globals::get_singleton()->set("core/rid_pool_prealloc", -3);
	make(true);
	Globals::get_singleton()->set("render/thread_textures_prealloc", 5);
	Globals::get_singleton()->set("core/rid_pool_prealloc", 20);
	RID texture, mesh;
	on_other_thread([&] {
		texture = wrap->texture_create();
		mesh = wrap->mesh_create();
	});
	EXPECT_TRUE(texture.is_valid());
	EXPECT_TRUE(mesh.is_valid());
	EXPECT_EQ(calls_named("texture_create").size(), 1u);
	EXPECT_EQ(calls_named("mesh_create").size(), 1u);
}

TEST_F(VisualServerWrapMTTest, FinishRunsQueuedWorkThenRefusesCalls) {
	for (bool render_thread : { false, true }) {
		SCOPED_TRACE(render_thread ? "render thread" : "no render thread");
		make(render_thread);
		if (render_thread) {
			VswGate::get().close("cursor_set_visible");
			wrap->cursor_set_visible(true, 0);
			VswGate::get().wait_reached();
			for (int i = 0; i < 1000; i++)
				wrap->canvas_item_set_z(vsw_sample<RID>(1), i);
			VswGate::get().release();
		}
		wrap->finish();
		std::vector<RecordingVisualServer::Call> calls = fake->calls();
		ASSERT_FALSE(calls.empty());
		EXPECT_EQ(calls.back().name, "finish");
		EXPECT_EQ(calls_named("canvas_item_set_z").size(), render_thread ? 1000u : 0u);

		// Nothing serves other threads any more: refused, not waited for.
		size_t before = fake->calls().size();
		std::thread([&] {
			ErrorCapture errors;
			EXPECT_EQ(wrap->shader_get_mode(vsw_sample<RID>(1)), VisualServer::ShaderMode(0));
			wrap->canvas_item_set_z(vsw_sample<RID>(1), 5);
			EXPECT_FALSE(wrap->texture_create().is_valid());
			EXPECT_EQ(errors.count(), 3u);
		}).join();
		EXPECT_EQ(fake->calls().size(), before);
		memdelete(wrap);
		wrap = nullptr;
	}
}

// The platform's thread factory, swapped for one that makes no thread.
struct VswNoThreads : public Thread {
	using Factory = Thread *(*)(ThreadCreateCallback, void *, const Settings &);
	Factory saved;
	static Thread *none(ThreadCreateCallback, void *, const Settings &) { return nullptr; }
	VswNoThreads() :
			saved(create_func) { create_func = none; }
	~VswNoThreads() { create_func = saved; }
	ID get_ID() const override { return 0; }
};

TEST_F(VisualServerWrapMTTest, NoRenderThreadToBeHadFallsBackToTheCallingThread) {
	make(true, false);
	wrap->canvas_item_set_z(vsw_sample<RID>(1), 1); // queued before init
	{
		VswNoThreads no_threads;
		ErrorCapture errors;
		VswPrintedLines silence;
		wrap->init();
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Cannot start the render thread: rendering on the calling thread.");
	}
	EXPECT_FALSE(wrap->has_render_thread());
	EXPECT_EQ(wrap->get_server_thread_id(), Thread::get_caller_ID());
	ASSERT_EQ(fake->calls().size(), 1u);
	EXPECT_EQ(fake->calls()[0].name, "init");
	wrap->sync(); // what was queued runs here, in order
	wrap->canvas_item_set_z(vsw_sample<RID>(1), 2); // directly
	std::vector<RecordingVisualServer::Call> z = calls_named("canvas_item_set_z");
	ASSERT_EQ(z.size(), 2u);
	EXPECT_EQ(z[0].args, "#1001, 1");
	EXPECT_EQ(z[1].args, "#1001, 2");
	for (const RecordingVisualServer::Call &c : fake->calls())
		EXPECT_EQ(c.thread, Thread::get_caller_ID());
	wrap->finish();
	EXPECT_EQ(fake->calls().back().name, "finish");
}

// The base's bodies that make and keep a resource (the white texture, the
// 2D materials) run on the wrapper from any thread: made once however many
// threads ask at the same time, and released on the server before it
// finishes.
TEST_F(VisualServerWrapMTTest, CachedBaseResourcesAreMadeOnceAndFreedAtFinish) {
	make(true);
	std::vector<RID> got(6);
	std::vector<std::thread> threads;
	for (int i = 0; i < 6; i++)
		threads.emplace_back([&, i] { got[i] = wrap->material_2d_get(true, false, false, false); });
	for (std::thread &t : threads)
		t.join();
	settle();
	for (int i = 1; i < 6; i++)
		EXPECT_EQ(got[i], got[0]);
	EXPECT_EQ(fake->count("fixed_material_create"), 1);
	std::vector<RecordingVisualServer::Call> white = calls_named("texture_allocate");
	ASSERT_EQ(white.size(), 1u); // the white texture behind the material
	wrap->finish();
	std::vector<RecordingVisualServer::Call> calls = fake->calls();
	std::vector<std::string> freed;
	for (const RecordingVisualServer::Call &c : calls)
		if (c.name == "free")
			freed.push_back(c.args);
	EXPECT_NE(std::find(freed.begin(), freed.end(), vsw_describe(got[0])), freed.end()) << "the 2D material";
	EXPECT_NE(std::find(freed.begin(), freed.end(), white[0].args.substr(0, white[0].args.find(','))), freed.end()) << "the white texture";
	EXPECT_EQ(calls.back().name, "finish");
}

// Without a render thread: another thread makes the white texture (holding
// the cache lock, waiting for pooled handles that only the main thread's
// sync makes) while the main thread asks for a 2D material (the same lock).
// The main thread runs the queue while it waits, so both get through.
TEST_F(VisualServerWrapMTTest, TheMainThreadServesWhileWaitingForTheCacheLock) {
	make(false);
	RID white;
	std::thread loader([&] { white = wrap->get_white_texture(); });
	std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the loader waits for its handles
	RID material = wrap->material_2d_get(false, false, false, false);
	loader.join();
	wrap->sync();
	EXPECT_TRUE(white.is_valid());
	EXPECT_TRUE(material.is_valid());
	EXPECT_EQ(fake->count("texture_allocate"), 1); // one white texture for both
}

// A game's loader thread whose work waits for the server thread: a mesh
// from the pool, whose refill runs on the server thread (at its sync without
// a render thread). The main thread then waits for the loader: a join, a
// lock the loader holds, a semaphore it posts once loaded. Without a render
// thread the main thread is the server thread and must serve the queue
// while it waits, or neither thread ever goes on. Waited for at once and
// after some frames, with and without a render thread.
class VswLoader : public Object {
	OV_CLASS(VswLoader, Object);

public:
	Ref<_Mutex> lock;
	Ref<_Semaphore> loaded;
	std::atomic<bool> holding{ false };
	Variant load(const Variant &) {
		if (lock.is_valid())
			lock->lock();
		holding = true;
		RID mesh = VisualServer::get_singleton()->mesh_create(); // waits for a refill
		VisualServer::get_singleton()->mesh_set_morph_target_count(mesh, 2);
		if (lock.is_valid())
			lock->unlock();
		if (loaded.is_valid())
			loaded->post();
		return int(mesh.get_id());
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("load", "userdata"), &VswLoader::load); }
};

TEST_F(VisualServerWrapMTTest, WaitingForALoaderThatWaitsForTheServerThreadEnds) {
	ObjectTypeDB::register_type<VswLoader>();
	enum Wait { JOIN,
		LOCK,
		SEMAPHORE };
	for (bool render_thread : { false, true }) {
		for (Wait how : { JOIN, LOCK, SEMAPHORE }) {
			for (int frames : { 0, 3 }) {
				SCOPED_TRACE(std::string(render_thread ? "render thread, " : "no render thread, ") + (how == JOIN ? "join" : how == LOCK ? "lock" : "semaphore") + " after " + std::to_string(frames) + " frames");
				make(render_thread);
				VswLoader loader;
				if (how == LOCK)
					loader.lock = Ref<_Mutex>(memnew(_Mutex));
				if (how == SEMAPHORE)
					loader.loaded = Ref<_Semaphore>(memnew(_Semaphore));
				Ref<_Thread> thread(memnew(_Thread));
				ASSERT_EQ(thread->start(&loader, "load"), OK);
				for (int f = 0; f < frames; f++) {
					wrap->sync();
					wrap->draw();
				}
				if (how == LOCK) {
					while (!loader.holding.load())
						std::this_thread::yield();
					loader.lock->lock();
					loader.lock->unlock();
				} else if (how == SEMAPHORE) {
					EXPECT_EQ(loader.loaded->wait(), OK);
				}
				Variant mesh = thread->wait_to_finish();
				settle();
				std::vector<RecordingVisualServer::Call> made = calls_named("mesh_create");
				ASSERT_EQ(made.size(), 20u); // one refill
				EXPECT_EQ("#" + std::to_string(int(mesh)), made[0].args);
				EXPECT_EQ(calls_named("mesh_set_morph_target_count").size(), 1u);
				wrap->finish();
				memdelete(wrap);
				wrap = nullptr;
			}
		}
	}
}

TEST_F(VisualServerWrapMTTest, ABurstLargerThanTheRingLosesNothing) {
	make(true);
	fake->clear_log();
	const int count = 20000; // some 1.5 MB of records against a 256 KiB ring
	VswGate::get().close("cursor_set_visible");
	wrap->cursor_set_visible(true, 0);
	VswGate::get().wait_reached();
	std::thread producer([&] {
		for (int i = 0; i < count; i++)
			wrap->canvas_item_add_rect(vsw_sample<RID>(1), Rect2(i, 0, 1, 1), Color());
	});
	// The producer fills the ring and waits for room; then the server runs.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	VswGate::get().release();
	producer.join();
	settle();
	std::vector<RecordingVisualServer::Call> rects = calls_named("canvas_item_add_rect");
	ASSERT_EQ(rects.size(), (size_t)count);
	for (int i = 0; i < count; i += 997)
		EXPECT_EQ(rects[i].args, RecordingVisualServer::args_text(vsw_sample<RID>(1), Rect2(i, 0, 1, 1), Color()));
}

TEST_F(VisualServerWrapMTTest, ManyProducersAndMoreWaitersThanSyncSlots) {
	for (bool render_thread : { false, true }) {
		SCOPED_TRACE(render_thread ? "render thread" : "no render thread");
		make(render_thread);
		fake->clear_log();
		const int producers = 8, pushes = 2000, waiters = 16;
		std::vector<std::thread> threads;
		std::atomic<int> wrong{ 0 };
		std::atomic<int> done{ 0 };
		for (int p = 0; p < producers; p++) {
			threads.emplace_back([&, p] {
				for (int i = 0; i < pushes; i++)
					wrap->canvas_item_set_transform(vsw_sample<RID>(p), Matrix32(0, Vector2(i, p)));
				done++;
			});
		}
		for (int w = 0; w < waiters; w++) {
			threads.emplace_back([&] {
				for (int i = 0; i < 20; i++) {
					if (wrap->canvas_item_get_parent(vsw_sample<RID>(1)) != vsw_sample<RID>(vsw_seed("canvas_item_get_parent")))
						wrong++;
				}
				done++;
			});
		}
		VswPrintedLines silence;
		while (done.load() < producers + waiters) {
			if (!render_thread)
				wrap->sync();
			std::this_thread::yield();
		}
		for (std::thread &t : threads)
			t.join();
		settle();
		EXPECT_EQ(wrong.load(), 0);
		// Each producer's calls arrive complete and in its order.
		std::vector<int> next(producers, 0);
		for (const RecordingVisualServer::Call &c : calls_named("canvas_item_set_transform")) {
			for (int p = 0; p < producers; p++) {
				if (c.args.rfind(vsw_describe(vsw_sample<RID>(p)) + ",", 0) == 0) {
					EXPECT_EQ(c.args, RecordingVisualServer::args_text(vsw_sample<RID>(p), Matrix32(0, Vector2(next[p], p))));
					next[p]++;
				}
			}
		}
		for (int p = 0; p < producers; p++)
			EXPECT_EQ(next[p], pushes) << p;
		EXPECT_EQ(calls_named("canvas_item_get_parent").size(), (size_t)waiters * 20);
		wrap->finish();
		memdelete(wrap);
		wrap = nullptr;
	}
}

} // namespace
