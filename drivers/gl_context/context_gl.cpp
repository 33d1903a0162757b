/*
 * Sets the singleton on first construction and clears it when that object dies.
 */
#include "drivers/gl_context/context_gl.h"

#include "core/error_macros.h"

ContextGL *ContextGL::singleton = nullptr;

ContextGL::ContextGL() {
	CHECK_COND(singleton);
	singleton = this;
}

ContextGL::~ContextGL() {
	if (singleton == this)
		singleton = nullptr;
}
