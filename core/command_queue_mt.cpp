#include "core/command_queue_mt.h"

#include "core/print_string.h"

#include "core/os/os.h"

#include <chrono>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Waiting for another thread: first polling, then sleeping. Between two
// polls a waiter pauses (a pause instruction is some 25 ns here) without
// touching the lines the other thread writes: a consumer that read the
// producer's record line after every pause would pull it away from the
// producer while it writes, once per record; pausing lets records gather
// and the consumer take them in a batch. The pauses grow from the first to
// the last figure, for POLLS polls in all (some 25 us): long enough to cover
// the other side's answer when it is running (a round trip, or the gap
// between two pushes), short enough that an idle consumer soon gives its
// core back.
static const int POLL_PAUSES_FIRST = 16;
static const int POLL_PAUSES_LAST = 128;
static const int POLLS = 16;
// How far ahead of the record it runs a consumer that is behind reads, in
// bytes (some 16 records): the time of a line's transfer from another core
// is many records' worth.
static const uint32_t CONSUMER_READ_AHEAD = 1024;
// A run of this many records or more before the consumer caught up means a
// producer streams them; the consumer then lets it get STREAM_BYTES ahead
// before it looks again, reading the reservation cursor every
// STREAM_PAUSES pauses (some 3 us), STREAM_POLLS times at most (some 50 us,
// far less than the time a streaming producer takes to fill the ring). A
// round trip's run is a record or two, and is not held up.
static const int STREAM_RUN = 8;
static const uint64_t STREAM_BYTES = 32 * 1024;
static const int STREAM_PAUSES = 128;
static const int STREAM_POLLS = 16;
// A producer facing a full ring polls this often (some 6 us: the consumer
// frees room every PUBLISH_BYTES while it runs), then sleeps until the
// consumer has freed more. Sleeping, not yielding: a yield on a core shared
// with another busy process hands that process a whole time slice, once
// per wait, while a producer woken from a sleep gets its core back soon.
static const int ROOM_POLLS = 4;
// The consumer (inside a command that pushes) or a queue without a room
// semaphore: yields this often before it sleeps in steps of wait_for_flush.
static const int ROOM_YIELDS = 1024;
// A waiter whose partner was last seen on the waiter's own core sleeps at
// once instead of polling: a caller waiting for an answer from a consumer
// that began its wait there, a consumer that has just answered a caller
// that pushed from there or that caught up with records last reserved
// there, and a producer facing a full ring whose consumer began its last
// wait there. The partner is not running meanwhile, it is asleep or
// waiting for this very core, and a waiter that polls holds it off for the
// whole polling time, once per round trip or once per lap of the ring. On
// a busy machine the scheduler often puts the two on one core (a wake-up
// lands on the waker's core when none is idle), and they stay there.
// Sleeping, not yielding: a thread that yields is run after every other
// thread ready on its core, a busy process included. (One yield on each
// side of a round trip in place of the sleeps took it from 5.9 to 4.2 us
// with both threads alone on one core, and to 2.8 ms, a time slice, with
// a busy process there too.)

// The core of the caller the calling (consumer) thread answered last, -1
// once its wait has looked at it.
static thread_local int cq_answered_cpu = -1;

static inline void _cq_relax() {
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#endif
}

// Asks for the cache line at p_at, to be written. A read prefetch would
// leave the line shared with the core that wrote it, and zeroing it would
// wait for that core again.
static inline void _cq_prefetch_for_write(const uint8_t *p_at) {
#if defined(__x86_64__) || defined(__i386__)
	__asm__ volatile("prefetchw %0" ::"m"(*p_at));
#else
	__builtin_prefetch(p_at, 1);
#endif
}

// The pause before poll p (0 for the first, which comes at once).
static void _cq_pause_before_poll(int p_poll) {
	if (p_poll == 0)
		return;
	int pauses = POLL_PAUSES_FIRST << (p_poll - 1);
	if (pauses > POLL_PAUSES_LAST || pauses <= 0)
		pauses = POLL_PAUSES_LAST;
	for (int i = 0; i < pauses; i++)
		_cq_relax();
}

