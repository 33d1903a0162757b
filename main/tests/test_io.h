/*
 * Declares the entry that runs the file steps; it may return null.
 */
#ifndef ORVANE_MAIN_TESTS_TEST_IO_H
#define ORVANE_MAIN_TESTS_TEST_IO_H

class MainLoop;

namespace TestIO {

MainLoop *test();

} // namespace TestIO

#endif // ORVANE_MAIN_TESTS_TEST_IO_H
