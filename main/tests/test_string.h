#ifndef ORVANE_MAIN_TESTS_TEST_STRING_H
#define ORVANE_MAIN_TESTS_TEST_STRING_H

class MainLoop;

namespace TestString {

// Runs the string checks, printing one line each, and returns a main loop
// that runs TEST_FRAMES fixed steps and then asks to quit. A failed check
// sets the OS exit code to 1.
MainLoop *test();

// A second and a half at the default 60 steps per second: long enough for
// one frame-rate report with "-v".
const int TEST_FRAMES = 90;

} // namespace TestString

#endif // ORVANE_MAIN_TESTS_TEST_STRING_H
