#include "core/message_queue.h"

#include "core/map.h"
#include "core/print_string.h"

#include "core/globals.h"

#include <new>

MessageQueue *MessageQueue::singleton = nullptr;

// Every record header and Variant starts on a multiple of alignof(Variant);
// the buffer itself comes from the static allocator, which aligns at least
// that much (checked in _init).
static constexpr uint32_t _align_up(uint32_t p_size, uint32_t p_align) {
	return (p_size + p_align - 1) & ~(p_align - 1);
}
#define HEADER_SIZE MessageQueue::_header_size()
static constexpr uint32_t VARIANT_SIZE = _align_up(sizeof(Variant), alignof(Variant));

uint32_t constexpr MessageQueue::_header_size() {
	return _align_up(sizeof(Message), alignof(Variant));
}

void MessageQueue::_init(uint32_t p_buffer_size, uint32_t p_max_blocks) {
	CHECK_COND(singleton!=__null);
	mutex = Mutex::create(true);
	buffer_end = 0;
	buffer_max_used = 0;
	singleton = this;
	buffer_size = p_buffer_size;
	max_blocks = MAX(p_max_blocks, 1u);
	if (buffer_size) {
		buffer = memnew_arr(uint8_t, buffer_size);
	}
	CHECK_COND(buffer && ((uintptr_t)buffer % alignof(Variant)) != 0);
	if (buffer) {
		blocks = memnew_arr(uint8_t *, max_blocks);
		block_ends = memnew_arr(uint32_t, max_blocks);
		for (uint32_t i = 0; i < max_blocks; i++) {
			blocks[i] = nullptr;
			block_ends[i] = 0;
		}
		blocks[0] = buffer;
	}
}

MessageQueue::MessageQueue() {
	int64_t kb = DEFAULT_QUEUE_SIZE_KB;
#ifdef GLOBAL_DEF // the settings store defines it once it holds settings
	kb = (int64_t)GLOBAL_DEF("core/message_queue_size_kb", DEFAULT_QUEUE_SIZE_KB);
#endif
	// The size comes from the project file: a value that is not positive, or
	// whose byte count does not fit the 32-bit buffer size, would wrap into a
	// nonsense allocation.
	if (kb <= 0 || kb > (int64_t)(UINT32_MAX / 1024)) {
		PRINT_ERROR(String("Invalid message queue size " + itos(kb) + " KiB, using " + itos(DEFAULT_QUEUE_SIZE_KB) + "."));
		kb = DEFAULT_QUEUE_SIZE_KB;
	}
	_init((uint32_t)kb * 1024, MAX_BLOCKS);
}

MessageQueue::MessageQueue(uint32_t p_buffer_size, uint32_t p_max_blocks) {
	_init(p_buffer_size, p_max_blocks);
}

MessageQueue::~MessageQueue() {
	if (singleton != this) {
		if (mutex)
			memdelete(mutex);
		return; // a refused second queue owns nothing else
	}
	for (uint32_t b = 0; buffer && b <= block; b++) {
		uint32_t read_pos = 0;
		const uint32_t end = _block_end(b);
		while (read_pos < end) {
			Message *message = (Message *)&blocks[b][read_pos];
			Variant *args = (Variant *)&blocks[b][read_pos + HEADER_SIZE];
			int argc = (message->type == MESSAGE_NOTIFICATION) ? 0 : message->args;
			for (int i = 0; i < argc; i++)
				args[i].~Variant();
			message->~Message();
			read_pos += HEADER_SIZE + VARIANT_SIZE * argc;
		}
	}
	singleton = nullptr;
	if (blocks) {
		for (uint32_t b = 0; b < max_blocks; b++) {
			if (blocks[b])
				memdelete_arr(blocks[b]);
		}
		memdelete_arr(blocks);
		memdelete_arr(block_ends);
	}
	if (mutex)
		memdelete(mutex);
}

