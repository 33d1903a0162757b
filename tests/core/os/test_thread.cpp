/*
 * Runs small functions on a second thread and checks threads, mutexes, semaphores and the
 * thread-safety guard by what those functions leave behind. Each helper gets a struct from the
 * test's stack through a void pointer, so the thread must be joined with wait_to_finish before
 * that struct goes out of scope, and the Thread is deleted only after the join. Misuse is observed
 * through ErrorCapture. The last test goes through the script-facing _Thread instead, calling a
 * bound method of a registered Object.
 */
#include "core/os/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread_safe.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"

namespace {

struct Probe {
	std::atomic<Thread::ID> seen_inside{ 0 };
	std::atomic<bool> release{ false };
};

void record_id(void *p_ud) {
	Probe *p = static_cast<Probe *>(p_ud);
	p->seen_inside = Thread::get_caller_ID();
	// Keeps the thread alive until the test has compared IDs. The ID is stored before the loop, so
	// it is there to read after the join.
	while (!p->release) {
	}
}

struct TryLockResult {
	Mutex *mutex;
	Error result = FAILED;
};

void try_lock_from_other_thread(void *p_ud) {
	TryLockResult *r = static_cast<TryLockResult *>(p_ud);
	r->result = r->mutex->try_lock();
	if (r->result == OK) {
		// The thread that took the lock gives it back; left held, it would make the next probe
		// report busy.
		r->mutex->unlock();
	}
}

// Probes from a second thread because the owner of a recursive mutex could simply take it again.
// The join comes before the read, so result needs no atomic.
Error try_lock_elsewhere(Mutex *p_mutex) {
	TryLockResult r;
	r.mutex = p_mutex;
	Thread *t = Thread::create(try_lock_from_other_thread, &r);
	Thread::wait_to_finish(t);
	memdelete(t);
	return r.result;
}

} // namespace

TEST(Thread, IdIsKnownAtOnceAndMatchesTheThreadsOwnView) {
	Probe probe;
	Thread *t = Thread::create(record_id, &probe);
	ASSERT_NE(t, nullptr);
	Thread::ID id = t->get_ID(); // set by the creator: no wait needed
	EXPECT_NE(id, 0u);
	EXPECT_NE(id, Thread::get_caller_ID());
	probe.release = true;
	Thread::wait_to_finish(t);
	EXPECT_EQ(probe.seen_inside.load(), id);
	EXPECT_EQ(Thread::get_main_ID(), Thread::get_caller_ID());

	ErrorCapture capture;
	// The first join left the handle at 0, which is what this repeated join reports. The Thread
	// object must still exist here, hence the memdelete at the end.
	Thread::wait_to_finish(t);
	Thread::wait_to_finish(nullptr);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' tp->pthread==0 ' is true.", "Condition ' !tp ' is true." }));
	EXPECT_EQ(capture.get()[0].file, "drivers/unix/thread_posix.cpp");
	memdelete(t);
}

TEST(Mutex, RecursiveLockNeedsAsManyUnlocks) {
	Mutex *m = Mutex::create(true);
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(try_lock_elsewhere(m), OK);
	m->lock();
	m->lock();
	EXPECT_EQ(try_lock_elsewhere(m), ERR_BUSY);
	m->unlock();
	// Two locks minus one unlock leaves one hold, so other threads are still refused.
	EXPECT_EQ(try_lock_elsewhere(m), ERR_BUSY);
	m->unlock();
	EXPECT_EQ(try_lock_elsewhere(m), OK);
	memdelete(m);
}

TEST(Mutex, NonRecursiveOnlyWhenAskedFor) {
	Mutex *m = Mutex::create(false);
	EXPECT_EQ(m->try_lock(), OK);
	EXPECT_EQ(m->try_lock(), ERR_BUSY);
	m->unlock();
	memdelete(m);
}

TEST(Mutex, GlobalLockIsANoOpWithoutItsMutex) {
	Mutex *saved = _global_mutex;
	_global_mutex = nullptr;
	_global_lock();
	_global_unlock();
	// Put back before the block below, which needs the real mutex both to lock and to probe.
	_global_mutex = saved;
	{
		_GlobalLock lock;
		EXPECT_EQ(try_lock_elsewhere(_global_mutex), ERR_BUSY);
	}
	EXPECT_EQ(try_lock_elsewhere(_global_mutex), OK);
}

namespace {
struct SemaphoreRun {
	Semaphore *sem;
	std::atomic<int> passed{ 0 };
};
void wait_twice(void *p_ud) {
	SemaphoreRun *r = static_cast<SemaphoreRun *>(p_ud);
	for (int i = 0; i < 2; i++) {
		r->sem->wait();
		r->passed++;
	}
}
} // namespace

TEST(Semaphore, WaitBlocksUntilPosted) {
	Semaphore *s = Semaphore::create();
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->get(), 0);
	EXPECT_EQ(s->post(), OK);
	EXPECT_EQ(s->get(), 1);
	EXPECT_EQ(s->wait(), OK);
	EXPECT_EQ(s->get(), 0);

	SemaphoreRun run;
	run.sem = s;
	Thread *t = Thread::create(wait_twice, &run);
	// The posts may land before or after the thread starts waiting; the semaphore counts them, so
	// both waits return either way and the count ends at 0.
	s->post();
	s->post();
	Thread::wait_to_finish(t);
	EXPECT_EQ(run.passed.load(), 2);
	EXPECT_EQ(s->get(), 0);
	memdelete(t);
	memdelete(s);
}

TEST(ThreadSafe, GuardsWithARecursiveMutex) {
	struct Guarded : ThreadSafe {
		int depth = 0;
		void inner() {
			ThreadSafeMethod guard(this);
			depth++;
		}
		void outer() {
			ThreadSafeMethod guard(this);
			inner(); // same thread takes it again
			depth++;
		}
	} g;
	g.outer();
	EXPECT_EQ(g.depth, 2);
}

// A target run by the script-facing Thread that asks its thread object for
// the ID at once: `start` must have stored the handle before the run begins.
class IdAsker : public Object {
	OV_CLASS(IdAsker, Object);

public:
	Variant ask(const Variant &p_thread) {
		Ref<_Thread> t = p_thread;
		return t->get_id();
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("ask", "thread"), &IdAsker::ask); }
};

TEST(ScriptThread, ATargetAskingForItsThreadsIdSeesIt) {
	object_test_setup();
	ObjectTypeDB::register_type<_Thread>();
	ObjectTypeDB::register_type<IdAsker>();
	IdAsker target;
	// Repeated because the order of the two threads varies from run to run.
	for (int i = 0; i < 20; i++) {
		Ref<_Thread> t(memnew(_Thread));
		// The thread object is passed as the argument of its own target, and the ID that ask
		// returns comes back through wait_to_finish.
		ASSERT_EQ(t->start(&target, "ask", t), OK);
		String outside = t->get_id();
		EXPECT_NE(outside, "");
		EXPECT_EQ(String(t->wait_to_finish()), outside);
	}
}
