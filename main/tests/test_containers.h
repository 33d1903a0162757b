#ifndef ORVANE_MAIN_TESTS_TEST_CONTAINERS_H
#define ORVANE_MAIN_TESTS_TEST_CONTAINERS_H

class MainLoop;

namespace TestContainers {

// Builds a small image from XPM text, then assigns an empty image over it,
// which releases the only reference to the first image's pixels. Prints
// nothing and returns no main loop.
MainLoop *test();

} // namespace TestContainers

#endif // ORVANE_MAIN_TESTS_TEST_CONTAINERS_H
