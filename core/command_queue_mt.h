#ifndef ORVANE_CORE_COMMAND_QUEUE_MT_H
#define ORVANE_CORE_COMMAND_QUEUE_MT_H

// CommandQueueMT: member-function calls carried from producer threads to one
// consumer thread.
//
// The ring (COMMAND_MEM_SIZE bytes) is addressed by 64-bit byte positions
// that only grow; a position's byte lies at position % COMMAND_MEM_SIZE.
// Records lie one after the other from `run_pos` (the consumer's) up to
// `cursor` (the producers' reservations), each at a multiple of 8:
//
//   [ exec: 8 bytes ][ target | member function | arguments ][ zero to 8 ]
//
// `exec` is the record's run function and also its publication word: free
// bytes are all zero, so a record not yet published reads 0 there and the
// consumer stops. A record that would cross the ring's end leaves a pad
// word (EXEC_PAD) in front of it and starts at the next lap's offset 0.
//
// Producers, any number of them, take no lock: one compare-and-swap on
// `cursor` reserves a record's room, the record is built in place and
// published by a release store of its exec word. Records run in the order
// their room was reserved, so one thread's calls run in the order it made
// them, and a call made after another thread's call was pushed (after it in
// happens-before) runs after it.
//
// The consumer runs a record and destroys it, moving its own `run_pos` past
// it. Once per PUBLISH_BYTES, and at the end of each run of records, it
// zeroes the run bytes behind it in whole cache lines, never the line
// holding run_pos (a producer may be writing there), and only then moves
// `read_pos` up to them (release); a producer that sees the room (acquire)
// finds it zero. Producer and consumer thus share a line of the ring only
// while the consumer reads what the producer wrote there, and the line of
// read_pos moves once per step, not once per record. A command that pushes
// into its own full queue frees what ran before it first.
//
// A producer facing a full ring polls read_pos a little, then sleeps on
// `room`, counted in `room_waiters` before its last look at read_pos; the
// consumer looks at the count after each move of read_pos and wakes one
// sleeper once a quarter of the ring is free or its run ends, and each
// woken producer that finds room wakes the next. A sleeping producer
// leaves its core to whoever needs it (often the consumer).
//
// A consumer with nothing to run spins a little, then sleeps on `wake`.
// Caught up with a producer that streams records, it first lets that
// producer get well ahead (reading `cursor` now and then), so that the
// lines it reads at the end of a run, which the producer must then take
// back, are few per record.
// Before it sleeps it sets the cursor's SLEEPING bit with a compare-and-swap
// that succeeds only while the cursor equals `run_pos` (nothing reserved
// that it has not run): the producer whose reservation clears the bit posts
// `wake` once its record is published. A wake-up thus costs a post only
// when the consumer sleeps, and none is lost. With a record reserved but not
// yet published the consumer does not sleep: its producer is inside a push,
// and the consumer yields to it.
//
// A caller that needs a result (push_and_ret) or the effect (push_and_wait)
// takes one of SYNC_SEMAPHORES slots; it spins a little, then sleeps on the
// slot's semaphore until the consumer has run the command, which posts the
// semaphore only when the caller said it sleeps. A blocking push made by
// the consumer thread itself would wait for itself forever: it runs the
// call inline instead.
//
// No waiter spins when the thread it waits for was last seen on its own
// core: a consumer that has just answered a caller that pushed from its
// core, or that caught up with records last reserved there, sleeps at
// once, and so do a caller and a producer facing a full ring whose
// consumer began its wait on their core. The other is not running then (it
// is asleep, or waiting for that very core), and polling would only keep it
// off the core, for the whole polling time of every round trip or lap of
// the ring. For the same reason the consumer zeroes the lines it frees
// with ordinary stores, not non-temporal ones, while the last reservation
// was made on its own core (at the end of a run: while the caller it has
// just answered pushed from there): the next lap's writes find them in its
// cache.
//
// Both threads on one core take turns a batch at a time, not a record at a
// time. A consumer caught up with records last reserved on its core yields
// once before it sleeps: their producer is most likely ready to run, put
// off the core by the consumer's own wake-up, and a consumer asleep at once
// would have that producer's next record post it back in; it sleeps only if
// nothing came meanwhile. And it wakes a producer asleep for room on its
// core once three quarters of the ring are free, not a quarter: that
// producer can only run instead of it.
//
// The recursive lock does not guard the ring: it is the consumer side's
// (flush_next, flush_all and wait_and_flush_one run commands under it) and
// a thread that holds it keeps those from running commands meanwhile.
//
// Destruction: commands still queued are destroyed without running, and the
// producers waiting for one of them are released (a result stays unwritten).
// That is all the destructor can do for producers: a push that has not
// published its command yet (one still waiting for room or for a sync slot,
// or one that starts after destruction began) touches the queue's memory, so
// the owner must destroy the queue only once every push has either returned
// or published its command.

