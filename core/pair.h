#pragma once

// Pair<F, S>: a plain record of two fields, `first` then `second`.

template <class F, class S>
struct Pair {
	F first;
	S second;

	Pair()
	    : first(), second() {}
	Pair(const F &p_first, const S &p_second)
	    : first(p_first), second(p_second) {}
};
