/*
 * Scalar conventions shared by every math value type.
 *
 * `real_t` is the component type of the value types (32-bit IEEE float); the
 * `Math` functions work in `double` and the value types convert on the way in
 * and out. Near-equality tests of the math library compare against
 * CMP_EPSILON, a `double`, so `real_t` results are promoted before the test.
 */
#ifndef ORVANE_CORE_MATH_MATH_DEFS_H
#define ORVANE_CORE_MATH_MATH_DEFS_H

typedef float real_t;

#define CMP_EPSILON 0.00001
#define CMP_EPSILON2 (CMP_EPSILON * CMP_EPSILON)

#define Math_PI 3.14159265358979323846
#define Math_SQRT12 0.7071067811865476

// Winding that chooses a plane's normal from three points: with the points
// A, B, C a clockwise triangle gets (A - C) x (A - B), a counter-clockwise one
// (A - B) x (A - C).
enum ClockDirection {
	CLOCKWISE,
	COUNTERCLOCKWISE
};

// Which way a bar, slider or row of buttons runs; fixed when it is made.
enum Orientation {
	HORIZONTAL,
	VERTICAL
};

#endif
