/*
 * Declares the factory for the convex-hull viewer's main loop.
 */
#ifndef ORVANE_MAIN_TESTS_TEST_MULTIMESH_H
#define ORVANE_MAIN_TESTS_TEST_MULTIMESH_H

class MainLoop;

namespace TestMultiMesh {

MainLoop *test();

} // namespace TestMultiMesh

#endif // ORVANE_MAIN_TESTS_TEST_MULTIMESH_H
