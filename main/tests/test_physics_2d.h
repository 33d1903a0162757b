/*
 * Declares the factory that hands out the 2D physics main loop.
 */
#ifndef ORVANE_MAIN_TESTS_TEST_PHYSICS_2D_H
#define ORVANE_MAIN_TESTS_TEST_PHYSICS_2D_H

class MainLoop;

namespace TestPhysics2D {

MainLoop *test();

} // namespace TestPhysics2D

#endif // ORVANE_MAIN_TESTS_TEST_PHYSICS_2D_H
