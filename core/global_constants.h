#ifndef ORVANE_CORE_GLOBAL_CONSTANTS_H
#define ORVANE_CORE_GLOBAL_CONSTANTS_H

// The engine's enumerations that scripts use without a class prefix: a fixed
// table read by the script languages when they initialise. Indexes run from 0
// to get_global_constant_count() - 1 and are not checked.

class GlobalConstants {
public:
	static int get_global_constant_count();
	static const char *get_global_constant_name(int p_idx);
	static int get_global_constant_value(int p_idx);
};

#endif // ORVANE_CORE_GLOBAL_CONSTANTS_H
