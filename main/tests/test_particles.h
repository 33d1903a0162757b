/*
 * Declares the factory that hands out the particle scene's main loop.
 */
#ifndef ORVANE_MAIN_TESTS_TEST_PARTICLES_H
#define ORVANE_MAIN_TESTS_TEST_PARTICLES_H

class MainLoop;

namespace TestParticles {

MainLoop *test();

} // namespace TestParticles

#endif // ORVANE_MAIN_TESTS_TEST_PARTICLES_H
