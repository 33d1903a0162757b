#ifndef ORVANE_MAIN_TESTS_TEST_MATH_H
#define ORVANE_MAIN_TESTS_TEST_MATH_H

#include "core/math/plane.h"

class MainLoop;

namespace TestMath {

// Prints "NUM: -128" and returns no main loop.
MainLoop *test();

// Projects a plane through a 45-degree perspective camera matrix as a
// four-component vector and prints the result twice ("out: ", then with the
// normal's z replaced by d * (d * 0.02 - 1) as "out_F: "). Not run by test().
void test_vec(Plane p_plane);

} // namespace TestMath

#endif // ORVANE_MAIN_TESTS_TEST_MATH_H
