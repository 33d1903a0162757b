#pragma once

// The one path by which broken preconditions are reported.
//
// A check never throws and never stops the process: it builds its report text
// at compile time from the source text of its arguments, hands it with the bare
// function name, the source path (relative to the source root) and the line to
// `_err_print_error`, and then returns a neutral value, continues or breaks.
//
// A detail text stored by `EXPLAIN` is pending until the next check: a failing
// check carries it in its report, a passing check drops it. Every check but
// `EXPLAIN` leaves `_err_error_exists` false.
//
// Error handlers receive every report after the OS object has printed it; they
// are called newest first while the process-wide lock is held, so a handler may
// itself report or print (the lock is recursive).

#include "core/typedefs.h"

#include <cstdint>
#include <type_traits>

class String;

// Kind of a report; the OS object takes it as its own `OS::ErrorType`.
enum ErrorHandlerType {
	HANDLER_TYPE_ERROR = 0, // every check, PRINT_ERROR
	HANDLER_TYPE_WARNING = 1, // PRINT_WARNING
	HANDLER_TYPE_SCRIPT = 2, // errors raised by script code
};

typedef void (*ErrorHandlerFunc)(void *p_user_data, const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_detail, ErrorHandlerType p_type);

// One registered error callback. The registrant owns the record and must
// remove it before destroying it; the list only links it.
struct ErrorHandlerList {
	ErrorHandlerFunc callback = nullptr;
	void *user_data = nullptr;
	ErrorHandlerList *next = nullptr;
};

void add_error_handler(ErrorHandlerList *p_handler);
void remove_error_handler(ErrorHandlerList *p_handler);

void _err_set_last_error(const char *p_err);
void _err_clear_last_error();
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, ErrorHandlerType p_type = HANDLER_TYPE_ERROR);
// Reports a text built at run time (the UTF-8 form of the string).
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, ErrorHandlerType p_type = HANDLER_TYPE_ERROR);

// True while a detail text set by EXPLAIN waits for the next report of the same
// thread. One flag per thread: otherwise a check passing on another thread (the
// audio thread runs thousands a second) would drop the detail between the
// EXPLAIN and its report. The text itself is the OS object's one last-error
// text.
extern __thread bool _err_error_exists;

// Gate of `print_line` ("-quiet", "application/disable_stdout") and of the
// platform's error print ("application/disable_stderr"); true at start.
extern bool _print_line_enabled;
extern bool _print_error_enabled;

// A passing check drops a pending detail of its own thread.
_ALWAYS_INLINE_ void _err_clear_pending() {
	_err_error_exists = false;
}

// Index test that accepts any integer types without sign-compare warnings.
template <class I, class S>
_ALWAYS_INLINE_ bool _err_index_out_of_range(I p_index, S p_size) {
	if constexpr (std::is_signed<I>::value) {
		if (p_index < 0) {
			return true;
		}
	}
	if constexpr (std::is_signed<S>::value) {
		if (p_size <= 0) {
			return true;
		}
	}
	return (uint64_t)p_index >= (uint64_t)p_size;
}

#define _ERR_UNLIKELY(m_cond) __builtin_expect(!!(m_cond), 0)

