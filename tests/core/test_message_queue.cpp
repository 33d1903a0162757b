// The deferred-call queue.

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/reference.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_mq;

class MqTarget : public Object {
	OV_CLASS(MqTarget, Object);

public:
	Variant value;
	int chain_left = 0;

	Variant record(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		std::string line = "call(" + std::to_string(p_argcount) + ")";
		for (int i = 0; i < p_argcount; i++)
			line += " " + u8(*p_args[i]);
		g_mq.push_back(line);
		r_error.error = Variant::CallError::CALL_OK;
		return Variant();
	}
	void chain() {
		g_mq.push_back("chain " + std::to_string(chain_left));
		if (chain_left-- > 0)
			call_deferred("chain");
	}
	void reenter() {
		g_mq.push_back("reenter");
		MessageQueue::get_singleton()->flush(); // must return at once
		g_mq.push_back("reenter done");
	}
	void set_value(const Variant &p_v) { value = p_v; }
	Variant get_value() const { return value; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "record", &MqTarget::record);
		ObjectTypeDB::bind_method(_MD("chain"), &MqTarget::chain);
		ObjectTypeDB::bind_method(_MD("reenter"), &MqTarget::reenter);
		ObjectTypeDB::bind_method(_MD("set_value", "v"), &MqTarget::set_value);
		ObjectTypeDB::bind_method(_MD("get_value"), &MqTarget::get_value);
		ObjectTypeDB::add_property("MqTarget", PropertyInfo(Variant::NIL, "value"), "set_value", "get_value");
	}
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_POSTINITIALIZE && p_what != NOTIFICATION_PREDELETE)
			g_mq.push_back("notify " + std::to_string(p_what));
	}
};

class MqCounted : public Reference {
	OV_CLASS(MqCounted, Reference);

public:
	static int alive;
	MqCounted() { alive++; }
	~MqCounted() { alive--; }
};
int MqCounted::alive = 0;

class MessageQueueTest : public ObjectTest {
protected:
	MqTarget *t = nullptr;
	void SetUp() override {
		ObjectTest::SetUp();
		g_mq.clear();
		t = memnew(MqTarget);
	}
	void TearDown() override {
		ObjectTest::TearDown();
		if (t)
			memdelete(t);
	}
	MessageQueue *mq() { return MessageQueue::get_singleton(); }
};

} // namespace

TEST_F(MessageQueueTest, RecordsRunInOrder) {
	mq()->push_call(t, "record", 1, Variant(), 2);
	mq()->push_call(t, "record");
	mq()->push_set(t, "value", 5);
	mq()->push_notification(t, 77);
	mq()->push_notification(t, 40000); // does not fit 16 bits: arrives negative
	EXPECT_TRUE(g_mq.empty());
	mq()->flush();
	EXPECT_EQ(g_mq, (std::vector<std::string>{ "call(1) 1", "call(0)", "notify 77", "notify -25536" }));
	EXPECT_EQ((int)t->value, 5);
}

TEST_F(MessageQueueTest, NilValueIsSet) {
	t->value = 3;
	mq()->push_set(t, "value", Variant());
	mq()->flush();
	EXPECT_EQ(t->value.get_type(), Variant::NIL);
}

TEST_F(MessageQueueTest, PushedDuringFlushRunsInSameFlush) {
	t->chain_left = 2;
	t->call_deferred("chain");
	mq()->flush();
	EXPECT_EQ(g_mq, (std::vector<std::string>{ "chain 2", "chain 1", "chain 0" }));
}

TEST_F(MessageQueueTest, ReenteredFlushReturnsAtOnce) {
	t->call_deferred("reenter");
	mq()->push_call(t, "record", 1);
	mq()->flush();
	EXPECT_EQ(g_mq, (std::vector<std::string>{ "reenter", "reenter done", "call(1) 1" }));
}

TEST_F(MessageQueueTest, FreedTargetSkippedAndArgumentsReleased) {
	{
		Ref<MqCounted> c = memnew(MqCounted);
		mq()->push_call(t, "record", c);
	}
	EXPECT_EQ(MqCounted::alive, 1); // the queue holds the last reference
	memdelete(t);
	t = nullptr;
	mq()->flush();
	EXPECT_TRUE(g_mq.empty());
	EXPECT_EQ(MqCounted::alive, 0);
}

TEST_F(MessageQueueTest, MaxBufferUsageIsTheUseAtFlushStart) {
	mq()->flush();
	EXPECT_EQ(mq()->get_max_buffer_usage(), 0u);
	mq()->push_call(t, "record", 1);
	mq()->flush();
	uint32_t used = mq()->get_max_buffer_usage();
	EXPECT_GT(used, 0u);
	EXPECT_EQ(used % alignof(Variant), 0u);
	mq()->flush();
	EXPECT_EQ(mq()->get_max_buffer_usage(), 0u);
}