#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "core/typedefs.h"

#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
#include <sys/rseq.h>
#define ORVANE_CQ_RSEQ_CPU 1
#endif
#endif

class CommandQueueMT {
	enum : uint32_t {
		COMMAND_MEM_SIZE_KB = 256,
		COMMAND_MEM_SIZE = COMMAND_MEM_SIZE_KB * 1024,
		SYNC_SEMAPHORES = 8,
		WORD_SIZE = 8, // the exec word in front of every record, and the records' alignment
		// Bytes the consumer runs before it publishes read_pos: producers
		// facing a full ring get room in steps of this, not record by
		// record.
		PUBLISH_BYTES = 4096,
		// The longest wait between two tries of a reservation: 1 << this
		// many pauses (some 3 us).
		RESERVE_BACKOFF_MAX_SHIFT = 7,
	};
	static_assert((COMMAND_MEM_SIZE & (COMMAND_MEM_SIZE - 1)) == 0, "a position's offset is position & (COMMAND_MEM_SIZE - 1)");
	static constexpr uint64_t EXEC_PAD = 1; // pad word: the record goes on at the next lap's start
	static constexpr uint64_t SLEEPING = 1; // bit of `cursor`: the consumer sleeps on `wake`

	// A waiting caller's slot. `state` is the hand-over: the caller sets
	// SYNC_SLEEPING before it sleeps, the consumer sets SYNC_DONE once the
	// command has run and posts `sem` only when it found SYNC_SLEEPING.
	struct SyncSemaphore {
		Semaphore *sem = nullptr;
		// Taken by a caller from before its command is queued until it has
		// left its wait; the destructor lets it leave before it deletes
		// the semaphore.
		std::atomic<bool> in_use{ false };
		std::atomic<uint32_t> state{ 0 };
		// The core the caller pushed its command from (-1 when unknown),
		// stored before the command is published.
		std::atomic<int> caller_cpu{ -1 };
	};
	enum : uint32_t {
		SYNC_PENDING,
		SYNC_DONE,
		SYNC_SLEEPING,
	};

	// What the consumer asks of a record: run it (then destroy it), or
	// destroy it without running (releasing its waiting caller). The bytes
	// are zeroed later, whole lines at a time (_free_to).
	enum ExecOp {
		EXEC_RUN,
		EXEC_ABANDON,
	};
	// A record's exec word: runs or abandons the command object that
	// follows it and answers the record's size in bytes. One small function
	// per signature: no virtual table, no type information.
	typedef uint32_t (*ExecFunc)(void *p_command, ExecOp p_op);

	// The arguments of a queued call, stored by value in the command.
	template <size_t I, class A>
	struct CommandArg {
		A value;
	};
	template <class S, class... A>
	struct CommandArgs;
	template <size_t... I, class... A>
	struct CommandArgs<std::index_sequence<I...>, A...> : CommandArg<I, A>... {
		explicit CommandArgs(A... p_args) :
				CommandArg<I, A>{ std::move(p_args) }... {}
		template <class T, class M>
		decltype(auto) call(T *p_instance, M p_method) {
			return (p_instance->*p_method)(static_cast<CommandArg<I, A> &>(*this).value...);
		}
	};