// With the lock held: true when a record of p_room bytes fits the block in
// use or a next block (which then takes new records). Never fills a block to
// its last byte.
bool MessageQueue::_make_room(uint32_t p_room) {
	if ((buffer_end + p_room) < buffer_size) {
		return true;
	}
	if (!buffer || block + 1 >= max_blocks || p_room >= buffer_size) {
		return false;
	}
	if (!blocks[block + 1]) {
		blocks[block + 1] = memnew_arr(uint8_t, buffer_size);
		if (!blocks[block + 1]) {
			return false;
		}
	}
	// The flush reads this end without the lock once it has seen the next
	// block begin: the block is full for good now.
	block_ends[block] = buffer_end;
	used_before += buffer_end;
	block++;
	buffer = blocks[block];
	buffer_end = 0;
	return true;
}

String MessageQueue::_target_type(uint32_t p_id) const {
	Object *obj = ObjectDB::get_instance(p_id);
	return obj ? obj->get_type() : String();
}

Error MessageQueue::push_call(uint32_t p_id, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2,
		const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	_lock();

	const Variant *argptr[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	int args = 0;
	for (int i = 4; i >= 0; i--) {
		if (argptr[i]->get_type() != Variant::NIL) {
			args = i + 1; // runs to the last non-Nil argument
			break;
		}
	}

	uint32_t room_needed = HEADER_SIZE + VARIANT_SIZE * args;
	if (!_make_room(room_needed)) {
		if (full_reported) {
			_unlock();
			return ERR_OUT_OF_MEMORY; // reported at the first refusal since the last flush
		}
		full_reported = true;
		print_line("failed method: " + _target_type(p_id) + ":" + String(p_method) + " target ID: " + itos(p_id));
		_unlock();
		CHECK_COND_V((buffer_end+room_needed) >= buffer_size, ERR_OUT_OF_MEMORY);
		return ERR_OUT_OF_MEMORY;
	}

	Message *msg = new (&buffer[buffer_end]) Message;
	msg->args = args;
	msg->instance_ID = p_id;
	msg->target = p_method;
	msg->type = MESSAGE_CALL;
	buffer_end += HEADER_SIZE;
	for (int i = 0; i < args; i++) {
		new (&buffer[buffer_end]) Variant(*argptr[i]);
		buffer_end += VARIANT_SIZE;
	}

	_unlock();
	return OK;
}

Error MessageQueue::push_set(uint32_t p_id, const StringName &p_prop, const Variant &p_value) {
	_lock();

	uint32_t room_needed = HEADER_SIZE + VARIANT_SIZE;
	if (!_make_room(room_needed)) {
		if (full_reported) {
			_unlock();
			return ERR_OUT_OF_MEMORY; // reported at the first refusal since the last flush
		}
		full_reported = true;
		print_line("failed set: " + _target_type(p_id) + ":" + String(p_prop) + " target ID: " + itos(p_id));
		_unlock();
		CHECK_COND_V((buffer_end+room_needed) >= buffer_size, ERR_OUT_OF_MEMORY);
		return ERR_OUT_OF_MEMORY;
	}

	Message *msg = new (&buffer[buffer_end]) Message;
	msg->args = 1;
	msg->instance_ID = p_id;
	msg->target = p_prop;
	msg->type = MESSAGE_SET;
	buffer_end += HEADER_SIZE;
	new (&buffer[buffer_end]) Variant(p_value);
	buffer_end += VARIANT_SIZE;

	_unlock();
	return OK;
}

Error MessageQueue::push_notification(uint32_t p_id, int p_notification) {
	_lock();

	if (p_notification < 0) {
		_unlock();
		CHECK_COND_V(p_notification<0, ERR_INVALID_PARAMETER);
	}

	uint32_t room_needed = HEADER_SIZE;
	if (!_make_room(room_needed)) {
		if (full_reported) {
			_unlock();
			return ERR_OUT_OF_MEMORY; // reported at the first refusal since the last flush
		}
		full_reported = true;
		print_line("failed notification: " + itos(p_notification) + " target ID: " + itos(p_id));
		_unlock();
		CHECK_COND_V((buffer_end+room_needed) >= buffer_size, ERR_OUT_OF_MEMORY);
		return ERR_OUT_OF_MEMORY;
	}

	Message *msg = new (&buffer[buffer_end]) Message;
	msg->type = MESSAGE_NOTIFICATION;
	msg->instance_ID = p_id;
	msg->args = (int16_t)p_notification; // numbers above 32767 arrive negative
	buffer_end += HEADER_SIZE;

	_unlock();
	return OK;
}

void MessageQueue::statistics() {
	Map<StringName, int> set_count;
	Map<int, int> notify_count;
	Map<StringName, int> call_count;
	int null_count = 0;

	_lock();
	for (uint32_t b = 0; buffer && b <= block; b++) {
	uint32_t read_pos = 0;
	const uint32_t end = _block_end(b);
	while (read_pos < end) {
		Message *message = (Message *)&blocks[b][read_pos];
		Object *target = ObjectDB::get_instance(message->instance_ID);
		if (target) {
			switch (message->type) {
				case MESSAGE_CALL:
					call_count[message->target]++;
					break;
				case MESSAGE_NOTIFICATION:
					notify_count[message->args]++;
					break;
				case MESSAGE_SET:
					set_count[message->target]++;
					break;
			}
		} else {
			null_count++;
		}
		read_pos += HEADER_SIZE;
		if (message->type != MESSAGE_NOTIFICATION)
			read_pos += VARIANT_SIZE * message->args;
	}
	}

	print_line("TOTAL BYTES: " + itos(used_before + buffer_end));
	print_line("NULL count: " + itos(null_count));
	for (Map<StringName, int>::Element *E = set_count.front(); E; E = E->next())
		print_line("SET " + String(E->key()) + ": " + itos(E->get()));
	for (Map<StringName, int>::Element *E = call_count.front(); E; E = E->next())
		print_line("CALL " + String(E->key()) + ": " + itos(E->get()));
	for (Map<int, int>::Element *E = notify_count.front(); E; E = E->next())
		print_line("NOTIFY " + itos(E->key()) + ": " + itos(E->get()));
	_unlock();
}

void MessageQueue::flush() {
	if (flushing)
		return; // re-entered from a record: the outer flush runs what follows

	_lock();
	buffer_max_used = used_before + buffer_end;
	full_reported = false;
	if (buffer_max_used == 0) {
		_unlock();
		return;
	}
	flushing = true;

	uint32_t read_block = 0;
	uint32_t read_pos = 0;
	while (read_block < block || read_pos < buffer_end) {
		// The records up to the end seen now run as one batch with the queue
		// unlocked: blocks never move and pushes only append behind that
		// end, so the batch is read without the lock. Taking it again shows
		// what was appended meanwhile, which runs as the next batch.
		const uint32_t batch_block = block;
		const uint32_t batch_end = buffer_end;
		_unlock();

		while (read_block < batch_block || read_pos < batch_end) {
			const uint32_t end = read_block < batch_block ? block_ends[read_block] : batch_end;
			if (read_pos >= end) {
				read_block++;
				read_pos = 0;
				continue;
			}
			uint8_t *data = blocks[read_block];
			Message *message = (Message *)&data[read_pos];
			Variant *args = (Variant *)&data[read_pos + HEADER_SIZE];
			Object *target = ObjectDB::get_instance(message->instance_ID);
			int argc = (message->type == MESSAGE_NOTIFICATION) ? 0 : message->args;

			if (target) {
				switch (message->type) {
					case MESSAGE_CALL: {
						// As the five-argument call: the list ends at the first Nil.
						const Variant *argptrs[5];
						int passed = 0;
						while (passed < argc && args[passed].get_type() != Variant::NIL) {
							argptrs[passed] = &args[passed];
							passed++;
						}
						Variant::CallError ce;
						target->call(message->target, argptrs, passed, ce);
					} break;
					case MESSAGE_NOTIFICATION: {
						target->notification(message->args);
					} break;
					case MESSAGE_SET: {
						target->set(message->target, args[0]);
					} break;
				}
			}

			for (int i = 0; i < argc; i++)
				args[i].~Variant();
			message->~Message();
			read_pos += HEADER_SIZE + VARIANT_SIZE * argc;
		}

		_lock();
	}

	block = 0;
	buffer = blocks[0];
	buffer_end = 0;
	used_before = 0;
	flushing = false;
	_unlock();
}
