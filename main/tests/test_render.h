/*
 * Declares a render test entry point that returns a MainLoop pointer.
 */
#ifndef ORVANE_MAIN_TESTS_TEST_RENDER_H
#define ORVANE_MAIN_TESTS_TEST_RENDER_H

class MainLoop;

namespace TestRender {

MainLoop *test();

} // namespace TestRender

#endif // ORVANE_MAIN_TESTS_TEST_RENDER_H
