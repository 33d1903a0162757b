// Objects and the instance database used from several threads at once: the
// address lookups a Variant makes before each call, and the call lock that
// refuses "free" of an object some thread is calling.

#include "core/object.h"
#include "core/object_type_db.h"
#include "tests/support/object_test_support.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

class ObjThreadsTest : public ObjectTest {};

// Waits, without sleeping, for a flag another thread raises.
void wait_for(const std::atomic<bool> &p_flag) {
	while (!p_flag.load())
		std::this_thread::yield();
}

// While a churning thread registers and removes objects (in waves that make
// the address table grow several times, and shift its runs on every
// removal), other threads ask about objects that stay alive throughout and
// about addresses that never held an object: every answer is the one the
// table gives when nothing changes.
TEST_F(ObjThreadsTest, AddressLookupsHoldWhileOtherObjectsComeAndGo) {
	std::vector<Object *> kept;
	for (int i = 0; i < 300; i++)
		kept.push_back(memnew(Object));
	// Never an object's address: inside a buffer no object lives in.
	alignas(64) static char never_objects[64 * 16];

	std::atomic<bool> done{ false };
	std::atomic<int> wrong{ 0 };
	std::atomic<long> asked{ 0 };
	const auto ask = [&]() {
		long n = 0;
		while (!done.load()) {
			for (Object *o : kept) {
				if (!ObjectDB::instance_validate(o))
					wrong.fetch_add(1);
			}
			for (int i = 0; i < 16; i++) {
				if (ObjectDB::instance_validate(reinterpret_cast<Object *>(never_objects + 64 * i)))
					wrong.fetch_add(1);
			}
			n++;
		}
		asked.fetch_add(n);
	};
	std::thread reader_a(ask), reader_b(ask);
	std::thread churn([&]() {
		std::vector<Object *> wave;
		for (int size : { 500, 2000, 6000, 20000, 3000, 20000 }) {
			for (int i = 0; i < size; i++)
				wave.push_back(memnew(Object));
			// Every other one, then the rest: removals in the middle of runs.
			for (size_t i = 0; i < wave.size(); i += 2)
				memdelete(wave[i]);
			for (size_t i = 1; i < wave.size(); i += 2)
				memdelete(wave[i]);
			wave.clear();
		}
		done.store(true);
	});
	churn.join();
	reader_a.join();
	reader_b.join();

	EXPECT_EQ(wrong.load(), 0);
	EXPECT_GT(asked.load(), 0);
	for (Object *o : kept)
		memdelete(o);
}

// Its method tells the test it is running and returns once released.
class ObjThreadsHeld : public Object {
	OV_CLASS(ObjThreadsHeld, Object);

public:
	std::atomic<bool> inside{ false };
	std::atomic<bool> release{ false };
	Variant::CallError free_error;

	void hold() {
		inside.store(true);
		wait_for(release);
	}
	// "free" of itself from inside a call of its own.
	void free_self() { call("free", nullptr, 0, free_error); }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("hold"), &ObjThreadsHeld::hold);
		ObjectTypeDB::bind_method(_MD("free_self"), &ObjThreadsHeld::free_self);
	}
};

// "free" is refused while any thread is inside a call of the object, whether
// or not that thread made it, and works again once the call has returned.
// The thread that called the object first keeps its calls in a count of its
// own and every other thread in the shared one: both are held here by the
// thread that owns the count and by one that does not.
TEST_F(ObjThreadsTest, FreeIsRefusedWhileAnyThreadIsInACall) {
	enum Where { HERE, THERE, ENDED, NOWHERE };
	struct Case {
		const char *name;
		Where made; // THERE: by the thread that holds the call
		Where held;
		Where called_first; // NOWHERE: the held call is the first
	};
	const Case cases[] = {
		{ "made here, held on another thread", HERE, THERE, NOWHERE },
		{ "made and held on another thread", THERE, THERE, NOWHERE },
		{ "made on an ended thread, held here", ENDED, HERE, NOWHERE },
		{ "called here first, held on another thread", HERE, THERE, HERE },
		{ "called on an ended thread first, held here", ENDED, HERE, ENDED },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::atomic<ObjThreadsHeld *> made{ nullptr };
		if (c.made == HERE) {
			made.store(memnew(ObjThreadsHeld));
		} else if (c.made == ENDED) {
			std::thread maker([&]() {
				made.store(memnew(ObjThreadsHeld));
				if (c.called_first == ENDED)
					made.load()->call("get_instance_ID");
			});
			maker.join();
		}
		if (c.called_first == HERE)
			made.load()->call("get_instance_ID");
		ErrorCapture ec;
		Variant::CallError ce;
		ObjThreadsHeld *o = nullptr;
		if (c.held == THERE) {
			std::thread holder([&]() {
				if (!made.load())
					made.store(memnew(ObjThreadsHeld));
				Variant::CallError hold_error;
				made.load()->call("hold", nullptr, 0, hold_error);
			});
			while (!made.load())
				std::this_thread::yield();
			o = made.load();
			wait_for(o->inside);
			o->call("free", nullptr, 0, ce);
			EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_METHOD);
			EXPECT_EQ(ObjectDB::instance_validate(o), true);
			o->release.store(true);
			holder.join();
		} else {
			o = made.load();
			o->call("free_self", nullptr, 0, ce);
			EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
			EXPECT_EQ(o->free_error.error, Variant::CallError::CALL_INVALID_METHOD);
			EXPECT_EQ(ObjectDB::instance_validate(o), true);
		}
		ASSERT_EQ(ec.count(), 1u);
		EXPECT_EQ(ec.get()[0].detail, "Object is locked and can't be freed.");
		const uint32_t id = o->get_instance_ID();
		o->call("free", nullptr, 0, ce);
		EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	}
}

} // namespace