// (The line's text is not made while printing is off: print_line would
// drop it unread.)
void CommandQueueMT::_print_line_post() {
	if (_print_line_enabled)
		print_line("post");
}

void CommandQueueMT::_print_line_wait() {
	if (_print_line_enabled)
		print_line("wait");
}

void CommandQueueMT::_signal(SyncSemaphore *p_ss) {
	cq_answered_cpu = p_ss->caller_cpu.load(std::memory_order_relaxed);
	// After the exchange a caller that was not sleeping may leave and free
	// its slot at once: the slot is touched again only to post a sleeper,
	// which cannot leave before the post.
	if (p_ss->state.exchange(SYNC_DONE, std::memory_order_acq_rel) == SYNC_SLEEPING)
		p_ss->sem->post();
}

void CommandQueueMT::lock() {
	if (mutex)
		mutex->lock();
}

void CommandQueueMT::unlock() {
	if (mutex)
		mutex->unlock();
}

void CommandQueueMT::wait_for_flush() {
	// Sleeps 1000 microseconds: producers poll for room and free slots.
	std::this_thread::sleep_for(std::chrono::microseconds(1000));
}

CommandQueueMT::SyncSemaphore *CommandQueueMT::_alloc_sync_sem() {
	while (true) {
		for (uint32_t i = 0; i < SYNC_SEMAPHORES; i++) {
			bool free_slot = false;
			if (!sync_sems[i].in_use.load(std::memory_order_relaxed) &&
					sync_sems[i].in_use.compare_exchange_strong(free_slot, true, std::memory_order_acquire)) {
				sync_sems[i].state.store(SYNC_PENDING, std::memory_order_relaxed);
				sync_sems[i].caller_cpu.store(current_cpu(), std::memory_order_relaxed);
				return &sync_sems[i];
			}
		}
		wait_for_flush();
	}
}

void CommandQueueMT::_wait_sync(SyncSemaphore *p_ss) {
	const int cpu = current_cpu();
	const bool consumer_here = cpu >= 0 && consumer_cpu.load(std::memory_order_relaxed) == cpu;
	bool done = false;
	for (int i = 0; i < POLLS && !done && !consumer_here; i++) {
		_cq_pause_before_poll(i);
		done = p_ss->state.load(std::memory_order_acquire) == SYNC_DONE;
	}
	uint32_t pending = SYNC_PENDING;
	if (!done && p_ss->state.compare_exchange_strong(pending, SYNC_SLEEPING, std::memory_order_acq_rel)) {
		p_ss->sem->wait();
		// Posted after SYNC_DONE was stored: this load sees it, and with it
		// the result.
		p_ss->state.load(std::memory_order_acquire);
	}
	p_ss->in_use.store(false, std::memory_order_release);
}

