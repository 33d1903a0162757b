#include "core/command_queue_mt.h"

#include "core/print_string.h"

#include "core/os/os.h"

#include <chrono>

// Ring accounting, in bytes: a command of object size S takes
// COMMAND_HEADER + _padded(S). The header's first 4 bytes are the size word
// (0 = wrap marker); the rest keeps the object max-aligned.

void CommandQueueMT::_print_line_post() {
	print_line("post");
}

void CommandQueueMT::_print_line_wait() {
	print_line("wait");
}

void CommandQueueMT::_run_command(CommandBase *p_cmd) {
	p_cmd->run(p_cmd);
	SyncSemaphore *ss = p_cmd->ss;
	if (!ss)
		return;
	const bool print = p_cmd->print_post;
	ss->sem->post();
	if (print)
		_print_line_post();
}

void CommandQueueMT::_pushed() {
	unlock();
	if (sync)
		sync->post();
}

CommandQueueMT::SyncSemaphore *CommandQueueMT::_take_sync_sem() {
	lock();
	SyncSemaphore *ss = _alloc_sync_sem();
	unlock();
	return ss;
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
	// Called with the lock held; the lock is released while waiting so the
	// consumer, which frees slots, can run commands.
	while (true) {
		for (int i = 0; i < SYNC_SEMAPHORES; i++) {
			if (!sync_sems[i].in_use) {
				sync_sems[i].in_use = true;
				sync_sems[i].waiters++;
				return &sync_sems[i];
			}
		}
		unlock();
		wait_for_flush();
		lock();
	}
}

void CommandQueueMT::_wait_sync(SyncSemaphore *p_ss) {
	p_ss->sem->wait();
	lock();
	p_ss->in_use = false;
	unlock();
	p_ss->done();
}

uint8_t *CommandQueueMT::_try_allocate(uint32_t p_size) {
	uint32_t alloc_size = _padded(p_size) + COMMAND_HEADER;
	const uint32_t read_ptr = this->read_ptr.load(std::memory_order_acquire);

	if (write_ptr < read_ptr) {
		// Behind the reader: never catch up with it.
		if ((read_ptr - write_ptr) <= alloc_size)
			return nullptr;
	} else {
		// Ahead of (or level with) the reader: leave room for a wrap marker.
		if ((COMMAND_MEM_SIZE - write_ptr) < alloc_size + COMMAND_HEADER) {
			if (read_ptr == 0)
				return nullptr; // wrapping would bring write_ptr onto read_ptr
			*(uint32_t *)&command_mem[write_ptr] = 0;
			write_ptr = 0;
			if ((read_ptr - write_ptr) <= alloc_size)
				return nullptr;
		}
	}

	*(uint32_t *)&command_mem[write_ptr] = _padded(p_size);
	uint8_t *obj = &command_mem[write_ptr + COMMAND_HEADER];
	write_ptr += alloc_size;
	return obj;
}

uint8_t *CommandQueueMT::_allocate_and_lock(uint32_t p_size) {
	lock();
	uint8_t *mem;
	while (!(mem = _try_allocate(p_size))) {
		unlock();
		wait_for_flush();
		lock();
	}
	return mem;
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
	if (read_ptr == write_ptr)
		return false;

	uint32_t size = *(uint32_t *)&command_mem[read_ptr];
	if (size == 0) {
		// Wrap marker.
		read_ptr = 0;
		if (write_ptr == 0)
			return false;
		size = *(uint32_t *)&command_mem[read_ptr];
	}

	consumer_id.store(std::this_thread::get_id());
	CommandBase *cmd = reinterpret_cast<CommandBase *>(&command_mem[read_ptr + COMMAND_HEADER]);
	// read_ptr still points at the command while it runs, so producers
	// cannot reuse its memory.
	bool was_running = running_command;
	running_command = true;
	_run_command(cmd);
	running_command = was_running;
	_destroy_command(cmd);
	read_ptr += size + COMMAND_HEADER;
	return true;
}

