#ifndef ORVANE_CORE_MESSAGE_QUEUE_H
#define ORVANE_CORE_MESSAGE_QUEUE_H

// MessageQueue: the process-wide buffer of deferred work.
//
// Records lie one after the other from the start of a block:
//
//   Message header (instance ID u32, target StringName, kind i16, count i16)
//   padded to a multiple of alignof(Variant), then `count` Variants
//
// so every header and every Variant starts aligned for what it holds. A
// record that does not fit the block in use starts the next block, up to a
// bound; blocks never move, and the ones made by a burst are kept for the
// next. A queue made from the settings takes blocks of
// "core/message_queue_size_kb" and at most MAX_BLOCKS of them: a burst such
// as 100,000 controls entering at once (a redraw and a minimum-size update
// each) fits, while a deferred call that keeps queuing itself still stops at
// the bound, refused. The
// name and arguments are live values owned by the queue from the push until
// the flush (or the queue's destruction) destroys them. Records name their
// target by instance ID: a target freed before the flush is skipped.
//
// A flush takes the lock once per batch (the records queued when it looks),
// never while a record runs, so the code a record runs (and other threads)
// may push: new records are appended and run as a later batch of the same
// flush. A flush re-entered from a record returns at once.

#include "core/object.h"
#include "core/os/mutex.h"

class MessageQueue {
	enum {
		DEFAULT_QUEUE_SIZE_KB = 1024,
		MAX_BLOCKS = 64,
	};

	enum MessageKind {
		MESSAGE_CALL = 0,
		MESSAGE_NOTIFICATION = 1,
		MESSAGE_SET = 2,
	};

	struct Message {
		uint32_t instance_ID;
		StringName target; // method, property, or empty for a notification
		int16_t type;
		int16_t args; // call: argument count; set: 1; notification: its number
	};

	static constexpr uint32_t _header_size();

	Mutex *mutex = nullptr;
	uint8_t *buffer = nullptr; // the block taking new records
	uint32_t buffer_end = 0; // bytes in use in that block
	uint32_t buffer_max_used = 0; // bytes in use at the start of the last flush
	uint32_t buffer_size = 0; // bytes per block
	uint8_t **blocks = nullptr; // max_blocks slots; made blocks are kept
	uint32_t *block_ends = nullptr; // bytes in use of each block before `buffer`
	uint32_t max_blocks = 1;
	uint32_t block = 0; // index of `buffer`
	uint32_t used_before = 0; // bytes in use in the blocks before `buffer`
	bool flushing = false;
	bool full_reported = false; // a refusal was reported since the last flush

	static MessageQueue *singleton;

	void _lock() {
		if (mutex)
			mutex->lock();
	}
	void _unlock() {
		if (mutex)
			mutex->unlock();
	}
	void _init(uint32_t p_buffer_size, uint32_t p_max_blocks);
	bool _make_room(uint32_t p_room);
	uint32_t _block_end(uint32_t p_block) const { return p_block == block ? buffer_end : block_ends[p_block]; }
	String _target_type(uint32_t p_id) const;

public:
	static MessageQueue *get_singleton() { return singleton; }

	Error push_call(uint32_t p_id, const StringName &p_method, const Variant &p_arg1 = Variant(),
			const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(),
			const Variant &p_arg5 = Variant());
	Error push_set(uint32_t p_id, const StringName &p_prop, const Variant &p_value);
	Error push_notification(uint32_t p_id, int p_notification);

	Error push_call(Object *p_object, const StringName &p_method, const Variant &p_arg1 = Variant(),
			const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(),
			const Variant &p_arg5 = Variant()) {
		return push_call(p_object->get_instance_ID(), p_method, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
	}
	Error push_set(Object *p_object, const StringName &p_prop, const Variant &p_value) {
		return push_set(p_object->get_instance_ID(), p_prop, p_value);
	}
	Error push_notification(Object *p_object, int p_notification) {
		return push_notification(p_object->get_instance_ID(), p_notification);
	}

	void statistics();
	void flush();
	uint32_t get_max_buffer_usage() const { return buffer_max_used; }
	void print() {}

	// Blocks of "core/message_queue_size_kb" (default 1024), MAX_BLOCKS of them at most.
	MessageQueue();
	// p_max_blocks blocks of p_buffer_size bytes at most (by default one: a
	// queue of exactly that size), for embedders and tests.
	explicit MessageQueue(uint32_t p_buffer_size, uint32_t p_max_blocks = 1);
	~MessageQueue();
};

#endif // ORVANE_CORE_MESSAGE_QUEUE_H