TEST_F(MessageQueueTest, NegativeNotificationRefused) {
	ErrorCapture ec;
	EXPECT_EQ(mq()->push_notification(t, -1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(ec.texts().back(), "Condition ' p_notification<0 ' is true. returned: ERR_INVALID_PARAMETER");
}

// A second, small queue: the singleton is swapped out for the test.
TEST_F(MessageQueueTest, AFullBufferRefusesAndReportsOncePerFlush) {
	ErrorCapture ec;
	{
		MessageQueue second(1024);
		EXPECT_EQ(ec.texts().back(), "Condition ' singleton!=__null ' is true.");
	}
	EXPECT_NE(MessageQueue::get_singleton(), nullptr);

	// Measure one notification record.
	mq()->push_notification(t, 1);
	mq()->flush();
	uint32_t record = mq()->get_max_buffer_usage();
	mq()->flush();
	g_mq.clear();

	// Park the process queue: a queue works only as the singleton.
	memdelete(MessageQueue::get_singleton());
	{
		MessageQueue exact(record); // end + room == size: refused
		TestOS::get()->begin_capture();
		EXPECT_EQ(exact.push_notification(t, 5), ERR_OUT_OF_MEMORY);
		std::string out = TestOS::get()->end_capture();
		EXPECT_EQ(ec.texts().back(), "Condition ' (buffer_end+room_needed) >= buffer_size ' is true. returned: ERR_OUT_OF_MEMORY");
		EXPECT_EQ(out, "failed notification: 5 target ID: " + std::to_string(t->get_instance_ID()) + "\n");
		// A full queue is reported once until it is flushed, without a walk
		// of its records: 100,000 refusals print nothing more.
		const size_t errors_before = ec.count();
		TestOS::get()->begin_capture();
		for (int i = 0; i < 100000; i++) {
			ASSERT_EQ(exact.push_notification(t, 5), ERR_OUT_OF_MEMORY);
			ASSERT_EQ(exact.push_call(t, "record", 1), ERR_OUT_OF_MEMORY);
			ASSERT_EQ(exact.push_set(t, "value", 1), ERR_OUT_OF_MEMORY);
		}
		EXPECT_EQ(TestOS::get()->end_capture(), "");
		EXPECT_EQ(ec.count(), errors_before);
		exact.flush();
		TestOS::get()->begin_capture();
		EXPECT_EQ(exact.push_set(t, "value", 1), ERR_OUT_OF_MEMORY);
		EXPECT_EQ(TestOS::get()->end_capture().rfind("failed set: MqTarget:value target ID: ", 0), 0u);
		EXPECT_EQ(ec.count(), errors_before + 1);
	}
	{
		MessageQueue one(record + 1);
		EXPECT_EQ(one.push_notification(t, 5), OK);
		TestOS::get()->begin_capture();
		EXPECT_EQ(one.push_call(t, "record", 1), ERR_OUT_OF_MEMORY);
		std::string out = TestOS::get()->end_capture();
		EXPECT_EQ(out.rfind("failed method: MqTarget:record target ID: ", 0), 0u) << out;
		one.flush();
		EXPECT_EQ(g_mq, (std::vector<std::string>{ "notify 5" }));
	}
	{
		MessageQueue none(0u); // no buffer: every push refused
		TestOS::get()->begin_capture();
		EXPECT_EQ(none.push_set(t, "value", 1), ERR_OUT_OF_MEMORY);
		TestOS::get()->end_capture();
	}
	{
		// Destroying a queue with records pending runs none of them and
		// releases their arguments.
		MessageQueue pending(4096);
		Ref<MqCounted> c = memnew(MqCounted);
		pending.push_call(t, "record", c);
		c.unref();
		EXPECT_EQ(MqCounted::alive, 1);
	}
	EXPECT_EQ(MqCounted::alive, 0);
	EXPECT_EQ(g_mq, (std::vector<std::string>{ "notify 5" }));
	memnew(MessageQueue);
}

TEST_F(MessageQueueTest, StatisticsCountByKind) {
	mq()->push_call(t, "record", 1);
	mq()->push_call(t, "record", 2);
	mq()->push_set(t, "value", 1);
	mq()->push_notification(t, 9);
	mq()->push_call(12345678u, "record");
	TestOS::get()->begin_capture();
	mq()->statistics();
	std::string out = TestOS::get()->end_capture();
	EXPECT_NE(out.find("NULL count: 1\n"), std::string::npos) << out;
	EXPECT_NE(out.find("SET value: 1\n"), std::string::npos) << out;
	EXPECT_NE(out.find("CALL record: 2\n"), std::string::npos) << out;
	EXPECT_NE(out.find("NOTIFY 9: 1\n"), std::string::npos) << out;
	EXPECT_EQ(out.rfind("TOTAL BYTES: ", 0), 0u) << out;
}

// The queue size comes from the project file: sizes that would wrap the byte
// count fall back to the default instead of asking for a nonsense buffer.
TEST_F(MessageQueueTest, UnusableSizeSettingFallsBackToTheDefault) {
	Globals *own = Globals::get_singleton() ? nullptr : memnew(Globals);
	for (int64_t kb : { int64_t(-1), int64_t(0), int64_t(1) << 40 }) {
		Globals::get_singleton()->set("core/message_queue_size_kb", kb);
		memdelete(MessageQueue::get_singleton());
		ErrorCapture errors;
		memnew(MessageQueue);
		EXPECT_EQ(errors.count(), 1u) << kb;
		EXPECT_EQ(mq()->push_call(t, "record", 1), OK) << kb;
		mq()->flush();
	}
	EXPECT_EQ(g_mq, (std::vector<std::string>{ "call(1) 1", "call(1) 1", "call(1) 1" }));
	Globals::get_singleton()->set("core/message_queue_size_kb", Variant());
	if (own)
		memdelete(own);
}

// A queue of several blocks: records run in push order across blocks, those
// pushed during the flush too; a record past the last block is refused and
// reported once, so a call that keeps queuing itself ends at the bound; the
// blocks are used again after the flush, and destroying the queue releases
// what every block holds.
TEST_F(MessageQueueTest, BlocksHoldABurstInOrderUpToTheirBound) {
	mq()->push_notification(t, 1);
	mq()->flush();
	const uint32_t record = mq()->get_max_buffer_usage(); // a notification, or a call without arguments
	mq()->flush();
	g_mq.clear();

	memdelete(MessageQueue::get_singleton());
	{
		// Four records a block (never filled to its last byte), three blocks.
		MessageQueue q(4 * record + 1, 3);
		for (int round = 0; round < 2; round++) {
			for (int i = 0; i < 12; i++) {
				ASSERT_EQ(q.push_notification(t, 10 + i), OK) << i; // 0 and 1 are not logged
			}
			ErrorCapture ec;
			TestOS::get()->begin_capture();
			EXPECT_EQ(q.push_notification(t, 99), ERR_OUT_OF_MEMORY);
			EXPECT_EQ(q.push_notification(t, 99), ERR_OUT_OF_MEMORY);
			TestOS::get()->end_capture();
			EXPECT_EQ(ec.count(), 1u);
			q.flush();
			EXPECT_EQ(q.get_max_buffer_usage(), 12 * record);
			std::vector<std::string> expected;
			for (int i = 0; i < 12; i++) {
				expected.push_back("notify " + std::to_string(10 + i));
			}
			EXPECT_EQ(g_mq, expected) << round;
			g_mq.clear();
		}

		// Pushed during the flush: ten follow-ups fit beside the first call.
		t->chain_left = 10;
		q.push_call(t, "chain");
		q.flush();
		ASSERT_EQ(g_mq.size(), 11u);
		EXPECT_EQ(g_mq.front(), "chain 10");
		EXPECT_EQ(g_mq.back(), "chain 0");
		g_mq.clear();
		// A chain longer than the blocks: twelve run, the thirteenth is refused.
		t->chain_left = 100;
		q.push_call(t, "chain");
		ErrorCapture ec;
		TestOS::get()->begin_capture();
		q.flush();
		TestOS::get()->end_capture();
		EXPECT_EQ(g_mq.size(), 12u);
		EXPECT_EQ(ec.count(), 1u);
		g_mq.clear();
		t->chain_left = 0;

		Ref<MqCounted> c = memnew(MqCounted);
		for (int i = 0; i < 5; i++) {
			ASSERT_EQ(q.push_call(t, "record", c), OK) << i;
		}
		c.unref();
		EXPECT_EQ(MqCounted::alive, 1);
	}
	EXPECT_EQ(MqCounted::alive, 0);
	EXPECT_TRUE(g_mq.empty());

	// The queue made from the settings holds a burst far past one block
	// (200,000 records, about 4.6 MiB, against 1 MiB blocks) in order.
	memnew(MessageQueue);
	for (int i = 0; i < 200000; i++) {
		ASSERT_EQ(mq()->push_notification(t, 10 + i % 30000), OK) << i;
	}
	mq()->flush();
	ASSERT_EQ(g_mq.size(), 200000u);
	for (int i = 0; i < 200000; i += 9973) {
		EXPECT_EQ(g_mq[i], "notify " + std::to_string(10 + i % 30000));
	}
	EXPECT_EQ(g_mq.back(), "notify " + std::to_string(10 + 199999 % 30000));
}
