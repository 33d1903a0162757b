#include "core/print_string.h"

#include "core/error_macros.h"
#include "core/os/mutex.h"
#include "core/os/os.h"

// Newest first; guarded by the global lock.
static PrintHandlerList *print_handler_list = nullptr;

void add_print_handler(PrintHandlerList *p_handler) {
	_global_lock();
	p_handler->next = print_handler_list;
	print_handler_list = p_handler;
	_global_unlock();
}

void remove_print_handler(PrintHandlerList *p_handler) {
	OS *os = OS::get_singleton();
	if (os) {
		os->print("pre-removing print handler...\n");
	}
	_global_lock();
	if (os) {
		os->print("removing print handler...\n");
	}
	PrintHandlerList *prev = nullptr;
	PrintHandlerList *l = print_handler_list;
	while (l) {
		if (l == p_handler) {
			if (os) {
				os->print("found\n");
			}
			if (prev) {
				prev->next = l->next;
			} else {
				print_handler_list = l->next;
			}
			break;
		}
		prev = l;
		l = l->next;
	}
	if (os) {
		os->print("print hanlder list is %p\n", (void *)print_handler_list);
	}
	// The lock is released before the check can return.
	_global_unlock();
	CHECK_COND(l == nullptr);
}

void print_line(String p_string) {
	if (!_print_line_enabled) {
		return;
	}
	OS *os = OS::get_singleton();
	if (os) {
		os->print("%s\n", p_string.utf8().get_data());
	}
	_global_lock();
	for (PrintHandlerList *l = print_handler_list; l; l = l->next) {
		l->callback(l->user_data, p_string);
	}
	_global_unlock();
}