void CommandQueueMT::_wait_for_room(uint64_t p_end) {
	// The consumer pushing from inside a command: what it ran before the
	// command is free, published or not.
	if (_is_consumer_thread() && running_command)
		_free_to(running_pos, true);
	// Only another thread may sleep until the consumer frees room.
	const bool may_sleep = room && !_is_consumer_thread();
	const int cpu = current_cpu();
	const bool consumer_here = may_sleep && cpu >= 0 && consumer_cpu.load(std::memory_order_relaxed) == cpu;
	bool slept = false;
	for (int i = 0;; i++) {
		const uint64_t r = read_pos.load(std::memory_order_acquire);
		if (p_end <= r + COMMAND_MEM_SIZE) {
			// Never lowers what other producers saw past.
			uint64_t seen = seen_read_pos.load(std::memory_order_relaxed);
			while (seen < r && !seen_read_pos.compare_exchange_weak(seen, r, std::memory_order_release, std::memory_order_relaxed)) {
			}
			// Woken with room: the next sleeper is woken by this producer,
			// not by the consumer, whose time the posts would take.
			if (slept && room_waiters.load(std::memory_order_relaxed) != 0)
				_wake_room_waiter();
			return;
		}
		if (i < ROOM_POLLS && !consumer_here) {
			_cq_pause_before_poll(i + 1);
		} else if (may_sleep) {
			// Counted in, then a last look: either that look sees the
			// consumer's move of read_pos, or the consumer, looking at the
			// count after its move, sees this producer (both sides
			// sequentially consistent). A count taken for a producer that
			// then found room leaves one post behind, which only ends a
			// later sleep early: the loop looks again.
			room_waiters.fetch_add(1, std::memory_order_seq_cst);
			if (p_end > read_pos.load(std::memory_order_seq_cst) + COMMAND_MEM_SIZE) {
				room->wait();
				slept = true;
			}
		} else if (i < ROOM_POLLS + ROOM_YIELDS) {
			std::this_thread::yield();
		} else {
			wait_for_flush();
		}
	}
}

