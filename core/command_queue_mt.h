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
#include <type_traits>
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

	// A queued call. The consumer runs it through a plain function pointer
	// and, if its arguments need it, destroys it through a second one: a
	// kind of command costs one small function per signature, no virtual
	// table, type information or destructor set.
	struct CommandBase {
		void (*run)(CommandBase *p_cmd) = nullptr;
		void (*destroy)(CommandBase *p_cmd) = nullptr; // null: nothing to destroy
		// The slot of the producer waiting for this command, or null. It is
		// posted once the call has run, or when the queue is destroyed with
		// the call not run.
		SyncSemaphore *ss = nullptr;
		// A result call with one argument prints "post" once it has run.
		bool print_post = false;
	};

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

	// A call whose result, if any, is dropped (R = void) or written to *ret.
	template <class T, class M, class R, class... A>
	struct Command : public CommandBase {
		T *instance;
		M method;
		R *ret;
		CommandArgs<std::index_sequence_for<A...>, A...> args;

		Command(T *p_instance, M p_method, R *r_ret, SyncSemaphore *p_ss, A... p_args) :
				instance(p_instance), method(p_method), ret(r_ret), args(std::move(p_args)...) {
			run = &_run;
			if constexpr (!std::is_trivially_destructible_v<Command>)
				destroy = &_destroy;
			ss = p_ss;
			print_post = !std::is_void_v<R> && sizeof...(A) == 1;
		}
		static void _run(CommandBase *p_cmd) {
			Command *c = static_cast<Command *>(p_cmd);
			if constexpr (std::is_void_v<R>)
				c->args.call(c->instance, c->method);
			else
				*c->ret = c->args.call(c->instance, c->method);
		}
		static void _destroy(CommandBase *p_cmd) { static_cast<Command *>(p_cmd)->~Command(); }
	};

	// Runs a command the consumer has reached, then releases its producer.
	static void _run_command(CommandBase *p_cmd);
	// Releases the producer of a command that will never run.
	static void _abandon_command(CommandBase *p_cmd) {
		if (p_cmd->ss)
			p_cmd->ss->sem->post();
	}
	static void _destroy_command(CommandBase *p_cmd) {
		if (p_cmd->destroy)
			p_cmd->destroy(p_cmd);
	}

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
	// Room for a command of p_size bytes, with the lock taken; the caller
	// builds the command there, then calls _pushed.
	uint8_t *_allocate_and_lock(uint32_t p_size);

	// The lock taken by _allocate_and_lock is released and a sleeping
	// consumer woken.
	void _pushed();
	// A sync slot for a blocking push, taken under the lock.
	SyncSemaphore *_take_sync_sem();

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
		using C = Command<T, M, void, A...>;
		new (_allocate_and_lock(sizeof(C))) C(p_instance, p_method, nullptr, nullptr, std::move(p_args)...);
		_pushed();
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
		SyncSemaphore *ss = _take_sync_sem();
		using C = Command<T, M, void, A1, A2>;
		new (_allocate_and_lock(sizeof(C))) C(p_instance, p_method, nullptr, ss, std::move(p_arg1), std::move(p_arg2));
		_pushed();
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
		using C = Command<T, M, R, std::decay_t<std::tuple_element_t<I, Tuple>>...>;
		SyncSemaphore *ss = _take_sync_sem();
		new (_allocate_and_lock(sizeof(C))) C(p_instance, p_method, r_ret, ss, std::decay_t<std::tuple_element_t<I, Tuple>>(std::get<I>(p_all))...);
		_pushed();
		_wait_sync(ss);
		if constexpr (sizeof...(I) == 1)
			_print_line_wait();
	}
};

#endif // ORVANE_CORE_COMMAND_QUEUE_MT_H
