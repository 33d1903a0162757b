/*
 * Declares the factory that hands out the 3D physics main loop.
 */
#ifndef ORVANE_MAIN_TESTS_TEST_PHYSICS_H
#define ORVANE_MAIN_TESTS_TEST_PHYSICS_H

class MainLoop;

namespace TestPhysics {

MainLoop *test();

} // namespace TestPhysics

#endif // ORVANE_MAIN_TESTS_TEST_PHYSICS_H