CommandQueueMT::CommandBase *CommandQueueMT::_next_command(uint32_t p_end, uint32_t *r_size) {
	if (read_ptr == p_end)
		return nullptr;
	uint32_t size = *(uint32_t *)&command_mem[read_ptr];
	if (size == 0) {
		// Wrap marker.
		read_ptr = 0;
		if (read_ptr == p_end)
			return nullptr;
		size = *(uint32_t *)&command_mem[read_ptr];
	}
	*r_size = size;
	return reinterpret_cast<CommandBase *>(&command_mem[read_ptr + COMMAND_HEADER]);
}

bool CommandQueueMT::_run_next_unlocked(bool p_bounded, uint32_t p_end) {
	lock();
	uint32_t size = 0;
	CommandBase *cmd = _next_command(p_bounded ? p_end : write_ptr, &size);
	if (!cmd) {
		unlock();
		return false;
	}
	consumer_id.store(std::this_thread::get_id());
	unlock();

	// Producers only write between write_ptr and read_ptr, which still
	// points at this command.
	bool was_running = running_command;
	running_command = true;
	_run_command(cmd);
	_destroy_command(cmd);
	running_command = was_running;

	// The command is gone: producers may reuse its room.
	read_ptr.store(read_ptr.load(std::memory_order_relaxed) + size + COMMAND_HEADER, std::memory_order_release);
	return true;
}

bool CommandQueueMT::run_next_unlocked() {
	return _run_next_unlocked(false, 0);
}

void CommandQueueMT::wait_and_run_one_unlocked() {
	CHECK_COND(!sync);
	consumer_id.store(std::this_thread::get_id());
	sync->wait();
	_run_next_unlocked(false, 0);
}

void CommandQueueMT::run_queued_unlocked() {
	lock();
	uint32_t end = write_ptr;
	unlock();
	while (_run_next_unlocked(true, end)) {
	}
}

void CommandQueueMT::wait_and_flush_one() {
	CHECK_COND(!sync);
	consumer_id.store(std::this_thread::get_id());
	sync->wait();
	lock();
	flush_next();
	unlock();
}

void CommandQueueMT::flush_all() {
	CHECK_COND(sync);
	consumer_id.store(std::this_thread::get_id());
	lock();
	while (flush_next()) {
	}
	unlock();
}

CommandQueueMT::CommandQueueMT(bool p_sync) :
		consumer_id(std::thread::id()) {
	mutex = Mutex::create(true);
	for (int i = 0; i < SYNC_SEMAPHORES; i++) {
		sync_sems[i].sem = Semaphore::create();
		sync_sems[i].in_use = false;
	}
	sync = p_sync ? Semaphore::create() : nullptr;
}

CommandQueueMT::~CommandQueueMT() {
	// Commands still queued are destroyed without running; a producer
	// waiting on one of them is released.
	lock();
	while (read_ptr != write_ptr) {
		uint32_t size = *(uint32_t *)&command_mem[read_ptr];
		if (size == 0) {
			read_ptr = 0;
			continue;
		}
		CommandBase *cmd = reinterpret_cast<CommandBase *>(&command_mem[read_ptr + COMMAND_HEADER]);
		_abandon_command(cmd);
		_destroy_command(cmd);
		read_ptr += size + COMMAND_HEADER;
	}
	unlock();

	// Released producers are on their way out of the wait: let them leave
	// before their semaphores go.
	for (int i = 0; i < SYNC_SEMAPHORES; i++) {
		while (sync_sems[i].waiters.load() > 0)
			std::this_thread::yield();
	}

	if (sync)
		memdelete(sync);
	if (mutex)
		memdelete(mutex);
	for (int i = 0; i < SYNC_SEMAPHORES; i++) {
		if (sync_sems[i].sem)
			memdelete(sync_sems[i].sem);
	}
}
