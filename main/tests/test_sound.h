/*
 * Declares the sound test's entry point, which returns a main loop.
 */
#ifndef ORVANE_MAIN_TESTS_TEST_SOUND_H
#define ORVANE_MAIN_TESTS_TEST_SOUND_H

class MainLoop;

namespace TestSound {

MainLoop *test();

} // namespace TestSound

#endif // ORVANE_MAIN_TESTS_TEST_SOUND_H
