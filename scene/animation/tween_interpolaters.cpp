// The easing equations: eleven curve families in four directions. Each is a
// pure function of (t, b, c, d); out_in runs the family's out curve over the
// first half of the change at double speed and its in curve over the second.
// The expo curves carry small corrections (they end at b + 0.999c and
// b + 0.9995c in two directions); the in-out curves take their second formula
// from the exact middle on.

#include "scene/animation/tween.h"

#include "core/error_macros.h"

#include <cmath>

namespace {

// Kept in float so that the products below stay float and std::cos and std::sin pick their float
// overloads; a double constant would change the last digits of the curves.
constexpr float EASE_PI_F = 3.1415927f;
constexpr float EASE_HALF_PI_F = 1.5707964f;
constexpr float EASE_TWO_PI_F = 6.2831855f;

// Gives a double, so the expressions around it are computed in double and rounded to float only at
// a cast or at the return.
inline double ease_pow2(double p_exp) {
	return std::pow(2.0, p_exp);
}

// The second half of every out_in curve and the first: shared by all families
// but linear.
template <float (*OUT)(float, float, float, float), float (*IN)(float, float, float, float)>
float out_in_of(float t, float b, float c, float d) {
	// Each half gets the full duration with t doubled and half the change. For quad with b = 0, c
	// = 10 and d = 1, t = 0.25 gives out(0.5) over a change of 5, which is 3.75; t = 0.75 gives 5
	// + 1.25 = 6.25. The exact middle belongs to the second half and gives 5.
	if (t < d / 2) {
		return OUT(t * 2, b, c / 2, d);
	}
	return IN((t * 2) - d, b + c / 2, c / 2, d);
}

} // namespace

namespace linear {
float in(float t, float b, float c, float d) {
	// A straight line is the same in all four directions, but the table needs a function in each
	// column. d must not be 0 here: at t = 0 the quotient would be 0 / 0, a NaN.
	return c * t / d + b;
}
float out(float t, float b, float c, float d) {
	return c * t / d + b;
}
float in_out(float t, float b, float c, float d) {
	return c * t / d + b;
}
float out_in(float t, float b, float c, float d) {
	return c * t / d + b;
}
} // namespace linear

namespace sine {
float in(float t, float b, float c, float d) {
	return -c * std::cos(t / d * EASE_HALF_PI_F) + c + b;
}
float out(float t, float b, float c, float d) {
	return c * std::sin(t / d * EASE_HALF_PI_F) + b;
}
float in_out(float t, float b, float c, float d) {
	return -c / 2 * (std::cos(EASE_PI_F * t / d) - 1) + b;
}
float out_in(float t, float b, float c, float d) {
	// Inside this namespace, out and in mean the family's own curves. Swapping the two arguments
	// still compiles, but gives the shape of in_out.
	return out_in_of<out, in>(t, b, c, d);
}
} // namespace sine

namespace quint {
float in(float t, float b, float c, float d) {
	float T = t / d;
	return c * T * T * T * T * T + b;
}
float out(float t, float b, float c, float d) {
	// U runs from -1 to 0 and an odd power keeps its sign, so the bracket rises from 0 to 1.
	float U = t / d - 1;
	return c * (U * U * U * U * U + 1) + b;
}
float in_out(float t, float b, float c, float d) {
	// T2 runs from 0 to 2 over the duration, and past the middle U = T2 - 2 measures back from the
	// end. At T2 = 1 both formulas give b + c / 2, so the curve has no jump. Quart and cubic split
	// the same way.
	float T2 = t / (d / 2);
	if (T2 < 1) {
		return c / 2 * T2 * T2 * T2 * T2 * T2 + b;
	}
	float U = T2 - 2;
	return c / 2 * (U * U * U * U * U + 2) + b;
}
float out_in(float t, float b, float c, float d) {
	return out_in_of<out, in>(t, b, c, d);
}
} // namespace quint

namespace quart {
float in(float t, float b, float c, float d) {
	float T = t / d;
	return c * T * T * T * T + b;
}
float out(float t, float b, float c, float d) {
	float U = t / d - 1;
	// An even power loses the sign of U: the bracket goes from 0 down to -1, and the factor -c
	// turns that into a rise.
	return -c * (U * U * U * U - 1) + b;
}
float in_out(float t, float b, float c, float d) {
	float T2 = t / (d / 2);
	if (T2 < 1) {
		return c / 2 * T2 * T2 * T2 * T2 + b;
	}
	float U = T2 - 2;
	return -c / 2 * (U * U * U * U - 2) + b;
}
float out_in(float t, float b, float c, float d) {
	return out_in_of<out, in>(t, b, c, d);
}
} // namespace quart

