#pragma once

// The waits the main thread makes for another thread (a join, a lock, a
// semaphore), served by a physics server's thread wrapper, 2D or 3D: while
// such a wait lasts the main thread runs the calls other threads queued for
// the server, or a loader thread that makes a shape, joined there, would
// wait for the main thread for ever, and the main thread for it.
//
// W is the wrapper. It makes this a friend and has: `finished` (atomic: its
// finish() has run), `main_thread`, `create_thread` (a physics thread of its
// own), `in_window` (atomic: the main thread is inside sync .. end_sync and
// owns the server), `command_queue` and a member `_wake_nothing()`. It hands
// `bind` a Thread::WaitServer and installs it.

#include "core/os/os.h"
#include "core/os/thread.h"

template <class W>
struct PhysicsWrapWaits {
	static void bind(W *p_wrapper, Thread::WaitServer &r_server) {
		r_server.user = p_wrapper;
		r_server.serves_caller = serves_caller;
		r_server.serve = serve;
		r_server.wake = wake;
	}

	// Without a physics thread the main thread owns the server throughout;
	// with one, only inside the sync window.
	static bool serves_caller(void *p_wrapper) {
		W *self = static_cast<W *>(p_wrapper);
		if (self->finished.load() || Thread::get_caller_ID() != self->main_thread)
			return false;
		return !self->create_thread || self->in_window.load();
	}

	static void serve(void *p_wrapper, bool p_sleep) {
		W *self = static_cast<W *>(p_wrapper);
		if (!self->create_thread) {
			if (p_sleep)
				self->command_queue.wait_for_command();
			self->command_queue.flush_all();
			return;
		}
		// Inside the window the physics thread is idle and the main thread
		// owns the server: it runs the calls queued meanwhile itself. It
		// polls rather than sleeping on the queue, where the physics thread
		// may sleep too and take the one wake-up.
		if (!self->command_queue.flush_published_for_consumer() && p_sleep)
			OS::get_singleton()->delay_usec(100);
	}

	static void wake(void *p_wrapper) {
		W *self = static_cast<W *>(p_wrapper);
		self->command_queue.push(self, &W::_wake_nothing);
	}
};
