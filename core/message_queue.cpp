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

void MessageQueue::_init(uint32_t p_buffer_size) {
	CHECK_COND(singleton!=__null);
	mutex = Mutex::create(true);
	buffer_end = 0;
	buffer_max_used = 0;
	singleton = this;
	buffer_size = p_buffer_size;
	if (buffer_size)
		buffer = memnew_arr(uint8_t, buffer_size);
	CHECK_COND(buffer && ((uintptr_t)buffer % alignof(Variant)) != 0);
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
	_init((uint32_t)kb * 1024);
}

MessageQueue::MessageQueue(uint32_t p_buffer_size) {
	_init(p_buffer_size);
}

MessageQueue::~MessageQueue() {
	if (singleton != this) {
		if (mutex)
			memdelete(mutex);
		return; // a refused second queue owns nothing else
	}
	uint32_t read_pos = 0;
	while (read_pos < buffer_end) {
		Message *message = (Message *)&buffer[read_pos];
		Variant *args = (Variant *)&buffer[read_pos + HEADER_SIZE];
		int argc = (message->type == MESSAGE_NOTIFICATION) ? 0 : message->args;
		for (int i = 0; i < argc; i++)
			args[i].~Variant();
		message->~Message();
		read_pos += HEADER_SIZE + VARIANT_SIZE * argc;
	}
	singleton = nullptr;
	if (buffer)
		memdelete_arr(buffer);
	if (mutex)
		memdelete(mutex);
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
	if ((buffer_end + room_needed) >= buffer_size) {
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
	if ((buffer_end + room_needed) >= buffer_size) {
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
	if ((buffer_end + room_needed) >= buffer_size) {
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
	uint32_t read_pos = 0;
	while (read_pos < buffer_end) {
		Message *message = (Message *)&buffer[read_pos];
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

	print_line("TOTAL BYTES: " + itos(buffer_end));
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
	buffer_max_used = buffer_end;
	full_reported = false;
	if (buffer_end == 0) {
		_unlock();
		return;
	}
	flushing = true;

	uint32_t read_pos = 0;
	while (read_pos < buffer_end) {
		// The records up to the end seen now run as one batch with the queue
		// unlocked: the buffer never moves and pushes only append behind that
		// end, so the batch is read without the lock. Taking it again shows
		// what was appended meanwhile, which runs as the next batch.
		uint32_t batch_end = buffer_end;
		_unlock();

		while (read_pos < batch_end) {
			Message *message = (Message *)&buffer[read_pos];
			Variant *args = (Variant *)&buffer[read_pos + HEADER_SIZE];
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

	buffer_end = 0;
	flushing = false;
	_unlock();
}