	// What a command holds besides its call: the waiting caller's slot, and
	// where its result goes.
	template <bool S, class R, bool V = std::is_void_v<R>>
	struct CommandWait {};
	template <class R>
	struct CommandWait<true, R, false> {
		SyncSemaphore *ss;
		R *ret;
	};
	template <class R>
	struct CommandWait<true, R, true> {
		SyncSemaphore *ss;
	};

	// The bytes of a record: its exec word and the command, padded to 8.
	template <class C>
	static constexpr uint32_t _record_size() {
		return (WORD_SIZE + sizeof(C) + WORD_SIZE - 1) & ~uint32_t(WORD_SIZE - 1);
	}

	// A queued call. With S its caller waits: for the result written to
	// *ret, or (R = void) for the call to have run.
	template <class T, class M, class R, bool S, class... A>
	struct Command : CommandWait<S, R> {
		T *instance;
		M method;
		CommandArgs<std::index_sequence_for<A...>, A...> args;

		Command(T *p_instance, M p_method, SyncSemaphore *p_ss, R *r_ret, A... p_args) :
				instance(p_instance), method(p_method), args(std::move(p_args)...) {
			if constexpr (S)
				this->ss = p_ss;
			if constexpr (S && !std::is_void_v<R>)
				this->ret = r_ret;
		}
		static uint32_t exec(void *p_cmd, ExecOp p_op) {
			Command *c = static_cast<Command *>(p_cmd);
			if (p_op == EXEC_RUN) {
				if constexpr (std::is_void_v<R>)
					c->args.call(c->instance, c->method);
				else
					*c->ret = c->args.call(c->instance, c->method);
			}
			if constexpr (S) {
				SyncSemaphore *ss = c->ss;
				c->~Command();
				_signal(ss);
				// A result call with one argument prints "post" once it has
				// posted its caller.
				if (p_op == EXEC_RUN && !std::is_void_v<R> && sizeof...(A) == 1)
					_print_line_post();
			} else {
				c->~Command();
			}
			return _record_size<Command>();
		}
	};

	// The queue is made by memnew, whose blocks are 16-byte aligned, so the
	// groups below are kept on cache lines of their own by padding rather
	// than by alignment: a producer's reservation does not pull the
	// consumer's line away, nor the other way round.
	enum : uint32_t {
		CACHE_LINE = 64
	};

