#ifndef ORVANE_CORE_COMMAND_QUEUE_MT_H
#define ORVANE_CORE_COMMAND_QUEUE_MT_H

// CommandQueueMT: member-function calls carried from producer threads to one
// consumer thread.
//
// The ring (COMMAND_MEM_SIZE bytes) holds commands one after the other, each
// as a 32-bit size word (the object's size, the word not counted) followed by
// the command object, constructed in place and destroyed in place after its
// call. A size word of 0 is a wrap marker: the next command starts at offset
// 0. The ring is empty when read_ptr == write_ptr, so a producer never moves
// write_ptr onto read_ptr; every command leaves room for a wrap marker behind
// it. Producers and the consumer meet only under the recursive lock; commands
// run with the lock held.
//
// A caller that needs a result (push_and_ret) or the effect (push_and_wait)
// takes one of SYNC_SEMAPHORES slots and sleeps on its semaphore until the
// consumer has run the command. A blocking push made by the consumer thread
// itself would wait for itself forever: it runs the call inline instead.
//
// Destruction: commands still queued are destroyed without running, and the
// producers waiting for one of them are released (a result stays unwritten).
// That is all the destructor can do for producers: a push that has not queued
// its command yet (one still waiting for room or for a sync slot, or one that
// starts after destruction began) touches the queue's memory, so the owner
// must destroy the queue only once every push has either returned or queued
// its command.

#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/typedefs.h"

#include <atomic>
#include <new>
#include <thread>
#include <tuple>
#include <utility>

class CommandQueueMT {
	struct SyncSemaphore {
		Semaphore *sem = nullptr;
		bool in_use = false;
		// The producer holding this slot, from taking it until it has
		// left its wait; the destructor lets it leave before it deletes
		// the semaphore.
		std::atomic<int> waiters{ 0 };

		// Decremented by the producer once it is done with the slot.
		void done() { waiters--; }
	};

	struct CommandBase {
		virtual void call() = 0;
		// Releases a waiting producer without running the call (queue
		// destruction); plain commands have nobody waiting.
		virtual void abandon() {}
		virtual ~CommandBase() {}
	};

	template <class T, class M, class... A>
	struct Command : public CommandBase {
		T *instance;
		M method;
		std::tuple<A...> args;

		Command(T *p_instance, M p_method, A... p_args) :
				instance(p_instance), method(p_method), args(std::move(p_args)...) {}
		void call() override {
			std::apply([this](auto &...a) { (instance->*method)(a...); }, args);
		}
	};

	template <class T, class M, class R, class... A>
	struct CommandRet : public CommandBase {
		T *instance;
		M method;
		std::tuple<A...> args;
		R *ret;
		SyncSemaphore *ss;

		CommandRet(T *p_instance, M p_method, R *r_ret, SyncSemaphore *p_ss, A... p_args) :
				instance(p_instance), method(p_method), args(std::move(p_args)...), ret(r_ret), ss(p_ss) {}
		void call() override {
			*ret = std::apply([this](auto &...a) { return (instance->*method)(a...); }, args);
			ss->sem->post();
			if constexpr (sizeof...(A) == 1)
				CommandQueueMT::_print_line_post();
		}
		void abandon() override { ss->sem->post(); }
	};

	template <class T, class M, class... A>
	struct CommandSync : public CommandBase {
		T *instance;
		M method;
		std::tuple<A...> args;
		SyncSemaphore *ss;

		CommandSync(T *p_instance, M p_method, SyncSemaphore *p_ss, A... p_args) :
				instance(p_instance), method(p_method), args(std::move(p_args)...), ss(p_ss) {}
		void call() override {
			std::apply([this](auto &...a) { (instance->*method)(a...); }, args);
			ss->sem->post();
		}
		void abandon() override { ss->sem->post(); }
	};

	enum {
		COMMAND_MEM_SIZE_KB = 256,
		COMMAND_MEM_SIZE = COMMAND_MEM_SIZE_KB * 1024,
		SYNC_SEMAPHORES = 8,
		WORD_SIZE = 4, // the size word in front of every command
	};

