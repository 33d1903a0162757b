#pragma once

// The plain print path: print_line writes a line to standard output through
// the OS object and hands the text to every registered print handler (newest
// first, under the process-wide lock, so a handler may print again).

#include "core/ustring.h"

typedef void (*PrintHandlerFunc)(void *p_user_data, const String &p_string);

// One registered print callback. The registrant owns the record and must
// remove it before destroying it; the list only links it.
struct PrintHandlerList {
	PrintHandlerFunc callback = nullptr;
	void *user_data = nullptr;
	PrintHandlerList *next = nullptr;
};

void add_print_handler(PrintHandlerList *p_handler);
// Prints trace lines, and reports when the record is not registered.
void remove_print_handler(PrintHandlerList *p_handler);

// Nothing at all (no output, no handlers) while _print_line_enabled is false.
void print_line(String p_string);