void CommandQueueMT::_wake_room_waiter() {
	// One post for one count taken: while a count is left, a producer may
	// sleep on `room`; with none left, none does (each sleep was counted in,
	// and each count taken posted).
	uint32_t waiters = room_waiters.load(std::memory_order_relaxed);
	while (waiters && !room_waiters.compare_exchange_weak(waiters, waiters - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
	}
	if (waiters)
		room->post();
}

uint64_t CommandQueueMT::_next_exec() {
	while (true) {
		uint64_t r = run_pos.load(std::memory_order_relaxed);
		const uint64_t exec = _load_word(_at(r));
		if (exec != EXEC_PAD)
			return exec;
		// A pad word: the record goes on at the next lap's start (the pad is
		// zeroed with the run bytes). A guest run under the lock (see
		// flush_published_for_consumer) may move run_pos meanwhile: it only
		// moves forward.
		run_pos.compare_exchange_strong(r, r + (COMMAND_MEM_SIZE - (r & (COMMAND_MEM_SIZE - 1))), std::memory_order_relaxed);
	}
}

void CommandQueueMT::_free_to(uint64_t p_pos, bool p_last) {
	const uint64_t to = p_pos & ~uint64_t(CACHE_LINE - 1);
	const uint64_t from = read_pos.load(std::memory_order_relaxed);
	if (to > from) {
		// A producer writes these lines next, a lap later: zeroed in this
		// core's cache, each would be taken back from it line by line by a
		// producer on another core, so they are zeroed with non-temporal
		// stores, which send them out of it (the fence orders them before
		// read_pos). Not when the last reservation was made on this core:
		// that producer finds them in this core's cache, where the others
		// would have to fetch them back from memory. (Looked at in the
		// steps of a run, not at its end: a round trip's run is a record,
		// and reading the producers' line after it would cost the caller
		// that line's transfer back at its next push. At the end of a run
		// that answered a waiting caller, that caller's core, which its
		// slot gave, stands for the producer's: with both on this core the
		// stores stay here, and the non-temporal ones' fence, which waits
		// for them to reach memory, is not paid once per round trip.)
		// Under ThreadSanitizer, which cannot see those, in 8-byte atomic
		// stores: a consumer thread waiting without the lock may still read
		// an exec word here (a guest ran these records).
		// Both ends are line boundaries (read_pos only ever moves to one)
		// and no line crosses the ring's end, so a line at a time, in
		// aligned 16-byte stores: each 8-byte word in them is written at
		// once, as the exec words' readers need, and a line takes four
		// stores instead of eight and the loop's steps.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
		const int cpu = p_last && cq_answered_cpu < 0 ? -1 : current_cpu();
		const int partner_cpu = p_last ? cq_answered_cpu : producer_cpu.load(std::memory_order_relaxed);
		const __m128i zero = _mm_setzero_si128();
		if (cpu < 0 || partner_cpu != cpu) {
			for (uint64_t at = from; at < to; at += CACHE_LINE) {
				__m128i *line = reinterpret_cast<__m128i *>(_at(at));
				_mm_stream_si128(line, zero);
				_mm_stream_si128(line + 1, zero);
				_mm_stream_si128(line + 2, zero);
				_mm_stream_si128(line + 3, zero);
			}
			_mm_sfence();
		} else {
			for (uint64_t at = from; at < to; at += CACHE_LINE) {
				__m128i *line = reinterpret_cast<__m128i *>(_at(at));
				_mm_store_si128(line, zero);
				_mm_store_si128(line + 1, zero);
				_mm_store_si128(line + 2, zero);
				_mm_store_si128(line + 3, zero);
			}
		}
#else
		for (uint64_t at = from; at < to; at += WORD_SIZE)
			__atomic_store_n(reinterpret_cast<uint64_t *>(_at(at)), uint64_t(0), __ATOMIC_RELAXED);
#endif
		// Sequentially consistent, as the sleeping producers' count and
		// last look are (see _wait_for_room): a producer counted in before
		// the load of the count below is seen there, one counted in after
		// it sees this read_pos.
		read_pos.store(to, std::memory_order_seq_cst);
	}
	// A producer asleep for room is woken once a quarter of the ring is
	// free since the last wake-up, not at each step: a post is a system
	// call, and the woken producer fills a quarter ring before it may sleep
	// again. One that reserved last on this very core is woken once three
	// quarters are free: it cannot run beside the consumer, only instead
	// of it, so an earlier wake-up only splits the same work into more
	// turns, each a pair of switches between the two. Always at the end of
	// a run (the consumer may stop or sleep next, and none may be left
	// asleep then).
	if (room_waiters.load(std::memory_order_seq_cst) != 0) {
		const uint64_t now = to > from ? to : from;
		const uint64_t woken_at = room_woken_at.load(std::memory_order_relaxed);
		bool wake_now = p_last || now >= woken_at + COMMAND_MEM_SIZE * 3 / 4;
		if (!wake_now && now >= woken_at + COMMAND_MEM_SIZE / 4) {
			const int cpu = current_cpu();
			wake_now = cpu < 0 || producer_cpu.load(std::memory_order_relaxed) != cpu;
		}
		if (wake_now) {
			room_woken_at.store(now, std::memory_order_relaxed);
			_wake_room_waiter();
		}
	}
}

int CommandQueueMT::_run_records(uint64_t p_end, int p_most) {
	if (running_command)
		return 0;
	int ran = 0;
	uint64_t r = run_pos.load(std::memory_order_relaxed);
	uint64_t freed = r;
	caught_up.store(0, std::memory_order_relaxed);
	while (ran < p_most && r < p_end) {
		const uint64_t exec = _load_word(_at(r));
		if (!exec) {
			caught_up.store(1 + ran, std::memory_order_relaxed);
			break;
		}
		if (exec == EXEC_PAD) {
			// The rest of the lap is zero already.
			r += COMMAND_MEM_SIZE - (r & (COMMAND_MEM_SIZE - 1));
			run_pos.store(r, std::memory_order_relaxed);
			continue;
		}
		// Behind the producers (a record was waiting after the last one):
		// the lines ahead were written on the producers' cores, and are
		// asked for before they are needed, for writing (the consumer
		// zeroes them). (Not when caught up: the lines ahead would be taken
		// from a producer about to write them.)
		if (ran > 0)
			_cq_prefetch_for_write(_at(r + CONSUMER_READ_AHEAD));
		// read_pos is before the record while it runs, so producers cannot
		// reuse its memory.
		running_command = true;
		running_pos = r;
		r += reinterpret_cast<ExecFunc>(uintptr_t(exec))(_at(r) + WORD_SIZE, EXEC_RUN);
		running_command = false;
		run_pos.store(r, std::memory_order_relaxed);
		// The record is gone: its room is freed for producers a step at a
		// time.
		if (r - freed >= PUBLISH_BYTES) {
			_free_to(r, false);
			freed = r;
		}
		ran++;
	}
	// The last of a run unless it stopped at its count (the consumer goes
	// on with the next run at once).
	_free_to(r, ran < p_most);
	return ran;
}

int CommandQueueMT::_note_consumer_cpu() {
	const int cpu = current_cpu();
	if (consumer_cpu.load(std::memory_order_relaxed) != cpu)
		consumer_cpu.store(cpu, std::memory_order_relaxed);
	return cpu;
}

void CommandQueueMT::_note_consumer() {
	if (consumer_id.load(std::memory_order_relaxed) != std::this_thread::get_id())
		consumer_id.store(std::this_thread::get_id());
}

void CommandQueueMT::_prepare_inline_call() {
	if (running_command)
		return; // inside a command: the rest of the ring runs after it
	lock();
	while (flush_next()) {
	}
	unlock();
}

bool CommandQueueMT::flush_next() {
	_note_consumer();
	return _run_records(UINT64_MAX, 1) == 1;
}

bool CommandQueueMT::run_next_unlocked() {
	_note_consumer();
	return _run_records(UINT64_MAX, 1) == 1;
}

void CommandQueueMT::wait_for_command() {
	_note_consumer();
	// Caught up with a producer: looking at once would take the line it is
	// writing away from it, record by record; the first look waits a pause
	// and finds several. Caught up with one that streams records (the last
	// run was long), the first look waits until it is well ahead, so that
	// the runs stay long: each run costs the producer the lines the
	// consumer read at its end, and a line's transfer between two cores
	// costs anything from some 50 ns to 250 ns on this kind of machine, as
	// the cores lie. (The cursor's line is read once a poll, not once a
	// record.)
	const int cpu = _note_consumer_cpu();
	const int caught_up_after = caught_up.load(std::memory_order_relaxed);
	// The partner is the caller it answered last, else the producer of the
	// records it caught up with (whose line is read only then: a round
	// trip's caller takes it back at its next push).
	bool partner_here = false;
	bool producer_here = false;
	if (cpu >= 0 && cq_answered_cpu >= 0)
		partner_here = cq_answered_cpu == cpu;
	else if (cpu >= 0 && caught_up_after)
		partner_here = producer_here = producer_cpu.load(std::memory_order_relaxed) == cpu;
	cq_answered_cpu = -1;
	// Caught up with records last reserved on this core, no caller
	// answered: that producer is most likely ready to run, taken off the
	// core by this thread's own wake-up (its first record after the
	// consumer fell asleep posted `wake`, and the woken consumer got the
	// core). Asleep again at once, the consumer would have the producer's
	// next record post again and take the core back, for a record or two
	// each time at the price of two switches and two system calls, turn
	// after turn. It yields once instead, not asking to be woken: the
	// producer goes on, and the consumer, ready to run, finds a batch when
	// it gets the core back (the producer's time is up or the ring full).
	// Only once: with nothing new then, the producer has stopped, and the
	// consumer sleeps. (A busy process on the core may run first, as it
	// may when the consumer sleeps. Not after answering a caller: that
	// caller sleeps until the answer, and a yield would only let another
	// process in.)
	if (producer_here) {
		std::this_thread::yield();
		if (_next_exec())
			return;
	}
	if (caught_up_after > STREAM_RUN && !partner_here) {
		const uint64_t r = run_pos.load(std::memory_order_relaxed);
		for (int p = 0; p < STREAM_POLLS; p++) {
			for (int k = 0; k < STREAM_PAUSES; k++)
				_cq_relax();
			const uint64_t c = cursor.load(std::memory_order_relaxed) & ~uint64_t(WORD_SIZE - 1);
			if (c > r && c - r >= STREAM_BYTES)
				break;
		}
	}
	for (int i = caught_up_after ? 1 : 0; i < POLLS && !partner_here; i++) {
		_cq_pause_before_poll(i);
		if (_next_exec())
			return;
	}
	for (int polls = 0;; polls++) {
		if (_next_exec())
			return;
		const uint64_t r = run_pos.load(std::memory_order_relaxed);
		uint64_t c = r;
		// (Without a wake semaphore, made before the platform's factory,
		// it polls.)
		if (wake && cursor.compare_exchange_strong(c, r | SLEEPING, std::memory_order_acq_rel)) {
			// Nothing reserved past run_pos: the next reservation clears
			// the bit and posts once its record is published.
			wake->wait();
			_note_consumer_cpu();
			polls = 0;
			continue;
		}
		// A record reserved and not yet published: its producer is
		// between its reservation and its publication.
		if (polls < ROOM_YIELDS && wake)
			std::this_thread::yield();
		else
			wait_for_flush();
	}
}

void CommandQueueMT::wait_and_run_one_unlocked() {
	wait_and_run_unlocked(1);
}

void CommandQueueMT::wait_and_run_unlocked(int p_most) {
	CHECK_COND(!sync);
	wait_for_command();
	_run_records(UINT64_MAX, p_most);
}

void CommandQueueMT::run_queued_unlocked() {
	_note_consumer();
	_run_records(cursor.load(std::memory_order_acquire) & ~uint64_t(WORD_SIZE - 1), INT32_MAX);
}

void CommandQueueMT::wait_and_flush_one() {
	CHECK_COND(!sync);
	wait_for_command();
	lock();
	flush_next();
	unlock();
}

void CommandQueueMT::flush_all() {
	CHECK_COND(sync);
	_note_consumer();
	lock();
	_run_records(UINT64_MAX, INT32_MAX);
	unlock();
}

bool CommandQueueMT::flush_published_for_consumer() {
	lock();
	const bool ran = _run_records(UINT64_MAX, INT32_MAX) > 0;
	unlock();
	return ran;
}

CommandQueueMT::CommandQueueMT(bool p_sync) :
		consumer_id(std::thread::id()), sync(p_sync) {
	memset(command_mem, 0, sizeof(command_mem));
	mutex = Mutex::create(true);
	for (uint32_t i = 0; i < SYNC_SEMAPHORES; i++)
		sync_sems[i].sem = Semaphore::create();
	wake = Semaphore::create();
	room = Semaphore::create();
}

CommandQueueMT::~CommandQueueMT() {
	// Commands still queued are destroyed without running; a producer
	// waiting on one of them is released. Released producers are on their
	// way out of the wait: let them leave before their semaphores go. A
	// waiting producer's slot is taken before its command is published (the
	// record's arguments are in the ring before its exec word), so the
	// records are looked for again while a slot is still taken: a command
	// published after the first look is abandoned too, instead of leaving
	// its producer asleep and this destructor waiting for it.
	for (;;) {
		while (const uint64_t exec = _next_exec()) {
			const uint64_t r = run_pos.load(std::memory_order_relaxed);
			const uint32_t size = reinterpret_cast<ExecFunc>(uintptr_t(exec))(_at(r) + WORD_SIZE, EXEC_ABANDON);
			run_pos.store(r + size, std::memory_order_relaxed);
		}
		bool waiting = false;
		for (uint32_t i = 0; i < SYNC_SEMAPHORES && !waiting; i++)
			waiting = sync_sems[i].in_use.load(std::memory_order_acquire);
		if (!waiting)
			break;
		std::this_thread::yield();
	}

	if (wake)
		memdelete(wake);
	if (room)
		memdelete(room);
	if (mutex)
		memdelete(mutex);
	for (uint32_t i = 0; i < SYNC_SEMAPHORES; i++) {
		if (sync_sems[i].sem)
			memdelete(sync_sems[i].sem);
	}
}