	// Producers' group: the reservation cursor and the last read position a
	// producer saw, refreshed from `read_pos` only when a reservation does
	// not fit (any value seen is at most the true one).
	std::atomic<uint64_t> cursor{ 0 };
	std::atomic<uint64_t> seen_read_pos{ 0 };
	// The core the last reservation was made on (-1 when unknown), stored
	// when it changes, while the reservation has this line anyway.
	std::atomic<int> producer_cpu{ -1 };
	[[maybe_unused]] uint8_t producers_pad[CACHE_LINE];
	// Consumer's published group, read by producers: read_pos, the end of
	// the zeroed, free bytes behind the consumer, moved on once per
	// PUBLISH_BYTES run and at the end of every run of records (not after
	// each record, which would hand this line to a producer waiting for
	// room once per record), and the thread running commands.
	std::atomic<uint64_t> read_pos{ 0 };
	std::atomic<std::thread::id> consumer_id;
	// Producers asleep on `room` until read_pos moves (counted in before
	// they look at read_pos a last time; the consumer looks here after each
	// move of read_pos, takes the count and posts that many times).
	std::atomic<uint32_t> room_waiters{ 0 };
	// The core the consumer last began to wait on (-1 when unknown),
	// stored only when it changes.
	std::atomic<int> consumer_cpu{ -1 };
	[[maybe_unused]] uint8_t published_pad[CACHE_LINE];
	// Consumer's own group: the next record to run (run_pos, at or past
	// read_pos; the bytes between are run and not yet zeroed), whether it
	// is inside a command, and that command's position.
	std::atomic<uint64_t> run_pos{ 0 };
	// Whether the last run of records stopped at a record not yet
	// published (the consumer caught up with a producer, which is likely
	// writing there), and how many it ran: 0 when it did not, else 1 + the
	// records run. (Atomic: a guest run under the lock writes it while the
	// consumer thread may be waiting.)
	std::atomic<int> caught_up{ 0 };
	bool running_command = false;
	uint64_t running_pos = 0;
	// read_pos when a producer asleep for room was last woken.
	std::atomic<uint64_t> room_woken_at{ 0 };
	[[maybe_unused]] uint8_t consumer_pad[CACHE_LINE];
	SyncSemaphore sync_sems[SYNC_SEMAPHORES];
	Mutex *mutex = nullptr;
	// Made for a consumer thread that waits for commands (the constructor's
	// argument); `wake` is where the consumer sleeps, whoever it is.
	bool sync;
	Semaphore *wake = nullptr;
	// Where producers facing a full ring sleep (see room_waiters).
	Semaphore *room = nullptr;
	// A consumer that may be in a serving wait (Thread::ServingWait) when a
	// call is queued for it: a blocking push wakes the serving waits once
	// its command is published, for the wait may sleep on another queue.
	bool wakes_serving_waits = false;
	// The ring starts at the first cache line boundary in here: a record of
	// a line's size then takes one line, not two shared with its
	// neighbours, which other producers may be writing meanwhile.
	alignas(WORD_SIZE) uint8_t command_mem[COMMAND_MEM_SIZE + CACHE_LINE];

	static void _print_line_post();
	static void _print_line_wait();
	static void _signal(SyncSemaphore *p_ss);

public:
	// The core the calling thread runs on, -1 when the platform does not
	// say. Read where the kernel keeps it for the thread when it does (a
	// load), since a push asks for it.
	static int current_cpu() {
#if defined(ORVANE_CQ_RSEQ_CPU)
		if (__rseq_size > 0) {
			const struct rseq *area = reinterpret_cast<const struct rseq *>(static_cast<const char *>(__builtin_thread_pointer()) + __rseq_offset);
			const int cpu = int(__atomic_load_n(&area->cpu_id, __ATOMIC_RELAXED));
			return cpu >= 0 ? cpu : -1;
		}
#endif
#if defined(__linux__)
		return sched_getcpu();
#else
		return -1;
#endif
	}

private:
	static uint64_t _load_word(const uint8_t *p_at) { return __atomic_load_n(reinterpret_cast<const uint64_t *>(p_at), __ATOMIC_ACQUIRE); }
	static void _store_word(uint8_t *p_at, uint64_t p_word) { __atomic_store_n(reinterpret_cast<uint64_t *>(p_at), p_word, __ATOMIC_RELEASE); }
	uint8_t *_ring() { return reinterpret_cast<uint8_t *>((uintptr_t(command_mem) + CACHE_LINE - 1) & ~uintptr_t(CACHE_LINE - 1)); }
	uint8_t *_at(uint64_t p_pos) { return _ring() + (p_pos & (COMMAND_MEM_SIZE - 1)); }

	// Waits until a record ending at p_end has room (the consumer has moved
	// read_pos to p_end - COMMAND_MEM_SIZE or past).
	void _wait_for_room(uint64_t p_end);
	// Takes one count of room_waiters, if any, and posts `room` for it.
	void _wake_room_waiter();

	// After a reservation's p_fails-th failed compare-and-swap in a row:
	// the first is tried again at once (the failed one brought the cursor's
	// line here, with its value), later ones wait first, longer each time.
	// Producers that keep failing are pushing against each other: each try
	// takes the cursor's line from another producer's core, most likely
	// before that producer could use it, so all of them stall; one that
	// waits lets another take the line and reserve, and most likely its
	// next record too, while the line stays on its core.
	static void _reserve_backoff(int p_fails) {
		if (p_fails < 2)
			return;
		const int pauses = 1 << (p_fails < int(RESERVE_BACKOFF_MAX_SHIFT) ? p_fails : int(RESERVE_BACKOFF_MAX_SHIFT));
		for (int i = 0; i < pauses; i++) {
#if defined(__x86_64__) || defined(__i386__)
			__builtin_ia32_pause();
#endif
		}
	}