namespace quad {
float in(float t, float b, float c, float d) {
	float T = t / d;
	return c * T * T + b;
}
float out(float t, float b, float c, float d) {
	float T = t / d;
	return -c * T * (T - 2) + b;
}
float in_out(float t, float b, float c, float d) {
	float T2 = t / (d / 2);
	if (T2 < 1) {
		return c / 2 * T2 * T2 + b;
	}
	// The product goes from 0 at the middle to -1 at the end, so the change covered goes from c /
	// 2 to c.
	return -c / 2 * ((T2 - 1) * (T2 - 3) - 1) + b;
}
float out_in(float t, float b, float c, float d) {
	return out_in_of<out, in>(t, b, c, d);
}
} // namespace quad

namespace expo {
float in(float t, float b, float c, float d) {
	// Without this case the start would be off by c / 1024 - 0.001c, slightly below b for a
	// positive c.
	if (t == 0) {
		return b;
	}
	return b + c * ease_pow2(10 * (t / d - 1)) - c * 0.001;
}
float out(float t, float b, float c, float d) {
	// The formula alone would end at 1.001 * (1 - 1 / 1024), about 1.00002c, so the exact end
	// needs its own case.
	if (t == d) {
		return b + c;
	}
	return b + c * 1.001 * (1 - ease_pow2(-10 * t / d));
}
float in_out(float t, float b, float c, float d) {
	if (t == 0) {
		return b;
	}
	if (t == d) {
		return b + c;
	}
	float T2 = t / (d / 2);
	if (T2 < 1) {
		return b + c / 2 * ease_pow2(10 * (T2 - 1)) - c * 0.0005;
	}
	return b + c / 2 * 1.0005 * (2 - ease_pow2(-10 * (T2 - 1)));
}
float out_in(float t, float b, float c, float d) {
	return out_in_of<out, in>(t, b, c, d);
}
} // namespace expo

namespace elastic {
float in(float t, float b, float c, float d) {
	if (t == 0) {
		return b;
	}
	float T = t / d;
	if (T == 1) {
		return b + c;
	}
	// The wave has a period of 0.3d and is shifted by a quarter of it, so that at U = 0 the sine
	// is -1 and the curve arrives at b + c.
	float p = d * 0.3f;
	float s = p / 4;
	float U = T - 1;
	return b - float(c * ease_pow2(10 * U) * std::sin((U * d - s) * EASE_TWO_PI_F / p));
}
float out(float t, float b, float c, float d) {
	if (t == 0) {
		return b;
	}
	float T = t / d;
	if (T == 1) {
		return b + c;
	}
	float p = d * 0.3f;
	float s = p / 4;
	// The swing passes the end value early: at T = 0.15 the sine is 1 and the power 2^-1.5, which
	// gives about b + 1.35c. Receivers must cope with values outside the range from b to b + c.
	return float(c * ease_pow2(-10 * T) * std::sin((T * d - s) * EASE_TWO_PI_F / p)) + c + b;
}
float in_out(float t, float b, float c, float d) {
	if (t == 0) {
		return b;
	}
	float T2 = t / (d / 2);
	// The end is 2 here, not 1, because T2 counts half durations.
	if (T2 == 2) {
		return b + c;
	}
	float p = d * (0.3f * 1.5f);
	float s = p / 4;
	float U = T2 - 1;
	if (T2 < 1) {
		return b - float(c / 2 * ease_pow2(10 * U) * std::sin((U * d - s) * EASE_TWO_PI_F / p));
	}
	return float(c / 2 * ease_pow2(-10 * U) * std::sin((U * d - s) * EASE_TWO_PI_F / p)) + c + b;
}
float out_in(float t, float b, float c, float d) {
	return out_in_of<out, in>(t, b, c, d);
}
} // namespace elastic

namespace cubic {
float in(float t, float b, float c, float d) {
	float T = t / d;
	return c * T * T * T + b;
}
float out(float t, float b, float c, float d) {
	float U = t / d - 1;
	return c * (U * U * U + 1) + b;
}
float in_out(float t, float b, float c, float d) {
	float T2 = t / (d / 2);
	if (T2 < 1) {
		return c / 2 * T2 * T2 * T2 + b;
	}
	float U = T2 - 2;
	return c / 2 * (U * U * U + 2) + b;
}
float out_in(float t, float b, float c, float d) {
	return out_in_of<out, in>(t, b, c, d);
}
} // namespace cubic