#define CHECK_COND(m_cond)                                                                        \
	do {                                                                                          \
		if (_ERR_UNLIKELY(m_cond)) {                                                              \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " #m_cond " ' is true."); \
			return;                                                                               \
		}                                                                                         \
		_err_clear_pending();                                                                     \
	} while (0)

#define CHECK_COND_V(m_cond, m_retval)                                                                                   \
	do {                                                                                                                 \
		if (_ERR_UNLIKELY(m_cond)) {                                                                                     \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " #m_cond " ' is true. returned: " #m_retval); \
			return m_retval;                                                                                             \
		}                                                                                                                \
		_err_clear_pending();                                                                                            \
	} while (0)

// The same check for element accessors on hot paths: it leaves the pending
// detail alone when it passes. Reading the shared flag on every element access
// would cost a memory read the compiler may not hoist out of loops, and an
// element read inside another check's condition must not drop that check's
// detail either.
#define CHECK_COND_V_ACCESS(m_cond, m_retval)                                                                            \
	do {                                                                                                                 \
		if (_ERR_UNLIKELY(m_cond)) {                                                                                     \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " #m_cond " ' is true. returned: " #m_retval); \
			return m_retval;                                                                                             \
		}                                                                                                                \
	} while (0)

#define CHECK_INDEX(m_index, m_size)                                                                            \
	do {                                                                                                        \
		if (_ERR_UNLIKELY(_err_index_out_of_range((m_index), (m_size)))) {                                      \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Index " #m_index " out of size (" #m_size ")."); \
			return;                                                                                             \
		}                                                                                                       \
		_err_clear_pending();                                                                                   \
	} while (0)

#define CHECK_INDEX_V(m_index, m_size, m_retval)                                                                \
	do {                                                                                                        \
		if (_ERR_UNLIKELY(_err_index_out_of_range((m_index), (m_size)))) {                                      \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Index " #m_index " out of size (" #m_size ")."); \
			return m_retval;                                                                                    \
		}                                                                                                       \
		_err_clear_pending();                                                                                   \
	} while (0)

#define CHECK_NULL(m_param)                                                                        \
	do {                                                                                           \
		if (_ERR_UNLIKELY(!(m_param))) {                                                           \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Parameter ' " #m_param " ' is null."); \
			return;                                                                                \
		}                                                                                          \
		_err_clear_pending();                                                                      \
	} while (0)

#define CHECK_NULL_V(m_param, m_retval)                                                            \
	do {                                                                                           \
		if (_ERR_UNLIKELY(!(m_param))) {                                                           \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Parameter ' " #m_param " ' is null."); \
			return m_retval;                                                                       \
		}                                                                                          \
		_err_clear_pending();                                                                      \
	} while (0)

// The loop forms cannot be wrapped in do/while: their continue and break must
// reach the caller's loop.
#define CHECK_CONTINUE(m_cond)                                                                                 \
	if (_ERR_UNLIKELY(m_cond)) {                                                                               \
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " #m_cond " ' is true. Continuing..:"); \
		continue;                                                                                              \
	} else                                                                                                     \
		_err_clear_pending()

#define CHECK_BREAK(m_cond)                                                                                  \
	if (_ERR_UNLIKELY(m_cond)) {                                                                             \
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " #m_cond " ' is true. Breaking..:"); \
		break;                                                                                               \
	} else                                                                                                   \
		_err_clear_pending()

#define FAIL_NOW()                                                                   \
	do {                                                                             \
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Method/Function Failed."); \
		_err_error_exists = false;                                                   \
		return;                                                                      \
	} while (0)

#define FAIL_NOW_V(m_retval)                                                                                 \
	do {                                                                                                     \
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Method/Function Failed, returning: " #m_retval); \
		_err_error_exists = false;                                                                           \
		return m_retval;                                                                                     \
	} while (0)

#define PRINT_ERROR(m_text)                                     \
	do {                                                        \
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, m_text); \
		_err_error_exists = false;                              \
	} while (0)

#define PRINT_WARNING(m_text)                                                         \
	do {                                                                              \
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, m_text, HANDLER_TYPE_WARNING); \
		_err_error_exists = false;                                                    \
	} while (0)

// Stores the UTF-8 form of a String (or 8-bit text) as the detail of the next
// report. Needs "core/ustring.h" where it is used with a String. An 8-bit
// text of 7-bit characters only is its own UTF-8 form, stored without a
// String made of it: setters explain their checks on every call.
void _err_explain(const char *p_text);
template <class T, class S = String> // S: String, complete where it is used
void _err_explain(const T &p_text) {
	_err_set_last_error(S(p_text).utf8().get_data());
}
#define EXPLAIN(m_text)                                        \
	do {                                                       \
		_err_explain(m_text);                                  \
		_err_error_exists = true;                              \
	} while (0)
