/*
 * Declares the factory for the interactive two-cylinder contact test.
 */
#ifndef ORVANE_MAIN_TESTS_TEST_MISC_H
#define ORVANE_MAIN_TESTS_TEST_MISC_H

class MainLoop;

namespace TestMisc {

MainLoop *test();

} // namespace TestMisc

#endif // ORVANE_MAIN_TESTS_TEST_MISC_H
