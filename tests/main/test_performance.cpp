// The performance monitors: names, published times, out-of-range values.

#include "main/performance.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "tests/support/object_test_support.h"

namespace {

// Reads the monitors through Performance itself, through the constants in ObjectTypeDB and through
// a call by method name. Each test makes its own Performance and deletes it at the end. The two
// getters treat a bad index differently: get_monitor_name reports an error and returns an empty
// string, while get_monitor returns 0 and reports nothing.
class PerformanceTest : public ObjectTest {};

} // namespace

TEST_F(PerformanceTest, MonitorNamesAndConstants) {
	Performance *perf = memnew(Performance);
	EXPECT_EQ(Performance::get_singleton(), perf);
	// Names are compared in full, so the spellings in this table are the ones the monitors must
	// publish.
	struct Case {
		Performance::Monitor monitor;
		const char *name;
		const char *constant;
	} cases[] = {
		{ Performance::TIME_FPS, "time/fps", "TIME_FPS" },
		{ Performance::MEMORY_MESSAGE_BUFFER_MAX, "memory/msg_buf_max", "MEMORY_MESSAGE_BUFFER_MAX" },
		{ Performance::OBJECT_NODE_COUNT, "object/nodes", "OBJECT_NODE_COUNT" },
		{ Performance::RENDER_VIDEO_MEM_USED, "video/video_mem", "RENDER_VIDEO_MEM_USED" },
		{ Performance::RENDER_TEXTURE_MEM_USED, "video/texure_mem", "RENDER_TEXTURE_MEM_USED" },
		{ Performance::RENDER_USAGE_VIDEO_MEM_TOTAL, "video/video_mem_max", "RENDER_USAGE_VIDEO_MEM_TOTAL" },
		{ Performance::PHYSICS_3D_ISLAND_COUNT, "physics_3d/islands", "PHYSICS_3D_ISLAND_COUNT" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(perf->get_monitor_name(c.monitor), c.name);
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("Performance", c.constant), (int)c.monitor) << c.constant;
	}
	// The loop above compares a constant with its enum value, and both would move together if a
	// monitor were inserted earlier. This line fixes the number itself.
	EXPECT_EQ((int)Performance::RENDER_USAGE_VIDEO_MEM_TOTAL, 20);

	// Bound right after the draw calls, ahead of the video memory figures.
	List<String> constants;
	ObjectTypeDB::get_integer_constant_list("Performance", &constants, true);
	List<String>::Element *E = constants.find("RENDER_DRAW_CALLS_IN_FRAME");
	// Ends the test if the constant is missing or last in the list, because the next line
	// dereferences its successor.
	ASSERT_TRUE(E && E->next());
	EXPECT_EQ(E->next()->get(), "RENDER_USAGE_VIDEO_MEM_TOTAL");

	// Starts after the valid lookups, so the two errors counted below belong to the two bad
	// indexes: one just past the end, one below zero.
	ErrorCapture ec;
	EXPECT_EQ(perf->get_monitor_name(Performance::MONITOR_MAX), "");
	EXPECT_EQ(perf->get_monitor_name((Performance::Monitor)-1), "");
	ASSERT_EQ(ec.count(), 2u);
	EXPECT_EQ(ec.texts()[0], "Index p_monitor out of size (MONITOR_MAX).");
	EXPECT_EQ(ec.get()[0].file, "main/performance.cpp");
	memdelete(perf);
}

TEST_F(PerformanceTest, Values) {
	Performance *perf = memnew(Performance);
	// Opened before the first read, so the zero count at the end also covers the out-of-range
	// reads.
	ErrorCapture ec;
	EXPECT_EQ(perf->get_monitor(Performance::TIME_PROCESS), 0.0f);
	// 0.25 and 0.125 are exact in binary floating point, which lets the checks use plain equality.
	perf->set_process_time(0.25f);
	perf->set_fixed_process_time(0.125f);
	EXPECT_EQ(perf->get_monitor(Performance::TIME_PROCESS), 0.25f);
	EXPECT_EQ(perf->get_monitor(Performance::TIME_FIXED_PROCESS), 0.125f);
	EXPECT_EQ(perf->get_monitor(Performance::OBJECT_NODE_COUNT), 0.0f);
	EXPECT_EQ(perf->get_monitor(Performance::MONITOR_MAX), 0.0f);
	EXPECT_EQ(perf->get_monitor((Performance::Monitor)-3), 0.0f);
	// The monitor hands back a float, so the expected integer is rounded the same way before
	// comparing.
	EXPECT_EQ(perf->get_monitor(Performance::MEMORY_DYNAMIC_MAX), (float)Memory::get_dynamic_mem_available());
	EXPECT_EQ(perf->get_monitor(Performance::OBJECT_COUNT), (float)ObjectDB::get_object_count());
	// No visual or physics server: their figures read 0.
	EXPECT_EQ(perf->get_monitor(Performance::RENDER_DRAW_CALLS_IN_FRAME), 0.0f);
	EXPECT_EQ(perf->get_monitor(Performance::PHYSICS_2D_ACTIVE_OBJECTS), 0.0f);
	EXPECT_EQ(ec.count(), 0u); // get_monitor never reports

	Variant::CallError ce;
	Variant m = (int)Performance::TIME_PROCESS;
	const Variant *args[] = { &m };
	EXPECT_EQ((float)perf->call("get_monitor", args, 1, ce), 0.25f);
	memdelete(perf);
}
