#pragma once

// The GL context the renderer draws through. There is at most one: the first
// constructed registers itself as the singleton, and a second one is refused
// (it still exists, it just is not the singleton).

#include "core/error_list.h"

class ContextGL {
	static ContextGL *singleton;

public:
	static ContextGL *get_singleton() { return singleton; }

	virtual void release_current() = 0;
	virtual void make_current() = 0;
	virtual void swap_buffers() = 0;
	virtual Error initialize() = 0;

	ContextGL();
	virtual ~ContextGL();
};
