#ifndef ORVANE_MAIN_TESTS_TEST_MAIN_H
#define ORVANE_MAIN_TESTS_TEST_MAIN_H

// The built-in test programs, run with "-test <name>".

#include "core/list.h"
#include "core/ustring.h"

class MainLoop;

// The test names shown in the help text; null-terminated.
const char **tests_get_names();

// Whether the name chooses a built-in test (the names of the help text and
// the others).
bool test_is_known(const String &p_test);

// The main loop of the named test, or null when the name is not one of the
// built-in tests (or the test ran to completion without a main loop).
MainLoop *test_main(const String &p_test, const List<String> &p_args);

#endif // ORVANE_MAIN_TESTS_TEST_MAIN_H
