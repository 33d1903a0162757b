#ifndef ORVANE_MAIN_TESTS_TEST_STRING_H
#define ORVANE_MAIN_TESTS_TEST_STRING_H

class MainLoop;

namespace TestString {

// Runs the 28 string checks, printing each one's title, its lines and its
// verdict, then the totals. Returns no main loop: the program ends after the
// report. When a check failed the OS exit code becomes 1, so a script can
// tell a failed run from a passed one without reading the report.
MainLoop *test();

} // namespace TestString

#endif // ORVANE_MAIN_TESTS_TEST_STRING_H