	// Reserves a record of p_size bytes and answers where it starts; *r_woke
	// tells whether this reservation cleared the consumer's SLEEPING bit.
	uint64_t _reserve(uint32_t p_size, bool *r_woke) {
		uint64_t c = cursor.load(std::memory_order_relaxed);
		for (int fails = 0;;) {
			const uint64_t pos = c & ~uint64_t(WORD_SIZE - 1);
			const uint32_t offset = uint32_t(pos & (COMMAND_MEM_SIZE - 1));
			const uint64_t start = offset + p_size > COMMAND_MEM_SIZE ? pos + (COMMAND_MEM_SIZE - offset) : pos;
			const uint64_t end = start + p_size;
			// (c may be stale, even behind read_pos: compared without
			// subtracting.)
			if (end > seen_read_pos.load(std::memory_order_acquire) + COMMAND_MEM_SIZE) {
				_wait_for_room(end);
				c = cursor.load(std::memory_order_relaxed);
				continue;
			}
			if (cursor.compare_exchange_weak(c, end, std::memory_order_acq_rel, std::memory_order_relaxed)) {
				*r_woke = (c & SLEEPING) != 0;
				const int cpu = current_cpu();
				if (producer_cpu.load(std::memory_order_relaxed) != cpu)
					producer_cpu.store(cpu, std::memory_order_relaxed);
				if (start != pos)
					_store_word(_at(pos), EXEC_PAD);
				return start;
			}
			_reserve_backoff(++fails);
		}
	}
	// Builds a command in a reserved record and publishes it.
	template <class C, class... P>
	void _push_command(P &&...p_args) {
		static_assert(alignof(C) <= WORD_SIZE, "records are 8-byte aligned");
		static_assert(_record_size<C>() <= COMMAND_MEM_SIZE / 4, "a record fits the ring many times over");
		bool woke;
		const uint64_t pos = _reserve(_record_size<C>(), &woke);
		uint8_t *at = _at(pos);
		new (at + WORD_SIZE) C(std::forward<P>(p_args)...);
		_store_word(at, uint64_t(uintptr_t(&C::exec)));
		if (woke)
			wake->post();
	}

	// The next published record at run_pos, stepping over pad words; 0
	// when there is none.
	uint64_t _next_exec();
	// Zeroes the run bytes from read_pos up to the cache line holding
	// p_pos (not into it: a producer may be writing the records there, and
	// the consumer polling its exec word) and publishes the new read_pos;
	// wakes a producer asleep for room (p_last: the end of a run).
	void _free_to(uint64_t p_pos, bool p_last);
	// Runs up to p_most published records from run_pos, freed in steps,
	// stopping at the first not published or starting at p_end or past;
	// answers how many ran (none while a command is running: the record at
	// run_pos is that one).
	int _run_records(uint64_t p_end, int p_most);
	// The calling thread is the consumer now.
	void _note_consumer();
	// Publishes the core the consumer runs on (consumer_cpu) and answers it.
	int _note_consumer_cpu();

	bool _is_consumer_thread() const { return consumer_id.load() == std::this_thread::get_id(); }
	// A blocking push on the consumer thread: run what is queued (unless a
	// command is running right now), then the call itself.
	void _prepare_inline_call();

public:
	void lock();
	void unlock();
	// Set before producers start (Thread::ServingWait): blocking pushes wake
	// the serving waits.
	void set_wakes_serving_waits(bool p_wakes) { wakes_serving_waits = p_wakes; }
	void wait_for_flush();
	// A free sync slot for a blocking push, taken before its command is
	// queued (sleeping in steps of wait_for_flush while all are taken).
	SyncSemaphore *_alloc_sync_sem();
	// Waits until the command holding the slot has run (spinning a little,
	// then sleeping), then frees the slot. The waiter frees it, not the
	// consumer: a slot freed right after the hand-over could be taken by
	// another producer whose wait would end on this answer.
	void _wait_sync(SyncSemaphore *p_ss);