	alignas(std::max_align_t) uint8_t command_mem[COMMAND_MEM_SIZE];
	// Written by the consumer alone: under the lock when it wraps to 0, and
	// without it when it moves past a command run unlocked (it only grows
	// then, so a producer reading it under the lock sees at most more room).
	std::atomic<uint32_t> read_ptr{ 0 };
	uint32_t write_ptr = 0;
	SyncSemaphore sync_sems[SYNC_SEMAPHORES];
	Mutex *mutex = nullptr;
	Semaphore *sync = nullptr; // wake semaphore of a sleeping consumer

	// The thread running commands right now, and whether it is inside one.
	std::atomic<std::thread::id> consumer_id;
	bool running_command = false;

	static void _print_line_post();
	static void _print_line_wait();

	// Locates the next command (lock held), stepping over a wrap marker;
	// null when read_ptr has reached p_end.
	CommandBase *_next_command(uint32_t p_end, uint32_t *r_size);
	bool _run_next_unlocked(bool p_bounded, uint32_t p_end);

	// Command objects are padded so that every size word and object stays
	// aligned for what it holds.
	static constexpr uint32_t _padded(uint32_t p_size) {
		return (p_size + (alignof(std::max_align_t) - 1)) & ~(uint32_t)(alignof(std::max_align_t) - 1);
	}

	// Finds room for an object of p_size bytes (lock held) and answers where
	// to construct it, or null when the ring has no room.
	uint8_t *_try_allocate(uint32_t p_size);
	void _wait_for_room_and_lock(uint32_t p_size, uint8_t **r_mem);

	template <class C, class... P>
	C *_push_command(P &&...p_params) {
		uint8_t *mem;
		_wait_for_room_and_lock(sizeof(C), &mem);
		return new (mem) C(std::forward<P>(p_params)...);
	}

	bool _is_consumer_thread() const { return consumer_id.load() == std::this_thread::get_id(); }
	// A blocking push on the consumer thread: run what is queued (unless a
	// command is running right now), then the call itself.
	void _prepare_inline_call();

public:
	enum {
		// Room in front of every command: the size word, padded.
		COMMAND_HEADER = 16,
	};

	void lock();
	void unlock();
	void wait_for_flush();
	SyncSemaphore *_alloc_sync_sem();
	// Sleeps until the command holding the slot has run, then frees the
	// slot. The waiter frees it, not the consumer: a slot freed right after
	// the post could be taken by another producer whose wait would eat this
	// post and read its result before it exists.
	void _wait_sync(SyncSemaphore *p_ss);

	template <class T, class M, class... A>
	void push(T *p_instance, M p_method, A... p_args) {
		static_assert(sizeof...(A) <= 7, "at most seven arguments");
		_push_command<Command<T, M, A...>>(p_instance, p_method, std::move(p_args)...);
		unlock();
		if (sync)
			sync->post();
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
		lock();
		SyncSemaphore *ss = _alloc_sync_sem();
		unlock();
		_push_command<CommandSync<T, M, A1, A2>>(p_instance, p_method, ss, std::move(p_arg1), std::move(p_arg2));
		unlock();
		if (sync)
			sync->post();
		_wait_sync(ss);
	}

	// Consumer side, lock held: runs and destroys the next command; false
	// when the ring is empty.
	bool flush_next();
	void wait_and_flush_one();
	void flush_all();

	// Consumer side, lock not held: the same, but the command runs (and is
	// destroyed) with the lock released, so producers keep queuing while a
	// long command runs. Its memory stays reserved meanwhile: read_ptr moves
	// past it only afterwards. For a queue with one consumer thread only.
	bool run_next_unlocked();
	// Waits on the wake semaphore, then runs the next command, if any.
	void wait_and_run_one_unlocked();
	// Runs the commands queued before the call, not those queued while they
	// run (a producer that never stops cannot hold the consumer here).
	void run_queued_unlocked();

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
		using C = CommandRet<T, M, R, std::decay_t<std::tuple_element_t<I, Tuple>>...>;
		lock();
		SyncSemaphore *ss = _alloc_sync_sem();
		unlock();
		_push_command<C>(p_instance, p_method, r_ret, ss, std::decay_t<std::tuple_element_t<I, Tuple>>(std::get<I>(p_all))...);
		unlock();
		if (sync)
			sync->post();
		_wait_sync(ss);
		if constexpr (sizeof...(I) == 1)
			_print_line_wait();
	}
};

#endif // ORVANE_CORE_COMMAND_QUEUE_MT_H