namespace circ {
float in(float t, float b, float c, float d) {
	float T = t / d;
	// T must stay between 0 and 1: beyond 1 the root's argument is negative and the result a NaN.
	// At T = 0.6 the root is 0.8 and the value b + 0.2c.
	return -c * (std::sqrt(1 - T * T) - 1) + b;
}
float out(float t, float b, float c, float d) {
	float U = t / d - 1;
	return c * std::sqrt(1 - U * U) + b;
}
float in_out(float t, float b, float c, float d) {
	float T2 = t / (d / 2);
	if (T2 < 1) {
		return -c / 2 * (std::sqrt(1 - T2 * T2) - 1) + b;
	}
	float U = T2 - 2;
	return c / 2 * (std::sqrt(1 - U * U) + 1) + b;
}
float out_in(float t, float b, float c, float d) {
	return out_in_of<out, in>(t, b, c, d);
}
} // namespace circ

namespace bounce {
// Four parabolas, each lifted so that neighbours both reach 1 where they meet; their low points,
// at U = 0, are 0.75, 0.9375 and 0.984375 after the first. At T = 0.5, U is about -0.045 and the
// factor 0.765625. It stands before in, which calls it.
float out(float t, float b, float c, float d) {
	float T = t / d;
	if (T < 0.36363637f) {
		return c * (7.5625f * T * T) + b;
	}
	if (T < 0.72727275f) {
		float U = T - 0.54545456f;
		return c * (7.5625f * U * U + 0.75f) + b;
	}
	if (T < 0.9090909090909091) {
		float U = T - 0.8181818f;
		return c * (7.5625f * U * U + 0.9375f) + b;
	}
	float U = T - 0.95454544f;
	return c * (7.5625f * U * U + 0.984375f) + b;
}
float in(float t, float b, float c, float d) {
	// The out curve run backwards in time and subtracted from the change; it starts from 0 so that
	// b is added only once.
	return c - out(d - t, 0, c, d) + b;
}
float in_out(float t, float b, float c, float d) {
	if (t < d / 2) {
		return in(t * 2, b, c / 2, d);
	}
	return out(t * 2 - d, b + c / 2, c / 2, d);
}
float out_in(float t, float b, float c, float d) {
	return out_in_of<out, in>(t, b, c, d);
}
} // namespace bounce

namespace back {
float in(float t, float b, float c, float d) {
	float T = t / d;
	// The bracket is negative until T is about 0.63, so the value first moves away from its goal:
	// at T = 0.5 it is about b - 0.088c.
	return c * T * T * (2.70158f * T - 1.70158f) + b;
}
float out(float t, float b, float c, float d) {
	float U = t / d - 1;
	return c * (U * U * (2.70158f * U + 1.70158f) + 1) + b;
}
float in_out(float t, float b, float c, float d) {
	float T2 = t / (d / 2);
	if (T2 < 1) {
		// The two constants differ by 1, which makes the bracket 1 at T2 = 1, so both halves meet
		// at b + c / 2.
		return c / 2 * (T2 * T2 * (3.5949094f * T2 - 2.5949094f)) + b;
	}
	float U = T2 - 2;
	return c / 2 * (U * U * (3.5949094f * U + 2.5949094f) + 2) + b;
}
float out_in(float t, float b, float c, float d) {
	return out_in_of<out, in>(t, b, c, d);
}
} // namespace back

// Rows must follow the order of TransitionType and columns that of EaseType, as the enum values
// are the indices. A transition added just before TRANS_COUNT without a row leaves null entries,
// while one inserted in the middle shifts the later curves silently.
Tween::interpolater Tween::interpolaters[Tween::TRANS_COUNT][Tween::EASE_COUNT] = {
	{ &linear::in, &linear::out, &linear::in_out, &linear::out_in },
	{ &sine::in, &sine::out, &sine::in_out, &sine::out_in },
	{ &quint::in, &quint::out, &quint::in_out, &quint::out_in },
	{ &quart::in, &quart::out, &quart::in_out, &quart::out_in },
	{ &quad::in, &quad::out, &quad::in_out, &quad::out_in },
	{ &expo::in, &expo::out, &expo::in_out, &expo::out_in },
	{ &elastic::in, &elastic::out, &elastic::in_out, &elastic::out_in },
	{ &cubic::in, &cubic::out, &cubic::in_out, &cubic::out_in },
	{ &circ::in, &circ::out, &circ::in_out, &circ::out_in },
	{ &bounce::in, &bounce::out, &bounce::in_out, &bounce::out_in },
	{ &back::in, &back::out, &back::in_out, &back::out_in },
};

float Tween::_run_equation_in(interpolater (*p_table)[EASE_COUNT], TransitionType p_trans_type, EaseType p_ease_type, float t, float b, float c, float d) {
	interpolater cb = p_table[p_trans_type][p_ease_type];
	// Giving b keeps the value at its start instead of calling through a null pointer.
	CHECK_COND_V(cb == __null, b);
	return cb(t, b, c, d);
}

float Tween::_run_equation(TransitionType p_trans_type, EaseType p_ease_type, float t, float b, float c, float d) {
	return _run_equation_in(interpolaters, p_trans_type, p_ease_type, t, b, c, d);
}