	template <class T, class M, class... A>
	void push(T *p_instance, M p_method, A... p_args) {
		static_assert(sizeof...(A) <= 7, "at most seven arguments");
		_push_command<Command<T, M, void, false, A...>>(p_instance, p_method, nullptr, nullptr, std::move(p_args)...);
	}

	// The arguments followed by the result pointer.
	template <class T, class M, class... A>
	void push_and_ret(T *p_instance, M p_method, A... p_args_and_ret) {
		static_assert(sizeof...(A) >= 1 && sizeof...(A) <= 6, "zero to five arguments, then the result pointer");
		auto all = std::forward_as_tuple(p_args_and_ret...);
		_push_and_ret_impl(p_instance, p_method, std::get<sizeof...(A) - 1>(all), all,
				std::make_index_sequence<sizeof...(A) - 1>{});
	}

	template <class T, class M, class A1, class A2>
	void push_and_wait(T *p_instance, M p_method, A1 p_arg1, A2 p_arg2) {
		if (_is_consumer_thread()) {
			_prepare_inline_call();
			(p_instance->*p_method)(p_arg1, p_arg2);
			return;
		}
		SyncSemaphore *ss = _alloc_sync_sem();
		_push_command<Command<T, M, void, true, A1, A2>>(p_instance, p_method, ss, nullptr, std::move(p_arg1), std::move(p_arg2));
		if (wakes_serving_waits)
			Thread::wake_serving_waits();
		_wait_sync(ss);
	}

	// Consumer side, lock held: runs and destroys the next command; false
	// when none is published.
	bool flush_next();
	void wait_and_flush_one();
	void flush_all();

	// Runs what is published, under the lock, for the consumer thread while
	// that thread is kept from running commands (a thread holding the lock
	// across it); the caller does not become the consumer. Answers whether
	// any ran.
	bool flush_published_for_consumer();

	// Consumer side, lock not held: the same, without the lock, so a
	// thread holding it does not hold these up. For a queue with one
	// consumer thread only.
	bool run_next_unlocked();
	// Waits for a command (wait_for_command), then runs it.
	void wait_and_run_one_unlocked();
	// The same, then runs those published behind it too, p_most in all: a
	// consumer that is behind takes them in one go, and reads ahead.
	void wait_and_run_unlocked(int p_most);
	// Runs the commands queued before the call, not those queued while they
	// run (a producer that never stops cannot hold the consumer here).
	void run_queued_unlocked();
	// Returns once a command is published at the read position: at once
	// when there is one, else after a short spin or a sleep on the wake
	// semaphore, which the next push posts.
	void wait_for_command();

	explicit CommandQueueMT(bool p_sync);
	~CommandQueueMT();

private:
	template <class T, class M, class R, class Tuple, size_t... I>
	void _push_and_ret_impl(T *p_instance, M p_method, R *r_ret, Tuple &p_all, std::index_sequence<I...>) {
		if (_is_consumer_thread()) {
			_prepare_inline_call();
			*r_ret = (p_instance->*p_method)(std::get<I>(p_all)...);
			return;
		}
		using C = Command<T, M, R, true, std::decay_t<std::tuple_element_t<I, Tuple>>...>;
		SyncSemaphore *ss = _alloc_sync_sem();
		_push_command<C>(p_instance, p_method, ss, r_ret, std::decay_t<std::tuple_element_t<I, Tuple>>(std::get<I>(p_all))...);
		if (wakes_serving_waits)
			Thread::wake_serving_waits();
		_wait_sync(ss);
		if constexpr (sizeof...(I) == 1)
			_print_line_wait();
	}
};

#endif // ORVANE_CORE_COMMAND_QUEUE_MT_H
